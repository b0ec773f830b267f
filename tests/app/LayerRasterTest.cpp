// The raster pages of the layer properties dialog on real GeoTIFFs: the gamma scale and the colour arithmetic, what
// the pages load and write, and the preview with its recolouring, its failures and a read stopped by OK.
#include "LayerPropertiesFixture.h"

#include "foundation/ColorTable.h"
#include "outsidedraw/uRasterTint.h"
#include "mapwindows/uPreviewFrame.h"
#include "outside/uMRRaster.h"
#include "outside/uOgrSource.h"
#include "project/uMRProjectSettings.h"

#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <gdal_priv.h>

using namespace mlip;

namespace {

// The raster server on a real file, whose row reader can fail at a row or run a hook after each row.
class THookedRaster : public TMRRaster, public IMRRowReader {
public:
    qint32 FailRow = -1;
    std::function<void(qint32 Row)> OnRead;
    QList<qint32> RowsRead;

    ComPtr<IMRRowReader> rowReader() override { return ComPtr<IMRRowReader>(this); }
    void setRaster(const ComPtr<IMRRaster> &) override {}
    HRESULT readRow(qint32 row, qint32 first, qint32 last, QByteArray &buffer) override
    {
        RowsRead << row;
        if (row == FailRow)
            return E_FAIL;
        const HRESULT hr = ReadRow(row, first, last, buffer);
        if (OnRead)
            OnRead(row);
        return hr;
    }
};

class LayerRasterTest : public LayerPropertiesTest {
protected:
    void TearDown() override
    {
        TMLItemProperties70F::ScreenDepth = nullptr;
        LayerPropertiesTest::TearDown();
    }

    // A GeoTIFF of W x H cells: Bands byte bands (value of band b at x, y), or a bi-level one.
    QString Tiff(const QString &Name, int Bands, bool Bilevel, int W = 40, int H = 20,
                 std::function<int(int, int, int)> Value = [](int, int x, int) { return x * 6; })
    {
        InitGdal();
        const QString path = Dir.filePath(Name);
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        char **options = Bilevel ? CSLSetNameValue(nullptr, "NBITS", "1") : nullptr;
        GDALDataset *ds = driver->Create(path.toUtf8().constData(), W, H, Bands, GDT_Byte, options);
        CSLDestroy(options);
        double transform[6] = {-600000, 2, 0, -1100000, 0, -2};
        ds->SetGeoTransform(transform);
        std::vector<GByte> cells(size_t(W) * H);
        for (int b = 0; b < Bands; ++b) {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    cells[size_t(y) * W + x] = GByte(Bilevel ? (x + y) % 2 : Value(b, x, y) & 0xFF);
            EXPECT_EQ(ds->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, 0, W, H, cells.data(), W, H, GDT_Byte, 0, 0),
                      CE_None);
        }
        GDALClose(ds);
        return path;
    }

    TMapLegendItem_ *RasterLayer(const QString &Path)
    {
        ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
        raster->setItemPath(Path);
        raster->setName(QFileInfo(Path).baseName());
        raster->connect(0);
        TDataItem_ *item = App->DataTree->ProjectItem()->AddChild(di_raster, ComPtr<IUnknown>(raster));
        Legend->AddDataItem(item);
        TMapLegendItem_ *layer = Legend->ItemByData(item);
        EXPECT_NE(layer, nullptr);
        return layer;
    }

    // The layer reads its rows through a hooked raster server.
    ComPtr<THookedRaster> Hook(TMapLegendItem_ *L)
    {
        ComPtr<THookedRaster> raster = MakeCom<THookedRaster>();
        Set(L->MainEntry, "DataObject", OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IMRRaster *>(raster.get()))));
        return raster;
    }

    static void ShowPreview(TMLItemProperties70F &F)
    {
        ASSERT_NE(F.NodeOfPage(F.tsRasterP), nullptr);
        F.ShowPage(F.tsRasterP);
        ASSERT_EQ(F.ActivePage(), F.tsRasterP);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The arithmetic

TEST(RasterTintTest, GammaScaleBothWays)
{
    const std::pair<qint32, double> positions[] = {{1, 0.05}, {6, 0.3}, {20, 1.0}, {21, 1.0}, {22, 1.02}, {57, 6.99}};
    for (const auto &[position, gamma] : positions)
        EXPECT_DOUBLE_EQ(GammaOfPosition(position), gamma) << position;
    const std::pair<double, qint32> gammas[] = {{1.0, 20}, {1.0001, 20}, {1.01, 22}, {0.3, 6},
                                                 {0.01, 0}, {6.995, 57}, {2.15, 45}, {6.99, 57}};
    for (const auto &[gamma, position] : gammas)
        EXPECT_EQ(GammaPosition(gamma), position) << gamma;
    // Every position maps back to itself (20 and 21 share 1.0, which goes to 20).
    for (qint32 p = 1; p <= 57; ++p)
        EXPECT_EQ(GammaPosition(GammaOfPosition(p)), p == 21 ? 20 : p) << p;
}

TEST(RasterTintTest, ColourConversionsRoundAndClamp)
{
    for (int l = -20; l <= 400; ++l) {
        double r = 0, g = 0, b = 0;
        YCbCrToRGB(l, 128, 128, r, g, b);
        const double expected = l <= 0 ? 1 : l > 255 ? 255 : l;
        EXPECT_EQ(r, expected) << l;
        EXPECT_EQ(g, expected) << l;
        EXPECT_EQ(b, expected) << l;
    }
    // Ties go to the even integer.
    double r = 0, g = 0, b = 0;
    YCbCrToRGB(2.5, 128, 128, r, g, b);
    EXPECT_EQ(r, 2);
    YCbCrToRGB(3.5, 128, 128, r, g, b);
    EXPECT_EQ(r, 4);
    double y = 0, cb = 0, cr = 0;
    RGBToYCbCr(255, 0, 0, y, cb, cr);
    EXPECT_NEAR(y, 76.245, 1e-9);
    EXPECT_NEAR(cr, 255.5, 1e-9);
    // The point whatever the user's locale.
    const QLocale former;
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(FloatToFixedText(1.0, 2), "1.00");
    EXPECT_EQ(FloatToFixedText(1234.567, 2), "1234.57");
    QLocale::setDefault(former);
}

TEST(RasterTintTest, RecolouringByTable)
{
    const auto buffer = [](std::initializer_list<int> Bytes) {
        QByteArray b;
        for (int v : Bytes)
            b.append(char(v));
        return b;
    };
    const QByteArray original = buffer({0, 0, 0, 10, 128, 250, 255, 255, 255, 1, 2, 3});
    // Transparency 100: white; 0 with gamma 1 untinted: unchanged; black with 30: 76.
    QByteArray p = original;
    RecolorPreviewPixels(p, 2, 2, {false, 0, 1.0, 100, pkTrueColour});
    EXPECT_EQ(p, QByteArray(12, char(255)));
    p = original;
    RecolorPreviewPixels(p, 2, 2, {false, 0, 1.005, 0, pkTrueColour});
    EXPECT_EQ(p, original);
    p = original;
    RecolorPreviewPixels(p, 2, 2, {false, 0, 1.0, 30, pkTrueColour});
    EXPECT_EQ(quint8(p[0]), 76);
    EXPECT_EQ(quint8(p[3]), (10 * 70 + 255 * 30) / 100);
    // Gamma only: each byte corrected; 0 stays 0, nothing becomes 0 otherwise.
    p = original;
    RecolorPreviewPixels(p, 2, 2, {false, 0, 6.99, 0, pkTrueColour});
    EXPECT_EQ(quint8(p[0]), 0);
    EXPECT_EQ(quint8(p[9]), GammaCorrect(1, 6.99));
    EXPECT_EQ(quint8(p[6]), 255);
    // Tinted: a true-colour pixel takes the tint for its luminance; a grey one for its level, every level defined.
    double y = 0, cb = 0, cr = 0;
    const TColor tint = 0x0000C0; // red
    RGBToYCbCr(0xC0, 0, 0, y, cb, cr);
    p = original;
    RecolorPreviewPixels(p, 2, 2, {true, tint, 2.2, 0, pkTrueColour});
    const TColor white = TintColor(255, cb, cr, 2.2);
    EXPECT_EQ(quint8(p[8]), white & 0xFF);
    EXPECT_EQ(quint8(p[6]), (white >> 16) & 0xFF);
    QByteArray grey;
    for (int level = 0; level < 256; ++level)
        grey.append(QByteArray(3, char(level)));
    RecolorPreviewPixels(grey, 256, 1, {true, tint, 1.0, 0, pkGrey});
    for (int level = 0; level < 256; ++level) {
        const TColor c = TintColor(level, cb, cr, 1.0);
        EXPECT_EQ(quint8(grey[level * 3 + 2]), c & 0xFF) << level;
        EXPECT_EQ(quint8(grey[level * 3]), (c >> 16) & 0xFF) << level;
    }
    // A short buffer is recoloured as far as it goes.
    p = buffer({0, 0, 0, 0});
    RecolorPreviewPixels(p, 10, 10, {false, 0, 1.0, 100, pkTrueColour});
    EXPECT_EQ(p, buffer({255, 255, 255, 0}));
}

// ---------------------------------------------------------------------------------------------------------------
// The pages

TEST_F(LayerRasterTest, ColourRasterLoadsAndWritesItsPages)
{
    TMapLegendItem_ *layer = RasterLayer(Tiff(QStringLiteral("grey.tif"), 1, false));
    ASSERT_NE(layer, nullptr);
    const ComPtr<IViewEntry> e = layer->MainEntry;
    Set(e, "Mode1", OleVariant(qint32(0)));      // a black tint
    Set(e, "Mode2", OleVariant(1.234));          // a gamma between two steps
    Set(e, "Value1", OleVariant(qint32(40)));    // transparency
    Set(e, "TransparentColor", OleVariant(qint32(0xFFFFFF)));
    Set(e, "KDGNumber", OleVariant(qint32(1)));
    Set(e, "RasterFilter", OleVariant(qint32(3)));
    Set(e, "Value2", OleVariant(qint32(2)));
    Set(e, "HaloShown", OleVariant(qint32(1)));
    Set(e, "HaloColor", OleVariant(qint32(0x00FF00)));
    Set(e, "DescriptionEntry1", OleVariant(1234.5));
    Run(layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(TopNodes(F), Texts({"caMLIPOptions", "txRaster", "caMLIPRasterEdgeCaption", "caMLITransparency",
                                      "caMLIDescription", "caMLIPRasterPreview"}));
        EXPECT_FALSE(isEnabled(F, "cbLocatable"));
        EXPECT_TRUE(isChecked(F, "rbRasC2"));
        EXPECT_EQ(F.tbRasGamma->value(), 31); // 1.24, the step at or above 1.234
        EXPECT_EQ(text(F, "laRasGamma"), "Gamma (1.24): ");
        EXPECT_EQ(F.tbTransparency->value(), 40);
        EXPECT_TRUE(isChecked(F, "cbRasTr"));
        EXPECT_EQ(currentIndex(F, "cbRasFilter"), 3);
        EXPECT_EQ(itemText(F, "cbRasFilter", 7), Lm("sfMitchell"));
        EXPECT_TRUE(isChecked(F, "rbRasE3"));
        EXPECT_TRUE(isChecked(F, "cbVisibleHalo"));
        EXPECT_EQ(text(F, "eSizeHalo"), "1,234.50");
        // The swatches show the tint at ten luminances, lighter to the right.
        const QColor first = F.GammaSwatches[0]->property("Color").value<QColor>();
        const QColor last = F.GammaSwatches[9]->property("Color").value<QColor>();
        EXPECT_LT(first.lightness(), last.lightness());
        click(F, "btOK");
    });
    // Black is written as 1; the untouched gamma stays exactly; the rest as loaded.
    EXPECT_EQ(EntryInt(e, "Mode1"), 1);
    EXPECT_DOUBLE_EQ(Value(e, "Mode2").AsDouble(), 1.234);
    EXPECT_EQ(EntryInt(e, "Value1"), 40);
    EXPECT_EQ(EntryInt(e, "RasterFilter"), 3);
    EXPECT_EQ(EntryInt(e, "KDGNumber"), 1);
    EXPECT_EQ(EntryInt(e, "Value2"), 2);
    EXPECT_DOUBLE_EQ(Value(e, "DescriptionEntry1").AsDouble(), 1234.5);

    // Own colours are -1; switching the colour mode resets the gamma to 1.0, which is then written.
    Run(layer, [&](TMLItemProperties70F &F) {
        F.tbRasGamma->setValue(50);
        EXPECT_EQ(text(F, "laRasGamma"), "Gamma (" + FloatToFixedText(GammaOfPosition(50), 2) + "): ");
        click(F, "rbRasC1");
        EXPECT_EQ(F.tbRasGamma->value(), 20);
        EXPECT_FALSE(isEnabled(F, "btColorR"));
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(e, "Mode1"), -1);
    EXPECT_DOUBLE_EQ(Value(e, "Mode2").AsDouble(), 1.0);

    // A picked tint resets the gamma too; a halo size the converter refuses keeps the stored size; the edge
    // colour, the description and its alignment are written.
    ModalScript script;
    TColor chosen = 0;
    script.form([&](QDialog &D) {
        auto &F = static_cast<TMLItemProperties70F &>(D);
        click(F, "rbRasC2");
        F.tbRasGamma->setValue(1);
        EXPECT_EQ(text(F, "laRasGamma"), "Gamma (0.05): ");
        F.btColorR->SetColor(0);
        F.btColorR->Click();
        chosen = F.btColorR->Color();
        EXPECT_NE(chosen, TColor(0));
        EXPECT_EQ(F.tbRasGamma->value(), 20);
        setText(F, "eSizeHalo", QString(5000, QLatin1Char('9')) + "abc");
        setText(F, "eRasterD", "Orthophoto 'north'");
        check(F, "cbRasterDV");
        click(F, "btOK");
    });
    // The default colour dialog with the standard colour transfer.
    script.form([](QDialog &D) {
        auto *colours = findControl<TColorTable>(D, QStringLiteral("cbColDef"));
        colours->SetSelectedItem(colours->Items()->GetItem(2));
        click(D, "btOK");
    });
    bool refresh = false;
    EXPECT_TRUE(EditMLItemPropertiesByDialog(nullptr, layer, refresh, 0));
    EXPECT_EQ(EntryInt(e, "Mode1"), qint32(chosen));
    EXPECT_DOUBLE_EQ(Value(e, "Mode2").AsDouble(), 1.0);
    EXPECT_DOUBLE_EQ(Value(e, "DescriptionEntry1").AsDouble(), 1234.5);
    EXPECT_EQ(Value(e, "SelectionMode").AsString(), "Orthophoto 'north'");
    EXPECT_EQ(EntryInt(e, "Value5"), 1);
}

TEST_F(LayerRasterTest, AlignmentsAndHaloLoadRules)
{
    TMapLegendItem_ *layer = RasterLayer(Tiff(QStringLiteral("rgb.tif"), 3, false));
    ASSERT_NE(layer, nullptr);
    const ComPtr<IViewEntry> e = layer->MainEntry;
    const qint32 codes[9] = {8, 14, 10, 24, 30, 26, 0, 6, 2};
    for (int position = 0; position < 9; ++position) {
        Run(layer, [&](TMLItemProperties70F &F) {
            EXPECT_EQ(itemCount(F, "cbRasterA"), 9);
            EXPECT_EQ(itemText(F, "cbRasterA", 4), Lm("caTextAlignMC"));
            selectItem(F, "cbRasterA", position);
            click(F, "btOK");
        });
        EXPECT_EQ(EntryInt(e, "SelectionEntry"), codes[position]) << position;
    }
    // An unknown alignment loads as the first item; a halo shown 1 with a colour that is no integer loads off.
    Set(e, "SelectionEntry", OleVariant(qint32(99)));
    Set(e, "HaloShown", OleVariant(qint32(1)));
    Set(e, "HaloColor", OleVariant(255.0));
    Run(layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(currentIndex(F, "cbRasterA"), 0);
        EXPECT_FALSE(isChecked(F, "cbVisibleHalo"));
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(e, "HaloShown"), 0);
}

TEST_F(LayerRasterTest, BinaryRasterHasNoGammaTransparencyOrPreview)
{
    TMapLegendItem_ *layer = RasterLayer(Tiff(QStringLiteral("bin.tif"), 1, true));
    ASSERT_NE(layer, nullptr);
    const ComPtr<IViewEntry> e = layer->MainEntry;
    Set(e, "Mode2", OleVariant(2.5));
    Set(e, "TransparentColor", OleVariant(qint32(0xFFFFFF)));
    Set(e, "KDGNumber", OleVariant(qint32(1)));
    App->Project->Settings()->SetRasterBinColor(0x0000FF);
    Run(layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(TopNodes(F), Texts({"caMLIPOptions", "txRaster", "caMLIPRasterEdgeCaption", "caMLIDescription"}));
        EXPECT_TRUE(isChecked(F, "rbRasC2"));
        EXPECT_FALSE(isEnabled(F, "rbRasC1"));
        for (const char *name : {"tbRasGamma", "btRasG1", "laRasGamma", "cbRasFilter", "cbRasTr"})
            EXPECT_FALSE(isEnabled(F, name)) << name;
        click(F, "btOK");
    });
    // Its transparency is 0, its gamma and its transparent colour untouched.
    EXPECT_EQ(EntryInt(e, "Value1"), 0);
    EXPECT_DOUBLE_EQ(Value(e, "Mode2").AsDouble(), 2.5);
    EXPECT_EQ(EntryInt(e, "KDGNumber"), 1);

    // An 8-bit screen offers no preview for a colour raster either.
    TMLItemProperties70F::ScreenDepth = [] { return 8; };
    TMapLegendItem_ *colour = RasterLayer(Tiff(QStringLiteral("grey8.tif"), 1, false));
    Run(colour, [&](TMLItemProperties70F &F) {
        EXPECT_FALSE(TopNodes(F).contains(Lm("caMLIPRasterPreview")));
        EXPECT_TRUE(TopNodes(F).contains(Lm("caMLITransparency")));
        click(F, "btCancel");
    });
}

// ---------------------------------------------------------------------------------------------------------------
// The preview

TEST_F(LayerRasterTest, PreviewShowsTintGammaAndTransparency)
{
    TMapLegendItem_ *layer = RasterLayer(Tiff(QStringLiteral("grey.tif"), 1, false, 40, 20,
                                              [](int, int, int) { return 0; }));
    ASSERT_NE(layer, nullptr);
    Set(layer->MainEntry, "Mode1", OleVariant(qint32(-1)));
    Run(layer, [&](TMLItemProperties70F &F) {
        ShowPreview(F);
        EXPECT_TRUE(F.PreviewUpToDate);
        ASSERT_GT(F.PreviewWidth, 0);
        ASSERT_EQ(F.PixelBuffer.size(), qsizetype(F.PreviewWidth) * F.PreviewHeight * 3);
        EXPECT_EQ(quint8(F.PixelBuffer[0]), 0);
        // Transparency 30 turns the black pixels to 76 once the page is shown again.
        F.ShowPage(F.tsTransparency);
        F.tbTransparency->setValue(30);
        EXPECT_FALSE(F.PreviewUpToDate);
        ShowPreview(F);
        EXPECT_EQ(quint8(F.PixelBuffer[0]), 76);
        EXPECT_EQ(F.PreviewFrame1->Image->Bitmap().pixelColor(0, 0), QColor(76, 76, 76));
        // Nothing changed: the page keeps its picture.
        F.ShowPage(F.tsRaster);
        F.PixelBuffer[0] = char(1);
        ShowPreview(F);
        EXPECT_EQ(quint8(F.PixelBuffer[0]), 1);
        click(F, "btCancel");
    });
}

TEST_F(LayerRasterTest, RastersThatCannotBeReadGiveABlankPreview)
{
    const QString path = Tiff(QStringLiteral("gone.tif"), 1, false);
    TMapLegendItem_ *layer = RasterLayer(path);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(QFile::remove(path));
    Run(layer, [&](TMLItemProperties70F &F) {
        ShowPreview(F);
        EXPECT_TRUE(F.PixelBuffer.isEmpty());
        EXPECT_TRUE(F.PreviewUpToDate);
        // The other pages stay usable.
        F.tbRasGamma->setValue(30);
        click(F, "btOK");
    });
    EXPECT_DOUBLE_EQ(Value(layer->MainEntry, "Mode2").AsDouble(), GammaOfPosition(30));

    // A text file in the raster's place, and a reader failing mid-way.
    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a raster\n");
    text.close();
    Run(layer, [&](TMLItemProperties70F &F) {
        ShowPreview(F);
        EXPECT_TRUE(F.PixelBuffer.isEmpty());
        click(F, "btCancel");
    });
    TMapLegendItem_ *failing = RasterLayer(Tiff(QStringLiteral("failing.tif"), 1, false));
    const ComPtr<THookedRaster> raster = Hook(failing);
    raster->FailRow = 3;
    Run(failing, [&](TMLItemProperties70F &F) {
        ShowPreview(F);
        EXPECT_TRUE(F.PixelBuffer.isEmpty());
        EXPECT_FALSE(F.PreviewBusy);
        click(F, "btOK");
    });
}

TEST_F(LayerRasterTest, ButtonsDuringTheReadWaitForItsEnd)
{
    TMapLegendItem_ *layer = RasterLayer(Tiff(QStringLiteral("slow.tif"), 1, false, 40, 20,
                                              [](int, int, int) { return 0; }));
    ASSERT_NE(layer, nullptr);
    const ComPtr<THookedRaster> raster = Hook(layer);
    TMLItemProperties70F *form = nullptr;
    QStringList buttons;
    raster->OnRead = [&](qint32 Row) {
        if (Row != 2 || buttons.isEmpty())
            return;
        // The user presses the buttons while the read runs: each waits for its end.
        for (const QString &name : std::exchange(buttons, {}))
            form->findChild<QPushButton *>(name)->click();
        EXPECT_TRUE(form->PreviewBusy);
        EXPECT_EQ(form->result(), 0);
    };

    // OK: the read stops after its row, the rows not read stay white, the picture counts as up to date, and OK
    // writes what the user set.
    buttons = {QStringLiteral("btOK")};
    auto [result, refresh] = Run(layer, [&](TMLItemProperties70F &F) {
        form = &F;
        F.tbRasGamma->setValue(40);
        ShowPreview(F);
        EXPECT_LT(raster->RowsRead.size(), 20);
        EXPECT_TRUE(F.PreviewUpToDate);
        EXPECT_FALSE(F.PreviewBusy);
        const qint64 row = qint64(F.PreviewWidth) * 3;
        ASSERT_GT(F.PixelBuffer.size(), row * 4);
        EXPECT_EQ(F.PixelBuffer.mid(row * (F.PreviewHeight - 1), row), QByteArray(row, char(255)));
        EXPECT_EQ(quint8(F.PixelBuffer[0]), 0);
        EXPECT_EQ(F.result(), mrOk);
    });
    EXPECT_TRUE(result);
    EXPECT_FALSE(refresh);
    EXPECT_DOUBLE_EQ(Value(layer->MainEntry, "Mode2").AsDouble(), GammaOfPosition(40));

    // Reset, then Cancel: both run after the read, in their order.
    raster->RowsRead.clear();
    buttons = {QStringLiteral("btReset"), QStringLiteral("btCancel")};
    std::tie(result, refresh) = Run(layer, [&](TMLItemProperties70F &F) {
        form = &F;
        F.tbRasGamma->setValue(10);
        ShowPreview(F);
        EXPECT_EQ(F.tbRasGamma->value(), 40); // reloaded: the stored gamma
        EXPECT_EQ(F.result(), mrCancel);
    });
    EXPECT_FALSE(result);
    EXPECT_DOUBLE_EQ(Value(layer->MainEntry, "Mode2").AsDouble(), GammaOfPosition(40));
}
