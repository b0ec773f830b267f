// The shape editor's item list, mouse actions, vertex collector and paper.
#include "foundation/uSysColors.h"
#include "symboleditor/dialogs/fImage.h"
#include "symboleditor/mainwindow/uGLRConst.h"
#include "symboleditor/shapeeditor/uDrawObjects.h"
#include "symbolmodel/uSymObjects8.h"
#include "symbolmodel/uSymRender.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace {

// These five states mean an armed tool that waits for the press. Each one's drawing state is the
// next number (6 and 7, 8 and 9, 10 and 11, 18 and 19, 20 and 21). MouseDown and Finish rely on
// this when they add or subtract 1, so a new tool needs such a pair.
bool IsToolState(qint32 S)
{
    return S == maRectTool || S == maEllipseTool || S == maLineTool || S == maPictureTool || S == maArcTool;
}

constexpr quint32 BlackArgb = 0xFF000000u;
constexpr quint32 WhiteArgb = 0xFFFFFFFFu;

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The item list

TEditShapeList_::TEditShapeList_(TPaper_ *APaper)
    : Paper(APaper)
{
}

// The items are freed directly and not through Clear, so no deselect callback and no repaint
// reaches the paper, which owns this list and is itself being destroyed by then.
TEditShapeList_::~TEditShapeList_()
{
    OnSelect = nullptr;
    OnDeselect = nullptr;
    FItems.clear();
}

// An index outside the list gives null, so callers can pass the -1 of FirstSelected, HitAt or a
// failed add straight in and test the result once.
TEditShapeItem_ *TEditShapeList_::GetItem(qint32 Index) const
{
    if (Index < 0 || Index >= Count()) return nullptr;
    return FItems[size_t(Index)].get();
}

qint32 TEditShapeList_::IndexOf(const TEditShapeItem_ *Item) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Item) return qint32(i);
    return -1;
}

// Select leaves at most one item selected, so the first one found is the selection; -1 means there
// is none.
qint32 TEditShapeList_::FirstSelected() const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Selected) return qint32(i);
    return -1;
}

// Rebuilds the items for another shape, or empties the list for null. The paper size is set while
// the items of the previous shape are still listed, and UpdateSize refreshes the handles of the
// selected one, so the previous shape's elements must still exist during this call.
void TEditShapeList_::LoadShape(TShapeDef_ *AShape)
{
    Shape = AShape;
    if (Paper && Shape) {
        Paper->SetPaperWidth(Shape->Width);
        Paper->SetPaperHeight(Shape->Height);
    }
    Clear();
    if (!Shape) return;
    for (qint32 i = 0; i < Shape->Elements->Count(); ++i)
        AddItem(Shape->Elements->GetElement(i));
    if (Paper) Paper->update();
}

// The item keeps a plain pointer to the element, which stays owned by the shape. The element's
// kind and its class must agree; otherwise no item is made and -1 comes back, and the list is then
// shorter than the shape's element list.
qint32 TEditShapeList_::AddItem(TShapeElement_ *Element)
{
    if (!Element) return -1;
    std::unique_ptr<TEditShapeItem_> item;
    switch (Element->Kind) {
    case SHAPE_KIND_LINE:
        if (dynamic_cast<TShapeLineElement_ *>(Element)) item = std::make_unique<TEditLineItem_>(this, Element);
        break;
    case SHAPE_KIND_RECT:
        if (dynamic_cast<TShapeRectElement_ *>(Element)) item = std::make_unique<TEditRectangleItem_>(this, Element);
        break;
    case SHAPE_KIND_ELLIPSE:
        if (dynamic_cast<TShapeEllipseElement_ *>(Element)) item = std::make_unique<TEditEllipseItem_>(this, Element);
        break;
    case SHAPE_KIND_ARC:
        if (dynamic_cast<TShapeArcElement_ *>(Element)) item = std::make_unique<TEditArcItem_>(this, Element);
        break;
    case SHAPE_KIND_PICTURE:
        if (dynamic_cast<TShapePictureElement_ *>(Element)) item = std::make_unique<TEditPictureItem_>(this, Element);
        break;
    default:
        break;
    }
    if (!item) return -1;
    FItems.push_back(std::move(item));
    return Count() - 1;
}

// The pointer is taken before the element is handed to the shape, because the unique_ptr is empty
// afterwards. Callers must have checked that Shape is set. The result is an index into the item
// list.
qint32 TEditShapeList_::AppendElement(std::unique_ptr<TShapeElement_> Element)
{
    TShapeElement_ *e = Element.get();
    Shape->Elements->Add(std::move(Element));
    return AddItem(e);
}

// Takes a corner and a signed size in units, as a drag gives them, and stores centre and positive
// size. Corner (5, 5) with W = -2 and H = 3 becomes left edge 3 and width 2, so the centre is (4,
// 6.5).
qint32 TEditShapeList_::AddBox(qint32 Kind, float X, float Y, float W, float H)
{
    if (!Shape) return -1;
    // NaN would pass the sign tests below unnoticed and end up in the stored geometry.
    if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(W) || !std::isfinite(H)) return -1;
    if (W < 0) {
        X += W;
        W = -W;
    }
    if (H < 0) {
        Y += H;
        H = -H;
    }
    std::unique_ptr<TShapeElement_> e = CreateShapeElement(Kind, Shape->Elements.get());
    if (!e) return -1;
    if (auto *r = dynamic_cast<TShapeRectElement_ *>(e.get())) {
        r->X = X + W / 2;
        r->Y = Y + H / 2;
        r->Width = W;
        r->Height = H;
    } else if (auto *s = dynamic_cast<TShapeSectorElement_ *>(e.get())) {
        s->X = X + W / 2;
        s->Y = Y + H / 2;
        s->Width = W;
        s->Height = H;
    }
    // Done after the box is stored, so that the rotation centre is not reset against the geometry
    // of the freshly created element.
    e->ResetRotationCenter();
    if (Kind == SHAPE_KIND_PICTURE) {
        auto *picture = static_cast<TShapePictureElement_ *>(e.get());
        // The tool's cursor is not the dialog's.
        const int cursor = ScreenCursorNumber();
        SetScreenCursorNumber(crDefault);
        // The picture is edited before it joins the shape. If the dialog is refused, the
        // unique_ptr frees the element and the shape is left untouched.
        const bool ok
            = EditShapePicture(Paper ? Paper->window() : nullptr, Paper ? Paper->Language.get() : nullptr, picture);
        SetScreenCursorNumber(cursor);
        if (!ok) return -1;
    } else {
        e->SetSolidBorder(BlackArgb, 0);
        e->SetSolidFill(WhiteArgb);
    }
    return AppendElement(std::move(e));
}

qint32 TEditShapeList_::AddRectangle(float X, float Y, float W, float H)
{
    return AddBox(SHAPE_KIND_RECT, X, Y, W, H);
}

qint32 TEditShapeList_::AddEllipse(float X, float Y, float W, float H)
{
    return AddBox(SHAPE_KIND_ELLIPSE, X, Y, W, H);
}

qint32 TEditShapeList_::AddArc(float X, float Y, float W, float H)
{
    return AddBox(SHAPE_KIND_ARC, X, Y, W, H);
}

qint32 TEditShapeList_::AddPicture(float X, float Y, float W, float H)
{
    return AddBox(SHAPE_KIND_PICTURE, X, Y, W, H);
}

// Turns the collected pixel vertices into a line element in units. The collector is read but not
// emptied; Finish clears it afterwards.
qint32 TEditShapeList_::AddLine()
{
    if (!Shape || !Paper) return -1;
    TLineManager_ *lm = Paper->LineManager.get();
    // A line needs two vertices, and AddVertex drops repeated points, so two clicks on one pixel
    // do not count as two.
    if (lm->Count() < 2) return -1;
    auto line = std::make_unique<TShapeLineElement_>(Shape->Elements.get());
    line->SetVertexCount(lm->Count());
    for (qint32 i = 0; i < lm->Count(); ++i) {
        const QPointF u = Paper->ScreenToUnits(lm->GetVertex(i)->X, lm->GetVertex(i)->Y);
        line->SetVertex(i, {float(u.x()), float(u.y())});
    }
    line->Closed = lm->Closed;
    line->SetSolidBorder(BlackArgb, 0);
    line->SetSolidFill(WhiteArgb);
    line->ResetRotationCenter();
    return AppendElement(std::move(line));
}

// The copy gets the source's data and so lies exactly on top of it. It is neither moved nor
// selected here; Finish does both for a copy drag.
qint32 TEditShapeList_::Duplicate(TEditShapeItem_ *Item)
{
    if (!Shape || !Item || !Item->Element) return -1;
    const qint32 kind = Item->Element->Kind;
    if (kind != SHAPE_KIND_LINE && kind != SHAPE_KIND_RECT && kind != SHAPE_KIND_ELLIPSE && kind != SHAPE_KIND_ARC
        && kind != SHAPE_KIND_PICTURE)
        return -1;
    std::unique_ptr<TShapeElement_> e = CreateShapeElement(kind, Shape->Elements.get());
    if (!e) return -1;
    e->Assign(*Item->Element);
    return AppendElement(std::move(e));
}

// Makes Index the one selected item; -1 clears the selection. An item that is already selected
// gets no callback, so its handle mode stays as it is.
void TEditShapeList_::Select(qint32 Index)
{
    for (qint32 i = 0; i < Count(); ++i) {
        TEditShapeItem_ *item = FItems[size_t(i)].get();
        if (i != Index && item->Selected) {
            // The flag is cleared before the callback, and the new item is selected only after
            // this loop. A listener therefore sees an empty selection first, and changing from one
            // item to another reports two selection changes.
            item->Selected = false;
            if (OnDeselect) OnDeselect(this, i);
        }
    }
    TEditShapeItem_ *item = GetItem(Index);
    if (item && !item->Selected) {
        item->Selected = true;
        if (OnSelect) OnSelect(this, Index);
    }
}

// To is the final position after the move. With A B C D, moving 0 to 2 first leaves B C D and then
// gives B C A D. Moving an item to a higher index draws it later, so more in front.
void TEditShapeList_::MoveItem(qint32 From, qint32 To)
{
    if (From < 0 || From >= Count() || To < 0 || To >= Count() || From == To) return;
    // Item and element indexes name the same thing only while both lists are equally long;
    // otherwise just the items are reordered. The shape moves first, so that an exception there
    // leaves both orders as they were.
    if (Shape && Shape->Elements->Count() == Count()) {
        try {
            Shape->Elements->Move(From, To);
        } catch (...) {
            return;
        }
    }
    std::unique_ptr<TEditShapeItem_> item = std::move(FItems[size_t(From)]);
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, std::move(item));
    if (Paper) Paper->update();
}

// Works on the selected item. A missing border is created and a solid one recoloured; a border of
// another class keeps its look, and the result is still true. False means that nothing is
// selected.
bool TEditShapeList_::SetBorderColor(quint32 Color)
{
    TEditShapeItem_ *item = GetItem(FirstSelected());
    if (!item || !item->Element) return false;
    TShapeElement_ *e = item->Element;
    if (!e->Border)
        e->SetSolidBorder(Color, 0);
    else if (auto *solid = dynamic_cast<TBorderSolidLineDef_ *>(e->Border.get()))
        solid->Color = Color;
    if (Paper) Paper->update();
    return true;
}

// Follows the same steps as SetBorderColor, but refuses arcs, whose fill is left alone.
bool TEditShapeList_::SetFillColor(quint32 Color)
{
    TEditShapeItem_ *item = GetItem(FirstSelected());
    if (!item || !item->Element || item->Element->Kind == SHAPE_KIND_ARC) return false;
    TShapeElement_ *e = item->Element;
    if (!e->Fill)
        e->SetSolidFill(Color);
    else if (auto *solid = dynamic_cast<TFillSolidDef_ *>(e->Fill.get()))
        solid->Color = Color;
    if (Paper) Paper->update();
    return true;
}

bool TEditShapeList_::ClearBorder()
{
    TEditShapeItem_ *item = GetItem(FirstSelected());
    if (!item || !item->Element) return false;
    item->Element->ClearBorder();
    if (Paper) Paper->update();
    return true;
}

bool TEditShapeList_::ClearFill()
{
    TEditShapeItem_ *item = GetItem(FirstSelected());
    if (!item || !item->Element) return false;
    item->Element->ClearFill();
    if (Paper) Paper->update();
    return true;
}

void TEditShapeList_::Delete(qint32 Index)
{
    if (Index < 0 || Index >= Count()) return;
    // Unselecting comes before the erase, because ItemDeselected looks the item up by its index to
    // take its handles away. After the erase that index would name the next item or nothing.
    if (FItems[size_t(Index)]->Selected) Select(-1);
    FItems.erase(FItems.begin() + Index);
    if (Paper) Paper->update();
}

// Goes through Delete, so a selected item is properly unselected and reported. Working from the
// end keeps the remaining indexes unchanged.
void TEditShapeList_::Clear()
{
    while (Count() > 0)
        Delete(Count() - 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Mouse actions

TMouseActionManager_::TMouseActionManager_(TPaper_ *APaper)
    : Paper(APaper)
{
}

qint32 TMouseActionManager_::HitAt(int X, int Y) const
{
    const QPointF u = Paper->ScreenToUnits(float(X), float(Y));
    return Paper->HitTest(float(u.x()), float(u.y()));
}

// Must run before CaptureBackground: handles still shown at that moment would be painted into the
// snapshot and stay visible during the whole drawing.
void TMouseActionManager_::ClearSelectionForTool()
{
    if (TEditShapeItem_ *item = Paper->Items->GetItem(Paper->Items->FirstSelected())) item->SetMode(0);
    Paper->Items->Select(-1);
}

void TMouseActionManager_::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    // The press point serves twice: ClickTest compares the release with it, and the drawing tools
    // use it as the fixed corner of the box.
    DownX = X;
    DownY = Y;
    switch (State) {
    case maSelect:
        Current = HitAt(X, Y);
        // A press on empty paper leaves the state at maSelect. The release then reaches the
        // default branch of Finish, where a left click that hits nothing clears the selection.
        if (Current >= 0) {
            if (Button == Qt::LeftButton) {
                // The item is not selected yet. ClickTest must still see the selection from before
                // the press to tell a first click, which selects, from a second one, which toggles
                // the handles. The other buttons select at once.
                SetState(maElementPressed);
            } else {
                SetState(maElementRightPressed);
                Paper->Items->Select(Current);
            }
            // The margin is taken out here and put back on use. With margin 10, a press at 50
            // stores 40. At pointer 57, DrawDragged receives 57 - 40 = 17, the shift of 7 plus the
            // margin, while Finish computes 57 - (40 + 10) = 7.
            PressOffsetX = X - Paper->Margin();
            PressOffsetY = Y - Paper->Margin();
        }
        break;
    case maRectTool:
    case maEllipseTool:
    case maPictureTool:
    case maArcTool:
        if (Button != Qt::LeftButton) break;
        ClearSelectionForTool();
        Paper->CaptureBackground();
        // Moves from the tool to its drawing state, which is the next number.
        SetState(State + 1);
        break;
    // The press only prepares an empty line. Its first vertex is added by the release, which
    // MouseUp handles in maLineDraw like the later clicks.
    case maLineTool:
        if (Button != Qt::LeftButton) break;
        ClearSelectionForTool();
        Paper->LineManager->Clear();
        Paper->LineManager->Closed = false;
        Paper->CaptureBackground();
        SetState(maLineDraw);
        break;
    default:
        break;
    }
}

void TMouseActionManager_::MouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers, int X, int Y)
{
    const bool left = Buttons & Qt::LeftButton;
    const bool right = Buttons & Qt::RightButton;
    switch (State) {
    case maElementPressed:
    case maElementRightPressed: {
        // Without the button that began the gesture, a move does not turn the press into a drag.
        if ((State == maElementPressed && !left) || (State == maElementRightPressed && !right)) break;
        // Selecting brings up the handles, so they have to be hidden after it and before the
        // snapshot is taken. The outline itself appears with the next move.
        Paper->Items->Select(Current);
        SetState(State == maElementPressed ? maElementMove : maElementCopy);
        if (TEditShapeItem_ *item = Paper->Items->GetItem(Current)) item->ShowHandles(false);
        Paper->CaptureBackground();
        break;
    }
    case maElementMove:
    case maElementCopy:
        if (!left && !right) break;
        // Drops the outline of the previous move. The element itself stays unchanged until Finish,
        // which is why Cancel has no geometry to put back.
        Paper->RestoreBackground();
        if (TEditShapeItem_ *item = Paper->Items->GetItem(Current))
            item->DrawDragged(X - PressOffsetX, Y - PressOffsetY);
        break;
    case maRectDraw:
    case maPictureDraw:
    case maEllipseDraw:
    case maArcDraw:
        if (!left) break;
        Paper->RestoreBackground();
        // The sizes may be negative when the pointer is left of or above the press point; the
        // drawing routines normalise them. The arc preview starts at 180 and sweeps 180 degrees
        // clockwise, which is the upper half of the box.
        if (State == maEllipseDraw)
            Paper->DrawRubberEllipse(false, DownX, DownY, X - DownX, Y - DownY, 0, 0, 0, 0, 0);
        else if (State == maArcDraw)
            Paper->DrawRubberArc(DownX, DownY, X - DownX, Y - DownY, 0, 0, 0, 180, 180);
        else
            Paper->DrawRubberRect(DownX, DownY, X - DownX, Y - DownY, 0, 0, 0);
        break;
    case maLineDraw:
        // No button is tested here: between clicks the last segment follows the free pointer.
        // Before the first vertex there is nothing to draw from.
        if (Paper->LineManager->Count() < 1) break;
        Paper->RestoreBackground();
        Paper->DrawRubberLine(true, float(X), float(Y));
        break;
    default:
        break;
    }
    UpdateCursor();
}

void TMouseActionManager_::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    switch (State) {
    case maLineTool:
        Paper->CaptureBackground();
        Paper->LineManager->AddVertex(float(DownX), float(DownY));
        SetState(maLineDraw);
        break;
    // While a line is drawn, a release adds a vertex and the snapshot stays. The line is finished
    // from the keyboard, by HandleKey calling Finish.
    case maLineDraw:
        Paper->LineManager->AddVertex(float(X), float(Y));
        break;
    default:
        // The gesture is applied first and the snapshot dropped afterwards, so the repaint shows
        // the changed items instead of the old picture.
        Finish(Button, X, Y);
        Paper->FreeBackground();
        Paper->update();
        break;
    }
}

// A click means press and release on exactly the same pixel; one pixel of difference makes it a
// drag and nothing happens here.
bool TMouseActionManager_::ClickTest(Qt::MouseButton Button, int X, int Y)
{
    if (X != DownX || Y != DownY) return false;
    TEditShapeList_ *items = Paper->Items.get();
    if (Button == Qt::LeftButton) {
        const qint32 hit = HitAt(X, Y);
        const qint32 selected = items->FirstSelected();
        // A click on the selected item switches between resize and rotation handles. Otherwise the
        // hit item is selected, and a miss passes -1, which clears the selection.
        if (hit >= 0 && hit == selected)
            items->GetItem(hit)->ToggleMode();
        else
            items->Select(hit);
        return true;
    }
    // The menu kind is 0 without a selection, otherwise one more than the item's HandleMenuCode:
    // an ellipse has code 1 there and kind 2 here.
    qint32 kind = 0;
    if (TEditShapeItem_ *item = items->GetItem(items->FirstSelected())) {
        switch (item->ItemKind) {
        case 0:
            kind = 1;
            break;
        case 1:
            kind = 2;
            break;
        case 2:
            kind = 3;
            break;
        case 257:
            kind = 4;
            break;
        case 3:
            kind = 5;
            break;
        default:
            kind = 0;
            break;
        }
    }
    if (Paper->OnContextMenu) Paper->OnContextMenu(Paper, X, Y, kind);
    return true;
}

// OnElementAdd comes last, so its listener already finds the new item selected and Current
// pointing to it.
void TMouseActionManager_::TakeNewItem(qint32 Index)
{
    TEditShapeItem_ *item = Paper->Items->GetItem(Index);
    if (!item) return;
    item->SetMode(1);
    Paper->Items->Select(Index);
    Current = Index;
    if (Paper->OnElementAdd) Paper->OnElementAdd(Paper, Index);
}

void TMouseActionManager_::Finish(Qt::MouseButton Button, int X, int Y)
{
    TEditShapeList_ *items = Paper->Items.get();
    switch (State) {
    case maElementPressed:
    case maElementRightPressed:
        // The state is assigned directly and reported here, before the click is evaluated, so
        // selection listeners no longer see a pressed state.
        State = ReturnState;
        if (Paper->OnStateChange) Paper->OnStateChange(Paper);
        // The hit is taken at the release point. If the button went up elsewhere over an item,
        // ClickTest sees a different pixel and leaves the selection alone.
        Current = HitAt(X, Y);
        if (Current < 0)
            items->Select(-1);
        else
            ClickTest(Button, X, Y);
        SetState(maSelect);
        // SetState returns early when the state already is maSelect, so the cursor has to be
        // updated separately.
        UpdateCursor();
        break;
    case maElementMove: {
        // The pixel distance from the press, converted as a length and so without the margin
        // offset that ScreenToUnits subtracts.
        const float dx = Paper->PixelsToUnits(float(X - (PressOffsetX + Paper->Margin())));
        const float dy = Paper->PixelsToUnits(float(Y - (PressOffsetY + Paper->Margin())));
        if (TEditShapeItem_ *item = items->GetItem(Current)) {
            item->MoveBy(dx, dy);
            if (Paper->OnElementChange) Paper->OnElementChange(Paper, Current);
            item->Element->ResetRotationCenter();
            // The handles were hidden when the drag began and still have their old pixel
            // positions, so they are placed again before being shown.
            item->RefreshHandles();
            item->ShowHandles(true);
        }
        Current = items->FirstSelected();
        if (Paper->OnActionEnd) Paper->OnActionEnd(Paper);
        SetState(ReturnState);
        break;
    }
    case maElementCopy: {
        const float dx = Paper->PixelsToUnits(float(X - (PressOffsetX + Paper->Margin())));
        const float dy = Paper->PixelsToUnits(float(Y - (PressOffsetY + Paper->Margin())));
        // The original has not moved; only its outline was dragged. The copy is made now and
        // shifted by the drag distance.
        const qint32 copy = items->Duplicate(items->GetItem(Current));
        if (TEditShapeItem_ *item = items->GetItem(copy)) {
            item->MoveBy(dx, dy);
            item->Element->ResetRotationCenter();
            // Selecting the copy unselects the original, whose handles go away through
            // ItemDeselected.
            items->Select(copy);
            item->RefreshHandles();
            item->ShowHandles(true);
            Current = copy;
        } else if (TEditShapeItem_ *original = items->GetItem(Current)) {
            // No copy was made, so the original stays selected and gets back the handles that the
            // drag had hidden.
            original->RefreshHandles();
            original->ShowHandles(true);
        }
        if (Paper->OnActionEnd) Paper->OnActionEnd(Paper);
        if (copy >= 0 && Paper->OnElementAdd) Paper->OnElementAdd(Paper, copy);
        SetState(ReturnState);
        break;
    }
    // A left press would have moved on to the drawing state, so a release here normally belongs to
    // another button and asks for the context menu.
    case maRectTool:
    case maEllipseTool:
    case maPictureTool:
    case maArcTool:
        ClickTest(Button, X, Y);
        break;
    case maRectDraw:
    case maEllipseDraw:
    case maPictureDraw:
    case maArcDraw: {
        // The inverse of the step in MouseDown: 7 - 1 = 6 goes back to the rectangle tool, which
        // stays armed for the next shape.
        const qint32 tool = State - 1;
        // A press and release on one pixel draws nothing. It is treated as a click, so a left
        // click with a tool armed selects the item under the pointer instead of adding an element
        // of size zero.
        if (!ClickTest(Button, X, Y)) {
            const QPointF corner = Paper->ScreenToUnits(float(DownX), float(DownY));
            // Width and height keep their sign; AddBox turns a drag to the left or upwards into a
            // proper box.
            const float w = Paper->PixelsToUnits(float(X - DownX));
            const float h = Paper->PixelsToUnits(float(Y - DownY));
            qint32 index = -1;
            switch (State) {
            case maRectDraw:
                index = items->AddRectangle(float(corner.x()), float(corner.y()), w, h);
                break;
            case maEllipseDraw:
                index = items->AddEllipse(float(corner.x()), float(corner.y()), w, h);
                break;
            case maPictureDraw:
                index = items->AddPicture(float(corner.x()), float(corner.y()), w, h);
                break;
            default:
                index = items->AddArc(float(corner.x()), float(corner.y()), w, h);
                break;
            }
            if (index >= 0) TakeNewItem(index);
        }
        if (TEditShapeItem_ *item = items->GetItem(items->FirstSelected())) {
            item->RefreshHandles();
            item->ShowHandles(true);
        }
        SetState(tool);
        if (Paper->OnActionEnd) Paper->OnActionEnd(Paper);
        break;
    }
    case maLineDraw: {
        // A line with fewer than two vertices is dropped without a message. In both cases the
        // collector is emptied and the tool is armed again. The pointer arguments are not used
        // here, so HandleKey can pass zeros.
        if (Paper->LineManager->Count() >= 2) {
            const qint32 index = items->AddLine();
            if (index >= 0) TakeNewItem(index);
            if (TEditShapeItem_ *item = items->GetItem(items->FirstSelected())) {
                item->RefreshHandles();
                item->ShowHandles(true);
            }
        }
        Paper->LineManager->Clear();
        SetState(maLineTool);
        if (Paper->OnActionEnd) Paper->OnActionEnd(Paper);
        break;
    }
    case maResizePressed:
    case maResizeDrag:
    case maRotatePressed:
    case maRotateDrag:
        SetState(ReturnState);
        break;
    default:
        ClickTest(Button, X, Y);
        break;
    }
}

// The way to change the state with cursor and listeners following; setting the current state again
// does nothing and reports nothing. ReturnState records where the next press gesture goes back to.
void TMouseActionManager_::SetState(qint32 New)
{
    if (New == State) return;
    // A request to leave whatever is going on. State is set to maSelect before Cancel, which
    // therefore takes its default branch: it frees the snapshot and reports the end of the action,
    // but restores no tool.
    if (New == maSelectRequest) {
        ReturnState = maSelect;
        State = maSelect;
        Cancel();
        New = maSelect;
    }
    const qint32 previous = State;
    // A press remembers whether it came from selecting or from an armed tool. With the rectangle
    // tool (6) armed, pressing a handle sets 12 with ReturnState 6, and Finish goes back to 6.
    // Coming from another state, the earlier value is kept.
    if (New == maElementPressed || New == maElementRightPressed || New == maResizePressed || New == maRotatePressed) {
        if (previous == maSelect)
            ReturnState = maSelect;
        else if (IsToolState(previous))
            ReturnState = previous;
    } else if (IsToolState(New)) {
        if (previous == maSelect || IsToolState(previous)) ReturnState = New;
    } else if (New == maRectDraw || New == maEllipseDraw || New == maLineDraw || New == maPictureDraw
               || New == maArcDraw) {
        ReturnState = New;
    }
    State = New;
    UpdateCursor();
    if (Paper->OnStateChange) Paper->OnStateChange(Paper);
}

// Assigns State directly, so OnStateChange is not called from here; listeners learn of it through
// OnActionEnd at the end.
void TMouseActionManager_::Cancel()
{
    switch (State) {
    case maElementPressed:
    case maElementMove:
        State = ReturnState;
        if (TEditShapeItem_ *item = Paper->Items->GetItem(Current)) {
            item->RefreshHandles();
            item->ShowHandles(true);
        }
        // The drag may have left Current on another item than the selection, so it is taken from
        // the list again.
        Current = Paper->Items->FirstSelected();
        break;
    case maElementRightPressed:
    case maElementCopy:
    case maResizePressed:
    case maResizeDrag:
    case maRotatePressed:
    case maRotateDrag:
        State = ReturnState;
        // A gesture dropped half way leaves the selection with its handles shown.
        if (TEditShapeItem_ *item = Paper->Items->GetItem(Paper->Items->FirstSelected())) {
            item->RefreshHandles();
            item->ShowHandles(true);
        }
        break;
    case maRectTool:
    case maRectDraw:
    case maEllipseTool:
    case maEllipseDraw:
    case maLineTool:
    case maPictureTool:
    case maPictureDraw:
    case maArcTool:
    case maArcDraw:
        // Both an armed tool and a half-drawn box go straight back to selecting.
        State = maSelect;
        break;
    case maLineDraw:
        // An unfinished line falls back to the armed line tool, so it takes a second cancel to
        // leave the tool.
        State = maLineTool;
        Paper->LineManager->Clear();
        break;
    default:
        break;
    }
    UpdateCursor();
    Paper->FreeBackground();
    Paper->update();
    if (Paper->OnActionEnd) Paper->OnActionEnd(Paper);
}

void TMouseActionManager_::UpdateCursor()
{
    switch (State) {
    case maSelect: {
        // This is also called without a mouse event, for instance after a key, so the paper's
        // remembered pointer is used. The move cursor appears over an item that shows handles.
        const QPoint p = Paper->LastPointer();
        const TEditShapeItem_ *item = Paper->Items->GetItem(HitAt(p.x(), p.y()));
        SetScreenCursorNumber(item && item->Mode != 0 ? crSizeAll : crDefault);
        break;
    }
    case maElementMove:
        SetScreenCursorNumber(crSizeAll);
        break;
    case maElementCopy:
        SetScreenCursorNumber(CR_COPYELEMENT);
        break;
    case maRectTool:
    case maRectDraw:
        SetScreenCursorNumber(CR_RECT);
        break;
    case maEllipseTool:
    case maEllipseDraw:
        SetScreenCursorNumber(CR_ELLIPSE);
        break;
    case maLineTool:
    case maLineDraw:
        SetScreenCursorNumber(CR_LINE);
        break;
    case maPictureTool:
    case maPictureDraw:
        SetScreenCursorNumber(CR_PICTURE);
        break;
    case maArcTool:
    case maArcDraw:
        SetScreenCursorNumber(CR_ARC);
        break;
    // In the pressed and handle states the cursor is left as it is.
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The vertex collector

TLineManager_::TLineManager_(TPaper_ *APaper)
    : Paper(APaper)
{
}

// Compares exactly, which works for clicks because they arrive as whole pixels.
qint32 TLineManager_::IndexOf(float X, float Y) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->X == X && FItems[i]->Y == Y) return qint32(i);
    return -1;
}

// A point that is already collected is ignored, so clicking twice on one spot adds one vertex.
// Clicking the first vertex again does not close the line; Closed does that.
void TLineManager_::AddVertex(float X, float Y)
{
    if (IndexOf(X, Y) >= 0) return;
    auto v = std::make_unique<TLineVertex_>();
    v->X = X;
    v->Y = Y;
    FItems.push_back(std::move(v));
}

void TLineManager_::Delete(qint32 Index)
{
    if (Index < 0 || Index >= Count()) return;
    FItems.erase(FItems.begin() + Index);
}

void TLineManager_::LoadFromLine(TEditLineItem_ *Item)
{
    // Emptied before the checks, so a null item leaves an empty collector rather than the previous
    // line.
    Clear();
    if (!Item || !Paper) return;
    const TShapeLineElement_ *line = Item->Line();
    for (qint32 i = 0; i < line->GetVertexCount(); ++i) {
        const QPointF p = Paper->UnitsToScreen(line->X[size_t(i)], line->Y[size_t(i)]);
        AddVertex(float(p.x()), float(p.y()));
    }
    Closed = line->Closed;
}

// Overwrites the vertices with offsets rounded to whole pixels. Rounding adds up over repeated
// turns, so a preview at a new angle should start from a fresh LoadFromLine.
void TLineManager_::RotateVertices(double Angle, double CX, double CY)
{
    for (auto &v : FItems) {
        const QPointF r = RotatedAboutToPixels(QPointF(CX, CY), QPointF(v->X, v->Y), Angle);
        v->X = float(r.x());
        v->Y = float(r.y());
    }
}

void TLineManager_::GetPoints(bool WithPointer, std::vector<QPointF> &Points) const
{
    Points.clear();
    Points.reserve(FItems.size() + 1);
    for (const auto &v : FItems)
        Points.emplace_back(v->X, v->Y);
    if (WithPointer) Points.emplace_back(PointerX, PointerY);
}

// Closed is not reset here, which is why MouseDown sets it to false itself when a new line begins.
void TLineManager_::Clear()
{
    FItems.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// The paper

TPaper_::TPaper_(QWidget *Parent)
    : QWidget(Parent)
    , OutsideColor(clAppWorkSpace)
    , Items(std::make_unique<TEditShapeList_>(this))
    , LineManager(std::make_unique<TLineManager_>(this))
    , MouseActions(std::make_unique<TMouseActionManager_>(this))
    , PaperColor(clWindow)
    , ShadowColor(cl3DDkShadow)
    , HandleFrameColor(clWindowFrame)
{
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive without a pressed button, for the line preview between clicks, the cursor
    // over handles and OnCursorMove.
    setMouseTracking(true);
    // Qt does not clear the background any more, so painting has to cover the whole control;
    // PaintPaper does this with its first fillRect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FDpi = ScreenDpi();
    Items->OnSelect = [this](TEditShapeList_ *S, qint32 I) { ItemSelected(S, I); };
    Items->OnDeselect = [this](TEditShapeList_ *S, qint32 I) { ItemDeselected(S, I); };
    UpdateSize();
}

TPaper_::~TPaper_()
{
    // Clearing the items below unselects and would call OnSelectionChange. The callbacks are
    // dropped first because their owner may already be going away.
    OnSelectionChange = nullptr;
    OnElementChange = nullptr;
    OnElementAdd = nullptr;
    OnCursorMove = nullptr;
    OnActionEnd = nullptr;
    OnStateChange = nullptr;
    OnContextMenu = nullptr;
    FGrabbed = nullptr;
    // The items go while the other members still exist, since unselecting calls back into this
    // paper.
    Items->Clear();
    if (ScreenCursorNumber() != crDefault) SetScreenCursorNumber(crDefault);
}

float TPaper_::UnitsToPixels(float Value) const
{
    return float(KindUnitsToPixels(Value, FScaleKind, FZoom, FRelScale, FDpi));
}

float TPaper_::PixelsToUnits(float Value) const
{
    return float(KindPixelsToUnits(Value, FScaleKind, FZoom, FRelScale, FDpi));
}

// The margin is added after scaling, so it is the same number of pixels at every zoom.
// ScreenToUnits subtracts it before scaling back.
QPointF TPaper_::UnitsToScreen(float UX, float UY) const
{
    return {FMargin + double(UnitsToPixels(UX)), FMargin + double(UnitsToPixels(UY))};
}

QPointF TPaper_::ScreenToUnits(float X, float Y) const
{
    return {double(PixelsToUnits(X - FMargin)), double(PixelsToUnits(Y - FMargin))};
}

double TPaper_::PixelsPerUnit() const
{
    return KindUnitsToPixels(1.0, FScaleKind, FZoom, FRelScale, FDpi);
}

void TPaper_::SetMargin(qint32 Pixels)
{
    if (Pixels < 0 || Pixels == FMargin) return;
    FMargin = Pixels;
    UpdateSize();
}

void TPaper_::SetPaperWidth(float Units)
{
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // sizes.
    if (!(Units > 0) || Units == FPaperWidth) return;
    FPaperWidth = Units;
    UpdateSize();
}

void TPaper_::SetPaperHeight(float Units)
{
    if (!(Units > 0) || Units == FPaperHeight) return;
    FPaperHeight = Units;
    UpdateSize();
}

// In kind 0 the value is a percentage from 5 to 5000, otherwise a scale from 10 to 1000000: 7
// stays 7 as a percentage and becomes 10 as a scale. The limits follow the current kind, and
// SetScaleKind does not adjust the zoom, so set the kind first.
void TPaper_::SetZoom(qint32 Value)
{
    const qint32 v = FScaleKind == 0 ? std::clamp(Value, 5, 5000) : std::clamp(Value, 10, 1000000);
    if (v == FZoom) return;
    FZoom = v;
    UpdateSize();
}

void TPaper_::SetRelScale(qint32 Value)
{
    const qint32 v = std::clamp(Value, 0, 1000000);
    if (v == FRelScale) return;
    FRelScale = v;
    UpdateSize();
}

void TPaper_::SetScaleKind(qint32 Kind)
{
    if (Kind == FScaleKind) return;
    FScaleKind = Kind;
    UpdateSize();
}

void TPaper_::ReadShapeSize()
{
    if (!Items->Shape) return;
    FPaperWidth = Items->Shape->Width;
    FPaperHeight = Items->Shape->Height;
    UpdateSize();
}

// Fits the control to paper and margins. It must run after each change to size, margin or scale,
// as the setters do, because it also moves the handles.
void TPaper_::UpdateSize()
{
    auto extent = [this](float Units) {
        double v = double(UnitsToPixels(Units)) + 2.0 * FMargin;
        // A value that is not finite must be caught before the conversion to int, which would be
        // undefined for it; the control then shrinks to its margins.
        if (!std::isfinite(v)) v = 2.0 * FMargin;
        // Paper of 480 pixels with margin 10 gives 480 + 20 + 1 = 501. The cap keeps the control
        // at 32001 pixels or less, whatever the zoom.
        return int(std::clamp(std::nearbyint(v), 0.0, 32000.0)) + 1;
    };
    resize(extent(FPaperWidth), extent(FPaperHeight));
    // Handles are stored in pixels, so a new scale or margin makes their positions stale.
    if (TEditShapeItem_ *item = Items->GetItem(Items->FirstSelected())) item->RefreshHandles();
    update();
}

qint32 TPaper_::GetState() const
{
    return MouseActions->State;
}

void TPaper_::SetState(qint32 State)
{
    MouseActions->SetState(State);
}

// Searches from the last item to the first, the reverse of the painting order, so the element seen
// in front wins.
qint32 TPaper_::HitTest(float UX, float UY) const
{
    for (qint32 i = Items->Count() - 1; i >= 0; --i)
        if (Items->GetItem(i)->HitTest(UX, UY)) return i;
    return -1;
}

// Starts the picture that the previews are drawn over. Handles that should not appear in it must
// be hidden beforehand, and later changes to items do not show through it until FreeBackground.
void TPaper_::CaptureBackground()
{
    FPreview = nullptr;
    FSnapshot = QImage();
    const QSize screen = this->screen() ? this->screen()->size() : QSize(0, 0);
    // The image takes 4 bytes per pixel, so a control at the size cap would need about 4 GB. If
    // the control is not smaller than the screen both ways, no snapshot is made, and Render paints
    // the live paper under the preview.
    if (screen.width() > width() && screen.height() > height()) {
        FSnapshot = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        QPainter g(&FSnapshot);
        PaintPaper(g);
    }
    update();
}

void TPaper_::RestoreBackground()
{
    // The newest outline replaces the previous one: the snapshot (or the paper itself) shows through again.
    FPreview = nullptr;
    update();
}

void TPaper_::FreeBackground()
{
    FSnapshot = QImage();
    FPreview = nullptr;
    update();
}

QPen TPaper_::PreviewPen() const
{
    QPen pen(ArgbToQColor(PreviewColor));
    // Width 0 is Qt's cosmetic pen, one pixel wide whatever the scaling.
    pen.setWidthF(PreviewWidth > 0 ? double(PreviewWidth) : 0.0);
    return pen;
}

// The routine is kept and run at each repaint until it is replaced, so it must own what it draws;
// references to the caller's local variables would dangle.
void TPaper_::DrawPreview(std::function<void(QPainter &)> Draw)
{
    FPreview = std::move(Draw);
    update();
}

void TPaper_::SetPreviewPath(const QPainterPath &Path)
{
    const QPen pen = PreviewPen();
    DrawPreview([Path, pen](QPainter &G) {
        G.setPen(pen);
        G.setBrush(Qt::NoBrush);
        G.drawPath(Path);
    });
}

namespace {

// The box with a negative size turned positive.
QRectF RubberBox(double X, double Y, double W, double H)
{
    return NormalizedBox(QRectF(X, Y, W, H));
}

// Qt applies the last call to the points first: shift the centre to the origin, turn, shift back.
// With centre (10, 10) and 90 degrees, (20, 10) goes to (10, 20), which is clockwise on the
// screen.
QPainterPath Turned(const QPainterPath &Path, double Angle, double CX, double CY)
{
    if (Angle == 0 || !std::isfinite(Angle)) return Path;
    QTransform t;
    t.translate(CX, CY);
    t.rotate(Angle);
    t.translate(-CX, -CY);
    return t.map(Path);
}

bool FiniteBox(const QRectF &R)
{
    return std::isfinite(R.x()) && std::isfinite(R.y()) && std::isfinite(R.width()) && std::isfinite(R.height());
}

} // namespace

void TPaper_::DrawRubberRect(double X, double Y, double W, double H, double Angle, double CX, double CY)
{
    const QRectF r = RubberBox(X, Y, W, H);
    if (!FiniteBox(r)) return;
    QPainterPath path;
    path.addRect(r);
    SetPreviewPath(Turned(path, Angle, CX, CY));
}

void TPaper_::DrawRubberEllipse(bool Pie, double X, double Y, double W, double H, double Start, double Sweep,
                                double Angle, double CX, double CY)
{
    const QRectF r = RubberBox(X, Y, W, H);
    if (!FiniteBox(r) || !std::isfinite(Start) || !std::isfinite(Sweep)) return;
    QPainterPath path;
    if (Pie) {
        path.moveTo(r.center());
        // Qt counts angles counter-clockwise while the shapes count clockwise, hence the minus
        // signs. A Start of 450 is reduced to 90 and passed as -90, the bottom of the ellipse. The
        // line from the centre to the arc is added by arcTo itself.
        path.arcTo(r, -std::fmod(Start, 360.0), -std::clamp(Sweep, -3600.0, 3600.0));
        path.closeSubpath();
    } else {
        path.addEllipse(r);
    }
    SetPreviewPath(Turned(path, Angle, CX, CY));
}

void TPaper_::DrawRubberArc(double X, double Y, double W, double H, double Angle, double CX, double CY, double Start,
                            double Sweep)
{
    const QRectF r = RubberBox(X, Y, W, H);
    if (!FiniteBox(r) || !std::isfinite(Start) || !std::isfinite(Sweep)) return;
    QPainterPath path;
    const double start = std::fmod(Start, 360.0);
    // Without this, arcTo would join the arc to the path's initial point (0, 0) with a straight
    // line.
    path.arcMoveTo(r, -start);
    path.arcTo(r, -start, -std::clamp(Sweep, -3600.0, 3600.0));
    SetPreviewPath(Turned(path, Angle, CX, CY));
}

void TPaper_::DrawRubberLine(bool WithPointer, float X, float Y)
{
    if (WithPointer) {
        LineManager->PointerX = X;
        LineManager->PointerY = Y;
    }
    std::vector<QPointF> points;
    LineManager->GetPoints(WithPointer, points);
    // With nothing collected and no pointer, the current preview is left as it is.
    if (points.empty()) return;
    QPolygonF poly;
    for (const QPointF &p : points)
        poly << p;
    QPainterPath path;
    path.addPolygon(poly);
    // addPolygon leaves the outline open, so the edge from the last point back to the first has to
    // be added for a closed line.
    if (LineManager->Closed) path.closeSubpath();
    SetPreviewPath(path);
}

// A key press brings no pointer position, so the free end of the line is drawn to the last known
// one.
void TPaper_::RedrawLinePreview()
{
    RestoreBackground();
    DrawRubberLine(true, float(FLastPointer.x()), float(FLastPointer.y()));
}

void TPaper_::HandleKey(int Key, Qt::KeyboardModifiers)
{
    const qint32 state = GetState();
    switch (Key) {
    case Qt::Key_Escape:
        // During a gesture or with a tool armed, Escape cancels that and keeps the selection; the
        // selection is cleared when nothing else is going on.
        if (state != maSelect)
            MouseActions->Cancel();
        else
            Items->Select(-1);
        break;
    case Qt::Key_Space:
        if (state == maLineDraw) {
            MouseActions->Finish(Qt::LeftButton, 0, 0);
            // Finish leaves the snapshot in place. MouseUp frees it after its own call, so the
            // keyboard path has to do the same.
            FreeBackground();
        }
        break;
    case Qt::Key_Backspace:
        // The first vertex stays, because MouseMove shows no preview for an empty line.
        if (state == maLineDraw && LineManager->Count() > 1) {
            LineManager->Delete(LineManager->Count() - 1);
            RedrawLinePreview();
        }
        break;
    case Qt::Key_C:
    case Qt::Key_O:
        if (state == maLineDraw) {
            const bool close = Key == Qt::Key_C;
            // While a line is drawn, C and O act on the collector; otherwise they act on the
            // selected line element.
            if (LineManager->Closed != close) {
                LineManager->Closed = close;
                RedrawLinePreview();
            }
        } else {
            CloseOpenSelectedLine(Key);
        }
        break;
    default:
        break;
    }
}

void TPaper_::CloseOpenSelectedLine(int Key)
{
    const qint32 state = GetState();
    // Refused in the middle of a gesture: a snapshot would hide the change and the element is
    // being worked on.
    if (state != maSelect
        && !(state == maRectTool || state == maEllipseTool || state == maLineTool || state == maPictureTool
             || state == maArcTool))
        return;
    const qint32 index = Items->FirstSelected();
    TEditShapeItem_ *item = Items->GetItem(index);
    // This check makes the static_cast below valid, since AddItem makes an item of this kind only
    // when the element really is a line.
    if (!item || !item->Element || item->Element->Kind != SHAPE_KIND_LINE) return;
    auto *line = static_cast<TShapeLineElement_ *>(item->Element);
    const bool close = Key == Qt::Key_C;
    if (Key != Qt::Key_C && Key != Qt::Key_O) return;
    if (line->Closed == close) return;
    line->Closed = close;
    update();
    if (OnElementChange) OnElementChange(this, index);
}

void TPaper_::ItemSelected(TEditShapeList_ *, qint32 Index)
{
    // A newly selected item starts with resize handles; further clicks toggle them through
    // ClickTest.
    if (TEditShapeItem_ *item = Items->GetItem(Index)) item->SetMode(1);
    if (OnSelectionChange) OnSelectionChange(this);
}

void TPaper_::ItemDeselected(TEditShapeList_ *, qint32 Index)
{
    if (TEditShapeItem_ *item = Items->GetItem(Index)) item->SetMode(0);
    if (OnSelectionChange) OnSelectionChange(this);
}

// Looks at the selected item alone, and tries the rotation handles first.
TSizeBox_ *TPaper_::HandleAt(int X, int Y) const
{
    TEditShapeItem_ *item = Items->GetItem(Items->FirstSelected());
    if (!item) return nullptr;
    if (TSizeBox_ *box = item->RotateHandles->HandleAt(X, Y)) return box;
    return item->ResizeHandles->HandleAt(X, Y);
}

// Has to be called before a handle is freed, otherwise the next move or release would go to a
// deleted object.
void TPaper_::ForgetHandle(const TSizeBox_ *Box)
{
    if (FGrabbed == Box) FGrabbed = nullptr;
}

void TPaper_::PaintPaper(QPainter &G) const
{
    G.save();
    G.fillRect(QRect(0, 0, width(), height()), ColorToQColor(OutsideColor));
    const QPointF p0 = UnitsToScreen(0, 0);
    const QPointF p1 = UnitsToScreen(FPaperWidth, FPaperHeight);
    const QRectF paper(p0.x(), p0.y(), p1.x() - p0.x(), p1.y() - p0.y());
    if (std::isfinite(paper.width()) && std::isfinite(paper.height())) {
        // The shadow is the paper's rectangle moved by 5 pixels and painted first, so only its
        // right and lower edges remain visible.
        G.fillRect(paper.translated(5, 5), ColorToQColor(ShadowColor));
        G.fillRect(paper, ColorToQColor(PaperColor));
    }
    G.translate(FMargin, FMargin);
    const double f = GetPixelsPerUnit(FDpi, FScaleKind, FZoom, FRelScale);
    // A scale that gives no positive factor leaves the paper empty instead of drawing degenerate
    // elements.
    if (f > 0) {
        G.setRenderHint(QPainter::Antialiasing, true);
        for (qint32 i = 0; i < Items->Count(); ++i)
            DrawShapeElement(*Items->GetItem(i)->Element, G, 0, false, f);
    }
    G.restore();
    // The handles of the selected item over everything.
    if (const TEditShapeItem_ *item = Items->GetItem(Items->FirstSelected())) {
        // The margin translation has been undone by the restore above, because the handle squares
        // are already stored in control pixels.
        G.save();
        G.setRenderHint(QPainter::Antialiasing, false);
        G.setPen(ColorToQColor(HandleFrameColor));
        for (const TSizeBoxes_ *set : {item->ResizeHandles.get(), item->RotateHandles.get()}) {
            if (!set->Visible()) continue;
            for (qint32 i = 0; i < set->Count(); ++i) {
                const TSizeBox_ *box = set->GetItem(i);
                G.setBrush(box->BrushColor());
                // A one-pixel pen makes drawRect cover one pixel more than the given size, so a
                // 9-pixel handle is passed as 8 to cover 9.
                G.drawRect(box->Shape.adjusted(0, 0, -1, -1));
            }
        }
        G.restore();
    }
}

void TPaper_::Render(QPainter &G) const
{
    if (!FSnapshot.isNull())
        G.drawImage(0, 0, FSnapshot);
    else
        PaintPaper(G);
    if (FPreview) {
        G.save();
        G.setRenderHint(QPainter::Antialiasing, false);
        // The stored routine sets its own pen and brush; the save and restore around it keep those
        // from leaking into the caller's painter.
        FPreview(G);
        G.restore();
    }
}

void TPaper_::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    Render(g);
}

void TPaper_::mousePressEvent(QMouseEvent *Event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint p = Event->position().toPoint();
    // Stored before the event is passed on, because UpdateCursor reads it while the state changes.
    FLastPointer = p;
    if (TSizeBox_ *box = HandleAt(p.x(), p.y())) {
        // Set before the call, so that ForgetHandle can clear it if the handle is freed while it
        // reacts to the press.
        FGrabbed = box;
        box->MouseDown(Event->button(), Event->modifiers(), p.x(), p.y());
    } else {
        MouseActions->MouseDown(Event->button(), Event->modifiers(), p.x(), p.y());
        if (OnMouseDown) OnMouseDown(this, Event->button(), Event->modifiers(), p.x(), p.y());
    }
}

void TPaper_::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint p = Event->position().toPoint();
    FLastPointer = p;
    TSizeBox_ *box = FGrabbed;
    // With no button down, the handle under the pointer gets the move. With a button held but no
    // handle grabbed, as when drawing, the handles are passed over and the gesture continues.
    if (!box && Event->buttons() == Qt::NoButton) box = HandleAt(p.x(), p.y());
    if (box) {
        // The handle reports the pointer itself.
        box->MouseMove(Event->modifiers(), p.x(), p.y());
        return;
    }
    MouseActions->MouseMove(Event->buttons(), Event->modifiers(), p.x(), p.y());
    if (OnMouseMove) OnMouseMove(this, Event->modifiers(), p.x(), p.y());
    if (OnCursorMove) {
        const QPointF u = ScreenToUnits(float(p.x()), float(p.y()));
        OnCursorMove(this, float(u.x()), float(u.y()));
    }
}

void TPaper_::mouseReleaseEvent(QMouseEvent *Event)
{
    const QPoint p = Event->position().toPoint();
    FLastPointer = p;
    if (TSizeBox_ *box = FGrabbed) {
        // The grab ends with the last button, so releasing one of two keeps it. It is cleared
        // before the call because the handle may be freed while it handles the release.
        if (Event->buttons() == Qt::NoButton) FGrabbed = nullptr;
        box->MouseUp(Event->button(), Event->modifiers(), p.x(), p.y());
        return;
    }
    MouseActions->MouseUp(Event->button(), Event->modifiers(), p.x(), p.y());
    if (OnMouseUp) OnMouseUp(this, Event->button(), Event->modifiers(), p.x(), p.y());
}

void TPaper_::keyPressEvent(QKeyEvent *Event)
{
    // The window forwards the keys to HandleKey.
    Event->ignore();
}

void TPaper_::wheelEvent(QWheelEvent *Event)
{
    // Accepting the event keeps Qt from passing it on to the parent, so the wheel does not scroll
    // a surrounding view from here.
    Event->accept();
}

void TPaper_::enterEvent(QEnterEvent *)
{
    if (OnMouseEnter) OnMouseEnter(this);
}

void TPaper_::leaveEvent(QEvent *)
{
    if (OnMouseLeave) OnMouseLeave(this);
}

void TPaper_::resizeEvent(QResizeEvent *)
{
    if (OnResize) OnResize(this);
}
