// The start of mirel32 with the standard project up to the end of the first idle pass (ms), and one ordinary idle
// pass while the command states are current (µs).
#include "BenchApplication.h"

#include <QApplication>
#include <benchmark/benchmark.h>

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

BENCHMARK(BM_StartToEndOfFirstIdlePass)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OrdinaryIdlePass)->Unit(benchmark::kMicrosecond);

} // namespace
