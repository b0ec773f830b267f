// The progress window and its six functions: one window at most, hidden windows that draw nothing, the percentage,
// the bar drawn at most every 0.1 second, texts cut to 255 characters, and Cancel by button, Space and Esc.
#include "mapwindows/fAbortNM.h"
#include "platform/uClock.h"
#include "support/TestUi.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The test clock stands still until a test moves it, so whether the bar is drawn does not depend
// on the speed of the machine.
class ProgressWindowTest : public testing::Test {
protected:
    void SetUp() override { SetTestClock(QDateTime(QDate(2026, 1, 5), QTime(10, 0)), 1000); }
    void TearDown() override
    {
        // The window outlives the test body, so it is closed here even when an ASSERT has left the
        // test early.
        ProgressClose();
        ResetTestClock();
    }
};

TEST_F(ProgressWindowTest, PercentageIsRoundedAndLimited)
{
    TAbortNM window;
    struct Case {
        qint32 Total, Count, Percent;
    };
    // 1 of 200 is 0.5 and rounds up to 1. A total of 0 gives 100 without a division, and 15 of 10
    // stops at 100.
    for (const Case c : {Case{0, 0, 100}, Case{0, 7, 100}, Case{3, 1, 33}, Case{3, 2, 67}, Case{200, 1, 1},
                         Case{10, 15, 100}, Case{10, 0, 0}}) {
        window.Total = c.Total;
        window.Count = c.Count;
        EXPECT_EQ(window.Percent(), c.Percent) << c.Total << "/" << c.Count;
    }
}

TEST_F(ProgressWindowTest, HiddenWindowDrawsNothingAndOnlyProgressAbortSetsTheFlag)
{
    // The second argument decides whether the window is shown; 0 creates it hidden.
    EXPECT_EQ(ProgressStart("Reading", 0, 0), 1);
    TAbortNM *window = ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Shown);
    const qint32 total = 10;
    EXPECT_EQ(ProgressStep("Step", &total), 1);
    for (int i = 0; i < 5; ++i) {
        // Half a second is well beyond the drawing interval, so a missing draw can come just from
        // the window being hidden.
        AdvanceTestClock(500);
        EXPECT_EQ(ProgressIdle(), 1);
    }
    EXPECT_EQ(window->DrawCount, 0);
    EXPECT_EQ(window->Total, 0) << "a hidden window takes no step";
    EXPECT_EQ(window->Count, 0);
    EXPECT_TRUE(window->Label1->text().isEmpty());
    EXPECT_EQ(ProgressAborted(), 0);
    // Aborting works on a hidden window as well, and the flag is what a running job has to ask
    // for.
    EXPECT_EQ(ProgressAbort(), 1);
    EXPECT_EQ(ProgressAborted(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ProgressClose(), 1);
    EXPECT_EQ(ProgressWindow(), nullptr);
}

TEST_F(ProgressWindowTest, WithoutAWindowCallsDoNothingAndAnswerTheirNeutralResults)
{
    ProgressClose();
    const qint32 total = 3;
    EXPECT_EQ(ProgressStep("x", &total), 1);
    EXPECT_EQ(ProgressIdle(), 1);
    EXPECT_EQ(ProgressAbort(), 1);
    EXPECT_EQ(ProgressAborted(), 0);
    EXPECT_EQ(ProgressClose(), 1);
    EXPECT_EQ(ProgressWindow(), nullptr);
}

TEST_F(ProgressWindowTest, ShownWindowDrawsStepsAndTheBarAtMostEveryTenthOfASecond)
{
    ASSERT_EQ(ProgressStart("Reading the raster", 1, 0), 1);
    TAbortNM *window = ProgressWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Reading the raster"));
    EXPECT_EQ(window->Exit->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(window->size(), QSize(251, 149));

    const qint32 total = 4;
    // A step starts the count at 0 and draws at once, without waiting for the interval.
    ProgressStep("Rows", &total);
    EXPECT_EQ(window->Label1->text(), QStringLiteral("Rows"));
    EXPECT_EQ(window->LastText, QStringLiteral("0%"));
    EXPECT_EQ(window->DrawCount, 1);

    ProgressIdle(); // within 0.1 second of the step: counted, not drawn
    EXPECT_EQ(window->Count, 1);
    EXPECT_EQ(window->DrawCount, 1);
    // 150 ms is past the 0.1 second. The next call raises the count to 2 of 4, which is 50%.
    AdvanceTestClock(150);
    ProgressIdle();
    EXPECT_EQ(window->DrawCount, 2);
    EXPECT_EQ(window->LastText, QStringLiteral("50%"));
    // A reference, so the checks further down see the later drawings too.
    const QImage &bar = window->BitBtn2->Surface;
    const int y = bar.height() - 1;
    // 50% fills 2 * 50 = 100 pixels, columns 0 to 99.
    EXPECT_EQ(bar.pixelColor(99, y), QColor(Qt::gray)) << "2 pixels a percent";
    EXPECT_EQ(bar.pixelColor(101, y), QColor(Qt::white));
    EXPECT_EQ(bar.pixelColor(199, y), QColor(Qt::white));

    // Count beyond Total still shows 100%.
    for (int i = 0; i < 5; ++i)
        ProgressIdle();
    AdvanceTestClock(150);
    ProgressIdle();
    // 2 before the loop, 5 in it and 1 after it make 8, twice the total.
    EXPECT_EQ(window->Count, 8);
    EXPECT_EQ(window->LastText, QStringLiteral("100%"));
    EXPECT_EQ(bar.pixelColor(199, y), QColor(Qt::gray));

    // No total (a null pointer) is 0, which shows 100%.
    ProgressStep("Again", nullptr);
    EXPECT_EQ(window->Total, 0);
    EXPECT_EQ(window->LastText, QStringLiteral("100%"));
}

TEST_F(ProgressWindowTest, TextsOfAnyLengthAreCutTo255Characters)
{
    const QByteArray longText(1000, 'a');
    ProgressStart(longText.constData(), 1, 0);
    EXPECT_EQ(ProgressWindow()->windowTitle().size(), 255);
    const qint32 total = 1;
    // The two bytes are the UTF-8 form of one character, U+017E. The result of 255 characters
    // shows that the limit counts decoded characters and not bytes.
    ProgressStep((QByteArray("\xc5\xbe") + longText).constData(), &total);
    EXPECT_EQ(ProgressWindow()->Label1->text().size(), 255);
    EXPECT_EQ(ProgressWindow()->Label1->text().at(0), QChar(0x017E));
    // A null text empties the label, it does not leave the former text standing.
    ProgressStep(nullptr, &total);
    EXPECT_TRUE(ProgressWindow()->Label1->text().isEmpty());
}

TEST_F(ProgressWindowTest, OneWindowAtMost)
{
    ProgressStart("first", 1, 0);
    // QPointer becomes null when its object is destroyed, which makes the freeing visible.
    QPointer<TAbortNM> first = ProgressWindow();
    // Sets the flag on the first window, so that a flag carried over to the second would show.
    ProgressAbort();
    ProgressStart("second", 0, 0);
    EXPECT_TRUE(first.isNull()) << "the earlier window was freed";
    ASSERT_NE(ProgressWindow(), nullptr);
    EXPECT_EQ(ProgressAborted(), 0) << "the flag died with its window";
}

TEST_F(ProgressWindowTest, CancelByClickSpaceAndEsc)
{
    struct Case {
        const char *Name;
        int Key; // 0: a click
    };
    for (const Case c : {Case{"click", 0}, Case{"space", Qt::Key_Space}, Case{"esc", Qt::Key_Escape}}) {
        ProgressStart("t", 1, 0);
        TAbortNM *window = ProgressWindow();
        // Counts the button's own signal, which tells a mouse click from a key handled elsewhere.
        QSignalSpy clicks(window->Exit, &QPushButton::clicked);
        if (c.Key == 0) {
            click(*window, QStringLiteral("Exit"));
            EXPECT_EQ(clicks.count(), 1);
        } else {
            // With the focus on the button, a plain QPushButton would turn Space into a click of
            // its own.
            window->Exit->setFocus();
            QTest::keyClick(window->Exit, Qt::Key(c.Key));
            EXPECT_EQ(clicks.count(), 0) << c.Name << ": the key does not press the button again";
        }
        EXPECT_EQ(ProgressAborted(), 1) << c.Name;
        EXPECT_TRUE(window->isVisible()) << c.Name << ": the window stays until it is closed";
        // Closing also drops the flag, so the next case starts without an abort.
        ProgressClose();
    }
}

} // namespace
