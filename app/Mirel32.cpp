// Entry of the GIS workstation.
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"

#include <QApplication>
#include <QHashSeed>
#include <QMainWindow>

int main(int argc, char **argv)
{
    // The XML DOM keeps attributes in a hash: a fixed seed writes every file with the same attribute order.
    QHashSeed::setDeterministicGlobalSeed();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mirel"));
    InitFormatSettingsFromLocale();
    StartMessageBus();

    QMainWindow mainWindow;
    mainWindow.setObjectName(QStringLiteral("MainF"));
    mainWindow.setWindowTitle(QStringLiteral("Mirel"));
    mainWindow.resize(1024, 768);
    mainWindow.show();
    const int rc = QApplication::exec();
    StopMessageBus();
    return rc;
}
