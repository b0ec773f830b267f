/*
 * Turns user input in the shape window into changes of the edited copy and keeps the paper,
 * element tree and property grid showing the same object. Actions, tree selections and paper
 * events arrive through the connections made in CreateActions and BindPaper. Selecting something
 * on the paper moves the tree focus, the focused node's Data becomes FPropObject, and the grid is
 * refilled from it. That pointer is either the item list itself, standing for the background, or
 * one item, so code compares it with Items() before casting. UpdateActions derives the enabled
 * commands from the selection and the paper's state and is called after changes to either.
 */
#include "symboleditor/shapeeditor/fEditShape.h"

#include "foundation/UniList.h"
#include "foundation/uNodes.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "symboleditor/dialogs/fCoordDlg.h"
#include "symboleditor/dialogs/fGetBorder.h"
#include "symboleditor/dialogs/fGetFill.h"
#include "symboleditor/dialogs/fImage.h"
#include "symboleditor/mainwindow/uGLRImages.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/uDrawObjects.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymRender.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>

// Action handlers run inside Qt's event dispatch, which exceptions must not pass through, so the
// connections wrap their work in this. An error ends the command at the point where it was raised;
// steps already done are not undone.
void TEditShapeF::Guard(const std::function<void()> &Action)
{
    try {
        Action();
    } catch (const Exception &e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    } catch (const std::exception &e) {
        MessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError, mbOK);
    }
}

void TEditShapeF::CreateActions()
{
    // Creates one action owned by the window. addAction on the window lets a shortcut work without
    // the action being in a menu or toolbar. With a null Handler nothing is connected, and the
    // caller must make its own connection, as the tools and selection commands below do.
    auto make = [this](QAction *&Action, const char *Name, const QKeySequence &Key, void (TEditShapeF::*Handler)()) {
        Action = new QAction(this);
        Action->setObjectName(QLatin1String(Name));
        if (!Key.isEmpty()) {
            Action->setShortcut(Key);
            Action->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(Action);
        if (Handler)
            connect(Action, &QAction::triggered, this, [this, Handler] { Guard([&] { (this->*Handler)(); }); });
    };
    make(acESelect, "acESelect", QKeySequence(Qt::Key_S), nullptr);
    make(acELine, "acELine", QKeySequence(Qt::Key_L), nullptr);
    make(acERect, "acERect", QKeySequence(Qt::Key_R), nullptr);
    make(acEEllipse, "acEEllipse", QKeySequence(Qt::Key_E), nullptr);
    make(acEArc, "acEArc", QKeySequence(Qt::Key_A), nullptr);
    make(acEPicture, "acEPicture", QKeySequence(Qt::Key_P), nullptr);
    const std::pair<QAction *, qint32> tools[]
        = {{acESelect, 1},      {acELine, maLineTool},      {acERect, maRectTool}, {acEEllipse, maEllipseTool},
           {acEArc, maArcTool}, {acEPicture, maPictureTool}};
    for (const auto &[action, state] : tools) {
        // The lambda captures this copy by value, so each tool action keeps its own state number
        // after the loop has ended.
        const qint32 s = state;
        connect(action, &QAction::triggered, this, [this, s] { Guard([&] { ToolAction(s); }); });
    }
    make(acEDelete, "acEDelete", QKeySequence(), nullptr);
    connect(acEDelete, &QAction::triggered, this, [this] { Guard([&] { DeleteSelected(); }); });
    make(acEBringToFront, "acEBringToFront", QKeySequence(Qt::SHIFT | Qt::Key_PageUp), nullptr);
    make(acEMoveUp, "acEMoveUp", QKeySequence(Qt::CTRL | Qt::Key_PageUp), nullptr);
    make(acEMoveDown, "acEMoveDown", QKeySequence(Qt::CTRL | Qt::Key_PageDown), nullptr);
    make(acESendToBack, "acESendToBack", QKeySequence(Qt::SHIFT | Qt::Key_PageDown), nullptr);
    // The position in this array is the Kind that OrderAction switches on: 0 front, 1 up, 2 down,
    // and 3 falls into its default case, send to back. Reordering the array changes what the
    // commands do.
    QAction *order[] = {acEBringToFront, acEMoveUp, acEMoveDown, acESendToBack};
    for (int k = 0; k < 4; ++k)
        connect(order[k], &QAction::triggered, this, [this, k] { Guard([&] { OrderAction(k); }); });
    make(acEBorder, "acEBorder", QKeySequence(), nullptr);
    make(acEFill, "acEFill", QKeySequence(), nullptr);
    make(acEPictEdit, "acEPictEdit", QKeySequence(), nullptr);
    // The dialog gets the selected element itself along with the pixels per unit of the current
    // view. The views are refreshed only when it returns true.
    connect(acEBorder, &QAction::triggered, this, [this] {
        Guard([&] {
            TEditShapeItem_ *item = SelectedItem();
            if (item
                && EditBorder(this, item->Element, FLanguage.get(),
                              float(GetScreenPixelsPerUnit(FSizeType, FZoom, FRelScale)), FDataConvert.get()))
                ElementChangedRefresh(item);
        });
    });
    connect(acEFill, &QAction::triggered, this, [this] {
        Guard([&] {
            TEditShapeItem_ *item = SelectedItem();
            // Arcs have no fill. UpdateActions disables the command for them too, but the test
            // here also covers a trigger that comes by another route.
            if (item && item->Element->Kind != SHAPE_KIND_ARC
                && EditFill(this, item->Element, FLanguage.get(),
                            float(GetScreenPixelsPerUnit(FSizeType, FZoom, FRelScale)), FDataConvert.get()))
                ElementChangedRefresh(item);
        });
    });
    connect(acEPictEdit, &QAction::triggered, this, [this] {
        Guard([&] {
            TEditShapeItem_ *item = SelectedItem();
            auto *pic = item ? dynamic_cast<TShapePictureElement_ *>(item->Element) : nullptr;
            if (pic && pic->Kind == SHAPE_KIND_PICTURE && EditShapePicture(this, FLanguage.get(), pic))
                ElementChangedRefresh(item);
        });
    });
    make(acELineClose, "acELineClose", QKeySequence(), nullptr);
    make(acELineOpen, "acELineOpen", QKeySequence(), nullptr);
    for (bool close : {true, false})
        connect(close ? acELineClose : acELineOpen, &QAction::triggered, this, [this, close] {
            Guard([&] {
                TEditShapeItem_ *item = SelectedItem();
                auto *line = item ? dynamic_cast<TShapeLineElement_ *>(item->Element) : nullptr;
                // Leaving when the line already has the requested state avoids reporting a change
                // that did not happen. Otherwise the flag is set first, because the handles, the
                // paper and the property rows refreshed below are to reflect the new state.
                if (!line || line->Closed == close) return;
                line->Closed = close;
                item->RefreshHandles();
                ShapeChanged();
                ShowPropertiesKeepRow();
            });
        });
    make(acELInsertB, "acELInsertB", QKeySequence(), nullptr);
    make(acELInsertA, "acELInsertA", QKeySequence(), nullptr);
    make(acELDelete, "acELDelete", QKeySequence(), nullptr);
    make(acELCoordDlg, "acELCoordDlg", QKeySequence(), nullptr);
    // The vertex commands work on the line's active vertex handle.
    auto vertexItem = [this](qint32 &Vertex) -> TEditShapeItem_ * {
        TEditShapeItem_ *item = SelectedItem();
        if (!item || item->Element->Kind != SHAPE_KIND_LINE) return nullptr;
        auto *line = static_cast<TShapeLineElement_ *>(item->Element);
        Vertex = item->ActiveHandle;
        if (Vertex < 0 || Vertex >= line->GetVertexCount()) return nullptr;
        return item;
    };
    for (bool after : {false, true})
        connect(after ? acELInsertA : acELInsertB, &QAction::triggered, this, [this, after, vertexItem] {
            Guard([&] {
                qint32 v = -1;
                if (TEditShapeItem_ *item = vertexItem(v); item && item->InsertVertex(after)) ShapeChanged();
            });
        });
    connect(acELDelete, &QAction::triggered, this, [this, vertexItem] {
        Guard([&] {
            qint32 v = -1;
            TEditShapeItem_ *item = vertexItem(v);
            // The count is tested before the deletion, so at least two vertices remain: a line of
            // 3 may drop to 2, and for a line of 2 DeleteActiveVertex is not called.
            if (item && static_cast<TShapeLineElement_ *>(item->Element)->GetVertexCount() >= 3
                && item->DeleteActiveVertex())
                ShapeChanged();
        });
    });
    connect(acELCoordDlg, &QAction::triggered, this, [this, vertexItem] {
        Guard([&] {
            qint32 v = -1;
            TEditShapeItem_ *item = vertexItem(v);
            if (!item) return;
            auto *line = static_cast<TShapeLineElement_ *>(item->Element);
            TShapeLineElement_::TVertex p = line->GetVertex(v);
            // The dialog edits these local copies, so cancelling leaves the vertex alone.
            // Accepting unchanged numbers also returns early, which keeps the rotation centre from
            // being reset for nothing.
            float x = p.X, y = p.Y;
            if (!EditCoordinates(this, x, y, FLanguage.get(), FDataConvert.get())) return;
            if (x == p.X && y == p.Y) return;
            line->SetVertex(v, {x, y});
            line->ResetRotationCenter();
            item->RefreshHandles();
            ShapeChanged();
        });
    });
    // The keypad modifier is part of the shortcut, so it names Ctrl with the plus key of the
    // numeric keypad, not the one in the main key block.
    make(acZoomIn, "acZoomIn", QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)),
         &TEditShapeF::acZoomInExecute);
    make(acZoomOut, "acZoomOut", QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)),
         &TEditShapeF::acZoomOutExecute);
    // Nothing is selected at this point, so the selection commands start disabled; UpdateActions
    // turns them on once an item is selected.
    for (QAction *a :
         {acEDelete, acEBringToFront, acEMoveUp, acEMoveDown, acESendToBack, acEBorder, acEFill, acEPictEdit})
        a->setEnabled(false);

    // Pictures: the main window's for zoom, order and delete, drawn ones for the tools.
    TImageList main(16, 16);
    BuildMainImages(main);
    // The numbers are positions in the list filled by BuildMainImages, so a reordering there
    // changes the icons here.
    const std::pair<QAction *, int> shared[]
        = {{acZoomIn, 13},    {acZoomOut, 14},     {acEBringToFront, 49}, {acEMoveUp, 52},
           {acEMoveDown, 51}, {acESendToBack, 50}, {acEDelete, 38}};
    for (const auto &[action, image] : shared)
        action->setIcon(main.Icon(image));
    // Draws a tool icon in 16 by 16 pixel coordinates with a common pen and brush, which Draw may
    // replace. The painter is ended before the image is converted, so that the drawing is complete
    // and the image is no longer in use.
    auto tool = [](QAction *Action, const std::function<void(QPainter &)> &Draw) {
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(32, 32, 32), 1.2));
        p.setBrush(QColor(120, 170, 230));
        Draw(p);
        p.end();
        Action->setIcon(QIcon(QPixmap::fromImage(img)));
    };
    tool(acESelect, [](QPainter &p) {
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{4, 1}, {4, 14}, {7, 11}, {10, 15}, {12, 14}, {9, 10}, {13, 10}}));
    });
    tool(acELine, [](QPainter &p) { p.drawPolyline(QPolygonF({{1, 13}, {6, 4}, {10, 11}, {15, 2}})); });
    // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half circle; starting at 0
    // and running counter-clockwise it gives the upper half.
    tool(acEArc, [](QPainter &p) { p.drawArc(QRectF(2, 3, 12, 12), 0, 180 * 16); });
    tool(acERect, [](QPainter &p) { p.drawRect(QRectF(2, 4, 12, 9)); });
    tool(acEEllipse, [](QPainter &p) { p.drawEllipse(QRectF(1.5, 3.5, 13, 9)); });
    tool(acEPicture, [](QPainter &p) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setBrush(QColor(60, 150, 60));
        p.drawPolygon(QPolygonF({{2, 13}, {6, 7}, {9, 11}, {11, 9}, {14, 13}}));
    });
}

void TEditShapeF::BindPaper()
{
    // Makes the tree follow the paper, with the background node standing for an empty selection.
    // The focus comparison stops a selection that came from the tree from being sent back to it.
    // Calling tvElementsNodeSelect after GoToNode is harmless if the tree has already reported the
    // node, since an object that is already shown is ignored.
    FPaper->OnSelectionChange = [this](TPaper_ *) {
        const qint32 sel = Items()->FirstSelected();
        TNodePoint *target = sel < 0 ? BackgroundNode() : FindElementNode(Items()->GetItem(sel));
        if (target && tvElements->GetFocusedNode() != target) {
            tvElements->GoToNode(target);
            tvElementsNodeSelect();
        }
        UpdateActions();
    };
    FPaper->OnElementAdd = [this](TPaper_ *, qint32 Index) {
        TEditShapeItem_ *item = Items()->GetItem(Index);
        // The picture index is stored before the node exists, so that the tree finds it when it
        // first draws the line. RedrawElementImage later passes this index where -1 is passed
        // here.
        const int image = AddShapeElementImage(*item->Element, FTreeColor, imTree, -1);
        FImageIndex.insert(item, image);
        TNodePoint *back = BackgroundNode();
        tvElements->BeginUpdate();
        // New elements enter as child 0, at the top, while the item list has its front element at
        // the highest index. The tree therefore runs opposite to the list, and OrderAction relies
        // on that. The background node must exist by now.
        TNodePoint *node = back->InsertChild(0, Text(item->GetKindKey()));
        node->Data = item;
        tvElements->EndUpdate();
        back->ExpandAll();
        tvElements->GoToNode(node);
        tvElementsNodeSelect();
    };
    FPaper->OnCursorMove = [this](TPaper_ *, float UX, float UY) {
        laX->setText(PropNumberText(UX, 10, 3));
        laY->setText(PropNumberText(UY, 10, 3));
    };
    FPaper->OnActionEnd = [this](TPaper_ *) {
        UpdateActions();
        // A mouse edit of the shown element shows its new values.
        if (FPropObject && FPropObject != Items()) ShowPropertiesKeepRow();
    };
    FPaper->OnStateChange = [this](TPaper_ *) { UpdateActions(); };
    FPaper->OnElementChange = [this](TPaper_ *, qint32 Index) {
        // The range test keeps an index that names no item, such as -1, from reaching GetItem.
        if (Index >= 0 && Index < Items()->Count()) RedrawElementImage(Items()->GetItem(Index));
    };
    FPaper->OnMouseEnter = [this](TPaper_ *) { SetScreenCursorNumber(FSavedCursor); };
    // Leaving the paper saves its current cursor and shows the default one over the rest of the
    // window; entering again restores the saved one. A tool's cursor thus survives a trip to the
    // toolbar or the grid.
    FPaper->OnMouseLeave = [this](TPaper_ *) {
        FSavedCursor = ScreenCursorNumber();
        SetScreenCursorNumber(crDefault);
    };
    FPaper->OnContextMenu = [this](TPaper_ *, int X, int Y, qint32 Kind) { Guard([&] { ContextMenu(X, Y, Kind); }); };
    FPaper->OnResize = [this](TPaper_ *) { CenterPaper(); };
    tvElements->OnNodeSelect = [this](TCustomUniTreeView *, TNodePoint *, bool &) { tvElementsNodeSelect(); };
    tvElements->OnDrawNode = [this](QWidget *, int Line, const QRect &Rect, int) { tvElementsDrawNode(Line, Rect); };
}

// Paints one tree line completely: background, focus frame, then either the expand box or the
// element's picture, and last the name. The canvas state is saved and restored around it, so that
// pens and brushes do not leak into the next line.
void TEditShapeF::tvElementsDrawNode(int Line, const QRect &Rect)
{
    QPainter *canvas = tvElements->Canvas();
    TNodePoint *node = tvElements->Root()->GetVisibleNode(Line);
    if (!canvas || !node) return;
    const QRect line(0, Rect.top(), tvElements->viewport()->width(), Rect.height());
    canvas->save();
    canvas->fillRect(line, ColorToQColor(clWindow));
    if (node == tvElements->GetFocusedNode()) {
        canvas->setBrush(ColorToQColor(FSelectColor));
        canvas->setPen(ColorToQColor(clHighlight));
    } else {
        canvas->setBrush(ColorToQColor(clWindow));
        canvas->setPen(ColorToQColor(clWindow));
    }
    // With a pen, drawRect covers one pixel more than the given width and height, so the rectangle
    // is shrunk by one to stay inside the line. The expand box below does the same.
    canvas->drawRect(line.adjusted(0, 0, -1, -1));
    canvas->setPen(ColorToQColor(clWindowText));
    const int glyph = 13; // the expand glyphs of the background line
    int x = 0;
    // Data equal to the item list marks the background line; on other lines it is cast to an item.
    // The background's text starts at 3 + 13 + 2 = 18, while element pictures start at 13 + 2 =
    // 15.
    if (node->Data == Items()) {
        x = 3;
        const QRect box(x, line.top() + (line.height() - 9) / 2, 9, 9);
        canvas->drawRect(box.adjusted(0, 0, -1, -1));
        canvas->drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
        // The horizontal stroke is drawn in both states; adding the vertical one turns the minus
        // into a plus while the node is collapsed.
        if (!node->Expanded) canvas->drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
        x += glyph + 2;
    } else {
        x = glyph + 2;
        const int image = FImageIndex.value(static_cast<TEditShapeItem_ *>(node->Data), -1);
        // An item without a stored picture yields -1 and gets no image, but the text keeps the
        // same indent so the names stay aligned.
        if (image >= 0 && image < imTree.Count()) {
            canvas->drawImage(QPoint(x, line.top() + (line.height() - imTree.Height()) / 2), imTree.Image(image));
        }
        x += imTree.Width() + 5;
    }
    canvas->drawText(QRect(x, line.top(), std::max(0, line.right() - x), line.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, node->Name);
    canvas->restore();
}

// Commands act on one item: with several selected this is the first, and with none it is null,
// which callers must handle.
TEditShapeItem_ *TEditShapeF::SelectedItem() const
{
    const qint32 i = Items()->FirstSelected();
    return i >= 0 ? Items()->GetItem(i) : nullptr;
}

TNodePoint *TEditShapeF::BackgroundNode() const
{
    return tvElements->Root()->Count() > 0 ? tvElements->Root()->GetChild(0) : nullptr;
}

// Searches the tree's visible lines by the item pointer kept in Data and returns null if no such
// line shows the item. Passing the item list would find the background node, as its Data holds
// that pointer.
TNodePoint *TEditShapeF::FindElementNode(const TEditShapeItem_ *Item) const
{
    for (int i = 0; i < tvElements->Root()->VisibleCount(); ++i)
        if (TNodePoint *n = tvElements->Root()->GetVisibleNode(i); n && n->Data == Item) return n;
    return nullptr;
}

void TEditShapeF::ToolAction(qint32 State)
{
    // A text still being edited in the grid must be accepted before the tool changes. If it is
    // refused, the row is selected again and the paper keeps its state.
    if (!EndPropEdit()) {
        FPropEditor->SelectItem(FPropEditor->ItemIndex());
        return;
    }
    FPaper->SetState(State);
    UpdateActions();
}

void TEditShapeF::DeleteSelected()
{
    if (!EndPropEdit()) {
        FPropEditor->SelectItem(FPropEditor->ItemIndex());
        return;
    }
    TEditShapeItem_ *item = SelectedItem();
    if (!item) return;
    // The node and the picture entry both refer to the item by pointer, so they go before the item
    // does. The picture itself stays in imTree, which keeps the indexes stored for other items
    // valid.
    if (TNodePoint *node = FindElementNode(item)) node->Delete();
    FImageIndex.remove(item);
    // The element pointer is fetched now because the item can no longer be asked for it once it is
    // deleted.
    TShapeElement_ *element = item->Element;
    const qint32 index = Items()->IndexOf(item);
    Items()->Delete(index); // the item goes first: it refers to the element
    const qint32 at = FShape->Elements->IndexOf(element);
    if (at >= 0) FShape->Elements->Delete(at);
    FPaper->update();
    if (TNodePoint *back = BackgroundNode()) {
        // The grid may still be tied to the deleted item. Clearing the pointer drops that
        // reference and makes SetPropObject see the background as a new object, so the rows are
        // filled again.
        FPropObject = nullptr;
        tvElements->GoToNode(back);
        tvElementsNodeSelect();
    }
    tvElements->update();
    UpdateActions();
}

// Moves the item in the list and its node in the tree in opposite directions, since the front
// element is last in the list but first in the tree. With 4 items and the selected one at index 1,
// Kind 0 gives to = 3 with nmFirst, and Kind 1 gives to = 2 with nmUp. An item already at the end
// it is sent towards leaves to at -1, and nothing moves.
void TEditShapeF::OrderAction(int Kind)
{
    TEditShapeItem_ *item = SelectedItem();
    if (!item) return;
    TNodePoint *node = FindElementNode(item);
    if (!node) return;
    const qint32 i = Items()->IndexOf(item), n = Items()->Count();
    qint32 to = -1;
    int move = 0;
    switch (Kind) {
    case 0: // bring to front
        if (i < n - 1) {
            to = n - 1;
            move = nmFirst;
        }
        break;
    case 1: // one step up
        if (i < n - 1) {
            to = i + 1;
            move = nmUp;
        }
        break;
    case 2: // one step down
        if (i >= 1) {
            to = i - 1;
            move = nmDown;
        }
        break;
    default: // send to back
        if (i >= 1) {
            to = 0;
            move = nmLast;
        }
        break;
    }
    if (to < 0) return;
    node->Move(move);
    Items()->MoveItem(i, to);
    tvElements->GoToNode(node);
    FPaper->update();
    UpdateActions();
}

// The selection commands need a selected item and a paper that is in the select state or one of
// the five tool states; in other states they are switched off together. The vertex commands are
// not handled here: ContextMenu sets them when the line pop-up opens.
void TEditShapeF::UpdateActions()
{
    QAction *all[] = {acEDelete, acEMoveUp, acEMoveDown,  acESendToBack, acEBringToFront,
                      acEBorder, acEFill,   acELineClose, acELineOpen,   acEPictEdit};
    TEditShapeItem_ *item = SelectedItem();
    const qint32 state = FPaper->GetState();
    const bool idle = state == maSelect || state == maRectTool || state == maEllipseTool || state == maLineTool
        || state == maPictureTool || state == maArcTool;
    if (!item || !idle) {
        for (QAction *a : all)
            a->setEnabled(false);
        return;
    }
    for (QAction *a : {acEDelete, acEMoveUp, acEMoveDown, acESendToBack, acEBringToFront, acEBorder})
        a->setEnabled(true);
    const qint32 kind = item->Element->Kind;
    acEFill->setEnabled(kind != SHAPE_KIND_ARC);
    acEPictEdit->setEnabled(kind == SHAPE_KIND_PICTURE);
    auto *line = kind == SHAPE_KIND_LINE ? dynamic_cast<TShapeLineElement_ *>(item->Element) : nullptr;
    // A line needs 3 vertices before it can be closed. With enough vertices exactly one of the two
    // commands is enabled: an open triangle offers closing, a closed one opening.
    const bool lineOk = line && line->GetVertexCount() >= 3;
    acELineClose->setEnabled(lineOk && !line->Closed);
    acELineOpen->setEnabled(lineOk && line->Closed);
}

void TEditShapeF::tvElementsNodeSelect()
{
    TNodePoint *node = tvElements->GetFocusedNode();
    if (!node)
        SetPropObject(nullptr);
    else if (node->Data != FPropObject)
        SetPropObject(node->Data);
}

// Asked before the tree changes its line. A value the grid refuses blocks the move, so the
// property rows stay with the object whose value is being edited.
void TEditShapeF::TreeBeforeSetLine(int, bool &Allow)
{
    Allow = EndPropEdit();
    if (!Allow) FPropEditor->SelectItem(FPropEditor->ItemIndex());
}

// Filling the grid may lead back here through selection events, and the lock makes such nested
// calls do nothing. FPropObject is set first because ShowProperties reads it. On an error the lock
// is released before rethrowing; otherwise the grid could not switch to another object again.
void TEditShapeF::SetPropObject(void *Obj)
{
    if (FLockSelect || Obj == FPropObject) return;
    FLockSelect = true;
    FPropObject = Obj;
    try {
        ShowProperties();
    } catch (...) {
        FLockSelect = false;
        throw;
    }
    FLockSelect = false;
}

// The grid's rows differ from object to object, so positions from the previous fill must be
// forgotten. A newly added row field belongs in this list as well, or its old number could match
// an unrelated row of the next object.
void TEditShapeF::ResetRows()
{
    for (int *row :
         {&FShapeWidthRow,    &FShapeHeightRow, &FBaseXRow,       &FBaseYRow,         &FOffsetRow,      &FDistanceRow,
          &FPositionRow,      &FBreakRow,       &FAltDrawRow,     &FAltColorRow,      &FAltColorExRow,  &FMinWidthRow,
          &FMinHeightRow,     &FBorderKindRow,  &FBorderColorRow, &FBorderColorExRow, &FBorderWidthRow, &FFillKindRow,
          &FFillColorRow,     &FFillColorExRow, &FRectXRow,       &FRectYRow,         &FRectWidthRow,   &FRectHeightRow,
          &FArcXRow,          &FArcYRow,        &FArcWidthRow,    &FArcHeightRow,     &FStartAngleRow,  &FSweepAngleRow,
          &FEllipseClosedRow, &FLineClosedRow,  &FPictureRow,     &FRotateAngleRow})
        *row = -1;
}

// Rebuilds the grid for FPropObject; null leaves it empty. BeginUpdate is matched by EndUpdate on
// the error path too, so a failed fill does not leave the grid locked.
void TEditShapeF::ShowProperties()
{
    UpdateActions();
    FPropEditor->BeginUpdate();
    FPropEditor->Clear();
    ResetRows();
    try {
        if (FPropObject == Items())
            ShowShapeProperties();
        else if (FPropObject)
            ShowElementProperties(static_cast<TEditShapeItem_ *>(FPropObject));
    } catch (...) {
        FPropEditor->EndUpdate();
        throw;
    }
    paSelectedObject->setText(QStringLiteral(" ") + GetObjectCaption());
    FPropEditor->EndUpdate();
}

// The row is read before the refill clears the grid and is restored only if it still exists: row 7
// is not set again when the new fill has 6 rows.
void TEditShapeF::ShowPropertiesKeepRow()
{
    const int row = FPropEditor->ItemIndex();
    ShowProperties();
    if (row >= 0 && row < FPropEditor->Items().Count()) FPropEditor->SetItemIndex(row);
}

QString TEditShapeF::GetObjectCaption() const
{
    if (!FPropObject) return Text(QStringLiteral("caSLPoEditNone"));
    if (FPropObject == Items()) return Text(QStringLiteral("caSymLibShapeElements"));
    return Text(static_cast<TEditShapeItem_ *>(FPropObject)->GetKindKey());
}

// Draws into the picture slot the item already has, so the indexes of other items do not shift. An
// item with no slot is skipped, but the tree is still repainted.
void TEditShapeF::RedrawElementImage(TEditShapeItem_ *Item)
{
    auto it = FImageIndex.find(Item);
    if (it != FImageIndex.end()) AddShapeElementImage(*Item->Element, FTreeColor, imTree, it.value());
    tvElements->update();
    tvElements->viewport()->update();
}

// Used after a dialog has changed the element. Unlike ShowPropertiesKeepRow it does not restore
// the current grid row.
void TEditShapeF::ElementChangedRefresh(TEditShapeItem_ *Item)
{
    ShowProperties();
    RedrawElementImage(Item);
    FPaper->update();
}

void TEditShapeF::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    QWidget *focus = QApplication::focusWidget();
    // The delete action has no shortcut of its own, so the Delete key triggers it from here, and
    // only while the paper has the focus. The key is then finished with, even if the command was
    // disabled.
    if (Key == Qt::Key_Delete && (focus == FPaper)) {
        if (acEDelete->isEnabled()) acEDelete->trigger();
        return;
    }
    FPaper->HandleKey(Key, Shift);
    UpdateActions();
}

bool TEditShapeF::eventFilter(QObject *Watched, QEvent *Event)
{
    // Enter in a view combo applies its text there; it never reaches the dialog's default button.
    if (Event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent *>(Event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            using TAccept = bool (TEditShapeF::*)(QString &);
            const std::pair<QComboBox *, TAccept> combos[] = {{teZoom, &TEditShapeF::teZoomAcceptText},
                                                             {teScale, &TEditShapeF::teScaleAcceptText},
                                                             {teRelScale, &TEditShapeF::teRelScaleAcceptText}};
            for (const auto &[combo, accept] : combos)
                if (combo && (Watched == combo || Watched == combo->lineEdit())) {
                    Guard([&, combo = combo, accept = accept] {
                        QString text = combo->currentText();
                        if ((this->*accept)(text))
                            combo->setEditText(text);
                    });
                    return true;
                }
        }
    }
    if (Event->type() == QEvent::KeyPress && Watched->isWidgetType() && isVisible()) {
        auto *w = static_cast<QWidget *>(Watched);
        auto *key = static_cast<QKeyEvent *>(Event);
        // The same event reaches the filter once for each parent it travels through.
        if (w->window() == this && !(key == FLastKey && key->timestamp() == FLastKeyStamp)) {
            // The pointer and the timestamp are compared together because a later key event can be
            // created at the same address. Without the check one key press would be carried out
            // once per parent widget.
            FLastKey = key;
            FLastKeyStamp = key->timestamp();
            // Typing into the grid's editor and the view combos stays there.
            const bool editing = FPropEditor->isAncestorOf(w) || qobject_cast<QComboBox *>(w)
                || (w->parentWidget() && qobject_cast<QComboBox *>(w->parentWidget()));
            // While the object pop-up is open its keys belong to the menu. Handling a key here
            // does not consume it: the event still goes to the base filter below.
            if (!editing && !tbObjectPopup->isVisible()) Guard([&] { FormKeyDown(key->key(), key->modifiers()); });
        }
    }
    return TFormEx::eventFilter(Watched, Event);
}

void TEditShapeF::ContextMenu(int X, int Y, qint32 Kind)
{
    // The menu entries below copy their visibility from the actions' enabled flags, so those must
    // be current first.
    UpdateActions();
    const QPoint at = FPaper->mapToGlobal(QPoint(X, Y));
    if (Kind == 0) {
        tbBorderPopup->popup(at);
    } else if (Kind >= 1 && Kind <= 5) {
        tbEFill->setVisible(acEFill->isEnabled());
        tbELineClose->setVisible(acELineClose->isEnabled());
        tbELineOpen->setVisible(acELineOpen->isEnabled());
        tbEPictEdit->setVisible(acEPictEdit->isEnabled());
        tbObjectPopup->popup(at);
    } else if (Kind == 256) {
        TEditShapeItem_ *item = SelectedItem();
        auto *line = item ? dynamic_cast<TShapeLineElement_ *>(item->Element) : nullptr;
        if (!line || line->Kind != SHAPE_KIND_LINE) return;
        tbLLineClose->setVisible(acELineClose->isEnabled());
        tbLLineOpen->setVisible(acELineOpen->isEnabled());
        const qint32 n = line->GetVertexCount(), v = item->ActiveHandle;
        // Deleting must leave 2 vertices. On an open line nothing can be inserted before the first
        // vertex or after the last: with n = 4, v = 0 allows only "after" and v = 3 only "before".
        // A closed line of 3 or more has no ends, so both are allowed.
        acELDelete->setEnabled(n > 2);
        acELInsertB->setEnabled((n > 2 && line->Closed) || v > 0);
        acELInsertA->setEnabled((n > 2 && line->Closed) || v < n - 1);
        tbLinePopup->popup(at);
    }
}

// Sets the base point from a 3 by 3 grid of cells: the columns stand for left, middle and right,
// the rows for 0, half and full height. For a shape 40 wide and 20 high, Col 1 and Row 2 give
// BaseX = 20 and BaseY = 20. Cells outside the grid are ignored before the arrays are indexed.
void TEditShapeF::TBXToolPalette1CellClick(int Col, int Row)
{
    const float fx[3] = {0, FShape->Width / 2, FShape->Width};
    const float fy[3] = {0, FShape->Height / 2, FShape->Height};
    if (Col < 0 || Col > 2 || Row < 0 || Row > 2) return;
    FShape->BaseX = fx[Col];
    FShape->BaseY = fy[Row];
    ShowProperties();
    FPaper->update();
}
