// The start-up window of mirel32: shown while the application object is built, with the application's name and
// two status lines; it refuses every close request and is freed when the first project opening is complete.
#pragma once

#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QLabel;

class TSplashF : public QWidget {
    Q_OBJECT
public:
    explicit TSplashF(QWidget *Parent = nullptr);
    ~TSplashF() override;

    QLabel *laApp = nullptr;     // the application label
    QLabel *Label1 = nullptr;    // first status line
    QLabel *Label2 = nullptr;    // second status line
    QLabel *laVersion = nullptr;
    QLabel *laFooter = nullptr;
    ComPtr<IMRLanguageManager> LanguageManager;
    QPointer<QWidget> Background; // the optional background form

    void FormCreate();
    void FormDestroy();
    void SetAppText(const QString &Text);
    void SetStatus1(const QString &Text);
    void SetStatus2(const QString &Text);
    // Once: a borderless form in the colour of the application workspace at the bounds (screen coordinates),
    // covering MainForm and all it holds.
    void ShowBackground(QWidget *MainForm, int X, int Y, int Height, int Width);
    // Installed on the application's first activation: removes itself and asks the splash to close.
    void InstallActivationHook();

protected:
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool FHookInstalled = false;
    // When a status text was last painted at once, and how often that is done (milliseconds).
    QElapsedTimer FPainted;
    static constexpr qint64 SplashPaintInterval = 40;
    void SetLabel(QLabel *Label, const QString &Text);
};
