// The automation interfaces of a map window (IMapWindow) and of its view history (IViewPorts). The automation's
// twin classes implement them; a map window makes both twins through the makers the automation registers
// (TMapWindow_::TwinMaker, TMapWindow_::ViewPortsTwinMaker) and links them with SetMapWindow. A twin whose window is
// gone answers E_UNEXPECTED; members with a trailing RetValue return S_OK themselves and put their outcome there.
#pragma once

#include "legend/uMapLegendIntf.h"
#include "mapwindows/uWindowIntf.h"
#include "platform/uOleVariant.h"

class TMapWindow_;
class IViewPorts;

class IMapWindow : public virtual IWindow {
public:
    static constexpr const char *InterfaceName = "IMapWindow";
    virtual TMapWindow_ *MapWindow() = 0;
    // Links the twin to its window (nil: the window is gone).
    virtual void SetMapWindow(TMapWindow_ *Window) = 0;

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
    // Links the twin to its window (nil: the window is gone).
    virtual void SetMapWindow(TMapWindow_ *Window) = 0;
    // The next (previous) view of the window's history, taken without recording the move; nothing at the end.
    virtual HRESULT next() = 0;
    virtual HRESULT previous() = 0;
    virtual HRESULT get_availableNext(qint32 &Value) = 0;
    virtual HRESULT get_availablePrevious(qint32 &Value) = 0;
};
