// What the map windows and the attribute-table windows ask of the application's data tree and its items: the tables
// they show and find by name, cache number, entry or automation twin, the item being dragged onto a map, the edited
// database, and of an item its path, records, coordinate system and whether it may be edited. The data tree
// (IMapWindowsDataTree) and its items (IMapWindowsDataItem) implement these, on top of what the project and the
// legend ask of them; the windows reach the tree through IMapWindowsHost::MapWindowsDataTree().
#pragma once

#include "legend/uLegendDataTree.h"

#include <QString>

class IMRDataItem;

class IMapWindowsDataItem : public ILegendDataItem {
public:
    IMapWindowsDataItem *GetParentItem() const override = 0;
    IMapWindowsDataItem *GetChildItem(int Index) const override = 0;
    IMapWindowsDataItem *FindTableByName(const QString &Name) const override = 0;
    // The captions from the top level down to the item joined by "\".
    virtual QString GetFullPath() const = 0;
    // The record count of a table item; -1 when unknown or not a table.
    virtual qint64 GetRecordCount() const = 0;
    // True for a table read from a server (WFS, an address): its record count is unknown while the server has not
    // answered it.
    virtual bool ServerTable() const = 0;
    // The coordinate system of the item's data; 0 without an entry.
    virtual qint32 GetCSID() const = 0;
    // True when the item's database (the item itself, or a table's parent) is connected for editing.
    virtual bool ReadyForEdit() const = 0;
    // True for a table whose database is the tree's edited database.
    virtual bool BelongsToEditedDatabase() const = 0;

protected:
    ~IMapWindowsDataItem() = default;
};

class IMapWindowsDataTree : public IProjectDataTree {
public:
    IMapWindowsDataItem *FindByEntry(const ComPtr<IUnknown> &Entry) const override = 0;
    IMapWindowsDataItem *IndexOfCacheTableID(qint32 TableID) const override = 0;
    IMapWindowsDataItem *FindTable(const QString &Name) const override = 0;
    IMapWindowsDataItem *GetEditedItem() const override = 0;
    // The item whose entry name equals the name (without regard to case); nil when none.
    virtual IMapWindowsDataItem *FindByName(const QString &Name) const = 0;
    // The item whose automation twin that is; nil when none.
    virtual IMapWindowsDataItem *FindByDataItem(const ComPtr<IMRDataItem> &Item) const = 0;
    // The item being dragged from the tree; nil while nothing is dragged.
    virtual IMapWindowsDataItem *GetDragItem() const = 0;
    // Repaints the tree's nodes.
    virtual void RepaintNodes() = 0;

protected:
    ~IMapWindowsDataTree() = default;
};
