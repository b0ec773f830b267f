// The registry store: one tree of keys and typed values per root, held in memory for the whole process and backed
// by one REGEDIT4 text file per root.
//
// Reading: a watch on the store folder (inotify) tells at the cost of one look at its queue whether any file there
// changed; only then (and always for a root whose file is a link, or while the folder cannot be watched) is the
// file's identity (device, inode, size, modification time in nanoseconds) compared with the one the tree was
// read from; only when it differs is the file read again, and re-parsed only when its bytes differ from what was
// read or written last. The changes this process has not written yet are
// kept as a journal of operations and applied again to a freshly parsed tree, so they never disappear from view.
//
// Writing: under an exclusive flock on "<file>.lock" the file is read again (its bytes, not its identity, decide
// whether it changed: an inode can be reused within one tick of the file system clock), the journal is applied,
// and the result goes to a temporary file in the same folder, which is synced and renamed over the file. A
// symbolic link in the file's place stays: the temporary file goes beside the link's target and replaces that.
// A file beyond MaxRegFileSize is refused (on every access, naming its size) and never written.
//
// File format, as the registry editor exports it:
//     REGEDIT4
//
//     [HKEY_CURRENT_USER\Software\Key]
//     @="default value"
//     "Text"="with \\ and \" escaped"
//     "Number"=dword:0000000a
//     "Bytes"=hex:01,02,ff
// Strings are written in UTF-8; a file that is not valid UTF-8 (made elsewhere, in the system's code page) is read
// in the configured code page and written back in UTF-8. A string holding control characters (a line break) is written as hex(1): its UTF-8 bytes and
// a terminating zero, so it fits on one line. Expandable strings are hex(2), multi strings hex(7) (each string
// with its zero, then one more zero), 64-bit integers hex(b) (little endian); any other type hex(<type>) with its
// bytes as they are. Long hex data is wrapped with a trailing '\' and continued on the next line.
#include "platform/uRegistry.h"
#include "platform/uCodePage.h"
#include "platform/uOleVariant.h"
#include "platform/uPlatformLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <linux/io_uring.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace RegistryStore {

struct TValue {
    QString Name;
    quint32 Type = REG_NONE;
    QString Text;     // REG_SZ, REG_EXPAND_SZ
    QStringList List; // REG_MULTI_SZ
    QByteArray Bytes; // every other type; REG_DWORD and REG_QWORD little endian
};

static QString Fold(const QString &name)
{
    return name.toCaseFolded();
}

struct TKeyNode {
    QString Name;
    QString Folded;                                    // the name folded, as keys are found
    std::vector<std::unique_ptr<TKeyNode>> Children; // in insertion order
    // The subkeys by folded name, once a key has more of them than a look along the list costs: most keys have a
    // few, and a table each would cost a deep tree more than its names.
    QHash<QString, TKeyNode *> ChildIndex;
    static constexpr size_t IndexedFrom = 8;
    std::vector<TValue> Values;                        // in insertion order
    QHash<QString, qsizetype> ValueIndex;             // by folded name

    TKeyNode *Child(const QString &name) const { return FoldedChild(Fold(name)); }

    TKeyNode *FoldedChild(const QString &folded) const
    {
        if (Children.size() >= IndexedFrom)
            return ChildIndex.value(folded, nullptr);
        for (const auto &child : Children)
            if (child->Folded == folded)
                return child.get();
        return nullptr;
    }

    TKeyNode *AddChild(const QString &name)
    {
        QString folded = Fold(name);
        if (TKeyNode *existing = FoldedChild(folded))
            return existing;
        auto node = std::make_unique<TKeyNode>();
        node->Name = name;
        node->Folded = std::move(folded);
        return Adopt(std::move(node));
    }

    // A subkey made elsewhere (with its folded name), after the others.
    TKeyNode *Adopt(std::unique_ptr<TKeyNode> node)
    {
        TKeyNode *raw = node.get();
        Children.push_back(std::move(node));
        if (Children.size() == IndexedFrom)
            for (const auto &child : Children)
                ChildIndex.insert(child->Folded, child.get());
        else if (Children.size() > IndexedFrom)
            ChildIndex.insert(raw->Folded, raw);
        return raw;
    }

    bool RemoveChild(const QString &name)
    {
        TKeyNode *node = Child(name);
        if (!node)
            return false;
        ChildIndex.remove(node->Folded);
        if (Children.size() == IndexedFrom)
            ChildIndex.clear();
        for (auto it = Children.begin(); it != Children.end(); ++it) {
            if (it->get() == node) {
                Children.erase(it);
                break;
            }
        }
        return true;
    }

    const TValue *Value(const QString &name) const
    {
        const auto it = ValueIndex.constFind(Fold(name));
        return it == ValueIndex.cend() ? nullptr : &Values[size_t(*it)];
    }

    // An existing value keeps its spelling and place.
    void SetValue(const TValue &value)
    {
        const QString key = Fold(value.Name);
        const auto it = ValueIndex.constFind(key);
        if (it != ValueIndex.cend()) {
            TValue &target = Values[size_t(*it)];
            const QString spelling = target.Name;
            target = value;
            target.Name = spelling;
            return;
        }
        ValueIndex.insert(key, qsizetype(Values.size()));
        Values.push_back(value);
    }

    bool RemoveValue(const QString &name)
    {
        const auto it = ValueIndex.constFind(Fold(name));
        if (it == ValueIndex.cend())
            return false;
        const qsizetype index = *it;
        ValueIndex.erase(it);
        Values.erase(Values.begin() + index);
        for (auto i = ValueIndex.begin(); i != ValueIndex.end(); ++i) {
            if (*i > index)
                --*i;
        }
        return true;
    }
};

} // namespace RegistryStore

using namespace RegistryStore;

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Values

bool IsTextType(quint32 type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

TRegDataType DataTypeOf(quint32 type)
{
    switch (type) {
    case REG_SZ: return TRegDataType::rdString;
    case REG_EXPAND_SZ: return TRegDataType::rdExpandString;
    case REG_DWORD: return TRegDataType::rdInteger;
    case REG_BINARY: return TRegDataType::rdBinary;
    default: return TRegDataType::rdUnknown;
    }
}

// The data as the registry's programming interface gives it: strings in UTF-16 with their terminating zeros.
QByteArray ApiBytes(const TValue &v)
{
    auto utf16 = [](const QString &s) {
        QByteArray bytes;
        bytes.reserve((s.size() + 1) * 2);
        for (QChar c : s) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
        bytes.append(2, '\0');
        return bytes;
    };
    if (IsTextType(v.Type))
        return utf16(v.Text);
    if (v.Type == REG_MULTI_SZ) {
        QByteArray bytes;
        for (const QString &s : v.List)
            bytes += utf16(s);
        bytes.append(2, '\0');
        return bytes;
    }
    return v.Bytes;
}

qint32 ApiSize(const TValue &v)
{
    if (IsTextType(v.Type))
        return qint32((v.Text.size() + 1) * 2);
    if (v.Type == REG_MULTI_SZ) {
        qsizetype size = 2;
        for (const QString &s : v.List)
            size += (s.size() + 1) * 2;
        return qint32(size);
    }
    return qint32(v.Bytes.size());
}

// Text of the file: UTF-8 as this store writes it; a file made elsewhere in the system's code page (the registry
// editor writes REGEDIT4 files so) is read in the configured code page, so that no byte is lost or replaced.
QString DecodeText(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return FromCodePage(bytes.toByteArray());
}

QByteArray EncodeMulti(const QStringList &list)
{
    QByteArray bytes;
    for (const QString &s : list) {
        bytes += s.toUtf8();
        bytes.append('\0');
    }
    bytes.append('\0');
    return bytes;
}

// Each string ends with a zero and one more zero ends the list; an empty string inside the list survives.
QStringList DecodeMulti(QByteArray bytes)
{
    QStringList list;
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\0', start);
        if (end < 0)
            end = bytes.size();
        list << DecodeText(QByteArrayView(bytes.constData() + start, end - start));
        start = end + 1;
    }
    return list;
}

[[noreturn]] void RaiseInvalidType(const QString &name)
{
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

[[noreturn]] void RaiseSystemError(const QString &what, const QString &path, int error)
{
    throw ERegistryException(QStringLiteral("%1 '%2': %3").arg(what, path, QString::fromLocal8Bit(strerror(error))));
}

QStringList SplitPath(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

bool HasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// The registry's own limits: keys nest at most 512 levels deep under a root, and a key name has at most 255
// characters. They also bound what a file's keys cost: every key is written with its whole path.
constexpr qsizetype MaxKeyDepth = 512;
constexpr qsizetype MaxKeyNameLength = 255;

// Why the key path breaks the limits ("" when it keeps them).
QString KeyLimitProblem(const QStringList &parts)
{
    if (parts.size() > MaxKeyDepth)
        return QStringLiteral("the key path is deeper than %1 levels").arg(MaxKeyDepth);
    for (const QString &part : parts)
        if (part.size() > MaxKeyNameLength)
            return QStringLiteral("the key name \"%1...\" is longer than %2 characters").arg(part.left(40)).arg(MaxKeyNameLength);
    return QString();
}

void CheckKeyNames(const QStringList &parts)
{
    for (const QString &part : parts) {
        if (HasLineBreak(part))
            throw ERegistryException(QStringLiteral("Invalid key name '%1': a key name cannot hold a line break")
                                         .arg(part));
    }
    if (const QString problem = KeyLimitProblem(parts); !problem.isEmpty())
        throw ERegistryException(QStringLiteral("Invalid key '%1': %2").arg(parts.join(QLatin1Char('\\')).left(80), problem));
}

// The levels of keys below the node (0 for a key without subkeys).
qsizetype KeyHeight(const TKeyNode &node)
{
    qsizetype height = 0;
    for (const auto &child : node.Children)
        height = std::max(height, 1 + KeyHeight(*child));
    return height;
}

TKeyNode *FindNode(TKeyNode &root, const QStringList &parts)
{
    TKeyNode *node = &root;
    for (const QString &part : parts) {
        node = node->Child(part);
        if (!node)
            return nullptr;
    }
    return node;
}

TKeyNode *EnsureNode(TKeyNode &root, const QStringList &parts)
{
    TKeyNode *node = &root;
    for (const QString &part : parts)
        node = node->AddChild(part);
    return node;
}

std::unique_ptr<TKeyNode> CloneNode(const TKeyNode &node)
{
    auto copy = std::make_unique<TKeyNode>();
    copy->Name = node.Name;
    copy->Folded = node.Folded;
    copy->Values = node.Values;
    copy->ValueIndex = node.ValueIndex;
    for (const auto &child : node.Children)
        copy->Adopt(CloneNode(*child));
    return copy;
}

// ---------------------------------------------------------------------------------------------------------------
// Parsing

bool IsSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool ParseHexNumber(QStringView text, quint32 &value)
{
    if (text.isEmpty() || text.size() > 8)
        return false;
    value = 0;
    for (QChar c : text) {
        const int d = HexDigitValue(c);
        if (d < 0)
            return false;
        value = value * 16 + quint32(d);
    }
    return true;
}

struct TParseError {
    int Line = 0;
    QString What;
};

class TRegFileParser {
public:
    TRegFileParser(const QByteArray &bytes, const QString &rootName)
        : FRootName(rootName)
    {
        QByteArrayView data = bytes;
        if (data.startsWith("\xEF\xBB\xBF"))
            data = data.sliced(3);
        if (!data.isValidUtf8()) {
            FLines = DecodeText(data).split(QLatin1Char('\n'));
            for (QString &line : FLines) {
                if (line.endsWith(QLatin1Char('\r')))
                    line.chop(1);
            }
            return;
        }
        // UTF-8 (as this store writes it) is decoded a line at a time: no copy of the whole file's text beside its
        // lines. The decoder drops a byte order mark at the start of what it decodes; only the text's first one goes.
        FLines.reserve(data.count('\n') + 1);
        for (qsizetype start = 0;;) {
            qsizetype end = data.indexOf('\n', start);
            const bool last = end < 0;
            if (last)
                end = data.size();
            QByteArrayView line = data.sliced(start, end - start);
            if (line.endsWith('\r'))
                line.chop(1);
            QString text = QString::fromUtf8(line);
            if (start > 0 && line.startsWith("\xEF\xBB\xBF"))
                text.prepend(QChar(0xFEFF));
            FLines.append(std::move(text));
            if (last)
                break;
            start = end + 1;
        }
    }

    // Fills tree; false with error set when a line cannot be read.
    bool Parse(TKeyNode &tree, TParseError &error)
    {
        bool header = false;
        TKeyNode *key = nullptr;
        for (FIndex = 0; FIndex < FLines.size(); ++FIndex) {
            const QString &raw = FLines[FIndex];
            qsizetype start = 0;
            while (start < raw.size() && (IsSpaceOrTab(raw[start]) || raw[start] == QChar(0xFEFF)))
                ++start;
            if (start == raw.size() || raw[start] == QLatin1Char(';'))
                continue;
            const QString line = raw.mid(start);
            if (!header) {
                if (line.trimmed() != QLatin1String("REGEDIT4"))
                    return Fail(error, QStringLiteral("the file does not begin with \"REGEDIT4\""));
                header = true;
                continue;
            }
            if (line.startsWith(QLatin1Char('['))) {
                key = ParseKeyLine(tree, line, error);
                if (!key)
                    return false;
            } else if (line.startsWith(QLatin1Char('"')) || line.startsWith(QLatin1Char('@'))) {
                if (!key)
                    return Fail(error, QStringLiteral("a value comes before the first key"));
                TValue value;
                const int line0 = int(FIndex);
                if (!ParseValueLine(line, value, error)) {
                    if (error.Line == 0)
                        error.Line = line0 + 1;
                    return false;
                }
                key->SetValue(value);
            } else {
                return Fail(error, QStringLiteral("\"%1\" is neither a key nor a value").arg(Shorten(line)));
            }
        }
        return true;
    }

private:
    QString FRootName;
    QStringList FLines;
    qsizetype FIndex = 0;
    // The previous key line's path and its keys (the root's tree first): a file lists a key's subkeys after it,
    // each with its whole path, and the names a line shares with the one before are looked up only once.
    QString FPrevPath;
    QList<TKeyNode *> FPrevNodes;

    bool Fail(TParseError &error, const QString &what, int line = 0) const
    {
        error.Line = line > 0 ? line : int(FIndex) + 1;
        error.What = what;
        return false;
    }

    static QString Shorten(const QString &text)
    {
        return text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
    }

    TKeyNode *ParseKeyLine(TKeyNode &tree, QString line, TParseError &error)
    {
        while (!line.isEmpty() && IsSpaceOrTab(line.back()))
            line.chop(1);
        if (!line.endsWith(QLatin1Char(']'))) {
            Fail(error, QStringLiteral("the key line does not end with ']'"));
            return nullptr;
        }
        const QString path = line.mid(1, line.size() - 2);
        // The whole names this path shares with the previous one (the root's name counts as one).
        qsizetype common = 0;
        const qsizetype limit = std::min(path.size(), FPrevPath.size());
        // A block at a time first: the paths of a deep tree are long and mostly the same.
        constexpr qsizetype Block = 64;
        while (common + Block <= limit &&
               std::memcmp(path.constData() + common, FPrevPath.constData() + common, Block * sizeof(QChar)) == 0)
            common += Block;
        while (common < limit && path[common] == FPrevPath[common])
            ++common;
        qsizetype shared = 0, rest = 0;
        for (qsizetype at = 0; shared < FPrevNodes.size();) {
            qsizetype end = path.indexOf(QLatin1Char('\\'), at);
            if (end < 0)
                end = path.size();
            if (end > common || (end < FPrevPath.size() && FPrevPath[end] != QLatin1Char('\\')))
                break;
            ++shared;
            rest = end + 1;
            if (end == path.size())
                break;
            at = end + 1;
        }
        QStringList parts;
        if (rest <= path.size())
            parts = path.mid(rest).split(QLatin1Char('\\'));
        if (shared == 0 && parts.first().compare(FRootName, Qt::CaseInsensitive) != 0) {
            Fail(error, QStringLiteral("the key \"%1\" is not under %2").arg(Shorten(parts.first()), FRootName));
            return nullptr;
        }
        const QStringList below = shared == 0 ? parts.mid(1) : parts;
        const qsizetype depth = std::max<qsizetype>(shared - 1, 0) + below.size();
        if (depth > MaxKeyDepth) {
            Fail(error, QStringLiteral("the key path is deeper than %1 levels").arg(MaxKeyDepth));
            return nullptr;
        }
        if (const QString problem = KeyLimitProblem(below); !problem.isEmpty()) {
            Fail(error, problem);
            return nullptr;
        }
        FPrevNodes.resize(shared);
        if (FPrevNodes.isEmpty())
            FPrevNodes << &tree;
        TKeyNode *node = FPrevNodes.back();
        for (const QString &part : below) {
            if (part.isEmpty()) {
                FPrevPath.clear();
                FPrevNodes.clear();
                Fail(error, QStringLiteral("the key path holds an empty key name"));
                return nullptr;
            }
            node = node->AddChild(part);
            FPrevNodes << node;
        }
        FPrevPath = path;
        return node;
    }

    // A quoted text from pos (at the opening quote); pos ends after the closing quote.
    bool ReadQuoted(const QString &line, qsizetype &pos, QString &out, TParseError &error)
    {
        ++pos;
        while (pos < line.size()) {
            const QChar c = line[pos];
            if (c == QLatin1Char('"')) {
                ++pos;
                return true;
            }
            if (c == QLatin1Char('\\')) {
                if (pos + 1 >= line.size())
                    break;
                out += line[pos + 1];
                pos += 2;
                continue;
            }
            out += c;
            ++pos;
        }
        return Fail(error, QStringLiteral("a quoted text is not closed"));
    }

    static void SkipBlanks(const QString &line, qsizetype &pos)
    {
        while (pos < line.size() && IsSpaceOrTab(line[pos]))
            ++pos;
    }

    bool ParseValueLine(const QString &line, TValue &value, TParseError &error)
    {
        qsizetype pos = 0;
        if (line[0] == QLatin1Char('@')) {
            pos = 1;
        } else if (!ReadQuoted(line, pos, value.Name, error)) {
            return false;
        }
        SkipBlanks(line, pos);
        if (pos >= line.size() || line[pos] != QLatin1Char('='))
            return Fail(error, QStringLiteral("'=' is missing after the value name"));
        ++pos;
        SkipBlanks(line, pos);
        const QString data = line.mid(pos);
        if (data.startsWith(QLatin1Char('"'))) {
            qsizetype p = 0;
            if (!ReadQuoted(data, p, value.Text, error))
                return false;
            SkipBlanks(data, p);
            if (p < data.size())
                return Fail(error, QStringLiteral("unexpected text after the quoted string"));
            value.Type = REG_SZ;
            return true;
        }
        if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            quint32 number = 0;
            if (!ParseHexNumber(QStringView(data).mid(6).trimmed(), number))
                return Fail(error, QStringLiteral("\"%1\" is not a dword of up to 8 hex digits").arg(Shorten(data)));
            value.Type = REG_DWORD;
            value.Bytes.resize(4);
            qToLittleEndian<quint32>(number, value.Bytes.data());
            return true;
        }
        if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive))
            return ParseHexValue(data, value, error);
        return Fail(error, QStringLiteral("unknown value data \"%1\"").arg(Shorten(data)));
    }

    bool ParseHexValue(const QString &data, TValue &value, TParseError &error)
    {
        qsizetype pos = 3;
        quint32 type = REG_BINARY;
        if (pos < data.size() && data[pos] == QLatin1Char('(')) {
            const qsizetype close = data.indexOf(QLatin1Char(')'), pos);
            if (close < 0 || !ParseHexNumber(QStringView(data).mid(pos + 1, close - pos - 1), type))
                return Fail(error, QStringLiteral("the type in hex(...) is not a hex number"));
            pos = close + 1;
        }
        if (pos >= data.size() || data[pos] != QLatin1Char(':'))
            return Fail(error, QStringLiteral("':' is missing after \"hex\""));
        ++pos;

        const int firstLine = int(FIndex) + 1;
        QByteArray bytes;
        QString segment = data.mid(pos);
        for (;;) {
            QString trimmed = segment.trimmed();
            const bool continued = trimmed.endsWith(QLatin1Char('\\'));
            if (continued)
                trimmed.chop(1);
            const QStringList tokens = trimmed.split(QLatin1Char(','));
            for (qsizetype i = 0; i < tokens.size(); ++i) {
                const QString token = tokens[i].trimmed();
                if (token.isEmpty()) {
                    if (i == tokens.size() - 1)
                        continue; // after the last comma of a line, or an empty list
                    return Fail(error, QStringLiteral("an empty byte in the hex data"));
                }
                quint32 byte = 0;
                if (token.size() > 2 || !ParseHexNumber(token, byte))
                    return Fail(error, QStringLiteral("\"%1\" is not a hex byte").arg(Shorten(token)));
                bytes.append(char(byte));
            }
            if (!continued)
                break;
            if (FIndex + 1 >= FLines.size() || FLines[FIndex + 1].trimmed().isEmpty())
                return Fail(error, QStringLiteral("the hex data is continued, but no line with more data follows"),
                            firstLine);
            segment = FLines[++FIndex];
        }

        value.Type = type;
        switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            if (bytes.endsWith('\0'))
                bytes.chop(1);
            value.Text = DecodeText(bytes);
            break;
        case REG_MULTI_SZ:
            value.List = DecodeMulti(bytes);
            break;
        default:
            value.Bytes = bytes;
            break;
        }
        return true;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Writing the file

QByteArray Quote(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('"');
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    escaped += QLatin1Char('"');
    return escaped.toUtf8();
}

// Text that cannot stand on one line between quotes.
bool HasControlCharacters(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

void AppendHex(QByteArray &out, QByteArray line, const QByteArray &bytes)
{
    static const char digits[] = "0123456789abcdef";
    int onLine = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        const bool last = i == bytes.size() - 1;
        // Wrapped as the registry editor does: at most 80 characters with the continuation mark.
        if (onLine > 0 && line.size() + (last ? 2 : 3) > 77) {
            out += line;
            out += "\\\n";
            line = "  ";
            onLine = 0;
        }
        line += digits[b >> 4];
        line += digits[b & 0xF];
        if (!last)
            line += ',';
        ++onLine;
    }
    out += line;
    out += '\n';
}

void AppendValue(QByteArray &out, const TValue &v)
{
    const QByteArray name = v.Name.isEmpty() ? QByteArray("@") : Quote(v.Name);
    auto utf8z = [](const QString &s) {
        QByteArray b = s.toUtf8();
        b.append('\0');
        return b;
    };
    switch (v.Type) {
    case REG_SZ:
        if (!HasControlCharacters(v.Text)) {
            out += name + '=' + Quote(v.Text) + '\n';
            return;
        }
        AppendHex(out, name + "=hex(1):", utf8z(v.Text));
        return;
    case REG_EXPAND_SZ:
        AppendHex(out, name + "=hex(2):", utf8z(v.Text));
        return;
    case REG_MULTI_SZ:
        AppendHex(out, name + "=hex(7):", EncodeMulti(v.List));
        return;
    case REG_DWORD:
        if (v.Bytes.size() == 4) {
            out += name + "=dword:" +
                   QByteArray::number(qFromLittleEndian<quint32>(v.Bytes.constData()), 16).rightJustified(8, '0') +
                   '\n';
            return;
        }
        break;
    case REG_BINARY:
        AppendHex(out, name + "=hex:", v.Bytes);
        return;
    default:
        break;
    }
    AppendHex(out, name + "=hex(" + QByteArray::number(v.Type, 16) + "):", v.Bytes);
}

// The key with its whole path (in UTF-8), then its subkeys. The path grows by a name for each subkey and is cut
// back after it: one buffer for the whole tree, however deep.
void AppendKey(QByteArray &out, const TKeyNode &node, QByteArray &path)
{
    out += '\n';
    out += '[';
    out += path;
    out += "]\n";
    for (const TValue &v : node.Values)
        AppendValue(out, v);
    const qsizetype length = path.size();
    for (const auto &child : node.Children) {
        path += '\\';
        path += child->Name.toUtf8();
        AppendKey(out, *child, path);
        path.truncate(length);
    }
}

// SizeHint: about how long the text will be (the file it was read from): the text grows once, not a step at a time
// through copies of itself.
QByteArray Serialize(const TKeyNode &tree, const QString &rootName, qsizetype SizeHint = 0)
{
    QByteArray out;
    out.reserve(SizeHint + 4096);
    out += "REGEDIT4\n";
    QByteArray path = rootName.toUtf8();
    AppendKey(out, tree, path);
    out += '\n';
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// The store

struct TFileIdentity {
    bool Exists = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = 0;
    qint64 MTimeSec = 0;
    qint64 MTimeNsec = 0;
    mode_t Mode = 0; // not part of the identity

    static TFileIdentity From(const struct stat &st)
    {
        TFileIdentity id;
        id.Exists = true;
        id.Dev = st.st_dev;
        id.Ino = st.st_ino;
        id.Size = st.st_size;
        id.MTimeSec = st.st_mtim.tv_sec;
        id.MTimeNsec = st.st_mtim.tv_nsec;
        id.Mode = st.st_mode;
        return id;
    }

    bool operator==(const TFileIdentity &o) const
    {
        return Exists == o.Exists && Dev == o.Dev && Ino == o.Ino && Size == o.Size && MTimeSec == o.MTimeSec &&
               MTimeNsec == o.MTimeNsec;
    }
};

enum class TOpKind { CreateKey, DeleteKey, SetValue, DeleteValue };

struct TOp {
    TOpKind Kind = TOpKind::CreateKey;
    QStringList Path;
    TValue Value; // SetValue: the value; DeleteValue: its name
};

struct TRootState {
    HKEY Root = 0;
    QString RootName;
    QString FilePath;
    QByteArray NativePath;
    bool Loaded = false;
    TFileIdentity Identity;
    QByteArray KnownBytes; // the file's bytes that Tree (without the journal) was read from, or written as
    QString Damage;        // set: the file cannot be read and is left alone
    std::unique_ptr<TKeyNode> Tree = std::make_unique<TKeyNode>();
    std::vector<TOp> Journal; // applied to Tree, not yet in the file
    bool Stale = true;        // the folder watch saw a change since the file was last checked
    bool IsLink = false;      // a link in the folder: changes of its target are not seen by the watch
};

struct TStore {
    std::recursive_mutex Mutex;
    QString Folder;
    int WatchFd = -1; // inotify on Folder; -1: not watched (every access checks the files)
    quint64 Generation = 1; // changes whenever a node of any tree may have gone away
    std::map<HKEY, std::unique_ptr<TRootState>> Roots;
    bool PostRoutineAdded = false;
    int WriteBatches = 0; // TRegistryWriteBatch objects alive: closing keys leaves the writing to them
    bool Private = false; // a folder of this process alone: written without a lock or a sync (SetStoreFolder)
};

TStore &Store()
{
    static TStore *store = new TStore; // never destroyed: the exit flush below may run after other statics
    return *store;
}

using TStoreLock = std::unique_lock<std::recursive_mutex>;

TStoreLock LockStore()
{
    return TStoreLock(Store().Mutex);
}

void FlushAll(bool raise);

void FlushAtExit()
{
    Store().PostRoutineAdded = false;
    try {
        FlushAll(false);
    } catch (...) {
        // FlushAll has warned of every root it could not write; anything else that escapes at exit has nobody left to
        // tell, and it must not leave the exit routine.
    }
}

// Also at exit of a program without a QCoreApplication, and of one whose QCoreApplication is gone.
struct TExitFlush {
    ~TExitFlush() { FlushAtExit(); }
} gExitFlush;

QString DefaultFolder()
{
    const QString env = qEnvironmentVariable("MIREL_REGISTRY_DIR");
    if (!env.isEmpty())
        return env;
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/mirel");
}

QString Folder()
{
    TStore &s = Store();
    if (s.Folder.isEmpty())
        s.Folder = DefaultFolder();
    return s.Folder;
}

TRootState &RootState(HKEY root)
{
    TStore &s = Store();
    if (!s.PostRoutineAdded && QCoreApplication::instance()) {
        // Before the statics go: the application's end is the usual end of a program.
        qAddPostRoutine(&FlushAtExit);
        s.PostRoutineAdded = true;
    }
    auto it = s.Roots.find(root);
    if (it != s.Roots.end())
        return *it->second;
    const QString name = RootKeyName(root);
    if (name.isEmpty())
        throw ERegistryException(QStringLiteral("Invalid root key %1").arg(root, 8, 16, QLatin1Char('0')));
    auto state = std::make_unique<TRootState>();
    state->Root = root;
    state->RootName = name;
    state->FilePath = Folder() + QLatin1Char('/') + name + QStringLiteral(".reg");
    state->NativePath = QFile::encodeName(state->FilePath);
    TRootState &result = *state;
    s.Roots.emplace(root, std::move(state));
    return result;
}

// A registry file beyond this size is refused rather than read: its tree would take many times its size.
constexpr off_t MaxRegFileSize = 16 * 1024 * 1024;

[[noreturn]] void RaiseTooLarge(const TRootState &r, off_t size)
{
    throw ERegistryException(QStringLiteral("The registry file '%1' is %2 bytes large, more than the %3 bytes a "
                                            "registry file may hold. It is left unchanged.")
                                 .arg(r.FilePath)
                                 .arg(qint64(size))
                                 .arg(qint64(MaxRegFileSize)));
}

// The file's bytes and the identity they belong to (a missing file: empty, Exists false). When Known is given and
// the file holds just those bytes, Bytes shares them: the usual answer (nobody else wrote the file) takes no copy
// of a file that may be large.
void ReadRegFile(const TRootState &r, TFileIdentity &id, QByteArray &bytes, const QByteArray *Known = nullptr)
{
    id = TFileIdentity();
    bytes.clear();
    const int fd = ::open(r.NativePath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return;
        RaiseSystemError(QStringLiteral("Cannot read the registry file"), r.FilePath, errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        RaiseSystemError(QStringLiteral("Cannot read the registry file"), r.FilePath, error);
    }
    if (st.st_size > MaxRegFileSize) {
        ::close(fd);
        RaiseTooLarge(r, st.st_size);
    }
    id = TFileIdentity::From(st);
    // The bytes read so far that are the same as Known's (not copied yet); -1 once they differ.
    qsizetype same = Known && Known->size() == qsizetype(st.st_size) ? 0 : -1;
    if (same < 0)
        bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            RaiseSystemError(QStringLiteral("Cannot read the registry file"), r.FilePath, error);
        }
        if (same >= 0) {
            if (same + n <= Known->size() && std::memcmp(Known->constData() + same, buffer, size_t(n)) == 0) {
                same += n;
                continue;
            }
            bytes.reserve(std::max<qsizetype>(qsizetype(st.st_size), same + n));
            bytes.append(Known->constData(), same);
            same = -1;
        }
        bytes.append(buffer, n);
        if (bytes.size() > MaxRegFileSize) {
            ::close(fd);
            RaiseTooLarge(r, off_t(bytes.size()));
        }
    }
    ::close(fd);
    if (same >= 0)
        bytes = same == Known->size() ? *Known : Known->left(same);
}

// ---------------------------------------------------------------------------------------------------------------
// The folder watch: whether any file in the store folder changed since the roots were last checked, learnt with
// one look at the watch's queue instead of a stat() of the file per access. Every change (a writer's rename, an
// edit by hand, a new modification time) queues an event before the call that made it returns.

// The kernel's notice that the watch has events, in memory shared with it: a multishot poll of the watch on an
// io_uring. Any event sets a flag in the ring (task work pending, then a completion) before the call that caused
// it returns, so one look at the ring answers "unchanged" without a system call. Without it (an older kernel, a
// sandbox that refuses io_uring) the watch's queue is asked with ioctl(FIONREAD).
class TChangeRing {
public:
    ~TChangeRing() { Close(); }

    bool Open(int watchFd)
    {
        Close();
        io_uring_params params {};
        params.flags = IORING_SETUP_COOP_TASKRUN | IORING_SETUP_TASKRUN_FLAG;
        FFd = int(::syscall(__NR_io_uring_setup, 4, &params));
        if (FFd < 0)
            return false;
        if (!(params.features & IORING_FEAT_SINGLE_MMAP)) {
            Close();
            return false;
        }
        FRingSize = qMax(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                         params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
        FRing = ::mmap(nullptr, FRingSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, FFd,
                       IORING_OFF_SQ_RING);
        FSqesSize = params.sq_entries * sizeof(io_uring_sqe);
        FSqes = ::mmap(nullptr, FSqesSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, FFd, IORING_OFF_SQES);
        if (FRing == MAP_FAILED || FSqes == MAP_FAILED) {
            Close();
            return false;
        }
        char *ring = static_cast<char *>(FRing);
        FSqTail = reinterpret_cast<unsigned *>(ring + params.sq_off.tail);
        FSqMask = reinterpret_cast<unsigned *>(ring + params.sq_off.ring_mask);
        FSqArray = reinterpret_cast<unsigned *>(ring + params.sq_off.array);
        FSqFlags = reinterpret_cast<unsigned *>(ring + params.sq_off.flags);
        FCqHead = reinterpret_cast<unsigned *>(ring + params.cq_off.head);
        FCqTail = reinterpret_cast<unsigned *>(ring + params.cq_off.tail);
        FCqMask = reinterpret_cast<unsigned *>(ring + params.cq_off.ring_mask);
        FCqes = reinterpret_cast<io_uring_cqe *>(ring + params.cq_off.cqes);
        FWatchFd = watchFd;
        if (!Arm()) {
            Close();
            return false;
        }
        return true;
    }

    void Close()
    {
        if (FRing && FRing != MAP_FAILED)
            ::munmap(FRing, FRingSize);
        if (FSqes && FSqes != MAP_FAILED)
            ::munmap(FSqes, FSqesSize);
        if (FFd >= 0)
            ::close(FFd);
        FRing = FSqes = nullptr;
        FFd = -1;
    }

    bool IsOpen() const { return FFd >= 0; }

    // One look at the ring: true when nothing was noticed since the last Collect.
    bool Quiet() const
    {
        return !(__atomic_load_n(FSqFlags, __ATOMIC_ACQUIRE) & (IORING_SQ_TASKRUN | IORING_SQ_CQ_OVERFLOW)) &&
               __atomic_load_n(FCqTail, __ATOMIC_ACQUIRE) == *FCqHead;
    }

    // Takes what was noticed (the caller then drains the watch); false when the ring cannot go on.
    bool Collect()
    {
        bool rearm = false;
        // Completions that did not fit into the ring wait in the kernel (a burst of changes between two looks):
        // they are taken in rounds, and the last of them ends the poll, which is armed again.
        for (int round = 0; round < 64; ++round) {
            const unsigned flags = __atomic_load_n(FSqFlags, __ATOMIC_ACQUIRE);
            if (flags & (IORING_SQ_TASKRUN | IORING_SQ_CQ_OVERFLOW))
                ::syscall(__NR_io_uring_enter, FFd, 0, 0, IORING_ENTER_GETEVENTS, nullptr, 0);
            unsigned head = *FCqHead;
            const unsigned tail = __atomic_load_n(FCqTail, __ATOMIC_ACQUIRE);
            for (; head != tail; ++head) {
                const io_uring_cqe &cqe = FCqes[head & *FCqMask];
                if (!(cqe.flags & IORING_CQE_F_MORE))
                    rearm = true; // the poll ended (an error, an overflow of the ring)
            }
            __atomic_store_n(FCqHead, head, __ATOMIC_RELEASE);
            if (!(__atomic_load_n(FSqFlags, __ATOMIC_ACQUIRE) & IORING_SQ_CQ_OVERFLOW))
                break;
        }
        if (__atomic_load_n(FSqFlags, __ATOMIC_ACQUIRE) & IORING_SQ_CQ_OVERFLOW)
            return false; // still not drained: the queue is asked from now on
        return !rearm || Arm();
    }

private:
    bool Arm()
    {
        const unsigned tail = *FSqTail;
        const unsigned index = tail & *FSqMask;
        io_uring_sqe &sqe = static_cast<io_uring_sqe *>(FSqes)[index];
        std::memset(&sqe, 0, sizeof sqe);
        sqe.opcode = IORING_OP_POLL_ADD;
        sqe.fd = FWatchFd;
        sqe.poll32_events = POLLIN;
        sqe.len = IORING_POLL_ADD_MULTI;
        sqe.user_data = 1;
        FSqArray[index] = index;
        __atomic_store_n(FSqTail, tail + 1, __ATOMIC_RELEASE);
        return ::syscall(__NR_io_uring_enter, FFd, 1, 0, 0, nullptr, 0) == 1;
    }

    int FFd = -1;
    int FWatchFd = -1;
    void *FRing = nullptr;
    void *FSqes = nullptr;
    size_t FRingSize = 0;
    size_t FSqesSize = 0;
    unsigned *FSqTail = nullptr, *FSqMask = nullptr, *FSqArray = nullptr, *FSqFlags = nullptr;
    unsigned *FCqHead = nullptr, *FCqTail = nullptr, *FCqMask = nullptr;
    io_uring_cqe *FCqes = nullptr;
};

TChangeRing &Ring()
{
    static TChangeRing *ring = new TChangeRing; // as the store: never destroyed
    return *ring;
}

void CloseWatch(TStore &s)
{
    Ring().Close();
    if (s.WatchFd >= 0)
        ::close(s.WatchFd);
    s.WatchFd = -1;
}

void MarkAllStale(TStore &s)
{
    for (auto &[root, state] : s.Roots)
        state->Stale = true;
}

// Drains the queue; false when the watch is gone (its folder was removed or moved) or cannot be read.
bool DrainWatch(TStore &s)
{
    alignas(struct inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(s.WatchFd, buffer, sizeof buffer);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (n == 0)
            return false;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
                return false;
            at += ssize_t(sizeof(struct inotify_event) + event->len);
        }
    }
}

// True when no file of the folder changed since the last call that returned; marks the roots stale otherwise.
bool FolderUnchanged()
{
    TStore &s = Store();
    if (s.WatchFd < 0) {
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0)
            return false;
        const QByteArray folder = QFile::encodeName(Folder());
        if (::inotify_add_watch(fd, folder.constData(),
                                IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
            ::close(fd); // no folder yet: the files are checked until there is one
            return false;
        }
        s.WatchFd = fd;
        Ring().Open(fd);
        MarkAllStale(s); // what happened before the watch began is not known
        return false;
    }
    TChangeRing &ring = Ring();
    if (ring.IsOpen()) {
        if (ring.Quiet())
            return true;
        if (!ring.Collect())
            ring.Close(); // the queue is asked from now on
    } else {
        int pending = 0;
        if (::ioctl(s.WatchFd, FIONREAD, &pending) == 0 && pending == 0)
            return true;
    }
    MarkAllStale(s);
    if (!DrainWatch(s))
        CloseWatch(s);
    return false;
}

TFileIdentity StatRegFile(const TRootState &r)
{
    struct stat st;
    if (::stat(r.NativePath.constData(), &st) != 0)
        return TFileIdentity();
    return TFileIdentity::From(st);
}

void ApplyOp(TKeyNode &tree, const TOp &op)
{
    switch (op.Kind) {
    case TOpKind::CreateKey:
        EnsureNode(tree, op.Path);
        break;
    case TOpKind::SetValue:
        EnsureNode(tree, op.Path)->SetValue(op.Value);
        break;
    case TOpKind::DeleteValue:
        if (TKeyNode *node = FindNode(tree, op.Path))
            node->RemoveValue(op.Value.Name);
        break;
    case TOpKind::DeleteKey:
        if (!op.Path.isEmpty()) {
            if (TKeyNode *parent = FindNode(tree, op.Path.mid(0, op.Path.size() - 1)))
                parent->RemoveChild(op.Path.last());
        }
        ++Store().Generation;
        break;
    }
}

bool SamePath(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
}

// Changes the tree at once and keeps the change for the file.
void Mutate(TRootState &r, TOp op)
{
    ApplyOp(*r.Tree, op);
    if (op.Kind == TOpKind::SetValue && !r.Journal.empty()) {
        TOp &last = r.Journal.back();
        if (last.Kind == TOpKind::SetValue && Fold(last.Value.Name) == Fold(op.Value.Name) &&
            SamePath(last.Path, op.Path)) {
            last = std::move(op);
            return;
        }
    }
    r.Journal.push_back(std::move(op));
}

// Takes the file's content as the new base: parses it and applies the journal. A damaged file marks the root.
void LoadFrom(TRootState &r, const TFileIdentity &id, const QByteArray &bytes)
{
    auto tree = std::make_unique<TKeyNode>();
    TParseError error;
    TRegFileParser parser(bytes, r.RootName);
    r.Identity = id;
    r.KnownBytes = bytes;
    r.Loaded = true;
    ++Store().Generation;
    if (!parser.Parse(*tree, error)) {
        r.Damage = QStringLiteral("The registry file '%1' is damaged at line %2: %3. It is left unchanged; repair "
                                  "or remove it.")
                       .arg(r.FilePath)
                       .arg(error.Line)
                       .arg(error.What);
        throw ERegistryException(r.Damage);
    }
    for (const TOp &op : r.Journal)
        ApplyOp(*tree, op);
    r.Tree = std::move(tree);
    r.Damage.clear();
}

// Brings the tree up to date with the file before an access; raises while the file is damaged.
void CheckRegFile(TRootState &r)
{
    if (r.Loaded && StatRegFile(r) == r.Identity) {
        if (!r.Damage.isEmpty())
            throw ERegistryException(r.Damage);
        return;
    }
    TFileIdentity id;
    QByteArray bytes;
    ReadRegFile(r, id, bytes, r.Loaded ? &r.KnownBytes : nullptr);
    if (r.Loaded && bytes == r.KnownBytes) {
        r.Identity = id;
        if (!r.Damage.isEmpty())
            throw ERegistryException(r.Damage);
        return;
    }
    LoadFrom(r, id, bytes);
}

void EnsureCurrent(TRootState &r)
{
    if (FolderUnchanged() && r.Loaded && !r.Stale && !r.IsLink) {
        if (!r.Damage.isEmpty())
            throw ERegistryException(r.Damage);
        return;
    }
    struct stat link;
    r.IsLink = ::lstat(r.NativePath.constData(), &link) == 0 && S_ISLNK(link.st_mode);
    // A change from here on queues another event, which marks the root stale again.
    try {
        CheckRegFile(r);
    } catch (const ERegistryException &) {
        // A damaged file stays refused without checking again; a file that could not be read is tried again.
        r.Stale = r.Damage.isEmpty();
        throw;
    }
    r.Stale = false;
}

class TFileLock {
public:
    explicit TFileLock(const QString &path)
    {
        const QByteArray native = QFile::encodeName(path);
        FFd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFd < 0)
            RaiseSystemError(QStringLiteral("Cannot open the registry lock"), path, errno);
        while (::flock(FFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(FFd);
                RaiseSystemError(QStringLiteral("Cannot lock"), path, error);
            }
        }
    }
    ~TFileLock() { ::close(FFd); } // releases the lock
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

private:
    int FFd = -1;
};

// Where the file's contents live: the file itself, or the final target of a symbolic link in its place (a file
// kept in a dotfiles folder), so that the link stays.
QString ContentPath(const QString &path)
{
    QString current = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
        if (current.isEmpty())
            break;
    }
    throw ERegistryException(QStringLiteral("The registry file '%1' is a link that leads nowhere").arg(path));
}

// Writes bytes to a temporary file next to the file (or the target of the link in its place), syncs it and
// renames it over that file; gives the identity of the new file.
TFileIdentity ReplaceFile(const TRootState &r, const QByteArray &bytes, const TFileIdentity &old)
{
    const QString target = ContentPath(r.FilePath);
    const QByteArray nativeTarget = QFile::encodeName(target);
    const QString folder = QFileInfo(target).absolutePath();
    QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.") + QFileInfo(target).fileName() +
                                        QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        RaiseSystemError(QStringLiteral("Cannot create a temporary file in"), folder, errno);
    auto fail = [&](const QString &what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.constData());
        RaiseSystemError(what, r.FilePath, error);
    };
    if (old.Exists)
        ::fchmod(fd, old.Mode & 07777);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Cannot write the registry file"));
        }
        written += n;
    }
    if (!Store().Private && ::fsync(fd) != 0)
        fail(QStringLiteral("Cannot write the registry file"));
    struct stat st;
    if (::fstat(fd, &st) != 0)
        fail(QStringLiteral("Cannot write the registry file"));
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        RaiseSystemError(QStringLiteral("Cannot write the registry file"), r.FilePath, error);
    }
    if (::rename(temp.constData(), nativeTarget.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        RaiseSystemError(QStringLiteral("Cannot replace the registry file"), r.FilePath, error);
    }
    if (!Store().Private) {
        const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return TFileIdentity::From(st);
}

void FlushRoot(TRootState &r)
{
    if (r.Journal.empty())
        return;
    const QString folder = QFileInfo(r.FilePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw ERegistryException(QStringLiteral("Cannot create the registry folder '%1'").arg(folder));
    if (const TFileIdentity present = StatRegFile(r); present.Exists && present.Size > MaxRegFileSize)
        RaiseTooLarge(r, present.Size);
    std::optional<TFileLock> lock;
    if (!Store().Private)
        lock.emplace(r.FilePath + QStringLiteral(".lock"));
    TFileIdentity id;
    QByteArray bytes;
    ReadRegFile(r, id, bytes, r.Loaded ? &r.KnownBytes : nullptr);
    if (!r.Loaded || !r.Damage.isEmpty() || bytes != r.KnownBytes) {
        if (r.Loaded && !r.Damage.isEmpty() && bytes == r.KnownBytes)
            throw ERegistryException(r.Damage);
        LoadFrom(r, id, bytes);
    }
    const QByteArray out = Serialize(*r.Tree, r.RootName, bytes.size());
    if (out != bytes || !id.Exists)
        id = ReplaceFile(r, out, id);
    r.Identity = id;
    r.KnownBytes = out;
    r.Journal.clear();
}

void FlushAll(bool raise)
{
    const TStoreLock lock = LockStore();
    std::unique_ptr<ERegistryException> first;
    for (auto &[root, state] : Store().Roots) {
        try {
            FlushRoot(*state);
        } catch (const ERegistryException &e) {
            if (!raise)
                qWarning("Registry: pending changes not written: %s", e.what());
            if (!first)
                first = std::make_unique<ERegistryException>(e);
        }
    }
    if (raise && first)
        throw ERegistryException(*first);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

QString RootKeyName(HKEY root)
{
    switch (root) {
    case HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_USERS: return QStringLiteral("HKEY_USERS");
    default: return QString();
    }
}

bool IsSafeKeyName(const QString &Name)
{
    return !Name.isEmpty() && !Name.contains(QLatin1Char('\\'));
}

TRegistry::TRegistry() = default;

TRegistry::TRegistry(bool readOnly)
    : FReadOnlyAccess(readOnly)
    , FCurrentReadOnly(readOnly)
{
}

TRegistry::~TRegistry()
{
    try {
        CloseKey();
    } catch (const std::exception &e) {
        qWarning("Registry: pending changes not written: %s", e.what());
    }
}

void TRegistry::SetRootKey(HKEY root)
{
    if (RootKeyName(root).isEmpty())
        throw ERegistryException(QStringLiteral("Invalid root key %1").arg(root, 8, 16, QLatin1Char('0')));
    CloseKey();
    FRootKey = root;
    ResetCurrent();
}

void TRegistry::ResetCurrent()
{
    FOpen = false;
    FCurrentPath.clear();
    FCurrentReadOnly = FReadOnlyAccess;
    FNode = nullptr;
}

QString TRegistry::ResolvePath(const QString &key) const
{
    if (key.startsWith(QLatin1Char('\\')))
        return key.mid(1);
    const QString base = FOpen ? FCurrentPath : QString();
    if (base.isEmpty())
        return key;
    if (key.isEmpty())
        return base;
    return base + QLatin1Char('\\') + key;
}

QStringList TRegistry::ResolveParts(const QString &key) const
{
    return SplitPath(ResolvePath(key));
}

void TRegistry::CheckWritable(const QString &what) const
{
    if (FReadOnlyAccess)
        throw ERegistryException(
            QStringLiteral("The registry is open for reading only: cannot change '%1'").arg(what));
    if (FCurrentReadOnly)
        throw ERegistryException(QStringLiteral("The key '%1' is open for reading only: cannot change '%2'")
                                     .arg(FCurrentPath, what));
}

TKeyNode *TRegistry::CurrentNode() const
{
    TStore &s = Store();
    if (FNode && FNodeGeneration == s.Generation)
        return FNode;
    TKeyNode *node = FindNode(*RootState(FRootKey).Tree, SplitPath(FOpen ? FCurrentPath : QString()));
    // A missing key is not remembered: it may be created without the generation changing.
    FNode = node;
    FNodeGeneration = s.Generation;
    return node;
}

const TValue *TRegistry::FindValue(const QString &name) const
{
    EnsureCurrent(RootState(FRootKey));
    const TKeyNode *node = CurrentNode();
    return node ? node->Value(name) : nullptr;
}

void TRegistry::PutValue(const TValue &value)
{
    CheckWritable(value.Name);
    if (HasLineBreak(value.Name))
        throw ERegistryException(
            QStringLiteral("Invalid value name '%1': a value name cannot hold a line break").arg(value.Name));
    const TStoreLock lock = LockStore();
    TRootState &r = RootState(FRootKey);
    EnsureCurrent(r);
    // The value as it stands already (a program saving settings it did not change) leaves the file alone; an
    // existing value keeps its spelling anyway, so the spelling of the name does not matter.
    if (const TKeyNode *node = CurrentNode()) {
        if (const TValue *old = node->Value(value.Name);
            old && old->Type == value.Type && old->Text == value.Text && old->List == value.List &&
            old->Bytes == value.Bytes)
            return;
    }
    TOp op;
    op.Kind = TOpKind::SetValue;
    op.Path = SplitPath(FOpen ? FCurrentPath : QString());
    op.Value = value;
    Mutate(r, std::move(op));
    FDirty = true;
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QStringList parts = key.isEmpty() ? QStringList() : ResolveParts(key);
    {
        const TStoreLock lock = LockStore();
        TRootState &r = RootState(FRootKey);
        EnsureCurrent(r);
        if (!FindNode(*r.Tree, parts)) {
            if (!canCreate)
                return false;
            if (FReadOnlyAccess)
                CheckWritable(key);
            CheckKeyNames(parts);
            Mutate(r, TOp{TOpKind::CreateKey, parts, {}});
            FDirty = true;
        }
    }
    CloseKey();
    FCurrentPath = parts.join(QLatin1Char('\\'));
    FOpen = true;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    QString path;
    TKeyNode *node = nullptr;
    quint64 generation = 0;
    {
        const TStoreLock lock = LockStore();
        TRootState &r = RootState(FRootKey);
        EnsureCurrent(r);
        // A key below the open one is looked up from it: a walk down a deep tree costs each key its own name, not
        // its whole path again.
        TKeyNode *current = FOpen && !key.isEmpty() && !key.startsWith(QLatin1Char('\\')) ? CurrentNode() : nullptr;
        if (current) {
            const QStringList relative = SplitPath(key);
            node = FindNode(*current, relative);
            if (!node)
                return false;
            // The open key's path grows in place (it is let go of below anyway): a walk down a deep tree does not
            // copy the whole path at every level.
            path = std::exchange(FCurrentPath, QString());
            for (const QString &part : relative) {
                if (!path.isEmpty())
                    path += QLatin1Char('\\');
                path += part;
            }
        } else {
            const QStringList parts = key.isEmpty() ? QStringList() : ResolveParts(key);
            node = FindNode(*r.Tree, parts);
            path = parts.join(QLatin1Char('\\'));
        }
        if (!node)
            return false;
        generation = Store().Generation;
    }
    CloseKey();
    FCurrentPath = path;
    FOpen = true;
    FCurrentReadOnly = true;
    // The node stays the key's while the tree keeps its shape (closing the last key may have written it anew).
    const TStoreLock lock = LockStore();
    if (Store().Generation == generation) {
        FNode = node;
        FNodeGeneration = generation;
    }
    return true;
}

void TRegistry::CloseKey()
{
    const bool dirty = FDirty;
    FDirty = false;
    ResetCurrent();
    if (dirty) {
        const TStoreLock lock = LockStore();
        if (Store().WriteBatches == 0)
            FlushRoot(RootState(FRootKey));
    }
}

bool TRegistry::CreateKey(const QString &key)
{
    CheckWritable(key);
    const QStringList parts = ResolveParts(key);
    CheckKeyNames(parts);
    const TStoreLock lock = LockStore();
    TRootState &r = RootState(FRootKey);
    EnsureCurrent(r);
    if (!FindNode(*r.Tree, parts)) {
        Mutate(r, TOp{TOpKind::CreateKey, parts, {}});
        FDirty = true;
    }
    return true;
}

bool TRegistry::DeleteKey(const QString &key)
{
    CheckWritable(key);
    const QStringList parts = ResolveParts(key);
    if (parts.isEmpty())
        return false; // never the root
    const TStoreLock lock = LockStore();
    TRootState &r = RootState(FRootKey);
    EnsureCurrent(r);
    if (!FindNode(*r.Tree, parts))
        return false;
    Mutate(r, TOp{TOpKind::DeleteKey, parts, {}});
    FDirty = true;
    return true;
}

bool TRegistry::KeyExists(const QString &key)
{
    const QStringList parts = ResolveParts(key);
    const TStoreLock lock = LockStore();
    TRootState &r = RootState(FRootKey);
    EnsureCurrent(r);
    return FindNode(*r.Tree, parts) != nullptr;
}

bool TRegistry::HasSubKeys()
{
    const TStoreLock lock = LockStore();
    EnsureCurrent(RootState(FRootKey));
    const TKeyNode *node = CurrentNode();
    return node && !node->Children.empty();
}

void TRegistry::GetKeyNames(QStringList &names)
{
    names.clear();
    const TStoreLock lock = LockStore();
    EnsureCurrent(RootState(FRootKey));
    if (const TKeyNode *node = CurrentNode()) {
        for (const auto &child : node->Children)
            names << child->Name;
    }
}

QStringList TRegistry::GetKeyNames()
{
    QStringList names;
    GetKeyNames(names);
    return names;
}

void TRegistry::GetValueNames(QStringList &names)
{
    names.clear();
    const TStoreLock lock = LockStore();
    EnsureCurrent(RootState(FRootKey));
    if (const TKeyNode *node = CurrentNode()) {
        for (const TValue &v : node->Values)
            names << v.Name;
    }
}

QStringList TRegistry::GetValueNames()
{
    QStringList names;
    GetValueNames(names);
    return names;
}

namespace {
void CopyInto(TRootState &r, const TKeyNode &source, const QStringList &target)
{
    Mutate(r, TOp{TOpKind::CreateKey, target, {}});
    for (const TValue &v : source.Values)
        Mutate(r, TOp{TOpKind::SetValue, target, v});
    for (const auto &child : source.Children)
        CopyInto(r, *child, target + QStringList{child->Name});
}
} // namespace

void TRegistry::MoveKey(const QString &oldName, const QString &newName, bool deleteOld)
{
    CheckWritable(oldName);
    const QStringList from = ResolveParts(oldName);
    const QStringList to = ResolveParts(newName);
    CheckKeyNames(to);
    const TStoreLock lock = LockStore();
    TRootState &r = RootState(FRootKey);
    EnsureCurrent(r);
    const TKeyNode *source = FindNode(*r.Tree, from);
    if (!source || FindNode(*r.Tree, to))
        return; // as the registry class does: nothing to move, or the target is taken
    if (from.isEmpty() || (to.size() > from.size() && SamePath(to.mid(0, from.size()), from)))
        throw ERegistryException(
            QStringLiteral("Cannot move the key '%1' into itself ('%2')").arg(oldName, newName));
    if (to.size() + KeyHeight(*source) > MaxKeyDepth)
        throw ERegistryException(QStringLiteral("Cannot move the key '%1' to '%2': its keys would nest deeper than %3 levels")
                                     .arg(oldName, newName)
                                     .arg(MaxKeyDepth));
    // A copy first: the source node may move in memory while the target grows beside it.
    const std::unique_ptr<TKeyNode> snapshot = CloneNode(*source);
    CopyInto(r, *snapshot, to);
    if (deleteOld)
        Mutate(r, TOp{TOpKind::DeleteKey, from, {}});
    FDirty = true;
}

bool TRegistry::ValueExists(const QString &name)
{
    const TStoreLock lock = LockStore();
    return FindValue(name) != nullptr;
}

bool TRegistry::DeleteValue(const QString &name)
{
    CheckWritable(name);
    const TStoreLock lock = LockStore();
    if (!FindValue(name))
        return false;
    TOp op;
    op.Kind = TOpKind::DeleteValue;
    op.Path = SplitPath(FOpen ? FCurrentPath : QString());
    op.Value.Name = name;
    Mutate(RootState(FRootKey), std::move(op));
    FDirty = true;
    return true;
}

void TRegistry::RenameValue(const QString &oldName, const QString &newName)
{
    CheckWritable(oldName);
    if (oldName == newName)
        return;
    const TStoreLock lock = LockStore();
    // A different spelling of the same name changes only the spelling.
    if (Fold(oldName) != Fold(newName) && FindValue(newName))
        return; // as the registry class does: the new name is taken
    const TValue *v = FindValue(oldName);
    if (!v)
        return;
    TValue renamed = *v;
    renamed.Name = newName;
    TOp remove;
    remove.Kind = TOpKind::DeleteValue;
    remove.Path = SplitPath(FOpen ? FCurrentPath : QString());
    remove.Value.Name = oldName;
    Mutate(RootState(FRootKey), std::move(remove));
    PutValue(renamed);
}

TRegDataType TRegistry::GetDataType(const QString &name)
{
    const TStoreLock lock = LockStore();
    const TValue *v = FindValue(name);
    return v ? DataTypeOf(v->Type) : TRegDataType::rdUnknown;
}

qint32 TRegistry::GetDataSize(const QString &name)
{
    const TStoreLock lock = LockStore();
    const TValue *v = FindValue(name);
    return v ? ApiSize(*v) : -1;
}

bool TRegistry::GetDataInfo(const QString &name, TRegDataInfo &info)
{
    info = TRegDataInfo();
    const TStoreLock lock = LockStore();
    const TValue *v = FindValue(name);
    if (!v)
        return false;
    info.RegData = DataTypeOf(v->Type);
    info.DataSize = ApiSize(*v);
    return true;
}

QString TRegistry::ReadString(const QString &name)
{
    const TStoreLock lock = LockStore();
    const TValue *v = FindValue(name);
    if (!v)
        return QString();
    if (!IsTextType(v->Type))
        RaiseInvalidType(name);
    return v->Text;
}

qint32 TRegistry::ReadInteger(const QString &name)
{
    const TStoreLock lock = LockStore();
    const TValue *v = FindValue(name);
    if (!v || v->Type != REG_DWORD || v->Bytes.size() != 4)
        RaiseInvalidType(name);
    return qFromLittleEndian<qint32>(v->Bytes.constData());
}

bool TRegistry::ReadBool(const QString &name)
{
    return ReadInteger(name) != 0;
}

double TRegistry::ReadFloat(const QString &name)
{
    const TStoreLock lock = LockStore();
    const TValue *v = FindValue(name);
    if (!v || v->Type != REG_BINARY || v->Bytes.size() != 8)
        RaiseInvalidType(name);
    return qFromLittleEndian<double>(v->Bytes.constData());
}

QDateTime TRegistry::ReadDateTime(const QString &name)
{
    return OleDateToDateTime(ReadFloat(name));
}

qint32 TRegistry::ReadBinaryData(const QString &name, void *buffer, qint32 bufSize)
{
    const QByteArray data = ReadBinary(name);
    if (data.size() > bufSize || (!buffer && !data.isEmpty()))
        throw ERegistryException(QStringLiteral("Failed to get data for '%1': %2 bytes do not fit into %3")
                                     .arg(name)
                                     .arg(data.size())
                                     .arg(bufSize));
    if (!data.isEmpty())
        std::memcpy(buffer, data.constData(), size_t(data.size()));
    return qint32(data.size());
}

QByteArray TRegistry::ReadBinary(const QString &name)
{
    const TStoreLock lock = LockStore();
    const TValue *v = FindValue(name);
    if (!v)
        RaiseInvalidType(name);
    const TRegDataType type = DataTypeOf(v->Type);
    if (type != TRegDataType::rdBinary && type != TRegDataType::rdUnknown)
        RaiseInvalidType(name);
    return ApiBytes(*v);
}

QStringList TRegistry::ReadMultiString(const QString &name)
{
    const TStoreLock lock = LockStore();
    const TValue *v = FindValue(name);
    if (!v || v->Type != REG_MULTI_SZ)
        RaiseInvalidType(name);
    return v->List;
}

qint64 TRegistry::ReadInt64(const QString &name)
{
    const TStoreLock lock = LockStore();
    const TValue *v = FindValue(name);
    if (!v || v->Type != REG_QWORD || v->Bytes.size() != 8)
        RaiseInvalidType(name);
    return qFromLittleEndian<qint64>(v->Bytes.constData());
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    TValue v;
    v.Name = name;
    v.Type = REG_SZ;
    v.Text = value;
    PutValue(v);
}

void TRegistry::WriteExpandString(const QString &name, const QString &value)
{
    TValue v;
    v.Name = name;
    v.Type = REG_EXPAND_SZ;
    v.Text = value;
    PutValue(v);
}

void TRegistry::WriteInteger(const QString &name, qint32 value)
{
    TValue v;
    v.Name = name;
    v.Type = REG_DWORD;
    v.Bytes.resize(4);
    qToLittleEndian<qint32>(value, v.Bytes.data());
    PutValue(v);
}

void TRegistry::WriteBool(const QString &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteFloat(const QString &name, double value)
{
    TValue v;
    v.Name = name;
    v.Type = REG_BINARY;
    v.Bytes.resize(8);
    qToLittleEndian<double>(value, v.Bytes.data());
    PutValue(v);
}

void TRegistry::WriteDateTime(const QString &name, const QDateTime &value)
{
    WriteFloat(name, DateTimeToOleDate(value));
}

void TRegistry::WriteBinaryData(const QString &name, const void *buffer, qint32 bufSize)
{
    if (bufSize < 0 || (!buffer && bufSize > 0))
        throw ERegistryException(QStringLiteral("Invalid buffer for '%1'").arg(name));
    WriteBinary(name, QByteArray(static_cast<const char *>(buffer), bufSize));
}

void TRegistry::WriteBinary(const QString &name, const QByteArray &value)
{
    TValue v;
    v.Name = name;
    v.Type = REG_BINARY;
    v.Bytes = value;
    PutValue(v);
}

void TRegistry::WriteMultiString(const QString &name, const QStringList &value)
{
    for (const QString &s : value) {
        if (s.contains(QChar(0)))
            throw ERegistryException(
                QStringLiteral("Invalid data for '%1': a string of a multi string cannot hold a zero character")
                    .arg(name));
    }
    TValue v;
    v.Name = name;
    v.Type = REG_MULTI_SZ;
    v.List = value;
    PutValue(v);
}

void TRegistry::WriteInt64(const QString &name, qint64 value)
{
    TValue v;
    v.Name = name;
    v.Type = REG_QWORD;
    v.Bytes.resize(8);
    qToLittleEndian<qint64>(value, v.Bytes.data());
    PutValue(v);
}

void TRegistry::Flush()
{
    FlushAll(true);
}

void TRegistry::Reload()
{
    const TStoreLock lock = LockStore();
    try {
        FlushAll(false);
    } catch (...) {
        DebugLogException(QStringLiteral("TRegistry.Reload - pending changes"));
    }
    for (auto &[root, r] : Store().Roots) {
        r->Loaded = false;
        r->Identity = TFileIdentity();
        r->KnownBytes.clear();
        r->Damage.clear();
        r->Tree = std::make_unique<TKeyNode>();
        r->Stale = true;
    }
    ++Store().Generation;
}

TRegistryWriteBatch::TRegistryWriteBatch()
{
    const TStoreLock lock = LockStore();
    ++Store().WriteBatches;
}

TRegistryWriteBatch::~TRegistryWriteBatch()
{
    const TStoreLock lock = LockStore();
    if (--Store().WriteBatches > 0)
        return;
    try {
        FlushAll(false); // a root that cannot be written is logged; its changes stay pending
    } catch (const std::exception &e) {
        qWarning("Registry: pending changes not written: %s", e.what());
    }
}

QString TRegistry::StoreFolder()
{
    const TStoreLock lock = LockStore();
    return Folder();
}

void TRegistry::SetStoreFolder(const QString &folder, bool privateFolder)
{
    const TStoreLock lock = LockStore();
    try {
        FlushAll(true);
    } catch (const ERegistryException &e) {
        qWarning("Registry: changes dropped on changing the store folder: %s", e.what());
    }
    TStore &s = Store();
    s.Roots.clear();
    CloseWatch(s);
    s.Folder = folder.isEmpty() ? DefaultFolder() : folder;
    s.Private = privateFolder && !folder.isEmpty();
    ++s.Generation;
}
