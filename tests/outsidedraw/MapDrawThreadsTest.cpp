// Drawing on several threads and data sources kept open between frames: the picture of every thread count is the
// one-thread picture pixel for pixel (also in a bitmap far larger than the window, which the threads share), a
// bitmap larger than memory allows is refused with a message, a pan opens no source again, shapefiles get their spatial index, a vanished
// source is reported once while the rest draws, and a cancelled drawing shows nothing half made.
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outside/uComFactory.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uOgrSource.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "MapLogCapture.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <array>
#include <filesystem>
#include <limits>
#include <random>

namespace {

// Overlapping areas, lines and points of many colours (the order of drawing shows wherever they overlap) about the
// origin, written with GDAL into a table "features" of a GeoPackage, or a shapefile.
QString WriteFeatures(const QString &path, const char *driverName, OGRwkbGeometryType type, int count)
{
    InitGdal();
    auto *driver = GetGDALDriverManager()->GetDriverByName(driverName);
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer("features", nullptr, type, nullptr);
    OGRFieldDefn color("COLOR", OFTInteger);
    layer->CreateField(&color);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0, 1000), size(2, 60);
    ds->StartTransaction();
    for (int i = 0; i < count; ++i) {
        OGRFeature f(layer->GetLayerDefn());
        f.SetField("COLOR", int(random() & 0xFFFFFF));
        const double h = at(random), v = at(random), s = size(random);
        if (type == wkbPolygon) {
            OGRLinearRing ring;
            ring.addPoint(h, v);
            ring.addPoint(h + s, v + s / 3);
            ring.addPoint(h + s / 2, v + s);
            ring.addPoint(h, v);
            OGRPolygon poly;
            poly.addRing(&ring);
            f.SetGeometry(&poly);
        } else if (type == wkbLineString) {
            OGRLineString line;
            line.addPoint(h, v);
            line.addPoint(h + s * 2, v + s);
            line.addPoint(h + s, v - s);
            f.SetGeometry(&line);
        } else {
            OGRPoint point(h, v);
            f.SetGeometry(&point);
        }
        EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    }
    ds->CommitTransaction();
    GDALClose(ds);
    return path;
}

ComPtr<IMRFeatureSource> SourceOf(const QString &path)
{
    TSourceTable t;
    t.Access = SourceAccessOf(QStringLiteral("MROgrPrv.DSO"), path);
    // A shapefile's table is named after its file.
    t.LayerName = path.endsWith(QLatin1String(".shp")) ? QFileInfo(path).completeBaseName() : QStringLiteral("features");
    return MakeFeatureSource({{0, t}});
}

// The same readers through a source that does not say it may be drawn in parts: its entry is drawn whole.
class TWholeSource : public TComObject, public IMRFeatureSource {
public:
    explicit TWholeSource(ComPtr<IMRFeatureSource> in) : In(std::move(in)) {}
    ComPtr<IMRFeatureReader> openReader(qint32 tableId) override { return In->openReader(tableId); }
    ComPtr<IMRFeatureSource> In;
};

struct TThreadsFixture {
    TThreadsFixture()
    {
        RegisterOutsideDrawServers();
        Ctr.resize(640, 480);
        Ctr.SetPpi(96);
        C = Ctr.Control();
        C->SetProperty(MIRDISPID_COORDORI, OleVariant(4));
        C->SetProperty(MIRDISPID_AUTOREFRESH, OleVariant(0));
        Coll = C->SubObject("ViewColl").query<IViewColl>();
    }
    // An entry of the source in the colours of its "COLOR" column, with area borders or line extras.
    ComPtr<IViewEntry> Add(const ComPtr<IMRFeatureSource> &source)
    {
        auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
        e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
        e->setProperty("DataEntry", OleVariant::FromUnknown(ComPtr<IUnknown>(source)));
        e->setProperty("Mode1", OleVariant(1)); // the column's values are the colours
        e->setProperty("Value1", OleVariant(QStringLiteral("COLOR")));
        e->setProperty("Mode3", OleVariant(7)); // free ends, direction marks and vertices of lines
        e->setProperty("Value3", OleVariant(0x000000));
        e->setProperty("Value4", OleVariant(0x00FF00));
        e->setProperty("Value5", OleVariant(0xFF0000));
        EXPECT_EQ(Coll->Add(-1, e), S_OK);
        return e;
    }
    // An entry of the source in one colour: a look that reads no values, drawn from the geometries the source keeps.
    ComPtr<IViewEntry> AddPlain(const ComPtr<IMRFeatureSource> &source, qint32 colour)
    {
        auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
        e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
        e->setProperty("DataEntry", OleVariant::FromUnknown(ComPtr<IUnknown>(source)));
        e->setProperty("Mode1", OleVariant(0));
        e->setProperty("Value1", OleVariant(colour));
        EXPECT_EQ(Coll->Add(-1, e), S_OK);
        return e;
    }
    QImage Draw()
    {
        EXPECT_EQ(C->Redraw(1), S_OK);
        QElapsedTimer t;
        t.start();
        while (Ctr.Drawing() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return Ctr.Bitmap();
    }
    TMirOcxCtr Ctr;
    IMirOcxCtr *C = nullptr;
    ComPtr<IViewColl> Coll;
};

qint64 DifferentPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

// Several entries of GeoPackages and shapefiles (areas, lines with their extras, points), with an entry between
// them that is drawn whole, at several views: every thread count gives the one-thread picture.
TEST(MapDrawThreads, EveryThreadCountDrawsTheOneThreadPicture)
{
    QTemporaryDir dir;
    const QString areas = WriteFeatures(dir.filePath("areas.gpkg"), "GPKG", wkbPolygon, 3000);
    QDir().mkpath(dir.filePath("shp"));
    const QString lines = WriteFeatures(dir.filePath("shp/lines.shp"), "ESRI Shapefile", wkbLineString, 800);
    const QString points = WriteFeatures(dir.filePath("points.gpkg"), "GPKG", wkbPoint, 1500);
    const QString more = WriteFeatures(dir.filePath("shp/more.shp"), "ESRI Shapefile", wkbPolygon, 500);
    const QStringList shapefileFiles = QDir(dir.filePath("shp")).entryList(QDir::Files);
    TThreadsFixture f;
    f.Add(SourceOf(areas));
    f.Add(SourceOf(lines));
    auto whole = f.Add(ComPtr<IMRFeatureSource>(MakeCom<TWholeSource>(SourceOf(more))));
    f.Add(SourceOf(points));
    ASSERT_FALSE(DrawnInBands(dynamic_cast<TViewEntry *>(whole.get())->Snapshot()));
    ASSERT_TRUE(DrawnInBands(dynamic_cast<TViewEntry *>(f.Coll->Item(OleVariant(0)).get())->Snapshot()));

    struct TView {
        double VMin, HMin, Size;
    } views[] = {{-50, -50, 1100}, {300, 200, 150}, {480, 510, 37}, {-400, 900, 600}};
    for (const TView &v : views) {
        f.C->SetExtent(v.VMin, v.HMin, v.Size, v.Size, 0);
        f.Ctr.SetDrawThreads(1);
        const QImage one = f.Draw();
        for (const qint32 threads : {2, 3, 8}) {
            f.Ctr.SetDrawThreads(threads);
            EXPECT_EQ(f.Ctr.DrawThreads(), threads);
            const QImage many = f.Draw();
            EXPECT_EQ(DifferentPixels(one, many), 0) << "view at " << v.VMin << ", " << v.HMin << " size "
                                                          << v.Size << " on " << threads << " threads";
        }
    }
    // The shapefiles got their spatial index on the first drawing, in memory: nothing was written beside them.
    EXPECT_EQ(QDir(dir.filePath("shp")).entryList(QDir::Files), shapefileFiles);
}

// The first frame of a newly opened layer (zoomed to a part, or whole) reads only what it shows from the file, while
// a thread of its own keeps the table's geometries; the frames after it draw from those. Each is the picture of a
// drawing from the geometries kept, on one thread and on all.
TEST(MapDrawThreads, AZoomedFirstFrameIsThePictureOfTheWholeTableKept)
{
    QTemporaryDir dir;
    const QString areas = WriteFeatures(dir.filePath("areas.gpkg"), "GPKG", wkbPolygon, 3000);
    QDir().mkpath(dir.filePath("shp"));
    const QString lines = WriteFeatures(dir.filePath("shp/lines.shp"), "ESRI Shapefile", wkbLineString, 800);
    const ComPtr<IMRFeatureSource> sources[] = {SourceOf(areas), SourceOf(lines)};
    TThreadsFixture f;
    f.AddPlain(sources[0], 0x0000FF);
    f.AddPlain(sources[1], 0x008000);
    const auto forget = [&] {
        ASSERT_TRUE(WaitForGeometryFills(60000));
        ForgetOpenSources(areas);
        ForgetOpenSources(dir.filePath("shp"));
        ForgetOpenSources(lines);
    };
    // Whether the source answers a reading of a part from geometries it keeps (no values then).
    const auto kept = [&](const ComPtr<IMRFeatureSource> &source) {
        ComPtr<IMRFeatureReader> reader = source->openReader(0);
        reader.query<IMRGeometryKeeping>()->setKeepGeometries(false);
        reader.query<IMRGeometryReader>()->setGeometryOnly(true);
        reader->setSpatialFilter(300, 200, 450, 350);
        return reader->next() && reader->value(QStringLiteral("COLOR")).IsEmpty();
    };
    struct TView {
        double VMin, HMin, Size;
    } views[] = {{300, 200, 150}, {480, 510, 37}};
    for (const qint32 threads : {1, 0}) {
        f.Ctr.SetDrawThreads(threads);
        for (const TView &v : views) {
            const std::string where = "view at " + std::to_string(v.VMin) + " on " + std::to_string(threads);
            // The whole table read (and kept) by a full view first, then the part.
            forget();
            f.C->SetExtent(-50, -50, 1100, 1100, 0);
            f.Draw();
            ASSERT_TRUE(WaitForGeometryFills(60000));
            EXPECT_TRUE(kept(sources[0]) && kept(sources[1])) << where;
            f.C->SetExtent(v.VMin, v.HMin, v.Size, v.Size, 0);
            const QImage whole = f.Draw();
            // Newly opened at the part.
            forget();
            const QImage first = f.Draw();
            EXPECT_EQ(DifferentPixels(first, whole), 0) << where;
            ASSERT_TRUE(WaitForGeometryFills(60000));
            EXPECT_TRUE(kept(sources[0]) && kept(sources[1])) << where;
            const QImage after = f.Draw();
            EXPECT_EQ(DifferentPixels(after, whole), 0) << where;
        }
    }
    // A layer taken out of the window, and its source let go, while its geometries are read.
    forget();
    f.Draw();
    f.Coll->Remove(OleVariant(0));
    ForgetOpenSources(areas);
    EXPECT_TRUE(WaitForGeometryFills(60000));
    EXPECT_FALSE(f.Draw().isNull());
}

// A 4,000 x 4,000 bitmap behind a small window, drawn in bands by threads that share it: the one-thread picture,
// pixel for pixel, also where the bands meet.
TEST(MapDrawThreads, ALargeBitmapDrawnInBandsIsTheOneThreadPicture)
{
    QTemporaryDir dir;
    const QString areas = WriteFeatures(dir.filePath("areas.gpkg"), "GPKG", wkbPolygon, 4000);
    QDir().mkpath(dir.filePath("shp"));
    const QString lines = WriteFeatures(dir.filePath("shp/lines.shp"), "ESRI Shapefile", wkbLineString, 1500);
    const QString points = WriteFeatures(dir.filePath("points.gpkg"), "GPKG", wkbPoint, 2000);
    TThreadsFixture f;
    f.Add(SourceOf(areas));
    f.Add(SourceOf(lines));
    f.Add(SourceOf(points));
    f.Ctr.SetBackColor(0xFFFFFF);
    f.C->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(4000));
    f.C->SetProperty(MIRDISPID_BITMHEIGHT, OleVariant(4000));
    for (const double size : {160.0, 1100.0}) { // features many pixels tall across the bands; the whole data set
        f.C->SetExtent(500 - size / 2, 500 - size / 2, size, size, 0);
        f.Ctr.SetDrawThreads(1);
        const QImage one = f.Draw();
        ASSERT_EQ(one.size(), QSize(4000, 4000));
        f.Ctr.SetDrawThreads(6);
        const QImage many = f.Draw();
        EXPECT_EQ(DifferentPixels(one, many), 0) << "view of " << size;
        // The features cover much of it (a blank picture equals any other).
        QImage paper(one.size(), one.format());
        paper.fill(Qt::white);
        EXPECT_GT(DifferentPixels(one, paper), 100000) << "view of " << size;
    }
}

// A bitmap larger than the memory the system has available is refused before it is made: the map is drawn at the
// window's size and the log says why, once for that size; when not even the window's size fits, the drawing is
// refused and the last picture stays. With memory again, the bitmap asked for is drawn.
TEST(MapDrawThreads, ABitmapLargerThanMemoryAllowsIsRefusedWithAMessage)
{
    QTemporaryDir dir;
    const QString areas = WriteFeatures(dir.filePath("areas.gpkg"), "GPKG", wkbPolygon, 500);
    TThreadsFixture f;
    f.Ctr.SetDrawThreads(4);
    f.Add(SourceOf(areas));
    f.C->SetExtent(0, 0, 1000, 1000, 0);
    const QImage window = f.Draw();
    ASSERT_EQ(window.size(), QSize(640, 480));

    TMapLogCapture log;
    f.C->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(30000));
    f.C->SetProperty(MIRDISPID_BITMHEIGHT, OleVariant(30000));
    SetAvailableMemoryForTests(16 * 1024 * 1024); // the window's 1.2 MB fit, the 3.4 GB asked for do not
    const QImage refused = f.Draw();
    f.Draw();
    EXPECT_EQ(refused.size(), window.size());
    EXPECT_EQ(DifferentPixels(window, refused), 0);
    const QStringList told = log.With(QStringLiteral("map bitmap - error"));
    ASSERT_EQ(told.size(), 1) << log.All().toStdString();
    EXPECT_TRUE(told[0].contains(QLatin1String("30000 x 30000"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QLatin1String("640 x 480"))) << told[0].toStdString();

    SetAvailableMemoryForTests(100 * 1024);
    EXPECT_EQ(f.C->Redraw(1), E_OUTOFMEMORY);
    EXPECT_FALSE(f.Ctr.Drawing());
    EXPECT_EQ(DifferentPixels(window, f.Ctr.Bitmap()), 0) << "the last picture stays";
    EXPECT_EQ(log.With(QStringLiteral("map bitmap - error")).size(), 2);

    SetAvailableMemoryForTests(-1);
    f.C->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(1000));
    f.C->SetProperty(MIRDISPID_BITMHEIGHT, OleVariant(900));
    EXPECT_EQ(f.Draw().size(), QSize(1000, 900));
}

// A pan opens no source again; a changed file is opened anew and drawn as it is now.
TEST(MapDrawThreads, SourcesStayOpenBetweenFramesUntilTheirFileChanges)
{
    QTemporaryDir dir;
    const QString areas = WriteFeatures(dir.filePath("areas.gpkg"), "GPKG", wkbPolygon, 2000);
    TThreadsFixture f;
    f.Ctr.SetDrawThreads(4);
    f.Add(SourceOf(areas));
    f.C->SetExtent(100, 100, 200, 200, 0);
    f.Draw();
    f.Draw();
    // The background reading that keeps the table's geometries opens the file once on a handle of its own.
    ASSERT_TRUE(WaitForGeometryFills(60000));
    const qint64 opened = KeptSourceOpenCount();
    for (int i = 0; i < 5; ++i) {
        f.C->Center(0, 200 + 40 * i, 200 + 30 * i);
        f.Draw();
    }
    EXPECT_EQ(KeptSourceOpenCount(), opened);

    // The file written anew (other features): the next frame reads the new file.
    const QImage before = f.Draw();
    QFile::remove(areas);
    WriteFeatures(areas, "GPKG", wkbPoint, 10);
    const QImage after = f.Draw();
    EXPECT_GT(KeptSourceOpenCount(), opened);
    EXPECT_GT(DifferentPixels(before, after), 0);
}

// A source that vanished between frames: reported once, the other entries still draw, and it draws again once it
// is back.
TEST(MapDrawThreads, AVanishedSourceIsReportedOnceAndTheRestDraws)
{
    QTemporaryDir dir;
    const QString gone = WriteFeatures(dir.filePath("gone.gpkg"), "GPKG", wkbPolygon, 500);
    const QString kept = WriteFeatures(dir.filePath("kept.gpkg"), "GPKG", wkbPoint, 500);
    TThreadsFixture f;
    f.Ctr.SetDrawThreads(4);
    f.Add(SourceOf(gone));
    f.Add(SourceOf(kept));
    f.C->SetExtent(0, 0, 1000, 1000, 0);
    f.Draw();
    QFile::copy(gone, dir.filePath("gone.keep"));
    QFile::remove(gone);

    QStringList logged;
    SetPlatformLogSink([&logged](int, const QString &, const QString &text) {
        if (text.contains(QLatin1String("gone.gpkg")))
            logged << text;
    });
    const QImage first = f.Draw();
    f.Draw();
    f.Draw();
    SetPlatformLogSink(nullptr);
    EXPECT_EQ(logged.size(), 1) << logged.join('\n').toStdString();

    // Only the points are drawn.
    TThreadsFixture alone;
    alone.Add(SourceOf(kept));
    alone.C->SetExtent(0, 0, 1000, 1000, 0);
    EXPECT_EQ(DifferentPixels(first, alone.Draw()), 0);

    QFile::copy(dir.filePath("gone.keep"), gone);
    EXPECT_GT(DifferentPixels(first, f.Draw()), 0);
}

// A newer redraw cancels the running one: every frame shown is a whole one.
TEST(MapDrawThreads, ANewerRedrawCancelsTheRunningOneAndOnlyWholeFramesAreShown)
{
    QTemporaryDir dir;
    const QString areas = WriteFeatures(dir.filePath("areas.gpkg"), "GPKG", wkbPolygon, 20000);
    TThreadsFixture f;
    f.Ctr.SetDrawThreads(4);
    f.Add(SourceOf(areas));
    f.C->SetExtent(0, 0, 1000, 1000, 0);
    const QImage whole = f.Draw();
    for (int i = 0; i < 5; ++i)
        f.C->Redraw(1); // each cancels the one before
    EXPECT_EQ(DifferentPixels(whole, f.Draw()), 0);
    EXPECT_EQ(DifferentPixels(whole, f.Ctr.Bitmap()), 0);
}

// The in-memory index of a shapefile whose folder takes no index file answers what a scan of every box answers.
TEST(MapDrawThreads, BoxIndexFindsWhatAScanFinds)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> at(-500, 500), size(0, 30);
    std::vector<TBoxIndex::TBox> boxes;
    for (qint64 i = 0; i < 5000; ++i) {
        const double h = at(random), v = at(random);
        const double w = i % 97 == 0 ? 800 : size(random); // some over many cells
        boxes.push_back({h, v, h + w, v + size(random), i});
    }
    const TBoxIndex index(boxes);
    EXPECT_EQ(index.Size(), 5000);
    for (int q = 0; q < 50; ++q) {
        const double h = at(random), v = at(random), w = q % 10 == 0 ? 2000 : size(random) * 5;
        std::vector<qint64> scan;
        for (const auto &b : boxes)
            if (b.MaxX >= h && b.MinX <= h + w && b.MaxY >= v && b.MinY <= v + w)
                scan.push_back(b.Fid);
        EXPECT_EQ(index.Query(h, v, h + w, v + w), scan);
    }
    EXPECT_TRUE(TBoxIndex({}).Query(0, 0, 1, 1).empty());
}

// A damaged geometry's box (a coordinate that is no number, infinite, enormous, or its corners swapped) neither
// hides the other boxes from the index nor goes missing where a scan finds it.
TEST(MapDrawThreads, BoxIndexOfDamagedBoxesFindsWhatAScanFinds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *Name;
        TBoxIndex::TBox Damaged;
    };
    const Case cases[] = {
        {"no number", {nan, nan, nan, nan, 0}},
        {"one corner no number", {1, 1, nan, 2, 0}},
        {"infinite", {-inf, -inf, inf, inf, 0}},
        {"enormous", {-1e308, -1e308, 1e308, 1e308, 0}},
        {"corners swapped", {30, 30, 10, 10, 0}},
    };
    for (const Case &c : cases) {
        for (const bool first : {true, false}) {
            std::vector<TBoxIndex::TBox> boxes;
            for (qint64 i = 1; i <= 40; ++i)
                boxes.push_back({double(i), double(i), i + 0.5, i + 0.5, i});
            boxes.insert(first ? boxes.begin() : boxes.end(), c.Damaged);
            const TBoxIndex index(boxes);
            for (const auto &[h1, v1, h2, v2] : {std::array{0.0, 0.0, 100.0, 100.0}, std::array{5.0, 5.0, 6.0, 6.0},
                                                 std::array{20.0, 20.0, 20.2, 20.2}, std::array{-5.0, -5.0, 0.5, 0.5}}) {
                std::vector<qint64> scan;
                for (const auto &b : boxes)
                    if (b.MaxX >= h1 && b.MinX <= h2 && b.MaxY >= v1 && b.MinY <= v2)
                        scan.push_back(b.Fid);
                std::sort(scan.begin(), scan.end());
                EXPECT_EQ(index.Query(h1, v1, h2, v2), scan) << c.Name << (first ? ", first" : ", last");
            }
        }
    }
}

namespace {

// The entries of a folder of the system's (threads, open files), counted without looking at each.
qint32 CountIn(const char *folder)
{
    std::error_code error;
    qint32 n = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error))
        ++n;
    return n;
}

} // namespace

// Many map windows over one folder of many shapefiles drawing at once (a project of hundreds of windows opens so):
// they share the program's drawing threads, so that neither the threads nor the files open grow with the windows;
// each window's picture is the one it draws alone; a window closed or stopped while its drawing still waits for
// its turn ends at once and keeps its last picture.
TEST(MapDrawThreads, ManyWindowsShareTheProgramsDrawingThreads)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("shp"));
    constexpr int Tables = 30;
    for (int i = 0; i < Tables; ++i)
        WriteFeatures(dir.filePath(QStringLiteral("shp/t%1.shp").arg(i, 2, 10, QLatin1Char('0'))), "ESRI Shapefile",
                      i % 3 == 0 ? wkbLineString : wkbPolygon, 40);
    QMap<qint32, TSourceTable> tables;
    for (int i = 0; i < Tables; ++i) {
        TSourceTable t;
        t.Access = SourceAccessOf(PROVIDER_SHP, dir.filePath("shp"));
        t.LayerName = QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
        tables.insert(i, t);
    }
    // Window w shows every table of the folder at a view of its own.
    const auto fill = [&](TThreadsFixture &f, int w) {
        for (int i = 0; i < Tables; ++i) {
            auto e = f.Add(MakeFeatureSource({{0, tables[i]}}));
            e->setProperty("Value3", OleVariant(0x000080 + i));
        }
        f.C->SetExtent(-50 + 13 * w, -50 + 7 * w, 1100 - 20 * w, 1100 - 20 * w, 0);
    };

    constexpr int Windows = 24;
    std::vector<QImage> alone;
    {
        TThreadsFixture f;
        f.Ctr.SetDrawThreads(1);
        fill(f, 0);
        for (int w = 0; w < Windows; ++w) {
            f.C->SetExtent(-50 + 13 * w, -50 + 7 * w, 1100 - 20 * w, 1100 - 20 * w, 0);
            alone.push_back(f.Draw());
        }
    }
    const qint32 threadsBefore = CountIn("/proc/self/task"), filesBefore = CountIn("/proc/self/fd");
    std::vector<std::unique_ptr<TThreadsFixture>> windows;
    for (int w = 0; w < Windows; ++w) {
        windows.push_back(std::make_unique<TThreadsFixture>());
        fill(*windows.back(), w);
    }
    qint32 threadsMost = 0, filesMost = 0;
    const auto drawAll = [&] {
        for (auto &f : windows)
            ASSERT_EQ(f->C->Redraw(1), S_OK);
        QElapsedTimer t;
        t.start();
        const auto drawing = [&] {
            return std::any_of(windows.begin(), windows.end(), [](const auto &f) { return f->Ctr.Drawing(); });
        };
        for (qint64 counted = -100; drawing() && t.elapsed() < 120000;) {
            if (t.elapsed() - counted >= 50) {
                threadsMost = std::max(threadsMost, CountIn("/proc/self/task"));
                filesMost = std::max(filesMost, CountIn("/proc/self/fd"));
                counted = t.elapsed();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_FALSE(drawing());
    };
    drawAll();
    for (int w = 0; w < Windows; ++w)
        EXPECT_EQ(DifferentPixels(alone[size_t(w)], windows[size_t(w)]->Ctr.Bitmap()), 0) << "window " << w;
    // The drawings' threads: one pool for the windows' drawings and one for their bands, each as large as the
    // machine has cores.
    const qint32 pools = 2 * std::max(1, QThread::idealThreadCount());
    EXPECT_LE(threadsMost - threadsBefore, pools) << "threads grew with the windows";
    // Each drawing thread reads the folder through a dataset of its own, which keeps up to 100 of its tables open
    // (a table's .shp and .dbf): the kept ones and those in use, not one per window.
    EXPECT_LE(filesMost - filesBefore, (pools + 16) * 2 * Tables) << "open files grew with the windows";

    // Stopped or closed while waiting for their turn: they end at once; the stopped ones keep their last picture.
    drawAll();
    for (auto &f : windows)
        ASSERT_EQ(f->C->Redraw(1), S_OK);
    for (int w = Windows / 2; w < Windows; ++w) {
        windows[size_t(w)]->C->Redraw(0);
        EXPECT_FALSE(windows[size_t(w)]->Ctr.Drawing());
        EXPECT_EQ(DifferentPixels(alone[size_t(w)], windows[size_t(w)]->Ctr.Bitmap()), 0) << "window " << w;
    }
    windows.resize(Windows / 2);
    windows.resize(Windows / 4);
    drawAll();
    for (int w = 0; w < Windows / 4; ++w)
        EXPECT_EQ(DifferentPixels(alone[size_t(w)], windows[size_t(w)]->Ctr.Bitmap()), 0) << "window " << w;
}
