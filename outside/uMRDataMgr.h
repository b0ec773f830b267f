// The data manager's objects: the data collection, feature databases (TSimpleFeatureEntry) with their tables, the
// data set and the kernel's data object. Further entry kinds (rasters, grids, map sheets) derive from
// TDataEntryImpl like the feature entries do.
#pragma once

#include <functional>

#include "outside/uMRDataMgrIntf.h"
#include "outside/uOgrSource.h"
#include "outside/uXMLMirelIntf.h"
#include "platform/uTextIndex.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QMutex>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

inline const QString PROGID_SIMPLEFEATUREENTRY = QStringLiteral("MRDataMgr2.TSimpleFeatureEntry");
inline const QString PROGID_DATASET = QStringLiteral("MRDataMgr2.TDataSet");

// The next number of a run-wide sequence (table IDs, cache IDs): never reused while the program runs.
qint32 NextTableID();
qint32 NextCacheID();

// The readers of a connected feature database over its tables (by table ID), as dataSource gives them.
ComPtr<IMRFeatureSource> MakeFeatureSource(QMap<qint32, TSourceTable> tables);

// The properties every entry has.
template<class I>
class TDataEntryImpl : public TComObject, public I, public TWatchedEntry {
public:
    QString name() override { return FName; }
    void setName(const QString &name) override
    {
        if (name == FName)
            return;
        const QString old = std::exchange(FName, name);
        TellNewName(old, FName);
    }
    QString caption() override { return FCaption; }
    void setCaption(const QString &caption) override { FCaption = caption; }
    qint32 csID() override { return FCsID; }
    void setCsID(qint32 id) override { FCsID = id; }
    qint32 flags() override { return FFlags; }
    void setFlags(qint32 flags) override { FFlags = flags; }
    bool selected() override { return FSelected; }
    void setSelected(bool selected) override { FSelected = selected; }
    quint32 creationTick() override { return FCreationTick; }
    void setCreationTick(quint32 tick) override { FCreationTick = tick; }
    qint32 usageMark() override { return FUsageMark; }
    void setUsageMark(qint32 mark) override { FUsageMark = mark; }
    bool connected() override { return FConnected; }
    bool modified() override { return (FFlags & DATAFLAG_MODIFIED) != 0; }
    void setModified(bool modified) override
    {
        FFlags = modified ? (FFlags | DATAFLAG_MODIFIED) : (FFlags & ~DATAFLAG_MODIFIED);
    }
    bool reconnect() override { return FReconnect; }
    void setReconnect(bool reconnect) override { FReconnect = reconnect; }
    qint32 saveOption() override { return FSaveOption; }
    void setSaveOption(qint32 option) override { FSaveOption = option; }
    qint32 defaultCS() override { return FDefaultCS; }
    void setDefaultCS(qint32 id) override { FDefaultCS = id; }
    qint32 decompressed() override { return FDecompressed; }
    void setDecompressed(qint32 value) override { FDecompressed = value; }
    void finishConnect() override {}

protected:
    QString FName, FCaption;
    qint32 FCsID = 0;
    qint32 FFlags = 0;
    bool FSelected = false;
    quint32 FCreationTick = 0;
    qint32 FUsageMark = 0;
    bool FConnected = false;
    bool FReconnect = true;
    qint32 FSaveOption = 0;
    qint32 FDefaultCS = 0;
    qint32 FDecompressed = 0;
};

class TSimpleFeatureEntry;

// A table's system: the one its source declares; for a source that declares none its database's default system
// (defaultCS), and none (0) when the database has no default or the declared one cannot be read.
class TSimpleFeatureTable : public TDataEntryImpl<ITSimpleFeatureTable>, public IMRDeclaredSystem {
public:
    QString unrecognisedSystem() override { return FFound.UnknownSystem; }
    qint32 ownSystem() override { return FFound.CsID; }
    bool systemAssumed() override { return FAssumed; }
    TSimpleFeatureTable(TSimpleFeatureEntry *database, const TFoundTable &found, qint32 csId, bool assumed = false);
    // A table the database keeps by name although its source was not found (see Missing).
    TSimpleFeatureTable(TSimpleFeatureEntry *database, const QString &name);

    qint32 entryType() override { return DATAENTRY_TABLE; }
    ComPtr<IUnknown> dataSource() override;
    void connect(qint32 mode) override;
    void disconnect() override;

    ComPtr<ITSimpleFeatureEntry> database() override;
    qint32 geometryType() override { return FFound.GeometryType; }
    qint32 tableID() override { return FTableID; }
    bool isTextTable() override { return FFound.Source.TextTable; }
    QString cacheName() override;
    QString sourceText1() override { return FFound.Source.Access.DisplayPath; }
    QString sourceText2() override { return FFound.Name; }

    const TFoundTable &Found() const { return FFound; }
    // What a new scan of the source found for this table (reconnection).
    void Refound(const TFoundTable &found, qint32 csId, bool assumed = false);
    // The database lets go of the table.
    void Detach() { FDatabase = nullptr; }
    // The last connect of the database did not find the table's source (its file vanished): the table stays in
    // the database, so the project keeps it, but it cannot be connected until a connect finds it again.
    bool Missing() const { return FMissing; }
    void SetMissing(bool missing) { FMissing = missing; }

private:
    TSimpleFeatureEntry *FDatabase; // not owned: the database owns its tables
    TFoundTable FFound;
    qint32 FTableID;
    bool FMissing = false;
    bool FAssumed = false;
};

class TSimpleFeatureTables;

class TAnnotationDatabase;

// A native block (provider "MRMirel.DSO", a ".blk" folder) also answers its annotation database.
class TSimpleFeatureEntry : public TDataEntryImpl<ITSimpleFeatureEntry>, public ITAnnotationOwner,
                            public IMRSkippedFiles, public IMRDamagedFiles, public IMRBackgroundScan {
public:
    TSimpleFeatureEntry();
    ~TSimpleFeatureEntry() override;
    QStringList skippedFiles() override { return FSkipped; }
    QStringList damagedFiles() override { return FDamaged; }
    bool scanInBackground() override;
    bool backgroundScanDone() override;
    qint32 backgroundScanProgress(qint64 &read) override;
    void forgetBackgroundScan() override;

    qint32 entryType() override { return DATAENTRY_DATABASE; }
    ComPtr<IUnknown> dataSource() override;
    void connect(qint32 mode) override;
    void disconnect() override;

    QString provider() override { return FProvider.isEmpty() ? PROVIDER_MIREL : FProvider; }
    void setProvider(const QString &progId) override { FProvider = progId; }
    QString itemPath() override { return FItemPath; }
    // A password written into a connection text or address goes to the credential store, never into the path.
    void setItemPath(const QString &path) override
    {
        const QString old = std::exchange(FItemPath, KeepPasswordApart(path));
        if (old != FItemPath)
            TellNewPath(old, FItemPath);
    }
    ComPtr<ITSimpleFeatureTables> tables() override;
    ComPtr<ITSimpleFeatureTable> findTableByName(const QString &name) override;
    ComPtr<ITSimpleFeatureTable> findTableByID(qint32 tableId) override;

    QString parameters() override { return FParameters; }
    void setParameters(const QString &parameters) override { FParameters = parameters; }
    OleVariant kernelDataObject() override { return FKernelDataObject; }
    void setKernelDataObject(const OleVariant &object) override { FKernelDataObject = object; }
    qint32 dbfTableDrive() override { return FDbfTableDrive; }
    void setDbfTableDrive(qint32 drive) override { FDbfTableDrive = drive; }
    qint32 startValueA() override { return FStartValueA; }
    void setStartValueA(qint32 value) override { FStartValueA = value; }
    qint32 startValueB() override { return FStartValueB; }
    void setStartValueB(qint32 value) override { FStartValueB = value; }
    QString viewName() override { return FViewName; }
    void setViewName(const QString &name) override { FViewName = name; }
    QString viewKey() override { return FViewKey; }
    void setViewKey(const QString &key) override { FViewKey = key; }

    qint32 cacheID() override { return FCacheID; }
    QString serverText() override { return FServerText; }
    void setServerText(const QString &text) override { FServerText = text; }
    // Native blocks, GeoPackage files and shapefile folders take writes; every other source is read-only.
    qint32 accessState() override;
    qint32 codePage() override { return FCodePage; }
    void setCodePage(qint32 codePage) override { FCodePage = codePage; }
    QStringList featureDatasets() override;

    // The tables in order (the table list object and the data source read them).
    std::vector<ComPtr<TSimpleFeatureTable>> &Tables() { return FTables; }
    // Drops the readers' source made over the tables; the next dataSource makes it again.
    void ForgetSource();
    ComPtr<TSimpleFeatureTable> TableByID(qint32 tableId);

    ComPtr<ITAnnotationDatabase> annotationDatabase() override;
    // The tables the user kept (by name); when not empty, a connect keeps only these.
    QStringList ChosenTables() const { return FChosenTables; }
    void SetChosenTables(const QStringList &names) { FChosenTables = names; }
    // The table names to persist: those held while connected, else the chosen ones.
    QStringList TableNamesToKeep() const;

    // The numbered values of outside callers (kept for the run, not persisted).
    OleVariant property(qint32 index) override { return FProperties.value(index); }
    void setProperty(qint32 index, const OleVariant &value) override { FProperties.insert(index, value); }

    // Scans the sources of these entries (files, folders and native blocks; not servers or connections) on
    // ScanAheadThreads threads at once, in the order given; the next connect of each takes what its scan found,
    // or raises its failure, instead of scanning again, as long as its provider and path are the ones scanned.
    // Nothing else of the entries is touched off the calling thread. With fewer than 2 threads nothing is scanned
    // ahead and every connect scans for itself.
    static void ScanAhead(const QList<ComPtr<TSimpleFeatureEntry>> &entries);
    // Scans sources by provider and path before their entries exist (a project's data list, while the rest of its
    // file is read), on the same threads and in the order given; ScanAhead then gives an entry of the same provider
    // and path that scan instead of starting another. A scan of an earlier call that no entry took stands for the
    // same provider and path here (it goes on, not begun again); the others are let go.
    static void ScanSourcesAhead(const QList<std::pair<QString, QString>> &providersAndPaths);
    // Lets go of the scans of ScanSourcesAhead that no entry took.
    static void ForgetSourcesScannedAhead();
    // Lets go of a scan made ahead that no connect took (the source was not connected after all).
    void ForgetScanAhead();
    static int ScanAheadThreads; // by default the processor's threads, at most 8
    // Runs Job on the threads that scan ahead, after the scans started before it; false (and nothing run) with
    // fewer than 2 threads.
    static bool RunAhead(std::function<void()> Job);
    // The scans of scanInBackground whose thread still runs (let go or not).
    static int BackgroundScansRunning();

private:
    bool IsBlock();
    static bool IsBlock(const QString &provider, const QString &itemPath);
    struct TScanAhead;
    std::shared_ptr<TScanAhead> FScanAhead;
    // A scan of the source started on the threads, or null (a server or connection, a provider this system does
    // not know).
    static std::shared_ptr<TScanAhead> StartScanAhead(const QString &provider, const QString &itemPath);
    // The scans ScanSourcesAhead started, by provider and path, that no entry took yet.
    struct TSourcesScannedAhead;
    static TSourcesScannedAhead &SourcesScannedAhead();
    // The readers' source over the found tables, which every layer drawn asks for: made once and kept until the
    // tables change (a connect, a disconnect, a table deleted).
    QMutex FSourceLock;
    ComPtr<IUnknown> FSource;
    QStringList FChosenTables;
    QStringList FSkipped;
    QStringList FDamaged;
    ComPtr<TAnnotationDatabase> FAnnotations;

    QString FProvider, FItemPath, FParameters, FViewName, FViewKey, FServerText;
    OleVariant FKernelDataObject;
    qint32 FDbfTableDrive = 0;
    qint32 FStartValueA = 0;
    qint32 FStartValueB = 0;
    qint32 FCacheID;
    qint32 FCodePage = 0;
    std::vector<ComPtr<TSimpleFeatureTable>> FTables;
    QMap<qint32, OleVariant> FProperties;
};

// The collection persists as one element: <DataCollection> with one <Entry> per entry in order (kind,
// provider, stored item path, name, caption, CS id, flags, chosen tables, grid and map-sheet values, WMS server
// settings (address, authentication, user, defaults; never the password), raster
// orientation, whether it was connected). Entries come back disconnected with the reconnect flag set on those
// that were connected; an unreadable <Entry> (or an element of another name) is kept as it stands and written back
// at the end of the list, and what a read entry holds that this version does not know goes back with it; the rest
// is read. No password is written.
// The data collection keeps an index of its entries by name (without regard to case), by file or folder and by
// object, so that finding a source and refusing one inserted twice take the same time however many sources there
// are.
class TDataCollection : public TComObject, public ITDataCollection, public IXMLMirel, public IEntryWatcher {
public:
    TDataCollection() = default;
    ~TDataCollection() override;
    HRESULT saveToXML(QDomDocument &doc, QDomElement &node, qint32 flags, ISubstPathManager *paths) override;
    HRESULT loadFromXML(QDomDocument &doc, const QDomElement &node, ISubstPathManager *paths) override;

    qint32 count() override { return qint32(FItems.size()); }
    ComPtr<ITDataEntry> item(qint32 index) override;
    HRESULT insert(qint32 index, const ComPtr<ITDataEntry> &entry) override;
    ComPtr<ITDataEntry> itemByName(const QString &name) override;
    qint32 indexOfName(const QString &name) override;
    HRESULT Delete(qint32 index) override;
    HRESULT clear() override;
    QList<ComPtr<ITDataEntry>> itemsByPath(const QString &path) override;

    void EntryRenamed(const void *Object, const QString &Old, const QString &New) override;
    void EntryMoved(const void *Object, const QString &Old, const QString &New) override;
    // An entry is held by the collection while it lies there.
    void EntryGone(TWatchedEntry *) override {}

    // What the last load kept without reading it, one line each: the entries this version cannot read ("name:
    // reason"), written back unchanged at the end of the list, and the attributes and elements of read entries that
    // it does not know ("name: what"), written back with their entries.
    QStringList KeptUnread() const { return FKeptUnread; }
    QStringList KeptUnknown() const { return FKeptUnknown; }
    // Reads more entries from an element of the same form as loadFromXML, after those the collection holds (a long
    // list read in blocks).
    HRESULT AppendFromXML(const QDomElement &node, ISubstPathManager *paths);
    // An entry's "ItemPath" as stored, with the substitute paths expanded, as the entry gets it when read.
    static QString ExpandedItemPath(ISubstPathManager *paths, const QString &stored);

private:
    HRESULT ReadXML(const QDomElement &node, ISubstPathManager *paths, bool append);
    void Index(ITDataEntry *Entry);
    void Unindex(ITDataEntry *Entry);
    // The entry of the collection that is that object; nil when none.
    ITDataEntry *EntryOfObject(const void *Object) const;
    // New entries mostly go to the front (the openers insert at 0).
    std::deque<ComPtr<ITDataEntry>> FItems;
    // The entries by their case-folded names, by their files or folders (rasters and feature databases), and by
    // the objects they are (SameObject).
    QMultiHash<QString, ITDataEntry *> FByName;
    TTextIndex<ITDataEntry *> FByPath;
    QHash<const void *, ITDataEntry *> FObjects;
    // Entries of other makes, which do not tell of a new name or path: while there are any, names and paths are
    // looked up in turn.
    qint32 FUntold = 0;
    // The elements of the last load kept as they were (in a document of their own): entries that could not be
    // read, and per read entry what it held that this version does not know.
    QDomDocument FKeptDocument;
    QList<QDomElement> FKeptEntries;
    QHash<const ITDataEntry *, QDomElement> FKeptExtras;
    QStringList FKeptUnread, FKeptUnknown;
    // The project folder of the file the kept elements were read from: their paths are stored again for the file
    // written.
    QString FKeptReadFolder;
};

class TDataSet : public TComObject, public ITDataSet {
public:
    void open(const ComPtr<ITSimpleFeatureTable> &table) override;
    void close() override;
    qint64 recordCount() override { return FCount; }
    qint32 fieldCount() override { return qint32(FFields.size()); }
    TDataField field(qint32 index) override;
    qint32 fieldIndex(const QString &name) override;
    bool first() override;
    bool end() override { return FEnd; }
    bool next() override;
    qint64 asInteger(const QString &name) override;
    double asDouble(const QString &name) override;
    QString asText(const QString &name) override;
    OleVariant value(const QString &name) override;
    qint64 rowKey() override;
    qint64 recordNumber() override { return FEnd ? 0 : FNumber; }

private:
    OleVariant Current(const QString &name);

    ComPtr<TOgrFeatureReader> FReader;
    QList<TDataField> FFields;
    QString FTableName;
    qint64 FCount = 0;
    qint64 FNumber = 0;
    bool FEnd = true;
};

// The kernel's data object over a data collection (held without a reference: the kernel owns both).
class TMRKernelDataObject : public TComObject, public IMRKernelDataObject {
public:
    explicit TMRKernelDataObject(ITDataCollection *collection) : FCollection(collection) {}
    qint32 cacheReady(qint32 kind, qint32 id) override;
    qint32 dgnVersion(const QString &path) override { return DgnFileVersion(path); }
    qint32 mdbFormat(const QString &path) override { return MdbFileFormat(path); }

private:
    ITDataCollection *FCollection;
};
