// The application's event handling: the idle pass (the end of the start, the end of every opening, the command
// states), the window messages of outside servers, client programs, a second instance and the symbol editor, the
// shortcut and hint filter, the main form's window state, the autosave timer, and the kernel's numbered event.
#include "app/uMirel32.h"
#include "app/uGuardedStep.h"
#include "platform/uPlatformLog.h"
#include "platform/uShell.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMRKernelEventSink.h"
#include "datatree/uDataTree.h"
#include "foundation/uActions.h"
#include "foundation/uDockObjects.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uImages.h"
#include "foundation/uMessagesList.h"
#include "foundation/uPopupMenus.h"
#include "foundation/uSingleInstance.h"
#include "foundation/uToolBars.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "platform/uClientCall.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uRegistry.h"
#include "platform/uSharedMemory.h"
#include "project/fCategories.h"
#include "project/uCategories.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <optional>
#include <QMdiArea>
#include <QScopeGuard>
#include <QToolBar>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusTipEvent>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

namespace {

// A termination signal arrived while a modal call ran: the end waits for it to return.
bool gEndOnSignalDeferred = false;

// What a debugger would show for the named events.

// The application-wide filter: keys before Qt's shortcuts, status tips as the application's hint.
class TApplicationFilter : public QObject {
public:
    explicit TApplicationFilter(TMirel32_ *App)
        : QObject(App)
        , App(App)
    {
    }
    TMirel32_ *App;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        App->NoteEventForIdle(Watched, Event);
        switch (Event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            // Only the widget a key reaches first (the focus widget, else the active window): the same event
            // travels up through its parents.
            QWidget *receiver = QApplication::focusWidget();
            if (!receiver)
                receiver = QApplication::activeWindow();
            if (!Watched->isWidgetType() || Watched != receiver)
                break;
            auto *key = static_cast<QKeyEvent *>(Event);
            if (Event->type() == QEvent::ShortcutOverride) {
                // A key the application takes is not a shortcut: the key press follows.
                bool handled = false;
                FProbe = true;
                App->ApplicationShortCut(*key, handled);
                FProbe = false;
                if (handled) {
                    key->accept();
                    return true;
                }
                break;
            }
            bool handled = false;
            App->ApplicationShortCut(*key, handled);
            if (handled)
                return true;
            break;
        }
        case QEvent::StatusTip:
            if (Watched->isWidgetType() && static_cast<QWidget *>(Watched)->window() == App->GetMainForm()) {
                App->ApplicationHint(static_cast<QStatusTipEvent *>(Event)->tip());
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

public:
    static inline bool FProbe = false;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Installation (the constructor's steps) and removal

void TMirel32_::InstallShortCutHandler()
{
    if (!FEventFilter && qApp) {
        FEventFilter = new TApplicationFilter(this);
        qApp->installEventFilter(FEventFilter);
    }
}

void TMirel32_::RegisterApplicationMessages()
{
    Messages.SetFocus = RegisterWindowMessage(QStringLiteral("Mirel2001_SetFocus"));
    Messages.OpenProject = RegisterWindowMessage(QStringLiteral("Mirel2001_OpenProject"));
    Messages.NewProject = RegisterWindowMessage(QStringLiteral("Mirel2001_NewProject"));
    Messages.ShowZoomWindow = RegisterWindowMessage(QStringLiteral("Mirel2001_ShowZoomWindow"));
    Messages.CancelActiveCommand = RegisterWindowMessage(QStringLiteral("Mirel2001_CancelActiveCommand"));
    Messages.InvalidateStatusBar = RegisterWindowMessage(QStringLiteral("Mirel2001_InvalidateStatusBar"));
    Messages.ChangeEditTextEvent = RegisterWindowMessage(QStringLiteral("Mirel2001_ChangeEditTextEvent"));
    Messages.View3D = RegisterWindowMessage(QStringLiteral("Mirel3DViewMessage"));
    Messages.StealthMouseXYZ = RegisterWindowMessage(QStringLiteral("StealthMouseMessageXYZ"));
    Messages.StealthMouseBTN = RegisterWindowMessage(QStringLiteral("StealthMouseMessageBTN"));
    Messages.NormalMouseXYZ = RegisterWindowMessage(QStringLiteral("NormalMouseMessageXYZ"));
    Messages.ExternalClose = RegisterWindowMessage(QStringLiteral("Mirel_ExternalClose"));
    Messages.UpdateLegendBitmap = RegisterWindowMessage(QStringLiteral("Mirel_UpdateLegendBitmap"));
    Messages.GlyphorShareSave = RegisterWindowMessage(GlyphorShareMessageSaveName);
    Messages.GlyphorShareOpen = RegisterWindowMessage(GlyphorShareMessageOpenName);
    Messages.DataTreeAction = RegisterWindowMessage(QStringLiteral("Mirel_DataTreeAction"));
    Messages.Halt = RegisterWindowMessage(QStringLiteral("Mirel_HALT"));
    Messages.UpdateComInt = RegisterWindowMessage(QStringLiteral("Mirel32_UpdateComInt"));
}

void TMirel32_::CreateLangSink()
{
    try {
        if (const ComPtr<IMRLanguageManager> lm = LanguageManager())
            LangSink = ComPtr<TMRLangManagerEventSink_>(new TMRLangManagerEventSink_(this, lm));
    } catch (...) {
        // Without the language event sink the program runs on; its creation ignores an exception on purpose.
    }
}

void TMirel32_::CreateKernelSink()
{
    KernelSink = ComPtr<TMRKernelEventSink_>(new TMRKernelEventSink_(this, KernelIntf));
}

void TMirel32_::InstallApplicationHandlers()
{
    if (FMessageHook < 0)
        FMessageHook = AddMessageHook([this](TMessage &Msg) {
            bool handled = false;
            ApplicationMessage(Msg, handled);
            return handled;
        });
    if (TMainF *mainForm = MainForm()) {
        SetWindowHandler(WidgetHandle(mainForm), [this](TMessage &Msg) { return HandleMainFormMessage(Msg); });
        mainForm->OnDropFiles = [this](const QStringList &Paths) { DropFiles(Paths); };
        // The commands' states depend on the active window (an attribute window's "Show selection in map", the
        // map commands): another window made active makes them stale, whatever kind it is.
        if (mainForm->MDIClient && !FSubWindowConnection)
            FSubWindowConnection = QObject::connect(mainForm->MDIClient, &QMdiArea::subWindowActivated, this,
                                                    [this](QMdiSubWindow *) { ActionsUpdated = false; });
    }
    if (!FIdleConnection)
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
            FIdleConnection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (FWorkSinceIdle || FIdleRequested)
                    RunIdlePass();
                if ((!ActionsUpdated || FIdleOwed) && ActionsIdleTimer && !ActionsIdleTimer->isActive())
                    ActionsIdleTimer->start();
            });
}

void TMirel32_::RemoveApplicationHandlers()
{
    if (FIdleConnection)
        QObject::disconnect(FIdleConnection);
    FIdleConnection = {};
    if (FSubWindowConnection)
        QObject::disconnect(FSubWindowConnection);
    FSubWindowConnection = {};
    if (FMessageHook >= 0)
        RemoveMessageHook(FMessageHook);
    FMessageHook = -1;
    if (FEventFilter) {
        if (qApp)
            qApp->removeEventFilter(FEventFilter);
        delete FEventFilter;
        FEventFilter = nullptr;
    }
    if (TMainF *mainForm = MainForm()) {
        SetWindowHandler(WidgetHandle(mainForm), nullptr);
        mainForm->OnDropFiles = nullptr;
        mainForm->OnWindowStateChange = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Idle

void TMirel32_::RequestIdle()
{
    FIdleRequested = true;
    QTimer::singleShot(0, this, [this] {
        if (FIdleRequested)
            RunIdlePass();
    });
}

void TMirel32_::NoteEventForIdle(const QObject *Receiver, const QEvent *Event)
{
    // What a pass sends while it runs is its own doing.
    if (FInIdle)
        return;
    switch (Event->type()) {
    // What drawing and laying out widgets bring along (the status bar an idle pass writes repaints itself).
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::Paint:
    case QEvent::LayoutRequest:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::DeferredDelete:
        return;
    case QEvent::Timer:
        // The timer of the action states runs a pass itself when one is owed.
        if (Receiver && Receiver->objectName() == QLatin1String("ActionsIdleTimer"))
            return;
        break;
    default:
        break;
    }
    FWorkSinceIdle = true;
}

void TMirel32_::RunIdlePass()
{
    if (FInIdle || !Constructed || MapWindowsDrawing > 0)
        return;
    FInIdle = true;
    FIdleRequested = false;
    FWorkSinceIdle = false;
    FIdleOwed = false;
    ++IdlePassCount;
    bool done = true;
    try {
        ApplicationIdle(done);
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("ApplicationIdle - error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        Log(16, 0, QStringLiteral("ApplicationIdle - error"));
    }
    FInIdle = false;
    // A pass that could not finish (stale command states) is owed: the next event that brings work or the next
    // tick of the action states' timer runs it. Asking for it at once would keep the program busy while idle.
    FIdleOwed = !done;
}

void TMirel32_::ApplicationIdle(bool &Done)
{
    Done = true;
    // 1.
    if (FirstIdlePending) {
        FirstIdlePending = false;
        RestoreMainWindowPlacement();
        DebugOutput("EN_ONSTARTAPPLICATION");
        if (KernelIntf)
            OleCheck(KernelIntf->fireEvent(QStringLiteral("onStartApplication")));
        // The editing server's commands (drawing, saving, the data manager, the categories editor) are there from
        // the start, so that the menus offer editing before anything was drawn.
        if (KernelIntf && DataTree)
            Guarded([this] { DataTree->EditExecutor(); });
        UpdateCheckPending = true;
        if (TMainF *mainForm = MainForm()) {
            if (DockManager) {
                DockManager->RefreshPanels();
                DockManager->KeepFloatingAbove();
            }
            if (ToolBars)
                for (int i = 0; i < ToolBars->Count(); ++i)
                    if (QToolBar *bar = ToolBars->GetItem(i)->Toolbar)
                        KeepAboveMainWindow(bar, mainForm);
            const std::pair<QDockWidget *, const char *> captions[] = {
                {mainForm->tbMessageList, "caMsgListCaption"}, {mainForm->tbCategories, "categoriesTB"},
                {mainForm->tbDataTree, "catData"},             {mainForm->tbSnap, "caSnapTB"},
                {mainForm->tbLinParams, "caLinParamsTB"}};
            if (LanguageManager())
                for (const auto &[panel, key] : captions) {
                    const QString caption = GetLangText(QString::fromLatin1(key));
                    panel->setWindowTitle(caption);
                    if (DockManager)
                        DockManager->SetPanelCaption(panel, caption);
                }
        }
        if (TImageList_ *images = ImageList(); images && Options) {
            const qint32 size = Options->Common()->IconSize();
            if (images->ToolbarImages.Width() != size)
                images->SetToolbarImageSize(size, size);
        }
    }
    // 2. / 3.
    if (ProjectOpenPending) {
        CompleteOpenProject();
        Done = true;
    } else {
        if (SendOnIdleEvent && KernelIntf) {
            const OleVariant zero(0);
            OleVariant answer;
            OleCheck(KernelIntf->queryEventByNumber(MRKERNEL_EVENT_IDLE, zero, zero, zero, answer));
            OleCheck(KernelIntf->fireEventByNumber(MRKERNEL_EVENT_IDLE, ComPtr<IUnknown>(AutomationIntf), zero, zero,
                                                   zero));
        }
        if (!Closing && !Loading && Project && Actions()) {
            CheckMemoryUse();
            if (!ActionsUpdated) {
                UpdateActions();
                ActionsUpdated = true;
            }
        }
        Done = ActionsUpdated;
    }
    // 4.
    if (UpdateCheckPending) {
        UpdateCheckPending = false;
        FindNewVersion(0);
    }
    // 5.
    IdleText.clear();
}

// The pass that completes an opening (also run by itself after an open in tests and benches).
void TMirel32_::CompleteOpenProject()
{
    if (!ProjectOpenPending)
        return;
    // A client's open is a client's call to its end: what the data, the windows and the handlers of the open's
    // events would ask while it completes takes the default answer, as in its first part.
    const bool forClient = std::exchange(FCompletingForClient, false);
    std::optional<TClientCallScope> clientCall;
    if (forClient)
        clientCall.emplace();
    const bool wasForClient = std::exchange(FOpeningForClient, FOpeningForClient || forClient);
    const auto restore = qScopeGuard([this, wasForClient] { FOpeningForClient = wasForClient; });
    // 1.
    ActionsUpdated = true;
    // 2.
    if (LanguageManager() && StatusBar) {
        // The path as it is: on this system a path in other letters names another file.
        const QString name = Project ? Project->FileName : QString();
        StatusBar->ShowStatusText(GetLangText(QStringLiteral("msOpeningProject")).replace(QStringLiteral("%s"), name));
        Guarded([this] { StatusBar->Repaint(); });
    }
    // 3.
    if (Project)
        Project->SetLoading(true);
    // 4.
    DebugOutput("EN_ONBEFORESTARTOPENPROJECT");
    if (KernelIntf)
        KernelIntf->fireEvent(QStringLiteral("onBeforeStartOpenProject"));
    DebugOutput("EN_ONSTARTOPENPROJECT");
    if (KernelIntf)
        KernelIntf->fireEvent(QStringLiteral("onStartOpenProject"));
    {
        // What the data and the windows store in the registry while they are read (the systems the format
        // readers take, each source's and then the project's again) reaches its file once, before the clients
        // hear that the project is open; the readers take the values from memory.
        const TRegistryWriteBatch registryBatch;
        // 5.
        if (KernelIntf && Project && Project->Settings())
            if (const ComPtr<IMRCSManager> cs = KernelIntf->csManager())
                cs->setProjectCS(Project->Settings()->DefaultCS());
        // 6.
        if (LoadStage2Pending) {
            LoadStage2Pending = false;
            if (Project)
                Guarded([this] { Project->LoadDataAndWindows(); });
        }
        Guarded([this] { FitWindowsIntoClientArea(); });
    }
    // 7., 8.
    ProjectOpenPending = false;
    Guarded([this] { PublishKernelObject(); });
    Guarded([this] { RefreshKernelObjects(QStringLiteral("mirelGPS")); });
    // 9.
    if (Project && MapWindows && Options && !QFileInfo(Project->FileName).isFile()
        && (Project->TemplateName.isEmpty() || Project->TemplateName == QStringLiteral("_standard"))
        && Options->Common()->AutoCreatemapWindow())
        MapWindows->Add(0);
    // 10.
    DebugOutput("EN_ONOPENPROJECT");
    if (KernelIntf)
        KernelIntf->fireEvent(QStringLiteral("onOpenProject"));
    // 11.
    CursorStack = {crDefault};
    // 12.
    Guarded([this] { ApplyListWindowImages(); });
    // 13.
    if (StatusBar) {
        StatusBar->ClearStatusText();
        ApplicationHint(QStringLiteral(" "));
        StatusBar->ClearStatusText();
    }
    // 14.
    Guarded([this] { RefreshOwnerDrawImages(); });
    Guarded([this] { RefreshOwnerChangeImages(); });
    // 15.
    ActionsUpdated = true;
    if (AutoSaveTimer && Options) {
        AutoSaveTimer->setInterval(Options->Edit()->AutoSaveInterval());
        AutoSaveTimer->start();
    }
    // 16.
    if (MapWindows)
        MapWindows->UpdateInvalidPreviews();
    Loading = false;
    ActionsUpdated = false;
    UpdateActions();
    // The default colours and symbols follow the definitions of the tables being edited.
    if (Project)
        Guarded([this] { Project->UpdateColorsSymbolsByEditTables(); });
    // 17.
    if (Project)
        Project->SetLoading(false);
    // 18.
    SetScreenCursor(crDefault);
    Busy = 0;
    // 19.
    Guarded([this] { CheckMemoryUse(); });
    // 20.
    // The command switches the panel: it runs only while the data tree is not showing, so that it shows it.
    if (NoSavedDockLayout && MainForm() &&
        !(DockManager ? DockManager->IsPanelShowing(MainForm()->tbDataTree) : MainForm()->tbDataTree->isVisible()))
        Guarded([this] { RunCommand(QStringLiteral("showDataTree")); });
    // 21.
    PostBroadcastMessage(RegisterWindowMessage(QStringLiteral("MRUC_ENDOPENPROJECT")), 0, 0);
    // 22.
    DropSplash();
    // 23.
    if (ToolBars)
        Guarded([this] { ToolBars->ApplyLayout(); });
    // 24.
    DebugOutput("EN_ONENDOPENPROJECT");
    if (KernelIntf)
        KernelIntf->fireEvent(QStringLiteral("onEndOpenProject"));
}

// ---------------------------------------------------------------------------------------------------------------
// Services of the idle pass

void TMirel32_::CheckMemoryUse()
{
    double use = 0;
    try {
        if (const ComPtr<IMRCache> cache = KernelIntf ? KernelIntf->cache() : nullptr) {
            qint64 first = 0, second = 0;
            if (SUCCEEDED(cache->memoryUse(first, second)) && second != 0 && first != 0)
                use = 100.0 * double(second) / double(first);
        }
    } catch (...) {
        use = 0;
    }
    if (use > LastMemoryPercent && Options && Options->Edit()->WarnOnFullMemory()
        && use >= Options->Edit()->WarnOnFullMemoryValue())
        ShowMsg(48, 1, GetLangText(QStringLiteral("msWarOnFullMemory"), QStringLiteral("Memory is almost full.")),
                GetLangText(QStringLiteral("txWarning"), QStringLiteral("Warning")), QString());
    LastMemoryPercent = use;
    if (StatusBar)
        StatusBar->SetMemoryLoad(1, use, 75);
}

void TMirel32_::PublishKernelObject()
{
    const ComPtr<IMRObjects> objects = KernelIntf ? KernelIntf->objects() : nullptr;
    if (!objects)
        return;
    for (qint32 i = 0; i < objects->count(); ++i) {
        QString name;
        if (FAILED(objects->getName(i, name)) || name.compare(QLatin1String("kernel"), Qt::CaseInsensitive) != 0)
            continue;
        OleCheck(objects->setValue(i, OleVariant(GetObjectByName(QStringLiteral("kernel")))));
        return;
    }
}

void TMirel32_::RefreshOwnerChangeImages()
{
    TActions_ *actions = Actions();
    if (!actions || !KernelIntf)
        return;
    for (int i = 0; i < actions->GetCount(); ++i)
        if (TAction_ *action = actions->GetAction(i); action && action->OwnerChangeImage
                                                      && !action->OwnerChangeImage->ID.isEmpty())
            KernelIntf->changeImage(action->OwnerChangeImage->ID);
}

void TMirel32_::FilterPopupMenu(QMenu *Menu, const OleVariant &Context)
{
    if (!Menu || Context.VType() != VT_I4)
        return;
    const qint32 context = Context.AsInteger();
    qint32 active = -1;
    if (KernelIntf)
        KernelIntf->activeCommand(active);
    const bool shortMenu = Options && Options->Edit()->ShortContextMenu() && active >= 0;
    for (QAction *item : Menu->actions()) {
        if (item->isSeparator())
            continue;
        TAction_ *action = ActionOfControl(item);
        if (!action) {
            if (item->menu())
                item->setVisible(!shortMenu);
            continue;
        }
        if (shortMenu) {
            item->setVisible(false);
            continue;
        }
        // The action's context value is its command identifier (-1: every context).
        const bool show = action->CommandID == -1 || action->CommandID >= context;
        item->setVisible(show);
        if (show) {
            if (action->ImageObject)
                action->SetImage(action->ImageObject);
            UpdateEnabled(action, ActiveCommandLevel());
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Shortcut, hint, window state, autosave

void TMirel32_::ApplicationShortCut(const QKeyEvent &KeyMessage, bool &Handled)
{
    Handled = false;
    if (!Project || !Project->Categories())
        return;
    QWidget *active = QApplication::activeWindow();
    if (active && active != GetMainForm() && (active->isModal() || QApplication::activeModalWidget()))
        return;
    const int shortCut = KeyEventToShortCut(&KeyMessage);
    if (shortCut == 0 || !IsPlainShortCut(shortCut))
        return;
    const QString text = ShortCutToText(shortCut);
    const int plus = text.indexOf(QLatin1Char('+'));
    const QString first = plus < 0 ? text : text.left(plus);
    const QString second = plus < 0 ? QString() : text.mid(plus + 1);
    if (first == second)
        return;
    TSubcategory_ *subcategory = Project->Categories()->FindSubcategoryByShortCut(quint16(shortCut));
    if (!subcategory)
        return;
    Handled = true;
    if (!TApplicationFilter::FProbe)
        StartNewObject(subcategory);
}

void TMirel32_::ApplicationHint(const QString &Hint)
{
    if (!StatusBar)
        return;
    if (!Hint.isEmpty())
        StatusBar->ShowHintText(Hint);
    else
        StatusBar->ClearStatusText();
}

void TMirel32_::MainFormCanResize()
{
    TMainF *mainForm = MainForm();
    if (!mainForm)
        return;
    const Qt::WindowStates states = mainForm->windowState();
    const qint32 state = (states & Qt::WindowMinimized) ? 1 : (states & Qt::WindowMaximized) ? 2 : 0;
    if (state == LastWindowState)
        return;
    LastWindowState = state;
    if (!KernelIntf)
        return;
    qint32 value = 1;
    if (GPS)
        Guarded([&] { GPS->mainWindowStateChange(state == 2 ? 1 : state == 1 ? 2 : 0, value); });
    if (state == 2)
        OleCheck(KernelIntf->onMaximize(value));
    else if (state == 1)
        OleCheck(KernelIntf->onMinimize(value));
    else
        OleCheck(KernelIntf->onRestore(value));
}

void TMirel32_::AutoSaveTimerTick()
{
    WriteLog(64, 0, QStringLiteral("Need AutoSave"), QStringLiteral("TDataTree_"), 0, 0);
    qint32 active = -1;
    if (KernelIntf)
        OleCheck(KernelIntf->activeCommand(active));
    if (active < 0)
        AutoSave();
    else
        AutoSavePending = true;
}

// ---------------------------------------------------------------------------------------------------------------
// Window-menu commands and ending the program

void TMirel32_::ResetCurrentCommand()
{
    if (!KernelIntf)
        return;
    qint32 active = -1;
    OleCheck(KernelIntf->activeCommand(active));
    if (active < 0) {
        ShowMsg(64, 0, GetLangText(QStringLiteral("msNoActiveCommand"), QStringLiteral("No command is running.")),
                GetLangText(QStringLiteral("txInformation"), QStringLiteral("Information")), QString());
        return;
    }
    const int answer = MessageBox(GetMainForm(),
                                  GetLangText(QStringLiteral("msResetCommandMsg"),
                                              QStringLiteral("Reset the running command?")),
                                  GetLangText(QStringLiteral("txWarning"), QStringLiteral("Warning")),
                                  MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    if (answer == IDNO)
        return;
    OleCheck(KernelIntf->cancelActiveCommand());
    EnableApplication(1);
}

void TMirel32_::RescueSave()
{
    if (DataTree)
        DataTree->RescueSave();
}

void TMirel32_::ExternalClose()
{
    if (TMainF *mainForm = MainForm())
        PostMessage(WidgetHandle(mainForm), WM_CLOSE, 0, 0);
}

void TMirel32_::Halt()
{
    Log(64, 0, QStringLiteral("Mirel_HALT"));
    if (TMainF *mainForm = MainForm())
        mainForm->hide();
    DropSplash();
    CloseMode = 65535;
    // The start's first idle pass and an open's completion, still owed to the idle pass (a halt right after the
    // start), do not run after the project has gone.
    FirstIdlePending = false;
    ProjectOpenPending = false;
    LoadStage2Pending = false;
    Guarded([this] { ClearObjects(); });
    if (Project)
        Guarded([this] {
            TMRProject_ *project = Project;
            Project = nullptr;
            project->CloseProject();
        });
    if (TMainF *mainForm = MainForm())
        mainForm->close();
    if (TerminateProc)
        TerminateProc();
    else
        QCoreApplication::quit();
}

void TMirel32_::DropFiles(const QStringList &Paths)
{
    if (DataTree && Project)
        DataTree->DropFiles(Paths);
}

// ---------------------------------------------------------------------------------------------------------------
// Window messages

bool TMirel32_::CloseApplicationWindow()
{
    if (!CanClose)
        return true; // refused
    if (!CloseCurrentProject())
        return true;
    // The project closed: the application window's close goes on to the main form.
    if (TMainF *mainForm = MainForm())
        mainForm->close();
    return false;
}

void TMirel32_::WriteRecoveredCopy()
{
    TMRProject_ *project = Project;
    if (!project || !project->Changed())
        return;
    if (!project->FileName.isEmpty() && QFileInfo(project->FileName).isFile()) {
        const QFileInfo file(project->FileName);
        const QString copy = file.dir().filePath(file.completeBaseName() + QStringLiteral(".recovered.xml"));
        Guarded([&] {
            if (project->SaveToFile(copy))
                Log(48, 0, QStringLiteral("The project's unsaved changes were written to ") + copy);
        });
    } else {
        Log(48, 0, QStringLiteral("The changes of a project never saved are dropped at the close without a question"));
    }
}

void TMirel32_::EndOnSignal()
{
    // A modal question, another nested loop or the events an operation lets through while it waits (the drawing of
    // a window an open makes) may be what delivered the signal: the code waiting is still on the stack (an open,
    // its completion, a close), and ending now would pull the project from under it. A dialog is closed as Escape
    // closes it (its cancel answer), and the end follows once the operation has returned.
    const bool operationRunning = ModalDepth() > 0 || QThread::currentThread()->loopLevel() > 1 || FInIdle || Loading
                                  || ProjectOpenPending || CloseQueryRunning;
    if (operationRunning) {
        if (!gEndOnSignalDeferred)
            Log(48, 0, QStringLiteral("Termination signal: the end waits for the running operation to return"));
        gEndOnSignalDeferred = true;
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
        QTimer::singleShot(20, this, [this] { EndOnSignal(); });
        return;
    }
    gEndOnSignalDeferred = false;
    Log(48, 0, QStringLiteral("Ending on a termination signal"));
    // Nobody may be there to answer a question: a running command is cancelled rather than asked about, the
    // edited data are saved as the rescue save saves them, the project's changes go to the recovered copy, and the
    // program halts (settings written, runtime files removed).
    Guarded([this] {
        qint32 active = -1;
        if (KernelIntf && SUCCEEDED(KernelIntf->activeCommand(active)) && active >= 0)
            KernelIntf->cancelActiveCommand();
    });
    RescueSave();
    WriteRecoveredCopy();
    Halt();
}

bool TMirel32_::CloseForSystemBroadcast()
{
    // Nobody may be there to answer the question about unsaved changes: the close runs to its end without it. The
    // modified data are saved as the rescue save saves them, and the project's changes go to a copy beside its file
    // ("<name>.recovered.xml"); the project file itself stays as the user last saved it.
    TMRProject_ *project = Project;
    if (!CanClose || !project || !project->Changed())
        return CloseApplicationWindow();
    Log(48, 0, QStringLiteral("Close broadcast with unsaved changes"));
    RescueSave();
    WriteRecoveredCopy();
    const qint32 queryWas = project->CloseQueryPar;
    project->CloseQueryPar = 1; // no question: the changes are kept above
    const bool refused = CloseApplicationWindow();
    if (Project == project)
        project->CloseQueryPar = queryWas;
    return refused;
}

bool TMirel32_::HandleMainFormMessage(TMessage &Msg)
{
    if (Msg.Msg == WM_SYSCOMMAND) {
        if (Msg.WParam == SC_RESETCURRENTCOMMAND) {
            ResetCurrentCommand();
            return true;
        }
        if (Msg.WParam == SC_RESCUESAVE) {
            RescueSave();
            return true;
        }
        if (Msg.WParam == SC_CLOSE) {
            // Not handled here: the main form's close query decides.
            if (TMainF *mainForm = MainForm())
                mainForm->close();
            return false;
        }
        return false;
    }
    if (Msg.Msg == WM_CLOSE) {
        if (TMainF *mainForm = MainForm())
            mainForm->close();
        return true;
    }
    return false;
}

void TMirel32_::HandleOpenNewMessage(const TMessage &Msg, bool IsNew)
{
    // Only requests queued inside this process: the number names the path kept here.
    if (Msg.FromOtherProcess) {
        Log(48, 0, QStringLiteral("open request from another process ignored"));
        return;
    }
    HandleOpenRequest(quint32(Msg.WParam), IsNew);
}

void TMirel32_::FireNumberedEvent(qint32 Number, const OleVariant &P1, const OleVariant &P2, const OleVariant &P3)
{
    if (KernelIntf)
        OleCheck(KernelIntf->fireEventByNumber(Number, nullptr, P1, P2, P3));
}

void TMirel32_::ApplicationMessage(TMessage &Msg, bool &Handled)
{
    Handled = false;
    const bool toApplication = Msg.Target == ApplicationHandle() || Msg.Broadcast;
    // Standard messages first.
    if (Msg.Msg == WM_SYSCOMMAND) {
        if (Msg.WParam == SC_CLOSE && toApplication)
            Handled = CloseApplicationWindow();
        else if (MainForm() && Msg.Target == WidgetHandle(MainForm()))
            Handled = HandleMainFormMessage(Msg);
        return;
    }
    if (Msg.Msg == WM_CLOSE) {
        if (toApplication)
            Handled = Msg.Broadcast && Msg.FromOtherProcess ? CloseForSystemBroadcast() : CloseApplicationWindow();
        return;
    }
    if (Msg.Msg < 0xC000)
        return;
    // Registered messages: the halt first, then in table order.
    const quint32 m = Msg.Msg;
    if (m == Messages.Halt) {
        Handled = true;
        Halt();
        return;
    }
    if (m == Messages.SetFocus) {
        Handled = true;
        Guarded([this, &Msg] {
            if (HandleSetFocusMessage(Msg, GetMainForm()))
                DebugOutput(qPrintable(SetFocusMessageName + QStringLiteral(": brought to the front")));
        });
    } else if (m == Messages.OpenProject || m == Messages.NewProject) {
        Handled = true;
        HandleOpenNewMessage(Msg, m == Messages.NewProject);
    } else if (m == Messages.ShowZoomWindow) {
        if (MapWindows) {
            Handled = true;
            MapWindows->ZoomWindow()->ShowModal();
        }
    } else if (m == Messages.CancelActiveCommand) {
        Handled = true;
        if (KernelIntf)
            if (const ComPtr<IMRCommandManager> commands = KernelIntf->commandManager())
                OleCheck(commands->cancel(Msg.WParam, Msg.LParam));
    } else if (m == Messages.InvalidateStatusBar) {
        Handled = true;
        Guarded([this] {
            if (StatusBar)
                StatusBar->Repaint();
        });
    } else if (m == Messages.ChangeEditTextEvent) {
        Handled = true;
        if (CustomToolbars)
            CustomToolbars->ChangeEditText(qint32(Msg.WParam));
    } else if (m == Messages.View3D || m == Messages.StealthMouseXYZ || m == Messages.StealthMouseBTN
               || m == Messages.NormalMouseXYZ) {
        Handled = true;
        if (!KernelIntf || !toApplication)
            return;
        if (m == Messages.View3D) {
            const OleVariant zero = OleVariant::FromUI1(0);
            FireNumberedEvent(43968, zero, zero, zero);
            return;
        }
        const qint32 number = m == Messages.StealthMouseXYZ ? 43969 : m == Messages.StealthMouseBTN ? 43970 : 43971;
        FireNumberedEvent(number, OleVariant::FromI4(qint32(Msg.WParam)), OleVariant::FromI4(qint32(Msg.LParam)),
                          OleVariant::FromUI1(0));
    } else if (m == Messages.ExternalClose) {
        if (toApplication) {
            Handled = true;
            ExternalClose();
        }
    } else if (m == Messages.UpdateLegendBitmap) {
        Handled = true;
        // Numbers in place of addresses: lParam the legend's registration, wParam its node.
        if (Msg.FromOtherProcess)
            return;
        if (TMapLegend_ *legend = FLegends.value(qint32(Msg.LParam), nullptr))
            legend->UpdateNodeBitmapRequest(qint32(Msg.WParam));
    } else if (m == Messages.GlyphorShareSave) {
        Handled = true;
        if (toApplication)
            ReloadFromGlyphorShare();
    } else if (m == Messages.DataTreeAction) {
        Handled = true;
    } else if (m == Messages.UpdateComInt) {
        Handled = true;
        if (KernelIntf)
            if (const ComPtr<IMRCommandManager> commands = KernelIntf->commandManager())
                OleCheck(commands->refreshInterfaces());
    }
}

qint32 TMirel32_::RegisterLegendForMessages(TMapLegend_ *Legend)
{
    if (!Legend)
        return 0;
    const qint32 number = ++FNextLegend;
    FLegends.insert(number, Legend);
    return number;
}

void TMirel32_::UnregisterLegendForMessages(qint32 Number) { FLegends.remove(Number); }

void TMirel32_::ReloadFromGlyphorShare()
{
    TSharedMemory mapping;
    TSharedMemory *block = SymEditorMapping.get();
    if (!block || !block->IsOpen()) {
        if (!mapping.Open(GlyphorShareMapName))
            return;
        block = &mapping;
    }
    const QByteArray bytes = block->ReadZString(0);
    if (bytes.size() >= block->Size()) {
        Log(48, 0, QStringLiteral("MRL_GlyphorShareMessageSave - ignored: the path has no end"));
        return;
    }
    const QString path = GlyphorSharePathFromBytes(bytes);
    if (path.isEmpty())
        return;
    ReloadSymbolLibrary(path);
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol library reload

void TMirel32_::ReloadSymbolLibrary(const QString &Path)
{
    if (Path.isEmpty())
        return;
    // Steps 1 to 5 run on the open symbol libraries and the transfers that use them.
    ReloadSymbolLibraryFile(Path);
}

// ---------------------------------------------------------------------------------------------------------------
// Targets filled with the libraries, transfers, edit panels and the update notification.

void TMirel32_::ShellExecuteFile(const QString &FileName, const QString &Verb, qint32 Owner)
{
    Log(64, 0, QStringLiteral("ShellExecuteFile: ") + FileName + QStringLiteral(" ") + Verb + QStringLiteral(" ")
                   + QString::number(Owner));
    // Only the shell's own opening of web and mail addresses and of existing files, with "open" or no verb.
    const QString verb = Verb.trimmed();
    if ((!verb.isEmpty() && verb.compare(QStringLiteral("open"), Qt::CaseInsensitive) != 0)
        || !ShellTargetAllowed(FileName) || !ShellOpen(FileName))
        Log(48, 0, QStringLiteral("ShellExecuteFile - refused: ") + FileName + QStringLiteral(" ") + Verb);
}

// ---------------------------------------------------------------------------------------------------------------
// The kernel's numbered event (kernel event 5)

void TMirel32_::KernelEvent(const OleVariant &A1, const OleVariant &A2, const OleVariant &A3, const OleVariant &A4)
{
    qint32 code = 0;
    if (!KernelArgs::I4(A1, code))
        return;
    const auto warn = [this, code](const QString &Detail) {
        WriteLog(48, code, QStringLiteral("KernelEvent %1 - ignored: %2").arg(code).arg(Detail), Source, 0, 0);
    };
    const QList<OleVariant> args{A1, A2, A3, A4};
    qint32 n = 0;
    switch (code) {
    case 0:
        if (!KernelArgs::I4(A2, n))
            return warn(QStringLiteral("a2 must be a 32-bit integer"));
        KernelService(n, A3, A4);
        break;
    case 1:
    case 9: {
        QString name;
        if (!KernelArgs::Text(args, 1, name))
            return warn(QStringLiteral("a2 must be a text"));
        bool edited = false;
        if (!A3.IsEmpty() && !KernelArgs::Flag(A3, edited))
            return warn(QStringLiteral("a3 must be a Boolean"));
        qint32 mode = 0;
        if (!A4.IsEmpty() && !KernelArgs::Int(args, 3, mode))
            return warn(QStringLiteral("a4 must be an integer"));
        if (!DataTree)
            return;
        TDataItem_ *item = code == 1 ? DataTree->AfterNewTable(name) : DataTree->AddAnnotationLayer(name);
        if (!item)
            return;
        if (edited)
            DataTree->SetEditedItem(item);
        ShowNewKernelData(item, mode);
        break;
    }
    case 2: {
        qint32 kind = 0;
        if (!KernelArgs::Int(args, 2, kind))
            return warn(QStringLiteral("a3 must be an integer"));
        SetVisibleEditObject(kind, true);
        if (Project)
            Project->UpdateColorsSymbolsByEditTables();
        break;
    }
    case 4: {
        QString path;
        qint32 cs = 0;
        if (!KernelArgs::Text(args, 1, path))
            return warn(QStringLiteral("a2 must be a text"));
        if (!A3.IsEmpty() && !KernelArgs::Int(args, 2, cs))
            return warn(QStringLiteral("a3 must be an integer"));
        if (DataTree) {
            ComPtr<IMRDataItem> item;
            DataTree->AddMirelBlockEx(0, path, cs, item);
        }
        break;
    }
    case 5:
        if (!A2.IsInterface())
            return warn(QStringLiteral("a2 must be an interface"));
        if (DataTree)
            DataTree->RefreshDatabaseTables(A2.AsUnknown());
        break;
    case 6: {
        QString path, verb;
        qint32 owner = 0;
        if (!KernelArgs::Text(args, 1, path) || !KernelArgs::Text(args, 2, verb)
            || (!A4.IsEmpty() && !KernelArgs::Int(args, 3, owner)))
            return warn(QStringLiteral("a2, a3 must be texts and a4 an integer"));
        if (KernelIntf)
            if (const ComPtr<ISubstPathManager> paths = KernelIntf->substPathManager())
                path = paths->expandPath(path);
        ShellExecuteFile(path, verb, owner);
        break;
    }
    case 7: {
        if (A2.VType() != VT_I4)
            return;
        qint32 command = A2.AsInteger();
        if (DataTree && DataTree->Busy && command != 7)
            command = 11;
        if (StatusBar)
            StatusBar->ExecuteCommand(OleVariant::FromI4(command), A3, A4);
        break;
    }
    case 12:
        ReadEditParams();
        break;
    case 17:
        if (KernelIntf)
            if (const ComPtr<IMRCommandManager> commands = KernelIntf->commandManager())
                OleCheck(commands->refreshInterfaces());
        break;
    case 65534:
        MarkProjectModified();
        break;
    default:
        break;
    }
}

// A table or annotation layer the kernel reported is shown as a4 asks: 1 in the active map window's legend,
// 2 in every legend, 3 by the collection's after-open action for vector data, 4 as 3 when that action is set
// (common option "ActionAfterOpenVector"), else as 1.
void TMirel32_::ShowNewKernelData(TDataItem_ *Item, qint32 Mode)
{
    if (!Item || !MapWindows)
        return;
    if (Mode == 4)
        Mode = Options && Options->Common()->ActionAfterOpenVector() != 0 ? 3 : 1;
    switch (Mode) {
    case 1:
        if (TMapWindow_ *window = ActiveMapWindow(); window && window->Legend)
            window->Legend->AddData(Item->Automation);
        break;
    case 2: MapWindows->AddData(Item->Automation); break;
    case 3: MapWindows->ActionAfterOpenDataItems(2, {Item->Automation}, true); break;
    default: break;
    }
}

void TMirel32_::KernelService(qint32 Service, const OleVariant &A3, const OleVariant &A4)
{
    switch (Service) {
    case 0: {
        qint32 n = 0;
        if (!KernelArgs::I4(A3, n)) {
            WriteLog(48, 0, QStringLiteral("KernelEvent 0 - ignored: a3 must be a 32-bit integer"), Source, 0, 0);
            return;
        }
        switch (n) {
        case 2:
            ActivateMapWindow();
            break;
        case 3:
            if (DataTree)
                DataTree->ShowDataList();
            break;
        case 4:
            if (TMapWindow_ *window = ActiveMapWindow(); window && window->Legend)
                window->Legend->ZoomToSelectedInLegend();
            break;
        case 5:
        case 6:
            if (TMapWindow_ *window = ActiveMapWindow(); window && window->Preview) {
                if (n == 5)
                    window->Preview->Update();
                else
                    window->Preview->UpdateViewPort();
            }
            break;
        case 8:
            if (KernelIntf) {
                KernelIntf->AddRef();
                const quint32 count = KernelIntf->Release();
                MessageBox(GetMainForm(), QString::number(count), QString(), MB_OK);
            }
            break;
        case 9:
            CanClose = false;
            break;
        case 10:
            CanClose = true;
            break;
        case 11:
            FindStyleLibsInStyleTrf();
            break;
        case 14:
            if (!A4.IsString()) {
                WriteLog(48, 0, QStringLiteral("KernelEvent 0/14 - ignored: a4 must be a text"), Source, 0, 0);
                return;
            }
            ShowMsg(64, 0, A4.AsString(), GetLangText(QStringLiteral("txInformation"), QStringLiteral("Information")),
                    QString());
            break;
        case 15:
            if (TMapWindow_ *window = ActiveMapWindow())
                if (TMirOcxCtr *map = window->MapOcx()) {
                    OleVariant rotation;
                    if (SUCCEEDED(map->Control()->GetProperty(MIRDISPID_ROTATIONDEG, rotation))) {
                        const double degrees = rotation.IsNumeric() ? rotation.AsDouble() : 0;
                        map->Control()->SetProperty(MIRDISPID_ROTATIONDEG, OleVariant(degrees != 0 ? 0.0 : 45.0));
                        window->Refresh();
                    }
                }
            break;
        case 16:
            if (Project)
                EditCategories(GetMainForm(), this, Project->Categories(), LanguageManager().get());
            break;
        case 21:
            Log(16, 0, QStringLiteral("pokus"));
            break;
        case 255: {
            QString text;
            if (KernelIntf)
                KernelIntf->lastErrorText(text);
            ShowMsg(64, 0, text, GetLangText(QStringLiteral("txInformation"), QStringLiteral("Information")),
                    QString());
            break;
        }
        case 1:
            if (Project)
                Project->EditProjectDef();
            break;
        case 18: {
            qint32 table = 0;
            TDataItem_ *item = DataTree && KernelArgs::I4(A4, table) ? DataTree->IndexOfCacheTableID(table) : nullptr;
            if (item && DataTree->Automation) {
                qint32 result = 0;
                OleCheck(DataTree->Automation->legendItemSetPropertiesByDialog(item->Automation, result));
            }
            break;
        }
        default:
            // 17, 19, 20, 23 and 24 were test calls with fixed data on the live project: nothing here.
            break;
        }
        break;
    }
    case 1:
        InvalidateActions();
        break;
    case 2:
        if (QWidget *form = GetMainForm()) {
            form->show();
            form->raise();
            form->activateWindow();
        }
        break;
    case 3:
        MarkProjectModified();
        break;
    case 5:
        if (TMapWindow_ *window = ActiveMapWindow())
            window->Refresh();
        break;
    case 6: {
        qint32 table = 0;
        if (!KernelArgs::I4(A3, table)) {
            WriteLog(48, 0, QStringLiteral("KernelEvent 0/6 - ignored: a3 must be a 32-bit integer"), Source, 0, 0);
            return;
        }
        if (DataTree)
            DataTree->ShowTablePropertiesByID(table);
        break;
    }
    case 7:
        if (DataTree)
            DataTree->RepaintNodes();
        break;
    case 14:
        DropSplash();
        break;
    case 15:
        if (KernelIntf)
            OleCheck(KernelIntf->setMainWindow(WidgetHandle(GetMainForm())));
        break;
    default:
        break;
    }
}
