/*
 * Lets the user rearrange map windows in a tree, as chains of linked windows or as numbered
 * groups, and writes the result back when the dialog ends with OK. Window nodes carry the address
 * of their window, and the image name stored in a node tells groups from windows. A mouse drag
 * reaches the tree view, which asks the dialog's CanDrop and then calls its Drop; both work on
 * tree nodes alone. LoadTree must run before the dialog is shown, because Apply clears the old
 * links or group numbers and rebuilds them from the nodes.
 */
#include "app/fLinkedWindows.h"

#include "app/uMirel32.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "mapwindows/uMapWindows.h"
#include "platform/uClock.h"
#include "platform/uModalRunner.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSizeGrip>
#include <QToolBar>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------------------------
// Tree

TWindowTreeView::TWindowTreeView(QWidget *Owner)
    : QTreeWidget(Owner)
{
    setObjectName(QStringLiteral("tvWin"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::InternalMove);
    setUniformRowHeights(true);
    setStyleSheet(QStringLiteral("QTreeView::item { height: 20px; }"));
}

// Reads the address back as the quintptr that SetWindow stored. A group node has no such value and
// yields null, so callers must test the result.
TMapWindow_ *TWindowTreeView::WindowOf(const QTreeWidgetItem *Node)
{
    return Node ? reinterpret_cast<TMapWindow_ *>(Node->data(0, WindowRole).value<quintptr>()) : nullptr;
}

// An item can stay current without being selected, so both states must agree before a node is
// moved or deleted.
QTreeWidgetItem *TWindowTreeView::Selected() const
{
    QTreeWidgetItem *node = currentItem();
    return node && node->isSelected() ? node : nullptr;
}

// Qt sends no move or drop events to the view unless the drag is accepted here.
void TWindowTreeView::dragEnterEvent(QDragEnterEvent *Event)
{
    if (Event->source() == this)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TWindowTreeView::dragMoveEvent(QDragMoveEvent *Event)
{
    // Over empty space itemAt gives null, which the dialogs read as the root of the tree.
    QTreeWidgetItem *target = itemAt(Event->position().toPoint());
    if (Event->source() == this && OnDragOver && OnDragOver(target))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TWindowTreeView::dropEvent(QDropEvent *Event)
{
    QTreeWidgetItem *target = itemAt(Event->position().toPoint());
    // The tree is rearranged here; the view's own move must not remove the dragged rows afterwards.
    Event->setDropAction(Qt::IgnoreAction);
    Event->accept();
    // The target under the release point is checked again, so OnDragDrop runs only for a node the
    // dialog accepts.
    if (Event->source() == this && OnDragOver && OnDragOver(target) && OnDragDrop)
        OnDragDrop(target);
}

// ---------------------------------------------------------------------------------------------------------------
// Frame

TWindowTreeForm::TWindowTreeForm(QWidget *Owner, TMirel32_ *Application, qint32 HelpContextId)
    : QDialog(Owner)
    , FApplication(Application)
{
    setMinimumSize(280, 250);
    auto *layout = new QVBoxLayout(this);
    tvWin = new TWindowTreeView(this);
    if (TImageList_ *images = Application ? Application->ImageList() : nullptr)
        tvWin->setIconSize(images->SmallImages.Size());
    layout->addWidget(tvWin, 1);
    auto *panel = new QHBoxLayout;
    // The name lets a derived dialog find the panel and append to it, as TLinkedWindowsF does with
    // its size grip.
    panel->setObjectName(QStringLiteral("ButtonPanel"));
    panel->addStretch(1);
    btOK = new QPushButton(Lang(QStringLiteral("btOK")), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(Lang(QStringLiteral("btCancel")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(Lang(QStringLiteral("btHelp")), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    panel->addWidget(btOK);
    panel->addWidget(btCancel);
    panel->addWidget(btHelp);
    layout->addLayout(panel);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [HelpContextId] { ApplicationHelpContext(HelpContextId); });
    SetHelpContext(this, HelpContextId);
    resize(320, 360);
}

// Without an application the key itself serves as the text. FApplication is set in the initializer
// list, so the constructors can already call this.
QString TWindowTreeForm::Lang(const QString &Key) const
{
    return FApplication ? FApplication->GetLangText(Key, Key) : Key;
}

QIcon TWindowTreeForm::ImageIcon(const QString &Name) const
{
    QIcon icon;
    if (TImageList_ *images = FApplication ? FApplication->ImageList() : nullptr)
        images->GetIcon(Name, icon);
    return icon;
}

// A null Parent makes a top-level node. The image name is stored as data even if no icon was
// found, because IsGroup and IsWindow tell the kinds of node apart by it.
QTreeWidgetItem *TWindowTreeForm::NewNode(QTreeWidgetItem *Parent, const QString &Text, const QString &ImageName)
{
    auto *node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(tvWin);
    node->setText(0, Text);
    node->setIcon(0, ImageIcon(ImageName));
    node->setData(0, TWindowTreeView::ImageRole, ImageName);
    return node;
}

namespace {
void SetWindow(QTreeWidgetItem *Node, TMapWindow_ *Window)
{
    Node->setData(0, TWindowTreeView::WindowRole, QVariant::fromValue(reinterpret_cast<quintptr>(Window)));
}

TMapWindows_ *MapWindowsOf(TMirel32_ *Application)
{
    return Application ? Application->MapWindows.get() : nullptr;
}

// Takes the node out of its parent or the tree's top level.
void TakeNode(QTreeWidget *Tree, QTreeWidgetItem *Node)
{
    // Taking a node out does not delete it: the caller owns it with its subtree until AppendNode
    // puts it back.
    if (QTreeWidgetItem *parent = Node->parent())
        parent->removeChild(Node);
    else
        Tree->takeTopLevelItem(Tree->indexOfTopLevelItem(Node));
}

void AppendNode(QTreeWidget *Tree, QTreeWidgetItem *Parent, QTreeWidgetItem *Node)
{
    if (Parent)
        Parent->addChild(Node);
    else
        Tree->addTopLevelItem(Node);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Linked windows

TLinkedWindowsF::TLinkedWindowsF(QWidget *Owner, TMirel32_ *Application)
    : TWindowTreeForm(Owner, Application, HelpContextId)
{
    setObjectName(QStringLiteral("LinkedWindowsF"));
    setWindowTitle(Lang(QStringLiteral("caLinkedWindowsCaption")));
    im2 = new QSizeGrip(this);
    im2->setObjectName(QStringLiteral("im2"));
    if (auto *panel = findChild<QHBoxLayout *>(QStringLiteral("ButtonPanel")))
        panel->addWidget(im2, 0, Qt::AlignBottom | Qt::AlignRight);
    // Runs once the grip exists, so that it gets the same help topic as the tree and the buttons.
    for (QWidget *child : findChildren<QWidget *>())
        SetHelpContext(child, HelpContextId);
    tvWin->OnDragOver = [this](QTreeWidgetItem *Target) { return CanDrop(Target); };
    tvWin->OnDragDrop = [this](QTreeWidgetItem *Target) { Drop(Target); };
}

// Adds the windows linked to Window below Node, then goes down into each. A chain of different
// windows cannot be longer than the window list, so the depth limit cuts no real chain, yet it
// ends the recursion when links run in a circle.
void TLinkedWindowsF::AddChildren(QTreeWidgetItem *Node, TMapWindow_ *Window, int Depth)
{
    TMapWindows_ *windows = MapWindowsOf(FApplication);
    if (!windows || Depth > windows->Count())
        return; // links that close a cycle are not followed
    for (TMapWindow_ *child : std::as_const(Window->LinkedWindows)) {
        // The address is looked up in the list before GetCaption uses it.
        if (!child || windows->IndexOf(child) < 0)
            continue;
        QTreeWidgetItem *childNode = NewNode(Node, child->GetCaption(), QStringLiteral("_window_Map"));
        SetWindow(childNode, child);
        AddChildren(childNode, child, Depth + 1);
    }
}

void TLinkedWindowsF::LoadTree()
{
    tvWin->clear();
    TMapWindows_ *windows = MapWindowsOf(FApplication);
    if (!windows)
        return;
    for (int i = 0; i < windows->Count(); ++i) {
        TMapWindow_ *window = windows->Items(i);
        // A window with a master appears below that master through AddChildren, so it must not
        // start a tree of its own.
        if (window->MasterWindow)
            continue;
        QTreeWidgetItem *node = NewNode(nullptr, window->GetCaption(), QStringLiteral("_window_Map"));
        SetWindow(node, window);
        AddChildren(node, window, 0);
    }
    tvWin->expandAll();
}

// A null Target is accepted and makes the window top-level. A descendant of the selected node
// passes here too; Drop turns it down.
bool TLinkedWindowsF::CanDrop(QTreeWidgetItem *Target) const
{
    QTreeWidgetItem *selected = tvWin->Selected();
    return selected && Target != selected;
}

void TLinkedWindowsF::Drop(QTreeWidgetItem *Target)
{
    QTreeWidgetItem *selected = tvWin->Selected();
    if (!selected || !CanDrop(Target))
        return;
    // Walks from the target up to the root. With A above B above C, dropping A on C visits C, B
    // and A and stops there; the move would cut the branch off from the tree and close it into a
    // ring.
    for (QTreeWidgetItem *node = Target; node; node = node->parent())
        if (node == selected)
            return; // onto one of its own descendants
    TakeNode(tvWin, selected);
    AppendNode(tvWin, Target, selected);
    tvWin->setCurrentItem(selected);
    tvWin->expandAll();
}

void TLinkedWindowsF::LinkSubtree(QTreeWidgetItem *Node)
{
    TMapWindow_ *master = TWindowTreeView::WindowOf(Node);
    for (int i = 0; i < Node->childCount(); ++i) {
        QTreeWidgetItem *child = Node->child(i);
        TMapWindows_ *windows = MapWindowsOf(FApplication);
        TMapWindow_ *window = TWindowTreeView::WindowOf(child);
        // The nodes hold addresses taken in LoadTree, so both windows must still be in the list
        // before either is used.
        if (window && master && windows->IndexOf(window) >= 0 && windows->IndexOf(master) >= 0)
            window->SetParentWindow(master);
        LinkSubtree(child);
    }
}

void TLinkedWindowsF::Apply()
{
    TMapWindows_ *windows = MapWindowsOf(FApplication);
    if (!windows)
        return;
    // Links are cleared on both sides before a new one is set, or a moved window would stay listed
    // under its former master. Top-level nodes get no new master, which is how a window is
    // unlinked.
    for (int i = 0; i < windows->Count(); ++i) {
        windows->Items(i)->MasterWindow = nullptr;
        windows->Items(i)->LinkedWindows.clear();
    }
    for (int i = 0; i < tvWin->topLevelItemCount(); ++i)
        LinkSubtree(tvWin->topLevelItem(i));
    FApplication->MarkProjectModified();
}

void EditLinkedWindowsByDialog(QWidget *Owner, TMirel32_ *Application)
{
    auto form = std::make_unique<TLinkedWindowsF>(Owner, Application);
    form->LoadTree();
    if (ShowModal(form.get()) == mrOk)
        form->Apply();
}

// ---------------------------------------------------------------------------------------------------------------
// Window groups

TWindowGroupsF::TWindowGroupsF(QWidget *Owner, TMirel32_ *Application)
    : TWindowTreeForm(Owner, Application, HelpContextId)
{
    setObjectName(QStringLiteral("WindowGroupsF"));
    setWindowTitle(Lang(QStringLiteral("caWindowGroupsCaption")));
    ComPtr<IMRLanguageManager> language = Application ? Application->LanguageManager() : nullptr;
    auto hint = [&](const QString &Key) { return language ? language->getFormText(Key, 1) : Key; };
    acNew = new QAction(ImageIcon(QStringLiteral("_new")), Lang(QStringLiteral("miWindowGroupsNewGrp")), this);
    acNew->setObjectName(QStringLiteral("acNew"));
    acNew->setToolTip(hint(QStringLiteral("miWindowGroupsNewGrp")));
    acDelete = new QAction(ImageIcon(QStringLiteral("_delete")), Lang(QStringLiteral("miWindowGroupsDelGrp")), this);
    acDelete->setObjectName(QStringLiteral("acDelete"));
    acDelete->setToolTip(hint(QStringLiteral("miWindowGroupsDelGrp")));
    connect(acNew, &QAction::triggered, this, &TWindowGroupsF::acNewExecute);
    connect(acDelete, &QAction::triggered, this, &TWindowGroupsF::acDeleteExecute);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->addAction(acNew);
    ToolBar->addAction(acDelete);
    // Qt makes this overflow button itself, and it is found by Qt's internal object name; if the
    // search fails, only the tip is missing.
    if (auto *chevron = ToolBar->findChild<QWidget *>(QStringLiteral("qt_toolbar_ext_button")))
        chevron->setToolTip(Lang(QStringLiteral("shMoreButtons")) + QLatin1Char('|') +
                            Lang(QStringLiteral("lhMoreButtons")));
    // The base constructor has set a QVBoxLayout, which the cast relies on; index 0 puts the
    // toolbar above the tree.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, ToolBar);
    tvWin->setContextMenuPolicy(Qt::ActionsContextMenu);
    tvWin->addAction(acNew);
    tvWin->addAction(acDelete);
    for (QWidget *child : findChildren<QWidget *>())
        SetHelpContext(child, HelpContextId);
    tvWin->OnDragOver = [this](QTreeWidgetItem *Target) { return CanDrop(Target); };
    tvWin->OnDragDrop = [this](QTreeWidgetItem *Target) { Drop(Target); };
    // Selected depends on both the current item and the selection, and either can change without
    // the other.
    connect(tvWin, &QTreeWidget::currentItemChanged, this, &TWindowGroupsF::UpdateActions);
    connect(tvWin, &QTreeWidget::itemSelectionChanged, this, &TWindowGroupsF::UpdateActions);
    UpdateActions();
}

bool TWindowGroupsF::IsGroup(const QTreeWidgetItem *Node)
{
    return Node && Node->data(0, TWindowTreeView::ImageRole).toString() == GroupImage;
}

bool TWindowGroupsF::IsWindow(const QTreeWidgetItem *Node)
{
    return Node && Node->data(0, TWindowTreeView::ImageRole).toString() == WindowImage;
}

QTreeWidgetItem *TWindowGroupsF::NewGroup(qint64 Key)
{
    QTreeWidgetItem *node = NewNode(nullptr, Lang(QStringLiteral("caWindowGroupsGroup")), GroupImage);
    node->setData(0, TWindowTreeView::KeyRole, Key);
    return node;
}

void TWindowGroupsF::LoadTree()
{
    tvWin->clear();
    TMapWindows_ *windows = MapWindowsOf(FApplication);
    if (!windows)
        return;
    for (int i = 0; i < windows->Count(); ++i) {
        TMapWindow_ *window = windows->Items(i);
        QTreeWidgetItem *group = nullptr;
        // A number of zero or less means no group. For windows numbered 2, -1, 2 the tree gets one
        // group with the first and third window, followed by the second window at top level.
        if (window->GroupNumber > 0) {
            for (int g = 0; g < tvWin->topLevelItemCount() && !group; ++g) {
                QTreeWidgetItem *node = tvWin->topLevelItem(g);
                if (IsGroup(node) && node->data(0, TWindowTreeView::KeyRole).toLongLong() == window->GroupNumber)
                    group = node;
            }
            if (!group)
                group = NewGroup(window->GroupNumber);
        }
        SetWindow(NewNode(group, window->GetCaption(), WindowImage), window);
    }
    tvWin->expandAll();
    UpdateActions();
}

bool TWindowGroupsF::CanDrop(QTreeWidgetItem *Target) const
{
    QTreeWidgetItem *selected = tvWin->Selected();
    if (!selected)
        return false;
    // Empty space takes both kinds of node: Drop moves a window to the top level and dissolves a
    // group.
    if (!Target)
        return true;
    // A group never takes its own windows back, nor itself.
    return IsGroup(Target) && Target != selected->parent() && Target != selected;
}

// Counts down because taking a child shifts those after it. Each window is appended, so the order
// is reversed: A, B, C arrive as C, B, A.
void TWindowGroupsF::MoveWindows(QTreeWidgetItem *Group, QTreeWidgetItem *Target)
{
    for (int i = Group->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *window = Group->takeChild(i);
        AppendNode(tvWin, Target, window);
    }
}

void TWindowGroupsF::Drop(QTreeWidgetItem *Target)
{
    QTreeWidgetItem *selected = tvWin->Selected();
    if (!CanDrop(Target))
        return;
    if (IsWindow(selected)) {
        TakeNode(tvWin, selected);
        AppendNode(tvWin, Target, selected);
        tvWin->setCurrentItem(selected);
    } else if (IsGroup(selected)) {
        // Groups do not nest, so a group dropped on another hands over its windows and disappears.
        // It must be emptied first, because deleting a node deletes its children. CanDrop has
        // already refused the group itself as target.
        MoveWindows(selected, Target);
        delete selected;
    }
    tvWin->expandAll();
    UpdateActions();
}

void TWindowGroupsF::acNewExecute()
{
    // The tick count is a provisional key. LoadTree alone looks groups up by key, and Apply
    // replaces it with the final number.
    NewGroup(qint64(GetTickCount()));
    UpdateActions();
}

void TWindowGroupsF::acDeleteExecute()
{
    QTreeWidgetItem *selected = tvWin->Selected();
    if (!IsGroup(selected))
        return;
    MoveWindows(selected, nullptr);
    delete selected;
    tvWin->expandAll();
    UpdateActions();
}

void TWindowGroupsF::UpdateActions() { acDelete->setEnabled(IsGroup(tvWin->Selected())); }

void TWindowGroupsF::Apply()
{
    // Goes from last to first because a dissolved group removes its own row and appends its
    // windows at the end, which leaves the indexes below g as they were. With groups of 2, 1 and 3
    // windows the second is dissolved and the others become 1 and 2.
    for (int g = tvWin->topLevelItemCount() - 1; g >= 0; --g) {
        QTreeWidgetItem *node = tvWin->topLevelItem(g);
        if (IsGroup(node) && node->childCount() < 2) {
            MoveWindows(node, nullptr);
            delete node;
        }
    }
    TMapWindows_ *windows = MapWindowsOf(FApplication);
    if (!windows)
        return;
    // Windows left at top level keep this -1 and so belong to no group.
    for (int i = 0; i < windows->Count(); ++i)
        windows->Items(i)->GroupNumber = -1;
    qint32 number = 0;
    for (int g = 0; g < tvWin->topLevelItemCount(); ++g) {
        QTreeWidgetItem *node = tvWin->topLevelItem(g);
        if (!IsGroup(node))
            continue;
        ++number;
        node->setData(0, TWindowTreeView::KeyRole, qint64(number));
        for (int i = 0; i < node->childCount(); ++i)
            if (TMapWindow_ *window = TWindowTreeView::WindowOf(node->child(i)); windows->IndexOf(window) >= 0)
                window->GroupNumber = number;
    }
    FApplication->MarkProjectModified();
}

void EditWindowGroupsByDialog(QWidget *Owner, TMirel32_ *Application)
{
    auto form = std::make_unique<TWindowGroupsF>(Owner, Application);
    form->LoadTree();
    if (ShowModal(form.get()) == mrOk)
        form->Apply();
}
