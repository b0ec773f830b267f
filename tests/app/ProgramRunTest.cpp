// The real program as a user starts and closes it: a quiet start and close, and a main window placement that
// survives any number of runs.
#include "AppTestSupport.h"
#include "ProgramRun.h"

#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>

#include <csignal>
#include <sys/types.h>

namespace {

const QString OptionsKey = QStringLiteral("\\Software\\Mirel Software\\Mirel 2001\\Options");

class ProgramRunTest : public AppTest {
protected:
    static QRect StoredPlacement(bool *Maximized = nullptr)
    {
        TRegistry reg(true);
        if (!reg.OpenKeyReadOnly(OptionsKey))
            return {};
        if (Maximized)
            *Maximized = reg.ReadBool(QStringLiteral("MainWindowMaximized"));
        return QRect(reg.ReadInteger(QStringLiteral("MainWindowLeft")), reg.ReadInteger(QStringLiteral("MainWindowTop")),
                     reg.ReadInteger(QStringLiteral("MainWindowWidth")),
                     reg.ReadInteger(QStringLiteral("MainWindowHeight")));
    }
};

TEST_F(ProgramRunTest, AStartAndCloseWriteNothingToTheTerminal)
{
    TProgramRun run;
    ASSERT_TRUE(run.Start()) << run.Process().readAllStandardError().constData();
    ASSERT_TRUE(run.Close());
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.StdOut, QByteArray());
    EXPECT_EQ(run.StdErr, QByteArray());
}

TEST_F(ProgramRunTest, AStoredPlacementComesBackUnchangedAfterThreeRuns)
{
    WriteValues(HKEY_CURRENT_USER, OptionsKey, [](TRegistry &reg) {
        reg.WriteBool(QStringLiteral("MainWindowMaximized"), false);
        reg.WriteInteger(QStringLiteral("MainWindowLeft"), 0);
        reg.WriteInteger(QStringLiteral("MainWindowTop"), 0);
        reg.WriteInteger(QStringLiteral("MainWindowWidth"), 800);
        reg.WriteInteger(QStringLiteral("MainWindowHeight"), 600);
    });
    for (int i = 0; i < 3; ++i) {
        TProgramRun run;
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.Close());
        bool maximized = true;
        EXPECT_EQ(StoredPlacement(&maximized).size(), QSize(800, 600)) << "run " << i + 1;
        EXPECT_FALSE(maximized);
    }
}

TEST_F(ProgramRunTest, HelpPrintsTheSynopsisAndEndsWithoutADisplay)
{
    // No display of any kind: a program that needed one would abort.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    const QStringList cases[] = {
        {QStringLiteral("--help")},
        {QStringLiteral("-h")},
        {QStringLiteral("/?")},
        // Among other switches, before or after a project, help still ends the program.
        {QStringLiteral("/splash"), QStringLiteral("0"), QStringLiteral("--help")},
        {QStringLiteral("plan.xml"), QStringLiteral("-h"), QStringLiteral("/notSingleInstance"), QStringLiteral("1")},
        {QStringLiteral("/REGSERVER"), QStringLiteral("--help")},
    };
    for (const QStringList &arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(ProgramFolder() + QStringLiteral("/mirel32"), arguments);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(QStringLiteral("Usage: mirel32 [project.xml | _newProject] [/switch value]..."))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("/logfile"))) << out.toStdString();
        EXPECT_EQ(program.readAllStandardError(), QByteArray());
    }
    // The registration switch beside help registered nothing.
    TRegistry reg(true);
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software\\Classes\\Mirel.Mirel32")));
}

} // namespace

// The end of a desktop session (SIGTERM), an interrupt and a hang-up end the program through its ordinary
// shut-down: exit code 0, its settings written, and nothing of it left in the runtime folder.
TEST_F(ProgramRunTest, TerminationSignalsEndTheProgramThroughItsOrdinaryShutDown)
{
    const QString runtime = qEnvironmentVariable("MIREL_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty());
    // The shared blocks the program held; the instance lock and the blocks' guard files stay by design (removing
    // them would let two processes lock two different files of one name).
    const auto blocks = [&runtime] {
        QStringList names = QDir(runtime).entryList(QDir::Files | QDir::NoDotAndDotDot);
        names.removeIf([](const QString &Name) {
            return Name.startsWith(QLatin1String("lock-")) || Name.endsWith(QLatin1String(".guard"));
        });
        return names;
    };
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        WriteValues(HKEY_CURRENT_USER, OptionsKey,
                    [](TRegistry &reg) { reg.DeleteValue(QStringLiteral("MainWindowWidth")); });
        TProgramRun run;
        const QStringList before = blocks();
        ASSERT_TRUE(run.Start());
        ASSERT_EQ(::kill(pid_t(run.Process().processId()), signal), 0);
        ASSERT_TRUE(run.Wait());
        EXPECT_EQ(run.ExitCode, 0) << run.StdErr.constData();
        EXPECT_GT(StoredPlacement().width(), 0) << "the shut-down wrote the window's placement";
        EXPECT_EQ(blocks(), before);
    }
}

// A signal that arrives while the program waits for a question of an open (here: the project named on the command
// line is not there) closes the question as Escape does; the open goes on to its end and then the program ends
// through its ordinary shut-down, not from inside the question.
TEST_F(ProgramRunTest, ATerminationSignalDuringAnOpensQuestionEndsTheProgramAfterIt)
{
    const QString log = TestTempFolder() + QStringLiteral("/signal-during-open.log");
    QFile::remove(log);
    const QString missing = TestTempFolder() + QStringLiteral("/no such project.xml");
    WriteValues(HKEY_CURRENT_USER, OptionsKey,
                [](TRegistry &reg) { reg.DeleteValue(QStringLiteral("MainWindowWidth")); });
    TProgramRun run({QStringLiteral("/logfile"), log, missing});
    ASSERT_TRUE(run.Launch());
    // The problem is logged just before the box shows.
    ASSERT_TRUE(TProgramRun::WaitFor(
        [&] { return FileContents(log).contains("openProject - error"); }, 120000))
        << FileContents(log).constData();
    ASSERT_EQ(::kill(pid_t(run.Process().processId()), SIGTERM), 0);
    ASSERT_TRUE(run.Wait());
    EXPECT_EQ(run.ExitCode, 0) << run.StdErr.constData();
    EXPECT_GT(StoredPlacement().width(), 0) << "the shut-down wrote the window's placement";
    const QByteArray written = FileContents(log);
    EXPECT_GT(written.indexOf("Ending on a termination signal"), written.indexOf("openProject - error"))
        << written.constData();
}
