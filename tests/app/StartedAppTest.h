// A started application for the tests that drive it as the program runs it: the standard environment from the
// default project document, a recording kernel, English texts, and the idle passes that complete the start.
#pragma once

#include "AppTestSupport.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uMirelParams.h"
#include "outside/uComFactory.h"
#include "platform/uProgramInfo.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

class StartedAppTest : public AppTest {
protected:
    QTemporaryDir Dir;
    ComPtr<TRecordingKernel> RecKernel{new TRecordingKernel};
    std::unique_ptr<TComClassOverride> KernelOverride;
    std::unique_ptr<TMainF> Main;
    QPointer<TSplashF> Splash;
    std::unique_ptr<TMirel32_> App;
    ComPtr<TMirel32> Automation{new TMirel32};

    // Prepares everything but the application: the kernel double, the default project document, the main form and
    // English as the stored language.
    void SetUp() override
    {
        AppTest::SetUp();
        ComPtr<TRecordingKernel> kernel = RecKernel;
        KernelOverride = std::make_unique<TComClassOverride>(
            PROGID_MRKERNEL, [kernel] { return ComPtr<IUnknown>(static_cast<IMirelKernel *>(kernel.get())); });
        TMirel32_::DefaultProjectFileOverride =
            ProgramFolder() + QStringLiteral("/defaultProject/MR2001DefaultProject.xml");
        Main = std::make_unique<TMainF>();
        SetLanguage(QStringLiteral("en"));
    }

    void TearDown() override
    {
        App.reset();
        delete Splash.data();
        Main.reset();
        TMirel32_::DefaultProjectFileOverride.clear();
        AppTest::TearDown();
    }

    static void SetLanguage(const QString &Code)
    {
        WriteValues(HKEY_CURRENT_USER, SystemOptionsKey,
                    [&](TRegistry &reg) { reg.WriteString(QStringLiteral("CurrentLanguage"), Code); });
    }

    // Starts the application with the command line "mirel32 <Arguments>" under a splash and runs the idle passes
    // that complete the start.
    void StartApp(const QString &Arguments)
    {
        Splash = new TSplashF;
        auto params = std::make_unique<TMirelParams_>(QStringLiteral("mirel32 ") + Arguments, QStringLiteral("mirel32"));
        App = std::make_unique<TMirel32_>(Main.get(), std::move(params), Splash, ComPtr<IDispatch>(Automation));
        Automation->SetApplication(App.get());
        RunIdle();
    }

    // Idle passes until one reports it is done (at most three).
    void RunIdle()
    {
        bool done = false;
        for (int pass = 0; pass < 3 && !done; ++pass)
            App->ApplicationIdle(done);
    }

    // Opens the file as the program does: a posted request whose handling runs load stage 1, then the idle pass
    // that completes the opening and runs load stage 2 (reopening the open file is confirmed). True when a
    // project is open and complete afterwards: the file's, or the standard project for a path that names no file.
    bool OpenAsProgram(const QString &Path)
    {
        ModalScript script;
        script.answer(mrYes);
        App->PostOpenProject(Path, false);
        QCoreApplication::processEvents();
        RunIdle();
        return App->Project && !App->Loading && !App->ProjectOpenPending && !App->LoadStage2Pending
               && (!QFileInfo(Path).isFile() || App->Project->FileName == Path);
    }

    // What the program does after OpenProject answered true: the request's handler asks for load stage 2, and the
    // idle pass that follows completes the opening with it.
    void FinishOpening()
    {
        App->LoadStage2Pending = true;
        RunIdle();
    }

    // A fresh program on the same registry: the application object, its main form and its kernel are made anew.
    void Restart(const QString &Arguments = QStringLiteral("_newProject"))
    {
        App.reset();
        delete Splash.data();
        Main = std::make_unique<TMainF>();
        RecKernel = new TRecordingKernel;
        ComPtr<TRecordingKernel> kernel = RecKernel;
        KernelOverride.reset();
        KernelOverride = std::make_unique<TComClassOverride>(
            PROGID_MRKERNEL, [kernel] { return ComPtr<IUnknown>(static_cast<IMirelKernel *>(kernel.get())); });
        StartApp(Arguments);
    }

    // The command-line part that sends the log into the test's folder.
    QString LogArgument() const
    {
        return QStringLiteral("/logfile \"%1\" ").arg(Dir.filePath(QStringLiteral("run.log")));
    }
};
