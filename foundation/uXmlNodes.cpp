#include "foundation/uXmlNodes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <QDomNamedNodeMap>

#include "foundation/uDOMUtils.h"
#include "outside/uXMLRead.h"

#include <QXmlStreamReader>
#include <QDomDocument>
#include <QHash>
#include <QThreadPool>

// ---------------------------------------------------------------------------------------------------------------
// Names

namespace {
bool XmlNameStartChar(char32_t c)
{
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool XmlNameChar(char32_t c)
{
    return XmlNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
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
        if (first ? !XmlNameStartChar(c) : !XmlNameChar(c)) return false;
        first = false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TXmlDocument

TXmlDocument::TSpan TXmlDocument::Append(QStringView Text)
{
    TSpan span;
    span.Start = qint32(FCharacters.size());
    span.Length = qint32(Text.size());
    FCharacters.append(Text);
    return span;
}

namespace {
std::u16string_view XmlNameKey(QStringView Text)
{
    return std::u16string_view(reinterpret_cast<const char16_t *>(Text.utf16()), size_t(Text.size()));
}
} // namespace

qint32 TXmlDocument::InternName(QStringView Name)
{
    const auto it = FNameIndex.find(XmlNameKey(Name));
    if (it != FNameIndex.end()) return it->second;
    FNames.push_back(Name.toString());
    const qint32 id = qint32(FNames.size() - 1);
    FNameIndex.emplace(XmlNameKey(FNames.back()), id);
    return id;
}

qint32 TXmlDocument::InternAsciiName(const char *Begin, const char *End)
{
    const std::string_view bytes(Begin, size_t(End - Begin));
    const size_t n = bytes.size();
    TRecentName &recent =
        FRecentNames[n ? (n * 31 + quint8(Begin[0]) * 7 + quint8(Begin[n - 1]) + quint8(Begin[n / 2]) * 3) & 255 : 0];
    if (recent.Id >= 0 && recent.Bytes == bytes) return recent.Id;
    const auto it = FAsciiNameIndex.find(bytes);
    if (it != FAsciiNameIndex.end()) {
        recent = {it->first, it->second};
        return it->second;
    }
    const qint32 id = InternName(QString::fromLatin1(Begin, End - Begin));
    FAsciiNames.emplace_back(bytes);
    FAsciiNameIndex.emplace(std::string_view(FAsciiNames.back()), id);
    recent = {std::string_view(FAsciiNames.back()), id};
    return id;
}

qint32 TXmlDocument::FindName(QStringView Name) const
{
    const auto it = FNameIndex.find(XmlNameKey(Name));
    return it == FNameIndex.end() ? -1 : it->second;
}

bool TXmlDocument::Parse(QIODevice *Device, qint64 SizeHint)
{
    QXmlStreamReader reader(Device);
    return Read(reader, SizeHint);
}

void TXmlDocument::Clear()
{
    FCharacters = QString();
    FElements.clear();
    FAttributes.clear();
    FNames.clear();
    FNameIndex.clear();
    FAsciiNames.clear();
    FAsciiNameIndex.clear();
    FRecentNames.fill(TRecentName());
}

void TXmlDocument::LinkChild(qint32 Parent, qint32 Child)
{
    TElement &parent = FElements[size_t(Parent)];
    if (parent.LastChild >= 0)
        FElements[size_t(parent.LastChild)].Next = Child;
    else
        parent.FirstChild = Child;
    parent.LastChild = Child;
}

bool TXmlDocument::AppendElement(const TElement &Element, const std::vector<qint32> &Open)
{
    const qint32 index = qint32(FElements.size());
    if (Open.empty() && index > 0)
        return false; // a second document element
    FElements.push_back(Element);
    if (!Open.empty())
        LinkChild(Open.back(), index);
    return true;
}

bool TXmlDocument::Take(QXmlStreamReader &reader, std::vector<qint32> &open, int BaseDepth, bool CheckNames)
{
    switch (reader.tokenType()) {
    case QXmlStreamReader::StartElement: {
        const QStringView name = reader.qualifiedName();
        if (CheckNames && !IsXmlName(name)) return false;
        TElement element;
        element.Name = InternName(name);
        const QXmlStreamAttributes attributes = reader.attributes();
        element.FirstAttribute = qint32(FAttributes.size());
        element.AttributeCount = qint32(attributes.size());
        for (const QXmlStreamAttribute &a : attributes) {
            if (CheckNames && !IsXmlName(a.qualifiedName())) return false;
            TAttribute attribute;
            attribute.Name = InternName(a.qualifiedName());
            attribute.Value = Append(a.value());
            FAttributes.push_back(attribute);
        }
        const qint32 index = qint32(FElements.size());
        if (!AppendElement(element, open))
            return false;
        open.push_back(index);
        if (BaseDepth + open.size() > size_t(MaxXMLDepth))
            reader.raiseError(XMLTooDeepReason());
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
    return true;
}

bool TXmlDocument::Read(QXmlStreamReader &reader, qint64 SizeHint)
{
    Clear();
    // A file is about one element per 60 bytes, one attribute per 25, and half of it values and texts;
    // room for that is taken at once rather than by doubling.
    if (SizeHint > 0 && SizeHint < (qint64(1) << 30)) {
        FCharacters.reserve(qsizetype(SizeHint / 2));
        FElements.reserve(size_t(SizeHint / 56));
        FAttributes.reserve(size_t(SizeHint / 24));
    }
    reader.setNamespaceProcessing(false); // as the DOM reads the files: prefixes are part of the names
    std::vector<qint32> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!Take(reader, open, 0, true)) {
            Clear();
            return false;
        }
    }
    if (reader.hasError() || FElements.empty()) {
        Clear();
        return false;
    }
    return true;
}

bool TXmlDocument::ReadElement(QXmlStreamReader &reader, int Depth)
{
    Clear();
    std::vector<qint32> open;
    if (reader.tokenType() != QXmlStreamReader::StartElement) return false;
    Take(reader, open, Depth - 1, false);
    while (!open.empty() && !reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        Take(reader, open, Depth - 1, false);
    }
    // Blocks taken by doubling give back what they did not use.
    FCharacters.squeeze();
    FElements.shrink_to_fit();
    FAttributes.shrink_to_fit();
    if (reader.hasError()) {
        Clear();
        return false;
    }
    return true;
}

namespace {

bool FastBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool FastNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool FastNameChar(char c)
{
    return FastNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// An ASCII name at p (no prefixes: a name with ':' or beyond ASCII is left to the stream reader); its end, or
// null.
const char *FastName(const char *p, const char *End)
{
    if (p >= End || !FastNameStart(*p))
        return nullptr;
    ++p;
    while (p < End && FastNameChar(*p))
        ++p;
    if (p < End && (*p == ':' || quint8(*p) >= 0x80))
        return nullptr;
    return p;
}

// True when the bytes are UTF-8 of characters XML allows (the 8-bit part; the ASCII part is checked as it is read).
bool FastValidUtf8(const char *Begin, const char *End)
{
    const QByteArrayView bytes(Begin, End - Begin);
    if (!QUtf8StringView(bytes).isValidUtf8())
        return false;
    // U+FFFE and U+FFFF are no characters of XML.
    return !bytes.contains("\xEF\xBF\xBE") && !bytes.contains("\xEF\xBF\xBF");
}

// Appends the character of a reference at p ('&'), moving p past its ';'; false for a reference the stream reader
// would not read as a character (an entity of the document's own, a character XML does not allow).
bool FastReference(const char *&p, const char *End, QString &Out)
{
    const char *semi = p + 1;
    while (semi < End && semi - p < 12 && *semi != ';')
        ++semi;
    if (semi >= End || *semi != ';')
        return false;
    const QByteArrayView name(p + 1, semi - p - 1);
    char16_t c = 0;
    if (name == "lt") c = '<';
    else if (name == "gt") c = '>';
    else if (name == "amp") c = '&';
    else if (name == "quot") c = '"';
    else if (name == "apos") c = '\'';
    if (c) {
        Out.append(QChar(c));
        p = semi + 1;
        return true;
    }
    if (name.size() < 2 || name[0] != '#')
        return false;
    const bool hex = name[1] == 'x';
    const QByteArrayView digits = name.sliced(hex ? 2 : 1);
    if (digits.isEmpty() || digits.size() > 7)
        return false;
    char32_t value = 0;
    for (char d : digits) {
        int v = -1;
        if (d >= '0' && d <= '9') v = d - '0';
        else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
        if (v < 0)
            return false;
        value = value * (hex ? 16 : 10) + char32_t(v);
    }
    const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF)
                         || (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
    if (!allowed)
        return false;
    const char32_t ucs[] = {value};
    Out.append(QString::fromUcs4(ucs, 1));
    p = semi + 1;
    return true;
}

} // namespace

struct TXmlDocument::TPieceLog {
    enum TKind : quint8 { Element, Close, Text };
    // Element: a top-level element (its index); Close: an end tag of an element begun before the piece (its name);
    // Text: a text that is not only blanks, of an element begun before the piece (its characters).
    struct TEvent {
        TKind Kind;
        qint32 Value = -1;
        TSpan Span;
    };
    std::vector<TEvent> Events;
    std::vector<qint32> OpenAtEnd; // the elements still open at the piece's end, outermost first
    int MaxDepth = 0; // the deepest element's depth, a top-level element's being 1
};

bool TXmlDocument::Parse(const QByteArray &Bytes)
{
    // One element and blanks after it, in the forms ReadFast reads, are read straight from the bytes (a text without
    // a declaration is UTF-8); anything else, or anything ReadFast leaves, goes through the stream reader.
    const char *at = Bytes.constData(), *end = at + Bytes.size();
    if (at < end && *at == '<' && FastName(at + 1, end) && ReadFast(at, end, 1)) {
        while (at < end && FastBlank(*at))
            ++at;
        if (at == end)
            return true;
    }
    QXmlStreamReader reader(Bytes);
    return Read(reader, Bytes.size());
}

bool TXmlDocument::ReadFast(const char *&At, const char *End, int Depth)
{
    return ReadMarkup(At, End, Depth, nullptr);
}

bool TXmlDocument::ReadMarkup(const char *&At, const char *End, int Depth, TPieceLog *Piece)
{
    Clear();
    if (Piece) {
        // Room for what a piece of a file holds (see Read), taken at once: the pieces are read side by side, and
        // blocks given back while others are read cost every thread of the program.
        const size_t bytes = size_t(End - At);
        FCharacters.reserve(qsizetype(bytes / 2));
        FElements.reserve(bytes / 56);
        FAttributes.reserve(bytes / 24);
    }
    std::vector<qint32> open;
    const char *p = At;
    QString value; // an attribute value or a text being decoded
    const auto fail = [&] {
        Clear();
        return false;
    };
    // The document element ended just before After, where the reading goes on; the tree keeps no spare room.
    const auto finish = [&](const char *After) {
        At = After;
        FCharacters.squeeze();
        FElements.shrink_to_fit();
        FAttributes.shrink_to_fit();
        return true;
    };
    while (p < End) {
        if (*p != '<') {
            // A text up to the next markup: blanks only, or kept as the element's first text.
            const char *start = p;
            bool blank = true, plain = true;
            for (; p < End && *p != '<'; ++p) {
                const quint8 c = quint8(*p);
                if (c == '&' || c == '\r' || (c < 0x20 && c != '\t' && c != '\n'))
                    plain = false;
                if (!FastBlank(char(c)))
                    blank = false;
                if (c == '>' && p - start >= 2 && p[-1] == ']' && p[-2] == ']')
                    return fail();
            }
            // A piece ends where markup begins: its last text may end with it.
            if (!Piece && (p >= End || open.empty()))
                return fail();
            if (blank)
                continue;
            if (!plain || !FastValidUtf8(start, p))
                return fail();
            if (open.empty()) {
                TSpan span;
                span.Start = qint32(FCharacters.size());
                FCharacters.append(QString::fromUtf8(start, p - start));
                span.Length = qint32(FCharacters.size()) - span.Start;
                Piece->Events.push_back({TPieceLog::Text, -1, span});
                continue;
            }
            TElement &element = FElements[size_t(open.back())];
            if (!element.HasText) {
                element.HasText = true;
                element.Text.Start = qint32(FCharacters.size());
                FCharacters.append(QString::fromUtf8(start, p - start));
                element.Text.Length = qint32(FCharacters.size()) - element.Text.Start;
            }
            continue;
        }
        if (p + 1 >= End)
            return fail();
        if (p[1] == '/') {
            // An end tag: the open element's name (in a piece, outside its elements: the name is checked when the
            // pieces are put together).
            if (open.empty() && !Piece)
                return fail();
            const char *nameEnd = FastName(p + 2, End);
            if (!nameEnd)
                return fail();
            const char *nameAt = p + 2;
            p = nameEnd;
            while (p < End && FastBlank(*p))
                ++p;
            if (p >= End || *p != '>')
                return fail();
            ++p;
            if (open.empty()) {
                Piece->Events.push_back({TPieceLog::Close, InternAsciiName(nameAt, nameEnd), {}});
                continue;
            }
            const QString &name = FNames[size_t(FElements[size_t(open.back())].Name)];
            if (QLatin1StringView(nameAt, nameEnd - nameAt) != name)
                return fail();
            open.pop_back();
            if (open.empty() && !Piece)
                return finish(p);
            continue;
        }
        // Comments, CDATA, instructions and declarations are left to the stream reader.
        const char *nameEnd = FastName(p + 1, End);
        if (!nameEnd)
            return fail();
        TElement element;
        element.Name = InternAsciiName(p + 1, nameEnd);
        element.FirstAttribute = qint32(FAttributes.size());
        p = nameEnd;
        bool empty = false;
        while (true) {
            const char *blanks = p;
            while (p < End && FastBlank(*p))
                ++p;
            if (p >= End)
                return fail();
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                if (p + 1 >= End || p[1] != '>')
                    return fail();
                p += 2;
                empty = true;
                break;
            }
            if (p == blanks)
                return fail(); // attributes stand apart
            const char *attrEnd = FastName(p, End);
            if (!attrEnd)
                return fail();
            TAttribute attribute;
            attribute.Name = InternAsciiName(p, attrEnd);
            for (qint32 i = element.FirstAttribute; i < qint32(FAttributes.size()); ++i)
                if (FAttributes[size_t(i)].Name == attribute.Name)
                    return fail(); // named twice
            p = attrEnd;
            while (p < End && FastBlank(*p))
                ++p;
            if (p >= End || *p != '=')
                return fail();
            ++p;
            while (p < End && FastBlank(*p))
                ++p;
            if (p >= End || (*p != '"' && *p != '\''))
                return fail();
            const char quote = *p++;
            attribute.Value.Start = qint32(FCharacters.size());
            const char *run = p;
            bool wide = false;
            const auto flush = [&](const char *To) {
                if (To <= run)
                    return;
                if (wide) {
                    FCharacters.append(QString::fromUtf8(run, To - run));
                    return;
                }
                // ASCII straight into the characters, without a string of its own.
                const qsizetype size = FCharacters.size(), n = To - run;
                FCharacters.resize(size + n);
                char16_t *out = reinterpret_cast<char16_t *>(FCharacters.data()) + size;
                for (qsizetype i = 0; i < n; ++i)
                    out[i] = char16_t(quint8(run[i]));
            };
            for (; p < End && *p != quote;) {
                const quint8 c = quint8(*p);
                if (c == '<' || c < 0x20) // line breaks and tabs in values are normalised: left to the reader
                    return fail();
                if (c == '&') {
                    if (wide && !FastValidUtf8(run, p))
                        return fail();
                    flush(p);
                    if (!FastReference(p, End, FCharacters))
                        return fail();
                    run = p;
                    wide = false;
                    continue;
                }
                if (c >= 0x80)
                    wide = true;
                ++p;
            }
            if (p >= End)
                return fail();
            if (wide && !FastValidUtf8(run, p))
                return fail();
            flush(p);
            ++p; // the closing quote
            attribute.Value.Length = qint32(FCharacters.size()) - attribute.Value.Start;
            FAttributes.push_back(attribute);
        }
        element.AttributeCount = qint32(FAttributes.size()) - element.FirstAttribute;
        const qint32 index = qint32(FElements.size());
        if (Piece && open.empty()) {
            FElements.push_back(element);
            Piece->Events.push_back({TPieceLog::Element, index, {}});
        } else if (!AppendElement(element, open)) {
            return fail();
        }
        if (Depth - 1 + int(open.size()) + 1 > MaxXMLDepth)
            return fail();
        if (Piece)
            Piece->MaxDepth = std::max(Piece->MaxDepth, int(open.size()) + 1);
        if (empty) {
            if (open.empty() && !Piece)
                return finish(p);
        } else {
            open.push_back(index);
        }
    }
    if (!Piece)
        return fail();
    Piece->OpenAtEnd = std::move(open);
    At = End;
    return true;
}

namespace {

// Where the first end tag of the element whose start tag is at At ('<') ends; null when there is none. The element
// ends there unless it holds one of its own name.
const char *FirstEndTagOf(const char *At, const char *End)
{
    const char *nameEnd = FastName(At + 1, End);
    if (!nameEnd)
        return nullptr;
    const QByteArray needle = "</" + QByteArray(At + 1, nameEnd - At - 1);
    const QByteArrayView text(At, End - At);
    for (qsizetype from = 0;;) {
        const qsizetype found = text.indexOf(needle, from);
        if (found < 0)
            return nullptr;
        const char *p = At + found + needle.size();
        if (p < End && !FastNameChar(*p) && *p != ':') {
            while (p < End && FastBlank(*p))
                ++p;
            if (p < End && *p == '>')
                return p + 1;
        }
        from = found + 1;
    }
}

} // namespace

TXmlSectionPieces XmlSectionPieces;
std::atomic<int> XmlSectionsJoined{0};

namespace {

// The threads that help read large sections: kept between reads (a thread started and ended for every read costs
// more than the piece it reads).
QThreadPool &SectionPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool; // lives until the program ends: reads may come from statics' destructors
        p->setMaxThreadCount(7);
        return p;
    }();
    return *pool;
}

} // namespace

// The pieces of one section and how far their reading is: helpers that start after every piece was taken find
// nothing left and let go of it.
struct TXmlDocument::TPieces {
    std::vector<const char *> Cuts;
    std::vector<std::unique_ptr<TXmlDocument>> Docs; // the first piece is read into the section's own tree
    std::vector<TPieceLog> Logs;
    std::vector<char> Read;
    std::atomic<size_t> Next{0}, Done{0};

    void Work(TXmlDocument *First)
    {
        for (size_t k = Next++; k < Logs.size(); k = Next++) {
            const char *at = Cuts[k];
            TXmlDocument *piece = k ? Docs[k - 1].get() : First;
            try {
                Read[k] = piece->ReadMarkup(at, Cuts[k + 1], 1, &Logs[k]);
            } catch (const std::exception &e) {
                qDebug("Reading a piece of a light section: %s", e.what());
                Read[k] = 0;
            }
            if (++Done == Logs.size())
                Done.notify_all();
        }
    }
};

bool TXmlDocument::ReadSection(const char *&At, const char *End, int Depth)
{
    const char *end = FirstEndTagOf(At, End);
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    // More pieces than threads, taken in turn: a thread the machine keeps busy elsewhere holds up no more than the
    // piece it has taken, while the others (this one first) read the rest.
    const int most = XmlSectionPieces.MaxPieces > 0 ? XmlSectionPieces.MaxPieces : 4 * threads;
    const qsizetype size = end ? end - At : 0;
    const int wanted = int(std::min<qsizetype>(size / std::max<qsizetype>(XmlSectionPieces.PieceBytes, 1), most));
    if (wanted < 2)
        return ReadFast(At, End, Depth);
    auto pieces = std::make_shared<TPieces>();
    // The cuts: each at the first markup from an even share of the bytes on.
    std::vector<const char *> &cuts = pieces->Cuts;
    cuts.push_back(At);
    for (int i = 1; i < wanted; ++i) {
        const char *from = At + size * i / wanted;
        const char *cut = static_cast<const char *>(std::memchr(from, '<', size_t(end - from)));
        if (cut && cut > cuts.back())
            cuts.push_back(cut);
    }
    cuts.push_back(end);
    const size_t count = cuts.size() - 1;
    for (size_t k = 1; k < count; ++k)
        pieces->Docs.push_back(std::make_unique<TXmlDocument>());
    pieces->Logs.resize(count);
    pieces->Read.assign(count, 0);
    try {
        for (int i = 1; i < std::min(threads, int(count)); ++i)
            SectionPool().start([pieces, this] { pieces->Work(this); });
    } catch (const std::exception &e) {
        // Fewer helpers: this thread reads what they would have.
        qDebug("Reading a light section in pieces: %s", e.what());
    }
    pieces->Work(this);
    // The pieces others took are read by now or soon.
    for (size_t done = pieces->Done; done < count; done = pieces->Done)
        pieces->Done.wait(done);
    const bool joined = std::all_of(pieces->Read.begin(), pieces->Read.end(), [](char Read) { return Read != 0; })
                        && JoinPieces(pieces->Logs, pieces->Docs, Depth);
    pieces->Docs.clear();
    if (!joined)
        return ReadFast(At, End, Depth);
    ++XmlSectionsJoined;
    At = end;
    FCharacters.squeeze();
    FElements.shrink_to_fit();
    FAttributes.shrink_to_fit();
    return true;
}

bool TXmlDocument::JoinPieces(const std::vector<TPieceLog> &Logs, std::vector<std::unique_ptr<TXmlDocument>> &Others,
                              int Depth)
{
    std::vector<qint32> open; // the elements open before the piece, outermost first
    bool ended = false; // the section's element has ended: nothing may follow
    size_t elements = FElements.size(), attributes = FAttributes.size();
    qint64 characters = FCharacters.size();
    for (const auto &piece : Others) {
        elements += piece->FElements.size();
        attributes += piece->FAttributes.size();
        characters += piece->FCharacters.size();
    }
    if (characters > std::numeric_limits<qint32>::max())
        return false;
    FElements.reserve(elements);
    FAttributes.reserve(attributes);
    FCharacters.reserve(qsizetype(characters));
    for (size_t k = 0; k <= Others.size(); ++k) {
        const TPieceLog &log = Logs[k];
        // This tree holds the first piece; the others' elements, attributes and characters are appended, with their
        // names as this tree numbers them.
        const qint32 e0 = k ? qint32(FElements.size()) : 0, a0 = k ? qint32(FAttributes.size()) : 0,
                     c0 = k ? qint32(FCharacters.size()) : 0;
        std::vector<qint32> names;
        const std::vector<qint32> *nameOf = nullptr;
        if (k) {
            TXmlDocument &piece = *Others[k - 1];
            names.reserve(piece.FNames.size());
            for (const QString &name : piece.FNames)
                names.push_back(InternName(name));
            nameOf = &names;
            FCharacters.append(piece.FCharacters);
            for (TAttribute a : piece.FAttributes) {
                a.Name = names[size_t(a.Name)];
                a.Value.Start += c0;
                FAttributes.push_back(a);
            }
            for (TElement e : piece.FElements) {
                e.Name = names[size_t(e.Name)];
                e.FirstAttribute += a0;
                for (qint32 *link : {&e.FirstChild, &e.LastChild, &e.Next})
                    if (*link >= 0)
                        *link += e0;
                if (e.HasText)
                    e.Text.Start += c0;
                FElements.push_back(e);
            }
            piece.Clear();
        }
        const auto name = [&](qint32 Id) { return nameOf ? (*nameOf)[size_t(Id)] : Id; };
        if (Depth - 1 + int(open.size()) + log.MaxDepth > MaxXMLDepth)
            return false;
        for (const TPieceLog::TEvent &event : log.Events) {
            if (ended)
                return false;
            switch (event.Kind) {
            case TPieceLog::Element: {
                const qint32 index = e0 + event.Value;
                if (open.empty()) {
                    // The section's element: the first piece's first element.
                    if (k || index != 0)
                        return false;
                    ended = log.OpenAtEnd.empty() || log.OpenAtEnd.front() != event.Value;
                    break;
                }
                LinkChild(open.back(), index);
                break;
            }
            case TPieceLog::Close:
                if (open.empty() || FElements[size_t(open.back())].Name != name(event.Value))
                    return false;
                open.pop_back();
                ended = open.empty();
                break;
            case TPieceLog::Text: {
                if (open.empty())
                    return false;
                TElement &element = FElements[size_t(open.back())];
                if (!element.HasText) {
                    element.HasText = true;
                    element.Text = {event.Span.Start + c0, event.Span.Length};
                }
                break;
            }
            }
        }
        if (!log.OpenAtEnd.empty() && ended)
            return false;
        for (const qint32 index : log.OpenAtEnd)
            open.push_back(e0 + index);
    }
    return ended && open.empty();
}

TXmlNode TXmlDocument::DocumentElement() const
{
    return FElements.empty() ? TXmlNode() : TXmlNode(this, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// TXmlNode

TXmlNode::TXmlNode(const QDomNode &Node)
    : FDom(Node)
{
}

TXmlNode::TXmlNode(const TXmlDocument *Document, qint32 Index)
    : FDocument(Document)
    , FIndex(Index)
{
}

bool TXmlNode::isNull() const
{
    return FDocument ? FIndex < 0 : FDom.isNull();
}

QString TXmlNode::nodeName() const
{
    if (!FDocument) return FDom.nodeName();
    if (FIndex < 0) return QString();
    return FDocument->FNames[size_t(FDocument->FElements[size_t(FIndex)].Name)];
}

TXmlNode TXmlNode::firstChild() const
{
    if (!FDocument) return TXmlNode(FDom.firstChild());
    if (FIndex < 0) return TXmlNode(FDocument, -1);
    return TXmlNode(FDocument, FDocument->FElements[size_t(FIndex)].FirstChild);
}

TXmlNode TXmlNode::nextSibling() const
{
    if (!FDocument) return TXmlNode(FDom.nextSibling());
    if (FIndex < 0) return TXmlNode(FDocument, -1);
    return TXmlNode(FDocument, FDocument->FElements[size_t(FIndex)].Next);
}

const QChar *TXmlNode::LightAttribute(const QString &Name, qint32 &Length) const
{
    if (FIndex < 0) return nullptr;
    const TXmlDocument::TElement &element = FDocument->FElements[size_t(FIndex)];
    const qint32 name = FDocument->FindName(Name);
    if (name < 0) return nullptr;
    for (qint32 i = 0; i < element.AttributeCount; ++i) {
        const TXmlDocument::TAttribute &a = FDocument->FAttributes[size_t(element.FirstAttribute + i)];
        if (a.Name == name) {
            Length = a.Value.Length;
            return FDocument->FCharacters.constData() + a.Value.Start;
        }
    }
    return nullptr;
}

bool TXmlNode::hasAttribute(const QString &Name) const
{
    if (!FDocument) return FDom.isElement() && FDom.toElement().hasAttribute(Name);
    qint32 length = 0;
    return LightAttribute(Name, length) != nullptr;
}

QList<std::pair<QString, QString>> TXmlNode::attributes() const
{
    QList<std::pair<QString, QString>> list;
    if (!FDocument) {
        const QDomNamedNodeMap map = FDom.attributes();
        list.reserve(map.count());
        for (int i = 0; i < map.count(); ++i) {
            const QDomNode a = map.item(i);
            list.append({a.nodeName(), a.nodeValue()});
        }
        return list;
    }
    if (FIndex < 0) return list;
    const TXmlDocument::TElement &element = FDocument->FElements[size_t(FIndex)];
    list.reserve(element.AttributeCount);
    for (qint32 i = 0; i < element.AttributeCount; ++i) {
        const TXmlDocument::TAttribute &a = FDocument->FAttributes[size_t(element.FirstAttribute + i)];
        list.append({FDocument->FNames[size_t(a.Name)],
                     QString(FDocument->FCharacters.constData() + a.Value.Start, a.Value.Length)});
    }
    return list;
}

QString TXmlNode::attribute(const QString &Name, const QString &Default) const
{
    if (!FDocument) return ::GetAttributeText(FDom, Name, Default);
    qint32 length = 0;
    const QChar *value = LightAttribute(Name, length);
    return value ? QString(value, length) : Default; // kept by readers
}

QStringView TXmlNode::attributeView(const QString &Name, const QString &Default, QString &Keep) const
{
    if (!FDocument) {
        Keep = ::GetAttributeText(FDom, Name, Default);
        return Keep;
    }
    qint32 length = 0;
    const QChar *value = LightAttribute(Name, length);
    return value ? QStringView(value, length) : QStringView(Default);
}

QString TXmlNode::text(bool Trim) const
{
    if (!FDocument) return ::GetNodeText(FDom, Trim);
    if (FIndex < 0) return QString();
    const TXmlDocument::TElement &element = FDocument->FElements[size_t(FIndex)];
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

TXmlNode TXmlNode::firstChildNamed(const QString &Name) const
{
    if (isNull()) return TXmlNode();
    if (!FDocument) {
        for (TXmlNode c = firstChild(); !c.isNull(); c = c.nextSibling())
            if (c.nodeName() == Name) return c;
        return TXmlNode();
    }
    // Names are kept once: the children are told by the number of the name.
    const qint32 name = FDocument->FindName(Name);
    if (name >= 0)
        for (qint32 c = FDocument->FElements[size_t(FIndex)].FirstChild; c >= 0; c = FDocument->FElements[size_t(c)].Next)
            if (FDocument->FElements[size_t(c)].Name == name) return TXmlNode(FDocument, c);
    return TXmlNode();
}

TXmlNode FindChildNode(const TXmlNode &Node, const QString &Name)
{
    return Node.firstChildNamed(Name);
}

QString GetAttributeText(const TXmlNode &Node, const QString &Name, const QString &Default)
{
    return Node.attribute(Name, Default);
}

QString GetNodeText(const TXmlNode &Node, bool Trim)
{
    return Node.text(Trim);
}

QDomElement TXmlNode::LightToDom(qint32 Index, QDomDocument &Doc, qint32 Skip) const
{
    const TXmlDocument::TElement &element = FDocument->FElements[size_t(Index)];
    QDomElement e = Doc.createElement(FDocument->FNames[size_t(element.Name)]);
    const QChar *chars = FDocument->FCharacters.constData();
    for (qint32 i = 0; i < element.AttributeCount; ++i) {
        const TXmlDocument::TAttribute &a = FDocument->FAttributes[size_t(element.FirstAttribute + i)];
        e.setAttribute(FDocument->FNames[size_t(a.Name)], QString(chars + a.Value.Start, a.Value.Length));
    }
    if (element.HasText)
        e.appendChild(Doc.createTextNode(QString(chars + element.Text.Start, element.Text.Length)));
    for (qint32 c = element.FirstChild; c >= 0; c = FDocument->FElements[size_t(c)].Next)
        if (Skip < 0 || FDocument->FElements[size_t(c)].Name != Skip)
            e.appendChild(LightToDom(c, Doc, Skip));
    return e;
}

QDomDocument &KeptDomDocument()
{
    // Never destroyed: copies may be held by objects that go after the program's static objects.
    static QDomDocument *document = new QDomDocument();
    return *document;
}

QDomElement TXmlNode::toDom(QDomDocument &Doc, const QString &Skip) const
{
    if (!FDocument) return FDom.toElement();
    if (FIndex < 0) return QDomElement();
    return LightToDom(FIndex, Doc, Skip.isEmpty() ? -1 : FDocument->FindName(Skip));
}

bool XmlSplitFromBytes = true;

namespace {

// The stream reader's pass. Provided, when given, holds the light sections read already, in the file's order: each
// light section of Data is then an empty element that stands for the next of them.
bool ReadXmlSplitStream(const QByteArray &Data, const QStringList &LightNames, TXmlSplitDocument &Out,
                        QString *ErrorMsg, int *ErrorLine, int *ErrorColumn,
                        std::vector<std::unique_ptr<TXmlDocument>> *Provided)
{
    size_t provided = 0;
    Out.Dom = QDomDocument();
    Out.Light.clear();
    QXmlStreamReader reader(Data);
    reader.setNamespaceProcessing(false); // as the DOM reads the files: prefixes are part of the names
    QDomDocument &dom = Out.Dom;
    QDomNode current; // null: the document itself (a new document has no node to point at before its first one)
    const auto append = [&](const QDomNode &Node) {
        if (current.isNull())
            dom.appendChild(Node);
        else
            current.appendChild(Node);
    };
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (++depth > MaxXMLDepth) {
                reader.raiseError(XMLTooDeepReason());
                break;
            }
            QDomElement e = dom.createElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute &a : reader.attributes())
                e.setAttribute(a.qualifiedName().toString(), a.value().toString());
            append(e);
            if (depth == 2 && LightNames.contains(reader.qualifiedName())) {
                auto light = std::make_unique<TXmlDocument>();
                if (light->ReadElement(reader, depth)) {
                    if (Provided) {
                        if (provided >= Provided->size()) {
                            reader.raiseError(QStringLiteral("Premature end of document."));
                            break;
                        }
                        light = std::move((*Provided)[provided++]);
                    }
                    Out.Light.push_back(std::move(light));
                }
                --depth;
                break;
            }
            current = e;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = depth > 0 ? current.parentNode() : QDomNode();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                append(dom.createCDATASection(reader.text().toString()));
            else if (!reader.isWhitespace() && !current.isNull())
                append(dom.createTextNode(reader.text().toString()));
            break;
        case QXmlStreamReader::Comment:
            append(dom.createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            append(dom.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                                reader.processingInstructionData().toString()));
            break;
        default:
            break;
        }
    }
    if (!reader.hasError() && dom.documentElement().isNull())
        reader.raiseError(QStringLiteral("Premature end of document."));
    if (reader.hasError()) {
        if (ErrorMsg) *ErrorMsg = reader.errorString();
        if (ErrorLine) *ErrorLine = int(reader.lineNumber());
        if (ErrorColumn) *ErrorColumn = int(reader.columnNumber());
        Out.Dom = QDomDocument();
        Out.Light.clear();
        return false;
    }
    if (Provided && provided != Provided->size()) {
        Out.Dom = QDomDocument();
        Out.Light.clear();
        return false;
    }
    return true;
}

// Skips the markup at p ('<' of a comment, CDATA section or instruction) up to its end; false for a declaration of
// the document type, or markup that does not end.
bool SkipOtherMarkup(const char *&p, const char *End)
{
    const QByteArrayView rest(p, End - p);
    const auto skipTo = [&](const char *Close, qsizetype From) {
        const qsizetype at = rest.indexOf(QByteArrayView(Close), From);
        if (at < 0)
            return false;
        p += at + qsizetype(qstrlen(Close));
        return true;
    };
    if (rest.startsWith("<!--"))
        return skipTo("-->", 4);
    if (rest.startsWith("<![CDATA["))
        return skipTo("]]>", 9);
    if (rest.startsWith("<?"))
        return skipTo("?>", 2);
    return false;
}

// Skips the start tag at p ('<'), its attributes' values read by their quotes; SelfClosed tells "/>". False when
// the tag does not end.
bool SkipStartTag(const char *&p, const char *End, bool &SelfClosed)
{
    for (++p; p < End; ++p) {
        if (*p == '"' || *p == '\'') {
            const char quote = *p;
            for (++p; p < End && *p != quote; ++p) {
            }
            if (p >= End)
                return false;
        } else if (*p == '>') {
            SelfClosed = p[-1] == '/';
            ++p;
            return true;
        }
    }
    return false;
}

} // namespace

// The light sections read straight from the bytes, the rest (each light section left as its empty start tag) by
// the stream reader. False when the text is not one this path reads exactly as the stream reader would (another
// encoding, a document type, any fault): the stream reader then reads the whole text.
bool ReadXmlSplitFast(const QByteArray &Data, const QStringList &LightNames, TXmlSplitDocument &Out)
{
    const char *begin = Data.constData(), *end = begin + Data.size(), *p = begin;
    std::vector<std::unique_ptr<TXmlDocument>> light;
    QByteArray rest;
    const char *copied = begin; // what is copied into rest so far
    int depth = 0;
    bool anyLight = false;
    while (p < end) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (p + 1 >= end)
            return false;
        if (p[1] == '?' && depth == 0 && QByteArrayView(p, end - p).startsWith("<?xml")) {
            // The declaration: UTF-8 only.
            const char *close = p;
            if (!SkipOtherMarkup(close, end))
                return false;
            const QByteArray declaration = QByteArray(p, close - p).toLower();
            const qsizetype encoding = declaration.indexOf("encoding");
            if (encoding >= 0) {
                const QByteArray value = declaration.mid(encoding + 8).trimmed();
                if (!value.startsWith("=") || !value.mid(1).trimmed().mid(1).startsWith("utf-8"))
                    return false;
            }
            p = close;
            continue;
        }
        if (p[1] == '!' || p[1] == '?') {
            if (!SkipOtherMarkup(p, end))
                return false;
            continue;
        }
        if (p[1] == '/') {
            while (p < end && *p != '>')
                ++p;
            if (p >= end)
                return false;
            ++p;
            --depth;
            continue;
        }
        const char *nameEnd = FastName(p + 1, end);
        if (!nameEnd)
            return false;
        const char *tag = p;
        bool selfClosed = false;
        if (!SkipStartTag(p, end, selfClosed))
            return false;
        if (depth == 1 && LightNames.contains(QLatin1StringView(tag + 1, nameEnd - tag - 1))) {
            auto section = std::make_unique<TXmlDocument>();
            const char *after = tag;
            if (!section->ReadSection(after, end, 2))
                return false;
            rest.append(copied, tag - copied);
            if (selfClosed) {
                rest.append(tag, p - tag);
            } else {
                rest.append(tag, p - 1 - tag);
                rest.append("/>");
            }
            copied = after;
            p = after;
            light.push_back(std::move(section));
            anyLight = true;
            continue;
        }
        if (!selfClosed)
            ++depth;
    }
    if (!anyLight)
        return false;
    rest.append(copied, end - copied);
    return ReadXmlSplitStream(rest, LightNames, Out, nullptr, nullptr, nullptr, &light);
}

bool ReadXmlSplit(const QByteArray &Data, const QStringList &LightNames, TXmlSplitDocument &Out, QString *ErrorMsg,
                  int *ErrorLine, int *ErrorColumn)
{
    if (XmlSplitFromBytes && ReadXmlSplitFast(Data, LightNames, Out))
        return true;
    return ReadXmlSplitStream(Data, LightNames, Out, ErrorMsg, ErrorLine, ErrorColumn, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Output nodes

TXmlOut::TXmlOut(const QDomNode &Node) : FDom(Node) {}

TXmlNode::TXmlNode(const TXmlOut &Node) : FDom(Node.domNode()) {}

TXmlOut::TXmlOut(TXmlOutDocument *Document, qint32 Index) : FDocument(Document), FIndex(Index) {}

bool TXmlOut::isNull() const
{
    return FDocument ? FIndex < 0 : FDom.isNull();
}

bool TXmlOut::operator==(const TXmlOut &Other) const
{
    if (FDocument || Other.FDocument) return FDocument == Other.FDocument && FIndex == Other.FIndex;
    return FDom == Other.FDom;
}

TXmlOut TXmlOut::createElement(const QString &Name) const
{
    if (FDocument) return FDocument->CreateElement(Name);
    const QDomDocument doc = FDom.isDocument() ? FDom.toDocument() : FDom.ownerDocument();
    if (doc.isNull()) return TXmlOut();
    return TXmlOut(QDomNode(QDomDocument(doc).createElement(Name)));
}

bool TXmlOut::appendChild(const TXmlOut &Child) const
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

TXmlOut TXmlOut::lastChild() const
{
    if (!FDocument) return TXmlOut(FDom.lastChild());
    if (FIndex < 0) return TXmlOut();
    const qint32 last = FDocument->FElements[size_t(FIndex)].LastChild;
    return last < 0 ? TXmlOut() : TXmlOut(FDocument, last);
}

void TXmlOut::removeChild(const TXmlOut &Child) const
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
    child.Parent = child.Previous = child.Next = -1;
}

void TXmlOut::setAttribute(const QString &Name, const QString &Value) const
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
    attributes.push_back({Name, Value, -1});
    auto &element = FDocument->FElements[size_t(FIndex)];
    if (element.LastAttribute >= 0)
        attributes[size_t(element.LastAttribute)].Next = index;
    else
        element.FirstAttribute = index;
    element.LastAttribute = index;
    element.NameBits |= TXmlOutDocument::NameBit(Name);
    ++element.AttributeCount;
}

QString TXmlOut::attribute(const QString &Name, const QString &Default) const
{
    if (!FDocument) return FDom.toElement().attribute(Name, Default);
    if (FIndex < 0) return Default;
    const qint32 found = FDocument->FindAttribute(FIndex, Name);
    return found < 0 ? Default : FDocument->FAttributes[size_t(found)].Value;
}

bool TXmlOut::hasAttribute(const QString &Name) const
{
    if (!FDocument) return FDom.toElement().hasAttribute(Name);
    return FIndex >= 0 && FDocument->FindAttribute(FIndex, Name) >= 0;
}

bool TXmlOut::setText(const QString &Text) const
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

TXmlOut TXmlOutDocument::CreateElement(const QString &Name)
{
    TElement element;
    element.Name = Name;
    FElements.push_back(std::move(element));
    return TXmlOut(this, qint32(FElements.size() - 1));
}

void TXmlOutDocument::SetDocumentElement(const TXmlOut &Element)
{
    FRoot = Element.FDocument == this ? Element.FIndex : -1;
}

quint64 TXmlOutDocument::NameBit(const QString &Name)
{
    const qsizetype size = Name.size();
    const unsigned h = size ? unsigned(size) * 7u + Name.at(0).unicode() * 3u + Name.at(size - 1).unicode() : 0u;
    return quint64(1) << (h & 63u);
}

qint32 TXmlOutDocument::FindAttribute(qint32 Element, const QString &Name) const
{
    // Most names set are new to the element: they are told by their bit without a walk.
    if (!(FElements[size_t(Element)].NameBits & NameBit(Name)))
        return -1;
    const qsizetype size = Name.size();
    const QChar first = size ? Name.at(0) : QChar();
    for (qint32 a = FElements[size_t(Element)].FirstAttribute; a >= 0; a = FAttributes[size_t(a)].Next) {
        const QString &name = FAttributes[size_t(a)].Name;
        if (name.size() == size && (size == 0 || name.at(0) == first) && name == Name) return a;
    }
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

bool XmlNeedsEscape(const QString &Text)
{
    for (QChar c : Text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == '<' || u == '>' || u == '&' || u == '"' || (u >= 0xD800 && u <= 0xDFFF)) return true;
    }
    return false;
}

// True when the text holds a character whose form only the DOM itself decides: a control character other than the
// tab, the line feed and the carriage return, or a surrogate.
bool XmlNeedsDom(QStringView Text)
{
    for (QChar c : Text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || (u >= 0xD800 && u <= 0xDFFF)) return true;
    }
    return false;
}

// The DOM's escapes: "<" and "&" always, ">" after "]]"; in an attribute value also the quote, the tab, the line
// feed and the carriage return, in a text the carriage return.
void AppendXmlEscaped(QString &Out, QStringView Value, bool Attribute)
{
    qsizetype from = 0;
    const auto replace = [&](qsizetype At, QLatin1String By) {
        Out += Value.mid(from, At - from);
        Out += By;
        from = At + 1;
    };
    for (qsizetype i = 0; i < Value.size(); ++i) {
        switch (Value[i].unicode()) {
        case u'<': replace(i, QLatin1String("&lt;")); break;
        case u'&': replace(i, QLatin1String("&amp;")); break;
        case u'>':
            if (i >= 2 && Value[i - 1] == u']' && Value[i - 2] == u']') replace(i, QLatin1String("&gt;"));
            break;
        case u'"':
            if (Attribute) replace(i, QLatin1String("&quot;"));
            break;
        case u'\t':
            if (Attribute) replace(i, QLatin1String("&#x9;"));
            break;
        case u'\n':
            if (Attribute) replace(i, QLatin1String("&#xa;"));
            break;
        case u'\r': replace(i, QLatin1String("&#xd;")); break;
        default: break;
        }
    }
    Out += Value.mid(from);
}

// A value as a DOM element writes it: plain values as they are, others as the DOM escapes them.
void AppendXmlAttributeValue(QString &Out, const QString &Value)
{
    if (!XmlNeedsEscape(Value)) {
        Out += Value;
        return;
    }
    if (!XmlNeedsDom(Value)) {
        AppendXmlEscaped(Out, Value, true);
        return;
    }
    QDomDocument doc;
    QDomElement probe = doc.createElement(QStringLiteral("p"));
    probe.setAttribute(QStringLiteral("v"), Value);
    doc.appendChild(probe);
    const QString s = doc.toString(-1); // <p v="..."/>
    Out += QStringView(s).mid(6, s.size() - 6 - 3);
}

void AppendXmlText(QString &Out, const QString &Text)
{
    if (!XmlNeedsEscape(Text)) {
        Out += Text;
        return;
    }
    if (!XmlNeedsDom(Text)) {
        AppendXmlEscaped(Out, Text, false);
        return;
    }
    QDomDocument doc;
    QDomElement probe = doc.createElement(QStringLiteral("p"));
    probe.appendChild(doc.createTextNode(Text));
    doc.appendChild(probe);
    const QString s = doc.toString(-1); // <p>...</p>
    Out += QStringView(s).mid(3, s.size() - 3 - 4);
}
} // namespace

void TXmlOutDocument::Write(QString &Out, qint32 Index, int Depth) const
{
    const TElement &element = FElements[size_t(Index)];
    if (!element.Written.isEmpty()) {
        Out += QString::fromUtf8(element.Written);
        return;
    }
    Out.append(QString(Depth, u' '));
    Out += u'<';
    Out += element.Name;
    if (element.AttributeCount == 1) {
        const TAttribute &a = FAttributes[size_t(element.FirstAttribute)];
        Out += u' ';
        Out += a.Name;
        Out += u"=\"";
        AppendXmlAttributeValue(Out, a.Value);
        Out += u'"';
    } else if (element.AttributeCount > 1) {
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
            key += u'\n';
        }
        for (qint32 i : DomAttributeOrder(key, names)) {
            Out += u' ';
            Out += *names[size_t(i)];
            Out += u"=\"";
            AppendXmlAttributeValue(Out, *values[size_t(i)]);
            Out += u'"';
        }
    }
    if (element.HasText) {
        Out += u'>';
        AppendXmlText(Out, element.Text);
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

QByteArray TXmlOutDocument::ToByteArray() const
{
    if (FRoot < 0) return QByteArray();
    QString out;
    out.reserve(qsizetype(FElements.size()) * 48 + qsizetype(FAttributes.size()) * 24);
    Write(out, FRoot, 0);
    return out.toUtf8();
}

// ---------------------------------------------------------------------------------------------------------------
// Writing in the file's form

TXmlOut TXmlOut::firstChildNamed(const QString &Name) const
{
    if (!FDocument) {
        const QDomElement e = FDom.toElement();
        return e.isNull() ? TXmlOut() : TXmlOut(QDomNode(e.firstChildElement(Name)));
    }
    if (FIndex < 0)
        return TXmlOut();
    const auto &elements = FDocument->FElements;
    for (qint32 c = elements[size_t(FIndex)].FirstChild; c >= 0; c = elements[size_t(c)].Next)
        if (elements[size_t(c)].Written.isEmpty() && elements[size_t(c)].Name == Name)
            return TXmlOut(FDocument, c);
    return TXmlOut();
}

bool TXmlOut::appendDom(const QDomElement &Element) const
{
    if (Element.isNull())
        return false;
    if (!FDocument) {
        QDomDocument doc = FDom.isDocument() ? FDom.toDocument() : FDom.ownerDocument();
        QDomNode parent = FDom;
        return !doc.isNull() && !parent.appendChild(doc.importNode(Element, true)).isNull();
    }
    if (FIndex < 0)
        return false;
    const TXmlOut child = createElement(Element.tagName());
    FDocument->FElements[size_t(child.FIndex)].Written =
        XMLElementBytes(Element, depth() + 1, FDocument->FElements[size_t(FIndex)].Name, FDocument->FIndent);
    return appendChild(child);
}

bool TXmlOut::appendWritten(const TXmlOut &Element) const
{
    if (!FDocument || FIndex < 0 || !Element.FDocument || Element.FDocument == FDocument || Element.FIndex < 0)
        return false;
    TXmlOutDocument *other = Element.FDocument;
    // The element is written where it goes here: one level below this element, inside it.
    const int oldIndent = other->FIndent;
    other->FIndent = FDocument->FIndent;
    QByteArray bytes;
    other->WriteFile(bytes, Element.FIndex, depth() + 1, FDocument->FElements[size_t(FIndex)].Name);
    other->FIndent = oldIndent;
    const TXmlOut child = createElement(other->FElements[size_t(Element.FIndex)].Name);
    FDocument->FElements[size_t(child.FIndex)].Written = std::move(bytes);
    return appendChild(child);
}

int TXmlOut::depth() const
{
    return FDocument && FIndex >= 0 ? FDocument->Depth(FIndex) : 0;
}

QString TXmlOut::parentName() const
{
    return FDocument && FIndex >= 0 ? FDocument->ParentName(FIndex) : QString();
}

int TXmlOutDocument::Depth(qint32 Element) const
{
    int depth = FBaseDepth;
    for (qint32 p = FElements[size_t(Element)].Parent; p >= 0; p = FElements[size_t(p)].Parent)
        ++depth;
    return depth;
}

QString TXmlOutDocument::ParentName(qint32 Element) const
{
    const qint32 p = FElements[size_t(Element)].Parent;
    return p >= 0 ? FElements[size_t(p)].Name : FOuterParent;
}

void TXmlOutDocument::SetPlace(int Depth, const QString &ParentName, int Indent)
{
    FBaseDepth = Depth;
    FOuterParent = ParentName;
    FIndent = Indent;
}

namespace {
// Appends the UTF-8 form of the text (plain ASCII copied as it is, in one pass; the rest converted).
void AppendUtf8(QByteArray &Out, QStringView Text)
{
    const char16_t *text = reinterpret_cast<const char16_t *>(Text.utf16());
    const qsizetype n = Text.size();
    const qsizetype size = Out.size();
    Out.resize(size + n);
    char *p = Out.data() + size;
    char16_t all = 0;
    for (qsizetype i = 0; i < n; ++i) {
        all |= text[i];
        p[i] = char(text[i]);
    }
    if (all >= 0x80) {
        Out.truncate(size);
        Out += Text.toUtf8();
    }
}

void AppendXmlValueUtf8(QByteArray &Out, const QString &Value, bool Attribute)
{
    // One pass copies a plain ASCII value (nothing to escape, nothing to convert: most of them) and tells the
    // others, which are then written again the long way.
    const char16_t *text = reinterpret_cast<const char16_t *>(Value.constData());
    const qsizetype n = Value.size();
    const qsizetype size = Out.size();
    Out.resize(size + n);
    char *p = Out.data() + size;
    bool plain = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i];
        plain &= c >= 0x20 && c < 0x80 && c != '<' && c != '>' && c != '&' && c != '"';
        p[i] = char(c);
    }
    if (plain)
        return;
    Out.truncate(size);
    thread_local QString escaped;
    escaped.resize(0);
    if (Attribute)
        AppendXmlAttributeValue(escaped, Value);
    else
        AppendXmlText(escaped, Value);
    AppendUtf8(Out, escaped);
}

void AppendBlanks(QByteArray &Out, qsizetype Count)
{
    Out.append(Count, ' ');
}

// ' Name="Value"' as AppendUtf8 and AppendXmlValueUtf8 write it; a plain ASCII name and value (nearly all of them)
// in one block.
void AppendXmlAttributeUtf8(QByteArray &Out, const QString &Name, const QString &Value)
{
    const char16_t *name = reinterpret_cast<const char16_t *>(Name.constData());
    const char16_t *value = reinterpret_cast<const char16_t *>(Value.constData());
    const qsizetype n = Name.size(), v = Value.size();
    const qsizetype size = Out.size();
    Out.resize(size + n + v + 4);
    char *p = Out.data() + size;
    *p++ = ' ';
    char16_t all = 0;
    for (qsizetype i = 0; i < n; ++i) {
        all |= name[i];
        *p++ = char(name[i]);
    }
    *p++ = '=';
    *p++ = '"';
    bool plain = all < 0x80;
    for (qsizetype i = 0; i < v; ++i) {
        const char16_t c = value[i];
        plain &= c >= 0x20 && c < 0x80 && c != '<' && c != '>' && c != '&' && c != '"';
        *p++ = char(c);
    }
    *p = '"';
    if (plain)
        return;
    Out.truncate(size);
    Out += ' ';
    AppendUtf8(Out, Name);
    Out += "=\"";
    AppendXmlValueUtf8(Out, Value, true);
    Out += '"';
}
} // namespace

// Puts the attributes of an element in the file's order. The order depends only on where the element stands and
// on its attributes' names in the order they were set: it is worked out once for each such list (large files
// repeat a few lists over and over) and kept by the list.
void TXmlOutDocument::SortAttributes(std::vector<const TAttribute *> &Attributes, const QString &ParentName,
                                     const QString &Name)
{
    // The list of the element written before, and its order: large files write runs of alike elements, which
    // then need neither a key nor a lookup.
    thread_local QString lastParent, lastName;
    thread_local bool lastGeneric = false;
    thread_local std::vector<QString> lastNames;
    thread_local std::vector<qint32> lastOrder;
    // An element whose name has no order of its own is sorted as any other child of its parent: a run of such
    // elements with the same attributes (a view entry's values, each under its own name) shares one sorting.
    const bool generic = !XMLAttributeOrderMayBeOwn(Name);
    bool same = lastNames.size() == Attributes.size() && lastParent == ParentName
                && (generic ? lastGeneric : lastName == Name);
    for (size_t i = 0; same && i < Attributes.size(); ++i)
        same = lastNames[i] == Attributes[i]->Name;
    if (!same) {
        thread_local QHash<QString, std::vector<qint32>> kept;
        thread_local QString key;
        key.resize(0);
        key += ParentName;
        key += u'/';
        key += Name;
        for (const TAttribute *a : Attributes) {
            key += u'\n';
            key += a->Name;
        }
        auto found = kept.constFind(key);
        if (found == kept.constEnd()) {
            if (kept.size() >= 4096) // a bound for files of endlessly varied elements
                kept.clear();
            std::vector<qint32> sorted(Attributes.size());
            for (size_t i = 0; i < sorted.size(); ++i)
                sorted[i] = qint32(i);
            const QStringList &fileOrder = XMLAttributeOrder(ParentName, Name);
            std::stable_sort(sorted.begin(), sorted.end(), [&](qint32 a, qint32 b) {
                return XMLAttributeBefore(fileOrder, Attributes[size_t(a)]->Name, Attributes[size_t(b)]->Name);
            });
            found = kept.insert(key, std::move(sorted));
        }
        lastParent = ParentName;
        lastName = Name;
        lastGeneric = generic;
        lastNames.resize(Attributes.size());
        for (size_t i = 0; i < Attributes.size(); ++i)
            lastNames[i] = Attributes[i]->Name;
        lastOrder = *found;
    }
    thread_local std::vector<const TAttribute *> unsorted;
    unsorted.assign(Attributes.begin(), Attributes.end());
    for (size_t i = 0; i < Attributes.size(); ++i)
        Attributes[i] = unsorted[size_t(lastOrder[i])];
}

void TXmlOutDocument::WriteFile(QByteArray &Out, qint32 Index, int Depth, const QString &ParentName,
                                const TFlush *Flush) const
{
    const TElement &element = FElements[size_t(Index)];
    if (!element.Written.isEmpty()) {
        Out += element.Written;
        return;
    }
    const qsizetype blanks = qsizetype(Depth) * FIndent;
    {
        // The indent and '<' in one block with the name.
        const qsizetype size = Out.size();
        Out.resize(size + blanks + 1);
        char *p = Out.data() + size;
        std::memset(p, ' ', size_t(blanks));
        p[blanks] = '<';
    }
    AppendUtf8(Out, element.Name);
    if (element.AttributeCount > 0) {
        thread_local std::vector<const TAttribute *> attributes;
        attributes.clear();
        for (qint32 a = element.FirstAttribute; a >= 0; a = FAttributes[size_t(a)].Next)
            attributes.push_back(&FAttributes[size_t(a)]);
        if (attributes.size() > 1)
            SortAttributes(attributes, ParentName, element.Name);
        for (const TAttribute *a : attributes)
            AppendXmlAttributeUtf8(Out, a->Name, a->Value);
    }
    if (element.HasText) {
        Out += '>';
        AppendXmlValueUtf8(Out, element.Text, false);
        Out += "</";
        AppendUtf8(Out, element.Name);
        Out += ">\n";
    } else if (element.FirstChild >= 0) {
        Out += ">\n";
        for (qint32 c = element.FirstChild; c >= 0; c = FElements[size_t(c)].Next) {
            WriteFile(Out, c, Depth + 1, element.Name, Flush);
            if (Flush)
                (*Flush)(Out);
        }
        AppendBlanks(Out, blanks);
        Out += "</";
        AppendUtf8(Out, element.Name);
        Out += ">\n";
    } else {
        Out += "/>\n";
    }
}

QByteArray TXmlOutDocument::FileBytes(const TXmlOut &Element) const
{
    QByteArray out;
    out.reserve(4096);
    AppendFileBytes(Element, out);
    return out;
}

void TXmlOutDocument::AppendFileBytes(const TXmlOut &Element, QByteArray &Out, const TFlush *Flush) const
{
    if (Element.FDocument != this || Element.FIndex < 0)
        return;
    WriteFile(Out, Element.FIndex, Depth(Element.FIndex), ParentName(Element.FIndex), Flush);
}

// ---------------------------------------------------------------------------------------------------------------
// Parts written by the light writer

const QString &TXmlSplices::Target()
{
    static const QString target = QStringLiteral("mirel-light");
    return target;
}

namespace {
thread_local TXmlSplices *GActiveSplices = nullptr;
} // namespace

TXmlSplices::TScope::TScope(TXmlSplices *Splices) : FPrevious(GActiveSplices)
{
    GActiveSplices = Splices;
}

TXmlSplices::TScope::~TScope()
{
    GActiveSplices = FPrevious;
}

TXmlSplices *TXmlSplices::Active()
{
    return GActiveSplices;
}

TXmlOut TXmlSplices::Add(QDomElement Parent, const QString &Name)
{
    QDomDocument doc = Parent.ownerDocument();
    if (Parent.isNull() || doc.isNull())
        return TXmlOut();
    int depth = 0;
    for (QDomNode n = Parent; n.isElement(); n = n.parentNode())
        ++depth;
    TPart part;
    part.Document = std::make_unique<TXmlOutDocument>();
    part.Document->SetPlace(depth, Parent.tagName(), FIndent);
    part.Element = part.Document->CreateElement(Name);
    part.Document->SetDocumentElement(part.Element);
    Parent.appendChild(doc.createProcessingInstruction(Target(), QString::number(FParts.size())));
    FParts.push_back(std::move(part));
    return FParts.back().Element;
}

QByteArray TXmlSplices::Bytes(qint32 Number) const
{
    QByteArray out;
    AppendBytes(Number, out);
    return out;
}

void TXmlSplices::AppendBytes(qint32 Number, QByteArray &Out, const TXmlOutDocument::TFlush *Flush) const
{
    if (Number < 0 || size_t(Number) >= FParts.size())
        return;
    const TPart &part = FParts[size_t(Number)];
    part.Document->AppendFileBytes(part.Element, Out, Flush);
}
