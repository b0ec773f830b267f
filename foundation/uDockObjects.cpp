/*
 * Keeps the dockable panels of a main window, lets them join tab groups, and stores and restores
 * the arrangement in the registry. The manager owns a list of panels and a list of groups; a
 * member panel's dock widget sits on a sheet, a page of the group's own dock widget, and has a
 * button on the group's strip. Visibility changes come in through the manager's event filter, and
 * TDockBusy mutes it during the manager's own changes. Loading has a fixed order: groups first,
 * then panels, which join groups by number, then the docked rows; RefreshPanels afterwards applies
 * the remembered visible, minimized and page states. The functions at the end store the place of
 * one panel on its own, in XML or the registry.
 */
#include "foundation/uDockObjects.h"
#include "foundation/uXmlNodes.h"

#include "foundation/uConvertTools.h"
#include "foundation/uFormPlacement.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <vector>

// Keeps the manager's own changes of visibility apart from the user's: while one runs, the panels' visibility is not
// watched; when the outermost one ends, every panel whose visibility differs from before is reported.
class TDockBusy {
public:
    explicit TDockBusy(TDockManager_ *Manager)
        : FManager(Manager)
    {
        ++FManager->FBusy;
    }
    ~TDockBusy()
    {
        // Guards may nest, so the count and not a flag decides: the guard that brings it back to
        // zero does the comparison. The callbacks it leads to therefore run with the watching
        // switched on again.
        if (--FManager->FBusy == 0)
            FManager->SyncPanelVisibility();
    }

private:
    TDockManager_ *FManager;
};

namespace {
Qt::ToolBarArea ToolAreaOfSide(int Side)
{
    // The -1 that DockedSide answers for a floating group ends in NoToolBarArea, which DockChanged
    // tests before it moves the strip.
    switch (Side) {
    case dsTop: return Qt::TopToolBarArea;
    case dsBottom: return Qt::BottomToolBarArea;
    case dsLeft: return Qt::LeftToolBarArea;
    case dsRight: return Qt::RightToolBarArea;
    default: return Qt::NoToolBarArea;
    }
}

bool IsSideArea(Qt::DockWidgetArea Area)
{
    // At the left and right the width lies across the dock area and the height along it; at the
    // top and bottom it is the other way round. Sizes, rows and positions below are chosen by this
    // answer.
    return Area == Qt::LeftDockWidgetArea || Area == Qt::RightDockWidgetArea;
}

// The group panel: its close button hides the whole group.
class TDockGroupPanel : public QDockWidget {
public:
    TDockGroupPanel(TDockTab_ *Tab, QWidget *Parent)
        : QDockWidget(Parent)
        , Tab(Tab)
    {
    }
    // The group's destructor sets this to null before it deletes the panel, so that a close event
    // arriving late does not reach a freed group.
    TDockTab_ *Tab;

protected:
    void closeEvent(QCloseEvent *Event) override
    {
        // Hiding the dock widget alone would leave the strip on screen, which IsMinimized reads as
        // a minimized docked group. Going through SetGroupVisible takes the strip away too and
        // clears FGroupVisible.
        if (Tab)
            Tab->SetGroupVisible(false);
        QDockWidget::closeEvent(Event);
    }
};


void WritePlace(TRegistry &Reg, const TDockPlace &P)
{
    // ReadPlace reads these same names back; a name changed on one side alone makes the value fall
    // back to its default at the next load.
    Reg.WriteInteger(QStringLiteral("Left"), P.Left);
    Reg.WriteInteger(QStringLiteral("Top"), P.Top);
    Reg.WriteInteger(QStringLiteral("DockPos"), P.DockPos);
    Reg.WriteInteger(QStringLiteral("DockRow"), P.DockRow);
    Reg.WriteInteger(QStringLiteral("DockedWidth"), P.DockedWidth);
    Reg.WriteInteger(QStringLiteral("DockedHeight"), P.DockedHeight);
    Reg.WriteInteger(QStringLiteral("SplitWidth"), P.SplitWidth);
    Reg.WriteInteger(QStringLiteral("SplitHeight"), P.SplitHeight);
    Reg.WriteInteger(QStringLiteral("UndockWidth"), P.UndockWidth);
    Reg.WriteInteger(QStringLiteral("UndockHeight"), P.UndockHeight);
    Reg.WriteInteger(QStringLiteral("FloatingWidth"), P.FloatingWidth);
    Reg.WriteInteger(QStringLiteral("FloatingHeight"), P.FloatingHeight);
}

// The names of stored values of the layout being read that are no numbers (kept at their defaults); the load
// names them in one log line.
QStringList &DockUnreadable()
{
    // One list shared by the read helpers below, so a load has to start with it empty: LoadLayout
    // clears it before reading and again after logging.
    static QStringList names;
    return names;
}

// A stored integer of the layout; false (Value unchanged) when it is missing or no number.
bool ReadDockInteger(TRegistry &Reg, const QString &Where, const char *Name, int &Value)
{
    // The reader reports bare value names; they are gathered here first and then prefixed with
    // their place, so that the log shows, for instance, Tabs\Count and not just Count.
    QStringList unreadable;
    const bool read = ReadStoredInteger(Reg, QLatin1String(Name), Value, &unreadable);
    for (const QString &name : unreadable)
        DockUnreadable().append(Where + QLatin1Char('\\') + name);
    return read;
}

// A stored flag; Default when it is missing or no number.
bool ReadDockBool(TRegistry &Reg, const QString &Where, const char *Name, bool Default)
{
    // The default travels through the integer reader, which leaves it alone when nothing can be
    // read. A stored number other than 0 counts as true.
    int value = Default ? 1 : 0;
    ReadDockInteger(Reg, Where, Name, value);
    return value != 0;
}

// The values present and readable; true when both Left and Top were.
bool ReadPlace(TRegistry &Reg, const QString &Where, TDockPlace &P)
{
    // The values are read independently: one that is missing or damaged keeps what P already held
    // and does not stop the others.
    const auto read = [&](const char *Name, int &Value) { ReadDockInteger(Reg, Where, Name, Value); };
    read("DockPos", P.DockPos);
    read("DockRow", P.DockRow);
    read("DockedWidth", P.DockedWidth);
    read("DockedHeight", P.DockedHeight);
    read("SplitWidth", P.SplitWidth);
    read("SplitHeight", P.SplitHeight);
    read("UndockWidth", P.UndockWidth);
    read("UndockHeight", P.UndockHeight);
    read("FloatingWidth", P.FloatingWidth);
    read("FloatingHeight", P.FloatingHeight);
    // Left and Top go through locals so that they are taken over as a pair. With Left stored as
    // 100 and no Top, P keeps both of its old coordinates and the answer is false, which makes
    // ApplyPlace leave the window where it is.
    int left = P.Left, top = P.Top;
    const bool hasLeft = ReadDockInteger(Reg, Where, "Left", left);
    const bool hasTop = ReadDockInteger(Reg, Where, "Top", top);
    if (hasLeft && hasTop) {
        P.Left = left;
        P.Top = top;
        return true;
    }
    return false;
}

// A stored size within what a screen holds (0, not set, when it is none).
int ScreenBoundSize(int Size, int Bound)
{
    // With a bound of 960 a stored 3000 becomes 960 and 400 stays 400; 0 or -5 gives 0, which the
    // caller takes as "do not resize". A bound below 1 is raised to 1.
    return Size > 0 ? qMin(Size, qMax(Bound, 1)) : 0;
}

// Applies the place to a dock widget as it sits now (floating or docked).
void ApplyPlace(QMainWindow *Host, QDockWidget *Dock, const TDockPlace &P, bool WithPosition)
{
    if (!Dock)
        return;
    // Floating and docked widgets use different fields of the place, so the widget has to be
    // floated or docked before this is called.
    if (Dock->isFloating()) {
        // On the screens there are, whatever the store held.
        const int w = P.FloatingWidth > 0 ? P.FloatingWidth : P.UndockWidth;
        const int h = P.FloatingHeight > 0 ? P.FloatingHeight : P.UndockHeight;
        // The size is taken over when both measures are known, the floating ones first and the
        // undocked ones in their stead; otherwise the window keeps the size it has.
        const QSize size = w > 0 && h > 0 ? QSize(w, h) : Dock->size();
        PlaceWindowOnScreens(Dock, WithPosition ? QPoint(P.Left, P.Top) : Dock->pos(), size, Dock->minimumSizeHint());
        return;
    }
    if (!Host)
        return;
    const Qt::DockWidgetArea area = Host->dockWidgetArea(Dock);
    if (area == Qt::NoDockWidgetArea)
        return;
    const bool side = IsSideArea(area);
    // A docked size never more than half a screen across and a screen along: the main window is not grown off it.
    const QSize screen = LargestWorkArea();
    // On a 1920 by 1080 work area a panel docked at the left gets DockedWidth, at most 960, and
    // SplitHeight, at most 1080. Docked at the bottom it gets DockedHeight, at most 540, and
    // SplitWidth, at most 1920.
    const int across = ScreenBoundSize(side ? P.DockedWidth : P.DockedHeight,
                                       (side ? screen.width() : screen.height()) / 2);
    const int along = ScreenBoundSize(side ? P.SplitHeight : P.SplitWidth, side ? screen.height() : screen.width());
    // A call of resizeDocks works in one orientation, so the size across the area and the size
    // along it need a call each. A size that is not set leaves its orientation alone.
    if (across > 0)
        Host->resizeDocks({Dock}, {across}, side ? Qt::Horizontal : Qt::Vertical);
    if (along > 0)
        Host->resizeDocks({Dock}, {along}, side ? Qt::Vertical : Qt::Horizontal);
}

// The sizes and the floating position of a dock widget as the window shows it.
void CapturePlace(QMainWindow *Host, QDockWidget *Dock, TDockPlace &P)
{
    // A widget that is not on screen has no meaningful geometry; its place keeps the values
    // captured or read earlier, so saving while it is hidden does not lose them.
    if (!Dock || !Dock->isVisible())
        return;
    if (Dock->isFloating()) {
        P.Left = Dock->x();
        P.Top = Dock->y();
        P.FloatingWidth = P.UndockWidth = Dock->width();
        P.FloatingHeight = P.UndockHeight = Dock->height();
    } else if (Host && Host->dockWidgetArea(Dock) != Qt::NoDockWidgetArea) {
        // Both pairs get the current size. Which of them counts is decided when the place is
        // applied: at the left or right DockedWidth and SplitHeight, at the top or bottom
        // DockedHeight and SplitWidth.
        P.DockedWidth = P.SplitWidth = Dock->width();
        P.DockedHeight = P.SplitHeight = Dock->height();
    }
}

void SetTitleHidden(QDockWidget *Dock, bool Hidden)
{
    // An empty widget in place of the title bar makes the title disappear. Its object name marks
    // it, so that hiding twice does not create a second one and showing the title again removes
    // this widget and no other.
    QWidget *title = Dock->titleBarWidget();
    if (Hidden) {
        if (!title || title->objectName() != QLatin1String("HiddenTitle")) {
            auto *empty = new QWidget(Dock);
            empty->setObjectName(QStringLiteral("HiddenTitle"));
            Dock->setTitleBarWidget(empty);
        }
    } else if (title && title->objectName() == QLatin1String("HiddenTitle")) {
        // Setting a null title bar brings the standard one back but does not free the widget that
        // was there, hence the delete.
        Dock->setTitleBarWidget(nullptr);
        delete title;
    }
}
// A group asks the window for the room of the page it shows, not of the tallest page behind it: hidden pages do
// not count in the group's minimum size (else one tall panel in a group grows the main window at every start).
void FitPagesToCurrent(QTabWidget *Pages)
{
    if (!Pages)
        return;
    // The size policy is set per page, so this has to run again whenever the current page changes
    // or a page is added; the group's constructor and AddPanel see to that.
    const QWidget *current = Pages->currentWidget();
    for (int i = 0; i < Pages->count(); ++i)
        if (QWidget *page = Pages->widget(i))
            page->setSizePolicy(page == current ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)
                                                : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Docks and numbers

int DockAreaToCurrentDock(Qt::DockWidgetArea Area)
{
    // These numbers are what the registry holds as CurrentDock. CurrentDockToArea is the inverse,
    // and the two have to stay in step or stored layouts come back on another side. No area is
    // stored as -1.
    switch (Area) {
    case Qt::LeftDockWidgetArea: return 1;
    case Qt::TopDockWidgetArea: return 2;
    case Qt::RightDockWidgetArea: return 3;
    case Qt::BottomDockWidgetArea: return 4;
    default: return -1;
    }
}

Qt::DockWidgetArea CurrentDockToArea(int CurrentDock)
{
    // A number outside 1 to 4, the stored -1 included, gives no area; a panel being loaded is then
    // floated, and a group stays floating.
    switch (CurrentDock) {
    case 1: return Qt::LeftDockWidgetArea;
    case 2: return Qt::TopDockWidgetArea;
    case 3: return Qt::RightDockWidgetArea;
    case 4: return Qt::BottomDockWidgetArea;
    default: return Qt::NoDockWidgetArea;
    }
}

Qt::DockWidgetArea SideToArea(int Side)
{
    switch (Side) {
    case dsTop: return Qt::TopDockWidgetArea;
    case dsBottom: return Qt::BottomDockWidgetArea;
    case dsLeft: return Qt::LeftDockWidgetArea;
    case dsRight: return Qt::RightDockWidgetArea;
    default: return Qt::NoDockWidgetArea;
    }
}

int AreaToSide(Qt::DockWidgetArea Area)
{
    // The inverse of SideToArea. The -1 for no area is also what DockedSide answers for a group
    // that is not docked.
    switch (Area) {
    case Qt::TopDockWidgetArea: return dsTop;
    case Qt::BottomDockWidgetArea: return dsBottom;
    case Qt::LeftDockWidgetArea: return dsLeft;
    case Qt::RightDockWidgetArea: return dsRight;
    default: return -1;
    }
}

int NextGroupNumber(const QList<int> &Taken, int Count)
{
    // Add passes its group count plus one, so the search starts at the number of groups there are.
    // With groups 0 and 1 the next is 2; with 0 and 2 it starts at 2, finds it taken and gives 3.
    // A gap below the start is not filled.
    int number = qMax(0, Count - 1);
    while (Taken.contains(number))
        ++number;
    return number;
}

QList<int> DockOrder(const QList<TDockOrderEntry> &Entries)
{
    // The result holds indexes into Entries, not the entries. Rows (1,0), (0,300) and (0,0),
    // written as row and position, give the order 2, 1, 0. The stable sort keeps entries with
    // equal row and position in the order they were passed in.
    QList<int> order;
    for (int i = 0; i < Entries.size(); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(), [&Entries](int a, int b) {
        const TDockOrderEntry &x = Entries.at(a);
        const TDockOrderEntry &y = Entries.at(b);
        return x.Row != y.Row ? x.Row < y.Row : x.Pos < y.Pos;
    });
    return order;
}

void DockWidgetTo(QMainWindow *Host, QDockWidget *Dock, Qt::DockWidgetArea Area)
{
    if (!Host || !Dock || Area == Qt::NoDockWidgetArea)
        return;
    // Changing the parent hides a widget and docking may show it, so the flag is read before the
    // first step and put back after the last.
    const bool hidden = Dock->isHidden();
    if (Dock->parentWidget() != Host)
        Dock->setParent(Host);
    // Ends the floating state before the window takes the widget into the area; a widget that is
    // docked already skips this.
    if (Dock->isFloating())
        Dock->setFloating(false);
    Host->addDockWidget(Area, Dock);
    Dock->setVisible(!hidden);
}

void FloatDockWidget(QMainWindow *Host, QDockWidget *Dock)
{
    if (!Dock)
        return;
    // Read before reparenting, which would hide the widget and spoil the answer.
    const bool hidden = Dock->isHidden();
    // A widget the window does not know yet, such as one just taken out of a group's sheet, is
    // first docked at the left so that the window manages it; only then is it floated. Without a
    // host it is simply floated.
    if (Host && (Dock->parentWidget() != Host || Host->dockWidgetArea(Dock) == Qt::NoDockWidgetArea)) {
        if (Dock->parentWidget() != Host)
            Dock->setParent(Host);
        if (!Dock->isFloating())
            Host->addDockWidget(Qt::LeftDockWidgetArea, Dock);
    }
    if (!Dock->isFloating())
        Dock->setFloating(true);
    Dock->setVisible(!hidden);
}

// ---------------------------------------------------------------------------------------------------------------
// Panels

TDockPanel_::TDockPanel_(TDockPanels_ *Owner, int ID, QDockWidget *Control)
    : ID(ID)
    , Owner(Owner)
    , Control(Control)
{
    if (Control) {
        // The starting state is recorded so that the first comparison reports a change and not the
        // initial visibility. The features are recorded again on joining a group, when they are
        // switched off.
        FSavedFeatures = Control->features();
        FLastHidden = Control->isHidden();
    }
}

TDockPanel_::~TDockPanel_()
{
    if (Menu)
        Menu->deleteLater();
}

TDockManager_ *TDockPanel_::Manager() const
{
    // Null for a panel without an owner; the methods that need the manager test for it before they
    // go on.
    return Owner ? Owner->Manager : nullptr;
}

QString TDockPanel_::GetCaption() const
{
    return Control ? Control->windowTitle() : QString();
}

bool TDockPanel_::IsVisible() const
{
    // Tests the widget's own hidden flag and not whether it can be seen: a panel on a page behind
    // another, or in a group that is minimized, still counts as visible. The page and strip logic
    // of the groups depends on this meaning.
    return Control && !Control->isHidden();
}

void TDockPanel_::SetCaption(const QString &Caption)
{
    if (!Control)
        return;
    // The dock widget's title is the one source of the caption, and GetCaption reads it back. For
    // a member the text is copied to its tab and its strip button, and to the group's title while
    // the panel is the active one.
    Control->setWindowTitle(Caption);
    if (Tab) {
        if (Tab->Pages && Sheet)
            Tab->Pages->setTabText(Tab->Pages->indexOf(Sheet), Caption);
        if (Button)
            Button->setText(Caption);
        if (Tab->ActivePanel() == this && Tab->GroupPanel)
            Tab->GroupPanel->setWindowTitle(Caption);
    }
}

void TDockPanel_::SetVisible(bool Visible)
{
    // A member goes through its group, because its tab, its strip button and perhaps the whole
    // group have to follow. A panel on its own is shown or hidden directly, and the event filter
    // picks the change up.
    if (Tab) {
        Tab->ShowPanel(this, Visible);
    } else if (Control) {
        Control->setVisible(Visible);
    }
}

void TDockPanel_::DockToSide(int Side)
{
    // RemovePanel clears Tab and leaves the widget floating on the host, from where it can be
    // docked like any other. It also frees the group when this was the last member.
    if (Tab)
        Tab->RemovePanel(this);
    if (TDockManager_ *m = Manager())
        DockWidgetTo(m->Host, Control, SideToArea(Side));
}

void TDockPanel_::MoveToTab(TDockTab_ *NewTab)
{
    TDockManager_ *m = Manager();
    if (!m)
        return;
    // A null group asks for a new one. AddPanel takes the panel out of its present group itself.
    if (!NewTab)
        NewTab = m->Tabs->Add();
    NewTab->AddPanel(this);
}

void TDockPanel_::Undock()
{
    // Leaving the group already floats the widget, so nothing is left to do after it.
    if (Tab) {
        Tab->RemovePanel(this);
        return;
    }
    if (TDockManager_ *m = Manager())
        FloatDockWidget(m->Host, Control);
}

void TDockPanel_::Refresh()
{
    // Should the widget have been given another parent than its sheet, it is put back there. The
    // move hides it, so its flag is restored, and the guard keeps this from being reported as a
    // change.
    if (Tab && Control && Sheet && Control->parentWidget() != Sheet) {
        TDockBusy busy(Manager());
        const bool hidden = Control->isHidden();
        Sheet->layout()->addWidget(Control);
        Control->setVisible(!hidden);
    }
    if (Tab)
        SetCaption(GetCaption());
    // Loading a layout only records WantVisible; this is where it takes effect, for a member by
    // way of its group.
    SetVisible(WantVisible);
}

void TDockPanel_::SaveToRegistry(const QString &Key)
{
    if (!Control)
        return;
    TRegistry reg;
    // The key is named after the widget's object name, so that name has to be unique among the
    // panels and the same from run to run, or the panel will not find its place again.
    if (!reg.OpenKey(Key + QStringLiteral("\\Panels\\") + Control->objectName(), true))
        return;
    TDockManager_ *m = Manager();
    reg.WriteBool(QStringLiteral("InTab"), Tab != nullptr);
    reg.WriteInteger(QStringLiteral("DockTab"), Tab ? Tab->Number : -1);
    // A member has no dock of its own, so these two values are not written for it. Older ones may
    // remain in the key; loading passes over them while InTab is set.
    if (!Tab) {
        reg.WriteBool(QStringLiteral("Floating"), Control->isFloating());
        const Qt::DockWidgetArea area
            = m && m->Host && !Control->isFloating() ? m->Host->dockWidgetArea(Control) : Qt::NoDockWidgetArea;
        reg.WriteInteger(QStringLiteral("CurrentDock"), DockAreaToCurrentDock(area));
    }
    WritePlace(reg, Place);
    reg.WriteBool(QStringLiteral("Visible"), IsVisible());
}

bool TDockPanel_::LoadFromRegistry(const QString &Key)
{
    TDockManager_ *m = Manager();
    if (!Control || !m)
        return false;
    TRegistry reg(true);
    if (!reg.OpenKeyReadOnly(Key + QStringLiteral("\\Panels\\") + Control->objectName()))
        return false;
    const QString where = QStringLiteral("Panels\\") + Control->objectName();
    // Where the panel goes: nothing of it readable leaves the panel to the default arrangement.
    int inTab = 0, number = -1, floating = 0, dock = 0, visible = 1;
    // One readable value among InTab, Floating, CurrentDock and Visible is enough for the panel to
    // count as restored. LoadLayout adds up these answers to decide whether the store holds a
    // layout at all.
    const bool hasInTab = ReadDockInteger(reg, where, "InTab", inTab);
    ReadDockInteger(reg, where, "DockTab", number);
    const bool hasFloating = ReadDockInteger(reg, where, "Floating", floating);
    const bool hasDock = ReadDockInteger(reg, where, "CurrentDock", dock);
    const bool hasVisible = ReadDockInteger(reg, where, "Visible", visible);
    if (!hasInTab && !hasFloating && !hasDock && !hasVisible)
        return false;
    if (inTab != 0) {
        // The groups have to exist by now, which is why LoadLayout creates them before it loads
        // the panels. With a number that no group has, the panel stays where it is.
        if (number >= 0)
            if (TDockTab_ *tab = m->Tabs->FindByNumber(number))
                tab->AddPanel(this);
    } else {
        if (Tab)
            Tab->RemovePanel(this);
        // Floating is settled first, since CurrentDock is used only for a panel that is not
        // floating after this step. If Floating was not stored, the panel's present state decides.
        if (hasFloating) {
            if (floating != 0)
                FloatDockWidget(m->Host, Control);
            else if (Control->isFloating())
                Control->setFloating(false);
        }
        if (!Control->isFloating() && hasDock) {
            // A stored 3 docks the panel at the right. A number that stands for no area floats it
            // instead.
            const Qt::DockWidgetArea area = CurrentDockToArea(dock);
            if (area != Qt::NoDockWidgetArea)
                DockWidgetTo(m->Host, Control, area);
            else
                FloatDockWidget(m->Host, Control);
        }
    }
    // The place comes after docking or floating because ApplyPlace chooses its fields by the state
    // the widget is in. For a member the values are kept in Place without being applied, as its
    // size is that of the group's page.
    const bool withPosition = ReadPlace(reg, where, Place);
    if (!Tab)
        ApplyPlace(m->Host, Control, Place, withPosition);
    if (hasVisible)
        WantVisible = visible != 0;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Tab groups

TDockTab_::TDockTab_(TDockTabs_ *Owner, int Number)
    : Number(Number)
    , Owner(Owner)
{
    // Builds the two faces of a group: a dock widget holding the tab pages, and a tool bar strip
    // with a toggle and one button per member that serves while the group is docked. Host and
    // images are taken from the manager as they are at this moment.
    TDockManager_ *m = Owner->Manager;
    QMainWindow *host = m->Host;

    auto *panel = new TDockGroupPanel(this, host);
    panel->setObjectName(QStringLiteral("DockTab%1").arg(Number));
    panel->setWindowTitle(QString());
    panel->setAllowedAreas(Qt::AllDockWidgetAreas);
    GroupPanel = panel;

    Pages = new QTabWidget(panel);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setTabPosition(QTabWidget::South);
    Pages->setUsesScrollButtons(true);
    if (m->Images)
        Pages->setIconSize(m->Images->Size());
    panel->setWidget(Pages);
    // Through this filter the manager learns of the group's resizing, for RestoreHeight, and of
    // context menu requests on its frame.
    panel->installEventFilter(m);

    Strip = new QToolBar(host);
    Strip->setObjectName(QStringLiteral("DockTabStrip%1").arg(Number));
    // The strip is put into place by DockChanged according to the group's side, so the user cannot
    // drag it elsewhere.
    Strip->setMovable(false);
    Strip->setFloatable(false);
    Strip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Strip->setIconSize(m->Images ? m->Images->Size() : QSize(16, 16));
    Strip->hide();
    ToggleButton = Strip->addAction(QString());
    ToggleButton->setObjectName(QStringLiteral("ToggleButton"));
    QObject::connect(ToggleButton, &QAction::triggered, Strip, [this] { ToggleClick(); });
    FButtons = new QActionGroup(Strip);
    FButtons->setExclusive(true);

    {
        // Docking the panel once makes the window know it; it is then floated and hidden, so a new
        // group starts out of sight until AddPanel shows it.
        TDockBusy busy(m);
        if (host) {
            host->addDockWidget(Qt::LeftDockWidgetArea, panel);
            panel->setFloating(true);
        } else {
            panel->setFloating(true);
        }
        panel->hide();
    }
    // A negative value means not measured yet. The first group is asked for a height of 0 with its
    // pages hidden, and the height it really takes becomes the title-only height that the groups
    // of this owner share.
    if (Owner->MinimizedHeight < 0) {
        // What the window gives a floating group asked for no height.
        Pages->hide();
        panel->resize(panel->width(), 0);
        Owner->MinimizedHeight = panel->height();
        Pages->show();
    }
    // The starting size is the size hint, but at least 250 wide and 350 high: a hint of 180 by 400
    // gives 250 by 400.
    panel->resize(qMax(panel->sizeHint().width(), 250), qMax(panel->sizeHint().height(), 350));
    // Connected after the docking and floating above, so that DockChanged does not run on a group
    // that is still being built.
    QObject::connect(panel, &QDockWidget::dockLocationChanged, panel, [this] { DockChanged(); });
    QObject::connect(panel, &QDockWidget::topLevelChanged, panel, [this] { DockChanged(); });
    QObject::connect(Pages, &QTabWidget::currentChanged, Pages, [this](int) {
        FitPagesToCurrent(Pages);
        // Tearing down the tab widget changes its current page as well; the flag keeps those
        // signals from reaching members that have already been let go.
        if (!FDestroying)
            UpdateActivePanel();
    });
    UpdateToggleGlyph();
}

TDockTab_::~TDockTab_()
{
    FDestroying = true;
    TDockManager_ *m = Owner ? Owner->Manager : nullptr;
    // The member panels belong to the main form: they go back to it (hidden) before the group is freed.
    for (TDockPanel_ *panel : FPanels) {
        // The widget gets back its title and features and is moved to the host. Left on its sheet
        // it would be deleted together with the group panel below.
        if (panel->Control && m) {
            TDockBusy busy(m);
            SetTitleHidden(panel->Control, false);
            panel->Control->setFeatures(panel->FSavedFeatures);
            panel->Control->hide();
            panel->Control->setParent(m->Host);
        }
        panel->Tab = nullptr;
        panel->Sheet = nullptr;
        panel->Button = nullptr;
    }
    FPanels.clear();
    // The group can be freed from an entry of its own menu, by undocking the last member, so the
    // menu is deleted later and not while its action is still running.
    if (Menu)
        Menu->deleteLater();
    if (GroupPanel) {
        // Cuts the link that the panel's close event uses, before the panel itself goes.
        static_cast<TDockGroupPanel *>(GroupPanel.data())->Tab = nullptr;
        if (m && m->Host)
            m->Host->removeDockWidget(GroupPanel);
        delete GroupPanel.data();
    }
    // The strip is a child of the main window and not of the group panel, so it has to be deleted
    // separately.
    delete Strip.data();
}

TDockManager_ *TDockTab_::Manager() const
{
    return Owner ? Owner->Manager : nullptr;
}

QString TDockTab_::Caption() const
{
    return GroupPanel ? GroupPanel->windowTitle() : QString();
}

bool TDockTab_::IsFloating() const
{
    // A group without its panel counts as floating, so DockedSide answers -1 for it and does not
    // ask the window.
    return !GroupPanel || GroupPanel->isFloating();
}

int TDockTab_::DockedSide() const
{
    TDockManager_ *m = Manager();
    if (IsFloating() || !m || !m->Host)
        return -1;
    return AreaToSide(m->Host->dockWidgetArea(GroupPanel));
}

int TDockTab_::VisiblePanelCount() const
{
    int count = 0;
    // Counts by the members' own hidden flags, so the result stays the same while the group is
    // minimized or hidden. SetGroupVisible and ShowPanel use it to tell whether there is anything
    // to show.
    for (const TDockPanel_ *panel : FPanels)
        if (panel->IsVisible())
            ++count;
    return count;
}

void TDockTab_::AddPanel(TDockPanel_ *Panel)
{
    TDockManager_ *m = Manager();
    if (!Panel || !Panel->Control || !m)
        return;
    // A panel that is already a member is not added again; it is brought to the front if it or its
    // group is hidden, and otherwise left as it is.
    if (Panel->Tab == this) {
        if (!Panel->IsVisible() || !IsGroupVisible()) {
            ShowPanel(Panel, true);
            ActivatePanel(Panel);
        }
        return;
    }
    // Read before the panel leaves its old group and before its widget is moved, since moving it
    // changes the flag. The widget and its strip button get this state back at the end.
    const bool visible = Panel->IsVisible();
    if (Panel->Tab)
        Panel->Tab->RemovePanel(Panel);
    QDockWidget *control = Panel->Control;
    {
        TDockBusy busy(m);
        // The widget is taken out of the window's dock layout before it moves to the sheet,
        // otherwise the window would go on managing it.
        if (m->Host && control->parentWidget() == m->Host)
            m->Host->removeDockWidget(control);
        auto *sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("Sheet_") + control->objectName());
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        // Has to come before the features are switched off below. RemovePanel or the group's
        // destructor hands them back.
        Panel->FSavedFeatures = control->features();
        if (control->isFloating())
            control->setFloating(false);
        layout->addWidget(control);
        // Inside a group the panel has neither title nor dock features, so it cannot be dragged
        // out or closed by itself; its menu and the group's take over these tasks.
        SetTitleHidden(control, true);
        control->setFeatures(QDockWidget::NoDockWidgetFeatures);
        const QIcon icon = m->Images ? m->Images->Icon(Panel->ID) : QIcon();
        const int index = Pages->addTab(sheet, icon, Panel->GetCaption());
        FitPagesToCurrent(Pages);

        auto *button = new QAction(icon, Panel->GetCaption(), Strip);
        button->setObjectName(QStringLiteral("Button_") + control->objectName());
        button->setCheckable(true);
        FButtons->addAction(button);
        Strip->addAction(button);
        // The new member's button becomes the checked one, matching the page that is made current
        // at the end of this block.
        for (QAction *other : FButtons->actions())
            other->setChecked(other == button);
        QObject::connect(button, &QAction::triggered, Strip, [this, Panel] { StripButtonClick(Panel); });

        // The links are set before setCurrentIndex, because the page change leads to
        // UpdateActivePanel, which finds the panel by its sheet and tests its Tab.
        Panel->Tab = this;
        Panel->Sheet = sheet;
        Panel->Button = button;
        FPanels.append(Panel);
        control->setVisible(visible);
        button->setVisible(visible);
        Pages->setCurrentIndex(index);
    }
    // Joining shows the group even when the panel itself is hidden. DockChanged then brings the
    // tabs, the strip and the glyph in line with the new member.
    FActive = Panel;
    FGroupVisible = true;
    GroupPanel->show();
    GroupPanel->setWindowTitle(Panel->GetCaption());
    DockChanged();
}

void TDockTab_::RemovePanel(TDockPanel_ *Panel)
{
    TDockManager_ *m = Manager();
    if (!Panel || Panel->Tab != this || !m)
        return;
    // Read before the page goes, as removing it shifts the indexes that ActivatePageBefore counts
    // from.
    const int previous = Pages->currentIndex();
    {
        TDockBusy busy(m);
        QDockWidget *control = Panel->Control;
        if (control) {
            const bool visible = Panel->IsVisible();
            SetTitleHidden(control, false);
            control->setFeatures(Panel->FSavedFeatures);
            // This moves the widget from the sheet to the host, so it has to come before the sheet
            // is deleted, which would otherwise take the widget with it.
            FloatDockWidget(m->Host, control);
            control->setVisible(visible);
            }
        if (Panel->Sheet) {
            // removeTab takes the page out but does not free it, so the sheet is deleted
            // explicitly.
            Pages->removeTab(Pages->indexOf(Panel->Sheet));
            delete Panel->Sheet.data();
        }
        if (Panel->Button) {
            FButtons->removeAction(Panel->Button);
            delete Panel->Button.data();
        }
        Panel->Tab = nullptr;
        Panel->Sheet = nullptr;
        Panel->Button = nullptr;
        FPanels.removeAll(Panel);
        if (FActive == Panel)
            FActive = nullptr;
    }
    if (FPanels.isEmpty()) {
        // The call destroys this object, so no member may be touched after it. Callers likewise
        // must not use the group again once its last panel has been removed.
        Owner->Remove(this); // frees this group
        return;
    }
    ActivatePageBefore(previous);
    UpdateActivePanel();
}

void TDockTab_::ActivatePageBefore(int Previous)
{
    if (!Pages || Pages->count() == 0)
        return;
    // The page before the old one is the first choice, kept within the pages there are now. With
    // Previous 2 and two pages left the target is 1; with Previous 0 it is 0.
    int target = qBound(0, Previous - 1, Pages->count() - 1);
    // A page of a visible panel, looking backwards first.
    for (int step = 0; step < Pages->count(); ++step) {
        // The search widens one step at a time, backwards before forwards: from target 2 it tries
        // 2, then 1 and 3, then 0 and 4. Indexes outside the range are passed over.
        const int back = target - step;
        const int forward = target + step;
        for (const int i : {back, forward}) {
            if (i < 0 || i >= Pages->count())
                continue;
            TDockPanel_ *panel = Owner->Manager->Panels->FindBySheet(Pages->widget(i));
            if (panel && panel->IsVisible()) {
                Pages->setCurrentIndex(i);
                return;
            }
        }
    }
    // No member is visible; some page has to be current all the same, so the target is taken as it
    // is.
    Pages->setCurrentIndex(target);
}

void TDockTab_::ShowPanel(TDockPanel_ *Panel, bool Show)
{
    TDockManager_ *m = Manager();
    if (!Panel || Panel->Tab != this || !m || !Panel->Control)
        return;
    if (Show) {
        {
            TDockBusy busy(m);
            Panel->Control->setVisible(true);
            if (Panel->Button)
                Panel->Button->setVisible(true);
        }
        // The tabs take their visibility from the widgets, so this follows the change above and
        // comes before the page is made current.
        UpdateTabs();
        if (VisiblePanelCount() > 0) {
            SetGroupVisible(true);
            Pages->setCurrentWidget(Panel->Sheet);
        }
        UpdateActivePanel();
        return;
    }
    // Both values are read before anything is hidden, since the changes below can alter which page
    // is current.
    const bool wasActive = Pages->currentWidget() == Panel->Sheet;
    const int previous = Pages->currentIndex();
    {
        TDockBusy busy(m);
        Panel->Control->setVisible(false);
        if (Panel->Button)
            Panel->Button->setVisible(false);
    }
    // Hiding the last visible member hides the whole group, strip included, so that no empty frame
    // stays behind.
    if (VisiblePanelCount() == 0) {
        SetGroupVisible(false);
        UpdateTabs();
        return;
    }
    // The next page is chosen before UpdateTabs hides the old tab; this way the nearest visible
    // member is taken and the choice is not left to the tab widget.
    if (wasActive)
        ActivatePageBefore(previous);
    UpdateTabs();
    UpdateActivePanel();
}

void TDockTab_::ActivatePanel(TDockPanel_ *Panel)
{
    if (Panel && Panel->Tab == this && Panel->Sheet)
        Pages->setCurrentWidget(Panel->Sheet);
    UpdateActivePanel();
}

void TDockTab_::UpdateActivePanel()
{
    if (FDestroying || !Pages)
        return;
    TDockPanel_ *active = nullptr;
    // A single visible member is active whichever page happens to be current. With several, or
    // none, the current page decides.
    if (VisiblePanelCount() == 1) {
        for (TDockPanel_ *panel : FPanels)
            if (panel->IsVisible())
                active = panel;
    } else {
        TDockPanel_ *current = Owner->Manager->Panels->FindBySheet(Pages->currentWidget());
        if (current && current->Tab == this)
            active = current;
    }
    // May become null, for instance when the group has no page; title, buttons and pages are then
    // left as they were.
    FActive = active;
    if (!active)
        return;
    if (GroupPanel)
        GroupPanel->setWindowTitle(active->GetCaption());
    if (active->Button)
        active->Button->setChecked(true);
    // Changing the page comes back here through currentChanged. The second pass finds the right
    // page already current and stops, so the recursion ends.
    if (Pages->currentWidget() != active->Sheet)
        Pages->setCurrentWidget(active->Sheet);
}

void TDockTab_::UpdateTabs()
{
    if (!Pages)
        return;
    // A floating group offers its tab bar. A docked one hides it, because the buttons on the strip
    // do the same work.
    const bool floating = IsFloating();
    Pages->setTabPosition(QTabWidget::South);
    Pages->tabBar()->setVisible(floating);
    for (TDockPanel_ *panel : FPanels) {
        const int index = Pages->indexOf(panel->Sheet);
        if (index >= 0)
            Pages->setTabVisible(index, panel->IsVisible());
        // A strip button goes and comes with its panel, however the panel was hidden.
        if (panel->Button)
            panel->Button->setVisible(panel->IsVisible());
    }
}

bool TDockTab_::IsMinimized() const
{
    if (!GroupPanel)
        return false;
    // Two meanings of minimized: a floating group has shrunk to its title, which a flag records,
    // while a docked one has its panel hidden and its strip still shown. That is why hiding a
    // docked group for good has to hide the strip as well.
    if (IsFloating())
        return FFloatMinimized;
    return Strip && !Strip->isHidden() && GroupPanel->isHidden();
}

void TDockTab_::SetMinimized(bool Minimized)
{
    TDockManager_ *m = Manager();
    if (!GroupPanel || !m || IsMinimized() == Minimized)
        return;
    if (IsFloating()) {
        if (Minimized) {
            // The title-only height is not taken as the height to come back to; the value
            // remembered before stays valid.
            if (GroupPanel->height() != Owner->MinimizedHeight)
                RestoreHeight = GroupPanel->height();
            RestoreWidth = GroupPanel->width();
            // Set before the pages are hidden and the window shrinks: the resize event would
            // otherwise make the manager's event filter record a height on the way down as
            // RestoreHeight.
            FFloatMinimized = true;
            Pages->hide();
            GroupPanel->resize(GroupPanel->width(), Owner->MinimizedHeight);
        } else {
            // Showing the pages makes the window grow to their least height first; the width is the one it had
            // (a title-only window may have been made narrower since).
            const int restore = RestoreHeight;
            const int width = RestoreWidth > 0 ? RestoreWidth : GroupPanel->width();
            FFloatMinimized = false;
            Pages->show();
            GroupPanel->resize(width, restore > 0 ? restore : GroupPanel->height());
        }
    } else {
        TDockBusy busy(m);
        // For a docked group the strip stays when the panel is hidden, which is both the minimized
        // state itself and the user's way back from it.
        if (Minimized) {
            GroupPanel->hide();
        } else {
            GroupPanel->show();
            Strip->show();
        }
    }
    UpdateToggleGlyph();
}

bool TDockTab_::IsGroupVisible() const
{
    return FGroupVisible && GroupPanel;
}

void TDockTab_::SetGroupVisible(bool Visible)
{
    TDockManager_ *m = Manager();
    if (!GroupPanel || !m)
        return;
    // Guards the whole method, since showing or hiding the group must not look like the user
    // showing or hiding its panels.
    TDockBusy busy(m);
    if (Visible) {
        // A group with no visible member is not shown; its flag and its strip stay as they are.
        if (VisiblePanelCount() == 0)
            return;
        FGroupVisible = true;
        if (!IsFloating())
            Strip->show();
        GroupPanel->show();
    } else {
        // With the strip gone as well, IsMinimized answers false for a docked group: it is hidden,
        // not minimized.
        FGroupVisible = false;
        Strip->hide();
        GroupPanel->hide();
    }
    UpdateToggleGlyph();
}

void TDockTab_::DockTo(int Side)
{
    TDockManager_ *m = Manager();
    if (!GroupPanel || !m || !m->Host)
        return;
    const Qt::DockWidgetArea area = SideToArea(Side);
    if (area == Qt::NoDockWidgetArea)
        return;
    // A group that is docked already is floated first, so it leaves its old area before it enters
    // the new one.
    if (!IsFloating())
        GroupPanel->setFloating(true);
    DockWidgetTo(m->Host, GroupPanel, area);
    // The dock signals may have led to DockChanged already. Running it again does no harm, as it
    // moves the strip only when the strip is in another area.
    DockChanged();
}

void TDockTab_::Undock()
{
    if (!GroupPanel || IsFloating())
        return;
    // Read before floating, because afterwards IsMinimized looks at a different state. A minimized
    // docked group has its panel hidden and would float unseen without the show below.
    const bool minimized = IsMinimized();
    GroupPanel->setFloating(true);
    if (minimized && FGroupVisible)
        GroupPanel->show();
    DockChanged();
}

void TDockTab_::DockChanged()
{
    TDockManager_ *m = Manager();
    if (FDestroying || !GroupPanel || !m)
        return;
    QMainWindow *host = m->Host;
    if (!IsFloating() && host) {
        const Qt::ToolBarArea area = ToolAreaOfSide(DockedSide());
        // The strip follows its group to the tool bar area on the same side and gets a line of its
        // own there through the break. Nothing is moved when it is in that area already.
        if (area != Qt::NoToolBarArea && host->toolBarArea(Strip) != area) {
            const bool inArea = host->toolBarArea(Strip) != Qt::NoToolBarArea;
            if (inArea)
                host->removeToolBar(Strip);
            host->addToolBarBreak(area);
            host->addToolBar(area, Strip);
        }
        // The title-only state belongs to floating groups. On docking the pages come back, or the
        // docked group would show an empty frame.
        if (FFloatMinimized) {
            FFloatMinimized = false;
            Pages->show();
        }
        Strip->setVisible(FGroupVisible);
    } else {
        Strip->hide();
    }
    UpdateTabs();
    UpdateToggleGlyph();
}

void TDockTab_::StripButtonClick(TDockPanel_ *Panel)
{
    if (!Panel || Panel->Tab != this)
        return;
    // The page is chosen first, so that a minimized group opens directly on the panel that was
    // clicked.
    Pages->setCurrentWidget(Panel->Sheet);
    if (IsMinimized())
        SetMinimized(false);
    // Refresh goes back to this page, so a click counts there in the same way as the page read
    // from the store.
    SavedPageIndex = Pages->currentIndex();
}

void TDockTab_::ToggleClick()
{
    SetMinimized(!IsMinimized());
}

void TDockTab_::UpdateToggleGlyph()
{
    TDockManager_ *m = Manager();
    if (!ToggleButton || !m)
        return;
    // Also the glyph of a floating group, for which DockedSide gives -1.
    int glyph = dgToLeft;
    switch (DockedSide()) {
    case dsTop: glyph = dgToTop; break;
    case dsBottom: glyph = dgToBottom; break;
    case dsLeft: glyph = dgToLeft; break;
    case dsRight: glyph = dgToRight; break;
    default: break;
    }
    if (IsMinimized()) {
        // Indexed by the glyph number, so the order of the entries has to match the dg constants.
        // A group docked at the left shows the arrow to the left, and the one to the right once it
        // is minimized: the arrow points the way the next click moves it.
        static const int opposite[] = {dgClose, dgToRight, dgToBottom, dgToLeft, dgToTop};
        glyph = opposite[glyph];
    }
    ToggleButton->setIcon(m->Glyphs.Icon(glyph));
    ToggleButton->setData(glyph);
}

void TDockTab_::Refresh()
{
    // A saved index that no longer fits the pages, for instance because a member did not come
    // back, is passed over.
    if (SavedPageIndex >= 0 && SavedPageIndex < Pages->count())
        Pages->setCurrentIndex(SavedPageIndex);
    UpdateTabs();
    UpdateActivePanel();
    // Minimized goes first because the saved Visible is false for a minimized docked group, whose
    // panel is hidden. Looked at alone, it would hide the group together with its strip.
    if (SavedMinimized)
        SetMinimized(true);
    else
        SetGroupVisible(SavedVisible);
}

void TDockTab_::SaveToRegistry(const QString &Key)
{
    TDockManager_ *m = Manager();
    if (!GroupPanel || !m)
        return;
    TRegistry reg;
    if (!reg.OpenKey(Key + QStringLiteral("\\Tabs\\") + QString::number(Number), true))
        return;
    WritePlace(reg, Place);
    reg.WriteBool(QStringLiteral("Minimized"), IsMinimized());
    reg.WriteBool(QStringLiteral("Visible"), !GroupPanel->isHidden());
    // True only if the window really has the group in an area. CurrentDock is then 1 to 4 and
    // otherwise -1; the page index is stored for docked groups alone.
    const bool docked = !IsFloating() && m->Host && m->Host->dockWidgetArea(GroupPanel) != Qt::NoDockWidgetArea;
    reg.WriteBool(QStringLiteral("Docked"), docked);
    reg.WriteInteger(QStringLiteral("CurrentDock"), docked ? DockAreaToCurrentDock(m->Host->dockWidgetArea(GroupPanel)) : -1);
    if (docked)
        reg.WriteInteger(QStringLiteral("PageIndex"), Pages->currentIndex());
}

void TDockTab_::LoadFromRegistry(const QString &Key)
{
    TDockManager_ *m = Manager();
    if (!GroupPanel || !m)
        return;
    TRegistry reg(true);
    if (!reg.OpenKeyReadOnly(Key + QStringLiteral("\\Tabs\\") + QString::number(Number)))
        return;
    const QString where = QStringLiteral("Tabs\\") + QString::number(Number);
    // Loading starts from a floating group, so that a stored floating state needs no further step
    // and docking below starts from a known state.
    if (!IsFloating())
        Undock();
    int dock = -1;
    // Both values are needed, and the number has to stand for an area; failing that, the group
    // stays floating.
    if (ReadDockBool(reg, where, "Docked", false) && ReadDockInteger(reg, where, "CurrentDock", dock)) {
        const Qt::DockWidgetArea area = CurrentDockToArea(dock);
        if (area != Qt::NoDockWidgetArea)
            DockTo(AreaToSide(area));
    }
    const bool withPosition = ReadPlace(reg, where, Place);
    // Comes after docking, since the fields used depend on whether the group floats.
    ApplyPlace(m->Host, GroupPanel, Place, withPosition);
    if (ReadDockBool(reg, where, "Minimized", false)) {
        // The members join later, and AddPanel shows a docked group's panel again. SavedMinimized
        // lets Refresh restore the state once they are in.
        SetMinimized(true);
        SavedMinimized = true;
    }
    ReadDockInteger(reg, where, "PageIndex", SavedPageIndex);
    SavedVisible = ReadDockBool(reg, where, "Visible", true);
}

// ---------------------------------------------------------------------------------------------------------------
// Lists

TDockPanel_ *TDockPanels_::RegisterPanel(int ID, QDockWidget *Control)
{
    if (!Control)
        return nullptr;
    // Registering a widget a second time gives back the panel it has, with its old ID, and does
    // not install the event filter again.
    if (TDockPanel_ *known = FindByControl(Control))
        return known;
    // The list holds pointers to the panels, so the address handed out stays valid when the list
    // grows.
    FItems.push_back(std::make_unique<TDockPanel_>(this, ID, Control));
    Manager->WatchControl(Control);
    return FItems.back().get();
}

TDockPanel_ *TDockPanels_::FindByControl(const QObject *Control) const
{
    if (!Control)
        return nullptr;
    for (const auto &p : FItems)
        if (p->Control == Control)
            return p.get();
    return nullptr;
}

TDockPanel_ *TDockPanels_::FindBySheet(const QWidget *Sheet) const
{
    // Panels outside a group have a null sheet, so a search for null would find the first of them
    // and not answer "none".
    if (!Sheet)
        return nullptr;
    for (const auto &p : FItems)
        if (p->Sheet == Sheet)
            return p.get();
    return nullptr;
}

TDockPanel_ *TDockPanels_::FindByButton(const QAction *Button) const
{
    // As with the sheets, a panel without a strip button would match a null one.
    if (!Button)
        return nullptr;
    for (const auto &p : FItems)
        if (p->Button == Button)
            return p.get();
    return nullptr;
}

int TDockTabs_::IndexOf(const TDockTab_ *Tab) const
{
    // Compares addresses and does not look into Tab, so it may be asked about a group that has
    // been freed. The menu actions rely on this to find out whether their group still exists.
    for (int i = 0; i < Count(); ++i)
        if (FItems.at(size_t(i)).get() == Tab)
            return i;
    return -1;
}

TDockTab_ *TDockTabs_::Add(int Number)
{
    // A negative number asks for a free one. Loading passes the stored number instead, so that
    // panels can find their group by it.
    if (Number < 0) {
        QList<int> taken;
        for (const auto &t : FItems)
            taken << t->Number;
        Number = NextGroupNumber(taken, Count() + 1);
    }
    FItems.push_back(std::make_unique<TDockTab_>(this, Number));
    return FItems.back().get();
}

void TDockTabs_::Remove(TDockTab_ *Tab)
{
    const int index = IndexOf(Tab);
    if (index < 0)
        return;
    // The group leaves the list before it is destroyed, so nothing that runs during its teardown
    // can find it there.
    std::unique_ptr<TDockTab_> tab = std::move(FItems.at(size_t(index)));
    FItems.erase(FItems.begin() + index);
    // A docked group is floated first, which takes it out of the window's dock area and, through
    // DockChanged, hides its strip.
    if (tab->GroupPanel && !tab->IsFloating()) {
        TDockBusy busy(Manager);
        tab->GroupPanel->setFloating(true);
    }
    tab.reset();
}

TDockTab_ *TDockTabs_::FindByNumber(int Number) const
{
    for (const auto &t : FItems)
        if (t->Number == Number)
            return t.get();
    return nullptr;
}

void TDockTabs_::Clear()
{
    // Takes the last group each time; Remove shortens the list by one, which ends the loop.
    while (!FItems.empty())
        Remove(FItems.back().get());
}

// ---------------------------------------------------------------------------------------------------------------
// The manager

TDockManager_::TDockManager_(TImageList *Images, const ComPtr<IMRLanguageManager> &LanguageManager)
    : Panels(std::make_unique<TDockPanels_>(this))
    , Tabs(std::make_unique<TDockTabs_>(this))
    , Images(Images)
    , Glyphs(8, 8)
    , LanguageManager(LanguageManager)
{
    MakeGlyphs();
}

TDockManager_::~TDockManager_()
{
    // Dropped first: freeing the groups hides their members, and this must no longer be reported
    // to the owner of the callback.
    OnPanelVisibleChanged = nullptr;
    LanguageManager.reset();
    // Groups go before panels, because a group's destructor still writes to its member panels.
    Tabs->Clear();
    for (int i = 0; i < Panels->Count(); ++i)
        if (QDockWidget *control = Panels->GetItem(i)->Control)
            control->removeEventFilter(this);
    Panels->Clear();
}

void TDockManager_::MakeGlyphs()
{
    // The images are added in the order of the glyph numbers, so that a number is also the image's
    // index in the list.
    for (int g = dgClose; g <= dgToBottom; ++g) {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        switch (g) {
        case dgClose:
            p.drawLine(1, 1, 6, 6);
            p.drawLine(1, 6, 6, 1);
            break;
        case dgToLeft: p.drawPolygon(QPolygon({QPoint(2, 4), QPoint(5, 1), QPoint(5, 7)})); break;
        case dgToTop: p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(1, 5), QPoint(7, 5)})); break;
        case dgToRight: p.drawPolygon(QPolygon({QPoint(5, 4), QPoint(2, 1), QPoint(2, 7)})); break;
        case dgToBottom: p.drawPolygon(QPolygon({QPoint(4, 5), QPoint(1, 2), QPoint(7, 2)})); break;
        default: break;
        }
        p.end();
        Glyphs.Add(image);
    }
}

void TDockManager_::SetDocks(TImageList *NewImages, QMainWindow *NewHost)
{
    // To be called before groups are created: a group builds its dock widget and strip on the host
    // it finds at that time.
    Images = NewImages;
    Host = NewHost;
    // Tab groups are the manager's: the window does not tab panels on its own.
    if (Host)
        Host->setDockOptions(Host->dockOptions() & ~QMainWindow::AllowTabbedDocks);
}

void TDockManager_::WatchControl(QDockWidget *Control)
{
    Control->installEventFilter(this);
}

void TDockManager_::ControlVisibilityChanged(TDockPanel_ *Panel)
{
    // While a guard is active, changes are left to SyncPanelVisibility, which compares the final
    // states and so does not report something that was changed and changed back.
    if (FBusy)
        return;
    const bool hidden = Panel->Control->isHidden();
    if (hidden == Panel->FLastHidden)
        return;
    // Updated before ShowPanel runs, because the guard in there ends with a comparison of its own
    // and would report the same change a second time.
    Panel->FLastHidden = hidden;
    if (Panel->Tab)
        Panel->Tab->ShowPanel(Panel, !hidden);
    if (OnPanelVisibleChanged)
        OnPanelVisibleChanged(Panel->Control, !hidden);
}

void TDockManager_::SyncPanelVisibility()
{
    for (int i = 0; i < Panels->Count(); ++i) {
        TDockPanel_ *panel = Panels->GetItem(i);
        if (!panel->Control || panel->Control->isHidden() == panel->FLastHidden)
            continue;
        // Set before the callback, so that a handler which shows or hides panels itself does not
        // get this change reported again.
        panel->FLastHidden = panel->Control->isHidden();
        if (OnPanelVisibleChanged)
            OnPanelVisibleChanged(panel->Control, !panel->FLastHidden);
    }
}

bool TDockManager_::eventFilter(QObject *Watched, QEvent *Event)
{
    switch (Event->type()) {
    // These events follow the widget's own show and hide even while its parent is hidden, which
    // matches the hidden flag that IsVisible tests.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        if (TDockPanel_ *panel = Panels->FindByControl(Watched))
            ControlVisibilityChanged(panel);
        break;
    case QEvent::ContextMenu:
        if (auto *dock = qobject_cast<QDockWidget *>(Watched))
            return ShowContextMenu(dock, static_cast<QContextMenuEvent *>(Event));
        break;
    case QEvent::Resize:
        for (int i = 0; i < Tabs->Count(); ++i) {
            TDockTab_ *tab = Tabs->GetItem(i);
            // Keeps the height a floating group will return to up to date while the user resizes
            // it. Sizes taken in the title-only state are left out.
            if (tab->GroupPanel == Watched && tab->IsFloating() && !tab->FFloatMinimized
                && tab->GroupPanel->height() != Tabs->MinimizedHeight)
                tab->RestoreHeight = tab->GroupPanel->height();
        }
        break;
    default: break;
    }
    return QObject::eventFilter(Watched, Event);
}

bool TDockManager_::ShowContextMenu(QDockWidget *Dock, QContextMenuEvent *Event)
{
    // A request from the keyboard counts wherever it comes from. One from the mouse counts only
    // outside the visible content, on title or frame, so that the content can have its own menu.
    bool onFrame = Event->reason() == QContextMenuEvent::Keyboard;
    if (!onFrame) {
        const QWidget *content = Dock->widget();
        onFrame = !content || !content->isVisible() || !content->geometry().contains(Event->pos());
    }
    if (!onFrame)
        return false;
    QMenu *menu = nullptr;
    if (TDockPanel_ *panel = Panels->FindByControl(Dock)) {
        if (panel->Tab)
            return false; // a member has no caption of its own
        // A panel keeps its last menu because popup returns at once and the menu has to outlive
        // this call. The previous one is deleted later, as it may still be closing.
        if (panel->Menu)
            panel->Menu->deleteLater();
        panel->Menu = menu = new QMenu;
        BuildPanelMenu(panel, menu);
    } else {
        for (int i = 0; i < Tabs->Count(); ++i) {
            TDockTab_ *tab = Tabs->GetItem(i);
            if (tab->GroupPanel != Dock)
                continue;
            if (tab->Menu)
                tab->Menu->deleteLater();
            tab->Menu = menu = new QMenu;
            BuildGroupMenu(tab, menu);
        }
    }
    // The widget is neither a registered panel nor a group, so the event goes on its usual way.
    if (!menu)
        return false;
    menu->popup(Event->globalPos());
    Event->accept();
    return true;
}

QString TDockManager_::MenuText(const QString &Key) const
{
    // Without a language manager the English texts below are used; a key that is not among them is
    // shown as it is.
    if (LanguageManager)
        return LanguageManager->getText(Key);
    static const QList<QPair<QString, QString>> fallback = {
        {QStringLiteral("miDockClose"), QStringLiteral("Close")},
        {QStringLiteral("miDockUndock"), QStringLiteral("Undock")},
        {QStringLiteral("miDockToTab"), QStringLiteral("Dock to tab")},
        {QStringLiteral("miDockToNewTab"), QStringLiteral("Dock to new tab")},
        {QStringLiteral("miDockMinimize"), QStringLiteral("Minimize")},
        {QStringLiteral("miDockRestore"), QStringLiteral("Restore")},
        {QStringLiteral("miDockDocking"), QStringLiteral("Docking")},
        {QStringLiteral("miDockToBottom"), QStringLiteral("Bottom")},
        {QStringLiteral("miDockToLeft"), QStringLiteral("Left")},
        {QStringLiteral("miDockToRight"), QStringLiteral("Right")},
        {QStringLiteral("miDockToTop"), QStringLiteral("Top")},
    };
    for (const auto &entry : fallback)
        if (entry.first == Key)
            return entry.second;
    return Key;
}

namespace {
QAction *AddMenuItem(QMenu *Menu, const QString &Name, const QString &Text)
{
    QAction *item = Menu->addAction(Text);
    item->setObjectName(Name);
    return item;
}
} // namespace

void TDockManager_::BuildPanelMenu(TDockPanel_ *Panel, QMenu *Menu)
{
    if (!Menu)
        return;
    Menu->clear();
    if (!Panel)
        return;
    QPointer<TDockManager_> self(this);
    QAction *close = AddMenuItem(Menu, QStringLiteral("miDockClose"), MenuText(QStringLiteral("miDockClose")));
    connect(close, &QAction::triggered, this, [Panel] { Panel->SetVisible(false); });
    Menu->addSeparator();
    // A member offers just Close and Undock; moving to another group is for panels on their own.
    if (Panel->Tab) {
        QAction *undock = AddMenuItem(Menu, QStringLiteral("miDockUndock"), MenuText(QStringLiteral("miDockUndock")));
        connect(undock, &QAction::triggered, this, [Panel] { Panel->Undock(); });
        return;
    }
    // The group may be gone by the time the entry is clicked, so the action looks it up in the
    // list before using it.
    const auto moveTo = [this, Panel](TDockTab_ *Tab) {
        if (Tabs->IndexOf(Tab) >= 0)
            Panel->MoveToTab(Tab);
    };
    // A single group becomes a plain entry. Several become a submenu with their captions, and with
    // none there is only the entry for a new tab.
    if (Tabs->Count() == 1) {
        TDockTab_ *tab = Tabs->GetItem(0);
        QAction *item = AddMenuItem(Menu, QStringLiteral("miDockToTab"), MenuText(QStringLiteral("miDockToTab")));
        connect(item, &QAction::triggered, this, [moveTo, tab] { moveTo(tab); });
    } else if (Tabs->Count() > 1) {
        QMenu *sub = Menu->addMenu(MenuText(QStringLiteral("miDockToTab")));
        sub->setObjectName(QStringLiteral("miDockToTab"));
        sub->menuAction()->setObjectName(QStringLiteral("miDockToTab"));
        for (int i = 0; i < Tabs->Count(); ++i) {
            TDockTab_ *tab = Tabs->GetItem(i);
            QAction *item = sub->addAction(tab->Caption());
            item->setObjectName(QStringLiteral("miDockToTab%1").arg(tab->Number));
            connect(item, &QAction::triggered, this, [moveTo, tab] { moveTo(tab); });
        }
    }
    QAction *newTab = AddMenuItem(Menu, QStringLiteral("miDockToNewTab"), MenuText(QStringLiteral("miDockToNewTab")));
    connect(newTab, &QAction::triggered, this, [this, Panel] { DockToNewTab(Panel); });
}

void TDockManager_::BuildGroupMenu(TDockTab_ *Tab, QMenu *Menu)
{
    if (!Menu)
        return;
    Menu->clear();
    if (!Tab)
        return;
    // Guards the actions below against a group that was freed while its menu stayed open.
    const auto valid = [this](TDockTab_ *T) { return Tabs->IndexOf(T) >= 0; };
    const bool minimized = Tab->IsMinimized();
    const QString minKey = minimized ? QStringLiteral("miDockRestore") : QStringLiteral("miDockMinimize");
    Tab->MinimizeItem = AddMenuItem(Menu, minKey, minimized ? MenuText(QStringLiteral("miDockRestore"))
                                                            : MenuText(QStringLiteral("miDockMinimize")));
    // The state at the time of building is captured, so the entry does what its text says even if
    // the group has changed in the meantime.
    connect(Tab->MinimizeItem, &QAction::triggered, this, [valid, Tab, minimized] {
        if (valid(Tab))
            Tab->SetMinimized(!minimized);
    });
    Menu->addSeparator();
    Tab->UndockItem = AddMenuItem(Menu, QStringLiteral("miDockUndock"), MenuText(QStringLiteral("miDockUndock")));
    Tab->UndockItem->setEnabled(!Tab->IsFloating());
    connect(Tab->UndockItem, &QAction::triggered, this, [valid, Tab] {
        if (valid(Tab))
            Tab->Undock();
    });
    QMenu *docking = Menu->addMenu(MenuText(QStringLiteral("miDockDocking")));
    docking->setObjectName(QStringLiteral("miDockDocking"));
    docking->menuAction()->setObjectName(QStringLiteral("miDockDocking"));
    const int side = Tab->DockedSide();
    const auto addSide = [&](const QString &Key, int Side) {
        QAction *item = AddMenuItem(docking, Key, MenuText(Key));
        // For a docked group the side it is on is greyed out; a floating one can go to any of the
        // four.
        item->setEnabled(Tab->IsFloating() || Side != side);
        connect(item, &QAction::triggered, this, [valid, Tab, Side] {
            if (valid(Tab))
                Tab->DockTo(Side);
        });
        return item;
    };
    Tab->BottomItem = addSide(QStringLiteral("miDockToBottom"), dsBottom);
    Tab->LeftItem = addSide(QStringLiteral("miDockToLeft"), dsLeft);
    Tab->RightItem = addSide(QStringLiteral("miDockToRight"), dsRight);
    Tab->TopItem = addSide(QStringLiteral("miDockToTop"), dsTop);
    if (TDockPanel_ *active = Tab->ActivePanel()) {
        Menu->addSeparator();
        QAction *label = Menu->addAction(active->GetCaption());
        label->setObjectName(QStringLiteral("ActivePanelCaption"));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setEnabled(false);
        Menu->addSeparator();
        // The entries are built in a temporary menu, because BuildPanelMenu clears the menu it is
        // given. They are then moved over with a new parent, or they would be deleted with the
        // temporary menu. The active panel is a member, so these are Close, a separator and
        // Undock.
        QMenu panelMenu;
        BuildPanelMenu(active, &panelMenu);
        for (QAction *item : panelMenu.actions()) {
            panelMenu.removeAction(item);
            item->setParent(Menu);
            Menu->addAction(item);
        }
    }
}

TDockTab_ *TDockManager_::DockToNewTab(TDockPanel_ *Panel)
{
    if (!Panel)
        return nullptr;
    TDockTab_ *tab = Tabs->Add();
    // The new group is still hidden here; it gets its side first and is shown by AddPanel
    // afterwards.
    tab->DockLeft();
    tab->AddPanel(Panel);
    return tab;
}

void TDockManager_::OpenPanel(QDockWidget *Control)
{
    if (TDockPanel_ *panel = Panels->FindByControl(Control))
        panel->SetVisible(true);
}

void TDockManager_::HidePanel(QDockWidget *Control)
{
    if (TDockPanel_ *panel = Panels->FindByControl(Control))
        panel->SetVisible(false);
}

void TDockManager_::TogglePanel(int Mode, QDockWidget *Control)
{
    TDockPanel_ *panel = Panels->FindByControl(Control);
    if (!panel)
        return;
    // Mode 0 switches the panel's visible flag. Mode 1 works by what the user sees: a panel in
    // view has its group minimized, or is hidden if it has none, while one out of view is brought
    // to the front. Other modes change nothing.
    if (Mode == 0) {
        panel->SetVisible(!panel->IsVisible());
    } else if (Mode == 1) {
        if (IsPanelShowing(Control)) {
            if (panel->Tab)
                panel->Tab->SetMinimized(true);
            else
                panel->SetVisible(false);
        } else {
            panel->SetVisible(true);
            // A panel can be visible by its flag and still be out of sight, so the group is shown,
            // the page chosen and the minimized state ended, in this order.
            if (TDockTab_ *tab = panel->Tab) {
                tab->SetGroupVisible(true);
                tab->ActivatePanel(panel);
                if (tab->IsMinimized())
                    tab->SetMinimized(false);
            }
        }
    } else {
        return;
    }
    panel->SetCaption(panel->GetCaption());
}

bool TDockManager_::IsPanelShowing(QDockWidget *Control) const
{
    const TDockPanel_ *panel = Panels->FindByControl(Control);
    if (!panel || !panel->IsVisible())
        return false;
    if (!panel->Tab)
        return true;
    // A member is in view if its group is shown and not minimized and the panel is the active one;
    // its own flag alone does not tell.
    return panel->Tab->IsGroupVisible() && !panel->Tab->IsMinimized() && panel->Tab->ActivePanel() == panel;
}

void TDockManager_::SetPanelCaption(QDockWidget *Control, const QString &Caption)
{
    if (TDockPanel_ *panel = Panels->FindByControl(Control))
        panel->SetCaption(Caption);
    else if (Control)
        Control->setWindowTitle(Caption);
}

// ---------------------------------------------------------------------------------------------------------------
// Layout

void TDockManager_::CapturePlaces()
{
    // Pairs a widget with the place that belongs to it. Members are left out, since the place of
    // their group stands for them.
    QList<QPair<QDockWidget *, TDockPlace *>> docks;
    for (int i = 0; i < Panels->Count(); ++i) {
        TDockPanel_ *panel = Panels->GetItem(i);
        if (panel->Control && !panel->Tab)
            docks.append({panel->Control, &panel->Place});
    }
    for (int i = 0; i < Tabs->Count(); ++i) {
        TDockTab_ *tab = Tabs->GetItem(i);
        if (tab->GroupPanel)
            docks.append({tab->GroupPanel, &tab->Place});
    }
    for (const auto &d : docks)
        CapturePlace(Host, d.first, *d.second);
    // A floating group shown as its title keeps the size it comes back to.
    for (int i = 0; i < Tabs->Count(); ++i) {
        TDockTab_ *tab = Tabs->GetItem(i);
        if (!tab->GroupPanel || !tab->IsFloating() || !tab->IsMinimized())
            continue;
        // CapturePlace has just stored the title-only size; the sizes remembered on minimizing
        // replace it, or the group would come back as a bare title in the next session.
        if (tab->RestoreWidth > 0)
            tab->Place.FloatingWidth = tab->Place.UndockWidth = tab->RestoreWidth;
        if (tab->RestoreHeight > 0)
            tab->Place.FloatingHeight = tab->Place.UndockHeight = tab->RestoreHeight;
    }
    // Rows and positions are read from the geometry, which means something only while the window
    // is on screen. Otherwise the earlier values stay.
    if (!Host || !Host->isVisible())
        return;
    for (const Qt::DockWidgetArea area : {Qt::LeftDockWidgetArea, Qt::TopDockWidgetArea, Qt::RightDockWidgetArea,
                                          Qt::BottomDockWidgetArea}) {
        const bool side = IsSideArea(area);
        // Holds the distinct starting edges in ascending order; the index of an edge is the row
        // number. In the left area, docks at x 0, y 0, at x 0, y 300 and at x 200, y 0 give the
        // rows 0, 0 and 1.
        std::set<int> lines;
        int start = INT_MAX;
        QList<QPair<QDockWidget *, TDockPlace *>> inArea;
        for (const auto &d : docks) {
            if (d.first->isFloating() || !d.first->isVisible() || Host->dockWidgetArea(d.first) != area)
                continue;
            const QRect r = d.first->geometry();
            inArea.append(d);
            lines.insert(side ? r.x() : r.y());
            start = qMin(start, side ? r.y() : r.x());
        }
        const std::vector<int> rows(lines.begin(), lines.end());
        for (const auto &d : inArea) {
            const QRect r = d.first->geometry();
            d.second->DockRow = int(std::find(rows.begin(), rows.end(), side ? r.x() : r.y()) - rows.begin());
            // Counted from the first dock in the area, so a tool bar or title above does not enter
            // the stored number. In the example the positions are 0, 300 and 0.
            d.second->DockPos = (side ? r.y() : r.x()) - start;
        }
    }
}

void TDockManager_::ArrangeDocked()
{
    if (!Host)
        return;
    QList<QPair<QDockWidget *, TDockPlace *>> docks;
    for (int i = 0; i < Panels->Count(); ++i) {
        TDockPanel_ *panel = Panels->GetItem(i);
        if (panel->Control && !panel->Tab)
            docks.append({panel->Control, &panel->Place});
    }
    for (int i = 0; i < Tabs->Count(); ++i) {
        TDockTab_ *tab = Tabs->GetItem(i);
        if (tab->GroupPanel)
            docks.append({tab->GroupPanel, &tab->Place});
    }
    // Moving docks about hides and shows them; with the guard on, only a lasting difference is
    // reported.
    TDockBusy busy(this);
    for (const Qt::DockWidgetArea area : {Qt::LeftDockWidgetArea, Qt::TopDockWidgetArea, Qt::RightDockWidgetArea,
                                          Qt::BottomDockWidgetArea}) {
        const Qt::Orientation along = IsSideArea(area) ? Qt::Vertical : Qt::Horizontal;
        const Qt::Orientation across = along == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
        QList<QPair<QDockWidget *, TDockPlace *>> inArea;
        QList<TDockOrderEntry> entries;
        for (const auto &d : docks) {
            if (d.first->isFloating() || d.first->parentWidget() != Host || Host->dockWidgetArea(d.first) != area)
                continue;
            inArea.append(d);
            // Appended in step with inArea, so that the indexes DockOrder gives back fit both
            // lists.
            entries.append({d.second->DockRow, d.second->DockPos});
        }
        QDockWidget *previous = nullptr;
        QDockWidget *firstOfRow = nullptr;
        int row = 0;
        for (const int i : DockOrder(entries)) {
            QDockWidget *dock = inArea.at(i).first;
            const bool hidden = dock->isHidden();
            const int r = inArea.at(i).second->DockRow;
            // The area is rebuilt in sorted order: the first dock is added, one of the same row is
            // split off its predecessor along the area, and one of a new row is split off the
            // first dock of the row before, across it. With rows 0, 0 and 1 at the left, the
            // second lands below the first and the third beside the first.
            if (!previous) {
                Host->addDockWidget(area, dock, along);
                firstOfRow = dock;
            } else if (r == row) {
                Host->splitDockWidget(previous, dock, along);
            } else {
                Host->splitDockWidget(firstOfRow, dock, across);
                firstOfRow = dock;
            }
            dock->setVisible(!hidden);
            previous = dock;
            row = r;
        }
        // Sizes are applied once the docks of the area are in their rows, since a later split
        // would change them again. The position is left out because no floating widget gets this
        // far.
        for (const auto &d : inArea)
            ApplyPlace(Host, d.first, *d.second, false);
    }
}

void TDockManager_::SaveLayout(HKEY, const QString &Key)
{
    try {
        // Has to come first, as saving a panel or a group writes the Place that is filled here.
        CapturePlaces();
        for (int i = 0; i < Panels->Count(); ++i)
            Panels->GetItem(i)->SaveToRegistry(Key);
        {
            TRegistry reg;
            if (reg.OpenKey(Key + QStringLiteral("\\Tabs"), true)) {
                // The key lists the groups by index: two groups numbered 0 and 3 give Count 2,
                // value 0 holding 0 and value 1 holding 3. Their details lie in subkeys named by
                // the group number.
                reg.WriteInteger(QStringLiteral("Count"), Tabs->Count());
                for (int i = 0; i < Tabs->Count(); ++i)
                    reg.WriteInteger(QString::number(i), Tabs->GetItem(i)->Number);
            }
        }
        for (int i = 0; i < Tabs->Count(); ++i)
            Tabs->GetItem(i)->SaveToRegistry(Key);
    } catch (const std::exception &) {
        // A layout that cannot be stored is left as it was; registry errors of the layout are swallowed, as is any
        // partial layout.
    }
}

bool TDockManager_::LoadLayout(HKEY, const QString &Key)
{
    bool existed = false;
    try {
        // Tests whether there is a layout before anything is changed; when the key is missing or
        // cannot be opened, the answer is false and the present arrangement stays.
        TRegistry reg(true);
        existed = reg.OpenKeyReadOnly(Key);
    } catch (const std::exception &) {
        return false;
    }
    if (!existed)
        return false;
    DockUnreadable().clear();
    // Groups.
    try {
        TRegistry reg(true);
        int count = 0;
        if (reg.OpenKeyReadOnly(Key + QStringLiteral("\\Tabs")) && ReadDockInteger(reg, QStringLiteral("Tabs"), "Count", count)) {
            // The groups are the numbered values below the count that are there: a damaged count (a huge number)
            // costs no more than the values the key holds.
            std::vector<int> present;
            for (const QString &valueName : reg.GetValueNames()) {
                bool isNumber = false;
                const int i = valueName.toInt(&isNumber);
                // Comparing with the number's own text lets through just the names SaveLayout
                // writes: "1" is taken, "01" and "+1" are not, so one index cannot turn up twice.
                if (isNumber && i >= 0 && i < count && valueName == QString::number(i))
                    present.push_back(i);
            }
            // Restores the groups by index, not in the order the registry lists the names, where
            // 10 may come before 2.
            std::sort(present.begin(), present.end());
            for (const int i : present) {
                try {
                    const QString name = QString::number(i);
                    int number = -1;
                    ReadDockInteger(reg, QStringLiteral("Tabs"), name.toLatin1().constData(), number);
                    // A number that is missing, negative or already in use is passed over; panels
                    // look for their group by number, so two groups must not share one.
                    if (number < 0 || Tabs->FindByNumber(number))
                        continue;
                    Tabs->Add(number)->LoadFromRegistry(Key);
                } catch (const std::exception &) {
                    // A group that cannot be read back is left out; registry errors of the layout are swallowed and
                    // what was read is applied.
                }
            }
        }
    } catch (const std::exception &) {
        // Registry errors of the layout are swallowed: the groups read so far are applied.
    }
    // Panels.
    int restored = 0;
    // Runs after the groups are there, because a member joins its group by number right here.
    for (int i = 0; i < Panels->Count(); ++i) {
        try {
            restored += Panels->GetItem(i)->LoadFromRegistry(Key) ? 1 : 0;
        } catch (const std::exception &) {
            // A panel whose placement cannot be read stays where the form put it; registry errors of the layout are
            // swallowed.
        }
    }
    if (!DockUnreadable().isEmpty()) {
        PlatformLog(48, QStringLiteral("DockManager"),
                    QStringLiteral("LoadLayout - stored values that are no numbers, defaults kept: ")
                        + DockUnreadable().join(QStringLiteral(", ")));
        DockUnreadable().clear();
    }
    // A store of which no panel's place can be read is no layout: the default arrangement is made.
    if (restored == 0 && Panels->Count() > 0) {
        // The groups created above are removed again before false is answered, so the default
        // arrangement starts without them.
        Tabs->Clear();
        return false;
    }
    // A group none of whose members came back is of no use.
    for (int i = Tabs->Count() - 1; i >= 0; --i)
        if (Tabs->GetItem(i)->PanelCount() == 0)
            Tabs->Remove(Tabs->GetItem(i));
    // Done last: the rows can be rebuilt only when it is settled which panels stand alone and
    // which groups remain.
    ArrangeDocked();
    return true;
}

void TDockManager_::KeepFloatingAbove()
{
    if (!Host)
        return;
    // Members are left out here, because they have no window of their own; the group's window is
    // handled by the second loop.
    for (int i = 0; i < Panels->Count(); ++i)
        if (QDockWidget *control = Panels->GetItem(i)->Control; control && !Panels->GetItem(i)->Tab && control->isFloating())
            KeepAboveMainWindow(control, Host);
    for (int i = 0; i < Tabs->Count(); ++i)
        if (QDockWidget *group = Tabs->GetItem(i)->GroupPanel; group && group->isFloating())
            KeepAboveMainWindow(group, Host);
}

void TDockManager_::RefreshPanels()
{
    // Panels go before groups: showing a member shows its group too, and the groups then set their
    // saved page and their hidden or minimized state over that.
    for (int i = 0; i < Panels->Count(); ++i)
        Panels->GetItem(i)->Refresh();
    for (int i = 0; i < Tabs->Count(); ++i)
        Tabs->GetItem(i)->Refresh();
}

// ---------------------------------------------------------------------------------------------------------------
// Placement of single panels

namespace {
struct TPanelPos {
    // Width, Height, Left and Top are what the widget has at the moment; the Float values are
    // those it has when floating and are kept apart, so that a docked panel does not lose them.
    int Width = 0, Height = 0, DockPos = 0, DockRow = 0, FloatWidth = 0, FloatHeight = 0, Left = 0, Top = 0,
        FloatLeft = 0, FloatTop = 0;
    bool Visible = true;
};

// The order is shared by three places: this list, PanelPosField, and the bit numbers that
// ApplyPanelPos tests, where 2 is DockPos and 8 is FloatLeft. The save and load loops count ten
// entries.
const char *const PanelPosNames[] = {"Width", "Height", "DockPos", "DockRow", "FloatWidth", "FloatHeight",
                                     "Left", "Top", "FloatLeft", "FloatTop"};

int *PanelPosField(TPanelPos &P, int Index)
{
    // Gives the field that belongs to the name at the same index, so one loop can read or write
    // the ten numbers. Index has to lie between 0 and 9.
    int *fields[] = {&P.Width, &P.Height, &P.DockPos, &P.DockRow, &P.FloatWidth, &P.FloatHeight,
                     &P.Left, &P.Top, &P.FloatLeft, &P.FloatTop};
    return fields[Index];
}

QMainWindow *MainWindowOf(QDockWidget *Panel)
{
    // A floating dock widget still has the main window as its parent, so this works in both
    // states. It is null for a panel placed in some other widget, such as a group's sheet.
    return qobject_cast<QMainWindow *>(Panel->parentWidget());
}

// The place as the panel has it now; the values that only apply in another state are kept with the panel.
TPanelPos ReadPanelPos(QDockWidget *Panel)
{
    TPanelPos p;
    p.Width = Panel->width();
    p.Height = Panel->height();
    // A docked panel that stayed hidden since its place was read was never laid out: its size is the one read.
    if (Panel->isHidden()) {
        if (const QVariant w = Panel->property("HiddenWidth"); w.isValid())
            p.Width = w.toInt();
        if (const QVariant h = Panel->property("HiddenHeight"); h.isValid())
            p.Height = h.toInt();
    } else {
        // Once the panel is shown its real size counts, so the remembered one is dropped.
        Panel->setProperty("HiddenWidth", QVariant());
        Panel->setProperty("HiddenHeight", QVariant());
    }
    p.Left = Panel->x();
    p.Top = Panel->y();
    p.Visible = !Panel->isHidden();
    // A property that was never set reads as 0.
    p.DockPos = Panel->property("DockPos").toInt();
    p.DockRow = Panel->property("DockRow").toInt();
    if (Panel->isFloating()) {
        p.FloatWidth = Panel->width();
        p.FloatHeight = Panel->height();
        p.FloatLeft = Panel->x();
        p.FloatTop = Panel->y();
    } else {
        p.FloatWidth = Panel->property("FloatWidth").toInt();
        p.FloatHeight = Panel->property("FloatHeight").toInt();
        p.FloatLeft = Panel->property("FloatLeft").toInt();
        p.FloatTop = Panel->property("FloatTop").toInt();
        if (QMainWindow *host = MainWindowOf(Panel)) {
            const Qt::DockWidgetArea area = host->dockWidgetArea(Panel);
            // For a docked panel the position comes from where it really lies: the y at the left
            // or right, the x at the top or bottom. DockRow keeps the value last read.
            if (area != Qt::NoDockWidgetArea)
                p.DockPos = IsSideArea(area) ? Panel->y() : Panel->x();
        }
    }
    return p;
}

// Present: a bit per field of PanelPosNames; FloatLeft and FloatTop only together.
void ApplyPanelPos(QDockWidget *Panel, const TPanelPos &P, unsigned Present)
{
    // A field whose bit is missing holds just its initial 0, so it has to be tested here before
    // use; otherwise an absent value would overwrite a good one.
    const auto has = [Present](int Index) { return (Present & (1u << Index)) != 0; };
    if (has(2))
        Panel->setProperty("DockPos", P.DockPos);
    if (has(3))
        Panel->setProperty("DockRow", P.DockRow);
    if (has(4))
        Panel->setProperty("FloatWidth", P.FloatWidth);
    if (has(5))
        Panel->setProperty("FloatHeight", P.FloatHeight);
    // Half a position is not used: with FloatLeft alone, the panel keeps its present position and
    // the properties stay unchanged.
    const bool floatPos = has(8) && has(9);
    if (floatPos) {
        Panel->setProperty("FloatLeft", P.FloatLeft);
        Panel->setProperty("FloatTop", P.FloatTop);
    }
    // The properties above are kept in either state; only a floating panel uses the floating size
    // and position at once.
    if (Panel->isFloating()) {
        const int w = has(4) ? P.FloatWidth : Panel->width();
        const int h = has(5) ? P.FloatHeight : Panel->height();
        PlaceWindowOnScreens(Panel, floatPos ? QPoint(P.FloatLeft, P.FloatTop) : Panel->pos(),
                             w > 0 && h > 0 ? QSize(w, h) : Panel->size(), Panel->minimumSizeHint());
    } else {
        QMainWindow *host = MainWindowOf(Panel);
        const Qt::DockWidgetArea area = host ? host->dockWidgetArea(Panel) : Qt::NoDockWidgetArea;
        if (area != Qt::NoDockWidgetArea) {
            if (has(0) && P.Width > 0)
                host->resizeDocks({Panel}, {P.Width}, Qt::Horizontal);
            if (has(1) && P.Height > 0)
                host->resizeDocks({Panel}, {P.Height}, Qt::Vertical);

        } else {
            // A panel in no dock area is placed like an ordinary widget; a coordinate or size that
            // was not read keeps its current value.
            if (has(6) || has(7))
                Panel->move(has(6) ? P.Left : Panel->x(), has(7) ? P.Top : Panel->y());
            if ((has(0) || has(1)))
                Panel->resize(has(0) ? P.Width : Panel->width(), has(1) ? P.Height : Panel->height());
        }
        // A hidden docked panel is not laid out: the size read is kept for the next save while it stays hidden.
        Panel->setProperty("HiddenWidth", has(0) && !P.Visible ? QVariant(P.Width) : QVariant());
        Panel->setProperty("HiddenHeight", has(1) && !P.Visible ? QVariant(P.Height) : QVariant());
    }
    // Comes last, so that the panel has its size and position before it appears.
    Panel->setVisible(P.Visible);
}
} // namespace

void SavePanelPosToXML(const TXmlOut &Element, QDockWidget *Panel)
{
    if (Element.isNull() || !Panel)
        return;
    TPanelPos p = ReadPanelPos(Panel);
    for (int i = 0; i < 10; ++i)
        Element.setAttribute(QLatin1String(PanelPosNames[i]), QString::number(*PanelPosField(p, i)));
    Element.setAttribute(QStringLiteral("Visible"), p.Visible ? QStringLiteral("1") : QStringLiteral("0"));
}

void LoadPanelPosFromXML(const QDomElement &Element, QDockWidget *Panel)
{
    if (Element.isNull() || !Panel)
        return;
    TPanelPos p;
    unsigned present = 0;
    for (int i = 0; i < 10; ++i) {
        const QString text = Element.attribute(QLatin1String(PanelPosNames[i]));
        // A missing attribute and an empty one are treated alike: the bit stays unset and the
        // panel keeps what it has.
        if (text.isEmpty())
            continue;
        try {
            *PanelPosField(p, i) = TextToInt(text);
            // Reached only if the conversion succeeded. When it raises, the bit stays clear and
            // ApplyPanelPos passes over the field.
            present |= 1u << i;
        } catch (const EConvertError &) {
            // An attribute that is no number is skipped; the others still apply.
        }
    }
    // Anything but "0" shows the panel, a missing attribute too. Loading from the registry
    // differs: there a missing value leaves the visibility as it is.
    p.Visible = Element.attribute(QStringLiteral("Visible")) != QLatin1String("0");
    ApplyPanelPos(Panel, p, present);
}

void SavePanelPosToRegistry(const QString &Key, QDockWidget *Panel)
{
    if (!Panel)
        return;
    TRegistry reg;
    if (!reg.OpenKey(Key, true))
        return;
    TPanelPos p = ReadPanelPos(Panel);
    for (int i = 0; i < 10; ++i)
        reg.WriteInteger(QLatin1String(PanelPosNames[i]), *PanelPosField(p, i));
    reg.WriteBool(QStringLiteral("Visible"), p.Visible);
}

void LoadPanelPosFromRegistry(const QString &Key, QDockWidget *Panel)
{
    if (!Panel)
        return;
    TRegistry reg(true);
    if (!reg.OpenKeyReadOnly(Key))
        return;
    TPanelPos p;
    // Starts from the panel's present state, so that a store without a readable Visible neither
    // shows nor hides it.
    p.Visible = !Panel->isHidden();
    unsigned present = 0;
    QStringList unreadable;
    for (int i = 0; i < 10; ++i)
        if (ReadStoredInteger(reg, QLatin1String(PanelPosNames[i]), *PanelPosField(p, i), &unreadable))
            present |= 1u << i;
    int visible = p.Visible ? 1 : 0;
    if (ReadStoredInteger(reg, QStringLiteral("Visible"), visible, &unreadable))
        p.Visible = visible != 0;
    if (!unreadable.isEmpty())
        PlatformLog(48, QStringLiteral("DockManager"),
                    QStringLiteral("%1 - stored values that are no numbers, defaults kept: %2")
                        .arg(Key, unreadable.join(QStringLiteral(", "))));
    ApplyPanelPos(Panel, p, present);
}
