// The XML nodes the readers of large files read from: an element of a light tree that a file is read into in one
// pass (TXmlDocument: names, attributes and texts in one block of characters, no DOM), or a node of a DOM document
// (a QDomNode converts implicitly), so that each element still reads itself, from either.
//
// The light tree keeps what the readers look at: elements, their attributes, and the first text of each element
// that is not only blanks (a DOM drops blank-only texts and GetNodeText takes the first text child).
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomNode>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <functional>

class QIODevice;
class QXmlStreamReader;
class TXmlDocument;
class TXmlOut;

class TXmlNode {
public:
    TXmlNode() = default;
    TXmlNode(const QDomNode &Node); // implicit: a DOM node reads as before
    TXmlNode(const TXmlOut &Node); // implicit: a written DOM node reads back (a light one reads as null)
    TXmlNode(const TXmlDocument *Document, qint32 Index);

    bool isNull() const;
    // The element's name (a DOM node's name for DOM nodes); a light element's name shares the document's characters,
    // for comparing, not for keeping.
    QString nodeName() const;
    // A light element's first child element (a DOM node's first child of any kind), and the next sibling.
    TXmlNode firstChild() const;
    TXmlNode nextSibling() const;
    // The first child element of that name (a null node when there is none).
    TXmlNode firstChildNamed(const QString &Name) const;
    // True for an element (every node of a light tree is one; a DOM node may be a text, a comment...).
    bool isElement() const { return FDocument ? FIndex >= 0 : FDom.isElement(); }
    bool hasAttribute(const QString &Name) const;
    // The element's attributes, each its name and value: a light element's in the file's order, a DOM element's in
    // the DOM's.
    QList<std::pair<QString, QString>> attributes() const;
    // The attribute's text; Default when the node has no attribute of that name.
    QString attribute(const QString &Name, const QString &Default) const;
    // The same without a copy: a view into the light document's characters, or into Default or Keep (a DOM node's
    // value is kept there); valid while the document, Default and Keep are.
    QStringView attributeView(const QString &Name, const QString &Default, QString &Keep) const;
    // The first text child, with the blanks (characters up to ' ') at both ends removed when Trim.
    QString text(bool Trim) const;
    // True for an element of a light tree; a DOM node's node.
    bool isLight() const { return FDocument != nullptr; }
    QDomNode domNode() const { return FDom; }
    // The element as a DOM element: a light element copied with all it holds into Doc (not placed in its tree),
    // leaving out the child elements named Skip (none when empty); a DOM node's own element, as it is.
    QDomElement toDom(QDomDocument &Doc, const QString &Skip = QString()) const;

private:
    QDomElement LightToDom(qint32 Index, QDomDocument &Doc, qint32 Skip) const;
    // A light element's attribute value (its characters in the document), null when it has none of that name.
    const QChar *LightAttribute(const QString &Name, qint32 &Length) const;

    QDomNode FDom;
    const TXmlDocument *FDocument = nullptr;
    qint32 FIndex = -1;
};

// The light tree of a whole document.
class TXmlDocument {
public:
    TXmlDocument() = default;
    TXmlDocument(const TXmlDocument &) = delete; // nodes and the name index point into it
    TXmlDocument &operator=(const TXmlDocument &) = delete;
    // False when the bytes are not a well-formed document (including names that are not XML names) or have no
    // document element.
    bool Parse(const QByteArray &Bytes);
    // The same from a device read block by block (a file: its bytes are never all in memory at once). SizeHint is
    // the expected size in bytes (0: unknown).
    bool Parse(QIODevice *Device, qint64 SizeHint);
    // Reads the element whose start Reader has just read, with all it holds, up to its end: the tree then holds
    // that element as its document element. Depth is the element's depth in the reader's document (the document
    // element: 1); an element deeper than MaxXMLDepth raises the reader's error. Names are taken as the reader
    // takes them. False when the reader met an error (the reader tells it).
    bool ReadElement(QXmlStreamReader &Reader, int Depth);
    TXmlNode DocumentElement() const;

private:
    friend class TXmlNode;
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

    bool Read(QXmlStreamReader &Reader, qint64 SizeHint);
    // Reads the element that starts at At (its '<') straight from UTF-8 bytes, up to its end, and moves At past it;
    // Depth as for ReadElement. False, with the tree cleared, for anything it does not read exactly as the stream
    // reader would (any fault, and the rarer forms: CDATA, instructions, references or line breaks in texts, breaks
    // in values, names beyond ASCII): the caller then reads the text the slow way.
    bool ReadFast(const char *&At, const char *End, int Depth);
    // The same for a light section: a large one (see XmlSectionPieces) is cut into pieces at markup, which this
    // thread and a few others read, and the pieces are put together into the tree ReadFast makes; anything the pieces
    // do not read exactly so (a fault, a rarer form, a piece that ends where it should not) is read by ReadFast.
    bool ReadSection(const char *&At, const char *End, int Depth);
    // What a piece met outside its own elements, in order (see ReadMarkup); the pieces of a section being read.
    struct TPieceLog;
    struct TPieces;
    // ReadFast's reading. With Piece, the bytes from At to End are a piece of an element's content: the elements
    // that start in it are read as ReadFast reads them, while its texts and end tags outside them, the elements
    // that start at its own top level and those still open at End are written to Piece; At is then End.
    bool ReadMarkup(const char *&At, const char *End, int Depth, TPieceLog *Piece);
    // Puts the pieces read after this one (the first; Logs holds every piece's log, Others the other pieces' trees)
    // into this tree, as ReadFast would have read them in one; false when they do not make one element that ends
    // with the last piece, or nest too deep.
    bool JoinPieces(const std::vector<TPieceLog> &Logs, std::vector<std::unique_ptr<TXmlDocument>> &Others, int Depth);
    friend bool ReadXmlSplitFast(const QByteArray &, const QStringList &, struct TXmlSplitDocument &);
    // Takes the reader's current token into the tree; Open holds the elements not yet ended. False for a name
    // that is not an XML name (when CheckNames) or a second document element.
    bool Take(QXmlStreamReader &Reader, std::vector<qint32> &Open, int BaseDepth, bool CheckNames);
    // Puts a new element after the last child of the innermost open element (or as the document element); false
    // for a second document element.
    bool AppendElement(const TElement &Element, const std::vector<qint32> &Open);
    // Makes Child the last child of Parent.
    void LinkChild(qint32 Parent, qint32 Child);
    void Clear();
    TSpan Append(QStringView Text);
    // The number of a name, each name kept once; -1 from FindName when the document has no such name.
    qint32 InternName(QStringView Name);
    qint32 FindName(QStringView Name) const;
    // The same for a name read from the bytes (ASCII): looked up by its bytes, so that the names met again, nearly
    // all of a file's, are not made into strings first.
    qint32 InternAsciiName(const char *Begin, const char *End);

    QString FCharacters; // attribute values and texts
    std::deque<QString> FNames; // stable: the index below views them
    std::unordered_map<std::u16string_view, qint32> FNameIndex;
    std::deque<std::string> FAsciiNames; // stable: the index below views them
    std::unordered_map<std::string_view, qint32> FAsciiNameIndex;
    // The names met last, by a hash of their length and end characters: a file repeats a few names over and over.
    struct TRecentName {
        std::string_view Bytes;
        qint32 Id = -1;
    };
    std::array<TRecentName, 256> FRecentNames{};
    std::vector<TElement> FElements;
    std::vector<TAttribute> FAttributes;
};

// The document that DOM copies of light elements are made in where they may be kept (the project's own lifetime or
// longer): a node must not outlive its document, and this one lives as long as the program. Its nodes go when the
// last handle on them goes, as every node that stands in no tree. The main thread's only.
QDomDocument &KeptDomDocument();

// A document read in one pass: each child of the document element named in LightNames into a light tree of its
// own (Light, in the file's order), the rest into a DOM document as QDomDocument::setContent reads it (blank-only
// texts dropped; comments, CDATA and instructions kept), where each light section stands as an empty element with
// its attributes. Nesting deeper than MaxXMLDepth is refused as ReadXMLDocument refuses it. False for a text that
// is not well-formed, with the reason, line and column the DOM gives; Out is then empty.
struct TXmlSplitDocument {
    QDomDocument Dom;
    std::vector<std::unique_ptr<TXmlDocument>> Light;
};
bool ReadXmlSplit(const QByteArray &Data, const QStringList &LightNames, TXmlSplitDocument &Out,
                  QString *ErrorMsg = nullptr, int *ErrorLine = nullptr, int *ErrorColumn = nullptr);
// That way alone: false, with Out left empty or partly filled, for a text it does not read exactly as the stream
// reader would (another encoding, a document type, rarer forms, any fault).
bool ReadXmlSplitFast(const QByteArray &Data, const QStringList &LightNames, TXmlSplitDocument &Out);
// Whether ReadXmlSplit reads the light sections of a UTF-8 text straight from its bytes (the default), or every
// part through the stream reader; both give the same result.
extern bool XmlSplitFromBytes;
// How ReadXmlSplit reads a large light section from the bytes: in pieces of at least PieceBytes, at most MaxPieces
// of them (0: four for each of the machine's threads, up to 8 threads), read by up to 8 threads; the result is the
// same.
struct TXmlSectionPieces {
    qsizetype PieceBytes = 64 * 1024;
    int MaxPieces = 0;
};
extern TXmlSectionPieces XmlSectionPieces;
// How many sections were read in pieces and put together so far.
extern std::atomic<int> XmlSectionsJoined;

// The readers' helpers on either kind of node.
TXmlNode FindChildNode(const TXmlNode &Node, const QString &Name);
QString GetAttributeText(const TXmlNode &Node, const QString &Name, const QString &Default);
QString GetNodeText(const TXmlNode &Node, bool Trim);
// True when Name is an XML name (the DOM takes others, such as "I@d").
bool IsXmlName(QStringView Name);

// The XML nodes the writers of large files write to: an element of a light output tree that a file is written from
// (TXmlOutDocument: elements with their attributes in the order they were set), or a node of a DOM document (a
// QDomNode converts implicitly), so that each element still writes itself, to either.
class TXmlOutDocument;

class TXmlOut {
public:
    TXmlOut() = default;
    TXmlOut(const QDomNode &Node); // implicit: a DOM node is written as before
    TXmlOut(TXmlOutDocument *Document, qint32 Index);

    bool isNull() const;
    // True for an element of a light output tree.
    bool isLight() const { return FDocument != nullptr; }
    bool operator==(const TXmlOut &Other) const;
    bool operator!=(const TXmlOut &Other) const { return !(*this == Other); }
    // The DOM element (a null one for a light element).
    operator QDomElement() const { return FDom.toElement(); }
    QDomNode domNode() const { return FDom; }

    // A new element, not yet in the tree, of the same document; null when this node has no document.
    TXmlOut createElement(const QString &Name) const;
    // Appends Child as the last child; false when it cannot be.
    bool appendChild(const TXmlOut &Child) const;
    TXmlOut lastChild() const;
    // The first child element of that name (null when there is none; for a light element, none of the children
    // already written out by appendWritten).
    TXmlOut firstChildNamed(const QString &Name) const;
    void removeChild(const TXmlOut &Child) const;
    // Appends a copy of a DOM element with all it holds: imported into a DOM node's document, or, to a light
    // element, written out at once in the file's form (as XMLDocumentBytes writes it).
    bool appendDom(const QDomElement &Element) const;
    // Writes out Element, an element of another light tree that is not in this one, with all it holds in the
    // file's form, as the last child of this light element; the other tree can then go. False for a DOM node.
    bool appendWritten(const TXmlOut &Element) const;
    // The number of elements above a light element in the whole file (the document element: 0), and the name of
    // its parent; see TXmlOutDocument::SetPlace.
    int depth() const;
    QString parentName() const;
    // Sets the attribute; an attribute set again keeps its place.
    void setAttribute(const QString &Name, const QString &Value) const;
    QString attribute(const QString &Name, const QString &Default = QString()) const;
    bool hasAttribute(const QString &Name) const;
    // The element's attributes, each its name and value: a light element's in the file's order, a DOM element's in
    // the DOM's.
    QList<std::pair<QString, QString>> attributes() const;
    // Replaces the element's text (a DOM node: its first text child) or adds it; false when it cannot.
    bool setText(const QString &Text) const;

private:
    friend class TXmlOutDocument;
    QDomNode FDom;
    TXmlOutDocument *FDocument = nullptr;
    qint32 FIndex = -1;
};

class TXmlOutDocument {
public:
    TXmlOutDocument() = default;
    TXmlOutDocument(const TXmlOutDocument &) = delete;
    TXmlOutDocument &operator=(const TXmlOutDocument &) = delete;
    // A new element, not in the tree; the first one made is the document element once it is set as the root.
    TXmlOut CreateElement(const QString &Name);
    void SetDocumentElement(const TXmlOut &Element);
    // The document as a DOM document writes it with an indent of one space per level, in UTF-8: the same
    // attribute order, layout and escapes.
    QByteArray ToByteArray() const;
    // Where the tree's root stands in the file it is part of: its depth (the elements above it), the name of its
    // parent there, and the blanks per level of the file. By default the root is the document element, with one
    // blank per level.
    void SetPlace(int Depth, const QString &ParentName, int Indent);
    // Element (of this tree) with all it holds in UTF-8 as XMLDocumentBytes writes it into a file: indented for its
    // depth, the attributes in the file's order (XMLAttributeOrderTable), the same escapes.
    QByteArray FileBytes(const TXmlOut &Element) const;
    // The same appended to Out; Flush, when given, is called after each element written and may take the text
    // out of Out (into a file), so that a large part never stands in memory whole.
    using TFlush = std::function<void(QByteArray &Out)>;
    void AppendFileBytes(const TXmlOut &Element, QByteArray &Out, const TFlush *Flush = nullptr) const;

private:
    friend class TXmlOut;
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
        quint64 NameBits = 0; // a bit for each attribute's name (NameBit): a name whose bit is not set is none of them
        bool HasText = false;
        QString Text;
        QByteArray Written; // an element already written out (appendWritten): its bytes
    };
    struct TAttribute {
        QString Name;
        QString Value;
        qint32 Next = -1;
    };
    qint32 FindAttribute(qint32 Element, const QString &Name) const;
    static quint64 NameBit(const QString &Name);
    void Write(QString &Out, qint32 Element, int Depth) const;
    void WriteFile(QByteArray &Out, qint32 Element, int Depth, const QString &ParentName,
                   const TFlush *Flush = nullptr) const;
    static void SortAttributes(std::vector<const TAttribute *> &Attributes, const QString &ParentName,
                               const QString &Name);
    int Depth(qint32 Element) const;
    QString ParentName(qint32 Element) const;

    // In blocks: a large document grows without moving what it holds.
    std::deque<TElement> FElements;
    std::deque<TAttribute> FAttributes;
    qint32 FRoot = -1;
    int FBaseDepth = 0;
    QString FOuterParent;
    int FIndent = 1;
};

// Parts of a DOM document that a light writer writes: each stands in the DOM as a processing instruction
// ("mirel-light" and its number) and XMLDocumentBytes writes the part's element in its place. While a document is
// built, an active set (TScope) lets the writers of large elements take the light path.
class TXmlSplices {
public:
    explicit TXmlSplices(int Indent = 1) : FIndent(Indent) {}
    TXmlSplices(const TXmlSplices &) = delete;
    TXmlSplices &operator=(const TXmlSplices &) = delete;
    // A new light element named Name standing as the last child of Parent (a DOM element in a document); null when
    // Parent is none.
    TXmlOut Add(QDomElement Parent, const QString &Name);
    // Part Number in UTF-8, as it goes in place of its instruction; empty for no such part.
    QByteArray Bytes(qint32 Number) const;
    // The same appended to Out (nothing for no such part), Flush as for TXmlOutDocument::AppendFileBytes.
    void AppendBytes(qint32 Number, QByteArray &Out, const TXmlOutDocument::TFlush *Flush = nullptr) const;
    static const QString &Target();

    // The set the documents built on this thread while it lives take their parts into.
    class TScope {
    public:
        explicit TScope(TXmlSplices *Splices);
        ~TScope();
        TScope(const TScope &) = delete;
        TScope &operator=(const TScope &) = delete;

    private:
        TXmlSplices *FPrevious;
    };
    static TXmlSplices *Active();

private:
    struct TPart {
        std::unique_ptr<TXmlOutDocument> Document;
        TXmlOut Element;
    };
    std::vector<TPart> FParts;
    int FIndent;
};
