/*
 * Implements a scrolling list of equally high lines and, on top of it, a tree view whose currently
 * visible nodes are those lines. The free functions hold the arithmetic for paging, hit testing
 * and node layout and touch no widget state, while the classes feed them their current geometry.
 * Count, current line, first line and horizontal offset belong to the list; the tree takes its
 * count from the root node, whose callbacks report each change. Mouse and key events are turned
 * into a line number and end in SetItemIndex, where the tree adds its selection rules. Painting
 * asks DrawLine for one line at a time, in content coordinates that ignore horizontal scrolling.
 */
#include "foundation/UniList.h"

#include "foundation/uPaintTools.h"
#include "foundation/uSysColors.h"
#include "platform/uPlatformLog.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

// ---------------------------------------------------------------------------------------------------------------
// Line list arithmetic

int UniListPageLines(int ClientHeight, int ItemHeight)
{
    // A height below 1 would divide by zero; 0 page lines makes the paint loop draw nothing.
    if (ItemHeight < 1)
        return 0;
    // Only whole lines count: a height of 97 with lines of 16 gives 6, and the one pixel left over
    // belongs to no line.
    return qMax(0, ClientHeight) / ItemHeight;
}

// Allows one step past the last full page, which leaves an empty row at the bottom. With 10 lines
// and 4 per page the limit is 7, showing 7 to 9. UniListFirstLineFor asks for exactly this when
// the last line is current: 9 + 2 - 4 = 7.
int UniListClampFirstLine(int Line, int Count, int PageLines)
{
    return qMax(0, qMin(Line, Count - PageLines + 1));
}

// The limit for scrolling by bar or wheel, which stops at a full last page: 10 lines with 4 per
// page give at most 6. If everything fits, the difference is zero or negative and the result is 0.
int UniListClampScrollLine(int Line, int Count, int PageLines)
{
    return qMax(0, qMin(Line, Count - PageLines));
}

int UniListFirstLineFor(int ItemIndex, int FirstLine, int PageLines)
{
    if (ItemIndex < FirstLine)
        return ItemIndex;
    // A page of one line (or none) cannot keep a line below the current one: the current line goes on top.
    if (PageLines <= 1)
        return ItemIndex;
    if (ItemIndex >= FirstLine + PageLines - 1)
        return ItemIndex + 2 - PageLines;
    return FirstLine;
}

// The result may lie past the last line, so callers have to check or clamp it. Division truncates
// towards zero, so a slightly negative Y such as -5 would land on the first line; the tree's
// methods reject a negative Y before they call this.
int UniListLineAt(int Y, int ItemHeight, int FirstLine)
{
    if (ItemHeight < 1)
        return FirstLine;
    return Y / ItemHeight + FirstLine;
}

bool UniListVScrollNeeded(int Count, int PageLines)
{
    return Count > 0 && PageLines < Count;
}

// ---------------------------------------------------------------------------------------------------------------
// Tree view arithmetic

namespace {
// If the line is lower than the box, the vertical offset turns negative and the box sticks out
// above and below the line.
QRect BoxCentredAt(int CentreX, int Top, int ItemHeight)
{
    return QRect(CentreX - UniTreeBoxSize / 2, Top + (ItemHeight - UniTreeBoxSize) / 2, UniTreeBoxSize,
                 UniTreeBoxSize);
}
} // namespace

// Gives the area of one part of a node in content coordinates. A null rectangle means that the
// part does not exist, and GetNodeRect passes this on as false.
QRect UniTreeNodeRect(const TNodePoint &Node, int Part, int Top, int ItemHeight, int TreeWidth, int ClientWidth)
{
    switch (Part) {
    case unpLine:
        return QRect(0, Top, qMax(0, ClientWidth), ItemHeight);
    case unpText: {
        // For level 1 and a tree width of 19 this is 2 * 19 + 9 - 6 = 41; a check box adds a
        // further 19.
        int left = (Node.Level + 1) * TreeWidth + TreeWidth / 2 - 6;
        if (Node.CheckBox)
            left += TreeWidth;
        if (Node.ShowBitmap)
            left += Node.BitmapWidth + 1;
        // Text that starts beyond the client width gets width 0. With a height above 0 such a
        // rectangle is still not null, so GetNodeRect reports it as found.
        return QRect(left, Top, qMax(0, ClientWidth - left), ItemHeight);
    }
    case unpButton:
        if (!Node.HasChildren())
            return QRect();
        return BoxCentredAt(Node.Level * TreeWidth + TreeWidth / 2, Top, ItemHeight);
    // Returned whether or not the node has a check box, so a hit test must look at Node.CheckBox
    // first, as LeftMouseDown does.
    case unpCheck:
        return BoxCentredAt((Node.Level + 1) * TreeWidth + TreeWidth / 2, Top, ItemHeight);
    default:
        return QRect();
    }
}

// Builds the connectors of one line as strictly horizontal or vertical strokes; DrawLine relies on
// that when it fills them as rectangles one pixel thick.
QList<QLine> UniTreeLines(const TNodePoint &Node, int Line, int Top, int ItemHeight, int TreeWidth, bool ShowRoot)
{
    QList<QLine> lines;
    // The cast serves only the GetParentAtLevel call below.
    auto &node = const_cast<TNodePoint &>(Node);
    const int bottom = Top + ItemHeight - 1;
    const int middle = Top + ItemHeight / 2;
    // The columns of the ancestors that have later siblings.
    int first = (Node.Root && Node.Root->Count() < 2) ? 1 : 0;
    // Without root lines column 0 stays empty, even if the root has several children.
    if (!ShowRoot)
        first = qMax(first, 1);
    for (int k = first; k < Node.Level; ++k) {
        const TNodePoint *ancestor = node.GetParentAtLevel(k);
        if (!ancestor)
            continue;
        const int position = ancestor->GetSiblingPosition();
        // Sibling positions 0 and 3 are those with a later sibling, so their column runs on
        // through this line. Positions 1 and 2 end the column, which is why the node's own stroke
        // below stops at the middle for them.
        if (position == 0 || position == 3) {
            const int x = k * TreeWidth + TreeWidth / 2;
            lines.append(QLine(x, Top, x, bottom));
        }
    }
    // The node's own connector.
    if (Node.Level > 0 || ShowRoot) {
        const int x = Node.Level * TreeWidth + TreeWidth / 2;
        const int position = Node.GetSiblingPosition();
        // Nothing lies above the topmost line of the tree, so no stroke may come in from its upper
        // edge.
        const bool firstLine = Line == 0 && Node.Level == 0;
        if (position == 1 || position == 2) {
            if (!firstLine)
                lines.append(QLine(x, Top, x, middle));
        } else {
            // With Top 0 and a height of 16, the first of several top nodes gets a stroke from 8
            // to 15; a later one that is not the last gets its stroke over the full height.
            lines.append(QLine(x, firstLine && position == 0 ? middle : Top, x, bottom));
        }
        // Runs to the last pixel before the next column: at level 0 with a tree width of 19, from
        // x 9 to x 18.
        lines.append(QLine(x, middle, (Node.Level + 1) * TreeWidth - 1, middle));
    }
    return lines;
}

// Places the parts from left to right, with x as the left edge of the column used last, so the
// text starts one column plus 2 pixels after it. Level 1, width 19, zero offsets and a check box
// give x 38 and text at 59. A 16 pixel image then moves x to 57, is drawn from 62 to 77, sets x
// back to 59 and puts the text at 80.
TUniTreeLineLayout UniTreeLineLayout(const TNodePoint &Node, int Top, const TUniTreeLayoutParams &Params,
                                     int ImageIndex, int ImageWidth)
{
    TUniTreeLineLayout layout;
    const int tw = Params.TreeWidth;
    if (Params.ShowButtons && Node.HasChildren()) {
        layout.Button = BoxCentredAt(Node.Level * tw + tw / 2, Top, Params.ItemHeight);
        // Picture 0 is the plus and 1 the minus, in the numbering of UniTreeCheckPicture.
        layout.ButtonPicture = Node.Expanded ? 1 : 0;
    }
    int x = Node.Level * tw + Params.OffsetTree;
    if (Node.CheckBox) {
        x += tw;
        // Pictures 2 and 3 are the enabled box without and with a tick, 4 and 5 the greyed pair.
        // The numbers must match UniTreeCheckPicture and the order in which the tree's constructor
        // adds the pictures.
        layout.CheckPicture = Node.CheckEnabled ? (Node.Checked ? 3 : 2) : (Node.Checked ? 5 : 4);
        layout.CheckBox = BoxCentredAt(x + tw / 2, Top, Params.ItemHeight);
        x += Params.OffsetCheck;
    }
    if (ImageIndex >= 0) {
        x += tw;
        layout.ImageIndex = ImageIndex;
        layout.ImageAt = QPoint(x + 5, Top + 1);
        // The tree width is taken off again because TextX adds a whole column at the end; what
        // remains is the image width, its 5 pixel indent and the offset.
        x += ImageWidth - tw + Params.OffsetImg + 5;
    }
    // Tests the node's own index, not the ImageIndex argument, which an OnNodeGetImage handler may
    // have changed. A node can therefore get both an image and a bitmap side by side.
    if (Node.ShowBitmap && Node.ImageIndex == -1 && Node.BitmapBitsSize > 0 && !Node.BitmapBits.isNull()) {
        x += tw;
        layout.BitmapRect = QRect(x + 1, Top + 1, Node.BitmapWidth, Params.ItemHeight - 2);
        x += Node.BitmapWidth - tw + Params.OffsetImg;
    }
    x += Params.OffsetText;
    layout.TextX = x + tw + 2;
    return layout;
}

// Draws the small pictures from system colours: 0 plus, 1 minus, 2 to 5 the check boxes. An index
// outside 0 to 5 is not rejected and comes out as an unticked box, greyed from 4 upwards.
QImage UniTreeCheckPicture(int Index)
{
    QImage img(UniTreeBoxSize, UniTreeBoxSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    auto px = [&](int x, int y, TColor c) { p.fillRect(QRect(x, y, 1, 1), ColorToQColor(c)); };
    if (Index == 0 || Index == 1) {
        FillOutlined(p, QRect(2, 2, 9, 9), clWindow, clBtnShadow);
        // The bar of the minus sits on row 6, the middle of the 9 pixel box that starts at 2. The
        // plus adds the same stroke down column 6.
        for (int x = 4; x <= 8; ++x)
            px(x, 6, clWindowFrame);
        if (Index == 0)
            for (int y = 4; y <= 8; ++y)
                px(6, y, clWindowFrame);
        return img;
    }
    const bool greyed = Index >= 4;
    const bool checked = Index == 3 || Index == 5;
    FillOutlined(p, QRect(0, 0, 13, 13), greyed ? clBtnFace : clWindow, greyed ? clBtnShadow : clWindowFrame);
    if (checked) {
        // The tick: columns 3 to 9, three pixels high, down to column 5 and up from there.
        static const int tops[] = {5, 6, 7, 6, 5, 4, 3};
        for (int i = 0; i < 7; ++i)
            for (int y = tops[i]; y < tops[i] + 3; ++y)
                px(3 + i, y, greyed ? clGrayText : clWindowText);
    }
    return img;
}

// ---------------------------------------------------------------------------------------------------------------
// TCustomUniList

TCustomUniList::TCustomUniList(QWidget *Owner)
    : QAbstractScrollArea(Owner)
    , FColor(clWindow)
    , FFontColor(clWindowText)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would come only while a button is held, and the hint under a
    // resting pointer's path would never be asked for.
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole viewport itself.
    viewport()->setAutoFillBackground(false);
    FHintWindow = CreateHintWindow(this);
    FHintWindow->setFont(font());
    FHintWindow->hide();
    resize(121, 97);
    UpdateVScroll();
}

TCustomUniList::~TCustomUniList() = default;

// Worked out from the frame and the FVScrollShown flag rather than from the viewport's size, so
// the result follows the flag as soon as it is set.
int TCustomUniList::ClientWidth() const
{
    return qMax(0, contentsRect().width() - (FVScrollShown ? verticalScrollBar()->sizeHint().width() : 0));
}

// Depends on the horizontal bar only. Showing the vertical bar thus cannot change PageLines, and
// UpdateVScroll can decide in a single pass whether the bar is needed.
int TCustomUniList::ClientHeight() const
{
    return qMax(0, contentsRect().height() - (FHVisible ? horizontalScrollBar()->sizeHint().height() : 0));
}

int TCustomUniList::PageLines() const
{
    return UniListPageLines(ClientHeight(), FItemHeight);
}

void TCustomUniList::SetBorder(TBorderStyle Value)
{
    if (FBorder == Value)
        return;
    FBorder = Value;
    setFrameStyle(Value == bsSingle ? (QFrame::WinPanel | QFrame::Sunken) : QFrame::NoFrame);
    // Has to follow the new frame style, as the frame alters the contents rectangle and with it
    // the number of lines per page.
    UpdateVScroll();
    viewport()->update();
}

// Brings the bar's range, value and visibility into line with the count and the page size. It has
// to run after any change to the count, line height, frame or horizontal bar. While FSyncing is
// set, scrollContentsBy ignores what the bar reports.
void TCustomUniList::UpdateVScroll()
{
    const int pageLines = PageLines();
    const bool need = UniListVScrollNeeded(FCount, pageLines);
    QScrollBar *bar = verticalScrollBar();
    FSyncing = true;
    // When all lines fit there is no bar to scroll back with, so the list returns to the top.
    if (!need)
        FFirstLine = 0;
    {
        const QSignalBlocker block(bar);
        if (need) {
            bar->setRange(0, FCount - pageLines);
            bar->setPageStep(qMax(1, pageLines));
            bar->setSingleStep(1);
            bar->setValue(FFirstLine);
        } else {
            bar->setRange(0, 0);
        }
    }
    if (need != FVScrollShown) {
        // Set before the policy, because the policy change can resize the viewport and come back
        // here through resizeEvent. The nested call then finds the flag already right and leaves
        // the policy alone.
        FVScrollShown = need;
        setVerticalScrollBarPolicy(need ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
    FSyncing = false;
}

void TCustomUniList::SetCount(int Value)
{
    Value = qMax(0, Value);
    if (Value == FCount)
        return;
    FCount = Value;
    // Runs before the clamping so that the range fits the new count, and once more below if the
    // first line had to move.
    UpdateVScroll();
    // A first line left beyond the new end would show an empty page.
    const int first = UniListClampFirstLine(FFirstLine, FCount, PageLines());
    if (first != FFirstLine) {
        FFirstLine = first;
        UpdateVScroll();
    }
    // Emptying the list gives -1, meaning no current line. The move is silent: OnClick is not
    // called.
    if (FItemIndex >= FCount)
        FItemIndex = FCount - 1;
    viewport()->update();
}

void TCustomUniList::SetItemHeight(int Value)
{
    // At least 1, so that the divisions by the line height hold.
    Value = qMax(1, Value);
    if (Value == FItemHeight)
        return;
    FItemHeight = Value;
    UpdateVScroll();
    viewport()->update();
}

// Out of range values go to the nearest line, so callers may simply add or subtract. In an empty
// list nothing happens.
void TCustomUniList::SetItemIndex(int Index)
{
    if (FCount == 0 || Index == FItemIndex)
        return;
    Index = qBound(0, Index, FCount - 1);
    // Compared again after clamping: Page Down on the last line ends up where it was and must not
    // fire OnClick.
    if (Index == FItemIndex)
        return;
    FItemIndex = Index;
    MakeCurrentVisible();
    viewport()->update();
    if (OnClick)
        OnClick(this);
}

// Changes the number only, without scrolling, repainting or OnClick. It is meant for cases where
// the same node has moved to another line. -1 is allowed and is the sole result in an empty list.
void TCustomUniList::SetCurrentLineQuiet(int Line)
{
    FItemIndex = qBound(-1, Line, FCount - 1);
}

void TCustomUniList::MakeCurrentVisible()
{
    const int first = UniListFirstLineFor(FItemIndex, FFirstLine, PageLines());
    if (first != FFirstLine)
        SetFirstLine(first);
}

void TCustomUniList::SetFirstLine(int Line)
{
    FFirstLine = UniListClampFirstLine(Line, FCount, PageLines());
    {
        // The bar's range ends at the last full page, one less than the first line may be. With 10
        // lines and 4 per page the first line can be 7 while the bar stays at 6; unblocked, its
        // signal would pull the first line back to 6.
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setValue(FFirstLine);
    }
    viewport()->update();
    Scrolled();
}

void TCustomUniList::SetShowHintW(bool Value)
{
    FShowHintW = Value;
    if (!Value)
        HideHint();
}

void TCustomUniList::SetHVisible(bool Value)
{
    FHVisible = Value;
    QScrollBar *bar = horizontalScrollBar();
    {
        const QSignalBlocker block(bar);
        // The horizontal range is a fixed 500 pixels, whatever the lines contain; scrollContentsBy
        // uses the same bound.
        bar->setRange(0, Value ? 500 : 0);
        bar->setPageStep(50);
        bar->setSingleStep(1);
        bar->setValue(0);
    }
    FHScrollPos = 0;
    setHorizontalScrollBarPolicy(Value ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The horizontal bar takes height from the page, so fewer lines may fit than before.
    UpdateVScroll();
    viewport()->update();
}

void TCustomUniList::SetColor(TColor Value)
{
    FColor = Value;
    viewport()->update();
}

void TCustomUniList::SetFontColor(TColor Value)
{
    FFontColor = Value;
    viewport()->update();
}

void TCustomUniList::HideHint()
{
    if (FHintWindow && FHintWindow->isVisible())
        FHintWindow->ReleaseHint();
}

QString TCustomUniList::GetHintText(int, int, QPoint &)
{
    return QString();
}

void TCustomUniList::DrawLine(QPainter &Canvas, int Index, const QRect &Rect)
{
    if (OnDrawItem)
        OnDrawItem(this, Index, Rect, 0);
    else
        Canvas.drawText(Rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(Index));
}

void TCustomUniList::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    // FCanvas points to the painter only while the lines are drawn. OnDrawItem gets no painter as
    // an argument, and after painting the pointer would dangle, hence the reset at the end.
    FCanvas = &p;
    const QColor back = ColorToQColor(FColor);
    p.fillRect(viewport()->rect(), back);
    const int width = ClientWidth();
    for (int i = 0; i < PageLines(); ++i) {
        const int line = FFirstLine + i;
        if (line >= FCount)
            break;
        // Widened by the scroll offset so that the line still reaches the right edge after the
        // translation. With width 200 and offset 50 it spans 1 to 249, which lands on -49 to 199.
        const QRect r(1, i * FItemHeight, width + FHScrollPos - 1, FItemHeight);
        // Saved for each line, so that fonts, pens or offsets set while drawing one line do not
        // carry over to the next.
        p.save();
        p.translate(-FHScrollPos, 0);
        p.setFont(font());
        p.fillRect(r, back);
        p.setBrush(back);
        p.setPen(ColorToQColor(FFontColor));
        DrawLine(p, line, r);
        p.restore();
    }
    FCanvas = nullptr;
}

void TCustomUniList::resizeEvent(QResizeEvent *Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    UpdateVScroll();
}

void TCustomUniList::LeftMouseDown(int X, int Y, bool Double)
{
    Q_UNUSED(X);
    Q_UNUSED(Double);
    // A click below the last line selects the last line, because SetItemIndex clamps the number.
    SetItemIndex(UniListLineAt(Y, FItemHeight, FFirstLine));
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    HideHint();
    viewport()->update();
}

void TCustomUniList::MouseDown(QMouseEvent *Event, bool Double)
{
    const QPoint pos = Event->position().toPoint();
    // Keeps the modifiers for the time LeftMouseDown runs, since SetItemIndex takes none as an
    // argument. They are cleared below even after an exception, as the handler there does not
    // rethrow.
    FShift = Event->modifiers();
    if (Event->button() == Qt::LeftButton) {
        try {
            // X is turned into a content coordinate to match the rectangles of UniTreeNodeRect;
            // OnMouseDown below gets the plain viewport position.
            LeftMouseDown(pos.x() + FHScrollPos, pos.y(), Double);
        } catch (...) {
            // A failing handler must not end the mouse handling.
            DebugLogException(QStringLiteral("TCustomUniList.MouseDown"));
        }
    }
    FShift = Qt::NoModifier;
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), Event->modifiers(), pos.x(), pos.y());
}

void TCustomUniList::mousePressEvent(QMouseEvent *Event)
{
    MouseDown(Event, false);
}

void TCustomUniList::mouseDoubleClickEvent(QMouseEvent *Event)
{
    MouseDown(Event, true);
    if (Event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
}

void TCustomUniList::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    if (FShowHintW) {
        QPoint at;
        const QString text = GetHintText(pos.x(), pos.y(), at);
        if (text.isEmpty()) {
            HideHint();
        } else {
            QRect r = FHintWindow->CalcHintRect(500, text);
            r.moveTopLeft(viewport()->mapToGlobal(at));
            // Kept within the screen it starts on: a long text near the right edge moves left.
            if (const QScreen *screen = QGuiApplication::screenAt(r.topLeft()) ? QGuiApplication::screenAt(r.topLeft())
                                                                                : this->screen()) {
                const QRect area = screen->availableGeometry();
                if (r.right() > area.right())
                    r.moveRight(area.right());
                // Checked after the right edge, so a hint wider than the screen keeps its
                // beginning visible.
                if (r.left() < area.left())
                    r.moveLeft(area.left());
                if (r.bottom() > area.bottom())
                    r.moveBottom(area.bottom());
            }
            // Shown anew only if the text or place differs; otherwise each mouse move over the
            // same line would activate the hint again.
            if (!FHintWindow->isVisible() || FHintWindow->Text() != text || FHintWindow->geometry() != r)
                FHintWindow->ActivateHint(r, text);
        }
    }
    if (OnMouseMove)
        OnMouseMove(this, Event->modifiers(), pos.x(), pos.y());
}

void TCustomUniList::mouseReleaseEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(this, Event->button(), Event->modifiers(), pos.x(), pos.y());
}

void TCustomUniList::wheelEvent(QWheelEvent *Event)
{
    Event->accept();
    // Fine wheels and touchpads send less than the 120 units of one notch, so the rest is carried
    // over. Three events of 50 add up to 150: one notch, with 30 left. Division truncates towards
    // zero, so the same holds for negative sums when scrolling down.
    FWheelRest += Event->angleDelta().y();
    const int notches = FWheelRest / 120;
    FWheelRest -= notches * 120;
    if (notches == 0)
        return;
    FFirstLine = UniListClampScrollLine(FFirstLine - notches, FCount, PageLines());
    {
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setValue(FFirstLine);
    }
    viewport()->update();
    Scrolled();
}

// The steps may run past either end, since SetItemIndex clamps them. True means that the key was
// used, even if the current line did not move.
bool TCustomUniList::NavigationKey(int Key, Qt::KeyboardModifiers)
{
    switch (Key) {
    case Qt::Key_PageUp: SetItemIndex(FItemIndex - PageLines()); return true;
    case Qt::Key_PageDown: SetItemIndex(FItemIndex + PageLines()); return true;
    case Qt::Key_End: SetItemIndex(FCount - 1); return true;
    case Qt::Key_Home: SetItemIndex(0); return true;
    case Qt::Key_Up: SetItemIndex(FItemIndex - 1); return true;
    case Qt::Key_Down: SetItemIndex(FItemIndex + 1); return true;
    default: return false;
    }
}

void TCustomUniList::keyPressEvent(QKeyEvent *Event)
{
    int key = Event->key();
    if (OnKeyDown) {
        OnKeyDown(this, key, Event->modifiers());
        // A handler marks the key as dealt with by setting it to 0, which skips the navigation.
        if (key == 0) {
            Event->accept();
            return;
        }
    }
    FShift = Event->modifiers();
    bool handled = false;
    try {
        handled = NavigationKey(key, Event->modifiers());
    } catch (...) {
        FShift = Qt::NoModifier;
        // Unlike in MouseDown the exception travels on, so the modifiers have to be cleared here
        // first, or a later SetItemIndex would still see Shift or Ctrl.
        throw;
    }
    FShift = Qt::NoModifier;
    if (handled)
        Event->accept();
    else
        Event->ignore();
}

void TCustomUniList::focusInEvent(QFocusEvent *Event)
{
    QAbstractScrollArea::focusInEvent(Event);
    // The tree paints selected lines in another colour when it lacks the focus, so both focus
    // events repaint.
    viewport()->update();
    if (OnEnter)
        OnEnter(this);
}

void TCustomUniList::focusOutEvent(QFocusEvent *Event)
{
    QAbstractScrollArea::focusOutEvent(Event);
    viewport()->update();
    if (OnExit)
        OnExit(this);
}

void TCustomUniList::enterEvent(QEnterEvent *Event)
{
    QAbstractScrollArea::enterEvent(Event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TCustomUniList::leaveEvent(QEvent *Event)
{
    QAbstractScrollArea::leaveEvent(Event);
    HideHint();
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// Qt calls this when a bar's value changes. The new position is read from the bar instead of being
// added up from Dx and Dy, so the two cannot drift apart.
void TCustomUniList::scrollContentsBy(int Dx, int Dy)
{
    if (FSyncing)
        return;
    if (Dy != 0) {
        FFirstLine = UniListClampScrollLine(verticalScrollBar()->value(), FCount, PageLines());
        viewport()->update();
        Scrolled();
    }
    if (Dx != 0) {
        FHScrollPos = FHVisible ? qBound(0, horizontalScrollBar()->value(), 500) : 0;
        viewport()->update();
    }
}

bool TCustomUniList::viewportEvent(QEvent *Event)
{
    // The control shows its own name hint instead of the tool tip.
    if (Event->type() == QEvent::ToolTip)
        return true;
    return QAbstractScrollArea::viewportEvent(Event);
}

bool TCustomUniList::event(QEvent *Event)
{
    // The tree's GetHintText measures names with the hint window's font, while the lines are drawn
    // with the control's font; the two must stay equal for the width test to fit.
    if (Event->type() == QEvent::FontChange && FHintWindow)
        FHintWindow->setFont(font());
    if (Event->type() == QEvent::ToolTip)
        return true;
    return QAbstractScrollArea::event(Event);
}

// ---------------------------------------------------------------------------------------------------------------
// TCustomUniTreeView

TCustomUniTreeView::TCustomUniTreeView(QWidget *Owner)
    : TCustomUniList(Owner)
    , FRoot(std::make_unique<TRootNodePoint>())
    , FCheckImages(std::make_unique<TImageList>(UniTreeBoxSize, UniTreeBoxSize))
    , FLineColor(clScrollBar)
{
    // The position in the list is the picture number that UniTreeLineLayout returns, so the order
    // of adding matters.
    for (int i = 0; i < 6; ++i)
        FCheckImages->Add(UniTreeCheckPicture(i));
    FRoot->OnLinearChange = [this](TRootNodePoint *, int Index, int State) { RootLinearChange(Index, State); };
    FRoot->OnEndUpdate = [this](TRootNodePoint *) { RootEndUpdate(); };
    FRoot->OnNodeChange = [this](TRootNodePoint *, TNodePoint *Node, int Line, int What) {
        RootNodeChange(Node, Line, What);
    };
    FRoot->OnNodeSelect = [this](TNodePoint *, TNodePoint *Node, bool &Selected) {
        if (OnNodeSelect)
            OnNodeSelect(this, Node, Selected);
    };
    FRoot->OnNodeExpanded = [this](TRootNodePoint *, TNodePoint *Node) {
        if (OnNodeExpanded)
            OnNodeExpanded(this, Node);
    };
}

TCustomUniTreeView::~TCustomUniTreeView()
{
    // The callbacks capture this view. They are cleared before the root goes, so nothing the root
    // does while being destroyed can call into a view that is itself being torn down.
    FRoot->OnLinearChange = nullptr;
    FRoot->OnEndUpdate = nullptr;
    FRoot->OnNodeChange = nullptr;
    FRoot->OnNodeSelect = nullptr;
    FRoot->OnNodeExpanded = nullptr;
    FRoot.reset();
}

// This setter and those down to SetOffsetText merely repaint, as DrawLine reads the fields for
// each line; none of them affects the count or the scroll range.
void TCustomUniTreeView::SetShowLines(bool Value)
{
    FShowLines = Value;
    viewport()->update();
}

void TCustomUniTreeView::SetShowButtons(bool Value)
{
    FShowButtons = Value;
    viewport()->update();
}

void TCustomUniTreeView::SetShowRoot(bool Value)
{
    FShowRoot = Value;
    viewport()->update();
}

void TCustomUniTreeView::SetLineColor(TColor Value)
{
    FLineColor = Value;
    viewport()->update();
}

void TCustomUniTreeView::SetTreeWidth(int Value)
{
    FTreeWidth = Value;
    viewport()->update();
}

void TCustomUniTreeView::SetImages(TImageList *Value)
{
    // The list is borrowed: the view's destructor does not free it.
    FImages = Value;
    viewport()->update();
}

void TCustomUniTreeView::SetOptions(TUniTreeOptions Value)
{
    FOptions = Value;
    viewport()->update();
}

void TCustomUniTreeView::SetOffsetTree(int Value)
{
    FOffsetTree = Value;
    viewport()->update();
}

void TCustomUniTreeView::SetOffsetCheck(int Value)
{
    FOffsetCheck = Value;
    viewport()->update();
}

void TCustomUniTreeView::SetOffsetImg(int Value)
{
    FOffsetImg = Value;
    viewport()->update();
}

void TCustomUniTreeView::SetOffsetText(int Value)
{
    FOffsetText = Value;
    viewport()->update();
}

void TCustomUniTreeView::BeginUpdate()
{
    FRoot->BeginUpdate();
}

void TCustomUniTreeView::EndUpdate()
{
    FRoot->EndUpdate();
}

// Only the line number is stored and the node is looked up each time. When lines appear or vanish
// above it, the same number means another node, which is why LeftMouseDown and RootEndUpdate set
// the line again.
TNodePoint *TCustomUniTreeView::GetFocusedNode() const
{
    return FRoot->GetVisibleNode(ItemIndex());
}

TNodePoint *TCustomUniTreeView::GetNodeAt(int Y) const
{
    if (Y < 0)
        return nullptr;
    const int line = UniListLineAt(Y, ItemHeight(), FirstLine());
    // The strip below the last whole line is not painted, so it does not hit a node either.
    if (line >= FirstLine() + PageLines())
        return nullptr;
    return FRoot->GetVisibleNode(line);
}

// Succeeds only for a line on the current page that has the requested part. The rectangle ignores
// horizontal scrolling: mouse code must pass an X with the offset added, and code that needs
// viewport positions subtracts HScrollPos.
bool TCustomUniTreeView::GetNodeRect(int Line, QRect &Rect, int Part) const
{
    if (Line < FirstLine() || Line >= FirstLine() + PageLines())
        return false;
    const TNodePoint *node = FRoot->GetVisibleNode(Line);
    if (!node)
        return false;
    Rect = UniTreeNodeRect(*node, Part, (Line - FirstLine()) * ItemHeight(), ItemHeight(), FTreeWidth,
                           ClientWidth());
    return !Rect.isNull();
}

void TCustomUniTreeView::GoToNode(TNodePoint *Node)
{
    // Nodes of another tree are refused, and so is the root itself, which is not a line of the
    // view.
    if (!Node || Node->Root != FRoot.get() || Node == FRoot.get())
        return;
    int line = FRoot->IndexOfVisible(Node);
    if (line < 0) {
        // A node hidden under a collapsed parent is reached only if the options allow opening its
        // path; otherwise the current line stays as it is.
        if (!(FOptions & utoExpandHide) || !Node->Parent)
            return;
        Node->Parent->ExpandPath(Node);
        FRoot->Refresh();
        line = FRoot->IndexOfVisible(Node);
        if (line < 0)
            return;
    }
    SetItemIndex(line);
}

// Moves the current line and then adjusts the selection. Single selection swaps the selected node,
// Ctrl toggles one node, and Shift selects everything between Anchor and the new line.
void TCustomUniTreeView::SetItemIndex(int Index)
{
    bool accept = true;
    if (OnBeforeSetLine)
        OnBeforeSetLine(this, Index, accept);
    if (!accept)
        return;
    const bool shift = ShiftState() & Qt::ShiftModifier;
    const bool ctrl = ShiftState() & Qt::ControlModifier;
    if (FMultiSelect && !shift)
        Anchor = ItemIndex();
    const int old = ItemIndex();
    // OnClick fires inside this call, before the selection below changes, so its handler finds the
    // new current line together with the old selection.
    TCustomUniList::SetItemIndex(Index);
    TNodePoint *node = GetFocusedNode();
    if (Count() == 0 || !node)
        return;
    // Staying on the same line still goes on if the node is not selected, so that it becomes
    // selected.
    if (ItemIndex() == old && node->Selected)
        return;
    if (!FMultiSelect) {
        if (TNodePoint *last = FRoot->LastSelected) {
            try {
                last->SetSelected(false);
            } catch (...) {
                // A failure while unselecting is only logged, so the new node still gets selected.
                DebugLogException(QStringLiteral("TCustomUniTreeView.SetItemIndex - unselecting the last node"));
            }
        }
        node->SetSelected(true);
    } else if (!shift) {
        if (!ctrl) {
            // Arriving at a node that is already selected keeps the whole selection; a plain mouse
            // click narrows it afterwards in LeftMouseDown.
            if (!node->Selected) {
                FRoot->DeselectAll();
                node->SetSelected(true);
            }
        } else {
            node->SetSelected(!node->Selected);
        }
        // Shift leaves Anchor alone, so ranges always start from the last line chosen without it.
        // After a click on 3, Shift with 6 selects 3 to 6, and Shift with 1 then selects 1 to 3.
        Anchor = ItemIndex();
    } else if (Anchor >= 0) {
        FRoot->BeginUpdate();
        FRoot->DeselectAll();
        const int from = qMin(Anchor, ItemIndex());
        const int to = qMax(Anchor, ItemIndex());
        for (int i = from; i <= to; ++i)
            if (TNodePoint *n = FRoot->GetVisibleNode(i))
                n->SetSelected(true);
        FRoot->EndUpdate();
    }
}

// Tries the expand button first, then the check box, and treats anything else as a click on the
// line. The first two return early, so they do not reach the base class's handling.
void TCustomUniTreeView::LeftMouseDown(int X, int Y, bool Double)
{
    const int line = UniListLineAt(Y, ItemHeight(), FirstLine());
    TNodePoint *node = GetNodeAt(Y);
    if (node) {
        QRect r;
        if (FShowButtons && GetNodeRect(line, r, unpButton) && r.contains(X, Y)) {
            TNodePoint *current = GetFocusedNode();
            node->SetExpanded(!node->Expanded);
            if (current) {
                const int at = FRoot->IndexOfVisible(current);
                SetCurrentLineQuiet(at >= 0 ? at : FRoot->IndexOfVisible(node));
            }
            viewport()->update();
            return;
        }
        if (node->CheckBox && !(FOptions & utoCheckBoxReadOnly) && GetNodeRect(line, r, unpCheck)
            && r.contains(X, Y)) {
            // The new state is held in locals and written back after the handler has run, so the
            // handler can overrule both the tick and the enabled state.
            bool checked = !node->Checked;
            bool enabled = node->CheckEnabled;
            if (OnNodeClickCheck)
                OnNodeClickCheck(this, node, checked, enabled);
            node->SetChecked(checked);
            node->SetCheckEnabled(enabled);
            if (FOptions & utoCheckBoxFocus)
                SetItemIndex(line);
            return;
        }
    }
    TCustomUniList::LeftMouseDown(X, Y, Double);
    if (Double && ExpandOnDblClick) {
        if (TNodePoint *current = GetFocusedNode())
            current->SetExpanded(!current->Expanded);
        return;
    }
    if (!node)
        return;
    // Looked up again instead of using the clicked node: OnBeforeSetLine may have refused the
    // move, and then the old line is still the current one.
    TNodePoint *current = GetFocusedNode();
    if (!current)
        return;
    const bool shift = ShiftState() & Qt::ShiftModifier;
    const bool ctrl = ShiftState() & Qt::ControlModifier;
    if (FMultiSelect) {
        // SetItemIndex leaves a group selected when the clicked node was already part of it; a
        // plain click reduces it to this one node.
        if (!shift && !ctrl) {
            FRoot->DeselectAll();
            current->SetSelected(true);
        }
    } else {
        current->SetSelected(true);
    }
}

bool TCustomUniTreeView::NavigationKey(int Key, Qt::KeyboardModifiers Shift)
{
    // Only the keypad's plus and minus count; the same characters from the main keys go on to the
    // base class, which does not use them.
    if ((Shift & Qt::KeypadModifier) && (Key == Qt::Key_Plus || Key == Qt::Key_Minus)) {
        TNodePoint *node = GetFocusedNode();
        if (!node)
            return true;
        const bool ctrl = Shift & Qt::ControlModifier;
        if (Key == Qt::Key_Plus) {
            if (ctrl)
                node->ExpandAll();
            else
                node->SetExpanded(true);
        } else {
            if (ctrl)
                node->CollapseAll();
            else
                node->SetExpanded(false);
        }
        return true;
    }
    return TCustomUniList::NavigationKey(Key, Shift);
}

QString TCustomUniTreeView::GetHintText(int X, int Y, QPoint &Pos)
{
    Q_UNUSED(X);
    if (Y < 0)
        return QString();
    const int line = UniListLineAt(Y, ItemHeight(), FirstLine());
    QRect r;
    if (!GetNodeRect(line, r, unpText))
        return QString();
    TNodePoint *node = FRoot->GetVisibleNode(line);
    // The text area is in content coordinates, while the caller maps this point from the viewport.
    Pos = QPoint(r.left() - HScrollPos(), r.top());
    if (OnGetNodeHint)
        if (const QString own = OnGetNodeHint(node); !own.isEmpty())
            return own;
    const QFontMetrics fm(HintWindow()->font());
    // The name is offered only if it does not fit. With a client width of 200 and text from 41
    // there is room for 159 pixels, so a name of 170 gets a hint. Text from OnGetNodeHint is shown
    // regardless of width.
    if (fm.horizontalAdvance(node->Name) <= ClientWidth() - r.left())
        return QString();
    return node->Name;
}

TUniTreeLayoutParams TCustomUniTreeView::LayoutParams() const
{
    TUniTreeLayoutParams params;
    params.ItemHeight = ItemHeight();
    params.TreeWidth = FTreeWidth;
    params.OffsetTree = FOffsetTree;
    params.OffsetCheck = FOffsetCheck;
    params.OffsetImg = FOffsetImg;
    params.OffsetText = FOffsetText;
    params.ShowButtons = FShowButtons;
    return params;
}

void TCustomUniTreeView::DrawBitmap(QPainter &Canvas, const TNodePoint &Node, const QRect &Box)
{
    QImage img = Node.BitmapBits.convertToFormat(QImage::Format_ARGB32);
    if (Node.Transparent && !img.isNull()) {
        // The key colour is either the bottom left pixel or the node's TransparentColor. Alpha is
        // masked out of the comparison, so only red, green and blue have to match.
        const QRgb key = Node.TransparentMode == 0 ? img.pixel(0, img.height() - 1)
                                                   : ColorToQColor(Node.TransparentColor).rgb();
        for (int y = 0; y < img.height(); ++y) {
            // Non-const scanLine detaches the image, so the node's own bits stay unchanged. The
            // cast relies on the 32 bit format chosen above.
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0x00FFFFFF) == (key & 0x00FFFFFF))
                    line[x] = 0;
        }
    }
    Canvas.drawImage(Box, img);
}

void TCustomUniTreeView::DrawLine(QPainter &Canvas, int Index, const QRect &Rect)
{
    TNodePoint *node = FRoot->GetVisibleNode(Index);
    if (!node)
        return;
    // Called before any colour, image or caption is read, so changes the handler makes to the node
    // already show in this line.
    if (OnBeforeDrawNode)
        OnBeforeDrawNode(this, &Canvas, node, Index, 0);
    const bool blue = hasFocus() || (FOptions & utoAlwaysBlue);
    TColor brush;
    TColor pen;
    TColor text;
    if (node->Selected) {
        brush = blue ? clHighlight : clInactiveBorder;
        text = blue ? clHighlightText : FontColor();
        pen = clHighlightText;
    } else {
        brush = Color();
        pen = FLineColor;
        text = FontColor();
    }
    const QColor penColor = ColorToQColor(pen);
    Canvas.fillRect(Rect, ColorToQColor(brush));
    Canvas.setBrush(ColorToQColor(brush));
    if ((FOptions & utoDrawFocusRect) && Index == ItemIndex()) {
        Canvas.setPen(ColorToQColor(text));
        DrawFocusRect(Canvas, Rect);
    }
    const int top = Rect.top();
    const int ih = ItemHeight();
    // Both corner points belong to such a rectangle, so each stroke comes out exactly one pixel
    // thick with its end points included.
    if (FShowLines)
        for (const QLine &l : UniTreeLines(*node, Index, top, ih, FTreeWidth, FShowRoot))
            Canvas.fillRect(QRect(l.p1(), l.p2()).normalized(), penColor);

    // Stays -1 without an image list, so the layout reserves no room for an image.
    int image = -1;
    if (FImages) {
        image = node->Selected ? node->SelectedIndex : node->ImageIndex;
        if (OnNodeGetImage)
            OnNodeGetImage(this, node, image);
    }
    // A size of -1 asks the owner to supply the bitmap when the line is first drawn. This has to
    // come before the layout, which needs the bits and the width.
    if (node->ShowBitmap && node->ImageIndex == -1 && node->BitmapBitsSize == -1 && OnSetBitmap)
        OnSetBitmap(this, node);
    const TUniTreeLineLayout layout =
        UniTreeLineLayout(*node, top, LayoutParams(), image, FImages ? FImages->Width() : 0);
    if (!layout.Button.isNull())
        Canvas.drawImage(layout.Button.topLeft(), FCheckImages->Image(layout.ButtonPicture));
    if (!layout.CheckBox.isNull())
        Canvas.drawImage(layout.CheckBox.topLeft(), FCheckImages->Image(layout.CheckPicture));
    // An index past the end of the list draws nothing, yet the layout has already kept the space
    // for it.
    if (layout.ImageIndex >= 0 && FImages && layout.ImageIndex < FImages->Count())
        Canvas.drawImage(layout.ImageAt, FImages->Image(layout.ImageIndex));
    if (!layout.BitmapRect.isNull())
        DrawBitmap(Canvas, *node, layout.BitmapRect);

    QString caption = node->Name;
    Canvas.setFont(font());
    Canvas.setPen(ColorToQColor(text));
    // Runs before the caption is measured, so a font set by the handler counts for the elision as
    // well.
    if (OnBeforeDrawText)
        OnBeforeDrawText(this, &Canvas, Index, 0);
    if (OnGetDrawText)
        OnGetDrawText(this, node, caption);
    const int right = Rect.right();
    // A tree whose owner asks so ("elideCaptionsInMiddle") cuts a caption wider than its row in its middle, so that
    // both ends show.
    if (property("elideCaptionsInMiddle").toBool())
        caption = Canvas.fontMetrics().elidedText(caption, Qt::ElideMiddle, qMax(0, right - layout.TextX + 1));
    // The right edge is inclusive, hence the + 1: from 59 to 199 there are 141 pixels. Text
    // starting beyond the edge gets width 0.
    Canvas.drawText(QRect(layout.TextX, top, qMax(0, right - layout.TextX + 1), ih),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    if (OnDrawNode)
        OnDrawNode(this, Index, QRect(QPoint(layout.TextX, top), QPoint(right, Rect.bottom())), 0);
    if (FOptions & utoDrawGrid)
        Canvas.fillRect(QRect(Rect.left(), Rect.bottom(), Rect.width(), 1), penColor);
}

void TCustomUniTreeView::RootLinearChange(int Index, int State)
{
    SetCount(FRoot->VisibleCount());
    // SetCount repaints only when the count differs, so a change that keeps the count needs its
    // own repaint. Index -1 stands for the whole view; other lines matter only on the current
    // page.
    if (Index == -1 || (Index >= FirstLine() && Index < FirstLine() + PageLines()))
        viewport()->update();
    if (OnLinearChange)
        OnLinearChange(this, Index, State);
}

void TCustomUniTreeView::RootEndUpdate()
{
    SetCount(FRoot->VisibleCount());
    // With single selection the current line follows the selected node to wherever the update has
    // moved it, without scrolling or OnClick. If no visible node is selected, the number stays as
    // it is.
    if (!FMultiSelect) {
        for (int i = 0; i < FRoot->VisibleCount(); ++i) {
            const TNodePoint *node = FRoot->GetVisibleNode(i);
            if (node && node->Selected) {
                SetCurrentLineQuiet(i);
                break;
            }
        }
    }
    viewport()->update();
}

void TCustomUniTreeView::RootNodeChange(TNodePoint *, int Line, int What)
{
    // A changed name or tick repaints only its own part; any other change repaints the whole line.
    // Lines off the page yield no rectangle and need no painting.
    const int part = What == ncName ? unpText : What == ncCheck ? unpCheck : unpLine;
    QRect r;
    if (GetNodeRect(Line, r, part))
        viewport()->update(r.translated(-HScrollPos(), 0));
}
