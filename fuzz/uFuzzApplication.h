// The running application of the targets that fuzz the whole program: started once in a target's setup, as the
// program starts (main form, automation object, splash, the first idle passes), and ended in its teardown. A target
// resets only what an input changed; the application stays.
#pragma once

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uApplicationObjects.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uMessagesList.h"
#include "foundation/uMirelParams.h"
#include "mapwindows/fMapWindow.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"

#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>

class TFuzzApplication {
public:
    // Starts mirel32 with the command line (after the program's name).
    explicit TFuzzApplication(const QString &Arguments)
    {
        RegisterOutsideDrawServers();
        UseSmallMapControls();
        Main = new TMainF;
        Splash = new TSplashF;
        ComPtr<TMirel32> automation(new TMirel32);
        auto params = std::make_unique<TMirelParams_>(QStringLiteral("mirel32 /readPosition 0 /bmpSize 1 ") + Arguments, QStringLiteral("mirel32"));
        App = new TMirel32_(Main, std::move(params), Splash, ComPtr<IDispatch>(automation));
        automation->SetApplication(App);
        // The program's own references, as its start sets them: the automation objects reach the application
        // through them.
        MainF = Main;
        AppObject = App;
        AppAutomation = automation;
        ShrinkMainWindow(Main);
        Idle();
    }

    // The main window small and not maximized, as a user may size it: the map windows inside it are then small, and
    // with the map bitmap no larger than a window ("bmpSize" 1 on the command line) each of their redraws (an open,
    // a change of the view) fills and draws a small bitmap instead of one the size of the screen. The place is not
    // read from the settings ("readPosition" off).
    static void ShrinkMainWindow(TMainF *Form)
    {
        Form->setWindowState(Form->windowState() & ~Qt::WindowMaximized);
        Form->resize(320, 240);
    }
    // Every map window's control made from now on at MapControlSize pixels square, as the layout of a shown window
    // that small would make it. The fuzz programs never show their windows, so no layout runs and a control would
    // keep the size it was made with, that of a window of its own (640 x 480): each redraw of a window (an open, a
    // change of its data) fills and draws a bitmap of the control's size, in the instrumented program on fresh
    // pages each time.
    static constexpr int MapControlSize = 96;
    static void UseSmallMapControls()
    {
        TMapWindowF::ControlOverride = [](TMirOcxCtr *Control) {
            const QSize old = Control->size();
            Control->resize(MapControlSize, MapControlSize);
            QResizeEvent resized(Control->size(), old);
            QCoreApplication::sendEvent(Control, &resized);
            return ComPtr<IMirOcxCtr>(Control->Control());
        };
    }
    ~TFuzzApplication()
    {
        if (auto *automation = dynamic_cast<TMirel32 *>(AppAutomation.get()))
            automation->SetApplication(nullptr);
        AppAutomation = nullptr;
        AppObject = nullptr;
        MainF = nullptr;
        delete App;
        delete Splash.data();
        delete Main;
        TMapWindowF::ControlOverride = nullptr;
    }
    TFuzzApplication(const TFuzzApplication &) = delete;
    TFuzzApplication &operator=(const TFuzzApplication &) = delete;

    // The idle passes the program runs when its queue is empty, until it has nothing left to do (at most three).
    void Idle()
    {
        bool done = false;
        for (int pass = 0; pass < 3 && !done; ++pass)
            App->ApplicationIdle(done);
    }

    // The end of an input: what it posted to the event loop is handled now, as the program's loop would handle it
    // before the next request (no loop runs between inputs), and the messages it showed leave the message pane. An
    // input then ends holding no more memory than it began with, where nothing else grew: libFuzzer runs an input that
    // ends holding more once again, with the whole heap scanned for leaks.
    static void EndInput(TMirel32_ *App)
    {
        QCoreApplication::sendPostedEvents();
        if (App && App->MessageList)
            App->MessageList->Clear();
    }

    TMainF *Main = nullptr;
    TMirel32_ *App = nullptr;
    QPointer<TSplashF> Splash;
};
