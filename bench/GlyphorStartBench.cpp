// glyphor's start, from starting the program to its first idle pass with the main window shown, beside a bare main
// window of Qt Widgets started the same way (ms), and the peak resident size of each (MiB). The bare window shows no
// text and so never reads the system's fonts before its first idle pass; a second reference, the same window with
// one menu title, does (x_text_window), as glyphor and any window with text must. All run with registry, runtime
// and configuration folders of their own, twice: on Qt's offscreen platform, and on a display where a user sees
// them (an X server of the benchmark's own, Xvfb, with a session bus beside it as a desktop has; the "/display"
// cases, skipped where Xvfb or dbus-daemon is missing). The time is taken to the wall clock the program prints at its
// first idle pass; the time until it has quit (glyphor saves its settings when it closes) is a counter.
// On a shared machine one program's runs in a row meet another load than the next program's: the paired case starts
// the three in turn, each round in another order, and gives the medians and the median of each round's ratio to the
// bare window, beside the goal (glyphor at most 1.3 times the bare window) and the load average.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TStart {
    QString Error;     // why the run failed, for the report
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
    if (!result.Ok)
        result.Error = program + QStringLiteral(": exit status %1, exit code %2, printed \"%3\"")
                                     .arg(int(process.exitStatus()))
                                     .arg(process.exitCode())
                                     .arg(QString::fromLocal8Bit(printed.join(' ')));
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
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

void BM_GlyphorPairedToFirstIdle(benchmark::State &state, TScreen screen)
{
    if (screen == TScreen::Display && !TDisplayServer::Get().Error().isEmpty()) {
        static const std::string error = TDisplayServer::Get().Error().toStdString();
        state.SkipWithError(error.c_str());
        return;
    }
    const QString programs[3] = {QStringLiteral("glyphorstart_bare_window"),
                                 QStringLiteral("glyphorstart_bare_text_window"),
                                 QStringLiteral("glyphorstart_glyphor")};
    std::vector<double> ms[3], peak[3], textRatio, glyphorRatio, glyphorTextRatio;
    double load[1] = {0};
    getloadavg(load, 1);
    int round = 0;
    for (auto _ : state) {
        TStart start[3];
        // Each round in another of the six orders.
        int order[3] = {0, 1, 2};
        for (int i = 0; i < round % 6; ++i)
            std::next_permutation(order, order + 3);
        ++round;
        for (const int program : order) {
            start[program] = Run(programs[program], screen);
            if (!start[program].Ok) {
                static std::string error;
                error = start[program].Error.toStdString();
                state.SkipWithError(error.c_str());
                return;
            }
        }
        state.SetIterationTime(start[2].Ms / 1000.0);
        for (int program = 0; program < 3; ++program) {
            ms[program].push_back(start[program].Ms);
            peak[program].push_back(start[program].PeakMiB);
        }
        textRatio.push_back(start[1].Ms / start[0].Ms);
        glyphorRatio.push_back(start[2].Ms / start[0].Ms);
        glyphorTextRatio.push_back(start[2].Ms / start[1].Ms);
    }
    state.counters["bare_ms"] = Median(ms[0]);
    state.counters["text_ms"] = Median(ms[1]);
    state.counters["glyphor_ms"] = Median(ms[2]);
    state.counters["text_x_bare"] = Median(textRatio);
    state.counters["glyphor_x_bare"] = Median(glyphorRatio);
    state.counters["glyphor_x_text"] = Median(glyphorTextRatio);
    state.counters["goal_x_bare"] = 1.3;
    state.counters["bare_peak_MiB"] = Median(peak[0]);
    state.counters["glyphor_peak_MiB"] = Median(peak[2]);
    double loadAfter[1] = {0};
    getloadavg(loadAfter, 1);
    state.counters["load_avg"] = (load[0] + loadAfter[0]) / 2;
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
BENCHMARK_CAPTURE(BM_GlyphorPairedToFirstIdle, offscreen, TScreen::Offscreen)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);
BENCHMARK_CAPTURE(BM_GlyphorPairedToFirstIdle, display, TScreen::Display)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

} // namespace
