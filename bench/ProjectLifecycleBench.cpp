// Opening and closing the standard project through the application object, 200 cycles per run: the time of one
// cycle and the growth of the process's resident memory over the run.
#include "BenchApplication.h"
#include "app/uMirel32.h"
#include "project/uMRProject.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int kCycles = 200;

// Resident memory in kilobytes (Linux), 0 when unknown.
qint64 ResidentKB()
{
    return ProcStatusKB("VmRSS:");
}

void BM_OpenCloseStandardProject(benchmark::State &state)
{
    TBenchApplication bench;
    TMirel32_ *app = &bench.Start();
    const ComPtr<TRecordingKernel> &kernel = bench.Kernel;
    bool done = false;
    app->ApplicationIdle(done);
    qint64 growth = 0;
    double ms = 0;
    for (auto _ : state) {
        const qint64 before = ResidentKB();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCycles; ++i) {
            app->OpenProject(QString(), false);
            app->CompleteOpenProject();
            kernel->ClearCalls();
        }
        app->CloseCurrentProject();
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        growth = ResidentKB() - before;
    }
    state.counters["ms_per_cycle"] = ms / kCycles;
    state.counters["rss_growth_kb"] = double(growth);
}

BENCHMARK(BM_OpenCloseStandardProject)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
