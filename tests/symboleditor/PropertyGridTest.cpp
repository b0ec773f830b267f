/*
 * Checks the property grid in three layers: the pixel and row arithmetic of TPropGridMetrics, the
 * row list TPropertyList, and the live TPropertyEditor driven by simulated keys, clicks and wheel
 * events. Most widget cases build a TGrid, which shows a grid of fixed size and records its
 * events, and call Fill, whose six rows give the indices used afterwards. An edit runs along one
 * path: SelectItem opens the shared editor on a row, input changes only the editor, and EndEdit or
 * a key offers the result to OnValueChange before the row takes it. Expected pixels rest on a
 * 16-pixel gutter and 20-pixel rows.
 */
#include "symboleditor/shapeeditor/uPropEditor.h"

#include "foundation/uStringList.h"
#include "platform/uTypes.h"
#include "support/ModalScript.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// The split ratio is not set here, so the expected divider positions rely on its default of one
// half. A FirstRow of -1 together with a Count of 0 describes an empty grid.
TPropGridMetrics MakeMetrics(int W, int H, int Count, int FirstRow, int ScrollBar = 0)
{
    TPropGridMetrics m;
    m.Width = W;
    m.Height = H;
    m.Count = Count;
    m.FirstRow = FirstRow;
    m.ScrollBarWidth = ScrollBar;
    return m;
}

// A value-change event as the grid offered it.
struct TChange {
    int Index;
    QString OldText;
    // Copied before Rewrite runs, so it holds what the user entered and not what the handler made
    // of it.
    QString NewText;
};

// A grid of 216 x 200 (ten rows of 20 fit), shown and active, recording its events.
struct TGrid {
    TPropertyEditor Grid;
    std::vector<TChange> Changes;
    // Row indices passed to OnButtonClick, in order of arrival.
    std::vector<int> Buttons;
    // While set, an offered change is still recorded but then turned down through Accept.
    bool Refuse = false;
    // Runs inside the event and may alter NewText in place; left empty, the text stays as typed.
    std::function<void(int Index, QString &NewText)> Rewrite;

    TGrid()
    {
        Grid.resize(216, 200);
        // Both handlers capture this, so the struct must stay at its address while the grid can
        // raise events. A case that assigns its own OnValueChange replaces this recorder, and
        // Changes then stays empty.
        Grid.OnValueChange
            = [this](QObject *Sender, int Index, const QString &OldText, QString &NewText, bool &Accept) {
                  EXPECT_EQ(Sender, &Grid);
                  Changes.push_back({Index, OldText, NewText});
                  if (Rewrite) Rewrite(Index, NewText);
                  // Accept is only ever cleared here. Left untouched it counts as consent, so an
                  // ordinary commit goes through.
                  if (Refuse) Accept = false;
              };
        Grid.OnButtonClick = [this](QObject *, int Index) { Buttons.push_back(Index); };
        // The window has to be shown and active before a focus request takes effect; the refusal
        // case later checks that the edit really has the focus.
        Grid.show();
        QApplication::setActiveWindow(&Grid);
        Grid.setFocus();
    }

    // Rows: 0 header, 1 "Name" = "Red", 2 "Width" = "1.5" (button), 3 choice "Kind" (b of a/b/c),
    // 4 read-only "Picture" with a button, 5 "Last" = "z".
    void Fill()
    {
        // Clear and the additions are bracketed as one update. Clear also ends an open edit, so
        // Fill can be called again at any time, even from inside an event, and starts from an
        // empty list.
        Grid.BeginUpdate();
        Grid.Clear();
        TPropertyList &rows = Grid.Items();
        rows.AddHeader(QStringLiteral("General"));
        rows.AddValueItem(QStringLiteral("Name"), QStringLiteral("Red"), false, false, 0, -1);
        rows.AddValueItem(QStringLiteral("Width"), QStringLiteral("1.5"), true, false, 0, -1);
        rows.AddListItem(QStringLiteral("Kind"), QStringLiteral("a\r\nb\r\nc"), 1, false, false, 0, -1);
        rows.AddValueItem(QStringLiteral("Picture"), QStringLiteral("<PNG>"), true, true, 0, -1);
        rows.AddValueItem(QStringLiteral("Last"), QStringLiteral("z"), false, false, 0, -1);
        Grid.EndUpdate();
    }

    // One editor widget serves all rows and holds both a line edit and a combo box. Its Style
    // tells which of the two the open row uses.
    QLineEdit *Edit() { return Grid.Editor()->Edit(); }
    QComboBox *Combo() { return Grid.Editor()->Combo(); }
    void Key(int key)
    {
        // The key must reach the control that is in use, since the other one belongs to a
        // different kind of row. The cast gives both branches of the conditional a common pointer
        // type.
        QTest::keyClick(Grid.Editor()->Style() == csSimple ? (QWidget *)Edit() : Combo(), Qt::Key(key));
    }
    void Type(const QString &text)
    {
        // Selecting everything first makes the typed keys replace the old text. The keys arrive
        // one by one as key events, and they go to the line edit, so this suits text rows only.
        Edit()->selectAll();
        QTest::keyClicks(Edit(), text);
    }
    // A click into the caption column of the row on screen line Line.
    void ClickLine(int Line) { QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, QPoint(40, Line * 20 + 10)); }
    // Reads the row and not the editor, so text that is typed but not yet committed does not show
    // here.
    QString Value(int Index) { return Grid.Items().GetItem(Index)->GetValueText(); }
    QImage Picture()
    {
        // A new QImage has undefined pixels and only the viewport is drawn into it, so probe
        // points must lie inside the viewport. Its origin is the image's origin, which lets the
        // cases use grid coordinates.
        QImage image(Grid.size(), QImage::Format_RGB32);
        Grid.viewport()->render(&image);
        return image;
    }
};

TColor Pixel(const QImage &Image, int X, int Y)
{
    // Converted to TColor so that a probe can be compared directly with the RGB values given to
    // the colour setters.
    return QColorToColor(QColor(Image.pixel(X, Y)));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Geometry

TEST(PropGridMetrics, ColumnsAndRows)
{
    // Three rows fit into the five visible lines, so the 17-pixel scroll bar takes no room yet and
    // the value column gets 216 - 100 = 116 pixels.
    TPropGridMetrics m = MakeMetrics(216, 100, 3, 0, 17);
    EXPECT_EQ(m.VisibleRowCount(), 5);
    EXPECT_EQ(m.DividerX(), 100); // (216 - 16) / 2 from the control's left edge
    EXPECT_EQ(m.ValueWidth(), 116);
    m.Count = 6;
    EXPECT_EQ(m.ValueWidth(), 99); // the scroll bar is taken off
    // Each indent level adds 16 pixels after the gutter: 16 + 2 * 16 = 48.
    EXPECT_EQ(m.CaptionX(2), 48);

    // Halves go to the even neighbour.
    EXPECT_EQ(MakeMetrics(117, 100, 0, -1).DividerX(), 50);
    // Here (119 - 16) / 2 is 51.5 and goes up to 52, while the width of 117 gave 50.5 and went
    // down to 50.
    EXPECT_EQ(MakeMetrics(119, 100, 0, -1).DividerX(), 52);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(-2.6), -3);

    struct {
        int Delta, Rows;
    } wheel[] = {{120, -1}, {-240, 2}, {60, 0}, {180, -2}, {-300, 2}, {0, 0}};
    // One notch is 120 units, and a positive delta moves towards the first row. Part notches round
    // to even as well: 180 is 1.5 notches and gives two rows, 300 is 2.5 and also gives two, 60 is
    // 0.5 and gives none.
    for (const auto &w : wheel)
        EXPECT_EQ(PropGridWheelRows(w.Delta), w.Rows) << w.Delta;
}

TEST(PropGridMetrics, RowAtAndVisibility)
{
    EXPECT_EQ(MakeMetrics(200, 100, 0, -1).RowAt(0), -1); // an empty grid has no rows anywhere
    EXPECT_EQ(MakeMetrics(200, 100, 0, -1).RowAt(50), -1);
    // Five lines starting at row 3 show rows 3 to 7. Y = 100 lies just past the fifth line and
    // yields -1, while Y = -5, slightly above the top, still counts as the first visible row.
    const TPropGridMetrics m = MakeMetrics(200, 100, 8, 3);
    struct {
        int Y, Row;
    } cases[] = {{0, 3}, {19, 3}, {20, 4}, {99, 7}, {100, -1}, {-5, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(m.RowAt(c.Y), c.Row) << c.Y;
    EXPECT_FALSE(m.IsRowVisible(2));
    EXPECT_TRUE(m.IsRowVisible(3));
    EXPECT_TRUE(m.IsRowVisible(7));
    EXPECT_FALSE(m.IsRowVisible(8));
    EXPECT_FALSE(m.IsRowVisible(-1));
}

TEST(PropGridMetrics, FirstRowAfterScrollingResizingAndMakingVisible)
{
    // The last five of 30 rows shown; the grid grows to 300: the last row stands at the bottom.
    EXPECT_EQ(MakeMetrics(200, 300, 30, 25).FirstRowAfterResize(), 15);
    // Without rows the result is -1, whatever the first row was before.
    EXPECT_EQ(MakeMetrics(200, 300, 0, 4).FirstRowAfterResize(), -1);
    EXPECT_EQ(MakeMetrics(200, 300, 15, 4).FirstRowAfterResize(), 0); // all fit
    EXPECT_EQ(MakeMetrics(200, 110, 30, 25).FirstRowAfterResize(), 25); // half a row more: no move
    // Rows 3 to 7 of 30 leave no gap at the bottom, so the first row has no reason to move.
    EXPECT_EQ(MakeMetrics(200, 100, 30, 3).FirstRowAfterResize(), 3);

    // Five visible rows out of 30 leave 30 - 5 = 25 as the highest first row. Scrolling further
    // would show blank lines below the last row.
    const TPropGridMetrics m = MakeMetrics(200, 100, 30, 10);
    EXPECT_EQ(m.ScrollMax(), 25);
    EXPECT_EQ(m.ClampFirstRow(40), 25);
    EXPECT_EQ(m.ClampFirstRow(-3), 0);
    EXPECT_EQ(MakeMetrics(200, 100, 3, 0).ClampFirstRow(2), 0);
    EXPECT_EQ(m.FirstRowShowing(12), 10); // visible: unchanged
    EXPECT_EQ(m.FirstRowShowing(4), 4); // above: at the top
    // Row 20 becomes the last of five visible rows, so the first one is 20 - 5 + 1 = 16.
    EXPECT_EQ(m.FirstRowShowing(20), 16); // below: at the bottom
    EXPECT_EQ(m.FirstRowShowing(30), 10); // no such row
}

TEST(PropGridMetrics, PaintedRowsEditorAndDivider)
{
    EXPECT_EQ(MakeMetrics(200, 110, 30, 0).PaintedRowCount(), 5); // no partial last row
    EXPECT_EQ(MakeMetrics(200, 10, 30, 0).PaintedRowCount(), 1); // the first row always
    EXPECT_EQ(MakeMetrics(200, 110, 3, 1).PaintedRowCount(), 2);
    EXPECT_EQ(MakeMetrics(200, 110, 3, 3).PaintedRowCount(), 0); // first row beyond the rows
    EXPECT_EQ(MakeMetrics(200, 110, 0, -1).PaintedRowCount(), 0);

    // Row 4 is two lines below first row 2, hence y = 40. The editor starts two pixels right of
    // the divider at 100. Eight rows need the scroll bar, so the value column is 116 - 17 = 99
    // wide and the editor 97. A button takes 20 of these, which leaves 77 and puts the button at
    // 102 + 77 = 179.
    const TPropGridMetrics m = MakeMetrics(216, 100, 8, 2, 17);
    EXPECT_EQ(m.EditorRect(4, false), QRect(102, 40, 97, 20));
    EXPECT_EQ(m.EditorRect(4, true), QRect(102, 40, 77, 20));
    EXPECT_EQ(m.ButtonRect(4), QRect(179, 40, 20, 20));
    EXPECT_EQ(m.EditorRect(0, false).top(), -40); // follows its row out of view

    EXPECT_TRUE(m.NearDivider(99));
    EXPECT_TRUE(m.NearDivider(101));
    EXPECT_FALSE(m.NearDivider(102));
    // SplitRatioFor writes the ratio only when it accepts a position. For a width of 216 that
    // means 37 to 179, divided by the 200 pixels right of the gutter. The last check shows that
    // the refused 180 left the value of 179 in place.
    double ratio = 0.5;
    EXPECT_FALSE(m.SplitRatioFor(36, ratio)); // 20 pixels plus the gutter from the gutter
    EXPECT_TRUE(m.SplitRatioFor(37, ratio));
    EXPECT_DOUBLE_EQ(ratio, 37.0 / 200);
    EXPECT_TRUE(m.SplitRatioFor(179, ratio));
    EXPECT_FALSE(m.SplitRatioFor(180, ratio)); // the same from the right edge
    EXPECT_DOUBLE_EQ(ratio, 179.0 / 200);
}

TEST(PropGridMetrics, RowLayout)
{
    const TPropGridMetrics m = MakeMetrics(216, 100, 8, 0);
    // Neighbouring rows share one pixel line: BottomLine of this row at y = 60 is also the top
    // line of the next one. The cells therefore begin at 41, one pixel below Top, and the indent
    // fill is 21 high so that it covers both lines.
    const TPropRowPaint r = m.RowPaint(2, 1, false, QSize(16, 15));
    EXPECT_EQ(r.Top, 40);
    EXPECT_EQ(r.Bottom, 60);
    EXPECT_EQ(r.CaptionX, 32);
    EXPECT_EQ(r.IndentFill, QRect(15, 40, 17, 21));
    EXPECT_EQ(r.CaptionCell, QRect(32, 41, 68, 19));
    EXPECT_EQ(r.ValueCell, QRect(100, 41, 116, 19));
    EXPECT_EQ(r.ImageAt, QPoint(104, 43)); // 41 + (20 - 15) div 2
    // Four pixels are kept on each side of the image: it starts at 100 + 4, and the text follows
    // at 104 + 16 + 4 = 124.
    EXPECT_EQ(r.ValueText.left(), 124);
    EXPECT_EQ(r.DividerLine, QRect(100, 40, 1, 20));
    EXPECT_EQ(r.BottomLine, QRect(16, 60, 200, 1));
    EXPECT_EQ(r.SelectedTop, QRect(32, 40, 184, 1));
    EXPECT_EQ(r.MarkerRect, QRect(16, 41, 14, 19));

    const TPropRowPaint plain = m.RowPaint(0, 0, false, QSize());
    // With no indent there is nothing to fill, and with no image the text moves up to the image's
    // place at 104.
    EXPECT_TRUE(plain.IndentFill.isNull());
    EXPECT_EQ(plain.ValueText.left(), 104);
    const TPropRowPaint header = m.RowPaint(0, 0, true, QSize());
    // A header has no value column, so its caption cell runs from the gutter to the right edge and
    // covers the row from its very top.
    EXPECT_EQ(header.CaptionCell, QRect(16, 0, 200, 20));
    EXPECT_EQ(header.CaptionText.left(), 20);
    EXPECT_TRUE(header.ValueCell.isNull());
}

// ---------------------------------------------------------------------------------------------------------------
// Rows

TEST(PropertyList, AddsRowsAndOwnsThem)
{
    EXPECT_EQ(SplitChoices(QString()), QStringList());
    // A carriage return with a line feed is one break, and either character alone is a break too.
    // A final break adds no empty choice, but a blank line in the middle stays a choice of its
    // own; dropping it would shift the index of the ones after it.
    EXPECT_EQ(SplitChoices(QStringLiteral("a\r\nb\nc\rd")), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(SplitChoices(QStringLiteral("a\r\nb\r\n")), QStringList({"a", "b"}));
    EXPECT_EQ(SplitChoices(QStringLiteral("a\r\n\r\nb")), QStringList({"a", "", "b"}));

    TPropertyList rows;
    std::vector<int> added;
    // The handler runs when the row is already in the list, so GetItem can find it under the index
    // it is given.
    rows.OnAdd = [&](TPropertyItem *Item, int Index) {
        EXPECT_EQ(rows.GetItem(Index), Item);
        added.push_back(Index);
    };
    EXPECT_EQ(rows.AddHeader(QStringLiteral("H")), 0);
    // The two flags are the button and the read-only state, then come indent and image index.
    // CaseSensitive is not passed and starts out true.
    EXPECT_EQ(rows.AddValueItem(QStringLiteral("V"), QStringLiteral("x"), true, true, 2, 5), 1);
    EXPECT_EQ(rows.AddListItem(QStringLiteral("L"), QStringLiteral("a\r\nb"), 1, false, false, 0, -1), 2);
    EXPECT_EQ(added, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(rows.GetItem(0)->Kind, pkHeader);
    EXPECT_EQ(rows.GetItem(0)->GetValueText(), QString());
    TPropertyValueItem *v = rows.GetValueItem(1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Owner, &rows);
    EXPECT_TRUE(v->HasButton && v->ReadOnly && v->CaseSensitive);
    EXPECT_EQ(v->Indent, 2);
    EXPECT_EQ(v->ImageIndex, 5);
    // The typed getters answer null for a row of another kind, here a choice row, whereas an index
    // outside the list throws from GetItem.
    EXPECT_EQ(rows.GetValueItem(2), nullptr);
    TPropertyListItem *l = rows.GetListItem(2);
    EXPECT_EQ(l->GetValueText(), QStringLiteral("b"));
    for (int index : {-1, 2, 7}) {
        l->ItemIndex = index;
        EXPECT_EQ(l->GetValueText(), QString()) << index; // outside the choices: empty
    }
    l->ItemIndex = 0;
    EXPECT_EQ(l->GetValueText(), QStringLiteral("a"));

    int changes = 0;
    v->OnChange = [&](TPropertyItem *Sender) {
        EXPECT_EQ(Sender, v);
        ++changes;
    };
    // SetValue stores the text first and notifies once.
    v->SetValue(QStringLiteral("y"));
    EXPECT_EQ(v->Value, QStringLiteral("y"));
    EXPECT_EQ(changes, 1);

    EXPECT_THROW(rows.GetItem(3), EListError);
    EXPECT_THROW(rows.GetItem(-1), EListError);
    // Generation changes when rows are removed, so code that remembers a row index can tell that
    // the index may now mean another row. Here Delete moves rows 1 and 2 down to 0 and 1.
    const quint64 generation = rows.Generation();
    rows.Delete(0);
    EXPECT_EQ(rows.Count(), 2);
    EXPECT_NE(rows.Generation(), generation);
    rows.Clear();
    EXPECT_EQ(rows.Count(), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// The grid

TEST(PropertyGrid, StartsEmptyAndPaintsOnlyTheFrame)
{
    TGrid g;
    // Three indices are kept apart: the first visible row, the selected row and the row being
    // edited. The last two differ on a header, which can be selected but never edited.
    EXPECT_EQ(g.Grid.FirstRow(), -1);
    EXPECT_EQ(g.Grid.ItemIndex(), -1);
    EXPECT_EQ(g.Grid.EditIndex(), -1);
    EXPECT_FALSE(g.Grid.Editor()->isVisible());
    EXPECT_FALSE(g.Grid.Button()->isVisible());
    EXPECT_EQ(g.Grid.Editor()->objectName(), QStringLiteral("Editor"));
    EXPECT_EQ(g.Grid.Button()->text(), QStringLiteral("..."));
    EXPECT_EQ(g.Grid.GutterColor(), RGB(255, 251, 240));
    for (int y : {0, 50, 199})
        EXPECT_EQ(g.Grid.RowAt(y), -1);

    g.Grid.SetCaptionColor(RGB(250, 250, 250));
    g.Grid.SetDividerColor(RGB(0, 0, 200));
    const QImage image = g.Picture();
    EXPECT_EQ(Pixel(image, 5, 100), RGB(255, 251, 240)); // gutter
    EXPECT_EQ(Pixel(image, 15, 100), RGB(0, 0, 200)); // gutter border
    EXPECT_EQ(Pixel(image, 150, 10), RGB(250, 250, 250));
    EXPECT_EQ(Pixel(image, 100, 10), RGB(250, 250, 250)); // no divider without rows
}

TEST(PropertyGrid, PaintsRowsSelectionImagesAndNoPartialRow)
{
    TGrid g;
    g.Grid.SetCaptionColor(RGB(250, 250, 250));
    g.Grid.SetValueColor(RGB(240, 255, 240));
    g.Grid.SetHeaderColor(RGB(200, 200, 255));
    g.Grid.SetSelectedColor(RGB(255, 200, 200));
    g.Grid.SetLineColor(RGB(10, 10, 10));
    g.Grid.SetDividerColor(RGB(0, 0, 200));
    g.Grid.resize(216, 110); // five whole rows and half of a sixth
    g.Grid.BeginUpdate();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    EXPECT_EQ(g.Grid.Images().Add(red), 0);
    TPropertyList &rows = g.Grid.Items();
    rows.AddHeader(QStringLiteral("Header"));
    rows.AddValueItem(QStringLiteral("A"), QString(), false, false, 0, 0); // image 0
    rows.AddValueItem(QStringLiteral("B"), QString(), false, false, 0, 1); // image index = image count
    for (int i = 0; i < 5; ++i)
        rows.AddValueItem(QStringLiteral("R"), QString(), false, false, 0, -1);
    g.Grid.EndUpdate();
    g.Grid.SetItemIndex(2);

    const QImage image = g.Picture();
    EXPECT_EQ(Pixel(image, 150, 10), RGB(200, 200, 255)); // header over both columns
    EXPECT_EQ(Pixel(image, 100, 10), RGB(200, 200, 255));
    EXPECT_EQ(Pixel(image, 50, 30), RGB(250, 250, 250)); // caption of row 1
    EXPECT_EQ(Pixel(image, 100, 30), RGB(0, 0, 200)); // divider
    // Row 1 starts at y = 20, so the 16-pixel image covers x from 104 to 119 and y from 23 to 38,
    // and this probe falls inside it.
    EXPECT_EQ(Pixel(image, 106, 30), QColorToColor(Qt::red)); // image of row 1
    EXPECT_EQ(Pixel(image, 106, 50), RGB(240, 255, 240)); // row 2: no image
    EXPECT_EQ(Pixel(image, 50, 50), RGB(255, 200, 200)); // selected caption
    // The selected row 2 colours both lines it shares with its neighbours, at y = 40 and y = 60.
    // The line at 80 lies between two unselected rows and keeps the line colour.
    EXPECT_EQ(Pixel(image, 50, 40), RGB(255, 200, 200)); // its frame lines
    EXPECT_EQ(Pixel(image, 50, 60), RGB(255, 200, 200));
    EXPECT_EQ(Pixel(image, 50, 80), RGB(10, 10, 10)); // line under an unselected row
    EXPECT_EQ(Pixel(image, 150, 105), RGB(250, 250, 250)); // the half row is not painted
}

TEST(PropertyGrid, ResizeKeepsTheLastRowAtTheBottom)
{
    TGrid g;
    g.Grid.resize(216, 100);
    g.Grid.BeginUpdate();
    for (int i = 0; i < 30; ++i)
        g.Grid.Items().AddValueItem(QString::number(i), QString::number(i), false, false, 0, -1);
    g.Grid.EndUpdate();
    EXPECT_EQ(g.Grid.FirstRow(), 0);
    EXPECT_EQ(g.Grid.verticalScrollBar()->maximum(), 25);
    // A step far past the end stops at 30 - 5 = 25, and the scroll bar has to follow, because it
    // and FirstRow describe the same position.
    g.Grid.ScrollBy(100);
    EXPECT_EQ(g.Grid.FirstRow(), 25);
    EXPECT_EQ(g.Grid.verticalScrollBar()->value(), 25);

    // Now 15 rows fit. Staying at first row 25 would show only five rows and ten blank lines, so
    // the first row goes back to 30 - 15 = 15.
    g.Grid.resize(216, 300);
    EXPECT_EQ(g.Grid.FirstRow(), 15);
    EXPECT_EQ(g.Grid.verticalScrollBar()->maximum(), 15);
    g.Grid.resize(216, 700); // all fit
    EXPECT_EQ(g.Grid.FirstRow(), 0);
    g.Grid.Clear();
    g.Grid.resize(216, 200);
    EXPECT_EQ(g.Grid.FirstRow(), -1);
}

TEST(PropertyGrid, ScrollBarWheelAndMakeVisibleMoveTheEditorWithItsRow)
{
    TGrid g;
    g.Grid.resize(216, 100);
    g.Grid.BeginUpdate();
    for (int i = 0; i < 12; ++i)
        g.Grid.Items().AddValueItem(QString::number(i), QString::number(i), false, false, 0, -1);
    g.Grid.EndUpdate();
    g.Grid.SelectItem(3);
    EXPECT_EQ(g.Grid.Editor()->y(), 60);

    g.Grid.verticalScrollBar()->setValue(2);
    EXPECT_EQ(g.Grid.FirstRow(), 2);
    EXPECT_EQ(g.Grid.Editor()->y(), 20);

    // A vertical angle delta of -240 is two notches down, which takes the first row from 2 to 4.
    QWheelEvent down(QPointF(50, 50), g.Grid.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.Grid.viewport(), &down);
    EXPECT_EQ(g.Grid.FirstRow(), 4);
    // Row 3 is now one line above the view, and the editor follows it: (3 - 4) * 20 = -20.
    EXPECT_EQ(g.Grid.Editor()->y(), -20);

    // Over the editor the wheel scrolls too, and never changes a choice.
    g.Grid.Items().AddListItem(QStringLiteral("k"), QStringLiteral("a\nb\nc"), 1, false, false, 0, -1);
    // Row 3 is still open at this point, so its edit is ended before the new row 12 is opened.
    g.Grid.EndEdit(true);
    g.Grid.SelectItem(12);
    // Row 12 is below the view and becomes its last row: 12 - 5 + 1 = 8.
    g.Grid.MakeVisible(12);
    EXPECT_EQ(g.Grid.FirstRow(), 8);
    QWheelEvent up(QPointF(5, 5), g.Grid.Editor()->Combo()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A QComboBox steps its own choice on a wheel event, so the grid has to take the event before
    // the combo box acts on it. The index checked below must still be 1.
    QApplication::sendEvent(g.Grid.Editor()->Combo(), &up);
    EXPECT_EQ(g.Grid.FirstRow(), 7);
    EXPECT_EQ(g.Grid.Editor()->ItemIndex(), 1);

    g.Grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); // a page: the visible rows
    EXPECT_EQ(g.Grid.FirstRow(), 2);
    g.Grid.MakeVisible(1);
    EXPECT_EQ(g.Grid.FirstRow(), 1);
    g.Grid.ScrollBy(-10);
    EXPECT_EQ(g.Grid.FirstRow(), 0);
}

TEST(PropertyGrid, OpensTextAndChoiceRowsButNotHeaders)
{
    TGrid g;
    g.Fill();
    g.Grid.SelectItem(0);
    EXPECT_EQ(g.Grid.ItemIndex(), 0);
    EXPECT_EQ(g.Grid.EditIndex(), -1);
    EXPECT_FALSE(g.Grid.Editor()->isVisible());

    g.Grid.SelectItem(2);
    EXPECT_EQ(g.Grid.EditIndex(), 2);
    EXPECT_TRUE(g.Grid.Editor()->isVisible());
    EXPECT_EQ(g.Grid.Editor()->Style(), csSimple);
    EXPECT_EQ(g.Edit()->text(), QStringLiteral("1.5"));
    EXPECT_EQ(g.Edit()->selectedText(), QStringLiteral("1.5"));
    EXPECT_TRUE(g.Grid.Button()->isVisible());
    // Six rows fit into ten lines, so there is no scroll bar: the editor gets 216 - 102 - 20 = 94
    // pixels and the button the last 20.
    EXPECT_EQ(g.Grid.Editor()->geometry(), QRect(102, 40, 94, 20));
    EXPECT_EQ(g.Grid.Button()->geometry(), QRect(196, 40, 20, 20));
    QTest::mouseClick(g.Grid.Button(), Qt::LeftButton);
    EXPECT_EQ(g.Buttons, std::vector<int>({2}));

    ASSERT_TRUE(g.Grid.EndEdit(true));
    g.Grid.SelectItem(3);
    EXPECT_EQ(g.Grid.Editor()->Style(), csDropDownList);
    EXPECT_EQ(g.Grid.Editor()->Items(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(g.Combo()->currentIndex(), 1);
    EXPECT_FALSE(g.Grid.Button()->isVisible());

    // Valid rows end at 5. An index outside them is ignored without ending the open edit, so row 3
    // stays open.
    g.Grid.SelectItem(6); // outside the rows: nothing
    g.Grid.SelectItem(-1);
    EXPECT_EQ(g.Grid.EditIndex(), 3);
}

TEST(PropertyGrid, CommittingOffersChangesAndStoresTheHandlersText)
{
    TGrid g;
    g.Fill();
    g.Grid.SelectItem(2);
    g.Type(QStringLiteral("2,5"));
    // The handler gets NewText by reference, and what it leaves there is what the row stores. The
    // recorded event keeps 2,5 while the row ends up with 2.5.
    g.Rewrite = [](int, QString &NewText) { NewText.replace(',', '.'); };
    EXPECT_TRUE(g.Grid.EndEdit(true));
    ASSERT_EQ(g.Changes.size(), 1u);
    EXPECT_EQ(g.Changes[0].Index, 2);
    EXPECT_EQ(g.Changes[0].OldText, QStringLiteral("1.5"));
    EXPECT_EQ(g.Changes[0].NewText, QStringLiteral("2,5"));
    EXPECT_EQ(g.Value(2), QStringLiteral("2.5"));
    EXPECT_EQ(g.Grid.EditIndex(), -1);
    EXPECT_FALSE(g.Grid.Editor()->isVisible());
    EXPECT_FALSE(g.Grid.Button()->isVisible());

    // No change, no event; EndEdit(false) drops what was typed.
    g.Grid.SelectItem(2);
    EXPECT_TRUE(g.Grid.EndEdit(true));
    g.Grid.SelectItem(2);
    g.Type(QStringLiteral("9"));
    EXPECT_TRUE(g.Grid.EndEdit(false));
    EXPECT_EQ(g.Changes.size(), 1u);
    EXPECT_EQ(g.Value(2), QStringLiteral("2.5"));

    // A choice: the chosen index is stored; the event carries the choices' texts.
    g.Grid.SelectItem(3);
    // The combo box holds only a pending choice. The row takes index 2 when EndEdit commits it.
    g.Combo()->setCurrentIndex(2);
    EXPECT_TRUE(g.Grid.EndEdit(true));
    ASSERT_EQ(g.Changes.size(), 2u);
    EXPECT_EQ(g.Changes[1].OldText, QStringLiteral("b"));
    EXPECT_EQ(g.Changes[1].NewText, QStringLiteral("c"));
    EXPECT_EQ(g.Grid.Items().GetListItem(3)->ItemIndex, 2);

    // Without a handler every change is stored.
    g.Grid.OnValueChange = nullptr;
    g.Grid.SelectItem(1);
    g.Type(QStringLiteral("Blue"));
    EXPECT_TRUE(g.Grid.EndEdit(true));
    EXPECT_EQ(g.Value(1), QStringLiteral("Blue"));
}

TEST(PropertyGrid, LetterCaseCountsOnlyInCaseSensitiveRows)
{
    TGrid g;
    g.Fill();
    // With case ignored, RED equals the stored Red, so Enter finds no change, raises no event and
    // puts the stored spelling back into the editor.
    g.Grid.Items().GetValueItem(1)->CaseSensitive = false;
    g.Grid.SelectItem(1);
    g.Type(QStringLiteral("RED"));
    g.Key(Qt::Key_Return);
    EXPECT_TRUE(g.Changes.empty());
    EXPECT_EQ(g.Value(1), QStringLiteral("Red"));
    EXPECT_EQ(g.Grid.EditIndex(), 1); // Enter reopens the row with the stored value
    EXPECT_EQ(g.Edit()->text(), QStringLiteral("Red"));

    g.Grid.Items().GetValueItem(1)->CaseSensitive = true;
    // The same keys now count as a change, because the comparison distinguishes case.
    g.Type(QStringLiteral("RED"));
    g.Key(Qt::Key_Return);
    ASSERT_EQ(g.Changes.size(), 1u);
    EXPECT_EQ(g.Value(1), QStringLiteral("RED"));
    EXPECT_EQ(g.Grid.EditIndex(), 1);
    EXPECT_EQ(g.Edit()->text(), QStringLiteral("RED"));
}

TEST(PropertyGrid, ARefusedValueKeepsTheEditorAndBlocksMoving)
{
    TGrid g;
    g.Fill();
    g.Refuse = true;
    g.Grid.SelectItem(2);
    g.Type(QStringLiteral("abc"));
    g.Key(Qt::Key_Return);
    ASSERT_EQ(g.Changes.size(), 1u);
    EXPECT_EQ(g.Grid.EditIndex(), 2);
    EXPECT_TRUE(g.Grid.Editor()->isVisible());
    EXPECT_EQ(g.Edit()->selectedText(), QStringLiteral("abc"));
    EXPECT_TRUE(g.Edit()->hasFocus());
    EXPECT_EQ(g.Value(2), QStringLiteral("1.5"));

    // Every way out of the row commits first. Two arrow keys and two clicks raise the count from 1
    // to 5, and as each commit fails, selection and editor stay where they are.
    g.Key(Qt::Key_Down);
    g.Key(Qt::Key_Up);
    g.ClickLine(4);
    g.ClickLine(0);
    EXPECT_EQ(g.Changes.size(), 5u); // offered again each time, refused each time
    EXPECT_EQ(g.Grid.ItemIndex(), 2);
    EXPECT_EQ(g.Grid.EditIndex(), 2);
    EXPECT_EQ(g.Edit()->text(), QStringLiteral("abc"));
    // This is the sixth offer. The result false tells the caller that the edit is still open and
    // that it must not move on.
    EXPECT_FALSE(g.Grid.EndEdit(true));

    // Escape gives the stored value back, in the reopened editor.
    g.Key(Qt::Key_Escape);
    // Escape drops the typed text without offering it, so the count stays at 6. Down can then
    // leave the row, since the editor again matches the stored value.
    EXPECT_EQ(g.Changes.size(), 6u);
    EXPECT_EQ(g.Grid.EditIndex(), 2);
    EXPECT_EQ(g.Edit()->text(), QStringLiteral("1.5"));
    g.Key(Qt::Key_Down);
    EXPECT_EQ(g.Grid.EditIndex(), 3);
    EXPECT_EQ(g.Changes.size(), 6u);
}

TEST(PropertyGrid, AHostReopeningTheRefusedRowKeepsTheTypedText)
{
    // The main window's handlers refuse by reopening the row; the user still sees what was typed.
    TGrid g;
    g.Fill();
    g.Grid.OnValueChange = [&](QObject *, int Index, const QString &, QString &, bool &Accept) {
        Accept = false;
        // This call arrives while EndEdit is still waiting for the handler. It must neither start
        // a second commit nor reload the stored value over the typed text.
        g.Grid.SelectItem(Index);
    };
    g.Grid.SelectItem(1);
    g.Type(QStringLiteral("x y"));
    // The edit counts as refused although the handler called SelectItem itself, and the typed text
    // is still there, selected for retyping.
    EXPECT_FALSE(g.Grid.EndEdit(true));
    EXPECT_EQ(g.Grid.EditIndex(), 1);
    EXPECT_EQ(g.Edit()->selectedText(), QStringLiteral("x y"));
    EXPECT_EQ(g.Value(1), QStringLiteral("Red"));
}

TEST(PropertyGrid, AHandlerThatRefillsTheGridLeavesTheNewRowsAlone)
{
    TGrid g;
    g.Fill();
    g.Grid.OnValueChange = [&](QObject *, int, const QString &, QString &, bool &) {
        // Fill replaces all rows while the commit of row 2 is under way, and Accept is left as it
        // was. After the handler returns, the grid may not write the typed 7 into the new row that
        // happens to have the same index.
        g.Fill(); // as a handler that changes which rows exist
        g.Grid.Items().GetValueItem(2)->Value = QStringLiteral("from the model");
    };
    g.Grid.SelectItem(2);
    g.Type(QStringLiteral("7"));
    g.Key(Qt::Key_Return);
    EXPECT_EQ(g.Value(2), QStringLiteral("from the model"));
    // Enter still reopens index 2 after the commit, now on the new row with its new value.
    EXPECT_EQ(g.Grid.EditIndex(), 2);
    EXPECT_EQ(g.Edit()->text(), QStringLiteral("from the model"));
}

TEST(PropertyGrid, UpAndDownMoveBetweenRows)
{
    TGrid g;
    g.Fill();
    g.Grid.SelectItem(1);
    g.Key(Qt::Key_Up); // onto the header: selected, no editor
    EXPECT_EQ(g.Grid.ItemIndex(), 0);
    EXPECT_EQ(g.Grid.EditIndex(), -1);
    // On a header no editor is open, so the keys go to the grid widget itself and not to an edit
    // control.
    QTest::keyClick(&g.Grid, Qt::Key_Up); // the first row: nothing
    EXPECT_EQ(g.Grid.ItemIndex(), 0);
    QTest::keyClick(&g.Grid, Qt::Key_Down); // the grid's own keys move off the header
    EXPECT_EQ(g.Grid.EditIndex(), 1);

    g.Type(QStringLiteral("Green"));
    g.Key(Qt::Key_Down); // commits, then opens the next row
    EXPECT_EQ(g.Value(1), QStringLiteral("Green"));
    EXPECT_EQ(g.Grid.EditIndex(), 2);
    g.Key(Qt::Key_Down);
    EXPECT_EQ(g.Grid.EditIndex(), 3);
    EXPECT_EQ(g.Grid.Editor()->Style(), csDropDownList);
    g.Key(Qt::Key_Down); // with the list closed Down moves the row, not the choice
    EXPECT_EQ(g.Grid.EditIndex(), 4);
    EXPECT_EQ(g.Grid.Items().GetListItem(3)->ItemIndex, 1);
    g.Key(Qt::Key_Down);
    EXPECT_EQ(g.Grid.EditIndex(), 5);
    g.Key(Qt::Key_Down); // the last row: nothing
    EXPECT_EQ(g.Grid.EditIndex(), 5);
    EXPECT_EQ(g.Grid.ItemIndex(), 5);
    g.Key(Qt::Key_Up);
    EXPECT_EQ(g.Grid.EditIndex(), 4);

    // Clicks open the row under the pointer, committing the open one first.
    g.ClickLine(3);
    EXPECT_EQ(g.Grid.EditIndex(), 3);
    EXPECT_EQ(g.Grid.ItemIndex(), 3);
    // The click lands at y = 150, while six rows end at y = 120. It hits no row and leaves row 3
    // open.
    g.ClickLine(7); // below the rows
    EXPECT_EQ(g.Grid.EditIndex(), 3);
    // Of all these moves only Red to Green altered a value; leaving an unchanged row raises no
    // event.
    EXPECT_TRUE(g.Changes.size() == 1u);
}

TEST(PropertyGrid, ReadOnlyRowsRefuseTypingAndReachTheirButton)
{
    TGrid g;
    g.Fill();
    g.Grid.SelectItem(4);
    // Typing, Backspace and Delete must all bounce off, since each of them would alter the text in
    // its own way.
    QTest::keyClicks(g.Edit(), QStringLiteral("xy"));
    g.Key(Qt::Key_Backspace);
    g.Key(Qt::Key_Delete);
    EXPECT_EQ(g.Edit()->text(), QStringLiteral("<PNG>"));
    EXPECT_TRUE(g.Buttons.empty());
    // In a read-only row with a button there is nothing to commit, so Enter acts as a click on the
    // button, and so does a double click in the text.
    g.Key(Qt::Key_Return);
    EXPECT_EQ(g.Buttons, std::vector<int>({4}));
    EXPECT_EQ(g.Grid.EditIndex(), 4);
    QTest::mouseDClick(g.Edit(), Qt::LeftButton);
    EXPECT_EQ(g.Buttons, std::vector<int>({4, 4}));
    EXPECT_TRUE(g.Changes.empty());

    // A read-only row without a button: Enter just reopens it.
    g.Grid.Items().GetItem(4)->HasButton = false;
    // The row is selected again after the flag has changed, and neither Enter nor a double click
    // may raise a button event from now on.
    g.Grid.SelectItem(4);
    g.Key(Qt::Key_Return);
    QTest::mouseDClick(g.Edit(), Qt::LeftButton);
    EXPECT_EQ(g.Buttons.size(), 2u);

    // A double click in an editable row is the edit's own.
    g.Grid.SelectItem(2);
    QTest::mouseDClick(g.Edit(), Qt::LeftButton);
    EXPECT_EQ(g.Buttons.size(), 2u);
}

TEST(PropertyGrid, HostsPutTextsIntoTheOpenEditor)
{
    TGrid g;
    g.Fill();
    g.Grid.SelectItem(2);
    // With both flags true the new text ends up selected; with both false it is replaced and
    // nothing is selected.
    g.Grid.SetEditText(QStringLiteral("3.25"), true, true);
    EXPECT_EQ(g.Edit()->selectedText(), QStringLiteral("3.25"));
    g.Grid.SetEditText(QStringLiteral("4"), false, false);
    EXPECT_EQ(g.Edit()->text(), QStringLiteral("4"));
    EXPECT_TRUE(g.Edit()->selectedText().isEmpty());

    g.Grid.EndEdit(false);
    g.Grid.SelectItem(3);
    // Unlike text from SetEditText, a choice set this way goes to the combo box and to the row at
    // once. The later EndEdit therefore finds no difference and raises no event.
    g.Grid.SetEditItemIndex(0);
    EXPECT_EQ(g.Combo()->currentIndex(), 0);
    EXPECT_EQ(g.Grid.Items().GetListItem(3)->ItemIndex, 0);
    g.Grid.SetEditItemIndex(9); // no such choice: none
    EXPECT_EQ(g.Combo()->currentIndex(), -1);
    EXPECT_EQ(g.Value(3), QString());
    EXPECT_TRUE(g.Grid.EndEdit(true));
    EXPECT_TRUE(g.Changes.empty());
}

TEST(PropertyGrid, TheDividerIsDraggedWithinItsLimits)
{
    TGrid g;
    g.Fill();
    g.Grid.SelectItem(1);
    QWidget *vp = g.Grid.viewport();
    // The press hits the divider at x = 100 but lies below the last row, so the divider can be
    // grabbed over the empty part too.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 150));
    EXPECT_TRUE(g.Grid.Splitting());
    QTest::mouseMove(vp, QPoint(30, 150)); // too near the gutter
    EXPECT_DOUBLE_EQ(g.Grid.SplitRatio(), 0.5);
    // Position 60 is within the limits of 37 and 179 and gives 60 / 200 = 0.3. The open editor
    // moves along, two pixels right of the divider.
    QTest::mouseMove(vp, QPoint(60, 150));
    EXPECT_DOUBLE_EQ(g.Grid.SplitRatio(), 0.3);
    EXPECT_EQ(g.Grid.Editor()->x(), 62);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(60, 150));
    EXPECT_FALSE(g.Grid.Splitting());
    EXPECT_EQ(g.Grid.EditIndex(), 1); // the drag selects no row

    g.Grid.SetSplitPos(190); // too near the right edge
    EXPECT_DOUBLE_EQ(g.Grid.SplitRatio(), 0.3);
}

TEST(PropertyGrid, ClearEmptiesRowsImagesAndTheEditor)
{
    TGrid g;
    g.Fill();
    g.Grid.Images().Add(QImage(16, 16, QImage::Format_ARGB32));
    g.Grid.SelectItem(2);
    // Clear while a row is open: the edit is dropped and not committed, because its row is going
    // away.
    g.Grid.Clear();
    EXPECT_EQ(g.Grid.Items().Count(), 0);
    EXPECT_EQ(g.Grid.Images().Count(), 0);
    EXPECT_EQ(g.Grid.EditIndex(), -1);
    EXPECT_FALSE(g.Grid.Editor()->isVisible());
    EXPECT_FALSE(g.Grid.Button()->isVisible());
    // With no edit open, EndEdit has nothing to refuse and returns true, so callers need not check
    // first.
    EXPECT_TRUE(g.Grid.EndEdit(true));
    EXPECT_TRUE(g.Changes.empty());
}

TEST(PropertyGrid, EnterAndEscapeInTheEditorStayInTheGrid)
{
    // In a dialog, Enter and Escape in the editor end the edit; they neither press OK nor close the dialog.
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *grid = new TPropertyEditor(&dialog);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    layout->addWidget(grid);
    layout->addWidget(ok);
    // A default button is pressed by Enter in a dialog unless the focused control consumes the
    // key. This makes a key that escapes the grid visible as a click on OK.
    ok->setDefault(true);
    int okClicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&]() { ++okClicks; });
    grid->Items().AddValueItem(QStringLiteral("Name"), QStringLiteral("a"), false, false, 0, -1);
    dialog.resize(300, 200);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    grid->SelectItem(0);
    grid->Editor()->Edit()->setText(QStringLiteral("b"));
    // Enter commits b and reopens the row. The Escape that follows restores the stored value,
    // which is b by now, and must not reach the dialog, where it would close it.
    QTest::keyClick(grid->Editor()->Edit(), Qt::Key_Return);
    QTest::keyClick(grid->Editor()->Edit(), Qt::Key_Escape);
    EXPECT_EQ(okClicks, 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(grid->Items().GetItem(0)->GetValueText(), QStringLiteral("b"));
    EXPECT_EQ(grid->EditIndex(), 0);
}

TEST(PropertyGrid, AnErrorInAHandlerIsShownAndTheEditStaysOpen)
{
    TGrid g;
    g.Fill();
    bool fail = true;
    // The exception leaves the handler before it has accepted or refused anything. The grid has to
    // catch it, show its text and treat the change as not stored.
    g.Grid.OnValueChange = [&](QObject *, int, const QString &, QString &, bool &) {
        if (fail) throw Exception(QStringLiteral("The converter failed"));
    };
    // Set up before Enter is pressed, so that it is in place when the message box opens.
    ModalScript script;
    g.Grid.SelectItem(1);
    g.Type(QStringLiteral("Blue"));
    g.Key(Qt::Key_Return);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, QStringLiteral("The converter failed"));
    EXPECT_EQ(script.messages().at(0).Icon, 16); // the error icon
    EXPECT_EQ(g.Grid.EditIndex(), 1);
    EXPECT_EQ(g.Value(1), QStringLiteral("Red"));

    fail = false;
    // Nothing is typed again here, so storing Blue also shows that the failed attempt left the
    // typed text in the editor.
    g.Key(Qt::Key_Return);
    EXPECT_EQ(g.Value(1), QStringLiteral("Blue"));
    EXPECT_EQ(script.messages().size(), 1);
}
