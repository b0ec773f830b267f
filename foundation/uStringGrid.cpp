/*
 * Implements a grid of text cells with fixed header rows and columns, scrolling by whole cells,
 * range selection, resizing by mouse and an in-place editor. TGridAxis does the pixel arithmetic
 * for one direction, and the grid holds one for columns and one for rows. Changes of counts, sizes
 * or the view pass through ClampPositions and then UpdateScrollBars, because the scroll ranges
 * rest on valid positions. Mouse and keyboard moves end in MoveCurrent, which asks SelectCell,
 * hides the editor, scrolls and reports the click. The editor is created when first needed, writes
 * each edit straight into the grid, and hands navigation keys back to GridKey.
 */
#include "foundation/uStringGrid.h"

#include "foundation/uPaintTools.h"
#include "foundation/uSysColors.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <utility>

// ---------------------------------------------------------------------------------------------------------------
// TGridAxis

int TGridAxis::FixedExtent() const
{
    // Each cell is followed by its grid line, so one fixed column of 64 with a line of 1 takes 65
    // pixels. This is where the scrolling cells begin.
    int s = 0;
    for (int i = 0; i < qMin(FixedCount, Count()); ++i)
        s += Extents.at(i) + LineWidth;
    return s;
}

// The pixel where a cell starts when First is the first scrolling cell shown, or -1 for an index
// out of range or scrolled off. With a fixed cell and others of 64, a line of 1 and First = 2,
// cell 3 starts at 65 + 65 = 130.
int TGridAxis::CellStart(int Index, int First, int Limit) const
{
    if (Index < 0 || Index >= Count())
        return -1;
    int s = 0;
    if (Index < FixedCount) {
        for (int i = 0; i < Index; ++i)
            s += Extents.at(i) + LineWidth;
        return s;
    }
    if (Index < First)
        return -1;
    s = FixedExtent();
    // Adding stops once the sum reaches Limit. The result is then merely a position at or beyond
    // Limit, not the exact start; CellRect treats it as out of view.
    for (int i = First; i < Index && s < Limit; ++i)
        s += Extents.at(i) + LineWidth;
    return s;
}

// The reverse of CellStart. Gives -1 outside the client extent, beyond the last cell and on a grid
// line: with a first cell of 64 and a line of 1, position 63 is cell 0, 64 is the line and 65
// belongs to the next cell.
int TGridAxis::CellAt(int Pos, int First, int ClientExtent) const
{
    if (Pos < 0 || Pos >= ClientExtent)
        return -1;
    int s = 0;
    for (int i = 0; i < qMin(FixedCount, Count()); ++i) {
        if (Pos < s + Extents.at(i))
            return i;
        s += Extents.at(i) + LineWidth;
        if (Pos < s)
            return -1;
    }
    // Starting at no less than FixedCount keeps a fixed cell from being counted a second time.
    for (int i = qMax(First, FixedCount); i < Count() && s < ClientExtent; ++i) {
        if (Pos < s + Extents.at(i))
            return i;
        s += Extents.at(i) + LineWidth;
        if (Pos < s)
            return -1;
    }
    return -1;
}

// The last cell from First on that fits completely; its trailing grid line need not fit. When not
// even First fits the result is First - 1, which the visible counts turn into 0.
int TGridAxis::LastFullyVisible(int First, int ClientExtent) const
{
    int s = FixedExtent();
    int last = First - 1;
    for (int i = First; i < Count(); ++i) {
        if (s + Extents.at(i) > ClientExtent)
            break;
        last = i;
        s += Extents.at(i) + LineWidth;
    }
    return last;
}

// The largest useful scroll position, found by filling the view backwards from the last cell. With
// 5 cells of 64, one fixed, lines of 1 and a view of 200: cell 4 ends at 129, cell 3 at 194, cell
// 2 would end at 259, so the result is 3. A last cell larger than the view still gives its own
// index, so it can be reached.
int TGridAxis::MaxFirst(int ClientExtent) const
{
    if (Count() <= FixedCount)
        return FixedCount;
    int s = FixedExtent();
    int first = Count() - 1;
    for (int i = Count() - 1; i >= FixedCount; --i) {
        if (s + Extents.at(i) > ClientExtent)
            break;
        first = i;
        s += Extents.at(i) + LineWidth;
    }
    return qMax(FixedCount, first);
}

// ---------------------------------------------------------------------------------------------------------------
// TInplaceEdit

TInplaceEdit::TInplaceEdit(TStringGrid *Grid)
    : QLineEdit(Grid->viewport())
    , FGrid(Grid)
{
    setFrame(false);
    hide();
    // textEdited is emitted for the user's edits but not for setText, so loading a cell's text
    // does not write it back to the grid.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &Text) {
        if (FCol >= 0 && FRow >= 0)
            FGrid->SetEditText(FCol, FRow, Text);
    });
}

// Loads the text of the cell in FCol and FRow, which must be set first, and remembers it as the
// text Reset returns to.
void TInplaceEdit::UpdateContents()
{
    FStartText = FGrid->GetEditText(FCol, FRow);
    setText(FStartText);
    setModified(false);
    selectAll();
}

void TInplaceEdit::Move(const QRect &CellRect)
{
    setGeometry(CellRect);
}

// Edits reach the cell as they are typed, so undoing them must write the start text to the grid as
// well; setText alone would change the editor and leave the cell.
void TInplaceEdit::Reset()
{
    if (text() != FStartText) {
        setText(FStartText);
        if (FCol >= 0 && FRow >= 0)
            FGrid->SetEditText(FCol, FRow, FStartText);
    }
    setModified(false);
    selectAll();
}

// The grid calls this just before it hides a visible editor or moves it to another cell, while
// FCol and FRow still name the old one. Nothing needs doing here.
void TInplaceEdit::HideEditor()
{
}

// Decides who handles a key. True means it is used up and the line edit must not see it; false
// leaves it to normal text editing.
bool TInplaceEdit::SendToGrid(QKeyEvent *Event)
{
    const TGridOptions options = FGrid->Options();
    const bool always = options & goAlwaysShowEditor;
    switch (Event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        FGrid->GridKey(Event);
        return true;
    case Qt::Key_Escape:
        // The text is restored before the editor disappears. With goAlwaysShowEditor it stays in
        // place, showing the start text.
        Reset();
        if (!always)
            FGrid->HideEditor();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter closes an ordinary editor. One that is always shown stays, and Enter switches
        // between the whole text selected and nothing selected.
        if (!always) {
            FGrid->HideEditor();
        } else if (selectedText() == text()) {
            deselect();
        } else {
            selectAll();
        }
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!(options & goTabs) || (Event->modifiers() & Qt::AltModifier))
            return false;
        FGrid->GridKey(Event);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Home:
        // In an always-shown editor Left and Home leave the cell only when the caret is already at
        // the start with nothing selected; otherwise they move within the text. Right and End
        // mirror this at the end of the text.
        if (always && cursorPosition() == 0 && !hasSelectedText()) {
            FGrid->GridKey(Event);
            return true;
        }
        return false;
    case Qt::Key_Right:
    case Qt::Key_End:
        if (always && cursorPosition() == text().size() && !hasSelectedText()) {
            FGrid->GridKey(Event);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TInplaceEdit::keyPressEvent(QKeyEvent *Event)
{
    if (SendToGrid(Event)) {
        Event->accept();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

bool TInplaceEdit::event(QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(Event);
        // The base class would use Tab to move the focus to another widget before keyPressEvent
        // sees it, so with goTabs it is diverted here.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (FGrid->Options() & goTabs)) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    // The base class handles the focus change first, then the grid is told. Once the grid is being
    // destroyed it is no longer called, because deleting a focused editor also produces a
    // focus-out.
    case QEvent::FocusIn: {
        const bool result = QLineEdit::event(Event);
        if (!FGrid->Destroying())
            FGrid->EditorEntered();
        return result;
    }
    case QEvent::FocusOut: {
        const bool result = QLineEdit::event(Event);
        if (!FGrid->Destroying())
            FGrid->EditorExited();
        return result;
    }
    default:
        break;
    }
    return QLineEdit::event(Event);
}

// ---------------------------------------------------------------------------------------------------------------
// TStringGrid

TStringGrid::TStringGrid(QWidget *Owner)
    : QAbstractScrollArea(Owner)
    , FOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect)
    , FColor(clWindow)
    , FFixedColor(clBtnFace)
    , FCurrent(1, 1)
    , FAnchor(1, 1)
    , FTopLeft(1, 1)
{
    // Starts as 5 by 5 cells with one fixed row and column, which matches the initial current
    // cell, anchor and top-left of (1, 1). ResizeCells reads the counts from the extents, so these
    // are filled first.
    for (int i = 0; i < 5; ++i) {
        FCols.Extents.append(FDefaultColWidth);
        FRows.Extents.append(FDefaultRowHeight);
    }
    FCols.FixedCount = 1;
    FRows.FixedCount = 1;
    ResizeCells();
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Moves must arrive without a pressed button too, so the cursor can change over a border that
    // can be dragged.
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole viewport itself.
    viewport()->setAutoFillBackground(false);
    resize(320, 120);
}

TStringGrid::~TStringGrid()
{
    // Done here and not left to the base class's child cleanup, since the editor calls back into
    // the grid when it loses focus and needs a complete TStringGrid for that.
    DestroyEditor();
}

// The flag goes up first to silence the editor's focus callbacks, and FEditor is already null
// while the delete runs, so code reached from it finds no half-destroyed editor. The flag is not
// cleared again.
void TStringGrid::DestroyEditor()
{
    FDestroying = true;
    delete std::exchange(FEditor, nullptr);
}

// Works from the frame's inner area and the scroll bar policy, not the viewport's current size, so
// the result follows a policy change at once. UpdateScrollBars depends on this between its two
// passes.
int TStringGrid::ViewWidth() const
{
    const bool bar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    return qMax(0, contentsRect().width() - (bar ? verticalScrollBar()->sizeHint().width() : 0));
}

int TStringGrid::ViewHeight() const
{
    const bool bar = horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    return qMax(0, contentsRect().height() - (bar ? horizontalScrollBar()->sizeHint().height() : 0));
}

QSize TStringGrid::sizeHint() const
{
    return QSize(320, 120);
}

// Texts are stored row by row. Growing adds empty texts and keeps the existing ones; shrinking
// discards those cut off.
void TStringGrid::ResizeCells()
{
    FCells.resize(RowCount());
    for (QStringList &row : FCells)
        row.resize(ColCount());
}

// Brings all positions back into range after a change of counts, sizes or view. The current cell
// and the top-left stay out of the fixed cells, while the anchor may lie in them. clampTo returns
// the lower limit when the range is empty, a case qBound does not accept.
void TStringGrid::ClampPositions()
{
    auto clampTo = [](int v, int lo, int hi) { return hi < lo ? lo : qBound(lo, v, hi); };
    FCurrent.setX(clampTo(FCurrent.x(), FixedCols(), ColCount() - 1));
    FCurrent.setY(clampTo(FCurrent.y(), FixedRows(), RowCount() - 1));
    FAnchor.setX(clampTo(FAnchor.x(), 0, ColCount() - 1));
    FAnchor.setY(clampTo(FAnchor.y(), 0, RowCount() - 1));
    FTopLeft.setX(clampTo(FTopLeft.x(), FixedCols(), FCols.MaxFirst(ViewWidth())));
    FTopLeft.setY(clampTo(FTopLeft.y(), FixedRows(), FRows.MaxFirst(ViewHeight())));
}

// Derives ranges, page steps and visibility of both bars from the grid's state; bar values are row
// and column indexes, not pixels. FSyncing makes scrollContentsBy ignore whatever these changes
// trigger.
void TStringGrid::UpdateScrollBars()
{
    FSyncing = true;
    // One bar takes room from the other direction: a vertical bar narrows the view, and columns
    // that just fitted may now need a horizontal bar. The second pass measures with the policies
    // set by the first.
    for (int pass = 0; pass < 2; ++pass) {
        const int maxTop = FRows.MaxFirst(ViewHeight());
        const int maxLeft = FCols.MaxFirst(ViewWidth());
        const bool vNeed = maxTop > FixedRows();
        const bool hNeed = maxLeft > FixedCols();
        {
            // The values flow from FTopLeft to the bars here; without the blockers they would come
            // back as if the user had scrolled.
            const QSignalBlocker v(verticalScrollBar());
            verticalScrollBar()->setRange(FixedRows(), qMax(FixedRows(), maxTop));
            verticalScrollBar()->setPageStep(qMax(1, VisibleRowCount()));
            verticalScrollBar()->setValue(TopRow());
            const QSignalBlocker h(horizontalScrollBar());
            horizontalScrollBar()->setRange(FixedCols(), qMax(FixedCols(), maxLeft));
            horizontalScrollBar()->setPageStep(qMax(1, VisibleColCount()));
            horizontalScrollBar()->setValue(LeftCol());
        }
        setVerticalScrollBarPolicy(vNeed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(hNeed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
    FSyncing = false;
}

// Keeps at least one column and at least one that is not fixed: going to 1 column with 1 fixed
// sets the fixed count to 0. The editor is hidden first because its cell may vanish, and
// ColWidthsChanged comes last, when everything is consistent.
void TStringGrid::SetColCount(int Value)
{
    Value = qMax(1, Value);
    if (Value == ColCount())
        return;
    HideEdit();
    if (FCols.FixedCount >= Value)
        FCols.FixedCount = Value - 1;
    // Appended one by one to get the default width; resize alone would add columns of width 0. The
    // resize below then only matters when the count shrinks.
    while (FCols.Count() < Value)
        FCols.Extents.append(FDefaultColWidth);
    FCols.Extents.resize(Value);
    ResizeCells();
    ClampPositions();
    UpdateScrollBars();
    viewport()->update();
    ColWidthsChanged();
}

// Follows the same steps and limits as SetColCount, on the row axis.
void TStringGrid::SetRowCount(int Value)
{
    Value = qMax(1, Value);
    if (Value == RowCount())
        return;
    HideEdit();
    if (FRows.FixedCount >= Value)
        FRows.FixedCount = Value - 1;
    while (FRows.Count() < Value)
        FRows.Extents.append(FDefaultRowHeight);
    FRows.Extents.resize(Value);
    ResizeCells();
    ClampPositions();
    UpdateScrollBars();
    viewport()->update();
    RowHeightsChanged();
}

// At least one column stays scrollable, so the count is limited to ColCount() - 1. The view
// returns to the first scrolling column, and ClampPositions moves the current cell out of the
// newly fixed ones.
void TStringGrid::SetFixedCols(int Value)
{
    FCols.FixedCount = qBound(0, Value, ColCount() - 1);
    FTopLeft.setX(FCols.FixedCount);
    ClampPositions();
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetFixedRows(int Value)
{
    FRows.FixedCount = qBound(0, Value, RowCount() - 1);
    FTopLeft.setY(FRows.FixedCount);
    ClampPositions();
    UpdateScrollBars();
    viewport()->update();
}

// Overwrites the width of every existing column, including those set one at a time with
// SetColWidths, and serves as the width of columns added later.
void TStringGrid::SetDefaultColWidth(int Value)
{
    FDefaultColWidth = qMax(0, Value);
    for (int &w : FCols.Extents)
        w = FDefaultColWidth;
    ClampPositions();
    UpdateScrollBars();
    viewport()->update();
    ColWidthsChanged();
}

void TStringGrid::SetDefaultRowHeight(int Value)
{
    FDefaultRowHeight = qMax(0, Value);
    for (int &h : FRows.Extents)
        h = FDefaultRowHeight;
    ClampPositions();
    UpdateScrollBars();
    viewport()->update();
    RowHeightsChanged();
}

int TStringGrid::ColWidths(int Index) const
{
    return Index >= 0 && Index < ColCount() ? FCols.Extents.at(Index) : 0;
}

void TStringGrid::SetColWidths(int Index, int Value)
{
    // An unchanged width returns early, so ColWidthsChanged reports real changes only. Negative
    // values count as 0.
    if (Index < 0 || Index >= ColCount() || FCols.Extents.at(Index) == qMax(0, Value))
        return;
    FCols.Extents[Index] = qMax(0, Value);
    ClampPositions();
    UpdateScrollBars();
    // The edited cell may have moved, changed size or left the view, and UpdateEdit handles all
    // three.
    if (FEditor && FEditor->isVisible())
        UpdateEdit();
    viewport()->update();
    ColWidthsChanged();
}

int TStringGrid::RowHeights(int Index) const
{
    return Index >= 0 && Index < RowCount() ? FRows.Extents.at(Index) : 0;
}

void TStringGrid::SetRowHeights(int Index, int Value)
{
    if (Index < 0 || Index >= RowCount() || FRows.Extents.at(Index) == qMax(0, Value))
        return;
    FRows.Extents[Index] = qMax(0, Value);
    ClampPositions();
    UpdateScrollBars();
    if (FEditor && FEditor->isVisible())
        UpdateEdit();
    viewport()->update();
    RowHeightsChanged();
}

// Both axes share one line width, which is why paintEvent can read it from the columns alone.
void TStringGrid::SetGridLineWidth(int Value)
{
    FCols.LineWidth = FRows.LineWidth = qMax(0, Value);
    ClampPositions();
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetOptions(TGridOptions Value)
{
    FOptions = Value;
    // Row selection rules out editing and is tested first. CanEditShow still requires goEditing,
    // so goAlwaysShowEditor by itself shows no editor.
    if (FOptions & goRowSelect)
        HideEditor();
    else if (FOptions & goAlwaysShowEditor)
        ShowEditor();
    else if (!(FOptions & goEditing))
        HideEditor();
    viewport()->update();
}

void TStringGrid::SetColor(TColor Value)
{
    FColor = Value;
    viewport()->update();
}

void TStringGrid::SetFixedColor(TColor Value)
{
    FFixedColor = Value;
    viewport()->update();
}

QString TStringGrid::Cells(int ACol, int ARow) const
{
    if (ARow < 0 || ARow >= RowCount() || ACol < 0 || ACol >= ColCount())
        return QString();
    return FCells.at(ARow).at(ACol);
}

// Ignores positions outside the grid and repaints just the one cell when it is in view.
void TStringGrid::SetCells(int ACol, int ARow, const QString &Value)
{
    if (ARow < 0 || ARow >= RowCount() || ACol < 0 || ACol >= ColCount())
        return;
    FCells[ARow][ACol] = Value;
    const QRect r = CellRect(ACol, ARow);
    if (!r.isNull())
        viewport()->update(r);
    // A text set by the program is loaded into an editor open on that cell. For text coming from
    // the editor this is skipped: reloading would select everything after each keystroke and
    // replace the text Escape returns to.
    if (!FSettingFromEditor && FEditor && FEditor->isVisible() && FEditor->FCol == ACol && FEditor->FRow == ARow)
        FEditor->UpdateContents();
}

QStringList TStringGrid::Rows(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() ? FCells.at(ARow) : QStringList();
}

// Goes through the same checks as a user's move, so a fixed or missing column, or a refusal by
// SelectCell, leaves the current cell where it is.
void TStringGrid::SetCol(int Value)
{
    FocusCell(Value, Row());
}

void TStringGrid::SetRow(int Value)
{
    FocusCell(Col(), Value);
}

bool TStringGrid::FocusCell(int ACol, int ARow, bool MoveAnchor)
{
    return MoveCurrent(ACol, ARow, MoveAnchor, true);
}

// The anchor may lie on either side of the current cell, so the corners are sorted here. With
// goRowSelect the selection covers all scrolling columns of its rows.
TGridRect TStringGrid::Selection() const
{
    TGridRect r;
    r.Left = qMin(FAnchor.x(), FCurrent.x());
    r.Right = qMax(FAnchor.x(), FCurrent.x());
    r.Top = qMin(FAnchor.y(), FCurrent.y());
    r.Bottom = qMax(FAnchor.y(), FCurrent.y());
    if (FOptions & goRowSelect) {
        r.Left = FixedCols();
        r.Right = ColCount() - 1;
    }
    return r;
}

// Left and Top become the anchor, Right and Bottom the current cell. Unlike MoveCurrent this
// neither asks SelectCell nor scrolls nor raises OnClick.
void TStringGrid::SetSelection(const TGridRect &Value)
{
    const QPoint oldCurrent = FCurrent;
    FAnchor = QPoint(qBound(0, Value.Left, ColCount() - 1), qBound(0, Value.Top, RowCount() - 1));
    FCurrent = QPoint(qBound(FixedCols(), Value.Right, ColCount() - 1),
                      qBound(FixedRows(), Value.Bottom, RowCount() - 1));
    if (FCurrent != oldCurrent && FEditor && FEditor->isVisible())
        UpdateEdit();
    viewport()->update();
}

// Limited so that scrolling stops once the last row is fully in view. TopLeftChanged is called
// only for a real change, after the scroll bars agree with the new position.
void TStringGrid::SetTopRow(int Value)
{
    const int top = qBound(FixedRows(), Value, qMax(FixedRows(), FRows.MaxFirst(ViewHeight())));
    if (top == TopRow())
        return;
    FTopLeft.setY(top);
    UpdateScrollBars();
    viewport()->update();
    TopLeftChanged();
}

void TStringGrid::SetLeftCol(int Value)
{
    const int left = qBound(FixedCols(), Value, qMax(FixedCols(), FCols.MaxFirst(ViewWidth())));
    if (left == LeftCol())
        return;
    FTopLeft.setX(left);
    UpdateScrollBars();
    viewport()->update();
    TopLeftChanged();
}

int TStringGrid::VisibleRowCount() const
{
    return qMax(0, FRows.LastFullyVisible(TopRow(), ViewHeight()) - TopRow() + 1);
}

int TStringGrid::VisibleColCount() const
{
    return qMax(0, FCols.LastFullyVisible(LeftCol(), ViewWidth()) - LeftCol() + 1);
}

// Null when the cell is scrolled off or begins beyond the view. A cell cut by the edge still gives
// its full rectangle, reaching past the view.
QRect TStringGrid::CellRect(int ACol, int ARow) const
{
    const int x = FCols.CellStart(ACol, LeftCol(), ViewWidth());
    const int y = FRows.CellStart(ARow, TopRow(), ViewHeight());
    if (x < 0 || y < 0 || x >= ViewWidth() || y >= ViewHeight())
        return QRect();
    return QRect(x, y, FCols.Extents.at(ACol), FRows.Extents.at(ARow));
}

// Sets both results even when it returns false; the direction without a cell is then -1.
bool TStringGrid::MouseToCell(int X, int Y, int &ACol, int &ARow) const
{
    ACol = FCols.CellAt(X, LeftCol(), ViewWidth());
    ARow = FRows.CellAt(Y, TopRow(), ViewHeight());
    return ACol >= 0 && ARow >= 0;
}

int TStringGrid::GetEditStyle(int, int)
{
    return 0;
}

// The editor needs goEditing, no row selection, a current cell outside the fixed ones, and either
// a started edit (FEditorMode) or goAlwaysShowEditor.
bool TStringGrid::CanEditShow()
{
    return (FOptions & goEditing) && !(FOptions & goRowSelect) && Row() >= FixedRows() && Col() >= FixedCols()
        && Row() < RowCount() && Col() < ColCount() && (FEditorMode || (FOptions & goAlwaysShowEditor));
}

// MoveCurrent asks this before going to a different cell; false would keep the current one. Here
// each move is allowed.
bool TStringGrid::SelectCell(int, int)
{
    return true;
}

QString TStringGrid::GetEditText(int ACol, int ARow)
{
    QString value = Cells(ACol, ARow);
    if (OnGetEditText)
        OnGetEditText(this, ACol, ARow, value);
    return value;
}

void TStringGrid::SetEditText(int ACol, int ARow, const QString &Value)
{
    // The flag covers just the store, so SetCells does not reload the editor that is being typed
    // in. It is down again when the handler runs, and a cell text set from there does reach the
    // editor.
    FSettingFromEditor = true;
    SetCells(ACol, ARow, Value);
    FSettingFromEditor = false;
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, Value);
}

void TStringGrid::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

TInplaceEdit *TStringGrid::CreateEditor()
{
    return new TInplaceEdit(this);
}

void TStringGrid::SetEditorMode(bool Value)
{
    if (Value)
        ShowEditor();
    else
        HideEditor();
}

// CanEditShow looks at FEditorMode, so it is set before the attempt and taken back when no editor
// appeared, for example because the options forbid it.
void TStringGrid::ShowEditor()
{
    FEditorMode = true;
    UpdateEdit();
    if (!FEditor || !FEditor->isVisible())
        FEditorMode = false;
}

// Ends editing altogether. HideEdit merely removes the widget and leaves FEditorMode alone, which
// lets the editor return when a scrolled-off cell comes back into view.
void TStringGrid::HideEditor()
{
    FEditorMode = false;
    HideEdit();
}

void TStringGrid::HideEdit()
{
    if (!FEditor || !FEditor->isVisible())
        return;
    // Asked before hiding, because a hidden widget loses the focus. The grid takes it over so that
    // the keyboard keeps working.
    const bool hadFocus = FEditor->hasFocus();
    FEditor->HideEditor();
    FEditor->hide();
    if (hadFocus) {
        // Without this flag focusInEvent would show an always-shown editor again at the very
        // moment it is being hidden.
        FHidingEditor = true;
        setFocus(Qt::OtherFocusReason);
        FHidingEditor = false;
    }
}

// Brings the editor in line with the current cell: hidden when editing is not possible or the cell
// is out of view, otherwise created if needed, loaded and placed.
void TStringGrid::UpdateEdit()
{
    if (!CanEditShow()) {
        HideEdit();
        return;
    }
    const QRect r = CellRect(Col(), Row());
    if (r.isNull()) {
        HideEdit();
        return;
    }
    if (!FEditor) {
        FEditor = CreateEditor();
        FEditor->hide();
    }
    // The text is loaded only for another cell or when the editor was hidden. For a mere move or
    // resize the typed text, caret and selection survive.
    if (FEditor->FCol != Col() || FEditor->FRow != Row() || !FEditor->isVisible()) {
        if (FEditor->isVisible())
            FEditor->HideEditor();
        FEditor->FCol = Col();
        FEditor->FRow = Row();
        FEditor->UpdateContents();
    }
    FEditor->Move(r);
    if (!FEditor->isVisible()) {
        // The editor takes the focus only from the grid itself, so showing it does not pull the
        // focus away from another widget.
        const bool focus = hasFocus();
        FEditor->show();
        if (focus)
            FEditor->setFocus(Qt::OtherFocusReason);
    }
}

// Scrolls by the smallest amount that shows the current cell. If rows 1 to 5 fit and row 7 becomes
// current, top goes up to 3. Rows may differ in height, so each step is measured, and top stops at
// the current row when that row is larger than the view.
void TStringGrid::ScrollCurrentIntoView()
{
    if (Row() < TopRow()) {
        SetTopRow(Row());
    } else {
        int top = TopRow();
        while (top < Row() && FRows.LastFullyVisible(top, ViewHeight()) < Row())
            ++top;
        SetTopRow(top);
    }
    // With row selection the whole row is current, so the horizontal position is left to the user.
    if (FOptions & goRowSelect)
        return;
    if (Col() < LeftCol()) {
        SetLeftCol(Col());
    } else {
        int left = LeftCol();
        while (left < Col() && FCols.LastFullyVisible(left, ViewWidth()) < Col())
            ++left;
        SetLeftCol(left);
    }
}

// Moves the current cell and returns false when the target is fixed, outside the grid or refused
// by SelectCell. MoveAnchor false keeps the anchor and so stretches the selection. Going to the
// cell that is already current succeeds without asking SelectCell and without OnClick.
bool TStringGrid::MoveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show)
{
    if (ACol < FixedCols() || ACol >= ColCount() || ARow < FixedRows() || ARow >= RowCount())
        return false;
    if (QPoint(ACol, ARow) != FCurrent && !SelectCell(ACol, ARow))
        return false;
    const bool moved = QPoint(ACol, ARow) != FCurrent;
    // The editor is hidden while FCurrent still names its cell. Leaving a cell ends the edit
    // unless the editor is to be shown all the time.
    if (moved) {
        HideEdit();
        if (!(FOptions & goAlwaysShowEditor))
            FEditorMode = false;
    }
    FCurrent = QPoint(ACol, ARow);
    if (MoveAnchor || !(FOptions & goRangeSelect))
        FAnchor = FCurrent;
    ScrollCurrentIntoView();
    viewport()->update();
    if (Show && (FOptions & goAlwaysShowEditor))
        UpdateEdit();
    // Raised last, so a handler sees the new position, scrolling and editor. Moves by keyboard or
    // by program raise it as well.
    if (moved && OnClick)
        OnClick(this);
    return true;
}

// Makes the editor follow its cell after scrolling: moved while the cell is in view, hidden when
// it leaves, and shown again when it returns, as FEditorMode is still set.
void TStringGrid::TopLeftChanged()
{
    if (FEditor && FEditor->isVisible()) {
        const QRect r = CellRect(Col(), Row());
        if (r.isNull())
            HideEdit();
        else
            FEditor->Move(r);
    } else if (FEditorMode || (FOptions & goAlwaysShowEditor)) {
        UpdateEdit();
    }
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

// Expects the painter's brush, pen and font as paintEvent set them for this cell. Fixed cells get
// their background and frame even without DefaultDrawing, and OnDrawCell comes last, on top of the
// default drawing.
void TStringGrid::DrawCell(QPainter &Canvas, int ACol, int ARow, const QRect &Rect, int State)
{
    if (DefaultDrawing || (State & odsFixed))
        Canvas.fillRect(Rect, Canvas.brush());
    if (State & odsFixed)
        Frame3D(Canvas, Rect, clBtnHighlight, clBtnShadow);
    if (DefaultDrawing) {
        Canvas.save();
        // Keeps a long text from running into the neighbouring cell; the save and restore around
        // it drop this clip before the handler draws.
        Canvas.setClipRect(Rect, Qt::IntersectClip);
        Canvas.drawText(Rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        Cells(ACol, ARow));
        Canvas.restore();
    }
    if (OnDrawCell)
        OnDrawCell(this, ACol, ARow, Rect, State);
}

void TStringGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    // Points at the painter during this call only and is cleared at the end, since p is a local
    // object.
    FCanvas = &p;
    const int vw = ViewWidth();
    const int vh = ViewHeight();
    p.fillRect(viewport()->rect(), ColorToQColor(FColor));
    const TGridRect sel = Selection();
    // The grid counts as focused while its editor has the focus.
    const bool focused = hasFocus() || (FEditor && FEditor->hasFocus());
    const int lw = FCols.LineWidth;
    // Lists the fixed cells and then the scrolling ones that start inside the view, including the
    // last one cut by the edge.
    auto visible = [](const TGridAxis &axis, int first, int extent) {
        QList<int> cells;
        for (int i = 0; i < qMin(axis.FixedCount, axis.Count()); ++i)
            cells.append(i);
        for (int i = first; i < axis.Count() && axis.CellStart(i, first) < extent; ++i)
            cells.append(i);
        return cells;
    };
    const QList<int> rows = visible(FRows, TopRow(), vh);
    const QList<int> cols = visible(FCols, LeftCol(), vw);
    for (int r : rows) {
        const int y = FRows.CellStart(r, TopRow());
        if (y >= vh)
            continue;
        for (int c : cols) {
            const int x = FCols.CellStart(c, LeftCol());
            if (x >= vw)
                continue;
            const QRect rect(x, y, FCols.Extents.at(c), FRows.Extents.at(r));
            const bool fixed = r < FixedRows() || c < FixedCols();
            int state = 0;
            if (fixed) {
                state |= odsFixed;
            } else {
                if (c >= sel.Left && c <= sel.Right && r >= sel.Top && r <= sel.Bottom)
                    state |= odsSelected;
                if (focused && c == Col() && r == Row())
                    state |= odsFocused;
            }
            // Each cell gets its own painter state, so changes made by DrawCell or a handler do
            // not carry over to the next one.
            p.save();
            p.setFont(font());
            // The focused cell can be part of the selection. It keeps the plain colours and just
            // gets the focus frame, unless goDrawFocusSelected or goRowSelect asks for the
            // highlight.
            if (fixed) {
                p.setBrush(ColorToQColor(FFixedColor));
                p.setPen(ColorToQColor(clBtnText));
            } else if ((state & odsSelected)
                       && (!(state & odsFocused) || (FOptions & (goDrawFocusSelected | goRowSelect)))) {
                p.setBrush(ColorToQColor(clHighlight));
                p.setPen(ColorToQColor(clHighlightText));
            } else {
                p.setBrush(ColorToQColor(FColor));
                p.setPen(ColorToQColor(clWindowText));
            }
            DrawCell(p, c, r, rect, state);
            if (DefaultDrawing && (state & odsFocused) && !(FOptions & goRowSelect)) {
                p.setPen(ColorToQColor(clWindowText));
                DrawFocusRect(p, rect);
            }
            p.restore();
            if (lw > 0) {
                const bool vert = fixed ? (FOptions & goFixedVertLine) : (FOptions & goVertLine);
                const bool horz = fixed ? (FOptions & goFixedHorzLine) : (FOptions & goHorzLine);
                const QColor line = ColorToQColor(fixed ? clBtnShadow : clBtnFace);
                // QRect::right() is the last pixel inside: a cell at 65 with width 64 has right()
                // 128, so its line starts at 129. Adding lw to the length fills the corner where
                // both lines meet.
                if (vert)
                    p.fillRect(QRect(rect.right() + 1, y, lw, rect.height() + lw), line);
                if (horz)
                    p.fillRect(QRect(x, rect.bottom() + 1, rect.width() + lw, lw), line);
            }
        }
    }
    FCanvas = nullptr;
}

void TStringGrid::resizeEvent(QResizeEvent *Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    // A larger view lowers the greatest useful top-left, so positions are clamped before the bars
    // and the editor are adjusted.
    ClampPositions();
    UpdateScrollBars();
    if (FEditor && FEditor->isVisible())
        UpdateEdit();
}

// Finds the border under the mouse within 2 pixels. Kind becomes 1 for a column border in the
// fixed rows, 2 for a row border in the fixed columns, and 0 with the result -1 for neither. The
// index is that of the cell before the border: a column at 65 with width 64 answers to x from 127
// to 131.
int TStringGrid::SizingTarget(const QPoint &Pos, int &Kind) const
{
    Kind = 0;
    const int vw = ViewWidth();
    const int vh = ViewHeight();
    if (Pos.y() < FRows.FixedExtent()) {
        for (int c = 0; c < ColCount(); ++c) {
            const int x = FCols.CellStart(c, LeftCol());
            // Scrolled-off columns have no position and are passed over; those further right may
            // still be in view.
            if (x < 0)
                continue;
            if (x >= vw)
                break;
            const int border = x + FCols.Extents.at(c);
            if (qAbs(Pos.x() - border) <= 2) {
                Kind = 1;
                return c;
            }
        }
    }
    if (Pos.x() < FCols.FixedExtent()) {
        for (int r = 0; r < RowCount(); ++r) {
            const int y = FRows.CellStart(r, TopRow());
            if (y < 0)
                continue;
            if (y >= vh)
                break;
            const int border = y + FRows.Extents.at(r);
            if (qAbs(Pos.y() - border) <= 2) {
                Kind = 2;
                return r;
            }
        }
    }
    return -1;
}

void TStringGrid::mousePressEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton) {
        int kind = 0;
        const int index = SizingTarget(pos, kind);
        // A border whose sizing option is off is treated like any other place in the grid.
        if ((kind == 1 && (FOptions & goColSizing)) || (kind == 2 && (FOptions & goRowSizing))) {
            FSizing = kind;
            FSizingIndex = index;
            // The starting point and size are kept so that each move is computed from them and
            // rounding or limits do not add up during the drag.
            FSizingStart = kind == 1 ? pos.x() : pos.y();
            FSizingExtent = kind == 1 ? ColWidths(index) : RowHeights(index);
        } else {
            if (!hasFocus())
                setFocus(Qt::MouseFocusReason);
            int c = -1;
            int r = -1;
            if (MouseToCell(pos.x(), pos.y(), c, r) && c >= FixedCols() && r >= FixedRows()) {
                // A click on the cell that is already current opens the editor; a click elsewhere
                // moves there first. Clicks on fixed cells change neither.
                if ((FOptions & goEditing) && !(FOptions & goRowSelect) && c == Col() && r == Row()) {
                    ShowEditor();
                } else {
                    // With Shift the anchor stays, so the range stretches from it to the clicked
                    // cell.
                    const bool extend = (Event->modifiers() & Qt::ShiftModifier) && (FOptions & goRangeSelect);
                    MoveCurrent(c, r, !extend, true);
                    FSelecting = FOptions & goRangeSelect;
                }
            }
        }
    }
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), Event->modifiers(), pos.x(), pos.y());
}

void TStringGrid::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    if (FSizing) {
        const int delta = (FSizing == 1 ? pos.x() : pos.y()) - FSizingStart;
        // Dragging from 129 to 149 makes a column of 64 into one of 84. The lower limit of 1 keeps
        // a drag from closing the cell completely, though SetColWidths itself accepts 0.
        const int extent = qMax(1, FSizingExtent + delta);
        if (FSizing == 1)
            SetColWidths(FSizingIndex, extent);
        else
            SetRowHeights(FSizingIndex, extent);
        return;
    }
    if (FSelecting && (Event->buttons() & Qt::LeftButton)) {
        int c = -1;
        int r = -1;
        // The anchor stays where the press put it. Over a grid line, a fixed cell or outside the
        // view the selection is left as it was.
        if (MouseToCell(pos.x(), pos.y(), c, r) && c >= FixedCols() && r >= FixedRows())
            MoveCurrent(c, r, false, true);
        return;
    }
    int kind = 0;
    SizingTarget(pos, kind);
    if (kind == 1 && (FOptions & goColSizing))
        viewport()->setCursor(Qt::SplitHCursor);
    else if (kind == 2 && (FOptions & goRowSizing))
        viewport()->setCursor(Qt::SplitVCursor);
    else
        viewport()->unsetCursor();
}

void TStringGrid::mouseReleaseEvent(QMouseEvent *Event)
{
    FSizing = 0;
    FSelecting = false;
    const QPoint pos = Event->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(this, Event->button(), Event->modifiers(), pos.x(), pos.y());
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, and the base
// handler is not called, so OnMouseDown is not raised for it.
void TStringGrid::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        DblClick();
}

void TStringGrid::wheelEvent(QWheelEvent *Event)
{
    Event->accept();
    // A wheel notch counts 120, but fine devices send smaller steps, which are collected: 50, 50
    // and 50 make 150, giving one notch and a rest of 30. Division truncates towards zero, so it
    // works alike in both directions.
    FWheelRest += Event->angleDelta().y();
    const int notches = FWheelRest / 120;
    FWheelRest -= notches * 120;
    if (notches == 0)
        return;
    BeforeVScroll();
    SetTopRow(TopRow() - notches * 3);
}

// Handles a key for the grid and returns whether it was used. Both keyPressEvent and the editor
// call it, the latter for keys that leave the cell. Most keys just compute a target, which is
// limited and applied after the switch.
bool TStringGrid::GridKey(QKeyEvent *Event)
{
    const Qt::KeyboardModifiers mods = Event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool rowSelect = FOptions & goRowSelect;
    int c = Col();
    int r = Row();
    bool move = true;
    switch (Event->key()) {
    case Qt::Key_Up: --r; break;
    case Qt::Key_Down: ++r; break;
    // At least one row per page, so the key still moves when no row fits completely.
    case Qt::Key_PageUp: r -= qMax(1, VisibleRowCount()); break;
    case Qt::Key_PageDown: r += qMax(1, VisibleRowCount()); break;
    case Qt::Key_Home:
        if (ctrl || rowSelect)
            r = FixedRows();
        else
            c = FixedCols();
        break;
    case Qt::Key_End:
        if (ctrl || rowSelect)
            r = RowCount() - 1;
        else
            c = ColCount() - 1;
        break;
    case Qt::Key_Left:
        // With a whole row selected there is no column to move to, so Left and Right scroll the
        // view instead.
        if (rowSelect) {
            SetLeftCol(LeftCol() - 1);
            return true;
        }
        --c;
        break;
    case Qt::Key_Right:
        if (rowSelect) {
            SetLeftCol(LeftCol() + 1);
            return true;
        }
        ++c;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!(FOptions & goTabs))
            return false;
        // Tab runs through the scrolling cells row by row and wraps at both ends: with 5 by 5
        // cells and one fixed row and column, (4, 2) is followed by (1, 3) and (4, 4) by (1, 1).
        // The selection shrinks to the new cell even when Shift is held.
        if (Event->key() == Qt::Key_Backtab || shift) {
            if (--c < FixedCols()) {
                c = ColCount() - 1;
                if (--r < FixedRows())
                    r = RowCount() - 1;
            }
        } else if (++c >= ColCount()) {
            c = FixedCols();
            if (++r >= RowCount())
                r = FixedRows();
        }
        MoveCurrent(c, r, true, true);
        return true;
    case Qt::Key_F2:
        if (FOptions & goEditing)
            ShowEditor();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter starts or ends editing. An always-shown editor has nothing to switch, yet the key
        // still counts as used.
        if ((FOptions & goEditing) && !(FOptions & goAlwaysShowEditor)) {
            if (FEditorMode)
                HideEditor();
            else
                ShowEditor();
        }
        return true;
    default:
        move = false;
        break;
    }
    if (move) {
        // Limits the target, so Page Down near the end lands on the last row; MoveCurrent would
        // refuse a row beyond it.
        c = qBound(FixedCols(), c, ColCount() - 1);
        r = qBound(FixedRows(), r, RowCount() - 1);
        const bool extend = shift && (FOptions & goRangeSelect) && !rowSelect;
        MoveCurrent(c, r, !extend, true);
        return true;
    }
    // A character starts editing the current cell.
    const QString text = Event->text();
    if ((FOptions & goEditing) && !text.isEmpty() && text.at(0).isPrint()
        && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        // A newly shown editor has its whole text selected, so the character sent to it below
        // replaces the cell's old text.
        if (!FEditor || !FEditor->isVisible())
            ShowEditor();
        if (FEditor && FEditor->isVisible()) {
            FEditor->setFocus(Qt::OtherFocusReason);
            // The editor gets an event of its own, leaving the accepted state of the original to
            // keyPressEvent. A printable character does not come back here, as SendToGrid passes
            // it on to the line edit.
            QKeyEvent copy(Event->type(), Event->key(), Event->modifiers(), Event->text());
            QCoreApplication::sendEvent(FEditor, &copy);
            return true;
        }
    }
    return false;
}

void TStringGrid::keyPressEvent(QKeyEvent *Event)
{
    int key = Event->key();
    if (OnKeyDown) {
        OnKeyDown(this, key, Event->modifiers());
        // A handler swallows the key by setting it to 0. Any other value has no effect, because
        // GridKey reads the key from the event.
        if (key == 0) {
            Event->accept();
            return;
        }
    }
    // An ignored event goes on to the parent widget, so keys the grid has no use for still work
    // there.
    if (GridKey(Event))
        Event->accept();
    else
        Event->ignore();
}

void TStringGrid::focusInEvent(QFocusEvent *Event)
{
    QAbstractScrollArea::focusInEvent(Event);
    // An always-shown editor appears as soon as the grid gets the focus, except when HideEdit
    // itself is handing it back.
    if ((FOptions & goAlwaysShowEditor) && !FHidingEditor)
        ShowEditor();
    viewport()->update();
}

void TStringGrid::focusOutEvent(QFocusEvent *Event)
{
    QAbstractScrollArea::focusOutEvent(Event);
    viewport()->update();
}

void TStringGrid::scrollContentsBy(int Dx, int Dy)
{
    // UpdateScrollBars is setting the bars from FTopLeft, so reading them back now would be
    // circular.
    if (FSyncing)
        return;
    if (Dy != 0)
        BeforeVScroll();
    // Bar values are cell indexes, so the top-left is read from them directly instead of adding Dx
    // and Dy. The base class, which would shift the viewport by pixels, is not called; everything
    // is repainted.
    FTopLeft.setY(qBound(FixedRows(), verticalScrollBar()->value(),
                         qMax(FixedRows(), FRows.MaxFirst(ViewHeight()))));
    FTopLeft.setX(qBound(FixedCols(), horizontalScrollBar()->value(),
                         qMax(FixedCols(), FCols.MaxFirst(ViewWidth()))));
    Q_UNUSED(Dx);
    viewport()->update();
    TopLeftChanged();
}

bool TStringGrid::event(QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // Like in the editor, Tab must be caught before the base class uses it to change the
        // focus.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (FOptions & goTabs)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(Event);
}
