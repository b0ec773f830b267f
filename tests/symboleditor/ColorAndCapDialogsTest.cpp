/*
 * Drives the colour, line choice and hatch dialogs as a user would and checks what their entry
 * functions return and write back. A test that opens a dialog prepares a ModalScript first,
 * because the entry function does not return while its dialog is open. The script's steps work on
 * the controls by name, and the checks after the call look at the caller's variables. The palette,
 * colour mixing and cap preview tests need no script: they call the code directly.
 */
#include "DialogTestSupport.h"

#include "foundation/ColorTable.h"
#include "foundation/uSysColors.h"
#include "platform/uSysUtils.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"
#include "symboleditor/dialogs/fGetColor.h"
#include "symboleditor/dialogs/fGetHatch.h"
#include "symboleditor/dialogs/fGetLineDashCap.h"
#include "symboleditor/dialogs/fGetLineJoin.h"

#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

// Declared in DialogTestSupport.h, so it has to stay outside the unnamed namespace below. The text
// found under the key is the pattern into which FormatMessage puts the arguments.
QString Msg(const char *Key, const QStringList &Args)
{
    return FormatMessage(EnglishTexts()->getText(QString::fromLatin1(Key)), Args);
}

namespace {

// The result of the search is dereferenced at once, so Name must belong to a TColorTable in the
// form.
TColorTable &Table(QDialog &Form, const char *Name)
{
    return *findControl<TColorTable>(Form, QString::fromLatin1(Name));
}

// A click on the cell of the item, as the user makes it.
void ClickCell(QDialog &Form, const char *Name, int Index)
{
    TColorTable &t = Table(Form, Name);
    // Scrolling comes before the rectangle is asked for, because it can move the cell.
    t.ScrollIntoView(t.Items()->GetItem(Index));
    const QRect r = t.ItemRect(t.Items()->GetItem(Index));
    // A failed ASSERT leaves this helper only; the script step that called it goes on.
    ASSERT_FALSE(r.isNull());
    // The click goes to the viewport, the child widget of a scroll area that receives the mouse,
    // not to the table itself.
    QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, r.center());
}

// Gives -1 when nothing is selected, which is how the tests recognise a colour or style that has
// no cell.
int SelectedIndex(QDialog &Form, const char *Name)
{
    TColorItem *item = Table(Form, Name).SelectedItem();
    return item ? item->Index() : -1;
}

// Compares the three channels one by one and ignores alpha. With the default tolerance a red of
// 249 passes for 255 and 248 does not; a tolerance of 0 asks for the exact colour.
bool Near(QRgb Pixel, int R, int G, int B, int Tolerance = 6)
{
    return std::abs(qRed(Pixel) - R) <= Tolerance && std::abs(qGreen(Pixel) - G) <= Tolerance &&
           std::abs(qBlue(Pixel) - B) <= Tolerance;
}

} // namespace

TEST(ColorDialog, PaletteHasItsRowsOfGreysAndShades)
{
    // Seven rows of 16 cells, so the index is 16 * (row - 1) + column: row 2 starts at 16, and the
    // last cell of row 7 is 16 * 6 + 15 = 111.
    const QList<TColor> colors = GlyphorPaletteColors();
    ASSERT_EQ(colors.size(), 112);
    EXPECT_EQ(colors.at(0), RGB(0, 0, 0));
    EXPECT_EQ(colors.at(15), RGB(255, 255, 255));
    EXPECT_EQ(colors.at(16), RGB(51, 0, 0));     // row 2, dark reds
    EXPECT_EQ(colors.at(31), RGB(255, 205, 205)); // row 2, light reds
    EXPECT_EQ(colors.at(111), RGB(255, 205, 255)); // row 7, last light purple
}

TEST(ColorDialog, OpensOnTheColourAndEveryWayOfCancellingKeepsIt)
{
    const std::vector<std::function<void(QDialog &)>> cancels = {
        [](QDialog &f) { click(f, "btCancel"); },
        [](QDialog &f) { QTest::keyClick(&f, Qt::Key_Escape); },
        [](QDialog &f) { f.close(); },
    };
    // Each way of cancelling gets a new dialog and a new colour, so one round cannot hide what
    // another left behind.
    for (const auto &cancel : cancels) {
        quint32 color = 0xFF000000u;
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(text(form, "eRGBA"), QStringLiteral("FF000000"));
            EXPECT_EQ(SelectedIndex(form, "clrTable"), 0);
            // Gives the dialog a change to throw away; without it the check of the unchanged
            // colour would prove nothing.
            findControl<QSlider>(form, "tAlpha")->setValue(10);
            cancel(form);
        });
        EXPECT_FALSE(EditARGBColor(nullptr, color, nullptr, 0));
        EXPECT_EQ(color, 0xFF000000u);
    }
}

TEST(ColorDialog, PaletteClickThenOkGivesTheCellWithTheAlphaShown)
{
    quint32 color = 0x80123456u; // not in the palette
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(SelectedIndex(form, "clrTable"), -1);
        EXPECT_EQ(text(form, "eRGBA"), QStringLiteral("80123456"));
        ClickCell(form, "clrTable", 16); // (51, 0, 0)
        // The cell replaces red, green and blue and leaves alpha: 51 is hexadecimal 33, so 80
        // 123456 becomes 80 330000.
        EXPECT_EQ(text(form, "eRGBA"), QStringLiteral("80330000"));
        click(form, "btOK");
    });
    EXPECT_TRUE(EditARGBColor(nullptr, color, nullptr, 0));
    EXPECT_EQ(color, 0x80330000u);
}

TEST(ColorDialog, TransparentColourShowsZeroAlphaAndTheBareCheckerboard)
{
    quint32 color = 0x00FF0000u;
    ModalScript script([](QDialog &form) {
        // Valid because EditARGBColor shows a TGetColorF; the cast gives access to its controls as
        // members.
        auto &f = static_cast<TGetColorF &>(form);
        EXPECT_TRUE(text(form, "eRGBA").startsWith(QStringLiteral("00")));
        EXPECT_EQ(f.tAlpha->value(), 0);
        EXPECT_EQ(f.eAlpha->value(), 0);
        const QImage preview = f.imColor->Grab();
        // At alpha 0 none of the red may show through, hence the tolerance of 0. The two pixels
        // lie in neighbouring squares of the board.
        EXPECT_TRUE(Near(preview.pixel(2, 2), 0, 0, 0, 0));       // black square at the upper left
        EXPECT_TRUE(Near(preview.pixel(10, 2), 255, 255, 255, 0)); // then white
        click(form, "btOK");
    });
    EXPECT_TRUE(EditARGBColor(nullptr, color, nullptr, 0));
    // Red survives OK although it cannot be seen: alpha 0 does not clear the other channels.
    EXPECT_EQ(color, 0x00FF0000u);
}

TEST(ColorDialog, ChannelPageFollowsThePaletteAndPaintsTheOtherBars)
{
    quint32 color = 0xFF000000u;
    ModalScript script([](QDialog &form) {
        auto &f = static_cast<TGetColorF &>(form);
        ClickCell(form, "clrTable", 23); // (255, 0, 0)
        selectItem(form, "PageControl1", 1);
        EXPECT_EQ(f.eRed->value(), 255);
        EXPECT_EQ(f.tRed->value(), 255);
        // Each bar varies its own channel and takes the other two from the current colour. With
        // red at 255 the green bar runs from red to yellow and the blue bar ends in magenta.
        const QImage green = f.imGreen->Grab(), blue = f.imBlue->Grab();
        EXPECT_TRUE(Near(green.pixel(0, 8), 255, 0, 0)) << std::hex << green.pixel(0, 8);
        EXPECT_TRUE(Near(green.pixel(254, 8), 255, 255, 0)) << std::hex << green.pixel(254, 8);
        EXPECT_TRUE(Near(blue.pixel(254, 8), 255, 0, 255)) << std::hex << blue.pixel(254, 8);
        f.tGreen->setValue(0x33);
        EXPECT_EQ(f.eGreen->value(), 0x33);
        selectItem(form, "PageControl1", 0); // back on the palette: no cell has this colour
        EXPECT_EQ(SelectedIndex(form, "clrTable"), -1);
        click(form, "btOK");
    });
    EXPECT_TRUE(EditARGBColor(nullptr, color, nullptr, 0));
    // Alpha FF from the start, red FF from the palette cell, green 33 from the slider and blue 00.
    EXPECT_EQ(color, 0xFFFF3300u);
}

TEST(ColorDialog, TextsComeFromTheLanguageManagerOnlyWhenGiven)
{
    quint32 color = 0xFF000000u;
    // The steps are used in the order they are added, one for each dialog, so they must match the
    // order of the two calls at the end.
    ModalScript script;
    script.form([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Color"));
        EXPECT_EQ(text(form, "laRed"), QStringLiteral("Red"));
    });
    script.form([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), EnglishTexts()->getText(QStringLiteral("shGlyEditgetColorCaption")));
        EXPECT_EQ(text(form, "laRed"), EnglishTexts()->getText(QStringLiteral("shGlyEditgetColorRed")));
        EXPECT_EQ(text(form, "btHelp"), EnglishTexts()->getText(QStringLiteral("btHelp")));
    });
    EditARGBColor(nullptr, color, nullptr, 0);
    EditARGBColor(nullptr, color, EnglishTexts(), 0);
}

// ---------------------------------------------------------------------------------------------------------------

namespace {
using TEntry = bool (*)(QWidget *, qint32 &, IMRLanguageManager *);
}

TEST(LineChoiceDialogs, ValuesNotOfferedShowRoundAndChoicesComeBackByTag)
{
    // In is the value passed in, CheckedAtStart the button that must show it, and OnOk the value
    // expected back after the optional click.
    struct TCase {
        const char *Name;
        TEntry Entry;
        qint32 In;
        const char *Click; // nullptr: OK without touching a button
        qint32 OnOk;
        const char *CheckedAtStart;
    };
    // The number in a button's name is not its value: in the dash cap dialog tbLineCap1 gives 2
    // and tbLineCap2 gives 3. A dash cap of 1 therefore has no button, shows as tbLineCap1 and
    // comes back as 2.
    const TCase cases[] = {
        {"cap 7", EditLineCap, 7, nullptr, 2, "tbLineCap2"},
        {"cap 1 kept", EditLineCap, 1, nullptr, 1, "tbLineCap1"},
        {"cap triangle", EditLineCap, 0, "tbLineCap3", 3, "tbLineCap0"},
        {"dash cap 1", EditLineDashCap, 1, nullptr, 2, "tbLineCap1"},
        {"dash cap triangle", EditLineDashCap, 0, "tbLineCap2", 3, "tbLineCap0"},
        {"join 3", EditLineJoin, 3, nullptr, 2, "tbLineCap2"},
        {"join bevel", EditLineJoin, 2, "tbLineCap1", 1, "tbLineCap2"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        qint32 value = c.In;
        ModalScript script([&](QDialog &form) {
            EXPECT_TRUE(isChecked(form, c.CheckedAtStart));
            if (c.Click)
                check(form, c.Click);
            click(form, "btOK");
        });
        EXPECT_TRUE(c.Entry(nullptr, value, nullptr));
        EXPECT_EQ(value, c.OnOk);
    }
}

TEST(LineChoiceDialogs, CancelKeepsTheCallersValueEvenWhenItWasNotOffered)
{
    for (TEntry entry : {EditLineCap, EditLineJoin, EditLineDashCap}) {
        // 7 has no button in these dialogs. Showing another choice in its place must not reach the
        // caller unless OK is pressed.
        qint32 value = 7;
        ModalScript script([](QDialog &form) {
            check(form, "tbLineCap0");
            click(form, "btCancel");
        });
        EXPECT_FALSE(entry(nullptr, value, EnglishTexts()));
        EXPECT_EQ(value, 7);
    }
}

TEST(LineChoiceDialogs, SquareCapReachesBeyondTheLineEndsAndFlatDoesNot)
{
    TGetLineCapF form(nullptr);
    const int H = form.imP->height();
    const QColor window = ColorToQColor(clWindow);
    // The form is not shown: the value is set directly and PreviewImage draws it, 0 as the flat
    // cap and 1 as the square one.
    form.FValue = 0;
    QImage flat = form.PreviewImage();
    // x 40 lies on the line and x 25 to the left of its start, so only a cap that extends the line
    // can colour x 25.
    EXPECT_EQ(QColor(flat.pixel(25, H / 2)), window);
    EXPECT_NE(QColor(flat.pixel(40, H / 2)), window);
    form.FValue = 1;
    QImage square = form.PreviewImage();
    EXPECT_NE(QColor(square.pixel(25, H / 2)), window);
    EXPECT_EQ(QColor(square.pixel(15, H / 2)), window); // 17.5 pixels beyond the end, no more
}

TEST(LineChoiceDialogs, TextsByKeyWithALanguageManagerStoredTextsWithout)
{
    qint32 value = 0;
    ModalScript script;
    script.form([](QDialog &form) { EXPECT_EQ(text(form, "tbLineCap3"), QStringLiteral("Triangle")); });
    script.form([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), EnglishTexts()->getText(QStringLiteral("shGlyEditGetLineDashCapCaption")));
        EXPECT_EQ(text(form, "tbLineCap1"), EnglishTexts()->getText(QStringLiteral("caSymLibLineDashcap2")));
        EXPECT_EQ(text(form, "laPreview"), EnglishTexts()->getText(QStringLiteral("caSymLibPreview")));
    });
    EditLineCap(nullptr, value, nullptr);
    EditLineDashCap(nullptr, value, EnglishTexts());
}

// ---------------------------------------------------------------------------------------------------------------

TEST(HatchDialog, StyleOutsideTheTableSelectsNothingAndOkWaitsForACell)
{
    quint32 bcg = 0xFFFFFFFFu, frg = 0xFF000000u;
    qint32 hatch = 60;
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(SelectedIndex(form, "ctHatch"), -1);
        // OK without a selected cell must leave the dialog open; the second OK, after the click on
        // cell 52, closes it.
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        ClickCell(form, "ctHatch", 52);
        click(form, "btOK");
    });
    EXPECT_TRUE(EditHatchStyle(nullptr, bcg, frg, hatch, EnglishTexts()));
    EXPECT_EQ(hatch, 52);
    EXPECT_TRUE(script.messages().isEmpty());
}

TEST(HatchDialog, ColoursChangedInsideComeBackOnOkOnly)
{
    for (bool ok : {false, true}) {
        quint32 bcg = 0xFFFFFFFFu, frg = 0xFF000000u;
        qint32 hatch = 3;
        ModalScript script;
        script.form([ok](QDialog &form) {
            EXPECT_EQ(SelectedIndex(form, "ctHatch"), 3);
            // This opens the colour dialog, so the second step runs to its end before the next
            // click in this one.
            click(form, "btFrg");
            click(form, ok ? "btOK" : "btCancel");
        });
        script.form([](QDialog &colour) { // the colour dialog over it
            ClickCell(colour, "clrTable", 23);
            click(colour, "btOK");
        });
        EXPECT_EQ(EditHatchStyle(nullptr, bcg, frg, hatch, EnglishTexts()), ok);
        EXPECT_EQ(bcg, 0xFFFFFFFFu);
        // Cell 23 is pure red and alpha stays FF. After Cancel the colour picked in the inner
        // dialog is dropped, although that dialog itself was closed with OK.
        EXPECT_EQ(frg, ok ? 0xFFFF0000u : 0xFF000000u);
        EXPECT_EQ(hatch, 3);
    }
}

TEST(HatchDialog, SelectedCellAndTreeLinesShareTheHighlightOverWhite)
{
    // A colour at alpha 25 over white keeps 230 of 255 of the white.
    const TColor c = ColorOverWhite(RGB(255, 0, 0), 25);
    // Red is 25 + 230 = 255, while green and blue get nothing from the colour and stay at 230. The
    // tolerance of 1 allows for rounding.
    EXPECT_NEAR(GetRValue(c), 255, 1);
    EXPECT_NEAR(GetGValue(c), 230, 1);
    EXPECT_NEAR(GetBValue(c), 230, 1);
    EXPECT_EQ(SelectRowColor(), ColorOverWhite(clHighlight, 25));
    EXPECT_EQ(GroupRowColor(), ColorOverWhite(clBtnFace, 75));
}
