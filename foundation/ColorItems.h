// A palette: a collection of named colours (TColorItem) with events for every change, shown by the colour table
// and the drop-down colour button. Colours are TColor values (red in the low byte), system colours included.
#pragma once

#include "foundation/uStringList.h"
#include "platform/uSysUtils.h"
#include "platform/uTypes.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TColorItems;

class TColorItem {
public:
    TColorItem() = default;
    TColorItem(const TColorItem &) = delete;
    TColorItem &operator=(const TColorItem &) = delete;

    QString Caption() const { return FCaption; }
    TColor Color() const { return FColor; }
    // A different value notifies the owning collection (which may delete the item when it refuses duplicate
    // colours; the item must not be used after SetColor then).
    void SetCaption(const QString &Value);
    void SetColor(TColor Value);
    int Tag = 0;
    QString UserStrProp;

    TColorItems *Collection() const { return FCollection; }
    // Position in the collection; -1 when in none.
    int Index() const;
    // Copies Color and Caption (without change notices).
    void Assign(const TColorItem &Source);

private:
    friend class TColorItems;
    TColorItems *FCollection = nullptr;
    QString FCaption;
    TColor FColor = 0;
};

class EColorListError : public Exception {
public:
    using Exception::Exception;
};

class TColorItems {
public:
    TColorItems() = default;
    TColorItems(const TColorItems &) = delete;
    TColorItems &operator=(const TColorItems &) = delete;
    ~TColorItems();

    // What happens when an item's colour is changed to one another item has: accepted, the item deleted, or the
    // item deleted and EColorListError "Color list does not allow duplicates" raised.
    TDuplicates Duplicates = TDuplicates::dupAccept;

    std::function<void(TColorItems *Sender, TColorItem *Item)> OnAddItem;    // after an add
    std::function<void(TColorItems *Sender, TColorItem *Item)> OnDeleteItem; // before a delete
    std::function<void(TColorItems *Sender, TColorItem *Item)> OnChangeItem; // after a caption or colour change
    std::function<void(TColorItems *Sender)> OnChangeCount;                  // after an add or a delete
    std::function<void(TColorItems *Sender)> OnClear;                        // before all items go
    std::function<void(TColorItems *Sender)> OnBeginUpdate;
    std::function<void(TColorItems *Sender)> OnEndUpdate;

    int Count() const { return int(FItems.size()); }
    // A new item (colour 0, empty caption): OnAddItem, then OnChangeCount.
    TColorItem *Add();
    // A new item of colour Red + Green * 256 + Blue * 65536. nullptr when the collection ignores duplicates and
    // already holds that colour (the new item was deleted again); raises when it refuses duplicates with error.
    TColorItem *AddRGB(quint8 Red, quint8 Green, quint8 Blue);
    // An item of that colour and caption (nullptr when dropped as a duplicate).
    TColorItem *AddColor(TColor Color, const QString &Caption = QString());
    // OnDeleteItem, the delete, OnChangeCount. Raises EListError for an index outside the list.
    void Delete(int Index);
    // OnClear, then every item goes (without further events).
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    // Raises EListError for an index outside 0 ... Count - 1.
    TColorItem *GetItem(int Index) const;
    TColorItem *Items(int Index) const { return GetItem(Index); }
    // The first item with that colour; nullptr when none.
    TColorItem *FindByColor(TColor Color) const;
    int IndexOf(const TColorItem *Item) const;
    // Replaces the items by copies of Source's (colour and caption), inside one update.
    void Assign(const TColorItems &Source);

private:
    friend class TColorItem;
    std::vector<std::unique_ptr<TColorItem>> FItems;
    const TColorItem *FDropped = nullptr; // the item last deleted as a duplicate (compared, never used)

    void ItemChanged(TColorItem *Item, bool ColorChanged);
    // Deletes Item when duplicates are refused and another item has its colour (raising for dupError).
    bool DropDuplicate(TColorItem *Item);
};
