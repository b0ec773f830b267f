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

HRESULT TMapWindow::mapOcx(OleVariant &Value)
{
    if (!FWindow)
        return E_UNEXPECTED;
    const ComPtr<IMirOcxCtr> ocx = FWindow->Ocx();
    Value = ocx ? OleVariant::FromDispatch(ComPtr<IDispatch>(ocx.get())) : OleVariant();
    return S_OK;
}
