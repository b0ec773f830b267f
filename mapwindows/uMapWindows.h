// The map windows and the attribute-table windows of the project: MDI children of the main form, each wrapped by
// its internal window object (a TWindow_, listed in the application's Windows) and kept by its collection.
#pragma once

#include "mapwindows/uWindows.h"
#include "foundation/uClassesEx.h"
#include "mapwindows/uMapWindowsIntf.h"
#include "project/uMRDataTreeIntf.h"
#include "outside/uMREventIntf.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMirOcxCtr.h"

#include <QDomDocument>
#include <QHash>
#include <functional>
#include <QDomElement>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class IMapWindowsHost;
class TMapWindows_;
class TDBWindows_;
class TMapLegend_;
class IMapWindowsDataItem;
class ILegendDataItem;

class TZoomWindow_;
class IMRSnapObject;

// The magnifier's form: caption "Zoom", the curtain panel and the magnifier's own map control. Its keys (as key
// codes), wheel, activation and close go to the magnifier through the hooks.
class TZoomWindowF : public QWidget {
    Q_OBJECT
public:
    explicit TZoomWindowF(QWidget *Owner = nullptr);
    QWidget *Panel = nullptr;
    TMirOcxCtr *MapControl = nullptr;
    ComPtr<IMirOcxCtr> Ocx;
    std::function<void(int Key, Qt::KeyboardModifiers Modifiers)> OnKeyDown, OnKeyUp, OnDialogKey;
    std::function<void(QChar Key)> OnKeyPress;
    std::function<void()> OnActivate, OnDeactivate, OnMouseHover, OnMouseLeave, OnFormClose;
    std::function<bool()> OnCloseQuery;
    // Pos in the control's client pixels.
    std::function<void(int Delta, Qt::KeyboardModifiers Modifiers, const QPoint &Pos)> OnMouseWheel;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void keyReleaseEvent(QKeyEvent *Event) override;
    bool focusNextPrevChild(bool) override { return false; }
    void wheelEvent(QWheelEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
};

// The magnifier's connection to its map control's events: AfterDraw, BeforeDraw, the view changes, AfterScroll and
// the mouse reach the magnifier by their identifiers.
class TZoomWindowOCXEventSink_ : public TComObject, public IMirOcxEvents {
public:
    TZoomWindowOCXEventSink_(TZoomWindow_ *Window, const ComPtr<IMirOcxCtr> &Control);
    ~TZoomWindowOCXEventSink_() override;
    void Invoke(qint32 DispID, QList<OleVariant> &Args) override;
    // Disconnects from the control; the magnifier is gone.
    void Detach();
    bool Connected() const { return FConnected; }
    TZoomWindow_ *Window = nullptr;

private:
    ComPtr<IMirOcxCtr> FControl;
    qint32 FCookie = 0;
    bool FConnected = false;
};

// The magnifier of the map-window collection (created on first use): a small window whose own map control draws
// the very view entries of the map window it magnifies, at a larger scale. Its keys and mouse go to the kernel
// first, like those of a map window.
class TZoomWindow_ {
public:
    explicit TZoomWindow_(TMapWindows_ *Collection);
    ~TZoomWindow_();
    TZoomWindow_(const TZoomWindow_ &) = delete;
    TZoomWindow_ &operator=(const TZoomWindow_ &) = delete;
    TMapWindows_ *Collection = nullptr;
    std::unique_ptr<TZoomWindowF> Form;
    // The automation twin (IZoomWindow), made by TwinMaker, which the automation sets (RegisterMapWindowTwins);
    // without it the magnifier has no twin.
    ComPtr<IZoomWindow> Twin;
    static inline std::function<ComPtr<IZoomWindow>()> TwinMaker;
    ComPtr<TZoomWindowOCXEventSink_> Sink;
    // Snapping to bi-level rasters (none: the magnifier does not snap).
    ComPtr<IMRSnapObject> Snap;
    bool Shown = false;
    bool Drawing = false;
    bool Curtain = true;
    // Opened by the middle button of a map window, at that point of that window's control.
    bool OpenedByMiddleButton = false;
    qint32 X = 0, Y = 0;
    // The control of the map window being magnified (empty while closed).
    ComPtr<IMirOcxCtr> MapControl;
    double ZoomConst = 5.0;
    QPoint SavedCursorPos;
    // The form's window handle, registered with the kernel.
    HWND Handle = 0;
    // The kernel's zoom events (a1, a2 and a3 of kernel event 2), in order.
    struct TZoomEvent {
        qint32 A1 = 0, A2 = 0;
        OleVariant A3;
    };
    QList<TZoomEvent> Events;
    // The kernel places the magnifier: Show at (A1, A2) of the parent A3.
    void KernelEvent(qint32 A1, qint32 A2, const OleVariant &A3);
    // The magnifier's own control.
    ComPtr<IMirOcxCtr> Ocx() const { return Form ? Form->Ocx : ComPtr<IMirOcxCtr>(); }
    // The control's window handle (the target of line scrolls).
    HWND ControlHandle() const;
    // Prepares a show for the parent: a map control, a map window's automation twin or a window handle. False
    // (nothing prepared) for anything else or a parent that no map window owns.
    bool Show(qint32 X, qint32 Y, const OleVariant &Parent);
    // Prepares a show at (X, Y) of that map control (nothing, and false, when no map window owns it).
    bool ShowAt(qint32 X, qint32 Y, const ComPtr<IMirOcxCtr> &Source);
    // Posts "Mirel2001_ShowZoomWindow", answered with ShowModal once the current input event is done.
    void PostShow();
    // Marks the window shown, tells the kernel so and shows the form.
    void ShowModal();
    // Zooms at (X, Y) of the magnifier: factor above 0 zooms in, below 0 out; factor 0 does nothing.
    void Zoom(qint32 X, qint32 Y, bool SmallStep, qint32 Factor);
    // The clients' zoom at (X, Y): the new scale is the zoom step divided by Factor (a negative Factor: times its
    // absolute value) times the current scale; factor 0 does nothing.
    void Magnify(qint32 X, qint32 Y, qint32 Factor);
    double GetScale() const;
    QString GetCaption() const;
    void SetCaption(const QString &Text);
    bool IsVisible() const;
    // Hides and closes the window; the shared entries get their minimum scales back.
    void Close();
    // Gives the shared entries back to the source (their minimum scales restored).
    void ReleaseViews();

    // ---- input (key codes as the kernel takes them: 13 Enter, 27 Esc, 32 Space, 33 Page Up, 34 Page Down,
    // 37-40 arrows), each passed to the kernel first
    void KeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    void KeyUp(int Key, Qt::KeyboardModifiers Modifiers);
    void KeyPress(QChar Key);
    // Arrow keys: line scrolls posted to the control, 8 with Ctrl.
    void DialogKey(int Key, Qt::KeyboardModifiers Modifiers);
    // Ctrl and the wheel zoom at the mouse by whole steps of 120 (a smaller delta does nothing); without Ctrl the
    // wheel scrolls two lines a step, sideways with Shift.
    void MouseWheel(int Delta, Qt::KeyboardModifiers Modifiers, const QPoint &Pos);
    void FormActivate();
    void FormDeactivate();
    void FormMouseHover();
    void FormMouseLeave();
    bool FormCloseQuery();
    void FormClosed();
    // The control's events (buttons and shift as key flags).
    void ControlMouseDown(qint32 Button, qint32 Shift, qint32 X, qint32 Y, bool Double);
    void ControlMouseMove(qint32 Button, qint32 Shift, qint32 X, qint32 Y);
    void ControlMouseUp(qint32 Button, qint32 Shift, qint32 X, qint32 Y);
    void ControlBeforeDraw();
    void ControlAfterDraw();
    void ControlAfterScroll(qint32 Flags, qint32 XPos, qint32 YPos);

private:
    // The map window's coordinate system while shown.
    qint32 FCoordSys = 0;
    // What the shared entries held in the spare property before the magnifier parked their minimum scales there
    // (empty when nothing), given back with the scales.
    QHash<const IViewEntry *, OleVariant> FParkedSpare;
    // The map point the cursor is put on inside the magnifier, until the shown form has placed it there.
    double FCursorV = 0, FCursorH = 0;
    bool FCursorPending = false;
    void PlaceCursor();
    int FCursorPushes = 0;
    bool FCloseHandled = false;
    IMapWindowsHost *App() const;
    IMirelKernel *Kernel() const;
    // True when the kernel runs no command (no kernel: none runs).
    bool NoActiveCommand() const;
    void ShowScale();
    void PostLineScrolls(bool Horizontal, bool Up, int Count);
    // The zoom step of the edit options (the small or the large one).
    double ZoomStep(bool SmallStep) const;
    // Zooms the control to Scale keeping the map point under (X, Y) there, and redraws.
    void ZoomAt(qint32 X, qint32 Y, double Scale);
};

class TMRMapWindowsEventSink_ : public TComObject, public IMREventSink {
public:
    TMRMapWindowsEventSink_(TMapWindows_ *Collection, const ComPtr<IMREventSource> &Source);
    ~TMRMapWindowsEventSink_() override;
    HRESULT Invoke(qint32 DispID, QList<OleVariant> &Args) override;
    // Disconnects from the source; the collection is gone.
    void Detach();
    TMapWindows_ *Collection = nullptr;

private:
    ComPtr<IMREventSource> FSource;
    quint32 FCookie = 0;
    bool FConnected = false;
};

class TMapWindows_ {
public:
    explicit TMapWindows_(IMapWindowsHost *Application);
    ~TMapWindows_();
    TMapWindows_(const TMapWindows_ &) = delete;
    TMapWindows_ &operator=(const TMapWindows_ &) = delete;

    IMapWindowsHost *Application = nullptr;
    // The automation twins: the collection (IMapWindows) and the map-window tools (IMRMapWindowTools), made by the
    // makers the automation sets (RegisterMapWindowTwins); without them the collection has no twins.
    ComPtr<IMapWindows> Twin;
    ComPtr<IMRMapWindowTools> ToolsTwin;
    static inline std::function<ComPtr<IMapWindows>()> TwinMaker;
    static inline std::function<ComPtr<IMRMapWindowTools>()> ToolsTwinMaker;

    int Count() const { return int(FItems.size()); }
    TMapWindow_ *Items(int Index) const { return FItems.at(size_t(Index)).get(); }
    // A new map window (Number 0 takes the next free number) in the main form's MDI area, listed in the
    // windows-menu list; the kernel hears "onCreateMapWindow". Nil when there is no main form.
    TMapWindow_ *Add(qint32 Number);
    TMapWindow_ *FindByForm(const QWidget *Form) const;
    // The window of that identifier (0x20000 + its number), as the project file stores it.
    TMapWindow_ *FindByID(qint32 ID) const;
    // The window a client names: by its number (1 to 65535, the first window in the collection's order that has it),
    // which the shell, the window list and the user see, or by its identifier (0x20001 to 0x2FFFF); the two ranges
    // do not meet. Nil for any other value.
    TMapWindow_ *FindByNumber(qint64 NumberOrID) const;
    // The first window whose control's or form's window handle is Handle.
    TMapWindow_ *FindByHandle(HWND Handle) const;
    // The window whose map control is that very object.
    TMapWindow_ *FindByMapOcx(const ComPtr<IUnknown> &Control) const;
    // The window whose automation twin is that object.
    TMapWindow_ *FindByInterface(const ComPtr<IUnknown> &Intf) const;
    // The next free window number: 0x20000 + the counter, moved on past the numbers that windows use.
    qint32 NextWindowNumber() const;
    // The next colour of the layer palette.
    TColor NextLayerColor() { return FPalette.GetNextColor(); }
    // The update bracket: redraws asked for inside it wait for its end.
    void BeginUpdate() { FRedrawAllowed = false; }
    void EndUpdate();
    bool Updating() const { return !FRedrawAllowed; }
    // Redraws every window (the user interface disabled while it draws).
    void RefreshAll();
    // Redraws the window of that automation twin (false when there is none).
    bool RefreshWindow(const ComPtr<IUnknown> &Window);
    // Redraws the windows that wait for a redraw after new data, fitting them first when asked.
    void RefreshChanged();
    // The user's Esc: every drawing window aborts its drawing.
    void AbortDrawing();
    bool Aborting() const { return FAbort; }
    // Links the windows whose "Parent" read from the project names an existing window.
    void LinkChildWindows();
    // The "MapWindows" section of the project.
    // The "MapWindows" sections, of a DOM or light trees.
    void LoadFromXML(const QList<TXmlNode> &Nodes);
    TMapWindow_ *AddFromXMLNode(const TXmlNode &Element);
    bool SaveToXML(QDomDocument &Document, QDomElement &Parent);
    void ActivateMarkedWindows();
    // The kernel's window events (1 to 5) for the window of that handle.
    void WindowEvent(qint32 Event, HWND Handle);
    // Closes the magnifier if it exists.
    void CloseZoomWindow();
    // Prepares the magnifier (created if needed) for that parent; it shows once "Mirel2001_ShowZoomWindow" is
    // handled.
    void ShowZoomWindow(qint32 X, qint32 Y, const OleVariant &Parent);
    // The map bitmap size the start parameters ask for (below 1: the screen's).
    qint32 BitmapWidth = 0, BitmapHeight = 0;
    // The raster manager shared by every map control (taken from the first control).
    OleVariant RasterManager;
    // A closing window: removed from every other window's children, and their parent links to it cleared.
    void UnlinkWindow(TMapWindow_ *Window);
    // A window being created joins the list (before its creation steps run, so that they see it counted).
    void Adopt(TMapWindow_ *Window) { FItems.push_back(std::unique_ptr<TMapWindow_>(Window)); }
    // The window leaves the collection (its form frees it); nothing when it is not listed.
    void RemoveWindow(TMapWindow_ *Window);
    // The other windows of the window's group show the same extent (mode 1) and redraw.
    void SyncGroupViews(TMapWindow_ *Window, double VMin, double HMin, double VSize, double HSize);
    // The images of the per-kind visibility commands from the legend of a window becoming active (nil: the active
    // window's).
    void UpdateAllVisibilityImages(TMapWindow_ *Window);
    // A new window showing what the window shows.
    TMapWindow_ *Duplicate(TMapWindow_ *Window, qint32 Flags);
    int IndexOf(const TMapWindow_ *Window) const;
    void CloseAll();
    // Frees now the windows that were closed and whose forms were to go later (a project that closes takes all of
    // its windows with it; the collection's end does the same).
    void FreeClosedWindows();
    // The map window the user picks, starting at Current; nil when cancelled or when there is none.
    TMapWindow_ *GetMapWindowByDialog(TMapWindow_ *Current);
    // The zoom window, created on first use; nil-safe queries and its destruction.
    TZoomWindow_ *ZoomWindow();
    bool HasZoomWindow() const { return FZoomWindow != nullptr; }
    TZoomWindow_ *ExistingZoomWindow() const { return FZoomWindow.get(); }
    void DestroyZoomWindow();
    // Redraws the map window with that number (false when there is none).
    bool RefreshByID(qint32 Number);
    // Redraws the overview of every map window whose overview holds no valid extent yet.
    void UpdateInvalidPreviews();
    // The images of the eight per-kind visibility actions from the active window's legend ("_view" without one);
    // asked for by the name of one of them ("imageVisibleLine" ...).
    void UpdateVisibilityImages(const QString &ImageName);
    // The edit options "UseZoomWindow" and "UseZoomWindowMB" (the magnifier on the middle button).
    bool UseZoomWindow() const;
    void SetUseZoomWindow(bool Value);
    bool UseZoomWindowMB() const;
    void SetUseZoomWindowMB(bool Value);
    // The linked-windows dialog and the window-groups dialog over the windows of the collection.
    void SetChildsByDialog();
    void SetGroupsByDialog();

    // ---- data across the windows (uMapWindowsData.cpp)
    // The legend bracket: no legend tree repaints between the two.
    void BeginLegendUpdate();
    void EndLegendUpdate();
    // Each walks the windows in order and hands the data to every window's legend (or window).
    void AddData(const ComPtr<IMRDataItem> &Data);
    void AddDataItem(IMapWindowsDataItem *Item);
    void RemoveData(const ComPtr<IMRDataItem> &Data);
    void SetVisibleForData(const ComPtr<IMRDataItem> &Data, bool Shown);
    void RenameData(IMapWindowsDataItem *Item, const QString &OldName, const QString &NewName);
    // Every view entry of the layer drawn from the old table name gets the new name.
    void RenameTableInViews(const QString &OldName, const QString &NewName);
    // The view entries drawing the tables of that data entry are bound to its new coordinate system.
    void DataCSChanged(const ComPtr<IUnknown> &DataEntry);
    void RefreshKDG(qint32 Number);
    // Adds the data to the legend of the window of that automation twin; its result, false without the window.
    bool AddDataToWindow(const ComPtr<IUnknown> &Window, const ComPtr<IMRDataItem> &Data);
    // True as soon as one window's legend uses the transfer or shows the cartodiagram.
    bool UsesColorTransfer(const ComPtr<IUnknown> &Transfer) const;
    bool UsesSymbolTransfer(const ComPtr<IUnknown> &Transfer) const;
    bool UsesKDG(qint32 Number) const;
    // The captions of the layers (each once) that draw a value with the named expression of that ID.
    QStringList LayersUsingExpression(qint32 ID) const;
    // The table operations on every window: 1 when no window answered 0 (also without windows), 0 when one did;
    // an exception ends the walk with E_FAIL.
    HRESULT DefaultViewForTable(qint32 Flags, const OleVariant &Table);
    HRESULT SetColorByExpressionForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ColorTransfer,
                                         const QString &Expression);
    HRESULT SetSymbolByExpressionForTable(qint32 Flags, const OleVariant &Table, const OleVariant &SymbolTransfer,
                                          const QString &Expression);
    HRESULT SetViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                   const OleVariant &ColorSet, const OleVariant &SymbolSet, const OleVariant &OtherSet,
                                   const OleVariant &SelSet, const OleVariant &DescrSet, const OleVariant &Descrs);
    // Shows newly opened data as the data kind's common option says (kind 0 or below: the action -kind). Data: one
    // data item (IDispatch or IUnknown) or an array of them. 0 once done; E_INVALIDARG for a kind or variant type
    // it does not take, E_UNEXPECTED for a single object that is no data-tree item.
    HRESULT ActionAfterOpenData(qint32 Kind, const OleVariant &Data, const OleVariant &LegendArgument, bool Refresh);
    // The list form; data whose kept layers came back (ReviveKeptLayers) is not shown once more.
    HRESULT ActionAfterOpenDataItems(qint32 Kind, const QList<ComPtr<IMRDataItem>> &Items, bool Refresh);
    // The unavailable layers of every window whose data is open now become layers again, at their places and with
    // their looks (TMapLegend_::ReviveKeptLayers); the windows that got layers redraw. The data items of the layers
    // made.
    QList<ILegendDataItem *> ReviveKeptLayers();
    // Takes the data of an item being closed out of every window: its layers, and the view entries drawing its
    // table or WMS layer that no layer owns.
    void RemoveClosedData(const ComPtr<IMRDataItem> &Data);
    // A data item got a new caption: the layers of every window that show it under the old caption take the new
    // one (uMapWindowsCaption.cpp).
    void DataCaptionChanged(ILegendDataItem *Item, const QString &OldCaption, const QString &NewCaption);
    // Redraws after closing data as the common option "ActionAfterCloseData" says.
    void RefreshAfterCloseData();
    // Zooms every window with highlighted objects to them, with the highlight oversize as margin.
    void ZoomToHighlighted();

private:
    std::vector<std::unique_ptr<TMapWindow_>> FItems;
    std::unique_ptr<TZoomWindow_> FZoomWindow;
    TColorList FPalette;
    mutable qint32 FNumberCounter = 1;
    bool FRedrawAllowed = true;
    bool FAbort = false;
    qint32 FSyncGroup = -1;
    ComPtr<TMRMapWindowsEventSink_> FSink;
    std::vector<QPointer<TMapWindow_>> FRemoved;
    // The windows of the walk still listed (a window closed in between is skipped).
    std::vector<QPointer<TMapWindow_>> Snapshot() const;
    bool Listed(const TMapWindow_ *Window) const { return Window && IndexOf(Window) >= 0; }
    void Log(qint32 Level, const QString &Text);
    bool FDestroying = false;
    void Removed(TMapWindow_ *Window);
    // Closes a window at once, without its close question; its form is freed afterwards.
    void CloseWithoutQuery(TMapWindow_ *Window);
    friend class TMapWindow_;
};

#include "mapwindows/uDBWindows.h"
