/*
 * Runs a test executable a second time as a child and reports how that run ended. The parent's
 * side puts the routine's name in an environment variable, starts the program's own file and later
 * collects exit state and output into a TChildResult. The child's side reads the variable, looks
 * the name up in a map filled by static initialisers before main, and turns the routine's result
 * into the exit code. Both sides share the variable's name and, being the same executable, the
 * same set of routines.
 */
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>

namespace {
const char *const kChildVariable = "MIREL_TEST_CHILD";

// The map is built on the first call, so registrations made by static initialisers in other source
// files find it ready whatever order those files are initialised in.
std::map<QString, TChildRoutine> &Routines()
{
    static std::map<QString, TChildRoutine> routines;
    return routines;
}
} // namespace

bool RegisterChildRoutine(const char *name, TChildRoutine routine)
{
    const QString key = QString::fromUtf8(name);
    if (!Routines().emplace(key, routine).second) {
        std::fprintf(stderr, "Two child routines are named '%s'\n", name);
        std::abort();
    }
    // The constant result gives the registration macro a value to initialise its static variable
    // with, which is what makes the call run before main.
    return true;
}

bool IsChildProcess()
{
    return !qEnvironmentVariableIsEmpty(kChildVariable);
}

int RunRequestedChildRoutine(const QStringList &args)
{
    // Read before the variable is cleared, since the lookup and the messages below still need the
    // name.
    const QString name = qEnvironmentVariable(kChildVariable);
    // Children this routine starts in turn name their own routine.
    qunsetenv(kChildVariable);
    const auto it = Routines().find(name);
    if (it == Routines().end()) {
        std::fprintf(stderr, "No child routine is named '%s'\n", qPrintable(name));
        return 127;
    }
    try {
        return it->second(args);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Child routine '%s' failed: %s\n", qPrintable(name), e.what());
    } catch (...) {
        std::fprintf(stderr, "Child routine '%s' failed with an unknown exception\n", qPrintable(name));
    }
    // Reached only after one of the handlers above has caught an exception.
    return 125;
}

QString TChildResult::Describe() const
{
    QString how;
    if (!Started)
        how = QStringLiteral("did not start");
    else if (!Finished)
        how = QStringLiteral("timed out and was killed");
    else if (Crashed)
        how = QStringLiteral("crashed");
    else
        how = QStringLiteral("exited with %1").arg(ExitCode);
    return QStringLiteral("child %1; output:\n%2").arg(how, QString::fromLocal8Bit(Output));
}

std::unique_ptr<QProcess> StartChildProcess(const QString &routine, const QStringList &args,
                                            const QMap<QString, QString> &env)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), routine);
    // Inserted after the routine's name, so an entry in env with the same key as an existing
    // variable wins.
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.insert(it.key(), it.value());
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments(args);
    process->start();
    // A failed start is not reported here; FinishChildProcess recognises it from the process's
    // state and error.
    process->waitForStarted(30000);
    return process;
}

TChildResult FinishChildProcess(QProcess &process, int timeoutMs)
{
    TChildResult result;
    // A quick child may already have ended and be NotRunning, so only that state together with
    // FailedToStart means it never ran.
    result.Started = process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart;
    if (!result.Started) {
        result.Output = process.errorString().toLocal8Bit();
        return result;
    }
    // waitForFinished returns false for a process that has already ended; the state check keeps
    // that from counting as a timeout.
    result.Finished = process.waitForFinished(timeoutMs) || process.state() == QProcess::NotRunning;
    if (!result.Finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    // Read after the kill as well, so a child that timed out still shows what it had printed.
    result.Output = process.readAll();
    if (result.Finished) {
        result.Crashed = process.exitStatus() != QProcess::NormalExit;
        result.ExitCode = result.Crashed ? -1 : process.exitCode();
    }
    return result;
}

TChildResult RunChildProcess(const QString &routine, const QStringList &args, const QMap<QString, QString> &env,
                             int timeoutMs)
{
    const std::unique_ptr<QProcess> process = StartChildProcess(routine, args, env);
    return FinishChildProcess(*process, timeoutMs);
}
