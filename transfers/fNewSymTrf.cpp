/*
 * Runs the dialog that makes a new symbol transfer by variant and puts it in the project's list.
 * The constructor builds the controls, the radio buttons settle the value type and whether a table
 * or a range is made, and OK leads to FormCloseQuery, which checks the name and calls
 * MakeTransfer. The transfer is therefore made while the dialog is still open, so a failure can be
 * shown and the input corrected. Its list index travels back through NewIndex, which the function
 * at the end returns to the caller.
 */
#include "transfers/fNewSymTrf.h"

#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

// Controls get English texts first; SetCaptions, called last, replaces them and so needs every
// control to exist. Application may be null: it is tested before each direct use here.
TNewSymTrfF::TNewSymTrfF(QWidget *Owner, ITransfersApplication *AApplication)
    : TFormEx(Owner), Application(AApplication)
{
    setObjectName(QStringLiteral("NewSymTrfF"));
    auto *layout = new QVBoxLayout(this);

    laName = NamedControl(new QLabel(QStringLiteral("Name"), this), "laName");
    eName = NamedControl(new QLineEdit(this), "eName");
    sb1 = NamedControl(new QToolButton(this), "sb1");
    laDes = NamedControl(new QLabel(QStringLiteral("Description"), this), "laDes");
    eDes = NamedControl(new QLineEdit(this), "eDes");
    sb2 = NamedControl(new QToolButton(this), "sb2");
    laName->setBuddy(eName);
    laDes->setBuddy(eDes);
    for (QLineEdit *edit : {eName, eDes})
        edit->setFixedWidth(300);
    for (QToolButton *button : {sb1, sb2}) {
        button->setAutoRaise(true);
        // Without focus of their own the buttons leave the cursor where it is when clicked;
        // KeyboardClick then moves it to the edit concerned.
        button->setFocusPolicy(Qt::NoFocus);
        button->setText(QStringLiteral("\u2328"));
        button->setFixedWidth(25);
    }
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(eName);
    nameRow->addWidget(sb1);
    nameRow->addStretch(1);
    auto *desRow = new QHBoxLayout;
    desRow->addWidget(eDes);
    desRow->addWidget(sb2);
    desRow->addStretch(1);
    layout->addWidget(laName);
    layout->addLayout(nameRow);
    layout->addWidget(laDes);
    layout->addLayout(desRow);

    rgVal = NamedControl(new QGroupBox(QStringLiteral("Values"), this), "rgVal");
    rgValButtons = new QButtonGroup(rgVal);
    auto *values = new QGridLayout(rgVal);
    rbInteger = NamedControl(new QRadioButton(QStringLiteral("Integer"), rgVal), "rbInteger");
    rbDouble = NamedControl(new QRadioButton(QStringLiteral("Double"), rgVal), "rbDouble");
    rbString = NamedControl(new QRadioButton(QStringLiteral("String"), rgVal), "rbString");
    rbBoolean = NamedControl(new QRadioButton(QStringLiteral("Boolean"), rgVal), "rbBoolean");
    // Two columns, filled column by column.
    const QList<QRadioButton *> valueButtons = {rbInteger, rbDouble, rbString, rbBoolean};
    // The position in the list becomes the button id that ValueType switches on, so reordering the
    // list means changing that switch too. The id also gives the cell: String, id 2, lands in row
    // 0 of column 1.
    for (int i = 0; i < valueButtons.size(); ++i) {
        rgValButtons->addButton(valueButtons.at(i), i);
        values->addWidget(valueButtons.at(i), i % 2, i / 2);
    }
    rbInteger->setChecked(true);
    rgType = NamedControl(new QGroupBox(QStringLiteral("Transfer"), this), "rgType");
    auto *types = new QVBoxLayout(rgType);
    rgTable = NamedControl(new QRadioButton(QStringLiteral("Table"), rgType), "rgTable");
    rgRange = NamedControl(new QRadioButton(QStringLiteral("Range"), rgType), "rgRange");
    rgTable->setChecked(true);
    types->addWidget(rgTable);
    types->addWidget(rgRange);
    auto *groups = new QHBoxLayout;
    groups->addWidget(rgVal, 1);
    groups->addWidget(rgType);
    layout->addLayout(groups);

    layout->addLayout(CreateButtonRow(this, btOK, btCancel, &btHelp));
    // The dialog keeps to the size its layout asks for, so it follows the edits when they are
    // narrowed below and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The keyboard buttons only where an on-screen keyboard is there; a shown button takes its width and a fifth of
    // it from its edit.
    const bool keyboard = Application && Application->VirtualKeyboardAvailable() != 0;
    for (QToolButton *button : {sb1, sb2}) {
        button->setVisible(keyboard);
        if (keyboard) {
            QLineEdit *edit = button == sb1 ? eName : eDes;
            // With the widths set above, a button of 25 takes 25 + 5 = 30 from the edit and leaves
            // it 270 of its 300.
            edit->setFixedWidth(edit->width() - button->width() - button->width() / 5);
        }
    }
    SetHelpContext(this, NewSymTrfHelpContext);
    // Has to come after all controls are created, since it reaches only the children that exist by
    // now.
    for (QWidget *control : findChildren<QWidget *>())
        SetHelpContext(control, NewSymTrfHelpContext);

    // idClicked comes from user clicks, not from setChecked. The start state needs no call:
    // Integer is checked and Range is enabled by default.
    connect(rgValButtons, &QButtonGroup::idClicked, this, [this] { rgValClick(); });
    connect(sb1, &QToolButton::clicked, this, [this] { sb1Click(); });
    connect(sb2, &QToolButton::clicked, this, [this] { sb2Click(); });
    ConnectOKButton(this, btOK, [this](bool &CanClose) { FormCloseQuery(CanClose); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(NewSymTrfHelpContext); });
    SetCaptions();
}

TNewSymTrfF::~TNewSymTrfF() = default;

QString TNewSymTrfF::Text(const char *Key, const char *BuiltIn) const
{
    return TransfersText(Application, Key, BuiltIn);
}

void TNewSymTrfF::SetCaptions()
{
    setWindowTitle(Text("caNSymTrfCaption", "New symbol transfer"));
    btOK->setText(Text("btOK", "OK"));
    btCancel->setText(Text("btCancel", "Cancel"));
    btHelp->setText(Text("btHelp", "Help"));
    laName->setText(Text("caName", "Name"));
    laDes->setText(Text("caDescription", "Description"));
    rgVal->setTitle(Text("caNColTrfValues", "Values"));
    rbInteger->setText(Text("caNColTrfInteger", "Integer"));
    rbDouble->setText(Text("caNColTrfDouble", "Double"));
    rbString->setText(Text("caNColTrfOleStr", "String"));
    rbBoolean->setText(Text("caNColTrfBool", "Boolean"));
    rgType->setTitle(Text("caNColTrfTypeTrf", "Transfer"));
    rgTable->setText(Text("caNColTrfTable", "Table"));
    rgRange->setText(Text("caNColTrfrange", "Range"));
}

// The default branch serves Integer, id 0, and would also take the -1 that checkedId gives when
// nothing is checked.
qint32 TNewSymTrfF::ValueType() const
{
    switch (rgValButtons->checkedId()) {
    case 1: return varDouble;
    case 2: return varOleStr;
    case 3: return varBoolean;
    default: return varInteger;
    }
}

// Boolean wins over the radio buttons, because Range may still be checked, though disabled, when
// the user switches to Boolean.
bool TNewSymTrfF::IsTable() const
{
    return ValueType() == varBoolean || rgTable->isChecked();
}

// Only the enabled state changes. A checked Range stays checked under Boolean and counts again
// once another value type is chosen.
void TNewSymTrfF::rgValClick()
{
    rgRange->setEnabled(ValueType() != varBoolean);
}

// The edit's present text goes in with the call, and the edit is rewritten only when the call
// succeeds; focus returns to it either way.
void TNewSymTrfF::KeyboardClick(QLineEdit *Edit)
{
    QString text = Edit->text();
    if (Application && SUCCEEDED(Application->GetVirtKeyboardText(text)))
        Edit->setText(text);
    Edit->setFocus();
}

void TNewSymTrfF::sb1Click()
{
    KeyboardClick(eName);
}

void TNewSymTrfF::sb2Click()
{
    KeyboardClick(eDes);
}

// Everything that can be refused beforehand is checked first, then the transfer is filled
// completely and only then added, so a failure while filling it leaves the list untouched.
int TNewSymTrfF::MakeTransfer()
{
    const bool table = IsTable();
    const QString kindName =
        table ? QStringLiteral("ITableSymbolTransferByVariant") : QStringLiteral("IRangeSymbolTransferByVariant");
    if (Application)
        Application->WriteLog(64, 1, TRANSFERS_LOG_SOURCE, kindName);
    try {
        TSymbolLibsList *libs = Application ? Application->SymbolLibs() : nullptr;
        TSymbolTransfersList *transfers = Application ? Application->SymbolTransfers() : nullptr;
        if (!transfers)
            throw Exception(QStringLiteral("There is no symbol transfer list"));
        if (!libs || libs->Count() == 0)
            throw Exception(QStringLiteral("No symbol library is open"));
        RegisterOutsideDrawServers();
        const qint32 valueType = ValueType();
        ComPtr<ISymbolTransferByVariant> transfer;
        // A second reference to the same object, kept because addRow is called through the table
        // interface. It stays null for a range, so it may be used only where table is true.
        ComPtr<ITableSymbolTransferByVariant> tableTransfer;
        if (table) {
            tableTransfer = CoTableSymbolTransferByVariant::Create();
            transfer = ComPtr<ISymbolTransferByVariant>(tableTransfer);
        } else {
            transfer = ComPtr<ISymbolTransferByVariant>(CoRangeSymbolTransferByVariant::Create());
        }
        // All three kinds get the value type, including those the library has no symbols for and
        // the next loop skips.
        for (qint32 kind = 1; kind <= 3; ++kind)
            OleCheck(transfer->setValueType(kind, valueType));
        TSymbolLibsItem *first = libs->GetItem(0);
        const OleVariant library = LibraryVariant(GetSymLibLibrary(first).get());
        for (qint32 kind = 1; kind <= 3; ++kind) {
            qint32 firstNumber = 0, lastNumber = -1;
            // A kind the library has no symbol of keeps the transfer's own default.
            if (!GetSymLibSymbolRange(first, kind, firstNumber, lastNumber))
                continue;
            OleCheck(transfer->setDefaultSymbol(kind, firstNumber, library));
            // Both possible values get their row at once. If a kind's symbols run from 1 to 40,
            // false gives symbol 1 and true gives symbol 40; with a single symbol both rows share
            // it.
            if (table && valueType == varBoolean) {
                OleCheck(tableTransfer->addRow(kind, OleVariant(false), firstNumber, library));
                OleCheck(tableTransfer->addRow(kind, OleVariant(true), lastNumber, library));
            }
        }
        // A negative index is reported as a name already in use, even though FormCloseQuery has
        // asked IsNameValid before.
        const int index = transfers->AddTransfer(eName->text(), eDes->text(), false, ComPtr<ISymbolTransfer>(transfer));
        if (index < 0)
            throw Exception(FormatMessage(Text("msCTWDuplicatesName", "The name %s is already used."),
                                          {eName->text()}));
        // The flags and value type belong to the list item, not the transfer object, so they can
        // be set only once the item exists.
        TSymbolTransfersItem *item = transfers->GetItem(index);
        item->SetFlags(table ? TRF_BYVARIANT | TRF_TABLE : TRF_BYVARIANT | TRF_RANGE);
        item->ValueType = valueType;
        return index;
    } catch (const Exception &e) {
        if (Application)
            Application->WriteLog(16, 1, TRANSFERS_LOG_SOURCE, kindName + QStringLiteral(" - error: ") + e.Message());
        // Rethrown after logging so that FormCloseQuery can show the message and keep the dialog
        // open.
        throw;
    }
}

// CanClose starts as false, so every early return keeps the dialog open; it turns true only after
// MakeTransfer has returned an index.
void TNewSymTrfF::FormCloseQuery(bool &CanClose)
{
    CanClose = false;
    TSymbolTransfersList *transfers = Application ? Application->SymbolTransfers() : nullptr;
    // Selecting the whole name lets the user type a new one straight over the refused one.
    auto refuse = [this](const QString &Message) {
        Beep();
        MessageBox(this, Message, QString(), MB_ICONERROR);
        eName->setFocus();
        eName->selectAll();
    };
    // Trimming serves this test alone: a name of blanks is refused, while any other name goes on
    // exactly as typed.
    if (eName->text().trimmed().isEmpty()) {
        refuse(Text("msCTWNoName", "Type a name."));
        return;
    }
    // Without a list this check is passed over, and MakeTransfer raises the error instead.
    if (transfers && !transfers->IsNameValid(eName->text())) {
        refuse(FormatMessage(Text("msCTWDuplicatesName", "The name %s is already used."), {eName->text()}));
        return;
    }
    try {
        NewIndex = MakeTransfer();
    } catch (const Exception &e) {
        // Nothing is lost: the dialog stays open with what the user typed.
        Beep();
        MessageBox(this, e.Message(), QString(), MB_ICONERROR);
        return;
    }
    CanClose = true;
}

int NewSymbolTransferByDialog(QWidget *Owner, ITransfersApplication *Application)
{
    TNewSymTrfF form(Owner, Application);
    if (ShowModal(&form) != mrOk)
        return -1;
    return form.NewIndex;
}
