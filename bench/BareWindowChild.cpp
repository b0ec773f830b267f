// The reference of glyphor's start benchmark: a bare main window of Qt Widgets, shown, that quits at its first idle
// pass and prints its peak resident size in KiB.
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTimer>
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
                    std::printf("%s\n", line.mid(6).trimmed().split(' ').value(0).constData());
        QCoreApplication::quit();
    });
    return QApplication::exec();
}
