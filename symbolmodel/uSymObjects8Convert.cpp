// The number converter of the model's XML readers.
#include "outside/uDataConvertIntf.h"
#include "platform/uSysUtils.h"
#include "symbolmodel/uSymObjects8Base.h"

#include <charconv>
#include <cmath>
#include <limits>

ComPtr<IDataConvertMR> NumberConverter;

namespace {
// Reals in the model's XML always carry '.' as their decimal separator, whatever the locale: the converter reads
// them with '.' (and, where the locale groups thousands with '.', with ',' as the group separator).
class TXMLNumberFormat {
public:
    TXMLNumberFormat()
        : FDecimal(FormatSettings().DecimalSeparator)
        , FThousand(FormatSettings().ThousandSeparator)
    {
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        if (FThousand == QLatin1Char('.')) FormatSettings().ThousandSeparator = QLatin1Char(',');
    }
    ~TXMLNumberFormat()
    {
        FormatSettings().DecimalSeparator = FDecimal;
        FormatSettings().ThousandSeparator = FThousand;
    }
    TXMLNumberFormat(const TXMLNumberFormat &) = delete;
    TXMLNumberFormat &operator=(const TXMLNumberFormat &) = delete;

private:
    QChar FDecimal;
    QChar FThousand;
};
} // namespace

namespace {
// The plain form the model's writers give numbers (an optional '-', decimal digits, for reals a '.' with digits
// and an exponent) as Latin-1 characters into Out; false for any other text (blanks, '+', '$', thousands
// separators, other characters, more than 40 characters), which goes through the converter as before.
bool PlainNumber(QStringView Text, bool Real, char (&Out)[48], qsizetype &Length)
{
    const qsizetype n = Text.size();
    if (n == 0 || n > 40) return false;
    qsizetype i = 0;
    bool digits = false;
    const auto at = [&](qsizetype k) { return Text[k].unicode(); };
    if (at(0) == '-') Out[i++] = '-';
    for (; i < n && at(i) >= '0' && at(i) <= '9'; ++i, digits = true)
        Out[i] = char(at(i));
    if (Real && i < n && at(i) == '.') {
        Out[i] = '.';
        for (++i; i < n && at(i) >= '0' && at(i) <= '9'; ++i, digits = true)
            Out[i] = char(at(i));
    }
    if (!digits) return false;
    if (Real && i < n && (at(i) == 'e' || at(i) == 'E')) {
        Out[i] = 'e';
        ++i;
        if (i < n && (at(i) == '-' || at(i) == '+')) {
            Out[i] = char(at(i));
            ++i;
        }
        const qsizetype first = i;
        for (; i < n && at(i) >= '0' && at(i) <= '9'; ++i)
            Out[i] = char(at(i));
        if (i == first) return false;
    }
    Length = i;
    return i == n;
}

// A plain integer within the range of qint32 (Signed) or quint32 read directly; false for any other text (also
// for one out of range: the converter answers those).
bool PlainInteger(QStringView Text, bool Signed, qint64 &Value)
{
    char chars[48];
    qsizetype length = 0;
    if (!PlainNumber(Text, false, chars, length)) return false;
    const bool negative = chars[0] == '-';
    if ((negative && !Signed) || length - (negative ? 1 : 0) > 18) return false;
    qint64 v = 0;
    for (qsizetype i = negative ? 1 : 0; i < length; ++i)
        v = v * 10 + (chars[i] - '0');
    v = negative ? -v : v;
    if (Signed ? (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
               : v > qint64(std::numeric_limits<quint32>::max()))
        return false;
    Value = v;
    return true;
}
} // namespace

bool SymTextToInt(QStringView Text, qint32 &Value)
{
    if (!NumberConverter) return false;
    qint64 plain = 0;
    if (PlainInteger(Text, true, plain)) {
        Value = qint32(plain);
        return true;
    }
    qint32 v = 0;
    if (NumberConverter->TextToInteger(Text.toString(), v) != 0) return false;
    Value = v;
    return true;
}

bool SymTextToCard(QStringView Text, quint32 &Value)
{
    if (!NumberConverter) return false;
    qint64 plain = 0;
    if (PlainInteger(Text, false, plain)) {
        Value = quint32(plain);
        return true;
    }
    quint32 v = 0;
    if (NumberConverter->TextToCardinal(Text.toString(), v) != 0) return false;
    Value = v;
    return true;
}

bool SymTextToDouble(QStringView Text, double &Value)
{
    if (!NumberConverter) return false;
    char chars[48];
    qsizetype length = 0;
    if (PlainNumber(Text, true, chars, length)) {
        // Read as the converter reads them (correctly rounded); out of range goes to the converter for its answer.
        double v = 0;
        const auto [end, error] = std::from_chars(chars, chars + length, v, std::chars_format::general);
        if (error == std::errc() && end == chars + length && std::isfinite(v)) {
            Value = v;
            return true;
        }
    }
    TXMLNumberFormat format;
    double v = 0;
    if (NumberConverter->TextToDouble(Text.toString(), v) != 0) return false;
    Value = v;
    return true;
}
