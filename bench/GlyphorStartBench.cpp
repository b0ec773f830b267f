// glyphor's start, from starting the program to its first idle pass with the main window shown, beside a bare main
// window of Qt Widgets started the same way (ms), and the peak resident size of each (MiB). The bare window shows no
// text and so never reads the system's fonts before its first idle pass; a second reference, the same window with
// one menu title, does (x_text_window), as glyphor and any window with text must. All run offscreen with
// registry, runtime and configuration folders of their own. The time is taken to the wall clock the program prints
// at its first idle pass; the time until it has quit (glyphor saves its settings when it closes) is a counter.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

struct TStart {
    double Ms = 0;     // to the first idle pass
    double ExitMs = 0; // to the end of the program
    double PeakMiB = 0;
    bool Ok = false;
};

TStart Run(const QString &program)
{
    static QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("MIREL_REGISTRY_DIR"), dir.filePath(QStringLiteral("registry")));
    environment.insert(QStringLiteral("MIREL_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    const qint64 started = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    timer.start();
    process.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program, {});
    TStart result;
    result.Ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                process.exitCode() == 0;
    result.ExitMs = double(timer.nsecsElapsed()) / 1e6;
    // "<peak KiB> <wall clock at the first idle pass, ns>"
    const QList<QByteArray> printed = process.readAllStandardOutput().trimmed().split(' ');
    result.PeakMiB = printed.value(0).toDouble() / 1024.0;
    bool clock = false;
    const qint64 idle = printed.value(1).toLongLong(&clock);
    result.Ok = result.Ok && clock && idle > started;
    result.Ms = double(idle - started) / 1e6;
    return result;
}

double &BareMs()
{
    static double ms = 0;
    return ms;
}

double &TextWindowMs()
{
    static double ms = 0;
    return ms;
}

enum class TProgram { Bare, TextWindow, Glyphor };

void Measure(benchmark::State &state, const QString &program, TProgram kind)
{
    TStart last;
    double total = 0, totalExit = 0;
    for (auto _ : state) {
        last = Run(program);
        if (!last.Ok) {
            state.SkipWithError("the program did not start and quit");
            return;
        }
        state.SetIterationTime(last.Ms / 1000.0);
        total += last.Ms;
        totalExit += last.ExitMs;
    }
    const double mean = total / double(state.iterations());
    if (kind == TProgram::Bare)
        BareMs() = mean;
    else if (kind == TProgram::TextWindow)
        TextWindowMs() = mean;
    if (kind != TProgram::Bare && BareMs() > 0)
        state.counters["x_bare_window"] = mean / BareMs();
    if (kind == TProgram::Glyphor && TextWindowMs() > 0)
        state.counters["x_text_window"] = mean / TextWindowMs();
    state.counters["peak_MiB"] = last.PeakMiB;
    state.counters["to_exit_ms"] = totalExit / double(state.iterations());
}

void BM_BareQtWindowToFirstIdle(benchmark::State &state)
{
    Measure(state, QStringLiteral("bench_bare_window"), TProgram::Bare);
}
void BM_BareQtWindowWithTextToFirstIdle(benchmark::State &state)
{
    Measure(state, QStringLiteral("bench_bare_text_window"), TProgram::TextWindow);
}
void BM_GlyphorToFirstIdle(benchmark::State &state)
{
    Measure(state, QStringLiteral("bench_glyphor_first_idle"), TProgram::Glyphor);
}
BENCHMARK(BM_BareQtWindowToFirstIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareQtWindowWithTextToFirstIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GlyphorToFirstIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
