#include "automation/uDataTreeAuto.h"

#include "app/uMirel32.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"

namespace {
template<class F>
HRESULT Guarded(bool Present, F &&Body)
{
    if (!Present)
        return E_UNEXPECTED;
    try {
        Body();
        return S_OK;
    } catch (const EOleError &e) {
        return e.ErrorCode();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

ComPtr<IMRDataItem> TwinOf(TDataItem_ *Item) { return Item ? Item->Automation : ComPtr<IMRDataItem>(); }
} // namespace

HRESULT TMRDataTree::getProjectItem(ComPtr<IMRDataItem> &Item)
{
    return Guarded(FTree, [&] { Item = TwinOf(FTree->GetProjectItem()); });
}

HRESULT TMRDataTree::removeItem(const ComPtr<IMRDataItem> &Item)
{
    return Guarded(FTree, [&] { FTree->RemoveDataItem(Item.get()); });
}

HRESULT TMRDataTree::getNewItemName(const QString &Path, QString &Name)
{
    return Guarded(FTree, [&] { Name = FTree->GetNewItemName(Path); });
}

HRESULT TMRDataTree::isMirelBlock(const ComPtr<IUnknown> &Entry, bool &Value)
{
    return Guarded(FTree, [&] { Value = TDataTree_::IsMirelBlock(Entry); });
}

HRESULT TMRDataTree::isOpenBlock(const QString &Path, bool &Value)
{
    return Guarded(FTree, [&] { Value = FTree->IsOpenBlock(Path); });
}

HRESULT TMRDataTree::dataCount(qint32 &Value)
{
    return Guarded(FTree, [&] {
        const ComPtr<ITDataCollection> collection = FTree->GetDataCollection();
        Value = collection ? collection->count() : 0;
    });
}

HRESULT TMRDataTree::dataRestriction(qint32 &Value)
{
    return Guarded(FTree, [&] { Value = FTree->DataRestriction; });
}

HRESULT TMRDataTree::setDataRestriction(qint32 Value)
{
    return Guarded(FTree, [&] { FTree->DataRestriction = Value; });
}

HRESULT TMRDataTree::addGrid(const QString &Caption, qint32 CSID, double HOrigin, double VOrigin, double HSize,
                             double VSize, ComPtr<IMRDataItem> &Item)
{
    return Guarded(FTree, [&] {
        Item = {};
        if (HSize > 0 && VSize > 0)
            Item = TwinOf(FTree->AddGrid(Caption, CSID, HOrigin, VOrigin, HSize, VSize));
    });
}

HRESULT TMRDataTree::addFolder(const QString &Caption, ComPtr<IMRDataItem> &Item)
{
    return Guarded(FTree, [&] { Item = TwinOf(FTree->AddFolder(Caption)); });
}

HRESULT TMRDataTree::beginUpdate()
{
    return Guarded(FTree, [&] { FTree->BeginUpdate(); });
}

HRESULT TMRDataTree::endUpdate()
{
    return Guarded(FTree, [&] { FTree->EndUpdate(); });
}

HRESULT TMRDataItem::caption(QString &Value)
{
    return Guarded(FItem, [&] { Value = FItem->GetCaption(); });
}

HRESULT TMRDataItem::setCaption(const QString &Value)
{
    return Guarded(FItem, [&] { FItem->SetCaption(Value); });
}

HRESULT TMRDataItem::remove()
{
    // The item may be freed by its removal: nothing of it is touched afterwards.
    return Guarded(FItem, [&] { FItem->Remove(); });
}

HRESULT TMRDataItem::kind(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->Kind; });
}

HRESULT TMRDataItem::connectStatus(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->GetConnectStatus(); });
}

HRESULT TMRDataItem::connectData()
{
    return Guarded(FItem, [&] { FItem->ConnectData(true); });
}

HRESULT TMRDataItem::disconnectData()
{
    return Guarded(FItem, [&] { FItem->DisconnectData(true); });
}

HRESULT TMRDataItem::fullPath(QString &Value)
{
    return Guarded(FItem, [&] { Value = FItem->GetFullPath(); });
}

HRESULT TMRDataItem::sourcePath(QString &Value)
{
    return Guarded(FItem, [&] { Value = FItem->GetSourcePath(); });
}

HRESULT TMRDataItem::isDatabase(bool &Value)
{
    return Guarded(FItem, [&] { Value = FItem->IsDatabase(); });
}

HRESULT TMRDataItem::isRaster(bool &Value)
{
    return Guarded(FItem, [&] { Value = FItem->IsRaster(); });
}

HRESULT TMRDataItem::editStatus(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->EditStatus; });
}

HRESULT TMRDataItem::setEditStatus(qint32 Value)
{
    return Guarded(FItem, [&] { FItem->EditStatus = Value; });
}

HRESULT TMRDataItem::Data(ComPtr<IUnknown> &Entry)
{
    return Guarded(FItem, [&] { Entry = FItem->Entry; });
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
    return Guarded(FTree, [&] {
        ComPtr<IUnknown> entry;
        FTree->AfterLoadDatabase(Flag, Provider, IdDB, Path, DBName, entry);
        RetValue = ShowLoaded(FTree, entry, (Flag & 1) != 0);
    });
}

HRESULT TMRDataTree::afterLoadFileForEdit(qint32 Flag, const QString &FileName, qint32 IdDB, qint32 ChangeEditDB,
                                          const QString &DBName, ComPtr<IMRDataItem> &RetValue)
{
    RetValue = {};
    return Guarded(FTree, [&] {
        ComPtr<IUnknown> entry;
        FTree->AfterLoadFileForEdit(Flag, FileName, IdDB, ChangeEditDB, DBName, entry);
        RetValue = ShowLoaded(FTree, entry, true);
    });
}

HRESULT TMRDataTree::afterLoadSHPForEdit(qint32 Flag, const QString &SHPFolder, qint32 IdDB, qint32 ChangeEditDB,
                                         const QString &DBName, ComPtr<IMRDataItem> &DataItem)
{
    DataItem = {};
    return Guarded(FTree, [&] {
        ComPtr<IUnknown> entry;
        FTree->AfterLoadSHPForEdit(Flag, SHPFolder, IdDB, ChangeEditDB, DBName, entry);
        DataItem = ShowLoaded(FTree, entry, true);
    });
}

HRESULT TMRDataTree::afterNewTable(const QString &TableName, ComPtr<IMRDataItem> &DataItem)
{
    DataItem = {};
    return Guarded(FTree, [&] { DataItem = TwinOf(FTree->AfterNewTable(TableName)); });
}

HRESULT TMRDataTree::afterRenameTable(qint32 TableID, const QString &OldName)
{
    return Guarded(FTree, [&] { FTree->AfterRenameTable(TableID, OldName); });
}

HRESULT TMRDataTree::changeCoordSystemID(qint32 Flag, const ComPtr<IMRDataItem> &Database, qint32 CSID,
                                         qint32 &RetValue)
{
    RetValue = 1;
    return Guarded(FTree, [&] { RetValue = FTree->ChangeCoordSystemID(Flag, Database, CSID); });
}

HRESULT TMRDataTree::addDataByMirelIni(qint32 Flags, const QString &FileName, HRESULT &RetValue)
{
    RetValue = E_UNEXPECTED;
    return Guarded(FTree, [&] { RetValue = FTree->AddDataByMirelIni(Flags, FileName); });
}

HRESULT TMRDataTree::newTableName(const QString &OldName, QString &NewName, HRESULT &RetValue)
{
    NewName.clear();
    RetValue = E_INVALIDARG;
    return Guarded(FTree, [&] {
        FTree->NewTableName(OldName, NewName);
        RetValue = NewName.isEmpty() ? E_INVALIDARG : S_OK;
    });
}

HRESULT TMRDataTree::readyForQuery(bool &Value)
{
    Value = false;
    return Guarded(FTree, [&] { Value = FTree->ReadyForQuery(); });
}

HRESULT TMRDataTree::isOpenEditableData(bool &Value)
{
    Value = false;
    return Guarded(FTree, [&] { Value = FTree->IsOpenEditableData(); });
}

HRESULT TMRDataTree::TestCondition(const OleVariant &Name, qint32 &RetValue)
{
    RetValue = 0;
    return Guarded(FTree, [&] { RetValue = FTree->TestCondition(VarToStr(Name)) ? 1 : 0; });
}

// ---------------------------------------------------------------------------------------------------------------
// Panel, selection and the validity queries of the data tree

HRESULT TMRDataTree::show()
{
    return Guarded(FTree, [&] { FTree->Show(); });
}

HRESULT TMRDataTree::showDataList()
{
    return Guarded(FTree, [&] { FTree->ShowDataList(); });
}

HRESULT TMRDataTree::selected(ComPtr<IMRDataItem> &Value)
{
    Value = {};
    return Guarded(FTree, [&] { Value = TwinOf(FTree->GetSelectedItem()); });
}

HRESULT TMRDataTree::setSelected(const ComPtr<IMRDataItem> &Value)
{
    return Guarded(FTree, [&] {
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

HRESULT TMRDataTree::validSelectedForExportToBLK(qint32 &Value)
{
    Value = 0;
    return Guarded(FTree, [&] { Value = FTree->ValidSelectedForExportToBLK() ? 1 : 0; });
}

HRESULT TMRDataTree::validSelectedForExportToSHP(qint32 &Value)
{
    Value = 0;
    return Guarded(FTree, [&] { Value = FTree->ValidSelectedForExportToSHP() ? 1 : 0; });
}

HRESULT TMRDataTree::validSelectedItemForNewDBWindow(qint32 &Value)
{
    Value = 0;
    return Guarded(FTree, [&] { Value = FTree->ValidSelectedItemForNewDBWindow() ? 1 : 0; });
}

// ---------------------------------------------------------------------------------------------------------------
// Item operations

HRESULT TMRDataItem::changeCaption()
{
    return Guarded(FItem, [&] { FItem->ChangeCaption(); });
}

HRESULT TMRDataItem::CSID(qint32 &Value)
{
    Value = 0;
    return Guarded(FItem, [&] { Value = FItem->GetCSID(); });
}

HRESULT TMRDataItem::findFolder(const QString &FolderName, qint32 CaseSensitive, qint32 Recurse,
                                ComPtr<IMRDataItem> &RetValue)
{
    RetValue = {};
    return Guarded(FItem, [&] { RetValue = TwinOf(FItem->FindFolder(FolderName, CaseSensitive != 0, Recurse != 0)); });
}

HRESULT TMRDataItem::indexOfSourcePath(const QString &SourcePath, qint32 Recurse, ComPtr<IMRDataItem> &RetValue)
{
    RetValue = {};
    return Guarded(FItem, [&] { RetValue = TwinOf(FItem->IndexOfSourcePath(SourcePath, Recurse != 0)); });
}

HRESULT TMRDataItem::dataWithPossiblyLostTables(qint32 &Value)
{
    Value = 0;
    return Guarded(FItem, [&] { Value = FItem->DataWithPossiblyLostTables() ? 1 : 0; });
}

HRESULT TMRDataItem::setPropertiesByDialog()
{
    return Guarded(FItem, [&] { FItem->SetPropertiesByDialog(); });
}

HRESULT TMRDataItem::propertyContainer(OleVariant &Value)
{
    Value = OleVariant();
    return Guarded(FItem, [&] { Value = FItem->PropertyContainer; });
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
    } catch (...) {
        return 0;
    }
}
} // namespace

HRESULT TMRDataTree::editData(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue)
{
    return Guarded(FTree, [&] {
        TDataItem_ *item = ItemOfTree(FTree, DataItem);
        RetValue = item && item->Edit() ? 1 : 0;
    });
}

HRESULT TMRDataTree::badEditedData()
{
    return Guarded(FTree, [&] { FTree->BadEditedData(); });
}

HRESULT TMRDataTree::beforeDropTables(const OleVariant &TableIDs)
{
    if (FTree && !TableIDs.IsArray())
        return E_INVALIDARG;
    return Guarded(FTree, [&] { FTree->BeforeDropTables(TableIDs); });
}

HRESULT TMRDataTree::beginCopyDatabase()
{
    return Guarded(FTree, [&] { FTree->BeginCopyDatabase(); });
}

HRESULT TMRDataTree::beginSaveItems()
{
    return Guarded(FTree, [&] { FTree->BeginSaveItems(); });
}

HRESULT TMRDataTree::endSaveItems()
{
    return Guarded(FTree, [&] { FTree->EndSaveItems(); });
}

HRESULT TMRDataTree::validSelectedItemForSave(qint32 &Value)
{
    return Guarded(FTree, [&] {
        Value = GuardedTest([&] {
            const TDataItem_ *item = FTree->GetSelectedItem();
            return item && item->ValidForSave();
        });
    });
}

HRESULT TMRDataTree::validSelectedItemForSaveAs(qint32 &Value)
{
    return Guarded(FTree, [&] {
        Value = GuardedTest([&] {
            const TDataItem_ *item = FTree->GetSelectedItem();
            return item && item->ValidForSaveAs();
        });
    });
}

HRESULT TMRDataTree::legendItemSetPropertiesByDialog(const ComPtr<IMRDataItem> &DataItem, qint32 &)
{
    return Guarded(FTree, [&] {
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
    return Guarded(FItem, [&] { RetValue = FItem->IsDatabase() && FItem->Edit() ? 1 : 0; });
}

HRESULT TMRDataItem::isEditedItem(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->IsEditedItem() ? 1 : 0; });
}

HRESULT TMRDataItem::isTableInEditedDB(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->IsTableInEditedDB() ? 1 : 0; });
}

HRESULT TMRDataItem::isSHPForEdit(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->IsSHPForEdit() ? 1 : 0; });
}

HRESULT TMRDataItem::possibleExportToSHP(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->PossibleExportToSHP() ? 1 : 0; });
}

HRESULT TMRDataItem::readyForEdit(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->ReadyForEdit() ? 1 : 0; });
}

HRESULT TMRDataItem::changedItemsCount(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->ChangedItemsCount(); });
}

HRESULT TMRDataItem::changed(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->ChangedItemsCount() > 0 ? 1 : 0; });
}

HRESULT TMRDataItem::unsavedItemsCount(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->UnsavedItemsCount(); });
}

HRESULT TMRDataItem::updateUnsavedItems()
{
    return Guarded(FItem, [&] { FItem->UpdateUnsavedItems(); });
}

HRESULT TMRDataItem::saveDialog(qint32 &RetValue)
{
    return Guarded(FItem, [&] { RetValue = FItem->SaveDialog(); });
}

HRESULT TMRDataItem::saveNextItem()
{
    return Guarded(FItem, [&] { FItem->SaveNextItem(); });
}
