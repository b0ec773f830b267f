#include "symbolmodel/uSymXmlNode.h"

#include "foundation/uDOMUtils.h"

#include <QXmlStreamReader>

// ---------------------------------------------------------------------------------------------------------------
// Names

namespace {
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
std::u16string_view Key(QStringView Text)
{
    return std::u16string_view(reinterpret_cast<const char16_t *>(Text.utf16()), size_t(Text.size()));
}
} // namespace

qint32 TSymXmlDocument::InternName(QStringView Name)
{
    const auto it = FNameIndex.find(Key(Name));
    if (it != FNameIndex.end()) return it->second;
    FNames.push_back(Name.toString());
    const qint32 id = qint32(FNames.size() - 1);
    FNameIndex.emplace(Key(FNames.back()), id);
    return id;
}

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
            element.FirstAttribute = qint32(FAttributes.size());
            element.AttributeCount = qint32(attributes.size());
            for (const QXmlStreamAttribute &a : attributes) {
                if (!IsXmlName(a.qualifiedName())) return false;
                TAttribute attribute;
                attribute.Name = InternName(a.qualifiedName());
                attribute.Value = Append(a.value());
                FAttributes.push_back(attribute);
            }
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
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) open.pop_back();
            break;
        case QXmlStreamReader::Characters:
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

QString TSymXmlNode::attribute(const QString &Name, const QString &Default) const
{
    if (!FDocument) return ::GetAttributeText(FDom, Name, Default);
    if (FIndex < 0) return Default;
    const TSymXmlDocument::TElement &element = FDocument->FElements[size_t(FIndex)];
    const qint32 name = FDocument->FindName(Name);
    if (name < 0) return Default;
    for (qint32 i = 0; i < element.AttributeCount; ++i) {
        const TSymXmlDocument::TAttribute &a = FDocument->FAttributes[size_t(element.FirstAttribute + i)];
        if (a.Name == name)
            return QString(FDocument->FCharacters.constData() + a.Value.Start, a.Value.Length); // kept by readers
    }
    return Default;
}

QString TSymXmlNode::text(bool Trim) const
{
    if (!FDocument) return ::GetNodeText(FDom, Trim);
    if (FIndex < 0) return QString();
    const TSymXmlDocument::TElement &element = FDocument->FElements[size_t(FIndex)];
    if (!element.HasText) return QString();
    qint32 b = element.Text.Start;
    qint32 e = b + element.Text.Length;
    if (Trim) {
        const QChar *chars = FDocument->FCharacters.constData();
        while (b < e && chars[b].unicode() <= ' ')
            ++b;
        while (e > b && chars[e - 1].unicode() <= ' ')
            --e;
    }
    return QString(FDocument->FCharacters.constData() + b, e - b);
}

TSymXmlNode FindChildNode(const TSymXmlNode &Node, const QString &Name)
{
    if (Node.isNull()) return TSymXmlNode();
    for (TSymXmlNode c = Node.firstChild(); !c.isNull(); c = c.nextSibling())
        if (c.nodeName() == Name) return c;
    return TSymXmlNode();
}

QString GetAttributeText(const TSymXmlNode &Node, const QString &Name, const QString &Default)
{
    return Node.attribute(Name, Default);
}

QString GetNodeText(const TSymXmlNode &Node, bool Trim)
{
    return Node.text(Trim);
}
