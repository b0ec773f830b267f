// The number and transparency dialogs, driven by their controls the way a user would.
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRVrtKey.h"
#include "platform/uProgramInfo.h"
#include "project/fGetDouble.h"
#include "project/fGetTransparency.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

// Types one text and presses OK; a refusal must leave the form open with the edit focused and its text selected.
struct TTyped {
    // Typed exactly as given, so spaces, separators and signs reach the dialog's own parsing.
    QString Text;
    const char *RefusedWith; // nullptr: accepted
    // Values filled into the refusal message. In the tables below these are the two bounds for an
    // interval refusal and the typed text for the other refusals.
    QStringList Args;
};

// Runs inside the open dialog. An accepted text closes the form, so a list has to end with its one
// accepted entry; anything typed after it would go to a hidden form.
void TypeAll(QDialog &Form, const QList<TTyped> &Typed)
{
    for (const TTyped &t : Typed) {
        SCOPED_TRACE(t.Text.toStdString());
        setText(Form, "eVal", t.Text);
        click(Form, "btOK");
        if (t.RefusedWith) {
            EXPECT_TRUE(Form.isVisible()) << "a refused value keeps the dialog open";
            auto *edit = findControl<QLineEdit>(Form, "eVal");
            EXPECT_EQ(Form.focusWidget(), edit);
            // The whole text has to be selected, so that the next typing replaces the refused
            // value instead of extending it.
            EXPECT_EQ(edit->selectedText(), t.Text);
        } else {
            EXPECT_FALSE(Form.isVisible());
        }
    }
}

// Called once the dialog has returned, with the same table that TypeAll worked through. It
// rebuilds the messages from the refused entries, so the count, the wording and the order are all
// compared.
void ExpectRefusals(const ModalScript &Script, const QList<TTyped> &Typed)
{
    QStringList expected;
    int refusals = 0;
    for (const TTyped &t : Typed)
        if (t.RefusedWith) {
            expected << EnglishMessage(t.RefusedWith, t.Args);
            ++refusals;
        }
    QStringList shown;
    for (const TMessageCall &m : Script.messages()) {
        shown << m.Text;
        EXPECT_EQ(m.Icon, 16);
        EXPECT_TRUE(m.Title.isEmpty());
    }
    EXPECT_EQ(shown, expected);
    // One beep is expected for each refusal and none for the accepted text.
    EXPECT_EQ(Script.beeps(), refusals);
}

} // namespace

// Each case types several wrong texts into one dialog before the right one, which also shows that
// a refusal does not spoil the next attempt.
TEST(NumberDialog, WholeNumbersAreCheckedInOrder)
{
    struct TCase {
        const char *Name;
        qint32 Min, Max;
        bool PositiveOnly;
        QList<TTyped> Typed;
        qint32 Result;
    };
    // A Max below Min, as in 1 and 0, switches the upper bound off: 1000000000 is then accepted.
    // The text " 1,234 " passes the number test in spite of its blanks and separator, is read as
    // 1234 and fails on the interval 0..100. 99999999999 does not fit into 32 bits and is refused
    // as not being a number.
    const TCase cases[] = {
        {"interval 0..9", 0, 9, false,
         {{"10", "msBadValueInterval", {"0", "9"}}, {"-1", "msBadValueInterval", {"0", "9"}}, {"9", nullptr, {}}}, 9},
        {"positive without upper bound", 1, 0, true,
         {{"0", "msBadPlusNumberValue", {"0"}}, {"-7", "msBadPlusNumberValue", {"-7"}}, {"1000000000", nullptr, {}}},
         1000000000},
        {"not a number", 0, 100, false,
         {{"12a", "msBadNumberValue", {"12a"}}, {"", "msBadNumberValue", {""}}, {"1.5", "msBadNumberValue", {"1.5"}},
          {"99999999999", "msBadNumberValue", {"99999999999"}}, {" 1,234 ", "msBadValueInterval", {"0", "100"}},
          {"-0", nullptr, {}}},
         0},
        {"the number test comes before the positive test", 1, 0, true,
         {{"-x", "msBadNumberValue", {"-x"}}, {"2147483647", nullptr, {}}}, 2147483647},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The start value 5 differs from the result of each case, so a dialog that never wrote its
        // result back would be noticed.
        qint32 value = 5;
        ModalScript script([&](QDialog &form) { TypeAll(form, c.Typed); });
        EXPECT_TRUE(GetIntegerByDialog(nullptr, value, "Caption", "Prompt", c.PositiveOnly, EnglishTexts(), c.Min, c.Max));
        EXPECT_EQ(value, c.Result);
        ExpectRefusals(script, c.Typed);
    }
}

TEST(NumberDialog, ShowsTheValueWithSeparatorsAndGivesItBack)
{
    qint32 whole = 1234567;
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), "Line width");
        EXPECT_EQ(findControl<QLabel>(form, "eValLabel")->text(), "Width:");
        EXPECT_EQ(text(form, "eVal"), "1,234,567");
        EXPECT_EQ(findControl<QPushButton>(form, "btOK")->text(), EnglishTexts()->getText("btOK"));
        EXPECT_EQ(findControl<QPushButton>(form, "btCancel")->text(), EnglishTexts()->getText("btCancel"));
        click(form, "btOK");
    });
    // The bounds 1 and 0 leave the value without an upper limit. OK has to read "1,234,567" back
    // to 1234567, so the separators the dialog put in must also be understood by its parser.
    EXPECT_TRUE(GetIntegerByDialog(nullptr, whole, "Line width", "Width:", false, EnglishTexts(), 1, 0));
    EXPECT_EQ(whole, 1234567);

    struct TCase {
        double Value;
        quint16 Decimals;
        const char *Shown;
    };
    // Shown text is padded to the number of decimals: 1234.5 with 3 gives "1,234.500". The half in
    // 2.5 with 0 decimals is shown as "3", whereas a typed 0.25 with 1 decimal is taken as 0.2 in
    // the rounding test below, so showing and reading treat ties differently.
    const TCase shown[] = {{1234.5, 3, "1,234.500"}, {-0.25, 2, "-0.25"}, {2.5, 0, "3"}, {1e9, 1, "1,000,000,000.0"}};
    for (const TCase &c : shown) {
        double value = c.Value;
        ModalScript s([&](QDialog &form) {
            EXPECT_EQ(text(form, "eVal"), c.Shown);
            click(form, "btCancel");
        });
        EXPECT_FALSE(GetDoubleByDialog(nullptr, value, "", "", c.Decimals, false, EnglishTexts()));
        // An exact comparison is right here, because Cancel must not store the rounded text: 2.5
        // shown as "3" has to stay 2.5.
        EXPECT_EQ(value, c.Value) << "Cancel leaves the value";
        EXPECT_TRUE(s.messages().isEmpty());
    }
}

TEST(NumberDialog, RealNumbersAreRoundedToTheDecimals)
{
    struct TCase {
        const char *Name;
        quint16 Decimals;
        bool PositiveOnly;
        QList<TTyped> Typed;
        double Result;
    };
    // The positive test looks at the rounded value. With 3 decimals 0.0005 is a tie that goes to
    // the even 0 and is refused, while 0.0006 becomes 0.001 and passes. 1e999 is beyond the range
    // of a double and counts as no number. 1e307 does fit, but multiplying it by 1000 for the
    // rounding would overflow to infinity, so it has to come back unchanged.
    const TCase cases[] = {
        {"three decimals", 3, false, {{"2.34567", nullptr, {}}}, 2.346},
        {"ties to even", 1, false, {{"0.25", nullptr, {}}}, 0.2},
        {"positive only", 3, true,
         {{"0", "msBadPlusNumberValue", {"0"}}, {"-2.5", "msBadPlusNumberValue", {"-2.5"}}, {"0.001", nullptr, {}}}, 0.001},
        {"positive only never gives back 0 after rounding", 3, true,
         {{"0.0004", "msBadPlusNumberValue", {"0.0004"}}, {"0.0005", "msBadPlusNumberValue", {"0.0005"}},
          {"0.0006", nullptr, {}}},
         0.001},
        {"not a number", 2, false,
         {{"abc", "msBadNumberValue", {"abc"}}, {"1.2.3", "msBadNumberValue", {"1.2.3"}},
          {"1e999", "msBadNumberValue", {"1e999"}}, {"-1,234.5", nullptr, {}}},
         -1234.5},
        {"a huge value stays finite", 3, false, {{"1e307", nullptr, {}}}, 1e307},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        double value = 7;
        ModalScript script([&](QDialog &form) { TypeAll(form, c.Typed); });
        EXPECT_TRUE(GetDoubleByDialog(nullptr, value, "", "", c.Decimals, c.PositiveOnly, EnglishTexts()));
        // Rounding to decimals can leave a result a few units off in the last binary place, which
        // this comparison tolerates.
        EXPECT_DOUBLE_EQ(value, c.Result);
        ExpectRefusals(script, c.Typed);
    }
}

// Passing nullptr as the language manager leaves no source for message texts, so a refusal shows
// up as a beep alone and the buttons keep their built-in captions.
TEST(NumberDialog, WithoutLanguageManagerRefusesSilentlyWithTheDesignedCaptions)
{
    qint32 value = 3;
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(findControl<QPushButton>(form, "btOK")->text(), "OK");
        EXPECT_EQ(findControl<QPushButton>(form, "btCancel")->text(), "Cancel");
        setText(form, "eVal", "nine");
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        // The second refusal takes the other path: 12 is a number but lies outside 0..9.
        setText(form, "eVal", "12");
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        click(form, "btCancel");
    });
    EXPECT_FALSE(GetIntegerByDialog(nullptr, value, "", "", false, nullptr, 0, 9));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(script.messages().isEmpty());
    // One beep for "nine" and one for "12".
    EXPECT_EQ(script.beeps(), 2);
}

TEST(NumberDialog, TheKeypadOffersTheKeysTheValueAllows)
{
    struct TCase {
        const char *Name;
        bool Real;
        quint16 Decimals;
        bool PositiveOnly;
        // Bit 1 takes the decimal key away and bit 2 the minus key, so a whole positive value
        // gives 1 + 2 = 3 and an unrestricted real value gives 0.
        qint32 Mode;
    };
    const TCase cases[] = {
        {"whole and positive", false, 0, true, 3},
        {"whole", false, 0, false, 1},
        {"real and positive", true, 2, true, 2},
        {"real", true, 2, false, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ModalScript script([&](QDialog &form) {
            click(form, "sb1");
            TVrtKeyboard *keypad = VrtKeyboardOf(&form);
            ASSERT_TRUE(keypad);
            EXPECT_TRUE(keypad->isVisible());
            EXPECT_EQ(keypad->Mode(), c.Mode);
            EXPECT_EQ(hasControl(*keypad, "btKeyDecimal"), !(c.Mode & 1));
            EXPECT_EQ(hasControl(*keypad, "btKeyMinus"), !(c.Mode & 2));
            for (int d = 0; d <= 9; ++d)
                EXPECT_TRUE(hasControl(*keypad, QStringLiteral("btKey%1").arg(d)));
            // Opening the keypad must leave the focus in the edit, since that is where its keys
            // type.
            EXPECT_EQ(form.focusWidget(), findControl<QWidget>(form, "eVal"));
            click(form, "sb1");
            EXPECT_EQ(form.findChildren<TVrtKeyboard *>().size(), 1) << "shown again, the keypad is replaced";
            click(form, "btCancel");
        });
        // The answers are ignored because the script ends with Cancel; what counts are the checks
        // made while the form is open.
        if (c.Real) {
            double v = 1;
            GetDoubleByDialog(nullptr, v, "", "", c.Decimals, c.PositiveOnly, EnglishTexts());
        } else {
            qint32 v = 1;
            GetIntegerByDialog(nullptr, v, "", "", c.PositiveOnly, EnglishTexts(), 0, 100);
        }
    }
}

TEST(NumberDialog, TheKeypadTypesIntoTheEditAndEnterConfirms)
{
    double value = 0;
    ModalScript script([](QDialog &form) {
        // The edit opens with the formatted start value, which has to go before the keys are
        // pressed.
        setText(form, "eVal", "");
        click(form, "sb1");
        TVrtKeyboard *keypad = VrtKeyboardOf(&form);
        ASSERT_TRUE(keypad);
        // The edit goes through "-12", back to "-1", then "-17" and "-17.5", so Back is shown to
        // remove just the last character.
        for (const char *key : {"btKeyMinus", "btKey1", "btKey2", "btKeyBack", "btKey7", "btKeyDecimal", "btKey5"})
            click(*keypad, key);
        EXPECT_EQ(text(form, "eVal"), "-17.5");
        // A QPointer turns null when its object is deleted, so the check below may ask about the
        // keypad whether it was destroyed or merely hidden.
        QPointer<TVrtKeyboard> alive(keypad);
        click(*keypad, "btKeyEnter");
        EXPECT_FALSE(form.isVisible()) << "Enter presses the default button";
        processEvents();
        EXPECT_TRUE(!alive || !alive->isVisible()) << "the keypad goes with its window";
    });
    EXPECT_TRUE(GetDoubleByDialog(nullptr, value, "", "", 1, false, EnglishTexts()));
    // -17.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(value, -17.5);
}

TEST(TransparencyDialog, TheTrackBarChoosesThePercentage)
{
    qint32 percent = 35;
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), EnglishTexts()->getText("caOF_SetTransparency"));
        EXPECT_EQ(text(form, "eVal"), "35%");
        auto *bar = findControl<TTrackBarSel>(form, "tbTran");
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(bar->pageStep(), 10);
        EXPECT_EQ(bar->tickInterval(), 10);
        EXPECT_NE(bar->tickPosition(), QSlider::NoTicks);
        EXPECT_EQ(bar->value(), 35);
        // The marked range runs from 0 to the current value and has to follow each move, as the
        // check after the page step shows.
        EXPECT_EQ(bar->SelStart(), 0);
        EXPECT_EQ(bar->SelEnd(), 35);
        for (const char *label : {"laMin", "laMax", "laAct"})
            EXPECT_FALSE(findControl<QLabel>(form, label)->text().isEmpty());
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(text(form, "eVal"), "45%");
        EXPECT_EQ(bar->SelEnd(), 45);
        // At the maximum another page step must stop at 100 and not reach 110.
        bar->setValue(100);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(text(form, "eVal"), "100%");
        click(form, "btOK");
    });
    EXPECT_TRUE(GetTransparencyByDialog(nullptr, percent, EnglishTexts()));
    EXPECT_EQ(percent, 100);

    ModalScript cancel([](QDialog &form) {
        findControl<QSlider>(form, "tbTran")->setValue(80);
        click(form, "btCancel");
    });
    // Runs without a language manager as well. The bar is moved to 80 before Cancel, so the
    // unchanged 100 proves that the move was dropped.
    EXPECT_FALSE(GetTransparencyByDialog(nullptr, percent, nullptr));
    EXPECT_EQ(percent, 100);
}

TEST(TransparencyDialog, HelpOpensItsContext)
{
    QList<qintptr> contexts;
    // The handler is application-wide and refers to the local list, so the previous one is kept
    // and put back before the test ends.
    THelpEvent previous = SetApplicationHelpEvent([&](quint16 Command, qintptr Data, bool &CallHelp) {
        if (Command == HELP_CONTEXT)
            contexts << Data;
        CallHelp = false;
        return true;
    });
    qint32 percent = 0;
    ModalScript script([](QDialog &form) {
        click(form, "btHelp");
        EXPECT_TRUE(form.isVisible());
        click(form, "btOK");
    });
    EXPECT_TRUE(GetTransparencyByDialog(nullptr, percent, EnglishTexts()));
    SetApplicationHelpEvent(previous);
    // Comparing the whole list also proves that help was asked for exactly once.
    EXPECT_EQ(contexts, QList<qintptr>{1091});
    EXPECT_EQ(percent, 0);
}

TEST(NumberDialogs, AreCentredOnTheirOwner)
{
    QWidget owner;
    owner.setGeometry(200, 150, 800, 600);
    owner.show();
    // Taken after show() and from the frame, because the dialogs are compared by their frames too.
    const QPoint centre = owner.frameGeometry().center();
    const auto expectCentred = [&](QDialog &form) {
        // A few pixels are tolerated, as halving odd sizes and window frames can shift the centre
        // slightly.
        EXPECT_LE((form.frameGeometry().center() - centre).manhattanLength(), 4);
        click(form, "btCancel");
    };
    ModalScript script;
    // One answer is queued for each of the three calls below, in the order in which the dialogs
    // open.
    script.form(expectCentred).form(expectCentred).form(expectCentred);
    double real = 1;
    qint32 whole = 1, percent = 1;
    GetDoubleByDialog(&owner, real, "", "", 2, false, EnglishTexts());
    GetIntegerByDialog(&owner, whole, "", "", false, EnglishTexts(), 0, 9);
    GetTransparencyByDialog(&owner, percent, EnglishTexts());
    // Real and whole numbers share one form, so its name appears twice.
    EXPECT_EQ(script.formsShown(), QStringList({"GetDoubleF", "GetDoubleF", "GetTransparencyF"}));
}
