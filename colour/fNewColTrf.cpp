/*
 * Asks for the name, description, value type and kind of a new colour transfer, then builds it
 * with starting content. The form only collects and checks: OKClick holds it open until the name
 * passes, and ValueType and TableChosen translate the radio buttons. NewColorTransferByDialog then
 * creates and fills the transfer, adds it to the list, sets the item's flags and marks the project
 * modified, in that order. A cancel or an error while the transfer is being filled therefore
 * leaves the list untouched.
 */
#include "colour/fNewColTrf.h"

#include "colour/uColorListTools.h"
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "platform/uModalRunner.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TNewColTrfF::TNewColTrfF(QWidget *Owner, IColorTransferApplication *AApplication)
    : QDialog(Owner), Application(AApplication)
{
    setObjectName(QStringLiteral("NewColTrfF"));
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    auto text = [&lm](const char *Key, const char *BuiltIn) {
        return lm ? lm->getText(QLatin1String(Key)) : QString::fromUtf8(BuiltIn);
    };
    auto named = [](QWidget *W, const char *Name) {
        W->setObjectName(QLatin1String(Name));
        return W;
    };
    laName = new QLabel(text("caName", "&Name"), this);
    eName = new QLineEdit(this);
    laDes = new QLabel(text("caDescription", "Description:"), this);
    eDes = new QLineEdit(this);
    named(laName, "laName");
    named(eName, "eName");
    named(laDes, "laDes");
    named(eDes, "eDes");
    laName->setBuddy(eName);
    laDes->setBuddy(eDes);
    rgVal = new QGroupBox(text("caNColTrfValues", "Values"), this);
    named(rgVal, "rgVal");
    // Qt makes radio buttons with the same parent exclusive, so the group boxes as parents keep
    // the value type and the kind of transfer as two independent choices.
    rbInteger = new QRadioButton(text("caNColTrfInteger", "Integer"), rgVal);
    rbDouble = new QRadioButton(text("caNColTrfDouble", "Real number"), rgVal);
    rbOleStr = new QRadioButton(text("caNColTrfOleStr", "Text"), rgVal);
    rbBool = new QRadioButton(text("caNColTrfBool", "Yes/No"), rgVal);
    named(rbInteger, "rbInteger");
    named(rbDouble, "rbDouble");
    named(rbOleStr, "rbOleStr");
    named(rbBool, "rbBool");
    auto *values = new QGridLayout(rgVal);
    values->addWidget(rbInteger, 0, 0);
    values->addWidget(rbOleStr, 0, 1);
    values->addWidget(rbDouble, 1, 0);
    values->addWidget(rbBool, 1, 1);
    // Checked before the toggled signals are connected, so ValueTypeClick does not run here. It
    // need not, since ranges are allowed for integers and rgRange starts enabled.
    rbInteger->setChecked(true);
    rgType = new QGroupBox(text("caNColTrfTypeTrf", "Kind of transfer"), this);
    named(rgType, "rgType");
    rgTable = new QRadioButton(text("caNColTrfTable", "Table"), rgType);
    rgRange = new QRadioButton(text("caNColTrfrange", "Ranges"), rgType);
    named(rgTable, "rgTable");
    named(rgRange, "rgRange");
    auto *types = new QVBoxLayout(rgType);
    types->addWidget(rgTable);
    types->addWidget(rgRange);
    rgTable->setChecked(true);
    QVBoxLayout *buttons = CreateDialogButtons(this, btOK, btCancel, btHelp, 3031);
    btOK->setText(text("btOK", "OK"));
    btCancel->setText(text("btCancel", "Cancel"));
    btHelp->setText(text("btHelp", "&Help"));
    setWindowTitle(text("caNColTrfCaption", "New color transfer"));
    SetHelpContext(this, 3031);

    auto *fields = new QVBoxLayout;
    fields->addWidget(laName);
    fields->addWidget(eName);
    fields->addWidget(laDes);
    fields->addWidget(eDes);
    auto *choices = new QHBoxLayout;
    choices->addWidget(rgVal, 2);
    choices->addWidget(rgType, 1);
    fields->addLayout(choices);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // A change of type emits toggled twice, for the button going off and for the one going on.
    // ValueTypeClick reads the state afresh, so the second call does no harm.
    for (QRadioButton *rb : {rbInteger, rbDouble, rbOleStr, rbBool})
        connect(rb, &QRadioButton::toggled, this, [this] { ValueTypeClick(); });
    connect(btOK, &QPushButton::clicked, this, [this] { OKClick(); });
}

qint32 TNewColTrfF::ValueType() const
{
    if (rbDouble->isChecked())
        return varDouble;
    if (rbOleStr->isChecked())
        return varOleStr;
    if (rbBool->isChecked())
        return varBoolean;
    // Integer is also the answer if no button is checked.
    return varInteger;
}

bool TNewColTrfF::TableChosen() const
{
    // The value type is tested first because rgRange can still be checked, though disabled, after
    // a switch to Yes/No.
    return ValueType() == varBoolean || rgTable->isChecked();
}

void TNewColTrfF::ValueTypeClick()
{
    // Disabling does not uncheck: a user who picked Ranges, went to Yes/No and came back to
    // Integer finds Ranges still chosen.
    rgRange->setEnabled(ValueType() != varBoolean);
}

void TNewColTrfF::OKClick()
{
    const QString name = eName->text();
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    QString message;
    // Trimming serves this test only, so a name of blanks counts as missing. The duplicate test
    // and the later Add get the text as typed.
    if (TrimmedName(name).isEmpty())
        message = lm ? lm->getText(QStringLiteral("msCTWNoName")) : QStringLiteral("Enter a name.");
    else if (Application && Application->ColorTransfers() && !Application->ColorTransfers()->IsNameValid(name))
        message = FormatMessage(lm ? lm->getText(QStringLiteral("msCTWDuplicatesName"))
                                   : QStringLiteral("The name '%s' is used already."),
                                {name});
    // The message doubles as the result of the checks: empty means the name passed. Otherwise the
    // dialog stays open with the name selected, ready to be typed over.
    if (!message.isEmpty()) {
        Beep();
        MessageBox(this, message, QString(), MB_OK | MB_ICONERROR);
        eName->selectAll();
        eName->setFocus();
        return;
    }
    SetModalResult(this, mrOk);
}

namespace {

// Turns a null result of the factory into an exception that names the class, so the callers can
// use the pointer without testing it.
template<class T>
ComPtr<T> Created(const ComPtr<T> &Transfer, const char *Class)
{
    if (!Transfer)
        throw EOleError(QStringLiteral("%1 - error: no server").arg(QLatin1String(Class)), E_NOINTERFACE);
    return Transfer;
}

// The first value (the lower bound of a range) and the upper bound of a new transfer's content.
OleVariant FirstValue(qint32 ValueType)
{
    return ValueType == varOleStr ? OleVariant(QStringLiteral("a"))
        : ValueType == varDouble  ? OleVariant(0.0)
                                  : OleVariant(0);
}

OleVariant UpperValue(qint32 ValueType)
{
    // The integer bound is 2 because the transfer holds integer intervals half open: 0 and 2 cover
    // the values 0 and 1, which the range editor shows as 0 to 1.
    return ValueType == varOleStr ? OleVariant(QStringLiteral("b"))
        : ValueType == varDouble  ? OleVariant(1.0)
                                  : OleVariant(2);
}

} // namespace

int NewColorTransferByDialog(QWidget *Owner, IColorTransferApplication *Application)
{
    if (!Application || !Application->ColorTransfers())
        return -1;
    // The form lives until the function returns, so its fields can still be read after it has
    // closed.
    TNewColTrfF form(Owner, Application);
    if (ShowModal(&form) != mrOk)
        return -1;
    const qint32 valueType = form.ValueType();
    const bool table = form.TableChosen();
    ComPtr<IColorTransfer> transfer;
    if (table) {
        const ComPtr<ITableColorTransferByVariant> t =
            Created(CoTableColorTransferByVariant::Create(), "TableColorTransferByVariant");
        t->setDefaultColor(clBlack);
        if (valueType == varBoolean) {
            // Both possible values get an entry, so a new Yes/No table is complete from the start.
            // OleCheck raises on a failed call, and the ComPtr then releases the partly filled
            // transfer.
            OleCheck(t->addEntry(OleVariant(false), clBlack));
            OleCheck(t->addEntry(OleVariant(true), clWhite));
            OleCheck(t->setValueType(varBoolean));
        } else {
            OleCheck(t->setValueType(valueType));
            OleCheck(t->addEntry(FirstValue(valueType), clBlack));
        }
        transfer = t;
    } else {
        const ComPtr<IRangeColorTransferByVariant> t =
            Created(CoRangeColorTransferByVariant::Create(), "RangeColorTransferByVariant");
        t->setDefaultColor(clBlack);
        OleCheck(t->setValueType(valueType));
        // For a real number this gives one range from 0.0 to 1.0, for text one from "a" to "b".
        OleCheck(t->addEntry(FirstValue(valueType), UpperValue(valueType), clBlack));
        transfer = t;
    }
    TColorTransfersList *list = Application->ColorTransfers();
    const int index = list->Add(form.eName->text(), form.eDes->text(), transfer);
    // OKClick has checked the name already, but Add has the last word; its negative index must not
    // reach GetItem.
    if (index < 0)
        throw Exception(FormatMessage(QStringLiteral("The name '%s' is used already."), {form.eName->text()}));
    TColorTransferItem *item = list->GetItem(index);
    // The flags belong to the list item, which exists only after Add. Table and Range are set as
    // opposites: Integer with Ranges gives Table false and Range true, while Yes/No gives Table
    // true whatever the kind button says.
    item->ByVariant = true;
    item->Table = table;
    item->Range = !table;
    Application->MarkProjectModified();
    return index;
}
