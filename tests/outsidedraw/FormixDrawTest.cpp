// The map control's expression sources: colours and symbols of areas from an expression handler held in Value1 /
// Value2, used directly (2) or through the transfer (8).
#include "MapLogCapture.h"
#include "outside/uFormixHandler.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRTransfers.h"
#include "outside/uOgrSource.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outsidedraw/uSymbolLibraries.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QRgb Red = 0xFF0000u, Green = 0x00FF00u, Blue = 0x0000FFu, White = 0xFFFFFFu;

// Three squares of 100 units side by side, with KIND 1, 2, 3 and _COLOR red, green, blue (colours with red in the
// low byte).
QString WriteSquares(const QString &folder)
{
    InitGdal();
    const QString path = folder + QStringLiteral("/squares.gpkg");
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GPKG")->Create(path.toUtf8().constData(), 0, 0, 0,
                                                                             GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer("squares", nullptr, wkbPolygon, nullptr);
    OGRFieldDefn kind("KIND", OFTInteger), color("_COLOR", OFTInteger);
    EXPECT_EQ(layer->CreateField(&kind), OGRERR_NONE);
    EXPECT_EQ(layer->CreateField(&color), OGRERR_NONE);
    const int colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int i = 0; i < 3; ++i) {
        OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        f->SetField("KIND", i + 1);
        f->SetField("_COLOR", colours[i]);
        const double h = 100 + 300 * i, v = 100;
        OGRLinearRing ring;
        ring.addPoint(h, v);
        ring.addPoint(h + 200, v);
        ring.addPoint(h + 200, v + 200);
        ring.addPoint(h, v + 200);
        ring.addPoint(h, v);
        OGRPolygon polygon;
        polygon.addRing(&ring);
        f->SetGeometry(&polygon);
        EXPECT_EQ(layer->CreateFeature(f), OGRERR_NONE);
        OGRFeature::DestroyFeature(f);
    }
    GDALClose(ds);
    return path;
}

struct TFormixDrawFixture {
    TFormixDrawFixture()
    {
        RegisterOutsideDrawServers();
        Db = CoTSimpleFeatureEntry::Create();
        Db->setProvider(PROVIDER_OGR);
        Db->setItemPath(WriteSquares(Dir.path()));
        Db->connect(1);
        Table = Db->tables()->item(0);
        Ctr.resize(960, 480);
        Ctr.SetPpi(96);
        C = Ctr.Control();
        C->SetProperty(MIRDISPID_COORDORI, OleVariant(4));
        C->SetProperty(MIRDISPID_BACKCOLOR, OleVariant(0xFFFFFF));
        Coll = C->SubObject("ViewColl").query<IViewColl>();
    }
    ComPtr<IFormixHandler> Handler(const QString &text)
    {
        ComPtr<IFormixHandler> h = CoFormixHandler::Create();
        EXPECT_EQ(h->setExpression(text), S_OK);
        EXPECT_EQ(h->setTable(ComPtr<IDispatch>(Table)), S_OK);
        return h;
    }
    ComPtr<IViewEntry> AddAreas(qint32 mode1, const OleVariant &value1)
    {
        auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
        e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
        e->setProperty("DataEntry", OleVariant(ComPtr<IUnknown>(Table)));
        e->setProperty("Mode1", OleVariant(mode1));
        e->setProperty("Value1", value1);
        EXPECT_EQ(Coll->Add(-1, e), S_OK);
        return e;
    }
    // The colours at the middle of the three squares.
    QList<QRgb> Draw()
    {
        C->SetExtent(0, 0, 480, 960, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(C->Redraw(1), S_OK);
        QElapsedTimer t;
        t.start();
        while (Ctr.Drawing() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QImage image = Ctr.Bitmap();
        // Map (h, v) = (200 + 300 i, 200) is pixel (200 + 300 i, 280).
        return {image.pixel(200, 280) & 0xFFFFFF, image.pixel(500, 280) & 0xFFFFFF, image.pixel(800, 280) & 0xFFFFFF};
    }

    QTemporaryDir Dir;
    ComPtr<ITSimpleFeatureEntry> Db;
    ComPtr<ITSimpleFeatureTable> Table;
    TMirOcxCtr Ctr;
    IMirOcxCtr *C = nullptr;
    ComPtr<IViewColl> Coll;
};

OleVariant HandlerVariant(const ComPtr<IFormixHandler> &h) { return OleVariant(ComPtr<IDispatch>(h)); }

} // namespace

TEST(FormixDraw, AreasTakeTheirColourFromTheExpression)
{
    {
        // Used directly (2): the values are the colours.
        TFormixDrawFixture f;
        f.AddAreas(2, HandlerVariant(f.Handler(QStringLiteral("@_COLOR"))));
        EXPECT_EQ(f.Draw(), QList<QRgb>({Red, Green, Blue}));
    }
    {
        // Through a colour transfer by value (8): the values of the expression are its keys.
        TFormixDrawFixture f;
        ComPtr<ITableColorTransferByVariant> transfer = CoTableColorTransferByVariant::Create();
        ASSERT_EQ(transfer->setValueType(3), S_OK);
        ASSERT_EQ(transfer->addEntry(OleVariant(10), 0x00FF00), S_OK);
        ASSERT_EQ(transfer->addEntry(OleVariant(20), 0xFF0000), S_OK);
        ASSERT_EQ(transfer->addEntry(OleVariant(30), 0x0000FF), S_OK);
        auto e = f.AddAreas(8, HandlerVariant(f.Handler(QStringLiteral("@KIND * 10"))));
        e->setProperty("Transfer1", OleVariant(ComPtr<IUnknown>(transfer)));
        EXPECT_EQ(f.Draw(), QList<QRgb>({Green, Blue, Red}));
        // Mode 8 without a transfer draws nothing.
        e->setProperty("Transfer1", OleVariant());
        EXPECT_EQ(f.Draw(), QList<QRgb>({White, White, White}));
    }
    {
        // A feature whose expression gives no value is drawn in the layer's default (black without a transfer, the
        // transfer's colour for other values with one), and the log counts it once; an expression that does not
        // parse, or no handler, draws nothing.
        TMapLogCapture log;
        TFormixDrawFixture f;
        auto e = f.AddAreas(2, HandlerVariant(f.Handler(QStringLiteral("iif(@KIND = 2, null, @_COLOR)"))));
        EXPECT_EQ(f.Draw(), QList<QRgb>({Red, 0x000000u, Blue}));
        ComPtr<ITableColorTransferByVariant> transfer = CoTableColorTransferByVariant::Create();
        ASSERT_EQ(transfer->setValueType(3), S_OK);
        transfer->setDefaultColor(0x00FFFF); // yellow
        e->setProperty("Transfer1", OleVariant(ComPtr<IUnknown>(transfer)));
        EXPECT_EQ(f.Draw(), QList<QRgb>({Red, 0xFFFF00u, Blue}));
        const QStringList failed = log.With(QStringLiteral("gave no value for 1 features"));
        ASSERT_EQ(failed.size(), 1) << log.All().toStdString();
        EXPECT_TRUE(failed.first().contains(QStringLiteral("colour"))) << failed.first().toStdString();
        e->setProperty("Value1", HandlerVariant(f.Handler(QStringLiteral("@_COLOR +"))));
        EXPECT_EQ(f.Draw(), QList<QRgb>({White, White, White}));
        e->setProperty("Value1", OleVariant(QStringLiteral("_COLOR")));
        EXPECT_EQ(f.Draw(), QList<QRgb>({White, White, White}));
    }
}

TEST(FormixDraw, AreasTakeTheirSymbolFromTheExpression)
{
    TFormixDrawFixture f;
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    ASSERT_EQ(transfer->addRange(GEOMETRY_AREA, 0, 15, 0, LibraryVariant(std.get())), S_OK);
    ASSERT_EQ(transfer->setDefaultSymbol(GEOMETRY_AREA, 0, LibraryVariant(std.get())), S_OK);
    // Area symbol 1 of the standard library is a solid fill, 0 a horizontal hatch.
    for (qint32 mode2 : {2, 8}) {
        SCOPED_TRACE(mode2);
        f.Coll->Remove(OleVariant(0));
        auto e = f.AddAreas(0, OleVariant(0x0000FF));
        e->setProperty("Mode2", OleVariant(mode2));
        e->setProperty("Value2", HandlerVariant(f.Handler(QStringLiteral("iif(@KIND = 2, 0, 1)"))));
        e->setProperty("Transfer2", OleVariant(ComPtr<IUnknown>(transfer)));
        f.Draw();
        const QImage image = f.Ctr.Bitmap();
        int white[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int y = 190; y < 370; ++y)
                white[i] += (image.pixel(200 + 300 * i, y) & 0xFFFFFF) == White;
        EXPECT_EQ(white[0], 0) << "solid";
        EXPECT_GT(white[1], 10) << "hatched";
        EXPECT_EQ(white[2], 0) << "solid";
        // An expression that does not parse, or a column name where the expression belongs, draws nothing.
        e->setProperty("Value2", HandlerVariant(f.Handler(QStringLiteral("@KIND +"))));
        EXPECT_EQ(f.Draw(), QList<QRgb>({White, White, White}));
        e->setProperty("Value2", OleVariant(QStringLiteral("KIND")));
        EXPECT_EQ(f.Draw(), QList<QRgb>({White, White, White}));
    }
}

// The area's edge, its area point and its vertices each take their colour and symbol from an expression, used
// directly (2) or through a transfer (8), feature by feature.
TEST(FormixDraw, AreaEdgesPointsAndVerticesFromExpressions)
{
    TFormixDrawFixture f;
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ComPtr<IStdSymbolTransfer> symbols = CoStdSymbolTransfer::Create();
    for (qint32 kind : {GEOMETRY_POINT, GEOMETRY_LINE, GEOMETRY_AREA}) {
        ASSERT_EQ(symbols->addRange(kind, 0, 15, 0, LibraryVariant(std.get())), S_OK);
        ASSERT_EQ(symbols->setDefaultSymbol(kind, 0, LibraryVariant(std.get())), S_OK);
    }
    ComPtr<ITableColorTransferByVariant> colours = CoTableColorTransferByVariant::Create();
    ASSERT_EQ(colours->setValueType(3), S_OK);
    ASSERT_EQ(colours->addEntry(OleVariant(10), 0xFF0000), S_OK); // blue
    ASSERT_EQ(colours->addEntry(OleVariant(20), 0x0000FF), S_OK); // red
    ASSERT_EQ(colours->addEntry(OleVariant(30), 0x00FF00), S_OK); // green
    auto e = f.AddAreas(0, OleVariant(0xFFFFFF)); // white fills: the looks alone show
    e->setProperty("GeometryType", OleVariant(3));
    // The edge: red for KIND 2, green for the others, in the standard library's thick line.
    e->setProperty("Mode3", OleVariant(smExpression));
    e->setProperty("Value3", HandlerVariant(f.Handler(QStringLiteral("iif(@KIND = 2, 255, 65280)"))));
    e->setProperty("Mode4", OleVariant(smConstant));
    e->setProperty("Value4", OleVariant(2));
    e->setProperty("Transfer4", OleVariant(ComPtr<IUnknown>(symbols)));
    // The area point: its colour through the colour transfer, its symbol the expression's number (10 a large filled
    // circle, 2 a filled square).
    e->setProperty("Mode5", OleVariant(smExpressionTransfer));
    e->setProperty("Value5", HandlerVariant(f.Handler(QStringLiteral("@KIND * 10"))));
    e->setProperty("Transfer5", OleVariant(ComPtr<IUnknown>(colours)));
    e->setProperty("Mode6", OleVariant(smExpression));
    e->setProperty("Value6", HandlerVariant(f.Handler(QStringLiteral("iif(@KIND = 1, 10, 2)"))));
    e->setProperty("Transfer6", OleVariant(ComPtr<IUnknown>(symbols)));
    // The vertices: blue for KIND 3, yellow for the others, filled squares.
    e->setProperty("Mode7", OleVariant(smExpression));
    e->setProperty("Value7", HandlerVariant(f.Handler(QStringLiteral("iif(@KIND = 3, 16711680, 65535)"))));
    e->setProperty("Mode8", OleVariant(smConstant));
    e->setProperty("Value8", OleVariant(2));
    e->setProperty("Transfer8", OleVariant(ComPtr<IUnknown>(symbols)));
    EXPECT_EQ(f.Draw(), QList<QRgb>({Blue, Red, Green})); // the area points at the middles
    const QImage image = f.Ctr.Bitmap();
    const QRgb edges[3] = {Green, Red, Green}, vertices[3] = {0xFFFF00u, 0xFFFF00u, Blue};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The left side's middle (pixel x 100 + 300 i, y 280) and the upper left corner (y 180).
        EXPECT_EQ(image.pixel(100 + 300 * i, 280) & 0xFFFFFF, edges[i]);
        EXPECT_EQ(image.pixel(100 + 300 * i, 180) & 0xFFFFFF, vertices[i]);
    }
    // The large circle reaches further from the middle than the square.
    EXPECT_EQ(image.pixel(200, 280 - 6) & 0xFFFFFF, Blue);
    EXPECT_EQ(image.pixel(500, 280 - 7) & 0xFFFFFF, White);
}
