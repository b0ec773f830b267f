// The bus bridge: round trips of a property read over the session bus (a client's blocking call; the bridge serves
// on a thread of its own, as the program's GUI thread does), the server's Describe over the bus and the description
// written as XML in the process. Without a session bus in the environment the benchmark starts a private one.
#include "automation/uSystemOptions.h"
#include "automation/uBusBridge.h"
#include "automation/uMirelTypeLib.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>
#include <climits>
#include <memory>

namespace {

// The bus, the bridge on its thread and the edit options it serves; made once for all benchmarks.
class TBusServer {
public:
    // Made on first use; it ends with the application (its thread and the private bus before Qt goes).
    static TBusServer &Instance()
    {
        static TBusServer *server = [] {
            auto *s = new TBusServer;
            qAddPostRoutine([] { delete Instance_(); });
            return s;
        }();
        Instance_() = server;
        return *server;
    }
    bool Ready() const { return !FPath.isEmpty(); }
    const QString &Error() const { return FError; }
    const QString &Path() const { return FPath; }

    QDBusMessage Call(const QString &Path, const QString &Interface, const QString &Member)
    {
        const QDBusMessage message = QDBusMessage::createMethodCall(MIREL_BUS_NAME, Path, Interface, Member);
        return FClient.call(message, QDBus::Block, INT_MAX);
    }

private:
    static TBusServer *&Instance_()
    {
        static TBusServer *instance = nullptr;
        return instance;
    }
    QProcess FDaemon;
    QThread FThread;
    QObject *FContext = nullptr;
    std::unique_ptr<TSystemOptions_> FOptions;
    TBusBridge *FBridge = nullptr;
    QDBusConnection FClient {QStringLiteral("none")};
    QString FPath, FError;

    TBusServer()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && !StartPrivateBus())
            return;
        FThread.start();
        FContext = new QObject;
        FContext->moveToThread(&FThread);
        QMetaObject::invokeMethod(
            FContext,
            [this] {
                FOptions = std::make_unique<TSystemOptions_>();
                FBridge = new TBusBridge(QDBusConnection::sessionBus());
                if (!FBridge->Start(&FError))
                    return;
                FPath = FBridge->Pin(FOptions->Edit()->Automation);
            },
            Qt::BlockingQueuedConnection);
        FClient = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-client"));
    }
    ~TBusServer()
    {
        if (FContext)
            QMetaObject::invokeMethod(
                FContext,
                [this] {
                    delete FBridge;
                    FOptions.reset();
                },
                Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
        delete FContext;
        if (FDaemon.state() != QProcess::NotRunning) {
            FDaemon.kill();
            FDaemon.waitForFinished();
        }
    }
    bool StartPrivateBus()
    {
        FDaemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        if (!FDaemon.waitForStarted() || !FDaemon.waitForReadyRead(30000)) {
            FError = QStringLiteral("no session bus and no dbus-daemon to start one");
            return false;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", FDaemon.readLine().trimmed());
        return true;
    }
};

// A getter of the edit options over the bus: one call, one reply.
void BM_BusPropertyRoundTrip(benchmark::State &State)
{
    TBusServer &server = TBusServer::Instance();
    if (!server.Ready()) {
        State.SkipWithError(qPrintable(server.Error()));
        return;
    }
    for (auto _ : State) {
        const QDBusMessage reply =
            server.Call(server.Path(), QStringLiteral("Mirel.IMR32EditOptions"), QStringLiteral("objectsWidth"));
        if (reply.type() != QDBusMessage::ReplyMessage) {
            State.SkipWithError(qPrintable(reply.errorMessage()));
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    State.SetItemsProcessed(State.iterations());
}

// The whole description over the bus, as a client asks it once.
void BM_BusDescribe(benchmark::State &State)
{
    TBusServer &server = TBusServer::Instance();
    if (!server.Ready()) {
        State.SkipWithError(qPrintable(server.Error()));
        return;
    }
    for (auto _ : State) {
        const QDBusMessage reply = server.Call(MIREL_BUS_ROOT, MIREL_BUS_SERVER_INTERFACE, QStringLiteral("Describe"));
        benchmark::DoNotOptimize(reply);
    }
    State.SetItemsProcessed(State.iterations());
}

// The description written as XML, without the bus.
void BM_DescriptionXml(benchmark::State &State)
{
    qsizetype size = 0;
    for (auto _ : State) {
        const QString xml = TypeLibXml(MirelTypeLib());
        size = xml.size();
        benchmark::DoNotOptimize(size);
    }
    State.counters["chars"] = double(size);
}
} // namespace

// Wall time: the client waits for the server, which works on another thread.
BENCHMARK(BM_BusPropertyRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BusDescribe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DescriptionXml)->Unit(benchmark::kMillisecond);
