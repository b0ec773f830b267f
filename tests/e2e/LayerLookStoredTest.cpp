// A layer's look from the dialogs to the map, the legend and the project file, the user's way: a constant symbol
// picked from a transfer of the user's in the dialog of one layer and in the dialog of several layers; a layer
// stored with a column used directly over a transfer of the user's, confirmed without a change; the legend node of
// a colour used directly; OK that shows the new look without a redraw; and stored values the layer cannot draw as
// they are, each named once in the message pane and written back as read.
#include "../app/FeatureSource.h"
#include "../app/StartedAppTest.h"

#include "colour/uColorTransfers.h"
#include "foundation/uMessagesList.h"
#include "foundation/uNodes.h"
#include "layerdialogs/fMLItemProperties70.h"
#include "layerdialogs/fMLItemsProperties.h"
#include "legend/uMapLegend.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "platform/uPlatformLog.h"
#include "sample/ProjectFixture.h"
#include "support/DataFixtures.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <functional>

namespace {

class LayerLookStoredTest : public StartedAppTest {
protected:
    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        App->Options->Common()->SetMapWindowCloseQuery(false);
    }

    static TMirOcxCtr *Control(TMapWindow_ *W) { return W && W->GetForm() ? W->GetForm()->MapControl : nullptr; }

    // Lets a drawing of the window end (one the control started on its own too).
    static void WaitDrawn(TMapWindow_ *W)
    {
        TMirOcxCtr *c = Control(W);
        QElapsedTimer t;
        t.start();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (c && (c->Drawing() || W->Drawing) && t.elapsed() < 60000);
    }

    // What the window shows now, after the drawings it started have ended (no redraw asked for).
    static QImage Shown(TMapWindow_ *W)
    {
        WaitDrawn(W);
        TMirOcxCtr *c = Control(W);
        return c ? c->ClientImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }

    static QImage Redrawn(TMapWindow_ *W)
    {
        WaitDrawn(W);
        W->Refresh();
        return Shown(W);
    }

    static QPoint PixelOf(TMapWindow_ *W, double H, double V)
    {
        const ComPtr<IViewTrf> trf = W->Ocx()->SubObject(QStringLiteral("ViewTrf")).query<IViewTrf>();
        double x = -1, y = -1;
        if (trf)
            trf->TrfGeoScr(V, H, x, y);
        return QPoint(int(std::floor(x)), int(std::floor(y)));
    }

    static QRgb Rgb(TColor Colour) { return ColorToQColor(Colour).rgb() & 0xFFFFFF; }

    // The dialog of one layer with the script on it, ended with OK, as the legend's command runs it.
    static bool EditLayer(TMapLegend_ *Legend, TMapLegendItem_ *Layer,
                          const std::function<void(TMLItemProperties70F &)> &Script)
    {
        ModalScript script;
        script.form([&](QDialog &Form) {
            auto &f = static_cast<TMLItemProperties70F &>(Form);
            Script(f);
            click(f, "btOK");
        });
        return Legend->ItemPropertiesByDialog(Legend->IndexOf(Layer), 0);
    }

    // The dialog of the layers selected in the legend, ended with OK.
    static void EditLayers(TMapLegend_ *Legend, const QList<TMapLegendItem_ *> &Layers,
                           const std::function<void(TMLPrp_Vector &)> &Script)
    {
        for (TMapLegendItem_ *layer : Legend->Items)
            layer->Node->SetSelected(Layers.contains(layer));
        ModalScript script;
        bool shown = false;
        script.form([&](QDialog &Form) {
            auto *f = dynamic_cast<TMLPrp_Vector *>(&Form);
            ASSERT_NE(f, nullptr);
            shown = true;
            Script(*f);
            click(Form, "btOK");
        });
        Legend->SetSelectedPropertiesByDialog();
        EXPECT_TRUE(shown);
    }

    static TMapLegendItem_ *LayerOf(TMapLegend_ *Legend, const QString &Data)
    {
        for (TMapLegendItem_ *layer : Legend->Items)
            if (layer->DataItem && layer->DataItem->GetEntryName() == Data)
                return layer;
        return nullptr;
    }

    // The picture of the layer node's first line (a single sample).
    static QImage SamplePicture(TMapLegendItem_ *Layer)
    {
        return Layer->Node && Layer->Node->Count() > 0
                   ? Layer->Node->GetChild(0)->BitmapBits.convertToFormat(QImage::Format_RGB32)
                   : QImage();
    }

    // Every colour of the pictures of the layer node's lines and their classes.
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

    QStringList Messages() const
    {
        QStringList texts;
        for (int i = 0; App->MessageList && i < App->MessageList->Count(); ++i)
            texts << App->MessageList->GetItem(i)->Text;
        return texts;
    }

    // The text of the file's "MapLegendItem" element of the data, as stored.
    static QString StoredLayer(const QString &File, const QString &Data)
    {
        QFile f(File);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        const QString text = QString::fromUtf8(f.readAll());
        const QRegularExpression item(QStringLiteral("<MapLegendItem[^>]*Data=\"%1\".*?</MapLegendItem>")
                                          .arg(QRegularExpression::escape(Data)),
                                      QRegularExpression::DotMatchesEverythingOption);
        return item.match(text).captured(0);
    }

    // A stored property of a stored layer: its element's text (empty when absent).
    static QString StoredValue(const QString &Layer, const QString &Name)
    {
        const QRegularExpression e(QStringLiteral("<%1\\b[^>]*(/>|>[^<]*</%1>)").arg(Name));
        return e.match(Layer).captured(0);
    }
};

// The property elements of that name and stored value (whatever the order of their attributes) put as the
// element To; the number replaced.
int ReplaceStored(QString &Text, const QString &Name, const QString &Value, const QString &To)
{
    const QRegularExpression e(QStringLiteral("<%1(?=[^>]*\\bValue=\"%2\")[^>]*/>")
                                   .arg(Name, QRegularExpression::escape(Value)));
    int n = 0;
    QRegularExpressionMatch m;
    while ((m = e.match(Text)).hasMatch()) {
        Text.replace(m.capturedStart(), m.capturedLength(), To);
        ++n;
    }
    return n;
}

// The points of the test data twice (points and points2): the dialog of several layers needs two of a kind.
QString PointsTwice(const QString &Folder)
{
    TTestDataBuilder builder(Folder);
    const QString shapes = builder.ShapeFolder();
    for (const char *ext : {"shp", "shx", "dbf", "prj"})
        QFile::copy(shapes + QStringLiteral("/points.") + QLatin1String(ext),
                    shapes + QStringLiteral("/points2.") + QLatin1String(ext));
    return shapes;
}

} // namespace

// A table symbol transfer of the user's maps 1, 2, 3, 4 to the standard point symbols 0, 1, 2, 3. Its third item
// (value 3, the picture of symbol 2) picked as the constant symbol draws symbol 2 in the map and the legend, from the
// dialog of one layer and from the dialog of several layers, and again after the project was saved and reopened.
TEST_F(LayerLookStoredTest, AConstantSymbolOfAUsersTransferDrawsThePickedItem)
{
    const QString folder = PointsTwice(Dir.path());
    ASSERT_NE(AddFeatureSource(*App, PROVIDER_SHP, folder, QStringLiteral("shapes")), nullptr);
    ASSERT_EQ(App->OpenAndShowOpenGISMDB(folder), 0);
    TMapWindow_ *window = App->ActiveMapWindow();
    ASSERT_NE(window, nullptr);
    TMapLegend_ *legend = window->Legend.get();
    TMapLegendItem_ *points = LayerOf(legend, QStringLiteral("points"));
    TMapLegendItem_ *points2 = LayerOf(legend, QStringLiteral("points2"));
    ASSERT_TRUE(points && points2);
    for (TMapLegendItem_ *layer : legend->Items)
        layer->SetVisible(layer == points || layer == points2);
    window->FitAll();

    ASSERT_GE(App->StdSymbolLibraryIndex, 0);
    const OleVariant library =
        LibraryVariant(App->SymbolLibs()->GetItem(App->StdSymbolLibraryIndex)->LibraryObject.get());
    const ComPtr<ITableSymbolTransferByVariant> own = CoTableSymbolTransferByVariant::Create();
    for (qint32 value = 1; value <= 4; ++value)
        ASSERT_EQ(own->addRow(GEOMETRY_POINT, OleVariant(value), value - 1, library), S_OK);
    const int ownIndex = App->SymbolTransfers->AddTransfer(QStringLiteral("Own points"), QString(), false,
                                                           ComPtr<ISymbolTransfer>(own));
    ASSERT_GE(ownIndex, 0);

    // The pictures of the standard symbols 2 and 3 in red, both layers alike (they lie on each other).
    const auto standard = [&](qint32 Symbol) {
        EditLayers(legend, {points, points2}, [&](TMLPrp_Vector &F) {
            EXPECT_EQ(F.cbColorTrf->itemText(App->StdColorTransferIndex), EnglishText("msETCTCaption"));
            check(F, "rbColor3");
            F.btColorVal->SetColor(0x0000FF);
            check(F, "rbSymbol3");
            selectItem(F, "cbSymTrf", App->StdSymbolTransferIndex);
            F.seSymNum->setValue(Symbol);
        });
        EXPECT_EQ(points->MainEntry->getProperty(QStringLiteral("Value2")).AsInteger(), Symbol);
        return Redrawn(window);
    };
    const QImage symbol3 = standard(3);
    const QImage legend3 = SamplePicture(points);
    const QImage symbol2 = standard(2);
    const QImage legend2 = SamplePicture(points);
    ASSERT_NE(symbol2, symbol3);
    ASSERT_NE(legend2, legend3);

    // The dialog of one layer, on each of the two.
    ASSERT_EQ(standard(3), symbol3);
    for (TMapLegendItem_ *layer : {points, points2}) {
        ASSERT_TRUE(EditLayer(legend, layer, [&](TMLItemProperties70F &F) {
            check(F, "rbSym1");
            selectItem(F, "cbSymTrfs", ownIndex);
            ASSERT_GE(F.cbSymVal->count(), 3);
            selectItem(F, "cbSymVal", 2);
        }));
        EXPECT_EQ(layer->MainEntry->getProperty(QStringLiteral("Mode2")).AsInteger(), smConstantOther);
        EXPECT_EQ(layer->MainEntry->getProperty(QStringLiteral("Value2")).AsInteger(), 3);
        EXPECT_EQ(SamplePicture(layer), legend2);
    }
    EXPECT_EQ(Shown(window), symbol2) << "OK shows the look without a redraw";

    // The dialog of several layers.
    standard(3);
    EditLayers(legend, {points, points2}, [&](TMLPrp_Vector &F) {
        check(F, "rbSymbol3");
        selectItem(F, "cbSymTrf", ownIndex);
        ASSERT_GE(F.cbSym->count(), 3);
        selectItem(F, "cbSym", 2);
    });
    EXPECT_EQ(Shown(window), symbol2);
    for (TMapLegendItem_ *layer : {points, points2}) {
        EXPECT_EQ(layer->MainEntry->getProperty(QStringLiteral("Value2")).AsInteger(), 3);
        EXPECT_EQ(SamplePicture(layer), legend2);
    }

    // Saved and reopened: the same symbols, as the standard symbol 2 draws them there.
    const QString saved = Dir.filePath(QStringLiteral("constant.xml"));
    ASSERT_TRUE(App->Project->SaveAs(saved));
    ASSERT_TRUE(OpenAsProgram(saved));
    window = App->ActiveMapWindow();
    ASSERT_NE(window, nullptr);
    legend = window->Legend.get();
    points = LayerOf(legend, QStringLiteral("points"));
    points2 = LayerOf(legend, QStringLiteral("points2"));
    ASSERT_TRUE(points && points2);
    EXPECT_EQ(points->MainEntry->getProperty(QStringLiteral("Value2")).AsInteger(), 3);
    const QImage reopened = Redrawn(window);
    points->RefreshNode(true, true);
    const QImage reopenedNode = SamplePicture(points);
    standard(2);
    EXPECT_EQ(reopened, Redrawn(window));
    EXPECT_EQ(reopenedNode, SamplePicture(points));
}

// The areas stored with their colour from "_COLOR" used directly (Mode1 1) over the project's own transfer, as
// an older sample project stored them: drawn in the column's colours, and after OK without a change drawn and
// saved the same.
TEST_F(LayerLookStoredTest, AStoredDirectModeOverAUsersTransferStaysThroughOK)
{
    TProjectFixture fixture(Dir.filePath(QStringLiteral("project")));
    fixture.Build();
    {
        QFile f(fixture.ProjectFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        ASSERT_GE(ReplaceStored(text, QStringLiteral("Mode1"), QString::number(smColumnTransfer),
                                QStringLiteral("<Mode1 dtv=\"3\" Value=\"%1\"/>").arg(smColumn)),
                  1);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    ASSERT_TRUE(OpenAsProgram(fixture.ProjectFile()));
    TMapWindow_ *window = App->MapWindows->FindByID(TProjectFixture::FirstWindowID);
    ASSERT_NE(window, nullptr);
    window->FitAll();
    TMapLegend_ *legend = window->Legend.get();
    TMapLegendItem_ *areas = LayerOf(legend, QString::fromLatin1(TProjectFixture::AreasEntry));
    ASSERT_NE(areas, nullptr);

    // Each area in its own "_COLOR", not the transfer's.
    const QImage before = Redrawn(window);
    const QRectF box = TProjectFixture::AreaBox(0);
    const QPoint middle = PixelOf(window, box.center().x(), box.center().y());
    EXPECT_NE(before.pixel(middle) & 0xFFFFFF, Rgb(TProjectFixture::kAreaColor));
    const QString first = Dir.filePath(QStringLiteral("before.xml"));
    ASSERT_TRUE(App->Project->SaveAs(first));

    ASSERT_TRUE(EditLayer(legend, areas, [](TMLItemProperties70F &F) {
        EXPECT_TRUE(F.rbCol2->isChecked());
        EXPECT_EQ(F.cbColDB->currentText(), QStringLiteral("_COLOR"));
    }));
    EXPECT_EQ(areas->MainEntry->getProperty(QStringLiteral("Mode1")).AsInteger(), smColumn);
    EXPECT_EQ(Shown(window), before);
    EXPECT_EQ(Redrawn(window), before);
    const QString second = Dir.filePath(QStringLiteral("after.xml"));
    ASSERT_TRUE(App->Project->SaveAs(second));
    // The look as stored: its mode, its column and its transfer.
    const QString stored = StoredLayer(second, QString::fromLatin1(TProjectFixture::AreasEntry));
    const QString storedBefore = StoredLayer(first, QString::fromLatin1(TProjectFixture::AreasEntry));
    ASSERT_FALSE(stored.isEmpty());
    for (const QString &name : {QStringLiteral("Mode1"), QStringLiteral("Value1"), QStringLiteral("ColorTrf")})
        EXPECT_EQ(StoredValue(stored, name), StoredValue(storedBefore, name)) << name.toStdString();
    EXPECT_TRUE(StoredValue(stored, QStringLiteral("Mode1")).contains(QStringLiteral("Value=\"1\"")))
        << stored.toStdString();
}

// A colour used directly, from a column (Mode1 1) and from an expression (Mode1 2): the layer's node lists the
// classes of the standard transfer that reads the values, and every colour the map draws a feature in is among
// them; the map shows the look after OK without a redraw.
TEST_F(LayerLookStoredTest, TheNodeOfAColourUsedDirectlyShowsTheColoursTheMapDraws)
{
    // Three points with the colour codes 1, 4 and 9 of the standard transfer.
    const QString folder = Dir.filePath(QStringLiteral("codes"));
    QDir().mkpath(folder);
    const double at[3][2] = {{700000, 1100000}, {702000, 1100000}, {704000, 1101000}};
    const qint32 codes[3] = {1, 4, 9};
    {
        GDALAllRegister();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
        GDALDatasetUniquePtr ds(driver->Create((folder + QStringLiteral("/marks.shp")).toUtf8().constData(), 0, 0, 0,
                                               GDT_Unknown, nullptr));
        OGRLayer *layer = ds->CreateLayer("marks", nullptr, wkbPoint, nullptr);
        OGRFieldDefn code("CODE", OFTInteger);
        layer->CreateField(&code);
        for (int i = 0; i < 3; ++i) {
            OGRFeature f(layer->GetLayerDefn());
            f.SetField("CODE", codes[i]);
            OGRPoint p(at[i][0], at[i][1]);
            f.SetGeometry(&p);
            ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
        }
        // Two points without a code far off, so that the three lie inside the window.
        for (const double corner : {-1.0, 1.0}) {
            OGRFeature f(layer->GetLayerDefn());
            OGRPoint p(702000 + corner * 6000, 1100500 + corner * 3000);
            f.SetGeometry(&p);
            ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
        }
    }
    ASSERT_NE(AddFeatureSource(*App, PROVIDER_SHP, folder, QStringLiteral("codes")), nullptr);
    ASSERT_EQ(App->OpenAndShowOpenGISMDB(folder), 0);
    TMapWindow_ *window = App->ActiveMapWindow();
    ASSERT_NE(window, nullptr);
    window->FitAll();
    TMapLegend_ *legend = window->Legend.get();
    ASSERT_EQ(legend->Count(), 1);
    TMapLegendItem_ *marks = legend->GetItemByIndex(0);
    ASSERT_TRUE(EditLayer(legend, marks, [&](TMLItemProperties70F &F) {
        check(F, "rbSym1");
        selectItem(F, "cbSymTrfs", App->StdSymbolTransferIndex);
        F.seSymNum->setValue(0); // a filled circle
    }));

    const ComPtr<IMirelColorTransfer> standard = App->StdColorTransfer.query<IMirelColorTransfer>();
    ASSERT_TRUE(standard);
    struct TCase {
        const char *What;
        qint32 Mode;
        std::function<void(TMLItemProperties70F &)> Set;
        std::function<qint32(qint32)> Code; // the value a feature's code gives
    };
    const TCase cases[] = {
        {"column used directly", smColumn,
         [&](TMLItemProperties70F &F) {
             // The standard transfer by its name in the language.
             EXPECT_EQ(F.cbColTrfs->itemText(App->StdColorTransferIndex), EnglishText("msETCTCaption"));
             check(F, "rbCol2");
             selectItem(F, "cbColTrfs", App->StdColorTransferIndex);
             selectItem(F, "cbColDB", QStringLiteral("CODE"));
             check(F, "cbColSym", false);
         },
         [](qint32 c) { return c; }},
        {"expression used directly", smExpression,
         [&](TMLItemProperties70F &F) {
             check(F, "rbCol4");
             selectItem(F, "cbColTrfs", App->StdColorTransferIndex);
             setText(F, "eColEx", QStringLiteral("@CODE + 2"));
             check(F, "cbColSym", false);
         },
         [](qint32 c) { return c + 2; }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(EditLayer(legend, marks, c.Set));
        EXPECT_EQ(marks->MainEntry->getProperty(QStringLiteral("Mode1")).AsInteger(), c.Mode);
        const QImage drawn = Shown(window); // OK drew it
        EXPECT_EQ(Redrawn(window), drawn) << "OK drew the look it wrote";
        const QSet<QRgb> node = NodeColours(marks);
        ASSERT_GT(marks->Node->Count(), 0);
        EXPECT_EQ(marks->Node->GetChild(0)->Count(), 16 + (marks->ShowColItem ? 1 : 0))
            << "the standard transfer's classes";
        for (int i = 0; i < 3; ++i) {
            const QRgb expected = Rgb(standard->colorOfCode(c.Code(codes[i])));
            const QPoint p = PixelOf(window, at[i][0], at[i][1]);
            bool near = false; // the edges of symbols are smoothed
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    near = near || (drawn.valid(p + QPoint(dx, dy)) && (drawn.pixel(p + QPoint(dx, dy)) & 0xFFFFFF) == expected);
            EXPECT_TRUE(near) << "feature " << i << " at " << p.x() << "," << p.y() << " not drawn in " << std::hex
                              << expected;
            EXPECT_TRUE(node.contains(expected)) << "the node lacks the colour of feature " << i;
        }
    }
}

// Stored values the layer cannot draw as stored: each is named with the layer once in the message pane, the
// layer is drawn as well as it can be, the other layers are drawn as before, and the value is written back as read.
TEST_F(LayerLookStoredTest, BadStoredValuesAreNamedDrawnAndWrittenBack)
{
    struct TCase {
        const char *What;
        QString Name, Value, To; // the edit of the project file: the property elements of that name and value
        QStringList Named;       // what the message pane names
        QString Written;         // what the saved areas' element holds
        bool Confirms = true;    // OK without a change passes (a column the list lacks is refused, as chosen none)
    };
    const QString transferRef = QString::number(TProjectFixture::kTransferID, 16).toUpper();
    const TCase cases[] = {
        {"a transfer reference naming no transfer", QStringLiteral("ColorTrf"), QString(), QString(),
         {QStringLiteral("\"areas\""), QStringLiteral("7A9")}, QStringLiteral(">7A9</ColorTrf>")},
        {"a mode stored as text", QStringLiteral("Mode1"), QStringLiteral("7"),
         QStringLiteral("<Mode1 dtv=\"8\" Value=\"abc\"/>"),
         {QStringLiteral("\"areas\""), QStringLiteral("\"abc\"")}, QStringLiteral("Value=\"abc\"")},
        {"a mode outside the table", QStringLiteral("Mode1"), QStringLiteral("7"),
         QStringLiteral("<Mode1 dtv=\"3\" Value=\"5\"/>"),
         {QStringLiteral("\"areas\""), QStringLiteral("\"5\""), QStringLiteral("other values")},
         QStringLiteral("Value=\"5\"")},
        {"a column the table lacks", QStringLiteral("Value1"), QStringLiteral("_COLOR"),
         QStringLiteral("<Value1 dtv=\"8\" Value=\"NOPE\"/>"),
         {QStringLiteral("\"areas\""), QStringLiteral("\"NOPE\"")}, QStringLiteral("Value=\"NOPE\""), false},
        {"a colour transfer of no kind", QStringLiteral("Type"), QString(), QString(),
         {QStringLiteral("\"areas\""), transferRef}, QStringLiteral(">%1</ColorTrf>").arg(transferRef)},
    };
    // The edit of a case; the number of layers it touches.
    const auto edit = [&](const TCase &C, QString &Text) {
        if (C.Name == QLatin1String("ColorTrf")) {
            const QString ref = QStringLiteral(">%1</ColorTrf>").arg(transferRef);
            const int n = int(Text.count(ref));
            Text.replace(ref, QStringLiteral(">7A9</ColorTrf>"));
            Text.replace(QStringLiteral("Value=\"%1\"").arg(transferRef), QStringLiteral("Value=\"7A9\""));
            return n;
        }
        if (C.Name == QLatin1String("Type")) {
            // The project's table transfer stored without its table bit (18 = table | by variant).
            const QRegularExpression e(QStringLiteral("<ColorTransfer\\b[^>]*>"));
            const QRegularExpressionMatch m = e.match(Text);
            if (!m.hasMatch() || !m.captured(0).contains(QStringLiteral("Type=\"18\"")))
                return 0;
            QString element = m.captured(0);
            element.replace(QStringLiteral("Type=\"18\""), QStringLiteral("Type=\"2\""));
            Text.replace(m.capturedStart(), m.capturedLength(), element);
            return int(Text.count(QStringLiteral(">%1</ColorTrf>").arg(transferRef)));
        }
        return ReplaceStored(Text, C.Name, C.Value, C.To);
    };

    // The other layers as the unchanged project draws them (the areas hidden).
    TProjectFixture fixture(Dir.filePath(QStringLiteral("project")));
    fixture.Build();
    QString original;
    {
        QFile f(fixture.ProjectFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        original = QString::fromUtf8(f.readAll());
    }
    const auto open = [&]() -> TMapWindow_ * {
        if (!OpenAsProgram(fixture.ProjectFile()))
            return nullptr;
        TMapWindow_ *window = App->MapWindows->FindByID(TProjectFixture::FirstWindowID);
        if (window)
            window->FitAll();
        return window;
    };
    TMapWindow_ *window = open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Messages().filter(QStringLiteral("areas")).isEmpty()) << Messages().join('\n').toStdString();
    TMapLegendItem_ *areas = LayerOf(window->Legend.get(), QString::fromLatin1(TProjectFixture::AreasEntry));
    ASSERT_NE(areas, nullptr);
    areas->SetVisible(false);
    const QImage others = Redrawn(window);
    areas->SetVisible(true);
    const QImage whole = Redrawn(window);
    const QRectF box = TProjectFixture::AreaBox(0);
    const QPoint middle = PixelOf(window, box.center().x(), box.center().y());
    const QRgb empty = others.pixel(middle) & 0xFFFFFF;
    ASSERT_NE(whole.pixel(middle) & 0xFFFFFF, empty);
    // Saved elsewhere: the next opening has nothing to ask about the project file the cases write.
    ASSERT_TRUE(App->Project->SaveAs(Dir.filePath(QStringLiteral("unchanged.xml"))));

    QStringList logged;
    SetPlatformLogSink([&](int, const QString &, const QString &Text) { logged << Text; });
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        logged.clear();
        int layers = 0;
        {
            QString text = original;
            layers = edit(c, text);
            ASSERT_GE(layers, 1);
            QFile f(fixture.ProjectFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
        }
        App->MessageList->Clear();
        window = open();
        ASSERT_NE(window, nullptr);
        areas = LayerOf(window->Legend.get(), QString::fromLatin1(TProjectFixture::AreasEntry));
        ASSERT_NE(areas, nullptr);

        // Named once, with the layer and the value.
        QStringList named = Messages();
        for (const QString &part : c.Named)
            named = named.filter(part);
        EXPECT_EQ(named.size(), layers) << Messages().join('\n').toStdString();

        // The areas are drawn, the other layers as before.
        const QImage drawn = Redrawn(window);
        EXPECT_NE(drawn.pixel(middle) & 0xFFFFFF, empty) << "the areas are drawn";
        areas->SetVisible(false);
        EXPECT_EQ(Redrawn(window), others);
        areas->SetVisible(true);
        EXPECT_EQ(Redrawn(window), drawn);
        // The drawing's log says how the layer is drawn.
        for (const QString &line : std::as_const(logged))
            EXPECT_FALSE(line.contains(QStringLiteral("as a constant (0)"))) << line.toStdString();

        // OK without a change draws the same and keeps the value; the file writes it back.
        if (c.Confirms) {
            ASSERT_TRUE(EditLayer(window->Legend.get(), areas, [](TMLItemProperties70F &) {}));
            EXPECT_EQ(Shown(window), drawn);
        }
        const QString saved = Dir.filePath(QStringLiteral("saved.xml"));
        ASSERT_TRUE(App->Project->SaveAs(saved));
        EXPECT_TRUE(StoredLayer(saved, QString::fromLatin1(TProjectFixture::AreasEntry)).contains(c.Written))
            << StoredLayer(saved, QString::fromLatin1(TProjectFixture::AreasEntry)).toStdString();
    }
    SetPlatformLogSink({});
}
