// What the two sources of the message bus share: uMessageBus.cpp (message numbers, windows, delivery in this
// process and sending to other processes) and uMessageBusEndpoint.cpp (the endpoint that receives the broadcasts of
// other processes). The endpoint is a source of its own so that a program that only broadcasts (glyphor) does not
// link the local-socket server and with it Qt Network.
#pragma once

#include "platform/uTypes.h"

#include <QString>
#include <sys/types.h>

namespace MessageBusParts {

// The longest name a frame carries (UTF-8 bytes) and the largest frame.
constexpr int MaxNameLength = 256;
constexpr int MaxFrameSize = 4 + 1 + 2 + MaxNameLength + 8 + 8;

// Queues delivery of a message to the application window (hooks) and every window that receives broadcasts.
bool QueueLocalBroadcast(quint32 msg, WPARAM wParam, LPARAM lParam, bool fromOtherProcess);
// True when the process at the other end of a local socket runs as this user; its pid in *pid.
bool PeerIsThisUser(qintptr descriptor, pid_t *pid = nullptr);
// The number of a registered name (ignoring case); 0 when the name is not registered.
quint32 FindRegisteredMessage(const QString &name);

} // namespace MessageBusParts
