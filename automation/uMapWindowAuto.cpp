#include "automation/uMapWindowAuto.h"

#include "legend/uMapLegend.h"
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

// ---------------------------------------------------------------------------------------------------------------
// The legend's members

namespace {
// Runs Body with the window's legend; a window that is gone answers E_UNEXPECTED, exceptions become the member's
// failure code.
template<class F>
HRESULT WithLegend(TMapWindow_ *Window, F &&Body)
{
    if (!Window || !Window->Legend)
        return E_UNEXPECTED;
    try {
        Body(*Window->Legend);
        return S_OK;
    } catch (const EOleError &e) {
        return e.ErrorCode();
    } catch (...) {
        return E_UNEXPECTED;
    }
}
} // namespace

HRESULT TMapWindow::legend(ComPtr<IMapLegend> &Value)
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Value = Legend.AutomationTwin; });
}

HRESULT TMapWindow::setViewAreas(qint32 State)
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewAreas(State); });
}

HRESULT TMapWindow::saveViewAreasAsDefault()
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewAreasAsDefault(); });
}

HRESULT TMapWindow::setViewBinRasters(qint32 State)
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewBinRasters(State); });
}

HRESULT TMapWindow::saveViewBinRastersAsDefault()
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewBinRastersAsDefault(); });
}

HRESULT TMapWindow::setViewColorRasters(qint32 State)
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewColorRasters(State); });
}

HRESULT TMapWindow::saveViewColorRastersAsDefault()
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewColorRastersAsDefault(); });
}

HRESULT TMapWindow::setViewGrids(qint32 State)
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewGrids(State); });
}

HRESULT TMapWindow::saveViewGridsAsDefault()
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewGridsAsDefault(); });
}

HRESULT TMapWindow::setViewLines(qint32 State)
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewLines(State); });
}

HRESULT TMapWindow::saveViewLinesAsDefault()
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewLinesAsDefault(); });
}

HRESULT TMapWindow::setViewMapSheets(qint32 State)
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewMapSheets(State); });
}

HRESULT TMapWindow::saveViewMapSheetsAsDefault()
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewMapSheetsAsDefault(); });
}

HRESULT TMapWindow::setViewPoints(qint32 State)
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewPoints(State); });
}

HRESULT TMapWindow::saveViewPointsAsDefault()
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewPointsAsDefault(); });
}

HRESULT TMapWindow::setViewTexts(qint32 State)
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewTexts(State); });
}

HRESULT TMapWindow::saveViewTextsAsDefault()
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.SaveViewTextsAsDefault(); });
}

HRESULT TMapWindow::zoomToSelectedInLegend()
{
    return WithLegend(FWindow, [&](TMapLegend_ &Legend) { Legend.ZoomToSelectedInLegend(); });
}

HRESULT TMapWindow::setViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                           const OleVariant &ColorSet, const OleVariant &SymbolSet,
                                           const OleVariant &OtherSet, const OleVariant &SelSet,
                                           const OleVariant &DescrSet, const OleVariant &Descrs, HRESULT &RetValue)
{
    if (!FWindow)
        return E_UNEXPECTED;
    try {
        RetValue = FWindow->SetViewOptionsForTable(Flags, Table, ViewSet, ColorSet, SymbolSet, OtherSet, SelSet,
                                                   DescrSet, Descrs);
    } catch (...) {
        RetValue = E_UNEXPECTED;
    }
    return S_OK;
}
