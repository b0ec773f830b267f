/*
 * Runs a modal question with two radio buttons and turns the answer into a small number. The
 * constructor lays out the widgets with built-in captions and ties OK and Cancel to a modal
 * result. ShowGrayedQueryDialog makes the form as a local variable, replaces the captions when it
 * has a language manager, runs the dialog and reads the radio buttons while the form still exists.
 */
#include "datatree/fGrayedQuery.h"

#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

TGrayedQueryF::TGrayedQueryF(QWidget *Owner) : TFormEx(Owner)
{
    setObjectName(QStringLiteral("GrayedQueryF"));
    setWindowTitle(QStringLiteral("Dotaz"));
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    laQuery = new QLabel(QStringLiteral("Není možné určit akci, kterou chcete se všemi daty v tomto uzlu provést. "
                                        "Vyberte jednu z možností:"),
                         this);
    laQuery->setObjectName(QStringLiteral("laQuery"));
    laQuery->setWordWrap(true);
    rb1 = new QRadioButton(QStringLiteral("&Připojit všechna nepřipojená data "), this);
    rb1->setObjectName(QStringLiteral("rb1"));
    // Radio buttons with the same parent exclude each other, so with one checked from the start
    // there is a choice at any time and OK needs no check.
    rb1->setChecked(true);
    rb2 = new QRadioButton(QStringLiteral("&Odpojit všechna připojená data"), this);
    rb2->setObjectName(QStringLiteral("rb2"));
    btOK = new QPushButton(QStringLiteral("btOK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("btCancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(QStringLiteral("btHelp"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));

    auto *top = new QHBoxLayout;
    top->addWidget(Image, 0, Qt::AlignTop);
    auto *choices = new QVBoxLayout;
    choices->addWidget(laQuery);
    choices->addWidget(rb1);
    choices->addWidget(rb2);
    top->addLayout(choices, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The layout holds the dialog at its size hint, so the dialog follows the length of the
    // translated captions, which are set only after construction.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [this] { ApplicationHelpContext(EffectiveHelpContext(this)); });
}

qint8 ShowGrayedQueryDialog(QWidget *Owner, IMRLanguageManager *LanguageManager)
{
    TGrayedQueryF form(Owner);
    // Without a language manager the constructor's captions stay, and the buttons then show their
    // keys, such as "btOK".
    if (LanguageManager) {
        const auto text = [LanguageManager](const char *Key) { return LanguageManager->getText(QString::fromLatin1(Key)); };
        form.setWindowTitle(text("txQuestion"));
        form.btOK->setText(text("btOK"));
        form.btCancel->setText(text("btCancel"));
        form.btHelp->setText(text("btHelp"));
        form.laQuery->setText(text("caGDQLabel"));
        form.rb1->setText(text("caGDQRepl1"));
        form.rb2->setText(text("caGDQRepl2"));
    }
    // Any result other than OK counts as cancelled, whichever radio button is checked.
    if (ShowModal(&form) != mrOk)
        return -1;
    // Testing rb1 is enough: if it is not checked, rb2 is.
    return form.rb1->isChecked() ? 1 : 0;
}
