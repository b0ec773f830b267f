// A map window's printing and drawing into painters (the clip of a foreign painter, the page scale of a PDF print
// and its failures) and its overview window (extent corrections, bitmap size, scale, the visible-area rectangle,
// dragging and zooming, the "PreviewWindow" element). The per-scale copy of a view entry, without a window:
// tests/mapwindows/CopyViewEntryForScaleTest.cpp.
#include "BareAppTest.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/EPrint50.h"
#include "foundation/uMirelParams.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uComFactory.h"
#include "outside/uMRPrinterIntf.h"
#include "outsidedraw/uPrintManager.h"
#include "platform/uMessageBus.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "support/ModalScript.h"
#include "support/QtPrinters.h"
#include "support/RecordingMapControl.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <cmath>

namespace {

class TPreviewTestControl;

// A view transformation of the test control: its extent is the control's, pixels map as the control maps them.
class TPreviewTestTrf : public TComObject, public IViewTrf {
public:
    // A plain pointer back to the control, which itself owns this object through a counted one.
    // Counting in both directions would keep the pair alive for ever. It is set by the control's
    // constructor and valid only as long as the control lives.
    TRecordingMapControl *Control = nullptr;
    // The coordinate system code. It can be read through csCode and, by name, through the CSID
    // property in Invoke.
    qint32 CS = 0;
    qint32 GetScale(double) override { return Control->Scale(); }
    qint32 csCode() override { return CS; }
    void setCsCode(qint32 code) override { CS = code; }
    qint32 coordOri() override { return 4; }
    void setCoordOri(qint32) override {}
    HRESULT SetupDevice(double, double, double, double, qint32, qint32) override { return S_OK; }
    qint32 deviceWidth() override { return Control->Width; }
    qint32 deviceHeight() override { return Control->Height; }
    void mapExtent(double &v, double &h, double &vs, double &hs) override { Control->GetExtent(v, h, vs, hs); }
    HRESULT ExtentToPixels(double, double, double, double, QRectF &) override { return E_NOTIMPL; }
    // Goes through the control's own pixel conversion, so the transformation and the control
    // cannot disagree about an area.
    HRESULT PixelsToExtent(const QRectF &p, double &v, double &h, double &vs, double &hs) override
    {
        return Control->PixelRectToExtent(p, v, h, vs, hs);
    }
    HRESULT TrfGeoScr(double, double, double &, double &) override { return E_NOTIMPL; }
    HRESULT TrfScrGeo(double, double, double &, double &) override { return E_NOTIMPL; }
    HRESULT Invoke(const QString &name, const QList<OleVariant> &args, OleVariant &result) override
    {
        // Only a read of CSID without arguments is answered. Other names, and CSID with an
        // argument, fail with E_NOTIMPL.
        if (name == QStringLiteral("CSID") && args.isEmpty()) {
            result = OleVariant(CS);
            return S_OK;
        }
        return E_NOTIMPL;
    }
};

// One call of the control's drawing into a painter, with the shown state of the entries it saw.
struct TDrawCall {
    qint32 Kind = 0, Request = 0;
    double CentreV = 0, CentreH = 0, Scale = 0;
    // The six whole numbers in call order. The first four are the left, top, width and height of
    // the area, which the control fills.
    QList<qint32> Ints;
    // One value per entry, in the order of the control's collection, so an index here matches the
    // order in which a test added its entries.
    QList<qint32> Shown, MinScales;
};

// A recording control with a visible rectangle of its own, that paints its drawing area blue.
class TPreviewTestControl : public TRecordingMapControl {
public:
    // Connects the parts before anyone can ask for them: the transformation learns its control,
    // and the collection becomes reachable under the name VIEWCOLL. The cast selects the IViewColl
    // base, so that the stored pointer is that interface.
    TPreviewTestControl(qint32 w, qint32 h) : TRecordingMapControl(w, h)
    {
        Trf = ComPtr<TPreviewTestTrf>(new TPreviewTestTrf);
        Trf->Control = this;
        Coll = ComPtr<TViewColl>(new TViewColl);
        SubObjects[QStringLiteral("VIEWCOLL")] = ComPtr<IUnknown>(static_cast<IViewColl *>(Coll.get()));
    }
    ComPtr<TPreviewTestTrf> Trf;
    ComPtr<TViewColl> Coll;
    // The area that GetVisibleRect reports as the smallest V and H followed by the two sizes. It
    // is separate from the extent the window shows, which lets a test zoom the window without
    // moving the overview.
    double VisV = 0, VisH = 0, VisVS = 100, VisHS = 200;
    QList<TDrawCall> Draws;

    HRESULT GetProperty(qint32 dispId, OleVariant &value) override
    {
        // Only the transformation is supplied here. Other properties go to the base class, so
        // values a test puts into Properties still work.
        if (dispId == MIRDISPID_VIEWTRF) {
            value = OleVariant::FromDispatch(ComPtr<IDispatch>(Trf.get()));
            return S_OK;
        }
        return TRecordingMapControl::GetProperty(dispId, value);
    }
    HRESULT GetVisibleRect(double &v, double &h, double &vs, double &hs) override
    {
        v = VisV, h = VisH, vs = VisVS, hs = VisHS;
        return S_OK;
    }
    HRESULT DrawToDC(qint32 kind, qint32 request, QPainter *dc, double cv, double ch, double scale, qint32 i1,
                     qint32 i2, qint32 i3, qint32 i4, qint32 i5, qint32 i6) override
    {
        // The state of the entries is copied during the call, because the overview changes them
        // only for the drawing and puts them back straight afterwards. A look after the call would
        // find the restored values.
        TDrawCall call{kind, request, cv, ch, scale, {i1, i2, i3, i4, i5, i6}, {}, {}};
        for (const auto &e : Coll->Entries()) {
            call.Shown << e->getProperty(QStringLiteral("Shown")).AsInteger();
            call.MinScales << e->getProperty(QStringLiteral("MinScale")).AsInteger();
        }
        Draws << call;
        // Blue marks exactly the area that was asked for, so a pixel test can tell the drawn map
        // from the yellow background around it.
        dc->fillRect(QRect(i1, i2, i3, i4), Qt::blue);
        return S_OK;
    }
};

// A print manager that records what it was given and draws through the real one (or answers a forced result).
class TRecordingPrintManager : public TComObject, public IMRPrintManager {
public:
    // The records are static because the application creates the managers itself and a test never
    // holds one. They therefore outlive a manager and have to be emptied with Reset.
    static inline QList<qint32> Scales;
    static inline QList<QRegion> ClipsWhileDrawing;
    static inline QList<bool> ClippingWhileDrawing;
    static inline QList<qint32> CollectionCounts;
    static inline qint32 ForcedResult = 0, ForcedStatus = 0;
    static inline bool Force = false;
    // The printer's settings while the page was drawn.
    struct TDevice {
        // Copied while the page is drawn, since the printer belongs to the job and need not exist
        // when the test reads the values.
        int Resolution = 0;
        QPrinter::ColorMode ColorMode = QPrinter::Color;
        QPrinter::DuplexMode Duplex = QPrinter::DuplexNone;
        QPageLayout Layout;
    };
    static inline QList<TDevice> Devices;
    // Also ends forcing. The forced result and status keep their numbers, which have no effect
    // while Force is off.
    static void Reset()
    {
        Devices.clear();
        Scales.clear();
        ClipsWhileDrawing.clear();
        ClippingWhileDrawing.clear();
        CollectionCounts.clear();
        Force = false;
    }

    // The real manager does the work. Each call is passed on, so the application sees its normal
    // behaviour unless a test forces a result.
    ComPtr<IMRPrintManager> Real = CoPrintManager::Create();
    OleVariant kernel() override { return Real->kernel(); }
    HRESULT setKernel(const OleVariant &k) override { return Real->setKernel(k); }
    OleVariant viewColl() override { return Real->viewColl(); }
    HRESULT setViewColl(const OleVariant &c) override { return Real->setViewColl(c); }
    OleVariant viewColl2() override { return Real->viewColl2(); }
    HRESULT setViewColl2(const OleVariant &c) override { return Real->setViewColl2(c); }
    OleVariant viewTrf() override { return Real->viewTrf(); }
    HRESULT setViewTrf(const OleVariant &t) override { return Real->setViewTrf(t); }
    QPainter *dc() override { return Real->dc(); }
    void setDC(QPainter *dc) override { Real->setDC(dc); }
    qint32 relScale() override { return Real->relScale(); }
    void setRelScale(qint32 r) override { Real->setRelScale(r); }
    qint32 scale() override { return Real->scale(); }
    void setScale(qint32 s) override
    {
        Scales << s;
        Real->setScale(s);
    }
    qint32 param(qint32 i) override { return Real->param(i); }
    HRESULT setParam(qint32 i, qint32 v) override { return Real->setParam(i, v); }
    // Records first and draws afterwards, so that the clip, the printer and the entry count are
    // kept even when a forced result skips the drawing.
    qint32 draw() override
    {
        if (QPainter *p = Real->dc()) {
            ClippingWhileDrawing << p->hasClipping();
            ClipsWhileDrawing << p->clipRegion();
            // Filled only when the painter works on a printer. For a painter on an image the list
            // stays empty.
            if (auto *printer = dynamic_cast<QPrinter *>(p->device()))
                Devices << TDevice{printer->resolution(), printer->colorMode(), printer->duplex(),
                                   printer->pageLayout()};
        }
        const OleVariant c = Real->viewColl();
        const auto coll = c.IsInterface() ? c.AsUnknown().query<IViewColl>() : ComPtr<IViewColl>();
        // A count of -1 means that no view collection was set, which differs from 0 for an empty
        // one.
        CollectionCounts << (coll ? coll->Count() : -1);
        if (Force)
            return ForcedResult;
        return Real->draw();
    }
    qint32 status() override { return Force ? ForcedStatus : Real->status(); }
    QString statusText() override { return Real->statusText(); }
    void setProgress(const TPrintProgress &p) override { Real->setProgress(p); }
};

// Makes a view entry with just the given properties set, so that each test names only what it
// depends on.
ComPtr<IViewEntry> Entry(const QList<std::pair<QString, OleVariant>> &Values)
{
    ComPtr<IViewEntry> e = CoViewEntry::Create();
    for (const auto &[name, value] : Values)
        e->setProperty(name, value);
    return e;
}

// Fixture with an application whose map controls and print managers are test doubles. A test adds
// a window with AddWindow, sets the areas on the control behind it, calls the window or its
// overview, and then reads what the control and the manager recorded.
class PreviewPrintTest : public BareAppTest<> {
protected:
    // The replacement of the print manager class lasts as long as this object does.
    std::unique_ptr<TComClassOverride> PrintOverride;
    // Holds a reference to each control made, so a control stays readable after its window has
    // closed.
    QList<ComPtr<TPreviewTestControl>> Controls;
    // Twice as wide as high. The zoom tests rely on this 2:1 shape. The value is read when a
    // window is created, so it has to be set before that.
    QSize ControlSize{960, 480};

    void SetUp() override
    {
        BareAppTest::SetUp();
        Start();
        // No window appears by itself and none asks before closing, so the tests control how many
        // windows there are and no unexpected dialog blocks them.
        App->Options->Common()->SetAutoCreatemapWindow(false);
        App->Options->Common()->SetMapWindowCloseQuery(false);
        // After the application registered the outside servers.
        TRecordingPrintManager::Reset();
        PrintOverride = std::make_unique<TComClassOverride>(PROGID_PRINTMANAGER, [] {
            return ComPtr<IUnknown>(static_cast<IMRPrintManager *>(new TRecordingPrintManager));
        });
        TMapWindowF::ControlOverride = [this](TMirOcxCtr *widget) -> ComPtr<IMirOcxCtr> {
            // The widget gets the same fixed size as the test control, so that the layout cannot
            // change the shape the expected numbers are worked out from.
            widget->setFixedSize(ControlSize);
            ComPtr<TPreviewTestControl> control(new TPreviewTestControl(ControlSize.width(), ControlSize.height()));
            control->Properties[MIRDISPID_HWND] = OleVariant(qint32(WidgetHandle(widget)));
            Controls << control;
            return ComPtr<IMirOcxCtr>(control.get());
        };
    }

    void TearDown() override
    {
        // The application ends first, while the replacement class is still in place. Only then is
        // the override removed, so that it does not reach the next test.
        FreeApp();
        PrintOverride.reset();
        BareAppTest::TearDown();
    }

    // The cast holds because ControlOverride makes every control of this fixture a
    // TPreviewTestControl.
    TPreviewTestControl *ControlOf(TMapWindow_ *w) { return static_cast<TPreviewTestControl *>(w->Ocx().get()); }

    // A window whose overview is visible, with one layer per flag (shown in the overview or not).
    TMapWindow_ *AddWindow(const QList<bool> &Layers = {true})
    {
        TMapWindow_ *w = App->MapWindows->Add(0);
        EXPECT_NE(w, nullptr);
        QCoreApplication::processEvents();
        // The lowest byte is red, so 0x00FFFF has full red and green and no blue.
        w->SetBcgColor(0x00FFFF); // yellow
        w->CoordSys = 0;           // ordinary axes unless a test chooses another system
        for (int i = 0; i < Layers.size(); ++i) {
            TMapLegendItem_ *item = w->Legend->Add(QStringLiteral("Layer %1").arg(i), Layers[i]);
            // Every layer starts as shown in the map, whatever its overview flag says, and has a
            // MinScale of its own (100, 101 and so on). A value that is not restored, or is
            // restored to the wrong layer, can thus be seen.
            item->ViewEntry = Entry({{QStringLiteral("Shown"), OleVariant(qint32(1))},
                                     {QStringLiteral("MinScale"), OleVariant(qint32(100 + i))}});
            // Added in legend order, so entry i of the control's records belongs to layer i.
            ControlOf(w)->Coll->Add(-1, item->ViewEntry);
        }
        w->Preview->SetVisible(true);
        return w;
    }

    static double ScreenPpi() { return QGuiApplication::primaryScreen()->logicalDotsPerInch(); }
};

// ---------------------------------------------------------------------------------------------------------------
// Drawing into a foreign painter

TEST_F(PreviewPrintTest, DrawToDC2KeepsThePaintersClipAndCopiesOnlyEntriesOfTheScale)
{
    // No layers, so the collection holds just the two entries added below and the counts are
    // exact.
    TMapWindow_ *w = AddWindow({});
    ControlOf(w)->Coll->Add(-1, Entry({{QStringLiteral("Kind"), OleVariant(qint32(2))},
                                       {QStringLiteral("MaxScale"), OleVariant(qint32(5000))}}));
    ControlOf(w)->Coll->Add(-1, Entry({{QStringLiteral("Kind"), OleVariant(qint32(2))}}));
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);

    // A painter with a clip of its own keeps it, intersected, while the manager draws, and gets it back.
    painter.setClipRect(QRect(0, 0, 50, 50));
    const QRegion before = painter.clipRegion();
    // The clip asked for reaches from 20 to 100 and the painter's own from 0 to 50, so 20 to 50 is
    // left: 30 by 30 pixels. The scale 10000.4 is passed on as 10000, which is beyond the first
    // entry's MaxScale of 5000.
    const qint32 r = w->DrawToDC2(7, &painter, image.size(), 0, 0, 200, 100, 20, 20, 100, 100, 10000.4, 8, 9);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(TRecordingPrintManager::ClipsWhileDrawing.size(), 1);
    EXPECT_EQ(TRecordingPrintManager::ClipsWhileDrawing[0], QRegion(QRect(20, 20, 30, 30)));
    EXPECT_TRUE(painter.hasClipping());
    EXPECT_EQ(painter.clipRegion(), before);
    EXPECT_EQ(TRecordingPrintManager::Scales, QList<qint32>{10000});
    EXPECT_EQ(TRecordingPrintManager::CollectionCounts, QList<qint32>{1}) << "the 1:5000 entry is left out";

    // Without a clip of its own the painter is clipped to the rectangle while drawing and unclipped afterwards.
    painter.setClipping(false);
    // The four numbers are edges, not a size: 10, 0, 60, 40 gives a clip 50 wide and 40 high. The
    // scale now equals the limit of 5000, and the entry is included, so both are counted.
    EXPECT_EQ(w->DrawToDC2(0, &painter, image.size(), 0, 0, 200, 100, 10, 0, 60, 40, 5000, 0, 0), 0);
    EXPECT_EQ(TRecordingPrintManager::ClipsWhileDrawing.value(1), QRegion(QRect(10, 0, 50, 40)));
    EXPECT_FALSE(painter.hasClipping());
    EXPECT_EQ(TRecordingPrintManager::CollectionCounts.value(1), 2);

    // The manager's failure is the result.
    TRecordingPrintManager::Force = true;
    TRecordingPrintManager::ForcedResult = -4;
    EXPECT_EQ(w->DrawToDC2(0, &painter, image.size(), 0, 0, 200, 100, 0, 0, 200, 100, 5000, 0, 0), -4);
    // A second painter is opened on the same image below, and Qt allows only one active painter on
    // an image at a time.
    painter.end();

    // Nothing to draw into: 1, and no manager runs.
    TRecordingPrintManager::Reset();
    QPainter inactive;
    EXPECT_EQ(w->DrawToDC2(0, &inactive, image.size(), 0, 0, 200, 100, 0, 0, 200, 100, 5000, 0, 0), 1);
    QPainter active(&image);
    // The painter is usable here, but a device without width leaves nothing to draw into.
    EXPECT_EQ(w->DrawToDC2(0, &active, QSize(0, 100), 0, 0, 200, 100, 0, 0, 200, 100, 5000, 0, 0), 1);
    EXPECT_EQ(w->DrawToDC2(0, nullptr, image.size(), 0, 0, 200, 100, 0, 0, 200, 100, 5000, 0, 0), 1);
    EXPECT_TRUE(TRecordingPrintManager::Scales.isEmpty());
}

// ---------------------------------------------------------------------------------------------------------------
// Printing

class PrintWindowTest : public PreviewPrintTest {
protected:
    void SetUp() override
    {
        // With 210 by 150 map units on 840 by 600 pixels, a pixel is 0.25 units in both
        // directions. The width of 210 m on the 210 mm of an A4 page then gives a scale close to
        // 1:1000.
        ControlSize = QSize(840, 600);
        PreviewPrintTest::SetUp();
    }

    // Answers the print dialog with a PDF file on A4 without margins.
    static ModalScript::TFormScript ToPdf(const QString &File)
    {
        // The file name is captured by value, because the script runs later, when the argument of
        // this function may be gone.
        return [File](QDialog &form) {
            auto *dialog = qobject_cast<QPrintDialog *>(&form);
            ASSERT_NE(dialog, nullptr);
            QPrinter *printer = dialog->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(File);
            printer->setPageSize(QPageSize(QPageSize::A4));
            printer->setPageOrientation(QPageLayout::Portrait);
            printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
            form.done(QDialog::Accepted);
        };
    }

    static int Pages(const QString &File)
    {
        QFile f(File);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray pdf = f.readAll();
        // The object type must be followed by a line end or a space, so the "/Type /Pages" node of
        // the page tree is not counted as a page.
        return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "));
    }
};

TEST_F(PrintWindowTest, APdfOnA4PrintsTheVisibleExtentAtItsPaperScaleOnOnePage)
{
    TMapWindow_ *w = AddWindow({});
    TPreviewTestControl *c = ControlOf(w);
    c->HMin = 1000, c->VMin = 2000, c->HSize = 210, c->VSize = 150; // 840 x 600 pixels: 0.25 m each
    const QString file = Dir.filePath(QStringLiteral("map.pdf"));
    {
        // The block ends this script before the cancelling one is set up for the second print.
        ModalScript script(ToPdf(file));
        w->PrintWindow();
        EXPECT_TRUE(script.messages().isEmpty());
    }
    // 210 m across the A4 page of 595 points (209.9 mm): 1:1000.5, which the page's whole pixels round to 1000 or
    // 1001 by the resolution it is drawn at.
    ASSERT_EQ(TRecordingPrintManager::Scales.size(), 1);
    EXPECT_NEAR(TRecordingPrintManager::Scales[0], 1000, 1);
    EXPECT_EQ(Pages(file), 1);
    EXPECT_FALSE(ExtPrinter()->Printing());

    // Cancelled: nothing is printed.
    TRecordingPrintManager::Reset();
    {
        ModalScript script([](QDialog &form) { form.reject(); });
        w->PrintWindow();
    }
    EXPECT_TRUE(TRecordingPrintManager::Scales.isEmpty());
}

TEST_F(PrintWindowTest, AFailedDrawingIsReportedAndTheJobStillEnds)
{
    TMapWindow_ *w = AddWindow({});
    // The drawing is made to fail with -1 and status 0, the two numbers that the message must name
    // in this order.
    TRecordingPrintManager::Force = true;
    TRecordingPrintManager::ForcedResult = -1;
    TRecordingPrintManager::ForcedStatus = 0;
    const QString file = Dir.filePath(QStringLiteral("failed.pdf"));
    ModalScript script(ToPdf(file));
    w->PrintWindow();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].Text, QStringLiteral("Printing failed (-1 : 0)"));
    EXPECT_EQ(script.messages()[0].Text,
              FormatMessage(App->GetLangText(QStringLiteral("msPrintError")), {QStringLiteral("-1"), QStringLiteral("0")}));
    EXPECT_FALSE(ExtPrinter()->Printing());
    // A failed drawing does not abandon the job. It is closed as usual, and the file holds its one
    // page.
    EXPECT_EQ(Pages(file), 1) << "the job was ended";
}

TEST_F(PrintWindowTest, AFileInAMissingFolderIsRefused)
{
    TMapWindow_ *w = AddWindow({});
    const QString file = Dir.filePath(QStringLiteral("no/such/folder/map.pdf"));
    ModalScript script(ToPdf(file));
    w->PrintWindow();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].Text.contains(QStringLiteral("does not exist")));
    EXPECT_FALSE(QFile::exists(file));
    // No scale was recorded, so the refusal comes before a print manager is given anything.
    EXPECT_TRUE(TRecordingPrintManager::Scales.isEmpty());
    EXPECT_FALSE(ExtPrinter()->Printing());
}

// The job is the dialog's own printer with everything set in it, drawn at its resolution up to the highest print
// resolution of the settings (600 dpi unless set otherwise); the page's scale is the same at every resolution.
TEST_F(PrintWindowTest, TheJobCarriesTheDialogsOptionsAtItsResolutionUpToTheHighest)
{
    TMapWindow_ *w = AddWindow({});
    TPreviewTestControl *c = ControlOf(w);
    c->HMin = 1000, c->VMin = 2000, c->HSize = 210, c->VSize = 150;
    // The expected value is the smaller of the dialog's resolution and the limit, which is 600
    // when nothing is set. So 1200 gives 600, 300 stays 300, a limit of 1200 lets 1200 through,
    // and a limit of 150 brings 1200 down to 150.
    struct TCase {
        int DialogDpi, MaxSetting, Expected; // MaxSetting 0: not set
    } cases[] = {{1200, 0, 600}, {300, 0, 300}, {1200, 1200, 1200}, {1200, 150, 150}};
    QList<qint32> scales;
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.DialogDpi);
        SCOPED_TRACE(k.MaxSetting);
        {
            // The setting is written, or removed, before each print. Removing it matters as much,
            // since a value from an earlier run would take the place of the default.
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(PRINT_KEY, true));
            if (k.MaxSetting)
                reg.WriteInteger(QStringLiteral("MaxResolution"), k.MaxSetting);
            else
                reg.DeleteValue(QStringLiteral("MaxResolution"));
        }
        TRecordingPrintManager::Reset();
        const QString file = Dir.filePath(QStringLiteral("options-%1-%2.pdf").arg(k.DialogDpi).arg(k.MaxSetting));
        // Paper, orientation and colour differ from those of the other print tests, so finding
        // them at drawing time shows that the job runs on the dialog's own printer.
        ModalScript script([&](QDialog &form) {
            QPrinter *printer = qobject_cast<QPrintDialog *>(&form)->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(file);
            printer->setPageSize(QPageSize(QPageSize::A3));
            printer->setPageOrientation(QPageLayout::Landscape);
            printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
            printer->setColorMode(QPrinter::GrayScale);
            printer->setResolution(k.DialogDpi);
            form.done(QDialog::Accepted);
        });
        EXPECT_EQ(w->PrintWindow(), S_OK);
        EXPECT_TRUE(script.messages().isEmpty());
        ASSERT_EQ(TRecordingPrintManager::Devices.size(), 1);
        const auto &device = TRecordingPrintManager::Devices[0];
        EXPECT_EQ(device.Resolution, k.Expected);
        EXPECT_EQ(device.ColorMode, QPrinter::GrayScale);
        EXPECT_EQ(device.Layout.pageSize().id(), QPageSize::A3);
        EXPECT_EQ(device.Layout.orientation(), QPageLayout::Landscape);
        EXPECT_EQ(Pages(file), 1);
        ASSERT_EQ(TRecordingPrintManager::Scales.size(), 1);
        scales << TRecordingPrintManager::Scales[0];
    }
    TRegistry reg;
    if (reg.OpenKey(PRINT_KEY, false))
        reg.DeleteValue(QStringLiteral("MaxResolution"));
    // The page is rounded to whole pixels at each resolution, so the scales may differ by a
    // little, but not by a factor such as 1200 to 150.
    for (qint32 scale : scales)
        EXPECT_NEAR(scale, scales[0], 2);
}

// The printer of the last print is kept with the other print settings, and the print dialog starts at it while the
// system has it; a name the system does not have leaves the dialog where the system starts it, and a print into a
// PDF file leaves the kept printer as it was.
TEST_F(PrintWindowTest, TheDialogStartsAtThePrinterUsedLast)
{
    TMapWindow_ *w = AddWindow({});
    // A name the system is not expected to know, which stands for a printer that has been removed.
    const QString gone = QStringLiteral("Plotter in room 4");
    RememberPrinterName(gone);
    {
        TRegistry reg(true);
        ASSERT_TRUE(reg.OpenKeyReadOnly(PRINT_KEY));
        EXPECT_EQ(reg.ReadString(QStringLiteral("Printer")), gone);
    }
    // Opens the print dialog, notes the printer it starts at and cancels. Cancelling returns
    // S_FALSE, shows no message and prints nothing, so it can be called repeatedly without
    // changing the kept printer.
    const auto startedAt = [w] {
        QString started;
        ModalScript script([&started](QDialog &form) {
            started = qobject_cast<QPrintDialog *>(&form)->printer()->printerName();
            form.reject();
        });
        EXPECT_EQ(w->PrintWindow(), S_FALSE);
        EXPECT_TRUE(script.messages().isEmpty());
        return started;
    };
    EXPECT_EQ(startedAt(), QPrinter(QPrinter::HighResolution).printerName());
    {
        ModalScript script(ToPdf(Dir.filePath(QStringLiteral("kept.pdf"))));
        EXPECT_EQ(w->PrintWindow(), S_OK);
    }
    // The print into a file succeeded, but the kept name is still the missing printer.
    EXPECT_EQ(LastPrinterName(), gone);

    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    // The checks before this point need no installed printer. The remaining one does, so the test
    // is skipped from here on a system without any.
    if (printers.isEmpty())
        GTEST_SKIP() << "the system has no printer for the dialog to start at";
    const QString last = printers.last().printerName();
    RememberPrinterName(last);
    EXPECT_EQ(startedAt(), last);
}

// A job that cannot start is named in a message and answered with a failure, in the program and over the bus;
// only a job that was taken is a success.
TEST_F(PrintWindowTest, AJobThatCannotStartIsNamedAndAFailure)
{
    TMapWindow_ *w = AddWindow({});
    // The file's name is a folder: the PDF cannot be written.
    const QString file = Dir.filePath(QStringLiteral("taken"));
    // The folder takes the name of the file to be written, so the path exists but cannot be opened
    // as a file. This differs from a missing folder, which is refused with another message.
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("taken")));
    {
        ModalScript script(ToPdf(file));
        EXPECT_EQ(w->PrintWindow(), E_FAIL);
        ASSERT_EQ(script.messages().size(), 1);
        const QString text = script.messages()[0].Text;
        // The message has to name the window, the file in the system's own notation and the
        // failure, so that the user knows which job was lost.
        EXPECT_TRUE(text.contains(w->GetCaption())) << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(file))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("failed"))) << text.toStdString();
    }
    EXPECT_FALSE(ExtPrinter()->Printing());
    EXPECT_TRUE(TRecordingPrintManager::Scales.isEmpty()) << "nothing drawn";
    {
        // The same failure through the automation object: a failing result, and again one message.
        ModalScript script(ToPdf(file));
        EXPECT_TRUE(FAILED(w->Twin->printWindow()));
        EXPECT_EQ(script.messages().size(), 1);
    }
    // A good job over the bus: a success.
    {
        ModalScript script(ToPdf(Dir.filePath(QStringLiteral("good.pdf"))));
        EXPECT_EQ(w->Twin->printWindow(), S_OK);
        EXPECT_TRUE(script.messages().isEmpty());
    }
    EXPECT_EQ(Pages(Dir.filePath(QStringLiteral("good.pdf"))), 1);
}

// Escape while the page is drawn stops the print: no file is left, no message asked, the status bar says so.
TEST_F(PrintWindowTest, EscapeStopsThePrintAndLeavesNoFile)
{
    TMapWindow_ *w = AddWindow({true, true});
    const QString file = Dir.filePath(QStringLiteral("stopped.pdf"));
    // The dialog is accepted first, then Escape is posted and not sent, so it waits in the queue
    // until the printing lets events through. The event queue owns and frees the posted event.
    ModalScript script([&](QDialog &form) {
        ToPdf(file)(form);
        QCoreApplication::postEvent(w->GetForm(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    EXPECT_EQ(w->PrintWindow(), E_ABORT);
    EXPECT_TRUE(script.messages().isEmpty());
    // Unlike a drawing that fails, which still leaves a finished file, a stopped print removes
    // what it had begun.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(ExtPrinter()->Printing());
    ASSERT_TRUE(App->GetStatusBar());
    EXPECT_EQ(App->GetStatusBar()->SimpleText().trimmed(), QStringLiteral("Printing cancelled."));
}

// ---------------------------------------------------------------------------------------------------------------
// Overview: drawing

TEST_F(PreviewPrintTest, AnEmptyLegendGivesAnEmptyOverviewThatIgnoresTheMouse)
{
    TMapWindow_ *w = AddWindow({});
    TPreviewWindow_ *p = w->Preview.get();
    p->Update();
    EXPECT_EQ(p->Bitmap.size(), QSize(200, 200));
    EXPECT_EQ(p->Bitmap.pixelColor(100, 100), QColor(Qt::yellow));
    EXPECT_EQ(p->FrameRect.Left + p->FrameRect.Top + p->FrameRect.Right + p->FrameRect.Bottom, 0);
    EXPECT_TRUE(ControlOf(w)->Draws.isEmpty());
    // Creating the window may already have set its extent, so only calls that come after this
    // point count.
    const QStringList before = ControlOf(w)->Calls;
    p->ImageMouseDown(Qt::LeftButton, Qt::NoModifier, 100, 100);
    p->ImageMouseMove(Qt::NoModifier, 120, 120);
    p->ImageMouseUp(Qt::LeftButton, Qt::NoModifier, 120, 120);
    // A zoom drag is tried as well as a move, since each has a start of its own and both must
    // refuse an overview without a map.
    p->ImageMouseDown(Qt::LeftButton, Qt::ControlModifier, 10, 10);
    p->ImageMouseUp(Qt::LeftButton, Qt::ControlModifier, 150, 150);
    EXPECT_FALSE(p->Moving || p->Zooming);
    EXPECT_FALSE(ControlOf(w)->Calls.filter(QRegularExpression("^(Center|SetExtent)")).size() >
                 before.filter(QRegularExpression("^(Center|SetExtent)")).size());
}

TEST_F(PreviewPrintTest, UpdateSwitchesLayersForTheOverviewDrawsAndRestoresThem)
{
    TMapWindow_ *w = AddWindow({true, false});
    TPreviewTestControl *c = ControlOf(w);
    // The area is 400 wide and 100 high. Its longer side fills the 200 pixels of the bitmap, so a
    // pixel is 2 units and the map takes 200 by 50 pixels.
    c->VisV = 1000, c->VisH = 5000, c->VisVS = 100, c->VisHS = 400;
    // The first layer's labels.
    TMapLegendItem_ *first = w->Legend->GetItemByIndex(0);
    first->DescriptionEntry = Entry({{QStringLiteral("Shown"), OleVariant(qint32(1))}});
    c->Coll->Add(-1, first->DescriptionEntry);
    // Making the overview visible may have drawn it already. The list is emptied so that the next
    // entry is the one from this Update.
    c->Draws.clear();
    w->Preview->Update();
    ASSERT_EQ(c->Draws.size(), 1);
    const TDrawCall d = c->Draws[0];
    EXPECT_EQ(d.Kind, 1);
    // The third value is the labels' entry, which was added after the two layers. It was shown in
    // the map and is switched off for the overview.
    EXPECT_EQ(d.Shown, (QList<qint32>{1, 0, 0})) << "the overview's layers only, without labels";
    // Only the two layers are compared, as the labels' entry was given no MinScale.
    EXPECT_EQ(d.MinScales.mid(0, 2), (QList<qint32>{0, 0})) << "no scale limits while drawing";
    EXPECT_EQ(first->DescriptionEntry->getProperty(QStringLiteral("Shown")).AsInteger(), 1);
    // Labels are drawn when asked for; changing that redraws at once.
    w->Preview->SetShowDescriptions(true);
    ASSERT_EQ(c->Draws.size(), 2);
    EXPECT_EQ(c->Draws[1].Shown, (QList<qint32>{1, 0, 1}));
    EXPECT_EQ(d.Ints, (QList<qint32>{0, 0, 200, 50, 200, 50}));
    // The centre is the smallest value plus half the size: 5000 + 200 and 1000 + 50.
    EXPECT_DOUBLE_EQ(d.CentreH, 5200);
    EXPECT_DOUBLE_EQ(d.CentreV, 1050);
    // The scale is the width in map units over the width of 200 pixels in metres. At 96 dots per
    // inch these are about 0.0529 m, and 400 / 0.0529 gives roughly 7559.
    EXPECT_NEAR(d.Scale, 400 / (25.4 / ScreenPpi() / 1000 * 200), 1e-6);
    // Given back afterwards.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(w->Legend->GetItemByIndex(i)->ViewEntry->getProperty(QStringLiteral("Shown")).AsInteger(), 1);
        EXPECT_EQ(w->Legend->GetItemByIndex(i)->ViewEntry->getProperty(QStringLiteral("MinScale")).AsInteger(),
                  100 + i);
    }
    TPreviewWindow_ *p = w->Preview.get();
    EXPECT_TRUE(p->IsValid());
    EXPECT_EQ(p->Bitmap.size(), QSize(200, 200));
    // The map fills the rows 0 to 49 of the square bitmap, so row 25 is map and row 150
    // background.
    EXPECT_EQ(p->Bitmap.pixelColor(100, 25), QColor(Qt::blue)) << "the drawn map";
    EXPECT_EQ(p->Bitmap.pixelColor(100, 150), QColor(Qt::yellow)) << "background below it";
    // Neither flag may stay set after drawing, and the application must be enabled again, or the
    // next update and the user's input would be held up.
    EXPECT_FALSE(p->InUpdate || p->Updating);
    EXPECT_TRUE(App->Enabled());
}

TEST_F(PreviewPrintTest, DegenerateExtentsStillDrawAndTheRectangleIsAtLeastFourPixels)
{
    struct Case {
        qint32 CS;
        double VS, HS;
        double ExpectVMin, ExpectVS;
        int W, H;
        double Scale;
    };
    // The width of 200 screen pixels in metres, by which the longer side of each area is divided
    // to get its scale.
    const double paper = 25.4 / ScreenPpi() / 1000 * 200;
    // In the first case 5 units about 1000 begin at 997.5. In degrees 9e-6 stands for one metre,
    // so 5 m are 4.5e-05, and half of that is taken off. In the thin case the short side would be
    // 1 / 10000 * 200 = 0.02 pixels and is raised to 5, while the extent itself stays as it was.
    const Case cases[] = {
        // A line: 5 map units high, centred on it.
        {0, 0, 400, 997.5, 5, 200, 2, 400 / paper},
        // The same in degrees: 4.5e-05, and the scale in metres.
        {2001, 0, 0.004, 1000 - 2.25e-05, 4.5e-05, 200, 2, 0.004 / 9e-6 / paper},
        // Very thin: the short side is 5 pixels.
        {0, 10000, 1, 1000, 10000, 5, 200, 10000 / paper},
        // A square extent.
        {2001, 1, 1, 1000, 1, 200, 200, 1 / 9e-6 / paper},
    };
    for (const Case &k : cases) {
        TMapWindow_ *w = AddWindow({true});
        w->CoordSys = k.CS;
        TPreviewTestControl *c = ControlOf(w);
        c->VisV = 1000, c->VisH = 0, c->VisVS = k.VS, c->VisHS = k.HS;
        // The window is zoomed far into the overview's area.
        c->VMin = 1000, c->HMin = 0, c->HSize = 0.001, c->VSize = 0.0005;
        c->Draws.clear();
        TPreviewWindow_ *p = w->Preview.get();
        p->Update();
        ASSERT_EQ(c->Draws.size(), 1) << k.CS << " " << k.VS << " " << k.HS;
        EXPECT_NEAR(p->VMin, k.ExpectVMin, 1e-9);
        EXPECT_NEAR(p->VSize, k.ExpectVS, 1e-9);
        EXPECT_EQ(p->DrawWidth, k.W);
        EXPECT_EQ(p->DrawHeight, k.H);
        // The tolerance grows with the scale, because the expected values differ by several powers
        // of ten.
        EXPECT_NEAR(c->Draws[0].Scale, k.Scale, k.Scale * 1e-12);
        // The window shows only 0.001 by 0.0005 units, for most of the cases less than a pixel of
        // the overview. The rectangle is enlarged to four pixels so that it can still be seen and
        // grabbed.
        EXPECT_GE(p->FrameRect.Right - p->FrameRect.Left, 4);
        EXPECT_GE(p->FrameRect.Bottom - p->FrameRect.Top, 4);
        w->Close();
        QCoreApplication::processEvents();
    }
}

TEST_F(PreviewPrintTest, InvalidationFollowsAutoUpdateAndAfterFitAll)
{
    TMapWindow_ *w = AddWindow({true});
    TPreviewWindow_ *p = w->Preview.get();
    p->Update();
    ASSERT_TRUE(p->IsValid());
    // With AutoUpdate off a legend change leaves the overview as it was.
    p->SetAutoUpdate(false);
    w->Legend->GetItemByIndex(0)->SetShowInPreviewWindow(false);
    EXPECT_TRUE(p->IsValid());
    // Counted here because Update is then called with AutoUpdate off and must not add a drawing,
    // even though the layer's flag has changed.
    const int draws = ControlOf(w)->Draws.size();
    p->Update();
    EXPECT_EQ(ControlOf(w)->Draws.size(), draws) << "nothing drawn without AutoUpdate";
    p->SetAutoUpdate(true);
    EXPECT_TRUE(p->IsValid()) << "switching it on draws nothing yet";
    // A zoom to the whole map invalidates only when the extent changed.
    p->AfterFitAll();
    EXPECT_TRUE(p->IsValid());
    // The control now reports a width of 999 in place of 200. The call before, with the same area
    // as at the last drawing, left the overview valid.
    ControlOf(w)->VisHS = 999;
    p->AfterFitAll();
    EXPECT_FALSE(p->IsValid());
    // A closing window's overview draws no more.
    p->SetClosing();
    // Update does nothing once the window is closing, so the overview that AfterFitAll made
    // invalid stays so.
    p->Update();
    EXPECT_FALSE(p->IsValid());
}

// ---------------------------------------------------------------------------------------------------------------
// Overview: the rectangle, dragging and zooming

TEST_F(PreviewPrintTest, ReversedAxesPutTheRectangleAtLargestHSmallestV)
{
    // Code 0 has H growing to the right and V upwards. With 1001 both run the other way, so the
    // rectangle's top left corner belongs to the largest H and the smallest V.
    for (const qint32 cs : {0, 1001}) {
        TMapWindow_ *w = AddWindow({true});
        w->CoordSys = cs;
        TPreviewTestControl *c = ControlOf(w);
        c->VisV = 0, c->VisH = 0, c->VisVS = 1000, c->VisHS = 1000; // 5 units a pixel
        c->HMin = 100, c->VMin = 200, c->HSize = 96, c->VSize = 48;  // the control's 960 x 480 pixels
        TPreviewWindow_ *p = w->Preview.get();
        p->Update();
        if (cs == 1001) {
            // H max 196 -> x = 200 - round(39.2) = 161; V min 200 -> y = 40.
            EXPECT_EQ(p->FrameRect.Left, 161);
            EXPECT_EQ(p->FrameRect.Top, 40);
        } else {
            // H min 100 -> x = 20; V max 248 -> y = 200 - round(49.6) = 150.
            EXPECT_EQ(p->FrameRect.Left, 20);
            EXPECT_EQ(p->FrameRect.Top, 150);
        }
        EXPECT_EQ(p->FrameRect.Right - p->FrameRect.Left, 19);  // round(96 / 1000 * 200)
        EXPECT_EQ(p->FrameRect.Bottom - p->FrameRect.Top, 10); // round(48 / 1000 * 200) = round(9.6)
        double h = 0, v = 0;
        // Whole pixels lose a little: with reversed axes, x = 161 gives 1000 - 161 * 5 = 195,
        // where the edge was at 196. With ordinary axes, y = 150 gives (200 - 150) * 5 = 250 and
        // not 248.
        p->PixelToGeo(p->FrameRect.Left, p->FrameRect.Top, h, v);
        EXPECT_NEAR(h, cs == 1001 ? 195 : 100, 1e-9);
        EXPECT_NEAR(v, cs == 1001 ? 200 : 250, 1e-9);

        // A zoom rectangle dragged either way zooms to the same area, its minimum corner first.
        QStringList zooms;
        for (const auto &[from, to] : {std::pair{QPoint(40, 60), QPoint(80, 160)}, std::pair{QPoint(80, 160), QPoint(40, 60)}}) {
            p->ImageMouseDown(Qt::LeftButton, Qt::ControlModifier, from.x(), from.y());
            EXPECT_TRUE(p->Zooming);
            p->ImageMouseMove(Qt::ControlModifier, to.x(), to.y());
            p->ImageMouseUp(Qt::LeftButton, Qt::ControlModifier, to.x(), to.y());
            EXPECT_FALSE(p->Zooming);
            zooms << c->Calls.filter(QStringLiteral("SetExtent(")).last();
        }
        // The pixels 40 to 80 by 60 to 160 widen to -40 to 160 across. With ordinary axes H starts
        // at -40 * 5 = -200 and V at (200 - 160) * 5 = 200. Reversed, H starts at 1000 - 160 * 5 =
        // 200 and V at 60 * 5 = 300. The call lists V before H, then the two sizes, 500 and 1000.
        EXPECT_EQ(zooms[0], zooms[1]);
        // 100 pixels high, so 200 wide for the control's 2:1, about the pixel (60, 110).
        EXPECT_EQ(zooms[0], cs == 1001 ? QStringLiteral("SetExtent(300,200,500,1000,0)")
                                       : QStringLiteral("SetExtent(200,-200,500,1000,0)"))
            << cs;
        w->Close();
        QCoreApplication::processEvents();
    }
}

TEST_F(PreviewPrintTest, DraggingTheRectanglePansTheWindowWithCursorsAndStatusText)
{
    TMapWindow_ *w = AddWindow({true});
    TPreviewTestControl *c = ControlOf(w);
    c->VisV = 0, c->VisH = 0, c->VisVS = 1000, c->VisHS = 1000;
    c->HMin = 100, c->VMin = 200, c->HSize = 96, c->VSize = 48;
    TPreviewWindow_ *p = w->Preview.get();
    p->Update();
    EXPECT_EQ(p->ImageCursor, CUR_HAND_3);
    const QPoint centre = RectCenter(p->FrameRect); // (29, 155)
    // Keeps the picture as it is before the drag, to compare with the one that carries the
    // feedback. QImage shares its data until one side changes, so this copy stays as it was.
    const QImage shown = p->ShownBitmap;

    // Grabbing the rectangle off its centre keeps the offset while dragging.
    p->ImageMouseDown(Qt::LeftButton, Qt::NoModifier, centre.x() + 2, centre.y() + 1);
    EXPECT_TRUE(p->Moving);
    // The offset is the rectangle's centre minus the pointer, here -2 and -1. It is added to each
    // later pointer position, so the rectangle does not jump when it is grabbed.
    EXPECT_EQ(p->DragDX, -2);
    EXPECT_EQ(p->DragDY, -1);
    p->ImageMouseMove(Qt::NoModifier, 102, 101);
    EXPECT_EQ(p->ImageCursor, CUR_HAND_2);
    EXPECT_EQ(QPoint(p->DragX, p->DragY), QPoint(100, 100));
    EXPECT_NE(p->ShownBitmap, shown) << "the feedback is drawn";
    EXPECT_TRUE(App->StatusBar->GetLastPanelText().startsWith(App->GetLangText(QStringLiteral("caPreviewWindow")) +
                                                               QStringLiteral("  ")));
    // The status text gives the pointer and not the centre: 102 * 5 = 510 and (200 - 101) * 5 =
    // 495.
    EXPECT_TRUE(App->StatusBar->GetLastPanelText().contains(QStringLiteral("510.000 : 495.000")))
        << App->StatusBar->GetLastPanelText().toStdString();
    p->ImageMouseUp(Qt::LeftButton, Qt::NoModifier, 102, 101);
    EXPECT_FALSE(p->Moving);
    // The window is centred on the dragged centre (100, 100), which is 500, 500, and not on the
    // pointer.
    EXPECT_EQ(c->Calls.filter(QStringLiteral("Center(")).last(), QStringLiteral("Center(1,500,500)"));

    // The right button ends a drag without effect.
    const int centres = c->Calls.filter(QStringLiteral("Center(")).size();
    p->ImageMouseDown(Qt::LeftButton, Qt::ShiftModifier, 50, 50);
    EXPECT_EQ(p->DragDX, 0) << "Shift drags from the pointer";
    p->ImageMouseMove(Qt::NoModifier, 60, 60);
    p->ImageMouseDown(Qt::RightButton, Qt::NoModifier, 60, 60);
    EXPECT_FALSE(p->Moving);
    // Only releasing the left button pans. A drag ended by the right button adds no call to
    // Center.
    EXPECT_EQ(c->Calls.filter(QStringLiteral("Center(")).size(), centres);

    // Keys and the pointer's shift state choose the cursor; the pointer leaving restores the status text.
    p->KeyDown(17);
    EXPECT_EQ(p->ImageCursor, CUR_ZOOM);
    p->KeyDown(16);
    EXPECT_EQ(p->ImageCursor, CUR_HAND_3);
    // Taken again, because the pan may have moved the rectangle since its centre was first read.
    const QPoint inside = RectCenter(p->FrameRect);
    p->ImageMouseMove(Qt::NoModifier, inside.x(), inside.y());
    EXPECT_EQ(p->ImageCursor, CUR_HAND_1);
    p->ImageMouseMove(Qt::ShiftModifier, inside.x(), inside.y());
    EXPECT_EQ(p->ImageCursor, CUR_HAND_3);
    // The top right corner of the picture lies outside the rectangle, so the cursor for grabbing
    // it must not appear there, even without Shift.
    p->ImageMouseMove(Qt::NoModifier, 199, 0);
    EXPECT_EQ(p->ImageCursor, CUR_HAND_3);
    App->StatusBar->SetLastPanelText(QStringLiteral("ignored"));
    p->ImageMouseLeave();
    EXPECT_FALSE(p->MouseInside);
}

TEST_F(PreviewPrintTest, TheImagesMouseEventsReachTheOverviewInPicturePixels)
{
    TMapWindow_ *w = AddWindow({true});
    TPreviewWindow_ *p = w->Preview.get();
    p->Update();
    QLabel *image = w->GetForm()->PreviewI;
    // The label is twice the size of the 200 pixel picture, so the point (80, 120) on it must
    // arrive as (40, 60).
    image->resize(400, 400); // the picture is stretched over the control
    const QPointF at(80, 120);
    QMouseEvent press(QEvent::MouseButtonPress, at, image->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::ControlModifier);
    QCoreApplication::sendEvent(image, &press);
    EXPECT_TRUE(p->Zooming);
    // During a zoom these fields hold the starting point of the drag. During a move they hold the
    // grab offset.
    EXPECT_EQ(QPoint(p->DragDX, p->DragDY), QPoint(40, 60));
    QMouseEvent release(QEvent::MouseButtonRelease, at, image->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::ControlModifier);
    QCoreApplication::sendEvent(image, &release);
    EXPECT_FALSE(p->Zooming);
    // Either cursor is right, since it depends on whether the point lies inside the rectangle.
    EXPECT_EQ(p->ImageCursor == CUR_HAND_1 || p->ImageCursor == CUR_HAND_3, true);
}

// The user's Ctrl+drag over the overview's picture, as mouse events on it: dragged towards any of the four corners
// between the same two points it zooms to one area.
TEST_F(PreviewPrintTest, ADragZoomOverThePictureGivesOneAreaInEveryDirection)
{
    TMapWindow_ *w = AddWindow({true});
    TPreviewTestControl *c = ControlOf(w);
    c->VisV = 0, c->VisH = 0, c->VisVS = 1000, c->VisHS = 1000;
    c->HMin = 100, c->VMin = 200, c->HSize = 96, c->VSize = 48;
    TPreviewWindow_ *p = w->Preview.get();
    p->Update();
    QLabel *image = w->GetForm()->PreviewI;
    image->resize(p->ShownBitmap.size()); // a pixel of the picture is a pixel of the label
    // Sends an event at once and returns after it was handled, so it may live on the stack. The
    // button is the one that changed and held the ones down afterwards: a move has no changed
    // button, a release none held.
    const auto send = [image](QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons held,
                              Qt::KeyboardModifiers modifiers) {
        QMouseEvent e(type, QPointF(at), image->mapToGlobal(QPointF(at)), button, held, modifiers);
        QCoreApplication::sendEvent(image, &e);
    };
    struct TDrag {
        const char *Name;
        QPoint From, To;
    };
    // The same two corners of one rectangle in each direction, so only the order in which the
    // pointer reaches the edges differs.
    const TDrag drags[] = {{"down and right", {40, 60}, {80, 160}},
                           {"up and left", {80, 160}, {40, 60}},
                           {"up and right", {40, 160}, {80, 60}},
                           {"down and left", {80, 60}, {40, 160}}};
    QStringList zooms;
    for (const TDrag &d : drags) {
        SCOPED_TRACE(d.Name);
        // Emptied per drag, so that the single SetExtent expected below belongs to this drag. A
        // zoom already sent while moving would show up as a second one.
        c->Calls.clear();
        send(QEvent::MouseButtonPress, d.From, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        ASSERT_TRUE(p->Zooming);
        // The pointer passes over the picture on its way, Ctrl held.
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, d.From + (d.To - d.From) * step / 4, Qt::NoButton, Qt::LeftButton,
                 Qt::ControlModifier);
        send(QEvent::MouseButtonRelease, d.To, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        EXPECT_FALSE(p->Zooming);
        const QStringList set = c->Calls.filter(QStringLiteral("SetExtent("));
        ASSERT_EQ(set.size(), 1) << "the drag zooms";
        zooms << set.first();
    }
    EXPECT_EQ(zooms.size(), 4);
    // All four calls must be the same text. One area with negative sizes or swapped corners would
    // make the count fall below four.
    EXPECT_EQ(zooms.count(zooms.first()), 4) << zooms.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(zooms.first(), QStringLiteral("SetExtent(200,-200,500,1000,0)"));
}

TEST_F(PreviewPrintTest, ARotatedMapDrawsItsTurnedBoxAndMapsPixelsBackThroughTheFrame)
{
    TMapWindow_ *w = AddWindow({true});
    TPreviewTestControl *c = ControlOf(w);
    c->VisV = 0, c->VisH = 0, c->VisVS = 100, c->VisHS = 300;
    c->Properties[MIRDISPID_ROTATIONDEG] = OleVariant(90.0);
    c->Draws.clear();
    TPreviewWindow_ *p = w->Preview.get();
    p->Update();
    ASSERT_EQ(c->Draws.size(), 1);
    // Turned a quarter, the 300 x 100 extent needs a 100 x 300 box about the same centre.
    EXPECT_NEAR(p->HSize, 100, 1e-9);
    EXPECT_NEAR(p->VSize, 300, 1e-9);
    // Turning keeps the centre, so it is still half of 300 and half of 100.
    EXPECT_DOUBLE_EQ(c->Draws[0].CentreH, 150);
    EXPECT_DOUBLE_EQ(c->Draws[0].CentreV, 50);
    EXPECT_EQ(p->ShownBitmap, p->Bitmap) << "no rectangle on a rotated overview";
    // The centre and two points near opposite corners of the unturned area, so that an error in
    // the direction of the turn shows up.
    for (const auto &[h, v] : {std::pair{150.0, 50.0}, std::pair{10.0, 90.0}, std::pair{290.0, 5.0}}) {
        const QPoint px = p->GeoToPixel(h, v);
        double hb = 0, vb = 0;
        p->PixelToGeo(px.x(), px.y(), hb, vb);
        // Going to a whole pixel and back loses at most a fraction of it, so the size of one pixel
        // in map units is the tolerance.
        EXPECT_NEAR(hb, h, p->Rotated.PixelSize) << h << " " << v;
        EXPECT_NEAR(vb, v, p->Rotated.PixelSize) << h << " " << v;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Overview: the "PreviewWindow" element

TEST_F(PreviewPrintTest, PreviewWindowElementWritesOnlyWhatDiffersAndReadsBadValuesSafely)
{
    TMapWindow_ *w = AddWindow({true});
    TPreviewWindow_ *p = w->Preview.get();
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("MapWindow"));
    doc.appendChild(root);
    ASSERT_TRUE(p->SaveToXML(doc, root));
    QDomElement e = root.firstChildElement(QStringLiteral("PreviewWindow"));
    ASSERT_FALSE(e.isNull());
    QStringList names;
    for (int i = 0; i < e.attributes().count(); ++i)
        names << e.attributes().item(i).nodeName();
    // These three still have their default values. They are left out of the element, and reading a
    // missing attribute gives the default again.
    for (const QString &n : {QStringLiteral("Description"), QStringLiteral("AutoUpdate"),
                             QStringLiteral("FullScreenStatus")})
        EXPECT_FALSE(names.contains(n)) << n.toStdString();
    EXPECT_EQ(e.attribute(QStringLiteral("CurrentDock")), QStringLiteral("3"));
    EXPECT_TRUE(names.contains(QStringLiteral("Width")) && names.contains(QStringLiteral("Visible")));

    // Changed values are written and read back.
    p->ShowDescriptions = true;
    p->AutoUpdate = false;
    p->FullScreenStatus = 2;
    // A second element, never added to the document. The child written into it can be found all
    // the same.
    QDomElement root2 = doc.createElement(QStringLiteral("MapWindow"));
    ASSERT_TRUE(p->SaveToXML(doc, root2));
    e = root2.firstChildElement(QStringLiteral("PreviewWindow"));
    EXPECT_EQ(e.attribute(QStringLiteral("Description")), QStringLiteral("1"));
    EXPECT_TRUE(e.hasAttribute(QStringLiteral("AutoUpdate")));
    EXPECT_EQ(e.attribute(QStringLiteral("FullScreenStatus")), QStringLiteral("2"));
    // Read into another window, whose overview still has the defaults, so the values checked there
    // must come from the element.
    TMapWindow_ *other = AddWindow({true});
    other->Preview->LoadFromXML(e);
    EXPECT_TRUE(other->Preview->ShowDescriptions);
    EXPECT_FALSE(other->Preview->AutoUpdate);
    EXPECT_EQ(other->Preview->FullScreenStatus, 2);

    // Bad and missing values.
    struct Case {
        const char *Xml;
        // Null for the floating case, where the parent is not checked.
        QWidget *ExpectedParent;
        bool Floating;
        qint32 FullScreen;
    };
    TMapWindowF *f = other->GetForm();
    // A dock that is no number, or is missing, falls back to the right side, and 0 makes the panel
    // float. A full screen value that is no number becomes 0, while 7 is a number and is kept as
    // it stands.
    const Case cases[] = {
        {"<PreviewWindow CurrentDock=\"x\" FullScreenStatus=\"abc\"/>", f->DockRight, false, 0},
        {"<PreviewWindow CurrentDock=\"1\"/>", f->DockLeft, false, 0},
        {"<PreviewWindow CurrentDock=\"4\" FullScreenStatus=\"7\"/>", f->DockBottom, false, 7},
        {"<PreviewWindow CurrentDock=\"0\"/>", nullptr, true, 0},
        {"<PreviewWindow/>", f->DockRight, false, 0},
    };
    for (const Case &c : cases) {
        QDomDocument d;
        ASSERT_TRUE(d.setContent(QByteArray(c.Xml)));
        // Switched off before each case, so that finding it on afterwards proves that a missing
        // attribute sets the default and does not keep the old value.
        other->Preview->AutoUpdate = false;
        const bool visible = other->Preview->IsVisible();
        EXPECT_TRUE(other->Preview->LoadFromXML(d.documentElement()));
        EXPECT_TRUE(other->Preview->AutoUpdate) << c.Xml;
        EXPECT_EQ(other->Preview->FullScreenStatus, c.FullScreen) << c.Xml;
        EXPECT_EQ(f->tbPreviewWindow->isFloating(), c.Floating) << c.Xml;
        if (c.ExpectedParent) {
            EXPECT_EQ(f->tbPreviewWindow->parentWidget(), c.ExpectedParent) << c.Xml;
        }
        EXPECT_EQ(other->Preview->IsVisible(), visible) << "a missing placement keeps the panel: " << c.Xml;
        // Docked on the right again, so that each case starts from the same place and not where
        // the one before left the panel.
        f->DockRight->Dock(f->tbPreviewWindow);
    }
}

} // namespace
