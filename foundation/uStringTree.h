// A character trie that maps text keys to objects, with a flat list of the keys in insertion order for
// enumeration. The tree keeps references only: it never frees the objects it maps.
#pragma once

#include "foundation/uStringList.h"

#include <QChar>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// One node of the trie; it owns its child nodes.
class TCustomStringTree {
public:
    using TDeletedEvent = std::function<void(void *Value, void *Obj)>;

    explicit TCustomStringTree(TCustomStringTree *Parent);
    virtual ~TCustomStringTree();
    TCustomStringTree(const TCustomStringTree &) = delete;
    TCustomStringTree &operator=(const TCustomStringTree &) = delete;

    bool CaseSensitive = false; // how child characters match; a new child copies its parent's setting
    void *Data = nullptr;       // the object of the key that ends here
    QChar Char;                 // the key character leading here from the parent
    TDeletedEvent OnDeleted;
    TCustomStringTree *Parent = nullptr;

    // Reports that Obj was deleted: fires OnDeleted. Every child's OnDeleted is bound to its parent's DoDeleted,
    // so a report raised at any node reaches the root.
    virtual void DoDeleted(void *Value, void *Obj);
    virtual void AddKey(const QString &Key, void *Obj);
    // Sets Data to nil here and in every descendant; keys and nodes stay.
    virtual void ClearData();
    // The object of the key; nil when no key ends there.
    void *Find(const QString &Key) const;

    int ChildCount() const { return int(FChildren.size()); }
    TCustomStringTree *Child(int Index) const { return FChildren.at(size_t(Index)).get(); }

protected:
    // Nil in Data wherever it holds Obj, in this node and its descendants.
    void ForgetData(void *Obj);

private:
    std::vector<std::unique_ptr<TCustomStringTree>> FChildren;
    TCustomStringTree *FindChild(QChar C) const;
};

// The root of a tree, with the keys in insertion order.
class TStringTree : public TCustomStringTree {
public:
    TStringTree();
    ~TStringTree() override;

    TStringList Keys; // unsorted, duplicates accepted, case-insensitive lookups; each key with its object

    // Appends (Key, Obj) to Keys, then inserts it into the trie.
    void AddKey(const QString &Key, void *Obj) override;
    // Clears Keys, then the data of every node.
    void ClearData() override;
    // Fires OnDeleted, removes the Keys entry of Obj and forgets Obj in the trie, so Find never hands it out again.
    void DoDeleted(void *Value, void *Obj) override;

    int Count() const { return Keys.Count(); }
    void *Items(int Index) const { return Keys.Objects(Index); }
};
