/*
 * Converts automation values to the QVariant forms that Qt marshals on the bus, and back. Values
 * of a declared type go through BusArgumentToValue and ValueToBusArgument, which pass a VARIANT on
 * to BusVariantToValue and ValueToBusVariant; these pick the form from the value itself and call
 * themselves again for the elements of variant arrays. Objects cross as paths, looked up through
 * the caller's TBusObjects. Incoming values must have the exact bus type, while outgoing ones are
 * coerced to the declared type. A value that does not fit raises EOleError with
 * DISP_E_TYPEMISMATCH.
 */
#include "automation/uBusValues.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMetaType>

namespace {

// The variant type of the array of UNKNOWN, which travels as a typed value.
constexpr quint16 UnknownArray = VT_ARRAY | VT_UNKNOWN;

// The refusal shared by the conversions below. Being noreturn, it can stand at the end of a
// function that returns a value, so a case that breaks out of a switch ends in an error instead of
// an undefined result.
[[noreturn]] void Mismatch(const QString &What)
{
    throw EOleError(QStringLiteral("%1: %2").arg(SysErrorMessage(DISP_E_TYPEMISMATCH), What), DISP_E_TYPEMISMATCH);
}

// Names a value's type for error texts. Compound values arrive as a QDBusArgument still to be
// read, whose C++ type name would say nothing, so their bus signature is given instead, such as
// "a{sv}".
QString MetaTypeText(const QVariant &V)
{
    if (V.metaType() == QMetaType::fromType<QDBusArgument>())
        return qvariant_cast<QDBusArgument>(V).currentSignature();
    return QString::fromLatin1(V.metaType().name());
}

// Compares the exact type and does not ask whether QVariant could convert: an int is not accepted
// as a double, nor the string "5" as a number.
template<class T> bool Is(const QVariant &V)
{
    return V.metaType() == QMetaType::fromType<T>();
}

// The bus has no null object path, so nil is written as "/"; ObjectOfPath turns it back.
QString PathText(const ComPtr<IUnknown> &Object, const TBusObjects &Objects)
{
    return Object ? Objects.PathOf(Object) : QStringLiteral("/");
}

ComPtr<IUnknown> ObjectOfPath(const QDBusObjectPath &Path, const TBusObjects &Objects)
{
    const QString path = Path.path();
    // A default-constructed QDBusObjectPath is empty; it counts as nil just like "/" and is not
    // looked up.
    if (path.isEmpty() || path == QLatin1String("/"))
        return {};
    return Objects.ObjectAt(path);
}

// Nil stays nil, but an object without IDispatch is refused rather than turned into nil, so that a
// wrong object cannot pass for a missing one.
ComPtr<IDispatch> DispatchOfPath(const QDBusObjectPath &Path, const TBusObjects &Objects)
{
    const ComPtr<IUnknown> object = ObjectOfPath(Path, Objects);
    if (!object)
        return {};
    const ComPtr<IDispatch> dispatch = object.query<IDispatch>();
    if (!dispatch)
        Mismatch(QStringLiteral("the object %1 has no dispatch interface").arg(Path.path()));
    return dispatch;
}

// Builds a zero-based variant array in the order of the list. Make must return values that fit
// ElementType.
template<class T> OleVariant ArrayOf(const QList<T> &List, quint16 ElementType, const std::function<OleVariant(const T &)> &Make)
{
    // Three elements give the bounds 0 to 2; an empty list gives 0 to -1, an array without
    // elements.
    OleVariant array = OleVariant::CreateArray(0, qint32(List.size()) - 1, ElementType);
    for (qsizetype i = 0; i < List.size(); ++i)
        array.PutElement(qint32(i), Make(List[i]));
    return array;
}

// The reverse of ArrayOf. It follows the array's own bounds, so the bounds 0 to -1 give an empty
// list.
template<class T> QList<T> ListOf(const OleVariant &Array, const std::function<T(const OleVariant &)> &Read)
{
    QList<T> list;
    list.reserve(Array.ElementCount());
    for (qint32 i = Array.LowBound(); i <= Array.HighBound(); ++i)
        list.append(Read(Array.GetElement(i)));
    return list;
}

// Does not check what it reads: the caller must have compared the signature with the array type of
// T first.
template<class T> QList<T> Demarshal(const QDBusArgument &Arg)
{
    QList<T> list;
    Arg >> list;
    return list;
}

// Reads the structure that Typed writes. A type code is accepted with one carrier type, and a case
// whose carrier does not match breaks out to the error at the end. EMPTY and NULL ignore the
// carried value, which is just a filler.
OleVariant TypedToValue(const TBusTypedValue &Typed, const TBusObjects &Objects)
{
    const QVariant inner = Typed.Value.variant();
    switch (Typed.VType) {
    case VT_EMPTY:
        return OleVariant();
    case VT_NULL:
        return OleVariant::Null();
    case VT_I1:
        // The bus has no signed byte, so I1 travels as a 16-bit integer. The range is checked
        // before narrowing: 200 would otherwise become -56.
        if (Is<short>(inner) && inner.value<short>() >= -128 && inner.value<short>() <= 127)
            return OleVariant::FromI1(qint8(inner.value<short>()));
        break;
    case VT_R4:
        if (Is<double>(inner))
            return OleVariant::FromSingle(float(inner.toDouble()));
        break;
    // The 64-bit integer is handed on as it is; no scaling happens here.
    case VT_CY:
        if (Is<qlonglong>(inner))
            return OleVariant::FromCurrency(inner.toLongLong());
        break;
    case VT_DATE:
        if (Is<double>(inner))
            return OleVariant::FromDate(inner.toDouble());
        break;
    case VT_ERROR:
        if (Is<int>(inner))
            return OleVariant::FromError(inner.toInt());
        break;
    case VT_UNKNOWN:
        if (Is<QDBusObjectPath>(inner))
            return OleVariant::FromUnknown(ObjectOfPath(inner.value<QDBusObjectPath>(), Objects));
        break;
    // Qt leaves an array of paths inside a variant unread, so it is recognised by its signature
    // and read here.
    case UnknownArray:
        if (Is<QDBusArgument>(inner) && qvariant_cast<QDBusArgument>(inner).currentSignature() == QLatin1String("ao"))
            return ArrayOf<QDBusObjectPath>(Demarshal<QDBusObjectPath>(qvariant_cast<QDBusArgument>(inner)), VT_UNKNOWN,
                                            [&](const QDBusObjectPath &P) {
                                                return OleVariant::FromUnknown(ObjectOfPath(P, Objects));
                                            });
        break;
    default:
        // Also refuses types that have a bus type of their own: an I4 wrapped in the structure
        // ends here as "variant type 0x0003".
        Mismatch(QStringLiteral("variant type 0x%1").arg(Typed.VType, 4, 16, QLatin1Char('0')));
    }
    Mismatch(QStringLiteral("variant type 0x%1 with a value of the type %2")
                 .arg(Typed.VType, 4, 16, QLatin1Char('0'))
                 .arg(MetaTypeText(inner)));
}

// Sorts in three steps: types with a fixed Qt id, which Qt has already unpacked (bytes and string
// lists among them), then object paths, then compound values by their signature.
OleVariant InnerToValue(const QVariant &Inner, const TBusObjects &Objects)
{
    switch (Inner.metaType().id()) {
    case QMetaType::Short: return OleVariant::FromI2(Inner.value<short>());
    case QMetaType::Int: return OleVariant::FromI4(Inner.toInt());
    case QMetaType::LongLong: return OleVariant::FromI8(Inner.toLongLong());
    case QMetaType::UChar: return OleVariant::FromUI1(Inner.value<uchar>());
    case QMetaType::UShort: return OleVariant::FromUI2(Inner.value<ushort>());
    case QMetaType::UInt: return OleVariant::FromUI4(Inner.toUInt());
    case QMetaType::ULongLong: return OleVariant::FromUI8(Inner.toULongLong());
    case QMetaType::Double: return OleVariant::FromDouble(Inner.toDouble());
    case QMetaType::Bool: return OleVariant::FromBool(Inner.toBool());
    case QMetaType::QString: return OleVariant::FromString(Inner.toString());
    case QMetaType::QByteArray: return OleVariant::FromBytes(Inner.toByteArray());
    case QMetaType::QStringList: return OleVariant::FromStringList(Inner.toStringList());
    default: break;
    }
    // A bare path means DISPATCH; an UNKNOWN comes inside the typed structure, which keeps the two
    // apart over a round trip.
    if (Is<QDBusObjectPath>(Inner))
        return OleVariant::FromDispatch(DispatchOfPath(Inner.value<QDBusObjectPath>(), Objects));
    if (!Is<QDBusArgument>(Inner))
        Mismatch(QStringLiteral("a value of the type %1").arg(MetaTypeText(Inner)));

    const QDBusArgument arg = qvariant_cast<QDBusArgument>(Inner);
    // Looks at the type of the next element without consuming it, so the branches below can still
    // read the value from its start.
    const QString signature = arg.currentSignature();
    if (signature == QLatin1String("(qv)")) {
        TBusTypedValue typed;
        arg >> typed;
        return TypedToValue(typed, Objects);
    }
    if (signature == QLatin1String("an"))
        return ArrayOf<short>(Demarshal<short>(arg), VT_I2, [](const short &V) { return OleVariant::FromI2(V); });
    if (signature == QLatin1String("ai"))
        return ArrayOf<int>(Demarshal<int>(arg), VT_I4, [](const int &V) { return OleVariant::FromI4(V); });
    if (signature == QLatin1String("ax"))
        return ArrayOf<qlonglong>(Demarshal<qlonglong>(arg), VT_I8, [](const qlonglong &V) { return OleVariant::FromI8(V); });
    if (signature == QLatin1String("aq"))
        return ArrayOf<ushort>(Demarshal<ushort>(arg), VT_UI2, [](const ushort &V) { return OleVariant::FromUI2(V); });
    if (signature == QLatin1String("au"))
        return ArrayOf<uint>(Demarshal<uint>(arg), VT_UI4, [](const uint &V) { return OleVariant::FromUI4(V); });
    if (signature == QLatin1String("at"))
        return ArrayOf<qulonglong>(Demarshal<qulonglong>(arg), VT_UI8,
                                   [](const qulonglong &V) { return OleVariant::FromUI8(V); });
    if (signature == QLatin1String("ad"))
        return ArrayOf<double>(Demarshal<double>(arg), VT_R8, [](const double &V) { return OleVariant::FromDouble(V); });
    if (signature == QLatin1String("ab"))
        return ArrayOf<bool>(Demarshal<bool>(arg), VT_BOOL, [](const bool &V) { return OleVariant::FromBool(V); });
    if (signature == QLatin1String("ao"))
        return ArrayOf<QDBusObjectPath>(Demarshal<QDBusObjectPath>(arg), VT_DISPATCH, [&](const QDBusObjectPath &P) {
            return OleVariant::FromDispatch(DispatchOfPath(P, Objects));
        });
    if (signature == QLatin1String("av")) {
        // The elements are read out first and converted after the array is closed: a refused element throws,
        // and an array left open would keep the bus library's reader of it (and the message) for ever.
        QList<QDBusVariant> items;
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusVariant element;
            arg >> element;
            items.append(element);
        }
        arg.endArray();
        QList<OleVariant> elements;
        elements.reserve(items.size());
        // Nested arrays are converted by the same route, and one refused element refuses the whole
        // array.
        for (const QDBusVariant &item : items)
            elements.append(BusVariantToValue(item, Objects));
        // The elements are already variants and keep their own types, so an array may mix numbers,
        // strings and objects.
        return ArrayOf<OleVariant>(elements, VT_VARIANT, [](const OleVariant &V) { return V; });
    }
    Mismatch(QStringLiteral("a value of the type %1").arg(signature));
}

// The whole range of UI8 (the variant's integer conversions stop at the signed range); other values as integers.
qulonglong UInt64Of(const OleVariant &V)
{
    if (V.VType() == VT_UI8) {
        bool ok = false;
        // Goes through the decimal text, because a value such as 18446744073709551615 lies above
        // the signed maximum 9223372036854775807.
        const qulonglong value = V.AsString().toULongLong(&ok);
        if (ok)
            return value;
    }
    const qint64 value = V.AsInt64();
    // Without this check -1 would wrap to 18446744073709551615.
    if (value < 0)
        Mismatch(QStringLiteral("%1 as UI8").arg(value));
    return qulonglong(value);
}

// The carrier type passed in must be the one TypedToValue expects for VType, otherwise the value
// cannot be read back.
QVariant Typed(quint16 VType, const QVariant &Value)
{
    return QVariant::fromValue(TBusTypedValue {VType, QDBusVariant(Value)});
}

// Picks the list type by the element type, so that InnerToValue finds the same element type again
// from the signature. Element types not listed, such as R4 or DATE, are refused even though a
// single value of them can travel.
QVariant ArrayToInner(const OleVariant &Value, const TBusObjects &Objects)
{
    // A bus array carries no bounds: one that starts at 1 would come back starting at 0, so it is
    // refused rather than shifted silently.
    if (Value.LowBound() != 0)
        Mismatch(QStringLiteral("an array with the lower bound %1").arg(Value.LowBound()));
    switch (Value.ElementType()) {
    case VT_UI1:
        return Value.ToBytes();
    case VT_I2:
        return QVariant::fromValue(ListOf<short>(Value, [](const OleVariant &E) { return short(E.AsInteger()); }));
    case VT_I4:
        return QVariant::fromValue(ListOf<int>(Value, [](const OleVariant &E) { return E.AsInteger(); }));
    case VT_I8:
        return QVariant::fromValue(ListOf<qlonglong>(Value, [](const OleVariant &E) { return E.AsInt64(); }));
    case VT_UI2:
        return QVariant::fromValue(ListOf<ushort>(Value, [](const OleVariant &E) { return ushort(E.AsLongWord()); }));
    case VT_UI4:
        return QVariant::fromValue(ListOf<uint>(Value, [](const OleVariant &E) { return E.AsLongWord(); }));
    case VT_UI8:
        return QVariant::fromValue(ListOf<qulonglong>(Value, [](const OleVariant &E) { return UInt64Of(E); }));
    case VT_R8:
        return QVariant::fromValue(ListOf<double>(Value, [](const OleVariant &E) { return E.AsDouble(); }));
    case VT_BOOL:
        return QVariant::fromValue(ListOf<bool>(Value, [](const OleVariant &E) { return E.AsBoolean(); }));
    case VT_BSTR:
        return Value.ToStringList();
    case VT_DISPATCH:
        return QVariant::fromValue(ListOf<QDBusObjectPath>(Value, [&](const OleVariant &E) {
            return QDBusObjectPath(PathText(ComPtr<IUnknown>(E.AsDispatch().get()), Objects));
        }));
    case VT_UNKNOWN:
        // A plain array of paths would be read back as DISPATCH elements, so the element type goes
        // along in the structure.
        return Typed(UnknownArray, QVariant::fromValue(ListOf<QDBusObjectPath>(Value, [&](const OleVariant &E) {
                         return QDBusObjectPath(PathText(E.AsUnknown(), Objects));
                     })));
    case VT_VARIANT: {
        QVariantList list;
        // The QDBusVariant wrapper is taken off, because Qt wraps the elements of a QVariantList
        // itself; leaving it on would nest one variant in another.
        for (qint32 i = Value.LowBound(); i <= Value.HighBound(); ++i)
            list.append(ValueToBusVariant(Value.GetElement(i), Objects).variant());
        return list;
    }
    default:
        break;
    }
    Mismatch(QStringLiteral("an array of %1").arg(OleVariant::TypeName(Value.ElementType())));
}

// The C++ type put into the QVariant decides the bus type, hence the explicit casts: short goes
// out as n, uchar as y. Types without a bus type of their own go through Typed.
QVariant ValueToInner(const OleVariant &Value, const TBusObjects &Objects)
{
    if (Value.IsArray())
        return ArrayToInner(Value, Objects);
    switch (Value.VType()) {
    // A bus variant must contain something, so a 0 fills the place; TypedToValue does not look at
    // it.
    case VT_EMPTY: return Typed(VT_EMPTY, 0);
    case VT_NULL: return Typed(VT_NULL, 0);
    case VT_I2: return QVariant::fromValue(short(Value.AsInteger()));
    case VT_I4: return QVariant::fromValue(int(Value.AsInteger()));
    case VT_I8: return QVariant::fromValue(qlonglong(Value.AsInt64()));
    case VT_UI1: return QVariant::fromValue(uchar(Value.AsInteger()));
    case VT_UI2: return QVariant::fromValue(ushort(Value.AsLongWord()));
    case VT_UI4: return QVariant::fromValue(uint(Value.AsLongWord()));
    case VT_UI8: return QVariant::fromValue(UInt64Of(Value));
    case VT_R8: return QVariant::fromValue(Value.AsDouble());
    case VT_BOOL: return QVariant::fromValue(Value.AsBoolean());
    case VT_BSTR: return QVariant::fromValue(Value.AsString());
    case VT_DISPATCH:
        return QVariant::fromValue(QDBusObjectPath(PathText(ComPtr<IUnknown>(Value.AsDispatch().get()), Objects)));
    // Widened to short because the bus's byte is unsigned and is read back as UI1.
    case VT_I1: return Typed(VT_I1, QVariant::fromValue(short(Value.AsInteger())));
    // Widening a single to double is exact, so narrowing it again on arrival gives the same
    // number.
    case VT_R4: return Typed(VT_R4, double(Value.AsSingle()));
    case VT_CY: return Typed(VT_CY, QVariant::fromValue(qlonglong(Value.AsCurrency())));
    case VT_DATE: return Typed(VT_DATE, Value.AsDate());
    case VT_ERROR: return Typed(VT_ERROR, int(Value.AsError()));
    case VT_UNKNOWN: return Typed(VT_UNKNOWN, QVariant::fromValue(QDBusObjectPath(PathText(Value.AsUnknown(), Objects))));
    default: break;
    }
    Mismatch(QStringLiteral("a value of the type %1").arg(OleVariant::TypeName(Value.VType())));
}

} // namespace

// Must agree with the types that BusArgumentToValue demands and ValueToBusArgument produces.
// UNKNOWN and Interface share "o", since the declared type tells the receiver which is meant.
QString BusSignature(const TTypeRef &Type)
{
    switch (Type.Kind) {
    case TVarKind::I4:
    case TVarKind::HRESULT:
    case TVarKind::Enum: return QStringLiteral("i");
    case TVarKind::UI4: return QStringLiteral("u");
    case TVarKind::R8: return QStringLiteral("d");
    case TVarKind::BSTR: return QStringLiteral("s");
    case TVarKind::BOOL: return QStringLiteral("b");
    case TVarKind::UNKNOWN:
    case TVarKind::Interface: return QStringLiteral("o");
    case TVarKind::VARIANT: break;
    }
    return QStringLiteral("v");
}

// Accepts an argument only in the bus type that BusSignature gives for the declared type: for R8
// an int is refused, not widened.
OleVariant BusArgumentToValue(const QVariant &Argument, const TTypeRef &Type, const TBusObjects &Objects)
{
    RegisterBusValueTypes();
    // Has to run before the value is read, because QVariant's own conversions would quietly turn a
    // wrong type into a number or a default.
    const auto need = [&](bool Ok) {
        if (!Ok)
            Mismatch(QStringLiteral("%1 where %2 (%3) is expected")
                         .arg(MetaTypeText(Argument), TypeRefText(Type), BusSignature(Type)));
    };
    switch (Type.Kind) {
    case TVarKind::I4:
    case TVarKind::HRESULT:
    case TVarKind::Enum:
        need(Is<int>(Argument));
        return OleVariant::FromI4(Argument.toInt());
    case TVarKind::UI4:
        need(Is<uint>(Argument));
        return OleVariant::FromUI4(Argument.toUInt());
    case TVarKind::R8:
        need(Is<double>(Argument));
        return OleVariant::FromDouble(Argument.toDouble());
    case TVarKind::BSTR:
        need(Is<QString>(Argument));
        return OleVariant::FromString(Argument.toString());
    case TVarKind::BOOL:
        need(Is<bool>(Argument));
        return OleVariant::FromBool(Argument.toBool());
    // Takes any object the path names, whereas Interface below also requires IDispatch.
    case TVarKind::UNKNOWN:
        need(Is<QDBusObjectPath>(Argument));
        return OleVariant::FromUnknown(ObjectOfPath(Argument.value<QDBusObjectPath>(), Objects));
    case TVarKind::Interface:
        need(Is<QDBusObjectPath>(Argument));
        return OleVariant::FromDispatch(DispatchOfPath(Argument.value<QDBusObjectPath>(), Objects));
    case TVarKind::VARIANT:
        break;
    }
    need(Is<QDBusVariant>(Argument));
    return BusVariantToValue(Argument.value<QDBusVariant>(), Objects);
}

// Coerces where BusArgumentToValue is strict: an I2 of 7 returned for a declared I4 goes out as
// the int 7, so the reply keeps the declared signature.
QVariant ValueToBusArgument(const OleVariant &Value, const TTypeRef &Type, const TBusObjects &Objects)
{
    RegisterBusValueTypes();
    try {
        switch (Type.Kind) {
        case TVarKind::I4:
        case TVarKind::HRESULT:
        case TVarKind::Enum: return QVariant::fromValue(int(Value.AsInteger()));
        case TVarKind::UI4: return QVariant::fromValue(uint(Value.AsLongWord()));
        case TVarKind::R8: return QVariant::fromValue(Value.AsDouble());
        case TVarKind::BSTR: return QVariant::fromValue(VarToStr(Value));
        case TVarKind::BOOL: return QVariant::fromValue(Value.AsBoolean());
        case TVarKind::UNKNOWN:
        case TVarKind::Interface:
            // A value that holds no interface, such as EMPTY, goes out as nil instead of failing.
            return QVariant::fromValue(
                QDBusObjectPath(Value.IsInterface() ? PathText(Value.AsUnknown(), Objects) : QStringLiteral("/")));
        case TVarKind::VARIANT: break;
        }
    } catch (const EVariantError &e) {
        // A failed coercion is reported as an EOleError, so that it carries a result code.
        Mismatch(e.Message());
    }
    // Stands outside the try block because ValueToBusVariant translates EVariantError itself.
    return QVariant::fromValue(ValueToBusVariant(Value, Objects));
}

// Also the way back in for the elements of a variant array, so it can run nested to the depth of
// the value.
OleVariant BusVariantToValue(const QDBusVariant &Variant, const TBusObjects &Objects)
{
    RegisterBusValueTypes();
    return InnerToValue(Variant.variant(), Objects);
}

QDBusVariant ValueToBusVariant(const OleVariant &Value, const TBusObjects &Objects)
{
    // Qt can marshal the typed structure and the lists inside a variant only once their types are
    // registered. Later calls cost little, as the registration runs once.
    RegisterBusValueTypes();
    try {
        // Element conversions inside arrays are covered by this try block too.
        return QDBusVariant(ValueToInner(Value, Objects));
    } catch (const EVariantError &e) {
        Mismatch(e.Message());
    }
}
