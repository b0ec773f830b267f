/*
 * Shows tree nodes whose image, selected and state indexes are drawn together into one icon. A
 * node stores its indexes and asks its view for the icon, which the view composes once per
 * combination and keeps in a cache shared by its nodes. Replacing an image list empties that cache
 * and renews the nodes' icons. The view can also put off the scrolling that follows a selection
 * and suspend repainting in nested blocks.
 */
#include "foundation/uTreeNodeView.h"

#include "foundation/uFormPlacement.h"
#include "foundation/uImageList.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTimer>

TTreeNode::TTreeNode(const QString &Text) : QTreeWidgetItem(QStringList{Text}, NodeType) { }

void TTreeNode::SetImageIndex(qint32 Value)
{
    if (FImageIndex != Value) {
        FImageIndex = Value;
        RefreshIcon();
    }
}

void TTreeNode::SetSelectedIndex(qint32 Value)
{
    if (FSelectedIndex != Value) {
        FSelectedIndex = Value;
        RefreshIcon();
    }
}

void TTreeNode::SetStateIndex(qint32 Value)
{
    if (FStateIndex != Value) {
        FStateIndex = Value;
        RefreshIcon();
    }
}

void TTreeNode::SetData(void *Value) { SetTreeNodeData(this, Value); }

void TTreeNode::RefreshIcon()
{
    // A node that is not yet in a view has no treeWidget(); its indexes are kept, but no icon is
    // made until a later refresh.
    if (auto *view = qobject_cast<TTreeView *>(treeWidget()))
        setIcon(0, view->NodeIcon(FImageIndex, FSelectedIndex, FStateIndex));
}

TTreeView::TTreeView(QWidget *Parent) : QTreeWidget(Parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt then measures one row and uses its height for all, which spares big trees the measuring
    // of each row.
    setUniformRowHeights(true);
}

void TTreeView::SetImages(const TImageList *Images)
{
    // There is no test for an unchanged pointer, so setting the same list again renews the icons
    // after its pictures have changed.
    FImages = Images;
    RefreshAllIcons();
}

void TTreeView::SetStateImages(const TImageList *StateImages)
{
    FStateImages = StateImages;
    RefreshAllIcons();
}

TTreeNode *TTreeView::AddNode(QTreeWidgetItem *Parent, const QString &Text)
{
    // The tree owns the node once it has been added, and deletes it with its parent or the view.
    auto *node = new TTreeNode(Text);
    if (Parent)
        Parent->addChild(node);
    else
        addTopLevelItem(node);
    node->RefreshIcon();
    return node;
}

// The cast is unchecked, so the items of this view must be TTreeNode objects; without a current
// item the result is null.
TTreeNode *TTreeView::Selected() const { return static_cast<TTreeNode *>(currentItem()); }

void TTreeView::SetSelected(QTreeWidgetItem *Node)
{
    if (Node) {
        setCurrentItem(Node);
    } else {
        // The current item and the selection are separate states in Qt, so both are cleared.
        setCurrentItem(nullptr);
        clearSelection();
    }
}

void TTreeView::SetSelectedLater(QTreeWidgetItem *Node)
{
    QItemSelectionModel *model = selectionModel();
    // These cases select at once. An open editor in particular needs the base class's handling of
    // the change, which is suppressed further down.
    if (!Node || !model || state() == EditingState || !isVisible()) {
        SetSelected(Node);
        return;
    }
    // The view's own answers to the selection model (repainting the current and selected rows, scrolling) are
    // what lays it out; they are left out here and made up for by a whole repaint and a scroll later.
    {
        // The flag is restored at the end of the block, so only the changes made by this
        // setCurrentItem call bypass the base handlers.
        const QScopedValueRollback<bool> quiet(FSelectingLater, true);
        setCurrentItem(Node);
    }
    viewport()->update();
    // Several calls before the event loop runs share one timer. It scrolls to whatever item is
    // current by then and keeps no node pointer that could have been deleted meanwhile.
    if (FScrollPending)
        return;
    FScrollPending = true;
    QTimer::singleShot(0, this, [this] {
        FScrollPending = false;
        if (QTreeWidgetItem *item = currentItem())
            scrollToItem(item);
    });
}

void TTreeView::currentChanged(const QModelIndex &Current, const QModelIndex &Previous)
{
    if (!FSelectingLater)
        QTreeWidget::currentChanged(Current, Previous);
}

void TTreeView::selectionChanged(const QItemSelection &Selected, const QItemSelection &Deselected)
{
    if (!FSelectingLater)
        QTreeWidget::selectionChanged(Selected, Deselected);
}

void TTreeView::BeginUpdate()
{
    if (FUpdateDepth++ == 0)
        setUpdatesEnabled(false);
}

void TTreeView::EndUpdate()
{
    // Two BeginUpdate calls need two EndUpdate calls: the depth goes 1, 2, 1, 0, and only the last
    // step repaints and emits. A surplus EndUpdate is ignored.
    if (FUpdateDepth > 0 && --FUpdateDepth == 0) {
        setUpdatesEnabled(true);
        Q_EMIT UpdatesResumed();
    }
}

QIcon TTreeView::NodeIcon(qint32 Image, qint32 Selected, qint32 State)
{
    const bool hasState = FStateImages && State >= 0 && State < FStateImages->Count();
    const bool hasImage = FImages && Image >= 0 && Image < FImages->Count();
    const bool hasSelected = FImages && Selected >= 0 && Selected < FImages->Count();
    if (!hasState && !hasImage && !hasSelected)
        return {};
    // The casts keep an index of -1 as 65535 within its own 16 bits instead of flooding the higher
    // ones. Image 2, selected 3, state -1 gives 2 * 2^32 + 3 * 65536 + 65535.
    const quint64 key = (quint64(quint16(Image)) << 32) | (quint64(quint16(Selected)) << 16) | quint16(State);
    if (const auto found = FIcons.constFind(key); found != FIcons.constEnd())
        return *found;
    const QSize stateSize = FStateImages ? FStateImages->Size() : QSize(0, 0);
    const QSize imageSize = FImages ? FImages->Size() : QSize(0, 0);
    // Each list that is set reserves its width even when the node lacks that picture, so node
    // texts stay aligned. Two lists of 16 x 16 pictures give 32 x 16.
    const QSize size((FStateImages ? stateSize.width() : 0) + (FImages ? imageSize.width() : 0),
                     qMax(stateSize.height(), imageSize.height()));
    const auto compose = [&](qint32 Index, bool Has) {
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        if (hasState)
            p.drawImage(0, 0, FStateImages->Image(State));
        if (Has)
            p.drawImage(FStateImages ? stateSize.width() : 0, 0, FImages->Image(Index));
        return QPixmap::fromImage(picture);
    };
    QIcon icon;
    icon.addPixmap(compose(Image, hasImage), QIcon::Normal);
    // Set explicitly, since Qt would otherwise derive the selected look from the normal picture.
    icon.addPixmap(compose(Selected, hasSelected), QIcon::Selected);
    // Qt would shrink the wider picture to the old icon size; the test avoids a needless new
    // layout.
    if (iconSize() != size)
        setIconSize(size);
    FIcons.insert(key, icon);
    return icon;
}

void TTreeView::RefreshAllIcons()
{
    // Must come first, because RefreshIcon goes through NodeIcon, which would hand out the old
    // pictures from the cache.
    FIcons.clear();
    QTreeWidgetItemIterator it(this);
    for (; *it; ++it)
        if (auto *node = dynamic_cast<TTreeNode *>(*it))
            node->RefreshIcon();
}
