/*
 * Converts typed texts to 32-bit integers and doubles, and doubles to texts. The TextTo methods
 * decode the code page and pass the text to the matching Parse method of the class; there the free
 * function Parse splits it into a TParsed, whose parts are then converted and checked for range.
 * The caller's value is written only right before DC_OK is returned. The separators are asked from
 * FormatSettings at each use, so a changed locale counts at once.
 */
#include "outside/uDataConvertMR.h"

#include "platform/uSysUtils.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {
// The digits stay text, so one split serves integers and doubles. When Hex is set, only Negative
// and HexValue count.
struct TParsed {
    bool Negative = false;
    bool Hex = false;
    quint64 HexValue = 0;
    QString IntDigits;  // decimal digits before the decimal separator, without separators
    QString FracDigits; // digits after it
    bool HasDecimal = false;
    QString Exponent;   // with its sign, digits only
};

bool IsThousands(QChar c)
{
    const QChar t = FormatSettings().ThousandSeparator;
    if (c == t)
        return true;
    // Where the locale groups with a no-break space, users type a plain blank.
    const bool spaceLike = t == QChar(0x00A0) || t == QChar(0x202F) || t == QLatin1Char(' ');
    // If the locale groups with any of these three blanks, all three are accepted.
    return spaceLike && (c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F));
}

// Splits a text into its parts; DC_OK when its form is that of a number (integers only: no decimals, no
// exponent, '$' hexadecimal allowed).
qint32 Parse(const QString &input, bool integer, TParsed &p)
{
    const QString s = input.trimmed();
    if (s.isEmpty())
        return DC_EMPTY;
    const QChar dec = FormatSettings().DecimalSeparator;
    qsizetype i = 0;
    if (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')) {
        p.Negative = s[i] == QLatin1Char('-');
        ++i;
    }
    if (i < s.size() && s[i] == QLatin1Char('$')) {
        if (!integer)
            return DC_INVALID;
        ++i;
        const QString digits = s.mid(i);
        // The length is judged before the characters, leading zeros included: "$000000001" is an
        // overflow, "$" alone is invalid.
        if (digits.isEmpty() || digits.size() > 8)
            return digits.size() > 8 ? DC_OVERFLOW : DC_INVALID;
        for (const QChar c : digits)
            if (!isxdigit(c.toLatin1()) || c.unicode() > 127)
                return DC_INVALID;
        p.Hex = true;
        p.HexValue = digits.toULongLong(nullptr, 16);
        return DC_OK;
    }
    // Integer part with optional thousands groups.
    QString group;
    QStringList groups;
    bool grouped = false;
    // A character that is both decimal and thousands separator counts as decimal and ends the
    // loop. "1,234" gives the groups "1" and "234".
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        // isDigit also accepts digits of other scripts, but Magnitude subtracts '0' and needs
        // ASCII.
        if (c.isDigit() && c.unicode() < 128) {
            group += c;
        } else if (c != dec && IsThousands(c)) {
            grouped = true;
            groups << group;
            group.clear();
        } else {
            break;
        }
    }
    groups << group;
    if (grouped) {
        // The first group has one to three digits and the others exactly three, so "12,34",
        // "1234,567" and "1," are refused.
        if (groups.first().isEmpty() || groups.first().size() > 3)
            return DC_INVALID;
        for (qsizetype g = 1; g < groups.size(); ++g)
            if (groups[g].size() != 3)
                return DC_INVALID;
    }
    p.IntDigits = groups.join(QString());
    if (i < s.size() && s[i] == dec) {
        if (integer)
            return DC_INVALID;
        p.HasDecimal = true;
        for (++i; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i)
            p.FracDigits += s[i];
    }
    // Digits on one side of the decimal separator are enough: with a dot, "5." and ".5" pass, "."
    // does not.
    if (p.IntDigits.isEmpty() && p.FracDigits.isEmpty())
        return DC_INVALID;
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        if (integer)
            return DC_INVALID;
        ++i;
        if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            p.Exponent += s[i++];
        qsizetype digits = 0;
        for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i, ++digits)
            p.Exponent += s[i];
        if (digits == 0)
            return DC_INVALID;
    }
    return i == s.size() ? DC_OK : DC_INVALID;
}

// The decimal digits as a magnitude; false when it does not fit into limit.
bool Magnitude(const QString &digits, quint64 limit, quint64 &value)
{
    value = 0;
    for (const QChar c : digits) {
        const quint64 d = quint64(c.unicode() - '0');
        // Tested before multiplying, so value never exceeds limit or wraps. With the limit
        // 2147483647 and value 214748364, the digit 7 passes and 8 fails, as (2147483647 - 8) / 10
        // is 214748363.
        if (value > (limit - d) / 10)
            return false;
        value = value * 10 + d;
    }
    return true;
}
} // namespace

qint32 TDataConvertMR::ParseInteger(const QString &text, qint32 &value)
{
    TParsed p;
    const qint32 r = Parse(text, true, p);
    if (r != DC_OK)
        return r;
    if (p.Hex) {
        // The digits are a bit pattern. Negating as unsigned avoids signed overflow: "-$80000000"
        // gives -2147483648.
        const qint32 v = qint32(quint32(p.HexValue));
        value = p.Negative ? qint32(0u - quint32(v)) : v;
        return DC_OK;
    }
    quint64 m = 0;
    // The negative range reaches one further: "-2147483648" is valid, "2147483648" is not.
    const quint64 limit = p.Negative ? quint64(std::numeric_limits<qint32>::max()) + 1 : quint64(std::numeric_limits<qint32>::max());
    if (!Magnitude(p.IntDigits, limit, m))
        return DC_OVERFLOW;
    value = p.Negative ? qint32(-qint64(m)) : qint32(m);
    return DC_OK;
}

qint32 TDataConvertMR::ParseCardinal(const QString &text, quint32 &value)
{
    TParsed p;
    const qint32 r = Parse(text, true, p);
    if (r != DC_OK)
        return r;
    if (p.Hex) {
        if (p.Negative && p.HexValue != 0)
            return DC_OVERFLOW;
        value = quint32(p.HexValue);
        return DC_OK;
    }
    quint64 m = 0;
    if (!Magnitude(p.IntDigits, std::numeric_limits<quint32>::max(), m))
        return DC_OVERFLOW;
    // "-0" is a valid 0; any other negative number is out of range.
    if (p.Negative && m != 0)
        return DC_OVERFLOW;
    value = quint32(m);
    return DC_OK;
}

qint32 TDataConvertMR::ParseDouble(const QString &text, double &value)
{
    TParsed p;
    const qint32 r = Parse(text, false, p);
    if (r != DC_OK)
        return r;
    // Rebuilds the number in C notation: where the comma is the decimal separator, "-,5" becomes
    // "-0.5".
    QString c = p.Negative ? QStringLiteral("-") : QString();
    c += p.IntDigits.isEmpty() ? QStringLiteral("0") : p.IntDigits;
    if (!p.FracDigits.isEmpty())
        c += QLatin1Char('.') + p.FracDigits;
    if (!p.Exponent.isEmpty())
        c += QLatin1Char('e') + p.Exponent;
    bool ok = false;
    const double d = QLocale::c().toDouble(c, &ok);
    // The form has been checked already, so a failure here means the range, as with "1e999".
    if (!ok || !std::isfinite(d))
        return DC_OVERFLOW;
    value = d;
    return DC_OK;
}

qint32 TDataConvertMR::TextToInteger(const char *text, qint32 &value)
{
    return ParseInteger(text ? FromCodePage(QByteArray(text)) : QString(), value);
}

qint32 TDataConvertMR::TextToCardinal(const char *text, quint32 &value)
{
    return ParseCardinal(text ? FromCodePage(QByteArray(text)) : QString(), value);
}

qint32 TDataConvertMR::TextToDouble(const char *text, double &value)
{
    return ParseDouble(text ? FromCodePage(QByteArray(text)) : QString(), value);
}

qint32 TDataConvertMR::NumberToText(double value, qint32 decimals, QString &text)
{
    if (!std::isfinite(value))
        return DC_INVALID;
    if (decimals < 0) {
        // May give an exponent for very large or small values; only the decimal point is adapted
        // to the locale.
        QString t = QString::number(value, 'g', QLocale::FloatingPointShortest);
        t.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
        text = t;
        return DC_OK;
    }
    // More than 15 decimals are cut to 15. Two decimals give the pattern "#,##0.00".
    const int d = qMin(decimals, 15);
    QString pattern = QStringLiteral("#,##0");
    if (d > 0)
        pattern += QLatin1Char('.') + QString(d, QLatin1Char('0'));
    text = FormatFloat(pattern, value);
    return DC_OK;
}
