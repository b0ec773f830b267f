// The rendering module: units, colours, hatches, pens and brushes, the parallel lines of the hatched area layers,
// previews of cells, layers and shape elements (checked by their pixels), swatches and damaged values.
#include "SymLibraryTestUtil.h"
#include "SymTestUtil.h"
#include "foundation/uImageList.h"
#include "symbolmodel/uSymRender.h"

#include <QPainter>
#include <QPushButton>
#include <cmath>

namespace {

// A white image of the given resolution, drawn without antialiasing.
struct TCanvas {
    // Declared before Painter on purpose: members are destroyed in reverse order, so the painter
    // goes away while the image it draws on still exists.
    QImage Image;
    // Holds the address of Image inside the same object, so a canvas must stay where it was built
    // while its painter is active.
    std::unique_ptr<QPainter> Painter;
    explicit TCanvas(int w = 64, int h = 64, int dpi = 96)
        : Image(w, h, QImage::Format_ARGB32)
    {
        // Dots per metre from dots per inch: 96 / 0.0254 rounds to 3780, 384 / 0.0254 to 15118.
        // This has to be set before the painter is created, because the drawing code takes its
        // scale from the painter's device.
        Image.setDotsPerMeterX(qRound(dpi / 0.0254));
        Image.setDotsPerMeterY(qRound(dpi / 0.0254));
        // A QImage created from a size and a format has undefined pixels; the fill gives every
        // later comparison with White a known start.
        Image.fill(White);
        Painter = std::make_unique<QPainter>(&Image);
    }
    QPainter &G() { return *Painter; }
    // Ends the drawing and answers the pixel.
    QRgb At(int x, int y)
    {
        // Reading ends the painter, so a test draws everything first and samples afterwards.
        // Further calls find the painter inactive and only read the image.
        if (Painter && Painter->isActive()) Painter->end();
        return Image.pixel(x, y);
    }
    // The number of pixels that are not white.
    int Painted()
    {
        if (Painter && Painter->isActive()) Painter->end();
        // Compares every pixel exactly with White, so a count such as 4 also proves that nothing
        // was drawn anywhere else on the canvas.
        int n = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x)
                if (Image.pixel(x, y) != White) ++n;
        return n;
    }
};

// A line cell in size type 3 whose layers are solid pens of the given width at the given distances.
std::unique_ptr<TLineCell_> SolidLineCell(const std::vector<float> &distances, float width, quint32 color = 0xFF000000u)
{
    // Layers are added in the order of the distances, so layer i of the finished cell lies at
    // distances[i]. Tests rely on this when they fetch a layer by index.
    auto cell = std::make_unique<TLineCell_>(nullptr);
    cell->SizeType = SIZE_TYPE_PIXELS;
    for (float d : distances) {
        auto layer = std::make_unique<TSolidLineLayer_>(cell->Layers.get());
        layer->Distance = d;
        layer->LineElement->Width = width;
        layer->LineElement->Color = color;
        cell->Layers->Add(std::move(layer));
    }
    return cell;
}

// A shape with one filled rectangle centred on (x, y).
void AddRect(TShapeDef_ &shape, float x, float y, float w, float h, quint32 fill, bool border = false)
{
    // The element is created with the shape's own list as its owner and then handed to that list.
    // A rectangle of 2 x 2 at (0, 0) reaches from -1 to 1 on both axes, which is 4 pixels at one
    // pixel per unit.
    auto e = std::make_unique<TShapeRectElement_>(shape.Elements.get());
    e->X = x;
    e->Y = y;
    e->Width = w;
    e->Height = h;
    e->SetSolidFill(fill);
    if (border) e->SetSolidBorder(0xFF000000u, 1);
    shape.Elements->Add(std::move(e));
}

// Answers the angle of a line in degrees from 0 up to 180, whichever end it starts from. A line
// with dx = -1 and dy = -1 gives -135 from atan2, then 225, then 45, the same as its reverse.
double Direction(const QLineF &line)
{
    double a = std::atan2(line.dy(), line.dx()) * 180.0 / M_PI;
    a = std::fmod(a + 360.0, 180.0);
    return a;
}

// Answers the smaller angle between two undirected lines, at most 90. Directions of 179 and 1
// differ by 178, and 180 - 178 = 2 is the gap that counts; without that step, lines close to
// horizontal would seem far apart.
double AngleGap(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}

// The tests below expect a picture of one red pixel from these bytes. Stretched to any size it
// stays a uniform red, so single pixels are enough to find its extent.
const QByteArray RedGif = QByteArray::fromHex("474946383961" "01000100" "800000" "ff0000" "000000" "2c" "00000000"
                                                   "01000100" "00" "02" "02" "4401" "00" "3b");

} // namespace

class Render : public SymModelTest { };

TEST_F(Render, PixelsPerUnitAndColours)
{
    // 96 pixels per inch divided by 25.4 mm per inch: the pixels one millimetre takes on a device
    // of 96 dpi.
    const double mm = 3.7795275590551185;
    EXPECT_EQ(GetPixelsPerUnit(96, SIZE_TYPE_PAPER_MM, 100, 0), mm);
    // The scale means something different for each size type: a percentage for paper (200 doubles
    // the factor), a denominator for ground metres (1 m at 1:1000 is 1 mm), and for reference
    // millimetres it divides the reference scale (1000 / 2000 is a half). Pixels ignore both
    // scales. A needed scale that is zero or negative, or an unknown size type, answers -1 instead
    // of dividing by zero.
    struct TCase {
        qint32 SizeType, Scale, RelScale;
        double Result;
    } cases[] = {
        {SIZE_TYPE_PAPER_MM, 200, 0, 2 * mm},   {SIZE_TYPE_GROUND_M, 1000, 0, mm},
        {SIZE_TYPE_REFERENCE_MM, 2000, 1000, mm / 2}, {SIZE_TYPE_PIXELS, 0, 0, 1.0},
        {SIZE_TYPE_GROUND_M, 0, 0, -1.0},       {SIZE_TYPE_GROUND_M, -5, 0, -1.0},
        {SIZE_TYPE_REFERENCE_MM, 1000, 0, -1.0}, {SIZE_TYPE_REFERENCE_MM, 0, 1000, -1.0},
        {4, 100, 100, -1.0},                    {-1, 100, 100, -1.0},
    };
    for (const TCase &c : cases)
        EXPECT_DOUBLE_EQ(GetPixelsPerUnit(96, c.SizeType, c.Scale, c.RelScale), c.Result)
            << c.SizeType << " " << c.Scale << " " << c.RelScale;
    // The pixel unit is tied to 96 dpi: at 192 dpi one unit takes 192 / 96 = 2 device pixels.
    TCanvas hi(4, 4, 192);
    EXPECT_DOUBLE_EQ(GetPixelsPerUnit(hi.G(), SIZE_TYPE_PIXELS, 0, 0), 2.0);
    // The screen's resolution depends on the machine that runs the test, so just the sign of the
    // factor can be checked.
    EXPECT_GT(GetScreenPixelsPerUnit(SIZE_TYPE_PIXELS, 0, 0), 0.0);

    // Eight upper-case digits with the alpha first. The value 0 shows that leading zeros are kept.
    EXPECT_EQ(ArgbToHex(0x80FF0000u), "80FF0000");
    EXPECT_EQ(ArgbToHex(0), "00000000");
    EXPECT_EQ(ArgbToHex(0xFF0000FFu), "FF0000FF");
    // Alpha lands in the top byte. Red and blue are both tested because exchanged channels would
    // turn the one into the other.
    EXPECT_EQ(ColorToArgb(clRed, 0x80), 0x80FF0000u);
    EXPECT_EQ(ColorToArgb(clBlue, 0xFF), 0xFF0000FFu);
    // A system colour has to be resolved through ColorToRGB before alpha is added. The expected
    // value is computed the same way because the actual colour belongs to the desktop.
    EXPECT_EQ(ColorToArgb(clSystemColor | 5, 0xFF), ColorToArgb(ColorToRGB(clSystemColor | 5), 0xFF));

    // All four bytes differ between the two colours, so each result shows where its parts came
    // from. Flag 1 keeps the stored alpha, 2 the stored red, green and blue, 3 the whole stored
    // colour. Other values take the given colour; 7 shows that the flag is compared as a number
    // and not tested bit by bit.
    const quint32 stored = 0x80112233u, given = 0xFFAABBCCu;
    EXPECT_EQ(CombineColor(stored, 1, given), 0x80AABBCCu);
    EXPECT_EQ(CombineColor(stored, 2, given), 0xFF112233u);
    EXPECT_EQ(CombineColor(stored, 3, given), stored);
    EXPECT_EQ(CombineColor(stored, 0, given), given);
    EXPECT_EQ(CombineColor(stored, 7, given), given);
}

TEST_F(Render, HatchPatterns)
{
    // Collects the patterns already met; insert answers false in its second member when two styles
    // share the same eight rows.
    std::set<std::vector<quint8>> seen;
    for (qint32 style = 0; style < HATCH_STYLE_COUNT; ++style) {
        quint8 rows[8];
        // An assertion that stops the test, because the rows are uninitialised if the call fails
        // and must not be read.
        ASSERT_TRUE(GetHatchPattern(style, rows)) << style;
        std::vector<quint8> pattern(rows, rows + 8);
        EXPECT_NE(pattern, std::vector<quint8>(8, 0)) << "style " << style << " draws something";
        EXPECT_TRUE(seen.insert(pattern).second) << "style " << style << " has a pattern of its own";
    }
    quint8 rows[8];
    // Style 0 sets the first of eight rows completely, which gives a horizontal line every 8
    // pixels. Style 1 sets the same single bit in each row, which gives a vertical one.
    EXPECT_TRUE(GetHatchPattern(0, rows));
    EXPECT_EQ(std::vector<quint8>(rows, rows + 8), std::vector<quint8>({0xFF, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(GetHatchPattern(1, rows));
    EXPECT_EQ(std::vector<quint8>(rows, rows + 8), std::vector<quint8>(8, 0x80));
    // Styles outside the table are refused on both sides, and the brush made from such a style
    // paints nothing rather than some other pattern.
    EXPECT_FALSE(GetHatchPattern(53, rows));
    EXPECT_FALSE(GetHatchPattern(-1, rows));
    EXPECT_EQ(MakeHatchBrush(53, 0xFF000000u, 0xFFFFFFFFu).style(), Qt::NoBrush);

    // Set bits take the first colour and clear bits the second. Row 0 of style 0 is fully set and
    // row 1 fully clear; the half-transparent green must come back with its alpha of 0x80 intact.
    const QImage image = MakeHatchImage(0, 0xFFFF0000u, 0x8000FF00u);
    ASSERT_EQ(image.size(), QSize(8, 8));
    EXPECT_EQ(image.pixel(3, 0), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(3, 1), 0x8000FF00u);

    // A hatch area layer repeats the pattern from the device origin.
    TAreaCell_ cell(nullptr);
    auto layer = std::make_unique<TAreaHatchLayer_>(cell.Layers.get());
    layer->Hatch->SetHatch(0);
    cell.Layers->Add(std::move(layer));
    TCanvas c(32, 32);
    EXPECT_TRUE(DrawAreaCellPreview(cell, c.G(), 0, 0, 32, 32, 100, 0));
    // Style 0 has its line in the first row of each 8-row tile. Rows 8 and 24 are multiples of 8
    // and black; row 9 is the second row of its tile and stays background.
    EXPECT_EQ(c.At(5, 8), Black);
    EXPECT_EQ(c.At(5, 9), White);
    EXPECT_EQ(c.At(30, 24), Black);
}

TEST_F(Render, LinePensFollowTheirKinds)
{
    TLineCell_ cell(nullptr);
    // Builds a layer of the given kind and fills in those settings its pen element has. The layer
    // is made with the local cell's list as its owner but is never added to it, so the cell has to
    // outlive the layers made here.
    auto make = [&](qint32 kind, float width, std::vector<float> dash = {}, float offset = 0,
                    std::vector<float> compound = {}) {
        auto layer = CreateLineLayer(kind, cell.Layers.get());
        TSimpleLineElement_ *pen = layer->GetPen();
        // The caps and the join get three different values, so a pen that mixes them up fails the
        // comparisons in the loop below.
        pen->LineStartCap = 2;
        pen->LineEndCap = 3;
        pen->LineJoin = 1;
        // The casts are independent tests and not a chain, since one element can match several of
        // them. Width is assigned through the first two alone, so a dashed or compound element
        // receives it by deriving from one of those classes.
        if (auto *p = dynamic_cast<TSolidLineElement_ *>(pen)) p->Width = width;
        if (auto *p = dynamic_cast<THatchLineElement_ *>(pen)) p->Width = width;
        // The commas join three assignments into the single statement governed by the if. This is
        // also the only place that sets DashCap, which the scaling check further down reads back.
        if (auto *p = dynamic_cast<TCustomDashLineElement_ *>(pen)) p->Dash = dash, p->DashOffset = offset, p->DashCap = 2;
        if (auto *p = dynamic_cast<THatchDashLineElement_ *>(pen)) p->Dash = dash, p->DashOffset = offset;
        if (auto *p = dynamic_cast<THatchDashCompoundLineElement_ *>(pen)) {
            p->Dash = dash;
            p->DashOffset = offset;
            p->Compound = compound;
        }
        if (auto *p = dynamic_cast<TCompoundLineElement_ *>(pen)) p->Compound = compound;
        if (auto *p = dynamic_cast<TCompoundDashLineElement_ *>(pen)) p->Compound = compound;
        if (auto *p = dynamic_cast<THatchCompoundLineElement_ *>(pen)) p->Compound = compound;
        return layer;
    };
    // Pairs of start and end as fractions of the pen's width: one stripe from 0 to 0.25 and
    // another from 0.75 to 1.
    const std::vector<float> stripes = {0, 0.25f, 0.75f, 1};
    struct TCase {
        const char *Name;
        qint32 Kind;
        float Width;
        std::vector<float> Dash;
        float Offset;
        std::vector<float> Compound;
        // The expected width at a factor of 1. Plain dashed, hatched dashed and hatched dashed
        // compound lines of 0.5 are raised to 1; solid, hatched compound and compound dashed lines
        // keep 0.5.
        double PenWidth;
        // Lengths in multiples of the pen's width, as QPen wants them: 8 and 4 pixels on a width
        // of 4 become 2 and 1. For lines of 1 pixel or less the lengths stay as stored, so 8 and 4
        // at width 0.5 remain 8 and 4.
        QList<double> PenDash;
        // Converted like the lengths and, for most kinds, negated: 2 pixels on a width of 4 give
        // -0.5. The compound dashed kind keeps the sign and gives 0.5.
        double PenOffset;
        // The number of start and end pairs that survive. A compound pen needs more than 1 pixel
        // of width for its stripes (none at 1, two at 1.5), while both hatched compound kinds keep
        // them even at 0.5.
        qsizetype Stripes;
    } cases[] = {
        {"solid", LINE_LAYER_SOLID, 0.5f, {}, 0, {}, 0.5, {}, 0, 0},
        {"thin dashed: width raised, lengths as they are", LINE_LAYER_DASH, 0.5f, {3, 1}, 1, {}, 1.0, {3, 1}, -1, 0},
        {"dashed 4 px: 8 px dash is 2", LINE_LAYER_DASH, 4, {8, 4}, 2, {}, 4.0, {2, 1}, -0.5, 0},
        {"thin compound: no stripes", LINE_LAYER_COMPOUND_SOLID, 1, {}, 0, stripes, 1.0, {}, 0, 0},
        {"compound", LINE_LAYER_COMPOUND_SOLID, 1.5f, {}, 0, stripes, 1.5, {}, 0, 2},
        {"compound dashed: offset not negated", LINE_LAYER_COMPOUND_DASH, 4, {8, 4}, 2, stripes, 4.0, {2, 1}, 0.5, 2},
        {"thin compound dashed", LINE_LAYER_COMPOUND_DASH, 0.5f, {8, 4}, 2, stripes, 0.5, {8, 4}, 2, 0},
        {"hatched", LINE_LAYER_HATCH, 3, {}, 0, {}, 3.0, {}, 0, 0},
        {"hatched dashed", LINE_LAYER_HATCHDASH, 0.5f, {2, 2}, 1, {}, 1.0, {2, 2}, -1, 0},
        {"hatched compound: stripes at any width", LINE_LAYER_HATCH_COMPOUND, 0.5f, {}, 0, stripes, 0.5, {}, 0, 2},
        {"hatched dashed compound", LINE_LAYER_HATCH_DASH_COMPOUND, 0.5f, {2, 2}, 1, stripes, 1.0, {2, 2}, -1, 2},
    };
    for (const TCase &c : cases) {
        auto layer = make(c.Kind, c.Width, c.Dash, c.Offset, c.Compound);
        const auto pen = MakeLinePen(*layer, 1.0);
        // The pen is dereferenced in the next lines, so a missing one has to end the test here.
        ASSERT_TRUE(pen) << c.Name;
        EXPECT_DOUBLE_EQ(pen->Width, c.PenWidth) << c.Name;
        EXPECT_EQ(pen->Dash, c.PenDash) << c.Name;
        EXPECT_DOUBLE_EQ(pen->DashOffset, c.PenOffset) << c.Name;
        EXPECT_EQ(pen->Stripes().size(), c.Stripes) << c.Name;
        EXPECT_EQ(pen->StartCap, 2) << c.Name;
        EXPECT_EQ(pen->EndCap, 3) << c.Name;
        EXPECT_EQ(pen->Join, 1) << c.Name;
        // Hatched kinds paint with the 8 x 8 pattern as a texture, the others with a plain colour.
        const bool hatched = c.Kind == LINE_LAYER_HATCH || c.Kind == LINE_LAYER_HATCHDASH
            || c.Kind == LINE_LAYER_HATCH_COMPOUND || c.Kind == LINE_LAYER_HATCH_DASH_COMPOUND;
        EXPECT_EQ(pen->Brush.style(), hatched ? Qt::TexturePattern : Qt::SolidPattern) << c.Name;
    }
    // A shape layer repeats a shape and has no pen of its own, so the result is empty. Callers
    // have to test it before use.
    TShapeLineLayer_ shape(cell.Layers.get());
    EXPECT_FALSE(MakeLinePen(shape, 1.0));

    // The factor scales widths and lengths.
    auto dashed = make(LINE_LAYER_DASH, 2, {4, 2}, 0);
    const auto scaled = MakeLinePen(*dashed, 3.0);
    EXPECT_DOUBLE_EQ(scaled->Width, 6.0);
    EXPECT_EQ(scaled->Dash, (QList<double> {2, 1}));
    EXPECT_EQ(scaled->DashCap, 2);

    // Area line pens: solid lines keep a thin width, dashed lines raise it.
    TAreaSolidLinesLayer_ solidLines(nullptr);
    solidLines.Pen->Width = 0.5f;
    EXPECT_DOUBLE_EQ(MakeAreaLinesPen(solidLines, 1.0)->Width, 0.5);
    TAreaDashLinesLayer_ dashLines(nullptr);
    // At a factor of 2 the width is 4, the lengths of 4 become 8 pixels or 2 widths, and the
    // offset of 2 becomes 4 pixels or 1 width. Unlike the dashed line layers above, the offset
    // keeps its sign.
    dashLines.Pen->Width = 2;
    dashLines.DashPen()->Dash = {4, 4};
    dashLines.DashPen()->DashOffset = 2;
    const auto areaPen = MakeAreaLinesPen(dashLines, 2.0);
    EXPECT_DOUBLE_EQ(areaPen->Width, 4.0);
    EXPECT_EQ(areaPen->Dash, (QList<double> {2, 2}));
    EXPECT_DOUBLE_EQ(areaPen->DashOffset, 1.0);
    TAreaSolidLayer_ solidArea(nullptr);
    // Each maker answers empty for the other's layers: a solid fill has no line pen, and a lines
    // layer has no brush. Drawing code can tell the two families apart by this.
    EXPECT_FALSE(MakeAreaLinesPen(solidArea, 1.0));
    EXPECT_FALSE(MakeAreaBrush(solidLines, 1.0));

    // Borders and fills.
    TShapeRectElement_ rect(nullptr);
    // A new rectangle has neither border nor fill, and both makers report that as empty instead of
    // giving a default pen or brush.
    EXPECT_FALSE(MakeBorderPen(rect.Border.get(), 1.0));
    EXPECT_FALSE(MakeFillBrush(rect.Fill.get()));
    rect.SetSolidBorder(0xFF00FF00u, 0.5f);
    rect.Border->LineStartCap = 2;
    rect.SetSolidFill(0x80FF0000u);
    // The border width of 0.5 scales by 4 to 2. The fill takes no factor, since a plain colour has
    // no size, and it keeps its alpha.
    const auto border = MakeBorderPen(rect.Border.get(), 4.0);
    EXPECT_DOUBLE_EQ(border->Width, 2.0);
    EXPECT_EQ(border->StartCap, 2);
    EXPECT_EQ(border->Brush.color(), QColor(0, 255, 0));
    EXPECT_EQ(MakeFillBrush(rect.Fill.get())->color(), QColor::fromRgba(0x80FF0000u));
}

TEST_F(Render, DashPatternsAndStripesAsDrawn)
{
    TSymPen pen;
    // QPen needs an even number of entries because they alternate between dash and gap. Repeating
    // 3, 1, 2 makes the second round swap roles: 3 on, 1 off, 2 on, then 3 off, 1 on, 2 off.
    pen.Dash = {3, 1, 2};
    EXPECT_EQ(pen.DashPattern(), (QList<double> {3, 1, 2, 3, 1, 2})) << "an odd pattern is repeated";
    pen.Dash = {2, 0};
    EXPECT_TRUE(pen.DashPattern().isEmpty()) << "a length of 0 makes the pen solid";
    // A length that is not a number empties the whole pattern, just like a length of 0, so it
    // never reaches QPen.
    pen.Dash = {2, std::nanf("")};
    EXPECT_TRUE(pen.DashPattern().isEmpty());
    // Entries are read in pairs. A last entry without a partner is dropped, so three values give
    // one stripe and a lone value gives none. A pair that runs backwards or leaves the range 0 to
    // 1 is no stripe either.
    struct TCase {
        QList<double> Compound;
        qsizetype Stripes;
    } cases[] = {
        {{0, 0.4, 0.6, 1}, 2}, {{0, 0.3, 0.7}, 1}, {{0.5}, 0}, {{}, 0}, {{0.6, 0.4}, 0}, {{0, 1.5}, 0}, {{-0.1, 0.5}, 0},
    };
    for (const TCase &c : cases) {
        pen.Compound = c.Compound;
        EXPECT_EQ(pen.Stripes().size(), c.Stripes);
    }
    pen.Width = 4;
    pen.Dash = {3, 1, 2};
    pen.DashOffset = 0.5;
    pen.StartCap = pen.EndCap = 2;
    const QPen q = pen.ToQPen();
    EXPECT_EQ(q.dashPattern().size(), 6);
    EXPECT_DOUBLE_EQ(q.widthF(), 4.0);
    // With the dashes gone and both caps set to 2, QPen can draw the caps itself.
    pen.Dash.clear();
    EXPECT_EQ(pen.ToQPen().capStyle(), Qt::RoundCap);
    // QPen has a single cap style for both ends, so two different caps leave it flat. The stroke
    // test below checks that DrawPenLine still shows each end in its own shape.
    pen.EndCap = 0;
    EXPECT_EQ(pen.ToQPen().capStyle(), Qt::FlatCap);
}

TEST_F(Render, StrokesOfDashesStripesAndCaps)
{
    // Dashes in multiples of the width: width 2, pattern 5 on 5 off is 10 pixels on, 10 off.
    {
        TCanvas c(64, 16);
        TSymPen pen;
        // Black is given explicitly here; the other blocks leave the brush alone and expect the
        // same black from a new pen.
        pen.Brush = QBrush(Qt::black);
        pen.Width = 2;
        pen.Dash = {5, 5};
        DrawPenLine(c.G(), pen, QPointF(0, 8), QPointF(64, 8));
        EXPECT_EQ(c.At(2, 8), Black);
        EXPECT_EQ(c.At(8, 8), Black);
        EXPECT_EQ(c.At(12, 8), White);
        EXPECT_EQ(c.At(18, 8), White);
        EXPECT_EQ(c.At(22, 8), Black);
    }
    // An odd pattern at width 1: 3 on, 1 off, 2 on, 3 off, 1 on, 2 off.
    {
        TCanvas c(24, 4);
        TSymPen pen;
        pen.Width = 1;
        pen.Dash = {3, 1, 2};
        DrawPenLine(c.G(), pen, QPointF(0, 2), QPointF(24, 2));
        QString runs;
        // One full period is 3 + 1 + 2 + 3 + 1 + 2 = 12 pixels at width 1. Each pixel becomes one
        // character, so a failure prints the whole run instead of a single wrong position.
        for (int x = 0; x < 12; ++x)
            runs += c.At(x, 2) == White ? '.' : '#';
        EXPECT_EQ(runs, "###.##...#..");
    }
    // Stripes of a compound pen: width 12, stripes 0 to 0.25 and 0.75 to 1 leave the middle free.
    {
        TCanvas c(64, 64);
        TSymPen pen;
        // Centred on y = 32, the pen reaches from 26 to 38. Its stripes cover rows 26 to 28 and 35
        // to 37; row 32 lies in the gap and row 39 beyond the pen.
        pen.Width = 12;
        pen.Compound = {0, 0.25, 0.75, 1};
        DrawPenLine(c.G(), pen, QPointF(0, 32), QPointF(64, 32));
        EXPECT_EQ(c.At(30, 27), Black);
        EXPECT_EQ(c.At(30, 32), White);
        EXPECT_EQ(c.At(30, 36), Black);
        EXPECT_EQ(c.At(30, 39), White);
    }
    // Different end caps: round at the start, flat at the end, square, triangle.
    {
        TCanvas c(64, 64);
        TSymPen pen;
        // A cap on this pen reaches 5 pixels past the end of the line. (17, 20) is 3 pixels before
        // the start and so inside the round cap. (15, 16) is about 6 pixels from the start point:
        // outside the circle, though a square cap would cover it.
        pen.Width = 10;
        pen.StartCap = 2;
        pen.EndCap = 0;
        DrawPenLine(c.G(), pen, QPointF(20, 20), QPointF(40, 20));
        // The same pen with square and triangle caps, on a second line far enough below for the
        // two not to touch. (43, 42) would be inside a square cap, but a triangle has already
        // narrowed that far from the axis.
        pen.StartCap = 1;
        pen.EndCap = 3;
        DrawPenLine(c.G(), pen, QPointF(20, 45), QPointF(40, 45));
        EXPECT_EQ(c.At(17, 20), Black) << "round start";
        EXPECT_EQ(c.At(15, 16), White) << "round, not square";
        EXPECT_EQ(c.At(42, 20), White) << "flat end";
        EXPECT_EQ(c.At(16, 41), Black) << "square start";
        EXPECT_EQ(c.At(42, 45), Black) << "triangle end";
        EXPECT_EQ(c.At(43, 42), White) << "triangle, not square";
    }
    // A pen thinner than a pixel still draws a line.
    {
        TCanvas c(16, 16);
        TSymPen pen;
        pen.Width = 0.2;
        DrawPenLine(c.G(), pen, QPointF(0, 8), QPointF(16, 8));
        // Exactly one pixel in each of the 16 columns: the thin line neither vanishes nor breaks
        // up.
        EXPECT_EQ(c.Painted(), 16);
    }
}

TEST_F(Render, ParallelLines)
{
    const QList<QLineF> horizontal = ParallelLines(QRectF(0, 0, 100, 100), 0, 10, 0, 1);
    // The lines start one step before the rectangle and go on past its far edge: from -10 to 100
    // in steps of 10 makes 12.
    ASSERT_EQ(horizontal.size(), 12);
    EXPECT_EQ(horizontal.first(), QLineF(0, -10, 100, -10));
    EXPECT_EQ(horizontal.last(), QLineF(0, 100, 100, 100));
    // Half a turn gives the same lines, with equal end points and in the same order.
    EXPECT_EQ(ParallelLines(QRectF(0, 0, 100, 100), 180, 10, 0, 1), horizontal);

    const QList<QLineF> vertical = ParallelLines(QRectF(0, 0, 100, 100), 90, 10, 3, 1);
    ASSERT_FALSE(vertical.isEmpty());
    // One step and the offset before the left edge: 0 - 10 - 3 = -13. The next lines follow at -3,
    // 7 and so on up to 97; another one at 107 would lie past the limit of 101, which is 1 pixel
    // beyond the right edge.
    EXPECT_EQ(vertical.first(), QLineF(-13, 0, -13, 100));
    EXPECT_LE(vertical.last().x1(), 101);
    EXPECT_GT(vertical.last().x1() + 10, 101);

    // With the step raised to 1 the lines run from -1 to 11, again 1 pixel past the edge, which
    // makes 13. A negative step is treated the same way, since it would move away from the far
    // edge.
    EXPECT_EQ(ParallelLines(QRectF(0, 0, 10, 10), 0, 0.25, 0, 1).size(), 13) << "a step below 1 pixel is 1";
    EXPECT_EQ(ParallelLines(QRectF(0, 0, 10, 10), 0, -5, 0, 1).size(), 13);

    // Every angle: lines in its direction, at most the spacing apart across the whole rectangle.
    const QRectF r(5, 7, 90, 60);
    // Covers every quarter of the turn, the two axes, a negative angle and one beyond a full turn.
    // Adding 360 before the remainder brings them into range: -45 becomes 315 and then 135, 405
    // becomes 765 and then 45.
    for (double angle : {30.0, 45.0, 60.0, 120.0, 135.0, 150.0, 200.0, 250.0, 300.0, 330.0, -45.0, 405.0, 0.0, 90.0}) {
        const double distance = 10;
        const QList<QLineF> lines = ParallelLines(r, angle, distance, 2, 1);
        ASSERT_FALSE(lines.isEmpty()) << angle;
        for (const QLineF &line : lines)
            EXPECT_LT(AngleGap(Direction(line), std::fmod(angle + 360.0, 180.0)), 1.5) << angle;
        // Samples the rectangle on a grid of 7 pixels and looks for the nearest line at each
        // point. Lines missing in a corner show up there as a distance that is too large.
        for (double y = r.top(); y <= r.bottom(); y += 7)
            for (double x = r.left(); x <= r.right(); x += 7) {
                double nearest = 1e9;
                for (const QLineF &line : lines) {
                    const QPointF d = line.p2() - line.p1();
                    const double len = std::hypot(d.x(), d.y());
                    // The cross product of the line's direction with the vector from its start to
                    // the point, divided by the line's length, is the perpendicular distance to
                    // the line.
                    const double dist = std::fabs((x - line.x1()) * d.y() - (y - line.y1()) * d.x()) / len;
                    nearest = std::min(nearest, dist);
                }
                EXPECT_LE(nearest, distance / 2 + 1.5) << "angle " << angle << " at " << x << ", " << y;
            }
        // The samples of one wrong angle can already fail many times, so the remaining angles are
        // skipped.
        if (HasFailure()) break;
    }

    // Values no drawing can use give no lines, or a few; never endless steps.
    EXPECT_TRUE(ParallelLines(r, std::nan(""), 10, 0, 1).isEmpty());
    EXPECT_TRUE(ParallelLines(r, 0, std::numeric_limits<double>::infinity(), 0, 1).isEmpty());
    EXPECT_TRUE(ParallelLines(r, 0, 10, std::numeric_limits<double>::infinity(), 1).isEmpty());
    // A huge but finite offset has to be reduced to a remainder of the step first. Walking from
    // -1e30 in steps of 10 would never arrive, because adding 10 to such a double leaves it
    // unchanged.
    EXPECT_LE(ParallelLines(r, 0, 10, 1e30, 1).size(), 10);
    EXPECT_LE(ParallelLines(r, 0, 10, -1e30, 1).size(), 10);
    EXPECT_LE(ParallelLines(r, 135, 10, 1e30, 1).size(), 20);
    // Nearly vertical and with a minute step at once: the lower limit on the step keeps the count
    // in the range of the rectangle's size in pixels.
    EXPECT_LE(ParallelLines(r, 89.9999, 1e-9, 0, 1).size(), 200);

    TCanvas c(32, 32);
    TSymPen pen;
    // The same geometry drawn with a pen left at its defaults: row 10 carries a line, and row 15
    // lies halfway to the next.
    EXPECT_EQ(DrawParallelLines(pen, c.G(), QRectF(0, 0, 32, 32), 0, 10, 0), S_OK);
    EXPECT_EQ(c.At(5, 10), Black);
    EXPECT_EQ(c.At(5, 15), White);
}

TEST_F(Render, AreaLayersFillTheirRectangle)
{
    TAreaCell_ cell(nullptr);
    cell.SizeType = SIZE_TYPE_PIXELS;
    auto solid = std::make_unique<TAreaSolidLayer_>(cell.Layers.get());
    solid->Color = 0xFF0000FFu;
    cell.Layers->Add(std::move(solid));
    auto lines = std::make_unique<TAreaSolidLinesLayer_>(cell.Layers.get());
    lines->Distance = 10;
    lines->Pen->Width = 1;
    cell.Layers->Add(std::move(lines));
    TCanvas c(64, 64);
    // The canvas has 96 dpi, so units are pixels here. Layers are drawn in the order they were
    // added, which puts the lines on top of the blue fill: row 20 is a line and row 25 shows the
    // fill.
    EXPECT_TRUE(DrawAreaCellPreview(cell, c.G(), QRect(10, 10, 40, 40), 100, 0));
    EXPECT_EQ(c.At(5, 20), White) << "nothing outside the rectangle";
    EXPECT_EQ(c.At(55, 20), White);
    EXPECT_EQ(c.At(20, 5), White) << "the lines above it are clipped";
    EXPECT_EQ(c.At(20, 20), Black) << "a line over the fill";
    EXPECT_EQ(c.At(20, 25), qRgb(0, 0, 255));

    // A texture: the picture scaled into the texture rectangle and repeated.
    TAreaTextureLayer_ texture(cell.Layers.get());
    texture.Texture->SetBytes(TestPng(2, 1)); // blue, red
    texture.Texture->Kind = IMAGE_KIND_PNG;
    // The two source pixels are stretched to 8 x 4, so columns 0 to 3 are blue and 4 to 7 red. (9,
    // 5) falls on (1, 1) of the next tile to the right and below and is blue again.
    texture.Texture->SizeX = 8;
    texture.Texture->SizeY = 4;
    TCanvas t(32, 32);
    EXPECT_TRUE(DrawAreaLayer(texture, t.G(), 0, 0, 32, 32, 100, 0));
    EXPECT_EQ(t.At(1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(t.At(6, 1), qRgb(255, 0, 0));
    EXPECT_EQ(t.At(9, 5), qRgb(0, 0, 255)) << "repeated";

    // A texture in the clamp mode is drawn once; one that cannot be decoded draws nothing.
    texture.Texture->WrapMode = 4;
    TCanvas once(32, 32);
    EXPECT_TRUE(DrawAreaLayer(texture, once.G(), 0, 0, 32, 32, 100, 0));
    EXPECT_EQ(once.At(1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(once.At(9, 5), White);
    // The bytes are still those of the PNG; the kind decides how they are read. The layer answers
    // success and leaves the canvas alone, so one bad picture does not stop the layers around it.
    texture.Texture->Kind = IMAGE_KIND_EMF;
    TCanvas none(32, 32);
    EXPECT_TRUE(DrawAreaLayer(texture, none.G(), 0, 0, 32, 32, 100, 0));
    EXPECT_EQ(none.Painted(), 0);
}

TEST_F(Render, LineCellLayersLieAtTheirDistances)
{
    // Distances -2, 0 and 2 units at 4 pixels per unit: three strokes 8 pixels apart, the first above the axis.
    const auto cell = SolidLineCell({-2, 0, 2}, 1);
    // 384 dpi is 4 times 96. Each stroke is then 4 pixels wide: rows 22 to 25, 30 to 33 and 38 to
    // 41, which leaves the rows tested for white between and outside them.
    TCanvas c(64, 64, 384);
    EXPECT_DOUBLE_EQ(GetPixelsPerUnit(c.G(), SIZE_TYPE_PIXELS, 0, 0), 4.0);
    EXPECT_TRUE(DrawLineCellPreview(*cell, c.G(), 0, 32, 64, 32, 100, 0));
    for (int y : {24, 32, 40})
        EXPECT_EQ(c.At(30, y), Black) << y;
    for (int y : {20, 28, 36, 44})
        EXPECT_EQ(c.At(30, y), White) << y;

    // One layer alone ignores its distance.
    TCanvas one(64, 64, 384);
    // Layer 0 has a distance of -2 and would lie on row 24 within its cell. Drawn alone it is on
    // the axis at row 32.
    EXPECT_TRUE(DrawLineLayerPreview(*cell->Layers->GetLayer(0), one.G(), 0, 32, 64, 32, 100, 0));
    EXPECT_EQ(one.At(30, 32), Black);
    EXPECT_EQ(one.At(30, 24), White);
}

TEST_F(Render, ShapeLinesRepeatAndStopOnAStepThatDoesNotAdvance)
{
    TLineCell_ cell(nullptr);
    cell.SizeType = SIZE_TYPE_PIXELS;
    auto layer = std::make_unique<TShapeLineLayer_>(cell.Layers.get());
    TShapeDef_ &shape = *layer->Shape;
    AddRect(shape, 0, 0, 2, 2, 0xFF000000u);
    shape.Distance = 10;
    // Taken before the move. The layer stays at the same address once the cell owns it, so this
    // pointer and the reference to its shape remain valid for the whole test.
    TShapeLineLayer_ *shapeLayer = layer.get();
    cell.Layers->Add(std::move(layer));

    TCanvas repeated(64, 16);
    // A 2 x 2 stamp centred on x covers columns x - 1 and x. With a step of 10 the stamps sit at
    // 0, 10, 20 and so on to 60, and column 5 is in a gap.
    EXPECT_TRUE(DrawShapeLine(*shapeLayer, repeated.G(), 0, 8, 64, 8, 100, 0));
    for (int x : {0, 10, 20, 60})
        EXPECT_EQ(repeated.At(x, 8), Black) << x;
    EXPECT_EQ(repeated.At(5, 8), White);

    // With these steps the position never moves forward, so a loop that waited for the end of the
    // line would not finish. Starting at x = 10 keeps the single stamp wholly on the canvas, which
    // makes the count of 4 pixels exact.
    for (float step : {0.0f, -5.0f, std::nanf("")}) {
        shape.Distance = step;
        TCanvas once(64, 16);
        EXPECT_TRUE(DrawShapeLine(*shapeLayer, once.G(), 10, 8, 64, 8, 100, 0)) << step;
        EXPECT_EQ(once.At(10, 8), Black) << step;
        EXPECT_EQ(once.Painted(), 4) << "a step of " << step << " draws the shape once";
    }

    // At another resolution the stamp grows with the factor: 2 x 2 units at 4 pixels per unit.
    shape.Distance = 100;
    TCanvas fine(64, 16, 384);
    EXPECT_TRUE(DrawShapeLine(*shapeLayer, fine.G(), 10, 8, 64, 8, 100, 0));
    EXPECT_EQ(fine.Painted(), 64);
    EXPECT_EQ(fine.At(13, 11), Black);

    // The middle, start and end positions draw once; the shape's x axis runs along the line.
    shape.Distance = 10;
    shape.Elements->Clear();
    // A bar from 0 to 8 along the shape's x axis and 1 to each side of it. It is not symmetrical
    // about the origin, so its place on the canvas shows both the anchor point and the direction.
    AddRect(shape, 4, 0, 8, 2, 0xFF000000u);
    // Position 1 anchors the shape at the middle of the line. For the line straight down, the bar
    // covers rows 32 to 39; without the turn it would reach (36, 32) instead.
    shape.Position = 1;
    TCanvas middle(64, 64);
    EXPECT_TRUE(DrawShapeLine(*shapeLayer, middle.G(), 32, 0, 32, 64, 100, 0));
    EXPECT_EQ(middle.At(32, 35), Black) << "drawn downwards from the middle";
    EXPECT_EQ(middle.At(36, 32), White);
    // Position 3 anchors it at the end: the bar runs on from x = 50 to 58, past the line itself.
    shape.Position = 3;
    TCanvas end(64, 64);
    EXPECT_TRUE(DrawShapeLine(*shapeLayer, end.G(), 0, 32, 50, 32, 100, 0));
    EXPECT_EQ(end.At(54, 32), Black);
    EXPECT_EQ(end.At(10, 32), White);
    // An unknown position draws nothing but still counts as success.
    shape.Position = 9;
    TCanvas nothing(64, 64);
    EXPECT_TRUE(DrawShapeLine(*shapeLayer, nothing.G(), 0, 32, 50, 32, 100, 0));
    EXPECT_EQ(nothing.Painted(), 0);
}

TEST_F(Render, PointCellsAroundTheirCentre)
{
    TPointCell_ cell(nullptr);
    cell.SizeType = SIZE_TYPE_PIXELS;
    cell.ImageType = POINT_IMAGE_SHAPE;
    // Half of 10 moves the shape's origin from (32, 32) to (27, 27), where the 2 x 2 red square is
    // centred. The 4 painted pixels also prove that the background colour is ignored while its
    // flag is false.
    cell.SizeX = 10;
    cell.SizeY = 10;
    cell.Shape->Width = 4;
    cell.Shape->Height = 6;
    AddRect(*cell.Shape, 0, 0, 2, 2, 0xFFFF0000u);

    // The shape's origin at the centre less half of SizeX and SizeY.
    TCanvas plain(64, 64);
    EXPECT_TRUE(DrawPointCellPreview(cell, plain.G(), 32, 32, 100, 0, false, 0xFF0000FFu));
    EXPECT_EQ(plain.At(27, 27), qRgb(255, 0, 0));
    EXPECT_EQ(plain.Painted(), 4);

    // With the background: the centre less half the shape's own Width and Height.
    TCanvas filled(64, 64);
    // The origin is now 32 - 4 / 2 = 30 and 32 - 6 / 2 = 29. The blue area covers 30 to 33 across
    // and 29 to 34 down, so (33, 33) shows the background and the earlier place at (27, 27) is
    // empty.
    EXPECT_TRUE(DrawPointCellPreview(cell, filled.G(), 32, 32, 100, 0, true, 0xFF0000FFu));
    EXPECT_EQ(filled.At(30, 29), qRgb(255, 0, 0));
    EXPECT_EQ(filled.At(33, 33), qRgb(0, 0, 255));
    EXPECT_EQ(filled.At(27, 27), White);

    // A picture stretched to SizeX x SizeY around the centre.
    cell.ImageType = POINT_IMAGE_PICTURE;
    cell.Kind = IMAGE_KIND_GIF;
    cell.Data->SetBytes(RedGif);
    TCanvas picture(64, 64);
    // 10 x 10 around (32, 32) covers 27 to 36 on both axes. (28, 28) and (36, 36) are inside, (38,
    // 38) is outside.
    EXPECT_TRUE(DrawPointCellPreview(cell, picture.G(), 32, 32, 100, 0, false, 0));
    EXPECT_EQ(picture.At(28, 28), qRgb(255, 0, 0));
    EXPECT_EQ(picture.At(36, 36), qRgb(255, 0, 0));
    EXPECT_EQ(picture.At(38, 38), White);

    // Pictures that cannot be decoded here: nothing drawn, no error, size 0 x 0.
    for (qint32 kind : {IMAGE_KIND_WMF, IMAGE_KIND_EMF, IMAGE_KIND_VXS}) {
        cell.Kind = kind;
        // The length of 6 is given because the literal contains zero bytes; read as a plain C
        // string it would end at the first of them.
        cell.Data->SetBytes(QByteArray("\x01\x00\x09\x00\x00\x03", 6) + QByteArray(64, '\0'));
        TCanvas blank(64, 64);
        EXPECT_TRUE(DrawPointCellPreview(cell, blank.G(), 32, 32, 100, 0, false, 0)) << kind;
        EXPECT_EQ(blank.Painted(), 0) << kind;
        // Starting from -1 shows that GetPictureSize writes both values even when there is no
        // picture to measure.
        qint32 w = -1, h = -1;
        cell.GetPictureSize(w, h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
    EXPECT_FALSE(DecodePicture(IMAGE_KIND_GIF, RedGif).isNull());
    EXPECT_EQ(DecodePicture(IMAGE_KIND_GIF, RedGif).size(), QSize(1, 1));
    EXPECT_FALSE(DecodePicture(IMAGE_KIND_PNG, TestPng()).isNull());
    // Data that does not match its kind gives a null image rather than an error: plain text, no
    // bytes at all, and markup for another image format.
    EXPECT_TRUE(DecodePicture(IMAGE_KIND_PNG, "not a picture").isNull());
    EXPECT_TRUE(DecodePicture(IMAGE_KIND_PNG, QByteArray()).isNull());
    EXPECT_TRUE(DecodePicture(IMAGE_KIND_PNG, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>").isNull());
}

TEST_F(Render, ShapeElements)
{
    // A line element without border draws nothing, closed and filled though it is.
    TShapeLineElement_ line(nullptr);
    line.Closed = true;
    line.SetVertex(0, {2, 2});
    line.SetVertex(1, {30, 2});
    line.SetVertex(2, {30, 30});
    line.SetSolidFill(0xFFFF0000u);
    // Returns success with nothing painted, so a missing border hides the fill of a line element
    // as well.
    TCanvas none(32, 32);
    EXPECT_TRUE(DrawShapeElement(line, none.G(), 1.0));
    EXPECT_EQ(none.Painted(), 0);
    // The border makes the fill appear too. The triangle takes the upper right half of the canvas:
    // (25, 10) is inside it and (5, 25) is below its diagonal.
    line.SetSolidBorder(0xFF000000u, 1);
    TCanvas drawn(32, 32);
    EXPECT_TRUE(DrawShapeElement(line, drawn.G(), 1.0));
    EXPECT_EQ(drawn.At(25, 10), qRgb(255, 0, 0));
    EXPECT_EQ(drawn.At(5, 25), White);

    // Rotation about the rotation centre: a bar of 20 x 2 turned by 90 degrees stands upright.
    TShapeRectElement_ bar(nullptr);
    bar.X = 16;
    bar.Y = 16;
    bar.Width = 20;
    bar.Height = 2;
    bar.SetSolidFill(0xFF000000u);
    // Called once the position and size are set, before the angle is applied. Turned about its
    // middle at (16, 16), the bar covers rows 6 to 25, so (16, 9) is black, while (9, 16), which
    // it covers when lying flat, is white.
    bar.ResetRotationCenter();
    bar.RotateAngle = 90;
    TCanvas turned(32, 32);
    EXPECT_TRUE(DrawShapeElement(bar, turned.G(), 1.0));
    EXPECT_EQ(turned.At(16, 9), Black);
    EXPECT_EQ(turned.At(9, 16), White);

    // A colour given for the drawing replaces the stored one by the colour flag.
    bar.RotateAngle = 0;
    TCanvas given(32, 32);
    EXPECT_TRUE(DrawShapeElement(bar, given.G(), 0xFF00FF00u, true, 1.0));
    EXPECT_EQ(given.At(16, 16), qRgb(0, 255, 0));
    // The cast relies on SetSolidFill having put a solid fill there. Flag 3 keeps the stored
    // colour completely, as CombineColor does, so the green given for the drawing has no effect.
    static_cast<TFillSolidDef_ &>(*bar.Fill).ColorEx = 3;
    TCanvas stored(32, 32);
    EXPECT_TRUE(DrawShapeElement(bar, stored.G(), 0xFF00FF00u, true, 1.0));
    EXPECT_EQ(stored.At(16, 16), Black);

    // The outline: no fill, the frame in the given colour.
    TShapeRectElement_ box(nullptr);
    box.X = 16;
    box.Y = 16;
    box.Width = 20;
    box.Height = 20;
    box.SetSolidFill(0xFF000000u);
    TCanvas outline(32, 32);
    // The box has a black fill and no border. Its middle stays white and its left edge at x = 6 is
    // red, so the outline uses neither the stored fill nor the stored border.
    EXPECT_TRUE(DrawShapeElementOutline(box, outline.G(), 0xFFFF0000u, 1.0, 1));
    EXPECT_EQ(outline.At(16, 16), White);
    EXPECT_EQ(outline.At(6, 16), qRgb(255, 0, 0));

    // A shape recorded as a picture draws as the shape itself.
    TShapeDef_ shape;
    AddRect(shape, 5, 5, 4, 4, 0xFF0000FFu, true);
    const auto picture = MakeShapeMetafile(shape, 2.0);
    EXPECT_EQ(picture->boundingRect(), QRect(0, 0, 11, 11));
    TCanvas direct(32, 32), played(32, 32);
    EXPECT_EQ(DrawShapeDef(shape, direct.G(), 2.0), S_OK);
    played.G().drawPicture(0, 0, *picture);
    // Both painters are ended before the images are compared, so all output has arrived. The
    // comparison reads the images directly and not through At, which would otherwise end them.
    direct.Painter->end();
    played.Painter->end();
    EXPECT_EQ(played.Image, direct.Image);
}

TEST_F(Render, SwatchesAndIcons)
{
    TImageList list(16, 16);
    // Each call answers the index of the image it added. The later expected indexes count on this
    // order.
    EXPECT_EQ(AddColorImage(0xFFFF0000u, list), 0);
    QImage swatch = list.Image(0);
    EXPECT_EQ(swatch.pixel(5, 8), 0xFFFF0000u);
    EXPECT_EQ(swatch.pixel(0, 8), 0xFF000000u) << "the frame";
    EXPECT_EQ(qAlpha(swatch.pixel(5, 1)), 0) << "above the rectangle the image stays clear";
    EXPECT_EQ(AddHatchImage(0xFFFFFFFFu, 0xFF000000u, 0, list), 1);
    EXPECT_EQ(AddColorImage(0xFF00FF00u, list), 2);
    EXPECT_EQ(AddColorImage(0xFF0000FFu, list), 3);

    TShapeEllipseElement_ ellipse(nullptr);
    ellipse.SetSolidFill(0xFF00FF00u);
    ellipse.SetSolidBorder(0xFF000000u, 1);
    // An index that exists replaces that image, so the count stays at 4. The index -1 further down
    // appends instead and answers the new position 4.
    EXPECT_EQ(AddShapeElementImage(ellipse, 0xFFFFFFFFu, list, 3), 3);
    EXPECT_EQ(list.Count(), 4);
    // The middle shows the ellipse's fill. The corner lies outside the ellipse and shows the
    // background colour passed in.
    EXPECT_EQ(list.Image(3).pixel(8, 8), 0xFF00FF00u);
    EXPECT_EQ(list.Image(3).pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(AddShapeElementImage(ellipse, 0xFFFFFFFFu, list, -1), 4);
    EXPECT_EQ(list.Count(), 5);

    QPushButton button(QStringLiteral("Colour"));
    button.resize(40, 30);
    // The caption is removed and the icon is 8 pixels smaller than the button each way: 40 x 30
    // gives 32 x 22.
    PaintColorButton(&button, 0xFFFF0000u);
    EXPECT_TRUE(button.text().isEmpty());
    EXPECT_EQ(button.iconSize(), QSize(32, 22));
    const QImage glyph = button.icon().pixmap(QSize(32, 22)).toImage();
    EXPECT_EQ(glyph.pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0) << "the glyph's transparent colour";
}

TEST_F(Render, TextHelpers)
{
    QImage image(200, 20, QImage::Format_ARGB32);
    image.fill(White);
    QPainter p(&image);
    // The painter's current brush is what the helpers fill the rectangle with. Blue is easy to
    // tell from the white image and the black text.
    p.setBrush(QColor(0, 0, 255));
    p.setPen(Qt::black);
    const QFontMetrics metrics(p.font());
    // A text that fits leaves the background alone; one that does not fills the rectangle first.
    DrawTextLeft(p, QRect(0, 0, 200, 20), QStringLiteral("ab"), QStringLiteral("..."));
    // Measured with the painter's own font, so half of this width is too narrow for the text
    // whatever font the machine uses.
    const int wide = metrics.horizontalAdvance(QStringLiteral("a very long text that does not fit"));
    DrawTextLeft(p, QRect(0, 0, wide / 2, 20), QStringLiteral("a very long text that does not fit"),
                 QStringLiteral("..."));
    // No width and no text: the shortening has to come to an end with nothing left to remove.
    DrawTextRight(p, QRect(0, 0, 0, 20), QString(), QStringLiteral("..."));
    p.end();
    // The first call covers this corner with its rectangle, so white here shows that a fitting
    // text did not fill. The top row at (1, 0) belongs to the narrow rectangle, which was filled.
    EXPECT_EQ(image.pixel(199, 19), White);
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 255));
}

TEST_F(Render, EveryKindOfAFullLibraryDraws)
{
    TSymbolLibrary_ lib;
    symlib::AddFullSymbols(lib, 1);
    for (TSymbolList_ *list : {static_cast<TSymbolList_ *>(lib.Points.get()), static_cast<TSymbolList_ *>(lib.Lines.get()),
                               static_cast<TSymbolList_ *>(lib.Areas.get())})
        for (qint32 i = 0; i < list->Count(); ++i) {
            TSymbolItem_ *symbol = list->GetSymbol(i);
            for (qint32 k = 0; k < symbol->Count(); ++k) {
                TSymbolCell_ *cell = symbol->GetCell(k);
                // In pixels the factor does not depend on a scale. With another size type the
                // scales of 100 and 0 could enlarge a cell far beyond the image or give no usable
                // factor at all.
                cell->SizeType = SIZE_TYPE_PIXELS;
                const QImage image = RenderCellPreview(*cell, QSize(64, 64), 100, 0, 0xFFFFFFFFu);
                int painted = 0;
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x)
                        if (image.pixel(x, y) != 0xFFFFFFFFu) ++painted;
                EXPECT_GT(painted, 0) << symbol->Description.toStdString() << " cell " << k;
            }
        }
}

TEST_F(Render, ValuesNoDrawingCanUseDrawNothingOrLittle)
{
    // Widths, lengths, angles and counts from a damaged file: every preview ends, without a crash.
    TSymbolLibrary_ lib;
    symlib::AddFullSymbols(lib, 1);
    const float values[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 1e-30f, 0, -3};
    // The same library is used for every value; each round overwrites the fields set by the one
    // before.
    for (float v : values) {
        TLineCell_ *line = lib.Lines->GetSymbol(0)->GetCell(0);
        for (qint32 i = 0; i < line->Layers->Count(); ++i) {
            TLineLayer_ *layer = line->Layers->GetLayer(i);
            layer->Distance = v;
            if (auto *solid = dynamic_cast<TSolidLineElement_ *>(layer->GetPen())) solid->Width = v;
            if (auto *dash = dynamic_cast<TCustomDashLineElement_ *>(layer->GetPen())) {
                // Three entries, so the pattern also goes through the doubling of odd counts, with
                // a length near 0 between the damaged ones.
                dash->Dash = {v, 1e-7f, v};
                dash->DashOffset = v;
            }
            if (auto *shape = dynamic_cast<TShapeLineLayer_ *>(layer)) {
                // A step of 0 has its own test above. The tiny positive step used here is harder:
                // it passes a test for being above 0, yet added to a coordinate it changes
                // nothing.
                shape->Shape->Distance = v == 0 ? 1e-20f : v;
                // Position 0 repeats the shape along the line, the one case in which a bad step
                // could loop without end.
                shape->Shape->Position = 0;
            }
        }
        TAreaCell_ *area = lib.Areas->GetSymbol(0)->GetCell(0);
        for (qint32 i = 0; i < area->Layers->Count(); ++i) {
            if (auto *lines = dynamic_cast<TAreaLinesLayer_ *>(area->Layers->GetLayer(i))) {
                lines->Angle = v;
                lines->Distance = v;
                lines->Offset = v;
                lines->Pen->Width = v;
            }
            if (auto *texture = dynamic_cast<TAreaTextureLayer_ *>(area->Layers->GetLayer(i))) {
                texture->Texture->SizeX = v;
                texture->Texture->Angle = v;
                texture->Texture->BaseX = v;
            }
        }
        TPointCell_ *point = lib.Points->GetSymbol(1)->GetCell(0);
        for (qint32 i = 0; i < point->Shape->Elements->Count(); ++i) {
            TShapeElement_ *e = point->Shape->Elements->GetElement(i);
            e->RotateAngle = v;
            e->RotateX = v;
            // The cast is unchecked and relies on every element of this library symbol having a
            // solid border.
            static_cast<TBorderSolidLineDef_ &>(*e->Border).Width = v;
            if (auto *rect = dynamic_cast<TShapeRectElement_ *>(e)) rect->Width = v;
        }
        for (TSymbolCell_ *cell : {static_cast<TSymbolCell_ *>(line), static_cast<TSymbolCell_ *>(area),
                                   static_cast<TSymbolCell_ *>(point)})
            for (qint32 sizeType : {0, 3}) {
                cell->SizeType = sizeType;
                // What gets painted is left open. The calls must return, and with an image of the
                // size asked for.
                EXPECT_EQ(RenderCellPreview(*cell, QSize(48, 48), 100, 0).size(), QSize(48, 48)) << v;
            }
    }
}

TEST_F(Render, LineCellsFollowAPolylineWithTheirLayersBesideIt)
{
    // A corner: right along y = 8, then down along x = 56. Layer 0 on the line, layer 1 4 pixels to its right
    // (below the first leg, left of the second), the corner joined.
    auto cell = SolidLineCell({0, 4}, 1);
    // Blue tells the second layer from the first, above all near the corner where both are close
    // together.
    static_cast<TSolidLineLayer_ *>(cell->Layers->GetLayer(1))->LineElement->Color = 0xFF0000FFu;
    const QPolygonF corner({QPointF(8, 8), QPointF(56, 8), QPointF(56, 56)});
    TCanvas c(64, 64);
    // Both scales are 0, which is allowed here because a cell in pixels uses neither.
    EXPECT_TRUE(DrawLineCellAlong(*cell, c.G(), corner, 0, 0));
    const QRgb Blue = qRgb(0, 0, 255);
    // The blue layer lies at y = 8 + 4 = 12 on the first leg and x = 56 - 4 = 52 on the second;
    // (52, 12) is where they join. The white points are 4 pixels to the wrong side, 8 pixels to
    // the right one, and 4 past the end at y = 56.
    const struct {
        int X, Y;
        QRgb Color;
    } cases[] = {
        {30, 8, Black}, {56, 30, Black}, {30, 12, Blue}, {52, 30, Blue}, {52, 12, Blue},
        {30, 4, White}, {60, 30, White}, {30, 16, White}, {48, 30, White}, {56, 60, White},
    };
    for (const auto &k : cases)
        EXPECT_EQ(c.At(k.X, k.Y), k.Color) << k.X << "," << k.Y;

    // Dashes run on round the corner: both legs have ink and gaps.
    TLineCell_ dashed(nullptr);
    dashed.SizeType = SIZE_TYPE_PIXELS;
    auto dash = std::make_unique<TCustomDashLineLayer_>(dashed.Layers.get());
    dash->LineElement->Width = 1;
    dash->LineElement->Dash = {4, 4};
    dashed.Layers->Add(std::move(dash));
    TCanvas d(64, 64);
    EXPECT_TRUE(DrawLineCellAlong(dashed, d.G(), corner, 0, 0));
    int inkH = 0, inkV = 0;
    // 44 pixels are sampled on each leg, and 4 on and 4 off should blacken about 22 of them. The
    // bounds of 10 and 34 allow for any phase but rule out a solid leg or an empty one.
    for (int i = 10; i < 54; ++i) {
        inkH += d.At(i, 8) == Black;
        inkV += d.At(56, i) == Black;
    }
    EXPECT_GT(inkH, 10);
    EXPECT_LT(inkH, 34);
    EXPECT_GT(inkV, 10);
    EXPECT_LT(inkV, 34);

    // A shape layer repeats along the whole polyline, past the corner.
    TLineCell_ shapes(nullptr);
    shapes.SizeType = SIZE_TYPE_PIXELS;
    auto layer = std::make_unique<TShapeLineLayer_>(shapes.Layers.get());
    AddRect(*layer->Shape, 0, 0, 2, 2, 0xFF000000u);
    layer->Shape->Distance = 10;
    shapes.Layers->Add(std::move(layer));
    TCanvas s(64, 64);
    // The stamps follow the length along the polyline, which turns at 30. The one at 40 lies 10
    // below the corner at (30, 18) and the one at 60 at (30, 38). (30, 23) is at length 45, midway
    // between two stamps.
    EXPECT_TRUE(DrawLineCellAlong(shapes, s.G(), QPolygonF({QPointF(0, 8), QPointF(30, 8), QPointF(30, 40)}), 0, 0));
    for (const QPoint &p : {QPoint(0, 8), QPoint(20, 8), QPoint(30, 18), QPoint(30, 38)})
        EXPECT_EQ(s.At(p.x(), p.y()), Black) << p.x() << "," << p.y();
    for (const QPoint &p : {QPoint(5, 8), QPoint(30, 23)})
        EXPECT_EQ(s.At(p.x(), p.y()), White) << p.x() << "," << p.y();

    // Nothing for a line without length.
    TCanvas none(64, 64);
    // Two equal points give no direction to offset the layers or turn the shapes by; the call
    // still answers success.
    EXPECT_TRUE(DrawLineCellAlong(*cell, none.G(), QPolygonF({QPointF(5, 5), QPointF(5, 5)}), 0, 0));
    EXPECT_EQ(none.Painted(), 0);
}

TEST_F(Render, AreaCellsFillAPolygonAndNothingElse)
{
    TAreaCell_ cell(nullptr);
    cell.SizeType = SIZE_TYPE_PIXELS;
    auto solid = std::make_unique<TAreaSolidLayer_>(cell.Layers.get());
    solid->Color = 0xFF0000FFu;
    cell.Layers->Add(std::move(solid));
    auto lines = std::make_unique<TAreaSolidLinesLayer_>(cell.Layers.get());
    lines->Distance = 6;
    lines->Pen->Width = 1;
    cell.Layers->Add(std::move(lines));
    // A triangle with a square hole.
    QPainterPath area;
    // With the odd-even rule a point inside both the triangle and the square counts as outside,
    // which is what makes the square a hole whatever way it runs round.
    area.setFillRule(Qt::OddEvenFill);
    area.addPolygon(QPolygonF({QPointF(4, 4), QPointF(60, 4), QPointF(4, 60)}));
    // addPolygon leaves its last side open, so it is closed before the square is added as a
    // subpath of its own.
    area.closeSubpath();
    area.addRect(QRectF(10, 10, 10, 10));
    TCanvas c(64, 64);
    EXPECT_TRUE(DrawAreaCellIn(cell, c.G(), area, 0, 0));
    int inside = 0, blackInside = 0, outside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb p = c.At(x, y);
            const bool hole = x >= 10 && x < 20 && y >= 10 && y < 20;
            // The long side of the triangle is x + y = 64. Points up to 60 count as inside, those
            // above 66 as outside, and the rim of the hole is left out of the outside test,
            // because pixels on an edge may fall either way.
            if (x >= 5 && y >= 5 && x + y <= 60 && !hole) {
                ++inside;
                EXPECT_NE(p, White) << x << "," << y;
                blackInside += p == Black;
            } else if (x + y > 66 || (hole && x > 11 && x < 18 && y > 11 && y < 18)) {
                outside += p != White;
            }
        }
    EXPECT_EQ(outside, 0) << "no fill or line outside the polygon or in its hole";
    EXPECT_GT(blackInside, inside / 20) << "the lines are drawn";
    EXPECT_LT(blackInside, inside / 2);
}
