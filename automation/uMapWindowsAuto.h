// Automation twins of the map-window collection (TMapWindows, interface IMapWindows), of the map-window tools
// (TMRMapWindowTools, interface IMRMapWindowTools) and of the magnifier (TZoomWindow, interface IZoomWindow). The
// internal objects create them with a back reference and clear it before they go; a twin whose object is gone
// answers E_UNEXPECTED.
#pragma once

#include "automation/uAutoObject.h"

#include <QImage>

class TMapWindows_;
class TMapWindow_;
class IMapWindowsHost;
class TZoomWindow_;

class IMapWindow;
class IZoomWindow;
class IMRDataItem;

class IMapWindows : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMapWindows";
    virtual HRESULT get_Count(qint32 &Value) = 0;
    // Redraws every window.
    virtual HRESULT refreshAll() = 0;
    virtual TMapWindows_ *MapWindows() = 0;

    // ---- listing, creating, finding and closing windows; redraws and the zoom window
    virtual HRESULT closeAll() = 0;
    // The window at Index; an index outside the list fails with E_UNEXPECTED.
    virtual HRESULT get_items(qint32 Index, ComPtr<IMapWindow> &MapWindow) = 0;
    virtual HRESULT add(ComPtr<IMapWindow> &MapWindow) = 0;
    virtual HRESULT get_activeMapWindow(ComPtr<IMapWindow> &Value) = 0;
    virtual HRESULT get_availablePreviousViewPort(qint32 &Value) = 0;
    virtual HRESULT get_availableNextViewPort(qint32 &Value) = 0;
    // RetValue 0 when the option is on afterwards, 1 when off.
    virtual HRESULT invertUseZoomWindow(qint32 &RetValue) = 0;
    virtual HRESULT get_ZoomWindow(ComPtr<IZoomWindow> &Value) = 0;
    virtual HRESULT getMapWindowByDialog(const ComPtr<IMapWindow> &CurrentWindow, ComPtr<IMapWindow> &RetValue) = 0;
    // A window handle (VT_I4), a map control or a map window's twin; nil for anything else.
    virtual HRESULT indexOf(const OleVariant &Window, ComPtr<IMapWindow> &RetValue) = 0;
    virtual HRESULT setChildsByDialog() = 0;
    virtual HRESULT setGroupsByDialog() = 0;
    // Like items, but nil outside the list.
    virtual HRESULT getMapWindowByIndex(qint32 Index, ComPtr<IMapWindow> &MapWindow) = 0;
    virtual HRESULT get_useZoomWindow(qint32 &Value) = 0;
    virtual HRESULT put_useZoomWindow(qint32 Value) = 0;
    virtual HRESULT destroyZoomWindow() = 0;
    virtual HRESULT beginUpdate() = 0;
    virtual HRESULT endUpdate() = 0;
    // 0 when the window was found and redrawn, else 1.
    virtual HRESULT refreshWindow(const ComPtr<IMapWindow> &Window, qint32 &RetValue) = 0;
    virtual HRESULT findByID(qint32 ID, ComPtr<IMapWindow> &RetValue) = 0;
    // ---- data and tables across the windows
    // Adds the data item to the legend of every window.
    virtual HRESULT addData(const ComPtr<IMRDataItem> &DataItem) = 0;
    // RetValue 0, or E_UNEXPECTED when the windows raised.
    virtual HRESULT removeData(const ComPtr<IMRDataItem> &Data, HRESULT &RetValue) = 0;
    virtual HRESULT setVisibleForData(const ComPtr<IMRDataItem> &Data, qint32 Value, HRESULT &RetValue) = 0;
    // Adds the data to the legend of that window of the collection; RetValue 0 added, 1 no such window or nothing
    // added.
    virtual HRESULT addDataToWindow(const ComPtr<IMapWindow> &aWindow, const ComPtr<IMRDataItem> &aData,
                                    HRESULT &RetValue)
        = 0;
    // Shows newly opened data (one item or an array of them) as Flags says: 1, 2, 3, 5, 6 a data kind whose
    // common option gives the action, 0 or below the action itself. RetValue 0, E_INVALIDARG for a kind or variant
    // type it does not take, E_UNEXPECTED for a single object that is no data-tree item. actionAfterOpenData2
    // redraws only when refresh is not 0.
    virtual HRESULT actionAfterOpenData(qint32 Flags, const OleVariant &Data, HRESULT &RetValue) = 0;
    virtual HRESULT actionAfterOpenData2(qint32 Flags, const OleVariant &Data, qint32 refresh, HRESULT &RetValue) = 0;
    virtual HRESULT zoomToHighlighted() = 0;
    virtual HRESULT refreshAfterCloseData() = 0;
    // The table operations in every window, first to last: RetValue 0 when one window carried the change out, 1
    // when none did (also without windows), E_FAIL when a window raised (the later ones are not asked).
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
    virtual HRESULT defaultViewForTable(qint32 Flags, const OleVariant &Table, HRESULT &RetValue) = 0;
};

// The map windows' interactive tools for outside callers. Only the special pan's preparation is carried out: the
// tool captures the active map window's image and shows the hand cursor until it is cancelled, started again, its
// window closes or the object goes; the event members answer fixed codes.
class IMRMapWindowTools : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRMapWindowTools";
    virtual TMapWindows_ *MapWindows() = 0;

    virtual HRESULT init(const ComPtr<IUnknown> &Application, qint32 &RetValue) = 0;
    virtual HRESULT get_possibleRun(qint32 &Value) = 0;
    // Captures the active map window's image, marks the tool running and pushes the hand cursor once (a running
    // tool's capture is released first). Nothing without a map window; E_UNEXPECTED without a collection.
    virtual HRESULT startSpecPan(qint32 Flags) = 0;
    virtual HRESULT get_isActive(qint32 &Value) = 0;
    virtual HRESULT get_isRunning(qint32 &Value) = 0;
    virtual HRESULT get_RetValue(qint32 &Value) = 0;
    virtual HRESULT onWindowClose(qint32 SenderID, const ComPtr<IUnknown> &Sender, qint32 &Resume, qint32 &Value) = 0;
    virtual HRESULT onWindowActivate(qint32 SenderID, const ComPtr<IUnknown> &Sender, qint32 &Resume, qint32 &Value)
        = 0;
    virtual HRESULT onWindowDeactivate(qint32 SenderID, const ComPtr<IUnknown> &Sender, qint32 &Resume, qint32 &Value)
        = 0;
    virtual HRESULT onMouseDown(qint32 SenderID, const ComPtr<IUnknown> &Sender, qint32 Button, qint32 Shift, qint32 X,
                                qint32 Y, qint32 &Resume, qint32 &Value)
        = 0;
    virtual HRESULT onMouseUp(qint32 SenderID, const ComPtr<IUnknown> &Sender, qint32 Button, qint32 Shift, qint32 X,
                              qint32 Y, qint32 &Resume, qint32 &Value)
        = 0;
    virtual HRESULT onMouseMove(qint32 SenderID, const ComPtr<IUnknown> &Sender, qint32 Button, qint32 Shift, qint32 X,
                                qint32 Y, qint32 &Resume, qint32 &Value)
        = 0;
    virtual HRESULT onMouseWheel(qint32 SenderID, const ComPtr<IUnknown> &Sender, qint32 Button, qint32 Shift, qint32 X,
                                 qint32 Y, qint32 Delta, qint32 &Resume, qint32 &Value)
        = 0;
    virtual HRESULT onKeyDown(qint32 SenderID, const ComPtr<IUnknown> &Sender, qint32 Shift, qint32 Key, qint32 &Resume,
                              qint32 &Value)
        = 0;
    virtual HRESULT onKeyUp(qint32 SenderID, const ComPtr<IUnknown> &Sender, qint32 Shift, qint32 Key, qint32 &Resume,
                            qint32 &Value)
        = 0;
    virtual HRESULT onUserCall(qint32 SenderID, const ComPtr<IUnknown> &Sender, const OleVariant &Par1,
                               const OleVariant &Par2, const OleVariant &Par3, qint32 &Resume, qint32 &Value)
        = 0;
    // Ends the tool: the capture is released, the cursor popped, isRunning 0. Value 0.
    virtual HRESULT cancel(qint32 Flags, qint32 &Value) = 0;
    virtual HRESULT pause(qint32 &Value) = 0;
    virtual HRESULT restore(qint32 &Value) = 0;
    virtual HRESULT canCancel(qint32 &Value) = 0;
    virtual HRESULT startMiddleButtonAction(qint32 Flags) = 0;
};

class IZoomWindow : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IZoomWindow";
    // 1 while the zoom window is shown.
    virtual HRESULT get_active(qint32 &Value) = 0;
    virtual HRESULT close() = 0;
    // Shows the magnifier at the pixel (X, Y) of a map window's control: ParentWindow is the map control, a map
    // window's twin or a window handle of a map window's form or control; anything else shows nothing.
    virtual HRESULT show(qint32 X, qint32 Y, const OleVariant &ParentWindow) = 0;
    // Zooms about the pixel (X, Y): the new scale is the magnifier's zoom step divided by Factor (a negative Factor:
    // times its absolute value) times the current scale; 0 does nothing.
    virtual HRESULT zoom(qint32 X, qint32 Y, qint32 Factor) = 0;
    virtual HRESULT get_caption(QString &Value) = 0;
    virtual HRESULT put_caption(const QString &Value) = 0;
};

class TMapWindows : public TAutoObject, public IMapWindows {
public:
    TMapWindows();
    static TAutoObjectFactory &ClassFactory();
    void SetMapWindows(TMapWindows_ *List) { FList = List; }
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
    void SetMapWindows(TMapWindows_ *List);
    TMapWindows_ *MapWindows() override { return FList; }
    // A window leaves the collection: a tool running on it ends.
    void WindowClosing(TMapWindow_ *Window);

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
    void SetZoomWindow(TZoomWindow_ *Window) { FWindow = Window; }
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
