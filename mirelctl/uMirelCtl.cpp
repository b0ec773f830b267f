/*
 * Turns command lines of words into blocking D-Bus calls and prints the answers as typed text. Run
 * picks the mode; a single call goes straight to Call, while a script feeds Call line by line
 * through SplitCtlLine. Call resolves the path, finds the member's signature in the fixed lists or
 * in the description fetched once from the server, parses the words into bus values by that
 * signature, sends them and formats the out values. Variables stored by one script line are plain
 * text that later lines substitute. Bad input travels as an ECtlUsage exception up to Call; exit
 * codes are 0 for success, 1 for a bus or description failure and 2 for wrong usage.
 */
#include "mirelctl/uMirelCtl.h"

#include "automation/uBusTypedValue.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <climits>

namespace {

// The variant types that travel as (q variant type, v value).
enum : quint16 {
    // These are the COM automation type codes. The array code is the element code combined with
    // the array flag: 0x2000 | 0x000D gives 0x200D.
    vtEmpty = 0x0000, vtNull = 0x0001, vtR4 = 0x0004, vtCY = 0x0006, vtDate = 0x0007, vtError = 0x000A,
    vtUnknown = 0x000D, vtI1 = 0x0010, vtUnknownArray = 0x200D,
};

// Call compares the resolved path with this constant to choose between the server's members and
// those of an object.
const QString ServerPath = QStringLiteral("/Mirel");
const QString ServerInterface = QStringLiteral("Mirel.Server");
const QString ObjectInterface = QStringLiteral("Mirel.Object");

TCtlParam Param(const char *Name, const char *Type, const char *Direction)
{
    TCtlParam p;
    p.Name = QLatin1String(Name);
    p.Type = QLatin1String(Type);
    p.Direction = QLatin1String(Direction);
    return p;
}

// The kind "func" matters: BusName then returns the bare name, which is what FindIn compares with
// the word the user typed.
TCtlMember Method(const char *Name, QList<TCtlParam> Params)
{
    TCtlMember m;
    m.Name = QLatin1String(Name);
    m.Kind = QStringLiteral("func");
    m.Params = std::move(Params);
    return m;
}

// The members of the server ("/Mirel") and of every object ("Mirel.Object"), which the library does not describe.
const QList<TCtlMember> &ServerMembers()
{
    // Built once on first use and never changed, so the pointers that FindIn hands out into this
    // list stay valid while the program runs.
    static const QList<TCtlMember> members {
        Method("CreateObject", {Param("ProgID", "BSTR", "in"), Param("Object", "IDispatch", "retval")}),
        Method("GetObjectByName", {Param("Name", "BSTR", "in"), Param("Object", "IDispatch", "retval")}),
        Method("Describe", {Param("Description", "BSTR", "retval")}),
        Method("ObjectCount", {Param("Count", "I4", "retval")}),
    };
    return members;
}

const QList<TCtlMember> &ObjectMembers()
{
    static const QList<TCtlMember> members {
        Method("Release", {}),
        Method("TypeName", {Param("Name", "BSTR", "retval")}),
    };
    return members;
}

// Returns a pointer into the given list, so that list must outlive the result; nullptr means that
// no member has this bus name. The comparison is case-sensitive.
const TCtlMember *FindIn(const QList<TCtlMember> &Members, const QString &BusName)
{
    for (const TCtlMember &m : Members)
        if (m.BusName() == BusName)
            return &m;
    return nullptr;
}

// Because this never returns, functions with a result may end in a call to it without a return
// statement. The exception leaves the parsers untouched and is turned into a message and exit code
// 2 in Call.
[[noreturn]] void Usage(const QString &Text)
{
    throw ECtlUsage(Text);
}

// Reads a decimal or 0x-prefixed number, ignoring outer blanks, and accepts it only within Min and
// Max, both included. Callers narrow the result to their own type right away, so the limits they
// pass are what keeps that cast from losing bits.
qlonglong ParseInteger(const QString &Text, qlonglong Min, qlonglong Max, const QString &What)
{
    bool ok = false;
    qlonglong value = 0;
    const QString t = Text.trimmed();
    // The 32-bit sign reading applies only when the range admits negatives and ends at or below
    // INT_MAX. For I4, 0x80070057 becomes -2147024809; for UI4, whose Min is 0, it stays
    // 2147942487. The rule does not look at narrower widths: for I2, 0xFFFF is 65535 and is
    // refused, while 0xFFFFFFFF is -1 and passes.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const qulonglong u = t.mid(2).toULongLong(&ok, 16);
        // Hexadecimal 32-bit codes (0x80070057) are read as their signed value.
        value = ok && Min < 0 && u <= 0xFFFFFFFFull && Max <= INT_MAX ? qlonglong(qint32(quint32(u))) : qlonglong(u);
    } else {
        value = t.toLongLong(&ok);
    }
    if (!ok || value < Min || value > Max)
        Usage(QStringLiteral("'%1' is no %2").arg(Text, What));
    return value;
}

// Separate from ParseInteger because the upper half of the UI8 range does not fit the signed
// 64-bit value used there.
qulonglong ParseUnsigned64(const QString &Text)
{
    bool ok = false;
    const QString t = Text.trimmed();
    const qulonglong value =
        t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toULongLong(&ok, 16) : t.toULongLong(&ok);
    if (!ok)
        Usage(QStringLiteral("'%1' is no UI8").arg(Text));
    return value;
}

// The C locale keeps the decimal sign a point whatever the user's locale is, so scripts read the
// same everywhere.
double ParseDouble(const QString &Text, const QString &What)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok)
        Usage(QStringLiteral("'%1' is no %2").arg(Text, What));
    return value;
}

// -1 counts as true because automation stores VARIANT_TRUE as -1. Other numbers are refused rather
// than taken as true.
bool ParseBool(const QString &Text)
{
    const QString t = Text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("-1") || t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("0") || t == QLatin1String("false"))
        return false;
    Usage(QStringLiteral("'%1' is no BOOL (1, 0, true or false)").arg(Text));
}

// Accepts a path with or without "obj:" and maps an empty text, "nil" and "/" to "/", which stands
// for no object here. Anything else must be one or more parts of letters, digits and underscores,
// each led by a slash: "/Mirel/MR32EditOptions/1" passes, "/Mirel/" and "Mirel" do not.
QString ParsePath(const QString &Text)
{
    QString t = Text.trimmed();
    if (t.startsWith(QLatin1String("obj:")))
        t = t.mid(4);
    if (t.isEmpty() || t == QLatin1String("nil") || t == QLatin1String("/"))
        return QStringLiteral("/");
    static const QRegularExpression valid(QStringLiteral("^(/[A-Za-z0-9_]+)+$"));
    if (!valid.match(t).hasMatch())
        Usage(QStringLiteral("'%1' is no object path").arg(Text));
    return t;
}

// Pairs a value with its automation type code, for types that a bare bus value could not tell
// apart. A DATE and an R8 are both doubles on the bus, for example; FormatTyped reads the code
// back.
QVariant TypedValue(quint16 VType, const QVariant &Value)
{
    return QVariant::fromValue(TBusTypedValue {VType, QDBusVariant(Value)});
}

// Splitting an empty string would give one empty element, so "i4[]" would fail as a bad number;
// this makes it an empty list. Every comma separates, so an element cannot contain one.
QStringList Elements(const QString &List)
{
    return List.isEmpty() ? QStringList() : List.split(QLatin1Char(','));
}

// T fixes the array type on the bus: a QList<short> travels as "an", a QList<int> as "ai". It must
// therefore be given explicitly and match the type prefix being parsed.
template<class T, class F> QVariant ListOf(const QString &List, F &&Parse)
{
    QList<T> values;
    for (const QString &e : Elements(List))
        values.append(Parse(e));
    return QVariant::fromValue(values);
}

// The inner value of a "v" for the typed syntax.
QVariant ParseInner(const QString &Text)
{
    // The forms are tried in a fixed order: the bare words empty and null, a path starting with a
    // slash, an array "type[...]", and last a scalar "type:value". Plain text without a type is an
    // error, since a variant has no declared type to fall back on.
    const QString t = Text.trimmed();
    if (t.compare(QLatin1String("empty"), Qt::CaseInsensitive) == 0)
        return TypedValue(vtEmpty, 0);
    if (t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return TypedValue(vtNull, 0);
    if (t.startsWith(QLatin1Char('/')))
        return QVariant::fromValue(QDBusObjectPath(ParsePath(t)));

    // The type name must run straight into the bracket, so "str:a[b]" does not match and is read
    // as a scalar string, although it ends in a bracket. The list part is greedy and reaches to
    // the final bracket.
    static const QRegularExpression array(QStringLiteral("^([a-z0-9]+)\\[(.*)\\]$"), QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch a = t.endsWith(QLatin1Char(']')) ? array.match(t) : QRegularExpressionMatch();
    if (a.hasMatch()) {
        const QString type = a.captured(1).toLower();
        const QString list = a.captured(2);
        if (type == QLatin1String("i2"))
            return ListOf<short>(list, [](const QString &E) { return short(ParseInteger(E, SHRT_MIN, SHRT_MAX, QStringLiteral("I2"))); });
        if (type == QLatin1String("i4"))
            return ListOf<int>(list, [](const QString &E) { return int(ParseInteger(E, INT_MIN, INT_MAX, QStringLiteral("I4"))); });
        if (type == QLatin1String("i8"))
            return ListOf<qlonglong>(list, [](const QString &E) { return ParseInteger(E, LLONG_MIN, LLONG_MAX, QStringLiteral("I8")); });
        if (type == QLatin1String("ui1")) {
            // UI1 lists become a QByteArray instead of a QList, the form in which Qt sends a byte
            // array and in which FormatInner receives one.
            QByteArray bytes;
            for (const QString &e : Elements(list))
                bytes.append(char(ParseInteger(e, 0, 255, QStringLiteral("UI1"))));
            return bytes;
        }
        if (type == QLatin1String("ui2"))
            return ListOf<ushort>(list, [](const QString &E) { return ushort(ParseInteger(E, 0, USHRT_MAX, QStringLiteral("UI2"))); });
        if (type == QLatin1String("ui4"))
            return ListOf<uint>(list, [](const QString &E) { return uint(ParseInteger(E, 0, UINT_MAX, QStringLiteral("UI4"))); });
        if (type == QLatin1String("ui8"))
            return ListOf<qulonglong>(list, [](const QString &E) { return ParseUnsigned64(E); });
        if (type == QLatin1String("r8"))
            return ListOf<double>(list, [](const QString &E) { return ParseDouble(E, QStringLiteral("R8")); });
        if (type == QLatin1String("bool"))
            return ListOf<bool>(list, [](const QString &E) { return ParseBool(E); });
        if (type == QLatin1String("str"))
            return Elements(list);
        if (type == QLatin1String("obj"))
            return ListOf<QDBusObjectPath>(list, [](const QString &E) { return QDBusObjectPath(ParsePath(E)); });
        if (type == QLatin1String("unk"))
            return TypedValue(vtUnknownArray, ListOf<QDBusObjectPath>(list, [](const QString &E) {
                                  return QDBusObjectPath(ParsePath(E));
                              }));
        if (type == QLatin1String("var")) {
            // Each element goes through this function again and so needs its own type:
            // "var[i4:1,str:x]" gives an int and a string. The list is cut at commas before the
            // elements are parsed, so an inner array can have at most one element.
            QVariantList values;
            for (const QString &e : Elements(list))
                values.append(ParseInner(e));
            return values;
        }
        Usage(QStringLiteral("'%1' is no array type").arg(a.captured(1)));
    }

    // Only the first colon separates, so "str:a:b" is the string "a:b".
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    if (colon < 0)
        Usage(QStringLiteral("'%1' names no type (i4:5, str:x, empty ...)").arg(Text));
    const QString type = t.left(colon).toLower();
    const QString value = t.mid(colon + 1);
    // D-Bus has no signed 8-bit type, so the number travels as a 16-bit one and the code beside it
    // keeps it an I1.
    if (type == QLatin1String("i1"))
        return TypedValue(vtI1, QVariant::fromValue(short(ParseInteger(value, -128, 127, QStringLiteral("I1")))));
    if (type == QLatin1String("i2"))
        return QVariant::fromValue(short(ParseInteger(value, SHRT_MIN, SHRT_MAX, QStringLiteral("I2"))));
    if (type == QLatin1String("i4"))
        return QVariant::fromValue(int(ParseInteger(value, INT_MIN, INT_MAX, QStringLiteral("I4"))));
    if (type == QLatin1String("i8"))
        return QVariant::fromValue(ParseInteger(value, LLONG_MIN, LLONG_MAX, QStringLiteral("I8")));
    if (type == QLatin1String("ui1"))
        return QVariant::fromValue(uchar(ParseInteger(value, 0, 255, QStringLiteral("UI1"))));
    if (type == QLatin1String("ui2"))
        return QVariant::fromValue(ushort(ParseInteger(value, 0, USHRT_MAX, QStringLiteral("UI2"))));
    if (type == QLatin1String("ui4"))
        return QVariant::fromValue(uint(ParseInteger(value, 0, UINT_MAX, QStringLiteral("UI4"))));
    if (type == QLatin1String("ui8"))
        return QVariant::fromValue(ParseUnsigned64(value));
    // D-Bus knows only double precision; the code tells the receiver that a single is meant.
    if (type == QLatin1String("r4"))
        return TypedValue(vtR4, ParseDouble(value, QStringLiteral("R4")));
    if (type == QLatin1String("r8"))
        return QVariant::fromValue(ParseDouble(value, QStringLiteral("R8")));
    // Currency is a 64-bit integer counting ten-thousandths: "cy:2.5" is sent as 25000, and
    // FormatTyped divides by 10000 again. Rounding is needed because the product of a decimal
    // fraction can fall just below the whole number, and a plain cast would then lose one unit.
    if (type == QLatin1String("cy"))
        return TypedValue(vtCY, QVariant::fromValue(qlonglong(qRound64(ParseDouble(value, QStringLiteral("CY")) * 10000.0))));
    if (type == QLatin1String("date"))
        return TypedValue(vtDate, ParseDouble(value, QStringLiteral("DATE")));
    // The range spans signed and unsigned 32-bit values, so that an error code can be written
    // either way. "0x80070057" and "2147942487" are both read as 2147942487 and narrowed to
    // -2147024809, the same as writing the negative number.
    if (type == QLatin1String("error"))
        return TypedValue(vtError, int(ParseInteger(value, INT_MIN, UINT_MAX, QStringLiteral("ERROR"))));
    if (type == QLatin1String("bool"))
        return QVariant::fromValue(ParseBool(value));
    if (type == QLatin1String("str"))
        return QVariant::fromValue(value);
    if (type == QLatin1String("obj"))
        return QVariant::fromValue(QDBusObjectPath(ParsePath(value)));
    if (type == QLatin1String("unk"))
        return TypedValue(vtUnknown, QVariant::fromValue(QDBusObjectPath(ParsePath(value))));
    // The digits are checked first because QByteArray::fromHex skips characters that are not
    // hexadecimal instead of failing. "00ff" gives two bytes, an empty text gives an empty array,
    // and an odd count such as "abc" is refused.
    if (type == QLatin1String("bytes")) {
        const QByteArray hex = value.trimmed().toLatin1();
        static const QRegularExpression digits(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
        if (!digits.match(QString::fromLatin1(hex)).hasMatch())
            Usage(QStringLiteral("'%1' is no even number of hexadecimal digits").arg(value));
        return QByteArray::fromHex(hex);
    }
    Usage(QStringLiteral("'%1' is no variant type").arg(t.left(colon)));
}

} // namespace

// Going through quint32 shows a negative code as its bit pattern: -2147024809 gives 0x80070057.
// The digits are padded to eight and put in upper case, while the "x" of the prefix stays small.
QString HexCode(qint32 Code)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(quint32(Code), 8, 16, QLatin1Char('0')).toUpper();
}

namespace {

// Prints the fewest digits that still read back as the same double, so a stored result can be
// passed on without loss: 0.1 prints as 0.1.
QString Number(double Value)
{
    return QString::number(Value, 'g', QLocale::FloatingPointShortest);
}

// Callers name T explicitly because it cannot be deduced from a lambda through the std::function
// parameter.
template<class T> QString Joined(const QList<T> &List, const std::function<QString(const T &)> &Text)
{
    QStringList parts;
    for (const T &e : List)
        parts << Text(e);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Extraction moves the argument's read position forward, so the caller picks T from the signature
// beforehand and reads the array once.
template<class T> QList<T> Demarshal(const QDBusArgument &Arg)
{
    QList<T> list;
    Arg >> list;
    return list;
}

// Declared ahead because FormatTyped and FormatInner call each other: a typed pair can hold any
// value, and any value can be a typed pair.
QString FormatInner(const QVariant &Inner);

// Writes the type name from the code and the value from the inner variant. A code without a case
// of its own is shown as four hexadecimal digits followed by the value as FormatInner sees it, for
// example "VT(0x0002) I2 5".
QString FormatTyped(const TBusTypedValue &Typed)
{
    const QVariant v = Typed.Value.variant();
    switch (Typed.VType) {
    case vtEmpty: return QStringLiteral("EMPTY");
    case vtNull: return QStringLiteral("NULL");
    case vtI1: return QStringLiteral("I1 %1").arg(v.toInt());
    case vtR4: return QStringLiteral("R4 ") + QString::number(float(v.toDouble()), 'g', QLocale::FloatingPointShortest);
    case vtCY: return QStringLiteral("CY ") + Number(double(v.toLongLong()) / 10000.0);
    case vtDate: return QStringLiteral("DATE ") + Number(v.toDouble());
    case vtError: return QStringLiteral("ERROR ") + HexCode(v.toInt());
    case vtUnknown: return QStringLiteral("UNKNOWN ") + v.value<QDBusObjectPath>().path();
    case vtUnknownArray:
        // An array of object paths arrives as a QDBusArgument that is still to be read, not as a
        // finished list, hence the cast before extraction.
        return QStringLiteral("UNKNOWN[] ")
               + Joined<QDBusObjectPath>(Demarshal<QDBusObjectPath>(qvariant_cast<QDBusArgument>(v)),
                                         [](const QDBusObjectPath &P) { return P.path(); });
    default: break;
    }
    return QStringLiteral("VT(0x%1) %2").arg(Typed.VType, 4, 16, QLatin1Char('0')).arg(FormatInner(v));
}

// Built-in Qt types are told apart by their type id, which a switch can use; the D-Bus types get
// their ids at run time and are compared afterwards. What then remains as a QDBusArgument is a
// container, recognised by its signature. The output starts with the type word and a space, which
// Call relies on when it stores a result.
QString FormatInner(const QVariant &Inner)
{
    switch (Inner.metaType().id()) {
    case QMetaType::Short: return QStringLiteral("I2 %1").arg(Inner.value<short>());
    case QMetaType::Int: return QStringLiteral("I4 %1").arg(Inner.toInt());
    case QMetaType::LongLong: return QStringLiteral("I8 %1").arg(Inner.toLongLong());
    case QMetaType::UChar: return QStringLiteral("UI1 %1").arg(Inner.value<uchar>());
    case QMetaType::UShort: return QStringLiteral("UI2 %1").arg(Inner.value<ushort>());
    case QMetaType::UInt: return QStringLiteral("UI4 %1").arg(Inner.toUInt());
    case QMetaType::ULongLong: return QStringLiteral("UI8 %1").arg(Inner.toULongLong());
    case QMetaType::Double: return QStringLiteral("R8 ") + Number(Inner.toDouble());
    case QMetaType::Bool: return Inner.toBool() ? QStringLiteral("BOOL true") : QStringLiteral("BOOL false");
    case QMetaType::QString: return QStringLiteral("BSTR ") + Inner.toString();
    case QMetaType::QByteArray: return QStringLiteral("UI1[] ") + QString::fromLatin1(Inner.toByteArray().toHex());
    case QMetaType::QStringList: return QStringLiteral("BSTR[] [") + Inner.toStringList().join(QLatin1Char(',')) + QLatin1Char(']');
    default: break;
    }
    if (Inner.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return QStringLiteral("DISPATCH ") + Inner.value<QDBusObjectPath>().path();
    if (Inner.metaType() == QMetaType::fromType<QDBusVariant>())
        return FormatInner(Inner.value<QDBusVariant>().variant());
    if (Inner.metaType() != QMetaType::fromType<QDBusArgument>())
        return QString::fromLatin1(Inner.metaType().name()) + QLatin1Char(' ') + Inner.toString();
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(Inner);
    // Asking for the signature does not consume anything, so the matching branch can still extract
    // the value from the start.
    const QString sig = arg.currentSignature();
    if (sig == QLatin1String("(qv)")) {
        TBusTypedValue typed;
        arg >> typed;
        return FormatTyped(typed);
    }
    const auto num = [](const auto &V) { return QString::number(V); };
    if (sig == QLatin1String("an")) return QStringLiteral("I2[] ") + Joined<short>(Demarshal<short>(arg), num);
    if (sig == QLatin1String("ai")) return QStringLiteral("I4[] ") + Joined<int>(Demarshal<int>(arg), num);
    if (sig == QLatin1String("ax")) return QStringLiteral("I8[] ") + Joined<qlonglong>(Demarshal<qlonglong>(arg), num);
    if (sig == QLatin1String("aq")) return QStringLiteral("UI2[] ") + Joined<ushort>(Demarshal<ushort>(arg), num);
    if (sig == QLatin1String("au")) return QStringLiteral("UI4[] ") + Joined<uint>(Demarshal<uint>(arg), num);
    if (sig == QLatin1String("at")) return QStringLiteral("UI8[] ") + Joined<qulonglong>(Demarshal<qulonglong>(arg), num);
    if (sig == QLatin1String("ad")) return QStringLiteral("R8[] ") + Joined<double>(Demarshal<double>(arg), [](const double &D) { return Number(D); });
    if (sig == QLatin1String("ab"))
        return QStringLiteral("BOOL[] ")
               + Joined<bool>(Demarshal<bool>(arg), [](const bool &B) { return B ? QStringLiteral("true") : QStringLiteral("false"); });
    if (sig == QLatin1String("ao"))
        return QStringLiteral("DISPATCH[] ")
               + Joined<QDBusObjectPath>(Demarshal<QDBusObjectPath>(arg), [](const QDBusObjectPath &P) { return P.path(); });
    if (sig == QLatin1String("av")) {
        // Elements of "av" can each have a different type, so they are read one by one and
        // formatted recursively with their own type word: "VARIANT[] [I4 1, BSTR x]". The array
        // must be opened before atEnd can speak about its elements, and closed after the loop.
        QStringList parts;
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusVariant element;
            arg >> element;
            parts << FormatInner(element.variant());
        }
        arg.endArray();
        return QStringLiteral("VARIANT[] [") + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // For a container of any other signature only the signature is printed; its contents are not
    // read.
    return sig;
}

// Replaces "$name" (a whole word, or after a type prefix "obj:$name") by the variable's text.
QString Substitute(const QString &Word, const QHash<QString, QString> &Variables)
{
    // Matches are replaced wherever they stand in the word, and several may occur. A dollar sign
    // not followed by a letter or underscore stays as it is, so "$5" is plain text. An unknown
    // name is an error rather than an empty text. Inserted text is not searched again, so a value
    // containing "$x" is kept literally.
    if (!Word.contains(QLatin1Char('$')))
        return Word;
    static const QRegularExpression variable(QStringLiteral("\\$([A-Za-z_][A-Za-z0-9_]*)"));
    QString result;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = variable.globalMatch(Word);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const auto found = Variables.constFind(m.captured(1));
        if (found == Variables.cend())
            Usage(QStringLiteral("no variable $%1").arg(m.captured(1)));
        result += Word.mid(last, m.capturedStart() - last) + *found;
        last = m.capturedEnd();
    }
    return result + Word.mid(last);
}

QString ParamText(const TCtlParam &P)
{
    QString text = QStringLiteral("%1 %2 %3").arg(P.Direction, P.Type, P.Name);
    if (P.HasDefault)
        text += QLatin1Char('=') + P.Default;
    return text;
}

// The three strings are passed to one arg call, so that a percent sign within one of them, such as
// in a default value, is not taken for a placeholder of the next. A setter line looks like "  3
// put put_Name(in BSTR Value)".
QString MemberLine(const TCtlMember &M)
{
    QStringList params;
    for (const TCtlParam &p : M.Params)
        params << ParamText(p);
    return QStringLiteral("  %1 %2 %3(%4)").arg(M.DispID).arg(M.Kind, M.BusName(), params.join(QStringLiteral(", ")));
}

} // namespace

QString TCtlMember::BusName() const
{
    // A getter and a setter can share one Name in the description; the prefix makes them distinct
    // on the bus. Kinds other than "put" keep their plain name.
    return Kind == QLatin1String("put") ? QStringLiteral("put_") + Name : Name;
}

// ---------------------------------------------------------------------------------------------------------------
// TCtlDescription

bool TCtlDescription::Load(const QString &Xml, QString &Error)
{
    // Reads start tags in document order and attaches each member to the last interface, each
    // param to that interface's last member, and each value to the last enum. Tags with no such
    // parent before them are ignored. Lists are appended to and never cleared, so this needs a
    // fresh object.
    QXmlStreamReader xml(Xml);
    const auto attr = [&](const char *Name) { return xml.attributes().value(QLatin1String(Name)).toString(); };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("library")) {
            LibraryName = attr("name");
            LibraryHelp = attr("helpString");
            LIBID = attr("libid");
            Version = attr("version");
        } else if (name == QLatin1String("coclass")) {
            CoClasses.append({attr("name"), attr("clsid"), attr("progId"), attr("default"), attr("events"),
                              attr("instancing"), attr("helpString")});
        } else if (name == QLatin1String("interface")) {
            Interfaces.append({attr("name"), attr("iid"), attr("base"), attr("helpString"), {}});
        } else if (name == QLatin1String("member") && !Interfaces.isEmpty()) {
            TCtlMember member;
            member.Name = attr("name");
            member.DispID = attr("dispId").toInt();
            member.Kind = attr("kind");
            Interfaces.last().Members.append(member);
        } else if (name == QLatin1String("param") && !Interfaces.isEmpty() && !Interfaces.last().Members.isEmpty()) {
            TCtlParam param;
            param.Name = attr("name");
            param.Type = attr("type");
            param.Direction = attr("dir");
            // Presence is recorded apart from the text, because default="" is a real default and
            // must still make the argument optional.
            param.HasDefault = xml.attributes().hasAttribute(QLatin1String("default"));
            param.Default = attr("default");
            Interfaces.last().Members.last().Params.append(param);
        } else if (name == QLatin1String("enum")) {
            Enums.append({attr("name"), attr("guid"), {}});
        } else if (name == QLatin1String("value") && !Enums.isEmpty()) {
            Enums.last().Values.append({attr("name"), attr("value").toInt()});
        }
    }
    // A syntax error also ends the loop above, so it can only be told from a normal end here.
    // Whatever was read before the error stays in the fields; the caller has to discard the object
    // on false.
    if (xml.hasError()) {
        Error = QStringLiteral("the description is no XML: %1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber());
        return false;
    }
    if (LibraryName.isEmpty()) {
        Error = QStringLiteral("the description names no library");
        return false;
    }
    return true;
}

// Names match exactly, including case. The pointer refers into the description's own list, as with
// the two finders below, and is valid only while that list is unchanged.
const TCtlCoClass *TCtlDescription::FindCoClass(const QString &Name) const
{
    for (const TCtlCoClass &c : CoClasses)
        if (c.Name == Name)
            return &c;
    return nullptr;
}

const TCtlInterface *TCtlDescription::FindInterface(const QString &Name) const
{
    for (const TCtlInterface &i : Interfaces)
        if (i.Name == Name)
            return &i;
    return nullptr;
}

const TCtlEnum *TCtlDescription::FindEnum(const QString &Name) const
{
    for (const TCtlEnum &e : Enums)
        if (e.Name == Name)
            return &e;
    return nullptr;
}

// Inherited members come first, followed by the interface's own, through recursion along Base. An
// unknown interface, which includes a base that is not described, contributes nothing instead of
// failing.
QList<const TCtlMember *> TCtlDescription::AllMembers(const QString &Interface) const
{
    QList<const TCtlMember *> members;
    const TCtlInterface *intf = FindInterface(Interface);
    if (!intf)
        return members;
    // A base chain longer than the library could make is a broken description.
    if (!intf->Base.isEmpty() && intf->Base != Interface)
        members = AllMembers(intf->Base);
    for (const TCtlMember &m : intf->Members)
        members << &m;
    return members;
}

// Searches by bus name, so "put_X" finds the setter and "X" the getter or method. As inherited
// members come first, a base member wins over one of the same name further down.
const TCtlMember *TCtlDescription::FindMember(const QString &Interface, const QString &BusName) const
{
    for (const TCtlMember *m : AllMembers(Interface))
        if (m->BusName() == BusName)
            return m;
    return nullptr;
}

// An empty name lists the whole library in brief; otherwise the name is tried as a coclass, then
// as an interface, then as an enum, and the first kind that has it is shown. Text is assigned only
// on success.
bool TCtlDescription::DescribeText(const QString &Name, QString &Text) const
{
    QStringList lines;
    const auto interfaceLines = [&](const TCtlInterface &I) {
        lines << QStringLiteral("interface %1 : %2 %3 \"%4\"")
                     .arg(I.Name, I.Base.isEmpty() ? QStringLiteral("IDispatch") : I.Base, I.IID, I.HelpString);
        for (const TCtlMember *m : AllMembers(I.Name))
            lines << MemberLine(*m);
    };
    if (Name.isEmpty()) {
        lines << QStringLiteral("library %1 %2 %3 \"%4\"").arg(LibraryName, Version, LIBID, LibraryHelp);
        for (const TCtlCoClass &c : CoClasses)
            lines << QStringLiteral("coclass %1 %2 %3 %4: %5, events %6")
                         .arg(c.Name, c.ProgID, c.CLSID, c.Instancing, c.Default, c.Events);
        // The count covers the interface's own members only, while the detailed listing of one
        // interface includes the inherited ones.
        for (const TCtlInterface &i : Interfaces)
            lines << QStringLiteral("interface %1 : %2 (%3 members)")
                         .arg(i.Name, i.Base.isEmpty() ? QStringLiteral("IDispatch") : i.Base)
                         .arg(i.Members.size());
        for (const TCtlEnum &e : Enums)
            lines << QStringLiteral("enum %1 (%2 values)").arg(e.Name).arg(e.Values.size());
    } else if (const TCtlCoClass *c = FindCoClass(Name)) {
        lines << QStringLiteral("coclass %1 %2 %3 %4 \"%5\"").arg(c->Name, c->ProgID, c->CLSID, c->Instancing, c->HelpString);
        // A coclass may have no default or no events interface; the lookup then returns nullptr
        // and that section is left out.
        if (const TCtlInterface *i = FindInterface(c->Default))
            interfaceLines(*i);
        if (const TCtlInterface *e = FindInterface(c->Events))
            interfaceLines(*e);
    } else if (const TCtlInterface *i = FindInterface(Name)) {
        interfaceLines(*i);
    } else if (const TCtlEnum *e = FindEnum(Name)) {
        lines << QStringLiteral("enum %1 %2").arg(e->Name, e->GUID);
        for (const auto &[valueName, value] : e->Values)
            lines << QStringLiteral("  %1 = %2").arg(valueName).arg(value);
    } else {
        return false;
    }
    Text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Arguments and values

QVariant ParseCtlVariant(const QString &Text, const QHash<QString, QString> &Variables)
{
    // Registration is repeated here because this function can be called without a TMirelCtl, whose
    // constructor does it otherwise.
    RegisterBusValueTypes();
    // The QDBusVariant wrapper makes Qt send a "v"; without it the bare inner type would be sent
    // and the signature would not match.
    return QVariant::fromValue(QDBusVariant(ParseInner(Substitute(Text, Variables))));
}

// Chooses the bus type from the declared parameter type, not from the look of the text: "5"
// becomes a string for BSTR and an int for I4. Variables are substituted before parsing, so a
// stored result obeys the same rules as typed text. Throws ECtlUsage on text that does not fit.
QVariant ParseCtlArgument(const QString &Text, const TCtlParam &Param, const TCtlDescription &Description,
                          const QHash<QString, QString> &Variables)
{
    RegisterBusValueTypes();
    const QString type = Param.Type;
    const QString text = Substitute(Text, Variables);
    if (type == QLatin1String("VARIANT"))
        return QVariant::fromValue(QDBusVariant(ParseInner(text)));
    if (type == QLatin1String("I4") || type == QLatin1String("HRESULT"))
        return QVariant::fromValue(int(ParseInteger(text, INT_MIN, INT_MAX, type)));
    // Enum arguments accept a value's name in any case, or else a number. The number is only
    // checked against the 32-bit range, not against the listed values, which allows combined ones.
    if (const TCtlEnum *e = Description.FindEnum(type)) {
        for (const auto &[name, value] : e->Values)
            if (name.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
                return QVariant::fromValue(int(value));
        return QVariant::fromValue(int(ParseInteger(text, INT_MIN, INT_MAX, type)));
    }
    if (type == QLatin1String("UI4"))
        return QVariant::fromValue(uint(ParseInteger(text, 0, UINT_MAX, type)));
    if (type == QLatin1String("R8"))
        return QVariant::fromValue(ParseDouble(text, type));
    if (type == QLatin1String("BSTR"))
        return QVariant::fromValue(text);
    if (type == QLatin1String("BOOL"))
        return QVariant::fromValue(ParseBool(text));
    if (type == QLatin1String("UNKNOWN") || Description.IsInterface(type))
        return QVariant::fromValue(QDBusObjectPath(ParsePath(text)));
    Usage(QStringLiteral("the parameter %1 has the unknown type %2").arg(Param.Name, type));
}

// The declared type is consulted where the bus value alone says too little: an object path may be
// UNKNOWN or DISPATCH, and an int may be an HRESULT. A variant is unwrapped and shown with its
// inner type.
QString FormatCtlValue(const QVariant &Value, const TCtlParam &Param, const TCtlDescription &Description)
{
    const QString type = Param.Type;
    if (Value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        const QString word = type == QLatin1String("UNKNOWN") ? QStringLiteral("UNKNOWN") : QStringLiteral("DISPATCH");
        return word + QLatin1Char(' ') + Value.value<QDBusObjectPath>().path();
    }
    if (Value.metaType() == QMetaType::fromType<QDBusVariant>())
        return FormatInner(Value.value<QDBusVariant>().variant());
    if (type == QLatin1String("HRESULT")) {
        const qint32 code = Value.toInt();
        // Success codes print as decimal numbers and negative ones in hexadecimal, a form that
        // ParseInteger turns back into the same signed value.
        return QStringLiteral("HRESULT ") + (code >= 0 ? QString::number(code) : HexCode(code));
    }
    if (Description.IsEnum(type))
        return QStringLiteral("I4 %1").arg(Value.toInt());
    return FormatInner(Value);
}

// Cuts at white space outside quotes. Quotes may begin inside a word and join with what surrounds
// them, so str:"a b" is the single word "str:a b". Ok turns false only when a quote is left open;
// the words are returned even then.
QStringList SplitCtlLine(const QString &Line, bool &Ok)
{
    QStringList words;
    QString word;
    bool inWord = false, quoted = false;
    Ok = true;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line[i];
        if (quoted) {
            // A backslash escapes only a quote or another backslash, and only within quotes;
            // elsewhere it is an ordinary character, so C:\maps needs no doubling.
            if (c == QLatin1Char('\\') && i + 1 < Line.size() && (Line[i + 1] == QLatin1Char('"') || Line[i + 1] == QLatin1Char('\\'))) {
                word += Line[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            // Set at the opening quote so that "" still counts as a word, the way to pass an empty
            // string as an argument.
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        Ok = false;
    if (inWord)
        words << word;
    return words;
}

QString MirelCtlUsage()
{
    return QStringLiteral(
        "Usage: mirelctl PATH MEMBER [ARG...]\n"
        "       mirelctl -                    (calls from the standard input: [name =] PATH MEMBER [ARG...])\n"
        "       mirelctl --describe [NAME]\n"
        "       mirelctl image atlas W H BITS FILE.png|FILE.bmp [SCALE]\n"
        "       mirelctl image carto ID HMIN VMIN HSIZE VSIZE SCALE W H DPI FILE.bmp|FILE.png\n"
        "PATH: an object path (/Mirel/MR32EditOptions/1, /Mirel for the server) or a program path "
        "(mapWindows.activeMapWindow).\n"
        "MEMBER: a method or getter by its name, a setter as put_<name>.\n"
        "VARIANT arguments: i4:5 r8:2.5 str:x bool:1 empty null obj:/Mirel/... bytes:00ff i4[1,2] str[a,b] var[i4:1,str:x]\n");
}

// ---------------------------------------------------------------------------------------------------------------
// TMirelCtl

TMirelCtl::TMirelCtl(const QDBusConnection &Connection, const QString &Service)
    : FConnection(Connection)
    , FService(Service)
{
    // The value types must be known to Qt's D-Bus layer before the first call sends or receives
    // one.
    RegisterBusValueTypes();
}

// Sends one call and waits for its answer. Failures are written to Err as the bus error name and
// message, and Reply is then left as it was, so callers must look at it only after true.
bool TMirelCtl::BusCall(const QString &Path, const QString &Interface, const QString &Member, const QVariantList &Args,
                        QVariantList &Reply, QTextStream &Err)
{
    if (!FConnection.isConnected()) {
        Err << FConnection.lastError().name() << ": " << FConnection.lastError().message() << "\n";
        return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(FService, Path, Interface, Member);
    message.setArguments(Args);
    // Members may show a dialog and wait for the user: no timeout.
    const QDBusMessage reply = FConnection.call(message, QDBus::Block, INT_MAX);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        Err << reply.errorName() << ": " << reply.errorMessage() << "\n";
        return false;
    }
    Reply = reply.arguments();
    return true;
}

// Fetches the description on first need and keeps it for later calls, so a script pays for it
// once. It is loaded into a local object and moved into the field only when complete; after a
// failure the next call asks again. Code is set only when nullptr is returned.
const TCtlDescription *TMirelCtl::Description(QTextStream &Err, int &Code)
{
    if (FDescription)
        return &*FDescription;
    QVariantList reply;
    if (!BusCall(ServerPath, ServerInterface, QStringLiteral("Describe"), {}, reply, Err)) {
        Code = 1;
        return nullptr;
    }
    TCtlDescription description;
    QString error;
    if (!description.Load(reply.value(0).toString(), error)) {
        Err << "mirelctl: " << error << "\n";
        Code = 1;
        return nullptr;
    }
    FDescription = std::move(description);
    return &*FDescription;
}

// Performs one "PATH MEMBER [ARG...]" call and returns the exit code. The member is called only
// once all arguments have been parsed, so a bad argument cannot lead to a half-specified call.
// With a Store name, the last printed value is kept as a variable.
int TMirelCtl::Call(const QStringList &Words, QTextStream &Out, QTextStream &Err, const QString &Store)
{
    if (Words.size() < 2) {
        Err << MirelCtlUsage();
        return 2;
    }
    int code = 0;
    const TCtlDescription *description = Description(Err, code);
    if (!description)
        return code;
    try {
        QString path = Substitute(Words[0], FVariables);
        const QString memberName = Words[1];
        QVariantList reply;
        if (path.startsWith(QLatin1Char('/'))) {
            // An object path the bus cannot carry is the user's mistake, not the server's answer.
            path = ParsePath(path);
        } else {
            // A program path: the server resolves it first.
            if (!BusCall(ServerPath, ServerInterface, QStringLiteral("GetObjectByName"), {path}, reply, Err))
                return 1;
            // The server answers an unknown program path with no object, which is either an empty
            // path or "/"; both stop the call here.
            const QString resolved = reply.value(0).value<QDBusObjectPath>().path();
            if (resolved.isEmpty() || resolved == QLatin1String("/")) {
                Err << "mirelctl: " << path << " names no object\n";
                return 1;
            }
            path = resolved;
        }

        const TCtlMember *member = nullptr;
        QString intf;
        if (path == ServerPath) {
            member = FindIn(ServerMembers(), memberName);
            intf = ServerInterface;
        } else {
            // The members common to all objects are tried first and need no further traffic. Only
            // for others is the object asked for its type name, which leads to the coclass and its
            // default interface; that interface also names the bus interface to call. A type that
            // is not described leaves member null and ends in the usage error below.
            member = FindIn(ObjectMembers(), memberName);
            intf = ObjectInterface;
            if (!member) {
                if (!BusCall(path, ObjectInterface, QStringLiteral("TypeName"), {}, reply, Err))
                    return 1;
                const TCtlCoClass *coClass = description->FindCoClass(reply.value(0).toString());
                if (coClass) {
                    member = description->FindMember(coClass->Default, memberName);
                    intf = QStringLiteral("Mirel.") + coClass->Default;
                }
            }
        }
        if (!member)
            Usage(QStringLiteral("%1 has no member %2").arg(path, memberName));

        // The in and in/out arguments in order; trailing ones with defaults may be left out.
        const QStringList given = Words.mid(2);
        QVariantList args;
        qsizetype next = 0;
        for (const TCtlParam &param : member->Params) {
            if (!param.IsIn())
                continue;
            if (next < given.size()) {
                args << ParseCtlArgument(given[next++], param, *description, FVariables);
            } else if (!param.HasDefault) {
                Usage(QStringLiteral("%1 needs the argument %2 (%3)").arg(memberName, param.Name, param.Type));
            } else {
                // The first omitted argument with a default ends the list, because bus arguments
                // are positional and nothing could follow a gap. The defaults themselves are not
                // sent.
                break;
            }
        }
        // Words can be left over only if the loop went through all the in parameters, so next then
        // equals the number the member accepts.
        if (next < given.size())
            Usage(QStringLiteral("%1 takes %2 arguments, not %3").arg(memberName).arg(next).arg(given.size()));

        if (!BusCall(path, intf, member->BusName(), args, reply, Err))
            return 1;
        // The out values come in parameter order, the retval last.
        QList<const TCtlParam *> outs;
        for (const TCtlParam &param : member->Params)
            if (param.IsOut() && param.Direction != QLatin1String("retval"))
                outs << &param;
        for (const TCtlParam &param : member->Params)
            if (param.Direction == QLatin1String("retval"))
                outs << &param;
        QString last;
        // Values are paired with parameters by position, and the shorter of the two lists sets the
        // limit, so a short reply prints only what came.
        for (qsizetype i = 0; i < outs.size() && i < reply.size(); ++i) {
            const QString text = FormatCtlValue(reply[i], *outs[i], *description);
            Out << outs[i]->Name << " = " << text << "\n";
            // Drops the leading type word and keeps the rest, inner blanks included: "DISPATCH
            // /Mirel/MR32EditOptions/1" leaves the bare path, ready to be used as a PATH or
            // argument. The loop ends with the retval, so that is what gets stored if there is
            // one; a member without out values stores an empty text.
            last = text.section(QLatin1Char(' '), 1);
        }
        if (!Store.isEmpty())
            FVariables.insert(Store, last);
        Out.flush();
        return 0;
    } catch (const ECtlUsage &e) {
        Err << "mirelctl: " << e.Text << "\n";
        return 2;
    }
}

// Runs the lines in order and stops at the first failure, returning that line's code, because
// later lines may depend on its result. Blank lines and lines starting with "#" are skipped but
// still counted, so the reported numbers match the input.
int TMirelCtl::RunScript(QTextStream &In, QTextStream &Out, QTextStream &Err)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    int lineNumber = 0;
    while (!In.atEnd()) {
        const QString line = In.readLine();
        ++lineNumber;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        bool ok = false;
        QStringList words = SplitCtlLine(trimmed, ok);
        if (!ok) {
            Err << "mirelctl: line " << lineNumber << ": a quote is not closed\n";
            return 2;
        }
        QString store;
        // The equals sign must be a word of its own: "x = /Mirel ObjectCount" stores into x, while
        // "x=/Mirel" would be taken as a path. The name follows the same pattern that Substitute
        // looks for, otherwise it could be stored but never read.
        if (words.size() >= 2 && words[1] == QLatin1String("=")) {
            if (!name.match(words[0]).hasMatch()) {
                Err << "mirelctl: line " << lineNumber << ": '" << words[0] << "' is no name\n";
                return 2;
            }
            store = words[0];
            words = words.mid(2);
        }
        const int code = Call(words, Out, Err, store);
        if (code != 0) {
            Err << "mirelctl: line " << lineNumber << " failed\n";
            return code;
        }
    }
    return 0;
}

// The first argument selects the mode, and whatever is not a known word or option is taken as the
// PATH of a single call. Words such as "image" and "-" are therefore never tried as program paths.
int TMirelCtl::Run(const QStringList &Arguments, QTextStream &Out, QTextStream &Err, QTextStream *In)
{
    if (Arguments.isEmpty()) {
        Err << MirelCtlUsage();
        return 2;
    }
    const QString first = Arguments.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        Out << MirelCtlUsage();
        return 0;
    }
    if (first == QLatin1String("--describe")) {
        if (Arguments.size() > 2) {
            Err << MirelCtlUsage();
            return 2;
        }
        int code = 0;
        const TCtlDescription *description = Description(Err, code);
        if (!description)
            return code;
        QString text;
        // value(1) yields an empty string when no name was given, which DescribeText takes as a
        // request for the whole library.
        if (!description->DescribeText(Arguments.value(1), text)) {
            Err << "mirelctl: no coclass, interface or enumeration " << Arguments.value(1) << "\n";
            return 2;
        }
        Out << text;
        return 0;
    }
    if (first == QLatin1String("image"))
        return Image(Arguments.mid(1), Out, Err);
    if (first == QLatin1String("-")) {
        // Script mode takes no further arguments and needs an input stream; a caller that passes a
        // null In gets the usage text.
        if (Arguments.size() > 1 || !In) {
            Err << MirelCtlUsage();
            return 2;
        }
        return RunScript(*In, Out, Err);
    }
    // Tested after the known options, so that a mistyped one shows the usage instead of being sent
    // to the server as a program path.
    if (first.startsWith(QLatin1String("--"))) {
        Err << MirelCtlUsage();
        return 2;
    }
    return Call(Arguments, Out, Err);
}
