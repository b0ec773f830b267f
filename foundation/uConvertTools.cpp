/*
 * Converts texts to and from numbers, colours, truth values and angles, and holds small text and
 * shortcut helpers, all as free functions that keep no state between calls. TextToInt is the core
 * of the integer readers: it takes decimal or prefixed hexadecimal text and raises EConvertError
 * on bad input. TextToIntDef and TextToBool turn that error into a result, while TextToColor lets
 * it through. The decimal separator comes from FormatSettings, so the float functions follow the
 * current settings.
 */
#include "foundation/uConvertTools.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool IsHexLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

QString Zeros(int n)
{
    return QString(n, QLatin1Char('0'));
}

const QChar DegreeSign(0x00B0);
} // namespace

QString InvalidIntegerMessage(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value !").arg(text);
}

// ---------------------------------------------------------------------------------------------------------------
// Numbers

int DecimalCount(double X)
{
    // The count is taken from the text form, not the binary value: 12.25 has five characters with
    // the separator at index 2, so 5 - 2 - 1 = 2.
    const QString s = FloatToStr(X);
    const int p = s.indexOf(FormatSettings().DecimalSeparator);
    return p < 0 ? 0 : int(s.size()) - p - 1;
}

double RoundToDecimals(double X, int N)
{
    const double scale = std::pow(10.0, N);
    // With N = 2, 0.125 scales to 12.5 and becomes 0.12, because the tie goes to the even 12.
    return std::nearbyint(X * scale) / scale; // the default rounding mode: to nearest, ties to even
}

QString FloatToNumberText(double X)
{
    const int decimals = DecimalCount(X);
    // The pattern gets as many zeros as X has decimals, so 1234.5 uses "#,##0.0" and no digit is
    // rounded away by a fixed pattern.
    QString pattern = QStringLiteral("#,##0");
    if (decimals > 0)
        pattern += QLatin1Char('.') + Zeros(decimals);
    return FormatFloat(pattern, X).trimmed();
}

QString IntToZeroPadded(qint32 Value, int Width)
{
    return QString::number(Value).rightJustified(Width, QLatin1Char(' ')).replace(QLatin1Char(' '), QLatin1Char('0'));
}

qint32 HexToInt(const QString &Text)
{
    const QString s = Text.toUpper();
    quint32 value = 0;
    for (QChar c : s) {
        const int d = HexDigitValue(c);
        if (d < 0)
            throw EConvertError(QStringLiteral("HexToInt convert error"));
        // The unsigned arithmetic makes the wrap well defined; "FFFFFFFF" ends up as -1 and an
        // empty text as 0.
        value = value * 16u + quint32(d); // more than eight digits wrap
    }
    return qint32(value);
}

bool IsHexNumberText(const QString &Text)
{
    if (Text.isEmpty())
        return false;
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        // Characters are judged by position: a prefix sign or minus only comes first, an x only
        // second or third, so "0x1F" and "-0x1F" both pass.
        bool ok = IsDigit(c) || IsHexLetter(c);
        if (i == 0)
            ok = ok || c == QLatin1Char('#') || c == QLatin1Char('$') || c == QLatin1Char('-');
        else if (i <= 2)
            ok = ok || c == QLatin1Char('x') || c == QLatin1Char('X');
        if (!ok)
            return false;
    }
    return true;
}

bool IsIntegerText(const QString &Text)
{
    if (Text.isEmpty())
        return false;
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        // Plus signs, blanks and prefixes are refused. The length is not limited, so a text that
        // passes may still exceed qint32.
        if (!(IsDigit(c) || (i == 0 && c == QLatin1Char('-'))))
            return false;
    }
    return true;
}

qint32 TextToInt(const QString &Text)
{
    const QString s = Text.trimmed();
    if (s.isEmpty())
        throw EConvertError(InvalidIntegerMessage(s));
    int prefix = 0;
    if (s.startsWith(QLatin1Char('#')) || s.startsWith(QLatin1Char('$')))
        prefix = 1;
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        prefix = 2;
    if (prefix == 0)
        return StrToInt(s);
    const QString digits = s.mid(prefix);
    quint64 value = 0;
    bool tooLong = false;
    for (QChar c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0)
            throw EConvertError(InvalidIntegerMessage(digits));
        // Stopping the sum once it exceeds 32 bits keeps value from overflowing, while a bad
        // character further on still raises. "$100000000" thus gives 0 and "$FFFFFFFF" gives -1.
        if (!tooLong) { // the remaining characters are still checked
            value = value * 16u + quint64(d);
            tooLong = value > 0xFFFFFFFFull;
        }
    }
    if (tooLong)
        return 0;
    return qint32(quint32(value));
}

qint32 TextToIntDef(const QString &Text, qint32 Default)
{
    try {
        // Default replaces only what TextToInt raises; an overlong hexadecimal text comes back as
        // 0.
        return TextToInt(Text);
    } catch (const EConvertError &) {
        return Default;
    }
}

bool TryTextToFloat(const QString &Text, double &Value)
{
    const QChar local = FormatSettings().DecimalSeparator;
    // Both point and comma work as the decimal separator: with a local comma, "1.5" is read as
    // "1,5". With a local point, "1,234" therefore means 1.234, not a grouped thousand.
    const QChar foreign = local == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    QString s = Text;
    const int p = s.indexOf(foreign);
    if (p >= 0)
        s[p] = local;
    double v = 0;
    if (!TryStrToFloat(s, v))
        return false;
    // Written only on success, so the caller's value survives a failed conversion.
    Value = v;
    return true;
}

qint32 VersionTextToInt(const QString &Text)
{
    if (Text.trimmed().isEmpty())
        return 65;
    qint32 v = 0;
    // Blank and unreadable texts share one fallback, so a caller cannot tell them from a real 65.
    return TryStrToInt(Text, v) ? v : 65;
}

// ---------------------------------------------------------------------------------------------------------------
// Truth values and colours

bool TextToBool(const QString &Text)
{
    if (Text.isEmpty())
        return false;
    if (AnsiSameText(Text, QStringLiteral("false")))
        return false;
    if (AnsiSameText(Text, QStringLiteral("true")))
        return true;
    try {
        // "0" and "$0" are false, "2" is true, and text that is no number at all counts as true.
        return TextToInt(Text) != 0;
    } catch (const EConvertError &) {
        return true;
    }
}

TColor TextToColor(const QString &Text)
{
    static const struct {
        const char *Name;
        TColor Color;
    } names[] = {{"black", clBlack}, {"silver", clSilver}, {"gray", clGray},     {"white", clWhite},
                 {"maroon", clMaroon}, {"red", clRed},     {"purple", clPurple}, {"fuchsia", clFuchsia},
                 {"green", clGreen}, {"lime", clLime},     {"olive", clOlive},   {"yellow", clYellow},
                 {"navy", clNavy},   {"blue", clBlue},     {"teal", clTeal},     {"aqua", clAqua}};
    const QString s = Text.trimmed();
    for (const auto &n : names)
        if (AnsiSameText(s, QLatin1String(n.Name)))
            return n.Color;
    // Must precede the TextToInt fallback, which also takes "#" but would read the digits as one
    // number. Here the pairs are red, green, blue, so "#FF0000" gives red 255.
    if (s.size() == 7 && s.at(0) == QLatin1Char('#')) {
        int rgb[3];
        for (int k = 0; k < 3; ++k) {
            const int hi = HexDigitValue(s.at(1 + 2 * k));
            const int lo = HexDigitValue(s.at(2 + 2 * k));
            if (hi < 0 || lo < 0)
                throw EConvertError(InvalidIntegerMessage(s));
            rgb[k] = hi * 16 + lo;
        }
        return RGB(rgb[0], rgb[1], rgb[2]);
    }
    return TColor(TextToInt(s));
}

QString ColorToHTML(TColor Colour)
{
    // A system colour holds an index instead of channels, so it has to be resolved before the
    // bytes are taken apart.
    const TColor c = IsSystemColor(Colour) ? ColorToRGB(Colour) : Colour;
    return QLatin1Char('#') + IntToHex(GetRValue(c), 2) + IntToHex(GetGValue(c), 2) + IntToHex(GetBValue(c), 2);
}

// ---------------------------------------------------------------------------------------------------------------
// Texts

QString CapitalizeFirst(const QString &Text)
{
    if (Text.isEmpty())
        return Text;
    // The remainder is lowered as well: "hELLO" becomes "Hello", but "USB port" becomes "Usb
    // port".
    return AnsiUpperCase(Text.left(1)) + AnsiLowerCase(Text.mid(1));
}

QString RemoveAccelChar(const QString &Text)
{
    const int p = Text.indexOf(QLatin1Char('&'));
    if (p < 0)
        return Text;
    // Only the first marker goes, so "&Save" becomes "Save" and "A && B" keeps one ampersand.
    QString s = Text;
    s.remove(p, 1);
    return s;
}

int LastPos(const QString &Sub, const QString &Text)
{
    if (Sub.isEmpty() || Sub.size() > Text.size())
        return 0;
    // Starts at the last place Sub can fit and walks back. The result is 1-based, with 0 for no
    // match: "b" in "abcb" gives 4.
    for (int i = int(Text.size() - Sub.size()); i >= 0; --i)
        if (AnsiCompareStr(Text.mid(i, Sub.size()), Sub) == 0)
            return i + 1;
    return 0;
}

QString StripTrailingNumber(const QString &Text)
{
    int n = int(Text.size());
    // Blanks go along with digits, so "Layer 12" becomes "Layer" and an all-digit text becomes
    // empty.
    while (n > 0 && (IsDigit(Text.at(n - 1)) || Text.at(n - 1) == QLatin1Char(' ')))
        --n;
    return Text.left(n);
}

bool IsLangKeyText(const QString &Text)
{
    // The length test keeps a lone "|" from serving as both opening and closing mark.
    return Text.size() >= 2 && Text.startsWith(QLatin1Char('|')) && Text.endsWith(QLatin1Char('|'));
}

QString UnwrapLangKey(const QString &Text)
{
    QString s = Text;
    if (s.startsWith(QLatin1Char('|')))
        s.remove(0, 1);
    // Tested on the already shortened text, so a lone "|" becomes empty and is not chopped twice.
    if (s.endsWith(QLatin1Char('|')))
        s.chop(1);
    return s;
}

QString FormatSymbolCode(int Kind, int Number)
{
    QChar letter(QLatin1Char(' '));
    switch (Kind) {
    case 1:
    case 4: letter = QLatin1Char('B'); break;
    case 2:
    case 5: letter = QLatin1Char('L'); break;
    case 3:
    case 6: letter = QLatin1Char('P'); break;
    case 17: letter = QLatin1Char('T'); break;
    default: break;
    }
    QString s = letter + QString::number(Number).rightJustified(4, QLatin1Char(' '));
    // Fills the number's padding and also turns the blank letter of an unlisted Kind into '0':
    // Kind 1 with 7 gives "B0007", Kind 9 gives "00007".
    return s.replace(QLatin1Char(' '), QLatin1Char('0'));
}

QString FormatDegrees(int Kind, int Decimals, double X)
{
    const int places = Decimals >= 1 ? Decimals : 1;
    const QString z = Zeros(places);
    if (Kind == 0)
        return FormatFloat(QStringLiteral("#0.") + z, X) + DegreeSign;
    if (Kind != 1 && Kind != 2)
        return QString();
    // The last part is rounded as it is shown before the whole is split, so that it carries into the parts above
    // it (59.96 seconds shown with one decimal become a whole minute, never "60.0").
    const double a = std::fabs(X);
    const double unit = Kind == 1 ? 60.0 : 3600.0;
    // The whole angle is counted in its smallest unit: 1.5 degrees with Kind 2 is 5400 seconds,
    // which split into 1 degree, 30 minutes and 0 seconds.
    const double total = RoundHalfAway(a * unit, places);
    // The small tolerance lifts a quotient that falls just short of a whole number. It can leave a
    // slightly negative remainder, which the max calls set to zero.
    const double degrees = std::floor(total / unit + 1e-12);
    double rest = std::max(0.0, total - degrees * unit);
    QString s;
    if (Kind == 1) {
        s = FormatFloat(QStringLiteral("#0"), degrees) + DegreeSign + QLatin1Char(' ') +
            FormatFloat(QStringLiteral("00.") + z, rest) + QLatin1Char('\'');
    } else {
        const double minutes = std::floor(rest / 60.0 + 1e-12);
        const double seconds = std::max(0.0, rest - minutes * 60.0);
        s = FormatFloat(QStringLiteral("#0"), degrees) + DegreeSign + QLatin1Char(' ') +
            FormatFloat(QStringLiteral("00"), minutes) + QLatin1String("' ") +
            FormatFloat(QStringLiteral("00.") + z, seconds) + QLatin1Char('"');
    }
    // Testing the rounded total keeps a tiny negative angle that shows as zero from getting a
    // minus.
    if (X < 0 && total > 0)
        s.prepend(QLatin1Char('-'));
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Keyboard shortcuts

bool IsValidShortCutKey(int ShortCut, bool AllowPlainKeys)
{
    if (ShortCut >= 1 && ShortCut <= 20)
        return false;
    // The whole code is compared, modifier bits included: 65, the plain A key, is refused, while
    // the same key with scCtrl lies outside these ranges.
    if (!AllowPlainKeys && ((ShortCut >= 1 && ShortCut <= 25) || (ShortCut >= 58 && ShortCut <= 90)))
        return false;
    return true;
}

bool IsPlainKeyShortCut(int ShortCut)
{
    if (ShortCut & (scCtrl | scAlt))
        return false;
    // Shift alone still counts as plain, so it is masked out before the function keys F1 to F12
    // (112 to 123) are excepted.
    const int key = ShortCut & ~scShift;
    return !(key >= 112 && key <= 123);
}
