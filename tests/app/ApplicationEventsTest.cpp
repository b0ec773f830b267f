// The application's event handling with a recording kernel: the idle passes, window messages, the shortcut
// filter, the window state, and the kernel's and language manager's events.
#include "BareAppTest.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMRKernelEventSink.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "datatree/uDataTree.h"
#include "foundation/uActions.h"
#include "foundation/uMessagesList.h"
#include "foundation/uMirelParams.h"
#include "mapwindows/uMapWindows.h"
#include "mapwindows/uMirOcxCtr.h"
#include "outside/uComFactory.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uProgramInfo.h"
#include "platform/uSharedMemory.h"
#include "platform/uTerminationSignals.h"
#include "project/uCategories.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QDialog>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

namespace {

// A cache whose memory numbers the test sets.
class TTestCache : public TComObject, public IMRCache {
public:
    // Plain numbers that a test changes between two calls of CheckMemoryUse(); 1000 and 800 stand
    // for 80 percent in use.
    qint64 Limit = 0, Used = 0;
    HRESULT memoryUse(qint64 &limit, qint64 &used) override
    {
        limit = Limit;
        used = Used;
        return S_OK;
    }
    // The remaining cache calls do nothing and report success or 0, since the tests here need the
    // memory numbers alone.
    HRESULT clearMemory() override { return S_OK; }
    HRESULT setData3D(qint32, qint32) override { return S_OK; }
    qint32 data3D(qint32) override { return 0; }
};

// A recording kernel that hands out the test's cache, so the application's memory check reads
// numbers the test controls.
class TCacheKernel : public TRecordingKernel {
public:
    // The kernel holds a reference of its own, so the cache lives as long as the kernel, whoever
    // else takes and drops one through cache().
    ComPtr<TTestCache> TestCache{new TTestCache};
    ComPtr<IMRCache> cache() override { return ComPtr<IMRCache>(TestCache.get()); }
};

class ApplicationEventsTest : public BareAppTest<TCacheKernel> {
protected:
    // Counts the calls of TerminateProc. Tests compare it with 0 or 1 to tell whether and when the
    // program was asked to end.
    int Terminated = 0;

    QString StandardProjectFile() const override { return DefaultProjectDocument(); }

    void SetUp() override
    {
        BareAppTest::SetUp();
        // Ending the program is replaced by a count; the test process has to go on after a halt or
        // a signal to check what is left.
        TMirel32_::TerminateProc = [this] { ++Terminated; };
        // The language is fixed before Create() builds the application, because a test below
        // expects the language code "en" in a log line.
        WriteValues(HKEY_CURRENT_USER, SystemOptionsKey,
                    [](TRegistry &reg) { reg.WriteString(QStringLiteral("CurrentLanguage"), QStringLiteral("en")); });
    }

    void TearDown() override
    {
        // The application goes while the counting procedure is still set, so an end requested
        // during its shut-down is counted too. The procedure captures this fixture and must be
        // cleared before the fixture is destroyed.
        FreeApp();
        TMirel32_::TerminateProc = nullptr;
        AppTest::TearDown();
    }

    // Builds the application (the first idle pass not run yet).
    void Create() { BareAppTest::Start(QStringLiteral("_newProject")); }

    // Runs one idle pass by hand and returns the flag the pass sets. Calling it directly lets a
    // test decide exactly when the work owed to the idle pass is done.
    bool Idle()
    {
        bool done = false;
        App->ApplicationIdle(done);
        return done;
    }

    // Creates the application and completes its start. The option has to be set between the two
    // steps: the first idle pass reads it when it decides whether the standard project gets a map
    // window.
    void Start(bool AutoCreateMapWindow = true)
    {
        Create();
        App->Options->Common()->SetAutoCreatemapWindow(AutoCreateMapWindow);
        Idle();
        // Objects given to deleteLater() are deleted here explicitly, since processEvents() called
        // outside a running event loop does not handle deferred deletions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Reads the whole log afresh at each call and splits each line at its tabs; a log that cannot
    // be opened gives an empty list. Trimming also cuts tabs at the end, so a line whose last
    // fields are empty comes back with fewer fields.
    QList<QStringList> LogLines() const
    {
        QList<QStringList> lines;
        QFile file(LogPath());
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    lines << QString::fromUtf8(line.trimmed()).split(QLatin1Char('\t'));
        return lines;
    }
    // Log lines of a source (level, source, text, category, first, second).
    QList<QStringList> LogOf(const QString &Source) const
    {
        // Lines with fewer than eight fields are left out. In the result the level is at index 0,
        // the source at 1, the text at 2, the category at 3 and the two numbers at 4 and 5, which
        // are the indexes the tests use.
        QList<QStringList> result;
        for (const QStringList &fields : LogLines())
            if (fields.size() >= 8 && fields.at(3) == Source)
                result << QStringList{fields.at(0), fields.at(3), fields.at(4), fields.at(5), fields.at(6),
                                      fields.at(7)};
        return result;
    }

    // The arguments are passed by value, so an answer written into them is lost to the caller. A
    // test that needs the answer calls raiseEvent() with a list of its own, as for event 18.
    HRESULT Raise(qint32 DispId, QList<OleVariant> Args) { return RecKernel->raiseEvent(DispId, Args); }
    // Raises kernel event 5, whose first argument is a code that selects the action. Arguments
    // left out arrive as empty variants, so the event has four arguments in each call.
    void KernelEvent(const OleVariant &A1, const OleVariant &A2, const OleVariant &A3 = {},
                     const OleVariant &A4 = {})
    {
        EXPECT_EQ(Raise(5, {A1, A2, A3, A4}), S_OK);
    }
    // Sends a message registered by name to the application window. SendMessage returns after the
    // handling, so a test can check the effect at once, except where the handler itself posts the
    // work on.
    void Send(const char *Name, WPARAM W = 0, LPARAM L = 0)
    {
        SendMessage(ApplicationHandle(), RegisterWindowMessage(QString::fromLatin1(Name)), W, L);
    }
};

TEST_F(ApplicationEventsTest, TheFirstPassCompletesTheStart)
{
    // Stops before the first idle pass, so the state of a start that is not yet complete can be
    // checked: the opening is counted in Busy, the pass is owed and the autosave timer stands
    // still.
    Create();
    EXPECT_EQ(App->Busy, 1);
    EXPECT_TRUE(App->FirstIdlePending);
    EXPECT_FALSE(App->AutoSaveTimer->isActive());
    bool broadcastSeen = false;
    const quint32 endOpen = RegisterWindowMessage(QStringLiteral("MRUC_ENDOPENPROJECT"));
    // The hook is set before the pass that sends the broadcast. It returns false so that the
    // message still goes on to its other receivers.
    const int hook = AddMessageHook([&](TMessage &Msg) {
        if (Msg.Msg == endOpen && Msg.Broadcast)
            broadcastSeen = true;
        return false;
    });
    RecKernel->ClearCalls();
    // Hidden on purpose: when the panel is found shown later, the idle pass must have shown it.
    Main->tbDataTree->hide();
    EXPECT_TRUE(Idle());
    // The broadcast may arrive through the event queue. Five rounds at most, so a missing
    // broadcast fails the check below and does not hang the test.
    for (int i = 0; i < 5 && !broadcastSeen; ++i)
        QCoreApplication::processEvents();
    // Runs the deferred deletions before the check that the splash pointer has become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    RemoveMessageHook(hook);

    // The standard project without a file gets its first map window (option AutoCreatemapWindow).
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("fireEvent")),
              (QStringList{QStringLiteral("fireEvent(onStartApplication)"),
                           QStringLiteral("fireEvent(onBeforeStartOpenProject)"),
                           QStringLiteral("fireEvent(onStartOpenProject)"),
                           QStringLiteral("fireEvent(onCreateMapWindow)"), QStringLiteral("fireEvent(onOpenProject)"),
                           QStringLiteral("fireEvent(onEndOpenProject)")}));
    EXPECT_EQ(App->MapWindows->Count(), 1);
    EXPECT_EQ(App->Busy, 0);
    EXPECT_FALSE(App->FirstIdlePending);
    EXPECT_FALSE(App->ProjectOpenPending);
    EXPECT_TRUE(Splash.isNull());
    EXPECT_TRUE(App->AutoSaveTimer->isActive());
    EXPECT_EQ(App->AutoSaveTimer->interval(), App->Options->Edit()->AutoSaveInterval());
    // No dock layout was stored: "showDataTree" ran and the data tree panel shows.
    EXPECT_TRUE(App->NoSavedDockLayout);
    EXPECT_FALSE(Main->tbDataTree->isHidden());
    EXPECT_TRUE(broadcastSeen);
    EXPECT_EQ(Main->tbMessageList->windowTitle(), App->GetLangText(QStringLiteral("caMsgListCaption")));

    // The next opening is completed by the next pass again.
    ASSERT_TRUE(App->OpenProject(QString(), false));
    // Opening raises Busy again and leaves it raised; the next idle pass brings it back to 0 and
    // fires the opening events from the first to the last.
    EXPECT_EQ(App->Busy, 1);
    RecKernel->ClearCalls();
    EXPECT_TRUE(Idle());
    EXPECT_EQ(App->Busy, 0);
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("fireEvent")).value(0),
              QStringLiteral("fireEvent(onBeforeStartOpenProject)"));
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("fireEvent")).last(), QStringLiteral("fireEvent(onEndOpenProject)"));
}

TEST_F(ApplicationEventsTest, AnOrdinaryPassKeepsTheStatesAndSendsTheIdleEvent)
{
    Start();
    // Marks the action states as stale, so ActionsUpdated can be true afterwards only because the
    // pass brought them up to date.
    App->InvalidateActions();
    RecKernel->ClearCalls();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(App->ActionsUpdated);
    // With SendOnIdleEvent still off the kernel is not even asked about the idle event.
    EXPECT_TRUE(RecKernel->CallsOf(QStringLiteral("queryEventByNumber")).isEmpty());

    App->SendOnIdleEvent = true;
    RecKernel->ClearCalls();
    Idle();
    // The filter catches both queryEventByNumber and fireEventByNumber in their order: the kernel
    // is first asked about event 20, then the event is fired with an object as its first argument.
    const QStringList calls = RecKernel->Calls.filter(QStringLiteral("EventByNumber"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("queryEventByNumber(20, 0, 0, 0)"),
                                  QStringLiteral("fireEventByNumber(20, <object>, 0, 0, 0)")}));
}

TEST_F(ApplicationEventsTest, FullMemoryWarnsOncePerRise)
{
    Start();
    App->Options->Edit()->SetWarnOnFullMemory(true);
    App->Options->Edit()->SetWarnOnFullMemoryValue(75);
    // 800 of 1000 is 80 percent, above the warning level of 75.
    RecKernel->TestCache->Limit = 1000;
    RecKernel->TestCache->Used = 800;
    const int before = App->MessageList->Count();
    App->CheckMemoryUse();
    ASSERT_EQ(App->MessageList->Count(), before + 1);
    // Item 0 is the message added last: the count has just grown by one and the new warning is
    // found there.
    EXPECT_EQ(App->MessageList->GetItem(0)->MsgType, 48u);
    EXPECT_EQ(App->MessageList->GetItem(0)->Caption, App->GetLangText(QStringLiteral("txWarning")));
    EXPECT_EQ(App->MessageList->GetItem(0)->Text, App->GetLangText(QStringLiteral("msWarOnFullMemory")));
    EXPECT_DOUBLE_EQ(App->LastMemoryPercent, 80.0);
    EXPECT_TRUE(App->StatusBar->PanelText(0).contains(QStringLiteral("80.0%")));
    // The use is still 80 percent, so there was no new rise and no second message may appear.
    App->CheckMemoryUse();
    EXPECT_EQ(App->MessageList->Count(), before + 1);
    // Below the level: no warning; the second number 0 counts as no use.
    RecKernel->TestCache->Used = 700;
    // 700 of 1000 is 70 percent, under the level of 75.
    App->CheckMemoryUse();
    RecKernel->TestCache->Used = 0;
    App->CheckMemoryUse();
    EXPECT_EQ(App->MessageList->Count(), before + 1);
    // A use of 0 is stored as 0 percent, which also replaces the 80 left by the first check.
    EXPECT_DOUBLE_EQ(App->LastMemoryPercent, 0.0);
}

TEST_F(ApplicationEventsTest, CloseRequestsFollowCanCloseAndCloseMode)
{
    Start();
    Main->show();
    // The project counts as changed for the whole test, so a close that went through the ordinary
    // way would have a reason to ask.
    App->Project->MarkChanged();
    // canClose false: closing the application window does nothing.
    App->CanClose = false;
    {
        ModalScript script;
        // Both ways to ask the window to close are tried, the system command and the close
        // message; neither may bring up a question.
        SendMessage(ApplicationHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        SendMessage(ApplicationHandle(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(script.messages().isEmpty());
    }
    EXPECT_NE(App->Project, nullptr);
    EXPECT_TRUE(Main->isVisible());
    // "Mirel2001_CancelActiveCommand", "Mirel_DataTreeAction" and a second start's focus request are taken.
    Send("Mirel2001_CancelActiveCommand");
    Send("Mirel_DataTreeAction");
    Send("Mirel2001_SetFocus");
    // closeMode 65535: the main form closes without the project question.
    App->CanClose = true;
    App->CloseMode = 65535;
    {
        ModalScript script;
        // The query answers true although the project has unsaved changes, and the script sees no
        // message.
        EXPECT_TRUE(App->MainFormCloseQuery());
        EXPECT_TRUE(script.messages().isEmpty());
    }
    // With closeMode 3 the same query refuses, although CanClose is still true.
    App->CloseMode = 3;
    EXPECT_FALSE(App->MainFormCloseQuery());
}

// Another process's close broadcast (the end of the session) closes a changed project without a question nobody
// might answer: its changes go to a copy beside the project file, which itself stays as it was saved.
TEST_F(ApplicationEventsTest, ACloseBroadcastClosesAChangedProjectWithoutAQuestion)
{
    Start();
    Main->show();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plan.xml"));
    ASSERT_TRUE(App->Project->SaveAs(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The bytes of the saved file are kept, to prove at the end that closing did not write into
    // it.
    const QByteArray before = saved.readAll();
    saved.close();
    App->Project->MarkChanged();
    // The message is built by hand because Send() cannot mark it as a broadcast from another
    // process, and these two marks are what the case is about.
    TMessage close;
    close.Msg = WM_CLOSE;
    close.Target = ApplicationHandle();
    close.Broadcast = true;
    close.FromOtherProcess = true;
    // Starts as true so that the false expected below must have been written by the handler.
    bool handled = true;
    {
        ModalScript script;
        App->ApplicationMessage(close, handled);
        // On failure the text of the unexpected question is printed; value(0) gives an empty entry
        // when there is none.
        EXPECT_TRUE(script.messages().isEmpty()) << script.messages().value(0).Text.toStdString();
        EXPECT_TRUE(script.formsShown().isEmpty());
    }
    EXPECT_FALSE(handled);
    EXPECT_EQ(App->Project, nullptr);
    // The copy's name comes from the project's: "plan.xml" gives "plan.recovered.xml" in the same
    // folder.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("plan.recovered.xml"))));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
}

TEST_F(ApplicationEventsTest, HaltEndsWithoutAQuestion)
{
    Start();
    Main->show();
    // Unsaved changes make the missing question meaningful: an unchanged project would give no
    // reason to ask.
    App->Project->MarkChanged();
    ModalScript script;
    Send("Mirel_HALT");
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_EQ(App->Project, nullptr);
    // The halt leaves closeMode at 65535, the value with which the main form closes without the
    // project question.
    EXPECT_EQ(App->CloseMode, 65535);
    EXPECT_EQ(Terminated, 1);
    EXPECT_FALSE(Main->isVisible());
}

// A termination signal reaches the program as a call on its event loop. One that arrives while the project is
// being written lets the save run to its end (the file reads back as a save without the signal writes it); the
// program ends through its ordinary shut-down afterwards.
TEST_F(ApplicationEventsTest, ATerminationSignalDuringASaveEndsTheProgramAfterTheSave)
{
    Start();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plan.xml"));
    ASSERT_TRUE(App->Project->SaveAs(file));
    // The reference for the comparison below: a save of the same project that no signal disturbs.
    const QByteArray whole = FileContents(file);
    ASSERT_FALSE(whole.isEmpty());
    // The handler given here is run for the signal and starts the application's own end, which the
    // fixture counts through TerminateProc.
    ASSERT_TRUE(InstallTerminationSignals(App.get(), [this] { App->EndOnSignal(); }));
    // Runs on each way out, a failed ASSERT included. The fault hook refers to a local variable
    // and the handler to this fixture, so neither may stay installed for a later test.
    const auto restore = qScopeGuard([] {
        RemoveTerminationSignals();
        TMRProject_::WriteFault = nullptr;
    });
    int raised = 0;
    // The signal comes after the text is written and before the file takes its place.
    TMRProject_::WriteFault = [&raised] {
        // Counted to prove that the save passed this point once; without that the test could
        // succeed with no signal at all.
        ++raised;
        ::raise(SIGTERM);
        // False reports no fault, so the save continues after the signal.
        return false;
    };
    App->Project->MarkChanged();
    EXPECT_TRUE(App->Project->Save());
    // Removed before the application shuts down, so a further save on the way out would not raise
    // the signal again.
    TMRProject_::WriteFault = nullptr;
    EXPECT_EQ(raised, 1);
    // Save() has returned and the signal has been raised, yet the end is still waiting for the
    // event loop.
    EXPECT_EQ(Terminated, 0) << "not ended inside the save";
    EXPECT_EQ(FileContents(file), whole);
    // Hidden files are listed as well, so a temporary file whose name begins with a dot would be
    // found too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("plan.xml")})
        << "no temporary file left";
    // The event loop gets its turn here, and the end that the signal asked for is carried out.
    EXPECT_TRUE(waitUntil([this] { return Terminated == 1; }));
    EXPECT_EQ(App->Project, nullptr);
    EXPECT_EQ(App->CloseMode, 65535);
}

// A signal delivered by the loop of a modal dialog (a question of an open or a save) does not end the program under
// the code that waits for the answer: the end follows once the dialog has returned.
TEST_F(ApplicationEventsTest, ATerminationSignalDuringADialogEndsTheProgramAfterIt)
{
    Start();
    ASSERT_TRUE(InstallTerminationSignals(App.get(), [this] { App->EndOnSignal(); }));
    const auto restore = qScopeGuard([] { RemoveTerminationSignals(); });
    // The pointer is kept to compare it inside the dialog: the very same project must still be
    // open there.
    TMRProject_ *project = App->Project;
    ASSERT_NE(project, nullptr);
    bool projectKept = false;
    // Starts at -1, so the 0 expected later also proves that the script ran while the dialog was
    // open.
    int terminatedInDialog = -1;
    {
        // The script acts while the dialog is open. It raises the signal and then runs the event
        // queue up to five times, with at most 20 ms each, so that the signal is delivered inside
        // the dialog and not after it.
        ModalScript script([&](QDialog &) {
            ::raise(SIGTERM);
            for (int pass = 0; pass < 5; ++pass)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            projectKept = App->Project == project;
            // The values are stored and checked after the dialog has returned, since the end may
            // follow at any later turn of the event loop.
            terminatedInDialog = Terminated;
        });
        QDialog question;
        ShowModal(&question);
    }
    EXPECT_TRUE(projectKept);
    EXPECT_EQ(terminatedInDialog, 0);
    // With the dialog gone nothing holds the end back, so the next turns of the event loop must
    // bring it.
    EXPECT_TRUE(waitUntil([this] { return Terminated == 1; }));
    EXPECT_EQ(App->Project, nullptr);
}

// A halt before the idle pass that completes the start's open (a termination signal right after the start): the
// owed completion does not run on the project that has gone.
TEST_F(ApplicationEventsTest, AHaltBeforeTheStartIsCompletedLeavesNothingOwed)
{
    // Uses Create() and not Start(), because Start() would run the idle pass that completes the
    // opening.
    Create();
    ASSERT_TRUE(App->ProjectOpenPending);
    Send("Mirel_HALT");
    EXPECT_EQ(Terminated, 1);
    // Clears what the halt itself sent to the kernel, so the calls found later come from the idle
    // pass alone.
    RecKernel->ClearCalls();
    // This pass would normally fire the opening events and create the first map window. After the
    // halt there is no project, so it must do neither.
    Idle();
    EXPECT_EQ(App->Project, nullptr);
    EXPECT_EQ(App->MapWindows->Count(), 0);
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("fireEvent")), QStringList()) << "no open announced after the halt";
}

TEST_F(ApplicationEventsTest, ResetCommandAsksAndResets)
{
    Start();
    // None runs: an information line.
    SendMessage(WidgetHandle(Main.get()), WM_SYSCOMMAND, SC_RESETCURRENTCOMMAND, 0);
    ASSERT_GT(App->MessageList->Count(), 0);
    EXPECT_EQ(App->MessageList->GetItem(0)->Text, App->GetLangText(QStringLiteral("msNoActiveCommand")));
    EXPECT_EQ(App->MessageList->GetItem(0)->Caption, App->GetLangText(QStringLiteral("txInformation")));
    EXPECT_EQ(App->MessageList->GetItem(0)->MsgType, 64u);

    // The registered command stays active after it has run, which gives the reset something to
    // end.
    ASSERT_EQ(StartKernelMode(*RecKernel), S_OK);
    qint32 active = -1;
    // An index of 0 or more means that a command is active; a negative one means that none is.
    RecKernel->activeCommand(active);
    ASSERT_GE(active, 0);
    // The user interface is disabled so that the test can see the reset enable it again.
    App->EnableApplication(2);
    ASSERT_FALSE(App->Enabled());
    {
        ModalScript script; // no answer: the default button (No)
        SendMessage(WidgetHandle(Main.get()), WM_SYSCOMMAND, SC_RESETCURRENTCOMMAND, 0);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, App->GetLangText(QStringLiteral("msResetCommandMsg")));
        EXPECT_EQ(script.messages().at(0).Title, App->GetLangText(QStringLiteral("txWarning")));
        // The question was answered with No, so the command must still be active.
        RecKernel->activeCommand(active);
        EXPECT_GE(active, 0);
    }
    {
        ModalScript script;
        // The answer is queued before the message is sent, because SendMessage does not return
        // until the question has been answered.
        script.answer(mrYes);
        SendMessage(WidgetHandle(Main.get()), WM_SYSCOMMAND, SC_RESETCURRENTCOMMAND, 0);
        RecKernel->activeCommand(active);
        // The answer Yes has two effects: no command is active any more and the application is
        // enabled again.
        EXPECT_LT(active, 0);
        EXPECT_TRUE(App->Enabled());
    }
    // The rescue save reaches the data tree.
    SendMessage(WidgetHandle(Main.get()), WM_SYSCOMMAND, SC_RESCUESAVE, 0);
    bool logged = false;
    // The effect is read from the log: the data tree writes a line with the text "RescueSave"
    // under its own source name.
    for (const QStringList &line : LogOf(QStringLiteral("TDataTree_")))
        logged = logged || line.at(2) == QStringLiteral("RescueSave");
    EXPECT_TRUE(logged);
}

TEST_F(ApplicationEventsTest, PlainSubcategoryShortcutStartsANewObject)
{
    Start();
    TCategories_ *categories = App->Project->Categories();
    const int category = categories->Add(QStringLiteral("Roads"));
    TSubcategories_ *subs = categories->GetItem(category);
    // AddSubcategory() returns an index, which GetItem() turns into the object whose shortcut is
    // set. Three kinds are prepared: a plain letter, a function key and a letter with Ctrl.
    TSubcategory_ *sub = subs->GetItem(subs->AddSubcategory(2, QStringLiteral("Road"), QStringLiteral("R1")));
    sub->ShortCut = quint16(MakeShortCut(int('R'), Qt::NoModifier));
    TSubcategory_ *fn = subs->GetItem(subs->AddSubcategory(2, QStringLiteral("F"), QStringLiteral("R2")));
    fn->ShortCut = quint16(MakeShortCut(0x71 /* F2 */, Qt::NoModifier));
    TSubcategory_ *ctrl = subs->GetItem(subs->AddSubcategory(2, QStringLiteral("C"), QStringLiteral("R3")));
    ctrl->ShortCut = quint16(MakeShortCut(int('T'), Qt::ControlModifier));

    // One key press per row with the expected answer. R is taken only without a modifier; F2 and
    // Ctrl+T are left alone although subcategories carry them, and Q belongs to none of the three.
    const struct {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        bool Handled;
    } cases[] = {
        {Qt::Key_R, Qt::NoModifier, true},      {Qt::Key_R, Qt::ControlModifier, false},
        {Qt::Key_R, Qt::AltModifier, false},    {Qt::Key_F2, Qt::NoModifier, false},
        {Qt::Key_T, Qt::ControlModifier, false}, {Qt::Key_Q, Qt::NoModifier, false},
    };
    for (const auto &c : cases) {
        ModalScript script;
        const int before = App->MessageList->Count();
        QKeyEvent key(QEvent::KeyPress, c.Key, c.Modifiers);
        // Starts as the opposite of the expected answer, so the handler has to write the flag in
        // each case, also when it declines the key.
        bool handled = !c.Handled;
        App->ApplicationShortCut(key, handled);
        EXPECT_EQ(handled, c.Handled) << c.Key;
        // Starting a new object without edited data says so.
        EXPECT_EQ(App->MessageList->Count() > before, c.Handled) << c.Key;
    }
}

TEST_F(ApplicationEventsTest, WindowStateChangesReachTheKernel)
{
    Start();
    Main->show();
    // Begins from the normal state and clears the calls after that, so what led up to it is not
    // counted.
    Main->setWindowState(Qt::WindowNoState);
    RecKernel->ClearCalls();
    Main->setWindowState(Qt::WindowMaximized);
    // The same state is set twice on purpose; the kernel must hear of one maximizing, not two.
    Main->setWindowState(Qt::WindowMaximized);
    Main->setWindowState(Qt::WindowNoState);
    QStringList states;
    // Other kernel calls may come in between, so just the three window state calls are picked out
    // and cut at the bracket, leaving the bare name.
    for (const QString &call : RecKernel->Calls)
        if (call.startsWith(QLatin1String("onMaximize")) || call.startsWith(QLatin1String("onRestore"))
            || call.startsWith(QLatin1String("onMinimize")))
            states << call.section(QLatin1Char('('), 0, 0);
    EXPECT_EQ(states, (QStringList{QStringLiteral("onMaximize"), QStringLiteral("onRestore")}));
}

TEST_F(ApplicationEventsTest, AutosaveWaitsForTheRunningCommand)
{
    Start();
    StartKernelMode(*RecKernel);
    // The tick comes while a command is active, so the save is put off and remembered in
    // AutoSavePending.
    App->AutoSaveTimerTick();
    EXPECT_TRUE(App->AutoSavePending);
    // Event 10 is the moment at which the put-off save is tried again. The command is still active
    // here, so the save has to stay pending.
    Raise(10, {OleVariant(0), OleVariant(0)}); // still running
    EXPECT_TRUE(App->AutoSavePending);
    RecKernel->cancelActiveCommand();
    // The same event after the command has ended carries out the save. It also leaves the action
    // states marked as stale.
    Raise(10, {OleVariant(0), OleVariant(0)});
    EXPECT_FALSE(App->AutoSavePending);
    EXPECT_FALSE(App->ActionsUpdated);
    bool logged = false;
    for (const QStringList &line : LogOf(QStringLiteral("TDataTree_")))
        logged = logged || line.at(2) == QStringLiteral("Need AutoSave");
    EXPECT_TRUE(logged);
}

TEST_F(ApplicationEventsTest, KernelEventsCheckTheirArguments)
{
    // Started without a map window: the zoom window must not exist yet, and event 28 removes it
    // only when there are no windows left.
    Start(false);
    // Event 2: a3 of type BSTR does nothing; VT_I4 reaches the zoom window.
    Raise(2, {OleVariant(1), OleVariant(2), OleVariant(QStringLiteral("x"))});
    EXPECT_FALSE(App->MapWindows->HasZoomWindow());
    Raise(2, {OleVariant(1), OleVariant(2), OleVariant(7)});
    ASSERT_TRUE(App->MapWindows->HasZoomWindow());
    // The event that created the zoom window is also delivered to it, so its list holds one entry.
    EXPECT_EQ(App->MapWindows->ExistingZoomWindow()->Events.size(), 1);
    // Event 28 with a1 = 1 does nothing; with 0 (no windows, no data) the zoom window goes.
    Raise(28, {OleVariant(1)});
    EXPECT_TRUE(App->MapWindows->HasZoomWindow());
    Raise(28, {OleVariant(0)});
    EXPECT_FALSE(App->MapWindows->HasZoomWindow());
    // Event 21: the zoom window, shown by the posted message.
    RecKernel->ClearCalls();
    Raise(21, {});
    ASSERT_TRUE(App->MapWindows->HasZoomWindow());
    // The event creates the window at once but shows it through a posted message, so it is still
    // hidden until the queue has run.
    EXPECT_FALSE(App->MapWindows->ExistingZoomWindow()->Shown);
    QCoreApplication::processEvents();
    EXPECT_TRUE(App->MapWindows->ExistingZoomWindow()->Shown);
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("setZoomWindowShown")),
              QStringList{QStringLiteral("setZoomWindowShown(true)")});
    // Event 3 hides the zoom window without removing it; the object is still there to be asked.
    Raise(3, {});
    EXPECT_FALSE(App->MapWindows->ExistingZoomWindow()->Shown);

    // Event 13: one log line with its six values.
    Raise(13, {OleVariant(32), OleVariant(7), OleVariant(QStringLiteral("TestSource")),
               OleVariant(QStringLiteral("a kernel line")), OleVariant(5), OleVariant(9)});
    const QList<QStringList> lines = LogOf(QStringLiteral("TestSource"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0), (QStringList{QStringLiteral("32"), QStringLiteral("TestSource"),
                                        QStringLiteral("a kernel line"), QStringLiteral("5"), QStringLiteral("7"),
                                        QStringLiteral("9")}));
    // Event 24 with 2 disables the user interface.
    Raise(24, {OleVariant(2)});
    EXPECT_FALSE(App->Enabled());
    Raise(24, {OleVariant(1)});
    EXPECT_TRUE(App->Enabled());
    // Event 7 removes the custom toolbar of that key.
    auto bar = std::make_unique<TMRCustomToolbar>();
    // The key is set before the bar is moved into the list, because the list owns the bar from
    // then on and the local pointer is empty.
    bar->Key = 44;
    App->CustomToolbars->Add(std::move(bar));
    // Key 43 belongs to no toolbar, so the bar with key 44 stays.
    Raise(7, {OleVariant(43)});
    EXPECT_EQ(App->CustomToolbars->Count(), 1);
    Raise(7, {OleVariant(44)});
    EXPECT_EQ(App->CustomToolbars->Count(), 0);
    // Event 4: the last status panel.
    Raise(4, {OleVariant(QStringLiteral("status"))});
    EXPECT_EQ(App->StatusBar->GetLastPanelText(), QStringLiteral("status"));
    // Event 18 answers through its last argument.
    QList<OleVariant> msg{OleVariant(64), OleVariant(1), OleVariant(QStringLiteral("text")),
                          OleVariant(QStringLiteral("caption")), OleVariant(QStringLiteral("")), OleVariant(0)};
    EXPECT_EQ(RecKernel->raiseEvent(18, msg), S_OK);
    EXPECT_EQ(msg.at(5).AsInteger(), 1);
    EXPECT_EQ(App->MessageList->GetItem(0)->Text, QStringLiteral("text"));
    // Event 19: application data by name (any case) or number.
    RecKernel->ClearCalls();
    // The name is written in capitals to show that case does not matter; the reply must contain
    // the program's folder in the platform's notation.
    Raise(19, {OleVariant(QStringLiteral("APPLICATIONDIRECTORY"))});
    Raise(19, {OleVariant(5)});
    const QStringList replies = RecKernel->CallsOf(QStringLiteral("replyDataRequest"));
    ASSERT_EQ(replies.size(), 2);
    EXPECT_TRUE(replies.at(0).contains(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())));
    // Number 5 is answered too, but with the error code E_INVALIDARG in the reply, so the kernel
    // is not left without an answer.
    EXPECT_TRUE(replies.at(1).contains(QString::number(qint32(E_INVALIDARG))));

    // Wrong types and missing arguments: nothing, and one warning each.
    const int warningsBefore = LogOf(QStringLiteral("TMRKernelEventSink_")).size();
    // A number where text is expected, text where a key is expected, one argument out of six, none
    // at all, and a short list with a wrong type: five bad events, five warnings.
    Raise(4, {OleVariant(12)});
    Raise(7, {OleVariant(QStringLiteral("44"))});
    Raise(13, {OleVariant(32)});
    Raise(24, {});
    Raise(18, {OleVariant(QStringLiteral("x"))});
    EXPECT_TRUE(App->Enabled());
    EXPECT_EQ(App->StatusBar->GetLastPanelText(), QStringLiteral("status"));
    const QList<QStringList> warnings = LogOf(QStringLiteral("TMRKernelEventSink_"));
    EXPECT_EQ(warnings.size() - warningsBefore, 5);
    for (const QStringList &w : warnings)
        EXPECT_EQ(w.at(0), QStringLiteral("48"));
    // Unknown events are ignored.
    EXPECT_EQ(Raise(999, {OleVariant(1)}), S_OK);
}

TEST_F(ApplicationEventsTest, TheNumberedEventChecksItsCode)
{
    Start();
    App->Project->SetChanged(false);
    // A 16-bit code does nothing; the 32-bit one marks the project modified.
    KernelEvent(OleVariant::FromI2(-2), OleVariant(0));
    KernelEvent(OleVariant::FromI2(0), OleVariant::FromI4(3));
    EXPECT_FALSE(App->Project->Changed());
    KernelEvent(OleVariant::FromI4(65534), OleVariant(0));
    EXPECT_TRUE(App->Project->Changed());

    // Code 7: the status bar's commands; while the data tree is busy every command but 7 becomes 11.
    const int panels = App->StatusBar->PanelCount();
    // While the data tree is busy command 1, which adds a panel, is turned into 11, and the number
    // of panels stays as it was.
    App->DataTree->Busy = true;
    KernelEvent(OleVariant(7), OleVariant(1), OleVariant(40), OleVariant(QStringLiteral("p")));
    EXPECT_EQ(App->StatusBar->PanelCount(), panels);
    App->DataTree->Busy = false;
    KernelEvent(OleVariant(7), OleVariant(1), OleVariant(40), OleVariant(QStringLiteral("p")));
    EXPECT_EQ(App->StatusBar->PanelCount(), panels + 1);
    // The command comes as text and not as a number, so no panel is added although the text reads
    // "1".
    KernelEvent(OleVariant(7), OleVariant(QStringLiteral("1")), OleVariant(40), OleVariant(QStringLiteral("p")));
    EXPECT_EQ(App->StatusBar->PanelCount(), panels + 1);

    // Code 0: canClose, the message line, and the diagnostic test calls that do nothing.
    KernelEvent(OleVariant(0), OleVariant(0), OleVariant(9));
    EXPECT_FALSE(App->CanClose);
    KernelEvent(OleVariant(0), OleVariant(0), OleVariant(10));
    EXPECT_TRUE(App->CanClose);
    KernelEvent(OleVariant(0), OleVariant(0), OleVariant(14), OleVariant(QStringLiteral("note")));
    EXPECT_EQ(App->MessageList->GetItem(0)->Text, QStringLiteral("note"));
    EXPECT_EQ(App->MessageList->GetItem(0)->MsgType, 64u);
    const int messages = App->MessageList->Count();
    // Numbers that must leave the message list alone, 1000 as one far outside the others. The text
    // argument is passed as well, so a call that wrongly showed it would be noticed.
    for (const int test : {17, 19, 20, 23, 24, 7, 1000})
        KernelEvent(OleVariant(0), OleVariant(0), OleVariant(test), OleVariant(QStringLiteral("x")));
    EXPECT_EQ(App->MessageList->Count(), messages);
    // This call leaves its trace in the log and not in the message list: a line with the text
    // "pokus" and level 16.
    KernelEvent(OleVariant(0), OleVariant(0), OleVariant(21));
    bool pokus = false;
    for (const QStringList &line : LogOf(TMirel32_::Source))
        pokus = pokus || (line.at(2) == QStringLiteral("pokus") && line.at(0) == QStringLiteral("16"));
    EXPECT_TRUE(pokus);
    // Code 0, a2 = 1: the states are stale.
    App->ActionsUpdated = true;
    KernelEvent(OleVariant(0), OleVariant(1));
    EXPECT_FALSE(App->ActionsUpdated);
    // Code 0, a2 = 0, a3 = 15: the active map window turns by 45 degrees and back.
    ASSERT_NE(App->ActiveMapWindow(), nullptr);
    IMirOcxCtr *map = App->ActiveMapWindow()->MapOcx()->Control();
    OleVariant rotation;
    // The first call turns the map from 0 to 45 degrees and the same call again returns it to 0,
    // so it works as a switch and does not add up to 90.
    KernelEvent(OleVariant(0), OleVariant(0), OleVariant(15));
    ASSERT_EQ(map->GetProperty(MIRDISPID_ROTATIONDEG, rotation), S_OK);
    EXPECT_DOUBLE_EQ(rotation.AsDouble(), 45.0);
    KernelEvent(OleVariant(0), OleVariant(0), OleVariant(15));
    map->GetProperty(MIRDISPID_ROTATIONDEG, rotation);
    EXPECT_DOUBLE_EQ(rotation.AsDouble(), 0.0);
    // a3 = 16: the categories editor.
    ModalScript script([](QDialog &form) { click(form, QStringLiteral("btCancel")); });
    KernelEvent(OleVariant(0), OleVariant(0), OleVariant(16));
    EXPECT_EQ(script.formsShown().size(), 1);
}

TEST_F(ApplicationEventsTest, LanguageManagerReportsEmptyItems)
{
    Start();
    // The returned text is not used; asking for a key that has no text is what makes the language
    // manager report it.
    App->LanguageManager()->getText(QStringLiteral("noSuchKeyForTheSinkTest"));
    bool found = false;
    for (const QStringList &line : LogOf(QStringLiteral("IMRLanguageManager")))
        if (line.at(2) == QStringLiteral("Empty item - language: en item: noSuchKeyForTheSinkTest")) {
            found = true;
            // The report is logged as level 48, the same level as the sink's own warnings, with
            // category 0.
            EXPECT_EQ(line.at(0), QStringLiteral("48"));
            EXPECT_EQ(line.at(3), QStringLiteral("0"));
        }
    EXPECT_TRUE(found);
}

TEST_F(ApplicationEventsTest, MessagesFromOutsideChangeNothingTheyMayNot)
{
    Start();
    TMRProject_ *project = App->Project;
    // An open request from another process, and an unknown request number.
    TMessage open;
    open.Msg = RegisterWindowMessage(QStringLiteral("Mirel2001_OpenProject"));
    open.Target = ApplicationHandle();
    open.WParam = 1;
    open.FromOtherProcess = true;
    bool handled = false;
    App->ApplicationMessage(open, handled);
    // The request counts as handled although it opens nothing, so it does not travel on to other
    // handlers.
    EXPECT_TRUE(handled);
    // Now the sender is this process, but the number 987654 belongs to no request that was posted.
    open.FromOtherProcess = false;
    open.WParam = 987654;
    App->ApplicationMessage(open, handled);
    // Openings can be queued, so the queue is run before the check that the project is still the
    // same object.
    QCoreApplication::processEvents();
    EXPECT_EQ(App->Project, project);
    // A legend address from outside is a number that names nothing.
    Send("Mirel_UpdateLegendBitmap", 12345, 67890);
    // The symbol editor's path without an end, and a path that names nothing.
    ASSERT_NE(App->SymEditorMapping, nullptr);
    // The whole shared block is filled with letters, so there is no zero byte in it. The reader
    // has to stop at the size of the block and log that the path has no end.
    App->SymEditorMapping->WriteBytes(0, QByteArray(App->SymEditorMapping->Size(), 'a'));
    Send("MRL_GlyphorShareMessageSave");
    bool noEnd = false;
    for (const QStringList &line : LogOf(TMirel32_::Source))
        noEnd = noEnd || line.at(2).contains(QStringLiteral("no end"));
    EXPECT_TRUE(noEnd);
    // This path does end with a zero but names no file; the message must leave the open project as
    // it is.
    App->SymEditorMapping->WriteZString(QByteArrayLiteral("/no/such/library.sym"));
    Send("MRL_GlyphorShareMessageSave");
    EXPECT_EQ(App->Project, project);
    // The 3D view's message becomes kernel event 43968 with three byte zeros.
    RecKernel->ClearCalls();
    Send("Mirel3DViewMessage");
    // The two message parameters become the first two numbers of the kernel event: W = 3 and L = 4
    // give 3, 4, 0.
    Send("StealthMouseMessageBTN", 3, 4);
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("fireEventByNumber")),
              (QStringList{QStringLiteral("fireEventByNumber(43968, nil, 0, 0, 0)"),
                           QStringLiteral("fireEventByNumber(43970, nil, 3, 4, 0)")}));
    // The edit-text event reaches the custom toolbars.
    auto bar = std::make_unique<TMRCustomToolbar>();
    QLineEdit edit;
    bar->AddItem(3, &edit);
    bar->SetEditText(3, QStringLiteral("new text"));
    App->CustomToolbars->Add(std::move(bar));
    // W carries the number of the item, 3, under which the edit field was added to the bar above.
    Send("Mirel2001_ChangeEditTextEvent", 3);
    EXPECT_EQ(edit.text(), QStringLiteral("new text"));
}

TEST_F(ApplicationEventsTest, QueuedOpenRequestsAreCompletedByTheIdlePass)
{
    Start();
    // Posting returns before anything is opened; the opening itself runs when the queue is
    // processed on the next line.
    App->PostOpenProject(QString(), true);
    QCoreApplication::processEvents();
    // The project is open but not complete: Busy is raised and both the opening and its second
    // stage wait for the idle pass.
    EXPECT_EQ(App->Busy, 1);
    EXPECT_TRUE(App->ProjectOpenPending);
    EXPECT_TRUE(App->LoadStage2Pending);
    // The request had an empty file name, so no last project may be remembered.
    EXPECT_TRUE(App->Options->Common()->LastProject().isEmpty());
    Idle();
    EXPECT_EQ(App->Busy, 0);
    EXPECT_FALSE(App->ProjectOpenPending);
}

TEST_F(ApplicationEventsTest, SinksDisconnectBeforeTheKernelGoes)
{
    Start();
    ASSERT_TRUE(App->KernelSink);
    ASSERT_TRUE(App->LangSink);
    EXPECT_TRUE(App->KernelSink->Connected());
    // A reference of the test's own keeps the sink alive after the application has gone, so that
    // its state can still be read.
    ComPtr<TMRKernelEventSink_> sink = App->KernelSink;
    App.reset();
    // Two things are undone: the connection to the kernel and the pointer back to the application,
    // which would otherwise point to a deleted object.
    EXPECT_FALSE(sink->Connected());
    EXPECT_EQ(sink->Owner, nullptr);
    QList<OleVariant> args{OleVariant(2)};
    // Event 24 with 2 would disable the application's user interface. A late call without an owner
    // must do nothing and still answer S_OK.
    EXPECT_EQ(sink->Invoke(24, args), S_OK);
}

} // namespace

namespace {

TEST_F(ApplicationEventsTest, PopupItemsFollowTheContextValue)
{
    Start();
    TActions_ *actions = App->Actions();
    // The test borrows the first three actions of the application, so at least three have to
    // exist.
    ASSERT_GE(actions->GetCount(), 3);
    QMenu menu;
    QMenu sub;
    QAction *items[3];
    // Three command numbers to be filtered with the context value 3: the items with 5 and -1 stay
    // visible and the one with 2 is hidden.
    const qint32 ids[3] = {5, 2, -1};
    for (int i = 0; i < 3; ++i) {
        items[i] = menu.addAction(QStringLiteral("item"));
        actions->GetAction(i)->CommandID = ids[i];
        // The link between action and menu item is how the filter finds the command number of an
        // item.
        actions->GetAction(i)->LinkControl(items[i]);
    }
    // The submenu's entry is linked to no action, so it has no command number and the context
    // value must not hide it.
    QAction *submenu = menu.addMenu(&sub);
    // Only a 32-bit integer context filters.
    App->FilterPopupMenu(&menu, OleVariant(QStringLiteral("3")));
    EXPECT_TRUE(items[1]->isVisible());
    App->FilterPopupMenu(&menu, OleVariant(3));
    EXPECT_TRUE(items[0]->isVisible());
    EXPECT_FALSE(items[1]->isVisible());
    EXPECT_TRUE(items[2]->isVisible());
    EXPECT_TRUE(submenu->isVisible());
    // The short menu while a command runs hides every item.
    App->Options->Edit()->SetShortContextMenu(true);
    StartKernelMode(*RecKernel);
    App->FilterPopupMenu(&menu, OleVariant(3));
    for (QAction *item : menu.actions())
        EXPECT_FALSE(item->isVisible());
}

} // namespace

namespace {

TEST_F(ApplicationEventsTest, ExternalCloseClosesTheMainFormThroughItsCloseQuery)
{
    Start();
    Main->show();
    // An unchanged project gives the close query no reason to ask, so no dialog can hold up the
    // closing.
    App->Project->SetChanged(false);
    Send("Mirel_ExternalClose");
    // Send() has returned and the form is still there: the message only queues the closing, which
    // the loop below lets run.
    EXPECT_TRUE(Main->isVisible()) << "posted, not sent";
    // Stops as soon as the form is hidden and after five rounds at most, so a close that never
    // comes fails the test without hanging it.
    for (int i = 0; i < 5 && Main->isVisible(); ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(Main->isVisible());
    // Closing the main form closes the project as well, as it does after a halt.
    EXPECT_EQ(App->Project, nullptr);
}

} // namespace
