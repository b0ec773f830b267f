// Drawing view collections into outside devices: the map control's drawing into a device context, its visible
// rectangle, and the print manager on images of a given resolution and on PDF files.
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outsidedraw/uPrintManager.h"
#include "outsidedraw/uMapPrint.h"
#include "outside/uComFactory.h"

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_geometry.h>

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Squares kept in memory.
class TSquares : public TComObject, public IMRFeatureSource {
public:
    // Readers look at this list through a plain pointer to the source, so the source must outlive
    // its readers, and squares are best added before reading starts.
    std::vector<std::shared_ptr<OGRPolygon>> Squares;
    // (h, v) is the corner with the smallest coordinates; the first point is repeated at the end
    // to close the ring.
    void Add(double h, double v, double size)
    {
        OGRLinearRing ring;
        ring.addPoint(h, v), ring.addPoint(h + size, v), ring.addPoint(h + size, v + size), ring.addPoint(h, v + size);
        ring.addPoint(h, v);
        auto poly = std::make_shared<OGRPolygon>();
        poly->addRing(&ring);
        Squares.push_back(poly);
    }
    // A cursor over the squares. It stands before the first one until next() is called, and
    // geometry() may be asked only after next() has returned true, since the index is not checked.
    class TReader : public TComObject, public IMRFeatureReader {
    public:
        explicit TReader(const TSquares *s) : S(s) {}
        // The rectangle is not used: a filter only rewinds, and the squares outside it are still
        // returned. Whoever draws from this source has to clip by itself.
        void setSpatialFilter(double, double, double, double) override { I = -1; }
        void clearSpatialFilter() override { I = -1; }
        void reset() override { I = -1; }
        bool next() override { return ++I < qint64(S->Squares.size()); }
        // Record numbers start at 1: the first square has index 0 and number 1.
        qint64 recordNumber() override { return I + 1; }
        const OGRGeometry *geometry() override { return S->Squares[size_t(I)].get(); }
        OleVariant value(const QString &) override { return OleVariant(); }
        QStringList columns() override { return {}; }
        // The box around all squares, whatever filter was set. For an empty source the result is
        // false and the four values mean nothing.
        bool extent(double &hMin, double &vMin, double &hMax, double &vMax) override
        {
            OGREnvelope all;
            for (const auto &s : S->Squares) {
                OGREnvelope e;
                s->getEnvelope(&e);
                all.Merge(e);
            }
            hMin = all.MinX, vMin = all.MinY, hMax = all.MaxX, vMax = all.MaxY;
            return !S->Squares.empty();
        }
        qint64 featureCount() override { return qint64(S->Squares.size()); }
        const TSquares *S;
        qint64 I = -1;
    };
    // Each call makes a reader with a position of its own, so several can run over the same
    // squares.
    ComPtr<IMRFeatureReader> openReader(qint32) override { return ComPtr<IMRFeatureReader>(MakeCom<TReader>(this)); }
};

// A view entry with one square of one colour. Here h comes before v, while the map calls take v
// first: SquareEntry(1000, 2000, 10, ...) has its middle at v 2005, h 1005, the centre most tests
// pass. The colour has red in its lowest byte, so 0x0000FF is found in the image as 0xFF0000.
ComPtr<IViewEntry> SquareEntry(double h, double v, double size, TColor color)
{
    auto source = MakeCom<TSquares>();
    source->Add(h, v, size);
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
    e->setProperty("DataEntry", OleVariant(ComPtr<IUnknown>(source)));
    e->setProperty("Mode1", OleVariant(0));
    e->setProperty("Value1", OleVariant(qint32(color)));
    return e;
}

// The length of the run of pixels of a colour along a row.
int RunAlongRow(const QImage &image, int y, QRgb rgb)
{
    // Counts matching pixels wherever they lie in the row, so the result is a length only where
    // the row crosses one area of that colour. The alpha byte is masked off; rgb must be given
    // without it.
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
        n += (image.pixel(x, y) & 0xFFFFFF) == rgb;
    return n;
}

QImage WhiteImage(int w, int h, double dpi)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // The resolution is stored in whole dots per metre: 96 dpi is 3779.5 and becomes 3780. The
    // drawing reads the device's resolution from here, so it decides how many pixels a millimetre
    // on paper takes.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    return image;
}

// A map control with an empty view collection. Members are destroyed in reverse order, so the
// reference to the collection is released before the control goes.
struct TControl {
    TControl()
    {
        RegisterOutsideDrawServers();
        Ctr.resize(960, 480);
        C = Ctr.Control();
        // The same value that TPrintJob gives its own view transformation; the two have to agree
        // for the tests to share coordinates.
        C->SetProperty(MIRDISPID_COORDORI, OleVariant(4));
        Coll = C->SubObject("ViewColl").query<IViewColl>();
    }
    TMirOcxCtr Ctr;
    IMirOcxCtr *C = nullptr;
    ComPtr<IViewColl> Coll;
};

} // namespace

TEST(MapPrint, DrawingIntoADeviceContextAtTheImagesResolution)
{
    TControl t;
    ASSERT_EQ(t.Coll->Add(-1, SquareEntry(1000, 2000, 10, 0x0000FF)), S_OK);
    // 10 m at 1:1000 is 10 mm: 37.8 pixels at 96 dpi, 75.6 at 192 dpi.
    for (const auto &[dpi, width] : {std::pair{96.0, 38}, std::pair{192.0, 76}}) {
        SCOPED_TRACE(dpi);
        // The square's middle falls on pixel (100, 50). At 192 dpi the square is 76 pixels high
        // and still fits into the 100 rows.
        QImage image = WhiteImage(200, 100, dpi);
        {
            QPainter p(&image);
            EXPECT_EQ(t.C->DrawToDC(1, 7, &p, 2005, 1005, 1000, 0, 0, 200, 100, 200, 100), S_OK);
        }
        // One pixel of tolerance, as the edges seldom fall on pixel borders: 37.8 may come out as
        // 37, 38 or 39.
        EXPECT_NEAR(RunAlongRow(image, 50, 0xFF0000u), width, 1);
        EXPECT_EQ(image.pixel(100, 50) & 0xFFFFFF, 0xFF0000u);
    }
    // A drawing rectangle with its origin at (100, 50): the map centre at its middle, nothing outside it.
    QImage image = WhiteImage(300, 200, 96);
    {
        QPainter p(&image);
        // At 1:100 the square is 100 mm or 378 pixels wide, far more than the rectangle of 100 x
        // 50 pixels. It would cover the pixels tested next to the rectangle if the drawing were
        // not clipped.
        EXPECT_EQ(t.C->DrawToDC(1, 8, &p, 2005, 1005, 100, 100, 50, 100, 50, 100, 50), S_OK);
    }
    EXPECT_EQ(image.pixel(150, 75) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(99, 75) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(150, 49) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(150, 100) & 0xFFFFFF, 0xFFFFFFu);

    // Bad requests draw nothing.
    QPainter p(&image);
    // Each call spoils one thing in a request like the first one of this test: the painter, the
    // scale, the width, then the centre.
    EXPECT_EQ(t.C->DrawToDC(1, 9, nullptr, 2005, 1005, 1000, 0, 0, 200, 100, 200, 100), E_POINTER);
    EXPECT_EQ(t.C->DrawToDC(1, 9, &p, 2005, 1005, 0, 0, 0, 200, 100, 200, 100), E_INVALIDARG);
    EXPECT_EQ(t.C->DrawToDC(1, 9, &p, 2005, 1005, 1000, 0, 0, 0, 100, 0, 100), E_INVALIDARG);
    EXPECT_EQ(t.C->DrawToDC(1, 9, &p, qQNaN(), 1005, 1000, 0, 0, 200, 100, 200, 100), E_INVALIDARG);
}

TEST(MapPrint, VisibleRectangleAndItsConversionToTheWindowsSystem)
{
    TControl t;
    double v = 0, h = 0, vs = 0, hs = 0;
    // An empty collection has no extent, which is a failure and not an empty rectangle.
    EXPECT_EQ(t.C->GetVisibleRect(v, h, vs, hs), E_FAIL);
    ASSERT_EQ(t.Coll->Add(-1, SquareEntry(1000, 2000, 10, 0x0000FF)), S_OK);
    ASSERT_EQ(t.Coll->Add(-1, SquareEntry(1100, 2050, 20, 0x00FF00)), S_OK);
    ASSERT_EQ(t.C->GetVisibleRect(v, h, vs, hs), S_OK);
    // The box around both squares: v from 2000 to 2070 and h from 1000 to 1120, given as the
    // smallest corner and the sizes.
    EXPECT_DOUBLE_EQ(v, 2000);
    EXPECT_DOUBLE_EQ(h, 1000);
    EXPECT_DOUBLE_EQ(vs, 70);
    EXPECT_DOUBLE_EQ(hs, 120);
    auto trf = t.C->SubObject("ViewTrf").query<IViewTrf>();
    ASSERT_TRUE(trf);
    // The arguments are read and written. No coordinate system is set here, so the numbers must
    // come back unchanged.
    EXPECT_EQ(trf->ChangeBasicToGeoRect(v, h, vs, hs), S_OK);
    EXPECT_DOUBLE_EQ(v, 2000);
    EXPECT_DOUBLE_EQ(h, 1000);
    EXPECT_DOUBLE_EQ(vs, 70);
    EXPECT_DOUBLE_EQ(hs, 120);
    // A hidden entry no longer counts.
    t.Coll->Item(OleVariant(1))->setProperty("Shown", OleVariant(false));
    // What is left is 10 wide, the first square. Item(1) was thus the second: positions count from
    // 0.
    ASSERT_EQ(t.C->GetVisibleRect(v, h, vs, hs), S_OK);
    EXPECT_DOUBLE_EQ(hs, 10);
}

namespace {

// A print manager made by its ProgID and given what the map window gives it, for a device of w x h pixels showing
// the extent centred on (v, h).
struct TPrintJob {
    // The control's collection is shared with the print manager, so entries a test adds through
    // Coll later are printed. The view transformation is a separate object. The manager keeps the
    // painter's address, so the painter has to be declared before the job.
    TPrintJob(QPainter &painter, int w, int h, double v, double hc, qint32 scale)
    {
        RegisterOutsideDrawServers();
        PM = ComClassCreator(PROGID_PRINTMANAGER)().query<IMRPrintManager>();
        Trf = ComClassCreator("MRRastersMan.ViewTrfObj")().query<IViewTrf>();
        Coll = C.Coll;
        Trf->setCoordOri(4);
        // 100 x 100 map units around the centre: for (2005, 1005) v runs from 1955 to 2055. This
        // extent decides the size only when the scale is 0.
        EXPECT_EQ(Trf->SetupDevice(v - 50, hc - 50, 100, 100, w, h), S_OK);
        EXPECT_EQ(PM->setKernel(OleVariant()), S_OK);
        EXPECT_EQ(PM->setViewColl(OleVariant(ComPtr<IUnknown>(Coll))), S_OK);
        EXPECT_EQ(PM->setViewTrf(OleVariant(ComPtr<IUnknown>(Trf))), S_OK);
        PM->setDC(&painter);
        PM->setRelScale(1);
        PM->setScale(scale);
        EXPECT_EQ(PM->setParam(1, -1), S_OK);
        EXPECT_EQ(PM->setParam(2, -1), S_OK);
        EXPECT_EQ(PM->setParam(3, 1), S_OK);
    }
    TControl C;
    ComPtr<IMRPrintManager> PM;
    ComPtr<IViewTrf> Trf;
    ComPtr<IViewColl> Coll;
};

} // namespace

TEST(MapPrint, PrintManagerDrawsAtTheScaleAndTheDevicesResolution)
{
    QImage page = WhiteImage(600, 400, 600);
    QPainter painter(&page);
    TPrintJob job(painter, 600, 400, 2005, 1005, 1000);
    ASSERT_TRUE(job.PM);
    ASSERT_EQ(job.Coll->Add(-1, SquareEntry(1000, 2000, 10, 0x0000FF)), S_OK);
    // A second collection drawn above: a green square over the red one's right half.
    ComPtr<IViewColl> above = MakeCom<TViewColl>();
    ASSERT_EQ(above->Add(-1, SquareEntry(1005, 2000, 5, 0x00FF00)), S_OK);
    EXPECT_EQ(job.PM->setViewColl2(OleVariant(ComPtr<IUnknown>(above))), S_OK);
    EXPECT_EQ(job.PM->draw(), 0);
    EXPECT_EQ(job.PM->status(), 0);
    painter.end();
    // 10 mm at 600 dpi: 236 pixels, its right half green.
    EXPECT_NEAR(RunAlongRow(page, 250, 0xFF0000u) + RunAlongRow(page, 250, 0x00FF00u), 236, 1);
    // The page's middle is column 300, row 200. The green square covers h 1005 to 1010 and v 2000
    // to 2005, which is columns 300 to 418 and rows 200 to 318, as v grows upwards. Row 250
    // crosses both colours; a row above 200 would find red alone.
    EXPECT_NEAR(RunAlongRow(page, 250, 0x00FF00u), 118, 1);
    EXPECT_EQ(page.pixel(250, 250) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(page.pixel(350, 250) & 0xFFFFFF, 0x00FF00u);
}

TEST(MapPrint, PrintManagerFailuresAndTheirStatus)
{
    QImage page = WhiteImage(100, 100, 96);
    QPainter painter(&page);
    TPrintJob job(painter, 100, 100, 2005, 1005, 1000);
    // Wrong objects are refused.
    EXPECT_EQ(job.PM->setViewColl(OleVariant(ComPtr<IUnknown>(job.Trf))), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(job.PM->setViewTrf(OleVariant(42)), DISP_E_TYPEMISMATCH);
    // Parameters 1 to 3 are accepted in TPrintJob; number 4 is refused.
    EXPECT_EQ(job.PM->setParam(4, 0), E_INVALIDARG);
    struct TCase { const char *What; qint32 Code; } cases[] = {
        {"no device", PRINT_E_NO_DEVICE}, {"no view transformation", PRINT_E_NO_VIEWTRF},
        {"no collection", PRINT_E_NO_COLLECTION}, {"no scale", PRINT_E_BAD_VIEW}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        // Every case starts from a complete job and takes away what it names, so the code can come
        // from that alone.
        TPrintJob j(painter, 100, 100, 2005, 1005, 1000);
        if (c.Code == PRINT_E_NO_DEVICE)
            j.PM->setDC(nullptr);
        if (c.Code == PRINT_E_NO_VIEWTRF)
            j.PM->setViewTrf(OleVariant::Null());
        if (c.Code == PRINT_E_NO_COLLECTION)
            j.PM->setViewColl(OleVariant::Null());
        // Two things have to be missing: with a scale of 0 the manager falls back on the extent of
        // the view transformation, so that one must have no device either. The end of this test
        // shows that a scale of 0 alone is accepted.
        if (c.Code == PRINT_E_BAD_VIEW) {
            j.PM->setScale(0);
            j.Trf = ComClassCreator("MRRastersMan.ViewTrfObj")().query<IViewTrf>(); // no device set up
            j.PM->setViewTrf(OleVariant(ComPtr<IUnknown>(j.Trf)));
        }
        EXPECT_EQ(j.PM->draw(), c.Code);
        EXPECT_EQ(j.PM->status(), c.Code);
        EXPECT_FALSE(j.PM->statusText().isEmpty());
    }
    // Without a scale the view transformation's extent fills the device; a success clears the status.
    job.PM->setScale(0);
    ASSERT_EQ(job.Coll->Add(-1, SquareEntry(1000, 2000, 10, 0x0000FF)), S_OK);
    EXPECT_EQ(job.PM->draw(), 0);
    EXPECT_EQ(job.PM->status(), 0);
    painter.end();
    // Exactly 10, without tolerance: one unit is one pixel and the extent starts at h 955, so the
    // edges lie on the pixel borders 45 and 55.
    EXPECT_EQ(RunAlongRow(page, 50, 0xFF0000u), 10); // 100 m on 100 pixels
}

TEST(MapPrint, PrintManagerMakesOnePdfPage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("map.pdf");
    {
        // The job, the painter and the writer are destroyed in that order at the end of the block,
        // which completes the file before it is read below. Page size and resolution are set
        // before the painter starts, so that they hold for the first page.
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(600);
        QPainter painter(&pdf);
        // A painter does not start on a writer that cannot open its file.
        ASSERT_TRUE(painter.isActive());
        const int w = pdf.width(), h = pdf.height();
        TPrintJob job(painter, w, h, 2005, 1005, 1000);
        ASSERT_EQ(job.Coll->Add(-1, SquareEntry(1000, 2000, 10, 0x0000FF)), S_OK);
        EXPECT_EQ(job.PM->draw(), 0);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // Counts page objects. The part in brackets at the end leaves out /Pages, the node that lists
    // them. Latin-1 turns each byte into one character, so the binary parts of the file do no
    // harm.
    EXPECT_EQ(QString::fromLatin1(pdf).count(QRegularExpression("/Type\\s*/Page(?![s])")), 1);
}

// A page finer and larger than any window: a raster its georeference turns is warped in tiles, at the page's
// resolution where that is coarse enough and in cells of a few device pixels on a printer's fine page, and lies
// where GDAL's warper puts it into the page's pixel grid.
TEST(MapPrint, ATurnedRasterOnALargePageIsWarpedInTilesWhereTheWarperPutsIt)
{
    RegisterOutsideDrawServers();
    GDALAllRegister();
    QTemporaryDir dir;
    const QString path = dir.filePath("turned.tif");
    const int rw = 60, rh = 40;
    // The raster measures 3000 x 2000 units. Its corners lie near (1000, 5000), (3866, 4113),
    // (3275, 2203) and (409, 3089) in h and v, so no side is parallel to the page and the left
    // corner hangs over the page's edge.
    const double angle = 0.3, cell = 50;
    // Cells of 50 units turned by 0.3 rad about the upper left corner, in plain numbers (no system).
    const double gt[6] = {1000, cell * std::cos(angle), -cell * std::sin(angle),
                          5000, -cell * std::sin(angle), -cell * std::cos(angle)};
    {
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        // The dataset is closed at the end of the block, which writes the file before the view
        // entry opens it by its path.
        GDALDatasetUniquePtr ds(driver->Create(path.toUtf8().constData(), rw, rh, 3, GDT_Byte, nullptr));
        ds->SetGeoTransform(const_cast<double *>(gt));
        for (int b = 1; b <= 3; ++b) {
            std::vector<GByte> cells(size_t(rw) * rh);
            // Blocks of 10 x 10 cells, each with its own colour: red goes from 20 to 220 in steps
            // of 40, green from 10 to 190 in steps of 60. A shifted, mirrored or turned picture
            // therefore differs from the reference. Blue is 90 throughout, so no cell looks like
            // the white page.
            for (int y = 0; y < rh; ++y)
                for (int x = 0; x < rw; ++x)
                    cells[size_t(y) * rw + x] = GByte(b == 1 ? 20 + (x / 10) * 40 : b == 2 ? 10 + (y / 10) * 60 : 90);
            ASSERT_EQ(ds->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, rw, rh, cells.data(), rw, rh, GDT_Byte, 0, 0),
                      CE_None);
        }
    }
    ComPtr<IViewColl> coll = MakeCom<TViewColl>();
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(VIEWKIND_RASTER));
    e->setProperty("DataEntry", OleVariant(path));
    ASSERT_EQ(coll->Add(-1, e), S_OK);

    const int w = 4000, h = 3000; // more than a window's picture: warped in tiles
    struct TCase {
        double Ppi;
        int EqualPercent; // of the pixels the raster covers
    } cases[] = {{96, 98}, {600, 85}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Ppi);
        TMapPrintView request;
        request.CentreH = 2700, request.CentreV = 3700;
        // On paper a unit takes 1 / Scale metres, which is 0.0254 / Ppi, one device pixel. The
        // raster thus covers the same pixels at both resolutions, and only the way it is warped
        // can differ.
        request.Scale = c.Ppi / 0.0254; // one unit a device pixel
        request.Target = QRect(0, 0, w, h);
        request.Ppi = c.Ppi;
        TViewGeometry view;
        // The geometry of the same request gives the reference its pixel grid below.
        ASSERT_TRUE(MapPrintGeometry(request, c.Ppi, view));
        QImage page = WhiteImage(w, h, c.Ppi);
        {
            QPainter painter(&page);
            ASSERT_EQ(DrawViewCollections(painter, request, coll.get(), nullptr), S_OK);
        }
        // The reference: the warper into the page's pixel grid.
        double v0, h0, v1, h1;
        view.PixelToMap(0, 0, v0, h0);
        view.PixelToMap(w, h, v1, h1);
        GDALDatasetUniquePtr ref(GetGDALDriverManager()->GetDriverByName("MEM")->Create("", w, h, 4, GDT_Byte, nullptr));
        // The page's grid as a geotransform. The last number is negative, since v falls from the
        // top row to the bottom one.
        double dgt[6] = {h0, (h1 - h0) / w, 0, v0, 0, (v1 - v0) / h};
        ref->SetGeoTransform(dgt);
        // Together with -dstalpha this makes the fourth band record where the raster lies: 0 means
        // not covered.
        ref->GetRasterBand(4)->SetColorInterpretation(GCI_AlphaBand);
        GDALDatasetH in = GDALOpen(path.toUtf8().constData(), GA_ReadOnly);
        CPLStringList args;
        // The nearest cell, without blending: the reference then holds only colours of the raster,
        // and pixels can be compared for equality.
        for (const char *a : {"-r", "near", "-dstalpha", "-q"})
            args.AddString(a);
        GDALWarpAppOptions *options = GDALWarpAppOptionsNew(args.List(), nullptr);
        int usage = 0;
        // Warps into the existing dataset, so no path is given and ref stays the owner of the
        // result.
        ASSERT_TRUE(GDALWarp(nullptr, GDALDataset::ToHandle(ref.get()), 1, &in, options, &usage));
        GDALWarpAppOptionsFree(options);
        GDALClose(in);
        std::vector<GByte> bands[4];
        for (int b = 0; b < 4; ++b) {
            bands[b].resize(size_t(w) * h);
            ASSERT_EQ(ref->GetRasterBand(b + 1)->RasterIO(GF_Read, 0, 0, w, h, bands[b].data(), w, h, GDT_Byte, 0, 0),
                      CE_None);
        }
        qint64 covered = 0, equal = 0, outsideInked = 0;
        // Every second pixel in both directions, a quarter of the page, to save time.
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 2) {
                const size_t i = size_t(y) * w + x;
                const QRgb drawn = page.pixel(x, y) & 0xFFFFFF;
                if (!bands[3][i]) {
                    // Well away from the raster the page stays white.
                    bool near = false;
                    // Looks at 25 points up to 6 pixels away in steps of 3. Ink this close to the
                    // raster is accepted, as the drawing may place an edge slightly differently
                    // from the warper.
                    for (int d = -6; d <= 6 && !near; d += 3)
                        for (int k = -6; k <= 6 && !near; k += 3) {
                            // Kept inside the page, where the bands have values.
                            const int xx = std::clamp(x + d, 0, w - 1), yy = std::clamp(y + k, 0, h - 1);
                            near = bands[3][size_t(yy) * w + xx] != 0;
                        }
                    outsideInked += !near && drawn != 0xFFFFFFu;
                    continue;
                }
                ++covered;
                equal += drawn == (qRgb(bands[0][i], bands[1][i], bands[2][i]) & 0xFFFFFFu);
            }
        // The raster has 6 million pixels at one unit each, so at most 1.5 million are sampled.
        // The check makes sure that the percentage below rests on a large part of them.
        ASSERT_GT(covered, 500000);
        EXPECT_GE(equal * 100, covered * c.EqualPercent) << equal << " of " << covered;
        EXPECT_EQ(outsideInked, 0);
    }
}

// The print manager tells its progress function how far it is and stops when the function says so.
TEST(MapPrint, PrintManagerReportsProgressAndStopsWhenAsked)
{
    QImage page = WhiteImage(400, 400, 300);
    QPainter painter(&page);
    TPrintJob job(painter, 400, 400, 2005, 1005, 1000);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(job.Coll->Add(-1, SquareEntry(1000 + 10 * i, 2000, 8, 0x0000FF)), S_OK);
    QList<double> seen;
    // The result answers whether to stop: false goes on.
    job.PM->setProgress([&](double Done) {
        seen << Done;
        return false;
    });
    EXPECT_EQ(job.PM->draw(), 0);
    ASSERT_FALSE(seen.isEmpty());
    // The last report is exactly 1, the end of the work. The order check allows equal values to
    // follow each other.
    EXPECT_EQ(seen.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Stopped at once: nothing drawn, the result and status say so.
    page.fill(Qt::white);
    // Takes the place of the first function and asks to stop at its first call.
    job.PM->setProgress([](double) { return true; });
    EXPECT_EQ(job.PM->draw(), PRINT_E_CANCELLED);
    EXPECT_EQ(job.PM->status(), PRINT_E_CANCELLED);
    painter.end();
    // Row 200 is the middle of the page at v 2005 and crosses the squares, so a drawing that went
    // on would leave red here. The page was cleared above because the first drawing had painted
    // it.
    EXPECT_EQ(RunAlongRow(page, 200, 0xFF0000u), 0);
}
