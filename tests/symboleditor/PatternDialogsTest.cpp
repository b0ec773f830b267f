/*
 * Checks the dash pattern, interval and compound line dialogs together with the list classes
 * behind the first and last of them. The list tests call the classes directly, while the dialog
 * tests queue a callback in a ModalScript and then make the blocking Edit call, during which the
 * callback drives the open form by widget name. The script must therefore exist before the Edit
 * call, and each callback has to end by closing its form. Results are read afterwards from the
 * caller's variables, which change on OK and stay as they were on cancel, and from the beeps or
 * messages the script collected.
 */
#include "DialogTestSupport.h"

#include "support/ModalScript.h"
#include "support/TestUi.h"
#include "symboleditor/dialogs/PanelDC.h"
#include "symboleditor/dialogs/fGetCompound.h"
#include "symboleditor/dialogs/fGetDashLine.h"
#include "symboleditor/dialogs/fGetInterval.h"

#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QVector<float> Pairs(const TDashList_ &List)
{
    return List.Values();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Dash pattern

TEST(DashList, PatternsOpenAsTheyAreDrawn)
{
    // An odd array is written out twice so that each dash gets a gap: {2, 1, 3} becomes the pairs
    // 2/1, 3/2 and 1/3. An even array is taken as it stands, and an empty one gives no pairs.
    const struct {
        QVector<float> In;
        QVector<float> Pairs;
    } cases[] = {
        {{}, {}},
        {{4}, {4, 4}},
        {{2, 1, 3}, {2, 1, 3, 2, 1, 3}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const auto &c : cases) {
        TDashList_ list;
        list.LoadValues(c.In);
        EXPECT_EQ(Pairs(list), c.Pairs);
    }
    TDashList_ big;
    // A hundred values of 0.5 make 50 pairs of length 1 each, so this also shows that long
    // patterns are not cut off.
    big.LoadValues(QVector<float>(100, 0.5f));
    EXPECT_EQ(big.Count(), 50);
    EXPECT_DOUBLE_EQ(big.GetLength(), 50.0);
}

// The pairs cover 0 to 2 and 2 to 5. A position equal to an end belongs to the pair that ends
// there, so 2 gives 0 and 5 gives 1. Position 0 still finds the first pair, and anything outside 0
// to 5 gives -1.
TEST(DashList, IndexAtGivesBoundariesToTheEarlierPair)
{
    TDashList_ list;
    list.AddPair(1, 1); // 0 .. 2
    list.AddPair(2, 1); // 2 .. 5
    const struct {
        double Position;
        int Index;
    } cases[] = {{0, 0}, {1.5, 0}, {2, 0}, {2.001, 1}, {5, 1}, {5.01, -1}, {-0.1, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(list.IndexAt(c.Position), c.Index) << c.Position;
}

// The zoom is 15 divided by the width, so 0.5 gives 30. Zero and negative widths fall back to 15,
// and so does 1e-45, a positive float so small that the quotient would overflow.
TEST(DashDialog, PixelsPerUnitFollowTheWidth)
{
    const struct {
        float Width;
        float Zoom;
    } cases[] = {{0.5f, 30}, {0, 15}, {-2, 15}, {1e-45f, 15}};
    for (const auto &c : cases) {
        TGetDashLineF form(nullptr);
        form.FWidth = c.Width;
        form.InitZoom();
        EXPECT_FLOAT_EQ(form.FZoom, c.Zoom) << c.Width;
    }
}

TEST(DashDialog, RefusedLengthsBeepAndKeepTheValueAndOkReturnsTheEditedPattern)
{
    float width = 1;
    // Three values open as three pairs because the odd array is doubled, which is also why six
    // values come back at the end.
    QVector<float> values{2, 1, 3};
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(itemCount(form, "lbList"), 3);
        EXPECT_EQ(text(form, "eBlack"), QStringLiteral("2.000"));
        // Zero, a negative number, plain text and a number beyond the range of float are each
        // refused once on Return, which accounts for the four beeps counted below. Focus has to
        // stay in the edit so that the user can correct the text.
        for (const char *bad : {"0", "-1", "abc", "1e40"}) {
            setText(form, "eBlack", QString::fromLatin1(bad));
            pressKey(form, "eBlack", Qt::Key_Return);
            EXPECT_EQ(Focused<QLineEdit>(form)->objectName(), QStringLiteral("eBlack"));
        }
        pressKey(form, "eBlack", Qt::Key_Escape); // back to the stored length; the dialog stays open
        EXPECT_EQ(text(form, "eBlack"), QStringLiteral("2.000"));
        EXPECT_TRUE(form.isVisible());
        // Typed text may contain the thousands separator, and an accepted value is rewritten in
        // the display format with three decimals.
        setText(form, "eWhite", QStringLiteral("1,234.5"));
        pressKey(form, "eWhite", Qt::Key_Return);
        EXPECT_EQ(text(form, "eWhite"), QStringLiteral("1,234.500"));
        click(form, "btOK");
    });
    EXPECT_TRUE(EditDashPattern(nullptr, 0, width, values, EnglishTexts()));
    EXPECT_EQ(script.beeps(), 4);
    EXPECT_EQ(values, (QVector<float>{2, 1234.5f, 3, 2, 1, 3}));
}

// The pattern starts as 1/1, 2/2, 3/3 and every step builds on the one before. Deleting the last
// pair leaves 1/1, 2/2, acBF turns that into 2/2, 1/1, and the next delete leaves 1/1 alone. The
// steps can't be reordered without recomputing the expected indices.
TEST(DashDialog, ActionsFollowTheSelectionAndDeleteKeepsOnePair)
{
    float width = 0.5f;
    QVector<float> values{1, 1, 2, 2, 3, 3};
    ModalScript script([](QDialog &form) {
        auto &f = static_cast<TGetDashLineF &>(form);
        EXPECT_EQ(f.Selected(), 0);
        EXPECT_FALSE(isEnabled(form, "acBF"));
        EXPECT_TRUE(isEnabled(form, "acSB"));
        selectItem(form, "lbList", 2);
        EXPECT_FALSE(isEnabled(form, "acMD"));
        EXPECT_TRUE(isEnabled(form, "acMU"));
        click(form, "acDel"); // the last of three: the new last is selected
        EXPECT_EQ(f.Selected(), 1);
        click(form, "acBF");
        EXPECT_EQ(f.Selected(), 0);
        EXPECT_EQ(f.FPairs.Values(), (QVector<float>{2, 2, 1, 1}));
        click(form, "acDel"); // the first: the new first is selected
        EXPECT_EQ(f.Selected(), 0);
        // A single remaining pair can't be deleted, so the dialog never empties a pattern that had
        // pairs when it opened.
        EXPECT_FALSE(isEnabled(form, "acDel"));
        click(form, "acNew"); // a pair of the pen width
        EXPECT_EQ(f.Selected(), 1);
        click(form, "btOK");
    });
    // The surviving 1/1 comes first because the new pair is added after it.
    EXPECT_TRUE(EditDashPattern(nullptr, 0, width, values, nullptr));
    EXPECT_EQ(values, (QVector<float>{1, 1, 0.5f, 0.5f}));
}

TEST(DashDialog, EmptyPatternOffersOnlyNewAndCancelKeepsTheCallersValues)
{
    float width = 1;
    QVector<float> values;
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(itemCount(form, "lbList"), 0);
        for (const char *name : {"acDel", "acBF", "acMU", "acMD", "acSB", "eBlack", "eWhite"})
            EXPECT_FALSE(isEnabled(form, QString::fromLatin1(name))) << name;
        EXPECT_TRUE(isEnabled(form, "acNew"));
        // Adding a pair before cancelling makes the test meaningful: the edit lives in the
        // dialog's own list, and the caller's array must still be empty afterwards.
        click(form, "acNew");
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditDashPattern(nullptr, 0, width, values, nullptr));
    EXPECT_TRUE(values.isEmpty());
}

// At width 1 the zoom is 15 pixels per unit, so each 1/1 pair is 30 pixels high: the first covers
// 0 to 30, the second 30 to 60. The click heights 45, 30 and 61 are chosen from these limits.
TEST(DashDialog, PreviewClickSelectsThePairAndScrollBarShowsTheExcess)
{
    float width = 1; // 15 pixels per unit
    QVector<float> values{1, 1, 1, 1};
    ModalScript script([](QDialog &form) {
        auto &f = static_cast<TGetDashLineF &>(form);
        const int x = f.BarLeft() + 7;
        f.imPreviewMouseDown(x, 45); // inside the second pair
        EXPECT_EQ(f.Selected(), 1);
        f.imPreviewMouseDown(x, 30); // on the boundary: the earlier pair
        EXPECT_EQ(f.Selected(), 0);
        // A click beside the bar leaves the selection alone, unlike a click below the end of the
        // pattern, which clears it and disables the edits.
        f.imPreviewMouseDown(f.BarLeft() - 3, 45); // beside the bar: nothing
        EXPECT_EQ(f.Selected(), 0);
        f.imPreviewMouseDown(x, 61); // below the end
        EXPECT_EQ(f.Selected(), -1);
        EXPECT_FALSE(isEnabled(form, "eBlack"));
        EXPECT_FALSE(f.sbLine->isVisibleTo(&form));
        // The preview height is read at run time because it depends on the layout. A black length
        // of h units is sure to be taller than the preview at 15 pixels per unit, so the scroll
        // bar must appear, and its maximum is the part of the pattern that doesn't fit.
        const int h = f.imPreview->height();
        selectItem(form, "lbList", 0);
        setText(form, "eBlack", QString::number(h)); // h + 3 units: 15 * (h + 3) pixels
        pressKey(form, "eBlack", Qt::Key_Return);
        EXPECT_TRUE(f.sbLine->isVisibleTo(&form));
        EXPECT_EQ(f.sbLine->maximum(), 15 * (h + 3) - h);
        f.imPreview->Grab(); // paints with the bar scrolled
        click(form, "btOK");
    });
    EXPECT_TRUE(EditDashPattern(nullptr, 0, width, values, nullptr));
}

// Clicking another pair first tries to accept the text being edited. When that text is refused,
// the selection must not move, or the bad entry would be lost or end up beside the wrong pair. The
// preview click and the OK click beep once each.
TEST(DashDialog, PreviewClickWhileAnEditHoldsARefusedTextKeepsTheSelection)
{
    float width = 1;
    QVector<float> values{1, 1, 1, 1};
    ModalScript script([](QDialog &form) {
        auto &f = static_cast<TGetDashLineF &>(form);
        setText(form, "eBlack", QStringLiteral("x"));
        f.imPreviewMouseDown(f.BarLeft() + 7, 45);
        EXPECT_EQ(f.Selected(), 0);
        click(form, "btOK"); // refused as well
        EXPECT_TRUE(form.isVisible());
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditDashPattern(nullptr, 0, width, values, nullptr));
    EXPECT_EQ(script.beeps(), 2);
}

// ---------------------------------------------------------------------------------------------------------------
// Interval

namespace {
struct TInterval {
    float Start, End, Min, Max, Width;
    bool PerCent;
};

// Queues the script before opening the dialog, because EditInterval returns only once the form has
// been closed. S belongs to the caller, so its messages can still be read afterwards.
bool RunInterval(TInterval &I, const ModalScript::TFormScript &Script, ModalScript &S)
{
    S.form(Script);
    return EditInterval(nullptr, I.Start, I.End, I.Min, I.Max, I.Width, I.PerCent, Converter(), EnglishTexts());
}
} // namespace

TEST(IntervalDialog, TypedValuesAreCheckedInTurn)
{
    // The limits are 31 and 69 percent of width 2. Messages about a limit quote it in both units,
    // for example 69.000 and 1.380. Equal ends are refused, an empty text counts as a bad number,
    // and the limits themselves are accepted, as the last row shows. FocusOn names the edit that
    // gets the focus after the message.
    const struct {
        const char *Min, *Max;
        QString Message; // empty: accepted
        const char *FocusOn;
    } cases[] = {
        {"30", "50", Msg("msGlyEditGetIntervalMinMin", {"31.000", "0.620"}), "eMin"},
        {"50", "50", Msg("msGlyEditGetIntervalMaxMin"), "eMax"},
        {"-5", "50", Msg("msBadNonNegativeNumberValue", {"-5"}), "eMin"},
        {"40", "x", Msg("msBadNonNegativeNumberValue", {"x"}), "eMax"},
        {"", "50", Msg("msBadNonNegativeNumberValue", {""}), "eMin"},
        {"40", "70", Msg("msGlyEditGetIntervalMaxMax", {"69.000", "1.380"}), "eMax"},
        {"31", "69", QString(), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Min);
        TInterval i{0.4f, 0.5f, 0.31f, 0.69f, 2, true};
        ModalScript script;
        const bool ok = RunInterval(i,
                                    [&](QDialog &form) {
                                        setText(form, "eMin", QString::fromLatin1(c.Min));
                                        setText(form, "eMax", QString::fromLatin1(c.Max));
                                        click(form, "btOK");
                                        // A refused OK leaves the form open, so the script has to
                                        // cancel it, otherwise the modal call would not return.
                                        if (c.FocusOn) {
                                            EXPECT_TRUE(form.isVisible());
                                            EXPECT_EQ(Focused(form)->objectName(), QString::fromLatin1(c.FocusOn));
                                            click(form, "btCancel");
                                        }
                                    },
                                    script);
        EXPECT_EQ(ok, c.Message.isEmpty());
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(script.messages().isEmpty());
            EXPECT_FLOAT_EQ(i.Start, 0.31f);
            EXPECT_FLOAT_EQ(i.End, 0.69f);
        } else {
            // This is an ASSERT because the lines below read element 0, which doesn't exist if no
            // message was shown.
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_EQ(script.messages().at(0).Text, c.Message);
            EXPECT_EQ(script.messages().at(0).Icon, 16);
            EXPECT_TRUE(script.messages().at(0).Title.isEmpty());
            EXPECT_FLOAT_EQ(i.Start, 0.4f);
        }
    }
}

// With width 2, 20 percent becomes 0.400 and 40 percent becomes 0.800. A text that can't be read
// can't be converted either, so the switch back is undone, the text stays, and one message
// appears. The final 0.2 is then a size and comes back as the fraction 0.2 / 2 = 0.1.
TEST(IntervalDialog, SwitchingUnitsRewritesTheValuesOrKeepsTheUnitOnABadText)
{
    TInterval i{0.2f, 0.4f, 0, 1, 2, true};
    ModalScript script;
    EXPECT_TRUE(RunInterval(i,
                            [](QDialog &form) {
                                EXPECT_EQ(text(form, "eMin"), QStringLiteral("20.000"));
                                check(form, "rbSize");
                                EXPECT_EQ(text(form, "eMin"), QStringLiteral("0.400"));
                                EXPECT_EQ(text(form, "eMax"), QStringLiteral("0.800"));
                                setText(form, "eMin", QStringLiteral("zero"));
                                check(form, "rbPerCent");
                                EXPECT_TRUE(isChecked(form, "rbSize"));
                                EXPECT_EQ(text(form, "eMin"), QStringLiteral("zero"));
                                setText(form, "eMin", QStringLiteral("0.2"));
                                click(form, "btOK");
                            },
                            script));
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_FLOAT_EQ(i.Start, 0.1f);
    EXPECT_FLOAT_EQ(i.End, 0.4f);
}

// A size can't be turned back into a fraction when the width is 0, so the dialog opens in percent
// even though the caller passed PerCent as false, and the size choice is disabled.
TEST(IntervalDialog, ZeroWidthOffersOnlyPerCent)
{
    TInterval i{0.2f, 0.4f, 0, 1, 0, false};
    ModalScript script;
    EXPECT_TRUE(RunInterval(i,
                            [](QDialog &form) {
                                EXPECT_TRUE(isChecked(form, "rbPerCent"));
                                EXPECT_FALSE(isEnabled(form, "rbSize"));
                                EXPECT_EQ(text(form, "eMax"), QStringLiteral("40.000"));
                                setText(form, "eMax", QStringLiteral("60"));
                                click(form, "btOK");
                            },
                            script));
    EXPECT_FLOAT_EQ(i.End, 0.6f);
}

// ---------------------------------------------------------------------------------------------------------------
// Compound line

namespace {
// Builds a list from flat start and end values, given as fractions of the line width from 0 to 1.
TCompoundList_ Stripes(const QVector<float> &Values)
{
    TCompoundList_ list;
    list.LoadValues(Values);
    return list;
}
} // namespace

// Unlike a dash list, which doubles an odd array, a compound list drops the value left without a
// partner. A single value therefore gives no stripes at all.
TEST(CompoundList, OddArraysKeepTheirCompletePairs)
{
    EXPECT_EQ(Stripes({0, 0.3f, 0.7f}).Values(), (QVector<float>{0, 0.3f}));
    EXPECT_EQ(Stripes({0.5f}).Count(), 0);
    EXPECT_EQ(Stripes({0, 0.3f, 0.7f, 1}).Count(), 2);
}

TEST(CompoundList, InsertsTakeTheMiddleThirdOfGapsWiderThanTheMinimum)
{
    TCompoundList_ list = Stripes({0, 0.2f, 0.8f, 1});
    EXPECT_EQ(list.InsertAfter(0), 1);
    EXPECT_NEAR(list.GetItem(1).Start, 0.4, 1e-6);
    EXPECT_NEAR(list.GetItem(1).End, 0.6, 1e-6);
    EXPECT_EQ(list.InsertBefore(0), -1); // nothing before a stripe starting at 0
    TCompoundList_ tight = Stripes({0, 0.5f, 0.52f, 1});
    EXPECT_EQ(tight.InsertAfter(0), -1);
    TCompoundList_ first = Stripes({0.3f, 1});
    EXPECT_EQ(first.InsertBefore(0), 0);
    EXPECT_NEAR(first.GetItem(0).Start, 0.1, 1e-6);
    EXPECT_NEAR(first.GetItem(0).End, 0.2, 1e-6);
}

TEST(CompoundList, EdgesMoveOnlyWhileStripesStayApart)
{
    TCompoundList_ list = Stripes({0, 0.3f, 0.5f, 1});
    // The rows run in order on one list, so each expected value depends on the moves before it.
    // Start goes to 0.4 and then 0.32, but 0.31 is refused as too close to the neighbour's end at
    // 0.3. The same distance rule holds within a stripe: End can't go to 0.325 while Start is
    // 0.32. A refused move leaves the edge where it was.
    const struct {
        int Index;
        bool IsStart;
        double To;
        bool Moves;
        float Expected;
    } moves[] = {
        {1, true, 0.4, true, 0.4f},   {1, true, 0.32, true, 0.32f}, {1, true, 0.31, false, 0.32f},
        {1, true, 0.2, false, 0.32f}, {0, true, -0.5, true, 0.0f},  {0, false, 0.315, false, 0.3f},
        {1, false, 1.7, false, 1.0f}, {1, false, 0.6, true, 0.6f},  {1, false, 0.325, false, 0.6f},
    };
    // Moves the first start off 0, so that the row with -0.5 has a real change to make when it is
    // limited to 0.
    list.GetItem(0).Start = 0.1f;
    for (const auto &m : moves) {
        EXPECT_EQ(list.MoveEdge(m.Index, m.IsStart, m.To), m.Moves) << m.To;
        const TCompoundItem_ &it = list.GetItem(m.Index);
        EXPECT_FLOAT_EQ(m.IsStart ? it.Start : it.End, m.Expected) << m.To;
    }
    int index = -1;
    bool isStart = false;
    // After the moves the edges are 0, 0.3, 0.32 and 0.6. The position 0.324 is nearest to the
    // start of the second stripe, 0.45 is far from all four, and 0.596 is just 0.004 from the
    // last.
    EXPECT_TRUE(list.FindEdge(0.324, index, isStart));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(isStart);
    EXPECT_FALSE(list.FindEdge(0.45, index, isStart));
    EXPECT_TRUE(list.IsNearEdge(0.596));
}

// A stripe may be edited up to 0.01 short of its neighbours, so the middle one gets 0.2 + 0.01 to
// 0.9 - 0.01. Where there is no neighbour the bound is 0 or 1.
TEST(CompoundList, EditBoundsAndSelectionAfterDelete)
{
    TCompoundList_ list = Stripes({0, 0.2f, 0.5f, 0.7f, 0.9f, 1});
    float minV = -1, maxV = -1;
    list.GetEditBounds(1, minV, maxV);
    EXPECT_NEAR(minV, 0.21, 1e-6);
    EXPECT_NEAR(maxV, 0.89, 1e-6);
    list.GetEditBounds(0, minV, maxV);
    EXPECT_FLOAT_EQ(minV, 0);
    list.GetEditBounds(2, minV, maxV);
    EXPECT_FLOAT_EQ(maxV, 1);
    // Deleting an earlier stripe shifts the selected index from 1 to 0, so the same stripe stays
    // selected. Deleting the selected stripe clears the selection, although one stripe is still
    // left.
    list.Select(1);
    list.Delete(0);
    EXPECT_EQ(list.SelectedIndex(), 0);
    list.Delete(0);
    EXPECT_EQ(list.SelectedIndex(), -1);
}

TEST(CompoundList, GeometryAndLabels)
{
    EXPECT_EQ(CompoundToPixel(0, 440), 20);
    EXPECT_EQ(CompoundToPixel(1, 440), 420);
    EXPECT_EQ(CompoundToPixel(0.25, 440), 120);
    EXPECT_DOUBLE_EQ(CompoundFromPixel(120, 440), 0.25);
    EXPECT_DOUBLE_EQ(CompoundFromPixel(100, 30), 0.0); // a panel too low for the bar
    EXPECT_EQ(CompoundEdgeText(0.25, false, 2, 0), QStringLiteral("0.500 mm"));
    EXPECT_EQ(CompoundEdgeText(0.25, false, 2, 1), QStringLiteral("0.500 m"));
    EXPECT_EQ(CompoundEdgeText(0.25, true, 2, 0), QStringLiteral("25.000 %"));
}

TEST(CompoundDialog, ClicksSelectStripesAndInsertsFollowTheGaps)
{
    float width = 2;
    QVector<float> values{0, 0.2f, 0.8f, 1};
    ModalScript script([](QDialog &form) {
        // The cast is unchecked, so this script must run only for the form that
        // EditCompoundPattern opens.
        auto &f = static_cast<TGetCompoundF &>(form);
        const int H = f.pbLine->ClientHeight();
        EXPECT_FALSE(isEnabled(form, "acInserA"));
        // Positions go through CompoundToPixel with the panel's real height, so the clicks hit the
        // intended spots whatever the layout gives.
        f.pbLineMouseDown(CompoundToPixel(0.5, H)); // between the stripes: nothing
        f.pbLineMouseUp();
        EXPECT_EQ(f.FItems.SelectedIndex(), -1);
        f.pbLineMouseDown(CompoundToPixel(0.1, H));
        f.pbLineMouseUp();
        EXPECT_EQ(f.FItems.SelectedIndex(), 0);
        EXPECT_FALSE(isEnabled(form, "acInsertB"));
        click(form, "acInserA");
        EXPECT_EQ(f.FItems.SelectedIndex(), 1);
        // Removes the stripe just inserted, which brings the values back to the original four and
        // leaves nothing selected, so deleting is disabled again.
        click(form, "acDelete");
        EXPECT_FALSE(isEnabled(form, "acDelete"));
        click(form, "btOK");
    });
    EXPECT_TRUE(EditCompoundPattern(nullptr, width, values, 0, 100, 1000, nullptr));
    EXPECT_EQ(values, (QVector<float>{0, 0.2f, 0.8f, 1}));
}

TEST(CompoundDialog, DraggingAnEdgeStopsShortOfItsNeighbour)
{
    float width = 2;
    QVector<float> values{0, 0.3f, 0.5f, 1};
    ModalScript script([](QDialog &form) {
        auto &f = static_cast<TGetCompoundF &>(form);
        const int H = f.pbLine->ClientHeight();
        // 0.5 is exactly the start of the second stripe, so pressing there grabs the edge and
        // starts a drag.
        f.pbLineMouseDown(CompoundToPixel(0.5, H));
        EXPECT_TRUE(f.FDragging);
        // Moves in small steps, as a real drag would, because a refused position leaves the edge
        // at the last accepted one. Whole pixels blur the values slightly, so the stop short of
        // 0.3 is checked as a range and not as an exact number.
        for (double v = 0.5; v > 0.2; v -= 0.01)
            f.pbLineMouseMove(CompoundToPixel(v, H));
        f.pbLineMouseUp();
        EXPECT_FALSE(f.FDragging);
        EXPECT_GT(f.FItems.GetItem(1).Start, 0.31f);
        EXPECT_LT(f.FItems.GetItem(1).Start, 0.33f);
        f.pbLine->grab(); // paints the stripes and their labels
        click(form, "btOK");
    });
    EXPECT_TRUE(EditCompoundPattern(nullptr, width, values, 0, 100, 1000, nullptr));
    EXPECT_GT(values.at(2), 0.31f);
}

TEST(CompoundDialog, TheOnlyFullStripeCanBeEditedButNotInsertedAround)
{
    float width = 2;
    QVector<float> values{0, 1};
    ModalScript script;
    // Two scripts are queued in the order the forms open: the compound dialog first, then the
    // interval dialog that acEdit opens on top of it. The click on acEdit returns only after the
    // inner form has closed, so the OK click after it acts on the edited stripe.
    script.form([](QDialog &form) {
        auto &f = static_cast<TGetCompoundF &>(form);
        f.pbLineMouseDown(CompoundToPixel(0.5, f.pbLine->ClientHeight()));
        f.pbLineMouseUp();
        EXPECT_FALSE(isEnabled(form, "acInsertB"));
        EXPECT_FALSE(isEnabled(form, "acInserA"));
        EXPECT_TRUE(isEnabled(form, "acDelete"));
        click(form, "acEdit");
        click(form, "btOK");
    });
    script.form([](QDialog &interval) {
        auto &i = static_cast<TGetIntervalF &>(interval);
        // With no neighbours the stripe may use the whole line, so the limits handed to the
        // interval dialog are 0 and 1.
        EXPECT_FLOAT_EQ(i.FMin, 0);
        EXPECT_FLOAT_EQ(i.FMax, 1);
        setText(interval, "eMin", QStringLiteral("10"));
        setText(interval, "eMax", QStringLiteral("90"));
        click(interval, "btOK");
    });
    EXPECT_TRUE(EditCompoundPattern(nullptr, width, values, 0, 100, 1000, EnglishTexts()));
    EXPECT_EQ(values, (QVector<float>{0.1f, 0.9f}));
}

// The dialog works on one complete pair, yet after a cancel the caller still has all three values,
// including the unpaired 0.6.
TEST(CompoundDialog, OddArraysOpenWithTheirPairsAndCancelWritesNothing)
{
    float width = 1;
    QVector<float> values{0, 0.4f, 0.6f};
    ModalScript script([](QDialog &form) {
        auto &f = static_cast<TGetCompoundF &>(form);
        EXPECT_EQ(f.FItems.Count(), 1);
        f.FItems.Select(0);
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditCompoundPattern(nullptr, width, values, 0, 100, 1000, nullptr));
    EXPECT_EQ(values, (QVector<float>{0, 0.4f, 0.6f}));
}
