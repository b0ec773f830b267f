// The shell and the map-window tools over a started application, as clients call them: window lists in every
// argument form, the checked settings of windows and projects, data item IDs and the openers, the view history of
// zooms, the special pan's state and cursor; and the shell over the bus with mirelctl.
#include "../app/FeatureSource.h"
#include "../app/StartedAppTest.h"

#include "BusAppFixture.h"
#include "../automation/BusTestSupport.h"
#include "app/uApplicationObjects.h"
#include "automation/uAutoServer.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uMRShell.h"
#include "automation/uMapWindowAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "project/uViewPorts.h"
#include "outside/uMirelBlock.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "support/DataFixtures.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// The fixture runs the shell inside the test process, so a test can call a shell member and then
// look at the same windows, settings and nodes directly through App. The shell calls used here
// report twice: the returned HRESULT tells whether the call itself went through, and the result
// argument carries the member's own code. A refused value therefore usually shows as S_OK together
// with an error in result, which is why both are checked.
class ShellAutoTest : public StartedAppTest {
protected:
    // Created anew for each test and released in TearDown before the application goes.
    ComPtr<TMRShell> Shell;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartWithoutMapWindows();
        // AppObject is a plain pointer without ownership. It can be taken only once the
        // application has been started, and it has to be cleared before the base class takes the
        // application down.
        AppObject = App.get();
        Shell = ComPtr<TMRShell>(new TMRShell);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the shell goes first, while the application and the global pointer
        // to it are still there, then the pointer, then the base fixture.
        Shell = nullptr;
        AppObject = nullptr;
        StartedAppTest::TearDown();
    }

    // A new window's number.
    qint32 NewWindow()
    {
        qint32 number = 0;
        // Starting at -1 makes a call that never writes its result fail the comparison with 0
        // below.
        HRESULT result = -1;
        EXPECT_EQ(Shell->mapWindows_add2(number, result), S_OK);
        EXPECT_EQ(result, 0);
        // Lets the events queued by the window's creation run before the test goes on with the
        // number.
        QCoreApplication::processEvents();
        return number;
    }
    TMapWindow_ *WindowOf(qint32 Number) const
    {
        // A window's number is not its position in the collection, so the windows are searched one
        // by one. An unknown number gives nullptr, and callers assert the pointer before they use
        // it.
        for (int i = 0; i < App->MapWindows->Count(); ++i)
            if (App->MapWindows->Items(i)->Number() == Number)
                return App->MapWindows->Items(i);
        return nullptr;
    }
    static void ShellDrawn(TMapWindow_ *Window)
    {
        // A null window is passed over without a failure, so the caller has to check the pointer
        // itself. Otherwise the wait ends once Drawing is clear.
        if (Window) {
            EXPECT_TRUE(WaitUntil([&] { return !Window->Drawing; }));
        }
    }
    static OleVariant NumberArray(const QList<qint32> &Numbers)
    {
        // The upper bound is inclusive: three numbers give the bounds 0 to 2. The elements are
        // integers, in contrast to the string array among the refused forms.
        OleVariant array = OleVariant::CreateArray(0, qint32(Numbers.size()) - 1, varInteger);
        for (int i = 0; i < Numbers.size(); ++i)
            array.PutElement(i, OleVariant(Numbers[i]));
        return array;
    }
    // A native block folder with an area table.
    QString AreaBlock(const QString &Name)
    {
        // The name becomes both the folder's name and the block's own, so "one" makes one.blk in
        // the test's directory. Two blocks in one test need different names.
        const QString folder = Dir.filePath(Name + QStringLiteral(".blk"));
        CreateMirelBlock(folder, {1001, Name});
        CreateBlockTable(folder, 'P', 3, {});
        return folder;
    }
};

// The argument forms a shell member refuses: wrong variant types, nil interfaces, objects that are no window.
QList<OleVariant> ShellWrongWindowForms()
{
    // An array is an accepted form, but only with number elements. This one has the right shape
    // and the wrong element type.
    OleVariant texts = OleVariant::FromStringList({QStringLiteral("1")});
    // The text "1" and the floating-point 1.0 could both be converted to a window number; they are
    // listed because no such conversion may happen. The list is used for single windows, window
    // lists and data items alike, so an entry added here has to be wrong for all three.
    return {OleVariant(QStringLiteral("1")), OleVariant(1.0), OleVariant(), OleVariant::Null(), texts,
            OleVariant::FromDispatch(nullptr), OleVariant::FromUnknown(nullptr)};
}

} // namespace

TEST_F(ShellAutoTest, WindowListsResolveEveryFormAndRefuseTheRest)
{
    HRESULT result = -1;
    // No window: the active one (0) and all of them (-1) name nothing.
    EXPECT_EQ(Shell->mapWindows_refresh(OleVariant(0), result), S_OK);
    EXPECT_EQ(result, SHELL_E_NOWINDOWS);
    EXPECT_EQ(Shell->mapWindows_refresh(OleVariant(-1), result), S_OK);
    // The argument is well formed and merely finds nothing, so the code is SHELL_E_NOWINDOWS and
    // not E_INVALIDARG.
    EXPECT_EQ(result, SHELL_E_NOWINDOWS);
    qint32 id = -1;
    EXPECT_EQ(Shell->mapWindows_activeMapWindowID(id, result), S_OK);
    // Asking for the active window's ID has a code of its own, different from the one for an empty
    // window list.
    EXPECT_EQ(result, SHELL_E_NOACTIVEWINDOW);

    // The order of creation matters below: the three windows take the indexes 0, 1 and 2 in the
    // collection.
    const qint32 first = NewWindow(), second = NewWindow(), third = NewWindow();
    ASSERT_TRUE(WindowOf(first) && WindowOf(second) && WindowOf(third));
    qint32 count = 0;
    EXPECT_EQ(Shell->mapWindows_count(count, result), S_OK);
    EXPECT_EQ(count, 3);
    // Indexes count from 0, so 1 names the second window.
    EXPECT_EQ(Shell->mapWindows_mapWindowID(1, id, result), S_OK);
    EXPECT_EQ(id, second);
    // An index outside the list fails the call; RetValue keeps E_INVALIDARG.
    ComPtr<IMapWindow> twin;
    // Three windows have the indexes 0 to 2, which makes 3 the first one outside.
    EXPECT_TRUE(FAILED(Shell->mapWindows_mapWindow(3, twin, result)));
    EXPECT_EQ(result, E_INVALIDARG);
    EXPECT_EQ(Shell->mapWindows_mapWindow(0, twin, result), S_OK);
    // The pointers are compared: the shell hands out the window's own twin, not another object for
    // the same window.
    EXPECT_EQ(twin.get(), WindowOf(first)->Twin.get());

    EXPECT_EQ(Shell->mapWindows_refresh(OleVariant(-1), result), S_OK);
    EXPECT_EQ(result, 0);
    // Two existing numbers and an unknown one: the two are handled.
    EXPECT_EQ(Shell->mapWindows_refresh(NumberArray({first, third, 999}), result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Shell->mapWindows_minimize(NumberArray({first, third, 999}), result), S_OK);
    EXPECT_EQ(result, 0);
    // State 1 is minimized and 0 is normal. The second window was not in the list and has to keep
    // 0, which shows that the call touches only the windows named.
    EXPECT_EQ(WindowOf(first)->GetWindowState(), 1);
    EXPECT_EQ(WindowOf(second)->GetWindowState(), 0);
    EXPECT_EQ(WindowOf(third)->GetWindowState(), 1);
    // A window's own dispatch interface serves as a list of one, so only the first window comes
    // back to normal.
    EXPECT_EQ(Shell->mapWindows_restore(OleVariant::FromDispatch(WindowOf(first)->Twin.query<IDispatch>()), result),
              S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(WindowOf(first)->GetWindowState(), 0);
    // Unknown numbers only: no window.
    EXPECT_EQ(Shell->mapWindows_refresh(NumberArray({998, 999}), result), S_OK);
    EXPECT_EQ(result, SHELL_E_NOWINDOWS);
    EXPECT_EQ(Shell->mapWindows_refresh(OleVariant(777), result), S_OK);
    EXPECT_EQ(result, SHELL_E_NOWINDOWS);

    // A single window: 0 is no window there; a twin of no collection is none either.
    double scale = -1;
    // In the list calls 0 stands for the active window. A member for a single window refuses it
    // even though windows are open.
    EXPECT_EQ(Shell->mapWindow_scale(OleVariant(0), scale, result), S_OK);
    EXPECT_EQ(result, E_INVALIDARG);
    // An unsigned integer variant is accepted as a number just like a signed one.
    EXPECT_EQ(Shell->mapWindow_scale(OleVariant::FromUI4(quint32(second)), scale, result), S_OK);
    EXPECT_EQ(result, 0);
    // This twin has the right interface but was made straight from the class factory, so no window
    // of the collection owns it. Having the type is not enough; the object must be found among the
    // open windows.
    const ComPtr<IDispatch> stranger = TMapWindow::ClassFactory().CreateTwin().query<IDispatch>();
    EXPECT_EQ(Shell->mapWindow_scale(OleVariant::FromDispatch(stranger), scale, result), S_OK);
    EXPECT_EQ(result, E_INVALIDARG);
    // Each wrong form goes through a single-window member and a list member, since both have to
    // refuse it with E_INVALIDARG. DebugText names the form that failed.
    for (const OleVariant &wrong : ShellWrongWindowForms()) {
        EXPECT_EQ(Shell->mapWindow_scale(wrong, scale, result), S_OK);
        EXPECT_EQ(result, E_INVALIDARG) << qPrintable(wrong.DebugText());
        EXPECT_EQ(Shell->mapWindows_refresh(wrong, result), S_OK);
        EXPECT_EQ(result, E_INVALIDARG) << qPrintable(wrong.DebugText());
    }

    // Closing a list of windows.
    EXPECT_EQ(Shell->mapWindows_close(NumberArray({second, third}), result), S_OK);
    EXPECT_EQ(result, 0);
    // The close may not be complete when the call returns, so the windows settle before they are
    // counted.
    SettleWindows();
    EXPECT_EQ(App->MapWindows->Count(), 1);
    EXPECT_EQ(Shell->mapWindows_mapWindowID(0, id, result), S_OK);
    EXPECT_EQ(result, 0);
    // The window that was not in the list remains and is now found at index 0.
    EXPECT_EQ(id, first);
}

TEST_F(ShellAutoTest, ValuesOutOfRangeChangeNothing)
{
    const qint32 number = NewWindow();
    TMapWindow_ *window = WindowOf(number);
    ASSERT_TRUE(window);
    HRESULT result = -1;
    // A recognizable colour is stored first, so that reading it back after the refused calls shows
    // they left it alone.
    EXPECT_EQ(Shell->mapWindow_setBcgColor(OleVariant(number), 0x00336699, result), S_OK);
    EXPECT_EQ(result, 0);
    // These are the nearest values outside the range: 0x1000000 is one above 0xFFFFFF, and -1 is
    // one below 0.
    for (const qint32 colour : {0x1000000, -1}) {
        EXPECT_EQ(Shell->mapWindow_setBcgColor(OleVariant(number), colour, result), S_OK);
        EXPECT_EQ(result, SHELL_E_COLOR);
    }
    qint32 colour = 0;
    EXPECT_EQ(Shell->mapWindow_bcgColor(OleVariant(number), colour, result), S_OK);
    EXPECT_EQ(colour, 0x00336699);
    // The upper limit itself is still a valid colour.
    EXPECT_EQ(Shell->mapWindow_setBcgColor(OleVariant(number), 0xFFFFFF, result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(window->BcgColor(), TColor(0xFFFFFF));
    // A scale of zero is refused by the absolute and the relative setter alike, with the same
    // code.
    EXPECT_EQ(Shell->mapWindow_setScale(OleVariant(number), 0, result), S_OK);
    EXPECT_EQ(result, SHELL_E_SCALE);
    EXPECT_EQ(Shell->mapWindow_setRelativeScale(OleVariant(number), 0, result), S_OK);
    EXPECT_EQ(result, SHELL_E_SCALE);
    EXPECT_EQ(Shell->mapWindow_setCaption(OleVariant(number), QStringLiteral("Parcels"), result), S_OK);
    QString caption;
    EXPECT_EQ(Shell->mapWindow_caption(OleVariant(number), caption, result), S_OK);
    EXPECT_EQ(caption, QStringLiteral("Parcels"));

    // The project's units and the colour of binary rasters.
    TMRProjectSettings_ *settings = App->Project->Settings();
    struct TShellUnitCase {
        qint32 Value;
        HRESULT Expected;
    };
    // The accepted value comes last, so the setting checked after the loop is the one from the
    // only successful call. For areas, 3 is the highest unit and 4 the first refused.
    for (const TShellUnitCase &c : {TShellUnitCase{4, SHELL_E_AREASUNIT}, TShellUnitCase{-1, SHELL_E_AREASUNIT},
                                    TShellUnitCase{3, 0}}) {
        EXPECT_EQ(Shell->project_setAreasUnit(c.Value, result), S_OK);
        EXPECT_EQ(result, c.Expected) << c.Value;
    }
    // Read from the project's settings directly, which shows that the shell's setter reached the
    // project.
    EXPECT_EQ(settings->AreasUnit(), 3);
    // The lengths have a shorter range than the areas: 1 is accepted and 2 already refused.
    for (const TShellUnitCase &c : {TShellUnitCase{2, SHELL_E_LENGTHSUNIT}, TShellUnitCase{-1, SHELL_E_LENGTHSUNIT},
                                    TShellUnitCase{1, 0}}) {
        EXPECT_EQ(Shell->project_setLengthsUnit(c.Value, result), S_OK);
        EXPECT_EQ(result, c.Expected) << c.Value;
    }
    qint32 unit = -1;
    EXPECT_EQ(Shell->project_lengthsUnit(unit, result), S_OK);
    EXPECT_EQ(unit, 1);
    // The colour of binary rasters has the same upper limit as a window's background.
    EXPECT_EQ(Shell->project_setBinRastersColor(0x1000000, result), S_OK);
    EXPECT_EQ(result, SHELL_E_COLOR);
    EXPECT_EQ(Shell->project_setBinRastersColor(0x0000FF, result), S_OK);
    EXPECT_EQ(settings->RasterBinColor(), 0x0000FF);

    // Versions, and the raster number that is always 0.
    qint32 major = -1, minor = -1, release = -1, build = -1, raster = -1;
    EXPECT_EQ(Shell->versionNum(major, minor, release, build, result), S_OK);
    EXPECT_EQ(result, 0);
    QString version;
    EXPECT_EQ(Shell->versionStr(version, result), S_OK);
    EXPECT_EQ(result, 0);
    if (!version.isEmpty()) {
        // An empty version text is accepted. If there is one, it has to begin with the major
        // number: with major 7, a text such as "7.1" passes.
        EXPECT_TRUE(version.startsWith(QString::number(major))) << qPrintable(version);
    }
    EXPECT_EQ(Shell->rasterMirel(raster), S_OK);
    EXPECT_EQ(raster, 0);
}

TEST_F(ShellAutoTest, DataItemIDsFindLivingNodesOnly)
{
    const QString one = AreaBlock(QStringLiteral("one")), two = AreaBlock(QStringLiteral("two"));
    HRESULT result = -1;
    ComPtr<IMRDataItem> item;
    // A file is no block folder; a missing path neither.
    QFile file(Dir.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Opening and closing is enough to leave an empty file on disk, so the next call meets a path
    // that exists but is not a folder.
    file.close();
    EXPECT_EQ(Shell->dataTree_openMirelBlock(file.fileName(), item, result), S_OK);
    EXPECT_EQ(result, SHELL_E_NOFILE);
    EXPECT_EQ(Shell->dataTree_openMirelBlock(Dir.filePath(QStringLiteral("missing.blk")), item, result), S_OK);
    EXPECT_EQ(result, SHELL_E_NOFILE);
    EXPECT_EQ(Shell->dataTree_openRaster(Dir.filePath(QStringLiteral("missing.tif")), item, result), S_OK);
    EXPECT_EQ(result, SHELL_E_NOFILE);

    EXPECT_EQ(Shell->dataTree_openMirelBlock(one, item, result), S_OK);
    EXPECT_EQ(result, 0);
    // The variable item is overwritten by the later open calls, so the first block's item is kept
    // in a pointer of its own.
    const ComPtr<IMRDataItem> first = item;
    ASSERT_TRUE(first);
    // Opening the same folder again is refused with a separate code, and the lists below show the
    // block only once.
    EXPECT_EQ(Shell->dataTree_openMirelBlock(one, item, result), S_OK);
    EXPECT_EQ(result, SHELL_E_ALREADYOPEN);
    EXPECT_EQ(Shell->dataTree_openMirelBlock(two, item, result), S_OK);
    EXPECT_EQ(result, 0);
    const ComPtr<IMRDataItem> second = item;

    // The open blocks in three forms; an unknown form is refused and leaves the value.
    OleVariant blocks(QStringLiteral("kept"));
    EXPECT_EQ(Shell->dataTree_openedBlocks(3, blocks, result), S_OK);
    EXPECT_EQ(result, E_INVALIDARG);
    EXPECT_EQ(blocks, OleVariant(QStringLiteral("kept")));
    EXPECT_EQ(Shell->dataTree_openedBlocks(0, blocks, result), S_OK);
    EXPECT_EQ(result, 0);
    // In the data collection's order (the newest first), a line break between the paths and none after the last.
    EXPECT_EQ(blocks.AsString(), two + QStringLiteral("\r\n") + one);
    EXPECT_EQ(Shell->dataTree_openedBlocks(1, blocks, result), S_OK);
    // Form 1 is an array of the same paths in the same order as the text form. Form 2 is checked
    // only for its number of elements.
    EXPECT_EQ(blocks.ToStringList(), (QStringList{two, one}));
    EXPECT_EQ(Shell->dataTree_openedBlocks(2, blocks, result), S_OK);
    EXPECT_EQ(blocks.ElementCount(), 2);

    // An ID given out selects the same node again; once the item is deleted the ID finds nothing.
    EXPECT_EQ(Shell->dataTree_setSelectedItem(OleVariant::FromDispatch(ComPtr<IDispatch>(first.get())), result),
              S_OK);
    EXPECT_EQ(result, 0);
    qint32 id = 0;
    EXPECT_EQ(Shell->dataTree_selectedItemID(id, result), S_OK);
    EXPECT_EQ(result, 0);
    // The variable started at 0, so any other value was written by the call.
    EXPECT_NE(id, 0);
    // Gets the tree's own node for the interface, to compare with the selection and to delete it
    // later.
    TDataItem_ *firstItem = App->DataTree->FindByDataItem(first);
    ASSERT_TRUE(firstItem);
    // The selection is moved to the second block first. Otherwise selecting by ID would prove
    // nothing, as the first node would still be selected.
    EXPECT_EQ(Shell->dataTree_setSelectedItem(OleVariant::FromDispatch(ComPtr<IDispatch>(second.get())), result),
              S_OK);
    EXPECT_NE(App->DataTree->GetSelectedItem(), firstItem);
    EXPECT_EQ(Shell->dataTree_setSelectedItem(OleVariant(id), result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(App->DataTree->GetSelectedItem(), firstItem);
    ComPtr<IMRDataItem> selected;
    EXPECT_EQ(Shell->dataTree_selectedItem(selected, result), S_OK);
    EXPECT_EQ(selected.get(), first.get());

    // The test still holds the item's interface and its ID after this. The ID must be looked up
    // among the nodes of the tree each time, so a remembered number cannot lead to a deleted node.
    App->DataTree->DeleteItem(firstItem);
    EXPECT_EQ(Shell->dataTree_setSelectedItem(OleVariant(id), result), S_OK);
    EXPECT_EQ(result, E_INVALIDARG);
    // A valid window is passed below, so E_INVALIDARG can only come from the dead ID.
    const qint32 windowNumber = NewWindow();
    qint32 index = 0;
    EXPECT_EQ(Shell->mapWindow_findDataInLegend(OleVariant(windowNumber), OleVariant(id), index, result), S_OK);
    EXPECT_EQ(result, E_INVALIDARG);
    // The forms that name no window name no data item either.
    for (const OleVariant &wrong : ShellWrongWindowForms()) {
        EXPECT_EQ(Shell->dataTree_setSelectedItem(wrong, result), S_OK);
        EXPECT_EQ(result, E_INVALIDARG) << qPrintable(wrong.DebugText());
    }
}

TEST_F(ShellAutoTest, ZoomsKeepOutOfTheHistoryOnlyWhenAsked)
{
    TTestDataBuilder builder(Dir.path());
    TDataItem_ *shapes = AddFeatureSource(*App, PROVIDER_SHP, builder.ShapeFolder(), QStringLiteral("shp"));
    ASSERT_TRUE(shapes);
    const qint32 number = NewWindow();
    TMapWindow_ *window = WindowOf(number);
    ASSERT_TRUE(window && window->Legend);
    // The window needs a layer with data, so that FitAll has an extent to show and the legend has
    // something to find.
    window->Legend->AddDataItem(shapes->FindTableByName(QStringLiteral("areas")));
    window->FitAll();
    // Drawing has to finish before the view is read and the history counted, or a late change
    // could spoil both.
    ShellDrawn(window);
    double hMin = 0, vMin = 0, hSize = 0, vSize = 0, scale = 0;
    HRESULT result = -1;
    EXPECT_EQ(Shell->mapWindow_currentViewPortInfo(OleVariant(number), hMin, vMin, hSize, vSize, scale, result), S_OK);
    EXPECT_EQ(result, 0);
    // The rectangles below are fractions of this size and would be empty if it were zero.
    ASSERT_GT(hSize, 0);
    // The base count is taken after FitAll, so whatever the window's creation and the first view
    // added is left out of the comparisons.
    const int before = window->History->Count();

    // The last argument before result decides about the history: with 0 the view changes and the
    // count stays the same.
    EXPECT_EQ(Shell->mapWindows_zoomByGeoRect(OleVariant(number), hMin, vMin, hSize / 2, vSize / 2, 0, result), S_OK);
    EXPECT_EQ(result, 0);
    ShellDrawn(window);
    EXPECT_EQ(window->History->Count(), before);
    // A quarter of the size makes a view different from the previous one, and with 1 the count
    // goes up by exactly one.
    EXPECT_EQ(Shell->mapWindows_zoomByGeoRect(OleVariant(number), hMin, vMin, hSize / 4, vSize / 4, 1, result), S_OK);
    ShellDrawn(window);
    EXPECT_EQ(window->History->Count(), before + 1);
    // This member takes two corners instead of a corner and a size: with hMin 100 and hSize 30,
    // the horizontal range is 100 to 110. Here the window argument 0 is accepted as the active
    // window, unlike in mapWindow_scale.
    EXPECT_EQ(Shell->mapWindows_zoomByMinMaxGeoCoord(OleVariant(0), hMin, vMin, hMin + hSize / 3, vMin + vSize / 3, 0,
                                                     result),
              S_OK);
    EXPECT_EQ(result, 0);
    ShellDrawn(window);
    EXPECT_EQ(window->History->Count(), before + 1);

    // The layer of the areas, found by its data item's ID.
    TDataItem_ *areas = shapes->FindTableByName(QStringLiteral("areas"));
    // Starting at -1 makes the expected 0, the legend's only layer, a value the call really wrote.
    qint32 index = -1;
    EXPECT_EQ(Shell->mapWindow_findDataInLegend(OleVariant(number), OleVariant(areas->ID), index, result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Shell->mapWindow_findRasterInLegend(OleVariant(number), QStringLiteral("none.tif"), index, result), S_OK);
    // Not finding a raster is no error: result is 1, and index, still 0 from the previous search,
    // is set to -1.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(index, -1);
    double h = 0, v = 0;
    EXPECT_EQ(Shell->mapWindow_pixelsToGeo(OleVariant(number), 0, 0, h, v, result), S_OK);
    EXPECT_EQ(result, 0);
}

TEST_F(ShellAutoTest, ObjectsByNameAndTheApplication)
{
    ComPtr<IUnknown> object;
    EXPECT_EQ(Shell->getObjectByName(QStringLiteral("mapWindows.tools"), object), S_OK);
    ASSERT_TRUE(object);
    // The tools found by name must be the collection's own twin and not a new instance, because an
    // instance without a collection cannot start the pan.
    EXPECT_EQ(object.query<IMRMapWindowTools>().get(), static_cast<IMRMapWindowTools *>(App->MapWindows->ToolsTwin.get()));
    EXPECT_EQ(Shell->getObjectByName(QStringLiteral("dataTree"), object), S_OK);
    EXPECT_TRUE(object);
    EXPECT_EQ(Shell->getObjectByName(QStringLiteral("nothing.at.all"), object), S_OK);
    // The variable still held the data tree from the previous call, so this also shows that an
    // unknown name clears it while the call succeeds.
    EXPECT_FALSE(object);
    ComPtr<IMirel32> application;
    EXPECT_EQ(Shell->get_mirelObj(application), S_OK);
    EXPECT_TRUE(application);
    // Late binding reaches the members.
    QList<qint32> ids;
    // The way a scripting client calls: the name is first turned into a dispatch ID, and the
    // member is then invoked by that ID.
    ASSERT_EQ(Shell->GetIDsOfNames({QStringLiteral("mapWindows_count")}, ids), S_OK);
    // In C++ the member has two out parameters. Through Invoke only one is passed as an argument
    // and the other comes back in value.
    QList<OleVariant> args{OleVariant(qint32(-1))};
    OleVariant value;
    EXPECT_EQ(Shell->Invoke(ids.at(0), DISPATCH_METHOD, args, &value), S_OK);
    EXPECT_EQ(value.AsInteger(), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// The map-window tools

TEST_F(ShellAutoTest, SpecialPanCapturesOnceAndEndsWithItsWindow)
{
    // The class is queried rather than the interface because CapturedWindow and CachedImage are
    // read directly below.
    const ComPtr<TMRMapWindowTools> tools = App->MapWindows->ToolsTwin.query<TMRMapWindowTools>();
    ASSERT_TRUE(tools);
    qint32 value = -1;
    // No map window: nothing changes.
    EXPECT_EQ(tools->startSpecPan(0), S_OK);
    EXPECT_EQ(tools->get_isRunning(value), S_OK);
    // The start succeeded as a call but had no window to capture, so the tool is neither running
    // nor active.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(tools->get_isActive(value), S_OK);
    EXPECT_EQ(value, 0);

    const qint32 number = NewWindow();
    TMapWindow_ *window = WindowOf(number);
    ASSERT_TRUE(window);
    window->SetActive();
    ShellDrawn(window);
    // The cursor before the pan, which both cancel and the closing of the window have to bring
    // back.
    const qint32 cursor = ScreenCursor();
    EXPECT_EQ(tools->startSpecPan(0), S_OK);
    // Measured after the first start, so it already includes that start's push. A second start
    // must leave the size as it is.
    const qsizetype cursors = App->CursorStack.size();
    // Running and active differ only during a pause: both are 1 after the start, pause clears
    // active and keeps running at 1, and restore sets active again.
    EXPECT_EQ(tools->get_isRunning(value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(tools->get_isActive(value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(ScreenCursor(), 1009);
    EXPECT_EQ(tools->CapturedWindow(), window);
    EXPECT_EQ(tools->pause(value), S_OK);
    EXPECT_EQ(tools->get_isActive(value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(tools->get_isRunning(value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(tools->restore(value), S_OK);
    EXPECT_EQ(tools->get_isActive(value), S_OK);
    EXPECT_EQ(value, 1);
    // A second start replaces the capture; the cursor is pushed once.
    EXPECT_EQ(tools->startSpecPan(0), S_OK);
    EXPECT_EQ(App->CursorStack.size(), cursors);

    // The event members answer their codes and leave resume as passed.
    qint32 resume = 7;
    EXPECT_EQ(tools->onMouseUp(0, nullptr, 1, 0, 5, 5, resume, value), S_OK);
    // The call returns S_OK and the event's own code comes back in value.
    EXPECT_EQ(value, E_INVALIDARG);
    EXPECT_EQ(resume, 7);
    EXPECT_EQ(tools->onMouseMove(0, nullptr, 1, 0, 5, 5, resume, value), S_OK);
    EXPECT_EQ(value, E_NOTIMPL);
    EXPECT_EQ(resume, 7);

    // cancel ends the tool.
    EXPECT_EQ(tools->cancel(0, value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(tools->get_isRunning(value), S_OK);
    EXPECT_EQ(value, 0);
    // This relies on the single push: had the second start pushed again, one removal would leave
    // the pan's cursor showing.
    EXPECT_EQ(ScreenCursor(), cursor);
    EXPECT_TRUE(tools->CachedImage.isNull());

    // Closing its window ends it too.
    EXPECT_EQ(tools->startSpecPan(0), S_OK);
    EXPECT_EQ(ScreenCursor(), 1009);
    window->Close();
    SettleWindows();
    EXPECT_EQ(tools->get_isRunning(value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ScreenCursor(), cursor);
    // The tool has to let go of the window as it closes, or it would keep handing out a pointer to
    // a closed window.
    EXPECT_EQ(tools->CapturedWindow(), nullptr);

    // An instance a client created has no collection.
    ComPtr<IUnknown> created;
    TAutoObjectFactory &factory = TMRMapWindowTools::ClassFactory();
    // The factory's state is remembered so that the test can leave it as it was found.
    const bool announced = factory.Announced();
    factory.Announce();
    const HRESULT made = factory.CreateInstance(created);
    // Revoking comes before the ASSERT because a failed ASSERT leaves the test at once and would
    // leave the factory announced for the tests that follow.
    if (!announced)
        factory.Revoke();
    ASSERT_EQ(made, S_OK);
    const ComPtr<IMRMapWindowTools> own = created.query<IMRMapWindowTools>();
    ASSERT_TRUE(own);
    // A window is open here on purpose. Starting without any window returned S_OK above, so
    // E_UNEXPECTED can only come from the missing collection.
    NewWindow();
    EXPECT_EQ(own->startSpecPan(0), E_UNEXPECTED);
    EXPECT_EQ(own->get_isRunning(value), S_OK);
    EXPECT_EQ(value, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Over the bus

namespace {
class ShellBusTest : public BusClientsAppTest {};
} // namespace

TEST_F(ShellBusTest, AClientCreatesAShellAddsAWindowAndColoursIt)
{
    // The new window is appended, so the old count is also its index: with one window open before,
    // it is Items(1).
    const int before = App->MapWindows->Count();
    // The first line keeps the created object under a name, and the following lines call members
    // on it as $shell. The window number is left out of the call and appears in the printed
    // output.
    const QByteArray script = "shell = /Mirel CreateObject Mirel.MRShell\n"
                              "$shell mapWindows_add2\n"
                              "$shell mapWindows_count\n";
    const TProgramRun run = RunProgram(ProgramNextToTests(QStringLiteral("mirelctl")), {QStringLiteral("-")}, script);
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Describe());
    ASSERT_EQ(App->MapWindows->Count(), before + 1);
    const qint32 number = App->MapWindows->Items(before)->Number();
    const QString out = QString::fromUtf8(run.Out);
    EXPECT_TRUE(out.contains(QStringLiteral("mapWindowID = I4 %1").arg(number))) << qPrintable(out);

    // This run is a new client with a shell of its own, so the window has to outlive the shell
    // that added it. The prefix i4 passes the number as an integer; a text would be refused as a
    // window.
    const QByteArray colour = QStringLiteral("shell = /Mirel CreateObject Mirel.MRShell\n"
                                             "$shell mapWindow_setBcgColor i4:%1 255\n")
                                  .arg(number)
                                  .toUtf8();
    const TProgramRun set = RunProgram(ProgramNextToTests(QStringLiteral("mirelctl")), {QStringLiteral("-")}, colour);
    ASSERT_EQ(set.ExitCode, 0) << qPrintable(set.Describe());
    // Read in the application itself, which shows that the call from the other process changed the
    // real window.
    EXPECT_EQ(App->MapWindows->Items(before)->BcgColor(), TColor(255));
}
