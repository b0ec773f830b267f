// The log file of mirel32: one line per event, written by every part of the program, the kernel and the language
// manager through the application's one writer (TMirel32_::WriteLog hands its arguments to TLogWriter::WriteLog).
//
// A line holds eight fields separated by one tab and ends with CR LF:
//   level  dd.mm.yyyy  hh:nn:ss  source  text  category  first number  second number
// level: 16 error, 32, 48 warning, 64 information, 0 none; category: 0 call method, 1 create object, 2 destroy
// object, 3 init object, 4 set properties, 5 get properties, 6 event, anything else unknown (-1 for the start
// lines). Tabs and line breaks inside source and text are written as blanks, so that every event stays one line.
// The text is written in UTF-8. The event viewer (fLogFile.h) reads the same format, and the lines of files written
// in the program's code page by earlier releases.
#pragma once

#include "foundation/uLogLevels.h"

#include <QDateTime>
#include <QString>

class TSystemOptions_;

// One line of the log without its line end; Date gives the date field and Time the time field.
QString FormatLogLine(qint32 Level, const QDateTime &Date, const QDateTime &Time, const QString &Source,
                      const QString &Text, qint32 Category, qint32 FirstNumber, qint32 SecondNumber);

class TLogWriter {
public:
    explicit TLogWriter(TSystemOptions_ *Options = nullptr)
        : FOptions(Options)
    {
    }

    TSystemOptions_ *Options() const { return FOptions; }
    void SetOptions(TSystemOptions_ *Options) { FOptions = Options; }

    // The full path of this run's log file; empty when the run writes no log.
    QString RunLogFile() const { return FRunLogFile; }
    void SetRunLogFile(const QString &FileName) { FRunLogFile = FileName; }

    // Decides this run's log file once at start, after the options were loaded: the command-line parameter
    // logfile (which also switches logging on in the options), else the options' file when CreateLogFile is on;
    // "_exeName" and "_userData" name the file beside the program and "Mirel.Log" in the user data folder. An
    // existing file is deleted when clearlogfile is given, else when the option ClearLogFile is on.
    void ChooseRunLogFile(const QString &LogFileParameter, const QString &ClearLogFileParameter);

    // Appends one line when the run has a log file, the option CreateLogFile is on and the level passes the
    // option LogFileEvents (Level 0, or Level AND LogFileEvents not 0). True when the line was written; never
    // raises.
    bool WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source, qint32 Category,
                  qint32 SecondNumber);

private:
    TSystemOptions_ *FOptions;
    QString FRunLogFile;
};
