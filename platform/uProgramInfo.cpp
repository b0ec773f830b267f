/*
 * Tells where the program runs from, which user runs it and which version it reports. Paths come
 * from Qt, with /proc/self/exe as the fallback for the executable. The version getters share one
 * override record: while it is active they answer from it, otherwise from the build's macros.
 */
#include "platform/uProgramInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

QString ProgramFolder()
{
    // Before the application object (a start that reads files on another thread) the program's own path is read.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (dir.isEmpty())
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    // Stopping at one character keeps the root folder "/" from becoming an empty path.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString UserDocumentsFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString ProgramFileName()
{
    // Before the application object exists (the registration switches) the system tells the path.
    const QString f = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    // The canonical path follows the /proc link to the real executable instead of returning the
    // link's own name.
    return f.isEmpty() ? QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() : f;
}

namespace {
struct TTestVersion {
    bool Active = false;
    int Parts[4] = {0, 0, 0, 0};
};
TTestVersion &TestVersion()
{
    static TTestVersion version;
    return version;
}
} // namespace

void SetTestProgramVersion(int Major, int Minor, int Release, int Build)
{
    TestVersion() = TTestVersion{true, {Major, Minor, Release, Build}};
}

void ResetTestProgramVersion()
{
    TestVersion() = TTestVersion{};
}

quint32 CurrentUserId()
{
    return quint32(::getuid());
}

QString ProgramVersionText()
{
    // An override of 3, 1, 4, 7 gives "3.1.4"; the build number is left out. Without one, the
    // macro's text is returned whole, not assembled from the parts.
    if (TestVersion().Active)
        return QStringLiteral("%1.%2.%3").arg(ProgramVersionMajor()).arg(ProgramVersionMinor()).arg(
            ProgramVersionRelease());
    return QStringLiteral(MIREL_VERSION);
}

int ProgramVersionMajor()
{
    return TestVersion().Active ? TestVersion().Parts[0] : MIREL_VERSION_MAJOR;
}

int ProgramVersionMinor()
{
    return TestVersion().Active ? TestVersion().Parts[1] : MIREL_VERSION_MINOR;
}

int ProgramVersionRelease()
{
    return TestVersion().Active ? TestVersion().Parts[2] : MIREL_VERSION_PATCH;
}

int ProgramVersionBuild()
{
    return TestVersion().Active ? TestVersion().Parts[3] : 0;
}
