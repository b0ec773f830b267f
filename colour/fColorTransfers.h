// The colour transfer window: one row per colour transfer of the project with its name, description, kind and
// number of extra colours.
#pragma once

#include "transfers/fTransferLists.h"

class TColorTransfersList;
class TColorTransferItem;

class TColorTransfersF : public TTransferListWindowF {
    Q_OBJECT
public:
    explicit TColorTransfersF(QWidget *Owner);
    TColorTransfersList *List = nullptr;
    void Bind(TColorTransfersList *AList, const ComPtr<IMRLanguageManager> &ALanguageManager);
    void AddItem(const TColorTransferItem *Item) { RefreshItem(Item); }
    void RefreshItem(const TColorTransferItem *Item);
    void RemoveItem(const TColorTransferItem *Item) { RemoveRow(Item); }
};
