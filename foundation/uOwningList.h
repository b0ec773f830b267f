// The owning typed list that the project's lists rest on: items in insertion order, freed when deleted, cleared or
// when the list dies. Every index is 0-based and checked: an index outside the list raises EListError.
#pragma once

#include "foundation/uStringList.h"

#include <algorithm>
#include <memory>
#include <vector>

template<class T>
class TOwningList {
public:
    TOwningList() = default;
    virtual ~TOwningList() = default;
    TOwningList(const TOwningList &) = delete;
    TOwningList &operator=(const TOwningList &) = delete;

    int Count() const { return int(FItems.size()); }
    T *GetItem(int Index) const
    {
        CheckIndex(Index);
        return FItems[size_t(Index)].get();
    }
    // The index of the object, -1 when it is not in the list.
    int IndexOf(const T *Item) const
    {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == Item)
                return int(i);
        return -1;
    }
    // Appends the item; the list owns it from then on. Answers its index.
    int Append(std::unique_ptr<T> Item)
    {
        FItems.push_back(std::move(Item));
        return int(FItems.size()) - 1;
    }
    // Inserts the item at the index (0..Count); the list owns it from then on.
    void Insert(int Index, std::unique_ptr<T> Item)
    {
        if (Index < 0 || Index > int(FItems.size()))
            RaiseListIndexError(Index);
        FItems.insert(FItems.begin() + Index, std::move(Item));
    }
    // Moves the item at one index to another, the others shifting.
    void Move(int From, int To)
    {
        CheckIndex(From);
        CheckIndex(To);
        std::unique_ptr<T> item = std::move(FItems[size_t(From)]);
        FItems.erase(FItems.begin() + From);
        FItems.insert(FItems.begin() + To, std::move(item));
    }
    // Frees the item at the index and removes it.
    virtual void Delete(int Index)
    {
        CheckIndex(Index);
        FItems.erase(FItems.begin() + Index);
    }
    // Takes item Index out of the list without freeing it: the caller owns it.
    std::unique_ptr<T> Extract(int Index)
    {
        CheckIndex(Index);
        std::unique_ptr<T> item = std::move(FItems[size_t(Index)]);
        FItems.erase(FItems.begin() + Index);
        return item;
    }
    // Orders the items by a comparison answering negative, 0 or positive; items that compare equal keep their order.
    // A comparison that is no strict order (one answering -1 both ways) leaves some order of the same items.
    template<class Compare>
    void SortBy(Compare Cmp)
    {
        // A merge sort: it only ever asks whether the right item goes first, within bounds, so any answer is safe.
        std::vector<std::unique_ptr<T>> buffer(FItems.size());
        for (size_t width = 1; width < FItems.size(); width *= 2) {
            for (size_t low = 0; low < FItems.size(); low += 2 * width) {
                const size_t mid = std::min(low + width, FItems.size());
                const size_t high = std::min(low + 2 * width, FItems.size());
                size_t i = low, j = mid, k = low;
                while (i < mid && j < high)
                    buffer[k++] = std::move(Cmp(*FItems[j], *FItems[i]) < 0 ? FItems[j++] : FItems[i++]);
                while (i < mid)
                    buffer[k++] = std::move(FItems[i++]);
                while (j < high)
                    buffer[k++] = std::move(FItems[j++]);
            }
            FItems.swap(buffer);
        }
    }
    // Frees every item, the last first.
    virtual void Clear()
    {
        while (!FItems.empty())
            FItems.pop_back();
    }

protected:
    void CheckIndex(int Index) const
    {
        if (Index < 0 || Index >= int(FItems.size()))
            RaiseListIndexError(Index);
    }

private:
    std::vector<std::unique_ptr<T>> FItems;
};
