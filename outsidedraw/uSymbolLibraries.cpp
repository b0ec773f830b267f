/*
 * Loads symbol libraries from files or builds the standard one in code, and draws their symbols.
 * Each server's Load makes a new snapshot, which TLibraryServer swaps in under a lock, so whoever
 * took a snapshot earlier keeps drawing from it while the server moves on to another file. Model
 * snapshots index points, lines and areas by number and pass the drawing to the symbol renderer;
 * text-style snapshots only hold styles. The free DrawSnapshot functions find out by a cast
 * whether a snapshot is backed by a model.
 */
#include "outsidedraw/uSymbolLibraries.h"
#include "outside/uXMLRead.h"

#include "outside/uComFactory.h"
#include "outside/uMREventIntf.h"
#include "symbolmodel/uSymObjects8.h"
#include "symbolmodel/uSymRender.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

// Chooses the server by name alone, without opening the file. Backslashes are turned first because
// QFileInfo treats them as separators only on Windows: elsewhere the suffix of "a.b\c" would be
// "b\c" instead of none.
QString SymbolLibraryProgIDForFile(const QString &fileName)
{
    if (fileName.isEmpty() || fileName.compare(QLatin1String("STDLIB"), Qt::CaseInsensitive) == 0)
        return PROGID_STDSYMBOLLIBRARY;
    const QString suffix = QFileInfo(QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).suffix();
    if (suffix.compare(QLatin1String("sli"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        return PROGID_MRSYMBOLLIB8;
    // Any other suffix, or none, goes to the server that finds out the format from the content.
    return PROGID_USRSYMBOLLIBRARY;
}

// ---------------------------------------------------------------------------------------------------------------
// The standard library

namespace {

constexpr quint32 Ink = 0xFF000000u; // black, flag 0: drawn in the given colour

// A point symbol: a 4 x 4 mm shape.
TShapeDef_ &NewPoint(TSymbolLibrary_ &lib, qint32 id, const QString &name)
{
    // AddNewSymbol reports the position of the new item here. It is a list position, not the
    // symbol number id.
    qint32 index = -1;
    lib.Points->AddNewSymbol(name, id, index);
    TPointItem_ *item = lib.Points->GetSymbol(index);
    auto cell = std::make_unique<TPointCell_>(item);
    cell->ImageType = POINT_IMAGE_SHAPE;
    cell->SizeX = 4;
    cell->SizeY = 4;
    cell->Shape->Width = 4;
    cell->Shape->Height = 4;
    // The base point is the middle of the 4 x 4 shape, so the figures of the standard library are
    // laid out around (2, 2).
    cell->Shape->BaseX = 2;
    cell->Shape->BaseY = 2;
    // The reference outlives the move below: only the unique_ptr changes hands, the cell itself
    // stays where it is and belongs to the item from then on.
    TShapeDef_ &shape = *cell->Shape;
    item->Add(std::move(cell));
    return shape;
}

// The shape owns the new element. Callers cast the result to the class that belongs to kind
// without a check, so the kind and the cast must be changed together.
TShapeElement_ &AddElement(TShapeDef_ &shape, qint32 kind)
{
    const qint32 i = shape.Elements->Add(CreateShapeElement(kind, shape.Elements.get()));
    return *shape.Elements->GetElement(i);
}

// One diameter serves as width and height, so this draws circles. A filled one gets no border, an
// empty one a border of 0.35 and no fill.
void Ellipse(TShapeDef_ &shape, float x, float y, float d, bool filled)
{
    auto &e = static_cast<TShapeEllipseElement_ &>(AddElement(shape, SHAPE_KIND_ELLIPSE));
    e.X = x;
    e.Y = y;
    e.Width = d;
    e.Height = d;
    if (filled)
        e.SetSolidFill(Ink);
    else
        e.SetSolidBorder(Ink, 0.35f);
}

// Follows the same rule as Ellipse: either a fill or a border, not both.
void Rect(TShapeDef_ &shape, float x, float y, float w, float h, bool filled)
{
    auto &e = static_cast<TShapeRectElement_ &>(AddElement(shape, SHAPE_KIND_RECT));
    e.X = x;
    e.Y = y;
    e.Width = w;
    e.Height = h;
    if (filled)
        e.SetSolidFill(Ink);
    else
        e.SetSolidBorder(Ink, 0.35f);
}

// Unlike Ellipse and Rect, this sets the border in either case and adds the fill on top of it.
// With two points and closed off it gives a single stroke, from which the crosses are put
// together.
void Polygon(TShapeDef_ &shape, std::initializer_list<std::pair<float, float>> points, bool closed, bool filled)
{
    auto &e = static_cast<TShapeLineElement_ &>(AddElement(shape, SHAPE_KIND_LINE));
    e.Closed = closed;
    for (const auto &p : points) {
        e.X.push_back(p.first);
        e.Y.push_back(p.second);
    }
    e.SetSolidBorder(Ink, 0.35f);
    if (filled) e.SetSolidFill(Ink);
}

// Creates a line symbol with one cell that has no layers yet. The returned reference stays valid
// because the item takes over the cell without moving it in memory, so callers can add layers
// afterwards.
TLineCell_ &NewLine(TSymbolLibrary_ &lib, qint32 id, const QString &name)
{
    qint32 index = -1;
    lib.Lines->AddNewSymbol(name, id, index);
    TLineItem_ *item = lib.Lines->GetSymbol(index);
    auto cell = std::make_unique<TLineCell_>(item);
    TLineCell_ &ref = *cell;
    item->Add(std::move(cell));
    return ref;
}

// Adds one stroke to a line cell. An empty dash list gives a solid layer, otherwise the numbers
// are alternating stroke and gap lengths. The distance shifts the stroke off the line's axis, to
// one side or the other by its sign.
void LineLayer(TLineCell_ &cell, float width, float distance, std::initializer_list<float> dash = {})
{
    std::unique_ptr<TLineLayer_> layer;
    TSolidLineElement_ *pen = nullptr;
    if (dash.size() == 0) {
        auto solid = std::make_unique<TSolidLineLayer_>(cell.Layers.get());
        // Solid and dashed layers keep their pen in different classes, so it is picked up here,
        // before the layer is reduced to its base type. The pointer holds as long as the layer
        // exists, and the layer is not moved in memory.
        pen = solid->LineElement.get();
        layer = std::move(solid);
    } else {
        auto dashed = std::make_unique<TCustomDashLineLayer_>(cell.Layers.get());
        dashed->LineElement->Dash.assign(dash.begin(), dash.end());
        pen = dashed->LineElement.get();
        layer = std::move(dashed);
    }
    pen->Color = Ink;
    pen->Width = width;
    layer->Distance = distance;
    cell.Layers->Add(std::move(layer));
}

// The area counterpart of NewLine: one cell without layers, owned by the item and filled by the
// caller through the reference.
TAreaCell_ &NewArea(TSymbolLibrary_ &lib, qint32 id, const QString &name)
{
    qint32 index = -1;
    lib.Areas->AddNewSymbol(name, id, index);
    TAreaItem_ *item = lib.Areas->GetSymbol(index);
    auto cell = std::make_unique<TAreaCell_>(item);
    TAreaCell_ &ref = *cell;
    item->Add(std::move(cell));
    return ref;
}

// With flag 0 the fill is drawn in the given colour, as for Ink; the two see-through fills of the
// standard library pass flag 1 with an alpha below 0xFF.
void SolidFill(TAreaCell_ &cell, quint32 color, quint32 flag)
{
    auto layer = std::make_unique<TAreaSolidLayer_>(cell.Layers.get());
    layer->Color = color;
    layer->ColorEx = flag;
    cell.Layers->Add(std::move(layer));
}

// Adds one set of parallel lines at the given angle; cross hatches call this twice on the same
// cell.
void Hatch(TAreaCell_ &cell, float angle, float distance, float width, bool dashed = false)
{
    std::unique_ptr<TAreaLinesLayer_> layer;
    if (dashed) {
        auto d = std::make_unique<TAreaDashLinesLayer_>(cell.Layers.get());
        // The dashes have to be set while the pointer still has the dashed type. What both kinds
        // share is set once, further down.
        d->DashPen()->Dash.assign({1.0f, 0.5f});
        layer = std::move(d);
    } else {
        layer = std::make_unique<TAreaSolidLinesLayer_>(cell.Layers.get());
    }
    layer->Angle = angle;
    layer->Distance = distance;
    layer->Pen->Color = Ink;
    layer->Pen->Width = width;
    cell.Layers->Add(std::move(layer));
}

} // namespace

// Fills each of the three kinds with the numbers 0 to 15, without gaps. The number is the key by
// which a snapshot finds a symbol, so renumbering an entry changes what existing references to it
// draw.
std::unique_ptr<TSymbolLibrary_> BuildStandardSymbolLibrary()
{
    auto lib = std::make_unique<TSymbolLibrary_>();
    TSymbolLibrary_ &l = *lib;
    // Points.
    Ellipse(NewPoint(l, 0, "Filled circle"), 2, 2, 3, true);
    Ellipse(NewPoint(l, 1, "Circle"), 2, 2, 3, false);
    Rect(NewPoint(l, 2, "Filled square"), 2, 2, 3, 3, true);
    Rect(NewPoint(l, 3, "Square"), 2, 2, 3, 3, false);
    Polygon(NewPoint(l, 4, "Filled triangle"), {{2, 0.5f}, {3.5f, 3.5f}, {0.5f, 3.5f}}, true, true);
    Polygon(NewPoint(l, 5, "Triangle"), {{2, 0.5f}, {3.5f, 3.5f}, {0.5f, 3.5f}}, true, false);
    {
        // Two open strokes in the same shape; a single polygon would join their ends.
        TShapeDef_ &s = NewPoint(l, 6, "Cross");
        Polygon(s, {{2, 0.3f}, {2, 3.7f}}, false, false);
        Polygon(s, {{0.3f, 2}, {3.7f, 2}}, false, false);
    }
    Polygon(NewPoint(l, 7, "Filled diamond"), {{2, 0.2f}, {3.8f, 2}, {2, 3.8f}, {0.2f, 2}}, true, true);
    {
        TShapeDef_ &s = NewPoint(l, 8, "Diagonal cross");
        Polygon(s, {{0.6f, 0.6f}, {3.4f, 3.4f}}, false, false);
        Polygon(s, {{0.6f, 3.4f}, {3.4f, 0.6f}}, false, false);
    }
    Ellipse(NewPoint(l, 9, "Dot"), 2, 2, 1.2f, true);
    Ellipse(NewPoint(l, 10, "Large filled circle"), 2, 2, 3.8f, true);
    {
        TShapeDef_ &s = NewPoint(l, 11, "Circle with dot");
        Ellipse(s, 2, 2, 3.4f, false);
        Ellipse(s, 2, 2, 1, true);
    }
    Polygon(NewPoint(l, 12, "Diamond"), {{2, 0.2f}, {3.8f, 2}, {2, 3.8f}, {0.2f, 2}}, true, false);
    Polygon(NewPoint(l, 13, "Filled triangle down"), {{0.5f, 0.5f}, {3.5f, 0.5f}, {2, 3.5f}}, true, true);
    Polygon(NewPoint(l, 14, "Triangle down"), {{0.5f, 0.5f}, {3.5f, 0.5f}, {2, 3.5f}}, true, false);
    {
        TShapeDef_ &s = NewPoint(l, 15, "Square with cross");
        Rect(s, 2, 2, 3.4f, 3.4f, false);
        Polygon(s, {{0.3f, 0.3f}, {3.7f, 3.7f}}, false, false);
        Polygon(s, {{0.3f, 3.7f}, {3.7f, 0.3f}}, false, false);
    }
    // Lines (widths and dashes in millimetres).
    LineLayer(NewLine(l, 0, "Thin line"), 0.1f, 0);
    LineLayer(NewLine(l, 1, "Line"), 0.35f, 0);
    LineLayer(NewLine(l, 2, "Thick line"), 0.7f, 0);
    LineLayer(NewLine(l, 3, "Dashed line"), 0.25f, 0, {4, 2});
    // Read as stroke 4, gap 1.5, dot 0.5, gap 1.5, so the pattern repeats after 7.5 mm.
    LineLayer(NewLine(l, 4, "Dash-dot line"), 0.35f, 0, {4, 1.5f, 0.5f, 1.5f});
    LineLayer(NewLine(l, 5, "Dotted line"), 0.35f, 0, {0.5f, 1});
    {
        // Two layers at opposite distances leave the axis free: the strokes lie 1.2 mm apart,
        // centre to centre.
        TLineCell_ &c = NewLine(l, 6, "Double line");
        LineLayer(c, 0.25f, -0.6f);
        LineLayer(c, 0.25f, 0.6f);
    }
    LineLayer(NewLine(l, 7, "Very thick line"), 1.2f, 0);
    LineLayer(NewLine(l, 8, "Long dashes"), 0.35f, 0, {8, 2});
    LineLayer(NewLine(l, 9, "Thick dashes"), 0.7f, 0, {3, 2});
    {
        TLineCell_ &c = NewLine(l, 10, "Triple line");
        LineLayer(c, 0.2f, -0.9f);
        LineLayer(c, 0.2f, 0);
        LineLayer(c, 0.2f, 0.9f);
    }
    {
        TLineCell_ &c = NewLine(l, 11, "Line with dashed edge");
        // The solid stroke runs on the axis and the dashed one 0.8 mm beside it, on one side only,
        // so the direction of the line decides where the edge appears.
        LineLayer(c, 0.35f, 0);
        LineLayer(c, 0.2f, 0.8f, {2, 1});
    }
    LineLayer(NewLine(l, 12, "Heavy line"), 1.8f, 0);
    LineLayer(NewLine(l, 13, "Fine dashes"), 0.15f, 0, {1.5f, 1});
    {
        TLineCell_ &c = NewLine(l, 14, "Double dashed line");
        LineLayer(c, 0.25f, -0.6f, {3, 1.5f});
        LineLayer(c, 0.25f, 0.6f, {3, 1.5f});
    }
    // The six numbers add up to a repeat of 8 mm: one long stroke and two dots, each followed by a
    // gap of 1.
    LineLayer(NewLine(l, 15, "Dash-dot-dot line"), 0.35f, 0, {4, 1, 0.5f, 1, 0.5f, 1});
    // Areas.
    Hatch(NewArea(l, 0, "Horizontal hatch"), 0, 1.5f, 0.2f);
    SolidFill(NewArea(l, 1, "Solid fill"), Ink, 0);
    Hatch(NewArea(l, 2, "Diagonal hatch"), 45, 1.5f, 0.2f);
    Hatch(NewArea(l, 3, "Vertical hatch"), 90, 1.5f, 0.2f);
    {
        TAreaCell_ &c = NewArea(l, 4, "Cross hatch");
        Hatch(c, 0, 1.5f, 0.2f);
        Hatch(c, 90, 1.5f, 0.2f);
    }
    Hatch(NewArea(l, 5, "Back diagonal hatch"), -45, 1.5f, 0.2f);
    {
        TAreaCell_ &c = NewArea(l, 6, "Diagonal cross hatch");
        Hatch(c, 45, 1.5f, 0.2f);
        Hatch(c, -45, 1.5f, 0.2f);
    }
    Hatch(NewArea(l, 7, "Dense horizontal hatch"), 0, 0.7f, 0.15f);
    Hatch(NewArea(l, 8, "Dashed hatch"), 0, 1.5f, 0.2f, true);
    Hatch(NewArea(l, 9, "Wide diagonal hatch"), 45, 3, 0.35f);
    // The top byte is the alpha: 0x80 of 0xFF is about half, and the 0x40 used for number 13 about
    // a quarter.
    SolidFill(NewArea(l, 10, "Half-transparent fill"), 0x80000000u, 1);
    Hatch(NewArea(l, 11, "Dense diagonal hatch"), 45, 0.7f, 0.15f);
    Hatch(NewArea(l, 12, "Wide vertical hatch"), 90, 3, 0.35f);
    {
        TAreaCell_ &c = NewArea(l, 13, "Fill with hatch");
        SolidFill(c, 0x40000000u, 1);
        Hatch(c, 45, 1.5f, 0.2f);
    }
    Hatch(NewArea(l, 14, "Steep hatch"), 60, 1.5f, 0.2f);
    Hatch(NewArea(l, 15, "Flat hatch"), 30, 1.5f, 0.2f);
    return lib;
}

// ---------------------------------------------------------------------------------------------------------------
// Snapshots

namespace {

// A read-only index over a symbol model. The index keeps bare pointers to the model's items, which
// stay valid because the snapshot shares ownership of the model through FModel. Nothing changes
// the index once the constructor is done. DrawSymbol and DrawLine paint samples at fixed sample
// scales, while DrawLineAlong, DrawArea and DrawPoint choose the cell for a map scale.
class TModelSnapshot : public TSymbolLibrarySnapshot {
public:
    explicit TModelSnapshot(std::shared_ptr<const TSymbolLibrary_> model)
        : FModel(std::move(model))
    {
        // The order matters: Kind() takes kind number minus 1 as the index, so points, lines and
        // areas must stand at 0, 1 and 2.
        const TSymbolList_ *lists[3] = {FModel->Points.get(), FModel->Lines.get(), FModel->Areas.get()};
        for (int k = 0; k < 3; ++k) {
            TKind &kind = FKinds[size_t(k)];
            for (qint32 i = 0; i < lists[k]->Count(); ++i) {
                TSymbolItem_ *item = lists[k]->GetSymbol(i);
                // The first symbol with a number wins and later ones are left out. This is why the
                // loaders can accept a library with duplicate numbers.
                if (kind.ById.contains(item->Id)) continue;
                kind.ById.insert(item->Id, item);
                // The first item has to set both limits regardless of their defaults: with the
                // numbers 5 and 9, First would otherwise stay at 0.
                if (kind.ById.size() == 1 || item->Id < kind.First) kind.First = item->Id;
                if (kind.ById.size() == 1 || item->Id > kind.Last) kind.Last = item->Id;
                kind.Sorted.push_back(item->Id);
            }
            // Items come in the order of the list, but Numbers() searches by bisection and needs
            // them ascending.
            std::sort(kind.Sorted.begin(), kind.Sorted.end());
        }
    }

    void Range(qint32 kind, qint32 &first, qint32 &last) const override
    {
        const TKind *k = Kind(kind);
        // An unknown kind gives the same 0 to -1 as a kind without symbols, so a loop from first
        // to last does not run at all.
        first = k ? k->First : 0;
        last = k ? k->Last : -1;
    }
    bool HasSymbol(qint32 kind, qint32 number) const override { return Item(kind, number) != nullptr; }
    std::vector<qint32> Numbers(qint32 kind, qint32 first, qint32 last) const override
    {
        const TKind *k = Kind(kind);
        // A reversed range has to be caught here, as the two searches could then return iterators
        // in the wrong order. Otherwise both ends are inclusive: 3 to 9 out of 1, 5, 9, 12 gives 5
        // and 9.
        if (!k || last < first) return {};
        return std::vector<qint32>(std::lower_bound(k->Sorted.begin(), k->Sorted.end(), first),
                                   std::upper_bound(k->Sorted.begin(), k->Sorted.end(), last));
    }
    QString SymbolName(qint32 kind, qint32 number) const override
    {
        const TSymbolItem_ *item = Item(kind, number);
        return item ? item->Description : QString();
    }
    bool DrawSymbol(QPainter &painter, qint32 kind, qint32 number, const QRect &r, TColor color,
                    bool colorFromSymbol) const override
    {
        const TSymbolCell_ *cell = Cell(kind, number);
        if (!cell) return false;
        // The given colour applies as long as this object lives, so it must stay a named local; a
        // temporary would be gone before the drawing starts.
        const TGivenColorScope given(ColorToArgb(color, 255), !colorFromSymbol);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The far edges are computed as x + w and y + h because QRect::right() and bottom() lie
        // one pixel short of that.
        const int x = r.left(), y = r.top(), w = r.width(), h = r.height();
        // The type of the cell decides how the sample is placed: a point at the centre, a line
        // across the middle from edge to edge, an area over the whole rectangle.
        if (const auto *point = dynamic_cast<const TPointCell_ *>(cell))
            DrawPointCellPreview(*point, painter, x + w / 2, y + h / 2, SAMPLE_SCALE, SAMPLE_REL_SCALE, false, 0);
        else if (const auto *line = dynamic_cast<const TLineCell_ *>(cell))
            DrawLineCellPreview(*line, painter, x, y + h / 2, x + w, y + h / 2, SAMPLE_SCALE, SAMPLE_REL_SCALE);
        else if (const auto *area = dynamic_cast<const TAreaCell_ *>(cell))
            DrawAreaCellPreview(*area, painter, x, y, x + w, y + h, SAMPLE_SCALE, SAMPLE_REL_SCALE);
        painter.restore();
        return true;
    }

    // The line sample of DrawSymbol between two free end points. A cast from null gives null, so a
    // missing symbol and a cell that is no line both return false.
    bool DrawLine(QPainter &painter, qint32 number, const QPoint &p1, const QPoint &p2, TColor color,
                  bool colorFromSymbol) const
    {
        const auto *line = dynamic_cast<const TLineCell_ *>(Cell(GEOMETRY_LINE, number));
        if (!line) return false;
        const TGivenColorScope given(ColorToArgb(color, 255), !colorFromSymbol);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        DrawLineCellPreview(*line, painter, p1.x(), p1.y(), p2.x(), p2.y(), SAMPLE_SCALE, SAMPLE_REL_SCALE);
        painter.restore();
        return true;
    }

    // The cell of a symbol for the map scale and the scales it draws at; null when there is none.
    const TSymbolCell_ *CellForScale(qint32 kind, qint32 number, qint32 scale, qint32 &drawScale,
                                     qint32 &relScale, qint32 givenRelScale) const
    {
        const TSymbolItem_ *item = Item(kind, number);
        if (!item) return nullptr;
        // A negative index means that the symbol has no cell for this scale, and then nothing is
        // drawn.
        const qint32 index = item->FindCellByScale(scale);
        const TSymbolCell_ *cell = index >= 0 ? item->GetCell(index) : nullptr;
        if (!cell) return nullptr;
        // A cell sized in paper millimetres draws at the fixed value 100, others at the map scale:
        // for 1:5000 that is 100 or 5000. Both scales are kept at 1 or more.
        drawScale = cell->SizeType == SIZE_TYPE_PAPER_MM ? 100 : std::max(scale, 1);
        // A positive relative scale from the caller takes precedence over the map scale, whatever
        // the cell's size type.
        relScale = givenRelScale > 0 ? givenRelScale : std::max(scale, 1);
        return cell;
    }

    // Draws along a whole polyline with the cell for the map scale. Unlike the samples, it does
    // not switch on antialiasing or save the painter itself; the render hints are those the caller
    // set.
    bool DrawLineAlong(QPainter &painter, qint32 number, const QPolygonF &line, qint32 scale, TColor color,
                       bool colorFromSymbol, qint32 givenRelScale) const
    {
        qint32 drawScale = 0, relScale = 0;
        const auto *cell = dynamic_cast<const TLineCell_ *>(CellForScale(GEOMETRY_LINE, number, scale, drawScale,
                                                                          relScale, givenRelScale));
        if (!cell) return false;
        const TGivenColorScope given(ColorToArgb(color, 255), !colorFromSymbol);
        DrawLineCellAlong(*cell, painter, line, drawScale, relScale);
        return true;
    }

    // Takes the same steps as DrawLineAlong for an area cell: choose the cell, set the colour
    // scope, draw. No cell for the scale or a cell of another type gives false with nothing drawn.
    bool DrawArea(QPainter &painter, qint32 number, const QPainterPath &area, qint32 scale, TColor color,
                  bool colorFromSymbol, qint32 givenRelScale) const
    {
        qint32 drawScale = 0, relScale = 0;
        const auto *cell = dynamic_cast<const TAreaCell_ *>(CellForScale(GEOMETRY_AREA, number, scale, drawScale,
                                                                          relScale, givenRelScale));
        if (!cell) return false;
        const TGivenColorScope given(ColorToArgb(color, 255), !colorFromSymbol);
        DrawAreaCellIn(*cell, painter, area, drawScale, relScale);
        return true;
    }

    // Takes the same steps for a point cell and hands position and angle unchanged to the
    // renderer.
    bool DrawPoint(QPainter &painter, qint32 number, const QPointF &at, double angle, qint32 scale, TColor color,
                   bool colorFromSymbol, qint32 givenRelScale) const
    {
        qint32 drawScale = 0, relScale = 0;
        const auto *cell = dynamic_cast<const TPointCell_ *>(CellForScale(GEOMETRY_POINT, number, scale, drawScale,
                                                                           relScale, givenRelScale));
        if (!cell) return false;
        const TGivenColorScope given(ColorToArgb(color, 255), !colorFromSymbol);
        DrawPointCellAt(*cell, painter, at, angle, drawScale, relScale);
        return true;
    }

private:
    // The symbols of one kind, by number. Until an item is added, First and Last describe an empty
    // range.
    struct TKind {
        QHash<qint32, TSymbolItem_ *> ById;
        std::vector<qint32> Sorted; // the numbers of ById, ascending
        qint32 First = 0;
        qint32 Last = -1;
    };
    std::shared_ptr<const TSymbolLibrary_> FModel;
    std::array<TKind, 3> FKinds;

    const TKind *Kind(qint32 kind) const
    {
        // A kind that is not recognised normalizes to 0 and has no entry. The other results index
        // the array without a further check, so they must lie within 1 to 3.
        const qint32 k = NormalizeGeometryKind(kind);
        return k == 0 ? nullptr : &FKinds[size_t(k - 1)];
    }
    const TSymbolItem_ *Item(qint32 kind, qint32 number) const
    {
        const TKind *k = Kind(kind);
        return k ? k->ById.value(number, nullptr) : nullptr;
    }
    const TSymbolCell_ *Cell(qint32 kind, qint32 number) const
    {
        const TSymbolItem_ *item = Item(kind, number);
        // Samples have no map scale to choose by, so the default cell is taken, or the first one
        // if no default is set. A symbol without cells counts as missing.
        if (!item || item->Count() == 0) return nullptr;
        const TSymbolCell_ *cell = item->GetDefaultCell();
        return cell ? cell : item->GetCell(0);
    }
};

} // namespace

// Takes over the model and makes it shared and const, so the snapshot alone decides how long it
// lives.
TSymbolLibrarySnapshotPtr MakeSymbolLibrarySnapshot(std::unique_ptr<TSymbolLibrary_> model)
{
    return std::make_shared<const TModelSnapshot>(std::shared_ptr<const TSymbolLibrary_>(std::move(model)));
}

TSymbolLibrarySnapshotPtr StandardSymbolLibrarySnapshot()
{
    // Built on the first call, and only once even if several threads arrive together, as C++
    // guarantees for local statics. Later calls hand out the same snapshot.
    static const TSymbolLibrarySnapshotPtr standard = MakeSymbolLibrarySnapshot(BuildStandardSymbolLibrary());
    return standard;
}

// Shares a model with its owner instead of taking it over. The owner must not change it
// afterwards, because the index built here would not follow.
TSymbolLibrarySnapshotPtr MakeSymbolLibrarySnapshot(std::shared_ptr<const TSymbolLibrary_> model)
{
    // Null becomes an empty library, since the snapshot's constructor reads the model without a
    // check. The unique_ptr overload is chosen here, so this does not call itself.
    if (!model)
        return MakeSymbolLibrarySnapshot(std::make_unique<TSymbolLibrary_>());
    return std::make_shared<const TModelSnapshot>(std::move(model));
}

// Line drawing between two points is not part of the snapshot interface, hence the cast. A
// snapshot of another class, such as a text-style one, gives false.
bool DrawSnapshotLine(const TSymbolLibrarySnapshot &snapshot, QPainter &painter, qint32 number, const QPoint &p1,
                      const QPoint &p2, TColor color, bool colorFromSymbol)
{
    const auto *model = dynamic_cast<const TModelSnapshot *>(&snapshot);
    return model && model->DrawLine(painter, number, p1, p2, color, colorFromSymbol);
}

// As for DrawSnapshotLine, only model snapshots can do this; a relative scale of 0 or less means
// the map scale.
bool DrawSnapshotLineAlong(const TSymbolLibrarySnapshot &snapshot, QPainter &painter, qint32 number,
                           const QPolygonF &line, qint32 scale, TColor color, bool colorFromSymbol,
                           qint32 relScale)
{
    const auto *model = dynamic_cast<const TModelSnapshot *>(&snapshot);
    return model && model->DrawLineAlong(painter, number, line, scale, color, colorFromSymbol, relScale);
}

// Has no substitute for other snapshot classes either, so on false the caller has to draw the area
// some other way.
bool DrawSnapshotArea(const TSymbolLibrarySnapshot &snapshot, QPainter &painter, qint32 number,
                      const QPainterPath &area, qint32 scale, TColor color, bool colorFromSymbol,
                      qint32 relScale)
{
    const auto *model = dynamic_cast<const TModelSnapshot *>(&snapshot);
    return model && model->DrawArea(painter, number, area, scale, color, colorFromSymbol, relScale);
}

// Unlike the line and area versions, this one has a fallback: a snapshot that is not backed by a
// model draws its sample instead, and scale and relative scale then have no effect.
bool DrawSnapshotPoint(const TSymbolLibrarySnapshot &snapshot, QPainter &painter, qint32 number, const QPointF &at,
                       double angle, qint32 scale, TColor color, bool colorFromSymbol, qint32 relScale)
{
    const auto *model = dynamic_cast<const TModelSnapshot *>(&snapshot);
    if (model)
        return model->DrawPoint(painter, number, at, angle, scale, color, colorFromSymbol, relScale);
    // Another library draws its sample form, centred and turned.
    painter.save();
    // The origin is moved first so that the turn goes around the point itself and the 16 x 16
    // rectangle is centred on it.
    painter.translate(at);
    // QPainter turns clockwise for positive angles, so the sign is reversed to make the given
    // angle count anticlockwise.
    painter.rotate(-angle);
    const bool drawn = snapshot.DrawSymbol(painter, GEOMETRY_POINT, number, QRect(-8, -8, 16, 16), color,
                                           colorFromSymbol);
    painter.restore();
    return drawn;
}

// ---------------------------------------------------------------------------------------------------------------
// Library servers

namespace {

// Stands in wherever no library is loaded, so that snapshot() has an object to return and its
// users need no null test.
TSymbolLibrarySnapshotPtr EmptySnapshot()
{
    return MakeSymbolLibrarySnapshot(std::make_unique<TSymbolLibrary_>());
}

// The common part of the library servers: file name, error text and the current snapshot. A
// derived class supplies Load, which builds a new snapshot without touching the current one, and
// may override Loaded to react to the change. The lock guards the snapshot pointer only, not the
// file name or the error text.
class TLibraryServer : public TComObject, public ISymbolLibrary, public IMRErrorInfo {
public:
    HRESULT open(const QString &fileName, qint32 mode) override
    {
        // Stored before loading and kept on failure, so that reload() can try the same file again.
        FFileName = fileName;
        TSymbolLibrarySnapshotPtr loaded;
        const HRESULT hr = Load(fileName, loaded);
        // A failed open leaves an empty library, not the previous one, so symbols of the old file
        // cannot appear under the new name.
        SetSnapshot(SUCCEEDED(hr) ? loaded : EmptySnapshot());
        Loaded();
        return hr;
    }
    HRESULT close() override
    {
        FFileName.clear();
        // Empties the library without calling Loaded(), so closing raises no change notification.
        SetSnapshot(EmptySnapshot());
        return S_OK;
    }
    HRESULT reload() override
    {
        TSymbolLibrarySnapshotPtr loaded;
        const HRESULT hr = Load(FFileName, loaded);
        // In contrast to open(), a failed reload keeps the symbols already loaded and calls
        // nothing.
        if (SUCCEEDED(hr)) {
            SetSnapshot(loaded);
            Loaded();
        }
        return hr;
    }
    QString fileName() override { return FFileName; }
    HRESULT getSymbolRange(qint32 kind, qint32 &first, qint32 &last) override
    {
        // Refused here because the snapshot would answer an unknown kind with an empty range,
        // which looks like a valid library without symbols.
        if (NormalizeGeometryKind(kind) == 0) return E_INVALIDARG;
        snapshot()->Range(kind, first, last);
        return S_OK;
    }
    HRESULT getSymbolName(qint32 kind, qint32 number, QString &name) override
    {
        if (NormalizeGeometryKind(kind) == 0) return E_INVALIDARG;
        name = snapshot()->SymbolName(kind, number);
        return S_OK;
    }
    TSymbolLibrarySnapshotPtr snapshot() override
    {
        // The lock is held just long enough to copy the shared pointer. The caller's copy keeps
        // its snapshot alive even if another one is set right after.
        std::lock_guard<std::mutex> lock(FLock);
        return FSnapshot;
    }
    QString errorText() override { return FError; }

protected:
    QString FFileName;
    QString FError;

    // Reads the file into a new snapshot; the failure code and FError otherwise.
    virtual HRESULT Load(const QString &fileName, TSymbolLibrarySnapshotPtr &loaded) = 0;
    // Called once the new snapshot is in place, so an override already sees the new content. After
    // open() it also runs when loading failed.
    virtual void Loaded() {}
    void SetSnapshot(TSymbolLibrarySnapshotPtr s)
    {
        std::lock_guard<std::mutex> lock(FLock);
        FSnapshot = std::move(s);
    }
    HRESULT LoadError(HRESULT hr, const QString &fileName)
    {
        // Two codes get a text of their own and the others the system's message. The code is
        // returned unchanged, so Load can end with this call.
        FError = QStringLiteral("Cannot open the library \"%1\": %2")
                     .arg(fileName, hr == SYM_E_FILE_NOT_FOUND ? QStringLiteral("the file does not exist")
                                     : hr == TRF_E_NOT_LIBRARY ? QStringLiteral("the file holds no library")
                                                               : SysErrorMessage(hr));
        return hr;
    }

private:
    std::mutex FLock;
    TSymbolLibrarySnapshotPtr FSnapshot = EmptySnapshot();
};

// The server of the built-in library, filled from construction on without a call to open(). File
// name and mode have no influence on its content.
class TStdSymbolLibrary : public TLibraryServer {
public:
    TStdSymbolLibrary()
    {
        FFileName = QStringLiteral("STDLIB");
        SetSnapshot(StandardSymbolLibrarySnapshot());
    }
    HRESULT open(const QString &, qint32) override
    {
        // The base class stores the empty name passed here as the file name, so the fixed name has
        // to be put back afterwards.
        const HRESULT hr = TLibraryServer::open(QString(), 1);
        FFileName = QStringLiteral("STDLIB");
        return hr;
    }

protected:
    HRESULT Load(const QString &, TSymbolLibrarySnapshotPtr &loaded) override
    {
        // The content is the same for every standard library of the run; they share it (and what is drawn of it).
        loaded = StandardSymbolLibrarySnapshot();
        return S_OK;
    }
};

// ".sli" and ".xml" files of the symbol model.
class TMRSymbolLib8 : public TLibraryServer {
protected:
    HRESULT Load(const QString &fileName, TSymbolLibrarySnapshotPtr &loaded) override
    {
        auto model = std::make_unique<TSymbolLibrary_>();
        const HRESULT hr = model->Load(fileName);
        // Duplicate numbers are no reason to refuse a library: the snapshot keeps the first symbol
        // of each number, and the caller gets S_OK.
        if (hr != S_OK && hr != SYM_E_DUPLICATE_ID) return LoadError(hr, fileName);
        loaded = MakeSymbolLibrarySnapshot(std::move(model));
        return S_OK;
    }
};

// A library of the symbol model that is already in memory (read by its owner); loading again reads its file.
class TLoadedSymbolLib8 : public TMRSymbolLib8 {
public:
    // Shares the owner's model without reading a file. The name is kept because reload() uses it;
    // from then on the server has its own model and no longer the owner's.
    TLoadedSymbolLib8(const QString &fileName, std::shared_ptr<const TSymbolLibrary_> model)
    {
        FFileName = fileName;
        SetSnapshot(MakeSymbolLibrarySnapshot(std::move(model)));
    }
};

// Any other file: a binary library whatever its name, else an XML library.
class TUsrSymbolLibrary : public TLibraryServer {
protected:
    HRESULT Load(const QString &fileName, TSymbolLibrarySnapshotPtr &loaded) override
    {
        // Tested first so that a missing file, and also a folder, is reported as not existing and
        // not as a format error.
        if (!QFileInfo(fileName).isFile()) return LoadError(SYM_E_FILE_NOT_FOUND, fileName);
        auto model = std::make_unique<TSymbolLibrary_>();
        HRESULT hr = model->LoadFromFile(fileName);
        // Only a wrong format leads to the second attempt as XML; other errors of the binary
        // reader are reported as they are. The model is cleared so that nothing from the first
        // attempt mixes with the second.
        if (hr == SYM_E_BAD_FORMAT) {
            model->Clear();
            hr = model->LoadFromXML(fileName);
            // At this point neither reader accepted the file, so the XML reader's own code is
            // replaced by the one meaning "no library". Duplicate numbers still pass.
            if (hr != S_OK && hr != SYM_E_DUPLICATE_ID) hr = TRF_E_NOT_LIBRARY;
        }
        if (hr != S_OK && hr != SYM_E_DUPLICATE_ID) return LoadError(hr, fileName);
        loaded = MakeSymbolLibrarySnapshot(std::move(model));
        return S_OK;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Text-style libraries

class TStyleSnapshot : public TSymbolLibrarySnapshot {
public:
    QMap<qint32, TTextStyle> Styles;

    void Range(qint32 kind, qint32 &first, qint32 &last) const override
    {
        // firstKey() and lastKey() must not be called on an empty map, so that case returns the
        // empty range 0 to -1 here.
        if (NormalizeGeometryKind(kind) != GEOMETRY_POINT || Styles.isEmpty()) {
            first = 0;
            last = -1;
            return;
        }
        first = Styles.firstKey();
        last = Styles.lastKey();
    }
    bool HasSymbol(qint32 kind, qint32 number) const override
    {
        return NormalizeGeometryKind(kind) == GEOMETRY_POINT && Styles.contains(number);
    }
    std::vector<qint32> Numbers(qint32 kind, qint32 first, qint32 last) const override
    {
        std::vector<qint32> numbers;
        if (NormalizeGeometryKind(kind) != GEOMETRY_POINT) return numbers;
        // Starts at the first number not below the lower limit. With a reversed range the
        // condition fails at once and the list stays empty.
        for (auto it = Styles.lowerBound(first); it != Styles.constEnd() && it.key() <= last; ++it)
            numbers.push_back(it.key());
        return numbers;
    }
    QString SymbolName(qint32 kind, qint32 number) const override
    {
        return HasSymbol(kind, number) ? Styles.value(number).Name : QString();
    }
    // Styles have no sample picture; false tells the caller that nothing was painted.
    bool DrawSymbol(QPainter &, qint32, qint32, const QRect &, TColor, bool) const override { return false; }
    bool Style(qint32 number, TTextStyle &style) const override
    {
        const auto it = Styles.constFind(number);
        if (it == Styles.constEnd()) return false;
        style = it.value();
        return true;
    }
};

// Serves text styles from an XML file and notifies the advised sinks when they change. Before the
// first load, and after a failed open, the snapshot is the empty symbol model of the base class
// and not a TStyleSnapshot, so the methods here must cope with both.
class TTTFTextStyleLibrary : public TLibraryServer, public ITTFTextStyleLibrary, public IMREventSource {
public:
    HRESULT getStyleRange(qint32 &first, qint32 &last) override
    {
        snapshot()->Range(GEOMETRY_POINT, first, last);
        return S_OK;
    }
    qint32 styleCount() override
    {
        const auto *s = dynamic_cast<const TStyleSnapshot *>(snapshot().get());
        // The cast gives null while the empty model snapshot is in place, which counts as 0
        // styles.
        return s ? qint32(s->Styles.size()) : 0;
    }
    HRESULT getStyle(qint32 number, TTextStyle &style) override
    {
        // S_FALSE is a success code, so a caller has to compare with S_OK to notice an unknown
        // number; FAILED() would not show it.
        return snapshot()->Style(number, style) ? S_OK : S_FALSE;
    }
    HRESULT Advise(IMREventSink *sink, quint32 &cookie) override { return FSinks.Advise(sink, cookie); }
    HRESULT Unadvise(quint32 cookie) override { return FSinks.Unadvise(cookie); }

protected:
    HRESULT Load(const QString &fileName, TSymbolLibrarySnapshotPtr &loaded) override
    {
        QFile file(fileName);
        // Separated from the open below so that a missing file and an unreadable one give
        // different codes.
        if (!file.exists()) return LoadError(SYM_E_FILE_NOT_FOUND, fileName);
        if (!file.open(QIODevice::ReadOnly)) return LoadError(E_ACCESSDENIED, fileName);
        QDomDocument doc;
        if (!ReadXMLDocument(doc, &file)) return StyleError(fileName, QStringLiteral("not an XML document"));
        const QDomElement root = doc.documentElement();
        if (root.tagName() != QLatin1String("TextStyles"))
            return StyleError(fileName, QStringLiteral("no \"TextStyles\" element"));
        // Loading is all or nothing: the first bad element abandons the whole file, and loaded is
        // assigned only after the last one.
        auto s = std::make_shared<TStyleSnapshot>();
        for (QDomElement e = root.firstChildElement(QStringLiteral("Style")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Style"))) {
            TTextStyle style;
            bool ok1 = false, ok2 = false, ok3 = false, ok4 = false, ok5 = false;
            // Number and Height have no default, so leaving one out gives an empty text that fails
            // to convert. Style, Color and Width may be left out and become 0, -1 and 100.
            style.Number = e.attribute(QStringLiteral("Number")).toInt(&ok1);
            style.Name = e.attribute(QStringLiteral("Name"));
            style.FontFamily = e.attribute(QStringLiteral("Font"));
            style.Height = e.attribute(QStringLiteral("Height")).toDouble(&ok2);
            style.Style = e.attribute(QStringLiteral("Style"), QStringLiteral("0")).toInt(&ok3);
            style.Color = e.attribute(QStringLiteral("Color"), QStringLiteral("-1")).toInt(&ok4);
            style.Width = e.attribute(QStringLiteral("Width"), QStringLiteral("100")).toInt(&ok5);
            if (!ok1 || !ok2 || !ok3 || !ok4 || !ok5 || !(style.Height > 0) || style.Height > 10000
                || style.Width <= 0 || style.Width > 1000 || style.FontFamily.isEmpty())
                return StyleError(fileName, QStringLiteral("a damaged \"Style\" element (line %1)").arg(e.lineNumber()));
            // insert() would silently replace the earlier style, so a repeated number is caught
            // before it.
            if (s->Styles.contains(style.Number))
                return StyleError(fileName, QStringLiteral("style %1 is given twice").arg(style.Number));
            s->Styles.insert(style.Number, style);
        }
        loaded = s;
        return S_OK;
    }
    void Loaded() override
    {
        // The event carries no arguments, so sinks have to query the library again. It fires after
        // each open and after a successful reload.
        QList<OleVariant> args;
        FSinks.Fire(TTS_EVENT_CHANGE, args);
    }

private:
    TMREventConnections FSinks;

    // The counterpart of LoadError for faults in the content, with the reason given in words; the
    // code is the same for each of them.
    HRESULT StyleError(const QString &fileName, const QString &why)
    {
        FError = QStringLiteral("Cannot open the text-style library \"%1\": %2").arg(fileName, why);
        return TRF_E_BAD_FORMAT;
    }
};

template<class T>
TComCreator CreatorOf()
{
    // The servers inherit from several interfaces, so the cast goes through TComObject to settle
    // which IUnknown is meant. The new object passes straight into a ComPtr, which holds it from
    // then on.
    return [] { return ComPtr<IUnknown>(static_cast<IUnknown *>(static_cast<TComObject *>(new T()))); };
}

} // namespace

ComPtr<ISymbolLibrary> MakeLoadedSymbolLibrary(const QString &fileName, std::shared_ptr<const TSymbolLibrary_> model)
{
    // The server is ready to use as returned. Calling open() on it would replace the shared model
    // with the content of a file.
    return ComPtr<ISymbolLibrary>(new TLoadedSymbolLib8(fileName, std::move(model)));
}

// Covers the three ProgIDs that SymbolLibraryProgIDForFile can return, and the text-style library,
// which that function does not choose and which has to be asked for by its own ProgID.
void RegisterSymbolLibraryServers()
{
    RegisterComClass(PROGID_STDSYMBOLLIBRARY, CreatorOf<TStdSymbolLibrary>());
    RegisterComClass(PROGID_MRSYMBOLLIB8, CreatorOf<TMRSymbolLib8>());
    RegisterComClass(PROGID_USRSYMBOLLIBRARY, CreatorOf<TUsrSymbolLibrary>());
    RegisterComClass(PROGID_TTFTEXTSTYLELIBRARY, CreatorOf<TTTFTextStyleLibrary>());
}
