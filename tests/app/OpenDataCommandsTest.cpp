// What a new user meets: data opened from the menus' commands through a file dialog, the help command, the message
// pane on a first start, and an idle program that sleeps.
#include "StartedAppTest.h"

#include "datatree/uDataTree.h"
#include "foundation/uActions.h"
#include "foundation/uMessagesList.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRDataMgrIntf.h"
#include "project/uMRProject.h"
#include "sample/ProjectFixture.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "support/RecordingHelpViewer.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace {

// Fixture for tests that act as a user does: they name a command, let a script answer the dialog
// it opens, and then look at the data tree, legend, map window and message list. Each test gets an
// application of its own, started by SetUp with a map window ready.
class OpenDataCommandsTest : public StartedAppTest {
protected:
    // An ASSERT that fails here ends SetUp, and the test framework then skips the test body, so
    // the bodies can use the data tree without checking it again.
    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(QStringLiteral("_newProject"));
        ASSERT_NE(App->DataTree, nullptr);
        // A window is added only when the start left none active, because the tests read the
        // legend of the active window and would otherwise have nothing to look at.
        if (!App->ActiveMapWindow())
            App->MapWindows->Add(0);
        // Delivers what the start and the new window have posted, so that this work does not run
        // in the middle of a test.
        QCoreApplication::processEvents();
    }

    // Returns the texts in list order, or an empty list while there is no message list. The tests
    // mostly print them joined with "|" when a check fails, so that the application's own reason
    // appears in the log.
    QStringList Messages() const
    {
        QStringList texts;
        for (int i = 0; App->MessageList && i < App->MessageList->Count(); ++i)
            texts << App->MessageList->GetItem(i)->Text;
        return texts;
    }

    // Gives null both for an unknown name and while the application has no action list, so callers
    // assert the result before they read it.
    TAction_ *Action(const QString &Name) { return App->Actions() ? App->Actions()->FindAction(Name) : nullptr; }
};

TEST_F(OpenDataCommandsTest, EveryOpenerHasAnEnabledCommandInTheMenusWithItsText)
{
    // The actions are marked as out of date before the call, so that the Enabled flags read below
    // belong to the state SetUp left and not to an earlier pass.
    App->ActionsUpdated = false;
    App->UpdateActions();
    // The names come from the application's own list, so an opener added there is tested without a
    // change here. The text key is "ac" plus the name with a capital first letter: addRaster gives
    // acAddRaster. A text that still begins with "ac" counts as not translated.
    for (const QString &name : TMirel32_::OpenDataCommandNames()) {
        SCOPED_TRACE(name.toStdString());
        TAction_ *action = Action(name);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->Enabled);
        // The caption comes from the language file, not the key.
        EXPECT_FALSE(App->GetLangText(QStringLiteral("ac") + name.left(1).toUpper() + name.mid(1)).startsWith(
            QStringLiteral("ac")));
    }
}

TEST_F(OpenDataCommandsTest, ACommandOpensTheChosenSourceIntoTheTreeTheLegendAndTheMap)
{
    TTestDataBuilder builder(Dir.path());
    const QString areas = builder.ShapeFolder() + QStringLiteral("/areas.shp");
    const QString tif = builder.GeoTiff();
    TProjectFixture fixture(Dir.filePath(QStringLiteral("sample")));
    fixture.Build();
    const struct {
        const char *Command;
        QString Path;
    } cases[] = {{"addShapeFile", areas}, {"addRaster", tif}, {"addMirelBlock", fixture.Block()}};
    TMapWindow_ *window = App->ActiveMapWindow();
    ASSERT_NE(window, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Command);
        // Both counts are taken anew for each case, because the cases share one window and one
        // collection and the sources of earlier cases stay open.
        const int layers = window->Legend->Count();
        const int entries = App->DataCollection()->count();
        // The script must be ready before the command runs, since RunCommand returns only after
        // its file dialog has closed. A new script per case also makes the dialog count below that
        // of this command alone.
        ModalScript script;
        script.file(c.Path);
        EXPECT_EQ(App->RunCommand(QString::fromLatin1(c.Command)), 0);
        ASSERT_EQ(script.fileDialogs().size(), 1);
        // The collection must grow by exactly one entry, while the legend below need only grow, so
        // a source that brings several layers passes too.
        EXPECT_EQ(App->DataCollection()->count(), entries + 1) << Messages().join(QLatin1Char('|')).toStdString();
        TDataItem_ *item = App->DataTree->FindBySourcePath(c.Path);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetConnectStatus(), 1);
        // A layer in the legend of the map window, which draws it.
        EXPECT_GT(window->Legend->Count(), layers);
    }
}

TEST_F(OpenDataCommandsTest, AFileOfTheWrongKindIsRefusedWithTheOpenersErrorAndChangesNothing)
{
    const QString notes = Dir.filePath(QStringLiteral("notes.txt"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no data\n");
    file.close();
    // Cleared first, so that a project marked as changed at the end can only come from the refused
    // file.
    App->Project->SetChanged(false);
    const int entries = App->DataCollection()->count();
    ModalScript script;
    script.file(notes);
    App->RunCommand(QStringLiteral("addRaster"));
    EXPECT_EQ(App->DataCollection()->count(), entries);
    EXPECT_FALSE(App->Project->Changed());
    ASSERT_FALSE(Messages().isEmpty());
    // The file and the reader's reason.
    QString head = App->GetLangText(QStringLiteral("msNoDataOpenReason"));
    // The last "%s" stands for the reason, so the text is cut before it, and only then is the
    // remaining placeholder filled with the path. "A %s B %s" becomes "A <path> B ". Replacing
    // first would put the path in the reason's place too.
    head = head.left(head.lastIndexOf(QStringLiteral("%s"))).replace(QStringLiteral("%s"), notes);
    EXPECT_TRUE(Messages().first().startsWith(head)) << Messages().first().toStdString();
    EXPECT_TRUE(Messages().first().contains(QStringLiteral("txt"))) << Messages().first().toStdString();
}

TEST_F(OpenDataCommandsTest, AShapefileDroppedAloneOrByItsCompanionOpensAndAnUnknownFileSaysWhy)
{
    TTestDataBuilder builder(Dir.path());
    const QString folder = builder.ShapeFolder();
    // DropFiles answers with the number of files it opened: 1 for each shapefile here and 0 for
    // the unknown file below.
    EXPECT_EQ(App->DataTree->DropFiles({folder + QStringLiteral("/areas.shp")}), 1);
    EXPECT_NE(App->DataTree->FindBySourcePath(folder + QStringLiteral("/areas.shp")), nullptr);
    // The ".dbf" beside a ".shp" opens that shapefile.
    EXPECT_EQ(App->DataTree->DropFiles({folder + QStringLiteral("/lines.dbf")}), 1);
    EXPECT_NE(App->DataTree->FindBySourcePath(folder + QStringLiteral("/lines.shp")), nullptr);

    const QString odd = Dir.filePath(QStringLiteral("readme.odd"));
    QFile file(odd);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    EXPECT_EQ(App->DataTree->DropFiles({odd}), 0);
    ASSERT_GT(App->MessageList->Count(), 0);
    EXPECT_TRUE(App->MessageList->GetItem(0)->Text.endsWith(
        App->GetLangText(QStringLiteral("msNoDataKind")).replace(QStringLiteral("%s"), QStringLiteral("readme.odd"))));
}

TEST_F(OpenDataCommandsTest, HelpIsEnabledWithItsFolderAndOpensTheContents)
{
    App->ActionsUpdated = false;
    App->UpdateActions();
    TAction_ *help = Action(QStringLiteral("help"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->Enabled);
    // The cast proves that the recording viewer is installed. With another viewer the test stops
    // here instead of opening real help.
    auto *viewer = dynamic_cast<TRecordingHelpViewer *>(HelpViewer());
    ASSERT_NE(viewer, nullptr);
    // Compared as a difference, so calls recorded during the start do not matter.
    const qsizetype before = viewer->Calls.size();
    EXPECT_EQ(App->RunCommand(QStringLiteral("help")), 0);
    ASSERT_EQ(viewer->Calls.size(), before + 1);
    EXPECT_TRUE(viewer->Calls.last().HelpFile.endsWith(QStringLiteral("/mirel32.help")));
}

TEST_F(OpenDataCommandsTest, AFirstStartKeepsTheMessagePaneHidden)
{
    // No dock layout was stored: a first start.
    Main->show();
    // Several passes, because handling one event can post another. The later isHidden checks read
    // whether the pane itself was hidden.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(Main->tbMessageList->isHidden()) << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Main->tbDataTree->isHidden());
}

TEST_F(OpenDataCommandsTest, AnIdleProgramRunsAHandfulOfIdlePassesASecond)
{
    Main->show();
    // Lets the work that follows showing the window settle before the idle counter is read.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // Every pass also tells the kernel, so each one costs as much as it can.
    App->SendOnIdleEvent = true;
    const qint64 before = App->IdlePassCount;
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 passes = App->IdlePassCount - before;
    // The loop waits a full second with nothing to do. A program that asked for a new idle pass
    // after every pass would count far beyond 30, while one that sleeps between events stays below
    // it.
    EXPECT_LT(passes, 30);
    EXPECT_TRUE(App->ActionsUpdated);
}

} // namespace
