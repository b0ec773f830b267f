/*
 * Restricts what a database column may hold, by a list of single values, a list of intervals or an
 * expression kept as text. A check runs from CheckValue, which turns a text into the column's
 * type, through ColumnTypeHolds, which asks whether that type can hold the result, to the items,
 * where the first one that allows the value ends the search. Items carry their own Type, Precision
 * and Scale, and limits, defaults and conversions are worked out from these, so they must be set
 * before such a call. Loading from XML keeps what could be read and tells by its answer whether
 * everything was understood.
 */
#include "projectdef/uColumnRestricts.h"

#include "foundation/uConvertTools.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uVariantTools.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRAdoIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uSysUtils.h"

#include <cmath>
#include <limits>

namespace {

// The groups of data types the conversions and defaults go by.
enum class TTypeGroup { Other, Signed, Float, Bool, Unsigned, Text, Numeric };

TTypeGroup GroupOf(qint32 Type)
{
    // The numbers are ADO data type codes, the same set ColumnTypeHolds switches on by name. A
    // code not listed, 14 among them, is Other: ChangeType does not convert such a type, and the
    // methods that support 14 test for it themselves.
    switch (Type) {
    case 2: case 3: case 16: case 20: return TTypeGroup::Signed;
    case 4: case 5: return TTypeGroup::Float;
    case 11: return TTypeGroup::Bool;
    case 17: case 18: case 19: return TTypeGroup::Unsigned;
    case 129: case 130: return TTypeGroup::Text;
    case 131: return TTypeGroup::Numeric;
    default: return TTypeGroup::Other;
    }
}

// The types whose extremes an interval end may stand for.
bool HasExtremes(qint32 Type)
{
    // For a type outside these ranges an interval's Min or Max flag does not replace the stored
    // end: GetLeftValue and GetRightValue then return the stored value.
    return (Type >= 2 && Type <= 5) || Type == 14 || (Type >= 16 && Type <= 20) || Type == 131;
}

// Variant types an end that stands for an extreme may hold: numbers, currency, dates, error codes, truth values.
bool IsBoundVarType(quint16 VType)
{
    // The tests rely on the numeric order of the variant type codes. Empty, null and string
    // variants fall outside, so SetLeftIsMin and SetRightIsMax refuse to turn a flag on over them.
    return (VType >= varSmallint && VType <= varDate) || VType == varError || VType == varBoolean
           || (VType >= varShortInt && VType <= varInt64);
}

QString TrimRight(const QString &Text)
{
    // Everything up to and including the space character is cut, so tabs, line breaks and other
    // control characters go too, while leading blanks stay. For "ab" followed by a space and a
    // tab, end moves from 4 to 2.
    qsizetype end = Text.size();
    while (end > 0 && Text.at(end - 1).unicode() <= ' ')
        --end;
    return Text.left(end);
}

// The truth of a value: a number not 0, a true BOOL, a text that is not empty.
bool Truth(const OleVariant &Value)
{
    // The number is not rounded first, so 0.5 counts as true.
    return Value.IsNumeric() ? Value.AsDouble() != 0 : VariantToBool(Value);
}

// A null language manager is allowed here and in FalseText: the English word is used then.
QString TrueText(IMRLanguageManager *LanguageManager)
{
    return LanguageManager ? LanguageManager->getText(QStringLiteral("txTrue")) : QStringLiteral("True");
}

QString FalseText(IMRLanguageManager *LanguageManager)
{
    return LanguageManager ? LanguageManager->getText(QStringLiteral("txFalse")) : QStringLiteral("False");
}

// Equal in type and value. Numbers of one type compare by value whatever their width (the foundation's equality
// leaves 1-byte, unsigned and 8-byte integers and 4-byte floats unequal even to themselves).
bool SameTypeValuesEqual(const OleVariant &A, const OleVariant &B, bool CaseSensitive)
{
    // This path needs both variants to have one type. A mixed pair, such as a 4-byte integer and a
    // double, and arrays go on to VariantsEqual.
    if (A.VType() == B.VType() && !A.IsArray() && (A.IsOrdinal() || A.IsFloat() || A.VType() == varDate))
        return A == B;
    return VariantsEqual(A, B, CaseSensitive);
}

// The nearest integer, halves to the even one; false beyond the 64-bit range.
bool RoundToInt64(double Value, qint64 &Result)
{
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(Value);
    // The test must come before the cast, because casting a double outside the qint64 range is
    // undefined. The upper limit uses >= since 2^63 itself does not fit, while the lower limit
    // -2^63 does.
    if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        return false;
    Result = qint64(rounded);
    return true;
}

// A text for a check is first turned into a value of the column's type.
bool ConvertForCheck(const OleVariant &Value, qint32 ColumnType, OleVariant &Converted)
{
    // Values that are not text pass unchanged, whatever their type; whether the column can hold
    // them is left to ColumnTypeHolds. A text that cannot be converted gives false, and CheckValue
    // then rejects the value.
    if (!Value.IsString()) {
        Converted = Value;
        return true;
    }
    return TextToDBTypeVariant(Value.AsString(), ColumnType, Converted);
}

bool ReadInt(const QDomElement &Element, const QString &Name, qint32 &Value)
{
    return TryStrToInt(GetAttributeText(Element, Name, QStringLiteral("0")), Value);
}

// "Scale", "Precision" and "Type" of a value or interval (a missing one counts as 0); each that is a number is
// taken, and the answer is false when any was not.
bool ReadTypeAttributes(const QDomElement &Element, quint8 &Scale, qint32 &Precision, qint32 &Type)
{
    // An attribute that fails leaves its field as it was and does not stop the others: Scale "300"
    // keeps the old Scale and makes the answer false, but Precision and Type are still read.
    bool ok = true;
    qint32 number = 0;
    // A scale is one byte: a larger or negative one is not cut to its low byte.
    if (ReadInt(Element, QStringLiteral("Scale"), number) && number >= 0 && number <= 0xFF)
        Scale = quint8(number);
    else
        ok = false;
    if (ReadInt(Element, QStringLiteral("Precision"), number))
        Precision = number;
    else
        ok = false;
    if (ReadInt(Element, QStringLiteral("Type"), number))
        Type = number;
    else
        ok = false;
    return ok;
}

// Presence is what counts: any text that is not empty means set, even the word "False". A writer
// must therefore leave the attribute out to say no, as the SaveToXML methods do.
bool HasText(const QDomElement &Element, const QString &Name)
{
    return !GetAttributeText(Element, Name, QString()).isEmpty();
}

// The boolean attributes written only when true.
const QString TrueAttribute = QStringLiteral("True");

// The next sibling is taken from the child after V has run, so V must not remove the child from
// the tree.
template<class Visit>
void ForEachChildNamed(const QDomElement &Element, const QString &Name, Visit V)
{
    for (QDomElement child = Element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (AnsiSameText(child.tagName(), Name))
            V(child);
}

// True when the element holds only the attributes and child elements this version reads: attributes and, with
// Once, children by their names as written, each child at most once; without Once, children of the one name
// Children holds in any case (the items of a list), as many as there are.
bool RestrictionPartsKnown(const QDomElement &Element, const QStringList &Attributes, const QStringList &Children,
                           bool Once)
{
    // Just attributes and child elements are looked at, so loose text or XML comments inside the
    // element do not make the answer false.
    const QDomNamedNodeMap map = Element.attributes();
    for (int i = 0; i < map.count(); ++i)
        if (!Attributes.contains(map.item(i).nodeName()))
            return false;
    QStringList seen;
    for (QDomElement child = Element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        // The tag is compared the same way as in ForEachChildNamed, so a child accepted here is
        // also one the list loads.
        if (!Once) {
            if (Children.size() != 1 || !AnsiSameText(tag, Children.first()))
                return false;
            continue;
        }
        if (!Children.contains(tag) || seen.contains(tag))
            return false;
        seen << tag;
    }
    return true;
}

// An attribute newly written by the SaveToXML of a value or an interval must be named here too, or
// the list's LoadFromXML will answer false for files this program has written.
const QStringList RestrictionItemAttributes = {QStringLiteral("Scale"), QStringLiteral("Precision"),
                                               QStringLiteral("Type")};

bool ReadDouble(const QString &Text, double &Value)
{
    {
        // The separator setting must end with this block, so that the second attempt below runs
        // with the locale's own separator.
        TDotDecimal dot;
        if (TryStrToFloat(Text, Value))
            return true;
    }
    // A file written elsewhere with the locale's separator.
    return TryStrToFloat(Text, Value);
}

// Value may already have been overwritten when the answer is false, so callers pass a scratch
// variable and copy it after success.
bool ReadInt64InRange(const QString &Text, qint64 Min, qint64 Max, qint64 &Value)
{
    return TryStrToInt64(Text, Value) && Value >= Min && Value <= Max;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Bounds, texts, typed value elements

namespace {

OleVariant NumericBound(qint32 Precision, qint32 Scale, bool Maximum)
{
    // Just the low byte of each is used, so a precision of 256 counts as 0.
    const int p = Precision & 0xFF;
    const int s = Scale & 0xFF;
    // With no precision to build digits from, the limits of a 32-bit integer are used, whatever
    // the scale.
    if (p == 0)
        return Maximum ? OleVariant::FromI4(std::numeric_limits<qint32>::max())
                       : OleVariant::FromI4(std::numeric_limits<qint32>::min());
    // The largest number is written as a row of nines. Precision 5 with scale 2 gives "99999",
    // split into "999.99", so the bounds are -999.99 and 999.99.
    const QString digits(p, QLatin1Char('9'));
    if (s != 0) {
        const QString text = s >= p ? QStringLiteral("0.") + digits
                                    : digits.left(p - s) + QLatin1Char('.') + digits.mid(p - s);
        const double value = text.toDouble();
        return OleVariant::FromDouble(Maximum ? value : -value);
    }
    qint64 value = 0;
    // Eighteen nines fit into 64 bits and nineteen do not, so with scale 0 a precision of 19 or
    // more ends in EConvertError. Callers of MinValueOfType and MaxValueOfType have to expect it.
    if (!TryStrToInt64(digits, value))
        throw EConvertError(InvalidIntegerMessage(digits));
    return OleVariant::FromI8(Maximum ? value : -value);
}

OleVariant TypeBound(qint32 Type, qint32 Precision, qint32 Scale, bool Maximum)
{
    // An empty variant as the answer means that no bound is defined for the type. ChangeType
    // relies on this and skips the comparison for that side, for instance when the target is text.
    switch (Type) {
    case 2: return OleVariant::FromI2(Maximum ? 32767 : -32768);
    case 3:
        return OleVariant::FromI4(Maximum ? std::numeric_limits<qint32>::max() : std::numeric_limits<qint32>::min());
    // The bounds of types 4 and 5 are round figures a little inside the true limits; the largest
    // 4-byte float is about 3.4028e38.
    case 4: return OleVariant::FromDouble(Maximum ? 3.4e38 : -3.4e38);
    case 5: return OleVariant::FromDouble(Maximum ? 1.7e308 : -1.7e308);
    case 16: return OleVariant::FromI1(Maximum ? 127 : -128);
    case 17: return OleVariant::FromUI1(Maximum ? 255 : 0);
    case 18: return OleVariant::FromUI2(Maximum ? 65535 : 0);
    case 19: return OleVariant::FromUI4(Maximum ? 4294967295u : 0u);
    case 20:
        return OleVariant::FromI8(Maximum ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min());
    case 131: return NumericBound(Precision, Scale, Maximum);
    default: return OleVariant();
    }
}

} // namespace

// Precision and Scale matter for type 131 alone; for the other types any numbers may be passed.
OleVariant MinValueOfType(qint32 Type, qint32 Precision, qint32 Scale)
{
    return TypeBound(Type, Precision, Scale, false);
}

OleVariant MaxValueOfType(qint32 Type, qint32 Precision, qint32 Scale)
{
    return TypeBound(Type, Precision, Scale, true);
}

QString ValueDisplayText(const OleVariant &Value, qint32 Type, qint32 Scale, IMRLanguageManager *LanguageManager)
{
    QString text;
    try {
        switch (GroupOf(Type)) {
        case TTypeGroup::Signed:
        case TTypeGroup::Unsigned:
            // An ordinal is formatted from the variant itself, because going through a double
            // would lose digits beyond 2^53. Other kinds of number use the grouped pattern without
            // decimals.
            text = Value.IsOrdinal() ? VariantToDisplayText(Value, QString(), QString())
                                     : FormatFloat(QStringLiteral("#,##0"), Value.AsDouble());
            break;
        case TTypeGroup::Float: text = FloatToNumberText(Value.AsDouble()); break;
        case TTypeGroup::Bool: text = Truth(Value) ? TrueText(LanguageManager) : FalseText(LanguageManager); break;
        case TTypeGroup::Text: text = VarToStr(Value); break;
        case TTypeGroup::Numeric: {
            const int decimals = Scale & 0xFF;
            if (decimals == 0 && Value.IsOrdinal()) {
                text = VariantToDisplayText(Value, QString(), QString());
            } else {
                QString pattern = QStringLiteral("#,##0");
                // The scale sets a fixed number of decimals: scale 2 gives the pattern "#,##0.00",
                // so trailing zeros are shown.
                if (decimals > 0)
                    pattern += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
                text = FormatFloat(pattern, Value.AsDouble());
            }
            break;
        }
        // A type of no group other than 14, such as a date, raises no exception and leaves the
        // text empty; the fallback in the handler does not run for it.
        case TTypeGroup::Other:
            if (Type == 14)
                text = FloatToNumberText(Value.AsDouble());
            break;
        }
    } catch (const Exception &) {
        // A value of another kind than its type (a text in a number column) shows as its own text.
        text = VarIsClear(Value) || Value.IsArray() || Value.IsInterface() ? QString() : VarToStr(Value);
    }
    return text.trimmed();
}

bool ReadTypedValueElement(const QDomElement &Element, OleVariant &Value)
{
    qint32 type = 0;
    // "dtv" holds the variant type of the stored value, not the column's type. When it is missing,
    // -1 stands for it and ends in the default case, so the element is refused.
    if (Element.isNull() || !TryStrToInt(GetAttributeText(Element, QStringLiteral("dtv"), QStringLiteral("-1")), type))
        return false;
    const QString text = GetAttributeText(Element, QStringLiteral("Value"), QString());
    qint64 i = 0;
    double d = 0;
    // Each narrow integer type is checked against its own range before the cast. With varSmallint,
    // "70000" is refused; the bare cast would have turned it into 4464. In the cases handled here
    // Value is assigned only after the text has passed.
    switch (type) {
    case varInteger:
    case varDouble:
    case varOleStr:
    case varBoolean: return ReadVariantElement(Element, Value);
    case varSmallint:
        if (!ReadInt64InRange(text, -32768, 32767, i))
            return false;
        Value = OleVariant::FromI2(qint16(i));
        return true;
    case varShortInt:
        if (!ReadInt64InRange(text, -128, 127, i))
            return false;
        Value = OleVariant::FromI1(qint8(i));
        return true;
    case varByte:
        if (!ReadInt64InRange(text, 0, 255, i))
            return false;
        Value = OleVariant::FromUI1(quint8(i));
        return true;
    case varWord:
        if (!ReadInt64InRange(text, 0, 65535, i))
            return false;
        Value = OleVariant::FromUI2(quint16(i));
        return true;
    case varLongWord:
        if (!ReadInt64InRange(text, 0, 4294967295LL, i))
            return false;
        Value = OleVariant::FromUI4(quint32(i));
        return true;
    case varInt64:
        if (!TryStrToInt64(text, i))
            return false;
        Value = OleVariant::FromI8(i);
        return true;
    case varSingle:
        if (!ReadDouble(text, d))
            return false;
        Value = OleVariant::FromSingle(float(d));
        return true;
    case varCurrency:
        // Currency is a 64-bit integer counting ten-thousandths, which ends near
        // 922337203685477.58. The limit is the whole part of that, tested before the conversion so
        // that the scaled number cannot overflow.
        if (!ReadDouble(text, d) || std::abs(d) > 922337203685477.0)
            return false;
        Value = OleVariant::FromCurrencyValue(d);
        return true;
    default: return false;
    }
}

QDomElement AppendTypedValueElement(QDomElement Parent, const QString &Name, const OleVariant &Value)
{
    // Currency and every other number go with '.' as the decimal separator, as floats do.
    TDotDecimal dot;
    // The element shares its node with the document, so attributes the caller sets on the returned
    // element, such as "Closed" or "Min", end up in the tree.
    QDomElement element;
    AppendVariantElement(Parent.ownerDocument(), Parent, Name, element, Value);
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TColumnValueDef_

std::unique_ptr<TColumnValueDef_> TColumnValueDef_::CreateFromXML(const QDomElement &Element)
{
    auto item = std::make_unique<TColumnValueDef_>();
    // The answer is dropped: the caller gets an object even when parts were missing or unreadable,
    // with those fields left at their initial values. Code that must know whether the element read
    // whole has to call LoadFromXML itself.
    item->LoadFromXML(Element);
    return item;
}

void TColumnValueDef_::Assign(const TColumnValueDef_ &Other)
{
    Value = Other.Value;
    Precision = Other.Precision;
    Scale = Other.Scale;
    Type = Other.Type;
}

void TColumnValueDef_::SetDefaultValue()
{
    // Works from Type, Precision and Scale as they stand now, so these must be set first. The
    // variants chosen may be narrower than the column: a byte 0 also serves for a 64-bit integer.
    switch (GroupOf(Type)) {
    case TTypeGroup::Signed:
    case TTypeGroup::Unsigned: Value = OleVariant::FromUI1(0); break;
    case TTypeGroup::Float: Value = OleVariant::FromCurrency(0); break;
    case TTypeGroup::Bool: Value = OleVariant::FromBool(false); break;
    case TTypeGroup::Text: Value = OleVariant::FromString(QString()); break;
    case TTypeGroup::Numeric:
        // The digits before the decimal point decide. Precision 18 with scale 2 leaves 16, which
        // is more than 15, and gives a currency 0; precision 10 with scale 2 leaves 8 and gives a
        // byte 0.
        Value = Precision - Scale > 15 ? OleVariant::FromCurrency(0) : OleVariant::FromUI1(0);
        break;
    // A type of no group other than 14 keeps whatever Value held before.
    case TTypeGroup::Other:
        if (Type == 14)
            Value = OleVariant::FromCurrency(0);
        break;
    }
}

bool TColumnValueDef_::ChangeType(qint32 NewType, IDataConvertMR *Converter, IMRLanguageManager *LanguageManager)
{
    if (NewType == Type)
        return true;
    // Type 0 marks a value that has no type yet. There is nothing to convert, so any content is
    // replaced by the default of the new type, and this works even for types of the group Other.
    if (Type == 0) {
        Type = NewType;
        SetDefaultValue();
        return true;
    }
    const TTypeGroup from = GroupOf(Type);
    const TTypeGroup to = GroupOf(NewType);
    if (from == TTypeGroup::Other || to == TTypeGroup::Other)
        return false;
    // The outcome is built here and copied to Value only after all checks, so a false answer
    // leaves both Value and Type as they were.
    OleVariant result;
    bool checkRange = true;
    try {
        // The order of the branches matters. The two truth value branches come first and leave out
        // text on the other side, which needs words and is handled in the text branches below.
        if (from == TTypeGroup::Bool && to != TTypeGroup::Text) {
            // A truth value becomes the number 1 or 0 (one byte).
            result = OleVariant::FromUI1(Truth(Value) ? 1 : 0);
            checkRange = false;
        } else if (to == TTypeGroup::Bool && from != TTypeGroup::Text) {
            // Any number but 0 becomes true, so converting 7 to a truth value and back gives 1.
            result = OleVariant::FromBool(Truth(Value));
            checkRange = false;
        } else if (from == TTypeGroup::Text) {
            const QString text = Value.AsString();
            qint32 i = 0;
            quint32 u = 0;
            double d = 0;
            // Texts are read by the converter; without one, text cannot become a number and the
            // conversion fails. Only the truth value case does without it.
            switch (to) {
            case TTypeGroup::Signed:
                if (!Converter || Converter->TextToInteger(text, i) != DC_OK)
                    return false;
                result = OleVariant::FromI4(i);
                break;
            case TTypeGroup::Float:
                if (!Converter || Converter->TextToDouble(text, d) != DC_OK)
                    return false;
                result = OleVariant::FromDouble(d);
                break;
            case TTypeGroup::Unsigned:
                if (!Converter || Converter->TextToCardinal(text, u) != DC_OK)
                    return false;
                result = OleVariant::FromUI4(u);
                break;
            case TTypeGroup::Numeric:
                // This is the value's own Scale, not one passed with NewType. A caller moving to a
                // numeric column sets Precision and Scale before calling ChangeType, since the
                // range check below uses them as well.
                if (Scale > 0) {
                    if (!Converter || Converter->TextToDouble(text, d) != DC_OK)
                        return false;
                    result = OleVariant::FromDouble(d);
                } else {
                    if (!Converter || Converter->TextToInteger(text, i) != DC_OK)
                        return false;
                    result = OleVariant::FromI4(i);
                }
                break;
            case TTypeGroup::Bool:
                // Only the localized word or "true", in any case, becomes true. Any other text,
                // "yes" for example, becomes false and still counts as converted. SetFromText
                // differs: there every text that is not empty is true.
                result = OleVariant::FromBool(
                    !text.isEmpty()
                    && ((LanguageManager && AnsiSameText(text, LanguageManager->getText(QStringLiteral("txTrue"))))
                        || AnsiSameText(text, QStringLiteral("true"))));
                checkRange = false;
                break;
            case TTypeGroup::Text: result = OleVariant::FromString(text); break;
            case TTypeGroup::Other: return false;
            }
        } else if (to == TTypeGroup::Text) {
            switch (from) {
            case TTypeGroup::Signed:
            case TTypeGroup::Unsigned: result = OleVariant::FromString(QString::number(Value.AsInt64())); break;
            case TTypeGroup::Float:
            case TTypeGroup::Numeric: result = OleVariant::FromString(FloatToNumberText(Value.AsDouble())); break;
            case TTypeGroup::Bool:
                // The word comes from the same text key the text-to-truth conversion compares
                // with, so a value converted to text and back under one language manager keeps its
                // truth.
                result = OleVariant::FromString(Truth(Value) ? TrueText(LanguageManager) : FalseText(LanguageManager));
                break;
            default: return false;
            }
        } else {
            // Between the number groups.
            qint64 rounded = 0;
            // A numeric value is treated as a float even when it is stored as an integer, since
            // its type allows decimals.
            const bool fromFloat = from == TTypeGroup::Float || from == TTypeGroup::Numeric;
            switch (to) {
            case TTypeGroup::Signed:
            case TTypeGroup::Unsigned:
                if (fromFloat) {
                    // Fractions are rounded, not refused: 2.5 becomes 2 and 3.5 becomes 4.
                    // Infinity, NaN and numbers beyond 64 bits make the conversion fail.
                    if (!RoundToInt64(Value.AsDouble(), rounded))
                        return false;
                    result = OleVariant::FromI8(rounded);
                } else if (from == TTypeGroup::Unsigned) {
                    // The unsigned group ends at type 19, whose largest value is 4294967295, so 32
                    // bits are enough for it.
                    result = OleVariant::FromUI4(Value.AsLongWord());
                } else {
                    result = OleVariant::FromI8(Value.AsInt64());
                }
                break;
            case TTypeGroup::Float: result = OleVariant::FromDouble(Value.AsDouble()); break;
            case TTypeGroup::Numeric:
                // The last branch is left to the signed group: truth values and texts were handled
                // above, and a numeric source has type 131 as well and returned at the top.
                if (from == TTypeGroup::Float)
                    result = OleVariant::FromDouble(Value.AsDouble());
                else if (from == TTypeGroup::Unsigned)
                    result = OleVariant::FromUI4(Value.AsLongWord());
                else
                    result = OleVariant::FromI8(Value.AsInt64());
                break;
            default: return false;
            }
        }
    } catch (const EVariantError &) {
        // The value is of a kind its type does not convert from.
        return false;
    }
    // For text, Precision is the longest length in characters. A result that is too long is
    // refused, not cut: "False" has 5 characters and fails with Precision 4.
    if (to == TTypeGroup::Text && result.AsString().size() > Precision)
        return false;
    // The result may still be wider than the new type. 40000 converted to type 2 arrives here as a
    // 64-bit integer, compares above 32767 and is refused; -1 converted to type 17 falls below 0.
    if (checkRange) {
        const bool numeric = to == TTypeGroup::Numeric;
        // Precision and scale shape the bounds of numeric types only, so zeros are passed for the
        // others.
        const OleVariant minimum = MinValueOfType(NewType, numeric ? Precision : 0, numeric ? Scale : 0);
        const OleVariant maximum = MaxValueOfType(NewType, numeric ? Precision : 0, numeric ? Scale : 0);
        if (!minimum.IsEmpty() && CompareVariantsNumeric(result, minimum, false) < 0)
            return false;
        if (!maximum.IsEmpty() && CompareVariantsNumeric(result, maximum, false) > 0)
            return false;
    }
    Value = result;
    Type = NewType;
    return true;
}

bool TColumnValueDef_::SetFromText(const QString &Text, IDataConvertMR *Converter)
{
    qint32 i = 0;
    quint32 u = 0;
    double d = 0;
    // On failure Value keeps its old content. A null converter makes every number type fail, while
    // truth values and texts need none.
    switch (GroupOf(Type)) {
    case TTypeGroup::Signed:
        if (!Converter || Converter->TextToInteger(Text, i) != DC_OK)
            return false;
        Value = OleVariant::FromI4(i);
        return true;
    case TTypeGroup::Float:
    case TTypeGroup::Numeric:
        if (!Converter || Converter->TextToDouble(Text, d) != DC_OK)
            return false;
        Value = OleVariant::FromDouble(d);
        return true;
    case TTypeGroup::Unsigned:
        if (!Converter || Converter->TextToCardinal(Text, u) != DC_OK)
            return false;
        Value = OleVariant::FromUI4(u);
        return true;
    case TTypeGroup::Bool: Value = OleVariant::FromBool(!Text.isEmpty()); return true;
    // Unlike in ChangeType, a text that is too long is cut to Precision characters. The qMax is
    // needed because QString::left returns the whole string for a negative count; with it, a
    // negative precision gives an empty text.
    case TTypeGroup::Text: Value = OleVariant::FromString(Text.left(qMax(Precision, 0))); return true;
    case TTypeGroup::Other: return false;
    }
    return false;
}

QString TColumnValueDef_::GetDisplayText(IMRLanguageManager *LanguageManager) const
{
    return ValueDisplayText(Value, Type, Scale, LanguageManager);
}

bool TColumnValueDef_::Matches(const OleVariant &Other, bool CaseSensitive) const
{
    // Trailing blanks do not count on either side, but leading ones do: "AB" matches "AB" with two
    // blanks after it, and does not match a text with a blank in front.
    if (Value.IsString() && Other.IsString())
        return VariantsEqual(OleVariant::FromString(TrimRight(Value.AsString())),
                             OleVariant::FromString(TrimRight(Other.AsString())), CaseSensitive);
    return SameTypeValuesEqual(Value, Other, CaseSensitive);
}

bool TColumnValueDef_::LoadFromXML(const QDomElement &Element)
{
    bool ok = ReadTypeAttributes(Element, Scale, Precision, Type);
    // The value is read even when an attribute failed, so as much as possible is kept. If the
    // child is missing, Value stays as it was.
    const QDomElement value = FindChildNode(Element, QStringLiteral("Value")).toElement();
    if (value.isNull() || !ReadTypedValueElement(value, Value))
        ok = false;
    return ok;
}

void TColumnValueDef_::SaveToXML(QDomElement Parent) const
{
    QDomElement element = AppendChildElement(Parent, ElementName);
    element.setAttribute(QStringLiteral("Precision"), QString::number(Precision));
    element.setAttribute(QStringLiteral("Type"), QString::number(Type));
    element.setAttribute(QStringLiteral("Scale"), QString::number(Scale));
    AppendTypedValueElement(element, QStringLiteral("Value"), Value);
}

// ---------------------------------------------------------------------------------------------------------------
// TColumnIntervalDef_

std::unique_ptr<TColumnIntervalDef_> TColumnIntervalDef_::CreateFromXML(const QDomElement &Element)
{
    auto item = std::make_unique<TColumnIntervalDef_>();
    item->LoadFromXML(Element);
    return item;
}

void TColumnIntervalDef_::Assign(const TColumnIntervalDef_ &Other)
{
    LeftClosed = Other.LeftClosed;
    LeftIsMin = Other.LeftIsMin;
    LeftValue = Other.LeftValue;
    RightClosed = Other.RightClosed;
    RightIsMax = Other.RightIsMax;
    RightValue = Other.RightValue;
    Precision = Other.Precision;
    Type = Other.Type;
    Scale = Other.Scale;
}

// Only the type number changes. Both ends keep their variants unconverted; SetDefaultValues
// replaces them with ends that go with the new type.
bool TColumnIntervalDef_::SetType(qint32 NewType)
{
    Type = NewType;
    return true;
}

void TColumnIntervalDef_::SetDefaultValues()
{
    const auto set = [this](const OleVariant &Left, const OleVariant &Right) {
        LeftValue = Left;
        RightValue = Right;
    };
    // The closed, Min and Max flags are not touched, so an end flagged Min still reads as the
    // extreme after this. A type of no group other than 14 keeps its old ends.
    switch (GroupOf(Type)) {
    case TTypeGroup::Signed:
    case TTypeGroup::Unsigned: set(OleVariant::FromUI1(0), OleVariant::FromUI1(1)); break;
    case TTypeGroup::Bool: set(OleVariant::FromBool(false), OleVariant::FromUI1(1)); break;
    case TTypeGroup::Text: set(OleVariant::FromString(QStringLiteral("A")), OleVariant::FromString(QStringLiteral("B"))); break;
    case TTypeGroup::Numeric:
        // The same limit of 15 digits before the decimal point as in
        // TColumnValueDef_::SetDefaultValue: precision 10 with scale 2 gives 0 to 1, precision 18
        // with scale 2 gives 0 to 10000 as currency.
        if (Precision - Scale < 16)
            set(OleVariant::FromUI1(0), OleVariant::FromUI1(1));
        else
            set(OleVariant::FromCurrencyValue(0), OleVariant::FromCurrencyValue(10000));
        break;
    case TTypeGroup::Float: set(OleVariant::FromCurrencyValue(0), OleVariant::FromCurrencyValue(10000)); break;
    case TTypeGroup::Other:
        if (Type == 14)
            set(OleVariant::FromCurrencyValue(0), OleVariant::FromCurrencyValue(10000));
        break;
    }
}

bool TColumnIntervalDef_::SetLeftIsMin(bool Flag)
{
    // Only turning the flag on can be refused; clearing it works for any value. The stored end
    // stays under the flag and is in force again once the flag is cleared.
    if (Flag && !IsBoundVarType(LeftValue.VType()))
        return false;
    LeftIsMin = Flag;
    return true;
}

bool TColumnIntervalDef_::SetRightIsMax(bool Flag)
{
    if (Flag && !IsBoundVarType(RightValue.VType()))
        return false;
    RightIsMax = Flag;
    return true;
}

OleVariant TColumnIntervalDef_::GetLeftValue() const
{
    // The extreme is worked out on each call and not stored, so a later change of Type, Precision
    // or Scale moves the end with it.
    return LeftIsMin && HasExtremes(Type) ? MinValueOfType(Type, Precision, Scale) : LeftValue;
}

OleVariant TColumnIntervalDef_::GetRightValue() const
{
    return RightIsMax && HasExtremes(Type) ? MaxValueOfType(Type, Precision, Scale) : RightValue;
}

QString TColumnIntervalDef_::GetLeftText(IMRLanguageManager *LanguageManager) const
{
    return LeftIsMin ? QStringLiteral("Min") : ValueDisplayText(LeftValue, Type, Scale, LanguageManager);
}

QString TColumnIntervalDef_::GetRightText(IMRLanguageManager *LanguageManager) const
{
    return RightIsMax ? QStringLiteral("Max") : ValueDisplayText(RightValue, Type, Scale, LanguageManager);
}

QString TColumnIntervalDef_::GetDisplayText(IMRLanguageManager *LanguageManager) const
{
    // An angle bracket marks a closed end and a round one an open end: "<1..5)" takes in 1 but not
    // 5, and an end without a limit shows as "<1..Max>".
    return (LeftClosed ? QStringLiteral("<") : QStringLiteral("(")) + GetLeftText(LanguageManager)
           + QStringLiteral("..") + GetRightText(LanguageManager)
           + (RightClosed ? QStringLiteral(">") : QStringLiteral(")"));
}

bool TColumnIntervalDef_::Contains(const OleVariant &Value, bool CaseSensitive) const
{
    // Each end compares with the value; two texts without their trailing blanks.
    const auto compare = [&](OleVariant End) {
        // Both sides are copies, so trimming changes neither the stored end nor the caller's
        // value. The result is the order of the end against the value: above 0 means that the end
        // lies higher.
        OleVariant value = Value;
        if (End.IsString() && value.IsString()) {
            End = OleVariant::FromString(TrimRight(End.AsString()));
            value = OleVariant::FromString(TrimRight(value.AsString()));
        }
        return CompareVariantsNumeric(End, value, CaseSensitive);
    };
    // An end that stands for the type's extreme holds the extreme itself: nothing lies beyond it to leave out.
    const bool leftClosed = LeftClosed || (LeftIsMin && HasExtremes(Type));
    const bool rightClosed = RightClosed || (RightIsMax && HasExtremes(Type));
    const int c = compare(GetLeftValue());
    // In "(1..5>" the value 1 gives c = 0, which an open left end refuses, while 5 gives d = 0,
    // which the closed right end accepts.
    if (leftClosed ? c > 0 : c >= 0)
        return false;
    const int d = compare(GetRightValue());
    return rightClosed ? d >= 0 : d > 0;
}

bool TColumnIntervalDef_::LoadFromXML(const QDomElement &Element)
{
    bool ok = ReadTypeAttributes(Element, Scale, Precision, Type);
    const QDomElement left = FindChildNode(Element, QStringLiteral("LeftValue")).toElement();
    // Reading stops at the first end that is missing or unreadable. What was read until then
    // stays, so after a bad left end the right end still has its former value and flags.
    if (left.isNull())
        return false;
    LeftClosed = HasText(left, QStringLiteral("Closed"));
    LeftIsMin = HasText(left, QStringLiteral("Min"));
    if (!ReadTypedValueElement(left, LeftValue))
        return false;
    const QDomElement right = FindChildNode(Element, QStringLiteral("RightValue")).toElement();
    if (right.isNull())
        return false;
    RightClosed = HasText(right, QStringLiteral("Closed"));
    RightIsMax = HasText(right, QStringLiteral("Max"));
    if (!ReadTypedValueElement(right, RightValue))
        return false;
    return ok;
}

void TColumnIntervalDef_::SaveToXML(QDomElement Parent) const
{
    QDomElement element = AppendChildElement(Parent, ElementName);
    element.setAttribute(QStringLiteral("Scale"), QString::number(Scale));
    element.setAttribute(QStringLiteral("Precision"), QString::number(Precision));
    element.setAttribute(QStringLiteral("Type"), QString::number(Type));
    // The stored end is written, not the extreme GetLeftValue would give, so the value under a Min
    // or Max flag survives saving and loading.
    QDomElement left = AppendTypedValueElement(element, QStringLiteral("LeftValue"), LeftValue);
    if (LeftClosed)
        left.setAttribute(QStringLiteral("Closed"), TrueAttribute);
    if (LeftIsMin)
        left.setAttribute(QStringLiteral("Min"), TrueAttribute);
    QDomElement right = AppendTypedValueElement(element, QStringLiteral("RightValue"), RightValue);
    if (RightClosed)
        right.setAttribute(QStringLiteral("Closed"), TrueAttribute);
    if (RightIsMax)
        right.setAttribute(QStringLiteral("Max"), TrueAttribute);
}

// ---------------------------------------------------------------------------------------------------------------
// Lists of values and intervals

namespace {

// The two overloads give the list template one name to call for both kinds of item. A further kind
// of item needs its own overload.
bool ItemAllows(const TColumnValueDef_ &Item, const OleVariant &Value, bool CaseSensitive)
{
    return Item.Matches(Value, CaseSensitive);
}

bool ItemAllows(const TColumnIntervalDef_ &Item, const OleVariant &Value, bool CaseSensitive)
{
    return Item.Contains(Value, CaseSensitive);
}

} // namespace

bool ColumnTypeHolds(qint32 ColumnType, const OleVariant &Value)
{
    const quint16 kind = Value.VType();
    // Truth values are kept out of the numbers by name, so a number column does not accept true as
    // 1.
    const bool number = kind != varBoolean && Value.IsNumeric();
    const auto integerIn = [&](double Low, double High) {
        if (!number)
            return false;
        // An unsigned 64-bit value may exceed the qint64 range and is therefore compared as a
        // double below.
        if (Value.IsOrdinal() && kind != varUInt64) {
            const qint64 v = Value.AsInt64();
            // Both sides are compared as doubles. The largest qint64 rounds up to 2^63, and so
            // does the upper limit given for adBigInt, so that value is still accepted.
            return double(v) >= Low && double(v) <= High;
        }
        // A fraction compares by value with the column's numbers (an interval of an integer column holds 9.5).
        const double d = Value.AsDouble();
        return std::isfinite(d) && d >= Low && d <= High;
    };
    switch (ColumnType) {
    case adTinyInt:
        return integerIn(-128, 127);
    case adSmallInt:
        return integerIn(-32768, 32767);
    case adInteger:
        return integerIn(-2147483648.0, 2147483647.0);
    case adBigInt:
        return integerIn(-9223372036854775808.0, 9223372036854775807.0);
    case adUnsignedTinyInt:
        return integerIn(0, 255);
    case adUnsignedSmallInt:
        return integerIn(0, 65535);
    case adUnsignedInt:
        return integerIn(0, 4294967295.0);
    case adUnsignedBigInt:
        return integerIn(0, 18446744073709551615.0);
    case adSingle:
        // Only the size is tested, not whether the value fits a 4-byte float exactly: 0.1 passes,
        // 1e39 does not.
        return number && std::isfinite(Value.AsDouble()) &&
               std::abs(Value.AsDouble()) <= double(std::numeric_limits<float>::max());
    case adDouble:
    case adCurrency:
    case adDecimal:
    case adNumeric:
        return number && std::isfinite(Value.AsDouble());
    case adBoolean:
        return kind == varBoolean;
    case adBSTR:
    case adChar:
    case adWChar:
    case adVarChar:
    case adLongVarChar:
    case adVarWChar:
    case adLongVarWChar:
        return Value.IsString();
    case adDate:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp:
        return kind == varDate;
    // A type not listed puts no limit on the value, which leaves the decision to the items of the
    // list.
    default:
        return true;
    }
}

template<class TItem>
void TColumnItemsDef_<TItem>::Assign(const TColumRestrictsDef_ &Other)
{
    // A restriction of another kind is ignored without notice, and this list keeps its content.
    const auto *other = dynamic_cast<const TColumnItemsDef_<TItem> *>(&Other);
    // The self test is needed because Clear would empty the source before it is copied.
    if (!other || other == this)
        return;
    // The column type is not taken over; the target keeps its own. The items are deep copies, so
    // the two lists can be changed independently.
    CaseSensitive = other->CaseSensitive;
    Clear();
    for (int i = 0; i < other->Count(); ++i) {
        auto item = std::make_unique<TItem>();
        item->Assign(*other->Item(i));
        Append(std::move(item));
    }
}

template<class TItem>
bool TColumnItemsDef_<TItem>::LoadFromXML(const QDomElement &Element)
{
    // Items are added to those already in the list, which is not cleared here; CreateFromXML
    // starts from a new list.
    CaseSensitive = HasText(Element, QStringLiteral("CaseSensitive"));
    // Every item is taken with what it read; the answer says whether the list read whole: every item read, and
    // nothing in the list or its items that this version does not read.
    const QStringList itemChildren = TItem::ElementName == TColumnValueDef_::ElementName
                                         ? QStringList{QStringLiteral("Value")}
                                         : QStringList{QStringLiteral("LeftValue"), QStringLiteral("RightValue")};
    bool whole = RestrictionPartsKnown(Element, {QStringLiteral("CaseSensitive")}, {TItem::ElementName}, false);
    ForEachChildNamed(Element, TItem::ElementName, [&](const QDomElement &Child) {
        auto item = std::make_unique<TItem>();
        // The second test covers the item's own attributes and the names of its children, but not
        // the attributes of those children. A failed item is still appended below, so the count
        // matches the file.
        if (!item->LoadFromXML(Child) || !RestrictionPartsKnown(Child, RestrictionItemAttributes, itemChildren, true))
            whole = false;
        Append(std::move(item));
    });
    return whole;
}

template<class TItem>
void TColumnItemsDef_<TItem>::SaveToXML(QDomElement Parent) const
{
    // The element is written even for an empty list, so the kind of restriction is kept in the
    // file.
    QDomElement element = AppendChildElement(Parent, TItem::ListElementName);
    if (CaseSensitive)
        element.setAttribute(QStringLiteral("CaseSensitive"), TrueAttribute);
    for (int i = 0; i < Count(); ++i)
        Item(i)->SaveToXML(element);
}

template<class TItem>
QString TColumnItemsDef_<TItem>::GetDisplayText(IMRLanguageManager *LanguageManager) const
{
    QStringList texts;
    for (int i = 0; i < Count(); ++i)
        texts << Item(i)->GetDisplayText(LanguageManager);
    return texts.join(QStringLiteral(", "));
}

template<class TItem>
bool TColumnItemsDef_<TItem>::IsValidValue(const OleVariant &Value) const
{
    // The type test comes first, so a value the column cannot hold is refused even if an item
    // would match it. A list without items allows nothing.
    if (!ColumnTypeHolds(ColumnType, Value))
        return false;
    for (int i = 0; i < Count(); ++i)
        if (ItemAllows(*Item(i), Value, CaseSensitive))
            return true;
    return false;
}

template<class TItem>
bool TColumnItemsDef_<TItem>::CheckValue(const OleVariant &Value) const
{
    // Use this for input that may be text; IsValidValue compares the value as it comes. A text
    // that does not convert to the column's type is answered with false, not with an exception of
    // its own.
    OleVariant converted;
    return ConvertForCheck(Value, ColumnType, converted) && IsValidValue(converted);
}

// The template bodies are in this source file, so each kind of list must be instantiated here or
// its users will not link.
template class TColumnItemsDef_<TColumnValueDef_>;
template class TColumnItemsDef_<TColumnIntervalDef_>;

std::unique_ptr<TColumnValuesDef_> TColumnValuesDef_::CreateFromXML(const QDomElement &Element)
{
    // The list's element holds no column type, so the list starts with 0, for which
    // ColumnTypeHolds accepts any value.
    auto list = std::make_unique<TColumnValuesDef_>(0);
    list->LoadFromXML(Element);
    return list;
}

// Gives an empty restriction of this kind. Together with Assign it lets code that knows only the
// base class make a copy for another column type.
std::unique_ptr<TColumRestrictsDef_> TColumnValuesDef_::CreateSameKind(qint32 ColumnType) const
{
    return std::make_unique<TColumnValuesDef_>(ColumnType);
}

// Converts the values for a new column type and deletes those that cannot follow; false means that
// at least one was lost. Going to type 17, 10 stays and 300 is dropped. Equal results are not
// merged: 1.6 and 2.4 both become 2 and both stay. For a numeric or text type, SetPrecisionScale
// comes first, because each value checks against its own Precision and Scale.
bool TColumnValuesDef_::ChangeType(qint32 NewType, IDataConvertMR *Converter, IMRLanguageManager *LanguageManager)
{
    bool all = true;
    // The loop runs from the end, so deleting an item does not shift the ones still to be visited.
    for (int i = Count() - 1; i >= 0; --i)
        if (!GetValue(i)->ChangeType(NewType, Converter, LanguageManager)) {
            Delete(i);
            all = false;
        }
    return all;
}

void TColumnValuesDef_::SetPrecisionScale(qint32 Precision, quint8 Scale)
{
    // Only the limits change. The values are neither rounded nor checked again here; the next
    // ChangeType to a different type uses the new figures.
    for (int i = 0; i < Count(); ++i) {
        GetValue(i)->Precision = Precision;
        GetValue(i)->Scale = Scale;
    }
}

std::unique_ptr<TColumnIntervalsDef_> TColumnIntervalsDef_::CreateFromXML(const QDomElement &Element)
{
    // As for the value list, the column type starts at 0 and the answer of the load is dropped.
    auto list = std::make_unique<TColumnIntervalsDef_>(0);
    list->LoadFromXML(Element);
    return list;
}

std::unique_ptr<TColumRestrictsDef_> TColumnIntervalsDef_::CreateSameKind(qint32 ColumnType) const
{
    return std::make_unique<TColumnIntervalsDef_>(ColumnType);
}

// ---------------------------------------------------------------------------------------------------------------
// TColumnExpressionDef_

std::unique_ptr<TColumnExpressionDef_> TColumnExpressionDef_::CreateFromXML(const QDomElement &Element)
{
    auto list = std::make_unique<TColumnExpressionDef_>(0);
    list->LoadFromXML(Element);
    return list;
}

std::unique_ptr<TColumRestrictsDef_> TColumnExpressionDef_::CreateSameKind(qint32 ColumnType) const
{
    return std::make_unique<TColumnExpressionDef_>(ColumnType);
}

void TColumnExpressionDef_::Assign(const TColumRestrictsDef_ &Other)
{
    // Another kind of restriction leaves the expression unchanged.
    if (const auto *other = dynamic_cast<const TColumnExpressionDef_ *>(&Other))
        Expression = other->Expression;
}

bool TColumnExpressionDef_::LoadFromXML(const QDomElement &Element)
{
    // A missing attribute gives an empty expression and does not count as a failure; false comes
    // only from attributes or child elements not expected here.
    Expression = GetAttributeText(Element, QStringLiteral("Expression"), QString());
    return RestrictionPartsKnown(Element, {QStringLiteral("Expression")}, {}, true);
}

void TColumnExpressionDef_::SaveToXML(QDomElement Parent) const
{
    AppendChildElement(Parent, QStringLiteral("ExpressDef")).setAttribute(QStringLiteral("Expression"), Expression);
}
