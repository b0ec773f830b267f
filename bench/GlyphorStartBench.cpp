// glyphor's start, from starting the program to its first idle pass with the main window shown, beside a bare main
// window of Qt Widgets started the same way (ms), and the peak resident size of each (MiB). The bare window shows no
// text and so never reads the system's fonts before its first idle pass; a second reference, the same window with
// one menu title, does (x_text_window), as glyphor and any window with text must. All run with registry, runtime
// and configuration folders of their own, twice: on Qt's offscreen platform, and on a display where a user sees
// them (an X server of the benchmark's own, Xvfb, with a session bus beside it as a desktop has; the "/display"
// cases, skipped where Xvfb or dbus-daemon is missing). The time is taken to the wall clock the program prints at its
// first idle pass; the time until it has quit (glyphor saves its settings when it closes) is a counter.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>

namespace {

struct TStart {
    double Ms = 0;     // to the first idle pass
    double ExitMs = 0; // to the end of the program
    double PeakMiB = 0;
    bool Ok = false;
};

enum class TScreen { Offscreen, Display };

// An X server and a session bus of the benchmark's own, started when a display case first runs and stopped when the
// benchmark ends.
class TDisplayServer {
public:
    static TDisplayServer &Get()
    {
        static TDisplayServer server;
        return server;
    }
    ~TDisplayServer()
    {
        for (QProcess *process : {&FBus, &FServer})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished(5000);
            }
    }
    // Empty when both run; else what is missing.
    const QString &Error() const { return FError; }
    const QString &Display() const { return FDisplay; }
    const QString &BusAddress() const { return FBusAddress; }

private:
    TDisplayServer()
    {
        // Each prints what a client needs on its standard output: the display's number, the bus's address.
        FDisplay = Start(FServer, QStringLiteral("Xvfb"),
                         {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
        if (!FDisplay.isEmpty())
            FDisplay.prepend(QLatin1Char(':'));
        if (FError.isEmpty())
            FBusAddress = Start(FBus, QStringLiteral("dbus-daemon"),
                                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                 QStringLiteral("--print-address=1")});
    }
    QString Start(QProcess &process, const QString &name, const QStringList &arguments)
    {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) {
            FError = name + QStringLiteral(" is not installed");
            return {};
        }
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        QByteArray printed;
        QElapsedTimer waited;
        waited.start();
        while (!printed.contains('\n') && waited.elapsed() < 10000 && process.waitForReadyRead(10000))
            printed += process.readAllStandardOutput();
        const QString line = QString::fromLocal8Bit(printed).trimmed();
        if (line.isEmpty())
            FError = name + QStringLiteral(" did not start");
        return line;
    }

    QProcess FServer, FBus;
    QString FDisplay, FBusAddress, FError;
};

TStart Run(const QString &program, TScreen screen)
{
    static QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (screen == TScreen::Display) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), TDisplayServer::Get().Display());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), TDisplayServer::Get().BusAddress());
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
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

// The references' mean times of the last run on each screen.
double &BareMs(TScreen screen)
{
    static double ms[2] = {0, 0};
    return ms[int(screen)];
}

double &TextWindowMs(TScreen screen)
{
    static double ms[2] = {0, 0};
    return ms[int(screen)];
}

enum class TProgram { Bare, TextWindow, Glyphor };

void Measure(benchmark::State &state, const QString &program, TProgram kind, TScreen screen)
{
    if (screen == TScreen::Display && !TDisplayServer::Get().Error().isEmpty()) {
        static const std::string error = TDisplayServer::Get().Error().toStdString();
        state.SkipWithError(error.c_str());
        return;
    }
    TStart last;
    double total = 0, totalExit = 0;
    for (auto _ : state) {
        last = Run(program, screen);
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
        BareMs(screen) = mean;
    else if (kind == TProgram::TextWindow)
        TextWindowMs(screen) = mean;
    if (kind != TProgram::Bare && BareMs(screen) > 0)
        state.counters["x_bare_window"] = mean / BareMs(screen);
    if (kind == TProgram::Glyphor && TextWindowMs(screen) > 0)
        state.counters["x_text_window"] = mean / TextWindowMs(screen);
    state.counters["peak_MiB"] = last.PeakMiB;
    state.counters["to_exit_ms"] = totalExit / double(state.iterations());
}

void BM_BareQtWindowToFirstIdle(benchmark::State &state, TScreen screen)
{
    Measure(state, QStringLiteral("glyphorstart_bare_window"), TProgram::Bare, screen);
}
void BM_BareQtWindowWithTextToFirstIdle(benchmark::State &state, TScreen screen)
{
    Measure(state, QStringLiteral("glyphorstart_bare_text_window"), TProgram::TextWindow, screen);
}
void BM_GlyphorToFirstIdle(benchmark::State &state, TScreen screen)
{
    Measure(state, QStringLiteral("glyphorstart_glyphor"), TProgram::Glyphor, screen);
}
BENCHMARK_CAPTURE(BM_BareQtWindowToFirstIdle, offscreen, TScreen::Offscreen)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_BareQtWindowWithTextToFirstIdle, offscreen, TScreen::Offscreen)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_GlyphorToFirstIdle, offscreen, TScreen::Offscreen)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_BareQtWindowToFirstIdle, display, TScreen::Display)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_BareQtWindowWithTextToFirstIdle, display, TScreen::Display)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_GlyphorToFirstIdle, display, TScreen::Display)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
