// Names and numbers the symbol editor shares with the main program and with its own windows: the save notice's
// mapping and messages (platform/uGlyphorShare.h), the registry keys of the main window, and the cursor table the
// shape editor selects its cursors from by number.
#pragma once

#include "platform/uGlyphorShare.h"

#include <QCursor>
#include <QString>

// Registry keys of the main window (current user).
inline const QString GLRMainWindowKey = QStringLiteral("Software\\Mirel Software\\Glyphor\\Options\\MainWindow");
inline const QString GLRLanguageKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Options");
inline const QString GLRToolBarsKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\ToolBars");

// The identifiers of the registered messages, set when the main window starts (0 before).
extern quint32 MsgShareSave;
extern quint32 MsgShareOpen;

// Cursor numbers of the shape editor's tools and handles.
enum : int {
    CR_ROTATE = 160,
    CR_CROSS = 161,
    CR_RECT = 162,
    CR_ELLIPSE = 163,
    CR_LINE = 164,
    CR_COPYELEMENT = 165,
    CR_ORDER = 166,
    CR_MOVE = 167,
    CR_ARC = 168,
    CR_PICTURE = 169,
};

// The screen's cursor table: numbered cursors registered at start. A number without a cursor gives the arrow.
void SetScreenCursor(int Number, const QCursor &Cursor);
// Registers a cursor that Maker draws the first time the number is asked for (Ok false: it cannot be made, and the
// number then has no cursor).
using TScreenCursorMaker = QCursor (*)(int Number, bool &Ok);
void SetScreenCursorMaker(int Number, TScreenCursorMaker Maker);
bool HasEditorCursor(int Number);
QCursor ScreenCursor(int Number);
