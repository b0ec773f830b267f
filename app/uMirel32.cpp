/*
 * Brings the application object up, answers calls on it while it runs, and takes it down again.
 * The constructor runs Construct, a fixed chain in which options come before the log and the
 * kernel, the kernel before the language manager, and templates before the choice of project; if a
 * step throws, Destruct releases what exists. The methods share the kernel interface, the options,
 * the current project and the window lists. Most of these are missing early in the start and late
 * in the shut-down, so accessors and services test them for null. Closing the main form first asks
 * MainFormCloseQuery, and MainFormClose then writes layouts, options and placement to the
 * registry.
 */
#include "app/uMirel32.h"
#include "app/uGuardedStep.h"
#include "outside/uXMLRead.h"
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "app/fFullScreen.h"
#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uApplicationObjects.h"
#include "app/uMRKernelEventSink.h"
#include "automation/uDBWindowsAuto.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uIMRProject.h"
#include "automation/uINamedViewPorts.h"
#include "automation/uMapLegendAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "automation/uMirelPellin.h"
#include "automation/uStyleLibsAuto.h"
#include "automation/uTransfersAuto.h"
#include "automation/uIProjectRes.h"
#include "datatree/uDataTree.h"
#include "foundation/UniList.h"
#include "foundation/uClassesEx.h"
#include "foundation/uContextReader.h"
#include "foundation/uDockObjects.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "foundation/uMessagesList.h"
#include "foundation/uMirelParams.h"
#include "foundation/uNodes.h"
#include "foundation/uPopupMenus.h"
#include "foundation/uSingleInstance.h"
#include "foundation/uTemplates.h"
#include "foundation/uUserToolBar.h"
#include "layerdialogs/fMLItemProperties70.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uComFactory.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRWms.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"


#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QPixmap>
#include <QTimer>

// ---------------------------------------------------------------------------------------------------------------
// The adapters through which the action registry and the status bar reach the application.

class TMirel32Services_ : public IActionsApplication, public IStatusBarApplication {
public:
    // Keeps a plain pointer back to the application and does not own it; the application holds
    // this adapter in FServices.
    explicit TMirel32Services_(TMirel32_ *App)
        : App(App)
    {
    }
    TMirel32_ *App;
    // Reads the application's field at the time of the call, so an adapter made before the kernel
    // returns null at first, the kernel once CreateKernel has run, and null again after Destruct.
    ComPtr<IMirelKernel> Kernel() override { return App->KernelIntf; }
    HWND ApplicationHandle() override { return ::ApplicationHandle(); }
    TActions_ *Actions() override { return App->Actions(); }
    ComPtr<IMRLanguageManager> LanguageManager() override { return App->LanguageManager(); }
    void MarkProjectModified() override { App->MarkProjectModified(); }
    void ShowHelpContext(qint32 Context) override
    {
        // The help hook is made late in Construct and dropped in Destruct; a help request outside
        // that span does nothing.
        if (App->HelpHook)
            App->HelpHook->ShowContext(Context);
    }
    TImageList_ *ImageList() override { return App->ImageList(); }
    void WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source, qint32 Category,
                  qint32 SecondNumber) override
    {
        App->WriteLog(Level, FirstNumber, Text, Source, Category, SecondNumber);
    }
};

namespace {

// Creates an outside object by its ProgID so that the creator's own failure reaches the caller with its message;
// nil when the creator yields nothing or the object lacks the interface.
template<class I>
ComPtr<I> CreateOutsideObject(const QString &ProgId)
{
    // An unregistered ProgID gives an empty creator, which becomes an EOleError carrying the
    // ProgID and REGDB_E_CLASSNOTREG, so the log names the class that is absent.
    const TComCreator creator = ComClassCreator(ProgId);
    if (!creator)
        throw EOleError(ProgId + QStringLiteral(": ") + SysErrorMessage(REGDB_E_CLASSNOTREG), REGDB_E_CLASSNOTREG);
    // No guard here: what the creator throws goes straight to the caller. A null result is not an
    // error at this level. CreateKernel and the converter step turn it into an exception of their
    // own, while CreateGPS accepts it.
    const ComPtr<IUnknown> object = creator();
    return object ? object.template query<I>() : ComPtr<I>();
}

QString ErrorText(const std::exception &E) { return ExceptionMessage(E); }

// The names, the tags below, ListMenus, ListMenuItems and the bare names in GetListMenu all share
// one index; a change of order in one must be made in the others.
const char *const ListMenuNames[5] = {"<linkedFiles>", "<projects>", "<toolBars>", "<windows>", "<viewPorts>"};
// The tags do not follow the index: entry 3 (windows) has -5 and entry 4 (viewPorts) has -4, so a
// tag cannot be computed from its position.
const qint32 ListMenuTags[5] = {-1, -2, -3, -5, -4};
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Construction

TMirel32_::TMirel32_(TMainF *MainForm, std::unique_ptr<TMirelParams_> Params, TSplashF *Splash,
                     const ComPtr<IDispatch> &AutomationIntf)
    : TWindow_(nullptr, MainForm) // step 2: the main form's close and resize now reach this window
    , AutomationIntf(AutomationIntf)
    , Params(std::move(Params))
    , Splash(Splash)
{
    // Step 1. View ports (map windows' histories, the project's named list), legends, the data tree with its items,
    // the map windows and the attribute-table windows make their twins from the start.
    RegisterViewPortTwins();
    RegisterLegendTwins();
    RegisterDataTreeTwins();
    RegisterMapWindowTwins();
    RegisterDBWindowTwins();
    // The automation reaches the running application (AppObject).
    SetApplicationHostLookups([]() -> IAutomationHost * { return AppObject; });
    LastWindowState = -1;
    Busy = 1;
    // The seconds a WMS or WFS server may take to answer, from the WMS settings.
    ApplyWmsTimeoutSetting();
    // A WMS layer that gets no picture is named in the message pane, once per answer of its server.
    SetWmsFailureSink([this](const QString &Layer, const QString &Server, const QString &Reason) {
        // The lambda holds the application pointer, so Destruct empties this sink as its first
        // act; while the application is closing, warnings are dropped.
        if (Closing)
            return;
        ShowMsg(48, 0,
                FormatMessage(GetLangText(QStringLiteral("msWMSMapFailed"),
                                          QStringLiteral("The WMS layer \"%s\" of %s draws nothing: %s")),
                              {Layer, Server, Reason}),
                QStringLiteral("|txWarning|"), QString());
    });
    // Must exist before Construct runs, because the status bar made there receives this adapter
    // through StatusBarApplication.
    FServices = std::make_unique<TMirel32Services_>(this);
    // The parameter of the same name has already been moved from and hides the member, hence the
    // explicit this. A null parameter set is replaced by an empty one, since Construct uses Params
    // without testing it.
    if (!this->Params)
        this->Params = std::make_unique<TMirelParams_>(QString());
    // C++ does not run the destructor of an object whose constructor throws, so the parts already
    // made are released here before the exception goes on to the creator.
    try {
        Construct();
    } catch (...) {
        Destruct();
        throw;
    }
}

IActionsApplication *TMirel32_::ActionsApplication() const { return FServices.get(); }
IStatusBarApplication *TMirel32_::StatusBarApplication() const { return FServices.get(); }

// The cast is unchecked and relies on the constructor handing a TMainF to the base class. The
// result can be null, and the methods below test for that.
TMainF *TMirel32_::MainForm() const { return static_cast<TMainF *>(Form.data()); }

// An exception that leaves this method ends the start. Steps with a try block of their own log or
// ignore the failure and go on, except the converter and the kernel, which log and rethrow. A new
// step must stand after the objects it uses: for example, CreateKernel reads the user data folder
// from Options.
void TMirel32_::Construct()
{
    TMainF *mainForm = MainForm();
    // The legend opens the properties of one layer through this dialog.
    RegisterLayerDialogs();
    // ... and makes and previews symbol transfers through the transfer dialogs.
    RegisterTransferDialogs();
    // 3.
    InstallShortCutHandler();
    // 4.
    SymEditorMapping = std::make_unique<TSharedMemory>();
    // A mapping that cannot be made or opened leaves the pointer null, and the start goes on
    // without it.
    if (!SymEditorMapping->CreateOrOpen(GlyphorShareMapName, GlyphorShareMapSize))
        SymEditorMapping.reset();
    // 5.
    try {
        // A damaged or unreadable toolbar entry costs the user toolbar only, not the start.
        LoadUserToolBarFromRegistry(UserToolbarNames, UserToolbarChoice);
    } catch (...) {
        DebugLogException(QStringLiteral("TMirel32_ - user toolbar from the registry"));
    }
    // 6.
    SetScreenCursor(crHourGlass);
    // 7.
    if (mainForm)
        MessageList = std::make_unique<TMessageList_>(mainForm->tbMessageList, &mainForm->ImageList3,
                                                      mainForm->lbMessageList);
    else
        MessageList = std::make_unique<TMessageList_>(nullptr, nullptr, nullptr);
    // 8.
    RunLogFile = Params->GetParamValue(QStringLiteral("logfile"), QString());
    // 9.
    Options = std::make_unique<TSystemOptions_>();
    Options->SetApplication(this);
    // A user without stored options gets those of the default user. The result of the second load
    // is not tested, so the start goes on with whatever Options then holds.
    if (!Options->LoadFromRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey))
        Options->LoadFromRegistry(HKEY_USERS, DefaultUserOptionsKey, DefaultUserInternetKey);
    // The three handlers are set after loading, so reading the stored values neither saves them
    // back nor announces a change.
    Options->OnChange = [this](TSystemOptions_ *) { OptionsChanged(QStringLiteral("onChangeOptions")); };
    Options->OnChangeCommon = [this](TSystemOptions_ *) { OptionsChanged(QStringLiteral("onChangeCommonOptions")); };
    Options->OnChangeEdit = [this](TSystemOptions_ *) { OptionsChanged(QStringLiteral("onChangeEditOptions")); };
    // 10.
    LogWriter.SetOptions(Options.get());
    LogWriter.ChooseRunLogFile(RunLogFile, Params->GetParamValue(QStringLiteral("clearlogfile"), QString()));
    // The writer settles which file is used, so the field is read back from it instead of keeping
    // the parameter's text.
    RunLogFile = LogWriter.RunLogFile();
    // 11.
    if (!Params->GetBoolParam(QStringLiteral("splash"), true) && Splash)
        Splash->hide();
    // 12.
    Log(LOG_INFORMATION, LOGCAT_UNKNOWN, QStringLiteral("start application"));
    // 13 - 15.
    CreateKernel();
    // 16.
    LoadLanguages();
    // 17.
    const ComPtr<IMRLanguageManager> lm = LanguageManager();
    // LoadLanguages returns quietly without a manager; this test is where that case ends the
    // start, because the following steps use lm without asking again.
    if (!lm)
        throw Exception(QStringLiteral("IMRLanguageManager not assigned"));
    if (Splash)
        Splash->SetStatus1(lm->getText(QStringLiteral("msCreatingEnvironment")));
    // 18.
    CreateLangSink();
    if (Splash) {
        Splash->LanguageManager = lm;
        Splash->SetAppText(lm->getText(QStringLiteral("caMainWindowKV")));
    }
    // 19, 20.
    const struct {
        // Step is the name written to the log; Key and Fallback go to GetLangText to make the menu
        // caption.
        const char *Step;
        quint32 Command;
        const char *Key;
        const char *Fallback;
    } systemCommands[] = {
        {"ResetCommand Menu", SC_RESETCURRENTCOMMAND, "miResetCurrentCommand", "&Reset Current Command"},
        {"RescueSave Menu", SC_RESCUESAVE, "miRescueSave", "&Save changed data"},
    };
    // Each command has its own try block inside the loop, so a failure with the first neither
    // skips the second nor ends the start.
    for (const auto &command : systemCommands) {
        const QString step = QString::fromLatin1(command.Step);
        Log(LOG_INFORMATION, LOGCAT_CREATEOBJECT, step);
        try {
            // Thrown so that an absent main form is logged by the same handler as a failing menu
            // call.
            if (!mainForm)
                throw Exception(QStringLiteral("no main form"));
            mainForm->AddSystemMenuCommand(command.Command,
                                           GetLangText(QString::fromLatin1(command.Key), QString::fromLatin1(command.Fallback)));
            } catch (const std::exception &e) {
            Log(LOG_ERROR, LOGCAT_CREATEOBJECT, step + QStringLiteral(" - error: ") + ErrorText(e));
        }
    }
    // 21.
    Log(LOG_INFORMATION, LOGCAT_CREATEOBJECT, QStringLiteral("IDataConvertMR"));
    // The converter is required. A null result is thrown inside the block, so it is logged by the
    // same handler as a creator's failure, and both then end the start.
    try {
        Converter = CreateOutsideObject<IDataConvertMR>(PROGID_DATACONVERTMR);
        if (!Converter)
            throw Exception(QStringLiteral("IDataConvertMR not assigned"));
    } catch (const std::exception &e) {
        Log(LOG_ERROR, LOGCAT_CREATEOBJECT, QStringLiteral("IDataConvertMR - error: ") + ErrorText(e));
        throw;
    }
    // 22.
    SetKernelSettings();
    // 23.
    CreateKernelSink();
    // 24.
    MessageList->ShowOnMessage = Options->Common()->MessagesToWindow();
    // 25.
    CreateDockManager();
    // 26.
    Templates = std::make_unique<TTemplateList_>();
    // The list has to be loaded before DecideProject, which takes the default template from it
    // when it opens the standard project.
    Templates->LoadFromRegistry(HKEY_CURRENT_USER, TEMPLATES_KEY);
    Templates->LoadFromRegistry(HKEY_USERS, QStringLiteral(".DEFAULT\\") + TEMPLATES_KEY);
    // 27.
    if (const qint32 debug = Params->GetIntParam(QStringLiteral("debug"), -1); debug >= 0)
        OleCheck(KernelIntf->setDebugLevel(debug));
    // 28.
    RegisterApplicationMessages();
    // Each project and its definition create their automation twins through the class registry.
    RegisterIMRProjectRes();
    RegisterMRProject();
    // The transfer lists, the style-library list and their items make their twins through the makers set here;
    // the lists were made with the application object, before them.
    RegisterTransferTwins();
    RegisterStyleLibsTwins();
    ColorTransfers->CreateTwin();
    SymbolTransfers->CreateTwin();
    StyleTransfers->CreateTwin();
    StyleLibs->CreateTwin();
    // 29.
    VariantList = std::make_unique<TVariantList>();
    // 30.
    LoadScreenCursors();
    // 31.
    LoadStage2Pending = true;
    Loading = true;
    ActionsUpdated = true;
    // 32.
    RegisterSubstPaths();
    // 33.
    Closing = false;
    Project = nullptr;
    // The stack starts with one entry that PopCursor does not remove, so surplus pops end at the
    // default cursor.
    CursorStack = {crDefault};
    DataTree = std::make_unique<TDataTree_>(this);
    DataTree->OnChange = [this](TDataTree_ *) { MarkProjectModified(); };
    DataTree->OnEditedDatabaseChanged = [this](TDataItem_ *Item) { EditedDatabaseChanged(Item); };
    // 34.
    try {
        CommObject = CreateOutsideObject<IMRCommObject>(PROGID_MRCOMM);
        OleCheck(CommObject->bindKernel(KernelIntf));
    } catch (...) {
        // The communication object is optional: its creation runs in a guard that ignores any exception.
    }
    // 35.
    Log(LOG_INFORMATION, LOGCAT_CREATEOBJECT, QStringLiteral("IXMLDOMDocument"));
    // A failure is only logged; CheckDefaultProject makes the document itself when it finds none.
    try {
        XMLDocument = std::make_unique<QDomDocument>();
    } catch (const std::exception &e) {
        Log(LOG_ERROR, LOGCAT_CREATEOBJECT, QStringLiteral("IXMLDOMDocument - error: ") + QString::fromUtf8(e.what()));
    }
    // 36.
    CheckDefaultProject();
    // 37.
    try {
        // The communication object gets a bare pointer while XMLDocument stays the owner. Destruct
        // therefore lets go of CommObject before it frees the document.
        if (CommObject)
            CommObject->setXMLDocument(XMLDocument.get());
    } catch (...) {
        // Handing the XML document to the communication object runs in a guard that ignores any exception.
    }
    // 38.
    if (mainForm)
        StatusBar = std::make_unique<TMirelStatusBar_>(StatusBarApplication(), mainForm->StatusBar);
    PopupMenuList = std::make_unique<TPopupMenuList>();
    ControlGroups = std::make_unique<TControlsList_>(true);
    Windows = std::make_unique<TWindows_>(this);
    // 39. (The library and transfer lists come with the libraries and transfers.)
    // 40.
    Log(LOG_INFORMATION, LOGCAT_SETPROPERTIES,
        QStringLiteral("IMRKernel.language: ") + QString::number(Options->Language()));
    // OleCheck turns a failed result into an exception. Outside a try block, as here, a kernel
    // that refuses the value ends the start.
    OleCheck(KernelIntf->setLanguage(Options->Language()));
    Log(LOG_INFORMATION, LOGCAT_SETPROPERTIES, QStringLiteral("IMRKernel.applicationID: Mirel 2001"));
    OleCheck(KernelIntf->setApplicationID(QStringLiteral("Mirel 2001")));
    // 41.
    KernelLoadArg = OleVariant();
    OleCheck(KernelIntf->setLoadArg(KernelLoadArg));
    // 42.
    DBWindows = std::make_unique<TDBWindows_>(this);
    MapWindows = std::make_unique<TMapWindows_>(this);
    // 43.
    Log(LOG_INFORMATION, LOGCAT_INITOBJECT, QStringLiteral("IMRKernel"));
    // A failure here is logged and the start goes on, unlike a failure to create the kernel. When
    // initialize fails, setModuleInstance is skipped as well.
    try {
        OleCheck(KernelIntf->initialize(::ApplicationHandle(), WidgetHandle(mainForm), AutomationIntf));
        OleCheck(KernelIntf->setModuleInstance(quint64(QCoreApplication::applicationPid())));
    } catch (const std::exception &e) {
        Log(LOG_ERROR, LOGCAT_INITOBJECT, QStringLiteral("IMRKernel - error: ") + ErrorText(e));
    }
    // 44.
    ToolBars = std::make_unique<TToolBars>(this, nullptr, nullptr);
    ToolBars->SetShowHint(Options->Common()->ToolBarsShowHint());
    // 45.
    if (mainForm)
        DockWidgetTo(mainForm, mainForm->tbDataTree, TMainF::LeftDockPanel);
    // 46. The default colours and symbols window, hidden until a picker shows it.
    CreateDefColSymWindow();
    // 47.
    FMainWindowWasMaximized = mainForm && mainForm->isMaximized();
    // 48.
    CreateListMenus();
    RegisterApplicationCommands();
    LoadStandardEnvironment();
    // 49.
    MessageList->LanguageManager = lm;
    // 50.
    CreateGPS();
    // 51. (The key-down handler comes with the further application services.)
    // 52.
    if (DockManager && !DockManager->LoadLayout(HKEY_CURRENT_USER, DOCKS_KEY)) {
        // Reached when the user has no stored layout, as on a first start. The flag records this,
        // and the default arrangement is built before a project is opened.
        NoSavedDockLayout = true;
        ResetDockLayout();
    }
    // 53.
    DecideProject();
    // 54.
    OleCheck(KernelIntf->setCodePage(KernelCodePage()));
    OleCheck(KernelIntf->setUndoDepth(Options->Edit()->Undo()));
    // 55. (The project's image catalogue comes with the project file.)
    // 56.
    if (mainForm) {
        TUniTreeView *tree = mainForm->tvCategories;
        const TImageList *images = &mainForm->ImageList1;
        tree->OnDrawNode = [tree, images](QWidget *, int Line, const QRect &Rect, int) {
            if (QPainter *canvas = tree->Canvas())
                DrawCategoryNode(*canvas, Rect, CategoryNodeLook(tree, Line, Rect), *images, tree->palette());
        };
        // A double click on a subcategory starts drawing with it.
        tree->OnDblClick = [this, tree](QObject *) {
            CategoriesMouseDown(tree, Qt::LeftButton, QApplication::keyboardModifiers(), true);
        };
    }
    // 57.
    if (FMainWindowWasMaximized && mainForm)
        mainForm->showMaximized();
    // 58.
    InstallMainFormHandlers();
    // 59.
    InstallApplicationHandlers();
    ProjectOpenPending = true;
    // 60.
    AutoSaveTimer = new QTimer(this);
    AutoSaveTimer->setObjectName(QStringLiteral("AutoSaveTimer"));
    AutoSaveTimer->setInterval(Options->Edit()->AutoSaveInterval());
    QObject::connect(AutoSaveTimer, &QTimer::timeout, this, [this] {
        // Exceptions must not pass from a slot into Qt's event loop, so a failed automatic save
        // ends here as a log entry, and the timer can fire again.
        try {
            AutoSaveTimerTick();
        } catch (const std::exception &e) {
            Log(16, 0, QStringLiteral("AutoSave - error: ") + QString::fromUtf8(e.what()));
        }
    });
    // 61. Help is the help folder next to the program.
    const QString helpFile = ProgramFolder() + QStringLiteral("/mirel32.help");
    // The hook and the kernel get the same path, so both open the same help.
    HelpHook = std::make_unique<THTMLHelpHook>(helpFile);
    HelpContextReader = std::make_unique<THelpContextReader_>();
    OleCheck(KernelIntf->setHelpFile(helpFile));
    // 62.
    UserClients = std::make_unique<TUserClients_>(this);
    // Kind 0 hands over all values. This stands after DecideProject, so the settings of a project
    // opened there can already take part.
    ApplyData3DOptions(0);
    ApplyCurveOptions(0);
    // 63.
    if (mainForm)
        mainForm->OnWindowStateChange = [this] {
            // Called from the form's window handling, so a failure is logged here and does not
            // travel up into Qt.
            try {
                MainFormCanResize();
            } catch (const std::exception &e) {
                Log(16, 0, QStringLiteral("MainFormCanResize - error: ") + QString::fromUtf8(e.what()));
            }
        };
    FirstIdlePending = true;
    // 64.
    if (mainForm) {
        // Stands before the loop below, which copies the panels' window titles to the dock manager
        // as they are at that moment.
        mainForm->Localize(lm.get());
        // The panel captions also go through the dock manager (tab strips and group captions).
        if (DockManager)
            for (QDockWidget *panel : {mainForm->tbMessageList, mainForm->tbCategories, mainForm->tbDataTree,
                                       mainForm->tbSnap, mainForm->tbLinParams, mainForm->tbEditParams})
                DockManager->SetPanelCaption(panel, panel->windowTitle());
        InstallEditPanelHandlers();
    }
    InitWorkingModeSettings();
    LoadWorkingModeSettings();
    // 65.
    Constructed = true;
    SetScreenCursor(crDefault);
    Log(LOG_INFORMATION, LOGCAT_UNKNOWN, QStringLiteral("end start application"));
    // The first idle pass follows once the queue is empty.
    RequestIdle();
}

// Without a kernel there is no application: a throwing creator, a null result and a refused set-up
// call all leave as exceptions and end the start. Options must already be loaded, since the user
// data folder comes from them.
void TMirel32_::CreateKernel()
{
    Log(LOG_INFORMATION, LOGCAT_CREATEOBJECT, QStringLiteral("IMRKernel"));
    try {
        KernelIntf = CreateOutsideObject<IMirelKernel>(PROGID_MRKERNEL);
    } catch (const std::exception &e) {
        Log(LOG_ERROR, LOGCAT_CREATEOBJECT, QStringLiteral("IMRKernel - error: ") + ErrorText(e));
        throw;
    }
    // Covers a creator that yields nothing and an object without the kernel interface; neither
    // raises an exception by itself.
    if (!KernelIntf) {
        Log(LOG_ERROR, LOGCAT_CREATEOBJECT, QStringLiteral("IMRKernel - error: IMRKernel not assigned"));
        throw Exception(QStringLiteral("IMRKernel not assigned"));
    }
    for (const qint32 version : {65, 70, 80, 90, 95})
        OleCheck(KernelIntf->addProgramVersion(version));
    OleCheck(KernelIntf->setUserDataFolder(Options->Common()->GetFolderForUserData()));
}

// Sets the default language first, then loads the texts from the languages folder next to the
// program. It needs the kernel, which supplies the manager, and the loaded options, which supply
// the code.
void TMirel32_::LoadLanguages()
{
    const ComPtr<IMRLanguageManager> lm = LanguageManager();
    if (!lm)
        return;
    QString code = Options->LanguageCode();
    // An empty code would make the first mask below "*.", so English stands in for it.
    if (code.isEmpty())
        code = QStringLiteral("en");
    lm->setDefaultLanguage(OleVariant(code));
    Log(LOG_INFORMATION, LOGCAT_SETPROPERTIES, QStringLiteral("IMRLanguageManager.defaultLanguage: ") + code);
    const QString folder = ProgramFolder() + QStringLiteral("/languages");
    // With the code "en" the folder is read twice, first for "*.en" and then for "*.lng".
    for (const QString &mask : {QStringLiteral("*.") + code, QStringLiteral("*.lng")}) {
        Log(LOG_INFORMATION, LOGCAT_CALLMETHOD,
            QStringLiteral("IMRLanguageManager.addFromFolder: ") + folder + QStringLiteral("/") + mask);
        lm->addFromFolder(folder, mask);
    }
}

// Hands start values from the options to the kernel. A refused value throws and ends the start.
void TMirel32_::SetKernelSettings()
{
    OleCheck(KernelIntf->setKernelSetting(QStringLiteral("StartSetting1"), OleVariant(qint32(0))));
    OleCheck(KernelIntf->setKernelSetting(QStringLiteral("StartSetting2"), OleVariant(qint32(100))));
    OleCheck(KernelIntf->setAngleUnit(Options->Common()->AngleUnit()));
    OleCheck(KernelIntf->setUseZoomWindow(Options->Edit()->UseZoomWindow()));
    OleCheck(KernelIntf->setUseZoomWindowMB(Options->Edit()->UseZoomWindowMB()));
}

// Leaves DockManager null when there is no main form, which is why its users test it. The numbers
// given to RegisterPanel do not follow the order of the calls: the message list is registered last
// but has number 2.
void TMirel32_::CreateDockManager()
{
    TMainF *mainForm = MainForm();
    try {
        if (!mainForm)
            return;
        DockManager = new TDockManager_(&mainForm->ImageList5, LanguageManager());
        // The application becomes the Qt parent, yet Destruct deletes the manager itself, early,
        // before the windows and the kernel go.
        DockManager->setParent(this);
        DockManager->SetDocks(&mainForm->ImageList5, mainForm);
        DockManager->RegisterPanel(0, mainForm->tbDataTree);
        DockManager->RegisterPanel(1, mainForm->tbCategories);
        DockManager->RegisterPanel(3, mainForm->tbSnap);
        // The snap, line-parameter and edit-parameter panels are hidden as soon as they are
        // registered; the stored layout or ResetDockLayout comes later in the start.
        DockManager->HidePanel(mainForm->tbSnap);
        DockManager->RegisterPanel(4, mainForm->tbLinParams);
        DockManager->HidePanel(mainForm->tbLinParams);
        DockManager->RegisterPanel(5, mainForm->tbEditParams);
        DockManager->HidePanel(mainForm->tbEditParams);
        DockManager->RegisterPanel(2, mainForm->tbMessageList);
        // Set last, so registering and hiding the panels above does not invalidate the actions.
        DockManager->OnPanelVisibleChanged = [this](QDockWidget *, bool) { InvalidateActions(); };
    } catch (...) {
        // Creating the dock manager runs in a guard that ignores any exception: the panels stay where the main form
        // put them.
    }
}

void TMirel32_::RegisterSubstPaths()
{
    const ComPtr<ISubstPathManager> paths = KernelIntf->substPathManager();
    if (!paths)
        return;
    paths->registerPath(QStringLiteral("_ExeFolder"), ProgramFolder());
    // Takes the folder out of the kernel's full path: "/opt/app/kernel.bin" would register
    // "/opt/app".
    paths->registerPath(QStringLiteral("_MirelNTFolder"), QFileInfo(KernelIntf->kernelPath()).absolutePath());
    // The user's own paths are read before those of the default user, and both after the two
    // built-in names. SaveOnShutDown writes back to the user's key alone.
    paths->loadFromRegistry(HKEY_CURRENT_USER, SUBSTPATHS_KEY);
    paths->loadFromRegistry(HKEY_USERS, QStringLiteral(".DEFAULT\\") + SUBSTPATHS_KEY);
}

// Makes five menus, each with one tagged entry that bears the menu's own name. The real content
// comes from FillListMenu.
void TMirel32_::CreateListMenus()
{
    for (int i = 0; i < 5; ++i) {
        auto *menu = new QMenu(MainForm());
        menu->setObjectName(QString::fromLatin1(ListMenuNames[i]));
        QAction *item = menu->addAction(QString::fromLatin1(ListMenuNames[i]));
        item->setData(ListMenuTags[i]);
        // The tag is kept twice, as the action's data and as its control tag, so code that reads
        // either one finds the same number.
        SetControlTag(item, ListMenuTags[i]);
        // Filled at each opening, so the list shows the state of that moment and needs no upkeep
        // in between.
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillListMenu(menu); });
        ListMenus[size_t(i)] = menu;
        ListMenuItems[size_t(i)] = item;
    }
}

// The GPS object is optional: a failure is logged, GPS stays null and the start goes on.
void TMirel32_::CreateGPS()
{
    Log(LOG_INFORMATION, LOGCAT_CREATEOBJECT, QStringLiteral("IMirelGPS"));
    try {
        GPS = CreateOutsideObject<IMirelGPS>(PROGID_MIRELGPS);
    } catch (const std::exception &e) {
        Log(LOG_ERROR, LOGCAT_CREATEOBJECT, QStringLiteral("IMirelGPS - error: ") + ErrorText(e));
        GPS = nullptr;
    }
    if (GPS && LanguageManager())
        GPS->bindKernel(KernelIntf);
}

// Chooses the project to open at the start, in this order: an existing file from the command line,
// the last project if the option asks for it, the default template, and finally an empty project.
// If the command line names an absent file while a last project exists and may be loaded, the user
// is told about the first and gets the second. With "_newProject" there is no message and the last
// project is skipped.
void TMirel32_::DecideProject()
{
    const auto open = [this](const QString &path) {
        Log(LOG_INFORMATION, LOGCAT_CALLMETHOD, QStringLiteral("openProject: ") + path);
        if (Splash) {
            const ComPtr<IMRLanguageManager> lm = LanguageManager();
            // The translated text holds "%s" where the path goes; the built-in text simply has the
            // path added at its end.
            Splash->SetStatus1(lm ? lm->getText(QStringLiteral("msOpeningProject")).replace(QStringLiteral("%s"), path)
                                  : QStringLiteral("Opening project ") + path);
        }
        if (OpenProject(path, false))
            LoadStage2Pending = true;
    };
    const QString commandLineFile = Params->FileName;
    if (!commandLineFile.isEmpty() && QFileInfo(commandLineFile).isFile()) {
        open(commandLineFile);
        return;
    }
    // A project named on the command line that is not there is said before another one opens.
    if (!commandLineFile.isEmpty() && commandLineFile.compare(QStringLiteral("_newProject"), Qt::CaseInsensitive) != 0)
        TellOpenProblem(commandLineFile);
    const QString last = Options->Common()->LastProject();
    if (Options->Common()->AutoLoadLastPrj() && !last.isEmpty() && QFileInfo(last).isFile()
        && commandLineFile.compare(QStringLiteral("_newProject"), Qt::CaseInsensitive) != 0) {
        open(last);
        return;
    }
    Log(LOG_INFORMATION, LOGCAT_CALLMETHOD, QStringLiteral("open starndard project"));
    if (Splash)
        Splash->SetStatus1(GetLangText(QStringLiteral("msOpeningStandardProject"),
                                       QStringLiteral("Opening standard project")));
    // The index is tested against both ends of the list. With three templates, 0 to 2 are usable;
    // -1 or 3 leads to the empty project, as does an empty list.
    const int index = Templates->DefaultIndex();
    if (Templates->Count() > 0 && index >= 0 && index < Templates->Count())
        NewProjectFromTemplate(Templates->Items(index)->FileName, false);
    else
        OpenProject(QString(), false);
}

void TMirel32_::InstallMainFormHandlers()
{
    TMainF *mainForm = MainForm();
    if (!mainForm)
        return;
    mainForm->OnActivate = [] { };
    // The returned value decides whether the form may close; saving happens later, in
    // MainFormClose.
    mainForm->OnCloseQuery = [this] { return MainFormCloseQuery(); };
    OnClose = [this](TWindow_ *) { MainFormClose(); };
    mainForm->OnPanelVisibleChanged = [this] { InvalidateActions(); };
    // With the application as context object, Qt drops the connection when the application is
    // destroyed. MessageList is tested because Destruct frees it before that.
    QObject::connect(mainForm->acMessageListToClipboard, &QAction::triggered, this, [this] {
        if (MessageList)
            MessageList->CopyToClipboard();
    });
    QObject::connect(mainForm->acMessageListClear, &QAction::triggered, this, [this] {
        if (MessageList)
            MessageList->Clear();
    });
    InstallMainFormInput();
}

QString TMirel32_::DefaultProjectFile()
{
    // A set override wins and is not checked here; CheckDefaultProject finds out whether the file
    // exists.
    if (!DefaultProjectFileOverride.isEmpty())
        return DefaultProjectFileOverride;
    return ProgramFolder() + QStringLiteral("/defaultProject/") + DEFAULT_PROJECT_FILE;
}

// Reads the default project into XMLDocument and returns true when it could be parsed. An absent
// file gives false without a message; a file that cannot be parsed gives false after a message
// box. Construct goes on in each case.
bool TMirel32_::CheckDefaultProject()
{
    const QString fileName = DefaultProjectFile();
    if (!QFileInfo(fileName).isFile())
        return false;
    QFile file(fileName);
    // If the file cannot be opened, the content stays empty and goes to the reader like an empty
    // file.
    QByteArray content;
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    if (!XMLDocument)
        XMLDocument = std::make_unique<QDomDocument>();
    QString reason;
    int errorLine = 0, errorColumn = 0;
    if (ReadXMLDocument(*XMLDocument, content, &reason, &errorLine, &errorColumn))
        return true;
    // The source line of the error and the error's offset in the file.
    const QList<QByteArray> lines = content.split('\n');
    const qint64 line = errorLine;
    const qint64 column = errorColumn;
    QString source;
    qint64 filePos = 0;
    if (line >= 1 && line <= lines.size()) {
        // Trimmed for display only; the offset is computed from the untrimmed lines.
        source = QString::fromUtf8(lines.at(line - 1)).trimmed();
        for (qint64 i = 0; i < line - 1; ++i)
            filePos += lines.at(i).size() + 1;
        filePos += column;
    }
    const QString crlf = QStringLiteral("\r\n");
    const QString text = reason + crlf + QStringLiteral("srcText: ") + source + crlf
                         + QStringLiteral("line: ") + QString::number(line) + crlf + QStringLiteral("linePos: ")
                         + QString::number(column) + crlf + QStringLiteral("filePos:") + QString::number(filePos);
    MessageBox(nullptr, text, QString(), MB_OK | MB_ICONERROR);
    return false;
}

// Puts the panels into the default arrangement: message list at the bottom and hidden, the other
// five together in one tab with the data tree in front. The stored positions are deleted first,
// even when there is no dock manager.
void TMirel32_::ResetDockLayout()
{
    TRegistry reg;
    for (const char *name : {"tbCategories", "tbDataTree", "tbMessageList"}) {
        try {
            const QString key = TOOLBARS_KEY + QStringLiteral("\\") + QString::fromLatin1(name);
            if (reg.KeyExists(key))
                reg.DeleteKey(key);
        } catch (...) {
            // A registry failure ends the deleting but not the reset; the docking below still
            // takes place.
            break;
        }
    }
    TMainF *mainForm = MainForm();
    if (!DockManager || !mainForm)
        return;
    DockWidgetTo(mainForm, mainForm->tbMessageList, TMainF::BottomDockPanel);
    DockManager->HidePanel(mainForm->tbMessageList);
    TDockPanel_ *dataTree = DockManager->Panels->FindByControl(mainForm->tbDataTree);
    // The shared tab grows from the data tree's panel. If that panel is not registered, no tab is
    // made and the other panels stay where they are.
    if (dataTree) {
        TDockTab_ *tab = DockManager->DockToNewTab(dataTree);
        for (QDockWidget *panel : {mainForm->tbCategories, mainForm->tbSnap, mainForm->tbLinParams,
                                   mainForm->tbEditParams})
            if (TDockPanel_ *member = DockManager->Panels->FindByControl(panel))
                tab->AddPanel(member);
        for (QDockWidget *panel : {mainForm->tbSnap, mainForm->tbLinParams, mainForm->tbEditParams})
            DockManager->OpenPanel(panel);
        tab->SetGroupVisible(true);
    }
    DockManager->TogglePanel(1, mainForm->tbDataTree);
    DockManager->DisplayPanel(mainForm->tbDataTree);
    // Hidden a second time because the panels were opened and toggled after the first call.
    DockManager->HidePanel(mainForm->tbMessageList);
    // The first idle pass applies every panel's wanted visibility again: the message panel stays hidden.
    if (TDockPanel_ *messages = DockManager->Panels->FindByControl(mainForm->tbMessageList))
        messages->WantVisible = false;
}

// The project's code page wins over the system's. Construct therefore calls this after
// DecideProject, when a project may be open.
qint32 TMirel32_::KernelCodePage()
{
    if (Project && Project->Settings())
        return Project->Settings()->GetCodePage();
    return CurrentCodePage();
}

// ---------------------------------------------------------------------------------------------------------------
// Destruction: every step in its own guard.

TMirel32_::~TMirel32_() { Destruct(); }

// Runs from the destructor and from a constructor that failed half-way, so each step must cope
// with members that were never made. The order matters: event sources, clients and windows go
// while the kernel is still there, then the kernel, then the options and lists.
void TMirel32_::Destruct()
{
    SetWmsFailureSink({});
    // The edit panels' handlers save nothing from here on.
    EditPanelsReading = true;
    // 1.
    Guarded([this] {
        delete DockManager;
        DockManager = nullptr;
    });
    // Disconnecting comes before letting go, since the language manager may hold the sink too and
    // could otherwise still send events to an application being taken apart.
    Guarded([this] {
        if (LangSink)
            LangSink->Disconnect();
        LangSink = nullptr;
    });
    Guarded([this] { CommObject = nullptr; });
    Guarded([this] {
        ReleaseCadastralConnector();
        TMirelPellin::UnbindAll(this); // the connectors made before the newest one, still held by clients
    });
    Guarded([this] { UserClients.reset(); });
    // 2.
    Guarded([this] {
        if (AutoSaveTimer) {
            AutoSaveTimer->stop();
            delete AutoSaveTimer;
            AutoSaveTimer = nullptr;
        }
    });
    // 3.
    Guarded([] { CloseSingleInstanceMapping(); });
    Guarded([this] { SymEditorMapping.reset(); });
    // 4.
    Guarded([this] {
        HelpHook.reset();
        HelpContextReader.reset();
    });
    // 6.
    Guarded([this] {
        // The close and panel handlers point back to this object, and the main form is not
        // destroyed here, so they have to be cut.
        if (TMainF *mainForm = MainForm()) {
            mainForm->OnCloseQuery = nullptr;
            mainForm->OnActivate = nullptr;
            mainForm->OnPanelVisibleChanged = nullptr;
        }
    });
    Guarded([this] { RemoveApplicationHandlers(); });
    // 8.
    Guarded([this] {
        // The field is emptied before close is called: whatever runs during the closing finds no
        // GPS, and a failing close cannot leave the old pointer behind. The local variable keeps
        // the object alive for the call.
        if (GPS) {
            const ComPtr<IMirelGPS> gps = std::exchange(GPS, nullptr);
            OleCheck(gps->close());
        }
    });
    Guarded([this] { GPS = nullptr; });
    // 9.
    Guarded([this] { PopupMenuList.reset(); });
    // 10.
    Guarded([this] { DBWindows.reset(); });
    // Map windows go before the kernel sink and the kernel, so their closing can still use both.
    Guarded([this] { MapWindows.reset(); });
    Guarded([this] { ToolBars.reset(); });
    Guarded([this] { XMLDocument.reset(); });
    Guarded([this] {
        // The last moment for this: the windows are gone and the kernel has not yet been told to
        // end, so events of its end no longer reach the application.
        if (KernelSink)
            KernelSink->Disconnect();
        KernelSink = nullptr;
    });
    Guarded([this] { KernelLoadArg = OleVariant(); });
    Guarded([this] {
        if (KernelIntf) {
            // The local copy keeps the kernel alive for applicationEnd while the field is already
            // null. Calls that come back during the end get null from LanguageManager,
            // DataCollection and PropertyContainer instead of a kernel that is closing.
            const ComPtr<IMirelKernel> kernel = KernelIntf;
            KernelIntf = nullptr;
            OleCheck(kernel->applicationEnd());
        }
    });
    Guarded([this] { KernelIntf = nullptr; });
    // 11.
    Guarded([this] { ControlGroups.reset(); });
    Guarded([this] { Windows.reset(); });
    Guarded([this] { StatusBar.reset(); });
    Guarded([this] { CursorStack.clear(); });
    Guarded([this] { Options.reset(); });
    Guarded([this] {
        for (QMenu *&menu : ListMenus) {
            delete menu;
            menu = nullptr;
        }
        // The entries belong to their menus and were deleted with them, so the pointers are just
        // cleared.
        ListMenuItems.fill(nullptr);
    });
    // 12.
    Guarded([this] { MessageList.reset(); });
    // 13.
    Guarded([this] { VariantList.reset(); });
    Guarded([this] { Converter = nullptr; });
    Guarded([this] { Params.reset(); });
    Guarded([this] { delete Project; Project = nullptr; });
    // A splash the first idle pass has not freed yet (the start failed, or the program ends before that pass):
    // it holds the language manager, so it goes with the application.
    Guarded([this] {
        if (TSplashF *splash = Splash.data()) {
            Splash = nullptr;
            splash->hide();
            delete splash;
        }
    });
    LogWriter.SetOptions(nullptr);
    SetScreenCursor(crDefault);
}

// ---------------------------------------------------------------------------------------------------------------
// Accessors

ComPtr<IMRLanguageManager> TMirel32_::LanguageManager()
{
    // Null before CreateKernel has run and after the kernel is released; the manager is fetched
    // from the kernel at each call and not kept here.
    return KernelIntf ? KernelIntf->languageManager() : ComPtr<IMRLanguageManager>();
}

TActions_ *TMirel32_::Actions() { return ActionList.get(); }
TImageList_ *TMirel32_::ImageList() { return ImageCatalogue.get(); }

// Finds the map window whose form is the active MDI child. If the active child is something else,
// the first map window stands in, but only while no table window is open: with one map and an
// active table the result is null.
TMapWindow_ *TMirel32_::ActiveMapWindow()
{
    TMainF *mainForm = MainForm();
    if (!mainForm || !MapWindows)
        return nullptr;
    QMdiSubWindow *sub = mainForm->MDIClient->activeSubWindow();
    if (TMapWindow_ *window = MapWindows->FindByForm(sub ? sub->widget() : nullptr))
        return window;
    if (MapWindows->Count() > 0 && (!DBWindows || DBWindows->Count() == 0))
        return MapWindows->Items(0);
    return nullptr;
}

// Unlike ActiveMapWindow there is no substitute: if the active child is not a table window, the
// result is whatever FindByForm gives for a form it does not hold.
TDBWindow_ *TMirel32_::ActiveDBWindow()
{
    TMainF *mainForm = MainForm();
    if (!mainForm || !DBWindows)
        return nullptr;
    QMdiSubWindow *sub = mainForm->MDIClient->activeSubWindow();
    return DBWindows->FindByForm(sub ? sub->widget() : nullptr);
}

ComPtr<ITDataCollection> TMirel32_::DataCollection()
{
    return KernelIntf ? KernelIntf->dataCollection() : ComPtr<ITDataCollection>();
}

ComPtr<IPropCon> TMirel32_::PropertyContainer()
{
    return KernelIntf ? KernelIntf->propertyContainer() : ComPtr<IPropCon>();
}

// True when there is an active map window with at least one legend entry and the data tree has an
// edited item. ActiveMapWindow's substitute counts as active here.
bool TMirel32_::ReadyForEdit()
{
    if (!MapWindows || MapWindows->Count() == 0)
        return false;
    const TMapWindow_ *window = ActiveMapWindow();
    return window && window->Legend && window->Legend->Count() > 0 && DataTree && DataTree->EditedItem;
}

QMenu *TMirel32_::GetListMenu(const QString &Name)
{
    // The names are written without the angle brackets of ListMenuNames and compared with regard
    // to case; an unknown name gives null.
    static const char *const names[5] = {"linkedFiles", "projects", "toolBars", "windows", "viewPorts"};
    for (int i = 0; i < 5; ++i)
        if (Name == QLatin1String(names[i]))
            return ListMenus[size_t(i)];
    return nullptr;
}

QMainWindow *TMirel32_::ToolBarHost() { return MainForm(); }

// The fallback is used when there is no language manager, not when the manager lacks the key; in
// that case the manager's own answer is returned.
QString TMirel32_::GetLangText(const QString &Key, const QString &Fallback)
{
    const ComPtr<IMRLanguageManager> lm = LanguageManager();
    return lm ? lm->getText(Key) : Fallback;
}

TThemeSwitcher *TMirel32_::ThemeSwitcher() { return MainForm() ? &MainForm()->TBXSwitcher : nullptr; }

// ---------------------------------------------------------------------------------------------------------------
// Services

void TMirel32_::WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source,
                         qint32 Category, qint32 SecondNumber)
{
    LogWriter.WriteLog(Level, FirstNumber, Text, Source, Category, SecondNumber);
}

void TMirel32_::PushCursor(qint32 Cursor)
{
    // Saves the cursor shown now, not the new one, so that PopCursor can bring it back.
    CursorStack.append(ScreenCursor());
    SetScreenCursor(Cursor);
}

void TMirel32_::PopCursor()
{
    if (CursorStack.isEmpty())
        return;
    // Shows the saved cursor and drops it unless it is the bottom entry. After one push over an
    // arrow the stack is default, arrow; the first pop shows the arrow, the second shows the
    // default, and that entry stays.
    SetScreenCursor(CursorStack.last());
    if (CursorStack.size() > 1)
        CursorStack.removeLast();
}

qint32 TMirel32_::ShowMsg(quint32 MsgType, qint32 ViewStyle, const QString &Text, const QString &Caption,
                          const QString &MoreText)
{
    // Before the message list exists and after it is freed, the message is dropped and 0 is
    // returned.
    return MessageList ? MessageList->AddMessage(MsgType, ViewStyle, Text, Caption, MoreText) : 0;
}

namespace {
// Lays the visible, not minimised MDI children out side by side (Horizontal: one above the other).
void TileChildren(QMdiArea *Area, bool Horizontal)
{
    // Collected first, because the share of each window depends on how many take part.
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *w : Area->subWindowList())
        if (w->isVisible() && !w->isMinimized())
            windows.append(w);
    if (windows.isEmpty())
        return;
    const QRect r = Area->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *w = windows.at(i);
        // A maximised child fills the area, so it is brought back to normal before it gets its
        // place.
        if (w->isMaximized())
            w->showNormal();
        if (Horizontal) {
            // The division drops the remainder, and the last window takes it up: a height of 100
            // for three windows gives tops at 0, 33 and 66 with heights 33, 33 and 34.
            const int h = r.height() / n;
            w->setGeometry(0, i * h, r.width(), i == n - 1 ? r.height() - i * h : h);
        } else {
            const int wd = r.width() / n;
            w->setGeometry(i * wd, 0, i == n - 1 ? r.width() - i * wd : wd, r.height());
        }
    }
}
} // namespace

// Tiles twice with pending events handled in between. Restoring maximised children can change the
// client area, and the second pass measures it again once those changes have gone through.
void TMirel32_::tileHorizontal()
{
    if (!MainForm())
        return;
    TileChildren(MainForm()->MDIClient, true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    TileChildren(MainForm()->MDIClient, true);
}

void TMirel32_::tileVertical()
{
    if (!MainForm())
        return;
    TileChildren(MainForm()->MDIClient, false);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    TileChildren(MainForm()->MDIClient, false);
}

void TMirel32_::cascade()
{
    if (MainForm())
        MainForm()->MDIClient->cascadeSubWindows();
}

void TMirel32_::arrangeIcons()
{
    if (!MainForm())
        return;
    // The minimised children line up along the lower edge.
    const QRect r = MainForm()->MDIClient->viewport()->rect();
    // Grows by the width of each child placed: two minimised children 160 wide stand at 0 and 160.
    int x = 0;
    for (QMdiSubWindow *w : MainForm()->MDIClient->subWindowList())
        if (w->isMinimized()) {
            const QSize s = w->size();
            w->move(x, r.height() - s.height());
            x += s.width();
        }
}

IProjectDataTree *TMirel32_::ProjectDataTree() { return DataTree.get(); }

IMapWindowsDataTree *TMirel32_::MapWindowsDataTree() { return DataTree.get(); }

QWidget *TMirel32_::GetMainForm()
{
    return MainForm();
}

// Returns the marked project, or null when none is open, so the caller can go on working with it.
TMRProject_ *TMirel32_::MarkProjectModified()
{
    if (Project)
        Project->SetChanged(true);
    return Project;
}

void TMirel32_::FullScreenOptions() { ShowFullScreenOptionsDialog(GetMainForm(), this); }

void TMirel32_::SetSplashStatus(const QString &Text)
{
    if (Splash)
        Splash->SetStatus2(Text);
}

void TMirel32_::ClearCategoriesTree()
{
    try {
        if (TMainF *mainForm = MainForm())
            if (TNodePoint *root = mainForm->tvCategories->Root())
                root->Clear();
    } catch (...) {
        // Clearing the categories tree ignores failures: the tree is cleared again with the next project.
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Windows-menu list

qint32 TMirel32_::WindowListId(const void *Object)
{
    // Gives each address a number from 1 upwards for the life of the process: the first object
    // gets 1, the second 2, and the first gets 1 again when asked later. Null gives 0. Numbers are
    // not taken back when an entry leaves the list.
    static QHash<const void *, qint32> ids;
    static qint32 next = 0;
    if (!Object)
        return 0;
    auto it = ids.find(Object);
    if (it != ids.end())
        return it.value();
    return ids.insert(Object, ++next).value();
}

void TMirel32_::AddToWindowList(const void *Object, const QString &Name, const QString &ImageName)
{
    if (!VariantList || !Object)
        return;
    const OleVariant id(WindowListId(Object));
    // An object already listed is left as it is, even if the name differs now; RenameInWindowList
    // changes names.
    if (VariantList->IndexOfValue(id) >= 0)
        return;
    const int index = VariantList->Add(Name, id);
    if (index < 0)
        return;
    // Stays -1 when there is no image catalogue.
    qint32 image = -1;
    if (TImageList_ *images = ImageList())
        image = images->IndexOf(ImageName);
    VariantList->GetItem(index)->Data = OleVariant(image);
}

// The number belongs to the address as this pointer type gives it. Pass a pointer of the same type
// when removing or renaming, because converting to a base class can change the address and so the
// number.
void TMirel32_::AddToWindowList(TMapWindow_ *Window)
{
    if (Window)
        AddToWindowList(Window, Window->GetCaption(), QStringLiteral("_window_Map"));
}

void TMirel32_::AddToWindowList(TDBWindow_ *Window)
{
    if (Window)
        AddToWindowList(Window, Window->GetCaption(), QStringLiteral("_window_DB"));
}

void TMirel32_::AddToWindowList(TDataTree_ *Tree)
{
    if (Tree)
        AddToWindowList(Tree, Tree->Caption(), QStringLiteral("_tree"));
}

void TMirel32_::AddToWindowList(TMessageList_ *List)
{
    // A list without a panel is entered with an empty name.
    if (List)
        AddToWindowList(List, List->Panel ? List->Panel->windowTitle() : QString(),
                        QStringLiteral("_window_Messages"));
}

void TMirel32_::RemoveFromWindowList(const void *Object)
{
    if (!VariantList || !Object)
        return;
    // An object that was never listed gets a fresh number here, which matches no entry, so nothing
    // is deleted.
    const int index = VariantList->IndexOfValue(OleVariant(WindowListId(Object)));
    if (index >= 0)
        VariantList->Delete(index);
}

void TMirel32_::RenameInWindowList(const void *Object, const QString &Name)
{
    if (!VariantList || !Object)
        return;
    const int index = VariantList->IndexOfValue(OleVariant(WindowListId(Object)));
    if (index < 0)
        return;
    // The name is set on the item and through Put, so both ways of reading it give the new text.
    VariantList->GetItem(index)->Name = Name;
    VariantList->Put(index, Name);
}

void TMirel32_::AddToControlGroup(QObject *Component, const QString &GroupName)
{
    // An empty name and "none" both mean that the component belongs to no group.
    if (GroupName.isEmpty() || GroupName == QStringLiteral("none") || !Component || !ControlGroups)
        return;
    TControls_ *group = ControlGroups->GetGroup(GroupName);
    // The form class follows from the group name alone and is set again at each call, so adding
    // more components to a group does not change it.
    if (GroupName == QStringLiteral("windowMap"))
        group->FormClass = TGroupFormClass::MapWindow;
    else if (GroupName == QStringLiteral("windowDB"))
        group->FormClass = TGroupFormClass::DBWindow;
    else
        group->FormClass = TGroupFormClass::None;
    group->Add(Component);
}

// Brings a map window to the front. An active table window is left alone; with no map window at
// all a new one is made; an active map window just gets the focus; otherwise the first map child
// is activated.
void TMirel32_::ActivateMapWindow()
{
    TMainF *mainForm = MainForm();
    if (!mainForm || !MapWindows)
        return;
    QMdiSubWindow *activeSub = mainForm->MDIClient->activeSubWindow();
    QWidget *active = activeSub ? activeSub->widget() : nullptr;
    if (qobject_cast<TDBWindowF *>(active))
        return;
    const auto focus = [](TMapWindowF *form) {
        // Inside the MDI area the form's parent is its sub-window, and that is what has to be
        // activated. A form outside the area skips this and only takes the focus.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
            sub->mdiArea()->setActiveSubWindow(sub);
        form->setFocus();
        if (form->MapOcx)
            form->MapOcx->setFocus();
    };
    if (MapWindows->Count() == 0) {
        if (TMapWindow_ *window = MapWindows->Add(0))
            focus(window->MapForm());
        return;
    }
    if (auto *form = qobject_cast<TMapWindowF *>(active)) {
        // The kernel knows the window by its handle cut to 32 bits; both calls below must use the
        // same key.
        const OleVariant key(quint32(quintptr(WidgetHandle(form))));
        bool takeFocus = false;
        // The form itself gets the focus only when the kernel answers, and answers yes. The map
        // control, if there is one, takes the focus afterwards in either case.
        if (KernelIntf && SUCCEEDED(KernelIntf->windowTakesFocus(key, takeFocus)) && takeFocus)
            form->setFocus();
        if (form->MapOcx)
            form->MapOcx->setFocus();
        if (KernelIntf)
            KernelIntf->setActiveWindow(key, 1);
        return;
    }
    // Qt lists the children in order of creation by default, so the oldest map window is chosen.
    for (QMdiSubWindow *sub : mainForm->MDIClient->subWindowList())
        if (auto *form = qobject_cast<TMapWindowF *>(sub->widget())) {
            focus(form);
            return;
        }
}

// ---------------------------------------------------------------------------------------------------------------
// Main form: close query, shut-down, placement

bool TMirel32_::MainFormCloseQuery()
{
    // A close mode of 65535 closes without asking. Any other value except 0 refuses, and 0 goes on
    // to the tests below.
    if (CloseMode == 65535)
        return true;
    if (CloseMode != 0)
        return false;
    // The lowest bit of UIState must be set: 3 passes, 2 refuses. The last test keeps a second
    // close request from starting while one is still being answered.
    if (!(UIState & 1) || !CanClose || CloseQueryRunning)
        return false;
    return CloseCurrentProject();
}

// Runs once the form is really closing, after MainFormCloseQuery has agreed.
void TMirel32_::MainFormClose()
{
    // The splash of a start or an opening still running goes with the main form: it refuses to close, and a shown
    // splash would keep the program running without a main window.
    DropSplash();
    SaveOnShutDown();
}

// Writes the user's settings while the panels, options and kernel still exist, so it has to run
// before Destruct. Each part has its own guard, so one that fails does not keep the others from
// being saved.
void TMirel32_::SaveOnShutDown()
{
    TMainF *mainForm = MainForm();
    // 1.
    Guarded([this] {
        if (DockManager)
            DockManager->SaveLayout(HKEY_CURRENT_USER, DOCKS_KEY);
    });
    // 2.
    Guarded([this] {
        if (UserClients)
            UserClients->NotifyClose();
    });
    // 3.
    Guarded([this] {
        if (Options) {
            // Set before the options are saved, since DecideProject reads it at the next start. A
            // project without a file name leaves the earlier entry as it is.
            if (Project && !Project->FileName.isEmpty())
                Options->Common()->SetLastProject(Project->FileName);
            SaveSystemOptions(*Options);
        }
    });
    Guarded([this] {
        if (Templates)
            Templates->SaveToRegistry(HKEY_CURRENT_USER, TEMPLATES_KEY);
    });
    Guarded([this] {
        if (KernelIntf)
            if (const ComPtr<ISubstPathManager> paths = KernelIntf->substPathManager())
                paths->saveToRegistry(HKEY_CURRENT_USER, SUBSTPATHS_KEY);
    });
    // 4.
    Guarded([this, mainForm] {
        if (ToolBars)
            ToolBars->SaveLayoutToRegistry(HKEY_CURRENT_USER, TOOLBARS_KEY);
        if (Project && mainForm) {
            TRegistry reg;
            if (reg.OpenKey(TOOLBARS_KEY, true))
                reg.WriteBool(QStringLiteral("MainMenuVisible"), mainForm->TBMainMenu->isVisible());
        }
    });
    // 5.
    Guarded([mainForm] {
        if (!mainForm)
            return;
        TRegistry reg;
        if (!reg.OpenKey(DATATREE_KEY, true))
            return;
        // 0 stands for a floating panel or one without a dock area; a panel docked on the left is
        // stored as 1, one at the bottom as 4.
        qint32 dock = 0;
        if (!mainForm->tbDataTree->isFloating())
            switch (mainForm->dockWidgetArea(mainForm->tbDataTree)) {
            case Qt::LeftDockWidgetArea: dock = 1; break;
            case Qt::TopDockWidgetArea: dock = 2; break;
            case Qt::RightDockWidgetArea: dock = 3; break;
            case Qt::BottomDockWidgetArea: dock = 4; break;
            default: break;
            }
        reg.WriteInteger(QStringLiteral("CurrentDock"), dock);
        // Closed first, because SavePanelPosToRegistry is given the same key and works on it by
        // itself.
        reg.CloseKey();
        SavePanelPosToRegistry(DATATREE_KEY, mainForm->tbDataTree);
    });
    // 6.
    Guarded([this] { SaveMainWindowPlacement(); });
}

void TMirel32_::SaveMainWindowPlacement()
{
    TMainF *mainForm = MainForm();
    if (!mainForm)
        return;
    TRegistry reg;
    if (!reg.OpenKey(SystemOptionsKey, true))
        return;
    const bool maximized = ShowsMaximized(mainForm); // minimised from maximised too
    // The normal geometry is the size the window returns to, so a maximised window does not store
    // the whole screen as its size.
    const QRect r = mainForm->NormalGeometry();
    reg.WriteBool(QStringLiteral("MainWindowMaximized"), maximized);
    reg.WriteInteger(QStringLiteral("MainWindowLeft"), r.left());
    reg.WriteInteger(QStringLiteral("MainWindowTop"), r.top());
    reg.WriteInteger(QStringLiteral("MainWindowWidth"), r.width());
    reg.WriteInteger(QStringLiteral("MainWindowHeight"), r.height());
}

// The counterpart of SaveMainWindowPlacement. With the parameter readPosition set to false the
// form keeps the place it has.
void TMirel32_::RestoreMainWindowPlacement()
{
    TMainF *mainForm = MainForm();
    if (!mainForm || !Params->GetBoolParam(QStringLiteral("readPosition"), true))
        return;
    TRegistry reg(true);
    // No stored options, as on a first start: the window opens maximised.
    if (!reg.OpenKeyReadOnly(SystemOptionsKey)) {
        mainForm->setWindowState(mainForm->windowState() | Qt::WindowMaximized);
        return;
    }
    try {
        // An absent value counts as maximised, while one that cannot be read counts as not
        // maximised.
        bool maximized = true;
        if (reg.ValueExists(QStringLiteral("MainWindowMaximized"))) {
            try {
                maximized = reg.ReadBool(QStringLiteral("MainWindowMaximized"));
            } catch (...) {
                maximized = false;
            }
        }
        // Starts from the form's present geometry, so a value absent from the registry leaves that
        // side as it is. The position is moved first and the size set afterwards, which keeps the
        // left and top edges.
        QRect r = mainForm->geometry();
        if (reg.ValueExists(QStringLiteral("MainWindowLeft")))
            r.moveLeft(reg.ReadInteger(QStringLiteral("MainWindowLeft")));
        if (reg.ValueExists(QStringLiteral("MainWindowTop")))
            r.moveTop(reg.ReadInteger(QStringLiteral("MainWindowTop")));
        if (reg.ValueExists(QStringLiteral("MainWindowWidth")))
            r.setWidth(reg.ReadInteger(QStringLiteral("MainWindowWidth")));
        if (reg.ValueExists(QStringLiteral("MainWindowHeight")))
            r.setHeight(reg.ReadInteger(QStringLiteral("MainWindowHeight")));
        // A place stored on a larger screen is fitted to this one's working area.
        if (const QScreen *screen = QGuiApplication::screenAt(r.center()) ? QGuiApplication::screenAt(r.center())
                                                                           : mainForm->screen()) {
            const QRect area = screen->availableGeometry();
            // The size is cut down before the position is clamped; otherwise the upper limit could
            // fall below the lower one, which std::clamp does not allow.
            r.setWidth(std::min(r.width(), area.width()));
            r.setHeight(std::min(r.height(), area.height()));
            // The right edge of a QRect is left + width - 1, hence the + 1. On an area from 0 to
            // 1919, a window 800 wide stored at left 1800 gets the limit 1919 - 800 + 1 = 1120 and
            // moves there.
            if (!area.contains(r))
                r.moveTo(std::clamp(r.left(), area.left(), area.right() - r.width() + 1),
                         std::clamp(r.top(), area.top(), area.bottom() - r.height() + 1));
        }
        // Set before maximising, so the window has this place to return to when it is restored.
        mainForm->setGeometry(r);
        if (maximized)
            mainForm->setWindowState(mainForm->windowState() | Qt::WindowMaximized);
    } catch (...) {
        DebugLogException(QStringLiteral("TMirel32_.RestoreMainWindowPlacement"));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Options host

void TMirel32_::OptionsChanged(const QString &EventName)
{
    // Of the three events this method is called with, just this one writes to the registry.
    if (EventName == QStringLiteral("onChangeOptions") && Options)
        Guarded([this] { SaveSystemOptions(*Options); });
    // Until Construct has finished, changes are not passed on, so listeners at the kernel do not
    // hear of a half-built application.
    if (KernelIntf && Constructed)
        KernelIntf->fireEvent(EventName);
}

// Kind 0 sends all four curve values and 1 to 4 send one each: 2, for example, sends the method
// alone. Another number sends nothing. Errors are logged and not passed on.
void TMirel32_::ApplyCurveOptions(qint32 Kind)
{
    if (!KernelIntf || !Options)
        return;
    try {
        const ComPtr<IMRKernelService> service = KernelIntf.query<IMRKernelService>();
        if (!service)
            return;
        TSystemOptions_Edit_ *edit = Options->Edit();
        if (Kind == 0 || Kind == 1)
            service->setCurveValue(MRCURVE_READ, OleVariant(edit->CurveRead()));
        if (Kind == 0 || Kind == 2)
            service->setCurveValue(MRCURVE_METHOD, OleVariant(edit->CurveMtd()));
        if (Kind == 0 || Kind == 3)
            service->setCurveValue(MRCURVE_PROCESS, OleVariant(edit->CurveProc()));
        if (Kind == 0 || Kind == 4)
            service->setCurveValue(MRCURVE_LENGTH, OleVariant(edit->CurveLen()));
    } catch (...) {
        DebugLogException(QStringLiteral("TMirel32_.ApplyCurveOptions"));
    }
}

// Kind 1 is the value for new data, 2 the one for opened data, and 0 sends both.
void TMirel32_::ApplyData3DOptions(qint32 Kind)
{
    if (!KernelIntf || !Options)
        return;
    try {
        const ComPtr<IMRCache> cache = KernelIntf->cache();
        if (!cache)
            return;
        // Without an open project the general options stand alone.
        TMRProjectSettings_ *project = Project ? Project->Settings() : nullptr;
        if (Kind == 0 || Kind == 1) {
            // The general value is set first and then overwritten if the option allows it and the
            // project has a value of its own. With 1 in the options and 3 in the project the cache
            // ends at 3; a project value of -1 counts as unset and leaves 1.
            cache->setData3D(1, Options->Edit()->Data3DNew());
            if (Options->Edit()->Data3DNewByProject() && project && project->Data3DNew() >= 0)
                cache->setData3D(1, project->Data3DNew());
        }
        if (Kind == 0 || Kind == 2) {
            cache->setData3D(2, Options->Edit()->Data3DOpen());
            if (Options->Edit()->Data3DOpenByProject() && project && project->Data3DOpen() >= 0)
                cache->setData3D(2, project->Data3DOpen());
        }
    } catch (...) {
        // Handing the 3D data options to the kernel swallows errors: the kernel keeps the values it has.
    }
}

void TMirel32_::MessagesToWindowChanged(bool Value)
{
    // A change before the list exists is not lost, since Construct reads the option when it sets
    // up the list.
    if (MessageList)
        MessageList->ShowOnMessage = Value;
}

void TMirel32_::ToolBarsShowHintChanged(bool Value)
{
    if (ToolBars)
        ToolBars->SetShowHint(Value);
}

void TMirel32_::AutoSaveIntervalChanged(qint32 Interval)
{
    // Before the timer exists nothing is done here; Construct takes the interval from the options
    // when it makes the timer. On a running timer Qt starts the new interval afresh.
    if (AutoSaveTimer)
        AutoSaveTimer->setInterval(Interval);
}

QString TMirel32_::CurrentLanguageCode()
{
    // English stands in only while there are no options. An empty code in the options is returned
    // as it is, whereas LoadLanguages replaces it.
    return Options ? Options->LanguageCode() : QStringLiteral("en");
}

void TMirel32_::AddRecentProject(const QString &FileName)
{
    // The list of closed projects hangs on the common options, so each link is tested; without it
    // the name is not recorded.
    if (Options && Options->Common() && Options->Common()->ClosedData())
        Options->Common()->ClosedData()->AddProject(FileName);
}
