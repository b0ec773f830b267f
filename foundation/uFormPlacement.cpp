/*
 * Saves and restores the place of forms in the registry, fits windows onto the connected screens
 * and offers helpers for tree and grid widgets. LoadFormPlacement and SaveFormPlacement meet in
 * one key per form, named after its objectName. A form loaded from beyond the primary screen is
 * centred on the form registered with SetPlacementMainForm, so that call has to come first.
 * NoteWindowState leaves a property on the form that ShowsMaximized and ShowFromMinimized rely on
 * later. The tree helpers attach a pointer to a node and find nodes by comparing it.
 */
#include "foundation/uFormPlacement.h"

#include "foundation/uStringGrid.h"
#include "foundation/uTreeNodeView.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace {

// The QPointer turns null when the main form is destroyed, so no dangling pointer is handed out.
QPointer<QWidget> &MainFormRef()
{
    static QPointer<QWidget> mainForm;
    return mainForm;
}

// Base "Software\App" and a form named "fmList" give "\Software\App\fmList". Only the objectName
// separates the forms under one base, so it must be set and unique there.
QString FormKey(const QString &BaseKeyPath, const QWidget *Form)
{
    QString key = BaseKeyPath;
    if (!key.startsWith(QLatin1Char('\\')))
        key.prepend(QLatin1Char('\\'));
    if (!key.endsWith(QLatin1Char('\\')))
        key += QLatin1Char('\\');
    return key + Form->objectName();
}

// An integer value; none when it is missing or stored with another type.
std::optional<qint32> ReadPlacementValue(TRegistry &Reg, const QString &Name)
{
    try {
        if (Reg.GetDataType(Name) != TRegDataType::rdInteger)
            return std::nullopt;
        return Reg.ReadInteger(Name);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

void SetPlacementMainForm(QWidget *MainForm) { MainFormRef() = MainForm; }

QWidget *PlacementMainForm() { return MainFormRef().data(); }

// Works on each axis by itself and changes only a corner beyond the right or bottom limit. With a
// screen 1920 wide, a window 400 wide at x 2500 and a main form at 100 that is 1000 wide, x
// becomes 100 + 500 - 200 = 400.
QPoint BringFormOnScreen(const QRect &Window, const QRect &MainForm, const QSize &Screen)
{
    QPoint result = Window.topLeft();
    if (result.x() > Screen.width())
        result.setX(MainForm.left() + MainForm.width() / 2 - Window.width() / 2);
    if (result.y() > Screen.height())
        result.setY(MainForm.top() + MainForm.height() / 2 - Window.height() / 2);
    return result;
}

// A missing value returns false without being listed in Unreadable; one that exists but gives no
// integer is listed. Value is written only on success, so the caller's default survives every
// failure.
bool ReadStoredInteger(TRegistry &Reg, const QString &Name, int &Value, QStringList *Unreadable)
{
    try {
        if (!Reg.ValueExists(Name))
            return false;
        switch (Reg.GetDataType(Name)) {
        case TRegDataType::rdInteger:
            Value = Reg.ReadInteger(Name);
            return true;
        case TRegDataType::rdString:
        case TRegDataType::rdExpandString: {
            qint32 v = 0;
            // Numbers stored as text are accepted too, with blanks around them removed.
            if (TryStrToInt(Reg.ReadString(Name).trimmed(), v)) {
                Value = v;
                return true;
            }
            break;
        }
        default:
            break;
        }
    } catch (const std::exception &) {
        // Counted as unreadable below.
    }
    if (Unreadable)
        Unreadable->append(Name);
    return false;
}

namespace {
// Name of the dynamic property on the form that holds its last state other than minimised.
const char *const MaximizedBeforeMinimized = "MaximizedBeforeMinimized";
} // namespace

// Meant to run at each change of the window state. A state that is only minimised changes nothing,
// so the property still tells what the form was before it was minimised.
void NoteWindowState(QWidget *Form)
{
    if (!Form)
        return;
    const Qt::WindowStates state = Form->windowState();
    if (state & Qt::WindowMaximized)
        Form->setProperty(MaximizedBeforeMinimized, true);
    else if (!(state & Qt::WindowMinimized))
        Form->setProperty(MaximizedBeforeMinimized, false);
}

bool ShowsMaximized(const QWidget *Form)
{
    if (!Form)
        return false;
    if (Form->isMaximized())
        return true;
    // A form that NoteWindowState never saw has no such property, which reads as false.
    return Form->isMinimized() && Form->property(MaximizedBeforeMinimized).toBool();
}

void ShowFromMinimized(QWidget *Form)
{
    if (!Form || !Form->isMinimized())
        return;
    if (ShowsMaximized(Form))
        Form->showMaximized();
    else
        Form->showNormal();
}

// Makes the main window the transient parent of the floating one, which asks the window system to
// keep it in front. Does nothing for a hidden widget or one that is not a window of its own.
void KeepAboveMainWindow(QWidget *Floating, QWidget *MainWindow)
{
    if (!Floating || !MainWindow || Floating->isHidden() || !Floating->isWindow())
        return;
    MainWindow = MainWindow->window();
    if (MainWindow->windowHandle() || MainWindow->isVisible()) {
        // winId() forces the native windows into being; before that windowHandle() may be null and
        // there is nothing to link.
        MainWindow->winId();
        Floating->winId();
        if (QWindow *own = Floating->windowHandle())
            if (own->transientParent() != MainWindow->windowHandle())
                own->setTransientParent(MainWindow->windowHandle());
    }
}

void PlaceWindowOnScreens(QWidget *Window, const QPoint &Place, const QSize &Size, const QSize &Minimum)
{
    if (!Window)
        return;
    // The decoration as the window has it now (none before it is shown the first time).
    const QRect frame = Window->frameGeometry(), inner = Window->geometry();
    // The thickness of each border: a frame starting at 100 around contents starting at 108 gives
    // 8. qMax keeps odd geometry from giving negative borders.
    const int left = qMax(0, inner.left() - frame.left()), top = qMax(0, inner.top() - frame.top());
    const int right = qMax(0, frame.right() - inner.right()), bottom = qMax(0, frame.bottom() - inner.bottom());
    // A place is the frame's corner (as x() and y() give it).
    const QRect placed = PlaceOnScreens(QRect(Place, QSize(qMax(Size.width(), 0) + left + right,
                                                           qMax(Size.height(), 0) + top + bottom)),
                                        Minimum + QSize(left + right, top + bottom));
    Window->move(placed.topLeft());
    const QSize size = placed.size() - QSize(left + right, top + bottom);
    if (size != Window->size())
        Window->resize(size);
}

QList<QRect> ScreenWorkAreas()
{
    QList<QRect> areas;
    for (QScreen *screen : QGuiApplication::screens())
        if (screen && !screen->availableGeometry().isEmpty())
            areas << screen->availableGeometry();
    // The list is never empty, which PlaceOnScreens needs for its first().
    if (areas.isEmpty())
        areas << QRect(0, 0, 1024, 768);
    return areas;
}

QSize LargestWorkArea()
{
    QSize largest;
    // Width and height grow separately: 1920 x 1080 and 1200 x 1600 give 1920 x 1600, a size that
    // no single screen has to offer.
    for (const QRect &area : ScreenWorkAreas())
        largest = largest.expandedTo(area.size());
    return largest;
}

// Chooses one screen, shrinks the window to it where needed and shifts it fully inside. The screen
// outranks Minimum: a minimum larger than the chosen area is cut to the area.
QRect PlaceOnScreens(const QRect &Window, const QSize &Minimum, const QList<QRect> &Screens)
{
    const QList<QRect> areas = Screens.isEmpty() ? ScreenWorkAreas() : Screens;
    // Sizes in 64 bits: a damaged store may give any number.
    const qint64 width = qMax<qint64>(Window.width(), Minimum.width());
    const qint64 height = qMax<qint64>(Window.height(), Minimum.height());
    const qint64 left = Window.left(), top = Window.top();
    // The screen the window meets most; none: the one nearest its centre.
    const auto overlap = [&](const QRect &a) {
        // The shared width, zero or negative when the two do not meet; such a pair counts as
        // overlap 0.
        const qint64 w = qMin<qint64>(left + width, qint64(a.left()) + a.width()) - qMax<qint64>(left, a.left());
        const qint64 h = qMin<qint64>(top + height, qint64(a.top()) + a.height()) - qMax<qint64>(top, a.top());
        return w > 0 && h > 0 ? w * h : qint64(0);
    };
    const auto distance = [&](const QRect &a) {
        const double dx = double(left) + double(width) / 2 - (double(a.left()) + double(a.width()) / 2);
        const double dy = double(top) + double(height) / 2 - (double(a.top()) + double(a.height()) / 2);
        return dx * dx + dy * dy;
    };
    QRect best = areas.first();
    // Starting at -1 lets the first area win in any case, which also gives bestDistance a real
    // value.
    qint64 bestOverlap = -1;
    double bestDistance = 0;
    for (const QRect &a : areas) {
        const qint64 o = overlap(a);
        const double d = distance(a);
        // Distance decides only between areas that the window does not touch. Among equal overlaps
        // above 0 the earlier area stays.
        if (o > bestOverlap || (o == bestOverlap && o == 0 && d < bestDistance)) {
            best = a;
            bestOverlap = o;
            bestDistance = d;
        }
    }
    const int w = int(qMin<qint64>(width, best.width()));
    const int h = int(qMin<qint64>(height, best.height()));
    // In an area from 0 to 1920, a window 400 wide at 1800 moves to 1920 - 400 = 1520. Since w is
    // at most the area's width, the upper bound cannot fall below the lower one, as qBound
    // requires.
    const int x = int(qBound<qint64>(best.left(), left, qint64(best.left()) + best.width() - w));
    const int y = int(qBound<qint64>(best.top(), top, qint64(best.top()) + best.height() - h));
    return QRect(x, y, w, h);
}

// Returns false only without a form or when its key cannot be opened; missing single values leave
// that part of the form as it is.
bool LoadFormPlacement(const QString &BaseKeyPath, QWidget *Form)
{
    if (!Form)
        return false;
    TRegistry reg(true);
    if (!reg.OpenKeyReadOnly(FormKey(BaseKeyPath, Form)))
        return false;
    const auto flag = [&reg](const char *Name) {
        const std::optional<qint32> value = ReadPlacementValue(reg, QString::fromLatin1(Name));
        return value && *value != 0;
    };
    // A maximised or minimised form returns at once, so the stored position and size are not
    // applied to it. Maximized wins when both flags are set.
    if (flag("Maximized")) {
        Form->setWindowState((Form->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        return true;
    }
    if (flag("Minimized")) {
        Form->setWindowState((Form->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
        return true;
    }
    // Each value is applied on its own, combined with the form's present other coordinate.
    if (const auto left = ReadPlacementValue(reg, QStringLiteral("Left")))
        Form->move(*left, Form->pos().y());
    if (const auto top = ReadPlacementValue(reg, QStringLiteral("Top")))
        Form->move(Form->pos().x(), *top);
    if (const auto width = ReadPlacementValue(reg, QStringLiteral("ClientWidth")))
        Form->resize(*width, Form->height());
    if (const auto height = ReadPlacementValue(reg, QStringLiteral("ClientHeight")))
        Form->resize(Form->width(), *height);

    QSize screen;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screen = primary->geometry().size();
    QWidget *main = PlacementMainForm();
    if (!main && Form->parentWidget())
        main = Form->parentWidget()->window();
    // The main form itself, or a form without one, is centred on the primary screen instead.
    const QRect around = main && main != Form ? main->frameGeometry() : QRect(QPoint(0, 0), screen);
    // The size includes the frame, to match pos(), which is the frame's corner.
    const QRect outer(Form->pos(), Form->frameGeometry().size());
    const QPoint placed = BringFormOnScreen(outer, around, screen);
    if (placed != Form->pos())
        Form->move(placed);
    return true;
}

// Writes the values in the terms that loading uses: pos() for move() and the size without the
// frame for resize(). An exception from the registry becomes false and does not reach the caller.
bool SaveFormPlacement(const QString &BaseKeyPath, QWidget *Form)
{
    if (!Form)
        return false;
    try {
        TRegistry reg;
        if (!reg.OpenKey(FormKey(BaseKeyPath, Form), true))
            return false;
        reg.WriteInteger(QStringLiteral("Left"), Form->pos().x());
        reg.WriteInteger(QStringLiteral("Top"), Form->pos().y());
        reg.WriteInteger(QStringLiteral("ClientWidth"), Form->width());
        reg.WriteInteger(QStringLiteral("ClientHeight"), Form->height());
        reg.WriteInteger(QStringLiteral("Maximized"), Form->isMaximized() ? 1 : 0);
        reg.WriteInteger(QStringLiteral("Minimized"), Form->isMinimized() ? 1 : 0);
        reg.CloseKey();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Puts a copy at the new place and deletes the original, so callers must go on with the returned
// item and drop the old pointer. NewIndex counts with the original still in the list: moving A in
// A, B, C to 2 gives B, A, C, and 3 puts it last. The copy does not take children, so this suits
// flat lists.
QTreeWidgetItem *MoveListViewItem(QTreeWidget *ListView, QTreeWidgetItem *Item, int NewIndex)
{
    if (!ListView || !Item)
        return nullptr;
    const int count = ListView->topLevelItemCount();
    const int index = NewIndex < 0 ? 0 : (NewIndex > count ? count : NewIndex);
    auto *moved = new QTreeWidgetItem(*Item); // every column's texts, images and data
    ListView->insertTopLevelItem(index, moved);
    const bool focused = ListView->currentItem() == Item;
    moved->setSelected(Item->isSelected());
    // NoUpdate moves only the current item and leaves the selection just copied alone. This
    // happens before the delete, as the view would otherwise choose another current item.
    if (focused)
        ListView->setCurrentItem(moved, ListView->currentColumn() < 0 ? 0 : ListView->currentColumn(),
                                 QItemSelectionModel::NoUpdate);
    delete Item;
    return moved;
}

void SelectGridRow(TStringGrid *Grid, int Row)
{
    if (!Grid)
        return;
    TGridRect rect;
    // Spans all columns, from 0 to the last, so the whole row is selected.
    rect.Left = 0;
    rect.Right = Grid->ColCount() - 1;
    rect.Top = Row;
    rect.Bottom = Row;
    Grid->SetSelection(rect);
}

void *TreeNodeData(const QTreeWidgetItem *Node)
{
    if (!Node)
        return nullptr;
    // The type is checked first because the static_cast is valid only for real TTreeNode items.
    // Other items keep the pointer as a number under a data role; without one the result is null.
    if (Node->type() == TTreeNode::NodeType)
        return static_cast<const TTreeNode *>(Node)->Data();
    return reinterpret_cast<void *>(Node->data(0, TreeNodeDataRole).value<quintptr>());
}

// Stores the pointer under the role for any node and also in FData for a TTreeNode, because
// TreeNodeData asks such a node itself and not the role. The node holds only the address; this
// code never frees the data.
void SetTreeNodeData(QTreeWidgetItem *Node, void *Data)
{
    if (!Node)
        return;
    Node->setData(0, TreeNodeDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(Data)));
    if (Node->type() == TTreeNode::NodeType)
        static_cast<TTreeNode *>(Node)->FData = Data;
}

QString GetTreeNodePath(const QTreeWidgetItem *Node, const QString &Separator)
{
    QStringList captions;
    // Walks up to the root, so prepending puts the topmost caption first: "B" below "A" with "/"
    // gives "A/B". A null node gives an empty text.
    for (; Node; Node = Node->parent())
        captions.prepend(Node->text(0));
    return captions.join(Separator);
}

// Tests the children of Node but not Node itself. A child comes before its own descendants and
// those before the next sibling, so the first match from the top wins. Searching for null finds
// the first node without data.
QTreeWidgetItem *FindChildNodeByData(const QTreeWidgetItem *Node, const void *Data, bool SearchSubtrees)
{
    if (!Node)
        return nullptr;
    for (int i = 0; i < Node->childCount(); ++i) {
        QTreeWidgetItem *child = Node->child(i);
        if (TreeNodeData(child) == Data)
            return child;
        if (SearchSubtrees && child->childCount() > 0)
            if (QTreeWidgetItem *found = FindChildNodeByData(child, Data, true))
                return found;
    }
    return nullptr;
}

QTreeWidgetItem *FindTreeNodeByData(const QTreeWidget *TreeView, const void *Data, bool)
{
    if (!TreeView)
        return nullptr;
    for (int i = 0; i < TreeView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = TreeView->topLevelItem(i);
        // Top-level nodes are tested here because FindChildNodeByData skips the node it starts
        // from.
        if (TreeNodeData(top) == Data)
            return top;
        if (QTreeWidgetItem *found = FindChildNodeByData(top, Data, true))
            return found;
    }
    return nullptr;
}
