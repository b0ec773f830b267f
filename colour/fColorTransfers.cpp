#include "colour/fColorTransfers.h"

#include "colour/uColorTransfers.h"

#include <QTreeWidget>

TColorTransfersF::TColorTransfersF(QWidget *Owner)
    : TTransferListWindowF(Owner, QStringLiteral("ColorTransfersF"), QStringLiteral("caColorTransfersWindow"),
                           {QStringLiteral("txName"), QStringLiteral("txDescription"), QStringLiteral("txKind"),
                            QStringLiteral("txColors")},
                           QStringLiteral("ColorTransfers"))
{
    lvItems->setIconSize(QSize(16, 16));
}

void TColorTransfersF::Bind(TColorTransfersList *AList, const ComPtr<IMRLanguageManager> &ALanguageManager)
{
    List = AList;
    LanguageManager = ALanguageManager;
    ClearRows();
    ApplyImages(nullptr);
    for (int i = 0; List && i < List->Count(); ++i)
        RefreshItem(List->GetItem(i));
}

void TColorTransfersF::RefreshItem(const TColorTransferItem *Item)
{
    if (!Item)
        return;
    const QString key = Item->GetKindKey();
    SetRow(Item, {Item->Name, Item->Description, key.isEmpty() ? QString() : Text(key, key),
                  QString::number(Item->Colors.size())},
           nullptr);
}
