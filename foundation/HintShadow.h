// The hint windows of the program. THintWindow is a plain hint window (info colours, a frame, the text wrapped to a
// maximum width); TShadowedHintWindow casts a drop shadow where the windowing system composes translucent windows.
// Controls that show their own hints create the window through CreateHintWindow, which makes the window of the
// class installed for the program; InstallShadowedHintWindow (called once at program start) installs the shadowed
// class and shows every control's tool-tip text (QWidget::toolTip) in such a window.
#pragma once

#include "platform/uTypes.h"

#include <QString>
#include <QWidget>
#include <functional>

class THintWindow : public QWidget {
    Q_OBJECT
public:
    explicit THintWindow(QWidget *Owner = nullptr);

    TColor Color;       // clInfoBk at creation
    TColor FontColor;   // clInfoText at creation

    // The size the window needs for Text, wrapped to at most MaxWidth pixels, at (0, 0).
    virtual QRect CalcHintRect(int MaxWidth, const QString &Text) const;
    // Shows Text in Rect (screen coordinates) without taking the focus.
    virtual void ActivateHint(const QRect &Rect, const QString &Text);
    void ReleaseHint();
    QString Text() const { return FText; }
    // The rectangle of the body (without a shadow) in the window's own coordinates.
    virtual QRect BodyRect() const { return rect(); }

protected:
    void paintEvent(QPaintEvent *Event) override;

    QString FText;
    int FMaxWidth = 0;
};

class TShadowedHintWindow : public THintWindow {
    Q_OBJECT
public:
    explicit TShadowedHintWindow(QWidget *Owner = nullptr);

    // Width of the shadow right of and below the body.
    static constexpr int ShadowSize = 4;
    // True where the windowing system composes translucent windows; the window then grows by the shadow.
    bool DropShadow() const { return FDropShadow; }

    QRect CalcHintRect(int MaxWidth, const QString &Text) const override;
    QRect BodyRect() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    bool FDropShadow;
};

// Whether this platform can show a window's drop shadow.
bool HintShadowSupported();

// The class of the program's hint windows: a function making a window.
using THintWindowClass = std::function<THintWindow *(QWidget *Owner)>;
void SetHintWindowClass(const THintWindowClass &Class);
THintWindow *CreateHintWindow(QWidget *Owner);
// Makes TShadowedHintWindow the program's hint window class and shows the tool tips of all widgets in it.
void InstallShadowedHintWindow();
// Undoes InstallShadowedHintWindow: Qt's own tool tips again.
void RemoveShadowedHintWindow();
