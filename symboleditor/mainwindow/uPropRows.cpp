/*
 * Turns stored symbol values into the texts of property rows and chosen texts back into values.
 * Numbers pass through PropNumberText, so scales, dash pieces and stripe fractions share one
 * rounding and the same locale separators. Choice rows are built from language keys; a stored
 * value outside the keys gets an extra line that begins with its number, and UnknownChoiceValue
 * reads the number back from that line. The row adders at the end put these texts into a property
 * grid.
 */
#include "symboleditor/mainwindow/uPropRows.h"

#include "outside/uMRLanguageIntf.h"
#include "platform/uSysUtils.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uFileStreamEx.h"
#include "symbolmodel/uSymRender.h"

#include <QRegularExpression>
#include <QLocale>
#include <cmath>

QString PropNumberText(double Value, int Precision, int Decimals)
{
    // Infinity and NaN have no digit count, so they must leave before the logarithm below.
    if (!std::isfinite(Value))
        return FloatToStr(Value);
    Precision = qMax(1, Precision);
    Decimals = qMax(0, Decimals);
    const double magnitude = std::fabs(Value);
    // The logarithm of zero is minus infinity, so everything below 1 counts as one digit. 1234.5
    // gives floor(3.09) + 1 = 4.
    const int intDigits = magnitude < 1 ? 1 : int(std::floor(std::log10(magnitude))) + 1;
    if (intDigits > Precision) {
        // One digit stands before the point, so Precision - 1 optional ones follow: Precision 4
        // makes "0.###E+00", and 123456 reads 1.235E+05.
        const QString mantissa = Precision > 1 ? QStringLiteral("0.") + QString(Precision - 1, QLatin1Char('#'))
                                               : QStringLiteral("0");
        return FormatFloat(mantissa + QStringLiteral("E+00"), Value);
    }
    // Digits beyond the precision are rounded away before the fixed decimals are written.
    const int kept = qMin(Decimals, Precision - intDigits);
    // With Precision 4 and Decimals 3, 123.456 has three integer digits, so kept is 1: it is
    // rounded to 123.5 and then written as 123.500.
    const double factor = std::pow(10.0, kept);
    const double rounded = std::round(Value * factor) / factor;
    QString pattern = QStringLiteral("#,##0");
    if (Decimals > 0)
        pattern += QLatin1Char('.') + QString(Decimals, QLatin1Char('0'));
    return FormatFloat(pattern, rounded);
}

QString CellScaleText(qint32 Value, const QString &None)
{
    // A qint32 has at most ten digits, so with a precision of 15 a scale never falls into
    // scientific notation.
    return Value > 0 ? QStringLiteral("1:") + PropNumberText(Value, 15, 0) : None;
}

QString PropColorText(quint32 Color)
{
    return QLatin1Char('#') + ArgbToHex(Color);
}

QString PropText(IMRLanguageManager *Language, const QString &Key)
{
    return Language ? Language->getText(Key) : Key;
}

QString PropChoices(IMRLanguageManager *Language, const QStringList &Keys)
{
    QStringList texts;
    for (const QString &key : Keys)
        texts << PropText(Language, key);
    return texts.join(QStringLiteral("\r\n"));
}

int PropMatchChoice(IMRLanguageManager *Language, const QStringList &Keys, const QString &Text)
{
    const QLocale locale;
    for (int i = 0; i < Keys.size(); ++i)
        if (locale.toLower(PropText(Language, Keys[i])).compare(locale.toLower(Text)) == 0)
            return i;
    return -1;
}

QStringList ColorFlagKeys()
{
    return {QStringLiteral("caSymColorFlag0"), QStringLiteral("caSymColorFlag1"), QStringLiteral("caSymColorFlag2"),
            QStringLiteral("caSymColorFlag3")};
}

QString ColorFlagCaptionKey()
{
    return QStringLiteral("caSymColorFlagCpt");
}

int ColorFlagFromText(IMRLanguageManager *Language, const QString &Text)
{
    // The fourth key is left out of the match: its text ends at the 3 below, just like a text that
    // matches nothing.
    const int match = PropMatchChoice(Language, ColorFlagKeys().mid(0, 3), Text);
    if (match >= 0)
        return match;
    // The choice of a value no key names (a file made elsewhere) keeps that value.
    qint32 unknown = 0;
    return UnknownChoiceValue(Text, unknown) ? unknown : 3;
}

QString UnknownChoiceText(IMRLanguageManager *Language, qint32 Value)
{
    return QString::number(Value) + QLatin1Char(' ') + PropText(Language, QStringLiteral("caGLRUnknownValue"));
}

bool UnknownChoiceValue(const QString &Text, qint32 &Value)
{
    // The space after the digits is required, as UnknownChoiceText writes it; a bare number does
    // not match.
    static const QRegularExpression number(QStringLiteral("^(-?\\d+) "));
    const QRegularExpressionMatch m = number.match(Text);
    bool ok = false;
    // Without a match Value keeps what the caller put there. Digits too large for a qint32 set it
    // to 0 and return false, so only a true result makes Value usable.
    if (m.hasMatch())
        Value = m.captured(1).toInt(&ok);
    return ok;
}

QString PropChoicesWithValue(IMRLanguageManager *Language, const QStringList &Keys, qint32 Value, qint32 &Selected)
{
    return PropChoicesWithIndex(Language, Keys, Value, Value, Selected);
}

QString PropChoicesWithIndex(IMRLanguageManager *Language, const QStringList &Keys, qint32 Index, qint32 Value,
                             qint32 &Selected)
{
    QString choices = PropChoices(Language, Keys);
    Selected = Index;
    if (Index < 0 || Index >= Keys.size()) {
        choices += QStringLiteral("\r\n") + UnknownChoiceText(Language, Value);
        Selected = qint32(Keys.size());
    }
    return choices;
}

bool PropUnknownChoice(IMRLanguageManager *Language, const QStringList &Keys, const QString &Text, qint32 &Value)
{
    qint32 value = 0;
    // The keys are tried first, so a choice whose own text starts with a number still counts as
    // that choice. The whole line is then rebuilt and compared, because a leading number alone
    // does not prove that the text came from UnknownChoiceText.
    if (PropMatchChoice(Language, Keys, Text) >= 0 || !UnknownChoiceValue(Text, value)
        || QLocale().toLower(Text) != QLocale().toLower(UnknownChoiceText(Language, value)))
        return false;
    Value = value;
    return true;
}

QString PictureRowText(IMRLanguageManager *Language, qint32 Kind, bool HasBytes)
{
    if (!HasBytes)
        return PropText(Language, QStringLiteral("caGlyEditPointNoImage"));
    return QLatin1Char('<') + ImageKindToName(Kind) + QLatin1Char('>');
}

QString PictureRowCaptionKey()
{
    return QStringLiteral("caSymLibPrpsGroup02");
}

QString DashPatternText(const std::vector<float> &Values)
{
    QString text;
    for (size_t i = 0; i < Values.size(); ++i) {
        const QString value = PropNumberText(Values[i], 10, 3);
        // An even index opens a bracket and an odd one closes it: {2, 1} gives "[2.000; 1.000] "
        // where the decimal separator is a point.
        text += i % 2 == 0 ? QLatin1Char('[') + value + QStringLiteral("; ") : value + QStringLiteral("] ");
    }
    return text;
}

QString CompoundPatternText(const std::vector<float> &Values)
{
    QString text;
    for (size_t i = 0; i < Values.size(); ++i) {
        // Four digits leave room for one decimal even at 100.0, so {0, 0.25} reads "[0.0-25.0%] ".
        const QString value = PropNumberText(double(Values[i]) * 100, 4, 1);
        text += i % 2 == 0 ? QLatin1Char('[') + value + QLatin1Char('-') : value + QStringLiteral("%] ");
    }
    return text;
}

int AddPropColorRow(TPropertyEditor &Grid, const QString &Caption, quint32 Color)
{
    // The swatch goes into the grid's images first, because the row refers to it by index.
    const int image = AddColorImage(Color, Grid.Images());
    return Grid.Items().AddValueItem(Caption, PropColorText(Color), true, false, 0, image);
}

int AddPropColorFlagRow(TPropertyEditor &Grid, IMRLanguageManager *Language, qint32 Flag)
{
    qint32 selected = 0;
    const QString choices = PropChoicesWithValue(Language, ColorFlagKeys(), Flag, selected);
    return Grid.Items().AddListItem(PropText(Language, ColorFlagCaptionKey()), choices, selected, false, false, 0, -1);
}

int AddPropPictureRow(TPropertyEditor &Grid, IMRLanguageManager *Language, qint32 Kind, bool HasBytes)
{
    return Grid.Items().AddValueItem(PropText(Language, PictureRowCaptionKey()),
                                     PictureRowText(Language, Kind, HasBytes), true, true, 0, -1);
}
