// Timing calls through the bus bridge as the program serves them: the bridge runs on the GUI thread, a client
// thread makes blocking calls meanwhile and the GUI thread turns its event loop until the client is done.
#pragma once

#include "automation/uBusBridge.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <climits>
#include <thread>

// Runs Body on a client thread while the GUI thread serves, and waits for it.
template<class F> void OnClientThread(F &&Body)
{
    std::atomic<bool> done {false};
    std::thread caller([&] {
        Body();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    caller.join();
}

// Each iteration is a batch of Batch blocking calls of the message Make builds, timed by the wall clock (the
// benchmark uses manual time); a call that is not answered with a reply skips the benchmark with an error.
template<class MakeCall>
void TimeBusCallBatches(benchmark::State &State, QDBusConnection &Client, int Batch, MakeCall &&Make)
{
    std::atomic<bool> failed {false};
    for (auto _ : State) {
        QElapsedTimer timer;
        timer.start();
        OnClientThread([&] {
            for (int i = 0; i < Batch; ++i)
                if (Client.call(Make(), QDBus::Block, INT_MAX).type() != QDBusMessage::ReplyMessage) failed = true;
        });
        State.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    if (failed) State.SkipWithError("a call failed");
    State.SetItemsProcessed(State.iterations() * Batch);
}

// False, and the benchmark skipped, without a session bus (the bus benchmarks run under dbus-run-session).
inline bool HaveBenchSessionBus(benchmark::State &State)
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    State.SkipWithError("no session bus: run under dbus-run-session");
    return false;
}

// Starts the bridge serving Automation (no program paths); nullptr, and the benchmark skipped, when it did not start.
inline TBusBridge *StartBenchBridge(benchmark::State &State, const ComPtr<IUnknown> &Automation)
{
    StartAutomationBridge(Automation, [](const QString &) { return ComPtr<IUnknown>(); });
    TBusBridge *bridge = AutomationBridge();
    if (!bridge)
        State.SkipWithError("the bridge did not start");
    return bridge;
}

// The bus name the running bridge serves under.
inline QString BenchBusService()
{
    return AutomationBridge()->OwnsWellKnownName()
               ? MIREL_BUS_NAME
               : QStringLiteral("Mirel.Mirel32.p%1").arg(QCoreApplication::applicationPid());
}

// Calls Member of Interface on the object at Path (a property read without arguments) in batches of 100 through a
// client connection of its own; the bridge must be running.
inline void TimeBusCalls(benchmark::State &State, const QString &Path, const QString &Interface, const QString &Member)
{
    const QString connection = QStringLiteral("bench-") + Member;
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
    const QString service = BenchBusService();
    TimeBusCallBatches(State, client, 100,
                       [&] { return QDBusMessage::createMethodCall(service, Path, Interface, Member); });
    QDBusConnection::disconnectFromBus(connection);
}

// TimeBusCalls on an object of the running program: starts the bridge with the application's automation object,
// times Member of Interface on the object's path and stops the bridge. Skips without a session bus or a bridge.
inline void TimeObjectBusCalls(benchmark::State &State, const ComPtr<IUnknown> &ApplicationObject,
                               const ComPtr<IUnknown> &Object, const QString &Interface, const QString &Member)
{
    if (!HaveBenchSessionBus(State))
        return;
    TBusBridge *bridge = StartBenchBridge(State, ApplicationObject);
    if (!bridge)
        return;
    TimeBusCalls(State, bridge->PathOf(Object, QStringLiteral(":bench")), Interface, Member);
    StopAutomationBridge();
}
