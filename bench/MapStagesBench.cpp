// Where a full-extent frame of 100,000 areas (those of bench_mapframe) on one drawing thread spends its time:
// reading the features, taking them into the view, preparing their outlines in pixels and painting them
// (milliseconds per frame, summed from the drawing's own clocks; the rest is the frame's set-up and hand-over). And the painting alone: QPainter's
// non-antialiased fill of small polygons against a specialised scanline fill written for them (pixel centres,
// odd-even), with the pixels where the two differ.
#include "BenchAreaData.h"
#include "outsidedraw/uMapDraw.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// Arg 0 the GeoPackage, 1 the shapefile.
void BM_FullExtentStages(benchmark::State &state)
{
    const bool shapefile = state.range(0) == 1;
    double side = 0;
    const QString path = bench::CachedAreas(100000, shapefile, side);
    TSourceTable t;
    t.Access = SourceAccessOf(QStringLiteral("MROgrPrv.DSO"), path);
    t.LayerName = shapefile ? QFileInfo(path).completeBaseName() : QStringLiteral("areas");
    TEntrySnapshot e;
    e.Kind = VIEWKIND_VECTOR;
    e.Source = MakeFeatureSource({{0, t}});
    e.Color.Mode = smConstant;
    e.Color.Color = 0x0000FF;
    TViewGeometry view;
    view.Width = 1024;
    view.Height = 768;
    view.SetExtent(1040000, 740000, side, side, true);
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    DrawEntries(image, view, {e}, [] { return false; });
    TDrawStages stages;
    SetDrawStages(&stages);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        image.fill(Qt::white);
        DrawEntries(image, view, {e}, [] { return false; });
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    SetDrawStages(nullptr);
    const double frames = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    const auto ms = [&](const std::atomic<qint64> &ns) { return double(ns.load()) / 1e6 / frames; };
    state.counters["reading_ms"] = ms(stages.Reading);
    state.counters["transforming_ms"] = ms(stages.Transforming);
    state.counters["preparing_ms"] = ms(stages.Preparing);
    state.counters["painting_ms"] = ms(stages.Painting);
    state.counters["other_ms"] = total / frames - ms(stages.Reading) - ms(stages.Transforming) -
                                 ms(stages.Preparing) - ms(stages.Painting);
    state.counters["features"] = double(stages.Features.load()) / frames;
    state.SetLabel(shapefile ? "shapefile" : "GeoPackage");
}
BENCHMARK(BM_FullExtentStages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------------------------
// The fill alone

// Squares of side pixels (a little turned, so that their edges are no pixel edges) over a 1024 x 768 image.
std::vector<QPolygonF> Squares(double side)
{
    std::vector<QPolygonF> out;
    const double step = side * 1.25, c = std::cos(0.1), s = std::sin(0.1);
    for (double y = 1; y + step < 768; y += step)
        for (double x = 1; x + step < 1024; x += step) {
            QPolygonF p;
            for (const auto &[dx, dy] : {std::pair{0.0, 0.0}, {side, 0.0}, {side, side}, {0.0, side}, {0.0, 0.0}})
                p << QPointF(x + 0.3 + dx * c - dy * s, y + 0.2 + dx * s + dy * c);
            out.push_back(p);
        }
    return out;
}

// Fills a polygon (odd-even) in the colour: every pixel whose centre lies inside, row by row.
void ScanlineFill(QImage &image, const QPolygonF &poly, QRgb color)
{
    const int n = int(poly.size());
    double top = poly[0].y(), bottom = top;
    for (const QPointF &p : poly)
        top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
    const int y0 = std::max(0, int(std::ceil(top - 0.5))), y1 = std::min(image.height() - 1, int(std::ceil(bottom - 0.5)) - 1);
    double xs[64];
    for (int y = y0; y <= y1; ++y) {
        const double cy = y + 0.5;
        int k = 0;
        for (int i = 0, j = n - 1; i < n && k < 64; j = i++) {
            const QPointF a = poly[j], b = poly[i];
            if ((a.y() <= cy) != (b.y() <= cy))
                xs[k++] = a.x() + (cy - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
        }
        std::sort(xs, xs + k);
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int i = 0; i + 1 < k; i += 2) {
            const int x0 = std::max(0, int(std::ceil(xs[i] - 0.5))), x1 = std::min(image.width(), int(std::ceil(xs[i + 1] - 0.5)));
            for (int x = x0; x < x1; ++x)
                line[x] = color;
        }
    }
}

// Arg 0: side in tenths of a pixel; Arg 1: 0 QPainter, 1 the scanline fill.
void BM_PlainFill(benchmark::State &state)
{
    const double side = state.range(0) / 10.0;
    const bool own = state.range(1) == 1;
    const std::vector<QPolygonF> squares = Squares(side);
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    const auto draw = [&](QImage &target, bool scanline) {
        target.fill(Qt::white);
        if (scanline) {
            for (const QPolygonF &p : squares)
                ScanlineFill(target, p, 0xFF0000FF);
            return;
        }
        QPainter painter(&target);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 255));
        for (const QPolygonF &p : squares)
            painter.drawPolygon(p);
    };
    for (auto _ : state)
        draw(image, own);
    QImage other(1024, 768, QImage::Format_ARGB32_Premultiplied);
    draw(other, !own);
    qint64 differ = 0, coloured = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            differ += image.pixel(x, y) != other.pixel(x, y);
            coloured += image.pixel(x, y) != 0xFFFFFFFF;
        }
    state.counters["polygons"] = double(squares.size());
    state.counters["coloured_pixels"] = double(coloured);
    state.counters["pixels_differing"] = double(differ);
    state.SetItemsProcessed(state.iterations() * qint64(squares.size()));
    state.SetLabel(own ? "scanline fill" : "QPainter");
}
BENCHMARK(BM_PlainFill)
    ->Args({25, 0})
    ->Args({25, 1})
    ->Args({80, 0})
    ->Args({80, 1})
    ->Args({300, 0})
    ->Args({300, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
