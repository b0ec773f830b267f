// Automation twins of a map window (TMapWindow, interface IMapWindow) and of its view history (TViewPorts,
// interface IViewPorts). The internal window creates both and hands them a back reference, which it clears before
// it goes; a twin whose window is gone answers E_UNEXPECTED.
//
// The members of IWindow are answered through the map window; its own members move, size and zoom the window,
// query its extent and scale, switch whole kinds of layers, reach its legend, view history and map control and
// drive its overview. Members with a trailing RetValue return S_OK themselves and put their outcome there. A member
// that waits in a modal dialog keeps the window's form until it returns, so a window closed meanwhile (by another
// client) goes afterwards and the member ends without touching it.
#pragma once

#include "automation/uMapLegendAuto.h"
#include "automation/uWindowAuto.h"
#include "outside/uMRRasterIntf.h"

class TMapWindow_;
class IViewPorts;

class IMapWindow : public virtual IWindow {
public:
    static constexpr const char *InterfaceName = "IMapWindow";
    virtual TMapWindow_ *MapWindow() = 0;

    // ---- the window
    virtual HRESULT minimize() = 0;
    virtual HRESULT maximize() = 0;
    virtual HRESULT restore() = 0;
    // 1 when the window's form is the active form.
    virtual HRESULT get_active(qint32 &Value) = 0;
    virtual HRESULT setActive() = 0;
    // The window's number, the window handle of its form and its control's tag (0x30000 + the low 16 bits of the
    // number).
    virtual HRESULT get_iD(qint32 &Value) = 0;
    virtual HRESULT get_handle(qint32 &Value) = 0;
    virtual HRESULT get_mapOcxID(qint32 &Value) = 0;
    virtual HRESULT close() = 0;
    virtual HRESULT show() = 0;
    // Opens a copy of the window (flags 1 redraw, 2 link as child, 4 same group).
    virtual HRESULT duplicate(qint32 Flags) = 0;
    // Asks the desktop's attention for the window's form: three requests 200 ms apart.
    virtual HRESULT flash() = 0;
    // The popup menu "windowMap" at the centre of the map control.
    virtual HRESULT localMenu() = 0;

    // ---- the map control: its interface, drawing, scale, system, colours and sizes
    // The window's map control (nil without a control).
    virtual HRESULT get_mapOcx(ComPtr<IUnknown> &Value) = 0;
    // Redraws the window; an exception becomes a failure code.
    virtual HRESULT refresh() = 0;
    virtual HRESULT printWindow() = 0;
    // 1 while the map is being drawn.
    virtual HRESULT get_drawing(qint32 &Value) = 0;
    // The map scale at the screen's resolution (0 when it cannot be computed); put zooms about the centre.
    virtual HRESULT get_scale(double &Value) = 0;
    virtual HRESULT put_scale(double Value) = 0;
    // The window's coordinate system; put switches it keeping centre and scale.
    virtual HRESULT get_currentCS(qint32 &Value) = 0;
    virtual HRESULT put_currentCS(qint32 Value) = 0;
    virtual HRESULT get_relScale(qint32 &Value) = 0;
    virtual HRESULT put_relScale(qint32 Value) = 0;
    virtual HRESULT get_bcgColor(qint32 &Value) = 0;
    virtual HRESULT put_bcgColor(qint32 Value) = 0;
    // The control's scroll-bar property: 1 when it is 1, 0 otherwise and without a control.
    virtual HRESULT get_visibleScrollBars(qint32 &Value) = 0;
    virtual HRESULT put_visibleScrollBars(qint32 Value) = 0;
    virtual HRESULT invertVisibleScrollBars() = 0;
    // The size of the control's drawing bitmap and of the control itself, in pixels; RetValue 0.
    virtual HRESULT bitmapSize(qint32 &horSize, qint32 &verSize, HRESULT &RetValue) = 0;
    virtual HRESULT mapSize(qint32 &horSize, qint32 &verSize, HRESULT &RetValue) = 0;

    // ---- dialogs (modal)
    virtual HRESULT setPropertiesByDialog() = 0;
    // RetValue 1 when the system was changed, else 0.
    virtual HRESULT setCoordSysByDialog(qint32 &RetValue) = 0;
    // Asks a name and adds the current view as a named view port of the project.
    virtual HRESULT addCurrentViewPortToList() = 0;
    virtual HRESULT setLayersInPreviewWindow() = 0;

    // ---- the view: zoom, pan, extent
    virtual HRESULT fitAll() = 0;
    // Pans by half the visible extent in the numeric-keypad direction 1 to 9.
    virtual HRESULT arrow(qint32 Direction) = 0;
    // GeoRect: a VT_ARRAY of four VT_R8 (one corner, then the opposite one). RetValue 0 (also when the zoom failed,
    // which is logged), E_INVALIDARG for another VARIANT.
    virtual HRESULT zoomByGeoRect(const OleVariant &GeoRect, qint32 Flags, qint32 &RetValue) = 0;
    // Centres the map on (H, V) and redraws; a failure is logged, RetValue is always 0.
    virtual HRESULT pan(double H, double V, qint32 Flags, HRESULT &RetValue) = 0;
    // Zooms about the control's centre by the zoom step divided by Flags (a negative value: times |Flags|).
    virtual HRESULT zoomByCenter(qint32 Flags) = 0;
    virtual HRESULT getMapProperties(double &VMin, double &HMin, double &VSize, double &HSize, double &MapScale) = 0;
    // The map point of a pixel of the control; RetValue E_UNEXPECTED when the conversion failed.
    virtual HRESULT pixelsToGeo(qint32 X, qint32 Y, double &Hor, double &Ver, HRESULT &RetValue) = 0;
    // The visible extent, the window's system and the scale as the nearest integer; RetValue E_UNEXPECTED when
    // reading failed.
    virtual HRESULT currentViewPort(double &HMin, double &VMin, double &HSize, double &VSize, qint32 &CSID,
                                    qint32 &scale, HRESULT &RetValue)
        = 0;
    // Copies the drawn map inside GeoRect to the clipboard; RetValue 0, E_INVALIDARG or E_UNEXPECTED.
    virtual HRESULT viewPortToClipboard(qint32 Flags, const OleVariant &GeoRect, HRESULT &RetValue) = 0;
    virtual HRESULT get_ViewPorts(ComPtr<IViewPorts> &Value) = 0;

    // ---- the overview (preview) panel
    virtual HRESULT get_visiblePreviewWindow(qint32 &Value) = 0;
    virtual HRESULT put_visiblePreviewWindow(qint32 Value) = 0;
    virtual HRESULT afterFitAll() = 0;
    virtual HRESULT updatePreviewWindow() = 0;
    virtual HRESULT get_autoUpdatePreviewWindow(qint32 &Value) = 0;
    virtual HRESULT put_autoUpdatePreviewWindow(qint32 Value) = 0;
    virtual HRESULT get_showDescriptionsInPreviewWindow(qint32 &Value) = 0;
    virtual HRESULT put_showDescriptionsInPreviewWindow(qint32 Value) = 0;

    // ---- the legend: per-kind visibility (Flag -1 all hidden, 0 each layer by its saved default, 1 all shown;
    // RetValue 0), its defaults, the zoom to the selected layers and the looks of one table's layers
    virtual HRESULT get_legend(ComPtr<IMapLegend> &Value) = 0;
    virtual HRESULT setViewAreas(qint32 Flag, HRESULT &RetValue) = 0;
    virtual HRESULT setViewBinRasters(qint32 Flag, HRESULT &RetValue) = 0;
    virtual HRESULT setViewColorRasters(qint32 Flag, HRESULT &RetValue) = 0;
    virtual HRESULT setViewGrids(qint32 Flag, HRESULT &RetValue) = 0;
    virtual HRESULT setViewLines(qint32 Flag, HRESULT &RetValue) = 0;
    virtual HRESULT setViewMapSheets(qint32 Flag, HRESULT &RetValue) = 0;
    virtual HRESULT setViewPoints(qint32 Flag, HRESULT &RetValue) = 0;
    virtual HRESULT setViewTexts(qint32 Flag, HRESULT &RetValue) = 0;
    virtual HRESULT saveViewAreasAsDefault(HRESULT &RetValue) = 0;
    virtual HRESULT saveViewBinRastersAsDefault(HRESULT &RetValue) = 0;
    virtual HRESULT saveViewColorRastersAsDefault(HRESULT &RetValue) = 0;
    virtual HRESULT saveViewGridsAsDefault(HRESULT &RetValue) = 0;
    virtual HRESULT saveViewLinesAsDefault(HRESULT &RetValue) = 0;
    virtual HRESULT saveViewMapSheetsAsDefault(HRESULT &RetValue) = 0;
    virtual HRESULT saveViewPointsAsDefault(HRESULT &RetValue) = 0;
    virtual HRESULT saveViewTextsAsDefault(HRESULT &RetValue) = 0;
    // Does nothing; RetValue 0.
    virtual HRESULT setViewAreasByDialog(HRESULT &RetValue) = 0;
    virtual HRESULT zoomToSelectedInLegend() = 0;
    // RetValue: the window's own result (0, 1 no layer of the table, E_INVALIDARG, E_UNEXPECTED).
    virtual HRESULT setViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                           const OleVariant &ColorSet, const OleVariant &SymbolSet,
                                           const OleVariant &OtherSet, const OleVariant &SelSet,
                                           const OleVariant &DescrSet, const OleVariant &Descrs, HRESULT &RetValue)
        = 0;
    virtual HRESULT setColorByExpressionForTable(qint32 Flags, const OleVariant &Table, const OleVariant &colorTransfer,
                                                 const QString &Expression, HRESULT &RetValue)
        = 0;
    virtual HRESULT setSymbolByExpressionForTable(qint32 Flags, const OleVariant &Table,
                                                  const OleVariant &symbolTransfer, const QString &Expression,
                                                  HRESULT &RetValue)
        = 0;
    // The main view entry of the layer of that table; nil (with S_OK) when no layer shows it.
    virtual HRESULT viewEntryByTableID(qint32 tableID, ComPtr<IUnknown> &RetValue) = 0;
};

class IViewPorts : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IViewPorts";
    virtual TMapWindow_ *MapWindow() = 0;
    // The next (previous) view of the window's history, taken without recording the move; nothing at the end.
    virtual HRESULT next() = 0;
    virtual HRESULT previous() = 0;
    virtual HRESULT get_availableNext(qint32 &Value) = 0;
    virtual HRESULT get_availablePrevious(qint32 &Value) = 0;
};

class TMapWindow : public TWindow, public IMapWindow, public IMRMapControlHost {
public:
    TMapWindow();
    static TAutoObjectFactory &ClassFactory();
    void SetMapWindow(TMapWindow_ *Window) { FWindow = Window; }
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
    void SetMapWindow(TMapWindow_ *Window) { FWindow = Window; }
    TMapWindow_ *MapWindow() override { return FWindow; }
    HRESULT next() override;
    HRESULT previous() override;
    HRESULT get_availableNext(qint32 &Value) override;
    HRESULT get_availablePrevious(qint32 &Value) override;

    const TDispatchBinding *DispatchBinding() const override;

private:
    TMapWindow_ *FWindow = nullptr;
};
