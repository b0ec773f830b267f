/*
 * Chooses the log file of a run and appends formatted lines to it. ChooseRunLogFile settles the
 * path and may delete the old file, so it has to come before the first WriteLog. WriteLog then
 * opens, appends to and closes the file for each line. It asks the options again on each call, so
 * a changed level mask counts from the next line on.
 */
#include "app/uLogFile.h"

#include "automation/uSystemOptions.h"
#include "foundation/uSmallServices.h"
#include "platform/uClock.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Tabs and line breaks would split the line or forge another one.
QString OneLineField(QString Text)
{
    // Each character is replaced by one blank, so a CR LF pair becomes two blanks and the length
    // stays the same.
    for (QChar &c : Text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    return Text;
}
} // namespace

QString FormatLogLine(qint32 Level, const QDateTime &Date, const QDateTime &Time, const QString &Source,
                      const QString &Text, qint32 Category, qint32 FirstNumber, qint32 SecondNumber)
{
    const QChar tab = QLatin1Char('\t');
    return QString::number(Level) + tab + Date.toString(QStringLiteral("dd.MM.yyyy")) + tab
        + Time.toString(QStringLiteral("HH:mm:ss")) + tab + OneLineField(Source) + tab + OneLineField(Text) + tab
        + QString::number(Category) + tab + QString::number(FirstNumber) + tab + QString::number(SecondNumber);
}

void TLogWriter::ChooseRunLogFile(const QString &LogFileParameter, const QString &ClearLogFileParameter)
{
    FRunLogFile = LogFileParameter;
    TSystemOptions_Common_ *common = FOptions ? FOptions->Common() : nullptr;
    if (!FRunLogFile.isEmpty()) {
        // The options receive the parameter as it was given, before a placeholder is resolved.
        if (common) common->ApplyLogFileParameter(FRunLogFile);
    } else if (common && common->CreateLogFile()) {
        FRunLogFile = common->AutoPlaceLogFile() ? ProgramLogFileName() : common->LogFilePath();
    }
    // Tested after both sources, so the options' path may hold a placeholder too. Only the whole
    // text counts, in any letter case.
    if (FRunLogFile.compare(QLatin1String("_exeName"), Qt::CaseInsensitive) == 0)
        FRunLogFile = ProgramLogFileName();
    else if (FRunLogFile.compare(QLatin1String("_userData"), Qt::CaseInsensitive) == 0)
        FRunLogFile = CombinePath(TSystemOptions_::UserDataFolder(), QStringLiteral("Mirel.Log"));
    if (FRunLogFile.isEmpty() || !QFileInfo(FRunLogFile).isFile()) return;
    const bool clear = !ClearLogFileParameter.isEmpty() || (common && common->ClearLogFile());
    if (clear) QFile::remove(FRunLogFile);
}

bool TLogWriter::WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source, qint32 Category,
                          qint32 SecondNumber)
{
    if (FRunLogFile.isEmpty() || !FOptions || !FOptions->Common()->CreateLogFile()) return false;
    // The levels are bits: 48 is 32 + 16, so a mask of 16 or of 32 alone lets it pass, while level
    // 64 needs its own bit. Level 0 skips the mask.
    if (Level != 0 && (Level & FOptions->Common()->LogFileEvents()) == 0) return false;
    try {
        const QDateTime date = Now();
        const QDateTime time = Now();
        // UTF-8: paths and texts in any script come out as they are (a code page would turn letters it lacks
        // into '?').
        const QByteArray line
            = FormatLogLine(Level, date, time, Source, Text, Category, FirstNumber, SecondNumber).toUtf8()
            + QByteArrayLiteral("\r\n");
        QFile file(FRunLogFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
        const bool written = file.write(line) == line.size();
        // The write may only have reached the buffer; a full disk can show up as late as the
        // flush, so both results count.
        const bool flushed = file.flush();
        file.close();
        return written && flushed;
    } catch (...) {
        return false;
    }
}
