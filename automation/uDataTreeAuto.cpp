// The data tree's twin: the object, the panel and the tree's state, selection and lookup, the tests, names,
// creating, changing and removing items, and its late binding. The openers are in uDataTreeOpeners.cpp, the items'
// twin in uDataItemAuto.cpp.
#include "automation/uDataTreeAuto.h"

#include "automation/uAutomationHost.h"
#include "datatree/uDataTree.h"
#include "foundation/uVariantTools.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include <QDockWidget>

// Carries calls from automation clients to the data tree and hands tree items back as their twins.
// The HRESULT members run their work in a lambda under Guard or GetValue, which first passes FTree
// through Need and then delegates to the tree, the application host or a map window. Items leave
// through DataItemTwin, and items that clients pass in come back through DataItemOfTree, which
// drops those of another tree. RegisterDataTreeTwins fills the hooks that produce the twins, and
// DispatchBinding maps numeric ids to the interface members for late-bound calls.
ComPtr<IMRDataItem> DataItemTwin(TDataItem_ *Item)
{
    // A null item gives an empty pointer, so a lookup that finds nothing can be passed straight in
    // and reaches the client as an empty item.
    return Item ? Item->Automation : ComPtr<IMRDataItem>();
}

// Turns a client's twin back into the item behind it, but only if that item belongs to Tree. An
// empty twin, a twin with no item, a null Tree and an item of another tree all give nullptr, so
// callers have one case to test. The returned pointer is borrowed and must not be deleted.
TDataItem_ *DataItemOfTree(const TDataTree_ *Tree, const ComPtr<IMRDataItem> &Twin)
{
    TDataItem_ *item = Twin ? Twin->DataItem() : nullptr;
    // The comparison of owners keeps a client that holds items of two trees from editing or
    // selecting an item of one through the other.
    return item && Tree && item->Tree == Tree ? item : nullptr;
}

// Decides by kind alone whether an item may be removed. get_canDeleteSelectedItem and removeItem
// both ask here, so what a client is told and what removal accepts rest on the same list.
bool DataItemKindRemovable(qint32 Kind)
{
    switch (Kind) {
    case di_project:
    case di_table:
    case di_AnotDB:
    case di_AnotLayer:
    case di_folderInDB:
        return false;
    // Kinds not listed above count as removable, so a new kind that must stay in the tree has to
    // be added to the refusing cases.
    default:
        return true;
    }
}

// Installs the makers as static members of the tree and item classes, so code that needs a twin
// gets it as an interface pointer and does not have to name TMRDataTree or TMRDataItem. Each call
// of a maker creates a new object, owned by the ComPtr it returns.
void RegisterDataTreeTwins()
{
    TDataTree_::TwinMaker = [] { return ComPtr<IMRDataTree>(new TMRDataTree); };
    TDataItem_::TwinMaker = [] { return ComPtr<IMRDataItem>(new TMRDataItem); };
}

TAutoObjectFactory &TMRDataTree::ClassFactory()
{
    // A function-local static is built on the first call. The constructor below passes
    // ClassFactory() to its base, so the factory exists before the first object is complete,
    // whatever the order of static initialisation across the program.
    static TAutoObjectFactory factory("MRDataTree", [] { return new TMRDataTree; });
    return factory;
}

TMRDataTree::TMRDataTree()
    : TAutoObject(ClassFactory(), TSinkMode::Single)
{
}

// The name may arrive as any variant and is turned into text before the tree looks at it. The
// tree's yes or no becomes 1 or 0.
HRESULT TMRDataTree::TestCondition(const OleVariant &Name, qint32 &RetValue)
{
    // Set before the guarded part, so the caller reads 0 if the test does not run to its end.
    RetValue = 0;
    return Guard([&] { Need(FTree); RetValue = FTree->TestCondition(VarToStr(Name)) ? 1 : 0; });
}

// ---------------------------------------------------------------------------------------------------------------
// The panel and the tree's state

HRESULT TMRDataTree::show()
{
    return Guard([&] { Need(FTree)->Show(); });
}

// The visible state is asked of the application host, not of the panel. Without a host the answer
// is 0, and any non-zero answer of the host is reduced to 1.
HRESULT TMRDataTree::get_visible(OleVariant &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = ApplicationHost(Need(FTree)->Application);
        return OleVariant::FromI4(app && app->GetVisibleDataTree() != 0 ? 1 : 0);
    });
}

HRESULT TMRDataTree::put_visible(const OleVariant &Value)
{
    return Guard([&] {
        // The variant is converted before the tree or the host is touched, so a value that fails
        // to convert changes nothing.
        const bool shown = VariantToBool(Value);
        if (IAutomationHost *app = ApplicationHost(Need(FTree)->Application))
            app->SetVisibleDataTree(shown ? 1 : 0);
    });
}

// Leaves the flip to the host, so a client need not read the state and write it back. Without a
// host nothing happens.
HRESULT TMRDataTree::invertVisible()
{
    return Guard([&] {
        if (IAutomationHost *app = ApplicationHost(Need(FTree)->Application))
            app->InvertVisibleDataTree();
    });
}

// Hides the dock widget directly instead of going through the host as put_visible does. The widget
// is only hidden, not destroyed, so the tree and its items stay as they are. A tree without a
// panel is left alone.
HRESULT TMRDataTree::close()
{
    return Guard([&] {
        if (QDockWidget *panel = Need(FTree)->Panel)
            panel->setVisible(false);
    });
}

// Answers 1 whatever a client has written: after put_stayOnTop with 0, the next read still gives
// 1.
HRESULT TMRDataTree::get_stayOnTop(OleVariant &Value)
{
    return GetValue(Value, [&] { Need(FTree); return OleVariant::FromI4(1); });
}

HRESULT TMRDataTree::put_stayOnTop(const OleVariant &Value)
{
    // The panel always stays on top of the main form: the value is read and has no further effect.
    return Guard([&] { Need(FTree); (void)VariantToBool(Value); });
}

// As with stayOnTop, the answer is a constant 1 and does not follow what was put.
HRESULT TMRDataTree::get_docktable(OleVariant &Value)
{
    return GetValue(Value, [&] { Need(FTree); return OleVariant::FromI4(1); });
}

HRESULT TMRDataTree::put_docktable(const OleVariant &Value)
{
    // The panel is always dockable.
    return Guard([&] { Need(FTree); (void)VariantToBool(Value); });
}

HRESULT TMRDataTree::get_dataRestriction(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FTree)->DataRestriction; });
}

// Stores the value as given, with no check of its range and no refresh from here. It matters
// later, when removeItem leaves the final decision to the tree.
HRESULT TMRDataTree::put_dataRestriction(qint32 Value)
{
    return Guard([&] { Need(FTree)->DataRestriction = Value; });
}

// Reads as 0 at all times, so a client that writes 5 and reads the property back gets 0.
HRESULT TMRDataTree::get_flagValue(qint32 &Value)
{
    return GetValue(Value, [&] { Need(FTree); return 0; });
}

HRESULT TMRDataTree::put_flagValue(qint32)
{
    // Clients may write the value; the tree keeps no such flag.
    return Guard([&] { Need(FTree); });
}

// Answers an empty variant rather than an error, so a client can read the property and find
// nothing in it.
HRESULT TMRDataTree::get_copiedLibs(OleVariant &Value)
{
    return GetValue(Value, [&] { Need(FTree); return OleVariant(); });
}

HRESULT TMRDataTree::get_supportedDGN8(qint32 &Value)
{
    return GetValue(Value, [&] { Need(FTree); return 1; });
}

// Passed straight on to the tree. The twin keeps no count of open updates, so pairing each call
// with endUpdate is up to the client.
HRESULT TMRDataTree::beginUpdate()
{
    return Guard([&] { Need(FTree)->BeginUpdate(); });
}

HRESULT TMRDataTree::endUpdate()
{
    return Guard([&] { Need(FTree)->EndUpdate(); });
}

// Paired with endSaveItems in the same way: the twin does not check that the two calls balance or
// come in order.
HRESULT TMRDataTree::beginSaveItems()
{
    return Guard([&] { Need(FTree)->BeginSaveItems(); });
}

HRESULT TMRDataTree::endSaveItems()
{
    return Guard([&] { Need(FTree)->EndSaveItems(); });
}

HRESULT TMRDataTree::beginCopyDatabase()
{
    return Guard([&] { Need(FTree)->BeginCopyDatabase(); });
}

HRESULT TMRDataTree::badEditedData()
{
    return Guard([&] { Need(FTree)->BadEditedData(); });
}

HRESULT TMRDataTree::showDataList()
{
    return Guard([&] { Need(FTree)->ShowDataList(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Selection and lookup

HRESULT TMRDataTree::get_selected(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { return DataItemTwin(Need(FTree)->GetSelectedItem()); });
}

// Makes the given item the selected one and brings it into view. An empty twin, an item of another
// tree, or an item without a node leaves the present selection alone, so this property cannot be
// used to clear it.
HRESULT TMRDataTree::put_selected(const ComPtr<IMRDataItem> &Value)
{
    return Guard([&] {
        Need(FTree);
        TDataItem_ *item = DataItemOfTree(FTree, Value);
        if (!item || !item->Node || !FTree->TreeView)
            return;
        // Walks from the node's parent up to the root and opens each level, so that the selected
        // row is not hidden inside a collapsed branch. A top-level node has no parent and skips
        // the loop.
        for (QTreeWidgetItem *parent = item->Node->parent(); parent; parent = parent->parent())
            parent->setExpanded(true);
        FTree->TreeView->SetSelected(item->Node);
        FTree->TreeView->scrollToItem(item->Node);
        // Comes last, so that whatever reacts to the notice finds the new selection already in
        // place.
        FTree->NotifySelected();
    });
}

namespace {
// The selected item when it is of Kind; but for folders only when it holds a data entry.
ComPtr<IMRDataItem> SelectedOfKind(const TDataTree_ *Tree, qint32 Kind)
{
    // Both tests must pass before a twin is given out. With Kind di_raster, a selected raster that
    // has an Entry is returned, one whose Entry is null gives an empty result, and a selected
    // table fails on its kind. A selected folder asked for as di_folder is returned without a look
    // at Entry.
    TDataItem_ *item = Tree->GetSelectedItem();
    if (!item || item->Kind != Kind)
        return {};
    // Folders carry no data entry: they are found by their kind alone.
    if (Kind != di_folder && !item->Entry)
        return {};
    return DataItemTwin(item);
}
} // namespace

HRESULT TMRDataTree::get_selectedDatabase(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { return SelectedOfKind(Need(FTree), di_database); });
}

HRESULT TMRDataTree::get_selectedRaster(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { return SelectedOfKind(Need(FTree), di_raster); });
}

HRESULT TMRDataTree::get_selectedTable(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { return SelectedOfKind(Need(FTree), di_table); });
}

HRESULT TMRDataTree::get_selectedGrid(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { return SelectedOfKind(Need(FTree), di_grid); });
}

HRESULT TMRDataTree::get_selectedMapSheet(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { return SelectedOfKind(Need(FTree), di_mapSheet); });
}

// The one caller of SelectedOfKind that passes di_folder, and so the one whose result may have no
// data entry behind it.
HRESULT TMRDataTree::get_selectedFolder(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { return SelectedOfKind(Need(FTree), di_folder); });
}

// Reads the tree's separate SelectedInList field, which need not be the item that get_selected
// returns.
HRESULT TMRDataTree::get_selectedInList(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { return DataItemTwin(Need(FTree)->SelectedInList); });
}

// The editing components keep no block selection of their own in this program.
HRESULT TMRDataTree::get_selectedBlock(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { Need(FTree); return ComPtr<IMRDataItem>(); });
}

HRESULT TMRDataTree::get_selectedEditedBlock(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { Need(FTree); return ComPtr<IMRDataItem>(); });
}

HRESULT TMRDataTree::get_selectedAnotTableInEditedBlock(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { Need(FTree); return ComPtr<IMRDataItem>(); });
}

HRESULT TMRDataTree::get_selectedTableInEditedBlock(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { Need(FTree); return ComPtr<IMRDataItem>(); });
}

HRESULT TMRDataTree::get_editedItem(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { return DataItemTwin(Need(FTree)->EditedItem); });
}

// A narrower form of get_editedItem: the edited item is returned only when its
// DataWithPossiblyLostTables test holds, so an empty result does not mean that nothing is being
// edited.
HRESULT TMRDataTree::get_editedItemFG(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] {
        TDataItem_ *edited = Need(FTree)->EditedItem;
        return edited && edited->DataWithPossiblyLostTables() ? DataItemTwin(edited) : ComPtr<IMRDataItem>();
    });
}

HRESULT TMRDataTree::get_projectItem(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { return DataItemTwin(Need(FTree)->ProjectItem()); });
}

// Calls GetProjectItem, while the property above calls ProjectItem. These are two different tree
// methods, so do not fold the two members into one without comparing them.
HRESULT TMRDataTree::getProjectItem(ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] { return DataItemTwin(Need(FTree)->GetProjectItem()); });
}

// Works in two steps: the tree finds the raster's data entry by name, then the item that holds
// this entry. An empty result can mean that the name is unknown or that no item holds the entry.
HRESULT TMRDataTree::findRasterByName(const QString &Raster, ComPtr<IMRDataItem> &ReValue)
{
    return GetValue(ReValue, [&] {
        const ComPtr<ITRasterEntry> entry = Need(FTree)->FindRasterByName(Raster);
        // The entry is converted to its ITDataEntry base before it is wrapped as IUnknown, which
        // fixes the interface pointer that FindByEntry receives. A different base could give a
        // different address for the same object.
        return entry ? DataItemTwin(FTree->FindByEntry(ComPtr<IUnknown>(static_cast<ITDataEntry *>(entry.get()))))
                     : ComPtr<IMRDataItem>();
    });
}

HRESULT TMRDataTree::findMirelBlock(const QString &Path, ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] { return DataItemTwin(Need(FTree)->FindMirelBlock(Path)); });
}

HRESULT TMRDataTree::indexOfCacheDatabaseID(qint32 CacheDatabaseID, ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] { return DataItemTwin(Need(FTree)->IndexOfCacheDatabaseID(CacheDatabaseID)); });
}

HRESULT TMRDataTree::indexOfCacheTableID(qint32 CacheTableID, ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] { return DataItemTwin(Need(FTree)->IndexOfCacheTableID(CacheTableID)); });
}

// ---------------------------------------------------------------------------------------------------------------
// Tests and counts

namespace {
// The guarded validity tests answer 0 instead of failing; the failure goes to the debug log.
template<class F>
qint32 DataTreeGuardedTest(const char *Member, F &&Test)
{
    try {
        return Test() ? 1 : 0;
    } catch (const std::exception &e) {
        PlatformLog(64, QStringLiteral("ITDataTree"),
                    QStringLiteral("%1 - error: %2").arg(QLatin1String(Member), QString::fromUtf8(e.what())));
        return 0;
    }
}
} // namespace

// Judges by kind only. A 1 is no promise that removeItem will succeed, since the tree can still
// refuse there. With nothing selected the answer is 0.
HRESULT TMRDataTree::get_canDeleteSelectedItem(qint32 &Value)
{
    return GetValue(Value, [&] {
        const TDataItem_ *item = Need(FTree)->GetSelectedItem();
        return item && DataItemKindRemovable(item->Kind) ? 1 : 0;
    });
}

// Runs without DataTreeGuardedTest, so an exception in the tree's check is not turned into a 0
// here, unlike in the two save tests below.
HRESULT TMRDataTree::get_validCurrentObjectForEdit(qint32 &Value)
{
    return GetValue(Value, [&] {
        const TDataItem_ *item = Need(FTree)->GetSelectedItem();
        return item && FTree->ValidDataItemForEditing(item) ? 1 : 0;
    });
}

HRESULT TMRDataTree::get_validSelectedItemForSave(qint32 &Value)
{
    return GetValue(Value, [&] {
        // Stands outside the guarded test on purpose of order: a twin without a tree must not be
        // reported as a plain 0. The test below then uses FTree directly.
        Need(FTree);
        return DataTreeGuardedTest("validSelectedItemForSave", [&] {
            const TDataItem_ *item = FTree->GetSelectedItem();
            return item && item->ValidForSave();
        });
    });
}

HRESULT TMRDataTree::get_validSelectedItemForSaveAs(qint32 &Value)
{
    return GetValue(Value, [&] {
        Need(FTree);
        return DataTreeGuardedTest("validSelectedItemForSaveAs", [&] {
            const TDataItem_ *item = FTree->GetSelectedItem();
            return item && item->ValidForSaveAs();
        });
    });
}

HRESULT TMRDataTree::get_validSelectedItemForNewDBWindow(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FTree)->ValidSelectedItemForNewDBWindow()); });
}

HRESULT TMRDataTree::get_validSelectedForExportToBLK(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FTree)->ValidSelectedForExportToBLK()); });
}

HRESULT TMRDataTree::get_validSelectedForExportToSHP(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FTree)->ValidSelectedForExportToSHP()); });
}

// The tree keeps no table groups.
HRESULT TMRDataTree::get_validSelecForCreateTableGroup(qint32 &Value)
{
    return GetValue(Value, [&] { Need(FTree); return 0; });
}

HRESULT TMRDataTree::get_validSelecForDeleteTableGroup(qint32 &Value)
{
    return GetValue(Value, [&] { Need(FTree); return 0; });
}

HRESULT TMRDataTree::get_isOpenEditableData(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FTree)->IsOpenEditableData()); });
}

HRESULT TMRDataTree::get_readyForQuery(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FTree)->ReadyForQuery()); });
}

HRESULT TMRDataTree::get_dataCount(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FTree)->DataCount(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Names and identity

HRESULT TMRDataTree::newTableName(const QString &OldName, QString &NewName, HRESULT &RetValue)
{
    // Cleared first, so that text left in the caller's string cannot be taken for a new name by
    // the isEmpty test below.
    NewName.clear();
    RetValue = S_OK;
    return Guard([&] {
        Need(FTree)->NewTableName(OldName, NewName);
        RetValue = NewName.isEmpty() ? E_INVALIDARG : S_OK;
    });
}

HRESULT TMRDataTree::getNewItemName(const QString &FileName, QString &RetValue)
{
    return GetValue(RetValue, [&] { return Need(FTree)->GetNewItemName(FileName); });
}

// S_FALSE is a success code too, so a caller has to compare RetValue with S_OK; a SUCCEEDED test
// would take a closed block for an open one.
HRESULT TMRDataTree::isOpenBlock(const QString &Path, HRESULT &RetValue)
{
    return GetValue(RetValue, [&] { return Need(FTree)->IsOpenBlock(Path) ? S_OK : S_FALSE; });
}

// RetValue has four outcomes: S_OK and S_FALSE for yes and no, E_INVALIDARG for an empty pointer
// or an object that is not an ITDataEntry, and E_UNEXPECTED when the check throws.
HRESULT TMRDataTree::isMirelBlock(const ComPtr<IUnknown> &Data, HRESULT &RetValue)
{
    return GetValue(RetValue, [&]() -> HRESULT {
        Need(FTree);
        if (!Data || !Data.query<ITDataEntry>())
            return E_INVALIDARG;
        // The exception is caught here so that it ends up in RetValue and in the log, instead of
        // leaving the lambda and failing the whole call.
        try {
            return TDataTree_::IsMirelBlock(Data) ? S_OK : S_FALSE;
        } catch (const std::exception &e) {
            PlatformLog(64, QStringLiteral("ITDataTree"),
                        QStringLiteral("isMirelBlock - error: ") + QString::fromUtf8(e.what()));
            return E_UNEXPECTED;
        }
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Creating items

HRESULT TMRDataTree::addFolder(const QString &Caption, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] { return DataItemTwin(Need(FTree)->AddFolder(Caption)); });
}

HRESULT TMRDataTree::createFolder(ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] { return DataItemTwin(Need(FTree)->CreateFolder()); });
}

HRESULT TMRDataTree::addGrid(const QString &Caption, double HOrigin, double VOrigin, double HSize, double VSize,
                             qint32 CSID, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        Need(FTree);
        // Written as a negated test so that NaN is refused along with zero and negative sizes,
        // because comparisons with NaN are false. For example, sizes 100 and 0 create nothing and
        // give an empty item.
        if (!(HSize > 0 && VSize > 0))
            return ComPtr<IMRDataItem>();
        // The order of arguments changes here: the client passes CSID last, the tree takes it
        // right after the caption.
        return DataItemTwin(FTree->AddGrid(Caption, CSID, HOrigin, VOrigin, HSize, VSize));
    });
}

HRESULT TMRDataTree::addGridEx(double HOrigin, double VOrigin, double HSize, double VSize, qint32 CSID,
                               qint32 ByCursor, ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        Need(FTree);
        // Zero means the origin comes from the arguments alone and the grid goes through addGrid;
        // any other value takes the tree's AddGridEx path further down. Sizes 1000 and 500 give
        // the caption "1,000.000 x 500.000" where the comma groups thousands and the point marks
        // decimals.
        if (ByCursor == 0) {
            // Named by its sizes in the user's number format.
            const QString caption = FormatFloat(QStringLiteral("#,##0.000"), HSize) + QStringLiteral(" x ")
                                    + FormatFloat(QStringLiteral("#,##0.000"), VSize);
            ComPtr<IMRDataItem> grid;
            // addGrid reports failure as an HRESULT, and OleCheck turns a failing one back into an
            // exception so that the outer GetValue sees it. Refused sizes are not a failure: grid
            // then stays empty and is returned so.
            OleCheck(addGrid(caption, HOrigin, VOrigin, HSize, VSize, CSID, grid));
            return grid;
        }
        // addGrid is not called on this path, so its size check is repeated here.
        if (!(HSize > 0 && VSize > 0))
            return ComPtr<IMRDataItem>();
        return DataItemTwin(FTree->AddGridEx(FTree->LangText(QStringLiteral("txGrid"), QStringLiteral("Grid")), CSID,
                                             HOrigin, VOrigin, HSize, VSize));
    });
}

// The parameters go both ways: they fill the dialog at the start and carry the user's choices
// back. RetValue is 1 only when the dialog was accepted.
HRESULT TMRDataTree::getGridByDialog(double &HOrigin, double &VOrigin, double &HSize, double &VSize, qint32 &CSID,
                                     qint32 &ByCursor, qint32 &RetValue)
{
    RetValue = 0;
    return Guard([&] {
        Need(FTree);
        // The dialog works on copies, so when it is cancelled, or an exception ends the call, the
        // caller's values stay as they were and RetValue stays 0.
        double h = HOrigin, v = VOrigin, hs = HSize, vs = VSize;
        qint32 cs = CSID;
        bool byCursor = ByCursor != 0;
        if (!FTree->GetGridByDialog(h, v, hs, vs, cs, byCursor))
            return;
        HOrigin = h, VOrigin = v, HSize = hs, VSize = vs, CSID = cs, ByCursor = byCursor ? 1 : 0;
        RetValue = 1;
    });
}

HRESULT TMRDataTree::addMapSheetByDialog(ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] { return DataItemTwin(Need(FTree)->AddMapSheetByDialog()); });
}

HRESULT TMRDataTree::addMapSheetByParams(const QString &Description, const QString &SheetType,
                                         const QString &SheetSubtype, qint32 ScaleNumber,
                                         ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        return DataItemTwin(Need(FTree)->AddMapSheetByParams(Description, SheetType, SheetSubtype, ScaleNumber));
    });
}

HRESULT TMRDataTree::addDataByMirelIni(qint32 Flags, const QString &FileName, HRESULT &RetValue)
{
    // Remains in place if the call throws before the assignment below, so the caller does not read
    // a stale or successful code.
    RetValue = E_UNEXPECTED;
    return Guard([&] { RetValue = Need(FTree)->AddDataByMirelIni(Flags, FileName); });
}

// ---------------------------------------------------------------------------------------------------------------
// Changing and removing

HRESULT TMRDataTree::editData(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue)
{
    return GetValue(RetValue, [&] {
        TDataItem_ *item = DataItemOfTree(Need(FTree), DataItem);
        return item && item->Edit() ? 1 : 0;
    });
}

// Only an empty twin counts as a bad argument. An item of another tree, a kind that must stay and
// a refusal by the tree all give S_FALSE, which SUCCEEDED accepts, so only S_OK means that the
// item was removed.
HRESULT TMRDataTree::removeItem(const ComPtr<IMRDataItem> &Item, HRESULT &RetValue)
{
    return GetValue(RetValue, [&]() -> HRESULT {
        Need(FTree);
        if (!Item)
            return E_INVALIDARG;
        const TDataItem_ *item = DataItemOfTree(FTree, Item);
        // The kinds an item refuses (parts of a database, the project) and the restriction bits both keep it.
        if (!item || !DataItemKindRemovable(item->Kind))
            return S_FALSE;
        // The tree receives the client's twin, not the item pointer checked above, and its answer
        // is final.
        return FTree->RemoveDataItem(Item.get()) ? S_OK : S_FALSE;
    });
}

// Opens the properties of the legend layer that shows the item, so an item that has no layer in
// the chosen window's legend does nothing. The last parameter is not written.
HRESULT TMRDataTree::legendItemSetPropertiesByDialog(const ComPtr<IMRDataItem> &DataItem, qint32 &)
{
    return Guard([&] {
        TDataItem_ *item = DataItemOfTree(Need(FTree), DataItem);
        TMapWindows_ *windows = FTree->MapWindows();
        // The Count test also protects the fallback below, which takes the window at index 0.
        if (!item || !windows || windows->Count() == 0)
            return;
        IAutomationHost *app = ApplicationHost(FTree->Application);
        // The active map window is preferred; the first one serves when there is no host or no
        // active window. An active window without a legend ends the call and does not lead to the
        // first window.
        TMapWindow_ *window = app ? app->ActiveMapWindow() : nullptr;
        if (!window)
            window = windows->Items(0);
        if (!window || !window->Legend)
            return;
        if (TMapLegendItem_ *layer = window->Legend->ItemByData(item))
            layer->SetPropertiesByDialog();
    });
}

// ---------------------------------------------------------------------------------------------------------------
// What the program does not carry out

HRESULT TMRDataTree::addKMLFile(const QString &, const QString &, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] { Need(FTree); return ComPtr<IMRDataItem>(); });
}

// The refusal is placed in RetValue. The variant meant for output is left untouched, so a client
// should not read it after this call.
HRESULT TMRDataTree::addKMLFiles(qint32, const OleVariant &, const QString &, OleVariant &, HRESULT &RetValue)
{
    return GetValue(RetValue, [&] { Need(FTree); return E_NOTIMPL; });
}

HRESULT TMRDataTree::saveDataInItem(qint32, const OleVariant &, HRESULT &RetValue)
{
    return GetValue(RetValue, [&] { Need(FTree); return E_NOTIMPL; });
}

// Refuses through RetValue; removal of a single item goes through removeItem, which takes the
// twin.
HRESULT TMRDataTree::deleteItem(qint32, const OleVariant &, HRESULT &RetValue)
{
    return GetValue(RetValue, [&] { Need(FTree); return E_NOTIMPL; });
}

HRESULT TMRDataTree::moveNode(qint32, const ComPtr<IMRDataItem> &, const ComPtr<IMRDataItem> &, qint32, qint32,
                              HRESULT &RetValue)
{
    return GetValue(RetValue, [&] { Need(FTree); return E_NOTIMPL; });
}

HRESULT TMRDataTree::deleteTableGroup(const ComPtr<IMRDataItem> &, HRESULT &RetValue)
{
    return GetValue(RetValue, [&] { Need(FTree); return E_NOTIMPL; });
}

HRESULT TMRDataTree::editTableGroups(const ComPtr<IMRDataItem> &, HRESULT &RetValue)
{
    return GetValue(RetValue, [&] { Need(FTree); return E_NOTIMPL; });
}

HRESULT TMRDataTree::closeAtlasDMT(qint32, HRESULT &RetValue)
{
    return GetValue(RetValue, [&] { Need(FTree); return E_NOTIMPL; });
}

// RetValue is a qint32 here, so the code needs a cast and reads as the negative number
// -2147467263, which is E_NOTIMPL, 0x80004001, in signed form.
HRESULT TMRDataTree::closeAll(qint32, qint32 &RetValue)
{
    // Closes nothing: a client learns so rather than reading a success.
    return GetValue(RetValue, [&] { Need(FTree); return qint32(E_NOTIMPL); });
}

HRESULT TMRDataTree::createTableGroup(ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] { Need(FTree); return ComPtr<IMRDataItem>(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Late binding

const TDispatchBinding *TMRDataTree::DispatchBinding() const
{
    // Built once, on the first call, and shared by all objects of the class, so the returned
    // pointer stays valid after an object is gone and must not be freed.
    static const TDispatchBinding binding(
        "IMRDataTree",
        {
            BindFunc<&IMRDataTree::show>(1),
            BindGet<&IMRDataTree::get_visible>(2),
            BindPut<&IMRDataTree::put_visible>(2),
            BindFunc<&IMRDataTree::invertVisible>(3),
            BindFunc<&IMRDataTree::close>(4),
            BindGet<&IMRDataTree::get_stayOnTop>(10),
            BindPut<&IMRDataTree::put_stayOnTop>(10),
            BindGet<&IMRDataTree::get_docktable>(11),
            BindPut<&IMRDataTree::put_docktable>(11),
            BindGet<&IMRDataTree::get_dataRestriction>(12),
            BindPut<&IMRDataTree::put_dataRestriction>(12),
            BindGet<&IMRDataTree::get_flagValue>(245),
            BindPut<&IMRDataTree::put_flagValue>(245),
            BindGet<&IMRDataTree::get_copiedLibs>(238),
            BindGet<&IMRDataTree::get_supportedDGN8>(212),
            BindFunc<&IMRDataTree::beginUpdate>(216),
            BindFunc<&IMRDataTree::endUpdate>(217),
            BindFunc<&IMRDataTree::beginSaveItems>(29),
            BindFunc<&IMRDataTree::endSaveItems>(30),
            BindFunc<&IMRDataTree::beginCopyDatabase>(41),
            BindFunc<&IMRDataTree::badEditedData>(37),
            BindFunc<&IMRDataTree::showDataList>(43),
            BindGet<&IMRDataTree::get_selected>(19),
            BindPut<&IMRDataTree::put_selected>(19),
            BindGet<&IMRDataTree::get_selectedDatabase>(49),
            BindGet<&IMRDataTree::get_selectedRaster>(50),
            BindGet<&IMRDataTree::get_selectedTable>(51),
            BindGet<&IMRDataTree::get_selectedGrid>(52),
            BindGet<&IMRDataTree::get_selectedMapSheet>(53),
            BindGet<&IMRDataTree::get_selectedFolder>(54),
            BindGet<&IMRDataTree::get_selectedInList>(207),
            BindGet<&IMRDataTree::get_selectedBlock>(234),
            BindGet<&IMRDataTree::get_selectedEditedBlock>(235),
            BindGet<&IMRDataTree::get_selectedAnotTableInEditedBlock>(241),
            BindGet<&IMRDataTree::get_selectedTableInEditedBlock>(242),
            BindGet<&IMRDataTree::get_editedItem>(14),
            BindGet<&IMRDataTree::get_editedItemFG>(209),
            BindGet<&IMRDataTree::get_projectItem>(27),
            BindFunc<&IMRDataTree::getProjectItem>(208),
            BindFunc<&IMRDataTree::findRasterByName>(38),
            BindFunc<&IMRDataTree::findMirelBlock>(229),
            BindFunc<&IMRDataTree::indexOfCacheDatabaseID>(205),
            BindFunc<&IMRDataTree::indexOfCacheTableID>(202),
            BindGet<&IMRDataTree::get_canDeleteSelectedItem>(20),
            BindGet<&IMRDataTree::get_validCurrentObjectForEdit>(24),
            BindGet<&IMRDataTree::get_validSelectedItemForSave>(28),
            BindGet<&IMRDataTree::get_validSelectedItemForSaveAs>(32),
            BindGet<&IMRDataTree::get_validSelectedItemForNewDBWindow>(36),
            BindGet<&IMRDataTree::get_validSelectedForExportToBLK>(42),
            BindGet<&IMRDataTree::get_validSelectedForExportToSHP>(44),
            BindGet<&IMRDataTree::get_validSelecForCreateTableGroup>(243),
            BindGet<&IMRDataTree::get_validSelecForDeleteTableGroup>(246),
            BindGet<&IMRDataTree::get_isOpenEditableData>(57),
            BindGet<&IMRDataTree::get_readyForQuery>(48),
            BindGet<&IMRDataTree::get_dataCount>(47),
            BindFunc<&IMRDataTree::newTableName>(33),
            BindFunc<&IMRDataTree::getNewItemName>(63),
            BindFunc<&IMRDataTree::isOpenBlock>(230),
            BindFunc<&IMRDataTree::isMirelBlock>(219),
            BindFunc<&IMRDataTree::addRaster>(5),
            BindFunc<&IMRDataTree::addRasterWithCS>(45),
            BindFunc<&IMRDataTree::addMirelBlock>(8),
            BindFunc<&IMRDataTree::addShapeFile>(15),
            BindFunc<&IMRDataTree::addDGNFile>(39),
            BindFunc<&IMRDataTree::addDGNFile8>(213),
            BindFunc<&IMRDataTree::addDWGFile>(224),
            BindFunc<&IMRDataTree::addMDBFile>(61),
            BindFunc<&IMRDataTree::addGeomediaMDBFile>(203),
            BindFunc<&IMRDataTree::addMapInfoFolder>(58),
            BindFunc<&IMRDataTree::addVYKFile>(210),
            BindFunc<&IMRDataTree::addWFSData>(227),
            BindFunc<&IMRDataTree::addAtlasDMTFile>(228),
            BindFunc<&IMRDataTree::addShapeFile2>(26),
            BindFunc<&IMRDataTree::addMirelBlockEx>(215),
            BindFunc<&IMRDataTree::createMirelBlock>(21),
            BindFunc<&IMRDataTree::addDGNFiles>(40),
            BindFunc<&IMRDataTree::addDGNFiles8>(214),
            BindFunc<&IMRDataTree::addDGNFiles8_2>(222),
            BindFunc<&IMRDataTree::addDWGFiles>(223),
            BindFunc<&IMRDataTree::addShapeFiles>(34),
            BindFunc<&IMRDataTree::addMapInfoFolders>(56),
            BindFunc<&IMRDataTree::addMDBFiles>(62),
            BindFunc<&IMRDataTree::addGeomediaMDBFiles>(204),
            BindFunc<&IMRDataTree::addVYKFiles>(211),
            BindFunc<&IMRDataTree::addMirelBlocks>(17),
            BindFunc<&IMRDataTree::addRasters>(22),
            BindFunc<&IMRDataTree::addRastersWithCS>(220),
            BindFunc<&IMRDataTree::openDataByViewList>(46),
            BindFunc<&IMRDataTree::afterLoadDatabase>(55),
            BindFunc<&IMRDataTree::afterLoadFileForEdit>(226),
            BindFunc<&IMRDataTree::afterLoadSHPForEdit>(9),
            BindFunc<&IMRDataTree::afterLoadSHPForEditEx>(239),
            BindFunc<&IMRDataTree::afterNewTable>(18),
            BindFunc<&IMRDataTree::afterRenameTable>(60),
            BindFunc<&IMRDataTree::beforeDropTables>(59),
            BindFunc<&IMRDataTree::changeCoordSystemID>(225),
            BindFunc<&IMRDataTree::addFolder>(6),
            BindFunc<&IMRDataTree::createFolder>(7),
            BindFunc<&IMRDataTree::addGrid>(16),
            BindFunc<&IMRDataTree::addGridEx>(25),
            BindFunc<&IMRDataTree::getGridByDialog>(23),
            BindFunc<&IMRDataTree::addMapSheetByDialog>(31),
            BindFunc<&IMRDataTree::addMapSheetByParams>(201),
            BindFunc<&IMRDataTree::addWMSServer>(218),
            BindFunc<&IMRDataTree::addDataByMirelIni>(221),
            BindFunc<&IMRDataTree::editData>(13),
            BindFunc<&IMRDataTree::removeItem>(206),
            BindFunc<&IMRDataTree::legendItemSetPropertiesByDialog>(35),
            BindFunc<&IMRDataTree::addKMLFile>(237),
            BindFunc<&IMRDataTree::addKMLFiles>(236),
            BindFunc<&IMRDataTree::saveDataInItem>(231),
            BindFunc<&IMRDataTree::deleteItem>(233),
            BindFunc<&IMRDataTree::moveNode>(240),
            BindFunc<&IMRDataTree::deleteTableGroup>(247),
            BindFunc<&IMRDataTree::editTableGroups>(248),
            BindFunc<&IMRDataTree::closeAtlasDMT>(249),
            BindFunc<&IMRDataTree::closeAll>(232),
            BindFunc<&IMRDataTree::createTableGroup>(244),
        });
    return &binding;
}
