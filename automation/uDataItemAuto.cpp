// The twin of one item of the data tree: the walk through the tree around its node, the node's state in the tree
// view, the item's data and properties, editing and saving, and its late binding.
#include "automation/uDataTreeAuto.h"

#include "datatree/uDataTree.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uTreeNodeView.h"

#include <QTreeWidget>

TAutoObjectFactory &TMRDataItem::ClassFactory()
{
    // One factory serves all items' twins. It is created on first use, which may be the
    // construction of the first twin.
    static TAutoObjectFactory factory("MRDataItem", [] { return new TMRDataItem; });
    return factory;
}

TMRDataItem::TMRDataItem()
    : TAutoObject(ClassFactory(), TSinkMode::Single)
{
}

// ---------------------------------------------------------------------------------------------------------------
// Walking the tree view's nodes

namespace {

// The cast is unchecked, so a node's data must be a TDataItem_ or null. A null node gives a null
// item, which lets the walking functions below pass their result on without testing it.
TDataItem_ *ItemAtNode(const QTreeWidgetItem *Node)
{
    return Node ? static_cast<TDataItem_ *>(TreeNodeData(Node)) : nullptr;
}

ComPtr<IMRDataItem> TwinAtNode(const QTreeWidgetItem *Node)
{
    return DataItemTwin(ItemAtNode(Node));
}

// The node's position among its siblings (the top-level nodes are siblings too); -1 for a node of no view.
int NodeIndex(const QTreeWidgetItem *Node)
{
    // The const_cast only satisfies Qt's signature, which takes a non-const pointer for a plain
    // lookup; the node is not changed.
    if (const QTreeWidgetItem *parent = Node->parent())
        return parent->indexOfChild(const_cast<QTreeWidgetItem *>(Node));
    const QTreeWidget *view = Node->treeWidget();
    return view ? view->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(Node)) : -1;
}

// Step is relative to the node's own index: 1 gives the next sibling, -1 the previous one. From
// index 0 a step of -1 asks for -1 and gives null, as does a step past the last sibling.
QTreeWidgetItem *NodeSibling(const QTreeWidgetItem *Node, int Step)
{
    const int index = NodeIndex(Node);
    if (index < 0)
        return nullptr;
    const int wanted = index + Step;
    if (QTreeWidgetItem *parent = Node->parent())
        return wanted >= 0 && wanted < parent->childCount() ? parent->child(wanted) : nullptr;
    // The view cannot be null here. For a node without a parent, NodeIndex returns 0 or more only
    // if it found the node in a view.
    const QTreeWidget *view = Node->treeWidget();
    return wanted >= 0 && wanted < view->topLevelItemCount() ? view->topLevelItem(wanted) : nullptr;
}

QTreeWidgetItem *LastChild(const QTreeWidgetItem *Node)
{
    return Node->childCount() > 0 ? Node->child(Node->childCount() - 1) : nullptr;
}

// The node after Node in the order the tree lists its nodes (a node, then its children, then its next sibling).
QTreeWidgetItem *NodeAfter(const QTreeWidgetItem *Node, bool VisibleOnly)
{
    // With VisibleOnly the children of a collapsed node are passed over. Only this node's own
    // state is tested, not that of its ancestors, so callers that want visible nodes must check
    // NodeVisible first.
    if (Node->childCount() > 0 && (!VisibleOnly || Node->isExpanded()))
        return Node->child(0);
    // Without a child to enter, the walk climbs until some level has a next sibling. In a tree
    // with A (children A1, A2) and then B, A is followed by A1, A1 by A2, and A2 has no next
    // sibling, so the climb to A finds B. After B the loop runs out of parents and the result is
    // null.
    for (const QTreeWidgetItem *n = Node; n; n = n->parent())
        if (QTreeWidgetItem *next = NodeSibling(n, 1))
            return next;
    return nullptr;
}

// The reverse of NodeAfter. A first child is preceded by its parent, and the first top-level node
// by nothing, since its parent is null.
QTreeWidgetItem *NodeBefore(const QTreeWidgetItem *Node, bool VisibleOnly)
{
    QTreeWidgetItem *previous = NodeSibling(Node, -1);
    if (!previous)
        return Node->parent();
    // The previous sibling's last descendant comes directly before Node, so the walk goes down
    // through last children. With A (children A1, A2) and then B, the node before B is A2; if
    // VisibleOnly is set and A is collapsed, the descent stops at A.
    while (previous->childCount() > 0 && (!VisibleOnly || previous->isExpanded()))
        previous = LastChild(previous);
    return previous;
}

// Every ancestor expanded.
bool NodeVisible(const QTreeWidgetItem *Node)
{
    // The node's own expanded state does not matter here, and a top-level node, having no
    // ancestors, counts as visible.
    for (const QTreeWidgetItem *p = Node->parent(); p; p = p->parent())
        if (!p->isExpanded())
            return false;
    return true;
}

void ExpandNode(QTreeWidgetItem *Node, bool Expanded, bool Recurse)
{
    // Without Recurse the descendants keep their own expanded state, so opening the node again
    // shows them as they were.
    Node->setExpanded(Expanded);
    if (Recurse)
        for (int i = 0; i < Node->childCount(); ++i)
            ExpandNode(Node->child(i), Expanded, true);
}

// The child of Node whose item's twin is Twin; -1 when none is.
int ChildIndexOfTwin(const QTreeWidgetItem *Node, const ComPtr<IMRDataItem> &Twin)
{
    // A nil twin has to be turned away here, because it would otherwise match the first child
    // whose item has no twin yet.
    if (!Twin)
        return -1;
    for (int i = 0; i < Node->childCount(); ++i) {
        const TDataItem_ *child = ItemAtNode(Node->child(i));
        // Identity is decided by the twin's pointer and only among direct children, so a
        // grandchild's twin gives -1.
        if (child && child->Automation.get() == Twin.get())
            return i;
    }
    return -1;
}

} // namespace

HRESULT TMRDataItem::get_Item(qint32 Index, ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] {
        const TTreeNode *node = Need(FItem)->Node;
        // An index outside the children, or an item without a node, gives a nil item rather than
        // an error, so a caller can tell the end of a loop by the nil.
        return node && Index >= 0 && Index < node->childCount() ? TwinAtNode(node->child(Index))
                                                                : ComPtr<IMRDataItem>();
    });
}

HRESULT TMRDataItem::get_Count(qint32 &Value)
{
    return GetValue(Value, [&] { return qint32(Need(FItem)->GetChildCount()); });
}

HRESULT TMRDataItem::indexOf(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue)
{
    return GetValue(RetValue, [&] {
        const TTreeNode *node = Need(FItem)->Node;
        // Returns -1 for an item without a node as well as for a twin that is not a direct child.
        return node ? qint32(ChildIndexOfTwin(node, DataItem)) : -1;
    });
}

HRESULT TMRDataItem::get_parent(ComPtr<IMRDataItem> &Value)
{
    return GetValue(Value, [&] { return DataItemTwin(Need(FItem)->GetParentItem()); });
}

HRESULT TMRDataItem::getFirstChild(ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] { return DataItemTwin(Need(FItem)->GetChildItem(0)); });
}

HRESULT TMRDataItem::getLastChild(ComPtr<IMRDataItem> &RetValue)
{
    // Need runs before the index is computed, an order C++17 guarantees, so the second use of
    // FItem is reached only with a live item. For an item without children the index passed is -1.
    return GetValue(RetValue, [&] { return DataItemTwin(Need(FItem)->GetChildItem(FItem->GetChildCount() - 1)); });
}

HRESULT TMRDataItem::getNext(ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        const TTreeNode *node = Need(FItem)->Node;
        // The walk covers the whole tree and enters collapsed nodes too. From a last descendant it
        // leaves this item's branch, so it is no way to list only the item's children.
        return node ? TwinAtNode(NodeAfter(node, false)) : ComPtr<IMRDataItem>();
    });
}

HRESULT TMRDataItem::getPrevious(ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        const TTreeNode *node = Need(FItem)->Node;
        return node ? TwinAtNode(NodeBefore(node, false)) : ComPtr<IMRDataItem>();
    });
}

HRESULT TMRDataItem::getNextSibling(ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        const TTreeNode *node = Need(FItem)->Node;
        return node ? TwinAtNode(NodeSibling(node, 1)) : ComPtr<IMRDataItem>();
    });
}

HRESULT TMRDataItem::getPreviousSibling(ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        const TTreeNode *node = Need(FItem)->Node;
        return node ? TwinAtNode(NodeSibling(node, -1)) : ComPtr<IMRDataItem>();
    });
}

HRESULT TMRDataItem::getNextVisible(ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        const TTreeNode *node = Need(FItem)->Node;
        // The start must itself be visible, because NodeAfter does not look at ancestors. Without
        // this test a node inside a collapsed branch would return its next sibling, which is just
        // as hidden.
        return node && NodeVisible(node) ? TwinAtNode(NodeAfter(node, true)) : ComPtr<IMRDataItem>();
    });
}

HRESULT TMRDataItem::getPreviousVisible(ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        const TTreeNode *node = Need(FItem)->Node;
        // The same start condition as in getNextVisible; from a visible node, the previous
        // sibling, its opened descendants and the parent are visible too.
        return node && NodeVisible(node) ? TwinAtNode(NodeBefore(node, true)) : ComPtr<IMRDataItem>();
    });
}

HRESULT TMRDataItem::getNextChild(const ComPtr<IMRDataItem> &Item, ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        const TTreeNode *node = Need(FItem)->Node;
        const int index = node ? ChildIndexOfTwin(node, Item) : -1;
        // The test for index >= 0 is needed because an unknown or nil Item gives -1, and -1 + 1
        // would wrongly select the first child.
        return index >= 0 && index + 1 < node->childCount() ? TwinAtNode(node->child(index + 1))
                                                            : ComPtr<IMRDataItem>();
    });
}

HRESULT TMRDataItem::getPreviousChild(const ComPtr<IMRDataItem> &Item, ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        const TTreeNode *node = Need(FItem)->Node;
        const int index = node ? ChildIndexOfTwin(node, Item) : -1;
        // One comparison covers two cases: -1 for an Item that is not a child, and 0 for the first
        // child, which has no predecessor.
        return index > 0 ? TwinAtNode(node->child(index - 1)) : ComPtr<IMRDataItem>();
    });
}

HRESULT TMRDataItem::get_hasChildItems(bool &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->HasChildren(); });
}

HRESULT TMRDataItem::get_hasParentItem(bool &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->Node && FItem->Node->parent(); });
}

HRESULT TMRDataItem::get_level(qint32 &Value)
{
    return GetValue(Value, [&] {
        // Counts the ancestors: a top-level node is at level 0, its child at 1. An item without a
        // node also answers 0, so 0 alone does not prove that the item is in the tree.
        qint32 level = 0;
        for (const QTreeWidgetItem *p = Need(FItem)->Node ? FItem->Node->parent() : nullptr; p; p = p->parent())
            ++level;
        return level;
    });
}

HRESULT TMRDataItem::get_Index(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->Node ? qint32(NodeIndex(FItem->Node)) : -1; });
}

HRESULT TMRDataItem::get_absoluteIndex(qint32 &Value)
{
    return GetValue(Value, [&] {
        const TTreeNode *node = Need(FItem)->Node;
        const QTreeWidget *view = node ? node->treeWidget() : nullptr;
        if (!view)
            return -1;
        // Walks from the first top-level node in the order of getNext and counts the steps,
        // including nodes in collapsed branches. With A (children A1, A2) and then B, A is 0, A2
        // is 2 and B is 3. The cost grows with the node's position, so reading this for each item
        // of a large tree is slow.
        qint32 index = 0;
        for (const QTreeWidgetItem *n = view->topLevelItem(0); n && n != node; n = NodeAfter(n, false))
            ++index;
        return index;
    });
}

HRESULT TMRDataItem::get_dataTree(ComPtr<IMRDataTree> &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->Tree ? FItem->Tree->Automation : ComPtr<IMRDataTree>(); });
}

// ---------------------------------------------------------------------------------------------------------------
// The node in the tree view

HRESULT TMRDataItem::get_selected(bool &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->Node && FItem->Node->isSelected(); });
}

HRESULT TMRDataItem::put_selected(bool Value)
{
    return Guard([&] {
        TTreeNode *node = Need(FItem)->Node;
        TTreeView *view = FItem->Tree ? FItem->Tree->TreeView.data() : nullptr;
        // The node must be shown in the very view that its tree works with. Otherwise the call
        // succeeds without changing the selection or notifying anybody.
        if (!node || !view || node->treeWidget() != view)
            return;
        // There are three cases. Selecting goes through the view's SetSelected; deselecting the
        // view's current selection also goes through it, with null; deselecting another node
        // clears just that node's flag and leaves the view's current selection alone.
        if (Value)
            view->SetSelected(node);
        else if (view->Selected() == node)
            view->SetSelected(nullptr);
        else
            node->setSelected(false);
        // Reached in all three cases, after the selection has changed, so whoever is notified sees
        // the new state.
        FItem->Tree->NotifySelected();
    });
}

HRESULT TMRDataItem::get_expanded(bool &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->Node && FItem->Node->isExpanded(); });
}

HRESULT TMRDataItem::put_expanded(bool Value)
{
    return Guard([&] {
        // Affects this node only; collapse and expand can take the descendants along.
        if (TTreeNode *node = Need(FItem)->Node)
            node->setExpanded(Value);
    });
}

HRESULT TMRDataItem::collapse(bool Recurse)
{
    return Guard([&] {
        // With Recurse the descendants are closed as well, so a later plain expand of this node
        // shows just its direct children.
        if (TTreeNode *node = Need(FItem)->Node)
            ExpandNode(node, false, Recurse);
    });
}

HRESULT TMRDataItem::expand(bool Recurse)
{
    return Guard([&] {
        if (TTreeNode *node = Need(FItem)->Node)
            ExpandNode(node, true, Recurse);
    });
}

HRESULT TMRDataItem::get_isVisible(bool &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->Node && NodeVisible(FItem->Node); });
}

HRESULT TMRDataItem::makeVisible()
{
    return Guard([&] {
        TTreeNode *node = Need(FItem)->Node;
        if (!node)
            return;
        // The ancestors are opened first because Qt cannot scroll to an item hidden in a collapsed
        // branch. The node's own children stay as they are.
        for (QTreeWidgetItem *p = node->parent(); p; p = p->parent())
            p->setExpanded(true);
        if (QTreeWidget *view = node->treeWidget())
            view->scrollToItem(node);
    });
}

HRESULT TMRDataItem::editText(qint32 &RetValue)
{
    return GetValue(RetValue, [&] { return BoolToLong(Need(FItem)->EditText()); });
}

HRESULT TMRDataItem::changeCaption()
{
    return Guard([&] { Need(FItem)->ChangeCaption(); });
}

HRESULT TMRDataItem::get_connectStatus(qint32 &Value)
{
    // An item without a node answers -1; otherwise the status is the state index kept on the tree
    // node, not something asked of the data.
    return GetValue(Value, [&] { return Need(FItem)->Node ? FItem->Node->StateIndex() : -1; });
}

// Both arguments are ignored, but Need still makes the call fail when the item is gone.
HRESULT TMRDataItem::setVisibleStatus(qint32, qint32)
{
    // The tree keeps no visibility status of its items.
    return Guard([&] { Need(FItem); });
}

// ---------------------------------------------------------------------------------------------------------------
// Data and properties

HRESULT TMRDataItem::get_Data(ComPtr<IUnknown> &Value)
{
    // Hands out the item's entry itself, which may be nil; get_batCreated below allows for that.
    return GetValue(Value, [&] { return Need(FItem)->Entry; });
}

HRESULT TMRDataItem::get_caption(QString &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->GetCaption(); });
}

HRESULT TMRDataItem::put_caption(const QString &Value)
{
    return Guard([&] { Need(FItem)->SetCaption(Value); });
}

HRESULT TMRDataItem::get_kind(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->Kind; });
}

HRESULT TMRDataItem::get_isDatabase(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FItem)->IsDatabase()); });
}

HRESULT TMRDataItem::get_isRaster(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FItem)->IsRaster()); });
}

HRESULT TMRDataItem::get_editStatus(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->EditStatus; });
}

HRESULT TMRDataItem::put_editStatus(qint32 Value)
{
    // The value is stored as given, without a range check or any further action; it does not start
    // or stop editing.
    return Guard([&] { Need(FItem)->EditStatus = Value; });
}

HRESULT TMRDataItem::get_sourcePath(QString &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->GetSourcePath(); });
}

HRESULT TMRDataItem::get_fullPath(QString &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->GetFullPath(); });
}

HRESULT TMRDataItem::get_internalName(QString &Value)
{
    // The name is always empty for a live item. Need is called only so that a twin without an item
    // fails as in the other members.
    return GetValue(Value, [&] { Need(FItem); return QString(); });
}

HRESULT TMRDataItem::get_CSID(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->GetCSID(); });
}

HRESULT TMRDataItem::get_propertyContainer(OleVariant &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->PropertyContainer; });
}

HRESULT TMRDataItem::get_batCreated(qint32 &Value)
{
    return GetValue(Value, [&]() -> qint32 {
        // The answer is -1 when the item has no entry or the entry does not support IDispatch,
        // which keeps "cannot be asked" apart from the 0 below.
        const ComPtr<IDispatch> entry = Need(FItem)->Entry ? FItem->Entry.query<IDispatch>() : ComPtr<IDispatch>();
        if (!entry)
            return -1;
        // Asked of the entry by name: an entry that keeps no such mark answers 0.
        QList<qint32> ids;
        if (FAILED(entry->GetIDsOfNames({QStringLiteral("batCreated")}, ids)) || ids.size() != 1)
            return 0;
        QList<OleVariant> args;
        OleVariant result;
        // Once the name is known, a failing read is not turned into 0: OleCheck raises it, so the
        // caller gets an error instead of a value.
        OleCheck(entry->Invoke(ids.first(), DISPATCH_PROPERTYGET, args, &result));
        return result.AsInteger();
    });
}

HRESULT TMRDataItem::connectData()
{
    return Guard([&] { Need(FItem)->ConnectData(true); });
}

HRESULT TMRDataItem::disconnectData()
{
    return Guard([&] { Need(FItem)->DisconnectData(true); });
}

HRESULT TMRDataItem::indexOfSourcePath(const QString &SourcePath, qint32 Recurse, ComPtr<IMRDataItem> &RetValue)
{
    // Recurse arrives as a number and any non-zero value counts as true, so 1 and -1 both search
    // the deeper levels.
    return GetValue(RetValue, [&] { return DataItemTwin(Need(FItem)->IndexOfSourcePath(SourcePath, Recurse != 0)); });
}

HRESULT TMRDataItem::findFolder(const QString &FolderName, qint32 CaseSensitive, qint32 Recurse,
                                ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        return DataItemTwin(Need(FItem)->FindFolder(FolderName, CaseSensitive != 0, Recurse != 0));
    });
}

HRESULT TMRDataItem::setPropertiesByDialog()
{
    return Guard([&] { Need(FItem)->SetPropertiesByDialog(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Editing and saving

HRESULT TMRDataItem::edit(qint32 &RetValue)
{
    // Edit is called only for a database, since && stops at a false left side. For other items the
    // call succeeds and returns the value for false.
    return GetValue(RetValue, [&] { return BoolToLong(Need(FItem)->IsDatabase() && FItem->Edit()); });
}

HRESULT TMRDataItem::get_isEditedItem(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FItem)->IsEditedItem()); });
}

HRESULT TMRDataItem::get_isTableInEditedDB(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FItem)->IsTableInEditedDB()); });
}

HRESULT TMRDataItem::get_readyForEdit(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FItem)->ReadyForEdit()); });
}

HRESULT TMRDataItem::get_isSHPForEdit(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FItem)->IsSHPForEdit()); });
}

HRESULT TMRDataItem::get_dataWithPossiblyLostTables(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FItem)->DataWithPossiblyLostTables()); });
}

HRESULT TMRDataItem::get_possibleExportToSHP(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FItem)->PossibleExportToSHP()); });
}

HRESULT TMRDataItem::get_changedItemsCount(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FItem)->ChangedItemsCount(); });
}

HRESULT TMRDataItem::get_changed(qint32 &Value)
{
    // Derived from the count on each call, not from a stored flag, so it cannot disagree with
    // get_changedItemsCount: a count of 0 gives false, 1 or more gives true.
    return GetValue(Value, [&] { return BoolToLong(Need(FItem)->ChangedItemsCount() > 0); });
}

HRESULT TMRDataItem::updateUnsavedItems()
{
    return Guard([&] { Need(FItem)->UpdateUnsavedItems(); });
}

HRESULT TMRDataItem::get_unsavedItemsCount(qint32 &Value)
{
    return GetValue(Value, [&] { return qint32(Need(FItem)->UnsavedItemsCount()); });
}

HRESULT TMRDataItem::saveDialog(qint32 &RetValue)
{
    // The dialog's result is passed on as a number and not through BoolToLong, so callers should
    // not treat it as a plain yes or no.
    return GetValue(RetValue, [&] { return Need(FItem)->SaveDialog(); });
}

HRESULT TMRDataItem::saveNextItem()
{
    return Guard([&] { Need(FItem)->SaveNextItem(); });
}

HRESULT TMRDataItem::get_canDelete(qint32 &Value)
{
    // Depends on the item's kind alone; unsaved changes or an editing state do not alter the
    // answer.
    return GetValue(Value, [&] { return BoolToLong(DataItemKindRemovable(Need(FItem)->Kind)); });
}

HRESULT TMRDataItem::remove()
{
    // The item (and this twin's back reference) may be gone afterwards: nothing of it is touched then.
    return Guard([&] { Need(FItem)->Remove(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Late binding

const TDispatchBinding *TMRDataItem::DispatchBinding() const
{
    // Late-bound callers use these numbers, so a member must keep the one it has. The get and put
    // of one property share a number (2, 9, 14 and 32), and apart from these pairs no number
    // repeats. Number 0 is the default member in COM, so indexing the object itself reaches
    // get_Item. The numbers 0 to 54 and 201 to 207 are all taken, so a new member needs one
    // outside both ranges.
    static const TDispatchBinding binding(
        "IMRDataItem",
        {
            BindGet<&IMRDataItem::get_Item>(0),
            BindGet<&IMRDataItem::get_Count>(10),
            BindFunc<&IMRDataItem::indexOf>(29),
            BindGet<&IMRDataItem::get_parent>(31),
            BindFunc<&IMRDataItem::getFirstChild>(17),
            BindFunc<&IMRDataItem::getLastChild>(18),
            BindFunc<&IMRDataItem::getNext>(19),
            BindFunc<&IMRDataItem::getPrevious>(7),
            BindFunc<&IMRDataItem::getNextSibling>(3),
            BindFunc<&IMRDataItem::getPreviousSibling>(21),
            BindFunc<&IMRDataItem::getNextVisible>(4),
            BindFunc<&IMRDataItem::getPreviousVisible>(22),
            BindFunc<&IMRDataItem::getNextChild>(20),
            BindFunc<&IMRDataItem::getPreviousChild>(8),
            BindGet<&IMRDataItem::get_hasChildItems>(5),
            BindGet<&IMRDataItem::get_hasParentItem>(6),
            BindGet<&IMRDataItem::get_level>(12),
            BindGet<&IMRDataItem::get_Index>(27),
            BindGet<&IMRDataItem::get_absoluteIndex>(24),
            BindGet<&IMRDataItem::get_dataTree>(13),
            BindGet<&IMRDataItem::get_selected>(9),
            BindPut<&IMRDataItem::put_selected>(9),
            BindGet<&IMRDataItem::get_expanded>(14),
            BindPut<&IMRDataItem::put_expanded>(14),
            BindFunc<&IMRDataItem::collapse>(15),
            BindFunc<&IMRDataItem::expand>(16),
            BindGet<&IMRDataItem::get_isVisible>(11),
            BindFunc<&IMRDataItem::makeVisible>(23),
            BindFunc<&IMRDataItem::editText>(34),
            BindFunc<&IMRDataItem::changeCaption>(37),
            BindGet<&IMRDataItem::get_connectStatus>(28),
            BindFunc<&IMRDataItem::setVisibleStatus>(206),
            BindGet<&IMRDataItem::get_Data>(1),
            BindGet<&IMRDataItem::get_caption>(2),
            BindPut<&IMRDataItem::put_caption>(2),
            BindGet<&IMRDataItem::get_kind>(30),
            BindGet<&IMRDataItem::get_isDatabase>(204),
            BindGet<&IMRDataItem::get_isRaster>(46),
            BindGet<&IMRDataItem::get_editStatus>(32),
            BindPut<&IMRDataItem::put_editStatus>(32),
            BindGet<&IMRDataItem::get_sourcePath>(39),
            BindGet<&IMRDataItem::get_fullPath>(41),
            BindGet<&IMRDataItem::get_internalName>(205),
            BindGet<&IMRDataItem::get_CSID>(52),
            BindGet<&IMRDataItem::get_propertyContainer>(51),
            BindGet<&IMRDataItem::get_batCreated>(53),
            BindFunc<&IMRDataItem::connectData>(25),
            BindFunc<&IMRDataItem::disconnectData>(26),
            BindFunc<&IMRDataItem::indexOfSourcePath>(48),
            BindFunc<&IMRDataItem::findFolder>(203),
            BindFunc<&IMRDataItem::setPropertiesByDialog>(44),
            BindFunc<&IMRDataItem::edit>(33),
            BindGet<&IMRDataItem::get_isEditedItem>(49),
            BindGet<&IMRDataItem::get_isTableInEditedDB>(50),
            BindGet<&IMRDataItem::get_readyForEdit>(207),
            BindGet<&IMRDataItem::get_isSHPForEdit>(54),
            BindGet<&IMRDataItem::get_dataWithPossiblyLostTables>(201),
            BindGet<&IMRDataItem::get_possibleExportToSHP>(202),
            BindGet<&IMRDataItem::get_changedItemsCount>(38),
            BindGet<&IMRDataItem::get_changed>(47),
            BindFunc<&IMRDataItem::updateUnsavedItems>(45),
            BindGet<&IMRDataItem::get_unsavedItemsCount>(43),
            BindFunc<&IMRDataItem::saveDialog>(40),
            BindFunc<&IMRDataItem::saveNextItem>(42),
            BindGet<&IMRDataItem::get_canDelete>(36),
            BindFunc<&IMRDataItem::remove>(35),
        });
    return &binding;
}
