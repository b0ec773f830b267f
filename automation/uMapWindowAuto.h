// Automation twins of a map window (TMapWindow, interface IMapWindow) and of its view history (TViewPorts,
// interface IViewPorts). The internal window creates both and hands them a back reference, which it clears before
// it goes; a twin whose window is gone answers E_UNEXPECTED.
#pragma once

#include "automation/uMapLegendAuto.h"
#include "automation/uWindowAuto.h"
#include "outside/uMRRasterIntf.h"

class TMapWindow_;

class IMapWindow : public virtual IWindow {
public:
    static constexpr const char *InterfaceName = "IMapWindow";
    // Redraws the window; an exception becomes a failure code.
    virtual HRESULT refresh() = 0;
    // The window's map control (nil without a control).
    virtual HRESULT get_mapOcx(ComPtr<IUnknown> &Value) = 0;
    virtual TMapWindow_ *MapWindow() = 0;

    // ---- the legend: per-kind visibility (Flag -1 all hidden, 0 each layer by its own switch, 1 all shown; RetValue
    // 0), its defaults, the zoom to the selected layers and the view options of one table's layers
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
    virtual HRESULT zoomToSelectedInLegend() = 0;
    // RetValue: the window's own result.
    virtual HRESULT setViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                           const OleVariant &ColorSet, const OleVariant &SymbolSet,
                                           const OleVariant &OtherSet, const OleVariant &SelSet,
                                           const OleVariant &DescrSet, const OleVariant &Descrs, HRESULT &RetValue)
        = 0;
};

class IViewPorts : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IViewPorts";
    virtual TMapWindow_ *MapWindow() = 0;
};

class TMapWindow : public TWindow, public IMapWindow, public IMRMapControlHost {
public:
    TMapWindow();
    static TAutoObjectFactory &ClassFactory();
    void SetMapWindow(TMapWindow_ *Window) { FWindow = Window; }
    TMapWindow_ *MapWindow() override { return FWindow; }
    // The window's map control, for the servers that are handed the window (raster snapping).
    ComPtr<IUnknown> mapControl() override;
    HRESULT refresh() override;
    HRESULT get_mapOcx(ComPtr<IUnknown> &Value) override;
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
    HRESULT zoomToSelectedInLegend() override;
    HRESULT setViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                   const OleVariant &ColorSet, const OleVariant &SymbolSet, const OleVariant &OtherSet,
                                   const OleVariant &SelSet, const OleVariant &DescrSet, const OleVariant &Descrs,
                                   HRESULT &RetValue) override;

protected:
    // The members of IWindow are answered through the map window.
    TWindow_ *WindowForMembers() const override;

private:
    TMapWindow_ *FWindow = nullptr;
};

class TViewPorts : public TAutoObject, public IViewPorts {
public:
    TViewPorts();
    static TAutoObjectFactory &ClassFactory();
    void SetMapWindow(TMapWindow_ *Window) { FWindow = Window; }
    TMapWindow_ *MapWindow() override { return FWindow; }

private:
    TMapWindow_ *FWindow = nullptr;
};
