/*
 * Implements a variant value: FVType names the type held, and it decides whether FValue, FString,
 * FIntf or FArray carries the content. Constructors and From functions set type and content
 * together; the As methods read the content converted, and throw EVariantError through CastError
 * when they cannot. ChangeType builds on both to give a new variant of a wanted type. Arrays are
 * shared between copies until one is written, so code that changes an array calls Detach first.
 * The functions at the end convert between QDateTime and the day numbers that varDate holds.
 */
#include "platform/uOleVariant.h"

#include <QTimeZone>
#include <cmath>
#include <limits>

// The storage of an array variant. ElemType decides which container is in use, and the other stays
// empty. The upper bound is not stored but follows from LowBound and Count().
struct OleVariant::TArray {
    qint32 LowBound = 0;
    quint16 ElemType = varVariant;
    QByteArray Bytes;           // element type varByte
    QList<OleVariant> Elements; // every other element type
    qint32 Count() const { return ElemType == varByte ? qint32(Bytes.size()) : qint32(Elements.size()); }
};

namespace {
// Booleans, error codes and currency are left out although they too are kept in FValue.i; callers
// that accept them name them separately.
bool IsOrdinalType(quint16 vt)
{
    switch (vt) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        return true;
    default:
        return false;
    }
}

// Rounds half to even, as the automation conversions of floats to integers do.
double RoundBankers(double v)
{
    // 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    return std::nearbyint(v); // the default rounding mode is to nearest, ties to even
}

// Has to come before a cast to an integer, because casting a double outside the integer's range is
// undefined in C++. NaN does not fit any range.
bool Fits(double v, double lo, double hi)
{
    return !std::isnan(v) && v >= lo && v <= hi;
}
} // namespace

OleVariant::OleVariant(bool v)
    : FVType(varBoolean)
{
    // True is -1, all bits set, as in automation. AsInt64 therefore gives -1 for true, and
    // ChangeType(varByte) refuses it as below 0.
    FValue.i = v ? -1 : 0;
}

OleVariant::OleVariant(int v)
    : FVType(varInteger)
{
    FValue.i = v;
}

OleVariant::OleVariant(unsigned int v)
    : FVType(varLongWord)
{
    FValue.u = v;
}

// Tagged as 64 bits whatever the width of long on the platform.
OleVariant::OleVariant(long v)
    : FVType(varInt64)
{
    FValue.i = v;
}

OleVariant::OleVariant(long long v)
    : FVType(varInt64)
{
    FValue.i = v;
}

OleVariant::OleVariant(unsigned long v)
    : FVType(varUInt64)
{
    FValue.u = v;
}

OleVariant::OleVariant(unsigned long long v)
    : FVType(varUInt64)
{
    FValue.u = v;
}

OleVariant::OleVariant(float v)
    : FVType(varSingle)
{
    FValue.f = v;
}

OleVariant::OleVariant(double v)
    : FVType(varDouble)
{
    FValue.d = v;
}

OleVariant::OleVariant(const QString &v)
    : FVType(varOleStr)
    , FString(v)
{
}

// The bytes are read as UTF-8.
OleVariant::OleVariant(const char *v)
    : FVType(varOleStr)
    , FString(QString::fromUtf8(v))
{
}

OleVariant::OleVariant(const ComPtr<IDispatch> &v)
    : FVType(varDispatch)
    , FIntf(v)
{
}

OleVariant::OleVariant(const ComPtr<IUnknown> &v)
    : FVType(varUnknown)
    , FIntf(v)
{
}

// Null is not Empty: the As methods throw on Null, while most of them read Empty as 0, false, an
// empty string or a null interface.
OleVariant OleVariant::Null()
{
    OleVariant v;
    v.FVType = varNull;
    return v;
}

// The type is set by hand because the int constructor would tag the value varInteger. The other
// 8-bit and 16-bit functions below do the same.
OleVariant OleVariant::FromI1(qint8 x)
{
    OleVariant v;
    v.FVType = varShortInt;
    v.FValue.i = x;
    return v;
}

OleVariant OleVariant::FromUI1(quint8 x)
{
    OleVariant v;
    v.FVType = varByte;
    v.FValue.u = x;
    return v;
}

OleVariant OleVariant::FromI2(qint16 x)
{
    OleVariant v;
    v.FVType = varSmallint;
    v.FValue.i = x;
    return v;
}

OleVariant OleVariant::FromUI2(quint16 x)
{
    OleVariant v;
    v.FVType = varWord;
    v.FValue.u = x;
    return v;
}

OleVariant OleVariant::FromI4(qint32 x)
{
    return OleVariant(int(x));
}

OleVariant OleVariant::FromUI4(quint32 x)
{
    return OleVariant(static_cast<unsigned int>(x));
}

OleVariant OleVariant::FromI8(qint64 x)
{
    return OleVariant(static_cast<long long>(x));
}

OleVariant OleVariant::FromUI8(quint64 x)
{
    return OleVariant(static_cast<unsigned long long>(x));
}

OleVariant OleVariant::FromSingle(float x)
{
    return OleVariant(x);
}

OleVariant OleVariant::FromDouble(double x)
{
    return OleVariant(x);
}

// Takes the amount already multiplied by 10000: 12.34 is passed as 123400.
OleVariant OleVariant::FromCurrency(qint64 scaled)
{
    OleVariant v;
    v.FVType = varCurrency;
    v.FValue.i = scaled;
    return v;
}

// Keeps four decimals: 1.23456 becomes 12345.6 and is rounded to 12346, which is 1.2346. NaN
// throws.
OleVariant OleVariant::FromCurrencyValue(double x)
{
    const double scaled = RoundBankers(x * 10000.0);
    if (!Fits(scaled, -9.2233720368547758e18, 9.2233720368547758e18))
        throw EVariantError(QStringLiteral("Arithmetic overflow converting to Currency"));
    return FromCurrency(qint64(scaled));
}

// Takes days since 30 December 1899 with the time of day as the fraction: 36526.25 is 1 January
// 2000, 06:00.
OleVariant OleVariant::FromDate(double oleDate)
{
    OleVariant v;
    v.FVType = varDate;
    v.FValue.d = oleDate;
    return v;
}

OleVariant OleVariant::FromDateTime(const QDateTime &x)
{
    return FromDate(DateTimeToOleDate(x));
}

OleVariant OleVariant::FromBool(bool x)
{
    return OleVariant(x);
}

OleVariant OleVariant::FromString(const QString &x)
{
    return OleVariant(x);
}

OleVariant OleVariant::FromError(HRESULT code)
{
    OleVariant v;
    v.FVType = varError;
    v.FValue.i = code;
    return v;
}

OleVariant OleVariant::FromDispatch(const ComPtr<IDispatch> &x)
{
    return OleVariant(x);
}

OleVariant OleVariant::FromUnknown(const ComPtr<IUnknown> &x)
{
    return OleVariant(x);
}

// Both bounds are inclusive, so a highBound of lowBound - 1 makes an empty array, as FromBytes and
// FromStringList need for empty input. Elements start as the zero value of their type.
OleVariant OleVariant::CreateArray(qint32 lowBound, qint32 highBound, quint16 elemType)
{
    // Drops the array flag, so the type code of an array is accepted as well as that of its
    // elements.
    elemType &= varTypeMask;
    if (highBound < lowBound - 1)
        throw EVariantError(QStringLiteral("Invalid variant array bounds"));
    if (elemType == varEmpty || elemType == varNull || elemType == varError)
        throw EVariantError(QStringLiteral("Invalid variant array element type"));
    OleVariant v;
    v.FVType = varArray | elemType;
    v.FArray = std::make_shared<TArray>();
    v.FArray->LowBound = lowBound;
    v.FArray->ElemType = elemType;
    const qint64 count = qint64(highBound) - lowBound + 1;
    if (elemType == varByte) {
        v.FArray->Bytes = QByteArray(count, '\0');
    } else {
        // Strings and interfaces need cases of their own: converting the integer 0 would give the
        // text "0" for a string and throw for an interface. Variant elements stay Empty, and a
        // type code that ChangeType does not know throws there.
        OleVariant empty;
        switch (elemType) {
        case varVariant: break;
        case varOleStr: empty = OleVariant(QString()); break;
        case varDispatch: empty = OleVariant(ComPtr<IDispatch>()); break;
        case varUnknown: empty = OleVariant(ComPtr<IUnknown>()); break;
        default: empty = OleVariant(0).ChangeType(elemType); break;
        }
        v.FArray->Elements = QList<OleVariant>(count, empty);
    }
    return v;
}

OleVariant OleVariant::FromBytes(const QByteArray &bytes)
{
    OleVariant v = CreateArray(0, qint32(bytes.size()) - 1, varByte);
    v.FArray->Bytes = bytes;
    return v;
}

// Writes the elements without Detach, since the new array has no other owner yet.
OleVariant OleVariant::FromStringList(const QStringList &list)
{
    OleVariant v = CreateArray(0, qint32(list.size()) - 1, varOleStr);
    for (qint32 i = 0; i < list.size(); ++i)
        v.FArray->Elements[i] = OleVariant(list.at(i));
    return v;
}

bool OleVariant::IsNumeric() const
{
    return IsOrdinal() || IsFloat();
}

bool OleVariant::IsOrdinal() const
{
    return IsOrdinalType(FVType);
}

// Currency counts as a float because its value has decimals, although it is stored as a scaled
// integer.
bool OleVariant::IsFloat() const
{
    return FVType == varSingle || FVType == varDouble || FVType == varCurrency;
}

// Throws in every case, so a conversion that ends with it needs no return value afterwards.
void OleVariant::CastError(quint16 to) const
{
    throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(TypeName(FVType), TypeName(to)));
}

// Signed types are read from FValue.i and unsigned ones from FValue.u, matching the member their
// constructor wrote. Null, interfaces and arrays throw.
double OleVariant::AsDouble() const
{
    switch (FVType) {
    case varEmpty: return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64:
    case varBoolean:
    case varError: return double(FValue.i);
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64: return double(FValue.u);
    case varSingle: return FValue.f;
    case varDouble:
    case varDate: return FValue.d;
    case varCurrency: return double(FValue.i) / 10000.0;
    case varOleStr: {
        double d = 0;
        if (TryStrToFloat(FString, d))
            return d;
        // A second chance for text that the float parser refuses.
        qint64 i = 0;
        if (TryStrToInt64(FString, i))
            return double(i);
        CastError(varDouble);
    }
    default: CastError(varDouble);
    }
}

// Fractions round half to even, not towards zero: 2.5 gives 2 and 3.5 gives 4. A value outside the
// 64-bit range throws.
qint64 OleVariant::AsInt64() const
{
    switch (FVType) {
    case varEmpty: return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64:
    case varBoolean:
    case varError: return FValue.i;
    case varByte:
    case varWord:
    case varLongWord: return qint64(FValue.u);
    case varUInt64:
        // The upper half of the unsigned range would turn negative in the cast.
        if (FValue.u > quint64(std::numeric_limits<qint64>::max()))
            CastError(varInt64);
        return qint64(FValue.u);
    case varCurrency: {
        // Currency rounds half to even too.
        const double r = RoundBankers(double(FValue.i) / 10000.0);
        return qint64(r);
    }
    case varSingle:
    case varDouble:
    case varDate: {
        const double r = RoundBankers(FVType == varSingle ? double(FValue.f) : FValue.d);
        // The upper limit is the largest double below 2^63, as 2^63 itself no longer fits; the
        // lower limit, -2^63, does fit.
        if (!Fits(r, -9.2233720368547758e18, 9.2233720368547748e18))
            CastError(varInt64);
        return qint64(r);
    }
    case varOleStr: {
        qint64 i = 0;
        // Comes before the float parser because a double holds whole numbers exactly just up to
        // 2^53: 9007199254740993 would lose its last digit.
        if (TryStrToInt64(FString, i))
            return i;
        double d = 0;
        if (TryStrToFloat(FString, d)) {
            const double r = RoundBankers(d);
            if (Fits(r, -9.2233720368547758e18, 9.2233720368547748e18))
                return qint64(r);
        }
        // The words give the same numbers as a boolean variant, -1 and 0.
        if (FString.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return -1;
        if (FString.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return 0;
        CastError(varInt64);
    }
    default: CastError(varInt64);
    }
}

// Rounds first through AsInt64 and then checks the range, so an unsigned 3000000000 throws instead
// of turning negative.
qint32 OleVariant::AsInteger() const
{
    const qint64 v = AsInt64();
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        CastError(varInteger);
    return qint32(v);
}

// -1 gives 4294967295, while -2147483649 throws. ChangeType(varLongWord) is stricter and refuses
// negative values.
quint32 OleVariant::AsLongWord() const
{
    const qint64 v = AsInt64();
    if (v < 0 || v > qint64(std::numeric_limits<quint32>::max())) {
        // A negative 4-byte integer keeps its bits, as the automation layer hands them over.
        if (v >= std::numeric_limits<qint32>::min() && v < 0)
            return quint32(qint32(v));
        CastError(varLongWord);
    }
    return quint32(v);
}

float OleVariant::AsSingle() const
{
    const double d = AsDouble();
    // Infinity and NaN pass, since float has them too; a finite 1e39 is too large and throws.
    if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
        CastError(varSingle);
    return float(d);
}

// The result is scaled by 10000: a double 2.5 gives 25000. A currency value is returned directly,
// which spares it the rounding of a trip through double.
qint64 OleVariant::AsCurrency() const
{
    if (FVType == varCurrency)
        return FValue.i;
    return FromCurrencyValue(AsDouble()).FValue.i;
}

// Text must match one of the listed formats, tried in order. With dots the day comes first and
// with slashes the month: "03.04.2024" is 3 April, "3/4/2024" is 4 March. Types other than strings
// are taken as a day number.
double OleVariant::AsDate() const
{
    if (FVType == varOleStr) {
        const QString s = FString.trimmed();
        for (const char *fmt : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy H:mm:ss", "dd.MM.yyyy", "yyyy-MM-ddTHH:mm:ss",
                                "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "M/d/yyyy h:mm:ss AP", "M/d/yyyy"}) {
            const QDateTime dt = QDateTime::fromString(s, QLatin1String(fmt));
            if (dt.isValid())
                return DateTimeToOleDate(dt);
        }
        CastError(varDate);
    }
    return AsDouble();
}

QDateTime OleVariant::AsDateTime() const
{
    return OleDateToDateTime(AsDate());
}

// Whatever is not exactly zero is true, without rounding: 0.5 is true here although AsInt64 gives
// 0 for it.
bool OleVariant::AsBoolean() const
{
    switch (FVType) {
    case varEmpty: return false;
    case varBoolean: return FValue.i != 0;
    case varOleStr: {
        const QString s = FString.trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        double d = 0;
        if (TryStrToFloat(s, d))
            return d != 0;
        qint64 i = 0;
        if (TryStrToInt64(s, i))
            return i != 0;
        CastError(varBoolean);
    }
    default:
        if (IsNumeric() || FVType == varDate || FVType == varError)
            return AsDouble() != 0;
        CastError(varBoolean);
    }
}

// Booleans are written as words, not as the stored -1 and 0. Null, interfaces and arrays throw;
// VarToStr is the way to get an empty string for Null.
QString OleVariant::AsString() const
{
    switch (FVType) {
    case varEmpty: return QString();
    case varOleStr: return FString;
    case varBoolean: return FValue.i ? QStringLiteral("True") : QStringLiteral("False");
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64:
    case varError: return QString::number(FValue.i);
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64: return QString::number(FValue.u);
    case varSingle: return FloatToStr(double(FValue.f));
    case varDouble: return FloatToStr(FValue.d);
    case varCurrency: return FloatToStr(double(FValue.i) / 10000.0);
    case varDate: {
        const QDateTime dt = OleDateToDateTime(FValue.d);
        // 36526 gives "01.01.2000", 0.25 gives "06:00:00" and 36526.25 gives both parts. Midnight
        // is tested first, so 0 is written as the date "30.12.1899".
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("dd.MM.yyyy"));
        if (std::trunc(FValue.d) == 0)
            return dt.toString(QStringLiteral("HH:mm:ss"));
        return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    default: CastError(varOleStr);
    }
}

// Converts nothing: even an integer or Empty throws.
HRESULT OleVariant::AsError() const
{
    if (FVType == varError)
        return HRESULT(FValue.i);
    CastError(varError);
}

// Empty and a null interface give a null pointer; an object that does not offer IDispatch throws.
ComPtr<IDispatch> OleVariant::AsDispatch() const
{
    if (FVType == varEmpty)
        return {};
    if (FVType == varDispatch || FVType == varUnknown) {
        if (!FIntf)
            return {};
        // FIntf is held as IUnknown for both interface types, so the object has to be asked for
        // IDispatch.
        ComPtr<IDispatch> d = FIntf.query<IDispatch>();
        if (d)
            return d;
    }
    CastError(varDispatch);
}

ComPtr<IUnknown> OleVariant::AsUnknown() const
{
    if (FVType == varEmpty)
        return {};
    if (FVType == varDispatch || FVType == varUnknown)
        return FIntf;
    CastError(varUnknown);
}

// The same type returns a copy, which is the one conversion an array allows. The others go through
// the As methods, so text, rounding and Empty behave as they do there.
OleVariant OleVariant::ChangeType(quint16 vt) const
{
    if (vt == FVType)
        return *this;
    if (IsArray() || (vt & varArray))
        CastError(vt);
    // Stands before the switch so that Null is refused even for varEmpty, whose case would drop
    // the value without looking at it.
    if (FVType == varNull) {
        if (vt == varNull)
            return *this;
        CastError(vt);
    }
    // The value has been rounded by AsInt64 before this check: for a byte, 255.4 gives 255, but
    // 255.5 rounds to 256 and throws.
    auto checked = [this, vt](qint64 v, qint64 lo, qint64 hi) {
        if (v < lo || v > hi)
            CastError(vt);
        return v;
    };
    switch (vt) {
    case varEmpty: return OleVariant();
    case varNull: return Null();
    case varShortInt: return FromI1(qint8(checked(AsInt64(), -128, 127)));
    case varByte: return FromUI1(quint8(checked(AsInt64(), 0, 255)));
    case varSmallint: return FromI2(qint16(checked(AsInt64(), -32768, 32767)));
    case varWord: return FromUI2(quint16(checked(AsInt64(), 0, 65535)));
    case varInteger: return FromI4(AsInteger());
    case varLongWord: return FromUI4(quint32(checked(AsInt64(), 0, 0xFFFFFFFFll)));
    case varInt64: return FromI8(AsInt64());
    case varUInt64: {
        if (FVType == varUInt64)
            return *this;
        // Going through AsInt64 limits other source types to 2^63 - 1.
        const qint64 v = AsInt64();
        if (v < 0)
            CastError(vt);
        return FromUI8(quint64(v));
    }
    case varSingle: return FromSingle(AsSingle());
    case varDouble: return FromDouble(AsDouble());
    case varCurrency: return FromCurrency(AsCurrency());
    case varDate: return FromDate(AsDate());
    case varOleStr: return FromString(AsString());
    case varBoolean: return FromBool(AsBoolean());
    case varError: return FromError(AsError());
    case varDispatch: return FromDispatch(AsDispatch());
    case varUnknown: return FromUnknown(AsUnknown());
    // Any value is already a variant, so it keeps its own type.
    case varVariant: return *this;
    default: CastError(vt);
    }
}

qint32 OleVariant::LowBound() const
{
    if (!IsArray())
        throw EVariantError(QStringLiteral("Variant is not an array"));
    return FArray->LowBound;
}

// For an empty array this is LowBound - 1, so a loop from LowBound to HighBound does not run.
qint32 OleVariant::HighBound() const
{
    if (!IsArray())
        throw EVariantError(QStringLiteral("Variant is not an array"));
    return FArray->LowBound + FArray->Count() - 1;
}

qint32 OleVariant::ElementCount() const
{
    if (!IsArray())
        throw EVariantError(QStringLiteral("Variant is not an array"));
    return FArray->Count();
}

quint16 OleVariant::ElementType() const
{
    if (!IsArray())
        throw EVariantError(QStringLiteral("Variant is not an array"));
    return FArray->ElemType;
}

OleVariant OleVariant::GetElement(qint32 index) const
{
    if (!IsArray())
        throw EVariantError(QStringLiteral("Variant is not an array"));
    // The index counts from LowBound: with bounds 1..3, index 1 is position 0 and index 4 is out
    // of bounds. The 64-bit subtraction cannot overflow.
    const qint64 i = qint64(index) - FArray->LowBound;
    if (i < 0 || i >= FArray->Count())
        throw EVariantError(QStringLiteral("Variant or safe array index out of bounds"));
    // The cast to quint8 keeps a byte such as 200 from turning negative where char is signed.
    if (FArray->ElemType == varByte)
        return FromUI1(quint8(FArray->Bytes.at(i)));
    return FArray->Elements.at(i);
}

// Gives this variant its own storage when copies share it, and must run before each write, or the
// copies would change too. An element that is itself an array stays shared until it is written.
void OleVariant::Detach()
{
    if (FArray && FArray.use_count() > 1)
        FArray = std::make_shared<TArray>(*FArray);
}

void OleVariant::PutElement(qint32 index, const OleVariant &v)
{
    if (!IsArray())
        throw EVariantError(QStringLiteral("Variant is not an array"));
    const qint64 i = qint64(index) - FArray->LowBound;
    if (i < 0 || i >= FArray->Count())
        throw EVariantError(QStringLiteral("Variant or safe array index out of bounds"));
    // Converted before Detach, so a value that does not fit throws while the array is still
    // untouched. Holding a copy also makes it possible to put an array into itself: the copy
    // shares the storage, Detach then separates the two, and no cycle arises.
    const OleVariant converted = FArray->ElemType == varVariant ? v : v.ChangeType(FArray->ElemType);
    Detach();
    if (FArray->ElemType == varByte)
        FArray->Bytes[i] = char(converted.FValue.u);
    else
        FArray->Elements[i] = converted;
}

// Moves the upper bound and keeps LowBound and the elements that still fit. LowBound - 1 empties
// the array.
void OleVariant::Redim(qint32 highBound)
{
    if (!IsArray())
        throw EVariantError(QStringLiteral("Variant is not an array"));
    const qint64 count = qint64(highBound) - FArray->LowBound + 1;
    if (count < 0)
        throw EVariantError(QStringLiteral("Invalid variant array bounds"));
    Detach();
    if (FArray->ElemType == varByte) {
        FArray->Bytes.resize(count, '\0');
    } else {
        // Taken from a one-element array of the same type, so added elements start with the same
        // value as in CreateArray.
        const OleVariant filler = CreateArray(0, 0, FArray->ElemType).GetElement(0);
        FArray->Elements.resize(count, filler);
    }
}

// Elements of other types are converted one by one: an Empty element gives 0, while Null or a
// value outside 0..255 throws.
QByteArray OleVariant::ToBytes() const
{
    if (!IsArray())
        throw EVariantError(QStringLiteral("Variant is not an array"));
    if (FArray->ElemType == varByte)
        return FArray->Bytes;
    QByteArray out;
    out.reserve(FArray->Count());
    for (const OleVariant &e : FArray->Elements)
        out.append(char(e.ChangeType(varByte).FValue.u));
    return out;
}

// Null elements become empty strings through VarToStr. A variant that is not an array throws in
// ElementCount.
QStringList OleVariant::ToStringList() const
{
    QStringList out;
    const qint32 n = ElementCount();
    for (qint32 i = 0; i < n; ++i)
        out.append(VarToStr(GetElement(FArray->LowBound + i)));
    return out;
}

// Compares without converting, so an Integer 1 and an Int64 1 are different.
bool OleVariant::operator==(const OleVariant &o) const
{
    if (FVType != o.FVType)
        return false;
    if (IsArray()) {
        // Copies that still share their storage are equal without a look at the elements.
        if (FArray == o.FArray)
            return true;
        if (FArray->LowBound != o.FArray->LowBound || FArray->ElemType != o.FArray->ElemType)
            return false;
        return FArray->ElemType == varByte ? FArray->Bytes == o.FArray->Bytes
                                           : FArray->Elements == o.FArray->Elements;
    }
    switch (FVType) {
    case varEmpty:
    case varNull: return true;
    case varOleStr: return FString == o.FString;
    case varDispatch:
    case varUnknown: return SameObject(FIntf.get(), o.FIntf.get());
    case varSingle: return FValue.f == o.FValue.f;
    case varDouble:
    case varDate: return FValue.d == o.FValue.d;
    default: return FValue.i == o.FValue.i;
    }
}

// Names the type in error and debug texts. An unknown code is written as four hex digits, 0x2A as
// "$002A", and an array of bytes is "Array Byte".
QString OleVariant::TypeName(quint16 vt)
{
    QString base;
    switch (vt & varTypeMask) {
    case varEmpty: base = QStringLiteral("Empty"); break;
    case varNull: base = QStringLiteral("Null"); break;
    case varSmallint: base = QStringLiteral("Smallint"); break;
    case varInteger: base = QStringLiteral("Integer"); break;
    case varSingle: base = QStringLiteral("Single"); break;
    case varDouble: base = QStringLiteral("Double"); break;
    case varCurrency: base = QStringLiteral("Currency"); break;
    case varDate: base = QStringLiteral("Date"); break;
    case varOleStr: base = QStringLiteral("OleStr"); break;
    case varDispatch: base = QStringLiteral("Dispatch"); break;
    case varError: base = QStringLiteral("Error"); break;
    case varBoolean: base = QStringLiteral("Boolean"); break;
    case varVariant: base = QStringLiteral("Variant"); break;
    case varUnknown: base = QStringLiteral("Unknown"); break;
    case varShortInt: base = QStringLiteral("ShortInt"); break;
    case varByte: base = QStringLiteral("Byte"); break;
    case varWord: base = QStringLiteral("Word"); break;
    case varLongWord: base = QStringLiteral("LongWord"); break;
    case varInt64: base = QStringLiteral("Int64"); break;
    case varUInt64: base = QStringLiteral("UInt64"); break;
    default: base = QStringLiteral("$%1").arg(vt & varTypeMask, 4, 16, QLatin1Char('0')).toUpper(); break;
    }
    return (vt & varArray) ? QStringLiteral("Array ") + base : base;
}

// Arrays, Null and interfaces are handled before AsString, which would throw on them. An array
// shows its bounds, as in "Array OleStr[0..2]".
QString OleVariant::DebugText() const
{
    if (IsArray())
        return TypeName(FVType) + QStringLiteral("[%1..%2]").arg(LowBound()).arg(HighBound());
    if (FVType == varEmpty || FVType == varNull || IsInterface())
        return TypeName(FVType);
    return TypeName(FVType) + QLatin1Char(' ') + AsString();
}

QString VarToStr(const OleVariant &v)
{
    return v.IsNull() ? QString() : v.AsString();
}

bool VarIsNull(const OleVariant &v)
{
    return v.IsNull();
}

bool VarIsEmpty(const OleVariant &v)
{
    return v.IsEmpty();
}

// True for Empty and for an interface variant that holds a null pointer; Null does not count as
// clear.
bool VarIsClear(const OleVariant &v)
{
    return v.IsEmpty() || (v.IsInterface() && !v.AsUnknown());
}

quint16 VarType(const OleVariant &v)
{
    return v.VType();
}

namespace {
// Day 0 of the day numbers, built on first use.
const QDateTime &OleEpoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return epoch;
}
} // namespace

// 29 December 1899, 06:00 is day -1 with fraction 0.25 and gives -1.25, not -0.75. The whole part
// thus names the calendar day on both sides of the epoch.
double DateTimeToOleDate(const QDateTime &dt)
{
    // Days are counted on the calendar (local date and time), not in elapsed seconds.
    const qint64 days = OleEpoch().date().daysTo(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction is added to the magnitude of the negative day number.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

// Splits the number the way DateTimeToOleDate joins it: -1.25 gives day -1 and 0.25 of a day,
// 06:00. Hence 0.25 and -0.25 are the same moment.
QDateTime OleDateToDateTime(double d)
{
    // A day number beyond what a 64-bit count of days holds is no date (as infinity and NaN are not).
    if (!std::isfinite(d) || std::fabs(d) >= 9.0e18)
        return {};
    const double whole = std::trunc(d);
    const double frac = std::fabs(d - whole);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    qint64 days = qint64(whole);
    // Rounding to milliseconds can reach a full day, which QTime cannot hold: 2.999999999999 gives
    // 86400000 and becomes day 3 at midnight.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += d >= 0 ? 1 : -1;
    }
    const QDate date = OleEpoch().date().addDays(days);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
}
