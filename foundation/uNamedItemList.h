// A list that owns items known by a unique name (case ignored) and an identity number, one of them the default:
// the common ground of the colour, symbol and style transfer lists. An item type has Name, ID, Default, Transfer
// and OnChange.
#pragma once

#include "foundation/uStringList.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "platform/uSysUtils.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// A name without leading and trailing blanks and control characters (the name rule of the lists).
inline QString TrimmedName(const QString &Name)
{
    int from = 0, to = int(Name.size());
    while (from < to && Name.at(from) <= QLatin1Char(' '))
        ++from;
    while (to > from && Name.at(to - 1) <= QLatin1Char(' '))
        --to;
    return Name.mid(from, to - from);
}

// The automation twin of a list, list item or library entry as the entry knows it: the automation class of the
// entry implements it and sets Maker when the program starts its automation (without one, as in the symbol editor,
// entries have no twin). The entry makes its twin with Make, which hands the entry over, and clears Item before it
// goes; the twin then refuses its members. Kind tells twins of one entry type apart (transfer items: 0 symbol,
// 1 style).
template<class TEntry> class TEntryTwin : public virtual IDispatch {
public:
    TEntry *Item = nullptr;

    using TMaker = std::function<ComPtr<TEntryTwin>(qint32 Kind)>;
    static inline TMaker Maker;
    static ComPtr<TEntryTwin> Make(TEntry *Entry, qint32 Kind = 0)
    {
        ComPtr<TEntryTwin> twin = Maker ? Maker(Kind) : ComPtr<TEntryTwin>();
        if (twin)
            twin->Item = Entry;
        return twin;
    }
    // Clears the link of a twin (nil: nothing).
    static void Unlink(const ComPtr<TEntryTwin> &Twin)
    {
        if (Twin)
            Twin->Item = nullptr;
    }
};

template<class TItem> class TNamedItemList {
public:
    using TItemEvent = std::function<void(TItem *Item)>;
    using TDeleteEvent = std::function<void(TItem *Item, bool &Allow)>;

    TNamedItemList() = default;
    TNamedItemList(const TNamedItemList &) = delete;
    TNamedItemList &operator=(const TNamedItemList &) = delete;

    TItemEvent OnAdd;
    TDeleteEvent OnDelete;
    TItemEvent OnItemChange;

    int Count() const { return int(FItems.size()); }
    // Raises for an index outside the list.
    TItem *GetItem(int Index) const
    {
        if (Index < 0 || Index >= Count())
            RaiseListIndexError(Index);
        return FItems[size_t(Index)].get();
    }
    int IndexOf(const TItem *Item) const
    {
        for (int i = 0; i < Count(); ++i)
            if (FItems[size_t(i)].get() == Item)
                return i;
        return -1;
    }
    // Asks OnDelete; an item refused stays in the list. Raises for a bad index.
    void Delete(int Index)
    {
        TItem *item = GetItem(Index);
        bool allow = true;
        if (OnDelete)
            OnDelete(item, allow);
        if (!allow)
            return;
        const int at = IndexOf(item);
        if (at >= 0)
            FItems.erase(FItems.begin() + at);
    }
    // Deletes the items from the last to the first, each through OnDelete.
    void Clear()
    {
        for (int i = Count() - 1; i >= 0; --i)
            if (i < Count())
                Delete(i);
    }
    // A name is valid when it is not empty after trimming and no other item (Except skipped) has it.
    bool IsNameValid(const QString &Name, const TItem *Except = nullptr) const
    {
        if (TrimmedName(Name).isEmpty())
            return false;
        for (const auto &item : FItems)
            if (item.get() != Except && AnsiCompareText(item->Name, Name) == 0)
                return false;
        return true;
    }
    TItem *DefaultItem() const
    {
        for (const auto &item : FItems)
            if (item->Default)
                return item.get();
        return nullptr;
    }
    void SetDefaultItem(TItem *Item)
    {
        for (const auto &item : FItems)
            item->Default = item.get() == Item;
    }
    // The first item becomes the default when none is (an empty list stays without one).
    void EnsureDefault()
    {
        if (!DefaultItem() && Count() > 0)
            SetDefaultItem(GetItem(0));
    }
    int IndexOfID(qint32 ID) const
    {
        for (int i = 0; i < Count(); ++i)
            if (FItems[size_t(i)]->ID == ID)
                return i;
        return -1;
    }
    int IndexOfName(const QString &Name) const
    {
        for (int i = 0; i < Count(); ++i)
            if (AnsiCompareText(FItems[size_t(i)]->Name, Name) == 0)
                return i;
        return -1;
    }
    // A text key by name, an integer key (type 3) by index (raising for a bad one); nil for an unknown name and a
    // key of any other type.
    TItem *Item(const OleVariant &Key) const
    {
        if (Key.IsString()) {
            const int index = IndexOfName(Key.AsString());
            return index < 0 ? nullptr : GetItem(index);
        }
        if (Key.VType() == varInteger)
            return GetItem(Key.AsInteger());
        return nullptr;
    }
    // Clears Strings, then adds every item's name with the item as its object.
    void FillStrings(TStringList &Strings) const
    {
        Strings.Clear();
        for (const auto &item : FItems)
            Strings.AddObject(item->Name, item.get());
    }
    // The item of a transfer, whatever interface of it the caller holds; -1 for none.
    int IndexOfTransfer(const ComPtr<IUnknown> &Transfer) const
    {
        if (!Transfer)
            return -1;
        for (int i = 0; i < Count(); ++i) {
            const ComPtr<IUnknown> own(FItems[size_t(i)]->Transfer);
            if (own && SameObject(own.get(), Transfer.get()))
                return i;
        }
        return -1;
    }

protected:
    // Appends a new item: its changes reach OnItemChange, its identity moves on while another item has it (a project
    // read earlier keeps the numbers of its file), and OnAdd fires. Answers the new index.
    int Append(std::unique_ptr<TItem> Item)
    {
        Item->OnChange = [this](TItem *changed) {
            if (OnItemChange)
                OnItemChange(changed);
        };
        while (IndexOfID(Item->ID) >= 0)
            ++Item->ID;
        TItem *added = Item.get();
        FItems.push_back(std::move(Item));
        if (OnAdd)
            OnAdd(added);
        return IndexOf(added);
    }

    std::vector<std::unique_ptr<TItem>> FItems;
};
