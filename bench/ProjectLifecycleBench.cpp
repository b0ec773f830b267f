// Opening and closing the standard project through the application object, 200 cycles per run: the time of one
// cycle and the growth of the process's resident memory over the run.
#include "app/fMain.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uMirelParams.h"
#include "outside/uComFactory.h"
#include "outside/uRecordingKernel.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "project/uMRProject.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int kCycles = 200;

// Resident memory in kilobytes (Linux), 0 when unknown.
qint64 ResidentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void BM_OpenCloseStandardProject(benchmark::State &state)
{
    QTemporaryDir dir;
    TRegistry::SetStoreFolder(dir.filePath(QStringLiteral("registry")));
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    ComPtr<TRecordingKernel> kernel{new TRecordingKernel};
    TComClassOverride override(PROGID_MRKERNEL,
                               [kernel] { return ComPtr<IUnknown>(static_cast<IMirelKernel *>(kernel.get())); });
    TMirel32_::DefaultProjectFileOverride =
        ProgramFolder() + QStringLiteral("/defaultProject/MR2001DefaultProject.xml");
    ComPtr<TMirel32> automation{new TMirel32};
    auto main = std::make_unique<TMainF>();
    auto app = std::make_unique<TMirel32_>(
        main.get(), std::make_unique<TMirelParams_>(QStringLiteral("mirel32 _newProject"), QStringLiteral("mirel32")),
        nullptr, ComPtr<IDispatch>(automation));
    automation->SetApplication(app.get());
    bool done = false;
    app->ApplicationIdle(done);
    qint64 growth = 0;
    double ms = 0;
    for (auto _ : state) {
        const qint64 before = ResidentKB();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCycles; ++i) {
            app->OpenProject(QString(), false);
            app->CompleteOpenProject();
            kernel->ClearCalls();
        }
        app->CloseCurrentProject();
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        growth = ResidentKB() - before;
    }
    state.counters["ms_per_cycle"] = ms / kCycles;
    state.counters["rss_growth_kb"] = double(growth);
    app.reset();
    main.reset();
    TMirel32_::DefaultProjectFileOverride.clear();
    TRegistry::SetStoreFolder(QString());
}

BENCHMARK(BM_OpenCloseStandardProject)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
