/*
 * The code turns an 8-bit XML text into a stream of tokens and converts token bytes and character
 * references to strings. The parse loop calls Step once per token. Context tells Step which reader
 * to run, and inside a tag or declaration the previous Token decides what may follow. The readers
 * move Pos, set the next Token and Context and leave the token's bounds in TokenStart and
 * FTokenEnd, from which the token text is cut on demand. OpenTags, ContentDepth and TagStack carry
 * the nesting between steps and have to change together. The entity and character reference
 * routines at the end share no state with the parser.
 */
#include "foundation/uXMLParser.h"
#include "outside/uXMLRead.h"

#include "platform/uCodePage.h"

#include <QStringView>
#include <cstring>
#include <limits>
#include <string_view>

namespace {
// Tested against Options; it makes EndOfInput finish the parse normally instead of reporting an
// error.
constexpr quint8 kFragmentMode = 0x01;

inline bool IsBlank(int c)
{
    return c == ' ' || c == '\r' || c == '\n';
}

// The three extra bytes are the UTF-8 byte order mark, accepted one by one like blanks. Skipping
// them does not change Encoding.
inline bool IsStartBlank(int c)
{
    return IsBlank(c) || c == 0xEF || c == 0xBB || c == 0xBF;
}

// Takes an int because Peek returns -1 at the end of input, which fails this test as it fails the
// other character tests. Bytes from 0x80 up are no name characters either.
inline bool IsNameStart(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The colon is an ordinary name character, so a prefixed name such as a:b is one token and is
// matched as a whole.
inline bool IsNameChar(int c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

bool IsAscii(const char *p, qsizetype n)
{
    // The high bit of any byte survives the OR, so one comparison after the loop decides for the
    // whole range.
    unsigned char acc = 0;
    for (qsizetype i = 0; i < n; ++i)
        acc |= static_cast<unsigned char>(p[i]);
    return acc < 0x80;
}

// Text tokens: trimmed (every byte up to the blank counts), line breaks become blanks, runs of blanks become one.
QByteArray NormaliseText(QByteArrayView raw)
{
    QByteArray out;
    // The result can only be as long as the input or shorter, so this one allocation is enough.
    out.reserve(raw.size());
    bool lastBlank = false;
    for (char ch : raw) {
        char c = ch;
        if (c == '\r' || c == '\n')
            c = ' ';
        if (c == ' ') {
            // Drops every blank after the first of a run. Line breaks were turned into blanks
            // above, so "a", a blank, CR, LF and "b" come out as "a b".
            if (lastBlank)
                continue;
            lastBlank = true;
        } else {
            lastBlank = false;
        }
        out.append(c);
    }
    return out;
}

// Lets TokenText skip the copy in NormaliseText when it would change nothing. A single blank
// between words is no reason to copy; a line break or two adjacent blanks are.
bool NeedsNormalising(QByteArrayView raw)
{
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' || c == '\n' || (c == ' ' && i + 1 < raw.size() && raw[i + 1] == ' '))
            return true;
    }
    return false;
}

QByteArrayView TrimBytes(QByteArrayView raw)
{
    qsizetype b = 0;
    qsizetype e = raw.size();
    // The cast matters: where char is signed, bytes from 0x80 up would compare as negative and be
    // trimmed away as if they were blanks.
    while (b < e && quint8(raw[b]) <= ' ')
        ++b;
    while (e > b && quint8(raw[e - 1]) <= ' ')
        --e;
    return raw.sliced(b, e - b);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TParserEx

QString TParserEx::ConvertText(QByteArrayView raw) const
{
    if (raw.isEmpty())
        return QString();
    if (Encoding == xeUtf8)
        return QString::fromUtf8(raw);
    // Pure ASCII text needs no code page lookup. The test comes after the UTF-8 case, so it only
    // serves the 8-bit encodings; xeOem takes the same path as xeAnsi from here on.
    if (IsAscii(raw.data(), raw.size()))
        return QString::fromLatin1(raw);
    const int codePage = CurrentCodePage();
    // One byte gives exactly one QChar, so the length is known and the loop below fills every
    // position of the uninitialised string.
    QString out(raw.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < raw.size(); ++i)
        d[i] = CodePageChar(quint8(raw[i]), codePage);
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// TXMLParserEx

qint32 TXMLParserEx::Parse(const QByteArray &Text)
{
    // Buffer points into FText, so FText must stay unmodified for as long as tokens are read from
    // it.
    FText = Text;
    Buffer = FText.constData();
    qsizetype length = FText.size();
    if (const void *zero = std::memchr(Buffer, 0, size_t(length)))
        length = static_cast<const char *>(zero) - Buffer;
    // Offsets are qint32. The margin of 16 keeps small look-aheads such as Pos + 2 or Pos + 9 from
    // overflowing near the end of a huge text.
    FLength = qint32(qMin<qsizetype>(length, std::numeric_limits<qint32>::max() - 16));
    Context = xcStart;
    Pos = 0;
    Token = xtNone;
    Error = 0;
    TokenStart = 0;
    FTokenEnd = 0;
    for (;;) {
        // Each token has to consume at least one byte. Together with the check after Step this
        // guarantees that the loop ends, even if a reader were changed so that it returns without
        // moving.
        const qint32 before = Pos;
        Step();
        if (Error != 0)
            return Error;
        // The end of input is not reported through OnToken, and neither is a step that failed.
        if (Token == xtEnd)
            return 0;
        if (Pos == before) {
            SetError(xpeNoProgress, Pos);
            return Error;
        }
        // Encoding is switched before OnToken fires, so the handler already sees the new value,
        // while the text it gets was converted under the old one. The name has to be remembered
        // because name and value arrive as separate tokens.
        if (Context == xcDeclaration && (Token == xtAttrName || Token == xtAttrValue)) {
            const QString text = TokenText();
            if (Token == xtAttrName)
                LastAttrName = text.trimmed();
            else if (LastAttrName.compare(QLatin1String("encoding"), Qt::CaseInsensitive) == 0
                     && text.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0)
                Encoding = xeUtf8;
            if (OnToken)
                OnToken(*this, text, Context, Token);
        } else if (OnToken) {
            OnToken(*this, TokenText(), Context, Token);
        }
    }
}

QByteArrayView TXMLParserEx::TokenBytes() const
{
    if (Token == xtEnd || Token == xtNone || Buffer == nullptr || FTokenEnd <= TokenStart)
        return QByteArrayView();
    // The range still holds the delimiters of comments and CDATA sections, which the cases below
    // cut off. For "<!--a-->", 8 bytes long, 4 are skipped at the front and 8 - 7 = 1 byte is
    // kept: "a". For CDATA the figures are 9 in front and 3 behind.
    QByteArrayView raw(Buffer + TokenStart, FTokenEnd - TokenStart);
    switch (Token) {
    case xtText: return TrimBytes(raw);
    case xtComment: return raw.size() >= 7 ? raw.sliced(4, raw.size() - 7) : QByteArrayView();
    case xtCData: return raw.size() >= 12 ? raw.sliced(9, raw.size() - 12) : QByteArrayView();
    case xtAttrName: {
        qsizetype b = 0;
        while (b < raw.size() && IsBlank(quint8(raw[b])))
            ++b;
        return raw.sliced(b);
    }
    default: return raw;
    }
}

QString TXMLParserEx::TokenText() const
{
    // Only xtText is normalised; attribute values, comments and CDATA keep their line breaks and
    // runs of blanks.
    const QByteArrayView raw = TokenBytes();
    if (Token == xtText && NeedsNormalising(raw))
        return ConvertText(NormaliseText(raw));
    return ConvertText(raw);
}

// The sum is formed in 64 bits and checked before memcmp, so a comparison near the end never reads
// beyond FLength.
bool TXMLParserEx::StartsWith(qint32 at, const char *s, int n) const
{
    return at >= 0 && qint64(at) + n <= FLength && std::memcmp(Buffer + at, s, size_t(n)) == 0;
}

void TXMLParserEx::SetError(qint32 code, qint32 pos)
{
    // The first error wins; later calls leave its code and position untouched.
    if (Error == 0) {
        Error = code;
        ErrorPos = pos;
    }
}

bool TXMLParserEx::EndOfInput()
{
    // Setting xtEnd makes Parse return 0. Callers must return at once afterwards, since setting
    // another Token would undo this.
    if (Options & kFragmentMode) {
        Pos = FLength;
        Token = xtEnd;
        return true;
    }
    SetError(xpeUnexpectedEnd, FLength);
    return false;
}

void TXMLParserEx::SkipBlanks()
{
    while (Pos < FLength && IsBlank(quint8(Buffer[Pos])))
        ++Pos;
}

// Reads one token, or sets Error. Context is the state left by the previous step, and the readers
// choose the next one.
void TXMLParserEx::Step()
{
    TokenStart = Pos;
    switch (Context) {
    case xcStart:
        if (Pos == 0)
            while (Pos < FLength && IsStartBlank(quint8(Buffer[Pos])))
                ++Pos;
        TokenStart = Pos;
        // An input that is empty or holds only blanks ends here with 0; the check for a missing
        // root is made only in xcBetween.
        if (AtEnd()) {
            Token = xtEnd;
            return;
        }
        ReadMarkup();
        break;
    case xcBetween:
        // Inside an element, text and end tags are allowed, so ReadContent takes over. At depth 0
        // only markup may follow.
        if (ContentDepth > 0) {
            ReadContent();
            break;
        }
        SkipBlanks();
        TokenStart = Pos;
        if (AtEnd()) {
            if (Options & kFragmentMode)
                Token = xtEnd;
            else if (OpenTags > 0)
                SetError(xpeUnexpectedEnd, Pos);
            else if (ElementCount == 0)
                SetError(xpeNoRoot, Pos);
            else
                Token = xtEnd;
            return;
        } else {
            const qint32 at = Pos;
            // ReadMarkup also reads comments, declarations and DOCTYPE, which do not raise
            // ElementCount and so may follow the root. In "<a/><b/>" the second '<' raises it from
            // 1 to 2, and the error is placed at offset 4.
            const qint32 elementsBefore = ElementCount;
            ReadMarkup();
            if (Error == 0 && ElementCount > elementsBefore && ElementCount > 1)
                SetError(xpeSecondRoot, at);
        }
        break;
    case xcElementName:
    case xcDeclName: {
        if (AtEnd()) {
            EndOfInput();
            return;
        }
        const int c = Peek(Pos);
        if (IsBlank(c)) {
            SetError(xpeBlankAfterOpen, Pos);
            return;
        }
        // Must be read before Context is overwritten on the next line; it also decides below
        // whether the name goes on TagStack.
        const bool declaration = Context == xcDeclName;
        Context = declaration ? xcDeclaration : xcStartTag;
        if (!IsNameStart(c)) {
            SetError(xpeBadName, Pos);
            return;
        }
        ReadName();
        Token = xtName;
        if (!declaration) {
            // Checked before the push, so exactly MaxXMLDepth elements may be open at once and the
            // next one fails.
            if (TagStack.size() >= MaxXMLDepth) {
                SetError(xpeTooDeep, TokenStart);
                return;
            }
            TagStack.append(QByteArray(Buffer + TokenStart, Pos - TokenStart));
        }
        break;
    }
    case xcStartTag: InsideTag(); break;
    case xcDeclaration: InsideDeclaration(); break;
    default: SetError(xpeNoProgress, Pos); return;
    }
    // For most tokens the text ends where reading stopped. ReadAttrValue has already set FTokenEnd
    // before the closing quote, while Pos lies behind it, so its value must not be overwritten.
    if (Error == 0 && Token != xtAttrValue && Token != xtEnd)
        FTokenEnd = Pos;
}

void TXMLParserEx::ReadName()
{
    TokenStart = Pos;
    ++Pos; // the name start, checked by the caller
    while (Pos < FLength && IsNameChar(quint8(Buffer[Pos])))
        ++Pos;
}

void TXMLParserEx::ReadMarkup()
{
    TokenStart = Pos;
    if (Peek(Pos) != '<') {
        SetError(xpeTextOutsideRoot, Pos);
        return;
    }
    // The view ends at FLength, so the searches below cannot run past a zero byte. A start
    // position beyond the end simply finds nothing.
    const std::string_view all(Buffer, size_t(FLength));
    if (Peek(Pos + 1) == '?') {
        Context = xcDeclName;
        Token = xtMarkupOpen;
        Pos += 2;
        return;
    }
    if (StartsWith(Pos + 1, "!--", 3)) {
        // The search starts behind "<!--", so the dashes of the opening cannot serve as the
        // closing too. This gives a comment at least 7 bytes, the minimum TokenBytes expects.
        const size_t end = all.find("-->", size_t(Pos) + 4);
        if (end == std::string_view::npos) {
            EndOfInput();
            return;
        }
        Pos = qint32(end) + 3;
        Token = xtComment;
        Context = xcBetween;
        return;
    }
    if (StartsWith(Pos + 1, "![CDATA[", 8)) {
        const size_t end = all.find("]]>", size_t(Pos) + 9);
        if (end == std::string_view::npos) {
            EndOfInput();
            return;
        }
        Pos = qint32(end) + 3;
        Token = xtCData;
        Context = xcBetween;
        return;
    }
    if (StartsWith(Pos + 1, "!DOCTYPE", 8) || StartsWith(Pos + 1, "!doctype", 8)) {
        Pos += 9;
        SkipBlanks();
        // Whichever comes first decides. With '[' there is an internal subset whose declarations
        // contain '>' themselves, so the end is the first '>' after the next ']'.
        const size_t stop = all.find_first_of(">[", size_t(Pos));
        size_t close = stop;
        if (stop != std::string_view::npos && all[stop] == '[') {
            const size_t bracket = all.find(']', stop + 1);
            close = bracket == std::string_view::npos ? bracket : all.find('>', bracket + 1);
        }
        if (close == std::string_view::npos) {
            EndOfInput();
            return;
        }
        Pos = qint32(close) + 1;
        Token = xtDoctype;
        Context = xcBetween;
        return;
    }
    // Anything else after '<' counts as a start tag for now, and the next Step checks the name.
    // OpenTags rises here but ContentDepth only at the closing '>', so inside a start tag OpenTags
    // is one ahead.
    Context = xcElementName;
    Token = xtMarkupOpen;
    ++OpenTags;
    ++ElementCount;
    ++Pos;
}

void TXMLParserEx::ReadContent()
{
    // Blanks between two tags are dropped here and never become a text token.
    SkipBlanks();
    TokenStart = Pos;
    if (AtEnd()) {
        if (OpenTags == 0)
            Token = xtEnd;
        else
            EndOfInput();
        return;
    }
    if (Peek(Pos) == '<') {
        if (Peek(Pos + 1) == '/')
            ReadEndTag();
        else
            ReadMarkup();
        return;
    }
    const char *from = Buffer + Pos;
    const size_t rest = size_t(FLength - Pos);
    const char *lt = static_cast<const char *>(std::memchr(from, '<', rest));
    const size_t span = lt ? size_t(lt - from) : rest;
    // Only the stretch before the next '<' is searched, since a '>' behind it belongs to markup.
    // The check precedes the one for a missing '<', so a stray '>' is reported rather than an
    // unexpected end.
    if (const char *gt = static_cast<const char *>(std::memchr(from, '>', span))) {
        SetError(xpeBadCharacter, qint32(gt - Buffer));
        return;
    }
    if (!lt) {
        EndOfInput();
        return;
    }
    // Pos stops on the '<', which the next step reads as markup. Trimming and blank handling are
    // left to TokenBytes and TokenText.
    Pos = qint32(lt - Buffer);
    Token = xtText;
    Context = xcBetween;
}

void TXMLParserEx::ReadEndTag()
{
    TokenStart = Pos;
    Pos += 2;
    const qint32 nameStart = Pos;
    while (Pos < FLength && IsNameChar(quint8(Buffer[Pos])))
        ++Pos;
    const qint32 nameEnd = Pos;
    SkipBlanks();
    if (AtEnd()) {
        EndOfInput();
        return;
    }
    if (Peek(Pos) != '>') {
        SetError(xpeEndTagNotClosed, Pos);
        return;
    }
    ++Pos;
    const QByteArrayView name(Buffer + nameStart, nameEnd - nameStart);
    // Names are compared byte by byte, so case matters. In "<a><b></a>" the innermost name is "b",
    // and the error points at the name in the end tag, offset 8.
    if (TagStack.isEmpty() || TagStack.constLast() != name) {
        SetError(xpeEndTagMismatch, nameStart);
        return;
    }
    // Undoes what the start tag added in two places: the name and OpenTags at its opening,
    // ContentDepth at its '>'.
    TagStack.removeLast();
    --OpenTags;
    --ContentDepth;
    Token = xtElementClose;
    Context = xcBetween;
}

void TXMLParserEx::ReadAttrValue(bool declaration)
{
    if (Peek(Pos) != '=') {
        SetError(xpeEqualsMissing, Pos);
        return;
    }
    ++Pos;
    SkipBlanks();
    if (AtEnd()) {
        EndOfInput();
        return;
    }
    const int q = Peek(Pos);
    if (q != '"' && q != '\'') {
        SetError(xpeQuoteMissing, Pos);
        return;
    }
    Quote = char(q);
    ++Pos;
    TokenStart = Pos;
    qint32 i = Pos;
    for (; i < FLength; ++i) {
        const int c = quint8(Buffer[i]);
        if (c == q)
            break;
        // Inside a declaration neither kind of quote may occur in the value, whichever one opened
        // it; in a start tag the other kind is plain text.
        if (c == '<' || c == '>' || (declaration && (c == '"' || c == '\''))) {
            SetError(xpeBadCharacter, i);
            return;
        }
    }
    if (i >= FLength) {
        EndOfInput();
        return;
    }
    // The value ends before the quote while reading goes on behind it. With a="xy" counted from
    // the name, TokenStart is 3, FTokenEnd 5 and Pos 6. An empty value leaves both bounds equal,
    // which TokenBytes turns into an empty view.
    FTokenEnd = i;
    Pos = i + 1;
    Token = xtAttrValue;
}

void TXMLParserEx::InsideTag()
{
    SkipBlanks();
    TokenStart = Pos;
    if (AtEnd()) {
        EndOfInput();
        return;
    }
    const int c = Peek(Pos);
    // Token still holds the previous token. After the element name or a value the tag may close or
    // another attribute may begin; after an attribute name only '=' and a value are accepted.
    switch (Token) {
    case xtName:
    case xtAttrValue:
        if (c == '/' && Peek(Pos + 1) == '>') {
            Pos += 2;
            Token = xtElementClose;
            Context = xcBetween;
            // An element closed by "/>" has no content, so ContentDepth was never raised for it
            // and stays as it is.
            --OpenTags;
            if (!TagStack.isEmpty())
                TagStack.removeLast();
        } else if (c == '>') {
            ++Pos;
            Token = xtTagClose;
            Context = xcBetween;
            ++ContentDepth;
        } else if (IsNameStart(c)) {
            ReadName();
            Token = xtAttrName;
        } else {
            SetError(xpeBadName, Pos);
        }
        break;
    case xtAttrName: ReadAttrValue(false); break;
    default: SetError(xpeNoProgress, Pos); break;
    }
}

void TXMLParserEx::InsideDeclaration()
{
    SkipBlanks();
    TokenStart = Pos;
    if (AtEnd()) {
        EndOfInput();
        return;
    }
    const int c = Peek(Pos);
    const bool closing = c == '?' && Peek(Pos + 1) == '>';
    switch (Token) {
    case xtName:
    case xtAttrValue:
        if (closing) {
            // A declaration needs at least one attribute, so the closing is accepted only after a
            // value.
            if (Token == xtName) {
                SetError(xpeEmptyDeclaration, Pos);
                return;
            }
            Pos += 2;
            Token = xtTagClose;
            Context = xcBetween;
        } else if (IsNameStart(c)) {
            ReadName();
            Token = xtAttrName;
        } else {
            SetError(xpeBadName, Pos);
        }
        break;
    case xtAttrName: ReadAttrValue(true); break;
    default: SetError(xpeNoProgress, Pos); break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Text coding

QString EncodeEntities(const QString &Text)
{
    QString out;
    out.reserve(Text.size() + Text.size() / 8);
    // Each source character is looked at once, so the '&' of an inserted entity is not encoded
    // again.
    for (const QChar c : Text) {
        switch (c.unicode()) {
        case u'"': out.append(QLatin1String("&quot;")); break;
        case u'&': out.append(QLatin1String("&amp;")); break;
        case u'<': out.append(QLatin1String("&lt;")); break;
        case u'>': out.append(QLatin1String("&gt;")); break;
        case u'|': out.append(QLatin1String("&brvbar;")); break;
        case u'\u00A9': out.append(QLatin1String("&copy;")); break;
        default: out.append(c);
        }
    }
    return out;
}

QString UnicodeToCp1250(qint32 Code)
{
    // A code above 0xFFFF does not fit in one QChar. Zero and negative codes give a blank too,
    // which DecodeCharRefs relies on when it passes -1.
    if (Code <= 0 || Code > 0xFFFF)
        return QStringLiteral(" ");
    const QChar c{char16_t(Code)};
    if (Code < 0x80 || CodePageByte(c, 1250) >= 0)
        return QString(c);
    return QStringLiteral(" ");
}

QString DecodeCharRefs(const QString &Text)
{
    const qsizetype n = Text.size();
    qsizetype at = Text.indexOf(QLatin1String("&#"));
    if (at < 0)
        return Text;
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (at >= 0) {
        // Copies the plain text between the previous reference and this one; i is the first
        // character not yet copied.
        out.append(QStringView(Text).sliced(i, at - i));
        qsizetype j = at + 2;
        int base = 10;
        if (j < n && (Text.at(j) == QLatin1Char('x') || Text.at(j) == QLatin1Char('X'))) {
            base = 16;
            ++j;
        }
        const qsizetype digitsStart = j;
        qint64 value = 0;
        for (; j < n; ++j) {
            const char16_t u = Text.at(j).unicode();
            int d = -1;
            if (u >= '0' && u <= '9')
                d = u - '0';
            else if (base == 16 && u >= 'a' && u <= 'f')
                d = u - 'a' + 10;
            else if (base == 16 && u >= 'A' && u <= 'F')
                d = u - 'A' + 10;
            if (d < 0)
                break;
            // The cap is above 0xFFFF, so a number of any length still ends up as a blank. For
            // "&#269;" the value grows 2, 26, 269.
            value = qMin<qint64>(value * base + d, 0x110000); // beyond every code point, and no overflow
        }
        if (j > digitsStart && j < n && Text.at(j) == QLatin1Char(';') && value > 0) {
            out.append(UnicodeToCp1250(value > 0xFFFF ? -1 : qint32(value)));
            i = j + 1;
        } else {
            // Only the two characters "&#" are consumed and the rest is copied as plain text, so
            // "&#x;" becomes "#x;".
            out.append(QLatin1Char('#'));
            i = at + 2;
        }
        at = Text.indexOf(QLatin1String("&#"), i);
    }
    out.append(QStringView(Text).sliced(i));
    return out;
}
