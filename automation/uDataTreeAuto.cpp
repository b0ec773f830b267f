#include "automation/uDataTreeAuto.h"

#include "app/uMirel32.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "platform/uPlatformLog.h"

namespace {
ComPtr<IMRDataItem> TwinOf(TDataItem_ *Item) { return Item ? Item->Automation : ComPtr<IMRDataItem>(); }
} // namespace

TAutoObjectFactory &TMRDataTree::ClassFactory()
{
    static TAutoObjectFactory factory("MRDataTree", [] { return new TMRDataTree; });
    return factory;
}

TMRDataTree::TMRDataTree()
    : TAutoObject(ClassFactory(), TSinkMode::Single)
{
}

TAutoObjectFactory &TMRDataItem::ClassFactory()
{
    static TAutoObjectFactory factory("MRDataItem", [] { return new TMRDataItem; });
    return factory;
}

TMRDataItem::TMRDataItem()
    : TAutoObject(ClassFactory(), TSinkMode::Single)
{
}

HRESULT TMRDataTree::getProjectItem(ComPtr<IMRDataItem> &Item)
{
    return Guard([&] { Need(FTree); Item = TwinOf(FTree->GetProjectItem()); });
}

HRESULT TMRDataTree::removeItem(const ComPtr<IMRDataItem> &Item)
{
    return Guard([&] { Need(FTree); FTree->RemoveDataItem(Item.get()); });
}

HRESULT TMRDataTree::getNewItemName(const QString &Path, QString &Name)
{
    return Guard([&] { Need(FTree); Name = FTree->GetNewItemName(Path); });
}

HRESULT TMRDataTree::isMirelBlock(const ComPtr<IUnknown> &Entry, bool &Value)
{
    return Guard([&] { Need(FTree); Value = TDataTree_::IsMirelBlock(Entry); });
}

HRESULT TMRDataTree::isOpenBlock(const QString &Path, bool &Value)
{
    return Guard([&] { Need(FTree); Value = FTree->IsOpenBlock(Path); });
}

HRESULT TMRDataTree::get_dataCount(qint32 &Value)
{
    return Guard([&] {
        Need(FTree);
        const ComPtr<ITDataCollection> collection = FTree->GetDataCollection();
        Value = collection ? collection->count() : 0;
    });
}

HRESULT TMRDataTree::get_dataRestriction(qint32 &Value)
{
    return Guard([&] { Need(FTree); Value = FTree->DataRestriction; });
}

HRESULT TMRDataTree::put_dataRestriction(qint32 Value)
{
    return Guard([&] { Need(FTree); FTree->DataRestriction = Value; });
}

HRESULT TMRDataTree::addGrid(const QString &Caption, qint32 CSID, double HOrigin, double VOrigin, double HSize,
                             double VSize, ComPtr<IMRDataItem> &Item)
{
    return Guard([&] {
        Need(FTree);
        Item = {};
        if (HSize > 0 && VSize > 0)
            Item = TwinOf(FTree->AddGrid(Caption, CSID, HOrigin, VOrigin, HSize, VSize));
    });
}

HRESULT TMRDataTree::addFolder(const QString &Caption, ComPtr<IMRDataItem> &Item)
{
    return Guard([&] { Need(FTree); Item = TwinOf(FTree->AddFolder(Caption)); });
}

HRESULT TMRDataTree::beginUpdate()
{
    return Guard([&] { Need(FTree); FTree->BeginUpdate(); });
}

HRESULT TMRDataTree::endUpdate()
{
    return Guard([&] { Need(FTree); FTree->EndUpdate(); });
}

HRESULT TMRDataItem::get_caption(QString &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->GetCaption(); });
}

HRESULT TMRDataItem::put_caption(const QString &Value)
{
    return Guard([&] { Need(FItem); FItem->SetCaption(Value); });
}

HRESULT TMRDataItem::remove()
{
    // The item may be freed by its removal: nothing of it is touched afterwards.
    return Guard([&] { Need(FItem); FItem->Remove(); });
}

HRESULT TMRDataItem::get_kind(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->Kind; });
}

HRESULT TMRDataItem::get_connectStatus(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->GetConnectStatus(); });
}

HRESULT TMRDataItem::connectData()
{
    return Guard([&] { Need(FItem); FItem->ConnectData(true); });
}

HRESULT TMRDataItem::disconnectData()
{
    return Guard([&] { Need(FItem); FItem->DisconnectData(true); });
}

HRESULT TMRDataItem::get_fullPath(QString &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->GetFullPath(); });
}

HRESULT TMRDataItem::get_sourcePath(QString &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->GetSourcePath(); });
}

HRESULT TMRDataItem::get_isDatabase(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->IsDatabase(); });
}

HRESULT TMRDataItem::get_isRaster(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->IsRaster(); });
}

HRESULT TMRDataItem::get_editStatus(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->EditStatus; });
}

HRESULT TMRDataItem::put_editStatus(qint32 Value)
{
    return Guard([&] { Need(FItem); FItem->EditStatus = Value; });
}

HRESULT TMRDataItem::get_Data(ComPtr<IUnknown> &Entry)
{
    return Guard([&] { Need(FItem); Entry = FItem->Entry; });
}

// ---------------------------------------------------------------------------------------------------------------
// Notifications of outside editing commands and queries of automation clients

namespace {
// The item of a loaded entry, shown in the tree and, when asked, made the edited database.
ComPtr<IMRDataItem> ShowLoaded(TDataTree_ *Tree, const ComPtr<IUnknown> &Entry, bool Edit)
{
    if (!Entry)
        return {};
    TDataItem_ *item = Tree->AddDataEntry(Entry, true, true);
    if (item && Edit)
        Tree->Set_EditedDatabase(item);
    return TwinOf(item);
}
} // namespace

HRESULT TMRDataTree::afterLoadDatabase(qint32 Flag, qint32 Provider, qint32 IdDB, const QString &Path,
                                       const QString &DBName, ComPtr<IMRDataItem> &RetValue)
{
    RetValue = {};
    return Guard([&] {
        Need(FTree);
        ComPtr<IUnknown> entry;
        FTree->AfterLoadDatabase(Flag, Provider, IdDB, Path, DBName, entry);
        RetValue = ShowLoaded(FTree, entry, (Flag & 1) != 0);
    });
}

HRESULT TMRDataTree::afterLoadFileForEdit(qint32 Flag, const QString &FileName, qint32 IdDB, qint32 ChangeEditDB,
                                          const QString &DBName, ComPtr<IMRDataItem> &RetValue)
{
    RetValue = {};
    return Guard([&] {
        Need(FTree);
        ComPtr<IUnknown> entry;
        FTree->AfterLoadFileForEdit(Flag, FileName, IdDB, ChangeEditDB, DBName, entry);
        RetValue = ShowLoaded(FTree, entry, true);
    });
}

HRESULT TMRDataTree::afterLoadSHPForEdit(qint32 Flag, const QString &SHPFolder, qint32 IdDB, qint32 ChangeEditDB,
                                         const QString &DBName, ComPtr<IMRDataItem> &DataItem)
{
    DataItem = {};
    return Guard([&] {
        Need(FTree);
        ComPtr<IUnknown> entry;
        FTree->AfterLoadSHPForEdit(Flag, SHPFolder, IdDB, ChangeEditDB, DBName, entry);
        DataItem = ShowLoaded(FTree, entry, true);
    });
}

HRESULT TMRDataTree::afterNewTable(const QString &TableName, ComPtr<IMRDataItem> &DataItem)
{
    DataItem = {};
    return Guard([&] { Need(FTree); DataItem = TwinOf(FTree->AfterNewTable(TableName)); });
}

HRESULT TMRDataTree::afterRenameTable(qint32 TableID, const QString &OldName)
{
    return Guard([&] { Need(FTree); FTree->AfterRenameTable(TableID, OldName); });
}

HRESULT TMRDataTree::changeCoordSystemID(qint32 Flag, const ComPtr<IMRDataItem> &Database, qint32 CSID,
                                         qint32 &RetValue)
{
    RetValue = 1;
    return Guard([&] { Need(FTree); RetValue = FTree->ChangeCoordSystemID(Flag, Database, CSID); });
}

HRESULT TMRDataTree::addDataByMirelIni(qint32 Flags, const QString &FileName, HRESULT &RetValue)
{
    RetValue = E_UNEXPECTED;
    return Guard([&] { Need(FTree); RetValue = FTree->AddDataByMirelIni(Flags, FileName); });
}

HRESULT TMRDataTree::newTableName(const QString &OldName, QString &NewName, HRESULT &RetValue)
{
    NewName.clear();
    RetValue = E_INVALIDARG;
    return Guard([&] {
        Need(FTree);
        FTree->NewTableName(OldName, NewName);
        RetValue = NewName.isEmpty() ? E_INVALIDARG : S_OK;
    });
}

HRESULT TMRDataTree::get_readyForQuery(qint32 &Value)
{
    Value = 0;
    return Guard([&] { Need(FTree); Value = FTree->ReadyForQuery(); });
}

HRESULT TMRDataTree::get_isOpenEditableData(qint32 &Value)
{
    Value = 0;
    return Guard([&] { Need(FTree); Value = FTree->IsOpenEditableData(); });
}

HRESULT TMRDataTree::TestCondition(const OleVariant &Name, qint32 &RetValue)
{
    RetValue = 0;
    return Guard([&] { Need(FTree); RetValue = FTree->TestCondition(VarToStr(Name)) ? 1 : 0; });
}

// ---------------------------------------------------------------------------------------------------------------
// Panel, selection and the validity queries of the data tree

HRESULT TMRDataTree::show()
{
    return Guard([&] { Need(FTree); FTree->Show(); });
}

HRESULT TMRDataTree::showDataList()
{
    return Guard([&] { Need(FTree); FTree->ShowDataList(); });
}

HRESULT TMRDataTree::get_selected(ComPtr<IMRDataItem> &Value)
{
    Value = {};
    return Guard([&] { Need(FTree); Value = TwinOf(FTree->GetSelectedItem()); });
}

HRESULT TMRDataTree::put_selected(const ComPtr<IMRDataItem> &Value)
{
    return Guard([&] {
        Need(FTree);
        TDataItem_ *item = FTree->FindByDataItem(Value);
        if (!item || !item->Node || !FTree->TreeView)
            return;
        for (QTreeWidgetItem *parent = item->Node->parent(); parent; parent = parent->parent())
            parent->setExpanded(true);
        FTree->TreeView->SetSelected(item->Node);
        FTree->TreeView->scrollToItem(item->Node);
        FTree->NotifySelected();
    });
}

HRESULT TMRDataTree::get_validSelectedForExportToBLK(qint32 &Value)
{
    Value = 0;
    return Guard([&] { Need(FTree); Value = FTree->ValidSelectedForExportToBLK() ? 1 : 0; });
}

HRESULT TMRDataTree::get_validSelectedForExportToSHP(qint32 &Value)
{
    Value = 0;
    return Guard([&] { Need(FTree); Value = FTree->ValidSelectedForExportToSHP() ? 1 : 0; });
}

HRESULT TMRDataTree::get_validSelectedItemForNewDBWindow(qint32 &Value)
{
    Value = 0;
    return Guard([&] { Need(FTree); Value = FTree->ValidSelectedItemForNewDBWindow() ? 1 : 0; });
}

// ---------------------------------------------------------------------------------------------------------------
// Item operations

HRESULT TMRDataItem::changeCaption()
{
    return Guard([&] { Need(FItem); FItem->ChangeCaption(); });
}

HRESULT TMRDataItem::get_CSID(qint32 &Value)
{
    Value = 0;
    return Guard([&] { Need(FItem); Value = FItem->GetCSID(); });
}

HRESULT TMRDataItem::findFolder(const QString &FolderName, qint32 CaseSensitive, qint32 Recurse,
                                ComPtr<IMRDataItem> &RetValue)
{
    RetValue = {};
    return Guard([&] { Need(FItem); RetValue = TwinOf(FItem->FindFolder(FolderName, CaseSensitive != 0, Recurse != 0)); });
}

HRESULT TMRDataItem::indexOfSourcePath(const QString &SourcePath, qint32 Recurse, ComPtr<IMRDataItem> &RetValue)
{
    RetValue = {};
    return Guard([&] { Need(FItem); RetValue = TwinOf(FItem->IndexOfSourcePath(SourcePath, Recurse != 0)); });
}

HRESULT TMRDataItem::get_dataWithPossiblyLostTables(qint32 &Value)
{
    Value = 0;
    return Guard([&] { Need(FItem); Value = FItem->DataWithPossiblyLostTables() ? 1 : 0; });
}

HRESULT TMRDataItem::setPropertiesByDialog()
{
    return Guard([&] { Need(FItem); FItem->SetPropertiesByDialog(); });
}

HRESULT TMRDataItem::get_propertyContainer(OleVariant &Value)
{
    Value = OleVariant();
    return Guard([&] { Need(FItem); Value = FItem->PropertyContainer; });
}

// ---------------------------------------------------------------------------------------------------------------
// Editing and saving

namespace {
// The internal item of a twin handed in by a client when it belongs to Tree; nil otherwise.
TDataItem_ *ItemOfTree(const TDataTree_ *Tree, const ComPtr<IMRDataItem> &Twin)
{
    TDataItem_ *item = Twin ? Twin->DataItem() : nullptr;
    return item && item->Tree == Tree ? item : nullptr;
}

// The guarded validity tests answer 0 instead of failing.
template<class F>
qint32 GuardedTest(F &&Test)
{
    try {
        return Test() ? 1 : 0;
    } catch (const std::exception &e) {
        PlatformLog(64, QStringLiteral("TMRDataTree"), QStringLiteral("validity test - error: %1").arg(e.what()));
        return 0;
    }
}
} // namespace

HRESULT TMRDataTree::editData(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue)
{
    return Guard([&] {
        Need(FTree);
        TDataItem_ *item = ItemOfTree(FTree, DataItem);
        RetValue = item && item->Edit() ? 1 : 0;
    });
}

HRESULT TMRDataTree::badEditedData()
{
    return Guard([&] { Need(FTree); FTree->BadEditedData(); });
}

HRESULT TMRDataTree::beforeDropTables(const OleVariant &TableIDs)
{
    if (FTree && !TableIDs.IsArray())
        return E_INVALIDARG;
    return Guard([&] { Need(FTree); FTree->BeforeDropTables(TableIDs); });
}

HRESULT TMRDataTree::beginCopyDatabase()
{
    return Guard([&] { Need(FTree); FTree->BeginCopyDatabase(); });
}

HRESULT TMRDataTree::beginSaveItems()
{
    return Guard([&] { Need(FTree); FTree->BeginSaveItems(); });
}

HRESULT TMRDataTree::endSaveItems()
{
    return Guard([&] { Need(FTree); FTree->EndSaveItems(); });
}

HRESULT TMRDataTree::get_validSelectedItemForSave(qint32 &Value)
{
    return Guard([&] {
        Need(FTree);
        Value = GuardedTest([&] {
            const TDataItem_ *item = FTree->GetSelectedItem();
            return item && item->ValidForSave();
        });
    });
}

HRESULT TMRDataTree::get_validSelectedItemForSaveAs(qint32 &Value)
{
    return Guard([&] {
        Need(FTree);
        Value = GuardedTest([&] {
            const TDataItem_ *item = FTree->GetSelectedItem();
            return item && item->ValidForSaveAs();
        });
    });
}

HRESULT TMRDataTree::legendItemSetPropertiesByDialog(const ComPtr<IMRDataItem> &DataItem, qint32 &)
{
    return Guard([&] {
        Need(FTree);
        TDataItem_ *item = ItemOfTree(FTree, DataItem);
        TMapWindows_ *windows = FTree->MapWindows();
        if (!item || !windows || windows->Count() == 0)
            return;
        TMapWindow_ *window = FTree->Application ? FTree->Application->ActiveMapWindow() : nullptr;
        if (!window)
            window = windows->Items(0);
        if (!window || !window->Legend)
            return;
        if (TMapLegendItem_ *layer = window->Legend->ItemByData(item))
            layer->SetPropertiesByDialog();
    });
}

HRESULT TMRDataItem::edit(qint32 &RetValue)
{
    return Guard([&] { Need(FItem); RetValue = FItem->IsDatabase() && FItem->Edit() ? 1 : 0; });
}

HRESULT TMRDataItem::get_isEditedItem(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->IsEditedItem() ? 1 : 0; });
}

HRESULT TMRDataItem::get_isTableInEditedDB(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->IsTableInEditedDB() ? 1 : 0; });
}

HRESULT TMRDataItem::get_isSHPForEdit(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->IsSHPForEdit() ? 1 : 0; });
}

HRESULT TMRDataItem::get_possibleExportToSHP(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->PossibleExportToSHP() ? 1 : 0; });
}

HRESULT TMRDataItem::get_readyForEdit(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->ReadyForEdit() ? 1 : 0; });
}

HRESULT TMRDataItem::get_changedItemsCount(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->ChangedItemsCount(); });
}

HRESULT TMRDataItem::get_changed(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->ChangedItemsCount() > 0 ? 1 : 0; });
}

HRESULT TMRDataItem::get_unsavedItemsCount(qint32 &Value)
{
    return Guard([&] { Need(FItem); Value = FItem->UnsavedItemsCount(); });
}

HRESULT TMRDataItem::updateUnsavedItems()
{
    return Guard([&] { Need(FItem); FItem->UpdateUnsavedItems(); });
}

HRESULT TMRDataItem::saveDialog(qint32 &RetValue)
{
    return Guard([&] { Need(FItem); RetValue = FItem->SaveDialog(); });
}

HRESULT TMRDataItem::saveNextItem()
{
    return Guard([&] { Need(FItem); FItem->SaveNextItem(); });
}
