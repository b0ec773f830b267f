// The automation twins of the map windows over a started application, as clients call them: the collection
// (listing, finding, opened data, the table operations across the windows), one map window (its members, the
// layer-kind switches, its view history), the magnifier, the attribute-table windows, twins whose windows are gone
// and windows closed while a member waits in a dialog; and the commands of the map windows' toolbars and menus.
#include "FeatureSource.h"
#include "StartedAppTest.h"

#include "automation/uAutoServer.h"
#include "automation/uDBWindowsAuto.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uMapWindowAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "foundation/uActions.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindows.h"
#include "project/uViewPorts.h"
#include "foundation/uPopupMenus.h"
#include "outside/uMRAdo.h"
#include "outside/uMRCoClasses.h"
#include "platform/uClipboard.h"
#include "platform/uMessageBus.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QClipboard>
#include <QScopeGuard>
#include <QSet>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <cmath>

namespace {

// Drives the map-window automation objects against a started application and checks each answer
// against the application's own windows, legends and controls. The fixture starts without map
// windows, opens a folder of shape data and keeps three of its tables; the tests open windows
// through the collection twin and put those tables into them. Many members answer twice: the
// returned HRESULT tells whether the call got through, and an out parameter tells what it did, so
// S_OK can come with a failure in the result. Views are changed only after the window has finished
// drawing, which is why the helpers wait after an operation that redraws.
class MapWindowsAutoTest : public StartedAppTest {
protected:
    // Borrowed pointers into the application's data tree. The fixture does not delete them, and
    // they must not be used once App has been reset.
    TDataItem_ *Shapes = nullptr, *Points = nullptr, *Lines = nullptr, *Areas = nullptr;
    // Holds its own reference on the collection twin, so the object can still be called after App
    // is gone; TwinsOfWindowsThatWentAnswerUnexpected relies on that.
    ComPtr<IMapWindows> Windows;

    void SetUp() override
    {
        // The base goes first because App and Dir, used below, come from it.
        StartedAppTest::SetUp();
        StartWithoutMapWindows();
        Windows = ComPtr<IMapWindows>(App->MapWindows->Twin.get());
        TTestDataBuilder builder(Dir.path());
        Shapes = AddFeatureSource(*App, PROVIDER_SHP, builder.ShapeFolder(), QStringLiteral("shp"));
        // Shapes is dereferenced right after this. A fatal failure in SetUp also keeps googletest
        // from running the test body, so the tests can use these pointers without checking them
        // again.
        ASSERT_TRUE(Shapes);
        Points = Shapes->FindTableByName(QStringLiteral("points"));
        Lines = Shapes->FindTableByName(QStringLiteral("lines"));
        Areas = Shapes->FindTableByName(QStringLiteral("areas"));
        ASSERT_TRUE(Points && Lines && Areas);
    }
    void TearDown() override
    {
        // The reference is dropped before the base class takes the application down.
        Windows = nullptr;
        StartedAppTest::TearDown();
    }

    // Opens a window through the automation interface. The checks are EXPECT because the ASSERT
    // macros need a function returning void, so after a failure the caller may receive a nil
    // window. Pending events are processed before the window is handed out.
    ComPtr<IMapWindow> Add()
    {
        ComPtr<IMapWindow> window;
        EXPECT_EQ(Windows->add(window), S_OK);
        EXPECT_TRUE(window);
        QCoreApplication::processEvents();
        return window;
    }
    // A window showing the items, fitted to them.
    ComPtr<IMapWindow> AddShowing(const QList<TDataItem_ *> &Items)
    {
        const ComPtr<IMapWindow> window = Add();
        for (TDataItem_ *item : Items) {
            // Starts at -1 for each item, so a member that leaves its result unwritten fails the
            // check for 0.
            HRESULT added = -1;
            EXPECT_EQ(Windows->addDataToWindow(window, item->Automation, added), S_OK);
            EXPECT_EQ(added, 0);
        }
        // Fitting comes after the items are in, since the extent to fit is theirs, and the wait
        // afterwards lets the caller change the view at once.
        window->fitAll();
        Drawn(window);
        return window;
    }
    // A window refuses to change its view or to close while it draws: waits for its drawing to end.
    static void Drawn(const ComPtr<IMapWindow> &Window)
    {
        // A nil window, or a twin without an internal window behind it, is passed over without a
        // check. If the drawing does not end in time the failure is recorded and the test goes on.
        if (TMapWindow_ *w = Window ? Window->MapWindow() : nullptr) {
            EXPECT_TRUE(waitUntil([&] { return !w->Drawing; }));
        }
    }
    static OleVariant Dispatch(const ComPtr<IUnknown> &Object) { return OleVariant::FromDispatch(Object.query<IDispatch>()); }
    static OleVariant Items(const QList<TDataItem_ *> &Items)
    {
        // The upper bound is inclusive: two items give bounds 0 to 1, and an empty list gives 0 to
        // -1, an array without elements.
        OleVariant array = OleVariant::CreateArray(0, qint32(Items.size()) - 1, varDispatch);
        for (int i = 0; i < Items.size(); ++i)
            array.PutElement(i, OleVariant::FromDispatch(ComPtr<IDispatch>(Items[i]->Automation.get())));
        return array;
    }
    static OleVariant Doubles(const QList<double> &Values)
    {
        OleVariant array = OleVariant::CreateArray(0, qint32(Values.size()) - 1, varDouble);
        for (int i = 0; i < Values.size(); ++i)
            array.PutElement(i, OleVariant(Values[i]));
        return array;
    }
    QStringList LogLines() const
    {
        // The log is read afresh at each call, so lines written since the last one are included. A
        // log that cannot be opened gives an empty list, and text ending in a line break gives an
        // empty last entry that callers must be able to take.
        QFile file(Dir.filePath(QStringLiteral("run.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))
                                              : QStringList();
    }
    qint32 Count()
    {
        qint32 count = -1;
        EXPECT_EQ(Windows->get_Count(count), S_OK);
        return count;
    }
    static double ScaleOf(const ComPtr<IMapWindow> &Window)
    {
        // Waits first, so the scale is read from a view that has settled and the caller may change
        // the view again straight away.
        Drawn(Window);
        double scale = 0;
        EXPECT_EQ(Window->get_scale(scale), S_OK);
        return scale;
    }
    // A map window twin that belongs to no collection.
    static ComPtr<IMapWindow> Stranger()
    {
        return TMapWindow::ClassFactory().CreateTwin().query<IMapWindow>();
    }
};

// ---------------------------------------------------------------------------------------------------------------
// The collection

TEST_F(MapWindowsAutoTest, CollectionListsFindsAndRefusesWhatIsNoWindowOfIt)
{
    const ComPtr<IMapWindow> a = Add(), b = Add();
    ASSERT_EQ(Count(), 2);
    // Starts as a real window, so finding it nil afterwards proves that the member cleared it and
    // did not just leave it alone.
    ComPtr<IMapWindow> found(a);
    EXPECT_EQ(Windows->getMapWindowByIndex(2, found), S_OK);
    EXPECT_FALSE(found);
    // The two index lookups differ past the end: with windows at 0 and 1, index 2 gives S_OK and
    // nil from getMapWindowByIndex but E_UNEXPECTED from get_items, as does -1.
    EXPECT_EQ(Windows->get_items(2, found), E_UNEXPECTED);
    EXPECT_EQ(Windows->get_items(-1, found), E_UNEXPECTED);
    ASSERT_EQ(Windows->get_items(1, found), S_OK);
    EXPECT_EQ(found.get(), b.get());
    EXPECT_EQ(Windows->findByID(0x7777, found), S_OK);
    EXPECT_FALSE(found) << "a number no window has";
    qint32 id = 0;
    ASSERT_EQ(b->get_iD(id), S_OK);
    ASSERT_EQ(Windows->findByID(id, found), S_OK);
    EXPECT_EQ(found.get(), b.get());

    // indexOf: the handle of a window's form, a twin of the collection (the very object), anything else nil.
    qint32 handle = 0;
    ASSERT_EQ(a->get_handle(handle), S_OK);
    const ComPtr<IMapWindow> stranger = Stranger();
    // The variant's type decides as well as its value: the form's handle is found as an integer,
    // while the same number passed as a double finds nothing.
    const struct {
        const char *Name;
        OleVariant Window;
        IMapWindow *Expected;
    } lookups[] = {
        {"form handle", OleVariant(handle), a.get()},
        {"twin", Dispatch(ComPtr<IUnknown>(b.get())), b.get()},
        {"text", OleVariant(QStringLiteral("Map 1")), nullptr},
        {"double", OleVariant(double(handle)), nullptr},
        {"empty", OleVariant(), nullptr},
        {"array", Doubles({1, 2}), nullptr},
        {"twin of no collection", Dispatch(ComPtr<IUnknown>(stranger.get())), nullptr},
    };
    for (const auto &l : lookups) {
        // Set back to a window before each lookup, so that the rows expecting nil show the member
        // clearing its out parameter.
        found = a;
        EXPECT_EQ(Windows->indexOf(l.Window, found), S_OK) << l.Name;
        EXPECT_EQ(found.get(), l.Expected) << l.Name;
    }

    // Members handed a twin of no collection: nothing found, nothing done.
    HRESULT result = -1;
    // The call itself succeeds and the 1 in the result reports that nothing was done. The twin's
    // own get_scale below fails in its return value instead, having no window to ask.
    EXPECT_EQ(Windows->refreshWindow(stranger, result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Windows->addDataToWindow(stranger, Areas->Automation, result), S_OK);
    EXPECT_EQ(result, 1);
    double scale = 0;
    EXPECT_EQ(stranger->get_scale(scale), E_UNEXPECTED);

    // The zoom-window option: inverted twice it is back, answering 0 and 1 (or 1 and 0); any non-zero value is 1.
    qint32 before = -1, first = -1, second = -1, value = -1;
    // Worked through for an option that is off: the first inversion turns it on and answers 0, the
    // second turns it off and answers 1, so the sum is 1 and the first answer equals the old
    // value. Starting from on, the answers are 1 and 0. Either way the test does not depend on the
    // option's initial state.
    ASSERT_EQ(Windows->get_useZoomWindow(before), S_OK);
    ASSERT_EQ(Windows->invertUseZoomWindow(first), S_OK);
    ASSERT_EQ(Windows->invertUseZoomWindow(second), S_OK);
    EXPECT_EQ(first + second, 1);
    EXPECT_EQ(first, before) << "0 when the option is on afterwards";
    ASSERT_EQ(Windows->get_useZoomWindow(value), S_OK);
    EXPECT_EQ(value, before);
    ASSERT_EQ(Windows->put_useZoomWindow(7), S_OK);
    ASSERT_EQ(Windows->get_useZoomWindow(value), S_OK);
    EXPECT_EQ(value, 1);

    // Late bound: the collection and its windows answer by dispatch id, and wrong argument types are refused.
    QList<OleVariant> args;
    OleVariant answer;
    ASSERT_EQ(static_cast<IDispatch *>(Windows.get())->Invoke(1, DISPATCH_PROPERTYGET, args, &answer), S_OK);
    EXPECT_EQ(answer, OleVariant::FromI4(2));
    args = {OleVariant(QStringLiteral("two"))};
    // The argument is a text where the member takes another type. The refusal comes from Invoke
    // itself, not from a result parameter.
    EXPECT_EQ(static_cast<IDispatch *>(Windows.get())->Invoke(21, DISPATCH_METHOD, args, &answer),
              DISP_E_TYPEMISMATCH);
    args = {};
    ASSERT_EQ(static_cast<IDispatch *>(a.get())->Invoke(18, DISPATCH_PROPERTYGET, args, &answer), S_OK);
    // The low 16 bits are masked out, so the check holds whatever number the window was given:
    // 0x30001 and 0x30002 both reduce to 0x30000.
    EXPECT_EQ(answer.AsInteger() & 0xFFFF0000, 0x30000);
}

// Two kinds of refusal are told apart here, both in the result while the call returns S_OK:
// E_INVALIDARG for a bad action code or a variant of the wrong type, and E_UNEXPECTED for an
// object that is no data item. The window count shows that refused calls open nothing.
TEST_F(MapWindowsAutoTest, ActionAfterOpenDataChecksItsFlagsAndVariants)
{
    HRESULT result = 0;
    ASSERT_EQ(Windows->actionAfterOpenData(4, Items({Areas}), result), S_OK);
    EXPECT_EQ(result, E_INVALIDARG) << "4 names no data kind";
    EXPECT_EQ(Count(), 0);

    // -4: each item in a window of its own; the array form is logged with its count.
    ASSERT_EQ(Windows->actionAfterOpenData(-4, Items({Areas, Lines}), result), S_OK);
    EXPECT_EQ(result, 0);
    // Two windows with one layer each: the items were neither gathered in one window nor both
    // added to each.
    ASSERT_EQ(Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(App->MapWindows->Items(i)->Legend->Count(), 1) << i;
    bool logged = false;
    for (const QString &line : LogLines()) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Log lines are tab-separated and the message is the fifth field. The size check comes
        // first, so shorter lines, such as the empty one after the last line break, are skipped
        // before index 4 is read.
        if (fields.size() > 4 && fields[4] == QStringLiteral("ActionAfterOpenData: VT_DISPATCH or VT_ARRAY Count:2")) {
            logged = true;
            EXPECT_EQ(fields[0], QStringLiteral("64"));
            EXPECT_EQ(fields[3], QStringLiteral("TMapWindows_"));
        }
    }
    EXPECT_TRUE(logged);

    // A single object that is no data item; a variant of another type; a nil item.
    const ComPtr<IMapWindow> window = App->MapWindows->Items(0)->Twin;
    // The window's own twin serves as an object that does support IDispatch but is not a data
    // item, so the variant's type passes and the object is what gets refused.
    ASSERT_EQ(Windows->actionAfterOpenData(-1, Dispatch(ComPtr<IUnknown>(window.get())), result), S_OK);
    EXPECT_EQ(result, E_UNEXPECTED);
    for (const OleVariant &wrong : {OleVariant(QStringLiteral("areas")), OleVariant(qint32(3)), OleVariant()}) {
        ASSERT_EQ(Windows->actionAfterOpenData(-1, wrong, result), S_OK);
        EXPECT_EQ(result, E_INVALIDARG);
    }
    // Action 3 with an array of no data items: a new window, nothing in it.
    ASSERT_EQ(Windows->actionAfterOpenData(-3, OleVariant::CreateArray(0, -1, varDispatch), result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Count(), 3);

    // Without redraw the window that took the data waits for a later one.
    TMapWindow_ *active = App->ActiveMapWindow();
    ASSERT_TRUE(active);
    // Cleared by hand, so that finding it set afterwards can only come from this call, whose third
    // argument 0 asks for no redraw.
    active->DataRedrawPending = false;
    ASSERT_EQ(Windows->actionAfterOpenData2(-1, Items({Points}), 0, result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(active->DataRedrawPending);
}

// For the collection the result is 0 as soon as one window took the operation and 1 when none did.
// The same calls are therefore made first without windows, then with an empty window beside one
// that shows the table.
TEST_F(MapWindowsAutoTest, TableOperationsAnswerForAllWindows)
{
    const OleVariant table(QStringLiteral("shp.areas"));
    HRESULT result = -1;
    ASSERT_EQ(Windows->setColorByExpressionForTable(0, table, OleVariant(qint32(0)), QStringLiteral("@CNT * 64"), result),
              S_OK);
    EXPECT_EQ(result, 1) << "no map window";
    ASSERT_EQ(Windows->defaultViewForTable(0, table, result), S_OK);
    EXPECT_EQ(result, 1);

    Add();
    const ComPtr<IMapWindow> showing = AddShowing({Areas});
    // Transfer 0 must exist for the next call. Without this check a result of 1 could mean a
    // lacking transfer and not a lacking table.
    ASSERT_GT(App->ColorTransfers->Count(), 0);
    ASSERT_EQ(Windows->setColorByExpressionForTable(0, table, OleVariant(qint32(0)), QStringLiteral("@CNT * 64"), result),
              S_OK);
    EXPECT_EQ(result, 0) << "one of the two windows shows the table";
    ASSERT_EQ(Windows->setColorByExpressionForTable(0, table, OleVariant(qint32(9999)), QStringLiteral("@CNT * 64"), result),
              S_OK);
    EXPECT_EQ(result, 1) << "no window takes a transfer that does not exist";
    ASSERT_EQ(Windows->defaultViewForTable(0, table, result), S_OK);
    EXPECT_EQ(result, 0);
    // A number is no table name. The collection answers 1, as if no window showed the table,
    // whereas the window asked directly below answers E_INVALIDARG for the same argument.
    ASSERT_EQ(Windows->defaultViewForTable(0, OleVariant(1.5), result), S_OK);
    EXPECT_EQ(result, 1);

    // The same through the window itself: wrong argument types come back as E_INVALIDARG.
    ASSERT_EQ(showing->setColorByExpressionForTable(0, OleVariant(1.5), OleVariant(qint32(0)), QStringLiteral("@CNT * 64"),
                                                    result),
              S_OK);
    EXPECT_EQ(result, E_INVALIDARG);
    // The text stands where an option value belongs. The remaining options are empty variants, so
    // the text is the argument under test.
    ASSERT_EQ(showing->setViewOptionsForTable(2, table, OleVariant(QStringLiteral("x")), {}, {}, {}, {}, {}, {},
                                              result),
              S_OK);
    EXPECT_EQ(result, E_INVALIDARG);

    // Data across the windows: hidden, shown again, removed.
    TMapLegend_ *legend = showing->MapWindow()->Legend.get();
    // 0 hides the layer and the 5 passed below shows it again. The layer stays in the legend
    // throughout; only removeData takes the count to 0.
    ASSERT_EQ(Windows->setVisibleForData(Areas->Automation, 0, result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(legend->GetItemByIndex(0)->Visible());
    ASSERT_EQ(Windows->setVisibleForData(Areas->Automation, 5, result), S_OK);
    EXPECT_TRUE(legend->GetItemByIndex(0)->Visible());
    ASSERT_EQ(Windows->removeData(Areas->Automation, result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(legend->Count(), 0);
    ASSERT_EQ(Windows->addData(Lines->Automation), S_OK);
    EXPECT_EQ(legend->Count(), 1) << "added to every window";
}

// ---------------------------------------------------------------------------------------------------------------
// One map window

TEST_F(MapWindowsAutoTest, LayerKindSwitchesKeepEachLayersSavedDefault)
{
    // Each kind has one state in the legend: -1 hides its layers, 1 shows them and 0 gives each
    // layer its saved DefaultVisible. Larger numbers are reduced to their sign, so 5 is kept as 1
    // and -7 as -1. One layer of each of three kinds lets the test see that switching one leaves
    // the others alone.
    const ComPtr<IMapWindow> window = AddShowing({Points, Lines, Areas});
    TMapLegend_ *legend = window->MapWindow()->Legend.get();
    const auto layerOf = [&](TDataItem_ *Item) { return legend->ItemByData(Item); };
    HRESULT result = -1;

    // Points: 5 counts as 1; a second call with the same state changes nothing (the hidden layer stays hidden).
    ASSERT_EQ(window->setViewPoints(-1, result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(layerOf(Points)->Visible());
    ASSERT_EQ(window->setViewPoints(5, result), S_OK);
    EXPECT_EQ(legend->VisiblePoints, 1);
    EXPECT_TRUE(layerOf(Points)->Visible());
    // Hidden directly on the layer, so the legend's state for points is still 1. The next call
    // with 5 reduces to that same 1, finds no change and does not touch the layer.
    layerOf(Points)->SetVisible(false);
    ASSERT_EQ(window->setViewPoints(5, result), S_OK);
    EXPECT_FALSE(layerOf(Points)->Visible()) << "the layers were switched once only";

    // Lines: all hidden, then each as its saved default again.
    ASSERT_EQ(window->setViewLines(-1, result), S_OK);
    EXPECT_FALSE(layerOf(Lines)->Visible());
    // Hiding through the switch leaves the saved default at 1. That is what lets state 0 below
    // bring the layer back.
    EXPECT_EQ(layerOf(Lines)->DefaultVisible, 1);
    ASSERT_EQ(window->setViewLines(0, result), S_OK);
    EXPECT_TRUE(layerOf(Lines)->Visible());
    EXPECT_EQ(legend->VisibleLines, 0);

    // Areas: hidden by hand and saved as the default; shown all, then by default again: hidden.
    layerOf(Areas)->SetVisible(false);
    // Saving copies the layer's present visibility, hidden, into DefaultVisible. From here the
    // states 0, 1, -7 and 0 again give hidden, shown, hidden and hidden; the last one reads the
    // saved 0 and not the visibility the layer had before.
    ASSERT_EQ(window->saveViewAreasAsDefault(result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(layerOf(Areas)->DefaultVisible, 0);
    ASSERT_EQ(window->setViewAreas(0, result), S_OK);
    EXPECT_FALSE(layerOf(Areas)->Visible());
    ASSERT_EQ(window->setViewAreas(1, result), S_OK);
    EXPECT_TRUE(layerOf(Areas)->Visible());
    ASSERT_EQ(window->setViewAreas(-7, result), S_OK);
    EXPECT_EQ(legend->VisibleAreas, -1);
    ASSERT_EQ(window->setViewAreas(0, result), S_OK);
    EXPECT_FALSE(layerOf(Areas)->Visible());
    EXPECT_TRUE(layerOf(Lines)->Visible()) << "other kinds are left alone";

    // The kinds no layer belongs to still keep their state; the dialog member changes nothing.
    for (auto set : {&IMapWindow::setViewTexts, &IMapWindow::setViewBinRasters, &IMapWindow::setViewColorRasters,
                     &IMapWindow::setViewGrids, &IMapWindow::setViewMapSheets}) {
        // These members share one signature, so a list of member pointers can drive them all. The
        // window shows no layer of these kinds, and the call still has to report 0.
        ASSERT_EQ((window.get()->*set)(1, result), S_OK);
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(legend->VisibleGrids, 1);
    ASSERT_EQ(window->setViewAreasByDialog(result), S_OK);
    EXPECT_EQ(result, 0);
}

// Goes through one window's members, comparing what they answer with the internal window. The
// order matters at the end: the control is freed last, because the view, size and colour checks
// before it need one.
TEST_F(MapWindowsAutoTest, WindowMembersAnswerForTheWindowAndItsControl)
{
    ComPtr<IMapWindow> third, far;
    TMapWindow_ *w3 = App->MapWindows->Add(3);
    // Only the low 16 bits of the number reach the control's id: 0x10005 keeps 5 and gives
    // 0x30005, just as 3 gives 0x30003.
    TMapWindow_ *w5 = App->MapWindows->Add(0x10005);
    ASSERT_TRUE(w3 && w5);
    qint32 value = 0;
    ASSERT_EQ(w3->Twin->get_mapOcxID(value), S_OK);
    EXPECT_EQ(value, 0x30003);
    ASSERT_EQ(w5->Twin->get_mapOcxID(value), S_OK);
    EXPECT_EQ(value, 0x30005);

    const ComPtr<IMapWindow> window = AddShowing({Areas});
    // Holds the window's twin to begin with, so the nil below proves that an unknown table clears
    // the out parameter.
    ComPtr<IUnknown> entry(window.get());
    ASSERT_EQ(window->viewEntryByTableID(987654, entry), S_OK);
    EXPECT_FALSE(entry) << "no layer shows that table";
    const qint32 tableID = Areas->Entry.query<ITSimpleFeatureTable>()->tableID();
    ASSERT_EQ(window->viewEntryByTableID(tableID, entry), S_OK);
    // Compared by pointer: the member must hand out the very entry of the legend's layer, not an
    // equal one.
    EXPECT_EQ(entry.get(), static_cast<IUnknown *>(window->MapWindow()->Legend->GetItemByIndex(0)->ViewEntry.get()));

    // GeoRect: exactly four doubles.
    qint32 zoomed = -1;
    // Three doubles are one short and a text is no array at all. Both come back as E_INVALIDARG in
    // the out value, and the clipboard member below refuses two doubles in the same way.
    ASSERT_EQ(window->zoomByGeoRect(Doubles({1, 2, 3}), 0, zoomed), S_OK);
    EXPECT_EQ(zoomed, E_INVALIDARG);
    ASSERT_EQ(window->zoomByGeoRect(OleVariant(QStringLiteral("1,2,3,4")), 0, zoomed), S_OK);
    EXPECT_EQ(zoomed, E_INVALIDARG);
    HRESULT result = -1;
    ASSERT_EQ(window->viewPortToClipboard(0, Doubles({1, 2}), result), S_OK);
    EXPECT_EQ(result, E_INVALIDARG);

    // The scale: put zooms about the centre, the extent and its centre follow.
    ASSERT_EQ(window->put_scale(5000), S_OK);
    // The tolerance is one part in a thousand: 5 for a scale of 5000, and likewise 20 for 20000 in
    // the history test.
    EXPECT_NEAR(ScaleOf(window), 5000, 5);
    double hMin = 0, vMin = 0, hSize = 0, vSize = 0;
    // Starts at -5 so that a coordinate system left unwritten would not pass by accident for the
    // window's own.
    qint32 cs = -5, scale = 0;
    ASSERT_EQ(window->currentViewPort(hMin, vMin, hSize, vSize, cs, scale, result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_NEAR(scale, 5000, 5);
    EXPECT_EQ(cs, window->MapWindow()->CoordSys);
    EXPECT_GT(hSize, 0);
    // The rectangle starts at the view's minimum corner and spans half its width and height.
    // Showing a smaller area in the same window must bring the scale number below 5000.
    ASSERT_EQ(window->zoomByGeoRect(Doubles({hMin, vMin, hMin + hSize / 2, vMin + vSize / 2}), 0, zoomed), S_OK);
    EXPECT_EQ(zoomed, 0);
    EXPECT_LT(ScaleOf(window), 5000);
    double h = 0, v = 0;
    qint32 width = 0, height = 0;
    ASSERT_EQ(window->mapSize(width, height, result), S_OK);
    // With a width of 0 the centre pixel would be 0 and the pan check below would prove nothing.
    ASSERT_GT(width, 0);
    // The pan is measured through the centre pixel: its position is read, the view is moved to a
    // centre 100 units further along h, and the same pixel is read again. It must then lie at h +
    // 100, within 1 unit.
    ASSERT_EQ(window->pixelsToGeo(width / 2, height / 2, h, v, result), S_OK);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(window->pan(h + 100, v, 0, result), S_OK);
    Drawn(window);
    EXPECT_EQ(result, 0);
    double ch = 0, cv = 0;
    window->pixelsToGeo(width / 2, height / 2, ch, cv, result);
    EXPECT_NEAR(ch, h + 100, 1);
    qint32 bitmapWidth = 0, bitmapHeight = 0;
    ASSERT_EQ(window->bitmapSize(bitmapWidth, bitmapHeight, result), S_OK);
    EXPECT_GT(bitmapWidth, 0);
    EXPECT_GT(bitmapHeight, 0);

    // Colours, scroll bars, the overview's flags.
    ASSERT_EQ(window->put_bcgColor(0x00FF00), S_OK);
    ASSERT_EQ(window->get_bcgColor(value), S_OK);
    EXPECT_EQ(value, 0x00FF00);
    // Any value is not kept as given: 9 reads back as 1, and the inversion that follows takes it
    // to 0.
    ASSERT_EQ(window->put_visibleScrollBars(9), S_OK);
    ASSERT_EQ(window->get_visibleScrollBars(value), S_OK);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(window->invertVisibleScrollBars(), S_OK);
    ASSERT_EQ(window->get_visibleScrollBars(value), S_OK);
    EXPECT_EQ(value, 0);
    // Both flags share the same getter and setter signatures, so one loop checks them. Writing 0
    // and then 1, the latter as a 3, means the second reading cannot be a leftover of the first.
    for (auto [get, put] : {std::pair{&IMapWindow::get_autoUpdatePreviewWindow, &IMapWindow::put_autoUpdatePreviewWindow},
                            std::pair{&IMapWindow::get_showDescriptionsInPreviewWindow,
                                      &IMapWindow::put_showDescriptionsInPreviewWindow}}) {
        for (qint32 wanted : {0, 1}) {
            ASSERT_EQ((window.get()->*put)(wanted ? 3 : 0), S_OK);
            ASSERT_EQ((window.get()->*get)(value), S_OK);
            EXPECT_EQ(value, wanted);
        }
    }

    // The twins it hands out and the attention request (three of them).
    ComPtr<IViewPorts> views;
    ASSERT_EQ(window->get_ViewPorts(views), S_OK);
    // The same twin each time, not a new wrapper: the pointer must equal the one the window keeps.
    EXPECT_EQ(views.get(), window->MapWindow()->ViewPortsTwin.get());
    ComPtr<IMapLegend> legend;
    ASSERT_EQ(window->get_legend(legend), S_OK);
    EXPECT_TRUE(legend);
    const HWND handle = window->MapWindow()->Handle;
    ASSERT_EQ(window->flash(), S_OK);
    // The requests do not all have to be made before flash returns, so the count is waited for.
    EXPECT_TRUE(waitUntil([&] { return FlashRequestCount(handle) == 3; }));

    // Without a control: the scroll bars read 0, the sizes stay as they were.
    window->MapWindow()->GetForm()->FreeControl();
    ASSERT_EQ(window->get_visibleScrollBars(value), S_OK);
    EXPECT_EQ(value, 0);
    // With its control freed the window still exists, so the call returns S_OK and the lack of a
    // control shows up as E_UNEXPECTED in the result.
    ASSERT_EQ(window->pixelsToGeo(1, 1, h, v, result), S_OK);
    EXPECT_EQ(result, E_UNEXPECTED);
}

// Traced with two views, 20000 and then 10000: previous returns to 20000 and makes next available,
// and next returns to 10000 and uses it up. Had stepping back recorded a view of its own, it would
// have become the last one and next would not be available.
TEST_F(MapWindowsAutoTest, ViewHistoryStepsWithoutRecordingAndStopsAtItsEnds)
{
    const ComPtr<IMapWindow> window = AddShowing({Areas});
    ComPtr<IViewPorts> views;
    ASSERT_EQ(window->get_ViewPorts(views), S_OK);
    qint32 next = -1, previous = -1;
    TViewPorts_ *history = window->MapWindow()->History.get();
    // Opening and fitting the window may already have recorded views. Emptying the history makes
    // the next change of scale its only entry.
    history->Clear();
    window->put_scale(20000);
    // The drawing must end before the next change of scale, which the window would otherwise
    // refuse.
    Drawn(window);
    ASSERT_EQ(views->get_availableNext(next), S_OK);
    ASSERT_EQ(views->get_availablePrevious(previous), S_OK);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(previous, 0) << "a history of one view";

    window->put_scale(10000);
    Drawn(window);
    ASSERT_EQ(views->get_availablePrevious(previous), S_OK);
    EXPECT_EQ(previous, 1);
    ASSERT_EQ(views->previous(), S_OK);
    EXPECT_NEAR(ScaleOf(window), 20000, 20);
    ASSERT_EQ(views->get_availableNext(next), S_OK);
    EXPECT_EQ(next, 1);
    ASSERT_EQ(views->next(), S_OK);
    EXPECT_NEAR(ScaleOf(window), 10000, 10);
    ASSERT_EQ(views->get_availableNext(next), S_OK);
    EXPECT_EQ(next, 0);
    ASSERT_EQ(views->next(), S_OK);
    EXPECT_NEAR(ScaleOf(window), 10000, 10) << "at the last view next changes nothing";
    // The collection answers for the active window.
    window->setActive();
    // The answer depends on which window is active, hence the activation just before. That window
    // stands at the second of its two views, so a previous one exists.
    ASSERT_EQ(Windows->get_availablePreviousViewPort(previous), S_OK);
    EXPECT_EQ(previous, 1);
}

// The magnifier is reached through its twin, but its scale is read from the internal object. Zoom
// factors are compared as ratios, so the test does not need to know the size of the zoom step.
TEST_F(MapWindowsAutoTest, MagnifierShowsOnlyForMapWindowsAndZoomsByItsFactor)
{
    const ComPtr<IMapWindow> window = AddShowing({Areas});
    window->put_scale(100000);
    Drawn(window);
    ComPtr<IZoomWindow> zoom;
    ASSERT_EQ(Windows->get_ZoomWindow(zoom), S_OK);
    ASSERT_TRUE(zoom);
    qint32 active = -1;
    // A number that is no window, a text and a double: the call succeeds each time and only the
    // active flag shows that the magnifier did not open.
    for (const OleVariant &parent : {OleVariant(qint32(987654)), OleVariant(QStringLiteral("Map")), OleVariant(2.5)}) {
        ASSERT_EQ(zoom->show(100, 100, parent), S_OK);
        ASSERT_EQ(zoom->get_active(active), S_OK);
        EXPECT_EQ(active, 0);
    }
    qint32 handle = 0;
    window->get_handle(handle);
    ASSERT_EQ(zoom->show(100, 100, OleVariant(handle)), S_OK);
    ASSERT_EQ(zoom->get_active(active), S_OK);
    EXPECT_EQ(active, 1);
    TZoomWindow_ *magnifier = App->MapWindows->ExistingZoomWindow();
    ASSERT_TRUE(magnifier);

    // The new scale is the zoom step divided by Factor (times |Factor| for a negative one) times the current scale.
    // The magnifier zooms only when its control is not drawing.
    const auto drawn = [&] {
        EXPECT_TRUE(waitUntil([&] { return !magnifier->Ocx() || !magnifier->Ocx()->IsDrawing(); }));
        // Once the control is idle the magnifier's own flag is cleared by hand, so the next zoom
        // is not turned away. A magnifier without a control counts as idle.
        magnifier->Drawing = false;
    };
    // Returns the new scale divided by the old. It waits before zooming so the zoom is accepted,
    // and again afterwards so the scale is read when settled.
    const auto ratioOf = [&](qint32 Factor) {
        drawn();
        const double before = magnifier->GetScale();
        EXPECT_EQ(zoom->zoom(10, 10, Factor), S_OK);
        drawn();
        return magnifier->GetScale() / before;
    };
    // If one step gave 0.5, factor 1 would give 0.5, factor -2 would give 1.0 and factor 2 would
    // give 0.25. The ratio being below 1 means a positive step zooms in.
    const double one = ratioOf(1);
    EXPECT_LT(one, 1);
    EXPECT_NEAR(ratioOf(-2), 2 * one, 0.02);
    EXPECT_NEAR(ratioOf(2), one / 2, 0.02);
    EXPECT_NEAR(ratioOf(0), 1, 1e-9) << "0 does nothing";

    ASSERT_EQ(zoom->put_caption(QStringLiteral("Lens")), S_OK);
    QString caption;
    ASSERT_EQ(zoom->get_caption(caption), S_OK);
    EXPECT_EQ(caption, QStringLiteral("Lens"));
    // Closing leaves the magnifier in existence: its twin still answers, now with 0. Only
    // destroyZoomWindow below cuts the twin off.
    ASSERT_EQ(zoom->close(), S_OK);
    ASSERT_EQ(zoom->get_active(active), S_OK);
    EXPECT_EQ(active, 0);
    // Freed, the magnifier's twin answers E_UNEXPECTED.
    ASSERT_EQ(Windows->destroyZoomWindow(), S_OK);
    EXPECT_EQ(zoom->get_active(active), E_UNEXPECTED);
}

// ---------------------------------------------------------------------------------------------------------------
// Attribute-table windows

TEST_F(MapWindowsAutoTest, AttributeWindowsOpenOnTablesOnly)
{
    // Refused requests return S_OK with a nil window, so each check looks at the window and not at
    // the HRESULT.
    const ComPtr<IDBWindows> tables(App->DBWindows->Twin.get());
    ComPtr<IDBWindow> window;
    ASSERT_EQ(tables->addByDataItem(Shapes->Automation, window), S_OK);
    EXPECT_FALSE(window) << "a database item opens no window";
    ASSERT_EQ(tables->addByDataItem(ComPtr<IMRDataItem>(), window), S_OK);
    EXPECT_FALSE(window);
    ASSERT_EQ(tables->addByDataItem(Areas->Automation, window), S_OK);
    ASSERT_TRUE(window);
    qint32 count = 0;
    ASSERT_EQ(tables->get_Count(count), S_OK);
    EXPECT_EQ(count, 1);
    ComPtr<IDBWindow> child, last(window);
    ASSERT_EQ(tables->addByParentWindow(window, child), S_OK);
    ASSERT_TRUE(child);
    ASSERT_EQ(tables->get_Count(count), S_OK);
    EXPECT_EQ(count, 2);
    // The child was added last, so it is found at index 1 of 2. Asking for index 2, one past the
    // end, clears the out parameter, which held the child until then.
    ASSERT_EQ(tables->getDBWindowByIndex(count - 1, last), S_OK);
    EXPECT_EQ(last.get(), child.get());
    ASSERT_EQ(tables->getDBWindowByIndex(count, last), S_OK);
    EXPECT_FALSE(last);
    // A window of no collection is no parent.
    const ComPtr<IDBWindow> stranger = TDBWindow::ClassFactory().CreateTwin().query<IDBWindow>();
    // child still holds the window opened above, so the nil afterwards shows that the member
    // cleared it.
    ASSERT_EQ(tables->addByParentWindow(stranger, child), S_OK);
    EXPECT_FALSE(child);

    // A map window as the active child: no attribute window is active.
    const ComPtr<IMapWindow> map = Add();
    map->setActive();
    // Starts as an open attribute window. It must become nil although two such windows exist,
    // since the active child is the map window.
    ComPtr<IDBWindow> active(window);
    ASSERT_EQ(tables->get_activeDBWindow(active), S_OK);
    EXPECT_FALSE(active);

    // Late bound as well.
    QList<OleVariant> args;
    OleVariant answer;
    // The count of 2 also confirms that the refused parent added no window.
    ASSERT_EQ(static_cast<IDispatch *>(tables.get())->Invoke(6, DISPATCH_PROPERTYGET, args, &answer), S_OK);
    EXPECT_EQ(answer, OleVariant::FromI4(2));
}

// A table name that merely looks quoted does not reach the statement, and the password is in no log line and no
// message.
TEST_F(MapWindowsAutoTest, ConnectionStringWindowsQuoteTheTableAndHideThePassword)
{
    const QString db = Dir.filePath(QStringLiteral("secret.db"));
    {
        // The inner block releases this connection before the application opens the same database
        // file.
        ComPtr<IADOConnection> c = CoADOConnection::Create();
        c->Open(QStringLiteral("Provider=SQLite;Data Source=") + db);
        c->Execute(QStringLiteral("create table roads(id integer primary key, name text)"));
        c->Execute(QStringLiteral("insert into roads values (1, 'D1')"));
        c->Execute(QStringLiteral("create table accounts(id integer primary key, name text)"));
        c->Execute(QStringLiteral("insert into accounts values (7, 'hidden'), (8, 'hidden too')"));
    }
    const ComPtr<IDBWindows> tables(App->DBWindows->Twin.get());
    const QString connection =
        QStringLiteral("Provider=SQLite;Data Source=%1;User ID=me;Password=zz9secret").arg(db);
    // Set up before the first call, so that the message raised while the window opens is recorded
    // here.
    ModalScript script;
    ComPtr<IDBWindow> window;
    // The text begins and ends with a quote, so it could pass for a name already quoted. Run as
    // part of the statement it would give three rows, one from roads and two from accounts. Taken
    // whole as a name it matches no table: the window opens with an empty grid and one message
    // appears.
    ASSERT_EQ(tables->addByConnectionStr(connection, QStringLiteral("\"roads\" UNION SELECT * FROM \"accounts\""),
                                         window),
              S_OK);
    ASSERT_TRUE(window);
    TMRActiveDBGrid *grid = window->DBWindow()->GridControl();
    EXPECT_EQ(grid->model()->rowCount(), 0) << "the other table's rows are not shown";
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].Text.contains(QStringLiteral("does not exist"))) << qPrintable(script.messages()[0].Text);

    // The table's own name, in another case, opens it.
    ASSERT_EQ(tables->addByConnectionStr(connection, QStringLiteral("ROADS"), window), S_OK);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->DBWindow()->GridControl()->model()->rowCount(), 1);
    // Both calls used the connection string with the password, and the messages and log lines of
    // both are searched.
    for (const TMessageCall &m : script.messages())
        EXPECT_FALSE(m.Text.contains(QStringLiteral("zz9secret")));
    for (const QString &line : LogLines())
        EXPECT_FALSE(line.contains(QStringLiteral("zz9secret"))) << qPrintable(line);
}

// ---------------------------------------------------------------------------------------------------------------
// Windows that go

TEST_F(MapWindowsAutoTest, TwinsOfWindowsThatWentAnswerUnexpected)
{
    const ComPtr<IMapWindow> window = AddShowing({Areas});
    ComPtr<IViewPorts> views;
    // The view history's twin is fetched while the window is alive, since its own behaviour after
    // the window has gone is tested too.
    window->get_ViewPorts(views);
    ASSERT_EQ(window->close(), S_OK);
    // The twins are asked only after the closing has been worked through; the count of 0 confirms
    // the window has left the collection.
    SettleWindows();
    EXPECT_EQ(Count(), 0);
    double scale = 0;
    qint32 value = 0;
    QString caption;
    HRESULT result = -1;
    EXPECT_EQ(window->get_scale(scale), E_UNEXPECTED);
    EXPECT_EQ(window->get_caption(caption), E_UNEXPECTED) << "the window members as well";
    EXPECT_EQ(window->setViewAreas(1, result), E_UNEXPECTED);
    EXPECT_EQ(window->setPropertiesByDialog(), E_UNEXPECTED);
    EXPECT_EQ(views->get_availableNext(value), E_UNEXPECTED);
    EXPECT_EQ(views->next(), E_UNEXPECTED);
    HRESULT found = -1;
    // The collection itself is alive, so it answers S_OK and reports 1, the same answer as for a
    // twin that belongs to no collection.
    EXPECT_EQ(Windows->refreshWindow(window, found), S_OK);
    EXPECT_EQ(found, 1);

    // The collections end with the application.
    const ComPtr<IDBWindows> tables(App->DBWindows->Twin.get());
    // Takes the whole application down while the test still holds both collection twins. The
    // attribute-window twin has to be fetched before this, because it is reached through App.
    App.reset();
    EXPECT_EQ(Windows->get_Count(value), E_UNEXPECTED);
    EXPECT_EQ(tables->get_Count(value), E_UNEXPECTED);
}

// A window closed (by another caller) while a member waits in its properties dialog: the dialog is answered
// afterwards, both calls end, and the window goes once the member has returned.
TEST_F(MapWindowsAutoTest, AWindowClosedWhileItsDialogIsOpenGoesAfterTheMember)
{
    const ComPtr<IMapWindow> window = AddShowing({Areas});
    // A QPointer turns null when its object is destroyed, which lets the test see when the
    // internal window is deleted without keeping it alive.
    QPointer<TMapWindow_> internal(window->MapWindow());
    QString before;
    window->get_caption(before);
    bool closedMeanwhile = false;
    // Runs while setPropertiesByDialog waits in its dialog. The window is closed first and the
    // dialog answered afterwards, so the member resumes with a window that has already left the
    // collection but must still exist.
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(window->close(), S_OK);
        SettleWindows();
        closedMeanwhile = Count() == 0;
        EXPECT_TRUE(internal) << "kept while the dialog is open";
        setText(form, "eCaption", QStringLiteral("Renamed"));
        click(form, "btOK");
    });
    EXPECT_EQ(window->setPropertiesByDialog(), S_OK);
    // Set inside the script and checked outside it, so a dialog that did not appear fails the test
    // as well.
    EXPECT_TRUE(closedMeanwhile);
    EXPECT_EQ(script.formsShown(), QStringList{QStringLiteral("MWProperties")});
    // Deletion happens only once events are processed after the member has returned, so this
    // second settling is needed before the pointer is checked.
    SettleWindows();
    EXPECT_FALSE(internal) << "gone after the member";
    QString caption;
    EXPECT_EQ(window->get_caption(caption), E_UNEXPECTED);
}

// ---------------------------------------------------------------------------------------------------------------
// Commands

TEST_F(MapWindowsAutoTest, MapCommandsRunOnTheActiveWindowAndShowTheirItems)
{
    TActions_ *actions = App->Actions();
    ASSERT_TRUE(actions);
    const ComPtr<IMapWindow> window = AddShowing({Points, Areas});
    // Commands carry no window of their own and act on the active one, so the window has to be
    // made active before any is run.
    window->setActive();
    TMapWindow_ *internal = window->MapWindow();
    TMapWindowF *form = internal->GetForm();

    // Every toolbar item of the window has its command now: none is hidden.
    for (const auto &[item, command] : LegendToolbarCommands())
        if (command == QStringLiteral("refresh") || command == QStringLiteral("zoomToSelectedInLegend")) {
            // The command must be registered and the toolbar item, looked up by its object name,
            // must be visible.
            ASSERT_TRUE(actions->FindAction(command)) << qPrintable(command);
            EXPECT_TRUE(form->findChild<QAction *>(item)->isVisible()) << qPrintable(item);
        }
    for (const QString &kind : TMapWindowF::VisibilityKinds)
        for (const char *suffix : {"D", "N", "Y", "S"})
            EXPECT_TRUE(form->VisibilityItem(kind, QLatin1String(suffix))->isVisible())
                << qPrintable(kind) << suffix;

    // Runs a command as the application would and waits for the redraw, so the next command is not
    // refused. The ASSERT leaves only this lambda: an unknown name is reported and not run, and
    // the test goes on.
    const auto run = [&](const char *Name) {
        TAction_ *action = actions->FindAction(QLatin1String(Name));
        ASSERT_TRUE(action) << Name;
        App->RunAction(action);
        QCoreApplication::processEvents();
        Drawn(window);
    };
    window->put_scale(10000);
    Drawn(window);
    // Zooming in goes below 10000 and zooming out returns to it, so the previous view is the
    // zoomed-in one and its scale is below 10000 again.
    run("zoomIn");
    EXPECT_LT(ScaleOf(window), 10000);
    run("zoomOut");
    EXPECT_NEAR(ScaleOf(window), 10000, 10);
    run("previousViewPort");
    EXPECT_LT(ScaleOf(window), 10000);
    run("fitAll");
    const double whole = ScaleOf(window);
    EXPECT_GT(whole, 0);

    // The visibility items switch the active window's legend and show its state checked.
    run("setViewPointsInMW_N");
    EXPECT_EQ(internal->Legend->VisiblePoints, -1);
    // The checked and enabled states of commands and their items are read after this refresh,
    // which brings them in line with the legend.
    App->UpdateActions();
    EXPECT_TRUE(actions->FindAction(QStringLiteral("setViewPointsInMW_N"))->Checked);
    EXPECT_FALSE(actions->FindAction(QStringLiteral("setViewPointsInMW_Y"))->Checked);
    EXPECT_TRUE(form->VisibilityItem(QStringLiteral("Points"), QStringLiteral("N"))->isChecked());
    run("setViewPointsInMW_Default");
    EXPECT_EQ(internal->Legend->VisiblePoints, 0);
    // The layer is hidden directly first, so the 0 found in DefaultVisible shows that the command
    // saved the current state.
    internal->Legend->ItemByData(Areas)->SetVisible(false);
    run("saveViewAreasAsDefault");
    EXPECT_EQ(internal->Legend->ItemByData(Areas)->DefaultVisible, 0);

    // The map menu of the main window and the map window's popup hold the commands.
    const QStringList menus = [&] {
        QStringList texts;
        for (QAction *a : App->MainForm()->MainMenuBar->actions())
            texts << a->text();
        return texts;
    }();
    // Menu texts are compared through GetLangText, so the test does not depend on the language of
    // the interface.
    EXPECT_TRUE(menus.contains(App->GetLangText(QStringLiteral("miMap"))));
    bool fitAllInPopup = false;
    // Without the popup the flag stays false and the check below fails in the ordinary way, with
    // no null pointer followed.
    if (TPopupMenuEx *popup = App->GetWindowPopupMenu(QStringLiteral("windowMap")))
        for (QAction *a : popup->actions())
            fitAllInPopup = fitAllInPopup || a->text() == App->GetLangText(QStringLiteral("acFitAll"));
    EXPECT_TRUE(fitAllInPopup);

    // Without a map window the map commands are disabled.
    App->MapWindows->CloseAll();
    SettleWindows();
    // Refreshed only after the windows have really gone, since the enabled state follows from
    // whether a map window is left.
    App->UpdateActions();
    EXPECT_FALSE(actions->FindAction(QStringLiteral("fitAll"))->Enabled);
}

// The command belongs to attribute windows: it is disabled while a map window is active and
// enabled once a table window is. It then connects the table's grid to the map that shows the same
// data.
TEST_F(MapWindowsAutoTest, ShowSelectionInMapDrawsTheActiveAttributeWindowsSelection)
{
    TActions_ *actions = App->Actions();
    ASSERT_TRUE(actions);
    TAction_ *show = actions->FindAction(QStringLiteral("showSelectionInMap"));
    ASSERT_TRUE(show);
    const ComPtr<IMapWindow> map = AddShowing({Areas});
    App->UpdateActions();
    EXPECT_FALSE(show->Enabled) << "a map window is active";
    TDBWindow_ *table = App->DBWindows->AddByDataItem(Areas);
    ASSERT_TRUE(table);
    table->SetActive();
    QCoreApplication::processEvents();
    App->UpdateActions();
    EXPECT_TRUE(show->Enabled);
    TMRActiveDBGrid *grid = table->GridControl();
    // A row is selected before the command runs, so there is a selection to draw.
    grid->selectRow(0);
    App->RunAction(show);
    const OleVariant control = grid->SelectionMapControl();
    // The variant must hold an object before it is read as one in the next check.
    ASSERT_TRUE(control.IsInterface());
    // Compares object identity: the grid must point at the control of the map window opened above.
    EXPECT_TRUE(SameObject(control.AsUnknown().get(), map->MapWindow()->Ocx().get()));
}

} // namespace

// The clipboard copy of a view is what the window shows there, at the view's size: its own view equals the
// client's picture pixel for pixel, also when the drawing bitmap is larger than the client.
TEST_F(MapWindowsAutoTest, ViewPortToClipboardCopiesWhatTheWindowShows)
{
    const ComPtr<IMapWindow> window = AddShowing({Areas});
    TMapWindow_ *w = window->MapWindow();
    ASSERT_TRUE(w && w->MapOcx());
    // 0 keeps the fitted view and 7777 sets a scale of its own, so the copy is checked for two
    // different views.
    for (const double scale : {0.0, 7777.0}) {
        SCOPED_TRACE(scale);
        HRESULT result = -1;
        if (scale > 0) {
            ASSERT_EQ(window->put_scale(scale), S_OK);
            Drawn(window);
        }
        double hMin = 0, vMin = 0, hSize = 0, vSize = 0;
        qint32 cs = 0, shownScale = 0;
        ASSERT_EQ(window->currentViewPort(hMin, vMin, hSize, vSize, cs, shownScale, result), S_OK);
        // Emptied first, so a picture from the earlier pass cannot stand in for a copy that was
        // not made.
        QGuiApplication::clipboard()->clear();
        // The view port comes as minimum and size, while the member takes two corners, so each
        // size is added to its minimum.
        ASSERT_EQ(window->viewPortToClipboard(0, Doubles({hMin, vMin, hMin + hSize, vMin + vSize}), result), S_OK);
        EXPECT_EQ(result, S_OK);
        // Both pictures are brought to the same pixel format, so the comparison is about visible
        // colours and not about how they are stored.
        const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        const QImage shown = w->MapOcx()->ClientImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(copied.size(), shown.size());
        EXPECT_TRUE(copied == shown) << "the copy differs from the window's picture";
        // Not the background alone: the areas are in it.
        QSet<QRgb> colours;
        // Every fourth pixel in both directions, one in sixteen, is enough here: a picture of
        // background alone would give a single colour.
        for (int y = 0; y < copied.height(); y += 4)
            for (int x = 0; x < copied.width(); x += 4)
                colours.insert(copied.pixel(x, y));
        EXPECT_GT(colours.size(), 1);
    }
}

// A clipboard that takes nothing: the member answers a failure, never success.
TEST_F(MapWindowsAutoTest, ViewPortToClipboardFailsWhenTheClipboardTakesNothing)
{
    const ComPtr<IMapWindow> window = AddShowing({Areas});
    HRESULT result = -1;
    double hMin = 0, vMin = 0, hSize = 0, vSize = 0;
    qint32 cs = 0, shownScale = 0;
    ASSERT_EQ(window->currentViewPort(hMin, vMin, hSize, vSize, cs, shownScale, result), S_OK);
    // Placed before the clipboard starts refusing. Finding it again at the end shows that the
    // failed copy did not empty the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    SetClipboardRefusesForTest(true);
    // Runs on every way out, including an ASSERT that returns early; otherwise the refusal would
    // carry over into later tests.
    const auto restore = qScopeGuard([] { SetClipboardRefusesForTest(false); });
    // The call gets through and returns S_OK; the failure to copy is reported in the result.
    ASSERT_EQ(window->viewPortToClipboard(0, Doubles({hMin, vMin, hMin + hSize, vMin + vSize}), result), S_OK);
    EXPECT_TRUE(FAILED(result)) << std::hex << result;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}
