// The samples of an opened symbol library: AfterOpenSymLib of a library of 5,000 symbols (points, lines and areas
// numbered from 0 in each kind, with one drawn cell each), read again before each pass, which renders a preview of
// 80 x 24 pixels per symbol; previews/s. And the open of a library whose numbers are spread wide against one whose
// numbers follow each other.
#include "BenchApplication.h"
#include "app/uMirel32.h"
#include "symbolmodel/uSymObjects8.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int kSymbols = 5000;

QString WriteLibrary(const QString &Path)
{
    TSymbolLibrary_ lib;
    qint32 index = -1;
    for (int n = 0; n < kSymbols; ++n) {
        switch (n % 3) {
        case 0: {
            lib.Points->AddNewSymbol(QStringLiteral("P%1").arg(n), n / 3, index);
            TPointItem_ *item = lib.Points->GetSymbol(index);
            auto cell = std::make_unique<TPointCell_>(item);
            cell->ImageType = POINT_IMAGE_SHAPE;
            cell->SizeX = cell->SizeY = cell->Shape->Width = cell->Shape->Height = 4;
            auto e = CreateShapeElement(SHAPE_KIND_ELLIPSE, cell->Shape->Elements.get());
            auto *ellipse = static_cast<TShapeEllipseElement_ *>(e.get());
            ellipse->X = ellipse->Y = 2;
            ellipse->Width = ellipse->Height = 3;
            ellipse->SetSolidFill(0xFF000000u | quint32(n * 7919));
            cell->Shape->Elements->Add(std::move(e));
            item->Add(std::move(cell));
            break;
        }
        case 1: {
            lib.Lines->AddNewSymbol(QStringLiteral("L%1").arg(n), n / 3, index);
            TLineItem_ *line = lib.Lines->GetSymbol(index);
            auto cell = std::make_unique<TLineCell_>(line);
            auto layer = std::make_unique<TSolidLineLayer_>(cell->Layers.get());
            layer->LineElement->Color = 0xFF000000u | quint32(n * 104729);
            layer->LineElement->Width = 0.5f;
            cell->Layers->Add(std::move(layer));
            line->Add(std::move(cell));
            break;
        }
        default: {
            lib.Areas->AddNewSymbol(QStringLiteral("A%1").arg(n), n / 3, index);
            TAreaItem_ *area = lib.Areas->GetSymbol(index);
            auto cell = std::make_unique<TAreaCell_>(area);
            auto layer = std::make_unique<TAreaSolidLayer_>(cell->Layers.get());
            layer->Color = 0xFF000000u | quint32(n * 7919);
            cell->Layers->Add(std::move(layer));
            area->Add(std::move(cell));
        }
        }
    }
    lib.Save(Path);
    return Path;
}

void BM_AfterOpenSymLib(benchmark::State &state)
{
    TBenchApplication bench;
    TMirel32_ *app = &bench.Start();
    const QTemporaryDir &dir = bench.Dir;
    bool done = false;
    for (int pass = 0; pass < 3 && !done; ++pass)
        app->ApplicationIdle(done);
    const QString file = WriteLibrary(dir.filePath(QStringLiteral("big.sli")));
    const int index = app->OpenSymbolLibrary(file, QStringLiteral("Big"), QString());
    double seconds = 0;
    int previews = 0;
    for (auto _ : state) {
        // Read again, as after the symbol editor saved it: new content, whose previews were never drawn.
        app->SymbolLibs()->GetItem(index)->LibraryObject->reload();
        const auto start = std::chrono::steady_clock::now();
        app->AfterOpenSymLib(index);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        previews = 0;
        for (qint32 kind = 1; kind <= 3; ++kind)
            previews += GetSymLibDraw(app->SymbolLibs()->GetItem(index), kind)->GetCount();
    }
    state.counters["previews"] = previews;
    state.counters["previews_per_s"] = seconds > 0 ? previews * double(state.iterations()) / seconds : 0;
}

BENCHMARK(BM_AfterOpenSymLib)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening a library of 1,000 line symbols numbered 1 to 1,000 (argument 0) against one whose numbers are spread
// over 1 to 10,000,000 (argument 1): the open costs by the symbols, not by the span of their numbers. Each pass
// opens the file anew under a name of its own; items: the samples made.
void BM_OpenLibraryBySpanOfNumbers(benchmark::State &state)
{
    TBenchApplication bench;
    TMirel32_ *app = &bench.Start();
    bool done = false;
    for (int pass = 0; pass < 3 && !done; ++pass)
        app->ApplicationIdle(done);
    const bool spread = state.range(0) != 0;
    TSymbolLibrary_ lib;
    qint32 index = -1;
    for (int n = 0; n < 1000; ++n) {
        lib.Lines->AddNewSymbol(QStringLiteral("L%1").arg(n), spread ? 1 + n * 10000 : n + 1, index);
        TLineItem_ *line = lib.Lines->GetSymbol(index);
        auto cell = std::make_unique<TLineCell_>(line);
        auto layer = std::make_unique<TSolidLineLayer_>(cell->Layers.get());
        layer->LineElement->Color = 0xFF000000u | quint32(n * 104729);
        cell->Layers->Add(std::move(layer));
        line->Add(std::move(cell));
    }
    const QString file = bench.Dir.filePath(QStringLiteral("spread.sli"));
    lib.Save(file);
    int pass = 0;
    qint32 items = 0;
    for (auto _ : state) {
        const int opened = app->OpenSymbolLibrary(file, QStringLiteral("Spread %1").arg(pass++), QString());
        items = opened >= 0 ? GetSymLibDraw(app->SymbolLibs()->GetItem(opened), 2)->GetCount() : -1;
        state.PauseTiming();
        if (opened >= 0)
            app->SymbolLibs()->Delete(opened);
        state.ResumeTiming();
    }
    state.counters["items"] = items;
}

BENCHMARK(BM_OpenLibraryBySpanOfNumbers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
