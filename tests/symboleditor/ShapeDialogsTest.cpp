/*
 * Runs the modal coordinate, border and fill dialogs from start to end and checks what they store.
 * Each case hands ModalScript a function that acts on the form once it is open, because the Edit
 * functions return only after the dialog closes; the outcome is then read from the return value,
 * the recorded messages and the shape element. Common rules are that bad input shows a message and
 * keeps the dialog open, that Cancel changes nothing, and that values the user did not touch
 * survive OK. The last case checks the number format without a dialog.
 */
#include "DialogTestSupport.h"

#include "support/ModalScript.h"
#include "support/TestUi.h"
#include "symboleditor/dialogs/fCoordDlg.h"
#include "symboleditor/dialogs/fGetBorder.h"
#include "symboleditor/dialogs/fGetFill.h"
#include "symboleditor/dialogs/uDialogTools.h"
#include "symbolmodel/uSymObjects8Shapes.h"

#include <QTabWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace {
void ShowPage(QDialog &Form, const char *Pages, int Page)
{
    findControl<QTabWidget>(Form, QString::fromLatin1(Pages))->setCurrentIndex(Page);
}

int CurrentPage(QDialog &Form, const char *Pages)
{
    return findControl<QTabWidget>(Form, QString::fromLatin1(Pages))->currentIndex();
}

// Null when the element has no border or one of another kind, so a case can test for a solid
// border and read it with one call.
const TBorderSolidLineDef_ *SolidBorder(const TShapeElement_ &E)
{
    return dynamic_cast<const TBorderSolidLineDef_ *>(E.Border.get());
}
} // namespace

TEST(CoordinateDialog, NumbersOfAnySignPassAndOtherTextsAreRefused)
{
    float x = 1.5f, y = -2;
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(text(form, "eX"), QStringLiteral("1.500"));
        EXPECT_EQ(text(form, "laX"), QStringLiteral("&X"));
        // A refused text keeps the dialog open and puts the focus on the field at fault, so the
        // script can correct it and press OK again.
        setText(form, "eX", QStringLiteral("abc"));
        click(form, "btOK");
        EXPECT_EQ(Focused(form)->objectName(), QStringLiteral("eX"));
        // A thousands separator is accepted. The value passes, so the next OK stops only at eY.
        setText(form, "eX", QStringLiteral("-12,345.25"));
        // This is a valid double but too large for the float it has to go into, so it is refused
        // like a text that is no number.
        setText(form, "eY", QStringLiteral("1e300")); // beyond a single
        click(form, "btOK");
        EXPECT_EQ(Focused(form)->objectName(), QStringLiteral("eY"));
        setText(form, "eY", QStringLiteral("-0.5"));
        click(form, "btOK");
    });
    EXPECT_TRUE(EditCoordinates(nullptr, x, y, EnglishTexts(), Converter()));
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages().at(0).Text, Msg("msBadNumberValue", {"abc"}));
    EXPECT_EQ(script.messages().at(1).Text, Msg("msBadNumberValue", {"1e300"}));
    EXPECT_FLOAT_EQ(x, -12345.25f);
    EXPECT_FLOAT_EQ(y, -0.5f);
}

TEST(CoordinateDialog, CancelKeepsThePoint)
{
    float x = 3, y = 4;
    ModalScript script([](QDialog &form) {
        setText(form, "eX", QStringLiteral("9"));
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditCoordinates(nullptr, x, y, EnglishTexts(), Converter()));
    EXPECT_FLOAT_EQ(x, 3);
}

TEST(BorderDialog, NoneStaysNoneAndTheSolidPageGivesTheDefaults)
{
    // Page 0 stands for no border and page 1 for a solid one. The element starts without a border,
    // and OK returns true in both rounds, even when nothing was changed.
    for (bool solid : {false, true}) {
        TShapeRectElement_ e(nullptr);
        ModalScript script([solid](QDialog &form) {
            EXPECT_EQ(CurrentPage(form, "pgBorder"), 0);
            if (solid)
                ShowPage(form, "pgBorder", 1);
            click(form, "btOK");
        });
        EXPECT_TRUE(EditBorder(nullptr, &e, EnglishTexts(), 1, Converter()));
        const TBorderSolidLineDef_ *b = SolidBorder(e);
        ASSERT_EQ(b != nullptr, solid);
        if (b) {
            EXPECT_FLOAT_EQ(b->Width, 0);
            EXPECT_EQ(b->Color, 0xFF000000u);
            EXPECT_EQ(b->LineStartCap, 0);
            EXPECT_EQ(b->LineEndCap, 0);
            EXPECT_EQ(b->LineJoin, 0);
        }
    }
}

TEST(BorderDialog, TypedValuesAreCheckedAndTypedColoursStored)
{
    const struct {
        const char *Width, *Color;
        QString Message; // empty: accepted
        // Used only by the accepted cases. A leading # or $ marks hexadecimal, and plain digits
        // are decimal, so 255 is stored as 0x000000FF.
        quint32 Stored;
    } cases[] = {
        {"-1", "#FF000000", Msg("msBadNonNegativeNumberValue", {"-1"}), 0},
        {"thick", "#FF000000", Msg("msBadNonNegativeNumberValue", {"thick"}), 0},
        {"1", "red", Msg("msBadIntegerValue", {"red"}), 0},
        {"1", "#80FF0000", QString(), 0x80FF0000u},
        {"0", "$FF00FF00", QString(), 0xFF00FF00u},
        {"2.5", "255", QString(), 255u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Color);
        TShapeRectElement_ e(nullptr);
        e.SetSolidBorder(0xFF0000FFu, 3);
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(text(form, "eSColor"), QStringLiteral("#FF0000FF"));
            setText(form, "eSWidth", QString::fromLatin1(c.Width));
            setText(form, "eSColor", QString::fromLatin1(c.Color));
            click(form, "btOK");
            if (!c.Message.isEmpty()) {
                EXPECT_TRUE(form.isVisible());
                // After a refusal the form is still open; without this click EditBorder would not
                // return.
                click(form, "btCancel");
            }
        });
        EXPECT_EQ(EditBorder(nullptr, &e, EnglishTexts(), 1, Converter()), c.Message.isEmpty());
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(script.messages().isEmpty());
            EXPECT_EQ(SolidBorder(e)->Color, c.Stored);
        } else {
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_EQ(script.messages().at(0).Text, c.Message);
            // The typed values were never written, so the border still has the colour and width it
            // was created with.
            EXPECT_EQ(SolidBorder(e)->Color, 0xFF0000FFu);
            EXPECT_FLOAT_EQ(SolidBorder(e)->Width, 3);
        }
    }
}

TEST(BorderDialog, ButtonsLeftAsShownKeepTheStoredCapsJoinAndColourFlag)
{
    for (bool pickCap : {false, true}) {
        TShapeRectElement_ e(nullptr);
        e.SetSolidBorder(0xFF112233u, 1);
        auto *b = static_cast<TBorderSolidLineDef_ *>(e.Border.get());
        // Start and end caps differ on purpose, because the dialog has a single group of cap
        // buttons for both and shows the start cap in it.
        b->LineStartCap = 1;
        b->LineEndCap = 3;
        b->LineJoin = 3;
        b->ColorEx = 2;
        ModalScript script([pickCap](QDialog &form) {
            EXPECT_TRUE(isChecked(form, "rSLineCaps1"));
            // The number in the button's name is not the stored value: join 3 is shown by button
            // 2. Writing the button number back on OK would turn the 3 into a 2.
            EXPECT_TRUE(isChecked(form, "rSLineJoin2"));
            if (pickCap)
                check(form, "rSLineCaps2");
            click(form, "btOK");
        });
        EXPECT_TRUE(EditBorder(nullptr, &e, EnglishTexts(), 1, Converter()));
        const TBorderSolidLineDef_ *after = SolidBorder(e);
        // Picking a cap writes 2 to both ends. Left alone, the group writes nothing, and the ends
        // keep 1 and 3.
        EXPECT_EQ(after->LineStartCap, pickCap ? 2 : 1);
        EXPECT_EQ(after->LineEndCap, pickCap ? 2 : 3);
        EXPECT_EQ(after->LineJoin, 3);
        EXPECT_EQ(after->ColorEx, 2u);
        EXPECT_EQ(after->Color, 0xFF112233u);
    }
}

TEST(BorderDialog, ColourButtonSetsTheTextAndTheSwatch)
{
    TShapeRectElement_ e(nullptr);
    e.SetSolidBorder(0xFF000000u, 1);
    ModalScript script;
    // Two handlers are queued: this one for the border dialog and the next for the colour dialog
    // it opens.
    script.form([](QDialog &form) {
        // The click returns only after the nested colour dialog has closed, so the new text can be
        // checked right after it.
        click(form, "btSColor");
        EXPECT_EQ(text(form, "eSColor"), QStringLiteral("#FFFFFFFF"));
        auto &f = static_cast<TGetBorderF &>(form);
        EXPECT_EQ(QColor(f.iSColor->Grab().pixel(5, 5)), QColor(Qt::white));
        click(form, "btOK");
    });
    script.form([](QDialog &colour) {
        findControl<QWidget>(colour, "clrTable"); // the colour dialog
        setText(colour, "eRed", QStringLiteral("255"));
        setText(colour, "eGreen", QStringLiteral("255"));
        setText(colour, "eBlue", QStringLiteral("255"));
        click(colour, "btOK");
    });
    EXPECT_TRUE(EditBorder(nullptr, &e, EnglishTexts(), 1, Converter()));
    EXPECT_EQ(SolidBorder(e)->Color, 0xFFFFFFFFu);
}

TEST(FillDialog, SolidFillShownRemovedOrKeptWithItsColourFlag)
{
    const struct {
        const char *Name;
        // Page 0 removes the fill and page 1 keeps a solid one.
        int Page; // -1: cancel
        bool FillAfter;
    } cases[] = {{"none", 0, false}, {"cancel", -1, true}, {"solid", 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TShapeRectElement_ e(nullptr);
        e.SetSolidFill(0x40102030u);
        static_cast<TFillSolidDef_ *>(e.Fill.get())->ColorEx = 3;
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(CurrentPage(form, "pgFill"), 1);
            EXPECT_EQ(text(form, "eSColor"), QStringLiteral("#40102030"));
            if (c.Page < 0) {
                // Switching to the empty page before Cancel shows that the page alone removes
                // nothing; only OK does.
                ShowPage(form, "pgFill", 0);
                click(form, "btCancel");
                return;
            }
            ShowPage(form, "pgFill", c.Page);
            click(form, "btOK");
        });
        EXPECT_EQ(EditFill(nullptr, &e, EnglishTexts(), 1, Converter()), c.Page >= 0);
        ASSERT_EQ(e.Fill != nullptr, c.FillAfter);
        if (e.Fill) {
            EXPECT_EQ(static_cast<TFillSolidDef_ *>(e.Fill.get())->Color, 0x40102030u);
            // This value has no field in the script, so it must come through OK unchanged next to
            // the colour.
            EXPECT_EQ(static_cast<TFillSolidDef_ *>(e.Fill.get())->ColorEx, 3u);
        }
    }
}

TEST(FillDialog, AWordAsColourIsRefused)
{
    TShapeRectElement_ e(nullptr);
    ModalScript script([](QDialog &form) {
        // The element has no fill, so the solid page must be chosen first for its colour field to
        // count.
        ShowPage(form, "pgFill", 1);
        setText(form, "eSColor", QStringLiteral("blue"));
        click(form, "btOK");
        EXPECT_EQ(Focused(form)->objectName(), QStringLiteral("eSColor"));
        setText(form, "eSColor", QStringLiteral("#FF0000FF"));
        click(form, "btOK");
    });
    EXPECT_TRUE(EditFill(nullptr, &e, EnglishTexts(), 1, Converter()));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, Msg("msBadIntegerValue", {"blue"}));
    EXPECT_EQ(static_cast<TFillSolidDef_ *>(e.Fill.get())->Color, 0xFF0000FFu);
}

TEST(DialogNumbers, ShownNumbersReadBackThroughTheConverter)
{
    const struct {
        double Value;
        const char *Shown; // nullptr: only the round trip is checked
    } cases[] = {
        {0, "0.000"}, {0.5, "0.500"}, {-1234.5678, "-1,234.568"}, {9999999999.0, "9,999,999,999.000"},
        {-1e12, nullptr}, {3.4e38, nullptr},
    };
    for (const auto &c : cases) {
        // Three decimals and grouping commas are used, so -1234.5678 becomes -1,234.568 and loses
        // 0.0002.
        const QString shown = NumberText(c.Value);
        if (c.Shown) {
            EXPECT_EQ(shown, QString::fromLatin1(c.Shown));
        }
        double back = 0;
        ASSERT_TRUE(TextToNumber(Converter(), shown, back)) << shown.toStdString();
        // The fixed 5e-4 allows for rounding to three decimals. The relative part takes over for
        // large values, where a double cannot hold such small steps: at 1e12 it allows 1000.
        EXPECT_NEAR(back, c.Value, std::fabs(c.Value) * 1e-9 + 5e-4) << shown.toStdString();
    }
}
