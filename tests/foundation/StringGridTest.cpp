#include "foundation/GridsEx.h"
#include "foundation/uSysColors.h"
#include "platform/uClock.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A grid of 4 columns (1 fixed) and 6 rows (1 fixed), editable, shown and focused.
struct TGrid {
    TStringGridEx Grid;
    QStringList Events;

    TGrid()
    {
        Grid.SetColCount(4);
        Grid.SetRowCount(6);
        Grid.SetOptions(Grid.Options() | goEditing);
        Grid.resize(400, 300);
        Grid.show();
        QApplication::setActiveWindow(&Grid);
        Grid.setFocus();
    }

    TInplaceEditListEx *Editor() { return Grid.InplaceEditorEx(); }

    // Shows the editor on a cell.
    TInplaceEditListEx *Edit(int col, int row)
    {
        EXPECT_TRUE(Grid.FocusCell(col, row));
        Grid.ShowEditor();
        EXPECT_NE(Editor(), nullptr);
        EXPECT_TRUE(Editor() && Editor()->isVisible());
        return Editor();
    }
};
} // namespace

TEST(GridAxis, PlacesAndFindsCells)
{
    TGridAxis a;
    a.Extents = {20, 30, 30, 30, 30};
    a.FixedCount = 1;
    a.LineWidth = 1;
    EXPECT_EQ(a.FixedExtent(), 21);
    EXPECT_EQ(a.CellStart(0, 3), 0);
    EXPECT_EQ(a.CellStart(1, 3), -1); // scrolled away
    EXPECT_EQ(a.CellStart(3, 3), 21);
    EXPECT_EQ(a.CellStart(4, 3), 52);
    EXPECT_EQ(a.CellAt(10, 3, 100), 0);
    EXPECT_EQ(a.CellAt(20, 3, 100), -1); // the line
    EXPECT_EQ(a.CellAt(21, 3, 100), 3);
    EXPECT_EQ(a.CellAt(60, 1, 100), 2);
    EXPECT_EQ(a.CellAt(100, 1, 100), -1);
    EXPECT_EQ(a.LastFullyVisible(1, 100), 2); // 21 + 31 + 31 = 83; the next would end at 113
    EXPECT_EQ(a.MaxFirst(100), 3);            // cells 3 and 4 fill 21 + 62
    EXPECT_EQ(a.MaxFirst(1000), 1);
}

TEST(GridsExLayout, EditorPartsAndPickList)
{
    EXPECT_EQ(InplaceEditTextRect(QSize(100, 20), 16, true, false), QRect(2, 2, 80, 18));
    EXPECT_EQ(InplaceEditTextRect(QSize(100, 20), 16, false, false), QRect(2, 2, 96, 18));
    EXPECT_EQ(InplaceEditTextRect(QSize(100, 20), 16, true, true), QRect(18, 2, 80, 18));
    EXPECT_EQ(InplaceEditButtonRect(QSize(100, 20), 16, false), QRect(84, 0, 16, 20));
    // Dots of ButtonWidth / 8 pixels, two dot widths apart, around the middle; one pixel lower right when pressed.
    EXPECT_EQ(EllipsisButtonDots(QRect(84, 0, 16, 20), 16, false),
              QList<QRect>({QRect(87, 9, 2, 2), QRect(91, 9, 2, 2), QRect(95, 9, 2, 2)}));
    EXPECT_EQ(EllipsisButtonDots(QRect(0, 0, 7, 7), 7, true),
              QList<QRect>({QRect(1, 3, 1, 1), QRect(3, 3, 1, 1), QRect(5, 3, 1, 1)}));
    EXPECT_EQ(PickListHeight(11, 11), 125);
    const QRect screen(0, 0, 800, 600);
    EXPECT_EQ(PickListPosition(QRect(10, 100, 80, 20), QSize(80, 125), screen), QPoint(10, 120));
    EXPECT_EQ(PickListPosition(QRect(10, 500, 80, 20), QSize(80, 125), screen), QPoint(10, 375));
}

TEST(StringGridEx, EditingWritesTheCellAndEscapeRestoresIt)
{
    TGrid t;
    t.Grid.SetCells(1, 1, QStringLiteral("old"));
    t.Grid.OnSetEditText = [&](QObject *, int c, int r, const QString &v) {
        t.Events << QStringLiteral("%1,%2=%3").arg(c).arg(r).arg(v);
    };
    TInplaceEditListEx *e = t.Edit(1, 1);
    EXPECT_EQ(e->text(), "old");
    EXPECT_EQ(e->geometry(), t.Grid.CellRect(1, 1));
    QTest::keyClicks(e, QStringLiteral("ab"));
    EXPECT_EQ(t.Grid.Cells(1, 1), "ab");
    EXPECT_EQ(t.Events, QStringList({"1,1=a", "1,1=ab"}));
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_EQ(t.Grid.Cells(1, 1), "old");
    EXPECT_FALSE(e->isVisible());
    EXPECT_FALSE(t.Grid.EditorMode());

    // Typing on the grid starts editing with that character; Down moves on and hides the editor.
    QTest::keyClicks(&t.Grid, QStringLiteral("x"));
    ASSERT_TRUE(e->isVisible());
    EXPECT_EQ(t.Grid.Cells(1, 1), "x");
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_EQ(t.Grid.Row(), 2);
    EXPECT_FALSE(e->isVisible());
    // Enter toggles the editor.
    QTest::keyClick(&t.Grid, Qt::Key_Return);
    EXPECT_TRUE(e->isVisible());
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_FALSE(e->isVisible());
}

TEST(StringGridEx, FormDecidesSelectionAndEditor)
{
    TGrid t;
    t.Grid.OnSelectCell = [](QObject *, int c, int r, bool &can) { can = !(c == 2 && r == 2); };
    EXPECT_FALSE(t.Grid.FocusCell(2, 2));
    EXPECT_TRUE(t.Grid.FocusCell(3, 2));
    QTest::keyClick(&t.Grid, Qt::Key_Left); // onto (2, 2): refused
    EXPECT_EQ(t.Grid.Col(), 3);
    QTest::keyClick(&t.Grid, Qt::Key_Up);
    EXPECT_EQ(t.Grid.Row(), 1);

    bool allow = false;
    t.Grid.OnEditShow = [&](QObject *, bool &can) { can = can && allow; };
    t.Grid.ShowEditor();
    EXPECT_TRUE(t.Editor() == nullptr || !t.Editor()->isVisible());
    EXPECT_FALSE(t.Grid.EditorMode());
    allow = true;
    t.Grid.ShowEditor();
    EXPECT_TRUE(t.Editor()->isVisible());

    // Column widths and row heights report their changes.
    t.Grid.OnColWidthsChanged = [&](QObject *) { t.Events << "cols"; };
    t.Grid.OnRowHeightsChanged = [&](QObject *) { t.Events << "rows"; };
    t.Grid.SetColWidths(2, 100);
    t.Grid.SetColWidths(2, 100);
    t.Grid.SetRowHeights(1, 40);
    EXPECT_EQ(t.Events, QStringList({"cols", "rows"}));
    EXPECT_EQ(t.Editor()->geometry(), t.Grid.CellRect(3, 1)); // the editor follows its cell

    // SelectRow spans all columns of the row.
    t.Grid.SelectRow(4);
    EXPECT_EQ(t.Grid.Selection(), (TGridRect{0, 4, 3, 4}));
}

TEST(StringGridEx, EllipsisButton)
{
    TGrid t;
    t.Grid.OnGetEditStyle = [](QObject *, int c, int, int &style) { style = c == 2 ? esEllipsis : esSimple; };
    int clicks = 0;
    t.Grid.OnEditBtnClick = [&](QObject *sender) {
        EXPECT_EQ(sender, &t.Grid);
        ++clicks;
    };
    t.Grid.SetCells(2, 1, QStringLiteral("v"));
    TInplaceEditListEx *e = t.Edit(2, 1);
    EXPECT_EQ(e->EditStyle(), esEllipsis);
    EXPECT_EQ(e->ActiveList(), nullptr);

    // Ctrl+Enter clicks the button once and inserts nothing.
    QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(e->text(), "v");
    EXPECT_TRUE(e->isVisible());

    // A press and release on the button clicks it; a release away from it does not.
    const QPoint button = e->ButtonRect().center();
    QTest::mousePress(e, Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_TRUE(e->Pressed());
    QTest::mouseRelease(e, Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(e->Pressed());
    QTest::mousePress(e, Qt::LeftButton, Qt::NoModifier, button);
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), e->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(e, &move);
    EXPECT_FALSE(e->Pressed());
    QTest::mouseRelease(e, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(clicks, 2);
    // A double click in the text clicks the button too.
    QTest::mouseDClick(e, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(clicks, 3);

    // Painted: three black dots in the button.
    QImage img(e->size(), QImage::Format_ARGB32);
    e->render(&img);
    for (const QRect &dot : EllipsisButtonDots(e->ButtonRect(), e->ButtonWidth(), false))
        EXPECT_EQ(img.pixelColor(dot.topLeft()).name(), "#000000");
    EXPECT_EQ(img.pixelColor(e->ButtonRect().left() + 2, 2).name(), ColorToQColor(clBtnFace).name());

    // A simple cell has no button: Ctrl+Enter is no click.
    e = t.Edit(1, 1);
    EXPECT_EQ(e->EditStyle(), esSimple);
    QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 3);
}

TEST(StringGridEx, PickListDropsDownWithAllItems)
{
    TGrid t;
    t.Grid.OnGetEditStyle = [](QObject *, int, int, int &style) { style = esPickList; };
    int loads = 0;
    t.Grid.OnGetPickList = [&](int c, int r, QStringList &items) {
        ++loads;
        if (c == 3)
            return; // no items in column 3
        for (int i = 0; i < 11; ++i)
            items << QStringLiteral("item %1 (%2,%3)").arg(i).arg(c).arg(r);
    };
    t.Grid.SetCells(1, 1, QStringLiteral("item 4 (1,1)"));
    TInplaceEditListEx *e = t.Edit(1, 1);
    ASSERT_EQ(e->ActiveList(), e->PickList());
    EXPECT_FALSE(e->PickListLoaded());
    QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(e->ListVisible());
    TPopupListbox *list = e->PickList();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->count(), 11);
    EXPECT_EQ(list->height(), PickListHeight(11, list->ItemHeight())); // eleven rows high
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(10))));
    EXPECT_EQ(list->currentRow(), 4); // the item equal to the text
    EXPECT_EQ(list->geometry().top(), e->mapToGlobal(QPoint(0, 0)).y() + e->height());
    EXPECT_GE(list->width(), e->width());
    EXPECT_TRUE(e->hasFocus());

    // Keys reach the dropped list; Enter takes its item.
    QTest::keyClick(e, Qt::Key_Down);
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 6);
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(e->text(), "item 6 (1,1)");
    EXPECT_EQ(t.Grid.Cells(1, 1), "item 6 (1,1)");
    EXPECT_TRUE(e->isVisible()); // Enter closed only the list

    // Escape closes without taking; the list is loaded once per cell.
    QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, e->ButtonRect().center());
    ASSERT_TRUE(e->ListVisible());
    QTest::keyClick(e, Qt::Key_Up);
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(e->text(), "item 6 (1,1)");
    EXPECT_EQ(loads, 1);

    // Double clicks step through the items from the one shown (the last one wraps to the first).
    QTest::mouseDClick(e, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(e->text(), "item 7 (1,1)");
    EXPECT_EQ(t.Grid.Cells(1, 1), "item 7 (1,1)");
    EXPECT_EQ(e->selectedText(), e->text());
    for (int i = 0; i < 4; ++i)
        QTest::mouseDClick(e, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(e->text(), "item 0 (1,1)");

    // Another cell loads its own list; a cell without items shows none and double clicks do nothing.
    e = t.Edit(3, 2);
    t.Grid.SetCells(3, 2, QStringLiteral("keep"));
    QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_FALSE(e->PickList()->isVisible());
    QTest::mouseDClick(e, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(e->text(), "keep");
    EXPECT_EQ(t.Grid.Cells(3, 2), "keep");

    // Losing the focus closes a dropped list without taking its item.
    e = t.Edit(2, 2);
    QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(e->ListVisible());
    e->PickList()->setCurrentRow(3);
    int exits = 0;
    t.Grid.OnInplaceExit = [&](QObject *) { ++exits; };
    t.Grid.setFocus();
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(t.Grid.Cells(2, 2), "");
}

TEST(StringGridEx, PickListSearchesIncrementally)
{
    TGrid t;
    t.Grid.OnGetEditStyle = [](QObject *, int, int, int &style) { style = esPickList; };
    t.Grid.OnGetPickList = [](int, int, QStringList &items) {
        items << "Alpha" << "Beta" << "Bravo" << "Charlie" << "Brown";
    };
    TInplaceEditListEx *e = t.Edit(1, 1);
    SetTestClock(QDateTime(QDate(2024, 1, 1), QTime(12, 0)), 1000);
    QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
    TPopupListbox *list = e->PickList();
    ASSERT_TRUE(e->ListVisible());
    QTest::keyClicks(e, QStringLiteral("br"));
    EXPECT_EQ(list->SearchText(), "br");
    EXPECT_EQ(list->currentRow(), 2); // Bravo
    QTest::keyClicks(e, QStringLiteral("o"));
    EXPECT_EQ(list->currentRow(), 4); // Brown
    // 2.5 s later a key starts a new search.
    AdvanceTestClock(2500);
    QTest::keyClicks(e, QStringLiteral("c"));
    EXPECT_EQ(list->SearchText(), "c");
    EXPECT_EQ(list->currentRow(), 3);
    // Backspace clears it.
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(list->SearchText(), "");
    EXPECT_EQ(e->text(), ""); // the keys went to the list, not into the text
    ResetTestClock();
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(e->text(), "Charlie");
}

TEST(StringGridEx, FocusAndChangeEventsOfTheEditor)
{
    TGrid t;
    QStringList events;
    t.Grid.OnInplaceEnter = [&](QObject *) { events << "enter"; };
    t.Grid.OnInplaceExit = [&](QObject *) { events << "exit"; };
    int changes = 0;
    t.Grid.OnInplaceChange = [&](QObject *) { ++changes; };
    TInplaceEditListEx *e = t.Edit(1, 1);
    EXPECT_EQ(events, QStringList({"enter"}));
    QTest::keyClick(e, Qt::Key_A);
    QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(changes, 3); // a key and a press and a release
    t.Grid.HideEditor();
    EXPECT_EQ(events, QStringList({"enter", "exit"}));

    // The popup menu of the editor is forgotten when it is freed.
    auto *menu = new QMenu;
    t.Grid.SetInplacePopup(menu);
    delete menu;
    EXPECT_EQ(t.Grid.InplacePopup(), nullptr);

    // Scrolling the rows hides the editor.
    t.Grid.SetRowCount(40);
    e = t.Edit(1, 1);
    t.Grid.verticalScrollBar()->setValue(5);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(t.Grid.TopRow(), 5);
}

TEST(StringGrid, ScrollsAndPaintsCells)
{
    TStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(50);
    grid.SetDefaultRowHeight(20);
    grid.resize(300, 200);
    grid.SetCells(1, 1, QStringLiteral("one"));
    // Rows of 20 + 1: the fixed row and 8 full rows below it.
    EXPECT_EQ(grid.VisibleRowCount(), 8);
    EXPECT_TRUE(grid.FocusCell(1, 20));
    EXPECT_EQ(grid.TopRow(), 13); // row 20 the last fully visible one
    EXPECT_TRUE(grid.FocusCell(1, 2));
    EXPECT_EQ(grid.TopRow(), 2);
    EXPECT_FALSE(grid.FocusCell(0, 2)); // fixed
    int c = -1;
    int r = -1;
    ASSERT_TRUE(grid.MouseToCell(70, 30, c, r));
    EXPECT_EQ(c, 1);
    EXPECT_EQ(r, 2); // below the fixed row (20 + 1) comes the top row 2
    grid.SetTopRow(1);

    // Owner drawing after the default drawing; the fixed cells in the fixed colour.
    QStringList drawn;
    grid.OnDrawCell = [&](QObject *, int col, int row, const QRect &rect, int state) {
        if (row == 1)
            drawn << QStringLiteral("%1 %2").arg(col).arg(state);
        if (col == 2 && row == 1)
            grid.Canvas()->fillRect(rect, Qt::green);
    };
    QImage img(grid.size(), QImage::Format_ARGB32);
    grid.render(&img);
    EXPECT_EQ(drawn, QStringList({"0 4", "1 0", "2 0"}));
    const QPoint origin = grid.viewport()->mapTo(&grid, QPoint(0, 0));
    const QRect fixed = grid.CellRect(0, 3).translated(origin);
    EXPECT_EQ(img.pixelColor(fixed.center()).name(), ColorToQColor(clBtnFace).name());
    const QRect green = grid.CellRect(2, 1).translated(origin);
    EXPECT_EQ(img.pixelColor(green.center()).name(), "#00ff00");
    const QRect plain = grid.CellRect(2, 4).translated(origin);
    EXPECT_EQ(img.pixelColor(plain.center()).name(), ColorToQColor(clWindow).name());
}

TEST(StringGrid, SizingWithTheMouseAndTabs)
{
    TGrid t;
    t.Grid.SetOptions(t.Grid.Options() | goColSizing | goTabs);
    int changed = 0;
    t.Grid.OnColWidthsChanged = [&](QObject *) { ++changed; };
    // The right edge of column 1 in the fixed row: 64 + 1 + 64.
    const QPoint border(64 + 1 + 64, 10);
    QTest::mousePress(t.Grid.viewport(), Qt::LeftButton, Qt::NoModifier, border);
    QMouseEvent move(QEvent::MouseMove, QPointF(border + QPoint(20, 0)),
                     t.Grid.viewport()->mapToGlobal(QPointF(border + QPoint(20, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(t.Grid.viewport(), &move);
    QTest::mouseRelease(t.Grid.viewport(), Qt::LeftButton, Qt::NoModifier, border + QPoint(20, 0));
    EXPECT_EQ(t.Grid.ColWidths(1), 84);
    EXPECT_GE(changed, 1);
    EXPECT_EQ(t.Grid.Col(), 1); // sizing selects nothing

    // Tab walks the cells row by row and wraps.
    t.Grid.FocusCell(3, 1);
    QTest::keyClick(&t.Grid, Qt::Key_Tab);
    EXPECT_EQ(t.Grid.Col(), 1);
    EXPECT_EQ(t.Grid.Row(), 2);
    QTest::keyClick(&t.Grid, Qt::Key_Backtab);
    EXPECT_EQ(t.Grid.Col(), 3);
    EXPECT_EQ(t.Grid.Row(), 1);
    // Shift+arrows extend the selection.
    QTest::keyClick(&t.Grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&t.Grid, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(t.Grid.Selection(), (TGridRect{2, 1, 3, 2}));
}
