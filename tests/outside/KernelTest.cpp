/*
 * Drives the kernel and its servers as an application would: creating them by ProgID, running
 * commands, raising events, tracking windows, asking whether a project may close and choosing
 * coordinate systems. The helper classes stand at the far end of the kernel's interfaces and
 * record the calls they get in order, so a test compares one list with the expected sequence.
 * Their settable answers and hooks let a test reply through the arguments while the kernel is
 * still inside the call. Results come back through reference parameters, and for the checked and
 * enabled states of a command 0 means yes and 1 means no.
 */
#include "outside/uMRCSManager.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMREditExecIntf.h"
#include "outside/uMRFormixIntf.h"
#include "outside/uMirelGPSIntf.h"
#include "outside/uMRKernel.h"
#include "support/RecordingKernel.h"
#include "outside/uSubstPathManager.h"
#include "platform/uProgramInfo.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QListWidget>
#include <gtest/gtest.h>

namespace {
// Keeps every event with its arguments as they arrived. The hook runs after the recording, so what
// it writes into the arguments reaches the kernel but not the record.
class TRecordingSink : public TComObject, public IMREventSink {
public:
    QList<std::pair<qint32, QList<OleVariant>>> Events;
    std::function<void(qint32, QList<OleVariant> &)> OnEvent;
    HRESULT Invoke(qint32 dispid, QList<OleVariant> &args) override
    {
        Events.append({dispid, args});
        // An empty std::function throws when called, so the hook is tested first.
        if (OnEvent)
            OnEvent(dispid, args);
        return S_OK;
    }
    // The event numbers alone, for tests that care about the order and not about the arguments.
    QList<qint32> Numbers() const
    {
        QList<qint32> list;
        for (const auto &e : Events)
            list << e.first;
        return list;
    }
};

// Writes named events, numbered events and window notifications into one list of texts, so their
// order relative to each other is kept too.
class TTestListener : public TComObject, public IMRKernelListener {
public:
    QStringList Seen;
    std::function<void(qint32, QList<OleVariant> &)> OnWindow;
    void namedEvent(const QString &name) override { Seen << name; }
    void numberedEvent(qint32 number, IUnknown *sender, QList<OleVariant> &params, bool query,
                       OleVariant &answer) override
    {
        // Event 20 raised with a sender becomes "20:notify:sender"; a query for 43968 without one
        // becomes "43968:query:none".
        Seen << QStringLiteral("%1:%2:%3").arg(number).arg(query ? "query" : "notify").arg(sender ? "sender" : "none");
        // A fixed answer that a test can recognise; a plain notification leaves the answer alone.
        if (query)
            answer = OleVariant(99);
    }
    void windowNotification(qint32 code, QList<OleVariant> &args) override
    {
        Seen << QStringLiteral("window %1").arg(code);
        if (OnWindow)
            OnWindow(code, args);
    }
};

// The application's side of the close question.
class TKernelTestClient : public TComObject, public IMRKernelClient {
public:
    // The defaults describe a project that may close without being saved.
    bool Close = true, Save = false, SaveWorks = true;
    HRESULT QueryResult = S_OK;
    QStringList Calls;
    HRESULT projectCanCloseQuery(bool &close, bool &save) override
    {
        Calls << QStringLiteral("query");
        // Both answers are filled in even when QueryResult is a failure. That lets a test show
        // that the kernel goes by the HRESULT and does not trust a "close" that came with an
        // error.
        close = Close;
        save = Save;
        return QueryResult;
    }
    HRESULT saveProject(bool &saved) override
    {
        Calls << QStringLiteral("save");
        // A save that did not work is reported through the flag while the call itself returns
        // S_OK, so the kernel has to look at both.
        saved = SaveWorks;
        return S_OK;
    }
    HRESULT setProjectCanClose(bool canClose) override
    {
        // The kernel's final decision, recorded as text to stand in sequence with the calls before
        // it.
        Calls << (canClose ? QStringLiteral("canClose=1") : QStringLiteral("canClose=0"));
        return S_OK;
    }
};

// Builds a command whose run answers the given result. A result other than 0 also sets the error
// text, for example "broken broke" for the command "broken".
TKernelCommand Command(const QString &name, qint32 id, qint32 result = 0, bool staysActive = false)
{
    TKernelCommand c;
    c.Name = name;
    c.ID = id;
    c.StaysActive = staysActive;
    // Captures by value, because the command is kept and run long after this function has
    // returned.
    c.Execute = [result, name](qint32, QString &error) {
        if (result)
            error = name + QStringLiteral(" broke");
        return result;
    };
    return c;
}
} // namespace

TEST(ComFactory, CreatesByProgIdAndTakesDoubles)
{
    ComPtr<IMirelKernel> kernel = CoMirelKernel::Create();
    ASSERT_TRUE(kernel);
    EXPECT_TRUE(kernel->languageManager());
    EXPECT_TRUE(kernel.query<IMREventSource>());
    EXPECT_TRUE(kernel.query<IMRKernelService>());
    EXPECT_TRUE(CoDataConvertMR::Create());
    EXPECT_TRUE(CoXMLNormalize::Create());
    EXPECT_TRUE(IsComClassRegistered(QStringLiteral("mrkernel.tmirelkernel")));

    ComPtr<IUnknown> object;
    // The same unknown ProgID through both ways of creating: this one answers the code, the one
    // below throws it inside an EOleError.
    EXPECT_EQ(CreateComObjectByProgID(QStringLiteral("MRNone.Nothing"), object), REGDB_E_CLASSNOTREG);
    try {
        CreateComObject(QStringLiteral("MRNone.Nothing"));
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const EOleError &e) {
        EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
    }
    {
        ComPtr<TRecordingKernel> double_(new TRecordingKernel);
        // The override lasts as long as this object, so the inner block limits it. The factory
        // holds a reference of its own to the double and answers that same object each time.
        TComClassOverride use(PROGID_MRKERNEL,
                              [double_] { return ComPtr<IUnknown>(static_cast<IMirelKernel *>(double_.get())); });
        EXPECT_EQ(CoMirelKernel::Create().get(), static_cast<IMirelKernel *>(double_.get()));
        // An object without the interface asked for.
        TComClassOverride wrong(PROGID_XMLNORMALIZE, [] { return ComPtr<IUnknown>(new TMRCSManager); });
        // Here an object is made, but it lacks the requested interface; the error must be
        // E_NOINTERFACE and not the one for an unknown class.
        try {
            CoXMLNormalize::Create();
            FAIL();
        } catch (const EOleError &e) {
            EXPECT_EQ(e.ErrorCode(), E_NOINTERFACE);
        }
    }
    // Restored.
    EXPECT_FALSE(dynamic_cast<TRecordingKernel *>(CoMirelKernel::Create().get()));
}

// A program that does not leave the servers out (every one but the symbol editor) knows every built-in ProgID
// from its start, before anything of the servers was used.
TEST(ComFactory, EveryBuiltInServerIsKnownFromTheStart)
{
    const QString progIds[] = {PROGID_MRKERNEL, PROGID_MRLANGUAGEMANAGER, PROGID_DATACONVERTMR, PROGID_XMLNORMALIZE,
                               PROGID_MIRELGPS, PROGID_MRCOMM, PROGID_SIMPLEFEATUREENTRY, PROGID_DATASET,
                               PROGID_RASTERENTRY, PROGID_GRIDENTRY, PROGID_MAPSHEETENTRY, PROGID_FORMIXHANDLER,
                               PROGID_MRRASTER, PROGID_MRROWREADER, PROGID_MRRASTERSUBSIDIARYOP,
                               PROGID_MRRASTERDIALOGS, PROGID_MRSNAPOBJECT, PROGID_WMSENTRY, PROGID_MIRELEDITEXEC,
                               PROGID_MIRELANOTEDIT};
    for (const QString &progId : progIds)
        EXPECT_TRUE(IsComClassRegistered(progId)) << progId.toStdString();
    // Being registered does not yet show that the factory works, so two of the servers are really
    // created.
    EXPECT_TRUE(CoTSimpleFeatureEntry::Create());
    EXPECT_TRUE(CoMRRaster::Create());
}

TEST(Kernel, RunsRegisteredCommandsWithStatesAndErrors)
{
    ComPtr<TMirelKernel> kernel(new TMirelKernel);
    // Advised before anything runs, so the empty event list at the end covers every command in
    // between.
    ComPtr<TRecordingSink> sink(new TRecordingSink);
    quint32 cookie = 0;
    kernel->Advise(sink.get(), cookie);
    // The command's callbacks capture these by reference: changing them later changes the answers
    // without registering the command again.
    bool checked = true, enabled = true;
    TKernelCommand zoom = Command(QStringLiteral("zoomIn"), 2);
    zoom.Checked = [&checked] { return checked; };
    zoom.Enabled = [&enabled] { return enabled; };
    kernel->commandManager()->registerCommand(zoom);
    // Shares the ID 2 with zoomIn: commands are told apart by name, and an ID may repeat.
    kernel->commandManager()->registerCommand(Command(QStringLiteral("broken"), 2, 5));
    TKernelCommand thrower = Command(QStringLiteral("thrower"), 1);
    // The return type has to be written out, since a body that only throws would be deduced as
    // void.
    thrower.Execute = [](qint32, QString &) -> qint32 { throw Exception(QStringLiteral("no data")); };
    kernel->commandManager()->registerCommand(thrower);

    qint32 result = -1, state = -1;
    QString error;
    // S_OK only says that the call was carried out; how the command itself ended is in result.
    EXPECT_EQ(kernel->executeCommand(QStringLiteral("zoomIn"), 0, result), S_OK);
    EXPECT_EQ(result, 0);
    kernel->commandChecked(QStringLiteral("zoomIn"), state);
    EXPECT_EQ(state, 0);
    checked = false;
    kernel->commandChecked(QStringLiteral("zoomIn"), state);
    EXPECT_EQ(state, 1);
    kernel->commandEnabled(QStringLiteral("zoomIn"), state);
    EXPECT_EQ(state, 0);
    enabled = false;
    kernel->commandEnabled(QStringLiteral("zoomIn"), state);
    EXPECT_EQ(state, 1);
    kernel->executeCommand(QStringLiteral("zoomIn"), 0, result);
    // The command itself would answer 0, so a different result shows that a disabled command is
    // refused.
    EXPECT_NE(result, 0);

    kernel->executeCommand(QStringLiteral("broken"), 0, result);
    // A command's own failure code is passed on unchanged, and its text becomes the last error.
    EXPECT_EQ(result, 5);
    kernel->lastErrorText(error);
    EXPECT_EQ(error, QStringLiteral("broken broke"));
    kernel->executeCommand(QStringLiteral("thrower"), 0, result);
    // An exception does not leave the kernel: it turns into result 1 with the exception's message
    // as the last error.
    EXPECT_EQ(result, 1);
    kernel->lastErrorText(error);
    EXPECT_EQ(error, QStringLiteral("no data"));
    kernel->executeCommand(QStringLiteral("nothing"), 0, result);
    // An unknown name also gives 1; its error text names the command that was asked for.
    EXPECT_EQ(result, 1);
    kernel->lastErrorText(error);
    EXPECT_TRUE(error.contains(QStringLiteral("nothing")));
    kernel->commandEnabled(QStringLiteral("nothing"), state);
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(sink->Events.isEmpty()); // no command stayed active

    ComPtr<IMRCommandList> list = kernel->commandList();
    // The index follows the order of registration: zoomIn 0, broken 1, thrower 2. Names are
    // compared with their case, so "Broken" is not found.
    EXPECT_EQ(list->indexOf(QStringLiteral("broken")), 1);
    EXPECT_EQ(list->indexOf(QStringLiteral("Broken")), -1);
    qint32 id = 0;
    EXPECT_EQ(list->getCommandId(0, id), S_OK);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(list->getCommandId(9, id), DISP_E_BADINDEX);
}

TEST(Kernel, ActiveCommandLevelCancelAndEndRaiseEvents)
{
    ComPtr<TMirelKernel> kernel(new TMirelKernel);
    ComPtr<TRecordingSink> sink(new TRecordingSink);
    quint32 cookie = 0;
    kernel->Advise(sink.get(), cookie);
    int cancelled = 0;
    // The last argument makes the command stay active after Execute returns. Its ID, 3, is what
    // activeCommandLevel answers while it runs.
    TKernelCommand line = Command(QStringLiteral("newLine"), 3, 0, true);
    line.Cancel = [&cancelled] { ++cancelled; };
    kernel->commandManager()->registerCommand(line);
    kernel->commandManager()->registerCommand(Command(QStringLiteral("newPoint"), 3, 0, true));
    ComPtr<IMRWindowEntry> entry;
    // A window has to be registered and activated first, so that the command started below has an
    // active window to belong to.
    kernel->mapWindows()->registerWindow(77, nullptr, entry);
    qint32 cont = 1;
    kernel->onWindowActivated(OleVariant::FromI4(77), cont);

    qint32 index = 0, level = 0, result = 0;
    HWND window = 0;
    kernel->activeCommand(index);
    // A negative index means that no command is active; the variable starts at 0 so that the call
    // has to write it.
    EXPECT_LT(index, 0);
    kernel->activeCommandLevel(level);
    EXPECT_EQ(level, -1);
    kernel->executeCommand(QStringLiteral("newLine"), 0, result);
    kernel->activeCommand(index);
    EXPECT_EQ(index, 0);
    kernel->activeCommandLevel(level);
    EXPECT_EQ(level, 3);
    kernel->activeCommandWindow(window);
    EXPECT_EQ(window, 77u);
    // A one-shot command runs beside the mode; another mode ends the running one first.
    kernel->commandManager()->registerCommand(Command(QStringLiteral("saveSnapParams"), 2));
    kernel->executeCommand(QStringLiteral("saveSnapParams"), 0, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(cancelled, 0);
    kernel->activeCommand(index);
    EXPECT_EQ(index, 0);
    // Starting newPoint cancels newLine, which calls newLine's Cancel once, and only then becomes
    // active itself with index 1.
    kernel->executeCommand(QStringLiteral("newPoint"), 0, result);
    EXPECT_EQ(cancelled, 1);
    kernel->activeCommand(index);
    EXPECT_EQ(index, 1);
    // Cancels newPoint, which has no Cancel callback, so the counter stays at 1.
    kernel->cancelActiveCommand();
    kernel->activeCommand(index);
    EXPECT_LT(index, 0);
    kernel->executeCommand(QStringLiteral("newLine"), 0, result);
    kernel->endActiveCommand();
    EXPECT_EQ(cancelled, 1); // ending itself is no cancel
    kernel->executeCommand(QStringLiteral("newLine"), 0, result);
    // Here the running newLine is cancelled and not merely ended: its callback raises the counter
    // to 2.
    kernel->commandExecutor()->endCommands(-1, 1);
    EXPECT_EQ(cancelled, 2);
    // Each start raises 9 and each end raises 10, whether by another mode, a cancel or the command
    // itself. Four modes were started (newLine, newPoint, newLine, newLine), and the one-shot
    // saveSnapParams added nothing.
    EXPECT_EQ(sink->Numbers(), (QList<qint32>{9, 10, 9, 10, 9, 10, 9, 10}));
}

TEST(Kernel, LoadedCommandNamesRunRegisteredCommandsUntilTheRunEnds)
{
    ComPtr<TMirelKernel> kernel(new TMirelKernel);
    int runs = 0;
    TKernelCommand c = Command(QStringLiteral("zoomAll"), 1);
    c.Execute = [&runs](qint32, QString &) { ++runs; return 0; };
    kernel->commandManager()->registerCommand(c);
    QDomDocument doc;
    // One name that runs another command, one entry for an already registered name, and two
    // elements without a name.
    ASSERT_TRUE(bool(doc.setContent(QStringLiteral(
        "<Project><Commands><Standard/><Command Name='fitAll' Run='zoomAll' ID='4'/>"
        "<Command Name='zoomAll' ID='6'/><Command ID='1'/></Commands></Project>"))));
    EXPECT_EQ(kernel->commandManager()->loadCommands({doc.documentElement().firstChildElement()}), S_OK);
    ComPtr<IMRCommandList> list = kernel->commandList();
    // Only fitAll was added: the entry for zoomAll changes the registered command instead of
    // doubling it, and the elements without a name are passed over.
    EXPECT_EQ(list->count(), 2);
    qint32 id = 0, result = -1;
    list->getCommandId(list->indexOf(QStringLiteral("fitAll")), id);
    EXPECT_EQ(id, 4);
    list->getCommandId(list->indexOf(QStringLiteral("zoomAll")), id);
    // The loaded ID 6 replaces the 1 given at registration.
    EXPECT_EQ(id, 6);
    kernel->executeCommand(QStringLiteral("fitAll"), 0, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(runs, 1);
    // Ends the run and with it the loaded names; the registered command stays at index 0.
    kernel->endRun();
    EXPECT_EQ(list->indexOf(QStringLiteral("fitAll")), -1);
    EXPECT_EQ(list->indexOf(QStringLiteral("zoomAll")), 0);
}

// The states and runs of commands asked for by name between every kind of change of the list: registered,
// loaded, unregistered, registered again, the loaded names forgotten.
TEST(Kernel, CommandsAreFoundByNameAfterEveryChangeOfTheList)
{
    ComPtr<TMirelKernel> kernel(new TMirelKernel);
    ComPtr<IMRCommandManager> manager = kernel->commandManager();
    ComPtr<IMRCommandList> list = kernel->commandList();
    bool cEnabled = false;
    // Used twice, because the command is later removed and registered again. The state is read
    // through the reference at each question.
    const auto registerC = [&] {
        TKernelCommand c = Command(QStringLiteral("c"), 3);
        c.Enabled = [&cEnabled] { return cEnabled; };
        manager->registerCommand(c);
    };
    // Turns the kernel's "0 means yes" into a bool; a state left at -1 counts as not enabled.
    const auto enabled = [&](const char *Name) {
        qint32 state = -1;
        kernel->commandEnabled(QString::fromLatin1(Name), state);
        return state == 0;
    };
    manager->registerCommand(Command(QStringLiteral("a"), 1));
    manager->registerCommand(Command(QStringLiteral("b"), 2));
    registerC();
    EXPECT_TRUE(enabled("a"));
    EXPECT_FALSE(enabled("c"));
    QDomDocument doc;
    ASSERT_TRUE(bool(doc.setContent(QStringLiteral("<Commands><Command Name='alias' Run='c'/></Commands>"))));
    manager->loadCommands({doc.documentElement()});
    // Loaded names follow the registered ones: a 0, b 1, c 2, alias 3.
    EXPECT_EQ(list->indexOf(QStringLiteral("alias")), 3);
    // The state of a loaded name is that of the command it runs, so alias follows c.
    EXPECT_FALSE(enabled("alias"));
    cEnabled = true;
    EXPECT_TRUE(enabled("alias"));

    EXPECT_TRUE(manager->unregisterCommand(QStringLiteral("b")));
    EXPECT_EQ(list->indexOf(QStringLiteral("b")), -1);
    // Removing b moves c from 2 to 1 and alias from 3 to 2. A lookup that remembered the old
    // positions would now give the wrong command.
    EXPECT_EQ(list->indexOf(QStringLiteral("c")), 1);
    EXPECT_EQ(list->indexOf(QStringLiteral("alias")), 2);
    EXPECT_TRUE(enabled("alias"));
    // The loaded name stays; with its command gone it runs nothing until the command is registered again.
    EXPECT_TRUE(manager->unregisterCommand(QStringLiteral("c")));
    EXPECT_FALSE(enabled("alias"));
    EXPECT_FALSE(enabled("c"));
    registerC();
    // The returning command goes to the end of the list: a 0, alias 1, c 2. The alias finds it
    // again by name.
    EXPECT_EQ(list->indexOf(QStringLiteral("c")), 2);
    EXPECT_TRUE(enabled("alias"));
    qint32 result = -1;
    kernel->executeCommand(QStringLiteral("alias"), 0, result);
    EXPECT_EQ(result, 0);

    kernel->endRun();
    EXPECT_EQ(list->indexOf(QStringLiteral("alias")), -1);
    // With alias gone, c moves from 2 to 1.
    EXPECT_EQ(list->indexOf(QStringLiteral("c")), 1);
    EXPECT_TRUE(enabled("a"));
    EXPECT_FALSE(enabled("alias"));
}

TEST(Kernel, AnswersTheCloseQueryThroughTheApplication)
{
    // One row for each way the question can end: the client's answers, then the exact calls
    // expected of the kernel in order. Saving is asked for only after a "close" with "save", and
    // every row ends with the decision.
    struct TCase {
        bool Close, Save, SaveWorks;
        HRESULT Query;
        QStringList Expected;
    } cases[] = {
        {true, false, true, S_OK, {"query", "canClose=1"}},             // unchanged project, or "No"
        {true, true, true, S_OK, {"query", "save", "canClose=1"}},      // "Yes": saved, then closed
        {true, true, false, S_OK, {"query", "save", "canClose=0"}},     // saving failed: stays open
        {false, false, true, S_OK, {"query", "canClose=0"}},            // "Cancel"
        {true, false, true, E_FAIL, {"query", "canClose=0"}},           // the question failed
    };
    for (const TCase &c : cases) {
        // A new kernel and client for each row, so that no call or decision of the row before is
        // left over.
        ComPtr<TMirelKernel> kernel(new TMirelKernel);
        ComPtr<TKernelTestClient> client(new TKernelTestClient);
        client->Close = c.Close;
        client->Save = c.Save;
        client->SaveWorks = c.SaveWorks;
        client->QueryResult = c.Query;
        ComPtr<TTestListener> listener(new TTestListener);
        kernel->addListener(listener.get());
        ASSERT_EQ(kernel->initialize(1, 2, ComPtr<IUnknown>(static_cast<IMRKernelClient *>(client.get()))), S_OK);
        // Raising this one event by name runs the whole exchange before the call returns; the
        // row's calls can be compared at once.
        EXPECT_EQ(kernel->fireEvent(QStringLiteral("onCloseProjectQuery")), S_OK);
        EXPECT_EQ(client->Calls, c.Expected);
        // Asking the application does not take the event away from the listeners.
        EXPECT_EQ(listener->Seen, QStringList{QStringLiteral("onCloseProjectQuery")});
        // Other events do not ask.
        kernel->fireEvent(QStringLiteral("onCloseProject"));
        EXPECT_EQ(client->Calls, c.Expected);
        // After the application ended the kernel holds no reference to it.
        kernel->applicationEnd();
        // The one reference left is the test's own.
        EXPECT_EQ(client->RefCount(), 1u);
    }
    ComPtr<TMirelKernel> kernel(new TMirelKernel);
    EXPECT_EQ(kernel->fireEvent(QStringLiteral("onCloseProjectQuery")), S_OK); // no application: nothing asked
    // An event without a name is refused.
    EXPECT_EQ(kernel->fireEvent(QString()), E_INVALIDARG);
}

TEST(Kernel, EventsReachListenersAndSinksSynchronously)
{
    ComPtr<TMirelKernel> kernel(new TMirelKernel);
    ComPtr<TTestListener> listener(new TTestListener);
    // The cookie is the only handle for removing the listener again.
    const quint32 cookie = kernel->addListener(listener.get());
    kernel->fireEvent(QStringLiteral("onOpenProject"));
    kernel->fireEventByNumber(MRKERNEL_EVENT_IDLE, ComPtr<IUnknown>(static_cast<IMirelKernel *>(kernel.get())),
                              OleVariant(0), OleVariant(0), OleVariant(0));
    OleVariant answer;
    kernel->queryEventByNumber(43968, OleVariant::FromUI1(0), OleVariant::FromUI1(0), OleVariant::FromUI1(0), answer);
    EXPECT_EQ(answer.AsInteger(), 99);
    // The three kinds of raising in the order they were made, which also shows that each listener
    // call was finished before the next event.
    EXPECT_EQ(listener->Seen, (QStringList{QStringLiteral("onOpenProject"), QStringLiteral("20:notify:sender"),
                                           QStringLiteral("43968:query:none")}));
    kernel->removeListener(cookie);
    kernel->fireEvent(QStringLiteral("onSaveProject"));
    // The event fired after the removal was not added.
    EXPECT_EQ(listener->Seen.size(), 3);

    // A sink answers through an argument (event 18's result) and may disconnect itself while it runs.
    ComPtr<TRecordingSink> sink(new TRecordingSink);
    quint32 sinkCookie = 0;
    kernel->Advise(sink.get(), sinkCookie);
    // The hook disconnects the sink in the middle of its own call, so the kernel must cope with
    // its list of sinks changing while it goes through it.
    sink->OnEvent = [&](qint32, QList<OleVariant> &args) {
        args.last() = OleVariant(6);
        kernel->Unadvise(sinkCookie);
    };
    QList<OleVariant> args{OleVariant(16), OleVariant(0), OleVariant("text"), OleVariant("caption"), OleVariant(""),
                           OleVariant(0)};
    kernel->raiseEvent(18, args);
    // The sink's 6 replaced the 0 in the caller's own list, which is how an event with a result is
    // answered.
    EXPECT_EQ(args.last().AsInteger(), 6);
    kernel->raiseEvent(18, args);
    // The second raising found no sink, so only the first was recorded.
    EXPECT_EQ(sink->Events.size(), 1);
    // The cookie was used up inside the hook; using it again is an error and not a silent success.
    EXPECT_EQ(kernel->Unadvise(sinkCookie), CONNECT_E_NOCONNECTION);
}

TEST(Kernel, WindowNotificationsCarryTheContinueFlagAndTrackActiveWindows)
{
    ComPtr<TMirelKernel> kernel(new TMirelKernel);
    ComPtr<TTestListener> listener(new TTestListener);
    kernel->addListener(listener.get());
    // Plays the side that takes events for itself. Writing 0 into the last argument stops a mouse
    // press of button 2 or key 27; for the close query the answer is in args[1], separate from the
    // flag at the end.
    listener->OnWindow = [](qint32 code, QList<OleVariant> &args) {
        if (code == MRNOTIFY_MOUSEDOWN && args[1].AsInteger() == 2)
            args.last() = OleVariant(0); // the kernel takes right clicks
        if (code == MRNOTIFY_CLOSEQUERY)
            args[1] = OleVariant(0);
        if (code == MRNOTIFY_KEYOFFER && args[2].AsInteger() == 27)
            args.last() = OleVariant(0);
    };
    ComPtr<IMRWindowEntry> map, db;
    ASSERT_EQ(kernel->mapWindows()->registerWindow(10, nullptr, map), S_OK);
    ASSERT_EQ(kernel->databaseWindows()->registerWindow(20, nullptr, db), S_OK);
    // The two lists draw on different window ids, although each keeps its own windows.
    EXPECT_NE(map->windowId(), db->windowId());
    EXPECT_EQ(kernel->mapWindows()->indexOf(10), 0);
    // A window is found only in the list where it was registered.
    EXPECT_EQ(kernel->mapWindows()->indexOf(20), -1);

    qint32 cont = 1;
    const OleVariant key10 = OleVariant::FromI4(10);
    // Button 1 is left alone by the hook, so the flag stays at 1; button 2 below comes back with
    // 0.
    kernel->onMouseDown(key10, 1, 0, 5, 6, cont);
    EXPECT_EQ(cont, 1);
    kernel->onMouseDown(key10, 2, 0, 5, 6, cont);
    EXPECT_EQ(cont, 0);
    qint32 canClose = 1;
    cont = 1;
    kernel->onWindowCloseQuery(key10, canClose, cont);
    // The listener's refusal travels back through canClose.
    EXPECT_EQ(canClose, 0);
    qint32 passOn = 1;
    // Key 65 is passed on, while key 27 is taken by the hook and comes back as 0.
    kernel->offerKey(OleVariant::FromI4(1), 1, 65, passOn);
    EXPECT_EQ(passOn, 1);
    kernel->offerKey(OleVariant::FromI4(1), 0, 27, passOn);
    EXPECT_EQ(passOn, 0);

    // The activation is reported to the kernel with just the key; it reaches the list that knows
    // this key, and the other list stays without an active window.
    kernel->onWindowActivated(key10, cont);
    EXPECT_EQ(kernel->mapWindows()->activeWindow().get(), map.get());
    EXPECT_FALSE(kernel->databaseWindows()->activeWindow());
    kernel->onWindowDeactivated(key10, cont);
    EXPECT_FALSE(kernel->mapWindows()->activeWindow());
    kernel->onWindowActivated(OleVariant::FromI4(20), cont);
    EXPECT_EQ(kernel->databaseWindows()->activeWindow().get(), db.get());
    // Removing the active window must also clear it as the active one, or the list would go on
    // answering a window it no longer has.
    EXPECT_EQ(kernel->databaseWindows()->unregisterWindow(20), S_OK);
    EXPECT_FALSE(kernel->databaseWindows()->activeWindow());
    EXPECT_EQ(kernel->databaseWindows()->unregisterWindow(20), E_INVALIDARG);

    // Window events back to the program carry the window's key last.
    ComPtr<TRecordingSink> sink(new TRecordingSink);
    quint32 cookie = 0;
    // Advised on the window list and not on the kernel: window events have an event source of
    // their own.
    kernel->mapWindows().query<IMREventSource>()->Advise(sink.get(), cookie);
    kernel->mapWindows()->raiseWindowEvent(MRWIN_EVENT_REDRAW, 10);
    ASSERT_EQ(sink->Events.size(), 1);
    EXPECT_EQ(sink->Events[0].first, 5);
    EXPECT_EQ(sink->Events[0].second.last().AsInteger(), 10);
    EXPECT_EQ(listener->Seen.count(QStringLiteral("window 9")), 2);
}

TEST(Kernel, NamedObjectsSubstPathsAndCoordinateSystems)
{
    ComPtr<IMirelKernel> kernel = CoMirelKernel::Create();
    ComPtr<IMRObjects> objects = kernel->objects();
    // Object names are found regardless of case, unlike command names. The second argument has to
    // match as well, so the same name with "other" is not found.
    const qint32 i = objects->indexOf(QStringLiteral("MAPWINDOWS.ACTIVEMAPWINDOW"), QString());
    ASSERT_GE(i, 0);
    EXPECT_EQ(objects->indexOf(QStringLiteral("mapWindows.activeMapWindow"), QStringLiteral("other")), -1);
    EXPECT_GE(objects->indexOf(QStringLiteral("kernel"), QString()), 0);
    EXPECT_GE(objects->indexOf(QStringLiteral("MREditExec.MirelEditExec"), QString()), 0);
    EXPECT_EQ(objects->setValue(i, OleVariant(5)), S_OK);
    OleVariant v;
    objects->getValue(i, v);
    EXPECT_EQ(v.AsInteger(), 5);
    // Clearing empties the value but keeps the entry, so the same index can still be read.
    EXPECT_EQ(objects->clearValue(i), S_OK);
    objects->getValue(i, v);
    EXPECT_TRUE(v.IsEmpty());
    // Both edges of the list: one below the first index and the first one past the end.
    EXPECT_EQ(objects->getValue(-1, v), DISP_E_BADINDEX);
    EXPECT_EQ(objects->getValue(objects->count(), v), DISP_E_BADINDEX);

    ComPtr<ISubstPathManager> paths = kernel->substPathManager();
    // The program's folder at the start of a path is replaced by its placeholder; the rest of the
    // path is kept.
    EXPECT_EQ(paths->substitutePath(ProgramFolder() + QStringLiteral("/languages/mirel.en")),
              QStringLiteral("%_ExeFolder%/languages/mirel.en"));

    ComPtr<IMRCSManager> cs = kernel->csManager();
    EXPECT_EQ(cs->csName(1001), QStringLiteral("S-JTSK / Krovak"));
    EXPECT_FALSE(cs->coordSystem(1002).IsEmpty());
    // An unknown number gives an empty variant and an empty name, not an error.
    EXPECT_TRUE(cs->coordSystem(4711).IsEmpty());
    EXPECT_EQ(cs->csName(4711), QString());
    ComPtr<IMRCoordSys> wgs = cs->coordSystem(2001).AsUnknown().query<IMRCoordSys>();
    ASSERT_TRUE(wgs);
    EXPECT_TRUE(wgs->isGeographic());
    qint32 a = 0, b = 0;
    // Read before loading, so that the second number can be compared with its old value
    // afterwards.
    cs->userCSStore()->highestIds(a, b);
    QDomDocument doc;
    // The second entry has an ID that is not a number; it must not disturb the loading of the
    // first.
    ASSERT_TRUE(bool(doc.setContent(QStringLiteral(
        "<Project><UserCoordinateSystems><CoordinateSystem ID='1020' Name='Local grid'/>"
        "<CoordinateSystem ID='x' Name='Bad'/></UserCoordinateSystems></Project>"))));
    cs->userCSStore()->loadFromDocument(doc);
    EXPECT_EQ(cs->csName(1020), QStringLiteral("Local grid"));
    qint32 a2 = 0, b2 = 0;
    cs->userCSStore()->highestIds(a2, b2);
    // The loaded 1020 is now the highest of the first kind, and the second number has not moved.
    EXPECT_EQ(a2, 1020);
    EXPECT_EQ(b2, b);
}

TEST(Kernel, CoordinateSystemChoice)
{
    ComPtr<IMirelKernel> kernel = CoMirelKernel::Create();
    qint32 chosen = -1;
    {
        // Set up before the dialog is opened, because a modal dialog does not return until
        // something closes it.
        ModalScript script([](QDialog &form) {
            auto *list = form.findChild<QListWidget *>(QStringLiteral("lbCoordSys"));
            ASSERT_TRUE(list);
            EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toInt(), 1002); // the current one is selected
            // Row 0 is the system 1001, so the result must differ from the preselected 1002.
            list->setCurrentRow(0);
            click(form, "btOK");
        });
        EXPECT_EQ(kernel->coordSysDialog(0, 1002, chosen), S_OK);
    }
    EXPECT_EQ(chosen, 1001);
    {
        ModalScript script([](QDialog &form) { click(form, "btCancel"); });
        kernel->coordSysDialog(0, 1002, chosen);
    }
    // After a cancel the 1001 left from the first round is overwritten with a value below 1, so a
    // caller can tell that nothing was chosen.
    EXPECT_LT(chosen, 1);
}

