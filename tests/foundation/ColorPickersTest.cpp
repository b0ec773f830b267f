#include "foundation/ButtonsEx.h"
#include "foundation/ColorForm.h"
#include "foundation/ColorItems.h"
#include "foundation/ColorTable.h"
#include "foundation/uSysColors.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A palette of count colours RGB(i, 0, 0).
void Fill(TColorItems &items, int count)
{
    items.BeginUpdate();
    for (int i = 0; i < count; ++i)
        items.AddRGB(quint8(i), 0, 0);
    items.EndUpdate();
}

QString Px(const QImage &img, int x, int y)
{
    return img.pixelColor(x, y).name();
}
} // namespace

TEST(ColorTableGeometry, RowsCellsAndHits)
{
    TColorTableGeometry g;
    g.Count = 11;
    g.ColCount = 4;
    EXPECT_EQ(g.Rows(), 3);
    EXPECT_EQ(g.RowOf(10), 3);
    EXPECT_EQ(g.RowOf(8), 3);
    EXPECT_EQ(g.ItemRect(11, 1), QRect()); // no twelfth cell in the short last row

    // The defaults: 160 x 163, 7 columns, 4 pixels apart, rows of 16.
    g = TColorTableGeometry();
    g.Count = 14;
    EXPECT_EQ(g.VisibleRows(), 9);      // (163 - 4) div 16
    EXPECT_EQ(g.VerticalMargin(), 11);  // (163 + 4 - 9 * 16) div 2
    EXPECT_FALSE(g.ScrollBarShown());
    EXPECT_DOUBLE_EQ(g.CellWidth(), 156.0 / 7);
    // Column 0, row 1: from 0 + 4 to round(22.29) = 22, from 11 to 16 + 11 - 4 = 23 (edges, last pixel inside
    // one less).
    EXPECT_EQ(g.CellRect(0, 1), QRect(QPoint(4, 11), QPoint(21, 22)));
    // Column 1: round(22.29) + 4 = 26 to round(44.57) = 45.
    EXPECT_EQ(g.CellRect(1, 2), QRect(QPoint(26, 27), QPoint(44, 38)));
    // Edges included, the gap between cells belongs to none.
    EXPECT_EQ(g.ItemAt(4, 11, 1), 0);
    EXPECT_EQ(g.ItemAt(22, 23, 1), 0);
    EXPECT_EQ(g.ItemAt(24, 15, 1), -1);
    EXPECT_EQ(g.ItemAt(30, 30, 1), 8);
    EXPECT_EQ(g.ItemAt(30, 50, 1), -1); // row 3 does not exist

    // A long palette: the scroll bar takes its width off the cells; the first row stops at the last page.
    g.Count = 100;
    g.ScrollBarWidth = 16;
    EXPECT_EQ(g.Rows(), 15);
    EXPECT_TRUE(g.ScrollBarShown());
    EXPECT_DOUBLE_EQ(g.CellWidth(), (160.0 - 16 - 4) / 7);
    EXPECT_EQ(g.MaxFirstRow(), 7);
    EXPECT_EQ(g.ClampFirstRow(50), 7);
    EXPECT_EQ(g.ClampFirstRow(-3), 1);
    EXPECT_EQ(g.ItemRect(6, 1).isNull(), false);
    EXPECT_EQ(g.ItemRect(6, 2), QRect());
}

TEST(ColorTableGeometry, KeyTargets)
{
    // 11 colours in 4 columns (rows 0..2, the last with 3 cells), 2 visible rows.
    struct Case {
        int key;
        bool ctrl;
        int from, expected;
    };
    const Case cases[] = {
        {Qt::Key_Left, false, 4, -1},  {Qt::Key_Left, false, 5, 4},      {Qt::Key_Right, false, 3, -1},
        {Qt::Key_Right, false, 10, -1}, {Qt::Key_Up, false, 2, -1},      {Qt::Key_Up, false, 6, 2},
        {Qt::Key_Down, false, 7, -1},  {Qt::Key_Down, false, 6, 10},     {Qt::Key_PageDown, false, 3, 7},
        {Qt::Key_PageDown, false, 1, 9}, {Qt::Key_PageUp, false, 9, 1},   {Qt::Key_PageDown, true, 0, 8},
        {Qt::Key_PageDown, true, 3, 7}, {Qt::Key_PageUp, true, 10, 2},   {Qt::Key_Home, false, 6, 4},
        {Qt::Key_End, false, 5, 7},    {Qt::Key_End, false, 8, 10},      {Qt::Key_Home, true, 9, 0},
        {Qt::Key_End, true, 1, 10},    {Qt::Key_Space, false, 1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColorTableKeyTarget(c.key, c.ctrl, c.from, 11, 4, 2), c.expected)
            << QKeySequence(c.key).toString().toStdString() << " ctrl " << c.ctrl << " from " << c.from;
}

TEST(ColorItems, EventsAndDuplicates)
{
    TColorItems items;
    QStringList events;
    items.OnAddItem = [&](TColorItems *, TColorItem *) { events << "add"; };
    items.OnDeleteItem = [&](TColorItems *, TColorItem *i) { events << QStringLiteral("delete %1").arg(i->Color()); };
    items.OnChangeItem = [&](TColorItems *, TColorItem *i) { events << QStringLiteral("change %1").arg(i->Color()); };
    items.OnChangeCount = [&](TColorItems *) { events << "count"; };
    TColorItem *red = items.AddRGB(255, 0, 0);
    EXPECT_EQ(red->Color(), clRed);
    EXPECT_EQ(red->Index(), 0);
    EXPECT_EQ(events, QStringList({"add", "count", "change 255"}));
    events.clear();
    red->SetCaption(QStringLiteral("Red"));
    red->SetCaption(QStringLiteral("Red"));
    EXPECT_EQ(events, QStringList({"change 255"}));

    // Accepting duplicates (the initial setting).
    TColorItem *second = items.AddColor(clRed);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(items.FindByColor(clRed), red);

    // Ignoring them: the changed item is deleted, its change is not reported.
    items.Duplicates = TDuplicates::dupIgnore;
    TColorItem *blue = items.AddRGB(0, 0, 255);
    ASSERT_NE(blue, nullptr);
    events.clear();
    blue->SetColor(clRed);
    EXPECT_EQ(events, QStringList({"delete 255", "count"}));
    EXPECT_EQ(items.Count(), 2);
    EXPECT_EQ(items.AddRGB(255, 0, 0), nullptr);
    EXPECT_EQ(items.Count(), 2);

    // Refusing them with an error: deleted, then the error.
    items.Duplicates = TDuplicates::dupError;
    TColorItem *green = items.AddColor(clLime);
    try {
        green->SetColor(clRed);
        ADD_FAILURE() << "no error";
    } catch (const EColorListError &e) {
        EXPECT_EQ(e.Message(), "Color list does not allow duplicates");
    }
    EXPECT_EQ(items.Count(), 2);
    EXPECT_THROW(items.AddColor(clRed), EColorListError);
    EXPECT_EQ(items.Count(), 2);
    EXPECT_THROW(items.GetItem(2), EListError);

    // Copies take colour and caption.
    TColorItems copy;
    copy.Assign(items);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.GetItem(0)->Caption(), "Red");
    events.clear();
    items.Clear();
    EXPECT_EQ(events, QStringList());
    EXPECT_EQ(items.Count(), 0);
}

TEST(ColorTable, SelectionFocusAndKeys)
{
    TColorTable table;
    Fill(*table.Items(), 11);
    table.SetColCount(4);
    table.resize(160, 2 * 16 + 4); // two visible rows
    QStringList events;
    table.OnChangeSelect = [&](QObject *, TColorItem *i) { events << QStringLiteral("select %1").arg(i ? i->Index() : -1); };
    table.OnChangeFocusedItem = [&](QObject *, TColorItem *i) {
        events << QStringLiteral("focus %1").arg(i ? i->Index() : -1);
    };
    EXPECT_EQ(table.Geometry().VisibleRows(), 2);

    // No cell to start from: the first visible one is focused (and, not flat, selected).
    QTest::keyClick(&table, Qt::Key_Right);
    EXPECT_EQ(events, QStringList({"focus 0", "select 0"}));
    events.clear();
    QTest::keyClick(&table, Qt::Key_Down);
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(table.SelectedItem()->Index(), 8);
    EXPECT_EQ(table.FirstRow(), 2); // Down scrolls by one row
    QTest::keyClick(&table, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(table.SelectedItem()->Index(), 0);
    EXPECT_EQ(table.FirstRow(), 1);
    QTest::keyClick(&table, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(table.SelectedItem()->Index(), 10);
    EXPECT_EQ(table.FirstRow(), 2);
    QTest::keyClick(&table, Qt::Key_Down); // outside the palette: stays
    EXPECT_EQ(table.FocusedItem()->Index(), 10);
    table.SetSelectedItem(table.SelectedItem()); // unchanged: no event
    events.clear();

    // Flat: keys move the focus only; Enter selects it.
    table.SetFlat(true);
    QTest::keyClick(&table, Qt::Key_Left);
    EXPECT_EQ(events, QStringList({"focus 9"}));
    QTest::keyClick(&table, Qt::Key_Return);
    EXPECT_EQ(table.SelectedItem()->Index(), 9);

    // Clicking a cell selects it.
    table.SetFirstRow(1);
    const QRect cell = table.ItemRect(table.Items()->GetItem(5));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(table.SelectedItem()->Index(), 5);
    EXPECT_EQ(table.ItemAt(cell.left(), cell.top()), table.Items()->GetItem(5));
}

TEST(ColorTable, DeleteKeyOnWritableTable)
{
    TColorTable table;
    Fill(*table.Items(), 3);
    QTest::keyClick(&table, Qt::Key_Delete); // read-only: nothing
    EXPECT_EQ(table.Items()->Count(), 3);
    table.ReadOnly = false;
    int counted = 0;
    table.OnChangeCountItems = [&](QObject *) { ++counted; };
    table.SetSelectedItem(table.Items()->GetItem(2));
    QTest::keyClick(&table, Qt::Key_Delete);
    ASSERT_EQ(table.Items()->Count(), 2);
    EXPECT_EQ(table.SelectedItem(), table.Items()->GetItem(1)); // the new last colour
    table.SetSelectedItem(table.Items()->GetItem(0));
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_EQ(table.SelectedItem(), table.Items()->GetItem(0)); // the successor
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_EQ(table.Items()->Count(), 0);
    EXPECT_EQ(table.SelectedItem(), nullptr); // the only colour: nothing selected
    EXPECT_EQ(counted, 3);
}

TEST(ColorTable, ScrollBarAndPainting)
{
    TColorTable table;
    Fill(*table.Items(), 14); // 2 rows of 7: all visible
    table.show();
    table.verticalScrollBar()->setValue(2);
    EXPECT_EQ(table.FirstRow(), 1);
    EXPECT_FALSE(table.verticalScrollBar()->isVisible());

    table.Items()->BeginUpdate();
    for (int i = 0; i < 100; ++i)
        table.Items()->AddColor(RGB(0, 200, 0));
    table.Items()->EndUpdate();
    EXPECT_TRUE(table.verticalScrollBar()->isVisible());
    table.verticalScrollBar()->setValue(3);
    EXPECT_EQ(table.FirstRow(), 3);
    table.ScrollIntoView(table.Items()->GetItem(113));
    EXPECT_EQ(table.FirstRow(), table.Geometry().MaxFirstRow());
    EXPECT_TRUE(table.IsItemVisible(table.Items()->GetItem(113)));

    // A plain cell is its colour with a dark outline; a selected one is shrunk by 2 inside a sunken edge.
    table.SetFirstRow(1);
    TColorItem *item = table.Items()->GetItem(1);
    item->SetColor(clBlue);
    QImage img(table.size(), QImage::Format_ARGB32);
    table.render(&img);
    const QRect r = table.ItemRect(item);
    EXPECT_EQ(Px(img, r.center().x(), r.center().y()), "#0000ff");
    EXPECT_EQ(Px(img, r.left(), r.center().y()), ColorToQColor(cl3DDkShadow).name());
    table.SetSelectedItem(item);
    table.render(&img);
    EXPECT_EQ(Px(img, r.left() + 1, r.center().y()), ColorToQColor(clBtnFace).name());
    EXPECT_EQ(Px(img, r.left() + 2, r.center().y()), ColorToQColor(cl3DDkShadow).name());
    EXPECT_EQ(Px(img, r.left() - 2, r.center().y()), ColorToQColor(clBtnShadow).name());
    EXPECT_EQ(Px(img, r.center().x(), r.center().y()), "#0000ff");

    // An owner-drawn table draws every visible cell through the handler.
    int cells = 0;
    table.OnDrawColorItem = [&](QPainter *canvas, const QRect &rect, bool selected, bool, int index) {
        ++cells;
        canvas->fillRect(rect, selected ? Qt::red : Qt::green);
        EXPECT_EQ(selected, index == 1);
    };
    table.render(&img);
    EXPECT_EQ(cells, 7 * table.Geometry().VisibleRows());
    EXPECT_EQ(Px(img, r.center().x(), r.center().y()), "#ff0000");
}

TEST(ColorDropDown, PositionAndSize)
{
    const QRect screen(0, 0, 800, 600);
    EXPECT_EQ(ColorDropDownPosition(QRect(100, 100, 40, 20), QSize(124, 200), screen), QPoint(100, 120));
    EXPECT_EQ(ColorDropDownPosition(QRect(750, 100, 40, 20), QSize(124, 200), screen), QPoint(676, 120));
    EXPECT_EQ(ColorDropDownPosition(QRect(100, 500, 40, 20), QSize(124, 200), screen), QPoint(100, 300));
}

TEST(ColorDropDown, OpensOnTheCurrentColourAndSetsTheChosenOne)
{
    TColorDownButton button;
    Fill(*button.Items(), 60); // 12 rows of 5, 8 shown
    button.SetColor(RGB(58, 0, 0));
    int changes = 0;
    button.OnChangeColor = [&](QObject *) { ++changes; };
    button.resize(60, 24);
    button.show();
    button.Click();
    QPointer<TFormColor> form = button.DropDownForm();
    ASSERT_TRUE(form);
    TColorTable *table = form->Table;
    EXPECT_EQ(table->ColCount(), 5);
    EXPECT_EQ(table->ItemHeight(), 20);
    EXPECT_EQ(table->height(), 8 * 20 + 4);
    EXPECT_EQ(form->height(), 8 * 20 + 4 + 4);
    EXPECT_EQ(form->width(), 124);
    EXPECT_EQ(form->btMore, nullptr);
    ASSERT_NE(table->SelectedItem(), nullptr);
    EXPECT_EQ(table->SelectedItem()->Index(), 58);
    EXPECT_TRUE(table->IsItemVisible(table->SelectedItem())); // the last row is shown
    EXPECT_EQ(changes, 0);

    // Choosing a cell sets the button's colour and closes the form, which frees itself.
    table->SetSelectedItem(table->Items()->GetItem(7));
    EXPECT_EQ(button.Color(), RGB(7, 0, 0));
    EXPECT_EQ(changes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());

    // A colour of no entry: nothing selected. With a handler, the more button closes the form and calls it.
    button.SetColor(clWhite);
    int more = 0;
    button.OnMoreColorsClick = [&](QObject *) { ++more; };
    button.Click();
    form = button.DropDownForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->Table->SelectedItem(), nullptr);
    ASSERT_NE(form->btMore, nullptr);
    EXPECT_EQ(form->btMore->text(), "&More...");
    EXPECT_EQ(form->height(), 8 * 20 + 4 + form->btMore->height() + 6);
    form->btMore->click();
    EXPECT_EQ(more, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(button.Color(), clWhite);

    // Without the list the click is a plain one.
    button.ShowColorList = false;
    int clicks = 0;
    button.OnClick = [&](QObject *) { ++clicks; };
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.DropDownForm(), nullptr);
}

TEST(ColorButtons, PaintTheColour)
{
    TColorButton button;
    button.resize(60, 24);
    button.SetColor(clRed);
    QImage img(button.size(), QImage::Format_ARGB32);
    button.render(&img);
    const QRect r = ColorButtonColorRect(button.size(), false);
    EXPECT_EQ(r, QRect(5, 5, 50, 14));
    EXPECT_EQ(Px(img, 30, 12), "#ff0000");
    EXPECT_EQ(Px(img, r.left(), 12), ColorToQColor(cl3DDkShadow).name());
    button.SetDrawBorder(false);
    button.render(&img);
    EXPECT_EQ(Px(img, r.left(), 12), "#ff0000");

    TColorDownButton down;
    down.resize(60, 24);
    down.SetColor(clBlue);
    down.render(&img);
    const QRect c = ColorButtonColorRect(down.size(), true);
    EXPECT_EQ(c, QRect(5, 5, 38, 14));
    EXPECT_EQ(Px(img, 20, 12), "#0000ff");
    const QRect arrow = ColorDownButtonArrow(down.size());
    EXPECT_EQ(arrow, QRect(46, 10, 7, 4));
    EXPECT_EQ(Px(img, arrow.left(), arrow.top()), ColorToQColor(clBtnText).name());
    EXPECT_EQ(Px(img, arrow.left() + 3, arrow.bottom()), ColorToQColor(clBtnText).name());
    EXPECT_NE(Px(img, arrow.left(), arrow.bottom()), ColorToQColor(clBtnText).name());
}
