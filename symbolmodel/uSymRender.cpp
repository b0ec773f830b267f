// Units, colours, hatches, pictures, pens, brushes and the parallel lines of the hatched area layers.
#include "symbolmodel/uSymRender.h"
#include "platform/uPlatformLog.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPathStroker>
#include <QScreen>
#include <cmath>
#include <limits>

namespace {

// Drawing sizes beyond these are not passed to the painter: values read from a damaged or hostile file must not
// make a preview take minutes or memory without end.
constexpr double MaxPenWidth = 32768.0;
// UsablePattern compares the line length divided by the pattern length with this. A line beyond it
// is still drawn, but solid.
constexpr double MaxDashRepetitions = 10000.0;
// Counts pairs of compound values. With more pairs than this, Stripes returns nothing and the pen
// is drawn at its full width.
constexpr qsizetype MaxStripes = 1000;
// Caps the lines that one call of ParallelLines collects; lines past the cap are dropped.
constexpr int MaxParallelLines = 100000;

// ---------------------------------------------------------------------------------------------------------------
// Hatch patterns: one byte per row, the leftmost pixel in the highest bit.

// The ordered-dither thresholds of the percentage styles.
const quint8 Dither[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

// Pixels of 64 set by the percentage styles 6 (5 %) to 17 (90 %).
const int PercentPixels[12] = {3, 6, 13, 16, 19, 26, 32, 38, 45, 48, 51, 58};

// Styles drawn from a list of rows rather than a rule.
struct TRowPattern {
    // Used as the row index into THatchTable::Rows, so it has to stay below HATCH_STYLE_COUNT.
    qint32 Style;
    quint8 Rows[8];
};
const TRowPattern RowPatterns[] = {
    {34, {0x80, 0x04, 0x20, 0x01, 0x10, 0x02, 0x40, 0x08}}, // small confetti
    {35, {0xC0, 0xC6, 0x06, 0x30, 0x31, 0x81, 0x0C, 0x0C}}, // large confetti
    {40, {0x88, 0x54, 0x22, 0x45, 0x88, 0x14, 0x22, 0x51}}, // weave
    {42, {0x00, 0x20, 0x10, 0x20, 0x00, 0x02, 0x01, 0x02}}, // divot
    {45, {0x03, 0x84, 0x48, 0x30, 0x0C, 0x02, 0x01, 0x01}}, // shingle
    {46, {0xFF, 0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99}}, // trellis
    {47, {0x77, 0x89, 0x8F, 0x8F, 0x77, 0x98, 0xF8, 0xF8}}, // sphere
};

// The remainder brought into 0 to N - 1. In C++ the % operator keeps the sign of the left operand,
// and x - y goes negative: -3 % 8 is -3, while Mod(-3, 8) gives 5, so diagonals continue across
// the tile edge.
int Mod(int Value, int N)
{
    return ((Value % N) + N) % N;
}

// Decides one pixel of the 8 by 8 tile. x and y must lie in 0 to 7, because they index Wave and
// Dither directly. The styles held in RowPatterns have no rule here and come out as false;
// THatchTable fills them in afterwards.
bool HatchPixel(qint32 Style, int x, int y)
{
    // The row of the set pixel for each column x.
    static const int Wave[8] = {2, 1, 1, 2, 3, 4, 4, 3};
    switch (Style) {
    case 0: return y == 0; // horizontal
    case 1: return x == 0; // vertical
    case 2: return x == y; // forward diagonal (down to the right)
    case 3: return x + y == 7; // backward diagonal (up to the right)
    case 4: return x == 0 || y == 0; // cross
    case 5: return x == y || x + y == 7; // diagonal cross
    case 18: return Mod(x - y, 4) == 0; // light downward diagonal
    case 19: return Mod(x + y, 4) == 3; // light upward diagonal
    case 20: return Mod(x - y, 4) < 2; // dark downward diagonal
    case 21: return Mod(x + y, 4) >= 2; // dark upward diagonal
    case 22: return Mod(x - y, 8) < 3; // wide downward diagonal
    case 23: return Mod(x + y, 8) >= 5; // wide upward diagonal
    case 24: return x % 4 == 0; // light vertical
    case 25: return y % 4 == 0; // light horizontal
    case 26: return x % 2 == 0; // narrow vertical
    case 27: return y % 2 == 0; // narrow horizontal
    case 28: return x % 4 < 2; // dark vertical
    case 29: return y % 4 < 2; // dark horizontal
    case 30: return y < 4 && Mod(x - y, 4) == 0; // dashed downward diagonal
    case 31: return y < 4 && Mod(x + y, 4) == 3; // dashed upward diagonal
    case 32: return (y == 0 && x < 4) || (y == 4 && x >= 4); // dashed horizontal
    case 33: return (x == 0 && y < 4) || (x == 4 && y >= 4); // dashed vertical
    // The column term runs 0, 1, 2, 3, 3, 2, 1, 0 and the row repeats every 4, so column 2 is set
    // in rows 2 and 6.
    case 36: return Mod(y, 4) == std::min(x, 7 - x) % 4; // zigzag
    case 37: return y == Wave[x]; // wave
    case 38: return Mod(x + y, 8) == 7 || (x == y && x >= 4); // diagonal brick
    case 39: return y == 0 || y == 4 || (y < 4 && x == 0) || (y > 4 && x == 4); // horizontal brick
    case 41: return (y < 4 && (x + y) % 2 == 0) || (y >= 4 && x < 4); // plaid
    case 43: return (y == 0 && x % 2 == 0) || (x == 0 && y % 2 == 0); // dotted grid
    case 44: return (Mod(x - y, 8) == 0 || Mod(x + y, 8) == 0) && x % 2 == 0; // dotted diamond
    case 48: return x % 4 == 0 || y % 4 == 0; // small grid
    case 49: return ((x / 2) + (y / 2)) % 2 == 0; // small checker board
    case 50: return ((x / 4) + (y / 4)) % 2 == 0; // large checker board
    case 51: return Mod(x - y, 8) == 4 || Mod(x + y, 8) == 3; // outlined diamond
    // Centred on pixel (3, 3): row 0 has one pixel at x = 3, row 3 has the seven from x = 0 to 6.
    // Row 7 and column 7 stay empty, so that neighbouring tiles do not merge.
    case 52: return x < 7 && y < 7 && std::abs(x - 3) + std::abs(y - 3) <= 3; // solid diamond
    default: break;
    }
    // The thresholds hold each value from 0 to 63 once, so comparing with N sets exactly N pixels.
    // Style 6 takes PercentPixels[0] = 3 and sets the pixels with thresholds 0, 1 and 2; a denser
    // style keeps the pixels of the sparser ones.
    if (Style >= 6 && Style <= 17) return Dither[y][x] < PercentPixels[Style - 6];
    return false;
}

// The rows of all styles, worked out once in the constructor so that making a hatch image is a
// mere lookup.
struct THatchTable {
    quint8 Rows[HATCH_STYLE_COUNT][8] = {};
    THatchTable()
    {
        for (qint32 style = 0; style < HATCH_STYLE_COUNT; ++style)
            for (int y = 0; y < 8; ++y) {
                quint8 row = 0;
                // Column x goes to bit 7 - x. Style 1 sets x = 0 alone, so each of its rows
                // becomes 0x80.
                for (int x = 0; x < 8; ++x)
                    if (HatchPixel(style, x, y)) row |= quint8(0x80 >> x);
                Rows[style][y] = row;
            }
        // Has to follow the loop above, which writes empty rows for these styles because
        // HatchPixel has no rule for them.
        for (const TRowPattern &p : RowPatterns)
            std::copy(std::begin(p.Rows), std::end(p.Rows), Rows[p.Style]);
    }
};

const THatchTable &HatchTable()
{
    // Built on the first call. The language runs this initialisation once even when several
    // threads arrive together, and the table is const afterwards.
    static const THatchTable table;
    return table;
}

// ---------------------------------------------------------------------------------------------------------------
// Pens

// Cap shapes: 0 none (flat), 1 square, 2 round, 3 triangle.
int CapShape(qint32 Cap)
{
    switch (Cap) {
    case 1:
    case 17: return 1;
    case 2:
    case 18: return 2;
    case 3:
    case 19:
    case 20: return 3;
    default: return 0;
    }
}

// Qt has no triangle cap, so shape 3 becomes flat here. For the ends of a line PenOutline adds the
// triangle itself with CapPolygon; on single dashes it stays flat.
Qt::PenCapStyle QtCap(int Shape)
{
    switch (Shape) {
    case 1: return Qt::SquareCap;
    case 2: return Qt::RoundCap;
    default: return Qt::FlatCap;
    }
}

Qt::PenJoinStyle QtJoin(qint32 Join)
{
    switch (Join) {
    case 1: return Qt::BevelJoin;
    case 2: return Qt::RoundJoin;
    case 3: return Qt::MiterJoin; // clipped at the limit
    // Reached by any value other than 1 to 3, not just by 0.
    default: return Qt::SvgMiterJoin; // bevelled beyond the limit
    }
}

constexpr double MiterLimit = 10.0;

// The unit of the dash pattern: the pen width, one pixel for thinner pens.
double DashUnit(const TSymPen &Pen)
{
    // Must match ConvertDash, which divides by the width only when it is above 1. A 12 pixel dash
    // on a pen 4 wide is stored as 3, and 3 * 4 gives the 12 pixels back; on a pen 0.5 wide it is
    // stored as 12 and the unit is 1.
    return Pen.Width > 1.0 ? Pen.Width : 1.0;
}

// The pattern, or none when it would repeat more often than the drawing can take along Length pixels.
QList<double> UsablePattern(const TSymPen &Pen, double Length)
{
    QList<double> pattern = Pen.DashPattern();
    if (pattern.isEmpty()) return pattern;
    double total = 0;
    for (double v : pattern)
        total += v * DashUnit(Pen);
    // An empty result means a solid line to the callers. With the pattern 3, 1 and a pen 2 wide
    // one repetition is 8 pixels, so a line of 100000 pixels would need 12500 repetitions and is
    // drawn solid.
    if (!std::isfinite(total) || !(total > 0) || Length / total > MaxDashRepetitions) return {};
    return pattern;
}

// Whether the pattern draws at the distance Position (pixels) from the start of the line.
bool PatternOnAt(const QList<double> &Pattern, double Unit, double Offset, double Position)
{
    double total = 0;
    for (double v : Pattern)
        total += v * Unit;
    if (!(total > 0)) return true;
    // Offset is in pattern units and Position in pixels, so only the offset is scaled.
    double phase = std::fmod(Offset * Unit + Position, total);
    // fmod keeps the sign of its first operand, and MakeLinePen stores negated offsets, so the
    // phase may be below zero here.
    if (phase < 0) phase += total;
    for (qsizetype i = 0; i < Pattern.size(); ++i) {
        const double len = Pattern[i] * Unit;
        // Entries with an even index are dashes, those with an odd index gaps. For the pattern 3,
        // 1 with unit 2, position 13 has phase 5, which is inside the 6 pixel dash; position 15
        // has phase 7 and falls into the gap.
        if (phase < len) return i % 2 == 0;
        phase -= len;
    }
    // Reached when rounding in the subtractions carries the phase past the last entry; that counts
    // as drawn.
    return true;
}

// The end points of an open path and the directions pointing away from the path there.
bool PathEnds(const QPainterPath &Path, QPointF &Start, QPointF &StartOut, QPointF &End, QPointF &EndOut)
{
    // The control points of curves are elements too, so at a curved end the direction comes from
    // the nearest differing control point, which is the tangent there.
    const int n = Path.elementCount();
    if (n < 2) return false;
    auto point = [&](int i) { return QPointF(Path.elementAt(i)); };
    Start = point(0);
    int i = 1;
    // Points repeated at the start would give a direction of length zero, so the first differing
    // one is taken. When all points coincide there is no direction and the function returns false.
    while (i < n && point(i) == Start)
        ++i;
    if (i >= n) return false;
    StartOut = Start - point(i);
    End = point(n - 1);
    int j = n - 2;
    while (j >= 0 && point(j) == End)
        --j;
    if (j < 0) return false;
    EndOut = End - point(j);
    auto normalise = [](QPointF &v) {
        const double len = std::hypot(v.x(), v.y());
        // Written as a negation so that a NaN length is refused as well.
        if (!(len > 0)) return false;
        v /= len;
        return true;
    };
    return normalise(StartOut) && normalise(EndOut);
}

// A cap shape beyond the flat end at P (Out: unit vector away from the line), for a pen of half width H.
QPolygonF CapPolygon(int Shape, const QPointF &P, const QPointF &Out, double H)
{
    // Out turned by 90 degrees. The flat end of the line runs from P + n * H to P - n * H, and the
    // cap shapes start and finish on these two corners so that they join the stroke.
    const QPointF n(-Out.y(), Out.x());
    QPolygonF poly;
    switch (Shape) {
    case 1:
        poly << P + n * H << P + n * H + Out * H << P - n * H + Out * H << P - n * H;
        break;
    case 2:
        // A half circle in 16 steps: k = 0 is the corner P + n * H, k = 8 the tip P + Out * H and
        // k = 16 the corner P - n * H.
        for (int k = 0; k <= 16; ++k) {
            const double t = M_PI * k / 16.0;
            poly << P + (n * std::cos(t) + Out * std::sin(t)) * H;
        }
        break;
    case 3:
        poly << P + n * H << P + Out * H << P - n * H;
        break;
    default:
        break;
    }
    return poly;
}

// Outlines Path at Width, which is the whole pen or just one stripe of it. Width must be above
// zero, as the dash scale divides by it; PenOutline sees to that.
QPainterPath StrokeOf(const QPainterPath &Path, double Width, const TSymPen &Pen, const QList<double> &Pattern)
{
    QPainterPathStroker stroker;
    stroker.setWidth(Width);
    stroker.setJoinStyle(QtJoin(Pen.Join));
    stroker.setMiterLimit(MiterLimit);
    // Solid lines get flat ends here because PenOutline adds the end caps separately, with a start
    // and an end shape that may differ.
    stroker.setCapStyle(Qt::FlatCap);
    if (!Pattern.isEmpty()) {
        // The stroker measures the pattern in its own width; the model in the width of the whole pen.
        const double scale = DashUnit(Pen) / Width;
        // For a pen 10 wide and a stripe 2 wide the scale is 5: a dash of 3 becomes 15 stripe
        // widths, 30 pixels, the same as 3 widths of the whole pen. The dashes of all stripes
        // therefore line up.
        QList<qreal> pattern;
        pattern.reserve(Pattern.size());
        for (double v : Pattern)
            pattern << v * scale;
        stroker.setDashPattern(pattern);
        stroker.setDashOffset(Pen.DashOffset * scale);
        // Applies to both ends of each dash, including those at the ends of the line. PenOutline
        // leaves out its own end caps for this reason when the dash cap has a shape.
        stroker.setCapStyle(QtCap(CapShape(Pen.DashCap)));
    }
    return stroker.createStroke(Path);
}

// PenOutline splits a pen into stripes for such paths alone, since there a stripe is the same
// segment moved sideways.
bool IsStraightSegment(const QPainterPath &Path)
{
    return Path.elementCount() == 2 && Path.elementAt(0).isMoveTo() && Path.elementAt(1).isLineTo();
}

// ---------------------------------------------------------------------------------------------------------------
// Pen parts of the line elements

struct TPenParts {
    // Points into the element given to PartsOf and owns nothing, so the element has to outlive
    // this struct. Null means that PartsOf found no dashes.
    const TSingleArray_ *Dash = nullptr;
    qint32 DashCap = 0;
    float DashOffset = 0;
    const TSingleArray_ *Compound = nullptr;
};

TPenParts PartsOf(const TSimpleLineElement_ &Pen)
{
    // Dash and compound values are looked up in two separate chains, because a
    // THatchDashCompoundLineElement_ supplies both.
    TPenParts parts;
    if (const auto *p = dynamic_cast<const TCustomDashLineElement_ *>(&Pen)) {
        parts.Dash = &p->Dash;
        parts.DashCap = p->DashCap;
        parts.DashOffset = p->DashOffset;
    } else if (const auto *p = dynamic_cast<const THatchDashLineElement_ *>(&Pen)) {
        parts.Dash = &p->Dash;
        parts.DashCap = p->DashCap;
        parts.DashOffset = p->DashOffset;
    } else if (const auto *p = dynamic_cast<const THatchDashCompoundLineElement_ *>(&Pen)) {
        parts.Dash = &p->Dash;
        parts.DashCap = p->DashCap;
        parts.DashOffset = p->DashOffset;
    }
    if (const auto *p = dynamic_cast<const TCompoundLineElement_ *>(&Pen))
        parts.Compound = &p->Compound;
    else if (const auto *p = dynamic_cast<const TCompoundDashLineElement_ *>(&Pen))
        parts.Compound = &p->Compound;
    else if (const auto *p = dynamic_cast<const THatchCompoundLineElement_ *>(&Pen))
        parts.Compound = &p->Compound;
    else if (const auto *p = dynamic_cast<const THatchDashCompoundLineElement_ *>(&Pen))
        parts.Compound = &p->Compound;
    return parts;
}

void SetCapsAndJoin(TSymPen &Pen, const TSimpleLineElement_ &Element)
{
    Pen.EndCap = Element.LineEndCap;
    Pen.StartCap = Element.LineStartCap;
    Pen.Join = Element.LineJoin;
}

// Dash lengths in pixels (times Factor), divided by Unit when it is above 1.
QList<double> ConvertDash(const TSingleArray_ &Dash, double Factor, double Unit)
{
    QList<double> values;
    values.reserve(qsizetype(Dash.size()));
    for (float d : Dash) {
        double v = double(d) * Factor;
        // Example: a dash of 6 with Factor 2 is 12 pixels, and with Unit 4 it is stored as 3 pen
        // widths. DashUnit undoes this division, so the two conditions have to agree.
        if (Unit > 1.0) v /= Unit;
        values << v;
    }
    return values;
}

double ConvertOffset(float Offset, double Factor, double Unit)
{
    double v = double(Offset) * Factor;
    // The same division as in ConvertDash, so that the offset and the dashes stay in one unit.
    if (Unit > 1.0) v /= Unit;
    return v;
}

QList<double> ToList(const TSingleArray_ &Values)
{
    QList<double> list;
    list.reserve(qsizetype(Values.size()));
    for (float v : Values)
        list << double(v);
    return list;
}

// ---------------------------------------------------------------------------------------------------------------
// Pictures

QImage Mirrored(const QImage &Image, bool X, bool Y)
{
    return Image.mirrored(X, Y);
}

// The tile of a texture for its wrap mode: the picture, mirrored copies beside it for the flip modes.
QImage WrapTile(const QImage &Picture, qint32 WrapMode)
{
    const bool flipX = WrapMode == 1 || WrapMode == 3;
    const bool flipY = WrapMode == 2 || WrapMode == 3;
    if (!flipX && !flipY) return Picture;
    const int w = Picture.width();
    const int h = Picture.height();
    // Doubled in each flipped direction: a picture of 10 by 6 with WrapMode 3 gives a tile of 20
    // by 12. Each copy touches its mirror image, so the edges match when the tile repeats.
    QImage tile(flipX ? 2 * w : w, flipY ? 2 * h : h, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.drawImage(0, 0, Picture);
    if (flipX) p.drawImage(w, 0, Mirrored(Picture, true, false));
    if (flipY) p.drawImage(0, h, Mirrored(Picture, false, true));
    if (flipX && flipY) p.drawImage(w, h, Mirrored(Picture, true, true));
    return tile;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Units and colours

double GetPixelsPerUnit(double Dpi, qint32 SizeType, qint32 Scale, qint32 RelScale)
{
    // Pixels per millimetre, then the size type's part in extended precision.
    const double dpi = static_cast<float>(Dpi);
    // At 96 dpi this is about 3.78 pixels per millimetre.
    const long double perMm = dpi / 25.4;
    switch (SizeType) {
    // Scale acts as a percentage here: at 96 dpi a Scale of 100 gives about 3.78 and 200 gives
    // about 7.56.
    case SIZE_TYPE_PAPER_MM: return double(perMm * Scale / 100.0L);
    case SIZE_TYPE_GROUND_M:
        // A negative result tells the caller that there is no usable factor; the check also keeps
        // zero out of the division.
        if (Scale <= 0) return -1.0;
        // At Scale 1000 one metre on the ground is one millimetre on paper, about 3.78 pixels at
        // 96 dpi.
        return double(perMm * (1.0L / Scale) * 1000.0L);
    case SIZE_TYPE_REFERENCE_MM:
        if (Scale <= 0 || RelScale <= 0) return -1.0;
        // The paper size holds at RelScale and grows or shrinks with the drawing scale: RelScale
        // 1000 drawn at Scale 500 makes one millimetre two, about 7.56 pixels at 96 dpi.
        return double(perMm * ((RelScale * 0.001L) / Scale) * 1000.0L);
    // Pixels are meant at 96 dpi, so a device with 192 dpi gets the factor 2.
    case SIZE_TYPE_PIXELS: return double(dpi / 96.0L * 1.0L);
    default: return -1.0;
    }
}

double PainterDpi(const QPainter &G)
{
    const QPaintDevice *device = G.device();
    // A painter that is not drawing on anything has no device; 96 dpi then makes SIZE_TYPE_PIXELS
    // come out as 1.
    if (!device) return 96.0;
    const int dpi = device->logicalDpiX();
    return dpi > 0 ? double(dpi) : 96.0;
}

int ScreenDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // There may be no screen at all, or no application object yet, so a plain 96 stands in.
    if (!screen) return 96;
    const int dpi = qRound(screen->logicalDotsPerInchX());
    return dpi > 0 ? dpi : 96;
}

double GetPixelsPerUnit(const QPainter &G, qint32 SizeType, qint32 Scale, qint32 RelScale)
{
    return GetPixelsPerUnit(PainterDpi(G), SizeType, Scale, RelScale);
}

double GetScreenPixelsPerUnit(qint32 SizeType, qint32 Scale, qint32 RelScale)
{
    return GetPixelsPerUnit(double(ScreenDpi()), SizeType, Scale, RelScale);
}

quint32 ColorToArgb(TColor Color, quint8 Alpha)
{
    const TColor rgb = ColorToRGB(Color);
    // Puts the channels into the order of QRgb, which the rest of this code uses: alpha in the top
    // byte, then red, green and blue.
    return (quint32(Alpha) << 24) | (quint32(GetRValue(rgb)) << 16) | (quint32(GetGValue(rgb)) << 8)
        | quint32(GetBValue(rgb));
}

QString ArgbToHex(quint32 Color)
{
    // Padded to eight digits so that a zero alpha stays visible: 0x00FF8000 gives 00FF8000.
    return QStringLiteral("%1").arg(Color, 8, 16, QLatin1Char('0')).toUpper();
}

QColor ArgbToQColor(quint32 Color)
{
    return QColor::fromRgba(QRgb(Color));
}

quint32 QColorToArgb(const QColor &Color)
{
    return quint32(Color.rgba());
}

namespace {
// These three values carry the given colour from a TGivenColorScope to DrawnColor without passing
// it through the pen and brush makers. They are kept per thread, so a scope does not affect
// drawing on another thread.
thread_local bool GivenActive = false;
thread_local bool GivenWhole = false;
thread_local quint32 GivenColor = 0;
} // namespace

// Remembers the previous state, which the destructor puts back, so scopes can be nested and the
// inner one wins while it lives. They must end in reverse order and on the thread that made them,
// as local variables do.
TGivenColorScope::TGivenColorScope(quint32 Given, bool Whole)
    : FSavedActive(GivenActive)
    , FSavedWhole(GivenWhole)
    , FSaved(GivenColor)
{
    GivenActive = true;
    GivenWhole = Whole;
    GivenColor = Given;
}

TGivenColorScope::~TGivenColorScope()
{
    GivenActive = FSavedActive;
    GivenWhole = FSavedWhole;
    GivenColor = FSaved;
}

quint32 DrawnColor(quint32 Stored, quint32 Flag)
{
    // Outside a scope the stored colour is drawn and Flag has no effect. With Whole set, flag 1
    // replaces the element's own flag, so even a colour marked with 3 takes the given red, green
    // and blue and keeps its alpha.
    return GivenActive ? CombineColor(Stored, GivenWhole ? 1 : Flag, GivenColor) : Stored;
}

quint32 CombineColor(quint32 Stored, quint32 Flag, quint32 Given)
{
    // With Stored 0x80112233 and Given 0xFFAABBCC, flag 1 gives 0x80AABBCC, flag 2 gives
    // 0xFF112233, flag 3 keeps the stored value and any other flag gives 0xFFAABBCC.
    switch (Flag) {
    case 1: return (Stored & 0xFF000000u) | (Given & 0x00FFFFFFu);
    case 2: return (Given & 0xFF000000u) | (Stored & 0x00FFFFFFu);
    case 3: return Stored;
    default: return Given;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Hatches and pictures

bool GetHatchPattern(qint32 Style, quint8 (&Rows)[8])
{
    // Cleared before the range check, so a caller that ignores a false result still holds an empty
    // pattern.
    std::fill(std::begin(Rows), std::end(Rows), quint8(0));
    if (Style < 0 || Style >= HATCH_STYLE_COUNT) return false;
    std::copy(std::begin(HatchTable().Rows[Style]), std::end(HatchTable().Rows[Style]), Rows);
    return true;
}

QImage MakeHatchImage(qint32 Style, quint32 ForeColor, quint32 BackColor)
{
    quint8 rows[8];
    if (!GetHatchPattern(Style, rows)) return QImage();
    // Not premultiplied, because the colours are written with their plain alpha values.
    QImage image(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < 8; ++x)
            line[x] = QRgb((rows[y] & (0x80 >> x)) ? ForeColor : BackColor);
    }
    return image;
}

QBrush MakeHatchBrush(qint32 Style, quint32 ForeColor, quint32 BackColor)
{
    const QImage image = MakeHatchImage(Style, ForeColor, BackColor);
    // An unknown style ends as NoBrush, for which DrawPenPath and TSymBrush::Fill draw nothing.
    if (image.isNull()) return QBrush(Qt::NoBrush);
    return QBrush(image);
}

QBrush MakeHatchBrush(const THatchElement_ &Hatch)
{
    // The two hatch colours are taken as stored; they do not go through DrawnColor, so a
    // TGivenColorScope leaves them alone.
    return MakeHatchBrush(Hatch.Hatch, Hatch.FrgColor, Hatch.BcgColor);
}

QImage DecodePicture(qint32 Kind, const QByteArray &Bytes)
{
    // Metafiles and VXS pictures are not decoded here. A null image is the answer for them as well
    // as for empty or unreadable bytes, and the callers have to test for it.
    if (Bytes.isEmpty() || Kind == IMAGE_KIND_WMF || Kind == IMAGE_KIND_EMF || Kind == IMAGE_KIND_VXS) return QImage();
    // QBuffer wants a pointer to a byte array that is not const. The copy shares its data with
    // Bytes, so it costs little, and it outlives the buffer and the reader below.
    QByteArray copy = Bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return QImage();
    QImageReader reader(&buffer);
    // Only the four picture formats of the model, whatever else the installed image plug-ins could read.
    const QByteArray format = reader.format().toLower();
    // The format is the one the reader detects from the bytes; Kind is not compared with it.
    if (format != "bmp" && format != "png" && format != "jpeg" && format != "jpg" && format != "gif") return QImage();
    // An orientation noted in the picture is not applied, so width and height stay those of the
    // stored pixels.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) return QImage();
    return image;
}

// ---------------------------------------------------------------------------------------------------------------
// TSymPen, TSymBrush

QList<double> TSymPen::DashPattern() const
{
    if (Dash.isEmpty()) return {};
    // A single zero, negative, infinite or NaN entry discards the whole pattern, and the pen is
    // then drawn solid.
    for (double v : Dash)
        if (!(v > 0) || !std::isfinite(v)) return {};
    QList<double> pattern = Dash;
    // Qt needs pairs of dash and gap, so an odd list is repeated once: 3, 1, 2 becomes 3, 1, 2, 3,
    // 1, 2, where dashes and gaps change places in the second half.
    if (pattern.size() % 2 != 0) pattern += Dash;
    return pattern;
}

QList<QPair<double, double>> TSymPen::Stripes() const
{
    if (Compound.size() < 2 || Compound.size() / 2 > MaxStripes) return {};
    double last = 0;
    for (double v : Compound) {
        // The values are fractions of the pen width and have to rise from 0 to 1; equal neighbours
        // are allowed. The negated comparison refuses NaN too. One bad value means no stripes,
        // hence a full pen.
        if (!(v >= last) || v > 1.0) return {};
        last = v;
    }
    QList<QPair<double, double>> stripes;
    // Each pair is the start and end of a drawn band: 0, 0.3, 0.7, 1 gives two bands with a gap in
    // the middle. A last value without a partner is ignored.
    for (qsizetype i = 0; i + 1 < Compound.size(); i += 2)
        stripes << qMakePair(Compound[i], Compound[i + 1]);
    return stripes;
}

QPen TSymPen::ToQPen() const
{
    // Width 0 is Qt's pen of one pixel under any transform; it stands for widths below 1 and for
    // those that are not finite.
    QPen pen(Brush, Width >= 1.0 && std::isfinite(Width) ? std::min(Width, MaxPenWidth) : 0.0);
    pen.setJoinStyle(QtJoin(Join));
    pen.setMiterLimit(MiterLimit);
    const QList<double> pattern = DashPattern();
    if (!pattern.isEmpty()) {
        // Handed over unscaled, because QPen also measures dashes in pen widths.
        pen.setDashPattern(QList<qreal>(pattern.begin(), pattern.end()));
        pen.setDashOffset(DashOffset);
        pen.setCapStyle(QtCap(CapShape(DashCap)));
    } else {
        // A QPen has one cap style for both ends, so caps of different shapes fall back to flat.
        // PenOutline can draw them separately.
        pen.setCapStyle(CapShape(StartCap) == CapShape(EndCap) ? QtCap(CapShape(StartCap)) : Qt::FlatCap);
    }
    return pen;
}

void TSymBrush::Fill(QPainter &G, const QPainterPath &Area) const
{
    // A single picture takes precedence over Brush, which MakeAreaBrush leaves empty in that case.
    if (!Single.isNull()) {
        G.save();
        // The clip is set before the picture's transform is added, so Area stays in the painter's
        // coordinates and just the picture turns. IntersectClip keeps a clip the caller has
        // already set.
        G.setClipPath(Area, Qt::IntersectClip);
        G.setTransform(SingleTransform, true);
        G.drawImage(SingleRect, Single);
        G.restore();
        return;
    }
    if (Brush.style() == Qt::NoBrush) return;
    G.fillPath(Area, Brush);
}

void TSymBrush::Fill(QPainter &G, const QRectF &Rect) const
{
    if (!Single.isNull()) {
        // A picture may reach beyond the rectangle or be rotated, so this goes through the
        // clipping overload.
        QPainterPath area;
        area.addRect(Rect);
        Fill(G, area);
        return;
    }
    if (Brush.style() == Qt::NoBrush) return;
    G.fillRect(Rect, Brush);
}

// ---------------------------------------------------------------------------------------------------------------
// Pen and brush makers

std::unique_ptr<TSymBrush> MakeAreaBrush(const TAreaLayer_ &Layer, double Factor)
{
    // Returns null when the kind has no brush or the layer's class does not fit its Kind. A
    // texture that cannot be drawn returns a brush that paints nothing instead.
    switch (Layer.Kind) {
    case AREA_LAYER_SOLID: {
        const auto *solid = dynamic_cast<const TAreaSolidLayer_ *>(&Layer);
        if (!solid) return nullptr;
        auto brush = std::make_unique<TSymBrush>();
        brush->Brush = QBrush(ArgbToQColor(DrawnColor(solid->Color, solid->ColorEx)));
        return brush;
    }
    case AREA_LAYER_HATCH: {
        const auto *hatch = dynamic_cast<const TAreaHatchLayer_ *>(&Layer);
        if (!hatch) return nullptr;
        auto brush = std::make_unique<TSymBrush>();
        brush->Brush = MakeHatchBrush(*hatch->Hatch);
        return brush;
    }
    case AREA_LAYER_TEXTURE: {
        const auto *layer = dynamic_cast<const TAreaTextureLayer_ *>(&Layer);
        if (!layer) return nullptr;
        const TTextureElement_ &texture = *layer->Texture;
        auto brush = std::make_unique<TSymBrush>();
        brush->Brush = QBrush(Qt::NoBrush);
        const QImage picture = DecodePicture(texture.Kind, texture.Bytes());
        const double x = double(texture.BaseX) * Factor;
        const double y = double(texture.BaseY) * Factor;
        const double w = double(texture.SizeX) * Factor;
        const double h = double(texture.SizeY) * Factor;
        // The negated comparisons also catch NaN. They keep zero, negative and endless sizes out
        // of the scale below.
        if (picture.isNull() || !(w > 0) || !(h > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w)
            || !std::isfinite(h))
            return brush;
        QTransform rotation;
        if (texture.Angle != 0 && std::isfinite(texture.Angle)) rotation.rotate(texture.Angle);
        if (texture.WrapMode == 4) {
            // Clamp: the picture once, in its rectangle.
            brush->Single = picture;
            brush->SingleRect = QRectF(x, y, w, h);
            brush->SingleTransform = rotation;
            return brush;
        }
        // Mode 4 has returned above, so what remains is repeated with or without mirrored copies.
        const QImage tile = WrapTile(picture, texture.WrapMode);
        QBrush textured(tile);
        // Applied from left to right: scale, move to the base point, then rotate about the origin.
        // A picture 50 pixels wide with w = 100 is scaled by 2. The divisor is the picture and not
        // the tile, so a mirrored tile covers twice the width with each copy at its right size.
        textured.setTransform(QTransform::fromScale(w / picture.width(), h / picture.height())
                              * QTransform::fromTranslate(x, y) * rotation);
        brush->Brush = textured;
        return brush;
    }
    default: return nullptr;
    }
}

std::unique_ptr<TSymPen> MakeAreaLinesPen(const TAreaLayer_ &Layer, double Factor)
{
    if (Layer.Kind != AREA_LAYER_SOLIDLINES && Layer.Kind != AREA_LAYER_DASHLINES) return nullptr;
    const auto *layer = dynamic_cast<const TAreaLinesLayer_ *>(&Layer);
    if (!layer) return nullptr;
    // Declared outside the try block so that a pen filled in partly can still be returned after an
    // exception.
    std::unique_ptr<TSymPen> pen;
    try {
        const TSolidLineElement_ &element = *layer->Pen;
        pen = std::make_unique<TSymPen>();
        pen->Brush = QBrush(ArgbToQColor(DrawnColor(element.Color, element.ColorEx)));
        SetCapsAndJoin(*pen, element);
        double w = double(element.Width) * Factor;
        if (Layer.Kind == AREA_LAYER_DASHLINES) {
            // Raised before the dashes are converted, because the same w is their unit.
            if (w < 1.0) w = 1.0;
            pen->Width = w;
            if (const auto *dash = dynamic_cast<const TCustomDashLineElement_ *>(&element)) {
                pen->DashCap = dash->DashCap;
                pen->Dash = ConvertDash(dash->Dash, Factor, w);
                // The sign is kept here, whereas MakeLinePen negates the offset for its dashed
                // kinds other than LINE_LAYER_COMPOUND_DASH.
                pen->DashOffset = ConvertOffset(dash->DashOffset, Factor, w);
            }
        } else {
            // May stay below 1; DrawPenPath then draws a line of one pixel.
            pen->Width = w;
        }
    } catch (...) {
        // What was built so far.
        DebugLogException(QStringLiteral("MakeAreaLinesPen"));
    }
    return pen;
}

std::unique_ptr<TSymPen> MakeLinePen(const TLineLayer_ &Layer, double Factor)
{
    const qint32 kind = Layer.Kind;
    const TSimpleLineElement_ *element = Layer.GetPen();
    if (!element || kind == LINE_LAYER_SHAPE) return nullptr;
    std::unique_ptr<TSymPen> pen;
    try {
        const bool hatched = kind == LINE_LAYER_HATCH || kind == LINE_LAYER_HATCHDASH
            || kind == LINE_LAYER_HATCH_COMPOUND || kind == LINE_LAYER_HATCH_DASH_COMPOUND;
        float width = 0;
        QBrush brush;
        if (hatched) {
            const auto *hatch = dynamic_cast<const THatchLineElement_ *>(element);
            if (!hatch) return nullptr;
            width = hatch->Width;
            brush = MakeHatchBrush(*hatch->Hatch);
        } else {
            const auto *solid = dynamic_cast<const TSolidLineElement_ *>(element);
            if (!solid) return nullptr;
            width = solid->Width;
            brush = QBrush(ArgbToQColor(DrawnColor(solid->Color, solid->ColorEx)));
        }
        const double w0 = double(width) * Factor;
        // The unit for the dashes even where the pen keeps w0 as its width. For w0 = 0.5 the
        // dashes stay in pixels, and DashUnit also answers 1 for such a pen.
        const double w1 = w0 < 1.0 ? 1.0 : w0;
        pen = std::make_unique<TSymPen>();
        pen->Brush = brush;
        SetCapsAndJoin(*pen, *element);
        const TPenParts parts = PartsOf(*element);
        bool dashed = false;
        bool negated = true;
        bool compound = false;
        switch (kind) {
        case LINE_LAYER_SOLID:
        case LINE_LAYER_HATCH: pen->Width = w0; break;
        case LINE_LAYER_DASH:
        case LINE_LAYER_HATCHDASH:
            pen->Width = w1;
            dashed = true;
            break;
        case LINE_LAYER_COMPOUND_SOLID:
            pen->Width = w0;
            // A pen of one pixel or less has no room for stripes and is drawn as a single line.
            compound = w0 > 1.0;
            break;
        case LINE_LAYER_COMPOUND_DASH:
            pen->Width = w0;
            dashed = true;
            // The one dashed kind whose offset keeps its sign.
            negated = false;
            compound = w0 > 1.0;
            break;
        case LINE_LAYER_HATCH_COMPOUND:
            pen->Width = w0;
            compound = true;
            break;
        case LINE_LAYER_HATCH_DASH_COMPOUND:
            pen->Width = w1;
            dashed = true;
            compound = true;
            break;
        // A kind not listed gives no pen at all; the one begun above is released on return.
        default: return nullptr;
        }
        if (dashed && parts.Dash) {
            pen->DashCap = parts.DashCap;
            pen->Dash = ConvertDash(*parts.Dash, Factor, w1);
            const double offset = ConvertOffset(parts.DashOffset, Factor, w1);
            // DashOffset may become negative here; PatternOnAt brings the phase back into range.
            pen->DashOffset = negated ? -offset : offset;
        }
        if (compound && parts.Compound) pen->Compound = ToList(*parts.Compound);
    } catch (...) {
        // What was built so far.
        DebugLogException(QStringLiteral("MakeLinePen"));
    }
    return pen;
}

std::unique_ptr<TSymPen> MakeBorderPen(const TBorderDef_ *Border, double Factor)
{
    // A cast from null gives null, so a missing border ends in the same null result as a border of
    // another class.
    const auto *solid = dynamic_cast<const TBorderSolidLineDef_ *>(Border);
    if (!solid || solid->Kind != BORDER_KIND_SOLIDLINE) return nullptr;
    std::unique_ptr<TSymPen> pen;
    try {
        pen = std::make_unique<TSymPen>();
        pen->Brush = QBrush(ArgbToQColor(DrawnColor(solid->Color, solid->ColorEx)));
        pen->Width = double(solid->Width) * Factor;
        pen->EndCap = solid->LineEndCap;
        pen->StartCap = solid->LineStartCap;
        pen->Join = solid->LineJoin;
    } catch (...) {
        DebugLogException(QStringLiteral("MakeBorderPen"));
    }
    return pen;
}

std::unique_ptr<QBrush> MakeFillBrush(const TFillDef_ *Fill)
{
    const auto *solid = dynamic_cast<const TFillSolidDef_ *>(Fill);
    // Both the class and the Kind have to say solid; a null Fill fails the first test.
    if (!solid || solid->Kind != FILL_KIND_SOLID) return nullptr;
    return std::make_unique<QBrush>(ArgbToQColor(DrawnColor(solid->Color, solid->ColorEx)));
}

// ---------------------------------------------------------------------------------------------------------------
// Strokes

QPainterPath PenOutline(const TSymPen &Pen, const QPainterPath &Path, bool Open)
{
    QPainterPath outline;
    // Stroke, stripes and caps are collected in one path and may overlap. With odd-even filling a
    // doubly covered spot could come out as a hole.
    outline.setFillRule(Qt::WindingFill);
    // Pens thinner than a pixel, and NaN widths, give an empty outline; DrawPenPath strokes the
    // thin ones in another way.
    if (!(Pen.Width >= 1.0) || !std::isfinite(Pen.Width) || Path.isEmpty()) return outline;
    const double width = std::min(Pen.Width, MaxPenWidth);
    const double length = Path.length();
    if (!std::isfinite(length)) return outline;
    const QList<double> pattern = UsablePattern(Pen, length);

    // Bent, curved and closed paths are drawn at the full pen width.
    const QList<QPair<double, double>> stripes = IsStraightSegment(Path) ? Pen.Stripes() : QList<QPair<double, double>>();
    if (!stripes.isEmpty()) {
        const QPointF p1 = Path.elementAt(0);
        const QPointF p2 = Path.elementAt(1);
        const QLineF line(p1, p2);
        if (!(line.length() > 0)) return outline;
        const QPointF d = (p2 - p1) / line.length();
        const QPointF n(-d.y(), d.x());
        for (const auto &[from, to] : stripes) {
            const double w = (to - from) * width;
            // Two equal compound values make a stripe without width, by which StrokeOf would have
            // to divide.
            if (!(w > 0)) continue;
            // The shift runs from the middle of the pen to the middle of the stripe. For a pen 10
            // wide the stripe 0.7 to 1 is 3 wide and lies 0.35 * 10 = 3.5 pixels along n.
            const QPointF shift = n * (((from + to) / 2.0 - 0.5) * width);
            QPainterPath stripe;
            stripe.moveTo(p1 + shift);
            stripe.lineTo(p2 + shift);
            outline.addPath(StrokeOf(stripe, w, Pen, pattern));
        }
    } else {
        outline.addPath(StrokeOf(Path, width, Pen, pattern));
    }

    // The end caps of an open path; a dashed pen with its own dash cap shows that one at the ends.
    if (Open && (pattern.isEmpty() || CapShape(Pen.DashCap) == 0)) {
        QPointF start, startOut, end, endOut;
        if (PathEnds(Path, start, startOut, end, endOut)) {
            const double h = width / 2.0;
            const double unit = DashUnit(Pen);
            // A dashed line that begins in a gap gets no start cap, as there is no ink for it to
            // join.
            if (CapShape(Pen.StartCap) != 0 && (pattern.isEmpty() || PatternOnAt(pattern, unit, Pen.DashOffset, 0)))
                outline.addPolygon(CapPolygon(CapShape(Pen.StartCap), start, startOut, h));
            // Measured just before the end, so that a dash finishing exactly there still counts.
            // With the pattern 3, 1 and unit 2 on a line of 6 pixels, position 6 would already be
            // the gap.
            if (CapShape(Pen.EndCap) != 0
                && (pattern.isEmpty() || PatternOnAt(pattern, unit, Pen.DashOffset, std::max(0.0, length - 1e-6))))
                outline.addPolygon(CapPolygon(CapShape(Pen.EndCap), end, endOut, h));
        }
    }
    return outline;
}

void DrawPenPath(QPainter &G, const TSymPen &Pen, const QPainterPath &Path, bool Open)
{
    // A NaN width would slip past the comparison below and be drawn as a thin line.
    if (Path.isEmpty() || Pen.Brush.style() == Qt::NoBrush || std::isnan(Pen.Width)) return;
    if (Pen.Width >= 1.0) {
        if (!std::isfinite(Pen.Width)) return;
        // The outline is filled rather than stroked, so stripes, separate end caps and hatch
        // brushes all work alike.
        G.fillPath(PenOutline(Pen, Path, Open), Pen.Brush);
        return;
    }
    // Thinner than a pixel: one-pixel lines.
    const double length = Path.length();
    if (!std::isfinite(length)) return;
    QPen pen(Pen.Brush, 0);
    // Cosmetic keeps the line one pixel wide under any painter transform.
    pen.setCosmetic(true);
    pen.setJoinStyle(QtJoin(Pen.Join));
    pen.setCapStyle(Qt::FlatCap);
    const QList<double> pattern = UsablePattern(Pen, length);
    if (!pattern.isEmpty()) {
        // No scaling is needed: for pens this thin ConvertDash leaves the lengths in pixels, and
        // the pen drawn is one pixel wide.
        pen.setDashPattern(QList<qreal>(pattern.begin(), pattern.end()));
        pen.setDashOffset(Pen.DashOffset);
    }
    G.strokePath(Path, pen);
}

void DrawPenLine(QPainter &G, const TSymPen &Pen, const QPointF &P1, const QPointF &P2)
{
    QPainterPath path;
    path.moveTo(P1);
    path.lineTo(P2);
    // Passed as open, so the start and end caps of the pen are drawn.
    DrawPenPath(G, Pen, path, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Parallel lines

QList<QLineF> ParallelLines(const QRectF &R, double Angle, double Distance, double Offset, double PenWidth)
{
    // The lines returned may begin and end outside R, and nothing here clips them.
    QList<QLineF> lines;
    const float X = float(R.x());
    const float Y = float(R.y());
    const float W = float(R.width());
    const float H = float(R.height());
    const float PW = float(PenWidth);
    const float offset = float(Offset);
    // Tested after narrowing to float, so a double too large for a float is refused here as
    // infinite.
    if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(W) || !std::isfinite(H) || !std::isfinite(PW)
        || !std::isfinite(offset) || !std::isfinite(Angle) || !std::isfinite(Distance))
        return lines;
    auto round = [](float v) { return std::nearbyint(v); };
    auto trunc = [](float v) { return std::trunc(v); };
    // The least spacing is one pixel. A zero, negative or NaN distance becomes 1 too, which keeps
    // the steps moving forward.
    auto raised = [](float v) { return v >= 1.0f ? v : 1.0f; };
    // The first position of a family that starts at Start with Step, moved down to the last one before Limit
    // (lines far before the rectangle are not worth drawing, and a huge offset must not mean endless steps).
    auto skipTo = [](float Start, float Step, float Limit) {
        // Moves by whole steps, so the lines keep their places. Start -1000 with Step 10 and Limit
        // 0 gives k = 98 and the new start -20, two steps before the limit.
        if (Start < Limit - 2 * Step) {
            const double k = std::floor((double(Limit) - 2.0 * Step - Start) / Step);
            if (k > 0) Start = float(Start + k * Step);
        }
        return Start;
    };
    auto run = [&](float Start, float Step, float End, auto &&Line) {
        float v = Start;
        for (int count = 0; v <= End && count < MaxParallelLines; ++count) {
            lines << Line(v);
            const float next = v + Step;
            // A step can vanish in float precision: 16777216 + 1 is again 16777216. Without this
            // test the same line would be added until the cap is reached.
            if (!(next > v)) break;
            v = next;
        }
    };

    // Brings the angle into 0 to 360, so -45 becomes 315.
    double angle = std::fmod(Angle, 360.0);
    if (angle < 0) angle += 360.0;
    if (angle == 0.0 || angle == 180.0) {
        // Horizontal lines.
        const float d = raised(float(Distance));
        // Positions are multiples of d counted from the coordinate origin and not from R, so the
        // lines of neighbouring rectangles meet. With Y = 25, d = 10 and offset 3 the first is (2
        // - 1) * 10 - 3 = 7.
        float y = (trunc(Y / d) - 1) * d - offset;
        y = skipTo(y, d, Y - PW);
        // The margin of PW on both sides keeps lines whose centre is outside R but whose thickness
        // reaches into it.
        run(y, d, Y + H + PW, [&](float v) { return QLineF(X, v, X + W, v); });
        return lines;
    }
    if (angle == 90.0 || angle == 270.0) {
        // Vertical lines.
        const float d = raised(float(Distance));
        float x = round((trunc(X / d) - 1) * d - offset);
        x = skipTo(x, d, X - PW);
        run(x, d, round(X + W + PW), [&](float v) { return QLineF(v, Y, v, Y + H); });
        return lines;
    }
    // Slanted lines: a is the tilt from the vertical; the lines lean to the left going down for angles between 90
    // and 180 (and 270 to 360), to the right for 0 to 90 (and 180 to 270).
    const bool leftwards = (angle > 90.0 && angle < 180.0) || angle > 270.0;
    // A line looks the same after half a turn, so 225 is treated as 45 and 315 as 135.
    const double reduced = angle > 180.0 ? angle - 180.0 : angle;
    const float a = float((leftwards ? reduced - 90.0 : 90.0 - reduced) * M_PI / 180.0);
    const float distance = float(Distance);
    // Distance is measured across the lines; dy is the spacing it gives along a vertical and s the
    // one along a horizontal. At 45 degrees a distance of 10 gives 14 for both after rounding.
    const float dy = raised(round(distance / std::sin(a)));
    const float o = round(offset / std::cos(a));
    const float s = raised(round(distance / std::cos(a)));
    // The upper end is also a multiple of dy from the origin, so the pattern does not depend on
    // where R begins. With Y = 100 and dy = 14 it is (7 - 1) * 14 = 84, above the rectangle.
    const float y1 = round((trunc(Y / dy) - 1) * dy);
    const float y2 = round(Y + H + PW);
    // How far a line moves sideways between y1 and y2. The start or the end of the run is widened
    // by it so that the corners of R are reached.
    const float dx = round(std::tan(a) * (y2 - y1));
    if (!std::isfinite(dy) || !std::isfinite(o) || !std::isfinite(s) || !std::isfinite(dx)) return lines;
    if (leftwards) {
        float x = round((trunc(X / s) - 1) * s - o);
        x = skipTo(x, s, X - PW);
        // These lines move left on their way down, so the run goes on by dx beyond the right edge
        // to cover the lower right corner.
        run(x, s, round(X + W + PW + dx), [&](float v) { return QLineF(v, y1, v - dx, y2); });
    } else {
        // These lines move right on their way down, so the run starts dx further left to cover the
        // lower left corner.
        float x = round((trunc(X / s) - 1) * s - o - dx);
        x = skipTo(x, s, X - PW - dx);
        run(x, s, round(X + W + PW), [&](float v) { return QLineF(v, y1, v + dx, y2); });
    }
    return lines;
}

HRESULT DrawParallelLines(const TSymPen &Pen, QPainter &G, const QRectF &R, double Angle, double Distance,
                          double Offset)
{
    try {
        // Pen.Width widens the range of lines and does not change their spacing.
        const QList<QLineF> lines = ParallelLines(R, Angle, Distance, Offset, Pen.Width);
        for (const QLineF &line : lines)
            DrawPenLine(G, Pen, line.p1(), line.p2());
        // Also the result when there was no line to draw, for instance for values that are not
        // finite.
        return S_OK;
    } catch (...) {
        // Exceptions stop here and become a result code; lines drawn before one remain.
        return E_UNEXPECTED;
    }
}
