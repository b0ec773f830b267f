// The real mirel32 program next to the test, run as a child process with the test's registry store, runtime and
// user folders on the offscreen platform: started, waited for until its first project is open (its broadcast
// "MRUC_ENDOPENPROJECT" on the message bus), and closed as an outside client closes it ("Mirel_ExternalClose").
#pragma once

#include "platform/uMessageBus.h"
#include "platform/uProgramInfo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

class TProgramRun {
public:
    // The program's own output, both channels.
    QByteArray StdOut, StdErr;
    int ExitCode = -1;
    bool Finished = false;

    explicit TProgramRun(QStringList Arguments = {})
    {
        FArguments = std::move(Arguments);
        FOwnBus = !MessageBusRunning();
        if (FOwnBus)
            StartMessageBus();
        FEndOpen = RegisterWindowMessage(QStringLiteral("MRUC_ENDOPENPROJECT"));
        FHook = AddMessageHook([this](TMessage &Msg) {
            if (Msg.Msg == FEndOpen && Msg.FromOtherProcess)
                ++FOpened;
            return false;
        });
    }

    ~TProgramRun()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
        RemoveMessageHook(FHook);
        if (FOwnBus)
            StopMessageBus();
    }

    QProcess &Process() { return FProcess; }

    // Starts the program without waiting for anything but the process.
    bool Launch()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariable("XPLAT", QStringLiteral("offscreen")));
        FProcess.setProcessEnvironment(env);
        FProcess.setProgram(ProgramFolder() + QStringLiteral("/mirel32"));
        FProcess.setArguments(FArguments);
        FProcess.start();
        return FProcess.waitForStarted(30000);
    }

    // Starts the program and waits until it has opened its first project.
    bool Start(int TimeoutMs = 120000)
    {
        if (!Launch())
            return false;
        return WaitFor([this] { return FOpened > 0; }, TimeoutMs);
    }

    // Asks the running program to close as a client does and waits for its end.
    bool Close(int TimeoutMs = 60000)
    {
        PostBroadcastMessage(RegisterWindowMessage(QStringLiteral("Mirel_ExternalClose")), 0, 0);
        return Wait(TimeoutMs);
    }

    // Waits for the end of the program and collects what it wrote.
    bool Wait(int TimeoutMs = 60000)
    {
        WaitFor([this] { return FProcess.state() == QProcess::NotRunning; }, TimeoutMs);
        Finished = FProcess.state() == QProcess::NotRunning;
        StdOut += FProcess.readAllStandardOutput();
        StdErr += FProcess.readAllStandardError();
        if (Finished)
            ExitCode = FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
        return Finished;
    }

    // Processes this test's events (the bus) until Done or the time is up.
    template<class F> static bool WaitFor(F Done, int TimeoutMs)
    {
        QDeadlineTimer deadline(TimeoutMs);
        while (!Done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return true;
    }

private:
    QProcess FProcess;
    QStringList FArguments;
    bool FOwnBus = false;
    int FHook = -1;
    quint32 FEndOpen = 0;
    int FOpened = 0;
};
