// mirel32 started for a client ("/AUTOMATION"): it serves the bus under its well-known name, creates Mirel32 once
// for a client, and ends when that client releases it although the start-up objects still live; started by the bus
// itself, it ends when its clients are gone (also when they created nothing) and when the bus goes.
#include "BusTestSupport.h"

#include "automation/uAutoServer.h"
#include "support/ChildProcess.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <sys/types.h>

TEST(AutomationStartTest, AProgramStartedForAClientEndsWhenItsClientReleasesIt)
{
    SKIP_WITHOUT_BUS();
    const QString program = ProgramNextToTests(QStringLiteral("mirel32"));
    ASSERT_TRUE(QFile::exists(program));
    QProcess mirel;
    mirel.setProcessChannelMode(QProcess::MergedChannels);
    mirel.start(program, {QStringLiteral("/AUTOMATION")});
    ASSERT_TRUE(mirel.waitForStarted(30000));
    const auto stop = qScopeGuard([&] {
        if (mirel.state() != QProcess::NotRunning) {
            mirel.kill();
            mirel.waitForFinished(10000);
        }
    });

    TBusClient client;
    QDBusConnectionInterface *bus = client.Connection().interface();
    ASSERT_TRUE(WaitUntil([&] {
        return bus->isServiceRegistered(MIREL_BUS_NAME).value() || mirel.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(mirel.state(), QProcess::Running) << mirel.readAll().constData();

    const QDBusMessage created = client.Server(QStringLiteral("CreateObject"), {QStringLiteral("Mirel.Mirel32")});
    ASSERT_EQ(created.type(), QDBusMessage::ReplyMessage) << qPrintable(created.errorMessage());
    const QString path = PathIn(created);
    EXPECT_EQ(path, QStringLiteral("/Mirel/Mirel32/2"));
    EXPECT_EQ(client.Server(QStringLiteral("ObjectCount")).arguments().value(0).toInt(), 1);
    const QDBusMessage second = client.Server(QStringLiteral("CreateObject"), {QStringLiteral("Mirel.Mirel32")});
    EXPECT_EQ(second.errorName(), QStringLiteral("Mirel.Error.H80040154")) << "single instance: one client";
    const QDBusMessage caption =
        client.Call(QStringLiteral("/Mirel/Mirel32/1"), QStringLiteral("Mirel.IWindow"), QStringLiteral("caption"));
    EXPECT_EQ(caption.type(), QDBusMessage::ReplyMessage) << qPrintable(caption.errorMessage());

    EXPECT_EQ(client.Call(path, MIREL_BUS_OBJECT_INTERFACE, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(WaitUntil([&] { return mirel.state() == QProcess::NotRunning; }))
        << "still running after the release";
    EXPECT_EQ(mirel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(mirel.exitCode(), 0) << mirel.readAll().constData();
}

// ---------------------------------------------------------------------------------------------------------------
// The bus starting mirel32 for a client (activation), on a private bus of the test's own, so that the bus itself
// can be killed. The activation file runs mirel32 with "/AUTOMATION" through a small script that writes the
// program's process id and, once it has ended, its exit status into the test's folder.

namespace {

class TActivationBus {
public:
    explicit TActivationBus(const QString &Folder)
        : FFolder(Folder)
    {
    }
    ~TActivationBus()
    {
        if (const qint64 pid = ProgramPid(); pid > 0 && !ProgramEnded())
            ::kill(pid_t(pid), SIGKILL);
        Kill();
    }

    bool Start(QString &Error)
    {
        const QString services = FFolder + QStringLiteral("/services");
        QDir().mkpath(services);
        const QString script = FFolder + QStringLiteral("/start-mirel32.sh");
        // The activated program finds the private bus as the bus that started it.
        if (!WriteFile(script, QStringLiteral("#!/bin/sh\n"
                                              "export DBUS_SESSION_BUS_ADDRESS=\"$DBUS_STARTER_ADDRESS\"\n"
                                              "\"%1\" /AUTOMATION 2> \"%2/program.log\" &\n"
                                              "echo $! > \"%2/pid\"\n"
                                              "wait $!\n"
                                              "echo $? > \"%2/status.new\" && mv \"%2/status.new\" \"%2/status\"\n")
                                   .arg(ProgramNextToTests(QStringLiteral("mirel32")), FFolder))
            || !WriteFile(services + QStringLiteral("/Mirel.Mirel32.service"),
                          QStringLiteral("[D-BUS Service]\nName=%1\nExec=/bin/sh %2\n").arg(MIREL_BUS_NAME, script))
            || !WriteFile(FFolder + QStringLiteral("/bus.conf"),
                          QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                         "<busconfig>\n"
                                         " <type>session</type>\n"
                                         " <listen>unix:tmpdir=/tmp</listen>\n"
                                         " <servicedir>%1</servicedir>\n"
                                         " <limit name=\"service_start_timeout\">300000</limit>\n"
                                         " <policy context=\"default\">\n"
                                         "  <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                         "  <allow eavesdrop=\"true\"/>\n"
                                         "  <allow own=\"*\"/>\n"
                                         " </policy>\n"
                                         "</busconfig>\n")
                              .arg(services))) {
            Error = QStringLiteral("the bus's files cannot be written in %1").arg(FFolder);
            return false;
        }
        FDaemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + FFolder + QStringLiteral("/bus.conf"),
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!FDaemon.waitForStarted(30000) || !FDaemon.waitForReadyRead(30000)) {
            Error = QStringLiteral("dbus-daemon did not start: %1").arg(FDaemon.errorString());
            return false;
        }
        FAddress = QString::fromUtf8(FDaemon.readLine().trimmed());
        return !FAddress.isEmpty();
    }
    const QString &Address() const { return FAddress; }
    const QString &Folder() const { return FFolder; }
    // The bus goes at once, as when it is killed.
    void Kill()
    {
        if (FDaemon.state() != QProcess::NotRunning) {
            FDaemon.kill();
            FDaemon.waitForFinished(10000);
        }
    }

    qint64 ProgramPid() const { return ReadFile(QStringLiteral("pid")).toLongLong(); }
    bool ProgramEnded() const { return QFile::exists(FFolder + QStringLiteral("/status")); }
    // The program's exit status as the shell reports it (128 + the signal for a program a signal ended).
    int ExitStatus() const { return ReadFile(QStringLiteral("status")).toInt(); }

private:
    QString FFolder, FAddress;
    QProcess FDaemon;

    static bool WriteFile(const QString &Name, const QString &Text)
    {
        QFile file(Name);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(Text.toUtf8()) > 0;
    }
    QByteArray ReadFile(const QString &Name) const
    {
        QFile file(FFolder + QLatin1Char('/') + Name);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }
};

class ActivationTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    std::unique_ptr<TActivationBus> Bus;

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(QFile::exists(ProgramNextToTests(QStringLiteral("mirel32"))));
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        Bus = std::make_unique<TActivationBus>(Dir.path());
        QString error;
        ASSERT_TRUE(Bus->Start(error)) << qPrintable(error);
    }
    void TearDown() override { Bus.reset(); }

    // Waits until the activated program has ended; false when it is still running after LimitMs.
    bool ProgramEndsWithin(int LimitMs)
    {
        return WaitUntil([&] { return Bus->ProgramEnded(); }, LimitMs);
    }
    QString Describe() const
    {
        // The program's own messages (its log lines go to its error stream) tell where it stopped.
        QFile log(Bus->Folder() + QStringLiteral("/program.log"));
        const QString tail = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(4000)) : QString();
        return QStringLiteral("pid %1, ended %2, status %3; the program wrote:\n%4")
            .arg(Bus->ProgramPid())
            .arg(Bus->ProgramEnded())
            .arg(Bus->ExitStatus())
            .arg(tail);
    }
};

} // namespace

// A client that only reads the description and leaves: the program it started ends after the grace period.
TEST_F(ActivationTest, AProgramWhoseClientCreatedNothingEndsAfterTheGracePeriod)
{
    {
        TBusClient client(Bus->Address());
        ASSERT_TRUE(client.Connection().isConnected());
        const QDBusMessage described = client.Server(QStringLiteral("Describe"));
        ASSERT_EQ(described.type(), QDBusMessage::ReplyMessage) << qPrintable(described.errorMessage());
        EXPECT_TRUE(described.arguments().value(0).toString().contains(QStringLiteral("IMirel32")));
        // A refused creation holds nothing either.
        EXPECT_EQ(client.Server(QStringLiteral("CreateObject"), {QStringLiteral("Mirel.MapWindow")}).errorName(),
                  QStringLiteral("Mirel.Error.H80040154"));
        ASSERT_GT(Bus->ProgramPid(), 0);
    }
    EXPECT_TRUE(ProgramEndsWithin(ServerGracePeriod() + 2000)) << qPrintable(Describe());
    EXPECT_EQ(Bus->ExitStatus(), 0) << qPrintable(Describe());
}

MIREL_CHILD_ROUTINE(activation_client_holds_a_shell)
{
    QCoreApplication::processEvents();
    QDBusConnection bus = QDBusConnection::connectToBus(args.value(0), QStringLiteral("holder"));
    const QDBusMessage created = bus.call(
        QDBusMessage::createMethodCall(MIREL_BUS_NAME, MIREL_BUS_ROOT, MIREL_BUS_SERVER_INTERFACE,
                                       QStringLiteral("CreateObject"))
            << QStringLiteral("Mirel.MRShell"),
        QDBus::Block, 300000);
    if (created.type() != QDBusMessage::ReplyMessage) {
        fprintf(stdout, "failed: %s\n", qPrintable(created.errorMessage()));
        return 1;
    }
    fprintf(stdout, "held\n");
    fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

// A client killed while it holds an object it created: the bus tells the program, which ends once the grace
// period has passed.
TEST_F(ActivationTest, AProgramWhoseClientWasKilledWhileHoldingObjectsEnds)
{
    const std::unique_ptr<QProcess> holder = StartChildProcess(QStringLiteral("activation_client_holds_a_shell"),
                                                               {Bus->Address()});
    ASSERT_TRUE(holder);
    ASSERT_TRUE(WaitUntil([&] {
        return holder->state() == QProcess::NotRunning || holder->peek(64).contains("held");
    }));
    ASSERT_TRUE(holder->peek(64).contains("held")) << holder->readAll().constData();
    {
        TBusClient observer(Bus->Address());
        EXPECT_EQ(observer.Server(QStringLiteral("ObjectCount")).arguments().value(0).toInt(), 1);
    }
    holder->kill();
    holder->waitForFinished(10000);
    EXPECT_TRUE(ProgramEndsWithin(ServerGracePeriod() + 2000)) << qPrintable(Describe());
    EXPECT_EQ(Bus->ExitStatus(), 0) << qPrintable(Describe());
}

// The bus goes while a client holds an object: nobody can reach the program any more, and it ends.
TEST_F(ActivationTest, AProgramWhoseBusWentEnds)
{
    TBusClient client(Bus->Address());
    ASSERT_EQ(PathIn(client.Server(QStringLiteral("CreateObject"), {QStringLiteral("Mirel.MRShell")})).section('/', 0, 2),
              QStringLiteral("/Mirel/MRShell"));
    Bus->Kill();
    EXPECT_TRUE(ProgramEndsWithin(60000)) << qPrintable(Describe());
    EXPECT_EQ(Bus->ExitStatus(), 0) << qPrintable(Describe());
}
