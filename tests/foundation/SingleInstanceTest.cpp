// One mirel32 per user: the running mark, the lock that closes the start race, and real starts of the program.
#include "foundation/uSingleInstance.h"
#include "platform/uMessageBus.h"
#include "platform/uProgramInfo.h"
#include "support/ChildProcess.h"
#include "support/TestUi.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// What another process decides: 0 first instance, 1 second instance.
MIREL_CHILD_ROUTINE(single_instance_probe)
{
    RegisterSetFocusMessage();
    const bool first = IsFirstInstance();
    CloseSingleInstanceMapping();
    return first ? 0 : 1;
}

int ProbeOtherProcess()
{
    const TChildResult r = RunChildProcess(QStringLiteral("single_instance_probe"));
    EXPECT_TRUE(r.Finished && !r.Crashed) << r.Describe().toStdString();
    return r.ExitCode;
}

class SingleInstance : public testing::Test {
protected:
    void SetUp() override { RegisterSetFocusMessage(); }
    void TearDown() override { CloseSingleInstanceMapping(); }
};

QString ProgramPath()
{
    return ProgramFolder() + QStringLiteral("/mirel32");
}

// A started mirel32 with its output collected.
struct TProgram {
    std::unique_ptr<QProcess> Process = std::make_unique<QProcess>();
    QByteArray Output;

    void Start(const QStringList &args = {})
    {
        Process->setProcessChannelMode(QProcess::MergedChannels);
        // The program traces the focus message in its event trace, which is off unless switched on.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("mirel.events.debug=true"));
        Process->setProcessEnvironment(env);
        QObject::connect(Process.get(), &QProcess::readyRead, Process.get(),
                         [this] { Output += Process->readAll(); });
        Process->start(ProgramPath(), args);
    }
    bool Running() const { return Process->state() == QProcess::Running; }
    // Up: its message bus listens (it marked itself running before).
    bool WaitReady()
    {
        return Process->waitForStarted(30000) && waitUntil([this] {
                   return !Running()
                       || QFile::exists(MessageBusFolder() + QStringLiteral("/%1.sock").arg(Process->processId()));
               }, 30000) && Running();
    }
    bool WaitOutput(const QByteArray &text)
    {
        return waitUntil([&] {
            Output += Process->readAll();
            return Output.contains(text) || !Running();
        }, 30000) && Output.contains(text);
    }
    bool WaitEnd() { return Process->waitForFinished(30000); }
    void Kill() // kill -9
    {
        if (Running()) {
            Process->kill();
            Process->waitForFinished(30000);
        }
    }
    ~TProgram() { Kill(); }
};

const QByteArray BroughtToFront = "Mirel2001_SetFocus: brought to the front";

} // namespace

TEST_F(SingleInstance, TheRunningMarkDecidesForOtherProcesses)
{
    EXPECT_NE(SetFocusMessage(), 0u);
    EXPECT_EQ(SetFocusMessage(), RegisterWindowMessage(QStringLiteral("mirel2001_setfocus")));

    // Nobody runs: this process is first; while it has not marked itself yet, a start at the same moment is not.
    ASSERT_TRUE(IsFirstInstance());
    EXPECT_TRUE(HoldsSingleInstanceMapping());
    EXPECT_EQ(ProbeOtherProcess(), 1);
    MarkInstanceRunning();
    EXPECT_EQ(ProbeOtherProcess(), 1);
    EXPECT_FALSE(IsFirstInstance()); // asking again finds the mark

    // Once the instance let go, the next start runs.
    CloseSingleInstanceMapping();
    EXPECT_FALSE(HoldsSingleInstanceMapping());
    EXPECT_EQ(ProbeOtherProcess(), 0);

    // An instance that skipped the check but marked itself running still makes later starts defer to it.
    MarkInstanceRunning();
    EXPECT_EQ(ProbeOtherProcess(), 1);
    CloseSingleInstanceMapping();
    EXPECT_EQ(ProbeOtherProcess(), 0);
}

TEST_F(SingleInstance, TheMessageBringsTheMainFormToTheFront)
{
    QWidget mainForm;
    mainForm.resize(200, 100);
    mainForm.showMinimized();
    QWidget other;
    other.show();
    other.activateWindow();
    processEvents();

    TMessage msg;
    msg.Msg = SetFocusMessage();
    EXPECT_TRUE(HandleSetFocusMessage(msg, &mainForm));
    processEvents();
    EXPECT_FALSE(mainForm.isMinimized());
    EXPECT_TRUE(mainForm.isVisible());
    EXPECT_TRUE(HandleSetFocusMessage(msg, nullptr)); // handled even without a form

    msg.Msg = RegisterWindowMessage(QStringLiteral("Mirel2001_SomethingElse"));
    EXPECT_FALSE(HandleSetFocusMessage(msg, &mainForm));
}

TEST_F(SingleInstance, SecondStartOfTheProgramHandsTheFocusOverAndEnds)
{
    ASSERT_TRUE(QFile::exists(ProgramPath())) << "build the target mirel32 first: " << ProgramPath().toStdString();
    // This process listens on the bus like any instance, and sees the broadcast too.
    ASSERT_TRUE(StartMessageBus());
    int focusMessages = 0;
    const int hook = AddMessageHook([&](TMessage &m) {
        if (m.Msg == SetFocusMessage() && m.FromOtherProcess)
            ++focusMessages;
        return false;
    });

    TProgram first;
    first.Start();
    ASSERT_TRUE(first.WaitReady()) << first.Output.toStdString();

    // The second start ends at once, without a window, after telling the running one.
    TProgram second;
    second.Start();
    ASSERT_TRUE(second.WaitEnd());
    EXPECT_EQ(second.Process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.Process->exitCode(), 0) << second.Output.toStdString();
    EXPECT_TRUE(waitUntil([&] { return focusMessages >= 1; }, 30000));
    EXPECT_TRUE(first.WaitOutput(BroughtToFront)) << first.Output.toStdString();
    EXPECT_TRUE(first.Running());

    // A crashed instance blocks nothing: after kill -9 the next start runs.
    first.Kill();
    TProgram third;
    third.Start();
    ASSERT_TRUE(third.WaitReady()) << third.Output.toStdString();
    EXPECT_TRUE(third.Running());
    third.Kill();

    RemoveMessageHook(hook);
    StopMessageBus();
}

TEST_F(SingleInstance, AStartWithNotSingleInstanceRunsBesideAndBothGetTheFocusMessage)
{
    ASSERT_TRUE(QFile::exists(ProgramPath())) << "build the target mirel32 first: " << ProgramPath().toStdString();
    TProgram first;
    first.Start();
    ASSERT_TRUE(first.WaitReady()) << first.Output.toStdString();
    TProgram beside;
    beside.Start({QStringLiteral("/notSingleInstance"), QStringLiteral("1")});
    ASSERT_TRUE(beside.WaitReady()) << beside.Output.toStdString();

    TProgram third;
    third.Start();
    ASSERT_TRUE(third.WaitEnd());
    EXPECT_EQ(third.Process->exitCode(), 0) << third.Output.toStdString();
    EXPECT_TRUE(first.WaitOutput(BroughtToFront)) << first.Output.toStdString();
    EXPECT_TRUE(beside.WaitOutput(BroughtToFront)) << beside.Output.toStdString();

    // The one beside keeps the mark alive when the first has gone.
    first.Kill();
    TProgram fourth;
    fourth.Start();
    ASSERT_TRUE(fourth.WaitEnd());
    EXPECT_EQ(fourth.Process->exitCode(), 0);
    EXPECT_TRUE(beside.Running());
}

TEST_F(SingleInstance, TheStartedProgramAnnouncesTheEndOfItsOpeningToOtherProcesses)
{
    ASSERT_TRUE(QFile::exists(ProgramPath())) << "build the target mirel32 first: " << ProgramPath().toStdString();
    ASSERT_TRUE(StartMessageBus());
    const quint32 endOpen = RegisterWindowMessage(QStringLiteral("MRUC_ENDOPENPROJECT"));
    int seen = 0;
    const int hook = AddMessageHook([&](TMessage &m) {
        if (m.Msg == endOpen && m.FromOtherProcess && m.WParam == 0 && m.LParam == 0)
            ++seen;
        return false;
    });
    TProgram program;
    program.Start();
    ASSERT_TRUE(program.WaitReady()) << program.Output.toStdString();
    EXPECT_TRUE(waitUntil([&] { return seen >= 1; }, 30000)) << program.Output.toStdString();
    program.Kill();
    RemoveMessageHook(hook);
    StopMessageBus();
}
