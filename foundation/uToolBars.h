// The toolbars of mirel32's main window. They are built at run time from the "ToolBar" elements of the project's
// XML, one toolbar per element, each button bound to an action of the registry (uActions.h). The manager places new
// toolbars on the four tool docks of the main window or floating, keeps them by component name, and saves and
// restores their placement in the current user's registry or in an XML file the user exports and imports.
//
// Tool docks are the tool bar areas of the main window (a QMainWindow): "TopToolDock", "LeftToolDock",
// "RightToolDock", "BottomToolDock". A dock is a stack of rows; each toolbar has a row (DockRow) and a position
// along it (DockPos). The manager keeps this placement in its items and applies it to the window: rows become the
// lines of a tool bar area (a toolbar break between rows), positions the order within a line. While the window is
// shown, the placement the user dragged the toolbars into is read back from the window before it is saved.
// A floating toolbar is a tool window of its own over the main window (FloatLeft, FloatTop). The arithmetic that
// decides rows and positions is in the plain functions below.
//
// Toolbar XML: <ToolBar Name Caption Visible Version DocktableToUp/Down/Left/Right DockSite Window Width Left Top>
// with children <Button Action DropdownMenu AutoChange/>, <Separator/> and <Element/> (ignored).
// Layout XML: <ToolBars> with one <ToolBar Name MainMenu CurrentDock Visible Floating DockRow DockPos Left Top
// Width Height/> per toolbar.
// Registry: one subkey per toolbar (its component name) under a base key with "DockedTo", "Visible", "LastDock",
// "DockRow", "DockPos", "FloatLeft", "FloatTop", "UndockHeight", "UndockWidth", "FloatingWidth", "FullScreenStatus".
#pragma once

#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"
#include "platform/uRegistry.h"

#include <QDomElement>
#include <QDomNode>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QObject;
class QToolBar;
class TActions_;
class TImageList_;
class TPopupMenuList;
class TToolBars;

// Where the application keeps the user's toolbar placement (current user).
inline const QString TOOLBARS_KEY = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\ToolBars");
// Component names of toolbars built from XML: this prefix and the element's Name.
inline const QString TOOLBAR_NAME_PREFIX = QStringLiteral("mr2001_toolbar_");

// ---------------------------------------------------------------------------------------------------------------
// Tool docks.

enum : int { tdNone = -1, tdTop = 0, tdLeft = 1, tdRight = 2, tdBottom = 3 };

// "TopToolDock", "LeftToolDock", "RightToolDock", "BottomToolDock"; empty for tdNone.
QString ToolDockName(int Dock);
// The dock of a name (compared ignoring case); tdNone for any other name.
int ToolDockByName(const QString &Name);
bool ToolDockIsVertical(int Dock);
int ToolDockArea(int Dock);       // the Qt::ToolBarArea of a dock (0 for tdNone)
int ToolDockOfArea(int Area);     // tdNone for an area that is no single dock
// The dockable sides of a toolbar as bits: top 1, bottom 2, left 4, right 8.
bool ToolDockAllowed(int Dock, int DockableSides);

// ---------------------------------------------------------------------------------------------------------------
// Placement arithmetic.

struct TDockRowPlace {
    int Row = 0;
    int Pos = 0;
    bool operator==(const TDockRowPlace &o) const { return Row == o.Row && Pos == o.Pos; }
};

// Rows and positions of toolbars of the given lengths (widths on the top and bottom docks, heights on the left and
// right docks) docked one after the other on a dock of DockLength: a toolbar that does not fit behind the previous
// one starts the next row at 0.
QList<TDockRowPlace> ArrangeDockRows(const QList<int> &Lengths, int DockLength);
// The order of a dock's new toolbars with the hidden ones moved to the end: from the last to the first, each hidden
// toolbar is moved to the end. Answers the original indexes in the new order.
QList<int> HiddenToEnd(const QList<bool> &Hidden);

struct TFloatingPlace {
    QRect Rect;              // position and size
    bool Visible = true;
    bool ExplicitPos = false; // the XML gave its position
};
// New floating toolbars: a toolbar with an explicit position that lies inside the work area, and a hidden toolbar,
// keep their place (nullopt); the others are laid out in rows from the work area's top-left corner, a toolbar that
// would pass the right edge starting a new row below the tallest toolbar of the row before.
QList<std::optional<QPoint>> ArrangeFloating(const QList<TFloatingPlace> &Items, const QRect &WorkArea);

// ---------------------------------------------------------------------------------------------------------------
// What the toolbar manager needs of the application object (every member has a harmless default).
class IToolBarsApplication {
public:
    virtual ~IToolBarsApplication() = default;
    virtual ComPtr<IMRLanguageManager> LanguageManager() { return {}; }
    virtual TActions_ *Actions() { return nullptr; }
    // The image catalogue; its toolbar pictures are the toolbars' pictures.
    virtual TImageList_ *ImageList() { return nullptr; }
    // The popup menus a button may drop down ("DropdownMenu").
    virtual TPopupMenuList *PopupMenus() { return nullptr; }
    // The root menu of a generated list ("linkedFiles", "projects", "toolBars", "viewPorts", "windows"); nil for
    // others.
    virtual QMenu *GetListMenu(const QString &Name) { return nullptr; }
    // Adds the control to the control group of a window kind (shown only while such a window is active).
    virtual void AddToControlGroup(QObject *Component, const QString &GroupName) {}
    virtual void WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source,
                          qint32 Category, qint32 SecondNumber)
    {
    }
    // A button names an action that does not exist (the button is left out).
    virtual void ReportUnknownAction(const QString &Name) {}
    // The main window whose tool bar areas are the tool docks; nil: toolbars are made but not placed.
    virtual QMainWindow *ToolBarHost() { return nullptr; }
    // The desktop's work area; default: the available area of the primary screen.
    virtual QRect WorkArea();
};

using TToolItemClickEvent = std::function<void(QAction *Item)>;

// Drop-down menus of buttons that take over the action last chosen: the button the menu changes.
QAction *AutoChangeButton(const QMenu *Popup);
// An item whose click the toolbar manager handles for an auto-change button; menu builders that connect their own
// click handler leave such items alone.
bool IsAutoChangeItem(const QAction *Item);
// The radio-group index the manager gave a toolbar item: 0 none, above 0 the action's group, below 0 a check box.
int ControlGroupIndex(const QObject *Item);

// One managed toolbar.
class TToolBarItem {
public:
    TToolBarItem(TToolBars *Manager, QToolBar *Toolbar);

    TToolBars *Manager;
    QPointer<QToolBar> Toolbar;
    bool IsMainMenu = false;      // the main menu bar: not freed with the item
    qint32 FullScreenStatus = 0;  // kept for the full-screen mode
    int DockableSides = 15;       // top 1, bottom 2, left 4, right 8

    // Placement.
    int Dock = tdNone;            // the dock it is on (when not floating)
    bool Floating = false;
    int DockRow = 0;
    int DockPos = 0;
    int FloatLeft = 0;
    int FloatTop = 0;
    int UndockWidth = 0;
    int UndockHeight = 0;
    int FloatingWidth = 0;
    QString LastDock;             // the dock it was docked to last

    QString Name() const;         // the component name
    bool IsVisible() const;       // the toolbar's own visibility flag
    void SetVisible(bool Visible);
    bool IsDocked() const { return !Floating && Dock != tdNone; }
    void DockTo(int Dock, int Row, int Pos);
    void MakeFloating();

    void SaveLayoutToRegistry(const QString &BaseKey) const;
    // Nothing when the key is missing; a value of the wrong type raises ERegistryException.
    void LoadLayoutFromRegistry(const QString &BaseKey);
    QDomElement SaveLayoutToXML(QDomNode Parent) const;
    void LoadLayoutFromXML(const QDomElement &Element);
};

class TToolBars {
public:
    TToolBars(IToolBarsApplication *Application, TToolItemClickEvent OnAutoChangeClick,
              TToolItemClickEvent OnItemClick);
    ~TToolBars();
    TToolBars(const TToolBars &) = delete;
    TToolBars &operator=(const TToolBars &) = delete;

    IToolBarsApplication *Application;
    TToolItemClickEvent OnAutoChangeClick;
    TToolItemClickEvent OnItemClick;
    QPointer<QMainWindow> Host; // the tool docks
    QRect WorkArea;             // taken once at creation
    qint32 ProgramVersion = 95;

    int Count() const { return int(FItems.size()); }
    QString Names(int Index) const { return FNames.at(Index); }
    TToolBarItem *GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
    // -1 when the toolbar is not managed.
    int IndexOfToolbar(const QToolBar *Toolbar) const;
    // By component name, ignoring case; -1 when none.
    int FindByName(const QString &Name) const;
    // Manages the toolbar under Name, or its objectName when Name is empty. A toolbar that already sits on a dock
    // of the main window keeps a row of its own before the rows of the others.
    int Register(QToolBar *Toolbar, const QString &Name = QString());
    // Frees the item (and the toolbar, unless it is the main menu bar).
    void Delete(int Index);

    // Builds a toolbar from every "ToolBar" child of Node, then places the new ones and wires the auto-change
    // menus. True.
    bool LoadFromXML(const QDomNode &Node);
    // One "ToolBar" element; nil when nothing was built (or it was removed again for having no buttons).
    QToolBar *LoadToolbar(const QDomElement &Element);

    void SetShowHint(bool Value);
    bool ShowHint() const { return FShowHint; }
    // Every managed toolbar processes its items' shortcuts from now on.
    void EnableShortCuts();
    bool ShortCutsEnabled() const { return FShortCutsEnabled; }

    // RootKey is the current user; the layout lives under BaseKey\<component name>.
    void SaveLayoutToRegistry(HKEY RootKey, const QString &BaseKey);
    void LoadLayoutFromRegistry(HKEY RootKey, const QString &BaseKey);
    // Appends one "ToolBar" element per managed toolbar.
    void SaveLayoutToXML(QDomNode ParentNode);
    // Applies the "ToolBar" children of a "ToolBars" element.
    void LoadLayoutFromXML(const QDomNode &Node);

    // Reads the placement of every toolbar back from the window (what the user dragged).
    void CaptureLayout();
    // Places every toolbar on the window as its placement says.
    void ApplyLayout();
    // The length of a dock: the window's width for the top and bottom docks, its height for the side docks.
    int DockLength(int Dock) const;

private:
    std::vector<std::unique_ptr<TToolBarItem>> FItems;
    QStringList FNames;
    QList<QPointer<QToolBar>> FPendingFloating;
    QList<QPointer<QToolBar>> FPending[4]; // by dock
    bool FShowHint = true;
    bool FShortCutsEnabled = false;
    QObject *FContext;   // receiver of the connections; gone with the manager
    QObject *FHintFilter;

    QToolBar *CreateToolbarFromXML(const QDomElement &Element);
    QAction *AddButton(QToolBar *Toolbar, const QDomElement &Element);
    void DockNewToolbars();
    void WireAutoChangeItems();
    void WireLeaves(QMenu *Menu);
    void DispatchClick(QAction *Item);
    void RemovePending(QToolBar *Toolbar);
    void ApplyDock(int Dock);
    void ApplyFloating(TToolBarItem *Item);
    QSize ToolbarSize(QToolBar *Toolbar, bool Vertical) const;
    friend class TToolBarItem;
};
