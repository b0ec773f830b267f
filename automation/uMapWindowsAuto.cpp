/*
 * Answers automation clients for the collection of map windows, the zoom window and the map window
 * tool by passing their calls on to internal objects. A call typically runs inside Guard, checks
 * its back reference with Need, then works on the internal list or window; a map window found that
 * way leaves as its Twin. Members that wait in a dialog over the collection also hold the windows'
 * forms through TKeptForms. TMRMapWindowTools alone holds working state here: startSpecPan
 * captures a window, its image and the cursor, and EndTool gives them up.
 */
#include "automation/uMapWindowsAuto.h"

#include "automation/uAutoOutcome.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uMapWindowAuto.h"
#include "mapwindows/uMapWindows.h"
#include "project/uViewPorts.h"
#include "platform/uPlatformLog.h"

// Must run before the first internal window or list needs its twin, since those objects make their
// twins through these static makers. The makers keep the internal classes free of any dependency
// on the twin classes: they know only the interfaces.
void RegisterMapWindowTwins()
{
    TMapWindow_::TwinMaker = [] { return ComPtr<IMapWindow>(new TMapWindow); };
    TMapWindow_::ViewPortsTwinMaker = [] { return ComPtr<IViewPorts>(new TViewPorts); };
    TMapWindows_::TwinMaker = [] { return ComPtr<IMapWindows>(new TMapWindows); };
    TMapWindows_::ToolsTwinMaker = [] { return ComPtr<IMRMapWindowTools>(new TMRMapWindowTools); };
    TZoomWindow_::TwinMaker = [] { return ComPtr<IZoomWindow>(new TZoomWindow); };
}

// The function-local static is built on first use, so it exists whenever the constructor passes it
// to TAutoObject, whether the object comes from a registered maker or from the factory itself.
TAutoObjectFactory &TMapWindows::ClassFactory()
{
    static TAutoObjectFactory factory("MapWindows", [] { return new TMapWindows; });
    return factory;
}

TMapWindows::TMapWindows()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

HRESULT TMapWindows::get_Count(qint32 &Value)
{
    // Set ahead of Guard, so a caller that ignores the result still reads 0 when the list is gone.
    Value = 0;
    return Guard([&] {
        Need(FList);
        Value = FList->Count();
    });
}

HRESULT TMapWindows::refreshAll()
{
    return Guard([&] {
        Need(FList);
        FList->RefreshAll();
    });
}

namespace {
const QString MapWindowsLogSource = QStringLiteral("IMapWindows");

// Accepts null, so the lookups below can pass on "not found" directly and the client receives an
// empty interface.
ComPtr<IMapWindow> MapWindowTwinOf(TMapWindow_ *Window)
{
    return Window ? Window->Twin : ComPtr<IMapWindow>();
}

// Keeps the forms of every window of the collection while a dialog over them is open (see TMapWindow_::KeepForm).
class TKeptForms {
public:
    // Keeps the windows present at this moment; one added while the dialog is open is not in
    // FWindows, and so gets no ReleaseForm without a matching KeepForm.
    explicit TKeptForms(TMapWindows_ &List)
    {
        for (int i = 0; i < List.Count(); ++i) {
            FWindows.emplace_back(List.Items(i));
            List.Items(i)->KeepForm();
        }
    }
    // Running in a destructor, the release also happens when the dialog code throws. It walks the
    // remembered windows and not the list, because a window closed meanwhile may have left the
    // list and still needs its form released.
    ~TKeptForms()
    {
        for (const QPointer<TMapWindow_> &w : FWindows)
            if (w)
                w->ReleaseForm();
    }
    TKeptForms(const TKeptForms &) = delete;
    TKeptForms &operator=(const TKeptForms &) = delete;

private:
    // QPointer turns null when its window is destroyed, which is what lets the destructor skip
    // windows that no longer exist.
    std::vector<QPointer<TMapWindow_>> FWindows;
};
} // namespace

// Hands Body a reference, so the lambdas need no null test of their own. The template is defined
// in this source file, so only members implemented here can use it.
template<class F> HRESULT TMapWindows::WithList(F &&Body)
{
    return Guard([&] { Body(*Need(FList)); });
}

// The forms are released when kept leaves scope, after Body has returned. Body can therefore still
// examine window pointers obtained from the dialog; moving such work behind this call would lose
// that protection.
template<class F> HRESULT TMapWindows::WithKeptWindows(F &&Body)
{
    return Guard([&] {
        TMapWindows_ &list = *Need(FList);
        TKeptForms kept(list);
        Body(list);
    });
}

HRESULT TMapWindows::closeAll()
{
    return Guard([&] {
        Need(FList);
        FList->CloseAll();
    });
}

// Treats a bad index as an error: with 3 windows, 0 to 2 are valid and 3 raises E_UNEXPECTED.
// MapWindow is cleared first and stays empty on failure. getMapWindowByIndex is the lenient
// counterpart.
HRESULT TMapWindows::get_items(qint32 Index, ComPtr<IMapWindow> &MapWindow)
{
    MapWindow = nullptr;
    return Guard([&] {
        Need(FList);
        if (Index < 0 || Index >= FList->Count())
            throw EOleError(QStringLiteral("List index out of bounds (%1)").arg(Index), E_UNEXPECTED);
        MapWindow = MapWindowTwinOf(FList->Items(Index));
    });
}

HRESULT TMapWindows::add(ComPtr<IMapWindow> &MapWindow)
{
    return Guard([&] {
        Need(FList);
        MapWindow = MapWindowTwinOf(FList->Add(0));
    });
}

// Without an application, or without an active map window, the answer is an empty interface and
// not an error.
HRESULT TMapWindows::get_activeMapWindow(ComPtr<IMapWindow> &Value)
{
    return Guard([&] {
        Need(FList);
        Value = MapWindowTwinOf(FList->Application ? FList->Application->ActiveMapWindow() : nullptr);
    });
}

// Looks at the history of the active window only. A missing application, window or history counts
// as "nothing to go back to" and gives 0, so a client can use the value directly to enable a
// button.
HRESULT TMapWindows::get_availablePreviousViewPort(qint32 &Value)
{
    return Guard([&] {
        Need(FList);
        TMapWindow_ *w = FList->Application ? FList->Application->ActiveMapWindow() : nullptr;
        Value = w && w->History && w->History->AvailablePrevious() ? 1 : 0;
    });
}

HRESULT TMapWindows::get_availableNextViewPort(qint32 &Value)
{
    return Guard([&] {
        Need(FList);
        TMapWindow_ *w = FList->Application ? FList->Application->ActiveMapWindow() : nullptr;
        Value = w && w->History && w->History->AvailableNext() ? 1 : 0;
    });
}

// RetValue tells the new state with 0 for in use and 1 for not in use, the reverse of
// get_useZoomWindow. Starting from in use, the call switches it off and returns 1.
HRESULT TMapWindows::invertUseZoomWindow(qint32 &RetValue)
{
    return Guard([&] {
        Need(FList);
        FList->SetUseZoomWindow(!FList->UseZoomWindow());
        // Reads the state back from the list instead of reusing the requested value, so the answer
        // reflects what the list actually holds after the call.
        RetValue = FList->UseZoomWindow() ? 0 : 1;
    });
}

HRESULT TMapWindows::get_ZoomWindow(ComPtr<IZoomWindow> &Value)
{
    return Guard([&] {
        Need(FList);
        Value = ComPtr<IZoomWindow>(FList->ZoomWindow()->Twin.get());
    });
}

// CurrentWindow is translated to its internal window for the chooser. No choice leaves RetValue
// empty. The IndexOf test has to stay inside the body, while the forms are still kept, because
// chosen may point to a window that was closed during the dialog.
HRESULT TMapWindows::getMapWindowByDialog(const ComPtr<IMapWindow> &CurrentWindow, ComPtr<IMapWindow> &RetValue)
{
    RetValue = nullptr;
    return WithKeptWindows([&](TMapWindows_ &List) {
        TMapWindow_ *current = List.FindByInterface(ComPtr<IUnknown>(CurrentWindow.get()));
        TMapWindow_ *chosen = List.GetMapWindowByDialog(current);
        // A window closed while the chooser was open is no longer offered.
        RetValue = chosen && List.IndexOf(chosen) >= 0 ? MapWindowTwinOf(chosen) : ComPtr<IMapWindow>();
    });
}

// Finds a map window from a loosely typed argument and returns the window's interface, not a
// position. An integer is taken as a window handle, an interface as a map control or a map window;
// anything else gives an empty result without an error.
HRESULT TMapWindows::indexOf(const OleVariant &Window, ComPtr<IMapWindow> &RetValue)
{
    return Guard([&] {
        Need(FList);
        RetValue = ComPtr<IMapWindow>();
        // Only the varInteger type is read as a handle. A number held as a double, for example,
        // fails both this test and the interface test and finds nothing.
        if (VarType(Window) == varInteger) {
            RetValue = MapWindowTwinOf(FList->FindByHandle(HWND(Window.AsInteger())));
        } else if (Window.IsInterface()) {
            const ComPtr<IUnknown> u = Window.AsUnknown();
            TMapWindow_ *w = nullptr;
            // The map control is tried first. If the object is no control, or no window owns it, w
            // stays null and the next line tries the object as a map window.
            if (const auto control = u.query<IMirOcxCtr>()) w = FList->FindByMapOcx(ComPtr<IUnknown>(control.get()));
            if (!w && u.query<IMapWindow>()) w = FList->FindByInterface(u);
            RetValue = MapWindowTwinOf(w);
        }
    });
}

HRESULT TMapWindows::setChildsByDialog()
{
    return WithKeptWindows([](TMapWindows_ &List) { List.SetChildsByDialog(); });
}

HRESULT TMapWindows::setGroupsByDialog()
{
    return WithKeptWindows([](TMapWindows_ &List) { List.SetGroupsByDialog(); });
}

// An index out of range gives an empty interface and a normal return: with 3 windows, index 3 or
// -1 yields nothing, where get_items would fail. Clients can use it to probe.
HRESULT TMapWindows::getMapWindowByIndex(qint32 Index, ComPtr<IMapWindow> &MapWindow)
{
    return Guard([&] {
        Need(FList);
        MapWindow = Index >= 0 && Index < FList->Count() ? MapWindowTwinOf(FList->Items(Index)) : ComPtr<IMapWindow>();
    });
}

HRESULT TMapWindows::get_useZoomWindow(qint32 &Value)
{
    return Guard([&] {
        Need(FList);
        Value = FList->UseZoomWindow() ? 1 : 0;
    });
}

HRESULT TMapWindows::put_useZoomWindow(qint32 Value)
{
    return Guard([&] {
        Need(FList);
        // Any nonzero value switches it on, so both 1 and the -1 that automation languages use for
        // True work.
        FList->SetUseZoomWindow(Value != 0);
    });
}

HRESULT TMapWindows::destroyZoomWindow()
{
    return Guard([&] {
        Need(FList);
        FList->DestroyZoomWindow();
    });
}

HRESULT TMapWindows::beginUpdate()
{
    return Guard([&] {
        Need(FList);
        FList->BeginUpdate();
    });
}

HRESULT TMapWindows::endUpdate()
{
    return Guard([&] {
        Need(FList);
        FList->EndUpdate();
    });
}

// The outcome is in RetValue, 0 when the list refreshed the window and 1 when it did not; the
// latter is no error of the call itself.
HRESULT TMapWindows::refreshWindow(const ComPtr<IMapWindow> &Window, qint32 &RetValue)
{
    return Guard([&] {
        Need(FList);
        RetValue = FList->RefreshWindow(ComPtr<IUnknown>(Window.get())) ? 0 : 1;
    });
}

// An ID that matches no window leaves RetValue empty, through the null case of MapWindowTwinOf.
HRESULT TMapWindows::findByID(qint32 ID, ComPtr<IMapWindow> &RetValue)
{
    return Guard([&] {
        Need(FList);
        RetValue = MapWindowTwinOf(FList->FindByNumber(ID));
    });
}

TAutoObjectFactory &TMRMapWindowTools::ClassFactory()
{
    static TAutoObjectFactory factory("MRMapWindowTools", [] { return new TMRMapWindowTools; });
    return factory;
}

TMRMapWindowTools::TMRMapWindowTools()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

// Covers an object released while a pan is still captured, so the pushed cursor does not outlive
// it. After an earlier EndTool this does nothing more.
TMRMapWindowTools::~TMRMapWindowTools()
{
    EndTool();
}

// Null means the list is detaching. The tool ends at once, because a client may hold this object
// long afterwards and it must not keep the window pointer or the cursor until its destructor runs.
// Replacing one list by another leaves a running capture alone.
void TMRMapWindowTools::SetMapWindows(TMapWindows_ *List)
{
    if (!List)
        EndTool();
    FList = List;
}

// FWindow is a plain pointer, so it has to be dropped before the captured window goes. The closing
// of any other window does not disturb the capture.
void TMRMapWindowTools::WindowClosing(TMapWindow_ *Window)
{
    if (Window && Window == FWindow)
        EndTool();
}

// The single place where a capture is undone; it may be called repeatedly and with nothing
// running. It works from FCursorOwner and not from FList, so the cursor goes back to the very host
// that received it.
void TMRMapWindowTools::EndTool()
{
    CachedImage = QImage();
    FWindow = nullptr;
    FRunning = false;
    FPaused = 0;
    // The owner is cleared before PopCursor is called, so a second or nested EndTool finds null
    // and cannot pop a cursor that someone else pushed.
    if (IMapWindowsHost *app = std::exchange(FCursorOwner, nullptr))
        app->PopCursor();
}

// Captures the active window, its last mouse-down position and its current image as the starting
// point of a pan. The argument is ignored. A later mouse-down in the window does not alter the
// saved values; only another start does.
HRESULT TMRMapWindowTools::startSpecPan(qint32)
{
    return Guard([&] {
        IMapWindowsHost *app = Need(FList)->Application;
        TMapWindow_ *window = app ? app->ActiveMapWindow() : nullptr;
        // With no active window the call succeeds without effect, and a capture already running
        // stays as it is.
        if (!window) return;
        // A new start replaces the former capture; the hand cursor stays pushed once.
        CachedImage = QImage();
        Started = true;
        FPaused = 0;
        FRunning = true;
        FWindow = window;
        SavedValue1 = window->LastMouseDownX;
        SavedValue2 = window->LastMouseDownY;
        // The map's current image, kept for drawing while the pan runs.
        if (TMirOcxCtr *control = window->MapOcx()) CachedImage = control->Bitmap();
        // Keeps pushes and pops balanced. The first start finds a null owner and pushes; a second
        // start under the same host skips the block; a start under another host first pops the
        // cursor from the old one, then pushes on the new one.
        if (FCursorOwner != app) {
            if (FCursorOwner) FCursorOwner->PopCursor();
            app->PushCursor(1009); // the hand
            FCursorOwner = app;
        }
    });
}

// The table ties each member to the number late-bound clients call it by. The entries are not in
// numeric order, so a new one needs a check of the whole list for a free number.
const TDispatchBinding *TMRMapWindowTools::DispatchBinding() const
{
    static const TDispatchBinding binding("IMRMapWindowTools",
                                          {
                                              BindFunc<&IMRMapWindowTools::init>(201),
                                              BindGet<&IMRMapWindowTools::get_possibleRun>(202),
                                              BindFunc<&IMRMapWindowTools::startSpecPan>(203),
                                              BindGet<&IMRMapWindowTools::get_isActive>(204),
                                              BindGet<&IMRMapWindowTools::get_isRunning>(205),
                                              BindGet<&IMRMapWindowTools::get_RetValue>(206),
                                              BindFunc<&IMRMapWindowTools::onWindowClose>(207),
                                              BindFunc<&IMRMapWindowTools::onWindowActivate>(208),
                                              BindFunc<&IMRMapWindowTools::onWindowDeactivate>(209),
                                              BindFunc<&IMRMapWindowTools::onMouseDown>(210),
                                              BindFunc<&IMRMapWindowTools::onMouseUp>(211),
                                              BindFunc<&IMRMapWindowTools::onMouseMove>(212),
                                              BindFunc<&IMRMapWindowTools::onMouseWheel>(221),
                                              BindFunc<&IMRMapWindowTools::onKeyDown>(216),
                                              BindFunc<&IMRMapWindowTools::onKeyUp>(217),
                                              BindFunc<&IMRMapWindowTools::onUserCall>(218),
                                              BindFunc<&IMRMapWindowTools::cancel>(213),
                                              BindFunc<&IMRMapWindowTools::pause>(214),
                                              BindFunc<&IMRMapWindowTools::restore>(215),
                                              BindFunc<&IMRMapWindowTools::canCancel>(220),
                                              BindFunc<&IMRMapWindowTools::startMiddleButtonAction>(219),
                                          });
    return &binding;
}

TAutoObjectFactory &TZoomWindow::ClassFactory()
{
    static TAutoObjectFactory factory("ZoomWindow", [] { return new TZoomWindow; });
    return factory;
}

TZoomWindow::TZoomWindow()
    : TAutoObject(ClassFactory(), TSinkMode::Single)
{
}

// Caption uses number 5 twice, once for reading and once for writing: a property shares one number
// between its get and put entries, which must stay equal.
const TDispatchBinding *TZoomWindow::DispatchBinding() const
{
    static const TDispatchBinding binding("IZoomWindow",
                                          {
                                              BindGet<&IZoomWindow::get_active>(1),
                                              BindFunc<&IZoomWindow::close>(2),
                                              BindFunc<&IZoomWindow::show>(3),
                                              BindFunc<&IZoomWindow::zoom>(4),
                                              BindGet<&IZoomWindow::get_caption>(5),
                                              BindPut<&IZoomWindow::put_caption>(5),
                                          });
    return &binding;
}

// Reports the window's Shown flag, so a zoom window that exists but is not on display gives 0.
HRESULT TZoomWindow::get_active(qint32 &Value)
{
    return Guard([&] {
        Need(FWindow);
        Value = FWindow->Shown ? 1 : 0;
    });
}

HRESULT TZoomWindow::close()
{
    return Guard([&] {
        Need(FWindow);
        FWindow->Close();
    });
}

// Works in two steps: Show takes the position and parent and tells whether the parent was
// accepted, and only then does ShowModal run. A refused parent is not reported as an error.
HRESULT TZoomWindow::show(qint32 X, qint32 Y, const OleVariant &ParentWindow)
{
    return Guard([&] {
        Need(FWindow);
        // A parent of another type, or one that no map window owns, shows nothing.
        if (FWindow->Show(X, Y, ParentWindow))
            FWindow->ShowModal();
    });
}

HRESULT TZoomWindow::zoom(qint32 X, qint32 Y, qint32 Factor)
{
    return Guard([&] {
        Need(FWindow);
        FWindow->Magnify(X, Y, Factor);
    });
}

HRESULT TZoomWindow::get_caption(QString &Value)
{
    return Guard([&] {
        Need(FWindow);
        Value = FWindow->GetCaption();
    });
}

HRESULT TZoomWindow::put_caption(const QString &Value)
{
    return Guard([&] {
        Need(FWindow);
        FWindow->SetCaption(Value);
    });
}

// This and the following members with a RetValue have two levels of result: the returned HRESULT
// tells whether the list could be reached, RetValue what the operation itself came to.
HRESULT TMapWindows::setViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                            const OleVariant &ColorSet, const OleVariant &SymbolSet,
                                            const OleVariant &OtherSet, const OleVariant &SelSet,
                                            const OleVariant &DescrSet, const OleVariant &Descrs, HRESULT &RetValue)
{
    // Preset because RetValueOutcome is not reached when the list is gone; the caller then gets a
    // defined 0 and must look at the returned HRESULT for the failure.
    RetValue = 0;
    return WithList([&](TMapWindows_ &List) {
        RetValueOutcome(MapWindowsLogSource, "setViewOptionsForTable", RetValue, [&] {
            return List.SetViewOptionsForTable(Flags, Table, ViewSet, ColorSet, SymbolSet, OtherSet, SelSet, DescrSet,
                                               Descrs);
        });
    });
}

HRESULT TMapWindows::setColorByExpressionForTable(qint32 Flags, const OleVariant &Table,
                                                  const OleVariant &colorTransfer, const QString &Expression,
                                                  HRESULT &RetValue)
{
    RetValue = 0;
    return WithList([&](TMapWindows_ &List) {
        RetValueOutcome(MapWindowsLogSource, "setColorByExpressionForTable", RetValue,
                        [&] { return List.SetColorByExpressionForTable(Flags, Table, colorTransfer, Expression); });
    });
}

HRESULT TMapWindows::setSymbolByExpressionForTable(qint32 Flags, const OleVariant &Table,
                                                   const OleVariant &symbolTransfer, const QString &Expression,
                                                   HRESULT &RetValue)
{
    RetValue = 0;
    return WithList([&](TMapWindows_ &List) {
        RetValueOutcome(MapWindowsLogSource, "setSymbolByExpressionForTable", RetValue,
                        [&] { return List.SetSymbolByExpressionForTable(Flags, Table, symbolTransfer, Expression); });
    });
}

HRESULT TMapWindows::defaultViewForTable(qint32 Flags, const OleVariant &Table, HRESULT &RetValue)
{
    RetValue = 0;
    return WithList([&](TMapWindows_ &List) {
        RetValueOutcome(MapWindowsLogSource, "defaultViewForTable", RetValue,
                        [&] { return List.DefaultViewForTable(Flags, Table); });
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Data across the windows

HRESULT TMapWindows::addData(const ComPtr<IMRDataItem> &DataItem)
{
    // With no RetValue to carry the outcome, a failure inside AddData goes through Guard into the
    // returned HRESULT.
    return WithList([&](TMapWindows_ &List) { List.AddData(DataItem); });
}

HRESULT TMapWindows::removeData(const ComPtr<IMRDataItem> &Data, HRESULT &RetValue)
{
    RetValue = 0;
    return WithList([&](TMapWindows_ &List) {
        RetValueOutcome(MapWindowsLogSource, "removeData", RetValue, [&] {
            List.RemoveData(Data);
            // RemoveData yields no code to pass on, so getting this far counts as success; an
            // exception would bypass this line and be left to RetValueOutcome.
            return HRESULT(0);
        });
    });
}

HRESULT TMapWindows::setVisibleForData(const ComPtr<IMRDataItem> &Data, qint32 Value, HRESULT &RetValue)
{
    RetValue = 0;
    return WithList([&](TMapWindows_ &List) {
        RetValueOutcome(MapWindowsLogSource, "setVisibleForData", RetValue, [&] {
            // Any nonzero Value shows the data and 0 hides it, so -1 and 1 mean the same.
            List.SetVisibleForData(Data, Value != 0);
            return HRESULT(0);
        });
    });
}

HRESULT TMapWindows::addDataToWindow(const ComPtr<IMapWindow> &aWindow, const ComPtr<IMRDataItem> &aData,
                                     HRESULT &RetValue)
{
    // Preset to 1, unlike its neighbours, because here 1 means "not added". If the list is gone,
    // nothing was added and RetValue already says so.
    RetValue = 1;
    return WithList([&](TMapWindows_ &List) {
        RetValueOutcome(MapWindowsLogSource, "addDataToWindow", RetValue, [&] {
            // Turns the list's yes or no into the convention of the interface: true becomes 0,
            // false becomes 1.
            return HRESULT(List.AddDataToWindow(ComPtr<IUnknown>(aWindow.get()), aData) ? 0 : 1);
        });
    });
}

// The shorter form of actionAfterOpenData2, with the refresh switched on. Changes to the behaviour
// belong in the longer one, so that both stay in step.
HRESULT TMapWindows::actionAfterOpenData(qint32 Flags, const OleVariant &Data, HRESULT &RetValue)
{
    return actionAfterOpenData2(Flags, Data, 1, RetValue);
}

HRESULT TMapWindows::actionAfterOpenData2(qint32 Flags, const OleVariant &Data, qint32 refresh, HRESULT &RetValue)
{
    RetValue = 0;
    return WithList([&](TMapWindows_ &List) {
        // Both forms report under the same name, so a log entry does not tell which of the two the
        // client called. The empty variant fills a parameter that the interface does not offer to
        // clients.
        RetValueOutcome(MapWindowsLogSource, "actionAfterOpenData", RetValue,
                        [&] { return List.ActionAfterOpenData(Flags, Data, OleVariant(), refresh != 0); });
    });
}

HRESULT TMapWindows::zoomToHighlighted()
{
    return WithList([](TMapWindows_ &List) { List.ZoomToHighlighted(); });
}

HRESULT TMapWindows::refreshAfterCloseData()
{
    return WithList([](TMapWindows_ &List) { List.RefreshAfterCloseData(); });
}

// Clients that bind late depend on these numbers, so existing ones must not be changed or reused.
// Entries follow no numeric order. In COM, number 0 marks the default member, which makes
// get_items the one reached when a client indexes the collection directly, and number 9 serves
// both reading and writing of useZoomWindow.
const TDispatchBinding *TMapWindows::DispatchBinding() const
{
    static const TDispatchBinding binding("IMapWindows",
                                          {
                                              BindGet<&IMapWindows::get_Count>(1),
                                              BindFunc<&IMapWindows::closeAll>(2),
                                              BindGet<&IMapWindows::get_items>(0),
                                              BindFunc<&IMapWindows::add>(4),
                                              BindGet<&IMapWindows::get_activeMapWindow>(3),
                                              BindGet<&IMapWindows::get_availablePreviousViewPort>(5),
                                              BindGet<&IMapWindows::get_availableNextViewPort>(6),
                                              BindFunc<&IMapWindows::invertUseZoomWindow>(8),
                                              BindGet<&IMapWindows::get_ZoomWindow>(7),
                                              BindFunc<&IMapWindows::addData>(10),
                                              BindFunc<&IMapWindows::refreshAll>(11),
                                              BindFunc<&IMapWindows::getMapWindowByDialog>(12),
                                              BindFunc<&IMapWindows::indexOf>(13),
                                              BindFunc<&IMapWindows::zoomToHighlighted>(14),
                                              BindFunc<&IMapWindows::refreshAfterCloseData>(15),
                                              BindFunc<&IMapWindows::actionAfterOpenData>(17),
                                              BindFunc<&IMapWindows::setChildsByDialog>(16),
                                              BindFunc<&IMapWindows::setGroupsByDialog>(18),
                                              BindFunc<&IMapWindows::removeData>(19),
                                              BindFunc<&IMapWindows::setVisibleForData>(20),
                                              BindFunc<&IMapWindows::getMapWindowByIndex>(21),
                                              BindGet<&IMapWindows::get_useZoomWindow>(9),
                                              BindPut<&IMapWindows::put_useZoomWindow>(9),
                                              BindFunc<&IMapWindows::destroyZoomWindow>(201),
                                              BindFunc<&IMapWindows::beginUpdate>(202),
                                              BindFunc<&IMapWindows::endUpdate>(203),
                                              BindFunc<&IMapWindows::setViewOptionsForTable>(204),
                                              BindFunc<&IMapWindows::setColorByExpressionForTable>(205),
                                              BindFunc<&IMapWindows::defaultViewForTable>(206),
                                              BindFunc<&IMapWindows::actionAfterOpenData2>(207),
                                              BindFunc<&IMapWindows::addDataToWindow>(208),
                                              BindFunc<&IMapWindows::refreshWindow>(209),
                                              BindFunc<&IMapWindows::setSymbolByExpressionForTable>(210),
                                              BindFunc<&IMapWindows::findByID>(211),
                                          });
    return &binding;
}
