// The reference of glyphor's start benchmark: a bare main window of Qt Widgets, shown, that quits at its first idle
// pass and prints its peak resident size in KiB and the wall clock at that pass (ns since the epoch).
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setGeometry(192, 114, 870, 640);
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
