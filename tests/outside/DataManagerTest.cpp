#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRTransfers.h"
#include "outside/uMRKernel.h"
#include "outside/uOgrSource.h"
#include "platform/uCredentials.h"
#include "support/DataFixtures.h"
#include "support/LocalWmsServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ogr_geometry.h>
#include <pwd.h>
#include <unistd.h>

namespace {

class DataManager : public testing::Test {
protected:
    void SetUp() override
    {
        FDir = std::make_unique<QTemporaryDir>(TestTempFolder() + QStringLiteral("/data-XXXXXX"));
        ASSERT_TRUE(FDir->isValid());
        FBuilder = std::make_unique<TTestDataBuilder>(FDir->path());
    }
    QString Path(const QString &name) const { return FDir->filePath(name); }

    static ComPtr<ITSimpleFeatureEntry> Entry(const QString &provider, const QString &path)
    {
        ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
        e->setProvider(provider);
        e->setItemPath(path);
        return e;
    }
    static ComPtr<ITSimpleFeatureEntry> Connected(const QString &provider, const QString &path)
    {
        ComPtr<ITSimpleFeatureEntry> e = Entry(provider, path);
        e->connect(1);
        return e;
    }
    static QList<ComPtr<ITSimpleFeatureTable>> Tables(ITSimpleFeatureEntry *e)
    {
        QList<ComPtr<ITSimpleFeatureTable>> list;
        ComPtr<ITSimpleFeatureTables> tables = e->tables();
        for (qint32 i = 0; i < tables->count(); ++i)
            list << tables->item(i);
        return list;
    }
    static ComPtr<ITDataSet> Open(const ComPtr<ITSimpleFeatureTable> &table)
    {
        ComPtr<ITDataSet> ds = CoTDataSet::Create();
        ds->open(table);
        return ds;
    }
    // The message connect raises; empty when it succeeded.
    static QString ConnectError(const ComPtr<ITSimpleFeatureEntry> &e)
    {
        try {
            e->connect(1);
        } catch (const EOleError &error) {
            return error.Message();
        }
        return QString();
    }

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TTestDataBuilder> FBuilder;
};

// Every file below a folder with its size and modification time.
QStringList Snapshot(const QString &folder)
{
    QStringList list;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        list << QStringLiteral("%1 %2 %3").arg(info.filePath()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    list.sort();
    return list;
}

// A throw-away PostgreSQL server on a socket in a private folder (run as the "postgres" user when the tests run as
// root). Ready() is false, with the reason in Skip, when the server programs are missing or do not start.
class TThrowAwayServer {
public:
    TThrowAwayServer()
    {
        QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
        if (initdb.isEmpty()) {
            const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            if (!versions.isEmpty())
                initdb = QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(versions.last());
        }
        if (initdb.isEmpty() || !QFileInfo(initdb).isExecutable()) {
            Skip = QStringLiteral("the PostgreSQL server programs are not installed");
            return;
        }
        FBin = QFileInfo(initdb).canonicalFilePath();
        FBin = QFileInfo(FBin).absolutePath();
        FDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/mirel-pg-XXXXXX"));
        if (getuid() == 0) {
            const passwd *pw = getpwnam("postgres");
            if (!pw || chown(FDir->path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0) {
                Skip = QStringLiteral("no \"postgres\" user to run the server as root");
                return;
            }
            FRunAs = true;
        }
        if (!Run(QStringLiteral("initdb"), {QStringLiteral("-D"), Data(), QStringLiteral("-A"), QStringLiteral("trust"),
                                            QStringLiteral("-U"), QStringLiteral("postgres")})
            || !Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), Data(), QStringLiteral("-w"), QStringLiteral("-l"),
                                               FDir->filePath(QStringLiteral("log")), QStringLiteral("-o"),
                                               QStringLiteral("-k %1 -c listen_addresses=''").arg(FDir->path()),
                                               QStringLiteral("start")})) {
            Skip = QStringLiteral("the throw-away server did not start");
            return;
        }
        FStarted = true;
    }
    ~TThrowAwayServer()
    {
        if (FStarted)
            Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), Data(), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
    }
    bool Ready() const { return FStarted; }
    // A connection text of the server's database "postgres".
    QString Connection() const { return QStringLiteral("host=%1 dbname=postgres user=postgres").arg(FDir->path()); }
    bool Sql(const QString &sql)
    {
        return Run(QStringLiteral("psql"), {QStringLiteral("-h"), FDir->path(), QStringLiteral("-d"), QStringLiteral("postgres"),
                                            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), sql});
    }
    // From now on the server asks every client for the password of "postgres", which becomes the one given.
    bool RequirePassword(const QString &password)
    {
        if (!Sql(QStringLiteral("alter user postgres password '%1'").arg(password)))
            return false;
        QFile hba(Data() + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        hba.write("local all all scram-sha-256\n");
        hba.close();
        return Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), Data(), QStringLiteral("reload")});
    }
    QString Skip;

private:
    QString Data() const { return FDir->filePath(QStringLiteral("data")); }
    bool Run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(QStringLiteral("/tmp"));
        const QString path = FBin + QLatin1Char('/') + program;
        if (FRunAs)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), path} + args);
        else
            p.start(path, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QString FBin;
    std::unique_ptr<QTemporaryDir> FDir;
    bool FRunAs = false;
    bool FStarted = false;
};

} // namespace

TEST_F(DataManager, ShapefileFolderGivesThreeTablesAndTypedColumns)
{
    const QString folder = FBuilder->ShapeFolder();
    const QStringList before = Snapshot(folder);
    ComPtr<ITSimpleFeatureEntry> e = Connected(QStringLiteral("mrshp.dso"), folder);
    EXPECT_TRUE(e->connected());
    EXPECT_EQ(e->entryType(), DATAENTRY_DATABASE);
    EXPECT_EQ(e->accessState(), DATAACCESS_READWRITE); // shapefile folders take edits
    EXPECT_EQ(e->csID(), 1001);

    QMap<qint32, ComPtr<ITSimpleFeatureTable>> byType;
    for (const auto &t : Tables(e.get())) {
        EXPECT_EQ(t->entryType(), DATAENTRY_TABLE);
        EXPECT_EQ(t->csID(), 1001) << t->name().toStdString();
        EXPECT_TRUE(t->connected());
        EXPECT_FALSE(t->isTextTable());
        EXPECT_TRUE(SameObject(t->database().get(), e.get()));
        byType.insert(t->geometryType(), t);
    }
    ASSERT_EQ(byType.keys(), (QList<qint32>{1, 2, 3}));
    ComPtr<ITSimpleFeatureTable> areas = byType[3];
    e->setName(QStringLiteral("ROADS"));
    EXPECT_EQ(areas->name(), QStringLiteral("areas"));
    EXPECT_EQ(areas->cacheName(), QStringLiteral("ROADS.areas"));
    EXPECT_EQ(areas->sourceText1(), folder);
    EXPECT_EQ(areas->sourceText2(), QStringLiteral("areas"));

    ComPtr<ITDataSet> ds = Open(areas);
    EXPECT_EQ(ds->recordCount(), TTestDataBuilder::kShapeAreas);
    const struct {
        const char *name;
        qint32 type, precision, scale, size;
    } columns[] = {{"AREA", DBTYPE_NUMERIC, 12, 3, -1}, {"NAME", DBTYPE_STR, -1, -1, 20}, {"CNT", DBTYPE_I4, -1, -1, -1}};
    for (const auto &c : columns) {
        const qint32 i = ds->fieldIndex(QString::fromLatin1(c.name).toLower());
        ASSERT_GE(i, 0) << c.name;
        const TDataField f = ds->field(i);
        EXPECT_EQ(f.Type, c.type) << c.name;
        if (c.precision >= 0) {
            EXPECT_EQ(f.Precision, c.precision) << c.name;
        }
        if (c.scale >= 0) {
            EXPECT_EQ(f.Scale, c.scale) << c.name;
        }
        if (c.size >= 0) {
            EXPECT_EQ(f.Size, c.size) << c.name;
        }
    }
    EXPECT_EQ(ds->fieldIndex(QStringLiteral("MISSING")), -1);

    ASSERT_TRUE(ds->first());
    EXPECT_DOUBLE_EQ(ds->asDouble(QStringLiteral("AREA")), TTestDataBuilder::kFirstArea);
    EXPECT_EQ(ds->asInteger(QStringLiteral("CNT")), TTestDataBuilder::kFirstCount);
    EXPECT_EQ(ds->asText(QStringLiteral("name")), QStringLiteral("Item 1"));
    EXPECT_EQ(ds->asText(QStringLiteral("CNT")), QStringLiteral("42"));
    EXPECT_EQ(ds->rowKey(), 0);
    EXPECT_EQ(ds->recordNumber(), 1);
    EXPECT_THROW(ds->asText(QStringLiteral("MISSING")), EOleError);
    qint64 n = 1;
    while (ds->next())
        ++n;
    EXPECT_EQ(n, TTestDataBuilder::kShapeAreas);
    EXPECT_TRUE(ds->end());
    EXPECT_THROW(ds->asInteger(QStringLiteral("CNT")), EOleError);

    // Reading wrote nothing beside the source.
    EXPECT_EQ(Snapshot(folder), before);
}

TEST_F(DataManager, ConnectModesTableIDsAndReconnection)
{
    const QString folder = FBuilder->ShapeFolder();
    ComPtr<ITSimpleFeatureEntry> alone = Entry(PROVIDER_SHP, folder + QStringLiteral("/points.shp"));
    alone->connect(0);
    ASSERT_EQ(Tables(alone.get()).size(), 1);
    EXPECT_FALSE(Tables(alone.get())[0]->connected());
    Tables(alone.get())[0]->connect(1);
    EXPECT_TRUE(Tables(alone.get())[0]->connected());

    ComPtr<ITSimpleFeatureEntry> e = Connected(PROVIDER_SHP, folder);
    QSet<qint32> ids;
    for (const auto &t : Tables(e.get()))
        ids << t->tableID();
    ids << Tables(alone.get())[0]->tableID();
    EXPECT_EQ(ids.size(), 4);
    EXPECT_NE(e->cacheID(), alone->cacheID());

    // Reconnected, the tables keep their objects and IDs; a deleted table's ID is not given again.
    const qint32 first = Tables(e.get())[0]->tableID();
    e->disconnect();
    EXPECT_FALSE(e->connected());
    EXPECT_FALSE(Tables(e.get())[0]->connected());
    e->connect(1);
    EXPECT_EQ(Tables(e.get())[0]->tableID(), first);
    EXPECT_EQ(e->tables()->Delete(3), DISP_E_BADINDEX);
    ASSERT_EQ(e->tables()->Delete(0), S_OK);
    ComPtr<ITSimpleFeatureEntry> again = Connected(PROVIDER_SHP, folder);
    for (const auto &t : Tables(again.get()))
        EXPECT_FALSE(ids.contains(t->tableID()));
}

TEST_F(DataManager, ATableWhoseSourceVanishedStaysInItsDatabaseUnconnected)
{
    const QString folder = FBuilder->ShapeFolder();
    const QString kept = Path(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(kept));
    ComPtr<ITSimpleFeatureEntry> e = Connected(PROVIDER_SHP, folder);
    const QList<ComPtr<ITSimpleFeatureTable>> before = Tables(e.get());
    ASSERT_EQ(before.size(), 3);
    const QString lost = before[1]->name();
    const auto move = [&](const QString &from, const QString &to) {
        for (const char *extension : {".shp", ".shx", ".dbf", ".prj"}) {
            const QString name = lost + QLatin1String(extension);
            if (QFile::exists(from + QLatin1Char('/') + name)) {
                ASSERT_TRUE(QFile::rename(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name));
            }
        }
    };
    move(folder, kept);

    // Reconnected: the table keeps its place, object and ID, but cannot be connected; the others are read.
    e->disconnect();
    e->connect(1);
    const QList<ComPtr<ITSimpleFeatureTable>> after = Tables(e.get());
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[1].get(), before[1].get());
    EXPECT_FALSE(after[1]->connected());
    EXPECT_TRUE(after[0]->connected());
    EXPECT_TRUE(after[2]->connected());
    EXPECT_THROW(after[1]->connect(0), EOleError);
    EXPECT_FALSE(after[1]->connected());
    auto *own = dynamic_cast<TSimpleFeatureEntry *>(e.get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->TableNamesToKeep().size(), 3) << "the project keeps the table";

    // Back again, the next connect reads it under the same ID.
    move(kept, folder);
    e->connect(1);
    ASSERT_EQ(Tables(e.get()).size(), 3);
    EXPECT_TRUE(Tables(e.get())[1]->connected());
    EXPECT_EQ(Tables(e.get())[1]->tableID(), before[1]->tableID());

    // A database read back from a project knows its tables by name only: a chosen name not found stays as an
    // unconnected table, a table no chosen name names is left out.
    move(folder, kept);
    ComPtr<ITSimpleFeatureEntry> loaded = Entry(PROVIDER_SHP, folder);
    auto *loadedOwn = dynamic_cast<TSimpleFeatureEntry *>(loaded.get());
    loadedOwn->SetChosenTables({before[0]->name(), lost});
    loaded->connect(1);
    const QList<ComPtr<ITSimpleFeatureTable>> named = Tables(loaded.get());
    ASSERT_EQ(named.size(), 2);
    EXPECT_EQ(named[0]->name(), before[0]->name());
    EXPECT_TRUE(named[0]->connected());
    EXPECT_EQ(named[1]->name(), lost);
    EXPECT_FALSE(named[1]->connected());
    EXPECT_EQ(loadedOwn->TableNamesToKeep(), QStringList({before[0]->name(), lost}));
    EXPECT_EQ(loaded->findTableByName(before[2]->name()), nullptr);
}

TEST_F(DataManager, CollectionOrderNamesAndProviderDefault)
{
    ComPtr<ITSimpleFeatureEntry> a = CoTSimpleFeatureEntry::Create();
    EXPECT_EQ(a->provider(), QStringLiteral("MRMirel.DSO"));
    EXPECT_FALSE(a->connected());
    a->setName(QStringLiteral("First"));
    ComPtr<ITSimpleFeatureEntry> b = CoTSimpleFeatureEntry::Create();
    b->setName(QStringLiteral("Second"));

    ComPtr<TMirelKernel> kernel(new TMirelKernel);
    ComPtr<ITDataCollection> c = kernel->dataCollection();
    ASSERT_EQ(c->insert(0, a), S_OK);
    ASSERT_EQ(c->insert(0, b), S_OK);
    EXPECT_EQ(c->insert(0, b), E_INVALIDARG);
    EXPECT_EQ(c->insert(0, nullptr), E_INVALIDARG);
    ASSERT_EQ(c->count(), 2);
    EXPECT_TRUE(SameObject(c->item(0).get(), b.get()));
    EXPECT_TRUE(SameObject(c->item(1).get(), a.get()));
    EXPECT_FALSE(c->item(2));
    EXPECT_EQ(c->indexOfName(QStringLiteral("first")), 1);
    EXPECT_TRUE(SameObject(c->itemByName(QStringLiteral("SECOND")).get(), b.get()));
    EXPECT_EQ(c->indexOfName(QStringLiteral("Missing")), -1);
    EXPECT_FALSE(c->itemByName(QStringLiteral("Missing")));
    EXPECT_EQ(c->Delete(2), DISP_E_BADINDEX);
    ASSERT_EQ(c->Delete(0), S_OK);
    EXPECT_EQ(c->indexOfName(QStringLiteral("First")), 0);

    // The kernel's data object knows the databases of its collection.
    const QString folder = FBuilder->ShapeFolder();
    a->setProvider(PROVIDER_SHP);
    a->setItemPath(folder);
    ComPtr<IMRKernelDataObject> data = kernel->dataObject();
    EXPECT_EQ(data->cacheReady(0, a->cacheID()), 0);
    a->connect(1);
    EXPECT_NE(data->cacheReady(0, a->cacheID()), 0);
    EXPECT_EQ(data->cacheReady(0, b->cacheID()), 0);
    a->disconnect();
    EXPECT_EQ(data->cacheReady(0, a->cacheID()), 0);
}

TEST_F(DataManager, DrawingsGiveTablesPerLayerAndKindWithTextTables)
{
    const QString dxf = FBuilder->Dxf();
    ComPtr<ITSimpleFeatureEntry> e = Connected(PROVIDER_DWG, dxf);
    QMap<QString, ComPtr<ITSimpleFeatureTable>> byName;
    for (const auto &t : Tables(e.get()))
        byName.insert(t->name(), t);
    ASSERT_EQ(byName.keys(), (QStringList{"parcels_A", "popis_T", "roads_L"}));
    ComPtr<ITSimpleFeatureTable> texts = byName[QStringLiteral("popis_T")];
    EXPECT_TRUE(texts->isTextTable());
    EXPECT_EQ(texts->caption(), QStringLiteral("popis"));
    EXPECT_EQ(texts->geometryType(), GEOMTYPE_POINT);
    EXPECT_EQ(byName[QStringLiteral("roads_L")]->geometryType(), GEOMTYPE_LINE);
    EXPECT_EQ(byName[QStringLiteral("parcels_A")]->geometryType(), GEOMTYPE_AREA);
    EXPECT_FALSE(byName[QStringLiteral("roads_L")]->isTextTable());

    ComPtr<ITDataSet> ds = Open(texts);
    EXPECT_EQ(ds->recordCount(), 1);
    for (const char *column : {"_TEXT", "_ANGLE", "_COLOR"})
        EXPECT_GE(ds->fieldIndex(QString::fromLatin1(column)), 0) << column;
    ASSERT_TRUE(ds->first());
    EXPECT_EQ(ds->asText(QStringLiteral("_TEXT")), QStringLiteral("Praha"));
    EXPECT_DOUBLE_EQ(ds->asDouble(QStringLiteral("_ANGLE")), 30.0);
    EXPECT_EQ(ds->asInteger(QStringLiteral("_COLOR")), MirelColorCode(0x0000FF));
    EXPECT_FALSE(ds->next());
    // The elements' own colours answer "_COLOR" for drawing: a line's pen, an area's fill.
    const auto source = e->dataSource().query<IMRFeatureSource>();
    ASSERT_TRUE(source);
    for (const auto &[table, colour] : {std::pair{"roads_L", 0x00FF00u}, std::pair{"parcels_A", 0xFF0000u}}) {
        const ComPtr<IMRFeatureReader> reader = source->openReader(byName[QString::fromLatin1(table)]->tableID());
        ASSERT_TRUE(reader && reader->next()) << table;
        EXPECT_EQ(reader->value(QStringLiteral("_COLOR")).AsInteger(), MirelColorCode(colour)) << table;
    }

    // DGN 7: the kernel's data object tells the version, the levels make the tables.
    const QString dgn = FBuilder->Dgn();
    ComPtr<TMirelKernel> kernel(new TMirelKernel);
    EXPECT_EQ(kernel->dataObject()->dgnVersion(dgn), 7);
    EXPECT_EQ(kernel->dataObject()->dgnVersion(dxf), 0);
    ComPtr<ITSimpleFeatureEntry> d = Connected(PROVIDER_DGN, dgn);
    ComPtr<ITSimpleFeatureTable> level5 = d->findTableByName(QStringLiteral("5_t"));
    ASSERT_TRUE(level5);
    EXPECT_TRUE(level5->isTextTable());
    ComPtr<ITDataSet> dds = Open(level5);
    ASSERT_TRUE(dds->first());
    EXPECT_EQ(dds->asText(QStringLiteral("_TEXT")), QStringLiteral("Brno"));
    EXPECT_DOUBLE_EQ(dds->asDouble(QStringLiteral("_ANGLE")), 45.0);
    EXPECT_TRUE(d->findTableByName(QStringLiteral("3_L")));
}

TEST_F(DataManager, SourcesReadThroughOgr)
{
    const struct {
        QString path;
        qint32 tables, geometryType, csId, records;
    } cases[] = {
        {FBuilder->GeoPackage(), 2, GEOMTYPE_POINT, 2001, 3},
        {FBuilder->MapInfoFolder(), 1, GEOMTYPE_POINT, 2001, 3},
        {FBuilder->Gml(), 1, GEOMTYPE_POINT, 2001, 3},
        {FBuilder->GeoJson(), 1, GEOMTYPE_POINT, 2001, 3},
        {FBuilder->Csv(), 1, GEOMTYPE_NONE, 0, 3},
    };
    const QStringList before = Snapshot(FDir->path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ComPtr<ITSimpleFeatureEntry> e = Connected(PROVIDER_OGR, c.path);
        const auto tables = Tables(e.get());
        ASSERT_EQ(tables.size(), c.tables);
        EXPECT_EQ(tables[0]->geometryType(), c.geometryType);
        EXPECT_EQ(tables[0]->csID(), c.csId);
        ComPtr<ITDataSet> ds = Open(tables[0]);
        EXPECT_EQ(ds->recordCount(), c.records);
        ASSERT_TRUE(ds->first());
        EXPECT_EQ(ds->asText(QStringLiteral("NAME")), QStringLiteral("Praha"));
    }
    // Reading left every source as it was and wrote nothing beside them.
    EXPECT_EQ(Snapshot(FDir->path()), before);

    // GeoPackage columns keep their kinds.
    ComPtr<ITSimpleFeatureEntry> gpkg = Connected(PROVIDER_OGR, Path(QStringLiteral("data.gpkg")));
    ComPtr<ITDataSet> ds = Open(gpkg->findTableByName(QStringLiteral("towns")));
    const struct {
        const char *name;
        qint32 type;
    } kinds[] = {{"NAME", DBTYPE_STR}, {"POP", DBTYPE_I8}, {"DENSITY", DBTYPE_R8}, {"FOUNDED", DBTYPE_DBDATE}};
    for (const auto &k : kinds)
        EXPECT_EQ(ds->field(ds->fieldIndex(QString::fromLatin1(k.name))).Type, k.type) << k.name;
    ASSERT_TRUE(ds->first());
    EXPECT_EQ(ds->asInteger(QStringLiteral("POP")), 3000000);
    EXPECT_EQ(ds->value(QStringLiteral("FOUNDED")).AsDateTime().date(), QDate(1200, 1, 1));
    // NULL reads as Null, 0 and "".
    ASSERT_TRUE(ds->next());
    ASSERT_TRUE(ds->next());
    EXPECT_EQ(ds->recordNumber(), 3);
    EXPECT_TRUE(ds->value(QStringLiteral("DENSITY")).IsNull());
    EXPECT_EQ(ds->asDouble(QStringLiteral("DENSITY")), 0.0);
    EXPECT_EQ(ds->asText(QStringLiteral("DENSITY")), QString());
    EXPECT_FALSE(ds->next());
    EXPECT_EQ(gpkg->findTableByName(QStringLiteral("rivers"))->geometryType(), GEOMTYPE_LINE);
}

TEST_F(DataManager, BadSourcesFailNamingPathAndReason)
{
    const QString folder = FBuilder->ShapeFolder();
    QDir().mkpath(Path(QStringLiteral("empty")));
    // A truncated shapefile.
    QDir().mkpath(Path(QStringLiteral("cut")));
    for (const char *ext : {".shp", ".shx", ".dbf", ".prj"})
        QFile::copy(folder + QStringLiteral("/areas") + QLatin1String(ext), Path(QStringLiteral("cut/areas")) + QLatin1String(ext));
    {
        QFile f(Path(QStringLiteral("cut/areas.shp")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() - 30));
    }
    // A garbage projection file.
    QDir().mkpath(Path(QStringLiteral("badprj")));
    for (const char *ext : {".shp", ".shx", ".dbf"})
        QFile::copy(folder + QStringLiteral("/points") + QLatin1String(ext), Path(QStringLiteral("badprj/points")) + QLatin1String(ext));
    {
        QFile f(Path(QStringLiteral("badprj/points.prj")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a coordinate system");
    }
    {
        QFile f(Path(QStringLiteral("fake.gpkg")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plain text, no SQLite database at all\n");
    }
    const QString ole = Path(QStringLiteral("v8.dgn"));
    {
        QFile f(ole);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    }
    QFile::copy(Path(QStringLiteral("fake.gpkg")), Path(QStringLiteral("fake.dxf")));
    {
        QFile f(Path(QStringLiteral("broken.mdb")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2028, 'x'));
    }
    const struct {
        QString provider, path, named, reason;
    } cases[] = {
        {PROVIDER_MIREL, Path(QStringLiteral("broken.mdb")), Path(QStringLiteral("broken.mdb")), ""},
        {PROVIDER_DWG, Path(QStringLiteral("fake.dxf")), Path(QStringLiteral("fake.dxf")), "format"},
        {PROVIDER_DWG, Path(QStringLiteral("empty")), Path(QStringLiteral("empty")), "empty"},
        {PROVIDER_SHP, Path(QStringLiteral("missing.shp")), Path(QStringLiteral("missing.shp")), "does not exist"},
        {PROVIDER_SHP, Path(QStringLiteral("empty")), Path(QStringLiteral("empty")), "empty"},
        {PROVIDER_SHP, Path(QStringLiteral("cut")), Path(QStringLiteral("cut/areas.shp")), "truncated"},
        {PROVIDER_SHP, Path(QStringLiteral("badprj/points.shp")), Path(QStringLiteral("badprj/points.prj")), "projection"},
        {PROVIDER_OGR, Path(QStringLiteral("fake.gpkg")), Path(QStringLiteral("fake.gpkg")), "no SQLite"},
        {PROVIDER_DGN, ole, ole, "DGN version 8"},
        {PROVIDER_DGN8, ole, ole, "no reader"},
        {PROVIDER_OCI, QStringLiteral("view"), QStringLiteral("view"), "no reader"},
        {PROVIDER_VYK, Path(QStringLiteral("a.vyk")), Path(QStringLiteral("a.vyk")), "no reader"},
        {PROVIDER_ATLAS, Path(QStringLiteral("a.dmt")), Path(QStringLiteral("a.dmt")), "no reader"},
        {PROVIDER_GEOMEDIA, Path(QStringLiteral("g.mdb")), Path(QStringLiteral("g.mdb")), "no reader"},
        {QStringLiteral("Some.Provider"), folder, folder, "not known"},
    };
    ComPtr<TMirelKernel> kernel(new TMirelKernel);
    for (const auto &c : cases) {
        SCOPED_TRACE((c.provider + QLatin1Char(' ') + c.path).toStdString());
        ComPtr<ITSimpleFeatureEntry> e = Entry(c.provider, c.path);
        const QString message = ConnectError(e);
        ASSERT_FALSE(message.isEmpty());
        EXPECT_TRUE(message.contains(c.named)) << message.toStdString();
        EXPECT_TRUE(message.contains(c.reason, Qt::CaseInsensitive)) << message.toStdString();
        EXPECT_GT(message.size(), c.named.size() + 5) << message.toStdString();
        EXPECT_FALSE(e->connected());
        EXPECT_EQ(e->tables()->count(), 0);
        EXPECT_EQ(kernel->dataCollection()->count(), 0);
    }
    EXPECT_EQ(kernel->dataObject()->dgnVersion(ole), 8);
    EXPECT_EQ(kernel->dataObject()->mdbFormat(Path(QStringLiteral("fake.gpkg"))), 0);
    EXPECT_EQ(kernel->dataObject()->mdbFormat(Path(QStringLiteral("missing.mdb"))), 0);
    EXPECT_EQ(kernel->dataObject()->mdbFormat(Path(QStringLiteral("broken.mdb"))), 0);
}

TEST_F(DataManager, ReadersFilterByAreaAndWorkOnTheirOwnThreads)
{
    ComPtr<ITSimpleFeatureEntry> e = Connected(PROVIDER_SHP, FBuilder->ShapeFolder());
    ComPtr<ITSimpleFeatureTable> areas;
    for (const auto &t : Tables(e.get()))
        if (t->geometryType() == GEOMTYPE_AREA)
            areas = t;
    ComPtr<IMRFeatureSource> source = e->dataSource().query<IMRFeatureSource>();
    ASSERT_TRUE(source);
    ComPtr<IMRFeatureReader> reader = source->openReader(areas->tableID());
    double h0, v0, h1, v1;
    ASSERT_TRUE(reader->extent(h0, v0, h1, v1));
    EXPECT_DOUBLE_EQ(h0, 600000);
    EXPECT_DOUBLE_EQ(h1, 603400);
    EXPECT_DOUBLE_EQ(v0, 1101000);
    EXPECT_DOUBLE_EQ(v1, 1101400);

    // Only the first two squares meet the rectangle.
    reader->setSpatialFilter(599000, 1100900, 601100, 1101500);
    QList<qint64> ids;
    while (reader->next()) {
        ids << reader->recordNumber();
        ASSERT_NE(reader->geometry(), nullptr);
        EXPECT_EQ(wkbFlatten(reader->geometry()->getGeometryType()), wkbPolygon);
    }
    EXPECT_EQ(ids, (QList<qint64>{0, 1}));
    reader->clearSpatialFilter();
    ASSERT_TRUE(reader->next());
    EXPECT_EQ(reader->value(QStringLiteral("cnt")).AsInteger(), TTestDataBuilder::kFirstCount);
    EXPECT_TRUE(reader->value(QStringLiteral("MISSING")).IsEmpty());
    EXPECT_THROW(source->openReader(-5), EOleError);

    // Each thread reads through its own reader.
    std::vector<std::thread> threads;
    std::atomic<int> total{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            ComPtr<IMRFeatureReader> own = source->openReader(areas->tableID());
            for (int pass = 0; pass < 5; ++pass) {
                own->reset();
                while (own->next())
                    ++total;
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(total, 4 * 5 * TTestDataBuilder::kShapeAreas);
}

// Every layer drawn asks its database for the readers' source: one is made and shared until the tables change.
TEST_F(DataManager, TheReadersSourceIsSharedUntilTheTablesChange)
{
    ComPtr<ITSimpleFeatureEntry> e = Connected(PROVIDER_SHP, FBuilder->ShapeFolder());
    const ComPtr<IUnknown> first = e->dataSource();
    ASSERT_TRUE(first);
    EXPECT_EQ(e->dataSource().get(), first.get());

    const ComPtr<ITSimpleFeatureTables> tables = e->tables();
    const qint32 count = tables->count();
    ASSERT_GE(count, 2);
    const qint32 goneId = tables->item(0)->tableID();
    const qint32 keptId = tables->item(1)->tableID();
    ASSERT_EQ(tables->Delete(0), S_OK);
    const ComPtr<IUnknown> afterDelete = e->dataSource();
    ASSERT_TRUE(afterDelete);
    EXPECT_NE(afterDelete.get(), first.get());
    EXPECT_THROW(afterDelete.query<IMRFeatureSource>()->openReader(goneId), EOleError);
    EXPECT_TRUE(afterDelete.query<IMRFeatureSource>()->openReader(keptId));
    // A drawing that took the source before still reads what it took.
    EXPECT_TRUE(first.query<IMRFeatureSource>()->openReader(goneId));

    e->disconnect();
    EXPECT_FALSE(e->dataSource());
    e->connect(0);
    const ComPtr<IUnknown> again = e->dataSource();
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), afterDelete.get());
    EXPECT_EQ(e->tables()->count(), count); // the scan finds the deleted table again
    for (qint32 i = 0; i < e->tables()->count(); ++i)
        EXPECT_TRUE(again.query<IMRFeatureSource>()->openReader(e->tables()->item(i)->tableID())) << i;
}

TEST(DataSource, PasswordsLiveInTheCredentialStoreOnly)
{
    ComPtr<ITSimpleFeatureEntry> pg = CoTSimpleFeatureEntry::Create();
    pg->setProvider(PROVIDER_POSTGIS);
    pg->setItemPath(QStringLiteral("PG:host=/tmp/pg password='s\\'cret' dbname=gis user=mirel"));
    EXPECT_EQ(pg->itemPath(), QStringLiteral("PG:host=/tmp/pg dbname=gis user=mirel"));
    TSourceAccess access = SourceAccessOf(PROVIDER_POSTGIS, pg->itemPath());
    EXPECT_EQ(access.OpenPath, QStringLiteral("PG:host=/tmp/pg dbname=gis user=mirel password='s\\'cret'"));
    EXPECT_FALSE(access.DisplayPath.contains(QStringLiteral("cret")));
    // A failed connect names the source, never the password.
    try {
        pg->connect(1);
        ADD_FAILURE() << "no server runs there";
    } catch (const EOleError &e) {
        EXPECT_FALSE(e.Message().contains(QStringLiteral("cret"))) << e.Message().toStdString();
    }

    ComPtr<ITSimpleFeatureEntry> wfs = CoTSimpleFeatureEntry::Create();
    wfs->setProvider(PROVIDER_WFS);
    wfs->setItemPath(QStringLiteral("https://anna:p%40ss@example.invalid/wfs?service=WFS"));
    EXPECT_EQ(wfs->itemPath(), QStringLiteral("https://anna@example.invalid/wfs?service=WFS"));
    access = SourceAccessOf(PROVIDER_WFS, wfs->itemPath());
    EXPECT_EQ(access.OpenPath, QStringLiteral("WFS:https://example.invalid/wfs?service=WFS"));
    EXPECT_EQ(access.HttpUserPwd, QStringLiteral("anna:p@ss"));

    // Texts without a password stay as they were.
    ComPtr<ITSimpleFeatureEntry> plain = CoTSimpleFeatureEntry::Create();
    plain->setItemPath(QStringLiteral("/data/password=1/roads.shp"));
    EXPECT_EQ(plain->itemPath(), QStringLiteral("/data/password=1/roads.shp"));
    CredentialStore().DeleteSecret(PASSWORD_SERVICE, QStringLiteral("host=/tmp/pg dbname=gis user=mirel"));
    CredentialStore().DeleteSecret(PASSWORD_SERVICE, wfs->itemPath());
}

TEST_F(DataManager, PostgreSQLTablesOfAThrowAwayServer)
{
    TThrowAwayServer server;
    if (!server.Ready())
        GTEST_SKIP() << server.Skip.toStdString();
    ASSERT_TRUE(server.Sql(QStringLiteral("create table towns(name varchar(20), pop integer, density double precision);"
                                          "insert into towns values ('Praha', 1300000, 2.5), ('Brno', 380000, 1.5);")));
    // The password goes to the credential store; the server trusts the socket, so it is not needed, only kept.
    ComPtr<ITSimpleFeatureEntry> e = Entry(PROVIDER_POSTGIS, server.Connection() + QStringLiteral(" password=unused"));
    EXPECT_EQ(e->itemPath(), server.Connection());
    e->connect(1);
    ComPtr<ITSimpleFeatureTable> towns = e->findTableByName(QStringLiteral("towns"));
    ASSERT_TRUE(towns);
    EXPECT_EQ(towns->geometryType(), GEOMTYPE_NONE);
    ComPtr<ITDataSet> ds = Open(towns);
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->field(ds->fieldIndex(QStringLiteral("name"))), (TDataField{QStringLiteral("name"), DBTYPE_STR, 0, 0, 20}));
    EXPECT_EQ(ds->field(ds->fieldIndex(QStringLiteral("pop"))).Type, DBTYPE_I4);
    EXPECT_EQ(ds->field(ds->fieldIndex(QStringLiteral("density"))).Type, DBTYPE_R8);
    QStringList names;
    for (bool more = ds->first(); more; more = ds->next())
        names << ds->asText(QStringLiteral("NAME"));
    names.sort();
    EXPECT_EQ(names, (QStringList{"Brno", "Praha"}));
    CredentialStore().DeleteSecret(PASSWORD_SERVICE, server.Connection());
}

TEST_F(DataManager, AnOgrConnectionTextGetsItsPasswordAndAWrongOneNamesTheServersReason)
{
    TThrowAwayServer server;
    if (!server.Ready())
        GTEST_SKIP() << server.Skip.toStdString();
    ASSERT_TRUE(server.Sql(QStringLiteral("create table towns(name varchar(20));"
                                          "insert into towns values ('Praha'), ('Brno');")));
    const QString secret = QStringLiteral("Tajne-Heslo-77");
    ASSERT_TRUE(server.RequirePassword(secret));
    const QString text = QStringLiteral("PG:") + server.Connection();
    const struct {
        const char *Name;
        QString Provider, Password;
        bool Connects;
    } cases[] = {
        {"the OGR provider", PROVIDER_OGR, secret, true},
        {"the PostGIS provider", PROVIDER_POSTGIS, secret, true},
        {"a wrong password", PROVIDER_OGR, QStringLiteral("Spatne-Heslo-13"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ForgetOpenSources(text);
        ComPtr<ITSimpleFeatureEntry> e = Entry(c.Provider, text + QStringLiteral(" password=") + c.Password);
        EXPECT_FALSE(e->itemPath().contains(c.Password)) << e->itemPath().toStdString();
        const QString message = ConnectError(e);
        EXPECT_FALSE(message.contains(c.Password)) << message.toStdString();
        if (!c.Connects) {
            // The server's own reason, not a guess at the format.
            EXPECT_TRUE(message.contains(QLatin1String("password authentication failed"))) << message.toStdString();
            EXPECT_FALSE(e->connected());
            continue;
        }
        ASSERT_TRUE(message.isEmpty()) << message.toStdString();
        ComPtr<ITSimpleFeatureTable> towns = e->findTableByName(QStringLiteral("towns"));
        ASSERT_TRUE(towns);
        EXPECT_EQ(Open(towns)->recordCount(), 2);
    }

    // A password that is not kept is asked for when the source connects, once in the run.
    CredentialStore().DeleteSecret(PASSWORD_SERVICE, server.Connection());
    int asked = 0;
    SetPasswordAsker([&](const QString &shown, QString &password) {
        ++asked;
        EXPECT_EQ(shown, text);
        password = secret;
        return true;
    });
    ForgetOpenSources(text);
    ComPtr<ITSimpleFeatureEntry> saved = Entry(PROVIDER_POSTGIS, text);
    EXPECT_EQ(ConnectError(saved), QString());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(saved->findTableByName(QStringLiteral("towns")));
    CredentialStore().StoreSecret(PASSWORD_SERVICE, server.Connection(), QStringLiteral("no-longer-right"));
    ComPtr<ITSimpleFeatureEntry> again = Entry(PROVIDER_POSTGIS, text);
    EXPECT_FALSE(ConnectError(again).isEmpty());
    EXPECT_EQ(asked, 1);
    SetPasswordAsker({});
    CredentialStore().DeleteSecret(PASSWORD_SERVICE, server.Connection());
}

TEST(DataSource, WfsSendsTheStoredPasswordWithEveryRequest)
{
    // The local server answers WFS requests with one feature type "t:towns", its schema and two towns.
    TLocalWmsServer wfs;
    ASSERT_NE(wfs.Port(), 0);
    const QString address = QStringLiteral("http://anna:p%40ss@127.0.0.1:%1/wfs?").arg(wfs.Port());
    ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
    e->setProvider(PROVIDER_WFS);
    e->setItemPath(address);
    EXPECT_FALSE(e->itemPath().contains(QStringLiteral("ss@")));
    e->connect(1);
    ASSERT_EQ(e->tables()->count(), 1);
    ComPtr<ITSimpleFeatureTable> towns = e->tables()->item(0);
    EXPECT_EQ(towns->geometryType(), GEOMTYPE_POINT);
    EXPECT_EQ(towns->csID(), 2001);
    ComPtr<IMRFeatureReader> reader = e->dataSource().query<IMRFeatureSource>()->openReader(towns->tableID());
    QStringList names;
    while (reader->next())
        names << reader->value(QStringLiteral("NAME")).AsString();
    EXPECT_EQ(names, (QStringList{"Praha", "Brno"}));

    const QStringList requests = wfs.Requests();
    ASSERT_FALSE(requests.isEmpty());
    for (const QString &r : requests) {
        EXPECT_TRUE(r.endsWith(QStringLiteral("| Basic ") + QString::fromLatin1(QByteArray("anna:p@ss").toBase64())))
            << r.toStdString();
        EXPECT_FALSE(r.contains(QStringLiteral("anna@"))) << r.toStdString();
    }
    CredentialStore().DeleteSecret(PASSWORD_SERVICE, e->itemPath());
}

TEST(DataSource, LegacyColorCodes)
{
    const struct {
        quint32 color;
        qint32 code;
    } cases[] = {{0x000000, 13}, {0x0000FF, 11}, {0xC0C0C0, 0}, {0xFFFFFF, 15}, {0x010101, -1},
                 {0x000008, -(1 << 10)}, {0x0800FF, -((31 << 10) | 1)}};
    for (const auto &c : cases)
        EXPECT_EQ(MirelColorCode(c.color), c.code) << std::hex << c.color;
}
