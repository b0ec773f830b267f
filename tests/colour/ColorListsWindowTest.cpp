// The colour lists window: previews of n colours, choosing a list, and making, editing and deleting lists.
#include "ColorListTestSupport.h"
#include "colour/fColorLists.h"
#include "colour/uColorLists.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uProgramInfo.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

// The rows are read from the list box at the moment of the call, so a result kept from before a
// selection change can be compared with a later one.
QStringList PreviewRows(QDialog &Form)
{
    QStringList rows;
    for (int i = 0; i < itemCount(Form, "lbPreview"); ++i)
        rows << itemText(Form, "lbPreview", i);
    return rows;
}

// Writes colours in the form the preview rows use: '#', then red, green and blue as two upper-case
// hex digits each. The zero padding matters for small values; clNavy, with only blue at 128,
// becomes "#000080".
QStringList Texts(const QList<TColor> &Colours)
{
    QStringList texts;
    for (TColor c : Colours)
        texts << QStringLiteral("#%1%2%3")
                     .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
                     .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
                     .arg(GetBValue(c), 2, 16, QLatin1Char('0'))
                     .toUpper();
    return texts;
}

// Fires an action by object name. The enabled check is needed because a disabled QAction ignores
// trigger(), which would otherwise show up only as a puzzling failure later. A failed ASSERT
// returns from this helper alone, not from the calling script. An editor opened by the action is
// answered by a later script step before trigger() returns, so callers can check the outcome on
// the next line.
void Trigger(QDialog &Form, const char *Action)
{
    auto *a = Form.findChild<QAction *>(QLatin1String(Action));
    ASSERT_NE(a, nullptr) << Action;
    ASSERT_TRUE(a->isEnabled()) << Action;
    a->trigger();
}

// Built-in lists as a project makes them (HLS, RGB, scale) and two lists of the user (a scale, an RGB list with
// stored colours).
class ColorListsWindowTest : public testing::Test {
protected:
    TColorLists_ Lists;
    // Not owning: the object belongs to Lists, so the pointer is good only while entry 4 exists.
    TRandomColors_ *UserRGB = nullptr;
    // The order of the Add calls fixes the indices the tests use: 0 Reds, 1 Light, 2 Terrain, 3
    // Mine, 4 Stored. A list inserted in between would shift the expectations of nearly the whole
    // fixture.
    void SetUp() override
    {
        SeedColorGenerator(77);
        auto hls = std::make_unique<THLSRandomColors_>();
        hls->SetName(QStringLiteral("Reds"));
        auto rgb = std::make_unique<TRandomColors_>();
        rgb->SetName(QStringLiteral("Light"));
        // The lower bound of 100 is the setting by which a list made from this one is recognised
        // later: it must show up in the editor and in the colours drawn.
        rgb->MinR = rgb->MinG = rgb->MinB = 100;
        auto scale = std::make_unique<TColorScale_>();
        scale->SetName(QStringLiteral("Terrain"));
        scale->SetDescription(QStringLiteral("dark blue to brown"));
        scale->SetStartColor(clNavy);
        scale->AddColorBreak(4900, clYellow, clGreen);
        // TColor keeps red in the lowest byte, so this is red 0x66, green 0x33, blue 0x33, a dark
        // brown.
        scale->SetEndColor(0x333366);
        Lists.Add(std::move(hls));
        Lists.Add(std::move(rgb));
        Lists.Add(std::move(scale));
        // Runs before the user's lists are added, so that only entries 0 to 2 are marked as built
        // in.
        for (int i = 0; i < Lists.Count(); ++i)
            Lists.GetItem(i)->BuiltIn = true;
        auto mine = std::make_unique<TColorScale_>();
        mine->SetName(QStringLiteral("Mine"));
        mine->AddColorChange(2500, clRed);
        auto stored = std::make_unique<TRandomColors_>();
        stored->SetName(QStringLiteral("Stored"));
        stored->SaveColors = true;
        // Eight colours are more than the previews ask for, so a test can tell a shortened view
        // from a shortened list.
        stored->SetCount(8);
        // Taken before the move below, after which stored is null.
        UserRGB = stored.get();
        Lists.Add(std::move(mine));
        Lists.Add(std::move(stored));
    }
};

} // namespace

TEST_F(ColorListsWindowTest, EveryListShowsNColours)
{
    const QList<TColor> stored = Colors(*UserRGB);
    // The script must exist before the dialog is opened, because PickColorListByDialog returns
    // only when the dialog is closed; the checks inside run while it is open.
    ModalScript script([&](QDialog &form) {
        // This five is the number of lists. The five preview rows checked below come from the last
        // argument of PickColorListByDialog.
        EXPECT_EQ(itemCount(form, "cbColorLists"), 5);
        EXPECT_EQ(currentIndex(form, "cbColorLists"), 0);
        for (int i = 0; i < 5; ++i) {
            selectItem(form, "cbColorLists", i);
            EXPECT_EQ(itemCount(form, "lbPreview"), 5) << i;
            for (const QString &row : PreviewRows(form))
                EXPECT_TRUE(row.startsWith('#')) << i;
            EXPECT_EQ(text(form, "eDescription"), Lists.GetItem(i)->Description()) << i;
        }
        // A scale shows its five colours over the whole scale.
        selectItem(form, "cbColorLists", 2);
        // The expected colours are worked out on a clone, since SetCount on the list itself would
        // spoil the check after the dialog that its count is still 100.
        std::unique_ptr<TColorList_> five = Lists.GetItem(2)->Clone();
        five->SetCount(5);
        EXPECT_EQ(PreviewRows(form), Texts(Colors(*five)));
        EXPECT_TRUE(PreviewRows(form).first() == "#000080");
        // A list with stored colours shows its first five.
        selectItem(form, "cbColorLists", 4);
        EXPECT_EQ(PreviewRows(form), Texts(stored.mid(0, 5)));
        click(form, "btCancel");
    });
    EXPECT_EQ(PickColorListByDialog(nullptr, &Lists, nullptr, 5), -1);
    // Lists only looked at keep their colours and count.
    EXPECT_EQ(Colors(*UserRGB), stored);
    // No count was set for this list in SetUp, so 0 shows that its preview was not written back to
    // it.
    EXPECT_EQ(Lists.GetItem(0)->Count(), 0);
    EXPECT_EQ(Lists.GetItem(2)->Count(), 100);
}

TEST_F(ColorListsWindowTest, OKGivesTheChosenListTheColoursShown)
{
    QStringList shown;
    ModalScript script([&](QDialog &form) {
        selectItem(form, "cbColorLists", 1);
        shown = PreviewRows(form);
        // Going to another list and back would expose a preview that is drawn afresh: the random
        // colours would then differ from those in shown.
        selectItem(form, "cbColorLists", 2);
        selectItem(form, "cbColorLists", 1);
        EXPECT_EQ(PreviewRows(form), shown); // the same preview when the list is chosen again
        click(form, "btOK");
    });
    // The result is the index of the chosen list, and the 6 passed in becomes that list's count.
    EXPECT_EQ(PickColorListByDialog(nullptr, &Lists, nullptr, 6), 1);
    TColorList_ *chosen = Lists.GetItem(1);
    EXPECT_EQ(chosen->Count(), 6);
    chosen->SetCount(6); // what the callers do: nothing changes
    EXPECT_EQ(Texts(Colors(*chosen)), shown);
    // Entry 2 was previewed on the way but not chosen, so it keeps its 100 colours; entry 4 was
    // not touched at all.
    EXPECT_EQ(Lists.GetItem(2)->Count(), 100);
    EXPECT_EQ(UserRGB->Count(), 8);

    ModalScript third([](QDialog &form) {
        selectItem(form, "cbColorLists", 2);
        click(form, "btOK");
    });
    EXPECT_EQ(PickColorListByDialog(nullptr, &Lists, nullptr, 5), 2);
    // The same scale that kept 100 colours when only looked at is cut to 5 once it is confirmed
    // with OK.
    EXPECT_EQ(Lists.GetItem(2)->Count(), 5);
}

TEST_F(ColorListsWindowTest, CommandsFollowTheChosenList)
{
    ModalScript script([&](QDialog &form) {
        auto *hls = form.findChild<QAction *>("miNewHLS");
        ASSERT_NE(hls, nullptr);
        // The action exists in the form but is hidden, so HLS lists can't be made from here.
        EXPECT_FALSE(hls->isVisible());
        const struct {
            int Entry;
            bool Delete, Properties;
        } cases[] = {{0, false, false}, {1, false, true}, {2, false, true}, {3, true, true}, {4, true, true}};
        for (const auto &c : cases) {
            selectItem(form, "cbColorLists", c.Entry);
            EXPECT_EQ(isEnabled(form, "tbDelete"), c.Delete) << c.Entry;
            EXPECT_EQ(isEnabled(form, "tbProperties"), c.Properties) << c.Entry;
        }
        click(form, "btCancel");
    });
    EXPECT_EQ(PickColorListByDialog(nullptr, &Lists, nullptr, 3), -1);
}

TEST_F(ColorListsWindowTest, PropertiesOfABuiltInScaleMakeANewScale)
{
    ModalScript script([&](QDialog &form) {
        selectItem(form, "cbColorLists", 2);
        Trigger(form, "acProperties");
        EXPECT_EQ(itemCount(form, "cbColorLists"), 6);
        EXPECT_EQ(currentIndex(form, "cbColorLists"), 5);
        EXPECT_TRUE(isEnabled(form, "tbDelete"));
        click(form, "btCancel");
    });
    // Answers the editor that acProperties opens. It is queued after the main step but runs in the
    // middle of it, so it must be registered before PickColorListByDialog is called.
    script.form([](QDialog &editor) {
        EXPECT_TRUE(isVisible(editor, "eName"));
        EXPECT_EQ(text(editor, "eName"), "new item");
        // Start, the break at 4900 and end: the editor works on the stops of the built-in scale,
        // though the name is a new one.
        EXPECT_EQ(itemCount(editor, "cbItems"), 3);
        click(editor, "btOK");
    });
    // Cancel after a list was made: -1, and the list stays.
    EXPECT_EQ(PickColorListByDialog(nullptr, &Lists, nullptr, 4), -1);
    ASSERT_EQ(Lists.Count(), 6);
    auto *copy = dynamic_cast<TColorScale_ *>(Lists.GetItem(5));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), "new item");
    EXPECT_FALSE(copy->BuiltIn);
    ASSERT_EQ(copy->StopCount(), 3);
    // Stop 0 is the start colour, so the break copied from Terrain is stop 1.
    EXPECT_EQ(copy->GetItem(1)->Position(), 4900);
    EXPECT_EQ(copy->StartColor(), clNavy);
    auto *original = static_cast<TColorScale_ *>(Lists.GetItem(2));
    EXPECT_EQ(original->Name(), "Terrain");
    EXPECT_EQ(original->Count(), 100);
}

TEST_F(ColorListsWindowTest, NewListsTakeTheSettingsOfTheChosenOne)
{
    ComPtr<IMRLanguageManager> lm = CoMRLanguageManager::Create();
    lm->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), lm->getText("caColorListsCaption"));
        // The chosen entry serves as the pattern: the new RGB list takes over the bounds of Light.
        selectItem(form, "cbColorLists", 1);
        Trigger(form, "miNewRGB");
        EXPECT_EQ(currentIndex(form, "cbColorLists"), 5);
        EXPECT_EQ(itemCount(form, "lbPreview"), 7);
        // Characters 1 and 2 of a row are the red part in hex; a row starting "#64" gives 100, the
        // lowest value allowed.
        for (const QString &row : PreviewRows(form))
            EXPECT_GE(row.mid(1, 2).toInt(nullptr, 16), 100) << row.toStdString();
        // A new scale from an RGB list starts as a new scale.
        Trigger(form, "miNewScale");
        Trigger(form, "miNewScale"); // cancelled: nothing added
        EXPECT_EQ(itemCount(form, "cbColorLists"), 7);
        // The cancelled editor left the choice on the scale made before it, so OK returns that
        // one.
        click(form, "btOK");
    });
    // The three editor steps are used in the order they are queued: the RGB list, the first scale,
    // then the scale that is cancelled.
    script.form([&](QDialog &editor) {
        EXPECT_EQ(text(editor, "eName"), lm->getText("caRGBColorsNewName"));
        EXPECT_EQ(text(editor, "eMinG"), "100");
        setText(editor, "eName", "Pale");
        click(editor, "btOK");
    });
    script.form([&](QDialog &editor) {
        EXPECT_EQ(text(editor, "eName"), lm->getText("caScaleColorsNewName"));
        // Only start and end, where a copy of Terrain would have three stops.
        EXPECT_EQ(itemCount(editor, "cbItems"), 2);
        setText(editor, "eName", "Plain");
        click(editor, "btOK");
    });
    script.form([](QDialog &editor) { click(editor, "btCancel"); });
    // Five lists from SetUp plus "Pale" at 5 put "Plain" at 6.
    EXPECT_EQ(PickColorListByDialog(nullptr, &Lists, lm.get(), 7), 6);
    ASSERT_EQ(Lists.Count(), 7);
    auto *pale = dynamic_cast<TRandomColors_ *>(Lists.GetItem(5));
    ASSERT_NE(pale, nullptr);
    EXPECT_EQ(pale->Name(), "Pale");
    EXPECT_EQ(pale->MinB, 100);
    EXPECT_EQ(Lists.GetItem(6)->Name(), "Plain");
    EXPECT_EQ(Lists.GetItem(6)->Count(), 7);
}

TEST_F(ColorListsWindowTest, EditedListsShowTheirNewSettings)
{
    const QList<TColor> stored = Colors(*UserRGB);
    ModalScript script([&](QDialog &form) {
        selectItem(form, "cbColorLists", 3);
        Trigger(form, "acProperties");
        // Cloned after the editor has closed, so the expected colours already have the new start
        // colour.
        std::unique_ptr<TColorList_> three = Lists.GetItem(3)->Clone();
        three->SetCount(3);
        EXPECT_EQ(PreviewRows(form), Texts(Colors(*three)));
        // clAqua has no red and full green and blue, hence "#00FFFF".
        EXPECT_EQ(Texts({three->GetColor(0)}), QStringList{"#00FFFF"});
        selectItem(form, "cbColorLists", 4);
        Trigger(form, "acProperties");
        EXPECT_EQ(text(form, "eDescription"), "kept");
        click(form, "btCancel");
    });
    script.form([](QDialog &editor) {
        EXPECT_FALSE(isVisible(editor, "pnName"));
        selectItem(editor, "cbItems", 0);
        // Opens the colour dialog, which the script.color step answers with clAqua. That step
        // therefore stands between the two editor steps.
        click(editor, "btLeftColor");
        click(editor, "btOK");
    });
    script.color(clAqua);
    script.form([](QDialog &editor) {
        // For the user's own RGB list the name is shown but locked, while the scale editor above
        // hides the whole name panel.
        EXPECT_FALSE(isEnabled(editor, "eName"));
        setText(editor, "eDescription", "kept");
        setText(editor, "eMaxR", "0");
        click(editor, "btOK");
    });
    // Cancel in the window gives -1 but doesn't undo what was confirmed in an editor, as the
    // checks below show.
    EXPECT_EQ(PickColorListByDialog(nullptr, &Lists, nullptr, 3), -1);
    EXPECT_EQ(static_cast<TColorScale_ *>(Lists.GetItem(3))->StartColor(), clAqua);
    EXPECT_EQ(UserRGB->MaxR, 0);
    EXPECT_EQ(UserRGB->Description(), "kept");
    EXPECT_EQ(Colors(*UserRGB), stored); // its colours stay, the new bounds apply to colours drawn later
}

TEST_F(ColorListsWindowTest, DeletingTheFirstEntryLeavesNothingChosen)
{
    // The user's lists first.
    TColorLists_ lists;
    // A local collection, differing from the fixture's Lists only in case. The deletable list
    // comes first here, so deleting it leaves no entry before it to choose.
    lists.Add(std::make_unique<TColorScale_>());
    lists.Add(std::make_unique<TRandomColors_>());
    lists.GetItem(1)->BuiltIn = true;
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(itemCount(form, "lbPreview"), 5);
        click(form, "tbDelete");
        EXPECT_EQ(itemCount(form, "cbColorLists"), 1);
        EXPECT_EQ(currentIndex(form, "cbColorLists"), -1);
        // The preview keeps its five rows and only their texts are emptied.
        EXPECT_EQ(PreviewRows(form), QStringList(5, QString()));
        EXPECT_FALSE(isEnabled(form, "tbDelete"));
        EXPECT_FALSE(isEnabled(form, "tbProperties"));
        EXPECT_EQ(text(form, "eDescription"), "");
        // OK with nothing chosen gives the same -1 as Cancel.
        click(form, "btOK");
    });
    EXPECT_EQ(PickColorListByDialog(nullptr, &lists, nullptr, 5), -1);
    EXPECT_EQ(lists.Count(), 1);
    EXPECT_TRUE(lists.GetItem(0)->BuiltIn);

    // Deleting a later entry chooses the one before it; an empty collection chooses nothing.
    ModalScript later([&](QDialog &form) {
        selectItem(form, "cbColorLists", 4);
        click(form, "tbDelete");
        EXPECT_EQ(currentIndex(form, "cbColorLists"), 3);
        click(form, "btOK");
    });
    // Entry 4 is the list UserRGB points to, so that pointer must not be used from here on.
    EXPECT_EQ(PickColorListByDialog(nullptr, &Lists, nullptr, 2), 3);
    EXPECT_EQ(Lists.Count(), 4);
    TColorLists_ none;
    ModalScript empty([](QDialog &form) {
        EXPECT_EQ(currentIndex(form, "cbColorLists"), -1);
        click(form, "btOK");
    });
    // Zero colours and no lists at once: the window still opens and returns -1.
    EXPECT_EQ(PickColorListByDialog(nullptr, &none, nullptr, 0), -1);
}

TEST(ColorListsWindow, KindNames)
{
    ComPtr<IMRLanguageManager> lm = CoMRLanguageManager::Create();
    lm->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
    // Kinds 0 and 4 lie just outside the known range 1 to 3. A null Key marks a kind without a
    // language text, for which "?" is expected with or without a language manager.
    const struct {
        qint32 Kind;
        const char *BuiltIn, *Key;
    } cases[] = {{1, "RGB colors", "caColListRGBType"},
                 {2, "color scale", "caColListScaleType"},
                 {3, "HLS colors", "caColListHLSType"},
                 {0, "?", nullptr},
                 {4, "?", nullptr}};
    for (const auto &c : cases) {
        EXPECT_EQ(ColorListKindText(c.Kind, nullptr), c.BuiltIn) << c.Kind;
        // The null test keeps getText from being called without a key.
        EXPECT_EQ(ColorListKindText(c.Kind, lm.get()), c.Key ? lm->getText(c.Key) : QString("?")) << c.Kind;
    }
}
