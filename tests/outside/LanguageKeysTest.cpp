// Every language key the program's sources look up has an English text in languages/mirel.en.
//
// The scan covers every folder of the source tree except the build folders and tests/ (tests look up keys that
// do not exist on purpose). It finds, outside comments:
// - calls of the look-up functions in KeyLookups whose key argument is one string literal (plain or wrapped in
//   QStringLiteral / QLatin1String / QString); a key built at run time ("caKind" + n) cannot be checked;
// - string literals and XML attribute values that are a key between two '|' ("|miFile|").
// A new helper that takes a key by literal belongs into KeyLookups.
#include "outside/uMRLanguageManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// Function goes unescaped into a regular expression in ScanText, so it has to be a plain
// identifier. A call with too few arguments to reach KeyArgument is passed over.
struct TKeyLookup {
    const char *Function;
    int KeyArgument; // 0-based
};

const TKeyLookup KeyLookups[] = {
    {"getText", 0},
    {"getFormText", 0},
    {"LangText", 0},
    {"MenuText", 0},
};

// One entry per place, so a key used twice gives two entries. A key written between bars is stored
// without them: "|miFile|" gives miFile.
struct TKeyUse {
    QString Key;
    QString Where; // file:line
};

// The text with comments replaced by blanks (line breaks kept), string and character literals untouched; and in
// code the same with the contents of the literals masked too (where calls are looked for).
QString StripCppComments(const QString &src, QString *code = nullptr)
{
    // Both copies keep the length and the line breaks of src, because characters are only
    // overwritten, never removed. ScanText relies on this: it takes an offset found in the masked
    // code and uses it in the stripped text.
    QString out = src;
    QString masked = src;
    enum { Code, Line, Block, Str, Chr, Raw } state = Code;
    QString rawEnd;
    for (qsizetype i = 0; i < src.size(); ++i) {
        const QChar c = src[i];
        const QChar n = i + 1 < src.size() ? src[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == QLatin1Char('/') && n == QLatin1Char('/')) {
                state = Line;
                out[i] = QLatin1Char(' ');
            } else if (c == QLatin1Char('/') && n == QLatin1Char('*')) {
                state = Block;
                out[i] = QLatin1Char(' ');
            } else if (c == QLatin1Char('R') && n == QLatin1Char('"')) {
                // A raw literal has to be recognised before the plain quote, since backslashes and
                // quotes inside it have no special meaning. Its end depends on the delimiter
                // before the parenthesis: R"x( is closed by )x", and R"( by )".
                const qsizetype open = src.indexOf(QLatin1Char('('), i + 2);
                if (open > 0) {
                    rawEnd = QLatin1Char(')') + src.mid(i + 2, open - i - 2) + QLatin1Char('"');
                    state = Raw;
                    i = open;
                }
            } else if (c == QLatin1Char('"')) {
                state = Str;
            } else if (c == QLatin1Char('\'') && !(i > 0 && src[i - 1].isLetterOrNumber())) {
                state = Chr; // not a digit separator (1'000)
            }
            break;
        case Line:
            if (c == QLatin1Char('\n'))
                state = Code;
            else
                out[i] = QLatin1Char(' ');
            break;
        case Block:
            if (c == QLatin1Char('*') && n == QLatin1Char('/')) {
                out[i] = out[i + 1] = QLatin1Char(' ');
                ++i;
                state = Code;
            } else if (c != QLatin1Char('\n')) {
                out[i] = QLatin1Char(' ');
            }
            break;
        case Str:
        case Chr:
            // Masks the backslash with the character after it and steps over both, so an escaped
            // quote does not end the literal. A line break after the backslash stays, which keeps
            // the line numbers right.
            if (c == QLatin1Char('\\')) {
                masked[i] = QLatin1Char('_');
                if (i + 1 < src.size() && src[i + 1] != QLatin1Char('\n'))
                    masked[i + 1] = QLatin1Char('_');
                // A line break also ends the literal, so a quote that is never closed cannot
                // swallow the rest of the source. The quotes themselves stay visible in the masked
                // code.
                ++i;
            } else if ((state == Str && c == QLatin1Char('"')) || (state == Chr && c == QLatin1Char('\'')) ||
                     c == QLatin1Char('\n'))
                state = Code;
            else
                masked[i] = QLatin1Char('_');
            break;
        case Raw:
            // The closing sequence is compared as a whole, so a lone quote or parenthesis inside
            // the raw text does not end it. The loop's own increment makes up for the 1 subtracted
            // here.
            if (src.mid(i, rawEnd.size()) == rawEnd) {
                i += rawEnd.size() - 1;
                state = Code;
            } else if (c != QLatin1Char('\n')) {
                masked[i] = QLatin1Char('_');
            }
            break;
        }
        // Carries the blank written to out over to the masked copy, so a function name inside a
        // comment is not taken for a call.
        if (state == Line || state == Block)
            masked[i] = out[i];
    }
    if (code)
        *code = masked;
    return out;
}

// Blanks are written instead of cutting the comment out, so LineOf still gives the line in the
// original file.
QString StripXmlComments(const QString &src)
{
    QString out = src;
    qsizetype from = 0;
    while ((from = out.indexOf(QLatin1String("<!--"), from)) >= 0) {
        qsizetype end = out.indexOf(QLatin1String("-->"), from);
        // A comment that is never closed runs to the end of the text; otherwise the three
        // characters of the end mark are blanked too.
        end = end < 0 ? out.size() : end + 3;
        for (qsizetype i = from; i < end; ++i)
            if (out[i] != QLatin1Char('\n'))
                out[i] = QLatin1Char(' ');
        from = end;
    }
    return out;
}

// Lines count from 1: the result is the number of line breaks before pos, plus one.
int LineOf(const QString &text, qsizetype pos)
{
    return int(text.left(pos).count(QLatin1Char('\n'))) + 1;
}

// The arguments of the call whose '(' is at open, split at top-level commas; empty when the call does not close.
QStringList CallArguments(const QString &text, qsizetype open)
{
    QStringList args;
    QString current;
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        // Brackets and commas within a string literal must not split the arguments, and an escaped
        // quote must not end it.
        if (inString) {
            current += c;
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text[++i];
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            inString = true;
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            // A closing bracket at depth 0 belongs to the call itself, so the last argument is
            // complete.
            if (depth == 0) {
                args << current.trimmed();
                return args;
            }
            --depth;
        }
        if (c == QLatin1Char(',') && depth == 0) {
            args << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    return {};
}

// The key an argument holds when it is exactly one literal key.
QString LiteralKey(const QString &argument)
{
    // The anchors make the whole argument count: "caKind" + QString::number(k) fails because text
    // follows the literal, and "not a key" fails because of its spaces. The wrapper and the
    // closing parenthesis are optional independently of each other here, so the pair is checked
    // below.
    static const QRegularExpression re(QStringLiteral(
        "^(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString)\\s*\\(\\s*)?\"([A-Za-z_][A-Za-z0-9_]*)\"\\s*\\)?$"));
    const QRegularExpressionMatch m = re.match(argument);
    if (!m.hasMatch())
        return QString();
    // A wrapper's parenthesis must be closed, a plain literal has none.
    const bool wrapped = !argument.startsWith(QLatin1Char('"'));
    return wrapped == argument.endsWith(QLatin1Char(')')) ? m.captured(1) : QString();
}

// text and code must have equal length. For XML the code argument is not read.
void ScanText(const QString &text, const QString &code, bool cpp, const QString &file, QList<TKeyUse> &uses)
{
    if (cpp) {
        for (const TKeyLookup &lookup : KeyLookups) {
            // The word boundary keeps a longer name that merely ends in the function's name from
            // matching. The pattern ends with the parenthesis, so capturedEnd() - 1 is its
            // position.
            const QRegularExpression call(QStringLiteral("\\b%1\\s*\\(").arg(QLatin1String(lookup.Function)));
            for (auto it = call.globalMatch(code); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                // The call is located in code, where literals are masked, but its arguments are
                // read from text, where the key is still legible.
                const QStringList args = CallArguments(text, m.capturedEnd() - 1);
                if (args.size() <= lookup.KeyArgument)
                    continue;
                const QString key = LiteralKey(args[lookup.KeyArgument]);
                if (!key.isEmpty())
                    uses.append({key, QStringLiteral("%1:%2").arg(file).arg(LineOf(text, m.capturedStart()))});
            }
        }
    }
    // Runs over text, as the masked code no longer holds the keys. The quotes must touch the bars,
    // so "a|b|" gives nothing. Both kinds of quote are accepted because XML attributes may use
    // either.
    static const QRegularExpression barred(QStringLiteral("[\"']\\|([A-Za-z_][A-Za-z0-9_]*)\\|[\"']"));
    for (auto it = barred.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        uses.append({m.captured(1), QStringLiteral("%1:%2").arg(file).arg(LineOf(text, m.capturedStart()))});
    }
}

QList<TKeyUse> ScanSource(const QString &text, const QString &file)
{
    QList<TKeyUse> uses;
    if (file.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
        const QString xml = StripXmlComments(text);
        ScanText(xml, xml, false, file, uses);
    } else {
        QString code;
        const QString stripped = StripCppComments(text, &code);
        ScanText(stripped, code, true, file, uses);
    }
    return uses;
}

// path is a folder below root, and only its first part decides: tests/outside is skipped,
// src/tests is not. A build folder with another name is recognised by the CMakeCache.txt that
// CMake writes into it.
bool SkippedFolder(const QString &root, const QString &path)
{
    const QString rel = QDir(root).relativeFilePath(path);
    const QString first = rel.section(QLatin1Char('/'), 0, 0);
    return first.startsWith(QLatin1String("build")) || first.startsWith(QLatin1Char('.')) ||
           first == QLatin1String("tests") || first == QLatin1String("languages") ||
           QFile::exists(QDir(root).filePath(first) + QStringLiteral("/CMakeCache.txt"));
}

// Both pointers must be valid. found is only incremented, so the caller has to set it to 0 first.
QStringList KeysWithoutEnglishText(QString *report, int *found)
{
    const QString root = QStringLiteral(MIREL_SOURCE_DIR);
    QFile english(root + QStringLiteral("/languages/mirel.en"));
    if (!english.open(QIODevice::ReadOnly)) {
        *report = QStringLiteral("cannot read ") + english.fileName();
        // A non-empty result makes the calling test fail, with the reason in the report, instead
        // of passing without any texts to compare.
        return {QStringLiteral("<languages/mirel.en>")};
    }
    QHash<QString, QHash<QString, QString>> texts;
    TMRLanguageManager::ParseLanguageText(QString::fromUtf8(english.readAll()), QStringLiteral("en"),
                                          QStringLiteral("en"), texts);
    const QHash<QString, QString> &en = texts[QStringLiteral("en")];

    QStringList missing;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Files directly in root need the exception: root relative to itself is ".", which
        // SkippedFolder would take for a hidden folder.
        if (SkippedFolder(root, QFileInfo(path).path()) && QFileInfo(path).path() != root)
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const TKeyUse &use : ScanSource(QString::fromUtf8(f.readAll()), QDir(root).relativeFilePath(path))) {
            // Counts each use, including repeated ones, whereas a missing key is reported only
            // with the first place it was found.
            ++*found;
            if (en.contains(use.Key) || missing.contains(use.Key))
                continue;
            missing << use.Key;
            *report += QStringLiteral("  %1  (%2)\n").arg(use.Key, use.Where);
        }
    }
    return missing;
}
} // namespace

TEST(LanguageKeys, ScannerFindsLiteralLookupsOnly)
{
    const QString source = QStringLiteral(
        "lm->getText(\"btOK\");\n"
        "x = lm->getText(QStringLiteral(\"caTitle\")) + lm->getFormText(QLatin1String(\"txPoints\"), 4);\n"
        "// lm->getText(\"msInComment\")\n"
        "/* getText(\"msInBlock\") */ y = getText(\"caKind\" + QString::number(k));\n"
        "z = getText(QStringLiteral(\"caBuilt\") + s); w = getText(key);\n"
        "const char *s = \"getText(\\\"msInString\\\")\"; t = QStringLiteral(\"|miFile|\"); u = \"a|b|\";\n"
        "v = getText(\"not a key\"); q = R\"(getText(\"msRaw\"))\"; lm->getText(\n  \"msSecondLine\");\n");
    QStringList keys;
    QStringList where;
    for (const TKeyUse &u : ScanSource(source, QStringLiteral("a.cpp"))) {
        keys << u.Key;
        where << u.Where;
    }
    // ScanText goes through the source once per function and once more for barred keys, so the
    // uses do not come in text order.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"btOK", "caTitle", "miFile", "msSecondLine", "txPoints"}));
    EXPECT_TRUE(where.contains(QStringLiteral("a.cpp:7")));

    const QString xml = QStringLiteral("<Menu>\n<!-- <Item Caption=\"|miOld|\"/> -->\n"
                                       "<Item Caption=\"|miOpen|\" Action=\"open\"/><Item Caption='|miClose|'/></Menu>");
    keys.clear();
    for (const TKeyUse &u : ScanSource(xml, QStringLiteral("menu.xml")))
        keys << u.Key;
    // No sorting here: XML gets a single pass, so the keys come in the order of the text.
    EXPECT_EQ(keys, (QStringList{"miOpen", "miClose"}));
}

TEST(LanguageKeys, EveryKeyTheSourcesLookUpHasAnEnglishText)
{
    QString report;
    int found = 0;
    const QStringList missing = KeysWithoutEnglishText(&report, &found);
    // Without this check a wrong source folder would yield no missing keys and the test would pass
    // without having compared anything.
    EXPECT_GT(found, 0) << "the scan found no look-up at all in " MIREL_SOURCE_DIR;
    EXPECT_TRUE(missing.isEmpty()) << "Language keys without an English text in languages/mirel.en:\n"
                                   << report.toStdString();
}

TEST(LanguageKeys, TheEnglishTextsSpellColourOneWay)
{
    QFile file(QStringLiteral(MIREL_SOURCE_DIR "/languages/mirel.en"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Names of things ("MirelColorTransfer") are no words of the text.
    static const QRegularExpression american(QStringLiteral("(?<![A-Za-z])[Cc]olors?(?![A-Za-z])"));
    QStringList found;
    int line = 0;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        // Counted before any line is skipped, so the number reported matches the file.
        ++line;
        const QString text = QString::fromUtf8(raw);
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // Comment lines and lines without a text are passed over. Only what follows the first '='
        // is searched, so a key may contain the other spelling.
        if (text.startsWith(QLatin1Char('#')) || eq < 0)
            continue;
        if (american.match(text.mid(eq + 1)).hasMatch())
            found << QStringLiteral("%1: %2").arg(line).arg(text);
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
