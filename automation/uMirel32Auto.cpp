#include "automation/uMirel32Auto.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uAutoServer.h"
#include "automation/uBusBridge.h"
#include "foundation/uMirelParams.h"
#include "platform/uPlatformLog.h"
#include "project/uMRProject.h"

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

void TMirel32::SetApplication(TMirel32_ *Application)
{
    SetWindow(Application);
    FApplication = Application;
}

template<class F>
HRESULT TMirel32::WithApplication(F &&Body)
{
    return Guard([&] { Body(Need(FApplication)); });
}

HRESULT TMirel32::close()
{
    return WithApplication([](TMirel32_ *App) {
        if (App->MainForm())
            App->MainForm()->close();
    });
}

HRESULT TMirel32::get_canClose(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FApplication)->CanClose); });
}
HRESULT TMirel32::put_canClose(qint32 Value)
{
    return WithApplication([&](TMirel32_ *App) { App->CanClose = Value != 0; });
}
HRESULT TMirel32::get_closeMode(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FApplication)->CloseMode; });
}
HRESULT TMirel32::put_closeMode(qint32 Value)
{
    return WithApplication([&](TMirel32_ *App) { App->CloseMode = Value; });
}
HRESULT TMirel32::get_sendOnIdleEvent(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FApplication)->SendOnIdleEvent); });
}
HRESULT TMirel32::put_sendOnIdleEvent(qint32 Value)
{
    return WithApplication([&](TMirel32_ *App) { App->SendOnIdleEvent = Value != 0; });
}
HRESULT TMirel32::get_mirelBusy(qint32 &Value)
{
    return GetValue(Value, [&] { return qint32(Need(FApplication)->Busy); });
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
    }
    try {
        if (AppObject) {
            TMirel32_ *app = std::exchange(AppObject, nullptr);
            delete app;
        }
    } catch (...) {
    }
}

HRESULT TMirel32::get_cmdLine(QString &Value)
{
    return GetValue(Value, [&] { return Need(FApplication)->CmdLine(); });
}

HRESULT TMirel32::getCmdLineParamValue(const QString &ParamName, const QString &DefaultValue, QString &RetValue)
{
    return GetValue(RetValue, [&] { return Need(FApplication)->GetCmdLineParamValue(ParamName, DefaultValue); });
}

HRESULT TMirel32::showAboutDlg()
{
    return WithApplication([](TMirel32_ *App) { App->ShowAboutDlg(); });
}

HRESULT TMirel32::findNewVersion(qint32 Flags)
{
    return WithApplication([Flags](TMirel32_ *App) { App->FindNewVersion(Flags); });
}

HRESULT TMirel32::editShortCuts()
{
    return WithApplication([](TMirel32_ *App) { App->EditShortCuts(); });
}

HRESULT TMirel32::actionOptionsByDialog()
{
    return WithApplication([](TMirel32_ *App) { App->ActionOptionsByDialog(); });
}

HRESULT TMirel32::createMirelPellin()
{
    return WithApplication([](TMirel32_ *App) { App->CreatePellinConnector(); });
}

HRESULT TMirel32::destroyMirelPellin()
{
    return WithApplication([](TMirel32_ *App) { App->DestroyPellinConnector(); });
}

HRESULT TMirel32::showKDGList(HRESULT &RetValue)
{
    RetValue = 0;
    return WithApplication([&RetValue](TMirel32_ *App) { RetValue = App->ShowKDGList(); });
}
