// The colour-scale editor, its stop-kind chooser and the random RGB list editor, driven as a user would.
#include "ColorListTestSupport.h"
#include "colour/fEditColorScale.h"
#include "colour/fEditRGB.h"
#include "colour/fGetColorScaleItem.h"
#include "colour/uColorLists.h"
#include "colour/uColorScaleDraw.h"
#include "foundation/ButtonsEx.h"
#include "foundation/uSysColors.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uProgramInfo.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"
#include "support/XmlCompare.h"

#include <QDomDocument>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A snapshot of what the list would save. The tests take it before and after a dialog to show that
// nothing stored has changed.
QString Xml(TColorList_ &List)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("R"));
    doc.appendChild(root);
    List.SaveToXML(root);
    return CanonicalXml(root);
}

// Fetches the drawing control by its name. Its Scale() is what the form edits and is separate from
// the scale handed to the dialog.
TColorScaleDraw *DrawOf(QDialog &Form) { return findControl<TColorScaleDraw>(Form, QStringLiteral("ColorScaleDraw")); }

// A right click on the marker row above output index X.
void RightClickAbove(QDialog &Form, int X)
{
    // The colours start 15 pixels from the control's left edge, so output index 120 is clicked at
    // x = 135. The 10 pixels down hit the marker row.
    QTest::mouseClick(DrawOf(Form), Qt::RightButton, {}, QPoint(X + 15, 10));
}

// A colour "#RRGGBB" of a preview row.
TColor RowColor(const QString &Text) { return RGB(Text.mid(1, 2).toInt(nullptr, 16), Text.mid(3, 2).toInt(nullptr, 16), Text.mid(5, 2).toInt(nullptr, 16)); }

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Colour-scale editor

TEST(EditColorScale, ANewStopKeepsTheScaleColourWhenTheColourDialogIsCancelled)
{
    TColorScale_ scale;
    scale.SetStartColor(clRed);
    scale.SetEndColor(clBlue);
    qint32 added = 0;
    // The answers have to be in place before the editor is opened, because the call that opens it
    // returns only once the form is closed.
    ModalScript script([&](QDialog &form) {
        TColorScaleDraw *draw = DrawOf(form);
        // The form shows one colour per pixel between two margins of 15, so its scale has its own
        // count. The caller's scale keeps its 100 colours, as checked at the end.
        EXPECT_EQ(draw->Scale()->Count(), draw->width() - 30);
        // Read before the click, since the new stop changes the scale that is asked.
        const TColor before = draw->Scale()->GetColor(120);
        RightClickAbove(form, 120);
        // The start and end stops always count, so the new one makes three and stands at index 1.
        ASSERT_EQ(draw->Scale()->StopCount(), 3);
        const auto *stop = dynamic_cast<TColorChange_ *>(draw->Scale()->GetItem(1));
        // The cast also checks the kind: a break would give null. The assertion leaves only this
        // callback, not the whole test.
        ASSERT_NE(stop, nullptr);
        added = stop->Position();
        EXPECT_EQ(added, draw->Scale()->IndexToPosition(120));
        EXPECT_EQ(stop->Color(), before);
        // The stop took over the colour the gradient already had there, so the picture does not
        // jump.
        EXPECT_EQ(draw->Scale()->GetColor(120), before);
        // The new stop is selected: its entry, its colour and position.
        EXPECT_EQ(itemCount(form, "cbItems"), 3);
        EXPECT_EQ(currentIndex(form, "cbItems"), 1);
        EXPECT_EQ(findControl<TColorButton>(form, "btLeftColor")->Color(), before);
        EXPECT_TRUE(isEnabled(form, "udPosition"));
        // A colour change has a single colour, shown on the left button; only a break uses the
        // right one.
        EXPECT_FALSE(isEnabled(form, "btRightColor"));
        click(form, "btOK");
    });
    // The chooser is answered first, then the colour dialog. Cancelling the latter keeps the stop
    // and merely leaves its colour alone.
    script.form([](QDialog &chooser) { click(chooser, "miChangeItem"); }).cancelColor();
    ASSERT_TRUE(EditColorScaleByDialog(nullptr, scale, nullptr, nullptr));
    EXPECT_EQ(scale.Count(), 100);
    ASSERT_EQ(scale.StopCount(), 3);
    // Positions do not depend on the number of colours, so the value set in the form comes back
    // unchanged in the 100-colour scale.
    EXPECT_EQ(scale.GetItem(1)->Position(), added);
    EXPECT_EQ(script.formsShown(), (QStringList{"EditColorScaleF", "GetColorScaleItemF"}));
}

TEST(EditColorScale, ARightClickAboveAStopOrWithTheLeftButtonDoesNothing)
{
    TColorScale_ scale;
    scale.AddColorChange(5000, clRed);
    const QString before = Xml(scale);
    ModalScript script([&](QDialog &form) {
        TColorScaleDraw *draw = DrawOf(form);
        const int X = draw->Scale()->PositionToIndex(5000);
        // Makes sure the index really maps back to 5000. With a rounding difference the click
        // would land beside the stop and rightly create a new one.
        ASSERT_EQ(draw->Scale()->IndexToPosition(X), 5000);
        RightClickAbove(form, X);
        // 40 pixels less the margin of 15 is 25 indices to the right of the stop, a free place:
        // only the button keeps this click from creating a stop.
        QTest::mouseClick(draw, Qt::LeftButton, {}, QPoint(X + 40, 10));
        EXPECT_EQ(draw->Scale()->StopCount(), 3);
        click(form, "btOK");
    });
    ASSERT_TRUE(EditColorScaleByDialog(nullptr, scale, nullptr, nullptr));
    EXPECT_EQ(Xml(scale), before);
    // The chooser never appeared, so neither click got as far as asking for a kind.
    EXPECT_EQ(script.formsShown(), QStringList{"EditColorScaleF"});
}

TEST(EditColorScale, ABreakMadeAtTheLastIndexTakesItsColourOnBothSides)
{
    TColorScale_ scale;
    ModalScript script([&](QDialog &form) {
        TColorScaleDraw *draw = DrawOf(form);
        // Indices run from 0 to Count() - 1; the last one is the edge case, with no further index
        // to its right to take a colour from.
        const int last = draw->Scale()->Count() - 1;
        const TColor colour = draw->Scale()->GetColor(last);
        // A double-click with the left button creates a stop as well.
        QTest::mouseDClick(draw, Qt::LeftButton, {}, QPoint(last + 15, 10));
        ASSERT_EQ(draw->Scale()->StopCount(), 3);
        const auto *brk = dynamic_cast<TColorBreak_ *>(draw->Scale()->GetItem(1));
        ASSERT_NE(brk, nullptr);
        // With the colour dialog cancelled, both sides keep the colour the scale had at that
        // index.
        EXPECT_EQ(brk->LeftColor(), colour);
        EXPECT_EQ(brk->RightColor(), colour);
        EXPECT_TRUE(isEnabled(form, "btRightColor"));
        click(form, "btOK");
    });
    script.form([](QDialog &chooser) { click(chooser, "miBreakItem"); }).cancelColor();
    ASSERT_TRUE(EditColorScaleByDialog(nullptr, scale, nullptr, nullptr));
    EXPECT_EQ(scale.StopCount(), 3);
}

TEST(EditColorScale, ColourButtonsRecolourTheSelectedStop)
{
    TColorScale_ scale;
    // 4000 is 40.00%: positions are counted in hundredths of a percent.
    scale.AddColorBreak(4000, clRed, clBlue);
    ModalScript script([&](QDialog &form) {
        // Entry 0 is the start stop, so the break is entry 1.
        selectItem(form, "cbItems", 1);
        click(form, "btLeftColor");
        click(form, "btRightColor");
        EXPECT_EQ(findControl<TColorButton>(form, "btRightColor")->Color(), clAqua);
        EXPECT_EQ(text(form, "ePosition"), "40.00%");
        // The start marker's left colour is the scale's start colour.
        selectItem(form, "cbItems", 0);
        EXPECT_FALSE(isEnabled(form, "udPosition"));
        EXPECT_FALSE(isEnabled(form, "btRightColor"));
        // A disabled button shows the face colour, not the colour of the stop selected before.
        EXPECT_EQ(findControl<TColorButton>(form, "btRightColor")->Color(), clBtnFace);
        click(form, "btLeftColor");
        click(form, "btOK");
    });
    // The colour dialogs are answered in the order of the clicks: lime for the break's left side,
    // aqua for its right side, yellow for the start stop.
    script.color(clLime).color(clAqua).color(clYellow);
    ASSERT_TRUE(EditColorScaleByDialog(nullptr, scale, nullptr, nullptr));
    const auto *brk = dynamic_cast<TColorBreak_ *>(scale.GetItem(1));
    ASSERT_NE(brk, nullptr);
    EXPECT_EQ(brk->LeftColor(), clLime);
    EXPECT_EQ(brk->RightColor(), clAqua);
    EXPECT_EQ(scale.StartColor(), clYellow);
    // Among the scale's 100 colours the left side still covers index 40, and the right side begins
    // at 41.
    EXPECT_EQ(scale.GetColor(40), clLime);
    EXPECT_EQ(scale.GetColor(41), clAqua);
}

TEST(EditColorScale, TheUpDownMovesInStepsOfTenButNotOntoAUsedPosition)
{
    TColorScale_ scale;
    // The two stops are exactly one step of the up-down apart, so the first step meets a used
    // position.
    scale.AddColorChange(5000, clRed);
    scale.AddColorChange(5010, clBlue);
    ModalScript script([&](QDialog &form) {
        selectItem(form, "cbItems", 1);
        auto *ud = findControl<QSpinBox>(form, "udPosition");
        // The up-down counts in tens, so position 5000 shows as 500 and one step moves the stop by
        // 10.
        EXPECT_EQ(ud->value(), 500);
        ud->stepUp(); // 5010 is used: the stop stays
        TColorScaleDraw *draw = DrawOf(form);
        EXPECT_EQ(draw->Scale()->GetItem(1)->Position(), 5000);
        EXPECT_EQ(text(form, "ePosition"), "50.00%");
        // The box itself must have kept 501 after the refused step: from there it goes to 502,
        // which is position 5020. Had it been set back to 500, the stop could never get past its
        // neighbour.
        ud->stepUp(); // 5020 is free
        // The stops are kept in order of position, so the moved stop has passed 5010 and changed
        // from index 1 to 2.
        EXPECT_EQ(draw->Scale()->GetItem(2)->Position(), 5020);
        EXPECT_EQ(text(form, "ePosition"), "50.20%");
        EXPECT_EQ(itemText(form, "cbItems", 2), "50.20%");
        // The selection follows the stop to its new entry. If it stayed on entry 1, the next step
        // would move the other stop.
        EXPECT_EQ(currentIndex(form, "cbItems"), 2);
        click(form, "btOK");
    });
    ASSERT_TRUE(EditColorScaleByDialog(nullptr, scale, nullptr, nullptr));
    EXPECT_EQ(scale.GetItem(1)->Position(), 5010);
    EXPECT_EQ(scale.GetItem(2)->Position(), 5020);
}

TEST(EditColorScale, CancelLeavesTheScaleAsItWas)
{
    TColorScale_ scale;
    scale.SetName(QStringLiteral("Heat"));
    scale.AddColorChange(3000, clRed);
    scale.AddColorBreak(7000, clLime, clNavy);
    // A count other than the default shows that the form's own count does not leak back into the
    // scale.
    scale.SetCount(40);
    const QString before = Xml(scale);
    const QList<TColor> colours = Colors(scale);
    ModalScript script([&](QDialog &form) {
        // The new stop lies before 3000 and becomes entry 1, which pushes the stop at 3000 to
        // entry 2. There are five stops now.
        RightClickAbove(form, 60);
        selectItem(form, "cbItems", 2); // the stop at 3000
        pressKey(form, "ColorScaleDraw", Qt::Key_Delete);
        // Four stops, one created and one deleted, make four again.
        EXPECT_EQ(DrawOf(form)->Scale()->StopCount(), 4);
        EXPECT_EQ(itemCount(form, "cbItems"), 4);
        // After a deletion no entry is selected, so the controls that act on the selected stop are
        // switched off.
        EXPECT_EQ(currentIndex(form, "cbItems"), -1);
        EXPECT_FALSE(isEnabled(form, "btLeftColor"));
        // The start stop is never deleted.
        selectItem(form, "cbItems", 0);
        pressKey(form, "ColorScaleDraw", Qt::Key_Delete);
        EXPECT_EQ(DrawOf(form)->Scale()->StopCount(), 4);
        click(form, "btCancel");
    });
    script.form([](QDialog &chooser) { click(chooser, "miChangeItem"); }).color(clYellow);
    EXPECT_FALSE(EditColorScaleByDialog(nullptr, scale, nullptr, nullptr));
    // Adding and deleting touched only the form's scale. The saved form and the computed colours
    // are both compared, so a changed count would show too.
    EXPECT_EQ(Xml(scale), before);
    EXPECT_EQ(Colors(scale), colours);
}

TEST(EditColorScale, ANewScaleNeedsAFreeName)
{
    TColorLists_ lists;
    // The name is held by a list of another kind, and it still counts as taken.
    lists.Add(std::make_unique<TRandomColors_>());
    lists.GetItem(0)->SetName(QStringLiteral("Heat"));
    // Runs once without a language manager, for the built-in texts, and once with one, for the
    // translated texts.
    for (const bool english : {false, true}) {
        ComPtr<IMRLanguageManager> lm = english ? EnglishTexts() : ComPtr<IMRLanguageManager>();
        TColorScale_ scale;
        scale.SetName(QStringLiteral("new item"));
        ModalScript script([&](QDialog &form) {
            EXPECT_TRUE(isVisible(form, "eName"));
            EXPECT_EQ(text(form, "eName"), "new item");
            // Differs from the existing "Heat" only in case and is refused as a duplicate. The
            // form stays open after a refusal, so the next attempts run in the same form.
            setText(form, "eName", "heat");
            click(form, "btOK");
            // Blanks alone count as no name.
            setText(form, "eName", "   ");
            click(form, "btOK");
            EXPECT_TRUE(form.isVisible());
            setText(form, "eName", " Cool");
            setText(form, "eDescription", "cold colours");
            click(form, "btOK");
        });
        ASSERT_TRUE(NewColorScaleByDialog(nullptr, scale, &lists, lm.get()));
        EXPECT_EQ(scale.Name(), " Cool"); // stored as typed
        EXPECT_EQ(scale.Description(), "cold colours");
        // One message for each refused OK, in the order of the attempts: first the duplicate, then
        // the blank name. The third OK is accepted without one.
        ASSERT_EQ(script.messages().size(), 2);
        EXPECT_EQ(script.messages()[0].Text, english ? lm->getText("msEditCSDuplicateName") : "Duplicate name !");
        EXPECT_EQ(script.messages()[1].Text, english ? lm->getText("msEditCSNoName") : "Bad name !");
        EXPECT_EQ(script.messages()[0].Icon, 16);
        EXPECT_EQ(script.messages()[0].Title, QString());
        EXPECT_EQ(script.beeps(), 2);
    }
}

TEST(EditColorScale, ThePropertiesFormHidesTheNameAndChecksNothing)
{
    TColorLists_ lists;
    lists.Add(std::make_unique<TColorScale_>());
    lists.GetItem(0)->SetName(QStringLiteral("Heat"));
    // The scale edited is itself a member of the lists, so a name check would find its own name
    // "Heat" and refuse OK. The cast is valid because the item was created as a TColorScale_ just
    // above.
    TColorScale_ &scale = static_cast<TColorScale_ &>(*lists.GetItem(0));
    ComPtr<IMRLanguageManager> lm = EnglishTexts();
    ModalScript script([&](QDialog &form) {
        EXPECT_FALSE(isVisible(form, "pnName"));
        EXPECT_EQ(form.windowTitle(), lm->getText("caEditCSCaption"));
        EXPECT_EQ(text(form, "laDescription"), lm->getText("cacaDescription"));
        click(form, "btOK");
    });
    EXPECT_TRUE(EditColorScaleByDialog(nullptr, scale, &lists, lm.get()));
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_EQ(scale.Name(), "Heat");
}

TEST(EditColorScale, TheStopKindChooser)
{
    // A null command stands for the Escape key, which has to give the same -1 as the Cancel item.
    const struct {
        const char *Command;
        int Result;
    } cases[] = {{"miChangeItem", 0}, {"miBreakItem", 1}, {"miCancel", -1}, {nullptr, -1}};
    for (const auto &c : cases) {
        ModalScript script([&](QDialog &form) {
            // The chooser opens at the coordinates it was given.
            EXPECT_EQ(form.pos(), QPoint(40, 50));
            if (c.Command)
                click(form, c.Command);
            else
                QTest::keyClick(&form, Qt::Key_Escape);
        });
        EXPECT_EQ(PickColorScaleItemKindByDialog(nullptr, 40, 50, nullptr), c.Result) << (c.Command ? c.Command : "Esc");
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Random RGB list editor

TEST(EditRGB, OptionThreeDisablesTheBlueRowAndCouplesBlueToGreen)
{
    // A fixed seed gives the same random colours on each run.
    SeedColorGenerator(31);
    TRandomColors_ list;
    list.MinR = 10;
    list.MaxG = 200;
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(text(form, "eMinR"), "10");
        EXPECT_EQ(text(form, "eMaxG"), "200");
        // The preview is filled with 30 rows as soon as the form opens.
        EXPECT_EQ(itemCount(form, "lbPreview"), 30);
        EXPECT_TRUE(isEnabled(form, "eMinB"));
        selectItem(form, "cbOptions", 3);
        EXPECT_FALSE(isEnabled(form, "eMinB"));
        EXPECT_FALSE(isEnabled(form, "eMaxB"));
        EXPECT_TRUE(isEnabled(form, "eMinG"));
        // A new count takes effect only when the preview is updated, hence the click that follows.
        setText(form, "eCount", "12");
        click(form, "btUpdatePreview");
        ASSERT_EQ(itemCount(form, "lbPreview"), 12);
        for (int i = 0; i < 12; ++i) {
            const TColor c = RowColor(itemText(form, "lbPreview", i));
            // Blue is no longer drawn by itself but copied from green, so the two match in every
            // row, while the bounds for red and green go on applying.
            EXPECT_EQ(GetGValue(c), GetBValue(c)) << i;
            EXPECT_GE(GetRValue(c), 10) << i;
            EXPECT_LE(GetGValue(c), 200) << i;
        }
        // Option 1 switches off the green row instead and must give the blue one back; otherwise
        // rows would stay disabled after a few changes.
        selectItem(form, "cbOptions", 1);
        EXPECT_FALSE(isEnabled(form, "eMinG"));
        EXPECT_TRUE(isEnabled(form, "eMinB"));
        selectItem(form, "cbOptions", 2);
        EXPECT_TRUE(isEnabled(form, "eMinG"));
        EXPECT_FALSE(isEnabled(form, "eMinB"));
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditRandomColorsByDialog(nullptr, list, nullptr, nullptr));
    // The option was changed three times in the form, but Cancel leaves the list with its own.
    EXPECT_EQ(list.Options, 0);
}

TEST(EditRGB, OKTakesTheBoundsAsShownAndKeepsTheColours)
{
    SeedColorGenerator(32);
    TRandomColors_ list;
    list.SetName(QStringLiteral("mine"));
    // With its colours saved, the list owns five fixed colours, which the edit must not draw
    // again.
    list.SaveColors = true;
    list.SetCount(5);
    const QList<TColor> colours = Colors(list);
    ModalScript script([&](QDialog &form) {
        // The name of an existing list cannot be changed here, so it needs no check for
        // duplicates.
        EXPECT_FALSE(isEnabled(form, "eName"));
        // A minimum never passes its maximum, a maximum never falls below its minimum.
        setText(form, "eMaxR", "100");
        // 200 is above the maximum of 100 and is cut back to 100; the maximum is not pushed up.
        findControl<QSpinBox>(form, "eMinR")->setValue(200);
        EXPECT_EQ(text(form, "eMinR"), "100");
        setText(form, "eMinG", "60");
        // The reverse case: 20 is below the minimum of 60 and is raised to 60.
        findControl<QSpinBox>(form, "eMaxG")->setValue(20);
        EXPECT_EQ(text(form, "eMaxG"), "60");
        click(form, "btUpdatePreview");
        // Changed after the last preview: OK still takes it.
        setText(form, "eMaxB", "77");
        selectItem(form, "cbOptions", 2);
        setText(form, "eDescription", "greenish");
        click(form, "btOK");
    });
    ASSERT_TRUE(EditRandomColorsByDialog(nullptr, list, nullptr, nullptr));
    EXPECT_EQ(list.Name(), "mine");
    EXPECT_EQ(list.Description(), "greenish");
    // Red and green end with equal bounds after the limiting, and the blue maximum of 77 arrives
    // although no preview was made with it.
    EXPECT_EQ(std::make_tuple(list.MinR, list.MaxR, list.MinG, list.MaxG, list.MinB, list.MaxB),
              std::make_tuple(quint8(100), quint8(100), quint8(60), quint8(60), quint8(0), quint8(77)));
    EXPECT_EQ(list.Options, 2);
    // The new bounds do not touch colours that already exist, and those of the preview stay in the
    // form.
    EXPECT_EQ(Colors(list), colours);
}

TEST(EditRGB, ANewListNeedsAFreeNameAndCancelChangesNothing)
{
    TColorLists_ lists;
    // Here a colour scale holds the name, so the check again spans both kinds of list, and "REDS"
    // clashes in spite of its case.
    lists.Add(std::make_unique<TColorScale_>());
    lists.GetItem(0)->SetName(QStringLiteral("Reds"));
    ComPtr<IMRLanguageManager> lm = EnglishTexts();
    TRandomColors_ list;
    ModalScript script([&](QDialog &form) {
        EXPECT_TRUE(isEnabled(form, "eName"));
        EXPECT_EQ(itemText(form, "cbOptions", 3), lm->getText("caEditRGBOptions3"));
        setText(form, "eName", "REDS");
        click(form, "btOK");
        setText(form, "eName", "");
        click(form, "btOK");
        setText(form, "eName", "Greens");
        setText(form, "eMinR", "9");
        // The third OK succeeds, after a duplicate and an empty name were refused with one message
        // each.
        click(form, "btOK");
    });
    ASSERT_TRUE(NewRandomColorsByDialog(nullptr, list, &lists, lm.get()));
    EXPECT_EQ(list.Name(), "Greens");
    EXPECT_EQ(list.MinR, 9);
    // The new list takes the bounds but not the preview's colours, so it is still empty.
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages()[0].Text, lm->getText("msEditRGBDuplicateName"));
    EXPECT_EQ(script.messages()[1].Text, lm->getText("msEditRGBNoName"));

    // Without a language manager: the built-in texts; Cancel leaves the list as it was.
    ModalScript cancel([&](QDialog &form) {
        EXPECT_EQ(itemText(form, "cbOptions", 0), "R, G, B independent");
        setText(form, "eName", "Other");
        setText(form, "eMaxR", "1");
        click(form, "btCancel");
    });
    // Starts from the list as accepted above, so the name "Greens" and the default maximum of 255
    // show that neither edit came through.
    EXPECT_FALSE(NewRandomColorsByDialog(nullptr, list, &lists, nullptr));
    EXPECT_EQ(list.Name(), "Greens");
    EXPECT_EQ(list.MaxR, 255);
}
