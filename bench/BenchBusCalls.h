// Timing of calls over the bus for the benchmarks: the bridge serves on the GUI thread as in the program while a
// client thread makes blocking calls. Each iteration is a batch of 100 calls, timed by the wall clock (register the
// benchmark with UseManualTime).
#pragma once

#include "automation/uBusBridge.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <atomic>
#include <climits>
#include <thread>

// Calls Member of Interface on the object at Path (a property read without arguments) through a client connection of
// its own; the bridge must be running.
inline void TimeBusCalls(benchmark::State &State, const QString &Path, const QString &Interface, const QString &Member)
{
    const QString connection = QStringLiteral("bench-") + Member;
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
    const QString service = AutomationBridge()->OwnsWellKnownName()
                                ? MIREL_BUS_NAME
                                : QStringLiteral("Mirel.Mirel32.p%1").arg(QCoreApplication::applicationPid());
    constexpr int Batch = 100;
    std::atomic<bool> failed {false};
    for (auto _ : State) {
        std::atomic<bool> done {false};
        QElapsedTimer timer;
        timer.start();
        std::thread caller([&] {
            for (int i = 0; i < Batch; ++i) {
                const QDBusMessage call = QDBusMessage::createMethodCall(service, Path, Interface, Member);
                if (client.call(call, QDBus::Block, INT_MAX).type() != QDBusMessage::ReplyMessage)
                    failed = true;
            }
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        caller.join();
        State.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    if (failed)
        State.SkipWithError("a call failed");
    State.SetItemsProcessed(State.iterations() * Batch);
    QDBusConnection::disconnectFromBus(connection);
}
