#include "foundation/uDOMUtils.h"

#include "foundation/uXmlNodes.h"

#include "outside/uMRCoClasses.h"
#include "outside/uMirOcxIntf.h"
#include "platform/uSysUtils.h"

#include <QCursor>
#include <QLocale>
#include <cmath>
#include <optional>
#include <algorithm>
#include <cstring>
#include <vector>
#include <QHash>
#include <QSet>
#include <QIODevice>
#include <QDomAttr>
#include <QDomNamedNodeMap>

namespace {
enum : int {
    kfLeft = 1,
    kfRight = 2,
    kfShift = 4,
    kfCtrl = 8,
    kfMiddle = 16,
};

// The number format of XML attributes for one conversion: '.' as the decimal separator, and a thousands
// separator that cannot be taken for it.
class TXmlNumberFormat {
public:
    TXmlNumberFormat()
        : FDecimal(FormatSettings().DecimalSeparator)
        , FThousand(FormatSettings().ThousandSeparator)
    {
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        if (FThousand == QLatin1Char('.'))
            FormatSettings().ThousandSeparator = QLatin1Char(',');
    }
    ~TXmlNumberFormat()
    {
        FormatSettings().DecimalSeparator = FDecimal;
        FormatSettings().ThousandSeparator = FThousand;
    }
    TXmlNumberFormat(const TXmlNumberFormat &) = delete;
    TXmlNumberFormat &operator=(const TXmlNumberFormat &) = delete;

private:
    QChar FDecimal;
    QChar FThousand;
};

bool IsNameStartChar(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':');
}

bool IsNameChar(QChar c)
{
    return IsNameStartChar(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')
        || c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining;
}

// The DOM accepts any text as an element name and would write a file that no reader accepts; a name that XML
// does not allow is refused here instead.
void CheckElementName(const QString &name)
{
    bool ok = !name.isEmpty() && IsNameStartChar(name.at(0));
    for (qsizetype i = 1; ok && i < name.size(); ++i)
        ok = IsNameChar(name.at(i));
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid element name").arg(name));
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Key-state flags

int MouseButtonToKeyFlags(Qt::MouseButton button)
{
    return KeyFlagOfButton(button);
}

int ShiftStateToKeyFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    int flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= kfShift;
    if (modifiers & Qt::ControlModifier)
        flags |= kfCtrl;
    if (buttons & Qt::LeftButton)
        flags |= kfLeft;
    if (buttons & Qt::RightButton)
        flags |= kfRight;
    if (buttons & Qt::MiddleButton)
        flags |= kfMiddle;
    return flags;
}

Qt::MouseButton KeyFlagsToMouseButton(int flags)
{
    return ButtonOfKeyFlags(flags);
}

void KeyFlagsToShiftState(int flags, Qt::KeyboardModifiers &modifiers, Qt::MouseButtons &buttons)
{
    modifiers = Qt::NoModifier;
    buttons = Qt::NoButton;
    if (flags & kfLeft)
        buttons |= Qt::LeftButton;
    if (flags & kfRight)
        buttons |= Qt::RightButton;
    if (flags & kfMiddle)
        buttons |= Qt::MiddleButton;
    if (flags & kfCtrl)
        modifiers |= Qt::ControlModifier;
    if (flags & kfShift)
        modifiers |= Qt::ShiftModifier;
}

void NudgeMouseCursor()
{
    const QPoint p = QCursor::pos();
    QCursor::setPos(p + QPoint(1, 1));
    QCursor::setPos(p);
}

// ---------------------------------------------------------------------------------------------------------------
// Child nodes and attributes

bool HasChildNode(const QDomNode &node, const QString &name)
{
    return !FindChildNode(node, name).isNull();
}

void FindChildNode(const QDomNode &node, const QString &name, QDomNode &child)
{
    child = FindChildNode(node, name);
}

QDomNode FindChildNode(const QDomNode &node, const QString &name)
{
    if (node.isNull())
        return QDomNode();
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
        if (c.nodeName() == name) // the locale's case-sensitive comparison: equal only when identical
            return c;
    return QDomNode();
}

void GetAttributeText(const QDomNode &node, const QString &name, const QString &def, QString &text)
{
    text = GetAttributeText(node, name, def);
}

QString GetAttributeText(const QDomNode &node, const QString &name, const QString &def)
{
    if (node.isNull() || !node.hasAttributes())
        return def;
    const QDomNode attr = node.attributes().namedItem(name);
    return attr.isNull() ? def : attr.nodeValue();
}

void GetAttributeNode(const QDomNode &node, const QString &name, QDomAttr &attr)
{
    attr = node.isElement() ? node.toElement().attributeNode(name) : QDomAttr();
}

double GetAttributeFloat(const QDomNode &node, const QString &name, double def)
{
    const QString text = GetAttributeText(node, name, QString());
    if (text.isEmpty())
        return def;
    TDotDecimal dot;
    double value = 0;
    return TryStrToFloat(text, value) ? value : def;
}

void SetAttributeFloat(QDomAttr attr, float x)
{
    if (attr.isNull())
        return;
    QString text;
    {
        TDotDecimal dot;
        text = FloatToStr(double(x));
    }
    attr.setValue(text);
}

void SetAttributeFloat(QDomElement element, const QString &name, float x)
{
    if (element.isNull())
        return;
    QString text;
    {
        TDotDecimal dot;
        text = FloatToStr(double(x));
    }
    element.setAttribute(name, text);
}

void GetNodeText(const QDomNode &node, bool trim, QString &text)
{
    text = GetNodeText(node, trim);
}

QString GetNodeText(const QDomNode &node, bool trim)
{
    if (node.isNull())
        return QString();
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.nodeType() != QDomNode::TextNode)
            continue;
        QString text = c.nodeValue();
        if (trim)
            text = Trim(text);
        return text;
    }
    return QString();
}

QList<QDomNode> NodeListItems(const QDomNodeList &Nodes)
{
    QList<QDomNode> list;
    list.reserve(Nodes.count());
    for (int i = 0; i < Nodes.count(); ++i)
        list.append(Nodes.at(i));
    return list;
}

bool IsNoneText(const QString &text)
{
    return text == QLatin1String("none");
}

// ---------------------------------------------------------------------------------------------------------------
// Typed-value elements

QDomElement AppendChildElement(QDomNode Parent, const QString &Name)
{
    QDomDocument doc = Parent.isDocument() ? Parent.toDocument() : Parent.ownerDocument();
    QDomElement element = doc.createElement(Name);
    if (Parent.isNull() || element.isNull())
        throw Exception(QStringLiteral("%1: no parent node to write into").arg(Name));
    Parent.appendChild(element);
    return element;
}

void AppendVariantElement(QDomDocument, QDomNode parent, const QString &name, QDomElement &element,
                          const OleVariant &value)
{
    element = AppendVariantElement(TXmlOut(parent), name, value);
}

TXmlOut AppendVariantElement(const TXmlOut &Parent, const QString &Name, const OleVariant &Value)
{
    CheckElementName(Name);
    if (Parent.isNull())
        throw Exception(QStringLiteral("No parent node for the element '%1'").arg(Name));
    // The value's text first: a value that has no text leaves the document as it was.
    QString text;
    const quint16 vt = VarType(Value);
    if (vt == varSingle || vt == varDouble) {
        TDotDecimal dot;
        text = FloatToStr(Value.AsDouble());
    } else {
        text = VarToStr(Value);
    }
    static const QString dtv = QStringLiteral("dtv"), valueName = QStringLiteral("Value");
    TXmlOut element = Parent.createElement(Name);
    Parent.appendChild(element);
    element.setAttribute(dtv, QString::number(vt));
    element.setAttribute(valueName, text);
    return element;
}

bool ReadVariantElement(const QDomElement &element, OleVariant &v)
{
    try {
        const ComPtr<IDataConvertMR> converter = CoDataConvertMR::Create();
        return ReadVariantElement(element, v, converter.get());
    } catch (...) {
        return false;
    }
}

namespace {

// A whole number written plainly: an optional '-' and one to nine decimal digits (any such text fits 32 bits).
bool PlainInteger(QStringView Text, qint32 &Value)
{
    const qsizetype sign = !Text.isEmpty() && Text.front() == QLatin1Char('-') ? 1 : 0;
    const qsizetype digits = Text.size() - sign;
    if (digits < 1 || digits > 9)
        return false;
    qint32 v = 0;
    for (qsizetype i = sign; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + qint32(c - u'0');
    }
    Value = sign ? -v : v;
    return true;
}

// A decimal written plainly: an optional '-', digits, and a '.' with digits after it; the number converter reads
// such a text as the C locale does.
bool PlainDecimal(QStringView Text, double &Value)
{
    qsizetype i = !Text.isEmpty() && Text.front() == QLatin1Char('-') ? 1 : 0;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < Text.size() && Text[i].unicode() >= u'0' && Text[i].unicode() <= u'9')
            ++i;
        return i - from;
    };
    if (digits() == 0)
        return false;
    if (i < Text.size()) {
        if (Text[i] != QLatin1Char('.'))
            return false;
        ++i;
        if (digits() == 0 || i != Text.size())
            return false;
    }
    bool ok = false;
    const double d = QLocale::c().toDouble(Text, &ok);
    if (!ok || !std::isfinite(d))
        return false;
    Value = d;
    return true;
}

} // namespace

bool ReadVariantElement(const TXmlNode &element, OleVariant &v, IDataConvertMR *converter)
{
    try {
        if (!converter)
            return false;
        // Numbers of the file are read as they were written, with '.' as the decimal separator.
        std::optional<TXmlNumberFormat> format;
        const auto integer = [&](QStringView Text, qint32 &Value) {
            if (PlainInteger(Text, Value))
                return true;
            if (!format)
                format.emplace();
            return converter->TextToInteger(Text.toString(), Value) == DC_OK;
        };
        static const QString dtv = QStringLiteral("dtv"), valueName = QStringLiteral("Value"),
                             noType = QStringLiteral("-1");
        QString keepType, keepText;
        qint32 type = 0;
        if (!integer(element.attributeView(dtv, noType, keepType), type))
            return false;
        const QStringView text = element.attributeView(valueName, QString(), keepText);
        switch (type) {
        case varInteger: {
            qint32 i = 0;
            if (!integer(text, i))
                return false;
            v = OleVariant::FromI4(i);
            return true;
        }
        case varDouble: {
            double d = 0;
            if (!PlainDecimal(text, d)) {
                if (!format)
                    format.emplace();
                if (converter->TextToDouble(text.toString(), d) != DC_OK)
                    return false;
            }
            v = OleVariant::FromDouble(d);
            return true;
        }
        // A DOM element's value is a text of its own already.
        case varOleStr: v = OleVariant::FromString(element.isLight() ? text.toString() : keepText); return true;
        case varBoolean:
            v = OleVariant::FromBool(!text.isEmpty() && text.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0);
            return true;
        default: return false;
        }
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Writing documents

namespace {

// The order of the attributes of the elements the system's files hold, as their formats list them; attributes an
// element has beyond its list (and the attributes of elements not listed) follow by name.
const QHash<QString, QStringList> &AttributeOrders()
{
    static const QHash<QString, QStringList> orders = [] {
        QHash<QString, QStringList> o;
        for (const auto &[tag, names] : XMLAttributeOrderTable())
            o.insert(QString::fromLatin1(tag), QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts));
        return o;
    }();
    return orders;
}

// An attribute of a start tag as the serialiser wrote it: its name and its whole text (' name="value"'), as
// offsets into the text.
struct TTagAttribute {
    qsizetype NameStart, NameSize, TextStart, TextSize;
    qsizetype Rank;
};

// The order the attributes of one element take, resolved once per element name within its parent's name.
struct TResolvedOrder {
    QList<QByteArray> Names;
};

class TAttributeOrderer {
public:
    // The order of the element named Tag within the element named Parent: its own order (within its parent,
    // else anywhere), else that of its parent's children ("Parent/*"), then the order every element follows ("*").
    const QList<QByteArray> &OrderOf(QByteArrayView Parent, QByteArrayView Tag)
    {
        FKey.resize(0);
        FKey.append(Parent.data(), Parent.size());
        FKey.append('/');
        FKey.append(Tag.data(), Tag.size());
        auto found = FResolved.find(FKey);
        if (found != FResolved.end())
            return found->Names;
        const QStringList &order = XMLAttributeOrder(QString::fromUtf8(Parent), QString::fromUtf8(Tag));
        TResolvedOrder resolved;
        for (const QString &n : order)
            resolved.Names.append(n.toUtf8());
        return FResolved.insert(FKey, resolved)->Names;
    }

private:
    QByteArray FKey;
    QHash<QByteArray, TResolvedOrder> FResolved;
};

bool IsTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The start tag at text[at] ('<' followed by a name) with its attributes in order, appended to out; the index
// past it in end and its name in tagName. False, with nothing appended, when it is not a start tag written as
// the serialiser writes them (then it is kept as it is).
bool ReorderStartTag(const QByteArray &text, qsizetype at, QByteArrayView parent, qsizetype &end, QByteArray &out,
                     QByteArrayView &tagName, TAttributeOrderer &orderer, std::vector<TTagAttribute> &attributes)
{
    const char *data = text.constData();
    const qsizetype n = text.size();
    qsizetype i = at + 1;
    while (i < n && !IsTagSpace(data[i]) && data[i] != '>' && data[i] != '/')
        ++i;
    const QByteArrayView tag(data + at + 1, i - at - 1);
    tagName = tag;
    attributes.clear();
    for (;;) {
        const qsizetype spaceStart = i;
        while (i < n && IsTagSpace(data[i]))
            ++i;
        if (i >= n)
            return false;
        if (data[i] == '>' || (data[i] == '/' && i + 1 < n && data[i + 1] == '>'))
            break;
        if (i == spaceStart)
            return false;
        const qsizetype nameStart = i;
        while (i < n && data[i] != '=' && !IsTagSpace(data[i]) && data[i] != '>')
            ++i;
        if (i + 1 >= n || data[i] != '=' || (data[i + 1] != '"' && data[i + 1] != '\''))
            return false;
        const char quote = data[i + 1];
        const qsizetype close = text.indexOf(quote, i + 2);
        if (close < 0)
            return false;
        attributes.push_back({nameStart, i - nameStart, spaceStart, close + 1 - spaceStart, 0});
        i = close + 1;
    }
    const qsizetype tail = i;
    end = text.indexOf('>', tail) + 1;
    if (end <= at)
        return false;
    const auto nameOf = [data](const TTagAttribute &a) { return QByteArrayView(data + a.NameStart, a.NameSize); };
    if (attributes.size() > 1) {
        const QList<QByteArray> &order = orderer.OrderOf(parent, tag);
        for (TTagAttribute &a : attributes) {
            const QByteArrayView name = nameOf(a);
            a.Rank = order.size();
            for (qsizetype r = 0; r < order.size(); ++r)
                if (order.at(r) == name) {
                    a.Rank = r;
                    break;
                }
        }
        std::stable_sort(attributes.begin(), attributes.end(), [&](const TTagAttribute &a, const TTagAttribute &b) {
            return a.Rank != b.Rank ? a.Rank < b.Rank : nameOf(a) < nameOf(b);
        });
    }
    out += '<';
    out.append(tag.data(), tag.size());
    for (const TTagAttribute &a : attributes) {
        // Each attribute after one blank, as the serialiser separates them.
        qsizetype k = 0;
        while (k < a.TextSize && IsTagSpace(data[a.TextStart + k]))
            ++k;
        out += ' ';
        out.append(data + a.TextStart + k, a.TextSize - k);
    }
    out.append(data + tail, end - tail);
    return true;
}

} // namespace

const QStringList &XMLAttributeOrder(const QString &Parent, const QString &Name)
{
    // The element's own order (within its parent, else anywhere), then the order every element follows ("*").
    thread_local QHash<QString, QStringList> cache;
    thread_local QString key;
    key.resize(0);
    key += Parent;
    key += QLatin1Char('/');
    key += Name;
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const QHash<QString, QStringList> &orders = AttributeOrders();
    const QString anyInParent = Parent + QStringLiteral("/*");
    const QStringList order = (orders.contains(key)    ? orders.value(key)
                               : orders.contains(Name) ? orders.value(Name)
                                                       : orders.value(anyInParent)) +
                              orders.value(QStringLiteral("*"));
    return *cache.insert(key, order);
}

bool XMLAttributeOrderMayBeOwn(const QString &Name)
{
    static const QSet<QString> named = [] {
        QSet<QString> n;
        for (auto it = AttributeOrders().cbegin(); it != AttributeOrders().cend(); ++it) {
            const QString &tag = it.key();
            const QString last = tag.mid(tag.lastIndexOf(QLatin1Char('/')) + 1);
            if (last != QLatin1String("*"))
                n.insert(last);
        }
        return n;
    }();
    return named.contains(Name);
}

bool XMLAttributeBefore(const QStringList &Order, QStringView A, QStringView B)
{
    // Names the order does not list follow it, by name.
    const auto rank = [&Order](QStringView name) {
        const qsizetype r = Order.indexOf(name);
        return r < 0 ? Order.size() : r;
    };
    const qsizetype ra = rank(A), rb = rank(B);
    if (ra != rb)
        return ra < rb;
    // By the names' UTF-8 bytes: the order of the characters, which UTF-16 units keep below the surrogates.
    for (qsizetype i = 0; i < A.size() && i < B.size(); ++i) {
        const char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a == b)
            continue;
        if (a >= 0xD800 || b >= 0xD800)
            return A.toUtf8() < B.toUtf8();
        return a < b;
    }
    return A.size() < B.size();
}

QByteArray XMLElementBytes(const QDomElement &Element, int Depth, const QString &ParentName, int Indent)
{
    // The element inside a chain of Depth stand-ins (the last one named as its parent), written as a file, then
    // the stand-ins' lines taken away.
    QDomDocument doc;
    QDomElement host; // null: the document itself (a new document has no node to hold before its first one)
    for (int i = 0; i < Depth; ++i) {
        QDomElement e = doc.createElement(i + 1 == Depth && !ParentName.isEmpty() ? ParentName : QStringLiteral("w"));
        if (host.isNull())
            doc.appendChild(e);
        else
            host.appendChild(e);
        host = e;
    }
    const QDomNode imported = doc.importNode(Element, true);
    if (host.isNull())
        doc.appendChild(imported);
    else
        host.appendChild(imported);
    const QByteArray text = XMLDocumentBytes(doc, Indent);
    qsizetype start = 0, end = text.size();
    for (int i = 0; i < Depth; ++i) {
        start = text.indexOf('\n', start) + 1;
        end = text.lastIndexOf('\n', end - 2) + 1;
    }
    return start <= end ? text.mid(start, end - start) : QByteArray();
}

QByteArray XMLDocumentBytes(const QDomDocument &doc, int indent)
{
    return XMLDocumentBytes(doc, indent, nullptr);
}

namespace {

// The document's text as XMLDocumentBytes answers it, appended to out; Flush (when given) is offered the text
// after each piece of markup.
void WriteDocumentBytes(const QDomDocument &doc, int indent, const TXmlSplices *Splices, QByteArray &out,
                        const TXmlOutDocument::TFlush *Flush)
{
    const QByteArray text = doc.toByteArray(indent);
    const char *data = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    std::vector<QByteArrayView> open; // the elements the text is in
    TAttributeOrderer orderer;
    std::vector<TTagAttribute> attributes;
    const auto startsWith = [&](const char *Prefix, qsizetype Size) {
        return n - i >= Size && std::memcmp(data + i, Prefix, size_t(Size)) == 0;
    };
    const QByteArray spliceStart = "<?" + TXmlSplices::Target().toLatin1() + ' ';
    // Markup that holds no attributes is copied whole: comments, character data, declarations, end tags.
    const auto copyTo = [&](const char *terminator) {
        const qsizetype close = text.indexOf(terminator, i);
        const qsizetype end = close < 0 ? n : close + qsizetype(qstrlen(terminator));
        out.append(data + i, end - i);
        i = end;
    };
    while (i < n) {
        const qsizetype lt = text.indexOf('<', i);
        if (lt < 0) {
            out.append(data + i, n - i);
            break;
        }
        out.append(data + i, lt - i);
        i = lt;
        if (startsWith("<!--", 4))
            copyTo("-->");
        else if (startsWith("<![CDATA[", 9))
            copyTo("]]>");
        else if (Splices && startsWith(spliceStart.constData(), spliceStart.size())) {
            // A part the light writer writes, in place of its instruction and the line end after it.
            const qsizetype close = text.indexOf("?>", i);
            const qsizetype end = close < 0 ? n : close + 2;
            const qsizetype from = i + spliceStart.size();
            bool ok = false;
            const qint32 number = text.mid(from, (close < 0 ? n : close) - from).trimmed().toInt(&ok);
            if (ok)
                Splices->AppendBytes(number, out, Flush);
            i = end < n && text[end] == '\n' ? end + 1 : end;
        } else if (startsWith("<?", 2))
            copyTo("?>");
        else if (startsWith("<!", 2))
            copyTo(">");
        else if (startsWith("</", 2)) {
            copyTo(">");
            if (!open.empty())
                open.pop_back();
        } else {
            qsizetype end = 0;
            QByteArrayView name;
            const qsizetype before = out.size();
            if (ReorderStartTag(text, i, open.empty() ? QByteArrayView() : open.back(), end, out, name, orderer,
                                attributes)
                && end > i) {
                if (!(end >= 2 && data[end - 2] == '/'))
                    open.push_back(name);
                i = end;
            } else {
                out.truncate(before);
                copyTo(">");
            }
        }
        if (Flush)
            (*Flush)(out);
    }
}

} // namespace

QByteArray XMLDocumentBytes(const QDomDocument &doc, int indent, const TXmlSplices *Splices)
{
    QByteArray out;
    WriteDocumentBytes(doc, indent, Splices, out, nullptr);
    return out;
}

bool XMLDocumentWrite(const QDomDocument &doc, int indent, const TXmlSplices *Splices, QIODevice *Device)
{
    // Blocks of about a megabyte: the text is never all in memory, and the block stays in the cache.
    constexpr qsizetype kBlock = 1 << 20;
    QByteArray out;
    out.reserve(kBlock + (kBlock >> 2));
    bool ok = Device != nullptr;
    const auto write = [&](QByteArray &Out) {
        if (ok && !Out.isEmpty())
            ok = Device->write(Out) == Out.size();
        Out.resize(0);
    };
    const TXmlOutDocument::TFlush flush = [&](QByteArray &Out) {
        if (Out.size() >= kBlock)
            write(Out);
    };
    WriteDocumentBytes(doc, indent, Splices, out, &flush);
    write(out);
    return ok;
}

const QList<TXMLAttributeOrder> &XMLAttributeOrderTable()
{
    // "Parent/Element" where an element's order depends on where it stands, "Parent/*" for the children of an element
// whatever their names.
    static const QList<TXMLAttributeOrder> table{
        // Typed-value elements (view entries and the legend's references).
        {"*", "dtv Value"},
        // The project file's frame, its default looks, expressions, categories and linked files.
        {"Project", "Template Description Author Created Updated"},
        {"DefaultColorSymbol/*", "Color Symbol SymbolLibrary Scale"},
        {"Expression", "Name Expression ID Description"},
        {"Category", "Code Color Kind Name ShortCut Symbol SymbolLibrary Table Database SoloLine Nemirel"},
        {"Subcategory", "Code Color Kind Name ShortCut Symbol SymbolLibrary Table Database SoloLine Nemirel"},
        {"LinkedFile", "FileName"},
        // Map windows, their view ports, overview and attribute windows.
        {"MapWindow", "Caption BcgColor RelScale CoordSys ID Parent Group ContinuousDraw Active ScrollbarVisible"},
        {"Position", "Left Top Width Height Maximize Minimize Active"},
        {"MapWindow/ViewPort", "VMin HMin VSize HSize CoordSys"},
        {"ViewPort", "Description HMin VMin HSize VSize CoordSys Scale Angle"},
        {"PreviewWindow", "Width Height DockPos DockRow FloatWidth FloatHeight Left Top FloatLeft FloatTop Visible "
                          "CurrentDock Description AutoUpdate FullScreenStatus"},
        {"DBWindow", "Caption"},
        {"DBWindow/DataItem", "Database Table"},
        // Legends and their layers.
        {"MapLegend", "Width Height DockPos DockRow FloatWidth FloatHeight Left Top FloatLeft FloatTop Visible "
                      "CurrentDock FullScreenStatus VisibleAreas VisibleGrids VisibleLines VisibleMapSheets "
                      "VisiblePoints VisibleRastersB VisibleRastersC VisibleTexts Visible_ST Visible_LT"},
        {"MapLegendItem", "Parent Expanded Supplement ShowColItem ShowSymItem ShowInPreviewWin Locatable "
                          "DefaultVisible Data Description Type Expanded_0 Expanded_0_0 Expanded_1 Expanded_1_0"},
        // The data tree and the data collection.
        {"DataItem", "Type Name Expanded"},
        {"DataList/Entry", "Kind Name Caption CsID Flags Connected Provider ItemPath Parameters ViewName ViewKey "
                           "Orientation Decompressed HOrigin VOrigin HDistance VDistance Series Subtype Scale Address "
                           "UseHTTPAuth UserName DefFormat DefBkColor DefFlags1 DefFlags2"},
        {"Table", "Name"},
        // Libraries and transfers.
        {"SymbolLibrary", "Name Description Source ID"},
        {"StyleLibrary", "Name Description Source"},
        {"MirelColorTransfer", "ID Name Description"},
        {"ColorTransfer", "ID Name Description Type Path Variant AutoUpdate"},
        {"MirelSymbolTransfer", "ID Name Description Path"},
        {"MirelStyleTransfer", "ID Name Description Path"},
        {"SymbolTransfer", "ID Name Variant Description Type Path AutoUpdate"},
        {"StyleTransfer", "ID Name Variant Description Type Path AutoUpdate"},
        {"TransferTable", "Class ValueType DefaultColor"},
        {"TransferTable/Entry", "VT Value Lower VT2 Upper Color Description Description2"},
        {"Geometry", "Kind ValueType DefaultSymbol DefaultLibrary"},
        {"Geometry/Entry", "VT Value Lower VT2 Upper Symbol Description Description2 Library"},
        {"Range", "First Last Delta Library"},
        // Cartodiagrams.
        {"KDG", "Name Description ID Type Function C1 C2 ValuesKind Alignment Depth Size Shadow Horizontal "
                "DiameterKind DiameterExpression DiameterExpressionName DescriptionExpression "
                "DescriptionExpressionName DescriptionShown SegmentDescriptionsShown DecimalPlaces RelativeValues "
                "TableName DatabaseName SideAngle Active"},
        {"Segment", "Expression ExpressionName Description MainColor SecondColor Hatch LineColor LineStyle LineWidth"},
        {"DescriptionFont", "Name Size Style Color"},
        {"SegmentFont", "Name Size Style Color"},
        // Colour lists.
        {"ColorList", "Name Description Default SaveColors Count Kind Position Color LeftColor RightColor ID "
                      "SingleValue MinR MaxR MinG MaxG MinB MaxB Options"},
        {"Item", "Color Min Max"},
        // The property container.
        {"Properties/Value", "Name Type Tag Caption Icon Kind"},
        {"Key/Value", "Name Type Tag Caption Icon Kind"},
        {"Key", "Name Tag Caption Icon Kind"},
        // Toolbars and actions.
        {"ToolBar", "Name MainMenu CurrentDock Visible Floating DockRow DockPos Left Top Width Height"},
        {"Action", "Name Flag ShortCut"},
    };
    return table;
}

QString XMLStorableText(QString text)
{
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
    });
    return text;
}
