/*
 * Turns a help folder's two header files into a sorted list keyed by padded context number, and
 * answers lookups from a number to a page and anchor. LoadFromHelpFile replaces the stored lines
 * and has ParseLines build the entries; the context lines must come first, because the alias lines
 * only add pages to entries found by name. Lookups by number go through the sorted Find, lookups
 * by name scan the list. The list owns its items through plain object pointers, so Delete and
 * Clear free them.
 */
#include "foundation/uContextReader.h"

#include "platform/uCodePage.h"
#include "platform/uSysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <memory>

namespace {

// Header files are ASCII in practice; UTF-8 is taken when the bytes are valid UTF-8, else the system code page.
QStringList BytesToLines(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        text = FromCodePage(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The pairs are replaced first; otherwise each "\r\n" would become two breaks and add an empty
    // line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break leaves one empty piece after the split, which is no line. Empty input
    // therefore gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

THelpContextReader_::THelpContextReader_()
{
    SetCaseSensitive(false);
    SetDuplicates(TDuplicates::dupIgnore);
    SetSorted(true);
}

THelpContextReader_::~THelpContextReader_()
{
    // Called here because a virtual call made from the base destructor would no longer reach this
    // class's Clear.
    Clear();
}

THelpContextItem_ *THelpContextReader_::Items(int Index) const
{
    return static_cast<THelpContextItem_ *>(Objects(Index));
}

void THelpContextReader_::Delete(int Index)
{
    // Fetched before the entry goes, since afterwards Index names the following entry or none.
    THelpContextItem_ *item = Items(Index);
    TStringList::Delete(Index);
    delete item;
}

void THelpContextReader_::Clear()
{
    for (int i = 0; i < Count(); ++i)
        delete Items(i);
    TStringList::Clear();
}

QString THelpContextReader_::ContextKey(qint32 Context)
{
    // The run time's "%.15d": at least 15 digits, the sign in front.
    const QString digits = QString::number(qAbs(qint64(Context))).rightJustified(15, QLatin1Char('0'));
    // 42 gives "000000000000042" and -42 the same digits behind a minus. The widening to 64 bits
    // above lets the lowest qint32 have an absolute value.
    return Context < 0 ? QLatin1Char('-') + digits : digits;
}

bool THelpContextReader_::LoadFromHelpFile(const QString &HelpFile)
{
    const QFileInfo info(HelpFile);
    if (HelpFile.isEmpty() || !info.exists())
        return false;
    Clear();
    AliasLines.clear();
    ContextLines.clear();
    FileName = HelpFile;

    bool aliasFound = false;
    bool contextFound = false;
    if (info.isDir()) {
        const QFileInfoList entries = QDir(HelpFile).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (aliasFound && contextFound)
                break;
            const QString name = entry.fileName().toLower();
            // Where names differing only in case can coexist, the first readable one in name order
            // wins, as the flag is set only after a successful open.
            const bool alias = !aliasFound && name == QLatin1String("alias.h");
            const bool context = !contextFound && name == QLatin1String("context.h");
            if (!alias && !context)
                continue;
            QFile file(entry.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue; // an unreadable file counts as missing
            const QStringList lines = BytesToLines(file.readAll());
            if (alias) {
                AliasLines = lines;
                aliasFound = true;
            } else {
                ContextLines = lines;
                contextFound = true;
            }
        }
    }
    // Runs even when a file is missing: context lines alone give entries without a page, alias
    // lines alone give none.
    ParseLines();
    return aliasFound && contextFound;
}

void THelpContextReader_::ParseLines()
{
    static const QString define = QStringLiteral("#define ");
    for (const QString &line : std::as_const(ContextLines)) {
        const qsizetype at = line.indexOf(define);
        if (at < 0)
            continue;
        const QString rest = Trim(line.mid(at + define.size()));
        // A tab wins over a space, so a name before a tab may itself contain spaces.
        qsizetype split = rest.indexOf(QLatin1Char('\t'));
        if (split < 0)
            split = rest.indexOf(QLatin1Char(' '));
        if (split < 0)
            continue;
        auto item = std::make_unique<THelpContextItem_>();
        item->Name = rest.left(split);
        item->ContextID = StrToInt(rest.mid(split + 1)); // raises on a malformed number
        const QString key = ContextKey(item->ContextID);
        int index = 0;
        if (Find(key, index))
            continue; // the first definition of a number stays
        // The list owns the item from here; until then the unique_ptr frees it on a duplicate or a
        // raised error.
        AddObject(key, item.release());
    }
    for (const QString &line : std::as_const(AliasLines)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Alias lines create no entries, and a later line for the same name replaces the page.
        const int index = IndexOfName(line.left(eq));
        if (index >= 0)
            Items(index)->TopicFile = line.mid(eq + 1);
    }
}

int THelpContextReader_::IndexOfContext(qint32 Context) const
{
    int index = 0;
    return Find(ContextKey(Context), index) ? index : -1;
}

QString THelpContextReader_::TopicOfContext(qint32 Context) const
{
    const int index = IndexOfContext(Context);
    if (index < 0)
        return QString();
    // A context without an alias line yields just "#" and the name.
    const THelpContextItem_ *item = Items(index);
    return item->TopicFile + QLatin1Char('#') + item->Name;
}

int THelpContextReader_::IndexOfName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (AnsiSameText(Items(i)->Name, Name))
            return i;
    }
    return -1;
}
