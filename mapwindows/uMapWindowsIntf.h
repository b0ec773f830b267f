// The automation interfaces of the map-window collection (IMapWindows), of the map-window tools
// (IMRMapWindowTools) and of the magnifier (IZoomWindow). The automation's twin classes implement them; the
// collection and the magnifier make their twins through the makers the automation registers (TMapWindows_::TwinMaker,
// TMapWindows_::ToolsTwinMaker, TZoomWindow_::TwinMaker) and link them with SetMapWindows / SetZoomWindow. A twin
// whose object is gone answers E_UNEXPECTED.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QString>

class TMapWindows_;
class TMapWindow_;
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
    // Links the twin to its collection (nil: the collection is gone).
    virtual void SetMapWindows(TMapWindows_ *List) = 0;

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
    // The window of that number (or identifier, as iD answers it); nil when none.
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
    // Links the tools to the collection; nil (the collection goes) ends a running tool first.
    virtual void SetMapWindows(TMapWindows_ *List) = 0;
    // A window leaves the collection: a tool running on it ends.
    virtual void WindowClosing(TMapWindow_ *Window) = 0;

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
    // Links the twin to the magnifier (nil: the magnifier is gone).
    virtual void SetZoomWindow(TZoomWindow_ *Window) = 0;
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
