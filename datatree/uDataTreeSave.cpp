// The edited database and saving: which item is edited (bit 0 of the outside entries' flags, where the editing
// server and the annotation editor read it), the queries about edited and changed data, the list of unsaved
// databases and its save dialog, the autosave and rescue save through the editing server and the annotation editor,
// the save of a list of databases through the kernel, and the drop of tables of the edited database.
#include "datatree/uDataTree.h"

#include "datatree/uDataTreeHost.h"
#include "datatree/fSaveData.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMREditExecIntf.h"
#include "outside/uMRKernelIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"

namespace {

const QString SOURCE_TREE = QStringLiteral("TDataTree_");
const QString SOURCE_ITEM = QStringLiteral("TDataItem_");

// Bit 0 of an entry's flags on or off.
void SetEditBit(const ComPtr<ITDataEntry> &Entry, bool On)
{
    // A null entry is skipped without a word, so a caller can pass the result of a query that
    // found nothing.
    if (!Entry)
        return;
    const qint32 flags = Entry->flags();
    // The other bits stay as they are, and an entry that already has the wanted state gets no
    // setFlags call. Flags 6 become 7 when switched on; switched off they stay 6 and nothing is
    // written.
    const qint32 wanted = On ? (flags | DATAFLAG_1) : (flags & ~DATAFLAG_1);
    if (wanted != flags)
        Entry->setFlags(wanted);
}

void SetEditBit(const ComPtr<IUnknown> &Entry, bool On) { SetEditBit(Entry.query<ITDataEntry>(), On); }

// Bit may be a mask of several bits, as in ValidForSave; one set bit of it is enough for true.
bool HasFlag(const ComPtr<IUnknown> &Entry, qint32 Bit)
{
    const ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>();
    return entry && (entry->flags() & Bit) != 0;
}

// The default group of a table: 0 texts, 1 points, 2 lines, 3 areas, -1 none.
qint32 DefaultGroupOf(const ComPtr<ITSimpleFeatureTable> &Table)
{
    // The result is the index into the satisfied array of SetDefaultEditedTables, so it must stay
    // within 0 to 3, and -1 has to be sorted out before indexing. The text test applies to the two
    // point geometries.
    switch (Table->geometryType()) {
    case GEOMTYPE_POINT: case GEOMTYPE_MULTIPOINT: return Table->isTextTable() ? 0 : 1;
    case GEOMTYPE_LINE: case GEOMTYPE_MULTILINE: return 2;
    case GEOMTYPE_AREA: case GEOMTYPE_MULTIAREA: return 3;
    default: return -1;
    }
}

// The group value of one edited table: 17 for texts, else the exact geometry type.
qint32 EditedTableGroupOf(const ComPtr<ITSimpleFeatureTable> &Table)
{
    // This grouping is finer than DefaultGroupOf. Point and multipoint tables share default group
    // 1 but are separate groups here, so one of each can be edited at the same time.
    return Table->isTextTable() ? 17 : Table->geometryType();
}

ComPtr<ITAnnotationDatabase> AnnotationDatabaseOf(const ComPtr<IUnknown> &Database)
{
    // An entry that does not offer ITAnnotationOwner gives an empty pointer, which
    // SetDefaultEditedTables reads as "no annotation layers to mark".
    const ComPtr<ITAnnotationOwner> owner = Database.query<ITAnnotationOwner>();
    return owner ? owner->annotationDatabase() : ComPtr<ITAnnotationDatabase>();
}

// The entry of an edited database or nil when it is no feature database (entry type 2).
ComPtr<ITSimpleFeatureEntry> FeatureDatabaseOf(const TDataItem_ *Item)
{
    const ComPtr<ITSimpleFeatureEntry> entry =
        Item ? Item->Entry.query<ITSimpleFeatureEntry>() : ComPtr<ITSimpleFeatureEntry>();
    return entry && entry->entryType() == DATAENTRY_DATABASE ? entry : ComPtr<ITSimpleFeatureEntry>();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Item queries

bool TDataItem_::IsEditedItem() const
{
    // A database counts as edited by identity with the tree's EditedItem, not by its flag bit.
    // Tables and layers answer from their own bit, even when their database is not the edited one;
    // IsEditedOrInEdited adds that test.
    switch (Kind) {
    case di_database: return Tree && Tree->EditedItem == this;
    case di_table: case di_AnotLayer: return HasFlag(Entry, DATAFLAG_1);
    default: return false;
    }
}

bool TDataItem_::IsEditedOrInEdited() const
{
    // Without this exit an item without a parent would compare its null parent with a null
    // EditedItem and match.
    if (!Tree || !Tree->EditedItem)
        return false;
    const TDataItem_ *parent = GetParentItem();
    switch (Kind) {
    case di_database: return Tree->EditedItem == this;
    case di_table: return parent == Tree->EditedItem && HasFlag(Entry, DATAFLAG_1);
    case di_AnotLayer:
        // A layer sits two levels below its database, with the annotation database in between, so
        // the grandparent is compared.
        return parent && parent->GetParentItem() == Tree->EditedItem && HasFlag(Entry, DATAFLAG_1);
    default: return false;
    }
}

bool TDataItem_::IsTableInEditedDB() const
{
    // EditedItem is tested first so that a table without a parent does not match when nothing is
    // edited.
    return Kind == di_table && Tree && Tree->EditedItem && GetParentItem() == Tree->EditedItem;
}

bool TDataItem_::IsSHPForEdit() const { return Entry && HasFlag(Entry, DATAFLAG_SHPFOREDIT); }

bool TDataItem_::PossibleExportToSHP() const
{
    return Kind == di_database && !IsSHPForEdit() && !IsMirelBlock();
}

bool TDataItem_::ValidForSave() const
{
    // The three flags are passed as one mask: a database that is no Mirel block qualifies as soon
    // as one of them is set.
    return Kind == di_database && Entry
           && (IsMirelBlock() || HasFlag(Entry, DATAFLAG_SHPFOREDIT | DATAFLAG_8 | DATAFLAG_16));
}

// CollectReadyDatabases uses this as its filter, so what it rejects can appear neither in the
// unsaved list nor in ChangedItemsCount. An exception counts as not valid.
bool TDataItem_::ValidForSaveAs() const
{
    if (Kind != di_database || !Entry)
        return false;
    try {
        return ReadyForEdit();
    } catch (...) {
        return false;
    }
}

// Readiness means that the kernel's data object reports the cache of the database as ready. A
// table asks with the cache of its parent database and a layer passes the question to its
// grandparent. An annotation database item itself gets false, which is why ValidDataItemForEditing
// checks the database above it instead.
bool TDataItem_::ReadyForEdit() const
{
    ComPtr<ITSimpleFeatureEntry> database;
    if (Kind == di_database) {
        database = Entry.query<ITSimpleFeatureEntry>();
    } else if (Kind == di_table) {
        if (const TDataItem_ *parent = GetParentItem())
            database = parent->Entry.query<ITSimpleFeatureEntry>();
    }
    try {
        // A missing or disconnected database leaves the id at 0. The kernel is asked for positive
        // ids, so the method then falls through to the layer branch or to false.
        const qint32 cacheID = database && database->connected() ? database->cacheID() : 0;
        IMirelKernel *kernel = Tree && Tree->Application ? Tree->Application->Kernel() : nullptr;
        const ComPtr<IMRKernelDataObject> data = kernel ? kernel->dataObject() : ComPtr<IMRKernelDataObject>();
        if (cacheID > 0 && data)
            return data->cacheReady(0, cacheID) != 0;
    } catch (...) {
        // A failing call into the entry or the kernel is taken as not ready, so callers need no
        // handling of their own for it.
        return false;
    }
    // An annotation layer answers for the database above its annotation database.
    if (Kind == di_AnotLayer && Entry) {
        const TDataItem_ *parent = GetParentItem();
        const TDataItem_ *grandparent = parent ? parent->GetParentItem() : nullptr;
        if (parent && parent->Entry && grandparent && grandparent->Entry)
            return grandparent->ReadyForEdit();
    }
    return false;
}

bool TDataItem_::GetEntryModified() const
{
    // A table answers for its parent database, because the modified state is read from the
    // database entry. Other kinds of item give false.
    const TDataItem_ *database = Kind == di_table ? GetParentItem() : this;
    if (!database || database->Kind != di_database)
        return false;
    const ComPtr<ITDataEntry> entry = database->Entry.query<ITDataEntry>();
    return entry && entry->modified();
}

// Two sources are combined. The modified flag of the database entry is looked at first, and a
// table takes the answer of its parent. The entry's own modified() counts in addition when the
// option SelectionChangesData is on.
bool TDataItem_::IsChanged() const
{
    bool changed = false;
    if (Kind == di_database && Entry)
        changed = HasFlag(Entry, DATAFLAG_MODIFIED);
    else if (Kind == di_table)
        if (const TDataItem_ *parent = GetParentItem())
            changed = parent->IsChanged();
    // Without options from the application the default TDataTreeOptions apply. ReadyForEdit stands
    // before GetEntryModified so that the entry is not asked while its cache is not ready.
    if (!changed && Tree && DataTreeOptionsOf(Tree->Application).value_or(TDataTreeOptions()).SelectionChangesData
        && ReadyForEdit())
        changed = GetEntryModified();
    return changed;
}

// Walks the subtree depth first and appends each database before what lies below it. The list is
// not cleared here, since the recursion adds to the same one; the caller has to start with an
// empty list.
void TDataItem_::CollectReadyDatabases(QList<TDataItem_ *> &List)
{
    try {
        if (ValidForSaveAs())
            List.append(this);
        for (int i = 0; i < GetChildCount(); ++i)
            if (TDataItem_ *child = GetChildItem(i))
                child->CollectReadyDatabases(List);
    } catch (...) {
        // A failure below an item ends the descent there without further effect: the databases collected so far stay.
    }
}

qint32 TDataItem_::ChangedItemsCount() const
{
    QList<TDataItem_ *> ready;
    // The cast is needed because the walk hands out non-const item pointers. A local list is used
    // so that counting does not disturb UnsavedItems, which SaveNextItem may be working through.
    const_cast<TDataItem_ *>(this)->CollectReadyDatabases(ready);
    qint32 count = 0;
    for (const TDataItem_ *item : ready)
        if (item->Entry && item->IsChanged())
            ++count;
    return count;
}

// Rebuilds UnsavedItems from nothing: first all ready databases below this item, then those
// without an entry or without changes are taken out again.
void TDataItem_::UpdateUnsavedItems()
{
    try {
        UnsavedItems.clear();
        CollectReadyDatabases(UnsavedItems);
        // Running from the end keeps the indexes still to be visited valid. When index 2 of three
        // items is removed, 1 and 0 still mean the same items.
        for (int i = UnsavedItems.size() - 1; i >= 0; --i)
            if (!UnsavedItems[i]->Entry || !UnsavedItems[i]->IsChanged())
                UnsavedItems.removeAt(i);
    } catch (const std::exception &e) {
        if (Tree)
            Tree->WriteLog(16, SOURCE_ITEM, QStringLiteral("UpdateUnsavedItems Error: ") + ExceptionMessage(e));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The unsaved list

qint32 TDataItem_::SaveDialog()
{
    // The result is 0 when nothing is unsaved, in which case no dialog appears, and -1 when the
    // dialog returns false. Otherwise it is the size of UnsavedItems, read after the dialog has
    // closed. The list stays filled for SaveNextItem.
    UpdateUnsavedItems();
    if (UnsavedItems.isEmpty())
        return 0;
    IDataTreeHost *application = Tree ? Tree->Application : nullptr;
    const ComPtr<IMRLanguageManager> language = application ? application->LanguageManager() : nullptr;
    if (!ShowSaveDataDialog(application ? application->GetMainForm() : nullptr, UnsavedItems, language.get()))
        return -1;
    return UnsavedItems.size();
}

// Writes no data itself: it takes the next database off the list and makes it the edited one,
// ready for a save. False means an empty list, a missing tree or a database that could not be made
// edited.
bool TDataItem_::SaveNextItem()
{
    if (UnsavedItems.isEmpty() || !Tree)
        return false;
    try {
        // The item leaves the list before the switch is tried, so one that is refused does not
        // come up again on the next call.
        TDataItem_ *next = UnsavedItems.takeFirst();
        Tree->Set_EditedDatabase(next);
        // Saving on would write into another database than the one listed.
        return Tree->EditedItem == next;
    } catch (const std::exception &e) {
        Tree->WriteLog(16, SOURCE_ITEM, QStringLiteral("SaveNextItem Error: ") + ExceptionMessage(e));
        return false;
    }
}

bool TDataItem_::Edit()
{
    // Set_EditedDatabase would return silently under these restrictions; the check here turns that
    // into a clear false before anything is touched.
    if (!Tree || Tree->HasRestriction(dr_readOnly) || Tree->HasRestriction(dr_noChangeEditItem))
        return false;
    TDataItem_ *parent = GetParentItem();
    bool result = false;
    switch (Kind) {
    case di_database:
        Tree->Set_EditedDatabase(this);
        result = Tree->EditedItem != nullptr;
        break;
    case di_table:
        // The database is made edited before the table, because SetEditedTable does nothing while
        // no feature database is edited.
        Tree->Set_EditedDatabase(parent);
        Tree->SetEditedItem(this);
        // SetEditedItem returns nothing, so the outcome is read back from the flag bit of the
        // table's entry.
        result = Tree->EditedItem && HasFlag(Entry, DATAFLAG_1);
        break;
    case di_AnotLayer:
        // A layer without a parent hands on null, which ends the current editing.
        Tree->Set_EditedDatabase(parent ? parent->GetParentItem() : nullptr);
        Tree->SetEditedItem(this);
        result = Tree->EditedItem && HasFlag(Entry, DATAFLAG_1);
        break;
    case di_AnotDB:
        Tree->Set_EditedDatabase(parent);
        Tree->SetEditedItem(this);
        result = Tree->EditedItem != nullptr;
        break;
    default:
        return false;
    }
    // The project's default colours and symbols follow the new edit tables.
    if (TMRProject_ *project = Tree->Application ? Tree->Application->GetProject() : nullptr)
        project->UpdateColorsSymbolsByEditTables();
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// The edited database

void TDataTree_::BeginSaveItems()
{
    // SavedEditedItem is a single slot that BeginCopyDatabase writes too, so the two must not be
    // nested. EndSaveItems is the counterpart that restores the item and empties the slot.
    SavedEditedItem = EditedItem;
    SavingItems = true;
}

void TDataTree_::EndSaveItems()
{
    SavingItems = false;
    // When nothing was edited at the start, the saved item is null and this call ends the editing
    // that the save began.
    if (EditedItem != SavedEditedItem)
        Set_EditedDatabase(SavedEditedItem);
    SavedEditedItem = nullptr;
    RepaintNodes();
}

// EditedItem is assigned directly here. Unlike Set_EditedDatabase this checks nothing, leaves the
// flag bits alone and does not call OnEditedDatabaseChanged.
void TDataTree_::BeginCopyDatabase()
{
    SavedEditedItem = EditedItem;
    EditedItem = GetSelectedItem();
}

// The check climbs to the database: a layer needs a valid annotation database as parent, and that
// one needs a valid database. The tree's restrictions are not looked at here; Set_EditedDatabase
// tests them.
bool TDataTree_::ValidDataItemForEditing(const TDataItem_ *Item) const
{
    if (!Item || !Item->Entry)
        return false;
    bool result = false;
    try {
        const TDataItem_ *parent = Item->GetParentItem();
        switch (Item->Kind) {
        case di_database: {
            const ComPtr<ITSimpleFeatureEntry> entry = Item->Entry.query<ITSimpleFeatureEntry>();
            // The cheap tests come first, and ReadyForEdit, which goes to the kernel, comes last.
            if (!entry || !entry->connected() || Item->IsReadOnly() || !Item->ReadyForEdit())
                return false;
            const ComPtr<ITSimpleFeatureTables> tables = entry->tables();
            // One missing or disconnected table makes the whole database unfit for editing. A
            // database without tables passes.
            for (qint32 i = 0; tables && i < tables->count(); ++i) {
                const ComPtr<ITSimpleFeatureTable> table = tables->item(i);
                if (!table || !table->connected())
                    return false;
            }
            result = true;
            break;
        }
        case di_table:
        case di_AnotDB:
            result = parent && parent->Kind == di_database && ValidDataItemForEditing(parent);
            break;
        case di_AnotLayer:
            result = parent && parent->Kind == di_AnotDB && ValidDataItemForEditing(parent);
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        // The result is still false here, so a failure during the check refuses the item.
        WriteLog(16, SOURCE_TREE, QStringLiteral("ValidDataItemForEditing Error: ") + ExceptionMessage(e));
    }
    return result;
}

// Null ends the editing and a valid database replaces the edited one. An item that is refused
// leaves the former database edited, and no error reaches the caller. Code that depends on the
// switch must compare EditedItem afterwards, as SaveNextItem and SaveEditData do.
void TDataTree_::Set_EditedDatabase(TDataItem_ *Item)
{
    if (HasRestriction(dr_readOnly) || HasRestriction(dr_noChangeEditItem))
        return;
    try {
        if (!Item) {
            // The former edited database loses its mark too, so closed data does not come back edited after the
            // next load.
            TDataItem_ *former = EditedItem;
            // Pointer and flag are both in their new state before the callback runs, so a handler
            // that looks at the tree sees no edited database. If nothing was edited, there is no
            // callback.
            EditedItem = nullptr;
            if (former)
                SetEditBit(former->Entry, false);
            if (former && OnEditedDatabaseChanged)
                OnEditedDatabaseChanged(nullptr);
        } else {
            // Setting the database that is already edited skips the switch and the callback, but
            // the default tables below are still filled in.
            if (Item != EditedItem && Item->Kind == di_database && ValidDataItemForEditing(Item)) {
                // The old mark goes before the new one is set, because the outside editors read
                // the bit and two marked databases would be ambiguous.
                if (EditedItem)
                    SetEditBit(EditedItem->Entry, false);
                EditedItem = Item;
                SetEditBit(Item->Entry, true);
                if (OnEditedDatabaseChanged)
                    OnEditedDatabaseChanged(Item);
            }
            // Works on EditedItem, not on Item. After a refusal it therefore completes the
            // database that stayed edited, or does nothing when there is none.
            SetDefaultEditedTables();
        }
        RepaintNodes();
        if (Application && Application->GetDBWindows())
            Application->GetDBWindows()->UpdateReadOnlyStates();
    } catch (const std::exception &e) {
        if (Application)
            Application->WriteLog(16, 0, QStringLiteral("Set_EditedDatabase Error: ") + ExceptionMessage(e), SOURCE_TREE, 4,
                                  0);
    }
}

// Fills gaps and clears no bit: groups and annotation layers that already have an edited member
// keep it, so calling this repeatedly changes nothing more.
void TDataTree_::SetDefaultEditedTables()
{
    const ComPtr<ITSimpleFeatureEntry> database = FeatureDatabaseOf(EditedItem);
    if (!database)
        return;
    try {
        if (const ComPtr<ITAnnotationDatabase> annotation = AnnotationDatabaseOf(EditedItem->Entry)) {
            bool marked = false;
            for (qint32 i = 0; i < annotation->layerCount() && !marked; ++i)
                if (const ComPtr<ITAnnotationLayer> layer = annotation->layer(i))
                    marked = (layer->flags() & DATAFLAG_1) != 0;
            // The first layer is marked when the loop found none marked, so an annotation database
            // with layers has one to edit.
            if (!marked && annotation->layerCount() > 0)
                SetEditBit(ComPtr<ITDataEntry>(annotation->layer(0)), true);
        }
        const ComPtr<ITSimpleFeatureTables> tables = database->tables();
        if (!tables)
            return;
        // The groups that already have an edited table are noted in a pass of their own, before
        // anything is marked. Take an unmarked point table, a marked point table and an unmarked
        // line table: the first pass sets satisfied[1], so the second marks the line table alone.
        // A single pass would wrongly mark the first point table too.
        bool satisfied[4] = {false, false, false, false};
        for (qint32 i = 0; i < tables->count(); ++i)
            if (const ComPtr<ITSimpleFeatureTable> table = tables->item(i))
                if (const qint32 group = DefaultGroupOf(table); group >= 0 && (table->flags() & DATAFLAG_1))
                    satisfied[group] = true;
        for (qint32 i = 0; i < tables->count(); ++i) {
            const ComPtr<ITSimpleFeatureTable> table = tables->item(i);
            const qint32 group = table ? DefaultGroupOf(table) : -1;
            if (group < 0 || satisfied[group])
                continue;
            SetEditBit(ComPtr<ITDataEntry>(table), true);
            // Keeps later tables of the same group unmarked, so the first one in table order
            // becomes the default.
            satisfied[group] = true;
        }
    } catch (const std::exception &e) {
        WriteLog(16, SOURCE_TREE, QStringLiteral("SetDefaultEditedTables Error: ") + ExceptionMessage(e));
    }
}

// Makes the table the one edited table of its group within its own database. That database is
// taken from the table's parent, while EditedItem is merely tested for being a feature database,
// so the caller has to make the parent edited first.
void TDataTree_::SetEditedTable(TDataItem_ *Table)
{
    if (!FeatureDatabaseOf(EditedItem))
        return;
    const ComPtr<ITSimpleFeatureTable> table = Table ? Table->Entry.query<ITSimpleFeatureTable>() : nullptr;
    TDataItem_ *parent = Table ? Table->GetParentItem() : nullptr;
    const ComPtr<ITSimpleFeatureEntry> database = parent ? parent->Entry.query<ITSimpleFeatureEntry>() : nullptr;
    if (!table || !database)
        return;
    const qint32 group = EditedTableGroupOf(table);
    const ComPtr<ITSimpleFeatureTables> tables = database->tables();
    // Clears the whole group, the given table included, which is why its bit is set after the
    // loop. Choosing a point table clears the other point tables but leaves multipoint and text
    // tables marked. Choosing a text table clears all text tables, whatever their geometry.
    for (qint32 i = 0; tables && i < tables->count(); ++i)
        if (const ComPtr<ITSimpleFeatureTable> other = tables->item(i))
            if (EditedTableGroupOf(other) == group)
                SetEditBit(ComPtr<ITDataEntry>(other), false);
    SetEditBit(ComPtr<ITDataEntry>(table), true);
}

void TDataTree_::SetEditedAnnotationLayer(TDataItem_ *Layer)
{
    if (!Layer || Layer->Kind != di_AnotLayer)
        return;
    const TDataItem_ *parent = Layer->GetParentItem();
    const ComPtr<ITAnnotationDatabase> annotation =
        parent && parent->Kind == di_AnotDB ? parent->Entry.query<ITAnnotationDatabase>() : nullptr;
    if (!annotation)
        return;
    // Layers have no groups: all of them lose the mark before the chosen one gets it, so one layer
    // is edited at a time.
    for (qint32 i = 0; i < annotation->layerCount(); ++i)
        SetEditBit(ComPtr<ITDataEntry>(annotation->layer(i)), false);
    SetEditBit(Layer->Entry, true);
}

// Entry point for an item of any editable kind. Null or an item that fails the check leaves
// everything unchanged.
void TDataTree_::SetEditedItem(TDataItem_ *Item)
{
    if (!Item || !ValidDataItemForEditing(Item))
        return;
    TDataItem_ *parent = Item->GetParentItem();
    switch (Item->Kind) {
    case di_database:
        Set_EditedDatabase(Item);
        break;
    case di_table:
        // The order matters. Set_EditedDatabase may mark a default table of the same group, and
        // SetEditedTable then clears that mark and sets the wanted one.
        Set_EditedDatabase(parent);
        SetEditedTable(Item);
        break;
    case di_AnotDB:
        // No layer is chosen here. SetDefaultEditedTables, called inside, marks the first layer if
        // none is marked yet.
        Set_EditedDatabase(parent);
        break;
    case di_AnotLayer:
        Set_EditedDatabase(parent ? parent->GetParentItem() : nullptr);
        SetEditedAnnotationLayer(Item);
        break;
    default:
        break;
    }
    RepaintNodes();
}

// Removes the mark from the entry but leaves EditedItem set. To leave the editing state
// altogether, Set_EditedDatabase with null is needed as well.
void TDataTree_::EndEditing()
{
    if (EditedItem)
        SetEditBit(EditedItem->Entry, false);
}

void TDataTree_::BadEditedData()
{
    MessageBox(Application ? Application->GetMainForm() : nullptr,
               LangText(QStringLiteral("msBadEditedData"), QStringLiteral("The edited data are damaged.")), QString(),
               MB_OK | MB_ICONERROR);
    // EndEditing clears the bit even under a restriction that makes Set_EditedDatabase return at
    // once.
    EndEditing();
    Set_EditedDatabase(nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// The outside editors

ComPtr<IMirelEditExec> TDataTree_::EditExecutor() const
{
    // A factory that is set takes precedence and its result is returned as it is, without a look
    // at the kernel.
    if (EditExecFactory)
        return EditExecFactory();
    IMirelKernel *kernel = Application ? Application->Kernel() : nullptr;
    if (!kernel)
        return {};
    try {
        if (const ComPtr<IMRObjects> objects = kernel->objects()) {
            // A server already listed in the kernel's objects is used again. Only when none is
            // found there is a new one created.
            const qint32 index = objects->indexOf(PROGID_MIRELEDITEXEC, QString());
            OleVariant value;
            if (index >= 0 && SUCCEEDED(objects->getValue(index, value)) && value.IsInterface())
                if (const ComPtr<IMirelEditExec> found = value.AsUnknown().query<IMirelEditExec>())
                    return found;
        }
        const ComPtr<IMirelEditExec> made = CoMirelEditExec::Create();
        // A new server is handed out only after attach has bound it to the kernel; if that fails,
        // the caller gets an empty pointer.
        if (made && SUCCEEDED(made->attach(ComPtr<IMirelKernel>(kernel))))
            return made;
    } catch (const std::exception &e) {
        WriteLog(16, SOURCE_TREE, QStringLiteral("EditExecutor Error: ") + ExceptionMessage(e));
    }
    return {};
}

ComPtr<IMirelAnotEdit> TDataTree_::AnnotationEditor() const
{
    // Finds the editor much as EditExecutor finds the server, but the kernel's object list must
    // already have a place under its name, and a newly made editor is stored there.
    if (AnotEditFactory)
        return AnotEditFactory();
    IMirelKernel *kernel = Application ? Application->Kernel() : nullptr;
    const ComPtr<IMRObjects> objects = kernel ? kernel->objects() : ComPtr<IMRObjects>();
    if (!objects)
        return {};
    try {
        const qint32 index = objects->indexOf(PROGID_MIRELANOTEDIT, QString());
        // Without a place in the list no editor is created at all. The saves then go on without
        // the annotation step.
        if (index < 0)
            return {};
        OleVariant value;
        if (SUCCEEDED(objects->getValue(index, value)) && value.IsInterface())
            if (const ComPtr<IMirelAnotEdit> found = value.AsUnknown().query<IMirelAnotEdit>())
                return found;
        const ComPtr<IMirelAnotEdit> made = CoMirelAnotEdit::Create();
        // An editor whose init fails is dropped before it is stored, so later calls cannot find
        // one that is not initialised.
        if (!made || FAILED(made->init(ComPtr<IMirelKernel>(kernel))))
            return {};
        // Stored in the list so that the next call finds this same instance instead of making
        // another.
        objects->setValue(index, OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IUnknown *>(made.get()))));
        return made;
    } catch (const std::exception &e) {
        WriteLog(16, SOURCE_TREE, QStringLiteral("AnnotationEditor Error: ") + ExceptionMessage(e));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------------------
// Autosave and rescue save

namespace {

// Saves every modified database through the editing server and, for native blocks, the annotation editor; the
// edited database is restored at the end. Prefix: "AutoSave " or "RescueSave " in the per-save failure texts.
void SaveModifiedDatabases(TDataTree_ &Tree, const ComPtr<IMirelEditExec> &EditExec,
                           const ComPtr<IMirelAnotEdit> &AnotEdit, const QString &Prefix)
{
    TDataItem_ *kept = Tree.EditedItem;
    // The loop runs over a copy, because Tree.Items may change while databases are switched and
    // saved.
    const QList<TDataItem_ *> items = Tree.Items;
    for (TDataItem_ *item : items) {
        // The membership test must come first: an item removed in the meantime may no longer be
        // read through its pointer.
        if (!Tree.Items.contains(item) || item->Kind != di_database || !HasFlag(item->Entry, DATAFLAG_MODIFIED))
            continue;
        Tree.Set_EditedDatabase(item);
        const ComPtr<ITDataEntry> entry = item->Entry.query<ITDataEntry>();
        const bool compact = entry && entry->saveOption() != 0;
        // A save option other than 0 adds 0x10 to the basic flag 1. 0x11 is 17 in decimal; the log
        // text shows it in hexadecimal as $11.
        const qint32 flags = compact ? 0x11 : 1;
        const QString flagText = compact ? QStringLiteral("($11)") : QStringLiteral("(1)");
        try {
            // The server saves the edited database: one that could not be made edited is not saved in its place.
            if (Tree.EditedItem != item)
                throw Exception(QStringLiteral("\"%1\" cannot be edited").arg(item->GetCaption()));
            qint32 result = 0;
            const HRESULT hr = EditExec->SaveData(flags, result);
            if (FAILED(hr)) {
                QString text;
                EditExec->lastErrorText(text);
                // The server's own text is preferred. Without one the code is shown with eight
                // hexadecimal digits, for example 0x80004005.
                throw Exception(text.isEmpty() ? QStringLiteral("error code 0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'))
                                               : text);
            }
        } catch (const std::exception &e) {
            Tree.WriteLog(16, SOURCE_TREE,
                          Prefix + QStringLiteral("IMirelEditExec.SaveData") + flagText + QStringLiteral(" Error: ")
                              + ExceptionMessage(e));
        }
        // This is also reached after SaveData has failed, so the annotations of a block still get
        // their own attempt. EditedItem is compared again because the failure may have been that
        // the item could not be made edited.
        if (AnotEdit && Tree.EditedItem == item && item->IsMirelBlock()) {
            try {
                const HRESULT hr = AnotEdit->anotESaveData(flags, 0, 0, 0);
                if (FAILED(hr)) {
                    QString text;
                    AnotEdit->lastErrorText(text);
                    throw Exception(text.isEmpty() ? QStringLiteral("error code 0x%1").arg(quint32(hr), 8, 16,
                                                                                         QLatin1Char('0'))
                                                   : text);
                }
            } catch (const std::exception &e) {
                Tree.WriteLog(16, SOURCE_TREE,
                              Prefix + QStringLiteral("IMirelAnotEdit.anotESaveData") + flagText
                                  + QStringLiteral(" Error: ") + ExceptionMessage(e));
            }
        }
    }
    // If the former item has been removed, or none was edited, null is passed and the editing
    // ends.
    Tree.Set_EditedDatabase(Tree.Items.contains(kept) ? kept : nullptr);
}

} // namespace

void TDataTree_::AutoSave()
{
    WriteLog(64, SOURCE_TREE, QStringLiteral("AutoSave"));
    // Set once both Begin calls have been made, so the End calls below run exactly when there is
    // something to close, after a failure too.
    bool begun = false;
    try {
        IMirelKernel *kernel = Application ? Application->Kernel() : nullptr;
        qint32 command = -1;
        // A running command, with an id of 0 or more, puts the autosave off. If the query fails,
        // the save goes ahead.
        if (kernel && SUCCEEDED(kernel->activeCommand(command)) && command >= 0)
            return;
        const ComPtr<IMirelEditExec> editExec = EditExecutor();
        if (!editExec)
            return;
        const ComPtr<IMirelAnotEdit> anotEdit = AnnotationEditor();
        if (Application)
            Application->BeginAutoSave();
        BeginUpdate();
        begun = true;
        // A database that fails is logged inside and does not stop the others.
        SaveModifiedDatabases(*this, editExec, anotEdit, QStringLiteral("AutoSave "));
    } catch (const std::exception &e) {
        WriteLog(16, SOURCE_TREE, QStringLiteral("AutoSave Error: ") + ExceptionMessage(e));
    }
    if (begun) {
        EndUpdate();
        if (Application)
            Application->EndAutoSave();
    }
}

// Saves the same way as AutoSave but without waiting for a running command and without the update
// and autosave brackets around it.
void TDataTree_::RescueSave()
{
    WriteLog(64, SOURCE_TREE, QStringLiteral("RescueSave"));
    try {
        const ComPtr<IMirelEditExec> editExec = EditExecutor();
        if (!editExec)
            return;
        SaveModifiedDatabases(*this, editExec, AnnotationEditor(), QStringLiteral("RescueSave "));
    } catch (const std::exception &e) {
        WriteLog(16, SOURCE_TREE, QStringLiteral("AutoSave Error: ") + ExceptionMessage(e));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Saving a list of databases

bool TDataTree_::SaveEditData(const QList<TDataItem_ *> &List)
{
    // Nothing to save counts as success, and the tree and the kernel are left alone.
    if (List.isEmpty())
        return true;
    if (TreeView)
        TreeView->BeginUpdate();
    TDataItem_ *kept = EditedItem;
    bool ok = true;
    try {
        IMirelKernel *kernel = Application ? Application->Kernel() : nullptr;
        if (!kernel)
            throw Exception(QStringLiteral("no kernel to save the data"));
        // The command belongs to the editing server: it is made and bound when the run has none yet.
        EditExecutor();
        // The first failure ends the loop through the exception: databases before it stay saved,
        // those after it are not tried, and the result is false.
        for (TDataItem_ *database : List) {
            Set_EditedDatabase(database);
            // The command is given no database; it works on the edited one. Going on after a
            // refused switch would save the wrong data.
            if (EditedItem != database)
                throw Exception(QStringLiteral("\"%1\" cannot be edited").arg(database ? database->GetCaption() : QString()));
            qint32 result = 0;
            const HRESULT hr = kernel->executeCommand(QStringLiteral("saveEditDataEx"), 0, result);
            // The command can fail in two ways, through the HRESULT or through a result other than
            // 0, and both end the save.
            if (FAILED(hr) || result != 0) {
                QString text;
                kernel->lastErrorText(text);
                throw Exception(QStringLiteral("saveEditDataEx answered %1 for \"%2\"%3")
                                    .arg(FAILED(hr) ? qint32(hr) : result)
                                    .arg(database->GetCaption(), text.isEmpty() ? QString() : QStringLiteral(": ") + text));
            }
        }
    } catch (const std::exception &e) {
        WriteLog(16, SOURCE_TREE, QStringLiteral("SaveEditData Error: ") + ExceptionMessage(e));
        ok = false;
    }
    // The former edited database comes back on every path (a failure must not leave another one edited).
    if (EditedItem != kept)
        Set_EditedDatabase(Items.contains(kept) ? kept : nullptr);
    if (TreeView)
        TreeView->EndUpdate();
    return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// Dropping tables of the edited database

void TDataTree_::BeforeDropTables(const OleVariant &TableIDs)
{
    // Table ids are accepted as an array of varInteger; other variants, or a tree without an
    // edited database, leave everything as it is.
    if (!EditedItem || TableIDs.VType() != (varArray | varInteger))
        return;
    // Kept in a local because freeing a table item can reset EditedItem, while the loop and the
    // restore at the end still need the database.
    TDataItem_ *database = EditedItem;
    const ComPtr<ITSimpleFeatureEntry> entry = database->Entry.query<ITSimpleFeatureEntry>();
    if (TreeView)
        TreeView->BeginUpdate();
    try {
        // Both bounds are inclusive. An id without a matching table item is skipped.
        for (qint32 i = TableIDs.LowBound(); i <= TableIDs.HighBound(); ++i) {
            TDataItem_ *table = database->FindTableByID(TableIDs.GetElement(i).AsInteger());
            if (!table)
                continue;
            // Map windows and table windows let go of the table first, while its item and entry
            // still exist.
            if (TMapWindows_ *windows = MapWindows())
                windows->RemoveClosedData(table->Automation);
            if (Application && Application->GetDBWindows())
                Application->GetDBWindows()->CloseForTable(table);
            const ComPtr<ITSimpleFeatureTable> tableEntry = table->Entry.query<ITSimpleFeatureTable>();
            const ComPtr<ITSimpleFeatureTables> tables = entry ? entry->tables() : nullptr;
            // The position in the collection is found by name, ignoring case, while the table is
            // still connected. It stays -1 when there is no match, and then nothing is deleted
            // from the collection.
            qint32 position = -1;
            for (qint32 t = 0; tables && tableEntry && t < tables->count() && position < 0; ++t)
                if (const ComPtr<ITSimpleFeatureTable> other = tables->item(t))
                    if (other->name().compare(tableEntry->name(), Qt::CaseInsensitive) == 0)
                        position = t;
            if (tableEntry && tableEntry->connected())
                tableEntry->disconnect();
            // A position of 0 or more also proves that the collection is not null, since it can
            // only be found by walking through it.
            if (position >= 0)
                tables->Delete(position);
            // The node is fetched before FreeItem, because the item must not be read afterwards.
            TTreeNode *node = table->Node;
            FreeItem(table);
            delete node;
        }
    } catch (const std::exception &e) {
        // A failure leaves the remaining ids unhandled, but the steps below still run, so the
        // tree's update bracket is closed.
        WriteLog(16, SOURCE_TREE, QStringLiteral("BeforeDropTables Error: ") + ExceptionMessage(e));
    }
    // The removal of an item inside the edited database ends its editing: the database comes back.
    Set_EditedDatabase(Items.contains(database) ? database : nullptr);
    if (TreeView)
        TreeView->EndUpdate();
    if (TMapWindows_ *windows = MapWindows())
        windows->RefreshAfterCloseData();
}
