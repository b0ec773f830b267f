/*
 * Converts, compares and indexes the variant values of transfers, and turns them into text and
 * back. A value goes through ConvertTransferValue before it is looked up; CompareTransferValues
 * and TransferValueKey then sort it into a family, so that values of one family meet on common
 * ground whatever their exact type. BuildTable or BuildRange fixes how Find searches later: by
 * hashed key, by binary search, or entry by entry where neither applies. Failed conversions and
 * comparisons come back as false or -1, not as exceptions.
 */
#include "outside/uMRTransferValues.h"

#include <algorithm>

bool IsTransferValueType(qint32 valueType)
{
    return valueType == 0 || valueType == varInteger || valueType == varDouble || valueType == varOleStr
        || valueType == varBoolean;
}

// out is assigned only on success. Callers pass the same variant as value and out to convert an
// entry in place. valueType is not checked here, so types outside IsTransferValueType, such as
// varInt64, can be asked for too.
bool ConvertTransferValue(const OleVariant &value, qint32 valueType, OleVariant &out)
{
    if (value.IsEmpty() || value.IsNull() || value.IsArray() || value.IsInterface())
        return false;
    if (valueType == 0) {
        out = value;
        return true;
    }
    try {
        out = value.ChangeType(quint16(valueType));
        return true;
    } catch (const Exception &) {
        return false;
    }
}

namespace {

// The comparison family of a type: 1 integer, 2 float, 3 text, 4 boolean, 0 other.
int Family(const OleVariant &v)
{
    if (v.IsOrdinal()) return 1;
    if (v.IsFloat()) return 2;
    if (v.IsString()) return 3;
    if (v.BaseType() == varBoolean) return 4;
    return 0;
}

template<class T>
int Cmp(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

bool CompareTransferValues(const OleVariant &a, const OleVariant &b, int &result)
{
    try {
        const int fa = Family(a);
        OleVariant bb = b;
        if (Family(b) != fa) {
            if (fa == 0) return false;
            // The conversion goes one way, to a's type, so the order of the arguments matters: the
            // integer 2 against the text "2" compares as numbers, while with the text first both
            // compare as texts.
            bb = b.ChangeType(a.BaseType());
        }
        switch (fa) {
        case 1: result = Cmp(a.AsInt64(), bb.AsInt64()); return true;
        case 2: result = Cmp(a.AsDouble(), bb.AsDouble()); return true;
        // compare may give any negative or positive number, not just -1 and 1, so callers may test
        // only the sign of result.
        case 3: result = a.AsString().compare(bb.AsString(), Qt::CaseSensitive); return true;
        case 4: result = Cmp(int(a.AsBoolean()), int(bb.AsBoolean())); return true;
        default: return false;
        }
    } catch (const Exception &) {
        return false;
    }
}

// The leading letter keeps families apart: the integer 2 is "i2" and the text "2" is "s2". An
// empty text still gives "s"; the empty key is left for values of no family, which the tables
// skip.
QString TransferValueKey(const OleVariant &value)
{
    switch (Family(value)) {
    case 1: return QStringLiteral("i") + QString::number(value.AsInt64());
    case 2: {
        const double d = value.AsDouble();
        // Whole doubles share the key of the integer, so an untyped table finds 2 for 2.0.
        if (d == double(qint64(d))) return QStringLiteral("i") + QString::number(qint64(d));
        return QStringLiteral("d") + QString::number(d, 'g', 17);
    }
    case 3: return QStringLiteral("s") + value.AsString();
    case 4: return value.AsBoolean() ? QStringLiteral("b1") : QStringLiteral("b0");
    default: return QString();
    }
}

void TTransferValueIndex::BuildTable(qint32 valueType, const std::vector<OleVariant> &values)
{
    FRange = false;
    FValueType = valueType;
    FValues = values;
    FTable.clear();
    for (int i = 0; i < int(values.size()); ++i) {
        const QString key = TransferValueKey(values[size_t(i)]);
        // The first of equal values keeps the key: with the values 5, 7, 5 the key "i5" stays at
        // index 0.
        if (!key.isEmpty() && !FTable.contains(key)) FTable.insert(key, i);
    }
}

void TTransferValueIndex::BuildRange(qint32 valueType, const std::vector<std::pair<OleVariant, OleVariant>> &bounds)
{
    FRange = true;
    FValueType = valueType;
    FBounds.clear();
    for (int i = 0; i < int(bounds.size()); ++i)
        FBounds.push_back({bounds[size_t(i)].first, bounds[size_t(i)].second, i});
    // With a known type and intervals that do not overlap, a binary search finds the one interval.
    FDisjoint = false;
    FSorted.clear();
    if (valueType == 0) return;
    FSorted = FBounds;
    bool ok = true;
    std::stable_sort(FSorted.begin(), FSorted.end(), [&ok](const TBound &x, const TBound &y) {
        int r = 0;
        if (!CompareTransferValues(x.Lower, y.Lower, r)) ok = false;
        return r < 0;
    });
    // Touching intervals pass, since the upper bound is exclusive: [0, 10) and [10, 20) are
    // disjoint, [0, 11) and [10, 20) are not. Overlaps need the scan in entry order, where the
    // first entry added wins.
    for (size_t i = 1; ok && i < FSorted.size(); ++i) {
        int r = 0;
        if (!CompareTransferValues(FSorted[i - 1].Upper, FSorted[i].Lower, r) || r > 0) ok = false;
    }
    FDisjoint = ok;
    if (!ok) FSorted.clear();
}

int TTransferValueIndex::Find(const OleVariant &value) const
{
    OleVariant v;
    if (!ConvertTransferValue(value, FValueType, v)) return -1;
    if (!FRange) {
        const auto it = FTable.constFind(TransferValueKey(v));
        if (it != FTable.constEnd()) return it.value();
        if (FValueType != 0) return -1;
        // An untyped table: each entry compares in its own type.
        for (int i = 0; i < int(FValues.size()); ++i) {
            int r = 1;
            if (CompareTransferValues(FValues[size_t(i)], v, r) && r == 0) return i;
        }
        return -1;
    }
    auto inside = [&v](const TBound &b) {
        int lo = 0, hi = 0;
        return CompareTransferValues(v, b.Lower, lo) && CompareTransferValues(v, b.Upper, hi) && lo >= 0 && hi < 0;
    };
    if (FDisjoint) {
        // The last interval whose lower bound is not above the value.
        size_t lo = 0, hi = FSorted.size();
        // With [0, 10) and [10, 20), the value 10 moves lo to 2 and the second interval is tested;
        // 25 ends there too but fails inside; -1 leaves lo at 0.
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            int r = 0;
            CompareTransferValues(v, FSorted[mid].Lower, r);
            if (r >= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == 0) return -1;
        const TBound &b = FSorted[lo - 1];
        return inside(b) ? b.Index : -1;
    }
    for (const TBound &b : FBounds)
        if (inside(b)) return b.Index;
    return -1;
}

QString TransferValueText(const OleVariant &value)
{
    switch (Family(value)) {
    case 1: return QString::number(value.AsInt64());
    case 2: return QString::number(value.AsDouble(), 'g', 17);
    case 3: return value.AsString();
    case 4: return value.AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    default: return QString();
    }
}

bool TransferValueFromText(qint32 vt, const QString &text, OleVariant &out)
{
    bool ok = false;
    switch (vt) {
    case varEmpty:
        out = OleVariant();
        return true;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: {
        const qint64 v = text.toLongLong(&ok);
        if (!ok) return false;
        // The text is read at 64 bits and then narrowed; a number that ChangeType refuses for the
        // smaller type becomes false and leaves out untouched.
        try {
            out = OleVariant::FromI8(v).ChangeType(quint16(vt));
        } catch (const Exception &) {
            return false;
        }
        return true;
    }
    case varSingle:
    case varDouble: {
        const double d = text.toDouble(&ok); // the C locale, as written
        if (!ok) return false;
        out = vt == varSingle ? OleVariant::FromSingle(float(d)) : OleVariant::FromDouble(d);
        return true;
    }
    case varOleStr: out = OleVariant::FromString(text); return true;
    case varBoolean:
        if (text != QLatin1String("0") && text != QLatin1String("1")) return false;
        out = OleVariant::FromBool(text == QLatin1String("1"));
        return true;
    default: return false;
    }
}
