// The command line of mirel32: a project file and an ordered list of name/value pairs, read once at start.
//
// The grammar is slash-separated: every parameter is a slash, a name, a blank and a value; a value with blanks is
// written in double quotes; the last parameter may carry the project file behind its pair, or the project file may
// stand alone:
//
//     mirel32 /splash 0 /caption "Town plan" /home/maps/plan.xml
//
// The project may also stand first: a first argument that is not a switch and names an existing file (or is
// "_newProject") is the project, and the switches after it are read as they are:
//
//     mirel32 /home/maps/plan.xml /logfile log.txt
//
// A slash starts a parameter only where a switch can begin: at the start of the text or after a blank, outside
// double quotes, and followed by a name (letters, digits, '_' and '-') that ends at a blank, a quote or the end of
// the text. So paths written with '/' (and '\') stay whole: "/home/maps/plan.xml" starts no parameter because the
// name "home" ends at a slash. A line break in the text separates parameters too.
#pragma once

#include "outside/uDataConvertIntf.h"
#include "platform/uComObj.h"

#include <QString>
#include <QStringList>

class TMirelParams_ {
public:
    // Parses Text, the whole command line with the program's path in front. The program's own path is looked for
    // in the first part as the running program's full path, file name, or file name without extension.
    explicit TMirelParams_(const QString &Text);
    // The same with the program's path given (tests, and callers that know the path under which they run).
    TMirelParams_(const QString &Text, const QString &ProgramPath);
    ~TMirelParams_();
    TMirelParams_(const TMirelParams_ &) = delete;
    TMirelParams_ &operator=(const TMirelParams_ &) = delete;

    QString CmdLine;                 // the text handed to the constructor, unchanged
    ComPtr<IDataConvertMR> Converter; // text-to-number conversion; nil when it could not be created
    QString FileName;                // the positional project file; empty when none was given
    QStringList Names;               // parameter names in command-line order (duplicates kept)
    QStringList Values;              // the value of each name, same index

    // The value of the first pair whose name equals Name ignoring case; Default when there is none.
    QString GetParamValue(const QString &Name, const QString &Default) const;
    // The value converted to an integer; Default when the parameter is missing or no integer.
    qint32 GetIntParam(const QString &Name, qint32 Default) const;
    // Integers: not 0 is true. Otherwise "" is false, T/t/Y/y... true, F/f/N/n... false, anything else Default.
    bool GetBoolParam(const QString &Name, bool Default) const;

    // The steps of the grammar, each on its own (tests).
    static QString NextToken(QString &S);
    static QStringList SplitTokens(const QString &Text);
    static QString GetPartName(const QString &Part);
    static QString GetPartValue(const QString &Part);
    // The text cut into its parameter parts (see above).
    static QStringList SplitParts(const QString &Text);

private:
    QString FProgramPath;

    void Parse(const QString &Text);
    void StripProgramPath(QString &Part) const;
    void TakeProjectFile(QString &Part);
    // A project in front of the switches (the first part): its first token when it names an existing file or is
    // "_newProject"; the part is emptied. False (nothing changed) otherwise.
    bool TakeLeadingProjectFile(QString &Part);
    void ReadPairs(const QStringList &Parts);
    bool ConvertToInt(const QString &Text, qint32 &Value) const;
};

// The positional argument that starts a new project from the default template.
inline const QString NewProjectArgument = QStringLiteral("_newProject");

// "--help", "-h", "/?" or "-?": the program prints CommandLineHelp() on its standard output and ends.
bool IsHelpArgument(const QString &Argument);
// The synopsis and the switches of mirel32.
QString CommandLineHelp();

// The command line of this process as one text, as the parameter object reads it: the arguments joined by
// blanks, each one that is empty or holds a blank or a tab wrapped in double quotes.
QString ProcessCommandLine(int argc, char **argv);
QString JoinCommandLine(const QStringList &Arguments);
