// The string list of the class library: texts, each with an object pointer, optionally kept sorted, with
// locale-aware comparison (case-sensitive or not). The system's own lists (TStringListEx, TVariantList, the image
// catalogue, the name index of the string tree) derive from it or hold one.
#pragma once

#include "platform/uSysUtils.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// An index outside a list, a duplicate refused by a list, or an operation a sorted list does not allow.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// "List index out of bounds (%d)"
[[noreturn]] void RaiseListIndexError(int index);

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
// Compares the entries at two indexes: negative, 0 or positive.
using TStringListSortCompare = std::function<int(TStringList &List, int Index1, int Index2)>;

class TStringList {
public:
    TStringList() = default;
    virtual ~TStringList() = default;
    TStringList(const TStringList &) = delete;
    TStringList &operator=(const TStringList &) = delete;

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.isEmpty(); }
    const QString &Strings(int Index) const;
    void *Objects(int Index) const;
    void Put(int Index, const QString &S);        // not on a sorted list
    void PutObject(int Index, void *Obj);

    virtual int Add(const QString &S);
    virtual int AddObject(const QString &S, void *Obj);
    void AddStrings(const QStringList &Strings);
    void Insert(int Index, const QString &S);      // not on a sorted list
    void InsertObject(int Index, const QString &S, void *Obj);
    virtual void Delete(int Index);
    virtual void Clear();
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);

    // The first entry equal to S (per CaseSensitive); a sorted list searches by halves. -1 when none.
    virtual int IndexOf(const QString &S) const;
    int IndexOfObject(const void *Obj) const;
    // Sorted lists: true when S is present; Index is its position, or where it would be inserted.
    virtual bool Find(const QString &S, int &Index) const;

    // Orders the entries by CompareStrings. A sorted list keeps its order: both do nothing on it.
    virtual void Sort();
    // Orders the entries by the given comparison (the indexes refer to the order before sorting started).
    virtual void CustomSort(const TStringListSortCompare &Compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value); // a sorted list sorts itself again

    // Locale comparison of two texts per CaseSensitive.
    virtual int CompareStrings(const QString &S1, const QString &S2) const;

    QStringList ToStringList() const;

private:
    struct TItem {
        QString S;
        void *Obj = nullptr;
    };
    QList<TItem> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;

    void CheckIndex(int Index) const;
};
