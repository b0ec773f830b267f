// Colour lists: recomputing a colour scale of 4,000 colours with 100 stops (scales per second), recolouring one stop
// of it, which interpolates only the two segments beside the stop (recolourings per second), and drawing 30,000
// random RGB colours with the full bounds and with narrow bounds, where the distinctness test redraws most colours
// (colours per second).
#include "colour/uColorLists.h"

#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {

constexpr int kColours = 4000;
constexpr int kStops = 100;
constexpr int kRandomColours = 30000;

// Change and break stops in turn, evenly spread.
void FillScale(TColorScale_ &Scale)
{
    Scale.SetCount(kColours);
    for (int i = 0; i < kStops; ++i) {
        const qint32 position = 50 + i * 99;
        const TColor colour = RGB(i * 37 % 256, i * 91 % 256, i * 53 % 256);
        if (i % 2)
            Scale.AddColorBreak(position, colour, RGB(255 - GetRValue(colour), 0, GetBValue(colour)));
        else
            Scale.AddColorChange(position, colour);
    }
}

void BM_ScaleRecalculate(benchmark::State &State)
{
    TColorScale_ scale;
    FillScale(scale);
    for (auto _ : State) {
        scale.Update();
        benchmark::DoNotOptimize(scale.GetColor(kColours / 2));
    }
    State.counters["scales/s"] = benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScaleRecalculate);

void BM_ScaleRecolourOneStop(benchmark::State &State)
{
    TColorScale_ scale;
    FillScale(scale);
    auto *stop = dynamic_cast<TColorChange_ *>(scale.GetItem(51));
    if (!stop)
        throw std::runtime_error("stop 51 is no change stop");
    int ranges = 0;
    scale.OnRangeChanged = [&](TColorScale_ *, int, int) { ++ranges; };
    TColor colour = 0;
    for (auto _ : State) {
        colour = (colour + 0x010203) & 0xFFFFFF;
        stop->SetColor(colour);
        benchmark::DoNotOptimize(scale.GetColor(stop->Index()));
    }
    State.counters["recolourings/s"] = benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate);
    State.counters["segments"] = double(ranges) / double(State.iterations());
}
BENCHMARK(BM_ScaleRecolourOneStop);

void RandomColours(benchmark::State &State, quint8 Min, quint8 Max)
{
    SeedColorGenerator(2024);
    TRandomColors_ list;
    list.MinR = list.MinG = list.MinB = Min;
    list.MaxR = list.MaxG = list.MaxB = Max;
    for (auto _ : State) {
        list.SetCount(0);
        list.SetCount(kRandomColours);
        benchmark::DoNotOptimize(list.GetColor(kRandomColours - 1));
    }
    State.counters["colours/s"] =
        benchmark::Counter(double(State.iterations()) * kRandomColours, benchmark::Counter::kIsRate);
}

void BM_RandomRGBFullBounds(benchmark::State &State) { RandomColours(State, 0, 255); }
BENCHMARK(BM_RandomRGBFullBounds);

void BM_RandomRGBNarrowBounds(benchmark::State &State) { RandomColours(State, 100, 110); }
BENCHMARK(BM_RandomRGBNarrowBounds);

} // namespace

BENCHMARK_MAIN();
