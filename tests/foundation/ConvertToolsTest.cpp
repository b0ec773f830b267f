/*
 * Checks conversions between texts and integers, floats, colours, degrees and shortcut codes,
 * mostly through tables of inputs and expected results. ConvertError turns a raised EConvertError
 * into its message, so the wording can be compared like any other text. Number texts depend on the
 * shared FormatSettings, which TDecimalSeparator changes for one scope and then restores. Several
 * checks outside such a scope rely on '.' for decimals and ',' for thousands.
 */
#include "foundation/uConvertTools.h"

#include <gtest/gtest.h>

namespace {
// The conversion error's message for a text, or "" when the call did not raise it.
template<class F>
QString ConvertError(F &&f)
{
    // Only EConvertError is caught; an exception of another type passes through and fails the
    // test.
    try {
        f();
    } catch (const EConvertError &e) {
        return e.Message();
    }
    // An empty result means that nothing was raised, so tests can use isEmpty() where the exact
    // wording belongs to the run time.
    return QString();
}

// Switches the run time's decimal separator for one test.
struct TDecimalSeparator {
    // Saves the complete settings in the initialiser list, before the body changes them.
    explicit TDecimalSeparator(QChar c)
        : Saved(FormatSettings())
    {
        FormatSettings().DecimalSeparator = c;
        // The two separators must differ: a decimal ',' moves '.' to the thousands, and any other
        // decimal separator gets ','.
        FormatSettings().ThousandSeparator = c == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    }
    // Runs on every way out of the scope, a failed ASSERT included, so the changed separators do
    // not leak into the next test.
    ~TDecimalSeparator() { FormatSettings() = Saved; }
    TFormatSettings Saved;
};

// Built from the code point, which keeps the expected texts independent of the encoding of the
// source file.
const QString Deg(QChar(0x00B0));
} // namespace

TEST(ConvertTools, TextToIntReadsDecimalAndHexadecimal)
{
    // '#', '$' and "0x" in either case mark hexadecimal, and outer spaces are dropped. Eight
    // digits fill all 32 bits, so "#FFFFFFFF" reads as -1. Nine significant digits give 0 and no
    // error, whereas "#00000001F" has only two significant ones.
    const struct {
        const char *Text;
        qint32 Value;
    } cases[] = {
        {" #1F ", 31},       {"0X1f", 31},      {"0x1F", 31},     {"$ff", 255}, {"-12", -12}, {"  42", 42},
        {"#FFFFFFFF", -1},   {"#00000001F", 31}, // leading zeros do not make a text too long
        {"#1FFFFFFFF", 0},   // too long for 32 bits
        {"#", 0},            {"0x", 0},          // a prefix alone
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextToInt(QString::fromUtf8(c.Text)), c.Value) << c.Text;
}

TEST(ConvertTools, TextToIntRaisesForMalformedTexts)
{
    // The message quotes what is left after spaces and prefix have been removed: "#G1" is reported
    // as 'G1' and three spaces as ''.
    EXPECT_EQ(ConvertError([] { TextToInt(QStringLiteral("#G1")); }),
              QStringLiteral("'G1' is not a valid integer value !"));
    EXPECT_EQ(ConvertError([] { TextToInt(QStringLiteral("0x1Z")); }),
              QStringLiteral("'1Z' is not a valid integer value !"));
    EXPECT_EQ(ConvertError([] { TextToInt(QStringLiteral("   ")); }),
              QStringLiteral("'' is not a valid integer value !"));
    // A decimal text goes through the run time's conversion and keeps its error.
    EXPECT_FALSE(ConvertError([] { TextToInt(QStringLiteral("12a")); }).isEmpty());
    // Beyond the 32-bit limit of 2147483647 a decimal text raises, unlike an overlong hexadecimal
    // one, which gives 0.
    EXPECT_FALSE(ConvertError([] { TextToInt(QStringLiteral("99999999999")); }).isEmpty());

    // The default replaces only an error. A prefix alone converts to 0, so the 5 is not used here.
    EXPECT_EQ(TextToIntDef(QStringLiteral("$"), 5), 0);
    EXPECT_EQ(TextToIntDef(QStringLiteral("x"), 5), 5);
    EXPECT_EQ(TextToIntDef(QStringLiteral("#G"), 5), 5);
}

TEST(ConvertTools, HexAndIntegerTexts)
{
    EXPECT_EQ(HexToInt(QStringLiteral("ff")), 255);
    EXPECT_EQ(HexToInt(QString()), 0);
    // The leading 1 is shifted out of the 32 bits. TextToInt answers 0 for a text of this length
    // instead.
    EXPECT_EQ(HexToInt(QStringLiteral("123456789")), 0x23456789); // more than eight digits wrap
    EXPECT_EQ(ConvertError([] { HexToInt(QStringLiteral("1G")); }), QStringLiteral("HexToInt convert error"));
    // Takes bare digits only, so even the '#' that TextToInt accepts is an error here.
    EXPECT_EQ(ConvertError([] { HexToInt(QStringLiteral("#1F")); }), QStringLiteral("HexToInt convert error"));

    // Characters and their places are judged, not whether the text has a value: a lone "-" passes
    // both checks. An 'x' gets through in second or third place ("1x2", "12x") but not in fourth
    // ("123x").
    const struct {
        const char *Text;
        bool Hex;
        bool Integer;
    } cases[] = {
        {"", false, false},      {"0x1F", true, false}, {"1x2", true, false},  {"12x", true, false},
        {"123x", false, false},  {"-", true, true},     {"#ff", true, false},  {"$1a", true, false},
        {"-12", true, true},     {"12", true, true},    {"1-2", false, false}, {"g1", false, false},
        {"abc", true, false},    {"1.5", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsHexNumberText(QString::fromUtf8(c.Text)), c.Hex) << c.Text;
        EXPECT_EQ(IsIntegerText(QString::fromUtf8(c.Text)), c.Integer) << c.Text;
    }

    // Empty, blank and non-integer texts fall back to 65; "9.5" is not cut to 9. Hexadecimal is
    // understood, so "$10" gives 16.
    EXPECT_EQ(VersionTextToInt(QString()), 65);
    EXPECT_EQ(VersionTextToInt(QStringLiteral("  ")), 65);
    EXPECT_EQ(VersionTextToInt(QStringLiteral("95")), 95);
    EXPECT_EQ(VersionTextToInt(QStringLiteral(" $10")), 16);
    EXPECT_EQ(VersionTextToInt(QStringLiteral("9.5")), 65);
}

TEST(ConvertTools, TryTextToFloatAcceptsEitherSeparator)
{
    // Running the body once per separator makes each of the two texts native in one pass and
    // foreign in the other.
    for (QChar sep : {QLatin1Char('.'), QLatin1Char(',')}) {
        TDecimalSeparator locale(sep);
        double v = 0;
        EXPECT_TRUE(TryTextToFloat(QStringLiteral("3.5"), v));
        EXPECT_EQ(v, 3.5);
        v = 0;
        EXPECT_TRUE(TryTextToFloat(QStringLiteral("3,5"), v));
        EXPECT_EQ(v, 3.5);
        // A preset value lets the check below tell an untouched result from one overwritten with
        // 0.
        v = 7;
        EXPECT_FALSE(TryTextToFloat(QString(), v));
        EXPECT_FALSE(TryTextToFloat(QStringLiteral("abc"), v));
        EXPECT_EQ(v, 7); // unchanged on failure
    }
    double v = 0;
    // With '.' as the decimal separator the text becomes "1.234.5", which is no number.
    EXPECT_FALSE(TryTextToFloat(QStringLiteral("1,234.5"), v)); // only the first foreign separator is replaced
    EXPECT_TRUE(TryTextToFloat(QStringLiteral(" -2.5e3 "), v));
    EXPECT_EQ(v, -2500);
}

TEST(ConvertTools, TruthValuesAndColours)
{
    // Empty text, "false" in either case and zero in decimal or hexadecimal are false. Other texts
    // count as true, even one like "abc" that is neither a number nor a truth word.
    const struct {
        const char *Text;
        bool Value;
    } bools[] = {{"", false},     {"0", false},   {"false", false}, {"FALSE", false}, {"TRUE", true},
                 {"true", true},  {"abc", true},  {"1", true},      {"#0", false},    {"-3", true}};
    for (const auto &c : bools)
        EXPECT_EQ(TextToBool(QString::fromUtf8(c.Text)), c.Value) << c.Text;

    // TColor keeps red in the lowest byte, so '#' with six digits is read as RRGGBB and swapped:
    // "#102030" gives 0x302010. A shorter '#' text, a '$' text and a decimal one are taken as the
    // stored value, so "$0000FF" is red.
    const struct {
        const char *Text;
        TColor Colour;
    } colours[] = {{" Navy ", 0x800000},   {"red", 0x0000FF},     {"AQUA", 0xFFFF00}, {"#00FF00", 0x00FF00},
                   {"#FF0000", 0x0000FF},  {"#102030", 0x302010}, {"#FFF", 0x000FFF}, {"$0000FF", 0x0000FF},
                   {"255", 0x0000FF},      {"gray", 0x808080},    {"fuchsia", 0xFF00FF}};
    for (const auto &c : colours)
        EXPECT_EQ(TextToColor(QString::fromUtf8(c.Text)), c.Colour) << c.Text;
    // The whole text is quoted with its '#', whereas TextToInt quotes the digits alone.
    EXPECT_EQ(ConvertError([] { TextToColor(QStringLiteral("#0000GG")); }),
              QStringLiteral("'#0000GG' is not a valid integer value !"));
    EXPECT_FALSE(ConvertError([] { TextToColor(QStringLiteral("brown")); }).isEmpty());

    EXPECT_EQ(ColorToHTML(clRed), QStringLiteral("#FF0000"));
    // The way to text and back must return the same colour. The three different bytes of 0x0A0B0C
    // reveal a swap made in one direction only.
    for (TColor c : {clBlack, clWhite, clNavy, TColor(0x0A0B0C)})
        EXPECT_EQ(TextToColor(ColorToHTML(c)), c);
    // A system colour is shown as its current RGB.
    const TColor window = clSystemColor | 5;
    EXPECT_EQ(ColorToHTML(window), ColorToHTML(ColorToRGB(window)));
}

TEST(ConvertTools, NumberTexts)
{
    EXPECT_EQ(DecimalCount(1.25), 2);
    EXPECT_EQ(DecimalCount(3), 0);
    // Counts the digits of the short decimal form; the binary value stored for 0.1 has many more.
    EXPECT_EQ(DecimalCount(0.1), 1);
    EXPECT_EQ(RoundToDecimals(2.5, 0), 2); // ties to even
    EXPECT_EQ(RoundToDecimals(3.5, 0), 4);
    // 1.23 has no exact binary form, so the comparison allows for a difference in the last bits.
    EXPECT_DOUBLE_EQ(RoundToDecimals(1.2345, 2), 1.23);
    EXPECT_EQ(FloatToNumberText(1234.5), QStringLiteral("1,234.5"));
    EXPECT_EQ(FloatToNumberText(-1234567), QStringLiteral("-1,234,567"));
    EXPECT_EQ(FloatToNumberText(0.25), QStringLiteral("0.25"));
    {
        // Both separators follow the settings, so thousands are now grouped with '.'.
        TDecimalSeparator locale(QLatin1Char(','));
        EXPECT_EQ(FloatToNumberText(1234.5), QStringLiteral("1.234,5"));
    }

    // Zeros go in front of the finished text, sign included, so -3 at width 5 becomes "000-3". The
    // width is a minimum: 1234 at width 2 is not cut, and a width of 0 or -1 adds nothing.
    const struct {
        qint32 Value;
        int Width;
        const char *Text;
    } padded[] = {{7, 3, "007"}, {-3, 5, "000-3"}, {12, 0, "12"}, {12, -1, "12"}, {1234, 2, "1234"}};
    for (const auto &c : padded)
        EXPECT_EQ(IntToZeroPadded(c.Value, c.Width), QString::fromUtf8(c.Text));

    // Kind selects the letter: L for 2, B for 1 and 4, P for 3 and 6, T for 17. Behind a letter
    // the number is filled to four digits and a longer one is kept whole. Kind 0 has no letter and
    // fills to five.
    const struct {
        int Kind;
        int Number;
        const char *Text;
    } codes[] = {{2, 12, "L0012"}, {4, 7, "B0007"}, {3, 1, "P0001"},      {6, 9999, "P9999"},
                 {17, 5, "T0005"}, {0, 12, "00012"}, {1, 12345, "B12345"}};
    for (const auto &c : codes)
        EXPECT_EQ(FormatSymbolCode(c.Kind, c.Number), QString::fromUtf8(c.Text));
}

TEST(ConvertTools, FormatDegrees)
{
    // Kind 0 shows degrees, 1 adds minutes, 2 adds minutes and seconds, and 3 gives an empty text.
    // Decimals applies to the last part shown. For 14.5125 the fraction gives 0.5125 * 60 = 30.75
    // minutes, and 0.75 * 60 = 45 seconds.
    const struct {
        int Kind;
        int Decimals;
        double X;
        QString Text;
    } cases[] = {
        {2, 1, 14.5125, QStringLiteral("14") + Deg + QStringLiteral(" 30' 45.0\"")},
        {0, 0, -1.26, QStringLiteral("-1.3") + Deg}, // one decimal even for Decimals 0
        {0, 3, 2.5, QStringLiteral("2.500") + Deg},
        {1, 2, -10.5, QStringLiteral("-10") + Deg + QStringLiteral(" 30.00'")},
        {2, 0, 1.0, QStringLiteral("1") + Deg + QStringLiteral(" 00' 00.0\"")},
        {2, 2, -0.5, QStringLiteral("-0") + Deg + QStringLiteral(" 30' 00.00\"")},
        // A last part that rounds up to a whole carries into the parts above it.
        {2, 1, 10 + 59.0 / 60 + 59.96 / 3600, QStringLiteral("11") + Deg + QStringLiteral(" 00' 00.0\"")},
        {1, 0, 10.999999, QStringLiteral("11") + Deg + QStringLiteral(" 00.0'")},
        {2, 1, -0.000001, QStringLiteral("0") + Deg + QStringLiteral(" 00' 00.0\"")},
        {3, 1, 1.0, QString()},
    };
    // The sign needs care around zero: -0.5 keeps it as "-0" because 30 minutes remain, while
    // -0.000001 rounds to zero in all parts and loses it. In the carry case 59.96 seconds round to
    // 60.0, which lifts 10 degrees 59 minutes to 11 degrees.
    for (const auto &c : cases)
        EXPECT_EQ(FormatDegrees(c.Kind, c.Decimals, c.X), c.Text) << c.Kind << " " << c.X;
    // Stays in force to the end of the test, so the table, written with '.', has to run first.
    TDecimalSeparator locale(QLatin1Char(','));
    EXPECT_EQ(FormatDegrees(2, 1, 14.5125), QStringLiteral("14") + Deg + QStringLiteral(" 30' 45,0\""));
}

TEST(ConvertTools, TextHelpers)
{
    EXPECT_EQ(CapitalizeFirst(QString()), QString());
    EXPECT_EQ(CapitalizeFirst(QStringLiteral("a")), QStringLiteral("A"));
    // The rest of the text is lowered, not just the first letter raised.
    EXPECT_EQ(CapitalizeFirst(QStringLiteral("hELLO wORLD")), QStringLiteral("Hello world"));
    EXPECT_EQ(CapitalizeFirst(QString::fromUtf8("ärger")), QString::fromUtf8("Ärger"));

    EXPECT_EQ(RemoveAccelChar(QStringLiteral("&File")), QStringLiteral("File"));
    // Only the first '&' is removed.
    EXPECT_EQ(RemoveAccelChar(QStringLiteral("Save &as &x")), QStringLiteral("Save as &x"));
    EXPECT_EQ(RemoveAccelChar(QStringLiteral("None")), QStringLiteral("None"));

    // Positions count from 1 and 0 means not found; the last "ab" starts at the fourth character.
    EXPECT_EQ(LastPos(QStringLiteral("ab"), QStringLiteral("abcab")), 4);
    EXPECT_EQ(LastPos(QStringLiteral("a"), QStringLiteral("a")), 1);
    EXPECT_EQ(LastPos(QStringLiteral("x"), QStringLiteral("abc")), 0);
    EXPECT_EQ(LastPos(QStringLiteral("abcd"), QStringLiteral("abc")), 0);
    EXPECT_EQ(LastPos(QStringLiteral("A"), QStringLiteral("abca")), 0); // case-sensitive

    EXPECT_EQ(StripTrailingNumber(QStringLiteral("Layer 12")), QStringLiteral("Layer"));
    EXPECT_EQ(StripTrailingNumber(QStringLiteral("12")), QString());
    // Digits and spaces are stripped from the end in any mix until another character is met, so
    // the '1' next to the 'A' goes too.
    EXPECT_EQ(StripTrailingNumber(QStringLiteral("A1 2 ")), QStringLiteral("A"));
    EXPECT_EQ(StripTrailingNumber(QStringLiteral("Layer")), QStringLiteral("Layer"));

    EXPECT_TRUE(IsLangKeyText(QStringLiteral("|msNoFileOpen|")));
    // Two bars are the shortest key text, with nothing between them. One bar cannot serve as both
    // ends.
    EXPECT_TRUE(IsLangKeyText(QStringLiteral("||")));
    EXPECT_FALSE(IsLangKeyText(QStringLiteral("|")));
    EXPECT_FALSE(IsLangKeyText(QStringLiteral("|a")));
    EXPECT_EQ(UnwrapLangKey(QStringLiteral("|msNoFileOpen|")), QStringLiteral("msNoFileOpen"));
    EXPECT_EQ(UnwrapLangKey(QStringLiteral("|")), QString());
    // A leading bar is dropped even without a closing one, so the result alone does not tell
    // whether the text was a key.
    EXPECT_EQ(UnwrapLangKey(QStringLiteral("|a")), QStringLiteral("a"));
    EXPECT_EQ(UnwrapLangKey(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(ConvertTools, ShortCutKeys)
{
    // A shortcut is a key code combined with modifier flags. Code 13 alone is refused even with
    // Allow set but passes with scCtrl. Without Allow, 21 and 65 are refused alone, while 65 with
    // scShift and the codes 57, 91 and 112 pass.
    const struct {
        int ShortCut;
        bool Allow;
        bool Valid;
    } valid[] = {{13, true, false},         {scCtrl | 13, true, true}, {0, true, true},   {20, true, false},
                 {21, true, true},          {21, false, false},        {65, true, true},  {65, false, false},
                 {scShift | 65, false, true}, {112, false, true},      {57, false, true}, {91, false, true}};
    // Both inputs are printed, because 21 and 65 appear twice and differ only in Allow.
    for (const auto &c : valid)
        EXPECT_EQ(IsValidShortCutKey(c.ShortCut, c.Allow), c.Valid) << c.ShortCut << " " << c.Allow;

    // scCtrl or scAlt ends plainness, but scShift does not: 65 stays plain with it. Codes 112 and
    // 123 are not plain while 124 is, which pins the upper edge of the excluded range.
    const struct {
        int ShortCut;
        bool Plain;
    } plain[] = {{65, true},    {scShift | 65, true}, {scCtrl | 65, false}, {scAlt | 65, false},
                 {112, false},  {scShift | 123, false}, {124, true},        {46, true}};
    for (const auto &c : plain)
        EXPECT_EQ(IsPlainKeyShortCut(c.ShortCut), c.Plain) << c.ShortCut;
}
