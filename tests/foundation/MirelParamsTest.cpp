// The command line of mirel32: slash grammar, the project file, and the typed getters.
#include "foundation/uMirelParams.h"
#include "outside/uComFactory.h"
#include "platform/uProgramInfo.h"

#include <QFile>
#include <QPair>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Program = QStringLiteral("/opt/mirel/bin/mirel32");

using TPairs = QList<QPair<QString, QString>>;

TPairs PairsOf(const TMirelParams_ &p)
{
    TPairs pairs;
    for (qsizetype i = 0; i < p.Names.size(); ++i)
        pairs.append({p.Names.at(i), p.Values.at(i)});
    return pairs;
}

struct TCase {
    const char *Text; // after the program path
    const char *FileName;
    TPairs Pairs;
};

} // namespace

TEST(MirelParams, SplitsPairsAndTheProjectFile)
{
    const TCase cases[] = {
        // The worked example, with a Windows path and with a path of this system.
        {R"(/splash 0 /caption "Town plan" C:\maps\plan.xml)", R"(C:\maps\plan.xml)",
         {{"splash", "0"}, {"caption", "Town plan"}}},
        {R"(/splash 0 /caption "Town plan" /home/ann/maps/plan.xml)", "/home/ann/maps/plan.xml",
         {{"splash", "0"}, {"caption", "Town plan"}}},
        // The positional marker is a file name like any other.
        {"/splash 0 _newProject", "_newProject", {{"splash", "0"}}},
        {"_newProject", "_newProject", {}},
        // No slash: the file alone; quoted, it keeps its blanks.
        {"/home/ann/plan.xml", "/home/ann/plan.xml", {}},
        {R"("/home/ann/my maps/plan.xml")", "/home/ann/my maps/plan.xml", {}},
        {R"(/caption x "/home/ann/my maps/plan.xml")", "/home/ann/my maps/plan.xml", {{"caption", "x"}}},
        // An unquoted path with a blank is no file: the text before the blank is a name, the rest its value.
        {R"(C:\My Maps\plan.xml)", "", {{R"(C:\My)", R"(Maps\plan.xml)"}}},
        // A name without a value stores nothing; as the whole last part it is the file.
        {"/splash /debug", "debug", {}},
        {"/readPosition /splash 0", "", {{"splash", "0"}}},
        // Repeated names are all kept (the getter takes the first).
        {"/debug 1 /debug 2", "", {{"debug", "1"}, {"debug", "2"}}},
        // Two quotes give an empty value.
        {R"(/caption "" /splash 0)", "", {{"caption", ""}, {"splash", "0"}}},
        // An unquoted value keeps its first word.
        {"/caption Town plan /splash 0", "", {{"caption", "Town"}, {"splash", "0"}}},
        // A slash inside a word or a quote starts nothing.
        {R"(/caption "a/b" /logfile /tmp/mirel.log)", "", {{"caption", "a/b"}, {"logfile", "/tmp/mirel.log"}}},
        {"/plan.xml", "/plan.xml", {}},
        // A line break separates parameters too.
        {"/splash 0\ncaption x", "", {{"splash", "0"}, {"caption", "x"}}},
        {"", "", {}},
    };
    for (const TCase &c : cases) {
        const QString text = Program + QLatin1Char(' ') + QString::fromUtf8(c.Text);
        const TMirelParams_ p(text, Program);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(p.CmdLine, text);
        EXPECT_EQ(p.FileName, QString::fromUtf8(c.FileName));
        EXPECT_EQ(PairsOf(p), c.Pairs);
        EXPECT_EQ(p.Names.size(), p.Values.size());
    }
}

TEST(MirelParams, RemovesTheProgramPathHoweverItIsWritten)
{
    const QString args = QStringLiteral(" /splash 0 plan.xml");
    const QStringList programs = {
        Program,                                        // the full path
        QStringLiteral("\"/opt/mirel/bin/mirel32\""),   // quoted
        QStringLiteral("./MIREL32"),                    // the file name, any case
        QStringLiteral("\"/opt/my apps/mirel32\""),     // another folder, quoted, with a blank
        QStringLiteral("/opt/my apps/mirel32"),         // the same unquoted (else "/opt/my" became a name)
    };
    for (const QString &program : programs) {
        const TMirelParams_ p(program + args, Program);
        SCOPED_TRACE(program.toStdString());
        EXPECT_EQ(p.FileName, QStringLiteral("plan.xml"));
        EXPECT_EQ(PairsOf(p), (TPairs{{"splash", "0"}}));
    }
    // The program's name with an extension is found without it as well.
    const TMirelParams_ p(QStringLiteral("MIREL32 x /splash 0"), QStringLiteral("C:/Mirel/mirel32.exe"));
    EXPECT_EQ(PairsOf(p), (TPairs{{"splash", "0"}}));
    // A part that does not hold the program's path is only trimmed.
    const TMirelParams_ other(QStringLiteral("viewer x /splash 0"), Program);
    EXPECT_EQ(PairsOf(other), (TPairs{{"viewer", "x"}, {"splash", "0"}}));
    // Without a path given, the running program's own is looked for.
    const TMirelParams_ running(JoinCommandLine({ProgramFileName(), QStringLiteral("x"), QStringLiteral("/splash"),
                                                 QStringLiteral("0")}));
    EXPECT_EQ(PairsOf(running), (TPairs{{"splash", "0"}}));
    // Empty and missing command lines give nothing.
    const TMirelParams_ empty(QString(), Program);
    EXPECT_TRUE(empty.FileName.isEmpty());
    EXPECT_TRUE(empty.Names.isEmpty());
}

TEST(MirelParams, TheProcessCommandLineReadsBackAsItsArguments)
{
    const QStringList args = {Program, QStringLiteral("/caption"), QStringLiteral("Town plan"),
                              QStringLiteral("/splash"), QStringLiteral("0"),
                              QStringLiteral("/home/ann/my maps/plan.xml")};
    const QString text = JoinCommandLine(args);
    EXPECT_EQ(text, Program + QStringLiteral(" /caption \"Town plan\" /splash 0 \"/home/ann/my maps/plan.xml\""));
    const TMirelParams_ p(text, Program);
    EXPECT_EQ(p.FileName, QStringLiteral("/home/ann/my maps/plan.xml"));
    EXPECT_EQ(PairsOf(p), (TPairs{{"caption", "Town plan"}, {"splash", "0"}}));

    QByteArray a0 = Program.toLocal8Bit(), a1 = "/debug", a2 = "", a3 = "x";
    char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
    EXPECT_EQ(ProcessCommandLine(4, argv), Program + QStringLiteral(" /debug \"\" x"));
}

TEST(MirelParams, TheProjectMayStandFirstWhenItNamesAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plan = dir.filePath(QStringLiteral("plan.xml"));
    const QString spaced = dir.filePath(QStringLiteral("my maps.xml"));
    const QString other = dir.filePath(QStringLiteral("other.xml"));
    for (const QString &file : {plan, spaced, other}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Project/>");
    }
    const QString missing = dir.filePath(QStringLiteral("missing.xml"));
    struct TLeadCase {
        QStringList Arguments; // after the program
        QString FileName;
        TPairs Pairs;
    };
    const TLeadCase cases[] = {
        // The order of the synopsis: the project, then the switches.
        {{plan, QStringLiteral("/logfile"), QStringLiteral("l.txt")}, plan, {{"logfile", "l.txt"}}},
        {{plan, QStringLiteral("/splash"), QStringLiteral("0"), QStringLiteral("/debug"), QStringLiteral("2")},
         plan,
         {{"splash", "0"}, {"debug", "2"}}},
        {{spaced, QStringLiteral("/splash"), QStringLiteral("0")}, spaced, {{"splash", "0"}}},
        {{QStringLiteral("_newProject"), QStringLiteral("/splash"), QStringLiteral("0")}, "_newProject", {{"splash", "0"}}},
        // The project last, as before.
        {{QStringLiteral("/splash"), QStringLiteral("0"), plan}, plan, {{"splash", "0"}}},
        // A first file wins over a word after the last switch, which stays out of its value.
        {{plan, QStringLiteral("/splash"), QStringLiteral("0"), other}, plan, {{"splash", "0"}}},
        // A first word that names no file is no project: the rule of the last switch holds.
        {{missing, QStringLiteral("/splash"), QStringLiteral("0")}, "", {{"splash", "0"}}},
        {{missing, QStringLiteral("/splash"), QStringLiteral("0"), plan}, plan, {{"splash", "0"}}},
    };
    for (const TLeadCase &c : cases) {
        const QString text = JoinCommandLine(QStringList{Program} + c.Arguments);
        SCOPED_TRACE(text.toStdString());
        const TMirelParams_ p(text, Program);
        EXPECT_EQ(p.FileName, c.FileName);
        EXPECT_EQ(PairsOf(p), c.Pairs);
    }
}

TEST(MirelParams, HelpIsAskedByItsUsualSpellingsOnly)
{
    for (const char *word : {"--help", "-h", "/?", "-?"})
        EXPECT_TRUE(IsHelpArgument(QString::fromLatin1(word))) << word;
    for (const char *word : {"help", "/help", "-help", "--HELP", "/h", "h", "plan.xml"})
        EXPECT_FALSE(IsHelpArgument(QString::fromLatin1(word))) << word;
    // The text names every switch the program reads.
    const QString help = CommandLineHelp();
    for (const char *name : {"logfile", "clearlogfile", "splash", "readPosition", "notSingleInstance", "debug",
                             "caption", "bmpSize", "REGSERVER", "UNREGSERVER", "AUTOMATION", "EMBEDDING", "_newProject"})
        EXPECT_TRUE(help.contains(QLatin1String(name))) << name;
}

TEST(MirelParams, TypedGettersFallBackToTheDefault)
{
    const TMirelParams_ p(Program + QStringLiteral(R"( /Splash no /debug 3 /bmpSize $10 /readPosition maybe)"
                                                   R"( /caption "" /notSingleInstance Yes /bmpWidth 1x /debug 9)"),
                          Program);
    // Names ignore case; the first of repeated names wins.
    EXPECT_EQ(p.GetParamValue(QStringLiteral("SPLASH"), QStringLiteral("?")), QStringLiteral("no"));
    EXPECT_EQ(p.GetParamValue(QStringLiteral("logfile"), QStringLiteral("?")), QStringLiteral("?"));
    EXPECT_EQ(p.GetParamValue(QStringLiteral("caption"), QStringLiteral("?")), QString());
    EXPECT_EQ(p.GetIntParam(QStringLiteral("debug"), -1), 3);
    EXPECT_EQ(p.GetIntParam(QStringLiteral("bmpSize"), 0), 16);
    EXPECT_EQ(p.GetIntParam(QStringLiteral("bmpWidth"), 0), 0);
    EXPECT_EQ(p.GetIntParam(QStringLiteral("bmpHeight"), -7), -7);
    EXPECT_FALSE(p.GetBoolParam(QStringLiteral("splash"), true));
    EXPECT_TRUE(p.GetBoolParam(QStringLiteral("notSingleInstance"), false));
    EXPECT_TRUE(p.GetBoolParam(QStringLiteral("readPosition"), true));
    EXPECT_FALSE(p.GetBoolParam(QStringLiteral("readPosition"), false));
    EXPECT_FALSE(p.GetBoolParam(QStringLiteral("caption"), true)); // an empty value is false
    EXPECT_TRUE(p.GetBoolParam(QStringLiteral("missing"), true));
    EXPECT_FALSE(p.GetBoolParam(QStringLiteral("missing"), false));

    struct {
        const char *Value;
        bool WithTrue;
        bool WithFalse;
    } splash[] = {
        {"no", false, false}, {"False", false, false}, {"0", false, false}, {"2", true, true},
        {"-1", true, true},   {"true", true, true},    {"y", true, true},   {"maybe", true, false},
    };
    for (const auto &c : splash) {
        const TMirelParams_ q(Program + QStringLiteral(" /splash ") + QLatin1String(c.Value), Program);
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(q.GetBoolParam(QStringLiteral("splash"), true), c.WithTrue);
        EXPECT_EQ(q.GetBoolParam(QStringLiteral("splash"), false), c.WithFalse);
    }
}

TEST(MirelParams, WithoutAConverterEveryConversionFails)
{
    const TComClassOverride noConverter(PROGID_DATACONVERTMR, [] { return ComPtr<IUnknown>(); });
    const TMirelParams_ p(Program + QStringLiteral(" /debug 3 /splash 0 /readPosition no"), Program);
    EXPECT_FALSE(p.Converter);
    EXPECT_EQ(p.GetParamValue(QStringLiteral("debug"), QString()), QStringLiteral("3"));
    EXPECT_EQ(p.GetIntParam(QStringLiteral("debug"), -1), -1);
    EXPECT_TRUE(p.GetBoolParam(QStringLiteral("splash"), true)); // "0" is no number now, and no letter either
    EXPECT_FALSE(p.GetBoolParam(QStringLiteral("readPosition"), true));
}

TEST(MirelParams, Tokens)
{
    QString s = QStringLiteral(R"(  "Town plan" C:\plan.xml more)");
    EXPECT_EQ(TMirelParams_::NextToken(s), QStringLiteral("Town plan"));
    EXPECT_EQ(s, QStringLiteral(R"( C:\plan.xml more)"));
    EXPECT_EQ(TMirelParams_::NextToken(s), QStringLiteral(R"(C:\plan.xml)"));
    EXPECT_EQ(TMirelParams_::NextToken(s), QStringLiteral("more"));
    EXPECT_TRUE(s.isEmpty());
    // An unclosed quote takes the rest.
    s = QStringLiteral(R"("open end )");
    EXPECT_EQ(TMirelParams_::NextToken(s), QStringLiteral("open end"));
    EXPECT_EQ(TMirelParams_::SplitTokens(QStringLiteral(R"("a" "" b)")),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_EQ(TMirelParams_::GetPartName(QStringLiteral(R"( "quoted part" )")), QString());
    EXPECT_EQ(TMirelParams_::GetPartValue(QStringLiteral(R"( "quoted part" )")), QStringLiteral("quoted part"));
    EXPECT_EQ(TMirelParams_::GetPartName(QStringLiteral("splash 0")), QStringLiteral("splash"));
    EXPECT_EQ(TMirelParams_::GetPartValue(QStringLiteral("single")), QString());
}
