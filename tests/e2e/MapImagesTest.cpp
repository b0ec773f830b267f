// The atlas and the carto connector: the map of a map window drawn into the client's shared block and published in
// the connector's, in process, over the bus and through mirelctl in another process.
#include "platform/uSysUtils.h"
#include "BusAppFixture.h"

#include "../app/FeatureSource.h"

#include "app/uApplicationObjects.h"
#include "automation/uMRCartoConnector.h"
#include "automation/uMirelAtlas.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMirOcxIntf.h"
#include "project/uViewPorts.h"
#include "platform/uMessageBus.h"
#include "platform/uSharedMemory.h"
#include "support/DataFixtures.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QtEndian>
#include <memory>

namespace {

// Looks at every third pixel of every third row, so a 300 x 200 image gives 100 x 67 = 6700
// samples. The tests only ask for a count above 1, which an image of one plain colour cannot give.
// An empty image gives 0.
int Colours(const QImage &Image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < Image.height(); y += 3)
        for (int x = 0; x < Image.width(); x += 3)
            seen.insert(Image.pixel(x, y));
    return int(seen.size());
}

// A test starts with the application running and no map window, so a call that must fail for want
// of a window has to come before ShowData.
class MapImagesTest : public StartedAppTest {
protected:
    // Null until ShowData has opened the data; the fixture only points at the window and never
    // deletes it.
    TMapWindow_ *Window = nullptr;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        // The application as StartApp makes it, but without the map window a start creates by itself.
        Splash = new TSplashF;
        App = std::make_unique<TMirel32_>(
            Main.get(),
            std::make_unique<TMirelParams_>(QStringLiteral("mirel32 ") + LogArgument() + QStringLiteral("_newProject"),
                                            QStringLiteral("mirel32")),
            Splash, ComPtr<IDispatch>(Automation));
        // The automation object goes into the application's constructor, so it can learn of the
        // application only once that exists.
        Automation->SetApplication(App.get());
        // Switched off before the idle run below, so that the work a start leaves for idle time
        // already finds the option cleared.
        App->Options->Common()->SetAutoCreatemapWindow(false);
        RunIdle();
        // The global only points at the application; App keeps the ownership, which is why
        // TearDown has to clear it.
        AppObject = App.get();
    }
    void TearDown() override
    {
        // Cleared before the base class takes the fixture down, so the global does not outlive
        // what it points at.
        AppObject = nullptr;
        StartedAppTest::TearDown();
    }

    // Shapefiles of areas, lines and points in a new map window.
    void ShowData()
    {
        TTestDataBuilder builder(Dir.path());
        const QString folder = builder.ShapeFolder();
        // The ASSERT macros return from the function they stand in, so they end this helper and
        // need it to return void.
        ASSERT_NE(AddFeatureSource(*App, PROVIDER_SHP, folder, QStringLiteral("shapes")), nullptr);
        ASSERT_EQ(App->OpenAndShowOpenGISMDB(folder), 0);
        Window = App->ActiveMapWindow();
        ASSERT_NE(Window, nullptr);
    }

    // The centre of the window's view.
    void Centre(double &V, double &H)
    {
        // The caller owns the view port it gets, hence the unique_ptr.
        const std::unique_ptr<TViewPort_> view(Window->GetCurrentViewPort());
        // The vertical value comes first, as the atlas's drawing calls take it: VMin 500 with
        // VSize 1000 gives V = 1000. The carto connector's calls take the horizontal value first.
        V = view->VMin + view->VSize / 2;
        H = view->HMin + view->HSize / 2;
    }
};

} // namespace

TEST_F(MapImagesTest, AtlasDrawsIntoTheClientsBlock)
{
    // The atlas is called in three states in turn: without a map window, with a window but no
    // block, and with both. The method itself returns S_OK in each of them; the outcome is in ret.
    ComPtr<TMirelAtlas> atlas(new TMirelAtlas);
    HRESULT ret = 0;
    // No map window: 0x88008901 for a window, 1 for the bitmaps.
    ASSERT_EQ(atlas->drawActiveMWToHandle(0, WidgetHandle(Main.get()), 0, 0, 0, 0, 0, 10, 10, ret), S_OK);
    EXPECT_EQ(ret, ATLAS_E_NOMAPWINDOW);
    ASSERT_EQ(atlas->drawActiveMWToDIBits(0, 0, 0, 0, 0, 0, 10, 10, ret), S_OK);
    EXPECT_EQ(ret, 1);
    ASSERT_EQ(atlas->drawActiveMWToDIBits2(0, 0, 0, 1, 1, 0, 0, 10, 10, 0, 96, 96, ret), S_OK);
    EXPECT_EQ(ret, 1);

    ShowData();
    double v = 0, h = 0;
    Centre(v, h);
    // No block: 1, and none is made.
    ASSERT_EQ(atlas->drawActiveMWToDIBits(0, v, h, 0, 0, 0, 300, 200, ret), S_OK);
    EXPECT_EQ(ret, 1);
    // Open does not create, so a success here would mean that the refused call had left a block
    // behind.
    TSharedMemory probe;
    EXPECT_FALSE(probe.Open(ATLAS_BLOCK_NAME));

    // 32 bits, top row first, exactly the size of the pixels.
    TSharedMemory block;
    // The header takes the first 44 bytes and the pixels follow: 300 * 200 * 4 = 240000 bytes.
    ASSERT_TRUE(block.CreateOrOpen(ATLAS_BLOCK_NAME, 44 + 240000));
    // A negative height means that the top row comes first in memory, as in a Windows bitmap
    // header.
    ASSERT_TRUE(block.WriteBytes(0, TAtlasHeader::Make(300, -200, 32)));
    ASSERT_EQ(atlas->drawActiveMWToDIBits(0, v, h, 0, 0, 0, 300, 200, ret), S_OK);
    EXPECT_EQ(ret, 0);
    // The QImage constructor only wraps the block's memory, with rows of 300 * 4 = 1200 bytes. The
    // copy detaches the picture, so the later drawings into the same block do not change it.
    const QImage drawn = QImage(reinterpret_cast<const uchar *>(block.constData()) + 44, 300, 200, 1200,
                                QImage::Format_RGB32).copy();
    // The same drawing at the window's scale straight into an image.
    QImage expected(300, 200, QImage::Format_RGB32);
    // Blended edges take in the ground below them, so both pictures must start from the same one.
    // QImage compares 32-bit RGB pixels without their unused top byte, so zero bytes in the block
    // equal this opaque black.
    expected.fill(Qt::black);
    {
        // The inner scope ends the painter before the image is compared.
        QPainter painter(&expected);
        // Here the window's scale is passed outright, while the atlas call above passes 0 in that
        // place. The equal pictures show that 0 stands for the window's own scale.
        Window->DrawToExtDC(0, 1, &painter, v, h, Window->Scale(), 0, 0, 300, 200, 300, -200);
    }
    EXPECT_EQ(drawn, expected);
    EXPECT_GT(Colours(drawn), 1) << "the map is drawn";

    // Bottom row first: the same picture upside down in memory; 24 and 16 bits draw too.
    // (on the same black as before: the edges of the map blend with what lies below them)
    ASSERT_TRUE(block.WriteBytes(44, QByteArray(240000, '\0')));
    // Only the sign of the height differs from the first header.
    ASSERT_TRUE(block.WriteBytes(0, TAtlasHeader::Make(300, 200, 32)));
    ASSERT_EQ(atlas->drawActiveMWToDIBits(0, v, h, 0, 0, 0, 300, 200, ret), S_OK);
    EXPECT_EQ(ret, 0);
    // Flipped vertically, the bottom-up rows come back in the order of the expected picture and
    // can be compared directly.
    const QImage bottomUp = QImage(reinterpret_cast<const uchar *>(block.constData()) + 44, 300, 200, 1200,
                                   QImage::Format_RGB32).mirrored(false, true);
    EXPECT_EQ(bottomUp, expected);
    // The block stays as it is, since fewer bits need less room: 300 * 200 * 3 = 180000 bytes at
    // 24 bits and 120000 at 16. Only the success is checked here, not the pixels.
    for (const quint16 bits : {quint16(24), quint16(16)}) {
        ASSERT_TRUE(block.WriteBytes(0, TAtlasHeader::Make(300, -200, bits)));
        ASSERT_EQ(atlas->drawActiveMWToDIBits(0, v, h, 0, 0, 0, 300, 200, ret), S_OK);
        EXPECT_EQ(ret, 0) << bits;
    }
    // The loop left a 16-bit header in the block, so the 32-bit one is put back.
    ASSERT_TRUE(block.WriteBytes(0, TAtlasHeader::Make(300, -200, 32)));
    // This variant takes the horizontal value first, and a corner with a size instead of a centre:
    // h - 500 with a width of 1000 is again centred on h.
    ASSERT_EQ(atlas->drawActiveMWToDIBits2(0, h - 500, v - 500, 1000, 1000, 0, 0, 300, 200, 0, 96, 96, ret), S_OK);
    EXPECT_EQ(ret, 0);
}

TEST_F(MapImagesTest, AtlasRefusesHeadersThatDoNotDescribeTheBlock)
{
    ShowData();
    ComPtr<TMirelAtlas> atlas(new TMirelAtlas);
    TSharedMemory block;
    ASSERT_TRUE(block.CreateOrOpen(ATLAS_BLOCK_NAME, 44 + 240000));
    // The header is taken by value, so each call changes a copy and the good header stays usable
    // for the next case. Values are written little-endian, in 2 bytes or 4.
    const auto withField = [](QByteArray Header, int Offset, quint32 Value, int Size) {
        if (Size == 2)
            qToLittleEndian<quint16>(quint16(Value), Header.data() + Offset);
        else
            qToLittleEndian<quint32>(Value, Header.data() + Offset);
        return Header;
    };
    const QByteArray good = TAtlasHeader::Make(300, -200, 32);
    // Each header has one thing wrong. 300 x 201 at 32 bits needs 241200 bytes, just over the
    // 240000 there are. 1 x 40000 needs only 160000 and would fit, so it is the height itself that
    // is refused. The most negative height has no positive counterpart in 32 bits, and the huge
    // width times 4 overflows them.
    const struct {
        const char *What;
        QByteArray Header;
    } cases[] = {
        {"larger than the block", TAtlasHeader::Make(300, -201, 32)},
        {"8 bits", TAtlasHeader::Make(300, -200, 8)},
        {"1 bit", TAtlasHeader::Make(300, -200, 1)},
        {"width 0", TAtlasHeader::Make(0, -200, 32)},
        {"negative width", TAtlasHeader::Make(-300, -200, 32)},
        {"height 0", TAtlasHeader::Make(300, 0, 32)},
        {"height beyond 32767", TAtlasHeader::Make(1, -40000, 32)},
        {"most negative height", TAtlasHeader::Make(1, qint32(0x80000000u), 32)},
        {"huge width", TAtlasHeader::Make(0x7FFFFFFF, -1, 32)},
        {"header size 12", withField(good, 0, 12, 4)},
        {"two planes", withField(good, 12, 2, 2)},
        {"compressed", withField(good, 16, 3, 4)},
    };
    // A known pattern in place of the pixels, so that a drawing which starts before the header is
    // refused shows up.
    block.WriteBytes(44, QByteArray(240000, '\x5A'));
    for (const auto &c : cases) {
        ASSERT_TRUE(block.WriteBytes(0, c.Header));
        // Starts as success, so the 1 expected below must come from the call.
        HRESULT ret = 0;
        ASSERT_EQ(atlas->drawActiveMWToDIBits(0, 0, 0, 0, 0, 0, 300, 200, ret), S_OK) << c.What;
        EXPECT_EQ(ret, 1) << c.What;
        EXPECT_EQ(block.ReadBytes(44, 240000), QByteArray(240000, '\x5A')) << c.What << ": nothing drawn";
    }
}

TEST_F(MapImagesTest, AtlasDrawsOnlyIntoWindowsOfThisProgram)
{
    ShowData();
    ComPtr<TMirelAtlas> atlas(new TMirelAtlas);
    double v = 0, h = 0;
    Centre(v, h);
    HRESULT ret = 0;
    // Zero and a number that belongs to no widget of this process are both answered with E_HANDLE.
    for (const quint32 handle : {0u, 0x7FFF1234u}) {
        ASSERT_EQ(atlas->drawActiveMWToHandle(0, handle, v, h, 0, 0, 0, 100, 100, ret), S_OK);
        EXPECT_EQ(ret, E_HANDLE) << handle;
    }
    QWidget target;
    target.resize(160, 120);
    ASSERT_EQ(atlas->drawActiveMWToHandle(0, WidgetHandle(&target), v, h, 0, 0, 0, 160, 120, ret), S_OK);
    EXPECT_EQ(ret, 0);
    // The drawing reaches a widget as a child widget of this object name, laid over the whole
    // target. As a child it is deleted with the target.
    const QWidget *shown = target.findChild<QWidget *>(QStringLiteral("TAtlasWindowImage"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), target.size());
    ComPtr<IUnknown> application;
    ASSERT_EQ(atlas->get_mirelObj(application), S_OK);
    // Both sides are compared as IUnknown, the interface by which COM tells whether two pointers
    // mean the same object.
    EXPECT_EQ(application, ComPtr<IUnknown>(static_cast<IDispatch *>(AppAutomation.get())));
}

TEST_F(MapImagesTest, CartoConnectorPublishesTheMapAsABmpFile)
{
    ComPtr<TMRCartoConnector> connector(new TMRCartoConnector);
    // An arbitrary value that a failed call must leave as it is, checked below.
    quint32 size = 17;
    HRESULT ret = 0;
    ASSERT_EQ(connector->drawMapWindowContent(0, -1, 0, 0, 100, 100, 1000, 40, 30, 96, size, ret), S_OK);
    EXPECT_EQ(ret, CARTO_E_NOMAPWINDOW);
    EXPECT_EQ(size, 17u);
    EXPECT_FALSE(connector->HoldsBlock());
    // Used again after each later stage, to see whether a block of that name exists at that
    // moment.
    TSharedMemory probe;
    EXPECT_FALSE(probe.Open(CARTO_BLOCK_NAME));

    ShowData();
    const std::unique_ptr<TViewPort_> view(Window->GetCurrentViewPort());
    const qint32 id = Window->ID;
    ASSERT_EQ(connector->drawMapWindowContent(0, 0, view->HMin, view->VMin, view->HSize, view->VSize,
                                              Window->Scale(), 40, 30, 96, size, ret),
              S_OK);
    EXPECT_EQ(ret, CARTO_E_NOMAPWINDOW) << "0 names no window";
    // Two sizes through the same connector, the second larger. The block must follow: 40 x 30
    // makes a file of 54 + 4800 = 4854 bytes, 64 x 48 one of 54 + 12288 = 12342.
    for (const auto &[w, hgt] : {std::pair{40, 30}, std::pair{64, 48}}) {
        ASSERT_EQ(connector->drawMapWindowContent(0, id, view->HMin, view->VMin, view->HSize, view->VSize,
                                                  Window->Scale(), w, hgt, 96, size, ret),
                  S_OK);
        ASSERT_EQ(ret, 0);
        // A BMP file has a 14-byte file header and a 40-byte info header before its pixels, here 4
        // bytes each.
        const quint32 n = 54 + quint32(w * hgt * 4);
        // The size reported is that of the block's contents: the file and the 4-byte length in
        // front of it, 4858 for the first drawing.
        EXPECT_EQ(size, n + 4);
        // Opened anew for each drawing and closed at the end of the pass, so that the connector is
        // again the only holder when it draws the next image.
        TSharedMemory block;
        ASSERT_TRUE(block.Open(CARTO_BLOCK_NAME));
        EXPECT_EQ(qFromLittleEndian<quint32>(block.constData()), n);
        EXPECT_EQ(block.ReadBytes(4, 2), QByteArray("BM"));
        // The BMP format repeats the file's length at its offset 2, which is offset 2 + 4 = 6 in
        // the block.
        EXPECT_EQ(qFromLittleEndian<quint32>(block.constData() + 6), n);
        const QImage image = QImage::fromData(block.ReadBytes(4, qint32(n)), "BMP");
        EXPECT_EQ(image.size(), QSize(w, hgt)) << "the second drawing replaced the first";
    }
    ASSERT_EQ(connector->closeLastDrawFile(), S_OK);
    // Closing again with nothing held is a success too.
    ASSERT_EQ(connector->closeLastDrawFile(), S_OK);
    EXPECT_FALSE(connector->HoldsBlock());
    EXPECT_FALSE(probe.Open(CARTO_BLOCK_NAME)) << "gone with its last holder";

    // A bitmap that cannot be made is no success, and the reason (the limit with the size asked) comes with it.
    const struct {
        // Reason lists texts that must all be found in the error's description. The limit of
        // 536870897 pixels is the most that fits a signed 32-bit size with the headers and the
        // length: 536870897 * 4 + 54 + 4 = 2147483646. 23170 x 23170 is the largest square below
        // it, as 23171 squared is 536895241.
        qint32 Width, Height;
        double HSize;
        std::vector<const char *> Reason;
    } refused[] = {
        {0, 30, 1, {"0 x 30", "above 0"}},
        {60000, 60000, 1, {"60000 x 60000", "at most 536870897 pixels", "23170 x 23170"}},
        {30000, 30000, 1, {"30000 x 30000", "at most 536870897 pixels"}},
        {40, 30, 0, {"extent 0 x 1", "above 0"}},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.Reason.front());
        // Forgets the error of the case before, so the description read below can only come from
        // this call.
        ClearErrorInfo();
        ASSERT_EQ(connector->drawMapWindowContent(0, id, 0, 0, r.HSize, 1, 1000, r.Width, r.Height, 96, size, ret),
                  S_OK);
        EXPECT_EQ(ret, E_UNEXPECTED);
        TErrorInfo info;
        ASSERT_TRUE(GetErrorInfo(info));
        for (const char *part : r.Reason)
            EXPECT_TRUE(info.Description.contains(QLatin1String(part))) << qPrintable(info.Description);
    }
    EXPECT_FALSE(probe.Open(CARTO_BLOCK_NAME));
    // One larger than the memory the system has available is refused before it is made; one that fits is drawn.
    SetAvailableMemoryForTests(2 * 1024 * 1024);
    ClearErrorInfo();
    // 1000 * 1000 * 4 is about 4 MB, against the 2 MB set as available.
    ASSERT_EQ(connector->drawMapWindowContent(0, id, view->HMin, view->VMin, view->HSize, view->VSize,
                                              Window->Scale(), 1000, 1000, 96, size, ret),
              S_OK);
    EXPECT_EQ(ret, E_UNEXPECTED);
    TErrorInfo memory;
    ASSERT_TRUE(GetErrorInfo(memory));
    EXPECT_TRUE(memory.Description.contains(QLatin1String("1000 x 1000 pixels needs 4 MB"))) << qPrintable(memory.Description);
    EXPECT_FALSE(probe.Open(CARTO_BLOCK_NAME));
    // 100 x 100 needs about 40 KB and is drawn under the same 2 MB, so the refusal depends on the
    // size asked and does not last.
    ASSERT_EQ(connector->drawMapWindowContent(0, id, view->HMin, view->VMin, view->HSize, view->VSize,
                                              Window->Scale(), 100, 100, 96, size, ret),
              S_OK);
    // Ends the override before the results are checked, so that it does not reach into other
    // tests.
    SetAvailableMemoryForTests(-1);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(size, 54u + 100 * 100 * 4 + 4);
}

TEST_F(MapImagesTest, CartoConnectorToleratesABlockHeldByAnother)
{
    ShowData();
    // Another holder keeps an older, larger block open: the new image goes into it, within its size.
    TSharedMemory other;
    // Far more than the image needs: 20 * 10 * 4 + 54 + 4 = 858 bytes.
    ASSERT_TRUE(other.CreateOrOpen(CARTO_BLOCK_NAME, 100000));
    ComPtr<TMRCartoConnector> connector(new TMRCartoConnector);
    quint32 size = 0;
    HRESULT ret = 1;
    // Window -1 means the active one, unlike 0, which names none.
    ASSERT_EQ(connector->drawMapWindowContent(0, -1, 0, 0, 1000, 1000, 1000, 20, 10, 96, size, ret), S_OK);
    EXPECT_EQ(ret, 0);
    // Read through the other holder's mapping, so the connector wrote into this very block and did
    // not make one of its own. The length is 858 - 4 = 854.
    EXPECT_EQ(qFromLittleEndian<quint32>(other.constData()), size - 4);
    // Released by its last client: the connector's hold ends with it.
    connector = nullptr;
    // The name is gone only when both holds have ended, so the other holder must close as well
    // before the probe.
    other.Close();
    TSharedMemory probe;
    EXPECT_FALSE(probe.Open(CARTO_BLOCK_NAME));
}

TEST_F(MapImagesTest, ViewPortInfoGivesWidthAndHeightAsMaxima)
{
    ComPtr<TMRCartoConnector> connector(new TMRCartoConnector);
    // All start at 5, so that a value left alone by the failed call can be told from one that was
    // set.
    double hMin = 5, vMin = 5, hMax = 5, vMax = 5, azimuth = 5, scale = 5, angle = 5;
    qint32 cs = 5;
    HRESULT ret = 0;
    ASSERT_EQ(connector->mapWindowViewPortInfo(0, -1, hMin, vMin, hMax, vMax, azimuth, scale, angle, cs, ret), S_OK);
    EXPECT_EQ(ret, CARTO_E_NOMAPWINDOW);
    EXPECT_EQ(hMin, 5);

    ShowData();
    // The results are compared with the window's own view port afterwards, not with the numbers
    // given here.
    ASSERT_EQ(Window->SetExtent(1000, 500, 2000, 1000), S_OK);
    ASSERT_EQ(connector->mapWindowViewPortInfo(0, -1, hMin, vMin, hMax, vMax, azimuth, scale, angle, cs, ret), S_OK);
    ASSERT_EQ(ret, 0);
    const std::unique_ptr<TViewPort_> view(Window->GetCurrentViewPort());
    EXPECT_EQ(hMin, view->HMin);
    // The maxima carry the sizes: a view with HMin 1000 and HSize 2000 gives 2000, not 3000.
    EXPECT_EQ(hMax, view->HSize);
    EXPECT_EQ(vMax, view->VSize);
    EXPECT_EQ(scale, Window->Scale());
    EXPECT_EQ(cs, view->CoordSys);
}

// The window's two sizes: mapSize the map the window shows (the control without its scroll bars), bitmapSize the
// control's drawing bitmap, which reaches past the view and is never smaller than the control.
TEST_F(MapImagesTest, MapSizeIsTheViewBitmapSizeTheDrawingBitmap)
{
    ShowData();
    const ComPtr<IMapWindow> twin = Window->Twin;
    ASSERT_TRUE(twin);
    QWidget *control = Window->MapOcx();
    ASSERT_NE(control, nullptr);
    // A fixed size gives the comparisons below known numbers: 300 x 200 without scroll bars, less
    // in both directions with them.
    control->resize(300, 200);
    const ComPtr<IMirOcxCtr> ocx = Window->Ocx();
    // Larger than the control both ways, so that the bitmap's size cannot be mistaken for the
    // view's.
    ASSERT_EQ(ocx->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(1500)), S_OK);
    ASSERT_EQ(ocx->SetProperty(MIRDISPID_BITMHEIGHT, OleVariant(1100)), S_OK);
    for (const bool bars : {false, true}) {
        SCOPED_TRACE(bars ? "scroll bars shown" : "no scroll bars");
        Window->SetVisibleScrollBars(bars);
        // Lets the layout that follows the scroll bars' change take place before the sizes are
        // read.
        RunIdle();
        qint32 width = -1, height = -1;
        HRESULT result = 1;
        ASSERT_EQ(twin->mapSize(width, height, result), S_OK);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(QSize(width, height), Window->ControlClientRect().size());
        if (bars) {
            EXPECT_LT(width, 300);
            EXPECT_LT(height, 200);
        } else {
            EXPECT_EQ(QSize(width, height), QSize(300, 200));
        }
        ASSERT_EQ(twin->bitmapSize(width, height, result), S_OK);
        EXPECT_EQ(result, 0);
        // The same in both passes: the scroll bars take from the view but not from the drawing
        // bitmap.
        EXPECT_EQ(QSize(width, height), QSize(1500, 1100));
    }
    // A bitmap asked smaller than the control is the control's size.
    ASSERT_EQ(ocx->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(10)), S_OK);
    ASSERT_EQ(ocx->SetProperty(MIRDISPID_BITMHEIGHT, OleVariant(10)), S_OK);
    qint32 width = -1, height = -1;
    HRESULT result = 1;
    ASSERT_EQ(twin->bitmapSize(width, height, result), S_OK);
    // 10 x 10 was asked for, and the control's 300 x 200 is the lower bound.
    EXPECT_EQ(QSize(width, height), QSize(300, 200));
}

namespace {
// The same objects as clients in other processes reach them: mirelctl's image subcommand and gdbus.
class MapImagesBusTest : public BusMapAppTest {
protected:
    // Runs the mirelctl that lies next to the test program, and hands back its exit code and
    // output for the tests to check.
    static TProgramRun Ctl(const QStringList &Args)
    {
        return RunProgram(ProgramNextToTests(QStringLiteral("mirelctl")), Args);
    }
};
} // namespace

TEST_F(MapImagesBusTest, AnotherProgramReadsBothImages)
{
    // The view's own extent goes to the other program as text. Fixed notation with three decimals
    // keeps large coordinates whole, where Qt's default of six significant digits would turn
    // 1234567.891 into 1.23457e+06.
    const std::unique_ptr<TViewPort_> view(App->ActiveMapWindow()->GetCurrentViewPort());
    const QString bmp = Dir.filePath(QStringLiteral("map.bmp"));
    const TProgramRun carto = Ctl({QStringLiteral("image"), QStringLiteral("carto"), QStringLiteral("-1"),
                                   QString::number(view->HMin, 'f', 3), QString::number(view->VMin, 'f', 3),
                                   QString::number(view->HSize, 'f', 3), QString::number(view->VSize, 'f', 3),
                                   QStringLiteral("0"), QStringLiteral("90"),
                                   QStringLiteral("70"), QStringLiteral("96"), bmp});
    ASSERT_EQ(carto.ExitCode, 0) << qPrintable(carto.Describe());
    // Read back from the file the other process wrote, so the whole way through the bus and the
    // shared block is covered.
    const QImage read(bmp);
    EXPECT_EQ(read.size(), QSize(90, 70));
    EXPECT_GT(Colours(read), 1);

    const QString png = Dir.filePath(QStringLiteral("atlas.png"));
    // For the atlas the client gives only width, height and bits per pixel; the map is that of the
    // active window.
    const TProgramRun atlas = Ctl({QStringLiteral("image"), QStringLiteral("atlas"), QStringLiteral("120"),
                                   QStringLiteral("80"), QStringLiteral("24"), png});
    ASSERT_EQ(atlas.ExitCode, 0) << qPrintable(atlas.Describe());
    EXPECT_EQ(QImage(png).size(), QSize(120, 80));

    // Bad usage and a window that does not exist.
    EXPECT_EQ(Ctl({QStringLiteral("image"), QStringLiteral("atlas"), QStringLiteral("0"), QStringLiteral("80"),
                   QStringLiteral("24"), png})
                  .ExitCode,
              2);
    const TProgramRun missing = Ctl({QStringLiteral("image"), QStringLiteral("carto"), QStringLiteral("999"),
                                     QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1"),
                                     QStringLiteral("1000"), QStringLiteral("10"), QStringLiteral("10"),
                                     QStringLiteral("96"), bmp});
    // The exit code tells the two failures apart: 2 for arguments that mirelctl does not accept,
    // such as the width 0 above, and 1 for a call the program refused. The program's code is then
    // in the error output.
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains("0x88010004")) << qPrintable(missing.Describe());
}

// A bitmap the program cannot make: the client hears why (the limit and the size it asked), not a bare code.
TEST_F(MapImagesBusTest, ARefusedCartoBitmapTellsTheClientWhy)
{
    const QString bmp = Dir.filePath(QStringLiteral("large.bmp"));
    // 30000 * 30000 is 900000000 pixels, above the limit of 536870897.
    const TProgramRun large = Ctl({QStringLiteral("image"), QStringLiteral("carto"), QStringLiteral("-1"),
                                   QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1000"),
                                   QStringLiteral("1000"), QStringLiteral("0"), QStringLiteral("30000"),
                                   QStringLiteral("30000"), QStringLiteral("96"), bmp});
    EXPECT_EQ(large.ExitCode, 1);
    // The D-Bus error name carries the result code in hex; 8000FFFF is E_UNEXPECTED, which the
    // same refusal gives in process.
    EXPECT_TRUE(large.Err.contains("Mirel.Error.H8000FFFF")) << qPrintable(large.Describe());
    EXPECT_TRUE(large.Err.contains("30000 x 30000")) << qPrintable(large.Describe());
    EXPECT_TRUE(large.Err.contains("at most 536870897 pixels")) << qPrintable(large.Describe());
    // A refused image leaves no file, so the file found after the next run comes from that run
    // alone.
    EXPECT_FALSE(QFile::exists(bmp));
    // The program still serves: a bitmap within the limit is drawn.
    const TProgramRun small = Ctl({QStringLiteral("image"), QStringLiteral("carto"), QStringLiteral("-1"),
                                   QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1000"),
                                   QStringLiteral("1000"), QStringLiteral("0"), QStringLiteral("30"),
                                   QStringLiteral("20"), QStringLiteral("96"), bmp});
    ASSERT_EQ(small.ExitCode, 0) << qPrintable(small.Describe());
    EXPECT_EQ(QImage(bmp).size(), QSize(30, 20));
}

TEST_F(MapImagesBusTest, GDBusReadsTheLanguage)
{
    // gdbus knows nothing of this program's own client code, so this shows that the object answers
    // a plain D-Bus call.
    const TProgramRun run = RunProgram(
        QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                  MIREL_BUS_NAME, QStringLiteral("--object-path"), QStringLiteral("/Mirel/Mirel32/1"),
                                  QStringLiteral("--method"), QStringLiteral("Mirel.IMirel32.language")});
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Describe());
    // gdbus prints a reply as a tuple, hence the brackets and the comma around the single number;
    // the trimming removes the line's end.
    EXPECT_EQ(run.Out.trimmed(), "(9,)");
}
