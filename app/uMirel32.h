// The one internal application object of mirel32 (TMirel32_). It wraps the main form as a TWindow_ and owns, from
// start to shut-down, the options, the log, the kernel connection with its language manager, the message pane,
// the dock manager, the templates, the window lists, the toolbars, the status bar, the help hook, the GPS object
// and the user clients. Every window, dialog and automation object reaches them through AppObject.
//
// The constructor builds everything in a fixed order; a step that must succeed raises, and a constructor that
// raises has released what it built. The destructor releases in the reverse spirit, each step on its own, so one
// failure does not leave the rest (the kernel above all) unreleased.
#pragma once

#include "app/uLogFile.h"
#include "automation/uSystemOptions.h"
#include "app/uMRCustomToolbars.h"
#include "automation/uAutomationHost.h"
#include "datatree/uDataTreeHost.h"
#include "mapwindows/uMapWindowsHost.h"
#include "mapwindows/uWindows.h"
#include "foundation/uActions.h"
#include "foundation/uMirelStatusBar.h"
#include "foundation/uScreenCursors.h"
#include "foundation/uToolBars.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMirelGPSIntf.h"
#include "platform/uComObj.h"
#include "platform/uGlyphorShare.h"
#include "platform/uOleVariant.h"
#include "platform/uSharedMemory.h"
#include "legend/uLegendHost.h"
#include "project/uProjectHost.h"
#include "colour/fColSym.h"
#include "transfers/fColorTransfers.h"
#include "colour/uColorTransfers.h"
#include "transfers/fTransferLists.h"
#include "transfers/uSymbolTransfers.h"
#include "transfers/uTransfersHost.h"
#include "projectdef/fZnackyDBF.h"

#include <QCursor>
#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class QMenu;
class QTimer;
class TControlsList_;
class TDataItem_;
class TDataTree_;
class TDBWindow_;
class TDBWindows_;
class TDockManager_;
class THTMLHelpHook;
class ILayerDialogsHost;
class THelpContextReader_;
class TMainF;
class TMapWindow_;
class TMRKernelEventSink_;
class TMRLangManagerEventSink_;
class QKeyEvent;
struct TMessage;
class TMapWindows_;
class TMessageList_;
class TMirelParams_;
class TMRProject_;
class TPopupMenuList;
class TPopupMenuEx;
class TSplashF;
class TTemplateList_;
class TToolBars;
class TUserClients_;
class TVariantList;
class TWindows_;

// Registry keys of the application (current user; the ".DEFAULT" forms under HKEY_USERS).
inline const QString MIREL_KEY = QStringLiteral("Software\\Mirel Software\\Mirel 2001");
inline const QString TEMPLATES_KEY = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Templates");
inline const QString SUBSTPATHS_KEY = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\SubstPaths");
inline const QString DATATREE_KEY = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\DataTree");
// The default project next to the program.
inline const QString DEFAULT_PROJECT_FILE = QStringLiteral("MR2001DefaultProject.xml");


class TMirel32_ : public TWindow_,
                  public IOptionsHost,
                  public IProjectHost,
                  public IToolBarsApplication,
                  public IMapWindowsHost,
                  public IAutomationHost,
                  public IDataTreeHost {
    Q_OBJECT
public:
    // Builds the application (see the file comment); takes over Params. Raises when the start cannot go on.
    TMirel32_(TMainF *MainForm, std::unique_ptr<TMirelParams_> Params, TSplashF *Splash,
              const ComPtr<IDispatch> &AutomationIntf);
    ~TMirel32_() override;

    // ---- fields
    ComPtr<IDispatch> AutomationIntf;
    bool UpdateCheckPending = false;
    QTimer *AutoSaveTimer = nullptr;
    // Evaluates stale command states and runs owed idle passes; stopped while there is nothing to do.
    QPointer<QTimer> ActionsIdleTimer;
    bool Closing = false;
    std::array<double, 3> LineParams{0, 0, 0};
    bool LoadStage2Pending = false;
    bool CloseQueryRunning = false;
    bool MapWindowCloseQuery = true;
    bool UserToolbarInProject = false;
    TMRProject_ *Project = nullptr;
    QList<qint32> CursorStack;
    std::unique_ptr<TDataTree_> DataTree;
    ComPtr<IDataConvertMR> Converter;
    std::unique_ptr<TDBWindows_> DBWindows;
    ComPtr<IMRCommObject> CommObject;
    TDockManager_ *DockManager = nullptr;
    bool ProjectOpenPending = false;
    bool FirstIdlePending = false;
    bool NoSavedDockLayout = false;
    std::unique_ptr<THelpContextReader_> HelpContextReader;
    std::unique_ptr<THTMLHelpHook> HelpHook;
    std::array<QAction *, 5> ListMenuItems{};
    std::array<QMenu *, 5> ListMenus{};
    std::unique_ptr<TMapWindows_> MapWindows;
    std::unique_ptr<TMessageList_> MessageList;
    qint32 LastWindowState = -1;
    double LastMemoryPercent = 0;
    QString RunLogFile;
    std::unique_ptr<TMirelParams_> Params;
    std::unique_ptr<TPopupMenuList> PopupMenuList; // the popup menus built from XML
    QString IdleText;
    bool Constructed = false;
    bool SendOnIdleEvent = false;
    std::unique_ptr<TSharedMemory> SymEditorMapping;
    double SnapRadius = 0;
    QPointer<TSplashF> Splash;
    std::unique_ptr<QDomDocument> XMLDocument;
    std::unique_ptr<TMirelStatusBar_> StatusBar;
    OleVariant KernelLoadArg;
    std::unique_ptr<TSystemOptions_> Options;
    std::unique_ptr<TTemplateList_> Templates;
    ComPtr<IUnknown> CadastralConnector;
    qint32 Busy = 0;
    // Map windows waiting for their drawing (their wait pumps the event queue): no idle pass while they wait.
    qint32 MapWindowsDrawing = 0;
    ComPtr<IMirelGPS> GPS;
    ComPtr<IMirelKernel> KernelIntf; // the kernel server
    std::unique_ptr<TToolBars> ToolBars;
    bool ActionsUpdated = false;
    bool Loading = false;
    std::unique_ptr<TUserClients_> UserClients;
    QStringList UserToolbarNames;
    qint32 UserToolbarChoice = -1;
    std::unique_ptr<TControlsList_> ControlGroups;
    // Custom toolbars of outside commands (entries removed by key on a kernel event).
    std::unique_ptr<TMRCustomToolbars> CustomToolbars = std::make_unique<TMRCustomToolbars>();
    std::unique_ptr<TWindows_> Windows;
    std::unique_ptr<TVariantList> VariantList;
    // The action registry and the image catalogue of the loaded environment.
    std::unique_ptr<TActions_> ActionList;
    std::unique_ptr<TImageList_> ImageCatalogue;
    // The close properties of the automation interface (closeMode 65535 closes without asking).
    bool CanClose = true;
    qint32 CloseMode = 0;
    // Bit 0 enabled, bit 1 hourglass.
    qint32 UIState = 1;
    TLogWriter LogWriter;

    // ---- construction helpers
    // The default project file: "MR2001DefaultProject.xml" in the folder "defaultProject" next to the program
    // (DefaultProjectFileOverride in its place when set).
    static QString DefaultProjectFile();
    static inline QString DefaultProjectFileOverride;
    // Loads the default project next to the program into XMLDocument; a parse error is shown in one message box.
    bool CheckDefaultProject();
    // First start without a stored dock layout: the left panels in one tab group, the message panel hidden.
    void ResetDockLayout();
    // The code page of the open project, else the system's.
    qint32 KernelCodePage();

    // ---- accessors
    TMainF *MainForm() const;
    IMirelKernel *Kernel() override { return KernelIntf.get(); }
    ComPtr<IMRLanguageManager> LanguageManager() override;
    TActions_ *Actions() override;
    TImageList_ *ImageList() override;
    TPopupMenuList *PopupMenus() override { return PopupMenuList.get(); }
    QMenu *GetListMenu(const QString &Name) override;
    QMainWindow *ToolBarHost() override;
    // The text of a language key; Fallback without a language manager.
    QString GetLangText(const QString &Key, const QString &Fallback = QString()) override;
    TMapWindow_ *ActiveMapWindow() override;
    TDBWindow_ *ActiveDBWindow() override;
    ComPtr<ITDataCollection> DataCollection() override;
    ComPtr<IPropCon> PropertyContainer();
    IDataConvertMR *DataConverter() const { return Converter.get(); }
    bool Enabled() const override { return (UIState & 1) != 0; }
    bool ReadyForEdit() override;
    static constexpr qint32 ProgramVersion = 95;
    // Adapters for the foundation's action registry and status bar, which take the kernel by reference.
    IActionsApplication *ActionsApplication() const;
    IStatusBarApplication *StatusBarApplication() const;

    // ---- services every subsystem calls
    void WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source, qint32 Category,
                  qint32 SecondNumber) override;
    void Log(qint32 Level, qint32 Category, const QString &Text) override
    {
        WriteLog(Level, 0, Text, Source, Category, 0);
    }
    void PushCursor(qint32 Cursor) override;
    void PopCursor() override;
    qint32 ShowMsg(quint32 MsgType, qint32 ViewStyle, const QString &Text, const QString &Caption,
                   const QString &MoreText) override;
    void tileHorizontal() override;
    void tileVertical() override;
    void cascade() override;
    void arrangeIcons() override;
    TMRProject_ *MarkProjectModified() override;
    // The project host's view of the application.
    TMRProject_ *GetProject() override { return Project; }
    QDomDocument *StandardDocument() override { return XMLDocument.get(); }
    QString CurrentLanguageCode() override;
    void AddRecentProject(const QString &FileName) override;
    TDataTree_ *GetDataTree() override { return DataTree.get(); }
    IProjectDataTree *ProjectDataTree() override;
    // The models object an automation client set (automation member "models"); empty until one does.
    ComPtr<IUnknown> Models;
    ComPtr<IUnknown> GetModels() override { return Models; }
    // The raster-manager value an automation client set (automation member "rasterMgr"); empty until one does.
    OleVariant RasterMgr;
    // Whether the map windows' legends are in their full-screen state (FullScreen toggles it).
    bool ShowedFullScreen = false;
    QWidget *GetMainForm() override;
    TImageList_ *Images() override { return ImageList(); }
    ComPtr<IDataConvertMR> DataConvert() override { return Converter; }
    void InvalidateActions() override { ActionsUpdated = false; }
    void TileHorizontal() override { tileHorizontal(); }
    void SetSplashStatus(const QString &Text) override;
    // The full-screen options dialog; its answer is not used.
    void FullScreenOptions() override;
    void ClearCategoriesTree() override;
    // The project asks for its categories panel to be rebuilt (RefreshCategoriesPanel), or its categories were
    // replaced by new objects (the categories editor): both rebuild the main form's categories tree.
    void RefreshCategories() override;
    void CategoriesReplaced() override;
    void HideEmptySubmenus() override { HideEmptyMainSubmenus(); }
    void SetProjectClosing(bool Value) override { Closing = Value; }
    // ---- the project's default colours and symbols from the definitions of the edited tables
    bool IsProjectClosing() override { return Closing; }
    QString ProjectLangText(const QString &Key, const QString &Fallback) override
    {
        return GetLangText(Key, Fallback);
    }
    void ShowErrorMsg(const QString &Title, const QString &Text) override { ShowMsg(16, 0, Text, Title, QString()); }
    void ShowWarningMsg(const QString &Title, const QString &Text) override { ShowMsg(48, 0, Text, Title, QString()); }
    void RedrawOwnerDrawImage(const QString &Id) override { UpdateOwnerDrawImage(Id); }
    // ---- end of the project's default colours and symbols
    void ReleaseMemoryManagerState() override { ClearCacheMemoryQuietly(); }
    void ProjectFreed(TMRProject_ *Freed) override
    {
        if (Project == Freed) {
            Project = nullptr;
            Closing = false;
        }
    }
    // The project's attribute-table windows (app/uMirel32Project.cpp).
    bool ReadDBWindows(const QList<QDomElement> &Elements) override;
    bool WriteDBWindows(QDomDocument &Document, QDomElement &Root) override;
    // The project's data tree section (app/uMirel32Project.cpp).
    bool ReadDataTree(const TXmlNode &Element) override;
    void ScanDataAhead(const TXmlNode &Element, bool WorkingDirectoryRead) override;
    // The project file about to be opened, read before anything of the open is made, with the scans of the data
    // sources its data tree names begun (see TMRProject_::TakeFileAhead).
    TProjectFileAhead ReadProjectAhead(const QString &FileName);
    bool WriteDataTree(QDomDocument &Document, QDomElement &Root, bool &Failed) override;
    void ActivateMarkedDBWindows() override;
    void FlushDBGrids() override;

    // ---- members whose bodies come with the event handling, named objects, menus, commands, the project
    // lifecycle, libraries and transfers
    void ApplicationIdle();
    void UpdateMainCaption(const QString &ProjectCaption);
    void InitProjectSettings() { ApplyProjectSettings(); }
    void SetProjectFolderSubstPath(const QString &FileName, QString &Previous);
    // ---- the project folder of a file about to be written (app/uMirel32Project.cpp)
    // A file that does not exist yet but whose folder does (a save to a new file) names the project folder too,
    // so that the paths written into it are stored under "_ProjectFolder".
    void PointProjectFolderAtNewFile(const QString &FileName);
    void ClearObjects() override;
    void UpdateActions() override;
    void EnableApplication(qint32 Flags) override;
    void SetKernelObject(const QString &Name, const OleVariant &Value);
    void RefreshKernelObjects(const QString &Prefix) override;
    void ClearKernelObject(const QString &Prefix) override;
    // The object an object path names ("mapWindows.activeMapWindow.legend" ...); nil when the path names nothing or
    // the object is absent.
    ComPtr<IUnknown> GetObjectByName(const QString &Path) override;
    // The "mapWindows" branch of an object path: Rest is the lower-cased text after "mapwindows".
    ComPtr<IUnknown> MapWindowsObject(const QString &Rest);
    // GetObjectByName, else a new object when the name is a registered ProgID.
    ComPtr<IUnknown> ResolveOrCreateObject(const QString &Name);
    // The value of the connections server's store entry (never created here).
    ComPtr<IUnknown> Connections() override;
    bool UpdateObject(qint32 Index) override;
    void CommandItemClick(QAction *Item);
    void ShowPopupMenuByName(const QString &Name, qint32 X, qint32 Y, const ComPtr<IDispatch> &Context,
                             const OleVariant &ContextValue) override;
    bool LoadMainMenuFromXML(const QDomElement &Element);
    bool LoadPopupMenusFromXML(const QDomElement &Element);
    bool LoadToolbarsFromXML(const QDomElement &Element);
    // The project's environment (the project host's view): the menus, popup items and toolbars built before go,
    // with the actions the previous project brought; the project's own actions join the standard ones.
    void BeginEnvironment(const QList<QDomElement> &ProjectActions) override;
    bool ReadMainMenu(const QDomElement &Element) override { return LoadMainMenuFromXML(Element); }
    bool ReadPopupMenu(const QDomElement &Element) override { return LoadPopupMenusFromXML(Element); }
    bool ReadToolBars(const QDomElement &Element) override { return LoadToolbarsFromXML(Element); }
    // A menu item or toolbar button that names no action: the name is logged once for each environment.
    void ReportUnknownAction(const QString &Name) override;
    // The actions the open project brought, and the action names already reported unknown.
    QList<TAction_ *> ProjectActions;
    QSet<QString> UnknownActions;

    // ---- menus, popup menus and toolbars built from the project's XML
    bool LoadSubmenuFromXML(const QDomElement &Node, QMenu *Parent, bool KeepImage);
    bool LoadMenuItemFromXML(QAction *Item, const QDomElement &Node, bool KeepChecked, bool KeepImage);
    TPopupMenuEx *GetWindowPopupMenu(const QString &WindowKind) override;
    void ShowPopupMenu(TPopupMenuEx *Popup, qint32 X, qint32 Y, const OleVariant &Context) override;
    void ClearPopupMenu(TPopupMenuEx *Popup);
    // The items the kernel adds to a popup before it opens (see ShowPopupMenu).
    void AddKernelPopupItems(TPopupMenuEx *Popup, const OleVariant &Captions, const OleVariant &Images,
                             const OleVariant &Flags);
    void OnPopupItemClick(QAction *Item);
    void OnToolbarItemClick(QAction *Item);
    void HideEmptySubmenus(QMenu *Menu);
    void HideEmptyMainSubmenus();
    void FillListMenu(QMenu *Menu);
    void FillOneListMenu(QMenu *Menu, qint32 Code);
    // The windows list: the active MDI form, the form of a listed entry (map windows), showing an entry.
    QWidget *ActiveMDIForm();
    QWidget *WindowListForm(const OleVariant &Id);
    void ShowListedWindow(const OleVariant &Id);
    // The toolbar layout in the registry and in a layout file chosen by the user (0 done, 1 cancelled or nothing
    // read, E_FAIL on failure).
    void SaveToolBarsToRegistry() override;
    void LoadToolBarsFromRegistry() override;
    qint32 ExportToolbarsPosition() override;
    qint32 ImportToolbarsPosition() override;
    // Right button on a tool dock or toolbar: the popup "windowToolBars".
    // True when the press showed the toolbars popup (the press then goes no further).
    bool OnToolDockMouseDown(QWidget *Dock, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &Global);
    // Loads the images, actions, menus and toolbars of the standard environment (the default project document).
    bool LoadStandardEnvironment();
    // The popup shown last by ShowPopupMenuByName, and the counter of popup showings.
    QPointer<TPopupMenuEx> LastPopup;
    qint32 PopupCounter = 0;
    TAction_ *LastAction = nullptr;

    // ---- commands and action states
    void RunAction(TAction_ *Action) override;
    qint32 RunCommand(const QString &Name) override;
    void UpdateChecked(TAction_ *Action);
    // A pass over the actions refreshes the kernel's objects of the active map window once, for the first checked
    // state it reads; the others read them as they are.
    bool ActionsPass = false;
    bool ActiveWindowObjectsFresh = false;
    void UpdateEnabled(TAction_ *Action, qint32 Level);
    qint32 ActiveCommandLevel();
    void UpdateActionsByName(const QStringList &Names);
    void UpdateOwnerChangeImage(const QString &Id);
    void UpdateOwnerDrawImage(const QString &Id);
    void RefreshOwnerDrawImages();
    void OnStatusPanelDblClick(qint32 Panel);
    // Shows the edit table of a geometry kind in the map windows (see the members' texts in the automation).
    bool SetVisibleEditObject(qint32 Kind, bool ShowMessage) override;
    HRESULT SetVisibleEditObjectEx(qint32 Flags, qint32 Kind) override;
    void ShowNoEditTable(qint32 Kind);
    // Starts creating a new map object of the subcategory in the edited database.
    void StartNewObject(class TSubcategory_ *Subcategory);
    // The first database item ready for editing whose file is Database (a path, or a bare file name); nil when none.
    TDataItem_ *DatabaseForSubcategory(const QString &Database) const;
    // Makes the table of a new object in the edited database through the editing server (Number: a native block's
    // table number, else -1) and makes its new item the edited one; false, with the server's reason shown, when
    // it could not.
    bool CreateEditTable(TDataItem_ *Database, qint32 Geometry, const QString &Name, qint32 Number);
    // The line-creation panel's first and third check boxes set as a line subcategory asks, then applied.
    void ApplySubcategoryLineOptions(bool FirstBox, bool ThirdBox);
    // A new object of a subcategory picked by its code (kind 0 points, 1 lines, 2 areas, 3 texts, -1 any): 0 when
    // drawing started, 1 when the user cancelled or no subcategory has the code. Flags are not used.
    qint32 NewObjectByCodeOfKind(qint32 Kind);
    qint32 NewPointByCode(qint32 Flags) override { return NewObjectByCodeOfKind(0); }
    qint32 NewLineByCode(qint32 Flags) override { return NewObjectByCodeOfKind(1); }
    qint32 NewAreaByCode(qint32 Flags) override { return NewObjectByCodeOfKind(2); }
    qint32 NewTextByCode(qint32 Flags) override { return NewObjectByCodeOfKind(3); }
    qint32 NewObjectByCode(qint32 Flags) override { return NewObjectByCodeOfKind(-1); }
    // The number a table name of the program's own data blocks stands for: an integer, or a letter followed by
    // digits; false for any other name.
    static bool BlockTableNumber(const QString &Name, qint32 &Number);
    // Registers the kernel commands whose operations the application has.
    void RegisterApplicationCommands();
    // The commands of the map windows' toolbars and menus and the attribute windows' selection display
    // (uMirel32MapCommands.cpp).
    void RegisterMapWindowCommands();
    // The commands of the legends' toolbars and popup menu on the active map window's legend
    // (uMirel32LegendCommands.cpp).
    void RegisterLegendCommands();

    // ---- windows-menu list and control groups
    // The number that stands for an object in the windows-menu list: unique per object for the whole run.
    static qint32 WindowListId(const void *Object);
    void AddToWindowList(TMapWindow_ *Window) override;
    void AddToWindowList(TDBWindow_ *Window) override;
    void AddToWindowList(TDataTree_ *Tree);
    void AddToWindowList(TMessageList_ *List);
    // The entry of any other kind of window (legends, library and transfer windows).
    void AddToWindowList(const void *Object, const QString &Name, const QString &ImageName);
    void RemoveFromWindowList(const void *Object) override;
    void RenameInWindowList(const void *Object, const QString &Name) override;
    void AddToControlGroup(QObject *Component, const QString &GroupName) override;
    void ActivateMapWindow() override;

    // ---- project lifecycle
    bool OpenProject(const QString &FileName, bool ShowSplash);
    bool NewProjectFromTemplate(const QString &TemplateFileName, bool ShowSplash);
    // Queues an open (IsNew false) or new request; it is handled on a later pass of the event loop.
    void PostOpenProject(const QString &FileName, bool IsNew) override;
    void PostClientOpenProject(const QString &FileName) override;
    // Why a project file cannot be opened, as a message naming it ("" when it can be read); Code gets the failure
    // a client is answered with.
    QString ProjectFileProblem(const QString &FileName, HRESULT *Code = nullptr);
    // The queued request of that number (once); unknown numbers do nothing. Answers whether it opened.
    bool HandleOpenRequest(quint32 Number, bool IsNew);
    bool CloseCurrentProject() override;
    // Before a project closes: the save-data dialog over the modified edited databases; the ticked ones are saved,
    // the others put back (unsaved changes undone). False when the user cancelled or a save failed.
    bool SaveModifiedDataQuery();
    void CloseAllWindows() override;
    bool CloseRunningCommands();
    void ApplyProjectSettings();
    void RestoreToolBarsLayout();
    void BuildKernelLoadArg();
    void ShowOpeningSplash();
    void DropSplash();
    void SetSplashProjectText(const QString &Text);
    void LogActionsWithoutCategory();
    void LogUnusedActions();
    void AutoSave();
    void ClearCategoriesPanel() { ClearCategoriesTree(); }
    void ClearCacheMemoryQuietly();
    void LoadUserCoordinateSystems(const QDomDocument &Document);
    bool LoadUserToolbar(const QDomDocument &Document);
    bool SaveUserToolbar(QDomDocument &Document);
    void RecentProjectMenuClick(QAction *Item);
    void LinkedFileMenuClick(QAction *Item);
    // The view-ports list: the active map window takes the named view port and is redrawn.
    void ViewPortMenuClick(QAction *Item);
    // The data tree's edited database changed (nil: none is edited): the kernel is told its entry.
    void EditedDatabaseChanged(TDataItem_ *Item);
    void CategoriesMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, bool DoubleClick);
    void TemplatesChanged() { }
    // The libraries and transfers of a project (app/uMirel32Libraries.cpp).
    void CreateTransfers();
    void ClearLibrariesAndTransfers();
    // The completing pass after an open or new: load stage 2, events, autosave timer, Busy cleared.
    void CompleteOpenProject();
    // The file chooser of the project commands (test seam: nil uses the real dialog).
    bool ChooseProjectFile(bool ForSave, QString &FileName);
    bool SaveCurrentProject() override;
    bool SaveCurrentProjectAs();
    // IProjectHost hooks.
    // The project file's "Properties" elements merged into the kernel's property container, and the container
    // written as one "Properties" element under Root (paths through the substitute-path manager).
    bool LoadPropertyContainerFromXML(const QList<QDomElement> &Elements);
    bool SavePropertyContainer(QDomDocument &Document, QDomElement &Root);
    bool ReadProperties(const QList<QDomElement> &Elements) override { return LoadPropertyContainerFromXML(Elements); }
    bool WriteProperties(QDomDocument &Document, QDomElement &Root) override
    {
        return SavePropertyContainer(Document, Root);
    }
    void PointProjectFolder(const QString &FileName, QString &Previous) override
    {
        SetProjectFolderSubstPath(FileName, Previous);
        PointProjectFolderAtNewFile(FileName);
    }
    void UpdateProjectCaption(const QString &ProjectCaption) override { UpdateMainCaption(ProjectCaption); }
    // The project file's "MapWindows" section through the map windows collection (app/uMirel32MapWindows.cpp).
    bool ReadMapWindows(const QList<TXmlNode> &Elements) override;
    bool WriteMapWindows(QDomDocument &Document, QDomElement &Root) override;
    void ActivateMarkedWindows() override;

    // ---- application events: idle pass, window messages, shortcuts, hints, window state, autosave
    // The idle pass (run when the event queue is empty): the first pass completes the start, the pass after an
    // opening completes it, an ordinary pass keeps the command states current. Done false asks for another pass
    // at once.
    void ApplicationIdle(bool &Done);
    // Window messages to the application window, broadcasts and the main form's own messages (Handled: not
    // passed on).
    void ApplicationMessage(TMessage &Msg, bool &Handled);
    // A key before the shortcuts run: a plain key that is a sub-category's shortcut starts a new object of it.
    void ApplicationShortCut(const QKeyEvent &KeyMessage, bool &Handled);
    void ApplicationHint(const QString &Hint);
    void MainFormCanResize();
    void AutoSaveTimerTick();
    // Kernel events 1 and 9: shows a reported table or annotation layer as the event's mode asks.
    void ShowNewKernelData(TDataItem_ *Item, qint32 Mode);
    void ResetCurrentCommand();
    void RescueSave();
    void ExternalClose() override;
    void Halt();
    // A termination signal (the end of the desktop session, an interrupt): the program ends without a question,
    // keeping the edited data and the project's unsaved changes (in "<project>.recovered.xml").
    void EndOnSignal();
    void ReloadSymbolLibrary(const QString &Path);
    void PublishKernelObject();
    void RefreshOwnerChangeImages();
    void CheckMemoryUse();
    // Before a popup shows: hides and shows its items by their actions' context values (Context a 32-bit
    // integer; anything else leaves the menu as it is).
    void FilterPopupMenu(QMenu *Menu, const OleVariant &Context);
    // Kernel event 5: the numbered sub-protocol (a1 the code).
    void KernelEvent(const OleVariant &A1, const OleVariant &A2, const OleVariant &A3, const OleVariant &A4);
    // Code 0 of KernelEvent: the application services chosen by a2 (a3, a4 their arguments).
    void KernelService(qint32 Service, const OleVariant &A3, const OleVariant &A4);
    // Files dropped on the main form.
    void DropFiles(const QStringList &Paths);
    // Asks for an idle pass even when the queue is not empty (after a queued open request).
    void RequestIdle();
    // Every event the application delivers passes here: one that brings work (input, a message, a timer, a queued
    // call) lets the next idle pass run; the repaints and layouts an idle pass causes itself do not.
    void NoteEventForIdle(const QObject *Receiver, const QEvent *Event);
    // Idle passes run since the start (the benchmarks and tests read it).
    qint64 IdlePassCount = 0;
    // Targets filled by the edit panels and the shell.
    void ShellExecuteFile(const QString &FileName, const QString &Verb, qint32 Owner);
    void ReadEditParams(qint32 Flags = 0) override;
    // The registered message numbers of the application.
    struct TRegisteredMessages {
        quint32 SetFocus = 0, OpenProject = 0, NewProject = 0, ShowZoomWindow = 0, CancelActiveCommand = 0,
                InvalidateStatusBar = 0, ChangeEditTextEvent = 0, View3D = 0, StealthMouseXYZ = 0,
                StealthMouseBTN = 0, NormalMouseXYZ = 0, ExternalClose = 0, UpdateLegendBitmap = 0,
                GlyphorShareSave = 0, GlyphorShareOpen = 0, DataTreeAction = 0, Halt = 0, UpdateComInt = 0;
    } Messages;
    // An autosave came due while a command ran; the end of the command runs it.
    bool AutoSavePending = false;
    // The event sinks on the kernel and on its language manager.
    ComPtr<TMRKernelEventSink_> KernelSink;
    ComPtr<TMRLangManagerEventSink_> LangSink;
    // Legends that may post "Mirel_UpdateLegendBitmap": a legend registers itself and posts its number.
    qint32 RegisterLegendForMessages(class TMapLegend_ *Legend);
    void UnregisterLegendForMessages(qint32 Number);
    // Stops the program (a seam for tests; the default quits the event loop).
    static inline std::function<void()> TerminateProc;

    // ---- main form
    bool MainFormCloseQuery();
    void MainFormClose();
    void RestoreMainWindowPlacement();
    void SaveMainWindowPlacement();

    // ---- options host
    IMirelKernel *KernelForOptions() override { return KernelIntf.get(); }
    TThemeSwitcher *ThemeSwitcher() override;
    void ApplyCurveOptions(qint32 Kind) override;
    void ApplyData3DOptions(qint32 Kind) override;
    void MessagesToWindowChanged(bool Value) override;
    void ToolBarsShowHintChanged(bool Value) override;
    void AutoSaveIntervalChanged(qint32 Interval) override;
    // The system options dialog (app/fSystemOptions) owned by the main form.
    bool EditSystemOptionsByDialog(TSystemOptions_ *Options, qint32 StartPage) override;

    // ---- about box, update notification, shortcut editor, toolbar options, command line, cadastral connector
    void ShowAboutDlg() override;
    // The update notification (Flags 0 the automatic check, else one the user asked for); only while the language
    // is "cs".
    void FindNewVersion(qint32 Flags) override;
    bool CheckForNewVersion(qint32 Flags);
    void EditShortCuts() override;
    void ActionOptionsByDialog() override;
    // The command line as the parameter object keeps it, and the value of one of its parameters.
    QString CmdLine() const override;
    QString GetCmdLineParamValue(const QString &ParamName, const QString &DefaultValue) const override;
    // A new connector bound to the application replaces the one held; the command states become stale.
    void CreatePellinConnector() override;
    void DestroyPellinConnector();
    // Unlinks the connector held (a client may keep it) and lets it go.
    void ReleaseCadastralConnector();
    bool AssignedPellinConnector() const { return bool(CadastralConnector); }
    // Registers the kernel commands of the members above.
    void RegisterAboutCommands();

    // ---- symbol and style libraries, colour, symbol and style transfers (app/uMirel32Libraries.cpp)
    // A window owned by the main form that the application frees when it goes first.
    template<class T> struct TOwnedWindow {
        QPointer<T> Window;
        ~TOwnedWindow() { delete Window.data(); }
        T *get() const { return Window.data(); }
        T *operator->() const { return Window.data(); }
        explicit operator bool() const { return !Window.isNull(); }
        TOwnedWindow &operator=(T *W)
        {
            Window = W;
            return *this;
        }
    };
    std::unique_ptr<TColorTransfersList> ColorTransfers = std::make_unique<TColorTransfersList>();
    std::unique_ptr<TSymbolLibsList> SymbolLibsList = std::make_unique<TSymbolLibsList>();
    std::unique_ptr<TStyleLibsList> StyleLibs = std::make_unique<TStyleLibsList>();
    std::unique_ptr<TSymbolTransfersList> SymbolTransfers = std::make_unique<TSymbolTransfersList>(nullptr, 0);
    std::unique_ptr<TSymbolTransfersList> StyleTransfers = std::make_unique<TSymbolTransfersList>(nullptr, 1);
    ComPtr<IColorTransfer> StdColorTransfer;
    qint32 StdColorTransferIndex = -1;
    ComPtr<ISymbolLibrary> StdStyleLibrary;
    ComPtr<IStdSymbolTransfer> StdStyleTransfer;
    qint32 StdStyleTransferIndex = -1;
    ComPtr<ISymbolLibrary> StdSymbolLibrary;
    qint32 StdSymbolLibraryIndex = -1;
    ComPtr<IStdSymbolTransfer> StdSymbolTransfer;
    qint32 StdSymbolTransferIndex = -1;
    TOwnedWindow<TColorTransfersF> ColorTransfersWindow;
    TOwnedWindow<TStyleLibsF> StyleLibsWindow;
    TOwnedWindow<TSymbolLibsF> SymbolLibsWindow;
    TOwnedWindow<TSymbolTransfersF> SymbolTransfersWindow;
    TOwnedWindow<TStyleTransfersF> StyleTransfersWindow;
    // The project's libraries: the index in SymbolLibs / StyleLibs, or -1.
    // Quiet: a failure is logged but not shown (the caller names it itself).
    qint32 OpenSymbolLibrary(const QString &FileName, const QString &Name, const QString &Description,
                             bool Quiet = false);
    qint32 OpenStyleLibrary(const QString &FileName, const QString &Name, const QString &Description,
                            bool Quiet = false);
    // The libraries the project file names that did not open (the file missing or unreadable): their elements as
    // read, written back at their place among the open ones (Before: the number of list entries before them),
    // until the file opens again: at the next opening of the project, or when the user opens that file. Path: the
    // expanded file name.
    struct TKeptElement {
        int Before = 0;
        QDomElement Element;
        QString Path;
        // The project folder of the file it was read from: its paths are stored again for the file written.
        QString ReadFolder;
    };
    QList<TKeptElement> KeptSymbolLibraries, KeptStyleLibraries;
    // The transfers of the project file that could not be read (a kind or content the reader does not know, a name
    // the list refuses): their elements as read, written back at their place among the list's items (Before: the
    // number of the list's items before them).
    QList<TKeptElement> KeptColorTransfers, KeptSymbolTransfers, KeptStyleTransfers;
    // Reads one transfer element through Load; one that gives no new item of List is kept as read and named in the
    // message pane.
    void LoadOrKeepTransfer(const QDomElement &Element, const std::function<int()> &Count,
                            const std::function<void()> &Load, QList<TKeptElement> &Kept);
    // True when a kept symbol library carries the id (the project's default symbols keep it as read).
    bool KeptSymbolLibraryID(quint32 ID) override;
    void AfterOpenSymLib(qint32 Index);
    void AfterOpenStyleLib(qint32 Index);
    void AddSymLibToTransfer(const ComPtr<IStdSymbolTransfer> &Transfer, const ComPtr<ISymbolLibrary> &Library);
    void AddStyleLibToTransfer(const ComPtr<IStdSymbolTransfer> &Transfer, const ComPtr<IUnknown> &Library);
    void BuildSymbolLibDraws(const ComPtr<IStdSymbolTransfer> &Transfer, TSymbolLibsList *List, qint32 Index);
    void BuildStyleLibDraw(const ComPtr<IStdSymbolTransfer> &Transfer, TStyleLibsList *List, qint32 Index);
    ComPtr<ISymbolLibrary> DefaultSymbolLibrary();
    ComPtr<ITViewObjList> SymbolLibsViewObjList();
    ComPtr<ITViewObjList> StyleLibsViewObjList();
    bool LoadSymbolLibrariesFromXML(const QList<QDomElement> &Nodes);
    bool SaveSymbolLibrariesToXML(QDomDocument &Document, QDomElement ProjectElement);
    bool LoadStyleLibrariesFromXML(const QList<QDomElement> &Nodes);
    bool SaveStyleLibrariesToXML(QDomDocument &Document, QDomElement ProjectElement);
    bool LoadSymbolLibraryElement(const QDomElement &Element);
    bool LoadStyleLibraryElement(const QDomElement &Element);
    // Names a library the project keeps as read (its Source as the file has it) in the message pane.
    void ReportKeptLibrary(const QString &Source);
    void SaveSymbolLibraryElement(QDomDocument &Document, QDomElement Parent, qint32 Index);
    void SaveStyleLibraryElement(QDomDocument &Document, QDomElement Parent, qint32 Index);
    // The automation members: Text (a file name without folder) becomes the library's full path (S_OK), else
    // S_FALSE; the samples of the library whose draw holds the symbol; the symbol painted into a painter.
    HRESULT findSymbolLibByFileName(QString &Text) override;
    HRESULT findStyleLibByFileName(QString &Text) override;
    HRESULT getSymbolImages(qint32 Flags, qint32 Geometry, qint32 symbolID, QList<QImage> &imageList, qint32 &width,
                            qint32 &height, OleVariant &symbolIDs) override;
    HRESULT drawSymbol(qint32 Flags, qint32 Geometry, QPainter &DC, qint32 width, qint32 height, qint32 Symbol,
                       TColor Color) override;
    void SymbolLibAdded(TObjectItem *Item, int Index);
    void SymbolLibDeleting(TObjectItem *Item, int Index, bool &Allow);
    void OnChangeSymbolLib(TObjectItem *Item, int Index);
    void StyleLibAdded(TObjectItem *Item, int Index);
    void StyleLibDeleting(TObjectItem *Item, int Index, bool &Allow);
    void StyleLibChanged(TObjectItem *Item, int Index);
    void StyleLibraryChanged(TStyleLibsItem *Item, qint32 Flags);
    // Transfers.
    qint32 NewSymbolTransferForLibrary(qint32 LibIndex, const QString &Name, const QString &Description,
                                       bool IncludeStdLib, bool MakeDefault);
    qint32 NewStyleTransferForLibrary(qint32 LibIndex, const QString &Name, const QString &Description,
                                      bool MakeDefault);
    ComPtr<IColorTransfer> DefaultColorTransfer();
    ComPtr<ISymbolTransfer> DefaultSymbolTransfer();
    ComPtr<ISymbolTransfer> DefaultStyleTransfer();
    bool EditColorTransfer(qint32 Index);
    bool EditSymbolTransfer(qint32 Index, qint32 Mode);
    bool EditStyleTransfer(qint32 Index);
    void ColorTransferAdded(TColorTransferItem *Item);
    void ColorTransferDeleting(TColorTransferItem *Item, bool &Allow);
    void ColorTransferChanged(TColorTransferItem *Item);
    void SymbolTransferAdded(TSymbolTransfersItem *Item);
    void SymbolTransferDeleting(TSymbolTransfersItem *Item, bool &Allow);
    void SymbolTransferChanged(TSymbolTransfersItem *Item);
    void StyleTransferAdded(TSymbolTransfersItem *Item);
    void StyleTransferDeleting(TSymbolTransfersItem *Item, bool &Allow);
    void StyleTransferChanged(TSymbolTransfersItem *Item);
    // The indexes in StyleLibs of the libraries of a style transfer's ranges (Flags bit 0: only the first range's, as
    // one integer); S_FALSE when the transfer is not a style transfer of the project.
    HRESULT FindStyleLibsInStyleTrf(qint32 Flags, const ComPtr<IUnknown> &styleTransfer, OleVariant &styleLibs,
                                    qint32 &count) override;
    // The kernel's diagnostic call (event 0, service 0/11): the style libraries of the default style transfer, with
    // Flags 1, written to the log.
    void FindStyleLibsInStyleTrf();
    // The project file's transfer sections.
    bool SaveColorTransfersToXML(QDomDocument &Document, QDomElement ProjectElement);
    bool SaveSymbolTransfersToXML(QDomDocument &Document, QDomElement ProjectElement);
    bool SaveStyleTransfersToXML(QDomDocument &Document, QDomElement ProjectElement);
    bool LoadColorTransfersFromXML(const QList<QDomElement> &Nodes);
    bool LoadSymbolTransfersFromXML(const QList<QDomElement> &Nodes);
    bool LoadStyleTransfersFromXML(const QList<QDomElement> &Nodes);
    void LoadStdColorTransferElement(const QDomElement &Element);
    void LoadColorTransferElement(const QDomElement &Element);
    void LoadStdSymbolTransferElement(const QDomElement &Element);
    void LoadSymbolTransferElement(const QDomElement &Element, const ComPtr<ITViewObjList> &LibraryList);
    void LoadStdStyleTransferElement(const QDomElement &Element);
    void LoadStyleTransferElement(const QDomElement &Element, const ComPtr<ITViewObjList> &LibraryList);
    // The library steps after the symbol editor saved a library: the open library of that file is read again, its
    // samples rebuilt in place (every window that shows them keeps valid samples and shows the library as it is
    // now), and the standard transfers that follow it take its new ranges. A file that cannot be read leaves the
    // library as it was, with an error in the message pane. The project is marked modified only when a transfer's
    // ranges changed: the project refers to the library by its file, which stays the same. False when no open
    // library has that file.
    bool ReloadSymbolLibraryFile(const QString &Path);
    // Set while a library is read again (its change event then refreshes the row without marking the project).
    bool FReloadingLibrary = false;
    // The five list windows take their icons from the image catalogue (at the end of every project opening).
    void ApplyListWindowImages();
    // The project host's view of the libraries and transfers.
    TSymbolLibsList *SymbolLibs() override { return SymbolLibsList.get(); }
    qint32 DefaultSymbolLibIndex() override;
    qint32 OpenSymbolLib(const QString &FileName, const QString &Name, const QString &Description) override
    {
        return OpenSymbolLibrary(FileName, Name, Description);
    }
    qint32 NewSymbolTransferForLibrary(qint32 Index, const QString &Name, bool AsDefault, bool WithStandard,
                                       const QString &Description) override;
    qint32 SymbolTransferIndexOfName(const QString &Name) override { return SymbolTransfers->IndexOfName(Name); }
    qint32 OpenStyleLib(const QString &FileName, const QString &Name, const QString &Description) override
    {
        return OpenStyleLibrary(FileName, Name, Description);
    }
    qint32 NewStyleTransferForLibrary(qint32 Index, const QString &Name, bool AsDefault,
                                      const QString &Description) override;
    qint32 StyleTransferIndexOfName(const QString &Name) override { return StyleTransfers->IndexOfName(Name); }
    void SetStyleTransferAsDefault(qint32 Index) override;
    bool ReadLibrarySection(const QString &Section, const QDomDocument &Document) override;
    bool WriteLibrarySection(const QString &Section, QDomDocument &Document, QDomElement &Root) override;

    // ---- cartodiagrams (app/uMirel32KDG.cpp)
    // The cartodiagram list window, modal, owned by the main form; 0.
    qint32 ShowKDGList() override;
    // The menu commands "showKDGList" and "showViewPortsList".
    void RegisterKDGCommands();
    // The named view ports manager, owned by the main form.
    void ShowViewPortsList() override;
    TColor NextLayerColor() override;
    bool UsesKDG(qint32 Number) override;
    QStringList LayersUsingExpression(qint32 ID) override;
    void RefreshKDG(qint32 Number) override;

    // ---- edit panels: snap, line creation, edit parameters (app/uMirel32EditPanels.cpp)
    // The records travel as zero-based byte arrays (VT_ARRAY | VT_UI1) of 36 little-endian bytes.
    OleVariant CreateLineParams() override;
    OleVariant SnapParams() override;
    void ReadCreateLineParams(qint32 Flags, const OleVariant &Record) override;
    void ReadSnapParams(qint32 Flags, const OleVariant &Record) override;
    void SaveCreateLineParams();
    void SaveSnapParams();
    void SaveEditParams();
    // Connects the handlers of the three panels (once, by the constructor).
    void InstallEditPanelHandlers();
    double ConstLength = 1000;
    double ConstAngle = 0;      // radians
    double NewPointAngle = 0;   // radians
    bool BodyMode = false;
    // Set while a reader fills a panel, so that the panel's change handlers do not save what was just read.
    bool EditPanelsReading = false;

    // ---- working-mode settings "AeroMirel" (app/uMirel32WorkingMode.cpp)
    bool AeroMirel3DData = true;
    qint32 AeroMirelAreasColor = 255;
    qint32 AeroMirelAreasSymbol = 2;
    qint32 AeroMirelDefaultCS = 1005;
    qint32 AeroMirelEditWidth = 1;
    qint32 AeroMirelLinesColor = 65535;
    qint32 AeroMirelLinesSymbol = 4;
    qint32 AeroMirelPointsColor = 255;
    qint32 AeroMirelPointsSymbol = 7;
    QString AeroMirelProjectName = QStringLiteral("AeroMirelProject");
    QString AeroMirelProjectsFolder;
    qint32 AeroMirelTransparency = 30;
    void InitWorkingModeSettings();
    void LoadWorkingModeSettings();
    void SetAeroMirel3DData(bool Value);
    void SetAeroMirelAreasColor(qint32 Value) override;
    void SetAeroMirelAreasSymbol(qint32 Value) override;
    void SetAeroMirelDefaultCS(qint32 Value) override;
    void SetAeroMirelEditWidth(qint32 Value);
    void SetAeroMirelLinesColor(qint32 Value) override;
    void SetAeroMirelLinesSymbol(qint32 Value) override;
    void SetAeroMirelPointsColor(qint32 Value) override;
    void SetAeroMirelPointsSymbol(qint32 Value) override;
    void SetAeroMirelProjectName(const QString &Value) override;
    void SetAeroMirelProjectsFolder(const QString &Value) override;
    void SetAeroMirelTransparency(qint32 Value);
    void ApplyAeroMirel3DData();
    void ApplyAeroMirelTransparency();
    // 0 when the user left the dialog with OK, 1 otherwise.
    qint32 EditAeroMirelByDialog() override;
    // The automation properties: the setters, and writing the 3D flag, the transparency and the edit width also
    // applies them.
    void put_aeroMirel3DData(qint32 Value) override;
    void put_aeroMirelTransparency(qint32 Value) override;
    void put_aeroMirelEditWidth(qint32 Value) override;

    // ---- default colours and symbols, pickers, symbol preview (app/uMirel32Defaults.cpp)
    // Answers: 0 S_OK, 1 S_FALSE.
    void put_pointColor(qint32 Value) override { SetDefaultColor(1, Value); }
    void put_lineColor(qint32 Value) override { SetDefaultColor(2, Value); }
    void put_areaColor(qint32 Value) override { SetDefaultColor(3, Value); }
    bool put_pointSymbol(qint32 Value) override { return SetDefaultSymbol(1, Value); }
    bool put_lineSymbol(qint32 Value) override { return SetDefaultSymbol(2, Value); }
    bool put_areaSymbol(qint32 Value) override { return SetDefaultSymbol(3, Value); }
    HRESULT setDefaultPointSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib)
 override {
        return SetDefaultKindSymbol(1, Flags, Symbol, symLib);
    }
    HRESULT setDefaultLineSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib)
 override {
        return SetDefaultKindSymbol(2, Flags, Symbol, symLib);
    }
    HRESULT setDefaultAreaSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib)
 override {
        return SetDefaultKindSymbol(3, Flags, Symbol, symLib);
    }
    bool setDefaultPointByDialog() override;
    bool setDefaultLineByDialog() override;
    bool setDefaultAreaByDialog() override;
    HRESULT setDefaultTextStyle(qint32 Flags, const OleVariant &Style, const OleVariant &StyleLib) override;
    HRESULT getColorByDialog(qint32 Flags, qint64 handle, qint32 &Color) override;
    HRESULT getColorSymbolByDialog(qint32 Flags, qint64 handle, qint32 Geometry, qint32 &Color,
                                   qint32 &Symbol) override;
    bool SelectColorByDialog(qint32 ColorTransferIndex, qint32 Color, qint32 &Chosen);
    bool SelectSymbolByDialog(qint32 SymbolTransferIndex, qint32 Symbol, qint32 &Chosen, qint32 Geometry);
    // The project host's dialogs: the same dialogs on the standard colour and symbol transfers.
    bool SelectColorByDialog(QWidget *Owner, TColor &Color) override;
    bool SelectSymbolByDialog(QWidget *Owner, qint32 Geometry, qint32 &Symbol) override;
    void PreviewColorTransfer(qint32 ColorTransferIndex);
    void ShowSymbolPreview(QWidget *Owner, qint32 Geometry, qint32 LibIndex, qint32 Symbol, TColor Color);
    void CloseSymbolPreview();
    bool IsSymbolPreviewVisible();
    // The project's setting of a geometry kind (4, 5, 6 stand for 1, 2, 3); nil without a project.
    class TColorSymbolSett_ *DefaultSetting(qint32 Kind) override;
    void SetDefaultColor(qint32 Kind, qint32 Value);
    bool SetDefaultSymbol(qint32 Kind, qint32 Value);
    HRESULT SetDefaultKindSymbol(qint32 Kind, qint32 Flags, qint32 Symbol, const OleVariant &symLib);
    // The index in SymbolLibs that symLib names for a kind (by its variant type), or -1.
    qint32 FindSymbolLibIndex(qint32 Kind, qint32 Flags, qint32 Symbol, const OleVariant &symLib);
    // The picker's view of the application (colour/fColSym).
    IColSymApplication *ColSymApplication();
    // The colour transfer dialogs' and editors' view of the application (colour/uColorTransfers).
    IColorTransferApplication *ColorTransferApplication();
    // The transfer and library dialogs' view of the application (transfers/uTransfersHost).
    ITransfersApplication *TransfersApplication();
    // The legends' view of the application (legend/uLegendHost).
    ILegendHost *LegendHost() override;
    // The layer dialogs' view of the application (layerdialogs/uLayerDialogsHost); the legend's host object.
    ILayerDialogsHost *LayerDialogsHost();
    // The project definition editor's view of the application (projectdef/fZnackyDBF).
    IZnackyDBFApplication *ProjectDefEditorApplication() override;
    // Hands the layer pages the new symbol transfer dialog and the symbol transfer preview.
    void RegisterTransferDialogs();
    // The reusable default colour/symbol window.
    QPointer<class TDefColSymF> DefColSymWindow;
    // Makes the default colours and symbols window (hidden) when it does not exist.
    void CreateDefColSymWindow();

    // ---- further application services (app/uMirel32Services.cpp)
    // Autosave: the hourglass and "msAutoSaving" in the status bar's last panel, then both cleared.
    void BeginAutoSave() override;
    void EndAutoSave() override;
    // The MDI children and the application window.
    void NextWindow() override;
    void PreviousWindow() override;
    void Minimize() override;
    void Restore() override;
    void BringToFront() override;
    // Focuses the active MDI child; for a map window its map control.
    void UpdateMDIChild() override;
    // The window chooser; the chosen entry's window is shown.
    void SelectWindowByDialog() override;
    // A map or attribute-table window shows its form, the data tree its panel, the message list its dock panel, a
    // form is shown; anything else does nothing.
    void ShowWindowObject(const void *Object);
    // The five dock panels: showing (1) or not (0); a non-zero value opens, 0 hides; the inverters toggle what the
    // user sees.
    qint32 GetVisibleCategories() override;
    void SetVisibleCategories(qint32 Value) override;
    void InvertVisibleCategories() override;
    qint32 GetVisibleCreateLineParamsWindow() override;
    void SetVisibleCreateLineParamsWindow(qint32 Value) override;
    void InvertVisibleCreateLineParamsWindow() override;
    qint32 GetVisibleEditParamsWindow() override;
    void SetVisibleEditParamsWindow(qint32 Value) override;
    void InvertVisibleEditParamsWindow() override;
    qint32 GetVisibleSnapParamsWindow() override;
    void SetVisibleSnapParamsWindow(qint32 Value) override;
    void InvertVisibleSnapParamsWindow() override;
    qint32 GetVisibleDataTree() override;
    void SetVisibleDataTree(qint32 Value) override;
    void InvertVisibleDataTree() override;
    // Dialogs.
    bool EditCategoriesByDialog() override;
    void ReloadCategories() override;
    void ShowColorTransfersWindow() override;
    void ShowSymbolLibsWindow() override;
    void ShowStyleLibsWindow() override;
    void ShowSymbolTransfersWindow() override;
    void ShowStyleTransfersWindow() override;
    void ShowTemplatesWindow() override;
    // The chosen template's file name; empty when cancelled.
    QString GetTemplateByDialog() override;
    void EditUserToolbar() override;
    // The WFS parameters dialog on the three texts: 0 on OK with the texts updated, 1 when cancelled.
    qint32 GetWFSParams(QString &Url, QString &UserID, QString &Password) override;
    // The project's rasters folder (asking for one when it is not set or missing); empty without a project.
    QString GetValidFolderForRasters() override;
    // Named expressions (Flags bit 0: the second list): 0 with the chosen expression's text and name, else 1.
    qint32 ShowExpressList(qint32 Flags, QWidget *Parent, const OleVariant &Table, const QString &Expression,
                           QString &Text, QString &Name) override;
    qint32 ShowExpressListForExtTable(qint32 Flags, QWidget *Parent, const ComPtr<IUnknown> &OutsideTable,
                                      const QString &Expression, QString &Text, QString &Name) override;
    qint32 ShowExpressListForModel(qint32 Flags, QWidget *Parent, const QString &ModelName, qint32 ModelNode,
                                   const QString &Expression, QString &Text, QString &Name) override;
    qint32 GetExpressionText(qint32 Flags, const QString &ExpressionName, QString &Text, QString &Name) override;
    // Data.
    qint32 OpenAndShowMirelBlock(const QString &Path) override;
    qint32 OpenAndShowOpenGISMDB(const QString &Path) override;
    qint32 OpenAndShowMirelBlocksEx(qint32 Flags, const OleVariant &Blocks) override;
    qint32 OpenAndShowRastersEx(qint32 Flags, const OleVariant &Rasters) override;
    // Shows the item in the active map window (a new one when none is active) and redraws it; false when there is
    // no window to show it in.
    bool ShowInActiveMapWindow(TDataItem_ *Item);
    // The native blocks of a data path: the open blocks not in Blocks (one path or an array of paths) leave the data
    // tree; the requested ones below DataPath are opened in the folders of their paths below it and shown. 1 (also
    // after success), or E_UNEXPECTED when a step failed (the failure is logged).
    qint32 OpenAndShowDPBlocks(qint32 Flags, const OleVariant &Blocks, const QString &DataPath) override;
    // 0 when a map window is active, the block is open and the active window has a layer of it; 1 otherwise.
    qint32 IsOpenAndVisibleBlock(qint32 Flags, const QString &Path) override;
    qint32 LayerNameForExistsObject(qint32 Flags, qint32 TableId, qint32 Color, qint32 Symbol,
                                    QString &LayerName) override;
    qint32 LayerNameForNewObject(qint32 Flags, qint32 Geometry, QString &LayerName) override;
    qint32 DataWithPossiblyLostTables() override;
    // The sample of a text style drawn into the painter at its drawing size (the library by its file, else the
    // first one that holds the style): 0, or 1 when library or style is missing. The text is not used.
    qint32 DrawTextStyle(qint32 Flags, QPainter &DC, const QString &StyleLibrary, qint32 Style,
                         const QString &Text) override;
    qint32 ClearCacheMemory() override;
    void FullScreen(qint32 Flags) override;
    void DestroyMirelPellin() override;
    // Stubs and constants.
    qint32 VirtualKeyboardAvailable() const { return 0; }
    HRESULT GetVirtKeyboardText(QString &) const { return E_FAIL; }
    HRESULT AddWFSDataByDialog() const override { return E_NOTIMPL; }
    HRESULT ShowMirelInfoDlg() const override { return E_NOTIMPL; }
    void InfoAboutObject() const { }
    qint32 AssignedCartoConnector() const { return 0; }
    qint32 AssignedMirelPellin() const override { return AssignedPellinConnector() ? 1 : 0; }
    // The main window's input forwarded to the kernel.
    void MainFormKeyDown(qint32 Key, Qt::KeyboardModifiers Shift);
    void MainFormMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &Position,
                           bool DoubleClick);
    void MainFormMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, const QPoint &Position);
    bool MainFormHelp(const QString &ContextFile, const QString &Topic);
    void InstallMainFormInput();
    // Whether a map window asks before it closes.
    bool MayAskMapWindowClose();
    // The kernel commands of the edit panels and the Window menu.
    void RegisterServiceCommands();
    // The commands that open data through a dialog, and running one: the number of items made.
    static QStringList OpenDataCommandNames();
    int OpenDataByDialog(const QString &Command);
    // The map and attribute windows of a project just opened, moved and narrowed into the main window's client
    // area where they reach beyond it.
    void FitWindowsIntoClientArea();
    // A WMS server chosen in its dialog: the server and its layers join the data tree, the layers the user ticked
    // the active map window (a new one when none is active). 1 when the server was added.
    int OpenWMSServerByDialog();
    // The table of the data panel's selection or of the active legend's selected vector layer, for the kernel's
    // attribute table commands.
    bool AttributeTableSource(qint32 Source, QString &Key, QString &Caption) override;

    // ---- the automation's view of the application (automation/uAutomationHost.h): the members above of the same
    // names, these for the fields (app/uMirel32AutomationHost.cpp) and the accessors below that the map windows'
    // host declares too (one override serves both)
    TWindow_ *ApplicationWindow() override { return this; }
    QObject *ApplicationObject() override { return this; }
    void SetWindowState(qint32 Value) override { TWindow_::SetWindowState(Value); }
    void ShowEventViewer() override;
    quint32 CancelActiveCommandMessage() override { return Messages.CancelActiveCommand; }
    bool RegisterUserClient(quint32 Client, HRESULT &Result) override;
    bool UnregisterUserClient(quint32 Client, HRESULT &Result) override;
    bool GetOptionsLanguage(qint32 &Language) override;
    ComPtr<IUnknown> OptionsAutomation() override;
    TMessageList_ *GetMessageList() override { return MessageList.get(); }
    THTMLHelpHook *GetHelpHook() override { return HelpHook.get(); }
    TAction_ *GetLastAction() override { return LastAction; }
    ComPtr<IDispatch> GetAutomationIntf() override { return AutomationIntf; }
    TStyleLibsList *GetStyleLibs() override { return StyleLibs.get(); }
    TSymbolTransfersList *GetStyleTransfers() override { return StyleTransfers.get(); }
    qint32 GetBusy() override { return Busy; }
    bool GetShowedFullScreen() override { return ShowedFullScreen; }
    bool GetCanClose() override { return CanClose; }
    void SetCanClose(bool Value) override { CanClose = Value; }
    qint32 GetCloseMode() override { return CloseMode; }
    void SetCloseMode(qint32 Value) override { CloseMode = Value; }
    bool GetSendOnIdleEvent() override { return SendOnIdleEvent; }
    void SetSendOnIdleEvent(bool Value) override { SendOnIdleEvent = Value; }
    void SetModels(const ComPtr<IUnknown> &Value) override { Models = Value; }
    OleVariant GetRasterMgr() override { return RasterMgr; }
    void SetRasterMgr(const OleVariant &Value) override { RasterMgr = Value; }
    bool GetAeroMirel3DData() override { return AeroMirel3DData; }
    qint32 GetAeroMirelAreasColor() override { return AeroMirelAreasColor; }
    qint32 GetAeroMirelAreasSymbol() override { return AeroMirelAreasSymbol; }
    qint32 GetAeroMirelDefaultCS() override { return AeroMirelDefaultCS; }
    qint32 GetAeroMirelEditWidth() override { return AeroMirelEditWidth; }
    qint32 GetAeroMirelLinesColor() override { return AeroMirelLinesColor; }
    qint32 GetAeroMirelLinesSymbol() override { return AeroMirelLinesSymbol; }
    qint32 GetAeroMirelPointsColor() override { return AeroMirelPointsColor; }
    qint32 GetAeroMirelPointsSymbol() override { return AeroMirelPointsSymbol; }
    QString GetAeroMirelProjectName() override { return AeroMirelProjectName; }
    QString GetAeroMirelProjectsFolder() override { return AeroMirelProjectsFolder; }
    qint32 GetAeroMirelTransparency() override { return AeroMirelTransparency; }

    // ---- the data tree's view of the application (datatree/uDataTreeHost.h): the members above and below of the
    // same names, and these (app/uMirel32DataTreeHost.cpp)
    bool GetDataTreeOptions(TDataTreeOptions &Options) override;
    QDockWidget *GetDataTreePanel() override;
    TTreeView *GetDataTreeView() override;

    // The source of the application's log lines.
    static inline const QString Source = QStringLiteral("IMirel32");

    // IMapWindowsHost: what the windows ask beyond the members above (app/uMirel32MapWindowsHost.cpp).
    qint32 GetUIState() override { return UIState; }
    TMirelParams_ *GetParams() override { return Params.get(); }
    ComPtr<IMirelGPS> GetGPS() override { return GPS; }
    TMirelStatusBar_ *GetStatusBar() override { return StatusBar.get(); }
    bool GetMapWindowsOptions(TMapWindowsOptions &Options) override;
    void SetUseZoomWindowOption(bool Value) override;
    void SetUseZoomWindowMBOption(bool Value) override;
    QMdiArea *GetMdiArea() override;
    TWindows_ *GetWindows() override { return Windows.get(); }
    TMapWindows_ *GetMapWindows() override { return MapWindows.get(); }
    TDBWindows_ *GetDBWindows() override { return DBWindows.get(); }
    void CountMapWindowDrawing(qint32 Delta) override { MapWindowsDrawing += Delta; }
    IProjectHost *GetProjectHost() override { return this; }
    IMapWindowsDataTree *MapWindowsDataTree() override;
    TColorTransfersList *GetColorTransfers() override { return ColorTransfers.get(); }
    TSymbolTransfersList *GetSymbolTransfers() override { return SymbolTransfers.get(); }
    ComPtr<IColorTransfer> GetStdColorTransfer() override { return StdColorTransfer; }
    ComPtr<IStdSymbolTransfer> GetStdSymbolTransfer() override { return StdSymbolTransfer; }
    bool EditMapWindowProperties(QWidget *Owner, QString &Caption, TColor &BackColor, qint32 &CoordSysId,
                                 qint32 &RelScale, TMapWindow_ *MapWindow) override;
    bool EditPreviewLayers(QWidget *Owner, TMapLegend_ *Legend) override;
    int SelectMapWindow(QWidget *Owner, int Index) override;
    void EditLinkedWindows(QWidget *Owner) override;
    void EditWindowGroups(QWidget *Owner) override;

private:
    std::unique_ptr<class TMirel32Services_> FServices;
    std::unique_ptr<IColSymApplication> FColSymApplication;
    std::unique_ptr<IColorTransferApplication> FColorTransferApplication;
    std::unique_ptr<ITransfersApplication> FTransfersApplication;
    std::unique_ptr<ILegendHost> FLegendHost;
    std::unique_ptr<IZnackyDBFApplication> FProjectDefEditorApplication;
    bool FMainWindowWasMaximized = false;
    QHash<quint32, QString> FOpenRequests;
    // The queued open requests of automation clients, and whether the open running is one: such an open says
    // what fails in the message pane only, no message box waits for a user.
    QSet<quint32> FClientOpenRequests;
    bool FOpeningForClient = false;
    // The open whose completion (CompleteOpenProject) is pending is a client's: it completes as a client's call.
    bool FCompletingForClient = false;
    void TellOpenProblem(const QString &FileName);
    quint32 FNextOpenRequest = 0;
    bool FOpeningStandardInstead = false;
    bool OpenFailed(const QString &FileName, const QString &Reason);
    bool OpenStandardInstead();

    void Construct();
    void Destruct();
    void CreateKernel();
    void LoadLanguages();
    void SetKernelSettings();
    void CreateDockManager();
    void RegisterSubstPaths();
    void CreateListMenus();
    void CreateGPS();
    void DecideProject();
    void InstallMainFormHandlers();
    void OptionsChanged(const QString &EventName);
    void SaveOnShutDown();
    // Event handling (the idle pass, message hook, key and hint filter, sinks).
    void RegisterApplicationMessages();
    void CreateLangSink();
    void CreateKernelSink();
    void InstallApplicationHandlers();
    void InstallShortCutHandler();
    void RemoveApplicationHandlers();
    void RunIdlePass();
    bool HandleMainFormMessage(TMessage &Msg);
    bool CloseApplicationWindow();
    // The close asked by a close broadcast of another process (the system's end of the session): the question
    // about unsaved changes is not asked; the modified data are rescue-saved and the project's changes written to
    // "<project>.recovered.xml" beside it, then the ordinary close runs. True when the close was refused.
    bool CloseForSystemBroadcast();
    // The project's unsaved changes written to "<project>.recovered.xml" beside its file (nothing when unchanged).
    void WriteRecoveredCopy();
    void HandleOpenNewMessage(const TMessage &Msg, bool IsNew);
    void ReloadFromGlyphorShare();
    void FireNumberedEvent(qint32 Number, const OleVariant &P1, const OleVariant &P2, const OleVariant &P3);
    int FMessageHook = -1;
    QObject *FEventFilter = nullptr;
    QMetaObject::Connection FIdleConnection;
    QMetaObject::Connection FSubWindowConnection;
    bool FInIdle = false;
    bool FIdleRequested = false;
    bool FWorkSinceIdle = false;
    bool FIdleOwed = false;
    QHash<qint32, class TMapLegend_ *> FLegends;
    qint32 FNextLegend = 0;
    friend class TMRKernelEventSink_;
};
