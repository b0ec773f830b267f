// One map window (TMapWindow_): its form with the map control, legend, overview and view history, its view
// operations, the handlers of its form's and control's events, its links to other windows and the "MapWindow"
// element of the project file.
#pragma once

#include <optional>

#include "mapwindows/uMapWindowsHost.h"
#include "mapwindows/uWindows.h"
#include "legend/uLegendWindow.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindowIntf.h"
#include "mapwindows/uPreviewWindow.h"
#include "project/uViewPorts.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>

class IMapWindowsHost;
class TMapWindows_;
class TMapLegend_;
class TMapLegendItem_;
class IMapWindowsDataItem;
class TPopupMenuEx;
class TNodePoint;
class QPainter;

// Log levels and categories of the map window's trace lines.
enum : qint32 { MW_LOG_ERROR = 16, MW_LOG_TRACE = 64 };

class TMapWindow_ : public TWindow_, public ILegendWindow {
    Q_OBJECT
public:
    // Creates the window (see the creation order in uMapWindow.cpp). Number 0 takes the collection's next free
    // number. When a step fails the failure is logged, the half-built window is closed and freed and the result is
    // nil, so no caller gets a window without its form or control.
    static TMapWindow_ *Create(IMapWindowsHost *Application, qint32 Number, TMapWindows_ *Collection = nullptr);
    ~TMapWindow_() override;

    // ---- fields
    bool AbortDrawRequested = false;
    bool RecordNextView = true;
    bool Closing = false;
    qint32 CoordSys = 0;
    bool Destroyed = false;
    bool Drawing = false;
    bool AutoFitPending = true;
    HWND Handle = 0;
    qint32 GroupID = -1;
    bool GroupSyncActive = false;
    qint32 ID = 0;
    qint32 LastMouseDownX = 0, LastMouseDownY = 0;
    std::unique_ptr<TMapLegend_> Legend;
    QList<TMapWindow_ *> Children;
    TMapWindow_ *ParentWindow = nullptr;
    ComPtr<IMapWindow> Twin;
    bool RefreshPending = false;
    // Refresh waits for its drawing (Refreshing); a redraw asked for meanwhile makes it draw once more when the
    // drawing has ended (RefreshAgain), since the drawing took the entries as they were when it began.
    bool Refreshing = false;
    bool RefreshAgain = false;
    IMapWindowsHost *Application = nullptr;
    bool DataRedrawPending = false;
    TPopupMenuEx *PopupMenu = nullptr;
    std::unique_ptr<TPreviewWindow_> Preview;
    ComPtr<IViewPorts> ViewPortsTwin;
    std::unique_ptr<TViewPorts_> History;
    // The makers of the window's twins (IMapWindow, IViewPorts), set by the automation (RegisterMapWindowTwins);
    // without them a window has no twins.
    static inline std::function<ComPtr<IMapWindow>()> TwinMaker;
    static inline std::function<ComPtr<IViewPorts>()> ViewPortsTwinMaker;
    qint32 PendingParentID = -1;
    TMapWindows_ *Collection = nullptr;
    // The unknown system last named in the message pane (0: none).
    qint32 ReportedUnknownCS = 0;
    // ---- the legend panel
    // Set when layers of closed data left the legend.
    bool LegendChanged = false;
    // What the legend asks of its window (legend/uLegendWindow.h; uMapWindowLegend.cpp).
    ILegendHost *LegendHost() override;
    qint32 LegendCSID() const override { return CoordSys; }
    void InvalidatePreview() override;
    void PreviewAfterFitAll() override;
    bool TakeAutoFitPending() override;
    void SetLegendChanged() override { LegendChanged = true; }
    TColor NextLayerColor() override;
    TLegendFormParts LegendFormParts() const override;
    void SetLegendEvents(const TLegendPanelEvents &Events) override;
    void DockLegendPanel(qint32 Area) override;

    // The names the window-link dialogs and the rest of the application use for the same fields.
    TMapWindow_ *&MasterWindow = ParentWindow;
    QList<TMapWindow_ *> &LinkedWindows = Children;
    qint32 &GroupNumber = GroupID;
    qint32 &CoordSysId = CoordSys;
    // The window number (ID and 0xFFFF).
    qint32 Number() const { return ID & 0xFFFF; }

    // ---- the form and the control
    TMapWindowF *GetForm() const;
    TMapWindowF *MapForm() const { return GetForm(); }
    // The control widget and its automation interface (the one the window talks to).
    TMirOcxCtr *MapOcx() const;
    ComPtr<IMirOcxCtr> Ocx() const override;
    HWND GetWindowHandle() const { return Handle; }
    qint32 MapOcxID() const;
    // The control's window handle (property -515); 0 without a control.
    HWND ControlHandle() const;

    // ---- life
    void Close();
    void SetActive();
    void DoSetCaption(const QString &Caption) override;

    // ---- read-only properties
    bool Active() const;
    TColor BcgColor() const;
    bool ContinuousDraw() const;
    qint32 RelScale() const;
    bool VisibleScrollBars() const;
    double Scale() const override;
    TViewPort_ *GetCurrentViewPort() const; // owned by the caller
    void GetMapProperties(double &VMin, double &HMin, double &VSize, double &HSize, double &MapScale) const;
    bool IsAncestorOf(const TMapWindow_ *Window) const;
    qint32 IndexOfViewEntry(const ComPtr<IViewEntry> &Entry) const;
    bool UsesDataSource(const QString &Name) const;
    bool ShowsKDG(qint32 Number) const;

    // ---- settings
    void SetBcgColor(TColor Color);
    void SetContinuousDraw(bool Flag);
    void SetRelScale(qint32 Value);
    void SetVisibleScrollBars(bool Flag);
    void InvertVisibleScrollBars() { SetVisibleScrollBars(!VisibleScrollBars()); }
    void SetScale(double Value);
    void SetCurrentCS(qint32 Code);
    void ChangeCoordSys(qint32 Code);
    // A system the manager does not know (read from the project file) stays the window's and is written back as
    // it was; its data are drawn untransformed. The message pane names the window and the id, once per window and
    // id.
    void ReportUnknownCoordSys();
    bool SetCoordSysByDialog();
    void SetPropertiesByDialog();
    void SetLayersInPreviewWindow();
    void UpdatePreviewWindow();
    void ToggleLegendForFullScreen(qint32 Flag);

    // ---- view operations
    void Refresh() override;
    void FitAll();
    HRESULT Pan(double H, double V);
    void Arrow(qint32 Direction);
    void ZoomByCenter(qint32 Steps);
    void ZoomAtPoint(qint32 X, qint32 Y, qint32 Steps, bool Fine);
    HRESULT ZoomByGeoRect(const OleVariant &GeoRect, qint32 Flags);
    HRESULT SetExtent(double HMin, double VMin, double HSize, double VSize);
    HRESULT SetExtentByCorners(double HMin, double VMin, double HMax, double VMax);
    void SetViewPort(const TViewPort_ *ViewPort, qint32 Mode);
    void NextViewPort();
    // Sets the history's current view anew (the window's size changed before anybody looked at it): it shows whole
    // again, neither recorded nor marking the project changed.
    void ShowCurrentViewPortWhole();
    void PreviousViewPort();
    void SkipNextViewRecording() { RecordNextView = false; }
    void CopySettingsFrom(TMapWindow_ *Window);
    void ZoomChildren(qint32 Mode, double VMin, double HMin, double VSize, double HSize);

    // ---- links
    bool SetParentWindow(TMapWindow_ *Window);
    void RemoveChild(TMapWindow_ *Window);
    // Drops the window's own links in both directions (a closing window).
    void ClearLinks();
    TMapWindow_ *Duplicate(qint32 Flags);

    // ---- keeping the form while a member waits in a modal dialog
    // While the form is kept the window may close (its close handling runs at once), but its frame, its form and
    // the dialogs on it are freed only when the last keeper lets go. Keepers nest.
    void KeepForm();
    void ReleaseForm();
    bool FormKept() const { return FKeepers > 0; }
    // The map point (H, V) of a pixel of the control (false without a control), and the control's client rectangle.
    bool PixelToMap(double X, double Y, double &H, double &V) const;
    QRect ControlClientRect() const;
    // The extent the control is given so that the map the user sees (ControlClientRect) shows the wanted extent
    // whole about its centre; the wanted extent itself where the control's whole area is seen (or cannot be told).
    void SeenToWholeExtent(double &VMin, double &HMin, double &VSize, double &HSize) const;
    // The extent of the map the user sees, from the control's whole extent; false when it cannot be told.
    bool SeenExtent(double &VMin, double &HMin, double &VSize, double &HSize) const;
    // True while the control's scroll bars hide a part of its area.
    bool PartHidden() const;

    // ---- named view ports, clipboard, local menu
    void AddCurrentViewPortToList();
    HRESULT ViewPortToClipboard(qint32 Flags, const OleVariant &GeoRect);
    void ShowLocalMenu();

    // ---- layers of one table
    HRESULT SetViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                   const OleVariant &ColorSet, const OleVariant &SymbolSet, const OleVariant &OtherSet,
                                   const OleVariant &SelSet, const OleVariant &DescrSet, const OleVariant &Descrs);
    HRESULT SetColorByExpressionForTable(const OleVariant &Table, const QString &Expression,
                                         const OleVariant &ColorTransfer);
    HRESULT SetSymbolByExpressionForTable(const OleVariant &Table, const QString &Expression,
                                          const OleVariant &SymbolTransfer);
    HRESULT DefaultViewForTable(const OleVariant &Table);
    void RenameData(IMapWindowsDataItem *DataItem, const QString &OldName, const QString &NewName);
    TMapLegendItem_ *FindLayerByEntryName(const QString &EntryName) const;
    void RenameLayerEntries(const QString &EntryName, const QString &NewName);
    void RefreshKDG(qint32 Number);
    void ApplyDataSourceCS(IMapWindowsDataItem *DataItem);

    // ---- persistence
    bool SaveToXML(QDomDocument &Document, QDomElement &Parent);
    bool LoadFromXML(const TXmlNode &Element);
    bool LoadViewPortFromXML(const QDomElement &Element);
    // The stored view is shown again each time the window changes its size until the view is changed otherwise: a
    // window read before it reaches its final size (a maximised one while the main window opens) shows the stored
    // scale and centre, not the scale the extent had in the smaller window.
    void FormResize() override;
    bool StoredViewPending() const { return FStoredView.has_value(); }

    // ---- handlers of the form's and the control's events
    void FormActivate();
    void FormDeactivate();
    void FormDialogKey(QObject *Sender, int Key);
    void FormKeyDown(QObject *Sender, int &Key, const TShiftState &Shift);
    void FormKeyPress(QObject *Sender, QChar &Key);
    void FormKeyUp(QObject *Sender, int &Key, const TShiftState &Shift);
    void MouseDown(QObject *Sender, Qt::MouseButton Button, const TShiftState &Shift, int X, int Y);
    void MouseMove(QObject *Sender, const TShiftState &Shift, int X, int Y);
    void MouseUp(QObject *Sender, Qt::MouseButton Button, const TShiftState &Shift, int X, int Y);
    void FormMouseEnter(QObject *Sender);
    void FormMouseLeave(QObject *Sender);
    void FormMouseWheel(QObject *Sender, const TShiftState &Shift, int WheelDelta, const QPoint &MousePos,
                        bool &Handled);
    void ControlBeforeDraw(QObject *Sender, qint32 DC, qint32 X1, qint32 Y1, qint32 X2, qint32 Y2);
    void ControlAfterDraw(QObject *Sender, qint32 DC, qint32 X1, qint32 Y1, qint32 X2, qint32 Y2);
    void ControlTestAbortDraw(QObject *Sender, qint32 DC, qint32 &Abort);
    void ControlAfterChangeView(QObject *Sender, double V1, double H1, double VD, double HD);
    void ControlAfterScroll(QObject *Sender, qint32 Flags, qint32 XPos, qint32 YPos);
    void ControlResize(QObject *Sender);
    bool ControlDragOver();
    void ControlDragDrop();
    void LegendDblClick(TNodePoint *Node);
    void FormCloseQuery(QObject *Sender, bool &CanClose);
    void FormClose(QObject *Sender);
    // Sends the kernel the window-created notification and marks the project modified.
    void NotifyCreated();

    // ---- printing and drawing into painters (uMapWindowPrint.cpp)
    // Prints the visible map on one page of the printer (or PDF file) the user chooses in the print dialog. S_OK
    // when the print system took the job; S_FALSE when nothing was asked (the dialog cancelled); E_ABORT when the
    // user stopped the drawing (Escape); E_FAIL, after a message, when the job failed or was refused.
    HRESULT PrintWindow();
    // Draws the extent at the map scale into DC (a target of BitmapHeader's size), clipped to the rectangle, through
    // a view transformation and the print manager. The print manager's result; 1 when it did not run (also for a
    // painter that is not active or a target of size 0). The reserved values are not read.
    qint32 DrawToDC2(qint32 Reserved1, QPainter *DC, const QSize &BitmapHeader, double HMin, double VMin,
                     double HSize, double VSize, qint32 ClipLeft, qint32 ClipTop, qint32 ClipRight,
                     qint32 ClipBottom, double Scale, qint32 Reserved2, qint32 Reserved3);
    // Hands its arguments unchanged to the control's drawing into a painter; a failure is logged.
    HRESULT DrawToExtDC(qint32 Kind, qint32 RequestNumber, QPainter *DC, double CentreV, double CentreH,
                        double Scale, qint32 I1, qint32 I2, qint32 I3, qint32 I4, qint32 I5, qint32 I6);
    // A new view collection with copies of the window's entries visible at Scale.
    bool CopyViewCollectionForScale(const ComPtr<IMapWindow> &Twin, qint32 Scale, ComPtr<IViewColl> &Collection);
    // Copies the display settings and the data binding of Source to Target; false (nothing copied) when the entry
    // is not visible at Scale.
    static bool CopyViewEntryForScale(const ComPtr<IViewEntry> &Source, const ComPtr<IViewEntry> &Target,
                                      qint32 Scale);

    // The source of the window's log lines.
    static inline const QString LogSource = QStringLiteral("IMapWindow");

private:
    struct TStoredView {
        double VMin = 0, HMin = 0, VSize = 0, HSize = 0;
    };
    std::optional<TStoredView> FStoredView;
    // The "ViewPort" element's attributes, in the file's order, when they could not be read: written back as they
    // were until the window shows another view (named once in the message pane when read).
    std::optional<QList<std::pair<QString, QString>>> FKeptView;
    void KeepUnreadView(const QDomElement &Element, const QString &Reason);
    bool FApplyingStoredView = false;
    void ApplyStoredView();
    TMapWindow_(IMapWindowsHost *Application, TMapWindows_ *Collection, TMapWindowF *Form);
    void Construct(qint32 Number);
    void InstallHandlers();
    void Trace(const QString &Text, const QString &Source = LogSource, qint32 Category = 0);
    void LogError(const QString &Text, const QString &Source = LogSource);
    void MarkModified();
    void ShowScaleAndCS();
    // The map point (H, V) of the centre of the control's client rectangle.
    bool CenterToMap(double &H, double &V) const;
    // The data-tree item a Table argument names; E_INVALIDARG for a wrong type.
    HRESULT FindTableItem(const OleVariant &Table, IMapWindowsDataItem *&Item) const;
    // The colour (Symbol false) or symbol form of the by-expression operations.
    HRESULT ByExpressionForTable(const OleVariant &Table, const QString &Expression, const OleVariant &Transfer,
                                 bool Symbol);
    void NotifyKernelMouse(qint32 Code, QObject *Sender, Qt::MouseButton Button, const TShiftState &Shift, int X,
                           int Y, qint32 &Cont);
    bool FCreated = false;
    int FKeepers = 0;
    bool FFreePostponed = false;
    QPointer<QObject> FKeptFrame;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};
