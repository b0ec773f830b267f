// Automation twins of the data tree (TMRDataTree, interface IMRDataTree) and of its items (TMRDataItem, interface
// IMRDataItem). The internal objects create them with a back reference and clear it before they go; a twin whose
// object is gone answers E_UNEXPECTED.
#pragma once

#include "automation/uAutoObject.h"

class TDataTree_;
class TDataItem_;
class IMRDataItem;

class IMRDataTree : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRDataTree";
    virtual HRESULT getProjectItem(ComPtr<IMRDataItem> &Item) = 0;
    // Removes an item unless a restriction bit forbids it.
    virtual HRESULT removeItem(const ComPtr<IMRDataItem> &Item) = 0;
    virtual HRESULT getNewItemName(const QString &Path, QString &Name) = 0;
    virtual HRESULT isMirelBlock(const ComPtr<IUnknown> &Entry, bool &Value) = 0;
    virtual HRESULT isOpenBlock(const QString &Path, bool &Value) = 0;
    virtual HRESULT get_dataCount(qint32 &Value) = 0;
    virtual HRESULT get_dataRestriction(qint32 &Value) = 0;
    virtual HRESULT put_dataRestriction(qint32 Value) = 0;
    // No item unless both sizes are above 0.
    virtual HRESULT addGrid(const QString &Caption, qint32 CSID, double HOrigin, double VOrigin, double HSize,
                            double VSize, ComPtr<IMRDataItem> &Item) = 0;
    virtual HRESULT addFolder(const QString &Caption, ComPtr<IMRDataItem> &Item) = 0;
    virtual HRESULT beginUpdate() = 0;
    virtual HRESULT endUpdate() = 0;
    virtual TDataTree_ *DataTree() = 0;

    // ---- notifications of outside editing commands and queries of automation clients
    // A database an outside command loaded: shown in the tree, the edited database when Flag bit value 1 is set.
    virtual HRESULT afterLoadDatabase(qint32 Flag, qint32 Provider, qint32 IdDB, const QString &Path,
                                      const QString &DBName, ComPtr<IMRDataItem> &RetValue) = 0;
    // A drawing or DGN file (afterLoadFileForEdit) or a shapefile folder (afterLoadSHPForEdit) loaded for
    // editing: shown and made the edited database.
    virtual HRESULT afterLoadFileForEdit(qint32 Flag, const QString &FileName, qint32 IdDB, qint32 ChangeEditDB,
                                         const QString &DBName, ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT afterLoadSHPForEdit(qint32 Flag, const QString &SHPFolder, qint32 IdDB, qint32 ChangeEditDB,
                                        const QString &DBName, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT afterNewTable(const QString &TableName, ComPtr<IMRDataItem> &DataItem) = 0;
    virtual HRESULT afterRenameTable(qint32 TableID, const QString &OldName) = 0;
    virtual HRESULT changeCoordSystemID(qint32 Flag, const ComPtr<IMRDataItem> &Database, qint32 CSID,
                                        qint32 &RetValue) = 0;
    virtual HRESULT addDataByMirelIni(qint32 Flags, const QString &FileName, HRESULT &RetValue) = 0;
    // E_INVALIDARG and an empty name when OldName names no table.
    virtual HRESULT newTableName(const QString &OldName, QString &NewName, HRESULT &RetValue) = 0;
    virtual HRESULT get_readyForQuery(qint32 &Value) = 0;
    virtual HRESULT get_isOpenEditableData(qint32 &Value) = 0;

    // ---- panel, selection and the validity queries of the selected item (tests answer 1 or 0)
    virtual HRESULT show() = 0;
    virtual HRESULT showDataList() = 0;
    virtual HRESULT get_selected(ComPtr<IMRDataItem> &Value) = 0;
    // The item's node is made visible and selected and the kernel's selection objects follow; an item not of this
    // tree does nothing.
    virtual HRESULT put_selected(const ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_validSelectedForExportToBLK(qint32 &Value) = 0;
    virtual HRESULT get_validSelectedForExportToSHP(qint32 &Value) = 0;
    virtual HRESULT get_validSelectedItemForNewDBWindow(qint32 &Value) = 0;

    // ---- editing and saving: the edited database, the saving protocol of the editing commands
    // RetValue 1 when editing is on afterwards, else 0 (also for an item not of this tree).
    virtual HRESULT editData(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue) = 0;
    virtual HRESULT badEditedData() = 0;
    // TableIDs: an OLE array of 32-bit table ids of the edited database.
    virtual HRESULT beforeDropTables(const OleVariant &TableIDs) = 0;
    virtual HRESULT beginCopyDatabase() = 0;
    virtual HRESULT beginSaveItems() = 0;
    virtual HRESULT endSaveItems() = 0;
    // 0 without a selection or when the test fails.
    virtual HRESULT get_validSelectedItemForSave(qint32 &Value) = 0;
    virtual HRESULT get_validSelectedItemForSaveAs(qint32 &Value) = 0;
    // The properties dialog of the item's layer in the active map window (else the first one); RetValue is not
    // written.
    virtual HRESULT legendItemSetPropertiesByDialog(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue) = 0;
};

// The named conditions the popup menus of the application ask of the object that shows them (1 or 0).
class IMRMenuFilter : public virtual IUnknown {
public:
    virtual HRESULT TestCondition(const OleVariant &Name, qint32 &RetValue) = 0;
};

class IMRDataItem : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRDataItem";
    virtual HRESULT get_caption(QString &Value) = 0;
    virtual HRESULT put_caption(const QString &Value) = 0;
    virtual HRESULT remove() = 0;
    virtual HRESULT get_kind(qint32 &Value) = 0;
    virtual HRESULT get_connectStatus(qint32 &Value) = 0;
    virtual HRESULT connectData() = 0;
    virtual HRESULT disconnectData() = 0;
    virtual HRESULT get_fullPath(QString &Value) = 0;
    virtual HRESULT get_sourcePath(QString &Value) = 0;
    virtual HRESULT get_isDatabase(qint32 &Value) = 0;
    virtual HRESULT get_isRaster(qint32 &Value) = 0;
    virtual HRESULT get_editStatus(qint32 &Value) = 0;
    virtual HRESULT put_editStatus(qint32 Value) = 0;
    virtual HRESULT get_Data(ComPtr<IUnknown> &Entry) = 0;
    virtual TDataItem_ *DataItem() = 0;

    // ---- item operations: caption dialog, queries, finders among the children, properties (tests answer 1 or 0)
    virtual HRESULT changeCaption() = 0;
    virtual HRESULT get_CSID(qint32 &Value) = 0;
    virtual HRESULT findFolder(const QString &FolderName, qint32 CaseSensitive, qint32 Recurse,
                               ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT indexOfSourcePath(const QString &SourcePath, qint32 Recurse, ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT get_dataWithPossiblyLostTables(qint32 &Value) = 0;
    virtual HRESULT setPropertiesByDialog() = 0;
    // A copy of the item's property container; empty when it was never made (this member does not make it).
    virtual HRESULT get_propertyContainer(OleVariant &Value) = 0;

    // ---- editing state and saving (1 or 0 for the tests)
    // Only a database becomes the edited one; RetValue 1 when editing is on afterwards.
    virtual HRESULT edit(qint32 &RetValue) = 0;
    virtual HRESULT get_isEditedItem(qint32 &Value) = 0;
    virtual HRESULT get_isTableInEditedDB(qint32 &Value) = 0;
    virtual HRESULT get_isSHPForEdit(qint32 &Value) = 0;
    virtual HRESULT get_possibleExportToSHP(qint32 &Value) = 0;
    virtual HRESULT get_readyForEdit(qint32 &Value) = 0;
    virtual HRESULT get_changedItemsCount(qint32 &Value) = 0;
    virtual HRESULT get_changed(qint32 &Value) = 0;
    virtual HRESULT get_unsavedItemsCount(qint32 &Value) = 0;
    virtual HRESULT updateUnsavedItems() = 0;
    // The number of databases chosen for saving, 0 when there are none, -1 when cancelled.
    virtual HRESULT saveDialog(qint32 &RetValue) = 0;
    virtual HRESULT saveNextItem() = 0;
};

class TMRDataTree : public TAutoObject, public IMRDataTree, public IMRMenuFilter {
public:
    TMRDataTree();
    static TAutoObjectFactory &ClassFactory();
    void SetDataTree(TDataTree_ *Tree) { FTree = Tree; }
    TDataTree_ *DataTree() override { return FTree; }
    HRESULT getProjectItem(ComPtr<IMRDataItem> &Item) override;
    HRESULT removeItem(const ComPtr<IMRDataItem> &Item) override;
    HRESULT getNewItemName(const QString &Path, QString &Name) override;
    HRESULT isMirelBlock(const ComPtr<IUnknown> &Entry, bool &Value) override;
    HRESULT isOpenBlock(const QString &Path, bool &Value) override;
    HRESULT get_dataCount(qint32 &Value) override;
    HRESULT get_dataRestriction(qint32 &Value) override;
    HRESULT put_dataRestriction(qint32 Value) override;
    HRESULT addGrid(const QString &Caption, qint32 CSID, double HOrigin, double VOrigin, double HSize, double VSize,
                    ComPtr<IMRDataItem> &Item) override;
    HRESULT addFolder(const QString &Caption, ComPtr<IMRDataItem> &Item) override;
    HRESULT beginUpdate() override;
    HRESULT endUpdate() override;

    // ---- notifications of outside editing commands and queries of automation clients
    HRESULT afterLoadDatabase(qint32 Flag, qint32 Provider, qint32 IdDB, const QString &Path, const QString &DBName,
                              ComPtr<IMRDataItem> &RetValue) override;
    HRESULT afterLoadFileForEdit(qint32 Flag, const QString &FileName, qint32 IdDB, qint32 ChangeEditDB,
                                 const QString &DBName, ComPtr<IMRDataItem> &RetValue) override;
    HRESULT afterLoadSHPForEdit(qint32 Flag, const QString &SHPFolder, qint32 IdDB, qint32 ChangeEditDB,
                                const QString &DBName, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT afterNewTable(const QString &TableName, ComPtr<IMRDataItem> &DataItem) override;
    HRESULT afterRenameTable(qint32 TableID, const QString &OldName) override;
    HRESULT changeCoordSystemID(qint32 Flag, const ComPtr<IMRDataItem> &Database, qint32 CSID,
                                qint32 &RetValue) override;
    HRESULT addDataByMirelIni(qint32 Flags, const QString &FileName, HRESULT &RetValue) override;
    HRESULT newTableName(const QString &OldName, QString &NewName, HRESULT &RetValue) override;
    HRESULT get_readyForQuery(qint32 &Value) override;
    HRESULT get_isOpenEditableData(qint32 &Value) override;
    HRESULT TestCondition(const OleVariant &Name, qint32 &RetValue) override;
    // ---- panel, selection and validity queries
    HRESULT show() override;
    HRESULT showDataList() override;
    HRESULT get_selected(ComPtr<IMRDataItem> &Value) override;
    HRESULT put_selected(const ComPtr<IMRDataItem> &Value) override;
    HRESULT get_validSelectedForExportToBLK(qint32 &Value) override;
    HRESULT get_validSelectedForExportToSHP(qint32 &Value) override;
    HRESULT get_validSelectedItemForNewDBWindow(qint32 &Value) override;
    // ---- editing and saving
    HRESULT editData(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue) override;
    HRESULT badEditedData() override;
    HRESULT beforeDropTables(const OleVariant &TableIDs) override;
    HRESULT beginCopyDatabase() override;
    HRESULT beginSaveItems() override;
    HRESULT endSaveItems() override;
    HRESULT get_validSelectedItemForSave(qint32 &Value) override;
    HRESULT get_validSelectedItemForSaveAs(qint32 &Value) override;
    HRESULT legendItemSetPropertiesByDialog(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue) override;

private:
    TDataTree_ *FTree = nullptr;
};

class TMRDataItem : public TAutoObject, public IMRDataItem {
public:
    TMRDataItem();
    static TAutoObjectFactory &ClassFactory();
    void SetDataItem(TDataItem_ *Item) { FItem = Item; }
    TDataItem_ *DataItem() override { return FItem; }
    HRESULT get_caption(QString &Value) override;
    HRESULT put_caption(const QString &Value) override;
    HRESULT remove() override;
    HRESULT get_kind(qint32 &Value) override;
    HRESULT get_connectStatus(qint32 &Value) override;
    HRESULT connectData() override;
    HRESULT disconnectData() override;
    HRESULT get_fullPath(QString &Value) override;
    HRESULT get_sourcePath(QString &Value) override;
    HRESULT get_isDatabase(qint32 &Value) override;
    HRESULT get_isRaster(qint32 &Value) override;
    HRESULT get_editStatus(qint32 &Value) override;
    HRESULT put_editStatus(qint32 Value) override;
    HRESULT get_Data(ComPtr<IUnknown> &Entry) override;

    // ---- item operations
    HRESULT changeCaption() override;
    HRESULT get_CSID(qint32 &Value) override;
    HRESULT findFolder(const QString &FolderName, qint32 CaseSensitive, qint32 Recurse,
                       ComPtr<IMRDataItem> &RetValue) override;
    HRESULT indexOfSourcePath(const QString &SourcePath, qint32 Recurse, ComPtr<IMRDataItem> &RetValue) override;
    HRESULT get_dataWithPossiblyLostTables(qint32 &Value) override;
    HRESULT setPropertiesByDialog() override;
    HRESULT get_propertyContainer(OleVariant &Value) override;
    // ---- editing state and saving
    HRESULT edit(qint32 &RetValue) override;
    HRESULT get_isEditedItem(qint32 &Value) override;
    HRESULT get_isTableInEditedDB(qint32 &Value) override;
    HRESULT get_isSHPForEdit(qint32 &Value) override;
    HRESULT get_possibleExportToSHP(qint32 &Value) override;
    HRESULT get_readyForEdit(qint32 &Value) override;
    HRESULT get_changedItemsCount(qint32 &Value) override;
    HRESULT get_changed(qint32 &Value) override;
    HRESULT get_unsavedItemsCount(qint32 &Value) override;
    HRESULT updateUnsavedItems() override;
    HRESULT saveDialog(qint32 &RetValue) override;
    HRESULT saveNextItem() override;

private:
    TDataItem_ *FItem = nullptr;
};
