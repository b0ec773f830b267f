// The map control: the view geometry and its events, the view collection, vector and raster drawing, cancelling.
#include "MapLogCapture.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outside/uComFactory.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "symbolmodel/uSymObjects8.h"
#include "platform/uMessageBus.h"
#include "support/DataFixtures.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Records the control's events; answers Abort 1 to TestAbortDraw when asked.
class TRecordingSink : public TComObject, public IMirOcxEvents {
public:
    void Invoke(qint32 dispId, QList<OleVariant> &args) override
    {
        Events.append(dispId);
        if (dispId == MIREVENT_AFTERCHANGEVIEW)
            LastView = args;
        if (dispId == MIREVENT_AFTERSCROLL)
            LastScroll = args;
        if (dispId == MIREVENT_TESTABORTDRAW && AbortOnTest)
            args[1] = OleVariant(1);
    }
    qint32 CountOf(qint32 dispId) const { return qint32(Events.count(dispId)); }
    QList<qint32> Events;
    QList<OleVariant> LastView, LastScroll;
    bool AbortOnTest = false;
};

// Features kept in memory: areas, lines or points with a "COLOR" column.
class TMemSource : public TComObject, public IMRFeatureSource {
public:
    struct TFeature {
        std::shared_ptr<OGRGeometry> Geometry;
        qint64 Color = 0;
        double Angle = 0; // the "ANGLE" column
    };
    std::vector<TFeature> Features;
    void AddSquare(double h, double v, double size, qint64 color)
    {
        auto ring = std::make_unique<OGRLinearRing>();
        ring->addPoint(h, v);
        ring->addPoint(h + size, v);
        ring->addPoint(h + size, v + size);
        ring->addPoint(h, v + size);
        ring->addPoint(h, v);
        auto poly = std::make_shared<OGRPolygon>();
        poly->addRingDirectly(ring.release());
        Features.push_back({poly, color});
    }
    void AddLine(double h1, double v1, double h2, double v2, qint64 color)
    {
        auto line = std::make_shared<OGRLineString>();
        line->addPoint(h1, v1);
        line->addPoint(h2, v2);
        Features.push_back({line, color});
    }

    class TReader : public TComObject, public IMRFeatureReader {
    public:
        explicit TReader(const TMemSource *s) : S(s) {}
        void setSpatialFilter(double, double, double, double) override { reset(); }
        void clearSpatialFilter() override { reset(); }
        void reset() override { I = -1; }
        bool next() override { return ++I < qint64(S->Features.size()); }
        qint64 recordNumber() override { return I + 1; }
        const OGRGeometry *geometry() override { return S->Features[I].Geometry.get(); }
        OleVariant value(const QString &column) override
        {
            if (column.compare("ANGLE", Qt::CaseInsensitive) == 0)
                return OleVariant(S->Features[I].Angle);
            return column.compare("COLOR", Qt::CaseInsensitive) == 0 ? OleVariant(S->Features[I].Color) : OleVariant();
        }
        QStringList columns() override { return {"COLOR", "ANGLE"}; }
        bool extent(double &hMin, double &vMin, double &hMax, double &vMax) override
        {
            OGREnvelope all;
            for (const auto &f : S->Features) {
                OGREnvelope e;
                f.Geometry->getEnvelope(&e);
                all.Merge(e);
            }
            hMin = all.MinX, vMin = all.MinY, hMax = all.MaxX, vMax = all.MaxY;
            return !S->Features.empty();
        }
        qint64 featureCount() override { return qint64(S->Features.size()); }
        const TMemSource *S;
        qint64 I = -1;
    };
    ComPtr<IMRFeatureReader> openReader(qint32) override { return ComPtr<IMRFeatureReader>(MakeCom<TReader>(this)); }
};

// The geometry the acceptance numbers are given for: 960 x 480 at 96 dpi, orientation 4.
struct TControlFixture {
    TControlFixture()
    {
        RegisterOutsideDrawServers();
        Ctr.resize(960, 480);
        Ctr.SetPpi(96);
        C = Ctr.Control();
        C->SetProperty(MIRDISPID_COORDORI, OleVariant(4));
        Sink = MakeCom<TRecordingSink>();
        qint32 cookie = 0;
        EXPECT_EQ(C->Advise(DIID_IMirOcxEvents, ComPtr<IMirOcxEvents>(Sink), cookie), S_OK);
        Coll = C->SubObject("ViewColl").query<IViewColl>();
    }
    // Redraws and waits until every BeforeDraw has its AfterDraw.
    QImage Draw()
    {
        EXPECT_EQ(C->Redraw(1), S_OK);
        QElapsedTimer t;
        t.start();
        while ((Ctr.Drawing() || Sink->CountOf(MIREVENT_BEFOREDRAW) != Sink->CountOf(MIREVENT_AFTERDRAW)) &&
               t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(Sink->CountOf(MIREVENT_BEFOREDRAW), Sink->CountOf(MIREVENT_AFTERDRAW));
        return Ctr.Bitmap();
    }
    ComPtr<IViewEntry> AddVector(const ComPtr<TMemSource> &source, qint32 mode1, const OleVariant &value1)
    {
        auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
        e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
        e->setProperty("DataEntry", OleVariant(ComPtr<IUnknown>(source)));
        e->setProperty("Mode1", OleVariant(mode1));
        e->setProperty("Value1", value1);
        EXPECT_EQ(Coll->Add(1000000, e), S_OK);
        return e;
    }
    QRgb At(const QImage &image, double v, double h)
    {
        auto trf = C->SubObject("ViewTrf").query<IViewTrf>();
        double x = 0, y = 0;
        trf->TrfGeoScr(v, h, x, y);
        return image.pixel(int(x), int(y)) & 0xFFFFFF;
    }

    TMirOcxCtr Ctr;
    IMirOcxCtr *C = nullptr;
    ComPtr<TRecordingSink> Sink;
    ComPtr<IViewColl> Coll;
};

double Extent(IMirOcxCtr *c, int which)
{
    double e[4];
    c->GetExtent(e[0], e[1], e[2], e[3]);
    return e[which];
}

} // namespace

TEST(MapControl, ViewGeometryScaleAndZoom)
{
    TControlFixture f;
    ASSERT_EQ(f.C->SetExtent(1000, 2000, 1270, 2540, 0), S_OK);
    ASSERT_EQ(f.Sink->CountOf(MIREVENT_BEFORECHANGEVIEW), 1);
    ASSERT_EQ(f.Sink->LastView.size(), 4);
    EXPECT_DOUBLE_EQ(f.Sink->LastView[0].AsDouble(), 1000);
    EXPECT_DOUBLE_EQ(f.Sink->LastView[1].AsDouble(), 2000);
    EXPECT_DOUBLE_EQ(f.Sink->LastView[2].AsDouble(), 1270);
    EXPECT_DOUBLE_EQ(f.Sink->LastView[3].AsDouble(), 2540);
    EXPECT_EQ(f.C->Scale(), 10000);
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_BEFOREDRAW), 0); // mode 0 does not redraw

    // Pixels from the upper-left corner; V grows upwards for orientation 4.
    double v = 0, h = 0;
    ASSERT_EQ(f.C->PixelToMap(0, 0, v, h), S_OK);
    EXPECT_DOUBLE_EQ(h, 2000);
    EXPECT_DOUBLE_EQ(v, 2270);
    ASSERT_EQ(f.C->PixelToMap(960, 480, v, h), S_OK);
    EXPECT_DOUBLE_EQ(h, 4540);
    EXPECT_DOUBLE_EQ(v, 1000);

    ASSERT_EQ(f.C->ZoomToScale(5000, 1635, 3270), S_OK);
    EXPECT_NEAR(Extent(f.C, 3), 1270, 1e-9);
    EXPECT_NEAR(Extent(f.C, 1), 3270 - 635, 1e-9);
    EXPECT_EQ(f.C->Scale(), 5000);
    f.C->Redraw(0);

    ASSERT_EQ(f.C->SetExtent(1000, 2000, 2540, 2540, 0), S_OK);
    EXPECT_NEAR(Extent(f.C, 3), 5080, 1e-9); // the whole extent visible, H growing about the centre
    EXPECT_NEAR(Extent(f.C, 0), 1000, 1e-9);

    // A geographic system measures 9e-6 degrees per metre.
    f.C->SetCSCode(OleVariant(4326 + 100000));
    f.C->SetExtent(0, 0, 0.0127 * 9e-6 * 4800, 0.0254 * 9e-6 * 4800, 0);
    EXPECT_EQ(f.C->Scale(), 480);
}

TEST(MapControl, OrientationsOfTheAxes)
{
    struct TCase { qint32 Ori; double H, V; };
    // Pixel (0, 0) of the extent (VMin 0, HMin 0, 480, 960) on 960 x 480.
    const TCase cases[] = {{0, 960, 480}, {1, 0, 0}, {2, 0, 0}, {3, 960, 480}, {4, 0, 480}, {5, 0, 480}};
    for (const TCase &c : cases) {
        TControlFixture f;
        f.C->SetProperty(MIRDISPID_COORDORI, OleVariant(c.Ori));
        ASSERT_EQ(f.C->SetExtent(0, 0, 480, 960, 0), S_OK);
        double v = 0, h = 0;
        f.C->PixelToMap(0, 0, v, h);
        EXPECT_DOUBLE_EQ(h, c.H) << c.Ori;
        EXPECT_DOUBLE_EQ(v, c.V) << c.Ori;
    }
}

TEST(MapControl, BadExtentsLeaveTheViewUnchanged)
{
    TControlFixture f;
    ASSERT_EQ(f.C->SetExtent(1000, 2000, 1270, 2540, 0), S_OK);
    const qint32 events = qint32(f.Sink->Events.size());
    const double nan = std::nan("");
    const double bad[][4] = {{0, 0, 0, 10}, {0, 0, 10, -1}, {nan, 0, 10, 10}, {0, 0, nan, 10}, {0, 0, 10, INFINITY}};
    for (const auto &b : bad)
        EXPECT_EQ(f.C->SetExtent(b[0], b[1], b[2], b[3], 1), E_INVALIDARG);
    EXPECT_EQ(f.C->ZoomToScale(0, 0, 0), E_INVALIDARG);
    EXPECT_EQ(f.Sink->Events.size(), events);
    EXPECT_DOUBLE_EQ(Extent(f.C, 3), 2540);

    // A client of size 0 converts nothing.
    TMirOcxCtr empty;
    empty.resize(0, 0);
    double v, h;
    EXPECT_EQ(empty.Control()->PixelToMap(1, 1, v, h), E_INVALIDARG);
    EXPECT_EQ(empty.Control()->SetExtent(0, 0, 10, 10, 0), E_INVALIDARG);
    // A property of the wrong type.
    EXPECT_EQ(f.C->SetProperty(MIRDISPID_COORDORI, OleVariant("four")), DISP_E_TYPEMISMATCH);
    OleVariant ori;
    f.C->GetProperty(MIRDISPID_COORDORI, ori);
    EXPECT_EQ(ori.AsInteger(), 4);
}

TEST(MapControl, SubObjectsAndLateBoundCalls)
{
    TControlFixture f;
    for (const char *name : {"ViewTrf", "ViewColl", "DynaColl", "RasterMgr"})
        EXPECT_TRUE(f.C->SubObject(name)) << name;
    OleVariant coll;
    ASSERT_EQ(f.C->GetProperty(MIRDISPID_VIEWCOLL, coll), S_OK);
    EXPECT_TRUE(coll.IsInterface());
    auto trf = ComClassCreator("MRRastersMan.ViewTrfObj")().query<IViewTrf>();
    ASSERT_TRUE(trf);
    ASSERT_EQ(trf->SetupDevice(1000, 2000, 1270, 2540, 960, 480), S_OK);
    EXPECT_EQ(trf->GetScale(96), 10000);
    OleVariant r;
    ASSERT_EQ(trf->Invoke("TrfGeoScr", {OleVariant(1000.0), OleVariant(2000.0)}, r), S_OK);
    EXPECT_DOUBLE_EQ(r.GetElement(0).AsDouble(), 0);
    EXPECT_DOUBLE_EQ(r.GetElement(1).AsDouble(), 480);
    ASSERT_EQ(trf->Invoke("CSID", {OleVariant(5514)}, r), S_OK);
    ASSERT_EQ(trf->Invoke("CSID", {}, r), S_OK);
    EXPECT_EQ(r.AsInteger(), 5514);
    EXPECT_EQ(trf->SetupDevice(0, 0, 1, 1, 0, 0), E_INVALIDARG);
    f.C->SetTag(OleVariant(7));
    EXPECT_EQ(f.C->Tag().AsInteger(), 7);
    qint32 cookie;
    EXPECT_EQ(f.C->Advise("{00000000-0000-0000-0000-000000000000}", ComPtr<IMirOcxEvents>(f.Sink), cookie),
              E_NOINTERFACE);
}

TEST(MapControl, CollectionAddsMovesAndDrawsInOrder)
{
    TControlFixture f;
    auto red = MakeCom<TMemSource>();
    red->AddSquare(0, 0, 100, 0);
    auto blue = MakeCom<TMemSource>();
    blue->AddSquare(0, 0, 100, 0);
    auto a = f.AddVector(red, 0, OleVariant(0x0000FF));
    a->setProperty("Name", OleVariant("red"));
    auto b = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    b->setProperty("DataEntry", OleVariant(ComPtr<IUnknown>(blue)));
    b->setProperty("Mode1", OleVariant(0));
    b->setProperty("Value1", OleVariant(0xFF0000));
    b->setProperty("Name", OleVariant("blue"));
    ASSERT_EQ(f.Coll->Add(-1, b), S_OK);
    EXPECT_EQ(f.Coll->Count(), 2);
    EXPECT_EQ(f.Coll->Item(OleVariant(1)).get(), b.get());
    EXPECT_EQ(f.Coll->Item(OleVariant("RED")).get(), a.get());
    EXPECT_FALSE(f.Coll->Item(OleVariant(2)));

    f.C->SetExtent(-50, -50, 200, 200, 0);
    EXPECT_EQ(f.At(f.Draw(), 50, 50), 0x0000FFu); // the last entry on top

    OleVariant r;
    ASSERT_EQ(f.Coll->Invoke("MoveEntry", {OleVariant(1), OleVariant(-1)}, r), S_OK);
    EXPECT_EQ(f.Coll->Item(OleVariant(0)).get(), b.get());
    f.C->SetProperty(MIRDISPID_DRAWMTD, OleVariant(1)); // shown progressively: the same end result
    EXPECT_EQ(f.At(f.Draw(), 50, 50), 0xFF0000u);
    // Moves past either end stop at that end; an unknown entry is refused.
    EXPECT_EQ(f.Coll->Invoke("MoveEntry", {OleVariant(0), OleVariant(-1)}, r), S_OK);
    EXPECT_EQ(f.Coll->Item(OleVariant(0)).get(), b.get());
    EXPECT_EQ(f.Coll->Invoke("MoveEntry", {OleVariant(0), OleVariant(5)}, r), S_OK);
    EXPECT_EQ(f.Coll->Item(OleVariant(1)).get(), b.get());
    EXPECT_EQ(f.Coll->Invoke("MoveEntry", {OleVariant(7), OleVariant(-1)}, r), DISP_E_BADINDEX);
    ASSERT_EQ(f.Coll->Invoke("Count", {}, r), S_OK);
    EXPECT_EQ(r.AsInteger(), 2);

    EXPECT_EQ(f.Coll->Remove(OleVariant(5)), DISP_E_BADINDEX);
    ASSERT_EQ(f.Coll->Remove(OleVariant("blue")), S_OK);
    EXPECT_EQ(f.Coll->Count(), 1);
    // Fit all: the union of the shown entries.
    ASSERT_EQ(f.C->FitAll(), S_OK);
    EXPECT_NEAR(Extent(f.C, 0), 0, 1e-9);
    EXPECT_NEAR(Extent(f.C, 2), 100, 1e-9);
    f.C->Redraw(0);
}

TEST(MapControl, ConstantColourTransparencyAndScaleLimits)
{
    TControlFixture f;
    f.C->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(0xFFFFFF));
    auto square = MakeCom<TMemSource>();
    square->AddSquare(2000, 1000, 100, 0);
    auto e = f.AddVector(square, 0, OleVariant(0x0000FF));
    f.C->SetExtent(1000, 2000, 1270, 2540, 0); // scale 10000

    QImage image = f.Draw();
    EXPECT_EQ(f.At(image, 1050, 2050), 0xFF0000u);
    EXPECT_EQ(f.At(image, 1200, 2200), 0xFFFFFFu);
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_BEFOREDRAW), f.Sink->CountOf(MIREVENT_AFTERDRAW));

    e->setProperty("Transparency", OleVariant(50));
    const QRgb half = f.At(f.Draw(), 1050, 2050);
    EXPECT_EQ(qRed(half), 255);
    EXPECT_NEAR(qGreen(half), 127, 1);
    EXPECT_NEAR(qBlue(half), 127, 1);
    e->setProperty("Transparency", OleVariant(0));

    e->setProperty("MaxScale", OleVariant(5000));
    EXPECT_EQ(f.At(f.Draw(), 1050, 2050), 0xFFFFFFu);
    f.C->ZoomToScale(5000, 1050, 2050);
    EXPECT_EQ(f.At(f.Draw(), 1050, 2050), 0xFF0000u);
}

TEST(MapControl, BadEntriesDrawNothingAndTheOthersStillDraw)
{
    struct TCase { const char *What; std::function<void(const ComPtr<IViewEntry> &)> Spoil; };
    const TCase cases[] = {
        {"wrong type", [](const ComPtr<IViewEntry> &e) { EXPECT_EQ(e->setProperty("Mode1", OleVariant("x")), DISP_E_TYPEMISMATCH); }},
        {"no data", [](const ComPtr<IViewEntry> &e) { e->setProperty("DataEntry", OleVariant()); }},
        {"transfer of the wrong kind", [](const ComPtr<IViewEntry> &e) {
             e->setProperty("Mode1", OleVariant(7));
             e->setProperty("Value1", OleVariant("COLOR"));
             e->setProperty("Transfer1", OleVariant(ComPtr<IUnknown>(MakeCom<TViewTrf>())));
         }},
        {"a column's mode with a constant", [](const ComPtr<IViewEntry> &e) { e->setProperty("Mode1", OleVariant(1)); }},
    };
    for (const TCase &c : cases) {
        TControlFixture f;
        auto left = MakeCom<TMemSource>();
        left->AddSquare(0, 0, 100, 0);
        auto right = MakeCom<TMemSource>();
        right->AddSquare(200, 0, 100, 0);
        auto bad = f.AddVector(left, 0, OleVariant(0x0000FF));
        f.AddVector(right, 1, OleVariant("COLOR")); // the column used directly: 0, the program's colour code 0, is silver
        c.Spoil(bad);
        f.C->SetExtent(-50, -50, 400, 400, 0);
        const QImage image = f.Draw();
        EXPECT_EQ(f.At(image, 50, 50), 0xFFFFFFu) << c.What;
        EXPECT_EQ(f.At(image, 50, 250), 0xC0C0C0u) << c.What;
    }
}

// A colour mode outside the table of sources draws the layer as a constant: in its value when that is a colour,
// else in the transfer's colour for other values; the log names the layer and the mode once, however often it is
// drawn, and again after the mode was set anew.
TEST(MapControl, AModeOutsideTheTableDrawsAsAConstantWithOneLogLine)
{
    TMapLogCapture log;
    TControlFixture f;
    ComPtr<ITableColorTransferByVariant> colors = CoTableColorTransferByVariant::Create();
    ASSERT_EQ(colors->setValueType(3), S_OK);
    colors->setDefaultColor(0x00FF00); // green
    const struct {
        qint32 Mode;
        OleVariant Value;
        QRgb Expected;
    } cases[] = {{-1, OleVariant(0x0000FF), 0xFF0000u}, {5, OleVariant(0xFF0000), 0x0000FFu},
                 {42, OleVariant("COLOR"), 0x00FF00u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Mode);
        f.Coll->Remove(OleVariant(0));
        auto source = MakeCom<TMemSource>();
        source->AddSquare(0, 0, 100, 3);
        auto e = f.AddVector(source, c.Mode, c.Value);
        e->setProperty("TableName", OleVariant(QStringLiteral("parcels")));
        e->setProperty("Transfer1", OleVariant(ComPtr<IUnknown>(colors)));
        f.C->SetExtent(-50, -50, 400, 400, 0);
        log.Lines.clear();
        EXPECT_EQ(f.At(f.Draw(), 50, 50), c.Expected);
        EXPECT_EQ(f.At(f.Draw(), 50, 50), c.Expected);
        const QStringList lines = log.With(QStringLiteral("\"parcels\""));
        ASSERT_EQ(lines.size(), 1) << log.All().toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("Mode1 %1").arg(c.Mode))) << lines.first().toStdString();
        e->setProperty("Mode1", OleVariant(c.Mode));
        f.Draw();
        EXPECT_EQ(log.With(QStringLiteral("\"parcels\"")).size(), 2);
    }
}

// A colour through a transfer: a value the transfer does not know, or no value because the table lacks the
// column, takes the transfer's colour for other values; the features are drawn, not dropped.
TEST(MapControl, ColoursThroughATransferCoverValuesItDoesNotKnow)
{
    TControlFixture f;
    ComPtr<ITableColorTransferByVariant> colors = CoTableColorTransferByVariant::Create();
    ASSERT_EQ(colors->setValueType(3), S_OK);
    ASSERT_EQ(colors->addEntry(OleVariant(5), 0xFF0000), S_OK); // blue
    colors->setDefaultColor(0x00FF00);                           // green
    auto known = MakeCom<TMemSource>();
    known->AddSquare(0, 0, 100, 5);
    known->AddSquare(200, 0, 100, 7);
    auto missing = MakeCom<TMemSource>();
    missing->AddSquare(0, 200, 100, 5);
    for (const auto &[source, column] : {std::pair{known, "COLOR"}, std::pair{missing, "NO_SUCH_COLUMN"}}) {
        auto e = f.AddVector(source, 7, OleVariant(QString::fromLatin1(column)));
        e->setProperty("Transfer1", OleVariant(ComPtr<IUnknown>(colors)));
    }
    f.C->SetExtent(-50, -50, 400, 400, 0);
    const QImage image = f.Draw();
    EXPECT_EQ(f.At(image, 50, 50), 0x0000FFu);  // 5: its colour
    EXPECT_EQ(f.At(image, 50, 250), 0x00FF00u); // 7: not in the transfer
    EXPECT_EQ(f.At(image, 250, 50), 0x00FF00u); // the column is missing
}

TEST(MapControl, RecordFilterDrawsOnlyItsRecords)
{
    TControlFixture f;
    auto s = MakeCom<TMemSource>();
    s->AddSquare(0, 0, 100, 0);
    s->AddSquare(200, 0, 100, 0);
    auto e = f.AddVector(s, 0, OleVariant(0x00FF00));
    e->setRecordFilter({2});
    f.C->SetExtent(-50, -50, 400, 400, 0);
    const QImage image = f.Draw();
    EXPECT_EQ(f.At(image, 50, 50), 0xFFFFFFu);
    EXPECT_EQ(f.At(image, 50, 250), 0x00FF00u);
}

TEST(MapControl, RasterCellsAtTheirPlaces)
{
    TControlFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath("rgb.tif");
    {
        GDALAllRegister();
        auto *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        std::unique_ptr<GDALDataset> ds(driver->Create(path.toUtf8().constData(), 8, 8, 3, GDT_Byte, nullptr));
        double gt[6] = {0, 10, 0, 80, 0, -10}; // 10 units per cell, upper-left at (0, 80)
        ds->SetGeoTransform(gt);
        for (int b = 1; b <= 3; ++b) {
            std::vector<GByte> data(64);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    data[y * 8 + x] = GByte(b == 1 ? x * 30 : b == 2 ? y * 30 : 7);
            ASSERT_EQ(ds->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, 8, 8, data.data(), 8, 8, GDT_Byte, 0, 0), CE_None);
        }
    }
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(VIEWKIND_RASTER));
    e->setProperty("DataEntry", OleVariant(path));
    f.Coll->Add(-1, e);
    // 1 unit per screen pixel: 10 screen pixels per cell.
    f.C->SetExtent(0, 0, 480, 960, 0);
    const QImage image = f.Draw();
    // Cell (column 3, row 4): H 30..40, V 80-50..80-40.
    EXPECT_EQ(f.At(image, 35, 35), qRgb(3 * 30, 4 * 30, 7) & 0xFFFFFF);
    EXPECT_EQ(f.At(image, 200, 200), 0xFFFFFFu); // outside the raster

    // The transparent colour is not drawn while it is switched on.
    e->setProperty("KDGNumber", OleVariant(1));
    e->setProperty("TransparentColor", OleVariant(qint32(0x07 << 16 | 4 * 30 << 8 | 3 * 30)));
    EXPECT_EQ(f.At(f.Draw(), 35, 35), 0xFFFFFFu);
}

namespace {

// A GeoTIFF of Columns x Rows cells of CellSize units (the upper-left corner at H 0, V Rows x CellSize); Value gives
// each cell's byte of each band. One band of one bit per pixel when Bilevel.
void WriteRasterCells(const QString &path, int Columns, int Rows, double CellSize, int Bands,
                      const std::function<GByte(int x, int y, int band)> &Value, bool Bilevel = false)
{
    GDALAllRegister();
    char **options = Bilevel ? CSLSetNameValue(nullptr, "NBITS", "1") : nullptr;
    std::unique_ptr<GDALDataset> ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        path.toUtf8().constData(), Columns, Rows, Bands, GDT_Byte, options));
    CSLDestroy(options);
    ASSERT_TRUE(ds);
    double gt[6] = {0, CellSize, 0, Rows * CellSize, 0, -CellSize};
    ds->SetGeoTransform(gt);
    for (int b = 1; b <= Bands; ++b) {
        std::vector<GByte> data(size_t(Columns) * Rows);
        for (int y = 0; y < Rows; ++y)
            for (int x = 0; x < Columns; ++x)
                data[size_t(y) * Columns + x] = Value(x, y, b);
        ASSERT_EQ(ds->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, Columns, Rows, data.data(), Columns, Rows, GDT_Byte,
                                                 0, 0),
                  CE_None);
    }
}

ComPtr<IViewEntry> AddRasterEntry(TControlFixture &f, const QString &path,
                                  const QList<QPair<const char *, OleVariant>> &properties = {})
{
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(VIEWKIND_RASTER));
    e->setProperty("DataEntry", OleVariant(path));
    for (const auto &[name, value] : properties)
        EXPECT_EQ(e->setProperty(name, value), S_OK) << name;
    f.Coll->Add(-1, e);
    return e;
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

// What the raster pages of the layer dialog store reaches the drawing: the raster's transparency (Value1), a tint
// (Mode1, a Windows colour) with its gamma (Mode2), the gamma alone, while the label's own transparency flag
// (Transparency) leaves the pixels as they are.
TEST(MapControl, RasterTransparencyTintAndGammaOfTheLayer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cells.tif");
    WriteRasterCells(path, 8, 8, 10, 3, [](int x, int y, int band) {
        return GByte(band == 1 ? x * 30 : band == 2 ? y * 30 : 7);
    });
    const struct {
        const char *What;
        QList<QPair<const char *, OleVariant>> Properties;
        QRgb Expected;
    } cases[] = {
        {"own colours", {{"Mode1", OleVariant(-1)}, {"Value1", OleVariant(0)}}, qRgb(90, 120, 7)},
        {"the label's transparency flag", {{"Transparency", OleVariant(true)}}, qRgb(90, 120, 7)},
        {"half transparent over white", {{"Value1", OleVariant(50)}}, qRgb(172, 187, 131)},
        {"gamma 2 of its own colours", {{"Mode1", OleVariant(-1)}, {"Mode2", OleVariant(2.0)}}, qRgb(151, 175, 42)},
        // Luminance 98 in red: the colour differences of red at that luminance.
        {"red tint", {{"Mode1", OleVariant(0x0000FF)}, {"Mode2", OleVariant(1.0)}}, qRgb(255, 22, 22)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        TControlFixture f;
        AddRasterEntry(f, path, c.Properties);
        f.C->SetExtent(0, 0, 480, 960, 0);
        // Cell (column 3, row 4): H 30..40, V 30..40.
        const QRgb got = f.At(f.Draw(), 35, 35);
        EXPECT_TRUE(Near(got, c.Expected & 0xFFFFFF, 1))
            << std::hex << got << " expected " << (c.Expected & 0xFFFFFF);
    }
}

// A bi-level raster draws its set (black) pixels in the layer's colour (Mode1) and lets the others show what lies
// below; the edge (Value2 1 with the raster, 2 alone) outlines the raster in its colour (Mode3) with its line symbol
// (Value3, here the standard library's solid line 1), and an edge symbol of -1 draws none.
TEST(MapControl, BilevelColourAndTheRastersEdge)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bits.tif");
    // 8 x 8 cells of 10 units: the left half black, the right half white.
    WriteRasterCells(path, 8, 8, 10, 1, [](int x, int, int) { return GByte(x < 4 ? 0 : 1); }, true);
    const QRgb red = qRgb(255, 0, 0) & 0xFFFFFF, white = 0xFFFFFF;
    // The edge's colour within a pixel of the raster's right side (H 80) at V 40 (the line symbol's edges smoothed).
    const auto edgeAt = [](TControlFixture &f, const QImage &image) {
        for (const double h : {79.0, 79.5, 80.0, 80.5, 81.0}) {
            const QRgb c = f.At(image, 40, h);
            if (qGreen(c) > 200 && qRed(c) < 100 && qBlue(c) < 100)
                return true;
        }
        return false;
    };
    const struct {
        const char *What;
        QList<QPair<const char *, OleVariant>> Properties;
        QRgb Black, White;
        bool Edge;
    } cases[] = {
        {"black without a colour", {{"Mode1", OleVariant(-1)}}, 0, white, false},
        {"red, no edge", {{"Mode1", OleVariant(0x0000FF)}, {"Value2", OleVariant(0)}}, red, white, false},
        {"red with its edge",
         {{"Mode1", OleVariant(0x0000FF)}, {"Value2", OleVariant(1)}, {"Mode3", OleVariant(0x00FF00)},
          {"Value3", OleVariant(1)}},
         red, white, true},
        {"the edge alone",
         {{"Mode1", OleVariant(0x0000FF)}, {"Value2", OleVariant(2)}, {"Mode3", OleVariant(0x00FF00)},
          {"Value3", OleVariant(1)}},
         white, white, true},
        {"an edge without a line symbol",
         {{"Mode1", OleVariant(0x0000FF)}, {"Value2", OleVariant(1)}, {"Mode3", OleVariant(0x00FF00)},
          {"Value3", OleVariant(-1)}},
         red, white, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        TControlFixture f;
        AddRasterEntry(f, path, c.Properties);
        f.C->SetExtent(-20, -20, 480, 960, 0);
        const QImage image = f.Draw();
        EXPECT_EQ(f.At(image, 45, 15), c.Black);
        EXPECT_EQ(f.At(image, 45, 65), c.White);
        EXPECT_EQ(edgeAt(f, image), c.Edge);
    }
}

// A raster's edge in its line symbol (Value3, a line of the standard library) is the line the symbol painter draws
// along the raster's outline, not the thin line a number the library lacks gives.
TEST(MapControl, TheRastersEdgeInItsLineSymbol)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bits.tif");
    WriteRasterCells(path, 8, 8, 10, 1, [](int x, int, int) { return GByte(x < 4 ? 0 : 1); }, true);
    const auto edgeAlone = [&](const OleVariant &symbol, qint32 &scale, qint32 &relScale, QPolygonF &outline) {
        TControlFixture f;
        f.C->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(0xFFFFFF));
        f.C->SetProperty(MIRDISPID_RELSCALE, OleVariant(2000));
        AddRasterEntry(f, path, {{"Value2", OleVariant(2)}, {"Mode3", OleVariant(0x00FF00)}, {"Value3", symbol}});
        f.C->SetExtent(-20, -20, 480, 960, 0);
        const QImage image = f.Draw();
        scale = f.C->Scale();
        relScale = 2000;
        auto trf = f.C->SubObject("ViewTrf").query<IViewTrf>();
        outline.clear();
        for (const auto &[h, v] : {std::pair{0.0, 0.0}, std::pair{80.0, 0.0}, std::pair{80.0, 80.0}, std::pair{0.0, 80.0},
                                   std::pair{0.0, 0.0}}) {
            double x = 0, y = 0;
            trf->TrfGeoScr(v, h, x, y);
            outline << QPointF(x, y);
        }
        return image.convertToFormat(QImage::Format_RGB32);
    };
    qint32 scale = 0, relScale = 0;
    QPolygonF outline;
    const QImage thin = edgeAlone(OleVariant(999), scale, relScale, outline);
    const QImage heavy = edgeAlone(OleVariant(12), scale, relScale, outline);
    EXPECT_NE(thin, heavy);
    // The symbol painter's line of symbol 12 in the edge's colour along the outline.
    QImage expected(heavy.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        ASSERT_TRUE(DrawSnapshotLineAlong(*StandardSymbolLibrarySnapshot(), painter, 12, outline, scale, 0x00FF00,
                                          false, relScale));
    }
    EXPECT_EQ(heavy, expected);
}

// Zoomed in beyond the raster's cells, no filter draws each cell as a square of its own colour; a filter (2, the
// triangle) blends the cells' colours between their centres.
TEST(MapControl, RasterFilterBlendsCellsWhenZoomedIn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("two.tif");
    // Two cells of 100 units: H 0..100 black, H 100..200 grey 200.
    WriteRasterCells(path, 2, 1, 100, 1, [](int x, int, int) { return GByte(x == 0 ? 0 : 200); });
    for (const qint32 filter : {0, 2}) {
        SCOPED_TRACE(filter);
        TControlFixture f;
        AddRasterEntry(f, path, {{"RasterFilter", OleVariant(filter)}});
        f.C->SetExtent(0, 0, 480, 960, 0);
        // 10 units left of the cells' common side: 40 % of the way from the black cell's centre to the grey one's.
        const int level = qRed(f.At(f.Draw(), 50, 90));
        if (filter == 0)
            EXPECT_EQ(level, 0);
        else
            EXPECT_TRUE(level > 40 && level < 120) << level;
    }
}

TEST(MapControl, AbortStopsAManyAreaDrawing)
{
    TControlFixture f;
    auto s = MakeCom<TMemSource>();
    for (int i = 0; i < 100000; ++i)
        s->AddSquare((i % 316) * 3.0, (i / 316) * 3.0, 2.5, 0);
    f.AddVector(s, 0, OleVariant(0x0000FF));
    f.C->SetExtent(0, 0, 1000, 1000, 0);
    f.Sink->AbortOnTest = true;
    const QImage image = f.Draw();
    EXPECT_GE(f.Sink->CountOf(MIREVENT_TESTABORTDRAW), 1);
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_BEFOREDRAW), 1);
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_AFTERDRAW), 1);

    // A new redraw cancels a running one; each BeforeDraw still gets its AfterDraw.
    f.Sink->AbortOnTest = false;
    f.C->Redraw(1);
    f.C->Redraw(1);
    f.Draw();
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_BEFOREDRAW), f.Sink->CountOf(MIREVENT_AFTERDRAW));
}

TEST(MapControl, DrawsATableOfAConnectedShapefileFolder)
{
    TControlFixture f;
    QTemporaryDir dir;
    TTestDataBuilder builder(dir.path());
    ComPtr<ITSimpleFeatureEntry> db = CoTSimpleFeatureEntry::Create();
    db->setProvider(QStringLiteral("MRSHP.DSO"));
    db->setItemPath(builder.ShapeFolder());
    db->connect(1);
    ComPtr<ITSimpleFeatureTable> areas;
    for (qint32 i = 0; i < db->tables()->count(); ++i)
        if (db->tables()->item(i)->geometryType() == GEOMTYPE_AREA)
            areas = db->tables()->item(i);
    ASSERT_TRUE(areas);
    // The first area's centre, read through its own reader.
    auto reader = db->dataSource().query<IMRFeatureSource>()->openReader(areas->tableID());
    ASSERT_TRUE(reader->next());
    OGREnvelope env;
    reader->geometry()->getEnvelope(&env);

    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("DataEntry", OleVariant(ComPtr<IUnknown>(areas)));
    e->setProperty("Mode1", OleVariant(0));
    e->setProperty("Value1", OleVariant(0x0000FF));
    f.Coll->Add(-1, e);
    e->setProperty("Show", OleVariant(0)); // hidden: fit all finds nothing, the view stays
    EXPECT_EQ(f.C->FitAll(), S_FALSE);
    e->setProperty("Show", OleVariant(1));
    ASSERT_EQ(f.C->FitAll(), S_OK);
    const QImage image = f.Draw();
    EXPECT_EQ(f.At(image, (env.MinY + env.MaxY) / 2, (env.MinX + env.MaxX) / 2), 0xFF0000u);

    // A disconnected database draws nothing.
    db->disconnect();
    EXPECT_EQ(f.At(f.Draw(), (env.MinY + env.MaxY) / 2, (env.MinX + env.MaxX) / 2), 0xFFFFFFu);
}

TEST(MapControl, PointsWithSymbolsFromTheSymbolTransfer)
{
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    ASSERT_EQ(transfer->addRange(1, 0, 3, 0, LibraryVariant(std.get())), S_OK);
    ASSERT_EQ(transfer->setDefaultSymbol(1, 0, LibraryVariant(std.get())), S_OK);
    TResolvedSymbol symbol;
    ASSERT_TRUE(transfer->symbolResolver()->SymbolOf(OleVariant(2), 1, symbol));
    ASSERT_TRUE(symbol.Library);
    // The symbol as the library draws it, in red.
    QImage expected(16, 16, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        ASSERT_TRUE(symbol.Library->snapshot()->DrawSymbol(p, 1, symbol.Number, QRect(0, 0, 16, 16), 0x0000FF, false));
    }
    bool inked = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            inked = inked || expected.pixel(x, y) != qRgb(255, 255, 255);
    ASSERT_TRUE(inked);

    // Constant through the transfer (0) or the number itself (6); a column through it (1) or directly (7).
    struct TCase { qint32 Mode2; OleVariant Value2; qint64 Column; };
    const TCase cases[] = {{0, OleVariant(2), 0},
                           {6, OleVariant(symbol.Number), 0},
                           {1, OleVariant("COLOR"), 2},
                           {7, OleVariant("COLOR"), symbol.Number}};
    for (const TCase &c : cases) {
        TControlFixture f;
        auto s = MakeCom<TMemSource>();
        s->Features.push_back({std::make_shared<OGRPoint>(100.0, 100.0), c.Column});
        auto e = f.AddVector(s, 0, OleVariant(0x0000FF));
        e->setProperty("Mode2", OleVariant(c.Mode2));
        e->setProperty("Value2", c.Value2);
        e->setProperty("Transfer2", OleVariant(ComPtr<IUnknown>(transfer)));
        f.C->SetExtent(0, 0, 480, 960, 0); // the point at pixel (100, 380)
        const QImage drawn = f.Draw().copy(92, 372, 16, 16).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(drawn, expected) << c.Mode2;
    }
}

TEST(MapControl, LinesAndAreasWithSymbolsFromTheSymbolTransfer)
{
    RegisterOutsideDrawServers();
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    for (qint32 kind : {GEOMETRY_LINE, GEOMETRY_AREA}) {
        ASSERT_EQ(transfer->addRange(kind, 0, 15, 0, LibraryVariant(std.get())), S_OK);
        ASSERT_EQ(transfer->setDefaultSymbol(kind, 0, LibraryVariant(std.get())), S_OK);
    }
    const QRgb White = 0xFFFFFFu;
    // Symbols of the standard library: 12 a heavy line, 3 dashed; area 1 a solid fill, 0 a horizontal hatch.
    struct TCase {
        bool Area;
        qint32 Mode2;
        OleVariant Value2;
        qint64 Column;
        bool FromSymbol;
        bool Gaps; // background between the ink
    };
    // The standard library's colours carry flag 0: they take the layer's colour also when the colour comes from
    // the symbol.
    const TCase cases[] = {
        {false, 0, OleVariant(12), 0, false, false},
        {false, 0, OleVariant(12), 0, true, false},
        {false, 7, OleVariant("COLOR"), 12, false, false},
        {false, 0, OleVariant(3), 0, false, true},
        {true, 0, OleVariant(1), 0, false, false},
        {true, 0, OleVariant(0), 0, false, true},
        {true, 0, OleVariant(0), 0, true, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "area " << c.Area << " mode " << c.Mode2 << " from symbol " << c.FromSymbol);
        TControlFixture f;
        f.C->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(0xFFFFFF));
        auto s = MakeCom<TMemSource>();
        if (c.Area) {
            s->AddSquare(200, 100, 200, c.Column); // pixels (200, 180) to (400, 380)
        } else {
            auto line = std::make_shared<OGRLineString>();
            line->addPoint(100, 240); // pixel row 240, x 100 to 800
            line->addPoint(800, 240);
            s->Features.push_back({line, c.Column});
        }
        auto e = f.AddVector(s, 0, OleVariant(0x0000FF));
        e->setProperty("Mode2", OleVariant(c.Mode2));
        e->setProperty("Value2", c.Value2);
        e->setProperty("Transfer2", OleVariant(ComPtr<IUnknown>(transfer)));
        e->setProperty("ColorFromSymbol", OleVariant(c.FromSymbol ? 1 : 0));
        f.C->SetExtent(0, 0, 480, 960, 0);
        const QImage image = f.Draw();
        const auto px = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
        // Ink: red, or a tint of it on the background where the edges are smoothed.
        const auto isInk = [&](QRgb p) {
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            return r >= 200 && r - g > 40 && std::abs(g - b) <= 2;
        };
        int ink = 0, background = 0, other = 0;
        if (c.Area) {
            for (int y = 190; y < 370; ++y) {
                const QRgb p = px(300, y);
                (p == White ? background : isInk(p) ? ink : other) += 1;
            }
            EXPECT_EQ(px(150, 300), White) << "nothing outside the area";
            EXPECT_EQ(px(300, 150), White);
            EXPECT_EQ(px(450, 300), White);
        } else {
            for (int x = 120; x < 780; ++x) {
                const QRgb p = px(x, 240);
                (p == White ? background : isInk(p) ? ink : other) += 1;
            }
            if (!c.Gaps) {
                EXPECT_EQ(px(450, 242), 0xFF0000u) << "the heavy line is wider than a pixel";
            }
            EXPECT_EQ(px(450, 250), White);
        }
        EXPECT_GT(ink, 0);
        if (c.Gaps) {
            EXPECT_GT(background, 10);
        } else {
            EXPECT_EQ(background, 0);
            EXPECT_EQ(other, 0);
        }
    }
}

// "Transparent" says what the gaps of an area's symbol show: the layers below (true) or the paper (false). An
// area is filled either way; without a symbol it is a plain fill in its colour.
TEST(MapControl, TransparentAreasShowTheLayersBelowThroughTheirSymbolsGaps)
{
    RegisterOutsideDrawServers();
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    ASSERT_EQ(transfer->addRange(GEOMETRY_AREA, 0, 15, 0, LibraryVariant(std.get())), S_OK);
    const QRgb Paper = 0xF0F0F0u, Red = 0xFF0000u, Blue = 0x0000FFu;
    struct TCase { bool Transparent; qint32 Symbol; bool Gaps; QRgb GapColour; };
    const TCase cases[] = {
        {true, 0, true, Blue},   // a hatch over the blue layer: blue between its lines
        {false, 0, true, Paper}, // an opaque hatch: the paper between its lines
        {true, -1, false, Red},  // no symbol: a plain fill, transparent or not
        {false, -1, false, Red},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "transparent " << c.Transparent << " symbol " << c.Symbol);
        TControlFixture f;
        f.C->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(qint32(0xF0F0F0)));
        auto below = MakeCom<TMemSource>();
        below->AddSquare(100, 50, 300, 0);
        auto b = f.AddVector(below, 0, OleVariant(0xFF0000)); // TColor blue
        b->setProperty("GeometryType", OleVariant(3));
        auto above = MakeCom<TMemSource>();
        above->AddSquare(200, 100, 200, 0); // pixels (200, 180) to (400, 380), inside the blue square
        auto e = f.AddVector(above, 0, OleVariant(0x0000FF)); // TColor red
        e->setProperty("GeometryType", OleVariant(3));
        e->setProperty("Mode2", OleVariant(0));
        e->setProperty("Value2", OleVariant(c.Symbol));
        e->setProperty("Transfer2", OleVariant(ComPtr<IUnknown>(transfer)));
        e->setProperty("Transparent", OleVariant(c.Transparent));
        f.C->SetExtent(0, 0, 480, 960, 0);
        const QImage image = f.Draw();
        int ink = 0, gaps = 0;
        for (int y = 190; y < 370; ++y) {
            const QRgb p = image.pixel(300, y) & 0xFFFFFF;
            gaps += p == c.GapColour;
            ink += p != c.GapColour && qRed(p) > 2 * std::max(qGreen(p), qBlue(p));
        }
        if (c.Gaps) {
            EXPECT_GT(ink, 10) << "the hatch lines";
            EXPECT_GT(gaps, 40) << "between the hatch lines";
        } else {
            EXPECT_EQ(gaps, 180) << "a plain fill";
        }
    }
}

namespace {
// Moves points by a fixed shift and doubles them: H' = 2H + 1000, V' = 2V - 500; points with H < -1000 fail.
class TShiftTransformation : public TComObject, public IMRPointTransformation {
public:
    qint32 sourceID() override { return 4326; }
    qint32 targetID() override { return 5514; }
    qint32 transform(double &h, double &v) override
    {
        if (h < -1000)
            return 2;
        h = 2 * h + 1000, v = 2 * v - 500;
        return 0;
    }
    qint32 transformPoints(double *h, double *v, qint32 count) override
    {
        qint32 bad = 0;
        for (qint32 i = 0; i < count; ++i)
            bad += transform(h[i], v[i]) != 0;
        return bad;
    }
};
} // namespace

TEST(MapControl, FitAllTakesEntriesIntoTheWindowsSystem)
{
    TControlFixture f;
    auto near = MakeCom<TMemSource>();
    near->AddSquare(0, 0, 100, 0);      // window system: H 0..100, V 0..100
    auto far = MakeCom<TMemSource>();
    far->AddSquare(100, 100, 100, 0);   // other system: H, V 100..200 -> H 1200..1400, V -300..-100
    f.AddVector(near, 0, OleVariant(0x0000FF));
    auto e = f.AddVector(far, 0, OleVariant(0x0000FF));
    e->setProperty("Transformation", OleVariant(ComPtr<IUnknown>(MakeCom<TShiftTransformation>())));
    ASSERT_EQ(f.C->FitAll(), S_OK);
    // The union H 0..1400, V -300..100 fits into the window: no side is cut.
    const double vMin = Extent(f.C, 0), hMin = Extent(f.C, 1), vSize = Extent(f.C, 2), hSize = Extent(f.C, 3);
    EXPECT_LE(hMin, 1e-6);
    EXPECT_GE(hMin + hSize, 1400 - 1e-6);
    EXPECT_LE(vMin, -300 + 1e-6);
    EXPECT_GE(vMin + vSize, 100 - 1e-6);
    EXPECT_TRUE(std::abs(hSize - 1400) < 1e-6 || std::abs(vSize - 400) < 1e-6); // one axis fits exactly

    // Without the transformation the entry counts as it is: H 0..200, V 0..200.
    e->setProperty("Transformation", OleVariant());
    ASSERT_EQ(f.C->FitAll(), S_OK);
    EXPECT_LE(Extent(f.C, 0), 1e-6);
    EXPECT_GE(Extent(f.C, 0) + Extent(f.C, 2), 200 - 1e-6);
    EXPECT_LT(Extent(f.C, 1) + Extent(f.C, 3), 1200);
}

TEST(MapControl, ScrollRequestsMoveTheViewAndRaiseAfterScroll)
{
    // Client 960 x 480, 2.6458 map units per pixel, V upwards: a line is 96 or 48 pixels, a page the client.
    const double u = 2540.0 / 960;
    struct TCase {
        quint32 Msg, Request;
        double DV, DH;
        qint32 Flags, XPos, YPos;
    } cases[] = {
        {WM_HSCROLL, SB_LINEDOWN, 0, 96 * u, 1, 96, 0},
        {WM_HSCROLL, SB_LINEUP, 0, -96 * u, 1, -96, 0},
        {WM_HSCROLL, SB_PAGEDOWN, 0, 960 * u, 1, 960, 0},
        {WM_VSCROLL, SB_LINEDOWN, -48 * u, 0, 2, 0, 48}, // down the screen is down the map
        {WM_VSCROLL, SB_PAGEUP, 480 * u, 0, 2, 0, -480},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Msg << " " << c.Request);
        TControlFixture f;
        ASSERT_EQ(f.C->SetExtent(1000, 2000, 1270, 2540, 0), S_OK);
        EXPECT_EQ(SendMessage(WidgetHandle(&f.Ctr), c.Msg, c.Request, 0), 0);
        ASSERT_EQ(f.Sink->CountOf(MIREVENT_AFTERSCROLL), 1);
        ASSERT_EQ(f.Sink->LastScroll.size(), 3);
        EXPECT_EQ(f.Sink->LastScroll[0].AsInteger(), c.Flags);
        EXPECT_EQ(f.Sink->LastScroll[1].AsInteger(), c.XPos);
        EXPECT_EQ(f.Sink->LastScroll[2].AsInteger(), c.YPos);
        // The view moved by the same pixels, its size kept; AfterChangeView came before AfterScroll.
        EXPECT_NEAR(Extent(f.C, 0), 1000 + c.DV, 1e-6);
        EXPECT_NEAR(Extent(f.C, 1), 2000 + c.DH, 1e-6);
        EXPECT_NEAR(Extent(f.C, 2), 1270, 1e-6);
        EXPECT_NEAR(Extent(f.C, 3), 2540, 1e-6);
        EXPECT_LT(f.Sink->Events.indexOf(MIREVENT_AFTERCHANGEVIEW), f.Sink->Events.indexOf(MIREVENT_AFTERSCROLL));
        f.Draw();
    }

    // Positions add up; other requests and an empty client neither scroll nor raise AfterScroll.
    TControlFixture f;
    ASSERT_EQ(f.C->SetExtent(1000, 2000, 1270, 2540, 0), S_OK);
    SendMessage(WidgetHandle(&f.Ctr), WM_HSCROLL, SB_LINEDOWN, 0);
    SendMessage(WidgetHandle(&f.Ctr), WM_HSCROLL, SB_LINEDOWN, 0);
    SendMessage(WidgetHandle(&f.Ctr), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(f.Sink->LastScroll[1].AsInteger(), 192);
    EXPECT_EQ(f.Sink->LastScroll[2].AsInteger(), 48);
    SendMessage(WidgetHandle(&f.Ctr), WM_VSCROLL, 8 /* SB_ENDSCROLL */, 0);
    f.Ctr.resize(0, 0);
    SendMessage(WidgetHandle(&f.Ctr), WM_HSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_AFTERSCROLL), 3);
    f.Ctr.resize(960, 480);
    f.Draw();
}

TEST(MapControl, AreaBordersFromConstantOrColumnAndNoneForMinusOne)
{
    struct TCase {
        qint32 Mode3;
        OleVariant Value3;
        OleVariant Value4;
        QRgb Border; // 0: no border
    } cases[] = {
        {0, OleVariant(0xFF0000), OleVariant(1), 0x0000FFu},          // constant colour
        {6, OleVariant(0xFF0000), OleVariant(), 0x0000FFu},           // constant used directly
        {1, OleVariant("COLOR"), OleVariant(1), 0x00FF00u},           // the feature's column used directly
        {7, OleVariant("COLOR"), OleVariant(1), 0},                   // through a transfer it does not have
        {0, OleVariant(0xFF0000), OleVariant(-1), 0},                 // border symbol -1: no border
        {0, OleVariant("not a colour"), OleVariant(1), 0},            // wrong type: no border, the fill stays
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Mode3);
        TControlFixture f;
        f.C->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(0xFFFFFF));
        auto square = MakeCom<TMemSource>();
        square->AddSquare(2500, 1500, 100, 0x00FF00);
        auto e = f.AddVector(square, 0, OleVariant(0x0000FF));
        e->setProperty("Mode3", OleVariant(c.Mode3));
        e->setProperty("Value3", c.Value3);
        e->setProperty("Mode4", OleVariant(0));
        if (!c.Value4.IsEmpty())
            e->setProperty("Value4", c.Value4);
        f.C->SetExtent(1000, 2000, 1270, 2540, 0);
        const QImage image = f.Draw();
        EXPECT_EQ(f.At(image, 1550, 2550), 0xFF0000u); // the fill inside
        // Along the left edge, across a few pixels.
        auto trf = f.C->SubObject("ViewTrf").query<IViewTrf>();
        double x = 0, y = 0;
        trf->TrfGeoScr(1550, 2500, x, y);
        bool found = false;
        for (int dx = -2; dx <= 2; ++dx) {
            const QRgb pixel = image.pixel(int(x) + dx, int(y)) & 0xFFFFFF;
            found |= pixel == c.Border;
            if (c.Border == 0) {
                EXPECT_TRUE(pixel == 0xFF0000u || pixel == 0xFFFFFFu) << std::hex << pixel;
            }
        }
        EXPECT_EQ(found, c.Border != 0);
    }
}

TEST(MapControl, LineExtrasAndAreaPoints)
{
    TControlFixture f;
    f.C->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(0xFFFFFF));
    auto source = MakeCom<TMemSource>();
    source->AddLine(2100, 1100, 2900, 1100, 0);
    source->AddSquare(3500, 1800, 200, 0);
    auto e = f.AddVector(source, 0, OleVariant(0x000000)); // black lines and areas
    e->setProperty("Mode3", OleVariant(7));                // free ends, direction marks, vertices
    e->setProperty("Value3", OleVariant(0x0000FF));        // ends red
    e->setProperty("Value4", OleVariant(0x00FF00));        // direction marks green
    e->setProperty("Value5", OleVariant(0xFF0000));        // vertices and the area point blue
    e->setProperty("Value6", OleVariant(1));
    f.C->SetExtent(1000, 2000, 1270, 2540, 0);
    const auto near = [&](const QImage &image, double v, double h, QRgb wanted) {
        auto trf = f.C->SubObject("ViewTrf").query<IViewTrf>();
        double x = 0, y = 0;
        trf->TrfGeoScr(v, h, x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((image.pixel(int(x) + dx, int(y) + dy) & 0xFFFFFF) == wanted)
                    return true;
        return false;
    };
    QImage image = f.Draw();
    EXPECT_TRUE(near(image, 1100, 2100, 0xFF0000u)); // the free ends drawn over the vertices
    EXPECT_TRUE(near(image, 1100, 2900, 0xFF0000u));
    EXPECT_TRUE(near(image, 1100, 2500, 0x00FF00u)); // the direction mark mid-way
    EXPECT_TRUE(near(image, 1900, 3600, 0x0000FFu)); // the area point inside the square
    EXPECT_FALSE(near(image, 1100, 2300, 0x00FF00u));

    // Without extras and with area point symbol -1 only the line and the fill remain.
    e->setProperty("Mode3", OleVariant(0));
    e->setProperty("Value6", OleVariant(-1));
    image = f.Draw();
    EXPECT_FALSE(near(image, 1100, 2100, 0xFF0000u));
    EXPECT_FALSE(near(image, 1100, 2500, 0x00FF00u));
    EXPECT_FALSE(near(image, 1900, 3600, 0x0000FFu));
    EXPECT_TRUE(near(image, 1100, 2500, 0x000000u));
}

namespace {

// A standard symbol transfer over the standard library for every kind, codes 0..15 giving symbols 0..15.
ComPtr<IStdSymbolTransfer> StandardSymbolTransfer()
{
    RegisterOutsideDrawServers();
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    for (qint32 kind : {GEOMETRY_POINT, GEOMETRY_LINE, GEOMETRY_AREA}) {
        EXPECT_EQ(transfer->addRange(kind, 0, 15, 0, LibraryVariant(std.get())), S_OK);
        EXPECT_EQ(transfer->setDefaultSymbol(kind, 0, LibraryVariant(std.get())), S_OK);
    }
    return transfer;
}

// The inked pixels (not the background white) of a row or a column of an image between two positions.
int InkedAlong(const QImage &image, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (int x = x1, y = y1;; x += (x2 > x1) - (x2 < x1), y += (y2 > y1) - (y2 < y1)) {
        n += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFFu;
        if (x == x2 && y == y2)
            break;
    }
    return n;
}

} // namespace

TEST(MapControl, PointSymbolsTurnByAConstantOrAColumnAngle)
{
    const auto transfer = StandardSymbolTransfer();
    // Symbol 4 is a filled triangle with its apex up: wide below the centre, narrow above it.
    struct TCase { qint32 Mode3; OleVariant Value3; double Column; bool ApexUp; };
    const TCase cases[] = {{0, OleVariant(0.0), 0, true},
                           {0, OleVariant(M_PI), 0, false},
                           {1, OleVariant("ANGLE"), M_PI, false},
                           {1, OleVariant("ANGLE"), 2 * M_PI, true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Value3.AsString().toStdString() + " " + std::to_string(c.Column));
        TControlFixture f;
        f.C->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(0xFFFFFF));
        auto s = MakeCom<TMemSource>();
        TMemSource::TFeature point{std::make_shared<OGRPoint>(100.0, 100.0), 0};
        point.Angle = c.Column;
        s->Features.push_back(point);
        auto e = f.AddVector(s, 0, OleVariant(0x0000FF));
        e->setProperty("GeometryType", OleVariant(1));
        e->setProperty("Mode2", OleVariant(0));
        e->setProperty("Value2", OleVariant(4));
        e->setProperty("Transfer2", OleVariant(ComPtr<IUnknown>(transfer)));
        e->setProperty("Mode3", OleVariant(c.Mode3));
        e->setProperty("Value3", c.Value3);
        f.C->SetExtent(0, 0, 480, 960, 0); // the point at pixel (100, 380)
        const QImage image = f.Draw();
        const int below = InkedAlong(image, 92, 384, 108, 384), above = InkedAlong(image, 92, 376, 108, 376);
        EXPECT_EQ(below > above + 3, c.ApexUp) << below << " " << above;
        EXPECT_EQ(above > below + 3, !c.ApexUp) << below << " " << above;
    }
}

TEST(MapControl, PointSymbolsDrawTheCellForTheMapScale)
{
    RegisterOutsideDrawServers();
    // One point symbol with a 2 mm disc up to 1:5000 and an 8 mm disc from 1:5001.
    auto model = std::make_shared<TSymbolLibrary_>();
    qint32 index = -1;
    ASSERT_EQ(model->Points->AddNewSymbol("Two sizes", 0, index), S_OK);
    TPointItem_ *item = model->Points->GetSymbol(index);
    for (const auto &[size, minScale, maxScale] : {std::tuple{2, 0, 5000}, std::tuple{8, 5001, 0}}) {
        auto cell = std::make_unique<TPointCell_>(item);
        cell->ImageType = POINT_IMAGE_SHAPE;
        cell->SizeX = cell->SizeY = size;
        cell->Shape->Width = cell->Shape->Height = size;
        cell->MinScale = minScale;
        cell->MaxScale = maxScale;
        auto &disc = static_cast<TShapeEllipseElement_ &>(*cell->Shape->Elements->GetElement(
            cell->Shape->Elements->Add(CreateShapeElement(SHAPE_KIND_ELLIPSE, cell->Shape->Elements.get()))));
        disc.X = disc.Y = size / 2.0f;
        disc.Width = disc.Height = float(size);
        disc.SetSolidFill(0xFF000000u);
        item->Add(std::move(cell));
    }
    const ComPtr<ISymbolLibrary> library = MakeLoadedSymbolLibrary("twosizes.xml", model);
    ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    ASSERT_EQ(transfer->addRange(1, 0, 0, 0, LibraryVariant(library.get())), S_OK);
    for (const auto &[scale, mm] : {std::pair{2000, 2.0}, std::pair{10000, 8.0}}) {
        SCOPED_TRACE(scale);
        TControlFixture f;
        f.C->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(0xFFFFFF));
        auto s = MakeCom<TMemSource>();
        s->Features.push_back({std::make_shared<OGRPoint>(0.0, 0.0), 0});
        auto e = f.AddVector(s, 0, OleVariant(0x0000FF));
        e->setProperty("Mode2", OleVariant(0));
        e->setProperty("Value2", OleVariant(0));
        e->setProperty("Transfer2", OleVariant(ComPtr<IUnknown>(transfer)));
        const double width = scale * 0.0254 / 96 * 960, height = width / 2;
        f.C->SetExtent(-height / 2, -width / 2, height, width, 0);
        ASSERT_EQ(f.C->Scale(), scale);
        const QImage image = f.Draw();
        const int inked = InkedAlong(image, 400, 240, 560, 240);
        EXPECT_NEAR(inked, mm / 25.4 * 96, 2);
        EXPECT_EQ(image.pixel(480, 240) & 0xFFFFFF, 0xFF0000u);
    }
}

TEST(MapControl, BorderSymbolsAndColoursThroughTransfers)
{
    const auto symbols = StandardSymbolTransfer();
    ComPtr<ITableColorTransferByVariant> colors = CoTableColorTransferByVariant::Create();
    ASSERT_EQ(colors->setValueType(3), S_OK);
    ASSERT_EQ(colors->addEntry(OleVariant(5), 0xFF0000), S_OK); // blue
    // Mode3 7: the column through the colour transfer; Mode4 0: line symbol 12 (1.8 mm) through the symbol transfer.
    struct TCase { qint32 Mode4; OleVariant Value4; bool Heavy; };
    const TCase cases[] = {{0, OleVariant(12), true}, {6, OleVariant(12), true}, {0, OleVariant(0), false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Value4.AsInteger());
        TControlFixture f;
        f.C->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(0xFFFFFF));
        auto square = MakeCom<TMemSource>();
        square->AddSquare(2500, 1500, 300, 5);
        auto e = f.AddVector(square, 0, OleVariant(0xFFFFFF)); // a white fill: the border alone shows
        e->setProperty("GeometryType", OleVariant(3));
        e->setProperty("Mode3", OleVariant(7));
        e->setProperty("Value3", OleVariant("COLOR"));
        e->setProperty("Transfer3", OleVariant(ComPtr<IUnknown>(colors)));
        e->setProperty("Mode4", OleVariant(c.Mode4));
        e->setProperty("Value4", c.Value4);
        e->setProperty("Transfer4", OleVariant(ComPtr<IUnknown>(symbols)));
        f.C->SetExtent(1000, 2000, 1270, 2540, 0);
        const QImage image = f.Draw();
        auto trf = f.C->SubObject("ViewTrf").query<IViewTrf>();
        double x = 0, y = 0;
        trf->TrfGeoScr(1650, 2500, x, y); // the middle of the left side
        int blue = 0;
        for (int dx = -6; dx <= 6; ++dx)
            blue += (image.pixel(int(x) + dx, int(y)) & 0xFFFFFF) == 0x0000FFu;
        const int inked = InkedAlong(image, int(x) - 8, int(y), int(x) + 8, int(y));
        // 1.8 mm at 96 dpi is about 7 pixels; the thin line symbol 0.1 mm draws one pixel or two, antialiased.
        if (c.Heavy)
            EXPECT_GE(blue, 5);
        else
            EXPECT_TRUE(inked >= 1 && inked <= 2) << inked;
        bool bluish = false; // the colour of the transfer, not the fill's red
        for (int dx = -2; dx <= 2; ++dx) {
            const QRgb p = image.pixel(int(x) + dx, int(y));
            bluish |= qBlue(p) == 255 && qRed(p) < 200 && qRed(p) == qGreen(p);
        }
        EXPECT_TRUE(bluish);
    }
}

TEST(MapControl, LineEndAndVertexSymbolsThroughTheLineLooksTransfer)
{
    const auto symbols = StandardSymbolTransfer();
    TControlFixture f;
    f.C->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(0xFFFFFF));
    auto source = MakeCom<TMemSource>();
    auto line = std::make_shared<OGRLineString>();
    line->addPoint(2100, 1100);
    line->addPoint(2500, 1500);
    line->addPoint(2900, 1100);
    source->Features.push_back({line, 0});
    auto e = f.AddVector(source, 0, OleVariant(0xFFFFFF)); // the line itself white on white
    e->setProperty("GeometryType", OleVariant(2));
    e->setProperty("Mode3", OleVariant(5));          // free ends and vertices
    e->setProperty("Value3", OleVariant(0x0000FF));  // ends red
    e->setProperty("Mode4", OleVariant(10));         // ends: the large filled circle (3.8 mm)
    e->setProperty("Value5", OleVariant(0xFF0000));  // vertices blue
    e->setProperty("Value6", OleVariant(2));         // vertices: the filled square (3 mm)
    e->setProperty("Transfer4", OleVariant(ComPtr<IUnknown>(symbols)));
    f.C->SetExtent(1000, 2000, 1270, 2540, 0);
    const QImage image = f.Draw();
    auto trf = f.C->SubObject("ViewTrf").query<IViewTrf>();
    const auto pixelOf = [&](double v, double h) {
        double x = 0, y = 0;
        trf->TrfGeoScr(v, h, x, y);
        return QPoint(int(std::lround(x)), int(std::lround(y)));
    };
    // Each look is as wide as its symbol, far more than the plain markers (6 and 4 pixels).
    const QPoint end = pixelOf(1100, 2100), vertex = pixelOf(1500, 2500);
    int red = 0, blue = 0;
    for (int dx = -10; dx <= 10; ++dx) {
        red += (image.pixel(end.x() + dx, end.y()) & 0xFFFFFF) == 0xFF0000u;
        blue += (image.pixel(vertex.x() + dx, vertex.y()) & 0xFFFFFF) == 0x0000FFu;
    }
    EXPECT_NEAR(red, 3.8 / 25.4 * 96, 2.5);
    EXPECT_NEAR(blue, 3.0 / 25.4 * 96, 2.5);
}

TEST(MapControl, AreaPointsAndVerticesFromTheirSources)
{
    const auto symbols = StandardSymbolTransfer();
    TControlFixture f;
    f.C->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(0xFFFFFF));
    auto square = MakeCom<TMemSource>();
    square->AddSquare(2500, 1500, 400, 0x00FF00);
    auto e = f.AddVector(square, 0, OleVariant(0xFFFFFF)); // a white fill
    e->setProperty("GeometryType", OleVariant(3));
    e->setProperty("Mode5", OleVariant(1));             // the area point's colour from the column: green
    e->setProperty("Value5", OleVariant("COLOR"));
    e->setProperty("Mode6", OleVariant(0));             // its symbol: the large filled circle
    e->setProperty("Value6", OleVariant(10));
    e->setProperty("Transfer6", OleVariant(ComPtr<IUnknown>(symbols)));
    e->setProperty("Mode7", OleVariant(0));             // vertices red squares
    e->setProperty("Value7", OleVariant(0x0000FF));
    e->setProperty("Mode8", OleVariant(6));
    e->setProperty("Value8", OleVariant(2));
    e->setProperty("Transfer8", OleVariant(ComPtr<IUnknown>(symbols)));
    f.C->SetExtent(1000, 2000, 1270, 2540, 0);
    QImage image = f.Draw();
    EXPECT_EQ(f.At(image, 1700, 2700), 0x00FF00u);
    for (const auto &[v, h] : {std::pair{1500.0, 2500.0}, std::pair{1900.0, 2900.0}})
        EXPECT_EQ(f.At(image, v, h), 0xFF0000u) << v << " " << h;
    // Vertices off (-1): only the area point stays.
    e->setProperty("Mode8", OleVariant(-1));
    image = f.Draw();
    EXPECT_EQ(f.At(image, 1500, 2500), 0xFFFFFFu);
    EXPECT_EQ(f.At(image, 1700, 2700), 0x00FF00u);
}

TEST(MapControl, OverlayIsDrawnOverTheMapAndCleared)
{
    TControlFixture f;
    const auto overlay = ComPtr<IUnknown>(f.C).query<IMirOcxOverlay>();
    ASSERT_TRUE(overlay);
    ASSERT_EQ(overlay->SetOverlay({{QPointF(10, 100), QPointF(400, 100)}}, 0x0000FF, 3), S_OK);
    QImage image = f.Ctr.grab().toImage();
    EXPECT_EQ(image.pixel(200, 100) & 0xFFFFFF, 0xFF0000u); // 0x00BBGGRR red
    ASSERT_EQ(overlay->ClearOverlay(), S_OK);
    image = f.Ctr.grab().toImage();
    EXPECT_NE(image.pixel(200, 100) & 0xFFFFFF, 0xFF0000u);
}
