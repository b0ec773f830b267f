/*
 * Stores texts with an attached pointer each, and searches, orders and edits them in one of two
 * modes. While the sorted flag is off, callers choose the positions and a search walks the
 * entries; while it is on, Find halves its way to an entry or to the place for a new one, and Put
 * and InsertObject refuse to work. Order and text searches both rest on CompareStrings, so a
 * changed comparison needs a new sort. CustomSort does the reordering for Sort, SetSorted and
 * SetCaseSensitive.
 */
#include "foundation/uStringList.h"

#include <algorithm>
#include <numeric>
#include <vector>

void RaiseListIndexError(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TStringList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= FItems.size())
        RaiseListIndexError(Index);
}

const QString &TStringList::Strings(int Index) const
{
    CheckIndex(Index);
    return FItems.at(Index).S;
}

void *TStringList::Objects(int Index) const
{
    CheckIndex(Index);
    return FItems.at(Index).Obj;
}

void TStringList::Put(int Index, const QString &S)
{
    if (FSorted)
        throw EListError(QStringLiteral("Operation not allowed on sorted list"));
    CheckIndex(Index);
    FItems[Index].S = S;
}

void TStringList::PutObject(int Index, void *Obj)
{
    CheckIndex(Index);
    FItems[Index].Obj = Obj;
}

int TStringList::Add(const QString &S)
{
    return AddObject(S, nullptr);
}

int TStringList::AddObject(const QString &S, void *Obj)
{
    // For an unsorted list this is the append position. In a sorted list Find overwrites it with
    // the position of an equal entry or with the insertion point; under dupIgnore the existing
    // index is returned and Obj is not stored.
    int index = Count();
    if (FSorted) {
        if (Find(S, index)) {
            switch (FDuplicates) {
            case TDuplicates::dupIgnore: return index;
            case TDuplicates::dupError: throw EListError(QStringLiteral("String list does not allow duplicates"));
            case TDuplicates::dupAccept: break;
            }
        }
    }
    FItems.insert(index, TItem{S, Obj});
    return index;
}

void TStringList::AddStrings(const QStringList &Strings)
{
    for (const QString &s : Strings)
        Add(s);
}

void TStringList::Insert(int Index, const QString &S)
{
    InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int Index, const QString &S, void *Obj)
{
    if (FSorted)
        throw EListError(QStringLiteral("Operation not allowed on sorted list"));
    // Index may equal the size here, which appends; CheckIndex would refuse that value.
    if (Index < 0 || Index > FItems.size())
        RaiseListIndexError(Index);
    FItems.insert(Index, TItem{S, Obj});
}

void TStringList::Delete(int Index)
{
    CheckIndex(Index);
    FItems.removeAt(Index);
}

void TStringList::Clear()
{
    FItems.clear();
}

void TStringList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    FItems.swapItemsAt(Index1, Index2);
}

void TStringList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    FItems.move(CurIndex, NewIndex);
}

int TStringList::IndexOf(const QString &S) const
{
    if (FSorted) {
        int index = 0;
        return Find(S, index) ? index : -1;
    }
    for (int i = 0; i < FItems.size(); ++i)
        if (CompareStrings(FItems.at(i).S, S) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfObject(const void *Obj) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems.at(i).Obj == Obj)
            return i;
    return -1;
}

bool TStringList::Find(const QString &S, int &Index) const
{
    // Binary search; with duplicates accepted the first of the equal entries is found.
    bool found = false;
    // Looking for b in a, b, b, c with duplicates accepted: mid 1 matches and hi becomes 0, then
    // mid 0 is smaller and lo becomes 1, the first b. In the other modes a match also sets lo to
    // mid, which ends the loop at once.
    int lo = 0;
    int hi = Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareStrings(FItems.at(mid).S, S);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (FDuplicates != TDuplicates::dupAccept)
                    lo = mid;
            }
        }
    }
    Index = lo;
    return found;
}

void TStringList::Sort()
{
    CustomSort([](TStringList &list, int a, int b) { return list.CompareStrings(list.Strings(a), list.Strings(b)); });
}

void TStringList::CustomSort(const TStringListSortCompare &Compare)
{
    // A sorted list keeps its own order (its searches depend on it).
    if (FSorted || FItems.size() < 2)
        return;
    // Compare receives positions in FItems, so the entries stay put while only this index vector
    // is sorted; for c, a, b it ends as 1, 2, 0. The sort is stable, so equal entries keep their
    // relative order.
    std::vector<int> order(FItems.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(*this, a, b) < 0; });
    QList<TItem> sorted;
    sorted.reserve(FItems.size());
    for (int i : order)
        sorted.append(FItems.at(i));
    FItems = std::move(sorted);
}

void TStringList::SetSorted(bool Value)
{
    if (FSorted == Value)
        return;
    // Sorting has to come before the flag is set, because CustomSort returns at once on a sorted
    // list.
    if (Value)
        Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value)
{
    if (FCaseSensitive == Value)
        return;
    FCaseSensitive = Value;
    if (FSorted) {
        // The flag is lowered for the moment so that CustomSort does not skip the list, whose old
        // order no longer fits the new comparison.
        FSorted = false;
        Sort();
        FSorted = true;
    }
}

int TStringList::CompareStrings(const QString &S1, const QString &S2) const
{
    return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

QStringList TStringList::ToStringList() const
{
    QStringList out;
    out.reserve(FItems.size());
    for (const TItem &item : FItems)
        out.append(item.S);
    return out;
}
