// Window placement and tree-node tools shared by the program's list windows and dialogs: a form's placement in
// the registry of the current user, moving a list-view row, selecting a whole grid row, the caption path of a tree
// node and finding a tree node by the pointer it carries. No state of their own.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TStringGrid;

// The base key path every caller passes.
inline const QString FormPlacementKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Settings");

// The application's main window, against which a window that lies off the screen is centred (nil: the form's
// parent window, if any).
void SetPlacementMainForm(QWidget *MainForm);
QWidget *PlacementMainForm();

// Restores the placement kept under BaseKeyPath + "\" + the form's object name (values "Left", "Top",
// "ClientWidth", "ClientHeight", "Maximized", "Minimized"). False when the key does not exist (the form is not
// changed). A value stored with another type than the one written here is ignored.
bool LoadFormPlacement(const QString &BaseKeyPath, QWidget *Form);
// Writes the placement; false when the key cannot be opened or created (nothing is written then).
bool SaveFormPlacement(const QString &BaseKeyPath, QWidget *Form);
// The top-left corner of a window of outer rectangle Window brought back when it lies off a primary screen of
// the size Screen: a left edge beyond the screen's width is centred on the main form's outer rectangle, then a
// top edge beyond its height likewise (div truncating toward zero).
QPoint BringFormOnScreen(const QRect &Window, const QRect &MainForm, const QSize &Screen);

// A stored place of a floating window taken onto the screens there are: the window keeps its place when it lies
// wholly on one screen's work area; else it is moved onto the screen it meets most (none: the one nearest its
// centre), and a size larger than that work area is cut to it. A size below Minimum (or negative) is raised to it.
// Screens: the work areas to place on (empty: those of the program's screens).
QRect PlaceOnScreens(const QRect &Window, const QSize &Minimum = QSize(40, 20), const QList<QRect> &Screens = {});
// PlaceOnScreens for a window as it stands: its frame (the window manager's or the platform's decoration around it)
// placed on the screens with its place and size given without it; moves and resizes the window.
void PlaceWindowOnScreens(QWidget *Window, const QPoint &Place, const QSize &Size, const QSize &Minimum);
// The work areas of the program's screens (one of 1024 x 768 when there is none).
QList<QRect> ScreenWorkAreas();
// The largest work area's size: the bound of a stored docked size.
QSize LargestWorkArea();

// A floating panel or toolbar kept above the main window: a tool window of it (its transient parent, which every
// window manager keeps it above). Nothing for a hidden window or without a main window.
void KeepAboveMainWindow(QWidget *Floating, QWidget *MainWindow);

// A minimised window shown again in the state it was minimised from: maximised when it was, else normal. The state
// before minimising is what a window's changes of state noted (NoteWindowState).
void ShowFromMinimized(QWidget *Form);
// Notes the window's state at a change of it (its WindowStateChange event), for ShowFromMinimized and
// ShowsMaximized.
void NoteWindowState(QWidget *Form);
// True when the window is maximised, or minimised from a maximised state.
bool ShowsMaximized(const QWidget *Form);

class TRegistry;
// A stored integer of a place: an integer value, or a text that holds one (another version's store). False, with
// Value unchanged, when it is missing; a value that is neither is also false and its name is added to Unreadable.
bool ReadStoredInteger(TRegistry &Reg, const QString &Name, int &Value, QStringList *Unreadable);

// Moves a row of a list view (the top-level items of a tree widget used as a list) to NewIndex, counted while the
// old row is still in the list (negative: the top; beyond the end: the end). The new row takes the texts, images
// and data of every column and the selected and focused states; the old one is deleted. Nil for a nil item.
QTreeWidgetItem *MoveListViewItem(QTreeWidget *ListView, QTreeWidgetItem *Item, int NewIndex);
// Selects the whole row: columns 0 to the column count - 1.
void SelectGridRow(TStringGrid *Grid, int Row);

// The data pointer a tree node carries (kept in the role TreeNodeDataRole of column 0).
inline constexpr int TreeNodeDataRole = 0x0100 + 0x4D52; // Qt::UserRole + a fixed offset
void *TreeNodeData(const QTreeWidgetItem *Node);
void SetTreeNodeData(QTreeWidgetItem *Node, void *Data);

// The captions of the node's ancestors from the top level down to the node itself, joined by Separator; the empty
// text for no node.
QString GetTreeNodePath(const QTreeWidgetItem *Node, const QString &Separator);
// The first descendant of Node in pre-order whose data is Data (only the children unless SearchSubtrees); nil when
// none.
QTreeWidgetItem *FindChildNodeByData(const QTreeWidgetItem *Node, const void *Data, bool SearchSubtrees);
// The first node of the whole tree in pre-order (collapsed branches included) whose data is Data; nil when none.
QTreeWidgetItem *FindTreeNodeByData(const QTreeWidget *TreeView, const void *Data, bool SearchSubtrees);
