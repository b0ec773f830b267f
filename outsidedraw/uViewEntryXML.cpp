// The element "ViewEntry" of a view entry: one typed value element per property (AppendVariantElement), the
// transfers as their IDs in hexadecimal ("ColorTrf", "SymbolTrf", "ColorTrf2", "SymbolTrf2" ... for Transfer1 to
// Transfer8), the coordinate transformation as its source and target systems ("CSTransfObj") and the expression
// properties as "P02" ... "P36" (their expression texts, which the legend replaces by its expressions' IDs).
#include "outsidedraw/uMirOcxCtr.h"

#include "foundation/uDOMUtils.h"
#include "foundation/uXmlNodes.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRFormixIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRTransferIntf.h"
#include "platform/uPlatformLog.h"

#include <QHash>
#include <algorithm>
#include <cstdint>

std::function<ComPtr<IUnknown>(qint32)> TViewEntry::TransferLookup;
std::function<ComPtr<IUnknown>(qint32, qint32)> TViewEntry::TransformationLookup;

namespace {

const QString VIEWENTRY_ELEMENT = QStringLiteral("ViewEntry");
const QString CSTRANSF_ELEMENT = QStringLiteral("CSTransfObj");

// The element of TransferN (odd: colour transfers, even: symbol transfers).
QString TransferElement(qint32 n)
{
    const qint32 pair = (n + 1) / 2;
    return QString(n % 2 ? "ColorTrf" : "SymbolTrf") + (pair > 1 ? QString::number(pair) : QString());
}

// The transfer number of an element name; 0 for none.
qint32 TransferNumberOf(const QString &element)
{
    static const QStringList names = [] {
        QStringList list;
        for (qint32 n = 1; n <= 8; ++n)
            list << TransferElement(n);
        return list;
    }();
    for (qint32 n = 1; n <= 8; ++n)
        if (element.compare(names[n - 1], Qt::CaseInsensitive) == 0)
            return n;
    return 0;
}

// The expression elements and the numbers of their Mode/Value pairs.
const QList<std::pair<QString, qint32>> &ExpressionElements()
{
    static const QList<std::pair<QString, qint32>> list = {{"P02", 1}, {"P04", 2}, {"P06", 3}, {"P08", 4},
                                                           {"P11", 5}, {"P12", 6}, {"P34", 7}, {"P36", 8}};
    return list;
}

// The text of a reference element: its "Value", else its own text (a DOM element's: the text of all it holds).
QString ReferenceText(const TXmlNode &e)
{
    static const QString value = QStringLiteral("Value");
    if (e.hasAttribute(value))
        return e.attribute(value, QString()).trimmed();
    return (e.isLight() ? e.text(false) : e.domNode().toElement().text()).trimmed();
}

// What a child of "ViewEntry" is to the reading.
struct TChildRole {
    qint32 Transfer = 0; // TransferN
    bool Kind = false;
    bool Transformation = false;
    bool Expression = false; // a "P" element (the legend gives the expression handlers back)
    bool DataEntry = false;
};

// The role of a child by its name, compared without regard to case. A name of ASCII letters is told by its ready
// name (the same comparison); another is compared letter by letter.
TChildRole RoleOf(const QString &Name, const TViewEntry::TName *Id)
{
    static const QHash<const TViewEntry::TName *, TChildRole> roles = [] {
        QHash<const TViewEntry::TName *, TChildRole> r;
        for (qint32 n = 1; n <= 8; ++n)
            r[TViewEntry::NameOf(TransferElement(n))].Transfer = n;
        r[TViewEntry::NameOf(QStringLiteral("Kind"))].Kind = true;
        r[TViewEntry::NameOf(CSTRANSF_ELEMENT)].Transformation = true;
        for (const auto &[element, n] : ExpressionElements())
            r[TViewEntry::NameOf(element)].Expression = true;
        r[TViewEntry::NameOf(QStringLiteral("DataEntry"))].DataEntry = true;
        return r;
    }();
    const bool ascii = std::all_of(Name.cbegin(), Name.cend(), [](QChar c) { return c.unicode() < 128; });
    if (ascii)
        return roles.value(Id);
    TChildRole role;
    role.Transfer = TransferNumberOf(Name);
    role.Kind = Name.compare(QStringLiteral("Kind"), Qt::CaseInsensitive) == 0;
    role.Transformation = Name.compare(CSTRANSF_ELEMENT, Qt::CaseInsensitive) == 0;
    for (const auto &[element, n] : ExpressionElements())
        role.Expression = role.Expression || Name.compare(element, Qt::CaseInsensitive) == 0;
    role.DataEntry = Name.compare(QStringLiteral("DataEntry"), Qt::CaseInsensitive) == 0;
    return role;
}

void AppendText(const TXmlOut &parent, const QString &name, const QString &text)
{
    AppendVariantElement(parent, name, OleVariant(text));
}

} // namespace

HRESULT TViewEntry::saveToXML(QDomDocument &doc, QDomElement &node, qint32, ISubstPathManager *paths)
{
    node = doc.createElement(VIEWENTRY_ELEMENT); // the document's own call: a new document gets its content here
    WriteXmlContent(TXmlOut(node), paths);
    return S_OK;
}

TXmlOut TViewEntry::WriteXml(const TXmlOut &Parent, ISubstPathManager *paths)
{
    const TXmlOut element = Parent.createElement(VIEWENTRY_ELEMENT);
    if (element.isNull() || !Parent.appendChild(element))
        return TXmlOut();
    WriteXmlContent(element, paths);
    return element;
}

void TViewEntry::WriteXmlContent(const TXmlOut &node, ISubstPathManager *paths)
{
    // The value properties that hold expressions are written as their "P" elements; each element with the ready
    // names of its "Mode<n>" and "Value<n>", made once.
    struct TExpressionPair {
        QString Element;
        const TName *Mode, *Value;
    };
    static const std::vector<TExpressionPair> pairs = [] {
        std::vector<TExpressionPair> list;
        for (const auto &[element, n] : ExpressionElements())
            list.push_back(
                {element, NameOf(QStringLiteral("Mode%1").arg(n)), NameOf(QStringLiteral("VALUE%1").arg(n))});
        return list;
    }();
    QSet<QString> expressionValues;
    for (const TExpressionPair &pair : pairs) {
        const QString &element = pair.Element;
        const qint32 mode = IntOf(pair.Mode, -1);
        const TProperty *property = Find(pair.Value);
        const OleVariant value = property ? property->Value : OleVariant();
        if ((mode == 2 || mode == 8) && value.IsInterface()) {
            expressionValues.insert(KeyOf(property->Id));
            QString text;
            if (const auto handler = value.AsUnknown() ? value.AsUnknown().query<IFormixHandler>()
                                                       : ComPtr<IFormixHandler>())
                handler->expression(text);
            try {
                AppendText(node, element, text);
            } catch (...) {
                DebugLogException(QStringLiteral("TViewEntry.saveToXML - expression value"));
            }
        }
    }
    for (const auto &property : FProperties) {
        const QString &key = KeyOf(property->Id);
        const OleVariant &value = property->Value;
        const QString &name = property->Name;
        try {
            if (key.startsWith(QStringLiteral("TRANSFER"))) {
                bool ok = false;
                const qint32 n = key.mid(8).toInt(&ok);
                const auto identity = value.IsInterface() && value.AsUnknown()
                                          ? value.AsUnknown().query<ITransferIdentity>()
                                          : ComPtr<ITransferIdentity>();
                if (ok && n >= 1 && n <= 8 && identity) {
                    const QString hex = QString::number(quint32(identity->transferID()), 16).toUpper();
                    AppendVariantElement(node, TransferElement(n), OleVariant(hex)).setText(hex);
                }
                continue;
            }
            if (key == "TRANSFORMATION") {
                const auto trf = value.IsInterface() && value.AsUnknown()
                                     ? value.AsUnknown().query<IMRPointTransformation>()
                                     : ComPtr<IMRPointTransformation>();
                if (trf)
                    AppendText(node, CSTRANSF_ELEMENT,
                               QStringLiteral("%1;%2").arg(trf->sourceID()).arg(trf->targetID()));
                continue;
            }
            if (expressionValues.contains(key) || value.IsInterface() || value.IsEmpty() || value.IsArray())
                continue; // objects the entry cannot write (the legend writes its selection and description entries)
            const quint16 vt = VarType(value);
            if (key == "DATAENTRY" && value.IsString() && paths) // a raster's file, by its substitute name
                AppendVariantElement(node, name, OleVariant(paths->substitutePath(value.AsString())));
            else if (vt == varInteger || vt == varDouble || value.IsString() || vt == varBoolean || value.IsNull())
                AppendVariantElement(node, name, value);
            else if (value.IsOrdinal() && value.AsInt64() >= INT32_MIN && value.AsInt64() <= INT32_MAX)
                AppendVariantElement(node, name, OleVariant(qint32(value.AsInt64()))); // read back as an integer
            else if (value.IsNumeric())
                AppendVariantElement(node, name, OleVariant(value.AsDouble()));
            else
                AppendVariantElement(node, name, OleVariant(value.AsString()));
        } catch (...) {
            // A property that has no text is left out; the others are written.
            DebugLogException(QStringLiteral("TViewEntry.saveToXML - property"));
        }
    }
}

HRESULT TViewEntry::loadFromXML(QDomDocument &, const QDomElement &node, ISubstPathManager *paths)
{
    return ReadXml(TXmlNode(node), paths);
}

HRESULT TViewEntry::ReadXml(const TXmlNode &node, ISubstPathManager *paths)
{
    if (node.isNull())
        return E_INVALIDARG;
    const auto setValue = [this](const TName *id, const QString &name, const OleVariant &value) {
        const bool wasBad = !FBadProperties.isEmpty() && FBadProperties.contains(KeyOf(id));
        if (SetValue(id, name, value) != S_OK && !wasBad)
            FBadProperties.removeOne(KeyOf(id)); // a child of the wrong type is ignored; the entry stays valid
    };
    // One number converter reads all the values (none: no value is read); each thread keeps one.
    thread_local ComPtr<IDataConvertMR> converter;
    if (!converter) {
        try {
            converter = CoDataConvertMR::Create();
        } catch (...) {
            DebugLogException(QStringLiteral("TViewEntry.loadFromXML - number converter"));
        }
    }
    // The children with their names and roles, looked up once for both passes.
    struct TChild {
        TXmlNode Node;
        QString Name;
        const TName *Id;
        TChildRole Role;
    };
    std::vector<TChild> children;
    for (TXmlNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        QString name = child.nodeName();
        const TName *id = NameOf(name);
        const TChildRole role = RoleOf(name, id);
        children.push_back({child, std::move(name), id, role});
    }
    // The kind first: it decides how some properties are read.
    for (int pass = 0; pass < 2; ++pass) {
        for (const TChild &each : children) {
            const TXmlNode &child = each.Node;
            const QString &name = each.Name;
            const TName *id = each.Id;
            const TChildRole &role = each.Role;
            if (role.Kind != (pass == 0))
                continue;
            if (const qint32 n = role.Transfer) {
                bool ok = false;
                const qint32 transferId = qint32(ReferenceText(child).toUInt(&ok, 16));
                if (ok && TransferLookup)
                    if (const ComPtr<IUnknown> transfer = TransferLookup(transferId)) {
                        const QString property = QStringLiteral("Transfer%1").arg(n);
                        setValue(NameOf(property), property, OleVariant(transfer));
                    }
                continue;
            }
            if (role.Transformation) {
                const QStringList ids = ReferenceText(child).split(';');
                bool ok1 = false, ok2 = false;
                const qint32 source = ids.size() == 2 ? ids[0].toInt(&ok1) : 0;
                const qint32 target = ids.size() == 2 ? ids[1].toInt(&ok2) : 0;
                if (ok1 && ok2 && TransformationLookup)
                    if (const ComPtr<IUnknown> trf = TransformationLookup(source, target)) {
                        static const QString property = QStringLiteral("Transformation");
                        setValue(NameOf(property), property, OleVariant(trf));
                    }
                continue;
            }
            if (role.Expression)
                continue; // the legend gives the expression handlers back
            OleVariant value;
            if (!ReadVariantElement(child, value, converter.get()))
                continue;
            if (paths && value.IsString() && role.DataEntry)
                value = OleVariant(paths->expandPath(value.AsString()));
            setValue(id, name, value);
        }
    }
    return S_OK;
}
