/*
 * Converts lists to variants and back, compares variants, and turns them into truth values or
 * text. Each function chooses its way by the variant type, and types it does not handle get a
 * fixed answer such as -1, false or 0. VariantsEqual and SameTypeVariantsEqual call each other,
 * but two texts are always settled in VariantsEqual, which ends the recursion.
 * CompareVariantsNumeric deals with pairs of numbers itself and leaves the rest to
 * CompareVariants.
 */
#include "foundation/uVariantTools.h"

#include "foundation/uConvertTools.h"
#include "foundation/uStringList.h"

namespace {
template<class T>
int Sign(T a, T b)
{
    // Comparing instead of subtracting cannot overflow. A NaN on either side gives 0, as both
    // tests fail.
    return a > b ? 1 : (a < b ? -1 : 0);
}

quintptr InterfaceAddress(const OleVariant &v)
{
    // The reference is released on return, so the number serves only for comparison and must not
    // be turned back into a pointer. A null interface gives 0.
    return quintptr(v.AsUnknown().get());
}

// Booleans are left out, so CompareVariantsNumeric does not weigh them against numbers.
bool IsIntegerLike(quint16 vt)
{
    switch (vt) {
    case varSmallint:
    case varInteger:
    case varError:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

bool IsFloatLike(quint16 vt)
{
    return vt == varSingle || vt == varDouble || vt == varCurrency || vt == varDate;
}

// A one-dimensional array with lower bound 0 of the values.
OleVariant MakeArray(quint16 elemType, const QList<OleVariant> &values)
{
    // An empty list would ask for the bounds 0 to -1; the callers return before that.
    OleVariant a = OleVariant::CreateArray(0, qint32(values.size()) - 1, elemType);
    for (int i = 0; i < values.size(); ++i)
        a.PutElement(i, values.at(i));
    return a;
}

QString GroupDigits(qint64 value)
{
    // Negating the lowest qint64 directly would overflow. Adding 1 first keeps it in range, and
    // the 1 is put back unsigned: -1234 becomes -1233, then 1233, then 1234.
    const QString digits = QString::number(value < 0 ? -(value + 1) + 1ull : quint64(value));
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        // For 1234567 n is 7, so separators go before the digits at index 1 and 4: 1, 234, 567.
        // The test i > 0 keeps 123456 from starting with one.
        if (i > 0 && (n - i) % 3 == 0)
            out.append(FormatSettings().ThousandSeparator);
        out.append(digits.at(i));
    }
    return value < 0 ? QLatin1Char('-') + out : out;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Lists to variants

int StringsToVariant(const QStringList &Strings, OleVariant &V)
{
    // An empty list resets V to an empty variant, whereas the integer and interface versions leave
    // V as it was.
    if (Strings.isEmpty()) {
        V = OleVariant();
        return 0;
    }
    V = OleVariant::FromStringList(Strings);
    return int(Strings.size());
}

int StringsToVariant(const TStringList &Strings, OleVariant &V)
{
    return StringsToVariant(Strings.ToStringList(), V);
}

int IntListToVariant(const QList<qint32> &List, OleVariant &V, bool Unsigned)
{
    // V keeps its former content here, so the caller must go by the answer 0.
    if (List.isEmpty())
        return 0;
    QList<OleVariant> values;
    values.reserve(List.size());
    for (qint32 x : List)
        values.append(Unsigned ? OleVariant::FromUI4(quint32(x)) : OleVariant::FromI4(x));
    V = MakeArray(Unsigned ? varLongWord : varInteger, values);
    return int(List.size());
}

int InterfaceListToVariant(const QList<ComPtr<IUnknown>> &List, OleVariant &V)
{
    if (List.isEmpty())
        return 0;
    QList<OleVariant> values;
    values.reserve(List.size());
    for (const ComPtr<IUnknown> &x : List)
        values.append(OleVariant::FromUnknown(x));
    V = MakeArray(varUnknown, values);
    return int(List.size());
}

// ---------------------------------------------------------------------------------------------------------------
// Variants to lists

int VariantToStrings(const OleVariant &V, QStringList &Strings)
{
    // The list is cleared before the type is checked, so it is empty after a -1 too. An answer of
    // 0 means an array without elements, -1 a variant that holds no strings.
    Strings.clear();
    if (V.VType() == varOleStr) {
        Strings.append(V.AsString());
        return 1;
    }
    if (V.VType() != (varArray | varOleStr))
        return -1;
    for (qint32 i = V.LowBound(); i <= V.HighBound(); ++i)
        Strings.append(V.GetElement(i).AsString());
    return int(Strings.size());
}

int VariantToStrings(const OleVariant &V, TStringList &Strings)
{
    QStringList list;
    const int n = VariantToStrings(V, list);
    Strings.Clear();
    Strings.AddStrings(list);
    return n;
}

int VariantToIntList(const OleVariant &V, QList<qint32> &List)
{
    List.clear();
    switch (V.VType()) {
    case varInteger:
        List.append(V.AsInteger());
        return 1;
    case varLongWord:
        // Values above 2147483647 wrap to negative numbers, the reverse of the Unsigned case in
        // IntListToVariant: 4294967295 comes back as -1.
        List.append(qint32(V.AsLongWord()));
        return 1;
    case varArray | varInteger:
    case varArray | varLongWord:
        for (qint32 i = V.LowBound(); i <= V.HighBound(); ++i)
            List.append(qint32(V.GetElement(i).AsLongWord()));
        return int(List.size());
    default:
        return -1;
    }
}

int VariantToInterfaceList(const OleVariant &V, QList<ComPtr<IUnknown>> &List)
{
    List.clear();
    // Unlike the string and integer versions, this one refuses a single value: an interface
    // outside an array gives -1.
    if (V.VType() != (varArray | varUnknown) && V.VType() != (varArray | varDispatch))
        return -1;
    for (qint32 i = V.LowBound(); i <= V.HighBound(); ++i)
        List.append(V.GetElement(i).AsUnknown());
    return int(List.size());
}

// ---------------------------------------------------------------------------------------------------------------
// Comparison

bool SameTypeVariantsEqual(const OleVariant &A, const OleVariant &B)
{
    // Types without a case below, arrays among them, are never equal, not even to themselves.
    if (A.VType() != B.VType())
        return false;
    switch (A.VType()) {
    case varEmpty:
    case varNull: return true;
    case varSmallint:
    case varInteger:
    case varError:
    case varByte: return A.AsInt64() == B.AsInt64();
    case varDispatch:
    case varUnknown: return InterfaceAddress(A) == InterfaceAddress(B);
    case varDouble:
    case varDate: return A.AsDouble() == B.AsDouble();
    case varCurrency: return A.AsCurrency() == B.AsCurrency();
    // Texts are equal here regardless of case; callers that need case to count must use
    // VariantsEqual.
    case varOleStr: return VariantsEqual(A, B, false);
    case varBoolean: return A.AsBoolean() == B.AsBoolean();
    default: return false;
    }
}

bool VariantsEqual(const OleVariant &A, const OleVariant &B, bool CaseSensitive)
{
    const quint16 ta = A.VType();
    const quint16 tb = B.VType();
    if (ta == varOleStr && tb == varOleStr) {
        const QString a = A.AsString();
        const QString b = B.AsString();
        return (CaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b)) == 0;
    }
    if (ta == tb)
        return SameTypeVariantsEqual(A, B);
    // The same object may be held under either interface type, so the addresses decide. Other
    // mixed pairs are unequal, even an integer 1 and a double 1.
    if ((ta == varDispatch && tb == varUnknown) || (ta == varUnknown && tb == varDispatch))
        return InterfaceAddress(A) == InterfaceAddress(B);
    return false;
}

// An answer of 0 does not prove equality: it also stands for different types and for types without
// an order. Use VariantsEqual to test for equality.
int CompareVariants(const OleVariant &A, const OleVariant &B, bool CaseSensitive)
{
    if (A.VType() != B.VType())
        return 0;
    switch (A.VType()) {
    case varSmallint:
    case varInteger:
    case varError:
    case varByte: return Sign(A.AsInt64(), B.AsInt64());
    case varDispatch:
    // Address order says nothing about the objects, but it stays the same while they live, which
    // is enough for sorting.
    case varUnknown: return Sign(InterfaceAddress(A), InterfaceAddress(B));
    case varDouble:
    case varDate: return Sign(A.AsDouble(), B.AsDouble());
    case varCurrency: return Sign(A.AsCurrency(), B.AsCurrency());
    case varOleStr: {
        const QString a = A.AsString();
        const QString b = B.AsString();
        const int c = CaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
        return Sign(c, 0);
    }
    case varBoolean: return Sign(int(A.AsBoolean()), int(B.AsBoolean()));
    default: return 0;
    }
}

int CompareVariantsNumeric(const OleVariant &A, const OleVariant &B, bool CaseSensitive)
{
    const quint16 ta = A.VType();
    const quint16 tb = B.VType();
    const bool intA = IsIntegerLike(ta);
    const bool intB = IsIntegerLike(tb);
    if ((intA || IsFloatLike(ta)) && (intB || IsFloatLike(tb))) {
        // Two integers are compared as integers, because a double cannot tell 9007199254740993
        // from 9007199254740992. A mixed pair goes through doubles: integer 2 against double 2.5
        // gives -1, where CompareVariants would give 0.
        if (intA && intB)
            return Sign(A.AsInt64(), B.AsInt64());
        return Sign(A.AsDouble(), B.AsDouble());
    }
    return CompareVariants(A, B, CaseSensitive);
}

// ---------------------------------------------------------------------------------------------------------------
// Truth and display

bool VariantToBool(const OleVariant &V)
{
    switch (V.VType()) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varDate: return V.AsDouble() != 0;
    case varCurrency: return V.AsCurrency() != 0;
    // Any text that is not empty counts as true, including "0" and "False".
    case varOleStr: return !V.AsString().isEmpty();
    case varDispatch:
    case varUnknown: return InterfaceAddress(V) != 0;
    case varBoolean: return V.AsBoolean();
    default: return false;
    }
}

QString VariantToDisplayText(const OleVariant &V, const QString &TrueText, const QString &FalseText)
{
    switch (V.VType()) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return GroupDigits(V.AsInt64());
    case varSingle:
    case varDouble: return FloatToNumberText(V.AsDouble());
    case varBoolean: return V.AsBoolean() ? TrueText : FalseText;
    default:
        // Texts, dates and currency values end up here as well; only a failed variant conversion
        // turns into an empty text, other exceptions pass through.
        try {
            return VarToStr(V);
        } catch (const EVariantError &) {
            return QString(); // interfaces and arrays have no text
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Column data types

bool TextToDBTypeVariant(const QString &Text, int DataType, OleVariant &V)
{
    switch (DataType) {
    case 2:
    case 3:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
        try {
            // Every code of this group yields a 32-bit integer, whichever code was given.
            V = OleVariant::FromI4(TextToInt(Text));
            return true;
        } catch (const EConvertError &) {
            return false;
        }
    case 4:
    case 5:
    case 131: {
        double d = 0;
        if (!TryTextToFloat(Text, d))
            return false;
        V = OleVariant::FromDouble(d);
        return true;
    }
    case 11:
        // The same rule as VariantToBool has for texts: "0" gives true, only the empty text gives
        // false.
        V = OleVariant::FromBool(!Text.isEmpty());
        return true;
    case 129:
    case 130:
        V = OleVariant::FromString(Text);
        return true;
    default:
        return false;
    }
}

qint32 InterfaceRefCount(ComPtr<IUnknown> I)
{
    if (!I)
        return 0;
    I->AddRef();
    return qint32(I->Release());
}
