/*
 * Shows a warning with a check box and two buttons and hands back both answers. ShowRememberDialog
 * builds the form on the stack, fills in the caller's texts, runs it modally and copies the check
 * box out only after OK. The button handlers do no more than set the modal result.
 */
#include "foundation/fMemDlg.h"

#include "platform/uModalRunner.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Without an Owner the application's active window, if there is one, becomes the parent.
TMemDlgF::TMemDlgF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : QApplication::activeWindow())
{
    setObjectName(QStringLiteral("MemDlgF"));
    imIcon = new QLabel(this);
    imIcon->setObjectName(QStringLiteral("imIcon"));
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    imIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
    imIcon->setAlignment(Qt::AlignTop);
    laText = new QLabel(this);
    laText->setObjectName(QStringLiteral("laText"));
    laText->setWordWrap(true);
    laText->setMinimumWidth(320);
    cbCheck = new QCheckBox(this);
    cbCheck->setObjectName(QStringLiteral("cbCheck"));
    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    // Without auto-default, Enter goes to the default button Cancel even while OK has the focus.
    btOK->setAutoDefault(false);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setDefault(true);

    auto *top = new QHBoxLayout;
    top->addWidget(imIcon, 0, Qt::AlignTop);
    top->addWidget(laText, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(cbCheck);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog border

    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

void TMemDlgF::btOKClick()
{
    SetModalResult(this, mrOk);
}

void TMemDlgF::btCancelClick()
{
    SetModalResult(this, mrCancel);
}

bool ShowRememberDialog(QWidget *Owner, const QString &OKText, const QString &CancelText, const QString &Caption,
                        const QString &Text, const QString &CheckText, bool &Checked)
{
    TMemDlgF form(Owner);
    form.setWindowTitle(Caption);
    form.laText->setText(Text);
    form.cbCheck->setText(CheckText);
    form.cbCheck->setChecked(Checked);
    form.btOK->setText(OKText);
    form.btCancel->setText(CancelText);
    // With the focus here, Space as well as Enter answers Cancel.
    form.btCancel->setFocus();
    // Closing the dialog by other means than OK counts as Cancel, and Checked keeps the caller's
    // value.
    if (ShowModal(&form) != mrOk)
        return false;
    Checked = form.cbCheck->isChecked();
    return true;
}
