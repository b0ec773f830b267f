// Opening, creating, closing and saving projects through the application object, with a recording kernel.
#include "StartedAppTest.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uIMRProject.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uActions.h"
#include "foundation/uMessagesList.h"
#include "foundation/uMirelParams.h"
#include "foundation/uSmallServices.h"
#include "foundation/uClassesEx.h"
#include "outside/uComFactory.h"
#include "platform/uModalRunner.h"
#include "platform/uClientCall.h"
#include "platform/uProgramInfo.h"
#include "mapwindows/uMapWindows.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "sample/ProjectFixture.h"
#include "support/ChildProcess.h"
#include "support/ModalScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class ProjectLifecycleTest : public StartedAppTest {
protected:
    // Starts with the standard project and runs the idle passes that complete the start.
    void Start(const QString &Arguments = QStringLiteral("_newProject")) { StartApp(LogArgument() + Arguments); }

    // A project file saved by the program itself.
    QString SavedProject(const QString &Name)
    {
        const QString path = Dir.filePath(Name);
        EXPECT_TRUE(App->Project->SaveAs(path));
        return path;
    }

    QStringList LogTexts() const
    {
        QStringList texts;
        QFile file(LogPath());
        if (!file.open(QIODevice::ReadOnly))
            return texts;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split('\t');
            if (fields.size() >= 5)
                texts << QString::fromUtf8(fields.at(4));
        }
        return texts;
    }

    QString ProjectFolderPath()
    {
        const ComPtr<ISubstPathManager> paths = RecKernel->substPathManager();
        qint32 index = -1;
        paths->indexOfName(QStringLiteral("_ProjectFolder"), index);
        return index >= 0 ? paths->folder(index) : QString();
    }

    QStringList Recent() const
    {
        QStringList list;
        TClosedData_ *closed = App->Options->Common()->ClosedData();
        for (int i = 0; i < closed->Count(); ++i)
            list << closed->Strings(i);
        return list;
    }

    void Flags(bool Loading, qint32 Busy)
    {
        EXPECT_EQ(App->Loading, Loading);
        EXPECT_EQ(App->Busy, Busy);
    }
};

TEST_F(ProjectLifecycleTest, StandardProjectThenOpenSaveAndOpenAgain)
{
    Start();
    ASSERT_NE(App->Project, nullptr);
    qint32 major = 0, minor = 0, release = 0, build = 0;
    GetFileVersionParts(QString(), major, minor, release, build);
    const QString prefix = App->GetLangText(QStringLiteral("caMainWindowKV")) + QLatin1Char(' ')
                           + QString::number(major) + QLatin1Char('.') + QString::number(minor) + QStringLiteral(" - ");
    EXPECT_EQ(Main->windowTitle(), prefix + App->GetLangText(QStringLiteral("txNewProject")));
    EXPECT_EQ(ProjectFolderPath(), QString());
    Flags(false, 0);

    // Save as, then open the file: it becomes the first recent project and "_ProjectFolder" names its folder.
    const QString file = SavedProject(QStringLiteral("roads.xml"));
    ASSERT_TRUE(App->OpenProject(Dir.filePath(QStringLiteral("gone.xml")), false));
    ASSERT_TRUE(App->OpenProject(file, false));
    EXPECT_EQ(App->Project->FileName, file);
    EXPECT_EQ(Recent().value(0), file);
    EXPECT_EQ(QDir::cleanPath(ProjectFolderPath()), Dir.path());
    EXPECT_EQ(Main->windowTitle(), prefix + file);
    FinishOpening();
    Flags(false, 0);
    EXPECT_TRUE(App->AutoSaveTimer->isActive());

    // The kernel's run: start after loading, end before the next project; the events in order.
    const QStringList events = RecKernel->CallsOf(QStringLiteral("fireEvent"));
    EXPECT_TRUE(events.contains(QStringLiteral("fireEvent(onCloseProjectQuery)")));
    EXPECT_TRUE(events.contains(QStringLiteral("fireEvent(onEndOpenProject)")));
    const QStringList log = LogTexts();
    const qsizetype before = log.lastIndexOf(QStringLiteral("before ClearObjects"));
    ASSERT_GE(before, 0);
    const qsizetype endRun = log.indexOf(QStringLiteral("begin endRun"), before);
    EXPECT_GT(endRun, before);
    EXPECT_GT(log.indexOf(QStringLiteral("end ClearObjects"), before), endRun);
    const QStringList runs = RecKernel->Calls.filter(QRegularExpression(QStringLiteral("^(startRun|endRun)")));
    ASSERT_GE(runs.size(), 3);
    EXPECT_EQ(runs.mid(runs.size() - 3),
              (QStringList{QStringLiteral("startRun()"), QStringLiteral("endRun()"), QStringLiteral("startRun()")}));

    // A missing path opens the standard project and leaves the recent list alone.
    const QStringList recent = Recent();
    ASSERT_TRUE(App->OpenProject(Dir.filePath(QStringLiteral("gone.xml")), false));
    EXPECT_EQ(App->Project->FileName, App->GetLangText(QStringLiteral("txNewProject")));
    EXPECT_EQ(Recent(), recent);
    EXPECT_EQ(ProjectFolderPath(), QString());
}

TEST_F(ProjectLifecycleTest, CloseQuestionOfAChangedProject)
{
    Start();
    const QString file = SavedProject(QStringLiteral("roads.xml"));
    ASSERT_TRUE(App->OpenProject(file, false));
    FinishOpening();
    const QString other = SavedProject(QStringLiteral("other.xml"));
    ASSERT_TRUE(App->OpenProject(file, false));
    FinishOpening();

    struct Case {
        const char *Name;
        int Answer;
        bool Opens;
        bool Written;
    };
    const Case cases[] = {
        {"cancel keeps the project", mrCancel, false, false},
        {"no closes without saving", mrNo, true, false},
        {"yes saves first", mrYes, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        if (App->Project->FileName != file) {
            ASSERT_TRUE(App->OpenProject(file, false));
            FinishOpening();
        }
        App->Project->SetAuthor(QStringLiteral("Someone else ") + QString::number(c.Answer));
        ASSERT_TRUE(App->Project->Changed());
        RecKernel->ClearCalls();
        ModalScript script;
        script.answer(c.Answer);
        EXPECT_EQ(App->OpenProject(other, false), c.Opens);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Title, App->GetLangText(QStringLiteral("txWarning")));
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll().contains("Someone else"), c.Written);
        EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("fireEvent")).contains(QStringLiteral("fireEvent(onCloseProject)")),
                  c.Opens);
        if (!c.Opens) {
            EXPECT_EQ(App->Project->FileName, file);
            EXPECT_TRUE(App->AutoSaveTimer->isActive());
            EXPECT_FALSE(App->Loading);
        } else {
            EXPECT_EQ(App->Project->FileName, other);
            FinishOpening();
        }
    }
}

TEST_F(ProjectLifecycleTest, AFailedSaveLeavesNameCaptionFlagAndEventsAsTheyWere)
{
    Start();
    const QString file = SavedProject(QStringLiteral("roads.xml"));
    ASSERT_TRUE(OpenAsProgram(file));
    App->Project->SetAuthor(QStringLiteral("unsaved"));
    const QString title = Main->windowTitle();
    const QByteArray stored = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QDir().mkpath(Dir.filePath(QStringLiteral("taken.xml")));

    struct Case {
        const char *Name;
        QString Target; // empty: a plain save
        bool FullDisk;
    };
    const Case cases[] = {
        {"into a folder that does not exist", Dir.filePath(QStringLiteral("none/p.xml")), false},
        {"over a folder", Dir.filePath(QStringLiteral("taken.xml")), false},
        {"onto a full disk", Dir.filePath(QStringLiteral("other.xml")), true},
        {"a plain save onto a full disk", QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        RecKernel->ClearCalls();
        TMRProject_::WriteFault = [&c] { return c.FullDisk; };
        ModalScript script;
        EXPECT_FALSE(c.Target.isEmpty() ? App->Project->Save() : App->Project->SaveAs(c.Target));
        TMRProject_::WriteFault = nullptr;
        EXPECT_EQ(script.messages().size(), 1) << "the failure is reported";
        EXPECT_EQ(App->Project->FileName, file);
        EXPECT_TRUE(App->Project->Changed());
        EXPECT_EQ(Main->windowTitle(), title);
        EXPECT_FALSE(RecKernel->CallsOf(QStringLiteral("fireEvent")).contains(QStringLiteral("fireEvent(onSaveProject)")));
        EXPECT_EQ(QDir::cleanPath(ProjectFolderPath()), Dir.path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), stored);
    }

    // A save that works tells the caption and the kernel's listeners.
    RecKernel->ClearCalls();
    const QString other = Dir.filePath(QStringLiteral("other.xml"));
    ASSERT_TRUE(App->Project->SaveAs(other));
    EXPECT_TRUE(RecKernel->CallsOf(QStringLiteral("fireEvent")).contains(QStringLiteral("fireEvent(onSaveProject)")));
    EXPECT_TRUE(Main->windowTitle().endsWith(other));
    EXPECT_FALSE(App->Project->Changed());
}

// A save that comes while an opening waits for its second stage (a client's call before the idle pass) writes the
// file's data tree, windows and legends as the file holds them, not the application's of no project.
TEST_F(ProjectLifecycleTest, ASaveBetweenTheLoadStagesKeepsTheFilesDataAndWindows)
{
    Start();
    TProjectFixture sample(Dir.filePath(QStringLiteral("sample")), 4, false);
    sample.Build();
    const QString file = sample.ProjectFile();
    const auto sections = [](const QString &Path) {
        QFile f(Path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QDomDocument doc;
        EXPECT_TRUE(bool(doc.setContent(f.readAll())));
        QStringList counts;
        for (const char *tag : {"DataItem", "MapWindow", "MapLegendItem"})
            counts << QStringLiteral("%1 %2").arg(QLatin1String(tag)).arg(doc.elementsByTagName(QLatin1String(tag)).count());
        return counts;
    };
    const QStringList stored = sections(file);
    ASSERT_FALSE(stored.contains(QStringLiteral("MapWindow 0")));

    App->PostOpenProject(file, false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(App->LoadStage2Pending);
    ASSERT_EQ(App->Project->FileName, file);
    const QString early = Dir.filePath(QStringLiteral("early.xml"));
    ASSERT_TRUE(App->Project->SaveAs(early));
    EXPECT_EQ(sections(early), stored);

    // The opening completes as before, and a save then writes the same data and windows.
    RunIdle();
    ASSERT_FALSE(App->LoadStage2Pending);
    EXPECT_GT(App->MapWindows->Count(), 0);
    ASSERT_TRUE(App->Project->SaveAs(Dir.filePath(QStringLiteral("late.xml"))));
    EXPECT_EQ(sections(Dir.filePath(QStringLiteral("late.xml"))), stored);
}

TEST_F(ProjectLifecycleTest, RunningCommandRefusesTheClose)
{
    Start();
    const ComPtr<IMRCommandManager> manager = RecKernel->commandManager();
    TKernelCommand command;
    command.Name = QStringLiteral("drawLine");
    command.StaysActive = true;
    command.Execute = [](qint32, QString &) { return 0; };
    manager->registerCommand(command);
    qint32 result = 0;
    ASSERT_EQ(RecKernel->executeCommand(QStringLiteral("drawLine"), 0, result), S_OK);
    TMRProject_ *project = App->Project;
    App->Busy = 7;
    const int messages = App->MessageList->Count();
    EXPECT_FALSE(App->OpenProject(QString(), false));
    EXPECT_EQ(App->Project, project);
    EXPECT_EQ(App->Busy, 7);
    EXPECT_FALSE(App->Loading);
    ASSERT_EQ(App->MessageList->Count(), messages + 1);
    EXPECT_TRUE(App->MessageList->GetItem(0)->Text.contains(QStringLiteral("drawLine")));
    EXPECT_EQ(App->MessageList->GetItem(0)->Caption, App->GetLangText(QStringLiteral("txWarning")));
}

TEST_F(ProjectLifecycleTest, FailedOpenClearsTheFlags)
{
    Start();
    const QString file = SavedProject(QStringLiteral("roads.xml"));
    struct Case {
        const char *Name;
        QSet<QString> FailOn;
        bool StandardOpen;
    };
    const Case cases[] = {
        // The file's project fails after the start of the run; the standard project takes its place.
        {"only the file fails", {QStringLiteral("setWorkingDirectory")}, false},
        // Every project fails: none stays open, the program still answers.
        {"the standard project fails too", {QStringLiteral("startRun")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        RecKernel->FailOn = c.FailOn;
        const int messages = App->MessageList->Count();
        EXPECT_FALSE(App->OpenProject(file, false));
        RecKernel->FailOn.clear();
        EXPECT_EQ(App->Project, nullptr);
        Flags(false, 0);
        EXPECT_FALSE(App->ProjectOpenPending);
        ASSERT_GT(App->MessageList->Count(), messages);
        EXPECT_TRUE(LogTexts().join(QLatin1Char('\n')).contains(QStringLiteral("openProject - error: ")));
        // The next open works again.
        ASSERT_TRUE(App->OpenProject(file, false));
        FinishOpening();
        Flags(false, 0);
    }
}

TEST_F(ProjectLifecycleTest, QueuedRequestsAndTheRecentMenu)
{
    Start();
    const QString file = SavedProject(QStringLiteral("roads.xml"));

    // A request number nobody queued does nothing.
    TMRProject_ *project = App->Project;
    EXPECT_FALSE(App->HandleOpenRequest(12345, false));
    EXPECT_EQ(App->Project, project);

    // Reopening the open file asks first: No posts nothing; Yes reloads without the save question.
    {
        ModalScript script;
        script.answer(mrNo);
        App->Project->SetAuthor(QStringLiteral("unsaved"));
        App->PostOpenProject(file, false);
        QCoreApplication::processEvents();
        bool done = false;
        App->ApplicationIdle(done);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Title, App->GetLangText(QStringLiteral("txQuestion")));
        EXPECT_EQ(App->Project, project);
    }
    {
        ModalScript script;
        script.answer(mrYes);
        App->PostOpenProject(file, false);
        QCoreApplication::processEvents();
        bool done = false;
        App->ApplicationIdle(done);
        EXPECT_EQ(script.messages().size(), 1); // no save question
        EXPECT_EQ(App->Project->FileName, file);
        EXPECT_EQ(App->Project->Author().contains(QStringLiteral("unsaved")), false);
        Flags(false, 0);
    }

    // A recent entry whose file is gone: a beep and an untitled box, nothing posted.
    const QString gone = Dir.filePath(QStringLiteral("gone.xml"));
    QFile::copy(file, gone);
    App->Options->Common()->ClosedData()->AddProject(gone);
    QFile::remove(gone);
    QAction item;
    item.setObjectName(QStringLiteral("_0"));
    SetControlTag(&item, -2);
    ModalScript script;
    project = App->Project;
    App->RecentProjectMenuClick(&item);
    QCoreApplication::processEvents();
    EXPECT_EQ(script.beeps(), 1);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Title, QString());
    EXPECT_TRUE(script.messages().at(0).Text.contains(gone));
    EXPECT_EQ(App->Project, project);
}

// The recent projects as the next start reads them from the settings: another process loads the options.
MIREL_CHILD_ROUTINE(print_recent_projects)
{
    Q_UNUSED(args);
    TSystemOptions_ options;
    LoadSystemOptions(options);
    const QByteArray text = options.Common()->ClosedData()->ToStringList().join(QLatin1Char('\n')).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

// The recent-projects list is in the settings as soon as a project is opened or saved under a new name, not only
// when the program closes: a run killed before its close leaves it for the next start.
TEST_F(ProjectLifecycleTest, RecentProjectsAreStoredWhenAProjectOpensOrIsSavedAs)
{
    const auto stored = [] {
        const TChildResult r = RunChildProcess(QStringLiteral("print_recent_projects"));
        EXPECT_TRUE(r.Succeeded()) << r.Describe().toStdString();
        return QString::fromUtf8(r.Output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    Start();
    const QString first = SavedProject(QStringLiteral("first.xml"));
    const QString second = SavedProject(QStringLiteral("Složka 東京.xml"));
    ASSERT_TRUE(OpenAsProgram(first));
    EXPECT_EQ(stored(), QStringList({first, second}));
    ASSERT_TRUE(OpenAsProgram(second));
    EXPECT_EQ(stored(), QStringList({second, first}));

    // Saved under a new name through the file dialog: the new file heads the list.
    const QString third = Dir.filePath(QStringLiteral("third.xml"));
    {
        ModalScript script;
        script.file(third);
        ASSERT_TRUE(App->SaveCurrentProjectAs());
    }
    EXPECT_EQ(stored(), QStringList({third, second, first}));
}

TEST_F(ProjectLifecycleTest, PropertyContainerIsWrittenAndReadAsTheProjectFilesSection)
{
    Start();
    App->Project->Settings()->SetDefaultCS(1002);
    App->Project->Settings()->SetGridsSize(12.5);
    App->Project->Settings()->SetDefaultCS(1003);
    ASSERT_EQ(App->Project->Settings()->DefaultCS(), 1003);
    const QString file = SavedProject(QStringLiteral("roads.xml"));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(saved.readAll()));
    const QDomElement props = doc.documentElement().firstChildElement(QStringLiteral("Properties"));
    ASSERT_FALSE(props.isNull());
    EXPECT_FALSE(props.firstChildElement(QStringLiteral("Key")).isNull());

    // Opening the file merges its section into the kernel's container (emptied by the close before).
    ASSERT_TRUE(App->OpenProject(QString(), false));
    FinishOpening();
    ASSERT_TRUE(App->OpenProject(file, false));
    // The reopened project has its own settings back.
    EXPECT_EQ(App->Project->Settings()->GridsSize(), 12.5);
    EXPECT_EQ(App->Project->Settings()->DefaultCS(), 1003);
    QDomDocument back;
    QDomElement root = back.createElement(QStringLiteral("Project"));
    back.appendChild(root);
    ASSERT_TRUE(App->SavePropertyContainer(back, root));
    EXPECT_TRUE(back.toString().contains(QStringLiteral(">1003<"))) << back.toString().toStdString();
}

TEST_F(ProjectLifecycleTest, ADataListEntryThisVersionCannotReadIsNamedAndSavedAgainElsewhere)
{
    Start();
    const QString file = SavedProject(QStringLiteral("later.xml"));
    // The file as a later version writes it: an entry of a kind this one does not know.
    QDomDocument doc;
    {
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        ASSERT_TRUE(doc.setContent(saved.readAll()));
    }
    QDomElement list = doc.documentElement().firstChildElement(QStringLiteral("DataTree"))
                           .firstChildElement(QStringLiteral("DataList"));
    ASSERT_FALSE(list.isNull());
    QDomElement future = doc.createElement(QStringLiteral("Entry"));
    future.setAttribute(QStringLiteral("Kind"), 99);
    future.setAttribute(QStringLiteral("Name"), QStringLiteral("future"));
    future.setAttribute(QStringLiteral("Depth"), 3);
    list.appendChild(future);
    {
        QFile edited(file);
        ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
        edited.write(doc.toByteArray());
    }
    ASSERT_TRUE(App->OpenProject(file, false));
    FinishOpening();
    ASSERT_EQ(App->Project->FileName, file);
    QStringList messages;
    for (int i = 0; i < App->MessageList->Count(); ++i)
        messages << App->MessageList->GetItem(i)->Text;
    EXPECT_EQ(messages.filter(QStringLiteral("future")).size(), 1) << messages.join(QLatin1Char('\n')).toStdString();

    // Saved into another folder, the entry is there as the file held it.
    ASSERT_TRUE(QDir().mkpath(Dir.filePath(QStringLiteral("elsewhere"))));
    const QString copy = SavedProject(QStringLiteral("elsewhere/later.xml"));
    QFile again(copy);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    QDomDocument back;
    ASSERT_TRUE(back.setContent(again.readAll()));
    QDomElement kept;
    for (QDomElement e = back.documentElement().firstChildElement(QStringLiteral("DataTree"))
                             .firstChildElement(QStringLiteral("DataList")).firstChildElement();
         !e.isNull(); e = e.nextSiblingElement())
        if (e.attribute(QStringLiteral("Name")) == QLatin1String("future"))
            kept = e;
    ASSERT_FALSE(kept.isNull()) << back.toString().toStdString();
    EXPECT_EQ(kept.attribute(QStringLiteral("Kind")), QStringLiteral("99"));
    EXPECT_EQ(kept.attribute(QStringLiteral("Depth")), QStringLiteral("3"));
}

TEST_F(ProjectLifecycleTest, AutoSaveFollowsTheOptions)
{
    Start();
    const QString file = SavedProject(QStringLiteral("roads.xml"));
    ASSERT_TRUE(App->OpenProject(file, false));
    FinishOpening();
    App->AutoSaveTimer->stop();
    App->Project->SetAuthor(QStringLiteral("autosaved"));

    // Neither option: the timer stays as it is and nothing is written.
    App->AutoSave();
    EXPECT_FALSE(App->AutoSaveTimer->isActive());
    EXPECT_TRUE(App->Project->Changed());

    App->Options->Edit()->SetAutoSaveProject(true);
    App->AutoSave();
    EXPECT_TRUE(App->AutoSaveTimer->isActive());
    EXPECT_FALSE(App->Project->Changed());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("autosaved"));
}

TEST_F(ProjectLifecycleTest, StandardCoordinateSystemFollowsTheLanguage)
{
    const struct {
        const char *Language;
        qint32 Expected;
    } cases[] = {{"cs", 1001}, {"en", 1002}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Language);
        ClearRegistry();
        WriteValues(HKEY_CURRENT_USER, SystemOptionsKey, [&](TRegistry &reg) {
            reg.WriteString(QStringLiteral("CurrentLanguage"), QString::fromLatin1(c.Language));
        });
        WriteValues(HKEY_CURRENT_USER, QStringLiteral("Software\\Mirel Software\\Mirel 2001\\DefaultProject\\CS"),
                    [](TRegistry &reg) { reg.WriteInteger(QStringLiteral("DefaultCS"), 5); });
        // A fresh kernel: its property container would carry the last run's settings.
        RecKernel = new TRecordingKernel;
        OverrideKernel();
        Start();
        EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("setDefaultCS")).value(0),
                  QStringLiteral("setDefaultCS(%1)").arg(c.Expected));
        App.reset();
        delete Splash.data();
    }
}

} // namespace

namespace {
QByteArray LifecycleFileBytes(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// A project file that cannot be found is said: a box and the message pane for a user's open (the standard project
// opens in its place), a failed call with the reason for a client (nothing posted, no box, the project stays).
TEST_F(ProjectLifecycleTest, AnOpenOfAFileThatIsNotThereSaysSo)
{
    Start();
    const QString file = SavedProject(QStringLiteral("roads.xml"));
    struct Case {
        const char *Name;
        QString Path;
    };
    const Case cases[] = {
        {"a missing file", Dir.filePath(QStringLiteral("gone/none.xml"))},
        {"a folder", Dir.filePath(QStringLiteral("a folder.xml"))},
    };
    ASSERT_TRUE(QDir().mkpath(cases[1].Path));
    const auto paneNames = [this](const QString &Path) {
        int count = 0;
        for (int i = 0; i < App->MessageList->Count(); ++i)
            count += App->MessageList->GetItem(i)->Text.contains(Path) ? 1 : 0;
        return count;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(App->OpenProject(file, false));
        FinishOpening();
        TMRProject_ *project = App->Project;
        int named = paneNames(c.Path);
        {
            ModalScript script;
            HRESULT ret = S_OK;
            HRESULT hr = S_OK;
            {
                const TClientCallScope call; // as a call over the bus reaches it
                hr = Automation->openProject(c.Path, ret);
            }
            EXPECT_TRUE(FAILED(hr));
            EXPECT_EQ(ret, hr);
            TErrorInfo info;
            ASSERT_TRUE(GetErrorInfo(info));
            EXPECT_TRUE(info.Description.contains(c.Path)) << info.Description.toStdString();
            QCoreApplication::processEvents();
            RunIdle();
            EXPECT_EQ(App->Project, project);
            EXPECT_TRUE(script.messages().isEmpty());
            EXPECT_EQ(paneNames(c.Path), ++named);
        }
        {
            ModalScript script;
            EXPECT_TRUE(App->OpenProject(c.Path, false));
            FinishOpening();
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_TRUE(script.messages().at(0).Text.contains(c.Path)) << script.messages().at(0).Text.toStdString();
            EXPECT_EQ(paneNames(c.Path), ++named);
            EXPECT_NE(App->Project->FileName, file);
        }
    }
}

// A client's calls ask nothing: an open of the open project takes the reopen question's default (No, the project
// stays as it is), a close of a changed project the save question's (Yes, saved first).
TEST_F(ProjectLifecycleTest, AClientsOpenAndCloseAskNothing)
{
    Start();
    const QString file = SavedProject(QStringLiteral("roads.xml"));
    ASSERT_TRUE(App->OpenProject(file, false));
    FinishOpening();
    TMRProject_ *project = App->Project;
    App->Project->SetAuthor(QStringLiteral("unsaved"));
    ModalScript script;
    HRESULT ret = E_FAIL;
    {
        const TClientCallScope call; // as a call over the bus reaches it
        EXPECT_EQ(Automation->openProject(file, ret), S_OK);
        EXPECT_EQ(ret, S_OK);
        App->PostOpenProject(file, false);
    }
    QCoreApplication::processEvents();
    RunIdle();
    EXPECT_EQ(App->Project, project);
    EXPECT_TRUE(App->Project->Changed());
    {
        const TClientCallScope call;
        EXPECT_EQ(Automation->closeCurrentProject(), S_OK);
    }
    EXPECT_EQ(App->Project, nullptr);
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_TRUE(LifecycleFileBytes(file).contains("unsaved"));
}

// Another program changed the file after it was opened: a user is asked (No keeps the other program's file, Yes
// writes over it), a client's save fails with the reason; a save of the program's own last write asks nothing.
TEST_F(ProjectLifecycleTest, AFileChangedByAnotherProgramIsNotOverwrittenSilently)
{
    Start();
    const QString file = SavedProject(QStringLiteral("roads.xml"));
    ASSERT_TRUE(App->OpenProject(file, false));
    FinishOpening();
    const auto changeOnDisk = [&file] {
        QByteArray text = LifecycleFileBytes(file);
        text.replace("</Project>", "<!-- the other program --></Project>");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
    };
    changeOnDisk();
    App->Project->SetAuthor(QStringLiteral("mine"));
    {
        ModalScript script;
        script.answer(mrNo);
        EXPECT_FALSE(App->Project->Save());
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages().at(0).Text.contains(file));
        EXPECT_EQ(script.messages().at(0).DefaultButton, mrNo);
    }
    EXPECT_TRUE(LifecycleFileBytes(file).contains("the other program"));
    {
        ModalScript script;
        const TClientCallScope call;
        ComPtr<IMRProject> twin;
        ASSERT_EQ(Automation->get_currentProject(twin), S_OK);
        HRESULT ret = S_OK;
        EXPECT_TRUE(FAILED(twin->save(ret)));
        TErrorInfo info;
        ASSERT_TRUE(GetErrorInfo(info));
        EXPECT_TRUE(info.Description.contains(file)) << info.Description.toStdString();
        EXPECT_TRUE(script.messages().isEmpty());
    }
    EXPECT_TRUE(LifecycleFileBytes(file).contains("the other program"));
    {
        ModalScript script;
        script.answer(mrYes);
        EXPECT_TRUE(App->Project->Save());
        EXPECT_EQ(script.messages().size(), 1);
    }
    EXPECT_FALSE(LifecycleFileBytes(file).contains("the other program"));
    EXPECT_TRUE(LifecycleFileBytes(file).contains("mine"));
    ModalScript quiet;
    App->Project->SetAuthor(QStringLiteral("mine again"));
    EXPECT_TRUE(App->Project->Save());
    EXPECT_TRUE(quiet.messages().isEmpty());
}
