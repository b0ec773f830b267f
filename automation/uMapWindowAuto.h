// Automation twins of a map window (TMapWindow, interface IMapWindow) and of its view history (TViewPorts,
// interface IViewPorts; both interfaces in mapwindows/uMapWindowIntf.h). The internal window makes both through the
// makers RegisterMapWindowTwins sets and hands them a back reference, which it clears before it goes; a twin whose
// window is gone answers E_UNEXPECTED.
//
// The members of IWindow are answered through the map window; its own members move, size and zoom the window,
// query its extent and scale, switch whole kinds of layers, reach its legend, view history and map control and
// drive its overview. Members with a trailing RetValue return S_OK themselves and put their outcome there. A member
// that waits in a modal dialog keeps the window's form until it returns, so a window closed meanwhile (by another
// client) goes afterwards and the member ends without touching it.
#pragma once

#include "automation/uMapLegendAuto.h"
#include "automation/uWindowAuto.h"
#include "mapwindows/uMapWindowIntf.h"
#include "outside/uMRRasterIntf.h"

class TMapWindow_;

class TMapWindow : public TWindow, public IMapWindow, public IMRMapControlHost {
public:
    TMapWindow();
    static TAutoObjectFactory &ClassFactory();
    void SetMapWindow(TMapWindow_ *Window) override { FWindow = Window; }
    TMapWindow_ *MapWindow() override { return FWindow; }
    // The window's map control, for the servers that are handed the window (raster snapping).
    ComPtr<IUnknown> mapControl() override;

    HRESULT minimize() override;
    HRESULT maximize() override;
    HRESULT restore() override;
    HRESULT get_active(qint32 &Value) override;
    HRESULT setActive() override;
    HRESULT get_iD(qint32 &Value) override;
    HRESULT get_handle(qint32 &Value) override;
    HRESULT get_mapOcxID(qint32 &Value) override;
    HRESULT close() override;
    HRESULT show() override;
    HRESULT duplicate(qint32 Flags) override;
    HRESULT flash() override;
    HRESULT localMenu() override;

    HRESULT get_mapOcx(ComPtr<IUnknown> &Value) override;
    HRESULT refresh() override;
    HRESULT printWindow() override;
    HRESULT get_drawing(qint32 &Value) override;
    HRESULT get_scale(double &Value) override;
    HRESULT put_scale(double Value) override;
    HRESULT get_currentCS(qint32 &Value) override;
    HRESULT put_currentCS(qint32 Value) override;
    HRESULT get_relScale(qint32 &Value) override;
    HRESULT put_relScale(qint32 Value) override;
    HRESULT get_bcgColor(qint32 &Value) override;
    HRESULT put_bcgColor(qint32 Value) override;
    HRESULT get_visibleScrollBars(qint32 &Value) override;
    HRESULT put_visibleScrollBars(qint32 Value) override;
    HRESULT invertVisibleScrollBars() override;
    HRESULT bitmapSize(qint32 &horSize, qint32 &verSize, HRESULT &RetValue) override;
    HRESULT mapSize(qint32 &horSize, qint32 &verSize, HRESULT &RetValue) override;

    HRESULT setPropertiesByDialog() override;
    HRESULT setCoordSysByDialog(qint32 &RetValue) override;
    HRESULT addCurrentViewPortToList() override;
    HRESULT setLayersInPreviewWindow() override;

    HRESULT fitAll() override;
    HRESULT arrow(qint32 Direction) override;
    HRESULT zoomByGeoRect(const OleVariant &GeoRect, qint32 Flags, qint32 &RetValue) override;
    HRESULT pan(double H, double V, qint32 Flags, HRESULT &RetValue) override;
    HRESULT zoomByCenter(qint32 Flags) override;
    HRESULT getMapProperties(double &VMin, double &HMin, double &VSize, double &HSize, double &MapScale) override;
    HRESULT pixelsToGeo(qint32 X, qint32 Y, double &Hor, double &Ver, HRESULT &RetValue) override;
    HRESULT currentViewPort(double &HMin, double &VMin, double &HSize, double &VSize, qint32 &CSID, qint32 &scale,
                            HRESULT &RetValue) override;
    HRESULT viewPortToClipboard(qint32 Flags, const OleVariant &GeoRect, HRESULT &RetValue) override;
    HRESULT get_ViewPorts(ComPtr<IViewPorts> &Value) override;

    HRESULT get_visiblePreviewWindow(qint32 &Value) override;
    HRESULT put_visiblePreviewWindow(qint32 Value) override;
    HRESULT afterFitAll() override;
    HRESULT updatePreviewWindow() override;
    HRESULT get_autoUpdatePreviewWindow(qint32 &Value) override;
    HRESULT put_autoUpdatePreviewWindow(qint32 Value) override;
    HRESULT get_showDescriptionsInPreviewWindow(qint32 &Value) override;
    HRESULT put_showDescriptionsInPreviewWindow(qint32 Value) override;

    HRESULT get_legend(ComPtr<IMapLegend> &Value) override;
    HRESULT setViewAreas(qint32 Flag, HRESULT &RetValue) override;
    HRESULT setViewBinRasters(qint32 Flag, HRESULT &RetValue) override;
    HRESULT setViewColorRasters(qint32 Flag, HRESULT &RetValue) override;
    HRESULT setViewGrids(qint32 Flag, HRESULT &RetValue) override;
    HRESULT setViewLines(qint32 Flag, HRESULT &RetValue) override;
    HRESULT setViewMapSheets(qint32 Flag, HRESULT &RetValue) override;
    HRESULT setViewPoints(qint32 Flag, HRESULT &RetValue) override;
    HRESULT setViewTexts(qint32 Flag, HRESULT &RetValue) override;
    HRESULT saveViewAreasAsDefault(HRESULT &RetValue) override;
    HRESULT saveViewBinRastersAsDefault(HRESULT &RetValue) override;
    HRESULT saveViewColorRastersAsDefault(HRESULT &RetValue) override;
    HRESULT saveViewGridsAsDefault(HRESULT &RetValue) override;
    HRESULT saveViewLinesAsDefault(HRESULT &RetValue) override;
    HRESULT saveViewMapSheetsAsDefault(HRESULT &RetValue) override;
    HRESULT saveViewPointsAsDefault(HRESULT &RetValue) override;
    HRESULT saveViewTextsAsDefault(HRESULT &RetValue) override;
    HRESULT setViewAreasByDialog(HRESULT &RetValue) override;
    HRESULT zoomToSelectedInLegend() override;
    HRESULT setViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                   const OleVariant &ColorSet, const OleVariant &SymbolSet, const OleVariant &OtherSet,
                                   const OleVariant &SelSet, const OleVariant &DescrSet, const OleVariant &Descrs,
                                   HRESULT &RetValue) override;
    HRESULT setColorByExpressionForTable(qint32 Flags, const OleVariant &Table, const OleVariant &colorTransfer,
                                         const QString &Expression, HRESULT &RetValue) override;
    HRESULT setSymbolByExpressionForTable(qint32 Flags, const OleVariant &Table, const OleVariant &symbolTransfer,
                                          const QString &Expression, HRESULT &RetValue) override;
    HRESULT viewEntryByTableID(qint32 tableID, ComPtr<IUnknown> &RetValue) override;

    const TDispatchBinding *DispatchBinding() const override;

protected:
    // The members of IWindow are answered through the map window.
    TWindow_ *WindowForMembers() const override;

private:
    TMapWindow_ *FWindow = nullptr;

    // Runs Body with the window (E_UNEXPECTED when it is gone).
    template<class F> HRESULT WithWindow(F &&Body);
    // The same while the window's form is kept: for members that wait in a modal dialog.
    template<class F> HRESULT WithKeptWindow(F &&Body);
};

class TViewPorts : public TAutoObject, public IViewPorts {
public:
    TViewPorts();
    static TAutoObjectFactory &ClassFactory();
    void SetMapWindow(TMapWindow_ *Window) override { FWindow = Window; }
    TMapWindow_ *MapWindow() override { return FWindow; }
    HRESULT next() override;
    HRESULT previous() override;
    HRESULT get_availableNext(qint32 &Value) override;
    HRESULT get_availablePrevious(qint32 &Value) override;

    const TDispatchBinding *DispatchBinding() const override;

private:
    TMapWindow_ *FWindow = nullptr;
};
