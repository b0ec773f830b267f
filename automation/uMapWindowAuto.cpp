#include "automation/uMapWindowAuto.h"

#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "platform/uPlatformLog.h"

TAutoObjectFactory &TMapWindow::ClassFactory()
{
    static TAutoObjectFactory factory("MapWindow", [] { return new TMapWindow; });
    return factory;
}

TMapWindow::TMapWindow()
    : TWindow(ClassFactory(), TSinkMode::Single)
{
}

TWindow_ *TMapWindow::WindowForMembers() const
{
    return FWindow;
}

HRESULT TMapWindow::refresh()
{
    return Guard([&] { Need(FWindow)->Refresh(); });
}

ComPtr<IUnknown> TMapWindow::mapControl()
{
    if (!FWindow) return {};
    const ComPtr<IMirOcxCtr> ocx = FWindow->Ocx();
    return ocx ? ComPtr<IUnknown>(ocx.get()) : ComPtr<IUnknown>();
}

HRESULT TMapWindow::get_mapOcx(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] {
        const ComPtr<IMirOcxCtr> ocx = Need(FWindow)->Ocx();
        return ocx ? ComPtr<IUnknown>(ocx.get()) : ComPtr<IUnknown>();
    });
}

// ---------------------------------------------------------------------------------------------------------------
// The legend's members

namespace {
// Runs Body with the window's legend; a window that is gone answers E_UNEXPECTED, exceptions become the member's
// failure code.
template<class F> HRESULT WithLegend(const TAutoObject &Self, TMapWindow_ *Window, F &&Body)
{
    return Self.Guard([&] { Body(*Self.Need(Self.Need(Window)->Legend.get())); });
}
} // namespace

HRESULT TMapWindow::get_legend(ComPtr<IMapLegend> &Value)
{
    Value = nullptr;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Value = Legend.AutomationTwin; });
}

HRESULT TMapWindow::setViewAreas(qint32 Flag, HRESULT &RetValue)
{
    RetValue = 0;
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.SetViewAreas(Flag); });
}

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

HRESULT TMapWindow::zoomToSelectedInLegend()
{
    return WithLegend(*this, FWindow, [&](TMapLegend_ &Legend) { Legend.ZoomToSelectedInLegend(); });
}

HRESULT TMapWindow::setViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                           const OleVariant &ColorSet, const OleVariant &SymbolSet,
                                           const OleVariant &OtherSet, const OleVariant &SelSet,
                                           const OleVariant &DescrSet, const OleVariant &Descrs, HRESULT &RetValue)
{
    RetValue = 0;
    return Guard([&] {
        Need(FWindow);
        try {
            RetValue = FWindow->SetViewOptionsForTable(Flags, Table, ViewSet, ColorSet, SymbolSet, OtherSet, SelSet,
                                                       DescrSet, Descrs);
        } catch (const std::exception &e) {
            PlatformLog(16, QStringLiteral("TMapWindow"),
                        QStringLiteral("setViewOptionsForTable - error: %1").arg(QString::fromUtf8(e.what())));
            RetValue = E_UNEXPECTED;
        }
    });
}

TAutoObjectFactory &TViewPorts::ClassFactory()
{
    static TAutoObjectFactory factory("ViewPorts", [] { return new TViewPorts; });
    return factory;
}

TViewPorts::TViewPorts()
    : TAutoObject(ClassFactory(), TSinkMode::Single)
{
}
