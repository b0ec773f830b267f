// The application's side of the project's life: close (with the kernel's close question), clearing the
// project-bound objects, opening and creating projects, their settings, the caption, queued open requests,
// autosave and the recent-projects and linked-files menus.
#include "app/uMirel32.h"
#include "app/uGuardedStep.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "datatree/uDataTree.h"
#include "datatree/fSaveData.h"
#include "outside/uMREditExecStore.h"
#include "foundation/uActions.h"
#include "foundation/uMessagesList.h"
#include "foundation/uMirelParams.h"
#include "foundation/UniList.h"
#include "platform/uPlatformLog.h"
#include "project/uCategories.h"
#include "foundation/uNodes.h"
#include "foundation/uSmallServices.h"
#include "foundation/uTemplates.h"
#include "foundation/uToolBars.h"
#include "foundation/uUserToolBar.h"
#include "mapwindows/uMapWindows.h"
#include "mapwindows/uMapWindow.h"
#include "project/uViewPorts.h"
#include "outside/uMRDataMgr.h"
#include "outside/uSubstPathManager.h"
#include "outside/uXMLMirelIntf.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uClientCall.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "project/uMRFileList.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <optional>
#include <utility>

namespace {

// CloseCurrentProject writes the toolbar layout and the MainMenuVisible flag under this key and
// RestoreToolBarsLayout reads both back after an open, so the two have to keep using the same key.
const QString ToolBarsKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\ToolBars");
// ApplyProjectSettings loads these values first and then lets the property container's values go
// over them.
const QString DefaultProjectKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\DefaultProject");
// The live substitution table and the copy made in ReadProjectAhead both register the project's
// folder under this name; if the two differed, paths scanned ahead would expand differently from
// those of the load.
const QString ProjectFolderName = QStringLiteral("_ProjectFolder");

// The absolute folder of a file, with its trailing separator ("" for no file).
QString AbsoluteFolderOf(const QString &FileName)
{
    if (FileName.isEmpty())
        return QString();
    QString folder = QFileInfo(FileName).absolutePath();
    // The root of a drive already ends with the separator: "C:/a.xml" gives "C:/" unchanged, while
    // "C:/work/a.xml" gives "C:/work" and needs one added.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// False for an empty name and for a folder as well as for a missing file. The open and save
// methods use it to tell a project with a file of its own from the standard or never saved one.
bool FileExists(const QString &FileName) { return !FileName.isEmpty() && QFileInfo(FileName).isFile(); }

QString Reason(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Open and new

namespace {

// "%s" placeholders filled in order.
QString FormatS(QString Text, const QStringList &Args)
{
    // Placeholders left without an argument stay in the text and surplus arguments are dropped.
    // "The project %s could not be opened: %s" with {"a.xml", "denied"} becomes "The project a.xml
    // could not be opened: denied".
    for (const QString &a : Args) {
        const int at = Text.indexOf(QStringLiteral("%s"));
        if (at < 0)
            break;
        Text.replace(at, 2, a);
    }
    return Text;
}

} // namespace

// Returns the text to show, or an empty string when the file can be read. An empty name is no
// problem either, since it asks for the standard project. Code may be null; when given, it is set
// on every path, starting from S_OK.
QString TMirel32_::ProjectFileProblem(const QString &FileName, HRESULT *Code)
{
    if (Code)
        *Code = S_OK;
    if (FileName.isEmpty())
        return QString();
    const QFileInfo info(FileName);
    // A folder passes this test, because it exists, and is turned down further on as "it is not a
    // file".
    if (!info.exists()) {
        if (Code)
            *Code = MakeHResult(0x80070002); // the file was not found
        return FormatS(GetLangText(QStringLiteral("msNoFileOpen"), QStringLiteral("The file %s does not exist.")),
                       {FileName});
    }
    // Opening the file is the actual proof that it can be read; it closes again when the object
    // goes out of scope. The same object supplies the error text below, so it has to outlive the
    // test.
    QFile file(FileName);
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        return QString();
    if (Code)
        *Code = E_ACCESSDENIED;
    return FormatS(GetLangText(QStringLiteral("msOpenProjectFailed"),
                               QStringLiteral("The project %s could not be opened: %s")),
                   {FileName, info.isFile() ? file.errorString() : QStringLiteral("it is not a file")});
}

// Looks at the file again through ProjectFileProblem and stays silent when there is nothing to
// tell. The log and the message list get the text in both cases; FOpeningForClient, set by
// HandleOpenRequest, decides only about the box.
void TMirel32_::TellOpenProblem(const QString &FileName)
{
    const QString problem = ProjectFileProblem(FileName);
    if (problem.isEmpty())
        return;
    Log(16, 0, QStringLiteral("openProject - error: ") + problem);
    ShowMsg(16, 0, problem, GetLangText(QStringLiteral("txError"), QStringLiteral("Error")), QString());
    // A user's open is told at once; a client's call has been answered, and nobody may be there to close a box.
    if (!FOpeningForClient) {
        Beep(MB_ICONERROR);
        MessageBox(GetMainForm(), problem, QString(), MB_OK | MB_ICONERROR);
    }
}

// Common end of OpenProject and NewProjectFromTemplate, called from their catch blocks. It returns
// false even when the standard project has opened in place of the requested one, so the caller
// learns about its own request and not about what is open now.
bool TMirel32_::OpenFailed(const QString &FileName, const QString &Reason)
{
    // What was half built goes; the flags are cleared so the program stays usable.
    Log(16, 0, QStringLiteral("openProject - error: ") + Reason);
    // The scans of the file's sources begun before the failure are let go.
    if (DataTree)
        Guarded([this] { DataTree->ScanSourcesAhead(TXmlNode()); });
    Guarded([this] { ClearObjects(); });
    // Project goes after ClearObjects has taken down the windows and the tree that belong to it.
    // It may still be null when the failure came before it was created; deleting null does
    // nothing.
    Guarded([this] {
        delete Project;
        Project = nullptr;
    });
    // The flags are reset before the standard project is tried, because that attempt runs through
    // OpenProject and sets them anew. Resetting them afterwards would wipe out the state of a
    // standard project that opened well.
    Loading = false;
    Busy = 0;
    ProjectOpenPending = false;
    SetScreenCursor(crDefault);
    ShowMsg(16, 0,
            FormatS(GetLangText(QStringLiteral("msOpenProjectFailed"),
                                QStringLiteral("The project %s could not be opened: %s")),
                    {FileName, Reason}),
            GetLangText(QStringLiteral("txError"), QStringLiteral("Error")), QString());
    // The standard project takes its place; the request itself failed.
    OpenStandardInstead();
    return false;
}

// The toolbar layout and the main menu's visibility from the registry; a layout that can't be read keeps the one
// shown.
void TMirel32_::RestoreToolBarsLayout()
{
    try {
        if (ToolBars)
            ToolBars->LoadLayoutFromRegistry(HKEY_CURRENT_USER, ToolBarsKey);
        TRegistry reg(true);
        // The menu keeps its present visibility when the key or the value is absent, as on a first
        // run before any close has written it.
        if (MainForm() && reg.OpenKeyReadOnly(ToolBarsKey)
            && reg.ValueExists(QStringLiteral("MainMenuVisible")))
            MainForm()->TBMainMenu->setVisible(reg.ReadBool(QStringLiteral("MainMenuVisible")));
    } catch (...) {
        DebugLogException(QStringLiteral("TMirel32_.RestoreToolBarsLayout"));
    }
}

// Closes the current project, then builds the new one in fixed steps: transfers, kernel load
// argument, project object, attachment to the application, file contents, settings, commands.
// False with the old project still open means the close was refused; any later failure goes
// through OpenFailed. An empty or missing file name opens the standard project.
bool TMirel32_::OpenProject(const QString &FileName, bool ShowSplash)
{
    // The settings the close and the open store (the toolbars, the recent projects, the folder substitutions, the
    // options) reach the registry's file once, when the open returns, not once for every key: each write of the
    // file is a read, a new file and a sync. A value read back during the open comes from the store in memory.
    const TRegistryWriteBatch registryBatch;
    // 1., 2.
    Loading = true;
    // A refused close leaves the old project open and whole, so only the Loading flag has to be
    // taken back.
    if (!CloseCurrentProject()) {
        Loading = false;
        return false;
    }
    // A file named that cannot be found is said; the standard project opens in its place.
    if (!FileName.isEmpty() && !FileExists(FileName))
        TellOpenProblem(FileName);
    // This text is for the log only; the steps below test the file name themselves and pass an
    // empty name on when there is no such file.
    const QString displayName = FileExists(FileName) ? FileName : QStringLiteral("<standard project>");
    try {
        // 3.-6.
        MapWindowCloseQuery = true;
        Busy = 1;
        // While the first idle pass is still pending no splash is made here, yet one may already
        // be up. That is why the texts below depend on Splash and not on ShowSplash.
        if (ShowSplash && !FirstIdlePending)
            Guarded([this] { ShowOpeningSplash(); });
        if (Splash) {
            Splash->LanguageManager = LanguageManager();
            Splash->SetAppText(GetLangText(QStringLiteral("caMainWindowKV"), QStringLiteral("Mirel")));
        }
        if (FileExists(FileName))
            SetSplashProjectText(FormatS(GetLangText(QStringLiteral("msOpeningProject"),
                                                     QStringLiteral("Opening project %s")),
                                         {FileName}));
        else
            SetSplashProjectText(GetLangText(QStringLiteral("msOpeningStandardProject"),
                                             QStringLiteral("Opening standard project")));
        // The file is read, and its data sources begin to be scanned on other threads, before the transfers are
        // made and the project is built.
        TProjectFileAhead ahead;
        if (FileExists(FileName))
            ahead = ReadProjectAhead(FileName);
        // 7., 8.
        CreateTransfers();
        // Entered before the load, so a file that exists but fails to load is in the recent
        // projects too.
        if (FileExists(FileName))
            AddRecentProject(FileName);
        // 9.-12.
        Log(64, 1, QStringLiteral("IMRProject"));
        // This inner block and the two after it only log which stage failed and throw on; the
        // cleaning up happens once, in the outer catch.
        try {
            BuildKernelLoadArg();
            if (KernelIntf)
                OleCheck(KernelIntf->setLoadArg(KernelLoadArg));
            Project = new TMRProject_();
            // The file read ahead has to be handed over before Project->Open is called. It is
            // moved, so the local copy is not to be used after this line.
            Project->TakeFileAhead(std::move(ahead));
        } catch (const std::exception &e) {
            Log(64, 1, QStringLiteral("IMRProject - error: ") + Reason(e));
            throw;
        }
        QString previous;
        // The project folder is set before Project->Open, so that stored paths which refer to it
        // expand against the new file's folder and not the previous project's. The previous folder
        // is not needed here.
        SetProjectFolderSubstPath(FileExists(FileName) ? FileName : QString(), previous);
        Log(64, 3, QStringLiteral("IMRProject"));
        try {
            Project->AttachApplication(this);
        } catch (const std::exception &e) {
            Log(64, 3, QStringLiteral("IMRProject - error: ") + Reason(e));
            throw;
        }
        Log(64, 0, QStringLiteral("IMRProject.loadFromFile: ") + displayName);
        try {
            Project->Open(FileExists(FileName) ? FileName : QString());
        } catch (const std::exception &e) {
            Log(16, 0, QStringLiteral("IMRProject.loadFromFile: ") + displayName + QStringLiteral(" - error: ")
                           + Reason(e));
            throw;
        }
        // 13., 14.
        ApplyProjectSettings();
        // A "caption" parameter of the program takes the place of the project's file name in the
        // window title.
        const QString caption = Params ? Params->GetParamValue(QStringLiteral("caption"), QString()) : QString();
        UpdateMainCaption(caption.isEmpty() ? Project->FileName : caption);
        // 16.-19.
        SetScreenCursor(crHourGlass);
        SetSplashStatus(GetLangText(QStringLiteral("msReadingCommands"), QStringLiteral("Reading commands...")));
        // The run started here is ended by endRun in ClearObjects, when the project closes or its
        // open fails.
        if (KernelIntf)
            OleCheck(KernelIntf->startRun());
        if (ActionList && KernelIntf)
            ActionList->ResolveCommands(KernelIntf->commandList().get());
        LogActionsWithoutCategory();
        // 20.-22.
        Loading = false;
        // The open is not complete on return: this flag stays set, and Busy stays 1, for the work
        // that follows. OpenFailed is what clears both when a step fails.
        ProjectOpenPending = true;
        SetScreenCursor(crDefault);
        RestoreToolBarsLayout();
        if (Options)
            Guarded([this] { SaveSystemOptions(*Options); });
        return true;
    } catch (const std::exception &e) {
        return OpenFailed(FileName, Reason(e));
    } catch (...) {
        return OpenFailed(FileName, QStringLiteral("unknown error"));
    }
}

// Called by OpenFailed, while OpenProject can itself end in OpenFailed; the flag breaks that
// circle. OpenProject("a.xml") fails, this opens the standard project, that fails too, and the
// second call returns false at once.
bool TMirel32_::OpenStandardInstead()
{
    // Once: when the standard project fails as well, no project stays open.
    if (FOpeningStandardInstead)
        return false;
    FOpeningStandardInstead = true;
    bool opened = false;
    try {
        // No new splash is asked for; one left from the failed open goes on being used for the
        // texts.
        opened = OpenProject(QString(), false);
    } catch (...) {
        DebugLogException(QStringLiteral("TMirel32_.OpenStandardInstead"));
    }
    FOpeningStandardInstead = false;
    return opened;
}

// Runs the same steps as OpenProject with these differences: nothing is read ahead, the template
// is not added to the recent projects, and unused actions are logged as well. A change to the
// order of steps in one of the two usually concerns the other.
bool TMirel32_::NewProjectFromTemplate(const QString &TemplateFileName, bool ShowSplash)
{
    Loading = true;
    // With no project open the close is skipped altogether, including its check for a running
    // command and its storing of the user toolbar; OpenProject calls it in either case.
    if (Project && !CloseCurrentProject()) {
        Loading = false;
        return false;
    }
    // A template that is missing is not reported, unlike a missing file in OpenProject: the
    // standard project is created and only the log and the splash text show it.
    const bool exists = FileExists(TemplateFileName);
    const QString displayName = exists ? TemplateFileName : QStringLiteral("<standard project>");
    try {
        MapWindowCloseQuery = true;
        Busy = 1;
        if (ShowSplash && !FirstIdlePending)
            Guarded([this] { ShowOpeningSplash(); });
        if (Splash) {
            Splash->LanguageManager = LanguageManager();
            Splash->SetAppText(GetLangText(QStringLiteral("caMainWindowKV"), QStringLiteral("Mirel")));
        }
        if (exists)
            SetSplashProjectText(FormatS(GetLangText(QStringLiteral("msCreatingProject"),
                                                     QStringLiteral("Creating project %s")),
                                         {TemplateFileName}));
        else
            SetSplashProjectText(GetLangText(QStringLiteral("msCreatingStandardProject"),
                                             QStringLiteral("Creating standard project")));
        CreateTransfers();
        Log(64, 1, QStringLiteral("IMRProject"));
        try {
            BuildKernelLoadArg();
            if (KernelIntf)
                OleCheck(KernelIntf->setLoadArg(KernelLoadArg));
            Project = new TMRProject_();
        } catch (const std::exception &e) {
            Log(64, 1, QStringLiteral("IMRProject - error: ") + Reason(e));
            throw;
        }
        Log(64, 3, QStringLiteral("IMRProject"));
        try {
            Project->AttachApplication(this);
        } catch (const std::exception &e) {
            Log(64, 3, QStringLiteral("IMRProject - error: ") + Reason(e));
            throw;
        }
        Log(64, 0, QStringLiteral("IMRProject.loadFromFile: ") + displayName);
        try {
            // An empty name stands for the standard project here, as it does for Project->Open.
            Project->NewFromTemplate(exists ? TemplateFileName : QString());
        } catch (const std::exception &e) {
            Log(16, 0, QStringLiteral("IMRProject.loadFromFile: ") + displayName + QStringLiteral(" - error: ")
                           + Reason(e));
            throw;
        }
        ApplyProjectSettings();
        SetScreenCursor(crHourGlass);
        SetSplashStatus(GetLangText(QStringLiteral("msReadingCommands"), QStringLiteral("Reading commands...")));
        if (KernelIntf)
            OleCheck(KernelIntf->startRun());
        if (ActionList && KernelIntf)
            ActionList->ResolveCommands(KernelIntf->commandList().get());
        SetSplashStatus(GetLangText(QStringLiteral("msInitGUI"), QStringLiteral("Init GUI...")));
        const QString caption = Params ? Params->GetParamValue(QStringLiteral("caption"), QString()) : QString();
        UpdateMainCaption(caption.isEmpty() ? Project->FileName : caption);
        LogActionsWithoutCategory();
        LogUnusedActions();
        Loading = false;
        ProjectOpenPending = true;
        SetScreenCursor(crDefault);
        RestoreToolBarsLayout();
        QString previous;
        // With an empty name the method falls back on the project's own file. If that file does
        // not exist on disk yet, the project folder entry is removed, so no path expands to an
        // earlier project's folder.
        SetProjectFolderSubstPath(QString(), previous);
        return true;
    } catch (const std::exception &e) {
        return OpenFailed(TemplateFileName, Reason(e));
    } catch (...) {
        return OpenFailed(TemplateFileName, QStringLiteral("unknown error"));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Queued requests: the path stays in this process; only the request's number travels with the message.

namespace {
// Compares the names as text in lower case, so "C:/Data/A.xml" matches "c:/data/a.xml". An empty
// name matches nothing, hence a request for the standard project never leads to the reload
// question.
bool IsFileOfProject(const TMRProject_ *Project, const QString &FileName)
{
    return Project && !FileName.isEmpty()
           && QString::localeAwareCompare(FileName.toLower(), Project->FileName.toLower()) == 0;
}
} // namespace

// Wraps PostOpenProject for calls from clients and remembers which request is a client's, so that
// HandleOpenRequest can run it without asking anybody. A problem with the file is thrown as
// EOleError carrying the code from ProjectFileProblem.
void TMirel32_::PostClientOpenProject(const QString &FileName)
{
    // Over the bus a file that cannot be found or read fails the call with the reason, and nothing is posted (the
    // open project's own file is left to the reopen question, which a client's call answers No).
    if (InClientCall() && !IsFileOfProject(Project, FileName)) {
        HRESULT code = S_OK;
        const QString problem = ProjectFileProblem(FileName, &code);
        if (!problem.isEmpty()) {
            Log(16, 0, QStringLiteral("openProject - error: ") + problem);
            ShowMsg(16, 0, problem, GetLangText(QStringLiteral("txError"), QStringLiteral("Error")), QString());
            throw EOleError(problem, code);
        }
    }
    // PostOpenProject returns nothing and may queue nothing, as when the file is already open. The
    // counter tells: 4 before and 5 after means request 5 was queued and is marked; still 4 means
    // there is nothing to mark.
    const quint32 before = FNextOpenRequest;
    PostOpenProject(FileName, false);
    if (FNextOpenRequest != before)
        FClientOpenRequests.insert(FNextOpenRequest);
}

// Only queues the request; the closing and opening happen later, when the message reaches
// HandleOpenRequest. A new project without a named template takes the default template, and if
// there is none the name stays empty, which gives the standard project.
void TMirel32_::PostOpenProject(const QString &FileName, bool IsNew)
{
    QString name = FileName;
    if (IsNew) {
        if (name.isEmpty() && Templates)
            if (TTemplateItem_ *item = Templates->GetDefaultItem())
                name = item->FileName;
    } else if (IsFileOfProject(Project, name)) {
        if (InClientCall()) {
            // Nobody may be there to answer: the question's default answer, No, leaves the project as it is.
            Log(64, 0, QStringLiteral("openProject: ") + name + QStringLiteral(" is the open project; not read again"));
            return;
        }
        const QString text = FormatS(GetLangText(QStringLiteral("msBackProjectQuery"),
                                                 QStringLiteral("Reload the project %s as stored?")),
                                     {Project->FileName});
        // The second button is the default, so pressing Enter keeps the project with its unsaved
        // changes. That is the same answer a client's call gets above.
        if (MessageBox(GetMainForm(), text, GetLangText(QStringLiteral("txQuestion"), QStringLiteral("Question")),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
            != IDYES)
            return;
        // Read again as stored: the close does not offer to save.
        const bool loading = Project->Loading();
        // The loading flag is lowered just for the SetChanged call and then put back to what it
        // was, since the project stays open until the queued request is handled.
        Project->SetLoading(false);
        Project->SetChanged(false);
        Project->SetLoading(loading);
    }
    // Each request gets its own number as the key to its name, so several can wait at once without
    // overwriting each other. The name is stored before the message is posted, because the handler
    // drops numbers it does not know.
    const quint32 number = ++FNextOpenRequest;
    FOpenRequests.insert(number, name);
    PostMessage(ApplicationHandle(), IsNew ? Messages.NewProject : Messages.OpenProject, WPARAM(number), 0);
}

// Receives what PostOpenProject queued. Afterwards either LoadStage2Pending is set for the idle
// pass, or the splash and the hourglass are taken away; an idle pass is requested in both cases.
bool TMirel32_::HandleOpenRequest(quint32 Number, bool IsNew)
{
    // The name is taken out of the map below, so a message that arrives twice, or with an unknown
    // number, does nothing the second time.
    if (!FOpenRequests.contains(Number))
        return false;
    // 1.
    const QString name = FOpenRequests.take(Number);
    SetScreenCursor(crHourGlass);
    // 2.
    const bool forClient = FClientOpenRequests.remove(Number);
    // The former value is kept and put back after the open, so a request handled while another one
    // is still running does not change the outer one's setting.
    const bool wasForClient = std::exchange(FOpeningForClient, forClient);
    // A client's open runs after its call was answered; what it would ask takes the default answer all the same.
    std::optional<TClientCallScope> clientCall;
    // The scope is created only for a client's request and lasts to the end of this method, so it
    // covers the questions of the close as well as those of the open.
    if (forClient)
        clientCall.emplace();
    const bool opened = IsNew ? NewProjectFromTemplate(name, true) : OpenProject(name, true);
    FOpeningForClient = wasForClient;
    // 3. The next idle pass finishes the opening.
    if (opened) {
        LoadStage2Pending = true;
        FCompletingForClient = forClient;
    } else {
        // Before the first idle pass has run the splash is left up; later a failed open has to
        // remove it here, as no completing pass will follow.
        if (!FirstIdlePending)
            DropSplash();
        LoadStage2Pending = false;
        SetScreenCursor(crDefault);
    }
    // 4.
    if (IsNew && Options)
        Options->Common()->SetLastProject(QString());
    RequestIdle();
    return opened;
}

// ---------------------------------------------------------------------------------------------------------------
// Close

bool TMirel32_::CloseCurrentProject()
{
    // 1.-3.
    MapWindowCloseQuery = false;
    // There are three places where the close can be refused: a running command, the question about
    // modified data and the question about the project. Each sets MapWindowCloseQuery back to true
    // before returning false. After a successful close it stays false until the next open sets it.
    Log(64, 0, QStringLiteral("before CloseCurrentProject"));
    // Stays -1 when there is no kernel, which reads as no command running. A value of 0 or more
    // therefore also proves that KernelIntf is set, and the block below uses it without testing.
    qint32 active = -1;
    if (KernelIntf)
        KernelIntf->activeCommand(active);
    if (active >= 0) {
        QString name;
        if (const ComPtr<IMRCommandList> list = KernelIntf->commandList())
            list->getName(active, name);
        // The user sees the short hint of the action bound to the command; the command's own name
        // is the fallback when no action or no hint is found.
        QString display = name;
        if (ActionList)
            if (TAction_ *action = ActionList->FindByCommand(name))
                if (!action->ShortHint.isEmpty())
                    display = action->ShortHint;
        Log(64, 0, QStringLiteral("CloseCurrentProject command running: ") + display);
        const QString text = GetLangText(QStringLiteral("msNoCloseCurrentProject"),
                                         QStringLiteral("The project cannot be closed while %s runs."));
        // A translation without the "%s" has no place for the command's name; then the second
        // message is used, with the first text as its fallback.
        ShowMsg(48, 0,
                text.contains(QStringLiteral("%s"))
                    ? FormatS(text, {display})
                    : GetLangText(QStringLiteral("msNoCloseCurrentProject2"), text),
                GetLangText(QStringLiteral("txWarning"), QStringLiteral("Warning")), QString());
        MapWindowCloseQuery = true;
        return false;
    }
    // 4.
    const bool queryWas = CloseQueryRunning;
    // Remembered so that a refused close can start the timer again only if it was running. It is
    // stopped so that no autosave falls due while the closing questions are open.
    const bool timerWasActive = AutoSaveTimer && AutoSaveTimer->isActive();
    if (AutoSaveTimer)
        AutoSaveTimer->stop();
    Guarded([this] {
        // Without a project (the start) the toolbars do not stand where the store put them yet: what the store
        // holds is kept.
        if (ToolBars && Project)
            ToolBars->SaveLayoutToRegistry(HKEY_CURRENT_USER, ToolBarsKey);
        // A user toolbar that came with the project is stored in the project's file by
        // SaveUserToolbar, so the registry keeps the user's general one untouched.
        if (!UserToolbarInProject)
            SaveUserToolBar(nullptr, UserToolbarNames, utsRegistry);
    });
    try {
        if (Project && MainForm()) {
            TRegistry reg;
            if (reg.OpenKey(ToolBarsKey, true))
                reg.WriteBool(QStringLiteral("MainMenuVisible"), MainForm()->TBMainMenu->isVisible());
        }
    } catch (...) {
        DebugLogException(QStringLiteral("TMirel32_.CloseCurrentProject - MainMenuVisible"));
    }
    // 5.
    if (Project) {
        CloseQueryRunning = true;
        // The modified edited data first: each database saved or put back as the user chooses, so that the
        // project, when it is saved next, marks them as they are.
        if (!SaveModifiedDataQuery()) {
            MapWindowCloseQuery = true;
            CloseQueryRunning = queryWas;
            if (timerWasActive && AutoSaveTimer)
                AutoSaveTimer->start();
            return false;
        }
        // The kernel's event returns no answer here; the outcome is read from Project->CanClose
        // below, the same field the branch without a kernel fills in.
        if (KernelIntf)
            KernelIntf->fireEvent(QStringLiteral("onCloseProjectQuery"));
        else {
            // Without a kernel nobody else asks: the same question here.
            const TMRProject_::TCloseAnswer answer = Project->CanCloseQuery();
            // Saving is tried only when the answer is to close and to save. Close without Save
            // closes at once; Close with Save closes only if the save succeeds, so cancelling the
            // file dialog of a never saved project keeps it open.
            Project->CanClose = answer.Close && (!answer.Save || SaveCurrentProject());
        }
        if (!Project->CanClose) {
            MapWindowCloseQuery = true;
            CloseQueryRunning = queryWas;
            // The refused close leaves the autosave as it was.
            if (timerWasActive && AutoSaveTimer)
                AutoSaveTimer->start();
            return false;
        }
        // From here on the close is no longer refused: the event announces it while the project
        // and its objects still exist.
        if (KernelIntf)
            KernelIntf->fireEvent(QStringLiteral("onCloseProject"));
        Busy = 1;
        Closing = true;
        if (FileExists(Project->FileName))
            AddRecentProject(Project->FileName);
        // Runs with Project still set and Closing true, because what is being taken down belongs
        // to the project; Project->CloseProject comes only after it.
        ClearObjects();
        Guarded([this] {
            if (StatusBar)
                StatusBar->Clear();
        });
        // The project clears the categories panel and the cache, then drops the application's reference.
        Project->CloseProject();
        // CloseProject ends the project's life for the application, so the pointer is cleared
        // without a delete. OpenFailed, which does not call CloseProject, deletes the object
        // itself.
        Project = nullptr;
        Closing = false;
        CloseQueryRunning = false;
    }
    Log(64, 0, QStringLiteral("end CloseCurrentProject"));
    return true;
}

// True means the close may go on: nothing was modified, or everything was saved or put back. False
// means the user cancelled or a save failed, and in neither case has anything been discarded.
bool TMirel32_::SaveModifiedDataQuery()
{
    if (!DataTree)
        return true;
    QList<TDataItem_ *> modified;
    for (TDataItem_ *item : std::as_const(DataTree->Items))
        if (item && item->IsDatabase() && item->Entry && item->IsChanged())
            modified << item;
    if (modified.isEmpty())
        return true;
    // Goes into the dialog as the full list and comes back as the databases to save. With A, B and
    // C modified and only A left in it, A is saved and B and C are put back; an empty list puts
    // all three back.
    QList<TDataItem_ *> chosen = modified;
    const ComPtr<IMRLanguageManager> language = LanguageManager();
    if (!ShowSaveDataDialog(MainForm(), chosen, language.get()))
        return false;
    // What could not be saved is neither closed nor put back: the project stays open with it.
    if (!chosen.isEmpty() && !DataTree->SaveEditData(chosen)) {
        ShowMsg(MB_ICONERROR, 0,
                GetLangText(QStringLiteral("msDataMgrSaveFailed"), QStringLiteral("The data could not be saved.")),
                QString(), QString());
        return false;
    }
    for (TDataItem_ *item : std::as_const(modified)) {
        // The dialog and the save may have changed the tree, so each pointer is looked up among
        // the tree's items before it is used; an item that has gone is passed over.
        if (chosen.contains(item) || !DataTree->Items.contains(item))
            continue;
        if (const ComPtr<ITSimpleFeatureEntry> entry = item->Entry.query<ITSimpleFeatureEntry>()) {
            Guarded([&entry] { EditDiscard(entry.get()); });
            entry->setModified(false);
        }
        // Only the modified bit is cleared and the other flags stay. The entry carries its state
        // in two places, the feature entry's own flag above and this one, and both have to say
        // unmodified before the project is saved.
        if (const ComPtr<ITDataEntry> entry = item->Entry.query<ITDataEntry>())
            entry->setFlags(entry->flags() & ~DATAFLAG_MODIFIED);
    }
    return true;
}

// Takes the project's objects down from the users to the used: commands, windows, tree, data
// collection, libraries and transfers, properties, and last the kernel's run. A standard exception
// is logged and ends the sequence there, without reaching the caller, so closing goes on with what
// was left.
void TMirel32_::ClearObjects()
{
    try {
        Log(64, 0, QStringLiteral("before ClearObjects"));
        // Commands are ended first, since a command still running could be working with the
        // windows and data removed next. The result is not used: the clearing continues even if
        // one did not end.
        CloseRunningCommands();
        CloseAllWindows();
        // The data tree empties before the collection whose entries its items hold.
        if (DataTree)
            DataTree->Clear();
        if (KernelIntf)
            if (const ComPtr<ITDataCollection> data = KernelIntf->dataCollection())
                data->clear();
        // Scans begun for a project whose data were never read.
        TSimpleFeatureEntry::ForgetSourcesScannedAhead();
        ClearLibrariesAndTransfers();
        if (KernelIntf)
            if (const ComPtr<IPropCon> props = KernelIntf->propertyContainer())
                props->clear();
        WriteLog(64, 0, QStringLiteral("begin endRun"), QStringLiteral("IMirelKernel"), 0, 0);
        if (KernelIntf)
            OleCheck(KernelIntf->endRun());
        Log(64, 0, QStringLiteral("end ClearObjects"));
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("ClearObjects - error: ") + Reason(e));
    }
}

// Both groups of windows are closed before the closed ones of either group are freed.
void TMirel32_::CloseAllWindows()
{
    if (MapWindows)
        MapWindows->CloseAll();
    if (DBWindows)
        DBWindows->CloseAll();
    // The closed windows go with the project now, not when their forms' deferred deletion comes round (which may
    // be after the application object).
    if (DBWindows)
        DBWindows->FreeClosedWindows();
    if (MapWindows)
        MapWindows->FreeClosedWindows();
}

// True when no command is left, which includes having no kernel or no executor; an exception is
// logged and counts as false. An active command is ended by a call of its own before the general
// one, whose result is the one returned.
bool TMirel32_::CloseRunningCommands()
{
    try {
        const ComPtr<IMRCommandExecutor> executor = KernelIntf ? KernelIntf->commandExecutor() : nullptr;
        if (!executor)
            return true;
        qint32 active = -1;
        KernelIntf->activeCommand(active);
        if (active >= 0) {
            Log(64, 0, QStringLiteral("closeRunningCommands - activeCommand: ") + QString::number(active));
            executor->endCommands(0, 1);
        }
        return executor->endCommands(-1, 1) != 0;
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("closeRunningCommands - error: ") + Reason(e));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Settings, substitute paths, caption, splash

void TMirel32_::SetProjectFolderSubstPath(const QString &FileName, QString &Previous)
{
    // Keeps the project folder entry in step with the file. "C:/work/a.xml", if it exists,
    // registers "C:/work/"; an empty name takes the open project's file instead; when neither
    // exists, the entry is deleted. Previous gets the folder registered before, or stays empty if
    // there was none.
    Previous.clear();
    const ComPtr<ISubstPathManager> paths = KernelIntf ? KernelIntf->substPathManager() : nullptr;
    if (!paths)
        return;
    QString name = FileName;
    QString folder = AbsoluteFolderOf(name);
    qint32 index = -1;
    paths->indexOfName(ProjectFolderName, index);
    if (index >= 0)
        Previous = paths->folder(index);
    if (name.isEmpty() && Project && FileExists(Project->FileName)) {
        name = Project->FileName;
        folder = AbsoluteFolderOf(name);
    }
    if (FileExists(name))
        paths->registerPath(ProjectFolderName, folder);
    else if (index >= 0)
        paths->deletePath(index);
    // Stored after a deletion as well as after a registration, so a folder of a project no longer
    // open does not come back from the registry.
    Guarded([&paths] { paths->saveToRegistry(HKEY_CURRENT_USER, SUBSTPATHS_KEY); });
}

// Covers the one case SetProjectFolderSubstPath does not: a file about to be written for the first
// time, for which that method would remove the entry. The folder must exist and the file must not;
// the change is not stored in the registry here.
void TMirel32_::PointProjectFolderAtNewFile(const QString &FileName)
{
    const ComPtr<ISubstPathManager> paths = KernelIntf ? KernelIntf->substPathManager() : nullptr;
    const QFileInfo info(FileName);
    if (!paths || FileName.isEmpty() || info.exists() || !info.absoluteDir().exists())
        return;
    paths->registerPath(ProjectFolderName, AbsoluteFolderOf(FileName));
}

// Fills the settings in order of rising precedence, registry defaults first and the property
// container second, then passes the result to the container, the kernel, the working folder and
// the project folder entry. Without a project it does nothing.
void TMirel32_::ApplyProjectSettings()
{
    if (!Project)
        return;
    TMRProjectSettings_ *settings = Project->Settings();
    // Read before any setting changes, because ApplyWorkingDirectory needs to know which folder
    // was in force earlier.
    const QString previousWorkingDirectory = Project->CurrentWorkingDirectory();
    // The updating flag has to come off on every way out, which is why the catch below lowers it
    // before throwing on.
    settings->SetUpdating(true);
    try {
        settings->LoadFromRegistry(HKEY_CURRENT_USER, DefaultProjectKey);
        const ComPtr<IPropCon> props = KernelIntf ? KernelIntf->propertyContainer() : nullptr;
        if (props)
            settings->LoadFromPropCon(props.get());
        // Values under 1000 count as no choice, so -1 or 0 becomes 1001 when the program's
        // language is "cs" and 1002 otherwise. This comes before the saving below, so the
        // container and the kernel receive the filled-in value.
        if (settings->DefaultCS() < 1000)
            settings->SetDefaultCS(CurrentLanguageCode() == QLatin1String("cs") ? 1001 : 1002);
        if (props)
            settings->SaveToPropCon(props.get());
        if (KernelIntf)
            OleCheck(KernelIntf->setDefaultCS(settings->DefaultCS()));
    } catch (...) {
        settings->SetUpdating(false);
        throw;
    }
    settings->SetUpdating(false);
    // 4. Working folder: the one the settings name when it exists, else the fallback; the settings keep what the
    // file says unless it said nothing.
    const QString work = Project->ApplyWorkingDirectory(Project->FileName, previousWorkingDirectory);
    // Only an empty setting is filled with the folder actually used. A folder that is named but
    // not found on this machine stays in the settings, so saving the project here does not lose
    // it.
    if (settings->GetWorkingDirectory().isEmpty()) {
        settings->SetUpdating(true);
        settings->SetWorkingDirectory(work);
        settings->SetUpdating(false);
    }
    QString previous;
    SetProjectFolderSubstPath(Project->FileName, previous);
    Project->CheckDefaultCSIDs();
}

// Builds the list of coordinate system ids for the kernel's setLoadArg from the highest id in each
// of two ranges, starting at 1001 and 2001. Both open methods call it just before they create the
// project. Without a store the argument is left empty, not as it was for the last project.
void TMirel32_::BuildKernelLoadArg()
{
    KernelLoadArg = OleVariant();
    const ComPtr<IMRCSManager> manager = KernelIntf ? KernelIntf->csManager() : nullptr;
    const ComPtr<IMRUserCSStore> store = manager ? manager->userCSStore() : nullptr;
    if (!store)
        return;
    // The starting values lie one below each range, so a range that the store leaves unchanged
    // adds nothing. With a = 1003 and b = 2001 the ids are 1001, 1002, 1003 and 2001, in an array
    // with the bounds 0 to 3.
    qint32 a = 1000, b = 2000;
    store->highestIds(a, b);
    QList<quint32> ids;
    for (qint32 id = 1001; id <= a; ++id)
        ids.append(quint32(id));
    for (qint32 id = 2001; id <= b; ++id)
        ids.append(quint32(id));
    OleVariant array = OleVariant::CreateArray(0, qint32(ids.size()) - 1, VT_UI4);
    for (int i = 0; i < ids.size(); ++i)
        array.PutElement(i, OleVariant(ids.at(i)));
    KernelLoadArg = array;
}

void TMirel32_::UpdateMainCaption(const QString &ProjectCaption)
{
    TMainF *mainForm = MainForm();
    qint32 major = 0, minor = 0, release = 0, build = 0;
    GetFileVersionParts(QString(), major, minor, release, build);
    if (!mainForm)
        return;
    const QString caption = LanguageManager() ? GetLangText(QStringLiteral("caMainWindowKV")) + QLatin1Char(' ')
                                                    + QString::number(major) + QLatin1Char('.')
                                                    + QString::number(minor) + QStringLiteral(" - ") + ProjectCaption
                                              : mainForm->windowTitle();
    // The application's title (message boxes) is kept apart from Qt's display name, which the window system would
    // add to the title of every dialog.
    SetApplicationTitle(caption);
    mainForm->setWindowTitle(caption);
}

// The splash goes: hidden at once, deleted from the loop.
void TMirel32_::DropSplash()
{
    if (Splash) {
        Splash->hide();
        Splash->deleteLater();
    }
    // Cleared at once although the object lives on until the event loop deletes it, so the other
    // methods stop writing texts to a splash that is on its way out.
    Splash = nullptr;
}

void TMirel32_::ShowOpeningSplash()
{
    auto *splash = new TSplashF;
    if (TMainF *mainForm = MainForm()) {
        const QRect r = mainForm->geometry();
        // The background is placed over the main window's present area; note that ShowBackground
        // is given the height before the width.
        splash->ShowBackground(mainForm, r.left(), r.top(), r.height(), r.width());
    }
    splash->show();
    Splash = splash;
}

void TMirel32_::SetSplashProjectText(const QString &Text)
{
    if (Splash) {
        Splash->SetStatus1(Text);
        // The open keeps the thread busy without going back to the event loop, so an ordinary
        // update request would be drawn too late; repaint draws the text immediately.
        Splash->repaint();
    }
}

void TMirel32_::LogActionsWithoutCategory()
{
    if (!ActionList)
        return;
    for (int i = 0; i < ActionList->GetCount(); ++i) {
        TAction_ *a = ActionList->GetAction(i);
        // An action without a command is passed over; only one that runs a command is expected to
        // have a category.
        if (a->Category.isEmpty() && !a->Command.isEmpty())
            Log(48, 0, QStringLiteral("Empty Category - Action: ") + a->Name + QStringLiteral(" (") + a->Caption
                           + QLatin1Char(')'));
    }
}

void TMirel32_::LogUnusedActions()
{
    if (!ActionList)
        return;
    for (int i = 0; i < ActionList->GetCount(); ++i) {
        TAction_ *a = ActionList->GetAction(i);
        // Reports an action that has a command but nothing linked to it. Only
        // NewProjectFromTemplate runs this check.
        if (a->LinkedCount() == 0 && !a->Command.isEmpty())
            Log(48, 0, QStringLiteral("Unused Action: ") + a->Name + QStringLiteral(" (") + a->Caption
                           + QLatin1Char(')'));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Autosave, saving, memory and hooks

void TMirel32_::AutoSave()
{
    // Cleared before anything else, so the request counts as handled even when the options turn
    // every kind of autosave off.
    AutoSavePending = false;
    if (!Options)
        return;
    TSystemOptions_Edit_ *edit = Options->Edit();
    // A project without a file on disk is left out, since saving it would need a file dialog in
    // the middle of the user's work.
    const bool saveProject = edit->AutoSaveProject() && Project && FileExists(Project->FileName);
    if (!edit->AutoSaveData() && !saveProject)
        return;
    // The timer rests while the saving runs and is started anew at the end, so the next interval
    // counts from the end of this save and a slow one is not followed at once by another.
    if (AutoSaveTimer)
        AutoSaveTimer->stop();
    if (edit->AutoSaveData() && DataTree)
        Guarded([this] { DataTree->AutoSave(); });
    if (saveProject)
        Guarded([this] { Project->Save(); });
    if (AutoSaveTimer)
        AutoSaveTimer->start();
}

// False covers no project, a failed save and a cancelled file dialog alike; CloseCurrentProject
// relies on that to keep the project open when its changes were not written.
bool TMirel32_::SaveCurrentProject()
{
    if (!Project)
        return false;
    if (FileExists(Project->FileName))
        return Project->Save();
    return SaveCurrentProjectAs();
}

bool TMirel32_::SaveCurrentProjectAs()
{
    if (!Project)
        return false;
    // The dialog starts from the present file, or with no name at all when the project has none on
    // disk, as after creation from a template.
    QString name = FileExists(Project->FileName) ? Project->FileName : QString();
    if (!ChooseProjectFile(true, name))
        return false;
    if (!Project->SaveAs(name))
        return false;
    // The file saved heads the recent projects at once (the list is stored with the options as it changes), not
    // only when the project closes: a run that ends without its close keeps it.
    AddRecentProject(Project->FileName);
    return true;
}

// FileName suggests a name on the way in and is replaced only when the method returns true; after
// a cancel the caller still has its own value. Saving asks before overwriting a file, while
// opening accepts only a file that exists.
bool TMirel32_::ChooseProjectFile(bool ForSave, QString &FileName)
{
    TFileDialogCall call;
    call.Kind = ForSave ? TFileDialogCall::Save : TFileDialogCall::Open;
    call.Filter = QStringLiteral("XML|*.XML");
    call.DefaultExt = QStringLiteral("xml");
    call.FileName = FileName;
    call.OverwritePrompt = ForSave;
    call.FileMustExist = !ForSave;
    if (InClientCall()) {
        // No file dialog waits for a user during a client's call: nothing is chosen.
        Log(48, 0, QStringLiteral("ChooseProjectFile: no file dialog during a client's call"));
        // The callers take this as a cancel, so a project that has no file yet cannot be saved in
        // the course of a client's call.
        return false;
    }
    if (!ExecuteFileDialog(call) || call.FileName.isEmpty())
        return false;
    FileName = call.FileName;
    return true;
}

void TMirel32_::ClearCacheMemoryQuietly()
{
    try {
        if (KernelIntf)
            if (const ComPtr<IMRCache> cache = KernelIntf->cache())
                cache->clearMemory();
    } catch (...) {
        // Clearing the cache quietly is the point: every exception is ignored.
    }
}

void TMirel32_::LoadUserCoordinateSystems(const QDomDocument &Document)
{
    const ComPtr<IMRCSManager> manager = KernelIntf ? KernelIntf->csManager() : nullptr;
    if (const ComPtr<IMRUserCSStore> store = manager ? manager->userCSStore() : nullptr)
        store->loadFromDocument(Document);
}

bool TMirel32_::LoadUserToolbar(const QDomDocument &Document)
{
    try {
        qint32 found = 0;
        LoadUserToolBarFromXML(Document, UserToolbarNames, found);
        // Remembers where the toolbar came from. This decides later whether SaveUserToolbar writes
        // it to the project, and whether CloseCurrentProject stores it in the registry.
        UserToolbarInProject = found != 0;
        return true;
    } catch (...) {
        return false;
    }
}

bool TMirel32_::SaveUserToolbar(QDomDocument &Document)
{
    try {
        // The toolbar goes back to the place it was loaded from, project or registry, following
        // the flag set by LoadUserToolbar.
        SaveUserToolBar(&Document, UserToolbarNames, UserToolbarInProject ? utsProject : utsRegistry);
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Handlers

void TMirel32_::RecentProjectMenuClick(QAction *Item)
{
    try {
        // The tag -2 marks the recent project entries; clicks on other items are ignored. Linked
        // files use -1 and named view ports -4 in the handlers below.
        if (!Item || ControlTag(Item) != -2 || !Options)
            return;
        bool ok = false;
        // The entry's position follows the first character of the object name, so "x3" gives 3. A
        // name without a number after it leaves ok false and the click is dropped.
        const int index = Item->objectName().mid(1).toInt(&ok);
        TClosedData_ *closed = Options->Common()->ClosedData();
        // The list may have changed since the menu was filled, so the index is checked against its
        // present length.
        if (!ok || !closed || index < 0 || index >= closed->Count())
            return;
        const QString file = closed->Strings(index);
        if (FileExists(file)) {
            // The open is queued and not run here, because it would close the project and rebuild
            // its objects while the menu's click is still being handled.
            PostOpenProject(file, false);
            return;
        }
        Beep();
        MessageBox(GetMainForm(), FormatS(GetLangText(QStringLiteral("msNoFileOpen"),
                                                      QStringLiteral("The file %s does not exist.")),
                                          {file}),
                   QString(), MB_OK | MB_ICONERROR);
    } catch (...) {
        // A recent-project click ignores any exception: the menu stays as it is.
    }
}

void TMirel32_::LinkedFileMenuClick(QAction *Item)
{
    try {
        // Linked files belong to the project, so besides the tag -1 both the project and its list
        // must still be there.
        if (!Item || ControlTag(Item) != -1 || !Project || !Project->LinkedFiles())
            return;
        bool ok = false;
        const int index = Item->objectName().mid(1).toInt(&ok);
        if (!ok || index < 0 || index >= Project->LinkedFiles()->Count())
            return;
        TMRFileItem_ *file = Project->LinkedFiles()->GetItem(index);
        PushCursor(crHourGlass);
        const bool opened = file->Open(GetMainForm());
        PopCursor();
        if (!opened) {
            Beep();
            MessageBox(GetMainForm(), FormatS(GetLangText(QStringLiteral("msNoFileOpen"),
                                                          QStringLiteral("The file %s does not exist.")),
                                              {file->FileName}),
                       QString(), MB_OK | MB_ICONERROR);
        }
    } catch (...) {
        DebugLogException(QStringLiteral("TMirel32_.LinkedFileMenuClick"));
    }
}

void TMirel32_::ViewPortMenuClick(QAction *Item)
{
    try {
        if (!Item || ControlTag(Item) != -4 || !Project || !Project->NamedViewPorts())
            return;
        bool ok = false;
        const int index = Item->objectName().mid(1).toInt(&ok);
        TNamedViewPorts_ *ports = Project->NamedViewPorts();
        TMapWindow_ *window = ActiveMapWindow();
        // A view port can only be shown in a map window, so without an active one the click has no
        // effect.
        if (!ok || index < 0 || index >= ports->Count() || !window)
            return;
        window->SetViewPort(ports->GetItem(index), 1);
        window->Refresh();
    } catch (...) {
        DebugLogException(QStringLiteral("TMirel32_.ViewPortMenuClick"));
    }
}

// Passes the tree's choice on to the kernel. A null item, or one without an entry, sends an empty
// value, meaning that no database is being edited. The project counts as modified in either case.
void TMirel32_::EditedDatabaseChanged(TDataItem_ *Item)
{
    if (KernelIntf)
        KernelIntf->setEditedDatabase(Item && Item->Entry ? OleVariant(Item->Entry) : OleVariant());
    RefreshKernelObjects(QStringLiteral("dataTree.editedDatabase"));
    MarkProjectModified();
}

void TMirel32_::CategoriesMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                    bool DoubleClick)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    auto *tree = qobject_cast<TUniTreeView *>(Sender);
    // The button is not looked at, so a double click with any of them counts; single clicks are
    // left to the tree itself.
    if (!DoubleClick || !tree)
        return;
    // The subcategory lines are the second level; their nodes hold the subcategory.
    TNodePoint *node = tree->GetFocusedNode();
    if (node && node->Level == 1 && node->Data)
        StartNewObject(static_cast<TSubcategory_ *>(node->Data));
}

// ---------------------------------------------------------------------------------------------------------------
// The property container in the project file

bool TMirel32_::LoadPropertyContainerFromXML(const QList<QDomElement> &Elements)
{
    // False only says that there is no container able to read XML. A failure while reading an
    // element is thrown by OleCheck instead, and the elements before it have then been loaded
    // already.
    const ComPtr<IPropCon> props = KernelIntf ? KernelIntf->propertyContainer() : nullptr;
    const ComPtr<IXMLMirel> xml = props ? props.query<IXMLMirel>() : nullptr;
    if (!xml)
        return false;
    // Needs no test of KernelIntf: the xml interface above was reached through it.
    const ComPtr<ISubstPathManager> paths = KernelIntf->substPathManager();
    for (const QDomElement &e : Elements) {
        QDomDocument doc = e.ownerDocument();
        OleCheck(xml->loadFromXML(doc, e, paths.get()));
    }
    return true;
}

bool TMirel32_::SavePropertyContainer(QDomDocument &Document, QDomElement &Root)
{
    const ComPtr<IPropCon> props = KernelIntf ? KernelIntf->propertyContainer() : nullptr;
    const ComPtr<IXMLMirel> xml = props ? props.query<IXMLMirel>() : nullptr;
    if (!xml)
        return false;
    QDomElement node;
    OleCheck(xml->saveToXML(Document, node, 0, KernelIntf->substPathManager().get()));
    // A container that produced no node adds nothing to the document, and the method returns false
    // as it does without a container.
    if (node.isNull())
        return false;
    Root.appendChild(node);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The project's attribute-table windows

// ---------------------------------------------------------------------------------------------------------------
// The project's data tree

bool TMirel32_::ReadDataTree(const TXmlNode &Element)
{
    if (!DataTree)
        return false;
    DataTree->LoadFromXML(Element);
    return true;
}

void TMirel32_::ScanDataAhead(const TXmlNode &Element, bool WorkingDirectoryRead)
{
    if (DataTree)
        DataTree->ScanSourcesAhead(Element, WorkingDirectoryRead);
}

// Reads the file's text before the project object exists and starts scanning its data sources, so
// the scans run while the transfers and the project are being made. The result goes to the project
// through TakeFileAhead.
TProjectFileAhead TMirel32_::ReadProjectAhead(const QString &FileName)
{
    TProjectFileAhead ahead = TMRProject_::ReadFileAhead(FileName);
    TXmlDocument dataTree;
    // If the file could not be read, there is no tree, or the data tree part cannot be made out,
    // what was read is returned without a scan, and Scanning is not set.
    if (ahead.FileName.isEmpty() || !DataTree || !TMRProject_::ReadDataTreeAhead(ahead.Text, dataTree))
        return ahead;
    // The stored paths expand as they will once the project folder is the file's (the open sets it later); the
    // settings' working directory is not known before the settings are read, and the project's load asks for the
    // sources under it then. A scan the load finds no entry for is let go.
    const ComPtr<ISubstPathManager> current = KernelIntf ? KernelIntf->substPathManager() : nullptr;
    // A copy of the substitution table is used, since the live one still points at the previous
    // project's folder until SetProjectFolderSubstPath runs.
    const ComPtr<TSubstPathManager> paths(new TSubstPathManager);
    for (qint32 i = 0; current && i < current->count(); ++i)
        paths->registerPath(current->name(i), current->folder(i));
    // Registered after the copying so that it replaces the copied entry: with "C:/old/" in the
    // live table and the file "D:/new/a.xml", the scan expands the name to "D:/new/".
    paths->registerPath(ProjectFolderName, AbsoluteFolderOf(FileName));
    DataTree->ScanSourcesAhead(dataTree.DocumentElement(), false, paths.get());
    ahead.Scanning = true;
    return ahead;
}

// The return value tells only whether there is a tree to write; whether the writing worked is told
// by Failed. Failed is not touched when the method returns false, so the caller has to set it
// beforehand.
bool TMirel32_::WriteDataTree(QDomDocument &Document, QDomElement &Root, bool &Failed)
{
    if (!DataTree)
        return false;
    Failed = !DataTree->SaveToXML(Document, Root);
    return true;
}

// True means the window collection exists, even when the file held no table windows; in that case
// the collection is not called at all.
bool TMirel32_::ReadDBWindows(const QList<QDomElement> &Elements)
{
    if (!DBWindows)
        return false;
    if (!Elements.isEmpty())
        DBWindows->LoadFromXML(Elements);
    return true;
}

// There is no separate sign of failure as in WriteDataTree: true says that the windows were asked
// to write themselves.
bool TMirel32_::WriteDBWindows(QDomDocument &Document, QDomElement &Root)
{
    if (!DBWindows)
        return false;
    DBWindows->SaveToXML(Document, Root);
    return true;
}

void TMirel32_::ActivateMarkedDBWindows()
{
    if (DBWindows)
        DBWindows->ActivateMarkedWindows();
}

void TMirel32_::FlushDBGrids()
{
    if (DBWindows)
        DBWindows->FlushGrids();
}
