/*
 * Builds a modal form for three texts and runs it for one call. EditWFSParamsByDialog creates the
 * form on the stack, fills its fields, waits in ShowModal and reads the fields back only after
 * mrOk. The buttons end the wait by setting the form's modal result.
 */
#include "datatree/fWFSParams.h"

#include "platform/uModalRunner.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TWFSParamsF::TWFSParamsF(QWidget *Owner, IMRLanguageManager *LanguageManager)
    : TFormEx(Owner)
{
    // Falls back to the English text when there is no manager, or when it answers an empty text or
    // the key itself: "caWFSParams" answered as "caWFSParams" shows "WFS server".
    const auto text = [LanguageManager](const char *Key, const char *Fallback) {
        const QString key = QString::fromLatin1(Key);
        const QString value = LanguageManager ? LanguageManager->getText(key) : QString();
        return value.isEmpty() || value == key ? QString::fromLatin1(Fallback) : value;
    };
    setObjectName(QStringLiteral("WFSParamsF"));
    setWindowTitle(text("caWFSParams", "WFS server"));
    eUrl = new QLineEdit(this);
    eUrl->setObjectName(QStringLiteral("eUrl"));
    eUserID = new QLineEdit(this);
    eUserID->setObjectName(QStringLiteral("eUserID"));
    ePassword = new QLineEdit(this);
    ePassword->setObjectName(QStringLiteral("ePassword"));
    ePassword->setEchoMode(QLineEdit::Password);
    btOK = new QPushButton(text("btOK", "OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(text("btCancel", "Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto *form = new QFormLayout;
    form->addRow(text("laWFSUrl", "Address:"), eUrl);
    form->addRow(text("laWFSUserID", "User:"), eUserID);
    form->addRow(text("laWFSPassword", "Password:"), ePassword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

qint32 EditWFSParamsByDialog(QWidget *Owner, IMRLanguageManager *LanguageManager, QString &Url, QString &UserID,
                             QString &Password)
{
    TWFSParamsF form(Owner, LanguageManager);
    form.eUrl->setText(Url);
    form.eUserID->setText(UserID);
    form.ePassword->setText(Password);
    // Any result but mrOk leaves before the first assignment, so the caller's three texts keep
    // their values.
    if (ShowModal(&form) != mrOk)
        return 1;
    // Only the address loses its surrounding blanks; the user and the password go back exactly as
    // typed.
    Url = form.eUrl->text().trimmed();
    UserID = form.eUserID->text();
    Password = form.ePassword->text();
    return 0;
}
