// Window placement and tree-node tools shared by the program's list windows and dialogs: a form's placement in
// the registry of the current user, moving a list-view row, selecting a whole grid row, the caption path of a tree
// node and finding a tree node by the pointer it carries. No state of their own.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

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
