/*
 * Converts between text and integers, floats and patterns, compares and changes case by locale,
 * and estimates the memory still available. The float routines and the locale functions read one
 * process-wide settings object, so a change there shows in the next call. Float output goes
 * through decimal digits first: DecimalDigits takes the significant digits, RoundDecimal rounds
 * them as text, and FormatFloat lays them out by a pattern that was split into sections and parsed
 * into tokens. The Try and Def variants report bad text by their result, the plain ones throw
 * EConvertError.
 */
#include "platform/uSysUtils.h"

#include <QCollator>
#include <algorithm>
#include <charconv>
#include <QLocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <atomic>

// ---------------------------------------------------------------------------------------------------------------
// Exceptions

Exception::Exception(QString message)
    : FMessage(std::move(message))
    , FUtf8(FMessage.toUtf8())
{
}

Exception::~Exception() = default;

// Renews the UTF-8 copy together with the text, as the constructor does, so that the two cannot
// differ.
void Exception::SetMessage(const QString &message)
{
    FMessage = message;
    FUtf8 = message.toUtf8();
}

QString ExceptionMessage(const std::exception &E)
{
    if (const auto *e = dynamic_cast<const Exception *>(&E))
        return e->Message();
    // Exceptions of other classes carry only bytes, which are read as UTF-8.
    return QString::fromUtf8(E.what());
}

// Replaces each placeholder by the next argument, whatever its letter, since the arguments are
// text already. Widths and precisions are not understood: "%5d" is copied as it stands. Surplus
// arguments are ignored.
QString FormatMessage(const QString &format, const QStringList &args)
{
    QString out;
    out.reserve(format.size() + 16);
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar k = format.at(i + 1).toLower();
            if (k == QLatin1Char('%')) {
                out.append(QLatin1Char('%'));
                ++i;
                continue;
            }
            if (k == QLatin1Char('s') || k == QLatin1Char('d') || k == QLatin1Char('g') || k == QLatin1Char('x') ||
                k == QLatin1Char('f') || k == QLatin1Char('u')) {
                // A placeholder without an argument leaves nothing: "%d of %s" with the single
                // argument "3" gives "3 of ".
                if (next < args.size())
                    out.append(args.at(next));
                ++next;
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Format settings

TFormatSettings &FormatSettings()
{
    // Built on the first call and shared by the whole process; callers change the settings through
    // the returned reference.
    static TFormatSettings settings;
    return settings;
}

void InitFormatSettingsFromLocale()
{
    const QLocale loc = QLocale::system();
    TFormatSettings &fs = FormatSettings();
    const QString dec = loc.decimalPoint();
    const QString group = loc.groupSeparator();
    // A locale may give its separators as longer texts, or none; the settings hold one character,
    // so the first one is taken or a fixed default.
    fs.DecimalSeparator = dec.isEmpty() ? QLatin1Char('.') : dec.at(0);
    fs.ThousandSeparator = group.isEmpty() ? QLatin1Char(',') : group.at(0);
    fs.LocaleName = loc.name();
}

void UseTestFormatSettings()
{
    // Assigning a fresh object also undoes what InitFormatSettingsFromLocale or an earlier test
    // has set.
    FormatSettings() = TFormatSettings{};
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Switches the shared separator to a point for the lifetime of this object. Nested objects work
// because each puts back what it found, provided they end in reverse order of their creation.
TDotDecimal::TDotDecimal()
    : FSaved(FormatSettings().DecimalSeparator)
{
    FormatSettings().DecimalSeparator = QLatin1Char('.');
}

TDotDecimal::~TDotDecimal()
{
    FormatSettings().DecimalSeparator = FSaved;
}

// ---------------------------------------------------------------------------------------------------------------
// Integers

namespace {
bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}


// The run time's integer reading: leading blanks, sign, decimal or hexadecimal ('$', "0x") digits, nothing after.
// Hexadecimal values may fill all bits (so "$FFFFFFFF" is -1 as a 32-bit value).
bool ParseInteger(const QString &text, qint64 &value, int bits)
{
    int i = 0;
    const int n = text.size();
    while (i < n && IsBlank(text.at(i)))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Catches empty text as well as a sign or hexadecimal prefix with no digits behind it.
    if (i >= n)
        return false;
    quint64 acc = 0;
    if (hex) {
        int digits = 0;
        for (; i < n; ++i) {
            const int d = HexDigitValue(text.at(i));
            if (d < 0)
                return false;
            acc = (acc << 4) | quint64(d);
            // At most 8 digits for 32 bits and 16 for 64; leading zeros count, so "$000000001" is
            // refused as a 32-bit value.
            if (++digits > bits / 4)
                return false;
        }
        if (bits == 32) {
            // The two casts spread the top bit of the 32 over all 64: "$FFFFFFFF" gives -1, and
            // "-$FFFFFFFF" gives 1.
            qint64 v = qint32(quint32(acc));
            value = negative ? -v : v;
        } else {
            qint64 v = qint64(acc);
            value = negative ? -v : v;
        }
        return true;
    }
    // The largest magnitude allowed; a negative number reaches one further than a positive one.
    const quint64 limit = bits == 32 ? (negative ? 0x80000000ull : 0x7FFFFFFFull)
                                     : (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull);
    for (; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < '0' || u > '9')
            return false;
        // Tests before multiplying, so acc cannot pass the limit. For "2147483648" acc is
        // 214748364 at the last digit: (2147483647 - 8) / 10 is 214748363, so it is refused, while
        // with a minus sign the quotient is 214748364 and the digit is taken.
        if (acc > (limit - (u - '0')) / 10)
            return false;
        acc = acc * 10 + (u - '0');
    }
    // The magnitude of the lowest 64-bit value has no positive qint64, so it cannot be made by
    // negation and is given directly.
    if (negative)
        value = acc == 0x8000000000000000ull ? std::numeric_limits<qint64>::min() : -qint64(acc);
    else
        value = qint64(acc);
    return true;
}

[[noreturn]] void RaiseInvalidInteger(const QString &text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
} // namespace

// value is written on success only; after a failure the caller's variable keeps its content.
// TryStrToInt64 behaves alike.
bool TryStrToInt(const QString &text, qint32 &value)
{
    qint64 v = 0;
    if (!ParseInteger(text, v, 32))
        return false;
    value = qint32(v);
    return true;
}

qint32 StrToInt(const QString &text)
{
    qint32 v = 0;
    if (!TryStrToInt(text, v))
        RaiseInvalidInteger(text);
    return v;
}

qint32 StrToIntDef(const QString &text, qint32 def)
{
    qint32 v = 0;
    return TryStrToInt(text, v) ? v : def;
}

bool TryStrToInt64(const QString &text, qint64 &value)
{
    return ParseInteger(text, value, 64);
}

qint64 StrToInt64(const QString &text)
{
    qint64 v = 0;
    if (!ParseInteger(text, v, 64))
        RaiseInvalidInteger(text);
    return v;
}

// Compares code units, so digits of other scripts are refused with -1 although Unicode counts them
// as digits.
int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QString IntToStr(qint64 value)
{
    return QString::number(value);
}

// digits is a minimum width: 255 with 4 gives "00FF", while 0x12345 with 4 stays "12345".
QString IntToHex(quint64 value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------------------------------------------
// Floats

bool TryStrToFloat(const QString &text, double &value)
{
    // The text is checked and copied into ASCII with '.' in place of the configured separator
    // before strtod sees it. That keeps out forms strtod would take by itself, such as "inf",
    // "nan" and hexadecimal numbers, and also thousand separators.
    const QChar dec = FormatSettings().DecimalSeparator;
    QByteArray ascii;
    ascii.reserve(text.size());
    int i = 0;
    const int n = text.size();
    while (i < n && IsBlank(text.at(i)))
        ++i;
    int end = n;
    while (end > i && IsBlank(text.at(end - 1)))
        --end;
    if (i >= end)
        return false;
    int digits = 0;
    bool seenDec = false;
    bool seenExp = false;
    int expDigits = 0;
    for (int k = i; k < end; ++k) {
        const QChar c = text.at(k);
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') {
            ascii.append(char(u));
            if (seenExp)
                ++expDigits;
            else
                ++digits;
        } else if (c == dec && !seenDec && !seenExp) {
            ascii.append('.');
            seenDec = true;
        } else if ((u == '+' || u == '-') &&
                   (k == i || (seenExp && (text.at(k - 1) == QLatin1Char('e') || text.at(k - 1) == QLatin1Char('E'))))) {
            // A sign may stand only at the very start or directly after the exponent letter.
            ascii.append(char(u));
        } else if ((u == 'e' || u == 'E') && !seenExp && digits > 0) {
            // An exponent needs a digit before it: "1e5" and ".5e3" pass, "e5" does not.
            ascii.append('e');
            seenExp = true;
        } else {
            return false;
        }
    }
    // Refuses what the loop lets through without being a number: "-", "." and "1e".
    if (digits == 0 || (seenExp && expDigits == 0))
        return false;
    char *stop = nullptr;
    const double v = std::strtod(ascii.constData(), &stop);
    // "1e999" passes the scan but overflows to infinity, which counts as a failure here.
    if (!stop || *stop != '\0' || std::isinf(v) || std::isnan(v))
        return false;
    value = v;
    return true;
}

double StrToFloat(const QString &text)
{
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

double StrToFloatDef(const QString &text, double def)
{
    double v = 0;
    return TryStrToFloat(text, v) ? v : def;
}

namespace {
// The decimal digits of |value| with 15 significant digits: digits without trailing zeros, and the decimal exponent
// of the first digit (value = 0.d1d2d3... * 10^(exponent+1)).
struct TDecimal {
    QByteArray Digits; // "" for zero
    int Exponent = 0;  // of the first digit
    bool Negative = false;
};

// The significant digits of |value| (without trailing zeros) and the decimal exponent of the first one, written
// into buf. Returns the number of digits (0 for zero).
int DecimalDigits(double value, int significant, char *digits, int &exponent)
{
    exponent = 0;
    const double a = std::fabs(value);
    if (a == 0)
        return 0;
    char buf[64];
    // A whole number of no more digits than asked for (most coordinates and sizes) is its own digits, exactly.
    if (a < 1e15 && a == std::floor(a) && significant >= 15) {
        // Below 1e15 a whole number has at most 15 digits, so nothing needs rounding. The digits
        // come out lowest first and are copied back in reverse: 1200 gives the digits "12" and the
        // exponent 3.
        auto whole = static_cast<quint64>(a);
        int count = 0;
        while (whole) {
            buf[count++] = char('0' + whole % 10);
            whole /= 10;
        }
        exponent = count - 1;
        int n = 0;
        for (int i = count - 1; i >= 0; --i)
            digits[n++] = buf[i];
        while (n > 1 && digits[n - 1] == '0')
            --n;
        return n;
    }
    // Rounding to 15 digits removes the binary noise: 2.675 is stored slightly below that value,
    // yet its digits become "2675" with exponent 0. RoundDecimal relies on this to see a true
    // half.
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, significant - 1);
    // buf: d.dddde[+-]xx (or de[+-]xx for one digit)
    const char *e = std::find(buf, res.ptr, 'e');
    int n = 0;
    for (const char *p = buf; p < e; ++p)
        if (*p != '.')
            digits[n++] = *p;
    // from_chars reads a minus sign but not a plus, so the plus is stepped over.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), res.ptr, exponent);
    while (n > 1 && digits[n - 1] == '0')
        --n;
    return n;
}

TDecimal ToDecimal(double value, int significant = 15)
{
    TDecimal d;
    // Zero counts as not negative, even when its sign bit is set.
    d.Negative = std::signbit(value) && value != 0;
    char digits[40];
    const int n = DecimalDigits(value, significant, digits, d.Exponent);
    d.Digits = QByteArray(digits, n);
    return d;
}

// Rounds the digit string of d to keep `decimals` digits after the decimal point (half away from zero).
// Returns the integer and fraction digit strings (fraction padded to `decimals`).
void RoundDecimal(const TDecimal &d, int decimals, QByteArray &intPart, QByteArray &fracPart)
{
    intPart.clear();
    fracPart.clear();
    if (d.Digits.isEmpty()) {
        intPart = "0";
        fracPart = QByteArray(decimals, '0');
        return;
    }
    // Full digits as an integer string with the point position.
    QByteArray digits = d.Digits;
    // Small values get their zeros in front: 0.00125 has the digits "125" and exponent -3, so
    // pointPos is -2 and the string becomes "00125" with the point before it. Large ones are
    // filled up behind: 1200 turns "12" into "1200".
    int pointPos = d.Exponent + 1; // digits before the point
    if (pointPos <= 0) {
        digits.prepend(QByteArray(-pointPos, '0'));
        pointPos = 0;
    }
    if (digits.size() < pointPos)
        digits.append(QByteArray(pointPos - digits.size(), '0'));
    const int keep = pointPos + decimals;
    if (digits.size() > keep) {
        // Only the first dropped digit decides; the digits after it cannot change the outcome of
        // rounding half away from zero.
        const bool up = keep >= 0 && digits.at(keep) >= '5';
        digits.truncate(std::max(keep, 0));
        if (up) {
            // Carries through the nines: 9.996 to 2 decimals keeps "999", which turns into "000".
            int k = digits.size() - 1;
            while (k >= 0) {
                if (digits[k] == '9') {
                    digits[k] = '0';
                    --k;
                } else {
                    digits[k] = char(digits[k] + 1);
                    break;
                }
            }
            // The carry ran off the front, so a new leading 1 moves the point: "000" becomes
            // "1000" with two digits before the point, that is 10.00. It also serves an empty
            // string: 0.6 to 0 decimals keeps no digit and becomes 1.
            if (k < 0) {
                digits.prepend('1');
                ++pointPos;
            }
        }
    }
    // Pads the fraction to its full length: 1.5 with 3 decimals gives "1" and "500".
    if (digits.size() < pointPos + decimals)
        digits.append(QByteArray(pointPos + decimals - digits.size(), '0'));
    intPart = digits.left(pointPos);
    fracPart = digits.mid(pointPos, decimals);
    while (intPart.size() > 1 && intPart.startsWith('0'))
        intPart.remove(0, 1);
    // Values below one have no digits before the point. They get exactly "0", which
    // FormatWithSection looks for when it drops an optional zero.
    if (intPart.isEmpty())
        intPart = "0";
}

// Tells that a rounded number is zero; an empty part counts as zero too.
bool AllZero(const QByteArray &a, const QByteArray &b)
{
    for (char c : a)
        if (c != '0')
            return false;
    for (char c : b)
        if (c != '0')
            return false;
    return true;
}

// Counts from the right end: in "1234567" a separator goes in where 6 and 3 digits remain, giving
// 1,234,567 with a comma.
QString Group(const QByteArray &intDigits, QChar sep)
{
    QString out;
    const int n = intDigits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(sep);
        out.append(QLatin1Char(intDigits.at(i)));
    }
    return out;
}
} // namespace

// Writes up to 15 significant digits without trailing zeros. Magnitudes from 0.00001 up to 15
// whole digits are written out, others with an exponent: 1e15 gives "1E15" and 0.000009 gives
// "9E-6".
QString FloatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    char digits[40];
    int exponent = 0;
    const int n = DecimalDigits(value, 15, digits, exponent);
    if (n == 0)
        return QStringLiteral("0");
    const char dec = '\x01'; // stands for the decimal separator until the text is made
    char out[64];
    int k = 0;
    if (std::signbit(value))
        out[k++] = '-';
    if (exponent < 15 && std::fabs(value) >= 0.00001) {
        if (exponent < 0) {
            out[k++] = '0';
            out[k++] = dec;
            // The zeros between the point and the first digit: 0.0012 has exponent -3, so two of
            // them.
            for (int i = 0; i < -exponent - 1; ++i)
                out[k++] = '0';
            for (int i = 0; i < n; ++i)
                out[k++] = digits[i];
        } else {
            // Trailing zeros were cut from digits, so places past n are filled again: "12" with
            // exponent 3 becomes "1200".
            for (int i = 0; i <= exponent; ++i)
                out[k++] = i < n ? digits[i] : '0';
            if (n > exponent + 1) {
                out[k++] = dec;
                for (int i = exponent + 1; i < n; ++i)
                    out[k++] = digits[i];
            }
        }
    } else {
        out[k++] = digits[0];
        if (n > 1) {
            out[k++] = dec;
            for (int i = 1; i < n; ++i)
                out[k++] = digits[i];
        }
        out[k++] = 'E';
        if (exponent < 0)
            out[k++] = '-';
        // The exponent has no plus sign and no padding: 1.5e20 gives "1.5E20".
        k = int(std::to_chars(out + k, out + sizeof out, std::abs(exponent)).ptr - out);
    }
    QString text = QString::fromLatin1(out, k);
    const int point = text.indexOf(QChar(dec));
    // The separator is a QChar that need not fit the char buffer, so it goes in once the text is a
    // QString.
    if (point >= 0)
        text[point] = FormatSettings().DecimalSeparator;
    return text;
}

// Rounds the decimal digits instead of scaling the binary value, so 2.675 to 2 decimals gives
// 2.68. The digits carry no sign; it is put back at the end, and -2.5 to 0 decimals gives -3.
double RoundHalfAway(double value, int decimals)
{
    QByteArray ip, fp;
    RoundDecimal(ToDecimal(value), decimals, ip, fp);
    QByteArray s = ip;
    if (!fp.isEmpty())
        s += "." + fp;
    const double r = std::strtod(s.constData(), nullptr);
    return std::signbit(value) ? -r : r;
}

namespace {
// One section of a FormatFloat pattern as a list of tokens.
struct TFloatToken {
    enum TKind { Literal, IntDigit, Point, FracDigit, Exponent } Kind;
    QString Text; // literal text
};

// What ParseSection learns from one section, kept beside the tokens because the number must be
// rounded and padded before the first token is written. "#,##0.0#" gives IntPlaceholders 4,
// IntMinDigits 1, FracMin 1, FracMax 2 and Thousands.
struct TFloatSection {
    QList<TFloatToken> Tokens;
    int IntPlaceholders = 0;
    int IntMinDigits = 0; // placeholders from the first '0' to the point
    int FracMin = 0;
    int FracMax = 0;
    bool Thousands = false;
    bool Scientific = false;
    bool ExpPlusSign = false;
    char ExpChar = 'E';
    int ExpDigits = 0;
    // Also set by a lone point; while it is false the section is plain text and the value does not
    // appear.
    bool HasDigits = false;
};

// A semicolon inside quotes does not split. The quotes stay in the pieces because ParseSection
// needs them again to find literal text. The result has at least one element, even for an empty
// format, so FormatFloat may take the first unchecked.
QStringList SplitSections(const QString &format)
{
    QStringList sections;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            cur.append(c);
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur.append(c);
        } else if (c == QLatin1Char(';')) {
            sections.append(cur);
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    sections.append(cur);
    return sections;
}

TFloatSection ParseSection(const QString &s)
{
    TFloatSection sec;
    auto literal = [&sec](const QString &t) {
        if (!sec.Tokens.isEmpty() && sec.Tokens.last().Kind == TFloatToken::Literal)
            sec.Tokens.last().Text += t;
        else
            sec.Tokens.append(TFloatToken{TFloatToken::Literal, t});
    };
    bool inFrac = false;
    int firstIntZero = -1;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = s.indexOf(c, i + 1);
            literal(end < 0 ? s.mid(i + 1) : s.mid(i + 1, end - i - 1));
            // A quote that is never closed makes the rest of the section literal.
            i = end < 0 ? s.size() : end;
        } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && !sec.Scientific) {
            sec.HasDigits = true;
            if (inFrac) {
                ++sec.FracMax;
                // The last '0' sets the minimum, so a '#' before it counts as well: "0.#0" always
                // shows two decimals.
                if (c == QLatin1Char('0'))
                    sec.FracMin = sec.FracMax;
                sec.Tokens.append(TFloatToken{TFloatToken::FracDigit, {}});
            } else {
                if (c == QLatin1Char('0') && firstIntZero < 0)
                    firstIntZero = sec.IntPlaceholders;
                ++sec.IntPlaceholders;
                sec.Tokens.append(TFloatToken{TFloatToken::IntDigit, {}});
            }
        } else if (c == QLatin1Char('.') && !inFrac && !sec.Scientific) {
            inFrac = true;
            sec.HasDigits = true;
            sec.Tokens.append(TFloatToken{TFloatToken::Point, {}});
        } else if (c == QLatin1Char(',') && !inFrac && !sec.Scientific) {
            // A comma before the point turns on grouping wherever it stands and prints nothing
            // itself.
            sec.Thousands = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && sec.HasDigits && !sec.Scientific &&
                   i + 1 < s.size() && (s.at(i + 1) == QLatin1Char('+') || s.at(i + 1) == QLatin1Char('-'))) {
            // Without a sign right behind it the letter is ordinary text, so "0 EUR" keeps its E.
            sec.Scientific = true;
            sec.ExpChar = char(c.unicode());
            sec.ExpPlusSign = s.at(i + 1) == QLatin1Char('+');
            i += 2;
            while (i < s.size() && s.at(i) == QLatin1Char('0')) {
                ++sec.ExpDigits;
                ++i;
            }
            // The loop above stopped one past the last exponent zero, and the for statement steps
            // on again.
            --i;
            sec.Tokens.append(TFloatToken{TFloatToken::Exponent, {}});
        } else {
            literal(QString(c));
        }
    }
    // Placeholders after the first '0' are mandatory whatever their kind: "#0##" has 4 - 1 = 3, so
    // 5 is shown as "005".
    sec.IntMinDigits = firstIntZero < 0 ? 0 : sec.IntPlaceholders - firstIntZero;
    sec.ExpDigits = std::min(sec.ExpDigits, 4);
    return sec;
}

QString FormatWithSection(const TFloatSection &sec, double value, bool withSign)
{
    const TFormatSettings &fs = FormatSettings();
    if (!sec.HasDigits) {
        QString out;
        for (const TFloatToken &t : sec.Tokens)
            out += t.Text;
        return out;
    }
    TDecimal d = ToDecimal(value);
    QByteArray ip, fp;
    int exponent = 0;
    if (sec.Scientific && !d.Digits.isEmpty()) {
        // The integer placeholders fix how many digits stand before the point: 12345 with
        // "00.0E+0" has decimal exponent 4, so the printed exponent is 4 - 1 = 3 and the text
        // "12.3E+3".
        const int intDigits = std::max(1, sec.IntPlaceholders);
        exponent = d.Exponent - (intDigits - 1);
        TDecimal m = d;
        m.Exponent = intDigits - 1;
        RoundDecimal(m, sec.FracMax, ip, fp);
        if (ip.size() > intDigits) { // rounding carried into one more digit
            // For 9.96 with "0.0E+0" the first rounding gives 10.0, one digit too many. Raising
            // the exponent and rounding 0.996 instead gives "1.0E+1".
            ++exponent;
            m.Exponent = intDigits - 2;
            RoundDecimal(m, sec.FracMax, ip, fp);
        }
    } else {
        RoundDecimal(d, sec.FracMax, ip, fp);
    }
    // A number that rounds to zero loses its minus: -0.001 with "0.00" gives "0.00".
    const bool negative = d.Negative && !AllZero(ip, fp) && withSign;
    // RoundDecimal has padded to FracMax; zeros that only a '#' asked for go again, so 1.5 with
    // "0.0#" stays "1.5".
    while (fp.size() > sec.FracMin && fp.endsWith('0'))
        fp.chop(1);
    // Without a '0' before the point a zero integer part is left out: 0.5 with "#.##" gives ".5".
    if (ip == "0" && sec.IntMinDigits == 0)
        ip.clear();
    if (ip.size() < sec.IntMinDigits)
        ip.prepend(QByteArray(sec.IntMinDigits - ip.size(), '0'));

    QString out;
    bool signDone = false;
    // Written at the first digit or point, at most once, so leading literals stay in front of it:
    // -5 with "$0.00" gives "$-5.00".
    auto sign = [&] {
        if (!signDone && negative)
            out += QLatin1Char('-');
        signDone = true;
    };
    int intIndex = 0;
    int fracIndex = 0;
    // Digits beyond the placeholders go out with the first one: 1234 with "00" has excess 2, so
    // the first writes "12" and "3", the second "4". When negative, the leftmost placeholders
    // print nothing.
    const int excess = int(ip.size()) - sec.IntPlaceholders;
    for (const TFloatToken &t : sec.Tokens) {
        switch (t.Kind) {
        case TFloatToken::Literal:
            out += t.Text;
            break;
        case TFloatToken::IntDigit:
            sign();
            if (sec.Thousands) {
                // The first placeholder prints the whole grouped number and the others nothing.
                if (intIndex == 0)
                    out += Group(ip, fs.ThousandSeparator);
            } else {
                if (intIndex == 0 && excess > 0)
                    out += QLatin1String(ip.left(excess));
                const int k = intIndex + excess;
                if (k >= 0 && k < ip.size())
                    out += QLatin1Char(ip.at(k));
            }
            ++intIndex;
            break;
        case TFloatToken::Point:
            sign();
            // With no placeholder before the point, the integer digits are written here: 12.5 with
            // ".00" gives "12.50".
            if (sec.IntPlaceholders == 0 && !ip.isEmpty())
                out += QLatin1String(ip);
            // No separator is left dangling: 3 with "0.##" gives "3".
            if (!fp.isEmpty())
                out += fs.DecimalSeparator;
            break;
        case TFloatToken::FracDigit:
            if (fracIndex < fp.size())
                out += QLatin1Char(fp.at(fracIndex));
            ++fracIndex;
            break;
        case TFloatToken::Exponent:
            out += QLatin1Char(sec.ExpChar);
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (sec.ExpPlusSign)
                out += QLatin1Char('+');
            out += QString::number(std::abs(exponent)).rightJustified(sec.ExpDigits, QLatin1Char('0'));
            break;
        }
    }
    return out;
}
} // namespace

// Sections are for positive, negative and zero values; an empty or absent one falls back to the
// first.
QString FormatFloat(const QString &format, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (format.isEmpty())
        return FloatToStr(value);
    const QStringList sections = SplitSections(format);
    const TFloatSection first = ParseSection(sections.at(0));
    // The zero section applies when the value rounds to zero with the first section.
    if (sections.size() >= 3 && !sections.at(2).isEmpty()) {
        // 0.004 with "0.00;;none" rounds to 0.00 and gives "none". This comes before the test for
        // negative values, so a tiny negative number is shown as zero too.
        QByteArray ip, fp;
        RoundDecimal(ToDecimal(value), first.FracMax, ip, fp);
        if (AllZero(ip, fp))
            return FormatWithSection(ParseSection(sections.at(2)), 0.0, false);
    }
    // The section's own text marks the number as negative, so it gets the magnitude without a
    // sign: -2 with "0.00;(0.00)" gives "(2.00)".
    if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty())
        return FormatWithSection(ParseSection(sections.at(1)), -value, false);
    return FormatWithSection(first, value, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Locale comparison

namespace {
// Keeps one pair of collators per thread and rebuilds both when the locale name in the settings
// has changed, so a comparison normally costs no construction.
QCollator &Collator(bool caseSensitive)
{
    thread_local QString name;
    thread_local QCollator sensitive;
    thread_local QCollator insensitive;
    const QString &want = FormatSettings().LocaleName;
    if (name != want) {
        name = want;
        const QLocale loc(want);
        sensitive = QCollator(loc);
        sensitive.setCaseSensitivity(Qt::CaseSensitive);
        insensitive = QCollator(loc);
        insensitive.setCaseSensitivity(Qt::CaseInsensitive);
    }
    return caseSensitive ? sensitive : insensitive;
}
} // namespace

int AnsiCompareStr(const QString &a, const QString &b)
{
    const int r = Collator(true).compare(a, b);
    if (r != 0 || a == b)
        return r;
    // Distinct texts that the collation treats alike still get a stable order.
    return a < b ? -1 : 1;
}

// Has no tie-break, unlike AnsiCompareStr: 0 means alike apart from case, which AnsiSameText
// depends on.
int AnsiCompareText(const QString &a, const QString &b)
{
    return Collator(false).compare(a, b);
}

bool AnsiSameText(const QString &a, const QString &b)
{
    return AnsiCompareText(a, b) == 0;
}

QString AnsiUpperCase(const QString &s)
{
    return QLocale(FormatSettings().LocaleName).toUpper(s);
}

QString AnsiLowerCase(const QString &s)
{
    return QLocale(FormatSettings().LocaleName).toLower(s);
}

// Strips every character up to the space, thus also tabs, line ends and other control characters;
// a no-break space stays.
QString Trim(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s.at(from).unicode() <= ' ')
        ++from;
    while (to > from && s.at(to - 1).unicode() <= ' ')
        --to;
    return s.mid(from, to - from);
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// -1 means that no override is set; 0 is a valid override.
std::atomic<qint64> AvailableMemoryOverride{-1};

// The first number of a text file (a memory limit of the control group: "max" when there is none).
qint64 NumberInFile(const char *path)
{
    std::FILE *f = std::fopen(path, "r");
    if (!f)
        return -1;
    long long value = -1;
    // "max" is no number, so it gives -1 just like a file that cannot be opened.
    if (std::fscanf(f, "%lld", &value) != 1)
        value = -1;
    std::fclose(f);
    return qint64(value);
}

} // namespace

// Returns bytes, or -1 when neither the machine's figure nor the control group's can be read.
qint64 AvailableMemory()
{
    const qint64 set = AvailableMemoryOverride.load();
    if (set >= 0)
        return set;
    qint64 available = -1;
    if (std::FILE *f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        long long kb = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
                available = qint64(kb) * 1024;
                break;
            }
        std::fclose(f);
    }
    // The control group's limit (a container, a service's slice) may be far below what the machine has.
    const qint64 limit = NumberInFile("/sys/fs/cgroup/memory.max"), used = NumberInFile("/sys/fs/cgroup/memory.current");
    if (limit > 0 && used >= 0) {
        // Usage may exceed the limit, hence the floor at 0. With a limit of 512 MiB and 500 in
        // use, 12 MiB remain however much the machine has free.
        const qint64 left = std::max<qint64>(0, limit - used);
        available = available < 0 ? left : std::min(available, left);
    }
    return available;
}

void SetAvailableMemoryForTests(qint64 bytes)
{
    // Any negative value removes the override.
    AvailableMemoryOverride = bytes < 0 ? -1 : bytes;
}
