#include "symbolmodel/uSymXmlNode.h"

#include "foundation/uDOMUtils.h"
#include "outside/uXMLRead.h"

#include <QXmlStreamReader>
#include <QDomDocument>
#include <QHash>

// ---------------------------------------------------------------------------------------------------------------
// Names

namespace {
// The colon counts as a start character, so prefixed names pass whole, in line with the reader
// running without namespace processing.
bool IsNameStartChar(char32_t c)
{
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}
} // namespace

// An empty name is refused. A surrogate pair is joined into one code point before the test; an
// unpaired surrogate keeps its value between 0xD800 and 0xDFFF, which no range accepts, so it
// makes the name invalid. For example "a1" passes, while "1a" fails because a digit may follow but
// not start.
bool IsXmlName(QStringView Name)
{
    if (Name.isEmpty()) return false;
    bool first = true;
    for (qsizetype i = 0; i < Name.size(); ++i) {
        char32_t c = Name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < Name.size() && Name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(Name[i], Name[i + 1]);
            ++i;
        }
        if (first ? !IsNameStartChar(c) : !IsNameChar(c)) return false;
        first = false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TSymXmlDocument

TSymXmlDocument::TSpan TSymXmlDocument::Append(QStringView Text)
{
    TSpan span;
    span.Start = qint32(FCharacters.size());
    span.Length = qint32(Text.size());
    FCharacters.append(Text);
    return span;
}

namespace {
// The view owns nothing: a key put into the index must point at characters that live as long as
// the entry.
std::u16string_view Key(QStringView Text)
{
    return std::u16string_view(reinterpret_cast<const char16_t *>(Text.utf16()), size_t(Text.size()));
}
} // namespace

// Gives each distinct name one number, its position in FNames, so that names can later be compared
// as integers.
qint32 TSymXmlDocument::InternName(QStringView Name)
{
    const auto it = FNameIndex.find(Key(Name));
    if (it != FNameIndex.end()) return it->second;
    FNames.push_back(Name.toString());
    const qint32 id = qint32(FNames.size() - 1);
    // The key must view the stored copy, not the caller's text, which may belong to the reader and
    // be gone after the next token. Growth of FNames leaves the key valid, since a moved QString
    // keeps its character buffer.
    FNameIndex.emplace(Key(FNames.back()), id);
    return id;
}

// Unlike InternName this adds nothing; -1 means that no element or attribute name in the document
// equals Name.
qint32 TSymXmlDocument::FindName(QStringView Name) const
{
    const auto it = FNameIndex.find(Key(Name));
    return it == FNameIndex.end() ? -1 : it->second;
}

bool TSymXmlDocument::Parse(const QByteArray &Bytes)
{
    QXmlStreamReader reader(Bytes);
    return Read(reader, Bytes.size());
}

bool TSymXmlDocument::Parse(QIODevice *Device, qint64 SizeHint)
{
    QXmlStreamReader reader(Device);
    return Read(reader, SizeHint);
}

// Makes one pass over the tokens, with a stack of the indices of open elements to tell the parent.
// Elements land in document order, so a parent comes before its children.
bool TSymXmlDocument::Read(QXmlStreamReader &reader, qint64 SizeHint)
{
    FCharacters.clear();
    FElements.clear();
    FAttributes.clear();
    FNames.clear();
    FNameIndex.clear();
    // A library file is about one element per 60 bytes, one attribute per 25, and half of it values and texts;
    // room for that is taken at once rather than by doubling.
    if (SizeHint > 0 && SizeHint < (qint64(1) << 30)) {
        // The hint sets capacity only, so a poor estimate changes no result. A hint of 56000 bytes
        // reserves 28000 characters, 1000 elements and 2333 attributes; a hint of zero or less, or
        // from 1 GiB up, reserves nothing.
        FCharacters.reserve(qsizetype(SizeHint / 2));
        FElements.reserve(size_t(SizeHint / 56));
        FAttributes.reserve(size_t(SizeHint / 24));
    }
    reader.setNamespaceProcessing(false); // as the DOM reads the files: prefixes are part of the names
    std::vector<qint32> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = reader.qualifiedName();
            if (!IsXmlName(name)) return false;
            TElement element;
            element.Name = InternName(name);
            const QXmlStreamAttributes attributes = reader.attributes();
            // All attributes of an element are pushed here before any child is read, so they lie
            // side by side and a first index with a count is enough to find them.
            element.FirstAttribute = qint32(FAttributes.size());
            element.AttributeCount = qint32(attributes.size());
            for (const QXmlStreamAttribute &a : attributes) {
                if (!IsXmlName(a.qualifiedName())) return false;
                TAttribute attribute;
                attribute.Name = InternName(a.qualifiedName());
                attribute.Value = Append(a.value());
                FAttributes.push_back(attribute);
            }
            // The index the element will get when pushed below. The links are written first
            // because push_back may move the array and leave the parent reference dangling. For
            // <a><b/><c/></a>, a is 0, b is 1 and c is 2: a gets FirstChild 1 and LastChild 2, and
            // b gets Next 2.
            const qint32 index = qint32(FElements.size());
            if (!open.empty()) {
                TElement &parent = FElements[size_t(open.back())];
                if (parent.LastChild >= 0)
                    FElements[size_t(parent.LastChild)].Next = index;
                else
                    parent.FirstChild = index;
                parent.LastChild = index;
            } else if (index > 0) {
                return false; // a second document element
            }
            FElements.push_back(element);
            open.push_back(index);
            // MaxXMLDepth open elements are still accepted; one more raises an error. The break
            // leaves only the switch, but a raised error makes atEnd() true, so the loop ends and
            // the error check below sees it.
            if (open.size() > size_t(MaxXMLDepth)) {
                reader.raiseError(XMLTooDeepReason());
                break;
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // CDATA and runs of pure whitespace are passed over, so indentation between elements
            // never counts as text. The first remaining run wins: <a>x<b/>y</a> keeps "x" for a.
            if (!open.empty() && !reader.isCDATA() && !reader.isWhitespace()) {
                TElement &element = FElements[size_t(open.back())];
                if (!element.HasText) {
                    element.HasText = true;
                    element.Text = Append(reader.text());
                }
            }
            break;
        default:
            break;
        }
    }
    // Covers both the reader's own errors and the depth error raised above; input without any
    // element fails as well.
    if (reader.hasError() || FElements.empty()) {
        FCharacters = QString();
        FCharacters.clear();
        FElements.clear();
        FAttributes.clear();
        FNames.clear();
        FNameIndex.clear();
        return false;
    }
    return true;
}

// The root is the first start tag read, hence index 0.
TSymXmlNode TSymXmlDocument::DocumentElement() const
{
    return FElements.empty() ? TSymXmlNode() : TSymXmlNode(this, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// TSymXmlNode

TSymXmlNode::TSymXmlNode(const QDomNode &Node)
    : FDom(Node)
{
}

// The node keeps a pointer and an index, not a copy: the document must outlive it, and parsing the
// document again makes the index meaningless. A negative index is a null node that still belongs
// to the document.
TSymXmlNode::TSymXmlNode(const TSymXmlDocument *Document, qint32 Index)
    : FDocument(Document)
    , FIndex(Index)
{
}

bool TSymXmlNode::isNull() const
{
    return FDocument ? FIndex < 0 : FDom.isNull();
}

QString TSymXmlNode::nodeName() const
{
    if (!FDocument) return FDom.nodeName();
    if (FIndex < 0) return QString();
    return FDocument->FNames[size_t(FDocument->FElements[size_t(FIndex)].Name)];
}

// In a parsed document the children are elements only. A DOM node also returns its text and
// comment nodes here, so callers that walk siblings should check nodeName() to behave alike on
// both.
TSymXmlNode TSymXmlNode::firstChild() const
{
    if (!FDocument) return TSymXmlNode(FDom.firstChild());
    if (FIndex < 0) return TSymXmlNode(FDocument, -1);
    return TSymXmlNode(FDocument, FDocument->FElements[size_t(FIndex)].FirstChild);
}

TSymXmlNode TSymXmlNode::nextSibling() const
{
    if (!FDocument) return TSymXmlNode(FDom.nextSibling());
    if (FIndex < 0) return TSymXmlNode(FDocument, -1);
    return TSymXmlNode(FDocument, FDocument->FElements[size_t(FIndex)].Next);
}

// Returns a pointer into the shared characters, with no terminator after the value, so Length must
// be used with it. nullptr means the attribute is missing; one that is present but empty gives a
// valid pointer and Length 0, which lets callers apply the default only when it is missing.
const QChar *TSymXmlNode::LightAttribute(const QString &Name, qint32 &Length) const
{
    if (FIndex < 0) return nullptr;
    const TSymXmlDocument::TElement &element = FDocument->FElements[size_t(FIndex)];
    const qint32 name = FDocument->FindName(Name);
    // A name unknown to the whole document cannot be on this element, so the scan is skipped.
    if (name < 0) return nullptr;
    for (qint32 i = 0; i < element.AttributeCount; ++i) {
        const TSymXmlDocument::TAttribute &a = FDocument->FAttributes[size_t(element.FirstAttribute + i)];
        if (a.Name == name) {
            Length = a.Value.Length;
            return FDocument->FCharacters.constData() + a.Value.Start;
        }
    }
    return nullptr;
}

// The result owns a copy of the characters, so it stays valid after the document is gone;
// attributeView avoids that copy.
QString TSymXmlNode::attribute(const QString &Name, const QString &Default) const
{
    if (!FDocument) return ::GetAttributeText(FDom, Name, Default);
    qint32 length = 0;
    const QChar *value = LightAttribute(Name, length);
    return value ? QString(value, length) : Default; // kept by readers
}

// The view may point into Keep (DOM node), into the document's characters, or into Default when
// the attribute is missing. All three must therefore outlive the view; a temporary passed as
// Default would leave it dangling. Keep is written only for a DOM node.
QStringView TSymXmlNode::attributeView(const QString &Name, const QString &Default, QString &Keep) const
{
    if (!FDocument) {
        Keep = ::GetAttributeText(FDom, Name, Default);
        return Keep;
    }
    qint32 length = 0;
    const QChar *value = LightAttribute(Name, length);
    return value ? QStringView(value, length) : QStringView(Default);
}

QString TSymXmlNode::text(bool Trim) const
{
    if (!FDocument) return ::GetNodeText(FDom, Trim);
    if (FIndex < 0) return QString();
    const TSymXmlDocument::TElement &element = FDocument->FElements[size_t(FIndex)];
    if (!element.HasText) return QString();
    qint32 b = element.Text.Start;
    qint32 e = b + element.Text.Length;
    // Trimming moves the two ends inward over code units up to the space, which includes tabs,
    // line breaks and other control characters. Text " ab " at Start 10 has b 10 and e 14, which
    // become 11 and 13. For blank text the ends meet and the result is empty.
    if (Trim) {
        const QChar *chars = FDocument->FCharacters.constData();
        while (b < e && chars[b].unicode() <= ' ')
            ++b;
        while (e > b && chars[e - 1].unicode() <= ' ')
            --e;
    }
    return QString(FDocument->FCharacters.constData() + b, e - b);
}

// Looks at direct children only and returns the first match, or a null node without a document
// when there is none.
TSymXmlNode TSymXmlNode::firstChildNamed(const QString &Name) const
{
    if (isNull()) return TSymXmlNode();
    if (!FDocument) {
        for (TSymXmlNode c = firstChild(); !c.isNull(); c = c.nextSibling())
            if (c.nodeName() == Name) return c;
        return TSymXmlNode();
    }
    // Names are kept once: the children are told by the number of the name.
    const qint32 name = FDocument->FindName(Name);
    if (name >= 0)
        for (qint32 c = FDocument->FElements[size_t(FIndex)].FirstChild; c >= 0; c = FDocument->FElements[size_t(c)].Next)
            if (FDocument->FElements[size_t(c)].Name == name) return TSymXmlNode(FDocument, c);
    return TSymXmlNode();
}

TSymXmlNode FindChildNode(const TSymXmlNode &Node, const QString &Name)
{
    return Node.firstChildNamed(Name);
}

QString GetAttributeText(const TSymXmlNode &Node, const QString &Name, const QString &Default)
{
    return Node.attribute(Name, Default);
}

QString GetNodeText(const TSymXmlNode &Node, bool Trim)
{
    return Node.text(Trim);
}

// ---------------------------------------------------------------------------------------------------------------
// Output nodes

TSymXmlOut::TSymXmlOut(const QDomNode &Node) : FDom(Node) {}

// Only the DOM node is carried over; the output document and index of Node are not, so elements of
// a TSymXmlOutDocument cannot be read through the result.
TSymXmlNode::TSymXmlNode(const TSymXmlOut &Node) : FDom(Node.domNode()) {}

TSymXmlOut::TSymXmlOut(TSymXmlOutDocument *Document, qint32 Index) : FDocument(Document), FIndex(Index) {}

bool TSymXmlOut::isNull() const
{
    return FDocument ? FIndex < 0 : FDom.isNull();
}

// Compares identity, not content: two elements with equal names and attributes differ if their
// indices do. A DOM handle never equals one of an output document.
bool TSymXmlOut::operator==(const TSymXmlOut &Other) const
{
    if (FDocument || Other.FDocument) return FDocument == Other.FDocument && FIndex == Other.FIndex;
    return FDom == Other.FDom;
}

// The new element has no parent yet and is not written until it is appended somewhere under the
// root.
TSymXmlOut TSymXmlOut::createElement(const QString &Name) const
{
    if (FDocument) return FDocument->CreateElement(Name);
    const QDomDocument doc = FDom.isDocument() ? FDom.toDocument() : FDom.ownerDocument();
    if (doc.isNull()) return TSymXmlOut();
    // QDomDocument is a shared handle, so the copy, needed because doc is const, still creates the
    // element in the same document.
    return TSymXmlOut(QDomNode(QDomDocument(doc).createElement(Name)));
}

// Both handles must be of the same kind and, for output documents, of the same document. An
// element that already has a parent is refused here, so it must first go through removeChild; a
// DOM node would be moved instead.
bool TSymXmlOut::appendChild(const TSymXmlOut &Child) const
{
    if (!FDocument) {
        QDomNode parent = FDom;
        return !Child.FDocument && !parent.appendChild(Child.FDom).isNull();
    }
    if (Child.FDocument != FDocument || FIndex < 0 || Child.FIndex < 0 || Child.FIndex == FIndex) return false;
    auto &elements = FDocument->FElements;
    auto &child = elements[size_t(Child.FIndex)];
    if (child.Parent >= 0) return false;
    auto &parent = elements[size_t(FIndex)];
    child.Parent = FIndex;
    child.Previous = parent.LastChild;
    child.Next = -1;
    if (parent.LastChild >= 0)
        elements[size_t(parent.LastChild)].Next = Child.FIndex;
    else
        parent.FirstChild = Child.FIndex;
    parent.LastChild = Child.FIndex;
    return true;
}

TSymXmlOut TSymXmlOut::lastChild() const
{
    if (!FDocument) return TSymXmlOut(FDom.lastChild());
    if (FIndex < 0) return TSymXmlOut();
    const qint32 last = FDocument->FElements[size_t(FIndex)].LastChild;
    return last < 0 ? TSymXmlOut() : TSymXmlOut(FDocument, last);
}

// Unlinks the child from its siblings and parent. With children 1, 2, 3, removing 2 sets Next of 1
// to 3 and Previous of 3 to 1. The element keeps its slot in FElements, so other indices stay
// valid.
void TSymXmlOut::removeChild(const TSymXmlOut &Child) const
{
    if (!FDocument) {
        QDomNode parent = FDom;
        parent.removeChild(Child.FDom);
        return;
    }
    if (Child.FDocument != FDocument || FIndex < 0 || Child.FIndex < 0) return;
    auto &elements = FDocument->FElements;
    auto &child = elements[size_t(Child.FIndex)];
    if (child.Parent != FIndex) return;
    auto &parent = elements[size_t(FIndex)];
    if (child.Previous >= 0)
        elements[size_t(child.Previous)].Next = child.Next;
    else
        parent.FirstChild = child.Next;
    if (child.Next >= 0)
        elements[size_t(child.Next)].Previous = child.Previous;
    else
        parent.LastChild = child.Previous;
    // Clearing Parent is what allows appendChild to take the element again, along with its own
    // children.
    child.Parent = child.Previous = child.Next = -1;
}

// An existing attribute gets the new value in place and keeps its position; a new one goes to the
// end of the element's chain.
void TSymXmlOut::setAttribute(const QString &Name, const QString &Value) const
{
    if (!FDocument) {
        QDomElement element = FDom.toElement();
        element.setAttribute(Name, Value);
        return;
    }
    if (FIndex < 0) return;
    const qint32 found = FDocument->FindAttribute(FIndex, Name);
    if (found >= 0) {
        FDocument->FAttributes[size_t(found)].Value = Value;
        return;
    }
    auto &attributes = FDocument->FAttributes;
    const qint32 index = qint32(attributes.size());
    // Attributes of different elements may be set in turn, so they are chained by Next instead of
    // lying side by side. If element 0 sets one, element 1 sets one and element 0 sets another,
    // the chain of element 0 is 0, then 2.
    attributes.push_back({Name, Value, -1});
    auto &element = FDocument->FElements[size_t(FIndex)];
    if (element.LastAttribute >= 0)
        attributes[size_t(element.LastAttribute)].Next = index;
    else
        element.FirstAttribute = index;
    element.LastAttribute = index;
    ++element.AttributeCount;
}

QString TSymXmlOut::attribute(const QString &Name, const QString &Default) const
{
    if (!FDocument) return FDom.toElement().attribute(Name, Default);
    if (FIndex < 0) return Default;
    const qint32 found = FDocument->FindAttribute(FIndex, Name);
    return found < 0 ? Default : FDocument->FAttributes[size_t(found)].Value;
}

bool TSymXmlOut::hasAttribute(const QString &Name) const
{
    if (!FDocument) return FDom.toElement().hasAttribute(Name);
    return FIndex >= 0 && FDocument->FindAttribute(FIndex, Name) >= 0;
}

// On a DOM node the first text child is overwritten, or a new one is added if there is none. On an
// output document the call fails once the element has children.
bool TSymXmlOut::setText(const QString &Text) const
{
    if (!FDocument) {
        if (FDom.isNull()) return false;
        QDomNode node = FDom;
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.nodeType() == QDomNode::TextNode) {
                child.setNodeValue(Text);
                return true;
            }
        }
        QDomDocument doc = node.ownerDocument();
        if (doc.isNull()) return false;
        return !node.appendChild(doc.createTextNode(Text)).isNull();
    }
    if (FIndex < 0) return false;
    auto &element = FDocument->FElements[size_t(FIndex)];
    // The tree keeps one text per element, written before its child elements; the writers give text only to
    // elements without children.
    if (element.FirstChild >= 0) return false;
    element.HasText = true;
    element.Text = Text;
    return true;
}

// Handles hold an index, not a pointer, so they survive the growth of FElements.
TSymXmlOut TSymXmlOutDocument::CreateElement(const QString &Name)
{
    TElement element;
    element.Name = Name;
    FElements.push_back(std::move(element));
    return TSymXmlOut(this, qint32(FElements.size() - 1));
}

// A DOM element or one from another document clears the root, after which ToByteArray returns an
// empty array.
void TSymXmlOutDocument::SetDocumentElement(const TSymXmlOut &Element)
{
    FRoot = Element.FDocument == this ? Element.FIndex : -1;
}

qint32 TSymXmlOutDocument::FindAttribute(qint32 Element, const QString &Name) const
{
    for (qint32 a = FElements[size_t(Element)].FirstAttribute; a >= 0; a = FAttributes[size_t(a)].Next)
        if (FAttributes[size_t(a)].Name == Name) return a;
    return -1;
}

namespace {
// The order in which a DOM element writes attributes set in the given order (the order of its attribute table,
// which depends only on the names and the order they were set in): asked of a DOM element once per list of names.
const std::vector<qint32> &DomAttributeOrder(const QString &Key, const std::vector<const QString *> &Names)
{
    thread_local QHash<QString, std::vector<qint32>> cache;
    const auto found = cache.constFind(Key);
    if (found != cache.constEnd()) return *found;
    QDomDocument doc;
    QDomElement probe = doc.createElement(QStringLiteral("p"));
    // Each attribute carries its own position as its value, so reading the values back gives the
    // order. If b and a are set in turn and a is written first, the result is 1, 0.
    for (size_t i = 0; i < Names.size(); ++i)
        probe.setAttribute(*Names[i], QString::number(i));
    doc.appendChild(probe);
    std::vector<qint32> order;
    QXmlStreamReader reader(doc.toString(-1));
    if (reader.readNextStartElement()) {
        for (const QXmlStreamAttribute &a : reader.attributes())
            order.push_back(a.value().toInt());
    }
    if (order.size() != Names.size()) { // names a reader refuses: kept in the order they were set
        order.resize(Names.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = qint32(i);
    }
    return *cache.insert(Key, std::move(order));
}

// A true result only sends the text through the slower DOM path, so testing too much costs time
// while testing too little would change the output. Surrogates are included, so characters beyond
// 0xFFFF take that path too.
bool NeedsEscape(const QString &Text)
{
    for (QChar c : Text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == '<' || u == '>' || u == '&' || u == '"' || (u >= 0xD800 && u <= 0xDFFF)) return true;
    }
    return false;
}

// A value as a DOM element writes it: plain values as they are, others as the DOM escapes them.
void AppendAttributeValue(QString &Out, const QString &Value)
{
    if (!NeedsEscape(Value)) {
        Out += Value;
        return;
    }
    QDomDocument doc;
    QDomElement probe = doc.createElement(QStringLiteral("p"));
    probe.setAttribute(QStringLiteral("v"), Value);
    doc.appendChild(probe);
    const QString s = doc.toString(-1); // <p v="..."/>
    // Cuts off the 6 characters before the value and the 3 after it. For a<b the string is <p
    // v="a&lt;b"/>, 15 long, and the middle 6 remain. Indent -1 matters: an added line break would
    // shift the cut.
    Out += QStringView(s).mid(6, s.size() - 6 - 3);
}

void AppendText(QString &Out, const QString &Text)
{
    if (!NeedsEscape(Text)) {
        Out += Text;
        return;
    }
    QDomDocument doc;
    QDomElement probe = doc.createElement(QStringLiteral("p"));
    probe.appendChild(doc.createTextNode(Text));
    doc.appendChild(probe);
    const QString s = doc.toString(-1); // <p>...</p>
    // Here 3 characters go in front and 4 behind: a&b gives <p>a&amp;b</p>, 14 long, of which 7
    // are kept.
    Out += QStringView(s).mid(3, s.size() - 3 - 4);
}
} // namespace

// Writes an element and, by recursion, its children. Depth is the nesting level and also the
// number of spaces put before the tag.
void TSymXmlOutDocument::Write(QString &Out, qint32 Index, int Depth) const
{
    const TElement &element = FElements[size_t(Index)];
    Out.append(QString(Depth, u' '));
    Out += u'<';
    Out += element.Name;
    // A single attribute has only one possible order, so the name list and the cache are skipped.
    if (element.AttributeCount == 1) {
        const TAttribute &a = FAttributes[size_t(element.FirstAttribute)];
        Out += u' ';
        Out += a.Name;
        Out += u"=\"";
        AppendAttributeValue(Out, a.Value);
        Out += u'"';
    } else if (element.AttributeCount > 1) {
        // These buffers are shared by all levels of the recursion on a thread. That works because
        // they are used up before the first child is written; a recursive call moved ahead of the
        // attribute loop would overwrite them.
        thread_local std::vector<const QString *> names;
        thread_local std::vector<const QString *> values;
        thread_local QString key;
        names.clear();
        values.clear();
        key.resize(0);
        for (qint32 a = element.FirstAttribute; a >= 0; a = FAttributes[size_t(a)].Next) {
            names.push_back(&FAttributes[size_t(a)].Name);
            values.push_back(&FAttributes[size_t(a)].Value);
            key += FAttributes[size_t(a)].Name;
            // The separator keeps different lists apart: names ab, c and names a, bc would
            // otherwise both give the key "abc".
            key += u'\n';
        }
        for (qint32 i : DomAttributeOrder(key, names)) {
            Out += u' ';
            Out += *names[size_t(i)];
            Out += u"=\"";
            AppendAttributeValue(Out, *values[size_t(i)]);
            Out += u'"';
        }
    }
    // Text is written on the same line as its tags, since added spaces or line breaks would become
    // part of it. Text set to an empty string still counts, giving <x></x> and not <x/>.
    if (element.HasText) {
        Out += u'>';
        AppendText(Out, element.Text);
        Out += u"</";
        Out += element.Name;
        Out += u">\n";
    } else if (element.FirstChild >= 0) {
        Out += u">\n";
        for (qint32 c = element.FirstChild; c >= 0; c = FElements[size_t(c)].Next)
            Write(Out, c, Depth + 1);
        Out.append(QString(Depth, u' '));
        Out += u"</";
        Out += element.Name;
        Out += u">\n";
    } else {
        Out += u"/>\n";
    }
}

// Writes only what hangs under the root, as UTF-8 and without an XML declaration. Elements never
// attached or since removed are left out, though they still count in the size estimate.
QByteArray TSymXmlOutDocument::ToByteArray() const
{
    if (FRoot < 0) return QByteArray();
    QString out;
    // Room is estimated, not limited: 100 elements with 300 attributes reserve 4800 + 7200 = 12000
    // characters, and longer output simply grows the string.
    out.reserve(qsizetype(FElements.size()) * 48 + qsizetype(FAttributes.size()) * 24);
    Write(out, FRoot, 0);
    return out.toUtf8();
}
