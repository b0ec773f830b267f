// A running application on a recording kernel with a new project open, for the tests of the application's
// members that work on the main form's panels, the project's settings and the dialogs.
#pragma once

#include "AppTestSupport.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uMessagesList.h"
#include "foundation/uMirelParams.h"
#include "outside/uComFactory.h"
#include "platform/uProgramInfo.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QDockWidget>
#include <QPointer>
#include <QTemporaryDir>

class RunningAppTest : public AppTest {
protected:
    QTemporaryDir Dir;
    ComPtr<TRecordingKernel> RecKernel{new TRecordingKernel};
    std::unique_ptr<TComClassOverride> KernelOverride;
    std::unique_ptr<TMainF> Main;
    QPointer<TSplashF> Splash;
    std::unique_ptr<TMirel32_> App;
    ComPtr<TMirel32> Automation{new TMirel32};
    // How often each registered kernel command ran.
    QHash<QString, int> Runs;

    void SetUp() override
    {
        AppTest::SetUp();
        ComPtr<TRecordingKernel> kernel = RecKernel;
        KernelOverride = std::make_unique<TComClassOverride>(
            PROGID_MRKERNEL, [kernel] { return ComPtr<IUnknown>(static_cast<IMirelKernel *>(kernel.get())); });
        TMirel32_::DefaultProjectFileOverride =
            ProgramFolder() + QStringLiteral("/defaultProject/MR2001DefaultProject.xml");
        Main = std::make_unique<TMainF>();
        WriteValues(HKEY_CURRENT_USER, SystemOptionsKey,
                    [](TRegistry &reg) { reg.WriteString(QStringLiteral("CurrentLanguage"), QStringLiteral("en")); });
        Splash = new TSplashF;
        StartApp();
    }

    void StartApp()
    {
        auto params = std::make_unique<TMirelParams_>(QStringLiteral("mirel32 _newProject"), QStringLiteral("mirel32"));
        App = std::make_unique<TMirel32_>(Main.get(), std::move(params), Splash, ComPtr<IDispatch>(Automation));
        Automation->SetApplication(App.get());
        bool done = false;
        for (int pass = 0; pass < 3 && !done; ++pass)
            App->ApplicationIdle(done);
    }

    void TearDown() override
    {
        App.reset();
        delete Splash.data();
        Main.reset();
        TMirel32_::DefaultProjectFileOverride.clear();
        AppTest::TearDown();
    }

    // Registers kernel commands that count their runs.
    void CountCommands(const QStringList &Names)
    {
        for (const QString &name : Names) {
            TKernelCommand command;
            command.Name = name;
            command.Execute = [this, name](qint32, QString &) {
                ++Runs[name];
                return 0;
            };
            RecKernel->commandManager()->registerCommand(command);
        }
    }

    QStringList Messages() const
    {
        QStringList list;
        for (int i = 0; i < App->MessageList->Count(); ++i)
            list << App->MessageList->GetItem(i)->Text;
        return list;
    }

    QString Text(const QString &Key) { return App->GetLangText(Key); }
};
