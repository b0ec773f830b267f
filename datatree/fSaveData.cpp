#include "datatree/fSaveData.h"

#include "datatree/uDataTree.h"
#include "platform/uModalRunner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSaveDataF::TSaveDataF(QWidget *Owner)
    : TFormEx(Owner)
{
    setObjectName(QStringLiteral("SaveDataF"));
    const auto named = [](QWidget *W, const char *Name) {
        W->setObjectName(QString::fromLatin1(Name));
        return W;
    };
    laText = static_cast<QLabel *>(named(new QLabel(this), "laText"));
    laText->setWordWrap(true);
    laItems = static_cast<QLabel *>(named(new QLabel(this), "laItems"));
    lbItems = static_cast<QListWidget *>(named(new QListWidget(this), "lbItems"));
    btSelect = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("Select All"), this), "btSelect"));
    btUnselect = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("UnSelect All"), this), "btUnselect"));
    btOK = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("OK"), this), "btOK"));
    btOK->setDefault(true);
    btCancel = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("Cancel"), this), "btCancel"));
    btHelp = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("Help"), this), "btHelp"));
    auto *row = new QHBoxLayout;
    for (QPushButton *b : {btSelect, btUnselect})
        row->addWidget(b);
    row->addStretch();
    for (QPushButton *b : {btOK, btCancel, btHelp})
        row->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(laText);
    layout->addWidget(laItems);
    layout->addWidget(lbItems, 1);
    layout->addLayout(row);
    connect(btSelect, &QPushButton::clicked, this, [this] { SetAll(true); });
    connect(btUnselect, &QPushButton::clicked, this, [this] { SetAll(false); });
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

void TSaveDataF::SetAll(bool Ticked)
{
    for (int i = 0; i < lbItems->count(); ++i)
        lbItems->item(i)->setCheckState(Ticked ? Qt::Checked : Qt::Unchecked);
}

bool ShowSaveDataDialog(QWidget *Owner, QList<TDataItem_ *> &Items, IMRLanguageManager *LanguageManager)
{
    TSaveDataF form(Owner);
    for (TDataItem_ *item : Items) {
        auto *row = new QListWidgetItem(item ? item->GetFullPath() : QString(), form.lbItems);
        row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(item)));
    }
    form.SetAll(true);
    if (LanguageManager) {
        const auto text = [LanguageManager](const char *Key) { return LanguageManager->getText(QString::fromLatin1(Key)); };
        form.setWindowTitle(text("txWarning"));
        form.btOK->setText(text("btOK"));
        form.btCancel->setText(text("btCancel"));
        form.btHelp->setText(text("btHelp"));
        form.laText->setText(text("caSaveDText"));
        form.laItems->setText(text("caSaveDItemsList"));
        form.btSelect->setText(text("btSaveDSelectAll"));
        form.btUnselect->setText(text("btSaveDDeselectAll"));
    }
    if (ShowModal(&form) != mrOk)
        return false;
    Items.clear();
    for (int i = 0; i < form.lbItems->count(); ++i)
        if (form.lbItems->item(i)->checkState() == Qt::Checked)
            Items.append(static_cast<TDataItem_ *>(form.lbItems->item(i)->data(Qt::UserRole).value<void *>()));
    return true;
}
