// What a data item answers about its entry (providers, geometry, columns, lost tables), the finders among its
// children, the caption dialog, the WMS disconnection, and the tree's toggling of a node's connection with the
// hand-over of newly connected data to the map windows.
#include "datatree/uDataTree.h"

#include "datatree/uDataTreeHost.h"
#include "datatree/uDataDialogs.h"
#include "datatree/fDataItemInfo.h"
#include "datatree/fDataMgr.h"
#include "foundation/uMirelStatusBar.h"
#include "foundation/fGetString.h"
#include "foundation/uFormPlacement.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRSourceHints.h"
#include "outside/uMREditExecIntf.h"
#include "outside/uMRWmsIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"

#include <QTreeWidget>
#include <array>

namespace {

// The node's data pointer is cast without a check, so the nodes passed here must carry a
// TDataItem_ or nothing.
TDataItem_ *NodeItem(const QTreeWidgetItem *Node)
{
    return Node ? static_cast<TDataItem_ *>(TreeNodeData(Node)) : nullptr;
}

// An entry that is itself a database answers at once, and a table answers its owner. Anything else
// gives nil, which makes the provider tests and IsReadOnly answer false.
ComPtr<ITSimpleFeatureEntry> DatabaseOfEntry(const ComPtr<IUnknown> &Entry)
{
    if (ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>())
        return database;
    if (ComPtr<ITSimpleFeatureTable> table = Entry.query<ITSimpleFeatureTable>())
        return table->database();
    return {};
}

// Compares the whole provider name without regard to case; one match in the list is enough.
bool ProviderOneOf(const ComPtr<IUnknown> &Entry, std::initializer_list<const char *> Providers)
{
    const ComPtr<ITSimpleFeatureEntry> database = DatabaseOfEntry(Entry);
    if (!database)
        return false;
    const QString provider = database->provider();
    for (const char *p : Providers)
        if (AnsiSameText(provider, QString::fromLatin1(p)))
            return true;
    return false;
}

// A data set opened on a table entry; nil for anything that is no table.
ComPtr<ITDataSet> OpenDataSet(const ComPtr<IUnknown> &Entry)
{
    const ComPtr<ITSimpleFeatureTable> table = Entry.query<ITSimpleFeatureTable>();
    if (!table)
        return {};
    ComPtr<ITDataSet> dataSet = CoTDataSet::Create();
    if (!dataSet)
        return {};
    dataSet->open(table);
    return dataSet;
}

// The table of a server's source (WFS, an address) an item stands for; nil for any other. Its data set is not opened
// on the GUI thread: opening counts the table and reads its first record, which a silent server holds as long as it
// keeps silent. Its columns are those the server described when the source connected.
const TSimpleFeatureTable *ServerTableOf(const TDataItem_ &Item)
{
    // The pointer holds no reference of its own, as the temporary ComPtr is released when the
    // statement ends. Use it only while the item's Entry keeps the table alive.
    return Item.ServerTable() ? dynamic_cast<const TSimpleFeatureTable *>(Item.Entry.query<ITSimpleFeatureTable>().get())
                              : nullptr;
}

// Tells the user's own columns from the reserved ones: "_COLOR" fails by its underscore, "Number"
// by the list, which ignores case, while "NAME" passes.
bool IsAttributeField(const QString &Name)
{
    if (Name.isEmpty() || Name.startsWith(QLatin1Char('_')))
        return false;
    for (const char *reserved : {"OGIS_GEOMETRY", "nummer", "number", "cislo"})
        if (AnsiSameText(Name, QString::fromLatin1(reserved)))
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Provider and kind tests

bool TDataItem_::IsDWG() const { return ProviderOneOf(Entry, {"MRDWG.DSO"}); }
bool TDataItem_::IsGeoMedia() const { return ProviderOneOf(Entry, {"MRGDOPRV.DSO"}); }
bool TDataItem_::IsMdbShp() const { return ProviderOneOf(Entry, {"MRMdbShp.DsoDBShp"}); }
bool TDataItem_::IsMapInfo() const { return ProviderOneOf(Entry, {"MROgrPrv.DSO"}); }
bool TDataItem_::IsVYK() const { return ProviderOneOf(Entry, {"MRVYKPrv.DSOVYK"}); }

bool TDataItem_::IsPointTable() const
{
    // Each of the three geometry tests accepts a pair of type codes that lie 3 apart: 1 and 4
    // here, 2 and 5 for lines, 3 and 6 for areas. A type outside 1 to 6 fails all three.
    const qint32 type = GetGeometryType();
    return type == 1 || type == 4;
}

bool TDataItem_::IsLineTable() const
{
    const qint32 type = GetGeometryType();
    return type == 2 || type == 5;
}

bool TDataItem_::IsAreaTable() const
{
    const qint32 type = GetGeometryType();
    return type == 3 || type == 6;
}

bool TDataItem_::IsDGNTextTable() const { return IsDGN() && Kind == di_table && IsTextTable(); }

bool TDataItem_::IsMirelBlockTextTable() const { return IsMirelBlock() && Kind == di_table && IsTextTable(); }

bool TDataItem_::IsReadOnly() const
{
    const ComPtr<ITSimpleFeatureEntry> database = DatabaseOfEntry(Entry);
    // Access state 2 is the one taken as read-only; an item without a database answers false.
    return database && database->accessState() == 2;
}

bool TDataItem_::SupportsDataColorSymbol() const
{
    return Kind == di_table && (IsMirelBlock() || IsVYK() || IsDGN() || IsMapInfo() || IsDWG());
}

// ---------------------------------------------------------------------------------------------------------------
// Columns and records

bool TDataItem_::HasColumn(const QString &Name) const
{
    // For a server's table the described fields settle the answer, and the method returns in this
    // branch either way, so the data set below is never opened for it.
    if (const TSimpleFeatureTable *table = ServerTableOf(*this)) {
        for (const TDataField &f : table->Found().Fields)
            if (AnsiSameText(f.Name, Name))
                return true;
        return false;
    }
    try {
        const ComPtr<ITDataSet> dataSet = OpenDataSet(Entry);
        if (!dataSet)
            return false;
        for (qint32 i = 0; i < dataSet->fieldCount(); ++i)
            if (AnsiSameText(dataSet->field(i).Name, Name))
                return true;
    } catch (...) {
        // A failure is logged and then answered as false, so false can mean either that the column
        // is absent or that the table could not be read.
        DebugLogException(QStringLiteral("TDataItem_.HasColumn"));
    }
    return false;
}

qint32 TDataItem_::GetColorColumnValue(const QString &Column) const
{
    // A server's first record is not waited for: its colour is the default.
    if (ServerTableOf(*this)) {
        qDebug().noquote() << "TDataItem_.GetColorColumnValue: a server's table is not read for" << Column;
        return 0;
    }
    // Failures while opening or listing the fields pass on to the caller.
    const ComPtr<ITDataSet> dataSet = OpenDataSet(Entry);
    // An empty table, a missing column and a failed read all give 0, the same value a record may
    // hold, so the caller cannot tell them apart.
    if (!dataSet || dataSet->recordCount() <= 0)
        return 0;
    bool found = false;
    for (qint32 i = 0; i < dataSet->fieldCount() && !found; ++i)
        found = AnsiSameText(dataSet->field(i).Name, Column);
    if (!found)
        return 0;
    // Only the reading of the record is guarded here. Moving the opening into this block would
    // hide from the caller the failures that now reach it.
    try {
        return dataSet->first() ? qint32(dataSet->asInteger(Column)) : 0;
    } catch (...) {
        return 0;
    }
}

qint32 TDataItem_::GetSymbolColumnValue() const
{
    // Tested first so that no data set is opened for other items. The answer -1 stands for no
    // symbol value, since 0 can come from a record.
    if (Kind != di_table || !IsMirelBlock())
        return -1;
    const ComPtr<ITDataSet> dataSet = OpenDataSet(Entry);
    if (!dataSet || dataSet->recordCount() <= 0)
        return -1;
    try {
        return dataSet->first() ? qint32(dataSet->asInteger(QStringLiteral("_SYMBOL"))) : -1;
    } catch (...) {
        return -1;
    }
}

// Answers true unless it finds a table of entry type 3 that has neither an attribute field nor a
// record; the first such table decides. An item that is no database, a server's database and a
// failed read also answer true.
bool TDataItem_::DataWithPossiblyLostTables() const
{
    const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>();
    if (!database)
        return true;
    try {
        // A server's tables are not read here (see ServerTableOf).
        if (const ComPtr<IMRRemoteSource> remote = database->dataSource().query<IMRRemoteSource>();
            remote && remote->remoteSource())
            return true;
        const ComPtr<ITSimpleFeatureTables> tables = database->tables();
        for (qint32 t = 0; tables && t < tables->count(); ++t) {
            const ComPtr<ITSimpleFeatureTable> table = tables->item(t);
            if (!table || table->entryType() != 3)
                continue;
            const ComPtr<ITDataSet> dataSet = OpenDataSet(ComPtr<IUnknown>(table));
            if (!dataSet)
                continue;
            // Every field counts, the last one too.
            bool attribute = false;
            // Stops at the first attribute field. With the fields OGIS_GEOMETRY and _COLOR the
            // flag stays false, and the record count below decides: 0 records answer false, 1
            // record moves on to the next table.
            for (qint32 i = 0; i < dataSet->fieldCount() && !attribute; ++i)
                attribute = IsAttributeField(dataSet->field(i).Name);
            if (!attribute && dataSet->recordCount() == 0)
                return false;
        }
    } catch (...) {
        DebugLogException(QStringLiteral("TDataItem_.DataWithPossiblyLostTables"));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Navigation and finders

int TDataItem_::GetDescendantCount() const
{
    // The item itself is not counted. Two children, one of them with three leaves, give 1 + 3 + 1
    // = 5. A child node without an item still counts as one.
    int count = 0;
    for (int i = 0; i < GetChildCount(); ++i) {
        ++count;
        if (const TDataItem_ *child = GetChildItem(i))
            count += child->GetDescendantCount();
    }
    return count;
}

// The search does not go below a database: it either matches by name, ignoring case, or ends that
// branch. Without Recurse only the item itself is tested, so a project or a folder then answers
// nil.
TDataItem_ *TDataItem_::FindDatabaseByName(const QString &Name, bool Recurse) const
{
    if (Kind == di_database)
        return AnsiSameText(GetEntryName(), Name) ? const_cast<TDataItem_ *>(this) : nullptr;
    if ((Kind == di_project || Kind == di_folder) && Recurse)
        for (int i = 0; i < GetChildCount(); ++i)
            if (const TDataItem_ *child = GetChildItem(i))
                if (TDataItem_ *found = child->FindDatabaseByName(Name, true))
                    return found;
    return nullptr;
}

TDataItem_ *TDataItem_::FindFolder(const QString &FolderName, bool CaseSensitive, bool Recurse) const
{
    // Keeps the first match found deeper down while the loop goes on, because a direct child has
    // precedence. If child 1 contains a folder "A" and child 3 is itself a folder "A", child 3 is
    // returned.
    TDataItem_ *inSubtree = nullptr;
    for (int i = 0; i < GetChildCount(); ++i) {
        TDataItem_ *child = GetChildItem(i);
        if (!child)
            continue;
        const QString caption = child->GetCaption();
        if (child->Kind == di_folder
            && (CaseSensitive ? caption == FolderName : AnsiSameText(caption, FolderName)))
            return child;
        if (Recurse && !inSubtree && child->HasChildren())
            inSubtree = child->FindFolder(FolderName, CaseSensitive, true);
    }
    return inSubtree;
}

TDataItem_ *TDataItem_::IndexOfSourcePath(const QString &SourcePath, bool Recurse) const
{
    // Same precedence as in FindFolder: a direct child with this path wins over a match inside an
    // earlier sibling. Paths are compared without regard to case.
    TDataItem_ *inSubtree = nullptr;
    for (int i = 0; i < GetChildCount(); ++i) {
        TDataItem_ *child = GetChildItem(i);
        if (!child)
            continue;
        if (AnsiSameText(child->GetSourcePath(), SourcePath))
            return child;
        if (Recurse && !inSubtree && child->HasChildren())
            inSubtree = child->IndexOfSourcePath(SourcePath, true);
    }
    return inSubtree;
}

// ---------------------------------------------------------------------------------------------------------------
// Caption dialog

void TDataItem_::ChangeCaption()
{
    if (!Node || !Tree)
        return;
    // The dialog gets the screen position of the node's top left corner, or -1, -1 when the node
    // is in no view. The rectangle is relative to the viewport, hence the mapping through it and
    // not through the view.
    int left = -1, top = -1;
    if (QTreeWidget *view = Node->treeWidget()) {
        const QPoint corner = view->viewport()->mapToGlobal(view->visualItemRect(Node).topLeft());
        left = corner.x();
        top = corner.y();
    }
    const QString description = Tree->LangText(QStringLiteral("txDescription"), QStringLiteral("Description"));
    QString text = GetCaption();
    if (!GetStringByDialogEx(Tree->Application ? Tree->Application->GetMainForm() : nullptr, description, description,
                             Tree->LangText(QStringLiteral("btOK"), QStringLiteral("OK")),
                             Tree->LangText(QStringLiteral("btCancel"), QStringLiteral("Cancel")), {}, {}, text, left,
                             top))
        return;
    SetCaption(text);
    // The node shows the text exactly as typed (also a text that looks like a language key).
    Node->setText(0, text);
}

// Starts editing the caption in place and tells whether the editor opened. The node must belong to
// the tree's own view, otherwise nothing is changed.
bool TDataItem_::EditText()
{
    if (!Node || !Tree || !Tree->TreeView || Node->treeWidget() != Tree->TreeView)
        return false;
    TTreeView *view = Tree->TreeView;
    // Qt opens no editor on an item without this flag, so it must be set before editItem.
    Node->setFlags(Node->flags() | Qt::ItemIsEditable);
    view->scrollToItem(Node);
    view->editItem(Node, 0);
    // editItem returns nothing, so CaptionEditNode shows whether the edit began. On success the
    // node stays editable; otherwise the flag is taken off again.
    if (Tree->CaptionEditNode == Node)
        return true;
    Node->setFlags(Node->flags() & ~Qt::ItemIsEditable);
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// WMS disconnection and map windows

void TDataItem_::DisconnectWMSLayer(const ComPtr<ITWMSLayer> &Layer)
{
    if (!Layer)
        return;
    // Sublayers go before their parent. Counting down keeps the remaining indexes valid even if a
    // disconnected layer drops out of the list.
    if (const ComPtr<ITWMSLayers> sublayers = Layer->sublayers())
        for (qint32 i = sublayers->count() - 1; i >= 0; --i)
            DisconnectWMSLayer(sublayers->item(i));
    if (Layer->connected())
        Layer->disconnect();
}

// Disconnects everything below the server first and the server last. A failure while a plain layer
// is disconnected passes on to the caller and leaves this server connected; only the server's own
// step is guarded.
void TDataItem_::DisconnectWMSEntry(const ComPtr<ITWMSEntry> &WMSEntry)
{
    if (!WMSEntry)
        return;
    if (const ComPtr<ITWMSLayers> layers = WMSEntry->layers())
        for (qint32 i = layers->count() - 1; i >= 0; --i) {
            const ComPtr<ITWMSLayer> layer = layers->item(i);
            // A layer can itself be a server entry; it then takes the whole server path, with its
            // own layers and its own guarded last step.
            if (const ComPtr<ITWMSEntry> server = layer.query<ITWMSEntry>()) {
                DisconnectWMSEntry(server);
            } else if (layer) {
                if (const ComPtr<ITWMSLayers> sublayers = layer->sublayers())
                    for (qint32 j = sublayers->count() - 1; j >= 0; --j)
                        DisconnectWMSLayer(sublayers->item(j));
                if (layer->connected())
                    layer->disconnect();
            }
        }
    try {
        if (WMSEntry->connected())
            WMSEntry->disconnect();
    } catch (...) {
        // Disconnecting the server itself is the last step, and its failure is ignored: the layers are already
        // disconnected.
    }
}

// Works from the deepest items upwards and covers the descendants only; the item it is called on
// stays in the map windows. Without map windows the state icons are still set.
void TDataItem_::RemoveChildrenFromMapWindows()
{
    TMapWindows_ *windows = Tree ? Tree->MapWindows() : nullptr;
    for (int i = 0; i < GetChildCount(); ++i) {
        TDataItem_ *child = GetChildItem(i);
        if (!child)
            continue;
        child->RemoveChildrenFromMapWindows();
        if (windows)
            windows->RemoveClosedData(child->Automation);
        if (child->Node)
            child->Node->SetStateIndex(1);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Toggling a node's connection

TMapWindows_ *TDataTree_::MapWindows() const { return Application ? Application->GetMapWindows() : nullptr; }

// Opens the data below a node that is not connected and closes it otherwise, saving unsaved items
// first. Force skips only the test for a running command; the read-only restriction and the
// refusal of table nodes hold in any case.
void TDataTree_::ToggleNodeConnection(TTreeNode *Node, bool Force)
{
    IMirelKernel *kernel = Application ? Application->Kernel() : nullptr;
    if (kernel && !Force) {
        // A running command is one with a number of 0 or more. If the kernel cannot tell, the
        // toggle goes on.
        qint32 command = -1;
        if (SUCCEEDED(kernel->activeCommand(command)) && command >= 0)
            return;
    }
    if (HasRestriction(dr_readOnly) || !Node)
        return;
    TDataItem_ *item = NodeItem(Node);
    if (!item || item->Kind == di_table)
        return;
    const TTreeNode *root = FProjectItem ? FProjectItem->Node : nullptr;

    // Status -1 is a partly connected node, where the user chooses the direction. A negative
    // answer cancels, 1 connects the rest, and any other answer goes on to the saving and closing
    // below.
    if (item->GetConnectStatus() == -1) {
        const ComPtr<IMRLanguageManager> language = Application ? Application->LanguageManager() : nullptr;
        const qint8 answer = ShowGrayedQueryDialog(Panel ? static_cast<QWidget *>(Panel.data()) : TreeView.data(),
                                                   language.get());
        if (answer < 0)
            return;
        if (answer == 1) {
            QList<TDataItem_ *> connected;
            BeginUpdate();
            try {
                OpenDataInNode(Node, &connected);
                AddConnectedToMapWindows(&connected);
            } catch (...) {
                // BeginUpdate needs its EndUpdate on the failing path too, so the exception is
                // passed on only after the update has been ended.
                EndUpdate();
                throw;
            }
            EndUpdate();
            UpdateStateIcons(const_cast<TTreeNode *>(root));
            return;
        }
    }

    // A negative answer abandons the toggle, 0 goes straight on to it, and a positive one saves
    // the items first.
    const qint32 unsaved = item->SaveDialog();
    if (unsaved < 0)
        return;
    if (unsaved > 0) {
        ComPtr<IMirelEditExec> editExec = EditExecutor();
        TMRProject_ *project = Application ? Application->GetProject() : nullptr;
        // The earlier state is kept and put back after saving, so a project that was already
        // loading is still marked as loading afterwards.
        const bool loading = project && project->Loading();
        if (project)
            project->SetLoading(true);
        BeginSaveItems();
        bool saved = true;
        try {
            // Each round makes the next unsaved item the edited one through SaveNextItem and then
            // saves it. The loop ends when no unsaved item is left or at the first failure.
            while (saved && item->UnsavedItemsCount() >= 1) {
                // A database that cannot be made the edited one is not saved, and nothing is disconnected.
                const QString name = item->UnsavedItems.first()->GetCaption();
                if (!item->SaveNextItem()) {
                    if (Application)
                        Application->ShowMsg(16, 1,
                                             FormatMessage(LangText(QStringLiteral("msToggleNotSaved"),
                                                                    QStringLiteral("The data '%s' could not be saved.")),
                                                           {name}),
                                             QString(), QString());
                    saved = false;
                    break;
                }
                qint32 result = 0;
                // Saving counts as done only when the call succeeds and its result is also 0; one
                // without the other stops the loop with a message.
                if (!editExec || FAILED(editExec->SaveData(2, result)) || result != 0) {
                    saved = false;
                    if (Application)
                        Application->ShowMsg(16, 1,
                                             FormatMessage(LangText(QStringLiteral("msToggleNotSaved"),
                                                                    QStringLiteral("The data '%s' could not be saved.")),
                                                           {EditedItem ? EditedItem->GetCaption() : QString()}),
                                             QString(), QString());
                }
            }
        } catch (...) {
            // An exception counts as not saved and goes no further, so that EndSaveItems and the
            // loading state below are still reached.
            saved = false;
        }
        EndSaveItems();
        if (project)
            project->SetLoading(loading);
        editExec = {};
        // Leaves before anything is closed, so data that could not be saved stays connected.
        if (!saved)
            return;
    }

    // An item of a kind below di_raster with no child nodes has nothing to toggle.
    if (item->Kind >= di_raster || Node->childCount() > 0) {
        // The status is read again, as saving may have come between. Any value but 0 closes, -1
        // included, which is how a partly connected node gets disconnected.
        if (item->GetConnectStatus() != 0) {
            CloseDataInNode(Node);
            if (TMapWindows_ *windows = MapWindows())
                windows->RefreshAfterCloseData();
        } else {
            QList<TDataItem_ *> connected;
            BeginUpdate();
            try {
                OpenDataInNode(Node, &connected);
                AddConnectedToMapWindows(&connected);
            } catch (...) {
                EndUpdate();
                throw;
            }
            EndUpdate();
        }
        UpdateStateIcons(const_cast<TTreeNode *>(root));
    }
}

// Sorts the newly connected items into four groups and hands each group to the map windows in one
// call. Items without a data entry, and entry types not listed in the switch, are left out.
void TDataTree_::AddConnectedToMapWindows(const QList<TDataItem_ *> *List)
{
    if (!List || List->isEmpty())
        return;
    // Groups in hand-over order: vector (2), raster (1), grid (5), map sheet (3).
    std::array<QList<ComPtr<IMRDataItem>>, 4> groups;
    // Runs parallel to the groups: kinds[i] is the code passed with groups[i], so both must change
    // together. Entry types 1, 3 and 2 in the list give a first call with kind 2 and two items,
    // then one with kind 1 and one item.
    constexpr std::array<qint32, 4> kinds{2, 1, 5, 3};
    for (TDataItem_ *item : *List) {
        const ComPtr<ITDataEntry> entry = item ? item->Entry.query<ITDataEntry>() : ComPtr<ITDataEntry>();
        if (!entry)
            continue;
        switch (entry->entryType()) {
        case 2: case 3: case 6: case 7: case 9: groups[0].append(item->Automation); break;
        case 1: groups[1].append(item->Automation); break;
        case 5: groups[2].append(item->Automation); break;
        case 4: groups[3].append(item->Automation); break;
        default: break;
        }
    }
    TMapWindows_ *windows = MapWindows();
    if (!windows)
        return;
    for (size_t i = 0; i < groups.size(); ++i)
        if (!groups[i].isEmpty())
            windows->ActionAfterOpenDataItems(kinds[i], groups[i], false);
    // Called once after all groups, so the windows are refreshed for the whole list together.
    windows->RefreshChanged();
}

void TDataTree_::Show()
{
    if (!Panel)
        return;
    Panel->show();
    Panel->setFocus();
}

void TDataTree_::NotifySelected()
{
    if (Application)
        Application->RefreshKernelObjects(QStringLiteral("dataTree.selected"));
}

void TDataTree_::ShowDataList()
{
    ShowDataManager(Application ? Application->GetMainForm() : nullptr, Application);
}

void TDataTree_::ShowTablePropertiesByID(qint32 TableID)
{
    // An ID without an item in the tree is ignored.
    if (TDataItem_ *item = IndexOfCacheTableID(TableID))
        item->SetPropertiesByDialog();
}

void TDataItem_::SetPropertiesByDialog()
{
    IDataTreeHost *app = Tree ? Tree->Application : nullptr;
    ShowDataItemInfo(app ? app->GetMainForm() : nullptr, app, this, 0);
}

// Offers this export only for a database that is not yet a Mirel block; the SHP test below wants
// the opposite, so no selection passes both.
bool TDataTree_::ValidSelectedForExportToBLK() const
{
    const TDataItem_ *item = GetSelectedItem();
    return item && item->Kind == di_database && !item->IsMirelBlock();
}

bool TDataTree_::ValidSelectedForExportToSHP() const
{
    const TDataItem_ *item = GetSelectedItem();
    // The item must also pass ValidDataItemForEditing, a condition the BLK export does not have.
    return item && ValidDataItemForEditing(item) && item->Kind == di_database && item->IsMirelBlock();
}

bool TDataTree_::ValidSelectedItemForNewDBWindow() const
{
    const TDataItem_ *item = GetSelectedItem();
    return item && item->Kind == di_table;
}
