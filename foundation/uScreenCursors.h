// The program's screen cursors: the standard ones, the program's own pictures, and the one cursor shown over every
// window while the program is busy (set by number, restored with crDefault).
#pragma once

#include <QCursor>
#include <QtGlobal>

// Screen cursors: the standard ones and the program's own pictures 1003 to 1009.
enum : qint32 {
    crDefault = 0,
    crArrow = -2,
    crCross = -3,
    crHourGlass = -11,
    crHandPoint = -21,
    CUR_POINT = 1003,
    CUR_SELLINE = 1004,
    CUR_HAND_1 = 1005,
    CUR_HAND_2 = 1006,
    CUR_HAND_3 = 1007,
    CUR_ZOOM = 1008,
    CUR_HAND_4 = 1009,
};
// Registers the program's cursors (once); the screen cursor then takes their numbers.
void LoadScreenCursors();
bool HasScreenCursor(qint32 Cursor);
// Registers (or replaces) a screen cursor of the program under a number.
void AddScreenCursor(qint32 Number, const QCursor &Cursor);
// The screen cursor (crDefault: every control shows its own).
qint32 ScreenCursor();
void SetScreenCursor(qint32 Cursor);
// The picture of a screen cursor number (the arrow for an unknown one), for a widget's own cursor.
QCursor ScreenCursorShape(qint32 Cursor);
