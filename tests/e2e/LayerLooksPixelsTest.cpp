// A layer's look from the properties dialog to the map's pixels: the colour of points, lines and areas set in the
// dialog as a user sets it (a constant, a column used directly, a column through a table or a range transfer of the
// project, an expression through a transfer), confirmed and redrawn, is the colour each feature is drawn in and the
// colour the legend's node shows; OK without changes leaves every pixel as it was. The sample project's areas keep
// their colour through the dialog. The edge of an area from an expression draws its features' edge colours.
#include "../app/FeatureSource.h"
#include "../app/StartedAppTest.h"

#include "colour/uColorTransfers.h"
#include "foundation/uNodes.h"
#include "layerdialogs/fMLItemProperties70.h"
#include "legend/uMapLegend.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "sample/ProjectFixture.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"
#include "transfers/uSymbolTransfers.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QSpinBox>
#include <functional>

namespace {

// A feature of a test shapefile: where it is drawn and its values.
struct TLookFeature {
    double H = 0, V = 0; // a point the feature covers (a line's first segment's middle, an area's middle)
    qint64 Colour = 0, Count = 0;
    double Area = 0;
};

QList<TLookFeature> FeaturesOf(const QString &path)
{
    QList<TLookFeature> features;
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!ds)
        return features;
    for (auto &f : *ds->GetLayer(0)) {
        TLookFeature t;
        const OGRGeometry *g = f->GetGeometryRef();
        switch (wkbFlatten(g->getGeometryType())) {
        case wkbPoint:
            t.H = g->toPoint()->getX(), t.V = g->toPoint()->getY();
            break;
        case wkbLineString: {
            const OGRLineString *l = g->toLineString();
            t.H = (l->getX(0) + l->getX(1)) / 2, t.V = (l->getY(0) + l->getY(1)) / 2;
            break;
        }
        default: { // the test's areas are squares and rectangles: their middle
            OGREnvelope box;
            g->getEnvelope(&box);
            t.H = (box.MinX + box.MaxX) / 2, t.V = (box.MinY + box.MaxY) / 2;
            break;
        }
        }
        const auto field = [&](const char *name) { return f->GetDefnRef()->GetFieldIndex(name); };
        if (field("_COLOR") >= 0)
            t.Colour = f->GetFieldAsInteger64(field("_COLOR"));
        if (field("CNT") >= 0)
            t.Count = f->GetFieldAsInteger64(field("CNT"));
        if (field("AREA") >= 0)
            t.Area = f->GetFieldAsDouble(field("AREA"));
        features << t;
    }
    return features;
}

class LayerLooksPixelsTest : public StartedAppTest {
protected:
    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        App->Options->Common()->SetMapWindowCloseQuery(false);
    }

    TMirOcxCtr *Control(TMapWindow_ *W) const { return W && W->GetForm() ? W->GetForm()->MapControl : nullptr; }

    // Lets a drawing the window runs finish (one the control started on its own too).
    void WaitDrawn(TMapWindow_ *W)
    {
        TMirOcxCtr *c = Control(W);
        QElapsedTimer t;
        t.start();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (c && (c->Drawing() || W->Drawing) && t.elapsed() < 60000);
    }

    // Redraws the window and answers its picture.
    QImage Redrawn(TMapWindow_ *W)
    {
        WaitDrawn(W);
        W->Refresh();
        WaitDrawn(W);
        TMirOcxCtr *c = Control(W);
        return c ? c->ClientImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }

    static QPoint PixelOf(TMapWindow_ *W, double H, double V)
    {
        const ComPtr<IViewTrf> trf = W->Ocx()->SubObject(QStringLiteral("ViewTrf")).query<IViewTrf>();
        double x = -1, y = -1;
        if (trf)
            trf->TrfGeoScr(V, H, x, y);
        return QPoint(int(std::floor(x)), int(std::floor(y)));
    }

    // Whether the colour is drawn at the pixel or one of its neighbours (the edges of symbols are smoothed).
    static bool DrawnNear(const QImage &Image, const QPoint &P, TColor Colour)
    {
        const QRgb wanted = ColorToQColor(Colour).rgb() & 0xFFFFFF;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (Image.valid(P + QPoint(dx, dy)) && (Image.pixel(P + QPoint(dx, dy)) & 0xFFFFFF) == wanted)
                    return true;
        return false;
    }

    // Runs the layer properties dialog of the legend's layer with the script on it, as the legend's command does.
    bool EditInDialog(TMapLegend_ *Legend, TMapLegendItem_ *Layer, const std::function<void(TMLItemProperties70F &)> &Script)
    {
        ModalScript script;
        script.form([&](QDialog &Form) {
            auto &f = static_cast<TMLItemProperties70F &>(Form);
            Script(f);
            click(f, "btOK");
        });
        return Legend->ItemPropertiesByDialog(Legend->IndexOf(Layer), 0);
    }

    // The colours of the pictures of the layer's legend node, its lines and their classes.
    static QSet<QRgb> NodeColours(TMapLegendItem_ *Layer)
    {
        QSet<QRgb> colours;
        std::function<void(TNodePoint *)> collect = [&](TNodePoint *Node) {
            for (TNodePoint *child : Node->Children()) {
                const QImage picture = child->BitmapBits.convertToFormat(QImage::Format_RGB32);
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        colours.insert(picture.pixel(x, y) & 0xFFFFFF);
                collect(child);
            }
        };
        collect(Layer->Node);
        return colours;
    }

    int AddTransfer(const QString &Name, const ComPtr<IColorTransfer> &Transfer)
    {
        return App->ColorTransfers->Add(Name, QString(), Transfer);
    }
};

} // namespace

// Points, lines and areas, each colour source the dialog offers: every feature is drawn in the colour its source and
// transfer give it, the legend's node shows those colours, and OK without changes changes no pixel.
TEST_F(LayerLooksPixelsTest, EverySourceOfTheDialogDrawsTheTransfersColours)
{
    TTestDataBuilder builder(Dir.path());
    const QString folder = builder.ShapeFolder();
    ASSERT_NE(AddFeatureSource(*App, PROVIDER_SHP, folder, QStringLiteral("shapes")), nullptr);
    ASSERT_EQ(App->OpenAndShowOpenGISMDB(folder), 0);
    TMapWindow_ *window = App->ActiveMapWindow();
    ASSERT_NE(window, nullptr);
    TMapLegend_ *legend = window->Legend.get();
    ASSERT_EQ(legend->Count(), 3);
    window->FitAll();

    // The project's transfers: CNT by a table (its first feature 42, the others 1, 2, 3), AREA by ranges, CNT
    // times ten (an expression) by another table.
    const ComPtr<ITableColorTransferByVariant> byCount = CoTableColorTransferByVariant::Create();
    ASSERT_EQ(byCount->setValueType(3), S_OK);
    const ComPtr<ITableColorTransferByVariant> byTens = CoTableColorTransferByVariant::Create();
    ASSERT_EQ(byTens->setValueType(3), S_OK);
    const TColor counts[] = {0x00C000, 0xC000C0, 0x0080FF, 0xFF8000};
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(byCount->addEntry(OleVariant(i), counts[i]), S_OK);
        ASSERT_EQ(byTens->addEntry(OleVariant(i * 10), counts[4 - i]), S_OK);
    }
    ASSERT_EQ(byCount->addEntry(OleVariant(TTestDataBuilder::kFirstCount), counts[0]), S_OK);
    ASSERT_EQ(byTens->addEntry(OleVariant(TTestDataBuilder::kFirstCount * 10), 0x808000), S_OK);
    const ComPtr<IRangeColorTransferByVariant> byArea = CoRangeColorTransferByVariant::Create();
    ASSERT_EQ(byArea->setValueType(5), S_OK);
    ASSERT_EQ(byArea->addEntry(OleVariant(0.0), OleVariant(200.0), 0x408040), S_OK);
    ASSERT_EQ(byArea->addEntry(OleVariant(200.0), OleVariant(5000.0), 0x4040C0), S_OK);
    const int countIndex = AddTransfer(QStringLiteral("By count"), ComPtr<IColorTransfer>(byCount));
    const int tensIndex = AddTransfer(QStringLiteral("By tens"), ComPtr<IColorTransfer>(byTens));
    const int areaIndex = AddTransfer(QStringLiteral("By area"), ComPtr<IColorTransfer>(byArea));
    ASSERT_TRUE(countIndex >= 0 && tensIndex >= 0 && areaIndex >= 0);
    const auto colourOfCount = [&](qint64 n) {
        return n == TTestDataBuilder::kFirstCount ? counts[0] : counts[n];
    };

    struct TMode {
        const char *What;
        qint32 Stored; // the mode the dialog writes
        std::function<void(TMLItemProperties70F &)> Set;
        std::function<TColor(const TLookFeature &)> Expected;
    };
    const TMode modes[] = {
        {"constant", smConstant,
         [](TMLItemProperties70F &F) {
             check(F, "rbCol1");
             F.btColVal->SetColor(0x2060A0);
         },
         [](const TLookFeature &) { return TColor(0x2060A0); }},
        {"column used directly", smColumn,
         [&](TMLItemProperties70F &F) {
             check(F, "rbCol2");
             selectItem(F, "cbColTrfs", App->StdColorTransferIndex);
             selectItem(F, "cbColDB", QStringLiteral("_COLOR"));
         },
         [](const TLookFeature &f) { return MirelColorOfValue(f.Colour); }},
        {"column through a table", smColumnTransfer,
         [&](TMLItemProperties70F &F) {
             check(F, "rbCol2");
             selectItem(F, "cbColTrfs", countIndex);
             selectItem(F, "cbColDB", QStringLiteral("CNT"));
         },
         [&](const TLookFeature &f) { return colourOfCount(f.Count); }},
        {"column through ranges", smColumnTransfer,
         [&](TMLItemProperties70F &F) {
             check(F, "rbCol2");
             selectItem(F, "cbColTrfs", areaIndex);
             selectItem(F, "cbColDB", QStringLiteral("AREA"));
         },
         [](const TLookFeature &f) { return TColor(f.Area < 200 ? 0x408040 : 0x4040C0); }},
        {"expression through a table", smExpressionTransfer,
         [&](TMLItemProperties70F &F) {
             check(F, "rbCol4");
             selectItem(F, "cbColTrfs", tensIndex);
             setText(F, "eColEx", QStringLiteral("@CNT * 10"));
         },
         [&](const TLookFeature &f) {
             return f.Count == TTestDataBuilder::kFirstCount ? TColor(0x808000) : counts[4 - f.Count];
         }},
    };

    // Solid symbols that show their colour whole: a filled circle, a thick line, a solid fill.
    const struct {
        const char *Table;
        qint32 Symbol;
    } layers[] = {{"points", 0}, {"lines", 2}, {"areas", 1}};
    for (const auto &l : layers) {
        SCOPED_TRACE(l.Table);
        TMapLegendItem_ *layer = nullptr;
        for (int i = 0; i < legend->Count(); ++i) {
            TMapLegendItem_ *item = legend->GetItemByIndex(i);
            item->SetVisible(item->DataItem->GetEntryName() == QLatin1String(l.Table));
            if (item->DataItem->GetEntryName() == QLatin1String(l.Table))
                layer = item;
        }
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(EditInDialog(legend, layer, [&](TMLItemProperties70F &F) {
            check(F, "rbSym1");
            selectItem(F, "cbSymTrfs", App->StdSymbolTransferIndex);
            F.seSymNum->setValue(l.Symbol);
        }));
        const QList<TLookFeature> features = FeaturesOf(folder + QStringLiteral("/%1.shp").arg(l.Table));
        ASSERT_FALSE(features.isEmpty());
        for (const TMode &m : modes) {
            SCOPED_TRACE(m.What);
            ASSERT_TRUE(EditInDialog(legend, layer, m.Set));
            EXPECT_EQ(layer->MainEntry->getProperty(QStringLiteral("Mode1")).AsInteger(), m.Stored);
            const QImage drawn = Redrawn(window);
            const QSet<QRgb> node = NodeColours(layer);
            for (int i = 0; i < features.size(); ++i) {
                const TLookFeature &f = features[i];
                const TColor expected = m.Expected(f);
                EXPECT_TRUE(DrawnNear(drawn, PixelOf(window, f.H, f.V), expected))
                    << "feature " << i << " not drawn in " << std::hex << expected;
                // The node shows the colour of each class a feature falls in; a single sample the first
                // feature's.
                if (m.Stored != smColumn || i == 0) {
                    EXPECT_TRUE(node.contains(ColorToQColor(expected).rgb() & 0xFFFFFF))
                        << "the node lacks " << std::hex << expected << " of feature " << i;
                }
            }
            // OK without changes: the same look, the same pixels.
            ASSERT_TRUE(EditInDialog(legend, layer, [](TMLItemProperties70F &) {}));
            EXPECT_EQ(layer->MainEntry->getProperty(QStringLiteral("Mode1")).AsInteger(), m.Stored);
            EXPECT_EQ(Redrawn(window), drawn);
        }
    }
}

// The areas of the sample project take their colour from "_COLOR" through the project's table transfer: after OK
// without changes in their properties they are still drawn in that colour, as their legend node shows it.
TEST_F(LayerLooksPixelsTest, TheSampleAreasKeepTheirColourThroughTheDialog)
{
    TProjectFixture fixture(Dir.filePath(QStringLiteral("project")));
    fixture.Build();
    ASSERT_TRUE(OpenAsProgram(fixture.ProjectFile()));
    TMapWindow_ *window = App->MapWindows->FindByID(TProjectFixture::FirstWindowID);
    ASSERT_NE(window, nullptr);
    window->FitAll();
    TMapLegend_ *legend = window->Legend.get();
    TMapLegendItem_ *areas = nullptr;
    for (int i = 0; i < legend->Count(); ++i)
        if (legend->GetItemByIndex(i)->DataItem &&
            legend->GetItemByIndex(i)->DataItem->GetEntryName() == QLatin1String(TProjectFixture::AreasEntry))
            areas = legend->GetItemByIndex(i);
    ASSERT_NE(areas, nullptr);
    const QImage before = Redrawn(window);
    // The middle of the first area.
    const QList<TLookFeature> features = FeaturesOf(fixture.AreasFile());
    ASSERT_FALSE(features.isEmpty());
    const QPoint middle = PixelOf(window, features[0].H, features[0].V);
    ASSERT_TRUE(DrawnNear(before, middle, TProjectFixture::kAreaColor));
    areas->RefreshNode(true, true); // the node's content, as the legend shows it expanded
    EXPECT_TRUE(NodeColours(areas).contains(ColorToQColor(TProjectFixture::kAreaColor).rgb() & 0xFFFFFF));

    ASSERT_TRUE(EditInDialog(legend, areas, [](TMLItemProperties70F &F) {
        EXPECT_TRUE(F.rbCol2->isChecked()); // the column through a transfer of the project
    }));
    const QImage after = Redrawn(window);
    EXPECT_TRUE(DrawnNear(after, middle, TProjectFixture::kAreaColor));
    EXPECT_EQ(after, before);
}

// An area edge from the expression "IIF(POP>1000, 255, 65280)", used directly: red edges for the large
// populations, green ones for the others.
TEST_F(LayerLooksPixelsTest, AnAreaEdgeFromAnExpressionDrawsEachFeaturesColour)
{
    // Two squares side by side with POP 500 and 5000.
    const QString folder = Dir.filePath(QStringLiteral("pop"));
    QDir().mkpath(folder);
    {
        GDALAllRegister();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
        GDALDatasetUniquePtr ds(driver->Create((folder + QStringLiteral("/towns.shp")).toUtf8().constData(), 0, 0, 0,
                                               GDT_Unknown, nullptr));
        OGRLayer *layer = ds->CreateLayer("towns", nullptr, wkbPolygon, nullptr);
        OGRFieldDefn pop("POP", OFTInteger);
        layer->CreateField(&pop);
        for (int i = 0; i < 2; ++i) {
            OGRLinearRing ring;
            const double h = 700000 + i * 2000;
            ring.addPoint(h, 1100000), ring.addPoint(h + 1000, 1100000), ring.addPoint(h + 1000, 1101000);
            ring.addPoint(h, 1101000), ring.addPoint(h, 1100000);
            OGRPolygon poly;
            poly.addRing(&ring);
            OGRFeature f(layer->GetLayerDefn());
            f.SetField("POP", i == 0 ? 500 : 5000);
            f.SetGeometry(&poly);
            ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
        }
    }
    ASSERT_NE(AddFeatureSource(*App, PROVIDER_SHP, folder, QStringLiteral("pop")), nullptr);
    ASSERT_EQ(App->OpenAndShowOpenGISMDB(folder), 0);
    TMapWindow_ *window = App->ActiveMapWindow();
    ASSERT_NE(window, nullptr);
    window->FitAll();
    TMapLegend_ *legend = window->Legend.get();
    ASSERT_EQ(legend->Count(), 1);
    TMapLegendItem_ *towns = legend->GetItemByIndex(0);
    ASSERT_TRUE(EditInDialog(legend, towns, [&](TMLItemProperties70F &F) {
        check(F, "rbCol1");
        F.btColVal->SetColor(0xFFFFFF); // white fills: the edges show
        check(F, "rbSym1");
        selectItem(F, "cbSymTrfs", App->StdSymbolTransferIndex);
        F.seSymNum->setValue(1);
        check(F, "cbShowEdge");
        check(F, "rbEdgeC3");
        selectItem(F, "cbEdgeCTrfs", App->StdColorTransferIndex);
        setText(F, "eEdgeCEx", QStringLiteral("IIF(@POP>1000, 255, 65280)"));
        check(F, "rbEdgeS1");
        selectItem(F, "cbEdgeSymTrf", App->StdSymbolTransferIndex);
        F.seEdgeSymNum->setValue(2); // a thick line
    }));
    EXPECT_EQ(towns->MainEntry->getProperty(QStringLiteral("Mode3")).AsInteger(), smExpression);
    const QImage drawn = Redrawn(window);
    // The middles of the left sides.
    EXPECT_TRUE(DrawnNear(drawn, PixelOf(window, 700000, 1100500), 65280));
    EXPECT_TRUE(DrawnNear(drawn, PixelOf(window, 702000, 1100500), 255));
    EXPECT_FALSE(DrawnNear(drawn, PixelOf(window, 700000, 1100500), 255));
    EXPECT_FALSE(DrawnNear(drawn, PixelOf(window, 702000, 1100500), 65280));
}
