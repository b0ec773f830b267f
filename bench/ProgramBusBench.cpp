// mirel32 serving a client in another process, as a client program meets it: the program (built beside the
// benchmark) runs on a session bus of the benchmark's own, with registry, runtime and configuration folders of its
// own, and this process is its client. On one client connection, one after the other in the same run, a getter of
// the edit options (objectsWidth), the bus daemon's own GetId and the program's Ping: the counters are the median
// round trip of each in microseconds and the ratio of the getter's to GetId's.
#include "automation/uBusBridge.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <climits>
#include <vector>

namespace {

class TProgramOnBus {
public:
    static TProgramOnBus &Get()
    {
        static TProgramOnBus program;
        return program;
    }
    ~TProgramOnBus()
    {
        FClient = QDBusConnection(QStringLiteral("none"));
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-program-client"));
        for (QProcess *process : {&FProgram, &FBus})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
    }
    // Empty when the program serves; else why not.
    const QString &Error() const { return FError; }
    const QString &OptionsPath() const { return FPath; }
    QDBusMessage Call(const QDBusMessage &Message) { return FClient.call(Message, QDBus::Block, INT_MAX); }

private:
    QTemporaryDir FDir;
    QProcess FBus, FProgram;
    QDBusConnection FClient {QStringLiteral("none")};
    QString FError, FPath;

    TProgramOnBus()
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/mirel32");
        if (!QFile::exists(program) || QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            FError = QStringLiteral("mirel32 or dbus-daemon is missing");
            return;
        }
        FBus.setStandardErrorFile(QProcess::nullDevice());
        FBus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!FBus.waitForStarted(10000) || !FBus.waitForReadyRead(10000)) {
            FError = QStringLiteral("the bus did not start");
            return;
        }
        const QString address = QString::fromUtf8(FBus.readLine().trimmed());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char *folder : {"MIREL_REGISTRY_DIR", "MIREL_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                   "XDG_RUNTIME_DIR"}) {
            const QString path = FDir.filePath(QString::fromLatin1(folder).toLower());
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QString::fromLatin1(folder), path);
        }
        FProgram.setProcessEnvironment(env);
        FProgram.setStandardOutputFile(QProcess::nullDevice());
        FProgram.setStandardErrorFile(QProcess::nullDevice());
        FProgram.start(program, {QStringLiteral("_newProject")});

        FClient = QDBusConnection::connectToBus(address, QStringLiteral("bench-program-client"));
        QElapsedTimer waited;
        waited.start();
        while (!FClient.interface()->isServiceRegistered(MIREL_BUS_NAME).value()) {
            if (FProgram.state() == QProcess::NotRunning || waited.elapsed() > 120000) {
                FError = QStringLiteral("mirel32 did not come onto the bus");
                return;
            }
            QThread::msleep(20);
        }
        // The client holds the edit options, handed to it by their program path.
        const QDBusMessage options = Call(
            QDBusMessage::createMethodCall(MIREL_BUS_NAME, MIREL_BUS_ROOT, MIREL_BUS_SERVER_INTERFACE,
                                           QStringLiteral("GetObjectByName"))
            << QStringLiteral("options.editOptions"));
        FPath = options.arguments().value(0).value<QDBusObjectPath>().path();
        if (options.type() != QDBusMessage::ReplyMessage || FPath.isEmpty() || FPath == QLatin1String("/"))
            FError = QStringLiteral("no edit options: %1").arg(options.errorMessage());
    }
};

void BM_ProgramGetterAgainstDaemon(benchmark::State &State)
{
    TProgramOnBus &program = TProgramOnBus::Get();
    if (!program.Error().isEmpty()) {
        State.SkipWithError(qPrintable(program.Error()));
        return;
    }
    const QDBusMessage getter = QDBusMessage::createMethodCall(
        MIREL_BUS_NAME, program.OptionsPath(), QStringLiteral("Mirel.IMR32EditOptions"), QStringLiteral("objectsWidth"));
    const QDBusMessage getId = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    // The program's Ping is answered by its bus library's own thread, without the GUI thread that serves the getter.
    const QDBusMessage ping = QDBusMessage::createMethodCall(MIREL_BUS_NAME, QStringLiteral("/"),
                                                             QStringLiteral("org.freedesktop.DBus.Peer"),
                                                             QStringLiteral("Ping"));
    std::vector<qint64> getters, daemons, pings;
    QElapsedTimer timer;
    const auto timed = [&](const QDBusMessage &Message, std::vector<qint64> &Times) {
        timer.start();
        const QDBusMessage reply = program.Call(Message);
        Times.push_back(timer.nsecsElapsed());
        return reply.type() == QDBusMessage::ReplyMessage;
    };
    for (auto _ : State)
        if (!timed(getId, daemons) || !timed(getter, getters) || !timed(ping, pings)) {
            State.SkipWithError("a call failed");
            return;
        }
    const auto median = [](std::vector<qint64> &Times) {
        std::nth_element(Times.begin(), Times.begin() + qsizetype(Times.size() / 2), Times.end());
        return double(Times[Times.size() / 2]) / 1000;
    };
    const double getterUs = median(getters), daemonUs = median(daemons);
    State.counters["getter_us"] = getterUs;
    State.counters["daemon_us"] = daemonUs;
    State.counters["ratio"] = getterUs / daemonUs;
    State.counters["ping_us"] = median(pings);
}

} // namespace

// Each iteration is one GetId, one getter and one Ping; the time is the three's.
BENCHMARK(BM_ProgramGetterAgainstDaemon)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);
