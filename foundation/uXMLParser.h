// A small hand-written XML tokenizer and the text-coding routines of the own node tree (foundation/uNodes.h).
//
// TXMLParserEx is a push tokenizer: it walks an 8-bit text once, reports every token through OnToken, checks
// well-formedness as it goes (quotes, names, matching end tags, a single root element) and stops at the first
// error with a numeric code (xpe... below) and the error's offset. It never decodes named entity references.
// Any byte sequence ends with 0 or an error code; a zero byte ends the input as the end of the text does.
//
// Texts: the bytes are read in the 8-bit code page of the process (platform/uCodePage.h) unless Encoding says the
// text is UTF-8 (set by an XML declaration with encoding "utf-8"); token texts are handed out as QString.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>
#include <functional>

// Error codes of TXMLParserEx::Parse.
enum : qint32 {
    xpeTextOutsideRoot = 0x50001,  // a character other than '<' where markup must begin
    xpeBadName = 0x50002,          // a name does not begin with a letter or '_'
    xpeBlankAfterOpen = 0x50003,   // a blank directly after '<' or "<?"
    xpeUnexpectedEnd = 0x50004,    // the input ends inside a tag, value, comment, CDATA, DOCTYPE, text or element
    xpeEqualsMissing = 0x50005,    // '=' missing after an attribute name
    xpeQuoteMissing = 0x50006,     // quote missing at the start of an attribute value
    xpeBadCharacter = 0x50007,     // '<' or '>' in a value, '>' in text, a declaration value reaching the other quote
    xpeEmptyDeclaration = 0x50008, // "?>" directly after a declaration's name
    xpeNoRoot = 0x50009,           // no root element
    xpeSecondRoot = 0x5000A,       // a second root element
    xpeEndTagNotClosed = 0x5000B,  // an end tag not closed by '>'
    xpeEndTagMismatch = 0x5000C,   // an end tag whose name does not match the open element
    xpeNoProgress = 0x5000D,       // the tokenizer cannot move on
    xpeTooDeep = 0x5000E,          // elements nested deeper than MaxXMLDepth (outside/uXMLRead.h)
};

// Where the tokenizer stands (TXMLParserEx::Context).
enum : quint8 {
    xcStart = 0,        // start of input
    xcBetween = 1,      // between tokens
    xcElementName = 2,  // after '<'
    xcDeclName = 3,     // after "<?"
    xcStartTag = 5,     // inside a start tag
    xcDeclaration = 6,  // inside a declaration
    xcDoctype = 7,      // inside a DOCTYPE
};

// Kinds of token (TXMLParserEx::Token).
enum : quint8 {
    xtEnd = 0,           // end of input
    xtNone = 1,          // nothing read yet
    xtMarkupOpen = 4,    // '<' of a start tag or "<?"
    xtName = 5,          // element or declaration name
    xtAttrName = 6,      // attribute name
    xtTagClose = 7,      // '>' of a start tag or "?>"
    xtAttrValue = 8,     // attribute value (without its quotes)
    xtElementClose = 9,  // an end tag or "/>"
    xtComment = 10,
    xtText = 11,
    xtCData = 12,
    xtDoctype = 13,
};

// Text coding of the tokens (TParserEx::Encoding).
enum : quint8 {
    xeAnsi = 0, // the bytes are text in the process's 8-bit code page
    xeUtf8 = 1, // the bytes are UTF-8
    xeOem = 2,  // the bytes are 8-bit text meant for the OEM code page; the characters are kept as they are
};

class TParserEx {
public:
    TParserEx() = default;
    virtual ~TParserEx() = default;
    TParserEx(const TParserEx &) = delete;
    TParserEx &operator=(const TParserEx &) = delete;

    quint8 Encoding = xeAnsi;
    qint32 Pos = 0;                 // offset of the next byte of Buffer
    const char *Buffer = nullptr;   // the text being read (valid while it is held, see TXMLParserEx::Parse)

    // Bytes of the text converted to a string per Encoding.
    QString ConvertText(QByteArrayView raw) const;

protected:
    qint32 FLength = 0; // bytes of Buffer up to its end or its first zero byte
};

class TXMLParserEx : public TParserEx {
public:
    // Fires for every token read. Text is TokenText(); Context and Token are the parser's state after the token.
    using TTokenEvent = std::function<void(TXMLParserEx &Parser, const QString &Text, int Context, int Token)>;

    TXMLParserEx() = default;

    quint8 Context = xcStart;
    quint8 Token = xtNone;
    qint32 TokenStart = 0;
    qint32 Error = 0;
    qint32 ErrorPos = 0;
    qint32 ContentDepth = 0;  // elements whose start tag was closed with '>' and whose end tag is still to come
    qint32 ElementCount = 0;  // start tags begun
    qint32 OpenTags = 0;      // start tags begun and not yet closed by an end tag or "/>"
    TTokenEvent OnToken;
    QByteArrayList TagStack;  // names of the open elements, innermost last
    QString LastAttrName;     // the last attribute name read inside a declaration
    char Quote = 0;           // the quote that opened the current attribute value
    quint8 Options = 0;       // bit 0: fragment mode, the end of input is accepted anywhere

    // Tokenizes Text from its beginning; 0 on success or the error code (Error, ErrorPos). The counters, TagStack
    // and Encoding are not reset, so one parser object serves one text. The parser keeps a reference to Text, so
    // TokenText stays valid after Parse returns.
    qint32 Parse(const QByteArray &Text);
    // The text of the current token (empty at the end of input).
    QString TokenText() const;
    // The raw bytes of the current token as TokenText takes them, before text normalisation and coding.
    QByteArrayView TokenBytes() const;

private:
    QByteArray FText;
    qint32 FTokenEnd = 0; // end of the current token's text (before a value's closing quote)

    int Peek(qint32 at) const { return at < FLength ? quint8(Buffer[at]) : -1; }
    bool AtEnd() const { return Pos >= FLength; }
    bool StartsWith(qint32 at, const char *s, int n) const;
    void Step();
    void SetError(qint32 code, qint32 pos);
    bool EndOfInput(); // the input ended inside a construct: fragment mode ends the parse, else an error
    void SkipBlanks();
    void ReadMarkup();
    void ReadContent();
    void ReadEndTag();
    void ReadName();
    void ReadAttrValue(bool declaration);
    void InsideTag();
    void InsideDeclaration();
};

// The character entities the node tree's writer uses: '"' &quot;, '&' &amp;, '<' &lt;, '>' &gt;, '|' &brvbar;,
// '\u00A9' &copy;; every other character (apostrophes included) stays.
QString EncodeEntities(const QString &Text);
// Replaces every decimal ("&#269;") or hexadecimal ("&#x10D;") character reference by its character when the
// Windows-1250 code page has it and by a blank when not (UnicodeToCp1250). A "&#" that does not start such a
// reference (no digits, no ';', the value 0) becomes "#". The text is read once, so a decoded '&' never starts
// another reference.
QString DecodeCharRefs(const QString &Text);
// The character of the Windows-1250 code page for a Unicode code point: ASCII for codes below 128, the character
// itself when the code page has it, a single blank for any other code.
QString UnicodeToCp1250(qint32 Code);
