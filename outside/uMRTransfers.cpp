/*
 * Implements the COM objects that map data values to colours or to library symbols, with their
 * iterators and a list of open libraries. Table, range and symbol transfers keep entries in order;
 * a change to what lookups return drops the cached resolver, and the next lookup builds a new one,
 * so a resolver already handed out keeps its old answers. Entries are matched through
 * TTransferValueIndex or, in standard symbol transfers, through code ranges. A loaded symbol
 * transfer knows its libraries only by path until bind finds them in a view-object list.
 * RegisterTransferServer makes the classes known by their ProgID.
 */
#include "outside/uMRTransfers.h"

#include "outside/uMRKernelIntf.h"
#include "outside/uMRTransferValues.h"
#include "outside/uXMLMirelIntf.h"

#include <array>
#include <atomic>

// ---------------------------------------------------------------------------------------------------------------
// Colour codes

namespace {

struct TCodeColor {
    TColor Color;
    qint32 Code;
};

// The sixteen colours of the legacy symbol key, by code.
constexpr std::array<TColor, 16> CodeColors = {
    0xC0C0C0, 0xBF0000, 0x00BF00, 0xBFBF00, 0x0000BF, 0xBF00BF, 0x0080BF, 0x808080,
    0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x000000, 0x00FFFF, 0xFFFFFF,
};

} // namespace

// Colours outside the fixed table are packed with five bits a channel, red highest, and negated.
// RGB(255, 128, 0) gives 31 << 10 | 16 << 5 | 0 = 32256, so the code is -32256. MirelCodeColor
// turns that into RGB(248, 128, 0), as the low three bits of each channel are lost.
qint32 MirelColorCode(TColor color)
{
    // Only the 24 colour bits count; a set high byte would keep a colour from matching the table.
    color &= 0xFFFFFF;
    for (int i = 0; i < 16; ++i)
        if (CodeColors[size_t(i)] == color) return i;
    const qint32 v = ((GetRValue(color) >> 3) << 10) | ((GetGValue(color) >> 3) << 5) | (GetBValue(color) >> 3);
    // A packed value of 0 comes from a colour close to black that is not in the table. Code 0 is
    // taken by a table colour, so -1 is used, which decodes to black.
    return v == 0 ? -1 : qint32(qint16(-v));
}

// Folds any code into 0 to 15. The added 16 deals with the negative remainder of C++: -1 % 16 is
// -1, which becomes 15; 17 becomes 1.
TColor MirelFixedCodeColor(qint32 code)
{
    return CodeColors[size_t(((code % 16) + 16) % 16)];
}

// The reverse of MirelColorCode: 0 to 15 index the table, -1 is black, and -2 to -32767 hold
// packed channels. Any other number is taken as the colour itself, so 16 gives TColor(16).
TColor MirelCodeColor(qint32 code)
{
    if (code >= 0 && code <= 15) return CodeColors[size_t(code)];
    if (code == -1) return 0;
    if (code >= -32767 && code < -1) {
        const qint32 v = -code;
        return RGB(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
    }
    return TColor(code);
}

// The range is tested on the 64-bit value before it is narrowed. Otherwise 4294967295 would shrink
// to -1 and be read as a code instead of a colour.
TColor MirelColorOfValue(qint64 value)
{
    if ((value >= 0 && value <= 15) || (value >= -32767 && value <= -1)) return MirelCodeColor(qint32(value));
    return TColor(value);
}

// ---------------------------------------------------------------------------------------------------------------
// Library references

OleVariant LibraryVariant(ISymbolLibrary *library)
{
    // No library becomes an empty variant, which LibraryOfVariant reads back as no library; a
    // variant holding a null interface would be refused there.
    if (!library) return OleVariant();
    return OleVariant(ComPtr<IDispatch>(library));
}

// An empty or null variant is a valid way to say no library: S_OK with library null. E_INVALIDARG
// is kept for something else, such as a number or an object without ISymbolLibrary, so callers
// must look at library as well as at the result.
HRESULT LibraryOfVariant(const OleVariant &v, ComPtr<ISymbolLibrary> &library)
{
    library = nullptr;
    if (v.IsEmpty() || v.IsNull()) return S_OK;
    if (!v.IsInterface()) return E_INVALIDARG;
    const ComPtr<IUnknown> unknown = v.AsUnknown();
    if (!unknown) return E_INVALIDARG;
    library = unknown.query<ISymbolLibrary>();
    return library ? S_OK : E_INVALIDARG;
}

namespace {

// The open library's own file name wins; the stored path counts only while no library is bound.
QString LibraryPathOf(ISymbolLibrary *library, const QString &path)
{
    return library ? library->fileName() : path;
}

// The library a setter is given: a library object (its path with it), nothing, or the file path of a library that
// is not open, kept by its path as bind keeps one.
HRESULT LibraryRefOfVariant(const OleVariant &v, ComPtr<ISymbolLibrary> &library, QString &path)
{
    // Texts are taken before LibraryOfVariant, which would refuse them as not being an interface.
    // The path is not checked here; bind resolves it later.
    if (v.IsString()) {
        library = nullptr;
        path = v.AsString();
        return S_OK;
    }
    const HRESULT hr = LibraryOfVariant(v, library);
    // The path is kept beside the object so that a later bind can look the library up again.
    path = library ? library->fileName() : QString();
    return hr;
}

// Atomic, so that transfers created on different threads still draw different numbers.
std::atomic<qint32> NextTransferID{1};

// ---------------------------------------------------------------------------------------------------------------
// Common parts

class TTransferBase : public TComObject, public virtual IMRErrorInfo, public virtual ITransferIdentity,
                      public virtual IXMLMirel {
public:
    QString errorText() override { return FError; }
    qint32 transferID() override { return FID; }

protected:
    // The text of the last Fail. It stays until the next one, so it says something only after a
    // call that returned a failure.
    QString FError;
    const qint32 FID = NextTransferID++;

    HRESULT Fail(HRESULT hr, const QString &text)
    {
        FError = text;
        return hr;
    }
};

// Raised while reading a "TransferTable" element.
class EBadTransferTable : public Exception {
public:
    using Exception::Exception;
};

// Leaves the reading helpers by exception, so CheckTable, IntAttr and ReadValue may run only
// inside the try block of a loadFromXML, which turns it into TRF_E_BAD_FORMAT and an error text.
[[noreturn]] void BadTable(const QString &what)
{
    throw EBadTransferTable(QStringLiteral("TransferTable: %1").arg(what));
}

QDomElement NewTable(QDomDocument &doc, const QString &className)
{
    QDomElement e = doc.createElement(QStringLiteral("TransferTable"));
    e.setAttribute(QStringLiteral("Class"), className);
    return e;
}

// The class must match exactly, so that a range table is not read as a plain table, whose entries
// have other attributes.
void CheckTable(const QDomElement &node, const QString &className)
{
    if (node.isNull() || node.tagName() != QLatin1String("TransferTable")) BadTable(QStringLiteral("no element"));
    if (node.attribute(QStringLiteral("Class")) != className)
        BadTable(QStringLiteral("class \"%1\" where \"%2\" was expected").arg(node.attribute("Class"), className));
}

// Takes signed and unsigned 32-bit numbers alike: 4294967295 passes and becomes -1, so a colour
// written as unsigned comes back with the same bits. A missing attribute reads as an empty text
// and is refused.
qint32 IntAttr(const QDomElement &e, const QString &name)
{
    bool ok = false;
    const qint64 v = e.attribute(name).toLongLong(&ok);
    if (!ok || v < -2147483648LL || v > 4294967295LL)
        BadTable(QStringLiteral("%1 of \"%2\" is not a number").arg(name, e.tagName()));
    return qint32(v);
}

// The type is written with each value, since the entries of an untyped transfer may differ in type
// and the text "2" alone does not tell an integer from a string.
void WriteValue(QDomElement &e, const QString &vtName, const QString &name, const OleVariant &v)
{
    e.setAttribute(vtName, v.BaseType());
    e.setAttribute(name, TransferValueText(v));
}

// The type attribute must be there, but a missing value attribute reads as an empty text, which is
// valid for a string and refused for a number or a boolean.
OleVariant ReadValue(const QDomElement &e, const QString &vtName, const QString &name)
{
    OleVariant v;
    if (!e.hasAttribute(vtName) || !TransferValueFromText(IntAttr(e, vtName), e.attribute(name), v))
        BadTable(QStringLiteral("%1 of \"%2\" is not a value").arg(name, e.tagName()));
    return v;
}

// Without a path manager the path is stored as it is. An empty path is not substituted, so that no
// library stays no library in the file. LoadPath keeps the same two rules.
QString StorePath(const QString &path, ISubstPathManager *paths)
{
    return paths && !path.isEmpty() ? paths->substitutePath(path) : path;
}

QString LoadPath(const QString &stored, ISubstPathManager *paths)
{
    return paths && !stored.isEmpty() ? paths->expandPath(stored) : stored;
}

// The element children of a node with a tag.
QList<QDomElement> Children(const QDomElement &e, const QString &tag)
{
    QList<QDomElement> list;
    for (QDomElement c = e.firstChildElement(tag); !c.isNull(); c = c.nextSiblingElement(tag))
        list << c;
    return list;
}

// An item collection: a copy of a transfer's entries of one kind.
class TTransferItems : public TComObject, public ITransferItems {
public:
    // Owns its vector, so later changes to the transfer do not reach a collection that was already
    // handed out.
    explicit TTransferItems(std::vector<TTransferItem> items)
        : FItems(std::move(items))
    {
    }
    qint32 count() override { return qint32(FItems.size()); }
    HRESULT item(qint32 index, TTransferItem &item) override
    {
        if (index < 0 || index >= count()) return DISP_E_BADINDEX;
        item = FItems[size_t(index)];
        return S_OK;
    }

private:
    std::vector<TTransferItem> FItems;
};

// ---------------------------------------------------------------------------------------------------------------
// The standard colour transfer

class TMirelColorResolver : public TColorResolver {
public:
    // A value that does not convert to an integer gives 0, which is black.
    TColor ColorOf(const OleVariant &value) const override
    {
        OleVariant v;
        if (!ConvertTransferValue(value, varInt64, v)) return 0;
        return MirelColorOfValue(v.AsInt64());
    }
};

class TMirelColorTransfer : public TTransferBase, public IMirelColorTransfer {
public:
    TColor colorOf(const OleVariant &value) override { return FResolver->ColorOf(value); }
    TColorResolverPtr colorResolver() override { return FResolver; }
    qint32 codeOfColor(TColor color) override { return MirelColorCode(color); }
    TColor colorOfCode(qint32 code) override { return MirelCodeColor(code); }

    HRESULT saveToXML(QDomDocument &doc, QDomElement &node, qint32, ISubstPathManager *) override
    {
        // There are no settings to store; the class name alone lets loadFromXML recognise the
        // element.
        node = NewTable(doc, QStringLiteral("MirelColorTransfer"));
        return S_OK;
    }
    HRESULT loadFromXML(QDomDocument &, const QDomElement &node, ISubstPathManager *) override
    {
        try {
            CheckTable(node, QStringLiteral("MirelColorTransfer"));
        } catch (const EBadTransferTable &e) {
            return Fail(TRF_E_BAD_FORMAT, e.Message());
        }
        return S_OK;
    }

private:
    // Has no state of its own, so one object serves the transfer for its whole life and is not
    // dropped like the resolvers of the other transfers.
    const TColorResolverPtr FResolver = std::make_shared<TMirelColorResolver>();
};

// ---------------------------------------------------------------------------------------------------------------
// Table and range colour transfers

struct TColorEntry {
    // Value is the entry's value or the inclusive lower bound of a range. Value2 is the exclusive
    // upper bound and stays empty in a table.
    OleVariant Value, Value2;
    TColor Color = 0;
    QString Description, Description2;
};

// Colors runs parallel to the entries given to Index, so the result of Find is used as its
// subscript. Both must be filled from the same entries in the same order.
class TColorIndexResolver : public TColorResolver {
public:
    TTransferValueIndex Index;
    std::vector<TColor> Colors;
    TColor Default = 0;
    TColor ColorOf(const OleVariant &value) const override
    {
        const int i = Index.Find(value);
        return i < 0 ? Default : Colors[size_t(i)];
    }
};

class TColorTransferByVariant : public TTransferBase, public virtual IColorTransferByVariant {
public:
    TColor colorOf(const OleVariant &value) override { return colorResolver()->ColorOf(value); }
    TColorResolverPtr colorResolver() override
    {
        // Built on the first use after a change, so a run of addEntry calls costs one build at the
        // next lookup and not one build each.
        if (!FResolver) {
            auto r = std::make_shared<TColorIndexResolver>();
            r->Default = FDefault;
            for (const TColorEntry &e : FEntries)
                r->Colors.push_back(e.Color);
            if (FRange) {
                std::vector<std::pair<OleVariant, OleVariant>> bounds;
                for (const TColorEntry &e : FEntries)
                    bounds.emplace_back(e.Value, e.Value2);
                r->Index.BuildRange(FValueType, bounds);
            } else {
                std::vector<OleVariant> values;
                for (const TColorEntry &e : FEntries)
                    values.push_back(e.Value);
                r->Index.BuildTable(FValueType, values);
            }
            FResolver = r;
        }
        return FResolver;
    }
    qint32 count() override { return qint32(FEntries.size()); }
    qint32 valueType() override { return FValueType; }
    // Converts the entries to the new type and drops those that do not convert, in a range also
    // when only the upper bound fails. Dropped entries do not come back when the type is set back.
    // The order is kept, so the first of equal values still wins.
    HRESULT setValueType(qint32 valueType) override
    {
        if (!IsTransferValueType(valueType)) return E_INVALIDARG;
        std::vector<TColorEntry> kept;
        // Each entry is a copy that is converted in place; FEntries stays whole until the finished
        // list replaces it.
        for (TColorEntry e : FEntries) {
            if (!ConvertTransferValue(e.Value, valueType, e.Value)) continue;
            if (FRange && !ConvertTransferValue(e.Value2, valueType, e.Value2)) continue;
            kept.push_back(e);
        }
        FEntries = std::move(kept);
        FValueType = valueType;
        EntriesReplaced();
        return S_OK;
    }
    // Leaves the value type and the default colour as they are; loadFromXML resets those too.
    HRESULT clear() override
    {
        FEntries.clear();
        EntriesReplaced();
        return S_OK;
    }
    TColor defaultColor() override { return FDefault; }
    void setDefaultColor(TColor color) override
    {
        FDefault = color;
        // The resolver carries its own copy of the default colour, so it has to be rebuilt.
        Changed();
    }
    HRESULT item(qint32 index, TTransferItem &item) override
    {
        if (index < 0 || index >= count()) return DISP_E_BADINDEX;
        const TColorEntry &e = FEntries[size_t(index)];
        // Starts from a fresh item, so that fields not set here, such as the library, do not keep
        // what the caller had in them.
        item = TTransferItem();
        item.Value = e.Value;
        item.Value2 = e.Value2;
        item.Color = e.Color;
        item.Description = e.Description;
        item.Description2 = e.Description2;
        return S_OK;
    }

    HRESULT saveToXML(QDomDocument &doc, QDomElement &node, qint32, ISubstPathManager *) override
    {
        node = NewTable(doc, ClassName());
        node.setAttribute(QStringLiteral("ValueType"), FValueType);
        node.setAttribute(QStringLiteral("DefaultColor"), FDefault);
        for (const TColorEntry &e : FEntries) {
            QDomElement c = doc.createElement(QStringLiteral("Entry"));
            if (FRange) {
                WriteValue(c, QStringLiteral("VT"), QStringLiteral("Lower"), e.Value);
                WriteValue(c, QStringLiteral("VT2"), QStringLiteral("Upper"), e.Value2);
            } else {
                WriteValue(c, QStringLiteral("VT"), QStringLiteral("Value"), e.Value);
            }
            c.setAttribute(QStringLiteral("Color"), e.Color);
            c.setAttribute(QStringLiteral("Description"), e.Description);
            if (FRange) c.setAttribute(QStringLiteral("Description2"), e.Description2);
            node.appendChild(c);
        }
        return S_OK;
    }
    HRESULT loadFromXML(QDomDocument &, const QDomElement &node, ISubstPathManager *) override
    {
        // The transfer is emptied before anything is read, so a failed load leaves it empty,
        // untyped and with default colour 0, not with its former entries. New entries gather in a
        // local vector and move in only when the whole element was read.
        FEntries.clear();
        FDefault = 0;
        FValueType = 0;
        EntriesReplaced();
        try {
            CheckTable(node, ClassName());
            const qint32 vt = IntAttr(node, QStringLiteral("ValueType"));
            if (!IsTransferValueType(vt)) BadTable(QStringLiteral("value type %1").arg(vt));
            const TColor def = TColor(IntAttr(node, QStringLiteral("DefaultColor")));
            std::vector<TColorEntry> entries;
            for (const QDomElement &c : Children(node, QStringLiteral("Entry"))) {
                TColorEntry e;
                if (FRange) {
                    e.Value = ReadValue(c, QStringLiteral("VT"), QStringLiteral("Lower"));
                    e.Value2 = ReadValue(c, QStringLiteral("VT2"), QStringLiteral("Upper"));
                    int r = 0;
                    // Equal bounds are refused as well, since [5, 5) would hold no value. addEntry
                    // applies the same rule.
                    if (!CompareTransferValues(e.Value, e.Value2, r) || r >= 0)
                        BadTable(QStringLiteral("an interval whose lower bound is not below its upper bound"));
                } else {
                    e.Value = ReadValue(c, QStringLiteral("VT"), QStringLiteral("Value"));
                }
                e.Color = TColor(IntAttr(c, QStringLiteral("Color")));
                e.Description = c.attribute(QStringLiteral("Description"));
                e.Description2 = c.attribute(QStringLiteral("Description2"));
                entries.push_back(e);
            }
            FEntries = std::move(entries);
            FDefault = def;
            FValueType = vt;
        } catch (const EBadTransferTable &e) {
            return Fail(TRF_E_BAD_FORMAT, e.Message());
        }
        EntriesReplaced();
        return S_OK;
    }

protected:
    explicit TColorTransferByVariant(bool range)
        : FRange(range)
    {
    }
    const bool FRange;
    qint32 FValueType = 0;
    TColor FDefault = 0;
    std::vector<TColorEntry> FEntries;
    std::shared_ptr<const TColorIndexResolver> FResolver;

    QString ClassName() const
    {
        return FRange ? QStringLiteral("RangeColorTransferByVariant") : QStringLiteral("TableColorTransferByVariant");
    }
    // A change that affects lookups must end here, or colorOf goes on answering from the old
    // resolver. Descriptions are not part of the resolver, so their setters do without this call.
    void Changed() { FResolver.reset(); }
    // The first entry whose value (lower bound) equals the value; -1 when none. In a transfer of a known value
    // type the entry is found through an index of the first entry of each value, which appended entries extend.
    int FindEntry(const OleVariant &value)
    {
        OleVariant v;
        if (!ConvertTransferValue(value, FValueType, v)) return -1;
        // Values of a known type compare equal exactly when their keys do.
        const QString key = FValueType != 0 ? TransferValueKey(v) : QString();
        // In an untyped transfer the key stays empty and the scan below decides, because there the
        // integer 2 and the text "2" have different keys and yet can compare equal.
        if (!key.isEmpty()) {
            if (!FFirstValid) {
                FFirst.clear();
                for (int i = 0; i < int(FEntries.size()); ++i)
                    IndexEntry(i);
                FFirstValid = true;
            }
            return FFirst.value(key, -1);
        }
        for (int i = 0; i < int(FEntries.size()); ++i) {
            int r = 1;
            if (CompareTransferValues(FEntries[size_t(i)].Value, v, r) && r == 0) return i;
        }
        return -1;
    }
    // After an entry was appended.
    void EntryAdded()
    {
        // Adds just the new entry to the index; a rebuild would walk over all entries again
        // whenever additions and descriptions alternate. The entry must already be in FEntries, as
        // the last element is the one indexed.
        if (FFirstValid) IndexEntry(int(FEntries.size()) - 1);
        Changed();
    }
    // After the entries were replaced or converted.
    void EntriesReplaced()
    {
        // Positions and keys may both have changed, so the index cannot be extended; the next
        // FindEntry that needs it builds it anew.
        FFirstValid = false;
        FFirst.clear();
        Changed();
    }

private:
    QHash<QString, int> FFirst; // typed key -> first entry with that value
    bool FFirstValid = false;
    void IndexEntry(int i)
    {
        const QString key = TransferValueKey(FEntries[size_t(i)].Value);
        // A key that exists is left alone, so the earliest of equal values stays the one found,
        // whether the index is built in one go or extended.
        if (!key.isEmpty() && !FFirst.contains(key)) FFirst.insert(key, i);
    }
};

class TTableColorTransfer : public TColorTransferByVariant, public ITableColorTransferByVariant {
public:
    TTableColorTransfer()
        : TColorTransferByVariant(false)
    {
    }
    // Equal values are accepted; the earlier entry then hides the later one in lookups, though
    // count and item still show both.
    HRESULT addEntry(const OleVariant &value, TColor color) override
    {
        TColorEntry e;
        if (!ConvertTransferValue(value, FValueType, e.Value)) return E_INVALIDARG;
        e.Color = color;
        FEntries.push_back(e);
        EntryAdded();
        return S_OK;
    }
    HRESULT setDescription(const OleVariant &value, const QString &description) override
    {
        // Only the first entry with this value gets the text. S_FALSE means that no entry has the
        // value or that it does not convert to the value type.
        const int i = FindEntry(value);
        if (i < 0) return S_FALSE;
        FEntries[size_t(i)].Description = description;
        return S_OK;
    }
};

class TRangeColorTransfer : public TColorTransferByVariant, public IRangeColorTransferByVariant {
public:
    TRangeColorTransfer()
        : TColorTransferByVariant(true)
    {
    }
    HRESULT addEntry(const OleVariant &lower, const OleVariant &upper, TColor color) override
    {
        TColorEntry e;
        int r = 0;
        // Both bounds must convert, and lower must be below upper. Overlap with earlier ranges is
        // allowed: after [0, 10) and [5, 20), the value 7 takes the colour of the first.
        if (!ConvertTransferValue(lower, FValueType, e.Value) || !ConvertTransferValue(upper, FValueType, e.Value2)
            || !CompareTransferValues(e.Value, e.Value2, r) || r >= 0)
            return E_INVALIDARG;
        e.Color = color;
        FEntries.push_back(e);
        EntryAdded();
        return S_OK;
    }
    HRESULT setDescriptions(const OleVariant &lower, const QString &description,
                            const QString &description2) override
    {
        // A range is named by its lower bound, not by a value inside it: [0, 10) is found by 0 and
        // not by 5.
        const int i = FindEntry(lower);
        if (i < 0) return S_FALSE;
        FEntries[size_t(i)].Description = description;
        FEntries[size_t(i)].Description2 = description2;
        return S_OK;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Symbol transfers

struct TSymRow {
    OleVariant Value, Value2; // by variant: value or bounds
    // First and Last both belong to the range, and a code becomes the symbol number code - Delta:
    // with 100 to 199 and a delta of 90, code 150 is symbol 60.
    qint32 First = 0, Last = 0, Delta = 0; // standard ranges
    qint32 Number = 0;
    ComPtr<ISymbolLibrary> Library;
    QString Path; // the library's path when it is not bound
    QString Description, Description2;

    QString LibraryPath() const { return LibraryPathOf(Library.get(), Path); }
};

// The settings of one geometry kind. Kind n lives at FKinds[n - 1], and each kind has its own
// value type, default symbol and rows.
struct TSymKind {
    qint32 ValueType = 0;
    qint32 DefaultNumber = 0;
    ComPtr<ISymbolLibrary> DefaultLibrary;
    QString DefaultPath;
    std::vector<TSymRow> Rows;
};

TResolvedSymbol Resolved(qint32 number, const ComPtr<ISymbolLibrary> &library, const QString &path)
{
    TResolvedSymbol s;
    s.Number = number;
    s.Library = library;
    s.LibraryPath = LibraryPathOf(library.get(), path);
    return s;
}

class TSymbolIndexResolver : public TSymbolResolver {
public:
    struct TKind {
        TTransferValueIndex Index;
        std::vector<TResolvedSymbol> Rows;
        TResolvedSymbol Default;
    };
    std::array<TKind, 3> Kinds;
    // symbol is filled on a miss too, from the default. The result tells only whether a library
    // object is bound: with false, symbol can still carry a number and a LibraryPath. For an
    // unknown kind symbol is left untouched.
    bool SymbolOf(const OleVariant &value, qint32 kind, TResolvedSymbol &symbol) const override
    {
        const qint32 k = NormalizeGeometryKind(kind);
        if (k == 0) return false;
        const TKind &data = Kinds[size_t(k - 1)];
        const int i = data.Index.Find(value);
        symbol = i < 0 ? data.Default : data.Rows[size_t(i)];
        return bool(symbol.Library);
    }
};

class TStdSymbolResolver : public TSymbolResolver {
public:
    struct TRange {
        qint32 First, Last, Delta;
        ComPtr<ISymbolLibrary> Library;
        QString Path;
    };
    struct TKind {
        std::vector<TRange> Ranges;
        TResolvedSymbol Default;
    };
    std::array<TKind, 3> Kinds;
    bool SymbolOf(const OleVariant &value, qint32 kind, TResolvedSymbol &symbol) const override
    {
        const qint32 k = NormalizeGeometryKind(kind);
        if (k == 0) return false;
        const TKind &data = Kinds[size_t(k - 1)];
        // The default stands unless a range holds the code, and also when the value does not
        // convert to an integer. The loop stops at the first match, so of overlapping ranges the
        // earlier one decides.
        symbol = data.Default;
        OleVariant v;
        if (ConvertTransferValue(value, varInt64, v)) {
            const qint64 code = v.AsInt64();
            for (const TRange &r : data.Ranges)
                if (code >= r.First && code <= r.Last) {
                    symbol = Resolved(qint32(code - r.Delta), r.Library, r.Path);
                    break;
                }
        }
        return bool(symbol.Library);
    }
};

class TSymbolTransferBase : public TTransferBase, public virtual ISymbolTransfer {
public:
    HRESULT getDefaultSymbol(qint32 kind, qint32 &number, OleVariant &library) override
    {
        TSymKind *k = Kind(kind);
        if (!k) return E_INVALIDARG;
        number = k->DefaultNumber;
        library = LibraryVariant(k->DefaultLibrary.get());
        return S_OK;
    }
    HRESULT setDefaultSymbol(qint32 kind, qint32 number, const OleVariant &library) override
    {
        TSymKind *k = Kind(kind);
        ComPtr<ISymbolLibrary> lib;
        QString path;
        // All arguments are checked before the first assignment, so a refused call leaves the
        // default symbol as it was.
        if (!k || FAILED(LibraryRefOfVariant(library, lib, path))) return E_INVALIDARG;
        k->DefaultNumber = number;
        k->DefaultLibrary = lib;
        k->DefaultPath = path;
        Changed();
        return S_OK;
    }
    // Compares objects, not paths, so a row that knows its library only by path does not count
    // until bind has attached one.
    bool usesLibrary(ISymbolLibrary *library) override
    {
        if (!library) return false;
        for (const TSymKind &k : FKinds) {
            if (SameObject(k.DefaultLibrary.get(), library)) return true;
            for (const TSymRow &r : k.Rows)
                if (r.Library && SameObject(r.Library.get(), library)) return true;
        }
        return false;
    }
    // Attaches library objects to defaults and rows by file path, ignoring case. bound tells that
    // the list was processed, even if some paths were not in it; S_FALSE reports those. Rows that
    // already have a library are looked up again, since their path was kept with the object.
    HRESULT bind(ITViewObjList *list, bool &bound) override
    {
        bound = false;
        if (!list) return E_POINTER;
        // The list's libraries by path (the first of a path wins).
        QHash<QString, ComPtr<ISymbolLibrary>> libraries;
        for (qint32 i = 0; i < list->count(); ++i) {
            ComPtr<ITViewObjEntry> entry;
            ComPtr<ISymbolLibrary> lib;
            // Entries that cannot be read or hold no library are passed over and do not make the
            // binding fail.
            if (FAILED(list->item(i, entry)) || !entry || FAILED(LibraryOfVariant(entry->object(), lib)) || !lib)
                continue;
            const QString key = lib->fileName().toLower();
            if (!libraries.contains(key)) libraries.insert(key, lib);
        }
        bool missing = false;
        auto find = [&libraries, &missing](ComPtr<ISymbolLibrary> &lib, const QString &path) {
            // An empty path means that no library is wanted, so it does not count as missing.
            if (path.isEmpty()) return;
            // The key must be lowered just as when the hash was filled. A path that is not found
            // leaves the library as it was, bound or not.
            const auto it = libraries.constFind(path.toLower());
            if (it != libraries.constEnd())
                lib = it.value();
            else
                missing = true;
        };
        for (TSymKind &k : FKinds) {
            find(k.DefaultLibrary, k.DefaultPath);
            for (TSymRow &r : k.Rows)
                find(r.Library, r.Path);
        }
        // A resolver built earlier holds the former library pointers, so it has to go.
        Changed();
        bound = true;
        return missing ? S_FALSE : S_OK;
    }
    HRESULT symbolOf(const OleVariant &value, qint32 kind, qint32 &number, OleVariant &library) override
    {
        // Matches in the derived classes uses the kind without testing it, so an unknown kind must
        // be turned away first.
        if (NormalizeGeometryKind(kind) == 0) return E_INVALIDARG;
        TResolvedSymbol s;
        // S_OK means that an entry holds the value, S_FALSE that number and library are those of
        // the default. The resolver's own result speaks only of the library and cannot tell the
        // two apart, hence the separate question.
        const bool found = Matches(value, kind);
        symbolResolver()->SymbolOf(value, kind, s);
        number = s.Number;
        library = LibraryVariant(s.Library.get());
        return found ? S_OK : S_FALSE;
    }
    TSymbolResolverPtr symbolResolver() override
    {
        // Made on demand and shared by all callers until Changed drops it. The symbol iterator
        // compares this pointer to notice that the rows changed.
        if (!FResolver) FResolver = BuildResolver();
        return FResolver;
    }

protected:
    std::array<TSymKind, 3> FKinds;
    TSymbolResolverPtr FResolver;

    TSymKind *Kind(qint32 kind)
    {
        const qint32 k = NormalizeGeometryKind(kind);
        return k == 0 ? nullptr : &FKinds[size_t(k - 1)];
    }
    void Changed() { FResolver.reset(); }
    // Must copy what a lookup needs out of FKinds, since callers may hold the resolver while the
    // rows are edited.
    virtual TSymbolResolverPtr BuildResolver() = 0;
    // Whether an entry (not the default) holds the value.
    virtual bool Matches(const OleVariant &value, qint32 kind) = 0;
    virtual QString ClassName() const = 0;
    virtual void WriteRow(QDomElement &e, const TSymRow &row) = 0;
    virtual TSymRow ReadRow(const QDomElement &e) = 0;

    // Also resets the value types and the default symbols, unlike removeAll, which clears the rows
    // only.
    void ClearKinds()
    {
        for (TSymKind &k : FKinds)
            k = TSymKind();
        Changed();
    }

public:
    HRESULT saveToXML(QDomDocument &doc, QDomElement &node, qint32, ISubstPathManager *paths) override
    {
        node = NewTable(doc, ClassName());
        // All three kinds are written, empty ones too, and numbered from 1 in the file.
        for (int i = 0; i < 3; ++i) {
            const TSymKind &k = FKinds[size_t(i)];
            QDomElement g = doc.createElement(QStringLiteral("Geometry"));
            g.setAttribute(QStringLiteral("Kind"), i + 1);
            g.setAttribute(QStringLiteral("ValueType"), k.ValueType);
            g.setAttribute(QStringLiteral("DefaultSymbol"), k.DefaultNumber);
            // Only the path goes into the file. For a bound library it is the object's current
            // file name, otherwise the stored path, so saving does not depend on an earlier bind.
            g.setAttribute(QStringLiteral("DefaultLibrary"),
                           StorePath(LibraryPathOf(k.DefaultLibrary.get(), k.DefaultPath), paths));
            for (const TSymRow &r : k.Rows) {
                QDomElement c = doc.createElement(RowTag());
                WriteRow(c, r);
                c.setAttribute(QStringLiteral("Library"), StorePath(r.LibraryPath(), paths));
                g.appendChild(c);
            }
            node.appendChild(g);
        }
        return S_OK;
    }
    HRESULT loadFromXML(QDomDocument &, const QDomElement &node, ISubstPathManager *paths) override
    {
        // The old content goes first and the new content arrives by one assignment at the end, so
        // a failed load leaves all kinds empty. A kind without a Geometry element keeps its
        // initial state: untyped, symbol 0, no rows.
        ClearKinds();
        try {
            CheckTable(node, ClassName());
            std::array<TSymKind, 3> kinds;
            for (const QDomElement &g : Children(node, QStringLiteral("Geometry"))) {
                const qint32 kind = IntAttr(g, QStringLiteral("Kind"));
                if (kind < 1 || kind > 3) BadTable(QStringLiteral("geometry kind %1").arg(kind));
                TSymKind &k = kinds[size_t(kind - 1)];
                k.ValueType = IntAttr(g, QStringLiteral("ValueType"));
                if (!IsTransferValueType(k.ValueType)) BadTable(QStringLiteral("value type %1").arg(k.ValueType));
                k.DefaultNumber = IntAttr(g, QStringLiteral("DefaultSymbol"));
                // Loading attaches no library objects: DefaultLibrary and the Library of each row
                // stay null and only their paths are set, so lookups report no library until bind
                // is called.
                k.DefaultPath = LoadPath(g.attribute(QStringLiteral("DefaultLibrary")), paths);
                for (const QDomElement &c : Children(g, RowTag())) {
                    TSymRow r = ReadRow(c);
                    // ReadRow leaves the library to this loop, as WriteRow leaves it to saveToXML,
                    // because both row formats share that attribute.
                    r.Path = LoadPath(c.attribute(QStringLiteral("Library")), paths);
                    k.Rows.push_back(r);
                }
            }
            FKinds = kinds;
        } catch (const EBadTransferTable &e) {
            return Fail(TRF_E_BAD_FORMAT, e.Message());
        }
        Changed();
        return S_OK;
    }

protected:
    virtual QString RowTag() const { return QStringLiteral("Entry"); }
};

class TStdSymbolTransfer : public TSymbolTransferBase, public IStdSymbolTransfer {
public:
    HRESULT items(qint32 kind, ComPtr<ITransferItems> &items) override
    {
        TSymKind *k = Kind(kind);
        if (!k) return E_INVALIDARG;
        std::vector<TTransferItem> list;
        for (const TSymRow &r : k->Rows) {
            TTransferItem item;
            item.Value = OleVariant::FromI4(r.First);
            item.Value2 = OleVariant::FromI4(r.Last);
            // In a standard range, Symbol carries the delta and not a symbol number; the segments
            // of the symbol iterator depend on this.
            item.Symbol = r.Delta;
            item.Library = r.Library;
            item.LibraryPath = r.LibraryPath();
            list.push_back(item);
        }
        items = MakeCom<TTransferItems>(std::move(list));
        return S_OK;
    }
    HRESULT addRange(qint32 kind, qint32 first, qint32 last, qint32 delta, const OleVariant &library) override
    {
        TSymKind *k = Kind(kind);
        ComPtr<ISymbolLibrary> lib;
        QString path;
        // A range of one code, with first equal to last, is valid. Overlaps are accepted, and the
        // range added first decides the codes they share.
        if (!k || last < first || FAILED(LibraryRefOfVariant(library, lib, path))) return E_INVALIDARG;
        TSymRow r;
        r.First = first;
        r.Last = last;
        r.Delta = delta;
        r.Library = lib;
        r.Path = path;
        k->Rows.push_back(r);
        Changed();
        return S_OK;
    }
    HRESULT removeRange(qint32 kind, qint32 first, qint32 last) override
    {
        TSymKind *k = Kind(kind);
        if (!k) return E_INVALIDARG;
        // Both ends must match exactly; a part of a range cannot be cut out. Only the first such
        // range goes, and returning at once avoids going on with an iterator that erase has made
        // invalid.
        for (auto it = k->Rows.begin(); it != k->Rows.end(); ++it)
            if (it->First == first && it->Last == last) {
                k->Rows.erase(it);
                Changed();
                return S_OK;
            }
        return S_FALSE;
    }
    HRESULT removeAll() override
    {
        // The default symbols stay, so symbolOf goes on answering with them and S_FALSE.
        for (TSymKind &k : FKinds)
            k.Rows.clear();
        Changed();
        return S_OK;
    }
    HRESULT symbolOfCode(qint32 kind, qint32 code, qint32 &number, OleVariant &library) override
    {
        TSymKind *k = Kind(kind);
        if (!k) return E_INVALIDARG;
        // Answers from the ranges alone: a miss gives 0, an empty library and S_FALSE, where
        // symbolOf would give the default symbol. In the range 100 to 199 with a delta of 90, code
        // 199 gives symbol 109.
        for (const TSymRow &r : k->Rows)
            if (code >= r.First && code <= r.Last) {
                number = code - r.Delta;
                library = LibraryVariant(r.Library.get());
                return S_OK;
            }
        number = 0;
        library = OleVariant();
        return S_FALSE;
    }

protected:
    TSymbolResolverPtr BuildResolver() override
    {
        // The ranges are copied in row order, which the resolver needs to let the first matching
        // one win.
        auto r = std::make_shared<TStdSymbolResolver>();
        for (size_t i = 0; i < 3; ++i) {
            const TSymKind &k = FKinds[i];
            r->Kinds[i].Default = Resolved(k.DefaultNumber, k.DefaultLibrary, k.DefaultPath);
            for (const TSymRow &row : k.Rows)
                r->Kinds[i].Ranges.push_back({row.First, row.Last, row.Delta, row.Library, row.Path});
        }
        return r;
    }
    bool Matches(const OleVariant &value, qint32 kind) override
    {
        OleVariant v;
        if (!ConvertTransferValue(value, varInt64, v)) return false;
        // Kind is not null here, because symbolOf has refused unknown kinds. The test must include
        // both ends just as TStdSymbolResolver does, or the S_OK of symbolOf would not fit the
        // symbol returned.
        for (const TSymRow &r : Kind(kind)->Rows)
            if (v.AsInt64() >= r.First && v.AsInt64() <= r.Last) return true;
        return false;
    }
    QString ClassName() const override { return QStringLiteral("StdSymbolTransfer"); }
    QString RowTag() const override { return QStringLiteral("Range"); }
    void WriteRow(QDomElement &e, const TSymRow &row) override
    {
        e.setAttribute(QStringLiteral("First"), row.First);
        e.setAttribute(QStringLiteral("Last"), row.Last);
        e.setAttribute(QStringLiteral("Delta"), row.Delta);
    }
    TSymRow ReadRow(const QDomElement &e) override
    {
        TSymRow r;
        r.First = IntAttr(e, QStringLiteral("First"));
        r.Last = IntAttr(e, QStringLiteral("Last"));
        r.Delta = IntAttr(e, QStringLiteral("Delta"));
        // The same rule as in addRange. The iterator counts last - first + 1 codes for a range,
        // which must not fall below one.
        if (r.Last < r.First) BadTable(QStringLiteral("a range whose last code is below its first"));
        return r;
    }
};

class TSymbolTransferByVariant : public TSymbolTransferBase, public virtual ISymbolTransferByVariant {
public:
    HRESULT items(qint32 kind, ComPtr<ITransferItems> &items) override
    {
        TSymKind *k = Kind(kind);
        if (!k) return E_INVALIDARG;
        std::vector<TTransferItem> list;
        list.reserve(k->Rows.size());
        for (const TSymRow &r : k->Rows)
            list.push_back(ItemOfRow(r));
        items = MakeCom<TTransferItems>(std::move(list));
        return S_OK;
    }
    // One row of a kind as an item, without copying the others: the iterator reads the rows one by one, and a
    // copy of every row per read made a walk over the rows quadratic.
    qint32 RowCount(qint32 kind)
    {
        const TSymKind *k = Kind(kind);
        return k ? qint32(k->Rows.size()) : 0;
    }
    HRESULT RowItem(qint32 kind, qint32 index, TTransferItem &item)
    {
        const TSymKind *k = Kind(kind);
        if (!k) return E_INVALIDARG;
        // Tested against the rows as they are now, since they may have changed after the caller
        // asked for RowCount.
        if (index < 0 || size_t(index) >= k->Rows.size()) return DISP_E_BADINDEX;
        item = ItemOfRow(k->Rows[size_t(index)]);
        return S_OK;
    }
    HRESULT getValueType(qint32 kind, qint32 &valueType) override
    {
        TSymKind *k = Kind(kind);
        if (!k) return E_INVALIDARG;
        valueType = k->ValueType;
        return S_OK;
    }
    // Concerns one kind; the others keep their types. Rows whose value, or upper bound in a range,
    // does not convert are dropped, and the rest keep their order and symbols.
    HRESULT setValueType(qint32 kind, qint32 valueType) override
    {
        TSymKind *k = Kind(kind);
        if (!k || !IsTransferValueType(valueType)) return E_INVALIDARG;
        std::vector<TSymRow> kept;
        for (TSymRow r : k->Rows) {
            if (!ConvertTransferValue(r.Value, valueType, r.Value)) continue;
            if (FRange && !ConvertTransferValue(r.Value2, valueType, r.Value2)) continue;
            kept.push_back(r);
        }
        k->Rows = std::move(kept);
        k->ValueType = valueType;
        Changed();
        return S_OK;
    }
    HRESULT removeAll() override
    {
        // Value types and default symbols stay, so rows added later are still converted to the
        // type of their kind.
        for (TSymKind &k : FKinds)
            k.Rows.clear();
        Changed();
        return S_OK;
    }

protected:
    explicit TSymbolTransferByVariant(bool range)
        : FRange(range)
    {
    }
    const bool FRange;

    static TTransferItem ItemOfRow(const TSymRow &r)
    {
        TTransferItem item;
        item.Value = r.Value;
        item.Value2 = r.Value2;
        item.Symbol = r.Number;
        item.Library = r.Library;
        item.LibraryPath = r.LibraryPath();
        item.Description = r.Description;
        item.Description2 = r.Description2;
        return item;
    }

    // Serves tables and ranges: upper is null for a table, whose rows then keep an empty Value2.
    // The row is completed first and appended last, so a refused argument changes nothing.
    HRESULT AddRow(qint32 kind, const OleVariant &value, const OleVariant *upper, qint32 number,
                   const OleVariant &library)
    {
        TSymKind *k = Kind(kind);
        ComPtr<ISymbolLibrary> lib;
        QString path;
        if (!k || FAILED(LibraryRefOfVariant(library, lib, path))) return E_INVALIDARG;
        TSymRow r;
        if (!ConvertTransferValue(value, k->ValueType, r.Value)) return E_INVALIDARG;
        if (upper) {
            int c = 0;
            // The converted bounds are compared, not the given ones: in an integer kind 2.1 and
            // 2.2 both become 2, which would be an empty interval and is refused.
            if (!ConvertTransferValue(*upper, k->ValueType, r.Value2) || !CompareTransferValues(r.Value, r.Value2, c)
                || c >= 0)
                return E_INVALIDARG;
        }
        r.Number = number;
        r.Library = lib;
        r.Path = path;
        k->Rows.push_back(r);
        Changed();
        return S_OK;
    }
    // The row whose value (lower bound) equals the value.
    TSymRow *FindRow(qint32 kind, const OleVariant &value)
    {
        TSymKind *k = Kind(kind);
        OleVariant v;
        if (!k || !ConvertTransferValue(value, k->ValueType, v)) return nullptr;
        // The pointer returned leads into Rows and is valid only until the rows change. The
        // callers use it at once to set descriptions, which no resolver holds, so they need no
        // Changed.
        for (TSymRow &r : k->Rows) {
            int c = 1;
            if (CompareTransferValues(r.Value, v, c) && c == 0) return &r;
        }
        return nullptr;
    }
    TSymbolResolverPtr BuildResolver() override
    {
        auto r = std::make_shared<TSymbolIndexResolver>();
        for (size_t i = 0; i < 3; ++i) {
            const TSymKind &k = FKinds[i];
            auto &data = r->Kinds[i];
            data.Default = Resolved(k.DefaultNumber, k.DefaultLibrary, k.DefaultPath);
            std::vector<OleVariant> values;
            std::vector<std::pair<OleVariant, OleVariant>> bounds;
            for (const TSymRow &row : k.Rows) {
                // data.Rows grows in step with values and bounds, so the index that Find returns
                // is also the position of the resolved symbol.
                data.Rows.push_back(Resolved(row.Number, row.Library, row.Path));
                values.push_back(row.Value);
                bounds.emplace_back(row.Value, row.Value2);
            }
            if (FRange)
                data.Index.BuildRange(k.ValueType, bounds);
            else
                data.Index.BuildTable(k.ValueType, values);
        }
        return r;
    }
    bool Matches(const OleVariant &value, qint32 kind) override
    {
        // Called for its effect: it fills FResolver again if a change has dropped it.
        symbolResolver();
        // The cast holds because BuildResolver of this class made the object. A derived class that
        // builds another resolver type must override Matches as well. The subscript below needs a
        // known kind, which symbolOf has made sure of.
        const auto *r = static_cast<const TSymbolIndexResolver *>(FResolver.get());
        return r->Kinds[size_t(NormalizeGeometryKind(kind) - 1)].Index.Find(value) >= 0;
    }
    QString ClassName() const override
    {
        return FRange ? QStringLiteral("RangeSymbolTransferByVariant") : QStringLiteral("TableSymbolTransferByVariant");
    }
    void WriteRow(QDomElement &e, const TSymRow &row) override
    {
        if (FRange) {
            WriteValue(e, QStringLiteral("VT"), QStringLiteral("Lower"), row.Value);
            WriteValue(e, QStringLiteral("VT2"), QStringLiteral("Upper"), row.Value2);
        } else {
            WriteValue(e, QStringLiteral("VT"), QStringLiteral("Value"), row.Value);
        }
        e.setAttribute(QStringLiteral("Symbol"), row.Number);
        e.setAttribute(QStringLiteral("Description"), row.Description);
        if (FRange) e.setAttribute(QStringLiteral("Description2"), row.Description2);
    }
    TSymRow ReadRow(const QDomElement &e) override
    {
        TSymRow r;
        if (FRange) {
            r.Value = ReadValue(e, QStringLiteral("VT"), QStringLiteral("Lower"));
            r.Value2 = ReadValue(e, QStringLiteral("VT2"), QStringLiteral("Upper"));
            int c = 0;
            // Repeats the rule of AddRow, because rows read from an element do not pass through
            // it.
            if (!CompareTransferValues(r.Value, r.Value2, c) || c >= 0)
                BadTable(QStringLiteral("an interval whose lower bound is not below its upper bound"));
        } else {
            r.Value = ReadValue(e, QStringLiteral("VT"), QStringLiteral("Value"));
        }
        r.Number = IntAttr(e, QStringLiteral("Symbol"));
        r.Description = e.attribute(QStringLiteral("Description"));
        r.Description2 = e.attribute(QStringLiteral("Description2"));
        return r;
    }
};

class TTableSymbolTransfer : public TSymbolTransferByVariant, public ITableSymbolTransferByVariant {
public:
    TTableSymbolTransfer()
        : TSymbolTransferByVariant(false)
    {
    }
    HRESULT addRow(qint32 kind, const OleVariant &value, qint32 number, const OleVariant &library) override
    {
        return AddRow(kind, value, nullptr, number, library);
    }
    HRESULT setDescription(qint32 kind, const OleVariant &value, const QString &description) override
    {
        // FindRow returns null for an unknown kind as well as for a missing row, so the kind is
        // tested first to give E_INVALIDARG and not S_FALSE.
        if (NormalizeGeometryKind(kind) == 0) return E_INVALIDARG;
        TSymRow *r = FindRow(kind, value);
        if (!r) return S_FALSE;
        r->Description = description;
        return S_OK;
    }
};

class TRangeSymbolTransfer : public TSymbolTransferByVariant, public IRangeSymbolTransferByVariant {
public:
    TRangeSymbolTransfer()
        : TSymbolTransferByVariant(true)
    {
    }
    HRESULT addRow(qint32 kind, const OleVariant &lower, const OleVariant &upper, qint32 number,
                   const OleVariant &library) override
    {
        return AddRow(kind, lower, &upper, number, library);
    }
    HRESULT setDescriptions(qint32 kind, const OleVariant &lower, const QString &description,
                            const QString &description2) override
    {
        if (NormalizeGeometryKind(kind) == 0) return E_INVALIDARG;
        // The lower bound alone names the row. When several rows share it, the first one gets the
        // descriptions.
        TSymRow *r = FindRow(kind, lower);
        if (!r) return S_FALSE;
        r->Description = description;
        r->Description2 = description2;
        return S_OK;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Iterators

class TColorTransferIterator : public TComObject, public IColorTransferIterator {
public:
    HRESULT attach(const ComPtr<IUnknown> &transfer) override
    {
        // Both interfaces are asked for before a member is touched, so a refused object leaves the
        // iterator on its former transfer. On success both members are set, which also clears the
        // one that no longer applies.
        ComPtr<IColorTransferByVariant> byVariant = transfer.query<IColorTransferByVariant>();
        ComPtr<IMirelColorTransfer> standard = transfer.query<IMirelColorTransfer>();
        if (!byVariant && !standard) return E_INVALIDARG;
        FByVariant = byVariant;
        FStandard = standard;
        return S_OK;
    }
    qint32 count() override
    {
        if (FByVariant) return FByVariant->count();
        // A standard transfer has no entries; its fixed codes 0 to 15 are listed in their place.
        return FStandard ? 16 : 0;
    }
    HRESULT getItem(qint32 index, TTransferItem &item) override
    {
        if (FByVariant) return FByVariant->item(index, item);
        if (!FStandard || index < 0 || index >= 16) return DISP_E_BADINDEX;
        item = TTransferItem();
        item.Value = OleVariant::FromI4(index);
        item.Color = FStandard->colorOfCode(index);
        return S_OK;
    }

private:
    ComPtr<IColorTransferByVariant> FByVariant;
    ComPtr<IMirelColorTransfer> FStandard;
};

class TSymbolTransferIterator : public TComObject, public ISymbolTransferIterator {
public:
    qint32 kind() override { return FKind; }
    HRESULT setKind(qint32 kind) override
    {
        if (NormalizeGeometryKind(kind) == 0) return E_INVALIDARG;
        // Stored in normalized form, so that a kind given in another form does not make the
        // segment cache look outdated.
        FKind = NormalizeGeometryKind(kind);
        return S_OK;
    }
    HRESULT attach(const ComPtr<IUnknown> &transfer) override
    {
        ComPtr<ISymbolTransfer> t = transfer.query<ISymbolTransfer>();
        if (!t) return E_INVALIDARG;
        FTransfer = t;
        return S_OK;
    }
    qint32 count() override
    {
        // Table and range transfers of this server are read in place, other non-standard ones
        // through a collection, and standard ones by the symbols in their ranges. getItem must
        // choose in the same order, or its indexes would not fit this count.
        if (TSymbolTransferByVariant *own = OwnByVariant())
            return own->RowCount(FKind);
        ComPtr<ITransferItems> items;
        if (!FTransfer || FAILED(FTransfer->items(FKind, items))) return 0;
        if (!IsStandard()) return items->count();
        qint64 n = 0;
        for (const TSegment &segment : Listed())
            n += segment.Count();
        // Summed at 64 bits and cut off at the largest qint32: one unbound range over all 32-bit
        // codes already has 4294967296 items.
        return qint32(qMin<qint64>(n, 0x7FFFFFFF));
    }
    HRESULT getItem(qint32 index, TTransferItem &item) override
    {
        if (TSymbolTransferByVariant *own = OwnByVariant())
            return own->RowItem(FKind, index, item);
        ComPtr<ITransferItems> items;
        if (!FTransfer || FAILED(FTransfer->items(FKind, items))) return DISP_E_BADINDEX;
        if (!IsStandard()) return items->item(index, item);
        if (index < 0) return DISP_E_BADINDEX;
        // One item per symbol the ranges' libraries have, in range order.
        qint64 rest = index;
        // rest is the index within the current segment. With segments of 3 and 5 codes, index 4
        // skips the first, leaves rest at 1 and gives the second code of the second segment.
        for (const TSegment &segment : Listed()) {
            const qint64 n = segment.Count();
            if (rest < n) {
                const qint32 code = segment.Every ? qint32(segment.Range.Value.AsInteger() + rest)
                                                  : segment.Codes[size_t(rest)];
                item = TTransferItem();
                item.Value = OleVariant::FromI4(code);
                // Range.Symbol is the delta, so this is the number inside the library: code 102
                // with a delta of 90 is symbol 12.
                item.Symbol = code - segment.Range.Symbol;
                item.Library = segment.Range.Library;
                item.LibraryPath = segment.Range.LibraryPath;
                return S_OK;
            }
            rest -= n;
        }
        return DISP_E_BADINDEX;
    }
    HRESULT symbolOfValue(const OleVariant &value, qint32 &number, OleVariant &library) override
    {
        if (!FTransfer) return E_UNEXPECTED;
        return FTransfer->symbolOf(value, FKind, number, library);
    }

private:
    // The items of one range of a standard transfer: the codes of the symbols its library has, or, while the range's
    // library is not bound (or shows no content), every code of the range.
    struct TSegment {
        TTransferItem Range; // Value, Value2: first and last code; Symbol: the delta
        TSymbolLibrarySnapshotPtr Content;
        bool Every = false;
        std::vector<qint32> Codes;
        qint64 Count() const
        {
            // Both ends belong to the range, hence the + 1: 100 to 199 are 100 codes. The first
            // operand is widened so that a very wide range does not overflow.
            return Every ? qint64(Range.Value2.AsInteger()) - Range.Value.AsInteger() + 1 : qint64(Codes.size());
        }
    };
    qint32 FKind = 1;
    ComPtr<ISymbolTransfer> FTransfer;
    // The segments of the standard transfer for FKind, made again when the transfer, the kind or a library's content
    // changed since.
    std::vector<TSegment> FSegments;
    // Together with FSegmentsTransfer and FSegmentsKind, what the segments were made for. Holding
    // the old resolver keeps it alive, so a new one cannot turn up at the same address and pass
    // for unchanged.
    TSymbolResolverPtr FSegmentsOf;
    ComPtr<ISymbolTransfer> FSegmentsTransfer;
    qint32 FSegmentsKind = 0;

    const std::vector<TSegment> &Listed()
    {
        const TSymbolResolverPtr resolver = FTransfer->symbolResolver();
        // Changed drops the transfer's resolver, so the same pointer stands for the same rows.
        bool valid = resolver && resolver == FSegmentsOf && FSegmentsTransfer.get() == FTransfer.get()
            && FSegmentsKind == FKind;
        // A library's content can change without the transfer taking part, so each snapshot is
        // compared with the one the codes came from. Segments without a library have nothing to
        // compare.
        for (size_t i = 0; valid && i < FSegments.size(); ++i)
            valid = !FSegments[i].Range.Library || FSegments[i].Range.Library->snapshot() == FSegments[i].Content;
        if (valid) return FSegments;
        FSegments.clear();
        FSegmentsOf = resolver;
        FSegmentsTransfer = FTransfer;
        FSegmentsKind = FKind;
        ComPtr<ITransferItems> items;
        if (FAILED(FTransfer->items(FKind, items)) || !items) return FSegments;
        for (qint32 i = 0; i < items->count(); ++i) {
            TSegment segment;
            if (FAILED(items->item(i, segment.Range))) continue;
            const qint64 first = segment.Range.Value.AsInteger(), last = segment.Range.Value2.AsInteger();
            const qint64 delta = segment.Range.Symbol;
            if (segment.Range.Library)
                segment.Content = segment.Range.Library->snapshot();
            if (segment.Content) {
                // Turns codes into symbol numbers: 100 to 199 with a delta of 90 asks the library
                // for 10 to 109, and its symbols 10 and 12 are listed as codes 100 and 102. The
                // bounds are computed at 64 bits and clipped, because first - delta can leave the
                // 32-bit range.
                const qint64 low = qMax<qint64>(first - delta, INT32_MIN), high = qMin<qint64>(last - delta, INT32_MAX);
                // Clipping can leave an empty interval, when all the numbers lie outside 32 bits;
                // the segment then stays without codes.
                if (low <= high)
                    for (qint32 number : segment.Content->Numbers(FKind, qint32(low), qint32(high)))
                        segment.Codes.push_back(qint32(number + delta));
            } else {
                segment.Every = true;
            }
            FSegments.push_back(std::move(segment));
        }
        return FSegments;
    }
    // Goes by the interface and not by the class, so a standard transfer of another implementation
    // is listed symbol by symbol as well.
    bool IsStandard() const { return bool(FTransfer.query<IStdSymbolTransfer>()); }
    // A table or range transfer of this server, read row by row.
    TSymbolTransferByVariant *OwnByVariant() const { return dynamic_cast<TSymbolTransferByVariant *>(FTransfer.get()); }
};

// ---------------------------------------------------------------------------------------------------------------
// View-object list

class TLibraryEntry : public TComObject, public ITViewObjEntry {
public:
    QString name() override { return FName; }
    void setName(const QString &name) override { FName = name; }
    OleVariant object() override { return FObject; }
    HRESULT setObject(const OleVariant &object) override
    {
        ComPtr<ISymbolLibrary> lib;
        // An empty variant passes, since LibraryOfVariant takes it as no library. Anything else
        // that is not a library is refused before FObject changes.
        if (FAILED(LibraryOfVariant(object, lib))) return E_INVALIDARG;
        FObject = object;
        return S_OK;
    }

private:
    QString FName;
    OleVariant FObject;
};

class TViewObjList : public TComObject, public ITViewObjList {
public:
    HRESULT add(qint32 where, ITViewObjEntry *entry) override
    {
        // Null is refused here, so item hands out a real entry for each valid index.
        if (!entry) return E_POINTER;
        FItems.push_back(ComPtr<ITViewObjEntry>(entry));
        return S_OK;
    }
    qint32 count() override { return qint32(FItems.size()); }
    HRESULT item(qint32 index, ComPtr<ITViewObjEntry> &entry) override
    {
        if (index < 0 || index >= count()) return DISP_E_BADINDEX;
        entry = FItems[size_t(index)];
        return S_OK;
    }

private:
    std::vector<ComPtr<ITViewObjEntry>> FItems;
};

// The cast goes through TComObject, so that the IUnknown handed out is the one of that base,
// whichever interfaces T brings with it.
template<class T>
TComCreator CreatorOf()
{
    return [] { return ComPtr<IUnknown>(static_cast<IUnknown *>(static_cast<TComObject *>(new T()))); };
}

} // namespace

void RegisterTransferServer()
{
    // Makes repeated calls harmless: the flag is set before the first registration and is not
    // reset, so later calls return at once.
    static bool registered = false;
    if (registered) return;
    registered = true;
    RegisterComClass(PROGID_MIRELCOLORTRANSFER, CreatorOf<TMirelColorTransfer>());
    RegisterComClass(PROGID_TABLECOLORTRANSFER, CreatorOf<TTableColorTransfer>());
    RegisterComClass(PROGID_RANGECOLORTRANSFER, CreatorOf<TRangeColorTransfer>());
    RegisterComClass(PROGID_COLORTRANSFERITERATOR, CreatorOf<TColorTransferIterator>());
    RegisterComClass(PROGID_STDSYMBOLTRANSFER, CreatorOf<TStdSymbolTransfer>());
    RegisterComClass(PROGID_TABLESYMBOLTRANSFER, CreatorOf<TTableSymbolTransfer>());
    RegisterComClass(PROGID_RANGESYMBOLTRANSFER, CreatorOf<TRangeSymbolTransfer>());
    RegisterComClass(PROGID_SYMBOLTRANSFERITERATOR, CreatorOf<TSymbolTransferIterator>());
    RegisterComClass(PROGID_TVIEWOBJLIST, CreatorOf<TViewObjList>());
    RegisterComClass(PROGID_TLIBRARYENTRY, CreatorOf<TLibraryEntry>());
}
