// The map window over a started application with a recording kernel: creation, the view history, zooming,
// the "MapWindow" element, input routing to the kernel, the toolbars' commands; and the plane geometry and WMS
// extent routines.
#include "BareAppTest.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMapWindowAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uActions.h"
#include "foundation/uMirelParams.h"
#include "foundation/uPopupMenus.h"
#include "legend/uMapLegend.h"
#include "legend/uMapGeometry.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uComFactory.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRWmsIntf.h"
#include "platform/uMessageBus.h"
#include "project/uMRProject.h"
#include "project/uViewPorts.h"
#include "platform/uSysUtils.h"
#include "project/uMRProjectSettings.h"
#include "support/ModalScript.h"
#include "support/RecordingMapControl.h"
#include "support/TestUi.h"

#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <cmath>
#include <numbers>

namespace {

// The kernel of these tests: the recording kernel, optionally without a language manager.
class TTestKernel : public TRecordingKernel {
public:
    // Read afresh on each languageManager() call, so a test may set it between two AddWindow()
    // calls and get one window created with a language manager and the next without.
    bool NoLanguage = false;
    // The active command the kernel reports (-1: none).
    qint32 ActiveCommand = -1;
    // The base is still called, but its index is overwritten with ActiveCommand and its result
    // dropped, so the answer is S_OK with the value the test chose. The magnifier tests switch the
    // field between 3 and -1 to act as if a command were running or not.
    HRESULT activeCommand(qint32 &index) override
    {
        TRecordingKernel::activeCommand(index);
        index = ActiveCommand;
        return S_OK;
    }
    ComPtr<IMRLanguageManager> languageManager() override
    {
        return NoLanguage ? ComPtr<IMRLanguageManager>() : TRecordingKernel::languageManager();
    }
};

// Clears the continue flag of chosen window notifications.
class TConsumingListener : public TComObject, public IMRKernelListener {
public:
    // Notification codes to consume. A code outside the set passes with its arguments untouched,
    // so one listener can block the wheel and still let mouse buttons through.
    QSet<qint32> Consume;
    // The continue flag is taken to be the last argument, and writing 0 there tells the caller to
    // stop. The empty check has to come first because last() on an empty QList is invalid.
    void windowNotification(qint32 code, QList<OleVariant> &args) override
    {
        if (Consume.contains(code) && !args.isEmpty())
            args.last() = OleVariant(qint32(0));
    }
};

class TTestMapControl;

// The view transformation of the test control: its scale at any resolution.
class TTestViewTrf : public TComObject, public IViewTrf {
public:
    // A plain pointer back to the control, which itself holds this object through a ComPtr.
    // Counting a reference here as well would make a cycle that is never freed. It must be set
    // before use, since the size, scale and extent methods dereference it unchecked.
    TRecordingMapControl *Control = nullptr;
    qint32 CS = 0, Ori = 4;
    qint32 GetScale(double) override { return Control->Scale(); }
    qint32 csCode() override { return CS; }
    void setCsCode(qint32 code) override { CS = code; }
    qint32 coordOri() override { return Ori; }
    void setCoordOri(qint32 ori) override { Ori = ori; }
    HRESULT SetupDevice(double, double, double, double, qint32, qint32) override { return S_OK; }
    qint32 deviceWidth() override { return Control->Width; }
    qint32 deviceHeight() override { return Control->Height; }
    void mapExtent(double &v, double &h, double &vs, double &hs) override { Control->GetExtent(v, h, vs, hs); }
    // Each extent yields the same 10 by 10 pixel square at the origin, so a value computed from
    // this result does not depend on the extent that was passed in. The opposite direction,
    // PixelsToExtent, does go through the control.
    HRESULT ExtentToPixels(double, double, double, double, QRectF &pixels) override
    {
        pixels = QRectF(0, 0, 10, 10);
        return S_OK;
    }
    HRESULT PixelsToExtent(const QRectF &p, double &v, double &h, double &vs, double &hs) override
    {
        return Control->PixelRectToExtent(p, v, h, vs, hs);
    }
    HRESULT TrfGeoScr(double, double, double &, double &) override { return E_NOTIMPL; }
    HRESULT TrfScrGeo(double, double, double &, double &) override { return E_NOTIMPL; }
    HRESULT Invoke(const QString &, const QList<OleVariant> &, OleVariant &) override { return E_NOTIMPL; }
};

// A recording control whose zoom really changes its extent (96 pixels per inch), whose window handle is the form's
// control widget, and that can raise a drawing cycle when asked to redraw.
class TTestMapControl : public TRecordingMapControl {
public:
    // Starts the view at a known scale. One pixel at 1:10000 and 96 pixels per inch covers 10000 *
    // 0.0254 / 96 = 2.6458 units, so 960 by 480 pixels cover 2540 by 1270 units. Scale() turns
    // 2540 / 960 back into 10000. Tests that expect 2500, 8000 or 2000 count from this value.
    TTestMapControl()
    {
        Trf = ComPtr<TTestViewTrf>(new TTestViewTrf);
        Trf->Control = this;
        HSize = 960 * 10000 * 0.0254 / 96; // scale 1:10000
        VSize = 480 * 10000 * 0.0254 / 96;
        HMin = 1000;
        VMin = 2000;
    }
    ComPtr<TTestViewTrf> Trf;
    // Off by default, so Redraw() records the call and raises no drawing events. A test sets it
    // when a window has to see a drawing start and end during its refresh.
    bool DrawOnRedraw = false;
    bool DrawingNow = false;

    // Derived from the horizontal extent alone, so SetExtent() with another aspect ratio changes
    // the scale through HSize and not through VSize. Rounding to a whole number hides the
    // floating-point error of the division; Width must not be zero.
    qint32 Scale() override { return qint32(std::lround(HSize / Width / (0.0254 / 96))); }
    HRESULT GetProperty(qint32 dispId, OleVariant &value) override
    {
        if (dispId == MIRDISPID_VIEWTRF) {
            value = OleVariant::FromDispatch(ComPtr<IDispatch>(Trf.get()));
            return S_OK;
        }
        return TRecordingMapControl::GetProperty(dispId, value);
    }
    // The base call puts the request in Calls, where the tests look for its text; the rest really
    // moves the view. The point (v, h), vertical first, becomes the centre: at scale 2500 a pixel
    // is 0.66146 units, the extent 635 by 317.5, and HMin is h - 317.5. The event is raised last
    // so that listeners read the finished extent, in the order VMin, HMin, VSize, HSize.
    HRESULT ZoomToScale(double scale, double v, double h) override
    {
        TRecordingMapControl::ZoomToScale(scale, v, h);
        const double u = scale * 0.0254 / 96;
        ScaleValue = 0;
        HSize = u * Width;
        VSize = u * Height;
        HMin = h - HSize / 2;
        VMin = v - VSize / 2;
        Raise(MIREVENT_AFTERCHANGEVIEW, {OleVariant(VMin), OleVariant(HMin), OleVariant(VSize), OleVariant(HSize)});
        return S_OK;
    }
    // Mode 1 with DrawOnRedraw set runs a whole drawing cycle inside the call, so the drawing
    // events have been raised before Redraw() returns. DrawingNow is true just for that span,
    // which lets IsDrawing() answer truthfully to handlers of those events. Other modes are merely
    // recorded.
    HRESULT Redraw(qint32 mode) override
    {
        TRecordingMapControl::Redraw(mode);
        if (mode == 1 && DrawOnRedraw) {
            DrawingNow = true;
            RaiseDrawCycle();
            DrawingNow = false;
        }
        return S_OK;
    }
    bool IsDrawing() override { return DrawingNow; }
};

// Fixture that starts the application on the test kernel and hands each new map form, the
// magnifier's included, a control that the test can inspect and raise events on. Tests act through
// the window or the control and then compare the calls recorded by the control and by RecKernel.
class MapWindowTest : public BareAppTest<TTestKernel> {
protected:
    // Holds a reference to each control the override made, in order of creation, so a raw pointer
    // obtained from ControlOf() stays valid in a test even after the window that used the control
    // has closed.
    QList<ComPtr<TTestMapControl>> Controls;
    // Set to false before AddWindow() to run on the widget's own control. The override reads it at
    // the moment a control is needed, so windows that already exist are not affected. ControlOf()
    // must not be used on a window made that way.
    bool UseRecordingControl = true;

    // The application has to be started before its options can be reached. With automatic creation
    // off, the first window a test adds is number 1 at index 0, and with the close question off
    // Close() can finish without a dialog waiting for an answer.
    void SetUp() override
    {
        BareAppTest::SetUp();
        Start();
        App->Options->Common()->SetAutoCreatemapWindow(false);
        App->Options->Common()->SetMapWindowCloseQuery(false);
        // Called when a map form needs its control, for each window and for the magnifier. Tests
        // that want other behaviour assign their own function here before they create the window.
        TMapWindowF::ControlOverride = [this](TMirOcxCtr *widget) -> ComPtr<IMirOcxCtr> {
            if (!UseRecordingControl)
                return ComPtr<IMirOcxCtr>(widget->Control());
            // The same 960 by 480 pixels the control's starting extent was computed for. A point
            // in widget pixels is therefore a point in control pixels, and a fresh window shows
            // 1:10000.
            widget->setFixedSize(960, 480);
            ComPtr<TTestMapControl> control(new TTestMapControl);
            // The control reports the form widget's handle as its own window. CatchScrolls()
            // installs its handler on the handle of that widget, and the mouse tests expect it as
            // the window in the kernel's calls.
            control->Properties[MIRDISPID_HWND] = OleVariant(qint32(WidgetHandle(widget)));
            Controls << control;
            return ComPtr<IMirOcxCtr>(control.get());
        };
        // The map popup, so that showing it can be seen.
        if (App->PopupMenuList) {
            auto *popup = new TPopupMenuEx(Main.get());
            popup->setObjectName(QStringLiteral("windowMap"));
            popup->addAction(QStringLiteral("item"));
            App->PopupMenuList->Add(popup);
        }
    }

    // An unchecked cast, valid because the fixture's override creates nothing but this control
    // type while UseRecordingControl is true. The pointer is borrowed and owns no reference.
    TTestMapControl *ControlOf(TMapWindow_ *Window)
    {
        return static_cast<TTestMapControl *>(Window->Ocx().get());
    }

    // Number 0 lets the collection choose the next free identifier; another value is taken whole,
    // as 0x20005 is for window 5. Events are processed before returning so that work posted during
    // creation is done. A failed creation is reported here without ending the test, and the null
    // pointer goes on to the caller.
    TMapWindow_ *AddWindow(qint32 Number = 0)
    {
        TMapWindow_ *w = App->MapWindows->Add(Number);
        EXPECT_NE(w, nullptr);
        QCoreApplication::processEvents();
        return w;
    }

    // The window messages that reach the control's window, recorded instead of scrolling it.
    QStringList CatchScrolls(TMapWindow_ *Window)
    {
        Scrolls.clear();
        // Returning true marks the message as handled, so the widget does not scroll as well. An
        // entry is the direction and the wParam: "H:0" is one line left, "V:0" one line up and
        // "V:1" one line down. Whatever is not WM_HSCROLL is noted as "V".
        SetWindowHandler(WidgetHandle(Window->MapOcx()), [this](TMessage &m) {
            Scrolls << QStringLiteral("%1:%2").arg(m.Msg == WM_HSCROLL ? "H" : "V").arg(m.WParam);
            return true;
        });
        // This copy is made before a message can arrive and is therefore empty. Tests read the
        // Scrolls member after processing events.
        return Scrolls;
    }
    QStringList Scrolls;
};

// ---------------------------------------------------------------------------------------------------------------
// Creation

TEST_F(MapWindowTest, CreationNumbersCaptionsTagsAndRegistersTheWindow)
{
    TMapWindow_ *first = AddWindow();
    // The identifier is 0x20000 plus the window's number, and the control's is 0x30000 plus the
    // same number. Number 1 gives 0x20001, 0x30001 and a caption ending in 1; the stored 0x20005
    // further down gives 0x30005 and "MapWindow 5".
    EXPECT_EQ(first->ID, 0x20001);
    EXPECT_EQ(first->GetCaption(), App->GetLangText(QStringLiteral("caMapWindow")) + QStringLiteral(" 1"));
    EXPECT_EQ(first->MapOcxID(), 0x30001);
    EXPECT_EQ(App->MapWindows->IndexOf(first), 0);
    EXPECT_GE(RecKernel->mapWindows()->indexOf(first->Handle), 0) << "registered with the kernel";
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onWindowCreated")).size(), 1);
    EXPECT_TRUE(first->Twin && first->ViewPortsTwin);
    EXPECT_EQ(first->Twin->MapWindow(), first);
    EXPECT_EQ(first->CoordSys, App->Project ? App->Project->Settings()->DefaultCS() : 0);
    TTestMapControl *control = ControlOf(first);
    EXPECT_EQ(control->Properties.value(MIRDISPID_AUTOREFRESH).AsInteger(), 0);
    EXPECT_EQ(control->Properties.value(MIRDISPID_SCROLLBAR).AsInteger(), 0);
    EXPECT_EQ(control->Properties.value(MIRDISPID_CURSOR).AsInteger(), 1);
    EXPECT_EQ(AddWindow()->ID, 0x20002);

    // A stored number is kept; without a language manager the caption is the plain one.
    RecKernel->NoLanguage = true;
    TMapWindow_ *fifth = AddWindow(0x20005);
    EXPECT_EQ(fifth->ID, 0x20005);
    EXPECT_EQ(fifth->GetCaption(), QStringLiteral("MapWindow 5"));
    EXPECT_EQ(fifth->MapOcxID(), 0x30005);
}

// findChild() searches by object name through the whole tree, so a hit proves that an item is
// named and also that it sits beneath the form. The toolbar items come from the same
// LegendToolbarCommands() table the program offers, so a new row there is checked without a change
// here.
TEST_F(MapWindowTest, FormControlsCarryTheirNames)
{
    TMapWindow_ *w = AddWindow();
    TMapWindowF *f = w->GetForm();
    for (const char *name : {"DockTop", "DockLeft", "DockRight", "DockBottom", "TBXDock1", "TBXDock2", "TBXDock3",
                             "TBXDock4", "TBXDock5", "tbMapLegend", "fLegendTree", "Panel1", "cbToolBar",
                             "tbMWVisible", "tbPreviewWindow", "PanelBcg", "PreviewP", "PreviewI", "Button1",
                             "PanelOCX"})
        EXPECT_NE(f->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    for (const auto &[item, command] : LegendToolbarCommands())
        EXPECT_NE(f->findChild<QAction *>(item), nullptr) << item.toStdString();
    for (const QString &kind : TMapWindowF::VisibilityKinds) {
        EXPECT_NE(f->findChild<QAction *>(QStringLiteral("tbMW") + kind), nullptr);
        // Each visibility kind has one item on the toolbar and four below it, told apart by the
        // last letter. The kind "Points" gives tbMWPoints and then tbLiMWPointsD, N, Y and S,
        // which is the name the next test looks up.
        for (const char *s : {"D", "N", "Y", "S"})
            EXPECT_NE(f->findChild<QAction *>(QStringLiteral("tbLiMW") + kind + QLatin1String(s)), nullptr);
    }
    EXPECT_EQ(f->MapControl->parentWidget(), f->PanelOCX);
}

TEST_F(MapWindowTest, VisibilityItemsAreBoundOnlyWithALanguageManager)
{
    // The environment of these tests has none of the commands: with a language manager the items are looked up
    // and hidden; without one they are left alone.
    TMapWindow_ *bound = AddWindow();
    EXPECT_FALSE(bound->GetForm()->findChild<QAction *>(QStringLiteral("tbLiMWPointsD"))->isVisible());
    EXPECT_FALSE(bound->GetForm()->tbMLIRefresh->isVisible()) << "a missing command hides the legend item";
    // Set after the first window exists, so the two windows differ in nothing but the language
    // manager present at their creation. The first keeps its hidden items; the second never looked
    // them up and leaves them visible, with no ChevronHint on its toolbar button.
    RecKernel->NoLanguage = true;
    TMapWindow_ *unbound = AddWindow();
    EXPECT_TRUE(unbound->GetForm()->findChild<QAction *>(QStringLiteral("tbLiMWPointsD"))->isVisible());
    EXPECT_TRUE(unbound->GetForm()->tbMWVisible->property("ChevronHint").isNull());
}

TEST_F(MapWindowTest, FailedCreationIsLoggedAndGivesNoWindow)
{
    const qint32 before = App->MapWindows->Count();
    // Replaces the fixture's override for this test. The control itself is created, but it refuses
    // each property set on it, so creation breaks off midway with a form and a kernel registration
    // already made. That is the state that has to be undone.
    TMapWindowF::ControlOverride = [](TMirOcxCtr *) -> ComPtr<IMirOcxCtr> {
        struct TFailing : TRecordingMapControl {
            HRESULT SetProperty(qint32, const OleVariant &) override { return E_FAIL; }
        };
        return ComPtr<IMirOcxCtr>(new TFailing);
    };
    RecKernel->ClearCalls();
    EXPECT_EQ(App->MapWindows->Add(0), nullptr);
    EXPECT_EQ(App->MapWindows->Count(), before);
    // Zero is the right count because this test added no window before the failing one. An entry
    // left behind would hold the handle of a form that no longer exists.
    EXPECT_EQ(RecKernel->mapWindows()->count(), 0) << "the half-built window left the kernel's registry";
    // Add() reports the failure just by returning null, so the cause can be found in the run log
    // alone. It is read from the test's own directory.
    QFile log(Dir.filePath(QStringLiteral("run.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("IMapWindow - error: "));
}

// ---------------------------------------------------------------------------------------------------------------
// The view history

TEST_F(MapWindowTest, HistoryStepsAndLoadedViewsAreNotRecordedButTheNextChangeIs)
{
    TMapWindow_ *w = AddWindow();
    TTestMapControl *c = ControlOf(w);
    w->History->Clear();
    // Arms the recording by hand after the history was emptied, so that both extents below count
    // whatever the window did with the flag during its creation.
    w->RecordNextView = true;
    c->SetExtent(100, 200, 300, 400, 0);
    c->SetExtent(110, 210, 300, 400, 0);
    ASSERT_EQ(w->History->Count(), 2);
    // Going back sets the control's extent, which raises the same view event as a user's zoom. If
    // that were recorded, the step would drop the view ahead of it and stepping forward would be
    // impossible.
    w->PreviousViewPort();
    EXPECT_EQ(w->History->Count(), 2) << "stepping the history adds nothing";
    EXPECT_DOUBLE_EQ(c->VMin, 100);
    // The history stands on the first of two views. The new one cuts off the second and is then
    // appended, so 2 - 1 + 1 leaves two entries, with VMin 500 as the current one.
    c->SetExtent(500, 600, 300, 400, 0);
    EXPECT_EQ(w->History->Count(), 2) << "the views after the current one go, the new one is recorded";
    EXPECT_DOUBLE_EQ(w->History->Current()->VMin, 500);

    QDomDocument doc;
    doc.setContent(QStringLiteral("<ViewPort VMin=\"1\" HMin=\"2\" VSize=\"3\" HSize=\"4\"/>"));
    // Loading replaces the whole history with the loaded view. The extent change it causes must
    // not be recorded a second time, yet recording has to be on again afterwards, which the next
    // SetExtent() shows.
    ASSERT_TRUE(w->LoadViewPortFromXML(doc.documentElement()));
    EXPECT_EQ(w->History->Count(), 1) << "the loaded view is the only entry";
    c->SetExtent(7, 8, 9, 10, 0);
    EXPECT_EQ(w->History->Count(), 2) << "the next change is recorded";
}

// ---------------------------------------------------------------------------------------------------------------
// Zooming

TEST_F(MapWindowTest, ZoomByGeoRectRefusesWrongArrays)
{
    TMapWindow_ *w = AddWindow();
    TTestMapControl *c = ControlOf(w);
    // CreateArray takes the lowest and highest index, so 0 to 2 makes three elements. The second
    // array has the right four elements but of integer type, and the third argument below is no
    // array at all. Each fails for a different reason.
    OleVariant three = OleVariant::CreateArray(0, 2, varDouble);
    OleVariant ints = OleVariant::CreateArray(0, 3, varInteger);
    c->Calls.clear();
    EXPECT_EQ(w->ZoomByGeoRect(three, 0), E_INVALIDARG);
    EXPECT_EQ(w->ZoomByGeoRect(ints, 0), E_INVALIDARG);
    EXPECT_EQ(w->ZoomByGeoRect(OleVariant(1.0), 0), E_INVALIDARG);
    EXPECT_EQ(w->ViewPortToClipboard(0, three), E_INVALIDARG);
    EXPECT_TRUE(c->Calls.filter(QStringLiteral("SetExtent")).isEmpty()) << "the view stays";

    OleVariant rect = OleVariant::CreateArray(0, 3, varDouble);
    for (int i = 0; i < 4; ++i)
        rect.PutElement(i, OleVariant(double(10 * (i + 1))));
    EXPECT_EQ(w->ZoomByGeoRect(rect, 1), S_OK);
    // The array 10, 20, 30, 40 is read as horizontal minimum, vertical minimum, horizontal
    // maximum, vertical maximum. SetExtent() takes the vertical value first and sizes in place of
    // maxima: VMin 20, HMin 10, VSize 40 - 20 = 20, HSize 30 - 10 = 20. The final 1 is the mode
    // passed to ZoomByGeoRect().
    EXPECT_TRUE(c->Calls.contains(QStringLiteral("SetExtent(20,10,20,20,1)")));
}

TEST_F(MapWindowTest, WheelZoomKeepsThePointUnderTheCursor)
{
    TMapWindow_ *w = AddWindow();
    TTestMapControl *c = ControlOf(w);
    App->Options->Edit()->SetMapWindow_LargeZoomConst(0.5);
    ASSERT_EQ(w->Scale(), 10000);
    // The second case starts from the scale the first one left, so their order matters. Each step
    // in multiplies by 0.5: two steps take 10000 to 2500, and two steps out divide again, from
    // 2500 back to 10000.
    for (const auto &[steps, expected] : {std::pair{2, 2500}, std::pair{-2, 10000}}) {
        const int x = 300, y = 100;
        double v1, h1;
        c->PixelToMap(x, y, v1, h1);
        c->Calls.clear();
        w->ZoomAtPoint(x, y, steps, false);
        // Takes the scale out of the recorded text: what follows the bracket, up to the first
        // comma, so "ZoomToScale(2500,..." gives "2500". This checks the requested scale; the next
        // line checks the one the control ended up with.
        EXPECT_EQ(c->Calls.filter(QStringLiteral("ZoomToScale")).value(0).section('(', 1).section(',', 0, 0),
                  QString::number(expected));
        EXPECT_EQ(w->Scale(), expected);
        double v2, h2;
        c->PixelToMap(x, y, v2, h2);
        // Measured after the zoom, since the size of a pixel has changed: 635 / 960 / 2 = 0.33
        // units at 2500 and 2540 / 960 / 2 = 1.32 at 10000. A drift below that cannot be seen on
        // the screen.
        const double halfPixel = c->HSize / c->Width / 2;
        EXPECT_NEAR(v1, v2, halfPixel);
        EXPECT_NEAR(h1, h2, halfPixel);
    }
}

TEST_F(MapWindowTest, WheelRoutingCtrlScrollsAndShiftZoomsFinely)
{
    Main->show();
    TMapWindow_ *w = AddWindow();
    TTestMapControl *c = ControlOf(w);
    TMapWindowF *f = w->GetForm();
    w->SetActive();
    f->MapControl->setFocus();
    QCoreApplication::processEvents();
    // Some platforms never give a test window the keyboard focus. The test is then skipped,
    // because it is meant to describe the wheel over a focused map.
    if (!f->MapControl->hasFocus())
        GTEST_SKIP() << "no keyboard focus on this platform";
    CatchScrolls(w);
    const QPoint global = f->mapToGlobal(QPoint(200, 100));
    c->Calls.clear();
    bool handled = false;
    // A delta of 240 is two notches of 120, and two lines a notch make the four "V:0" entries
    // expected below. The scroll messages are posted, so events must be processed before Scrolls
    // is read.
    w->FormMouseWheel(f, {Qt::ControlModifier, Qt::NoButton, false}, 240, global, handled);
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled);
    EXPECT_EQ(Scrolls, (QStringList{"V:0", "V:0", "V:0", "V:0"})) << "2 lines a notch";
    EXPECT_TRUE(c->Calls.filter(QStringLiteral("ZoomToScale")).isEmpty()) << "never zooms";
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onMouseWheel")).size(), 1);

    App->Options->Edit()->SetMapWindow_SmallZoomConst(0.8);
    // The focus is asked for again because processing the scroll messages may have moved it.
    f->MapControl->setFocus();
    QCoreApplication::processEvents();
    if (!f->MapControl->hasFocus())
        GTEST_SKIP() << "the keyboard focus went elsewhere";
    c->Calls.clear();
    // One notch with the small constant: 10000 * 0.8 = 8000. The start is still 10000 because the
    // Ctrl wheel above scrolled without zooming.
    w->FormMouseWheel(f, {Qt::ShiftModifier, Qt::NoButton, false}, 120, global, handled);
    EXPECT_TRUE(c->Calls.filter(QStringLiteral("ZoomToScale")).value(0).startsWith(QStringLiteral("ZoomToScale(8000,")))
        << "Shift zooms with the small constant: " << c->Calls.join(' ').toStdString();

    // A kernel that consumes the wheel leaves the map alone.
    ComPtr<TConsumingListener> listener(new TConsumingListener);
    listener->Consume = {MRNOTIFY_MOUSEWHEEL};
    RecKernel->addListener(listener.get());
    c->Calls.clear();
    handled = false;
    w->FormMouseWheel(f, {Qt::NoModifier, Qt::NoButton, false}, 120, global, handled);
    // The form leaves handled as it was when the kernel consumes the wheel, and the control must
    // receive no call at all, neither a zoom nor anything else.
    EXPECT_FALSE(handled);
    EXPECT_TRUE(c->Calls.isEmpty());
}

// The wheel reaches the window under the mouse: over the map control it zooms without the control holding the
// keyboard focus; elsewhere on the form (the legend) it does not.
TEST_F(MapWindowTest, WheelOverTheMapZoomsWithoutTheFocus)
{
    Main->show();
    TMapWindow_ *w = AddWindow();
    TTestMapControl *c = ControlOf(w);
    TMapWindowF *f = w->GetForm();
    // Without the focus, the position under the mouse is the one thing left that can decide
    // between zooming and ignoring the wheel.
    f->MapControl->clearFocus();
    ASSERT_FALSE(f->MapControl->hasFocus());
    struct TCase { const char *Where; QPoint Global; bool Zooms; };
    // Both positions are in screen coordinates, as the wheel handler expects. The second lies five
    // pixels left of the control's edge at half its height, just outside the map.
    const TCase cases[] = {
        {"over the map", f->MapControl->mapToGlobal(f->MapControl->rect().center()), true},
        {"beside the map", f->MapControl->mapToGlobal(QPoint(-5, f->MapControl->height() / 2)), false},
    };
    for (const TCase &k : cases) {
        c->Calls.clear();
        bool handled = false;
        w->FormMouseWheel(f, {Qt::NoModifier, Qt::NoButton, false}, 120, k.Global, handled);
        EXPECT_EQ(handled, k.Zooms) << k.Where;
        EXPECT_EQ(!c->Calls.filter(QStringLiteral("ZoomToScale")).isEmpty(), k.Zooms) << k.Where;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Input routing

TEST_F(MapWindowTest, EscWhileDrawingAbortsTheNextDrawingQueryOnly)
{
    TMapWindow_ *w = AddWindow();
    TTestMapControl *c = ControlOf(w);
    // Raised by hand so that the window stays in its drawing state until the test ends it. A
    // drawing cycle run by Redraw() would be over before Esc could be pressed.
    c->Raise(MIREVENT_BEFOREDRAW, {OleVariant(0), OleVariant(0), OleVariant(0), OleVariant(1), OleVariant(1)});
    ASSERT_TRUE(w->Drawing);
    QTest::keyClick(w->GetForm(), Qt::Key_Escape);
    // Raise() returns the arguments as the handlers left them, and the second one is the abort
    // flag. The request made by Esc is used up by the first query; were it kept, the next drawing
    // would be aborted as well.
    EXPECT_EQ(c->Raise(MIREVENT_TESTABORTDRAW, {OleVariant(0), OleVariant(0)}).value(1).AsInteger(), 1);
    EXPECT_EQ(c->Raise(MIREVENT_TESTABORTDRAW, {OleVariant(0), OleVariant(0)}).value(1).AsInteger(), 0);
    c->Raise(MIREVENT_AFTERDRAW, {OleVariant(0), OleVariant(0), OleVariant(0), OleVariant(1), OleVariant(1)});
    EXPECT_FALSE(w->Drawing);
    // The key also reaches the kernel even though the window used it: 27 is the code of Esc, the
    // last argument in the recorded call.
    EXPECT_GE(RecKernel->CallsOf(QStringLiteral("onKeyDown")).filter(QStringLiteral(", 27")).size(), 1);
}

TEST_F(MapWindowTest, RefreshWaitsForTheDrawingAndNeverHangs)
{
    TMapWindow_ *w = AddWindow();
    TTestMapControl *c = ControlOf(w);
    c->DrawOnRedraw = true;
    c->Calls.clear();
    w->Refresh();
    EXPECT_FALSE(w->Drawing);
    // Redraw(1) starts the drawing and Redraw(0) follows once it has ended. With DrawOnRedraw set
    // the drawing events arrive inside the first call, so Drawing is already false when the wait
    // begins.
    EXPECT_EQ(c->Calls.filter(QStringLiteral("Redraw")), (QStringList{"Redraw(1)", "Redraw(0)"}));
    // A control that never reports the end of its drawing: the wait ends because it is not drawing.
    c->DrawOnRedraw = false;
    w->Refresh();
    EXPECT_FALSE(w->Drawing);
    // Checks that the application accepts input again after the wait, also in the case where the
    // end of the drawing was never reported.
    EXPECT_TRUE(App->Enabled());
    // Minimised: only Drawing is cleared.
    w->Minimize();
    c->Calls.clear();
    w->Refresh();
    EXPECT_TRUE(c->Calls.filter(QStringLiteral("Redraw")).isEmpty());
}

TEST_F(MapWindowTest, MouseRoutingDoubleClickAndConsumedRightClick)
{
    TMapWindow_ *w = AddWindow();
    TTestMapControl *c = ControlOf(w);
    const OleVariant rightFlags{qint32(MK_RBUTTON)};
    RecKernel->ClearCalls();
    // The arguments are button, flags, x and y. The position of a double click is remembered like
    // that of a press, which is why LastMouseDownX is 5 although no mouse-down call reaches the
    // kernel.
    c->Raise(MIREVENT_DBLCLICK, {OleVariant(qint32(MK_LBUTTON)), OleVariant(qint32(MK_LBUTTON)), OleVariant(5), OleVariant(6)});
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onDblClick")).size(), 1);
    EXPECT_TRUE(RecKernel->CallsOf(QStringLiteral("onMouseDown")).isEmpty()) << "only as a double click";
    EXPECT_EQ(w->LastMouseDownX, 5);
    const QString controlKey = QString::number(qint32(WidgetHandle(w->MapOcx())));
    EXPECT_TRUE(RecKernel->CallsOf(QStringLiteral("onDblClick")).value(0).contains(controlKey))
        << "mouse events of the control carry the control's window";

    // Popups are compared with the count at this point, so a popup shown earlier by the
    // application or by the window's creation does not matter.
    const qint32 shown = App->PopupCounter;
    c->Raise(MIREVENT_MOUSEDOWN, {rightFlags, rightFlags, OleVariant(5), OleVariant(6)});
    EXPECT_EQ(App->PopupCounter, shown + 1) << "a right click the kernel lets go shows the map popup "
                                            << RecKernel->Calls.join(' ').toStdString();
    // An open Qt menu grabs the mouse, so it is hidden before the next right click is tried.
    if (App->LastPopup)
        App->LastPopup->hide();
    ComPtr<TConsumingListener> listener(new TConsumingListener);
    listener->Consume = {MRNOTIFY_MOUSEDOWN};
    RecKernel->addListener(listener.get());
    c->Raise(MIREVENT_MOUSEDOWN, {rightFlags, rightFlags, OleVariant(5), OleVariant(6)});
    EXPECT_EQ(App->PopupCounter, shown + 1) << "a consumed right click shows no popup";
}

TEST_F(MapWindowTest, ArrowKeysScrollTheControlEightLinesWithCtrl)
{
    TMapWindow_ *w = AddWindow();
    CatchScrolls(w);
    // A plain arrow sends one line message. With Ctrl the same message is sent eight times, so the
    // control needs no larger step of its own. The messages are posted, hence the processing of
    // events before each comparison.
    QTest::keyClick(w->GetForm(), Qt::Key_Left);
    QCoreApplication::processEvents();
    EXPECT_EQ(Scrolls, (QStringList{"H:0"}));
    Scrolls.clear();
    QTest::keyClick(w->GetForm(), Qt::Key_Down, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(Scrolls, QStringList(8, QStringLiteral("V:1")));
}

TEST_F(MapWindowTest, ActivationAndCloseTalkToTheKernel)
{
    TMapWindow_ *w = AddWindow();
    // Kept aside because the window object is gone by the time the kernel's registry is searched
    // for it.
    const HWND handle = w->Handle;
    RecKernel->ClearCalls();
    w->FormActivate();
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onWindowActivated")).size(), 1);
    w->FormDeactivate();
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onWindowDeactivated")).size(), 1);

    // The kernel refuses the close; then lets it go.
    ComPtr<TConsumingListener> refuse(new TConsumingListener);
    // For a close query the arguments are the window and the continue flag, so the flag is at
    // index 1. Writing 0 keeps the window open; the listener leaves other notifications alone.
    struct TRefuse : TComObject, IMRKernelListener {
        void windowNotification(qint32 code, QList<OleVariant> &args) override
        {
            if (code == MRNOTIFY_CLOSEQUERY)
                args[1] = OleVariant(qint32(0));
        }
    };
    ComPtr<TRefuse> refuser(new TRefuse);
    const quint32 cookie = RecKernel->addListener(refuser.get());
    w->Close();
    QCoreApplication::processEvents();
    ASSERT_EQ(App->MapWindows->Count(), 1);
    RecKernel->removeListener(cookie);
    QPointer<QWidget> form = w->Form;
    w->Close();
    QCoreApplication::processEvents();
    // Objects released with deleteLater() are not destroyed by processEvents(), so their deferred
    // deletions are delivered explicitly. The form is deleted that way, and the QPointer turns
    // null at this call. Other tests in this file do the same whenever they need a closed window
    // to be really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(App->MapWindows->Count(), 0);
    EXPECT_TRUE(form.isNull()) << "the form is freed with its window";
    EXPECT_LT(RecKernel->mapWindows()->indexOf(handle), 0);
    // Close() was called twice since the calls were cleared, but the event is recorded once: a
    // close that the kernel refuses does not announce a closed window.
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("fireEvent")).filter(QStringLiteral("onCloseMapWindow")).size(), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Links and the "MapWindow" element

TEST_F(MapWindowTest, ParentLinksRefuseCycles)
{
    TMapWindow_ *a = AddWindow(), *b = AddWindow(), *c = AddWindow();
    EXPECT_FALSE(a->SetParentWindow(a));
    EXPECT_TRUE(b->SetParentWindow(a));
    EXPECT_TRUE(c->SetParentWindow(b));
    // c hangs below b and b below a. Accepting c as the parent of a would close the ring, and a
    // walk up the parents such as IsAncestorOf() would find no top.
    EXPECT_FALSE(a->SetParentWindow(c)) << "a descendant";
    EXPECT_TRUE(a->IsAncestorOf(c));
    EXPECT_EQ(b->MasterWindow, a);
    // The list holds direct children alone: c is a descendant of a but is listed under b.
    EXPECT_EQ(a->LinkedWindows, (QList<TMapWindow_ *>{b}));
}

TEST_F(MapWindowTest, MapWindowElementSavesAndLoads)
{
    TMapWindow_ *w = AddWindow();
    TTestMapControl *c = ControlOf(w);
    w->GroupID = 7;
    c->SetExtent(100, 200, 300, 400, 0);
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("MapWindows"));
    doc.appendChild(root);
    ASSERT_TRUE(w->SaveToXML(doc, root));
    const QDomElement e = root.firstChildElement(QStringLiteral("MapWindow"));
    // Identifiers are written in decimal: 131073 is 0x20001, the first window. An attribute with
    // nothing to say is left out, so a window without a parent has no Parent attribute.
    EXPECT_EQ(e.attribute(QStringLiteral("ID")), QStringLiteral("131073"));
    EXPECT_EQ(e.attribute(QStringLiteral("Group")), QStringLiteral("7"));
    EXPECT_FALSE(e.hasAttribute(QStringLiteral("Parent")));
    EXPECT_EQ(e.attribute(QStringLiteral("ScrollbarVisible")), QStringLiteral("0"));
    const QDomElement vp = e.firstChildElement(QStringLiteral("ViewPort"));
    // SetExtent() takes VMin, HMin, VSize and HSize, so the 100 and 400 checked here are its first
    // and fourth arguments. Checking both ends of the list shows that the axes were not swapped on
    // saving.
    EXPECT_EQ(vp.attribute(QStringLiteral("VMin")), QStringLiteral("100"));
    EXPECT_EQ(vp.attribute(QStringLiteral("HSize")), QStringLiteral("400"));
    EXPECT_FALSE(e.firstChildElement(QStringLiteral("Position")).isNull());
    EXPECT_FALSE(e.firstChildElement(QStringLiteral("MapLegend")).isNull());

    struct TCase {
        const char *Xml;
        int ScrollBar, Tag;
    };
    // A missing ScrollbarVisible means visible, and a missing Active means not active. A text that
    // is no number, such as "no" or "true", takes the same default and not its apparent meaning.
    // The active state ends up in the form's Tag, where the collection can find it after loading.
    for (const TCase &t : {TCase{"<MapWindow/>", 1, 0}, TCase{"<MapWindow ScrollbarVisible=\"0\" Active=\"1\"/>", 0, 1},
                           TCase{"<MapWindow ScrollbarVisible=\"no\" Active=\"true\"/>", 1, 0}}) {
        QDomDocument d;
        d.setContent(QString::fromLatin1(t.Xml));
        EXPECT_TRUE(w->LoadFromXML(d.documentElement())) << t.Xml;
        EXPECT_EQ(c->Properties.value(MIRDISPID_SCROLLBAR).AsInteger(), t.ScrollBar) << t.Xml;
        EXPECT_EQ(w->GetForm()->Tag, t.Tag) << t.Xml;
    }
}

TEST_F(MapWindowTest, ViewPortDefaultsAndABadCoordSys)
{
    TMapWindow_ *w = AddWindow();
    TTestMapControl *c = ControlOf(w);
    struct TCase {
        const char *Xml;
        const char *Extent;
    };
    // The recorded order is VMin, HMin, VSize, HSize. Missing sizes give 475000 and 355000, while
    // sizes that are present but unreadable give 355000 and 475000, the other way round; both
    // pairs are fixed here. A decimal comma is accepted, so "1,5" reads as 1.5.
    for (const TCase &t : {TCase{"<ViewPort/>", "SetExtent(935000,432000,475000,355000,1)"},
                           TCase{"<ViewPort VSize=\"x\" HSize=\"\"/>", "SetExtent(935000,432000,355000,475000,1)"},
                           TCase{"<ViewPort VMin=\"1,5\" HMin=\"2.5\"/>", "SetExtent(1.5,2.5,475000,355000,1)"}}) {
        QDomDocument d;
        d.setContent(QString::fromLatin1(t.Xml));
        c->Calls.clear();
        EXPECT_TRUE(w->LoadViewPortFromXML(d.documentElement()));
        EXPECT_EQ(c->Calls.filter(QStringLiteral("SetExtent")).value(0), QString::fromLatin1(t.Extent)) << t.Xml;
    }
    EXPECT_EQ(w->CoordSys, App->Project ? App->Project->Settings()->DefaultCS() : w->CoordSys);

    QDomDocument d;
    d.setContent(QStringLiteral("<MapWindow><ViewPort CoordSys=\"abc\"/></MapWindow>"));
    // Unlike the sizes above, an unreadable system has no fallback: coordinates without a known
    // system could not be placed. The failure stays with this window, as the one loaded next
    // shows.
    EXPECT_FALSE(w->LoadFromXML(d.documentElement())) << "a non-numeric system fails the window's load";
    TMapWindow_ *next = AddWindow();
    d.setContent(QStringLiteral("<MapWindow><ViewPort CoordSys=\"1001\"/></MapWindow>"));
    EXPECT_TRUE(next->LoadFromXML(d.documentElement())) << "the next window still loads";
    EXPECT_EQ(next->CoordSys, 1001);
}

TEST_F(MapWindowTest, ChangingTheSystemKeepsCentreAndScale)
{
    // Needs a real control, because the check depends on true conversions between map and pixels.
    // It has to be set before AddWindow().
    UseRecordingControl = false;
    Main->show();
    TMapWindow_ *w = AddWindow();
    ASSERT_TRUE(w->MapOcx());
    w->MapOcx()->setFixedSize(800, 600);
    QCoreApplication::processEvents();
    w->SetCurrentCS(1001);
    const ComPtr<IMirOcxCtr> ocx = w->Ocx();
    // 3000 by 4000 units have the same 3:4 proportion as the 600 by 800 pixels, so the control has
    // no reason to widen the extent to fit its window.
    ASSERT_EQ(ocx->SetExtent(1050000, 740000, 3000, 4000, 0), S_OK);
    const QRect r = w->MapOcx()->rect();
    double v0, h0;
    ocx->PixelToMap(r.width() / 2, r.height() / 2, v0, h0);
    const double scale0 = w->Scale();
    ASSERT_GT(scale0, 0);
    w->SetCurrentCS(2001);
    EXPECT_EQ(w->CoordSys, 2001);
    EXPECT_NEAR(w->Scale(), scale0, 1);
    double v1, h1;
    ocx->PixelToMap(r.width() / 2, r.height() / 2, v1, h1);
    // The new centre is in system 2001 and cannot be compared with the old one directly, so it is
    // carried back to 1001 first.
    const OleVariant back = RecKernel->csManager()->transformation(2001, 1001);
    auto t = back.AsUnknown().query<IMRPointTransformation>();
    ASSERT_TRUE(t);
    // Works in place and takes the horizontal value first, whereas PixelToMap() returns the
    // vertical one first. Mixing up the two orders would send the point somewhere else entirely.
    t->transform(h1, v1);
    EXPECT_NEAR(h1, h0, 1) << v1 << " " << v0;
    EXPECT_NEAR(v1, v0, 1);
}

TEST_F(MapWindowTest, NewNamedViewPortAsksAgainForATakenName)
{
    TMapWindow_ *w = AddWindow();
    if (!App->Project || !App->Project->NamedViewPorts())
        GTEST_SKIP() << "no project";
    TNamedViewPorts_ *list = App->Project->NamedViewPorts();
    // The dialog compares the typed name with the ones in this list, so the entry has to exist
    // before the dialog opens.
    list->Add(QStringLiteral("Town"), 1001, 0, 0, 1, 1, 1000, 0);
    const int before = list->Count();
    QString second;
    // The dialogs are modal and block the call that opens them, so their answers are queued
    // beforehand and used in order: the first form, the message, the form again. The second form
    // reads its text before overwriting it, to prove that the rejected name was kept.
    ModalScript script;
    script.form([](QDialog &form) {
              setText(form, QStringLiteral("eText"), QStringLiteral("Town"));
              click(form, QStringLiteral("btOK"));
          })
        .answer(mrOk)
        .form([&second](QDialog &form) {
            second = text(form, QStringLiteral("eText"));
            setText(form, QStringLiteral("eText"), QStringLiteral("Harbour"));
            click(form, QStringLiteral("btOK"));
        });
    w->AddCurrentViewPortToList();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text,
              FormatMessage(App->GetLangText(QStringLiteral("miViewPortsDuplicateName")), {QStringLiteral("Town")}));
    EXPECT_EQ(script.messages().at(0).Icon, 16);
    EXPECT_EQ(second, QStringLiteral("Town")) << "the dialog opens again with the name typed";
    // One row more, not two: the refused attempt added nothing. The new row is the last one, so it
    // is found at the old count.
    ASSERT_EQ(list->Count(), before + 1);
    EXPECT_EQ(list->GetItem(before)->Description, QStringLiteral("Harbour"));
    EXPECT_EQ(list->GetItem(before)->CoordSys, w->CoordSys);
}

// A name that is empty or only blanks is refused like a taken one: a message, and the dialog opens again; a row
// without a name is never added.
TEST_F(MapWindowTest, NewNamedViewPortRefusesAnEmptyName)
{
    TMapWindow_ *w = AddWindow();
    if (!App->Project || !App->Project->NamedViewPorts())
        GTEST_SKIP() << "no project";
    TNamedViewPorts_ *list = App->Project->NamedViewPorts();
    for (const QString &empty : {QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE(empty.size());
        // Taken anew in each round, since the previous round added a row. The count also goes into
        // the name, for a fixed "Harbour" would be refused as taken the second time round.
        const int before = list->Count();
        const QString name = QStringLiteral("Harbour %1").arg(before);
        ModalScript script;
        script.form([&empty](QDialog &form) {
                  setText(form, QStringLiteral("eText"), empty);
                  click(form, QStringLiteral("btOK"));
              })
            .answer(mrOk)
            .form([&name](QDialog &form) {
                setText(form, QStringLiteral("eText"), name);
                click(form, QStringLiteral("btOK"));
            });
        w->AddCurrentViewPortToList();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, App->GetLangText(QStringLiteral("msViewPortsEmptyName")));
        EXPECT_EQ(script.messages().at(0).Icon, 16);
        ASSERT_EQ(list->Count(), before + 1);
        EXPECT_EQ(list->GetItem(before)->Description, name);
    }
}

TEST_F(MapWindowTest, LayerOperationsCheckTheirArguments)
{
    TMapWindow_ *w = AddWindow();
    const OleVariant none, one(qint32(1)), text(QStringLiteral("db.table")), real(1.5);
    const OleVariant ints = OleVariant::CreateArray(0, 1, varInteger), names(QStringLiteral("a"));
    // Flags decide which arguments are examined: 2 brings in the sets and 0x40 the descriptions.
    // Set is passed for all six set parameters of the call.
    struct TCase {
        qint32 Flags;
        OleVariant Table, Set, Descrs;
        HRESULT Expected;
        const char *What;
    };
    // Types are checked before the table is looked up. Table 1 does not exist here, yet a real
    // number as the set gives E_INVALIDARG and not 1, the answer for an unknown table. A table may
    // be given by number or by name, but not as 1.5.
    for (const TCase &t : {TCase{0, real, none, none, E_INVALIDARG, "a table of a wrong type"},
                           TCase{0, one, none, none, 1, "no such table"},
                           TCase{0, text, none, none, 1, "no such table by name"},
                           TCase{2, one, real, none, E_INVALIDARG, "a set of a wrong type"},
                           TCase{2, one, ints, none, 1, "an integer array set, no table"},
                           TCase{0x40, one, one, real, E_INVALIDARG, "descriptions of a wrong type"},
                           TCase{0x40, one, one, names, 1, "descriptions as text"}})
        EXPECT_EQ(w->SetViewOptionsForTable(t.Flags, t.Table, t.Set, t.Set, t.Set, t.Set, t.Set, t.Set, t.Descrs),
                  t.Expected)
            << t.What;
    // Here an unknown table number is answered with E_INVALIDARG, the same as a value of the wrong
    // type, while SetViewOptionsForTable() answers 1 for it.
    EXPECT_EQ(w->DefaultViewForTable(one), E_INVALIDARG);
    EXPECT_EQ(w->DefaultViewForTable(real), E_INVALIDARG);
    EXPECT_EQ(w->SetColorByExpressionForTable(text, QStringLiteral("1"), one), E_INVALIDARG);
    EXPECT_EQ(w->SetSymbolByExpressionForTable(real, QStringLiteral("1"), one), E_INVALIDARG);
}

// ---------------------------------------------------------------------------------------------------------------
// Automation twin

TEST_F(MapWindowTest, TwinRefreshesAndHandsOutTheControl)
{
    TMapWindow_ *w = AddWindow();
    // This reference keeps the twin alive after its window has gone, as a script holding on to it
    // would. The calls after Close() must then find out that there is no window left and return
    // E_UNEXPECTED without touching it.
    ComPtr<IMapWindow> twin = w->Twin;
    ComPtr<IUnknown> ocx;
    EXPECT_EQ(twin->get_mapOcx(ocx), S_OK);
    EXPECT_TRUE(ocx.query<IMirOcxCtr>());
    EXPECT_EQ(twin->refresh(), S_OK);
    w->Close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(twin->refresh(), E_UNEXPECTED) << "the twin outlives its window safely";
}

// ---------------------------------------------------------------------------------------------------------------
// Geometry and WMS extents

TEST(MapGeometry, BearingsCentresRotationAndPointsInRectangles)
{
    const double pi = std::numbers::pi;
    struct TCase {
        double X, Y, Expected;
    };
    // Bearings run counter-clockwise from the positive X axis and are not negative, so (1, -1)
    // gives 7/4 pi and not -pi/4. Two equal points have no direction; the agreed answer for them
    // is 3/2 pi, the same as for straight down.
    for (const TCase &t : {TCase{0, 1, pi / 2}, TCase{0, -1, 3 * pi / 2}, TCase{-1, 0, pi}, TCase{1, -1, 7 * pi / 4},
                           TCase{0, 0, 3 * pi / 2}})
        EXPECT_NEAR(Bearing(DoublePoint(0, 0), DoublePoint(t.X, t.Y)), t.Expected, 1e-12) << t.X << "," << t.Y;
    // Integer division: (0 + 5) / 2 is 2. The second rectangle has its corners exchanged and must
    // give the same centre.
    EXPECT_EQ(RectCenter({0, 0, 5, 5}), QPoint(2, 2));
    EXPECT_EQ(RectCenter({5, 5, 0, 0}), QPoint(2, 2));
    const TDoublePoint turned = RotatePointXY(0, 0, 1, 0, 0);
    EXPECT_DOUBLE_EQ(turned.X, -1);
    EXPECT_NEAR(turned.Y, 0, 1e-12);
    // All four corners count as inside, so the right and bottom edges belong to the rectangle,
    // unlike in the usual Windows convention. A point one past the edge, (6, 0), is outside.
    for (const QPoint &p : {QPoint(0, 0), QPoint(5, 0), QPoint(5, 5), QPoint(0, 5), QPoint(2, 3)}) {
        EXPECT_TRUE(PointInRect(p, {0, 0, 5, 5}));
        EXPECT_TRUE(PointInRect(p, {5, 5, 0, 0}));
    }
    EXPECT_FALSE(PointInRect(QPoint(6, 0), {0, 0, 5, 5}));
    // The corners of the first rectangle are given the wrong way round. Put in order it is 1, 2,
    // 3, 4, and its union with 0, 5, 2, 6 is 0, 2, 3, 6. Without the ordering step the result
    // would have a wrong left or right side.
    const TDoubleRect u = UnionDoubleRect({3, 4, 1, 2}, {0, 5, 2, 6});
    EXPECT_EQ(std::tuple(u.Left, u.Top, u.Right, u.Bottom), std::tuple(0.0, 2.0, 3.0, 6.0));
    double dist = 0;
    // The angle is that of the first point as seen from the second: (3, 4) seen from the origin
    // lies at atan2(4, 3), and the 3-4-5 triangle gives the distance 5.
    EXPECT_NEAR(DistanceAndBearing(DoublePoint(3, 4), DoublePoint(0, 0), dist), std::atan2(4.0, 3.0), 1e-12);
    EXPECT_DOUBLE_EQ(dist, 5);
    // The arguments are four x, y pairs: (1, 5), (-2, 3), (4, 0) and (2, 2). The smallest and
    // largest x are -2 and 4, the smallest and largest y are 0 and 5.
    const TDoubleRect box = BoundingBox4(1, 5, -2, 3, 4, 0, 2, 2);
    EXPECT_EQ(std::tuple(box.Left, box.Top, box.Right, box.Bottom), std::tuple(-2.0, 0.0, 4.0, 5.0));
}

// A layer that knows nothing but its bounding boxes. It has no title, sublayers or server, so an
// extent found for it can have come from Boxes alone.
class TFakeWmsLayer : public TDataEntryImpl<ITWMSLayer> {
public:
    struct TBox {
        qint32 Kind;
        QString CS;
        double X1, Y1, X2, Y2;
    };
    QList<TBox> Boxes;
    qint32 entryType() override { return DATAENTRY_WMSLAYER; }
    ComPtr<IUnknown> dataSource() override { return {}; }
    void connect(qint32) override { }
    void disconnect() override { }
    QString title() override { return QString(); }
    ComPtr<ITWMSLayers> sublayers() override { return {}; }
    ComPtr<ITWMSEntry> server() override { return {}; }
    qint32 boundingBoxCount() override { return qint32(Boxes.size()); }
    // Expects an index from 0 to boundingBoxCount() - 1, because at() does not report a bad index
    // through the result. The corners are returned as the test wrote them, even when they are in
    // reverse order.
    HRESULT boundingBox(qint32 i, qint32 &kind, QString &cs, double &x1, double &y1, double &x2, double &y2) override
    {
        const TBox &b = Boxes.at(i);
        kind = b.Kind, cs = b.CS, x1 = b.X1, y1 = b.Y1, x2 = b.X2, y2 = b.Y2;
        return S_OK;
    }
};

TEST(MapGeometry, WmsLayerExtents)
{
    ComPtr<TRecordingKernel> kernel(new TRecordingKernel);
    const ComPtr<IMRCSManager> cs = kernel->csManager();
    ASSERT_TRUE(cs);
    TDoubleRect r;
    ComPtr<TFakeWmsLayer> layer(new TFakeWmsLayer);
    // Each box is turned down on its own: the first two name systems that are not known, and the
    // third names a usable system but has kind 2, which does not count. In the later cases the
    // same system with kind 1 is accepted.
    layer->Boxes = {{1, QStringLiteral("XYZ:1"), 0, 0, 1, 1}, {0x1001, QStringLiteral("EPSG:9999"), 0, 0, 1, 1},
                    {2, QStringLiteral("EPSG:4326"), 0, 0, 1, 1}};
    EXPECT_FALSE(GetWMSLayerExtent(layer.get(), cs.get(), 2001, r)) << "no box in a known system counts";
    EXPECT_EQ(std::tuple(r.Left, r.Top, r.Right, r.Bottom), std::tuple(0.0, 0.0, 0.0, 0.0));

    // The map's own system is taken untransformed even though another box comes first.
    layer->Boxes = {{1, QStringLiteral("EPSG:4326"), 14, 49, 15, 50},
                    {1, QStringLiteral("EPSG:3857"), 30, 40, 10, 20}};
    ASSERT_TRUE(GetWMSLayerExtent(layer.get(), cs.get(), 1002, r));
    EXPECT_EQ(std::tuple(r.Left, r.Top, r.Right, r.Bottom), std::tuple(10.0, 20.0, 30.0, 40.0));
    // Otherwise the first counting box, transformed into the map's system.
    ASSERT_TRUE(GetWMSLayerExtent(layer.get(), cs.get(), 1006, r));
    // The bound is loose on purpose: untransformed, the left side would be 14 degrees, so a value
    // below -400000 shows that the transformation took place. The second check shows that the
    // sides are still in order afterwards, which a transformation can upset.
    EXPECT_LT(r.Left, -400000);
    EXPECT_LT(r.Left, r.Right);

    // A control without shown entries is not all WMS.
    ComPtr<TRecordingMapControl> map(new TRecordingMapControl);
    EXPECT_FALSE(AllShownLayersAreWMS(map.get()));
    EXPECT_FALSE(AnyShownLayerIsWMS(map.get()));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The collection: palette, numbering, the "MapWindows" section, the update bracket, groups and kernel events

TEST_F(MapWindowTest, CollectionPaletteSkipsNearColoursAndNumbersWindows)
{
    TMapWindows_ *list = App->MapWindows.get();
    // Each call moves on in the colour pool, passing over entries too close to one already given
    // out. That is in contrast to NextWindowNumber() below, which can be asked repeatedly and
    // returns the same number until a window takes it.
    EXPECT_EQ(list->NextLayerColor(), TColorList::MakeRGB(150, 149, 149));
    EXPECT_EQ(list->NextLayerColor(), TColorList::MakeRGB(183, 104, 62));
    EXPECT_EQ(list->NextLayerColor(), TColorList::MakeRGB(66, 174, 159)) << "pool index 2 lies too near index 1";

    EXPECT_EQ(list->NextWindowNumber(), 0x20001);
    EXPECT_EQ(list->NextWindowNumber(), 0x20001) << "the counter waits until the number is used";
    RecKernel->NoLanguage = true;
    TMapWindow_ *a = AddWindow();
    TMapWindow_ *b = AddWindow();
    EXPECT_EQ(a->GetCaption(), QStringLiteral("MapWindow 1"));
    EXPECT_EQ(b->GetCaption(), QStringLiteral("MapWindow 2"));
    EXPECT_EQ(list->NextWindowNumber(), 0x20003);
    list->CloseAll();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(list->Count(), 0);
    EXPECT_EQ(list->NextWindowNumber(), 0x20001) << "the counter starts again when the last window closed";
}

TEST_F(MapWindowTest, CollectionBitmapSizeFromTheStartParameters)
{
    // bmpSize sets both sides at once. Height and width count as a pair, so a height alone leaves
    // both at 0. A bmpSize of 0 is treated as not given and lets the pair apply.
    const struct {
        const char *Args;
        qint32 Width, Height;
    } cases[] = {{"/bmpSize 2000", 2000, 2000},
                 {"/bmpHeight 1000", 0, 0},
                 {"/bmpHeight 1000 /bmpWidth 800", 800, 1000},
                 {"/bmpSize 0 /bmpHeight 10 /bmpWidth 20", 20, 10}};
    for (const auto &c : cases) {
        // The parameters have to be in place before the collection is constructed, since the sizes
        // are checked straight after its constructor. A separate collection is built for each row,
        // so the application's own one keeps its values.
        App->Params = std::make_unique<TMirelParams_>(QStringLiteral("mirel32 ") + QLatin1String(c.Args),
                                                      QStringLiteral("mirel32"));
        TMapWindows_ list(App.get());
        EXPECT_EQ(list.BitmapWidth, c.Width) << c.Args;
        EXPECT_EQ(list.BitmapHeight, c.Height) << c.Args;
    }
}

TEST_F(MapWindowTest, CollectionRestoresStoredIdentifiersAndFallsBackOnGarbage)
{
    TMapWindows_ *list = App->MapWindows.get();
    QDomDocument doc;
    // 131077 is 0x20005 and 131073 is 0x20001. The windows keep the order of the file and not that
    // of their numbers, and an element with another name is passed over.
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<MapWindows><MapWindow ID=\"131077\"/><Other/><MapWindow ID=\"131073\" Caption=\"Kept\"/></MapWindows>")));
    list->LoadFromXML({doc.documentElement()});
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Items(0)->ID, 131077);
    EXPECT_EQ(list->Items(1)->ID, 131073);
    EXPECT_EQ(list->Items(1)->GetCaption(), QStringLiteral("Kept"));
    // Number 5 is in use, yet numbering goes on with 2 and, further down, with 3. A high stored
    // identifier does not push the counter beyond the gap.
    EXPECT_EQ(AddWindow()->ID, 0x20002);

    // Every attribute given garbage takes its row's fallback.
    QDomDocument bad;
    // Left and Height are unreadable while Top and Width are good. The good ones are still
    // applied, so one bad attribute does not spoil its neighbours, and the window is created in
    // spite of them all.
    ASSERT_TRUE(bad.setContent(QStringLiteral(
        "<MapWindow ID=\"x\" Parent=\"p\" Group=\"g\" BcgColor=\"red\" RelScale=\"big\" ContinuousDraw=\"?\">"
        "<Position Left=\"#G1\" Top=\"7\" Width=\"300\" Height=\"zz\"/></MapWindow>")));
    TMapWindow_ *w = list->AddFromXMLNode(bad.documentElement());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ID, 0x20003) << "an identifier that is no number takes the next free one";
    EXPECT_EQ(w->PendingParentID, -1);
    EXPECT_EQ(w->GroupID, -1);
    EXPECT_EQ(w->BcgColor(), TColor(0xFFFFFF));
    EXPECT_EQ(w->RelScale(), 1000);
    EXPECT_EQ(w->GetTop(), 7);
    EXPECT_EQ(w->GetWidth(), 300);

    // "Maximize" goes through the text-to-boolean conversion: a text that is no number counts as true.
    QDomDocument max;
    ASSERT_TRUE(max.setContent(QStringLiteral("<MapWindow><Position Maximize=\"maybe\" Left=\"5\"/></MapWindow>")));
    TMapWindow_ *m = list->AddFromXMLNode(max.documentElement());
    ASSERT_NE(m, nullptr);
    // State 2 is the maximised one. The same text "maybe" in a numeric attribute would have meant
    // its default, so this attribute must not be moved to the numeric reader.
    EXPECT_EQ(m->GetWindowState(), 2);

    QDomDocument wrong;
    wrong.setContent(QStringLiteral("<mapwindow/>"));
    EXPECT_EQ(list->AddFromXMLNode(wrong.documentElement()), nullptr) << "the element name is case-sensitive";
}

// A map window's stored place and size are those of its frame in the MDI area, both ways: what a project gives is
// where the window shows, and where the user moved it is what the project keeps.
TEST_F(MapWindowTest, StoredPlaceIsTheWindowsFrameInTheMdiArea)
{
    TMapWindows_ *list = App->MapWindows.get();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<MapWindow ID=\"131081\"><Position Left=\"30\" Top=\"40\" Width=\"500\" Height=\"300\" Maximize=\"0\" Minimize=\"0\"/>"
        "</MapWindow>")));
    TMapWindow_ *w = list->AddFromXMLNode(doc.documentElement());
    ASSERT_NE(w, nullptr);
    // The form is the client widget inside a QMdiSubWindow, and the stored numbers are those of
    // the sub-window. Reading them from the form would lose the title bar and borders, and the
    // window would shrink with each save and load.
    auto *sub = qobject_cast<QMdiSubWindow *>(w->GetForm()->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->geometry(), QRect(30, 40, 500, 300));
    EXPECT_LT(w->GetClientWidth(), 500) << "the client is the form inside the frame";

    sub->setGeometry(60, 70, 420, 260); // the user moves and sizes the window
    QDomDocument out;
    QDomElement root = out.createElement(QStringLiteral("MapWindows"));
    out.appendChild(root);
    ASSERT_TRUE(w->SaveToXML(out, root));
    const QDomElement pos = root.firstChildElement().firstChildElement(QStringLiteral("Position"));
    EXPECT_EQ(pos.attribute(QStringLiteral("Left")), QStringLiteral("60"));
    EXPECT_EQ(pos.attribute(QStringLiteral("Top")), QStringLiteral("70"));
    EXPECT_EQ(pos.attribute(QStringLiteral("Width")), QStringLiteral("420"));
    EXPECT_EQ(pos.attribute(QStringLiteral("Height")), QStringLiteral("260"));

    // Maximised: the frame fills the MDI area, and that is what is stored.
    w->Maximize();
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_EQ(w->GetWindowState(), 2);
    w->Restore();
    EXPECT_FALSE(sub->isMaximized());
}

TEST_F(MapWindowTest, CollectionSavesTheWindowsLastFirstAndLinksParents)
{
    TMapWindow_ *a = AddWindow();
    TMapWindow_ *b = AddWindow();
    b->SetParentWindow(a);
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    // Windows are written last first, so the child b comes before its parent a. When the section
    // is read again the parent does not exist yet at the moment the child is created, so the link
    // can be made only after all windows are there.
    EXPECT_TRUE(App->MapWindows->SaveToXML(doc, root));
    const QDomElement section = root.firstChildElement(QStringLiteral("MapWindows"));
    ASSERT_FALSE(section.isNull());
    const QDomElement first = section.firstChildElement(QStringLiteral("MapWindow"));
    EXPECT_EQ(first.attribute(QStringLiteral("ID")).toInt(), b->ID);
    EXPECT_EQ(first.nextSiblingElement(QStringLiteral("MapWindow")).attribute(QStringLiteral("ID")).toInt(), a->ID);

    // Loaded again: the child finds its parent.
    App->MapWindows->CloseAll();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(App->MapWindows->Count(), 0);
    // The section element still belongs to doc, which outlives the closed windows. The stored
    // identifiers are used again, so the child can be looked up as 0x20002 and its parent as
    // 0x20001.
    App->MapWindows->LoadFromXML({section});
    ASSERT_EQ(App->MapWindows->Count(), 2);
    TMapWindow_ *child = App->MapWindows->FindByID(0x20002);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ParentWindow, App->MapWindows->FindByID(0x20001));
}

TEST_F(MapWindowTest, CollectionUpdateBracketDuplicateGroupsAndKernelEvents)
{
    TMapWindows_ *list = App->MapWindows.get();
    TMapWindow_ *a = AddWindow();
    TMapWindow_ *b = AddWindow();

    // Redraws inside the bracket wait for its end; a window closed meanwhile is skipped.
    list->BeginUpdate();
    ControlOf(a)->Calls.clear();
    ControlOf(b)->Calls.clear();
    a->Refresh();
    b->Refresh();
    EXPECT_TRUE(ControlOf(a)->Calls.filter(QStringLiteral("Redraw")).isEmpty());
    EXPECT_TRUE(a->RefreshPending);
    // Closed inside the bracket with a refresh still pending. No events are processed before
    // EndUpdate(), so the closing is not yet complete when the postponed redraws are made, and b
    // has to be skipped.
    b->Close();
    list->EndUpdate();
    EXPECT_FALSE(ControlOf(a)->Calls.filter(QStringLiteral("Redraw")).isEmpty());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(list->Count(), 1);

    // Duplicating with flags 4 groups both windows.
    ASSERT_EQ(a->GroupID, -1);
    TMapWindow_ *copy = list->Duplicate(a, 4);
    ASSERT_NE(copy, nullptr);
    EXPECT_GE(a->GroupID, 0);
    EXPECT_EQ(copy->GroupID, a->GroupID);

    // A view change in group 7 aligns every other window of group 7 once.
    TMapWindow_ *c = AddWindow();
    TMapWindow_ *d = AddWindow();
    // Brings the four windows to a known state: a, c and d share group 7, and the copy has none.
    // The group made by Duplicate() would otherwise still tie the copy to a.
    a->GroupID = copy->GroupID = -1;
    for (TMapWindow_ *w : {a, c, d})
        w->GroupID = 7;
    for (TMapWindow_ *w : {a, copy, c, d})
        ControlOf(w)->Calls.clear();
    // The source window is left alone because it already shows the view, and the copy because it
    // is in no group. Setting the extent of c raises a view change of its own; GroupSyncActive
    // keeps that from being passed round the group again, hence exactly one SetExtent each, and
    // must be false afterwards.
    list->SyncGroupViews(a, 10, 20, 30, 40);
    EXPECT_TRUE(ControlOf(a)->Calls.filter(QStringLiteral("SetExtent")).isEmpty());
    EXPECT_TRUE(ControlOf(copy)->Calls.filter(QStringLiteral("SetExtent")).isEmpty());
    for (TMapWindow_ *w : {c, d}) {
        EXPECT_EQ(ControlOf(w)->Calls.filter(QStringLiteral("SetExtent")).size(), 1);
        EXPECT_FALSE(w->GroupSyncActive);
    }

    // Kernel window events by handle.
    ControlOf(c)->Calls.clear();
    // Event 2 fits the whole map into the window and event 5 redraws it. An unknown handle or an
    // unknown event number, as in the last two calls, must do nothing and in particular not fall
    // back to another window.
    RecKernel->mapWindows()->raiseWindowEvent(2, c->Handle);
    EXPECT_EQ(ControlOf(c)->Calls.filter(QStringLiteral("FitAll")).size(), 1);
    ControlOf(c)->Calls.clear();
    RecKernel->mapWindows()->raiseWindowEvent(5, c->Handle);
    EXPECT_FALSE(ControlOf(c)->Calls.filter(QStringLiteral("Redraw")).isEmpty());
    ControlOf(c)->Calls.clear();
    RecKernel->mapWindows()->raiseWindowEvent(5, HWND(987654));
    RecKernel->mapWindows()->raiseWindowEvent(9, c->Handle);
    EXPECT_TRUE(ControlOf(c)->Calls.filter(QRegularExpression(QStringLiteral("Redraw|FitAll|Extent"))).isEmpty());
}

// ---------------------------------------------------------------------------------------------------------------
// The magnifier

TEST_F(MapWindowTest, MagnifierSharesEntriesZoomsAndGivesThemBack)
{
    App->Options->Edit()->SetZoomWindow_ZoomConst(5);
    TMapWindow_ *w = AddWindow();
    ComPtr<TViewColl> source(new TViewColl);
    ComPtr<TViewEntry> entry(new TViewEntry);
    // A minimum scale the entry will fall below once it is magnified to 2000. It is a distinctive
    // value, so that its return after closing can be recognised.
    entry->setProperty(QStringLiteral("MinScale"), OleVariant(qint32(5000)));
    source->Add(-1, ComPtr<IViewEntry>(entry.get()));
    ControlOf(w)->SubObjects[QStringLiteral("VIEWCOLL")] = ComPtr<IUnknown>(static_cast<IViewColl *>(source.get()));
    ASSERT_EQ(ControlOf(w)->Scale(), 10000);

    // Creates the magnifier on first use. ExistingZoomWindow() and HasZoomWindow() are the ones to
    // ask when it must not be created by asking.
    TZoomWindow_ *zoom = App->MapWindows->ZoomWindow();
    ASSERT_NE(zoom->Form, nullptr);
    EXPECT_NE(zoom->Form->findChild<QWidget *>(QStringLiteral("Panel")), nullptr);
    auto *control = static_cast<TTestMapControl *>(zoom->Ocx().get());
    // The magnifier's control needs a collection of its own before anything is shown, because the
    // entries of the source window are added to it. Its count tells how many are on loan.
    ComPtr<TViewColl> own(new TViewColl);
    control->SubObjects[QStringLiteral("VIEWCOLL")] = ComPtr<IUnknown>(static_cast<IViewColl *>(own.get()));

    // The automation twins.
    qint32 count = -1;
    ASSERT_TRUE(App->MapWindows->Twin);
    EXPECT_EQ(App->MapWindows->Twin->get_Count(count), S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(zoom->Twin);
    qint32 active = 1;
    EXPECT_EQ(zoom->Twin->get_active(active), S_OK);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(zoom->Twin->put_caption(QStringLiteral("Lens")), S_OK);
    EXPECT_EQ(zoom->Form->windowTitle(), QStringLiteral("Lens"));

    // Garbage parents do nothing.
    EXPECT_EQ(zoom->Twin->show(10, 10, OleVariant(2.5)), S_OK);
    zoom->Show(10, 10, OleVariant(QStringLiteral("window")));
    zoom->Show(10, 10, OleVariant(qint32(987654)));
    EXPECT_FALSE(zoom->MapControl);

    // The magnifier opens at the window's scale divided by the constant: 10000 / 5 = 2000. The
    // entries are shared and not copied, so setting MinScale to 0 for the magnifier also changes
    // them for the source window. That is why the old value must be put back on each way of
    // closing.
    zoom->ShowAt(480, 240, w->Ocx());
    EXPECT_EQ(control->Scale(), 2000) << "one fifth of the window's scale";
    EXPECT_EQ(own->Count(), 1);
    EXPECT_EQ(entry->getProperty(QStringLiteral("MinScale")).AsInteger(), 0) << "drawn at the larger scale too";
    double v = 0, h = 0, cv = 0, ch = 0;
    w->Ocx()->PixelToMap(480, 240, v, h);
    control->PixelToMap(control->Width / 2.0, control->Height / 2.0, cv, ch);
    EXPECT_NEAR(cv, v, 1.0);
    EXPECT_NEAR(ch, h, 1.0);

    // Page Up and Page Down with the default constants; factor 0 does nothing.
    const struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        double Expected;
    } keys[] = {{33, Qt::NoModifier, 500}, // Page Up
                {33, Qt::ShiftModifier, 850},
                {34, Qt::NoModifier, 2000}, // Page Down
                {34, Qt::ShiftModifier, 1176}};
    for (const auto &k : keys) {
        control->ZoomToScale(1000, cv, ch);
        zoom->KeyDown(k.Key, k.Mods);
        EXPECT_NEAR(zoom->GetScale(), k.Expected, 1.0) << k.Key;
    }
    control->ZoomToScale(1000, cv, ch);
    // A factor of 0 would lead to a scale of 0 or a division by zero, so it has to be ignored.
    zoom->Zoom(10, 10, false, 0);
    EXPECT_EQ(zoom->GetScale(), 1000);
    // A step is 120, and 100 holds no whole one. The next two calls add up: 240 is two steps, 1000
    // * 0.5 * 0.5 = 250, and -120 is one step back to 500.
    zoom->MouseWheel(100, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_EQ(zoom->GetScale(), 1000) << "a delta below one step does nothing";
    zoom->MouseWheel(240, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_NEAR(zoom->GetScale(), 250, 1.0) << "two steps in";
    zoom->MouseWheel(-120, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_NEAR(zoom->GetScale(), 500, 1.0);
    control->ZoomToScale(1000, cv, ch);

    zoom->Close();
    // Closing puts back the minimum scale and empties the magnifier's own collection, while the
    // source keeps its entry.
    EXPECT_EQ(entry->getProperty(QStringLiteral("MinScale")).AsInteger(), 5000);
    EXPECT_EQ(own->Count(), 0);
    EXPECT_EQ(source->Count(), 1);

    // Freed while shown: the entries get their minimum scales back too.
    zoom->ShowAt(100, 100, w->Ocx());
    EXPECT_EQ(entry->getProperty(QStringLiteral("MinScale")).AsInteger(), 0);
    // Destroys the magnifier without closing it first. The entry belongs to the source window and
    // lives on, so it must not be left with the temporary 0.
    App->MapWindows->DestroyZoomWindow();
    EXPECT_EQ(entry->getProperty(QStringLiteral("MinScale")).AsInteger(), 5000);

    // The source window closes while the magnifier shows it.
    zoom = App->MapWindows->ZoomWindow();
    static_cast<TTestMapControl *>(zoom->Ocx().get())->SubObjects[QStringLiteral("VIEWCOLL")] =
        ComPtr<IUnknown>(static_cast<IViewColl *>(own.get()));
    zoom->ShowAt(100, 100, w->Ocx());
    EXPECT_EQ(own->Count(), 1);
    // The map goes first this time. The magnifier must hand back the entries while the window
    // closes, since afterwards it would hold on to the layers of a map that is gone.
    w->Close();
    QCoreApplication::processEvents();
    EXPECT_EQ(own->Count(), 0);
    EXPECT_EQ(entry->getProperty(QStringLiteral("MinScale")).AsInteger(), 5000);
}

TEST_F(MapWindowTest, MagnifierOpensAtAMiddleClickAfterTheInputEvent)
{
    App->Options->Edit()->SetUseZoomWindowMB(true);
    App->Options->Edit()->SetZoomWindow_ZoomConst(5);
    TMapWindow_ *w = AddWindow();
    // The press creates the magnifier and sets its scale at once, 10000 / 5 = 2000, but showing it
    // is posted. It becomes visible when events are processed, after the handler of the press has
    // returned; a form shown modally inside that handler would hold it up.
    w->MouseDown(w->MapForm()->MapControl, Qt::MiddleButton, TShiftState(), 480, 240);
    ASSERT_TRUE(App->MapWindows->HasZoomWindow());
    TZoomWindow_ *zoom = App->MapWindows->ExistingZoomWindow();
    EXPECT_TRUE(zoom->OpenedByMiddleButton);
    EXPECT_EQ(zoom->GetScale(), 2000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(zoom->Shown);
    // Esc also clears OpenedByMiddleButton, so a magnifier opened in another way later is not
    // closed by a simple click.
    zoom->KeyDown(27, Qt::NoModifier); // Esc
    EXPECT_FALSE(zoom->Shown);
    EXPECT_FALSE(zoom->OpenedByMiddleButton);
}

// ---------------------------------------------------------------------------------------------------------------
// The magnifier's input, control events, snapping and twins

namespace {
// Moves every snapped point to (5000, 6000) and reports the snap.
class TFixedSnap : public TComObject, public IMRSnapObject {
public:
    void setKernel(const ComPtr<IUnknown> &) override {}
    // Returns the point as H, V and reports 1 for a successful snap. The arguments are checked
    // here and the outcome kept in Asked, because a failed expectation inside the call would not
    // show whether the call was made at all.
    qint32 snap(const ComPtr<IUnknown> &MapWindow, const OleVariant &Point, double &H, double &V) override
    {
        Asked = MapWindow.query<IMRMapControlHost>() && Point.IsArray() && Point.ElementCount() == 2;
        H = 5000;
        V = 6000;
        return 1;
    }
    bool Asked = false;
};

// A view transformation whose late-bound "TrfGeoScr" puts every point at pixel (40, 30).
class TFixedTrf : public TTestViewTrf {
public:
    // Answers just the late-bound call, with x and y as a two-element array. The direct
    // TrfGeoScr() inherited from the base still returns E_NOTIMPL, so a pixel position of (40, 30)
    // proves that the call went through Invoke().
    HRESULT Invoke(const QString &Name, const QList<OleVariant> &, OleVariant &Result) override
    {
        if (Name != QLatin1String("TrfGeoScr"))
            return E_NOTIMPL;
        Result = OleVariant::CreateArray(0, 1, varDouble);
        Result.PutElement(0, OleVariant(40.0));
        Result.PutElement(1, OleVariant(30.0));
        return S_OK;
    }
};
} // namespace

TEST_F(MapWindowTest, MagnifierPassesInputToTheKernelFirst)
{
    TMapWindow_ *w = AddWindow();
    TZoomWindow_ *zoom = App->MapWindows->ZoomWindow();
    EXPECT_GE(RecKernel->mapWindows()->indexOf(zoom->Handle), 0) << "its window is registered with the kernel";
    zoom->ShowAt(100, 100, w->Ocx());
    auto *control = static_cast<TTestMapControl *>(zoom->Ocx().get());
    // The magnifier's window as it appears in the recorded calls, a decimal number at the front of
    // the arguments.
    const QString key = QString::number(qint32(zoom->Handle));
    // Gives the scale a known value, so that an unwanted zoom by the keys or the wheel below is
    // noticed.
    control->ZoomToScale(1000, 0, 0);

    // The kernel hears every key with the magnifier's window; when it consumes Page Up the magnifier keeps its scale.
    RecKernel->ClearCalls();
    zoom->KeyDown(65, Qt::ShiftModifier);
    // The arguments are window, modifiers and key: Shift arrives as 4, the value of MK_SHIFT, and
    // 65 is the key.
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onKeyDown")), QStringList{QStringLiteral("onKeyDown(%1, 4, 65)").arg(key)});
    ComPtr<TConsumingListener> consume(new TConsumingListener);
    consume->Consume = {MRNOTIFY_KEYDOWN, MRNOTIFY_MOUSEWHEEL};
    quint32 cookie = RecKernel->addListener(consume.get());
    zoom->KeyDown(33, Qt::NoModifier);
    zoom->MouseWheel(240, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_EQ(zoom->GetScale(), 1000);
    RecKernel->removeListener(cookie);

    // Opened by the middle button: Esc closes it without reaching the kernel, unless a command runs.
    zoom->OpenedByMiddleButton = true;
    zoom->ShowModal();
    // While a command runs, Esc and clicks belong to that command: they go to the kernel, and the
    // magnifier stays open although the middle button opened it.
    RecKernel->ActiveCommand = 3;
    RecKernel->ClearCalls();
    zoom->KeyDown(27, Qt::NoModifier);
    EXPECT_TRUE(zoom->Shown);
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onKeyDown")).size(), 1);
    control->Raise(MIREVENT_MOUSEDOWN, {OleVariant(qint32(1)), OleVariant(qint32(0)), OleVariant(qint32(7)),
                                        OleVariant(qint32(8))});
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onMouseDown")), QStringList{QStringLiteral("onMouseDown(%1, 1, 0, 7, 8)").arg(key)});
    EXPECT_TRUE(zoom->Shown);
    // Now nothing is running, so the same click closes the magnifier and is kept from the kernel,
    // which would otherwise take it for a click into the map.
    RecKernel->ActiveCommand = -1;
    RecKernel->ClearCalls();
    control->Raise(MIREVENT_MOUSEDOWN, {OleVariant(qint32(1)), OleVariant(qint32(0)), OleVariant(qint32(7)),
                                        OleVariant(qint32(8))});
    EXPECT_FALSE(zoom->Shown) << "a click closes a middle-button magnifier";
    EXPECT_FALSE(zoom->OpenedByMiddleButton);
    EXPECT_TRUE(RecKernel->CallsOf(QStringLiteral("onMouseDown")).isEmpty());

    // The control's events: double click, release with the control's own window, scroll; drawing keeps mouse moves
    // from the kernel and shows the hourglass meanwhile.
    zoom->ShowAt(100, 100, w->Ocx());
    RecKernel->ClearCalls();
    control->Raise(MIREVENT_DBLCLICK, {OleVariant(qint32(1)), OleVariant(qint32(0)), OleVariant(qint32(3)),
                                       OleVariant(qint32(4))});
    control->Raise(MIREVENT_MOUSEUP, {OleVariant(qint32(1)), OleVariant(qint32(0)), OleVariant(qint32(3)),
                                      OleVariant(qint32(4))});
    control->Raise(MIREVENT_AFTERSCROLL, {OleVariant(qint32(2)), OleVariant(qint32(0)), OleVariant(qint32(48))});
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onDblClick")).size(), 1);
    // The release is reported with the control's window, while the scroll below carries the handle
    // of the form. Listeners tell the two apart by this number.
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onMouseUp")),
              QStringList{QStringLiteral("onMouseUp(%1, 1, 0, 3, 4)").arg(qint32(zoom->ControlHandle()))});
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onScroll")), QStringList{QStringLiteral("onScroll(%1, 2, 0, 48)").arg(key)});
    const int cursors = App->CursorStack.size();
    // The hourglass is pushed when drawing begins and popped when it ends, so the stack depth
    // shows whether the pair is balanced. Popping on an end without a beginning would take away a
    // cursor pushed by someone else.
    control->Raise(MIREVENT_BEFOREDRAW);
    EXPECT_TRUE(zoom->Drawing);
    EXPECT_EQ(App->CursorStack.size(), cursors + 1);
    control->Raise(MIREVENT_MOUSEMOVE, {OleVariant(qint32(0)), OleVariant(qint32(0)), OleVariant(qint32(5)),
                                        OleVariant(qint32(6))});
    EXPECT_TRUE(RecKernel->CallsOf(QStringLiteral("onMouseMove")).isEmpty());
    control->Raise(MIREVENT_AFTERDRAW);
    EXPECT_FALSE(zoom->Drawing);
    EXPECT_EQ(App->CursorStack.size(), cursors);
    control->Raise(MIREVENT_AFTERDRAW);
    EXPECT_EQ(App->CursorStack.size(), cursors) << "an unpaired end of drawing pops nothing";
    control->Raise(MIREVENT_MOUSEMOVE, {OleVariant(qint32(0)), OleVariant(qint32(0)), OleVariant(qint32(5)),
                                        OleVariant(qint32(6))});
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onMouseMove")).size(), 1);

    // The first activation after a show lifts the curtain and shows the scale; the kernel hears it.
    EXPECT_TRUE(zoom->Curtain);
    RecKernel->ClearCalls();
    // Lifting the curtain belongs to the first activation after a show. The activation also sends
    // the kernel one mouse move, so that it knows a position in the new window before the user
    // moves the mouse.
    zoom->FormActivate();
    EXPECT_FALSE(zoom->Curtain);
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onWindowActivated")), QStringList{QStringLiteral("onWindowActivated(%1)").arg(key)});
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onMouseMove")).size(), 1);

    // The kernel decides whether the form may close; closing tells it the magnifier is hidden.
    zoom->ShowModal();
    struct TRefuse : TComObject, IMRKernelListener {
        void windowNotification(qint32 code, QList<OleVariant> &args) override
        {
            if (code == MRNOTIFY_CLOSEQUERY)
                args[1] = OleVariant(qint32(0));
        }
    };
    ComPtr<TRefuse> refuse(new TRefuse);
    cookie = RecKernel->addListener(refuse.get());
    // close() on the widget returns false when the close event was refused. The magnifier must
    // then still count as shown, so that its state and what is on the screen agree.
    EXPECT_FALSE(zoom->Form->close());
    EXPECT_TRUE(zoom->Shown);
    RecKernel->removeListener(cookie);
    RecKernel->ClearCalls();
    EXPECT_TRUE(zoom->Form->close());
    EXPECT_FALSE(zoom->Shown);
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("setZoomWindowShown")), QStringList{QStringLiteral("setZoomWindowShown(false)")});
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onWindowClose")), QStringList{QStringLiteral("onWindowClose(%1)").arg(key)});

    // Remembered before the destruction, because the magnifier can no longer be asked for it
    // afterwards.
    const HWND handle = zoom->Handle;
    App->MapWindows->DestroyZoomWindow();
    EXPECT_LT(RecKernel->mapWindows()->indexOf(handle), 0) << "and leaves the kernel with the magnifier";
}

TEST_F(MapWindowTest, MagnifierFormSitsBesideThePointAwayFromTheScreensEdges)
{
    TMapWindow_ *w = AddWindow();
    TZoomWindow_ *zoom = App->MapWindows->ZoomWindow();
    const QSize screen = zoom->Form->screen()->size();
    // Dx and Dy run from the clicked point to the centre of the form: 100 pixels right and down as
    // a rule, or left when there is no room on the right. The form thus stays clear of the spot it
    // magnifies.
    const struct {
        QPoint Local;
        int Dx, Dy;
    } cases[] = {{QPoint(20, 20), 100, 100}, {QPoint(950, 20), -100, 100}};
    for (const auto &c : cases) {
        // The choice of side is made in screen pixels. The assertion checks that the test's
        // premise holds on the present screen: half the form's width plus 100 must fit to the
        // right of the first point and must not fit for the second.
        const QPoint global = w->MapOcx()->mapToGlobal(c.Local);
        // The second point lies past the screen's right edge: the form goes left of it.
        ASSERT_EQ(global.x() + zoom->Form->width() / 2 + 100 < screen.width(), c.Dx > 0);
        zoom->ShowAt(c.Local.x(), c.Local.y(), w->Ocx());
        const QPoint centre = zoom->Form->geometry().center();
        // A tolerance of one pixel, because QRect::center() rounds for even sizes.
        EXPECT_NEAR(centre.x(), global.x() + c.Dx, 1) << c.Local.x();
        EXPECT_NEAR(centre.y(), global.y() + c.Dy, 1) << c.Local.x();
    }
}

TEST_F(MapWindowTest, MagnifierScrollsByLinesWithArrowsAndWheel)
{
    TMapWindow_ *w = AddWindow();
    TZoomWindow_ *zoom = App->MapWindows->ZoomWindow();
    zoom->ShowAt(100, 100, w->Ocx());
    QStringList scrolls;
    SetWindowHandler(zoom->ControlHandle(), [&scrolls](TMessage &m) {
        scrolls << QStringLiteral("%1:%2").arg(m.Msg == WM_HSCROLL ? "H" : "V").arg(m.WParam);
        return true;
    });
    // The magnifier's wheel scrolls without Ctrl, whereas a map window zooms. 240 is two steps of
    // two lines, hence four messages; Shift turns them sideways, and 60 is less than one step and
    // gives none. Ctrl with an arrow key sends eight lines.
    const struct {
        const char *Name;
        std::function<void()> Act;
        QStringList Expected;
    } cases[] = {
        {"left", [&] { zoom->DialogKey(37, Qt::NoModifier); }, {"H:0"}},
        {"down with Ctrl", [&] { zoom->DialogKey(40, Qt::ControlModifier); }, QStringList(8, QStringLiteral("V:1"))},
        {"wheel up", [&] { zoom->MouseWheel(240, Qt::NoModifier, QPoint(5, 5)); }, QStringList(4, QStringLiteral("V:0"))},
        {"wheel down with Shift", [&] { zoom->MouseWheel(-120, Qt::ShiftModifier, QPoint(5, 5)); },
         QStringList(2, QStringLiteral("H:1"))},
        {"wheel below a step", [&] { zoom->MouseWheel(60, Qt::NoModifier, QPoint(5, 5)); }, {}},
    };
    for (const auto &c : cases) {
        scrolls.clear();
        c.Act();
        QCoreApplication::processEvents();
        EXPECT_EQ(scrolls, c.Expected) << c.Name;
    }
    RecKernel->ClearCalls();
    // After a scroll a different map point lies under a mouse that has not moved, so the kernel is
    // told of the position again.
    zoom->MouseWheel(120, Qt::NoModifier, QPoint(5, 6));
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onMouseMove")).size(), 1) << "a mouse move follows the scroll";
}

TEST_F(MapWindowTest, MagnifierSnapsToBiLevelRastersWithItsBeep)
{
    ComPtr<TFixedSnap> snap(new TFixedSnap);
    // While this object lives, a request for the snap class returns the test's object. It is the
    // same one each time, so Asked can be read and reset from outside.
    TComClassOverride snapOverride(PROGID_MRSNAPOBJECT,
                                   [snap] { return ComPtr<IUnknown>(static_cast<IMRSnapObject *>(snap.get())); });
    App->Options->Edit()->SetSnapZoomWindowToBinRas(true);
    App->Options->Edit()->SetSnapZoomWindowSound(true);
    TMapWindow_ *w = AddWindow();
    TZoomWindow_ *zoom = App->MapWindows->ZoomWindow();
    auto *control = static_cast<TTestMapControl *>(zoom->Ocx().get());
    // Supplies the pixel of the snapped point. It is installed before the magnifier is shown,
    // since the cursor is placed during ShowAt().
    ComPtr<TFixedTrf> trf(new TFixedTrf);
    trf->Control = control;
    control->SubObjects[QStringLiteral("VIEWTRF")] = ComPtr<IUnknown>(static_cast<IViewTrf *>(trf.get()));
    ModalScript script;
    QCursor::setPos(QPoint(3, 4));
    // Read back and not assumed to be (3, 4), because the platform may place the cursor elsewhere.
    const QPoint before = QCursor::pos();
    zoom->ShowAt(100, 100, w->Ocx());
    EXPECT_TRUE(snap->Asked) << "asked with the window's twin and the point as two doubles";
    EXPECT_EQ(QCursor::pos(), zoom->Form->MapControl->mapToGlobal(QPoint(40, 30))) << "the cursor on the point";
    EXPECT_EQ(script.beeps(), 1);
    double v = 0, h = 0;
    control->PixelToMap(control->Width / 2.0, control->Height / 2.0, v, h);
    // The view is centred on the snapped point, H 5000 and V 6000, and not on the place that was
    // clicked. The transformation also has to be set to the window's coordinate system, or the
    // point would be converted in the wrong one.
    EXPECT_NEAR(h, 5000, 1.0);
    EXPECT_NEAR(v, 6000, 1.0);
    EXPECT_EQ(trf->CS, w->CoordSys);
    zoom->Close();
    EXPECT_EQ(QCursor::pos(), before) << "back where the magnifier was opened";
    // Without the sound option: the snap, no beep; without the snap option: the clicked point.
    App->Options->Edit()->SetSnapZoomWindowSound(false);
    zoom->ShowAt(100, 100, w->Ocx());
    // The count runs over the whole script, so 1 means that this second snap added no beep.
    EXPECT_EQ(script.beeps(), 1);
    App->Options->Edit()->SetSnapZoomWindowToBinRas(false);
    snap->Asked = false;
    zoom->ShowAt(100, 100, w->Ocx());
    EXPECT_FALSE(snap->Asked);
}

TEST_F(MapWindowTest, CollectionTwinFindsListsAndSwitchesTheMagnifier)
{
    TMapWindow_ *a = AddWindow();
    TMapWindow_ *b = AddWindow();
    const ComPtr<TMapWindows> twin = App->MapWindows->Twin.query<TMapWindows>();
    ComPtr<IMapWindow> found;
    // There are two windows, so index 2 is the first one past the end. get_items() treats that as
    // an error, whereas getMapWindowByIndex() succeeds with an empty result. Callers depend on the
    // difference.
    EXPECT_EQ(twin->get_items(2, found), E_UNEXPECTED);
    EXPECT_EQ(twin->getMapWindowByIndex(2, found), S_OK);
    EXPECT_FALSE(found);
    EXPECT_EQ(twin->get_items(1, found), S_OK);
    EXPECT_EQ(found.get(), b->Twin.get());

    // indexOf: a window handle, a map control, a window's twin; anything else nil.
    const struct {
        const char *Name;
        OleVariant Window;
        IMapWindow *Expected;
    } lookups[] = {
        {"form handle", OleVariant(qint32(a->Handle)), a->Twin.get()},
        {"control", OleVariant::FromUnknown(ComPtr<IUnknown>(b->Ocx().get())), b->Twin.get()},
        {"twin", OleVariant::FromDispatch(ComPtr<IDispatch>(a->Twin.get())), a->Twin.get()},
        {"unknown handle", OleVariant(qint32(987654)), nullptr},
        {"text", OleVariant(QStringLiteral("MapWindow 1")), nullptr},
    };
    for (const auto &l : lookups) {
        // Emptied before each lookup, so that a result left from the previous row cannot pass for
        // a find. A window that is not found is no error: the answer is S_OK with nothing in it.
        found = ComPtr<IMapWindow>();
        EXPECT_EQ(twin->indexOf(l.Window, found), S_OK) << l.Name;
        EXPECT_EQ(found.get(), l.Expected) << l.Name;
    }
    EXPECT_EQ(twin->findByID(b->ID, found), S_OK);
    EXPECT_EQ(found.get(), b->Twin.get());
    qint32 ret = -1;
    EXPECT_EQ(twin->refreshWindow(a->Twin, ret), S_OK);
    // The result value is 0 when the window was refreshed and 1 when none was given; the HRESULT
    // is S_OK in both cases.
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(twin->refreshWindow(ComPtr<IMapWindow>(), ret), S_OK);
    EXPECT_EQ(ret, 1);

    // The zoom-window options are the edit options.
    App->Options->Edit()->SetUseZoomWindow(false);
    EXPECT_EQ(twin->invertUseZoomWindow(ret), S_OK);
    // The value returned is 0 although the option has just been switched on, so it must not be
    // read as the new state. The option itself is checked on the next line.
    EXPECT_EQ(ret, 0);
    EXPECT_TRUE(App->Options->Edit()->UseZoomWindow());
    EXPECT_EQ(twin->put_useZoomWindow(0), S_OK);
    EXPECT_FALSE(App->MapWindows->UseZoomWindow());
    App->MapWindows->SetUseZoomWindowMB(false);
    EXPECT_FALSE(App->Options->Edit()->UseZoomWindowMB());
    ComPtr<IZoomWindow> zoom;
    EXPECT_EQ(twin->get_ZoomWindow(zoom), S_OK);
    EXPECT_EQ(zoom.get(), App->MapWindows->ExistingZoomWindow()->Twin.get());

    // Shown through the collection: prepared only, visible once the message is handled.
    App->MapWindows->ShowZoomWindow(100, 100, OleVariant(qint32(a->Handle)));
    // The magnifier is already tied to the map, but no events have been processed, so the posted
    // message that shows it is still waiting. Destroying it now also tests that this message is
    // left without a target harmlessly.
    EXPECT_EQ(App->MapWindows->ExistingZoomWindow()->MapControl.get(), a->Ocx().get());
    EXPECT_FALSE(App->MapWindows->ExistingZoomWindow()->Shown);
    EXPECT_EQ(twin->destroyZoomWindow(), S_OK);
    EXPECT_FALSE(App->MapWindows->HasZoomWindow());

    // The dialogs of linked windows and window groups.
    ModalScript script([](QDialog &form) { form.reject(); });
    script.form([](QDialog &form) { form.reject(); });
    EXPECT_EQ(twin->setChildsByDialog(), S_OK);
    EXPECT_EQ(twin->setGroupsByDialog(), S_OK);
    EXPECT_EQ(script.formsShown(), (QStringList{QStringLiteral("LinkedWindowsF"), QStringLiteral("WindowGroupsF")}));

    EXPECT_EQ(twin->closeAll(), S_OK);
    EXPECT_EQ(App->MapWindows->Count(), 0);
}

TEST_F(MapWindowTest, ToolsTwinPreparesTheSpecialPanAndAnswersFixedCodes)
{
    const ComPtr<TMRMapWindowTools> tools = App->MapWindows->ToolsTwin.query<TMRMapWindowTools>();
    ASSERT_TRUE(tools);
    qint32 value = -1, resume = 1;
    // Without an active window nothing starts.
    EXPECT_EQ(tools->startSpecPan(0), S_OK);
    // Having no active window is not reported as an error: the call returns S_OK, and Started has
    // to be asked to learn that nothing began.
    EXPECT_FALSE(tools->Started);
    TMapWindow_ *w = AddWindow();
    w->SetActive();
    ASSERT_EQ(App->ActiveMapWindow(), w);
    const int cursors = App->CursorStack.size();
    EXPECT_EQ(tools->startSpecPan(0), S_OK);
    EXPECT_EQ(App->CursorStack.size(), cursors + 1);
    // The rows run in this order on one tool, and each relies on the state the row before has
    // left: paused, then inactive, then restored, then active, until cancel ends it. Moving a row
    // changes what it should expect.
    const struct {
        const char *Name;
        std::function<HRESULT(qint32 &)> Member;
        qint32 Expected;
    } answers[] = {
        {"isRunning", [&](qint32 &v) { return tools->get_isRunning(v); }, 1},
        {"isActive", [&](qint32 &v) { return tools->get_isActive(v); }, 1},
        {"pause", [&](qint32 &v) { return tools->pause(v); }, 0},
        {"isActive paused", [&](qint32 &v) { return tools->get_isActive(v); }, 0},
        {"restore", [&](qint32 &v) { return tools->restore(v); }, 0},
        {"isActive restored", [&](qint32 &v) { return tools->get_isActive(v); }, 1},
        {"possibleRun", [&](qint32 &v) { return tools->get_possibleRun(v); }, 1},
        // cancel ends the tool.
        {"cancel", [&](qint32 &v) { return tools->cancel(0, v); }, 0},
        {"isRunning cancelled", [&](qint32 &v) { return tools->get_isRunning(v); }, 0},
        {"onMouseUp", [&](qint32 &v) { return tools->onMouseUp(2, {}, 1, 0, 5, 5, resume, v); }, E_INVALIDARG},
        {"onMouseMove", [&](qint32 &v) { return tools->onMouseMove(2, {}, 1, 0, 5, 5, resume, v); }, E_NOTIMPL},
        {"onMouseWheel", [&](qint32 &v) { return tools->onMouseWheel(2, {}, 0, 0, 5, 5, 120, resume, v); },
         E_INVALIDARG},
        {"onKeyUp", [&](qint32 &v) { return tools->onKeyUp(2, {}, 0, 65, resume, v); }, E_INVALIDARG},
        {"onKeyDown", [&](qint32 &v) { return tools->onKeyDown(2, {}, 0, 65, resume, v); }, 0},
    };
    for (const auto &a : answers) {
        value = -1;
        // Two results are checked. The method itself succeeds each time, and codes such as
        // E_INVALIDARG or E_NOTIMPL are delivered through the output value, which is preset to -1
        // so that a member that writes nothing is noticed.
        EXPECT_EQ(a.Member(value), S_OK) << a.Name;
        EXPECT_EQ(value, a.Expected) << a.Name;
    }
    EXPECT_EQ(resume, 1) << "no member changes the resume flag";
    // A tools object a client created has no way to the application.
    ComPtr<TMRMapWindowTools> own(new TMRMapWindowTools);
    EXPECT_EQ(own->startSpecPan(0), E_UNEXPECTED);
    EXPECT_EQ(own->get_possibleRun(value), S_OK);
}
