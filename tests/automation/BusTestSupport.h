// The session bus in the automation tests. CTest runs them under dbus-run-session, a private bus of their own; a
// test that needs the bus is skipped when the process has none.
//
// Clients are further connections of the test process to the same bus: their calls are made asynchronously and the
// test runs the event loop until the answer is there, so the bridge (served on the GUI thread) answers them. Other
// programs (gdbus, mirelctl, mirel32) run the same way: the loop runs while they run.
#pragma once

#include "automation/uBusBridge.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <climits>
#include <functional>

// True when the process has a session bus to work on.
inline bool SessionBusAvailable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected();
}

#define SKIP_WITHOUT_BUS()                                                                                         \
    do {                                                                                                           \
        if (!SessionBusAvailable())                                                                                \
            GTEST_SKIP() << "no session bus: run the test under dbus-run-session";                                 \
    } while (false)

// Runs the event loop until Done answers true; false when the safety limit passed first (a hang, not a timing).
inline bool WaitUntil(const std::function<bool()> &Done, int LimitMs = 120000)
{
    if (Done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (Done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    limit.start(LimitMs);
    loop.exec();
    return Done();
}

// The answer of an asynchronous call, with the event loop running meanwhile.
inline QDBusMessage Await(const QDBusPendingCall &Call)
{
    QDBusPendingCallWatcher watcher(Call);
    WaitUntil([&] { return watcher.isFinished(); });
    return watcher.reply();
}

// A client of the bus (the session bus, or the bus at an address): a connection of its own, left when the object
// ends.
class TBusClient {
public:
    TBusClient()
        : FName(QStringLiteral("test-client-%1").arg(++Counter()))
        , FConnection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, FName))
    {
    }
    explicit TBusClient(const QString &Address)
        : FName(QStringLiteral("test-client-%1").arg(++Counter()))
        , FConnection(QDBusConnection::connectToBus(Address, FName))
    {
    }
    ~TBusClient() { Leave(); }
    TBusClient(const TBusClient &) = delete;
    TBusClient &operator=(const TBusClient &) = delete;

    QDBusConnection &Connection() { return FConnection; }
    QString UniqueName() const { return FConnection.baseService(); }
    // Leaves the bus (the server sees the client go).
    void Leave()
    {
        if (FLeft)
            return;
        FLeft = true;
        // The connection closes when no object refers to it any more.
        FConnection = QDBusConnection(QStringLiteral("left"));
        QDBusConnection::disconnectFromBus(FName);
    }

    QDBusPendingCall Start(const QString &Path, const QString &Interface, const QString &Member,
                           const QVariantList &Args = {}, const QString &Service = MIREL_BUS_NAME)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, Member);
        message.setArguments(Args);
        return FConnection.asyncCall(message, INT_MAX);
    }
    QDBusMessage Call(const QString &Path, const QString &Interface, const QString &Member,
                      const QVariantList &Args = {}, const QString &Service = MIREL_BUS_NAME)
    {
        return Await(Start(Path, Interface, Member, Args, Service));
    }
    // Server calls.
    QDBusMessage Server(const QString &Member, const QVariantList &Args = {})
    {
        return Call(MIREL_BUS_ROOT, MIREL_BUS_SERVER_INTERFACE, Member, Args);
    }

private:
    static int &Counter()
    {
        static int n = 0;
        return n;
    }
    QString FName;
    QDBusConnection FConnection;
    bool FLeft = false;
};

// The object path in the first argument of an answer.
inline QString PathIn(const QDBusMessage &Reply)
{
    return Reply.arguments().value(0).value<QDBusObjectPath>().path();
}

// Another program run to its end, with the event loop running meanwhile.
struct TProgramRun {
    bool Finished = false;
    int ExitCode = -1;
    QByteArray Out, Err;
    QString Describe() const
    {
        return QStringLiteral("finished %1, exit %2\nstdout: %3\nstderr: %4")
            .arg(Finished)
            .arg(ExitCode)
            .arg(QString::fromUtf8(Out), QString::fromUtf8(Err));
    }
};

inline TProgramRun RunProgram(const QString &Program, const QStringList &Args, const QByteArray &Input = {},
                              const QProcessEnvironment &Environment = QProcessEnvironment::systemEnvironment(),
                              int LimitMs = 120000)
{
    TProgramRun run;
    QProcess process;
    process.setProcessEnvironment(Environment);
    process.start(Program, Args);
    if (!process.waitForStarted(30000)) {
        run.Err = process.errorString().toUtf8();
        return run;
    }
    if (!Input.isEmpty())
        process.write(Input);
    process.closeWriteChannel();
    run.Finished = WaitUntil([&] { return process.state() == QProcess::NotRunning; }, LimitMs);
    if (!run.Finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

// A program next to the test executables (mirel32, mirelctl).
inline QString ProgramNextToTests(const QString &Name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + Name;
}
