// Automation twins of the map-window collection (TMapWindows, interface IMapWindows), of the map-window tools
// (TMRMapWindowTools, interface IMRMapWindowTools) and of the magnifier (TZoomWindow, interface IZoomWindow); the
// interfaces are in mapwindows/uMapWindowsIntf.h. The internal objects make them through the makers
// RegisterMapWindowTwins sets, with a back reference they clear before they go; a twin whose object is gone
// answers E_UNEXPECTED.
#pragma once

#include "automation/uAutoObject.h"
#include "mapwindows/uMapWindowsIntf.h"

#include <QImage>

class TMapWindows_;
class TMapWindow_;
class IMapWindowsHost;
class TZoomWindow_;

class TMapWindows : public TAutoObject, public IMapWindows {
public:
    TMapWindows();
    static TAutoObjectFactory &ClassFactory();
    void SetMapWindows(TMapWindows_ *List) override { FList = List; }
    TMapWindows_ *MapWindows() override { return FList; }
    HRESULT get_Count(qint32 &Value) override;
    HRESULT refreshAll() override;

    HRESULT closeAll() override;
    HRESULT get_items(qint32 Index, ComPtr<IMapWindow> &MapWindow) override;
    HRESULT add(ComPtr<IMapWindow> &MapWindow) override;
    HRESULT get_activeMapWindow(ComPtr<IMapWindow> &Value) override;
    HRESULT get_availablePreviousViewPort(qint32 &Value) override;
    HRESULT get_availableNextViewPort(qint32 &Value) override;
    HRESULT invertUseZoomWindow(qint32 &RetValue) override;
    HRESULT get_ZoomWindow(ComPtr<IZoomWindow> &Value) override;
    HRESULT getMapWindowByDialog(const ComPtr<IMapWindow> &CurrentWindow, ComPtr<IMapWindow> &RetValue) override;
    HRESULT indexOf(const OleVariant &Window, ComPtr<IMapWindow> &RetValue) override;
    HRESULT setChildsByDialog() override;
    HRESULT setGroupsByDialog() override;
    HRESULT getMapWindowByIndex(qint32 Index, ComPtr<IMapWindow> &MapWindow) override;
    HRESULT get_useZoomWindow(qint32 &Value) override;
    HRESULT put_useZoomWindow(qint32 Value) override;
    HRESULT destroyZoomWindow() override;
    HRESULT beginUpdate() override;
    HRESULT endUpdate() override;
    HRESULT refreshWindow(const ComPtr<IMapWindow> &Window, qint32 &RetValue) override;
    HRESULT findByID(qint32 ID, ComPtr<IMapWindow> &RetValue) override;

    HRESULT addData(const ComPtr<IMRDataItem> &DataItem) override;
    HRESULT removeData(const ComPtr<IMRDataItem> &Data, HRESULT &RetValue) override;
    HRESULT setVisibleForData(const ComPtr<IMRDataItem> &Data, qint32 Value, HRESULT &RetValue) override;
    HRESULT addDataToWindow(const ComPtr<IMapWindow> &aWindow, const ComPtr<IMRDataItem> &aData,
                            HRESULT &RetValue) override;
    HRESULT actionAfterOpenData(qint32 Flags, const OleVariant &Data, HRESULT &RetValue) override;
    HRESULT actionAfterOpenData2(qint32 Flags, const OleVariant &Data, qint32 refresh, HRESULT &RetValue) override;
    HRESULT zoomToHighlighted() override;
    HRESULT refreshAfterCloseData() override;
    HRESULT setViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                   const OleVariant &ColorSet, const OleVariant &SymbolSet, const OleVariant &OtherSet,
                                   const OleVariant &SelSet, const OleVariant &DescrSet, const OleVariant &Descrs,
                                   HRESULT &RetValue) override;
    HRESULT setColorByExpressionForTable(qint32 Flags, const OleVariant &Table, const OleVariant &colorTransfer,
                                         const QString &Expression, HRESULT &RetValue) override;
    HRESULT setSymbolByExpressionForTable(qint32 Flags, const OleVariant &Table, const OleVariant &symbolTransfer,
                                          const QString &Expression, HRESULT &RetValue) override;
    HRESULT defaultViewForTable(qint32 Flags, const OleVariant &Table, HRESULT &RetValue) override;

    const TDispatchBinding *DispatchBinding() const override;

private:
    TMapWindows_ *FList = nullptr;
    // Runs Body with the collection (E_UNEXPECTED when it is gone).
    template<class F> HRESULT WithList(F &&Body);
    // The same while every window's form is kept: for members that wait in a modal dialog over the windows.
    template<class F> HRESULT WithKeptWindows(F &&Body);
};

class TMRMapWindowTools : public TAutoObject, public IMRMapWindowTools {
public:
    TMRMapWindowTools();
    static TAutoObjectFactory &ClassFactory();
    // Nil (the collection goes) ends a running tool first.
    void SetMapWindows(TMapWindows_ *List) override;
    TMapWindows_ *MapWindows() override { return FList; }
    // A window leaves the collection: a tool running on it ends.
    void WindowClosing(TMapWindow_ *Window) override;

    HRESULT init(const ComPtr<IUnknown> &, qint32 &RetValue) override { return Answer(RetValue, S_OK); }
    HRESULT get_possibleRun(qint32 &Value) override { return Answer(Value, 1); }
    HRESULT startSpecPan(qint32 Flags) override;
    HRESULT get_isActive(qint32 &Value) override { return Answer(Value, FRunning && FPaused == 0 ? 1 : 0); }
    HRESULT get_isRunning(qint32 &Value) override { return Answer(Value, FRunning ? 1 : 0); }
    HRESULT get_RetValue(qint32 &Value) override { return Answer(Value, 0); }
    HRESULT onWindowClose(qint32, const ComPtr<IUnknown> &, qint32 &, qint32 &Value) override
    {
        return Answer(Value, S_OK);
    }
    HRESULT onWindowActivate(qint32, const ComPtr<IUnknown> &, qint32 &, qint32 &Value) override
    {
        return Answer(Value, S_OK);
    }
    HRESULT onWindowDeactivate(qint32, const ComPtr<IUnknown> &, qint32 &, qint32 &Value) override
    {
        return Answer(Value, S_OK);
    }
    HRESULT onMouseDown(qint32, const ComPtr<IUnknown> &, qint32, qint32, qint32, qint32, qint32 &,
                        qint32 &Value) override
    {
        return Answer(Value, S_OK);
    }
    HRESULT onMouseUp(qint32, const ComPtr<IUnknown> &, qint32, qint32, qint32, qint32, qint32 &,
                      qint32 &Value) override
    {
        return Answer(Value, E_INVALIDARG);
    }
    HRESULT onMouseMove(qint32, const ComPtr<IUnknown> &, qint32, qint32, qint32, qint32, qint32 &,
                        qint32 &Value) override
    {
        return Answer(Value, E_NOTIMPL);
    }
    HRESULT onMouseWheel(qint32, const ComPtr<IUnknown> &, qint32, qint32, qint32, qint32, qint32, qint32 &,
                         qint32 &Value) override
    {
        return Answer(Value, E_INVALIDARG);
    }
    HRESULT onKeyDown(qint32, const ComPtr<IUnknown> &, qint32, qint32, qint32 &, qint32 &Value) override
    {
        return Answer(Value, S_OK);
    }
    HRESULT onKeyUp(qint32, const ComPtr<IUnknown> &, qint32, qint32, qint32 &, qint32 &Value) override
    {
        return Answer(Value, E_INVALIDARG);
    }
    HRESULT onUserCall(qint32, const ComPtr<IUnknown> &, const OleVariant &, const OleVariant &, const OleVariant &,
                       qint32 &, qint32 &Value) override
    {
        return Answer(Value, S_OK);
    }
    HRESULT cancel(qint32, qint32 &Value) override
    {
        EndTool();
        return Answer(Value, S_OK);
    }
    HRESULT pause(qint32 &Value) override
    {
        FPaused = 1;
        return Answer(Value, S_OK);
    }
    HRESULT restore(qint32 &Value) override
    {
        FPaused = 0;
        return Answer(Value, S_OK);
    }
    HRESULT canCancel(qint32 &Value) override { return Answer(Value, S_OK); }
    HRESULT startMiddleButtonAction(qint32) override { return S_OK; }

    const TDispatchBinding *DispatchBinding() const override;

    // The special pan's state: the captured image of the active window's map (a copy: the control's own image is
    // never changed through it) and the window's two saved values.
    bool Started = false;
    QImage CachedImage;
    qint32 SavedValue1 = 0, SavedValue2 = 0;
    // The window the image was captured from (nil when the tool does not run).
    TMapWindow_ *CapturedWindow() const { return FWindow; }

protected:
    ~TMRMapWindowTools() override;

private:
    static HRESULT Answer(qint32 &Out, qint32 Value)
    {
        Out = Value;
        return S_OK;
    }
    TMapWindows_ *FList = nullptr;
    bool FRunning = false;
    qint32 FPaused = 0;
    TMapWindow_ *FWindow = nullptr;
    // The application whose cursor stack holds the tool's hand cursor (nil when none is pushed).
    IMapWindowsHost *FCursorOwner = nullptr;
    // Releases the capture, pops the hand cursor and leaves the running state.
    void EndTool();
};

class TZoomWindow : public TAutoObject, public IZoomWindow {
public:
    TZoomWindow();
    static TAutoObjectFactory &ClassFactory();
    void SetZoomWindow(TZoomWindow_ *Window) override { FWindow = Window; }
    HRESULT get_active(qint32 &Value) override;
    HRESULT close() override;
    HRESULT show(qint32 X, qint32 Y, const OleVariant &ParentWindow) override;
    HRESULT zoom(qint32 X, qint32 Y, qint32 Factor) override;
    HRESULT get_caption(QString &Value) override;
    HRESULT put_caption(const QString &Value) override;

    const TDispatchBinding *DispatchBinding() const override;

private:
    TZoomWindow_ *FWindow = nullptr;
};

// Sets the makers the map windows, their view histories, the collection, the map-window tools and the magnifier
// create their twins with (TMapWindow_::TwinMaker, TMapWindow_::ViewPortsTwinMaker, TMapWindows_::TwinMaker,
// TMapWindows_::ToolsTwinMaker, TZoomWindow_::TwinMaker). The application calls it before it makes the collection.
void RegisterMapWindowTwins();
