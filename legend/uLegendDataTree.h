// What a legend asks of the data tree's items: their kind, entry, place in the tree and automation twin. The data
// tree's items implement this (on top of what the project asks of them); the legend finds them through its host
// (ILegendHost).
#pragma once

#include "project/uProjectDataTree.h"

class IMRDataItem;

// Item kinds (MRDataItemKind).
enum : qint32 {
    di_project = 0,
    di_folder = 1,
    di_raster = 2,
    di_database = 3,
    di_table = 4,
    di_mapSheet = 5,
    di_grid = 6,
    di_WMSServer = 7,
    di_WMSLayer = 8,
    di_AnotDB = 9,
    di_AnotLayer = 10,
    di_folderInDB = 11,
};

class ILegendDataItem : public IProjectDataItem {
public:
    // The kind of item (the data tree's di_ codes).
    virtual qint32 GetKind() const = 0;
    // The parent item; nil for the project item.
    virtual ILegendDataItem *GetParentItem() const = 0;
    ILegendDataItem *GetChildItem(int Index) const override = 0;
    // The item's automation twin (empty while it has none).
    virtual const ComPtr<IMRDataItem> &GetAutomation() const = 0;
    // The table of that name among the item's children; nil when none.
    virtual ILegendDataItem *FindTableByName(const QString &Name) const = 0;
    // True when the item's table has a field of that name (without regard to case); false on any failure.
    virtual bool HasColumn(const QString &Name) const = 0;
    // The value of a colour column ("_COLOR" unless named) of a table's first record (0 without one) and the
    // "_SYMBOL" value of a native block table's first record (-1 otherwise).
    virtual qint32 GetColorColumnValue(const QString &Column = QStringLiteral("_COLOR")) const = 0;
    virtual qint32 GetSymbolColumnValue() const = 0;
    // The file or folder the item's data come from (a table's: its database's); empty when none.
    virtual QString GetSourcePath() const = 0;

protected:
    ~ILegendDataItem() = default;
};
