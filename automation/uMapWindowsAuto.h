// Automation twins of the map-window collection (TMapWindows, interface IMapWindows), of the map-window tools
// (TMRMapWindowTools, interface IMRMapWindowTools) and of the magnifier (TZoomWindow, interface IZoomWindow). The
// internal objects create them with a back reference and clear it before they go; a twin whose object is gone
// answers E_UNEXPECTED.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

class TMapWindows_;
class TZoomWindow_;

class IMapWindows : public virtual IDispatch {
public:
    virtual HRESULT count(qint32 &Value) = 0;
    // Redraws every window.
    virtual HRESULT refreshAll() = 0;
    virtual TMapWindows_ *MapWindows() = 0;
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
