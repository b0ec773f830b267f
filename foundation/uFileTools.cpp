/*
 * Takes the extension from a file name, looks up a file's size and turns a byte count into text in
 * steps of 1024.
 */
#include "foundation/uFileTools.h"

#include "platform/uSysUtils.h"

#include <QFileInfo>

QString FileExtWithoutDot(const QString &FileName)
{
    const int slash = qMax(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    // A dot before the last separator belongs to a folder: "a.b/c" has its dot at 1 and its slash
    // at 3, so the result is empty.
    if (dot <= slash)
        return QString();
    return FileName.mid(dot + 1);
}

qint64 GetFileSizeByName(const QString &Path)
{
    const QFileInfo info(Path);
    if (!info.exists() || info.isDir())
        return 0;
    return info.size();
}

QString FileSizeText(const QString &UnitWord, qint64 Size)
{
    if (Size < 1024)
        return QString::number(Size) + QLatin1Char(' ') + UnitWord;
    // 1536 / 1024 = 1.5, shown in kB.
    if (Size < 1048576)
        return FormatFloat(QStringLiteral("#,##0.00"), double(Size) / 1024) + QStringLiteral(" kB");
    if (Size < 1073741824)
        return FormatFloat(QStringLiteral("#,##0.00"), double(Size) / 1048576) + QStringLiteral(" MB");
    return FormatFloat(QStringLiteral("#,##0.00"), double(Size) / 1073741824) + QStringLiteral(" GB");
}
