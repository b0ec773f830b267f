// The application's action states and menus: one evaluation of 1,000 action states through the kernel (the
// evaluation runs on every idle pass after a state went stale), and building the standard environment's menus,
// popups and toolbars (part of every project opening).
#include "BenchApplication.h"
#include "app/uMirel32.h"
#include "foundation/uActions.h"
#include "foundation/uPopupMenus.h"
#include "foundation/uToolBars.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kActions = 1000;

// An application started without a project of its own on the recording kernel.
class TMenusBench : public TBenchApplication {
public:
    explicit TMenusBench(const QString &Environment) : TBenchApplication(Environment)
    {
        Start(QStringLiteral("mirel32"));
        App->Loading = false;
    }
};

void BM_UpdateActions(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("env.xml"));
    QByteArray xml = "<Project><Actions>";
    for (int i = 0; i < kActions; ++i)
        xml += QStringLiteral("<Action Name=\"a%1\" Command=\"c%1\"%2>A %1</Action>")
                   .arg(i)
                   .arg(i % 4 == 0 ? QStringLiteral(" CheckBox=\"1\"") : QString())
                   .toUtf8();
    xml += "</Actions></Project>";
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(xml);
    out.close();
    TMenusBench bench(file);
    const ComPtr<IMRCommandManager> manager = bench.Kernel->commandManager();
    for (int i = 0; i < kActions; ++i) {
        TKernelCommand command;
        command.Name = QStringLiteral("c%1").arg(i);
        command.ID = i % 5 - 1;
        command.Execute = [](qint32, QString &) { return 0; };
        command.Checked = [i] { return i % 8 == 0; };
        command.Enabled = [i] { return i % 3 != 0; };
        manager->registerCommand(command);
    }
    for (auto _ : state) {
        bench.App->ActionsUpdated = false;
        bench.App->UpdateActions();
        bench.Kernel->ClearCalls();
    }
    state.SetItemsProcessed(state.iterations() * kActions);
}

void BM_BuildStandardEnvironment(benchmark::State &state)
{
    TMenusBench bench{QString()};
    TMirel32_ *app = bench.App.get();
    for (auto _ : state) {
        state.PauseTiming();
        bench.Main->MainMenuBar->clear();
        app->PopupMenuList->Clear();
        for (int i = app->ToolBars->Count() - 1; i >= 0; --i)
            app->ToolBars->Delete(i);
        app->ActionList.reset();
        state.ResumeTiming();
        app->LoadStandardEnvironment();
    }
}

BENCHMARK(BM_UpdateActions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildStandardEnvironment)->Unit(benchmark::kMillisecond);

} // namespace
