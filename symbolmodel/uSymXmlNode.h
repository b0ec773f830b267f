// The XML nodes the model's readers read from: an element of a light tree that an XML library file is read into in
// one pass (TSymXmlDocument: names, attributes and texts in one block of characters, no DOM), or a node of a DOM
// document (a QDomNode converts implicitly), so that each element still reads itself, from either.
//
// The light tree keeps what the readers look at: elements, their attributes, and the first text of each element
// that is not only blanks (a DOM drops blank-only texts and GetNodeText takes the first text child).
#pragma once

#include <QByteArray>
#include <QDomNode>
#include <QString>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

class QIODevice;
class TSymXmlDocument;
class TSymXmlOut;

class TSymXmlNode {
public:
    TSymXmlNode() = default;
    TSymXmlNode(const QDomNode &Node); // implicit: a DOM node reads as before
    TSymXmlNode(const TSymXmlOut &Node); // implicit: a written DOM node reads back (a light one reads as null)
    TSymXmlNode(const TSymXmlDocument *Document, qint32 Index);

    bool isNull() const;
    // The element's name (a DOM node's name for DOM nodes); a light element's name shares the document's characters,
    // for comparing, not for keeping.
    QString nodeName() const;
    // A light element's first child element (a DOM node's first child of any kind), and the next sibling.
    TSymXmlNode firstChild() const;
    TSymXmlNode nextSibling() const;
    // The first child element of that name (a null node when there is none).
    TSymXmlNode firstChildNamed(const QString &Name) const;
    // The attribute's text; Default when the node has no attribute of that name.
    QString attribute(const QString &Name, const QString &Default) const;
    // The same without a copy: a view into the light document's characters, or into Default or Keep (a DOM node's
    // value is kept there); valid while the document, Default and Keep are.
    QStringView attributeView(const QString &Name, const QString &Default, QString &Keep) const;
    // The first text child, with the blanks (characters up to ' ') at both ends removed when Trim.
    QString text(bool Trim) const;

private:
    // A light element's attribute value (its characters in the document), null when it has none of that name.
    const QChar *LightAttribute(const QString &Name, qint32 &Length) const;

    QDomNode FDom;
    const TSymXmlDocument *FDocument = nullptr;
    qint32 FIndex = -1;
};

// The light tree of a whole document.
class TSymXmlDocument {
public:
    TSymXmlDocument() = default;
    TSymXmlDocument(const TSymXmlDocument &) = delete; // nodes and the name index point into it
    TSymXmlDocument &operator=(const TSymXmlDocument &) = delete;
    // False when the bytes are not a well-formed document (including names that are not XML names) or have no
    // document element.
    bool Parse(const QByteArray &Bytes);
    // The same from a device read block by block (a file: its bytes are never all in memory at once). SizeHint is
    // the expected size in bytes (0: unknown).
    bool Parse(QIODevice *Device, qint64 SizeHint);
    TSymXmlNode DocumentElement() const;

private:
    friend class TSymXmlNode;
    struct TSpan {
        qint32 Start = 0;
        qint32 Length = 0;
    };
    struct TElement {
        qint32 Name = -1; // in FNames
        qint32 FirstAttribute = 0;
        qint32 AttributeCount = 0;
        qint32 FirstChild = -1;
        qint32 LastChild = -1;
        qint32 Next = -1;
        bool HasText = false;
        TSpan Text;
    };
    struct TAttribute {
        qint32 Name = -1; // in FNames
        TSpan Value;
    };

    bool Read(class QXmlStreamReader &Reader, qint64 SizeHint);
    TSpan Append(QStringView Text);
    // The number of a name, each name kept once; -1 from FindName when the document has no such name.
    qint32 InternName(QStringView Name);
    qint32 FindName(QStringView Name) const;

    QString FCharacters; // attribute values and texts
    std::deque<QString> FNames; // stable: the index below views them
    std::unordered_map<std::u16string_view, qint32> FNameIndex;
    std::vector<TElement> FElements;
    std::vector<TAttribute> FAttributes;
};

// The readers' helpers on either kind of node.
TSymXmlNode FindChildNode(const TSymXmlNode &Node, const QString &Name);
QString GetAttributeText(const TSymXmlNode &Node, const QString &Name, const QString &Default);
QString GetNodeText(const TSymXmlNode &Node, bool Trim);
// True when Name is an XML name (the DOM takes others, such as "I@d").
bool IsXmlName(QStringView Name);

// The XML nodes the model's writers write to: an element of a light output tree that a library file is written from
// (TSymXmlOutDocument: elements with their attributes in the order they were set), or a node of a DOM document (a
// QDomNode converts implicitly), so that each element still writes itself, to either.
class TSymXmlOutDocument;

class TSymXmlOut {
public:
    TSymXmlOut() = default;
    TSymXmlOut(const QDomNode &Node); // implicit: a DOM node is written as before
    TSymXmlOut(TSymXmlOutDocument *Document, qint32 Index);

    bool isNull() const;
    bool operator==(const TSymXmlOut &Other) const;
    bool operator!=(const TSymXmlOut &Other) const { return !(*this == Other); }
    // The DOM element (a null one for a light element).
    operator QDomElement() const { return FDom.toElement(); }
    QDomNode domNode() const { return FDom; }

    // A new element, not yet in the tree, of the same document; null when this node has no document.
    TSymXmlOut createElement(const QString &Name) const;
    // Appends Child as the last child; false when it cannot be.
    bool appendChild(const TSymXmlOut &Child) const;
    TSymXmlOut lastChild() const;
    void removeChild(const TSymXmlOut &Child) const;
    // Sets the attribute; an attribute set again keeps its place.
    void setAttribute(const QString &Name, const QString &Value) const;
    QString attribute(const QString &Name, const QString &Default = QString()) const;
    bool hasAttribute(const QString &Name) const;
    // Replaces the element's text (a DOM node: its first text child) or adds it; false when it cannot.
    bool setText(const QString &Text) const;

private:
    friend class TSymXmlOutDocument;
    QDomNode FDom;
    TSymXmlOutDocument *FDocument = nullptr;
    qint32 FIndex = -1;
};

class TSymXmlOutDocument {
public:
    TSymXmlOutDocument() = default;
    TSymXmlOutDocument(const TSymXmlOutDocument &) = delete;
    TSymXmlOutDocument &operator=(const TSymXmlOutDocument &) = delete;
    // A new element, not in the tree; the first one made is the document element once it is set as the root.
    TSymXmlOut CreateElement(const QString &Name);
    void SetDocumentElement(const TSymXmlOut &Element);
    // The document as a DOM document writes it with an indent of one space per level, in UTF-8: the same
    // attribute order, layout and escapes.
    QByteArray ToByteArray() const;

private:
    friend class TSymXmlOut;
    struct TElement {
        QString Name;
        qint32 FirstAttribute = -1;
        qint32 LastAttribute = -1;
        qint32 AttributeCount = 0;
        qint32 Parent = -1;
        qint32 FirstChild = -1;
        qint32 LastChild = -1;
        qint32 Previous = -1;
        qint32 Next = -1;
        bool HasText = false;
        QString Text;
    };
    struct TAttribute {
        QString Name;
        QString Value;
        qint32 Next = -1;
    };
    qint32 FindAttribute(qint32 Element, const QString &Name) const;
    void Write(QString &Out, qint32 Element, int Depth) const;

    // In blocks: a large document grows without moving what it holds.
    std::deque<TElement> FElements;
    std::deque<TAttribute> FAttributes;
    qint32 FRoot = -1;
};
