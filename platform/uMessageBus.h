// Window messages: registered message numbers, message targets ("windows") of this process, synchronous and
// queued delivery, application-wide message hooks, and broadcasts that reach every running process of both
// programs of the same user.
//
// Across processes a message travels as its registered name and two integers (never pointers), through local
// sockets in the user's private runtime folder; the receiver checks that the sender runs as the same user and
// drops anything malformed, then delivers it under its own number for that name. Names first registered by other
// processes count against a share per process (1,024) and one for all of them (half the numbers), so that the
// program's own names always get their number; a name beyond the share is refused, logged and dropped.
#pragma once

#include "platform/uTypes.h"

#include <QString>
#include <functional>

class QWidget;

struct TMessage {
    quint32 Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
    HWND Target = 0;        // the window it was sent or posted to (the application window for broadcasts)
    bool Broadcast = false; // posted to all windows
    bool FromOtherProcess = false;
};

// Returns true when it handled the message (it is then not passed to further handlers).
using TMessageHandler = std::function<bool(TMessage &)>;

constexpr HWND HWND_BROADCAST = 0xFFFF;
constexpr quint32 WM_USER = 0x0400;
constexpr quint32 WM_CLOSE = 0x0010;
constexpr quint32 WM_SYSCOMMAND = 0x0112;
constexpr quint32 SC_CLOSE = 0xF060;
// Scroll requests to a window: the request (SB_) in the low word of wParam.
constexpr quint32 WM_HSCROLL = 0x0114;
constexpr quint32 WM_VSCROLL = 0x0115;
constexpr quint32 SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3;

// A process-wide number for the name, from 0xC000 up; the same name (ignoring case) gives the same number.
quint32 RegisterWindowMessage(const QString &name);
// The name a registered number stands for ("" for others).
QString RegisteredMessageName(quint32 msg);

// The application window: messages to it, and every broadcast, go through the application's message hooks.
HWND ApplicationHandle();
// Adds a hook that sees every message to the application window and every broadcast, before anything else.
// Returns an id for RemoveMessageHook. Hooks run in the order they were added.
int AddMessageHook(TMessageHandler hook);
void RemoveMessageHook(int id);

// A message target of this process, e.g. a top-level form. Broadcasts reach it when receivesBroadcasts.
HWND AllocateHWnd(TMessageHandler handler, bool receivesBroadcasts = true);
void DeallocateHWnd(HWND wnd);
// The handle of a widget (allocated on first use, released when the widget is destroyed). Messages to it go to the
// handler set with SetWindowHandler; without one they are unhandled.
HWND WidgetHandle(QWidget *widget);
QWidget *WidgetOfHandle(HWND wnd);
void SetWindowHandler(HWND wnd, TMessageHandler handler);
bool IsWindow(HWND wnd);
// The desktop's attention request for a window (its frame and task-bar entry flash): Count requests, the first at
// once and each further one IntervalMs later; nothing for a handle that names no widget. The requests made so far
// are counted per window (for diagnostics and tests).
void FlashWindow(HWND wnd, int Count, int IntervalMs);
int FlashRequestCount(HWND wnd);

// Delivers at once and returns the handler's result (0 when unhandled or the window does not exist).
LRESULT SendMessage(HWND wnd, quint32 msg, WPARAM wParam, LPARAM lParam);
// Queues the message for the event loop. HWND_BROADCAST is PostBroadcastMessage. False for an unknown window.
bool PostMessage(HWND wnd, quint32 msg, WPARAM wParam, LPARAM lParam);
// Queues the message for every window of this process and sends it to every other running process of the same
// user. Only registered messages cross processes; others stay in this process.
bool PostBroadcastMessage(quint32 msg, WPARAM wParam, LPARAM lParam);

// Starts listening for broadcasts of other processes (the main program calls it at start; a program that only
// broadcasts needs no endpoint of its own). False with a reason on failure (the program then runs without
// receiving broadcasts).
bool StartMessageBus(QString *error = nullptr);
void StopMessageBus();
bool MessageBusRunning();
// The folder of the bus endpoints (inside PrivateRuntimeFolder()).
QString MessageBusFolder();
// The frame a broadcast travels in to another process: "MRLB", version 1 (1 byte), the name's length (u16,
// 1..256), the name in UTF-8, wParam (i64), lParam (i64), all little-endian; one frame a connection.
enum class TBusFrameState { Incomplete, Complete, Invalid };
QByteArray EncodeBusFrame(const QByteArray &name, WPARAM wParam, LPARAM lParam);
// Checks what has arrived so far of a connection; a complete frame (nothing after it, a name without NUL that is
// valid UTF-8) yields its name and parameters.
TBusFrameState DecodeBusFrame(const QByteArray &data, QString *name, WPARAM *wParam, LPARAM *lParam);
// Messages from other processes that were dropped (wrong user, malformed), for diagnostics and tests.
int DroppedBusMessageCount();
