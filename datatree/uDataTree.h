// The data tree of the project's data sources (TDataTree_) and its items (TDataItem_). Every node of the main
// form's tree view tvData carries one item; every item that stands for data holds one entry of the outside data
// manager (the kernel's data collection keeps the sources of the run, the tree shows and arranges them).
#pragma once

#include "foundation/uXmlNodes.h"
#include "foundation/uTreeNodeView.h"
#include "outside/uMRDataMgrIntf.h"
#include "legend/uLegendDataTree.h"
#include "mapwindows/uMapWindowsDataTree.h"
#include "project/uMRDataTreeIntf.h"
#include "datatree/uDataTreeHost.h"
#include "platform/uBackgroundTask.h"
#include "platform/uOleVariant.h"
#include "platform/uTextIndex.h"

#include <QDockWidget>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QMenu;
class QTimer;
class TDataTree_;
class TStringTree;
class IMRDataTree;
class IMRDataItem;
class ITWMSLayer;
class ITWMSEntry;
class IMirelEditExec;
class IMirelAnotEdit;
class TMapWindows_;
class IMRDBView;
class ISubstPathManager;
class QFont;
class QColor;

// Restriction bits (MRDataRestriction).
enum : qint32 {
    di_noCloseEditItem = 1,
    dr_readOnly = 2,
    dr_noCloseDatabase = 4,
    dr_noOpenDatabase = 8,
    dr_noChangeEditItem = 16,
    dr_noCloseRaster = 32,
    dr_noOpenRaster = 64,
};

// Kernel notifications of the tree.
enum : qint32 {
    NOTIFY_GRIDCREATED = 0xAA44,
    NOTIFY_MAPSHEETCREATED = 0xAA45,
    NOTIFY_DATABASECONNECTED = 0xAA47,
    NOTIFY_DATACLOSED = 0xAAA0,
};

// The state index of a connect status (1 not connected, 2 connected, 3 mixed) and back (-1 for any other index).
qint32 ConnectStatusToStateIndex(qint32 Status);
qint32 StateIndexToConnectStatus(qint32 StateIndex);

class TDataItem_ final : public IMapWindowsDataItem {
public:
    TDataItem_(qint32 Kind, TDataTree_ *Tree);
    ~TDataItem_();
    TDataItem_(const TDataItem_ &) = delete;
    TDataItem_ &operator=(const TDataItem_ &) = delete;

    // The item's outside entry; nil for the project item and folders.
    ComPtr<IUnknown> Entry;
    // The automation twin (TMRDataItem); nil when no maker is set.
    ComPtr<IMRDataItem> Automation;
    // Makes an item's twin; the automation sets it when the program starts (RegisterDataTreeTwins).
    static inline std::function<ComPtr<IMRDataItem>()> TwinMaker;
    qint32 EditStatus = 0;
    qint32 Kind;
    TDataTree_ *Tree;
    ComPtr<IUnknown> GetEntry() const override { return Entry; }
    qint32 GetKind() const override { return Kind; }
    const ComPtr<IMRDataItem> &GetAutomation() const override { return Automation; }
    IProjectDataTree *GetTree() const override;
    OleVariant PropertyContainer;
    // The node whose data is this item.
    TTreeNode *Node = nullptr;
    // A number that identifies the item (and so its node) in this run: given when the item is made, never given
    // again, so a number of a deleted item finds nothing (TDataTree_::FindByID).
    const qint32 ID;
    // Modified databases below the item.
    QList<TDataItem_ *> UnsavedItems;
    // The item's element as the project file held it, for a source that did not open when the project was read
    // (its file or folder missing, or unreadable): written back unchanged while the source stays unconnected, so
    // that its tables and their settings come back once the source is there again.
    QDomElement StoredElement;

    // ---- navigation (through the node; an item without node has no children)
    bool HasChildren() const { return GetChildCount() > 0; }
    int GetChildCount() const override;
    // Nil for an index outside the children.
    TDataItem_ *GetChildItem(int Index) const override;
    // Nil at the root.
    TDataItem_ *GetParentItem() const override;
    TTreeNode *GetNode() const { return Node; }
    // The captions from the top level down to the item joined by "\".
    QString GetFullPath() const override;
    // Creates an item of that kind holding the entry as the last child of this item (a node of the caption of
    // the entry); the tree owns it.
    TDataItem_ *AddChild(qint32 Kind, const ComPtr<IUnknown> &Entry);

    // ---- caption and names
    // The entry's caption (its name when it has no caption of its own); the node's text without entry.
    QString GetCaption() const override;
    // A "|key|" text is translated; the node and the entry take the text.
    void SetCaption(const QString &Text);
    // The entry's name; empty without an entry.
    QString GetEntryName() const override;
    QString GetDatabasePath() const override;
    QString GetSourcePath() const override;

    // ---- kind tests
    bool IsDatabase() const override { return Kind == di_database; }
    bool IsTable() const { return Kind == di_table; }
    bool IsRaster() const;
    // The provider of a database, or of a table's database; empty for anything else.
    QString GetProvider() const;
    bool IsMirelBlock() const;
    bool IsMirelBlockDatabase() const { return Kind == di_database && IsMirelBlock(); }
    bool IsDGN() const;
    // The geometry type of a table item (1 or 4 points, 2 or 5 lines, 3 or 6 areas); -1 when the item is no table.
    qint32 GetGeometryType() const override;
    // True when the item's feature table holds texts.
    bool IsTextTable() const override;

    // ---- what the map windows read of an item
    // The record count of a table item; -1 when unknown or not a table.
    qint64 GetRecordCount() const override;
    bool ServerTable() const override;
    // The coordinate system of the item's data; 0 without an entry.
    qint32 GetCSID() const override;

    // ---- names stored with a table (cartodiagrams)
    // The entry name of a database item, or of the database a table item lies in; empty when there is none.
    QString GetDatabaseName() const override;
    // The entry name of a table item; empty for other items.
    QString GetTableName() const override;

    // ---- used by the attribute-table windows
    // True when the item's database (the item itself, or a table's parent) is connected for editing: the kernel's
    // data object reports its cache ready.
    bool ReadyForEdit() const override;
    // True for a table whose database is the tree's edited database.
    bool BelongsToEditedDatabase() const override;

    // ---- finders among the children
    // The child table item of a database by entry name (without regard to case); nil when none or no database.
    TDataItem_ *FindTableByName(const QString &Name) const override;
    TDataItem_ *FindTableByID(qint32 ID) const;
    // The first (by place among the children) of the items that are children of this one.
    TDataItem_ *FirstChildOf(const QList<TDataItem_ *> &Items) const;
    // Up to this many tables a database's table of a name is found by reading its tables in turn.
    static constexpr int FewTables = 32;

    // ---- connection
    // 1 connected, 0 not connected, -1 mixed.
    qint32 GetConnectStatus() const;
    void OpenData();
    bool CloseData();
    void ConnectData(bool WholeSubtree);
    void DisconnectData(bool WholeSubtree);
    // Deletes the item from the tree unless a restriction bit forbids it (silently); true when deleted.
    bool Remove();
    // Makes the item's property container when it has none.
    void EnsurePropertyContainer();


    // ---- item operations: provider tests, queries, finders, captions, WMS disconnection (uDataItemOps.cpp)
    bool IsDWG() const;
    bool IsGeoMedia() const;
    bool IsMdbShp() const;
    bool IsMapInfo() const;
    bool IsVYK() const;
    bool IsPointTable() const;
    bool IsLineTable() const;
    bool IsAreaTable() const;
    bool IsDGNTextTable() const;
    bool IsMirelBlockTextTable() const;
    // A database whose access state is 2, or a table of such a database.
    bool IsReadOnly() const;
    // A table of a source that keeps colours and symbols in its data.
    bool SupportsDataColorSymbol() const;
    QString GetEntryPath() const { return GetDatabasePath(); }
    // A table whose data set has a field of that name (without regard to case); false on any failure.
    bool HasColumn(const QString &Name) const override;
    // The "_COLOR" value of a table's first record; 0 without such a field or record. Failures before the value is
    // read pass on.
    qint32 GetColorColumnValue(const QString &Column = QStringLiteral("_COLOR")) const override;
    // The "_SYMBOL" value of a native block table's first record; -1 otherwise.
    qint32 GetSymbolColumnValue() const override;
    // False for a database one of whose feature tables has no attribute field and no record.
    bool DataWithPossiblyLostTables() const;
    // The number of nodes below the item.
    int GetDescendantCount() const;
    TDataItem_ *FindDatabaseByName(const QString &Name, bool Recurse) const;
    TDataItem_ *FindFolder(const QString &FolderName, bool CaseSensitive, bool Recurse) const;
    TDataItem_ *IndexOfSourcePath(const QString &SourcePath, bool Recurse) const;
    // Asks for a new caption in the one-line input dialog at the node's place.
    void ChangeCaption();
    // Opens the caption's editor in place in the tree view (the text the user confirms becomes the caption); true
    // when the editor is open.
    bool EditText();
    void DisconnectWMSEntry(const ComPtr<ITWMSEntry> &WMSEntry);
    void DisconnectWMSLayer(const ComPtr<ITWMSLayer> &Layer);
    void RemoveChildrenFromMapWindows();
    // ---- editing state and saving (uDataTreeSave.cpp)
    // A database that is the edited one; a table or annotation layer whose entry carries the edited bit.
    bool IsEditedItem() const;
    // The edited database, or an edited table or annotation layer inside it (drawn as edited).
    bool IsEditedOrInEdited() const;
    bool IsTableInEditedDB() const;
    bool IsSHPForEdit() const;
    bool PossibleExportToSHP() const;
    bool ValidForSave() const;
    bool ValidForSaveAs() const;
    // A database with unsaved changes (or a table of one); with the option SelectionChangesData also one whose
    // entry reports modified.
    bool IsChanged() const;
    bool GetEntryModified() const;
    qint32 ChangedItemsCount() const;
    // The item and its descendants (depth-first) that are ready for editing.
    void CollectReadyDatabases(QList<TDataItem_ *> &List);
    // UnsavedItems: the changed databases of CollectReadyDatabases.
    void UpdateUnsavedItems();
    // Lists the changed databases below the item in UnsavedItems and lets the user pick those to save; answers
    // their number (0 none, without a dialog), -1 when the user cancelled.
    qint32 SaveDialog();
    qint32 UnsavedItemsCount() const { return UnsavedItems.size(); }
    // Makes the first unsaved database the edited one and takes it off the list; false when the list was empty
    // or the database could not be made the edited one.
    bool SaveNextItem();
    // Makes the item (a database, or a table, annotation database or layer of one) the edited one.
    bool Edit();

    // ---- the item's information dialog for automation clients and kernel events (uDataItemOps.cpp)
    // Opens the data item information dialog on its first page with the main form as owner.
    void SetPropertiesByDialog();

    // ---- the item in the project file (uDataTreeXML.cpp)
    bool SaveToXML(QDomDocument &Document, QDomElement &Parent, bool WithChildren) const;
    // The item's element of a DOM or a light tree.
    bool LoadFromXML(const TXmlNode &Element, bool WithChildren);
    void LoadTablePropertiesFromXML(const TXmlNode &Element);

private:
    friend class TDataTree_;
    void CloseDataSteps(bool &Result);
    // What the tree's indexes hold of the item (TDataTree_::IndexItem): the object of its entry, the entry's name
    // and its table ID (0 for no table).
    bool FIndexed = false;
    const void *FIndexedObject = nullptr;
    QString FIndexedName;
    qint32 FIndexedTableID = 0;
};

// The data tree: the data sources of the project, shown in the tree view tvData of the main form's panel
// tbDataTree. Created once by the application object and kept for the whole run.
class TDataTree_ : public IMapWindowsDataTree, public IEntryWatcher {
public:
    explicit TDataTree_(IDataTreeHost *Application = nullptr);
    ~TDataTree_();
    TDataTree_(const TDataTree_ &) = delete;
    TDataTree_ &operator=(const TDataTree_ &) = delete;

    // ---- fields
    bool AtlasDMTOpen = false;
    // A source (a server's) is being read on a thread while the program answers; setting CancelReading ends the
    // wait at once, as Escape does (the read is let go and nothing is opened).
    bool ReadingInBackground = false;
    bool CancelReading = false;
    // The data-tree item being dragged from the tree, or nil.
    TDataItem_ *DragItem = nullptr;
    TDataItem_ *GetDragItem() const override { return DragItem; }
    QPointer<QDockWidget> Panel;  // tbDataTree
    QPointer<TTreeView> TreeView; // tvData (the tree's own view without a main form)
    qint32 DataRestriction = 0;
    // The automation twin (TMRDataTree); nil when no maker is set.
    ComPtr<IMRDataTree> Automation;
    // Makes the tree's twin; the automation sets it when the program starts (RegisterDataTreeTwins).
    static inline std::function<ComPtr<IMRDataTree>()> TwinMaker;
    // Every item of the tree in the order appended (the list does not own them).
    QList<TDataItem_ *> Items;
    // The edited database's item (nil when none is edited).
    TDataItem_ *EditedItem = nullptr;
    TDataItem_ *GetEditedItem() const override { return EditedItem; }
    QMenu *PopupMenu = nullptr;
    std::unique_ptr<TStringTree> OpenedRasters;
    std::function<void(TDataItem_ *Item)> OnEditedDatabaseChanged;
    TDataItem_ *SavedEditedItem = nullptr;
    IDataTreeHost *Application = nullptr;
    bool SavingItems = false;
    TDataItem_ *SelectedInList = nullptr;
    qint32 UpdateCount = 0;
    // The selection changed while the view's node list was locked: published once it is unlocked.
    bool SelectionPending = false;
    // The node whose caption is being edited in place (nil when none).
    TTreeNode *CaptionEditNode = nullptr;

    // Something in the tree changed (the application marks the project modified).
    std::function<void(TDataTree_ *Sender)> OnChange;
    // Busy with a long operation: the status bar commands of the kernel become the busy command while it lasts.
    bool Busy = false;
    // The collection new entries join; nil: the application's (the kernel's).
    ComPtr<ITDataCollection> Collection;
    ComPtr<ITDataCollection> GetDataCollection() const;

    // The caption of the panel (the tree's name in the windows-menu list).
    QString Caption() const;

    // ---- construction and root
    void CreateProjectItem();
    // Appends the item to Items and to the tree's indexes (by entry, entry name, table ID and item ID): an item
    // joins the list with its entry.
    void AddItemToList(TDataItem_ *Item);
    // An empty node for a new item next to the selection.
    TTreeNode *NewItemNode();
    // The root item.
    TDataItem_ *ProjectItem() const override { return FProjectItem; }
    TDataItem_ *GetProjectItem() const { return FProjectItem; }

    // ---- adding data
    TDataItem_ *AddDataEntry(const ComPtr<IUnknown> &Entry, bool UpdateIcons, bool Select);
    TDataItem_ *AddTable(TTreeNode *ParentNode, const ComPtr<ITSimpleFeatureTable> &Table);
    TDataItem_ *AddWMSLayer(TTreeNode *ParentNode, const ComPtr<ITWMSLayer> &Layer);
    void AddAnnotationDatabases(TTreeNode *DatabaseNode, const ComPtr<ITAnnotationDatabase> &AnnotationDatabase);
    TDataItem_ *AddAnnotationLayer(const QString &LayerName);
    // Items for the tables of a database entry that have none yet.
    void RefreshDatabaseTables(const ComPtr<IUnknown> &Entry);
    TDataItem_ *AddFolder(const QString &Caption);
    TDataItem_ *CreateFolder();
    // Folders of a path ("\" or "/" between them) below Parent (nil: the root), made where missing; the last.
    TDataItem_ *ForceFolderPath(TDataItem_ *Parent, const QString &Path);
    TDataItem_ *AddGrid(const QString &Caption, qint32 CSID, double HOrigin, double VOrigin, double HSize,
                        double VSize);
    TDataItem_ *AddGridEx(const QString &Caption, qint32 CSID, double HOrigin, double VOrigin, double HSize,
                          double VSize);
    bool GetGridByDialog(double &HOrigin, double &VOrigin, double &HSize, double &VSize, qint32 &CSID,
                         bool &ByCursor);
    TDataItem_ *AddMapSheetByParams(const QString &Description, const QString &SheetType,
                                    const QString &SheetSubtype, qint32 ScaleNumber);
    TDataItem_ *AddMapSheetByDialog();

    // ---- images
    static qint32 GetEntryImageIndex(const ComPtr<IUnknown> &Entry);
    static qint32 GetTableImageIndex(const ComPtr<IUnknown> &Table);
    static qint32 TableGeometryGroup(const ComPtr<IUnknown> &Table);

    // ---- queries
    bool HasRestriction(qint32 Bit) const { return (DataRestriction & Bit) != 0; }
    TDataItem_ *GetSelectedItem() const;
    bool IsChildNode(QTreeWidgetItem *Parent, QTreeWidgetItem *Node) const;

    // ---- finders (nil when nothing matches; texts compared without regard to case)
    TDataItem_ *FindByEntry(const ComPtr<IUnknown> &Entry) const override;
    // Connects a WMS server of the project on a thread, side by side with the others: the project is usable at
    // once; the server's layers come into the tree and the map windows when it answers, or the message pane names
    // it when it fails. While it waits it counts as kept as stored (saved as it was read).
    void ConnectWmsInBackground(const ComPtr<ITDataEntry> &Entry);
    // The servers still connecting so.
    int WmsServersConnecting() const;
    // Connects a feature source read from a server (WFS, an address) on a thread in the same way: its capabilities
    // and tables are asked while the program goes on; the item's tables and the map windows' kept layers come when
    // it answers, the message pane names it once when it fails. While it waits it counts as kept as stored. False, and
    // nothing started, for a source that is not a server's; true also when it is connecting already. Notified:
    // its connection is told as an opened database's (NOTIFY_DATABASECONNECTED).
    bool ConnectServerSourceInBackground(const ComPtr<ITDataEntry> &Entry, bool Notified = false);
    // True while the entry connects so.
    bool ServerSourceConnecting(const ComPtr<IUnknown> &Entry) const;
    // The servers' sources still connecting so.
    int ServerSourcesConnecting() const { return int(FSourceConnects.size()); }
    TDataItem_ *FindByDataItem(const IMRDataItem *Item) const;
    TDataItem_ *FindByDataItem(const ComPtr<IMRDataItem> &Item) const override { return FindByDataItem(Item.get()); }
    TDataItem_ *FindByNode(const QTreeWidgetItem *Node) const;
    // The living item of that ID (TDataItem_::ID); nil for 0 and for the ID of an item that is gone.
    TDataItem_ *FindByID(qint32 ID) const;
    // The item whose entry name equals the name; nil when none.
    TDataItem_ *FindByName(const QString &Name) const override;
    TDataItem_ *FindDatabaseByName(const QString &Name) const;
    TDataItem_ *FindDatabaseByMask(qint32 Flags, const QString &Mask) const;
    TDataItem_ *FindDatabaseByCacheID(qint32 ID) const override;
    TDataItem_ *IndexOfCacheDatabaseID(qint32 ID) const { return FindDatabaseByCacheID(ID); }
    TDataItem_ *FindTableByCacheID(qint32 ID) const override;
    // The table item whose feature table has that cache table id, in any database; nil when none.
    TDataItem_ *IndexOfCacheTableID(qint32 TableID) const override;
    TDataItem_ *FindBlockItemByPath(const QString &Path) const;
    TDataItem_ *FindDGNItemByPath(const QString &Path) const;
    // The item of the native block of that path in the data collection.
    TDataItem_ *FindMirelBlock(const QString &Path) const;
    // The raster entry of that path in the data collection.
    ComPtr<ITRasterEntry> FindRasterByName(const QString &Path) const;
    // The table item of a text "database name.table name" (split at its first "."), nil when none.
    TDataItem_ *FindTable(const QString &Name) const override;
    TDataItem_ *FindChildByCaption(const QString &Caption, TDataItem_ *Parent) const;
    // The item whose entry's source path equals Path (without regard to case); nil when none.
    TDataItem_ *FindBySourcePath(const QString &Path) const;

    // ---- removing
    void RemoveItem(TDataItem_ *Item);
    void DeleteChildren(TDataItem_ *Item);
    void DeleteItem(TDataItem_ *Item);
    // Deletes the item of an automation twin; through TDataItem_.Remove, so the restriction bits hold.
    bool RemoveDataItem(const IMRDataItem *Item);
    bool RemoveAll();
    void RemoveBySourcePaths(const QStringList &Paths);
    void Clear();

    // ---- connecting a subtree
    void OpenDataInNode(TTreeNode *Node, QList<TDataItem_ *> *NewlyConnected);
    void CloseDataInNode(TTreeNode *Node);

    // ---- classification by entry
    static bool IsAtlasDMTEntry(const ComPtr<IUnknown> &Entry);
    static bool IsDGNEntry(const ComPtr<IUnknown> &Entry);
    static bool IsDWGEntry(const ComPtr<IUnknown> &Entry);
    static bool IsMapInfoEntry(const ComPtr<IUnknown> &Entry);
    static bool IsMDBEntry(const ComPtr<IUnknown> &Entry);
    static bool IsVYKEntry(const ComPtr<IUnknown> &Entry);
    static bool IsShapeFileEntry(const ComPtr<IUnknown> &Entry);
    static bool IsMirelBlock(const ComPtr<IUnknown> &Entry);
    static bool IsDBViewEntry(const ComPtr<IUnknown> &Entry);
    static bool IsSHPForEditEntry(const ComPtr<IUnknown> &Entry);
    // Is-open tests over the data collection.
    bool IsOpenAtlasDMT(const QString &Path) const;
    bool IsOpenBlock(const QString &Path) const;
    bool IsOpenDGN(const QString &Path) const;
    bool IsOpenDWG(const QString &Path) const;
    bool IsOpenMapInfo(const QString &Path) const;
    bool IsOpenMDB(const QString &Path) const;
    bool IsOpenShapeFile(const QString &Path) const;
    bool IsOpenVYK(const QString &Path) const;
    bool IsOpenRaster(const QString &Path) const;
    bool IsOpenView(const QString &DataSource, const QString &Key, const QString &ViewName) const;
    // Appends a line per native block database (its path, the item as the line's object).
    void ListMirelBlocks(QStringList &List, QList<TDataItem_ *> &Objects) const;
    // The name for a new entry of that path: the sum of the path, "_" and its short name, unique in the tree.
    QString GetNewItemName(const QString &Path) const;

    // ---- update lock and state icons
    void BeginUpdate();
    void EndUpdate();
    // Sets the state indexes of Node and its descendants from their connect status (nil: the root only).
    void UpdateStateIcons(TTreeNode *Node);
    // The marks of the node's subtree and of the folders above it (the rest of the tree keeps its marks).
    void UpdateStateIconsUpward(TTreeNode *Node);
    // Sets the marks of the node and its descendants.
    void MarkSubtree(TTreeNode *Node);
    // The status of a folder's node from its children's marks.
    qint32 StatusOfChildMarks(TTreeNode *Node) const;
    // The marks of the whole tree were set and nothing has changed that was not marked since.
    bool FMarksCurrent = false;
    // Makes a new node the selected one; the view scrolls to it when the event loop runs.
    void SelectNewNode(TTreeNode *Node);

    // ---- services of the application
    // Opens dropped files as data sources of the kinds their paths call for (a path of no known kind is named in
    // the message list) and hands the new items to the map windows. Answers the number of items made.
    int DropFiles(const QStringList &Paths);
    // Opens files or folders as data sources, each as the kind its path calls for (Kind -1) or as the kind given
    // (the codes of GetPathDataKind), rasters and blocks in the system CSID (-1: the project's default); makes their
    // items and hands them to the map windows as a drop does. A path refused names its reason in the message list.
    // Answers the number of items made.
    int OpenDataFiles(const QStringList &Paths, qint32 Kind = -1, qint32 CSID = -1);
    // The kind a dropped path opens as: GetPathDataKind, and a shapefile's own files (".shp", ".shx", ".dbf" next
    // to a ".shp") as shapefiles; Path becomes the file the opener takes.
    static qint32 GetDropDataKind(QString &Path);
    // Saves every data source with unsaved edits at once.
    void RescueSave();
    // A new table "database.table": its item (nil when its database has no item).
    TDataItem_ *AfterNewTable(const QString &Text);
    // Repaints the tree's nodes.
    void RepaintNodes() override;
    // The edited database's table of a geometry (1/4 points, 2/5 lines, 3/6 areas, 17 texts); nil when none.
    TDataItem_ *GetEditedTable(qint32 Geometry) const override;
    // A native block of that path: the open item when it is open, else the existing block opened, connected, and
    // its item; nil when there is no such block.
    // Entry: the item's entry.
    TDataItem_ *OpenMirelBlock(const QString &Path, bool Show, ComPtr<IUnknown> &Entry, qint32 CS);
    // A raster file: the open item when it is open, else the raster opened (connected when Show) and its item;
    // nil when the file does not exist or cannot be opened.
    TDataItem_ *OpenRaster(const QString &Path, bool Show, ComPtr<IUnknown> &Entry, qint32 CS);

    // ---- data openers (uDataOpeners.cpp): each turns a source into a new entry at the front of the data
    // collection and hands it back in Entry (nil when nothing was opened); the callers make the item.
    void OpenAtlasDMT(const QString &Path, bool Connect, bool LoadGeom, ComPtr<IUnknown> &Entry);
    void OpenDGNFile(const QString &Path, bool Connect, const QString &XMLParams, ComPtr<IUnknown> &Entry);
    // Flags: 1 connects an open but disconnected file, 2 opens without a warning.
    void OpenDGNFileEx(qint32 Flags, const QString &Path, bool Connect, const QString &XMLParams,
                       ComPtr<IUnknown> &Entry);
    void OpenMDBFile(const QString &Path, bool Connect, bool GeoMedia, ComPtr<IUnknown> &Entry);
    void OpenMDBFileByFormat(const QString &Path, bool Connect, ComPtr<IUnknown> &Entry);
    void OpenDWGFile(const QString &Path, bool Connect, const QString &XMLParams, ComPtr<IUnknown> &Entry);
    void OpenMapInfoFolder(const QString &Path, bool Connect, ComPtr<IUnknown> &Entry);
    void OpenMirelBlock(const QString &Path, bool Connect, qint32 CSID, ComPtr<IUnknown> &Entry);
    // A raster takes the system its file declares; CSID (when the coordinate-system manager knows it) stands for
    // the system of a file that declares none, else the project's default does.
    void OpenRaster(const QString &Path, bool Connect, qint32 CSID, ComPtr<IUnknown> &Entry);
    void OpenShapeFile(qint32 Flags, const QString &Path, bool Connect, ComPtr<IUnknown> &Entry);
    void OpenView(const ComPtr<IMRDBView> &View, const QString &FilterName, bool Connect, ComPtr<IUnknown> &Entry);
    void OpenVYKFile(const QString &Path, bool Connect, ComPtr<IUnknown> &Entry);
    void OpenWFSData(const QString &URL, const QString &Params, bool Connect, ComPtr<IUnknown> &Entry);
    // Always connects; nothing while the tree is read-only.
    void OpenWMSServer(const QString &Address, bool UseHTTPAuth, const QString &UserName, const QString &Password,
                       const ComPtr<IUnknown> &WMSObject, const QString &DefFormat, qint32 DefBkColor,
                       qint32 DefFlags1, qint32 DefFlags2, ComPtr<IUnknown> &Entry);
    // The same asking in a WMS version ("1.1.1" or "1.3.0"; empty: the entry's default).
    void OpenWMSServer(const QString &Address, const QString &Version, bool UseHTTPAuth, const QString &UserName,
                       const QString &Password, const ComPtr<IUnknown> &WMSObject, const QString &DefFormat,
                       qint32 DefBkColor, qint32 DefFlags1, qint32 DefFlags2, ComPtr<IUnknown> &Entry);
    // The item of the native block of Path (connected when it was not), opened anew when there is none.
    void AddMirelBlockEx(qint32 Flags, const QString &Path, qint32 CSID, ComPtr<IMRDataItem> &Item);
    // The coordinate system of a new database entry: its first table's, else the project's default.
    void AssignDefaultCS(const ComPtr<IUnknown> &Entry);
    // ---- the systems of opened data (uDataOpeners.cpp)
    // Data that declare no system take the project's default: the entry's default system for them.
    void AssumeProjectDefaultCS(const ComPtr<ITDataEntry> &Entry) const;
    // After a connect of an entry, in the message pane (each file once while the program runs): the files whose
    // data declare no system and were given the project's default (not when the entry had a system before, which
    // Before holds: chosen when it was opened, or stored in the project), a raster whose own system replaced
    // another one, and the files of a database that the connect left out. A raster's orientation follows the
    // system it took.
    void ReportDataSystems(const ComPtr<IUnknown> &Entry, qint32 Before);
    // The system a raster file declares; 0 when it declares none, one that cannot be read, or cannot be read.
    static qint32 RasterOwnSystem(const QString &Path);
    // Inserts an opened entry at index 0 and marks the project modified; a failed insert drops the entry (logged,
    // "msNoDataOpen" with MessagePath) and answers nil.
    ComPtr<IUnknown> InsertOpenedEntry(const ComPtr<ITDataEntry> &Entry, const QString &InsertLog,
                                       const QString &MessagePath);
    // Connects the database alone, lets the user pick its tables and keeps the picked ones connected; false
    // (entry disconnected) when the user cancelled.
    bool SelectEntryTables(const ComPtr<ITSimpleFeatureEntry> &Entry);
    bool ExecuteSelTab(const ComPtr<ITSimpleFeatureEntry> &Entry);

    // ---- panel behaviour (uDataTreePanel.cpp)
    // The kind code of a file or folder for opening (2 raster, 10 native block, 11 DGN, 12 shapefiles, 14 MapInfo,
    // 15 VYK, 18 DWG/DXF, 25 MDB; 255 none).
    static qint32 GetPathDataKind(const QString &Path);
    static bool HasMapInfoFiles(const QString &Folder);
    static bool HasShapeFiles(const QString &Folder);
    // Converts a ".rak" raster into a ".ras" file beside it; RasPath stays empty when there is none.
    void ConvertRakToRas(const QString &RakPath, bool &Converted, QString &RasPath, qint32 CSID);
    // The tree view's handlers.
    void DrawItem(TTreeNode *Node, bool Selected, QFont &Font, QColor &Colour) const;
    // The tooltip of a node: why a database drawn in red cannot take edits; empty for the others.
    QString ItemToolTip(TTreeNode *Node) const;
    void SelectionChanged();
    void StartDrag();
    bool DragOver(TTreeNode *Target) const;
    void DragDrop(TTreeNode *Target);
    void MouseDown(Qt::MouseButton Button, const QPoint &Point, bool DoubleClick);
    // The popup menus of the data tree ("windowDataTree") at a screen point, for the tree's twin.
    void ShowPopup(const QPoint &Global);
    // Binds the handlers to the tree view (delegate for the fonts, drag and mouse filter, expand and collapse).
    void BindPanelEvents();
    std::unique_ptr<QObject> PanelFilter;

    // The log of the tree (level, source, text).
    void WriteLog(qint32 Level, const QString &Source, const QString &Text) const;
    // The kernel's notification with the entry and three zeros (nothing without a kernel).
    void Notify(qint32 Code, const ComPtr<IUnknown> &Entry) const;
    // The language text of a key; Fallback without a language manager.
    QString LangText(const QString &Key, const QString &Fallback) const;
    // "Cannot open the data <path>", with the reader's reason when there is one (a leading "<path>: " of the
    // reason is not repeated).
    QString OpenFailureText(const QString &Path, const QString &Reason) const;


    // ---- connection toggling, state-icon clicks and selection queries (uDataItemOps.cpp)
    // Connects or disconnects the data of a node (the state-icon click; Force: also while a kernel command runs).
    void ToggleNodeConnection(TTreeNode *Node, bool Force);
    // Hands newly connected items to the map windows, grouped by entry type.
    void AddConnectedToMapWindows(const QList<TDataItem_ *> *List);
    void Show();
    // The data manager dialog over the whole collection.
    void ShowDataList();
    void NotifySelected();
    void ShowTablePropertiesByID(qint32 TableID);
    bool ValidSelectedForExportToBLK() const;
    bool ValidSelectedForExportToSHP() const;
    bool ValidSelectedItemForNewDBWindow() const;
    // ---- editing state and saving (uDataTreeSave.cpp)
    void BeginSaveItems();
    void EndSaveItems();
    // Keeps the edited item and points EditedItem at the selected item until EndSaveItems.
    void BeginCopyDatabase();
    bool ValidDataItemForEditing(const TDataItem_ *Item) const;
    // Makes the item the edited database (nil: none is edited).
    void Set_EditedDatabase(TDataItem_ *Item);
    // Bit 0 on the first text, point, line and area table of the edited database where its group has none, and
    // on the first annotation layer when none has it.
    void SetDefaultEditedTables();
    // The table becomes the edited one of its group (17 texts, else its geometry) in its database.
    void SetEditedTable(TDataItem_ *Table);
    void SetEditedAnnotationLayer(TDataItem_ *Layer);
    // A database, table, annotation database or layer becomes the edited one (with its database).
    void SetEditedItem(TDataItem_ *Item);
    // Clears the edited bit of the edited database's entry (EditedItem stays).
    void EndEditing();
    // Tells the user the edited data are bad and ends editing.
    void BadEditedData();
    // Saves every modified database through the editing server (and native blocks' annotations through the
    // annotation editor); nothing but the log line while a kernel command runs.
    void AutoSave();
    // Drops the tables (an OLE array of 32-bit table ids) of the edited database from the tree and its collection.
    void BeforeDropTables(const OleVariant &TableIDs);
    // The editing server of the kernel (made and bound when missing) and the annotation editor; nil when none.
    ComPtr<IMirelEditExec> EditExecutor() const;
    ComPtr<IMirelAnotEdit> AnnotationEditor() const;
    // Test seams: the editing server and annotation editor to use (nil: the kernel's).
    std::function<ComPtr<IMirelEditExec>()> EditExecFactory;
    std::function<ComPtr<IMirelAnotEdit>()> AnotEditFactory;
    // The map windows of the application (nil without).
    TMapWindows_ *MapWindows() const;

    // Saves the databases of the list in order through the kernel command "saveEditDataEx"; false (logged) when one
    // fails. The former edited database is restored on every path.
    bool SaveEditData(const QList<TDataItem_ *> &List);

    // ---- the tree in the project file (uDataTreeXML.cpp)
    // Writes "DataTree" (the items, then the data collection's "DataList") into Parent; false when something
    // could not be written.
    bool SaveToXML(QDomDocument &Document, QDomElement &Parent);
    bool SaveItemsToXML(QDomDocument &Document, QDomElement &Element);
    // Every database entry takes the CS id of its first table.
    static void SyncDatabaseCS(const ComPtr<ITDataCollection> &Collection);
    // The "DataTree" section of a DOM or a light tree; a light one never stands in a DOM at once.
    bool LoadFromXML(const TXmlNode &Element);
    // Begins the scans of the sources that the section's data list connects (files and folders by absolute path),
    // so that they run while the rest of the project file is read; LoadFromXML's connects take them. Before the
    // project's settings are read (!WorkingDirectoryRead) the paths under the working directory are left to a
    // later call, which keeps the scans of this one that it lists too; a null Element lets every scan go. Paths
    // expands the stored paths in place of the tree's own substitutions (those the project will have once read).
    void ScanSourcesAhead(const TXmlNode &Element, bool WorkingDirectoryRead = true,
                          ISubstPathManager *Paths = nullptr) const;
    // Reconnection and checks after the data list was read. A source whose file or folder is missing, or that
    // does not open, stays in the collection unconnected, as the file stored it; the message pane names it once.
    void UpdateDataCollectionAfterLoad(const ComPtr<ITDataCollection> &Collection);
    // True for an entry that did not open when the project was read and has not been connected since: the project
    // keeps it (and the layers of its data) as the file stored them.
    bool KeptAsStored(const ComPtr<IUnknown> &Entry) const;
    // The last feature entry carrying the edited bit becomes the edited database.
    void RestoreEditedDatabase();
    ComPtr<ISubstPathManager> SubstPaths() const;

    // ---- services for outside callers: editing commands, the kernel's events and automation clients
    // (uDataTreeOutside.cpp; AfterNewTable, GetEditedTable and AssignDefaultCS above live there too)
    // A database that an outside command created or loaded: a new feature entry (not connected) at the front of
    // the data collection; Entry stays nil on any failure and under dr_noOpenDatabase. Provider is a number
    // (0 and 2 native blocks, 1 shapefiles, 3 and 4 GeoMedia, 5 DGN, 6 OGR, 7 Oracle, 8 DGN 8, 9 VYK, 11 DWG,
    // 13 PostGIS, 15 MDB shapes; any other number sets none). Flag bit value 2 marks the entry modified.
    void AfterLoadDatabase(qint32 Flag, qint32 Provider, qint32 IdDB, const QString &Path, const QString &DBName,
                           ComPtr<IUnknown> &Entry);
    // A DWG, DXF or DGN file opened for editing (any other extension: no entry). Flag and ChangeEditDB are not used.
    void AfterLoadFileForEdit(qint32 Flag, const QString &FileName, qint32 IdDB, qint32 ChangeEditDB,
                              const QString &DBName, ComPtr<IUnknown> &Entry);
    // A shapefile folder opened for editing.
    void AfterLoadSHPForEdit(qint32 Flag, const QString &SHPFolder, qint32 IdDB, qint32 ChangeEditDB,
                             const QString &DBName, ComPtr<IUnknown> &Entry);
    // A table of the edited database got a new name: the map windows rename its layers.
    void AfterRenameTable(qint32 TableID, const QString &OldName);
    // The database of an automation item takes a new coordinate system: 0; 1 when the item is no database of this
    // tree.
    qint32 ChangeCoordSystemID(qint32 Flag, const ComPtr<IMRDataItem> &Database, qint32 CSID);
    // Opens the native blocks (Flags bit value 1, section "Blocks") and rasters (bit value 2, section "Rasters")
    // an INI file lists and shows them; 0 once the file was read, E_UNEXPECTED for a missing file or a failure.
    HRESULT AddDataByMirelIni(qint32 Flags, const QString &FileName);
    // Reduces the lines of an INI section to paths: lines without a folder separator go, "key=" and ", ..." are
    // cut off.
    static void CleanIniPathList(QStringList &List);
    // The paths a section of an INI file lists (its lines, cleaned so); raises when the file cannot be read.
    static QStringList IniPathList(const QString &FileName, const QString &Section);
    TDataItem_ *GetEditedPointTable() const { return GetEditedTable(1); }
    TDataItem_ *GetEditedLineTable() const { return GetEditedTable(2); }
    TDataItem_ *GetEditedAreaTable() const { return GetEditedTable(3); }
    // Queries over the data collection (false or 0 without one).
    bool IsAtlasDMTOpen() const;
    bool IsOpenEditableData() const;
    bool ReadyForQuery() const;
    qint32 DataCount() const;
    // "database.table" as the entries spell the names; NewName empty when the table is not found.
    void NewTableName(const QString &OldName, QString &NewName) const;
    // The named conditions of the command framework: "" true, "editableDatabase" (exact) true for a selected
    // database that can be edited, anything else false.
    bool TestCondition(const QString &Name) const;

    // The entries the tree watches tell it of their new names.
    void EntryRenamed(const void *Object, const QString &Old, const QString &New) override;
    void EntryMoved(const void *, const QString &, const QString &) override {}
    void EntryGone(TWatchedEntry *Entry) override { FWatched.remove(Entry); }

private:
    // The indexes kept with Items, so that finding an item by its entry, name, table ID or ID, and adding one, take
    // the same time however large the tree is.
    void IndexItem(TDataItem_ *Item);
    void UnindexItem(TDataItem_ *Item);
    // The table items whose tables have that ID.
    QList<TDataItem_ *> TablesOfID(qint32 TableID) const;
    // The first of the items (in the order of Items) when there are several; nil for none.
    TDataItem_ *FirstListed(const QList<TDataItem_ *> &Found) const;
    // Items whose entry does not tell of a new name: while there are any, names are looked up in turn.
    bool NamesIndexed() const { return FUnwatchedNames == 0; }
    QMultiHash<const void *, TDataItem_ *> FByEntry;
    TTextIndex<TDataItem_ *> FByName;
    QMultiHash<qint32, TDataItem_ *> FByTableID;
    QHash<qint32, TDataItem_ *> FByID;
    qint32 FUnwatchedNames = 0;
    // Name sums found taken by GetNewItemName, by short name: each leads to a later sum that was free when it was
    // last passed, so that a search goes past a run of taken names in one step. The marks hold for the generation
    // they carry: FNamesGeneration counts the items that left the indexes and the renamed entries, and a new
    // generation drops the marks, since a name taken before may be free again.
    struct TTakenSums {
        quint64 Generation = 0;
        QHash<quint32, quint32> Next;
    };
    mutable QHash<QString, TTakenSums> FTakenSums;
    quint64 FNamesGeneration = 0;
    // The entries the tree watches, with the number of its indexed items of each.
    QHash<TWatchedEntry *, qint32> FWatched;
    void PlaceNewEntryItem(TDataItem_ *Item, TTreeNode *Node, const ComPtr<ITDataEntry> &Entry, qint32 Image,
                           qint32 NotifyCode);
    friend class TDataItem_;
    // Names in the message pane what the data list kept without reading it.
    void ReportKeptDataListParts(const ComPtr<ITDataCollection> &Collection);
    void ReportMissingEntry(const QString &Key, const QString &Path);
    // The entries that did not open when the project was read.
    QList<ComPtr<ITDataEntry>> FNotOpened;
    // The WMS servers of the project being connected on threads, and what hears their answers.
    QList<TBackgroundTaskPtr> FWmsConnects;
    // The servers (WMS servers and servers' feature sources) connecting whose node was opened whole: their layers
    // or tables open when they answer (true: and go to the map windows as newly connected data).
    QList<QPair<ComPtr<ITDataEntry>, bool>> FWmsOpenLayers;
    std::unique_ptr<QObject> FWmsReceiver;
    // The servers' feature sources connecting on threads, and the timer that looks for their ends.
    QList<ComPtr<ITDataEntry>> FSourceConnects, FSourcesNotified;
    QTimer *FSourcePoll = nullptr;
    // Takes in a server's source whose reading has ended: connected, its tables under its item, or named as failed.
    void FinishServerSourceConnect(const ComPtr<ITDataEntry> &Entry);
    // The map windows' layers kept for data that has just connected (or failed) come back or tell why not.
    void ReviveKeptLayersAfterConnect();
    // Redraws a map window once its drawing under way has ended.
    void RefreshAfterDrawing(TMapWindow_ *Window);

    TDataItem_ *FProjectItem = nullptr;
    std::unique_ptr<TTreeView> FOwnView; // without a main form
    bool FDestroying = false;
    // A node for a new item with its texts, images and state.
    TTreeNode *PlaceItem(TDataItem_ *Item, TTreeNode *Node, const QString &Text, qint32 Image, qint32 Selected,
                         qint32 State);
    template <class Test, class Path>
    bool IsOpenBy(const QString &Wanted, Test &&IsKind, Path &&PathOf) const;
    void FreeItem(TDataItem_ *Item);
    void ForgetInMapWindows(TDataItem_ *Item);
    void ForgetInMapWindows(const QSet<TDataItem_ *> &Going);
    // Frees every item and node below Node (Node stays) in time linear in their number: the nodes leave the view
    // in one removal of rows, the items leave Items and the indexes in one pass, and their entries the data
    // collection in one pass (not while the tree itself goes).
    void FreeChildNodes(TTreeNode *Node);
};

// A WFS address for a user: the user goes into the address (the requests carry it) and a password into the credential
// store under that address; the address as the entry keeps it. Without a user the address stays as it is.
QString WFSAddressWithLogin(const QString &URL, const QString &User, const QString &Password);
// An address without the user and password written into it, for the log.
QString AddressWithoutLogin(const QString &URL);

// The short (8.3) form of a path's file name: an existing path is its own short form, rebuilt part by part with
// ShortenNamePart where a part is too long; a missing path has none (empty).
QString GetShortDataName(const QString &Path);
// A name part cut to 8.3: "LONGFILENAME", "SHPX" gives "LON~1984.SH~476".
QString ShortenNamePart(const QString &Name, const QString &Extension);
