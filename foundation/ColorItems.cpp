/*
 * Keeps an ordered list of colours that owns its items and reports changes through callbacks. A
 * new colour goes from the item to ItemChanged, where DropDuplicate may delete the item before
 * OnChangeItem is reached. AddColor learns of such a deletion by comparing FDropped with the
 * pointer it holds.
 */
#include "foundation/ColorItems.h"

#include "foundation/uStringList.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------------------------
// TColorItem

void TColorItem::SetCaption(const QString &Value)
{
    if (FCaption == Value)
        return;
    FCaption = Value;
    if (FCollection)
        FCollection->ItemChanged(this, false);
}

void TColorItem::SetColor(TColor Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    // The collection may delete this item: nothing of it is touched afterwards.
    if (FCollection)
        FCollection->ItemChanged(this, true);
}

int TColorItem::Index() const
{
    return FCollection ? FCollection->IndexOf(this) : -1;
}

void TColorItem::Assign(const TColorItem &Source)
{
    FColor = Source.FColor;
    FCaption = Source.FCaption;
}

// ---------------------------------------------------------------------------------------------------------------
// TColorItems

TColorItems::~TColorItems()
{
    for (auto &item : FItems)
        item->FCollection = nullptr;
}

TColorItem *TColorItems::Add()
{
    auto item = std::make_unique<TColorItem>();
    item->FCollection = this;
    // The vector holds pointers, so this address stays valid when the vector grows or other items
    // are deleted.
    TColorItem *result = item.get();
    FItems.push_back(std::move(item));
    if (OnAddItem)
        OnAddItem(this, result);
    if (OnChangeCount)
        OnChangeCount(this);
    return result;
}

TColorItem *TColorItems::AddColor(TColor Color, const QString &Caption)
{
    TColorItem *item = Add();
    // Set directly, so the caption sends no notice of its own and is already in place when the
    // colour's notice goes out.
    item->FCaption = Caption;
    // Forgets earlier drops: a new item could be allocated at the address of one dropped before
    // and be taken for it.
    FDropped = nullptr;
    if (item->FColor != Color)
        item->SetColor(Color);
    else
        DropDuplicate(item); // a new item of colour 0 gets no change notice, but the same check
    if (FDropped == item) {
        FDropped = nullptr;
        return nullptr;
    }
    return item;
}

TColorItem *TColorItems::AddRGB(quint8 Red, quint8 Green, quint8 Blue)
{
    // For example 255, 128, 0 becomes 255 + 128 * 256 = 33023.
    return AddColor(TColor(Red) | (TColor(Green) << 8) | (TColor(Blue) << 16));
}

void TColorItems::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    TColorItem *item = FItems[size_t(Index)].get();
    if (OnDeleteItem)
        OnDeleteItem(this, item);
    // The handler may have changed the list: delete the item where it is now.
    const int at = IndexOf(item);
    // -1 means the handler has already removed the item; the count notice below is sent all the
    // same.
    if (at >= 0) {
        FItems[size_t(at)]->FCollection = nullptr;
        FItems.erase(FItems.begin() + at);
    }
    if (OnChangeCount)
        OnChangeCount(this);
}

void TColorItems::Clear()
{
    // Sent while the items still exist, so that listeners can let go of their pointers. No
    // OnChangeCount follows.
    if (OnClear)
        OnClear(this);
    for (auto &item : FItems)
        item->FCollection = nullptr;
    FItems.clear();
}

void TColorItems::BeginUpdate()
{
    if (OnBeginUpdate)
        OnBeginUpdate(this);
}

void TColorItems::EndUpdate()
{
    if (OnEndUpdate)
        OnEndUpdate(this);
}

TColorItem *TColorItems::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    return FItems[size_t(Index)].get();
}

TColorItem *TColorItems::FindByColor(TColor Color) const
{
    for (const auto &item : FItems)
        if (item->FColor == Color)
            return item.get();
    return nullptr;
}

int TColorItems::IndexOf(const TColorItem *Item) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Item)
            return int(i);
    return -1;
}

void TColorItems::Assign(const TColorItems &Source)
{
    if (&Source == this)
        return;
    BeginUpdate();
    Clear();
    for (const auto &src : Source.FItems) {
        // Add and the item's Assign bypass the duplicate check, so equal colours in Source are all
        // copied whatever Duplicates says. OnAddItem sees each item while it is still blank.
        TColorItem *item = Add();
        item->Assign(*src);
        item->Tag = src->Tag;
        item->UserStrProp = src->UserStrProp;
    }
    EndUpdate();
}

bool TColorItems::DropDuplicate(TColorItem *Item)
{
    if (Duplicates == TDuplicates::dupAccept)
        return false;
    const bool duplicate = std::any_of(FItems.begin(), FItems.end(), [&](const auto &other) {
        return other.get() != Item && other->FColor == Item->FColor;
    });
    if (!duplicate)
        return false;
    // Recorded before Delete frees the item; afterwards only the address may be compared.
    FDropped = Item;
    Delete(IndexOf(Item));
    if (Duplicates == TDuplicates::dupError)
        throw EColorListError(QStringLiteral("Color list does not allow duplicates"));
    return true;
}

void TColorItems::ItemChanged(TColorItem *Item, bool ColorChanged)
{
    // After a drop Item is a dangling pointer and must not reach OnChangeItem.
    if (ColorChanged && DropDuplicate(Item))
        return;
    if (OnChangeItem)
        OnChangeItem(this, Item);
}
