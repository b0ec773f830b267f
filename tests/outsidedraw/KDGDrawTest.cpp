// Cartodiagram drawing: colours and dash patterns, segment samples, the drawing object, the diagrams.
#include "outsidedraw/uMRKDGDraw.h"
#include "outsidedraw/uOutsideDraw.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>
#include <thread>

namespace {

// Includes the alpha byte, because pixel() on an ARGB32 image returns alpha too and the helpers
// compare whole values.
constexpr QRgb OpaqueWhite = 0xFFFFFFFF;
// Pixels per millimetre, about 3.78. The 37.8 pixels expected throughout the diagram tests are
// therefore 10 mm.
const double Ppm96 = 96.0 / 25.4; // 96 dpi

QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(OpaqueWhite);
    return image;
}

// Converts an expected TColor, which has red in its low byte, to the opaque ARGB value that
// pixel() returns.
QRgb Argb(TColor c) { return KDGColorToArgb(c, 255); }

// Draws into a square of 21 pixels, so the outer pixels are 0 and 20 and the middle is exactly 10.
// The drawing call takes the hatch last and the line's width before its style, unlike the
// parameters here.
QImage Sample(TColor main, TColor second, qint32 hatch, qint32 lineStyle, qint32 lineWidth, TColor lineColor)
{
    QImage image = Blank(21, 21);
    QPainter p(&image);
    DrawKDGSegmentSample(p, main, second, 0, 0, 21, 21, lineWidth, lineStyle, lineColor, hatch);
    return image;
}

// A definition of borderless segments in the given colours.
TMRKDGData Diagram(qint32 type, std::initializer_list<TColor> colours)
{
    TMRKDGData d;
    d.Type = type;
    for (TColor c : colours) {
        TMRKDGSegment s;
        s.MainColor = c;
        // Without borders, counting a segment's colour measures its fill alone.
        s.LineStyle = 0;
        d.Segments.append(s);
    }
    return d;
}

// Anchors the diagram at (100, 100) on a 300 by 300 canvas. The rectangle returned by the drawing
// call is handed out through box when a test needs the geometry as well as the pixels.
QImage Draw(const TMRKDGData &d, std::vector<TKDGValue> values, TKDGValue diameter = {}, QRectF *box = nullptr)
{
    QImage image = Blank(300, 300);
    QPainter p(&image);
    const QRectF r = DrawKDGDiagram(p, d, QPointF(100, 100), values, diameter, QStringLiteral("Label"), Ppm96);
    if (box)
        *box = r;
    return image;
}

// Pixels of colour c along a row or a column.
int CountRow(const QImage &image, int y, QRgb c)
{
    // Only exact matches count, so blended pixels at smoothed edges are left out. Tests that
    // measure lengths allow a tolerance for this.
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
        n += image.pixel(x, y) == c;
    return n;
}
int CountColumn(const QImage &image, int x, QRgb c)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        n += image.pixel(x, y) == c;
    return n;
}
bool AllWhite(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != OpaqueWhite)
                return false;
    return true;
}

} // namespace

TEST(KDGDraw, ColoursAndDashPatterns)
{
    // Red and blue change places and the alpha goes on top: 0x123456 has blue 0x12, green 0x34 and
    // red 0x56, which with alpha 0x80 gives 0x80563412.
    EXPECT_EQ(KDGColorToArgb(0x0000FF, 255), 0xFFFF0000u);
    EXPECT_EQ(KDGColorToArgb(0x123456, 0x80), 0x80563412u);
    EXPECT_EQ(KDGColorToArgb(clSystemColor | 5, 255), 0xFF050000u); // system colours are not resolved

    // Dash and gap lengths per line style. Solid styles such as 1 and 12, and the values 0 and -3,
    // give an empty pattern.
    const std::pair<qint32, std::vector<float>> patterns[] = {
        {2, {9, 3}}, {3, {2, 2}}, {4, {5, 3, 2, 3}}, {9, {9, 3, 3, 3, 3, 3}}, {1, {}}, {12, {}}, {0, {}}, {-3, {}},
    };
    for (const auto &[style, pattern] : patterns)
        EXPECT_EQ(KDGDashPattern(style), pattern) << style;

    EXPECT_EQ(KDGSegmentPen(clRed, 0, 3).style(), Qt::NoPen);
    EXPECT_EQ(KDGSegmentPen(clRed, 12, 3).style(), Qt::SolidLine);
    // Qt counts dash patterns in pen widths, so {18, 6} on a pen 3 wide means dashes of 54 pixels
    // and gaps of 18.
    EXPECT_EQ(KDGSegmentPen(clRed, 6, 3).dashPattern(), QList<qreal>({18, 6}));
    EXPECT_EQ(CreateKDGPen(clRed, 255, 2.5f).widthF(), 2.5);
}

TEST(KDGDraw, SegmentSamples)
{
    // hatch 0: the main colour; no border with line style 0, so the edge keeps the fill.
    QImage solid = Sample(clRed, clBlue, 0, 0, 3, clLime);
    // The middle, a corner and the right edge together show that the fill reaches the outermost
    // pixels when no border covers them.
    EXPECT_EQ(solid.pixel(10, 10), Argb(clRed));
    EXPECT_EQ(solid.pixel(0, 0), Argb(clRed));
    EXPECT_EQ(solid.pixel(20, 10), Argb(clRed));

    // hatch 1 (horizontal lines): rows of the main colour on the second colour.
    QImage hatched = Sample(clRed, clBlue, 1, 0, 0, clBlack);
    // Column 10 crosses all the hatch lines. That both counts add up to 21 shows each pixel has
    // exactly one of the two colours, with no blending between them.
    const int redRows = CountColumn(hatched, 10, Argb(clRed)), blueRows = CountColumn(hatched, 10, Argb(clBlue));
    EXPECT_GT(redRows, 0);
    EXPECT_GT(blueRows, redRows);
    EXPECT_EQ(redRows + blueRows, 21);
    // Each row is compared with its own first pixel, so the test holds wherever the hatch lines
    // fall.
    for (int y = 0; y < 21; ++y)
        EXPECT_EQ(CountRow(hatched, y, hatched.pixel(0, y)), 21) << y; // whole rows

    // Equal colours: one plain colour, whatever the hatch.
    for (qint32 hatch : {1, 27, 53}) {
        // Two full rows of 21 pixels make 42; a single pixel in another colour would lower the
        // sum.
        QImage plain = Sample(clTeal, clTeal, hatch, 0, 0, clBlack);
        EXPECT_EQ(CountRow(plain, 5, Argb(clTeal)) + CountRow(plain, 12, Argb(clTeal)), 42) << hatch;
    }

    // Hatch outside 0..53: no fill.
    for (qint32 hatch : {-1, 54})
        EXPECT_EQ(Sample(clRed, clBlue, hatch, 0, 0, clBlack).pixel(10, 10), OpaqueWhite) << hatch;

    // Style 12, width 0: a one-pixel solid border in the line colour around the fill.
    QImage framed = Sample(clRed, clBlue, 0, 12, 0, clLime);
    // The border must lie on the outermost ring of pixels, corner included, and the fill must
    // begin one pixel further in, as the next loop checks.
    for (const QPoint &edge : {QPoint(0, 10), QPoint(20, 10), QPoint(10, 0), QPoint(10, 20), QPoint(0, 0)})
        EXPECT_EQ(framed.pixel(edge), Argb(clLime)) << edge.x() << "," << edge.y();
    for (const QPoint &inside : {QPoint(1, 10), QPoint(19, 10), QPoint(10, 1), QPoint(10, 19)})
        EXPECT_EQ(framed.pixel(inside), Argb(clRed)) << inside.x() << "," << inside.y();

    // A dashed border leaves gaps along the edge.
    QImage dashed = Sample(clRed, clBlue, 0, 3, 0, clLime);
    // Style 3 has dashes and gaps of equal length. Red in the same row as lime shows that the fill
    // continues under the gaps.
    EXPECT_GT(CountRow(dashed, 0, Argb(clLime)), 0);
    EXPECT_GT(CountRow(dashed, 0, Argb(clRed)), 0);
}

TEST(KDGDraw, LineSample)
{
    // The line runs from x 6 to x 34 in row 12, about 28 pixels, so more than 20 blue ones mean it
    // was drawn, however its ends are rounded off. Styles 0 and -1 must leave the row without it.
    for (const auto &[style, drawn] : {std::pair{0, false}, std::pair{-1, false}, std::pair{1, true}, std::pair{12, true}}) {
        QImage image = Blank(40, 24);
        QPainter p(&image);
        DrawKDGLineSample(p, clBlue, style, 0, 6, 12, 34, 12);
        p.end();
        EXPECT_EQ(CountRow(image, 12, Argb(clBlue)) > 20, drawn) << style;
    }
}

TEST(KDGDraw, DrawingObjectPaintsOneSegment)
{
    // Registration comes before the Create calls, which ask for the drawing servers' objects.
    RegisterOutsideDrawServers();
    ComPtr<IMRKDGDef> def = CoMRKDGDef::Create();
    ComPtr<IMRKDGDraw> draw = CoMRKDGDraw::Create();
    qint32 index, result;
    def->addSegment(index, result);
    def->addSegment(index, result);
    // Of the two segments, 0 and 1, the second alone gets its own colours, so painting the wrong
    // one would show.
    def->setSegmentMainColor(1, clYellow);
    def->setSegmentLineStyle(1, 1);
    def->setSegmentLineColor(1, clNavy);

    QImage image = Blank(21, 21);
    QPainter p(&image);
    EXPECT_EQ(draw->paintSegment(&p, def.get(), 1, QRect(0, 0, 21, 21)), S_OK);
    EXPECT_EQ(image.pixel(10, 10), Argb(clYellow));
    EXPECT_EQ(image.pixel(0, 10), Argb(clNavy));

    // The image is cleared so that anything painted by the refused calls would be seen. Indexes -1
    // and 2 lie just outside the valid 0 to 1, and a null definition is refused with S_FALSE as
    // well.
    image.fill(OpaqueWhite);
    for (qint32 bad : {-1, 2})
        EXPECT_EQ(draw->paintSegment(&p, def.get(), bad, QRect(0, 0, 21, 21)), S_FALSE);
    EXPECT_EQ(draw->paintSegment(&p, nullptr, 0, QRect(0, 0, 21, 21)), S_FALSE);
    p.end();
    EXPECT_TRUE(AllWhite(image));
}

TEST(KDGDraw, PieSectorsClockwiseFromTwelveOrThree)
{
    // Values 1 and 3 give red a quarter of the circle and blue the rest. Starting at twelve, red
    // covers the upper right quarter, where (107, 93) lies about 9.9 pixels from the centre, well
    // within the radius of 18.9.
    TMRKDGData d = Diagram(KDG_TYPE_PIE, {clRed, clBlue});
    QRectF box;
    QImage pie = Draw(d, {1.0, 3.0}, {}, &box);
    EXPECT_NEAR(box.width(), 37.8, 0.05);
    EXPECT_NEAR(box.center().x(), 100, 0.05);
    EXPECT_NEAR(box.center().y(), 100, 0.05);
    EXPECT_EQ(pie.pixel(107, 93), Argb(clRed));
    EXPECT_EQ(pie.pixel(93, 107), Argb(clBlue));
    EXPECT_EQ(pie.pixel(107, 107), Argb(clBlue));

    // The first sector now starts at three o'clock, so red moves to the lower right quarter, at
    // (107, 107).
    d.Horizontal = 1;
    QImage turned = Draw(d, {1.0, 3.0});
    EXPECT_EQ(turned.pixel(107, 107), Argb(clRed));
    EXPECT_EQ(turned.pixel(107, 93), Argb(clBlue));

    d.Horizontal = 0;
    d.SideAngle = 90; // turned a quarter clockwise: as horizontal
    EXPECT_EQ(Draw(d, {1.0, 3.0}).pixel(107, 107), Argb(clRed));

    // The ring has a hole of half the diameter.
    d = Diagram(KDG_TYPE_RING, {clRed, clBlue});
    // The hole has a radius of 9.45 pixels. The point (108, 92) is about 11.3 from the centre and
    // so falls on the ring itself.
    QImage ring = Draw(d, {1.0, 3.0});
    EXPECT_EQ(ring.pixel(100, 100), OpaqueWhite);
    EXPECT_EQ(ring.pixel(108, 92), Argb(clRed));
}

TEST(KDGDraw, BarsAndDiameterFollowTheFunction)
{
    TMRKDGData d = Diagram(KDG_TYPE_BARS, {clRed, clBlue});
    QImage bars = Draw(d, {1.0, 2.0});
    int first = 0, second = 0;
    // The longest run of a colour over all columns is the bar's length, wherever the bar stands.
    // Value 1 gives 37.8 pixels and value 2 twice that.
    for (int x = 0; x < bars.width(); ++x) {
        first = std::max(first, CountColumn(bars, x, Argb(clRed)));
        second = std::max(second, CountColumn(bars, x, Argb(clBlue)));
    }
    EXPECT_NEAR(first, 37.8, 1.5);
    EXPECT_NEAR(second, 2 * first, 1.0);

    // Lying bars have their length along rows, so the same measure is taken over y.
    d.Horizontal = 1;
    QImage across = Draw(d, {1.0, 2.0});
    int firstRow = 0;
    for (int y = 0; y < across.height(); ++y)
        firstRow = std::max(firstRow, CountRow(across, y, Argb(clRed)));
    EXPECT_NEAR(firstRow, first, 1.0);

    // Diameter kind 1 (sum 4), function 1 (square root): a pie twice Size across.
    d = Diagram(KDG_TYPE_PIE, {clRed, clRed});
    d.DiameterKind = 1;
    d.Function = 1;
    // Both segments are red and row 100 passes through the centre, so the pixels that are not
    // white add up to the diameter: the root of 4 is 2, and 2 x 37.8 is 75.6.
    QImage wide = Draw(d, {1.0, 3.0});
    EXPECT_NEAR(wide.width() - CountRow(wide, 100, OpaqueWhite), 2 * 37.8, 1.5);
    // The factor is held at 10.
    d.Function = 0;
    d.C2 = 1000;
    // The box is measured instead of pixels, since a pie 378 wide, ten times 37.8, does not fit on
    // the canvas.
    QRectF box;
    Draw(d, {1.0, 3.0}, {}, &box);
    EXPECT_NEAR(box.width(), 378, 0.1);
}

TEST(KDGDraw, AlignmentPutsTheBoxOnThePoint)
{
    // With a box of 37.8, codes 0, 2, 6 and 8 put its top left, top right, bottom left and bottom
    // right corner on the anchor, and 4 its centre. Code 17, beyond these, is centred too.
    const struct {
        qint32 alignment;
        QPointF topLeft;
    } cases[] = {{0, {100, 100}}, {4, {100 - 18.9, 100 - 18.9}}, {8, {100 - 37.8, 100 - 37.8}}, {2, {100 - 37.8, 100}},
                 {6, {100, 100 - 37.8}}, {17, {100 - 18.9, 100 - 18.9}}};
    for (const auto &c : cases) {
        TMRKDGData d = Diagram(KDG_TYPE_PIE, {clRed});
        d.Alignment = c.alignment;
        QRectF box;
        QImage image = Draw(d, {1.0}, {}, &box);
        EXPECT_NEAR(box.left(), c.topLeft.x(), 0.05) << c.alignment;
        EXPECT_NEAR(box.top(), c.topLeft.y(), 0.05) << c.alignment;
        // Ties the returned box to what was painted: its centre must be red.
        EXPECT_EQ(image.pixel(box.center().toPoint()), Argb(clRed)) << c.alignment;
    }
}

TEST(KDGDraw, ThreeDimensionalTypesAndShadow)
{
    for (qint32 type : {KDG_TYPE_PIE3D, KDG_TYPE_BARS3D, KDG_TYPE_COLUMN3D, KDG_TYPE_STACKED}) {
        SCOPED_TRACE(type);
        TMRKDGData d = Diagram(type, {clRed, clBlue});
        d.Depth = 50; // 5 mm
        d.Shadow = 1;
        d.Alignment = 0;
        QRectF box;
        QImage image = Draw(d, {1.0, 1.0}, {}, &box);
        ASSERT_FALSE(box.isEmpty());
        // Both segments show, and the grey shadow peeks out below and right of the box.
        int red = 0, blue = 0, grey = 0;
        for (int y = 0; y < image.height(); ++y) {
            red += CountRow(image, y, Argb(clRed));
            blue += CountRow(image, y, Argb(clBlue));
            grey += CountRow(image, y, qRgb(128, 128, 128));
        }
        EXPECT_GT(red, 50);
        EXPECT_GT(blue, 50);
        EXPECT_GT(grey, 20);
        // Twelve pixels beyond the lower right corner the canvas is white again, which limits how
        // far the shadow may reach.
        EXPECT_EQ(image.pixel(int(box.right()) + 12, int(box.bottom()) + 12), OpaqueWhite);
    }

    // One column: its length Size, the segments in proportion (1 : 3), bottom up.
    TMRKDGData d = Diagram(KDG_TYPE_COLUMN3D, {clRed, clBlue});
    d.Alignment = 0;
    // With alignment 0 the column starts at x 100, so column 105 runs through it. Red takes 9.45
    // of the 37.8 pixels and blue 28.35; red lies from about 128.4 to 137.8, which includes y 136.
    QImage column = Draw(d, {1.0, 3.0});
    EXPECT_NEAR(CountColumn(column, 105, Argb(clRed)), 37.8 / 4, 1.5); // edges are smoothed
    EXPECT_NEAR(CountColumn(column, 105, Argb(clBlue)), 37.8 * 3 / 4, 1.5);
    EXPECT_EQ(column.pixel(105, 136), Argb(clRed));
}

TEST(KDGDraw, BadInputLeavesOutOnlyWhatCannotBeDrawn)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Each row changes one condition and says whether anything may appear. One unusable value need
    // not spoil the rest: for -5 and 9 the logarithm of 1 + v does not exist for the first but is
    // 1 for the second, so the diagram is still drawn.
    const struct {
        const char *what;
        qint32 type, valuesKind, function;
        double c2;
        std::vector<TKDGValue> values;
        bool drawn;
    } cases[] = {
        {"values 0 and 0", KDG_TYPE_PIE, 0, 0, 1, {0.0, 0.0}, false},
        {"ring of zeros", KDG_TYPE_RING, 0, 0, 1, {0.0, 0.0}, false},
        {"column of zeros", KDG_TYPE_COLUMN3D, 0, 0, 1, {0.0, 0.0}, false},
        {"all not a number", KDG_TYPE_PIE, 0, 0, 1, {nan, inf}, false},
        {"nulls", KDG_TYPE_PIE, 0, 0, 1, {TKDGValue(), TKDGValue()}, false},
        {"one value not a number", KDG_TYPE_PIE, 0, 0, 1, {nan, 2.0}, true},
        {"C2 0 with values kind 5", KDG_TYPE_PIE, 5, 0, 0, {1.0, 2.0}, false},
        {"values kind 5", KDG_TYPE_PIE, 5, 0, 2, {1.0, 2.0}, true},
        {"type 9", 9, 0, 0, 1, {1.0, 2.0}, false},
        {"type -1", -1, 0, 0, 1, {1.0, 2.0}, false},
        {"values kind 7", KDG_TYPE_PIE, 7, 0, 1, {1.0, 2.0}, false},
        {"function 5", KDG_TYPE_BARS, 0, 5, 1, {1.0, 2.0}, false},
        {"bars of zeros (factor 0)", KDG_TYPE_BARS, 0, 0, 1, {0.0, 0.0}, false},
        {"bars, one infinite", KDG_TYPE_BARS, 0, 0, 1, {inf, 2.0}, true},
        {"log of -1 (function 3)", KDG_TYPE_BARS, 0, 3, 1, {-1.0, 0.5}, false},
        {"log10(1 + v) of -5", KDG_TYPE_STACKED, 6, 0, 1, {-5.0, 9.0}, true},
        {"fewer values than segments", KDG_TYPE_PIE, 0, 0, 1, {1.0}, true},
    };
    for (const auto &c : cases) {
        TMRKDGData d = Diagram(c.type, {clRed, clBlue});
        d.ValuesKind = c.valuesKind;
        d.Function = c.function;
        d.C2 = c.c2;
        // All descriptions are switched on, so a diagram that is refused must leave out its texts
        // as well as its shape.
        d.SegmentDescriptionsShown = 1;
        d.RelativeValues = 1;
        d.DescriptionShown = 1;
        EXPECT_EQ(!AllWhite(Draw(d, c.values)), c.drawn) << c.what;
    }

    // No segments, diameter kind 5 without a value, size 0, a non-finite anchor.
    EXPECT_TRUE(AllWhite(Draw(Diagram(KDG_TYPE_PIE, {}), {1.0})));
    TMRKDGData d = Diagram(KDG_TYPE_PIE, {clRed});
    // Kind 5 takes the diameter from the separate value passed to Draw. Without one, or with one
    // that is not a number, nothing appears, while 1.0 does draw.
    d.DiameterKind = 5;
    EXPECT_TRUE(AllWhite(Draw(d, {1.0}, TKDGValue())));
    EXPECT_TRUE(AllWhite(Draw(d, {1.0}, nan)));
    EXPECT_FALSE(AllWhite(Draw(d, {1.0}, 1.0)));
    // The same value 1.0 drew a pie just before, so the blank image comes from the size alone.
    d.Size = 0;
    EXPECT_TRUE(AllWhite(Draw(d, {1.0}, 1.0)));
    QImage image = Blank(50, 50);
    QPainter p(&image);
    EXPECT_TRUE(DrawKDGDiagram(p, Diagram(KDG_TYPE_PIE, {clRed}), QPointF(nan, 3), {1.0}, {}, {}, Ppm96).isEmpty());
}

TEST(KDGDraw, DescriptionsBesideTheDiagram)
{
    TMRKDGData d = Diagram(KDG_TYPE_PIE, {clRed, clBlue});
    // Green and purple occur in neither segment, so pixels in these colours can come only from the
    // two kinds of text.
    d.DescriptionFont.Color = clGreen;
    d.SegmentFont.Color = clPurple;
    // Counts over the rows from fromY up to but not including toY.
    auto countOf = [](const QImage &image, QRgb c, int fromY, int toY) {
        int n = 0;
        for (int y = fromY; y < toY; ++y)
            n += CountRow(image, y, c);
        return n;
    };
    QImage none = Draw(d, {1.0, 3.0});
    d.DescriptionShown = 1;
    d.SegmentDescriptionsShown = 1;
    QImage shown = Draw(d, {1.0, 3.0});
    // Without descriptions neither colour occurs, so the counts that follow measure text and
    // nothing else.
    EXPECT_EQ(countOf(none, Argb(clGreen), 0, 300) + countOf(none, Argb(clPurple), 0, 300), 0);
    EXPECT_GT(countOf(shown, Argb(clGreen), 120, 300), 0); // below the pie (its bottom at 118.9)
    EXPECT_EQ(countOf(shown, Argb(clGreen), 0, 119), 0);
    EXPECT_GT(countOf(shown, Argb(clPurple), 0, 300), 0);
}

TEST(KDGDraw, CopyOfADefinitionDrawsTheSameOnAnotherThread)
{
    RegisterOutsideDrawServers();
    ComPtr<IMRKDGDef> def = CoMRKDGDef::Create();
    qint32 index, result;
    // addSegment returns the new index, and the setters use it. The hatches become 0, 20 and 40,
    // all within the drawable range.
    for (TColor c : {clRed, clGreen, clBlue}) {
        def->addSegment(index, result);
        def->setSegmentMainColor(index, c);
        def->setSegmentHatch(index, index * 20);
    }
    def->setType(KDG_TYPE_PIE3D);
    def->setDepth(40);
    def->setShadow(1);
    def->setSegmentDescriptionsShown(1);
    def->setDescriptionShown(1);
    // A value of its own, so the worker thread reads plain data and does not touch the definition
    // object.
    const TMRKDGData copy = def->data();
    auto draw = [&copy] { return Draw(copy, {1.0, 2.0, 3.0}); };
    const QImage here = draw();
    QImage there;
    std::thread worker([&] { there = draw(); });
    // Joining first ensures that the worker has finished writing the image before it is compared.
    worker.join();
    // Two blank images would be equal as well, so the first must be shown to contain something.
    EXPECT_FALSE(AllWhite(here));
    EXPECT_TRUE(here == there);
}
