// The progress window of long raster operations: a title, a step text, a percentage bar and a Cancel button. It is
// driven through six plain functions, each taking three 32-bit arguments, so that they can serve as progress
// callbacks; there is at most one window at a time.
#pragma once

#include "platform/uTypes.h"

#include <QDialog>
#include <QImage>
#include <QPushButton>

class QFrame;
class QLabel;

// The button that serves only as the drawing surface of the bar: it shows the picture the window draws into it.
class TProgressBarButton : public QPushButton {
    Q_OBJECT
public:
    explicit TProgressBarButton(QWidget *Parent) : QPushButton(Parent) {}
    QImage Surface;

protected:
    void paintEvent(QPaintEvent *Event) override;
};

class TAbortNM : public QDialog {
    Q_OBJECT
public:
    explicit TAbortNM(QWidget *Parent = nullptr);

    QFrame *Panel1;
    QLabel *Label1;
    TProgressBarButton *BitBtn2;
    QFrame *Bevel1;
    QPushButton *Exit;

    // The window was shown by the start call.
    bool Shown = false;
    qint32 Total = 0;
    qint32 Count = 0;
    // Set by Cancel, Esc, Space or ProgressAbort; never cleared.
    bool Aborted = false;
    double LastDraw = 0; // days since 30.12.1899
    qint32 BarX = 0;
    qint32 BarY = 0;
    qint32 LineHeight = 0;
    qint32 ExternalLeading = 0;
    // What the last drawing showed ("" before the first) and how many drawings were made.
    QString LastText;
    qint32 DrawCount = 0;

    // 100 when Total is 0, else the rounded share of Count in Total, limited to 0..100.
    qint32 Percent() const;
    // The drawing after a step: the bar's surface white and the percentage.
    void DrawAfterStep();
    // The drawing after an idle call: counts a step and, at most every 0.1 second, draws the bar and the percentage.
    void DrawAfterIdle();

    void FormCreate();
    void ExitClick();
    // Space and Esc: aborted, and the key is swallowed (true).
    bool ExitKeyDown(int Key);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void DrawPercent(QPainter &Painter, qint32 Percent);
};

// The window of the six functions (nil when none exists).
TAbortNM *ProgressWindow();

// Creates the window (an existing one is freed first) as an independent window over the parent window; shown with
// the title when Show is not 0. Texts are zero-terminated UTF-8; longer ones are cut to 255 characters. 1.
qint32 ProgressStart(const char *Title, qint32 Show, HWND Parent);
// Only with a shown window: the step text, the number of steps (a null pointer is 0) and the percentage drawn. 1.
qint32 ProgressStep(const char *Text, const qint32 *Total, qint32 Unused = 0);
// Dispatches pending paints; with a shown window counts one step and redraws the bar. 1.
qint32 ProgressIdle(qint32 Unused1 = 0, qint32 Unused2 = 0, qint32 Unused3 = 0);
// The abort flag; 0 without a window.
qint32 ProgressAborted(qint32 Unused1 = 0, qint32 Unused2 = 0, qint32 Unused3 = 0);
// Frees the window. 1.
qint32 ProgressClose(qint32 Unused1 = 0, qint32 Unused2 = 0, qint32 Unused3 = 0);
// Sets the abort flag of an existing window. 1.
qint32 ProgressAbort(qint32 Unused1 = 0, qint32 Unused2 = 0, qint32 Unused3 = 0);
