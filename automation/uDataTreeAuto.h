// Automation twins of the data tree (TMRDataTree, interface IMRDataTree) and of its items (TMRDataItem, interface
// IMRDataItem). The internal objects create them with a back reference and clear it before they go; a twin whose
// object is gone answers E_UNEXPECTED.
//
// Conventions of both interfaces: every member answers S_OK unless an exception escapes its body (then the failure
// code of the automation frame); a member with a trailing RetValue of type HRESULT puts its outcome there (0 done or
// yes, 1 no or refused, E_INVALIDARG for a wrong argument, E_UNEXPECTED for a failure caught inside, E_NOTIMPL for
// what the program does not carry out). Items are handed out as their twins with a reference added, nil when there
// is none. The data tree's tests answer 1 or 0; the items' BOOL properties are true or false.
//
// The members that open data (uDataTreeOpeners.cpp) write their progress into the program's log under the source
// "ITDataTree": 64 for progress, 48 when a file the client named was not opened, 16 when a batch member refuses
// its arguments.
#pragma once

#include "automation/uAutoObject.h"
#include "legend/uMRDataItemIntf.h"

class TDataTree_;
class TDataItem_;
class IMRDataItem;

class IMRDataTree : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRDataTree";
    // The internal data tree (nil once it is gone).
    virtual TDataTree_ *DataTree() = 0;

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

// The named conditions the popup menus of the application ask of the object that shows them (1 or 0). An
// in-process interface: it is not in the type description and not on the bus.
class IMRMenuFilter : public virtual IUnknown {
public:
    virtual HRESULT TestCondition(const OleVariant &Name, qint32 &RetValue) = 0;
};


class TMRDataTree : public TAutoObject, public IMRDataTree, public IMRMenuFilter {
public:
    TMRDataTree();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;
    void SetDataTree(TDataTree_ *Tree) { FTree = Tree; }
    TDataTree_ *DataTree() override { return FTree; }

    HRESULT TestCondition(const OleVariant &Name, qint32 &RetValue) override;

    HRESULT show() override;
    HRESULT get_visible(OleVariant &Value) override;
    HRESULT put_visible(const OleVariant &Value) override;
    HRESULT invertVisible() override;
    HRESULT close() override;
    HRESULT get_stayOnTop(OleVariant &Value) override;
    HRESULT put_stayOnTop(const OleVariant &Value) override;
    HRESULT get_docktable(OleVariant &Value) override;
    HRESULT put_docktable(const OleVariant &Value) override;
    HRESULT get_dataRestriction(qint32 &Value) override;
    HRESULT put_dataRestriction(qint32 Value) override;
    HRESULT get_flagValue(qint32 &Value) override;
    HRESULT put_flagValue(qint32 Value) override;
    HRESULT get_copiedLibs(OleVariant &Value) override;
    HRESULT get_supportedDGN8(qint32 &Value) override;
    HRESULT beginUpdate() override;
    HRESULT endUpdate() override;
    HRESULT beginSaveItems() override;
    HRESULT endSaveItems() override;
    HRESULT beginCopyDatabase() override;
    HRESULT badEditedData() override;
    HRESULT showDataList() override;

    HRESULT get_selected(ComPtr<IMRDataItem> &Value) override;
    HRESULT put_selected(const ComPtr<IMRDataItem> &Value) override;
    HRESULT get_selectedDatabase(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_selectedRaster(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_selectedTable(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_selectedGrid(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_selectedMapSheet(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_selectedFolder(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_selectedInList(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_selectedBlock(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_selectedEditedBlock(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_selectedAnotTableInEditedBlock(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_selectedTableInEditedBlock(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_editedItem(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_editedItemFG(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_projectItem(ComPtr<IMRDataItem> &Value) override;
    HRESULT getProjectItem(ComPtr<IMRDataItem> &RetValue) override;
    HRESULT findRasterByName(const QString &Raster, ComPtr<IMRDataItem> &ReValue) override;
    HRESULT findMirelBlock(const QString &Path, ComPtr<IMRDataItem> &RetValue) override;
    HRESULT indexOfCacheDatabaseID(qint32 CacheDatabaseID, ComPtr<IMRDataItem> &RetValue) override;
    HRESULT indexOfCacheTableID(qint32 CacheTableID, ComPtr<IMRDataItem> &RetValue) override;

    HRESULT get_canDeleteSelectedItem(qint32 &Value) override;
    HRESULT get_validCurrentObjectForEdit(qint32 &Value) override;
    HRESULT get_validSelectedItemForSave(qint32 &Value) override;
    HRESULT get_validSelectedItemForSaveAs(qint32 &Value) override;
    HRESULT get_validSelectedItemForNewDBWindow(qint32 &Value) override;
    HRESULT get_validSelectedForExportToBLK(qint32 &Value) override;
    HRESULT get_validSelectedForExportToSHP(qint32 &Value) override;
    HRESULT get_validSelecForCreateTableGroup(qint32 &Value) override;
    HRESULT get_validSelecForDeleteTableGroup(qint32 &Value) override;
    HRESULT get_isOpenEditableData(qint32 &Value) override;
    HRESULT get_readyForQuery(qint32 &Value) override;
    HRESULT get_dataCount(qint32 &Value) override;

    HRESULT newTableName(const QString &OldName, QString &NewName, HRESULT &RetValue) override;
    HRESULT getNewItemName(const QString &FileName, QString &RetValue) override;
    HRESULT isOpenBlock(const QString &Path, HRESULT &RetValue) override;
    HRESULT isMirelBlock(const ComPtr<IUnknown> &Data, HRESULT &RetValue) override;

    HRESULT addRaster(const QString &RasterPath, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addRasterWithCS(const QString &RasterPath, qint32 CSID, qint32 Param3,
                            ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addMirelBlock(const QString &BlockPath, qint32 CSID, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addShapeFile(const QString &ShapeFilePath, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addDGNFile(const QString &DGNFile, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addDGNFile8(const QString &DGNFile, const QString &XMLParams, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addDWGFile(const QString &Path, const QString &XMLParams, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addMDBFile(const QString &Path, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addGeomediaMDBFile(const QString &Path, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addMapInfoFolder(const QString &Path, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addVYKFile(const QString &Path, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addWFSData(const QString &URL, const QString &UserID, const QString &Password,
                       ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addAtlasDMTFile(const QString &Path, qint32 LoadGeom, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addShapeFile2(const OleVariant &ShapeFilePath, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addMirelBlockEx(qint32 Flags, const QString &BlockPath, qint32 CSID,
                            ComPtr<IMRDataItem> &DataItem) override;
    HRESULT createMirelBlock(const QString &BlockPath, qint32 CSID, ComPtr<IMRDataItem> &DataItem) override;

    HRESULT addDGNFiles(const OleVariant &DGNFiles, OleVariant &DataItems, HRESULT &RetValue) override;
    HRESULT addDGNFiles8(const OleVariant &DGNFiles, const QString &XMLParams, OleVariant &DataItems,
                         HRESULT &RetValue) override;
    HRESULT addDGNFiles8_2(qint32 Flags, const OleVariant &DGNFiles, const QString &XMLParams,
                           OleVariant &DataItems, HRESULT &RetValue) override;
    HRESULT addDWGFiles(qint32 Flags, const OleVariant &DWGFiles, const QString &XMLParams, OleVariant &DataItems,
                        HRESULT &RetValue) override;
    HRESULT addShapeFiles(const OleVariant &ShapeFilesPath, OleVariant &DataItems, HRESULT &RetValue) override;
    HRESULT addMapInfoFolders(const OleVariant &MIFolders, OleVariant &DataItems, HRESULT &RetValue) override;
    HRESULT addMDBFiles(const OleVariant &MDBFiles, OleVariant &DataItems, HRESULT &RetValue) override;
    HRESULT addGeomediaMDBFiles(const OleVariant &MDBFiles, OleVariant &DataItems, HRESULT &RetValue) override;
    HRESULT addVYKFiles(const OleVariant &VYKFiles, OleVariant &DataItems, HRESULT &RetValue) override;
    HRESULT addMirelBlocks(const OleVariant &BlocksPath, OleVariant &DataItems, HRESULT &RetValue) override;
    HRESULT addRasters(const OleVariant &Rasters, const OleVariant &SelectCS, OleVariant &DataItems,
                       HRESULT &RetValue) override;
    HRESULT addRastersWithCS(const OleVariant &Rasters, const OleVariant &CoordSys, OleVariant &DataItems,
                             HRESULT &RetValue) override;
    HRESULT openDataByViewList(const ComPtr<IUnknown> &ViewList, const QString &FilterName, OleVariant &DataItems,
                               HRESULT &RetValue) override;

    HRESULT afterLoadDatabase(qint32 Flag, qint32 Provider, qint32 IdDB, const QString &Path, const QString &DBName,
                              ComPtr<IMRDataItem> &RetValue) override;
    HRESULT afterLoadFileForEdit(qint32 Flag, const QString &FileName, qint32 IdDB, qint32 ChangeEditDB,
                                 const QString &DBName, ComPtr<IMRDataItem> &RetValue) override;
    HRESULT afterLoadSHPForEdit(qint32 Flag, const QString &SHPFolder, qint32 IdDB, qint32 ChangeEditDB,
                                const QString &DBName, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT afterLoadSHPForEditEx(qint32 Flags, qint32 Flag, const QString &SHPFolder, qint32 IdDB,
                                  qint32 ChangeEditDB, const QString &DBName, const OleVariant &EditParams,
                                  ComPtr<IMRDataItem> &DataItem) override;
    HRESULT afterNewTable(const QString &TableName, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT afterRenameTable(qint32 TableID, const QString &OldName) override;
    HRESULT beforeDropTables(const OleVariant &Tables) override;
    HRESULT changeCoordSystemID(qint32 Flag, const ComPtr<IMRDataItem> &Database, qint32 CSID,
                                HRESULT &RetValue) override;

    HRESULT addFolder(const QString &Caption, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT createFolder(ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addGrid(const QString &Caption, double HOrigin, double VOrigin, double HSize, double VSize, qint32 CSID,
                    ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addGridEx(double HOrigin, double VOrigin, double HSize, double VSize, qint32 CSID, qint32 ByCursor,
                      ComPtr<IMRDataItem> &RetValue) override;
    HRESULT getGridByDialog(double &HOrigin, double &VOrigin, double &HSize, double &VSize, qint32 &CSID,
                            qint32 &ByCursor, qint32 &RetValue) override;
    HRESULT addMapSheetByDialog(ComPtr<IMRDataItem> &RetValue) override;
    HRESULT addMapSheetByParams(const QString &Description, const QString &SheetType, const QString &SheetSubtype,
                                qint32 ScaleNumber, ComPtr<IMRDataItem> &RetValue) override;
    HRESULT addWMSServer(const QString &Path, qint32 UseHTTPAuth, const QString &UserName, const QString &Password,
                         const OleVariant &WMSObj, qint32 DefFormat, qint32 DefBkColor, qint32 DefFlags1,
                         qint32 DefFlags2, ComPtr<IMRDataItem> &RetValue) override;
    HRESULT addDataByMirelIni(qint32 Flags, const QString &FileName, HRESULT &RetValue) override;

    HRESULT editData(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue) override;
    HRESULT removeItem(const ComPtr<IMRDataItem> &Item, HRESULT &RetValue) override;
    HRESULT legendItemSetPropertiesByDialog(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue) override;

    HRESULT addKMLFile(const QString &Path, const QString &XMLParams, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT addKMLFiles(qint32 Flags, const OleVariant &KMLFiles, const QString &XMLParams, OleVariant &DataItems,
                        HRESULT &RetValue) override;
    HRESULT saveDataInItem(qint32 Flags, const OleVariant &Item, HRESULT &RetValue) override;
    HRESULT deleteItem(qint32 Flags, const OleVariant &Item, HRESULT &RetValue) override;
    HRESULT moveNode(qint32 Flags, const ComPtr<IMRDataItem> &Node, const ComPtr<IMRDataItem> &Dest, qint32 Move,
                     qint32 Index, HRESULT &RetValue) override;
    HRESULT deleteTableGroup(const ComPtr<IMRDataItem> &DataItem, HRESULT &RetValue) override;
    HRESULT editTableGroups(const ComPtr<IMRDataItem> &DataItem, HRESULT &RetValue) override;
    HRESULT closeAtlasDMT(qint32 Flags, HRESULT &RetValue) override;
    HRESULT closeAll(qint32 Flags, qint32 &RetValue) override;
    HRESULT createTableGroup(ComPtr<IMRDataItem> &DataItem) override;

private:
    TDataTree_ *FTree = nullptr;
};

class TMRDataItem : public TAutoObject, public IMRDataItem {
public:
    TMRDataItem();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;
    void SetDataItem(TDataItem_ *Item) { FItem = Item; }
    TDataItem_ *DataItem() override { return FItem; }

    HRESULT get_Item(qint32 Index, ComPtr<IMRDataItem> &Value) override;
    HRESULT get_Count(qint32 &Value) override;
    HRESULT indexOf(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue) override;
    HRESULT get_parent(ComPtr<IMRDataItem> &Value) override;
    HRESULT getFirstChild(ComPtr<IMRDataItem> &RetValue) override;
    HRESULT getLastChild(ComPtr<IMRDataItem> &RetValue) override;
    HRESULT getNext(ComPtr<IMRDataItem> &RetValue) override;
    HRESULT getPrevious(ComPtr<IMRDataItem> &RetValue) override;
    HRESULT getNextSibling(ComPtr<IMRDataItem> &RetValue) override;
    HRESULT getPreviousSibling(ComPtr<IMRDataItem> &RetValue) override;
    HRESULT getNextVisible(ComPtr<IMRDataItem> &RetValue) override;
    HRESULT getPreviousVisible(ComPtr<IMRDataItem> &RetValue) override;
    HRESULT getNextChild(const ComPtr<IMRDataItem> &Item, ComPtr<IMRDataItem> &RetValue) override;
    HRESULT getPreviousChild(const ComPtr<IMRDataItem> &Item, ComPtr<IMRDataItem> &RetValue) override;
    HRESULT get_hasChildItems(bool &Value) override;
    HRESULT get_hasParentItem(bool &Value) override;
    HRESULT get_level(qint32 &Value) override;
    HRESULT get_Index(qint32 &Value) override;
    HRESULT get_absoluteIndex(qint32 &Value) override;
    HRESULT get_dataTree(ComPtr<IMRDataTree> &Value) override;

    HRESULT get_selected(bool &Value) override;
    HRESULT put_selected(bool Value) override;
    HRESULT get_expanded(bool &Value) override;
    HRESULT put_expanded(bool Value) override;
    HRESULT collapse(bool Recurse) override;
    HRESULT expand(bool Recurse) override;
    HRESULT get_isVisible(bool &Value) override;
    HRESULT makeVisible() override;
    HRESULT editText(qint32 &RetValue) override;
    HRESULT changeCaption() override;
    HRESULT get_connectStatus(qint32 &Value) override;
    HRESULT setVisibleStatus(qint32 Flags, qint32 Status) override;

    HRESULT get_Data(ComPtr<IUnknown> &Value) override;
    HRESULT get_caption(QString &Value) override;
    HRESULT put_caption(const QString &Value) override;
    HRESULT get_kind(qint32 &Value) override;
    HRESULT get_isDatabase(qint32 &Value) override;
    HRESULT get_isRaster(qint32 &Value) override;
    HRESULT get_editStatus(qint32 &Value) override;
    HRESULT put_editStatus(qint32 Value) override;
    HRESULT get_sourcePath(QString &Value) override;
    HRESULT get_fullPath(QString &Value) override;
    HRESULT get_internalName(QString &Value) override;
    HRESULT get_CSID(qint32 &Value) override;
    HRESULT get_propertyContainer(OleVariant &Value) override;
    HRESULT get_batCreated(qint32 &Value) override;
    HRESULT connectData() override;
    HRESULT disconnectData() override;
    HRESULT indexOfSourcePath(const QString &SourcePath, qint32 Recurse, ComPtr<IMRDataItem> &RetValue) override;
    HRESULT findFolder(const QString &FolderName, qint32 CaseSensitive, qint32 Recurse,
                       ComPtr<IMRDataItem> &RetValue) override;
    HRESULT setPropertiesByDialog() override;

    HRESULT edit(qint32 &RetValue) override;
    HRESULT get_isEditedItem(qint32 &Value) override;
    HRESULT get_isTableInEditedDB(qint32 &Value) override;
    HRESULT get_readyForEdit(qint32 &Value) override;
    HRESULT get_isSHPForEdit(qint32 &Value) override;
    HRESULT get_dataWithPossiblyLostTables(qint32 &Value) override;
    HRESULT get_possibleExportToSHP(qint32 &Value) override;
    HRESULT get_changedItemsCount(qint32 &Value) override;
    HRESULT get_changed(qint32 &Value) override;
    HRESULT updateUnsavedItems() override;
    HRESULT get_unsavedItemsCount(qint32 &Value) override;
    HRESULT saveDialog(qint32 &RetValue) override;
    HRESULT saveNextItem() override;
    HRESULT get_canDelete(qint32 &Value) override;
    HRESULT remove() override;

private:
    TDataItem_ *FItem = nullptr;
};

// True for the kinds of items that clients may remove: not the project, and not the parts of a database (tables,
// annotation databases and layers, folders inside a database).
bool DataItemKindRemovable(qint32 Kind);
// The twin of an internal item (nil for nil).
ComPtr<IMRDataItem> DataItemTwin(TDataItem_ *Item);
// The internal item of a twin a client handed in, when it is an item of Tree; nil otherwise (also for the twin of an
// item that is gone).
TDataItem_ *DataItemOfTree(const TDataTree_ *Tree, const ComPtr<IMRDataItem> &Twin);
