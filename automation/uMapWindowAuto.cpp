/*
 * Lets automation clients drive a map window and step through its view history. The interface
 * members run their work as a lambda inside Guard or GetValue, where Need rejects a detached
 * window and exceptions become result codes. Members that open dialogs also keep the window's form
 * for that time, and legend members go one step further, from the window to its legend. Some
 * members report a second outcome in RetValue, apart from the code they return. Late-bound calls
 * reach the same members through the binding tables, which tie dispatch numbers to interface
 * methods.
 */
#include "automation/uMapWindowAuto.h"

#include "automation/uAutoOutcome.h"

#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "platform/uMessageBus.h"

#include <QPointer>
#include <cmath>

namespace {

// Passed to RetValueOutcome together with the member's name, so that an outcome can be traced to
// the interface and member it came from.
const QString MapWindowLogSource = QStringLiteral("IMapWindow");

// Keeps a window's form while a member waits in a modal dialog (see TMapWindow_::KeepForm).
class TKeptForm {
public:
    // A null window is accepted and makes the guard do nothing. Otherwise KeepForm is called here
    // and paired with one ReleaseForm in the destructor.
    explicit TKeptForm(TMapWindow_ *Window)
        : FWindow(Window)
    {
        if (FWindow)
            FWindow->KeepForm();
    }
    // Runs on normal return and while an exception unwinds, so the form does not stay kept after a
    // dialog that failed.
    ~TKeptForm()
    {
        // Tested again because the window can be destroyed while the dialog runs its own event
        // loop; FWindow is then null and there is nothing left to release.
        if (FWindow)
            FWindow->ReleaseForm();
    }
    // A copy would call ReleaseForm a second time for a single KeepForm.
    TKeptForm(const TKeptForm &) = delete;
    TKeptForm &operator=(const TKeptForm &) = delete;

private:
    // QPointer becomes null by itself when the object is destroyed; a raw pointer would dangle in
    // the destructor.
    QPointer<TMapWindow_> FWindow;
};

} // namespace

// The factory is made on the first call and shared from then on. The maker lambda creates a
// TMapWindow, whose constructor asks for this same factory, so the lambda may run only after the
// static has been initialised.
TAutoObjectFactory &TMapWindow::ClassFactory()
{
    static TAutoObjectFactory factory("MapWindow", [] { return new TMapWindow; });
    return factory;
}

TMapWindow::TMapWindow()
    : TWindow(ClassFactory(), TSinkMode::Single)
{
}

// Returned unchecked, so it is null while no window is attached; the members in this file get that
// test from Need instead.
TWindow_ *TMapWindow::WindowForMembers() const
{
    return FWindow;
}

// Common path of members that act on the window. Need sits inside the guarded lambda, so a missing
// window becomes a result code like other failures. What Body returns is dropped; a member that
// has a code to pass on must store it itself or call Guard directly.
template<class F> HRESULT TMapWindow::WithWindow(F &&Body)
{
    return Guard([&] { Body(*Need(FWindow)); });
}

// WithWindow for members that wait in a modal dialog. While the dialog is open the user can go on
// to close the window, so its form must not go away under the running call.
template<class F> HRESULT TMapWindow::WithKeptWindow(F &&Body)
{
    return Guard([&] {
        TMapWindow_ &window = *Need(FWindow);
        // Declared before Body runs and destroyed when the lambda is left, so an exception
        // releases the form before Guard turns it into a code.
        TKeptForm kept(&window);
        Body(window);
    });
}

// Answers null both for a detached twin and for a window without a control. It has no result code
// to report with, so it tests FWindow itself instead of using Need.
ComPtr<IUnknown> TMapWindow::mapControl()
{
    if (!FWindow) return {};
    const ComPtr<IMirOcxCtr> ocx = FWindow->Ocx();
    return ocx ? ComPtr<IUnknown>(ocx.get()) : ComPtr<IUnknown>();
}

// ---------------------------------------------------------------------------------------------------------------
// The window

HRESULT TMapWindow::minimize()
{
    return WithWindow([](TMapWindow_ &W) { W.Minimize(); });
}

HRESULT TMapWindow::maximize()
{
    return WithWindow([](TMapWindow_ &W) { W.Maximize(); });
}

HRESULT TMapWindow::restore()
{
    return WithWindow([](TMapWindow_ &W) { W.Restore(); });
}

HRESULT TMapWindow::get_active(qint32 &Value)
{
    // GetValue stores what the lambda returns in Value. Need is called inside the lambda, so a
    // detached twin gives a failure code rather than a null access.
    return GetValue(Value, [&] { return BoolToLong(Need(FWindow)->Active()); });
}

HRESULT TMapWindow::setActive()
{
    return WithWindow([](TMapWindow_ &W) { W.SetActive(); });
}

HRESULT TMapWindow::get_iD(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FWindow)->ID; });
}

HRESULT TMapWindow::get_handle(qint32 &Value)
{
    // The interface type is 32 bits wide, hence the explicit narrowing of the handle.
    return GetValue(Value, [&] { return qint32(Need(FWindow)->Handle); });
}

HRESULT TMapWindow::get_mapOcxID(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FWindow)->MapOcxID(); });
}

HRESULT TMapWindow::close()
{
    // Close is the last use of the window here; code added after it could not rely on the window
    // still being there.
    return WithWindow([](TMapWindow_ &W) { W.Close(); });
}

HRESULT TMapWindow::show()
{
    return WithWindow([](TMapWindow_ &W) {
        // Frame and form are tested separately because either can be missing. With neither present
        // the call succeeds and shows nothing.
        if (QWidget *frame = W.Frame())
            frame->show();
        if (W.Form)
            W.Form->show();
    });
}

HRESULT TMapWindow::duplicate(qint32 Flags)
{
    return WithWindow([&](TMapWindow_ &W) { W.Duplicate(Flags); });
}

HRESULT TMapWindow::flash()
{
    return WithWindow([](TMapWindow_ &W) { FlashWindow(W.Handle, 3, 200); });
}

HRESULT TMapWindow::localMenu()
{
    return WithWindow([](TMapWindow_ &W) { W.ShowLocalMenu(); });
}

// ---------------------------------------------------------------------------------------------------------------
// The map control

HRESULT TMapWindow::get_mapOcx(ComPtr<IUnknown> &Value)
{
    // Two cases differ here: a detached twin fails through Need, while a window without a control
    // succeeds with a null Value. Clients therefore have to test the pointer even after success.
    return GetValue(Value, [&] {
        const ComPtr<IMirOcxCtr> ocx = Need(FWindow)->Ocx();
        return ocx ? ComPtr<IUnknown>(ocx.get()) : ComPtr<IUnknown>();
    });
}

HRESULT TMapWindow::refresh()
{
    return WithWindow([](TMapWindow_ &W) { W.Refresh(); });
}

HRESULT TMapWindow::printWindow()
{
    // Success only for a job the print system took (or a dialog the user cancelled).
    return Guard([&]() -> HRESULT {
        // Written out instead of using WithKeptWindow, which would drop the code that PrintWindow
        // returns. The explicit HRESULT return type lets Guard pass that code on to the client.
        TMapWindow_ &window = *Need(FWindow);
        // Has to stand before PrintWindow, as printing can open a dialog; it is released after the
        // code has been taken.
        TKeptForm kept(&window);
        return window.PrintWindow();
    });
}

HRESULT TMapWindow::get_drawing(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FWindow)->Drawing); });
}

HRESULT TMapWindow::get_scale(double &Value)
{
    return GetValue(Value, [&] { return Need(FWindow)->Scale(); });
}

HRESULT TMapWindow::put_scale(double Value)
{
    return WithWindow([&](TMapWindow_ &W) { W.SetScale(Value); });
}

HRESULT TMapWindow::get_currentCS(qint32 &Value)
{
    // Reads the CoordSys field directly, while the setter goes through SetCurrentCS. Assigning the
    // field in the setter instead would bypass whatever that method does with the change.
    return GetValue(Value, [&] { return Need(FWindow)->CoordSys; });
}

HRESULT TMapWindow::put_currentCS(qint32 Value)
{
    return WithWindow([&](TMapWindow_ &W) { W.SetCurrentCS(Value); });
}

HRESULT TMapWindow::get_relScale(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FWindow)->RelScale(); });
}

HRESULT TMapWindow::put_relScale(qint32 Value)
{
    return WithWindow([&](TMapWindow_ &W) { W.SetRelScale(Value); });
}

HRESULT TMapWindow::get_bcgColor(qint32 &Value)
{
    return GetValue(Value, [&] { return qint32(Need(FWindow)->BcgColor()); });
}

HRESULT TMapWindow::put_bcgColor(qint32 Value)
{
    // The colour crosses the interface as a signed 32 bit integer, and this cast mirrors the one
    // in get_bcgColor.
    return WithWindow([&](TMapWindow_ &W) { W.SetBcgColor(TColor(Value)); });
}

HRESULT TMapWindow::get_visibleScrollBars(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FWindow)->VisibleScrollBars()); });
}

HRESULT TMapWindow::put_visibleScrollBars(qint32 Value)
{
    // Any non-zero value switches the bars on, so 1 and the automation style true of -1 mean the
    // same.
    return WithWindow([&](TMapWindow_ &W) { W.SetVisibleScrollBars(Value != 0); });
}

HRESULT TMapWindow::invertVisibleScrollBars()
{
    return WithWindow([](TMapWindow_ &W) { W.InvertVisibleScrollBars(); });
}

HRESULT TMapWindow::bitmapSize(qint32 &horSize, qint32 &verSize, HRESULT &RetValue)
{
    // Stays 0 from here on; a failed property read is reported by the member's own code.
    RetValue = 0;
    return WithWindow([&](TMapWindow_ &W) {
        const ComPtr<IMirOcxCtr> ocx = W.Ocx();
        if (!ocx)
            return;
        OleVariant width, height;
        // Both properties are read before either output is written, so a failed read of the height
        // does not leave a new width next to an old height.
        OleCheck(ocx->GetProperty(MIRDISPID_BITMWIDTH, width));
        OleCheck(ocx->GetProperty(MIRDISPID_BITMHEIGHT, height));
        // An empty variant counts as 0 and would otherwise go into the integer conversion. With an
        // empty width and a height of 600 the client gets 0 and 600.
        horSize = width.IsEmpty() ? 0 : width.AsInteger();
        verSize = height.IsEmpty() ? 0 : height.AsInteger();
    });
}

HRESULT TMapWindow::mapSize(qint32 &horSize, qint32 &verSize, HRESULT &RetValue)
{
    RetValue = 0;
    return WithWindow([&](TMapWindow_ &W) {
        // Measures the client area of the control, not the bitmap that bitmapSize asks for, so the
        // two members can give different numbers. A client rectangle of 800 by 600 pixels gives
        // horSize 800 and verSize 600.
        const QRect client = W.ControlClientRect();
        horSize = client.width();
        verSize = client.height();
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Dialogs: the window's form is kept while they are open

HRESULT TMapWindow::setPropertiesByDialog()
{
    // The dialog members in this group go through WithKeptWindow; a new member that opens a modal
    // dialog belongs on the same path.
    return WithKeptWindow([](TMapWindow_ &W) { W.SetPropertiesByDialog(); });
}

HRESULT TMapWindow::setCoordSysByDialog(qint32 &RetValue)
{
    // Cleared first, so a detached window or an exception leaves 0, the same value as when
    // SetCoordSysByDialog returns false. The returned code tells these cases apart.
    RetValue = 0;
    return WithKeptWindow([&](TMapWindow_ &W) { RetValue = BoolToLong(W.SetCoordSysByDialog()); });
}

HRESULT TMapWindow::addCurrentViewPortToList()
{
    return WithKeptWindow([](TMapWindow_ &W) { W.AddCurrentViewPortToList(); });
}

HRESULT TMapWindow::setLayersInPreviewWindow()
{
    return WithKeptWindow([](TMapWindow_ &W) { W.SetLayersInPreviewWindow(); });
}

// ---------------------------------------------------------------------------------------------------------------
// The view

HRESULT TMapWindow::fitAll()
{
    return WithWindow([](TMapWindow_ &W) { W.FitAll(); });
}

HRESULT TMapWindow::arrow(qint32 Direction)
{
    return WithWindow([&](TMapWindow_ &W) { W.Arrow(Direction); });
}

HRESULT TMapWindow::zoomByGeoRect(const OleVariant &GeoRect, qint32 Flags, qint32 &RetValue)
{
    RetValue = 0;
    // RetValue is whatever number the window answers, not a result code; GeoRect and Flags go
    // through unchecked.
    return WithWindow([&](TMapWindow_ &W) { RetValue = W.ZoomByGeoRect(GeoRect, Flags); });
}

// The third parameter belongs to the interface signature but has no name and no effect here.
HRESULT TMapWindow::pan(double H, double V, qint32, HRESULT &RetValue)
{
    RetValue = 0;
    // The code from Pan goes straight into RetValue. If Pan throws, RetValue keeps its 0 and the
    // failure shows in the member's own code, unlike in pixelsToGeo.
    return WithWindow([&](TMapWindow_ &W) { RetValue = W.Pan(H, V); });
}

HRESULT TMapWindow::zoomByCenter(qint32 Flags)
{
    return WithWindow([&](TMapWindow_ &W) { W.ZoomByCenter(Flags); });
}

HRESULT TMapWindow::getMapProperties(double &VMin, double &HMin, double &VSize, double &HSize, double &MapScale)
{
    // The vertical value comes before the horizontal one in both pairs. currentViewPort has them
    // the other way round, so arguments cannot be copied from one member to the other.
    return WithWindow([&](TMapWindow_ &W) { W.GetMapProperties(VMin, HMin, VSize, HSize, MapScale); });
}

HRESULT TMapWindow::pixelsToGeo(qint32 X, qint32 Y, double &Hor, double &Ver, HRESULT &RetValue)
{
    // Set before the window is looked up, so the coordinates are defined even when the call fails.
    Hor = Ver = 0;
    RetValue = 0;
    return WithWindow([&](TMapWindow_ &W) {
        // Two layers of failure handling: RetValueOutcome puts a failure of the conversion into
        // RetValue, while a detached window is met earlier by WithWindow and shows in the returned
        // code.
        RetValueOutcome(MapWindowLogSource, "pixelsToGeo", RetValue, [&] {
            // PixelToMap answers false without a map control. The exception gives that case a code
            // and a text in RetValue, so a client does not take the zero coordinates for a real
            // position.
            if (!W.PixelToMap(X, Y, Hor, Ver))
                throw EOleError(QStringLiteral("The window has no map control."), E_UNEXPECTED);
            // The cast makes the lambda return an HRESULT; a bare 0 would make it an int.
            return HRESULT(0);
        });
    });
}

HRESULT TMapWindow::currentViewPort(double &HMin, double &VMin, double &HSize, double &VSize, qint32 &CSID,
                                    qint32 &scale, HRESULT &RetValue)
{
    // Clients get zeros rather than leftovers of their own variables when the window is gone.
    HMin = VMin = HSize = VSize = 0;
    CSID = scale = 0;
    RetValue = 0;
    return WithWindow([&](TMapWindow_ &W) {
        RetValueOutcome(MapWindowLogSource, "currentViewPort", RetValue, [&] {
            double mapScale = 0;
            // The arguments are deliberately crossed: GetMapProperties takes the vertical value
            // first, this member lists the horizontal one first. Passing them in the member's own
            // order would swap the axes.
            W.GetMapProperties(VMin, HMin, VSize, HSize, mapScale);
            CSID = W.CoordSys;
            // The window reports the scale as a double and the interface wants an integer. lround
            // goes to the nearest one, so 24999.6 becomes 25000, where a plain cast would give
            // 24999.
            scale = qint32(std::lround(mapScale));
            return HRESULT(0);
        });
    });
}

HRESULT TMapWindow::viewPortToClipboard(qint32 Flags, const OleVariant &GeoRect, HRESULT &RetValue)
{
    RetValue = 0;
    // As in pan, the window's code is stored directly, and an exception ends up in the member's
    // own code instead of RetValue.
    return WithWindow([&](TMapWindow_ &W) { RetValue = W.ViewPortToClipboard(Flags, GeoRect); });
}

HRESULT TMapWindow::get_ViewPorts(ComPtr<IViewPorts> &Value)
{
    // Hands out the twin the window already holds, not a new one, so repeated calls give the same
    // object as long as the window keeps it.
    return GetValue(Value, [&] { return Need(FWindow)->ViewPortsTwin; });
}

// ---------------------------------------------------------------------------------------------------------------
// The overview panel: without one the flags read 0 and nothing changes

HRESULT TMapWindow::get_visiblePreviewWindow(qint32 &Value)
{
    return GetValue(Value, [&] {
        // Need comes first, so a detached window is still a failure, while a missing panel merely
        // reads as false. The Preview test has to stand before the call on it.
        TMapWindow_ *w = Need(FWindow);
        return BoolToLong(w->Preview && w->Preview->IsVisible());
    });
}

HRESULT TMapWindow::put_visiblePreviewWindow(qint32 Value)
{
    return WithWindow([&](TMapWindow_ &W) {
        if (W.Preview)
            W.Preview->SetVisible(Value != 0);
    });
}

HRESULT TMapWindow::afterFitAll()
{
    // Informs the panel alone; the map view is not changed here, as that is the work of fitAll.
    return WithWindow([](TMapWindow_ &W) {
        if (W.Preview)
            W.Preview->AfterFitAll();
    });
}

HRESULT TMapWindow::updatePreviewWindow()
{
    // Goes to the window rather than to the panel, so there is no Preview test at this level.
    return WithWindow([](TMapWindow_ &W) { W.UpdatePreviewWindow(); });
}

HRESULT TMapWindow::get_autoUpdatePreviewWindow(qint32 &Value)
{
    return GetValue(Value, [&] {
        TMapWindow_ *w = Need(FWindow);
        return BoolToLong(w->Preview && w->Preview->GetAutoUpdate());
    });
}

HRESULT TMapWindow::put_autoUpdatePreviewWindow(qint32 Value)
{
    return WithWindow([&](TMapWindow_ &W) {
        // Without a panel the value is dropped and the call still succeeds, so a later read gives
        // 0 even after 1 was set.
        if (W.Preview)
            W.Preview->SetAutoUpdate(Value != 0);
    });
}

HRESULT TMapWindow::get_showDescriptionsInPreviewWindow(qint32 &Value)
{
    return GetValue(Value, [&] {
        TMapWindow_ *w = Need(FWindow);
        return BoolToLong(w->Preview && w->Preview->GetShowDescriptions());
    });
}

HRESULT TMapWindow::put_showDescriptionsInPreviewWindow(qint32 Value)
{
    return WithWindow([&](TMapWindow_ &W) {
        if (W.Preview)
            W.Preview->SetShowDescriptions(Value != 0);
    });
}

// ---------------------------------------------------------------------------------------------------------------
// The legend's members

namespace {
// Runs Body with the window's legend; a window that is gone answers E_UNEXPECTED, exceptions become the member's
// failure code.
template<class F> HRESULT WithLegend(const TAutoObject &Self, TMapWindow_ *Window, F &&Body)
{
    // The inner Need checks the window and the outer one its legend, so both missing links fail
    // the same way. The order matters, because Legend may be read only once the window is known to
    // exist. The legend is borrowed for the length of Body and must not be stored by it.
    return Self.Guard([&] { Body(*Self.Need(Self.Need(Window)->Legend.get())); });
}
} // namespace

HRESULT TMapWindow::get_legend(ComPtr<IMapLegend> &Value)
{
    // WithLegend does not touch the output, so it is cleared here; a failed call then gives null
    // instead of an old pointer.
    Value = nullptr;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Value = Legend.AutomationTwin; });
}

// Pattern of the setView members for the other layer kinds below: Flag goes to the legend
// unchanged, RetValue stays 0, and a failure shows in the returned code. A client that looks at
// RetValue alone would miss it.
HRESULT TMapWindow::setViewAreas(qint32 Flag, HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewAreas(Flag); });
}

// The save members take no flag: what is stored comes from the legend itself, so a client sets the
// view first and saves it afterwards.
HRESULT TMapWindow::saveViewAreasAsDefault(HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewAreasAsDefault(); });
}

HRESULT TMapWindow::setViewBinRasters(qint32 Flag, HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewBinRasters(Flag); });
}

HRESULT TMapWindow::saveViewBinRastersAsDefault(HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewBinRastersAsDefault(); });
}

HRESULT TMapWindow::setViewColorRasters(qint32 Flag, HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewColorRasters(Flag); });
}

HRESULT TMapWindow::saveViewColorRastersAsDefault(HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewColorRastersAsDefault(); });
}

HRESULT TMapWindow::setViewGrids(qint32 Flag, HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewGrids(Flag); });
}

HRESULT TMapWindow::saveViewGridsAsDefault(HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewGridsAsDefault(); });
}

HRESULT TMapWindow::setViewLines(qint32 Flag, HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewLines(Flag); });
}

HRESULT TMapWindow::saveViewLinesAsDefault(HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewLinesAsDefault(); });
}

HRESULT TMapWindow::setViewMapSheets(qint32 Flag, HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewMapSheets(Flag); });
}

HRESULT TMapWindow::saveViewMapSheetsAsDefault(HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewMapSheetsAsDefault(); });
}

HRESULT TMapWindow::setViewPoints(qint32 Flag, HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewPoints(Flag); });
}

HRESULT TMapWindow::saveViewPointsAsDefault(HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewPointsAsDefault(); });
}

HRESULT TMapWindow::setViewTexts(qint32 Flag, HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewTexts(Flag); });
}

HRESULT TMapWindow::saveViewTextsAsDefault(HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewTextsAsDefault(); });
}

HRESULT TMapWindow::setViewAreasByDialog(HRESULT &RetValue)
{
    // The library keeps the member; there is no such dialog, so it changes nothing.
    RetValue = 0;
    // Need is called just for its check: a detached twin fails here as in the other members, and
    // the pointer it returns is not used.
    return Guard([&] { Need(FWindow); });
}

HRESULT TMapWindow::zoomToSelectedInLegend()
{
    // There is no RetValue in this signature, so the returned code is the sole sign of a failure.
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.ZoomToSelectedInLegend(); });
}

HRESULT TMapWindow::setViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                           const OleVariant &ColorSet, const OleVariant &SymbolSet,
                                           const OleVariant &OtherSet, const OleVariant &SelSet,
                                           const OleVariant &DescrSet, const OleVariant &Descrs, HRESULT &RetValue)
{
    RetValue = 0;
    return WithWindow([&](TMapWindow_ &W) {
        // The code from SetViewOptionsForTable becomes RetValue, and so does an exception thrown
        // on the way. The variants are passed on as received, which leaves reading and checking
        // them to the window.
        RetValueOutcome(MapWindowLogSource, "setViewOptionsForTable", RetValue, [&] {
            return W.SetViewOptionsForTable(Flags, Table, ViewSet, ColorSet, SymbolSet, OtherSet, SelSet, DescrSet,
                                            Descrs);
        });
    });
}

// The unnamed first parameter is the interface's flags, which have no effect here.
HRESULT TMapWindow::setColorByExpressionForTable(qint32, const OleVariant &Table, const OleVariant &colorTransfer,
                                                 const QString &Expression, HRESULT &RetValue)
{
    RetValue = 0;
    return WithWindow([&](TMapWindow_ &W) {
        RetValueOutcome(MapWindowLogSource, "setColorByExpressionForTable", RetValue,
                  [&] { return W.SetColorByExpressionForTable(Table, Expression, colorTransfer); });
    });
}

HRESULT TMapWindow::setSymbolByExpressionForTable(qint32, const OleVariant &Table, const OleVariant &symbolTransfer,
                                                  const QString &Expression, HRESULT &RetValue)
{
    RetValue = 0;
    return WithWindow([&](TMapWindow_ &W) {
        RetValueOutcome(MapWindowLogSource, "setSymbolByExpressionForTable", RetValue,
                  [&] { return W.SetSymbolByExpressionForTable(Table, Expression, symbolTransfer); });
    });
}

// Success does not promise an entry: an unknown table, or a layer without a view entry, gives a
// null RetValue with a success code. A missing window or legend also gives null, but with a
// failure code.
HRESULT TMapWindow::viewEntryByTableID(qint32 tableID, ComPtr<IUnknown> &RetValue)
{
    RetValue = nullptr;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) {
        // The layer is tested before its ViewEntry is read, since the lookup can come back with
        // null.
        if (TMapLegendItem_ *layer = Legend.ItemByTableID(tableID); layer && layer->ViewEntry)
            RetValue = ComPtr<IUnknown>(layer->ViewEntry.get());
    });
}

// The numbers are what late-bound clients call by, so an existing one must not be changed or given
// to another member. A property uses one number for both directions, as scale does with 22 for get
// and put. The list is not sorted by number, so check the whole of it before choosing a new one.
const TDispatchBinding *TMapWindow::DispatchBinding() const
{
    // Built once on the first call and shared by the twins of this class. The methods are named
    // through IMapWindow, so a call arrives at the override in the object. WindowBinding is passed
    // by address as the last argument and therefore has to outlive this table.
    static const TDispatchBinding binding(
        "IMapWindow",
        {
            BindFunc<&IMapWindow::minimize>(8),
            BindGet<&IMapWindow::get_mapOcx>(10),
            BindFunc<&IMapWindow::maximize>(9),
            BindFunc<&IMapWindow::restore>(11),
            BindGet<&IMapWindow::get_active>(12),
            BindFunc<&IMapWindow::setActive>(13),
            BindGet<&IMapWindow::get_iD>(15),
            BindGet<&IMapWindow::get_handle>(16),
            BindGet<&IMapWindow::get_mapOcxID>(18),
            BindGet<&IMapWindow::get_legend>(14),
            BindGet<&IMapWindow::get_ViewPorts>(17),
            BindFunc<&IMapWindow::refresh>(19),
            BindFunc<&IMapWindow::printWindow>(20),
            BindFunc<&IMapWindow::setPropertiesByDialog>(21),
            BindGet<&IMapWindow::get_scale>(22),
            BindPut<&IMapWindow::put_scale>(22),
            BindGet<&IMapWindow::get_currentCS>(23),
            BindPut<&IMapWindow::put_currentCS>(23),
            BindFunc<&IMapWindow::localMenu>(24),
            BindFunc<&IMapWindow::arrow>(25),
            BindFunc<&IMapWindow::close>(26),
            BindGet<&IMapWindow::get_drawing>(27),
            BindGet<&IMapWindow::get_relScale>(28),
            BindPut<&IMapWindow::put_relScale>(28),
            BindFunc<&IMapWindow::addCurrentViewPortToList>(29),
            BindFunc<&IMapWindow::zoomByGeoRect>(30),
            BindFunc<&IMapWindow::pan>(32),
            BindFunc<&IMapWindow::duplicate>(33),
            BindFunc<&IMapWindow::show>(31),
            BindFunc<&IMapWindow::getMapProperties>(34),
            BindFunc<&IMapWindow::setCoordSysByDialog>(301),
            BindGet<&IMapWindow::get_visiblePreviewWindow>(302),
            BindPut<&IMapWindow::put_visiblePreviewWindow>(302),
            BindFunc<&IMapWindow::afterFitAll>(303),
            BindFunc<&IMapWindow::fitAll>(304),
            BindFunc<&IMapWindow::zoomToSelectedInLegend>(305),
            BindFunc<&IMapWindow::updatePreviewWindow>(306),
            BindGet<&IMapWindow::get_autoUpdatePreviewWindow>(307),
            BindPut<&IMapWindow::put_autoUpdatePreviewWindow>(307),
            BindFunc<&IMapWindow::setLayersInPreviewWindow>(308),
            BindFunc<&IMapWindow::setViewOptionsForTable>(310),
            BindFunc<&IMapWindow::pixelsToGeo>(309),
            BindFunc<&IMapWindow::currentViewPort>(311),
            BindFunc<&IMapWindow::setViewAreasByDialog>(312),
            BindFunc<&IMapWindow::setViewAreas>(313),
            BindFunc<&IMapWindow::setViewPoints>(314),
            BindFunc<&IMapWindow::setViewLines>(315),
            BindFunc<&IMapWindow::setViewTexts>(316),
            BindFunc<&IMapWindow::setViewBinRasters>(317),
            BindFunc<&IMapWindow::setViewColorRasters>(318),
            BindFunc<&IMapWindow::setViewGrids>(319),
            BindFunc<&IMapWindow::setViewMapSheets>(320),
            BindFunc<&IMapWindow::saveViewAreasAsDefault>(321),
            BindFunc<&IMapWindow::saveViewPointsAsDefault>(322),
            BindFunc<&IMapWindow::saveViewLinesAsDefault>(323),
            BindFunc<&IMapWindow::saveViewTextsAsDefault>(324),
            BindFunc<&IMapWindow::saveViewBinRastersAsDefault>(325),
            BindFunc<&IMapWindow::saveViewColorRastersAsDefault>(326),
            BindFunc<&IMapWindow::saveViewGridsAsDefault>(327),
            BindFunc<&IMapWindow::saveViewMapSheetsAsDefault>(328),
            BindFunc<&IMapWindow::viewPortToClipboard>(329),
            BindFunc<&IMapWindow::zoomByCenter>(330),
            BindGet<&IMapWindow::get_visibleScrollBars>(331),
            BindPut<&IMapWindow::put_visibleScrollBars>(331),
            BindFunc<&IMapWindow::invertVisibleScrollBars>(332),
            BindFunc<&IMapWindow::setColorByExpressionForTable>(333),
            BindFunc<&IMapWindow::setSymbolByExpressionForTable>(334),
            BindFunc<&IMapWindow::viewEntryByTableID>(335),
            BindFunc<&IMapWindow::bitmapSize>(336),
            BindFunc<&IMapWindow::flash>(337),
            BindGet<&IMapWindow::get_bcgColor>(338),
            BindPut<&IMapWindow::put_bcgColor>(338),
            BindFunc<&IMapWindow::mapSize>(339),
            BindGet<&IMapWindow::get_showDescriptionsInPreviewWindow>(340),
            BindPut<&IMapWindow::put_showDescriptionsInPreviewWindow>(340),
        },
        &WindowBinding());
    // The address stays valid after the return because the table is static.
    return &binding;
}

// ---------------------------------------------------------------------------------------------------------------
// TViewPorts

TAutoObjectFactory &TViewPorts::ClassFactory()
{
    // A factory of its own under the name ViewPorts, made on first use like that of the map
    // window.
    static TAutoObjectFactory factory("ViewPorts", [] { return new TViewPorts; });
    return factory;
}

// Derives straight from TAutoObject, as this twin is not a window itself but works on one through
// FWindow.
TViewPorts::TViewPorts()
    : TAutoObject(ClassFactory(), TSinkMode::Single)
{
}

HRESULT TViewPorts::next()
{
    // The step is made by the window, which also holds the history, so this twin has no position
    // of its own to keep in step. A detached twin fails in Need.
    return Guard([&] { Need(FWindow)->NextViewPort(); });
}

HRESULT TViewPorts::previous()
{
    return Guard([&] { Need(FWindow)->PreviousViewPort(); });
}

HRESULT TViewPorts::get_availableNext(qint32 &Value)
{
    return GetValue(Value, [&] {
        // A window without a history answers false rather than failing, so a client can use this
        // flag to decide whether to offer the step at all.
        TMapWindow_ *w = Need(FWindow);
        return BoolToLong(w->History && w->History->AvailableNext());
    });
}

HRESULT TViewPorts::get_availablePrevious(qint32 &Value)
{
    return GetValue(Value, [&] {
        TMapWindow_ *w = Need(FWindow);
        // History is tested first for the same reason as in get_availableNext.
        return BoolToLong(w->History && w->History->AvailablePrevious());
    });
}

const TDispatchBinding *TViewPorts::DispatchBinding() const
{
    // No parent table is passed here, unlike for the map window, so these four numbers are the
    // whole binding. They may repeat numbers used elsewhere, because a number counts within its
    // own interface.
    static const TDispatchBinding binding("IViewPorts", {
                                                            BindFunc<&IViewPorts::next>(1),
                                                            BindFunc<&IViewPorts::previous>(2),
                                                            BindGet<&IViewPorts::get_availableNext>(3),
                                                            BindGet<&IViewPorts::get_availablePrevious>(4),
                                                        });
    return &binding;
}
