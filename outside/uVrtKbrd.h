// The on-screen keyboard: shown for the focused edit of a window when the desktop has one installed.
#pragma once

#include "platform/uTypes.h"

#include <QString>
#include <functional>

// Shows the desktop's on-screen keyboard for Window (Mode 2: for the focused edit). 0 when a keyboard program was
// started, 1 when none is installed.
qint32 vrtShowKbrd(HWND Window, qint32 Mode);

// The keyboard programs looked for, in order (the first one found in the search path is started).
QStringList VrtKeyboardPrograms();

// Test seam: while set, vrtShowKbrd hands its arguments here and starts nothing; answers the previous hook.
using TVrtShowKbrdHook = std::function<qint32(HWND Window, qint32 Mode)>;
TVrtShowKbrdHook SetVrtShowKbrdHook(TVrtShowKbrdHook Hook);
