/*
 * Builds toolbars from XML, places them on the docks of a main window or as floating windows, and
 * stores and restores that layout. Each managed toolbar has a TToolBarItem that records where it
 * belongs; loading and docking change the records first, and ApplyLayout then moves the widgets to
 * match. CaptureLayout goes the opposite way and has to run before saving, so that toolbars the
 * user dragged are recorded. New toolbars wait in pending lists until DockNewToolbars can lay them
 * out together. Clicks pass through DispatchClick, which picks the callback from a property on the
 * item.
 */
#include "foundation/uToolBars.h"

#include "foundation/uActions.h"
#include "foundation/uConvertTools.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uImages.h"
#include "foundation/uPopupMenus.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <map>
#include <set>

namespace {
// These dynamic properties carry state on the Qt objects themselves: which callback a click goes
// to, whether the click is connected already, the check group, and the button that belongs to a
// popup menu.
const char *const PropClickHandler = "ToolBarsClick"; // 1 item click, 2 auto-change click
const char *const PropWired = "ToolBarsWired";
const char *const PropGroupIndex = "GroupIndex";
const char *const PropAutoChangeButton = "AutoChangeButton";

// The values start at 1 because an unset property reads as 0, which DispatchClick ignores.
enum : int { chItemClick = 1, chAutoChange = 2 };

bool BeginsWithDigit(const QString &Text)
{
    return !Text.isEmpty() && Text.at(0).isDigit();
}

// An integer attribute or registry text; false when it is no number.
bool TryInt(const QString &Text, int &Value)
{
    // Value is written only after a successful conversion, so a caller can pass a field directly
    // and the field keeps its content when the text is no number.
    qint32 v = 0;
    if (!TryStrToInt(Text.trimmed(), v))
        return false;
    Value = v;
    return true;
}

bool HasButtons(const QToolBar *Toolbar)
{
    for (const QAction *a : Toolbar->actions())
        if (!a->isSeparator())
            return true;
    return false;
}

// Suppresses the tooltips of the managed toolbars while the manager's hints are off.
class TToolBarHintFilter : public QObject {
public:
    explicit TToolBarHintFilter(const TToolBars *Owner)
        : FOwner(Owner)
    {
    }

    // Covers the toolbar and the descendants it has now, at any depth; widgets added later are
    // picked up through ChildAdded in eventFilter.
    void Watch(QWidget *Widget)
    {
        Widget->installEventFilter(this);
        for (QWidget *child : Widget->findChildren<QWidget *>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // A new child gets the filter itself, so the children it receives later are reported here
        // too. It may still be under construction at this point, hence the reliance on nothing
        // beyond its being a widget.
        if (Event->type() == QEvent::ChildAdded) {
            auto *child = static_cast<QChildEvent *>(Event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
        } else if (Event->type() == QEvent::ToolTip && !FOwner->ShowHint()) {
            // Returning true ends the handling of the event, so the tooltip does not appear. The
            // owner is asked each time, so a change of the hint setting takes effect at once.
            return true;
        }
        return false;
    }

private:
    const TToolBars *FOwner;
};
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Tool docks

QString ToolDockName(int Dock)
{
    switch (Dock) {
    case tdTop: return QStringLiteral("TopToolDock");
    case tdLeft: return QStringLiteral("LeftToolDock");
    case tdRight: return QStringLiteral("RightToolDock");
    case tdBottom: return QStringLiteral("BottomToolDock");
    default: return QString();
    }
}

int ToolDockByName(const QString &Name)
{
    // Relies on the four docks having consecutive numbers from tdTop to tdBottom, as the other
    // loops over the docks do. Empty or unknown text matches no dock and gives tdNone.
    for (int d = tdTop; d <= tdBottom; ++d)
        if (Name.compare(ToolDockName(d), Qt::CaseInsensitive) == 0)
            return d;
    return tdNone;
}

bool ToolDockIsVertical(int Dock)
{
    return Dock == tdLeft || Dock == tdRight;
}

int ToolDockArea(int Dock)
{
    switch (Dock) {
    case tdTop: return Qt::TopToolBarArea;
    case tdLeft: return Qt::LeftToolBarArea;
    case tdRight: return Qt::RightToolBarArea;
    case tdBottom: return Qt::BottomToolBarArea;
    default: return Qt::NoToolBarArea;
    }
}

int ToolDockOfArea(int Area)
{
    switch (Area) {
    case Qt::TopToolBarArea: return tdTop;
    case Qt::LeftToolBarArea: return tdLeft;
    case Qt::RightToolBarArea: return tdRight;
    case Qt::BottomToolBarArea: return tdBottom;
    default: return tdNone;
    }
}

bool ToolDockAllowed(int Dock, int DockableSides)
{
    // The bit order is top, bottom, left, right, which is not the order the docks are listed in
    // elsewhere. A mask of 5, for example, is 1 + 4 and allows the top and the left side.
    switch (Dock) {
    case tdTop: return DockableSides & 1;
    case tdBottom: return DockableSides & 2;
    case tdLeft: return DockableSides & 4;
    case tdRight: return DockableSides & 8;
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Placement arithmetic

QList<TDockRowPlace> ArrangeDockRows(const QList<int> &Lengths, int DockLength)
{
    // Fills rows from the start and opens a new one when the next toolbar does not fit. Lengths
    // 300, 400 and 500 on a dock of 800 give row 0 at 0, row 0 at 300, and row 1 at 0, since 700 +
    // 500 exceeds 800. Places come back in the order of the lengths.
    QList<TDockRowPlace> places;
    int x = 0;
    int row = 0;
    for (const int length : Lengths) {
        // A toolbar longer than the dock stays in the row it starts rather than leaving an empty row behind.
        if (x > 0 && DockLength < x + length) {
            x = 0;
            ++row;
        }
        places.append({row, x});
        x += length;
    }
    return places;
}

QList<int> HiddenToEnd(const QList<bool> &Hidden)
{
    QList<int> order;
    for (int i = 0; i < Hidden.size(); ++i)
        order << i;
    // Walking backwards appends the hidden entries in reverse order behind the visible ones. With
    // entries 0 and 2 hidden out of three, 2 is moved first and 0 after it, which gives 1, 2, 0.
    for (int i = int(Hidden.size()) - 1; i >= 0; --i) {
        const int at = int(order.indexOf(i));
        if (Hidden.at(i)) {
            order.removeAt(at);
            order.append(i);
        }
    }
    return order;
}

QList<std::optional<QPoint>> ArrangeFloating(const QList<TFloatingPlace> &Items, const QRect &WorkArea)
{
    // An empty result means that the toolbar keeps its recorded position. That holds for hidden
    // toolbars and for those with an explicit position lying wholly inside the work area; the rest
    // are laid out in rows.
    QList<std::optional<QPoint>> result(Items.size());
    QList<int> arranged;
    for (int i = 0; i < Items.size(); ++i) {
        const TFloatingPlace &item = Items.at(i);
        const bool fits = item.Visible && WorkArea.contains(item.Rect);
        if (!((item.ExplicitPos && fits) || !item.Visible))
            arranged << i;
    }
    // Computed from the width because QRect::right() is one less than x plus width.
    const int right = WorkArea.x() + WorkArea.width();
    int x = WorkArea.x();
    int y = WorkArea.y();
    int rowHeight = 0;
    for (int n = 0; n < arranged.size(); ++n) {
        const QRect &r = Items.at(arranged.at(n)).Rect;
        // In a work area 1000 wide starting at 0, 0, a toolbar of 600 by 40 lands at 0, 0; one 500
        // wide would reach 1100, so it starts the next row at 0, 40. The first toolbar is placed
        // even when it is wider than the area.
        if (n > 0 && x + r.width() > right) {
            x = WorkArea.x();
            y += rowHeight;
            rowHeight = 0;
        }
        result[arranged.at(n)] = QPoint(x, y);
        rowHeight = qMax(rowHeight, r.height());
        x += r.width();
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Item helpers

QRect IToolBarsApplication::WorkArea()
{
    // Without a primary screen a fixed rectangle stands in, so the placement code still gets a
    // usable area.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect(0, 0, 1024, 768);
}

QAction *AutoChangeButton(const QMenu *Popup)
{
    if (!Popup)
        return nullptr;
    // A menu without the property gives a null object here, and the cast passes that on as null.
    return qobject_cast<QAction *>(Popup->property(PropAutoChangeButton).value<QObject *>());
}

bool IsAutoChangeItem(const QAction *Item)
{
    return Item && Item->property(PropClickHandler).toInt() == chAutoChange;
}

int ControlGroupIndex(const QObject *Item)
{
    return Item ? Item->property(PropGroupIndex).toInt() : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// One toolbar

TToolBarItem::TToolBarItem(TToolBars *Manager, QToolBar *Toolbar)
    : Manager(Manager)
    , Toolbar(Toolbar)
{
}

QString TToolBarItem::Name() const
{
    // The name given at registration comes before the widget's object name. It also names the
    // registry subkey and the XML element of the layout, so changing it would separate a toolbar
    // from its saved layout.
    const int index = Manager ? Manager->IndexOfToolbar(Toolbar) : -1;
    if (index >= 0)
        return Manager->Names(index);
    return Toolbar ? Toolbar->objectName() : QString();
}

bool TToolBarItem::IsVisible() const
{
    // isHidden looks at the toolbar's own state. isVisible would be false for each toolbar while
    // the main window is not shown, and a layout saved then would record them as hidden.
    return Toolbar && !Toolbar->isHidden();
}

void TToolBarItem::SetVisible(bool Visible)
{
    if (Toolbar)
        Toolbar->setVisible(Visible);
}

void TToolBarItem::DockTo(int NewDock, int Row, int Pos)
{
    // Only the record changes here; the widget moves when the manager applies the layout.
    Dock = NewDock;
    Floating = false;
    DockRow = Row;
    DockPos = Pos;
    LastDock = ToolDockName(NewDock);
}

void TToolBarItem::MakeFloating()
{
    Floating = true;
}

void TToolBarItem::SaveLayoutToRegistry(const QString &BaseKey) const
{
    TRegistry reg;
    if (!reg.OpenKey(BaseKey + QLatin1Char('\\') + Name(), true))
        return;
    // The plus sign marks a floating toolbar and cannot be mistaken for a dock name;
    // LoadLayoutFromRegistry tests for it before looking up a dock.
    if (Floating)
        reg.WriteString(QStringLiteral("DockedTo"), QStringLiteral("+"));
    else if (Dock != tdNone)
        reg.WriteString(QStringLiteral("DockedTo"), ToolDockName(Dock));
    reg.WriteBool(QStringLiteral("Visible"), IsVisible());
    reg.WriteString(QStringLiteral("LastDock"), LastDock);
    reg.WriteInteger(QStringLiteral("DockRow"), DockRow);
    reg.WriteInteger(QStringLiteral("DockPos"), DockPos);
    reg.WriteInteger(QStringLiteral("FloatLeft"), FloatLeft);
    reg.WriteInteger(QStringLiteral("FloatTop"), FloatTop);
    reg.WriteInteger(QStringLiteral("UndockHeight"), UndockHeight);
    reg.WriteInteger(QStringLiteral("UndockWidth"), UndockWidth);
    reg.WriteInteger(QStringLiteral("FloatingWidth"), FloatingWidth);
    reg.WriteInteger(QStringLiteral("FullScreenStatus"), FullScreenStatus);
}

void TToolBarItem::LoadLayoutFromRegistry(const QString &BaseKey)
{
    TRegistry reg(true);
    if (!reg.OpenKeyReadOnly(BaseKey + QLatin1Char('\\') + Name()))
        return;
    // A value of another type than written here is ignored with the one this toolbar has kept; the names of those
    // that are no numbers go into one log line.
    QStringList unreadable;
    const QString dockedToName = QStringLiteral("DockedTo");
    if (reg.ValueExists(dockedToName)) {
        const TRegDataType type = reg.GetDataType(dockedToName);
        // A value that is not text is treated as empty, which matches no dock and so ends up among
        // the unreadable names.
        const QString dockedTo = type == TRegDataType::rdString || type == TRegDataType::rdExpandString
                                     ? reg.ReadString(dockedToName)
                                     : QString();
        if (dockedTo == QLatin1String("+")) {
            Floating = true;
        } else {
            const int dock = ToolDockByName(dockedTo);
            if (dock != tdNone) {
                Dock = dock;
                Floating = false;
                LastDock = ToolDockName(dock);
            } else {
                unreadable << dockedToName;
            }
        }
    }
    int visible = IsVisible() ? 1 : 0;
    if (ReadStoredInteger(reg, QStringLiteral("Visible"), visible, &unreadable))
        SetVisible(visible != 0);
    ReadStoredInteger(reg, QStringLiteral("DockRow"), DockRow, &unreadable);
    ReadStoredInteger(reg, QStringLiteral("DockPos"), DockPos, &unreadable);
    int left = FloatLeft, top = FloatTop;
    const bool hasLeft = ReadStoredInteger(reg, QStringLiteral("FloatLeft"), left, &unreadable);
    const bool hasTop = ReadStoredInteger(reg, QStringLiteral("FloatTop"), top, &unreadable);
    // The two coordinates are taken as a pair: with only one of them readable, the old position
    // stays whole instead of being mixed from two places.
    if (hasLeft && hasTop) {
        FloatLeft = left;
        FloatTop = top;
    }
    ReadStoredInteger(reg, QStringLiteral("UndockHeight"), UndockHeight, &unreadable);
    ReadStoredInteger(reg, QStringLiteral("UndockWidth"), UndockWidth, &unreadable);
    ReadStoredInteger(reg, QStringLiteral("FloatingWidth"), FloatingWidth, &unreadable);
    ReadStoredInteger(reg, QStringLiteral("FullScreenStatus"), FullScreenStatus, &unreadable);
    // Sizes within a screen: a damaged width does not make a toolbar wider than any screen.
    const QSize screen = LargestWorkArea();
    // A stored width of 50000 with a largest area 1920 wide becomes 1920. A negative size becomes
    // 0, which ApplyFloating takes as not set, so it moves on to the next size it knows.
    UndockWidth = qBound(0, UndockWidth, screen.width());
    FloatingWidth = qBound(0, FloatingWidth, screen.width());
    UndockHeight = qBound(0, UndockHeight, screen.height());
    if (!unreadable.isEmpty())
        PlatformLog(48, QStringLiteral("ToolBars"),
                    QStringLiteral("%1 - stored values that are no numbers, defaults kept: %2")
                        .arg(Name(), unreadable.join(QStringLiteral(", "))));
}

QDomElement TToolBarItem::SaveLayoutToXML(QDomNode Parent) const
{
    // Parent is passed by value, but a QDomNode is a handle to shared data, so the element
    // appended below shows up in the caller's document.
    QDomDocument doc = Parent.ownerDocument();
    QDomElement e = doc.createElement(QStringLiteral("ToolBar"));
    e.setAttribute(QStringLiteral("Name"), Name());
    if (IsMainMenu)
        e.setAttribute(QStringLiteral("MainMenu"), QStringLiteral("1"));
    // Dock, visibility and floating state are written only when they say something: a missing
    // "Visible" means shown, and a missing "Floating" means not floating. LoadLayoutFromXML reads
    // them the same way.
    if (IsDocked())
        e.setAttribute(QStringLiteral("CurrentDock"), ToolDockName(Dock));
    if (!IsVisible())
        e.setAttribute(QStringLiteral("Visible"), QStringLiteral("0"));
    if (Floating)
        e.setAttribute(QStringLiteral("Floating"), QStringLiteral("1"));
    e.setAttribute(QStringLiteral("DockRow"), QString::number(DockRow));
    e.setAttribute(QStringLiteral("DockPos"), QString::number(DockPos));
    e.setAttribute(QStringLiteral("Left"), QString::number(FloatLeft));
    e.setAttribute(QStringLiteral("Top"), QString::number(FloatTop));
    e.setAttribute(QStringLiteral("Width"), QString::number(UndockWidth));
    e.setAttribute(QStringLiteral("Height"), QString::number(UndockHeight));
    Parent.appendChild(e);
    return e;
}

void TToolBarItem::LoadLayoutFromXML(const QDomElement &Element)
{
    if (Element.attribute(QStringLiteral("Floating")) == QLatin1String("1")) {
        Floating = true;
    } else {
        // A missing or unknown dock name leaves the dock and floating state as they were.
        const int dock = ToolDockByName(Element.attribute(QStringLiteral("CurrentDock")));
        if (dock != tdNone) {
            Dock = dock;
            Floating = false;
            LastDock = ToolDockName(dock);
        }
    }
    SetVisible(Element.attribute(QStringLiteral("Visible")) != QLatin1String("0"));
    // A missing attribute is read as "0" and moves the toolbar to row 0, while text that is no
    // number leaves the current row alone. The position below works alike.
    TryInt(Element.attribute(QStringLiteral("DockRow"), QStringLiteral("0")), DockRow);
    TryInt(Element.attribute(QStringLiteral("DockPos"), QStringLiteral("0")), DockPos);
    // One coordinate is enough here, unlike in the registry: the one that is missing counts as 0.
    if (Element.hasAttribute(QStringLiteral("Left")) || Element.hasAttribute(QStringLiteral("Top"))) {
        int left = 0;
        int top = 0;
        TryInt(Element.attribute(QStringLiteral("Left")), left);
        TryInt(Element.attribute(QStringLiteral("Top")), top);
        FloatLeft = left;
        FloatTop = top;
    }
    TryInt(Element.attribute(QStringLiteral("Width")), UndockWidth);
    TryInt(Element.attribute(QStringLiteral("Height")), UndockHeight);
}

// ---------------------------------------------------------------------------------------------------------------
// The manager

TToolBars::TToolBars(IToolBarsApplication *Application, TToolItemClickEvent OnAutoChangeClick,
                     TToolItemClickEvent OnItemClick)
    : Application(Application)
    , OnAutoChangeClick(std::move(OnAutoChangeClick))
    , OnItemClick(std::move(OnItemClick))
    , FContext(new QObject)
    , FHintFilter(new TToolBarHintFilter(this))
{
    // A null application is allowed: the manager then takes no window from it and uses the default
    // work area of the interface class. Code that reaches the application or the host tests for
    // null first.
    if (Application) {
        Host = Application->ToolBarHost();
        WorkArea = Application->WorkArea();
        if (TActions_ *actions = Application->Actions())
            ProgramVersion = actions->ProgramVersion;
    } else {
        IToolBarsApplication defaults;
        WorkArea = defaults.WorkArea();
    }
}

TToolBars::~TToolBars()
{
    // The click connections use FContext as their context object, so deleting it cuts them before
    // anything else goes. Menu items wired by WireLeaves can outlive this manager, and their
    // handlers hold a pointer to it.
    delete FContext;
    // Removing from the end avoids shifting the remaining entries. The hint filter has to live
    // until the loop is done, because Delete takes it off each toolbar.
    while (!FItems.empty())
        Delete(Count() - 1);
    delete FHintFilter;
}

int TToolBars::IndexOfToolbar(const QToolBar *Toolbar) const
{
    // Needed for more than speed: an item whose toolbar was destroyed elsewhere holds a null
    // pointer, and a null argument would match it.
    if (!Toolbar)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (FItems.at(size_t(i))->Toolbar == Toolbar)
            return i;
    return -1;
}

int TToolBars::FindByName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (FNames.at(i).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TToolBars::Register(QToolBar *Toolbar, const QString &Name)
{
    if (!Toolbar)
        return -1;
    auto item = std::make_unique<TToolBarItem>(this, Toolbar);
    if (Host) {
        const int dock = ToolDockOfArea(Host->toolBarArea(Toolbar));
        if (dock != tdNone && !Toolbar->isWindow()) {
            // Already on a dock: a row of its own before the rows of the toolbars managed so far.
            int row = 0;
            for (const auto &other : FItems)
                if (other->IsDocked() && other->Dock == dock)
                    row = qMin(row, other->DockRow);
            // The row number starts at 0 and only goes down: with rows 0 and -1 already on this
            // dock the new toolbar gets -2. Negative rows are fine, because ApplyDock only sorts
            // and compares them.
            item->DockTo(dock, row - 1, 0);
        } else if (Toolbar->isWindow()) {
            item->Floating = true;
            item->FloatLeft = Toolbar->x();
            item->FloatTop = Toolbar->y();
        }
    }
    // FItems and FNames are parallel lists: both grow here and both shrink in Delete, so one index
    // serves for a toolbar and its name.
    FItems.push_back(std::move(item));
    FNames.append(Name.isEmpty() ? Toolbar->objectName() : Name);
    static_cast<TToolBarHintFilter *>(FHintFilter)->Watch(Toolbar);
    return Count() - 1;
}

void TToolBars::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    // The item leaves both lists before its toolbar is destroyed, so a lookup made during the
    // destruction no longer finds it.
    std::unique_ptr<TToolBarItem> item = std::move(FItems.at(size_t(Index)));
    FItems.erase(FItems.begin() + Index);
    FNames.removeAt(Index);
    if (item->Toolbar) {
        RemovePending(item->Toolbar);
        item->Toolbar->removeEventFilter(FHintFilter);
        // The main menu toolbar is only released and lives on, which is why the event filter has
        // to be taken off explicitly beforehand.
        if (!item->IsMainMenu)
            delete item->Toolbar.data();
    }
}

void TToolBars::RemovePending(QToolBar *Toolbar)
{
    FPendingFloating.removeAll(Toolbar);
    for (auto &list : FPending)
        list.removeAll(Toolbar);
}

// ---------------------------------------------------------------------------------------------------------------
// Building from XML

bool TToolBars::LoadFromXML(const QDomNode &Node)
{
    // The toolbars are all created first and placed afterwards in one step, since rows can only be
    // worked out once the lengths of their neighbours are known. The menus are wired last, when
    // the buttons that open them exist.
    for (QDomNode child = Node.firstChild(); !child.isNull(); child = child.nextSibling())
        if (child.isElement() && child.nodeName() == QLatin1String("ToolBar"))
            LoadToolbar(child.toElement());
    DockNewToolbars();
    WireAutoChangeItems();
    return true;
}

QToolBar *TToolBars::LoadToolbar(const QDomElement &Element)
{
    if (!Element.hasChildNodes())
        return nullptr;
    // A toolbar meant for a higher version than the running program is left out.
    if (VersionTextToInt(Element.attribute(QStringLiteral("Version"))) > ProgramVersion)
        return nullptr;
    QToolBar *toolbar = CreateToolbarFromXML(Element);
    if (!toolbar)
        return nullptr;
    for (QDomNode child = Element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        const QString name = child.nodeName();
        if (name == QLatin1String("Button"))
            AddButton(toolbar, child.toElement());
        else if (name == QLatin1String("Separator"))
            toolbar->addSeparator();
    }
    // An attribute that is present but empty hides the toolbar here, while a missing one leaves
    // the state set at creation.
    if (Element.hasAttribute(QStringLiteral("Visible"))) {
        const QString visible = Element.attribute(QStringLiteral("Visible"));
        if (visible == QLatin1String("0") || visible.isEmpty())
            toolbar->setVisible(false);
    }
    if (const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr) {
        // Short and long hint are joined by a bar; the tooltip below shows only the short part.
        const QString hint = lm->getText(QStringLiteral("shMoreButtons")) + QLatin1Char('|')
            + lm->getText(QStringLiteral("lhMoreButtons"));
        toolbar->setProperty("ChevronHint", hint);
        // This is the object name Qt gives the extension button of a toolbar. It is an internal
        // detail of Qt, so the button may not be found and the result is tested.
        if (auto *chevron = toolbar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
            chevron->setToolTip(GetShortHint(hint));
    }
    // This happens when none of the buttons has a known action, even if separators remain. Delete
    // also takes the toolbar off the pending lists, so DockNewToolbars will not meet it.
    if (!HasButtons(toolbar)) {
        Delete(IndexOfToolbar(toolbar));
        return nullptr;
    }
    return toolbar;
}

QToolBar *TToolBars::CreateToolbarFromXML(const QDomElement &Element)
{
    const QString name = Element.attribute(QStringLiteral("Name"));
    const QString componentName = TOOLBAR_NAME_PREFIX + name;
    // The check uses the prefixed name under which toolbars are registered, so a second element
    // with the same name creates nothing and the first toolbar stays as it is.
    if (name.isEmpty() || FindByName(componentName) >= 0)
        return nullptr;
    if (Application)
        Application->WriteLog(64, 0, QStringLiteral("loadToolbarFromXML: ") + name, QStringLiteral("IMirel32"), 3, 0);
    QToolBar *toolbar = nullptr;
    // An exception is logged and goes no further. If it came after the widget was created, the
    // toolbar is still returned with the settings made up to that point, and LoadToolbar goes on
    // to add its buttons.
    try {
        toolbar = new QToolBar(Host);
        toolbar->setObjectName(componentName);
        toolbar->setVisible(TextToBool(Element.attribute(QStringLiteral("Visible"), QStringLiteral("1"))));
        const int index = Register(toolbar, componentName);
        TToolBarItem *item = GetItem(index);

        QString caption = Element.attribute(QStringLiteral("Caption"));
        if (IsLangKeyText(caption))
            if (const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr)
                caption = lm->getText(UnwrapLangKey(caption));
        toolbar->setWindowTitle(caption);

        // A side that is not mentioned counts as allowed. With only the upper side refused the
        // mask is 2 + 4 + 8 = 14.
        const auto flag = [&Element](const char *Attribute) {
            return TextToBool(Element.attribute(QLatin1String(Attribute), QStringLiteral("1")));
        };
        item->DockableSides = (flag("DocktableToUp") ? 1 : 0) | (flag("DocktableToDown") ? 2 : 0)
            | (flag("DocktableToLeft") ? 4 : 0) | (flag("DocktableToRight") ? 8 : 0);
        Qt::ToolBarAreas areas;
        for (int d = tdTop; d <= tdBottom; ++d)
            if (ToolDockAllowed(d, item->DockableSides))
                areas |= Qt::ToolBarArea(ToolDockArea(d));
        toolbar->setAllowedAreas(areas);

        const QString site = Element.attribute(QStringLiteral("DockSite"));
        int dock = tdNone;
        if (site == QLatin1String("Left"))
            dock = tdLeft;
        else if (site == QLatin1String("Top"))
            dock = tdTop;
        else if (site == QLatin1String("Right"))
            dock = tdRight;
        else if (site == QLatin1String("Bottom"))
            dock = tdBottom;
        // A missing, unknown or refused dock site makes the toolbar float. Row and position 0 are
        // provisional, as DockNewToolbars works them out once the whole set is known.
        if (dock != tdNone && ToolDockAllowed(dock, item->DockableSides)) {
            item->DockTo(dock, 0, 0);
            FPending[dock].append(toolbar);
        } else {
            item->Floating = true;
            item->Dock = tdNone;
            FPendingFloating.append(toolbar);
        }

        const QString window = Element.attribute(QStringLiteral("Window"));
        if (!window.isEmpty() && window != QLatin1String("none") && Application)
            Application->AddToControlGroup(toolbar, window);
        SetControlTag(toolbar, -2);

        const QString width = Element.attribute(QStringLiteral("Width"));
        if (BeginsWithDigit(width)) {
            const int w = TextToIntDef(width, 0);
            if (w > 0)
                item->FloatingWidth = w;
        }
        const QString left = Element.attribute(QStringLiteral("Left"));
        const QString top = Element.attribute(QStringLiteral("Top"));
        // Both values must start with a digit, which already shuts out negative and empty ones.
        // For a docked toolbar they mean position and row, for a floating one screen coordinates.
        if (BeginsWithDigit(left) && BeginsWithDigit(top)) {
            const int l = TextToInt(left);
            const int t = TextToInt(top);
            if (l >= 0 && t >= 0) {
                if (item->IsDocked()) {
                    item->DockPos = l;
                    item->DockRow = t;
                    SetControlTag(toolbar, t);
                } else {
                    item->FloatLeft = l;
                    item->FloatTop = t;
                    // The tag -1 tells DockNewToolbars that the position was given explicitly, so
                    // it is kept if it fits the work area.
                    SetControlTag(toolbar, -1);
                }
            }
        }
        if (Application)
            if (TImageList_ *images = Application->ImageList())
                toolbar->setIconSize(images->ToolbarImages.Size());
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const Exception *>(&e);
        if (Application)
            Application->WriteLog(16, 0,
                                  QStringLiteral("loadToolbarFromXML: ") + name + QStringLiteral(" - error: ")
                                      + (error ? error->Message() : QString::fromUtf8(e.what())),
                                  QStringLiteral("IMirel32"), 3, 0);
    }
    return toolbar;
}

QAction *TToolBars::AddButton(QToolBar *Toolbar, const QDomElement &Element)
{
    TActions_ *actions = Application ? Application->Actions() : nullptr;
    const QString actionName = Element.attribute(QStringLiteral("Action"));
    TAction_ *action = actions ? actions->FindAction(actionName) : nullptr;
    if (!action) {
        // A name is reported as unknown only when there is an action list to look in; without one
        // each button is dropped silently.
        if (actions && Application)
            Application->ReportUnknownAction(actionName);
        return nullptr;
    }

    auto *item = new QAction(Toolbar);
    item->setObjectName(action->Name);
    MarkToolbarItem(item);
    QMenu *linked = nullptr;
    bool split = false;
    // Application needs no test from here on, because the action was found through it.
    TPopupMenuList *popups = Application->PopupMenus();
    const QString dropdown = Element.attribute(QStringLiteral("DropdownMenu"));
    const int popupIndex = popups && !dropdown.isEmpty() ? popups->IndexOfName(dropdown) : -1;
    TPopupMenuEx *popup = popupIndex >= 0 ? popups->GetItem(popupIndex) : nullptr;
    // There are three kinds of button: one with a named popup menu, split in two only if the
    // action has a command of its own; one with a list menu, which is always split; and a plain
    // button, the only kind that gets a check group.
    if (popup) {
        linked = popup;
        split = !action->Command.isEmpty();
    } else if (!action->List.isEmpty()) {
        linked = Application->GetListMenu(action->List);
        split = true;
    } else {
        int group = 0;
        if (!action->Group.isEmpty()) {
            // Adding 1 keeps 0 free as the value for no group: the group at index 0 becomes number
            // 1.
            group = actions->Groups.IndexOfGroup(action->Group) + 1;
        } else if (action->CheckBox) {
            // A check box outside any group gets a group number of its own.
            group = actions->Groups.NextGroupIndex();
            item->setCheckable(true); // checks itself on click
        }
        item->setProperty(PropGroupIndex, group);
        SetControlChecked(item, action->Checked);
    }
    if (linked)
        item->setMenu(linked);
    Toolbar->addAction(item);
    // The tool button exists only after addAction, so the popup mode cannot be set earlier. A
    // split button runs its action on a click and opens the menu from the arrow; otherwise the
    // whole button opens the menu.
    if (linked)
        if (auto *button = qobject_cast<QToolButton *>(Toolbar->widgetForAction(item)))
            button->setPopupMode(split ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);

    item->setText(action->Caption);
    SetControlHint(item, action->GetHint());
    // The tag stores the action's address as a number, so the item leads back to its action.
    SetControlTag(item, reinterpret_cast<qintptr>(action));
    SetControlDisplayMode(item, action->Style);
    // The action's own image comes first, then an owner-drawn one; index -1 with no list stands
    // for a button without an image.
    if (action->ImageObject && action->ImageObject->Owner && action->ImageObject->ImageIndex >= 0)
        SetControlImageIndex(item, action->ImageObject->ImageIndex, &action->ImageObject->Owner->ToolbarImages);
    else if (action->OwnerDrawImage)
        SetControlImageIndex(item, 0, &action->OwnerDrawImage->Images);
    else
        SetControlImageIndex(item, -1, nullptr);

    const QString autoChange = Element.attribute(QStringLiteral("AutoChange"), QStringLiteral("0"));
    // The attribute counts only for a button with a menu. For a named popup the button is also
    // noted on the menu, where AutoChangeButton finds it again.
    if (linked && autoChange != QLatin1String("0")) {
        item->setProperty(PropClickHandler, chAutoChange);
        if (popup)
            popup->setProperty(PropAutoChangeButton, QVariant::fromValue<QObject *>(item));
    } else {
        item->setProperty(PropClickHandler, chItemClick);
    }
    QObject::connect(item, &QAction::triggered, FContext, [this, item] { DispatchClick(item); });
    item->setProperty(PropWired, true);
    // Until EnableShortCuts has run, the shortcut is limited to the widget. The flag makes buttons
    // created later start with the wider context at once.
    item->setShortcutContext(FShortCutsEnabled ? Qt::WindowShortcut : Qt::WidgetShortcut);
    SetControlHelpContext(item, action->HelpID);
    action->AppendLinked(item);
    return item;
}

void TToolBars::DispatchClick(QAction *Item)
{
    // The property is read at the time of the click, so WireLeaves can give an item that is
    // already connected another role without touching the connection.
    switch (Item->property(PropClickHandler).toInt()) {
    case chAutoChange:
        if (OnAutoChangeClick)
            OnAutoChangeClick(Item);
        break;
    case chItemClick:
        if (OnItemClick)
            OnItemClick(Item);
        break;
    default: break;
    }
}

void TToolBars::WireLeaves(QMenu *Menu)
{
    if (!Menu)
        return;
    for (QAction *a : Menu->actions()) {
        if (a->isSeparator())
            continue;
        // An entry with a submenu only opens it; the entries inside are the ones that get wired.
        if (QMenu *sub = a->menu()) {
            WireLeaves(sub);
            continue;
        }
        a->setProperty(PropClickHandler, chAutoChange);
        // A menu can be reached from several buttons, and this pass runs again with each
        // LoadFromXML. Without the mark an item would be connected twice and one click would be
        // handled twice.
        if (!a->property(PropWired).toBool()) {
            QObject::connect(a, &QAction::triggered, FContext, [this, a] { DispatchClick(a); });
            a->setProperty(PropWired, true);
        }
    }
}

void TToolBars::WireAutoChangeItems()
{
    for (const auto &item : FItems) {
        if (!item->Toolbar)
            continue;
        for (QAction *a : item->Toolbar->actions())
            if (IsAutoChangeItem(a) && a->menu())
                WireLeaves(a->menu());
    }
}

QSize TToolBars::ToolbarSize(QToolBar *Toolbar, bool Vertical) const
{
    // The size hint depends on the orientation, so measuring turns the toolbar itself and leaves
    // it turned.
    Toolbar->setOrientation(Vertical ? Qt::Vertical : Qt::Horizontal);
    return Toolbar->sizeHint();
}

void TToolBars::DockNewToolbars()
{
    // Floating ones first.
    QList<TToolBarItem *> floating;
    QList<TFloatingPlace> places;
    for (const QPointer<QToolBar> &toolbar : FPendingFloating) {
        // A toolbar destroyed since it was queued has become a null pointer, which gives -1 and is
        // skipped.
        const int index = IndexOfToolbar(toolbar);
        if (index < 0)
            continue;
        TToolBarItem *item = GetItem(index);
        const QSize size = ToolbarSize(toolbar, false);
        TFloatingPlace place;
        place.Rect = QRect(item->FloatLeft, item->FloatTop,
                           item->FloatingWidth > 0 ? item->FloatingWidth : size.width(), size.height());
        place.Visible = item->IsVisible();
        place.ExplicitPos = ControlTag(toolbar) == -1;
        floating << item;
        places << place;
    }
    const QList<std::optional<QPoint>> positions = ArrangeFloating(places, WorkArea);
    for (int i = 0; i < floating.size(); ++i) {
        floating.at(i)->Floating = true;
        if (positions.at(i)) {
            floating.at(i)->FloatLeft = positions.at(i)->x();
            floating.at(i)->FloatTop = positions.at(i)->y();
        }
    }

    // Then the docks: left, top, right, bottom.
    for (const int dock : {tdLeft, tdTop, tdRight, tdBottom}) {
        QList<TToolBarItem *> items;
        QList<bool> hidden;
        for (const QPointer<QToolBar> &toolbar : FPending[dock]) {
            const int index = IndexOfToolbar(toolbar);
            if (index < 0)
                continue;
            items << GetItem(index);
            hidden << !GetItem(index)->IsVisible();
        }
        // Hidden toolbars go to the end so that they take no room between the visible ones.
        const QList<int> order = HiddenToEnd(hidden);
        QList<int> lengths;
        for (const int i : order) {
            const QSize size = ToolbarSize(items.at(i)->Toolbar, ToolDockIsVertical(dock));
            // The length runs along the dock, so it is the height on the left and right sides.
            lengths << (ToolDockIsVertical(dock) ? size.height() : size.width());
        }
        // The places follow the sorted order, not the item list. With the order 1, 2, 0 the first
        // place belongs to item 1, which is why the loop looks items up through order but rows
        // directly.
        const QList<TDockRowPlace> rows = ArrangeDockRows(lengths, DockLength(dock));
        for (int n = 0; n < order.size(); ++n)
            items.at(order.at(n))->DockTo(dock, rows.at(n).Row, rows.at(n).Pos);
    }

    // Emptied so that a later load places only its own toolbars and does not move these again.
    FPendingFloating.clear();
    for (auto &list : FPending)
        list.clear();
    ApplyLayout();
}

// ---------------------------------------------------------------------------------------------------------------
// Options

void TToolBars::SetShowHint(bool Value)
{
    FShowHint = Value;
}

void TToolBars::EnableShortCuts()
{
    FShortCutsEnabled = true;
    for (const auto &item : FItems)
        if (item->Toolbar)
            for (QAction *a : item->Toolbar->actions())
                a->setShortcutContext(Qt::WindowShortcut);
}

// ---------------------------------------------------------------------------------------------------------------
// Placement on the window

int TToolBars::DockLength(int Dock) const
{
    // With a length of 0, ArrangeDockRows gives each toolbar of nonzero length a row of its own.
    if (!Host)
        return 0;
    return ToolDockIsVertical(Dock) ? Host->height() : Host->width();
}

void TToolBars::ApplyDock(int Dock)
{
    const Qt::ToolBarArea area = Qt::ToolBarArea(ToolDockArea(Dock));
    QList<TToolBarItem *> items;
    for (const auto &item : FItems)
        if (item->Toolbar && item->IsDocked() && item->Dock == Dock)
            items << item.get();
    // Order is by row, then by position. Toolbars equal in both keep the order in which they were
    // registered.
    std::stable_sort(items.begin(), items.end(), [](const TToolBarItem *a, const TToolBarItem *b) {
        return a->DockRow != b->DockRow ? a->DockRow < b->DockRow : a->DockPos < b->DockPos;
    });
    bool others = false;
    // Looks for docked toolbars on this side that the manager does not know. If there are some,
    // the managed ones start in a fresh row instead of joining theirs.
    for (QToolBar *toolbar : Host->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
        if (!toolbar->isWindow() && Host->toolBarArea(toolbar) == area && IndexOfToolbar(toolbar) < 0)
            others = true;
    QList<bool> visible;
    for (TToolBarItem *item : items) {
        // Visibility is noted first because removeToolBar and the change of window flags both hide
        // the toolbar. All are removed before any is added, since addToolBar appends to the side
        // and only re-adding in sorted order gives the wanted sequence.
        visible << item->IsVisible();
        if (ToolDockOfArea(Host->toolBarArea(item->Toolbar)) != tdNone)
            Host->removeToolBar(item->Toolbar);
        if (item->Toolbar->isWindow())
            item->Toolbar->setWindowFlags(Qt::Widget);
    }
    bool first = true;
    int lastRow = 0;
    for (int i = 0; i < items.size(); ++i) {
        TToolBarItem *item = items.at(i);
        // Only a change of row number causes a break, so gaps leave no empty rows: rows 0, 0 and 2
        // give one break, before the third toolbar.
        if ((first && others) || (!first && item->DockRow != lastRow))
            Host->addToolBarBreak(area);
        Host->addToolBar(area, item->Toolbar);
        item->Toolbar->setVisible(visible.at(i));
        item->LastDock = ToolDockName(Dock);
        first = false;
        lastRow = item->DockRow;
    }
}

void TToolBars::ApplyFloating(TToolBarItem *Item)
{
    QToolBar *toolbar = Item->Toolbar;
    // Read before the toolbar is removed and given a new parent, as both hide it; the state is
    // restored after placement.
    const bool visible = Item->IsVisible();
    if (ToolDockOfArea(Host->toolBarArea(toolbar)) != tdNone)
        Host->removeToolBar(toolbar);
    toolbar->setOrientation(Qt::Horizontal);
    if (!toolbar->isWindow())
        toolbar->setParent(Host, Qt::Tool);
    const QSize hint = toolbar->sizeHint();
    // The first positive width wins: the floating width, then the undocked width, then the size
    // hint. With 0 and 250 recorded the toolbar becomes 250 wide.
    const int width = Item->FloatingWidth > 0 ? Item->FloatingWidth : Item->UndockWidth > 0 ? Item->UndockWidth : hint.width();
    const int height = Item->UndockHeight > 0 ? Item->UndockHeight : hint.height();
    // On the screens there are: a place on a screen that is gone or off every screen is brought back.
    PlaceWindowOnScreens(toolbar, QPoint(Item->FloatLeft, Item->FloatTop), QSize(width, height), QSize(16, 16));
    toolbar->setVisible(visible);
    // Above the main window, as a tool window of it.
    KeepAboveMainWindow(toolbar, Host);
}

void TToolBars::ApplyLayout()
{
    if (!Host)
        return;
    for (const int dock : {tdTop, tdLeft, tdRight, tdBottom})
        ApplyDock(dock);
    for (const auto &item : FItems)
        if (item->Toolbar && item->Floating)
            ApplyFloating(item.get());
}

void TToolBars::CaptureLayout()
{
    if (!Host)
        return;
    for (const auto &item : FItems) {
        QToolBar *toolbar = item->Toolbar;
        if (!toolbar)
            continue;
        // A window is floating by definition. Its geometry is taken only while it is shown, so a
        // hidden one keeps the place and size recorded last.
        if (toolbar->isWindow()) {
            item->Floating = true;
            if (toolbar->isVisible()) {
                item->FloatLeft = toolbar->x();
                item->FloatTop = toolbar->y();
                item->FloatingWidth = toolbar->width();
                item->UndockWidth = toolbar->width();
                item->UndockHeight = toolbar->height();
            }
            continue;
        }
        const int dock = ToolDockOfArea(Host->toolBarArea(toolbar));
        if (dock != tdNone) {
            item->Floating = false;
            item->Dock = dock;
            item->LastDock = ToolDockName(dock);
        }
    }
    // A window that is not shown may not have laid out its toolbars yet, so the rows and positions
    // on record are kept.
    if (!Host->isVisible())
        return;
    // Rows and positions as the window shows them.
    for (int dock = tdTop; dock <= tdBottom; ++dock) {
        const bool vertical = ToolDockIsVertical(dock);
        QList<TToolBarItem *> items;
        // The set holds the distinct coordinates of the rows in ascending order, and the index in
        // it becomes the row number: toolbars at y 0, 0 and 32 get rows 0, 0 and 1. On vertical
        // docks x takes this part.
        std::set<int> lines;
        int start = INT_MAX;
        for (const auto &item : FItems) {
            // Hidden toolbars have no dependable geometry and keep their recorded row and
            // position.
            if (!item->Toolbar || !item->IsDocked() || item->Dock != dock || !item->Toolbar->isVisible())
                continue;
            const QRect r = item->Toolbar->geometry();
            items << item.get();
            lines.insert(vertical ? r.x() : r.y());
            start = qMin(start, vertical ? r.y() : r.x());
        }
        const std::vector<int> rows(lines.begin(), lines.end());
        for (TToolBarItem *item : items) {
            const QRect r = item->Toolbar->geometry();
            const int line = vertical ? r.x() : r.y();
            item->DockRow = int(std::find(rows.begin(), rows.end(), line) - rows.begin());
            // Positions count from the toolbar nearest the start of the dock, so x values of 10
            // and 210 are recorded as 0 and 200.
            item->DockPos = (vertical ? r.y() : r.x()) - start;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Layout persistence

void TToolBars::SaveLayoutToRegistry(HKEY, const QString &BaseKey)
{
    // Brings the records up to date first, so that what the user moved since the last layout is
    // saved.
    CaptureLayout();
    for (const auto &item : FItems)
        if (item->Toolbar)
            item->SaveLayoutToRegistry(BaseKey);
}

void TToolBars::LoadLayoutFromRegistry(HKEY, const QString &BaseKey)
{
    try {
        for (const auto &item : FItems)
            if (item->Toolbar)
                item->LoadLayoutFromRegistry(BaseKey);
    } catch (...) {
        // The items read before the failure have changed their records already, so the layout is
        // applied to keep the window in line with them before the exception goes on.
        ApplyLayout();
        throw;
    }
    ApplyLayout();
}

void TToolBars::SaveLayoutToXML(QDomNode ParentNode)
{
    CaptureLayout();
    for (const auto &item : FItems)
        if (item->Toolbar)
            item->SaveLayoutToXML(ParentNode);
}

void TToolBars::LoadLayoutFromXML(const QDomNode &Node)
{
    // Runs from the last element to the first, so where two elements name the same toolbar, the
    // earlier one in the document is applied last and prevails.
    for (QDomNode child = Node.lastChild(); !child.isNull(); child = child.previousSibling()) {
        if (!child.isElement() || child.nodeName().compare(QLatin1String("ToolBar"), Qt::CaseInsensitive) != 0)
            continue;
        // Names are compared without case, and an element for a toolbar that is not managed is
        // skipped.
        const int index = FindByName(child.toElement().attribute(QStringLiteral("Name")));
        if (index >= 0 && GetItem(index)->Toolbar)
            GetItem(index)->LoadLayoutFromXML(child.toElement());
    }
    ApplyLayout();
}
