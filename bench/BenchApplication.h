// An application object for the benchmarks, on a recording kernel, with its registry and user folders in a folder
// of its own. The surroundings (folders, kernel, the file standing for the standard project) last as long as the
// object; the application itself can be made again and dropped (Start, Stop).
#pragma once

#include "app/fMain.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uMirelParams.h"
#include "outside/uComFactory.h"
#include "support/RecordingKernel.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

// A memory figure of this process from /proc/self/status in kilobytes ("VmRSS:" resident, "VmHWM:" its peak so
// far); 0 where the system does not tell it.
inline qint64 ProcStatusKB(const char *Field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(Field))
            return line.mid(qsizetype(qstrlen(Field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

class TBenchApplication {
public:
    // The program's own standard project.
    static QString StandardProject()
    {
        return ProgramFolder() + QStringLiteral("/defaultProject/MR2001DefaultProject.xml");
    }

    // DefaultProject: the file the application takes as its standard project (empty: none is set for it).
    explicit TBenchApplication(const QString &DefaultProject = StandardProject())
    {
        TRegistry::SetStoreFolder(Dir.filePath(QStringLiteral("registry")));
        qputenv("XDG_DATA_HOME", Dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("config")).toLocal8Bit());
        ComPtr<TRecordingKernel> kernel = Kernel;
        Override = std::make_unique<TComClassOverride>(
            PROGID_MRKERNEL, [kernel] { return ComPtr<IUnknown>(static_cast<IMirelKernel *>(kernel.get())); });
        TMirel32_::DefaultProjectFileOverride = DefaultProject;
    }
    ~TBenchApplication()
    {
        Stop();
        TMirel32_::DefaultProjectFileOverride.clear();
        TRegistry::SetStoreFolder(QString());
    }
    TBenchApplication(const TBenchApplication &) = delete;
    TBenchApplication &operator=(const TBenchApplication &) = delete;

    // Makes the application object (its main form and automation object with it) with that command line; a
    // previous one is dropped first.
    TMirel32_ &Start(const QString &CommandLine = QStringLiteral("mirel32 _newProject"))
    {
        Stop();
        Automation = ComPtr<TMirel32>(new TMirel32);
        Main = std::make_unique<TMainF>();
        App = std::make_unique<TMirel32_>(Main.get(),
                                          std::make_unique<TMirelParams_>(CommandLine, QStringLiteral("mirel32")),
                                          nullptr, ComPtr<IDispatch>(Automation));
        Automation->SetApplication(App.get());
        return *App;
    }
    // Runs idle passes until the application says it is done, at most Passes of them.
    void Idle(int Passes = 1)
    {
        bool done = false;
        for (int i = 0; i < Passes && !done; ++i)
            App->ApplicationIdle(done);
    }
    void Stop()
    {
        App.reset();
        Main.reset();
    }

    QTemporaryDir Dir;
    ComPtr<TRecordingKernel> Kernel{new TRecordingKernel};
    std::unique_ptr<TComClassOverride> Override;
    ComPtr<TMirel32> Automation;
    std::unique_ptr<TMainF> Main;
    std::unique_ptr<TMirel32_> App;
};
