#include "platform/uProgramInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

QString ProgramFolder()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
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
    const QString f = QCoreApplication::applicationFilePath();
    return f.isEmpty() ? QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() : f;
}

QString ProgramVersionText()
{
    return QStringLiteral(MIREL_VERSION);
}

int ProgramVersionMajor()
{
    return MIREL_VERSION_MAJOR;
}

int ProgramVersionMinor()
{
    return MIREL_VERSION_MINOR;
}

int ProgramVersionRelease()
{
    return MIREL_VERSION_PATCH;
}

int ProgramVersionBuild()
{
    return 0;
}
