// The start of mirel32 with the standard project up to the end of the first idle pass (ms), and one ordinary idle
// pass while the command states are current (µs).
#include "app/fMain.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uMirelParams.h"
#include "outside/uComFactory.h"
#include "outside/uRecordingKernel.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct TBenchEnvironment {
    QTemporaryDir Dir;
    ComPtr<TRecordingKernel> Kernel{new TRecordingKernel};
    std::unique_ptr<TComClassOverride> Override;

    TBenchEnvironment()
    {
        TRegistry::SetStoreFolder(Dir.filePath(QStringLiteral("registry")));
        qputenv("XDG_DATA_HOME", Dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("config")).toLocal8Bit());
        ComPtr<TRecordingKernel> kernel = Kernel;
        Override = std::make_unique<TComClassOverride>(
            PROGID_MRKERNEL, [kernel] { return ComPtr<IUnknown>(static_cast<IMirelKernel *>(kernel.get())); });
        TMirel32_::DefaultProjectFileOverride =
            ProgramFolder() + QStringLiteral("/defaultProject/MR2001DefaultProject.xml");
    }
    ~TBenchEnvironment()
    {
        TMirel32_::DefaultProjectFileOverride.clear();
        TRegistry::SetStoreFolder(QString());
    }
};

struct TRunningApp {
    ComPtr<TMirel32> Automation{new TMirel32};
    std::unique_ptr<TMainF> Main = std::make_unique<TMainF>();
    std::unique_ptr<TMirel32_> App;

    TRunningApp()
    {
        App = std::make_unique<TMirel32_>(
            Main.get(),
            std::make_unique<TMirelParams_>(QStringLiteral("mirel32 _newProject"), QStringLiteral("mirel32")), nullptr,
            ComPtr<IDispatch>(Automation));
        Automation->SetApplication(App.get());
    }
    ~TRunningApp()
    {
        App.reset();
        Main.reset();
    }
};

void BM_StartToEndOfFirstIdlePass(benchmark::State &state)
{
    TBenchEnvironment environment;
    for (auto _ : state) {
        TRunningApp running;
        bool done = false;
        running.App->ApplicationIdle(done);
        benchmark::DoNotOptimize(done);
        environment.Kernel->ClearCalls();
        state.PauseTiming();
        running.App.reset();
        state.ResumeTiming();
    }
}

void BM_OrdinaryIdlePass(benchmark::State &state)
{
    TBenchEnvironment environment;
    TRunningApp running;
    bool done = false;
    running.App->ApplicationIdle(done);
    running.App->ApplicationIdle(done); // the command states are current from here on
    for (auto _ : state) {
        running.App->ApplicationIdle(done);
        benchmark::DoNotOptimize(done);
        if (environment.Kernel->Calls.size() > 100000)
            environment.Kernel->ClearCalls();
    }
}

BENCHMARK(BM_StartToEndOfFirstIdlePass)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OrdinaryIdlePass)->Unit(benchmark::kMicrosecond);

} // namespace
