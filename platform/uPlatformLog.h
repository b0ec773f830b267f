// Where the platform layer reports what it refused or could not do. The application routes it into its log;
// before it does (and in programs without a log) it goes to the Qt message log.
#pragma once

#include <QString>
#include <functional>

// level: 16 error, 48 warning, 64 information (the log levels of the system).
using TPlatformLogSink = std::function<void(int level, const QString &source, const QString &text)>;

void SetPlatformLogSink(TPlatformLogSink sink);
void PlatformLog(int level, const QString &source, const QString &text);

// The text of the exception being handled (ExceptionMessage of platform/uSysUtils.h); call it only inside a catch
// block. An exception that is no std::exception gives "unknown exception".
QString CurrentExceptionText();

// A debug line "<operation> - error: <text>" for the exception being handled, where an operation goes on after a
// failure it does not report (call it only inside a catch block). Written to the Qt message log as a debug message.
void DebugLogException(const QString &operation);

// The program's trace of its events ("EN_ONSTARTAPPLICATION" …) for a debugger: written to the Qt message log in
// the category "mirel.events", which is off unless the logging rules switch it on
// (QT_LOGGING_RULES="mirel.events.debug=true").
void DebugOutput(const char *text);
