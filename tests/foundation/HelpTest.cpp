// Help: the context reader, the help folder viewer, the help hook and F1.
#include "foundation/uContextReader.h"
#include "foundation/uHTMLHelpHook.h"
#include "platform/uHelpViewer.h"
#include "support/RecordingHelpViewer.h"
#include "platform/uProgramInfo.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QThread>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A help folder of the test's own.
QString MakeHelpFolder(const QString &name, const QByteArray &context, const QByteArray &alias,
                       const QStringList &pages = {})
{
    const QString folder = TestTempFolder() + QLatin1Char('/') + name;
    // Removes what an earlier run left under the same name, since an old header or page would
    // change the results.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // Creates the folders in the file's name first, so a page may be given with a subfolder.
    auto write = [&](const QString &file, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + file).path());
        QFile f(folder + QLatin1Char('/') + file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The test is for null, not for empty: QByteArray() leaves the header out, while "" still
    // writes an empty file.
    if (!context.isNull())
        write(QStringLiteral("Context.H"), context); // names compare ignoring case
    if (!alias.isNull())
        write(QStringLiteral("alias.h"), alias);
    for (const QString &page : pages)
        write(page, "<html></html>");
    return folder;
}

// Installs a recording viewer for the test's lifetime.
struct TRecordedHelp {
    // Not owned. The installed viewer belongs to whoever holds it after SetHelpViewer, so this
    // pointer is good only until the destructor puts the previous viewer back.
    TRecordingHelpViewer *Viewer;
    std::unique_ptr<IHelpViewer> Previous;
    TRecordedHelp()
    {
        auto viewer = std::make_unique<TRecordingHelpViewer>();
        // Taken before the move below, which leaves the local pointer empty.
        Viewer = viewer.get();
        Previous = SetHelpViewer(std::move(viewer));
    }
    // Puts the earlier viewer back; the recording one comes back as the discarded result and is
    // destroyed with its list of calls.
    ~TRecordedHelp() { SetHelpViewer(std::move(Previous)); }
};

// Installs the program's viewer, whose pages reach the (recording) shell.
struct TFolderHelp {
    std::unique_ptr<IHelpViewer> Previous;
    TFolderHelp()
    {
        Previous = SetHelpViewer(std::make_unique<THelpFolderViewer>());
        // Discards the addresses opened so far, so that the test sees only its own.
        ModalScript::TakeShellOpened();
    }
    ~TFolderHelp() { SetHelpViewer(std::move(Previous)); }
};

// Builds the address expected for a page. The canonical path resolves links and dots, so a
// temporary folder reached through a link still compares equal. Qt returns an empty path for a
// file that does not exist, so the page must be there before this is called.
QString PageUrl(const QString &file, const QString &anchor = QString())
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(file).canonicalFilePath());
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

TEST(HelpContextReader, MapsContextsToTopicsThroughBothHeaders)
{
    // The headers mix both kinds of line end, tabs and leading blanks. IDH_FIVE is read although
    // blanks stand before its #define and a tab before its number, and its alias matches in spite
    // of the lower case.
    const QString folder = MakeHelpFolder(QStringLiteral("reader.help"),
                                          "/* topics */\r\n#define IDH_MAIN 1011\r\n#define IDH_TAB\t7\r\n"
                                          "#define\tIDH_NOBLANK 8\r\n"
                                          "  #define IDH_FIVE\t5\n#define IDH_AGAIN 5\n#define NOVALUE\n"
                                          "#define IDH_BIG 123456\n",
                                          "IDH_MAIN=html/main.htm\nidh_five=five.htm\nIDH_TAB = spaced.htm\nnone\n");
    THelpContextReader_ reader;
    ASSERT_TRUE(reader.LoadFromHelpFile(folder));
    EXPECT_EQ(reader.FileName, folder);
    EXPECT_EQ(reader.Count(), 4); // dropped: IDH_AGAIN (5 again), a line without a number, "#define" with a tab
    // A topic is the alias's page, then "#" and the name as Context.H spells it.
    EXPECT_EQ(reader.TopicOfContext(1011), QStringLiteral("html/main.htm#IDH_MAIN"));
    EXPECT_EQ(reader.TopicOfContext(5), QStringLiteral("five.htm#IDH_FIVE")); // the first definition stays
    // Alias lines are not trimmed: "IDH_TAB " names no topic.
    EXPECT_EQ(reader.TopicOfContext(7), QStringLiteral("#IDH_TAB"));
    // Number 8 belongs to the dropped IDH_NOBLANK line, so it has neither a topic nor an index.
    EXPECT_EQ(reader.TopicOfContext(8), QString());
    EXPECT_EQ(reader.IndexOfContext(8), -1);
    EXPECT_EQ(reader.IndexOfName(QStringLiteral("idh_main")), reader.IndexOfContext(1011));
    EXPECT_EQ(reader.IndexOfName(QStringLiteral("IDH_NONE")), -1);
    // The entries are ordered by number.
    QList<qint32> order;
    for (int i = 0; i < reader.Count(); ++i)
        order << reader.Items(i)->ContextID;
    EXPECT_EQ(order, (QList<qint32>{5, 7, 1011, 123456}));
    // The key is padded with zeros to 15 digits, so that keys compared as text follow the numbers.
    // Unpadded, "1011" would sort before "5".
    EXPECT_EQ(THelpContextReader_::ContextKey(1011), QStringLiteral("000000000001011"));
}

TEST(HelpContextReader, MissingFilesAndBadNumbers)
{
    const QString noAlias = MakeHelpFolder(QStringLiteral("noalias.help"), "#define IDH_MAIN 1011\n", QByteArray());
    THelpContextReader_ reader;
    EXPECT_FALSE(reader.LoadFromHelpFile(noAlias)); // loaded, but without pages
    // With no alias to give a page, the topic is the name part alone.
    EXPECT_EQ(reader.TopicOfContext(1011), QStringLiteral("#IDH_MAIN"));

    // A help file that does not exist loads nothing and keeps what was there.
    EXPECT_FALSE(reader.LoadFromHelpFile(TestTempFolder() + QStringLiteral("/none.help")));
    EXPECT_EQ(reader.FileName, noAlias);
    EXPECT_EQ(reader.Count(), 1);

    const QString bad = MakeHelpFolder(QStringLiteral("bad.help"),
                                       "#define IDH_A 1\n#define IDH_B x2\n#define IDH_C 3\n",
                                       "IDH_A=a.htm\n");
    // The exception comes at IDH_B, whose number is "x2". IDH_A has been added by then and IDH_C
    // is not reached.
    EXPECT_THROW(reader.LoadFromHelpFile(bad), EConvertError);
    EXPECT_EQ(reader.Count(), 1); // what came before the bad line
    // The count was 1 before this load as well, so it is the name that shows that the old entry
    // was replaced.
    EXPECT_EQ(reader.Items(0)->Name, QStringLiteral("IDH_A"));
}

TEST(HelpFolderViewer, TopicsOpenTheirPagesAndUnknownTopicsTheContents)
{
    const TFolderHelp help;
    const QString file = ProgramFolder() + QStringLiteral("/mirel32.help");
    ASSERT_TRUE(QFileInfo(file).isDir()) << "the build copies the help next to the programs";

    // Each of the five calls adds one address, compared in order below. Topic 5929 has a page of
    // its own, while the unknown 424242 and the 0 open the contents page, and all of them return
    // true.
    EXPECT_TRUE(HelpViewer()->ShowTopic(file, 5929));
    EXPECT_TRUE(HelpViewer()->ShowTopic(file, 424242));
    EXPECT_TRUE(HelpViewer()->ShowTopic(file, 0));
    // Backslashes are taken as folder separators; the opened address has html/templates.htm.
    EXPECT_TRUE(HelpViewer()->ShowPage(file, QStringLiteral("html\\templates.htm")));
    // This path comes back into the help folder and then leaves it for languages, so the contents
    // page is opened in its place.
    EXPECT_TRUE(HelpViewer()->ShowPage(file, QStringLiteral("../mirel32.help/../languages/mirel.en")));
    EXPECT_EQ(ModalScript::TakeShellOpened(),
              (QStringList{PageUrl(file + QStringLiteral("/html/categories.htm"), QStringLiteral("IDH_CATEGORIES")),
                           PageUrl(file + QStringLiteral("/index.html")),
                           PageUrl(file + QStringLiteral("/index.html")),
                           PageUrl(file + QStringLiteral("/html/templates.htm")),
                           PageUrl(file + QStringLiteral("/index.html"))}));

    // The templates dialog's topics have pages too.
    EXPECT_TRUE(HelpViewer()->ShowTopic(file, 1011));
    EXPECT_TRUE(HelpViewer()->ShowTopic(file, 3070));
    const QStringList opened = ModalScript::TakeShellOpened();
    // An assertion that stops the test, because the two elements are read by index next.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened.at(0).endsWith(QStringLiteral("/html/templates.htm#IDH_GET_TEMPLATE")));
    EXPECT_TRUE(opened.at(1).endsWith(QStringLiteral("/html/template_manager.htm#IDH_TEMPLATE_MANAGER")));

    // No help at all: nothing opens.
    EXPECT_FALSE(HelpViewer()->ShowTopic(TestTempFolder() + QStringLiteral("/none.help"), 5929));
    EXPECT_TRUE(ModalScript::TakeShellOpened().isEmpty());
}

TEST(HelpFolderViewer, APageLinkedOutOfTheFolderIsNotOpened)
{
    const QString folder = MakeHelpFolder(QStringLiteral("links.help"), "#define IDH_OUT 1\n#define IDH_IN 2\n",
                                          "IDH_OUT=../outside.htm\nIDH_IN=in.htm\n", {QStringLiteral("index.html"),
                                                                                      QStringLiteral("in.htm")});
    // The outside page is really created, so the empty target below is due to where the page lies
    // and not to a missing file.
    QFile outside(TestTempFolder() + QStringLiteral("/outside.htm"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    EXPECT_EQ(THelpFolderViewer::PageTarget(folder, QStringLiteral("../outside.htm")), QString());
    // The part after "#" is not looked up as part of the file name; it is carried over as the
    // address's fragment.
    EXPECT_EQ(THelpFolderViewer::PageTarget(folder, QStringLiteral("in.htm#x")),
              PageUrl(folder + QStringLiteral("/in.htm"), QStringLiteral("x")));

    const TFolderHelp help;
    // Context 1 is IDH_OUT, whose alias leads out of the folder, so the contents page opens
    // instead.
    EXPECT_TRUE(HelpViewer()->ShowTopic(folder, 1));
    EXPECT_EQ(ModalScript::TakeShellOpened(), QStringList{PageUrl(folder + QStringLiteral("/index.html"))});
}

TEST(HTMLHelpHook, AnswersTheApplicationsHelpEvent)
{
    const TRecordedHelp recorded;
    int outerCalls = 0;
    // Stands in for a help event that was set before the hook. It only counts, so the test can
    // tell which of the two handlers answered.
    const THelpEvent outer = [&](quint16, qintptr, bool &) {
        ++outerCalls;
        return true;
    };
    SetApplicationHelpEvent(outer);
    {
        // Creating the hook puts it in the place of the outer event. Until the end of this block
        // the application's help calls reach the hook, and outerCalls stays 0.
        THTMLHelpHook hook(QStringLiteral("/opt/mirel/mirel32.help"));
        bool callHelp = true;
        EXPECT_TRUE(hook.DoHelp(HELP_CONTEXT, 1011, callHelp));
        EXPECT_FALSE(callHelp);
        EXPECT_TRUE(ApplicationHelpContext(3070));
        EXPECT_EQ(outerCalls, 0);

        // The popup position: signed 16-bit halves.
        EXPECT_TRUE(ApplicationHelpCommand(HELP_SETPOPUP_POS, qintptr(quint32(0xFFF6) | (quint32(300) << 16))));
        // The low half 0xFFF6 is 65526, which as a signed 16-bit number is 65526 - 65536 = -10.
        // The high half, 300, is the same either way.
        EXPECT_EQ(hook.PopupX, -10);
        EXPECT_EQ(hook.PopupY, 300);
        EXPECT_TRUE(ApplicationHelpCommand(0x0003, 0)); // any other command: handled, nothing shown

        // The application's handler decides: Action 2 shows its file's context, anything else nothing.
        hook.OnHelpContext = [](int &action, qint32 &context, QString &file) {
            if (context == 1) {
                action = -1;
                return;
            }
            context += 1;
            file = QStringLiteral("/other.help");
        };
        // The handler sets the action to -1 for context 1, so nothing is shown. For 5928 it raises
        // the context to 5929 and names the other file, and both changes reach the viewer.
        hook.ShowContext(1);
        hook.ShowContext(5928);

        // An empty name, an absolute path and a path leading upwards each give a null handle and
        // reach no viewer. A bare "#" topic is accepted.
        EXPECT_EQ(hook.ShowTopic(QString()), HWND(0));
        EXPECT_EQ(hook.ShowTopic(QStringLiteral("/etc/passwd")), HWND(0));
        EXPECT_EQ(hook.ShowTopic(QStringLiteral("../x.htm")), HWND(0));
        EXPECT_NE(hook.ShowTopic(QStringLiteral("#IDH_TAB")), HWND(0));
        hook.ShowContents();
        hook.ShowIndex();
    }
    // Gone: the previous help event is back.
    EXPECT_TRUE(ApplicationHelpContext(1));
    // Exactly one call reached the outer event: the one made after the hook was destroyed.
    EXPECT_EQ(outerCalls, 1);
    SetApplicationHelpEvent(nullptr);
    // With no help event set at all, the request is answered with false.
    EXPECT_FALSE(ApplicationHelpContext(1));

    const auto &calls = recorded.Viewer->Calls;
    // The six are DoHelp, the application's context call, the redirected 5929, the "#" topic, the
    // contents and the index. The popup position, the other command, the suppressed context and
    // the three refused topics leave no record.
    ASSERT_EQ(calls.size(), 6);
    EXPECT_EQ(calls[0].Topic, 1011);
    EXPECT_EQ(calls[0].HelpFile, QStringLiteral("/opt/mirel/mirel32.help"));
    EXPECT_EQ(calls[1].Topic, 3070);
    EXPECT_EQ(calls[2].Topic, 5929);
    EXPECT_EQ(calls[2].HelpFile, QStringLiteral("/other.help"));
    EXPECT_EQ(calls[3].Page, QStringLiteral("#IDH_TAB"));
    // Asking for the contents reaches the viewer as an empty page name.
    EXPECT_EQ(calls[4].Page, QString());
    EXPECT_EQ(calls[5].Page, QStringLiteral("keywords.html"));
}

TEST(HTMLHelpHook, F1AsksForTheNearestHelpContext)
{
    // Declared before the hook and so destroyed after it: the recording viewer stays installed for
    // as long as the hook exists.
    const TRecordedHelp recorded;
    const THTMLHelpHook hook(QStringLiteral("/opt/mirel/mirel32.help"));
    QWidget form;
    form.setObjectName(QStringLiteral("form"));
    auto *withOwn = new QLineEdit(&form);
    // pressKey finds its target by object name, so the names here must match those passed below.
    withOwn->setObjectName(QStringLiteral("withOwn"));
    auto *inherits = new QLineEdit(&form);
    inherits->setObjectName(QStringLiteral("inherits"));
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(withOwn);
    layout->addWidget(inherits);
    // The form's context serves the widgets that have none of their own. F1 in withOwn gives
    // 15002, while inherits falls back to its parent's 3070.
    SetHelpContext(&form, 3070);
    SetHelpContext(withOwn, 15002);
    form.show();

    pressKey(form, "withOwn", Qt::Key_F1);
    pressKey(form, "inherits", Qt::Key_F1);
    pressKey(form, "inherits", Qt::Key_F1, Qt::ShiftModifier); // not help
    // Zero means no context, so from here on the search upwards from inherits finds nothing.
    SetHelpContext(&form, 0);
    pressKey(form, "inherits", Qt::Key_F1); // no context anywhere: nothing
    ASSERT_EQ(recorded.Viewer->Calls.size(), 2);
    EXPECT_EQ(recorded.Viewer->Calls[0].Topic, 15002);
    EXPECT_EQ(recorded.Viewer->Calls[1].Topic, 3070);
    EXPECT_EQ(EffectiveHelpContext(inherits), 0);
}

TEST(HTMLHelpHook, ContextPopupsShowTheHelpFilesText)
{
    // The alias text is empty but not null, so an empty alias.h is written.
    const QString folder = MakeHelpFolder(QStringLiteral("popups.help"), "#define IDH_NAMED 12\n", "");
    QFile popups(folder + QStringLiteral("/popups.txt"));
    ASSERT_TRUE(popups.open(QIODevice::WriteOnly));
    popups.write(".topic 11\nThe first line.\nThe second line.\n\n"
                 ".topic IDH_NAMED\nBy name.\n.topic IDH_UNKNOWN\nLost.\n");
    popups.close();
    const QHash<qint32, QString> texts = THTMLHelpHook::ReadPopupTexts(folder);
    // Three topics give two texts. IDH_NAMED is stored under its number 12 from Context.H, while
    // IDH_UNKNOWN has no number there and is dropped.
    EXPECT_EQ(texts.size(), 2);
    // The line break between the two lines is kept, but the blank line before the next topic is
    // not part of the text.
    EXPECT_EQ(texts.value(11), QStringLiteral("The first line.\nThe second line."));
    EXPECT_EQ(texts.value(12), QStringLiteral("By name."));

    THTMLHelpHook hook(folder);
    QWidget window;
    window.show();
    hook.ShowPopup(&window, 11, 40, 30);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("The first line.\nThe second line."));
    hook.CloseAll();
    // Without this wait the tip of topic 11 could still be visible at the last check and pass for
    // a text of topic 99.
    EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); })); // the popup fades out
    hook.ShowPopup(&window, 99, -1, -1); // no text: nothing
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST(HelpFiles, TheProgramsHelpAndTheScratchFolder)
{
    // The help file is named after the running program, here the test program, and lies next to
    // it.
    EXPECT_EQ(ProgramHelpFile(), ProgramFolder() + QStringLiteral("/test_foundation.help"));

    TTempFiles &temp = TempFiles();
    // File names are appended to the folder directly, so the closing slash is part of its
    // contract.
    ASSERT_TRUE(temp.Folder.endsWith(QLatin1Char('/')));
    const QFileInfo info(temp.Folder);
    EXPECT_TRUE(info.isDir());
    // None of these three bits may be set: the group and others cannot read the scratch folder,
    // and others cannot write to it.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    QFile f(temp.Folder + QStringLiteral("page.htm"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QDir().mkpath(temp.Folder + QStringLiteral("sub"));
    temp.Clear();
    EXPECT_FALSE(QFile::exists(temp.Folder + QStringLiteral("page.htm")));
    EXPECT_TRUE(QFileInfo(temp.Folder + QStringLiteral("sub")).isDir()); // folders stay
    // Clear left the subfolder in place, so the test removes it from the shared scratch folder
    // itself. rmdir works only because it is empty.
    QDir().rmdir(temp.Folder + QStringLiteral("sub"));
}
