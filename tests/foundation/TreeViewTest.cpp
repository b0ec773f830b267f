#include "foundation/UniList.h"
#include "foundation/uSysColors.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A tree view without border, 200 wide, with PageLines lines of 13 pixels.
struct TView {
    TUniTreeView View;

    explicit TView(int pageLines = 10)
    {
        View.SetBorder(bsNone);
        View.resize(200, pageLines * View.ItemHeight());
    }

    TRootNodePoint &Root() { return *View.Root(); }

    // Flat lines "n0" ... "n<count-1>".
    void AddFlat(int count)
    {
        View.BeginUpdate();
        for (int i = 0; i < count; ++i)
            Root().AddChild(QStringLiteral("n%1").arg(i));
        View.EndUpdate();
    }

    // The client point in the middle of a part of a visible line.
    QPoint PartCentre(int line, int part)
    {
        QRect r;
        EXPECT_TRUE(View.GetNodeRect(line, r, part));
        return r.center();
    }

    void Click(int line, int part = unpText, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(View.viewport(), Qt::LeftButton, mods, PartCentre(line, part));
    }

    QStringList Selected()
    {
        QStringList names;
        TNodeCollection all;
        Root().CollectAll(all);
        for (TNodePoint *n : all)
            if (n->Selected)
                names << n->Name;
        return names;
    }

    QImage Render()
    {
        QImage img(View.size(), QImage::Format_ARGB32);
        img.fill(Qt::magenta);
        View.render(&img);
        return img;
    }
};

QString Sys(TColor c)
{
    return ColorToQColor(c).name();
}

QString PixelName(const QImage &img, int x, int y)
{
    return img.pixelColor(x, y).name();
}
} // namespace

TEST(UniListLayout, FirstLineKeepsTheCurrentLineLastButOne)
{
    struct Case {
        int item, first, page, expected;
    };
    const Case cases[] = {
        {9, 0, 10, 1},   // Down from line 8 of a 10-line page: line 9 becomes the last-but-one line
        {8, 0, 10, 0},   // still above the page's last line
        {3, 5, 10, 3},   // above the page: it goes on top
        {29, 0, 10, 21}, // End of 30 lines
        {4, 0, 1, 4},    // a one-line page shows the current line itself
        {4, 0, 0, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UniListFirstLineFor(c.item, c.first, c.page), c.expected)
            << c.item << " " << c.first << " " << c.page;
    EXPECT_EQ(UniListClampFirstLine(25, 30, 10), 21);
    EXPECT_EQ(UniListClampScrollLine(25, 30, 10), 20);
    EXPECT_EQ(UniListClampFirstLine(5, 3, 10), 0);
    EXPECT_EQ(UniListPageLines(130, 13), 10);
    EXPECT_EQ(UniListPageLines(129, 13), 9);
    EXPECT_EQ(UniListLineAt(27, 13, 4), 6);
}

TEST(UniTreeView, KeysMoveTheCurrentLineAndScroll)
{
    TView t(10);
    t.AddFlat(30);
    EXPECT_EQ(t.View.Count(), 30);
    EXPECT_EQ(t.View.PageLines(), 10);
    EXPECT_TRUE(t.View.VScrollShown());
    EXPECT_EQ(t.View.verticalScrollBar()->maximum(), 20);

    t.View.SetItemIndex(8);
    EXPECT_EQ(t.View.FirstLine(), 0);
    QTest::keyClick(&t.View, Qt::Key_Down);
    EXPECT_EQ(t.View.ItemIndex(), 9);
    EXPECT_EQ(t.View.FirstLine(), 1);
    EXPECT_EQ(t.View.GetFocusedNode()->Name, "n9");
    EXPECT_EQ(t.Selected(), QStringList({"n9"}));

    QTest::keyClick(&t.View, Qt::Key_End);
    EXPECT_EQ(t.View.ItemIndex(), 29);
    EXPECT_EQ(t.View.FirstLine(), 21);
    QTest::keyClick(&t.View, Qt::Key_PageUp);
    EXPECT_EQ(t.View.ItemIndex(), 19);
    QTest::keyClick(&t.View, Qt::Key_Home);
    EXPECT_EQ(t.View.ItemIndex(), 0);
    EXPECT_EQ(t.View.FirstLine(), 0);
    QTest::keyClick(&t.View, Qt::Key_Up);
    EXPECT_EQ(t.View.ItemIndex(), 0);
    QTest::keyClick(&t.View, Qt::Key_PageDown);
    EXPECT_EQ(t.View.ItemIndex(), 10);
    EXPECT_EQ(t.Selected(), QStringList({"n10"}));
}

TEST(UniTreeView, WheelStopsAtTheLastPage)
{
    TView t(10);
    t.AddFlat(30);
    const QPoint at(50, 50);
    auto wheel = [&](int delta) {
        QWheelEvent e(at, t.View.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(t.View.viewport(), &e);
    };

    wheel(-120 * 3);
    EXPECT_EQ(t.View.FirstLine(), 3);
    wheel(-120 * 50);
    EXPECT_EQ(t.View.FirstLine(), 20);
    wheel(120);
    EXPECT_EQ(t.View.FirstLine(), 19);
    wheel(120 * 50);
    EXPECT_EQ(t.View.FirstLine(), 0);
    EXPECT_EQ(t.View.verticalScrollBar()->value(), 0);
}

TEST(UniTreeView, NodeRectsAndTreeLines)
{
    TView t;
    t.View.BeginUpdate();
    TNodePoint *a = t.Root().AddChild(QStringLiteral("a"));
    TNodePoint *a1 = a->AddChild(QStringLiteral("a1"), true);
    a->AddChild(QStringLiteral("a2"));
    TNodePoint *b = t.Root().AddChild(QStringLiteral("b"));
    a->Expanded = true;
    t.View.EndUpdate();
    ASSERT_EQ(t.View.Count(), 4); // a, a1, a2, b

    // Text area: (Level + 1) * 16 + 8 - 6, one tree width more with a check box.
    QRect r;
    ASSERT_TRUE(t.View.GetNodeRect(0, r, unpText));
    EXPECT_EQ(r, QRect(18, 0, 200 - 18, 13));
    ASSERT_TRUE(t.View.GetNodeRect(1, r, unpText));
    EXPECT_EQ(r.left(), 2 * 16 + 8 - 6 + 16);
    ASSERT_TRUE(t.View.GetNodeRect(0, r, unpButton));
    EXPECT_EQ(r, QRect(2, 0, 13, 13)); // centred on column 0 (x 8)
    EXPECT_FALSE(t.View.GetNodeRect(3, r, unpButton)); // b has no children
    ASSERT_TRUE(t.View.GetNodeRect(1, r, unpCheck));
    EXPECT_EQ(r, QRect(2 * 16 + 8 - 6, 13, 13, 13));
    EXPECT_FALSE(t.View.GetNodeRect(4, r, unpLine));

    // Tree lines: a (first of two at level 0 on the first line) from the middle down; a1 (first child) has the
    // column of a, whose later sibling b continues it, and its own full line; a2 (last) only down to its middle.
    EXPECT_EQ(UniTreeLines(*a, 0, 0, 13, 16, true), QList<QLine>({QLine(8, 6, 8, 12), QLine(8, 6, 15, 6)}));
    EXPECT_EQ(UniTreeLines(*a1, 1, 13, 13, 16, true),
              QList<QLine>({QLine(8, 13, 8, 25), QLine(24, 13, 24, 25), QLine(24, 19, 31, 19)}));
    EXPECT_EQ(UniTreeLines(*b, 3, 39, 13, 16, true), QList<QLine>({QLine(8, 39, 8, 45), QLine(8, 45, 15, 45)}));
    // Without ShowRoot, level 0 draws nothing of its own.
    EXPECT_TRUE(UniTreeLines(*b, 3, 39, 13, 16, false).isEmpty());
}

TEST(UniTreeView, LineLayoutPlacesCheckImageAndText)
{
    TRootNodePoint root;
    TNodePoint *n = root.AddChild(QStringLiteral("x"), true, false, true);
    TUniTreeLayoutParams params;
    params.OffsetText = 3;
    TUniTreeLineLayout l = UniTreeLineLayout(*n, 26, params, 2, 20);
    EXPECT_EQ(l.CheckPicture, 5); // checked and greyed
    EXPECT_EQ(l.CheckBox, QRect(16 + 8 - 6, 26, 13, 13));
    EXPECT_EQ(l.ImageAt, QPoint(32 + 5, 27));
    // X: 16 (check) + 16 + 20 - 16 + 5 (image) + 3 (offset) = 44; the text 18 pixels further.
    EXPECT_EQ(l.TextX, 44 + 16 + 2);
    EXPECT_TRUE(l.Button.isNull());
    n->AddChild(QStringLiteral("y"));
    l = UniTreeLineLayout(*n, 0, params, -1, 0);
    EXPECT_EQ(l.ButtonPicture, 0);
    params.ShowButtons = false;
    EXPECT_TRUE(UniTreeLineLayout(*n, 0, params, -1, 0).Button.isNull());
}

TEST(UniTreeView, ButtonsCollapseAndKeepTheCurrentNode)
{
    TView t;
    t.View.BeginUpdate();
    TNodePoint *a = t.Root().AddChild(QStringLiteral("a"));
    a->AddChild(QStringLiteral("a1"));
    TNodePoint *a2 = a->AddChild(QStringLiteral("a2"));
    TNodePoint *b = t.Root().AddChild(QStringLiteral("b"));
    b->AddChild(QStringLiteral("b1"));
    t.View.EndUpdate();
    EXPECT_EQ(t.View.Count(), 2);

    t.Click(1, unpButton); // expands b
    EXPECT_TRUE(b->Expanded);
    t.Click(0, unpButton); // expands a
    EXPECT_EQ(t.View.Count(), 5);
    t.View.GoToNode(a2);
    EXPECT_EQ(t.View.ItemIndex(), 2);

    // Collapsing another node keeps the current node current at its (unchanged) line.
    t.Click(3, unpButton);
    EXPECT_FALSE(b->Expanded);
    EXPECT_EQ(t.View.GetFocusedNode(), a2);
    // Collapsing the current node's ancestor makes the ancestor's line current.
    t.Click(0, unpButton);
    EXPECT_EQ(t.View.Count(), 2);
    EXPECT_EQ(t.View.ItemIndex(), 0);
    EXPECT_EQ(t.View.GetFocusedNode(), a);
    // A button click selects nothing.
    EXPECT_EQ(t.Selected(), QStringList({"a2"}));

    // Double click on the text toggles; keypad plus and minus expand and collapse (Ctrl: all descendants).
    QTest::mouseDClick(t.View.viewport(), Qt::LeftButton, Qt::NoModifier, t.PartCentre(0, unpText));
    EXPECT_TRUE(a->Expanded);
    t.View.SetItemIndex(3);
    QTest::keyClick(&t.View, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(b->Expanded);
    QTest::keyClick(&t.View, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_FALSE(b->Expanded);
    t.View.SetItemIndex(0);
    QTest::keyClick(&t.View, Qt::Key_Minus, Qt::KeypadModifier | Qt::ControlModifier);
    EXPECT_FALSE(a->Expanded);
    QTest::keyClick(&t.View, Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier);
    EXPECT_TRUE(a->Expanded);
    EXPECT_EQ(t.View.Count(), 4);
}

TEST(UniTreeView, SingleSelectionFollowsTheCurrentLine)
{
    TView t;
    t.AddFlat(5);
    QStringList events;
    t.View.OnNodeSelect = [&](TCustomUniTreeView *, TNodePoint *n, bool &sel) {
        events << QStringLiteral("%1 %2").arg(n->Name).arg(sel);
    };
    int clicks = 0;
    t.View.OnClick = [&](QObject *) { ++clicks; };
    t.Click(2);
    t.Click(4);
    EXPECT_EQ(t.Selected(), QStringList({"n4"}));
    EXPECT_EQ(events, QStringList({"n2 1", "n2 0", "n4 1"}));
    EXPECT_EQ(clicks, 2);

    // A refused line change keeps line and selection.
    t.View.OnBeforeSetLine = [](TCustomUniTreeView *, int index, bool &accept) { accept = index != 1; };
    t.Click(1);
    EXPECT_EQ(t.View.ItemIndex(), 4);
    EXPECT_EQ(t.Selected(), QStringList({"n4"}));
    QTest::keyClick(&t.View, Qt::Key_Up); // to line 3: allowed
    EXPECT_EQ(t.Selected(), QStringList({"n3"}));

    // The owner selects while rebuilding: the selected node's line becomes current.
    t.View.BeginUpdate();
    t.Root().GetVisibleNode(3)->SetSelected(false);
    t.Root().GetVisibleNode(0)->SetSelected(true);
    t.View.EndUpdate();
    EXPECT_EQ(t.View.ItemIndex(), 0);
}

TEST(UniTreeView, MultipleSelectionWithShiftAndCtrl)
{
    TView t;
    t.AddFlat(6);
    t.View.SetMultiSelect(true);
    t.Click(1);
    t.Click(4, unpText, Qt::ShiftModifier);
    EXPECT_EQ(t.Selected(), QStringList({"n1", "n2", "n3", "n4"}));
    t.Click(2, unpText, Qt::ControlModifier);
    EXPECT_EQ(t.Selected(), QStringList({"n1", "n3", "n4"}));
    t.Click(5, unpText, Qt::ControlModifier);
    EXPECT_EQ(t.Selected(), QStringList({"n1", "n3", "n4", "n5"}));
    // Shift from the anchor (the Ctrl-clicked line 5) up to line 3.
    t.Click(3, unpText, Qt::ShiftModifier);
    EXPECT_EQ(t.Selected(), QStringList({"n3", "n4", "n5"}));
    t.Click(0);
    EXPECT_EQ(t.Selected(), QStringList({"n0"}));
    // A plain click on a line inside a selection leaves exactly that node selected.
    t.Click(2, unpText, Qt::ShiftModifier);
    t.Click(1);
    EXPECT_EQ(t.Selected(), QStringList({"n1"}));
}

TEST(UniTreeView, CheckBoxClicks)
{
    TView t;
    t.View.BeginUpdate();
    TNodePoint *p = t.Root().AddChild(QStringLiteral("p"), true);
    TNodePoint *c1 = p->AddChild(QStringLiteral("c1"), true);
    p->AddChild(QStringLiteral("c2"), true);
    p->AutoCheck = true;
    p->Expanded = true;
    t.View.EndUpdate();

    t.Click(1, unpCheck);
    EXPECT_TRUE(c1->Checked);
    EXPECT_TRUE(p->Checked);
    EXPECT_FALSE(p->CheckEnabled); // partly checked
    EXPECT_EQ(t.View.ItemIndex(), -1); // a check click does not move the current line
    EXPECT_TRUE(t.Selected().isEmpty());

    // A handler that puts the value back leaves the box as it was.
    t.View.OnNodeClickCheck = [](TCustomUniTreeView *, TNodePoint *, bool &checked, bool &) { checked = !checked; };
    t.Click(1, unpCheck);
    EXPECT_TRUE(c1->Checked);
    t.View.OnNodeClickCheck = nullptr;

    t.View.SetOptions(utoCheckBoxFocus);
    t.Click(1, unpCheck);
    EXPECT_FALSE(c1->Checked);
    EXPECT_EQ(t.View.ItemIndex(), 1);

    t.View.SetOptions(utoCheckBoxReadOnly);
    t.Click(2, unpCheck); // reaches the list handling instead: the line becomes current
    EXPECT_FALSE(t.Root().GetVisibleNode(2)->Checked);
    EXPECT_EQ(t.View.ItemIndex(), 2);
}

TEST(UniTreeView, GoToNodeExpandsOnlyWithTheOption)
{
    TView t;
    t.View.BeginUpdate();
    TNodePoint *a = t.Root().AddChild(QStringLiteral("a"));
    TNodePoint *a1 = a->AddChild(QStringLiteral("a1"));
    TNodePoint *deep = a1->AddChild(QStringLiteral("deep"));
    t.View.EndUpdate();
    QStringList selected;
    t.View.OnNodeSelect = [&](TCustomUniTreeView *, TNodePoint *n, bool &sel) {
        if (sel)
            selected << n->Name;
    };
    t.View.GoToNode(deep);
    EXPECT_EQ(t.View.ItemIndex(), -1);
    EXPECT_FALSE(a->Expanded);
    t.View.SetOptions(utoExpandHide);
    t.View.GoToNode(deep);
    EXPECT_TRUE(a->Expanded);
    EXPECT_TRUE(a1->Expanded);
    EXPECT_EQ(t.View.ItemIndex(), 2);
    EXPECT_EQ(t.View.GetFocusedNode(), deep);
    EXPECT_EQ(selected, QStringList({"deep"}));
    EXPECT_EQ(t.View.GetNodeAt(2 * 13 + 5), deep);
    EXPECT_EQ(t.View.GetNodeAt(3 * 13 + 5), nullptr);
}

TEST(UniTreeView, HintOnlyForNamesThatDoNotFit)
{
    TView t;
    t.View.BeginUpdate();
    t.Root().AddChild(QStringLiteral("short"));
    const QString longName = QStringLiteral("a name far too long to be shown in two hundred pixels of width");
    t.Root().AddChild(longName);
    t.View.EndUpdate();
    t.View.SetShowHintW(true);
    t.View.show();

    QTest::mouseMove(t.View.viewport(), QPoint(60, 6));
    EXPECT_FALSE(t.View.HintWindow()->isVisible());
    QTest::mouseMove(t.View.viewport(), QPoint(60, 19));
    EXPECT_TRUE(t.View.HintWindow()->isVisible());
    EXPECT_EQ(t.View.HintWindow()->Text(), longName);
    EXPECT_EQ(t.View.HintWindow()->geometry().topLeft(), t.View.viewport()->mapToGlobal(QPoint(18, 13)));
    QTest::mouseMove(t.View.viewport(), QPoint(60, 6));
    EXPECT_FALSE(t.View.HintWindow()->isVisible());
    t.View.SetShowHintW(false);
    QTest::mouseMove(t.View.viewport(), QPoint(60, 19));
    EXPECT_FALSE(t.View.HintWindow()->isVisible());
}

TEST(UniTreeView, PaintsLinesBoxesAndSelection)
{
    TView t(4);
    t.View.BeginUpdate();
    TNodePoint *a = t.Root().AddChild(QStringLiteral("a"));
    a->AddChild(QStringLiteral("a1"), true, true, true);
    t.Root().AddChild(QStringLiteral("b"));
    t.View.EndUpdate();
    t.View.SetOptions(utoAlwaysBlue);
    t.View.SetItemIndex(1); // b selected
    QImage img = t.Render();
    // Unselected background; a's plus box (13 x 13 at x 2: its 9 x 9 frame from x 4, bars through x 8 and y 6);
    // b's line in the highlight colour.
    EXPECT_EQ(PixelName(img, 150, 6), Sys(clWindow));
    EXPECT_EQ(PixelName(img, 4, 6), Sys(clBtnShadow));
    EXPECT_EQ(PixelName(img, 6, 6), Sys(clWindowFrame));
    EXPECT_EQ(PixelName(img, 8, 4), Sys(clWindowFrame)); // the plus's vertical bar
    EXPECT_EQ(PixelName(img, 150, 13 + 6), Sys(clHighlight));
    // b's tree line (last at level 0) from its top to its middle, in clHighlightText on a selected line.
    EXPECT_EQ(PixelName(img, 8, 13 + 2), Sys(clHighlightText));
    EXPECT_EQ(PixelName(img, 8, 13 + 10), Sys(clHighlight));

    a->SetExpanded(true);
    img = t.Render();
    // a1's checked box centred on column 2 (x 40): frame from x 34, the tick's lowest column at x 39.
    EXPECT_EQ(PixelName(img, 34, 13 + 6), Sys(clWindowFrame));
    EXPECT_EQ(PixelName(img, 34 + 5, 13 + 8), Sys(clWindowText));
    EXPECT_EQ(PixelName(img, 34 + 1, 13 + 1), Sys(clWindow));
    // a's column continues beside a1 because b follows a.
    EXPECT_EQ(PixelName(img, 8, 13 + 1), Sys(clScrollBar));
    // a's minus box has no vertical bar.
    EXPECT_EQ(PixelName(img, 8, 4), Sys(clWindow));

    // Without the focus and without utoAlwaysBlue the selection is grey.
    t.View.SetOptions(0);
    img = t.Render();
    EXPECT_EQ(PixelName(img, 150, 26 + 6), Sys(clInactiveBorder));
}

TEST(UniTreeView, OwnerDrawingEvents)
{
    TView t;
    t.AddFlat(2);
    QStringList calls;
    t.View.OnGetDrawText = [&](TCustomUniTreeView *, TNodePoint *n, QString &text) {
        text = n->Name.toUpper();
        calls << "text " + text;
    };
    t.View.OnDrawNode = [&](QWidget *, int line, const QRect &rect, int) {
        calls << QStringLiteral("node %1 %2").arg(line).arg(rect.left());
        t.View.Canvas()->fillRect(rect, Qt::green);
    };
    const QImage img = t.Render();
    EXPECT_EQ(calls, QStringList({"text N0", "node 0 18", "text N1", "node 1 18"}));
    EXPECT_EQ(PixelName(img, 100, 6), QColor(Qt::green).name());
    EXPECT_EQ(t.View.Canvas(), nullptr);
}

TEST(UniTreeView, BitmapIsRequestedWhenFirstDrawn)
{
    TView t;
    t.View.BeginUpdate();
    TNodePoint *n = t.Root().AddChild(QStringLiteral("pic"), false, true, false, RequestNodeBitmap, true);
    t.View.EndUpdate();
    int requests = 0;
    t.View.OnSetBitmap = [&](TCustomUniTreeView *, TNodePoint *node) {
        ++requests;
        QImage red(10, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        node->SetValues(nvBitmap, QString(), false, false, false, &red, false, 0, 0);
    };
    QImage img = t.Render();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(n->BitmapWidth, 10);
    // Stretched into the box from x 16 + 1, one pixel below the top to one above the bottom.
    EXPECT_EQ(PixelName(img, 16 + 1, 1), QColor(Qt::red).name());
    EXPECT_EQ(PixelName(img, 16 + 10, 11), QColor(Qt::red).name());
    EXPECT_NE(PixelName(img, 16 + 1, 0), QColor(Qt::red).name());
    t.Render();
    EXPECT_EQ(requests, 1);
}

TEST(UniTreeView, HorizontalScrollShiftsHitsAndPainting)
{
    TView t(10);
    t.View.BeginUpdate();
    TNodePoint *a = t.Root().AddChild(QStringLiteral("a"));
    a->AddChild(QStringLiteral("a1"));
    t.View.EndUpdate();
    t.View.SetHVisible(true);
    EXPECT_EQ(t.View.horizontalScrollBar()->maximum(), 500);
    EXPECT_EQ(t.View.horizontalScrollBar()->pageStep(), 50);
    // The bar takes its height off the page.
    EXPECT_EQ(t.View.PageLines(), (130 - t.View.horizontalScrollBar()->sizeHint().height()) / 13);
    t.View.show();
    t.View.horizontalScrollBar()->setValue(5);
    EXPECT_EQ(t.View.HScrollPos(), 5);
    // a's button box lies at x 2 .. 14 of the line, now at -3 .. 9 of the client area.
    QTest::mouseClick(t.View.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(12, 6));
    EXPECT_FALSE(a->Expanded);
    QTest::mouseClick(t.View.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    EXPECT_TRUE(a->Expanded);
    const QImage img = t.Render();
    EXPECT_EQ(PixelName(img, 8 - 5, 4), Sys(clWindow)); // the minus box's middle column, shifted left by 5
    EXPECT_EQ(PixelName(img, 8 - 5, 6), Sys(clWindowFrame)); // its bar
    t.View.SetHVisible(false);
    EXPECT_EQ(t.View.HScrollPos(), 0);
}

TEST(UniTreeView, FollowsMovedAndDeletedNodes)
{
    TView t;
    t.AddFlat(4);
    t.Click(1);
    TNodePoint *n1 = t.View.GetFocusedNode();
    // Moving the selected node: after the update its new line is the current one.
    EXPECT_TRUE(n1->Move(nmLast));
    EXPECT_EQ(t.Root().GetVisibleNode(3), n1);
    EXPECT_EQ(t.View.ItemIndex(), 3);
    EXPECT_TRUE(n1->Move(nmToIndex, 0));
    EXPECT_EQ(t.View.ItemIndex(), 0);
    EXPECT_FALSE(n1->Move(nmUp));
    // Deleting lines shrinks the list; the current line stays inside it.
    t.View.SetItemIndex(3);
    t.Root().GetVisibleNode(3)->Delete();
    EXPECT_EQ(t.View.Count(), 3);
    EXPECT_EQ(t.View.ItemIndex(), 2);
    t.Root().Clear();
    EXPECT_EQ(t.View.Count(), 0);
    EXPECT_EQ(t.View.ItemIndex(), -1);
    EXPECT_EQ(t.View.GetFocusedNode(), nullptr);
    EXPECT_EQ(t.Root().LastSelected, nullptr);
    QTest::keyClick(&t.View, Qt::Key_Down); // nothing to move to
    EXPECT_EQ(t.View.ItemIndex(), -1);
}
