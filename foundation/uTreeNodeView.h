// A tree view whose nodes carry, as the class library's tree nodes do, an image index, a selected-image index, a
// state index (the check-box pictures) and a data pointer. The pictures come from two image lists of the owner:
// Images for the node images and StateImages for the state pictures; a node shows its state picture (when its
// state index is 0 or more) followed by its image, the selected image while it is selected.
#pragma once

#include <QHash>
#include <QIcon>
#include <QTreeWidget>
#include <QTreeWidgetItem>

class TImageList;
class TTreeView;

class TTreeNode : public QTreeWidgetItem {
public:
    // The item type of these nodes.
    static constexpr int NodeType = QTreeWidgetItem::UserType + 0x4D52;
    friend void SetTreeNodeData(QTreeWidgetItem *Node, void *Data);
    explicit TTreeNode(const QString &Text = QString());

    qint32 ImageIndex() const { return FImageIndex; }
    qint32 SelectedIndex() const { return FSelectedIndex; }
    qint32 StateIndex() const { return FStateIndex; }
    void SetImageIndex(qint32 Value);
    void SetSelectedIndex(qint32 Value);
    void SetStateIndex(qint32 Value);
    void *Data() const { return FData; }
    void SetData(void *Value);
    // The node's parent as a tree node (nil at the top level).
    TTreeNode *Parent() const { return static_cast<TTreeNode *>(parent()); }
    TTreeNode *Child(int Index) const { return static_cast<TTreeNode *>(child(Index)); }
    // Shows the node's pictures again (after a change of the view's image lists).
    void RefreshIcon();

private:
    qint32 FImageIndex = -1;
    qint32 FSelectedIndex = -1;
    qint32 FStateIndex = -1;
    void *FData = nullptr;
};

class TTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TTreeView(QWidget *Parent = nullptr);

    // Not owned; nil shows no pictures of that kind.
    void SetImages(const TImageList *Images);
    void SetStateImages(const TImageList *StateImages);
    const TImageList *Images() const { return FImages; }
    const TImageList *StateImages() const { return FStateImages; }

    // A new node appended under Parent (nil: at the top level).
    TTreeNode *AddNode(QTreeWidgetItem *Parent, const QString &Text);
    // The selected (current) node; nil when none.
    TTreeNode *Selected() const;
    void SetSelected(QTreeWidgetItem *Node);
    // Makes the node the current and selected one without laying the view out at once (after rows were added
    // that takes as long as the tree is big): the view repaints and scrolls to it when the event loop runs. The
    // tree's own signals (currentItemChanged, itemSelectionChanged) come as with SetSelected.
    void SetSelectedLater(QTreeWidgetItem *Node);
    TTreeNode *TopNode(int Index) const { return static_cast<TTreeNode *>(topLevelItem(Index)); }

    // Nested suspension of repainting.
    void BeginUpdate();
    void EndUpdate();
    int UpdateDepth() const { return FUpdateDepth; }

Q_SIGNALS:
    // The outermost EndUpdate: the view repaints again.
    void UpdatesResumed();

public:

    // The icon of a node with these indexes (made once per combination).
    QIcon NodeIcon(qint32 Image, qint32 Selected, qint32 State);
    void RefreshAllIcons();

protected:
    // Left out while SetSelectedLater makes a node current (see there).
    void currentChanged(const QModelIndex &Current, const QModelIndex &Previous) override;
    void selectionChanged(const QItemSelection &Selected, const QItemSelection &Deselected) override;

private:
    const TImageList *FImages = nullptr;
    const TImageList *FStateImages = nullptr;
    QHash<quint64, QIcon> FIcons;
    int FUpdateDepth = 0;
    bool FScrollPending = false;
    bool FSelectingLater = false;
};
