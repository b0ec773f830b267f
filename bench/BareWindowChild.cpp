// The reference of glyphor's start benchmark: a bare main window of Qt Widgets, shown, that quits at its first idle
// pass and prints its peak resident size in KiB and the wall clock at that pass (ns since the epoch).
// Built with BARE_WINDOW_WITH_TEXT (glyphorstart_bare_text_window), its menu bar shows one menu title: the smallest window
// that pays the font library's and font database's start before its first idle pass, as every window with text does.
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#ifdef BARE_WINDOW_WITH_TEXT
#include <QMenuBar>
#endif
#include <QTimer>
#include <chrono>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setGeometry(192, 114, 870, 640);
#ifdef BARE_WINDOW_WITH_TEXT
    window.menuBar()->addMenu(QStringLiteral("File"));
#endif
    window.show();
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
    return QApplication::exec();
}
