// Drawings and MapInfo folders drawn in their own looks: a 3D DGN file is drawn in plan exactly as the same elements
// of a 2D file, through either DGN provider; a MapInfo area with a hollow brush is drawn as its outline in the pen's
// colour, a solid one filled in the brush's colour.
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outside/uComFactory.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uOgrSource.h"
#include "outside/uMRSourceHints.h"
#include "support/TestEnvironment.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A file written by GDAL's driver with its features (each a WKT geometry, a level and a style string).
struct TLooksFeature {
    const char *Wkt;
    int Level;
    const char *Style;
    int Weight = 0;      // a DGN element's weight
    int ColorIndex = -1; // a DGN element's colour (-1: none set)
};

bool WriteWithGdal(const char *driver, const QString &path, const std::vector<TLooksFeature> &features,
                   const char *const *creation = nullptr)
{
    GDALDriver *d = GetGDALDriverManager()->GetDriverByName(driver);
    if (!d)
        return false;
    GDALDataset *ds = d->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, const_cast<char **>(creation));
    if (!ds)
        return false;
    OGRLayer *layer = ds->CreateLayer("elements", nullptr, wkbUnknown, nullptr);
    bool ok = layer != nullptr;
    if (ok && QByteArray(driver) == "MapInfo File") {
        OGRFieldDefn name("NAME", OFTString);
        ok = layer->CreateField(&name) == OGRERR_NONE;
    }
    for (const TLooksFeature &f : features) {
        if (!ok)
            break;
        OGRFeature feature(layer->GetLayerDefn());
        OGRGeometry *g = nullptr;
        ok = OGRGeometryFactory::createFromWkt(f.Wkt, nullptr, &g) == OGRERR_NONE;
        if (!ok)
            break;
        feature.SetGeometryDirectly(g);
        if (feature.GetFieldIndex("Level") >= 0)
            feature.SetField("Level", f.Level);
        if (feature.GetFieldIndex("Weight") >= 0)
            feature.SetField("Weight", f.Weight);
        if (f.ColorIndex >= 0 && feature.GetFieldIndex("ColorIndex") >= 0)
            feature.SetField("ColorIndex", f.ColorIndex);
        if (f.Style)
            feature.SetStyleString(f.Style);
        ok = layer->CreateFeature(&feature) == OGRERR_NONE;
    }
    GDALClose(ds);
    return ok;
}

// The first table of a connected entry of that provider and path whose name ends so (empty: the first table).
struct TLooksTable {
    ComPtr<ITSimpleFeatureEntry> Entry;
    ComPtr<IMRFeatureSource> Source;
    qint32 TableID = -1;
};

TLooksTable ConnectedTable(const QString &provider, const QString &path, const QString &suffix)
{
    TLooksTable t;
    t.Entry = CoTSimpleFeatureEntry::Create();
    t.Entry->setProvider(provider);
    t.Entry->setItemPath(path);
    t.Entry->connect(1);
    const ComPtr<ITSimpleFeatureTables> tables = t.Entry->tables();
    for (qint32 i = 0; i < tables->count(); ++i)
        if (suffix.isEmpty() || tables->item(i)->name().endsWith(suffix)) {
            t.TableID = tables->item(i)->tableID();
            break;
        }
    t.Source = t.Entry->dataSource().query<IMRFeatureSource>();
    return t;
}

// The table drawn on white, 400 x 400 pixels over the square of side `side` from (h0, v0); colour: a constant
// (black) or the source's colour column used directly; texts: a text entry in its data's style.
QImage DrawTable(const TLooksTable &table, double h0, double v0, double side, bool colourColumn, bool texts = false,
                 std::vector<QPointF> *probes = nullptr)
{
    RegisterOutsideDrawServers();
    TMirOcxCtr ctr;
    ctr.resize(400, 400);
    ctr.SetPpi(96);
    IMirOcxCtr *c = ctr.Control();
    c->SetProperty(MIRDISPID_COORDORI, OleVariant(4));
    c->SetProperty(MIRDISPID_AUTOREFRESH, OleVariant(0));
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(texts ? VIEWKIND_TEXT : VIEWKIND_VECTOR));
    e->setProperty("DataEntry", OleVariant::FromUnknown(ComPtr<IUnknown>(table.Source)));
    if (texts) {
        e->setProperty("Mode4", OleVariant(qint32(smColumn)));
        e->setProperty("Value4", OleVariant(QStringLiteral("_TEXT")));
        e->setProperty("Value6", OleVariant(1));
        e->setProperty("Mode6", OleVariant(24));
    }
    e->setProperty("TableID", OleVariant(table.TableID));
    e->setProperty("Name", OleVariant(QStringLiteral("elements")));
    if (colourColumn) {
        e->setProperty("Mode1", OleVariant(qint32(smColumn)));
        e->setProperty("Value1", OleVariant(QStringLiteral("_COLOR")));
    } else {
        e->setProperty("Mode1", OleVariant(qint32(smConstant)));
        e->setProperty("Value1", OleVariant(0x000000));
    }
    EXPECT_EQ(c->SubObject("ViewColl").query<IViewColl>()->Add(-1, e), S_OK);
    c->SetExtent(v0, h0, side, side, 0);
    EXPECT_EQ(c->Redraw(1), S_OK);
    // The pixels of the probes' map points (h, v).
    if (probes)
        if (const auto trf = c->SubObject(QStringLiteral("ViewTrf")).query<IViewTrf>())
            for (QPointF &p : *probes) {
                double x = -1, y = -1;
                trf->TrfGeoScr(p.y(), p.x(), x, y);
                p = QPointF(x, y);
            }
    QElapsedTimer t;
    t.start();
    while (ctr.Drawing() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return ctr.Bitmap().convertToFormat(QImage::Format_RGB32);
}

qint64 NonWhite(const QImage &image)
{
    qint64 n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
}

// Whether the colour is drawn at the pixel or next to it.
bool ColourNear(const QImage &image, QPoint p, QRgb colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.valid(p + QPoint(dx, dy)) && (image.pixel(p + QPoint(dx, dy)) & 0xFFFFFF) == colour)
                return true;
    return false;
}

class SourceLooksDraw : public testing::Test {
protected:
    void SetUp() override
    {
        InitGdal();
        FDir = std::make_unique<QTemporaryDir>(TestTempFolder() + QStringLiteral("/looks-XXXXXX"));
        ASSERT_TRUE(FDir->isValid());
    }
    QString Path(const QString &name) const { return FDir->filePath(name); }
    std::unique_ptr<QTemporaryDir> FDir;
};

} // namespace

TEST_F(SourceLooksDraw, ThreeDimensionalDgnFilesOpenThroughBothProvidersAndDrawInPlan)
{
    // The same lines with and without heights.
    const std::vector<TLooksFeature> flat = {{"LINESTRING (600010 1100010,600090 1100090)", 4, nullptr},
                                             {"LINESTRING (600010 1100090,600090 1100020,600050 1100010)", 4, nullptr}};
    const std::vector<TLooksFeature> raised = {{"LINESTRING Z (600010 1100010 250,600090 1100090 310)", 4, nullptr},
                                               {"LINESTRING Z (600010 1100090 5,600090 1100020 7,600050 1100010 9)", 4, nullptr}};
    const char *const threeD[] = {"3D=YES", nullptr};
    ASSERT_TRUE(WriteWithGdal("DGN", Path(QStringLiteral("flat.dgn")), flat));
    ASSERT_TRUE(WriteWithGdal("DGN", Path(QStringLiteral("raised.dgn")), raised, threeD));
    {
        QFile f(Path(QStringLiteral("raised.dgn")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_EQ(f.read(4), QByteArray("\xC8\x09\xFE\x02", 4)); // GDAL wrote a 3D design file
    }
    EXPECT_EQ(DgnFileVersion(Path(QStringLiteral("flat.dgn"))), 7);
    EXPECT_EQ(DgnFileVersion(Path(QStringLiteral("raised.dgn"))), 7);

    const QImage expected = DrawTable(ConnectedTable(PROVIDER_DGN, Path(QStringLiteral("flat.dgn")), QStringLiteral("_L")),
                                      600000, 1100000, 100, false);
    ASSERT_GT(NonWhite(expected), 200);
    for (const QString &provider : {PROVIDER_DGN, PROVIDER_DGN8}) {
        SCOPED_TRACE(provider.toStdString());
        const TLooksTable table = ConnectedTable(provider, Path(QStringLiteral("raised.dgn")), QStringLiteral("_L"));
        ASSERT_GE(table.TableID, 0);
        EXPECT_EQ(DrawTable(table, 600000, 1100000, 100, false), expected);
    }
}

TEST_F(SourceLooksDraw, AHollowMapInfoBrushDrawsTheOutlineInThePensColourAndASolidOneFills)
{
    // Three squares: a hollow brush (red pen), a solid brush (green, blue pen), and GDAL's default brush.
    const std::vector<TLooksFeature> areas = {
        {"POLYGON ((10 10,40 10,40 40,10 40,10 10))", 0,
         "PEN(w:1px,c:#ff0000,id:\"mapinfo-pen-2,ogr-pen-0\");BRUSH(fc:#00ff00,bc:#ffffff,id:\"mapinfo-brush-1,ogr-brush-1\")"},
        {"POLYGON ((60 10,90 10,90 40,60 40,60 10))", 0,
         "PEN(w:1px,c:#0000ff,id:\"mapinfo-pen-2,ogr-pen-0\");BRUSH(fc:#00ff00,bc:#ffffff,id:\"mapinfo-brush-2,ogr-brush-0\")"},
        {"POLYGON ((10 60,40 60,40 90,10 90,10 60))", 0, nullptr},
    };
    const QString folder = Path(QStringLiteral("mapinfo"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteWithGdal("MapInfo File", folder + QStringLiteral("/squares.tab"), areas));
    const TLooksTable table = ConnectedTable(PROVIDER_OGR, folder, QString());
    ASSERT_GE(table.TableID, 0);
    const struct {
        const char *What;
        double H, V;
        QRgb Colour;
    } cases[] = {
        {"inside the hollow square: the paper", 25, 25, 0xFFFFFF},
        {"the hollow square's left edge: the pen", 10, 25, 0xFF0000},
        {"the hollow square's top edge: the pen", 25, 40, 0xFF0000},
        {"inside the solid square: the brush", 75, 25, 0x00FF00},
    };
    std::vector<QPointF> probes;
    for (const auto &c : cases)
        probes.emplace_back(c.H, c.V);
    probes.emplace_back(20, 20);
    probes.emplace_back(25, 75);
    const QImage image = DrawTable(table, 0, 0, 100, true, false, &probes);
    const auto at = [&](std::size_t i) { return QPoint(int(std::floor(probes[i].x())), int(std::floor(probes[i].y()))); };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.What);
        const QPoint p = at(i);
        if (c.Colour == 0xFFFFFF)
            EXPECT_EQ(image.pixel(p) & 0xFFFFFF, c.Colour);
        else
            EXPECT_TRUE(ColourNear(image, p, c.Colour)) << std::hex << (image.pixel(p) & 0xFFFFFF);
    }
    // The hollow square is no fill of its pen's colour either.
    EXPECT_NE(image.pixel(at(std::size(cases))) & 0xFFFFFF, 0xFF0000u);
    // GDAL's default brush of a MapInfo area is hollow too: nothing inside the third square.
    EXPECT_EQ(image.pixel(at(std::size(cases) + 1)) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(SourceLooksDraw, MapInfoPensDrawTheAreasEdgesInTheirColourWidthAndDashes)
{
    // A solid square with a wide red pen, a hollow one with a null pen, a hollow one with a dashed blue pen.
    const std::vector<TLooksFeature> areas = {
        {"POLYGON ((10 10,40 10,40 40,10 40,10 10))", 0,
         "PEN(w:4px,c:#ff0000,id:\"mapinfo-pen-2,ogr-pen-0\");BRUSH(fc:#00ff00,bc:#ffffff,id:\"mapinfo-brush-2,ogr-brush-0\")"},
        {"POLYGON ((60 10,90 10,90 40,60 40,60 10))", 0,
         "PEN(w:1px,c:#ff0000,id:\"mapinfo-pen-1,ogr-pen-1\");BRUSH(fc:#00ff00,bc:#ffffff,id:\"mapinfo-brush-1,ogr-brush-1\")"},
        {"POLYGON ((10 60,40 60,40 90,10 90,10 60))", 0,
         "PEN(w:1px,c:#0000ff,id:\"mapinfo-pen-9,ogr-pen-2\");BRUSH(fc:#00ff00,bc:#ffffff,id:\"mapinfo-brush-1,ogr-brush-1\")"},
    };
    const QString folder = Path(QStringLiteral("pens"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteWithGdal("MapInfo File", folder + QStringLiteral("/pens.tab"), areas));
    const TLooksTable table = ConnectedTable(PROVIDER_OGR, folder, QString());
    ASSERT_GE(table.TableID, 0);
    // Map points: the solid square's left edge and its inside, the null pen's left edge, the dashed square's bottom
    // edge from one side to the other.
    std::vector<QPointF> probes = {{10, 25}, {25, 25}, {60, 25}, {12, 60}, {38, 60}};
    const QImage image = DrawTable(table, 0, 0, 100, true, false, &probes);
    const auto pixel = [&](int x, int y) { return image.valid(x, y) ? image.pixel(x, y) & 0xFFFFFF : 0xFFFFFFu; };
    // The wide red pen: a run of red pixels across the edge as wide as the pen, and the fill inside.
    const QPoint edge(int(probes[0].x()), int(probes[0].y()));
    int red = 0;
    for (int x = edge.x() - 8; x <= edge.x() + 8; ++x)
        red += pixel(x, edge.y()) == 0xFF0000u;
    EXPECT_GE(red, 3);
    EXPECT_LE(red, 6);
    EXPECT_TRUE(ColourNear(image, QPoint(int(probes[1].x()), int(probes[1].y())), 0x00FF00));
    // The null pen draws no edge, and the hollow brush no fill.
    for (int x = int(probes[2].x()) - 3; x <= int(probes[2].x()) + 3; ++x)
        EXPECT_EQ(pixel(x, int(probes[2].y())), 0xFFFFFFu) << x;
    // The dashed pen: blue dashes with paper between them along the edge.
    int blue = 0, paper = 0;
    const int y = int(std::lround(probes[3].y()));
    for (int x = int(probes[3].x()); x <= int(probes[4].x()); ++x) {
        bool dash = false;
        for (int dy = -1; dy <= 1; ++dy)
            dash = dash || pixel(x, y + dy) == 0x0000FFu;
        (dash ? blue : paper) += 1;
    }
    EXPECT_GE(blue, 10);
    EXPECT_GE(paper, 5);
}

TEST_F(SourceLooksDraw, AGmlCutShortDrawsTheFeaturesBeforeTheCutAndNamesTheDamage)
{
    // 400 small squares, row by row from the bottom (v 0 to 100); the file is cut in half.
    std::vector<std::string> wkts;
    for (int i = 0; i < 400; ++i) {
        const double h = (i % 20) * 5.0, v = (i / 20) * 5.0;
        wkts.push_back(QStringLiteral("POLYGON ((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))")
                           .arg(h + 1).arg(v + 1).arg(h + 4).arg(v + 4).toStdString());
    }
    std::vector<TLooksFeature> areas;
    for (const std::string &w : wkts)
        areas.push_back({w.c_str(), 0, nullptr});
    const QString whole = Path(QStringLiteral("whole.gml"));
    ASSERT_TRUE(WriteWithGdal("GML", whole, areas));
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = Path(QStringLiteral("cut.gml"));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() / 2));
    out.close();
    const TLooksTable table = ConnectedTable(PROVIDER_OGR, cut, QString());
    ASSERT_GE(table.TableID, 0);
    // The reason is kept for the one message the opener gives.
    const ComPtr<IMRDamagedFiles> damaged = table.Entry.query<IMRDamagedFiles>();
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->damagedFiles().size(), 1) << damaged->damagedFiles().join(QLatin1Char('|')).toStdString();
    // The first squares are drawn (in the constant black), the last are not.
    std::vector<QPointF> probes = {{2.5, 2.5}, {52.5, 12.5}, {97.5, 97.5}};
    const QImage image = DrawTable(table, 0, 0, 100, false, false, &probes);
    EXPECT_TRUE(ColourNear(image, QPoint(int(probes[0].x()), int(probes[0].y())), 0x000000));
    EXPECT_TRUE(ColourNear(image, QPoint(int(probes[1].x()), int(probes[1].y())), 0x000000));
    EXPECT_EQ(image.pixel(int(probes[2].x()), int(probes[2].y())) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(SourceLooksDraw, DrawingTextsAreDrawnAtTheirStoredHeightAtEveryScale)
{
    // A text 50 m high in a DGN and in a DXF, drawn at 1.5 m and at 3 m a pixel: as high as the font of that many
    // pixels draws it.
    const std::vector<TLooksFeature> text = {{"POINT (600020 1100100)", 7, "LABEL(t:\"HH\",s:50g,c:#000000)"}};
    ASSERT_TRUE(WriteWithGdal("DGN", Path(QStringLiteral("text.dgn")), text));
    // (The DXF writer takes the text from the label.)
    ASSERT_TRUE(WriteWithGdal("DXF", Path(QStringLiteral("text.dxf")), text));
    const auto inkHeight = [](const QImage &image) {
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };
    const struct {
        const char *File;
        QString Provider;
    } files[] = {{"text.dgn", PROVIDER_DGN}, {"text.dxf", PROVIDER_DWG}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.File);
        const TLooksTable table = ConnectedTable(f.Provider, Path(QString::fromLatin1(f.File)), QStringLiteral("_T"));
        ASSERT_GE(table.TableID, 0);
        for (const double unitsPerPixel : {1.5, 3.0}) {
            SCOPED_TRACE(unitsPerPixel);
            const QImage image = DrawTable(table, 600000, 1100000, 400 * unitsPerPixel, false, true);
            QFont font(QStringLiteral("sans-serif"));
            font.setStyleHint(QFont::SansSerif);
            font.setPixelSize(int(std::lround(50 / unitsPerPixel)));
            const double expected = QFontMetricsF(font).tightBoundingRect(QStringLiteral("HH")).height();
            ASSERT_GT(expected, 8);
            EXPECT_NEAR(inkHeight(image), expected, 3 + expected * 0.1);
        }
    }
}

TEST_F(SourceLooksDraw, DgnWeightsAreDrawnAsWidths)
{
    // Two lines of one colour across the view: weight 0 low, weight 5 high.
    const std::vector<TLooksFeature> lines = {{"LINESTRING (600005 1100020,600095 1100020)", 3, nullptr, 0, 3},
                                              {"LINESTRING (600005 1100060,600095 1100060)", 3, nullptr, 5, 3}};
    ASSERT_TRUE(WriteWithGdal("DGN", Path(QStringLiteral("weights.dgn")), lines));
    const TLooksTable table = ConnectedTable(PROVIDER_DGN, Path(QStringLiteral("weights.dgn")), QStringLiteral("_L"));
    ASSERT_GE(table.TableID, 0);
    std::vector<QPointF> probes = {{600050, 1100020}, {600050, 1100060}};
    const QImage image = DrawTable(table, 600000, 1100000, 100, true, false, &probes);
    // The run of drawn pixels across each line, in the middle of the view.
    const auto thickness = [&](std::size_t i) {
        const int x = int(probes[i].x()), y0 = int(probes[i].y());
        int n = 0;
        for (int y = y0 - 12; y <= y0 + 12; ++y)
            n += image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    EXPECT_LE(thickness(0), 2);
    EXPECT_GE(thickness(1), 4);
}
