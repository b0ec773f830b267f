/*
 * Turns a signal into an ordinary event through a connected pair of sockets: the handler writes to
 * end 1 and the notifier on the event loop reads end 0. A descriptor of -1 in end 0 means nothing
 * is installed.
 */
#include "platform/uTerminationSignals.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gTerminationSockets[2] = {-1, -1};
QPointer<QSocketNotifier> gTerminationNotifier;

extern "C" void OnTerminationSignal(int)
{
    // The handler can break in between a failed call and the code that reads errno, so errno must
    // come back unchanged.
    const int saved = errno;
    const char byte = 1;
    const ssize_t written = ::write(gTerminationSockets[1], &byte, 1);
    (void)written; // a full socket already holds a request to end
    errno = saved;
}

void SetTerminationHandler(void (*Handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
} // namespace

bool InstallTerminationSignals(QObject *Owner, std::function<void()> OnSignal)
{
    // Installing again replaces the earlier installation.
    RemoveTerminationSignals();
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gTerminationSockets) != 0) {
        gTerminationSockets[0] = gTerminationSockets[1] = -1;
        return false;
    }
    auto *notifier = new QSocketNotifier(gTerminationSockets[0], QSocketNotifier::Read, Owner);
    gTerminationNotifier = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, Owner, [notifier, OnSignal = std::move(OnSignal)] {
        char buffer[16];
        // The sockets do not block, so the loop ends once the waiting bytes are read.
        while (::read(gTerminationSockets[0], buffer, sizeof buffer) > 0) {
        }
        notifier->setEnabled(false); // once
        if (OnSignal)
            OnSignal();
    });
    SetTerminationHandler(OnTerminationSignal);
    return true;
}

void RemoveTerminationSignals()
{
    if (gTerminationSockets[0] < 0)
        return;
    // The handler must go before the sockets it writes to.
    SetTerminationHandler(SIG_DFL);
    delete gTerminationNotifier.data();
    for (int &socket : gTerminationSockets) {
        ::close(socket);
        socket = -1;
    }
}
