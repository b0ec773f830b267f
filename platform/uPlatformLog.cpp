/*
 * Passes log records to one process-wide sink or, while none is set, to the Qt message log, and
 * turns the exception being handled into text for such lines.
 */
#include "platform/uPlatformLog.h"

#include "platform/uSysUtils.h"

#include <QDebug>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMirelEvents, "mirel.events", QtInfoMsg)

namespace {
TPlatformLogSink gSink;
} // namespace

void SetPlatformLogSink(TPlatformLogSink sink)
{
    // An empty sink is accepted and brings the Qt fallback back.
    gSink = std::move(sink);
}

void PlatformLog(int level, const QString &source, const QString &text)
{
    if (gSink) {
        gSink(level, source, text);
        return;
    }
    if (level == 16)
        qWarning().noquote() << source << "- error:" << text;
    else if (level == 48)
        qWarning().noquote() << source << "-" << text;
    else
        qInfo().noquote() << source << "-" << text;
}

QString CurrentExceptionText()
{
    try {
        // Rethrows the current exception so the handlers below can tell its type; with none being
        // handled this ends in std::terminate.
        throw;
    } catch (const std::exception &e) {
        return ExceptionMessage(e);
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

void DebugLogException(const QString &operation)
{
    qDebug().noquote() << operation << "- error:" << CurrentExceptionText();
}

void DebugOutput(const char *text)
{
    qCDebug(lcMirelEvents, "%s", text);
}
