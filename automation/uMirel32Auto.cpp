#include "automation/uMirel32Auto.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "foundation/uMirelParams.h"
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

HRESULT TMirel32::close()
{
    if (FApplication && FApplication->MainForm())
        FApplication->MainForm()->close();
    return S_OK;
}

bool TMirel32::canClose() { return FApplication ? FApplication->CanClose : true; }
void TMirel32::setCanClose(bool Value)
{
    if (FApplication)
        FApplication->CanClose = Value;
}
qint32 TMirel32::closeMode() { return FApplication ? FApplication->CloseMode : 0; }
void TMirel32::setCloseMode(qint32 Value)
{
    if (FApplication)
        FApplication->CloseMode = Value;
}
bool TMirel32::sendOnIdleEvent() { return FApplication && FApplication->SendOnIdleEvent; }
void TMirel32::setSendOnIdleEvent(bool Value)
{
    if (FApplication)
        FApplication->SendOnIdleEvent = Value;
}
qint32 TMirel32::mirelBusy() { return FApplication ? FApplication->Busy : 1; }

HRESULT TMirel32::registerUserClient(const OleVariant &Client, qint32 &Result)
{
    quint32 number = 0;
    if (!ClientNumber(Client, number))
        return E_INVALIDARG;
    if (!FApplication || !FApplication->UserClients)
        return E_FAIL;
    Result = FApplication->UserClients->Register(number);
    return S_OK;
}

HRESULT TMirel32::unregisterUserClient(const OleVariant &Client, qint32 &Result)
{
    quint32 number = 0;
    if (!ClientNumber(Client, number))
        return E_INVALIDARG;
    if (!FApplication || !FApplication->UserClients)
        return E_FAIL;
    Result = FApplication->UserClients->Unregister(number);
    return S_OK;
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
    if (!AppAutomation) {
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
    return result;
}

void FreeApplicationObjects()
{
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

QString TMirel32::cmdLine() { return FApplication ? FApplication->CmdLine() : QString(); }

QString TMirel32::getCmdLineParamValue(const QString &ParamName, const QString &DefaultValue)
{
    return FApplication ? FApplication->GetCmdLineParamValue(ParamName, DefaultValue) : DefaultValue;
}

namespace {
template<class F>
HRESULT WithApplication(TMirel32_ *Application, F Run)
{
    if (!Application)
        return E_FAIL;
    Run(Application);
    return S_OK;
}
} // namespace

HRESULT TMirel32::showAboutDlg()
{
    return WithApplication(FApplication, [](TMirel32_ *App) { App->ShowAboutDlg(); });
}

HRESULT TMirel32::findNewVersion(qint32 Flags)
{
    return WithApplication(FApplication, [Flags](TMirel32_ *App) { App->FindNewVersion(Flags); });
}

HRESULT TMirel32::editShortCuts()
{
    return WithApplication(FApplication, [](TMirel32_ *App) { App->EditShortCuts(); });
}

HRESULT TMirel32::actionOptionsByDialog()
{
    return WithApplication(FApplication, [](TMirel32_ *App) { App->ActionOptionsByDialog(); });
}

HRESULT TMirel32::createMirelPellin()
{
    return WithApplication(FApplication, [](TMirel32_ *App) { App->CreatePellinConnector(); });
}

HRESULT TMirel32::destroyMirelPellin()
{
    return WithApplication(FApplication, [](TMirel32_ *App) { App->DestroyPellinConnector(); });
}

HRESULT TMirel32::showKDGList(qint32 &RetValue)
{
    RetValue = 0;
    return WithApplication(FApplication, [&RetValue](TMirel32_ *App) { RetValue = App->ShowKDGList(); });
}
