// Entry of the GIS workstation.
#include "app/fMain.h"
#include "automation/uAutoServer.h"
#include "automation/uMirel32Auto.h"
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
#include <QPointer>

int main(int argc, char **argv)
{
    // The XML DOM keeps attributes in a hash: a fixed seed writes every file with the same attribute order.
    QHashSeed::setDeterministicGlobalSeed();
    // 1. Number formatting from the user's locale.
    InitFormatSettingsFromLocale();
    // 2. The command line.
    AppParams = std::make_unique<TMirelParams_>(ProcessCommandLine(argc, argv));
    // 3 - 6. One workstation per user: a second start hands the focus to the running one and ends without a window.
    RegisterSetFocusMessage();
    if (!AppParams->GetBoolParam(QStringLiteral("notSingleInstance"), false) && !IsFirstInstance()) {
        PostSetFocusToRunningInstance();
        CloseSingleInstanceMapping();
        return 0;
    }
    MarkInstanceRunning();

    // 7, 8. The windowing application.
    QApplication app(argc, argv);
    RegisterOutsideDrawServers();
    // The class factories of the automation server, before the main form exists.
    CreateClassFactories();
    InstallShadowedHintWindow();
    QApplication::setApplicationName(QStringLiteral("Mirel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mirel"));
    // Help topics open as pages of the help folder next to the program.
    SetHelpViewer(std::make_unique<THelpFolderViewer>());
    StartMessageBus();

    // 9. The main form; its creation starts the application.
    CreateApplicationObjectsProc = [] { return CreateApplicationObjects(); };
    FreeApplicationObjectsProc = [] { FreeApplicationObjects(); };
    int rc = 0;
    {
        TMainF mainForm;
        MainF = &mainForm;
        // The application object answers "Mirel2001_SetFocus" in its message hook.
        mainForm.FormCreate();
        if (!mainForm.StartFailed)
            mainForm.show();
        // 10. The message loop.
        rc = QApplication::exec();
        mainForm.FormDestroy();
        MainF = nullptr;
    }
    // 11.
    StopMessageBus();
    CloseSingleInstanceMapping();
    return rc;
}
