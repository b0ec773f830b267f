/*
 * Checks a tree of named nodes together with the flat list of visible lines that its root keeps
 * for a view. Most tests build a small tree, change it through its nodes and compare what follows:
 * the visible lines, the node flags and the events the root fired. A helper turns those events
 * into short strings, and taking them also empties the log, so each comparison covers only the
 * steps since the one before. Later tests work on a bare root and check search, attributes, XML
 * output, the splitting of start tags and bitmaps.
 */
#include "foundation/uNodes.h"
#include "foundation/uStringList.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {
// A root with its events recorded.
struct TTree {
    // The nodes belong to this root, so the raw node pointers held in a test are good only while
    // it lives and the node has not been deleted.
    TRootNodePoint Root;
    QStringList Events;

    // The handlers capture this, so a TTree has to stay where it was built; a copy would go on
    // writing to the first object's log.
    explicit TTree(const QString &name = QString())
        : Root(name)
    {
        // The log keeps index and state as numbers. In the tests below, index -1 comes with a
        // rebuild of all lines: state 0 after an add, 1 after an expansion. State 2 comes with the
        // index of a removed line.
        Root.OnLinearChange = [this](TRootNodePoint *, int index, int state) {
            Events << QStringLiteral("linear %1 %2").arg(index).arg(state);
        };
        // Logs the node's name at the time of the event, so a rename shows the new name, as in
        // "change A 0 0".
        Root.OnNodeChange = [this](TRootNodePoint *, TNodePoint *node, int line, int what) {
            Events << QStringLiteral("change %1 %2 %3").arg(node->Name).arg(line).arg(what);
        };
        Root.OnBeginUpdate = [this](TRootNodePoint *) { Events << QStringLiteral("begin"); };
        Root.OnEndUpdate = [this](TRootNodePoint *) { Events << QStringLiteral("end"); };
    }

    // Reads the lines through the root's index access, as a view would, and not by walking the
    // tree. A line whose node is null appears as "<gone>", so a test can tell an emptied line from
    // a missing one.
    QStringList Lines() const
    {
        QStringList names;
        for (int i = 0; i < Root.VisibleCount(); ++i)
            names << (Root.GetVisibleNode(i) ? Root.GetVisibleNode(i)->Name : QStringLiteral("<gone>"));
        return names;
    }

    // The exchange hands over the log and leaves it empty in one step. A call whose result is
    // dropped serves to forget the events of the set-up.
    QStringList Take() { return std::exchange(Events, {}); }
};

// Lists the direct children in their stored order, whether or not they are visible; Lines() shows
// only what expansion lets through.
QStringList ChildNames(const TNodePoint *node)
{
    QStringList names;
    for (const TNodePoint *c : node->Children())
        names << c->Name;
    return names;
}
} // namespace

TEST(NodeTree, VisibleLinesFollowExpansionAndStructure)
{
    TTree t;
    TNodePoint *a = t.Root.AddChild(QStringLiteral("a"));
    TNodePoint *b = t.Root.AddChild(QStringLiteral("b"));
    EXPECT_EQ(a->Level, 0);
    // Each add to the root rebuilds the list once, hence one event for a and one for b.
    EXPECT_EQ(t.Take(), QStringList({"linear -1 0", "linear -1 0"}));

    // A child of a collapsed node: the lines are rebuilt but none is added.
    TNodePoint *a1 = a->AddChild(QStringLiteral("a1"));
    a->AddChild(QStringLiteral("a2"));
    EXPECT_EQ(a1->Level, 1);
    EXPECT_EQ(t.Take(), QStringList({"linear -1 0", "linear -1 0"}));
    EXPECT_EQ(t.Lines(), QStringList({"a", "b"}));

    a->SetExpanded(true);
    EXPECT_EQ(t.Take(), QStringList({"linear -1 1"}));
    EXPECT_EQ(t.Lines(), QStringList({"a", "a1", "a2", "b"}));
    // With a open the lines are a, a1, a2, b, so b moves from 1 to 3.
    EXPECT_EQ(t.Root.IndexOfVisible(b), 3);
    EXPECT_EQ(a1->IndexOfVisible(b), 3); // any node asks its root
    // An index past either end gives null here, while GetChild throws for a bad index.
    EXPECT_EQ(t.Root.GetVisibleNode(t.Root.VisibleCount()), nullptr);
    EXPECT_EQ(t.Root.GetVisibleNode(-1), nullptr);

    b->SetExpanded(true); // no children: nothing
    EXPECT_FALSE(b->Expanded);
    EXPECT_TRUE(t.Take().isEmpty());

    // A removed node takes its visible descendants with it.
    a->Delete();
    // Three lines go (a, a1 and a2), yet only one event is fired, with the index of the topmost
    // one, 0.
    EXPECT_EQ(t.Take(), QStringList({"linear 0 2"}));
    EXPECT_EQ(t.Lines(), QStringList({"b"}));

    // Removing a child of a collapsed node fires nothing.
    TNodePoint *b1 = b->AddChild(QStringLiteral("b1"));
    // Drops the event of the add, so that the next check sees the deletion alone.
    t.Take();
    b1->Delete();
    EXPECT_TRUE(t.Take().isEmpty());
    EXPECT_EQ(b->Count(), 0);
}

TEST(NodeTree, ExpandAllCollapseAllAndExpandPath)
{
    TTree t;
    TNodePoint *a = t.Root.AddChild(QStringLiteral("a"));
    TNodePoint *a1 = a->AddChild(QStringLiteral("a1"));
    TNodePoint *a11 = a1->AddChild(QStringLiteral("a11"));
    t.Root.AddChild(QStringLiteral("b"));
    t.Take();
    a->ExpandAll();
    EXPECT_EQ(t.Take(), QStringList({"begin", "end"})); // one rebuild for the whole subtree
    EXPECT_EQ(t.Lines(), QStringList({"a", "a1", "a11", "b"}));
    a->CollapseAll();
    // Collapsing reaches the inner nodes too: opening a again would show a1 closed.
    EXPECT_FALSE(a1->Expanded);
    EXPECT_EQ(t.Lines(), QStringList({"a", "b"}));
    t.Take();

    // ExpandPath opens the way to a node; the lines follow at the next rebuild.
    a11->ExpandPath(a11);
    EXPECT_TRUE(a->Expanded && a1->Expanded);
    EXPECT_FALSE(a11->Expanded); // no children
    EXPECT_TRUE(t.Take().isEmpty());
    // The flags are set but the list is still the old a, b, so a11 is not found until Refresh
    // rebuilds it. Then a, a1, a11, b puts it at 2.
    EXPECT_EQ(t.Root.IndexOfVisible(a11), -1);
    a11->Refresh();
    EXPECT_EQ(t.Root.IndexOfVisible(a11), 2);
}

TEST(NodeTree, UpdatesDeferTheRebuildAndNeverLeaveFreedNodesListed)
{
    TTree t;
    TNodePoint *a = t.Root.AddChild(QStringLiteral("a"));
    a->AddChild(QStringLiteral("a1"));
    a->AddChild(QStringLiteral("a2"));
    a->SetExpanded(true);
    t.Take();

    // Updates nest by a count. Only the outermost pair fires events, so after two begins and one
    // end the log holds a single "begin".
    t.Root.BeginUpdate();
    t.Root.BeginUpdate();
    t.Root.AddChild(QStringLiteral("b"));
    a->GetChild(0)->SetName(QStringLiteral("x"));
    a->GetChild(1)->Delete();
    // Three effects meet here: b is not listed yet because the rebuild waits, the new name x shows
    // at once because the line still points to the living node, and the line of the deleted a2 has
    // been set to null. No change event is fired for the rename meanwhile.
    EXPECT_EQ(t.Lines(), QStringList({"a", "x", "<gone>"})); // the freed node's line is empty, not dangling
    t.Root.EndUpdate();
    EXPECT_EQ(t.Take(), QStringList({"begin"}));
    t.Root.EndUpdate();
    EXPECT_EQ(t.Take(), QStringList({"end"}));
    EXPECT_EQ(t.Lines(), QStringList({"a", "x", "b"}));
    t.Root.EndUpdate(); // unbalanced: ignored
    // The count stops at 0 and does not turn negative, which would upset the pairing of the next
    // update. The surplus call fires no "end" either, as the next Take() shows.
    EXPECT_EQ(t.Root.UpdateCount(), 0);

    // Clear wraps itself in an update, so the removal of several children costs one rebuild.
    a->Clear();
    EXPECT_EQ(t.Take(), QStringList({"begin", "end"}));
    EXPECT_EQ(t.Lines(), QStringList({"a", "b"}));
}

TEST(NodeTree, ChangesReachTheViewOnlyForVisibleNodes)
{
    TTree t;
    TNodePoint *a = t.Root.AddChild(QStringLiteral("a"));
    // Its parent stays collapsed, so this node has no line, and its rename below must leave no
    // trace in the log.
    TNodePoint *hidden = a->AddChild(QStringLiteral("h"));
    t.Take();
    a->SetName(QStringLiteral("A"));
    a->SetChecked(true);
    a->SetChecked(true); // unchanged: nothing
    a->SetCheckEnabled(false);
    hidden->SetName(QStringLiteral("H"));
    // The mask chooses which arguments count. The empty name and the false flags are ignored, the
    // node stays "A", and the two image fields together fire one event with code 4.
    a->SetValues(nvImageIndex | nvSelectedIndex, QString(), false, false, false, nullptr, false, 3, 4);
    EXPECT_EQ(t.Take(), QStringList({"change A 0 0", "change A 0 1", "change A 0 1", "change A 0 4"}));
    EXPECT_EQ(a->ImageIndex, 3);
    EXPECT_EQ(a->SelectedIndex, 4);
}

TEST(NodeTree, AutoCheckParentsFollowTheirChildren)
{
    TTree t;
    TNodePoint *top = t.Root.AddChild(QStringLiteral("top"), true);
    TNodePoint *parent = top->AddChild(QStringLiteral("p"), true);
    // A parent with AutoCheck takes its state from its children. Both levels have it, so a change
    // of c1 has to climb through p up to top.
    top->AutoCheck = true;
    parent->AutoCheck = true;
    TNodePoint *c1 = parent->AddChild(QStringLiteral("c1"), true);
    TNodePoint *c2 = parent->AddChild(QStringLiteral("c2"), true);

    // One of two children is checked, which gives the mixed state: Checked is true and
    // CheckEnabled false.
    c1->SetChecked(true);
    EXPECT_TRUE(parent->Checked);
    EXPECT_FALSE(parent->CheckEnabled); // checked and greyed
    EXPECT_TRUE(top->Checked);
    EXPECT_FALSE(top->CheckEnabled);    // a greyed child keeps its parent greyed

    // Now both children are checked and enabled, so p becomes fully checked, and top, whose only
    // child is p, follows.
    c2->SetChecked(true);
    EXPECT_TRUE(parent->Checked);
    EXPECT_TRUE(parent->CheckEnabled);
    EXPECT_TRUE(top->CheckEnabled);

    c1->SetChecked(false);
    c2->SetChecked(false);
    EXPECT_FALSE(parent->Checked);
    EXPECT_TRUE(parent->CheckEnabled);
    EXPECT_FALSE(top->Checked);

    // A greyed child that is checked keeps a fully checked parent greyed.
    c1->SetChecked(true);
    c2->SetChecked(true);
    // Both children remain checked; the change of CheckEnabled alone is enough to work out the
    // parent again.
    c2->SetCheckEnabled(false);
    EXPECT_TRUE(parent->Checked);
    EXPECT_FALSE(parent->CheckEnabled);
}

TEST(NodeTree, UniqueNamesAndInsertPositions)
{
    TTree t;
    // Set before the first add, because the check is made as a child is added. A refused name
    // gives null and not an exception, so callers have to test the result. Case is ignored, and
    // only children of the same parent are compared.
    t.Root.UniqueNames = true;
    TNodePoint *group = t.Root.AddChild(QStringLiteral("group"));
    ASSERT_NE(group->AddChild(QStringLiteral("Layer")), nullptr);
    EXPECT_EQ(group->AddChild(QStringLiteral("Layer")), nullptr);
    EXPECT_EQ(group->AddChild(QStringLiteral("LAYER")), nullptr);
    EXPECT_NE(t.Root.AddChild(QStringLiteral("Layer")), nullptr); // another parent
    group->InsertChild(0, QStringLiteral("first"));
    // An index of -1 appends.
    group->InsertChild(-1, QStringLiteral("last"));
    EXPECT_EQ(ChildNames(group), QStringList({"first", "Layer", "last"}));
    // The group holds three children at this point, so 4 lies beyond the end and throws, as do the
    // reads at 3 and -1.
    EXPECT_THROW(group->InsertChild(4, QStringLiteral("x")), EListError);
    EXPECT_THROW(group->GetChild(3), EListError);
    EXPECT_THROW(group->GetChild(-1), EListError);
}

TEST(NodeTree, MoveAmongSiblings)
{
    struct TCase {
        int Start;
        int Kind;
        // Counts only for nmToIndex, and is the place the node has after the move: a moved to 2 in
        // a b c d gives b c a d. The other kinds are given 0 here.
        int NewIndex;
        bool Moved;
        const char *Order;
    } cases[] = {
        {1, nmFirst, 0, true, "b a c d"},  {0, nmFirst, 0, false, "a b c d"},
        {1, nmLast, 0, true, "a c d b"},   {3, nmLast, 0, false, "a b c d"},
        {2, nmUp, 0, true, "a c b d"},     {0, nmUp, 0, false, "a b c d"},
        {2, nmDown, 0, true, "a b d c"},   {3, nmDown, 0, false, "a b c d"},
        {0, nmToIndex, 2, true, "b c a d"}, {3, nmToIndex, 0, true, "d a b c"},
        {0, nmToIndex, 3, false, "a b c d"}, // the last place is for nmLast
        {1, nmToIndex, 1, false, "a b c d"}, {1, nmToIndex, -1, false, "a b c d"},
        {1, 7, 0, false, "a b c d"},
    };
    // Every case starts from a new tree, so no order carries over from the case before.
    for (const TCase &c : cases) {
        TTree t;
        for (const char *n : {"a", "b", "c", "d"})
            t.Root.AddChild(QString::fromLatin1(n));
        t.Take();
        EXPECT_EQ(t.Root.GetChild(c.Start)->Move(c.Kind, c.NewIndex), c.Moved) << c.Start << " " << c.Kind;
        EXPECT_EQ(ChildNames(&t.Root).join(QLatin1Char(' ')), QLatin1String(c.Order)) << c.Start << " " << c.Kind;
        // A move that took place is wrapped in one update and the visible lines follow the new
        // order. For a refused move only the result and the unchanged order are checked.
        if (c.Moved) {
            EXPECT_EQ(t.Take(), QStringList({"begin", "end"}));
            EXPECT_EQ(t.Lines(), ChildNames(&t.Root));
        }
    }
    // A root has no siblings to move among.
    TRootNodePoint root;
    EXPECT_FALSE(root.Move(nmFirst));
}

TEST(NodeTree, SelectionAndLastSelected)
{
    TTree t;
    TNodePoint *a = t.Root.AddChild(QStringLiteral("a"));
    TNodePoint *a1 = a->AddChild(QStringLiteral("a1"));
    TNodePoint *b = t.Root.AddChild(QStringLiteral("b"));
    QStringList selects;
    // The handler runs before the selection takes hold and gets the wanted state by reference, so
    // it can change the outcome.
    t.Root.OnNodeSelect = [&](TNodePoint *sender, TNodePoint *node, bool &selected) {
        selects << QStringLiteral("%1 %2").arg(node->Name).arg(int(selected));
        if (node == b)
            selected = false; // the handler refuses b
    };
    b->SetSelected(true);
    EXPECT_FALSE(b->Selected);
    // A refused selection must not be remembered as the last one either.
    EXPECT_EQ(t.Root.LastSelected, nullptr);

    a1->SetSelected(true);
    EXPECT_EQ(t.Root.LastSelected, a1);
    EXPECT_EQ(selects, QStringList({"b 1", "a1 1"}));

    // This silences the handler but selection goes on working: a is selected and remembered, while
    // the list of calls stays at two.
    t.Root.SelectEventEnabled = false;
    a->SetSelected(true);
    EXPECT_EQ(selects.size(), 2);
    EXPECT_EQ(t.Root.LastSelected, a);
    a1->SetSelected(false);
    t.Root.DeselectAll();
    EXPECT_FALSE(a->Selected);
    // Selects b as well, which the handler would refuse; it is not asked while SelectEventEnabled
    // is false.
    t.Root.SelectDescendants();
    EXPECT_TRUE(a->Selected && a1->Selected && b->Selected);

    // Removing the last selected node or an ancestor of it forgets it.
    a1->SetSelected(false);
    // a1 is already selected at this point, so it is switched off first to make this a real change
    // that records it as the last one.
    a1->SetSelected(true);
    EXPECT_EQ(t.Root.LastSelected, a1);
    // a1 goes with its parent a. If LastSelected were not reset, it would point to a freed node.
    a->Delete();
    EXPECT_EQ(t.Root.LastSelected, nullptr);
}

TEST(NodeTree, FreeingReportsEveryNode)
{
    // Declared outside the block, because the root's destructor still calls the handler that
    // writes to it.
    QStringList freed;
    {
        TRootNodePoint root;
        root.OnNodeFree = [&](TRootNodePoint *, TNodePoint *node) { freed << node->Name; };
        TNodePoint *a = root.AddChild(QStringLiteral("a"));
        a->AddChild(QStringLiteral("a1"))->AddChild(QStringLiteral("a11"));
        root.AddChild(QStringLiteral("b"));
        a->Delete();
        EXPECT_EQ(freed, QStringList({"a1", "a11", "a"})); // the children go first, then the node
        freed.clear();
        // Gives the root a name so that its own report can be recognised. On destruction the root
        // is reported before its remaining child b, the reverse of Delete(), which reports the
        // node itself last.
        root.Name = QStringLiteral("root");
    }
    EXPECT_EQ(freed, QStringList({"root", "b"}));
}

TEST(NodeTree, SearchAndTraversal)
{
    TRootNodePoint root;
    TNodePoint *x = root.AddChild(QStringLiteral("x"));
    TNodePoint *x1 = x->AddChild(QStringLiteral("item"));
    TNodePoint *x2 = x->AddChild(QStringLiteral("Item"));
    TNodePoint *x21 = x2->AddChild(QStringLiteral("item"));
    TNodePoint *y = root.AddChild(QStringLiteral("item"));
    x1->Attributes.Add(QStringLiteral("Kind"), OleVariant(QStringLiteral("road")));
    x21->Attributes.Add(QStringLiteral("kind"), OleVariant(QStringLiteral("RIVER")));
    y->Attributes.Add(QStringLiteral("KIND"), OleVariant(QStringLiteral("river")));

    // Matches among the direct children come before deeper ones, hence y ahead of x1. The flag
    // asks for exact case, which leaves out x2, named "Item".
    EXPECT_EQ(root.FindNodes(QStringLiteral("item"), true), TNodeCollection({y, x1, x21}));
    EXPECT_EQ(root.FindNodes(QStringLiteral("item"), false), TNodeCollection({y, x1, x2, x21}));
    TNodeCollection all;
    EXPECT_EQ(root.CollectAll(all), 5);
    EXPECT_EQ(all, TNodeCollection({x, y, x1, x2, x21}));

    TNodeCollection rivers = root.FindNodes(QStringLiteral("item"), false);
    // Filters the collection in place. x1 falls out for its value "road" and x2 because it has no
    // such attribute.
    TNodePoint::FilterByAttribute(rivers, QStringLiteral("kind"), QStringLiteral("river"), false, false);
    EXPECT_EQ(rivers, TNodeCollection({y, x21}));
    TNodeCollection exact = rivers;
    // With both flags set the attribute name must match in case, so y with "KIND" is dropped. The
    // value is still compared without case, since x21 holds "RIVER" and stays.
    TNodePoint::FilterByAttribute(exact, QStringLiteral("kind"), QStringLiteral("river"), true, true);
    EXPECT_EQ(exact, TNodeCollection({x21}));

    QStringList visited;
    // Goes depth first, each node before its children, and leaves out the root it is called on.
    // Stopping at x2 means x21 and y are not reached, and the result tells that the walk was cut
    // short.
    const bool stopped = root.ForEach(nullptr, nullptr, [&](TNodePoint *n, void *, void *, bool &stop) {
        visited << n->Name;
        stop = n == x2;
    });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(visited, QStringList({"x", "item", "Item"}));
    visited.clear();
    // Called on a node other than the root, the walk starts with that node itself.
    EXPECT_FALSE(x->ForEach(nullptr, nullptr, [&](TNodePoint *n, void *, void *, bool &) { visited << n->Name; }));
    EXPECT_EQ(visited, QStringList({"x", "item", "Item", "item"}));

    // x is at level 0, x2 at 1 and x21 at 2. A node's own level returns the node, -1 the root, and
    // a level deeper than the node or below -1 returns null.
    EXPECT_EQ(x21->GetParentAtLevel(2), x21);
    EXPECT_EQ(x21->GetParentAtLevel(0), x);
    EXPECT_EQ(x21->GetParentAtLevel(-1), &root);
    EXPECT_EQ(x21->GetParentAtLevel(3), nullptr);
    EXPECT_EQ(x21->GetParentAtLevel(-2), nullptr);
    // The result is a kind of place and not an index: 0 for the first of several, 1 for the last,
    // 2 for an only child and 3 for one in between. That is why x2 changes from 1 to 3 when z is
    // added after it, while GetIndex still gives 1.
    EXPECT_EQ(x1->GetSiblingPosition(), 0);
    EXPECT_EQ(x2->GetSiblingPosition(), 1);
    EXPECT_EQ(x21->GetSiblingPosition(), 2);
    x->AddChild(QStringLiteral("z"));
    EXPECT_EQ(x2->GetSiblingPosition(), 3);
    EXPECT_EQ(x2->GetIndex(), 1);
    EXPECT_EQ(root.GetIndex(), -1);
}

TEST(NodeTree, AttributesAreUniqueRegardlessOfCase)
{
    TRootNodePoint root;
    TNodeDataList &attrs = root.AddChild(QStringLiteral("n"))->Attributes;
    // Add returns the index of the new attribute, or -1 when the name is taken in any case; the
    // stored value is then left alone.
    EXPECT_EQ(attrs.Add(QStringLiteral("Width"), OleVariant(2.5)), 0);
    EXPECT_EQ(attrs.Add(QStringLiteral("WIDTH"), OleVariant(1)), -1);
    EXPECT_EQ(attrs.Add(QStringLiteral("f"), OleVariant(0.1f)), 1);
    EXPECT_EQ(attrs.Count(), 2);
    EXPECT_EQ(attrs.GetItem(2), nullptr);
    // The last argument sets how names are compared: 0 ignores case and 1 wants the exact
    // spelling. With 2 even the exact name is not found here.
    EXPECT_EQ(FindAttr(attrs, QStringLiteral("width"), 0), attrs.GetItem(0));
    EXPECT_EQ(FindAttr(attrs, QStringLiteral("width"), 1), nullptr);
    EXPECT_EQ(FindAttr(attrs, QStringLiteral("Width"), 1), attrs.GetItem(0));
    EXPECT_EQ(FindAttr(attrs, QStringLiteral("Width"), 2), nullptr);
    // 0.1f is not exactly 0.1. Widened to double and written with 15 significant digits it shows
    // the float's rounding.
    EXPECT_EQ(AttrValueText(attrs.GetItem(1)), QStringLiteral("0.100000001490116"));
}

TEST(NodeTree, SaveToStringsWritesIndentedXml)
{
    TRootNodePoint root;
    TNodePoint *a = root.AddChild(QStringLiteral("a"));
    a->Attributes.Add(QStringLiteral("x"), OleVariant(1.5));
    QStringList lines;
    root.SaveToStrings(lines, 0);
    // The unnamed root writes no element of its own, and a node without children or text closes
    // itself.
    EXPECT_EQ(lines, QStringList({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<a x=\"1.5\"/>"}));

    TNodePoint *layer = a->AddChild(QStringLiteral("my layer"));
    layer->Attributes.Add(QStringLiteral("on"), OleVariant(true));
    layer->Attributes.Add(QStringLiteral("n"), OleVariant(7));
    layer->Text = QStringLiteral("a<b");
    // The flags add up: the text is encoded first and then wrapped, so the entity stands inside
    // the CDATA section.
    layer->TextFlags = ntfEncodeEntities | ntfCData;
    // A node without a name is written as "Index" and its place among its siblings, here 1. A
    // blank in a name, as in "my layer", becomes an underscore.
    TNodePoint *unnamed = a->AddChild(QString());
    unnamed->Text = QStringLiteral("x|y");
    unnamed->TextFlags = ntfEncodeEntities;
    TNodePoint *quoted = a->AddChild(QStringLiteral("q"));
    // Attribute values are escaped without a flag; TextFlags concerns the text only.
    quoted->Attributes.Add(QStringLiteral("t"), OleVariant(QStringLiteral("say \"hi\" & <go>")));
    a->Text = QStringLiteral("head");
    lines.clear();
    root.SaveToStrings(lines, 0);
    EXPECT_EQ(lines, QStringList({
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                         "<a x=\"1.5\">head",
                         "  <my_layer on=\"True\" n=\"7\"><![CDATA[a&lt;b]]></my_layer>",
                         "  <Index1>x&brvbar;y</Index1>",
                         "  <q t=\"say &quot;hi&quot; &amp; &lt;go&gt;\"/>",
                         "</a>",
                     }));

    // A named root indents one step more.
    TRootNodePoint named(QStringLiteral("tree"));
    // The root's name is not written, it only moves everything two blanks to the right.
    named.AddChild(QStringLiteral("a"))->AddChild(QStringLiteral("b"));
    lines.clear();
    named.SaveToStrings(lines, 0);
    EXPECT_EQ(lines, QStringList({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "  <a>", "    <b/>", "  </a>"}));
}

TEST(NodeTree, DumpToStringsShowsTheTree)
{
    TRootNodePoint root;
    TNodePoint *a = root.AddChild(QStringLiteral("a"));
    a->Attributes.Add(QStringLiteral("k"), OleVariant(QStringLiteral("v")));
    a->Attributes.Add(QStringLiteral("w"), OleVariant(2.5));
    TNodePoint *text = a->AddChild(QStringLiteral("#text"));
    text->Text = QStringLiteral("hello");
    // A #text node is dumped as its bare text, so this child must not appear in the output.
    text->AddChild(QStringLiteral("ignored"));
    a->AddChild(QStringLiteral("#comment"))->Text = QStringLiteral("note");
    a->AddChild(QStringLiteral("b"));
    QStringList lines;
    root.DumpToStrings(lines, 0, 0);
    // The dump has its own layout: a lone element ends in "/ >", and the comment's text starts at
    // the left edge whatever its depth.
    EXPECT_EQ(lines, QStringList({"  <a k=\"v\" w=\"2.5\">", "    hello", "note", "    <b / >", "  </a>"}));
    lines.clear();
    a->DumpToStrings(lines, 1, 2);
    EXPECT_EQ(lines.first(), QStringLiteral("      <a k=\"v\" w=\"2.5\">"));
    EXPECT_EQ(lines.at(3), QStringLiteral("        <b / >"));
}

TEST(NodeTree, ParseTagsSplitsStartTags)
{
    TRootNodePoint root;
    // The name holds a whole start tag, which ParseTags replaces by the tag's name and its
    // attributes. K repeats k when case is ignored, so k keeps "v", and z is still read after it.
    TNodePoint *n = root.AddChild(QStringLiteral(" <b k=\"v\" K='w' z=\"1\"/> "));
    TNodePoint *text = root.AddChild(QStringLiteral("#text"));
    TNodePoint *broken = n->AddChild(QStringLiteral("<c x=\"1\" y=2>"));
    // No name can be read from this tag, so the node keeps its text as it was.
    TNodePoint *bare = n->AddChild(QStringLiteral("<>"));
    root.ParseTags();
    EXPECT_EQ(n->Name, QStringLiteral("b"));
    ASSERT_EQ(n->Attributes.Count(), 2); // the repeated name is ignored
    EXPECT_EQ(n->Attributes.GetItem(0)->Name, QStringLiteral("k"));
    EXPECT_EQ(AttrValueText(n->Attributes.GetItem(0)), QStringLiteral("v"));
    EXPECT_EQ(AttrValueText(n->Attributes.GetItem(1)), QStringLiteral("1"));
    EXPECT_EQ(text->Name, QStringLiteral("#text"));
    EXPECT_EQ(broken->Name, QStringLiteral("c")); // what was read before the error stays
    EXPECT_EQ(broken->Attributes.Count(), 1);
    EXPECT_EQ(bare->Name, QStringLiteral("<>"));
    EXPECT_EQ(root.Encoding, 0);
}

TEST(NodeTree, ParseTagsFindsTheUtf8CharacterSet)
{
    struct TCase {
        const char *Content;
        bool Utf8;
    } cases[] = {
        {"text/html; charset=UTF-8", true},
        {"text/html; charset=utf-8; x", false},
        {"text/html; charset=windows-1250", false},
    };
    for (const TCase &c : cases) {
        TRootNodePoint root;
        TNodePoint *html = root.AddChild(QStringLiteral("<html>"));
        // A decoy: its content ends in "=utf-8", but it is no content-type entry and must not
        // switch the encoding.
        html->AddChild(QStringLiteral("<meta name=\"author\" content=\"x=utf-8\">"));
        html->AddChild(QStringLiteral("<META HTTP-EQUIV=\"content-type\" CONTENT=\"%1\">").arg(QLatin1String(c.Content)));
        // UTF-8 bytes read as 8-bit text: "ř" is C5 99, which Windows-1250 shows as "Ĺ™".
        TNodePoint *p = html->AddChild(QString::fromUtf16(u"<p title=\"\u0139\u2122&#269;\">"));
        // With UTF-8 found, the two characters go back to the bytes C5 99 and are read as U+0159.
        // The numeric entities are resolved too: 269 is U+010D and 65 is "A". Without it the title
        // keeps both as they stand.
        p->Text = QString::fromUtf16(u"\u0139\u2122 &#65;");
        TNodePoint *own = html->AddChild(QString::fromUtf16(u"<p title=\"\u0416\">")); // not UTF-8 bytes: kept
        own->Text = QString::fromUtf16(u"\u0416");
        root.ParseTags();
        EXPECT_EQ(root.Encoding, c.Utf8 ? 1 : 0) << c.Content;
        const QString title = AttrValueText(FindAttr(p->Attributes, QStringLiteral("title"), 0));
        if (c.Utf8) {
            EXPECT_EQ(title, QString::fromUtf16(u"\u0159\u010D"));
            EXPECT_EQ(p->Text, QString::fromUtf16(u"\u0159 A"));
        } else {
            EXPECT_EQ(title, QString::fromUtf16(u"\u0139\u2122&#269;"));
        }
        EXPECT_EQ(AttrValueText(FindAttr(own->Attributes, QStringLiteral("title"), 0)), QString(QChar(0x0416)));
        EXPECT_EQ(own->Text, QString(QChar(0x0416)));
    }
}

TEST(NodeTree, BitmapsAreCopiedOrRequested)
{
    TRootNodePoint root;
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    // Set before the child is added, which then carries the same two values.
    root.Transparent = true;
    root.TransparentColor = clRed;
    TNodePoint *withImage = root.AddChild(QStringLiteral("i"), false, true, false, &image, true);
    image.fill(Qt::blue); // the node keeps its own copy
    EXPECT_EQ(withImage->BitmapWidth, 4);
    EXPECT_EQ(withImage->BitmapHeight, 3);
    // The size also tells the state: above 0 there is a picture, 0 means none, and -1 means one
    // was requested and has not been supplied.
    EXPECT_GT(withImage->BitmapBitsSize, 0);
    EXPECT_EQ(withImage->BitmapBits.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(withImage->Transparent);
    EXPECT_EQ(withImage->TransparentColor, clRed);

    TNodePoint *requested = root.AddChild(QStringLiteral("r"), false, true, false, RequestNodeBitmap, true);
    EXPECT_EQ(requested->BitmapBitsSize, -1);
    // Supplies the requested picture later. The mask names the bitmap alone, so the false passed
    // for ShowBitmap has no effect.
    requested->SetValues(nvBitmap, QString(), false, false, false, &image, false, 0, 0);
    EXPECT_EQ(requested->BitmapBits.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(requested->ShowBitmap); // not in the mask
    // A null bitmap that is named in the mask removes the picture, and ShowBitmap is now in the
    // mask as well.
    requested->SetValues(nvBitmap | nvShowBitmap, QString(), false, false, false, nullptr, false, 0, 0);
    EXPECT_EQ(requested->BitmapBitsSize, 0);
    EXPECT_FALSE(requested->ShowBitmap);
    EXPECT_EQ(root.AddChild(QStringLiteral("n"))->BitmapBitsSize, 0);
}
