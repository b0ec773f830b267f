// Opening a web address, a mail address or a file with the desktop's handler. Only http, https and mailto
// addresses and existing files are opened; anything else is refused and logged.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// True when the target was handed to the desktop (or, in tests, recorded).
bool ShellOpen(const QString &target);
// Whether ShellOpen would accept the target.
bool ShellTargetAllowed(const QString &target);

// Tests: record the targets instead of opening them.
void SetShellRecorder(std::function<void(const QString &)> recorder);
