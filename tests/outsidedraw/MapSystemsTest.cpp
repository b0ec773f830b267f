// Data in other coordinate systems than the window's: vector entries transformed on the drawing thread, rasters
// warped into the view, the orientation that follows the window's system, turned views drawn through the painter,
// and the bad input of all of them.
#include "outsidedraw/uMapPrint.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outside/uComFactory.h"
#include "outside/uMRCSManager.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRKernel.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMirelBlock.h"
#include "outside/uMRTransformation.h"
#include "outside/uOgrSource.h"
#include "platform/uPlatformLog.h"
#include "MapLogCapture.h"

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The layer the pictures compare: squares and a triangle in S-JTSK, given in the numbers of the window's system
// 1001 (H westing, V southing). EPSG:5514 has both signs turned.
struct TShape {
    QList<QPointF> Ring; // (H, V)
};
QList<TShape> Shapes()
{
    QList<TShape> shapes;
    for (int i = 0; i < 12; ++i) {
        const double h = 600000 + (i % 4) * 1000, v = 1100000 + (i / 4) * 700;
        shapes.append({{{h, v}, {h + 600, v}, {h + 600, v + 450}, {h, v + 450}, {h, v}}});
    }
    shapes.append({{{600100, 1102300}, {603700, 1102300}, {601900, 1102900}, {600100, 1102300}}});
    return shapes;
}
constexpr double kHMin = 599500, kVMin = 1099500, kHSize = 5000, kVSize = 4000;
constexpr int kWidth = 500, kHeight = 400;

OGRSpatialReference Srs(int epsg)
{
    OGRSpatialReference srs;
    srs.importFromEPSG(epsg);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// The shapes written into a shapefile in EPSG:5514 (layer "parcels").
QString WriteShapefile5514(const QString &folder)
{
    GDALAllRegister();
    const QString path = folder + QStringLiteral("/parcels.shp");
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDatasetUniquePtr ds(driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference srs = Srs(5514);
    OGRLayer *layer = ds->CreateLayer("parcels", &srs, wkbPolygon, nullptr);
    for (const TShape &s : Shapes()) {
        OGRLinearRing ring;
        for (const QPointF &p : s.Ring)
            ring.addPoint(-p.x(), -p.y());
        OGRPolygon poly;
        poly.addRing(&ring);
        OGRFeature f(layer->GetLayerDefn());
        f.SetGeometry(&poly);
        EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    }
    return path;
}

// A copy of a vector file converted into another system, as ogr2ogr -t_srs makes it.
QString Converted(const QString &source, const QString &target, const char *format, const char *srs)
{
    GDALDatasetH in = GDALOpenEx(source.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    EXPECT_TRUE(in);
    CPLStringList args;
    for (const char *a : {"-f", format, "-t_srs", srs, "-nln", "parcels"})
        args.AddString(a);
    GDALVectorTranslateOptions *options = GDALVectorTranslateOptionsNew(args.List(), nullptr);
    int usage = 0;
    GDALDatasetH out = GDALVectorTranslate(target.toUtf8().constData(), nullptr, 1, &in, options, &usage);
    GDALVectorTranslateOptionsFree(options);
    EXPECT_TRUE(out);
    GDALClose(out);
    GDALClose(in);
    return target;
}

// ogr2ogr writes S-JTSK (EPSG:5513) in its authority's axis order, southing before westing; the window's H and V
// are westing and southing, as this system's S-JTSK files hold them.
void SwapAxes(const QString &path)
{
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(ds);
    OGRLayer *layer = ds->GetLayer(0);
    std::vector<std::unique_ptr<OGRFeature>> features;
    for (auto &f : *layer)
        features.emplace_back(f->Clone());
    for (auto &f : features) {
        f->GetGeometryRef()->swapXY();
        ASSERT_EQ(layer->SetFeature(f.get()), OGRERR_NONE);
    }
}

// The first table of a data source opened through the data manager, connected.
ComPtr<ITSimpleFeatureTable> TableOf(const QString &provider, const QString &path, ComPtr<ITSimpleFeatureEntry> &db)
{
    db = CoTSimpleFeatureEntry::Create();
    db->setProvider(provider);
    db->setItemPath(path);
    db->connect(1);
    return db->tables()->count() > 0 ? db->tables()->item(0) : ComPtr<ITSimpleFeatureTable>();
}

// Where something was drawn on the white background.
std::vector<char> Mask(const QImage &image)
{
    std::vector<char> mask(size_t(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            mask[size_t(y) * image.width() + x] = (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return mask;
}

// The pixels of a that lie deep inside it (with their four neighbours) but not in b.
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

// A warped reference of the window's size (three colour bands and an alpha band) as a picture: its colours where the
// alpha band covers, transparent elsewhere; null when a band cannot be read.
QImage ReferencePicture(GDALDataset &ref)
{
    std::vector<GByte> bands[4];
    for (int b = 0; b < 4; ++b) {
        bands[b].resize(size_t(kWidth) * kHeight);
        if (ref.GetRasterBand(b + 1)->RasterIO(GF_Read, 0, 0, kWidth, kHeight, bands[b].data(), kWidth, kHeight,
                                               GDT_Byte, 0, 0) != CE_None)
            return {};
    }
    QImage picture(kWidth, kHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + x;
            picture.setPixel(x, y, bands[3][i] ? qRgb(bands[0][i], bands[1][i], bands[2][i]) : qRgba(0, 0, 0, 0));
        }
    return picture;
}

int Count(const std::vector<char> &m)
{
    return int(std::count(m.begin(), m.end(), 1));
}

// Polygons kept in memory (the reader gives every one, whatever the filter).
class TPolygons : public TComObject, public IMRFeatureSource {
public:
    std::vector<std::shared_ptr<OGRPolygon>> Items;
    void Add(const QList<QPointF> &points)
    {
        OGRLinearRing ring;
        for (const QPointF &p : points)
            ring.addPoint(p.x(), p.y());
        auto poly = std::make_shared<OGRPolygon>();
        poly->addRing(&ring);
        Items.push_back(poly);
    }
    class TReader : public TComObject, public IMRFeatureReader {
    public:
        explicit TReader(const TPolygons *s) : S(s) {}
        void setSpatialFilter(double, double, double, double) override { I = -1; }
        void clearSpatialFilter() override { I = -1; }
        void reset() override { I = -1; }
        bool next() override { return ++I < qint64(S->Items.size()); }
        qint64 recordNumber() override { return I + 1; }
        const OGRGeometry *geometry() override { return S->Items[size_t(I)].get(); }
        OleVariant value(const QString &) override { return OleVariant(); }
        QStringList columns() override { return {}; }
        bool extent(double &, double &, double &, double &) override { return false; }
        qint64 featureCount() override { return qint64(S->Items.size()); }
        const TPolygons *S;
        qint64 I = -1;
    };
    ComPtr<IMRFeatureReader> openReader(qint32) override { return ComPtr<IMRFeatureReader>(MakeCom<TReader>(this)); }
};

// The map control in the window system 1001 with the kernel's coordinate-system manager, showing the test extent.
struct TSystemsFixture {
    TSystemsFixture()
    {
        RegisterOutsideDrawServers();
        Cs = ComPtr<TMRCSManager>(new TMRCSManager);
        Ctr.resize(kWidth, kHeight);
        Ctr.SetPpi(96);
        C = Ctr.Control();
        C->SetProperty(MIRDISPID_CSMGR, OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IMRCSManager *>(Cs.get()))));
        C->SetCSCode(OleVariant(1001));
        C->SetProperty(MIRDISPID_FITVISIBLE, OleVariant(1));
        Coll = C->SubObject("ViewColl").query<IViewColl>();
        C->SetExtent(kVMin, kHMin, kVSize, kHSize, 0);
    }
    ComPtr<IViewEntry> Add(const ComPtr<IUnknown> &data, qint32 cs, TColor color = 0x0000FF)
    {
        auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
        e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
        e->setProperty("DataEntry", OleVariant::FromUnknown(data));
        e->setProperty("Mode1", OleVariant(0));
        e->setProperty("Value1", OleVariant(qint32(color)));
        e->setProperty("CSID", OleVariant(cs));
        EXPECT_EQ(Coll->Add(-1, e), S_OK);
        return e;
    }
    // Only the entry shown.
    void ShowOnly(const ComPtr<IViewEntry> &shown)
    {
        for (qint32 i = 0; i < Coll->Count(); ++i) {
            const auto e = Coll->Item(OleVariant(i));
            e->setProperty("Shown", OleVariant(e.get() == shown.get() ? 1 : 0));
        }
    }
    QImage Draw()
    {
        EXPECT_EQ(C->Redraw(1), S_OK);
        QElapsedTimer t;
        t.start();
        while (Ctr.Drawing() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return Ctr.ClientImage();
    }
    // The same view drawn into a painter of an image (the drawing into an outside device context).
    QImage DrawToDC()
    {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        double vMin, hMin, vSize, hSize;
        C->GetExtent(vMin, hMin, vSize, hSize);
        EXPECT_EQ(C->DrawToDC(0, 0, &painter, vMin + vSize / 2, hMin + hSize / 2, C->Scale(), 0, 0, kWidth, kHeight,
                              kWidth, kHeight),
                  S_OK);
        return image;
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
};


} // namespace

TEST(MapSystems, VectorDataOfOtherSystemsDrawWhereTheWindowsOwnCopyDraws)
{
    TSystemsFixture f;
    QTemporaryDir dir;
    const QString shp = WriteShapefile5514(dir.path());
    const QString gpkg = Converted(shp, dir.filePath("parcels84.gpkg"), "GPKG", "EPSG:4326");
    const QString own = Converted(shp, dir.filePath("parcels1001.gpkg"), "GPKG", "EPSG:5513");
    SwapAxes(own);
    ComPtr<ITSimpleFeatureEntry> db1, db2, db3;
    const auto t5514 = TableOf(QStringLiteral("MRSHP.DSO"), dir.path(), db1);
    const auto t84 = TableOf(QStringLiteral("MROgrPrv.DSO"), gpkg, db2);
    const auto t1001 = TableOf(QStringLiteral("MROgrPrv.DSO"), own, db3);
    ASSERT_TRUE(t5514 && t84 && t1001);
    // The systems the files declare.
    EXPECT_EQ(t5514->csID(), 1006);
    EXPECT_EQ(t84->csID(), 2001);
    EXPECT_EQ(t1001->csID(), 1001);
    const auto e5514 = f.Add(t5514, t5514->csID());
    const auto e84 = f.Add(t84, t84->csID());
    const auto e1001 = f.Add(t1001, t1001->csID());

    f.ShowOnly(e1001);
    const QImage reference = f.Draw(), referenceDC = f.DrawToDC();
    const auto refMask = Mask(reference), refMaskDC = Mask(referenceDC);
    // The reference lies where the shapes are: the first square's middle is drawn, a point between squares not.
    EXPECT_TRUE(reference.valid(f.PixelOf(600300, 1100225)));
    EXPECT_EQ(reference.pixel(f.PixelOf(600300, 1100225)) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(reference.pixel(f.PixelOf(600800, 1100225)) & 0xFFFFFF, 0xFFFFFFu);
    ASSERT_GT(Count(refMask), 5000);
    for (const auto &entry : {e5514, e84}) {
        f.ShowOnly(entry);
        for (const bool dc : {false, true}) {
            const QImage image = dc ? f.DrawToDC() : f.Draw();
            const auto mask = Mask(image);
            const auto &ref = dc ? refMaskDC : refMask;
            EXPECT_EQ(InteriorMissing(ref, mask, kWidth, kHeight), 0) << entry->getProperty("CSID").AsInteger() << dc;
            EXPECT_EQ(InteriorMissing(mask, ref, kWidth, kHeight), 0) << entry->getProperty("CSID").AsInteger() << dc;
            EXPECT_NEAR(Count(mask), Count(ref), Count(ref) / 50);
        }
    }
}

// A GeoTIFF in WGS 84 / UTM zone 33N (an id derived from its code) over the view of the fixture: 6 x 4 blocks of
// colours; its raster entry is added to the fixture's collection.
ComPtr<IViewEntry> AddUtmRasterOverTheView(TSystemsFixture &f, const QString &path)
{
    const qint32 utm = CoordSysIdOfEpsg(32633);
    EXPECT_EQ(utm, -32633);
    TCoordSysDef source, window;
    EXPECT_TRUE(f.Cs->FindSystem(1001, window));
    EXPECT_TRUE(f.Cs->FindSystem(utm, source));
    double hs[2] = {kHMin + 500, kHMin + kHSize - 500}, vs[2] = {kVMin + 500, kVMin + kVSize - 500};
    EXPECT_EQ(TCoordTransform(window, source).Transform(hs, vs, 2), 0u);
    const double e1 = std::min(hs[0], hs[1]), e2 = std::max(hs[0], hs[1]);
    const double n1 = std::min(vs[0], vs[1]), n2 = std::max(vs[0], vs[1]);
    const int w = 120, h = 80;
    {
        GDALAllRegister();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDatasetUniquePtr ds(driver->Create(path.toUtf8().constData(), w, h, 3, GDT_Byte, nullptr));
        double gt[6] = {e1, (e2 - e1) / w, 0, n2, 0, -(n2 - n1) / h};
        ds->SetGeoTransform(gt);
        OGRSpatialReference srs = Srs(32633);
        ds->SetSpatialRef(&srs);
        for (int b = 1; b <= 3; ++b) {
            std::vector<GByte> cells(size_t(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    cells[size_t(y) * w + x] = GByte(b == 1 ? (x / 20) * 40 : b == 2 ? (y / 20) * 60 : 30);
            EXPECT_EQ(ds->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, w, h, cells.data(), w, h, GDT_Byte, 0, 0), CE_None);
        }
    }
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(VIEWKIND_RASTER));
    e->setProperty("DataEntry", OleVariant(path));
    e->setProperty("CSID", OleVariant(utm));
    f.Coll->Add(-1, e);
    return e;
}

TEST(MapSystems, ARasterInUtmIsWarpedIntoTheWindowsGrid)
{
    TSystemsFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath("utm.tif");
    AddUtmRasterOverTheView(f, path);
    const QImage image = f.Draw();

    // The reference: gdalwarp -t_srs EPSG:5514 into the window's grid (north up, east to the right).
    double vMin, hMin, vSize, hSize;
    f.C->GetExtent(vMin, hMin, vSize, hSize);
    GDALDatasetH in = GDALOpen(path.toUtf8().constData(), GA_ReadOnly);
    CPLStringList args;
    for (const QString &a : {QStringLiteral("-of"), QStringLiteral("MEM"), QStringLiteral("-t_srs"),
                             QStringLiteral("EPSG:5514"), QStringLiteral("-r"), QStringLiteral("near"),
                             QStringLiteral("-te"), QString::number(-(hMin + hSize), 'f', 6),
                             QString::number(-(vMin + vSize), 'f', 6), QString::number(-hMin, 'f', 6),
                             QString::number(-vMin, 'f', 6), QStringLiteral("-ts"), QString::number(kWidth),
                             QString::number(kHeight), QStringLiteral("-dstalpha")})
        args.AddString(a.toUtf8().constData());
    GDALWarpAppOptions *options = GDALWarpAppOptionsNew(args.List(), nullptr);
    int usage = 0;
    GDALDatasetUniquePtr ref(GDALDataset::FromHandle(GDALWarp("", nullptr, 1, &in, options, &usage)));
    GDALWarpAppOptionsFree(options);
    GDALClose(in);
    ASSERT_TRUE(ref);
    const QImage reference = ReferencePicture(*ref);
    ASSERT_FALSE(reference.isNull());
    const auto refAt = [&](int x, int y) -> QRgb {
        const QRgb p = reference.pixel(x, y);
        return qAlpha(p) ? qRgb(qRed(p), qGreen(p), qBlue(p)) : qRgb(255, 255, 255);
    };
    // Every pixel whose neighbourhood is of one colour in the reference has that colour in the window.
    int covered = 0, different = 0;
    for (int y = 1; y + 1 < kHeight; ++y)
        for (int x = 1; x + 1 < kWidth; ++x) {
            const QRgb c = refAt(x, y);
            if (refAt(x - 1, y) != c || refAt(x + 1, y) != c || refAt(x, y - 1) != c || refAt(x, y + 1) != c)
                continue;
            covered += c != qRgb(255, 255, 255);
            different += (image.pixel(x, y) & 0xFFFFFF) != (c & 0xFFFFFF);
        }
    EXPECT_GT(covered, kWidth * kHeight / 2);
    EXPECT_EQ(different, 0);
}

// A drawing stopped while the warper works (a newer frame was asked for) ends quietly: GDAL's own report of the
// stop reaches neither the error stream nor the log, wherever in the warp the stop comes.
TEST(MapSystems, AWarpStoppedByANewerFrameSaysNothing)
{
    TSystemsFixture f;
    QTemporaryDir dir;
    TMapLogCapture log;
    const ComPtr<IViewEntry> e = AddUtmRasterOverTheView(f, dir.filePath("utm.tif"));
    ASSERT_FALSE(f.Draw().isNull());
    OleVariant trfV;
    ASSERT_EQ(f.C->GetProperty(MIRDISPID_VIEWTRF, trfV), S_OK);
    auto *trf = dynamic_cast<TViewTrf *>(trfV.AsUnknown().get());
    ASSERT_NE(trf, nullptr);
    const TViewGeometry view = trf->View();
    static QStringList reported;
    reported.clear();
    const CPLErrorHandler previous =
        CPLSetErrorHandler([](CPLErr, CPLErrorNum, const char *text) { reported << QString::fromUtf8(text); });
    // How often a whole drawing asks, then a drawing stopped at each of those questions.
    const auto drawStoppedAt = [&](int StopAt) {
        int asked = 0;
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        TEntrySnapshot snapshot = dynamic_cast<TViewEntry *>(e.get())->Snapshot();
        snapshot.Transformation = SnapshotTransformation(*e, 1001, f.Cs.get());
        DrawEntries(image, view, {snapshot}, [&] { return ++asked >= StopAt; });
        return asked;
    };
    const int questions = drawStoppedAt(std::numeric_limits<int>::max());
    ASSERT_GT(questions, 3);
    for (int stopAt = 1; stopAt <= questions; ++stopAt)
        drawStoppedAt(stopAt);
    CPLSetErrorHandler(previous);
    EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
    EXPECT_TRUE(log.With(QStringLiteral("utm.tif")).isEmpty()) << log.All().toStdString();
}

TEST(MapSystems, TheOrientationFollowsTheSystemOfTheControl)
{
    TSystemsFixture f;
    OleVariant ori;
    const struct {
        qint32 cs, orientation;
    } steps[] = {{2001, 4}, {1001, 6}, {-32633, 4}, {1001, 6}, {4711, 6}}; // an unknown system keeps it
    for (const auto &s : steps) {
        ASSERT_EQ(f.C->SetCSCode(OleVariant(s.cs)), S_OK);
        f.C->GetProperty(MIRDISPID_COORDORI, ori);
        EXPECT_EQ(ori.AsInteger(), s.orientation) << s.cs;
        if (s.cs != 4711) {
            EXPECT_EQ(ori.AsInteger(), f.Cs->orientation(s.cs)) << s.cs;
        }
    }
    // North-west at pixel (0, 0) in both: the smallest westing is east, the smallest latitude south.
    f.C->SetCSCode(OleVariant(2001));
    double v = 0, h = 0, v2 = 0, h2 = 0;
    f.C->PixelToMap(0, 0, v, h);
    f.C->PixelToMap(kWidth, kHeight, v2, h2);
    EXPECT_LT(h, h2); // longitude grows to the east (right)
    EXPECT_GT(v, v2); // latitude grows to the north (up)
    f.C->SetCSCode(OleVariant(1001));
    f.C->PixelToMap(0, 0, v, h);
    f.C->PixelToMap(kWidth, kHeight, v2, h2);
    EXPECT_GT(h, h2); // westing grows to the west (left)
    EXPECT_LT(v, v2); // southing grows to the south (down)
}

TEST(MapSystems, ATurnedViewIsDrawnThroughThePainterAsSharpAsAnUprightOne)
{
    TSystemsFixture f;
    QTemporaryDir dir;
    WriteShapefile5514(dir.path());
    ComPtr<ITSimpleFeatureEntry> db;
    const auto table = TableOf(QStringLiteral("MRSHP.DSO"), dir.path(), db);
    ASSERT_TRUE(table);
    f.Add(table, table->csID());
    // The upright view over the box the turned client covers, turned by a reference without smoothing.
    double vMin, hMin, vSize, hSize;
    f.C->GetExtent(vMin, hMin, vSize, hSize);
    TViewGeometry turned;
    turned.Width = kWidth, turned.Height = kHeight, turned.CoordOri = 6, turned.CSCode = 1001, turned.Ppi = 96;
    turned.VMin = vMin, turned.HMin = hMin, turned.VSize = vSize, turned.HSize = hSize, turned.Rotation = 30;
    const TViewGeometry upright = UprightView(turned);
    f.Ctr.resize(upright.Width, upright.Height);
    f.C->SetExtent(upright.VMin, upright.HMin, upright.VSize, upright.HSize, 0);
    const QImage straight = f.Draw();
    ASSERT_EQ(straight.size(), QSize(upright.Width, upright.Height));
    QImage reference(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::white);
    {
        QPainter p(&reference);
        p.translate(kWidth / 2.0, kHeight / 2.0);
        p.rotate(-30);
        p.drawImage(QPointF(-upright.Width / 2.0, -upright.Height / 2.0), straight);
    }
    // The turned window.
    f.Ctr.resize(kWidth, kHeight);
    f.C->SetExtent(vMin, hMin, vSize, hSize, 0);
    ASSERT_EQ(f.C->SetProperty(MIRDISPID_ROTATIONDEG, OleVariant(30.0)), S_OK);
    const QImage image = f.Draw();
    const auto mask = Mask(image), refMask = Mask(reference);
    EXPECT_EQ(InteriorMissing(mask, refMask, kWidth, kHeight), 0);
    EXPECT_EQ(InteriorMissing(refMask, mask, kWidth, kHeight), 0);
    // The edges differ at most by the share of edge pixels of the upright drawing.
    const auto straightMask = Mask(straight);
    int edges = 0, different = 0;
    for (int y = 1; y + 1 < straight.height(); ++y)
        for (int x = 1; x + 1 < straight.width(); ++x) {
            const size_t i = size_t(y) * straight.width() + x;
            edges += straightMask[i] && (!straightMask[i - 1] || !straightMask[i + 1] ||
                                         !straightMask[i - straight.width()] || !straightMask[i + straight.width()]);
        }
    for (size_t i = 0; i < mask.size(); ++i)
        different += mask[i] != refMask[i];
    EXPECT_GT(Count(mask), 5000);
    EXPECT_LE(different, edges);
    // The drawing into a device context of the turned window is turned as well.
    const auto dcMask = Mask(f.DrawToDC());
    EXPECT_EQ(InteriorMissing(mask, dcMask, kWidth, kHeight), 0);
    EXPECT_EQ(InteriorMissing(dcMask, mask, kWidth, kHeight), 0);
}

TEST(MapSystems, BadCoordinatesUnknownSystemsAndFailingTransformations)
{
    TSystemsFixture f;
    TMapLogCapture log;
    // Squares in WGS 84: one in Prague, one reaching beyond the pole (it has no image in UTM zone 33N), and one
    // with a coordinate that is not a number.
    auto source = MakeCom<TPolygons>();
    for (const double lat : {50.05, 91.0, std::numeric_limits<double>::quiet_NaN()})
        source->Add({{14.40, lat}, {14.42, 50.05}, {14.42, 50.07}, {14.40, 50.07}, {14.40, lat}});
    // In ETRS89 / UTM zone 33N: only the square in Prague draws; the two others are left out and counted once.
    f.C->SetCSCode(OleVariant(1003));
    double h = 14.41, v = 50.06;
    ASSERT_TRUE(TCoordTransform([&] { TCoordSysDef d; f.Cs->FindSystem(2001, d); return d; }(),
                                [&] { TCoordSysDef d; f.Cs->FindSystem(1003, d); return d; }())
                    .TransformPoint(h, v));
    f.C->SetExtent(v - 2000, h - 2000, 4000, 4000, 0);
    const auto e = f.Add(source, 2001);
    e->setProperty("TableName", OleVariant(QStringLiteral("mixed")));
    QImage image = f.Draw();
    const QPoint middle = f.PixelOf(h, v);
    EXPECT_EQ(image.pixel(middle) & 0xFFFFFF, 0xFF0000u);
    const QStringList skipped = log.Lines.filter(QStringLiteral("not drawn"));
    ASSERT_EQ(skipped.size(), 1) << log.Lines.join('\n').toStdString();
    EXPECT_TRUE(skipped[0].startsWith(QStringLiteral("2 features of \"mixed\""))) << skipped[0].toStdString();

    // Data of an unknown system (0) are drawn as they are: the numbers as the window's.
    e->setProperty("CSID", OleVariant(0));
    f.C->SetExtent(45, 10, 10, 10, 0);
    image = f.Draw();
    EXPECT_EQ(image.pixel(f.PixelOf(14.41, 50.06)) & 0xFFFFFF, 0xFF0000u);

    // Two known systems without a transformation between them: nothing is drawn, the systems are logged once.
    QDomDocument doc;
    ASSERT_TRUE(bool(doc.setContent(QStringLiteral(
        "<Project><UserCoordinateSystems><CoordinateSystem ID='1032' Name='Lost grid' Definition='EPSG:999998'/>"
        "</UserCoordinateSystems></Project>"))));
    f.Cs->userCSStore()->loadFromDocument(doc);
    e->setProperty("CSID", OleVariant(1032));
    log.Lines.clear();
    image = f.Draw();
    f.Draw();
    EXPECT_EQ(Count(Mask(image)), 0);
    EXPECT_EQ(log.Lines.filter(QStringLiteral("Lost grid")).size(), 1) << log.Lines.join('\n').toStdString();
}

TEST(MapSystems, ARasterWhoseWarpCannotBeMadeIsLeftOutAndLogged)
{
    TSystemsFixture f;
    QTemporaryDir dir;
    TMapLogCapture log;
    const QString path = dir.filePath("grey.tif");
    {
        GDALAllRegister();
        GDALDatasetUniquePtr ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            path.toUtf8().constData(), 10, 10, 1, GDT_Byte, nullptr));
        double gt[6] = {kHMin, 100, 0, kVMin + 1000, 0, -100};
        ds->SetGeoTransform(gt);
    }
    // A transformation of another make than the manager's: the warper cannot use it.
    class TOther : public TComObject, public IMRPointTransformation {
    public:
        qint32 sourceID() override { return 1; }
        qint32 targetID() override { return 1001; }
        qint32 transform(double &, double &) override { return 0; }
        qint32 transformPoints(double *, double *, qint32) override { return 0; }
    };
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(VIEWKIND_RASTER));
    e->setProperty("DataEntry", OleVariant(path));
    e->setProperty("Transformation", OleVariant::FromUnknown(ComPtr<IUnknown>(MakeCom<TOther>())));
    f.Coll->Add(-1, e);
    EXPECT_EQ(Count(Mask(f.Draw())), 0);
    f.Draw();
    EXPECT_EQ(log.Lines.filter(QStringLiteral("grey.tif")).size(), 1) << log.Lines.join('\n').toStdString();
}

TEST(MapSystems, TheProjectorsGridAnswersWithinATwentiethOfAPixel)
{
    TMRCSManager cs;
    TCoordSysDef wgs, krovak;
    ASSERT_TRUE(cs.FindSystem(2001, wgs));
    ASSERT_TRUE(cs.FindSystem(1001, krovak));
    TEntryTransformation t;
    t.Transform = TCoordTransform(wgs, krovak);
    TViewGeometry view;
    view.Width = 1000, view.Height = 800, view.CoordOri = 6, view.CSCode = 1001;
    ASSERT_TRUE(view.SetExtent(1000000, 700000, 200000, 250000, true)); // most of the country
    TViewProjector projector(view, t);
    double h1, v1, h2, v2;
    ASSERT_TRUE(projector.SourceBox(0, h1, v1, h2, v2));
    EXPECT_GT(h1, 10);
    EXPECT_LT(h2, 20);
    EXPECT_GT(v1, 47);
    EXPECT_LT(v2, 52);
    // Points over the box, in batches as features bring them.
    const double tolerance = 0.06 * view.UnitsPerPixel();
    double worst = 0;
    for (int batch = 0; batch < 200; ++batch) {
        std::vector<double> hs, vs;
        for (int i = 0; i < 100; ++i) {
            hs.push_back(h1 + (h2 - h1) * ((batch * 100 + i) % 997) / 997.0);
            vs.push_back(v1 + (v2 - v1) * ((batch * 37 + i * 13) % 991) / 991.0);
        }
        std::vector<double> exactH = hs, exactV = vs;
        ASSERT_EQ(t.Transform.Transform(exactH.data(), exactV.data(), exactH.size()), 0u);
        ASSERT_TRUE(projector.Transform(hs.data(), vs.data(), hs.size()));
        for (size_t i = 0; i < hs.size(); ++i)
            worst = std::max({worst, std::abs(hs[i] - exactH[i]), std::abs(vs[i] - exactV[i])});
    }
    EXPECT_GT(projector.GridPoints(), 5000); // once the grid pays, it answers
    EXPECT_LE(worst, tolerance);
    // A point that is not a number has no image.
    double nan = std::numeric_limits<double>::quiet_NaN(), one = 1;
    EXPECT_FALSE(projector.Point(nan, one));
}

namespace {

// Squares of 5 by 5 degrees over the earth between 60 degrees south and north, in WGS 84 (layer "world"); those next
// to the antimeridian are only 2 degrees wide (from 178 degrees east, and to 178 degrees west).
QString WriteWorldSquares(const QString &path)
{
    GDALAllRegister();
    GDALDatasetUniquePtr ds(
        GetGDALDriverManager()->GetDriverByName("GPKG")->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference srs = Srs(4326);
    OGRLayer *layer = ds->CreateLayer("world", &srs, wkbPolygon, nullptr);
    ds->StartTransaction();
    for (int lat = -60; lat < 60; lat += 10)
        for (int lon = -180; lon < 180; lon += 5) {
            const int west = lon == 175 ? 178 : lon, east = lon == -180 ? -178 : lon + 5;
            OGRLinearRing ring;
            for (const auto &[x, y] : {std::pair{west, lat}, {east, lat}, {east, lat + 5}, {west, lat + 5}, {west, lat}})
                ring.addPoint(x, y);
            OGRPolygon poly;
            poly.addRing(&ring);
            OGRFeature f(layer->GetLayerDefn());
            f.SetGeometry(&poly);
            EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
        }
    ds->CommitTransaction();
    return path;
}

// GDAL's picture of a vector file in the window's grid: its features put into the system by ogr2ogr -t_srs and
// burnt by gdal_rasterize over the extent at w x h pixels (north up). Where something was burnt.
std::vector<char> GdalRasterised(const QString &path, const char *srs, double hMin, double vMin, double hSize,
                                 double vSize, int w, int h, const QString &folder)
{
    const QString converted = Converted(path, folder + QStringLiteral("/rasterised.gpkg"), "GPKG", srs);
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
    QFile::remove(converted);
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

// The message pane's warnings as the kernel raises them towards the application (its event 18).
class TMessageSink : public TComObject, public IMREventSink {
public:
    QStringList Texts;
    HRESULT Invoke(qint32 dispid, QList<OleVariant> &args) override
    {
        if (dispid == 18 && args.size() >= 3)
            Texts << args[2].AsString();
        return S_OK;
    }
};

} // namespace

TEST(MapSystems, WorldDataInAMercatorViewWiderThanTheWorldDrawWhereGdalRasterisesThem)
{
    TSystemsFixture f;
    QTemporaryDir dir;
    const QString world = WriteWorldSquares(dir.filePath("world.gpkg"));
    ComPtr<ITSimpleFeatureEntry> db;
    const auto table = TableOf(QStringLiteral("MROgrPrv.DSO"), world, db);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->csID(), 2001);
    const int w = 1500, h = 300;
    f.Ctr.resize(w, h);
    f.C->SetCSCode(OleVariant(1002));
    f.Add(table, table->csID());
    TCoordSysDef wgs, mercator;
    ASSERT_TRUE(f.Cs->FindSystem(2001, wgs));
    ASSERT_TRUE(f.Cs->FindSystem(1002, mercator));
    constexpr double earth = 40075016.685578;
    // Views of 1.1 to 3 widths of the earth about its middle and about the antimeridian.
    for (const double widths : {1.1, 2.0, 3.0})
        for (const double centre : {0.0, earth / 2}) {
            SCOPED_TRACE(QStringLiteral("%1 earths about %2").arg(widths).arg(centre).toStdString());
            const double hSize = widths * earth, vSize = hSize * h / w;
            f.C->SetExtent(-vSize / 2, centre - hSize / 2, vSize, hSize, 0);
            const QImage image = f.Draw();
            ASSERT_EQ(image.size(), QSize(w, h));
            double vMin, hMin, vs, hs;
            f.C->GetExtent(vMin, hMin, vs, hs);
            const auto reference = GdalRasterised(world, "EPSG:3857", hMin, vMin, hs, vs, w, h, dir.path());
            const auto mask = Mask(image);
            ASSERT_GT(Count(reference), w * h / 10);
            EXPECT_EQ(InteriorMissing(reference, mask, w, h), 0);
            EXPECT_EQ(InteriorMissing(mask, reference, w, h), 0);
            EXPECT_NEAR(Count(mask), Count(reference), Count(reference) / 50);
            // The square from 178 to 180 degrees east next to the antimeridian (Fiji's) is there.
            double fh = 179, fv = -17.5;
            ASSERT_TRUE(TCoordTransform(wgs, mercator).TransformPoint(fh, fv));
            const QPoint fiji = f.PixelOf(fh, fv);
            EXPECT_TRUE(image.valid(fiji));
            EXPECT_EQ(image.pixel(fiji) & 0xFFFFFF, 0xFF0000u);
        }
    // The window's own fit of everything shown (wider than the earth in this window) shows all of it.
    ASSERT_EQ(f.C->FitAll(), S_OK);
    const QImage fitted = f.Draw();
    double vMin, hMin, vs, hs;
    f.C->GetExtent(vMin, hMin, vs, hs);
    EXPECT_GT(hs, earth);
    const auto reference = GdalRasterised(world, "EPSG:3857", hMin, vMin, hs, vs, w, h, dir.path());
    EXPECT_EQ(InteriorMissing(reference, Mask(fitted), w, h), 0);
    double fh = 179, fv = -17.5;
    ASSERT_TRUE(TCoordTransform(wgs, mercator).TransformPoint(fh, fv));
    EXPECT_EQ(fitted.pixel(f.PixelOf(fh, fv)) & 0xFFFFFF, 0xFF0000u);
}

TEST(MapSystems, AFileWhoseProjectionNoCodeMatchesDrawsWhereOgr2ogrPutsIt)
{
    TSystemsFixture f;
    QTemporaryDir dir;
    const QString shp = WriteShapefile5514(dir.path());
    // UTM zone 33 on a datum of no name: the projection file of a GIS that matched no code.
    const char *utm =
        "PROJCS[\"UTM Zone 33, Northern Hemisphere\",GEOGCS[\"GCS_unknown\",DATUM[\"D_unknown\",SPHEROID[\"WGS_1984\","
        "6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]],"
        "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",15],"
        "PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",0],"
        "UNIT[\"Meter\",1]]";
    QDir().mkpath(dir.filePath("utm"));
    Converted(shp, dir.filePath("utm"), "ESRI Shapefile", utm);
    // Where ogr2ogr -t_srs puts it in the window's system.
    const QString placed = Converted(dir.filePath("utm/parcels.shp"), dir.filePath("placed1001.gpkg"), "GPKG", "EPSG:5513");
    SwapAxes(placed);
    ComPtr<ITSimpleFeatureEntry> db1, db2;
    const auto own = TableOf(QStringLiteral("MRSHP.DSO"), dir.filePath("utm"), db1);
    const auto reference = TableOf(QStringLiteral("MROgrPrv.DSO"), placed, db2);
    ASSERT_TRUE(own && reference);
    EXPECT_LE(own->csID(), -FILE_SYSTEM_BASE); // a system of its own definition
    EXPECT_TRUE(own.query<IMRDeclaredSystem>()->unrecognisedSystem().isEmpty());
    const auto eOwn = f.Add(own, own->csID());
    const auto eRef = f.Add(reference, reference->csID());
    f.ShowOnly(eRef);
    const auto refMask = Mask(f.Draw());
    ASSERT_GT(Count(refMask), 5000);
    f.ShowOnly(eOwn);
    const auto mask = Mask(f.Draw());
    EXPECT_EQ(InteriorMissing(refMask, mask, kWidth, kHeight), 0);
    EXPECT_EQ(InteriorMissing(mask, refMask, kWidth, kHeight), 0);
    EXPECT_NEAR(Count(mask), Count(refMask), Count(refMask) / 50);
}

TEST(MapSystems, FeaturesLeftOutAreNamedOncePerLayerWithTheirReason)
{
    TSystemsFixture f;
    TMapLogCapture log;
    ComPtr<TMirelKernel> kernel(new TMirelKernel);
    ComPtr<TMessageSink> sink(MakeCom<TMessageSink>());
    quint32 cookie = 0;
    ASSERT_EQ(kernel->Advise(sink.get(), cookie), S_OK);
    f.C->SetProperty(MIRDISPID_KERNEL, OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IMirelKernel *>(kernel.get()))));
    QDomDocument doc;
    ASSERT_TRUE(bool(doc.setContent(QStringLiteral(
        "<Project><UserCoordinateSystems><CoordinateSystem ID='1032' Name='Lost grid' Definition='EPSG:999998'/>"
        "</UserCoordinateSystems></Project>"))));
    f.Cs->userCSStore()->loadFromDocument(doc);
    const auto square = [](double h, double v, double d) {
        return QList<QPointF>{{h, v}, {h + d, v}, {h + d, v + d}, {h, v + d}, {h, v}};
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *Layer;
        qint32 Window, Data;
        QList<QList<QPointF>> Squares; // the first one lies in the view and is drawn (unless Expected says nothing)
        const char *Expected;
    } cases[] = {
        {"mixed", 1003, 2001,
         {square(14.40, 50.05, 0.02), square(14.40, 89.99, 0.02), square(14.40, nan, 0.02)},
         "2 features of the layer \"mixed\" are not drawn: they cannot be transformed into the map's coordinate "
         "system ETRS89 / UTM zone 33N"},
        {"pole", 1003, 2001, {square(14.40, 50.05, 0.02), square(14.40, 89.99, 0.02)},
         "1 feature of the layer \"pole\" is not drawn: it cannot be transformed into the map's coordinate "
         "system ETRS89 / UTM zone 33N"},
        {"far", 1001, 2001, {square(14.40, 50.05, 0.02), square(-79, 35, 0.5)},
         "1 feature of the layer \"far\" is not drawn: it lies far outside the area of use of the map's "
         "coordinate system S-JTSK / Krovak"},
        {"farther", 1001, 2001, {square(14.40, 50.05, 0.02), square(-79, 35, 0.5), square(-80, 36, 0.5)},
         "2 features of the layer \"farther\" are not drawn: they lie far outside the area of use of the map's "
         "coordinate system S-JTSK / Krovak"},
        {"beyond", 1001, 1001, {square(740000, 1040000, 500), {{740000, 1040000}, {1e300, 1040000}, {740000, 1040500}, {740000, 1040000}}},
         "1 feature of the layer \"beyond\" is not drawn: its coordinates lie too far from the map to be drawn"},
        {"nc", 1001, 2001, {square(-79, 35, 0.5), square(-80, 36, 0.5)},
         "Nothing of the layer \"nc\" is drawn: its features lie far outside the area of use of the map's "
         "coordinate system S-JTSK / Krovak"},
        {"lost", 1001, 1032, {square(740000, 1040000, 500)},
         "Nothing of the layer \"lost\" is drawn: its features cannot be transformed into the map's coordinate "
         "system S-JTSK / Krovak"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Layer);
        sink->Texts.clear();
        auto source = MakeCom<TPolygons>();
        for (const auto &s : c.Squares)
            source->Add(s);
        f.C->SetCSCode(OleVariant(c.Window));
        // The view about the first square.
        TCoordSysDef from, to;
        ASSERT_TRUE(f.Cs->FindSystem(c.Window, to));
        double h = c.Squares[0][0].x(), v = c.Squares[0][0].y();
        if (f.Cs->FindSystem(c.Data, from) && c.Data != c.Window)
            TCoordTransform(from, to).TransformPoint(h, v);
        f.C->SetExtent(v - 2000, h - 2000, 4000, 4000, 0);
        const auto e = f.Add(source, c.Data);
        e->setProperty("TableName", OleVariant(QString::fromLatin1(c.Layer)));
        f.ShowOnly(e);
        const QImage image = f.Draw();
        f.Draw();
        f.C->Center(0, v + 300, h + 300);
        f.Draw();
        ASSERT_EQ(sink->Texts.size(), 1) << sink->Texts.join('\n').toStdString();
        EXPECT_TRUE(sink->Texts[0].startsWith(QString::fromLatin1(c.Expected))) << sink->Texts[0].toStdString();
        if (!QString::fromLatin1(c.Expected).startsWith(QLatin1String("Nothing"))) {
            EXPECT_GT(Count(Mask(image)), 1000); // what could be drawn is
        }
    }
    // The coordinates beyond drawing are in the log too, in the number of what was left out.
    EXPECT_FALSE(log.With(QStringLiteral("\"beyond\"")).isEmpty()) << log.All().toStdString();
    EXPECT_FALSE(log.With(QStringLiteral("1 feature of \"far\" was not drawn in the view's coordinate system 1001: it "
                                         "has no place in it")).isEmpty())
        << log.All().toStdString();
    EXPECT_FALSE(log.With(QStringLiteral("2 features of \"farther\" were not drawn in the view's coordinate system "
                                         "1001: they have no place in it")).isEmpty())
        << log.All().toStdString();
    kernel->Unadvise(cookie);
}

namespace {

// Where each of two pictures is drawn lies within a pixel of where the other is drawn (the two drawn alike but for
// rounding); answers the pixels that are not.
int AwayFromTheOther(const std::vector<char> &a, const std::vector<char> &b, int w, int h)
{
    int away = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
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

ComPtr<IViewEntry> NewKindEntry(qint32 kind, const ComPtr<IUnknown> &data, qint32 cs)
{
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(kind));
    e->setProperty("DataObject", OleVariant::FromUnknown(data));
    e->setProperty("Mode1", OleVariant(smConstant));
    e->setProperty("Value1", OleVariant(0x0000FF));
    e->setProperty("CSID", OleVariant(cs));
    return e;
}

} // namespace

// A 300 m grid, the sheets of a map series and an annotation layer in EPSG:5514 (both signs of the window's 1001
// turned) lie on the pixels of the same objects stored in 1001.
TEST(MapSystems, GridsSheetsAndAnnotationsOfAnotherSystemLieWhereTheWindowsOwnLie)
{
    TSystemsFixture f;
    // The sheets' names too small to be drawn: a division in another system's numbers names its sheets by those.
    f.C->SetProperty(MIRDISPID_RELSCALE, OleVariant(1));
    QTemporaryDir dir;
    // The annotations: two texts, one turned, in each system's numbers.
    const auto annotations = [&](const QString &name, double sign) {
        const QString block = dir.filePath(name);
        CreateMirelBlock(block, TBlockInfo{});
        const QString table = CreateBlockTable(block, 'A', 1, {});
        TBlockFeature upright, turned;
        upright.Wkt = QStringLiteral("POINT (%1 %2)").arg(sign * 600400).arg(sign * 1100900);
        upright.Values = {{"_TEXT", QStringLiteral("Parcel")}, {"_ANGLE", 0.0}, {"_HEIGHT", 150.0}};
        turned.Wkt = QStringLiteral("POINT (%1 %2)").arg(sign * 602600).arg(sign * 1102600);
        turned.Values = {{"_TEXT", QStringLiteral("Brook")}, {"_ANGLE", 30.0}, {"_HEIGHT", 200.0}};
        WriteBlockFeatures(block, table, {upright, turned});
        const TBlockScan scan = ScanBlock(block);
        EXPECT_EQ(scan.Annotations.size(), 1);
        return ComPtr<IUnknown>(MakeCom<TAnnotationDatabase>(block, scan.Annotations, 0));
    };
    const auto grid = [](double sign) {
        auto g = MakeCom<TGridEntry>();
        g->setHOrigin(sign * 100), g->setVOrigin(sign * 50), g->setHDistance(300), g->setVDistance(300);
        return ComPtr<IUnknown>(g);
    };
    const auto sheets = [] {
        auto s = MakeCom<TMapSheetEntry>();
        s->setSeriesName("JTSK");
        s->setScaleNumber(1000); // 625 x 500 m sheets about 0, 0: the same division in both systems
        return ComPtr<IUnknown>(s);
    };
    const auto layerOf = [](const ComPtr<IUnknown> &db) {
        return OleVariant(ComPtr<ITAnnotationDatabase>(db.query<ITAnnotationDatabase>())->layer(0)->layerID());
    };
    struct TCase {
        const char *What;
        ComPtr<IViewEntry> Own, Other;
    };
    const ComPtr<IUnknown> own = annotations("own.blk", 1), other = annotations("other.blk", -1);
    TCase cases[] = {
        {"grid", NewKindEntry(VIEWKIND_GRID, grid(1), 1001), NewKindEntry(VIEWKIND_GRID, grid(-1), 1006)},
        {"map sheets", NewKindEntry(VIEWKIND_MAPSHEET, sheets(), 1001), NewKindEntry(VIEWKIND_MAPSHEET, sheets(), 1006)},
        {"annotations", NewKindEntry(VIEWKIND_ANNOTATION, own, 1001), NewKindEntry(VIEWKIND_ANNOTATION, other, 1006)},
    };
    cases[0].Own->setProperty("Mode2", OleVariant(1)); // lines
    cases[0].Other->setProperty("Mode2", OleVariant(1));
    cases[2].Own->setProperty("Mode1", layerOf(own));
    cases[2].Other->setProperty("Mode1", layerOf(other));
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        f.Coll->Add(-1, c.Own);
        f.Coll->Add(-1, c.Other);
        f.ShowOnly(c.Own);
        const auto reference = Mask(f.Draw());
        f.ShowOnly(c.Other);
        const auto drawn = Mask(f.Draw());
        ASSERT_GT(Count(reference), 300);
        EXPECT_EQ(AwayFromTheOther(reference, drawn, kWidth, kHeight), 0);
        EXPECT_EQ(AwayFromTheOther(drawn, reference, kWidth, kHeight), 0);
        EXPECT_NEAR(Count(drawn), Count(reference), Count(reference) / 50);
        f.Coll->Remove(OleVariant(0));
        f.Coll->Remove(OleVariant(0));
    }
}

// A grid in degrees in the metric window follows the graticule: points along a meridian and a parallel of the grid,
// transformed one by one, lie on its lines, which the window's straight lines between the grid's corners do not. In
// the wider view a parallel between two meridians of the grid bends by many pixels from the chord between them.
TEST(MapSystems, AGridInDegreesFollowsTheGraticule)
{
    const struct {
        const char *Name;
        double Margin;   // metres added to the fixture's view on every side
        double Distance; // degrees between the grid's lines
        double StepV, StepH; // degrees between the points looked at along a meridian and a parallel
    } cases[] = {{"some 50 km", 20000, 0.01, 0.005, 0.008}, {"some 1500 km", 750000, 10, 0.12, 0.25}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TSystemsFixture f;
        auto g = MakeCom<TGridEntry>();
        g->setHOrigin(0), g->setVOrigin(0), g->setHDistance(c.Distance), g->setVDistance(c.Distance);
        auto e = NewKindEntry(VIEWKIND_GRID, ComPtr<IUnknown>(g), 2001);
        e->setProperty("Mode2", OleVariant(1));
        f.Coll->Add(-1, e);
        f.C->SetExtent(kVMin - c.Margin, kHMin - c.Margin, kVSize + 2 * c.Margin, kHSize + 2 * c.Margin, 0);
        const auto mask = Mask(f.Draw());
        TCoordSysDef wgs, window;
        ASSERT_TRUE(f.Cs->FindSystem(2001, wgs));
        ASSERT_TRUE(f.Cs->FindSystem(1001, window));
        // The view's middle in degrees, and the grid line west of it.
        double vMin, hMin, vSize, hSize;
        f.C->GetExtent(vMin, hMin, vSize, hSize);
        double lon = hMin + hSize / 2, lat = vMin + vSize / 2;
        ASSERT_TRUE(TCoordTransform(window, wgs).TransformPoint(lon, lat));
        const double meridian = std::round(lon / c.Distance) * c.Distance,
                     parallel = std::round(lat / c.Distance) * c.Distance;
        int on = 0, points = 0;
        const auto inked = [&](double h, double v) {
            const QPoint p = f.PixelOf(h, v);
            if (p.x() < 1 || p.y() < 1 || p.x() + 1 >= kWidth || p.y() + 1 >= kHeight)
                return;
            ++points;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    near = near || mask[size_t(p.y() + dy) * kWidth + p.x() + dx];
            on += near;
        };
        for (int i = -40; i <= 40; ++i) {
            double h = meridian, v = lat + i * c.StepV;
            ASSERT_TRUE(TCoordTransform(wgs, window).TransformPoint(h, v));
            inked(h, v);
            h = lon + i * c.StepH, v = parallel;
            ASSERT_TRUE(TCoordTransform(wgs, window).TransformPoint(h, v));
            inked(h, v);
        }
        ASSERT_GT(points, 40);
        EXPECT_EQ(on, points);
        // The wide view: the parallel's middle between two meridians lies pixels away from their chord.
        if (c.Margin > 100000) {
            double ha = meridian, va = parallel, hb = meridian + c.Distance, vb = parallel;
            double hm = meridian + c.Distance / 2, vm = parallel;
            ASSERT_TRUE(TCoordTransform(wgs, window).TransformPoint(ha, va));
            ASSERT_TRUE(TCoordTransform(wgs, window).TransformPoint(hb, vb));
            ASSERT_TRUE(TCoordTransform(wgs, window).TransformPoint(hm, vm));
            const QPointF a = f.PixelOf(ha, va), b = f.PixelOf(hb, vb), m = f.PixelOf(hm, vm);
            const double bend = std::abs((b.x() - a.x()) * (m.y() - a.y()) - (b.y() - a.y()) * (m.x() - a.x()))
                                / std::hypot(b.x() - a.x(), b.y() - a.y());
            EXPECT_GT(bend, 2);
        }
    }
}

// A GeoTIFF turned by 0.3 rad by its georeference is drawn where GDAL's warper puts it.
TEST(MapSystems, ARasterTurnedByItsGeoreferenceIsDrawnWhereTheWarperPutsIt)
{
    TSystemsFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath("turned.tif");
    const int w = 60, h = 40;
    const double angle = 0.3, cell = 50;
    // Cells of 50 units turned by 0.3 rad about the upper left corner, in the window's numbers (no system).
    const double gt[6] = {kHMin + 1200, cell * std::cos(angle), -cell * std::sin(angle),
                          kVMin + kVSize - 600, -cell * std::sin(angle), -cell * std::cos(angle)};
    {
        GDALAllRegister();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDatasetUniquePtr ds(driver->Create(path.toUtf8().constData(), w, h, 3, GDT_Byte, nullptr));
        ds->SetGeoTransform(const_cast<double *>(gt));
        for (int b = 1; b <= 3; ++b) {
            std::vector<GByte> cells(size_t(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    cells[size_t(y) * w + x] = GByte(b == 1 ? 20 + (x / 10) * 40 : b == 2 ? 10 + (y / 10) * 60 : 90);
            ASSERT_EQ(ds->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, w, h, cells.data(), w, h, GDT_Byte, 0, 0), CE_None);
        }
    }
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(VIEWKIND_RASTER));
    e->setProperty("DataEntry", OleVariant(path));
    f.Coll->Add(-1, e);
    const QImage image = f.Draw();

    // The reference: the warper into the window's pixel grid (its geotransform from the view).
    auto trf = f.C->SubObject("ViewTrf").query<IViewTrf>();
    double v0, h0, v1, h1;
    trf->TrfScrGeo(0, 0, v0, h0);
    trf->TrfScrGeo(kWidth, kHeight, v1, h1);
    GDALDriver *mem = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDatasetUniquePtr ref(mem->Create("", kWidth, kHeight, 4, GDT_Byte, nullptr));
    double dgt[6] = {h0, (h1 - h0) / kWidth, 0, v0, 0, (v1 - v0) / kHeight};
    ref->SetGeoTransform(dgt);
    ref->GetRasterBand(4)->SetColorInterpretation(GCI_AlphaBand);
    GDALDatasetH in = GDALOpen(path.toUtf8().constData(), GA_ReadOnly);
    CPLStringList args;
    for (const char *a : {"-r", "near", "-dstalpha"})
        args.AddString(a);
    GDALWarpAppOptions *options = GDALWarpAppOptionsNew(args.List(), nullptr);
    int usage = 0;
    ASSERT_TRUE(GDALWarp(nullptr, GDALDataset::ToHandle(ref.get()), 1, &in, options, &usage));
    GDALWarpAppOptionsFree(options);
    GDALClose(in);
    const QImage reference = ReferencePicture(*ref);
    ASSERT_FALSE(reference.isNull());
    int covered = 0, equal = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QRgb expected = reference.pixel(x, y);
            if (qAlpha(expected) == 0)
                continue;
            ++covered;
            equal += (image.pixel(x, y) & 0xFFFFFF) == (expected & 0xFFFFFF);
        }
    ASSERT_GT(covered, 5000);
    EXPECT_GE(equal, covered * 98 / 100) << equal << " of " << covered;
}

// A layer of another system is drawn in bands on every thread, as the picture one thread makes.
TEST(MapSystems, ATransformedLayerOnEveryThreadIsTheOneThreadPicture)
{
    TSystemsFixture f;
    QTemporaryDir dir;
    // Many small triangles in WGS 84 over the view.
    const QString path = dir.filePath("many84.gpkg");
    {
        GDALAllRegister();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
        GDALDatasetUniquePtr ds(driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
        OGRSpatialReference srs = Srs(4326);
        OGRLayer *layer = ds->CreateLayer("many", &srs, wkbPolygon, nullptr);
        OGRFieldDefn color("COLOR", OFTInteger);
        layer->CreateField(&color);
        TCoordSysDef wgs, window;
        ASSERT_TRUE(f.Cs->FindSystem(2001, wgs));
        ASSERT_TRUE(f.Cs->FindSystem(1001, window));
        ds->StartTransaction();
        for (int i = 0; i < 4000; ++i) {
            double hh = kHMin + (i % 80) * kHSize / 80 + 7, vv = kVMin + (i / 80) * kVSize / 50 + 5;
            ASSERT_TRUE(TCoordTransform(window, wgs).TransformPoint(hh, vv));
            OGRLinearRing ring;
            ring.addPoint(hh, vv), ring.addPoint(hh + 0.0007, vv + 0.0001), ring.addPoint(hh + 0.0002, vv + 0.0006);
            ring.addPoint(hh, vv);
            OGRPolygon poly;
            poly.addRing(&ring);
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField("COLOR", (i * 7919) & 0xFFFFFF);
            feature.SetGeometry(&poly);
            ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
        }
        ds->CommitTransaction();
    }
    ComPtr<ITSimpleFeatureEntry> db;
    const auto table = TableOf(QStringLiteral("MROgrPrv.DSO"), path, db);
    ASSERT_TRUE(table);
    auto e = f.Add(table, 2001);
    e->setProperty("Mode1", OleVariant(smColumn));
    e->setProperty("Value1", OleVariant(QStringLiteral("COLOR")));
    const TEntrySnapshot snapshot = dynamic_cast<TViewEntry *>(e.get())->Snapshot();
    EXPECT_TRUE(DrawnInBands(snapshot));
    f.Ctr.SetDrawThreads(1);
    const QImage one = f.Draw();
    ASSERT_GT(Count(Mask(one)), 2000);
    for (const qint32 threads : {2, 5, 8}) {
        f.Ctr.SetDrawThreads(threads);
        const QImage many = f.Draw();
        int different = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                different += one.pixel(x, y) != many.pixel(x, y);
        EXPECT_EQ(different, 0) << threads << " threads";
    }
}
