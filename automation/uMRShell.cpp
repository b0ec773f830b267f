/*
 * Answers the calls that automation clients make on the application's shell object: map windows,
 * the data tree, project settings and version numbers. Most members first clear their out
 * parameters, then pass a lambda to ShellOutcome, which finds the running application, runs the
 * lambda and puts its answer in RetValue while the call itself returns S_OK. Inside the lambda the
 * Shell helpers turn loosely typed arguments into live windows, data items and legends; they throw
 * TShellBadArgument when an argument names nothing, and EOleError when a part of the application
 * is absent. No window, item or project is kept between calls: each one is looked up again from
 * RunningApplication(). DispatchBinding ties the interface's members to the numbers by which
 * late-bound clients reach them.
 */
#include "automation/uMRShell.h"

#include "automation/uAutoOutcome.h"
#include "automation/uAutomationHost.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uMapWindowAuto.h"
#include "automation/uMirel32Auto.h"
#include "datatree/uDataTree.h"
#include "foundation/uSmallServices.h"
#include "foundation/uVariantTools.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMirelBlock.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// Handed to RetValueOutcome with the member's name, as the source under which a failure is logged.
const QString ShellLogSource = QStringLiteral("IMRShell");

// A resolving failure that the member reports as E_INVALIDARG (not logged: the caller passed something wrong).
struct TShellBadArgument {};

// Gives a reference, so the callers need no null test. It has to be called inside the lambda given
// to ShellOutcome, Guard or GetValue: the exception thrown without an application is then turned
// into a result instead of leaving the COM method.
IAutomationHost &ShellApplication()
{
    if (!RunningApplication())
        throw EOleError(QStringLiteral("The application is not running."), E_UNEXPECTED);
    return *RunningApplication();
}

// An absent collection is the application's state and not the caller's mistake, hence EOleError
// with E_UNEXPECTED and not TShellBadArgument. The tree, settings and legend helpers draw the same
// line.
TMapWindows_ &ShellMapWindows(IAutomationHost &App)
{
    if (!App.GetMapWindows())
        throw EOleError(QStringLiteral("The application has no map windows."), E_UNEXPECTED);
    return *App.GetMapWindows();
}

TDataTree_ &ShellDataTree(IAutomationHost &App)
{
    if (!App.GetDataTree())
        throw EOleError(QStringLiteral("The application has no data tree."), E_UNEXPECTED);
    return *App.GetDataTree();
}

// Two things can be absent, the project and its settings, and both give the same error. The
// project is tested first because Settings() is called through it.
TMRProjectSettings_ &ShellProjectSettings(IAutomationHost &App)
{
    if (!App.GetProject() || !App.GetProject()->Settings())
        throw EOleError(QStringLiteral("There is no current project."), E_UNEXPECTED);
    return *App.GetProject()->Settings();
}

// Runs a member's body: RetValue is what it answers, E_INVALIDARG for an argument that did not resolve, and
// E_UNEXPECTED (logged) for an exception. The member itself succeeds.
template<class F> HRESULT ShellOutcome(const char *Member, HRESULT &RetValue, F &&Body)
{
    // The application is looked up inside the lambda, so its absence takes the same route as an
    // exception from Body. Only TShellBadArgument is caught here; other exceptions pass on to
    // RetValueOutcome. A code that Body returns, such as SHELL_E_SCALE, goes through unchanged.
    RetValueOutcome(ShellLogSource, Member, RetValue, [&]() -> HRESULT {
        try {
            return Body(ShellApplication());
        } catch (const TShellBadArgument &) {
            return E_INVALIDARG;
        }
    });
    return S_OK;
}

// The window whose twin the object is; nil for nil and for objects that are no map window of the collection.
TMapWindow_ *ShellWindowByObject(TMapWindows_ &List, const ComPtr<IUnknown> &Object)
{
    // Asking for IMapWindow first turns away objects of other kinds before the collection is
    // searched. A nil object is not queried at all.
    const ComPtr<IMapWindow> twin = Object ? Object.query<IMapWindow>() : ComPtr<IMapWindow>();
    return twin ? List.FindByInterface(ComPtr<IUnknown>(twin.get())) : nullptr;
}

// Only the two 32-bit integer types count. A value whose type is VT_I2, VT_R8 or VT_BSTR is no
// number here, and the resolvers below answer it with E_INVALIDARG.
bool ShellIsNumber(quint16 Type)
{
    return Type == VT_I4 || Type == VT_UI4;
}
// Clients may hand over a twin as either interface type; both are read with AsUnknown.
bool ShellIsObject(quint16 Type)
{
    return Type == VT_DISPATCH || Type == VT_UNKNOWN;
}
// Expects a type that ShellIsNumber accepts. Widening to 64 bits keeps the two types apart: VT_I4
// -1 stays -1, while VT_UI4 0xFFFFFFFF becomes 4294967295 and so is not taken for the -1 that
// means every window in ShellWindowList.
qint64 ShellNumberOf(const OleVariant &V)
{
    return V.VType() == VT_UI4 ? qint64(V.AsLongWord()) : qint64(V.AsInteger());
}

// One map window: a number (or identifier) or a twin. Anything else, nil, or a window that does not exist:
// E_INVALIDARG.
TMapWindow_ &ShellWindow(IAutomationHost &App, const OleVariant &MapWindow)
{
    // The special numbers of ShellWindowList do not exist here: 0 and -1 go to FindByNumber like
    // other numbers. The reference returned holds only as long as the window lives, so code that
    // lets other events run in between needs a QPointer, as mapWindow_setCoordSystemByDialog has.
    TMapWindows_ &list = ShellMapWindows(App);
    TMapWindow_ *window = nullptr;
    if (ShellIsNumber(MapWindow.VType()))
        window = list.FindByNumber(ShellNumberOf(MapWindow));
    else if (ShellIsObject(MapWindow.VType()))
        window = ShellWindowByObject(list, MapWindow.AsUnknown());
    // Unknown number, foreign object, nil and wrong type all meet here, so the client gets one
    // answer for them.
    if (!window)
        throw TShellBadArgument();
    return *window;
}

// A list of map windows: the single forms (0 the active window, -1 every window) or an array of numbers or twins
// (elements that find no window are left out). Another type: E_INVALIDARG; no window: SHELL_E_NOWINDOWS (the
// member answers it without doing anything).
QList<QPointer<TMapWindow_>> ShellWindowList(IAutomationHost &App, const OleVariant &MapWindows)
{
    TMapWindows_ &list = ShellMapWindows(App);
    QList<TMapWindow_ *> found;
    const quint16 type = MapWindows.VType();
    if (MapWindows.IsArray()) {
        // The type is tested once for the whole array and before an element is read, so an array
        // of a wrong type is refused even when it is empty. An empty array of a right type passes
        // and ends as SHELL_E_NOWINDOWS.
        const quint16 element = MapWindows.ElementType();
        if (!ShellIsNumber(element) && !ShellIsObject(element))
            throw TShellBadArgument();
        // The array's own bounds are used because they need not start at 0: bounds 1 and 3 read
        // elements 1, 2 and 3. Elements 0 and -1 have no special meaning inside an array. A window
        // named twice is listed twice, and the action then runs on it twice.
        for (qint32 i = MapWindows.LowBound(); i <= MapWindows.HighBound(); ++i) {
            const OleVariant v = MapWindows.GetElement(i);
            TMapWindow_ *w = ShellIsObject(element) ? ShellWindowByObject(list, v.AsUnknown())
                                                    : list.FindByNumber(ShellNumberOf(v));
            if (w)
                found << w;
        }
    } else if (ShellIsNumber(type)) {
        const qint64 number = ShellNumberOf(MapWindows);
        // The windows are copied out of the collection now, so an action that closes some of them
        // does not shift the positions of a loop still running over list.
        if (number == -1) {
            for (int i = 0; i < list.Count(); ++i)
                found << list.Items(i);
        } else if (number == 0) {
            // Without an active window the list stays empty; the caller then answers
            // SHELL_E_NOWINDOWS and not E_INVALIDARG.
            if (TMapWindow_ *active = App.ActiveMapWindow())
                found << active;
        } else if (TMapWindow_ *w = list.FindByNumber(number)) {
            found << w;
        }
    } else if (ShellIsObject(type)) {
        // A nil interface names no window at all: refused like a value of a wrong type.
        if (!MapWindows.AsUnknown())
            throw TShellBadArgument();
        // An object that is no map window adds nothing and leads to SHELL_E_NOWINDOWS, unlike nil,
        // which was refused just above.
        if (TMapWindow_ *w = ShellWindowByObject(list, MapWindows.AsUnknown()))
            found << w;
    } else {
        throw TShellBadArgument();
    }
    // Plain pointers are enough while searching, but the result is used while actions run. A
    // QPointer turns null when its window is destroyed, which lets ShellForEachWindow notice it.
    QList<QPointer<TMapWindow_>> result;
    for (TMapWindow_ *w : found)
        result << QPointer<TMapWindow_>(w);
    return result;
}

// Runs Action on each window of the list, in order (a window closed by an earlier window's action is passed over).
template<class F> HRESULT ShellForEachWindow(IAutomationHost &App, const OleVariant &MapWindows, F &&Action)
{
    // The whole argument is resolved before the first action, so one that is refused leaves the
    // windows untouched.
    const QList<QPointer<TMapWindow_>> windows = ShellWindowList(App, MapWindows);
    if (windows.isEmpty())
        return SHELL_E_NOWINDOWS;
    // Two tests are needed: the pointer is null once a window is destroyed, while Closing marks
    // one that still exists but is on its way out. An exception from Action ends the loop; windows
    // handled before it keep their change.
    for (const QPointer<TMapWindow_> &w : windows)
        if (w && !w->Closing)
            Action(*w);
    // Tells that the loop came to its end. Windows passed over are not reported.
    return 0;
}

// A data item: an item ID, an item twin or a data entry. Anything else, nil, or an item that is gone: E_INVALIDARG.
TDataItem_ &ShellDataItem(IAutomationHost &App, const OleVariant &Item)
{
    // The tree is looked up before the argument, so without a tree the answer is E_UNEXPECTED
    // whatever Item holds.
    TDataTree_ &tree = ShellDataTree(App);
    TDataItem_ *item = nullptr;
    if (ShellIsNumber(Item.VType())) {
        // IDs are searched as signed 32-bit values, so a VT_UI4 is converted and not widened as
        // window numbers are: 4294967295 looks for ID -1.
        item = tree.FindByID(Item.VType() == VT_UI4 ? qint32(Item.AsLongWord()) : Item.AsInteger());
    } else if (ShellIsObject(Item.VType())) {
        if (const ComPtr<IUnknown> object = Item.AsUnknown()) {
            // An object that offers IMRDataItem is searched as a twin only; when the tree does not
            // know it, there is no second try as an entry. Objects without that interface are
            // taken for data entries.
            if (const ComPtr<IMRDataItem> twin = object.query<IMRDataItem>())
                item = tree.FindByDataItem(twin);
            else
                item = tree.FindByEntry(object);
        }
    }
    if (!item)
        throw TShellBadArgument();
    return *item;
}

// Accepts null, so the result of Add or ActiveMapWindow can be passed straight in. The caller sees
// a nil twin and picks the code that fits.
ComPtr<IMapWindow> ShellTwinOf(TMapWindow_ *Window)
{
    return Window ? Window->Twin : ComPtr<IMapWindow>();
}

// The members that open data work through the tree's automation object, as a client holding that
// object would, and not through the tree class itself.
ComPtr<IMRDataTree> ShellTreeTwin(IAutomationHost &App)
{
    const ComPtr<IMRDataTree> twin = ShellDataTree(App).Automation;
    if (!twin)
        throw EOleError(QStringLiteral("The data tree has no automation object."), E_UNEXPECTED);
    return twin;
}

// The position of a layer in its legend (0 the first); -1 without one.
HRESULT ShellLayerIndex(TMapLegendItem_ *Layer, qint32 &Index)
{
    // The 1 returned for no layer is S_FALSE, a success code: a client that only tests for failure
    // does not notice it and has to compare with 0 or look at Index. The data tree members use 0
    // and 1 in the same way.
    Index = Layer ? Layer->Index() : -1;
    return Layer ? 0 : 1;
}

// A bad window argument has already ended the member by the time this runs, so an error from here
// means a valid window that has no legend.
TMapLegend_ &ShellLegend(TMapWindow_ &Window)
{
    if (!Window.Legend)
        throw EOleError(QStringLiteral("The map window has no legend."), E_UNEXPECTED);
    return *Window.Legend;
}

// The block path of a native block entry, read from its database interface; empty for other entries.
QString ShellBlockPath(const ComPtr<IUnknown> &Entry)
{
    // The kind is tested before the interface is asked for, so an entry of another kind answers
    // with an empty path even if it offers ITSimpleFeatureEntry.
    if (!TDataTree_::IsMirelBlock(Entry))
        return QString();
    const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>();
    return database ? database->itemPath() : QString();
}

// Compares text only and does not look at the disk: "D:\Maps\Block1\" equals "d:/maps/block1", but
// a relative path does not equal its absolute form, nor is ".." resolved.
bool ShellSamePath(const QString &A, const QString &B)
{
    const auto normal = [](QString p) {
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The size test leaves a path that is nothing but "/" intact; without it such a path would
        // become empty.
        while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
            p.chop(1);
        return p;
    };
    return normal(A).compare(normal(B), Qt::CaseInsensitive) == 0;
}

// The layer of a native block's table: the block by its path, the table by its number and geometry kind (1 points,
// 2 lines, 3 areas, 4 texts, as the symbol codes B, L, P, T).
TMapLegendItem_ *ShellBlockLayer(TMapLegend_ &Legend, const QString &BlockPath, qint32 Table, qint32 Geometry)
{
    // The order of the letters follows the geometry kinds, which are used as index: kind 1 reads
    // codes[0], 'B', and kind 3 reads codes[2], 'P'.
    static const char codes[] = {'B', 'L', 'P', 'T'};
    // Keeps the index below inside the four letters. Another kind counts as a layer not found, so
    // the member answers 1 with Index -1 and not E_INVALIDARG.
    if (Geometry < 1 || Geometry > 4)
        return nullptr;
    // Table names are compared with the code that FormatSymbolCode builds from the letter and the
    // number; kind 2 and table 17, for example, ask it for the code of 'L' and 17.
    const QString name = FormatSymbolCode(QLatin1Char(codes[Geometry - 1]), Table);
    // The first match in legend order wins; further layers of the same table are not looked at.
    for (int i = 0; i < Legend.Count(); ++i) {
        TMapLegendItem_ *layer = Legend.GetItemByIndex(i);
        if (!layer || !layer->IsMirelBlockData())
            continue;
        // Each step from layer to table to database may come back nil. Such a layer is passed over
        // and the search goes on, since one incomplete layer says nothing about the others.
        const ComPtr<ITSimpleFeatureTable> table
            = layer->DataEntry ? layer->DataEntry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
        const ComPtr<ITSimpleFeatureEntry> database = table ? table->database() : ComPtr<ITSimpleFeatureEntry>();
        // Both tests are needed: different blocks can hold tables of the same name, and one block
        // holds several tables.
        if (database && ShellSamePath(database->itemPath(), BlockPath)
            && table->name().compare(name, Qt::CaseInsensitive) == 0)
            return layer;
    }
    return nullptr;
}

// The entries of the open native blocks, in the order of the data collection.
QList<ComPtr<ITDataEntry>> ShellOpenBlocks(IAutomationHost &App)
{
    // An application without a data collection counts as one with no open blocks, so
    // dataTree_openedBlocks then gives an empty answer and not an error.
    QList<ComPtr<ITDataEntry>> blocks;
    const ComPtr<ITDataCollection> collection = App.DataCollection();
    if (!collection)
        return blocks;
    // Nil entries and entries of other kinds are left out, so a position in the result is not a
    // position in the collection.
    for (qint32 i = 0; i < collection->count(); ++i)
        if (const ComPtr<ITDataEntry> entry = collection->item(i);
            entry && TDataTree_::IsMirelBlock(ComPtr<IUnknown>(entry)))
            blocks << entry;
    return blocks;
}

} // namespace

// The factory is a local static: it is built once, on the first call, and so does not depend on
// the order in which the statics of other source files are set up. The constructor below passes
// this same factory to its base class.
TAutoObjectFactory &TMRShell::ClassFactory()
{
    static TAutoObjectFactory factory("MRShell", [] { return new TMRShell; });
    return factory;
}

TMRShell::TMRShell()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

// Has no RetValue, so it goes through GetValue and not ShellOutcome. The answer is nil when the
// application has no automation object or when that object does not offer IMirel32.
HRESULT TMRShell::get_mirelObj(ComPtr<IMirel32> &Value)
{
    return GetValue(Value, [] {
        const ComPtr<IDispatch> object = ShellApplication().GetAutomationIntf();
        return object ? object.query<IMirel32>() : ComPtr<IMirel32>();
    });
}

// Searches two places, and the order counts: an interface in the kernel's store hides an object of
// the same name known to the application.
HRESULT TMRShell::getObjectByName(const QString &objName, ComPtr<IUnknown> &RetValue)
{
    return GetValue(RetValue, [&]() -> ComPtr<IUnknown> {
        IAutomationHost &app = ShellApplication();
        // First the kernel's named-object store: an interface value stored under that name.
        if (IMirelKernel *kernel = app.Kernel())
            if (const ComPtr<IMRObjects> objects = kernel->objects()) {
                // A negative index means the name is not stored. That, a failing read, or a stored
                // value that is no interface, a number for instance, leads on to the application's
                // own lookup below instead of ending the search.
                const qint32 index = objects->indexOf(objName, QString());
                OleVariant value;
                if (index >= 0 && SUCCEEDED(objects->getValue(index, value)) && value.IsInterface())
                    return value.AsUnknown();
            }
        return app.GetObjectByName(objName);
    });
}

// ---------------------------------------------------------------------------------------------------------------
// The map-window collection

HRESULT TMRShell::mapWindows_add(ComPtr<IMapWindow> &MapWindow, HRESULT &RetValue)
{
    // Set before the body runs, so that after an exception or an error code the client finds nil
    // and not whatever it had passed in.
    MapWindow = nullptr;
    return ShellOutcome("mapWindows_add", RetValue, [&](IAutomationHost &App) -> HRESULT {
        MapWindow = ShellTwinOf(ShellMapWindows(App).Add(0));
        // SHELL_E_NEWWINDOW stands for two cases: no window was made, or the window has no twin to
        // hand out.
        return MapWindow ? 0 : SHELL_E_NEWWINDOW;
    });
}

HRESULT TMRShell::mapWindows_add2(qint32 &mapWindowID, HRESULT &RetValue)
{
    mapWindowID = 0;
    return ShellOutcome("mapWindows_add2", RetValue, [&](IAutomationHost &App) -> HRESULT {
        // Only the window itself is needed here, so a window without a twin succeeds, unlike in
        // mapWindows_add.
        TMapWindow_ *window = ShellMapWindows(App).Add(0);
        if (!window)
            return SHELL_E_NEWWINDOW;
        // The client can use this number as the window argument of the other members, where
        // FindByNumber looks it up.
        mapWindowID = window->Number();
        return 0;
    });
}

HRESULT TMRShell::mapWindows_activeMapWindow(ComPtr<IMapWindow> &MapWindow, HRESULT &RetValue)
{
    MapWindow = nullptr;
    return ShellOutcome("mapWindows_activeMapWindow", RetValue, [&](IAutomationHost &App) -> HRESULT {
        MapWindow = ShellTwinOf(App.ActiveMapWindow());
        // Having no active window is an ordinary state, so it is returned as a code of its own and
        // not thrown; an exception would be logged and come out as E_UNEXPECTED.
        return MapWindow ? 0 : SHELL_E_NOACTIVEWINDOW;
    });
}

HRESULT TMRShell::mapWindows_activeMapWindowID(qint32 &mapWindowID, HRESULT &RetValue)
{
    mapWindowID = 0;
    return ShellOutcome("mapWindows_activeMapWindowID", RetValue, [&](IAutomationHost &App) -> HRESULT {
        TMapWindow_ *window = App.ActiveMapWindow();
        if (!window)
            return SHELL_E_NOACTIVEWINDOW;
        mapWindowID = window->Number();
        return 0;
    });
}

HRESULT TMRShell::mapWindows_count(qint32 &Count, HRESULT &RetValue)
{
    Count = 0;
    return ShellOutcome("mapWindows_count", RetValue, [&](IAutomationHost &App) -> HRESULT {
        Count = ShellMapWindows(App).Count();
        return 0;
    });
}

// These two do not catch: an index outside the list fails the call itself, RetValue keeps E_INVALIDARG.
HRESULT TMRShell::mapWindows_mapWindow(qint32 Index, ComPtr<IMapWindow> &MapWindow, HRESULT &RetValue)
{
    MapWindow = nullptr;
    // Set before Guard because the exception below skips the rest of the lambda; the value written
    // here is what the client then reads.
    RetValue = E_INVALIDARG;
    return Guard([&] {
        TMapWindows_ &list = ShellMapWindows(ShellApplication());
        // Has to come before Items(Index). Valid positions run from 0 to Count - 1: with three
        // windows, index 3 is refused, as is every index when no window is open.
        if (Index < 0 || Index >= list.Count())
            throw EOleError(QStringLiteral("List index out of bounds (%1)").arg(Index), E_UNEXPECTED);
        MapWindow = ShellTwinOf(list.Items(Index));
        // For a window without a twin the call succeeds, but MapWindow is nil and RetValue still
        // holds E_INVALIDARG.
        if (MapWindow)
            RetValue = 0;
    });
}

// Translates one kind of handle into another: Index is a place in the collection, mapWindowID the
// number by which the window is found elsewhere. The two must not be mixed up when calling the
// other members.
HRESULT TMRShell::mapWindows_mapWindowID(qint32 Index, qint32 &mapWindowID, HRESULT &RetValue)
{
    mapWindowID = 0;
    RetValue = E_INVALIDARG;
    return Guard([&] {
        TMapWindows_ &list = ShellMapWindows(ShellApplication());
        if (Index < 0 || Index >= list.Count())
            throw EOleError(QStringLiteral("List index out of bounds (%1)").arg(Index), E_UNEXPECTED);
        mapWindowID = list.Items(Index)->Number();
        // Reached only when nothing above threw, so a 0 here vouches for mapWindowID.
        RetValue = 0;
    });
}

// This member and the five after it differ only in the action run on each window. The actions
// report nothing back, so 0 means that the argument resolved and the loop finished without an
// exception.
HRESULT TMRShell::mapWindows_refresh(const OleVariant &MapWindows, HRESULT &RetValue)
{
    return ShellOutcome("mapWindows_refresh", RetValue, [&](IAutomationHost &App) {
        return ShellForEachWindow(App, MapWindows, [](TMapWindow_ &W) { W.Refresh(); });
    });
}

HRESULT TMRShell::mapWindows_minimize(const OleVariant &MapWindows, HRESULT &RetValue)
{
    return ShellOutcome("mapWindows_minimize", RetValue, [&](IAutomationHost &App) {
        return ShellForEachWindow(App, MapWindows, [](TMapWindow_ &W) { W.Minimize(); });
    });
}

HRESULT TMRShell::mapWindows_maximize(const OleVariant &MapWindows, HRESULT &RetValue)
{
    return ShellOutcome("mapWindows_maximize", RetValue, [&](IAutomationHost &App) {
        return ShellForEachWindow(App, MapWindows, [](TMapWindow_ &W) { W.Maximize(); });
    });
}

HRESULT TMRShell::mapWindows_restore(const OleVariant &MapWindows, HRESULT &RetValue)
{
    return ShellOutcome("mapWindows_restore", RetValue, [&](IAutomationHost &App) {
        return ShellForEachWindow(App, MapWindows, [](TMapWindow_ &W) { W.Restore(); });
    });
}

HRESULT TMRShell::mapWindows_close(const OleVariant &MapWindows, HRESULT &RetValue)
{
    return ShellOutcome("mapWindows_close", RetValue, [&](IAutomationHost &App) {
        // Closing is the action for which the guarded pointers of ShellWindowList matter most: a
        // window later in the list may be gone or already closing when its turn comes.
        return ShellForEachWindow(App, MapWindows, [](TMapWindow_ &W) { W.Close(); });
    });
}

HRESULT TMRShell::mapWindows_zoomAll(const OleVariant &MapWindows, HRESULT &RetValue)
{
    return ShellOutcome("mapWindows_zoomAll", RetValue, [&](IAutomationHost &App) {
        return ShellForEachWindow(App, MapWindows, [](TMapWindow_ &W) { W.FitAll(); });
    });
}

// Takes two opposite corners, whereas mapWindows_zoomByGeoRect takes one corner and a size: HMin
// 100 with hMax 300 here is HMin 100 with HSize 200 there.
HRESULT TMRShell::mapWindows_zoomByMinMaxGeoCoord(const OleVariant &MapWindows, double HMin, double VMin,
                                                  double hMax, double vMax, qint32 save, HRESULT &RetValue)
{
    return ShellOutcome("mapWindows_zoomByMinMaxGeoCoord", RetValue, [&](IAutomationHost &App) {
        return ShellForEachWindow(App, MapWindows, [&](TMapWindow_ &W) {
            // Must come before the extent is set, because it applies to the next view change. It
            // is asked for on each window anew; a save other than 0 leaves the recording as it is.
            if (save == 0)
                W.SkipNextViewRecording();
            // A failure code becomes an exception, which ends the loop: later windows are not
            // zoomed, while earlier ones keep their new extent.
            OleCheck(W.SetExtentByCorners(HMin, VMin, hMax, vMax));
        });
    });
}

HRESULT TMRShell::mapWindows_zoomByGeoRect(const OleVariant &MapWindows, double HMin, double VMin, double HSize,
                                           double VSize, qint32 save, HRESULT &RetValue)
{
    return ShellOutcome("mapWindows_zoomByGeoRect", RetValue, [&](IAutomationHost &App) {
        return ShellForEachWindow(App, MapWindows, [&](TMapWindow_ &W) {
            if (save == 0)
                W.SkipNextViewRecording();
            OleCheck(W.SetExtent(HMin, VMin, HSize, VSize));
        });
    });
}

HRESULT TMRShell::mapWindows_closeAll(HRESULT &RetValue)
{
    return ShellOutcome("mapWindows_closeAll", RetValue, [](IAutomationHost &App) -> HRESULT {
        // Does not go through ShellForEachWindow, so with no window open the answer is not
        // SHELL_E_NOWINDOWS, as it would be for mapWindows_close with -1.
        ShellMapWindows(App).CloseAll();
        return 0;
    });
}

HRESULT TMRShell::nextWindow(HRESULT &RetValue)
{
    return ShellOutcome("nextWindow", RetValue, [](IAutomationHost &App) -> HRESULT {
        // Whether another window really became active is not passed on: the answer is 0 as long as
        // nothing throws.
        App.NextWindow();
        return 0;
    });
}

HRESULT TMRShell::previousWindow(HRESULT &RetValue)
{
    return ShellOutcome("previousWindow", RetValue, [](IAutomationHost &App) -> HRESULT {
        App.PreviousWindow();
        return 0;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// One map window

HRESULT TMRShell::mapWindow_pixelsToGeo(const OleVariant &MapWindow, qint32 X, qint32 Y, double &Hor, double &Ver,
                                        HRESULT &RetValue)
{
    Hor = Ver = 0;
    return ShellOutcome("mapWindow_pixelsToGeo", RetValue, [&](IAutomationHost &App) -> HRESULT {
        // A failed conversion is thrown and so comes out as E_UNEXPECTED, which lets the client
        // tell it from E_INVALIDARG, the answer for an argument that names no window.
        if (!ShellWindow(App, MapWindow).PixelToMap(X, Y, Hor, Ver))
            throw EOleError(QStringLiteral("The map window has no map control."), E_UNEXPECTED);
        return 0;
    });
}

HRESULT TMRShell::mapWindow_currentViewPortInfo(const OleVariant &MapWindow, double &HMin, double &VMin,
                                                double &HSize, double &VSize, double &scale, HRESULT &RetValue)
{
    HMin = VMin = HSize = VSize = scale = 0;
    return ShellOutcome("mapWindow_currentViewPortInfo", RetValue, [&](IAutomationHost &App) -> HRESULT {
        // GetMapProperties takes the vertical value before the horizontal one, the reverse of this
        // member's own parameters. As all of them are double, the compiler would not notice a
        // swapped pair.
        ShellWindow(App, MapWindow).GetMapProperties(VMin, HMin, VSize, HSize, scale);
        return 0;
    });
}

HRESULT TMRShell::mapWindow_scale(const OleVariant &MapWindow, double &scale, HRESULT &RetValue)
{
    scale = 0;
    return ShellOutcome("mapWindow_scale", RetValue, [&](IAutomationHost &App) -> HRESULT {
        scale = ShellWindow(App, MapWindow).Scale();
        return 0;
    });
}

HRESULT TMRShell::mapWindow_setScale(const OleVariant &MapWindow, double scale, HRESULT &RetValue)
{
    return ShellOutcome("mapWindow_setScale", RetValue, [&](IAutomationHost &App) -> HRESULT {
        TMapWindow_ &window = ShellWindow(App, MapWindow);
        // Written as a negation so that NaN is refused too: NaN > 0 is false, but NaN <= 0 is
        // false as well and would let it through. The window is resolved first, so a bad window
        // with a bad scale gives E_INVALIDARG.
        if (!(scale > 0))
            return SHELL_E_SCALE;
        window.SetScale(scale);
        return 0;
    });
}

HRESULT TMRShell::mapWindow_relativeScale(const OleVariant &MapWindow, qint32 &relativeScale, HRESULT &RetValue)
{
    relativeScale = 0;
    return ShellOutcome("mapWindow_relativeScale", RetValue, [&](IAutomationHost &App) -> HRESULT {
        relativeScale = ShellWindow(App, MapWindow).RelScale();
        return 0;
    });
}

HRESULT TMRShell::mapWindow_setRelativeScale(const OleVariant &MapWindow, qint32 relativeScale, HRESULT &RetValue)
{
    return ShellOutcome("mapWindow_setRelativeScale", RetValue, [&](IAutomationHost &App) -> HRESULT {
        TMapWindow_ &window = ShellWindow(App, MapWindow);
        // The relative scale is a whole number from 1 up; 0 and negative values share
        // SHELL_E_SCALE with mapWindow_setScale.
        if (relativeScale < 1)
            return SHELL_E_SCALE;
        window.SetRelScale(relativeScale);
        return 0;
    });
}

HRESULT TMRShell::mapWindow_caption(const OleVariant &MapWindow, QString &caption, HRESULT &RetValue)
{
    caption.clear();
    return ShellOutcome("mapWindow_caption", RetValue, [&](IAutomationHost &App) -> HRESULT {
        caption = ShellWindow(App, MapWindow).GetCaption();
        return 0;
    });
}

HRESULT TMRShell::mapWindow_setCaption(const OleVariant &MapWindow, const QString &caption, HRESULT &RetValue)
{
    return ShellOutcome("mapWindow_setCaption", RetValue, [&](IAutomationHost &App) -> HRESULT {
        ShellWindow(App, MapWindow).SetCaption(caption);
        return 0;
    });
}

HRESULT TMRShell::mapWindow_bcgColor(const OleVariant &MapWindow, qint32 &Color, HRESULT &RetValue)
{
    Color = 0;
    return ShellOutcome("mapWindow_bcgColor", RetValue, [&](IAutomationHost &App) -> HRESULT {
        Color = qint32(ShellWindow(App, MapWindow).BcgColor());
        return 0;
    });
}

HRESULT TMRShell::mapWindow_setBcgColor(const OleVariant &MapWindow, qint32 Color, HRESULT &RetValue)
{
    return ShellOutcome("mapWindow_setBcgColor", RetValue, [&](IAutomationHost &App) -> HRESULT {
        TMapWindow_ &window = ShellWindow(App, MapWindow);
        // A colour is three bytes, 0 to 0xFFFFFF. The test is made on the signed number before the
        // cast to TColor, so -1 and 0x1000000 are both refused and the window keeps its colour.
        if (Color < 0 || Color > 0xFFFFFF)
            return SHELL_E_COLOR;
        window.SetBcgColor(TColor(Color));
        return 0;
    });
}

HRESULT TMRShell::mapWindow_setColorForBinRasters(const OleVariant &MapWindow, const OleVariant &Rasters,
                                                  qint32 Color, HRESULT &RetValue)
{
    return ShellOutcome("mapWindow_setColorForBinRasters", RetValue, [&](IAutomationHost &App) -> HRESULT {
        // Rasters is passed on as it came, and what the legend answers becomes RetValue directly.
        return ShellLegend(ShellWindow(App, MapWindow)).SetColorForBinRasters(Rasters, TColor(Color));
    });
}

HRESULT TMRShell::mapWindow_coordSystem(const OleVariant &MapWindow, qint32 &CoordSys, HRESULT &RetValue)
{
    CoordSys = 0;
    return ShellOutcome("mapWindow_coordSystem", RetValue, [&](IAutomationHost &App) -> HRESULT {
        CoordSys = ShellWindow(App, MapWindow).CoordSys;
        return 0;
    });
}

HRESULT TMRShell::mapWindow_setCoordSystemByDialog(const OleVariant &MapWindow, HRESULT &RetValue)
{
    return ShellOutcome("mapWindow_setCoordSystemByDialog", RetValue, [&](IAutomationHost &App) -> HRESULT {
        TMapWindow_ &window = ShellWindow(App, MapWindow);
        // The dialog is modal: the window's form stays while it is open, even when a client closes the window.
        window.KeepForm();
        // While the dialog is open other calls can come in and destroy the window, so the
        // reference may not be used afterwards. This pointer turns null in that case, and
        // ReleaseForm is then left out.
        const QPointer<TMapWindow_> kept(&window);
        bool changed = false;
        try {
            changed = window.SetCoordSysByDialog();
        } catch (...) {
            // KeepForm needs its ReleaseForm on this path too, or the form would stay held after a
            // failing dialog. The exception is then thrown on, for ShellOutcome to report.
            if (kept)
                kept->ReleaseForm();
            throw;
        }
        if (kept)
            kept->ReleaseForm();
        // 1 tells the client that the dialog ended without changing the coordinate system; it is
        // no error.
        return changed ? 0 : 1;
    });
}

HRESULT TMRShell::mapWindow_findRasterInLegend(const OleVariant &MapWindow, const QString &RasterPath, qint32 &Index,
                                               HRESULT &RetValue)
{
    // -1 and not 0, because 0 is the position of the first layer.
    Index = -1;
    return ShellOutcome("mapWindow_findRasterInLegend", RetValue, [&](IAutomationHost &App) -> HRESULT {
        return ShellLayerIndex(ShellLegend(ShellWindow(App, MapWindow)).ItemByRasterFile(RasterPath), Index);
    });
}

HRESULT TMRShell::mapWindow_findDataInLegend(const OleVariant &MapWindow, const OleVariant &Data, qint32 &Index,
                                             HRESULT &RetValue)
{
    Index = -1;
    return ShellOutcome("mapWindow_findDataInLegend", RetValue, [&](IAutomationHost &App) -> HRESULT {
        // Window and item are both resolved before the legend is asked for. If either fails the
        // answer is E_INVALIDARG, so RetValue does not tell which of the two was wrong.
        TMapWindow_ &window = ShellWindow(App, MapWindow);
        TDataItem_ &item = ShellDataItem(App, Data);
        return ShellLayerIndex(ShellLegend(window).ItemByData(&item), Index);
    });
}

HRESULT TMRShell::mapWindow_findMirelBlockInLegend(const OleVariant &MapWindow, const QString &BlockPath,
                                                   qint32 Table, qint32 Geometry, qint32 &Index, HRESULT &ReatValue)
{
    Index = -1;
    return ShellOutcome("mapWindow_findMirelBlockInLegend", ReatValue, [&](IAutomationHost &App) -> HRESULT {
        // Block path, table and geometry are not checked as arguments: values that fit nothing
        // give Index -1 and 1, as for a layer that is simply not in the legend.
        return ShellLayerIndex(ShellBlockLayer(ShellLegend(ShellWindow(App, MapWindow)), BlockPath, Table, Geometry),
                               Index);
    });
}

// ---------------------------------------------------------------------------------------------------------------
// The data tree

HRESULT TMRShell::dataTree_selectedItem(ComPtr<IMRDataItem> &Item, HRESULT &retValuje)
{
    Item = nullptr;
    return ShellOutcome("dataTree_selectedItem", retValuje, [&](IAutomationHost &App) -> HRESULT {
        TDataItem_ *item = ShellDataTree(App).GetSelectedItem();
        Item = item ? item->Automation : ComPtr<IMRDataItem>();
        // 1 covers both no selection and a selected item without an automation object.
        return Item ? 0 : 1;
    });
}

HRESULT TMRShell::dataTree_selectedItemID(qint32 &iD, HRESULT &RetValue)
{
    iD = 0;
    return ShellOutcome("dataTree_selectedItemID", RetValue, [&](IAutomationHost &App) -> HRESULT {
        TDataItem_ *item = ShellDataTree(App).GetSelectedItem();
        // Needs the item only, so a selected item without an automation object still gives its ID
        // here, while dataTree_selectedItem answers 1 for it.
        iD = item ? item->ID : 0;
        return item ? 0 : 1;
    });
}

HRESULT TMRShell::dataTree_setSelectedItem(const OleVariant &Item, HRESULT &RetValue)
{
    return ShellOutcome("dataTree_setSelectedItem", RetValue, [&](IAutomationHost &App) -> HRESULT {
        TDataItem_ &item = ShellDataItem(App, Item);
        if (!item.Automation)
            throw EOleError(QStringLiteral("The data item has no automation object."), E_UNEXPECTED);
        // Selects through the item's automation object, the same way as a client setting that
        // property. A failure code from it becomes an exception and so E_UNEXPECTED.
        OleCheck(item.Automation->put_selected(true));
        return 0;
    });
}

HRESULT TMRShell::dataTree_editedDatabase(ComPtr<IMRDataItem> &Item, HRESULT &RetValue)
{
    Item = nullptr;
    return ShellOutcome("dataTree_editedDatabase", RetValue, [&](IAutomationHost &App) -> HRESULT {
        // The edited item is a notion apart from the selected one; the answers follow the same
        // pattern, 0 with an item and 1 with nil.
        TDataItem_ *item = ShellDataTree(App).EditedItem;
        Item = item ? item->Automation : ComPtr<IMRDataItem>();
        return Item ? 0 : 1;
    });
}

HRESULT TMRShell::dataTree_editedDatabaseID(qint32 &iD, HRESULT &RetValue)
{
    iD = 0;
    return ShellOutcome("dataTree_editedDatabaseID", RetValue, [&](IAutomationHost &App) -> HRESULT {
        TDataItem_ *item = ShellDataTree(App).EditedItem;
        iD = item ? item->ID : 0;
        return item ? 0 : 1;
    });
}

HRESULT TMRShell::dataTree_beginUpdate(HRESULT &RetValue)
{
    return ShellOutcome("dataTree_beginUpdate", RetValue, [](IAutomationHost &App) -> HRESULT {
        // The client has to follow this with dataTree_endUpdate; nothing in this class ends an
        // update that was left open.
        ShellDataTree(App).BeginUpdate();
        return 0;
    });
}

HRESULT TMRShell::dataTree_endUpdate(HRESULT &RetValue)
{
    return ShellOutcome("dataTree_endUpdate", RetValue, [](IAutomationHost &App) -> HRESULT {
        ShellDataTree(App).EndUpdate();
        return 0;
    });
}

HRESULT TMRShell::dataTree_openMirelBlock(const QString &BlockPath, ComPtr<IMRDataItem> &Item, HRESULT &RetValue)
{
    Item = nullptr;
    return ShellOutcome("dataTree_openMirelBlock", RetValue, [&](IAutomationHost &App) -> HRESULT {
        // A native block is a folder.
        if (BlockPath.isEmpty() || !QFileInfo(BlockPath).isDir())
            return SHELL_E_NOFILE;
        // Tested after the folder check and before anything is added, so each refusal has its own
        // code. Item stays nil: the entry that is already open is not handed out.
        if (ShellDataTree(App).IsOpenBlock(BlockPath))
            return SHELL_E_ALREADYOPEN;
        // A failing add becomes an exception. An add that succeeds without giving an item is
        // answered with 1.
        OleCheck(ShellTreeTwin(App)->addMirelBlock(BlockPath, -1, Item));
        return Item ? 0 : 1;
    });
}

HRESULT TMRShell::dataTree_openRaster(const QString &RasterPath, ComPtr<IMRDataItem> &Item, HRESULT &RetValue)
{
    Item = nullptr;
    return ShellOutcome("dataTree_openRaster", RetValue, [&](IAutomationHost &App) -> HRESULT {
        // A raster must be an existing file, so a folder gives SHELL_E_NOFILE, just as a file does
        // for a block.
        if (RasterPath.isEmpty() || !QFileInfo(RasterPath).isFile())
            return SHELL_E_NOFILE;
        if (ShellDataTree(App).IsOpenRaster(RasterPath))
            return SHELL_E_ALREADYOPEN;
        OleCheck(ShellTreeTwin(App)->addRaster(RasterPath, Item));
        return Item ? 0 : 1;
    });
}

HRESULT TMRShell::dataTree_openedBlocks(qint32 Flag, OleVariant &openedBlocks, HRESULT &RetValue)
{
    return ShellOutcome("dataTree_openedBlocks", RetValue, [&](IAutomationHost &App) -> HRESULT {
        // Flag picks the form of the answer: 0 one text, 1 an array of strings, 2 an array of
        // interfaces. Another value is refused before openedBlocks is touched, which then keeps
        // what the client passed in.
        if (Flag < 0 || Flag > 2)
            return E_INVALIDARG;
        const QList<ComPtr<ITDataEntry>> blocks = ShellOpenBlocks(App);
        if (Flag == 2) {
            QList<ComPtr<IUnknown>> entries;
            for (const ComPtr<ITDataEntry> &e : blocks)
                entries << ComPtr<IUnknown>(e);
            InterfaceListToVariant(entries, openedBlocks);
            return 0;
        }
        QStringList paths;
        // A block that yields no path adds an empty string and is not left out, so the positions
        // match those of the interfaces given for Flag 2.
        for (const ComPtr<ITDataEntry> &e : blocks)
            paths << ShellBlockPath(ComPtr<IUnknown>(e));
        // The line break stands between paths and not after the last: two blocks give "D:/A", a
        // break and "D:/B". With no open block the text is empty.
        if (Flag == 0)
            openedBlocks = OleVariant(paths.join(QStringLiteral("\r\n")));
        else
            StringsToVariant(paths, openedBlocks);
        return 0;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// The current project's settings; a value out of range changes nothing.

HRESULT TMRShell::project_binRastersColor(qint32 &Color, HRESULT &RetValue)
{
    Color = 0;
    return ShellOutcome("project_binRastersColor", RetValue, [&](IAutomationHost &App) -> HRESULT {
        Color = ShellProjectSettings(App).RasterBinColor();
        return 0;
    });
}

HRESULT TMRShell::project_setBinRastersColor(qint32 Color, HRESULT &RetValue)
{
    return ShellOutcome("project_setBinRastersColor", RetValue, [&](IAutomationHost &App) -> HRESULT {
        // Fetched before the value is tested, so without a project the answer is E_UNEXPECTED even
        // for a bad colour. The two unit setters keep this order.
        TMRProjectSettings_ &settings = ShellProjectSettings(App);
        if (Color < 0 || Color > 0xFFFFFF)
            return SHELL_E_COLOR;
        settings.SetRasterBinColor(Color);
        return 0;
    });
}

HRESULT TMRShell::project_areasUnit(qint32 &areasUnit, HRESULT &RetValue)
{
    // 0 is also a valid unit, so only RetValue tells a unit that was read from a failure.
    areasUnit = 0;
    return ShellOutcome("project_areasUnit", RetValue, [&](IAutomationHost &App) -> HRESULT {
        areasUnit = ShellProjectSettings(App).AreasUnit();
        return 0;
    });
}

HRESULT TMRShell::project_setAreasUnit(qint32 areasUnit, HRESULT &RetValue)
{
    return ShellOutcome("project_setAreasUnit", RetValue, [&](IAutomationHost &App) -> HRESULT {
        TMRProjectSettings_ &settings = ShellProjectSettings(App);
        // Units are the whole numbers 0 to 3; 4 or -1 is refused and the stored unit stays.
        if (areasUnit < 0 || areasUnit > 3)
            return SHELL_E_AREASUNIT;
        settings.SetAreasUnit(areasUnit);
        return 0;
    });
}

HRESULT TMRShell::project_lengthsUnit(qint32 &lengthsUnit, HRESULT &RetValue)
{
    lengthsUnit = 0;
    return ShellOutcome("project_lengthsUnit", RetValue, [&](IAutomationHost &App) -> HRESULT {
        lengthsUnit = ShellProjectSettings(App).LengthsUnit();
        return 0;
    });
}

HRESULT TMRShell::project_setLengthsUnit(qint32 lengthsUnit, HRESULT &RetValue)
{
    return ShellOutcome("project_setLengthsUnit", RetValue, [&](IAutomationHost &App) -> HRESULT {
        TMRProjectSettings_ &settings = ShellProjectSettings(App);
        // Lengths know two units only, 0 and 1, so a number valid for areas, such as 2, is refused
        // here.
        if (lengthsUnit < 0 || lengthsUnit > 1)
            return SHELL_E_LENGTHSUNIT;
        settings.SetLengthsUnit(lengthsUnit);
        return 0;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Versions

HRESULT TMRShell::versionNum(qint32 &MajorVersion, qint32 &MinorVersion, qint32 &Release, qint32 &Build,
                             HRESULT &RetValue)
{
    // Calls RetValueOutcome directly and not ShellOutcome, because the version can be read without
    // a running application. versionStr does the same.
    MajorVersion = MinorVersion = Release = Build = 0;
    RetValueOutcome(ShellLogSource, "versionNum", RetValue, [&]() -> HRESULT {
        GetFileVersionParts(QString(), MajorVersion, MinorVersion, Release, Build);
        return 0;
    });
    return S_OK;
}

HRESULT TMRShell::versionStr(QString &version, HRESULT &RetValue)
{
    version.clear();
    RetValueOutcome(ShellLogSource, "versionStr", RetValue, [&]() -> HRESULT {
        version = GetFileVersion();
        return 0;
    });
    return S_OK;
}

// A fixed answer: Raster is 0 on each call and the application is not consulted, so this works
// without one as well.
HRESULT TMRShell::rasterMirel(qint32 &Raster)
{
    Raster = 0;
    return S_OK;
}

// The numbers are the contract with late-bound clients: changing one breaks scripts and programs
// that stored it, while the order of the lines is free, as 214 after 203 shows. A new member needs
// a number not yet in the list, whose highest is 257. get_mirelObj is bound with BindGet because
// it is a property; the others are bound as methods. The table is a local static, built once and
// shared by all instances, so the pointer returned stays valid and must not be deleted.
const TDispatchBinding *TMRShell::DispatchBinding() const
{
    static const TDispatchBinding binding("IMRShell",
                                          {
                                              BindGet<&IMRShell::get_mirelObj>(201),
                                              BindFunc<&IMRShell::getObjectByName>(202),
                                              BindFunc<&IMRShell::mapWindows_add>(203),
                                              BindFunc<&IMRShell::mapWindows_add2>(214),
                                              BindFunc<&IMRShell::mapWindows_activeMapWindow>(215),
                                              BindFunc<&IMRShell::mapWindows_activeMapWindowID>(216),
                                              BindFunc<&IMRShell::mapWindows_count>(217),
                                              BindFunc<&IMRShell::mapWindows_mapWindow>(220),
                                              BindFunc<&IMRShell::mapWindows_mapWindowID>(221),
                                              BindFunc<&IMRShell::mapWindows_refresh>(204),
                                              BindFunc<&IMRShell::mapWindows_minimize>(205),
                                              BindFunc<&IMRShell::mapWindows_maximize>(206),
                                              BindFunc<&IMRShell::mapWindows_restore>(207),
                                              BindFunc<&IMRShell::mapWindows_close>(208),
                                              BindFunc<&IMRShell::mapWindows_zoomAll>(209),
                                              BindFunc<&IMRShell::mapWindows_zoomByMinMaxGeoCoord>(212),
                                              BindFunc<&IMRShell::mapWindows_zoomByGeoRect>(213),
                                              BindFunc<&IMRShell::mapWindows_closeAll>(247),
                                              BindFunc<&IMRShell::nextWindow>(248),
                                              BindFunc<&IMRShell::previousWindow>(249),
                                              BindFunc<&IMRShell::mapWindow_pixelsToGeo>(210),
                                              BindFunc<&IMRShell::mapWindow_currentViewPortInfo>(211),
                                              BindFunc<&IMRShell::mapWindow_scale>(218),
                                              BindFunc<&IMRShell::mapWindow_setScale>(219),
                                              BindFunc<&IMRShell::mapWindow_relativeScale>(239),
                                              BindFunc<&IMRShell::mapWindow_setRelativeScale>(240),
                                              BindFunc<&IMRShell::mapWindow_caption>(222),
                                              BindFunc<&IMRShell::mapWindow_setCaption>(223),
                                              BindFunc<&IMRShell::mapWindow_bcgColor>(226),
                                              BindFunc<&IMRShell::mapWindow_setBcgColor>(225),
                                              BindFunc<&IMRShell::mapWindow_setColorForBinRasters>(224),
                                              BindFunc<&IMRShell::mapWindow_coordSystem>(227),
                                              BindFunc<&IMRShell::mapWindow_setCoordSystemByDialog>(228),
                                              BindFunc<&IMRShell::mapWindow_findRasterInLegend>(253),
                                              BindFunc<&IMRShell::mapWindow_findDataInLegend>(254),
                                              BindFunc<&IMRShell::mapWindow_findMirelBlockInLegend>(255),
                                              BindFunc<&IMRShell::dataTree_selectedItem>(234),
                                              BindFunc<&IMRShell::dataTree_selectedItemID>(238),
                                              BindFunc<&IMRShell::dataTree_setSelectedItem>(237),
                                              BindFunc<&IMRShell::dataTree_editedDatabase>(250),
                                              BindFunc<&IMRShell::dataTree_editedDatabaseID>(251),
                                              BindFunc<&IMRShell::dataTree_beginUpdate>(235),
                                              BindFunc<&IMRShell::dataTree_endUpdate>(236),
                                              BindFunc<&IMRShell::dataTree_openMirelBlock>(252),
                                              BindFunc<&IMRShell::dataTree_openRaster>(256),
                                              BindFunc<&IMRShell::dataTree_openedBlocks>(257),
                                              BindFunc<&IMRShell::project_binRastersColor>(241),
                                              BindFunc<&IMRShell::project_setBinRastersColor>(242),
                                              BindFunc<&IMRShell::project_areasUnit>(243),
                                              BindFunc<&IMRShell::project_setAreasUnit>(244),
                                              BindFunc<&IMRShell::project_lengthsUnit>(245),
                                              BindFunc<&IMRShell::project_setLengthsUnit>(246),
                                              BindFunc<&IMRShell::versionNum>(229),
                                              BindFunc<&IMRShell::versionStr>(230),
                                              BindFunc<&IMRShell::rasterMirel>(233),
                                          });
    return &binding;
}
