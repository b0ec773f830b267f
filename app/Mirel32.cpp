// Entry of the GIS workstation.
#include "foundation/HintShadow.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uMirelParams.h"
#include "foundation/uSingleInstance.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uHelpViewer.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"

#include <QApplication>
#include <QHashSeed>
#include <QMainWindow>
#include <QPointer>

int main(int argc, char **argv)
{
    // The XML DOM keeps attributes in a hash: a fixed seed writes every file with the same attribute order.
    QHashSeed::setDeterministicGlobalSeed();
    InitFormatSettingsFromLocale();

    // One workstation per user: a second start hands the focus to the running one and ends without a window.
    const TMirelParams_ params(ProcessCommandLine(argc, argv));
    RegisterSetFocusMessage();
    if (!params.GetBoolParam(QStringLiteral("notSingleInstance"), false) && !IsFirstInstance()) {
        PostSetFocusToRunningInstance();
        CloseSingleInstanceMapping();
        return 0;
    }
    MarkInstanceRunning();

    QApplication app(argc, argv);
    RegisterOutsideDrawServers();
    InstallShadowedHintWindow();
    QApplication::setApplicationName(QStringLiteral("Mirel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mirel"));
    // Help topics open as pages of the help folder next to the program.
    SetHelpViewer(std::make_unique<THelpFolderViewer>());

    QMainWindow mainWindow;
    QPointer<QWidget> mainForm = &mainWindow;
    const int focusHook = AddMessageHook([mainForm](TMessage &msg) {
        if (!HandleSetFocusMessage(msg, mainForm))
            return false;
        qInfo("%s: brought to the front", qPrintable(SetFocusMessageName));
        return true;
    });
    StartMessageBus();

    mainWindow.setObjectName(QStringLiteral("MainF"));
    mainWindow.setWindowTitle(QStringLiteral("Mirel"));
    mainWindow.resize(1024, 768);
    mainWindow.show();
    const int rc = QApplication::exec();
    StopMessageBus();
    RemoveMessageHook(focusHook);
    CloseSingleInstanceMapping();
    return rc;
}
