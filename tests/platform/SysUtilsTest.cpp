/*
 * Checks number parsing and formatting, text comparison, code page conversion and exception
 * reporting by comparing results with literal expectations. The number functions take their
 * separators from the shared FormatSettings(), so a test that needs a decimal comma creates a
 * local TCommaLocale, whose destructor puts the test settings back before the next test runs.
 * Exception texts are read while the exception is still being handled, because
 * CurrentExceptionText and DebugLogException take no exception argument. The log test also swaps
 * Qt's message handler for one that fills a shared list, and has to put the old handler back.
 */
#include "platform/uCodePage.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {
// Gives the shared settings a decimal comma and a space between thousands for as long as the
// object lives. The destructor sets the test defaults instead of values saved on entry, so an
// inner instance would end the effect of an outer one as well.
struct TCommaLocale {
    TCommaLocale()
    {
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        FormatSettings().ThousandSeparator = QLatin1Char(' ');
    }
    ~TCommaLocale() { UseTestFormatSettings(); }
};
} // namespace

TEST(SysUtils, StrToIntAcceptsTheRunTimeForms)
{
    // Blanks may lead but not trail, and hex digits follow $ or 0x in either case. Eight hex
    // digits fill the 32 bits, so $FFFFFFFF is -1, while nine are refused, as is decimal
    // 2147483648, one above the largest qint32. The smallest value is spelled -2147483647 - 1
    // because the literal 2147483648 does not fit an int before the minus is applied.
    struct TCase {
        const char *Text;
        bool Ok;
        qint32 Value;
    } cases[] = {
        {"12", true, 12},          {"  -12", true, -12},        {"+7", true, 7},
        {"$1F", true, 31},         {"0x1f", true, 31},          {"0X1F", true, 31},
        {"$FFFFFFFF", true, -1},   {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},  {"12 ", false, 0},           {"", false, 0},
        {"$", false, 0},           {"1.5", false, 0},           {"$123456789", false, 0},
    };
    for (const TCase &c : cases) {
        qint32 v = 0;
        EXPECT_EQ(TryStrToInt(QString::fromLatin1(c.Text), v), c.Ok) << c.Text;
        // The number is compared for accepted texts alone, so what a failed call leaves in v is
        // not fixed here.
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
    try {
        StrToInt(QStringLiteral("abc"));
        // Reached when StrToInt returns instead of throwing. FAIL also leaves the test.
        FAIL() << "no error raised";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid integer value"));
    }
}

TEST(SysUtils, StrToFloatTakesOnlyTheCurrentDecimalSeparator)
{
    double v = 0;
    // Blanks are accepted at both ends here, unlike in TryStrToInt, which refuses a trailing one.
    EXPECT_TRUE(TryStrToFloat(QStringLiteral(" 2.5 "), v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("-1.5E3"), v));
    EXPECT_DOUBLE_EQ(v, -1500);
    EXPECT_TRUE(TryStrToFloat(QStringLiteral(".5"), v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("2,5"), v));
    // Thousands separators are refused even where they stand in the right place.
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1,234.5"), v));
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1e"), v));
    EXPECT_FALSE(TryStrToFloat(QString(), v));
    // A value beyond the range of a double is a failure, not infinity.
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1e999"), v));
    // From here to the end of the test the comma is the decimal separator, so the two texts with 2
    // and 5 swap their results.
    TCommaLocale comma;
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("2,5"), v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("2.5"), v));
}

TEST(SysUtils, FloatToStrIsTheShortestGeneralForm)
{
    // Fifteen significant digits are kept and trailing zeros dropped. So 1000000000000001, with 16
    // digits, rounds to 1E15, and 0.1f shows the error it has as a double. The exponent form
    // starts at 1E15 for large values and below 0.00001 for small ones.
    struct TCase {
        double Value;
        const char *Text;
    } cases[] = {
        {0, "0"},          {2.5, "2.5"},       {-0.1, "-0.1"},         {100, "100"},
        {1.0 / 3, "0.333333333333333"},        {1e15, "1E15"},         {123456789012345.0, "123456789012345"},
        {0.00001, "0.00001"}, {0.000001, "1E-6"}, {1.5e-7, "1.5E-7"}, {0.1f, "0.100000001490116"},
        // Whole numbers on either side of the largest of 15 digits.
        {1, "1"}, {-600000, "-600000"}, {1e14, "100000000000000"}, {999999999999999.0, "999999999999999"},
        {1000000000000001.0, "1E15"}, {9007199254740993.0, "9.00719925474099E15"}, {-1e300, "-1E300"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FloatToStr(c.Value), QString::fromLatin1(c.Text)) << c.Text;
    TCommaLocale comma;
    EXPECT_EQ(FloatToStr(2.5), QStringLiteral("2,5"));
}

TEST(SysUtils, FormatFloatPatterns)
{
    // Halves round away from zero, and on the decimal digits: the double nearest to 1.005 lies
    // slightly below it, yet gives 1.01. A second section serves negative values and a third zero,
    // chosen after rounding, so 0.2 under "0;-0;zero" gives "zero" and -0.2 under "0" loses its
    // minus. Literals may stand between digits (1234 becomes 12-34), and a percent sign does not
    // multiply.
    struct TCase {
        const char *Format;
        double Value;
        const char *Text;
    } cases[] = {
        {"0", 2.5, "3"},                {"0", -2.5, "-3"},             {"0.00", 1.005, "1.01"},
        {"#,##0.00", 1234567.891, "1,234,567.89"}, {"#,##0", 999.5, "1,000"}, {"#.##", 0.5, ".5"},
        {"0.##", 1.5, "1.5"},           {"0.##", 1, "1"},              {"00.0", 3.14159, "03.1"},
        {"#", 0, ""},                   {"0.0;(0.0)", -1.25, "(1.3)"},  {"0;-0;zero", 0.2, "zero"},
        {"0.00 kB", 1.5, "1.50 kB"},    {"0.00E+00", 12345, "1.23E+04"}, {"0.0E-0", 0.00012, "1.2E-4"},
        {"\"x\"0", 7, "x7"},            {"0", -0.2, "0"},              {"##0.0%", 45.6, "45.6%"},
        {"00-00", 1234, "12-34"},       {"0.0", 9.96, "10.0"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromLatin1(c.Format), c.Value), QString::fromUtf8(c.Text))
            << c.Format << " " << c.Value;
    // The pattern keeps its comma and point as place marks; the characters printed for them come
    // from the settings.
    TCommaLocale comma;
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5), QStringLiteral("1 234,50"));
}

TEST(SysUtils, DotDecimalSwitchRestoresTheSeparator)
{
    TCommaLocale comma;
    {
        TDotDecimal dot;
        EXPECT_EQ(FloatToStr(0.5), QStringLiteral("0.5"));
    }
    // The comma set before the inner block has to return, not a fixed default.
    EXPECT_EQ(FloatToStr(0.5), QStringLiteral("0,5"));
}

TEST(SysUtils, LocaleComparison)
{
    EXPECT_EQ(AnsiCompareText(QStringLiteral("roads"), QStringLiteral("ROADS")), 0);
    EXPECT_NE(AnsiCompareStr(QStringLiteral("roads"), QStringLiteral("ROADS")), 0);
    // By character codes "B" (66) would come before "a" (97), so this order shows that case is
    // ignored.
    EXPECT_LT(AnsiCompareText(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
    EXPECT_LT(AnsiCompareStr(QStringLiteral("a"), QStringLiteral("b")), 0);
    EXPECT_GT(AnsiCompareStr(QStringLiteral("b"), QStringLiteral("a")), 0);
    EXPECT_TRUE(AnsiSameText(QStringLiteral("Čáp"), QStringLiteral("čÁP")));
}

TEST(SysUtils, FormatMessageFillsPlaceholdersInTurn)
{
    // A %d takes its argument as text too, and %% prints one percent sign without using up an
    // argument.
    EXPECT_EQ(FormatMessage(QStringLiteral("'%s' is %d%% done"), {QStringLiteral("x"), QStringLiteral("5")}),
              QStringLiteral("'x' is 5% done"));
    // A placeholder with no argument left becomes empty text.
    EXPECT_EQ(FormatMessage(QStringLiteral("%s and %s"), {QStringLiteral("a")}), QStringLiteral("a and "));
}

TEST(CodePage, RoundTripsEveryByteOfEverySupportedCodePage)
{
    // Zero and the bytes a code page leaves unassigned are included, so the decoder has to map
    // those to characters that the encoder turns back into the same byte.
    for (int cp : {1250, 1251, 1252}) {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        EXPECT_EQ(ToCodePage(FromCodePage(all, cp), cp), all) << cp;
    }
    EXPECT_EQ(ToCodePage(QStringLiteral("Šš Žž €"), 1250), QByteArray("\x8A\x9A \x8E\x9E \x80"));
    EXPECT_EQ(FromCodePage(QByteArray("\xE8\xF8"), 1250), QStringLiteral("čř"));
    // A character the code page lacks becomes a question mark.
    EXPECT_EQ(ToCodePage(QStringLiteral("日"), 1250), QByteArray("?"));
    EXPECT_EQ(CurrentCodePage(), 1250);
    // A refused code page leaves the current one as it was.
    EXPECT_FALSE(SetCurrentCodePage(437));
    EXPECT_EQ(CurrentCodePage(), 1250);
}

TEST(SysUtils, ExceptionMessageGivesOurMessageElseTheUtf8OfWhat)
{
    // Ours: the message itself, also when it was changed after the throw.
    Exception ours(QStringLiteral("first"));
    ours.SetMessage(QString::fromUtf8("Höhe – nicht gefunden"));
    EXPECT_EQ(ExceptionMessage(ours), QString::fromUtf8("Höhe – nicht gefunden"));
    // A subclass of ours, caught as the standard base.
    try {
        throw EConvertError(QStringLiteral("'x' is not a number"));
    } catch (const std::exception &e) {
        // The static type is the standard base here, so ExceptionMessage has to recognise the
        // object's real type to return the QString message.
        EXPECT_EQ(ExceptionMessage(e), QStringLiteral("'x' is not a number"));
    }
    // Another exception: what() read as UTF-8.
    const std::runtime_error other("Straße \xe2\x80\x93 closed");
    EXPECT_EQ(ExceptionMessage(other), QString::fromUtf8("Straße – closed"));
    // The text of bad_alloc differs between standard libraries, so it is compared with what()
    // instead of a literal.
    EXPECT_EQ(ExceptionMessage(std::bad_alloc()), QString::fromUtf8(std::bad_alloc().what()));
}

namespace {
// Global because a Qt message handler is a plain function that gets no context pointer from its
// installer.
QStringList gSysUtilsDebugLines;

void SysUtilsCaptureMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        gSysUtilsDebugLines.append(message);
}

// Runs raise and gives the text of what it threw. The text must be taken inside the catch block,
// where the exception is still current. If raise returns normally the result is a null string,
// which matches none of the texts expected below.
template <typename TThrow> QString SysUtilsTextOfThrown(TThrow raise)
{
    try {
        raise();
    } catch (...) {
        return CurrentExceptionText();
    }
    return QString();
}
} // namespace

TEST(SysUtils, CurrentExceptionTextNamesWhatWasThrown)
{
    EXPECT_EQ(SysUtilsTextOfThrown([] { throw Exception(QStringLiteral("Fájl nem található")); }),
              QStringLiteral("Fájl nem található"));
    EXPECT_EQ(SysUtilsTextOfThrown([] { throw EConvertError(QStringLiteral("'x' is not a number")); }),
              QStringLiteral("'x' is not a number"));
    EXPECT_EQ(SysUtilsTextOfThrown([] { throw std::runtime_error("disk full"); }), QStringLiteral("disk full"));
    // An int carries no message, so the fixed text stands in for it.
    EXPECT_EQ(SysUtilsTextOfThrown([] { throw 42; }), QStringLiteral("unknown exception"));
    EXPECT_EQ(SysUtilsTextOfThrown([] { throw std::out_of_range("index 7"); }), QStringLiteral("index 7"));
}

TEST(SysUtils, DebugLogExceptionWritesTheOperationAndTheMessage)
{
    // The list outlives the test, so lines from an earlier run in the same process have to go
    // first.
    gSysUtilsDebugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(SysUtilsCaptureMessages);
    try {
        throw Exception(QStringLiteral("no such table"));
    } catch (...) {
        DebugLogException(QStringLiteral("TDataTree_.Refresh"));
    }
    try {
        throw 1;
    } catch (...) {
        DebugLogException(QStringLiteral("Close"));
    }
    // Put back before the comparison, so that a failure is reported with the usual handler in
    // place.
    qInstallMessageHandler(previous);
    EXPECT_EQ(gSysUtilsDebugLines, (QStringList{QStringLiteral("TDataTree_.Refresh - error: no such table"),
                                                QStringLiteral("Close - error: unknown exception")}));
}
