// Colour scales, random colour lists and their XML form.
#include "ColorListTestSupport.h"
#include "colour/uColorLists.h"
#include "support/XmlCompare.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <random>

namespace {

// A malformed text is recorded as a failure, but the test goes on with whatever root the document
// holds. The caller supplies the document so that it outlives the returned element.
QDomElement Parse(QDomDocument &Doc, const QString &Xml)
{
    EXPECT_TRUE(Doc.setContent(Xml));
    return Doc.documentElement();
}

// Writes the lists into a fresh document and reads them back into a new collection.
void RoundTrip(TColorLists_ &From, TColorLists_ &To)
{
    // Passing false keeps built-in lists in the output. The reader gets the ColorLists element
    // itself, not the Project root around it, and appends to To, so To has to start empty for the
    // indices of both collections to match.
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    From.SaveToXML(root, false);
    To.LoadFromNodeList({root.firstChildElement(QStringLiteral("ColorLists"))});
}

QList<qint32> Positions(const TColorScale_ &Scale)
{
    // The two fixed end stops are included, so a scale without inner stops gives 0 and 10000.
    QList<qint32> positions;
    for (int i = 0; i < Scale.StopCount(); ++i)
        positions << Scale.GetItem(i)->Position();
    return positions;
}

// The output colours the scale has after a full recalculation.
QList<TColor> Recalculated(const TColorScale_ &Scale)
{
    // The comparison means something only because the clone computes its colours from the stops. A
    // clone that copied the finished colours would agree with a scale whose partial redraw had
    // left old entries behind.
    std::unique_ptr<TColorList_> copy = Scale.Clone();
    return Colors(*copy);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Scale arithmetic

TEST(ColorScale, NewScaleRunsFromWhiteToBlack)
{
    TColorScale_ scale;
    ASSERT_EQ(scale.Count(), 100);
    // The end colours sit on indices 0 and 99, so 100 colours make 99 steps. Index 50 is 255 x 49
    // / 99 = 126.2, hence 126, and index 98 is 255 x 1 / 99 = 2.6, hence 3: channels are rounded
    // to nearest, not cut off.
    const struct {
        int Index;
        TColor Color;
    } cases[] = {{0, 0xFFFFFF}, {1, RGB(252, 252, 252)}, {50, RGB(126, 126, 126)}, {98, RGB(3, 3, 3)}, {99, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(scale.GetColor(c.Index), c.Color) << c.Index;
    // The two conversions have different limits. PositionToIndex can return the count itself, one
    // past the last colour, so its result has to be limited before it is used as a colour index.
    // IndexToPosition stays within the inner positions 1 to 9999, because 0 and 10000 belong to
    // the fixed stops.
    EXPECT_EQ(scale.PositionToIndex(5000), 50);
    EXPECT_EQ(scale.PositionToIndex(10000), 100);
    EXPECT_EQ(scale.IndexToPosition(0), 1);
    EXPECT_EQ(scale.IndexToPosition(100), 9999);
    EXPECT_EQ(scale.IndexToPosition(50), 5000);
    EXPECT_EQ(scale.IndexToPosition(-3), 1);
    EXPECT_THROW(scale.GetColor(100), std::exception);

    // A break at 5000: its left colour at 50, its right colour at 51.
    scale.AddColorBreak(5000, clRed, clBlue);
    // Item 0 is the fixed start stop, so the first inner stop is item 1.
    EXPECT_EQ(scale.GetItem(1)->Index(), 50);
    EXPECT_EQ(scale.GetColor(50), clRed);
    EXPECT_EQ(scale.GetColor(51), clBlue);
}

TEST(ColorScale, PositionsAndIndicesFollowTheCount)
{
    // Rounded to nearest with ties to even in extended precision, where Count / 10000 is not exact: 5 / 10000 x 3000
    // lies just below 1.5.
    const struct {
        // On paper both 3 colours at 5000 and 5 colours at 3000 give 1.5, yet the first becomes 2
        // and the second 1. Multiplying before dividing would make the second an exact tie and
        // turn it into 2, so the order of the arithmetic is part of the expected result.
        qint32 Count, Position, Index;
    } toIndex[] = {{300, 5000, 150}, {3, 5000, 2}, {5, 1000, 0}, {5, 3000, 1}, {7, 9999, 7}, {394, 1, 0}};
    for (const auto &c : toIndex) {
        TColorScale_ scale;
        scale.SetCount(c.Count);
        EXPECT_EQ(scale.PositionToIndex(c.Position), c.Index) << c.Count << " " << c.Position;
    }
    const struct {
        // Index 1 of 300 is 33.3 and gives 33, index 299 is 9966.7 and gives 9967. The last row
        // has no colours at all: the conversion must not fail on the zero count and ends at the
        // upper limit 9999.
        qint32 Count, Index, Position;
    } toPosition[] = {{300, 150, 5000}, {300, 1, 33}, {300, 299, 9967}, {3, 1, 3333}, {8, 3, 3750}, {0, 5, 9999}};
    for (const auto &c : toPosition) {
        TColorScale_ scale;
        scale.SetCount(c.Count);
        EXPECT_EQ(scale.IndexToPosition(c.Index), c.Position) << c.Count << " " << c.Index;
    }
}

TEST(ColorScale, StopsTakeOnlyFreeInnerPositions)
{
    TColorScale_ scale;
    QList<qint32> added, deleted;
    // The callbacks log positions so that the test can show that refused calls stay silent: after
    // five refused changes and one refused break the log still holds just 7000 and 5000, in the
    // order of adding rather than of position.
    scale.OnItemAdded = [&](TColorItem_ *Item) { added << Item->Position(); };
    scale.OnItemDeleted = [&](TColorItem_ *Item) { deleted << Item->Position(); };
    // The add methods return the place of the new stop in the sorted stop list, or -1 when they
    // refuse. The start stop holds place 0, so the first inner stop gets 1.
    EXPECT_EQ(scale.AddColorChange(7000, clRed), 1);
    for (int position : {0, 10000, 7000, -5, 12000})
        EXPECT_EQ(scale.AddColorChange(position, clBlue), -1) << position;
    EXPECT_EQ(scale.AddColorBreak(5000, clLime, clBlue), 1); // sorted before the stop at 7000
    EXPECT_EQ(scale.AddColorBreak(7000, clLime, clBlue), -1);
    EXPECT_EQ(added, (QList<qint32>{7000, 5000}));
    EXPECT_EQ(scale.StopCount(), 4);
    EXPECT_EQ(scale.IndexOfPosition(7000), 2);
    EXPECT_EQ(scale.IndexOfPosition(10000), 3);
    EXPECT_EQ(scale.IndexOfPosition(6000), -1);
    EXPECT_FALSE(scale.IsFreePosition(5000));
    EXPECT_TRUE(scale.IsFreePosition(5001));
    // The break's left colour sits at its index, the right colour one further; the change stop at its own index.
    EXPECT_EQ(scale.GetColor(50), clLime);
    EXPECT_EQ(scale.GetColor(51), clBlue);
    EXPECT_EQ(scale.GetColor(70), clRed);
    // Between the break and the change stop the colours run from the right colour to the stop's colour.
    EXPECT_EQ(scale.GetColor(61), RGB(134, 0, 121)); // 10 of 19 steps from index 51 to 70

    // Copies of stops of another scale.
    TColorScale_ other;
    EXPECT_EQ(other.AddItemCopy(scale.GetItem(1)), 1);
    EXPECT_EQ(other.AddItemCopy(scale.GetItem(2)), 2);
    EXPECT_EQ(other.AddItemCopy(scale.GetItem(2)), -1); // the position is taken
    EXPECT_EQ(other.GetColor(51), clBlue);
    EXPECT_EQ(other.GetColor(70), clRed);

    // Only inner stops are deleted.
    EXPECT_FALSE(scale.Delete(0));
    EXPECT_FALSE(scale.Delete(3));
    EXPECT_TRUE(scale.Delete(1));
    // The callback reads the position of the stop it is given, so a deletion has to be reported
    // while the stop still exists.
    EXPECT_EQ(deleted, (QList<qint32>{5000}));
    // With the break gone, the first segment runs from index 0 to the stop at 70. Green and blue
    // fall from 255 to 255 x 20 / 70 = 72.9, hence 73.
    EXPECT_EQ(scale.GetColor(50), RGB(255, 73, 73)); // 50 of 70 steps from white to the red stop
    // Clearing reports the remaining inner stop like a single deletion does, and keeps the end
    // stops with their colours.
    scale.Clear();
    EXPECT_EQ(deleted, (QList<qint32>{5000, 7000}));
    EXPECT_EQ(scale.StopCount(), 2);
    EXPECT_EQ(scale.GetColor(0), clWhite);
}

TEST(ColorScale, AssignCopiesEndsAndStopsButNotTheCount)
{
    TColorScale_ from;
    from.SetName(QStringLiteral("from"));
    from.SetStartColor(clNavy);
    from.SetEndColor(clYellow);
    from.AddColorChange(2000, clRed);
    from.AddColorBreak(8000, clLime, clAqua);
    TColorScale_ to;
    to.SetCount(40);
    to.AddColorChange(5000, clBlack);
    // The target's own stop at 5000 is dropped and its empty name stays. The copied stops are
    // placed by the target's count of 40: position 2000 falls on index 8, and the break at 8000 on
    // 32, with its right colour on 33.
    to.Assign(from);
    EXPECT_EQ(to.Name(), QString());
    EXPECT_EQ(to.Count(), 40);
    EXPECT_EQ(Positions(to), (QList<qint32>{0, 2000, 8000, 10000}));
    EXPECT_EQ(to.StartColor(), clNavy);
    EXPECT_EQ(to.EndColor(), clYellow);
    EXPECT_EQ(to.GetColor(8), clRed);
    EXPECT_EQ(to.GetColor(33), clAqua);
}

TEST(ColorScale, MovedStopsStaySortedAndRecolourTheScale)
{
    TColorScale_ scale;
    scale.SetStartColor(clBlack);
    scale.SetEndColor(clRed);
    scale.AddColorChange(3000, clBlue);
    scale.AddColorChange(7000, clLime);
    QList<qint32> changed;
    scale.OnItemChange = [&](TColorItem_ *Item) { changed << Item->Position(); };
    // Passing another stop changes the places in the list: the blue stop is item 1 before the call
    // and item 2 after it. A place must therefore be looked up again after a move. The event comes
    // once, for the moved stop, and already shows the new position.
    scale.GetItem(1)->SetPosition(8000); // the blue stop passes the green one
    EXPECT_EQ(Positions(scale), (QList<qint32>{0, 7000, 8000, 10000}));
    EXPECT_EQ(scale.GetColor(80), clBlue);
    EXPECT_EQ(scale.GetColor(70), clLime);
    EXPECT_EQ(changed, (QList<qint32>{8000}));

    scale.GetItem(2)->SetPosition(20000); // clamped to the last inner position
    EXPECT_EQ(scale.GetItem(2)->Position(), 9999);
    // 9999 x 100 / 10000 is 99.99 and rounds to 100, so an inner stop can have an index past the
    // last colour. Drawing has to cope with that.
    EXPECT_EQ(scale.GetItem(2)->Index(), 100);
    scale.GetItem(2)->SetPosition(7000); // used: refused
    EXPECT_EQ(scale.GetItem(2)->Position(), 9999);
    scale.GetItem(1)->SetPosition(0); // to 1, which is free
    EXPECT_EQ(scale.GetItem(1)->Position(), 1);
    scale.GetItem(0)->SetPosition(500); // the fixed stops stay
    scale.GetItem(3)->SetPosition(500);
    EXPECT_EQ(Positions(scale), (QList<qint32>{0, 1, 9999, 10000}));
    // Just the three moves that took effect are reported, with the positions after clamping: 20000
    // appears as 9999 and 0 as 1. The refused move to 7000 and the two attempts on the fixed stops
    // leave no entry.
    EXPECT_EQ(changed, (QList<qint32>{8000, 9999, 1}));
}

TEST(ColorScale, RecolouringAStopAfterABreakRedrawsTwoSegments)
{
    TColorScale_ scale;
    scale.AddColorBreak(3000, clRed, clBlue);
    scale.AddColorChange(6000, clLime);
    QList<QPair<int, int>> ranges;
    // From and To are both inclusive: with 100 colours the last segment is reported as ending at
    // 99, although the end stop's position converts to 100.
    scale.OnRangeChanged = [&](TColorScale_ *Sender, int From, int To) {
        EXPECT_EQ(Sender, &scale);
        ranges << qMakePair(From, To);
    };
    static_cast<TColorChange_ *>(scale.GetItem(2))->SetColor(clYellow);
    // The break at 3000 takes index 30 for its left colour and 31 for its right one, and the stop
    // at 6000 takes index 60. Recolouring that stop redraws 31 to 60 and 60 to 99, both including
    // its own index.
    EXPECT_EQ(ranges, (QList<QPair<int, int>>{{31, 60}, {60, 99}}));
    EXPECT_EQ(scale.GetColor(30), clRed);
    EXPECT_EQ(scale.GetColor(31), clBlue); // the break's right colour stays at the index after it
    EXPECT_EQ(scale.GetColor(60), clYellow);
    EXPECT_EQ(Colors(scale), Recalculated(scale));

    // The start stop has only the following segment, the end stop only the preceding one; a break two.
    ranges.clear();
    scale.SetStartColor(clAqua);
    scale.SetEndColor(clNavy);
    // Setting one side of a break redraws the segment on that side alone. The right colour starts
    // the segment 31 to 60, while the one ending at 30 depends on the left colour and is not
    // reported.
    static_cast<TColorBreak_ *>(scale.GetItem(1))->SetRightColor(clFuchsia);
    EXPECT_EQ(ranges, (QList<QPair<int, int>>{{0, 30}, {60, 99}, {31, 60}}));
    EXPECT_EQ(Colors(scale), Recalculated(scale));
    // The same colour again changes nothing.
    ranges.clear();
    scale.SetEndColor(clNavy);
    EXPECT_TRUE(ranges.isEmpty());
}

// Recolouring one stop gives exactly the colours a full recalculation gives, also for scales so short that stops
// share output indices or sit beyond the last one.
TEST(ColorScale, RecolouringOneStopEqualsAFullRecalculation)
{
    // The fixed seed lets a failing round be repeated with the same standard library. The
    // distribution's results may differ between libraries, so the round number in a message is
    // tied to the build that printed it.
    std::mt19937 random(4711);
    auto pick = [&](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(random); };
    auto colour = [&] { return RGB(pick(0, 255), pick(0, 255), pick(0, 255)); };
    for (int round = 0; round < 400; ++round) {
        const int counts[] = {1, 2, 3, 4, 7, 10, 37, 100, 333};
        TColorScale_ scale;
        scale.SetCount(counts[round % 9]);
        scale.SetStartColor(colour());
        scale.SetEndColor(colour());
        const int stops = pick(0, 8);
        for (int s = 0; s < stops; ++s) {
            // One position in four is drawn from the 30 at either end, which crowds stops onto few
            // indices. With 333 colours, positions 1 to 30 all fall on index 0 or 1, and with 10
            // colours position 9999 gives index 10, past the last one. A position drawn twice is
            // refused, which just leaves fewer stops.
            const int position = pick(0, 3) == 0 ? (pick(0, 1) ? pick(1, 30) : pick(9970, 9999)) : pick(1, 9999);
            if (pick(0, 1))
                scale.AddColorChange(position, colour());
            else
                scale.AddColorBreak(position, colour(), colour());
        }
        for (int change = 0; change < 4; ++change) {
            // The fixed end stops remain in the scale, so the range to pick from is valid even
            // when no inner stop was added.
            TColorItem_ *item = scale.GetItem(pick(0, scale.StopCount() - 1));
            if (auto *c = dynamic_cast<TColorChange_ *>(item))
                c->SetColor(colour());
            else if (auto *b = dynamic_cast<TColorBreak_ *>(item))
                pick(0, 1) ? b->SetLeftColor(colour()) : b->SetRightColor(colour());
            // Comparing after each single change names the change that first went wrong. A
            // comparison at the end of the round could miss an error that a later redraw painted
            // over.
            ASSERT_EQ(Colors(scale), Recalculated(scale)) << "round " << round << " change " << change;
        }
    }
}

TEST(ColorScale, WithoutColoursNothingIsWritten)
{
    TColorScale_ scale;
    scale.AddColorChange(5000, clRed);
    // A scale without colours keeps its stops and still accepts new ones. Edits made in this state
    // change the stops without reporting a range, since there is no colour to redraw.
    scale.SetCount(0);
    EXPECT_EQ(scale.Count(), 0);
    EXPECT_THROW(scale.GetColor(0), std::exception);
    int ranges = 0;
    scale.OnRangeChanged = [&](TColorScale_ *, int, int) { ++ranges; };
    scale.SetStartColor(clBlue);
    scale.Update();
    EXPECT_EQ(scale.AddColorBreak(6000, clLime, clNavy), 2);
    // With a count of zero the stop at 5000 falls on index 0, though the scale has no colour at
    // that index either.
    EXPECT_EQ(scale.GetItem(1)->Index(), 0);
    EXPECT_EQ(ranges, 0);
    // Raising the count draws the scale from the stops as edited meanwhile. With 10 colours the
    // stop at 5000 falls on index 5 and the break at 6000 on 6, so its right colour is at 7.
    scale.SetCount(10);
    EXPECT_EQ(scale.GetColor(0), clBlue);
    EXPECT_EQ(scale.GetColor(5), clRed);
    EXPECT_EQ(scale.GetColor(7), clNavy);
}

// ---------------------------------------------------------------------------------------------------------------
// Random lists

TEST(ColorLists, HLSToRGB)
{
    // Hue is in degrees, lightness and saturation run from 0 to 1. Without saturation the hue has
    // no effect: lightness 0.4 gives 255 x 0.4 = 102 in all three channels. Lightness 3 and -1 end
    // at white and black, so values out of range must be limited before they are stored in a byte.
    const struct {
        double H, L, S;
        TColor Color;
    } cases[] = {{0, 0.5, 1, clRed},          {120, 0.5, 1, clLime},          {240, 0.5, 1, clBlue},
                 {60, 0.5, 1, clYellow},      {0, 0.4, 0, RGB(102, 102, 102)}, {77, 0.4, 0, RGB(102, 102, 102)},
                 {359, 0.4, 0, RGB(102, 102, 102)}, {200, 1, 0.3, clWhite},   {30, 0, 1, clBlack},
                 {0, 3, 1, clWhite},          {0, -1, 0, clBlack}};
    for (const auto &c : cases) {
        quint8 r, g, b;
        HLSToRGB(c.H, c.L, c.S, r, g, b);
        EXPECT_EQ(RGB(r, g, b), c.Color) << c.H << " " << c.L << " " << c.S;
    }
}

TEST(ColorLists, RandomRGBListsFollowTheirBoundsAndOptions)
{
    SeedColorGenerator(17);
    TRandomColors_ rgb;
    rgb.MinR = rgb.MaxR = 10;
    rgb.MinG = rgb.MaxG = 20;
    rgb.MinB = rgb.MaxB = 30;
    // SetCount is what draws the colours, so the bounds have to be set before it.
    rgb.SetCount(5);
    EXPECT_EQ(Colors(rgb), QList<TColor>(5, RGB(10, 20, 30)));

    // Bounds in the wrong order are drawn between the two; 0..255 reaches 255.
    TRandomColors_ wide;
    wide.MinR = 200;
    wide.MaxR = 100;
    wide.SetCount(3000);
    // With uniform draws the chance that none of 3000 green values is 255 is below one in 100000.
    // The check therefore fails for a generator that leaves out its upper bound.
    bool full = false;
    for (TColor c : Colors(wide)) {
        ASSERT_GE(GetRValue(c), 100);
        ASSERT_LE(GetRValue(c), 200);
        full = full || GetGValue(c) == 255;
    }
    EXPECT_TRUE(full);

    // Each option ties one channel to another: 1 green to red, 2 blue to red, 3 blue to green.
    for (qint32 option : {1, 2, 3}) {
        TRandomColors_ coupled;
        coupled.Options = option;
        coupled.SetCount(200);
        for (TColor c : Colors(coupled)) {
            if (option == 1)
                ASSERT_EQ(GetGValue(c), GetRValue(c));
            else if (option == 2)
                ASSERT_EQ(GetBValue(c), GetRValue(c));
            else
                ASSERT_EQ(GetBValue(c), GetGValue(c));
        }
    }
}

TEST(ColorLists, RandomListsGrowAndShrinkWithoutRedrawing)
{
    SeedColorGenerator(3);
    TRandomColors_ rgb;
    rgb.SetCount(20);
    const QList<TColor> first = Colors(rgb);
    ASSERT_EQ(first.size(), 20);
    rgb.SetCount(8);
    EXPECT_EQ(Colors(rgb), first.mid(0, 8));
    rgb.MinR = rgb.MaxR = 0; // settings only touch colours drawn later
    // Growing from 8 to 12 keeps the first eight colours and draws four new ones, and just these
    // follow the changed red bounds.
    rgb.SetCount(12);
    EXPECT_EQ(Colors(rgb).mid(0, 8), first.mid(0, 8));
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(GetRValue(rgb.GetColor(i)), 0) << i;

    THLSRandomColors_ hls;
    hls.SetCount(20);
    const QList<TColor> hues = Colors(hls);
    // The colours at 8 to 11 were dropped by the shrinking and are drawn anew, so the comparison
    // covers the first eight alone.
    hls.SetCount(8);
    hls.SetCount(12);
    EXPECT_EQ(Colors(hls).mid(0, 8), hues.mid(0, 8));

    // Single-valued ranges give one colour.
    hls.HueRanges.Clear();
    hls.HueRanges.AddRange(240, 240);
    hls.HueRanges.SingleValue = true;
    hls.LightnessRanges.SingleValue = true;
    hls.LightnessRanges.Clear();
    hls.LightnessRanges.AddRange(0.5, 0.5);
    hls.SaturationRanges.Clear();
    hls.SaturationRanges.AddRange(1, 1);
    hls.SaturationRanges.SingleValue = true;
    hls.SetCount(14);
    EXPECT_EQ(hls.GetColor(13), clBlue);
    // A range whose minimum exceeds its maximum is refused with -1, unlike the plain red, green
    // and blue bounds, which may be given in either order.
    EXPECT_EQ(hls.HueRanges.AddRange(2, 1), -1);
}

TEST(ColorLists, ASeededGeneratorRepeatsItsColours)
{
    // Both kinds of list draw from the one generator that SeedColorGenerator sets. The sequence
    // repeats only if the same lists are filled in the same order after seeding, so an extra draw
    // in between would shift what follows.
    auto draw = [] {
        TRandomColors_ rgb;
        rgb.SetCount(50);
        THLSRandomColors_ hls;
        hls.SetCount(50);
        return Colors(rgb) + Colors(hls);
    };
    SeedColorGenerator(99);
    const QList<TColor> first = draw();
    SeedColorGenerator(99);
    EXPECT_EQ(draw(), first);
    SeedColorGenerator(100);
    EXPECT_NE(draw(), first);
}

TEST(ColorLists, ConsecutiveRandomColoursAreDistinct)
{
    TRandomColors_ rgb;
    // A channel whose range holds one value makes every pair distinct.
    rgb.MinR = rgb.MaxR = 7;
    // Without this exception a narrow range could leave no colour that differs enough from its
    // predecessor, and the redraws would run to their limit for nothing.
    EXPECT_TRUE(rgb.IsDistinct(RGB(7, 100, 100), RGB(7, 100, 100)));
    rgb.MinR = 0;
    rgb.MaxR = 255;
    EXPECT_FALSE(rgb.IsDistinct(RGB(100, 100, 100), RGB(105, 100, 100)));
    EXPECT_TRUE(rgb.IsDistinct(RGB(100, 100, 100), RGB(200, 100, 100))); // red differs by more than 20 weighted
    EXPECT_TRUE(rgb.IsDistinct(RGB(100, 100, 100), RGB(100, 135, 100)));
    SeedColorGenerator(5);
    rgb.SetCount(500);
    // The number of redraws is limited so that filling a list ends. The price is that a colour
    // close to its predecessor may occasionally be accepted, which is why the 499 pairs are
    // allowed two misses instead of none.
    int close = 0;
    for (int i = 1; i < rgb.Count(); ++i)
        close += rgb.IsDistinct(rgb.GetColor(i - 1), rgb.GetColor(i)) ? 0 : 1;
    EXPECT_LE(close, 2); // only a 51st redraw may be taken untested
}

// Ranges that admit no drawable value are drawn from the default range; every draw ends.
TEST(ColorLists, RandomInRangesEndsForEveryRangeList)
{
    SeedColorGenerator(11);
    struct TCase {
        const char *Name;
        QList<TRangeItem_> Ranges;
        bool Single;
        double Bound, Low, High; // every value lies in Low..High
        bool Whole;
    };
    // Bound 360 marks a hue, drawn in whole degrees up to 359, and bound 1 a fraction that stays
    // below 1. The range 10.2 to 10.8 holds no whole degree and 400 to 500 none below 360, so both
    // fall back to 0 to 359. A single value takes the minimum of its range: 0.7 from 0.7 to 0.9.
    const TCase cases[] = {
        {"empty hue", {}, false, 360, 0, 359, true},
        {"no whole degree", {{10.2, 10.8}}, false, 360, 0, 359, true},
        {"hue beyond 359", {{400, 500}}, false, 360, 0, 359, true},
        {"two hue ranges", {{0, 10}, {350, 360}}, false, 360, 0, 359, true},
        {"one degree", {{42, 42}}, false, 360, 42, 42, true},
        {"empty lightness", {}, false, 1, 0, 0.9999999, false},
        {"lightness outside", {{2, 3}}, false, 1, 0, 0.9999999, false},
        {"lightness at 1", {{1, 1}}, false, 1, 0, 0.9999999, false},
        {"lightness point", {{0.5, 0.5}}, false, 1, 0.5, 0.5, false},
        {"lightness range", {{0.2, 0.3}, {0.25, 0.4}}, false, 1, 0.2, 0.4, false},
        {"single without range", {}, true, 1, 0, 0.9999999, false},
        {"single value", {{0.7, 0.9}}, true, 1, 0.7, 0.7, false},
    };
    for (const TCase &c : cases) {
        TRangeList_ ranges;
        for (const TRangeItem_ &r : c.Ranges)
            ranges.AddRange(r.Min, r.Max);
        ranges.SingleValue = c.Single;
        for (int i = 0; i < 300; ++i) {
            const double v = RandomInRanges(ranges, c.Bound);
            ASSERT_GE(v, c.Low) << c.Name;
            ASSERT_LE(v, c.High) << c.Name;
            if (c.Whole) {
                ASSERT_EQ(v, std::floor(v)) << c.Name;
            }
            // Low lies inside the ranges just when they admit a value, so this condition leaves
            // out the cases that fall back to the default. For 0 to 10 and 350 to 360 it also
            // rejects a value such as 100, which the limits 0 and 359 alone would let through.
            if (ranges.Count() > 0 && !c.Single && ranges.Contains(c.Low)) {
                ASSERT_TRUE(ranges.Contains(v)) << c.Name;
            }
        }
    }
    // A whole list that admits nothing still fills.
    THLSRandomColors_ hls;
    hls.HueRanges.Clear();
    hls.LightnessRanges.Clear();
    hls.LightnessRanges.AddRange(5, 6);
    hls.SaturationRanges.Clear();
    hls.SaturationRanges.SingleValue = true;
    hls.SetCount(100);
    EXPECT_EQ(hls.Count(), 100);
}

TEST(ColorLists, NamesAndDescriptionsIgnoreCaseOnlyChanges)
{
    TRandomColors_ list;
    int names = 0, descriptions = 0;
    list.OnNameChanged = [&](TColorList_ *List) {
        EXPECT_EQ(List, &list);
        ++names;
    };
    list.OnDescriptionChanged = [&](TColorList_ *) { ++descriptions; };
    list.SetName(QStringLiteral("Reds"));
    // The comparison ignores case, so the old spelling stays and no event is sent. Correcting just
    // the case of a name takes a step through a different name.
    list.SetName(QStringLiteral("REDS"));
    EXPECT_EQ(list.Name(), "Reds");
    EXPECT_EQ(names, 1);
    list.SetName(QStringLiteral("Blues"));
    EXPECT_EQ(list.Name(), "Blues");
    EXPECT_EQ(names, 2);
    list.SetDescription(QStringLiteral("x"));
    list.SetDescription(QStringLiteral("X"));
    EXPECT_EQ(descriptions, 1);
}

TEST(ColorLists, ClonesAndColourCopies)
{
    SeedColorGenerator(21);
    TRandomColors_ rgb;
    rgb.SetName(QStringLiteral("rgb"));
    rgb.Options = 3;
    rgb.MinG = 40;
    rgb.SaveColors = true;
    rgb.SetCount(6);
    std::unique_ptr<TColorList_> copy = rgb.Clone();
    auto *c = dynamic_cast<TRandomColors_ *>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Name(), "rgb");
    EXPECT_EQ(c->Options, 3);
    EXPECT_EQ(c->MinG, 40);
    EXPECT_TRUE(c->SaveColors);
    // The clone takes over the drawn colours. Drawing them again would give others, as the
    // generator has moved on since.
    EXPECT_EQ(Colors(*c), Colors(rgb));
    c->SetCount(9);
    EXPECT_EQ(rgb.Count(), 6);
    // AssignColors takes over the number of colours as well, so the list grows from 6 to 9.
    rgb.AssignColors(*c);
    EXPECT_EQ(Colors(rgb), Colors(*c));

    TColorScale_ scale;
    scale.AddColorBreak(4000, clRed, clLime);
    std::unique_ptr<TColorList_> scaleCopy = scale.Clone();
    scaleCopy->SetCount(5);
    scale.AssignColors(*scaleCopy);
    EXPECT_EQ(scale.Count(), 5);
    EXPECT_EQ(Colors(scale), Colors(*scaleCopy));
    // Lists of another kind give nothing.
    rgb.AssignColors(scale);
    EXPECT_EQ(rgb.Count(), 9);
}

// ---------------------------------------------------------------------------------------------------------------
// XML

TEST(ColorLists, AScaleIsWrittenAsTheFormatSays)
{
    TColorLists_ lists;
    auto heat = std::make_unique<TColorScale_>();
    heat->SetName(QStringLiteral("Heat"));
    heat->SetCount(10);
    heat->SetStartColor(clRed);
    heat->SetEndColor(clYellow);
    heat->AddColorChange(2500, clLime);
    heat->SaveColors = true; // a scale never writes its colours
    // Add takes ownership, and the local pointer is empty afterwards. From here on the list is
    // reached through the collection.
    lists.Add(std::move(heat));
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    lists.SaveToXML(root, true);
    // The fixed end stops are written as LeftColor and RightColor of the list itself, and just the
    // inner stops become Item elements. Kind means different things on the two levels: 2 on a list
    // is a scale, 1 on an item a colour change.
    EXPECT_EQ(CanonicalXml(root.firstChildElement()),
              CanonicalXml(QStringLiteral("<ColorLists><ColorList Name=\"Heat\" Count=\"10\" Kind=\"2\" "
                                          "LeftColor=\"#FF0000\" RightColor=\"#FFFF00\"><Item Position=\"2500\" "
                                          "Kind=\"1\" Color=\"#00FF00\"/></ColorList></ColorLists>")));
    EXPECT_EQ(lists.GetItem(0)->Element().attribute(QStringLiteral("Name")), "Heat");
}

TEST(ColorLists, EveryKindComesBackFromXml)
{
    SeedColorGenerator(8);
    TColorLists_ lists;
    auto scale = std::make_unique<TColorScale_>();
    scale->SetName(QStringLiteral("scale"));
    scale->SetStartColor(clBlack);
    scale->SetEndColor(clRed);
    scale->AddColorChange(2500, clLime);
    scale->AddColorBreak(6000, clYellow, clNavy);
    scale->SetCount(40);
    auto rgb = std::make_unique<TRandomColors_>();
    rgb->SetName(QStringLiteral("rgb"));
    rgb->SetDescription(QStringLiteral("some colours"));
    rgb->Options = 2;
    rgb->MinR = 5;
    rgb->MaxB = 200;
    rgb->SaveColors = true;
    rgb->Default = true;
    rgb->SetCount(6);
    auto hls = std::make_unique<THLSRandomColors_>();
    hls->HueRanges.Clear();
    hls->HueRanges.AddRange(10.5, 20);
    hls->LightnessRanges.SingleValue = true;
    hls->SaveColors = true;
    hls->SetCount(4);
    lists.Add(std::move(scale));
    lists.Add(std::move(rgb));
    lists.Add(std::move(hls));

    TColorLists_ back;
    RoundTrip(lists, back);
    ASSERT_EQ(back.Count(), 3);
    // The cast checks the class and not just the content: the reader has to create it from the
    // Kind attribute, and the lists have to come back in the order in which they were added.
    auto *s = dynamic_cast<TColorScale_ *>(back.GetItem(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Name(), "scale");
    EXPECT_EQ(s->Count(), 40);
    EXPECT_FALSE(lists.GetItem(0)->Element().hasAttribute(QStringLiteral("LeftColor")));
    EXPECT_EQ(s->StartColor(), clBlack); // black is not written and reads back black
    EXPECT_EQ(s->EndColor(), clRed);
    EXPECT_EQ(Positions(*s), (QList<qint32>{0, 2500, 6000, 10000}));
    // A scale writes no colours, so these were computed again from the stops and the count that
    // were read.
    EXPECT_EQ(Colors(*s), Colors(*lists.GetItem(0)));

    auto *r = dynamic_cast<TRandomColors_ *>(back.GetItem(1));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Description(), "some colours");
    EXPECT_EQ(r->Options, 2);
    EXPECT_EQ(r->MinR, 5);
    EXPECT_EQ(r->MaxB, 200);
    EXPECT_TRUE(r->Default);
    EXPECT_EQ(Colors(*r), Colors(*lists.GetItem(1))); // saved colours are not drawn anew

    auto *h = dynamic_cast<THLSRandomColors_ *>(back.GetItem(2));
    ASSERT_NE(h, nullptr);
    // A single range shows that the one read replaced the default range of a new list instead of
    // joining it.
    ASSERT_EQ(h->HueRanges.Count(), 1);
    EXPECT_EQ(h->HueRanges.GetItem(0).Min, 10.5);
    EXPECT_TRUE(h->LightnessRanges.SingleValue);
    EXPECT_FALSE(h->SaturationRanges.SingleValue);
    EXPECT_EQ(Colors(*h), Colors(*lists.GetItem(2)));
}

TEST(ColorLists, ReaderSkipsUnknownKindsAndAppends)
{
    QDomDocument doc;
    const QDomElement e = Parse(doc, QStringLiteral(
        "<ColorLists><ColorList Name='zero' Kind='0'/><ColorList Name='four' Kind='4'/><ColorList Name='x' Kind='x'/>"
        "<ColorList Name='none'/><Other Kind='1'/>"
        "<ColorList Name='bad' Kind='1' Count='z'/><ColorList Name='ok' Kind='2' Count='10'>"
        "<Item Kind='1' Position='q' Color='#FF0000'/><Item Kind='3' Position='10'/><Item Kind='1' Position='5000' Color='red'/>"
        "</ColorList></ColorLists>"));
    TColorLists_ lists;
    // The element is passed twice and each pass adds its two readable lists, bad and ok, after
    // those already there, which makes four.
    lists.LoadFromNodeList({e, e});
    ASSERT_EQ(lists.Count(), 4);
    EXPECT_EQ(lists.GetItem(0)->Count(), 0); // read failed, the list is kept
    auto *scale = static_cast<TColorScale_ *>(lists.GetItem(1));
    EXPECT_EQ(scale->Name(), "ok");
    // Two fixed stops and one inner one. The items with an unreadable position and with an unknown
    // kind are passed over and the reading goes on to the third, whose colour is given by name.
    EXPECT_EQ(scale->StopCount(), 3);
    EXPECT_EQ(scale->GetColor(5), clRed);
    // The search ignores case and returns the first match: the second pass put another ok at place
    // 3.
    EXPECT_EQ(lists.IndexOfName(QStringLiteral("OK")), 1);
    EXPECT_EQ(lists.IndexOfName(QStringLiteral("zero")), -1);
    EXPECT_EQ(lists.GetItem(3)->Name(), "ok");
    // Only an element named "ColorLists" is read.
    lists.LoadFromXML(e.firstChildElement());
    EXPECT_EQ(lists.Count(), 4);
}

TEST(ColorLists, WriterLeavesOutBuiltInListsWhenAsked)
{
    TColorLists_ lists;
    lists.Add(std::make_unique<TColorScale_>());
    lists.GetItem(0)->BuiltIn = true;
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    lists.SaveToXML(root, true);
    // The ColorLists element is written even when no list goes into it.
    EXPECT_EQ(doc.toString(-1), "<Project><ColorLists/></Project>");
    lists.SaveToXML(root, false);
    // Saving again adds a second ColorLists element after the empty one, so the last child has to
    // be taken.
    const QDomElement written = root.lastChildElement().firstChildElement();
    EXPECT_EQ(written.tagName(), "ColorList");
    EXPECT_EQ(written.attribute("LeftColor"), "#FFFFFF");
    EXPECT_FALSE(written.hasAttribute("RightColor"));
    EXPECT_EQ(written.attribute("Kind"), "2");
    EXPECT_EQ(written.attribute("Count"), "100");
}

// Stops outside the inner positions or on a used one move to the nearest free position.
TEST(ColorLists, StopsReadOutsideOrOnUsedPositionsAreMoved)
{
    QDomDocument doc;
    const QDomElement e = Parse(doc, QStringLiteral(
        "<ColorLists><ColorList Kind='2' Count='100'>"
        "<Item Kind='1' Position='0' Color='#010101'/><Item Kind='1' Position='0' Color='#020202'/>"
        "<Item Kind='2' Position='5000' LeftColor='#030303' RightColor='#040404'/>"
        "<Item Kind='1' Position='5000' Color='#050505'/><Item Kind='1' Position='12000' Color='#060606'/>"
        "<Item Kind='1' Position='9999' Color='#070707'/><Item Kind='1' Position='-3' Color='#080808'/>"
        "<Item Kind='1' Position=' 7000 ' Color=''/>"
        "</ColorList></ColorLists>"));
    TColorLists_ lists;
    lists.LoadFromXML(e);
    ASSERT_EQ(lists.Count(), 1);
    auto *scale = static_cast<TColorScale_ *>(lists.GetItem(0));
    // Unlike the add methods, the reader moves a stop instead of refusing it, in the order of the
    // items. The first 0 becomes 1, the second 2, and -3 then finds 3. The second 5000 goes up to
    // 5001 although 4999 is as near. 12000 takes 9999, so the item that asked for 9999 gets 9998.
    EXPECT_EQ(Positions(*scale), (QList<qint32>{0, 1, 2, 3, 5000, 5001, 7000, 9998, 9999, 10000}));
    EXPECT_EQ(static_cast<TColorChange_ *>(scale->GetItem(3))->Color(), 0x080808u);
    EXPECT_EQ(static_cast<TColorChange_ *>(scale->GetItem(6))->Color(), 0u); // an empty colour stays black
    EXPECT_EQ(scale->GetItem(8)->Index(), scale->PositionToIndex(9999));
}

TEST(ColorLists, BadAttributesEndTheReadOfTheirListOnly)
{
    QDomDocument doc;
    const QDomElement e = Parse(doc, QStringLiteral(
        "<ColorLists>"
        "<ColorList Name='badbound' Kind='1' Count='3' MinR='5' MaxR='x' MinG='9'/>"
        "<ColorList Name='bytes' Kind='1' Count='2' MinR='300' MaxR='300'/>"
        "<ColorList Name='stored' Kind='1' Count='3' SaveColors=''><Item Color='#0A0B0C'/><Item Color='nocolour'/>"
        "<Item Color='lime'/><X Color='16711680'/><Item Color='#FFFFFF'/></ColorList>"
        "<ColorList Name='badstop' Kind='2' Count='10'><Item Kind='1' Position='2000' Color='#FF0000'/>"
        "<Item Kind='2' Position='4000' LeftColor='?' RightColor='#00FF00'/><Item Kind='1' Position='6000'/></ColorList>"
        "<ColorList Name='badleft' Kind='2' Count='10' LeftColor='nope'/>"
        "<ColorList Name='ranges' Kind='3' Count='3'><Ranges ID='H'><Item Min='20' Max='10'/><Item Min='a' Max='5'/>"
        "<Item Min='30' Max='40'/></Ranges><Ranges ID='Q'><Item Min='0' Max='1'/></Ranges><Ranges ID='S'/></ColorList>"
        "</ColorLists>"));
    SeedColorGenerator(1);
    TColorLists_ lists;
    lists.LoadFromXML(e);
    ASSERT_EQ(lists.Count(), 6);
    auto *badbound = static_cast<TRandomColors_ *>(lists.GetItem(0));
    EXPECT_EQ(badbound->MinR, 5);
    EXPECT_EQ(badbound->MinG, 0); // not read after the error
    // The count is taken over before the bounds are read, so the list has its three colours in
    // spite of the unreadable MaxR.
    EXPECT_EQ(badbound->Count(), 3);
    auto *bytes = static_cast<TRandomColors_ *>(lists.GetItem(1));
    EXPECT_EQ(bytes->MinR, 44); // the low byte of 300
    EXPECT_EQ(GetRValue(bytes->GetColor(1)), 44);
    auto *stored = static_cast<TRandomColors_ *>(lists.GetItem(2));
    EXPECT_TRUE(stored->SaveColors);
    // An empty SaveColors attribute counts as set. The unreadable colour is passed over, while the
    // element named X is read like an Item, its decimal number giving blue. That fills the count
    // of three, and the white entry after it is not used.
    EXPECT_EQ(Colors(*stored), (QList<TColor>{RGB(10, 11, 12), clLime, clBlue}));
    auto *badstop = static_cast<TColorScale_ *>(lists.GetItem(3));
    // An unreadable colour has a wider effect than an unreadable position: it ends the reading of
    // the stops, so the item at 6000 is lost too, while the stop read before it stays.
    EXPECT_EQ(Positions(*badstop), (QList<qint32>{0, 2000, 10000})); // the read ended at the bad colour
    EXPECT_EQ(badstop->GetColor(2), clRed);
    EXPECT_EQ(static_cast<TColorScale_ *>(lists.GetItem(4))->StartColor(), clWhite);
    auto *ranges = static_cast<THLSRandomColors_ *>(lists.GetItem(5));
    // The range from 20 to 10 is refused and the one with an unreadable minimum passed over, which
    // leaves 30 to 40. The Ranges element with the unknown ID Q has no effect.
    ASSERT_EQ(ranges->HueRanges.Count(), 1);
    EXPECT_EQ(ranges->HueRanges.GetItem(0).Min, 30);
    EXPECT_EQ(ranges->SaturationRanges.Count(), 1); // no children: the default range stays
    EXPECT_EQ(ranges->Count(), 3);
}

TEST(ColorLists, HostileCountsAndRangesEndTheRead)
{
    QDomDocument doc;
    const QDomElement e = Parse(doc, QStringLiteral(
        "<ColorLists><ColorList Kind='1' Count='2000000000'/><ColorList Kind='2' Count='-3'/>"
        "<ColorList Kind='3' Count='50'><Ranges ID='H'><Item Min='0.2' Max='0.4'/></Ranges>"
        "<Ranges ID='L'><Item Min='1.5' Max='2'/></Ranges><Ranges ID='S' SingleValue='1'/>"
        "<Ranges ID='S' SingleValue='1'><Item Min='9' Max='1'/></Ranges></ColorList></ColorLists>"));
    TColorLists_ lists;
    lists.LoadFromXML(e);
    ASSERT_EQ(lists.Count(), 3);
    // The oversized count is refused before anything is drawn, so the random list stays at its
    // initial zero colours.
    EXPECT_EQ(lists.GetItem(0)->Count(), 0);
    EXPECT_EQ(lists.GetItem(1)->Count(), 100); // a scale keeps its own count
    // No whole degree lies in the hue range, the lightness range lies beyond 1 and the single-valued saturation
    // has no range: each is drawn from its default range, and the list fills.
    auto *hls = static_cast<THLSRandomColors_ *>(lists.GetItem(2));
    EXPECT_TRUE(hls->SaturationRanges.SingleValue);
    // The first S element has no children and leaves the default range in place. The second one
    // has a child, so the default is cleared, and then its range from 9 to 1 is refused, which
    // leaves none.
    EXPECT_EQ(hls->SaturationRanges.Count(), 0);
    EXPECT_EQ(hls->Count(), 50);
}
