// Entry of the GIS workstation.
#include "app/fMain.h"
#include "app/uApplicationObjects.h"
#include "automation/uAutoServer.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/HintShadow.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uMirelParams.h"
#include "foundation/uSingleInstance.h"
#include "outside/uMRDataMgr.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uBackgroundTask.h"
#include "platform/uHelpViewer.h"
#include "platform/uLazyIconStyle.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"
#include "platform/uTerminationSignals.h"

#include <QApplication>
#include <QDialog>
#include <QHashSeed>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <cstdio>

namespace {

QtMessageHandler gDefaultMessageHandler = nullptr;

// What Qt and the lower layers report goes to the application's log, whose settings decide what is kept; a normal
// run writes nothing on the terminal. The event trace ("mirel.events", off unless the logging rules switch it on)
// and fatal errors still go to the terminal.
void ProgramMessageHandler(QtMsgType Type, const QMessageLogContext &Context, const QString &Text)
{
    if (Type == QtFatalMsg || qstrcmp(Context.category, "mirel.events") == 0) {
        if (gDefaultMessageHandler)
            gDefaultMessageHandler(Type, Context, Text);
        return;
    }
    const qint32 level = Type == QtCriticalMsg ? 16 : Type == QtWarningMsg ? 48 : 64;
    const QString source = qstrcmp(Context.category, "default") == 0 || !Context.category
                               ? QStringLiteral("Qt")
                               : QString::fromLatin1(Context.category);
    const auto write = [level, source, Text] {
        static bool writing = false; // a report while the log writes is dropped, not written recursively
        if (writing || !AppObject)
            return;
        writing = true;
        AppObject->WriteLog(level, 0, Text, source, 0, 0);
        writing = false;
    };
    if (qApp && QThread::currentThread() != qApp->thread())
        QMetaObject::invokeMethod(qApp, write, Qt::QueuedConnection);
    else
        write();
}

// The end of a desktop session (SIGTERM), a terminal's interrupt (SIGINT) and hang-up (SIGHUP) end the program
// through its ordinary shut-down, without a question (no one may be there to answer), keeping the edited data and
// the project's unsaved changes; its settings are written and its runtime files removed. A signal that comes
// during the start (a question of the first project's open delivers it) lets the start finish first: the question
// is closed as Escape closes it, and the end follows in the message loop.
bool gMainLoopRunning = false;

void EndOnTerminationSignal()
{
    if (!gMainLoopRunning) {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
        QTimer::singleShot(20, qApp, EndOnTerminationSignal);
        return;
    }
    if (AppObject)
        AppObject->EndOnSignal();
    else
        QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    // Help needs no display and no other program: it is printed and the program ends, whatever else was given.
    for (int i = 1; i < argc; ++i)
        if (IsHelpArgument(QString::fromLocal8Bit(argv[i]))) {
            const QByteArray text = CommandLineHelp().toLocal8Bit();
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            std::fflush(stdout);
            return 0;
        }
    // The XML DOM keeps attributes in a hash: a fixed seed writes every file with the same attribute order.
    QHashSeed::setDeterministicGlobalSeed();
    // 1. Number formatting from the user's locale.
    InitFormatSettingsFromLocale();
    // The automation server's registration switches are served before anything else (also beside a running
    // instance) and end the program without a window.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TServerSwitches serverSwitches = FindServerSwitches(arguments);
    if (serverSwitches.RegServer || serverSwitches.UnregServer)
        return ServeRegistrationSwitches(serverSwitches);
    // 2. The command line (the server's switches are not parameters of the program).
    AppParams = std::make_unique<TMirelParams_>(JoinCommandLine(WithoutServerSwitches(arguments)));
    // 3 - 6. One workstation per user: a second start hands the focus to the running one and ends without a window.
    RegisterSetFocusMessage();
    if (!AppParams->GetBoolParam(QStringLiteral("notSingleInstance"), false) && !IsFirstInstance()) {
        PostSetFocusToRunningInstance();
        CloseSingleInstanceMapping();
        return 0;
    }
    MarkInstanceRunning();

    int rc = 0;
    {
        // 7, 8. The windowing application.
        gDefaultMessageHandler = qInstallMessageHandler(ProgramMessageHandler);
        QApplication app(argc, argv);
        InstallTerminationSignals(&app, EndOnTerminationSignal);
        // The pictures of the buttons every toolbar, map window and panel makes are read when one first shows.
        QApplication::setStyle(new TLazyIconStyle);
        RegisterOutsideDrawServers();
        // The class factories of the automation server, before the main form exists.
        CreateClassFactories();
        // Started by the bus for a client: the program ends when the client's objects are released.
        SetStartedForClient(serverSwitches.StartedForClient());
        InstallShadowedHintWindow();
        QApplication::setApplicationName(QStringLiteral("Mirel"));
        // The window titles carry the program's name themselves: no second one appended by the window system.
        QApplication::setApplicationDisplayName(QString(""));
        // Help topics open as pages of the help folder next to the program.
        SetHelpViewer(std::make_unique<THelpFolderViewer>());
        StartMessageBus();

        // 9. The main form; its creation starts the application.
        CreateApplicationObjectsProc = [] { return CreateApplicationObjects(); };
        FreeApplicationObjectsProc = [] { FreeApplicationObjects(); };
        {
            TMainF mainForm;
            MainF = &mainForm;
            // The application object answers "Mirel2001_SetFocus" in its message hook.
            mainForm.FormCreate();
            if (!mainForm.StartFailed)
                mainForm.show();
            // 10. The message loop.
            gMainLoopRunning = true;
            rc = QApplication::exec();
            gMainLoopRunning = false;
            mainForm.FormDestroy();
            MainF = nullptr;
        }
        // 11.
        StopMessageBus();
        CloseSingleInstanceMapping();
    }
    // Work let go while it waited for a server that does not answer (a cancelled drawing, a scan of a source, a
    // question about a server's table) has had a moment to end with the application (its tasks are waited for
    // then). What still runs reads through GDAL and the program's statics, which would be destroyed under it: the
    // program ends without destroying them (the settings, the log and the project are written by now).
    const bool drawingsEnded = TMirOcxCtr::DrawPool().waitForDone(TBackgroundTask::EXIT_WAIT_MS)
                               && TMirOcxCtr::BandPool().waitForDone(TBackgroundTask::EXIT_WAIT_MS);
    if (!drawingsEnded || TBackgroundTask::Running() > 0 || TSimpleFeatureEntry::BackgroundScansRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
