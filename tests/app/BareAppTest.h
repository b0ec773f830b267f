// An application object built without a standard project document (its file does not exist), on a recording kernel
// (TKernel), with its log in the test's folder: for the tests that make the windows and data they look at
// themselves. The map windows' control override is cleared when the application goes. A fixture that reads another
// standard project document names it in StandardProjectFile.
#pragma once

#include "AppTestSupport.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uMirelParams.h"
#include "mapwindows/fMapWindow.h"
#include "outside/uComFactory.h"
#include "platform/uProgramInfo.h"

#include <QPointer>
#include <QTemporaryDir>
#include <memory>

template<class TKernel = TRecordingKernel> class BareAppTest : public AppTest {
protected:
    QTemporaryDir Dir;
    ComPtr<TKernel> RecKernel{new TKernel};
    std::unique_ptr<TComClassOverride> KernelOverride;
    std::unique_ptr<TMainF> Main;
    QPointer<TSplashF> Splash;
    std::unique_ptr<TMirel32_> App;
    ComPtr<TMirel32> Automation{new TMirel32};

    // The standard project document the application reads.
    virtual QString StandardProjectFile() const { return Dir.filePath(QStringLiteral("none.xml")); }
    // The program's own standard project document, next to it.
    static QString DefaultProjectDocument()
    {
        return ProgramFolder() + QStringLiteral("/defaultProject/MR2001DefaultProject.xml");
    }

    // Everything but the application: the kernel double, the standard project document and the main form.
    void SetUp() override
    {
        AppTest::SetUp();
        OverrideKernel();
        TMirel32_::DefaultProjectFileOverride = StandardProjectFile();
        Main = std::make_unique<TMainF>();
    }

    // RecKernel is the kernel the program makes (also after the test put another one there).
    void OverrideKernel()
    {
        ComPtr<TKernel> kernel = RecKernel;
        KernelOverride.reset();
        KernelOverride = std::make_unique<TComClassOverride>(
            PROGID_MRKERNEL, [kernel] { return ComPtr<IUnknown>(static_cast<IMirelKernel *>(kernel.get())); });
    }

    void TearDown() override
    {
        FreeApp();
        AppTest::TearDown();
    }

    // The application, its splash and main form go; a second call does nothing.
    void FreeApp()
    {
        App.reset();
        TMapWindowF::ControlOverride = nullptr;
        delete Splash.data();
        Main.reset();
        TMirel32_::DefaultProjectFileOverride.clear();
    }

    QString LogPath() const { return Dir.filePath(QStringLiteral("run.log")); }

    // Builds the application with the command line "mirel32 /logfile <LogPath> <Arguments>".
    void Start(const QString &Arguments = QString())
    {
        Splash = new TSplashF;
        auto params = std::make_unique<TMirelParams_>(
            QStringLiteral("mirel32 /logfile \"%1\" ").arg(LogPath()) + Arguments, QStringLiteral("mirel32"));
        App = std::make_unique<TMirel32_>(Main.get(), std::move(params), Splash, ComPtr<IDispatch>(Automation));
        Automation->SetApplication(App.get());
    }
};
