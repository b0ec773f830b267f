// Previews of layers and cells, shapes and shape elements, swatches and the text helpers of the rendering module.
#include "foundation/uImageList.h"
#include "symbolmodel/uSymRender.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace {

// Stamps of a shape line layer in one preview at most.
constexpr int MaxStamps = 10000;

// Saves the painter's state for one drawing and restores it afterwards.
class TPainterScope {
public:
    // Works by reference, so the painter must outlive the scope. The destructor also runs on early
    // returns and during exception unwinding, which keeps save and restore paired in the functions
    // that leave from the middle.
    explicit TPainterScope(QPainter &G)
        : FG(G)
    {
        FG.save();
    }
    ~TPainterScope() { FG.restore(); }
    // A copied scope would restore the painter a second time and pop a state that belongs to the
    // caller.
    TPainterScope(const TPainterScope &) = delete;
    TPainterScope &operator=(const TPainterScope &) = delete;

private:
    QPainter &FG;
};

// False for NaN and for both infinities. Float arguments are widened to double first, which keeps
// those values as they are.
bool Finite(double Value)
{
    return std::isfinite(Value);
}

// The painter's state after a drawing: true while it can draw.
bool Status(const QPainter &G)
{
    return G.isActive();
}

// How an element is drawn: with its own colours, with colours combined with a given one, or as an outline only.
struct TElementStyle {
    // Has no effect when Outline is set, because ElementPen and ElementBrush test Outline first
    // and return.
    bool UseOverride = false;
    quint32 Override = 0;
    bool Outline = false;
    quint32 OutlineColor = 0;
    // Device pixels: unlike a border's width, it is not multiplied by the drawing factor.
    float OutlineWidth = 1;
};

// The pen that strokes an element, or null when nothing is to be stroked. The outline style does
// not look at the border at all, so an element without one still gets a pen here.
std::unique_ptr<TSymPen> ElementPen(const TShapeElement_ &E, const TElementStyle &Style, double f)
{
    if (Style.Outline) {
        auto pen = std::make_unique<TSymPen>();
        pen->Brush = QBrush(ArgbToQColor(Style.OutlineColor));
        pen->Width = Style.OutlineWidth;
        // Mitred corners in place of the default round join of TSymPen, so a thin outline keeps
        // sharp corners.
        pen->Join = 0;
        return pen;
    }
    std::unique_ptr<TSymPen> pen = MakeBorderPen(E.Border.get(), f);
    if (pen && Style.UseOverride) {
        // The cast relies on MakeBorderPen returning null for anything but a solid border. The
        // colour is combined from the stored value and replaces the brush the pen came with. With
        // flag 1, stored FF00FF00 and override 80FF0000, the stored alpha and the given red, green
        // and blue make FFFF0000.
        const auto *border = static_cast<const TBorderSolidLineDef_ *>(E.Border.get());
        pen->Brush = QBrush(ArgbToQColor(CombineColor(border->Color, border->ColorEx, Style.Override)));
    }
    return pen;
}

std::unique_ptr<QBrush> ElementBrush(const TShapeElement_ &E, const TElementStyle &Style)
{
    // Without a brush FillAndStroke leaves the interior alone, so an outline can be laid over an
    // element already drawn.
    if (Style.Outline) return nullptr;
    std::unique_ptr<QBrush> brush = MakeFillBrush(E.Fill.get());
    if (brush && Style.UseOverride) {
        // The cast holds because MakeFillBrush returns a brush for a solid fill and null for the
        // others.
        const auto *fill = static_cast<const TFillSolidDef_ *>(E.Fill.get());
        *brush = QBrush(ArgbToQColor(CombineColor(fill->Color, fill->ColorEx, Style.Override)));
    }
    return brush;
}

// Fills before it strokes, so the inner half of the stroke's width lies on top of the fill. Either
// pointer may be null, which skips that step.
void FillAndStroke(QPainter &G, const QPainterPath &Path, bool Open, const QBrush *Brush, const TSymPen *Pen)
{
    // QPainter closes an open path implicitly when it fills it, so an open line is kept out here;
    // otherwise the area between its ends and its vertices would be painted.
    if (Brush && !Open) G.fillPath(Path, *Brush);
    if (Pen) DrawPenPath(G, *Pen, Path, Open);
}

// Common path of the three public element functions, which differ just in the style they pass. The
// scope lives inside the try block, so an exception restores the painter before the handler
// returns false.
bool DrawElement(const TShapeElement_ &E, QPainter &G, double f, const TElementStyle &Style)
{
    try {
        TPainterScope scope(G);
        double tx = 0;
        double ty = 0;
        // The painter's origin moves to the centre of rotation, so the coordinates below subtract
        // tx and ty. With f = 2, RotateX = 10 and a vertex at X = 15, tx is 20 and the vertex lies
        // at 30 - 20 = 10 in the turned system. Without rotation both stay 0.
        if (E.RotateAngle != 0) {
            if (!Finite(E.RotateAngle)) return Status(G);
            tx = double(E.RotateX) * f;
            ty = double(E.RotateY) * f;
            if (!Finite(tx) || !Finite(ty)) return Status(G);
            G.translate(tx, ty);
            G.rotate(E.RotateAngle);
        }
        const std::unique_ptr<TSymPen> pen = ElementPen(E, Style, f);
        const std::unique_ptr<QBrush> brush = ElementBrush(E, Style);

        if (E.Kind == SHAPE_KIND_LINE) {
            const auto *line = dynamic_cast<const TShapeLineElement_ *>(&E);
            // A line element without a border draws nothing, neither its fill nor an outline, even
            // though the outline pen does not need the border.
            if (!line || !E.Border) return Status(G);
            QPolygonF points;
            points.reserve(line->GetVertexCount());
            for (qint32 i = 0; i < line->GetVertexCount(); ++i)
                points << QPointF(double(line->X[size_t(i)]) * f - tx, double(line->Y[size_t(i)]) * f - ty);
            QPainterPath path;
            path.addPolygon(points);
            // Closing the subpath gives the last corner a join; an open line gets end caps
            // instead, through the Open argument of the next call.
            if (line->Closed) path.closeSubpath();
            FillAndStroke(G, path, !line->Closed, brush.get(), pen.get());
            return Status(G);
        }

        // The frame of the other kinds: centred on (X, Y).
        double x = 0, y = 0, w = 0, h = 0;
        // The frame is chosen by the element's class, the drawing further down by its Kind. The
        // static casts in the switch need the two to agree, so a new kind has to be handled in
        // both places.
        if (const auto *rect = dynamic_cast<const TShapeRectElement_ *>(&E)) {
            w = double(rect->Width) * f;
            h = double(rect->Height) * f;
            // X and Y name the centre, while QRectF wants the upper left corner. Unrotated, X =
            // 10, Width = 4 and f = 2 give w = 8 and x = 20 - 4 = 16, a frame from 16 to 24.
            x = double(rect->X) * f - tx - w / 2;
            y = double(rect->Y) * f - ty - h / 2;
        } else if (const auto *ellipse = dynamic_cast<const TShapeEllipseElement_ *>(&E)) {
            w = double(ellipse->Width) * f;
            h = double(ellipse->Height) * f;
            x = double(ellipse->X) * f - tx - w / 2;
            y = double(ellipse->Y) * f - ty - h / 2;
        } else if (const auto *arc = dynamic_cast<const TShapeArcElement_ *>(&E)) {
            w = double(arc->Width) * f;
            h = double(arc->Height) * f;
            x = double(arc->X) * f - tx - w / 2;
            y = double(arc->Y) * f - ty - h / 2;
        } else {
            return Status(G);
        }
        // Values that overflowed or came in as NaN end the drawing here, before they reach a path.
        if (!Finite(x) || !Finite(y) || !Finite(w) || !Finite(h)) return Status(G);
        const QRectF frame(x, y, w, h);

        switch (E.Kind) {
        case SHAPE_KIND_RECT:
        case SHAPE_KIND_PICTURE: {
            QPainterPath path;
            path.addRect(frame);
            FillAndStroke(G, path, false, brush.get(), pen.get());
            // The picture comes after fill and stroke, stretched to the frame, so it covers the
            // inner half of the border. Where it is transparent, or cannot be decoded, the fill
            // shows. The outline style stops at the frame.
            if (E.Kind == SHAPE_KIND_PICTURE && !Style.Outline) {
                const auto &picture = static_cast<const TShapePictureElement_ &>(E);
                const QImage image = DecodePicture(picture.ImageKind, picture.Data->Bytes());
                if (!image.isNull()) G.drawImage(frame, image);
            }
            break;
        }
        case SHAPE_KIND_ELLIPSE: {
            const auto &ellipse = static_cast<const TShapeEllipseElement_ &>(E);
            QPainterPath path;
            // Closed here means the full ellipse, with the two angles ignored; otherwise a sector
            // is drawn. Both are closed paths, which is why the call below passes false for Open.
            if (ellipse.Closed) {
                path.addEllipse(frame);
            } else {
                // A pie; angles clockwise on screen, as the model measures them.
                path.moveTo(frame.center());
                // Qt counts positive angles counter-clockwise, hence the signs. Start 0 and sweep
                // 90 run from the right end of the frame down to its bottom. As the path already
                // stands at the centre, arcTo first adds the straight edge from there to the start
                // of the arc.
                path.arcTo(frame, -double(ellipse.StartAngle), -double(ellipse.SweepAngle));
                path.closeSubpath();
            }
            FillAndStroke(G, path, false, brush.get(), pen.get());
            break;
        }
        case SHAPE_KIND_ARC: {
            const auto &arc = static_cast<const TShapeArcElement_ &>(E);
            // An arc is stroked and not filled, so without a pen there is nothing to do; the brush
            // is not used for this kind.
            if (!pen) break;
            QPainterPath path;
            // Places the path at the start of the arc. Without it arcTo would first add a line
            // from the path's initial position (0, 0).
            path.arcMoveTo(frame, -double(arc.StartAngle));
            path.arcTo(frame, -double(arc.StartAngle), -double(arc.SweepAngle));
            DrawPenPath(G, *pen, path, true);
            break;
        }
        default: break;
        }
        return Status(G);
    } catch (...) {
        return false;
    }
}

// The first character of a text (a surrogate pair counts as one).
QString FirstChar(const QString &Text)
{
    if (Text.size() >= 2 && Text.at(0).isHighSurrogate() && Text.at(1).isLowSurrogate()) return Text.left(2);
    return Text.left(1);
}

void DrawTextIn(QPainter &Canvas, const QRect &R, const QString &Text, Qt::Alignment Align)
{
    Canvas.save();
    // Intersecting keeps a clip the caller has set in force; a plain replacement would let the
    // text draw outside it. The restore below drops the narrower clip again.
    Canvas.setClipRect(R, Qt::IntersectClip);
    Canvas.drawText(R, int(Align | Qt::AlignVCenter | Qt::TextSingleLine), Text);
    Canvas.restore();
}

// The suffix at the right end of R: its box filled first.
void DrawSuffix(QPainter &Canvas, const QRect &R, const QString &Suffix, int SuffixWidth)
{
    QRect box = R;
    // QRect::right() is the last column inside, hence the + 1. For R from 0 to 99 and a suffix 12
    // wide the box starts at 100 - 12 = 88 and covers 88 to 99. A suffix wider than R starts at
    // R's left edge and is cut at the right.
    box.setLeft(std::max(R.left(), R.right() + 1 - SuffixWidth));
    // The top row of R is left out of the box, so the fill does not touch it.
    box.setTop(R.top() + 1);
    // Wipes whatever text already reaches into the box, so the order of this call and the text's
    // drawing matters to the callers.
    Canvas.fillRect(box, Canvas.brush());
    DrawTextIn(Canvas, box, Suffix, Qt::AlignLeft);
}

void DrawTextAligned(QPainter &Canvas, const QRect &R, const QString &Text, const QString &Suffix, Qt::Alignment Align)
{
    if (Text.isEmpty()) return;
    const QFontMetrics metrics(Canvas.font());
    // A text exactly as wide as R still fits. In that case the background is left as it is; the
    // shortened form fills R with the brush first.
    if (metrics.horizontalAdvance(Text) <= R.width())
        DrawTextIn(Canvas, R, Text, Align);
    else
        DrawTextShortened(Canvas, R, Text, Suffix);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Previews

qint32 LayerSizeType(const TSymbolLayer_ &Layer)
{
    // A layer that is not attached to a cell is thus measured in millimetres on paper, with Scale
    // read as a zoom in percent.
    if (!Layer.Owner || !Layer.Owner->Owner) return SIZE_TYPE_PAPER_MM;
    return Layer.Owner->Owner->SizeType;
}

namespace {

// An area layer over Rect, or over Area when one is given (Rect then being its bounds).
bool FillAreaLayer(const TAreaLayer_ &Layer, QPainter &Canvas, const QRectF &Rect, const QPainterPath *Area,
                   double f)
{
    // The clip set for the line kinds is undone by this scope, so it does not carry over to the
    // next layer of a cell.
    TPainterScope scope(Canvas);
    switch (Layer.Kind) {
    case AREA_LAYER_SOLID:
    case AREA_LAYER_HATCH:
    case AREA_LAYER_TEXTURE:
        // A null brush or pen means the layer draws nothing; that is not reported as a failure,
        // since the result just tells the painter's state.
        if (const std::unique_ptr<TSymBrush> brush = MakeAreaBrush(Layer, f)) {
            if (Area)
                brush->Fill(Canvas, *Area);
            else
                brush->Fill(Canvas, Rect);
        }
        break;
    case AREA_LAYER_SOLIDLINES:
    case AREA_LAYER_DASHLINES:
        if (const std::unique_ptr<TSymPen> pen = MakeAreaLinesPen(Layer, f)) {
            // The lines run across Rect and beyond it, so the clip has to be set before they are
            // drawn. For an Area the line family is laid out over its bounds and the clip path
            // then cuts it to the shape. Distance and Offset are scaled to pixels here, the angle
            // is not.
            const auto &layer = static_cast<const TAreaLinesLayer_ &>(Layer);
            if (Area)
                Canvas.setClipPath(*Area, Qt::IntersectClip);
            else
                Canvas.setClipRect(Rect, Qt::IntersectClip);
            DrawParallelLines(*pen, Canvas, Rect, layer.Angle, double(layer.Distance) * f, double(layer.Offset) * f);
        }
        break;
    default: break;
    }
    return Status(Canvas);
}

// Lengths of the segments of a polyline; Total their sum.
QList<double> SegmentLengths(const QPolygonF &Line, double &Total)
{
    // Entry i belongs to the segment from point i to point i + 1, so the list is one shorter than
    // the line, and empty for fewer than two points. Repeated points give entries of 0, which
    // keeps the indices matching.
    QList<double> lengths;
    Total = 0;
    for (qsizetype i = 1; i < Line.size(); ++i) {
        const double d = QLineF(Line[i - 1], Line[i]).length();
        lengths.append(d);
        Total += d;
    }
    return lengths;
}

} // namespace

bool DrawAreaLayer(const TAreaLayer_ &Layer, QPainter &Canvas, qint32 Left, qint32 Upper, qint32 Right,
                   qint32 Lower, qint32 Scale, qint32 RelScale)
{
    const double f = GetPixelsPerUnit(Canvas, LayerSizeType(Layer), Scale, RelScale);
    // The conversion to double comes before the subtraction, because the difference of two qint32
    // values may not fit: from -2000000000 to 2000000000 is 4000000000.
    const QRectF rect(Left, Upper, double(Right) - Left, double(Lower) - Upper);
    return FillAreaLayer(Layer, Canvas, rect, nullptr, f);
}

bool DrawAreaLayerIn(const TAreaLayer_ &Layer, QPainter &Canvas, const QPainterPath &Area, double Factor)
{
    if (Area.isEmpty() || !Finite(Factor)) return Status(Canvas);
    return FillAreaLayer(Layer, Canvas, Area.boundingRect(), &Area, Factor);
}

bool DrawAreaCellIn(const TAreaCell_ &Cell, QPainter &Canvas, const QPainterPath &Area, qint32 Scale,
                    qint32 RelScale)
{
    // One factor from the cell serves all its layers here. DrawAreaCellPreview instead leaves each
    // layer to find its size type through its owner links.
    const double f = GetPixelsPerUnit(Canvas, Cell.SizeType, Scale, RelScale);
    for (qint32 i = 0; i < Cell.Layers->Count(); ++i)
        DrawAreaLayerIn(*Cell.Layers->GetLayer(i), Canvas, Area, f);
    return Status(Canvas);
}

QPolygonF OffsetPolyline(const QPolygonF &Line, double Distance)
{
    QPolygonF points;
    // Dropping repeats leaves no segment of length 0, which normal() below relies on when it
    // divides by the length.
    for (const QPointF &p : Line)
        if (points.isEmpty() || points.last() != p) points.append(p);
    // The result is the line without repeats, unshifted, also for a distance that is not finite.
    // Fewer than two points may come back, so callers must check the size.
    if (points.size() < 2 || Distance == 0 || !Finite(Distance)) return points;
    const auto normal = [&](qsizetype i) { // right-hand unit normal of segment i (y down)
        const QPointF d = points[i + 1] - points[i];
        const double len = std::hypot(d.x(), d.y());
        // For a segment (10, 0), drawn to the right, this gives (0, 1), which points down on the
        // device. A negative Distance therefore moves the line to the left of its direction.
        return QPointF(-d.y() / len, d.x() / len);
    };
    QPolygonF result;
    result.reserve(points.size());
    result.append(points[0] + normal(0) * Distance);
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        const QPointF n1 = normal(i - 1), n2 = normal(i);
        QPointF m = n1 + n2;
        const double len = std::hypot(m.x(), m.y());
        // The normals of the two segments cancel, so there is no bisector to normalise. Two
        // points, one on either side of the tip, carry the line around it.
        if (len < 1e-9) { // the line turns back
            result.append(points[i] + n1 * Distance);
            result.append(points[i] + n2 * Distance);
            continue;
        }
        m /= len;
        // The shifted corner lies on the bisector at Distance / cosHalf. Going right to (10, 0)
        // and then down with Distance 2, the normals are (0, 1) and (-1, 0), cosHalf is 0.7071 and
        // the factor 1.414, which gives (8, 2). The limit of 4 takes over when cosHalf drops below
        // 0.25, in turns sharper than about 151 degrees.
        const double cosHalf = QPointF::dotProduct(m, n1);
        const double miter = std::min(1.0 / std::max(cosHalf, 1e-9), 4.0);
        result.append(points[i] + m * (Distance * miter));
    }
    result.append(points.last() + normal(points.size() - 2) * Distance);
    return result;
}

bool PointAlong(const QPolygonF &Line, double Along, QPointF &Point, double &Angle)
{
    double total = 0;
    const QList<double> lengths = SegmentLengths(Line, total);
    // Written as a negation so that a NaN total is refused too. Both ends of the line are valid
    // positions. Point and Angle are left unset when the result is false.
    if (!(total > 0) || !Finite(Along) || Along < 0 || Along > total) return false;
    double start = 0;
    for (qsizetype i = 0; i < lengths.size(); ++i) {
        const double d = lengths[i];
        // A segment of no length has no direction, and dividing by it below would fail.
        if (d <= 0) continue;
        // With segments of 3 and 4 and Along = 5, the first is passed, start becomes 3 and the
        // point lies at (5 - 3) / 4 = 0.5 of the second. A position exactly on a corner belongs to
        // the segment before it, so it gets the incoming direction. The last segment takes what
        // rounding leaves over.
        if (Along <= start + d || i + 1 == lengths.size()) {
            const QLineF seg(Line[i], Line[i + 1]);
            Point = seg.pointAt(std::clamp((Along - start) / d, 0.0, 1.0));
            // Radians to degrees. With y pointing down the angle grows clockwise, which is what
            // QPainter::rotate expects; QLineF::angle counts the other way round.
            Angle = std::atan2(seg.dy(), seg.dx()) * 57.29577951308232;
            return true;
        }
        start += d;
    }
    return false;
}

bool DrawLineLayerAlong(const TLineLayer_ &Layer, QPainter &Canvas, const QPolygonF &Line, double Factor)
{
    try {
        // This Distance is the layer's sideways shift. The shape's own Distance, used further
        // down, is the step between its repetitions.
        const double d = double(Layer.Distance) * Factor;
        if (!Finite(d) || std::fabs(d) > 1e9 || !Finite(Factor)) return Status(Canvas);
        const QPolygonF line = OffsetPolyline(Line, d);
        // After repeated points are dropped, a line may have shrunk to a single point, which has
        // no direction to draw along.
        if (line.size() < 2) return Status(Canvas);
        const auto *shapeLayer = dynamic_cast<const TShapeLineLayer_ *>(&Layer);
        if (!shapeLayer) {
            TPainterScope scope(Canvas);
            if (const std::unique_ptr<TSymPen> pen = MakeLinePen(Layer, Factor)) {
                QPainterPath path;
                path.addPolygon(line);
                DrawPenPath(Canvas, *pen, path, true);
            }
            return Status(Canvas);
        }
        const TShapeDef_ &shape = *shapeLayer->Shape;
        const double offset = double(shape.Offset) * Factor;
        const double baseX = double(shape.BaseX) * Factor;
        const double baseY = double(shape.BaseY) * Factor;
        if (!Finite(offset) || !Finite(baseX) || !Finite(baseY)) return Status(Canvas);
        double total = 0;
        SegmentLengths(line, total);
        // Draws the shape once at a position along the line. Read from the last transform to the
        // first: the base point goes to the origin, shift moves it along the line, then it is
        // turned and carried to p. The scope undoes this, so stamps do not accumulate.
        auto stamp = [&](double along, double shift) {
            QPointF p;
            double angle = 0;
            if (!PointAlong(line, along, p, angle)) return;
            TPainterScope scope(Canvas);
            Canvas.translate(p);
            Canvas.rotate(angle);
            Canvas.translate(shift - baseX, -baseY);
            DrawShapeDef(shape, Canvas, Factor);
        };
        switch (shape.Position) {
        case 0: {
            const double step = double(shape.Distance) * Factor;
            double x = 0;
            // The end of the line is included: a total of 90 and a step of 30 give stamps at 0,
            // 30, 60 and 90. MaxStamps bounds the work when the step is tiny compared with the
            // line.
            for (int count = 0; x <= total && count < MaxStamps; ++count) {
                // Past the end of the line the stamp keeps the direction of the last point it reaches.
                if (x + offset <= total && x + offset >= 0)
                    stamp(x + offset, 0);
                else
                    stamp(x, offset);
                if (!(step > 0)) break;
                const double next = x + step;
                if (!(next > x)) break;
                x = next;
            }
            break;
        }
        // The shape's Offset plays no part in these three positions; it belongs to the repeated
        // row.
        case 1: stamp(total / 2, 0); break;
        case 2: stamp(0, 0); break;
        case 3: stamp(total, 0); break;
        default: break;
        }
        return Status(Canvas);
    } catch (...) {
        return false;
    }
}

bool DrawLineCellAlong(const TLineCell_ &Cell, QPainter &Canvas, const QPolygonF &Line, qint32 Scale,
                       qint32 RelScale)
{
    const double f = GetPixelsPerUnit(Canvas, Cell.SizeType, Scale, RelScale);
    for (qint32 i = 0; i < Cell.Layers->Count(); ++i)
        DrawLineLayerAlong(*Cell.Layers->GetLayer(i), Canvas, Line, f);
    return Status(Canvas);
}

bool DrawAreaLayerPreview(const TAreaLayer_ &Layer, QPainter &Canvas, qint32 Left, qint32 Upper, qint32 Right,
                          qint32 Lower, qint32 Scale, qint32 RelScale)
{
    return DrawAreaLayer(Layer, Canvas, Left, Upper, Right, Lower, Scale, RelScale);
}

bool DrawAreaLayerPreview(const TAreaLayer_ &Layer, QPainter &Canvas, const QRect &Rect, qint32 Scale,
                          qint32 RelScale)
{
    // QRect::right() would be one pixel short: a rectangle at 0 with width 10 has right() 9, while
    // the function called expects the edge at 10.
    return DrawAreaLayer(Layer, Canvas, Rect.left(), Rect.top(), Rect.left() + Rect.width(),
                         Rect.top() + Rect.height(), Scale, RelScale);
}

bool DrawAreaCellPreview(const TAreaCell_ &Cell, QPainter &Canvas, qint32 Left, qint32 Upper, qint32 Right,
                         qint32 Lower, qint32 Scale, qint32 RelScale)
{
    const bool status = Status(Canvas);
    for (qint32 i = 0; i < Cell.Layers->Count(); ++i)
        DrawAreaLayer(*Cell.Layers->GetLayer(i), Canvas, Left, Upper, Right, Lower, Scale, RelScale);
    return status;
}

bool DrawAreaCellPreview(const TAreaCell_ &Cell, QPainter &Canvas, const QRect &Rect, qint32 Scale, qint32 RelScale)
{
    return DrawAreaCellPreview(Cell, Canvas, Rect.left(), Rect.top(), Rect.left() + Rect.width(),
                               Rect.top() + Rect.height(), Scale, RelScale);
}

bool DrawLineLayerPreview(const TLineLayer_ &Layer, QPainter &Canvas, qint32 X1, qint32 Y1, qint32 X2, qint32 Y2,
                          qint32 Scale, qint32 RelScale)
{
    // Has to be tested first, since MakeLinePen returns null for a shape layer and nothing would
    // be drawn.
    if (const auto *shape = dynamic_cast<const TShapeLineLayer_ *>(&Layer))
        return DrawShapeLine(*shape, Canvas, X1, Y1, X2, Y2, Scale, RelScale);
    TPainterScope scope(Canvas);
    const double f = GetPixelsPerUnit(Canvas, LayerSizeType(Layer), Scale, RelScale);
    if (const std::unique_ptr<TSymPen> pen = MakeLinePen(Layer, f))
        DrawPenLine(Canvas, *pen, QPointF(X1, Y1), QPointF(X2, Y2));
    return Status(Canvas);
}

bool DrawLineCellPreview(const TLineCell_ &Cell, QPainter &Canvas, qint32 X1, qint32 Y1, qint32 X2, qint32 Y2,
                         qint32 Scale, qint32 RelScale)
{
    TPainterScope scope(Canvas);
    const double f = GetPixelsPerUnit(Canvas, Cell.SizeType, Scale, RelScale);
    for (qint32 i = 0; i < Cell.Layers->Count(); ++i) {
        const TLineLayer_ &layer = *Cell.Layers->GetLayer(i);
        // Distance is applied to y alone, whatever the direction of the line. DrawLineLayerAlong
        // moves the line sideways instead, so the two agree for lines drawn from left to right.
        const float d = float(double(layer.Distance) * f);
        if (const auto *shape = dynamic_cast<const TShapeLineLayer_ *>(&layer)) {
            // Needed before the conversion to qint32 below, which is undefined for a NaN or an
            // infinity. Only this layer is skipped; the rest of the cell is still drawn.
            if (!Finite(d) || std::fabs(d) > 1e9f) continue;
            // DrawShapeLine takes whole pixels, so the shift is rounded, by default with halves to
            // the even number: Y1 = 10 and d = 2.5 give 12. A pen layer keeps the fraction and
            // runs at 12.5.
            DrawShapeLine(*shape, Canvas, X1, qint32(std::nearbyint(float(Y1) + d)), X2,
                          qint32(std::nearbyint(float(Y2) + d)), Scale, RelScale);
        } else if (const std::unique_ptr<TSymPen> pen = MakeLinePen(layer, f)) {
            DrawPenLine(Canvas, *pen, QPointF(float(X1), float(Y1) + d), QPointF(float(X2), float(Y2) + d));
        }
    }
    return Status(Canvas);
}

bool DrawShapeLine(const TShapeLineLayer_ &Layer, QPainter &Canvas, qint32 X1, qint32 Y1, qint32 X2, qint32 Y2,
                   qint32 Scale, qint32 RelScale)
{
    try {
        TPainterScope scope(Canvas);
        const TShapeDef_ &shape = *Layer.Shape;
        const float f = float(GetPixelsPerUnit(Canvas, LayerSizeType(Layer), Scale, RelScale));
        // The factor turns radians into degrees for QPainter::rotate.
        const float angle = VectorAngle(float(X1), float(Y1), float(X2), float(Y2)) * 57.29577951308232f;
        const float offset = shape.Offset * f;
        const float baseX = shape.BaseX * f;
        const float baseY = shape.BaseY * f;
        if (!Finite(angle) || !Finite(offset) || !Finite(baseX) || !Finite(baseY)) return true;

        QPointF origin;
        // An unknown position draws nothing and still counts as success; false is kept for
        // exceptions.
        switch (shape.Position) {
        case 0:
        case 2: origin = QPointF(X1, Y1); break;
        case 1: {
            TPointI mid;
            MidPoint(TPointI {X1, Y1}, TPointI {X2, Y2}, mid);
            origin = QPointF(mid.X, mid.Y);
            break;
        }
        case 3: origin = QPointF(X2, Y2); break;
        default: return true;
        }
        Canvas.translate(origin);
        Canvas.rotate(angle);
        // From here the x axis runs along the line, so the offset slides the whole row without
        // changing the number of stamps. For a length of 100, a step of 40 and an offset of 5 the
        // shapes stand at 5, 45 and 85.
        if (shape.Position == 0) Canvas.translate(offset, 0);
        // Puts the shape's base point, rather than its upper left corner, on the line.
        Canvas.translate(-baseX, -baseY);

        // The stamp is the shape drawn at the factor, its origin at (x, 0) of the turned plane. (A recorded picture
        // would be scaled by the painter when the device's resolution differs from the recording's.)
        auto stamp = [&](float x) {
            Canvas.save();
            Canvas.translate(x, 0);
            DrawShapeDef(shape, Canvas, f);
            Canvas.restore();
        };
        if (shape.Position != 0) {
            stamp(0);
            return true;
        }
        const float length = PointDistance(float(X1), float(Y1), float(X2), float(Y2));
        const float step = shape.Distance * f;
        float x = 0;
        for (int count = 0; x <= length && count < MaxStamps; ++count) {
            stamp(x);
            // A step that does not advance draws the shape once.
            if (!(step > 0)) break;
            const float next = x + step;
            if (!(next > x)) break;
            x = next;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool DrawPointCellPreview(const TPointCell_ &Cell, QPainter &Canvas, qint32 CX, qint32 CY, qint32 Scale,
                          qint32 RelScale, bool FillBackground, quint32 BackColor)
{
    TPainterScope scope(Canvas);
    const double f = GetPixelsPerUnit(Canvas, Cell.SizeType, Scale, RelScale);
    double w = double(Cell.SizeX) * f;
    double h = double(Cell.SizeY) * f;
    // Upper left corner from the centre: with SizeX = 10, f = 2 and CX = 50, w is 20 and x is 40.
    double x = CX - w / 2;
    double y = CY - h / 2;
    if (Cell.ImageType == POINT_IMAGE_PICTURE) {
        const QImage image = DecodePicture(Cell.Kind, Cell.Data->Bytes());
        if (!image.isNull() && Finite(x) && Finite(y) && Finite(w) && Finite(h))
            Canvas.drawImage(QRectF(x, y, w, h), image);
    } else if (Cell.ImageType == POINT_IMAGE_SHAPE) {
        // The frame is worked out anew from the shape's own size. The new x and y serve not just
        // the filled box but also as the origin the shape is drawn from below.
        if (FillBackground) {
            w = double(Cell.Shape->Width) * f;
            h = double(Cell.Shape->Height) * f;
            x = CX - w / 2;
            y = CY - h / 2;
            if (Finite(x) && Finite(y) && Finite(w) && Finite(h))
                Canvas.fillRect(QRectF(x, y, w, h), ArgbToQColor(BackColor));
        }
        if (Finite(x) && Finite(y)) {
            Canvas.translate(x, y);
            DrawShapeDef(*Cell.Shape, Canvas, f);
        }
    }
    return Status(Canvas);
}

bool DrawPointCellAt(const TPointCell_ &Cell, QPainter &Canvas, const QPointF &Point, double Angle, qint32 Scale,
                     qint32 RelScale)
{
    if (!Finite(Point.x()) || !Finite(Point.y()) || !Finite(Angle)) return Status(Canvas);
    TPainterScope scope(Canvas);
    Canvas.translate(Point);
    // QPainter turns clockwise for positive angles, hence the sign. The translation comes first,
    // so the turn is about Point, and the preview is then centred on the origin of the moved
    // system.
    if (Angle != 0) Canvas.rotate(-Angle);
    return DrawPointCellPreview(Cell, Canvas, 0, 0, Scale, RelScale, false, 0);
}

QImage RenderCellPreview(const TSymbolCell_ &Cell, const QSize &Size, qint32 Scale, qint32 RelScale,
                         quint32 BackColor)
{
    // At least 1 x 1 pixel: a null image could not be painted on.
    QImage image(Size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // GetPixelsPerUnit reads the resolution of the painter's device, so fixing it here makes a
    // preview the same size whatever screen is in use.
    image.setDotsPerMeterX(3780); // 96 pixels per inch
    image.setDotsPerMeterY(3780);
    image.fill(ArgbToQColor(BackColor));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = image.width();
    const int h = image.height();
    // The fill above already covers the background, so the point cell is told not to paint its
    // own. A cell of none of the three classes leaves the plain background.
    if (const auto *point = dynamic_cast<const TPointCell_ *>(&Cell))
        DrawPointCellPreview(*point, painter, w / 2, h / 2, Scale, RelScale, false, BackColor);
    else if (const auto *line = dynamic_cast<const TLineCell_ *>(&Cell))
        DrawLineCellPreview(*line, painter, 0, h / 2, w, h / 2, Scale, RelScale);
    else if (const auto *area = dynamic_cast<const TAreaCell_ *>(&Cell))
        DrawAreaCellPreview(*area, painter, 0, 0, w, h, Scale, RelScale);
    painter.end();
    return image;
}

QImage RenderCellPreviewInColor(const TSymbolCell_ &Cell, const QSize &Size, qint32 Scale, qint32 RelScale,
                                quint32 BackColor, quint32 GivenColor)
{
    // Holds until the function returns, on this thread, and so covers the whole rendering.
    // BackColor is not combined with the given colour, as the image is filled with it directly.
    TGivenColorScope scope(GivenColor);
    return RenderCellPreview(Cell, Size, Scale, RelScale, BackColor);
}

// ---------------------------------------------------------------------------------------------------------------
// Shapes

HRESULT DrawShapeDef(const TShapeDef_ &Shape, QPainter &G, double Factor)
{
    try {
        // Later elements cover earlier ones. An element that fails catches its own exception and
        // returns false, which is ignored here, so the others are still drawn.
        for (qint32 i = 0; i < Shape.Elements->Count(); ++i)
            DrawShapeElement(*Shape.Elements->GetElement(i), G, Factor);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

std::unique_ptr<QPicture> MakeShapeMetafile(const TShapeDef_ &Shape, double Factor)
{
    auto picture = std::make_unique<QPicture>();
    const double w = double(Shape.Width) * Factor + 1;
    const double h = double(Shape.Height) * Factor + 1;
    {
        // The inner block ends the painter, and with it the recording, before the frame is set on
        // the picture.
        QPainter painter(picture.get());
        DrawShapeDef(Shape, painter, Factor);
    }
    // The limit keeps both sides within the range of int for qRound. Outside it the picture keeps
    // the bounds it recorded itself. A Width of 10 at factor 2 gives a frame 21 wide.
    if (Finite(w) && Finite(h) && std::fabs(w) < 1e9 && std::fabs(h) < 1e9)
        picture->setBoundingRect(QRect(0, 0, qRound(w), qRound(h)));
    return picture;
}

bool DrawShapeElement(const TShapeElement_ &Element, QPainter &G, double Factor)
{
    return DrawElement(Element, G, Factor, TElementStyle());
}

bool DrawShapeElement(const TShapeElement_ &Element, QPainter &G, quint32 ColourOverride, bool UseOverride,
                      double Factor)
{
    TElementStyle style;
    style.UseOverride = UseOverride;
    style.Override = ColourOverride;
    return DrawElement(Element, G, Factor, style);
}

bool DrawShapeElementOutline(const TShapeElement_ &Element, QPainter &G, quint32 Color, double Factor,
                             float PenWidth)
{
    TElementStyle style;
    style.Outline = true;
    style.OutlineColor = Color;
    style.OutlineWidth = PenWidth;
    return DrawElement(Element, G, Factor, style);
}

// ---------------------------------------------------------------------------------------------------------------
// Swatches and icons

namespace {

QImage NewSwatch(const QSize &Size)
{
    QImage image(Size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it is cleared before anything is drawn.
    image.fill(Qt::transparent);
    return image;
}

// The framed rectangle of the colour and hatch swatches.
QImage FramedSwatch(const QSize &Size, const QBrush &Brush)
{
    QImage image = NewSwatch(Size);
    // For a 16 x 16 image the rectangle is 11 x 11 at (0, 3). The one-pixel pen adds a column and
    // a row, so the frame covers columns 0 to 11 and rows 3 to 14. Up to 5 pixels a side the
    // rectangle is empty and the fill is skipped.
    const QRect rect(0, 3, image.width() - 5, image.height() - 5);
    QPainter p(&image);
    if (rect.width() > 0 && rect.height() > 0) p.fillRect(rect, Brush);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect);
    return image;
}

} // namespace

QImage MakeColorImage(quint32 Color, const QSize &Size)
{
    return FramedSwatch(Size, QBrush(ArgbToQColor(Color)));
}

QImage MakeHatchSwatch(quint32 BackColor, quint32 ForeColor, qint32 HatchStyle, const QSize &Size)
{
    // An unknown style yields no brush, so its swatch is an empty frame.
    return FramedSwatch(Size, MakeHatchBrush(HatchStyle, ForeColor, BackColor));
}

QImage MakeShapeElementImage(const TShapeElement_ &Element, quint32 BackColor, const QSize &Size)
{
    QImage image = NewSwatch(Size);
    image.fill(ArgbToQColor(BackColor));
    const double W = image.width();
    const double H = image.height();
    QPainter p(&image);
    // The icon is a fixed figure for each kind; the element's size, position and angles are not
    // used. The stored colours are taken directly, without their flags, so a given-colour scope
    // does not change them.
    const auto *border = dynamic_cast<const TBorderSolidLineDef_ *>(Element.Border.get());
    const auto *fill = dynamic_cast<const TFillSolidDef_ *>(Element.Fill.get());
    const QPen borderPen = border ? QPen(ArgbToQColor(border->Color), 1) : QPen(Qt::NoPen);
    const QBrush fillBrush = fill ? QBrush(ArgbToQColor(fill->Color)) : QBrush(Qt::NoBrush);
    // One pixel less each way, so that a one-pixel border on the right and bottom edges still
    // falls inside the image.
    const QRectF frame(0, 0, W - 1, H - 1);
    switch (Element.Kind) {
    case SHAPE_KIND_LINE: {
        const QPointF points[] = {{0, H}, {W / 3, H / 2}, {2 * W / 3, H / 2}, {W, 0}};
        p.setBrush(Qt::NoBrush);
        // The border colour is drawn 4 wide and the fill colour 2 wide over it, which leaves a
        // pixel of border on either side. With a fill but no border nothing is drawn, in keeping
        // with DrawElement.
        if (border && fill) {
            QPen wide = borderPen;
            wide.setWidthF(4);
            p.setPen(wide);
            p.drawPolyline(points, 4);
            p.setPen(QPen(ArgbToQColor(fill->Color), 2));
            p.drawPolyline(points, 4);
        } else if (border) {
            p.setPen(borderPen);
            p.drawPolyline(points, 4);
        }
        break;
    }
    case SHAPE_KIND_RECT:
        p.fillRect(frame, fillBrush);
        p.setPen(borderPen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
        break;
    case SHAPE_KIND_ELLIPSE:
        // Filled without a pen and outlined in a second step; the rectangle and picture cases also
        // draw the border last, so that it stays on top.
        p.setPen(Qt::NoPen);
        p.setBrush(fillBrush);
        p.drawEllipse(frame);
        p.setPen(borderPen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(frame);
        break;
    case SHAPE_KIND_PICTURE: {
        p.fillRect(frame, fillBrush);
        if (const auto *picture = dynamic_cast<const TShapePictureElement_ *>(&Element)) {
            const QImage pic = DecodePicture(IMAGE_KIND_NONE, picture->Data->Bytes());
            if (!pic.isNull()) p.drawImage(frame, pic);
        }
        p.setPen(borderPen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
        break;
    }
    case SHAPE_KIND_ARC:
        // An arc shows its border colour alone. QPainter::drawArc counts in sixteenths of a
        // degree, so 180 degrees are 2880.
        p.setPen(borderPen);
        p.setBrush(Qt::NoBrush);
        // From 180 degrees over 180 degrees, clockwise on screen: the upper half.
        p.drawArc(frame, -180 * 16, -180 * 16);
        break;
    default: break;
    }
    return image;
}

int AddColorImage(quint32 Color, TImageList &List)
{
    return List.Add(MakeColorImage(Color, List.Size()));
}

int AddHatchImage(quint32 BackColor, quint32 ForeColor, qint32 HatchStyle, TImageList &List)
{
    return List.Add(MakeHatchSwatch(BackColor, ForeColor, HatchStyle, List.Size()));
}

int AddShapeElementImage(const TShapeElement_ &Element, quint32 BackColor, TImageList &List, qint32 Index)
{
    const QImage image = MakeShapeElementImage(Element, BackColor, List.Size());
    if (Index < 0) return List.Add(image);
    List.Replace(Index, image);
    return Index;
}

void PaintColorButton(QAbstractButton *Button, quint32 Color)
{
    if (!Button) return;
    // At least one pixel, so a button smaller than 9 pixels still gets a valid image.
    const int W = std::max(1, Button->width() - 8);
    const int H = std::max(1, Button->height() - 8);
    // The glyph's transparent colour is the class library's colour value 1.
    const QRgb transparentKey = qRgb(1, 0, 0);
    QImage image(W, H, QImage::Format_ARGB32);
    image.fill(transparentKey);
    {
        QPainter p(&image);
        p.setPen(QPen(ColorToQColor(clSystemColor | 21), 1)); // the dark 3-D shadow
        p.setBrush(ColorToQColor(clSystemColor | 5)); // the window colour
        // For W = 20 the frame covers columns 1 to 18 and the colour below covers 2 to 17. Columns
        // 0 and 19 keep the key colour and become the transparent margin. The size checks skip the
        // parts that would have no room.
        if (W > 2 && H > 2) p.drawRect(QRect(1, 1, W - 3, H - 3));
        // Painted over the window colour, so a colour with an alpha below 255 shows blended with
        // it.
        if (W > 4 && H > 4) p.fillRect(QRect(2, 2, W - 4, H - 4), ArgbToQColor(Color));
    }
    const QImage glyph = TImageList::Masked(image, transparentKey);
    Button->setIcon(QIcon(QPixmap::fromImage(glyph)));
    Button->setIconSize(QSize(W, H));
    Button->setText(QString());
}

// ---------------------------------------------------------------------------------------------------------------
// Texts

void DrawTextLeft(QPainter &Canvas, const QRect &R, const QString &Text, const QString &Suffix)
{
    DrawTextAligned(Canvas, R, Text, Suffix, Qt::AlignLeft);
}

void DrawTextRight(QPainter &Canvas, const QRect &R, const QString &Text, const QString &Suffix)
{
    DrawTextAligned(Canvas, R, Text, Suffix, Qt::AlignRight);
}

void DrawTextShortened(QPainter &Canvas, const QRect &R, const QString &Text, const QString &Suffix)
{
    // Comes before the checks, so an empty text still clears the rectangle.
    Canvas.fillRect(R, Canvas.brush());
    if (R.width() <= 0 || Text.isEmpty()) return;
    const QFontMetrics metrics(Canvas.font());
    const QString first = FirstChar(Text);
    const int firstWidth = metrics.horizontalAdvance(first);
    // Not even one character fits: it is drawn cut off at R's right edge, and the suffix is left
    // out.
    if (firstWidth > R.width()) {
        DrawTextIn(Canvas, R, first, Qt::AlignLeft);
        return;
    }
    const int suffixWidth = metrics.horizontalAdvance(Suffix);
    // The character fits, but not beside the suffix. The suffix goes first because its box is
    // filled and would otherwise wipe the character: with R 20 wide, a character of 12 and a
    // suffix of 15, the box starts at 5.
    if (firstWidth + suffixWidth > R.width()) {
        DrawSuffix(Canvas, R, Suffix, suffixWidth);
        DrawTextIn(Canvas, R, first, Qt::AlignLeft);
        return;
    }
    // The longest leading part that leaves room for the suffix.
    qsizetype n = first.size();
    while (n < Text.size()) {
        qsizetype next = n + 1;
        // Steps over a surrogate pair as a whole, so the text is not cut in the middle of a
        // character.
        if (next < Text.size() && Text.at(n).isHighSurrogate() && Text.at(next).isLowSurrogate()) ++next;
        // Measures the whole leading part anew rather than adding up characters, as kerning and
        // shaping can make the sum differ. With R 100 wide and a suffix of 12, a part of 88 is
        // kept and one of 89 ends the search.
        if (metrics.horizontalAdvance(Text.left(next)) + suffixWidth > R.width()) break;
        n = next;
    }
    const QString part = Text.left(n);
    if (part.isEmpty()) return;
    DrawTextIn(Canvas, R, part, Qt::AlignLeft);
    // The suffix sits at the right end of R, not directly behind the text, so a gap may remain
    // between them.
    DrawSuffix(Canvas, R, Suffix, suffixWidth);
}
