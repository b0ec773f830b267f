// The main window's status bar: layouts, extra panels, the kernel's command protocol, the progress with its Cancel
// button, the memory panel's colour, and the invalidate message that every visible change posts.
#include "foundation/uMirelStatusBar.h"

#include "support/RecordingKernel.h"
#include "platform/uMessageBus.h"
#include "support/TestUi.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <utility>
#include <gtest/gtest.h>

namespace {
// Plays the application to the status bar and records what the bar asks of it: log lines, message
// processing and, through KernelObject, the kernel calls.
class TTestStatusApp : public IStatusBarApplication {
public:
    ComPtr<TRecordingKernel> KernelObject{new TRecordingKernel};
    QStringList Log;
    int Processed = 0;
    ComPtr<IMirelKernel> Kernel() override { return ComPtr<IMirelKernel>(static_cast<IMirelKernel *>(KernelObject.get())); }
    void WriteLog(qint32 Level, qint32, const QString &Text, const QString &Source, qint32 Category, qint32) override
    {
        // Stored as level|category|source|text. Source and Text go into one arg call, so a % sign
        // inside the source is not taken for a place marker.
        Log << QStringLiteral("%1|%2|%3|%4").arg(Level).arg(Category).arg(Source, Text);
    }
    // Only counted; no events run here, so a command cannot set off others in the middle of a
    // check.
    void ProcessMessages() override { ++Processed; }
};

// Counts the invalidate messages that reach the application window.
class TInvalidateCounter {
public:
    TInvalidateCounter()
    {
        const quint32 msg = RegisterWindowMessage(QStringLiteral("Mirel2001_InvalidateStatusBar"));
        // The hook captures this, so the counter must stay where it is until the destructor has
        // removed the hook.
        FHook = AddMessageHook([this, msg](TMessage &m) {
            if (m.Msg == msg)
                ++FCount;
            return false;
        });
    }
    ~TInvalidateCounter() { RemoveMessageHook(FHook); }
    // The messages posted since the last call.
    int Take()
    {
        // The messages are posted, not sent, so they reach the hook only when events are
        // processed. Reading the count before that would miss them.
        processEvents();
        const int n = FCount;
        FCount = 0;
        return n;
    }

private:
    int FHook = 0;
    int FCount = 0;
};

OleVariant IntArray(const QList<qint32> &Values)
{
    // The bounds are inclusive: two values give an array from 0 to 1.
    OleVariant v = OleVariant::CreateArray(0, qint32(Values.size()) - 1, varInteger);
    for (int i = 0; i < Values.size(); ++i)
        v.PutElement(i, OleVariant(Values.at(i)));
    return v;
}

OleVariant TextArray(const QStringList &Values)
{
    return OleVariant::FromStringList(Values);
}

// Gives each test a bar of its own. Members are destroyed in reverse order, so Status goes before
// the Bar and the App it was given pointers to.
struct StatusBarFixture : public ::testing::Test {
    TTestStatusApp App;
    QStatusBar Bar;
    std::unique_ptr<TMirelStatusBar_> Status;
    TInvalidateCounter Invalidates;

    void SetUp() override
    {
        Bar.resize(900, 24);
        Status = std::make_unique<TMirelStatusBar_>(&App, &Bar);
        // A fixed size, so that the geometry checks do not depend on a layout pass.
        Status->Bar->resize(900, 22);
        // Drops whatever was posted while the bar was set up, so each test counts from zero.
        Invalidates.Take();
    }
    // Sends a command as the kernel does, with the number as an integer variant; parameters left
    // out arrive as empty variants.
    void Cmd(qint32 Command, const OleVariant &P1 = OleVariant(), const OleVariant &P2 = OleVariant())
    {
        Status->ExecuteCommand(OleVariant(Command), P1, P2);
    }
    // The unit of the fixed panel widths. It is measured from the bar's own font, because the
    // pixel width differs from system to system.
    int M() const { return QFontMetrics(Status->Bar->font()).horizontalAdvance(QLatin1Char('M')); }
};
} // namespace

TEST(StatusBarRules, ProgressTextAndMemoryColourAndNumbers)
{
    EXPECT_EQ(ProgressText(45.6), QStringLiteral("46%"));
    EXPECT_EQ(ProgressText(0), QStringLiteral("0%"));
    EXPECT_EQ(ProgressText(100), QStringLiteral("100%"));

    EXPECT_EQ(MemoryLoadColor(80, 75), clRed);   // above the limit: pure red
    EXPECT_EQ(MemoryLoadColor(75, 75), clRed);   // at the limit
    EXPECT_EQ(MemoryLoadColor(0, 75), clBlack);  // no load: black
    // Half of the limit: on a scale that ends at 251 this is about 125, well inside the bounds
    // checked below.
    const TColor mid = MemoryLoadColor(37.5, 75);
    EXPECT_EQ(GetGValue(mid), 0);
    EXPECT_EQ(GetBValue(mid), 0);
    EXPECT_GT(GetRValue(mid), 100);
    EXPECT_LT(GetRValue(mid), 151);
    EXPECT_LT(GetRValue(MemoryLoadColor(74.9, 75)), 252); // the scale ends at 251, below pure red

    EXPECT_EQ(FormatStatusNumber(25000, 0), QStringLiteral("25,000"));
    EXPECT_EQ(FormatStatusNumber(1234.5, 2), QStringLiteral("1,234.50"));
    // The half is rounded away from zero; -7.25 is exact in binary, so this really is a tie.
    EXPECT_EQ(FormatStatusNumber(-7.25, 1), QStringLiteral("-7.3"));
}

TEST(StatusBarRules, PanelUnderPosition)
{
    const QList<int> widths{50, 100, 30};
    // The right edges lie at 50, 150 and 180, and an edge still belongs to its own panel: 50 is in
    // panel 0 and 51 in panel 1. Beyond the last edge the last panel answers; a negative position
    // gives -1.
    const struct {
        int X;
        int Panel;
    } cases[] = {{0, 0}, {50, 0}, {51, 1}, {150, 1}, {151, 2}, {180, 2}, {500, 2}, {-1, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(PanelAtX(widths, c.X), c.Panel) << c.X;
    EXPECT_EQ(PanelAtX({}, 10), -1);
}

TEST_F(StatusBarFixture, LayoutsGiveTheirFixedPanelsAndRestoreTheStatusMessage)
{
    // Set before there is any panel: the message is remembered and shown once a layout creates its
    // last panel.
    Status->SetStatusMessage(QStringLiteral("Ready"));
    Status->SetMapWindowLayout();
    ASSERT_EQ(Status->PanelCount(), 5);
    // Widths in units of M for the first four panels; the fifth is checked by its text.
    const int widths[] = {5, 21, 9, 21};
    const int alignments[] = {2, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Status->PanelWidth(i), widths[i] * M()) << i;
        EXPECT_EQ(Status->PanelAlignment(i), alignments[i]) << i;
    }
    EXPECT_TRUE(Status->PanelOwnerDrawn(0));
    EXPECT_EQ(Status->PanelText(4), QStringLiteral(" Ready"));
    // The panel's text carries a leading space that is taken off again here.
    EXPECT_EQ(Status->GetLastPanelText(), QStringLiteral("Ready"));

    Status->SetDBWindowLayout();
    ASSERT_EQ(Status->PanelCount(), 3);
    EXPECT_EQ(Status->PanelWidth(1), 35 * M());
    EXPECT_EQ(Status->PanelAlignment(1), 0);
    EXPECT_EQ(Status->PanelText(2), QStringLiteral(" Ready"));

    Status->SetNoWindowLayout();
    EXPECT_EQ(Status->PanelCount(), 2);
    // Changes only what the last panel shows, not the stored message.
    Status->SetLastPanelText(QStringLiteral("Saving"));
    EXPECT_EQ(Status->PanelText(1), QStringLiteral(" Saving"));
    EXPECT_EQ(Status->StatusMessage, QStringLiteral("Ready")); // kept for the next layout
    Status->SetMapWindowLayout();
    EXPECT_EQ(Status->PanelText(4), QStringLiteral(" Ready"));

    // Unlike a change of layout, this also drops the extra panels and leaves no fixed ones.
    Status->Clear();
    EXPECT_EQ(Status->PanelCount(), 0);
    EXPECT_EQ(Status->ExtraPanels.Count(), 0);
    Status->SetLastPanelText(QStringLiteral("x")); // no panel: nothing happens
}

TEST_F(StatusBarFixture, NamedOperationsWriteTheirPanelsOnlyInTheirLayout)
{
    Status->SetMapWindowLayout();
    // The first argument is the number of decimals: with 2, 10 becomes "10.00".
    Status->ShowCoordinates(2, 1234.5, 10);
    EXPECT_EQ(Status->PanelText(1), QStringLiteral(" 1,234.50 : 10.00"));
    Status->ShowScale(25000);
    EXPECT_EQ(Status->PanelText(2), QStringLiteral("1:25,000"));
    // Remembered to show that the panel returns to exactly this width after the long text.
    const int ownWidth = Status->PanelWidth(2);
    // A world view's scale is shown whole: the panel grows to its text, and back for a short one.
    Status->ShowScale(307443000);
    EXPECT_EQ(Status->PanelText(2), QStringLiteral("1:307,443,000"));
    // Only a lower bound: the text must fit with 4 pixels to spare.
    EXPECT_GE(Status->PanelWidth(2), QFontMetrics(QApplication::font()).horizontalAdvance(Status->PanelText(2)) + 4);
    Status->ShowScale(25000);
    EXPECT_EQ(Status->PanelWidth(2), ownWidth);
    Status->SetMapInfoText(QStringLiteral("S-JTSK"));
    EXPECT_EQ(Status->PanelText(3), QStringLiteral("S-JTSK"));
    Status->SetMemoryLoad(1, 45.25, 75);
    // One decimal, with the tie 45.25 rounded up.
    EXPECT_EQ(Status->PanelText(0), QStringLiteral(" 45.3%"));
    EXPECT_EQ(Status->MemoryLimit, 75);
    Status->SetDBInfoText(QStringLiteral("12 rows")); // not the attribute-table layout
    // Panel 1 holds the coordinates in this layout, so a text written for the other layout would
    // have overwritten them.
    EXPECT_EQ(Status->PanelText(1), QStringLiteral(" 1,234.50 : 10.00"));

    Status->SetDBWindowLayout();
    Status->SetDBInfoText(QStringLiteral("12 rows"));
    EXPECT_EQ(Status->PanelText(1), QStringLiteral(" 12 rows"));
    Status->ShowScale(500); // not the map layout
    // The last panel holds just the leading space, since no status message was set in this test.
    EXPECT_EQ(Status->PanelText(2), QStringLiteral(" "));

    // Switches to simple mode, where one text takes the place of the panels; ClearHintText ends
    // the mode and empties that text.
    Status->ShowStatusText(QStringLiteral("Opening"));
    EXPECT_TRUE(Status->SimplePanel());
    EXPECT_EQ(Status->SimpleText(), QStringLiteral(" Opening"));
    Status->ClearHintText();
    EXPECT_FALSE(Status->SimplePanel());
    EXPECT_EQ(Status->SimpleText(), QString());
}

TEST_F(StatusBarFixture, InvalidateMessageIsPostedByEveryVisibleChangeButCoordinatesAndMemory)
{
    Status->SetMapWindowLayout();
    // The layout itself posts a message, which must not be counted below.
    Invalidates.Take();
    Status->ShowCoordinates(0, 1, 2);
    Status->ShowCoordinatesText(QStringLiteral("1"), QStringLiteral("2"));
    Status->SetMemoryLoad(1, 10, 75);
    EXPECT_EQ(Invalidates.Take(), 0);
    Status->ShowScale(1000);
    // One message for each call, so the count also shows that nothing is posted twice.
    EXPECT_EQ(Invalidates.Take(), 1);
    Status->SetStatusMessage(QStringLiteral("x"));
    EXPECT_EQ(Invalidates.Take(), 1);
    Status->ShowHintText(QStringLiteral("hint"));
    EXPECT_EQ(Invalidates.Take(), 1);
}

TEST_F(StatusBarFixture, AddedPanelsSitBeforeTheLastPanel)
{
    Status->SetStatusMessage(QStringLiteral("Ready"));
    Status->SetMapWindowLayout();
    Invalidates.Take();
    // A single width with a single text adds one panel; arrays add several at once.
    Cmd(sbcAddPanels, OleVariant(80), OleVariant(QStringLiteral("GPS")));
    EXPECT_EQ(Invalidates.Take(), 0); // command 1 posts nothing
    ASSERT_EQ(Status->PanelCount(), 6);
    // The map layout has panels 0 to 4; the new one takes index 4 and the last panel moves to 5.
    EXPECT_EQ(Status->ExtraPanelIndex(0), 4);
    EXPECT_EQ(Status->PanelText(4), QStringLiteral(" GPS"));
    EXPECT_EQ(Status->PanelWidth(4), 80);
    EXPECT_EQ(Status->PanelText(5), QStringLiteral(" Ready"));

    // Widths and texts are paired by index, so A gets 40 and B gets 60.
    Cmd(sbcAddPanels, IntArray({40, 60}), TextArray({QStringLiteral("A"), QStringLiteral("B")}));
    // The integer 0 in place of the texts means no texts, so the panel shows only the leading
    // space.
    Cmd(sbcAddPanels, IntArray({70}), OleVariant(0));
    ASSERT_EQ(Status->ExtraPanels.Count(), 4);
    EXPECT_EQ(Status->PanelText(5), QStringLiteral(" A"));
    EXPECT_EQ(Status->PanelWidth(6), 60);
    EXPECT_EQ(Status->PanelText(7), QStringLiteral(" "));
    EXPECT_EQ(Status->PanelWidth(7), 70);

    // The extras survive a change of layout.
    Status->SetDBWindowLayout();
    // Three fixed panels and four extras: the extras now take 2 to 5 and the last panel 6.
    ASSERT_EQ(Status->PanelCount(), 7);
    EXPECT_EQ(Status->PanelText(2), QStringLiteral(" GPS"));
    EXPECT_EQ(Status->PanelText(6), QStringLiteral(" Ready"));
}

TEST_F(StatusBarFixture, CommandsChangeRegisteredPanels)
{
    Status->SetMapWindowLayout();
    Cmd(sbcAddPanels, IntArray({40, 50, 60}), TextArray({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    Invalidates.Take();

    // Property 1 (width) of extra panel 2.
    Cmd(sbcSetProperty, OleVariant(65536 * 2 + 1), OleVariant(120));
    EXPECT_EQ(Status->ExtraPanels.GetItem(2)->Width, 120);
    EXPECT_EQ(Status->PanelWidth(Status->ExtraPanelIndex(2)), 120);
    EXPECT_EQ(Invalidates.Take(), 1);
    // The number is panel * 65536 + property. 65536 * 1 + 0 names property 0, the text, of extra
    // panel 1.
    Cmd(sbcSetProperty, OleVariant(65536 * 1 + 0), OleVariant(QStringLiteral("B")));
    EXPECT_EQ(Status->PanelText(Status->ExtraPanelIndex(1)), QStringLiteral(" B"));
    // Property 2 is the alignment.
    Cmd(sbcSetProperty, OleVariant(65536 * 0 + 2), OleVariant(2));
    EXPECT_EQ(Status->PanelAlignment(Status->ExtraPanelIndex(0)), 2);
    Cmd(sbcSetProperty, OleVariant(65536 * 7 + 1), OleVariant(99)); // no such panel
    Cmd(sbcSetProperty, OleVariant(65536 * 0 + 1), OleVariant(QStringLiteral("99"))); // wrong value type
    // Neither of the two commands above has changed the width.
    EXPECT_EQ(Status->ExtraPanels.GetItem(0)->Width, 40);
    Invalidates.Take();

    // Texts and widths (a width of 0 keeps the old one), then widths only.
    Cmd(sbcSetTexts, IntArray({0, 55}), TextArray({QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(Status->PanelText(Status->ExtraPanelIndex(0)), QStringLiteral(" x"));
    EXPECT_EQ(Status->PanelWidth(Status->ExtraPanelIndex(0)), 40);
    EXPECT_EQ(Status->PanelWidth(Status->ExtraPanelIndex(1)), 55);
    // Widths alone: 0 in place of the texts leaves the texts as they are, and only the third panel
    // gets a new width.
    Cmd(sbcSetTexts, IntArray({0, 0, 33}), OleVariant(0));
    EXPECT_EQ(Status->PanelWidth(Status->ExtraPanelIndex(2)), 33);
    // One message for each of the two commands, however many panels they change.
    EXPECT_EQ(Invalidates.Take(), 2);

    // Alignments are only stored until the extras are applied again.
    Cmd(sbcSetAlignments, IntArray({1, 7, 2}));
    EXPECT_EQ(Invalidates.Take(), 0);
    EXPECT_EQ(Status->ExtraPanels.GetItem(0)->Alignment, 1);
    EXPECT_EQ(Status->ExtraPanels.GetItem(1)->Alignment, 0); // 7 is ignored
    // Still the 2 that was set as a property above; the stored 1 appears after the layout is
    // applied below.
    EXPECT_EQ(Status->PanelAlignment(Status->ExtraPanelIndex(0)), 2);
    Status->SetMapWindowLayout();
    EXPECT_EQ(Status->PanelAlignment(Status->ExtraPanelIndex(0)), 1);

    // Deleting one.
    Cmd(sbcDeletePanel, OleVariant(1));
    // Of a, b and c the middle one is gone, so c moves down to extra index 1 and the bar has 5 + 2
    // panels.
    ASSERT_EQ(Status->ExtraPanels.Count(), 2);
    EXPECT_EQ(Status->PanelCount(), 7);
    EXPECT_EQ(Status->PanelText(Status->ExtraPanelIndex(1)), QStringLiteral(" c"));
    // An index beyond the list is ignored.
    Cmd(sbcDeletePanel, OleVariant(5));
    EXPECT_EQ(Status->ExtraPanels.Count(), 2);
}

TEST_F(StatusBarFixture, ResetLeavesTheFixedPanelsOfTheLayout)
{
    Status->SetMapWindowLayout();
    Cmd(sbcAddPanels, OleVariant(40), OleVariant(QStringLiteral("a")));
    Cmd(sbcReset);
    EXPECT_EQ(Status->PanelCount(), 5);
    EXPECT_EQ(Status->ExtraPanels.Count(), 0);
    Status->SetNoWindowLayout();
    Cmd(sbcAddPanels, OleVariant(40), OleVariant(QStringLiteral("a")));
    Cmd(sbcReset);
    // Reset leaves a single panel here, although setting this layout gives two.
    EXPECT_EQ(Status->PanelCount(), 1);
}

TEST_F(StatusBarFixture, CommandsOfOtherTypesDoNothing)
{
    Status->SetMapWindowLayout();
    // This 1 and the 1.0 below equal the number of sbcAddPanels, but a 16-bit integer or a
    // floating-point variant is not taken as a command.
    Status->ExecuteCommand(OleVariant::FromI2(1), OleVariant(40), OleVariant(QStringLiteral("a")));
    Status->ExecuteCommand(OleVariant(1.0), OleVariant(40), OleVariant(QStringLiteral("a")));
    // The parameters' types are checked too: a width given as text, an integer other than 0 beside
    // an array, and a 0 beside a single width are all refused.
    Cmd(sbcAddPanels, OleVariant(QStringLiteral("40")), OleVariant(QStringLiteral("a")));
    Cmd(sbcAddPanels, IntArray({40}), OleVariant(3));
    Cmd(sbcAddPanels, OleVariant(40), OleVariant(0));
    Cmd(99);
    EXPECT_EQ(Status->ExtraPanels.Count(), 0);
    EXPECT_EQ(Status->PanelCount(), 5);
    // Unsigned integers count as integers.
    Cmd(sbcAddPanels, OleVariant(40u), OleVariant(QStringLiteral("u")));
    EXPECT_EQ(Status->ExtraPanels.Count(), 1);
}

TEST_F(StatusBarFixture, ProgressRunsInAnExtraPanel)
{
    Status->SetMapWindowLayout();
    Cmd(sbcAddPanels, IntArray({40, 200}), TextArray({QStringLiteral("a"), QStringLiteral("b")}));
    Invalidates.Take();
    // Starts in extra panel 1 with a first value of 10. That panel becomes owner drawn, because a
    // bar is painted there instead of its text.
    Cmd(sbcStartProgress, OleVariant(1), OleVariant(10.0));
    ASSERT_TRUE(Status->ProgressRunning());
    EXPECT_EQ(Status->ProgressValue, 10.0);
    const int panel = Status->ExtraPanelIndex(1);
    EXPECT_TRUE(Status->PanelOwnerDrawn(panel));
    EXPECT_FALSE(Status->PanelOwnerDrawn(Status->ExtraPanelIndex(0)));
    EXPECT_FALSE(Status->CancelButton);
    // Without a Cancel button the bar gets the whole width of the panel.
    EXPECT_EQ(Status->ProgressBitmapWidth(), 200);
    EXPECT_EQ(Invalidates.Take(), 1);

    Cmd(sbcStartProgress, OleVariant(0), OleVariant(50.0)); // one runs already
    EXPECT_EQ(Status->ProgressPanel, 1);
    EXPECT_EQ(Invalidates.Take(), 0);

    Cmd(sbcSetProgress, OleVariant(45.6f));
    // Compared as float: 45.6f widened to double is not the double 45.6.
    EXPECT_FLOAT_EQ(float(Status->ProgressValue), 45.6f);
    // A new value lets the application process its messages once, so the window can respond during
    // a long operation.
    EXPECT_EQ(App.Processed, 1);
    EXPECT_EQ(Invalidates.Take(), 1);
    Cmd(sbcSetProgress, OleVariant(45.6f)); // the same value again: nothing
    EXPECT_EQ(Invalidates.Take(), 0);
    EXPECT_EQ(App.Processed, 1);
    // Sets the value without processing messages, and takes an integer as well.
    Cmd(sbcSetProgressQuietly, OleVariant(60));
    EXPECT_EQ(Status->ProgressValue, 60.0);
    EXPECT_EQ(App.Processed, 1);
    // A value given as text is ignored.
    Cmd(sbcSetProgress, OleVariant(QStringLiteral("70")));
    EXPECT_EQ(Status->ProgressValue, 60.0);

    // Re-applying the extras keeps the progress panel drawn and every other panel plain, panel 0 too.
    Status->SetMapWindowLayout();
    EXPECT_TRUE(Status->PanelOwnerDrawn(panel));
    EXPECT_FALSE(Status->PanelOwnerDrawn(0));

    Cmd(sbcStopProgress);
    EXPECT_FALSE(Status->ProgressRunning());
    EXPECT_FALSE(Status->PanelOwnerDrawn(panel));
    Status->SetMapWindowLayout();
    // A layout applied with no progress running makes the memory panel owner drawn again.
    EXPECT_TRUE(Status->PanelOwnerDrawn(0));

    // A panel index that is no extra panel starts nothing visible; command 8 brings the bar back.
    Invalidates.Take();
    Cmd(sbcStartProgress, OleVariant(9), OleVariant(0));
    EXPECT_TRUE(Status->ProgressRunning());
    EXPECT_EQ(Invalidates.Take(), 1);
    Cmd(sbcStopProgress);
    // Unlike 9, an index of -1 does not count as a running progress.
    Cmd(sbcStartProgress, OleVariant(-1), OleVariant(0));
    EXPECT_FALSE(Status->ProgressRunning());
}

TEST_F(StatusBarFixture, CancelButtonSitsAtTheRightEdgeOfTheProgressPanelAndCancelsTheKernel)
{
    Status->SetMapWindowLayout();
    Cmd(sbcAddPanels, IntArray({40, 200}), TextArray({QStringLiteral("a"), QStringLiteral("b")}));
    Cmd(sbcStartProgressCancel, OleVariant(1), OleVariant(0));
    ASSERT_TRUE(Status->CancelButton);
    // The request is cleared at the start, so a cancel left from an earlier operation does not
    // stop this one.
    EXPECT_EQ(App.KernelObject->CallsOf(QStringLiteral("setCancelRequest")), QStringList{QStringLiteral("setCancelRequest(0)")});
    // A plain pointer, to be used only until the progress is stopped, which removes the button.
    QPushButton *button = Status->CancelButton;
    EXPECT_EQ(button->text(), QStringLiteral("&Cancel"));
    const QRect panel = Status->Bar->PanelRect(Status->ExtraPanelIndex(1));
    // QRect::right() is left + width - 1, so 1 is added to get the real edge.
    EXPECT_EQ(button->geometry().right() + 1, panel.left() + 200);
    EXPECT_EQ(button->y(), 0);
    EXPECT_EQ(button->height(), Status->Bar->height());
    // The bar ends 3 pixels before the button.
    EXPECT_EQ(Status->ProgressBitmapWidth(), 200 - button->width() - 3);

    button->click();
    // The list holds the clearing call from the start as well, so the last entry is the one made
    // by the click.
    EXPECT_EQ(App.KernelObject->CallsOf(QStringLiteral("setCancelRequest")).last(), QStringLiteral("setCancelRequest(1)"));
    EXPECT_EQ(App.Log, QStringList{QStringLiteral("64|6|IMirel32|Cancel on progressbar")});

    Cmd(sbcStopProgress);
    processEvents();
    EXPECT_FALSE(Status->CancelButton);
    EXPECT_TRUE(Status->Bar->findChildren<QPushButton *>().isEmpty());
}

TEST_F(StatusBarFixture, MemoryPanelTurnsPureRedAtTheLimit)
{
    Status->SetMapWindowLayout();
    // Draws the memory panel for a load onto white and returns the set of colours found. The alpha
    // byte is masked off, so only red, green and blue are compared.
    const auto render = [this](double Load) {
        Status->SetMemoryLoad(1, Load, 75);
        QImage image(80, 22, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        Status->DrawPanel(p, 0, QRect(0, 0, 80, 22));
        // Painting must have ended before the pixels are read.
        p.end();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y) & 0xFFFFFF);
        return colours;
    };
    // Smoothed letters also give mixed tones at their edges, so the test asks whether pure red
    // occurs, not whether it is the only colour.
    EXPECT_TRUE(render(80).contains(qRgb(255, 0, 0) & 0xFFFFFF));
    const QSet<QRgb> low = render(0);
    EXPECT_TRUE(low.contains(0));
    EXPECT_FALSE(low.contains(qRgb(255, 0, 0) & 0xFFFFFF));
}

TEST_F(StatusBarFixture, ProgressIsDrawnUpToItsValue)
{
    Status->SetMapWindowLayout();
    Cmd(sbcAddPanels, OleVariant(200), OleVariant(QString()));
    Cmd(sbcStartProgress, OleVariant(0), OleVariant(45.6));
    QImage image(200, 22, QImage::Format_ARGB32);
    // The image is not filled beforehand, so the bar and the background checked below must both
    // come from DrawPanel.
    QPainter p(&image);
    Status->DrawPanel(p, Status->ExtraPanelIndex(0), QRect(0, 0, 200, 22));
    p.end();
    const QPalette pal = Status->Bar->palette();
    EXPECT_EQ(image.pixel(2, 2), pal.color(QPalette::Active, QPalette::Highlight).rgb());
    // 45.6% of 200 pixels is about 91, so 88 lies inside the bar and 95 outside, with some room
    // for a frame or rounding.
    EXPECT_EQ(image.pixel(88, 2), pal.color(QPalette::Active, QPalette::Highlight).rgb());
    EXPECT_EQ(image.pixel(95, 2), pal.window().color().rgb());
    EXPECT_EQ(image.pixel(197, 2), pal.window().color().rgb());
}

TEST_F(StatusBarFixture, DoubleClickReportsThePanelOutsideSimpleMode)
{
    Status->SetMapWindowLayout();
    QList<int> clicked;
    Status->OnPanelDblClick = [&clicked, this](QObject *Sender, int Index) {
        // The sender is the outer status bar, not the inner widget that receives the click.
        EXPECT_EQ(Sender, &Bar);
        clicked << Index;
    };
    // Three pixels inside panel 2, clear of its left edge.
    const int x = Status->Bar->PanelRect(2).left() + 3;
    const auto doubleClick = [this](int X) {
        // Delivered straight to the widget, so neither a shown window nor a real mouse is needed.
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(X, 5), Status->Bar->mapToGlobal(QPointF(X, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Status->Bar, &e);
    };
    doubleClick(x);
    EXPECT_EQ(clicked, QList<int>{2});
    Status->ShowStatusText(QStringLiteral("busy"));
    doubleClick(x);
    // In simple mode no panel is shown, so the second double click adds no entry.
    EXPECT_EQ(clicked, QList<int>{2});
}

// An idle pass sets the memory load after every event: the same load again writes and draws nothing; a new load, a
// colour that the limit changes, and a first panel made anew by a layout are drawn.
TEST_F(StatusBarFixture, TheSameMemoryLoadAgainDrawsNothing)
{
    // Counts the paint events of the widget it watches; returning false lets the widget handle
    // them as usual.
    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject *, QEvent *Event) override
        {
            Count += Event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } paints;
    Status->SetMapWindowLayout();
    // A hidden widget gets no paint events. The first painting is processed before the filter is
    // installed, so it is not counted.
    Bar.show();
    processEvents();
    Status->Bar->installEventFilter(&paints);
    // Runs the pending events, tells whether any painting came of them and sets the count back for
    // the next step.
    const auto drawn = [&] {
        processEvents();
        return std::exchange(paints.Count, 0) > 0;
    };
    Status->SetMemoryLoad(1, 45.25, 75);
    EXPECT_TRUE(drawn());
    Status->SetMemoryLoad(1, 45.25, 75);
    EXPECT_FALSE(drawn()) << "nothing changed";
    Status->SetMemoryLoad(1, 50, 75);
    EXPECT_TRUE(drawn()) << "a new load";
    // The load of 50 is now above the limit of 40. Comparing only the text " 50.0%" would miss the
    // change of colour.
    Status->SetMemoryLoad(1, 50, 40);
    EXPECT_TRUE(drawn()) << "the same text in red";
    Status->SetMapWindowLayout();
    EXPECT_EQ(Status->PanelText(0), QString()) << "a layout clears the panel";
    // Load and limit are the same as before, but the layout emptied the panel. A comparison with
    // the last values alone would leave it blank.
    Status->SetMemoryLoad(1, 50, 40);
    EXPECT_EQ(Status->PanelText(0), QStringLiteral(" 50.0%")) << "written again into the cleared panel";
}
