// The message pane: time-stamped messages newest first, language keys, the view styles that decide between the
// pane and a message box, drawing of the entries and the copy to the clipboard.
#include "foundation/uMessagesList.h"

#include "foundation/uImageList.h"
#include "outside/uMRCoClasses.h"
#include "platform/uClock.h"
#include "platform/uProgramInfo.h"
#include "support/ModalScript.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QListWidget>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
// The pane counts and splits lines at this pair only, so tests build multi-line texts with it.
const QString CRLF = QStringLiteral("\r\n");

// Members are destroyed in reverse order, so Pane goes first, while the icons, list box and panel
// whose pointers it was given still exist.
struct MessagePaneFixture : public ::testing::Test {
    QDockWidget Panel;
    // Owned by Panel through Qt's parent relation, so it is not deleted here.
    QListWidget *ListBox = new QListWidget(&Panel);
    TImageList Icons{16, 16};
    // A pointer, so that a test can destroy the pane early while the widgets live on.
    std::unique_ptr<TMessageList_> Pane;

    void SetUp() override
    {
        Panel.setObjectName(QStringLiteral("tbMessageList"));
        Panel.setWidget(ListBox);
        // Starts hidden, so that a panel seen later was shown by the pane.
        Panel.hide();
        // Four solid icons: information, error, question, warning.
        for (const QColor c : {QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 255, 0)}) {
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(c);
            // The position in the list is the number MessageIconIndex returns: 0 blue, 1 red, 2
            // green, 3 yellow. Reordering the colours would break the drawing test, which expects
            // red for an error.
            Icons.Add(image);
        }
        Pane = std::make_unique<TMessageList_>(&Panel, &Icons, ListBox);
    }
    // Undoes a fixed clock after each test, also when the test failed, so that the time does not
    // leak into the next one.
    void TearDown() override { ResetTestClock(); }

    // The entry as the pane draws it.
    QImage Draw(int Row, int Width = 400)
    {
        // Row 0 is the newest message.
        const QModelIndex index = ListBox->model()->index(Row, 0);
        QStyleOptionViewItem option;
        option.initFrom(ListBox);
        // Drawings are compared with the plain base colour, which a selection highlight would
        // cover.
        option.state &= ~QStyle::State_Selected;
        const QSize size = ListBox->itemDelegate()->sizeHint(option, index);
        option.rect = QRect(0, 0, Width, size.height());
        QImage image(Width, size.height(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so whatever the delegate leaves unpainted needs a
        // known colour.
        image.fill(Qt::white);
        QPainter p(&image);
        ListBox->itemDelegate()->paint(&p, option, index);
        return image;
    }
};
} // namespace

TEST(MessagePaneRules, LinesIconsAndTimeStamps)
{
    const TMessageItem_ item(64, QStringLiteral("one") + CRLF + QStringLiteral("two") + CRLF + QStringLiteral("three"),
                             QStringLiteral("t"), QString());
    EXPECT_EQ(item.LineCount, 3);
    EXPECT_EQ(GetLine(&item, 0), QStringLiteral("one"));
    EXPECT_EQ(GetLine(&item, 2), QStringLiteral("three"));
    // A line number past the end gives an empty string instead of failing.
    EXPECT_EQ(GetLine(&item, 3), QString());
    EXPECT_EQ(TMessageItem_(0, QStringLiteral("a\nb"), QString(), QString()).LineCount, 1); // only CR LF separates

    // 0x30 contains the bits of both 0x10 and 0x20, yet must count as a warning, not as an error
    // or a question. In 0x40 | 0x10 the information icon wins, and button bits such as 0x4 do not
    // change the icon.
    const struct {
        quint32 Type;
        int Icon;
    } icons[] = {{0x40, 0}, {0x30, 3}, {0x20, 2}, {0x10, 1}, {0, -1}, {0x40 | 0x10, 0}, {0x4 | 0x30, 3}, {MB_TOPMOST, -1}};
    for (const auto &c : icons)
        EXPECT_EQ(MessageIconIndex(c.Type), c.Icon) << c.Type;

    // The current time is passed in, so the result does not depend on the real clock.
    const QDateTime now(QDate(2024, 3, 15), QTime(14, 5, 9));
    const QString today = MessageTimeStamp(QDateTime(QDate(2024, 3, 15), QTime(9, 8, 7)), now);
    const QString yesterday = MessageTimeStamp(QDateTime(QDate(2024, 3, 14), QTime(9, 8, 7)), now);
    // Without a leading zero the text matches both 9:08:07 and 09:08:07.
    EXPECT_TRUE(today.contains(QStringLiteral("9:08:07"))) << today.toStdString();
    // 14 is yesterday's day and also the hour of now, so its absence shows that today's stamp has
    // neither a date nor the wrong time.
    EXPECT_FALSE(today.contains(QStringLiteral("14"))) << today.toStdString();
    EXPECT_TRUE(yesterday.contains(QStringLiteral("14"))) << yesterday.toStdString();
    // An older stamp is the same time text with the date put in front.
    EXPECT_TRUE(yesterday.endsWith(today)) << yesterday.toStdString();
}

TEST_F(MessagePaneFixture, NewestMessageComesFirstAndIsSelected)
{
    // Stops the clock, so that the stored time can be compared with Now() for equality further
    // down.
    SetTestClock(QDateTime(QDate(2024, 3, 15), QTime(10, 0, 0)));
    ModalScript script;
    Pane->ShowOnMessage = true;
    // 1 is the result when no message box was shown.
    EXPECT_EQ(Pane->AddMessage(48, 1, QStringLiteral("first"), QStringLiteral("W"), QStringLiteral("more")), 1);
    EXPECT_EQ(Pane->AddMessage(16, 1, QStringLiteral("a") + CRLF + QStringLiteral("b") + CRLF + QStringLiteral("c"),
                               QStringLiteral("E"), QString()), 1);
    ASSERT_EQ(Pane->Count(), 2);
    EXPECT_EQ(Pane->GetItem(0)->MsgType, 16u);
    EXPECT_EQ(Pane->GetItem(1)->Text, QStringLiteral("first"));
    EXPECT_EQ(Pane->GetItem(1)->MoreText, QStringLiteral("more"));
    EXPECT_EQ(Pane->GetItem(0)->Time, Now());
    ASSERT_EQ(ListBox->count(), 2);
    EXPECT_EQ(ListBox->currentRow(), 0);
    EXPECT_EQ(ListBox->item(1)->text(), QStringLiteral("first"));

    // Three lines give an entry three base heights high.
    QStyleOptionViewItem option;
    // A base height of 18 fits a 16-pixel icon drawn 1 down, with one pixel left below it.
    EXPECT_EQ(ListBox->itemDelegate()->sizeHint(option, ListBox->model()->index(0, 0)).height(), 3 * 18);
    EXPECT_EQ(ListBox->itemDelegate()->sizeHint(option, ListBox->model()->index(1, 0)).height(), 18);

    Pane->Clear();
    EXPECT_EQ(Pane->Count(), 0);
    EXPECT_EQ(ListBox->count(), 0);
}

TEST_F(MessagePaneFixture, ViewStyleDecidesBetweenPaneAndMessageBox)
{
    // Style 0 follows ShowOnMessage: the panel when true, a box when false. Style 1 shows the
    // panel although ShowOnMessage is false, and 2 opens a box although it is true. Styles 3 and
    // -1 show neither and only store the message.
    const struct {
        int ViewStyle;
        bool ShowOnMessage;
        bool Box;
        bool PanelShown;
    } cases[] = {
        {0, true, false, true},  {0, false, true, false}, {1, false, false, true},
        {2, true, true, false},  {3, true, false, false}, {-1, true, false, false},
    };
    for (const auto &c : cases) {
        // A panel shown by the previous case would otherwise still be visible.
        Panel.hide();
        Pane->ShowOnMessage = c.ShowOnMessage;
        ModalScript script;
        script.answer(mrNo);
        // The pane is not cleared between cases, so the count is compared with its value before
        // the call.
        const int count = Pane->Count();
        const int result = Pane->AddMessage(MB_YESNO | 0x30, c.ViewStyle, QStringLiteral("text"), QStringLiteral("caption"),
                                            QString());
        EXPECT_EQ(Pane->Count(), count + 1) << c.ViewStyle; // always added to the pane
        EXPECT_EQ(script.messages().size(), c.Box ? 1 : 0) << c.ViewStyle;
        // The scripted mrNo comes back as the Windows code IDNO; without a box the answer plays no
        // part.
        EXPECT_EQ(result, c.Box ? IDNO : 1) << c.ViewStyle;
        EXPECT_EQ(Pane->IsVisible(), c.PanelShown) << c.ViewStyle;
        if (c.Box) {
            EXPECT_EQ(script.messages().at(0).Text, QStringLiteral("text"));
            EXPECT_EQ(script.messages().at(0).Title, QStringLiteral("caption"));
            // Only the icon part of the type reaches this field, without the MB_YESNO button bits.
            EXPECT_EQ(script.messages().at(0).Icon, 0x30);
        }
        EXPECT_EQ(Pane->GetItem(0)->MsgType, quint32(MB_YESNO | 0x30)); // the item keeps the caller's type
        // A message the user gets to see makes a sound, while one that is only stored stays
        // silent.
        if (c.Box || c.PanelShown)
            EXPECT_GE(script.beeps(), 1) << c.ViewStyle;
        else
            EXPECT_EQ(script.beeps(), 0) << c.ViewStyle;
    }
}

TEST_F(MessagePaneFixture, LanguageKeysAreTranslatedOnlyWithALanguageManager)
{
    ModalScript script;
    // Style 3 shows neither panel nor box, so only the stored item matters. Without a language
    // manager the keys are kept as they stand, bars included.
    Pane->AddMessage(64, 3, QStringLiteral("|msBadValueInDB|"), QStringLiteral("|txWarning|"), QStringLiteral("|x|"));
    EXPECT_EQ(Pane->GetItem(0)->Text, QStringLiteral("|msBadValueInDB|"));
    EXPECT_EQ(Pane->GetItem(0)->Caption, QStringLiteral("|txWarning|"));

    ComPtr<IMRLanguageManager> lm = CoMRLanguageManager::Create();
    lm->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
    Pane->LanguageManager = lm;
    Pane->AddMessage(64, 3, QStringLiteral("|btCancel|"), QStringLiteral("|btCancel|"), QStringLiteral("|btCancel|"));
    // Compared with the manager's own answer, so that the wording in the language file can change
    // freely.
    EXPECT_EQ(Pane->GetItem(0)->Text, lm->getText(QStringLiteral("btCancel")));
    EXPECT_EQ(Pane->GetItem(0)->Caption, lm->getText(QStringLiteral("btCancel")));
    EXPECT_EQ(Pane->GetItem(0)->MoreText, lm->getText(QStringLiteral("btCancel")));
    EXPECT_EQ(ListBox->item(0)->text(), lm->getText(QStringLiteral("btCancel")));
    // A single bar or text around the bars is no key.
    Pane->AddMessage(64, 3, QStringLiteral("|"), QStringLiteral("a |btCancel|"), QString());
    EXPECT_EQ(Pane->GetItem(0)->Text, QStringLiteral("|"));
    EXPECT_EQ(Pane->GetItem(0)->Caption, QStringLiteral("a |btCancel|"));
}

TEST_F(MessagePaneFixture, CopyPutsTheTextsNewestFirstOnTheClipboard)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A marker text shows that copying an empty pane leaves the clipboard alone instead of
    // clearing it.
    clipboard->setText(QStringLiteral("untouched"));
    Pane->CopyToClipboard(); // empty pane: nothing
    EXPECT_EQ(clipboard->text(), QStringLiteral("untouched"));

    ModalScript script;
    Pane->AddMessage(64, 3, QStringLiteral("old"), QString(), QString());
    Pane->AddMessage(64, 3, QStringLiteral("new 1") + CRLF + QStringLiteral("new 2"), QString(), QString());
    Pane->CopyToClipboard();
    // Entries are joined with CR LF and none follows the last. A line break inside an entry looks
    // the same as one between entries.
    EXPECT_EQ(clipboard->text(), QStringLiteral("new 1") + CRLF + QStringLiteral("new 2") + CRLF + QStringLiteral("old"));
}

TEST_F(MessagePaneFixture, VisibilityFollowsThePanel)
{
    EXPECT_FALSE(Pane->IsVisible());
    Pane->SetVisible(true);
    EXPECT_TRUE(Pane->IsVisible());
    Pane->ToggleVisible();
    EXPECT_FALSE(Pane->IsVisible());
    // Shows the panel again, so that HidePane has something to hide.
    Pane->ToggleVisible();
    Pane->HidePane();
    EXPECT_FALSE(Pane->IsVisible());
    EXPECT_EQ(Pane->GetPanel(), &Panel);

    // Without panel, icons and list box the pane still stores messages, and showing or toggling it
    // has no effect.
    TMessageList_ bare(nullptr, nullptr, nullptr);
    ModalScript script;
    EXPECT_EQ(bare.AddMessage(64, 1, QStringLiteral("x"), QString(), QString()), 1);
    EXPECT_FALSE(bare.IsVisible());
    bare.ToggleVisible();
    EXPECT_EQ(bare.Count(), 1);
}

TEST_F(MessagePaneFixture, EntryDrawsItsIconAndLeavesRoomForOneWhenThereIsNone)
{
    ModalScript script;
    Pane->AddMessage(0, 3, QStringLiteral("no icon"), QString(), QString());
    Pane->AddMessage(0x10, 3, QStringLiteral("error"), QString(), QString());
    // The error was added last and so is row 0; the entry without an icon has moved to row 1.
    const QImage error = Draw(0);
    EXPECT_EQ(error.pixel(5 + 8, 1 + 8), qRgb(255, 0, 0)); // the error icon, 5 right and 1 down
    const QImage none = Draw(1);
    const QColor base = ListBox->palette().base().color();
    // The first 2 * 16 = 32 columns must be pure background. The fatal check stops at the first
    // wrong pixel instead of reporting each one.
    for (int y = 0; y < none.height(); ++y)
        for (int x = 0; x < 2 * 16; ++x)
            ASSERT_EQ(none.pixel(x, y), base.rgb()) << x << "," << y; // nothing left of two icon widths
    // Some pixel from column 32 on must differ from the background; otherwise an entry that draws
    // nothing would pass the check above.
    bool text = false;
    for (int x = 2 * 16; x < none.width() && !text; ++x)
        for (int y = 0; y < none.height(); ++y)
            text |= none.pixel(x, y) != base.rgb();
    EXPECT_TRUE(text);
}

TEST_F(MessagePaneFixture, DestroyingThePaneGivesTheListBoxItsDrawingBack)
{
    // The delegate in use while the pane lives. It may be gone after the reset, so the pointer is
    // only compared and not dereferenced.
    QAbstractItemDelegate *own = ListBox->itemDelegate();
    Pane.reset();
    EXPECT_NE(ListBox->itemDelegate(), own);
}
