// Entry of the symbol-library editor.
#include "foundation/HintShadow.h"
#include "platform/uFontPreload.h"
#include "platform/uLazyIconStyle.h"
#include "platform/uModalRunner.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"
#include "symboleditor/mainwindow/fMain.h"
#include "symboleditor/mainwindow/uOptions.h"

#include <QApplication>
#include <QHashSeed>
#include <QThread>
#include <future>
#include <memory>

#ifdef GLYPHOR_QUIT_AT_FIRST_IDLE
#include <QFile>
#include <QTimer>
#include <chrono>
#include <cstdio>
#endif

int main(int argc, char **argv)
{
    // The XML DOM keeps attributes in a hash: a fixed seed writes every file with the same attribute order.
    QHashSeed::setDeterministicGlobalSeed();
    // Qt takes the first thread that makes an object for its main thread: this one, before the threads below
    // make any (else the application object would find itself on another thread, and pictures would be refused).
    QThread::currentThread();
    // The system's fonts are read on their own thread while the application object and the window are made (the
    // font library's configuration first, which needs no application object); the window's first text
    // measurement waits for them.
    TFontLibraryPreload fontLibrary;
    // The texts and options are read on a thread of their own while the application object is made; the window
    // takes them when it is built (a failure comes out there).
    std::future<TMainTexts> texts = std::async(std::launch::async | std::launch::deferred, ReadMainTexts,
                                               ProgramFolder());
    QApplication app(argc, argv);
    TFontDatabasePreload fonts(&fontLibrary);
    // The toolbars' extension buttons get their pictures when one first shows.
    QApplication::setStyle(new TLazyIconStyle);
    InstallShadowedHintWindow();
    QApplication::setApplicationName(QStringLiteral("Glyphor"));
    // The window titles carry the program's name themselves: no second one appended by the window system.
    QApplication::setApplicationDisplayName(QString(""));
    InitFormatSettingsFromLocale();
    // No endpoint on the message bus: the editor answers no message of another process, and its one broadcast
    // (the save notice to the main program) is sent straight to the other processes' endpoints.

    std::unique_ptr<TMainF> mainForm;
    try {
        mainForm = std::make_unique<TMainF>(texts.get());
    } catch (const Exception &e) {
        // Without its language manager the editor has no texts to show: it does not start.
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return 1;
    }
    mainForm->show();
#ifdef GLYPHOR_QUIT_AT_FIRST_IDLE
    // The start benchmark's build: quits at the first idle pass and prints its peak resident size in KiB and the
    // wall clock at that pass (ns since the epoch).
    QTimer::singleShot(0, &app, [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    std::printf("%s %lld\n", line.mid(6).trimmed().split(' ').value(0).constData(),
                                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                           std::chrono::system_clock::now().time_since_epoch())
                                                           .count()));
        QCoreApplication::quit();
    });
#endif
    const int rc = QApplication::exec();
    mainForm.reset();
    return rc;
}
