// The desktop's applications for a kind of file: read from the desktop's MIME associations ("mimeapps.list") and
// application files (".desktop"), and started with a file.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TDesktopApplication {
    QString Id; // the application file's name ("org.example.Viewer.desktop")
    QString Name; // its "Name"
    QString Exec; // its "Exec" line
};

// The applications associated with the MIME type, the default ones first, each once. ConfigDirs are searched for
// "mimeapps.list" and ApplicationDirs for the application files (and their own "mimeapps.list"), the first folder
// first; without folders the desktop's own (the user's before the system's).
QList<TDesktopApplication> DesktopApplicationsForMimeType(const QString &MimeType,
                                                          const QStringList &ConfigDirs = {},
                                                          const QStringList &ApplicationDirs = {});
// Starts the application with the file (an existing file only), without a shell: the Exec line's field codes
// %f %F %u %U become the file's path as one argument, the others are dropped. True when it was started (or, in
// tests, recorded).
bool OpenWithDesktopApplication(const TDesktopApplication &Application, const QString &FileName);
// The program and arguments that would be started.
QStringList DesktopApplicationCommand(const TDesktopApplication &Application, const QString &FileName);

// Tests: record the command lines instead of starting them.
void SetDesktopLaunchRecorder(std::function<void(const QStringList &)> Recorder);
