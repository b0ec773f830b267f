// The recolouring of a raster preview: a 2000 x 2000 picture tinted with gamma 2.2 and transparency 30, and
// untinted with the gamma only (pixels per second; the time of one run covers 4 megapixels).
#include "outsidedraw/uRasterTint.h"

#include <benchmark/benchmark.h>

using namespace mlip;

namespace {

constexpr qint32 Side = 2000;

QByteArray Picture()
{
    QByteArray pixels(qsizetype(Side) * Side * 3, '\0');
    auto *p = reinterpret_cast<quint8 *>(pixels.data());
    for (qint64 i = 0; i < pixels.size(); ++i)
        p[i] = quint8((i * 7 + i / 4093) & 0xFF);
    return pixels;
}

void Recolor(benchmark::State &state, const TRecolorSettings &settings)
{
    const QByteArray original = Picture();
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray pixels = original;
        pixels.detach();
        state.ResumeTiming();
        RecolorPreviewPixels(pixels, Side, Side, settings);
        benchmark::DoNotOptimize(pixels.constData());
    }
    // Pixels per second; milliseconds per megapixel are 1000 / (items_per_second / 1e6).
    state.SetItemsProcessed(state.iterations() * qint64(Side) * Side);
}

void BM_RecolorPreviewTinted(benchmark::State &state)
{
    Recolor(state, {true, 0x3080C0, 2.2, 30, pkTrueColour});
}

void BM_RecolorPreviewGammaOnly(benchmark::State &state)
{
    Recolor(state, {false, 0, 2.2, 0, pkTrueColour});
}

} // namespace

BENCHMARK(BM_RecolorPreviewTinted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecolorPreviewGammaOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
