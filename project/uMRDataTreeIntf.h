// The automation interfaces of the data tree (IMRDataTree) and of its items (IMRDataItem). The automation
// implements them (TMRDataTree, TMRDataItem) and sets the makers (TDataTree_::TwinMaker, TDataItem_::TwinMaker) when
// the program starts; the tree and each item make their twin through them, link it with SetDataTree / SetDataItem
// and clear the link before they go. A twin whose object is gone answers E_UNEXPECTED.
//
// Conventions of both interfaces: every member answers S_OK unless an exception escapes its body (then the failure
// code of the automation frame); a member with a trailing RetValue of type HRESULT puts its outcome there (0 done or
// yes, 1 no or refused, E_INVALIDARG for a wrong argument, E_UNEXPECTED for a failure caught inside, E_NOTIMPL for
// what the program does not carry out). Items are handed out as their twins with a reference added, nil when there
// is none. The data tree's tests answer 1 or 0; the items' BOOL properties are true or false.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QString>

class TDataTree_;
class TDataItem_;
class IMRDataItem;

class IMRDataTree : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRDataTree";
    // The internal data tree (nil once it is gone).
    virtual TDataTree_ *DataTree() = 0;
    // Links the twin to its tree (nil: the tree goes).
    virtual void SetDataTree(TDataTree_ *Tree) = 0;

    // ---- the panel and the tree's state
    virtual HRESULT show() = 0;
    // VT_I4 1 while the data panel is showing, else 0; put: any true value shows it, a false one hides it.
    virtual HRESULT get_visible(OleVariant &Value) = 0;
    virtual HRESULT put_visible(const OleVariant &Value) = 0;
    virtual HRESULT invertVisible() = 0;
    // Hides the data panel.
    virtual HRESULT close() = 0;
    // The panel is always on top and dockable: both read VT_I4 1 whatever was written.
    virtual HRESULT get_stayOnTop(OleVariant &Value) = 0;
    virtual HRESULT put_stayOnTop(const OleVariant &Value) = 0;
    virtual HRESULT get_docktable(OleVariant &Value) = 0;
    virtual HRESULT put_docktable(const OleVariant &Value) = 0;
    // The restriction bits (MRDataRestriction), kept unchanged.
    virtual HRESULT get_dataRestriction(qint32 &Value) = 0;
    virtual HRESULT put_dataRestriction(qint32 Value) = 0;
    // Reads 0; what is written is not kept.
    virtual HRESULT get_flagValue(qint32 &Value) = 0;
    virtual HRESULT put_flagValue(qint32 Value) = 0;
    // No libraries are copied with data: always empty.
    virtual HRESULT get_copiedLibs(OleVariant &Value) = 0;
    virtual HRESULT get_supportedDGN8(qint32 &Value) = 0;
    // Nested update lock of the tree view: the first beginUpdate locks it, the endUpdate that brings the counter
    // back to 0 unlocks it and refreshes the state icons; further endUpdate calls change nothing.
    virtual HRESULT beginUpdate() = 0;
    virtual HRESULT endUpdate() = 0;
    virtual HRESULT beginSaveItems() = 0;
    virtual HRESULT endSaveItems() = 0;
    virtual HRESULT beginCopyDatabase() = 0;
    virtual HRESULT badEditedData() = 0;
    virtual HRESULT showDataList() = 0;

    // ---- selection and lookup
    virtual HRESULT get_selected(ComPtr<IMRDataItem> &Value) = 0;
    // The item's node is made visible and selected and the kernel's selection objects follow; an item not of this
    // tree does nothing.
    virtual HRESULT put_selected(const ComPtr<IMRDataItem> &Value) = 0;
    // The selected item when it is of that kind (and, but for folders, holds a data entry); else nil.
    virtual HRESULT get_selectedDatabase(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_selectedRaster(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_selectedTable(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_selectedGrid(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_selectedMapSheet(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_selectedFolder(ComPtr<IMRDataItem> &Value) = 0;
    // The item chosen in the data manager's list.
    virtual HRESULT get_selectedInList(ComPtr<IMRDataItem> &Value) = 0;
    // Block selections of the editing components: always nil.
    virtual HRESULT get_selectedBlock(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_selectedEditedBlock(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_selectedAnotTableInEditedBlock(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_selectedTableInEditedBlock(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_editedItem(ComPtr<IMRDataItem> &Value) = 0;
    // The edited database unless one of its feature tables has neither an attribute column nor a record.
    virtual HRESULT get_editedItemFG(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_projectItem(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT getProjectItem(ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT findRasterByName(const QString &Raster, ComPtr<IMRDataItem> &ReValue) = 0;
    virtual HRESULT findMirelBlock(const QString &Path, ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT indexOfCacheDatabaseID(qint32 CacheDatabaseID, ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT indexOfCacheTableID(qint32 CacheTableID, ComPtr<IMRDataItem> &RetValue) = 0;

    // ---- tests and counts (1 or 0)
    // 0 without a selection and for the kinds that removeItem refuses (the project, tables, annotation databases and
    // layers, folders inside a database).
    virtual HRESULT get_canDeleteSelectedItem(qint32 &Value) = 0;
    virtual HRESULT get_validCurrentObjectForEdit(qint32 &Value) = 0;
    // 0 without a selection or when the test fails.
    virtual HRESULT get_validSelectedItemForSave(qint32 &Value) = 0;
    virtual HRESULT get_validSelectedItemForSaveAs(qint32 &Value) = 0;
    virtual HRESULT get_validSelectedItemForNewDBWindow(qint32 &Value) = 0;
    virtual HRESULT get_validSelectedForExportToBLK(qint32 &Value) = 0;
    virtual HRESULT get_validSelectedForExportToSHP(qint32 &Value) = 0;
    // Table groups are not kept: always 0.
    virtual HRESULT get_validSelecForCreateTableGroup(qint32 &Value) = 0;
    virtual HRESULT get_validSelecForDeleteTableGroup(qint32 &Value) = 0;
    virtual HRESULT get_isOpenEditableData(qint32 &Value) = 0;
    virtual HRESULT get_readyForQuery(qint32 &Value) = 0;
    // The number of entries in the data collection.
    virtual HRESULT get_dataCount(qint32 &Value) = 0;

    // ---- names and identity
    // "database.table" of the table OldName names; E_INVALIDARG and an empty name when it names none.
    virtual HRESULT newTableName(const QString &OldName, QString &NewName, HRESULT &RetValue) = 0;
    virtual HRESULT getNewItemName(const QString &FileName, QString &RetValue) = 0;
    // 0 when a native block of that path is open, else 1.
    virtual HRESULT isOpenBlock(const QString &Path, HRESULT &RetValue) = 0;
    // 0 for a data entry of a native block, 1 for another entry, E_INVALIDARG for nil or an object that is no data
    // entry, E_UNEXPECTED when the test fails.
    virtual HRESULT isMirelBlock(const ComPtr<IUnknown> &Data, HRESULT &RetValue) = 0;

    // ---- opening one source (uDataTreeOpeners.cpp): the new item, nil when nothing was opened (the source missing,
    // unreadable, open already, or a restriction bit set)
    virtual HRESULT addRaster(const QString &RasterPath, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT addRasterWithCS(const QString &RasterPath, qint32 CSID, qint32 Param3,
                                    ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT addMirelBlock(const QString &BlockPath, qint32 CSID, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT addShapeFile(const QString &ShapeFilePath, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT addDGNFile(const QString &DGNFile, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT addDGNFile8(const QString &DGNFile, const QString &XMLParams, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT addDWGFile(const QString &Path, const QString &XMLParams, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT addMDBFile(const QString &Path, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT addGeomediaMDBFile(const QString &Path, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT addMapInfoFolder(const QString &Path, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT addVYKFile(const QString &Path, ComPtr<IMRDataItem> &DataItem) = 0;
    // A user given with the address goes with the requests and the password into the credential store; neither
    // reaches the log.
    virtual HRESULT addWFSData(const QString &URL, const QString &UserID, const QString &Password,
                               ComPtr<IMRDataItem> &DataItem) = 0;
    // Nothing while an atlas source is open (a warning in the message list then).
    virtual HRESULT addAtlasDMTFile(const QString &Path, qint32 LoadGeom, ComPtr<IMRDataItem> &DataItem) = 0;
    // addShapeFile for a text; nil for any other variant.
    virtual HRESULT addShapeFile2(const OleVariant &ShapeFilePath, ComPtr<IMRDataItem> &DataItem) = 0;
    // The open block's item (connected when it was not), else the block opened.
    virtual HRESULT addMirelBlockEx(qint32 Flags, const QString &BlockPath, qint32 CSID,
                                    ComPtr<IMRDataItem> &DataItem) = 0;
    // addMirelBlock, the block then made the edited database.
    virtual HRESULT createMirelBlock(const QString &BlockPath, qint32 CSID, ComPtr<IMRDataItem> &DataItem) = 0;

    // ---- opening several sources: the paths an array of texts (VT_ARRAY|VT_BSTR); DataItems receives an array of
    // the items opened (VT_ARRAY|VT_UNKNOWN, the sources that did not open left out). Arguments of another type:
    // RetValue E_INVALIDARG, DataItems unchanged.
    virtual HRESULT addDGNFiles(const OleVariant &DGNFiles, OleVariant &DataItems, HRESULT &RetValue) = 0;
    virtual HRESULT addDGNFiles8(const OleVariant &DGNFiles, const QString &XMLParams, OleVariant &DataItems,
                                 HRESULT &RetValue) = 0;
    virtual HRESULT addDGNFiles8_2(qint32 Flags, const OleVariant &DGNFiles, const QString &XMLParams,
                                   OleVariant &DataItems, HRESULT &RetValue) = 0;
    virtual HRESULT addDWGFiles(qint32 Flags, const OleVariant &DWGFiles, const QString &XMLParams,
                                OleVariant &DataItems, HRESULT &RetValue) = 0;
    virtual HRESULT addShapeFiles(const OleVariant &ShapeFilesPath, OleVariant &DataItems, HRESULT &RetValue) = 0;
    virtual HRESULT addMapInfoFolders(const OleVariant &MIFolders, OleVariant &DataItems, HRESULT &RetValue) = 0;
    virtual HRESULT addMDBFiles(const OleVariant &MDBFiles, OleVariant &DataItems, HRESULT &RetValue) = 0;
    virtual HRESULT addGeomediaMDBFiles(const OleVariant &MDBFiles, OleVariant &DataItems, HRESULT &RetValue) = 0;
    virtual HRESULT addVYKFiles(const OleVariant &VYKFiles, OleVariant &DataItems, HRESULT &RetValue) = 0;
    // Inside one update of the tree; only the last block's item is selected.
    virtual HRESULT addMirelBlocks(const OleVariant &BlocksPath, OleVariant &DataItems, HRESULT &RetValue) = 0;
    // SelectCS: an array of 32-bit integers (VT_I4 or VT_UI4) with an element per raster: a positive element
    // stands for the project's default system, which the user may change in the raster systems dialog first; any
    // other element is the raster's system.
    virtual HRESULT addRasters(const OleVariant &Rasters, const OleVariant &SelectCS, OleVariant &DataItems,
                               HRESULT &RetValue) = 0;
    // One text or an array of them, and one integer or an array of them; nothing is opened unless both give as
    // many values. RetValue E_UNEXPECTED when opening fails.
    virtual HRESULT addRastersWithCS(const OleVariant &Rasters, const OleVariant &CoordSys, OleVariant &DataItems,
                                     HRESULT &RetValue) = 0;
    // ViewList: a list of database view definitions (IMRDBViewDefs); E_INVALIDARG for anything else.
    virtual HRESULT openDataByViewList(const ComPtr<IUnknown> &ViewList, const QString &FilterName,
                                       OleVariant &DataItems, HRESULT &RetValue) = 0;

    // ---- notifications of outside editing components
    // A database an outside command loaded: shown in the tree, the edited database when Flag bit value 1 is set.
    virtual HRESULT afterLoadDatabase(qint32 Flag, qint32 Provider, qint32 IdDB, const QString &Path,
                                      const QString &DBName, ComPtr<IMRDataItem> &RetValue) = 0;
    // A drawing or DGN file (afterLoadFileForEdit) or a shapefile folder (afterLoadSHPForEdit) loaded for
    // editing: shown and made the edited database.
    virtual HRESULT afterLoadFileForEdit(qint32 Flag, const QString &FileName, qint32 IdDB, qint32 ChangeEditDB,
                                         const QString &DBName, ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT afterLoadSHPForEdit(qint32 Flag, const QString &SHPFolder, qint32 IdDB, qint32 ChangeEditDB,
                                        const QString &DBName, ComPtr<IMRDataItem> &DataItem) = 0;
    // Does nothing: always nil.
    virtual HRESULT afterLoadSHPForEditEx(qint32 Flags, qint32 Flag, const QString &SHPFolder, qint32 IdDB,
                                          qint32 ChangeEditDB, const QString &DBName, const OleVariant &EditParams,
                                          ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT afterNewTable(const QString &TableName, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT afterRenameTable(qint32 TableID, const QString &OldName) = 0;
    // Tables: an array of 32-bit table ids of the edited database.
    virtual HRESULT beforeDropTables(const OleVariant &Tables) = 0;
    // RetValue 0 when the database took the system, 1 when the item is no database of this tree.
    virtual HRESULT changeCoordSystemID(qint32 Flag, const ComPtr<IMRDataItem> &Database, qint32 CSID,
                                        HRESULT &RetValue) = 0;

    // ---- creating items
    virtual HRESULT addFolder(const QString &Caption, ComPtr<IMRDataItem> &DataItem) = 0;
    // A folder captioned "New folder" whose name the user then edits.
    virtual HRESULT createFolder(ComPtr<IMRDataItem> &DataItem) = 0;
    // No item unless both sizes are above 0.
    virtual HRESULT addGrid(const QString &Caption, double HOrigin, double VOrigin, double HSize, double VSize,
                            qint32 CSID, ComPtr<IMRDataItem> &DataItem) = 0;
    // ByCursor 0: a grid captioned by its sizes ("1,000.000 x 500.000" in the user's number format); otherwise the
    // values are taken through the active map window.
    virtual HRESULT addGridEx(double HOrigin, double VOrigin, double HSize, double VSize, qint32 CSID,
                              qint32 ByCursor, ComPtr<IMRDataItem> &RetValue) = 0;
    // The grid dialog over the values, written back when accepted; RetValue 1 accepted, 0 cancelled.
    virtual HRESULT getGridByDialog(double &HOrigin, double &VOrigin, double &HSize, double &VSize, qint32 &CSID,
                                    qint32 &ByCursor, qint32 &RetValue) = 0;
    virtual HRESULT addMapSheetByDialog(ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT addMapSheetByParams(const QString &Description, const QString &SheetType,
                                        const QString &SheetSubtype, qint32 ScaleNumber,
                                        ComPtr<IMRDataItem> &RetValue) = 0;
    // A WMS server; WMSObj is passed on when it holds an object. DefFormat: the index of the image format among
    // those the server offers (another number keeps the server's first).
    virtual HRESULT addWMSServer(const QString &Path, qint32 UseHTTPAuth, const QString &UserName,
                                 const QString &Password, const OleVariant &WMSObj, qint32 DefFormat,
                                 qint32 DefBkColor, qint32 DefFlags1, qint32 DefFlags2,
                                 ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT addDataByMirelIni(qint32 Flags, const QString &FileName, HRESULT &RetValue) = 0;

    // ---- changing and removing
    // RetValue 1 when editing is on afterwards, else 0 (also for an item not of this tree).
    virtual HRESULT editData(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue) = 0;
    // RetValue 0 removed (with everything below it), 1 not removable (its kind, a restriction bit, or not an item
    // of this tree), E_INVALIDARG for nil.
    virtual HRESULT removeItem(const ComPtr<IMRDataItem> &Item, HRESULT &RetValue) = 0;
    // The properties dialog of the item's layer in the active map window (else the first one); RetValue is not
    // written.
    virtual HRESULT legendItemSetPropertiesByDialog(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue) = 0;

    // ---- what the program does not carry out: nil, or E_NOTIMPL in RetValue
    virtual HRESULT addKMLFile(const QString &Path, const QString &XMLParams, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT addKMLFiles(qint32 Flags, const OleVariant &KMLFiles, const QString &XMLParams,
                                OleVariant &DataItems, HRESULT &RetValue) = 0;
    virtual HRESULT saveDataInItem(qint32 Flags, const OleVariant &Item, HRESULT &RetValue) = 0;
    virtual HRESULT deleteItem(qint32 Flags, const OleVariant &Item, HRESULT &RetValue) = 0;
    virtual HRESULT moveNode(qint32 Flags, const ComPtr<IMRDataItem> &Node, const ComPtr<IMRDataItem> &Dest,
                             qint32 Move, qint32 Index, HRESULT &RetValue) = 0;
    virtual HRESULT deleteTableGroup(const ComPtr<IMRDataItem> &DataItem, HRESULT &RetValue) = 0;
    virtual HRESULT editTableGroups(const ComPtr<IMRDataItem> &DataItem, HRESULT &RetValue) = 0;
    virtual HRESULT closeAtlasDMT(qint32 Flags, HRESULT &RetValue) = 0;
    virtual HRESULT closeAll(qint32 Flags, qint32 &RetValue) = 0;
    virtual HRESULT createTableGroup(ComPtr<IMRDataItem> &DataItem) = 0;
};

class IMRDataItem : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRDataItem";
    // The internal item (nil once it is gone).
    virtual TDataItem_ *DataItem() = 0;
    // Links the twin to its item (nil: the item goes).
    virtual void SetDataItem(TDataItem_ *Item) = 0;

    // ---- the tree around the item's node (nil where there is no such item)
    // The child at Index; nil outside the children.
    virtual HRESULT get_Item(qint32 Index, ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_Count(qint32 &Value) = 0;
    // The index of the child whose twin DataItem is, -1 when none is.
    virtual HRESULT indexOf(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue) = 0;
    virtual HRESULT get_parent(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT getFirstChild(ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT getLastChild(ComPtr<IMRDataItem> &RetValue) = 0;
    // The next or previous node of the whole tree (in the order the tree lists its nodes).
    virtual HRESULT getNext(ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT getPrevious(ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT getNextSibling(ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT getPreviousSibling(ComPtr<IMRDataItem> &RetValue) = 0;
    // The next or previous node a user sees in the expanded tree; nil from a node that is not visible itself.
    virtual HRESULT getNextVisible(ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT getPreviousVisible(ComPtr<IMRDataItem> &RetValue) = 0;
    // The child after (before) the child whose twin Item is; nil when Item is no child or the last (first) one.
    virtual HRESULT getNextChild(const ComPtr<IMRDataItem> &Item, ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT getPreviousChild(const ComPtr<IMRDataItem> &Item, ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT get_hasChildItems(bool &Value) = 0;
    virtual HRESULT get_hasParentItem(bool &Value) = 0;
    // The depth of the node, 0 for the project item.
    virtual HRESULT get_level(qint32 &Value) = 0;
    // The position among the siblings, and in the whole tree.
    virtual HRESULT get_Index(qint32 &Value) = 0;
    virtual HRESULT get_absoluteIndex(qint32 &Value) = 0;
    virtual HRESULT get_dataTree(ComPtr<IMRDataTree> &Value) = 0;

    // ---- the node in the tree view
    virtual HRESULT get_selected(bool &Value) = 0;
    virtual HRESULT put_selected(bool Value) = 0;
    virtual HRESULT get_expanded(bool &Value) = 0;
    virtual HRESULT put_expanded(bool Value) = 0;
    virtual HRESULT collapse(bool Recurse) = 0;
    virtual HRESULT expand(bool Recurse) = 0;
    // True when every ancestor is expanded.
    virtual HRESULT get_isVisible(bool &Value) = 0;
    virtual HRESULT makeVisible() = 0;
    // Starts editing the caption in place; RetValue 1 when the editor opened. The text the user confirms becomes
    // the item's caption.
    virtual HRESULT editText(qint32 &RetValue) = 0;
    virtual HRESULT changeCaption() = 0;
    // The state picture the tree last gave the node: 1 not connected, 2 connected, 3 partly connected, -1 none.
    virtual HRESULT get_connectStatus(qint32 &Value) = 0;
    // Changes nothing.
    virtual HRESULT setVisibleStatus(qint32 Flags, qint32 Status) = 0;

    // ---- data and properties
    // The item's data entry; nil for the project item and folders.
    virtual HRESULT get_Data(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_caption(QString &Value) = 0;
    // A text between vertical bars is a language key and is translated.
    virtual HRESULT put_caption(const QString &Value) = 0;
    virtual HRESULT get_kind(qint32 &Value) = 0;
    virtual HRESULT get_isDatabase(qint32 &Value) = 0;
    virtual HRESULT get_isRaster(qint32 &Value) = 0;
    // A number kept for clients.
    virtual HRESULT get_editStatus(qint32 &Value) = 0;
    virtual HRESULT put_editStatus(qint32 Value) = 0;
    virtual HRESULT get_sourcePath(QString &Value) = 0;
    // The captions from the top down to the item joined by "\".
    virtual HRESULT get_fullPath(QString &Value) = 0;
    // Always empty.
    virtual HRESULT get_internalName(QString &Value) = 0;
    virtual HRESULT get_CSID(qint32 &Value) = 0;
    // A copy of the item's property container; empty when it was never made (this member does not make it).
    virtual HRESULT get_propertyContainer(OleVariant &Value) = 0;
    // What the item's data entry reports as "batCreated" (0 when it keeps no such mark); -1 without a data entry.
    virtual HRESULT get_batCreated(qint32 &Value) = 0;
    // The item's data and that of its whole subtree (refused while the tree is read-only).
    virtual HRESULT connectData() = 0;
    virtual HRESULT disconnectData() = 0;
    virtual HRESULT indexOfSourcePath(const QString &SourcePath, qint32 Recurse, ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT findFolder(const QString &FolderName, qint32 CaseSensitive, qint32 Recurse,
                               ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT setPropertiesByDialog() = 0;

    // ---- editing state and saving (1 or 0 for the tests)
    // Only a database becomes the edited one; RetValue 1 when editing is on afterwards.
    virtual HRESULT edit(qint32 &RetValue) = 0;
    virtual HRESULT get_isEditedItem(qint32 &Value) = 0;
    virtual HRESULT get_isTableInEditedDB(qint32 &Value) = 0;
    virtual HRESULT get_readyForEdit(qint32 &Value) = 0;
    virtual HRESULT get_isSHPForEdit(qint32 &Value) = 0;
    virtual HRESULT get_dataWithPossiblyLostTables(qint32 &Value) = 0;
    virtual HRESULT get_possibleExportToSHP(qint32 &Value) = 0;
    virtual HRESULT get_changedItemsCount(qint32 &Value) = 0;
    virtual HRESULT get_changed(qint32 &Value) = 0;
    virtual HRESULT updateUnsavedItems() = 0;
    virtual HRESULT get_unsavedItemsCount(qint32 &Value) = 0;
    // The number of databases chosen for saving, 0 when there are none, -1 when cancelled.
    virtual HRESULT saveDialog(qint32 &RetValue) = 0;
    virtual HRESULT saveNextItem() = 0;
    // 1 unless the item is the project, a table, an annotation database or layer, or a folder inside a database.
    virtual HRESULT get_canDelete(qint32 &Value) = 0;
    // Deletes the item and everything below it unless a restriction bit forbids it (then nothing happens).
    virtual HRESULT remove() = 0;
};
