// Child processes for tests that need a second process of their own (two writers of the registry store, peers
// on the message bus). A test executable starts itself again with the environment variable MIREL_TEST_CHILD set
// to the name of a child routine; its main then runs that routine instead of the tests and exits with the
// routine's result. The child inherits the parent's environment, so it uses the same registry store and runtime
// folder.
//
//     MIREL_CHILD_ROUTINE(write_value)      // int (const QStringList &args)
//     {
//         TRegistry reg;
//         ...
//         return 0;
//     }
//
//     TEST(X, Y)
//     {
//         const TChildResult r = RunChildProcess("write_value", {"a", "b"});
//         ASSERT_TRUE(r.Succeeded()) << r.Describe();
//     }
#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

using TChildRoutine = int (*)(const QStringList &args);

// Makes a routine known under a name (use MIREL_CHILD_ROUTINE). Two routines of the same name abort the program.
bool RegisterChildRoutine(const char *name, TChildRoutine routine);

// Defines and registers a child routine: the body gets `const QStringList &args` and returns the exit code.
#define MIREL_CHILD_ROUTINE(name)                                                                                  \
    static int MirelChildRoutine_##name(const QStringList &args);                                                  \
    [[maybe_unused]] static const bool MirelChildRoutineRegistered_##name =                                        \
        RegisterChildRoutine(#name, &MirelChildRoutine_##name);                                                    \
    static int MirelChildRoutine_##name(const QStringList &args)

// For main: true when this process was started to run a child routine.
bool IsChildProcess();
// For main: runs the routine this process was started for with the command-line arguments after the program
// name. An unknown routine gives 127, an exception escaping the routine 125 (both reported on stderr).
int RunRequestedChildRoutine(const QStringList &args);

struct TChildResult {
    bool Started = false;
    bool Finished = false; // false: it timed out and was killed
    bool Crashed = false;
    int ExitCode = -1;
    QByteArray Output; // stdout and stderr together

    bool Succeeded() const { return Started && Finished && ExitCode == 0; }
    // A line for assertion messages: how it ended and what it printed.
    QString Describe() const;
};

// Starts this executable as a child running `routine` with `args`. `env` adds or replaces environment variables.
// The child's stdout and stderr are collected together.
std::unique_ptr<QProcess> StartChildProcess(const QString &routine, const QStringList &args = {},
                                            const QMap<QString, QString> &env = {});
// Waits for a started child (killing it after timeoutMs) and collects its result.
TChildResult FinishChildProcess(QProcess &process, int timeoutMs = 120000);
// Start and finish in one.
TChildResult RunChildProcess(const QString &routine, const QStringList &args = {},
                             const QMap<QString, QString> &env = {}, int timeoutMs = 120000);
