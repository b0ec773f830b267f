/*
 * Asks for one line of text in a modal dialog. GetStringByDialogEx fills the form, runs it and
 * copies the text back only after OK. Two optional callbacks work on the edit's text: OnMore can
 * replace it from the "..." button, and Validate can refuse it and so keep the dialog open.
 */
#include "foundation/fGetString.h"

#include "platform/uModalRunner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TGetStringF::TGetStringF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("GetStringF"));
    laText = new QLabel(this);
    laText->setObjectName(QStringLiteral("laText"));
    eText = new QLineEdit(this);
    eText->setObjectName(QStringLiteral("eText"));
    eText->setMinimumWidth(300);
    laText->setBuddy(eText);
    btMore = new QPushButton(QStringLiteral("..."), this);
    btMore->setObjectName(QStringLiteral("btMore"));
    btMore->setAutoDefault(false);
    btMore->setFixedWidth(btMore->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);

    auto *edit = new QHBoxLayout;
    edit->addWidget(eText, 1);
    edit->addWidget(btMore);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(laText);
    main->addLayout(edit);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog border

    connect(btMore, &QPushButton::clicked, this, [this] { btMoreClick(); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

// The callback works on a local copy, which is written back whatever it did; to change nothing it
// leaves the text as it got it.
void TGetStringF::btMoreClick()
{
    if (!OnMore)
        return;
    QString text = eText->text();
    OnMore(text);
    eText->setText(text);
}

void TGetStringF::btOKClick()
{
    // Without Validate any text is accepted, an empty one included. After a refusal the typed text
    // stays and the focus returns to it.
    if (Validate && !Validate(eText->text())) {
        eText->setFocus();
        return;
    }
    SetModalResult(this, mrOk);
}

void TGetStringF::btCancelClick()
{
    SetModalResult(this, mrCancel);
}

bool GetStringByDialogEx(QWidget *Owner, const QString &Caption, const QString &Prompt, const QString &OKText,
                         const QString &CancelText, const TGetStringMoreEvent &OnMore,
                         const TGetStringValidateEvent &Validate, QString &Text, int Left, int Top)
{
    TGetStringF form(Owner);
    form.setWindowTitle(Caption);
    form.laText->setText(Prompt);
    form.btOK->setText(OKText);
    form.btCancel->setText(CancelText);
    form.eText->setText(Text);
    form.OnMore = OnMore;
    form.Validate = Validate;
    form.btMore->setVisible(bool(OnMore));
    // Both coordinates have to be 0 or more: 0 and 0 moves the form to the corner, while -1 and
    // 200 leaves its placement alone.
    if (Left >= 0 && Top >= 0)
        form.move(Left, Top);
    if (ShowModal(&form) != mrOk)
        return false;
    Text = form.eText->text();
    return true;
}

// Passes an empty Validate, so OK accepts any text, and leaves the position to the default
// arguments.
bool GetStringByDialog(QWidget *Owner, const QString &Caption, const QString &Prompt, const QString &OKText,
                       const QString &CancelText, const TGetStringMoreEvent &OnMore, QString &Text)
{
    return GetStringByDialogEx(Owner, Caption, Prompt, OKText, CancelText, OnMore, {}, Text);
}
