// Automation twins of the map-window collection (TMapWindows, interface IMapWindows), of the map-window tools
// (TMRMapWindowTools, interface IMRMapWindowTools) and of the magnifier (TZoomWindow, interface IZoomWindow). The
// internal objects create them with a back reference and clear it before they go; a twin whose object is gone
// answers E_UNEXPECTED.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

class TMapWindows_;
class TZoomWindow_;

class IMapWindow;
class IZoomWindow;

class IMapWindows : public virtual IDispatch {
public:
    virtual HRESULT count(qint32 &Value) = 0;
    // Redraws every window.
    virtual HRESULT refreshAll() = 0;
    virtual TMapWindows_ *MapWindows() = 0;

    // ---- listing, creating, finding and closing windows; redraws and the zoom window
    virtual HRESULT closeAll() = 0;
    // The window at Index; an index outside the list fails with E_UNEXPECTED.
    virtual HRESULT items(qint32 Index, ComPtr<IMapWindow> &MapWindow) = 0;
    virtual HRESULT add(ComPtr<IMapWindow> &MapWindow) = 0;
    virtual HRESULT activeMapWindow(ComPtr<IMapWindow> &Value) = 0;
    virtual HRESULT availablePreviousViewPort(qint32 &Value) = 0;
    virtual HRESULT availableNextViewPort(qint32 &Value) = 0;
    // RetValue 0 when the option is on afterwards, 1 when off.
    virtual HRESULT invertUseZoomWindow(qint32 &RetValue) = 0;
    virtual HRESULT zoomWindow(ComPtr<IZoomWindow> &Value) = 0;
    virtual HRESULT getMapWindowByDialog(const ComPtr<IMapWindow> &CurrentWindow, ComPtr<IMapWindow> &RetValue) = 0;
    // A window handle (VT_I4), a map control or a map window's twin; nil for anything else.
    virtual HRESULT indexOf(const OleVariant &Window, ComPtr<IMapWindow> &RetValue) = 0;
    virtual HRESULT setChildsByDialog() = 0;
    virtual HRESULT setGroupsByDialog() = 0;
    // Like items, but nil outside the list.
    virtual HRESULT getMapWindowByIndex(qint32 Index, ComPtr<IMapWindow> &MapWindow) = 0;
    virtual HRESULT useZoomWindow(qint32 &Value) = 0;
    virtual HRESULT setUseZoomWindow(qint32 Value) = 0;
    virtual HRESULT destroyZoomWindow() = 0;
    virtual HRESULT beginUpdate() = 0;
    virtual HRESULT endUpdate() = 0;
    // 0 when the window was found and redrawn, else 1.
    virtual HRESULT refreshWindow(const ComPtr<IMapWindow> &Window, qint32 &RetValue) = 0;
    virtual HRESULT findByID(qint32 ID, ComPtr<IMapWindow> &RetValue) = 0;
};

class IMRMapWindowTools : public virtual IDispatch {
public:
    virtual TMapWindows_ *MapWindows() = 0;
};

class IZoomWindow : public virtual IDispatch {
public:
    virtual HRESULT active(bool &Value) = 0;
    virtual HRESULT close() = 0;
    virtual HRESULT show(qint32 X, qint32 Y, const OleVariant &ParentWindow) = 0;
    virtual HRESULT zoom(qint32 X, qint32 Y, qint32 Factor) = 0;
    virtual HRESULT caption(QString &Value) = 0;
    virtual HRESULT setCaption(const QString &Value) = 0;
};

class TMapWindows : public TComObject, public IMapWindows {
public:
    void SetMapWindows(TMapWindows_ *List) { FList = List; }
    TMapWindows_ *MapWindows() override { return FList; }
    HRESULT count(qint32 &Value) override;
    HRESULT refreshAll() override;

    HRESULT closeAll() override;
    HRESULT items(qint32 Index, ComPtr<IMapWindow> &MapWindow) override;
    HRESULT add(ComPtr<IMapWindow> &MapWindow) override;
    HRESULT activeMapWindow(ComPtr<IMapWindow> &Value) override;
    HRESULT availablePreviousViewPort(qint32 &Value) override;
    HRESULT availableNextViewPort(qint32 &Value) override;
    HRESULT invertUseZoomWindow(qint32 &RetValue) override;
    HRESULT zoomWindow(ComPtr<IZoomWindow> &Value) override;
    HRESULT getMapWindowByDialog(const ComPtr<IMapWindow> &CurrentWindow, ComPtr<IMapWindow> &RetValue) override;
    HRESULT indexOf(const OleVariant &Window, ComPtr<IMapWindow> &RetValue) override;
    HRESULT setChildsByDialog() override;
    HRESULT setGroupsByDialog() override;
    HRESULT getMapWindowByIndex(qint32 Index, ComPtr<IMapWindow> &MapWindow) override;
    HRESULT useZoomWindow(qint32 &Value) override;
    HRESULT setUseZoomWindow(qint32 Value) override;
    HRESULT destroyZoomWindow() override;
    HRESULT beginUpdate() override;
    HRESULT endUpdate() override;
    HRESULT refreshWindow(const ComPtr<IMapWindow> &Window, qint32 &RetValue) override;
    HRESULT findByID(qint32 ID, ComPtr<IMapWindow> &RetValue) override;

private:
    TMapWindows_ *FList = nullptr;
};

class TMRMapWindowTools : public TComObject, public IMRMapWindowTools {
public:
    void SetMapWindows(TMapWindows_ *List) { FList = List; }
    TMapWindows_ *MapWindows() override { return FList; }

private:
    TMapWindows_ *FList = nullptr;
};

class TZoomWindow : public TComObject, public IZoomWindow {
public:
    void SetZoomWindow(TZoomWindow_ *Window) { FWindow = Window; }
    HRESULT active(bool &Value) override;
    HRESULT close() override;
    HRESULT show(qint32 X, qint32 Y, const OleVariant &ParentWindow) override;
    HRESULT zoom(qint32 X, qint32 Y, qint32 Factor) override;
    HRESULT caption(QString &Value) override;
    HRESULT setCaption(const QString &Value) override;

private:
    TZoomWindow_ *FWindow = nullptr;
};
