// Automation twins of a map window (TMapWindow, interface IMapWindow) and of its view history (TViewPorts,
// interface IViewPorts). The internal window creates both and hands them a back reference, which it clears before
// it goes; a twin whose window is gone answers E_UNEXPECTED.
#pragma once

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
