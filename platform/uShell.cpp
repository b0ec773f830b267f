/*
 * Decides whether a target may go to the desktop's handler and hands it over. ShellOpen puts each
 * target through ShellTargetAllowed first, so a refusal is logged and returned before the recorder
 * or QDesktopServices sees it. Both functions trim the text themselves and turn what is not a web
 * or mail address into a path through LocalFile. The recorder is one process-wide function that
 * stays in place until it is replaced.
 */
#include "platform/uShell.h"
#include "platform/uPlatformLog.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
std::function<void(const QString &)> gRecorder;

// A local file named directly or as a file: URL.
QString LocalFile(const QString &target)
{
    const QUrl url(target);
    if (url.isValid() && url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return url.toLocalFile();
    if (url.scheme().size() > 1) // "C:" style drive letters are not schemes
        return {};
    QString path = target;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}
} // namespace

bool ShellTargetAllowed(const QString &target)
{
    const QString t = target.trimmed();
    if (t.isEmpty())
        return false;
    const QUrl url(t, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return !url.host().isEmpty();
    if (url.isValid() && scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    const QString file = LocalFile(t);
    if (file.isEmpty())
        return false;
    const QFileInfo fi(file);
    // Existing documents and folders only; programs are not started this way.
    return fi.exists() && (fi.isDir() || !fi.isExecutable());
}

bool ShellOpen(const QString &target)
{
    if (!ShellTargetAllowed(target)) {
        PlatformLog(48, QStringLiteral("ShellOpen"), QStringLiteral("refused to open \"%1\"").arg(target));
        return false;
    }
    // Comes after the check, so the recorder gets accepted targets only, already trimmed.
    if (gRecorder) {
        gRecorder(target.trimmed());
        return true;
    }
    const QString t = target.trimmed();
    const QUrl url(t);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return QDesktopServices::openUrl(url);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(LocalFile(t)));
}

void SetShellRecorder(std::function<void(const QString &)> recorder)
{
    gRecorder = std::move(recorder);
}
