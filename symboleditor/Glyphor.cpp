// Entry of the symbol-library editor.
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glyphor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Glyphor"));
    InitFormatSettingsFromLocale();
    StartMessageBus();

    QMainWindow mainWindow;
    mainWindow.setObjectName(QStringLiteral("GlyphorMainF"));
    mainWindow.setWindowTitle(QStringLiteral("Glyphor"));
    mainWindow.resize(900, 650);
    mainWindow.show();
    const int rc = QApplication::exec();
    StopMessageBus();
    return rc;
}
