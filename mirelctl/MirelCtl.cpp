// Entry of mirelctl, the command-line client of mirel32's automation objects on the session bus.
#include "mirelctl/uMirelCtl.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    TMirelCtl ctl(QDBusConnection::sessionBus());
    const int code = ctl.Run(arguments, out, err, &in);
    out.flush();
    err.flush();
    return code;
}
