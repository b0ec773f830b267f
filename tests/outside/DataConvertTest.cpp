#include "outside/uDataConvertMR.h"
#include "outside/uMRCoClasses.h"
#include "platform/uSysUtils.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {
// Switches the run time's separators for one test.
class TSeparators {
public:
    TSeparators(QChar decimal, QChar thousands) : FSaved(FormatSettings())
    {
        FormatSettings().DecimalSeparator = decimal;
        FormatSettings().ThousandSeparator = thousands;
    }
    ~TSeparators() { FormatSettings() = FSaved; }

private:
    TFormatSettings FSaved;
};
} // namespace

TEST(DataConvert, TextToIntegerCases)
{
    ComPtr<IDataConvertMR> dc = CoDataConvertMR::Create();
    struct TCase {
        const char *Text;
        qint32 Result;
        qint32 Value;
    } cases[] = {
        {"$1F", DC_OK, 31},
        {"$ff", DC_OK, 255},
        {"$FFFFFFFF", DC_OK, -1},
        {"-$10", DC_OK, -16},
        {"$123456789", DC_OVERFLOW, 7},
        {"$", DC_INVALID, 7},
        {"$1G", DC_INVALID, 7},
        {"1,234", DC_OK, 1234},
        {"  -1,234,567 ", DC_OK, -1234567},
        {"+42", DC_OK, 42},
        {"0", DC_OK, 0},
        {"2147483647", DC_OK, 2147483647},
        {"-2147483648", DC_OK, qint32(-2147483647 - 1)},
        {"2147483648", DC_OVERFLOW, 7},
        {"1,23", DC_INVALID, 7},
        {"1234,567", DC_INVALID, 7},
        {",123", DC_INVALID, 7},
        {"1.5", DC_INVALID, 7},
        {"1e3", DC_INVALID, 7},
        {"12a", DC_INVALID, 7},
        {"- 5", DC_INVALID, 7},
        {"", DC_EMPTY, 7},
        {"   ", DC_EMPTY, 7},
    };
    for (const TCase &c : cases) {
        qint32 value = 7;
        EXPECT_EQ(dc->TextToInteger(c.Text, value), c.Result) << c.Text;
        EXPECT_EQ(value, c.Value) << c.Text;
    }
    qint32 value = 7;
    EXPECT_EQ(dc->TextToInteger(static_cast<const char *>(nullptr), value), DC_EMPTY);
}

TEST(DataConvert, TextToCardinalAndDouble)
{
    ComPtr<IDataConvertMR> dc = CoDataConvertMR::Create();
    quint32 u = 0;
    EXPECT_EQ(dc->TextToCardinal("4294967295", u), DC_OK);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(dc->TextToCardinal("$FFFFFFFF", u), DC_OK);
    EXPECT_EQ(dc->TextToCardinal("-1", u), DC_OVERFLOW);
    EXPECT_EQ(dc->TextToCardinal("4294967296", u), DC_OVERFLOW);

    struct TCase {
        const char *Text;
        qint32 Result;
        double Value;
    } cases[] = {
        {"1,234.5", DC_OK, 1234.5}, {"-0.25", DC_OK, -0.25}, {".5", DC_OK, 0.5},     {"5.", DC_OK, 5.0},
        {"1.5e3", DC_OK, 1500.0},   {"2E-2", DC_OK, 0.02},   {"abc", DC_INVALID, 9}, {"1.2.3", DC_INVALID, 9},
        {"1e", DC_INVALID, 9},      {".", DC_INVALID, 9},    {"1e999", DC_OVERFLOW, 9}, {"$1F", DC_INVALID, 9},
        {"", DC_EMPTY, 9},
    };
    for (const TCase &c : cases) {
        double value = 9;
        EXPECT_EQ(dc->TextToDouble(c.Text, value), c.Result) << c.Text;
        EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
    }
}

TEST(DataConvert, LocaleSeparatorsAndRoundTripOfItsOwnTexts)
{
    ComPtr<IDataConvertMR> dc = CoDataConvertMR::Create();
    {
        // Decimal comma, no-break space grouping: typed plain blanks group too, a point is no separator.
        TSeparators cs(QLatin1Char(','), QChar(0x00A0));
        double d = 0;
        EXPECT_EQ(dc->TextToDouble(QStringLiteral("1 234,5"), d), DC_OK);
        EXPECT_DOUBLE_EQ(d, 1234.5);
        EXPECT_EQ(dc->TextToDouble(QStringLiteral("1\u00A0234,5"), d), DC_OK);
        EXPECT_EQ(dc->TextToDouble(QStringLiteral("1.5"), d), DC_INVALID);
        QString text;
        EXPECT_EQ(dc->NumberToText(-1234567.891, 2, text), DC_OK);
        EXPECT_EQ(text, QStringLiteral("-1\u00A0234\u00A0567,89"));
        EXPECT_EQ(dc->TextToDouble(text, d), DC_OK);
        EXPECT_DOUBLE_EQ(d, -1234567.89);
    }
    for (const double v : {0.1, -2.5e-7, 123456789.125, 1e21, 42.0}) {
        QString text;
        ASSERT_EQ(dc->NumberToText(v, -1, text), DC_OK);
        double back = 0;
        ASSERT_EQ(dc->TextToDouble(text, back), DC_OK) << text.toStdString();
        EXPECT_EQ(back, v) << text.toStdString();
    }
    QString text;
    EXPECT_EQ(dc->NumberToText(1234.5, 0, text), DC_OK);
    EXPECT_EQ(text, QStringLiteral("1,235"));
    qint32 i = 0;
    EXPECT_EQ(dc->TextToInteger(text, i), DC_OK);
    EXPECT_EQ(i, 1235);
    EXPECT_EQ(dc->NumberToText(std::nan(""), 2, text), DC_INVALID);
}
