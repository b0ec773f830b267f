// The application's action states and menus: one evaluation of 1,000 action states through the kernel (the
// evaluation runs on every idle pass after a state went stale), and building the standard environment's menus,
// popups and toolbars (part of every project opening).
#include "app/fMain.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uActions.h"
#include "foundation/uMirelParams.h"
#include "foundation/uPopupMenus.h"
#include "foundation/uToolBars.h"
#include "outside/uComFactory.h"
#include "outside/uRecordingKernel.h"
#include "platform/uRegistry.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kActions = 1000;

// An application on a recording kernel, its registry and user folders in a folder of its own.
class TBenchApplication {
public:
    explicit TBenchApplication(const QString &Environment)
    {
        TRegistry::SetStoreFolder(FDir.filePath(QStringLiteral("registry")));
        qputenv("XDG_DATA_HOME", FDir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toLocal8Bit());
        ComPtr<TRecordingKernel> kernel = Kernel;
        FOverride = std::make_unique<TComClassOverride>(
            PROGID_MRKERNEL, [kernel] { return ComPtr<IUnknown>(static_cast<IMirelKernel *>(kernel.get())); });
        TMirel32_::DefaultProjectFileOverride = Environment;
        Main = std::make_unique<TMainF>();
        auto params = std::make_unique<TMirelParams_>(QStringLiteral("mirel32"), QStringLiteral("mirel32"));
        App = std::make_unique<TMirel32_>(Main.get(), std::move(params), nullptr, ComPtr<IDispatch>(Automation));
        Automation->SetApplication(App.get());
        App->Loading = false;
    }
    ~TBenchApplication()
    {
        App.reset();
        Main.reset();
        TMirel32_::DefaultProjectFileOverride.clear();
        TRegistry::SetStoreFolder(QString());
    }

    QTemporaryDir FDir;
    ComPtr<TRecordingKernel> Kernel{new TRecordingKernel};
    std::unique_ptr<TComClassOverride> FOverride;
    ComPtr<TMirel32> Automation{new TMirel32};
    std::unique_ptr<TMainF> Main;
    std::unique_ptr<TMirel32_> App;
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
    TBenchApplication bench(file);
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
    TBenchApplication bench{QString()};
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
