// Automation twins of a map window (TMapWindow, interface IMapWindow) and of its view history (TViewPorts,
// interface IViewPorts). The internal window creates both and hands them a back reference, which it clears before
// it goes; a twin whose window is gone answers E_UNEXPECTED.
#pragma once

#include "automation/uMapLegendAuto.h"
#include "outside/uMRRasterIntf.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

class TMapWindow_;

class IMapWindow : public virtual IDispatch {
public:
    // Redraws the window; an exception becomes a failure code.
    virtual HRESULT refresh() = 0;
    // The window's map control as IDispatch (empty without a control).
    virtual HRESULT mapOcx(OleVariant &Value) = 0;
    virtual TMapWindow_ *MapWindow() = 0;

    // ---- the legend: per-kind visibility (-1 all hidden, 0 each layer by its own switch, 1 all shown), its
    // defaults, the zoom to the selected layers and the view options of one table's layers
    virtual HRESULT legend(ComPtr<IMapLegend> &Value) = 0;
    virtual HRESULT setViewAreas(qint32 State) = 0;
    virtual HRESULT setViewBinRasters(qint32 State) = 0;
    virtual HRESULT setViewColorRasters(qint32 State) = 0;
    virtual HRESULT setViewGrids(qint32 State) = 0;
    virtual HRESULT setViewLines(qint32 State) = 0;
    virtual HRESULT setViewMapSheets(qint32 State) = 0;
    virtual HRESULT setViewPoints(qint32 State) = 0;
    virtual HRESULT setViewTexts(qint32 State) = 0;
    virtual HRESULT saveViewAreasAsDefault() = 0;
    virtual HRESULT saveViewBinRastersAsDefault() = 0;
    virtual HRESULT saveViewColorRastersAsDefault() = 0;
    virtual HRESULT saveViewGridsAsDefault() = 0;
    virtual HRESULT saveViewLinesAsDefault() = 0;
    virtual HRESULT saveViewMapSheetsAsDefault() = 0;
    virtual HRESULT saveViewPointsAsDefault() = 0;
    virtual HRESULT saveViewTextsAsDefault() = 0;
    virtual HRESULT zoomToSelectedInLegend() = 0;
    // RetValue: the window's own result.
    virtual HRESULT setViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                           const OleVariant &ColorSet, const OleVariant &SymbolSet,
                                           const OleVariant &OtherSet, const OleVariant &SelSet,
                                           const OleVariant &DescrSet, const OleVariant &Descrs, HRESULT &RetValue) = 0;
};

class IViewPorts : public virtual IDispatch {
public:
    virtual TMapWindow_ *MapWindow() = 0;
};

class TMapWindow : public TComObject, public IMapWindow, public IMRMapControlHost {
public:
    void SetMapWindow(TMapWindow_ *Window) { FWindow = Window; }
    TMapWindow_ *MapWindow() override { return FWindow; }
    // The window's map control, for the servers that are handed the window (raster snapping).
    ComPtr<IUnknown> mapControl() override;
    HRESULT refresh() override;
    HRESULT mapOcx(OleVariant &Value) override;
    HRESULT legend(ComPtr<IMapLegend> &Value) override;
    HRESULT setViewAreas(qint32 State) override;
    HRESULT setViewBinRasters(qint32 State) override;
    HRESULT setViewColorRasters(qint32 State) override;
    HRESULT setViewGrids(qint32 State) override;
    HRESULT setViewLines(qint32 State) override;
    HRESULT setViewMapSheets(qint32 State) override;
    HRESULT setViewPoints(qint32 State) override;
    HRESULT setViewTexts(qint32 State) override;
    HRESULT saveViewAreasAsDefault() override;
    HRESULT saveViewBinRastersAsDefault() override;
    HRESULT saveViewColorRastersAsDefault() override;
    HRESULT saveViewGridsAsDefault() override;
    HRESULT saveViewLinesAsDefault() override;
    HRESULT saveViewMapSheetsAsDefault() override;
    HRESULT saveViewPointsAsDefault() override;
    HRESULT saveViewTextsAsDefault() override;
    HRESULT zoomToSelectedInLegend() override;
    HRESULT setViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                           const OleVariant &ColorSet, const OleVariant &SymbolSet,
                                           const OleVariant &OtherSet, const OleVariant &SelSet,
                                           const OleVariant &DescrSet, const OleVariant &Descrs, HRESULT &RetValue) override;

private:
    TMapWindow_ *FWindow = nullptr;
};

class TViewPorts : public TComObject, public IViewPorts {
public:
    void SetMapWindow(TMapWindow_ *Window) { FWindow = Window; }
    TMapWindow_ *MapWindow() override { return FWindow; }

private:
    TMapWindow_ *FWindow = nullptr;
};
