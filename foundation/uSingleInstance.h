// One mirel32 per user: a second start hands the focus to the running instance and ends before anything of the
// application is created.
//
// The running mark is a 4-byte named shared block "Mirel2001_SingleInstanceFileName" holding one 32-bit integer: 0
// (a freshly created block) means no instance runs, 255 means one does. The block exists only while some process
// holds it, so it vanishes with the last instance, also one that crashed, and the next start reads 0 again.
// A first instance also holds an instance lock of the same name from the check on, so two starts at the same moment
// cannot both take themselves for the first.
//
// The program's entry, in this order:
//     RegisterSetFocusMessage();
//     if (!params.GetBoolParam("notSingleInstance", false) && !IsFirstInstance()) {
//         PostSetFocusToRunningInstance();
//         CloseSingleInstanceMapping();
//         return 0;
//     }
//     MarkInstanceRunning();
// and the running instance answers the message with HandleSetFocusMessage in its message hook.
#pragma once

#include "platform/uMessageBus.h"

#include <QString>

class QWidget;

inline const QString SingleInstanceFileName = QStringLiteral("Mirel2001_SingleInstanceFileName");
inline const QString SetFocusMessageName = QStringLiteral("Mirel2001_SetFocus");

constexpr qint32 InstanceRunningMark = 255;

// Registers "Mirel2001_SetFocus" and keeps its number; runs first, in every instance.
void RegisterSetFocusMessage();
// The registered number of "Mirel2001_SetFocus" (0 before RegisterSetFocusMessage).
quint32 SetFocusMessage();

// True when no instance runs: the block is kept (this process holds it). Otherwise the block is closed and false
// returned. When the block cannot be made at all, the start goes on as a first instance (the reason is logged).
bool IsFirstInstance();
// Creates or opens the block (keeping it) and writes the running mark. An instance started with
// "notSingleInstance" calls it too, so later ordinary starts defer to it.
void MarkInstanceRunning();
// Posts "Mirel2001_SetFocus" (both parameters 0) to every window of every running instance.
void PostSetFocusToRunningInstance();
// Lets go of the block (and the lock) when this process holds them.
void CloseSingleInstanceMapping();
// Whether this process holds the block now.
bool HoldsSingleInstanceMapping();

// The running instance's reaction to "Mirel2001_SetFocus": true (handled) for that message, after bringing the
// main form to the front and giving it the focus (a failure of either is ignored); false for any other message.
bool HandleSetFocusMessage(const TMessage &Msg, QWidget *MainForm);
