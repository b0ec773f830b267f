// What the project's lists and forms ask of the application's data tree: the tables and databases it finds by
// name, entry or cache number, the edited tables, the walk over the project's sources and the names and kinds of
// its items. The data tree (IProjectDataTree) and its items (IProjectDataItem) implement these; the project reaches the tree
// through IProjectHost::ProjectDataTree().
#pragma once

#include "platform/uComObj.h"

#include <QString>

class IProjectDataTree;

class IProjectDataItem {
public:
    bool HasChildren() const { return GetChildCount() > 0; }
    virtual int GetChildCount() const = 0;
    virtual IProjectDataItem *GetChildItem(int Index) const = 0;
    virtual QString GetCaption() const = 0;
    virtual QString GetEntryName() const = 0;
    virtual QString GetDatabasePath() const = 0;
    virtual qint32 GetGeometryType() const = 0;
    virtual bool IsTextTable() const = 0;
    virtual QString GetDatabaseName() const = 0;
    virtual QString GetTableName() const = 0;
    // The item's outside entry; empty for the project item and folders.
    virtual ComPtr<IUnknown> GetEntry() const = 0;
    // True for a database (a source holding tables).
    virtual bool IsDatabase() const = 0;
    // The tree that holds the item.
    virtual IProjectDataTree *GetTree() const = 0;

protected:
    ~IProjectDataItem() = default;
};

class IProjectDataTree {
public:
    // The root item of the project's sources; nil before the tree made it.
    virtual IProjectDataItem *ProjectItem() const = 0;
    virtual IProjectDataItem *FindByEntry(const ComPtr<IUnknown> &Entry) const = 0;
    virtual IProjectDataItem *FindDatabaseByCacheID(qint32 ID) const = 0;
    virtual IProjectDataItem *FindTableByCacheID(qint32 ID) const = 0;
    virtual IProjectDataItem *IndexOfCacheTableID(qint32 TableID) const = 0;
    // A table by "database.table" name; nil when none.
    virtual IProjectDataItem *FindTable(const QString &Name) const = 0;
    // The edited database's table of that geometry (1 points, 2 lines, 3 areas); nil when none.
    virtual IProjectDataItem *GetEditedTable(qint32 Geometry) const = 0;
    // The edited database; nil when none is edited.
    virtual IProjectDataItem *GetEditedItem() const = 0;

protected:
    ~IProjectDataTree() = default;
};
