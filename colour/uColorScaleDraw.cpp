/*
 * Draws a colour scale as a band of one-pixel columns with a row of draggable markers above it,
 * and keeps the markers matched to the scale's stops. The control owns both sides: callbacks from
 * the scale create, place and delete markers, while mouse events on a marker go to the marker
 * collection, which tracks the drag and writes the new position to the stop on release. The width
 * decides how many colours the scale has, so a resize sets the count first and places the markers
 * afterwards. Marker events are passed on by the control with itself as sender.
 */
#include "colour/uColorScaleDraw.h"

#include "colour/uColorLists.h"
#include "foundation/uSysColors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace {
constexpr int MarkerSize = 11;
// The band's columns start at x = BandLeft; the marker row ends above y = BandTop.
constexpr int BandLeft = 15;
constexpr int BandTop = 20;
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// A marker

TColorDrawItem::TColorDrawItem(TColorScaleDraw *Control, TColorItem_ *Stop)
    : QWidget(Control)
    , FControl(Control)
    , FStop(Stop)
{
    setObjectName(QStringLiteral("ColorDrawItem"));
    setFixedSize(MarkerSize, MarkerSize);
    setCursor(Qt::PointingHandCursor);
    // Must follow setFixedSize, because the region is built from the current size.
    SetTriangle(false);
}

// Changes only this marker's look. TColorDrawItems::Select is what keeps the selection single and
// fires the event.
void TColorDrawItem::SetSelected(bool Value)
{
    if (FSelected == Value)
        return;
    FSelected = Value;
    update();
}

void TColorDrawItem::SetTriangle(bool Value)
{
    FTriangle = Value;
    if (FTriangle) {
        const int w = width(), h = height();
        // For 11 x 11 pixels the corners are (-1, 0), (11, 0) and (5, 11), one pixel beyond the
        // outline that paintEvent draws from 0 to 10.
        FRegion = QRegion(QPolygon({QPoint(-1, 0), QPoint(w, 0), QPoint(w / 2, h), QPoint(-1, 0)}));
    } else {
        FRegion = QRegion(rect());
    }
    // The mask also limits the mouse: a press beside the triangle goes to the control underneath
    // and counts as a press on the marker row.
    setMask(FRegion);
    update();
}

void TColorDrawItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), ColorToQColor(FSelected ? clHighlight : clWindow));
    p.setPen(ColorToQColor(cl3DDkShadow));
    if (FTriangle) {
        p.drawLine(0, 0, w - 1, 0);
        p.drawLine(w - 1, 0, w / 2, h - 1);
        p.drawLine(w / 2, h - 1, 0, 0);
    } else {
        // A one-pixel pen covers one pixel more than the given size, so w - 1 and h - 1 keep the
        // right and bottom lines inside the marker.
        p.drawRect(0, 0, w - 1, h - 1);
    }
}

// QWidget's handler is not called, since it would ignore the event and let it travel on to the
// control, which would then report the same press as one on the marker row.
void TColorDrawItem::mousePressEvent(QMouseEvent *Event)
{
    FControl->Markers()->ItemMouseDown(this, Event->button(), int(Event->position().x()));
}

void TColorDrawItem::mouseMoveEvent(QMouseEvent *Event)
{
    FControl->Markers()->ItemMouseMove(this, Event->buttons(), int(Event->position().x()));
}

void TColorDrawItem::mouseReleaseEvent(QMouseEvent *Event)
{
    FControl->Markers()->ItemMouseUp(this, Event->button(), int(Event->position().x()));
}

// ---------------------------------------------------------------------------------------------------------------
// The markers

TColorDrawItems::TColorDrawItems(TColorScaleDraw *Control) : FControl(Control) {}

TColorDrawItems::~TColorDrawItems()
{
    Destroying = true;
    for (TColorDrawItem *i : FItems)
        delete i;
}

// Any index out of range gives nullptr, including the -1 of a failed IndexOfStop, so the two can
// be chained without a check between them.
TColorDrawItem *TColorDrawItems::GetItem(int Index) const
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)] : nullptr;
}

// Takes ownership and appends at the end; a caller adding an inner marker has to call Sort
// afterwards.
void TColorDrawItems::Add(TColorDrawItem *Item) { FItems.push_back(Item); }

void TColorDrawItems::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    TColorDrawItem *item = FItems[size_t(Index)];
    // The entry leaves the list before the marker is freed, so the list holds no pointer to a dead
    // widget.
    FItems.erase(FItems.begin() + Index);
    delete item;
}

int TColorDrawItems::IndexOf(const TColorDrawItem *Item) const
{
    const auto at = std::find(FItems.begin(), FItems.end(), Item);
    return at == FItems.end() ? -1 : int(at - FItems.begin());
}

int TColorDrawItems::IndexOfStop(const TColorItem_ *Stop) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->Stop() == Stop)
            return i;
    return -1;
}

TColorDrawItem *TColorDrawItems::Selected() const
{
    for (TColorDrawItem *i : FItems)
        if (i->Selected())
            return i;
    return nullptr;
}

// The event fires even when Item was selected already, and with nullptr when the selection is
// cleared.
void TColorDrawItems::Select(TColorDrawItem *Item)
{
    for (TColorDrawItem *i : FItems)
        i->SetSelected(i == Item);
    if (OnSelectItem)
        OnSelectItem(Item);
}

void TColorDrawItems::Sort()
{
    // Stable, so markers whose stops share a position keep their relative order.
    std::stable_sort(FItems.begin(), FItems.end(), [](const TColorDrawItem *a, const TColorDrawItem *b) {
        return a->Stop()->Position() < b->Stop()->Position();
    });
}

int TColorDrawItems::DragPosition(TColorDrawItem *Item, int X) const
{
    return FControl->Scale()->IndexToPosition(Item->x() + X - FGrabOffset - Item->width());
}

void TColorDrawItems::ItemMouseDown(TColorDrawItem *Item, Qt::MouseButton Button, int X)
{
    // Comes before the button test: a press with any button selects the marker, but only the left
    // one can grab it.
    Select(Item);
    const qint32 position = Item->Stop()->Position();
    if (Button == Qt::LeftButton && position >= 2 && position <= 9998) {
        FGrabbed = true;
        FGrabOffset = X;
        FGrabIndex = Item->Stop()->Index();
    } else {
        FGrabbed = false;
        FDragging = false;
        FControl->setFocus();
    }
}

void TColorDrawItems::ItemMouseMove(TColorDrawItem *Item, Qt::MouseButtons Buttons, int X)
{
    // Only a press that grabbed an inner stop's marker starts a drag: the start and end markers and the stops
    // at positions 1 and 9999 are selected but never dragged.
    if (!(Buttons & Qt::LeftButton) || !FGrabbed || Item == FControl->StartMarker() || Item == FControl->EndMarker()) {
        FDragging = false;
        // A move without the left button ends the grab, so a release that did not arrive here
        // cannot leave a drag pending.
        if (!(Buttons & Qt::LeftButton))
            FGrabbed = false;
        return;
    }
    FDragging = true;
    const int half = Item->width() / 2;
    // X is relative to the marker, which moves along with the drag. The new left edge is the
    // current one plus the distance from the grab point: at x 110, grabbed at 3 and with the mouse
    // at 8, it is 115.
    const int left = Item->x() + X - FGrabOffset;
    // Keeps the marker's middle on the band: at a width of 230, left may run from 11 to 209, so
    // the middle stays between x 16 and 214, the last column. Beyond that the marker stands still,
    // yet OnItemMoving still fires.
    if (left >= 16 - half && left <= FControl->width() - 16 - half)
        Item->move(left, Item->y());
    const int position = DragPosition(Item, X);
    if (OnItemMoving)
        OnItemMoving(Item, position);
}

void TColorDrawItems::ItemMouseUp(TColorDrawItem *Item, Qt::MouseButton Button, int X)
{
    Q_UNUSED(Button);
    FGrabbed = false;
    // A click without a move ends here, so the stop keeps its position and no move event fires.
    if (!FDragging)
        return;
    const int position = DragPosition(Item, X);
    // The stop changes only now; during the drag just the marker moved.
    Item->Stop()->SetPosition(position);
    FDragging = false;
    // Back over its stop: the scale may have refused the position (a used one), and then the stop stayed.
    FControl->PlaceItem(Item);
    if (OnItemMoving)
        OnItemMoving(Item, position);
    // Both events carry the requested position. A handler that needs the one in force must read it
    // from the stop.
    if (OnItemMoved)
        OnItemMoved(Item, position);
    FControl->setFocus();
}

// ---------------------------------------------------------------------------------------------------------------
// The control

TColorScaleDraw::TColorScaleDraw(QWidget *Owner)
    : QWidget(Owner)
    , FMarkers(std::make_unique<TColorDrawItems>(this))
    , FScale(std::make_unique<TColorScale_>())
{
    setObjectName(QStringLiteral("ColorScaleDraw"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt then does not clear the background, so paintEvent has to fill the exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FMarkers->OnItemMoved = [this](TColorDrawItem *Item, int Position) {
        if (OnItemMoved)
            OnItemMoved(this, Item, Position);
    };
    FMarkers->OnItemMoving = [this](TColorDrawItem *Item, int Position) {
        if (OnItemMoving)
            OnItemMoving(this, Item, Position);
    };
    FMarkers->OnSelectItem = [this](TColorDrawItem *Item) {
        if (OnSelectItem)
            OnSelectItem(this, Item);
    };
    FScale->SetCount(std::max(width() - 30, 0));
    FScale->OnItemAdded = [this](TColorItem_ *Item) { ScaleItemAdded(Item); };
    FScale->OnRangeChanged = [this](TColorScale_ *, int From, int To) { ScaleRangeChanged(From, To); };
    FScale->OnItemChange = [this](TColorItem_ *Item) { ScaleItemChange(Item); };
    FScale->OnItemDeleted = [this](TColorItem_ *Item) { ScaleItemDeleted(Item); };
    // The two end markers are created here and keep the square shape; markers for inner stops come
    // from ScaleItemAdded, as triangles.
    FStartMarker = new TColorDrawItem(this, FScale->StartItem());
    FEndMarker = new TColorDrawItem(this, FScale->EndItem());
    FMarkers->Add(FStartMarker);
    FMarkers->Add(FEndMarker);
    Resize();
}

TColorScaleDraw::~TColorScaleDraw()
{
    // The markers are child widgets too. Deleting them here removes them from the child list, so
    // QWidget's destructor does not delete them a second time.
    FMarkers.reset();
    FScale.reset();
}

// An inner marker is centred on its stop's column: for index 100 the left edge is 100 - 5 + 15 =
// 110, and the middle pixel falls on 115, where colour 100 is drawn. The start marker ends at x
// 14, just before the band, and the end marker begins just after the last column.
void TColorScaleDraw::PlaceItem(TColorDrawItem *Item)
{
    const int top = 16 - FStartMarker->height();
    if (Item == FStartMarker)
        Item->move(BandLeft - Item->width(), top);
    else if (Item == FEndMarker)
        Item->move(width() - BandLeft, top);
    else
        Item->move(Item->Stop()->Index() - Item->width() / 2 + BandLeft, top);
}

void TColorScaleDraw::Resize()
{
    // 15 pixels stay free on either side, so a width of 230 gives 200 colours. A control narrower
    // than 30 gets 0 instead of a negative count.
    FScale->SetCount(std::max(width() - 30, 0));
    // Inner markers follow their stops, whose output indices change with the count.
    for (int i = 0; i < FMarkers->Count(); ++i)
        PlaceItem(FMarkers->GetItem(i));
    update();
}

void TColorScaleDraw::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    Resize();
}

void TColorScaleDraw::paintEvent(QPaintEvent *Event)
{
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(Event->rect(), ColorToQColor(clBtnFace));
    if (hasFocus()) {
        p.fillRect(QRect(0, 0, w, BandTop - 1), ColorToQColor(clBtnFace));
        p.setPen(ColorToQColor(clBtnShadow));
        p.drawRect(0, 0, w - 1, BandTop - 2);
    }
    p.setPen(ColorToQColor(cl3DDkShadow));
    // At a width of 230 the vertical lines are at x 14 and 215, enclosing columns 15 to 214.
    p.drawRect(BandLeft - 1, BandTop, w - 29, h - 36);
    const int count = FScale->Count();
    // Only the exposed columns are drawn: an exposed area starting at x 100 begins with colour 85.
    const int first = std::max(Event->rect().left() - BandLeft, 0);
    const int last = std::min(Event->rect().right() - BandLeft, count - 1);
    const int height = h - 16 - (BandTop + 1);
    if (height <= 0)
        return;
    for (int i = first; i <= last; ++i)
        p.fillRect(i + BandLeft, BandTop + 1, 1, height, ColorToQColor(FScale->GetColor(i)));
}

void TColorScaleDraw::MouseDown(QMouseEvent *Event, bool Double)
{
    setFocus();
    const int x = int(Event->position().x()), y = int(Event->position().y());
    const int w = width(), h = height();
    // Presses at the outermost x values are dropped after the control has taken the focus.
    if (x <= BandLeft || x >= w - BandLeft)
        return;
    // Band presses are reported relative to (15, 20): a press at (115, 30) arrives as (100, 10).
    // In the marker row only x is shifted, and the frame line at y 20 belongs to neither.
    if (y > BandTop && y < h - 15) {
        if (OnScaleMouseDown)
            OnScaleMouseDown(this, Event->button(), Event->modifiers(), x - BandLeft, y - BandTop, Double);
    } else if (y > 0 && y < BandTop) {
        if (OnItemsMouseDown)
            OnItemsMouseDown(this, Event->button(), Event->modifiers(), x - BandLeft, y, Double);
    }
}

void TColorScaleDraw::mousePressEvent(QMouseEvent *Event)
{
    QWidget::mousePressEvent(Event);
    MouseDown(Event, false);
}

void TColorScaleDraw::mouseDoubleClickEvent(QMouseEvent *Event)
{
    QWidget::mouseDoubleClickEvent(Event);
    MouseDown(Event, true);
}

void TColorScaleDraw::keyPressEvent(QKeyEvent *Event)
{
    int key = Event->key();
    if (OnKeyDown)
        OnKeyDown(this, key, Event->modifiers());
    // A handler that sets the key to 0 has consumed it; any other key goes to QWidget.
    if (key == 0)
        Event->accept();
    else
        QWidget::keyPressEvent(Event);
}

void TColorScaleDraw::focusInEvent(QFocusEvent *Event)
{
    QWidget::focusInEvent(Event);
    // The frame around the marker row depends on the focus, so gaining or losing it needs a
    // repaint.
    update();
}

void TColorScaleDraw::focusOutEvent(QFocusEvent *Event)
{
    QWidget::focusOutEvent(Event);
    update();
}

void TColorScaleDraw::ScaleItemAdded(TColorItem_ *Item)
{
    auto *marker = new TColorDrawItem(this, Item);
    marker->SetTriangle(true);
    PlaceItem(marker);
    // Qt does not show a child added to a visible parent by itself. Placing it first avoids a
    // flash at the corner.
    marker->show();
    FMarkers->Add(marker);
    // The markers stay in the order of their stops.
    FMarkers->Sort();
    if (OnAddItem)
        OnAddItem(this, marker);
}

void TColorScaleDraw::ScaleItemDeleted(TColorItem_ *Item)
{
    if (FMarkers->Destroying)
        return;
    const int at = FMarkers->IndexOfStop(Item);
    TColorDrawItem *marker = FMarkers->GetItem(at);
    if (!marker || marker == FStartMarker || marker == FEndMarker)
        return;
    // The owner is told while the marker is still intact and listed. Clearing the selection next
    // lets listeners drop the marker before it is freed.
    if (OnDeletingItem)
        OnDeletingItem(this, marker);
    if (marker->Selected())
        FMarkers->Select(nullptr);
    // The index is looked up again because the handlers above may have changed the list.
    FMarkers->Delete(FMarkers->IndexOf(marker));
}

void TColorScaleDraw::ScaleItemChange(TColorItem_ *Item)
{
    FMarkers->Sort();
    if (TColorDrawItem *marker = FMarkers->GetItem(FMarkers->IndexOfStop(Item)))
        PlaceItem(marker);
}

void TColorScaleDraw::ScaleRangeChanged(int FromIndex, int ToIndex)
{
    const int from = std::max(FromIndex, 0);
    const int to = std::min(ToIndex, FScale->Count() - 1);
    if (to < from)
        return;
    // Repaints just the changed columns: indices 10 to 19 give x 25 and a width of 10.
    update(QRect(from + BandLeft, BandTop + 1, to - from + 1, std::max(height() - 16 - (BandTop + 1), 0)));
}
