// Event types shared by the owner-drawn controls (tree view, colour table, colour buttons, string grid, hint and
// focus controls). Each event is a std::function member of the control, empty while unassigned; Sender is the
// control. Mouse coordinates are client coordinates of the control (its viewport for scrolling controls).
#pragma once

#include <QObject>
#include <Qt>
#include <functional>

// A notify event (the same as TNotifyEvent of uClassesEx.h).
using TControlNotifyEvent = std::function<void(QObject *Sender)>;
// A mouse button went down or up, or the mouse moved (Button Qt::NoButton), at (X, Y).
using TMouseEvent =
    std::function<void(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;
// A key went down; a handler that sets Key to 0 consumes it.
using TKeyEvent = std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)>;

// The border of a control: none, or a single (sunken) edge.
enum TBorderStyle { bsNone, bsSingle };

// The owner-draw state bits of a grid cell or a list line.
enum : int {
    odsSelected = 0x01,
    odsFocused = 0x02,
    odsFixed = 0x04,
};
