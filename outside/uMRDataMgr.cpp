/*
 * Connects feature databases to their tables, hands out readers over them, keeps the ordered
 * collection of data entries, and steps through a table record by record. A connect takes a scan
 * made ahead on another thread, or scans on the spot, then merges the tables found with those
 * already held. The source object built afterwards holds a copy of the tables' locations, and it
 * must be forgotten whenever the tables change. Scans and server questions pass between threads as
 * shared objects with a lock of their own, so whoever asked may go away first. Tables point back
 * at their database, and entries at the collections watching them, so these links are cut before
 * the object they point at goes.
 */
#include "outside/uMRDataMgr.h"
#include "outside/uMREditExecStore.h"

#include "outside/uMRCSManager.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMirelBlock.h"

#include "platform/uBackgroundTask.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <QHash>
#include <QMap>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace {

std::atomic<qint32> GTableIDs{0};
std::atomic<qint32> GCacheIDs{0};
std::atomic<int> GBackgroundScans{0}; // the threads of scanInBackground still running

// The readers of a connected database: a copy of where its tables are, so that any thread may open readers
// without touching the entry.
class TFeatureSource : public TComObject, public IMRFeatureSource, public IMRRemoteSource {
public:
    explicit TFeatureSource(QMap<qint32, TSourceTable> tables) : FTables(std::move(tables)) {}
    bool remoteSource() override
    {
        // One table with such a path makes the whole source remote. A "PG:" path does not count
        // here, though drawnInParts() does look for it.
        for (const TSourceTable &t : FTables) {
            const QString &p = t.Access.OpenPath;
            if (p.startsWith(QLatin1String("WFS:"), Qt::CaseInsensitive) || p.contains(QLatin1String("://")))
                return true;
        }
        return false;
    }
    TAnswer tableExtent(qint32 tableId, int waitMs, double box[4], QObject *Receiver,
                        std::function<void()> Arrived) override
    {
        // The lambda runs under the ask's lock and only for a known answer; on Waiting or Failed
        // the caller's box is left as it was.
        return Answer(tableId, TRemoteAsk::AskExtent, waitMs, Receiver, std::move(Arrived),
                      [&](const TRemoteAsk &ask) { std::copy(ask.Box, ask.Box + 4, box); });
    }
    TAnswer tableCount(qint32 tableId, int waitMs, qint64 &count, QObject *Receiver,
                       std::function<void()> Arrived) override
    {
        return Answer(tableId, TRemoteAsk::AskCount, waitMs, Receiver, std::move(Arrived),
                      [&](const TRemoteAsk &ask) { count = ask.Count; });
    }
    // Files are read in parts; the servers' sources (PostGIS, WFS) whole.
    bool drawnInParts() override
    {
        for (const TSourceTable &t : FTables) {
            const QString &p = t.Access.OpenPath;
            if (p.startsWith(QLatin1String("PG:"), Qt::CaseInsensitive) ||
                p.startsWith(QLatin1String("WFS:"), Qt::CaseInsensitive) || p.contains(QLatin1String("://")))
                return false;
        }
        // A source without tables answers false, although no server path was met.
        return !FTables.isEmpty();
    }
    ComPtr<IMRFeatureReader> openReader(qint32 tableId) override
    {
        const auto it = FTables.constFind(tableId);
        if (it == FTables.constEnd())
            throw EOleError(QStringLiteral("No table with the ID %1").arg(tableId), E_INVALIDARG);
        // The reader's own error type is turned into the one callers of the interface expect, with
        // the same message.
        try {
            return ComPtr<IMRFeatureReader>(new TOgrFeatureReader(*it));
        } catch (const ESourceError &e) {
            throw EOleError(e.Message(), E_FAIL);
        }
    }

private:
    // A question to the server about one table, answered on a background task; the asks that wait for it share it.
    struct TRemoteAsk {
        // The kind is part of the key in FAsks, so the extent and the count of one table are two
        // separate asks, each with its own answer.
        enum TWhat { AskExtent, AskCount };
        // Guards the answer (Done, Ok, Box, Count) and the waiters. Done is set last, under this
        // lock, so whoever sees it true under the lock sees the whole answer.
        std::mutex Lock;
        std::condition_variable Answered;
        bool Done = false, Ok = false;
        double Box[4] = {0, 0, 0, 0};
        qint64 Count = -1;
        // Told (on their receivers' threads) once the answer is in.
        std::vector<std::pair<QPointer<QObject>, std::function<void()>>> Waiters;
        TBackgroundTaskPtr Task;
    };

    // What the ask of the table's extent or count has answered within waitMs; Take copies a known answer out.
    template <typename TTake>
    TAnswer Answer(qint32 tableId, TRemoteAsk::TWhat what, int waitMs, QObject *Receiver,
                   std::function<void()> Arrived, TTake Take)
    {
        // The state is looked at again below because the answer may come in after Ask() has let go
        // of the lock. A caller can therefore get Known here and still be told through Arrived.
        const std::shared_ptr<TRemoteAsk> ask = Ask(tableId, what, waitMs, Receiver, std::move(Arrived));
        if (!ask)
            return Failed;
        const std::lock_guard lock(ask->Lock);
        if (!ask->Done)
            return Waiting;
        if (!ask->Ok)
            return Failed;
        Take(*ask);
        return Known;
    }

    // The ask of the table's extent or count: the one kept or under way, or a new one started; then waits at most
    // waitMs for its answer. Null for a table the source does not hold.
    std::shared_ptr<TRemoteAsk> Ask(qint32 tableId, TRemoteAsk::TWhat what, int waitMs, QObject *Receiver,
                                    std::function<void()> Arrived)
    {
        const auto table = FTables.constFind(tableId);
        if (table == FTables.constEnd())
            return nullptr;
        std::shared_ptr<TRemoteAsk> ask;
        bool start = false;
        {
            const std::lock_guard lock(FAsksLock);
            std::shared_ptr<TRemoteAsk> &kept = FAsks[{tableId, what}];
            if (kept) {
                // A failed answer is asked again.
                const std::lock_guard askLock(kept->Lock);
                if (kept->Done && !kept->Ok)
                    kept = nullptr;
            }
            if (!kept) {
                kept = std::make_shared<TRemoteAsk>();
                start = true;
            }
            // Two callers asking for the extent of table 5 share one ask: the first creates it and
            // has start set, the second finds it kept and only waits. The local pointer keeps the
            // ask alive once FAsksLock is released.
            ask = kept;
        }
        // Started outside FAsksLock, so that asks about other tables are not held up meanwhile.
        if (start) {
            QObject *application = QCoreApplication::instance();
            // The task captures the ask and a copy of the table's location, not this object, so
            // the source may be released while a server is still being asked.
            ask->Task = TBackgroundTask::Start(
                application,
                [ask, what, source = *table](const TBackgroundTask &) {
                    // The answer is gathered in locals and copied under the lock at the end, so
                    // the lock is not held while the server is asked. After an exception ok is
                    // still false, and the askers get Failed.
                    bool ok = false;
                    double box[4] = {0, 0, 0, 0};
                    qint64 count = -1;
                    try {
                        const ComPtr<TOgrFeatureReader> reader(new TOgrFeatureReader(source));
                        if (what == TRemoteAsk::AskExtent) {
                            ok = reader->extent(box[0], box[1], box[2], box[3]);
                        } else {
                            count = reader->featureCount();
                            ok = count >= 0;
                        }
                    } catch (const std::exception &e) {
                        qDebug().noquote() << "TFeatureSource: a server's table not answered:" << ExceptionMessage(e);
                    } catch (...) {
                        DebugLogException(QStringLiteral("TFeatureSource - a server's table asked"));
                    }
                    const std::lock_guard lock(ask->Lock);
                    ask->Ok = ok;
                    std::copy(box, box + 4, ask->Box);
                    ask->Count = count;
                    ask->Done = true;
                    ask->Answered.notify_all();
                },
                [ask] {
                    // The waiters are moved out under the lock and called without it. A receiver
                    // living on this thread is called directly, and if it asked again at once it
                    // would need the same lock.
                    decltype(ask->Waiters) waiters;
                    {
                        const std::lock_guard lock(ask->Lock);
                        waiters.swap(ask->Waiters);
                    }
                    for (auto &[receiver, arrived] : waiters)
                        if (receiver)
                            QMetaObject::invokeMethod(receiver.data(), arrived, Qt::AutoConnection);
                });
        }
        std::unique_lock lock(ask->Lock);
        // With waitMs of 0 or less there is no waiting. The predicate covers both an answer that
        // came before the wait and a wake-up without one.
        if (!ask->Done && waitMs > 0)
            ask->Answered.wait_for(lock, std::chrono::milliseconds(waitMs), [&ask] { return ask->Done; });
        // Checked and added under one hold of the lock: as long as Done is false the finishing
        // step has not yet collected the waiters, so this one cannot be missed. Without a receiver
        // or a callback the asker has to ask again by itself.
        if (!ask->Done && Receiver && Arrived)
            ask->Waiters.emplace_back(QPointer<QObject>(Receiver), std::move(Arrived));
        return ask;
    }

    // Constant after construction, which is why any thread may read it without a lock. FAsks
    // changes and needs FAsksLock.
    const QMap<qint32, TSourceTable> FTables;
    std::mutex FAsksLock;
    std::map<std::pair<qint32, int>, std::shared_ptr<TRemoteAsk>> FAsks;
};

// A live view of the database's tables, not a copy: count and items are read from the entry at
// each call, so an index holds only until the tables change. Its reference keeps the entry alive
// as long as the list is held.
class TSimpleFeatureTableList : public TComObject, public ITSimpleFeatureTables {
public:
    explicit TSimpleFeatureTableList(TSimpleFeatureEntry *database) : FDatabase(database) {}
    qint32 count() override { return qint32(FDatabase->Tables().size()); }
    ComPtr<ITSimpleFeatureTable> item(qint32 index) override
    {
        if (index < 0 || index >= count())
            return {};
        return ComPtr<ITSimpleFeatureTable>(FDatabase->Tables()[size_t(index)].get());
    }
    HRESULT Delete(qint32 index) override
    {
        if (index < 0 || index >= count())
            return DISP_E_BADINDEX;
        auto &tables = FDatabase->Tables();
        // Detached before the erase, since the list's reference may be the last one. If someone
        // else still holds the table, it is left without a database and its connect raises.
        tables[size_t(index)]->Detach();
        tables.erase(tables.begin() + index);
        // The cached source still lists the deleted table; the next dataSource() builds one
        // without it. Sources already handed out keep their own copy.
        FDatabase->ForgetSource();
        return S_OK;
    }

private:
    ComPtr<TSimpleFeatureEntry> FDatabase;
};

} // namespace

ComPtr<IMRFeatureSource> MakeFeatureSource(QMap<qint32, TSourceTable> tables)
{
    return ComPtr<IMRFeatureSource>(new TFeatureSource(std::move(tables)));
}

qint32 NextTableID()
{
    // The increment comes first, so the first table gets 1 and 0 is not handed out at the start.
    // Tables and caches count separately: a table ID and a cache ID may be the same number.
    return ++GTableIDs;
}

qint32 NextCacheID()
{
    return ++GCacheIDs;
}

// ---------------------------------------------------------------------------------------------------------------

TSimpleFeatureTable::TSimpleFeatureTable(TSimpleFeatureEntry *database, const TFoundTable &found, qint32 csId,
                                         bool assumed)
    : FDatabase(database), FFound(found), FTableID(NextTableID()), FAssumed(assumed)
{
    FName = found.Name;
    FCaption = found.Caption;
    FCsID = csId;
}

// Stands for a table known only by name, such as a chosen one its source does not hold. It has an
// ID like the others, but connect() raises until Refound() gives it a source.
TSimpleFeatureTable::TSimpleFeatureTable(TSimpleFeatureEntry *database, const QString &name)
    : FDatabase(database), FTableID(NextTableID()), FMissing(true)
{
    FFound.Name = name;
    FName = name;
}

// Takes over the new source and system but leaves the ID, name and caption alone, so whatever
// refers to the table by its ID stays valid across a reconnect.
void TSimpleFeatureTable::Refound(const TFoundTable &found, qint32 csId, bool assumed)
{
    FFound = found;
    FCsID = csId;
    FAssumed = assumed;
    FMissing = false;
}

ComPtr<IUnknown> TSimpleFeatureTable::dataSource()
{
    // The tables of a database share its one source object and are told apart in it by their IDs.
    // A detached table has none.
    return FDatabase ? FDatabase->dataSource() : ComPtr<IUnknown>();
}

void TSimpleFeatureTable::connect(qint32)
{
    if (!FDatabase)
        throw EOleError(QStringLiteral("%1: the table belongs to no database").arg(FName), E_FAIL);
    // Connecting a table connects its database first, with mode 0 so that the sibling tables stay
    // as they are. FMissing is tested only afterwards, because that connect is what finds the
    // table or marks it missing.
    if (!FDatabase->connected())
        FDatabase->connect(0);
    if (FMissing) {
        FConnected = false;
        throw EOleError(QStringLiteral("%1: the table was not found in %2").arg(FName, FDatabase->itemPath()), E_FAIL);
    }
    FConnected = true;
}

void TSimpleFeatureTable::disconnect()
{
    FConnected = false;
}

ComPtr<ITSimpleFeatureEntry> TSimpleFeatureTable::database()
{
    return ComPtr<ITSimpleFeatureEntry>(FDatabase);
}

QString TSimpleFeatureTable::cacheName()
{
    // Table "Roads" of the database "Topo" gives "Topo.Roads"; once detached it gives ".Roads".
    // Both names go in with one arg() call, so a "%2" inside the first is not taken for a place to
    // fill.
    return QStringLiteral("%1.%2").arg(FDatabase ? FDatabase->name() : QString(), FName);
}

// ---------------------------------------------------------------------------------------------------------------

TSimpleFeatureEntry::TSimpleFeatureEntry() : FCacheID(NextCacheID()) {}

TSimpleFeatureEntry::~TSimpleFeatureEntry()
{
    // Others may hold tables longer than this entry lives; detached ones raise on connect instead
    // of reaching for a database that is gone.
    for (auto &t : FTables)
        t->Detach();
}

ComPtr<IUnknown> TSimpleFeatureEntry::dataSource()
{
    if (!FConnected)
        return {};
    // Built on the first call after a connect or a change and then shared until ForgetSource().
    // The lock keeps two threads from building it twice.
    const QMutexLocker lock(&FSourceLock);
    if (!FSource) {
        QMap<qint32, TSourceTable> sources;
        // Missing tables have no location to read, so they are left out; asking the source for a
        // reader by their ID raises.
        for (const auto &t : FTables)
            if (!t->Missing())
                sources.insert(t->tableID(), t->Found().Source);
        FSource = ComPtr<IUnknown>(new TFeatureSource(std::move(sources)));
    }
    return FSource;
}

void TSimpleFeatureEntry::ForgetSource()
{
    const QMutexLocker lock(&FSourceLock);
    FSource = nullptr;
}

// A scan of a source made ahead on a thread of the pool: what it found, or how it failed.
struct TSimpleFeatureEntry::TScanAhead {
    // What the scan was asked for. Set before the thread starts and not changed later, so it is
    // read without the lock; connect() compares it with the entry's present values.
    QString Provider, ItemPath;
    TSourceAccess Access;
    bool Block = false; // a native block, scanned as such (its information and its tables)
    // Guards the results and Done. Progress lies outside it, so it can be read while the scan
    // runs.
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    QList<TFoundTable> Found;
    TBlockScan BlockFound;
    QStringList Skipped, Damaged;
    std::exception_ptr Failure;
    // How far the scan got, and its cancel (a scan let go stops at the next element of a drawing).
    TScanProgress Progress;

    void Run()
    {
        // The scan fills locals and takes the lock only to hand them over. Otherwise
        // backgroundScanDone(), which needs the same lock, would block for as long as the scan
        // runs.
        QList<TFoundTable> found;
        TBlockScan blockFound;
        QStringList skipped, damaged;
        std::exception_ptr failure;
        try {
            // The scan's open source is kept for the readers of the tables, which the windows' first drawing
            // then finds open instead of opening every source again.
            if (Block)
                blockFound = ScanBlock(ItemPath);
            else
                found = ScanSource(Access, &skipped, true, &damaged, &Progress);
        } catch (...) {
            // The failure is carried to the thread that connects and raised there by Wait(), so
            // connect() handles it like one from a scan of its own.
            failure = std::current_exception();
        }
        const std::lock_guard lock(Lock);
        Found = std::move(found);
        BlockFound = std::move(blockFound);
        Skipped = std::move(skipped);
        Damaged = std::move(damaged);
        Failure = failure;
        Done = true;
        Finished.notify_all();
    }
    // Waits for the scan's end; its failure raised again.
    void Wait()
    {
        std::unique_lock lock(Lock);
        Finished.wait(lock, [this] { return Done; });
        if (Failure)
            std::rethrow_exception(Failure);
    }
    // What the scan found.
    QList<TFoundTable> Take(QStringList &skipped, QStringList &damaged)
    {
        // Once Wait() returns, Run() writes nothing more, so the results are copied without the
        // lock.
        Wait();
        skipped = Skipped;
        damaged = Damaged;
        return Found;
    }
    TBlockScan TakeBlock()
    {
        Wait();
        return BlockFound;
    }
};

// Between 1 and 8 threads: a machine with 16 gives 8, one with a single thread gives 1. A value
// below 2 switches scanning ahead off, and the sources are then read as they connect.
int TSimpleFeatureEntry::ScanAheadThreads = std::clamp(QThread::idealThreadCount(), 1, 8);

namespace {
// The threads that scan sources ahead; never destroyed, as GDAL may be gone at exit.
QThreadPool &ScanAheadPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("ScanAhead"));
        // Kept a while: a thread's first scan sets up its own projection library context.
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}
} // namespace

std::shared_ptr<TSimpleFeatureEntry::TScanAhead> TSimpleFeatureEntry::StartScanAhead(const QString &provider,
                                                                                   const QString &itemPath)
{
    auto ahead = std::make_shared<TScanAhead>();
    ahead->Provider = provider;
    ahead->ItemPath = itemPath;
    // A block is a folder of the disk; its scan keeps the block open for the readers that follow.
    ahead->Block = IsBlock(provider, itemPath);
    // A null result is no error: the entry then has no scan ahead, and its connect reads the
    // source itself.
    if (!ahead->Block) {
        try {
            ahead->Access = SourceAccessOf(provider, itemPath);
        } catch (const std::exception &) {
            return nullptr; // the connect raises the same failure itself
        }
        // Servers and connections are asked when the source connects, as they are without a scan ahead.
        if (!IsLocalSource(ahead->Access))
            return nullptr;
    }
    // The job holds its own reference, so an entry may drop the scan while it waits in the pool or
    // runs.
    ScanAheadPool().start([ahead] { ahead->Run(); });
    return ahead;
}

int TSimpleFeatureEntry::BackgroundScansRunning()
{
    return GBackgroundScans;
}

bool TSimpleFeatureEntry::scanInBackground()
{
    if (IsBlock())
        return false;
    // False tells the caller that nothing was started and that it should simply connect. After
    // true it can poll backgroundScanDone() and then connect, which takes the result. Unlike
    // StartScanAhead(), sources that are not local are scanned here too.
    auto ahead = std::make_shared<TScanAhead>();
    ahead->Provider = provider();
    ahead->ItemPath = FItemPath;
    try {
        ahead->Access = SourceAccessOf(ahead->Provider, FItemPath);
    } catch (const std::exception &) {
        return false; // the connect raises the same failure itself
    }
    // A thread of its own, not one of the pool's: a server that never answers holds it until GDAL gives up.
    ++GBackgroundScans;
    // The counter is raised before the thread starts and lowered by the thread after Run(), so
    // BackgroundScansRunning() also counts scans whose entry has let go of them.
    std::thread([ahead] {
        ahead->Run();
        --GBackgroundScans;
    }).detach();
    FScanAhead = std::move(ahead);
    return true;
}

qint32 TSimpleFeatureEntry::backgroundScanProgress(qint64 &read)
{
    // Without a scan the result is -1 and read is 0. The local copy keeps the scan alive while its
    // progress is read.
    const std::shared_ptr<TScanAhead> ahead = FScanAhead;
    read = ahead ? ahead->Progress.Read.load() : 0;
    return ahead ? ahead->Progress.Percent.load() : -1;
}

void TSimpleFeatureEntry::forgetBackgroundScan()
{
    // Sets the cancel and lets go without waiting. The thread ends on its own reference and its
    // result goes unread; a later connect scans afresh.
    if (const std::shared_ptr<TScanAhead> ahead = std::exchange(FScanAhead, nullptr))
        ahead->Progress.Cancelled = true;
}

bool TSimpleFeatureEntry::backgroundScanDone()
{
    const std::shared_ptr<TScanAhead> ahead = FScanAhead;
    // True when there is no scan, so a polling caller does not wait for nothing. A failed scan
    // counts as done as well; its failure comes out in connect().
    if (!ahead)
        return true;
    const std::lock_guard lock(ahead->Lock);
    return ahead->Done;
}

struct TSimpleFeatureEntry::TSourcesScannedAhead {
    std::mutex Lock;
    QHash<QString, QList<std::shared_ptr<TScanAhead>>> Scans; // by provider and path, in the order started

    static QString Key(const QString &provider, const QString &itemPath)
    {
        // The line break keeps the two parts apart: "A" with "BC" and "AB" with "C" would
        // otherwise give the same key.
        return provider + QLatin1Char('\n') + itemPath;
    }
};

TSimpleFeatureEntry::TSourcesScannedAhead &TSimpleFeatureEntry::SourcesScannedAhead()
{
    static TSourcesScannedAhead *scans = new TSourcesScannedAhead; // never destroyed, as the pool
    return *scans;
}

void TSimpleFeatureEntry::ScanSourcesAhead(const QList<std::pair<QString, QString>> &providersAndPaths)
{
    // Starts scans for sources that may not have entries yet; ScanAhead() later hands them to the
    // entries. Each call replaces the list, and earlier scans not asked for again are let go.
    TSourcesScannedAhead &scans = SourcesScannedAhead();
    QHash<QString, QList<std::shared_ptr<TScanAhead>>> earlier; // let go outside the lock
    {
        const std::lock_guard lock(scans.Lock);
        earlier.swap(scans.Scans);
    }
    // Tested after the swap, so with scanning ahead switched off the scans of an earlier call are
    // dropped as well.
    if (ScanAheadThreads < 2)
        return;
    ScanAheadPool().setMaxThreadCount(ScanAheadThreads);
    QHash<QString, QList<std::shared_ptr<TScanAhead>>> started;
    for (const auto &[provider, itemPath] : providersAndPaths) {
        const QString key = TSourcesScannedAhead::Key(provider, itemPath);
        // A scan the earlier call began for the same provider and path stands for this one.
        const auto kept = earlier.find(key);
        // A source listed twice needs two scans, as each serves one entry. If one was left from
        // the earlier call, the first takes it, the emptied key goes, and the second starts a new
        // one.
        if (kept != earlier.end()) {
            started[key] << kept->takeFirst();
            if (kept->isEmpty())
                earlier.erase(kept);
        } else if (std::shared_ptr<TScanAhead> ahead = StartScanAhead(provider, itemPath)) {
            started[key] << std::move(ahead);
        }
    }
    const std::lock_guard lock(scans.Lock);
    scans.Scans = std::move(started);
}

void TSimpleFeatureEntry::ForgetSourcesScannedAhead()
{
    // Declared before the lock guard and so destroyed after it: the scans are released when the
    // lock is already free.
    QHash<QString, QList<std::shared_ptr<TScanAhead>>> forgotten; // let go outside the lock
    TSourcesScannedAhead &scans = SourcesScannedAhead();
    const std::lock_guard lock(scans.Lock);
    forgotten.swap(scans.Scans);
}

void TSimpleFeatureEntry::ScanAhead(const QList<ComPtr<TSimpleFeatureEntry>> &entries)
{
    if (ScanAheadThreads < 2)
        return;
    ScanAheadPool().setMaxThreadCount(ScanAheadThreads);
    TSourcesScannedAhead &scans = SourcesScannedAhead();
    for (const ComPtr<TSimpleFeatureEntry> &entry : entries) {
        if (!entry)
            continue;
        {
            const std::lock_guard lock(scans.Lock);
            const auto found = scans.Scans.find(TSourcesScannedAhead::Key(entry->provider(), entry->FItemPath));
            if (found != scans.Scans.end()) {
                // Taken out, not shared: two entries of the same provider and path get the scans
                // in the order they were started, and the registry does not hold on to a scan an
                // entry owns.
                entry->FScanAhead = found->takeFirst();
                if (found->isEmpty())
                    scans.Scans.erase(found);
                continue;
            }
        }
        // Not prepared by ScanSourcesAhead(), so a scan is started now. Null, as for a server,
        // leaves the reading to the entry's connect.
        entry->FScanAhead = StartScanAhead(entry->provider(), entry->FItemPath);
    }
}

bool TSimpleFeatureEntry::RunAhead(std::function<void()> Job)
{
    // False means the job was not run and will not be; the caller has to do the work itself.
    if (ScanAheadThreads < 2)
        return false;
    ScanAheadPool().setMaxThreadCount(ScanAheadThreads);
    ScanAheadPool().start(std::move(Job));
    return true;
}

void TSimpleFeatureEntry::ForgetScanAhead()
{
    // Only lets go: unlike forgetBackgroundScan() it sets no cancel, so a scan under way runs to
    // its end unread.
    FScanAhead.reset();
}

void TSimpleFeatureEntry::connect(qint32 mode)
{
    QList<TFoundTable> found;
    const bool block = IsBlock();
    TBlockScan scan;
    QStringList skipped, damaged;
    // A scan serves one connect. It is taken off the entry even if it turns out not to fit, so
    // that a later connect reads the source as it is then.
    const std::shared_ptr<TScanAhead> ahead = std::exchange(FScanAhead, nullptr);
    try {
        // Provider or path may have been changed since the scan was started; its result would then
        // belong to another source and is passed over.
        const bool aheadHolds = ahead && ahead->Provider == provider() && ahead->ItemPath == FItemPath
                                && ahead->Block == block;
        if (block) {
            // Taking a scan still under way waits for its end, and its failure is raised here,
            // inside the same try as a direct scan.
            scan = aheadHolds ? ahead->TakeBlock() : ScanBlock(FItemPath);
            found = scan.Tables;
            // Reported here, in the connects' order, also when the scan ran on another thread.
            for (const QString &skipped : std::as_const(scan.Skipped))
                qWarning().noquote() << skipped;
        } else if (aheadHolds) {
            found = ahead->Take(skipped, damaged);
        } else {
            found = ScanSource(SourceAccessOf(provider(), FItemPath), &skipped, false, &damaged);
        }
    } catch (const ESourceError &e) {
        // A connection whose password is not kept: the user is asked for it once in the run, and it is tried.
        bool retried = false;
        // The choice rests on the message text: only a failure that mentions a password leads to
        // the question. If the second try fails too, its message is the one raised; if the user
        // gives none, the first.
        if (!block && e.Message().contains(QLatin1String("password"), Qt::CaseInsensitive)
            && AskConnectionPassword(provider(), FItemPath)) {
            try {
                found = ScanSource(SourceAccessOf(provider(), FItemPath), &skipped, false, &damaged);
                retried = true;
            } catch (const ESourceError &again) {
                throw EOleError(again.Message(), E_FAIL);
            }
        }
        if (!retried)
            throw EOleError(e.Message(), E_FAIL);
    }
    // A failed scan has raised before this point, so the tables, source and connected state from
    // before are still in place.
    FSkipped = skipped;
    FDamaged = damaged;
    // An empty list of chosen names means no restriction. With "roads" chosen, a source holding
    // "Roads" and "Rivers" keeps just "Roads", as case does not matter.
    if (!FChosenTables.isEmpty()) {
        QList<TFoundTable> kept;
        for (const TFoundTable &f : found)
            if (FChosenTables.contains(f.Name, Qt::CaseInsensitive))
                kept << f;
        found = kept;
    }
    // A block's system: the one the opener set before connecting, else (none or unknown) the block's own, else
    // the default; its tables share it. Other tables have the system their source declares, or the default.
    const auto known = [](qint32 id) { return id != 0 && id != -1; };
    bool blockAssumed = false;
    // Tried in turn: with no system set, none in the block and a default of 7, the block gets 7
    // and its tables are marked as assumed. A system of its own would have been taken unmarked. 0
    // and -1 both count as none.
    if (block && !known(FCsID))
        FCsID = scan.Info.CsID;
    if (block && !known(FCsID) && known(FDefaultCS)) {
        FCsID = FDefaultCS;
        blockAssumed = true;
    }
    const auto assumedFor = [&](const TFoundTable &f) {
        return block ? blockAssumed : !f.CsID && f.UnknownSystem.isEmpty() && known(FDefaultCS);
    };
    // Outside a block, with a default of 5: a table declaring 12 gets 12, one declaring nothing
    // gets 5 as assumed, and one naming a system that cannot be read gets 0 instead of a default
    // that may not fit.
    const auto csOf = [&](const TFoundTable &f) { return block ? FCsID : f.CsID ? f.CsID : assumedFor(f) ? FDefaultCS : 0; };
    // Tables met again keep their objects and IDs; new ones are added. A table the database held (or, before its
    // first connect, a chosen one) whose source is not found any more stays at its place as a missing table: the
    // project keeps it and shows it unconnected. Only a table the chosen names leave out is dropped.
    const auto sameSource = [](const ComPtr<TSimpleFeatureTable> &old, const TFoundTable &f) {
        // The layer name alone is not enough, as tables of one drawing layer can differ in their
        // CAD value or kind. A missing table may have no source to compare, so its name decides.
        const TSourceTable &a = old->Found().Source;
        return (!a.LayerName.isEmpty() && a.LayerName == f.Source.LayerName && a.CadValue == f.Source.CadValue
                && a.CadKind == f.Source.CadKind)
               || (old->Missing() && old->name().compare(f.Name, Qt::CaseInsensitive) == 0);
    };
    std::vector<ComPtr<TSimpleFeatureTable>> tables;
    // The new list follows the order of the scan. The first held table with the same source is
    // used again, which keeps its ID.
    for (const TFoundTable &f : found) {
        ComPtr<TSimpleFeatureTable> table;
        for (auto &old : FTables)
            if (sameSource(old, f)) {
                table = old;
                table->Refound(f, csOf(f), assumedFor(f));
                break;
            }
        if (!table)
            table = ComPtr<TSimpleFeatureTable>(new TSimpleFeatureTable(this, f, csOf(f), assumedFor(f)));
        tables.push_back(table);
    }
    // Stops a name from appearing twice: an old table whose source has changed gives way to a
    // found one of the same name and is not kept beside it as missing.
    const auto held = [&](const QString &name) {
        for (const auto &t : tables)
            if (t->name().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Puts a table back at its old place, or at the end if the list has become shorter: index 4 in
    // a list of 2 becomes 2.
    const auto keepAt = [&](size_t index, const ComPtr<TSimpleFeatureTable> &table) {
        table->SetMissing(true);
        table->disconnect();
        tables.insert(tables.begin() + qint64(std::min(index, tables.size())), table);
    };
    if (!FTables.empty()) {
        // Going upwards restores the old order: with A, B and C held and A and C found, the list
        // is A, C until B goes back in at 1. Each table put back makes the next index fit.
        for (size_t i = 0; i < FTables.size(); ++i) {
            const ComPtr<TSimpleFeatureTable> &old = FTables[i];
            if (std::find(tables.begin(), tables.end(), old) != tables.end() || held(old->name()))
                continue;
            if (FChosenTables.isEmpty() || FChosenTables.contains(old->name(), Qt::CaseInsensitive))
                keepAt(i, old);
        }
    } else {
        // Before the first connect there are no tables to keep, so chosen names the scan did not
        // find become missing tables at their place in the choice.
        for (qsizetype i = 0; i < FChosenTables.size(); ++i)
            if (!held(FChosenTables[i]))
                keepAt(size_t(i), ComPtr<TSimpleFeatureTable>(new TSimpleFeatureTable(this, FChosenTables[i])));
    }
    // Must come before the assignment below, which gives up the old list and possibly the last
    // references to the dropped tables.
    for (auto &old : FTables)
        if (std::find(tables.begin(), tables.end(), old) == tables.end())
            old->Detach();
    FTables = std::move(tables);
    // The old source knows the tables' former locations and lacks the new IDs; the next
    // dataSource() builds one from the merged list.
    ForgetSource();
    // Built anew at each connect, after the block's system is settled, because the annotations
    // take it from FCsID.
    FAnnotations = block && !scan.Annotations.isEmpty()
        ? ComPtr<TAnnotationDatabase>(new TAnnotationDatabase(FItemPath, scan.Annotations, FCsID))
        : ComPtr<TAnnotationDatabase>();
    // Has to be set before the tables connect: a table that finds its database unconnected calls
    // this method again.
    FConnected = true;
    // Mode 1 connects the found tables along with the database; other modes leave them as they
    // are. Missing ones are passed over because their connect would raise and break off this one.
    for (auto &t : FTables)
        if (mode == 1 && !t->Missing())
            t->connect(1);
    // The database's system, unless the opener set one: the one its found tables share.
    if (FCsID == 0) {
        // Systems 5 and 5 give the database 5; 5 and 7, or 0 and 5, leave it at 0. Missing tables
        // have no say.
        qint32 first = 0;
        bool any = false, same = true;
        for (auto &t : FTables)
            if (!t->Missing()) {
                if (!any)
                    first = t->csID();
                any = true;
                same = same && t->csID() == first;
            }
        if (same && first)
            FCsID = first;
    }
}

void TSimpleFeatureEntry::disconnect()
{
    // Unsaved edits are put back before the database is let go (the save dialog has asked already).
    if (FConnected)
        EditDiscard(this);
    // The tables themselves stay in the list, so the next connect can match them again and they
    // keep their IDs.
    for (auto &t : FTables) {
        t->disconnect();
        ForgetOpenSources(t->Found().Source.Access.OpenPath); // the readers' kept datasets are closed
    }
    FAnnotations = nullptr;
    FConnected = false;
    ForgetSource();
}

qint32 TSimpleFeatureEntry::accessState()
{
    if (!FConnected)
        return DATAACCESS_NONE;
    return EditWritable(this) ? DATAACCESS_READWRITE : DATAACCESS_READONLY;
}

bool TSimpleFeatureEntry::IsBlock()
{
    return IsBlock(provider(), FItemPath);
}

bool TSimpleFeatureEntry::IsBlock(const QString &provider, const QString &itemPath)
{
    // The same provider serves blocks and single files: a path such as "maps/block1" is a block,
    // "maps/data.MDB" is not. Only the ending is looked at, not the disk.
    return provider.compare(PROVIDER_MIREL, Qt::CaseInsensitive) == 0
        && QFileInfo(itemPath).suffix().compare(QLatin1String("mdb"), Qt::CaseInsensitive) != 0;
}

ComPtr<ITAnnotationDatabase> TSimpleFeatureEntry::annotationDatabase()
{
    return FConnected ? ComPtr<ITAnnotationDatabase>(FAnnotations.get()) : ComPtr<ITAnnotationDatabase>();
}

QStringList TSimpleFeatureEntry::TableNamesToKeep() const
{
    // Without tables, as before the first connect, the chosen names are all there is. Afterwards
    // the names come from the list, missing tables included, so that these are not lost on saving.
    if (FTables.empty())
        return FChosenTables;
    QStringList names;
    for (const auto &t : FTables)
        names << t->name();
    return names;
}

ComPtr<ITSimpleFeatureTables> TSimpleFeatureEntry::tables()
{
    return ComPtr<ITSimpleFeatureTables>(new TSimpleFeatureTableList(this));
}

ComPtr<ITSimpleFeatureTable> TSimpleFeatureEntry::findTableByName(const QString &name)
{
    for (auto &t : FTables)
        if (t->name().compare(name, Qt::CaseInsensitive) == 0)
            return ComPtr<ITSimpleFeatureTable>(t.get());
    return {};
}

ComPtr<ITSimpleFeatureTable> TSimpleFeatureEntry::findTableByID(qint32 tableId)
{
    return ComPtr<ITSimpleFeatureTable>(TableByID(tableId).get());
}

ComPtr<TSimpleFeatureTable> TSimpleFeatureEntry::TableByID(qint32 tableId)
{
    for (auto &t : FTables)
        if (t->tableID() == tableId)
            return t;
    return {};
}

QStringList TSimpleFeatureEntry::featureDatasets()
{
    // Sources read through OGR have no feature datasets; every table stands alone.
    return {};
}

// ---------------------------------------------------------------------------------------------------------------

namespace {
// The object an entry is, whichever of its interfaces points at it.
const void *CollectedObject(ITDataEntry *Entry)
{
    // Casting to a void pointer gives the start of the whole object. An entry has several base
    // classes whose addresses differ, so plain interface pointers to one entry need not compare
    // equal.
    return dynamic_cast<const void *>(Entry);
}

QString CollectedName(const QString &Name)
{
    // Case folding makes the hash lookup ignore case, in line with the comparison in
    // indexOfName().
    return Name.toCaseFolded();
}
} // namespace

// The file or folder of a raster or feature database; empty for other entries.
QString CollectedPath(ITDataEntry *Entry)
{
    if (auto *raster = dynamic_cast<ITRasterEntry *>(Entry))
        return raster->itemPath();
    if (auto *database = dynamic_cast<ITSimpleFeatureEntry *>(Entry))
        return database->itemPath();
    return {};
}

void TWatchedEntry::TellNewName(const QString &Old, const QString &New)
{
    // The same address CollectedObject() yields, so a collection can find its entry although it is
    // told from another base class.
    const void *object = dynamic_cast<const void *>(this);
    // Goes over a copy of the list, so a watcher may add or remove itself while being told.
    for (IEntryWatcher *watcher : QList<IEntryWatcher *>(Watchers))
        watcher->EntryRenamed(object, Old, New);
}

void TWatchedEntry::TellNewPath(const QString &Old, const QString &New)
{
    const void *object = dynamic_cast<const void *>(this);
    for (IEntryWatcher *watcher : QList<IEntryWatcher *>(Watchers))
        watcher->EntryMoved(object, Old, New);
}

TDataCollection::~TDataCollection()
{
    // Entries can outlive the collection; one still listing it would report its next change to an
    // object that is gone.
    for (const auto &e : FItems)
        if (auto *watched = dynamic_cast<TWatchedEntry *>(e.get()))
            watched->Watchers.removeOne(this);
}

void TDataCollection::Index(ITDataEntry *Entry)
{
    FObjects.insert(CollectedObject(Entry), Entry);
    FByName.insert(CollectedName(Entry->name()), Entry);
    // Entries without a path (grids, map sheets, servers) are never looked up by one: kept out of the index, so
    // that taking one out does not pass all the others of the empty path.
    if (const QString path = CollectedPath(Entry); !path.isEmpty())
        FByPath.Insert(path, Entry);
    // An entry that cannot report a new name or path makes both indexes unreliable. While FUntold
    // is above 0, itemByName() and itemsByPath() search the items in turn instead.
    if (auto *watched = dynamic_cast<TWatchedEntry *>(Entry))
        watched->Watchers.append(this);
    else
        ++FUntold;
}

void TDataCollection::Unindex(ITDataEntry *Entry)
{
    FKeptExtras.remove(Entry);
    FObjects.remove(CollectedObject(Entry));
    // Removed under the present name and path. For watched entries these are the indexed ones, as
    // EntryRenamed() and EntryMoved() keep the indexes in step.
    FByName.remove(CollectedName(Entry->name()), Entry);
    if (const QString path = CollectedPath(Entry); !path.isEmpty())
        FByPath.Remove(path, Entry);
    if (auto *watched = dynamic_cast<TWatchedEntry *>(Entry))
        watched->Watchers.removeOne(this);
    else
        --FUntold;
}

ITDataEntry *TDataCollection::EntryOfObject(const void *Object) const
{
    return FObjects.value(Object, nullptr);
}

void TDataCollection::EntryRenamed(const void *Object, const QString &Old, const QString &New)
{
    if (ITDataEntry *entry = EntryOfObject(Object)) {
        // Removed by name and entry together, so that others of the same name stay indexed. An
        // object not in this collection is ignored.
        FByName.remove(CollectedName(Old), entry);
        FByName.insert(CollectedName(New), entry);
    }
}

void TDataCollection::EntryMoved(const void *Object, const QString &Old, const QString &New)
{
    if (ITDataEntry *entry = EntryOfObject(Object)) {
        // Empty paths are not indexed, so an entry given its first path is only inserted and one
        // losing its path only removed.
        if (!Old.isEmpty())
            FByPath.Remove(Old, entry);
        if (!New.isEmpty())
            FByPath.Insert(New, entry);
    }
}

ComPtr<ITDataEntry> TDataCollection::item(qint32 index)
{
    return index >= 0 && index < count() ? FItems[size_t(index)] : ComPtr<ITDataEntry>();
}

HRESULT TDataCollection::insert(qint32 index, const ComPtr<ITDataEntry> &entry)
{
    // Refuses null and an entry already held, also when it comes through another of its
    // interfaces: FObjects has one place per object, and a second copy would upset it on removal.
    if (!entry || EntryOfObject(CollectedObject(entry.get())))
        return E_INVALIDARG;
    // Out of range is no error: with three items, -1 inserts at the front and 99 at the end.
    index = qBound(0, index, count());
    FItems.insert(FItems.begin() + index, entry);
    Index(entry.get());
    return S_OK;
}

ComPtr<ITDataEntry> TDataCollection::itemByName(const QString &name)
{
    if (FUntold > 0)
        return item(indexOfName(name));
    // The index settles the usual cases, no match or exactly one. It does not know the order of
    // the items, so several of one name fall back to the search in turn.
    const auto found = FByName.equal_range(CollectedName(name));
    if (found.first == found.second)
        return {};
    // Several entries of one name: the first of the collection, as a search in turn finds it.
    if (std::next(found.first) == found.second)
        return ComPtr<ITDataEntry>(*found.first);
    return item(indexOfName(name));
}

qint32 TDataCollection::indexOfName(const QString &name)
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->name().compare(name, Qt::CaseInsensitive) == 0)
            return qint32(i);
    return -1;
}

QList<ComPtr<ITDataEntry>> TDataCollection::itemsByPath(const QString &path)
{
    QList<ComPtr<ITDataEntry>> found;
    if (FUntold > 0) {
        for (const auto &e : FItems)
            if (const QString own = CollectedPath(e.get()); !own.isEmpty() && SameIndexText(own, path))
                found.append(e);
        return found;
    }
    const QList<ITDataEntry *> indexed = path.isEmpty() ? QList<ITDataEntry *>() : FByPath.Find(path);
    // One match or none needs no order, which spares the pass over the whole collection.
    if (indexed.size() <= 1) {
        for (ITDataEntry *e : indexed)
            found.append(ComPtr<ITDataEntry>(e));
        return found;
    }
    // Several of one path: in the collection's order.
    for (const auto &e : FItems)
        if (indexed.contains(e.get()))
            found.append(e);
    return found;
}

HRESULT TDataCollection::Delete(qint32 index)
{
    if (index < 0 || index >= count())
        return DISP_E_BADINDEX;
    // This reference keeps the entry alive through the rest of the method. It leaves the list and
    // the indexes before it disconnects, so a lookup made during the disconnect no longer finds
    // it.
    ComPtr<ITDataEntry> entry = FItems[size_t(index)];
    FItems.erase(FItems.begin() + index);
    Unindex(entry.get());
    if (entry->connected())
        entry->disconnect();
    return S_OK;
}

HRESULT TDataCollection::clear()
{
    FKeptEntries.clear();
    FKeptExtras.clear();
    FKeptUnread.clear();
    FKeptUnknown.clear();
    FKeptDocument = QDomDocument();
    // Swapped out first, and the indexes emptied before the first disconnect: anything called from
    // a disconnect finds an empty collection, not a half-cleared one.
    std::deque<ComPtr<ITDataEntry>> items;
    items.swap(FItems);
    for (auto &e : items)
        Unindex(e.get());
    for (auto &e : items)
        if (e->connected())
            e->disconnect();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------

void TDataSet::open(const ComPtr<ITSimpleFeatureTable> &table)
{
    // The data set drops its former table first, so a failed open leaves it closed and not on the
    // old table.
    close();
    if (!table)
        throw EOleError(QStringLiteral("No table to open"), E_INVALIDARG);
    ComPtr<ITSimpleFeatureEntry> database = table->database();
    // The interface does not give out the table's location, so only tables of this implementation
    // can be opened.
    auto *ownTable = dynamic_cast<TSimpleFeatureTable *>(table.get());
    if (!database || !ownTable)
        throw EOleError(QStringLiteral("%1: the table belongs to no database").arg(table->name()), E_INVALIDARG);
    if (!table->connected())
        throw EOleError(QStringLiteral("%1: the table is not connected").arg(table->cacheName()), E_FAIL);
    try {
        FReader = ComPtr<TOgrFeatureReader>(new TOgrFeatureReader(ownTable->Found().Source));
        FFields = ownTable->Found().Fields;
        FTableName = table->cacheName();
        FCount = FReader->featureCount();
    } catch (const ESourceError &e) {
        close();
        throw EOleError(e.Message(), E_FAIL);
    }
    try {
        // Steps onto the first record, so values can be read right after open() if the table has
        // any. A failure to read it closes the set again before it is passed on.
        first();
    } catch (...) {
        close();
        throw;
    }
}

void TDataSet::close()
{
    FReader = nullptr;
    FFields.clear();
    FCount = 0;
    FNumber = 0;
    // With the end set, Current() raises and rowKey() gives -1. The table's name is kept, so
    // messages can still name it.
    FEnd = true;
}

TDataField TDataSet::field(qint32 index)
{
    if (index < 0 || index >= fieldCount())
        throw EOleError(QStringLiteral("%1: no column %2").arg(FTableName).arg(index), DISP_E_BADINDEX);
    return FFields[index];
}

qint32 TDataSet::fieldIndex(const QString &name)
{
    for (qsizetype i = 0; i < FFields.size(); ++i)
        if (FFields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return qint32(i);
    return -1;
}

bool TDataSet::first()
{
    if (!FReader)
        return false;
    FReader->reset();
    // The numbering starts over; next() then makes the first record number 1, or returns false for
    // an empty table and leaves it 0.
    FNumber = 0;
    return next();
}

bool TDataSet::next()
{
    if (!FReader)
        return false;
    try {
        FEnd = !FReader->next();
    } catch (const ESourceError &e) {
        // No record is current, and the table did not end here.
        FEnd = true;
        throw EOleError(e.Message(), E_FAIL);
    }
    // Counts only records reached: in a table of three the fourth call returns false and the
    // number stays 3.
    if (!FEnd)
        ++FNumber;
    return !FEnd;
}

OleVariant TDataSet::Current(const QString &name)
{
    if (FEnd || !FReader)
        throw EOleError(QStringLiteral("%1: no current record").arg(FTableName), E_FAIL);
    // An unknown column raises, so it cannot be mistaken for an empty value, which the typed
    // getters turn into 0 or an empty text.
    if (fieldIndex(name) < 0)
        throw EOleError(QStringLiteral("%1: no column \"%2\"").arg(FTableName, name), DISP_E_MEMBERNOTFOUND);
    return FReader->value(name);
}

qint64 TDataSet::asInteger(const QString &name)
{
    const OleVariant v = Current(name);
    // A null reads the same as a stored 0 here; value() hands out the variant itself for callers
    // that must tell them apart.
    return v.IsNull() || v.IsEmpty() ? 0 : v.AsInt64();
}

double TDataSet::asDouble(const QString &name)
{
    const OleVariant v = Current(name);
    return v.IsNull() || v.IsEmpty() ? 0.0 : v.AsDouble();
}

QString TDataSet::asText(const QString &name)
{
    const OleVariant v = Current(name);
    return v.IsNull() || v.IsEmpty() ? QString() : v.AsString();
}

OleVariant TDataSet::value(const QString &name)
{
    return Current(name);
}

qint64 TDataSet::rowKey()
{
    // -1 stands for no current record; unlike the value getters this does not raise.
    return FEnd || !FReader ? -1 : FReader->recordNumber();
}

// ---------------------------------------------------------------------------------------------------------------

qint32 TMRKernelDataObject::cacheReady(qint32 kind, qint32 id)
{
    // Only kind 0 is answered. The result 0 covers an unknown ID as well as a database that is not
    // connected.
    if (kind != 0 || !FCollection)
        return 0;
    for (qint32 i = 0; i < FCollection->count(); ++i) {
        // Entries that are not feature databases give an empty pointer here and are passed over.
        ComPtr<ITSimpleFeatureEntry> e = FCollection->item(i).query<ITSimpleFeatureEntry>();
        if (e && e->cacheID() == id)
            return e->connected() ? 1 : 0;
    }
    return 0;
}
