// Automation twins of the data tree (TMRDataTree, interface IMRDataTree) and of its items (TMRDataItem, interface
// IMRDataItem; both interfaces and their conventions in project/uMRDataTreeIntf.h). The internal objects create them
// through the makers RegisterDataTreeTwins sets, with a back reference they clear before they go; a twin whose
// object is gone answers E_UNEXPECTED.
//
// The members that open data (uDataTreeOpeners.cpp) write their progress into the program's log under the source
// "ITDataTree": 64 for progress, 48 when a file the client named was not opened, 16 when a batch member refuses
// its arguments.
#pragma once

#include "automation/uAutoObject.h"
#include "project/uMRDataTreeIntf.h"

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
    void SetDataTree(TDataTree_ *Tree) override { FTree = Tree; }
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
    void SetDataItem(TDataItem_ *Item) override { FItem = Item; }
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

// Sets the makers of the data tree's and the items' twins (TDataTree_::TwinMaker, TDataItem_::TwinMaker); the
// application object calls it when it starts, before it builds its data tree.
void RegisterDataTreeTwins();

// True for the kinds of items that clients may remove: not the project, and not the parts of a database (tables,
// annotation databases and layers, folders inside a database).
bool DataItemKindRemovable(qint32 Kind);
// The twin of an internal item (nil for nil).
ComPtr<IMRDataItem> DataItemTwin(TDataItem_ *Item);
// The internal item of a twin a client handed in, when it is an item of Tree; nil otherwise (also for the twin of an
// item that is gone).
TDataItem_ *DataItemOfTree(const TDataTree_ *Tree, const ComPtr<IMRDataItem> &Twin);
