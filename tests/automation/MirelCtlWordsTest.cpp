// mirelctl's own reading, without a server: words of a line, arguments by their parameters, printed values and the
// description read back from the type library.
#include "automation/uMirelTypeLib.h"
#include "mirelctl/uMirelCtl.h"
#include "platform/uOleVariant.h"
#include "platform/uSharedImages.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <gtest/gtest.h>

namespace {

// Exercises the parts of mirelctl that need no server: splitting a line into words, turning words
// into typed arguments, printing typed values and refusing impossible atlas bitmaps. Reading and
// printing depend on a description loaded from the XML that the type library itself produces, so a
// change to the library's members or enumerations can show up here. The helper builds the one
// parameter against which a word is read or a value printed.
TCtlParam P(const char *Type, const char *Direction = "in")
{
    TCtlParam p;
    p.Name = QStringLiteral("Value");
    p.Type = QLatin1String(Type);
    p.Direction = QLatin1String(Direction);
    return p;
}

TEST(MirelCtlWordsTest, LinesSplitAtBlanksOutsideQuotes)
{
    bool ok = false;
    // The backslash escapes a quote inside quotes, so the fourth argument becomes q"r, while
    // outside quotes it stays an ordinary character and s\t keeps both its signs. Runs of blanks
    // make no empty words.
    EXPECT_EQ(SplitCtlLine(QStringLiteral("  a = /Mirel  CreateObject \"x y\" \"q\\\"r\" s\\t"), ok),
              (QStringList {QStringLiteral("a"), QStringLiteral("="), QStringLiteral("/Mirel"), QStringLiteral("CreateObject"),
                            QStringLiteral("x y"), QStringLiteral("q\"r"), QStringLiteral("s\\t")}));
    EXPECT_TRUE(ok);
    // A pair of quotes with nothing between them still counts as a word; without that an empty
    // string could not be given as an argument.
    EXPECT_EQ(SplitCtlLine(QStringLiteral("a \"\" b"), ok), (QStringList {QStringLiteral("a"), QString(), QStringLiteral("b")}));
    // The flag is still true from the line before, so this also shows that an unclosed quote sets
    // it to false.
    SplitCtlLine(QStringLiteral("a \"open"), ok);
    EXPECT_FALSE(ok);
}

TEST(MirelCtlWordsTest, ArgumentsAreReadByTheirParameters)
{
    TCtlDescription d;
    QString error;
    // The description has to load first: the names of enumerations and interfaces used as
    // parameter types below are looked up in it.
    ASSERT_TRUE(d.Load(TypeLibXml(MirelTypeLib()), error)) << qPrintable(error);
    const QHash<QString, QString> vars {{QStringLiteral("w"), QStringLiteral("/Mirel/MapWindow/3")}};
    EXPECT_EQ(ParseCtlArgument(QStringLiteral("-5"), P("I4"), d, vars), QVariant(-5));
    // As an HRESULT the hexadecimal word is taken as a 32-bit pattern, here the negative int
    // -2147024809, although a decimal I4 above 2147483647 is refused further down.
    EXPECT_EQ(ParseCtlArgument(QStringLiteral("0x80070057"), P("HRESULT"), d, vars), QVariant(int(E_INVALIDARG)));
    EXPECT_EQ(ParseCtlArgument(QStringLiteral("di_table"), P("MRDataItemKind"), d, vars), QVariant(4));
    EXPECT_EQ(ParseCtlArgument(QStringLiteral("7"), P("UI4"), d, vars), QVariant(7u));
    EXPECT_EQ(ParseCtlArgument(QStringLiteral("2.5"), P("R8"), d, vars), QVariant(2.5));
    EXPECT_EQ(ParseCtlArgument(QStringLiteral("true"), P("BOOL"), d, vars), QVariant(true));
    EXPECT_EQ(ParseCtlArgument(QStringLiteral("$w"), P("IMapWindow"), d, vars).value<QDBusObjectPath>().path(),
              QStringLiteral("/Mirel/MapWindow/3"));
    // A D-Bus object path cannot be empty, so the null object travels as the root path.
    EXPECT_EQ(ParseCtlArgument(QStringLiteral("nil"), P("IMapWindow"), d, vars).value<QDBusObjectPath>().path(),
              QStringLiteral("/"));
    // Each pair breaks a rule of its type: 3000000000 is above the I4 maximum of 2147483647, an
    // object path needs its leading slash, a VARIANT word needs a known type, a colon and a value
    // that fits (70000 is too large for i2), and an unset variable is an error even where a string
    // is wanted.
    const char *bad[][2] = {{"x", "I4"},          {"3000000000", "I4"}, {"-1", "UI4"},         {"1,5", "R8"},
                            {"yes", "BOOL"},      {"Mirel", "IMapWindow"}, {"i9:1", "VARIANT"}, {"i4", "VARIANT"},
                            {"bytes:0", "VARIANT"}, {"i2:70000", "VARIANT"}, {"$nobody", "BSTR"}, {"x", "IUnknownThing"}};
    for (const auto &b : bad)
        EXPECT_THROW(ParseCtlArgument(QLatin1String(b[0]), P(b[1]), d, vars), ECtlUsage) << b[0] << " as " << b[1];
    // The variable holds plain text; the parameter's type decides whether it becomes a string, as
    // here, or an object path, as above.
    EXPECT_EQ(ParseCtlArgument(QStringLiteral("$w"), P("BSTR"), d, vars), QVariant(QStringLiteral("/Mirel/MapWindow/3")));
}

TEST(MirelCtlWordsTest, ValuesArePrintedWithTheirTypes)
{
    TCtlDescription d;
    QString error;
    ASSERT_TRUE(d.Load(TypeLibXml(MirelTypeLib()), error));
    EXPECT_EQ(FormatCtlValue(QVariant(0), P("I4", "retval"), d), QStringLiteral("I4 0"));
    // A failing HRESULT is printed in hexadecimal, but the success code 1 in decimal.
    EXPECT_EQ(FormatCtlValue(QVariant(int(E_INVALIDARG)), P("HRESULT", "retval"), d), QStringLiteral("HRESULT 0x80070057"));
    EXPECT_EQ(FormatCtlValue(QVariant(1), P("HRESULT", "retval"), d), QStringLiteral("HRESULT 1"));
    // An enumeration is printed as its number with the type I4; the member's name is not looked up
    // on the way out.
    EXPECT_EQ(FormatCtlValue(QVariant(2), P("MRDataItemKind", "retval"), d), QStringLiteral("I4 2"));
    EXPECT_EQ(FormatCtlValue(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/Mirel/MapWindow/2"))),
                             P("IMapWindow", "retval"), d),
              QStringLiteral("DISPATCH /Mirel/MapWindow/2"));
    EXPECT_EQ(FormatCtlValue(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/Mirel/Outside/1"))), P("UNKNOWN", "retval"), d),
              QStringLiteral("UNKNOWN /Mirel/Outside/1"));
    EXPECT_EQ(FormatCtlValue(QVariant(QStringLiteral("x")), P("BSTR", "out"), d), QStringLiteral("BSTR x"));
    // The label comes from the value inside the variant, so a qlonglong is shown as I8 and the
    // word VARIANT does not appear.
    EXPECT_EQ(FormatCtlValue(QVariant::fromValue(QDBusVariant(QVariant::fromValue(qlonglong(5)))), P("VARIANT", "out"), d),
              QStringLiteral("I8 5"));
}

TEST(MirelCtlWordsTest, TheDescriptionReadsBackCompletely)
{
    TCtlDescription d;
    QString error;
    // A failed load must leave a message, and the same object must still take a complete
    // description afterwards.
    EXPECT_FALSE(d.Load(QStringLiteral("<library"), error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(d.Load(TypeLibXml(MirelTypeLib()), error));
    EXPECT_EQ(d.CoClasses.size(), MirelTypeLib().CoClasses.size());
    EXPECT_EQ(d.Interfaces.size(), MirelTypeLib().Interfaces.size());
    EXPECT_EQ(d.Enums.size(), MirelTypeLib().Enums.size());
    // The total of 245 is written out, so adding a member to this interface or taking one away
    // means changing this line too.
    EXPECT_EQ(d.AllMembers(QStringLiteral("IMirel32")).size(), 231 + 14);
    // The setter of a property is found by the prefix put_, which keeps it apart from the getter
    // of the same name.
    const TCtlMember *m = d.FindMember(QStringLiteral("IMirel32"), QStringLiteral("put_caption"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->DispID, 5);
    EXPECT_EQ(m->Params.value(0).Type, QStringLiteral("BSTR"));
}

// "image atlas" refuses, before it asks, a bitmap the program would refuse, saying the limit and the size asked;
// its limit of rows is the program's own.
TEST(MirelCtlWordsTest, AnAtlasBitmapBeyondTheLimitsIsRefusedWithThem)
{
    // The third case passes the limit of 32767 rows and fails on size: a row takes 100000 x 4 =
    // 400000 bytes, so 30000 rows and 44 bytes more make 12000000044. Below 2147483647 there is
    // room for (2147483647 - 44) / 400000 rows, rounded down to 5368. The second case is small in
    // bytes and fails on its rows alone.
    const struct {
        const char *Width, *Height, *Bits;
        std::vector<const char *> Said;
    } cases[] = {
        {"100000", "100000", "32", {"100000 x 100000", "at most 32767 rows"}},
        {"120", "32768", "24", {"120 x 32768", "at most 32767 rows"}},
        {"100000", "30000", "32", {"100000 x 30000", "12000000044 bytes", "2147483647", "at most 5368 rows"}},
        {"0", "80", "24", {"above 0"}},
        {"120", "-5", "24", {"above 0"}},
        {"120", "80", "8", {"16, 24 or 32 bits"}},
    };
    // No connection of this name was ever opened, so the refusals have to come from the arguments
    // alone.
    TMirelCtl ctl(QDBusConnection(QStringLiteral("mirelctl-words-none")));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Width) + " x " + c.Height + " x " + c.Bits);
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(ctl.Image({QStringLiteral("atlas"), QLatin1String(c.Width), QLatin1String(c.Height),
                             QLatin1String(c.Bits), QStringLiteral("atlas.png")},
                            outStream, errStream),
                  2);
        errStream.flush();
        for (const char *part : c.Said)
            EXPECT_TRUE(err.contains(QLatin1String(part))) << qPrintable(err);
        // The refusal goes to the error stream, so a caller that reads the output gets nothing to
        // mistake for a result.
        EXPECT_TRUE(out.isEmpty());
    }
    // The program takes a header of AtlasMaxRows rows, either way up, and no more.
    for (const qint32 sign : {1, -1}) {
        // The block has room for one row more than the limit, at 40 bytes a row, so the second
        // header below is refused for its row count and not for lack of data.
        const qint64 block = 44 + qint64(4) * 10 * (AtlasMaxRows + 1);
        EXPECT_TRUE(TAtlasHeader::Read(TAtlasHeader::Make(10, sign * AtlasMaxRows, 32)).Fits(block));
        EXPECT_FALSE(TAtlasHeader::Read(TAtlasHeader::Make(10, sign * (AtlasMaxRows + 1), 32)).Fits(block));
    }
}

} // namespace
