/*
 * Paints segment samples and whole diagrams (pies, rings, bars, columns) with a QPainter. For a
 * diagram, the input values are first converted and marked usable or not, then turned into shares
 * or lengths, from which the box size and a drawing routine follow. The routine can run twice:
 * once to collect outlines for the shadow, then to paint the faces and note where labels belong.
 * Labels and the description are drawn last, over the finished faces. The pen and brush helpers
 * are shared by samples and diagrams, so a change to them shows in both.
 */
#include "outsidedraw/uMRKDGDraw.h"

#include "outside/uMRKDGDef.h"
#include "symbolmodel/uSymRender.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------------
// Segment fill and border

quint32 KDGColorToArgb(TColor color, quint8 alpha)
{
    // A Windows colour holds red in its lowest byte, Qt's ARGB value holds blue there, so the
    // bytes are put in reverse order: 0x0000FF with alpha 255 becomes 0xFFFF0000.
    return (quint32(alpha) << 24) | (quint32(GetRValue(color)) << 16) | (quint32(GetGValue(color)) << 8) |
           quint32(GetBValue(color));
}

// Alternating dash and gap lengths, which Qt measures in pen widths: style 2 with a pen 2 wide
// gives dashes of 18 and gaps of 6. Qt expects an even number of entries. A style not listed, such
// as 1, gets an empty pattern, which KDGSegmentPen leaves as a solid line.
std::vector<float> KDGDashPattern(qint32 lineStyle)
{
    switch (lineStyle) {
    case 2: return {9, 3};
    case 3: return {2, 2};
    case 4: return {5, 3, 2, 3};
    case 5: return {5, 2, 2, 2, 2, 2};
    case 6: return {18, 6};
    case 7: return {3, 3};
    case 8: return {9, 6, 3, 6};
    case 9: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}

QPen CreateKDGPen(TColor color, quint8 alpha, float width)
{
    QPen pen(QColor::fromRgba(KDGColorToArgb(color, alpha)));
    pen.setWidthF(width > 0 ? width : 0.0); // 0: a cosmetic one-pixel line
    pen.setJoinStyle(Qt::MiterJoin);
    // A square cap would lengthen each dash by one pen width and cut the gap of style 3 from 2
    // widths to 1.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Hatch numbers are 1-based here and 0-based for MakeHatchBrush, with 0 kept for a plain fill in
// the main colour. A number out of range gives no brush, so just the border remains.
QBrush KDGSegmentBrush(TColor mainColor, TColor secondColor, qint32 hatch)
{
    if (hatch == 0)
        return QBrush(QColor::fromRgba(KDGColorToArgb(mainColor, 255)));
    if (hatch >= 1 && hatch <= HATCH_STYLE_COUNT)
        return MakeHatchBrush(hatch - 1, KDGColorToArgb(mainColor, 255), KDGColorToArgb(secondColor, 255));
    return QBrush(Qt::NoBrush);
}

// Style 0 or below means no border at all, which differs from a line width of 0: that still draws
// a thin line.
QPen KDGSegmentPen(TColor lineColor, qint32 lineStyle, float lineWidth)
{
    if (lineStyle <= 0)
        return QPen(Qt::NoPen);
    QPen pen = CreateKDGPen(lineColor, 255, lineWidth);
    const std::vector<float> pattern = KDGDashPattern(lineStyle);
    if (!pattern.empty()) {
        QList<qreal> dashes;
        for (float v : pattern)
            dashes.append(v);
        pen.setDashPattern(dashes);
    }
    return pen;
}

void DrawKDGSegmentSample(QPainter &canvas, TColor mainColor, TColor secondColor, int x, int y, int width, int height,
                          qint32 lineWidth, qint32 lineStyle, TColor lineColor, qint32 hatch)
{
    if (width <= 0 || height <= 0)
        return;
    canvas.save();
    // Without antialiasing the edges fall on whole pixels, so small samples stay sharp; restore()
    // gives the caller's setting back.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    const QBrush brush = KDGSegmentBrush(mainColor, secondColor, hatch);
    if (brush.style() != Qt::NoBrush)
        canvas.fillRect(QRect(x, y, width, height), brush);
    if (lineStyle > 0) {
        canvas.setPen(KDGSegmentPen(lineColor, lineStyle, float(lineWidth)));
        canvas.setBrush(Qt::NoBrush);
        // The outline runs on the rectangle's outermost pixels, so that it stays inside the sample.
        canvas.drawRect(QRect(x, y, width - 1, height - 1));
    }
    canvas.restore();
}

void DrawKDGLineSample(QPainter &canvas, TColor color, qint32 lineStyle, qint32 lineWidth, int x1, int y1, int x2,
                       int y2)
{
    if (lineStyle <= 0)
        return;
    canvas.save();
    canvas.setPen(KDGSegmentPen(color, lineStyle, float(lineWidth)));
    canvas.drawLine(x1, y1, x2, y2);
    canvas.restore();
}

// ---------------------------------------------------------------------------------------------------------------
// Diagrams

namespace {

// Upper limit of the factor: a diagram or bar grows to at most ten times its base size, whatever
// the value.
constexpr double KDG_MAX_FACTOR = 10.0;
const double COS45 = std::sqrt(0.5);

// The factor s of the function for x; NaN for an unknown function.
double KDGFactor(const TMRKDGData &d, double x)
{
    // With Function 1, C1 0 and C2 0.5, x = 16 gives 0.5 * 4 = 2, twice the base size. A negative
    // x makes the square root and the logarithm NaN, while the cube root accepts it.
    double s;
    switch (d.Function) {
    case 0: s = d.C1 + d.C2 * x; break;
    case 1: s = d.C1 + d.C2 * std::sqrt(x); break;
    case 2: s = d.C1 + d.C2 * std::cbrt(x); break;
    case 3: s = d.C1 + d.C2 * std::log10(x); break;
    case 4: s = d.C1 * std::pow(x, d.C2); break;
    default: return std::nan("");
    }
    if (std::isnan(s))
        return s;
    // This also turns positive infinity into the limit; negative infinity stays and is refused by
    // UsableFactor.
    return std::min(s, KDG_MAX_FACTOR);
}

// Zero, negative, infinite and NaN factors give nothing that can be drawn. For bars and stacked
// pieces this drops one segment, for the other types the whole diagram.
bool UsableFactor(double s) { return std::isfinite(s) && s > 0; }

// The segment values after the values kind: usable[i] false leaves segment i out.
struct TKDGValues {
    std::vector<double> Raw;  // null as 0
    std::vector<double> W;    // after the values kind
    std::vector<bool> Usable; // finite
    bool Valid = true;        // false: no diagram at all
};

// Works in three passes: copy the raw values, take their sum and maximum, then convert each one. A
// value list shorter than the segment list counts as 0 for the rest, and surplus values are
// ignored. The results keep the segment positions, so index i means the same segment in all three
// lists.
TKDGValues PrepareValues(const TMRKDGData &d, const std::vector<TKDGValue> &values)
{
    TKDGValues r;
    const size_t n = size_t(d.Segments.size());
    r.Raw.resize(n, 0.0);
    r.W.resize(n, 0.0);
    r.Usable.resize(n, false);
    for (size_t i = 0; i < n; ++i) {
        r.Raw[i] = (i < values.size() && values[i].has_value()) ? *values[i] : 0.0;
        r.Usable[i] = std::isfinite(r.Raw[i]);
    }
    // Sum and maximum must be complete before the conversion starts, because kinds 2 and 3 divide
    // by them.
    double sum = 0, largest = -HUGE_VAL, running = 0;
    for (size_t i = 0; i < n; ++i)
        if (r.Usable[i]) {
            sum += r.Raw[i];
            largest = std::max(largest, r.Raw[i]);
        }
    for (size_t i = 0; i < n; ++i) {
        if (!r.Usable[i])
            continue;
        const double v = r.Raw[i];
        double w;
        // Values 2, 3 and 5 become 0.2, 0.3, 0.5 with kind 2; 0.4, 0.6, 1 with kind 3; and the
        // running totals 2, 5, 10 with kind 4.
        switch (d.ValuesKind) {
        case 0: w = std::max(v, 0.0); break;
        case 1: w = std::fabs(v); break;
        case 2: w = v / sum; break;
        case 3: w = v / largest; break;
        case 4: w = (running += v); break;
        case 5:
            // A zero divisor would spoil all values alike, so the diagram as a whole is given up.
            if (d.C2 == 0) {
                r.Valid = false;
                return r;
            }
            w = v / d.C2;
            break;
        // Adding 1 maps 0 to 0 and 9 to 1. A value of -1 or less has no finite logarithm and is
        // left out below.
        case 6: w = std::log10(1 + v); break;
        default: r.Valid = false; return r;
        }
        r.W[i] = w;
        // Tested again after the conversion, since a division by a zero sum or maximum gives
        // infinity or NaN even for finite input.
        r.Usable[i] = std::isfinite(w);
    }
    return r;
}

// D of the diameter kind; NaN when it cannot be taken.
double DiameterOf(const TMRKDGData &d, const TKDGValues &v, TKDGValue diameterValue)
{
    double sum = 0, largest = -HUGE_VAL;
    int count = 0;
    for (size_t i = 0; i < v.W.size(); ++i)
        if (v.Usable[i]) {
            sum += v.W[i];
            largest = std::max(largest, v.W[i]);
            ++count;
        }
    // Works on the converted values: 2, 3 and 5 give 10 for kind 1, 5 for kind 2, about 3.33 for
    // kind 3 and 2 for kind 4. Kind 5 takes the separate value, with null as 0. Kind 0 is not
    // handled here, as DrawKDGDiagram then keeps the factor 1 and does not call this.
    switch (d.DiameterKind) {
    case 1: return count ? sum : std::nan("");
    case 2: return count ? largest : std::nan("");
    case 3: return count ? sum / count : std::nan("");
    case 4: return (!v.W.empty() && v.Usable[0]) ? v.W[0] : std::nan("");
    case 5: return diameterValue.value_or(0.0);
    default: return std::nan("");
    }
}

struct TKDGPart {
    // Position in the segment list; it has to be carried along because segments left out shift the
    // positions of the parts.
    int Index;
    double Share; // of the pie or column
};

QColor MainColorOf(const TMRKDGSegment &s) { return QColor::fromRgba(KDGColorToArgb(s.MainColor, 255)); }

// Holds the measures in pixels and the primitives for one diagram. It keeps references to the
// painter and the data, so both must outlive it. With the silhouette flag set, Block and Pie add
// outlines to a list and paint nothing.
class TKDGPainter {
public:
    TKDGPainter(QPainter &p, const TMRKDGData &d, double ppm) : P(p), D(d), Ppm(ppm)
    {
        // Size and Depth are in tenths of a millimetre: a Size of 300 at 4 pixels per millimetre
        // gives 120 pixels.
        SizePx = d.Size / 10.0 * ppm;
        DepthPx = std::max(0.0, d.Depth / 10.0 * ppm);
        // Line widths are meant as pixels at 96 per inch. At 300 per inch the scale is 3.125, so a
        // line keeps its thickness relative to the diagram.
        LineScale = ppm / (96.0 / 25.4);
    }

    QPainter &P;
    const TMRKDGData &D;
    double Ppm, SizePx, DepthPx, LineScale;
    // Pieces of the diagram's outline for the shadow, relative to the box origin.
    std::vector<QPainterPath> Silhouette;
    struct TLabel {
        int Index;
        QPointF Point;
        // Points away from the diagram in screen coordinates, so a negative y means up. DrawLabel
        // uses it to choose the side of the text.
        QPointF Direction;
    };
    // Collected while the faces are painted and drawn afterwards; text drawn at once could be
    // covered by the next piece.
    std::vector<TLabel> Labels;

    QPen PenOf(const TMRKDGSegment &s) const { return KDGSegmentPen(s.LineColor, s.LineStyle, float(s.LineWidth * LineScale)); }

    void Face(const QPainterPath &path, const TMRKDGSegment &s, const QBrush &brush)
    {
        P.setPen(PenOf(s));
        P.setBrush(brush);
        P.drawPath(path);
    }
    void Front(const QPainterPath &path, const TMRKDGSegment &s) { Face(path, s, KDGSegmentBrush(s.MainColor, s.SecondColor, s.Hatch)); }
    // Side faces take the main colour in a lighter or darker shade and no hatch, which sets them
    // off from the front.
    void Side(const QPainterPath &path, const TMRKDGSegment &s, bool light)
    {
        const QColor c = MainColorOf(s);
        Face(path, s, QBrush(light ? c.lighter(125) : c.darker(140)));
    }

    // A block: its front rectangle and, with depth, its top and right faces (up and right at 45 degrees).
    void Block(const QRectF &front, const TMRKDGSegment &s, double dd, bool top, bool right, bool silhouette)
    {
        QPainterPath f;
        f.addRect(front);
        QPainterPath topFace, rightFace;
        if (dd > 0) {
            // The same amount right and up gives the 45 degree slant. The caller passes the depth
            // times cos 45, so a depth of 10 shifts by about 7.07 each way and the slanted edge is
            // 10 long.
            const QPointF o(dd, -dd);
            topFace.addPolygon(QPolygonF({front.topLeft(), front.topLeft() + o, front.topRight() + o, front.topRight()}));
            topFace.closeSubpath();
            rightFace.addPolygon(
                QPolygonF({front.topRight(), front.topRight() + o, front.bottomRight() + o, front.bottomRight()}));
            rightFace.closeSubpath();
        }
        // The shadow needs the full outline, so the top and right flags, which suppress hidden
        // faces, are not consulted here.
        if (silhouette) {
            Silhouette.push_back(f);
            if (dd > 0) {
                Silhouette.push_back(topFace);
                Silhouette.push_back(rightFace);
            }
            return;
        }
        Front(f, s);
        if (dd > 0 && top)
            Side(topFace, s, true);
        if (dd > 0 && right)
            Side(rightFace, s, false);
    }

    // Sectors: start in degrees counter-clockwise from 3 o'clock, turning clockwise by each share.
    double StartAngle() const
    {
        // A positive side angle turns the start clockwise: 30 moves it from 90 (12 o'clock) to 60
        // degrees. A value that is not finite counts as 0.
        const double side = std::isfinite(D.SideAngle) ? D.SideAngle : 0.0;
        return (D.Horizontal ? 0.0 : 90.0) - side;
    }

    static QPointF EllipsePoint(const QRectF &r, double deg)
    {
        // Screen y grows downwards, hence the minus: in a box 100 wide and 50 high with its centre
        // at (50, 50), 90 degrees gives (50, 25).
        const double a = qDegreesToRadians(deg);
        return QPointF(r.center().x() + r.width() / 2 * std::cos(a), r.center().y() - r.height() / 2 * std::sin(a));
    }

    // Paints the rim before the top faces, so that the sectors' own outlines lie over the upper
    // edge of the rim. The parts must be in drawing order, as each one starts where the previous
    // one ended.
    void Pie(const QRectF &r, const std::vector<TKDGPart> &parts, const QRectF *hole, double depth, bool silhouette)
    {
        if (silhouette) {
            QPainterPath e;
            e.addEllipse(r);
            Silhouette.push_back(e);
            if (depth > 0) {
                // The two ellipses and the band between their widest points together cover the
                // outline of the thick pie.
                QPainterPath lower, band;
                lower.addEllipse(r.translated(0, depth));
                band.addRect(QRectF(r.left(), r.center().y(), r.width(), depth));
                Silhouette.push_back(lower);
                Silhouette.push_back(band);
            }
            return;
        }
        // The side of a pie in 3D: the parts of each sector's rim in the lower half, extruded downwards.
        if (depth > 0) {
            double a = StartAngle();
            for (const TKDGPart &part : parts) {
                const double sweep = part.Share * 360.0;
                const double lo = a - sweep, hi = a;
                a -= sweep;
                // The front half of the rim is 180 to 360 degrees, but sector angles run below 0,
                // so the range is tried shifted by whole turns. A half pie from 90 to -90 meets
                // -180 to 0 at k = -1, leaving -90 to 0 visible. A large sector can meet the front
                // half twice and then gives two pieces.
                for (int k = -3; k <= 2; ++k) {
                    const double from = std::max(lo, 180.0 + 360.0 * k), to = std::min(hi, 360.0 + 360.0 * k);
                    if (to <= from)
                        continue;
                    QPolygonF poly;
                    // Steps of at most 4 degrees keep the curve smooth: 90 degrees take 23 steps.
                    const int steps = std::max(2, int(std::ceil((to - from) / 4.0)));
                    for (int i = 0; i <= steps; ++i)
                        poly << EllipsePoint(r, from + (to - from) * i / steps);
                    // The lower edge is followed backwards, so the polygon goes round the strip
                    // and does not cross itself.
                    for (int i = steps; i >= 0; --i)
                        poly << EllipsePoint(r, from + (to - from) * i / steps) + QPointF(0, depth);
                    QPainterPath path;
                    path.addPolygon(poly);
                    path.closeSubpath();
                    Side(path, D.Segments[part.Index], false);
                }
            }
        }
        double a = StartAngle();
        for (const TKDGPart &part : parts) {
            const double sweep = part.Share * 360.0;
            QPainterPath path;
            if (hole) {
                // The outer arc runs clockwise and the inner one back the other way; arcTo joins
                // them with a straight line and closeSubpath adds the second.
                path.arcMoveTo(r, a);
                path.arcTo(r, a, -sweep);
                path.arcTo(*hole, a - sweep, sweep);
            } else {
                path.moveTo(r.center());
                path.arcTo(r, a, -sweep);
            }
            path.closeSubpath();
            Front(path, D.Segments[part.Index]);
            // The label sits 2 pixels outside the middle of the arc. A quarter starting at 90
            // degrees has its middle at 45, so the direction is about (0.71, -0.71), up and to the
            // right.
            const double mid = a - sweep / 2;
            const QPointF dir(std::cos(qDegreesToRadians(mid)), -std::sin(qDegreesToRadians(mid)));
            Labels.push_back({part.Index, EllipsePoint(r, mid) + dir * 2.0, dir});
            a -= sweep;
        }
    }
};

// Shares of the positive usable values; empty when they sum to 0.
std::vector<TKDGPart> SharesOf(const TKDGValues &v)
{
    // Converted values 1, -2 and 3 give two parts: index 0 with 0.25 and index 2 with 0.75. Finite
    // values can still add up to infinity, which would make the shares 0, so that total is refused
    // too.
    double total = 0;
    for (size_t i = 0; i < v.W.size(); ++i)
        if (v.Usable[i] && v.W[i] > 0)
            total += v.W[i];
    std::vector<TKDGPart> parts;
    if (!(total > 0) || !std::isfinite(total))
        return parts;
    for (size_t i = 0; i < v.W.size(); ++i)
        if (v.Usable[i] && v.W[i] > 0)
            parts.push_back({int(i), v.W[i] / total});
    return parts;
}

QFont FontOf(const TMRKDGFont &f, double ppm)
{
    QFont font(f.Name);
    // A font size far beyond any page is held, so that a stored nonsense size cannot stall the text engine.
    const double pixels = std::clamp(f.Size * ppm * 25.4 / 72.0, 1.0, 2000.0);
    // Points are turned into pixels by way of the inch: 12 points at 4 pixels per millimetre are
    // 16.93, rounded to 17. The lower limit of 1 matters because Qt accepts no pixel size of 0.
    font.setPixelSize(int(std::lround(pixels)));
    // The style is a set of bits: 5 means bold and underlined.
    font.setBold(f.Style & 1);
    font.setItalic(f.Style & 2);
    font.setUnderline(f.Style & 4);
    font.setStrikeOut(f.Style & 8);
    return font;
}

// Draws text beside point, on the side the direction points to.
void DrawLabel(QPainter &p, const QPointF &point, const QPointF &dir, const QString &text)
{
    const QFontMetricsF fm(p.font());
    const QSizeF size(fm.horizontalAdvance(text), fm.height());
    // Starts centred on the point, then moves along an axis where the direction exceeds 0.3. For
    // (1, 0) the text begins at the point and stays centred in height; for (0.71, -0.71) its lower
    // left corner lies on the point.
    double x = point.x() - size.width() / 2, y = point.y() - size.height() / 2;
    if (dir.x() > 0.3)
        x = point.x();
    else if (dir.x() < -0.3)
        x = point.x() - size.width();
    if (dir.y() > 0.3)
        y = point.y();
    else if (dir.y() < -0.3)
        y = point.y() - size.height();
    p.drawText(QRectF(QPointF(x, y), size), Qt::AlignCenter | Qt::TextDontClip, text);
}

} // namespace

// Returns the rectangle of the diagram's body, or an empty one when nothing can be drawn. Shadow,
// labels and description may reach beyond that rectangle. All refusals come before painter.save(),
// so a refused call leaves the painter's state as it was.
QRectF DrawKDGDiagram(QPainter &painter, const TMRKDGData &data, const QPointF &anchor,
                      const std::vector<TKDGValue> &values, TKDGValue diameterValue, const QString &description,
                      double pixelsPerMm)
{
    // Written as a negated comparison so that a NaN scale is refused as well.
    if (data.Segments.isEmpty() || !(pixelsPerMm > 0) || !std::isfinite(pixelsPerMm) || data.Size <= 0 ||
        !std::isfinite(anchor.x()) || !std::isfinite(anchor.y()))
        return {};
    const TKDGValues v = PrepareValues(data, values);
    if (!v.Valid)
        return {};
    TKDGPainter k(painter, data, pixelsPerMm);
    const bool horizontal = data.Horizontal != 0;
    const double dd = k.DepthPx * COS45;
    const int n = int(data.Segments.size());

    // The factor of D for the round and column types.
    double s = 1.0;
    // These types scale as a whole by one factor. Bars and stacked columns apply the function to
    // each segment's value instead, further down.
    if (data.Type == KDG_TYPE_PIE || data.Type == KDG_TYPE_PIE3D || data.Type == KDG_TYPE_RING ||
        data.Type == KDG_TYPE_COLUMN3D) {
        if (data.DiameterKind != 0)
            s = KDGFactor(data, DiameterOf(data, v, diameterValue));
        if (!UsableFactor(s))
            return {};
    }

    // The diagram's box and a drawing routine relative to its origin.
    QSizeF box;
    // The routines capture the lists by value, because the lists end with their case block while
    // the routine runs later. The painter object is captured by reference and lives until the
    // function returns.
    std::function<void(const QPointF &, bool)> draw;
    switch (data.Type) {
    case KDG_TYPE_PIE:
    case KDG_TYPE_RING:
    case KDG_TYPE_PIE3D: {
        const std::vector<TKDGPart> parts = SharesOf(v);
        if (parts.empty())
            return {};
        const double diameter = k.SizePx * s;
        const bool is3D = data.Type == KDG_TYPE_PIE3D;
        // A 3D pie is drawn as an ellipse half as high as it is wide, with the rim added below:
        // diameter 120 and depth 10 need a box of 120 by 70.
        const double height = is3D ? diameter / 2 : diameter;
        const double depth = is3D ? k.DepthPx : 0.0;
        box = QSizeF(diameter, height + depth);
        draw = [&k, parts, diameter, height, depth, ring = data.Type == KDG_TYPE_RING](const QPointF &o, bool sil) {
            const QRectF r(o, QSizeF(diameter, height));
            // The hole has half the ring's width and height around the same centre.
            const QRectF hole(r.center() - QPointF(diameter / 4, height / 4), QSizeF(diameter / 2, height / 2));
            k.Pie(r, parts, ring ? &hole : nullptr, depth, sil);
        };
        break;
    }
    case KDG_TYPE_BARS:
    case KDG_TYPE_BARS3D: {
        std::vector<std::pair<int, double>> bars; // index, length
        double longest = 0;
        for (int i = 0; i < n; ++i) {
            if (!v.Usable[i])
                continue;
            const double f = KDGFactor(data, v.W[i]);
            if (!UsableFactor(f))
                continue;
            bars.push_back({i, k.SizePx * f});
            longest = std::max(longest, k.SizePx * f);
        }
        if (bars.empty())
            return {};
        // Divided by all segments, including those left out, so a missing bar leaves a gap and the
        // others keep their places: 120 pixels and 4 segments give 30 each.
        const double across = k.SizePx / n;
        const double depth = data.Type == KDG_TYPE_BARS3D ? dd : 0.0;
        box = horizontal ? QSizeF(longest + depth, k.SizePx + depth) : QSizeF(k.SizePx + depth, longest + depth);
        draw = [&k, bars, across, longest, depth, horizontal](const QPointF &o, bool sil) {
            // Lower bars first when they lie one above the other, so that the upper ones cover their tops.
            auto one = [&](const std::pair<int, double> &b) {
                // Upright bars share one foot line at depth + longest. With depth 7 and longest
                // 100, a bar of 40 runs from 67 to 107 below the origin.
                const QRectF front = horizontal
                                         ? QRectF(o.x(), o.y() + depth + b.first * across, b.second, across)
                                         : QRectF(o.x() + b.first * across, o.y() + depth + longest - b.second,
                                                  across, b.second);
                k.Block(front, k.D.Segments[b.first], depth, true, true, sil);
                const QPointF end = horizontal ? QPointF(front.right() + depth + 2, front.center().y())
                                               : QPointF(front.center().x(), front.top() - depth - 2);
                if (!sil)
                    k.Labels.push_back({b.first, end, horizontal ? QPointF(1, 0) : QPointF(0, -1)});
            };
            if (horizontal)
                std::for_each(bars.rbegin(), bars.rend(), one);
            else
                std::for_each(bars.begin(), bars.end(), one);
        };
        break;
    }
    case KDG_TYPE_COLUMN3D:
    case KDG_TYPE_STACKED: {
        std::vector<std::pair<int, double>> pieces; // index, length
        double total = 0;
        if (data.Type == KDG_TYPE_COLUMN3D) {
            // The factor sets the full length and the shares divide it: 100 pixels with values 1
            // and 3 give 25 and 75. In the stacked type each piece has its own length, so the
            // total grows with the values.
            const double length = k.SizePx * s;
            for (const TKDGPart &part : SharesOf(v))
                pieces.push_back({part.Index, length * part.Share});
        } else {
            for (int i = 0; i < n; ++i) {
                if (!v.Usable[i])
                    continue;
                const double f = KDGFactor(data, v.W[i]);
                if (UsableFactor(f))
                    pieces.push_back({i, k.SizePx * f});
            }
        }
        for (const auto &p : pieces)
            total += p.second;
        if (pieces.empty() || !(total > 0))
            return {};
        const double width = k.SizePx / 2; // the column's cross-section
        box = horizontal ? QSizeF(total + dd, width + dd) : QSizeF(width + dd, total + dd);
        draw = [&k, pieces, width, total, dd, horizontal](const QPointF &o, bool sil) {
            // Pieces follow each other in segment order. An upright column grows upwards, so its
            // offset is taken from the total: with lengths 25 and 75 the first front starts 75
            // below the top of the front area.
            double at = 0; // from the column's foot (bottom, or left when horizontal)
            for (size_t i = 0; i < pieces.size(); ++i) {
                const auto &p = pieces[i];
                const bool last = i + 1 == pieces.size();
                const QRectF front = horizontal ? QRectF(o.x() + at, o.y() + dd, p.second, width)
                                                : QRectF(o.x(), o.y() + dd + total - at - p.second, width, p.second);
                // Vertically only the topmost piece shows its top; horizontally only the rightmost its right side.
                k.Block(front, k.D.Segments[p.first], dd, horizontal || last, !horizontal || last, sil);
                if (!sil)
                    k.Labels.push_back({p.first,
                                        horizontal ? QPointF(front.center().x(), front.bottom() + 2)
                                                   : QPointF(front.right() + dd + 2, front.center().y()),
                                        horizontal ? QPointF(0, 1) : QPointF(1, 0)});
                at += p.second;
            }
        };
        break;
    }
    default:
        return {};
    }

    // The nine positions form a grid: the remainder by 3 is the column, the quotient the row.
    // Alignment 5 puts the anchor at the middle of the right edge; a value out of range counts as
    // 4, the centre.
    const qint32 alignment = (data.Alignment >= 0 && data.Alignment <= 8) ? data.Alignment : 4;
    const QPointF origin(anchor.x() - (alignment % 3) * box.width() / 2, anchor.y() - (alignment / 3) * box.height() / 2);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The range test relies on the numeric order of the type constants, so a new type must be
    // placed with that in mind.
    if (data.Shadow && data.Type >= KDG_TYPE_PIE3D && data.Type <= KDG_TYPE_STACKED && k.DepthPx > 0) {
        // Gathers outlines moved right and down by half the depth. They are then filled without a
        // border in one opaque grey, so overlapping pieces merge into a single shadow.
        draw(origin + QPointF(k.DepthPx / 2, k.DepthPx / 2), true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(128, 128, 128));
        for (const QPainterPath &piece : k.Silhouette)
            painter.drawPath(piece);
    }
    draw(origin, false);

    if (data.SegmentDescriptionsShown) {
        // Labels show the raw values, not the converted ones, so the percentages need a sum of
        // their own: 2 out of 2, 3 and 5 reads 20.0 % with one decimal place.
        double sum = 0;
        for (int i = 0; i < n; ++i)
            if (v.Usable[i])
                sum += v.Raw[i];
        const int places = std::clamp(data.DecimalPlaces, 0, 9);
        painter.setFont(FontOf(data.SegmentFont, pixelsPerMm));
        painter.setPen(QColor::fromRgba(KDGColorToArgb(data.SegmentFont.Color, 255)));
        for (const auto &label : k.Labels) {
            const double raw = v.Raw[label.Index];
            QString text;
            if (data.RelativeValues) {
                // No percentage exists for a zero sum, so the label is dropped.
                if (sum == 0)
                    continue;
                text = QString::number(raw / sum * 100.0, 'f', places) + QStringLiteral(" %");
            } else
                text = QString::number(raw, 'f', places);
            DrawLabel(painter, label.Point, label.Direction, text);
        }
    }
    const QRectF boxRect(origin, box);
    if (data.DescriptionShown && !description.isEmpty()) {
        painter.setFont(FontOf(data.DescriptionFont, pixelsPerMm));
        painter.setPen(QColor::fromRgba(KDGColorToArgb(data.DescriptionFont.Color, 255)));
        const QFontMetricsF fm(painter.font());
        const double w = fm.horizontalAdvance(description);
        // Below the segment descriptions that may hang under the diagram.
        const double below = data.SegmentDescriptionsShown ? QFontMetricsF(FontOf(data.SegmentFont, pixelsPerMm)).height() : 0.0;
        painter.drawText(QRectF(boxRect.center().x() - w / 2, boxRect.bottom() + 1 + below, w, fm.height()),
                         Qt::AlignCenter | Qt::TextDontClip, description);
    }
    painter.restore();
    return boxRect;
}

// ---------------------------------------------------------------------------------------------------------------

HRESULT TMRKDGDraw::paintSegment(QPainter *painter, IMRKDGDef *def, qint32 index, const QRect &rect)
{
    if (!painter || !def || index < 0 || index >= def->segmentCount())
        return S_FALSE;
    const TMRKDGData d = def->data();
    // Checked again against the copy that is indexed below, as the count came from a separate
    // call.
    if (index >= d.Segments.size())
        return S_FALSE;
    const TMRKDGSegment &s = d.Segments[index];
    DrawKDGSegmentSample(*painter, s.MainColor, s.SecondColor, rect.x(), rect.y(), rect.width(), rect.height(),
                         s.LineWidth, s.LineStyle, s.LineColor, s.Hatch);
    return S_OK;
}

// Ties both program identifiers to factories that make a new object per call; it has to run before
// either class is requested by its identifier.
void RegisterMRKDGServers()
{
    RegisterComClass(PROGID_MRKDGDEF, [] { return ComPtr<IUnknown>(static_cast<IMRKDGDef *>(new TMRKDGDef)); });
    RegisterComClass(PROGID_MRKDGDRAW, [] { return ComPtr<IUnknown>(static_cast<IMRKDGDraw *>(new TMRKDGDraw)); });
}
