// The symbol editor's main window with a generated library of 5,000 symbols (a third of each kind, two cells
// each, a few layers per line and area cell), on the offscreen platform: the milliseconds from creating the window
// and opening the library to the first painted point list with its visible thumbnails and to the window's first
// answer (an event posted then handled), with the peak resident size of the process and its growth from before the
// open, and the milliseconds of one scroll through the whole point list, page by page. The goal: the first answer
// within 500 ms, the process under 150 MiB. A second library of the same size holds pens and shapes of extreme
// widths (the costliest thumbnails).
#include "BenchStyle.h"
#include "foundation/UniList.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "symboleditor/mainwindow/fMain.h"
#include "symbolmodel/uSymObjects8.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int SymbolsPerKind = 5000 / 3;

// A field of the process's status ("VmHWM:" the peak resident size, "VmRSS:" the resident size now), in MiB; 0
// where it cannot be read.
double StatusMiB(const char *Field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(Field))
            return line.mid(qsizetype(qstrlen(Field))).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Starts the peak resident size anew (the kernel's "clear_refs" 5), so that the library's generation before the
// open does not count.
void ResetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The widths of the extreme library's pens and borders (millimetres) and its dash pattern.
constexpr float ExtremeWidth = 3.0e38f;
const std::vector<float> ExtremeDash = {0.001f, 0.001f};

void AddShape(TShapeDef_ &Shape, int N, bool Extreme)
{
    const qint32 kinds[] = {SHAPE_KIND_RECT, SHAPE_KIND_ELLIPSE, SHAPE_KIND_LINE};
    for (int i = 0; i < 2; ++i) {
        auto e = CreateShapeElement(kinds[(N + i) % 3], Shape.Elements.get());
        e->SetSolidBorder(0xFF000000u | quint32(N * 7919), Extreme ? ExtremeWidth : 0.3f);
        e->SetSolidFill(0xFF000000u | quint32(N * 104729));
        if (auto *line = dynamic_cast<TShapeLineElement_ *>(e.get())) {
            for (int v = 0; v < 5; ++v)
                line->SetVertex(v, {float(v) - 2.0f, float((v * 3) % 5) - 2.0f});
        } else if (auto *rect = dynamic_cast<TShapeRectElement_ *>(e.get())) {
            rect->Width = 3;
            rect->Height = 2;
        } else if (auto *ell = dynamic_cast<TShapeEllipseElement_ *>(e.get())) {
            ell->Width = 4;
            ell->Height = 3;
            ell->Closed = true;
        }
        Shape.Elements->Add(std::move(e));
    }
}

// Extreme: every pen and shape border as wide as a single can hold in the file, the costliest thumbnails to draw.
std::unique_ptr<TSymbolLibrary_> GenerateLibrary(bool Extreme)
{
    auto lib = std::make_unique<TSymbolLibrary_>();
    qint32 index = 0;
    for (int n = 0; n < SymbolsPerKind; ++n) {
        lib->Points->AddNewSymbol(QStringLiteral("Point symbol %1").arg(n), -1, index);
        TSymbolItem_ *point = lib->Points->GetSymbol(index);
        lib->Lines->AddNewSymbol(QStringLiteral("Line symbol %1").arg(n), -1, index);
        TSymbolItem_ *line = lib->Lines->GetSymbol(index);
        lib->Areas->AddNewSymbol(QStringLiteral("Area symbol %1").arg(n), -1, index);
        TSymbolItem_ *area = lib->Areas->GetSymbol(index);
        for (int k = 0; k < 2; ++k) {
            auto pc = point->CreateCell();
            static_cast<TPointCell_ &>(*pc).ImageType = POINT_IMAGE_SHAPE;
            AddShape(*static_cast<TPointCell_ &>(*pc).Shape, n + k, Extreme);
            pc->MinScale = k * 10000;
            point->Add(std::move(pc));

            auto lc = line->CreateCell();
            auto &lcell = static_cast<TLineCell_ &>(*lc);
            for (int l = 0; l < 3; ++l) {
                auto layer = CreateLineLayer(l == 1 ? LINE_LAYER_DASH : LINE_LAYER_SOLID, lcell.Layers.get());
                layer->Distance = float(l - 1);
                if (auto *pen = dynamic_cast<TSolidLineElement_ *>(layer->GetPen())) {
                    pen->Width = Extreme ? ExtremeWidth : 0.3f + float(l) * 0.2f;
                    pen->Color = 0xFF000000u | quint32(n * 65537);
                }
                if (auto *dash = dynamic_cast<TCustomDashLineElement_ *>(layer->GetPen()))
                    dash->Dash = Extreme ? ExtremeDash : std::vector<float>{3, 1.5f};
                lcell.Layers->Add(std::move(layer));
            }
            lc->MinScale = k * 10000;
            line->Add(std::move(lc));

            auto ac = area->CreateCell();
            auto &acell = static_cast<TAreaCell_ &>(*ac);
            for (int l = 0; l < 2; ++l) {
                auto layer = CreateAreaLayer(l == 0 ? AREA_LAYER_SOLID : AREA_LAYER_HATCH, acell.Layers.get());
                if (auto *solid = dynamic_cast<TAreaSolidLayer_ *>(layer.get()))
                    solid->Color = 0xFF000000u | quint32(n * 257);
                if (auto *hatch = dynamic_cast<TAreaHatchLayer_ *>(layer.get()))
                    hatch->Hatch->SetHatch(n % 53);
                acell.Layers->Add(std::move(layer));
            }
            ac->MinScale = k * 10000;
            area->Add(std::move(ac));
        }
    }
    return lib;
}

// Answers the open dialog with the generated file; everything else with its default.
class TOpenHandler : public IModalHandler {
public:
    QString FileName;
    int ShowModal(QDialog &) override { return mrCancel; }
    int Message(TMessageCall &) override { return mrOk; }
    bool FileDialog(TFileDialogCall &Call) override
    {
        Call.FileName = FileName;
        Call.Files = {FileName};
        return true;
    }
    bool ColorDialog(TColorDialogCall &) override { return false; }
    void Beep(int) override {}
};

void BM_OpenAndScrollPointList(benchmark::State &State, bool Extreme)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/bench.sli");
    if (GenerateLibrary(Extreme)->SaveToFile(file) != 0) {
        State.SkipWithError("the library could not be written");
        return;
    }
    TOpenHandler handler;
    handler.FileName = file;
    IModalHandler *previous = SetModalHandler(&handler);
    for (auto _ : State) {
        ResetPeakMemory();
        const double before = StatusMiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        auto form = std::make_unique<TMainF>();
        form->resize(870, 640);
        form->show();
        form->acOpenLib->trigger();
        form->tvPoints->viewport()->grab(); // the first painted point list, its visible thumbnails drawn
        const double openMs = double(timer.nsecsElapsed()) / 1e6;
        // The first answer: an event posted now is handled once the work the open queued is done.
        bool answered = false;
        QTimer::singleShot(0, form.get(), [&] { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double answerMs = double(timer.nsecsElapsed()) / 1e6;
        const double peak = StatusMiB("VmHWM:");

        timer.restart();
        TUniTreeView *tree = form->tvPoints;
        for (int i = 0; i < tree->Root()->Count(); ++i)
            tree->Root()->GetChild(i)->SetExpanded(true);
        const int page = qMax(1, tree->PageLines());
        for (int line = 0; line < tree->Count(); line += page) {
            tree->SetFirstLine(line);
            tree->viewport()->grab();
        }
        const double scrollMs = double(timer.nsecsElapsed()) / 1e6;
        State.counters["open_ms"] = openMs;
        State.counters["answer_ms"] = answerMs;
        State.counters["open_peak_MiB"] = peak;
        State.counters["open_growth_MiB"] = peak - before;
        State.counters["scroll_ms"] = scrollMs;
        State.counters["scroll_peak_MiB"] = StatusMiB("VmHWM:");
        State.counters["lines"] = tree->Count();
        form->SetModified(false);
        form->close();
    }
    SetModalHandler(previous);
}

BENCHMARK_CAPTURE(BM_OpenAndScrollPointList, realistic, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAndScrollPointList, extreme_pens, true)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The window's settings go to a registry store of this run, never the user's.
    QTemporaryDir settings;
    qputenv("MIREL_REGISTRY_DIR", (settings.path() + QStringLiteral("/registry")).toLocal8Bit());
    qputenv("MIREL_RUNTIME_DIR", (settings.path() + QStringLiteral("/runtime")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseProgramsStyle();
    InitFormatSettingsFromLocale();
    StartMessageBus();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopMessageBus();
    return 0;
}
