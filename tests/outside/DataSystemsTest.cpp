// The coordinate systems data declare themselves, as the data manager's entries take them: an EPSG code's id, an id
// made from a definition that no code stands for (the same in every scan and transformable), none (the entry's
// default taken and marked assumed), a definition the projection library cannot read and a GeoPackage system its
// file does not define (untransformed, named); and a folder of shapefiles with one unreadable file.
#include "outside/uMRCSManager.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRTransformation.h"
#include "outside/uOgrSource.h"
#include "support/TestEnvironment.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// UTM zone 33 north on the WGS 84 ellipsoid with a datum of no name: no EPSG code matches it with confidence.
const char *const UNNAMED_DATUM_UTM =
    "PROJCS[\"UTM Zone 33, Northern Hemisphere\",GEOGCS[\"GCS_unknown\",DATUM[\"D_unknown\",SPHEROID[\"WGS_1984\","
    "6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]],"
    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",15],"
    "PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",0],"
    "UNIT[\"Meter\",1]]";
// A projection whose method the projection library does not have.
const char *const UNKNOWN_METHOD =
    "PROJCS[\"Local grid of a mine\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,"
    "298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]],"
    "PROJECTION[\"Mine_Grid_Of_Nowhere\"],PARAMETER[\"false_easting\",0],UNIT[\"Meter\",1]]";

// A shapefile of one point, with the projection file given (none when empty).
QString PointShapefile(const QString &path, const QByteArray &prj)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer(QFileInfo(path).completeBaseName().toUtf8().constData(), nullptr, wkbPoint, nullptr);
    OGRFeature f(layer->GetLayerDefn());
    OGRPoint p(460000, 5540000);
    f.SetGeometry(&p);
    EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    GDALClose(ds);
    const QString prjPath = path.left(path.size() - 4) + QStringLiteral(".prj");
    QFile::remove(prjPath);
    if (!prj.isEmpty()) {
        QFile file(prjPath);
        file.open(QIODevice::WriteOnly);
        file.write(prj);
    }
    return path;
}

// A GeoPackage of one point table whose geometry names the system srs_id 4567, which the file does not define.
QString GeoPackageWithUndefinedSystem(const QString &path)
{
    GDALAllRegister();
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GPKG")->Create(path.toUtf8().constData(), 0, 0, 0,
                                                                            GDT_Unknown, nullptr);
    OGRSpatialReference srs;
    srs.importFromEPSG(4326);
    OGRLayer *layer = ds->CreateLayer("wells", &srs, wkbPoint, nullptr);
    OGRFeature f(layer->GetLayerDefn());
    OGRPoint p(14.4, 50.1);
    f.SetGeometry(&p);
    EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    for (const char *sql : {"UPDATE gpkg_geometry_columns SET srs_id = 4567", "UPDATE gpkg_contents SET srs_id = 4567"})
        ds->ExecuteSQL(sql, nullptr, nullptr);
    GDALClose(ds);
    return path;
}

// A GeoTIFF of 4 x 4 cells in the system given (none when 0).
QString GeoTiff(const QString &path, int epsg)
{
    GDALAllRegister();
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.toUtf8().constData(), 4, 4, 1,
                                                                             GDT_Byte, nullptr);
    double gt[6] = {460000, 10, 0, 5540000, 0, -10};
    ds->SetGeoTransform(gt);
    if (epsg) {
        OGRSpatialReference srs;
        srs.importFromEPSG(epsg);
        ds->SetSpatialRef(&srs);
    }
    GDALClose(ds);
    return path;
}

ComPtr<ITSimpleFeatureTable> FirstTable(const QString &provider, const QString &path, qint32 defaultCS,
                                        ComPtr<ITSimpleFeatureEntry> &db)
{
    db = CoTSimpleFeatureEntry::Create();
    db->setProvider(provider);
    db->setItemPath(path);
    db->setDefaultCS(defaultCS);
    db->connect(1);
    return db->tables()->count() > 0 ? db->tables()->item(0) : ComPtr<ITSimpleFeatureTable>();
}

// The projection text GDAL writes for a system of the EPSG register.
QByteArray WktOfEpsg(int Epsg)
{
    OGRSpatialReference srs;
    srs.importFromEPSG(Epsg);
    char *wkt = nullptr;
    srs.exportToWkt(&wkt);
    const QByteArray text(wkt);
    CPLFree(wkt);
    return text;
}

} // namespace

TEST(DataSystems, EachTableTakesTheSystemItDeclaresElseItsEntrysDefault)
{
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/systems-XXXXXX"));
    const QByteArray krovakPrj = WktOfEpsg(5514);
    const QString gpkg = GeoPackageWithUndefinedSystem(dir.filePath(QStringLiteral("wells.gpkg")));
    enum { Epsg, OwnDefinition, None, Unreadable };
    const struct {
        const char *Name;
        QString Path;
        QString Provider;
        qint32 Default;
        int Kind;
        qint32 Id;      // for Epsg and None
        bool Assumed;
        const char *Named; // in unrecognisedSystem
    } cases[] = {
        {"an EPSG code", PointShapefile(dir.filePath("krovak.shp"), krovakPrj), PROVIDER_SHP, 1002, Epsg, 1006, false, ""},
        {"an unnamed datum", PointShapefile(dir.filePath("utm.shp"), UNNAMED_DATUM_UTM), PROVIDER_SHP, 1002,
         OwnDefinition, 0, false, ""},
        {"no projection file", PointShapefile(dir.filePath("bare.shp"), {}), PROVIDER_SHP, 1002, None, 1002, true, ""},
        {"no projection file, no default", PointShapefile(dir.filePath("bare2.shp"), {}), PROVIDER_SHP, 0, None, 0,
         false, ""},
        {"a method the library lacks", PointShapefile(dir.filePath("mine.shp"), UNKNOWN_METHOD), PROVIDER_SHP, 1002,
         Unreadable, 0, false, "Local grid of a mine"},
        {"a system the GeoPackage does not define", gpkg, PROVIDER_OGR, 1002, Unreadable, 0, false, "4567"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ComPtr<ITSimpleFeatureEntry> db;
        const ComPtr<ITSimpleFeatureTable> table = FirstTable(c.Provider, c.Path, c.Default, db);
        ASSERT_TRUE(table);
        const auto declared = table.query<IMRDeclaredSystem>();
        ASSERT_TRUE(declared);
        EXPECT_EQ(declared->systemAssumed(), c.Assumed);
        EXPECT_TRUE(declared->unrecognisedSystem().contains(QString::fromLatin1(c.Named)))
            << declared->unrecognisedSystem().toStdString();
        EXPECT_EQ(declared->unrecognisedSystem().isEmpty(), c.Kind != Unreadable);
        switch (c.Kind) {
        case Epsg:
            EXPECT_EQ(table->csID(), c.Id);
            EXPECT_EQ(declared->ownSystem(), c.Id);
            break;
        case OwnDefinition: {
            // A projected system of its own: an id of the files' range, the same in a second scan of the file.
            EXPECT_LE(table->csID(), -FILE_SYSTEM_BASE);
            EXPECT_EQ(declared->ownSystem(), table->csID());
            ComPtr<ITSimpleFeatureEntry> again;
            EXPECT_EQ(FirstTable(c.Provider, c.Path, 0, again)->csID(), table->csID());
            // The manager knows it, and its points reach WGS 84 as those of the same zone on WGS 84 do.
            TMRCSManager manager;
            TCoordSysDef own, wgs, zone;
            ASSERT_TRUE(manager.FindSystem(table->csID(), own));
            EXPECT_TRUE(own.FromFile);
            EXPECT_FALSE(own.Geographic);
            EXPECT_EQ(manager.csName(table->csID()), QStringLiteral("UTM Zone 33, Northern Hemisphere"));
            EXPECT_TRUE(manager.ids().contains(table->csID()));
            ASSERT_TRUE(manager.FindSystem(2001, wgs));
            ASSERT_TRUE(KnownCoordSys(CoordSysIdOfEpsg(32633), zone));
            double h1 = 460000, v1 = 5540000, h2 = h1, v2 = v1;
            ASSERT_TRUE(TCoordTransform(own, wgs).TransformPoint(h1, v1));
            ASSERT_TRUE(TCoordTransform(zone, wgs).TransformPoint(h2, v2));
            EXPECT_NEAR(h1, h2, 1e-7);
            EXPECT_NEAR(v1, v2, 1e-7);
            break;
        }
        default:
            EXPECT_EQ(table->csID(), c.Id);
            EXPECT_EQ(declared->ownSystem(), 0);
        }
    }
}

TEST(DataSystems, DefinitionsGiveStableIdsByKindAndUnreadableOnesNone)
{
    const QString geographic = QStringLiteral(
        "GEOGCS[\"Island datum\",DATUM[\"D_Island\",SPHEROID[\"International_1924\",6378388,297]],"
        "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]");
    const qint32 geo = CoordSysIdOfDefinition(geographic);
    EXPECT_GE(geo, FILE_SYSTEM_BASE);
    EXPECT_EQ(CoordSysIdOfDefinition(QStringLiteral("  ") + geographic + QStringLiteral("\n")), geo);
    const qint32 projected = CoordSysIdOfDefinition(QString::fromLatin1(UNNAMED_DATUM_UTM));
    EXPECT_LE(projected, -FILE_SYSTEM_BASE);
    EXPECT_NE(projected, -geo);
    QString name;
    EXPECT_EQ(CoordSysIdOfDefinition(QStringLiteral("LOCAL_CS[\"Site\",UNIT[\"Meter\",1]]"), &name), 0);
    EXPECT_EQ(CoordSysIdOfDefinition(QStringLiteral("not a definition at all")), 0);
    EXPECT_EQ(CoordSysIdOfDefinition(QString()), 0);
    // A derived EPSG id never falls into the files' range.
    EXPECT_EQ(CoordSysIdOfEpsg(FILE_SYSTEM_BASE - 1), 0);
}

// Definitions without an authority code, identified by the projection library: each one the same on every call,
// whatever was identified between, and none taken for another of the same name.
TEST(DataSystems, ADefinitionWithoutACodeIsIdentifiedAlikeOnEveryCall)
{
    const auto utm = [](int meridian) {
        return QStringLiteral(
                   "PROJCS[\"UTM\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,"
                   "298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295],"
                   "AUTHORITY[\"EPSG\",\"4326\"]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],"
                   "PARAMETER[\"central_meridian\",%1],PARAMETER[\"scale_factor\",0.9996],"
                   "PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",0],UNIT[\"Meter\",1]]")
            .arg(meridian)
            .toStdString();
    };
    const struct {
        std::string Wkt;
        qint32 Epsg;
    } cases[] = {{utm(15), 32633}, {utm(21), 32634}, {UNNAMED_DATUM_UTM, 0}};
    for (int round = 0; round < 2; ++round)
        for (const auto &c : cases) {
            OGRSpatialReference srs;
            ASSERT_EQ(srs.importFromWkt(c.Wkt.c_str()), OGRERR_NONE);
            EXPECT_EQ(srs.GetAuthorityCode(nullptr), nullptr);
            EXPECT_EQ(EpsgOf(&srs), c.Epsg) << c.Wkt << " (call " << round + 1 << ")";
        }
}

TEST(DataSystems, ARasterTakesItsFilesSystemElseTheOneSetElseItsDefault)
{
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/rasters-XXXXXX"));
    const QString utm = GeoTiff(dir.filePath(QStringLiteral("utm.tif")), 32633);
    const QString bare = GeoTiff(dir.filePath(QStringLiteral("bare.tif")), 0);
    const struct {
        QString Path;
        qint32 Set, Default, Expected;
        bool Assumed;
    } cases[] = {
        {utm, 0, 1002, -32633, false},  {utm, 1001, 1002, -32633, false}, {bare, 1001, 1002, 1001, false},
        {bare, 0, 1002, 1002, true},    {bare, -1, 1001, 1001, true},     {bare, 0, 0, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((QFileInfo(c.Path).fileName() + QStringLiteral(" set %1 default %2").arg(c.Set).arg(c.Default))
                         .toStdString());
        const ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
        raster->setItemPath(c.Path);
        raster->setCoordSystem(c.Set);
        raster->setDefaultCS(c.Default);
        raster->connect(0);
        EXPECT_EQ(raster->coordSystem(), c.Expected);
        const auto declared = raster.query<IMRDeclaredSystem>();
        ASSERT_TRUE(declared);
        EXPECT_EQ(declared->systemAssumed(), c.Assumed);
        EXPECT_EQ(declared->ownSystem(), c.Path == utm ? -32633 : 0);
    }
}

TEST(DataSystems, AnUnreadableFileOfAShapefileFolderIsLeftOutAndNamed)
{
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/folder-XXXXXX"));
    QDir().mkpath(dir.filePath(QStringLiteral("shp")));
    PointShapefile(dir.filePath(QStringLiteral("shp/good.shp")), {});
    PointShapefile(dir.filePath(QStringLiteral("shp/bad.shp")), "this is not a coordinate system");
    ComPtr<ITSimpleFeatureEntry> db;
    const ComPtr<ITSimpleFeatureTable> table = FirstTable(PROVIDER_SHP, dir.filePath(QStringLiteral("shp")), 0, db);
    ASSERT_TRUE(table);
    EXPECT_TRUE(db->connected());
    EXPECT_EQ(db->tables()->count(), 1);
    EXPECT_EQ(table->name(), QStringLiteral("good"));
    const auto skipped = db.query<IMRSkippedFiles>();
    ASSERT_TRUE(skipped);
    ASSERT_EQ(skipped->skippedFiles().size(), 1);
    EXPECT_TRUE(skipped->skippedFiles().first().contains(QStringLiteral("bad.prj")));
    EXPECT_TRUE(skipped->skippedFiles().first().contains(QStringLiteral("projection")));

    // Once it is readable it is found again; a folder of nothing but unreadable files fails.
    PointShapefile(dir.filePath(QStringLiteral("shp/bad.shp")), {});
    db->disconnect();
    db->connect(1);
    EXPECT_EQ(db->tables()->count(), 2);
    EXPECT_TRUE(skipped->skippedFiles().isEmpty());
    QDir().mkpath(dir.filePath(QStringLiteral("only")));
    PointShapefile(dir.filePath(QStringLiteral("only/bad.shp")), "still no system");
    const ComPtr<ITSimpleFeatureEntry> only = CoTSimpleFeatureEntry::Create();
    only->setProvider(PROVIDER_SHP);
    only->setItemPath(dir.filePath(QStringLiteral("only")));
    EXPECT_THROW(only->connect(1), EOleError);
}

TEST(DataSystems, ShapefilesOfOneFolderTakeEachTheSystemOfItsOwnProjectionFile)
{
    // Texts met more than once, in one folder and in a second scan, and a text changed between scans: every table
    // keeps the system of its own file's text.
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/many-XXXXXX"));
    const QByteArray krovak = WktOfEpsg(5514), utm = WktOfEpsg(32633);
    QDir().mkpath(dir.filePath(QStringLiteral("shp")));
    const struct {
        const char *Name;
        QByteArray Prj;
    } files[] = {{"krovak1", krovak}, {"utm1", utm},         {"krovak2", krovak}, {"own1", UNNAMED_DATUM_UTM},
                 {"utm2", utm},       {"bare1", QByteArray()}, {"own2", UNNAMED_DATUM_UTM}};
    for (const auto &f : files)
        PointShapefile(dir.filePath(QStringLiteral("shp/%1.shp").arg(QLatin1String(f.Name))), f.Prj);
    const auto systems = [&] {
        ComPtr<ITSimpleFeatureEntry> db;
        FirstTable(PROVIDER_SHP, dir.filePath(QStringLiteral("shp")), 1002, db);
        QMap<QString, qint32> ids;
        for (qint32 i = 0; db && db->tables() && i < db->tables()->count(); ++i)
            ids.insert(db->tables()->item(i)->name(), db->tables()->item(i)->csID());
        return ids;
    };
    const qint32 utmId = CoordSysIdOfEpsg(32633);
    ASSERT_NE(utmId, 0);
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        const QMap<QString, qint32> ids = systems();
        ASSERT_EQ(ids.size(), 7);
        EXPECT_EQ(ids.value("krovak1"), 1006);
        EXPECT_EQ(ids.value("krovak2"), 1006);
        EXPECT_EQ(ids.value("utm1"), utmId);
        EXPECT_EQ(ids.value("utm2"), utmId);
        EXPECT_LE(ids.value("own1"), -FILE_SYSTEM_BASE);
        EXPECT_EQ(ids.value("own2"), ids.value("own1"));
        EXPECT_EQ(ids.value("bare1"), 1002);
    }
    // A projection file rewritten with the other system, and one removed.
    PointShapefile(dir.filePath(QStringLiteral("shp/krovak2.shp")), utm);
    PointShapefile(dir.filePath(QStringLiteral("shp/utm2.shp")), {});
    const QMap<QString, qint32> ids = systems();
    EXPECT_EQ(ids.value("krovak1"), 1006);
    EXPECT_EQ(ids.value("krovak2"), utmId);
    EXPECT_EQ(ids.value("utm1"), utmId);
    EXPECT_EQ(ids.value("utm2"), 1002);
}

// Projection files of several kinds, each opened twice as the only file of a source (the second time in another
// folder, after every text was read once): the same answers both times, whatever was read between, and the right
// one for the texts whose system is known.
TEST(DataSystems, EachProjectionTextGivesTheSameAnswersAtEveryOpen)
{
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/texts-XXXXXX"));
    const QByteArray krovakPrj = WktOfEpsg(5514);
    const QByteArray esriWgs84 = "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                                 "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
    const qint32 wgs84 = CoordSysIdOfEpsg(4326);
    const struct {
        const char *Name;
        QByteArray Prj;
        bool Opens;
        qint32 Id; // 1: one of the files' own ids; 0: none
        const char *Named;
    } cases[] = {
        {"krovak", krovakPrj, true, 1006, ""},
        {"esri_wgs84", esriWgs84, true, wgs84, ""},
        {"esri_wgs84_bom", "\xEF\xBB\xBF" + esriWgs84, true, wgs84, ""},
        {"unnamed_datum", UNNAMED_DATUM_UTM, true, 1, ""},
        {"unknown_method", UNKNOWN_METHOD, true, 0, "Local grid of a mine"},
        {"cut_short", QByteArray(UNNAMED_DATUM_UTM).left(120), false, 0, ""},
        {"no_definition", "this is not a coordinate system", false, 0, ""},
        {"brackets_only", "PROJCS[[[[", false, 0, ""},
    };
    struct TAnswer {
        bool Opened = false;
        qint32 Id = 0, Own = 0;
        QString Unrecognised, Error;
        bool operator==(const TAnswer &) const = default;
    };
    QMap<QString, TAnswer> first;
    for (int round = 0; round < 2; ++round) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (round ? " (second open)" : " (first open)"));
            const QString folder = dir.filePath(QStringLiteral("round%1/%2").arg(round).arg(QLatin1String(c.Name)));
            QDir().mkpath(folder);
            const QString shp = PointShapefile(folder + QStringLiteral("/points.shp"), c.Prj);
            TAnswer answer;
            ComPtr<ITSimpleFeatureEntry> db = CoTSimpleFeatureEntry::Create();
            db->setProvider(PROVIDER_SHP);
            db->setItemPath(shp);
            try {
                db->connect(1);
                answer.Opened = db->tables()->count() == 1;
                const ComPtr<ITSimpleFeatureTable> table = db->tables()->item(0);
                answer.Id = table->csID();
                answer.Own = table.query<IMRDeclaredSystem>()->ownSystem();
                answer.Unrecognised = table.query<IMRDeclaredSystem>()->unrecognisedSystem();
            } catch (const EOleError &e) {
                // The message names the source's own file, which differs between the rounds.
                answer.Error = QString(e.Message()).replace(folder, QStringLiteral("<folder>"));
            }
            EXPECT_EQ(answer.Opened, c.Opens) << answer.Error.toStdString();
            if (c.Id == 1)
                EXPECT_LE(answer.Id, -FILE_SYSTEM_BASE);
            else
                EXPECT_EQ(answer.Id, c.Id);
            EXPECT_TRUE(answer.Unrecognised.contains(QLatin1String(c.Named)));
            EXPECT_EQ(answer.Unrecognised.isEmpty(), !*c.Named);
            if (!c.Opens) {
                EXPECT_TRUE(answer.Error.contains(QLatin1String("projection"))) << answer.Error.toStdString();
            }
            if (round == 0)
                first.insert(QLatin1String(c.Name), answer);
            else
                EXPECT_TRUE(answer == first.value(QLatin1String(c.Name)))
                    << answer.Id << " / " << first.value(QLatin1String(c.Name)).Id << ", "
                    << answer.Error.toStdString() << " / " << first.value(QLatin1String(c.Name)).Error.toStdString();
        }
    }
}

// A raster's facts are kept while its files stay as they were, and read again once one changes: the raster
// rewritten in another system (at the same size), a world file put beside it, the world file taken away.
TEST(DataSystems, ARastersFactsFollowItsFiles)
{
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/raster-XXXXXX"));
    const QString tif = dir.filePath(QStringLiteral("sheet.tif"));
    // Files older than a file system's time step, as a user's data are: their facts are kept.
    const auto settle = [](const QString &Path) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    };
    const auto facts = [&] {
        const TRasterFacts first = ReadRasterFacts(tif);
        const TRasterFacts again = ReadRasterFacts(tif);
        EXPECT_EQ(again.CsID, first.CsID);
        EXPECT_EQ(again.HMin, first.HMin);
        EXPECT_EQ(again.VMax, first.VMax);
        return first;
    };
    GeoTiff(tif, 32633);
    settle(tif);
    const qint64 size = QFileInfo(tif).size();
    EXPECT_EQ(facts().CsID, -32633);
    EXPECT_EQ(facts().HMin, 460000);

    GeoTiff(tif, 32634);
    ASSERT_EQ(QFileInfo(tif).size(), size);
    EXPECT_EQ(facts().CsID, -32634);
    settle(tif);
    EXPECT_EQ(facts().CsID, -32634);

    // A world file beside a raster without a georeference of its own places it.
    const QString plain = dir.filePath(QStringLiteral("plain.tif"));
    GDALClose(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(plain.toUtf8().constData(), 4, 4, 1, GDT_Byte,
                                                                     nullptr));
    settle(plain);
    EXPECT_FALSE(ReadRasterFacts(plain).Georeferenced);
    EXPECT_FALSE(ReadRasterFacts(plain).Georeferenced);
    const QString tfw = dir.filePath(QStringLiteral("plain.tfw"));
    {
        QFile world(tfw);
        ASSERT_TRUE(world.open(QIODevice::WriteOnly));
        world.write("2\n0\n0\n-2\n1000\n2000\n");
    }
    settle(tfw);
    for (int read = 0; read < 2; ++read) {
        const TRasterFacts placed = ReadRasterFacts(plain);
        EXPECT_TRUE(placed.Georeferenced);
        EXPECT_EQ(placed.HMin, 999);
        EXPECT_EQ(placed.VMax, 2001);
    }
    ASSERT_TRUE(QFile::remove(tfw));
    EXPECT_FALSE(ReadRasterFacts(plain).Georeferenced);

    // A file that cannot be read fails at every read.
    {
        QFile cut(tif);
        ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
        ASSERT_TRUE(cut.resize(64));
    }
    settle(tif);
    for (int read = 0; read < 2; ++read)
        EXPECT_THROW(ReadRasterFacts(tif), ESourceError);
}
