// The dockable tool panels of mirel32's main window (data tree, categories, message pane, snapping, line-creation
// and editing parameters). The user docks each panel to any side of the window, floats it, gathers several panels
// into a tab group, minimises a group to a strip of buttons and closes panels; the arrangement survives restarts.
//
// The main window is a QMainWindow; its four dock areas are the docks that take panels ("multi-docks"), and its
// four tool bar areas take the button strips of groups ("tab docks"). A panel is a QDockWidget of the main form
// whose objectName is its registry key name (tbDataTree, tbCategories, tbMessageList, tbSnap, tbLinParams,
// tbEditParams). A tab group is a dock widget of its own (the group panel, with no caption of its own) holding a
// page control with one page per member panel; the member panel sits on its page without a title bar. Docked, the
// group hides its page tabs and shows its strip (a toggle button, then one button per member) on the tool bar area
// of the same side; floating, it shows the tabs and no strip. A minimised group shows only its strip (docked) or
// only its title (floating).
//
// A panel's visibility is its own flag (the QDockWidget's isHidden()): showing or hiding a member panel by any
// means also shows or hides its page, tab and button.
//
// Stored layout under a key K of the current user: K\Panels\<panel name> and K\Tabs with Count and the group
// numbers, K\Tabs\<number> per group. "CurrentDock" numbers the docks 1 left, 2 top, 3 right, 4 bottom (-1 none);
// operations that take a side use 0 top, 1 bottom, 2 left, 3 right. Sizes: DockedWidth and DockedHeight are the
// size while docked, SplitWidth and SplitHeight the same size as the splitter between the panels of one dock gives
// it (applied along the dock: the height on the left and right docks, the width on the top and bottom ones),
// FloatingWidth and FloatingHeight the size while floating and UndockWidth and UndockHeight the size a panel takes
// when it is floated; DockRow and DockPos place it in its dock (rows are the columns of a side dock and the lines
// of a top or bottom dock, positions the order along them).
#pragma once

#include "foundation/uXmlNodes.h"
#include "foundation/uImageList.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"
#include "platform/uRegistry.h"

#include <QDockWidget>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class QTabWidget;
class QToolBar;
class TDockManager_;
class TDockPanels_;
class TDockTab_;
class TDockTabs_;

// Where the application keeps the layout (current user).
inline const QString DOCKS_KEY = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Docks");

// Sides as operations take them.
enum : int { dsTop = 0, dsBottom = 1, dsLeft = 2, dsRight = 3 };
// Glyphs of the strips' toggle buttons (Glyphs of the manager).
enum : int { dgClose = 0, dgToLeft = 1, dgToTop = 2, dgToRight = 3, dgToBottom = 4 };

// "CurrentDock" (1 left, 2 top, 3 right, 4 bottom; -1 for anything else) of a dock area and back.
int DockAreaToCurrentDock(Qt::DockWidgetArea Area);
Qt::DockWidgetArea CurrentDockToArea(int CurrentDock); // Qt::NoDockWidgetArea outside 1-4
Qt::DockWidgetArea SideToArea(int Side);                // Qt::NoDockWidgetArea outside 0-3
int AreaToSide(Qt::DockWidgetArea Area);                // -1 for no area
// The number of a new group: the first number not held by another group, trying Count - 1, Count, Count + 1 ...,
// Count being the number of groups including the new one.
int NextGroupNumber(const QList<int> &Taken, int Count);

// The stored place of a panel or group panel.
struct TDockPlace {
    int Left = 0, Top = 0;
    int DockPos = 0, DockRow = 0;
    int DockedWidth = 0, DockedHeight = 0;
    int SplitWidth = 0, SplitHeight = 0;
    int UndockWidth = 0, UndockHeight = 0;
    int FloatingWidth = 0, FloatingHeight = 0;
};

struct TDockOrderEntry {
    int Row = 0;
    int Pos = 0;
};
// The order in which the panels of one dock are laid out: by row, then by position; equal ones keep their order.
QList<int> DockOrder(const QList<TDockOrderEntry> &Entries);

// ---------------------------------------------------------------------------------------------------------------
// One managed panel.
class TDockPanel_ {
public:
    TDockPanel_(TDockPanels_ *Owner, int ID, QDockWidget *Control);
    ~TDockPanel_();
    TDockPanel_(const TDockPanel_ &) = delete;
    TDockPanel_ &operator=(const TDockPanel_ &) = delete;

    QPointer<QAction> Button;  // its button in the group's strip; nil outside a group
    TDockTab_ *Tab = nullptr;  // the group that holds it
    int ID;                    // 0 data tree, 1 categories, 2 message pane, 3 snapping, 4 line creation, 5 editing
    TDockPanels_ *Owner;
    QPointer<QDockWidget> Control;
    QPointer<QMenu> Menu;      // rebuilt at every opening
    QPointer<QWidget> Sheet;   // its page in the group; nil outside a group
    bool WantVisible = true;   // applied by the next RefreshPanels
    TDockPlace Place;

    TDockManager_ *Manager() const;
    bool InTab() const { return Tab != nullptr; }
    QString GetCaption() const;
    bool IsVisible() const;
    void SetCaption(const QString &Caption);
    void SetVisible(bool Visible);
    // Side: 0 top, 1 bottom, 2 left, 3 right; leaves its group first.
    void DockToSide(int Side);
    // Into the group (nil: a new group).
    void MoveToTab(TDockTab_ *Tab);
    // Leaves its group, or floats when in none.
    void Undock();
    void Refresh();
    bool LoadFromRegistry(const QString &Key); // false when nothing of its place could be read
    void SaveToRegistry(const QString &Key);

private:
    friend class TDockTab_;
    friend class TDockManager_;
    QDockWidget::DockWidgetFeatures FSavedFeatures;
    bool FLastHidden = false;
};

// One tab group.
class TDockTab_ {
public:
    TDockTab_(TDockTabs_ *Owner, int Number);
    ~TDockTab_();
    TDockTab_(const TDockTab_ &) = delete;
    TDockTab_ &operator=(const TDockTab_ &) = delete;

    QPointer<QToolBar> Strip;      // on the tab dock of the group's side while docked
    QPointer<QAction> ToggleButton;
    int Number;                    // unique among the groups; its registry key name
    int RestoreHeight = 0;         // height before minimising while floating
    int RestoreWidth = 0;          // width before minimising while floating
    QPointer<QTabWidget> Pages;    // tabs at the bottom, icons from the manager's Images
    QPointer<QDockWidget> GroupPanel;
    QPointer<QMenu> Menu;
    QPointer<QAction> MinimizeItem, UndockItem, BottomItem, LeftItem, RightItem, TopItem;
    TDockTabs_ *Owner;
    int SavedPageIndex = -1;
    bool SavedMinimized = false;
    bool SavedVisible = true;
    TDockPlace Place;

    TDockManager_ *Manager() const;
    int PanelCount() const { return int(FPanels.size()); }
    TDockPanel_ *Panel(int Index) const { return FPanels.at(Index); }
    QString Caption() const;
    bool IsFloating() const;
    bool IsDocked() const { return !IsFloating(); }
    // The side it is docked on (0 top, 1 bottom, 2 left, 3 right), -1 while floating.
    int DockedSide() const;

    void AddPanel(TDockPanel_ *Panel);
    void RemovePanel(TDockPanel_ *Panel);
    void ShowPanel(TDockPanel_ *Panel, bool Show);
    void ActivatePanel(TDockPanel_ *Panel);
    TDockPanel_ *ActivePanel() const { return FActive; }
    int VisiblePanelCount() const;
    bool IsMinimized() const;
    void SetMinimized(bool Minimized);
    bool IsGroupVisible() const;
    void SetGroupVisible(bool Visible);
    void DockLeft() { DockTo(dsLeft); }
    void DockTop() { DockTo(dsTop); }
    void DockRight() { DockTo(dsRight); }
    void DockBottom() { DockTo(dsBottom); }
    void DockTo(int Side);
    void Undock();
    void Refresh();
    void LoadFromRegistry(const QString &Key);
    void SaveToRegistry(const QString &Key);

    // What the strip's buttons and the page control do.
    void StripButtonClick(TDockPanel_ *Panel);
    void ToggleClick();
    // The group was docked or floated.
    void DockChanged();
    void UpdateActivePanel();

private:
    friend class TDockManager_;
    friend class TDockTabs_;
    QList<TDockPanel_ *> FPanels; // in page order
    TDockPanel_ *FActive = nullptr;
    QActionGroup *FButtons = nullptr;
    bool FFloatMinimized = false;
    bool FGroupVisible = false;
    bool FDestroying = false;

    void UpdateTabs();
    void UpdateToggleGlyph();
    void ActivatePageBefore(int Previous);
};

class TDockPanels_ {
public:
    explicit TDockPanels_(TDockManager_ *Manager)
        : Manager(Manager)
    {
    }
    TDockManager_ *Manager;

    int Count() const { return int(FItems.size()); }
    TDockPanel_ *GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
    TDockPanel_ *RegisterPanel(int ID, QDockWidget *Control);
    TDockPanel_ *FindByControl(const QObject *Control) const;
    TDockPanel_ *FindBySheet(const QWidget *Sheet) const;
    TDockPanel_ *FindByButton(const QAction *Button) const;
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TDockPanel_>> FItems;
};

class TDockTabs_ {
public:
    explicit TDockTabs_(TDockManager_ *Manager)
        : Manager(Manager)
    {
    }
    TDockManager_ *Manager;
    // The height of a minimised floating group; measured when the first group is made.
    int MinimizedHeight = -1;

    int Count() const { return int(FItems.size()); }
    TDockTab_ *GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
    int IndexOf(const TDockTab_ *Tab) const;
    // A new, empty, hidden floating group; Number -1 gives the next free number.
    TDockTab_ *Add(int Number = -1);
    // Floats the group panel, then frees the group.
    void Remove(TDockTab_ *Tab);
    TDockTab_ *FindByNumber(int Number) const;
    void Clear();

private:
    std::vector<std::unique_ptr<TDockTab_>> FItems;
};

// ---------------------------------------------------------------------------------------------------------------
// The manager.
class TDockManager_ : public QObject {
    Q_OBJECT
public:
    // Images: the panel icons, a panel's ID being its icon's index.
    TDockManager_(TImageList *Images, const ComPtr<IMRLanguageManager> &LanguageManager);
    ~TDockManager_() override;

    std::unique_ptr<TDockPanels_> Panels;
    std::unique_ptr<TDockTabs_> Tabs;
    TImageList *Images = nullptr;
    TImageList Glyphs;  // 8 x 8: close, to left, to top, to right, to bottom
    ComPtr<IMRLanguageManager> LanguageManager;
    QPointer<QMainWindow> Host;
    // Fires when a managed panel's own visibility changed (by any means).
    std::function<void(QDockWidget *Control, bool Visible)> OnPanelVisibleChanged;

    // The main window whose dock areas take the panels and whose tool bar areas take the strips.
    void SetDocks(TImageList *Images, QMainWindow *Host);
    TDockPanel_ *RegisterPanel(int ID, QDockWidget *Control) { return Panels->RegisterPanel(ID, Control); }

    void OpenPanel(QDockWidget *Control);
    void DisplayPanel(QDockWidget *Control) { OpenPanel(Control); }
    void HidePanel(QDockWidget *Control);
    // Mode 0 inverts the panel's visibility; mode 1 works on what the user sees (hides or minimises a showing
    // panel, shows and restores one that is not showing); other modes change nothing.
    void TogglePanel(int Mode, QDockWidget *Control);
    // Visible and, in a group, the active page of a visible group that is not minimised.
    bool IsPanelShowing(QDockWidget *Control) const;
    void SetPanelCaption(QDockWidget *Control, const QString &Caption);
    // A new group docked at the side, holding the panel.
    TDockTab_ *DockToNewTab(TDockPanel_ *Panel);

    // Whether the key existed; the layout is applied as far as it could be read.
    bool LoadLayout(HKEY RootKey, const QString &Key);
    void SaveLayout(HKEY RootKey, const QString &Key);
    void RefreshPanels();
    // Every floating panel and group that shows kept above the main window (once it is shown).
    void KeepFloatingAbove();

    // The context menus, filled afresh (the menus the caption's right-click shows).
    void BuildPanelMenu(TDockPanel_ *Panel, QMenu *Menu);
    void BuildGroupMenu(TDockTab_ *Tab, QMenu *Menu);
    // A menu text by its key, or the English text without a language manager.
    QString MenuText(const QString &Key) const;

    // Reads the places of the panels and groups back from the window.
    void CapturePlaces();
    // Lays the docked panels and groups of each dock out by their rows and positions.
    void ArrangeDocked();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    friend class TDockPanel_;
    friend class TDockPanels_;
    friend class TDockTab_;
    friend class TDockTabs_;
    int FBusy = 0; // inside the manager's own changes of visibility

    void WatchControl(QDockWidget *Control);
    void ControlVisibilityChanged(TDockPanel_ *Panel);
    void SyncPanelVisibility();
    friend class TDockBusy;
    bool ShowContextMenu(QDockWidget *Dock, QContextMenuEvent *Event);
    void MakeGlyphs();
};

// ---------------------------------------------------------------------------------------------------------------
// The place of any single dockable panel as attributes of an element or values of a key (current user): Width,
// Height, DockPos, DockRow, FloatWidth, FloatHeight, Left, Top, FloatLeft, FloatTop, Visible.
void LoadPanelPosFromXML(const QDomElement &Element, QDockWidget *Panel);
void SavePanelPosToXML(const TXmlOut &Element, QDockWidget *Panel); // a DOM element or a light one
void LoadPanelPosFromRegistry(const QString &Key, QDockWidget *Panel);
void SavePanelPosToRegistry(const QString &Key, QDockWidget *Panel);

// Moves a dock widget into a dock area of the main window (out of the floating state).
void DockWidgetTo(QMainWindow *Host, QDockWidget *Dock, Qt::DockWidgetArea Area);
// Floats a dock widget of the main window (adding it to the window first when it is not there).
void FloatDockWidget(QMainWindow *Host, QDockWidget *Dock);
