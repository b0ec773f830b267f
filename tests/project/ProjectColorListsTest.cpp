// The project's built-in colour lists and the colour lists of its file.
#include "ProjectTestSupport.h"

#include "colour/uColorLists.h"
#include "outside/uMRCoClasses.h"
#include "platform/uProgramInfo.h"

namespace {

// Hands the project whatever language manager a test has put in Language. The pointer starts
// empty, so a test that leaves it alone attaches the project without language texts.
class TTextsHost : public TTestProjectHost {
public:
    ComPtr<IMRLanguageManager> Language;
    ComPtr<IMRLanguageManager> LanguageManager() override { return Language; }
};

// Host is declared before Project, so the project is destroyed first, while the host it was
// attached to still exists. Attaching is left to each test, which lets the first one look at the
// collection beforehand.
class ProjectColorListsTest : public ProjectTest {
protected:
    TTextsHost Host;
    std::unique_ptr<TMRProject_> Project = std::make_unique<TMRProject_>();
    TColorLists_ &Lists() { return *Project->ColorLists(); }
};

} // namespace

// The index of a list is part of what is checked: 0 to 4 are of kind 3, 5 to 7 of kind 1 and 8 to
// 16 of kind 2. Later lines reach the lists by these numbers.
TEST_F(ProjectColorListsTest, AttachAddsSeventeenBuiltInLists)
{
    EXPECT_EQ(Lists().Count(), 0);
    Project->AttachApplication(&Host);
    ASSERT_EQ(Lists().Count(), 17);
    const int kinds[17] = {3, 3, 3, 3, 3, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(Lists().GetItem(i)->Kind(), kinds[i]) << i;
        EXPECT_TRUE(Lists().GetItem(i)->BuiltIn) << i;
        EXPECT_TRUE(Lists().GetItem(i)->Name().isEmpty()) << i; // no language manager
    }
    // The random RGB lists: the same bounds in every channel, option 0.
    const struct {
        int List;
        quint8 Min, Max;
    } rgb[] = {{5, 0, 255}, {6, 100, 255}, {7, 0, 190}};
    for (const auto &c : rgb) {
        auto *list = dynamic_cast<TRandomColors_ *>(Lists().GetItem(c.List));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Options, 0);
        EXPECT_EQ(std::make_tuple(list->MinR, list->MinG, list->MinB), std::make_tuple(c.Min, c.Min, c.Min)) << c.List;
        EXPECT_EQ(std::make_tuple(list->MaxR, list->MaxG, list->MaxB), std::make_tuple(c.Max, c.Max, c.Max)) << c.List;
    }
    // The first scale: its ends and its break at 4900.
    auto *terrain = dynamic_cast<TColorScale_ *>(Lists().GetItem(8));
    ASSERT_NE(terrain, nullptr);
    // A TColor keeps red in its lowest byte and blue in its third, so 0x400000 is a dark blue and
    // 0x333366 a dull red.
    EXPECT_EQ(terrain->StartColor(), 0x400000u);
    EXPECT_EQ(terrain->EndColor(), 0x333366u);
    ASSERT_EQ(terrain->StopCount(), 9);
    auto *brk = dynamic_cast<TColorBreak_ *>(terrain->GetItem(4));
    ASSERT_NE(brk, nullptr);
    EXPECT_EQ(brk->Position(), 4900);
    EXPECT_EQ(brk->LeftColor(), 0xFFFF80u);
    EXPECT_EQ(brk->RightColor(), 0x408000u);
    // Stops per scale, and the one-stop scales pass their stop colour at the middle.
    const int stops[9] = {7, 6, 9, 1, 1, 1, 1, 1, 1};
    const TColor middle[6] = {0x0000FF, 0xFF0000, 0x00FF00, 0x00FFFF, 0xFF00FF, 0x00FFFF};
    for (int i = 0; i < 9; ++i) {
        auto *scale = static_cast<TColorScale_ *>(Lists().GetItem(8 + i));
        // StopCount includes the two ends: the first scale has 7 stops of its own and reports 9,
        // as checked above.
        EXPECT_EQ(scale->StopCount(), stops[i] + 2) << i;
        if (i >= 3) {
            EXPECT_EQ(scale->GetColor(50), middle[i - 3]) << i;
        }
    }
    // Lists 14 and 16 both pass yellow at the middle, so the last one is also checked by its start
    // colour.
    EXPECT_EQ(static_cast<TColorScale_ *>(Lists().GetItem(16))->StartColor(), 0x404080u);
}

TEST_F(ProjectColorListsTest, FirstBuiltInListDrawsOnlyRedHues)
{
    Project->AttachApplication(&Host);
    auto *reds = dynamic_cast<THLSRandomColors_ *>(Lists().GetItem(0));
    ASSERT_NE(reds, nullptr);
    // Red lies at both ends of the hue circle, so the band around it takes two ranges, one up to
    // 10 degrees and one from 350.
    ASSERT_EQ(reds->HueRanges.Count(), 2);
    EXPECT_EQ(reds->HueRanges.GetItem(0).Max, 10);
    EXPECT_EQ(reds->HueRanges.GetItem(1).Min, 350);
    for (TRangeList_ *range : {&reds->LightnessRanges, &reds->SaturationRanges}) {
        ASSERT_EQ(range->Count(), 1);
        EXPECT_EQ(range->GetItem(0).Min, 0.2);
        EXPECT_EQ(range->GetItem(0).Max, 1);
    }
    reds->SetCount(2000);
    for (int i = 0; i < reds->Count(); ++i) {
        const TColor c = reds->GetColor(i);
        const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        // A hue within 10 degrees of red: red is the largest channel and the second one is at most a sixth of
        // the way from the smallest to red (one unit for rounding).
        ASSERT_GE(r, std::max(g, b)) << i;
        // With r 255, b 0 and a hue of 10 degrees, g is 255 * 10 / 60 = 42.5 and may round to 43;
        // the limit in whole numbers is 255 / 6 + 1 = 43.
        ASSERT_LE(std::abs(g - b), (r - std::min(g, b)) / 6 + 1) << i;
    }
}

TEST_F(ProjectColorListsTest, NamesAndDescriptionsAreLanguageTexts)
{
    Host.Language = CoMRLanguageManager::Create();
    Host.Language->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
    Project->AttachApplication(&Host);
    const char *keys[17] = {"HLS", "HLS", "HLS", "HLS", "HLS", "RGB", "RGB", "RGB", "Scale",
                            "Scale", "Scale", "Scale", "Scale", "Scale", "Scale", "Scale", "Scale"};
    const int numbers[17] = {1, 2, 3, 4, 5, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 17; ++i) {
        // Numbers restart for each kind and are padded to two digits: list 5 has the number 1 and
        // so the key caRGBColorsName_01.
        const QString n = QStringLiteral("%1").arg(numbers[i], 2, 10, QLatin1Char('0'));
        const QString name = Host.Language->getText(QStringLiteral("ca%1ColorsName_%2").arg(keys[i], n));
        const QString descr = Host.Language->getText(QStringLiteral("ca%1ColorsDescr_%2").arg(keys[i], n));
        // Without this, the comparison below would also pass if both sides had received the same
        // empty text or the bare key.
        EXPECT_FALSE(name.isEmpty() || name.startsWith(QLatin1String("ca"))) << i;
        EXPECT_EQ(Lists().GetItem(i)->Name(), name) << i;
        EXPECT_EQ(Lists().GetItem(i)->Description(), descr) << i;
    }
}
