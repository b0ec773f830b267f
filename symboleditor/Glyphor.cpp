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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#ifdef GLYPHOR_QUIT_AT_FIRST_IDLE
#include <QFile>
#include <QTimer>
#include <chrono>
#include <cstdio>
#endif

namespace {

// The heap the start fills, mapped in one call. A page the program first touches costs a fault of its own, and on a
// virtual machine a fault costs tens of microseconds: the start's threads (the window, the texts, the fonts) touch
// some 2.5 MiB of fresh heap, about 600 faults, two thirds of all between main and the first idle pass. Here the
// threads share one heap whose first StartHeapBytes are mapped at once, for a small part of that time.
void PrepareStartHeap()
{
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    constexpr std::size_t StartHeapBytes = std::size_t(3) << 20;
    constexpr int DefaultMmapThreshold = 128 * 1024; // the C library's own
    // One heap for every thread: a thread's heap of its own would start on fresh pages. The editor works on its main
    // thread; the other threads only read the texts and the fonts at the start.
    mallopt(M_ARENA_MAX, 1);
    // The heap keeps that much room above its top when memory is freed, so the mapped pages stay in it.
    mallopt(M_TOP_PAD, int(StartHeapBytes));
    // A block taken from the heap (not mapped apart) grows the heap by the room; its pages are mapped in one call,
    // then it goes back to the room.
    mallopt(M_MMAP_THRESHOLD, int(StartHeapBytes) * 2);
    if (char *block = static_cast<char *>(std::malloc(StartHeapBytes))) {
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
        const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + StartHeapBytes) & ~(page - 1);
        // Refused by a kernel without it: the pages then come one fault at a time, as without this.
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
        std::free(block);
    }
    mallopt(M_MMAP_THRESHOLD, DefaultMmapThreshold);
#endif
}

const char GlyphorHelp[] =
    "Usage: glyphor [window system options]\n"
    "\n"
    "The symbol-library editor. It takes no arguments of its own: a library is opened from its Library menu.\n"
    "The window system's options are passed on (for example -platform <name>, -display <name>).\n"
    "  --help, -h, /?           prints this text and ends\n";

bool IsGlyphorHelpArgument(const char *Argument)
{
    const QByteArray a(Argument);
    return a == "--help" || a == "-h" || a == "/?" || a == "-?";
}

} // namespace

int main(int argc, char **argv)
{
    // Help needs no display: it is printed and the program ends, whatever else was given.
    for (int i = 1; i < argc; ++i)
        if (IsGlyphorHelpArgument(argv[i])) {
            std::fputs(GlyphorHelp, stdout);
            std::fflush(stdout);
            return 0;
        }
    // The XML DOM keeps attributes in a hash: a fixed seed writes every file with the same attribute order.
    QHashSeed::setDeterministicGlobalSeed();
    // Before the threads below allocate.
    PrepareStartHeap();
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
    // The pictures of the buttons every toolbar and panel makes are read when one first shows.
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
