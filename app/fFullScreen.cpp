/*
 * Builds a fixed-size modal form from check boxes stacked above an OK and Cancel row, and reports
 * which way it was closed. The buttons only set the modal result, which ends ShowModal.
 */
#include "app/fFullScreen.h"

#include "app/uMirel32.h"
#include "platform/uModalRunner.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFullScreenF::TFullScreenF(QWidget *Owner, TMirel32_ *Application)
    : QDialog(Owner)
{
    // Falls back to the key as text when there is no application.
    auto lang = [Application](const char *Key) {
        const QString key = QString::fromLatin1(Key);
        return Application ? Application->GetLangText(key, key) : key;
    };
    setObjectName(QStringLiteral("FullScreenF"));
    setWindowTitle(lang("caFSOCaption"));
    auto *layout = new QVBoxLayout(this);
    // Adds each box to the layout at once, so the order of the calls below is the order on screen.
    auto box = [&](const char *Name, const char *Key) {
        auto *check = new QCheckBox(lang(Key), this);
        check->setObjectName(QString::fromLatin1(Name));
        layout->addWidget(check);
        return check;
    };
    cbMenu = box("cbMenu", "caFSOMenu");
    cbToolbars = box("cbToolbars", "caFSOToolbars");
    cbDataTree = box("cbDataTree", "caFSODataTree");
    cbLegend = box("cbLegend", "caFSOLegend");
    cbPreviewW = box("cbPreviewW", "caFSOPreviewW");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btOK = new QPushButton(lang("btOK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(lang("btCancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    // Must come after all widgets are in the layout, since the size hint is computed from their
    // translated texts.
    setFixedSize(sizeHint());
}

bool ShowFullScreenOptionsDialog(QWidget *Owner, TMirel32_ *Application)
{
    auto form = std::make_unique<TFullScreenF>(Owner, Application);
    return ShowModal(form.get()) == mrOk;
}
