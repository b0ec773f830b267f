/*
 * Builds the map window form, hosts the map control and passes what the control, the legend tree,
 * the panels and Qt report to optional handlers. The constructor makes docks and panels, then
 * FormCreate makes the control and connects the event sink. Control events go from the sink's
 * Invoke to DispatchControlEvent, which unpacks their arguments; mouse and drag events of the tree
 * and drags over the control come through eventFilter. LinkActions ties toolbar items to commands,
 * and UnlinkActions needs the same window and application still in place. On destruction OnDestroy
 * runs before the control is freed.
 */
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindowsHost.h"

#include "foundation/UniList.h"
#include "foundation/uActions.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uImageList.h"
#include "foundation/uNodes.h"
#include "legend/uMapLegend.h"
#include "platform/uMessageBus.h"
#include "mapwindows/uMapWindow.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace {
// The flags yield modifiers and buttons; the double click is not read from them, so the caller has
// to pass it.
TShiftState ShiftOfFlags(int Flags, bool Double = false)
{
    TShiftState s;
    KeyFlagsToShiftState(Flags, s.Modifiers, s.Buttons);
    s.Double = Double;
    return s;
}

// value() gives a default variant for an index past the end instead of failing, and an empty or
// null variant counts as 0. Events with a short argument list are thus dispatched with zeros in
// the open places.
qint32 IntArg(const QList<OleVariant> &Args, int Index)
{
    const OleVariant v = Args.value(Index);
    return v.IsEmpty() || v.IsNull() ? 0 : v.AsInteger();
}

// The same rule as IntArg for coordinates: empty and null become 0.0.
double DoubleArg(const QList<OleVariant> &Args, int Index)
{
    const OleVariant v = Args.value(Index);
    return v.IsEmpty() || v.IsNull() ? 0.0 : v.AsDouble();
}

// The name serves as text and as object name. The object name matters more: LegendItems and
// LinkActions find the legend items by it. Owner becomes the QObject parent and frees the action.
QAction *NewItem(QObject *Owner, const QString &Name)
{
    auto *a = new QAction(Name, Owner);
    a->setObjectName(Name);
    return a;
}

// The command linked to an item in the project's command registry; nil when none.
TAction_ *ActionOfItem(TActions_ *Actions, QObject *Item)
{
    if (!Actions)
        return nullptr;
    // A linear search through the registry; the first action that lists the item among its linked
    // controls wins, and null entries are skipped. Because the link itself is what is searched, an
    // item stops resolving as soon as UnlinkControl has removed it.
    for (int i = 0; i < Actions->GetCount(); ++i)
        if (TAction_ *a = Actions->GetAction(i); a && a->LinkedControls().contains(Item))
            return a;
    return nullptr;
}
} // namespace

const QList<QPair<QString, QString>> &LegendToolbarCommands()
{
    // The left name must match the object name given in BuildLegendPanel, the right one is looked
    // up in the command registry. An item whose name differs is not found and stays unlinked; a
    // command that is not registered gets its item hidden in LinkActions.
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("tbMLIProperties"), QStringLiteral("legendSetSelectedPropertiesByDialog")},
        {QStringLiteral("tbMLIDelete"), QStringLiteral("legendRemoveSelectedItems")},
        {QStringLiteral("tbMLIItemOrder"), QStringLiteral("legendItemOrder")},
        {QStringLiteral("tbMLIBringToFront"), QStringLiteral("legendItemBringToFront")},
        {QStringLiteral("tbMLISendToBack"), QStringLiteral("legendItemSendToBack")},
        {QStringLiteral("tbMLIMoveDown"), QStringLiteral("legendItemMoveDown")},
        {QStringLiteral("tbMLIMoveUp"), QStringLiteral("legendItemMoveUp")},
        {QStringLiteral("tbMLIHide"), QStringLiteral("legendHideSelectedItems")},
        {QStringLiteral("tbMLIDisplay"), QStringLiteral("legendDisplaySelectedItems")},
        {QStringLiteral("tbMLIRefresh"), QStringLiteral("refresh")},
        {QStringLiteral("tbMLIZoomLayer"), QStringLiteral("zoomToSelectedInLegend")},
        {QStringLiteral("tbMLISetView"), QStringLiteral("setMapLegendItemsByDialog")},
    };
    return list;
}

// These words are building blocks of names, so changing one changes object names, map keys and
// commands together. "Points" gives the submenu tbMWPoints, the entries tbLiMWPointsD to
// tbLiMWPointsS and commands such as setViewPointsInMW. The order here is also the order on the
// toolbar.
const QStringList TMapWindowF::VisibilityKinds{QStringLiteral("Points"),     QStringLiteral("Texts"),
                                               QStringLiteral("Lines"),      QStringLiteral("Areas"),
                                               QStringLiteral("BinRasters"), QStringLiteral("ColorRasters"),
                                               QStringLiteral("MapSheets"),  QStringLiteral("Grids")};

// ---------------------------------------------------------------------------------------------------------------
// Event sink

TMirelOCXEventSink::TMirelOCXEventSink(TMapWindowF *Form, const ComPtr<IMirOcxCtr> &Control)
    : FForm(Form)
    , FControl(Control)
{
}

// The destructor does not unadvise, so the owner has to call Disconnect first, as FreeControl
// does.
TMirelOCXEventSink::~TMirelOCXEventSink() = default;

// Unadvise needs the control and the cookie, so it runs before the reference is dropped.
// Afterwards the sink is finished for good: with FControl null, Connect returns false. A second
// call does nothing.
void TMirelOCXEventSink::Disconnect()
{
    if (FConnected && FControl)
        FControl->Unadvise(FCookie);
    FConnected = false;
    FControl = nullptr;
}

// The list is handed on by reference, so a value the form writes into it, as for the abort query,
// gets back to the caller.
void TMirelOCXEventSink::Invoke(qint32 dispId, QList<OleVariant> &args)
{
    if (FForm)
        FForm->DispatchControlEvent(dispId, args);
}

bool TMirelOCXEventSink::Connect()
{
    // Connecting twice would advise the control twice while only one cookie can be kept, so an
    // existing connection just reports true. Without a control the answer is false.
    if (FConnected || !FControl)
        return FConnected;
    qint32 cookie = 0;
    // The cookie is stored only on success, so Disconnect does not unadvise with one that was
    // never given out.
    if (SUCCEEDED(FControl->Advise(DIID_IMirOcxEvents, ComPtr<IMirOcxEvents>(this), cookie))) {
        FCookie = cookie;
        FConnected = true;
    }
    return FConnected;
}

// ---------------------------------------------------------------------------------------------------------------
// Docks

TMultiDock::TMultiDock(QWidget *Owner, Qt::Orientation Orientation)
    : QWidget(Owner)
{
    // The orientation is that of the row of panels: a horizontal dock lines them up from left to
    // right, a vertical one from top to bottom.
    auto *layout = new QBoxLayout(Orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom,
                                  this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void TMultiDock::Dock(QWidget *Panel)
{
    if (Panel->parentWidget() != this)
        layout()->addWidget(Panel);
    if (auto *dock = qobject_cast<QDockWidget *>(Panel)) {
        dock->setFloating(false);
        // A dock widget below the main window refuses to dock back into a dock of ours: it becomes a child again.
        if (dock->isFloating())
            dock->setWindowFlags(Qt::Widget);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Form

TMapWindowF::TMapWindowF(QWidget *Owner)
    : QWidget(Owner)
{
    setObjectName(QStringLiteral("MapWindowF"));
    setFocusPolicy(Qt::StrongFocus);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const auto dock = [this](const char *name, Qt::Orientation o) {
        auto *d = new TMultiDock(this, o);
        d->setObjectName(QString::fromLatin1(name));
        return d;
    };
    DockTop = dock("DockTop", Qt::Horizontal);
    DockBottom = dock("DockBottom", Qt::Horizontal);
    DockLeft = dock("DockLeft", Qt::Vertical);
    DockRight = dock("DockRight", Qt::Vertical);
    TBXDock2 = dock("TBXDock2", Qt::Horizontal);
    TBXDock3 = dock("TBXDock3", Qt::Horizontal);
    TBXDock4 = dock("TBXDock4", Qt::Vertical);
    TBXDock5 = dock("TBXDock5", Qt::Vertical);
    PanelOCX = new QWidget(this);
    PanelOCX->setObjectName(QStringLiteral("PanelOCX"));
    auto *ocxLayout = new QVBoxLayout(PanelOCX);
    ocxLayout->setContentsMargins(0, 0, 0, 0);
    // Five columns by five rows. The docks in rows 0, 1, 3 and 4 span the full width; row 2 holds,
    // from left to right, TBXDock4, DockLeft, the control's panel, DockRight and TBXDock5.
    grid->addWidget(TBXDock2, 0, 0, 1, 5);
    grid->addWidget(DockTop, 1, 0, 1, 5);
    grid->addWidget(TBXDock4, 2, 0);
    grid->addWidget(DockLeft, 2, 1);
    grid->addWidget(PanelOCX, 2, 2);
    grid->addWidget(DockRight, 2, 3);
    grid->addWidget(TBXDock5, 2, 4);
    grid->addWidget(DockBottom, 3, 0, 1, 5);
    grid->addWidget(TBXDock3, 4, 0, 1, 5);
    // Only the cell at row 2, column 2 stretches, so extra space goes to the map and not to the
    // docks.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(2, 1);
    BuildLegendPanel();
    BuildPreviewPanel();
    // The order counts: DockRight is vertical, so the legend comes above the preview.
    DockRight->Dock(tbMapLegend);
    DockRight->Dock(tbPreviewWindow);
    PanelOCX->installEventFilter(this);
    resize(640, 480);
    // Comes last because it uses what was built above: PanelOCX with its layout, the legend tree
    // and the visibility toolbar.
    FormCreate();
}

TMapWindowF::~TMapWindowF()
{
    FDestroying = true;
    // The base class hides and frees the panels after this form has gone: what they report then is not for it.
    for (QDockWidget *panel : {tbMapLegend, tbPreviewWindow})
        if (panel)
            disconnect(panel, &QDockWidget::visibilityChanged, this, nullptr);
    // Runs while the control still exists, so the handler can use it for its own cleanup.
    // FreeControl after it ends the events and deletes the control.
    if (OnDestroy)
        OnDestroy(this);
    FreeControl();
}

void TMapWindowF::BuildLegendPanel()
{
    tbMapLegend = new QDockWidget(this);
    tbMapLegend->setObjectName(QStringLiteral("tbMapLegend"));
    // Closable and floatable but not movable: the user can detach or close the panel, not drag it
    // to another place.
    tbMapLegend->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
    auto *body = new QWidget(tbMapLegend);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new QWidget(body);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    TBXDock1 = new TMultiDock(Panel1, Qt::Vertical);
    TBXDock1->setObjectName(QStringLiteral("TBXDock1"));
    panelLayout->addWidget(TBXDock1);

    cbToolBar = new QToolBar(TBXDock1);
    cbToolBar->setObjectName(QStringLiteral("cbToolBar"));
    const auto item = [this](const char *name) { return NewItem(cbToolBar, QString::fromLatin1(name)); };
    tbMLIRefresh = item("tbMLIRefresh");
    tbMLIZoomLayer = item("tbMLIZoomLayer");
    tbMLIDisplay = item("tbMLIDisplay");
    tbMLIHide = item("tbMLIHide");
    tbMLIProperties = item("tbMLIProperties");
    tbMLIDelete = item("tbMLIDelete");
    tbMLIItemOrder = item("tbMLIItemOrder");
    tbMLIBringToFront = item("tbMLIBringToFront");
    tbMLISendToBack = item("tbMLISendToBack");
    tbMLIMoveDown = item("tbMLIMoveDown");
    tbMLIMoveUp = item("tbMLIMoveUp");
    tbMLISetView = item("tbMLISetView");
    cbToolBar->addAction(tbMLIRefresh);
    cbToolBar->addAction(tbMLIZoomLayer);
    cbToolBar->addSeparator();
    cbToolBar->addAction(tbMLIDisplay);
    cbToolBar->addAction(tbMLIHide);
    cbToolBar->addSeparator();
    cbToolBar->addAction(tbMLIProperties);
    cbToolBar->addAction(tbMLIDelete);
    cbToolBar->addSeparator();
    // The form is the menu's parent and frees it; setMenu below does not take ownership.
    auto *order = new QMenu(this);
    order->setObjectName(QStringLiteral("tbMLIItemOrderMenu"));
    order->addAction(tbMLIBringToFront);
    order->addAction(tbMLISendToBack);
    order->addAction(tbMLIMoveDown);
    order->addAction(tbMLIMoveUp);
    order->addSeparator();
    order->addAction(tbMLISetView);
    tbMLIItemOrder->setMenu(order);
    cbToolBar->addAction(tbMLIItemOrder);
    TBXDock1->Dock(cbToolBar);

    tbMWVisible = new QToolBar(TBXDock1);
    tbMWVisible->setObjectName(QStringLiteral("tbMWVisible"));
    for (const QString &kind : VisibilityKinds) {
        QAction *sub = NewItem(tbMWVisible, QStringLiteral("tbMW") + kind);
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("tbMW") + kind + QStringLiteral("Menu"));
        // The bare kind is the key of the submenu, kind plus suffix that of an entry: "Points",
        // then "PointsD", "PointsN", "PointsY" and "PointsS". VisibilitySubmenu and VisibilityItem
        // rely on this scheme.
        FVisibilityItems.insert(kind, sub);
        for (const char *suffix : {"D", "N", "Y", "S"}) {
            // The S entry saves the setting as default while the others choose one, so a separator
            // sets it apart.
            if (*suffix == 'S')
                menu->addSeparator();
            QAction *a = NewItem(tbMWVisible, QStringLiteral("tbLiMW") + kind + QLatin1String(suffix));
            menu->addAction(a);
            FVisibilityItems.insert(kind + QLatin1String(suffix), a);
        }
        sub->setMenu(menu);
        tbMWVisible->addAction(sub);
    }
    // The named members are shortcuts into the map and must be filled after the loop; before it
    // the lookups would give null.
    tbMWPoints = VisibilitySubmenu(QStringLiteral("Points"));
    tbMWLines = VisibilitySubmenu(QStringLiteral("Lines"));
    tbMWAreas = VisibilitySubmenu(QStringLiteral("Areas"));
    tbMWTexts = VisibilitySubmenu(QStringLiteral("Texts"));
    tbMWBinRasters = VisibilitySubmenu(QStringLiteral("BinRasters"));
    tbMWColorRasters = VisibilitySubmenu(QStringLiteral("ColorRasters"));
    tbMWGrids = VisibilitySubmenu(QStringLiteral("Grids"));
    tbMWMapSheets = VisibilitySubmenu(QStringLiteral("MapSheets"));
    TBXDock1->Dock(tbMWVisible);

    fLegendTree = new TUniTreeView(body);
    fLegendTree->setObjectName(QStringLiteral("fLegendTree"));
    fLegendTree->installEventFilter(this);
    // A scroll area receives mouse and drag events at its viewport, not at itself. Without this
    // filter eventFilter would see no clicks or drags in the legend, and without setAcceptDrops no
    // drag events would be sent there.
    fLegendTree->viewport()->installEventFilter(this);
    fLegendTree->viewport()->setAcceptDrops(true);
    // Lets eventFilter see the panel's close event, which visibilityChanged alone could not tell
    // from plain hiding.
    tbMapLegend->installEventFilter(this);
    layout->addWidget(Panel1);
    layout->addWidget(fLegendTree, 1);
    tbMapLegend->setWidget(body);
    tbMapLegend->setMinimumWidth(160);
    connect(tbMapLegend, &QDockWidget::visibilityChanged, this, [this] { tbMapLegendVisibleChanged(); });
    // topLevelChanged comes when the panel is floated or docked again.
    connect(tbMapLegend, &QDockWidget::topLevelChanged, this, [this] { tbMapLegendRecreated(); });
}

void TMapWindowF::BuildPreviewPanel()
{
    tbPreviewWindow = new QDockWidget(this);
    tbPreviewWindow->setObjectName(QStringLiteral("tbPreviewWindow"));
    tbPreviewWindow->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
    PanelBcg = new QWidget(tbPreviewWindow);
    PanelBcg->setObjectName(QStringLiteral("PanelBcg"));
    auto *layout = new QVBoxLayout(PanelBcg);
    layout->setContentsMargins(0, 0, 0, 0);
    PreviewP = new QWidget(PanelBcg);
    PreviewP->setObjectName(QStringLiteral("PreviewP"));
    auto *pl = new QVBoxLayout(PreviewP);
    pl->setContentsMargins(0, 0, 0, 0);
    PreviewI = new QLabel(PreviewP);
    PreviewI->setObjectName(QStringLiteral("PreviewI"));
    PreviewI->setFocusPolicy(Qt::StrongFocus);
    PreviewI->setMinimumSize(120, 90);
    pl->addWidget(PreviewI);
    Button1 = new QPushButton(PanelBcg);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(1, 1); // keeps the keyboard focus for the overview
    layout->addWidget(PreviewP, 1);
    layout->addWidget(Button1);
    tbPreviewWindow->setWidget(PanelBcg);
    connect(tbPreviewWindow, &QDockWidget::visibilityChanged, this, [this] { tbPreviewWindowVisibleChanged(); });
    connect(tbPreviewWindow, &QDockWidget::topLevelChanged, this, [this] { tbPreviewWindowRecreated(); });
}

// An unknown kind gives null, not an error.
QAction *TMapWindowF::VisibilitySubmenu(const QString &Kind) const { return FVisibilityItems.value(Kind); }

QAction *TMapWindowF::VisibilityItem(const QString &Kind, const QString &Suffix) const
{
    return FVisibilityItems.value(Kind + Suffix);
}

// The list follows LegendToolbarCommands, not the toolbar. findChild may return null for a name,
// so callers have to test the entries.
QList<QAction *> TMapWindowF::LegendItems() const
{
    QList<QAction *> out;
    for (const auto &[name, command] : LegendToolbarCommands())
        out << findChild<QAction *>(name);
    return out;
}

// For each kind the submenu comes first, then its D, N, Y and S entries: 8 kinds times 5 makes 40
// entries.
QList<QAction *> TMapWindowF::VisibilityItems() const
{
    QList<QAction *> out;
    for (const QString &kind : VisibilityKinds) {
        out << VisibilitySubmenu(kind);
        for (const char *suffix : {"D", "N", "Y", "S"})
            out << VisibilityItem(kind, QLatin1String(suffix));
    }
    return out;
}

void TMapWindowF::FormCreate()
{
    MapControl = new TMirOcxCtr(nullptr);
    MapControl->setObjectName(QStringLiteral("MapControl"));
    MapControl->setParent(PanelOCX);
    MapControl->setFocusPolicy(Qt::StrongFocus);
    MapControl->setProperty("HelpContext", 19200);
    // Drags over the map are answered by eventFilter, so the filter and setAcceptDrops belong
    // together.
    MapControl->installEventFilter(this);
    MapControl->setAcceptDrops(true);
    PanelOCX->layout()->addWidget(MapControl);
    // An installed ControlOverride supplies the interface in place of the widget's own. The widget
    // is created and shown in both cases and remains the sender of the dispatched events.
    Ocx = ControlOverride ? ControlOverride(MapControl) : ComPtr<IMirOcxCtr>(MapControl->Control());
    // The sink takes its own reference to Ocx, so Ocx has to be set before this line.
    EventSink = ComPtr<TMirelOCXEventSink>(new TMirelOCXEventSink(this, Ocx));
    EventSink->Connect();
    // The legend tree: layer nodes draw their bitmaps transparent, sample nodes opaque.
    if (fLegendTree->Root())
        fLegendTree->Root()->Refresh();
    fLegendTree->OnBeforeDrawNode = [](TCustomUniTreeView *, QPainter *, TNodePoint *Node, int, int) {
        if (Node)
            Node->Transparent = Node->Level == 0;
    };
    fLegendTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fLegendTree->setAutoFillBackground(true);
    tbMWVisible->setVisible(true);
}

// Takes FormCreate back in reverse: first the sink lets go of the living control, then the
// interface reference is dropped, then the widget is deleted. Each step leaves null behind, so a
// second call does nothing.
void TMapWindowF::FreeControl()
{
    if (EventSink) {
        EventSink->Disconnect();
        EventSink = nullptr;
    }
    Ocx = nullptr;
    if (MapControl) {
        TMirOcxCtr *control = MapControl;
        // Cleared before the delete, so that whatever runs during the deletion finds null and not
        // a half-destroyed control.
        MapControl = nullptr;
        delete control;
    }
}

void TMapWindowF::DispatchControlEvent(qint32 DispId, QList<OleVariant> &Args)
{
    QObject *sender = MapControl;
    switch (DispId) {
    case MIREVENT_AFTERDRAW:
    case MIREVENT_BEFOREDRAW: {
        // One reference picks the handler, since both events carry the same five integers; the
        // branch for view changes does the same with four doubles.
        const TDrawEvent &e = DispId == MIREVENT_AFTERDRAW ? OnAfterDraw : OnBeforeDraw;
        if (e)
            e(sender, IntArg(Args, 0), IntArg(Args, 1), IntArg(Args, 2), IntArg(Args, 3), IntArg(Args, 4));
        break;
    }
    case MIREVENT_TESTABORTDRAW:
        if (OnTestAbortDraw) {
            // The second argument goes both ways: its value is offered to the handler, which may
            // change it, and the result is written back.
            qint32 abort = IntArg(Args, 1);
            OnTestAbortDraw(sender, IntArg(Args, 0), abort);
            // The list may be shorter than the index written below. With one argument a single
            // zero is added, so that Args[1] exists.
            while (Args.size() < 2)
                Args << OleVariant(qint32(0));
            Args[1] = OleVariant(abort);
        }
        break;
    case MIREVENT_BEFORECHANGEVIEW:
    case MIREVENT_AFTERCHANGEVIEW: {
        const TChangeViewEvent &e = DispId == MIREVENT_AFTERCHANGEVIEW ? OnAfterChangeView : OnBeforeChangeView;
        if (e)
            e(sender, DoubleArg(Args, 0), DoubleArg(Args, 1), DoubleArg(Args, 2), DoubleArg(Args, 3));
        break;
    }
    case MIREVENT_AFTERSCROLL:
        if (OnAfterScroll)
            OnAfterScroll(sender, IntArg(Args, 0), IntArg(Args, 1), IntArg(Args, 2));
        break;
    // A double click is reported as a mouse press with Double set. Argument 0 names the button, 1
    // holds the key flags, 2 and 3 are the position.
    case MIREVENT_MOUSEDOWN:
    case MIREVENT_DBLCLICK:
        // Only the low 16 bits of the flags are used: 0x10001 & 0xFFFF gives 1, whatever stands in
        // the upper half.
        if (OnControlMouseDown)
            OnControlMouseDown(sender, KeyFlagsToMouseButton(IntArg(Args, 0)),
                               ShiftOfFlags(IntArg(Args, 1) & 0xFFFF, DispId == MIREVENT_DBLCLICK), IntArg(Args, 2),
                               IntArg(Args, 3));
        break;
    case MIREVENT_MOUSEMOVE:
        if (OnControlMouseMove)
            OnControlMouseMove(sender, ShiftOfFlags(IntArg(Args, 1) & 0xFFFF), IntArg(Args, 2), IntArg(Args, 3));
        break;
    case MIREVENT_MOUSEUP:
        if (OnControlMouseUp)
            OnControlMouseUp(sender, KeyFlagsToMouseButton(IntArg(Args, 0)), ShiftOfFlags(IntArg(Args, 1) & 0xFFFF),
                             IntArg(Args, 2), IntArg(Args, 3));
        break;
    default: // 3, 4, 5, 7, 10, 11, 12, 14 and the rest: accepted, nothing to do
        break;
    }
}

// Called from eventFilter on a resize of the hosting panel; the handler gets the control, not the
// panel, as sender.
void TMapWindowF::PanelOCXResize()
{
    if (OnControlResize)
        OnControlResize(MapControl);
}

void TMapWindowF::tbPreviewWindowRecreated()
{
    // Qt ignores a resize to the size a widget already has. Going through 1 by 1 makes the second
    // call a real change: a panel of 200 by 150 goes to 1 by 1 and back. The overview is updated
    // after that, when the final size is set.
    PreviewP->resize(1, 1);
    PreviewP->resize(PanelBcg->size());
    if (MapWindow && MapWindow->Preview)
        MapWindow->Preview->UpdateViewPort();
}

void TMapWindowF::tbPreviewWindowVisibleChanged()
{
    // The panel can be shown or hidden before LinkActions has set MapWindow, so both pointers are
    // tested. The commands are invalidated because their state may depend on whether the panel is
    // visible.
    if (MapWindow && MapWindow->Application)
        MapWindow->Application->InvalidateActions();
}

void TMapWindowF::tbMapLegendVisibleChanged()
{
    if (MapWindow && MapWindow->Application)
        MapWindow->Application->InvalidateActions();
}

void TMapWindowF::tbMapLegendRecreated()
{
    QFont f = font();
    // Starts from the form's current font and replaces just the family, so size and weight stay as
    // they are.
    f.setFamily(QStringLiteral("Tahoma"));
    setFont(f);
    fLegendTree->setFont(f);
}

// Three separate ways. A right press opens the legend's popup menu, a left double click goes to
// OnLegendDblClick, and anything else to OnLegendMouseDown. The first two do not fall through:
// even with no menu or no handler, OnLegendMouseDown is not raised for them.
void TMapWindowF::fLegendTreeMouseDown(Qt::MouseButton Button, const TShiftState &Shift, int X, int Y)
{
    if (Button == Qt::RightButton) {
        const QPoint p = fLegendTree->mapToGlobal(QPoint(X, Y));
        if (MapWindow && MapWindow->Application && MapWindow->Legend)
            MapWindow->Application->ShowPopupMenu(MapWindow->Legend->PopupMenu, p.x(), p.y(),
                                                  OleVariant(quint32(WidgetHandle(this))));
    } else if (Button == Qt::LeftButton && Shift.Double) {
        // The filter runs before the tree handles this event, so the focused node is the one set
        // earlier, normally by the first click of the pair.
        if (OnLegendDblClick)
            OnLegendDblClick(fLegendTree->GetFocusedNode());
    } else if (OnLegendMouseDown) {
        OnLegendMouseDown(fLegendTree, Button, Shift, X, Y);
    }
}

void TMapWindowF::fLegendTreeMouseMove(const TShiftState &Shift, int X, int Y)
{
    if (OnLegendMouseMove)
        OnLegendMouseMove(fLegendTree, Shift, X, Y);
}

void TMapWindowF::fLegendTreeMouseUp(Qt::MouseButton Button, const TShiftState &Shift, int X, int Y)
{
    if (OnLegendMouseUp)
        OnLegendMouseUp(fLegendTree, Button, Shift, X, Y);
}

void TMapWindowF::LegendItemClick(QAction *Item)
{
    if (!MapWindow)
        return;
    // The command is run by the application, not by this window, so the window is made active
    // first; otherwise a command that works on the active window could reach another one.
    MapWindow->SetActive();
    if (IMapWindowsHost *app = MapWindow->Application)
        if (TAction_ *action = ActionOfItem(app->Actions(), Item))
            app->RunAction(action);
}

void TMapWindowF::LinkActions(TMapWindow_ *Window)
{
    // Set before the early exits, since the click and panel handlers read it. With a null Window
    // there is no registry, and the legend items found below are hidden.
    MapWindow = Window;
    IMapWindowsHost *app = Window ? Window->Application : nullptr;
    TActions_ *actions = app ? app->Actions() : nullptr;
    // The toolbar property holds a bare pointer and owns nothing; the image list stays with the
    // application.
    if (app && app->ImageList())
        cbToolBar->setProperty("Images", QVariant::fromValue(static_cast<void *>(app->ImageList())));
    for (const auto &[name, command] : LegendToolbarCommands()) {
        QAction *item = findChild<QAction *>(name);
        TAction_ *action = actions ? actions->FindAction(command) : nullptr;
        if (!item)
            continue;
        // An item without a command is hidden instead of being left as a button that does nothing.
        if (!action) {
            item->setVisible(false);
            continue;
        }
        action->LinkControl(item);
        // Linking again must not add a second connection, or one click would run the command
        // twice. The disconnect covers just this form's connections to the item.
        QObject::disconnect(item, &QAction::triggered, this, nullptr);
        connect(item, &QAction::triggered, this, [this, item] { LegendItemClick(item); });
    }
    if (!app || !app->LanguageManager())
        return;
    // Short and long hint text are joined with a bar, as in "short|long".
    const QString hint = app->GetLangText(QStringLiteral("shMoreButtons")) + QLatin1Char('|') +
                         app->GetLangText(QStringLiteral("lhMoreButtons"));
    cbToolBar->setProperty("ChevronHint", hint);
    tbMWVisible->setProperty("ChevronHint", hint);
    if (app->ImageList())
        tbMWVisible->setProperty("Images", QVariant::fromValue(static_cast<void *>(app->ImageList())));
    // The same steps as for the legend items above: skip a null item, hide one without a command,
    // link and connect the rest.
    const auto link = [&](QAction *item, const QString &command) {
        if (!item)
            return;
        TAction_ *action = actions ? actions->FindAction(command) : nullptr;
        if (!action) {
            item->setVisible(false);
            return;
        }
        action->LinkControl(item);
        QObject::disconnect(item, &QAction::triggered, this, nullptr);
        // The action is looked up at the click and not captured, so after UnlinkActions or a
        // change of MapWindow no stale pointer is used. These items do not call SetActive, unlike
        // LegendItemClick.
        connect(item, &QAction::triggered, this, [this, item] {
            if (MapWindow && MapWindow->Application)
                if (TAction_ *a = ActionOfItem(MapWindow->Application->Actions(), item))
                    MapWindow->Application->RunAction(a);
        });
    };
    for (const QString &kind : VisibilityKinds) {
        // For "Points" the five commands are setViewPointsInMW, setViewPointsInMW_Default,
        // setViewPointsInMW_N, setViewPointsInMW_Y and saveViewPointsAsDefault. The names must
        // match the registry exactly, or the item disappears.
        link(VisibilitySubmenu(kind), QStringLiteral("setView") + kind + QStringLiteral("InMW"));
        link(VisibilityItem(kind, QStringLiteral("D")), QStringLiteral("setView") + kind + QStringLiteral("InMW_Default"));
        link(VisibilityItem(kind, QStringLiteral("N")), QStringLiteral("setView") + kind + QStringLiteral("InMW_N"));
        link(VisibilityItem(kind, QStringLiteral("Y")), QStringLiteral("setView") + kind + QStringLiteral("InMW_Y"));
        link(VisibilityItem(kind, QStringLiteral("S")), QStringLiteral("saveView") + kind + QStringLiteral("AsDefault"));
    }
}

// Needs MapWindow and its application still set, as the registry is reached through them; without
// them it returns and the links stay. Call it before either goes away.
void TMapWindowF::UnlinkActions()
{
    if (!MapWindow || !MapWindow->Application)
        return;
    TActions_ *actions = MapWindow->Application->Actions();
    if (!actions)
        return;
    const QList<QAction *> items = LegendItems() + VisibilityItems();
    // The item does not know its action, so the registry is searched for it. Items that were
    // hidden for want of a command find none and are passed over.
    for (QAction *item : items)
        if (item)
            if (TAction_ *a = ActionOfItem(actions, item))
                a->UnlinkControl(item);
}

bool TMapWindowF::IsActive() const
{
    // The current child of the main window is the active map window also while another application has the focus
    // (the area then names no active child), so that its view changes still reach the status bar.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        return sub->mdiArea() && sub->mdiArea()->currentSubWindow() == sub;
    // Outside an MDI area either the stored state or Qt's own view of the window is enough.
    return FActive || isActiveWindow();
}

void TMapWindowF::SetActiveState(bool Active)
{
    // Raises the events on a change only: true, true, false gives one OnActivate and one
    // OnDeactivate.
    if (Active == FActive)
        return;
    FActive = Active;
    const TNotifyEvent &e = Active ? OnActivate : OnDeactivate;
    if (e)
        e(this);
}

void TMapWindowF::closeEvent(QCloseEvent *Event)
{
    // The query can only forbid the close. With no handler installed the value stays true and the
    // close goes on.
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    if (!canClose) {
        Event->ignore();
        return;
    }
    // The base class has its say before any close handler runs, so OnClose means that the close is
    // really happening. OnFormClose is used only when OnClose is empty.
    QWidget::closeEvent(Event);
    if (!Event->isAccepted())
        return;
    if (OnClose)
        OnClose(this);
    else if (OnFormClose)
        OnFormClose();
    // The form is freed once its close handling is over (in the MDI area the sub-window frees it).
    if (MapWindow && !qobject_cast<QMdiSubWindow *>(parentWidget()))
        setAttribute(Qt::WA_DeleteOnClose);
}

void TMapWindowF::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (OnFormResize)
        OnFormResize();
}

void TMapWindowF::keyPressEvent(QKeyEvent *Event)
{
    // Stored before the handlers run, so that they can read the modifiers of the current key.
    KeyModifiers = Event->modifiers();
    int key = QtKeyToKeyCode(Event->key(), Event->modifiers());
    // Overrides the converted code: the Menu key is reported as 93.
    if (Event->key() == Qt::Key_Menu)
        key = 93;
    const TShiftState shift{Event->modifiers(), QApplication::mouseButtons(), false};
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
    // The arrow keys raise OnDialogKey in addition to OnKeyDown and after it.
    switch (Event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (OnDialogKey)
            OnDialogKey(this, key);
        break;
    default:
        break;
    }
    // Keys that produce no text, such as Shift alone, raise no OnKeyPress. Of a longer text just
    // the first character is passed on.
    if (!Event->text().isEmpty() && OnKeyPress) {
        QChar c = Event->text().at(0);
        OnKeyPress(this, c);
    }
    // Accepted even without handlers, so the key does not travel on to the parent widget.
    Event->accept();
}

void TMapWindowF::keyReleaseEvent(QKeyEvent *Event)
{
    int key = QtKeyToKeyCode(Event->key(), Event->modifiers());
    const TShiftState shift{Event->modifiers(), QApplication::mouseButtons(), false};
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
    Event->accept();
}

void TMapWindowF::mousePressEvent(QMouseEvent *Event)
{
    // The cast cuts the fraction off: a position of 12.7 is reported as 12. On a press buttons()
    // already contains the pressed button; on the release below it no longer contains the released
    // one.
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), {Event->modifiers(), Event->buttons(), false}, int(Event->position().x()),
                    int(Event->position().y()));
}

// Qt sends press, release, double click, release, so the handler sees two presses, the second with
// Double set. The base class is not called: its default passes the event to mousePressEvent, which
// would raise OnMouseDown once more without Double.
void TMapWindowF::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), {Event->modifiers(), Event->buttons(), true}, int(Event->position().x()),
                    int(Event->position().y()));
}

void TMapWindowF::mouseMoveEvent(QMouseEvent *Event)
{
    if (OnMouseMove)
        OnMouseMove(this, {Event->modifiers(), Event->buttons(), false}, int(Event->position().x()),
                    int(Event->position().y()));
}

void TMapWindowF::mouseReleaseEvent(QMouseEvent *Event)
{
    if (OnMouseUp)
        OnMouseUp(this, Event->button(), {Event->modifiers(), Event->buttons(), false}, int(Event->position().x()),
                  int(Event->position().y()));
}

void TMapWindowF::wheelEvent(QWheelEvent *Event)
{
    // Unless a handler sets this, the event is ignored and Qt offers it to the parent. The delta
    // is in Qt's units, 120 for one notch of a common wheel, and the position is global, unlike
    // that of the other mouse events.
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, {Event->modifiers(), Event->buttons(), false}, Event->angleDelta().y(),
                     Event->globalPosition().toPoint(), handled);
    Event->setAccepted(handled);
}

void TMapWindowF::enterEvent(QEnterEvent *Event)
{
    QWidget::enterEvent(Event);
    if (OnMouseHover)
        OnMouseHover(this);
}

void TMapWindowF::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TMapWindowF::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    // In an MDI sub-window the activation of the main window says nothing about this child, so the
    // state is taken from here only for a form outside one.
    if (Event->type() == QEvent::ActivationChange && !qobject_cast<QMdiSubWindow *>(parentWidget()))
        SetActiveState(isActiveWindow());
}

// Returning true ends an event here. Drag and drop events are answered and ended; resizes, mouse
// events and the panel's close are just reported and then go on to their widget through the last
// line.
bool TMapWindowF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == PanelOCX && Event->type() == QEvent::Resize) {
        PanelOCXResize();
    } else if (fLegendTree && (Watched == fLegendTree->viewport())) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *e = static_cast<QMouseEvent *>(Event);
            fLegendTreeMouseDown(e->button(),
                                 {e->modifiers(), e->buttons(), Event->type() == QEvent::MouseButtonDblClick},
                                 int(e->position().x()), int(e->position().y()));
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(Event);
            fLegendTreeMouseMove({e->modifiers(), e->buttons(), false}, int(e->position().x()),
                                 int(e->position().y()));
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto *e = static_cast<QMouseEvent *>(Event);
            fLegendTreeMouseUp(e->button(), {e->modifiers(), e->buttons(), false}, int(e->position().x()),
                               int(e->position().y()));
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events derive from QDropEvent, so one cast serves both. With no
            // handler the drag is refused. source() is null for a drag from another application,
            // and the handler gets that null.
            auto *e = static_cast<QDropEvent *>(Event);
            if (OnLegendDragOver && OnLegendDragOver(e->source()))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(Event);
            if (OnLegendDragDrop)
                OnLegendDragDrop(e->source());
            // Accepting with IgnoreAction marks the drop as dealt with but reports no copy or move
            // to the drag's source, which therefore has no reason to remove what was dragged. The
            // handler has done the work already.
            e->setDropAction(Qt::IgnoreAction);
            e->accept();
            return true;
        }
        default:
            break;
        }
    } else if (Watched == tbMapLegend && Event->type() == QEvent::Close) {
        // Only the panel's own close button (or a close of the floating panel) sends this; hiding does not.
        if (OnLegendPanelClose)
            OnLegendPanelClose();
    } else if (Watched == MapControl) {
        switch (Event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *e = static_cast<QDropEvent *>(Event);
            // Unlike the legend's handler this one gets no source and has to know by itself what
            // is being dragged.
            if (OnControlDragOver && OnControlDragOver())
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        case QEvent::Drop:
            if (OnControlDragDrop)
                OnControlDragDrop();
            // The drop is accepted with the proposed action whether or not a handler is installed.
            static_cast<QDropEvent *>(Event)->acceptProposedAction();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
