#include "app/uApplicationObjects.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uAutoServer.h"
#include "automation/uBusBridge.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uMirelParams.h"
#include "platform/uPlatformLog.h"

#include <QApplication>
#include <QPointer>

TMirel32_ *AppObject = nullptr;
TMainF *MainF = nullptr;
std::unique_ptr<TMirelParams_> AppParams;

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

