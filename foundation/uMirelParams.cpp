/*
 * Turns the command line text into a project file name and parallel lists of names and values. The
 * constructor runs the parse once: the text is cut at its switches, the program's own path is
 * removed from the first part, the project file is taken out of the first or the last part, and
 * what remains is read as pairs. The steps share one list of parts, so their order matters. The
 * getters search the finished lists and convert what they find. The free functions at the end
 * build that text from the process arguments.
 */
#include "foundation/uMirelParams.h"

#include "outside/uMRCoClasses.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// A single quote character passes too, as it both starts and ends the text, so a caller has to
// check for two characters before it cuts off both ends.
bool IsQuoted(const QString &S)
{
    return !S.isEmpty() && S.startsWith(QLatin1Char('"')) && S.endsWith(QLatin1Char('"'));
}

bool IsParamNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-');
}

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// A slash at i starts a parameter: at the start or after a blank, followed by a name that ends at a blank, a quote
// or the end of the text.
bool StartsSwitch(const QString &Text, qsizetype i)
{
    if (i > 0 && !IsBlank(Text.at(i - 1)))
        return false;
    qsizetype j = i + 1;
    while (j < Text.size() && IsParamNameChar(Text.at(j)))
        ++j;
    // A slash with no name behind it, as in "a / b", stays ordinary text.
    if (j == i + 1)
        return false;
    return j == Text.size() || IsBlank(Text.at(j)) || Text.at(j) == QLatin1Char('"');
}

} // namespace

namespace {
// The running program's path; the entry creates the parameters before the application object exists.
QString RunningProgramPath()
{
    if (QCoreApplication::instance())
        return ProgramFileName();
    // The link leads to the running executable and is resolved to its real path; when that fails
    // the result is empty and StripProgramPath has no name to look for.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}
} // namespace

TMirelParams_::TMirelParams_(const QString &Text)
    : TMirelParams_(Text, RunningProgramPath())
{
}

TMirelParams_::TMirelParams_(const QString &Text, const QString &ProgramPath)
    : CmdLine(Text)
    , FProgramPath(ProgramPath)
{
    // Parsing works on text alone, so a missing converter leaves names, values and project file
    // intact and is felt only in the integer and boolean getters.
    try {
        Converter = CoDataConvertMR::Create();
    } catch (const Exception &) {
        Converter = nullptr; // every conversion then counts as failed
    }
    Parse(Text);
}

TMirelParams_::~TMirelParams_() = default;

// Walks the text once, keeping the quotes but dropping the slash of each switch. What stands
// before the first switch is the first part even when it is empty: mirel32 /splash 0 /debug 1
// gives "mirel32 ", "splash 0 " and "debug 1".
QStringList TMirelParams_::SplitParts(const QString &Text)
{
    QStringList parts;
    if (Text.isEmpty())
        return parts;
    QString current;
    bool inQuotes = false;
    bool endedWithBreak = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        endedWithBreak = false;
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one break; without the skip the LF would add an empty part.
            if (c == QLatin1Char('\r') && i + 1 < Text.size() && Text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            parts.append(current);
            current.clear();
            // A quote left open ends with its line, so switches on the next line are still
            // recognised.
            inQuotes = false;
            endedWithBreak = true;
        } else if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            current.append(c);
        } else if (c == QLatin1Char('/') && !inQuotes && StartsSwitch(Text, i)) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // Like lines of a text: a final line break ends the last line and starts no new one.
    if (!endedWithBreak)
        parts.append(current);
    return parts;
}

void TMirelParams_::Parse(const QString &Text)
{
    QStringList parts = SplitParts(Text);
    if (parts.isEmpty())
        return;
    // Must come first, because the search for a leading project file would otherwise take the
    // program's path for the first argument.
    StripProgramPath(parts[0]);
    // The project may stand first as well, before the switches; otherwise it is looked for after the last one.
    if (parts.size() < 2 || !TakeLeadingProjectFile(parts[0]))
        TakeProjectFile(parts.last());
    ReadPairs(parts);
}

bool TMirelParams_::TakeLeadingProjectFile(QString &Part)
{
    const QStringList tokens = SplitTokens(Part);
    if (tokens.isEmpty())
        return false;
    const QString &first = tokens.first();
    if (first.compare(NewProjectArgument, Qt::CaseInsensitive) != 0 && !QFileInfo(first).isFile())
        return false;
    FileName = first;
    // The whole part goes, so further words between the project and the first switch are dropped
    // too and ReadPairs does not take them for a pair.
    Part.clear();
    return true;
}

// Removes everything up to and including the program's name, together with a closing quote right
// behind it. With the path /opt/mirel/mirel32, the part "/opt/mirel/mirel32" plan.xml becomes
// plan.xml. A part without one of the names is only trimmed.
void TMirelParams_::StripProgramPath(QString &Part) const
{
    const QString lower = Part.toLower();
    QStringList candidates;
    if (!FProgramPath.isEmpty()) {
        const QFileInfo fi(FProgramPath);
        candidates << FProgramPath.toLower() << fi.fileName().toLower();
        if (!fi.suffix().isEmpty())
            candidates << fi.completeBaseName().toLower();
    }
    // The full path has to be tried before the file name: for /opt/mirel32/mirel32 the name alone
    // would already match the folder and leave "/mirel32" behind.
    for (const QString &candidate : std::as_const(candidates)) {
        if (candidate.isEmpty())
            continue;
        const qsizetype at = lower.indexOf(candidate);
        if (at < 0)
            continue;
        Part.remove(0, at + candidate.size());
        if (Part.startsWith(QLatin1Char('"')))
            Part.remove(0, 1);
        break;
    }
    Part = Trim(Part);
}

// Takes the first token off S and leaves the rest in it. Whichever comes first decides the case: a
// blank ends a plain token, a quote starts one that runs to the next quote. From "a b" c with its
// quotes the token is a b, and c stays for the next call.
QString TMirelParams_::NextToken(QString &S)
{
    S = Trim(S);
    const qsizetype q = S.indexOf(QLatin1Char('"'));
    const qsizetype b = S.indexOf(QLatin1Char(' '));
    QString token;
    if (q < 0 && b < 0) {
        token = S;
        S.clear();
    } else if (b >= 0 && (q < 0 || b < q)) {
        token = S.left(b);
        S = Trim(S.mid(b + 1));
    } else {
        S.remove(0, q + 1);
        const qsizetype close = S.indexOf(QLatin1Char('"'));
        if (close >= 0) {
            token = S.left(close);
            S.remove(0, close + 1);
        } else {
            // A quote that is not closed takes all the remaining text.
            token = Trim(S);
            S.clear();
        }
    }
    return token;
}

// The loop tests the rest and not the token, because an empty pair of quotes is a valid empty
// token. Each call consumes at least one character, so it ends.
QStringList TMirelParams_::SplitTokens(const QString &Text)
{
    QStringList tokens;
    QString rest = Trim(Text);
    while (!rest.isEmpty())
        tokens.append(NextToken(rest));
    return tokens;
}

// Name and value are divided at the first blank: splash 0 gives splash and 0. A single word has
// neither, and a part wholly in quotes has only a value.
QString TMirelParams_::GetPartName(const QString &Part)
{
    const QString p = Trim(Part);
    if (IsQuoted(p))
        return QString();
    const qsizetype b = p.indexOf(QLatin1Char(' '));
    return b < 0 ? QString() : Trim(p.left(b));
}

QString TMirelParams_::GetPartValue(const QString &Part)
{
    const QString p = Trim(Part);
    if (IsQuoted(p))
        return p.size() >= 2 ? p.mid(1, p.size() - 2) : QString();
    const qsizetype b = p.indexOf(QLatin1Char(' '));
    return b < 0 ? QString() : Trim(p.mid(b + 1));
}

// Distinguishes three forms of the part: a quoted text alone is the file; a name with a value
// gives its second token as the file; a single word is the file itself. So caption "Town plan"
// plan.xml yields plan.xml and leaves the caption pair, while splash 0 yields no file.
void TMirelParams_::TakeProjectFile(QString &Part)
{
    if (Part.isEmpty())
        return;
    const QString name = GetPartName(Part);
    const QString value = Trim(GetPartValue(Part));
    if (name.isEmpty() && Part.size() >= 2 && IsQuoted(Part)) {
        FileName = Part.mid(1, Part.size() - 2);
        Part.clear();
    } else if (!value.isEmpty()) {
        const QStringList tokens = SplitTokens(value);
        if (tokens.size() >= 2) {
            FileName = tokens.at(1);
            // The value is quoted again so that ReadPairs gets one with blanks back as a single
            // token.
            Part = name + QStringLiteral(" \"") + tokens.at(0) + QLatin1Char('"');
        }
    } else {
        const QStringList tokens = SplitTokens(Part);
        if (!tokens.isEmpty()) {
            FileName = tokens.at(0);
            Part.clear();
        }
    }
}

void TMirelParams_::ReadPairs(const QStringList &Parts)
{
    for (const QString &part : Parts) {
        const QString p = Trim(part);
        if (p.isEmpty())
            continue;
        const QString name = GetPartName(p);
        QString value = GetPartValue(p);
        if (value.isEmpty())
            continue;
        // Only the first token counts as the value, without its quotes. A value written as an
        // empty pair of quotes passes the test above and is stored as an empty text.
        value = NextToken(value);
        if (!name.isEmpty()) {
            // Both lists grow together, which keeps a name and its value at the same index.
            Names.append(name);
            Values.append(value);
        }
    }
}

QString TMirelParams_::GetParamValue(const QString &Name, const QString &Default) const
{
    for (qsizetype i = 0; i < Names.size(); ++i) {
        if (AnsiSameText(Names.at(i), Name))
            return Values.at(i);
    }
    return Default;
}

bool TMirelParams_::ConvertToInt(const QString &Text, qint32 &Value) const
{
    if (!Converter)
        return false;
    qint32 v = 0;
    // The caller's variable is written only after a successful conversion.
    if (Converter->TextToInteger(Text, v) != DC_OK)
        return false;
    Value = v;
    return true;
}

qint32 TMirelParams_::GetIntParam(const QString &Name, qint32 Default) const
{
    qint32 value = 0;
    return ConvertToInt(GetParamValue(Name, QString::number(Default)), value) ? value : Default;
}

bool TMirelParams_::GetBoolParam(const QString &Name, bool Default) const
{
    // The default goes through the same conversion as a given text. Without a converter, digits
    // reach the switch below and end in its default branch, which gives Default again.
    const QString text = GetParamValue(Name, Default ? QStringLiteral("1") : QStringLiteral("0"));
    qint32 value = 0;
    if (ConvertToInt(text, value))
        return value != 0;
    if (text.isEmpty())
        return false;
    switch (text.at(0).unicode()) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return false;
    default:
        return Default;
    }
}

bool IsHelpArgument(const QString &Argument)
{
    return Argument == QLatin1String("--help") || Argument == QLatin1String("-h") || Argument == QLatin1String("/?")
           || Argument == QLatin1String("-?");
}

QString CommandLineHelp()
{
    return QStringLiteral(
        "Usage: mirel32 [project.xml | _newProject] [/switch value]...\n"
        "       mirel32 [/switch value]... [project.xml | _newProject]\n"
        "\n"
        "Opens the project file (\"_newProject\": a new project from the default template). A first argument\n"
        "that names an existing file is the project; otherwise the project is the text after the last switch.\n"
        "Switches start with \"/\" and take one value (a value with blanks in double quotes):\n"
        "  /logfile <file>          the log file (\"_exeName\" next to the program, \"_userData\" in the\n"
        "                           all-users data folder)\n"
        "  /clearlogfile 1          empties that log at start\n"
        "  /splash 0                no splash window\n"
        "  /readPosition 0          the main window keeps its designed place\n"
        "  /notSingleInstance 1     runs beside a running mirel32\n"
        "  /debug <n>               the kernel's debug setting\n"
        "  /caption <text>          the main window's caption\n"
        "  /bmpSize <n>, /bmpWidth <n>, /bmpHeight <n>\n"
        "                           the size of the map windows' drawing bitmap\n"
        "Automation server switches (\"/\" or \"-\", any case, no value):\n"
        "  /REGSERVER, /UNREGSERVER registers or removes the classes clients may create\n"
        "  /AUTOMATION, /EMBEDDING  started for an automation client\n"
        "  --help, -h, /?           prints this text and ends\n");
}

// Produces the text that SplitParts cuts up again: the arguments /caption and Town plan become
// /caption "Town plan". An empty argument is quoted so that it keeps its place.
QString JoinCommandLine(const QStringList &Arguments)
{
    QStringList quoted;
    quoted.reserve(Arguments.size());
    for (const QString &arg : Arguments) {
        if (arg.isEmpty() || arg.contains(QLatin1Char(' ')) || arg.contains(QLatin1Char('\t')))
            quoted.append(QLatin1Char('"') + arg + QLatin1Char('"'));
        else
            quoted.append(arg);
    }
    return quoted.join(QLatin1Char(' '));
}

// The program's own name in argv[0] stays in the text, since StripProgramPath expects it in the
// first part.
QString ProcessCommandLine(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        if (argv && argv[i])
            args.append(QString::fromLocal8Bit(argv[i]));
    }
    return JoinCommandLine(args);
}
