/*
 * Shows a palette as a scrollable grid of cells and turns mouse, wheel and key input into a
 * selected and a focused item. Geometry() gathers the current sizes into one value, and painting,
 * hit testing and scrolling all calculate from it, so they agree on where a cell lies. FFirstRow,
 * counted from 1, is the scroll position; UpdateScrollBar copies it to the bar, and
 * scrollContentsBy takes it back when the user moves the bar. The palette's callbacks, set in
 * BindItems, reset FSelected and FFocused before their items are freed.
 */
#include "foundation/ColorTable.h"

#include "foundation/uPaintTools.h"
#include "foundation/uSysColors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------------
// Geometry

int TColorTableGeometry::Rows() const
{
    const int cols = qMax(1, ColCount);
    // Adding cols - 1 rounds up: 10 items in 7 columns give 16 / 7 = 2 rows.
    return Count <= 0 ? 0 : (Count + cols - 1) / cols;
}

int TColorTableGeometry::VisibleRows() const
{
    return qMax(0, (Height - ColSpace) / qMax(1, ItemHeight));
}

double TColorTableGeometry::CellWidth() const
{
    const int width = Width - (ScrollBarShown() ? ScrollBarWidth : 0);
    // Stays fractional so that rounding errors do not add up across the columns: 160 pixels
    // without a bar give 156 / 7, about 22.29 per column. CellRect rounds each edge separately.
    return double(width - ColSpace) / double(qMax(1, ColCount));
}

int TColorTableGeometry::VerticalMargin() const
{
    // Centres the rows. The gap below the last row is not part of a cell, so ColSpace is added
    // back: with the default sizes 9 rows fit, and (163 + 4 - 144) / 2 = 11 pixels stay free above
    // and 12 below.
    return (Height + ColSpace - VisibleRows() * ItemHeight) / 2;
}

int TColorTableGeometry::MaxFirstRow() const
{
    return qMax(1, Rows() - VisibleRows() + 1);
}

int TColorTableGeometry::ClampFirstRow(int Row) const
{
    return qBound(1, Row, MaxFirstRow());
}

QRect TColorTableGeometry::CellRect(int Col, int VisibleRow) const
{
    const double cw = CellWidth();
    // The gap belongs to the left side of a column. With a cell width of 22.29 and ColSpace 4,
    // column 0 covers pixels 4 to 21 and column 1 starts at 22 + 4 = 26.
    const int left = int(std::nearbyint(Col * cw)) + ColSpace;
    const int right = int(std::nearbyint(Col * cw + cw));
    const int vm = VerticalMargin();
    const int top = (VisibleRow - 1) * ItemHeight + vm;
    const int bottom = VisibleRow * ItemHeight + vm - ColSpace;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect TColorTableGeometry::ItemRect(int Index, int FirstRow) const
{
    if (Index < 0 || Index >= Count)
        return QRect();
    // In 7 columns item 20 is in row 3; with FirstRow 2 that is visible row 2.
    const int visibleRow = RowOf(Index) - FirstRow + 1;
    if (visibleRow < 1 || visibleRow > VisibleRows())
        return QRect();
    return CellRect(Index % qMax(1, ColCount), visibleRow);
}

int TColorTableGeometry::ItemAt(int X, int Y, int FirstRow) const
{
    const int cols = qMax(1, ColCount);
    for (int r = 1; r <= VisibleRows(); ++r) {
        const int row = FirstRow + r - 1;
        for (int c = 0; c < cols; ++c) {
            const int index = (row - 1) * cols + c;
            // Cells are visited in index order, so the first index past the end means that no
            // later cell holds an item either.
            if (index < 0 || index >= Count)
                return -1;
            const QRect cell = CellRect(c, r);
            // Edges included: the cell's right and bottom edge lie one pixel beyond its last pixels.
            if (X >= cell.left() && X <= cell.right() + 1 && Y >= cell.top() && Y <= cell.bottom() + 1)
                return index;
        }
    }
    return -1;
}

int ColorTableKeyTarget(int Key, bool Ctrl, int From, int Count, int ColCount, int VisibleRows)
{
    ColCount = qMax(1, ColCount);
    if (Count <= 0 || From < 0 || From >= Count)
        return -1;
    const int row = From / ColCount;
    const int col = From % ColCount;
    const int lastRow = (Count - 1) / ColCount;
    // Row r in the same column; in a short last row the row above it.
    auto inColumn = [&](int r) {
        r = qBound(0, r, lastRow);
        // With 24 items in 7 columns the last row holds only 21 to 23. Column 5 would give 26
        // there, so the row above is used and the result is 19.
        if (r * ColCount + col >= Count)
            --r;
        return r < 0 ? -1 : r * ColCount + col;
    };
    switch (Key) {
    // Left and Right stop at the ends of the row; they do not wrap into the next one.
    case Qt::Key_Left: return col > 0 ? From - 1 : -1;
    case Qt::Key_Right: return col < ColCount - 1 && From + 1 < Count ? From + 1 : -1;
    case Qt::Key_Up: return From - ColCount >= 0 ? From - ColCount : -1;
    // Unlike the page keys, Down does not fall back to another row when a short last row has no
    // cell in this column.
    case Qt::Key_Down: return From + ColCount < Count ? From + ColCount : -1;
    case Qt::Key_PageUp: return Ctrl ? inColumn(0) : inColumn(row - VisibleRows);
    case Qt::Key_PageDown: return Ctrl ? inColumn(lastRow) : inColumn(row + VisibleRows);
    case Qt::Key_Home: return Ctrl ? 0 : row * ColCount;
    case Qt::Key_End: return Ctrl ? Count - 1 : qMin(row * ColCount + ColCount - 1, Count - 1);
    default: return -1;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TColorTable

TColorTable::TColorTable(QWidget *Owner)
    : QAbstractScrollArea(Owner)
    , FItems(std::make_unique<TColorItems>())
    , FColor(clBtnFace)
{
    setFrameStyle(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, and the hot tracking in
    // mouseMoveEvent needs them at any time.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    BindItems();
    resize(160, 163);
}

TColorTable::~TColorTable()
{
    // The callbacks capture this table, so they are detached before its members are destroyed.
    FItems->OnAddItem = nullptr;
    FItems->OnDeleteItem = nullptr;
    FItems->OnChangeItem = nullptr;
    FItems->OnChangeCount = nullptr;
    FItems->OnClear = nullptr;
    FItems->OnBeginUpdate = nullptr;
    FItems->OnEndUpdate = nullptr;
}

void TColorTable::BindItems()
{
    // Until EndUpdate, paintEvent fills the background but draws no cells.
    FItems->OnBeginUpdate = [this](TColorItems *) { FPainting = false; };
    FItems->OnEndUpdate = [this](TColorItems *) {
        UpdateScrollBar();
        FPainting = true;
        viewport()->update();
    };
    FItems->OnChangeCount = [this](TColorItems *) {
        if (OnChangeCountItems)
            OnChangeCountItems(this);
        // A delete can shorten the list so far that the old first row lies beyond the last page.
        // The clamp comes before UpdateScrollBar, which copies FFirstRow to the bar.
        FFirstRow = Geometry().ClampFirstRow(FFirstRow);
        UpdateScrollBar();
        viewport()->update();
    };
    FItems->OnChangeItem = [this](TColorItems *, TColorItem *) { viewport()->update(); };
    // The fields are reset directly, not through the setters, so a deletion fires neither
    // OnChangeSelect nor OnChangeFocusedItem.
    FItems->OnDeleteItem = [this](TColorItems *, TColorItem *Item) {
        if (Item == FSelected)
            FSelected = nullptr;
        if (Item == FFocused)
            FFocused = nullptr;
    };
    FItems->OnClear = [this](TColorItems *) {
        FSelected = nullptr;
        FFocused = nullptr;
    };
}

void TColorTable::SetItems(const TColorItems &Value)
{
    FItems->Assign(Value);
    // Needed for an empty Value above all: Clear sends no count notice, so nothing else would
    // bring the first row back to 1.
    FFirstRow = Geometry().ClampFirstRow(FFirstRow);
    UpdateScrollBar();
    viewport()->update();
}

TColorTableGeometry TColorTable::Geometry() const
{
    TColorTableGeometry g;
    g.Count = FItems->Count();
    g.ColCount = FColCount;
    g.ColSpace = FColSpace;
    g.ItemHeight = FItemHeight;
    // This rectangle excludes the frame but still includes the strip under the scroll bar, which
    // CellWidth subtracts itself. Measuring the viewport instead would subtract a shown bar twice.
    const QRect client = contentsRect();
    g.Width = client.width();
    g.Height = client.height();
    g.ScrollBarWidth = SystemScrollBarWidth();
    return g;
}

void TColorTable::SetColCount(int Value)
{
    FColCount = qMax(1, Value);
    FFirstRow = Geometry().ClampFirstRow(FFirstRow);
    UpdateScrollBar();
    viewport()->update();
}

void TColorTable::SetColSpace(int Value)
{
    FColSpace = qMax(0, Value);
    FFirstRow = Geometry().ClampFirstRow(FFirstRow);
    UpdateScrollBar();
    viewport()->update();
}

void TColorTable::SetItemHeight(int Value)
{
    FItemHeight = qMax(1, Value);
    FFirstRow = Geometry().ClampFirstRow(FFirstRow);
    UpdateScrollBar();
    viewport()->update();
}

void TColorTable::SetFlat(bool Value)
{
    FFlat = Value;
    viewport()->update();
}

void TColorTable::SetBorderStyle(TBorderStyle Value)
{
    FBorderStyle = Value;
    setFrameStyle(Value == bsSingle ? (QFrame::WinPanel | QFrame::Sunken) : QFrame::NoFrame);
    UpdateScrollBar();
    viewport()->update();
}

void TColorTable::SetColor(TColor Value)
{
    FColor = Value;
    viewport()->update();
}

void TColorTable::UpdateScrollBar()
{
    const TColorTableGeometry g = Geometry();
    const bool shown = g.ScrollBarShown();
    QScrollBar *bar = verticalScrollBar();
    {
        // With its signals blocked the bar cannot answer these changes with scrollContentsBy,
        // which would write FFirstRow while it is being copied out.
        const QSignalBlocker block(bar);
        bar->setRange(1, g.MaxFirstRow());
        bar->setPageStep(qMax(1, g.VisibleRows()));
        bar->setSingleStep(1);
        bar->setValue(FFirstRow);
    }
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // Changing the policy lays the area out again, which can lead back here through resizeEvent;
    // the comparison lets that second pass end.
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
}

void TColorTable::SetFirstRow(int Row)
{
    Row = Geometry().ClampFirstRow(Row);
    if (Row == FFirstRow)
        return;
    FFirstRow = Row;
    {
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setValue(Row);
    }
    viewport()->update();
}

void TColorTable::scrollContentsBy(int, int Dy)
{
    if (Dy == 0)
        return;
    const TColorTableGeometry g = Geometry();
    // While all rows are visible the bar does not move the view.
    if (!g.ScrollBarShown())
        return;
    // The bar's range starts at 1, so its value is the row number itself. Whole rows are
    // repainted; no pixels are shifted.
    FFirstRow = g.ClampFirstRow(verticalScrollBar()->value());
    viewport()->update();
}

void TColorTable::SetSelectedItem(TColorItem *Item)
{
    if (Item == FSelected)
        return;
    // Stored before the notice, which comes last because a handler may call back in: TFormColor
    // closes itself there, and its closeEvent calls this method again with nullptr.
    FSelected = Item;
    viewport()->update();
    if (OnChangeSelect)
        OnChangeSelect(this, Item);
}

void TColorTable::SetFocusedItem(TColorItem *Item)
{
    if (Item == FFocused)
        return;
    FFocused = Item;
    viewport()->update();
    if (OnChangeFocusedItem)
        OnChangeFocusedItem(this, Item);
}

TColorItem *TColorTable::ItemAtPos(int X, int Y) const
{
    const int index = Geometry().ItemAt(X, Y, FFirstRow);
    return index >= 0 ? FItems->GetItem(index) : nullptr;
}

QRect TColorTable::ItemRect(TColorItem *Item) const
{
    // IndexOf only compares addresses, so nullptr or an item of another palette gives -1 and a
    // null rectangle.
    const int index = FItems->IndexOf(Item);
    return index < 0 ? QRect() : Geometry().ItemRect(index, FFirstRow);
}

void TColorTable::ScrollIntoView(TColorItem *Item)
{
    const int index = FItems->IndexOf(Item);
    if (index < 0)
        return;
    // Brings the item's row to the top, or as near to it as the last page allows.
    SetFirstRow(Geometry().RowOf(index));
}

bool TColorTable::IsItemVisible(TColorItem *Item) const
{
    return !ItemRect(Item).isNull();
}

void TColorTable::DrawCell(QPainter &Canvas, const QRect &Rect, bool Selected, bool Focused, int Index)
{
    // A handler takes over the whole cell, including the marks for selection and focus.
    if (OnDrawColorItem) {
        OnDrawColorItem(&Canvas, Rect, Selected, Focused, Index);
        return;
    }
    const TColor color = FItems->GetItem(Index)->Color();
    if (!Selected && !Focused) {
        FillOutlined(Canvas, Rect, color, cl3DDkShadow);
        return;
    }
    // Clears the gap around the cell, except for its outermost pixel, to make room for the edge:
    // with ColSpace 4 the cell grows by 3 on each side.
    const int grow = FColSpace - 1;
    FillColorRect(Canvas, Rect.adjusted(-grow, -grow, grow, grow), FColor);
    if (Selected)
        DrawEdge(Canvas, Rect.adjusted(-2, -2, 2, 2), bdrSunkenOuter);
    else
        DrawEdge(Canvas, Rect.adjusted(-1, -1, 1, 1), bdrRaisedInner);
    // The colour is drawn 2 pixels smaller on each side than in a plain cell, leaving a band of
    // background inside the edge.
    FillOutlined(Canvas, Rect.adjusted(2, 2, -2, -2), color, cl3DDkShadow);
}

void TColorTable::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    FCanvas = &p;
    p.fillRect(viewport()->rect(), ColorToQColor(FColor));
    const TColorTableGeometry g = Geometry();
    if (FPainting && isEnabled() && g.Count > 0) {
        const int cols = qMax(1, FColCount);
        for (int r = 1; r <= g.VisibleRows(); ++r) {
            const int row = FFirstRow + r - 1;
            for (int c = 0; c < cols; ++c) {
                const int index = (row - 1) * cols + c;
                // Ends only this row; the rows after it stop at their first column in the same
                // way.
                if (index >= g.Count)
                    break;
                TColorItem *item = FItems->GetItem(index);
                DrawCell(p, g.CellRect(c, r), item == FSelected, item == FFocused, index);
            }
        }
    }
    // The painter dies with this call, so Canvas() must not go on returning it.
    FCanvas = nullptr;
}

void TColorTable::resizeEvent(QResizeEvent *Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    // A taller table shows more rows and so has a smaller last first row: of 20 rows, 9 visible
    // allow up to 12, but 12 visible only up to 9.
    FFirstRow = Geometry().ClampFirstRow(FFirstRow);
    UpdateScrollBar();
    viewport()->update();
}

void TColorTable::mousePressEvent(QMouseEvent *Event)
{
    const QPoint p = Event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    // A click between or beyond the cells keeps the selection. OnMouseDown is called either way,
    // after any change of selection.
    if (TColorItem *item = ItemAtPos(p.x(), p.y()))
        SetSelectedItem(item);
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), Event->modifiers(), p.x(), p.y());
}

void TColorTable::mouseMoveEvent(QMouseEvent *Event)
{
    if (!FFlat)
        return;
    const QPoint p = Event->position().toPoint();
    // Over a gap ItemAtPos gives nullptr, which removes the highlight.
    SetFocusedItem(ItemAtPos(p.x(), p.y()));
}

void TColorTable::enterEvent(QEnterEvent *Event)
{
    QAbstractScrollArea::enterEvent(Event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TColorTable::leaveEvent(QEvent *Event)
{
    QAbstractScrollArea::leaveEvent(Event);
    if (FFlat)
        SetFocusedItem(nullptr);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TColorTable::wheelEvent(QWheelEvent *Event)
{
    Event->accept();
    // One wheel notch is 120 units, and devices with finer steps send less. The rest is carried
    // over: three deltas of 50 make 150, which scrolls one row and keeps 30. A positive delta
    // scrolls up, hence the minus below.
    FWheelRest += Event->angleDelta().y();
    const int rows = FWheelRest / 120;
    FWheelRest -= rows * 120;
    if (rows != 0)
        SetFirstRow(FFirstRow - rows);
}

void TColorTable::KeyMove(int Key, bool Ctrl)
{
    const TColorTableGeometry g = Geometry();
    // The focus takes precedence, so in a flat table the keys continue from the cell under the
    // mouse.
    TColorItem *from = FFocused ? FFocused : FSelected;
    if (!from) {
        // Nothing to start from: the first visible cell is focused.
        const int first = (FFirstRow - 1) * qMax(1, FColCount);
        if (first < 0 || first >= g.Count)
            return;
        SetFocusedItem(FItems->GetItem(first));
        if (!FFlat)
            SetSelectedItem(FFocused);
        return;
    }
    const int target = ColorTableKeyTarget(Key, Ctrl, FItems->IndexOf(from), g.Count, FColCount, g.VisibleRows());
    if (target < 0)
        return;
    TColorItem *item = FItems->GetItem(target);
    SetFocusedItem(item);
    // In a flat table moving only shifts the focus, and Enter or Space selects; otherwise the
    // selection follows each move. The drop-down form relies on this, as a selection closes it.
    if (!FFlat)
        SetSelectedItem(item);
    // The page moves only when the target is off it. With 9 visible rows from row 1, Down from row
    // 9 to row 10 makes row 2 the first.
    if (IsItemVisible(item))
        return;
    const int vr = g.VisibleRows();
    switch (Key) {
    case Qt::Key_PageUp: SetFirstRow(Ctrl ? 1 : FFirstRow - vr); break;
    case Qt::Key_PageDown: SetFirstRow(Ctrl ? g.MaxFirstRow() : FFirstRow + vr); break;
    case Qt::Key_Home:
        if (Ctrl)
            SetFirstRow(1);
        break;
    case Qt::Key_End:
        if (Ctrl)
            SetFirstRow(g.MaxFirstRow());
        break;
    case Qt::Key_Up: SetFirstRow(FFirstRow - 1); break;
    case Qt::Key_Down: SetFirstRow(FFirstRow + 1); break;
    default: break;
    }
    // A focus that was off the page before the move is brought onto it.
    if (!IsItemVisible(item))
        ScrollIntoView(item);
}

void TColorTable::keyPressEvent(QKeyEvent *Event)
{
    if (FItems->Count() == 0) {
        // An ignored key goes on to the parent widget.
        Event->ignore();
        return;
    }
    const int key = Event->key();
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (FFocused)
            SetSelectedItem(FFocused);
        break;
    case Qt::Key_Delete:
        if (!ReadOnly && FSelected) {
            // Taken before the delete, during which OnDeleteItem resets FSelected. The item that
            // moves up into this place is selected next, or the new last one: after deleting index
            // 4 of 5 items, index 3.
            const int index = FItems->IndexOf(FSelected);
            FItems->Delete(index);
            if (FItems->Count() > 0)
                SetSelectedItem(FItems->GetItem(qMin(index, FItems->Count() - 1)));
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        KeyMove(key, ctrl);
        break;
    default:
        // This is how Escape gets from the focused table to TFormColor::keyPressEvent.
        Event->ignore();
        return;
    }
    Event->accept();
}
