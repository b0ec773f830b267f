// The form of a map window (TMapWindowF): the map control in PanelOCX, the legend panel with its two toolbars,
// the overview panel and the docks around them; and the sink (TMirelOCXEventSink) through which the control's
// events reach the form's dispatchers.
#pragma once

#include "mapwindows/uWindows.h"
#include "foundation/uClassesEx.h"
#include "mapwindows/uMirOcxCtr.h"

#include <QDockWidget>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class TMapWindow_;
class TMapWindowF;
class TNodePoint;
class TUniTreeView;

// The shift state of a mouse or key event: keyboard modifiers, mouse buttons and the double-click flag.
struct TShiftState {
    Qt::KeyboardModifiers Modifiers;
    Qt::MouseButtons Buttons;
    bool Double = false;
};

using TMWMouseEvent = std::function<void(QObject *Sender, Qt::MouseButton Button, const TShiftState &Shift, int X, int Y)>;
using TMWMouseMoveEvent = std::function<void(QObject *Sender, const TShiftState &Shift, int X, int Y)>;
using TChangeViewEvent = std::function<void(QObject *Sender, double V1, double H1, double VD, double HD)>;
using TDrawEvent = std::function<void(QObject *Sender, qint32 DC, qint32 X1, qint32 Y1, qint32 X2, qint32 Y2)>;
using TScrollEvent = std::function<void(QObject *Sender, qint32 Flags, qint32 XPos, qint32 YPos)>;
using TTestAbortEvent = std::function<void(QObject *Sender, qint32 DC, qint32 &Abort)>;
using TMWKeyEvent = std::function<void(QObject *Sender, int &Key, const TShiftState &Shift)>;
using TKeyPressEvent = std::function<void(QObject *Sender, QChar &Key)>;
using TWheelEvent = std::function<void(QObject *Sender, const TShiftState &Shift, int WheelDelta, const QPoint &MousePos,
                                       bool &Handled)>;
using TCloseQueryEvent = std::function<void(QObject *Sender, bool &CanClose)>;

// The control's event sink: connects itself to the control's connection point and hands every event to the form's
// dispatchers. The form frees it (Disconnect, then its reference goes).
class TMirelOCXEventSink : public TComObject, public IMirOcxEvents {
public:
    TMirelOCXEventSink(TMapWindowF *Form, const ComPtr<IMirOcxCtr> &Control);
    ~TMirelOCXEventSink() override;
    // Advises the control's connection point of the event interface; false when the control refuses.
    bool Connect();
    // Unadvises with the stored cookie (once).
    void Disconnect();
    // Every DISPID is accepted; the ones the form handles go to its dispatchers.
    void Invoke(qint32 dispId, QList<OleVariant> &args) override;
    qint32 Cookie() const { return FCookie; }
    bool Connected() const { return FConnected; }

private:
    QPointer<TMapWindowF> FForm;
    ComPtr<IMirOcxCtr> FControl;
    qint32 FCookie = 0;
    bool FConnected = false;
};

// A dock of the form: panels and toolbars are laid out in it along its edge.
class TMultiDock : public QWidget {
    Q_OBJECT
public:
    TMultiDock(QWidget *Owner, Qt::Orientation Orientation);
    void Dock(QWidget *Panel);
};

class TMapWindowF : public QWidget, public TFormEvents {
    Q_OBJECT
public:
    explicit TMapWindowF(QWidget *Owner = nullptr);
    ~TMapWindowF() override;

    // ---- published controls
    TMultiDock *DockTop = nullptr, *DockLeft = nullptr, *DockRight = nullptr, *DockBottom = nullptr;
    TMultiDock *TBXDock2 = nullptr, *TBXDock3 = nullptr, *TBXDock4 = nullptr, *TBXDock5 = nullptr;
    QDockWidget *tbMapLegend = nullptr;
    TUniTreeView *fLegendTree = nullptr;
    QWidget *Panel1 = nullptr;
    TMultiDock *TBXDock1 = nullptr;
    QToolBar *cbToolBar = nullptr;
    QAction *tbMLIRefresh = nullptr, *tbMLIZoomLayer = nullptr, *tbMLIDisplay = nullptr, *tbMLIHide = nullptr,
            *tbMLIProperties = nullptr, *tbMLIDelete = nullptr, *tbMLIItemOrder = nullptr,
            *tbMLIBringToFront = nullptr, *tbMLISendToBack = nullptr, *tbMLIMoveDown = nullptr,
            *tbMLIMoveUp = nullptr, *tbMLISetView = nullptr;
    QToolBar *tbMWVisible = nullptr;
    // One submenu per kind (Points, Texts, Lines, Areas, BinRasters, ColorRasters, MapSheets, Grids), each with
    // the items D (default view), N (all off), Y (all on), separator, S (save as default).
    static const QStringList VisibilityKinds;
    QAction *tbMWPoints = nullptr, *tbMWLines = nullptr, *tbMWAreas = nullptr, *tbMWTexts = nullptr,
            *tbMWBinRasters = nullptr, *tbMWColorRasters = nullptr, *tbMWGrids = nullptr, *tbMWMapSheets = nullptr;
    // The submenu item of a kind and its four items by suffix ("D", "N", "Y", "S"); nil for an unknown name.
    QAction *VisibilitySubmenu(const QString &Kind) const;
    QAction *VisibilityItem(const QString &Kind, const QString &Suffix) const;
    QDockWidget *tbPreviewWindow = nullptr;
    QWidget *PanelBcg = nullptr;
    QWidget *PreviewP = nullptr;
    QLabel *PreviewI = nullptr;
    QPushButton *Button1 = nullptr;
    QWidget *PanelOCX = nullptr;

    // ---- fields
    TChangeViewEvent OnAfterChangeView;
    TDrawEvent OnAfterDraw;
    TScrollEvent OnAfterScroll;
    TChangeViewEvent OnBeforeChangeView;
    TDrawEvent OnBeforeDraw;
    TMWMouseEvent OnControlMouseDown;
    TMWMouseEvent OnControlMouseUp;
    TMWMouseMoveEvent OnControlMouseMove;
    TNotifyEvent OnControlResize;
    TTestAbortEvent OnTestAbortDraw;
    std::function<void(TNodePoint *Node)> OnLegendDblClick;
    TMWMouseEvent OnLegendMouseDown;
    TMWMouseMoveEvent OnLegendMouseMove;
    TMWMouseEvent OnLegendMouseUp;
    TMapWindow_ *MapWindow = nullptr;
    TMirOcxCtr *MapControl = nullptr;
    TMirOcxCtr *&MapOcx = MapControl; // the name the application's code uses
    ComPtr<TMirelOCXEventSink> EventSink;
    // The control's automation interface the map window talks to: the control's own, or the one ControlOverride
    // gives (tests put a recording control there).
    ComPtr<IMirOcxCtr> Ocx;
    static inline std::function<ComPtr<IMirOcxCtr>(TMirOcxCtr *Control)> ControlOverride;

    // The form's own events (the map window installs them).
    TDialogKeyEvent OnDialogKey;
    TNotifyEvent OnMouseHover;
    TNotifyEvent OnMouseLeave;
    TMWKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TMWKeyEvent OnKeyUp;
    TMWMouseEvent OnMouseDown;
    TMWMouseMoveEvent OnMouseMove;
    TMWMouseEvent OnMouseUp;
    TWheelEvent OnMouseWheel;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnClose;
    TNotifyEvent OnDestroy;
    // The map control's drag and drop of data-tree items.
    std::function<bool()> OnControlDragOver;
    std::function<void()> OnControlDragDrop;
    // The legend panel's events: data dragged over and dropped on the legend tree (with the drag's source), and
    // the user's close of the panel.
    std::function<bool(QObject *Source)> OnLegendDragOver;
    std::function<void(QObject *Source)> OnLegendDragDrop;
    std::function<void()> OnLegendPanelClose;
    // The modifiers of the last key event the form received.
    Qt::KeyboardModifiers KeyModifiers;
    // 1 marks the window for activation after a project load.
    qint32 Tag = 0;
    bool Destroying() const { return FDestroying; }

    // Handlers of the published names.
    void FormCreate();
    void PanelOCXResize();
    void tbPreviewWindowRecreated();
    void tbPreviewWindowVisibleChanged();
    void tbMapLegendVisibleChanged();
    void tbMapLegendRecreated();
    void fLegendTreeMouseDown(Qt::MouseButton Button, const TShiftState &Shift, int X, int Y);
    void fLegendTreeMouseMove(const TShiftState &Shift, int X, int Y);
    void fLegendTreeMouseUp(Qt::MouseButton Button, const TShiftState &Shift, int X, int Y);
    void LegendItemClick(QAction *Item);
    // Binds the legend toolbar and the visibility toolbar to the project's commands, and lets them go.
    void LinkActions(TMapWindow_ *Window);
    void UnlinkActions();
    // Called by the sink.
    void DispatchControlEvent(qint32 DispId, QList<OleVariant> &Args);
    // The active state of the form (its sub-window active in the MDI area, or the window itself active).
    bool IsActive() const;
    // Active changes: the map window's activation and deactivation run from here.
    void SetActiveState(bool Active);
    // Frees the sink (disconnecting it) and the control.
    void FreeControl();

protected:
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void keyReleaseEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool FDestroying = false;
    bool FActive = false;
    QHash<QString, QAction *> FVisibilityItems;
    QList<QAction *> LegendItems() const;
    QList<QAction *> VisibilityItems() const;
    void BuildLegendPanel();
    void BuildPreviewPanel();
};

// The command names of the legend toolbar's items, in the order of the items.
const QList<QPair<QString, QString>> &LegendToolbarCommands();
