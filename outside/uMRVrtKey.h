// The on-screen keyboard: a small keypad window that types into the focused edit of the window it was shown for.
// It stays in front of that window, never takes the focus from it, and goes when that window is hidden or closed.
//
// Keys: the digits, Backspace and Enter always; the locale's decimal separator only without mode bit 0 (whole
// numbers only) and the minus sign only without mode bit 1 (positive numbers only). Enter is pressed in the focused
// control, so the window's default button answers it.
#pragma once

#include "platform/uTypes.h"

#include <QWidget>

class QPushButton;

enum : qint32 {
    VRTKBRD_INTEGER = 1,  // mode bit 0: whole numbers only
    VRTKBRD_POSITIVE = 2, // mode bit 1: positive numbers only
};

class TVrtKeyboard : public QWidget {
    Q_OBJECT
public:
    // A keypad for Target (its child window).
    TVrtKeyboard(QWidget *Target, qint32 Mode);

    qint32 Mode() const { return FMode; }
    QWidget *Target() const { return FTarget; }

    // The keys, by objectName: "btKey0" ... "btKey9", "btKeyDecimal", "btKeyMinus", "btKeyBack", "btKeyEnter".
    QPushButton *btKeyDecimal = nullptr;
    QPushButton *btKeyMinus = nullptr;
    QPushButton *btKeyBack = nullptr;
    QPushButton *btKeyEnter = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QWidget *FTarget;
    qint32 FMode;

    QPushButton *AddKey(const QString &Name, const QString &Caption);
    void TypeText(const QString &Text);
    void SendKey(int Key);
};

// Shows the keypad for the window (a window handle of the message bus) with the mode. A keypad already shown for
// that window is replaced. Nothing happens for a handle that names no window.
void vrtShowKbrd(HWND Window, qint32 Mode);
// The keypad shown for the widget's window, or none.
TVrtKeyboard *VrtKeyboardOf(QWidget *Window);
