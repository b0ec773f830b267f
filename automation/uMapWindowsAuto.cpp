#include "automation/uMapWindowsAuto.h"

#include "mapwindows/uMapWindows.h"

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
