#include "outside/uMREditExecStore.h"

#include "outside/uMRDataMgr.h"
#include "outside/uMirelBlock.h"
#include "outside/uOgrSource.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QScopeGuard>
#include <QThread>
#include <QWriteLocker>
#include <map>
#include <memory>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

namespace {

QString GdalMessage()
{
    const char *m = CPLGetLastErrorMsg();
    return m && *m ? QString::fromUtf8(m) : QStringLiteral("unknown reason");
}

QString LockKey(const QString &openPath)
{
    if (openPath.isEmpty() || openPath.contains(QLatin1String("://")) || openPath.startsWith(QLatin1String("PG:")))
        return openPath;
    return QDir::cleanPath(QFileInfo(openPath).absoluteFilePath());
}

// Whether no connection, of this process or another, holds a SQLite file now; true for any other source. A reader
// part way through a table holds the file until it has read its last row or is closed, and a commit waits for it.
// Only SQLite itself opens the file here: closing any other descriptor of it would drop every lock this process
// holds on it, those of the writer's own connection included, and another program could then take the file from
// under the writer.
bool SqliteFileFree(const QString &openPath)
{
    if (!QFileInfo(openPath).isFile()) return true;
    sqlite3 *db = nullptr;
    bool free = true;
    if (sqlite3_open_v2(QFile::encodeName(openPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // A file that is no SQLite database answers SQLITE_NOTADB: nothing of SQLite holds it.
        const int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        free = rc != SQLITE_BUSY && rc != SQLITE_LOCKED;
        if (rc == SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return free;
}

// The source locked for writing while it lives; the sources kept open for readers are opened anew afterwards.
// Readers take the lock for each step only, so one may be part way through a SQLite file when the writer comes:
// the writer then lets go for a moment until the readers have let go of the file, for a while at most, after which
// the write is tried and its failure reported.
class TSourceWrite {
public:
    explicit TSourceWrite(const QString &openPath) : FLock(EditSourceLock(openPath)), FPath(openPath)
    {
        QElapsedTimer waited;
        waited.start();
        FLock->lockForWrite();
        while (!SqliteFileFree(openPath) && waited.elapsed() < 15000) {
            FLock->unlock();
            QThread::msleep(5);
            FLock->lockForWrite();
        }
    }
    ~TSourceWrite()
    {
        ForgetOpenSources(FPath);
        FLock->unlock();
    }
    TSourceWrite(const TSourceWrite &) = delete;
    TSourceWrite &operator=(const TSourceWrite &) = delete;

private:
    QReadWriteLock *FLock;
    QString FPath;
};

// Where a database's writes go.
struct TWriteTarget {
    QString OpenPath;
    QString Display;
    const char *Driver = "GPKG";
    bool Shapefile = false;
};

bool IsGeoPackageFile(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("gpkg"), Qt::CaseInsensitive) == 0;
}

bool IsBlockEntry(ITSimpleFeatureEntry *db)
{
    return db->provider().compare(PROVIDER_MIREL, Qt::CaseInsensitive) == 0 && IsBlockPath(db->itemPath());
}

TWriteTarget TargetOf(ITSimpleFeatureEntry *db)
{
    TWriteTarget t;
    const QString path = db->itemPath();
    t.Display = path;
    if (IsBlockEntry(db)) {
        t.OpenPath = BlockGeoPackagePath(path);
    } else if (db->provider().compare(PROVIDER_SHP, Qt::CaseInsensitive) == 0 && QFileInfo(path).isDir()) {
        t.OpenPath = path;
        t.Driver = "ESRI Shapefile";
        t.Shapefile = true;
    } else if (IsGeoPackageFile(path)
               && (db->provider().compare(PROVIDER_OGR, Qt::CaseInsensitive) == 0
                   || db->provider().compare(PROVIDER_MIREL, Qt::CaseInsensitive) == 0)) {
        t.OpenPath = path;
    } else {
        FailSource(path, QStringLiteral("the data cannot be written here (read-only source)"));
    }
    return t;
}

// A source opened for writing; closed with the object.
class TUpdateSource {
public:
    explicit TUpdateSource(const TWriteTarget &t) : FDisplay(t.Display)
    {
        InitGdal();
        const char *drivers[] = {t.Driver, nullptr};
        FDs = GDALDataset::FromHandle(
            GDALOpenEx(t.OpenPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr));
        if (!FDs) FailSource(t.Display, QStringLiteral("the data cannot be opened for writing: %1").arg(GdalMessage()));
        // Each write commits into the file itself (rollback journal): other programs see it at once and nothing
        // of it lives only in a write-ahead log. Such a log would be lost when another program's last reader closes
        // while this process's lock on the file is gone, and any open and close of the file in this process (a
        // reader's first look at it) drops that lock. A file that another program keeps in write-ahead mode stays
        // so while that program has it open; saving then checkpoints it.
        if (!t.Shapefile) {
            FWal = Pragma("PRAGMA journal_mode").compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
            if (FWal)
                FWal = Pragma("PRAGMA journal_mode=DELETE").compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        }
    }
    ~TUpdateSource()
    {
        if (!FDs) return;
        if (FWal) Pragma("PRAGMA wal_checkpoint(TRUNCATE)");
        GDALClose(GDALDataset::ToHandle(FDs));
    }
    // Runs a pragma; answers the first value of its result.
    QString Pragma(const char *sql)
    {
        QString value;
        if (OGRLayer *r = FDs->ExecuteSQL(sql, nullptr, nullptr)) {
            if (OGRFeature *f = r->GetNextFeature()) {
                if (f->GetFieldCount() > 0) value = QString::fromUtf8(f->GetFieldAsString(0));
                OGRFeature::DestroyFeature(f);
            }
            FDs->ReleaseResultSet(r);
        }
        return value;
    }
    // Makes the written changes reach the main file.
    void Checkpoint()
    {
        if (FWal) Pragma("PRAGMA wal_checkpoint(FULL)");
    }
    GDALDataset *ds() const { return FDs; }
    OGRLayer *find(const QString &name) const { return FDs->GetLayerByName(name.toUtf8().constData()); }
    OGRLayer *layer(const QString &name) const
    {
        OGRLayer *l = FDs->GetLayerByName(name.toUtf8().constData());
        if (!l) FailSource(FDisplay, QStringLiteral("the table \"%1\" does not exist").arg(name));
        return l;
    }

private:
    QString FDisplay;
    GDALDataset *FDs = nullptr;
    bool FWal = false;
};

// The writers kept open between writes, by lock key; each is used under its source's write lock.
QMutex &WriterMutex()
{
    static QMutex m;
    return m;
}
std::map<QString, std::shared_ptr<TUpdateSource>> &Writers()
{
    static std::map<QString, std::shared_ptr<TUpdateSource>> w;
    return w;
}

std::shared_ptr<TUpdateSource> WriterOf(const TWriteTarget &t, bool fresh = false)
{
    const QString key = LockKey(t.OpenPath);
    QMutexLocker guard(&WriterMutex());
    auto &slot = Writers()[key];
    if (!slot || fresh) {
        slot.reset();
        slot = std::make_shared<TUpdateSource>(t);
    }
    return slot;
}

void ReleaseWriterOf(const QString &openPath)
{
    QMutexLocker guard(&WriterMutex());
    Writers().erase(LockKey(openPath));
}

struct TJournalEntry {
    TWriteTarget Target;
    QString Layer;
    qint64 Fid = -1;
};

QMutex &JournalMutex()
{
    static QMutex m;
    return m;
}

// (cache ID, writer kind) -> changes in order.
QHash<QPair<qint32, qint32>, QList<TJournalEntry>> &Journals()
{
    static QHash<QPair<qint32, qint32>, QList<TJournalEntry>> j;
    return j;
}

// Whether a value fits a column; the reason when not.
bool Fits(OGRFieldDefn *f, const QVariant &v, QString &reason)
{
    if (v.isNull()) return true;
    const int width = f->GetWidth();
    switch (f->GetType()) {
    case OFTInteger:
    case OFTInteger64: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || d != std::floor(d)) {
            reason = QStringLiteral("\"%1\" is no whole number").arg(v.toString());
            return false;
        }
        if (f->GetType() == OFTInteger && (d < -2147483648.0 || d > 2147483647.0)) {
            reason = QStringLiteral("%1 is too large").arg(v.toString());
            return false;
        }
        if (width > 0 && QString::number(qint64(d)).length() > width) {
            reason = QStringLiteral("%1 has more than %2 digits").arg(v.toString()).arg(width);
            return false;
        }
        return true;
    }
    case OFTReal: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d)) {
            reason = QStringLiteral("\"%1\" is no number").arg(v.toString());
            return false;
        }
        if (width > 0 && QString::number(qint64(std::fabs(d))).length() + (d < 0 ? 1 : 0) > width) {
            reason = QStringLiteral("%1 is too large for a width of %2").arg(v.toString()).arg(width);
            return false;
        }
        return true;
    }
    case OFTString:
        if (width > 0 && v.toString().toUtf8().size() > width) {
            reason = QStringLiteral("the text is longer than %1 characters").arg(width);
            return false;
        }
        return true;
    default:
        return true;
    }
}

void SetValue(OGRFeature &f, int i, const QVariant &v)
{
    if (v.isNull()) {
        f.SetFieldNull(i);
        return;
    }
    switch (f.GetFieldDefnRef(i)->GetType()) {
    case OFTInteger:
        f.SetField(i, int(v.toDouble()));
        break;
    case OFTInteger64:
        f.SetField(i, GIntBig(v.toDouble()));
        break;
    case OFTReal:
        f.SetField(i, v.toDouble());
        break;
    default:
        f.SetField(i, v.toString().toUtf8().constData());
    }
}

QChar BlockCodeOf(qint32 geometryCode, const QString &path)
{
    switch (geometryCode) {
    case 1:
        return QLatin1Char('B');
    case 2:
        return QLatin1Char('L');
    case 3:
        return QLatin1Char('P');
    case 17:
        return QLatin1Char('T');
    default:
        FailSource(path, QStringLiteral("%1 is no geometry code (1, 2, 3 or 17)").arg(geometryCode));
    }
}

void Reconnect(ITSimpleFeatureEntry *db, const QString &newTable)
{
    if (auto *impl = dynamic_cast<TSimpleFeatureEntry *>(db)) {
        QStringList chosen = impl->ChosenTables();
        if (!chosen.isEmpty() && !chosen.contains(newTable, Qt::CaseInsensitive)) {
            chosen << newTable;
            impl->SetChosenTables(chosen);
        }
    }
    if (db->connected()) {
        try {
            db->connect(1);
        } catch (const Exception &e) {
            throw ESourceError(e.Message());
        }
    }
}

// Reads a table of a source opened for writing through; raises ESourceError naming it when it cannot be read to
// its end. What rewrites a table from what it reads of it (a shapefile's REPACK, a GeoPackage's VACUUM) is not run
// over a table that can be read only in part.
void CheckReadsThrough(OGRLayer *layer, const QString &display)
{
    layer->ResetReading();
    const auto rewind = qScopeGuard([layer] { layer->ResetReading(); });
    const QString table = QString::fromUtf8(layer->GetName());
    while (OGRFeature *f = ReadNextFeature(layer, display, table))
        OGRFeature::DestroyFeature(f);
}

// Runs a compacting statement; a failure is logged (the changes are in the file already, and the statement leaves
// it as it was).
void Compact(GDALDataset *ds, const QString &display, const QString &sql)
{
    CPLErrorReset();
    if (OGRLayer *result = ds->ExecuteSQL(sql.toUtf8().constData(), nullptr, nullptr))
        ds->ReleaseResultSet(result);
    if (CPLGetLastErrorType() >= CE_Failure)
        qWarning().noquote() << QStringLiteral("%1: the data cannot be compacted: %2").arg(display, GdalMessage());
}

QString RepackStatement(const QString &layer)
{
    return QStringLiteral("REPACK \"%1\"").arg(QString(layer).replace(QLatin1Char('"'), QLatin1String("\"\"")));
}

void DeleteJournalled(const QList<TJournalEntry> &entries)
{
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const TJournalEntry &e = entries.at(i);
        try {
            TSourceWrite lock(e.Target.OpenPath);
            ReleaseWriterOf(e.Target.OpenPath);
            TUpdateSource src(e.Target);
            OGRLayer *layer = src.layer(e.Layer);
            if (layer->DeleteFeature(e.Fid) != OGRERR_NONE)
                qWarning().noquote() << QStringLiteral("%1: the change of %2 (record %3) cannot be undone: %4")
                                            .arg(e.Target.Display, e.Layer)
                                            .arg(e.Fid)
                                            .arg(GdalMessage());
            if (e.Target.Shapefile) {
                // (A table that cannot be read through keeps the deleted record's place.)
                CheckReadsThrough(layer, e.Target.Display);
                Compact(src.ds(), e.Target.Display, RepackStatement(e.Layer));
            }
        } catch (const Exception &x) {
            qWarning().noquote() << x.Message();
        }
    }
}

} // namespace

QReadWriteLock *EditSourceLock(const QString &openPath)
{
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<QReadWriteLock>> locks;
    const QString key = LockKey(openPath);
    QMutexLocker guard(&mutex);
    auto &slot = locks[key];
    if (!slot) slot = std::make_unique<QReadWriteLock>();
    return slot.get();
}

QString EditReadOnlyReason(ITSimpleFeatureEntry *database)
{
    if (!database) return QStringLiteral("no database");
    try {
        TargetOf(database);
        return QString();
    } catch (const ESourceError &e) {
        return e.Message();
    }
}

bool EditWritable(ITSimpleFeatureEntry *database)
{
    return database && EditReadOnlyReason(database).isEmpty();
}

QString EditCreateBlockTable(ITSimpleFeatureEntry *database, qint32 geometryCode, qint32 number,
                             const QList<TDataField> &columns)
{
    TQuietGdal quiet;
    const QString path = database->itemPath();
    if (!IsBlockEntry(database)) FailSource(path, QStringLiteral("the database is no native block"));
    const QChar code = BlockCodeOf(geometryCode, path);
    // The block's look columns first (the colour and symbol of points, lines and areas, and a point's angle),
    // which new objects take from their subcategory and the map draws them by; then the given columns (a given
    // column of a look column's name is that column, as given).
    QList<TBlockColumn> cols;
    const auto given = [&columns](const QString &Name) {
        for (const TDataField &f : columns)
            if (f.Name.trimmed().compare(Name, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    if (code == QLatin1Char('B') || code == QLatin1Char('L') || code == QLatin1Char('P')) {
        QList<TBlockColumn> look{{QStringLiteral("_COLOR"), DBTYPE_I4, 0}, {QStringLiteral("_SYMBOL"), DBTYPE_I4, 0}};
        if (code == QLatin1Char('B')) look << TBlockColumn{QStringLiteral("_ANGLE"), DBTYPE_R8, 0};
        for (const TBlockColumn &c : look)
            if (!given(c.Name)) cols << c;
    }
    for (const TDataField &f : columns)
        cols << TBlockColumn{f.Name, f.Type, f.Size};
    QString name;
    {
        TSourceWrite lock(BlockGeoPackagePath(path));
        ReleaseWriterOf(BlockGeoPackagePath(path));
        name = CreateBlockTable(path, code, number, cols);
    }
    Reconnect(database, name);
    return name;
}

QString EditCreatePlainTable(ITSimpleFeatureEntry *database, qint32 geometryCode, const QString &name)
{
    TQuietGdal quiet;
    const TWriteTarget t = TargetOf(database);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('/')) || trimmed.contains(QLatin1Char('\\'))
        || trimmed.contains(QLatin1Char('"')) || trimmed.startsWith(QLatin1Char('.')))
        FailSource(t.Display, QStringLiteral("\"%1\" is no table name").arg(name));
    OGRwkbGeometryType type;
    switch (geometryCode) {
    case 1:
    case 17:
        type = wkbPoint;
        break;
    case 2:
        type = wkbLineString;
        break;
    case 3:
        type = wkbPolygon;
        break;
    default:
        FailSource(t.Display, QStringLiteral("%1 is no geometry code (1, 2, 3 or 17)").arg(geometryCode));
    }
    {
        TSourceWrite lock(t.OpenPath);
        ReleaseWriterOf(t.OpenPath);
        TUpdateSource src(t);
        for (int i = 0; i < src.ds()->GetLayerCount(); ++i)
            if (QString::fromUtf8(src.ds()->GetLayer(i)->GetName()).compare(trimmed, Qt::CaseInsensitive) == 0)
                FailSource(t.Display, QStringLiteral("the table \"%1\" exists already").arg(trimmed));
        if (t.Shapefile && QFileInfo::exists(QDir(t.OpenPath).filePath(trimmed + QStringLiteral(".shp"))))
            FailSource(t.Display, QStringLiteral("the table \"%1\" exists already").arg(trimmed));
        // The new table takes the system of the first table that has one.
        const OGRSpatialReference *srs = nullptr;
        for (int i = 0; i < src.ds()->GetLayerCount() && !srs; ++i)
            srs = src.ds()->GetLayer(i)->GetSpatialRef();
        const bool transactional = !t.Shapefile && src.ds()->StartTransaction() == OGRERR_NONE;
        try {
            OGRLayer *layer = src.ds()->CreateLayer(trimmed.toUtf8().constData(), const_cast<OGRSpatialReference *>(srs), type, nullptr);
            if (!layer) FailSource(t.Display, QStringLiteral("the table \"%1\" cannot be created: %2").arg(trimmed, GdalMessage()));
            {
                // The data's own look: a text's columns; the colour and symbol of points (and their angle), lines
                // and areas, which new objects take from their subcategory.
                const QList<std::pair<const char *, OGRFieldType>> text = {{"_TEXT", OFTString},
                                                                          {"_ANGLE", OFTReal},
                                                                          {"_COLOR", OFTInteger},
                                                                          {"_TXTSTYLE", OFTInteger},
                                                                          {"_JUST", OFTInteger}};
                const QList<std::pair<const char *, OGRFieldType>> point = {{"_COLOR", OFTInteger},
                                                                           {"_SYMBOL", OFTInteger},
                                                                           {"_ANGLE", OFTReal}};
                const QList<std::pair<const char *, OGRFieldType>> other = {{"_COLOR", OFTInteger},
                                                                           {"_SYMBOL", OFTInteger}};
                for (const auto &[n, ft] : geometryCode == 17 ? text : geometryCode == 1 ? point : other) {
                    OGRFieldDefn d(n, ft);
                    if (t.Shapefile && ft == OFTString) d.SetWidth(254);
                    if (layer->CreateField(&d) != OGRERR_NONE)
                        FailSource(t.Display, QStringLiteral("the column \"%1\" cannot be created: %2").arg(n, GdalMessage()));
                }
            }
        } catch (...) {
            if (transactional) src.ds()->RollbackTransaction();
            throw;
        }
        if (transactional && src.ds()->CommitTransaction() != OGRERR_NONE)
            FailSource(t.Display, QStringLiteral("the table \"%1\" cannot be created: %2").arg(trimmed, GdalMessage()));
    }
    Reconnect(database, trimmed);
    return trimmed;
}

qint64 EditInsertFeature(ITSimpleFeatureEntry *database, qint32 journal, const QString &table, const QString &wkt,
                         const QMap<QString, QVariant> &values)
{
    TQuietGdal quiet;
    const TWriteTarget t = TargetOf(database);
    TSourceWrite lock(t.OpenPath);
    std::shared_ptr<TUpdateSource> writer = WriterOf(t);
    if (!writer->find(table)) writer = WriterOf(t, true); // a table made since the writer opened
    // A write that fails lets go of the writer: it may have opened the file read-only (made so on disk) or met
    // another program's lock, and the next write opens the file anew.
    struct TDropOnFailure {
        const TWriteTarget &Target;
        bool Done = false;
        ~TDropOnFailure()
        {
            if (!Done) ReleaseWriterOf(Target.OpenPath);
        }
    } dropOnFailure{t};
    TUpdateSource &src = *writer;
    OGRLayer *layer = src.layer(table);
    OGRFeatureDefn *defn = layer->GetLayerDefn();
    OGRFeature f(defn);
    if (!wkt.isEmpty()) {
        OGRGeometry *g = nullptr;
        const QByteArray w = wkt.toUtf8();
        if (OGRGeometryFactory::createFromWkt(w.constData(), layer->GetSpatialRef(), &g) != OGRERR_NONE || !g)
            FailSource(t.Display, QStringLiteral("%1: the geometry cannot be read").arg(table));
        const OGRwkbGeometryType want = wkbFlatten(layer->GetGeomType());
        if (want != wkbUnknown && wkbFlatten(g->getGeometryType()) != want) {
            delete g;
            FailSource(t.Display, QStringLiteral("%1: the geometry is not of the table's kind").arg(table));
        }
        f.SetGeometryDirectly(g);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int i = defn->GetFieldIndex(it.key().toUtf8().constData());
        if (i < 0) FailSource(t.Display, QStringLiteral("%1: no column \"%2\"").arg(table, it.key()));
        QString reason;
        if (!Fits(defn->GetFieldDefn(i), it.value(), reason))
            FailSource(t.Display, QStringLiteral("%1: the value of \"%2\" does not fit: %3").arg(table, it.key(), reason));
        SetValue(f, i, it.value());
    }
    const bool transactional = !t.Shapefile && src.ds()->StartTransaction() == OGRERR_NONE;
    if (layer->CreateFeature(&f) != OGRERR_NONE) {
        const QString reason = GdalMessage();
        if (transactional) src.ds()->RollbackTransaction();
        FailSource(t.Display, QStringLiteral("%1: the object cannot be written: %2").arg(table, reason));
    }
    if (transactional && src.ds()->CommitTransaction() != OGRERR_NONE)
        FailSource(t.Display, QStringLiteral("%1: the object cannot be written: %2").arg(table, GdalMessage()));
    if (t.Shapefile && layer->SyncToDisk() != OGRERR_NONE) {
        QString reason = GdalMessage();
        if (layer->DeleteFeature(f.GetFID()) != OGRERR_NONE)
            reason += QStringLiteral("; the object written in part could not be removed: ") + GdalMessage();
        FailSource(t.Display, QStringLiteral("%1: the object cannot be written: %2").arg(table, reason));
    }
    dropOnFailure.Done = true;
    const qint64 fid = f.GetFID();
    QMutexLocker guard(&JournalMutex());
    Journals()[{database->cacheID(), journal}].append(TJournalEntry{t, QString::fromUtf8(layer->GetName()), fid});
    return fid;
}

qint32 EditJournalCount(qint32 cacheId, qint32 journal)
{
    QMutexLocker guard(&JournalMutex());
    return qint32(Journals().value({cacheId, journal}).size());
}

void EditCommit(ITSimpleFeatureEntry *database, qint32 journal, bool compact)
{
    QList<TJournalEntry> entries;
    {
        QMutexLocker guard(&JournalMutex());
        entries = Journals().take({database->cacheID(), journal});
    }
    TQuietGdal quiet;
    if (!compact) {
        try {
            const TWriteTarget t = TargetOf(database);
            TSourceWrite lock(t.OpenPath);
            QMutexLocker guard(&WriterMutex());
            const auto it = Writers().find(LockKey(t.OpenPath));
            if (it != Writers().end() && it->second) it->second->Checkpoint();
        } catch (const Exception &x) {
            qWarning().noquote() << x.Message();
        }
        return;
    }
    QString unreadable;
    try {
        const TWriteTarget t = TargetOf(database);
        TSourceWrite lock(t.OpenPath);
        ReleaseWriterOf(t.OpenPath);
        QStringList layers;
        for (const TJournalEntry &e : entries)
            if (!layers.contains(e.Layer)) layers << e.Layer;
        // Compacting rewrites tables from what it reads (a shapefile's changed tables, a GeoPackage's every table):
        // one that cannot be read through stops it before anything is opened for writing.
        try {
            TSourceAccess access;
            access.OpenPath = t.OpenPath;
            access.DisplayPath = t.Display;
            access.Drivers = {QString::fromLatin1(t.Driver)};
            const TGdalSource source(access);
            GDALDataset *ds = source.dataset();
            if (t.Shapefile) {
                for (const QString &l : std::as_const(layers))
                    if (OGRLayer *layer = ds->GetLayerByName(l.toUtf8().constData())) CheckReadsThrough(layer, t.Display);
            } else {
                for (int i = 0; i < ds->GetLayerCount(); ++i)
                    CheckReadsThrough(ds->GetLayer(i), t.Display);
            }
        } catch (const ESourceError &e) {
            unreadable = e.Message();
        }
        if (unreadable.isEmpty()) {
            TUpdateSource src(t);
            if (t.Shapefile) {
                for (const QString &l : std::as_const(layers))
                    Compact(src.ds(), t.Display, RepackStatement(l));
            } else {
                Compact(src.ds(), t.Display, QStringLiteral("VACUUM"));
            }
        }
    } catch (const Exception &x) {
        // The changes are permanent already; only the compaction failed.
        qWarning().noquote() << x.Message();
    }
    if (!unreadable.isEmpty()) {
        // The save fails with the reason, and its changes stay to be saved or undone.
        {
            QMutexLocker guard(&JournalMutex());
            QList<TJournalEntry> &kept = Journals()[{database->cacheID(), journal}];
            kept = entries + kept;
        }
        throw ESourceError(unreadable);
    }
}

void EditDiscard(ITSimpleFeatureEntry *database)
{
    QList<TJournalEntry> all;
    {
        QMutexLocker guard(&JournalMutex());
        for (qint32 kind : {EDITJOURNAL_ANNOTATION, EDITJOURNAL_EDIT})
            all += Journals().take({database->cacheID(), kind});
    }
    if (all.isEmpty()) {
        EditReleaseWriter(database);
        return;
    }
    TQuietGdal quiet;
    DeleteJournalled(all);
    database->setModified(false);
}

void EditReleaseWriter(ITSimpleFeatureEntry *database)
{
    try {
        const TWriteTarget t = TargetOf(database);
        TSourceWrite lock(t.OpenPath);
        ReleaseWriterOf(t.OpenPath);
    } catch (const ESourceError &) {
        // A source that takes no writes has no writer.
    }
}
