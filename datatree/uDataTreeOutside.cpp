// What the data tree offers outside callers: the editing commands that created or loaded a database hand it over
// here so that it joins the data collection; the kernel reports new and renamed tables; automation clients ask
// which data is open, which table of the edited database takes new objects of a geometry, what a named
// condition answers, and have the native blocks and rasters of an INI file opened.
#include "datatree/uDataTree.h"

#include "datatree/uDataTreeHost.h"
#include "foundation/uMirelStatusBar.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "projectdef/uProjectDef.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

const QString OUTSIDE_LOG_SOURCE = QStringLiteral("ITDataTree");

// Notifications of the entries loaded for outside commands.
enum : qint32 {
    // Each of the three load commands reports its entry to the kernel under its own code:
    // AfterLoadDatabase the first, AfterLoadFileForEdit the second, AfterLoadSHPForEdit the third.
    NOTIFY_DATABASELOADED = 0xAA30,
    NOTIFY_FILEFOREDITLOADED = 0xAA31,
    NOTIFY_SHPFOREDITLOADED = 0xAA32,
};

// The property of a loaded entry that keeps the outside caller's database ID.
constexpr qint32 PROPERTY_DATABASEID = 1;

// The file name part of a path ("\" and "/" both separate).
QString OutsideFileNameOf(const QString &Path)
{
    // The later of the two separators wins, so mixed paths work: in "C:\data/x.dgn" they stand at
    // 2 and 7 and the result is "x.dgn". Without a separator cut is -1 and the whole path is
    // returned.
    const qsizetype cut = qMax(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    return Path.mid(cut + 1);
}

// The file name without its last extension.
QString BaseNameOf(const QString &Path)
{
    const QString name = OutsideFileNameOf(Path);
    // The dot is searched in the file name, not in the path, so a dot in a folder name does no
    // harm. The last one counts: "a.b.dgn" gives "a.b".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The extension comes back with its dot and in the letter case of the path ("plan.DWG" gives
// ".DWG"), and is empty when the name has no dot. Callers therefore compare it with SameText.
QString OutsideExtensionOf(const QString &Path)
{
    const QString name = OutsideFileNameOf(Path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool SameText(const QString &A, const QString &B) { return AnsiSameText(A, B); }

// The provider of a database loaded by number; empty for a number that names none.
QString ProviderOfNumber(qint32 Number)
{
    // Numbers 0 and 2, and 3 and 4, share a provider. Numbers without a case, such as 10, 12 and
    // 14, give an empty string, on which AfterLoadDatabase leaves the new entry's provider as it
    // was created.
    switch (Number) {
    case 0:
    case 2: return PROVIDER_MIREL;
    case 1: return PROVIDER_SHP;
    case 3:
    case 4: return PROVIDER_GEOMEDIA;
    case 5: return PROVIDER_DGN;
    case 6: return PROVIDER_OGR;
    case 7: return PROVIDER_OCI;
    case 8: return PROVIDER_DGN8;
    case 9: return PROVIDER_VYK;
    case 11: return PROVIDER_DWG;
    case 13: return PROVIDER_POSTGIS;
    case 15: return PROVIDER_MDBSHP;
    default: return {};
    }
}

QString OutsideFormattedText(const TDataTree_ &Tree, const QString &Key, const QString &Argument)
{
    // The fallback text is the key followed by " %s", so that the argument still has its place in
    // the message when the language has no text for the key.
    return FormatMessage(Tree.LangText(Key, Key + QStringLiteral(" %s")), {Argument});
}

// The hourglass and the status text "running: opening block <path>" for the time of a load, undone on every path.
class TLoadStatus {
public:
    // The constructor and destructor form a pair: what is pushed and shown here is popped and
    // cleared there. The object keeps a reference, so the tree must outlive it.
    TLoadStatus(const TDataTree_ &Tree, const QString &Path) : FTree(Tree)
    {
        if (!FTree.Application)
            return;
        FTree.Application->PushCursor(-11);
        // The text is formatted twice: the path goes into the "opening block" message, and that
        // whole message becomes the argument of the "running" one.
        if (FTree.Application->GetStatusBar())
            FTree.Application->GetStatusBar()->ShowStatusText(
                OutsideFormattedText(FTree, QStringLiteral("msRunningCommand"),
                                     OutsideFormattedText(FTree, QStringLiteral("msOpeningBlock"), Path)));
    }
    ~TLoadStatus()
    {
        if (!FTree.Application)
            return;
        if (FTree.Application->GetStatusBar())
            FTree.Application->GetStatusBar()->ClearStatusText();
        // This pop matches the single push of the constructor. Both are skipped under the same
        // condition, a missing application, which keeps the cursor stack balanced.
        FTree.Application->PopCursor();
    }
    // Copying is forbidden because each copy would pop the cursor once more than it was pushed.
    TLoadStatus(const TLoadStatus &) = delete;
    TLoadStatus &operator=(const TLoadStatus &) = delete;

private:
    const TDataTree_ &FTree;
};

// The result is an empty variant when the application, its kernel or the kernel's data object is
// missing. The loads hand it to the entry in either case.
OleVariant OutsideKernelDataObject(const TDataTree_ &Tree)
{
    if (Tree.Application && Tree.Application->Kernel())
        if (const ComPtr<IMRKernelDataObject> object = Tree.Application->Kernel()->dataObject())
            return OleVariant(ComPtr<IDispatch>(object));
    return OleVariant();
}

qint32 DriveForDBFTable(const TDataTree_ &Tree)
{
    // Without a host or options the drive is 0, the same value TDataTreeOptions starts with.
    const auto options = DataTreeOptionsOf(Tree.Application);
    return options ? options->DriveForDBFTable : 0;
}

qint32 OutsideProjectDefaultCS(const TDataTree_ &Tree)
{
    // Returns 0 when the application, the project or its settings are missing. AssignDefaultCS
    // uses this as its last resort, so 0 can end up as the entry's coordinate system ID.
    if (Tree.Application && Tree.Application->GetProject() && Tree.Application->GetProject()->Settings())
        return Tree.Application->GetProject()->Settings()->DefaultCS();
    return 0;
}

void NotifyLoaded(const TDataTree_ &Tree, qint32 Code, const ComPtr<IUnknown> &Entry, qint32 First)
{
    // Without a kernel the notification is silently dropped. Exceptions pass through to the
    // caller, and the callers differ in what they make of them.
    if (Tree.Application && Tree.Application->Kernel())
        Tree.Application->Kernel()->notify(Code, Entry, OleVariant(First), OleVariant(qint32(0)),
                                           OleVariant(qint32(0)));
}

// Inserts a loaded entry at the front of the data collection; false when there is no collection or it refused.
bool InsertLoadedEntry(TDataTree_ &Tree, const ComPtr<ITSimpleFeatureEntry> &Entry)
{
    const ComPtr<ITDataCollection> collection = Tree.GetDataCollection();
    if (!collection || FAILED(collection->insert(0, ComPtr<ITDataEntry>(Entry))))
        return false;
    return true;
}

// The common end of the loads: the entry joins the collection, takes its coordinate system and marks the
// project modified. Nil when it could not join.
ComPtr<IUnknown> JoinCollection(TDataTree_ &Tree, const ComPtr<ITSimpleFeatureEntry> &Entry)
{
    if (!InsertLoadedEntry(Tree, Entry))
        return {};
    // The cast goes through ITDataEntry, the interface under which the entry was inserted.
    // FindByEntry is also given pointers made this way, so keep the route the same.
    const ComPtr<IUnknown> result(static_cast<IUnknown *>(static_cast<ITDataEntry *>(Entry.get())));
    // The coordinate system is assigned after the entry has joined the collection, and before the
    // callers notify the kernel, so a listener finds it already set.
    Tree.AssignDefaultCS(result);
    if (Tree.Application)
        Tree.Application->MarkProjectModified();
    return result;
}

// A database created or loaded for editing (a drawing, a DGN file, a shapefile folder): the steps shared by the
// two loads "for edit". Guarded notification: a failed notification also answers nil.
void LoadForEdit(TDataTree_ &Tree, const QString &Operation, const QString &Path, const QString &Provider,
                 const QString &Caption, qint32 EditFlag, qint32 IdDB, const QString &DBName, qint32 NotifyCode,
                 bool GuardNotify, ComPtr<IUnknown> &Entry)
{
    // Declared before the try block, so the hourglass and status text last until the function
    // returns, including the notification below.
    const TLoadStatus status(Tree, Path);
    // The entry is built into a local and handed to Entry after the try block. An early return or
    // an exception therefore leaves Entry as the caller passed it; both callers clear it first, so
    // failure reads as nil.
    ComPtr<IUnknown> result;
    try {
        const ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        if (!entry)
            return;
        entry->setDbfTableDrive(DriveForDBFTable(Tree));
        entry->setProvider(Provider);
        entry->setCaption(Caption);
        entry->setName(DBName);
        entry->setItemPath(Path);
        entry->setStartValueB(-1);
        entry->setKernelDataObject(OutsideKernelDataObject(Tree));
        // The edit flag is added to the flags the new entry already has instead of replacing them.
        entry->setFlags(entry->flags() | EditFlag);
        try {
            // The ID is stored before the entry joins the collection. If that fails, the error is
            // logged under the name of the operation and the load is given up with the collection
            // and the project untouched.
            entry->setProperty(PROPERTY_DATABASEID, OleVariant(IdDB));
        } catch (const std::exception &e) {
            Tree.WriteLog(16, OUTSIDE_LOG_SOURCE, Operation + QStringLiteral(" - error: ") + ExceptionMessage(e));
            return;
        }
        result = JoinCollection(Tree, entry);
        // In the guarded case the notification runs inside the outer try, so an exception skips
        // the assignment to Entry below. The first value sent is 0 here, while the unguarded call
        // sends EditFlag.
        if (result && GuardNotify)
            NotifyLoaded(Tree, NotifyCode, result, 0);
    } catch (...) {
        return;
    }
    Entry = result;
    // In the unguarded case Entry is already set, so a failing notification is written to the
    // debug log and the caller still gets the entry.
    if (Entry && !GuardNotify) {
        try {
            NotifyLoaded(Tree, NotifyCode, Entry, EditFlag);
        } catch (...) {
            DebugLogException(QStringLiteral("LoadForEdit - notifying the loaded entry"));
        }
    }
}

// The lines of one section of an INI file ("[Name]", case-insensitive); comment and empty lines are left out.
QStringList IniSectionLines(const QString &FileName, const QString &Section)
{
    // An unreadable file raises an exception instead of giving an empty list, so that it can't be
    // taken for a file without the section.
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(QStringLiteral("Cannot read ") + FileName);
    QTextStream in(&file);
    QStringList lines;
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Each header switches the state anew, so lines before the first header are ignored
            // and several sections of the same name add up to one list. Blanks inside the brackets
            // don't count: "[ blocks ]" opens "Blocks".
            inSection = SameText(line.mid(1, line.size() - 2).trimmed(), Section);
            continue;
        }
        if (inSection && !line.isEmpty() && !line.startsWith(QLatin1Char(';')))
            lines << line;
    }
    return lines;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Databases loaded by outside commands

void TDataTree_::AfterLoadDatabase(qint32 Flag, qint32 Provider, qint32 IdDB, const QString &Path,
                                   const QString &DBName, ComPtr<IUnknown> &Entry)
{
    // Entry is cleared before the restriction check, so each early return below answers nil.
    Entry = {};
    if (HasRestriction(dr_noOpenDatabase))
        return;
    {
        // The inner block ends the hourglass and status text before the kernel is notified.
        const TLoadStatus status(*this, Path);
        try {
            const ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
            if (!entry)
                return;
            entry->setDbfTableDrive(DriveForDBFTable(*this));
            entry->setStartValueA(1);
            // A number without a provider is no error here: the load goes on with the provider the
            // entry was created with.
            if (const QString provider = ProviderOfNumber(Provider); !provider.isEmpty())
                entry->setProvider(provider);
            const QString fileName = OutsideFileNameOf(Path);
            // The project definition may supply a caption of its own for the file name. Without a
            // project or definition the plain file name, extension included, is the caption.
            TProjectDef_ *definition =
                Application && Application->GetProject() ? Application->GetProject()->ProjectDef.get() : nullptr;
            entry->setCaption(definition ? definition->GetDatabaseCaption(fileName) : fileName);
            entry->setName(DBName);
            entry->setItemPath(Path);
            entry->setStartValueB(-1);
            entry->setKernelDataObject(OutsideKernelDataObject(*this));
            // Unlike in LoadForEdit, a failure to store the ID has no handler of its own: it ends
            // in the catch below, which answers nil without a log line.
            entry->setProperty(PROPERTY_DATABASEID, OleVariant(IdDB));
            Entry = JoinCollection(*this, entry);
        } catch (...) {
            Entry = {};
        }
    }
    if (!Entry)
        return;
    try {
        // The caller's modified flag is carried over to the entry before the notification, and
        // flags are written only if the bit is not yet set.
        if ((Flag & DATAFLAG_MODIFIED) != 0)
            if (const ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>();
                entry && (entry->flags() & DATAFLAG_MODIFIED) == 0)
                entry->setFlags(entry->flags() | DATAFLAG_MODIFIED);
        NotifyLoaded(*this, NOTIFY_DATABASELOADED, Entry, 0);
    } catch (...) {
        // The entry has been loaded by now, so an error while flagging or notifying is logged and
        // the entry is still returned.
        DebugLogException(QStringLiteral("TDataTree_.AfterLoadDatabase - notifying the loaded entry"));
    }
}

void TDataTree_::AfterLoadFileForEdit(qint32, const QString &FileName, qint32 IdDB, qint32, const QString &DBName,
                                      ComPtr<IUnknown> &Entry)
{
    Entry = {};
    // The extension alone decides provider and edit flag: .dwg and .dxf share one pair, .dgn has
    // another, in any letter case. Other files return with Entry nil before anything is loaded.
    const QString extension = OutsideExtensionOf(FileName);
    QString provider;
    qint32 editFlag = 0;
    if (SameText(extension, QStringLiteral(".dwg")) || SameText(extension, QStringLiteral(".dxf"))) {
        provider = PROVIDER_DWG;
        editFlag = DATAFLAG_8;
    } else if (SameText(extension, QStringLiteral(".dgn"))) {
        provider = PROVIDER_DGN8;
        editFlag = DATAFLAG_16;
    } else
        return;
    if (HasRestriction(dr_noOpenDatabase))
        return;
    // GuardNotify is false, so a failed notification doesn't cost the caller the entry. The
    // caption drops folder and extension: "D:/maps/plan.dwg" becomes "plan".
    LoadForEdit(*this, QStringLiteral("AfterLoadFileForEdit"), FileName, provider, BaseNameOf(FileName), editFlag,
                IdDB, DBName, NOTIFY_FILEFOREDITLOADED, false, Entry);
}

void TDataTree_::AfterLoadSHPForEdit(qint32, const QString &SHPFolder, qint32 IdDB, qint32, const QString &DBName,
                                     ComPtr<IUnknown> &Entry)
{
    Entry = {};
    if (HasRestriction(dr_noOpenDatabase))
        return;
    // Trailing separators are cut for the caption's sake: "D:/shp/roads/" would otherwise have an
    // empty name after its last separator, and now gives "roads". The entry's item path gets
    // SHPFolder unchanged. The size test keeps a lone "/" from being emptied.
    QString folder = SHPFolder;
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    LoadForEdit(*this, QStringLiteral("AfterLoadSHPForEdit"), SHPFolder, PROVIDER_SHP, BaseNameOf(folder),
                DATAFLAG_SHPFOREDIT, IdDB, DBName, NOTIFY_SHPFOREDITLOADED, true, Entry);
}

void TDataTree_::AssignDefaultCS(const ComPtr<IUnknown> &Entry)
{
    // Sources are tried in this order: the first table, an ID the entry already has, coordsys.xml
    // in its folder, the project's default. Entries that are no simple feature entries are left
    // alone.
    const ComPtr<ITSimpleFeatureEntry> entry = Entry.query<ITSimpleFeatureEntry>();
    if (!entry)
        return;
    // An entry with tables takes the ID of its first table and goes no further, even if that ID is
    // below 1000.
    const ComPtr<ITSimpleFeatureTables> tables = entry->tables();
    if (tables && tables->count() > 0) {
        if (const ComPtr<ITSimpleFeatureTable> table = tables->item(0))
            entry->setCsID(table->csID());
        return;
    }
    // IDs from 1000 up count as a set coordinate system and are kept; lower ones count as missing,
    // both here and for the ID read from the file below.
    if (entry->csID() >= 1000)
        return;
    const QString file = QDir(entry->itemPath()).filePath(QStringLiteral("coordsys.xml"));
    qint32 id = 0;
    // The item path is tested because QDir takes an empty path as the current directory, where an
    // unrelated coordsys.xml could be found.
    if (!entry->itemPath().isEmpty() && QFileInfo(file).isFile() && Application && Application->Kernel())
        if (const ComPtr<IMRCSManager> manager = Application->Kernel()->csManager())
            id = manager->csIDFromFile(file);
    // With 1500 from the file the entry gets 1500; with 500, or with no file or manager (0), it
    // gets the project's default.
    entry->setCsID(id >= 1000 ? id : OutsideProjectDefaultCS(*this));
}

// ---------------------------------------------------------------------------------------------------------------
// Tables reported by the kernel

TDataItem_ *TDataTree_::AfterNewTable(const QString &Text)
{
    // Text is "database.table", split at the first dot: "DB.a.b" means table "a.b" of database
    // "DB". Without a dot the result is nil.
    const qsizetype dot = Text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return nullptr;
    TDataItem_ *database = FindDatabaseByName(Text.left(dot));
    // The database must have a node in the tree, because the new table's item is added under it.
    if (!database || !database->Node)
        return nullptr;
    const ComPtr<ITSimpleFeatureEntry> entry = database->Entry.query<ITSimpleFeatureEntry>();
    const ComPtr<ITSimpleFeatureTable> table =
        entry ? entry->findTableByName(Text.mid(dot + 1)) : ComPtr<ITSimpleFeatureTable>();
    if (!table)
        return nullptr;
    // A table reported twice keeps its one item.
    if (TDataItem_ *item = FindByEntry(ComPtr<IUnknown>(static_cast<ITDataEntry *>(table.get()))))
        return item;
    return AddTable(database->Node, table);
}

void TDataTree_::AfterRenameTable(qint32 TableID, const QString &OldName)
{
    // The table is searched by its ID in the edited database only, so renames elsewhere have no
    // effect here.
    if (!EditedItem)
        return;
    TDataItem_ *table = EditedItem->FindTableByID(TableID);
    const ComPtr<ITSimpleFeatureTable> feature =
        table ? table->Entry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    if (!feature)
        return;
    // The new name is read from the table itself, so the table must already carry it when this is
    // called. OldName is what the views still use.
    if (TMapWindows_ *windows = MapWindows())
        windows->RenameTableInViews(OldName, feature->name());
}

qint32 TDataTree_::ChangeCoordSystemID(qint32, const ComPtr<IMRDataItem> &Database, qint32 CSID)
{
    // Returns 1, with nothing changed, when the database has no item in the tree or its entry is
    // no simple feature entry, and 0 when the ID was set.
    TDataItem_ *item = FindByDataItem(Database);
    const ComPtr<ITSimpleFeatureEntry> entry =
        item ? item->Entry.query<ITSimpleFeatureEntry>() : ComPtr<ITSimpleFeatureEntry>();
    if (!entry)
        return 1;
    entry->setCsID(CSID);
    // The windows are told after the ID has been set, so that they can read the new value from the
    // entry.
    if (TMapWindows_ *windows = MapWindows())
        windows->DataCSChanged(item->Entry);
    // The modified flag is set for databases ready for editing; for others the ID changes without
    // it.
    if (item->ReadyForEdit() && (entry->flags() & DATAFLAG_MODIFIED) == 0)
        entry->setFlags(entry->flags() | DATAFLAG_MODIFIED);
    return 0;
}

TDataItem_ *TDataTree_::GetEditedTable(qint32 Geometry) const
{
    if (!EditedItem)
        return nullptr;
    const ComPtr<ITSimpleFeatureEntry> database = EditedItem->Entry.query<ITSimpleFeatureEntry>();
    const ComPtr<ITSimpleFeatureTables> tables = database ? database->tables() : ComPtr<ITSimpleFeatureTables>();
    if (!tables)
        return nullptr;
    // 17: the edited text table (the edit commands' own group of texts).
    const bool texts = Geometry == 17;
    // Geometry numbers above 3 are brought down by 3, and the test in the loop accepts a type or
    // that type plus 3. Asked for 2 or 5, geometry is 2 and tables of type 2 and 5 both match.
    // Number 17 is kept out of this, since it selects by isTextTable instead.
    const qint32 geometry = Geometry > 3 && !texts ? Geometry - 3 : Geometry;
    for (qint32 i = 0; i < tables->count(); ++i) {
        const ComPtr<ITSimpleFeatureTable> table = tables->item(i);
        // Tables without DATAFLAG_1 are passed over whatever their geometry. Among the rest,
        // collection order decides which match is returned.
        if (!table || (table->flags() & DATAFLAG_1) == 0)
            continue;
        if (texts) {
            // A text table that has no item in the tree doesn't end the search; the next one is
            // tried.
            if (table->isTextTable())
                if (TDataItem_ *item = FindByEntry(ComPtr<IUnknown>(static_cast<ITDataEntry *>(table.get()))))
                    return item;
            continue;
        }
        const qint32 type = table->geometryType();
        if (type != geometry && type != geometry + 3)
            continue;
        TDataItem_ *item = FindByEntry(ComPtr<IUnknown>(static_cast<ITDataEntry *>(table.get())));
        // Points pass over what is no point table of their own: texts of native blocks and tables without item.
        if (geometry == 1 && (!item || item->IsMirelBlockTextTable()))
            continue;
        return item;
    }
    return nullptr;
}

void TDataTree_::NewTableName(const QString &OldName, QString &NewName) const
{
    // NewName is cleared first, so an empty result means that OldName had no dot or that its
    // database or table was not found.
    NewName.clear();
    const qsizetype dot = OldName.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return;
    // The lookup goes by the old names, and the answer is put together from the names the two
    // entries have now, again as "database.table".
    const TDataItem_ *database = FindByName(OldName.left(dot));
    const TDataItem_ *table = database ? database->FindTableByName(OldName.mid(dot + 1)) : nullptr;
    if (table)
        NewName = database->GetEntryName() + QLatin1Char('.') + table->GetEntryName();
}

// ---------------------------------------------------------------------------------------------------------------
// Queries over the data collection

namespace {

// Goes through the collection until Accept agrees with an entry. Entries that are no simple
// feature entries are skipped before Accept is asked, and a missing collection gives false.
template<class Test>
bool AnyEntry(const TDataTree_ &Tree, Test &&Accept)
{
    const ComPtr<ITDataCollection> collection = Tree.GetDataCollection();
    for (qint32 i = 0; collection && i < collection->count(); ++i) {
        const ComPtr<IUnknown> entry(collection->item(i));
        if (entry && entry.query<ITSimpleFeatureEntry>() && Accept(entry))
            return true;
    }
    return false;
}

} // namespace

bool TDataTree_::IsAtlasDMTOpen() const { return AnyEntry(*this, IsAtlasDMTEntry); }

bool TDataTree_::IsOpenEditableData() const
{
    return AnyEntry(*this, [](const ComPtr<IUnknown> &Entry) {
        return IsMirelBlock(Entry) || IsSHPForEditEntry(Entry);
    });
}

bool TDataTree_::ReadyForQuery() const
{
    // Accept agrees to everything, so one simple feature entry in the collection is enough.
    return AnyEntry(*this, [](const ComPtr<IUnknown> &) { return true; });
}

qint32 TDataTree_::DataCount() const
{
    // This counts the whole collection, including entries that AnyEntry skips, so a count above 0
    // doesn't imply ReadyForQuery.
    const ComPtr<ITDataCollection> collection = GetDataCollection();
    return collection ? collection->count() : 0;
}

bool TDataTree_::TestCondition(const QString &Name) const
{
    // An empty name stands for no condition and holds. A name not known here answers false, and
    // names are compared with exact letter case.
    if (Name.isEmpty())
        return true;
    if (Name == QStringLiteral("editableDatabase")) {
        const TDataItem_ *item = GetSelectedItem();
        return item && ValidDataItemForEditing(item) && item->IsDatabase();
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Data listed in an INI file

void TDataTree_::CleanIniPathList(QStringList &List)
{
    // The list is walked from its end because removeAt moves the later lines down; going forward
    // would skip the line after each removed one.
    for (qsizetype i = List.size() - 1; i >= 0; --i) {
        QString line = List.at(i);
        // Both separators name a folder: "\" in files written elsewhere, "/" in ours.
        if (!line.contains(QLatin1Char('\\')) && !line.contains(QLatin1Char('/'))) {
            List.removeAt(i);
            continue;
        }
        if (const qsizetype equals = line.indexOf(QLatin1Char('=')); equals >= 0)
            line = line.mid(equals + 1);
        // The cut needs a comma followed by a blank, so "a,b" in a file name survives. For example
        // "Block1=D:\data\a, 1" first loses "Block1=" and then ", 1", leaving "D:\data\a".
        if (const qsizetype comma = line.indexOf(QStringLiteral(", ")); comma >= 0)
            line = line.left(comma);
        List[i] = line;
    }
}

QStringList TDataTree_::IniPathList(const QString &FileName, const QString &Section)
{
    QStringList paths = IniSectionLines(FileName, Section);
    CleanIniPathList(paths);
    return paths;
}

HRESULT TDataTree_::AddDataByMirelIni(qint32 Flags, const QString &FileName)
{
    // The result stays E_UNEXPECTED until the last step, so a missing file or an exception reports
    // failure.
    HRESULT result = E_UNEXPECTED;
    try {
        if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
            return result;
        QList<ComPtr<IMRDataItem>> blocks, rasters;
        // Opens each path of a section and adds it to the tree. A path that gives no entry or no
        // item is skipped and the rest go on; the items that were added are collected for the map
        // windows.
        const auto openAll = [&](const QString &Section, bool Raster, QList<ComPtr<IMRDataItem>> &Items) {
            for (const QString &path : IniPathList(FileName, Section)) {
                ComPtr<IUnknown> entry;
                if (Raster)
                    OpenRaster(path, true, -1, entry);
                else
                    OpenMirelBlock(path, true, -1, entry);
                if (entry)
                    if (TDataItem_ *item = AddDataEntry(entry, true, true))
                        Items << item->Automation;
            }
        };
        // Flags is a bit mask: 1 opens the blocks, 2 the rasters, 3 both.
        if (Flags & 1)
            openAll(QStringLiteral("Blocks"), false, blocks);
        if (Flags & 2)
            openAll(QStringLiteral("Rasters"), true, rasters);
        if (TMapWindows_ *windows = MapWindows()) {
            // Blocks are vector data; rasters come first so that the blocks' call is the last one.
            if (!rasters.isEmpty())
                windows->ActionAfterOpenDataItems(1, rasters, blocks.isEmpty());
            // The last argument is true on the final call only: with both lists filled, rasters
            // pass false and blocks true; with rasters alone, their call passes true.
            if (!blocks.isEmpty())
                windows->ActionAfterOpenDataItems(2, blocks, true);
        }
        // S_OK means that the file was worked through, not that something was opened: empty
        // sections give it as well.
        result = S_OK;
    } catch (const std::exception &e) {
        WriteLog(16, OUTSIDE_LOG_SOURCE, QStringLiteral("AddDataByMirelIni - error: ") + ExceptionMessage(e));
        result = E_UNEXPECTED;
    }
    return result;
}
