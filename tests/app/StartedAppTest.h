// A started application for the tests that drive it as the program runs it: the standard environment from the
// default project document, a recording kernel, English texts, and the idle passes that complete the start.
#pragma once

#include "BareAppTest.h"

#include "automation/uSystemOptions.h"
#include "mapwindows/uMapWindows.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"

#include <QCoreApplication>
#include <QFileInfo>

class StartedAppTest : public BareAppTest<> {
protected:
    QString StandardProjectFile() const override { return DefaultProjectDocument(); }

    // Prepares everything but the application: the kernel double, the default project document, the main form and
    // English as the stored language.
    void SetUp() override
    {
        BareAppTest::SetUp();
        SetLanguage(QStringLiteral("en"));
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
        OverrideKernel();
        StartApp(Arguments);
    }

    // Starts with a new project and closes the map windows it opened without asking (a test counts its own), the
    // closed windows gone.
    void StartWithoutMapWindows()
    {
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        App->Options->Common()->SetMapWindowCloseQuery(false);
        App->MapWindows->CloseAll();
        SettleWindows();
    }

    // Closed windows go: their forms are freed by deferred deletion, a few rounds of posted events later.
    static void SettleWindows()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // The command-line part that sends the log into the test's folder.
    QString LogArgument() const
    {
        return QStringLiteral("/logfile \"%1\" ").arg(LogPath());
    }
};

// A started application with a new project, and its data tree.
class StartedTreeTest : public StartedAppTest {
protected:
    TDataTree_ *Tree = nullptr;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        Tree = App->DataTree.get();
        ASSERT_NE(Tree, nullptr);
    }

    // The English text of a key (empty when it has none).
    QString En(const char *Key) { return App->GetLangText(QString::fromLatin1(Key), QString()); }
};
