// The shape editor's paper with 1,000 elements: one move-preview frame (the snapshot copied back and one element's
// outline drawn over it) against a full repaint of the paper (frames/s).
#include "BenchStyle.h"
#include "symboleditor/shapeeditor/uDrawObjects.h"
#include "symbolmodel/uSymObjects8.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

constexpr int Elements = 1000;

// Everything is computed from n, so both benchmarks get the same picture.
void FillShape(TShapeDef_ &Shape)
{
    Shape.Width = 100;
    Shape.Height = 100;
    const qint32 kinds[] = {SHAPE_KIND_LINE, SHAPE_KIND_RECT, SHAPE_KIND_ELLIPSE, SHAPE_KIND_ARC};
    for (int n = 0; n < Elements; ++n) {
        auto e = CreateShapeElement(kinds[n % 4], Shape.Elements.get());
        e->SetSolidBorder(0xFF000000u | quint32(n * 7919), 0.3f);
        // The product passes 24 bits from n = 161 on, but the OR keeps the top byte at FF.
        e->SetSolidFill(0xFF000000u | quint32(n * 104729));
        // Both coordinates stay within 5 to 94 on the 100 x 100 shape. Element 10 gets x = 370 %
        // 90 + 5 = 15 and y = 530 % 90 + 5 = 85.
        const float x = float((n * 37) % 90) + 5, y = float((n * 53) % 90) + 5;
        // The branch goes by class, not by kind, and the first match wins.
        if (auto *line = dynamic_cast<TShapeLineElement_ *>(e.get())) {
            line->Closed = n % 2 == 0;
            for (int v = 0; v < 6; ++v)
                line->SetVertex(v, {x + float(v) - 2.5f, y + float((v * 3) % 5) - 2.0f});
        } else if (auto *rect = dynamic_cast<TShapeRectElement_ *>(e.get())) {
            rect->X = x;
            rect->Y = y;
            rect->Width = 6;
            rect->Height = 4;
            rect->RotateAngle = float(n % 90);
        } else if (auto *sector = dynamic_cast<TShapeSectorElement_ *>(e.get())) {
            sector->X = x;
            sector->Y = y;
            sector->Width = 5;
            sector->Height = 4;
        }
        // Called once the geometry is final.
        e->ResetRotationCenter();
        Shape.Elements->Add(std::move(e));
    }
}

// Members are destroyed in reverse order, so the paper goes before the shape whose address it was
// given.
struct TSetup {
    TShapeDef_ Shape;
    TPaper_ Paper;
    QImage Target;
    TSetup()
    {
        FillShape(Shape);
        Paper.SetMargin(30);
        Paper.Items->LoadShape(&Shape);
        // The size is read only after the margin and the shape are set.
        Target = QImage(Paper.size(), QImage::Format_ARGB32_Premultiplied);
    }
};

void BM_MovePreviewFrame(benchmark::State &state)
{
    TSetup s;
    s.Paper.CaptureBackground();
    // After SkipWithError the loop below makes no pass.
    if (s.Paper.Snapshot().isNull()) state.SkipWithError("no snapshot: the paper is not smaller than the screen");
    TEditShapeItem_ *item = s.Paper.Items->GetItem(Elements / 2);
    int step = 0;
    for (auto _ : state) {
        // Puts the clean picture back first; otherwise the outlines of earlier frames would pile
        // up.
        s.Paper.RestoreBackground();
        // The arguments run over 30 to 79 and 30 to 69, so consecutive frames differ; the pairs
        // repeat after 200 steps.
        item->DrawDragged(30 + step % 50, 30 + step % 40);
        QPainter g(&s.Target);
        s.Paper.Render(g);
        ++step;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FullRepaint(benchmark::State &state)
{
    TSetup s;
    for (auto _ : state) {
        QPainter g(&s.Target);
        s.Paper.PaintPaper(g);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_MovePreviewFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseProgramsStyle();
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the options it knows, so anything left over ends the run
    // with code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
