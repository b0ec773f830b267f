#include "automation/uMapWindowsAuto.h"

#include "app/uMirel32.h"
#include "mapwindows/uMapWindows.h"
#include "mapwindows/uViewPorts.h"

namespace {
template<class F>
HRESULT Guarded(bool Present, F &&Body)
{
    if (!Present)
        return E_UNEXPECTED;
    try {
        Body();
        return S_OK;
    } catch (const EOleError &e) {
        return e.ErrorCode();
    } catch (...) {
        return E_UNEXPECTED;
    }
}
} // namespace

HRESULT TMapWindows::count(qint32 &Value)
{
    return Guarded(FList, [&] { Value = FList->Count(); });
}

HRESULT TMapWindows::refreshAll()
{
    return Guarded(FList, [&] { FList->RefreshAll(); });
}

namespace {
ComPtr<IMapWindow> TwinOf(TMapWindow_ *Window) { return Window ? Window->Twin : ComPtr<IMapWindow>(); }
} // namespace

HRESULT TMapWindows::closeAll()
{
    return Guarded(FList, [&] { FList->CloseAll(); });
}

HRESULT TMapWindows::items(qint32 Index, ComPtr<IMapWindow> &MapWindow)
{
    if (FList && (Index < 0 || Index >= FList->Count()))
        return E_UNEXPECTED;
    return Guarded(FList, [&] { MapWindow = TwinOf(FList->Items(Index)); });
}

HRESULT TMapWindows::add(ComPtr<IMapWindow> &MapWindow)
{
    return Guarded(FList, [&] { MapWindow = TwinOf(FList->Add(0)); });
}

HRESULT TMapWindows::activeMapWindow(ComPtr<IMapWindow> &Value)
{
    return Guarded(FList, [&] { Value = TwinOf(FList->Application ? FList->Application->ActiveMapWindow() : nullptr); });
}

HRESULT TMapWindows::availablePreviousViewPort(qint32 &Value)
{
    return Guarded(FList, [&] {
        TMapWindow_ *w = FList->Application ? FList->Application->ActiveMapWindow() : nullptr;
        Value = w && w->History && w->History->AvailablePrevious() ? 1 : 0;
    });
}

HRESULT TMapWindows::availableNextViewPort(qint32 &Value)
{
    return Guarded(FList, [&] {
        TMapWindow_ *w = FList->Application ? FList->Application->ActiveMapWindow() : nullptr;
        Value = w && w->History && w->History->AvailableNext() ? 1 : 0;
    });
}

HRESULT TMapWindows::invertUseZoomWindow(qint32 &RetValue)
{
    return Guarded(FList, [&] {
        FList->SetUseZoomWindow(!FList->UseZoomWindow());
        RetValue = FList->UseZoomWindow() ? 0 : 1;
    });
}

HRESULT TMapWindows::zoomWindow(ComPtr<IZoomWindow> &Value)
{
    return Guarded(FList, [&] { Value = ComPtr<IZoomWindow>(FList->ZoomWindow()->Twin.get()); });
}

HRESULT TMapWindows::getMapWindowByDialog(const ComPtr<IMapWindow> &CurrentWindow, ComPtr<IMapWindow> &RetValue)
{
    return Guarded(FList, [&] {
        TMapWindow_ *current = FList->FindByInterface(ComPtr<IUnknown>(CurrentWindow.get()));
        RetValue = TwinOf(FList->GetMapWindowByDialog(current));
    });
}

HRESULT TMapWindows::indexOf(const OleVariant &Window, ComPtr<IMapWindow> &RetValue)
{
    return Guarded(FList, [&] {
        RetValue = ComPtr<IMapWindow>();
        if (VarType(Window) == varInteger) {
            RetValue = TwinOf(FList->FindByHandle(HWND(Window.AsInteger())));
        } else if (Window.IsInterface()) {
            const ComPtr<IUnknown> u = Window.AsUnknown();
            TMapWindow_ *w = nullptr;
            if (const auto control = u.query<IMirOcxCtr>())
                w = FList->FindByMapOcx(ComPtr<IUnknown>(control.get()));
            if (!w && u.query<IMapWindow>())
                w = FList->FindByInterface(u);
            RetValue = TwinOf(w);
        }
    });
}

HRESULT TMapWindows::setChildsByDialog()
{
    return Guarded(FList, [&] { FList->SetChildsByDialog(); });
}

HRESULT TMapWindows::setGroupsByDialog()
{
    return Guarded(FList, [&] { FList->SetGroupsByDialog(); });
}

HRESULT TMapWindows::getMapWindowByIndex(qint32 Index, ComPtr<IMapWindow> &MapWindow)
{
    return Guarded(FList, [&] {
        MapWindow = Index >= 0 && Index < FList->Count() ? TwinOf(FList->Items(Index)) : ComPtr<IMapWindow>();
    });
}

HRESULT TMapWindows::useZoomWindow(qint32 &Value)
{
    return Guarded(FList, [&] { Value = FList->UseZoomWindow() ? 1 : 0; });
}

HRESULT TMapWindows::setUseZoomWindow(qint32 Value)
{
    return Guarded(FList, [&] { FList->SetUseZoomWindow(Value != 0); });
}

HRESULT TMapWindows::destroyZoomWindow()
{
    return Guarded(FList, [&] { FList->DestroyZoomWindow(); });
}

HRESULT TMapWindows::beginUpdate()
{
    return Guarded(FList, [&] { FList->BeginUpdate(); });
}

HRESULT TMapWindows::endUpdate()
{
    return Guarded(FList, [&] { FList->EndUpdate(); });
}

HRESULT TMapWindows::refreshWindow(const ComPtr<IMapWindow> &Window, qint32 &RetValue)
{
    return Guarded(FList, [&] { RetValue = FList->RefreshWindow(ComPtr<IUnknown>(Window.get())) ? 0 : 1; });
}

HRESULT TMapWindows::findByID(qint32 ID, ComPtr<IMapWindow> &RetValue)
{
    return Guarded(FList, [&] { RetValue = TwinOf(FList->FindByID(ID)); });
}

HRESULT TMRMapWindowTools::startSpecPan(qint32)
{
    TMirel32_ *app = FList ? FList->Application : nullptr;
    TMapWindow_ *window = app ? app->ActiveMapWindow() : nullptr;
    if (!FList)
        return E_UNEXPECTED;
    if (!window)
        return S_OK;
    Started = true;
    FPaused = 0;
    FRunning = true;
    SavedValue1 = window->LastMouseDownX;
    SavedValue2 = window->LastMouseDownY;
    try {
        // The map's current image, kept for drawing while the pan runs.
        if (TMirOcxCtr *control = window->MapOcx())
            CachedImage = control->Bitmap();
    } catch (...) {
        return E_UNEXPECTED;
    }
    app->PushCursor(1009); // the hand
    return S_OK;
}

HRESULT TZoomWindow::active(bool &Value)
{
    return Guarded(FWindow, [&] { Value = FWindow->Shown; });
}

HRESULT TZoomWindow::close()
{
    return Guarded(FWindow, [&] { FWindow->Close(); });
}

HRESULT TZoomWindow::show(qint32 X, qint32 Y, const OleVariant &ParentWindow)
{
    return Guarded(FWindow, [&] { FWindow->Show(X, Y, ParentWindow); });
}

HRESULT TZoomWindow::zoom(qint32 X, qint32 Y, qint32 Factor)
{
    return Guarded(FWindow, [&] { FWindow->Zoom(X, Y, false, Factor); });
}

HRESULT TZoomWindow::caption(QString &Value)
{
    return Guarded(FWindow, [&] { Value = FWindow->GetCaption(); });
}

HRESULT TZoomWindow::setCaption(const QString &Value)
{
    return Guarded(FWindow, [&] { FWindow->SetCaption(Value); });
}

HRESULT TMapWindows::setViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                            const OleVariant &ColorSet, const OleVariant &SymbolSet,
                                            const OleVariant &OtherSet, const OleVariant &SelSet,
                                            const OleVariant &DescrSet, const OleVariant &Descrs, HRESULT &RetValue)
{
    if (!FList)
        return E_UNEXPECTED;
    try {
        RetValue = FList->SetViewOptionsForTable(Flags, Table, ViewSet, ColorSet, SymbolSet, OtherSet, SelSet,
                                                 DescrSet, Descrs);
    } catch (...) {
        RetValue = E_UNEXPECTED;
    }
    return S_OK;
}
