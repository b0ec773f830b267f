// The data tree of the project's data sources (TDataTree_) and its items (TDataItem_): so far the item tree with
// the items' outside entries and the finders by entry name that the project model uses.
#pragma once

#include "automation/uMRDataItemAuto.h"
#include "outside/uMRDataMgrIntf.h"

#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <functional>
#include <QString>
#include <memory>
#include <vector>

class TDataTree_;
class TMirel32_;
class TUniTreeView;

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
    // The entry's caption (its name when it has no caption of its own); empty without an entry.
    QString GetCaption() const;
    // The geometry type of a table item (1 or 4 points, 2 or 5 lines, 3 or 6 areas); -1 when the item is no table.
    qint32 GetGeometryType() const;
    // True when the item's feature table holds texts.
    bool IsTextTable() const;

    // ---- what the map windows read of an item
    // The automation twin (created with the item; its back reference is cleared when the item goes).
    ComPtr<IMRDataItem> Automation;
    // The record count of a table item; -1 when unknown or not a table.
    qint64 GetRecordCount() const;
    // The coordinate system of the item's data; 0 without an entry.
    qint32 GetCSID() const;

    // ---- names stored with a table (cartodiagrams)
    // The entry name of a database item, or of the database a table item lies in; empty when there is none.
    QString GetDatabaseName() const;
    // The entry name of a table item; empty for other items.
    QString GetTableName() const;

    // ---- used by the attribute-table windows
    // The captions from the first level down to the item, joined by "\".
    QString GetFullPath() const;
    // True when the item's database (the item itself, or a table's parent) is connected for editing: the kernel's
    // data object reports its cache ready.
    bool ReadyForEdit() const;
    // True for a table whose database is the tree's edited database.
    bool BelongsToEditedDatabase() const;

private:
    void CreateAutomation();
    void ReleaseAutomation();
    TDataItem_ *FParent = nullptr;
    std::vector<std::unique_ptr<TDataItem_>> FChildren;
};

// The data tree: the data sources of the project, shown in the tree view tvData of the main form's panel
// tbDataTree. Created once by the application object and kept for the whole run.
class TDataTree_ {
public:
    explicit TDataTree_(TMirel32_ *Application = nullptr);
    ~TDataTree_();
    TDataTree_(const TDataTree_ &) = delete;
    TDataTree_ &operator=(const TDataTree_ &) = delete;

    TMirel32_ *Application = nullptr;
    QPointer<QDockWidget> Panel; // tbDataTree
    QPointer<TUniTreeView> Tree; // tvData
    // Something in the tree changed (the application marks the project modified).
    std::function<void(TDataTree_ *Sender)> OnChange;

    // The caption of the panel (the tree's name in the windows-menu list).
    QString Caption() const;

    // The root item.
    TDataItem_ *ProjectItem() const { return FProjectItem.get(); }
    // Every item of the tree in the order appended (the list does not own them).
    QList<TDataItem_ *> Items;

    // The data-tree item being dragged from the tree, or nil.
    TDataItem_ *DragItem = nullptr;
    // The table item whose feature table has that cache table id, in any database; nil when none.
    TDataItem_ *IndexOfCacheTableID(qint32 TableID) const;

    // The item whose entry name equals the name (without regard to case); nil when none.
    TDataItem_ *FindByName(const QString &Name) const;
    // The table item of a text "database name.table name" (split at its first "."), nil when none.
    TDataItem_ *FindTable(const QString &Text) const;
    // The first item whose entry is that very object; nil when none.
    TDataItem_ *FindByEntry(const ComPtr<IUnknown> &Entry) const;
    // The item whose automation twin is that interface; nil when none.
    TDataItem_ *FindByDataItem(const ComPtr<IMRDataItem> &DataItem) const;

    // Busy with a long operation: the status bar commands of the kernel become the busy command meanwhile.
    bool Busy = false;
    // Opens dropped files as data sources of the kinds their paths call for; a path of no known kind (or longer
    // than 260 characters) is skipped. Answers the number of paths taken.
    int DropFiles(const QStringList &Paths);
    // Saves every data source with unsaved edits at once.
    void RescueSave();
    // A new table "database.table": its item (nil when its database has no item).
    TDataItem_ *AfterNewTable(const QString &Text);
    // A new annotation layer: its item (nil until the annotation data comes with its module).
    TDataItem_ *AddAnnotationLayer(const QString &Name);
    // Items for the tables of a data entry that have none yet.
    void RefreshDatabaseTables(const ComPtr<IUnknown> &Entry);
    // Repaints the tree's nodes.
    void RepaintNodes();

    // ---- opening and finding data for the application's services
    // The edited database's item (nil when none is edited).
    TDataItem_ *EditedItem = nullptr;
    // The edited database's table of a geometry (1/4 points, 2/5 lines, 3/6 areas, 17 texts); nil when none.
    TDataItem_ *GetEditedTable(qint32 Geometry) const;
    // The item whose entry's source path equals Path (without regard to case); nil when none.
    TDataItem_ *FindBySourcePath(const QString &Path) const;
    TDataItem_ *FindMirelBlock(const QString &Path) const { return FindBySourcePath(Path); }
    bool IsOpenBlock(const QString &Path) const { return FindBySourcePath(Path) != nullptr; }
    // A native block of that path: the open item when it is open; opening a new block comes with the block
    // opener (nil meanwhile). Entry: the item's entry.
    TDataItem_ *OpenMirelBlock(const QString &Path, bool Show, ComPtr<IUnknown> &Entry, qint32 CS);
    // A raster file: the open item when it is open, else a new raster entry in the data collection and its item
    // under the project item; nil when the file does not exist or the entry cannot be made.
    TDataItem_ *OpenRaster(const QString &Path, bool Show, ComPtr<IUnknown> &Entry, qint32 CS);
    // The collection new entries join (the kernel's; nil: the items only).
    ComPtr<ITDataCollection> Collection;

private:
    friend class TDataItem_;
    std::unique_ptr<TDataItem_> FProjectItem;
};
