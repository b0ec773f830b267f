#include "automation/uMirel32Auto.h"

#include "app/fLogFile.h"
#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uAutoServer.h"
#include "automation/uBusBridge.h"
#include "automation/uDBWindowsAuto.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "automation/uOptionsAuto.h"
#include "datatree/uDataTree.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uMessagesList.h"
#include "foundation/uMirelParams.h"
#include "foundation/uSmallServices.h"
#include "foundation/uVariantTools.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindows.h"
#include "platform/uMessageBus.h"
#include "platform/uPlatformLog.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <QApplication>
#include <QPointer>

ComPtr<IMirel32> AppAutomation;
TMirel32_ *AppObject = nullptr;
TMainF *MainF = nullptr;
std::unique_ptr<TMirelParams_> AppParams;

namespace {
bool ClientNumber(const OleVariant &Client, quint32 &Number)
{
    switch (Client.VType()) {
    case varInteger:
        Number = quint32(Client.AsInteger());
        return true;
    case varLongWord:
        Number = Client.AsLongWord();
        return true;
    default:
        return false;
    }
}

// A twin the application holds, as the interface a member hands out; nil when there is none.
template<class I, class T> ComPtr<I> TwinAs(const T &Twin)
{
    return Twin ? ComPtr<IUnknown>(Twin).template query<I>() : ComPtr<I>();
}
} // namespace

TAutoObjectFactory &TMirel32::ClassFactory()
{
    static TAutoObjectFactory factory("Mirel32", [] { return new TMirel32; });
    return factory;
}

TMirel32::TMirel32()
    : TWindow(ClassFactory(), TSinkMode::Single)
{
}

TMirel32_ *TMirel32::Application() const
{
    return FApplication.data();
}

void TMirel32::SetApplication(TMirel32_ *Application)
{
    SetWindow(Application);
    FApplication = Application;
}

// ---------------------------------------------------------------------------------------------------------------
// The main window and its child windows

HRESULT TMirel32::close()
{
    return WithApplication([](TMirel32_ *App) {
        // Asked on a later pass of the event loop, as after the user's close: the member returns first.
        if (TMainF *form = App->MainForm())
            QMetaObject::invokeMethod(form, [form = QPointer<TMainF>(form)] {
                if (form)
                    form->close();
            }, Qt::QueuedConnection);
    });
}

HRESULT TMirel32::maximize()
{
    return WithApplication([](TMirel32_ *App) { App->SetWindowState(2); });
}

HRESULT TMirel32::minimize()
{
    return WithApplication([](TMirel32_ *App) { App->Minimize(); });
}

HRESULT TMirel32::restore()
{
    return WithApplication([](TMirel32_ *App) { App->Restore(); });
}

HRESULT TMirel32::arrangeIcons()
{
    return WithApplication([](TMirel32_ *App) { App->arrangeIcons(); });
}

HRESULT TMirel32::cascade()
{
    return WithApplication([](TMirel32_ *App) { App->cascade(); });
}

HRESULT TMirel32::tileHorizontal()
{
    return WithApplication([](TMirel32_ *App) { App->tileHorizontal(); });
}

HRESULT TMirel32::tileVertical()
{
    return WithApplication([](TMirel32_ *App) { App->tileVertical(); });
}

HRESULT TMirel32::bringToFront()
{
    return WithApplication([](TMirel32_ *App) { App->BringToFront(); });
}

HRESULT TMirel32::updateMDIChild()
{
    return WithApplication([](TMirel32_ *App) { App->UpdateMDIChild(); });
}

HRESULT TMirel32::selectWindowByDialog()
{
    return WithApplication([](TMirel32_ *App) { App->SelectWindowByDialog(); });
}

HRESULT TMirel32::closeAllWindows()
{
    return WithApplication([](TMirel32_ *App) { App->CloseAllWindows(); });
}

HRESULT TMirel32::fullScreen(qint32 Flags)
{
    return WithApplication([Flags](TMirel32_ *App) { App->FullScreen(Flags); });
}

HRESULT TMirel32::get_showedFullScreen(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FApplication.data())->ShowedFullScreen); });
}

HRESULT TMirel32::fullScreenOptions()
{
    return WithApplication([](TMirel32_ *App) { App->FullScreenOptions(); });
}

HRESULT TMirel32::get_handle(qint32 &Value)
{
    return GetValue(Value, [&] {
        Need(FApplication.data());
        return qint32(ApplicationHandle());
    });
}

HRESULT TMirel32::get_mainWindowHandle(qint32 &Value)
{
    return GetValue(Value, [&] { return qint32(WidgetHandle(Need(FApplication.data())->MainForm())); });
}

HRESULT TMirel32::get_activeControl(qint32 &Value)
{
    return GetValue(Value, [&] {
        Need(FApplication.data());
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            throw EOleError(QStringLiteral("No control is active"), E_UNEXPECTED);
        return qint32(WidgetHandle(focused));
    });
}

HRESULT TMirel32::get_Hint(ComPtr<IHint> &Value)
{
    Value = nullptr;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// The objects the application hands out

HRESULT TMirel32::get_MapWindows(ComPtr<IMapWindows> &Value)
{
    return GetValue(Value, [&] {
        TMirel32_ *app = Need(FApplication.data());
        return app->MapWindows ? TwinAs<IMapWindows>(app->MapWindows->Twin) : ComPtr<IMapWindows>();
    });
}

HRESULT TMirel32::get_databaseWindows(ComPtr<IDBWindows> &Value)
{
    return GetValue(Value, [&] {
        TMirel32_ *app = Need(FApplication.data());
        return app->DBWindows ? app->DBWindows->Twin : ComPtr<IDBWindows>();
    });
}

HRESULT TMirel32::get_dataTree(ComPtr<IMRDataTree> &Value)
{
    return GetValue(Value, [&] {
        TMirel32_ *app = Need(FApplication.data());
        return app->DataTree ? TwinAs<IMRDataTree>(app->DataTree->Automation) : ComPtr<IMRDataTree>();
    });
}

HRESULT TMirel32::get_currentProject(ComPtr<IMRProject> &Value)
{
    // Each open or new project has its own twin: clients fetch it again after the project changed.
    return GetValue(Value, [&] {
        TMirel32_ *app = Need(FApplication.data());
        return app->Project ? app->Project->Automation.query<IMRProject>() : ComPtr<IMRProject>();
    });
}

HRESULT TMirel32::get_options(ComPtr<IMR32Options> &Value)
{
    return GetValue(Value, [&] {
        TMirel32_ *app = Need(FApplication.data());
        return app->Options ? TwinAs<IMR32Options>(app->Options->Automation) : ComPtr<IMR32Options>();
    });
}

HRESULT TMirel32::get_colorTransfers(ComPtr<IMRColorTransfers> &Value)
{
    return GetValue(Value, [&] {
        const TMirel32_ *app = Need(FApplication.data());
        return app->ColorTransfers ? TwinAs<IMRColorTransfers>(app->ColorTransfers->Automation)
                                   : ComPtr<IMRColorTransfers>();
    });
}

HRESULT TMirel32::get_styleTransfers(ComPtr<IMRStyleTransfers> &Value)
{
    return GetValue(Value, [&] {
        const TMirel32_ *app = Need(FApplication.data());
        return app->StyleTransfers ? TwinAs<IMRStyleTransfers>(app->StyleTransfers->Automation)
                                   : ComPtr<IMRStyleTransfers>();
    });
}

HRESULT TMirel32::get_symbolTransfers(ComPtr<IMRSymbolTransfers> &Value)
{
    return GetValue(Value, [&] {
        const TMirel32_ *app = Need(FApplication.data());
        return app->SymbolTransfers ? TwinAs<IMRSymbolTransfers>(app->SymbolTransfers->Automation)
                                    : ComPtr<IMRSymbolTransfers>();
    });
}

HRESULT TMirel32::get_styleLibs(ComPtr<IMRStyleLibs> &Value)
{
    return GetValue(Value, [&] {
        const TMirel32_ *app = Need(FApplication.data());
        return app->StyleLibs ? TwinAs<IMRStyleLibs>(app->StyleLibs->Automation) : ComPtr<IMRStyleLibs>();
    });
}

HRESULT TMirel32::get_substPathManager(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] {
        TMirel32_ *app = Need(FApplication.data());
        return app->KernelIntf ? ComPtr<IUnknown>(app->KernelIntf->substPathManager()) : ComPtr<IUnknown>();
    });
}

HRESULT TMirel32::get_mirelKernel(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] { return ComPtr<IUnknown>(Need(FApplication.data())->KernelIntf); });
}

HRESULT TMirel32::get_connections(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] { return Need(FApplication.data())->Connections(); });
}

HRESULT TMirel32::get_models(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] { return Need(FApplication.data())->Models; });
}

HRESULT TMirel32::put_models(const ComPtr<IUnknown> &Value)
{
    return WithApplication([&](TMirel32_ *App) { App->Models = Value; });
}

HRESULT TMirel32::get_GPS(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] { return ComPtr<IUnknown>(Need(FApplication.data())->GPS); });
}

HRESULT TMirel32::get_rasterMgr(OleVariant &Value)
{
    return GetValue(Value, [&] { return Need(FApplication.data())->RasterMgr; });
}

HRESULT TMirel32::put_rasterMgr(const OleVariant &Value)
{
    return WithApplication([&](TMirel32_ *App) { App->RasterMgr = Value; });
}

HRESULT TMirel32::updateObject(qint32 Index)
{
    return WithApplication([Index](TMirel32_ *App) { App->UpdateObject(Index); });
}

HRESULT TMirel32::get_language(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Need(FApplication.data())->Options.get())->Language(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Project and data

HRESULT TMirel32::openProject(const QString &ProjectName, HRESULT &RetValue)
{
    RetValue = 0;
    return WithApplication([&](TMirel32_ *App) { App->PostOpenProject(ProjectName, false); });
}

HRESULT TMirel32::newProject()
{
    // An empty path: handling it, the application opens the standard project.
    return WithApplication([](TMirel32_ *App) { App->PostOpenProject(QString(), false); });
}

HRESULT TMirel32::newProjectByDefaultTemplate()
{
    return WithApplication([](TMirel32_ *App) { App->PostOpenProject(QString(), true); });
}

HRESULT TMirel32::newProjectByTemplate(const QString &Template)
{
    return WithApplication([&](TMirel32_ *App) { App->PostOpenProject(Template, true); });
}

HRESULT TMirel32::getTemplateByDialog(QString &RetValue)
{
    return GetValue(RetValue, [&] { return Need(FApplication.data())->GetTemplateByDialog(); });
}

HRESULT TMirel32::showTemplatesWindow()
{
    return WithApplication([](TMirel32_ *App) { App->ShowTemplatesWindow(); });
}

HRESULT TMirel32::closeCurrentProject()
{
    return WithApplication([](TMirel32_ *App) { App->CloseCurrentProject(); });
}

HRESULT TMirel32::clearObjects()
{
    return WithApplication([](TMirel32_ *App) { App->ClearObjects(); });
}

HRESULT TMirel32::get_canClose(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FApplication.data())->CanClose); });
}
HRESULT TMirel32::put_canClose(qint32 Value)
{
    return WithApplication([&](TMirel32_ *App) { App->CanClose = Value != 0; });
}
HRESULT TMirel32::get_closeMode(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FApplication.data())->CloseMode; });
}
HRESULT TMirel32::put_closeMode(qint32 Value)
{
    return WithApplication([&](TMirel32_ *App) { App->CloseMode = Value; });
}

HRESULT TMirel32::get_readyForEdit(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FApplication.data())->ReadyForEdit()); });
}

HRESULT TMirel32::get_dataWithPossiblyLostTables(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FApplication.data())->DataWithPossiblyLostTables(); });
}

HRESULT TMirel32::get_mirelBusy(qint32 &Value)
{
    return GetValue(Value, [&] { return qint32(Need(FApplication.data())->Busy); });
}
HRESULT TMirel32::get_sendOnIdleEvent(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FApplication.data())->SendOnIdleEvent); });
}
HRESULT TMirel32::put_sendOnIdleEvent(qint32 Value)
{
    return WithApplication([&](TMirel32_ *App) { App->SendOnIdleEvent = Value != 0; });
}

HRESULT TMirel32::beginAutoSave()
{
    return WithApplication([](TMirel32_ *App) { App->BeginAutoSave(); });
}

HRESULT TMirel32::endAutoSave()
{
    return WithApplication([](TMirel32_ *App) { App->EndAutoSave(); });
}

HRESULT TMirel32::clearCacheMemory(HRESULT &RetValue)
{
    return WithRetValue(RetValue, [](TMirel32_ *App) { return App->ClearCacheMemory(); });
}

namespace {
TMRProjectSettings_ *ProjectSettings(const TAutoObject *Object, TMirel32_ *App)
{
    return Object->Need(Object->Need(App->Project)->Settings());
}
} // namespace

HRESULT TMirel32::get_defaultCSID(qint32 &Value)
{
    return GetValue(Value, [&] { return ProjectSettings(this, Need(FApplication.data()))->DefaultCS(); });
}
HRESULT TMirel32::put_defaultCSID(qint32 Value)
{
    return WithApplication([&](TMirel32_ *App) { ProjectSettings(this, App)->SetDefaultCS(Value); });
}
HRESULT TMirel32::get_defaultCSIDForRasters(qint32 &Value)
{
    return GetValue(Value, [&] { return ProjectSettings(this, Need(FApplication.data()))->DefaultCSForRasters(); });
}
HRESULT TMirel32::put_defaultCSIDForRasters(qint32 Value)
{
    return WithApplication([&](TMirel32_ *App) { ProjectSettings(this, App)->SetDefaultCSForRasters(Value); });
}

HRESULT TMirel32::get_usedCSs(OleVariant &Value)
{
    Value = OleVariant::FromI4(0);
    return S_OK;
}

HRESULT TMirel32::openAndShowMirelBlock(const QString &BlockPath, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](TMirel32_ *App) { return App->OpenAndShowMirelBlock(BlockPath); });
}

HRESULT TMirel32::openAndShowOpenGISMDB(const QString &MDBPath, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](TMirel32_ *App) { return App->OpenAndShowOpenGISMDB(MDBPath); });
}

HRESULT TMirel32::openAndShowMirelBlocksEx(qint32 Flags, const OleVariant &Blocks, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](TMirel32_ *App) { return App->OpenAndShowMirelBlocksEx(Flags, Blocks); });
}

HRESULT TMirel32::openAndShowRastersEx(qint32 Flags, const OleVariant &Rasters, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](TMirel32_ *App) { return App->OpenAndShowRastersEx(Flags, Rasters); });
}

HRESULT TMirel32::openAndShowDPBlocks(qint32 Flags, const OleVariant &Blocks, const QString &DataPath,
                                      HRESULT &RetValue)
{
    return WithRetValue(RetValue,
                        [&](TMirel32_ *App) { return App->OpenAndShowDPBlocks(Flags, Blocks, DataPath); });
}

HRESULT TMirel32::isOpenAndVisibleBlock(qint32 Flags, const QString &path, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](TMirel32_ *App) { return App->IsOpenAndVisibleBlock(Flags, path); });
}

// Libraries kept inside data blocks are not carried out: the caller learns so instead of a "done".
HRESULT TMirel32::openSymbolLibFromBlock(qint32, const QString &, const QString &, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [](TMirel32_ *) { return E_NOTIMPL; });
}

HRESULT TMirel32::saveSymbolLibToBlock(qint32, const QString &, const QString &, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [](TMirel32_ *) { return E_NOTIMPL; });
}

HRESULT TMirel32::getValidFolderForRasters(QString &RetValue)
{
    return GetValue(RetValue, [&] { return Need(FApplication.data())->GetValidFolderForRasters(); });
}

HRESULT TMirel32::addWFSDataByDialog(HRESULT &RetValue)
{
    return WithRetValue(RetValue, [](TMirel32_ *App) { return App->AddWFSDataByDialog(); });
}

HRESULT TMirel32::getWFSParams(QString &url, QString &userID, QString &password, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](TMirel32_ *App) { return App->GetWFSParams(url, userID, password); });
}

HRESULT TMirel32::infoAboutObject(const OleVariant &)
{
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Start, version and command line

HRESULT TMirel32::initAfterCreate()
{
    return Guard([&] {
        // The running application: the start-up routine's, which ends with the program.
        SetApplication(Need(AppObject));
    });
}

HRESULT TMirel32::get_cmdLine(QString &Value)
{
    return GetValue(Value, [&] { return Need(FApplication.data())->CmdLine(); });
}

HRESULT TMirel32::getCmdLineParamValue(const QString &ParamName, const QString &DefaultValue, QString &RetValue)
{
    return GetValue(RetValue, [&] { return Need(FApplication.data())->GetCmdLineParamValue(ParamName, DefaultValue); });
}

HRESULT TMirel32::get_version(QString &Value)
{
    return GetValue(Value, [&] {
        Need(FApplication.data());
        return GetFileVersion();
    });
}

HRESULT TMirel32::getVersion(qint32 &MajorVersion, qint32 &MinorVersion, qint32 &Release, qint32 &Build)
{
    MajorVersion = MinorVersion = Release = Build = 0;
    return WithApplication([&](TMirel32_ *) { GetFileVersionParts(QString(), MajorVersion, MinorVersion, Release, Build); });
}

HRESULT TMirel32::get_version100(qint32 &Value)
{
    Value = 0;
    return S_OK;
}

HRESULT TMirel32::findNewVersion(qint32 Flags)
{
    return WithApplication([Flags](TMirel32_ *App) { App->FindNewVersion(Flags); });
}

HRESULT TMirel32::get_lastActionHelpID(qint32 &Value)
{
    return GetValue(Value, [&] {
        TMirel32_ *app = Need(FApplication.data());
        return app->LastAction ? app->LastAction->HelpID : -1;
    });
}

HRESULT TMirel32::get_debugProperty(HRESULT &Value)
{
    Value = 0;
    return S_OK;
}

HRESULT TMirel32::put_debugProperty(HRESULT)
{
    return S_OK;
}

HRESULT TMirel32::debugMethod(const OleVariant &, HRESULT &RetValue)
{
    RetValue = 0;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Tool windows, dialogs, messages and clients

HRESULT TMirel32::showColorTransfersWindow()
{
    return WithApplication([](TMirel32_ *App) { App->ShowColorTransfersWindow(); });
}

HRESULT TMirel32::showSymbolLibsWindow()
{
    return WithApplication([](TMirel32_ *App) { App->ShowSymbolLibsWindow(); });
}

HRESULT TMirel32::showSymbolTransfersWindow()
{
    return WithApplication([](TMirel32_ *App) { App->ShowSymbolTransfersWindow(); });
}

HRESULT TMirel32::showStyleLibsWindow()
{
    return WithApplication([](TMirel32_ *App) { App->ShowStyleLibsWindow(); });
}

HRESULT TMirel32::showStyleTransfersWindow()
{
    return WithApplication([](TMirel32_ *App) { App->ShowStyleTransfersWindow(); });
}

HRESULT TMirel32::showViewPortsList()
{
    return WithApplication([](TMirel32_ *App) { App->ShowViewPortsList(); });
}

HRESULT TMirel32::showKDGList(HRESULT &RetValue)
{
    return WithRetValue(RetValue, [](TMirel32_ *App) { return App->ShowKDGList(); });
}

HRESULT TMirel32::showEventViewer()
{
    return WithApplication([](TMirel32_ *App) {
        ShowEventViewer(App->MainForm(), App->LogWriter.RunLogFile(), App->LanguageManager().get());
    });
}

HRESULT TMirel32::showAboutDlg()
{
    return WithApplication([](TMirel32_ *App) { App->ShowAboutDlg(); });
}

HRESULT TMirel32::showMirelInfoDlg(HRESULT &RetValue)
{
    return WithRetValue(RetValue, [](TMirel32_ *App) { return App->ShowMirelInfoDlg(); });
}

HRESULT TMirel32::showMessageWindow()
{
    return WithApplication([this](TMirel32_ *App) { Need(App->MessageList.get())->ToggleVisible(); });
}

HRESULT TMirel32::get_visibleMessageWindow(OleVariant &Value)
{
    return GetValue(Value, [&] {
        return OleVariant::FromI4(BoolToLong(Need(Need(FApplication.data())->MessageList.get())->IsVisible()));
    });
}

HRESULT TMirel32::put_visibleMessageWindow(const OleVariant &Value)
{
    return WithApplication([&](TMirel32_ *App) { Need(App->MessageList.get())->SetVisible(VariantToBool(Value)); });
}

HRESULT TMirel32::ShowMsg(qint32 MsgType, qint32 ViewStyle, const QString &Text, const QString &caption,
                          const QString &MoreText, qint32 &RetValue)
{
    return WithApplication([&](TMirel32_ *App) {
        RetValue = App->ShowMsg(quint32(MsgType), ViewStyle, Text, caption, MoreText);
    });
}

HRESULT TMirel32::helpContentTable()
{
    return WithApplication([this](TMirel32_ *App) { Need(App->HelpHook.get())->ShowContents(); });
}

HRESULT TMirel32::helpIndexTable()
{
    return WithApplication([this](TMirel32_ *App) { Need(App->HelpHook.get())->ShowIndex(); });
}

HRESULT TMirel32::registerUserClient(const OleVariant &userClient, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return WithApplication([&](TMirel32_ *App) {
        quint32 number = 0;
        if (ClientNumber(userClient, number))
            RetValue = Need(App->UserClients.get())->Register(number);
    });
}

HRESULT TMirel32::unregisterUserClient(const OleVariant &userClient, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return WithApplication([&](TMirel32_ *App) {
        quint32 number = 0;
        if (ClientNumber(userClient, number))
            RetValue = Need(App->UserClients.get())->Unregister(number);
    });
}

HRESULT TMirel32::createMirelPellin()
{
    return WithApplication([](TMirel32_ *App) { App->CreatePellinConnector(); });
}

HRESULT TMirel32::destroyMirelPellin()
{
    return WithApplication([](TMirel32_ *App) { App->DestroyMirelPellin(); });
}

HRESULT TMirel32::get_assignedMirelPellin(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FApplication.data())->AssignedMirelPellin(); });
}

// The application keeps no carto connector of its own: clients create MRCartoConnector objects themselves.
HRESULT TMirel32::createCartoConnector(HRESULT &RetValue)
{
    RetValue = E_NOTIMPL;
    return S_OK;
}

HRESULT TMirel32::destroyCartoConnector(HRESULT &RetValue)
{
    RetValue = E_NOTIMPL;
    return S_OK;
}

HRESULT TMirel32::get_assignedCartoConnector(qint32 &Value)
{
    Value = 0;
    return S_OK;
}

HRESULT TMirel32::get_virtualKeyboardAvailable(qint32 &Value)
{
    Value = 0;
    return S_OK;
}

HRESULT TMirel32::getVirtKeyboardText(QString &, HRESULT &Value)
{
    Value = E_FAIL;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// What the kernel asks of the application

HRESULT TMirel32::projectCanCloseQuery(bool &close, bool &save)
{
    close = true;
    save = false;
    if (FApplication && FApplication->Project) {
        const TMRProject_::TCloseAnswer answer = FApplication->Project->CanCloseQuery();
        close = answer.Close;
        save = answer.Save;
    }
    return S_OK;
}

HRESULT TMirel32::saveProject(bool &saved)
{
    saved = FApplication && FApplication->SaveCurrentProject();
    return S_OK;
}

HRESULT TMirel32::setProjectCanClose(bool canClose)
{
    if (FApplication && FApplication->Project)
        FApplication->Project->CanClose = canClose;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Start-up and shut-down

bool CreateApplicationObjects()
{
    const bool creating = !AppAutomation;
    if (creating) {
        // The application object frees the splash when it ends; a constructor that raises has freed it already.
        QPointer<TSplashF> splash = new TSplashF;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        splash->InstallActivationHook();
        splash->show();
        splash->repaint();
        ComPtr<TMirel32> automation(new TMirel32);
        AppAutomation = automation;
        const ComPtr<IDispatch> dispatch = automation;
        try {
            AppObject = new TMirel32_(MainF, std::move(AppParams), splash, dispatch);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            AppAutomation = nullptr;
            delete splash.data();
            throw;
        }
        QApplication::restoreOverrideCursor();
        if (AppObject)
            automation->SetApplication(AppObject);
    }
    const bool result = AppAutomation && AppObject;
    if (!AppObject)
        AppAutomation = nullptr;
    if (result && creating) {
        // A user's close asks first while clients still hold objects they created.
        if (MainF) {
            std::function<bool()> query = MainF->OnCloseQuery;
            MainF->OnCloseQuery = [query] { return ServerAllowsClose() && (!query || query()); };
        }
        // Clients on the bus reach the application from here on, until the objects are freed.
        StartAutomationBridge(ComPtr<IUnknown>(AppAutomation.get()), [](const QString &Path) {
            return AppObject ? AppObject->GetObjectByName(Path) : ComPtr<IUnknown>();
        });
    }
    return result;
}

void FreeApplicationObjects()
{
    try {
        StopAutomationBridge();
    } catch (const std::exception &e) {
        PlatformLog(16, QStringLiteral("Automation"), QStringLiteral("automation over the bus - error: %1").arg(e.what()));
    }
    try {
        if (auto *automation = dynamic_cast<TMirel32 *>(AppAutomation.get()))
            automation->SetApplication(nullptr);
        AppAutomation = nullptr;
    } catch (...) {
        // The program is shutting down: a twin that fails to let go of the application has nobody left to tell.
    }
    try {
        if (AppObject) {
            TMirel32_ *app = std::exchange(AppObject, nullptr);
            delete app;
        }
    } catch (...) {
        // The program is shutting down: an application object that fails while it is freed has nobody left to tell.
    }
}

