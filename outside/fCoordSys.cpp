/*
 * Lets the user pick one coordinate system from a list and hands its id back to the caller. The
 * constructor makes one row for each id of the manager and stores the id in the row's user data,
 * from where SelectedId reads it. The OK button and a double click both end in btOKClick, which
 * sets mrOk only for a positive id.
 */
#include "outside/fCoordSys.h"

#include "platform/uModalRunner.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TCoordSysF::TCoordSysF(QWidget *owner, IMRCSManager *manager, IMRLanguageManager *language, qint32 currentId)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("CoordSysF"));
    // Without a language manager the keys themselves are shown.
    setWindowTitle(language ? language->getText(QStringLiteral("caCoordSysDialog")) : QStringLiteral("caCoordSysDialog"));
    lbCoordSys = new QListWidget(this);
    lbCoordSys->setObjectName(QStringLiteral("lbCoordSys"));
    btOK = new QPushButton(language ? language->getText(QStringLiteral("btOK")) : QStringLiteral("btOK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(language ? language->getText(QStringLiteral("btCancel")) : QStringLiteral("btCancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbCoordSys);
    layout->addLayout(buttons);
    resize(420, 360);

    // The manager must not be null, unlike the language manager. Its ids should be positive, since
    // 0 means no selection and OK ignores it.
    for (const qint32 id : manager->ids()) {
        // Passing the list as parent appends the row and makes the list its owner.
        auto *item = new QListWidgetItem(QStringLiteral("%1  %2").arg(id).arg(manager->displayName(id)), lbCoordSys);
        item->setData(Qt::UserRole, id);
        if (id == currentId)
            lbCoordSys->setCurrentItem(item);
    }
    connect(btOK, &QPushButton::clicked, this, &TCoordSysF::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(lbCoordSys, &QListWidget::itemDoubleClicked, this, &TCoordSysF::btOKClick);
}

qint32 TCoordSysF::SelectedId() const
{
    const QListWidgetItem *item = lbCoordSys->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void TCoordSysF::btOKClick()
{
    // Without a selection OK does nothing: the list always offers a choice.
    if (SelectedId() > 0)
        SetModalResult(this, mrOk);
}
