// The map control's frames at scale, each figure beside the goal it is held to (the goals compare a build with the
// one before the work on them, run in the same session):
// - one drawing thread: the full extent of 100,000 areas (GeoPackage, shapefile) and a view of 1 % of them panned
//   back and forth;
// - 10,000, 100,000 and 1,000,000 areas at full extent on all drawing threads, with the process's peak memory;
// - a 20,000 x 20,000 bitmap of the 100,000 areas on one thread and in bands on all, with the peak memory;
// - the first frame of a newly opened layer of 100,000 and 1,000,000 areas, zoomed and at full extent, and a warm
//   frame after it, with the peak memory.
// The areas (8 m squares on a 10 m grid about Prague, in system 1001) are written once into bench-cache/ beside
// the build's bin/ folder and read from there by later runs.
//
// BM_FirstFrame against the build before the geometries were kept (00a897d, this file built there in a worktree of
// its own), run in turn on the same machine, twice each (Release, 8 cores with a load average of about 25 from other
// builds, so the spread is wide); first frame (ms, mean of 3) new / before, warm frame, peak memory:
//   100,000 zoomed:    170 / 167, 166 / 124 (1.02x, 1.34x); warm 44 / 59, 31 / 38; peak 94 / 81 MB
//   100,000 full:      558 / 514, 394 / 370 (1.09x, 1.06x); warm 163 / 345, 140 / 269; peak 106 / 94 MB
//   1,000,000 zoomed:  248 / 148, 160 / 190 (1.68x, 0.84x); warm 68 / 122, 66 / 119; peak 205 / 93 MB
//   1,000,000 full:    2,473 / 2,257, 2,369 / 1,974 (1.10x, 1.20x); warm 792 / 2,076, 862 / 1,882; peak 216 / 101 MB
// The keeping thread ran on for 0.4-0.8 s (100,000) and 1.8-2.0 s (1,000,000) after the first frame. A full view
// that read the whole table into the compact form before its first frame took 4,505 and 4,881 ms at 1,000,000
// (peak 197 MB); kept as an object per feature, 1,000,000 areas were reported at 568 MB.
#include "BenchAreaData.h"
#include "BenchMapControl.h"
#include "outside/uOgrSource.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <string>

namespace {

// Peak resident memory of the process since the last reset, in MB.
double PeakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024.0;
    return 0;
}
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

using TFrameControl = bench::TBenchControl;

// One drawing thread, 100,000 areas: Arg 0 full extent of the GeoPackage, 1 of the shapefile; 2 a view of 1 % of
// the GeoPackage panned by a fifth of it before each frame, 3 the same of the shapefile.
void BM_OneCoreFrame(benchmark::State &state)
{
    const int kind = int(state.range(0));
    double side = 0;
    TFrameControl b(bench::CachedAreas(100000, kind % 2 == 1, side));
    b.Ctr.SetBackColor(0xFFFFFF);
    b.Ctr.SetDrawThreads(1);
    const bool zoomed = kind >= 2;
    const double size = zoomed ? side / 10 : side, vc = 1040000 + side / 2, hc = 740000 + side / 2;
    b.C->SetExtent(vc - size / 2, hc - size / 2, size, size, 0);
    for (int i = 0; i < 3; ++i)
        b.Draw(); // opens the data (and indexes the shapefile)
    int step = 0;
    const std::clock_t cpu = std::clock();
    for (auto _ : state) {
        if (zoomed) {
            const double shift = (step++ % 2 == 0 ? 1 : -1) * size / 5;
            b.C->Center(0, vc + shift, hc + shift);
        }
        b.Draw();
    }
    state.counters["cpu_ms_per_frame"] = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC /
                                         double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["coloured_pixels"] = double(b.Coloured());
    const char *labels[] = {"full extent, GeoPackage", "full extent, shapefile", "1 % panned, GeoPackage",
                            "1 % panned, shapefile"};
    state.SetLabel(std::string(labels[kind]) + "; goal: <= 0.65x the base build's time");
}
BENCHMARK(BM_OneCoreFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Arg areas at full extent on all drawing threads.
void BM_AreasAtScale(benchmark::State &state)
{
    const int count = int(state.range(0));
    double side = 0;
    TFrameControl b(bench::CachedAreas(count, false, side));
    b.Ctr.SetBackColor(0xFFFFFF);
    b.Ctr.SetDrawThreads(0);
    b.C->SetExtent(1040000, 740000, side, side, 0);
    b.Draw();
    ResetPeak();
    const std::clock_t cpu = std::clock();
    for (auto _ : state)
        b.Draw();
    state.counters["cpu_ms_per_frame"] = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC /
                                         double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["peak_MB"] = PeakMb();
    state.counters["threads"] = b.Ctr.DrawThreads();
    state.counters["coloured_pixels"] = double(b.Coloured());
    state.SetLabel(count == 1000000 ? "goal: <= 11x the 100,000; <= 0.7x the base build's time"
                                    : "goal: linear in the areas (10,000 to 1,000,000)");
}
BENCHMARK(BM_AreasAtScale)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

// The first frame of a newly opened layer and a warm frame after it, on all drawing threads: Arg 0 the areas
// (100,000 or 1,000,000, GeoPackage), Arg 1 zoomed to 1 % of them (1) or at full extent (0). Each first frame opens
// the file anew (the sources kept open are let go), as a project opened afresh does; the peak memory is the
// process's over the runs. The warm frame follows the keeping of the geometries (fill_wait_ms: how long the
// keeping thread still ran after the first frame).
void BM_FirstFrame(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool zoomed = state.range(1) == 1;
    double side = 0;
    const QString path = bench::CachedAreas(count, false, side);
    const double size = zoomed ? side / 10 : side, vc = 1040000 + side / 2, hc = 740000 + side / 2;
    ResetPeak();
    double warm = 0, fill = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ForgetOpenSources(path);
        {
            TFrameControl b(path);
            b.Ctr.SetBackColor(0xFFFFFF);
            b.Ctr.SetDrawThreads(0);
            b.C->SetExtent(vc - size / 2, hc - size / 2, size, size, 0);
            state.ResumeTiming();
            b.Draw();
            state.PauseTiming();
            // A view of a part keeps the table's geometries on a thread of its own: the warm frame comes after it.
            auto start = std::chrono::steady_clock::now();
            WaitForGeometryFills(600000);
            fill += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            start = std::chrono::steady_clock::now();
            b.Draw();
            warm += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        state.ResumeTiming();
    }
    state.counters["warm_ms"] = warm / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["fill_wait_ms"] = fill / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["peak_MB"] = PeakMb();
    state.SetLabel(zoomed ? "zoomed to 1 %; goal: first frame <= 1.2x the build before the geometries were kept"
                          : "full extent; goal: first and warm frames as fast as the build before this change; "
                            "peak under 250 MB at 1,000,000");
}
BENCHMARK(BM_FirstFrame)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A 20,000 x 20,000 bitmap of the 100,000 areas: Arg 1 on one thread, 0 on all (in bands).
void BM_LargeBitmap(benchmark::State &state)
{
    const qint32 threads = qint32(state.range(0));
    double side = 0;
    TFrameControl b(bench::CachedAreas(100000, false, side));
    b.Ctr.SetBackColor(0xFFFFFF);
    b.Ctr.SetDrawThreads(threads);
    b.C->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(20000));
    b.C->SetProperty(MIRDISPID_BITMHEIGHT, OleVariant(20000));
    b.C->SetExtent(1040000 + side / 2 - 50, 740000 + side / 2 - 50, 100, 100, 0); // the bitmap holds them all
    ResetPeak();
    for (auto _ : state)
        b.Draw();
    state.counters["peak_MB"] = PeakMb();
    state.counters["threads"] = b.Ctr.DrawThreads();
    state.SetLabel(threads == 1 ? "one thread"
                                : "in bands; goal: peak memory and time no more than one thread's");
}
BENCHMARK(BM_LargeBitmap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
