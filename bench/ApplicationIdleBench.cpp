// The start of mirel32 with the standard project up to the end of the first idle pass (ms), one ordinary idle pass
// while the command states are current (µs), and the program left alone for ten seconds after its start with the
// standard project and with the end-to-end project: idle passes a second, the event loop's wake-ups and the CPU it
// used (ms of the ten seconds).
#include "BenchApplication.h"

#include "sample/ProjectFixture.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

void BM_StartToEndOfFirstIdlePass(benchmark::State &state)
{
    TBenchApplication bench;
    for (auto _ : state) {
        TMirel32_ &app = bench.Start();
        bool done = false;
        app.ApplicationIdle(done);
        benchmark::DoNotOptimize(done);
        bench.Kernel->ClearCalls();
        state.PauseTiming();
        bench.Stop();
        state.ResumeTiming();
    }
}

void BM_OrdinaryIdlePass(benchmark::State &state)
{
    TBenchApplication bench;
    TMirel32_ &app = bench.Start();
    bool done = false;
    app.ApplicationIdle(done);
    app.ApplicationIdle(done); // the command states are current from here on
    for (auto _ : state) {
        app.ApplicationIdle(done);
        benchmark::DoNotOptimize(done);
        if (bench.Kernel->Calls.size() > 100000)
            bench.Kernel->ClearCalls();
    }
}

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Argument 0: the standard project; 1: the end-to-end project (four sources drawn in two map windows).
void BM_TenIdleSeconds(benchmark::State &state)
{
    TBenchApplication bench;
    QString commandLine = QStringLiteral("mirel32 _newProject");
    if (state.range(0) == 1) {
        TProjectFixture fixture(bench.Dir.filePath(QStringLiteral("project")));
        fixture.Build();
        commandLine = QStringLiteral("mirel32 \"%1\"").arg(fixture.ProjectFile());
    }
    TMirel32_ &app = bench.Start(commandLine);
    bench.Main->show();
    // The start completes and the windows draw through the program's own event loop.
    QEventLoop settle;
    QTimer::singleShot(3000, &settle, &QEventLoop::quit);
    settle.exec();
    for (auto _ : state) {
        const qint64 passes = app.IdlePassCount;
        const double cpu = ProcessCpuMs();
        int wakeups = 0;
        const QMetaObject::Connection counting = QObject::connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&wakeups] { ++wakeups; });
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(counting);
        state.counters["idle_passes_per_s"] = double(app.IdlePassCount - passes) / 10.0;
        state.counters["cpu_ms_in_10s"] = ProcessCpuMs() - cpu;
        state.counters["wakeups_in_10s"] = wakeups;
    }
}

BENCHMARK(BM_StartToEndOfFirstIdlePass)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OrdinaryIdlePass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TenIdleSeconds)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
