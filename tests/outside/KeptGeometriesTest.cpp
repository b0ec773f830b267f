// A reader whose caller reads no values answers the geometries kept with the open source: the same features, in
// the same order, with the same geometries as the file gives, for every rectangle asked; none are kept beyond the
// memory budget (the file is read then); a file written anew is read anew.
#include "outside/uMRDataMgr.h"
#include "outside/uMRObjects.h"
#include "outside/uOgrSource.h"
#include "platform/uSysUtils.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {

// Areas, some with holes, two without a geometry, about a 1000 x 1000 square; an attribute "N" of each.
QString WriteKeptFixture(const QString &path, const char *driverName, int count, unsigned seed)
{
    InitGdal();
    auto *driver = GetGDALDriverManager()->GetDriverByName(driverName);
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer("kept", nullptr, wkbPolygon, nullptr);
    OGRFieldDefn n("N", OFTInteger);
    layer->CreateField(&n);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(0, 1000), size(1, 80);
    ds->StartTransaction();
    for (int i = 0; i < count; ++i) {
        OGRFeature f(layer->GetLayerDefn());
        f.SetField("N", i + 1);
        if (i % 97 != 13) {
            const double h = at(random), v = at(random), s = size(random);
            OGRLinearRing ring;
            ring.addPoint(h, v), ring.addPoint(h + s, v + s / 4), ring.addPoint(h + s / 2, v + s);
            ring.closeRings();
            OGRPolygon poly;
            poly.addRing(&ring);
            if (i % 5 == 0) {
                OGRLinearRing hole;
                hole.addPoint(h + s / 2, v + s / 3), hole.addPoint(h + s / 2 + 1, v + s / 3), hole.addPoint(h + s / 2, v + s / 3 + 1);
                hole.closeRings();
                poly.addRing(&hole);
            }
            f.SetGeometry(&poly);
        }
        EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    }
    ds->CommitTransaction();
    GDALClose(ds);
    return path;
}

ComPtr<IMRFeatureSource> KeptSource(const QString &path)
{
    TSourceTable t;
    t.Access = SourceAccessOf(QStringLiteral("MROgrPrv.DSO"), path);
    t.LayerName = QStringLiteral("kept");
    return MakeFeatureSource({{0, t}});
}

struct TReadOut {
    QStringList Features; // "fid: WKT" in the order read
    int Values = 0;       // features whose "N" was answered
};

// Every feature a reader gives within the rectangle (none: all), read with or without values.
TReadOut ReadKept(const ComPtr<IMRFeatureSource> &source, bool geometryOnly, const double *box)
{
    TReadOut out;
    ComPtr<IMRFeatureReader> reader = source->openReader(0);
    if (geometryOnly) {
        const auto g = reader.query<IMRGeometryReader>();
        EXPECT_TRUE(g);
        g->setGeometryOnly(true);
    }
    if (box)
        reader->setSpatialFilter(box[0], box[1], box[2], box[3]);
    for (int pass = 0; pass < 2; ++pass) { // read twice: a reset starts again from the first
        TReadOut each;
        reader->reset();
        while (reader->next()) {
            std::string wkt = "none";
            if (const OGRGeometry *g = reader->geometry())
                wkt = g->exportToWkt();
            each.Features << QStringLiteral("%1: %2").arg(reader->recordNumber()).arg(QString::fromStdString(wkt));
            each.Values += !reader->value(QStringLiteral("N")).IsEmpty();
        }
        if (pass == 1) {
            EXPECT_EQ(each.Features, out.Features);
        }
        out = each;
    }
    return out;
}

} // namespace

TEST(KeptGeometries, TheSameFeaturesInTheSameOrderForEveryRectangle)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("shp"));
    const QString files[] = {WriteKeptFixture(dir.filePath("kept.gpkg"), "GPKG", 3000, 5),
                             WriteKeptFixture(dir.filePath("shp/kept.shp"), "ESRI Shapefile", 3000, 6)};
    const double whole[] = {-100, -100, 1200, 1200}, part[] = {200, 300, 420, 380}, outside[] = {5000, 5000, 6000, 6000};
    const double *boxes[] = {nullptr, whole, part, outside};
    for (const QString &file : files) {
        const ComPtr<IMRFeatureSource> source = KeptSource(file);
        for (const double *box : boxes) {
            const TReadOut plain = ReadKept(source, false, box);
            const TReadOut kept = ReadKept(source, true, box);
            const TReadOut again = ReadKept(source, true, box);
            EXPECT_EQ(kept.Features, plain.Features) << file.toStdString() << " box " << (box ? box[0] : -1);
            EXPECT_EQ(again.Features, plain.Features) << file.toStdString();
            // The kept geometries answer no values; a reader that reads values reads the file.
            EXPECT_EQ(kept.Values, 0);
            EXPECT_EQ(plain.Values, plain.Features.size());
        }
        EXPECT_GT(ReadKept(source, false, part).Features.size(), 10);
        EXPECT_EQ(ReadKept(source, false, outside).Features.size(), 0);
    }
}

TEST(KeptGeometries, NoneAreKeptBeyondTheBudgetAndAFileWrittenAnewIsReadAnew)
{
    QTemporaryDir dir;
    const QString file = WriteKeptFixture(dir.filePath("budget.gpkg"), "GPKG", 2000, 7);
    {
        SetAvailableMemoryForTests(64 * 1024); // an eighth: 8 KB, far below 2,000 areas
        const ComPtr<IMRFeatureSource> source = KeptSource(file);
        const TReadOut plain = ReadKept(source, false, nullptr);
        const TReadOut geometryOnly = ReadKept(source, true, nullptr);
        SetAvailableMemoryForTests(-1);
        EXPECT_EQ(geometryOnly.Features, plain.Features);
        EXPECT_EQ(geometryOnly.Values, plain.Features.size()) << "read from the file";
        // Not made again while the source stays open, even with memory again.
        EXPECT_EQ(ReadKept(source, true, nullptr).Values, plain.Features.size());
    }
    const QString other = WriteKeptFixture(dir.filePath("other.gpkg"), "GPKG", 300, 8);
    const ComPtr<IMRFeatureSource> source = KeptSource(other);
    const TReadOut before = ReadKept(source, true, nullptr);
    EXPECT_EQ(before.Values, 0) << "kept";
    // The file written anew (other areas): the kept geometries of the old one are not answered.
    QFile::remove(other);
    WriteKeptFixture(other, "GPKG", 150, 9);
    const TReadOut plain = ReadKept(source, false, nullptr);
    const TReadOut after = ReadKept(source, true, nullptr);
    EXPECT_EQ(plain.Features.size(), 150);
    EXPECT_EQ(after.Features, plain.Features);
    EXPECT_NE(after.Features, before.Features);
}

// A reading of a part of the table told not to keep them reads what it is asked for from the file while a thread
// of its own reads the whole table to keep them; every reading after that answers them. A reading of the whole
// table keeps them as it goes.
TEST(KeptGeometries, AReadingOfAPartKeepsThemOnAThreadOfItsOwn)
{
    QTemporaryDir dir;
    const QString file = WriteKeptFixture(dir.filePath("parts.gpkg"), "GPKG", 1500, 10);
    const QString whole = WriteKeptFixture(dir.filePath("whole.gpkg"), "GPKG", 1500, 11);
    const double part[] = {200, 300, 420, 380};
    // Geometry only, told whether to keep; answers the features and how many of them had their values.
    const auto read = [&](const QString &path, bool keep, const double *box) {
        const ComPtr<IMRFeatureSource> source = KeptSource(path);
        ComPtr<IMRFeatureReader> reader = source->openReader(0);
        reader.query<IMRGeometryKeeping>()->setKeepGeometries(keep);
        reader.query<IMRGeometryReader>()->setGeometryOnly(true);
        if (box)
            reader->setSpatialFilter(box[0], box[1], box[2], box[3]);
        std::pair<int, int> out{0, 0};
        while (reader->next()) {
            ++out.first;
            out.second += !reader->value(QStringLiteral("N")).IsEmpty();
        }
        return out;
    };
    // The kernel's cache reports what the kept geometries take (the status bar's memory load).
    const ComPtr<IMRCache> cache(new TMRCache);
    qint64 limit = 0, usedBefore = 0, usedAfter = 0;
    ASSERT_EQ(cache->memoryUse(limit, usedBefore), S_OK);
    const auto first = read(file, false, part);
    ASSERT_GT(first.first, 10);
    EXPECT_EQ(first.second, first.first) << "read from the file";
    ASSERT_TRUE(WaitForGeometryFills(60000));
    ASSERT_EQ(cache->memoryUse(limit, usedAfter), S_OK);
    EXPECT_GT(usedAfter, usedBefore);
    EXPECT_LE(usedAfter, limit);
    const auto after = read(file, false, part);
    EXPECT_EQ(after.first, first.first);
    EXPECT_EQ(after.second, 0) << "the kept ones answered";
    EXPECT_EQ(read(file, false, nullptr), std::make_pair(1500, 0));

    EXPECT_EQ(read(whole, true, nullptr), std::make_pair(1500, 0)) << "kept by the reading itself";
    EXPECT_EQ(GeometryFillsPending(), 0);
}

// Every kind of geometry a table may hold comes back from the kept ones as the file gives it: points, lines and
// areas with their multiples (kept compactly, closed rings and rings that are not), and those kept whole (three
// dimensions, curves, collections, empty ones, a not-a-number vertex).
TEST(KeptGeometries, EveryKindComesBackAsTheFileGivesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kinds.gpkg");
    const char *wkts[] = {
        "POINT (1.5 2.25)",
        "LINESTRING (0 0,10 10,20 0)",
        "LINESTRING (0 0,10 10,20 0,0 0)",
        "POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,3 2,3 3,2 2))",
        "POLYGON ((0 0,10 0,10 10,0 10))",
        "MULTIPOINT ((1 1),(2 2),(3 4))",
        "MULTILINESTRING ((0 0,1 1),(5 5,6 7,8 9,5 5))",
        "MULTIPOLYGON (((0 0,4 0,4 4,0 0)),((10 10,20 10,20 20,10 20,10 10),(12 12,13 12,13 13,12 12)),((30 30,31 30,31 31,30 30)))",
        "POINT Z (1 2 3)",
        "LINESTRING Z (0 0 1,5 5 2)",
        "CIRCULARSTRING (0 0,1 1,2 0)",
        "GEOMETRYCOLLECTION (POINT (1 1),LINESTRING (0 0,1 1))",
        "POLYGON EMPTY",
        "MULTIPOLYGON (((100 100,101 100,101 101,100 100)))",
        "POINT (7 8)",
    };
    InitGdal();
    {
        auto *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
        GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
        OGRLayer *layer = ds->CreateLayer("kept", nullptr, wkbUnknown, nullptr);
        OGRFieldDefn n("N", OFTInteger);
        layer->CreateField(&n);
        int i = 0;
        for (const char *wkt : wkts) {
            OGRFeature f(layer->GetLayerDefn());
            f.SetField("N", ++i);
            OGRGeometry *g = nullptr;
            ASSERT_EQ(OGRGeometryFactory::createFromWkt(wkt, nullptr, &g), OGRERR_NONE) << wkt;
            f.SetGeometryDirectly(g);
            EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
        }
        OGRFeature nan(layer->GetLayerDefn());
        OGRLineString line;
        line.addPoint(0, 0), line.addPoint(std::nan(""), 5), line.addPoint(10, 10);
        nan.SetGeometry(&line);
        EXPECT_EQ(layer->CreateFeature(&nan), OGRERR_NONE);
        OGRFeature none(layer->GetLayerDefn());
        EXPECT_EQ(layer->CreateFeature(&none), OGRERR_NONE);
        GDALClose(ds);
    }
    const ComPtr<IMRFeatureSource> source = KeptSource(path);
    const double part[] = {-1, -1, 11, 11};
    for (const double *box : {static_cast<const double *>(nullptr), part}) {
        const TReadOut plain = ReadKept(source, false, box);
        const TReadOut kept = ReadKept(source, true, box);
        EXPECT_EQ(kept.Values, 0);
        EXPECT_EQ(kept.Features, plain.Features);
        if (!box) {
            EXPECT_EQ(plain.Features.size(), int(std::size(wkts)) + 2);
        }
    }
}

// Letting the source go, or writing its file anew, while the thread reads it for keeping is safe: what it read is
// not kept, and the readings after it answer the new file.
TEST(KeptGeometries, AKeepingThreadOfASourceLetGoOrWrittenAnewKeepsNothingOfTheOld)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("replaced.gpkg");
    const double part[] = {200, 300, 420, 380};
    for (int round = 0; round < 3; ++round) {
        QFile::remove(file);
        WriteKeptFixture(file, "GPKG", 20000, 20 + round);
        {
            const ComPtr<IMRFeatureSource> source = KeptSource(file);
            ComPtr<IMRFeatureReader> reader = source->openReader(0);
            reader.query<IMRGeometryKeeping>()->setKeepGeometries(false);
            reader.query<IMRGeometryReader>()->setGeometryOnly(true);
            reader->setSpatialFilter(part[0], part[1], part[2], part[3]);
            ASSERT_TRUE(reader->next());
            EXPECT_FALSE(reader->value(QStringLiteral("N")).IsEmpty()) << "read from the file";
        } // the layer closed while its geometries are read
        if (round == 0) {
            ForgetOpenSources(file); // let go (a database disconnected)
        } else {
            QFile::remove(file); // written anew
            if (round == 2)
                ForgetOpenSources(file);
        }
        if (round > 0)
            WriteKeptFixture(file, "GPKG", 700 * round, 40 + round);
        ASSERT_TRUE(WaitForGeometryFills(60000));
        const ComPtr<IMRFeatureSource> source = KeptSource(file);
        const TReadOut plain = ReadKept(source, false, nullptr);
        const TReadOut kept = ReadKept(source, true, nullptr);
        EXPECT_EQ(plain.Features.size(), round == 0 ? 20000 : 700 * round);
        EXPECT_EQ(kept.Features, plain.Features) << "round " << round;
        EXPECT_EQ(kept.Values, 0);
        ForgetOpenSources(file);
    }
}
