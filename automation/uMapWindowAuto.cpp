#include "automation/uMapWindowAuto.h"

#include "mapwindows/uMapWindow.h"

HRESULT TMapWindow::refresh()
{
    if (!FWindow)
        return E_UNEXPECTED;
    try {
        FWindow->Refresh();
        return S_OK;
    } catch (const EOleError &e) {
        return e.ErrorCode();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

ComPtr<IUnknown> TMapWindow::mapControl()
{
    if (!FWindow)
        return {};
    const ComPtr<IMirOcxCtr> ocx = FWindow->Ocx();
    return ocx ? ComPtr<IUnknown>(ocx.get()) : ComPtr<IUnknown>();
}

HRESULT TMapWindow::mapOcx(OleVariant &Value)
{
    if (!FWindow)
        return E_UNEXPECTED;
    const ComPtr<IMirOcxCtr> ocx = FWindow->Ocx();
    Value = ocx ? OleVariant::FromDispatch(ComPtr<IDispatch>(ocx.get())) : OleVariant();
    return S_OK;
}
