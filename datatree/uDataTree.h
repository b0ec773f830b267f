// The data tree of the project's data sources (TDataTree_) and its items (TDataItem_): so far the item tree with
// the items' outside entries and the finders by entry name that the project model uses.
#pragma once

#include "outside/uMRDataMgrIntf.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

class TDataTree_;

// Item kinds (MRDataItemKind).
enum : qint32 {
    di_project = 0,
    di_folder = 1,
    di_raster = 2,
    di_database = 3,
    di_table = 4,
};

class TDataItem_ {
public:
    TDataItem_(qint32 Kind, TDataTree_ *Tree);
    ~TDataItem_();
    TDataItem_(const TDataItem_ &) = delete;
    TDataItem_ &operator=(const TDataItem_ &) = delete;

    // The item's outside entry; nil for the project item and folders.
    ComPtr<IUnknown> Entry;
    qint32 Kind;
    TDataTree_ *Tree;

    bool HasChildren() const { return !FChildren.empty(); }
    int GetChildCount() const { return int(FChildren.size()); }
    // Nil for an index outside the children.
    TDataItem_ *GetChildItem(int Index) const;
    // Nil at the root.
    TDataItem_ *GetParentItem() const { return FParent; }
    // Creates a child item holding the entry; the item owns it.
    TDataItem_ *AddChild(qint32 Kind, const ComPtr<IUnknown> &Entry);
    // The entry's name; empty without an entry.
    QString GetEntryName() const;
    // The child table item of a database by entry name (without regard to case); nil when none.
    TDataItem_ *FindTableByName(const QString &Name) const;

private:
    TDataItem_ *FParent = nullptr;
    std::vector<std::unique_ptr<TDataItem_>> FChildren;
};

class TDataTree_ {
public:
    TDataTree_();
    ~TDataTree_();
    TDataTree_(const TDataTree_ &) = delete;
    TDataTree_ &operator=(const TDataTree_ &) = delete;

    // The root item.
    TDataItem_ *ProjectItem() const { return FProjectItem.get(); }
    // Every item of the tree in the order appended (the list does not own them).
    QList<TDataItem_ *> Items;

    // The item whose entry name equals the name (without regard to case); nil when none.
    TDataItem_ *FindByName(const QString &Name) const;
    // The table item of a text "database name.table name" (split at its first "."), nil when none.
    TDataItem_ *FindTable(const QString &Text) const;

private:
    friend class TDataItem_;
    std::unique_ptr<TDataItem_> FProjectItem;
};
