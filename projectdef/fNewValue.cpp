/*
 * Shows a modal dialog that edits one allowed value of a column, working on a private copy that
 * EditValueDefByDialog assigns back after OK. The type code of the value picks the input: type 11
 * uses two radio buttons, every other type a line edit whose text the value object parses itself.
 * The constructor and btOKClick must agree on that choice, because one fills the visible control
 * and the other reads it. Refused text keeps the dialog open.
 */
#include "projectdef/fNewValue.h"

#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "projectdef/fZnackyDBF.h"
#include "projectdef/uColumnRestricts.h"
#include "transfers/uSampleLists.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

// Value must be non-null and outlive the dialog, which reads and writes it but does not own it.
// IsNew affects nothing but the window title.
TNewValueF::TNewValueF(QWidget *Owner, IZnackyDBFApplication *Application, TColumnValueDef_ *Value, bool IsNew)
    : QDialog(Owner), FValue(Value)
{
    setObjectName(QStringLiteral("TNewValueF"));
    if (Application) {
        FLanguageManager = Application->LanguageManager();
        FConverter = Application->DataConverter();
    }
    laValue = new QLabel(this);
    laValue->setObjectName(QStringLiteral("laValue"));
    eValue = new QLineEdit(this);
    eValue->setObjectName(QStringLiteral("eValue"));
    rbTrue = new QRadioButton(this);
    rbTrue->setObjectName(QStringLiteral("rbTrue"));
    rbFalse = new QRadioButton(this);
    rbFalse->setObjectName(QStringLiteral("rbFalse"));

    auto *truth = new QHBoxLayout;
    truth->addWidget(rbTrue);
    truth->addWidget(rbFalse);
    truth->addStretch();
    QHBoxLayout *buttons = CreateButtonRow(this, btOK, btCancel, &btHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(laValue);
    layout->addWidget(eValue);
    layout->addLayout(truth);
    layout->addLayout(buttons);

    setWindowTitle(Text(IsNew ? QStringLiteral("caZDBFNewValueCaptionNew") : QStringLiteral("caZDBFNewValueCaptionEdit")));
    laValue->setText(Text(QStringLiteral("caZDBFNewValueValue")));
    rbTrue->setText(Text(QStringLiteral("caZDBFNewValueTrue")));
    rbFalse->setText(Text(QStringLiteral("caZDBFNewValueFalse")));
    btOK->setText(Text(QStringLiteral("btOK")));
    btCancel->setText(Text(QStringLiteral("btCancel")));
    btHelp->setText(Text(QStringLiteral("btHelp")));

    // A Boolean value is chosen with the two buttons; any other is typed.
    const bool boolean = FValue->Type == 11;
    // Both kinds of input are created and the one that does not apply is hidden, so the member
    // pointers are valid for every type.
    eValue->setVisible(!boolean);
    rbTrue->setVisible(boolean);
    rbFalse->setVisible(boolean);
    if (boolean) {
        // The label's buddy must be a control that can take the focus, so the hidden edit is not
        // made one.
        laValue->setBuddy(nullptr);
        // Preset to false because AsBoolean may throw. The dialog then still opens with a definite
        // choice, and pressing OK stores a proper Boolean in place of the odd value.
        bool truthValue = false;
        try {
            truthValue = FValue->Value.AsBoolean();
        } catch (const Exception &e) {
            // A value that is no truth value (only from a hand-edited file) shows as false.
            PlatformLog(64, QStringLiteral("TNewValueF"), QStringLiteral("FormCreate - error: ") + e.Message());
        }
        rbTrue->setChecked(truthValue);
        rbFalse->setChecked(!truthValue);
    } else {
        eValue->setText(FValue->GetDisplayText(FLanguageManager.get()));
        laValue->setBuddy(eValue);
    }

    connect(btOK, &QPushButton::clicked, this, &TNewValueF::btOKClick);
    // The value dialog has no help topic of its own.
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(0); });
}

QString TNewValueF::Text(const QString &Key) const
{
    return ZnackyText(FLanguageManager.get(), Key);
}

void TNewValueF::btOKClick()
{
    if (FValue->Type == 11) {
        // The two buttons share a parent and are therefore exclusive, so reading rbTrue is enough.
        // This path has nothing to refuse.
        FValue->Value = OleVariant::FromBool(rbTrue->isChecked());
        SetModalResult(this, mrOk);
        return;
    }
    const QString text = eValue->text();
    // Holds the key of a message, not its wording; an empty key means the value was accepted. The
    // empty text is tested first so that it gets its own message and does not reach SetFromText.
    QString error;
    if (text.isEmpty())
        error = QStringLiteral("msZDBFNewValueNoValue");
    else if (!FValue->SetFromText(text, FConverter.get()))
        error = QStringLiteral("msZDBFNewValueBadValue");
    if (!error.isEmpty()) {
        MessageDlg(Text(error), TMsgDlgType::mtError, mbOK);
        eValue->setFocus();
        return;
    }
    // Reached only after SetFromText has stored the value in FValue, so the caller can copy it as
    // soon as the dialog closes.
    SetModalResult(this, mrOk);
}

bool EditValueDefByDialog(QWidget *Owner, IZnackyDBFApplication *Application, TColumnValueDef_ *Value, bool IsNew)
{
    if (!Value)
        return false;
    // The dialog works on a copy, so that Cancel leaves the value as it was.
    TColumnValueDef_ work;
    // The copy also carries the type, which the form needs before anything is typed.
    work.Assign(*Value);
    // work is declared before the form that points to it, so it is still there when the form is
    // destroyed.
    auto form = std::make_unique<TNewValueF>(Owner, Application, &work, IsNew);
    if (ShowModal(form.get()) != mrOk)
        return false;
    Value->Assign(work);
    return true;
}
