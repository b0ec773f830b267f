// The layers of line and area cells: the new-layer commands with their starting values, duplicate, delete, the
// drawing order, the layer lists of the edit pages and the layer preview images of the tabs.
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "symboleditor/dialogs/fImage.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symbolmodel/uSymObjects8Data.h"
#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Lines.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymObjects8Symbols.h"
#include "symbolmodel/uSymRender.h"

#include <QAction>
#include <QHeaderView>
#include <QPainter>
#include <QTabBar>

namespace {

// Creates, copies, deletes, reorders and draws the layers of the line or area cell being edited;
// both kinds share most of the code, and a flag picks the tree, tab and classes. The layer list
// and the tree run in opposite directions: the last layer of the list is the front one and has the
// top row. A tree node holds a plain pointer to its layer in Data, so list and tree must change
// together. Each command first ends the pending property edit and gives up if that is refused,
// then changes both sides and sets FModified.
TSymbolCell_ *OwnerCellOfLayer(const TSymbolLayer_ *Layer) { return Layer && Layer->Owner ? Layer->Owner->Owner : nullptr; }

// Marks the preview of the cell and that of its owner as out of date. Null is accepted, so the
// result of OwnerCellOfLayer can be passed unchecked.
void InvalidateLayerCell(TSymbolCell_ *Cell)
{
    if (!Cell)
        return;
    Cell->PreviewInvalid = 1;
    if (Cell->Owner)
        Cell->Owner->PreviewInvalid = 1;
}

// The width of a layer's pen; false for a layer without pen width (the shape layer).
bool PenWidth(const TSymbolLayer_ *Layer, float &Width)
{
    const auto *line = dynamic_cast<const TLineLayer_ *>(Layer);
    // For null or an area layer both line and pen are null. A dynamic_cast of null gives null, so
    // both tests below fail, the result is false and Width keeps its old value.
    const TSimpleLineElement_ *pen = line ? line->GetPen() : nullptr;
    if (const auto *solid = dynamic_cast<const TSolidLineElement_ *>(pen)) {
        Width = solid->Width;
        return true;
    }
    if (const auto *hatch = dynamic_cast<const THatchLineElement_ *>(pen)) {
        Width = hatch->Width;
        return true;
    }
    return false;
}

template<class TElement>
void SetDash(TElement &Element, std::initializer_list<float> Values)
{
    // The count goes first because std::copy does not grow its target: Dash must have room for the
    // values before they are written. {10, 2} sets a count of 2 and then fills the first two
    // entries.
    Element.SetDashCount(qint32(Values.size()));
    std::copy(Values.begin(), Values.end(), Element.Dash.begin());
}

template<class TElement>
void SetCompound(TElement &Element)
{
    // The copy below takes the whole array, so the count of 4 has to follow when values are added
    // or removed.
    static const float values[] = {0.0f, 0.25f, 0.75f, 1.0f};
    Element.SetCompoundCount(4);
    std::copy(std::begin(values), std::end(values), Element.Compound.begin());
}

// A number of a layer row: thousands separators, 10 significant digits, 3 decimals.
QString RowNumber(double Value) { return PropNumberText(Value, 10, 3); }

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Images and rows

void TMainF::DrawLayerImage(TSymbolLayer_ *Layer, TLayerEditTab_ *Tab, bool Line)
{
    // A null tab is an expected case: callers pass the result of a cast of the current tab.
    // Nothing is drawn then and PreviewImage keeps its value.
    if (!Layer || !Tab)
        return;
    TImageList &images = *Tab->Images;
    QImage image(images.Width(), images.Height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Base));
    const TSymbolCell_ *cell = OwnerCellOfLayer(Layer);
    // Cells sized in paper millimetres are previewed with the tab's zoom, others with its scale. A
    // layer without an owning cell also uses the scale.
    const qint32 scale = cell && cell->SizeType == SIZE_TYPE_PAPER_MM ? Tab->Zoom : Tab->Scale;
    {
        // The inner block destroys the painter, and so ends the painting, before the image is
        // handed to the image list.
        QPainter canvas(&image);
        if (Line) {
            // The sample line runs at half height with 20 pixels free at both ends: in an image of
            // 200 by 40 it goes from (20, 20) to (180, 20).
            if (auto *layer = dynamic_cast<TLineLayer_ *>(Layer))
                DrawLineLayerPreview(*layer, canvas, 20, image.height() / 2, image.width() - 20, image.height() / 2,
                                     scale, FRelScale);
        } else if (auto *layer = dynamic_cast<TAreaLayer_ *>(Layer)) {
            DrawAreaLayerPreview(*layer, canvas, 5, 5, image.width() - 5, image.height() - 5, scale, FRelScale);
        }
    }
    // PreviewImage is the list index plus one, and 0 means no image yet. A layer that has a valid
    // slot redraws into it, so repeated updates do not grow the list. Otherwise a slot is added:
    // index 4 is stored as 5.
    if (Layer->PreviewImage > 0 && Layer->PreviewImage - 1 < images.Count())
        images.Replace(Layer->PreviewImage - 1, image);
    else
        Layer->PreviewImage = images.Add(image) + 1;
}

void TMainF::DrawLineLayerImage(TSymbolLayer_ *Layer, TLayerEditTab_ *Tab) { DrawLayerImage(Layer, Tab, true); }
void TMainF::DrawAreaLayerImage(TSymbolLayer_ *Layer, TLayerEditTab_ *Tab) { DrawLayerImage(Layer, Tab, false); }

TNodePoint *TMainF::AddLayerNode(TSymbolLayer_ *Layer, TLayerEditTab_ *Tab, bool Line)
{
    // The row goes below the existing ones, which suits a layer at the back of the drawing order.
    // A layer that goes to the front needs InsertChild(0) instead, as in acLayerDupExecute.
    TNodePoint *node = (Line ? tvLineL : tvAreaL)->Root()->AddChild(QString());
    // The node does not own the layer, so the row has to be removed before the layer is deleted.
    node->Data = Layer;
    DrawLayerImage(Layer, Tab, Line);
    return node;
}

TNodePoint *TMainF::AddLineLayerNode(TSymbolLayer_ *Layer, TLayerEditTab_ *Tab) { return AddLayerNode(Layer, Tab, true); }
TNodePoint *TMainF::AddAreaLayerNode(TSymbolLayer_ *Layer, TLayerEditTab_ *Tab)
{
    return AddLayerNode(Layer, Tab, false);
}

void TMainF::UpdateLayerImages(bool Line)
{
    if (FPropObject.IsNull())
        return;
    // The cast goes through the concrete tab class so that a line update on an area tab, or the
    // reverse, gives null and stops here. The outer static_cast only gives both branches one type.
    auto *tab = Line ? static_cast<TLayerEditTab_ *>(dynamic_cast<TLineEditTab_ *>(CurrentEditTab()))
                     : static_cast<TLayerEditTab_ *>(dynamic_cast<TAreaEditTab_ *>(CurrentEditTab()));
    if (!tab)
        return;
    // The selected object may be the cell itself or one of its layers; for a layer the cell is
    // found through its owner.
    TSymbolCell_ *cell = FPropObject.Cell();
    if (!cell)
        cell = OwnerCellOfLayer(FPropObject.Layer());
    TSymbolLayers_ *layers = nullptr;
    if (Line) {
        // A cell of the other kind fails the cast and leaves layers null, which ends the update
        // below.
        if (auto *c = dynamic_cast<TLineCell_ *>(cell))
            layers = c->Layers.get();
    } else if (auto *c = dynamic_cast<TAreaCell_ *>(cell)) {
        layers = c->Layers.get();
    }
    if (!layers)
        return;
    for (qint32 i = 0; i < layers->Count(); ++i)
        DrawLayerImage(layers->GetLayer(i), tab, Line);
    (Line ? tvLineL : tvAreaL)->viewport()->update();
}

void TMainF::UpdateLineLayerImages() { UpdateLayerImages(true); }
void TMainF::UpdateAreaLayerImages() { UpdateLayerImages(false); }

void TMainF::UpdateLineLayerImage()
{
    // Redraws just the selected layer, for changes that leave the others alone. With a cell
    // selected, or another kind of tab in front, nothing happens.
    auto *layer = dynamic_cast<TLineLayer_ *>(FPropObject.Layer());
    auto *tab = dynamic_cast<TLineEditTab_ *>(CurrentEditTab());
    if (layer && tab) {
        DrawLayerImage(layer, tab, true);
        tvLineL->viewport()->update();
    }
}

void TMainF::UpdateAreaLayerImage()
{
    auto *layer = dynamic_cast<TAreaLayer_ *>(FPropObject.Layer());
    auto *tab = dynamic_cast<TAreaEditTab_ *>(CurrentEditTab());
    if (layer && tab) {
        DrawLayerImage(layer, tab, false);
        tvAreaL->viewport()->update();
    }
}

QStringList TMainF::LineLayerColumns(const TSymbolLayer_ *Layer) const
{
    const auto *layer = dynamic_cast<const TLineLayer_ *>(Layer);
    if (!layer)
        return {QString(), QString(), QString(), QString()};
    // Kinds 1 to 6 are simple lines, and the same numbers plus 256 are their compound forms.
    // Within a group odd is solid and even is dashed, and each pair shares a fill: solid colour,
    // hatch, picture. So 260 is 256 + 4, a dashed compound line with hatch fill. 513 stands apart
    // for shapes along the line.
    const qint32 k = layer->Kind;
    const char *type = "";
    if (k == 1 || k == 3 || k == 5)
        type = "caSymLibLineType_Solid";
    else if (k == 2 || k == 4 || k == 6)
        type = "caSymLibLineType_Dash";
    else if (k == 257 || k == 259 || k == 261)
        type = "caSymLibLineType_MutiSolid";
    else if (k == 258 || k == 260 || k == 262)
        type = "caSymLibLineType_MultiDash";
    else if (k == 513)
        type = "caSymLibLineType_Shapes";
    const char *fill = "";
    if (k == 1 || k == 2 || k == 257 || k == 258)
        fill = "caSymLibTypeFill_SolidColor";
    else if (k == 3 || k == 4 || k == 259 || k == 260)
        fill = "caSymLibTypeFill_Hatch";
    else if (k == 5 || k == 6 || k == 261 || k == 262)
        fill = "caSymLibTypeFill_Picture";
    else if (k == 513)
        fill = "-";
    // An unknown kind leaves its key empty; it gives an empty column without a language lookup.
    const auto text = [this](const char *Key) { return *Key ? Text(QLatin1String(Key)) : QString(); };
    float width = 0;
    const bool hasWidth = (k >= 1 && k <= 4) || (k >= 257 && k <= 260);
    // PenWidth runs only for kinds with a width column, and width is read only after it returned
    // true. Picture fills and shapes show a dash.
    const QString widthText = hasWidth && PenWidth(layer, width) ? RowNumber(width) : QStringLiteral("-");
    return {text(type), text(fill), RowNumber(layer->Distance), widthText};
}

QStringList TMainF::AreaLayerColumns(const TSymbolLayer_ *Layer) const
{
    // A null layer gets kind -1, which fails the range test and both casts and so ends in five
    // empty columns.
    const qint32 k = Layer ? Layer->Kind : -1;
    const QString dash = QStringLiteral("-");
    if (k >= 0 && k <= 2) {
        static const char *const keys[] = {"caSymLibAreaLayer_empty", "caSymLibAreaLayer_solid",
                                           "caSymLibAreaLayer_hatch"};
        return {Text(QLatin1String(keys[k])), dash, dash, dash, dash};
    }
    if (const auto *texture = dynamic_cast<const TAreaTextureLayer_ *>(Layer))
        return {Text(QStringLiteral("caSymLibAreaLayer_texture")),
                RowNumber(texture->Texture->SizeX) + QLatin1Char('x') + RowNumber(texture->Texture->SizeY),
                RowNumber(texture->Texture->Angle), dash, dash};
    // This branch serves solid and dashed lines alike, so the kind has to pick the caption.
    if (const auto *lines = dynamic_cast<const TAreaLinesLayer_ *>(Layer))
        return {Text(QLatin1String(k == 5 ? "caSymLibAreaLayer_ldash" : "caSymLibAreaLayer_lsolid")),
                RowNumber(lines->Pen->Width), RowNumber(lines->Angle), RowNumber(lines->Distance),
                RowNumber(lines->Offset)};
    return {QString(), QString(), QString(), QString(), QString()};
}

void TMainF::DrawLayerNode(bool Line, int Index, const QRect &Rect)
{
    TUniTreeView *tree = Line ? tvLineL : tvAreaL;
    QPainter *canvas = tree->Canvas();
    TNodePoint *node = tree->Root()->GetVisibleNode(Index);
    if (!canvas || !node || !node->Data)
        return;
    auto *layer = static_cast<TSymbolLayer_ *>(node->Data);
    const QHeaderView *header = Line ? hcLayerL : hcLayerA;
    canvas->save();
    // The row is painted across the whole viewport, not just the width of Rect, so no old pixels
    // remain beside it.
    const QRect line(0, Rect.top(), tree->viewport()->width(), Rect.height());
    canvas->fillRect(line, palette().color(QPalette::Base));
    const bool focused = node == tree->GetFocusedNode();
    canvas->setBrush(focused ? FSelectColor : FGroupColor);
    canvas->setPen(focused ? palette().color(QPalette::Highlight) : FGroupColor);
    // A one pixel outline lies one pixel beyond the right and bottom of the rectangle given to
    // drawRect, so the size is reduced by one to keep it inside the row.
    canvas->drawRect(line.adjusted(0, 0, -1, -1));
    canvas->setPen(palette().color(QPalette::WindowText));
    int top = Rect.top();
    if (auto *tab = dynamic_cast<TLayerEditTab_ *>(CurrentEditTab())) {
        if (layer->PreviewImage > 0 && layer->PreviewImage - 1 < tab->Images->Count())
            canvas->drawImage(Rect.left() + 3, Rect.top() + 3, tab->Images->Image(layer->PreviewImage - 1));
        // The text starts below the preview, which has 3 pixels above and below it. With a row top
        // of 100 and images 40 high, the image is at 103 and the text at 146.
        top += tab->Images->Height() + 6;
    }
    const QStringList columns = Line ? LineLayerColumns(layer) : AreaLayerColumns(layer);
    for (int s = 0; s < header->count() && s < columns.size(); ++s) {
        // Positions come from the header, so the text follows when a section is resized or
        // scrolled.
        const int left = header->sectionViewportPosition(s) + 5;
        const int right = header->sectionViewportPosition(s) + header->sectionSize(s) - 5;
        // A section narrower than the two 5 pixel margins would give a negative width; qMax makes
        // it 0. QRect::bottom() is the last row inside the rectangle, hence the + 1 for the
        // height.
        const QRect box(left, top, qMax(0, right - left), qMax(0, Rect.bottom() - top + 1));
        const bool leftAligned = s == 0 || (Line && s == 1);
        if (leftAligned)
            DrawTextLeft(*canvas, box, columns.at(s), QString());
        else
            DrawTextRight(*canvas, box, columns.at(s), QString());
    }
    canvas->restore();
}

// ---------------------------------------------------------------------------------------------------------------
// New, duplicate and delete

void TMainF::NewLayer(bool Line, qint32 Kind)
{
    if (!EndPropEdit()) {
        ReselectRefusedRow();
        return;
    }
    TSymbolCell_ *cell = Line ? static_cast<TSymbolCell_ *>(GetEditedLineCell()) : GetEditedAreaCell();
    if (!cell)
        return;
    std::unique_ptr<TSymbolLayer_> created;
    if (Line) {
        auto *lineCell = static_cast<TLineCell_ *>(cell);
        // The layer gets the list as its owner but is not in it yet. Until the insert the
        // unique_ptr holds it, so an early return simply frees it.
        std::unique_ptr<TLineLayer_> layer = CreateLineLayer(Kind, lineCell->Layers.get());
        if (!layer)
            return;
        // The static_casts rely on CreateLineLayer returning the class that belongs to Kind, so
        // each case must name exactly that class. Kinds without a case, such as 1, keep the values
        // they were created with.
        switch (Kind) {
        case 2:
            SetDash(*static_cast<TCustomDashLineLayer_ *>(layer.get())->LineElement, {5, 5});
            break;
        case 257: {
            auto &pen = *static_cast<TCompoundSolidLineLayer_ *>(layer.get())->LineElement;
            pen.Width = 4;
            SetCompound(pen);
            break;
        }
        case 258: {
            auto &pen = *static_cast<TCompoundDashLineLayer_ *>(layer.get())->LineElement;
            pen.Width = 4;
            SetCompound(pen);
            SetDash(pen, {10, 2});
            break;
        }
        case 3:
            static_cast<THatchLineLayer_ *>(layer.get())->LineElement->Width = 3;
            break;
        case 4: {
            auto &pen = *static_cast<THatchDashLineLayer_ *>(layer.get())->LineElement;
            pen.Width = 3;
            SetDash(pen, {5, 5});
            break;
        }
        case 259: {
            auto &pen = *static_cast<THatchCompoundLineLayer_ *>(layer.get())->LineElement;
            pen.Width = 4;
            SetCompound(pen);
            break;
        }
        case 260: {
            auto &pen = *static_cast<THatchDashCompoundLineLayer_ *>(layer.get())->LineElement;
            pen.Width = 4;
            SetDash(pen, {5, 5});
            SetCompound(pen);
            break;
        }
        case 513: {
            TShapeDef_ &shape = *static_cast<TShapeLineLayer_ *>(layer.get())->Shape;
            // BaseX and BaseY are half of Width and Height, and Distance equals Width; change
            // these starting values together.
            shape.Width = 5;
            shape.Height = 5;
            shape.BaseX = 2.5f;
            shape.BaseY = 2.5f;
            shape.Distance = 5;
            break;
        }
        default:
            break;
        }
        created = std::move(layer);
    } else {
        auto *areaCell = static_cast<TAreaCell_ *>(cell);
        std::unique_ptr<TAreaLayer_> layer = CreateAreaLayer(Kind, areaCell->Layers.get());
        if (!layer)
            return;
        switch (Kind) {
        case 1:
            static_cast<TAreaSolidLayer_ *>(layer.get())->Color = 0xFF000000u;
            break;
        case 2: {
            THatchElement_ &hatch = *static_cast<TAreaHatchLayer_ *>(layer.get())->Hatch;
            hatch.BcgColor = 0xFF000000u;
            hatch.FrgColor = 0xFFFFFFFFu;
            break;
        }
        case 3: {
            TTextureElement_ &texture = *static_cast<TAreaTextureLayer_ *>(layer.get())->Texture;
            // The picture is chosen before the list or the tree is touched, so giving up here
            // leaves the cell and FModified as they were.
            if (!EditTextureImage(this, FLanguage.get(), &texture))
                return; // the new layer is dropped
            qint32 w = 0, h = 0;
            // The size can be read only once the dialog has supplied the picture. A picture of 64
            // by 32 starts with SizeX 64 and SizeY 32.
            texture.GetPictureSize(w, h);
            texture.SizeX = float(w);
            texture.SizeY = float(h);
            break;
        }
        case 4:
            static_cast<TAreaLinesLayer_ *>(layer.get())->Distance = 10;
            break;
        case 5: {
            auto *lines = static_cast<TAreaDashLinesLayer_ *>(layer.get());
            lines->Distance = 10;
            SetDash(*lines->DashPen(), {5, 5});
            break;
        }
        default:
            break;
        }
        created = std::move(layer);
    }
    // The plain pointer is taken before the move, which leaves created empty.
    TSymbolLayer_ *layer = created.get();
    TSymbolLayers_ *layers = layer->Owner;
    // Index 0 is the back of the drawing order, so the new layer lies behind the others, matching
    // the bottom row that AddLayerNode gives it.
    layers->Insert(0, std::move(created));
    TUniTreeView *tree = Line ? tvLineL : tvAreaL;
    auto *tab = dynamic_cast<TLayerEditTab_ *>(CurrentEditTab());
    tree->BeginUpdate();
    TNodePoint *node = AddLayerNode(layer, tab, Line);
    tree->EndUpdate();
    tree->GoToNode(node);
    FModified = true;
    InvalidateLayerCell(cell);
    Line ? PaintLineCell() : PaintAreaCell();
    UpdateActions(-1);
}

// These numbers choose the class in the create functions and the starting values in NewLayer, so
// all three places must agree.
void TMainF::acALayerSolidExecute() { NewLayer(false, 1); }
void TMainF::acALayerHatchExecute() { NewLayer(false, 2); }
void TMainF::acALayerTextureExecute() { NewLayer(false, 3); }
void TMainF::acALayerSolidLExecute() { NewLayer(false, 4); }
void TMainF::acALayerDashLExecute() { NewLayer(false, 5); }
// The line commands use the kind numbers that LineLayerColumns names; the picture kinds 5, 6, 261
// and 262 have no command here.
void TMainF::acLLayerSolidExecute() { NewLayer(true, 1); }
void TMainF::acLLayerDashExecute() { NewLayer(true, 2); }
void TMainF::acLLayerSolidMultiExecute() { NewLayer(true, 257); }
void TMainF::acLLayerDashMultiExecute() { NewLayer(true, 258); }
void TMainF::acLLayerHatchExecute() { NewLayer(true, 3); }
void TMainF::acLLayerHatchDashExecute() { NewLayer(true, 4); }
void TMainF::acLLayerHatchMultiExecute() { NewLayer(true, 259); }
void TMainF::acLLayerHatchDashMultiExecute() { NewLayer(true, 260); }
void TMainF::acLLayerElementsExecute() { NewLayer(true, 513); }

void TMainF::acLayerDupExecute()
{
    if (!EndPropEdit()) {
        ReselectRefusedRow();
        return;
    }
    TSymbolLayer_ *layer = FPropObject.Layer();
    if (!layer || !layer->Owner)
        return;
    const bool line = dynamic_cast<TLineLayer_ *>(layer) != nullptr;
    TSymbolLayers_ *layers = layer->Owner;
    // Every kind with a class is copied, the shapes along the line included.
    std::unique_ptr<TSymbolLayer_> copy = layers->CreateLayer(layer->Kind);
    if (!copy)
        return;
    copy->Assign(*layer);
    // The copy must not keep the preview number of the original, or DrawLayerImage would draw into
    // the original's slot. With 0 it gets a slot of its own.
    copy->PreviewImage = 0;
    TSymbolLayer_ *added = copy.get();
    // The copy goes to the end of the list, the front of the drawing order, and therefore to the
    // top row of the tree below.
    layers->Add(std::move(copy));
    TSymbolCell_ *cell = OwnerCellOfLayer(layer);
    if (cell)
        cell->PreviewInvalid = 1;
    TUniTreeView *tree = line ? tvLineL : tvAreaL;
    auto *tab = dynamic_cast<TLayerEditTab_ *>(CurrentEditTab());
    tree->BeginUpdate();
    TNodePoint *node = tree->Root()->InsertChild(0, QString());
    node->Data = added;
    DrawLayerImage(added, tab, line);
    tree->EndUpdate();
    tree->GoToNode(node);
    FModified = true;
    line ? PaintLineCell() : PaintAreaCell();
    UpdateActions(-1);
}

void TMainF::acLayerDelExecute()
{
    if (!EndPropEdit()) {
        ReselectRefusedRow();
        return;
    }
    TSymbolLayer_ *layer = FPropObject.Layer();
    if (!layer || !layer->Owner)
        return;
    const bool line = dynamic_cast<TLineLayer_ *>(layer) != nullptr;
    // The cell and the list are fetched now, because they can no longer be reached through the
    // layer once it is deleted.
    TSymbolCell_ *cell = OwnerCellOfLayer(layer);
    TSymbolLayers_ *layers = layer->Owner;
    TUniTreeView *tree = line ? tvLineL : tvAreaL;
    // The property grid lets go of the layer first and the row goes next; only then is the layer
    // deleted, so neither keeps a pointer to freed memory.
    ShowProperties(TPropObject());
    if (TNodePoint *node = tree->GetFocusedNode())
        node->Delete();
    layers->DeleteLayer(layer);
    InvalidateLayerCell(cell);
    if (TNodePoint *node = tree->GetFocusedNode())
        tree->GoToNode(node);
    // The row that now has the focus supplies the next object to show. When the last layer is
    // gone, the cell itself is shown.
    if (TNodePoint *node = tree->GetFocusedNode())
        ShowProperties(TPropObject(static_cast<TSymbolLayer_ *>(node->Data)));
    else if (layers->Count() == 0 && cell)
        ShowProperties(TPropObject(cell));
    // Covers the case where layers remain but no row has the focus: the cell is shown instead of
    // an empty grid.
    if (FPropObject.IsNull() && cell)
        ShowProperties(TPropObject(cell));
    line ? PaintLineCell() : PaintAreaCell();
    UpdateActions(-1);
    FModified = true;
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing order

void TMainF::MoveLayer(int Command)
{
    if (!EndPropEdit()) {
        ReselectRefusedRow();
        return;
    }
    TSymbolLayer_ *layer = FPropObject.Layer();
    if (!layer || !layer->Owner)
        return;
    const bool line = dynamic_cast<TLineLayer_ *>(layer) != nullptr;
    TUniTreeView *tree = line ? tvLineL : tvAreaL;
    TNodePoint *node = tree->GetFocusedNode();
    // The row is moved through the focused node, so it must belong to the selected layer;
    // otherwise tree and list would fall out of step.
    if (!node || node->Data != layer)
        return;
    const qint32 i = layer->GetIndex();
    const qint32 n = layer->Owner->Count();
    // Command: 0 bring to front, 2 one up, 3 one down, 1 send to back (the row move kinds).
    qint32 target = i;
    // With four layers and i = 1, command 0 gives target 3, command 2 gives 2, and commands 3 and
    // 1 both give 0. A layer already at the end it should move to keeps target == i, as does an
    // unknown command, and nothing is marked as modified.
    if (Command == 0 && i < n - 1)
        target = n - 1;
    else if (Command == 2 && i < n - 1)
        target = i + 1;
    else if (Command == 3 && i > 0)
        target = i - 1;
    else if (Command == 1 && i > 0)
        target = 0;
    if (target == i)
        return;
    // The node takes the command and the list takes indexes. Up in the tree means a higher index
    // in the list, so both calls describe the same move.
    node->Move(Command);
    layer->Owner->Move(i, target);
    tree->GoToNode(node);
    RefreshSelected(true);
    FModified = true;
}

// The numbers are the move kinds that TNodePoint::Move takes, not a sequence in menu order: 0 and
// 1 are the two ends, 2 and 3 the single steps.
void TMainF::acBringToFrontExecute() { MoveLayer(0); }
void TMainF::acMoveUpExecute() { MoveLayer(2); }
void TMainF::acMoveDownExecute() { MoveLayer(3); }
void TMainF::acSendToBackExecute() { MoveLayer(1); }
