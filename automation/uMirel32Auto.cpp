#include "automation/uMirel32Auto.h"

#include "automation/uAutoServer.h"
#include "automation/uAutomationHost.h"
#include "automation/uBusBridge.h"
#include "automation/uDBWindowsAuto.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "automation/uOptionsAuto.h"
#include "datatree/uDataTree.h"
#include "foundation/uActions.h"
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

IAutomationHost *TMirel32::Application() const
{
    return FApplicationObject ? FApplication : nullptr;
}

void TMirel32::SetApplication(IAutomationHost *Application)
{
    SetWindow(Application ? Application->ApplicationWindow() : nullptr);
    FApplication = Application;
    FApplicationObject = Application ? Application->ApplicationObject() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// The main window and its child windows

HRESULT TMirel32::close()
{
    return WithApplication([](IAutomationHost *App) {
        // Asked on a later pass of the event loop, as after the user's close: the member returns first.
        if (QWidget *form = App->GetMainForm())
            QMetaObject::invokeMethod(form, [form = QPointer<QWidget>(form)] {
                if (form)
                    form->close();
            }, Qt::QueuedConnection);
    });
}

HRESULT TMirel32::maximize()
{
    return WithApplication([](IAutomationHost *App) { App->SetWindowState(2); });
}

HRESULT TMirel32::minimize()
{
    return WithApplication([](IAutomationHost *App) { App->Minimize(); });
}

HRESULT TMirel32::restore()
{
    return WithApplication([](IAutomationHost *App) { App->Restore(); });
}

HRESULT TMirel32::arrangeIcons()
{
    return WithApplication([](IAutomationHost *App) { App->arrangeIcons(); });
}

HRESULT TMirel32::cascade()
{
    return WithApplication([](IAutomationHost *App) { App->cascade(); });
}

HRESULT TMirel32::tileHorizontal()
{
    return WithApplication([](IAutomationHost *App) { App->tileHorizontal(); });
}

HRESULT TMirel32::tileVertical()
{
    return WithApplication([](IAutomationHost *App) { App->tileVertical(); });
}

HRESULT TMirel32::bringToFront()
{
    return WithApplication([](IAutomationHost *App) { App->BringToFront(); });
}

HRESULT TMirel32::updateMDIChild()
{
    return WithApplication([](IAutomationHost *App) { App->UpdateMDIChild(); });
}

HRESULT TMirel32::selectWindowByDialog()
{
    return WithApplication([](IAutomationHost *App) { App->SelectWindowByDialog(); });
}

HRESULT TMirel32::closeAllWindows()
{
    return WithApplication([](IAutomationHost *App) { App->CloseAllWindows(); });
}

HRESULT TMirel32::fullScreen(qint32 Flags)
{
    return WithApplication([Flags](IAutomationHost *App) { App->FullScreen(Flags); });
}

HRESULT TMirel32::get_showedFullScreen(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(Application())->GetShowedFullScreen()); });
}

HRESULT TMirel32::fullScreenOptions()
{
    return WithApplication([](IAutomationHost *App) { App->FullScreenOptions(); });
}

HRESULT TMirel32::get_handle(qint32 &Value)
{
    return GetValue(Value, [&] {
        Need(Application());
        return qint32(ApplicationHandle());
    });
}

HRESULT TMirel32::get_mainWindowHandle(qint32 &Value)
{
    return GetValue(Value, [&] { return qint32(WidgetHandle(Need(Application())->GetMainForm())); });
}

HRESULT TMirel32::get_activeControl(qint32 &Value)
{
    return GetValue(Value, [&] {
        Need(Application());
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
        IAutomationHost *app = Need(Application());
        return app->GetMapWindows() ? TwinAs<IMapWindows>(app->GetMapWindows()->Twin) : ComPtr<IMapWindows>();
    });
}

HRESULT TMirel32::get_databaseWindows(ComPtr<IDBWindows> &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetDBWindows() ? app->GetDBWindows()->Twin : ComPtr<IDBWindows>();
    });
}

HRESULT TMirel32::get_dataTree(ComPtr<IMRDataTree> &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetDataTree() ? TwinAs<IMRDataTree>(app->GetDataTree()->Automation) : ComPtr<IMRDataTree>();
    });
}

HRESULT TMirel32::get_currentProject(ComPtr<IMRProject> &Value)
{
    // Each open or new project has its own twin: clients fetch it again after the project changed.
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetProject() ? app->GetProject()->Automation.query<IMRProject>() : ComPtr<IMRProject>();
    });
}

HRESULT TMirel32::get_options(ComPtr<IMR32Options> &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return TwinAs<IMR32Options>(app->OptionsAutomation());
    });
}

HRESULT TMirel32::get_colorTransfers(ComPtr<IMRColorTransfers> &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetColorTransfers() ? TwinAs<IMRColorTransfers>(app->GetColorTransfers()->Automation)
                                   : ComPtr<IMRColorTransfers>();
    });
}

HRESULT TMirel32::get_styleTransfers(ComPtr<IMRStyleTransfers> &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetStyleTransfers() ? TwinAs<IMRStyleTransfers>(app->GetStyleTransfers()->Automation)
                                   : ComPtr<IMRStyleTransfers>();
    });
}

HRESULT TMirel32::get_symbolTransfers(ComPtr<IMRSymbolTransfers> &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetSymbolTransfers() ? TwinAs<IMRSymbolTransfers>(app->GetSymbolTransfers()->Automation)
                                    : ComPtr<IMRSymbolTransfers>();
    });
}

HRESULT TMirel32::get_styleLibs(ComPtr<IMRStyleLibs> &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetStyleLibs() ? TwinAs<IMRStyleLibs>(app->GetStyleLibs()->Automation) : ComPtr<IMRStyleLibs>();
    });
}

HRESULT TMirel32::get_substPathManager(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->Kernel() ? ComPtr<IUnknown>(app->Kernel()->substPathManager()) : ComPtr<IUnknown>();
    });
}

HRESULT TMirel32::get_mirelKernel(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] { return ComPtr<IUnknown>(Need(Application())->Kernel()); });
}

HRESULT TMirel32::get_connections(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] { return Need(Application())->Connections(); });
}

HRESULT TMirel32::get_models(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetModels(); });
}

HRESULT TMirel32::put_models(const ComPtr<IUnknown> &Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetModels(Value); });
}

HRESULT TMirel32::get_GPS(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] { return ComPtr<IUnknown>(Need(Application())->GetGPS()); });
}

HRESULT TMirel32::get_rasterMgr(OleVariant &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetRasterMgr(); });
}

HRESULT TMirel32::put_rasterMgr(const OleVariant &Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetRasterMgr(Value); });
}

HRESULT TMirel32::updateObject(qint32 Index)
{
    return WithApplication([Index](IAutomationHost *App) { App->UpdateObject(Index); });
}

HRESULT TMirel32::get_language(qint32 &Value)
{
    return GetValue(Value, [&] {
        qint32 language = 0;
        if (!Need(Application())->GetOptionsLanguage(language))
            RaiseNoOwner();
        return language;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Project and data

HRESULT TMirel32::openProject(const QString &ProjectName, HRESULT &RetValue)
{
    RetValue = 0;
    const HRESULT result = WithApplication([&](IAutomationHost *App) { App->PostClientOpenProject(ProjectName); });
    if (FAILED(result))
        RetValue = result;
    return result;
}

HRESULT TMirel32::newProject()
{
    // An empty path: handling it, the application opens the standard project.
    return WithApplication([](IAutomationHost *App) { App->PostOpenProject(QString(), false); });
}

HRESULT TMirel32::newProjectByDefaultTemplate()
{
    return WithApplication([](IAutomationHost *App) { App->PostOpenProject(QString(), true); });
}

HRESULT TMirel32::newProjectByTemplate(const QString &Template)
{
    return WithApplication([&](IAutomationHost *App) { App->PostOpenProject(Template, true); });
}

HRESULT TMirel32::getTemplateByDialog(QString &RetValue)
{
    return GetValue(RetValue, [&] { return Need(Application())->GetTemplateByDialog(); });
}

HRESULT TMirel32::showTemplatesWindow()
{
    return WithApplication([](IAutomationHost *App) { App->ShowTemplatesWindow(); });
}

HRESULT TMirel32::closeCurrentProject()
{
    return WithApplication([](IAutomationHost *App) {
        // A close that is refused (a command runs, the project was not saved, a handler kept it) is a failure the
        // client hears of.
        if (!App->CloseCurrentProject())
            throw EOleError(QStringLiteral("The project was not closed"), E_ABORT);
    });
}

HRESULT TMirel32::clearObjects()
{
    return WithApplication([](IAutomationHost *App) { App->ClearObjects(); });
}

HRESULT TMirel32::get_canClose(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(Application())->GetCanClose()); });
}
HRESULT TMirel32::put_canClose(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetCanClose(Value != 0); });
}
HRESULT TMirel32::get_closeMode(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetCloseMode(); });
}
HRESULT TMirel32::put_closeMode(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetCloseMode(Value); });
}

HRESULT TMirel32::get_readyForEdit(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(Application())->ReadyForEdit()); });
}

HRESULT TMirel32::get_dataWithPossiblyLostTables(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->DataWithPossiblyLostTables(); });
}

HRESULT TMirel32::get_mirelBusy(qint32 &Value)
{
    return GetValue(Value, [&] { return qint32(Need(Application())->GetBusy()); });
}
HRESULT TMirel32::get_sendOnIdleEvent(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(Application())->GetSendOnIdleEvent()); });
}
HRESULT TMirel32::put_sendOnIdleEvent(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetSendOnIdleEvent(Value != 0); });
}

HRESULT TMirel32::beginAutoSave()
{
    return WithApplication([](IAutomationHost *App) { App->BeginAutoSave(); });
}

HRESULT TMirel32::endAutoSave()
{
    return WithApplication([](IAutomationHost *App) { App->EndAutoSave(); });
}

HRESULT TMirel32::clearCacheMemory(HRESULT &RetValue)
{
    return WithRetValue(RetValue, [](IAutomationHost *App) { return App->ClearCacheMemory(); });
}

namespace {
TMRProjectSettings_ *ProjectSettings(const TAutoObject *Object, IAutomationHost *App)
{
    return Object->Need(Object->Need(App->GetProject())->Settings());
}
} // namespace

HRESULT TMirel32::get_defaultCSID(qint32 &Value)
{
    return GetValue(Value, [&] { return ProjectSettings(this, Need(Application()))->DefaultCS(); });
}
HRESULT TMirel32::put_defaultCSID(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { ProjectSettings(this, App)->SetDefaultCS(Value); });
}
HRESULT TMirel32::get_defaultCSIDForRasters(qint32 &Value)
{
    return GetValue(Value, [&] { return ProjectSettings(this, Need(Application()))->DefaultCSForRasters(); });
}
HRESULT TMirel32::put_defaultCSIDForRasters(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { ProjectSettings(this, App)->SetDefaultCSForRasters(Value); });
}

HRESULT TMirel32::get_usedCSs(OleVariant &Value)
{
    Value = OleVariant::FromI4(0);
    return S_OK;
}

HRESULT TMirel32::openAndShowMirelBlock(const QString &BlockPath, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) { return App->OpenAndShowMirelBlock(BlockPath); });
}

HRESULT TMirel32::openAndShowOpenGISMDB(const QString &MDBPath, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) { return App->OpenAndShowOpenGISMDB(MDBPath); });
}

HRESULT TMirel32::openAndShowMirelBlocksEx(qint32 Flags, const OleVariant &Blocks, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) { return App->OpenAndShowMirelBlocksEx(Flags, Blocks); });
}

HRESULT TMirel32::openAndShowRastersEx(qint32 Flags, const OleVariant &Rasters, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) { return App->OpenAndShowRastersEx(Flags, Rasters); });
}

HRESULT TMirel32::openAndShowDPBlocks(qint32 Flags, const OleVariant &Blocks, const QString &DataPath,
                                      HRESULT &RetValue)
{
    return WithRetValue(RetValue,
                        [&](IAutomationHost *App) { return App->OpenAndShowDPBlocks(Flags, Blocks, DataPath); });
}

HRESULT TMirel32::isOpenAndVisibleBlock(qint32 Flags, const QString &path, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) { return App->IsOpenAndVisibleBlock(Flags, path); });
}

// Libraries kept inside data blocks are not carried out: the caller learns so instead of a "done".
HRESULT TMirel32::openSymbolLibFromBlock(qint32, const QString &, const QString &, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [](IAutomationHost *) { return E_NOTIMPL; });
}

HRESULT TMirel32::saveSymbolLibToBlock(qint32, const QString &, const QString &, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [](IAutomationHost *) { return E_NOTIMPL; });
}

HRESULT TMirel32::getValidFolderForRasters(QString &RetValue)
{
    return GetValue(RetValue, [&] { return Need(Application())->GetValidFolderForRasters(); });
}

HRESULT TMirel32::addWFSDataByDialog(HRESULT &RetValue)
{
    return WithRetValue(RetValue, [](IAutomationHost *App) { return App->AddWFSDataByDialog(); });
}

HRESULT TMirel32::getWFSParams(QString &url, QString &userID, QString &password, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) { return App->GetWFSParams(url, userID, password); });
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
        SetApplication(Need(RunningApplication()));
    });
}

HRESULT TMirel32::get_cmdLine(QString &Value)
{
    return GetValue(Value, [&] { return Need(Application())->CmdLine(); });
}

HRESULT TMirel32::getCmdLineParamValue(const QString &ParamName, const QString &DefaultValue, QString &RetValue)
{
    return GetValue(RetValue, [&] { return Need(Application())->GetCmdLineParamValue(ParamName, DefaultValue); });
}

HRESULT TMirel32::get_version(QString &Value)
{
    return GetValue(Value, [&] {
        Need(Application());
        return GetFileVersion();
    });
}

HRESULT TMirel32::getVersion(qint32 &MajorVersion, qint32 &MinorVersion, qint32 &Release, qint32 &Build)
{
    MajorVersion = MinorVersion = Release = Build = 0;
    return WithApplication([&](IAutomationHost *) { GetFileVersionParts(QString(), MajorVersion, MinorVersion, Release, Build); });
}

HRESULT TMirel32::get_version100(qint32 &Value)
{
    Value = 0;
    return S_OK;
}

HRESULT TMirel32::findNewVersion(qint32 Flags)
{
    return WithApplication([Flags](IAutomationHost *App) { App->FindNewVersion(Flags); });
}

HRESULT TMirel32::get_lastActionHelpID(qint32 &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetLastAction() ? app->GetLastAction()->HelpID : -1;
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
    return WithApplication([](IAutomationHost *App) { App->ShowColorTransfersWindow(); });
}

HRESULT TMirel32::showSymbolLibsWindow()
{
    return WithApplication([](IAutomationHost *App) { App->ShowSymbolLibsWindow(); });
}

HRESULT TMirel32::showSymbolTransfersWindow()
{
    return WithApplication([](IAutomationHost *App) { App->ShowSymbolTransfersWindow(); });
}

HRESULT TMirel32::showStyleLibsWindow()
{
    return WithApplication([](IAutomationHost *App) { App->ShowStyleLibsWindow(); });
}

HRESULT TMirel32::showStyleTransfersWindow()
{
    return WithApplication([](IAutomationHost *App) { App->ShowStyleTransfersWindow(); });
}

HRESULT TMirel32::showViewPortsList()
{
    return WithApplication([](IAutomationHost *App) { App->ShowViewPortsList(); });
}

HRESULT TMirel32::showKDGList(HRESULT &RetValue)
{
    return WithRetValue(RetValue, [](IAutomationHost *App) { return App->ShowKDGList(); });
}

HRESULT TMirel32::showEventViewer()
{
    return WithApplication([](IAutomationHost *App) {
        App->ShowEventViewer();
    });
}

HRESULT TMirel32::showAboutDlg()
{
    return WithApplication([](IAutomationHost *App) { App->ShowAboutDlg(); });
}

HRESULT TMirel32::showMirelInfoDlg(HRESULT &RetValue)
{
    return WithRetValue(RetValue, [](IAutomationHost *App) { return App->ShowMirelInfoDlg(); });
}

HRESULT TMirel32::showMessageWindow()
{
    return WithApplication([this](IAutomationHost *App) { Need(App->GetMessageList())->ToggleVisible(); });
}

HRESULT TMirel32::get_visibleMessageWindow(OleVariant &Value)
{
    return GetValue(Value, [&] {
        return OleVariant::FromI4(BoolToLong(Need(Need(Application())->GetMessageList())->IsVisible()));
    });
}

HRESULT TMirel32::put_visibleMessageWindow(const OleVariant &Value)
{
    return WithApplication([&](IAutomationHost *App) { Need(App->GetMessageList())->SetVisible(VariantToBool(Value)); });
}

HRESULT TMirel32::ShowMsg(qint32 MsgType, qint32 ViewStyle, const QString &Text, const QString &caption,
                          const QString &MoreText, qint32 &RetValue)
{
    return WithApplication([&](IAutomationHost *App) {
        RetValue = App->ShowMsg(quint32(MsgType), ViewStyle, Text, caption, MoreText);
    });
}

HRESULT TMirel32::helpContentTable()
{
    return WithApplication([this](IAutomationHost *App) { Need(App->GetHelpHook())->ShowContents(); });
}

HRESULT TMirel32::helpIndexTable()
{
    return WithApplication([this](IAutomationHost *App) { Need(App->GetHelpHook())->ShowIndex(); });
}

HRESULT TMirel32::registerUserClient(const OleVariant &userClient, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return WithApplication([&](IAutomationHost *App) {
        quint32 number = 0;
        if (ClientNumber(userClient, number))
            if (!App->RegisterUserClient(number, RetValue))
                RaiseNoOwner();
    });
}

HRESULT TMirel32::unregisterUserClient(const OleVariant &userClient, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return WithApplication([&](IAutomationHost *App) {
        quint32 number = 0;
        if (ClientNumber(userClient, number))
            if (!App->UnregisterUserClient(number, RetValue))
                RaiseNoOwner();
    });
}

HRESULT TMirel32::createMirelPellin()
{
    return WithApplication([](IAutomationHost *App) { App->CreatePellinConnector(); });
}

HRESULT TMirel32::destroyMirelPellin()
{
    return WithApplication([](IAutomationHost *App) { App->DestroyMirelPellin(); });
}

HRESULT TMirel32::get_assignedMirelPellin(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->AssignedMirelPellin(); });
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
    if (Application() && Application()->GetProject()) {
        const TMRProject_::TCloseAnswer answer = Application()->GetProject()->CanCloseQuery();
        close = answer.Close;
        save = answer.Save;
    }
    return S_OK;
}

HRESULT TMirel32::saveProject(bool &saved)
{
    saved = Application() && Application()->SaveCurrentProject();
    return S_OK;
}

HRESULT TMirel32::attributeTableSource(qint32 source, QString &key, QString &caption)
{
    key.clear();
    caption.clear();
    return Application() && Application()->AttributeTableSource(source, key, caption) ? S_OK : S_FALSE;
}

HRESULT TMirel32::snapParams(OleVariant &record)
{
    return get_snapParams(record);
}

HRESULT TMirel32::createLineParams(OleVariant &record)
{
    return get_createLineParams(record);
}

HRESULT TMirel32::objectsColors(OleVariant &colors)
{
    return get_objectsColors(colors);
}

HRESULT TMirel32::objectsSymbols(OleVariant &symbols)
{
    return get_objectsSymbols(symbols);
}

HRESULT TMirel32::editSelectedInList(qint32 &result)
{
    result = 1;
    return Guard([&] {
        TDataTree_ *tree = Application() ? Application()->GetDataTree() : nullptr;
        // The data manager's list while it is open, else the data tree's own selection.
        TDataItem_ *item = tree ? (tree->SelectedInList ? tree->SelectedInList : tree->GetSelectedItem()) : nullptr;
        if (item && tree->Items.contains(item) && item->Edit())
            result = 0;
    });
}

HRESULT TMirel32::setProjectCanClose(bool canClose)
{
    if (Application() && Application()->GetProject())
        Application()->GetProject()->CanClose = canClose;
    return S_OK;
}
