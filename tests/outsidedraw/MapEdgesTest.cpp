// Drawing at the edges of what a window's system shows: views that hold a pole of the data's system, neighbouring
// areas thinned to their pixels, the messages about what is left out, and the fit of all data to what can be drawn.
#include "outsidedraw/uMapDraw.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outside/uComFactory.h"
#include "outside/uMRCSManager.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRKernel.h"
#include "outside/uMRTransformation.h"
#include "outside/uOgrSource.h"

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace edgetest {

using TRing = std::vector<QPointF>;

OGRSpatialReference Srs(int epsg)
{
    OGRSpatialReference srs;
    srs.importFromEPSG(epsg);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// A GeoPackage layer "shapes" of areas (closed rings) or lines in a system.
QString WriteLayer(const QString &path, int epsg, const std::vector<TRing> &shapes, bool lines)
{
    GDALAllRegister();
    GDALDatasetUniquePtr ds(
        GetGDALDriverManager()->GetDriverByName("GPKG")->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference srs = Srs(epsg);
    OGRLayer *layer = ds->CreateLayer("shapes", &srs, lines ? wkbLineString : wkbPolygon, nullptr);
    ds->StartTransaction();
    for (const TRing &points : shapes) {
        OGRFeature f(layer->GetLayerDefn());
        if (lines) {
            OGRLineString line;
            for (const QPointF &p : points)
                line.addPoint(p.x(), p.y());
            f.SetGeometry(&line);
        } else {
            OGRLinearRing ring;
            for (const QPointF &p : points)
                ring.addPoint(p.x(), p.y());
            ring.closeRings();
            OGRPolygon poly;
            poly.addRing(&ring);
            f.SetGeometry(&poly);
        }
        EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    }
    ds->CommitTransaction();
    return path;
}

// A ring along the sides of a box of degrees, a vertex every degree.
TRing DegreeBox(double west, double south, double east, double north)
{
    TRing ring;
    for (double x = west; x < east; x += 1)
        ring.emplace_back(x, south);
    for (double y = south; y < north; y += 1)
        ring.emplace_back(east, y);
    for (double x = east; x > west; x -= 1)
        ring.emplace_back(x, north);
    for (double y = north; y > south; y -= 1)
        ring.emplace_back(west, y);
    ring.push_back(ring.front());
    return ring;
}

// Land round a pole (hemisphere +1 north, -1 south): a cap over every longitude from 78 degrees to the pole, and
// blocks of 20 by 6 degrees between 42 and 72 degrees, side by side.
std::vector<TRing> PolarAreas(int hemisphere)
{
    std::vector<TRing> areas;
    areas.push_back(DegreeBox(-180, hemisphere > 0 ? 78 : -90, 180, hemisphere > 0 ? 90 : -78));
    for (int lat = 42; lat < 72; lat += 6)
        for (int lon = -180; lon < 180; lon += 20)
            if ((lat / 6 + lon / 20) % 3 != 0)
                areas.push_back(hemisphere > 0 ? DegreeBox(lon, lat, lon + 20, lat + 6)
                                               : DegreeBox(lon, -lat - 6, lon + 20, -lat));
    return areas;
}

// A graticule of 10 degrees: meridians from 40 degrees to 88, parallels from 40 to 80, a vertex every degree.
std::vector<TRing> PolarGraticule(int hemisphere)
{
    std::vector<TRing> lines;
    for (int lon = -180; lon < 180; lon += 10) {
        TRing line;
        for (int lat = 40; lat <= 88; ++lat)
            line.emplace_back(lon, hemisphere * lat);
        lines.push_back(line);
    }
    for (int lat = 40; lat <= 80; lat += 10) {
        TRing line;
        for (int lon = -180; lon <= 180; ++lon)
            line.emplace_back(lon, hemisphere * lat);
        lines.push_back(line);
    }
    return lines;
}

// GDAL's picture of a vector file in a window's grid: ogr2ogr -t_srs, then gdal_rasterize over the extent at w x h
// pixels (north up). Where something was burnt.
std::vector<char> Rasterised(const QString &path, const char *srs, double hMin, double vMin, double hSize,
                             double vSize, int w, int h, const QString &folder)
{
    const QString converted = folder + QStringLiteral("/converted.gpkg");
    QFile::remove(converted);
    {
        GDALDatasetH in = GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        EXPECT_TRUE(in);
        CPLStringList args;
        for (const char *a : {"-f", "GPKG", "-t_srs", srs})
            args.AddString(a);
        GDALVectorTranslateOptions *options = GDALVectorTranslateOptionsNew(args.List(), nullptr);
        int usage = 0;
        GDALDatasetH out = GDALVectorTranslate(converted.toUtf8().constData(), nullptr, 1, &in, options, &usage);
        GDALVectorTranslateOptionsFree(options);
        EXPECT_TRUE(out);
        GDALClose(out);
        GDALClose(in);
    }
    GDALDatasetH in = GDALOpenEx(converted.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    EXPECT_TRUE(in);
    CPLStringList args;
    for (const QString &a :
         {QStringLiteral("-of"), QStringLiteral("MEM"), QStringLiteral("-burn"), QStringLiteral("1"),
          QStringLiteral("-ot"), QStringLiteral("Byte"), QStringLiteral("-te"), QString::number(hMin, 'f', 6),
          QString::number(vMin, 'f', 6), QString::number(hMin + hSize, 'f', 6), QString::number(vMin + vSize, 'f', 6),
          QStringLiteral("-ts"), QString::number(w), QString::number(h)})
        args.AddString(a.toUtf8().constData());
    GDALRasterizeOptions *options = GDALRasterizeOptionsNew(args.List(), nullptr);
    int usage = 0;
    GDALDatasetUniquePtr out(GDALDataset::FromHandle(GDALRasterize("", nullptr, in, options, &usage)));
    GDALRasterizeOptionsFree(options);
    GDALClose(in);
    std::vector<char> mask(size_t(w) * h, 0);
    EXPECT_TRUE(out);
    if (!out)
        return mask;
    std::vector<GByte> cells(size_t(w) * h);
    EXPECT_EQ(out->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, cells.data(), w, h, GDT_Byte, 0, 0), CE_None);
    for (size_t i = 0; i < cells.size(); ++i)
        mask[i] = cells[i] != 0;
    return mask;
}

std::vector<char> Mask(const QImage &image)
{
    std::vector<char> mask(size_t(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            mask[size_t(y) * image.width() + x] = (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return mask;
}

int Count(const std::vector<char> &m)
{
    return int(std::count(m.begin(), m.end(), 1));
}

// The pixels of a that lie inside it with their four neighbours (a after a one-pixel erosion) but not in b.
int InteriorMissing(const std::vector<char> &a, const std::vector<char> &b, int w, int h)
{
    int missing = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const size_t i = size_t(y) * w + x;
            if (a[i] && a[i - 1] && a[i + 1] && a[i - w] && a[i + w] && !b[i])
                ++missing;
        }
    return missing;
}

// The pixels of a with no pixel of b within one pixel (the picture's outermost pixels left aside: a line that
// leaves it may have its neighbour beyond it).
int Away(const std::vector<char> &a, const std::vector<char> &b, int w, int h)
{
    int away = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            if (!a[size_t(y) * w + x])
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    near = xx >= 0 && yy >= 0 && xx < w && yy < h && b[size_t(yy) * w + xx];
                }
            away += !near;
        }
    return away;
}

int Different(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

ComPtr<ITSimpleFeatureTable> OgrTable(const QString &path, ComPtr<ITSimpleFeatureEntry> &db)
{
    db = CoTSimpleFeatureEntry::Create();
    db->setProvider(QStringLiteral("MROgrPrv.DSO"));
    db->setItemPath(path);
    db->connect(1);
    return db->tables()->count() > 0 ? db->tables()->item(0) : ComPtr<ITSimpleFeatureTable>();
}

// The message pane's warnings as the kernel raises them (its event 18).
class TPaneSink : public TComObject, public IMREventSink {
public:
    QStringList Texts;
    HRESULT Invoke(qint32 dispid, QList<OleVariant> &args) override
    {
        if (dispid == 18 && args.size() >= 3)
            Texts << args[2].AsString();
        return S_OK;
    }
};

// A map control of w x h pixels with the kernel's coordinate-system manager and a kernel whose message pane is
// heard.
struct TEdgeFixture {
    TEdgeFixture(int w, int h)
    {
        RegisterOutsideDrawServers();
        Cs = ComPtr<TMRCSManager>(new TMRCSManager);
        Ctr.resize(w, h);
        Ctr.SetPpi(96);
        C = Ctr.Control();
        C->SetProperty(MIRDISPID_CSMGR, OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IMRCSManager *>(Cs.get()))));
        C->SetProperty(MIRDISPID_FITVISIBLE, OleVariant(1));
        Kernel = ComPtr<TMirelKernel>(new TMirelKernel);
        Sink = MakeCom<TPaneSink>();
        EXPECT_EQ(Kernel->Advise(Sink.get(), Cookie), S_OK);
        C->SetProperty(MIRDISPID_KERNEL,
                       OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IMirelKernel *>(Kernel.get()))));
        Coll = C->SubObject("ViewColl").query<IViewColl>();
    }
    ~TEdgeFixture() { Kernel->Unadvise(Cookie); }
    ComPtr<IViewEntry> AddVector(const ComPtr<IUnknown> &data, qint32 cs, const QString &name,
                                 TColor color = 0x0000FF)
    {
        auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
        e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
        e->setProperty("DataEntry", OleVariant::FromUnknown(data));
        e->setProperty("Mode1", OleVariant(0));
        e->setProperty("Value1", OleVariant(qint32(color)));
        e->setProperty("CSID", OleVariant(cs));
        e->setProperty("TableName", OleVariant(name));
        EXPECT_EQ(Coll->Add(-1, e), S_OK);
        return e;
    }
    ComPtr<IViewEntry> AddRaster(const QString &path, qint32 cs)
    {
        auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
        e->setProperty("Kind", OleVariant(VIEWKIND_RASTER));
        e->setProperty("DataEntry", OleVariant(path));
        e->setProperty("CSID", OleVariant(cs));
        EXPECT_EQ(Coll->Add(-1, e), S_OK);
        return e;
    }
    void ShowOnly(const QList<ComPtr<IViewEntry>> &shown)
    {
        for (qint32 i = 0; i < Coll->Count(); ++i) {
            const auto e = Coll->Item(OleVariant(i));
            bool on = false;
            for (const auto &s : shown)
                on = on || s.get() == e.get();
            e->setProperty("Shown", OleVariant(on ? 1 : 0));
        }
    }
    QImage Draw()
    {
        EXPECT_EQ(C->Redraw(1), S_OK);
        QElapsedTimer t;
        t.start();
        while (Ctr.Drawing() && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return Ctr.ClientImage();
    }
    QPoint PixelOf(double h, double v)
    {
        auto trf = C->SubObject("ViewTrf").query<IViewTrf>();
        double x = 0, y = 0;
        trf->TrfGeoScr(v, h, x, y);
        return QPoint(int(std::floor(x)), int(std::floor(y)));
    }

    ComPtr<TMRCSManager> Cs;
    TMirOcxCtr Ctr;
    IMirOcxCtr *C = nullptr;
    ComPtr<IViewColl> Coll;
    ComPtr<TMirelKernel> Kernel;
    ComPtr<TPaneSink> Sink;
    quint32 Cookie = 0;
};


// Areas and a graticule in WGS 84 in north and south polar stereographic windows that hold the pole: where GDAL
// burns them, after a one-pixel erosion, and the same picture on one thread and on many.
TEST(MapEdges, DataRoundAPoleDrawInAPolarWindowWhereGdalRasterisesThem)
{
    QTemporaryDir dir;
    const int w = 600, h = 450;
    struct TCase {
        const char *Name;
        int Epsg, Hemisphere;
        double HCentre, VCentre, HSize; // metres
    } cases[] = {
        {"north, about the pole", 3413, 1, 0, 0, 9.0e6},
        {"north, the pole off the middle", 3413, 1, 1.5e6, -1.0e6, 8.0e6},
        {"south, about the pole", 3031, -1, 0, 0, 9.0e6},
        {"south, wide", 3031, -1, -0.5e6, 0.8e6, 1.2e7},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TEdgeFixture f(w, h);
        const qint32 window = CoordSysIdOfEpsg(c.Epsg);
        ASSERT_NE(window, 0);
        f.C->SetCSCode(OleVariant(window));
        const double vSize = c.HSize * h / w;
        ASSERT_EQ(f.C->SetExtent(c.VCentre - vSize / 2, c.HCentre - c.HSize / 2, vSize, c.HSize, 0), S_OK);
        double vMin, hMin, vs, hs;
        f.C->GetExtent(vMin, hMin, vs, hs);
        const QString srs = QStringLiteral("EPSG:%1").arg(c.Epsg);
        for (const bool lines : {false, true}) {
            SCOPED_TRACE(lines ? "graticule" : "areas");
            const QString path = WriteLayer(dir.filePath(QStringLiteral("polar%1%2.gpkg").arg(c.Epsg).arg(lines)), 4326,
                                            lines ? PolarGraticule(c.Hemisphere) : PolarAreas(c.Hemisphere), lines);
            ComPtr<ITSimpleFeatureEntry> db;
            const auto table = OgrTable(path, db);
            ASSERT_TRUE(table);
            ASSERT_EQ(table->csID(), 2001);
            const auto e = f.AddVector(table, 2001, QStringLiteral("polar"));
            f.ShowOnly({e});
            f.Ctr.SetDrawThreads(1);
            const QImage one = f.Draw();
            const auto mask = Mask(one);
            const auto reference = Rasterised(path, srs.toUtf8().constData(), hMin, vMin, hs, vs, w, h, dir.path());
            ASSERT_GT(Count(reference), w * h / 50);
            if (lines) {
                EXPECT_EQ(Away(reference, mask, w, h), 0);
                EXPECT_EQ(Away(mask, reference, w, h), 0);
            } else {
                EXPECT_EQ(InteriorMissing(reference, mask, w, h), 0);
                EXPECT_EQ(InteriorMissing(mask, reference, w, h), 0);
            }
            EXPECT_NEAR(Count(mask), Count(reference), Count(reference) / 20);
            // The pole itself is drawn by the cap.
            if (!lines) {
                const QPoint pole = f.PixelOf(0, 0);
                ASSERT_TRUE(one.valid(pole));
                EXPECT_EQ(one.pixel(pole) & 0xFFFFFF, 0xFF0000u);
            }
            for (const qint32 threads : {3, 8}) {
                f.Ctr.SetDrawThreads(threads);
                EXPECT_EQ(Different(one, f.Draw()), 0) << threads << " threads";
            }
            f.Coll->Remove(OleVariant(0));
        }
    }
}

// The box a view reads from the source holds the pole or the antimeridian it shows; a tile of the view that holds
// neither reads no more than the tile's own part.
TEST(MapEdges, TheSourceBoxOfAViewTakesInThePolesAndTheAntimeridianItShows)
{
    TCoordSysDef wgs, north, mercator;
    ASSERT_TRUE(KnownCoordSys(2001, wgs));
    ASSERT_TRUE(KnownCoordSys(CoordSysIdOfEpsg(3413), north));
    ASSERT_TRUE(KnownCoordSys(CoordSysIdOfEpsg(3857), mercator));
    TViewGeometry view;
    view.Width = 400, view.Height = 300;
    const struct {
        const char *Name;
        TCoordSysDef *Window;
        double HCentre, VCentre, HSize;
        QRectF Pixels;                            // empty: the whole view
        double HMin, VMin, HMax, VMax;            // what the box must hold at least
        double HLowest, VLowest, HHighest, VHighest; // and what it must not reach past (NaN: no limit)
    } cases[] = {
        {"polar view about the pole", &north, 0, 0, 8e6, {}, -180, 50, 180, 90, NAN, NAN, NAN, NAN},
        {"polar tile away from the pole", &north, 0, 0, 8e6, QRectF(0, 0, 50, 50), NAN, NAN, NAN, NAN, NAN, 20, NAN, 75},
        {"mercator across the antimeridian", &mercator, 20037508, 0, 4e6, {}, -180, -13, 180, 13, NAN, NAN, NAN, NAN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        view.CSCode = c.Window->ID;
        view.SetExtent(c.VCentre - c.HSize * 0.375, c.HCentre - c.HSize / 2, c.HSize * 0.75, c.HSize, true);
        TEntryTransformation trf;
        trf.Transform = TCoordTransform(wgs, *c.Window);
        TViewProjector projector(view, trf);
        double h1, v1, h2, v2;
        const QRectF pixels = c.Pixels.isEmpty() ? QRectF(0, 0, view.Width, view.Height) : c.Pixels;
        ASSERT_TRUE(projector.SourceBoxOf(pixels, h1, v1, h2, v2));
        if (!std::isnan(c.HMin)) {
            EXPECT_LE(h1, c.HMin);
            EXPECT_LE(v1, c.VMin);
            EXPECT_GE(h2, c.HMax);
            EXPECT_GE(v2, c.VMax);
        }
        if (!std::isnan(c.VLowest)) {
            EXPECT_GE(v1, c.VLowest);
            EXPECT_LE(v2, c.VHighest);
        }
    }
}

// Adjoining squares, each cut into two triangles, whose shared edges zigzag with many vertices in every pixel and
// whose rings begin anywhere along them: thinned to their pixels they leave no pixel of their union white.
TEST(MapEdges, NeighbouringAreasThinnedToTheirPixelsLeaveNoHoleBetweenThem)
{
    QTemporaryDir dir;
    const int cells = 12, side = 40, w = cells * side + 20, h = w;
    std::mt19937 random(146);
    std::uniform_real_distribution<double> jitter(-0.45, 0.45);
    // The shared edges: between two corners, a run of vertices about 30 to a pixel, each off the straight line by
    // up to half a pixel (less towards the corners), the same points for both areas along it (the other walks it
    // backwards).
    const auto edge = [&](QPointF a, QPointF b) {
        TRing run;
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        const int n = int(length * 30);
        const QPointF d = (b - a) / length, normal(-d.y(), d.x());
        for (int k = 0; k < n; ++k) {
            const double t = double(k) / n;
            run.push_back(a + (b - a) * t + normal * (jitter(random) * std::sin(M_PI * t)));
        }
        return run;
    };
    std::map<std::pair<std::pair<int, int>, std::pair<int, int>>, TRing> edges;
    const auto along = [&](QPoint a, QPoint b) {
        const auto key = std::make_pair(std::make_pair(a.x(), a.y()), std::make_pair(b.x(), b.y()));
        const auto back = std::make_pair(key.second, key.first);
        if (edges.count(back)) {
            TRing run = edges[back];
            run.push_back(QPointF(a) * side + QPointF(10, 10));
            std::reverse(run.begin(), run.end());
            run.pop_back();
            return run;
        }
        if (!edges.count(key))
            edges[key] = edge(QPointF(a) * side + QPointF(10, 10), QPointF(b) * side + QPointF(10, 10));
        return edges[key];
    };
    std::vector<TRing> areas;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const QPoint p00(i, j), p10(i + 1, j), p11(i + 1, j + 1), p01(i, j + 1);
            for (const auto &corners : {std::vector<QPoint>{p00, p10, p11}, std::vector<QPoint>{p00, p11, p01}}) {
                TRing ring;
                for (size_t k = 0; k < 3; ++k) {
                    const TRing run = along(corners[k], corners[(k + 1) % 3]);
                    ring.insert(ring.end(), run.begin(), run.end());
                }
                // The ring begins somewhere along its first edge.
                std::rotate(ring.begin(), ring.begin() + std::uniform_int_distribution<size_t>(1, 1000)(random),
                            ring.end());
                areas.push_back(ring);
            }
        }
    const QString path = WriteLayer(dir.filePath("adjoining.gpkg"), 32633, areas, false);
    TSourceTable t;
    t.Access = SourceAccessOf(QStringLiteral("MROgrPrv.DSO"), path);
    t.LayerName = QStringLiteral("shapes");
    TEntrySnapshot e;
    e.Kind = VIEWKIND_VECTOR;
    e.Source = MakeFeatureSource({{0, t}});
    e.Color.Mode = smConstant;
    e.Color.Color = 0x000000;
    TViewGeometry view;
    view.Width = w, view.Height = h;
    view.SetExtent(0, 0, h, w, true);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    DrawEntries(image, view, {e}, [] { return false; });
    // The union: the squares' block less two pixels at its sides (where the wobble reaches).
    int white = 0, inside = 0;
    const int y0 = h - 10 - cells * side; // the view's V runs up
    for (int y = y0 + 2; y < y0 + cells * side - 2; ++y)
        for (int x = 12; x < 10 + cells * side - 2; ++x) {
            ++inside;
            white += (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        }
    ASSERT_GT(inside, 200000);
    EXPECT_EQ(white, 0);
}

// What the message pane is told of a layer: "too far" only for features that are, a vertex that is no number
// counted like one too far, "nothing" only when every feature is left out, and again when a view leaves out
// others.
TEST(MapEdges, MessagesAboutFeaturesLeftOutTellWhatIsLeftOut)
{
    QTemporaryDir dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto square = [](double h, double v, double d) {
        return TRing{{h, v}, {h + d, v}, {h + d, v + d}, {h, v + d}, {h, v}};
    };
    const auto farEast = TRing{{740000, 1040000}, {1e300, 1040000}, {740000, 1040500}, {740000, 1040000}};
    const auto farWest = TRing{{620000, 1040000}, {-1e300, 1040000}, {620000, 1040500}, {620000, 1040000}};
    struct TView {
        double H, V; // the view's lower left corner (4000 m square)
        const char *Message; // the message this view adds (null: none)
    };
    const struct {
        const char *Layer;
        std::vector<TRing> Shapes;
        std::vector<TView> Views;
    } cases[] = {
        {"apart", {square(740100, 1040100, 500), farEast, square(700000, 1000000, 500)},
         {{739000, 1039000,
           "1 feature of the layer \"apart\" is not drawn: its coordinates lie too far from the map to be drawn."},
          {699000, 999000, nullptr}, {739000, 1039000, nullptr}}},
        {"nan",
         {square(740100, 1040100, 500),
          TRing{{740100, 1041000}, {740600, 1041000}, {nan, 1041200}, {740600, 1041400}, {740100, 1041000}},
          TRing{{741000, 1040100}, {741400, 1040100}, {741200, nan}, {741000, 1040100}}},
         {{739000, 1039000,
           "2 features of the layer \"nan\" are not drawn: their coordinates lie too far from the map to be drawn."}}},
        {"only far", {farEast},
         {{739000, 1039000,
           "Nothing of the layer \"only far\" is drawn: the coordinates of its features lie too far from the map to "
           "be drawn."}}},
        {"east and west", {farEast, farWest, square(700000, 1000000, 500)},
         {{739000, 1039000, "1 feature of the layer \"east and west\" is not drawn"},
          {739000, 1039000, nullptr},
          {617000, 1039000, "1 feature of the layer \"east and west\" is not drawn"},
          {739000, 1039000, "1 feature of the layer \"east and west\" is not drawn"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Layer);
        TEdgeFixture f(400, 400);
        f.C->SetCSCode(OleVariant(1001));
        // In the window's own system (its numbers written as they are).
        const QString path = WriteLayer(dir.filePath(QStringLiteral("%1.gpkg").arg(QString::fromLatin1(c.Layer).remove(' '))),
                                        5513, c.Shapes, false);
        ComPtr<ITSimpleFeatureEntry> db;
        const auto table = OgrTable(path, db);
        ASSERT_TRUE(table);
        f.AddVector(table, 1001, QString::fromLatin1(c.Layer));
        QStringList expected;
        for (const TView &v : c.Views) {
            f.C->SetExtent(v.V, v.H, 4000, 4000, 0);
            const QImage image = f.Draw();
            if (v.Message)
                expected << QString::fromLatin1(v.Message);
            ASSERT_EQ(f.Sink->Texts.size(), expected.size()) << f.Sink->Texts.join('\n').toStdString();
            EXPECT_TRUE(f.Sink->Texts.last().startsWith(expected.last())) << f.Sink->Texts.last().toStdString();
        }
    }
}

// A raster that cannot be placed in the window is named once in the message pane with the reason; the window's
// other layer is drawn.
TEST(MapEdges, ARasterThatCannotBePlacedIsNamedOnceWithTheReason)
{
    QTemporaryDir dir;
    GDALAllRegister();
    const auto raster = [&](const QString &name, const double (&gt)[6], int epsg) {
        const QString path = dir.filePath(name);
        GDALDatasetUniquePtr ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            path.toUtf8().constData(), 20, 20, 1, GDT_Byte, nullptr));
        ds->SetGeoTransform(const_cast<double *>(gt));
        if (epsg) {
            OGRSpatialReference srs = Srs(epsg);
            ds->SetSpatialRef(&srs);
        }
        std::vector<GByte> cells(400, 90);
        EXPECT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 20, 20, cells.data(), 20, 20, GDT_Byte, 0, 0), CE_None);
        return path;
    };
    const struct {
        const char *Name;
        double Gt[6];
        qint32 System; // the raster's system in the window 1001
        const char *Reason;
    } cases[] = {
        {"flat.tif", {741000, 0, 0, 1042000, 0, 0}, 1001, "its georeference gives its cells no area"},
        {"polar.tif", {10, 1, 0, 100, 0, -1}, 2001, "its rows reach beyond 90 degrees of latitude"},
        {"lost.tif", {741000, 50, 0, 1042000, 0, -50}, 1032, "its coordinate system 1032 cannot be transformed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TEdgeFixture f(300, 300);
        QDomDocument doc;
        ASSERT_TRUE(bool(doc.setContent(QStringLiteral(
            "<Project><UserCoordinateSystems><CoordinateSystem ID='1032' Name='Lost grid' Definition='EPSG:999998'/>"
            "</UserCoordinateSystems></Project>"))));
        f.Cs->userCSStore()->loadFromDocument(doc);
        f.C->SetCSCode(OleVariant(1001));
        f.C->SetExtent(1039000, 739000, 4000, 4000, 0);
        const QString path = raster(QString::fromLatin1(c.Name), c.Gt, 0);
        const auto r = f.AddRaster(path, c.System);
        // Another layer of the window: an area in the window's own numbers.
        const QString areas =
            WriteLayer(dir.filePath(QStringLiteral("other%1.gpkg").arg(QString::fromLatin1(c.Name))), 5513,
                       {TRing{{740000, 1040000}, {742000, 1040000}, {742000, 1042000}, {740000, 1042000}}}, false);
        ComPtr<ITSimpleFeatureEntry> db;
        const auto table = OgrTable(areas, db);
        ASSERT_TRUE(table);
        f.AddVector(table, 1001, QStringLiteral("other"));
        QImage image;
        for (int i = 0; i < 3; ++i)
            image = f.Draw();
        ASSERT_EQ(f.Sink->Texts.size(), 1) << f.Sink->Texts.join('\n').toStdString();
        EXPECT_TRUE(f.Sink->Texts[0].startsWith(QStringLiteral("The raster \"%1\" cannot be placed in the map: %2")
                                                    .arg(QDir::toNativeSeparators(path), QString::fromLatin1(c.Reason))))
            << f.Sink->Texts[0].toStdString();
        EXPECT_EQ(image.pixel(f.PixelOf(741000, 1041000)) & 0xFFFFFF, 0xFF0000u);
    }
}

// "Whole map" of world data in WGS 84 in an S-JTSK / Krovak window fits to the features that can be drawn there:
// the fitted view shows a good part of them, not a white map.
TEST(MapEdges, WholeMapOfWorldDataInAKrovakWindowShowsTheFeaturesThatTransform)
{
    QTemporaryDir dir;
    std::vector<TRing> world;
    // Blocks of 8 by 6 degrees over the earth, with the longest ones (countries across many time zones) among them.
    for (int lat = -84; lat < 84; lat += 6)
        for (int lon = -180; lon < 180; lon += 8)
            world.push_back(DegreeBox(lon + 0.5, lat + 0.5, lon + 7.5, lat + 5.5));
    world.push_back(DegreeBox(25, 45, 179, 70)); // one reaching from Europe far east
    const QString path = WriteLayer(dir.filePath("world.gpkg"), 4326, world, false);
    TEdgeFixture f(500, 400);
    f.C->SetCSCode(OleVariant(1001));
    ComPtr<ITSimpleFeatureEntry> db;
    const auto table = OgrTable(path, db);
    ASSERT_TRUE(table);
    f.AddVector(table, 2001, QStringLiteral("world"));
    ASSERT_EQ(f.C->FitAll(), S_OK);
    const QImage image = f.Draw();
    const int drawn = Count(Mask(image));
    EXPECT_GT(drawn, 500 * 400 / 10);
    // Prague's block lies in the fitted view.
    TCoordSysDef wgs, krovak;
    ASSERT_TRUE(KnownCoordSys(2001, wgs));
    ASSERT_TRUE(f.Cs->FindSystem(1001, krovak));
    double h = 14.4, v = 50.1;
    ASSERT_TRUE(TCoordTransform(wgs, krovak).TransformPoint(h, v));
    const QPoint prague = f.PixelOf(h, v);
    ASSERT_TRUE(image.valid(prague));
    EXPECT_EQ(image.pixel(prague) & 0xFFFFFF, 0xFF0000u);
}

} // namespace edgetest
