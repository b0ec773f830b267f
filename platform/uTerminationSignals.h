// The end of a desktop session (SIGTERM), a terminal's interrupt (SIGINT) and hang-up (SIGHUP) reach the program as
// one call on its event loop. The handler only writes a byte into a socket pair whose other end the loop watches, so
// the call never interrupts work on the GUI thread: a save or an open that runs there goes on to its end first.
#pragma once

#include <QObject>
#include <functional>

// Installs the handler of the three signals; OnSignal runs once, on Owner's thread, at the first of them (a second
// signal during the shut-down changes nothing). False when the socket pair cannot be made (the signals keep their
// default effect).
bool InstallTerminationSignals(QObject *Owner, std::function<void()> OnSignal);
// Gives the three signals their default effect again and closes the socket pair (a test that installed them).
void RemoveTerminationSignals();
