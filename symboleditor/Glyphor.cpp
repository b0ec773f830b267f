// Entry of the symbol-library editor.
#include "foundation/HintShadow.h"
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
    InstallShadowedHintWindow();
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
