/*
 * Keeps texts by key for each language and answers look-ups first in the current language, then in
 * English. Loading reads a file or a filtered folder, decodes it and parses it into tables whose
 * keys and values are views into strings held in the same language's Sources, so those strings
 * must live as long as the entries. Look-ups search these tables, and a miss in the current
 * language raises an event once per key until the language changes or another file is loaded.
 */
#include "outside/uMRLanguageManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringView>
#include <algorithm>
#include <utility>
#include <vector>

namespace {
const QString English = QStringLiteral("en");

QString NormalizeLanguage(const QString &code)
{
    // " DE " becomes "de", so codes that differ only in case or outer blanks share one table.
    const QString c = code.trimmed().toLower();
    return c.isEmpty() ? English : c;
}

// "\n" line break, "\t" tab, "\\" backslash; any other backslash stays as it is.
QString Unescape(QStringView text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has no partner and is copied as it stands.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar n = text[i + 1];
            if (n == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (n == QLatin1Char('t')) {
                out += QLatin1Char('\t');
                ++i;
                continue;
            }
            // Consuming both characters matters: for a doubled backslash followed by n, the n is
            // then read as a plain letter and gives no line break.
            if (n == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// The language code of a "[xx]" section line (letters, '_' and '-' between the brackets); empty when the line is
// none.
QStringView LanguageSectionOf(QStringView trimmed)
{
    // The size test comes first because front() and back() need a non-empty view; it also turns
    // down "[]".
    if (trimmed.size() < 3 || trimmed.front() != QLatin1Char('[') || trimmed.back() != QLatin1Char(']'))
        return {};
    const QStringView code = trimmed.mid(1, trimmed.size() - 2);
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        if (!letter && u != u'_' && u != u'-')
            return {};
    }
    return code;
}

// The text as the tables keep it when they hold an equal one, else the text itself.
QString KeptSource(const TMRLanguageManager::TTextsByLanguage &texts, const QString &text)
{
    // Returning the kept string shares its character buffer, which the caller later recognises by
    // address.
    for (const auto &language : texts)
        for (const QString &kept : language.Sources)
            if (kept.size() == text.size() && kept == text)
                return kept;
    return text;
}
} // namespace

OleVariant TMRLanguageManager::defaultLanguage()
{
    return OleVariant(FLanguage);
}

void TMRLanguageManager::setDefaultLanguage(const OleVariant &language)
{
    QString code;
    if (language.IsString())
        code = language.AsString();
    const QString normalized = NormalizeLanguage(code);
    if (normalized != FLanguage) {
        FLanguage = normalized;
        // Reports belong to one language, so a key already reported may be missing anew in the
        // next one. Setting the same language again keeps the list.
        FReported.clear();
    }
}

QString TMRLanguageManager::LanguageOfFile(const QString &fileName)
{
    // "mirel.en" gives "en". For "lng", or a name without an extension, the result is empty, which
    // lets "[xx]" lines in the file choose the language.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == QLatin1String("lng") ? QString() : suffix;
}

void TMRLanguageManager::ParseLanguageText(const QString &text, const QString &language,
                                           const QString &fallbackLanguage, TTextsByLanguage &texts)
{
    // Each line is seen as a view into the text, which the tables keep. A text the tables hold already (a file read
    // again, as when the language is switched back) is seen in the kept one, so that it is kept once. The lines of
    // a language are gathered first, so that its table grows once.
    const QString source = KeptSource(texts, text);
    TLanguageTexts *target = &texts[language.isEmpty() ? NormalizeLanguage(fallbackLanguage) : language];
    std::vector<std::pair<QStringView, QStringView>> lines; // key, text as written
    // Captures target by reference, so each call writes to the language chosen at that moment.
    const auto store = [&target, &lines, &source]() {
        if (lines.empty())
            return;
        // Compares buffer addresses, not contents: a file that returns to a language in a second
        // section adds its source just once.
        if (std::none_of(target->Sources.cbegin(), target->Sources.cend(),
                         [&source](const QString &kept) { return kept.constData() == source.constData(); }))
            target->Sources.append(source);
        target->Texts.reserve(target->Texts.size() + qsizetype(lines.size()));
        for (const auto &[key, value] : lines) {
            if (!value.contains(QLatin1Char('\\'))) {
                // A later line replaces the value of an equal key, but the hash keeps its first
                // key view. An older source must therefore stay in Sources even when all its
                // values have been replaced.
                target->Texts.insert(key, value);
                continue;
            }
            // An unescaped text differs from the file's characters, so it needs a string of its
            // own in Sources before a view of it can be stored.
            QString unescaped = Unescape(value);
            const auto kept = target->Texts.constFind(key);
            if (kept != target->Texts.constEnd() && *kept == QStringView(unescaped))
                continue; // the same text is kept already
            target->Sources.append(std::move(unescaped));
            target->Texts.insert(key, target->Sources.constLast());
        }
        lines.clear();
    };
    const QStringView all(source);
    qsizetype pos = 0;
    // For "a=1\nb=2" (size 7) the first pass ends at 3 and sets pos to 4; the second finds no
    // break, ends at 7 and sets pos to 8, which stops the loop.
    while (pos <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), pos);
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(pos, end - pos);
        pos = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.front() == QLatin1Char('#'))
            continue;
        // With a language given, a section line is not obeyed; having no '=', it is dropped
        // further down.
        if (language.isEmpty()) {
            const QStringView section = LanguageSectionOf(trimmed);
            if (!section.isEmpty()) {
                // The lines gathered so far belong to the previous language and must be stored
                // before target moves on.
                store();
                target = &texts[NormalizeLanguage(section.toString())];
                continue;
            }
        }
        // The first '=' splits the line, so "a=b=c" gives key "a" and text "b=c". Blanks around
        // the key go, while those in the text stay.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue; // not a key=text line
        const QStringView key = line.left(eq).trimmed();
        if (!key.isEmpty())
            lines.emplace_back(key, line.mid(eq + 1));
    }
    store();
}

void TMRLanguageManager::ParseLanguageText(const QString &text, const QString &language,
                                           const QString &fallbackLanguage,
                                           QHash<QString, QHash<QString, QString>> &texts)
{
    // The parsed tables end with this call, so keys and values are copied into strings of their
    // own. Entries already in the caller's tables stay unless the same key is parsed again.
    TTextsByLanguage parsed;
    ParseLanguageText(text, language, fallbackLanguage, parsed);
    for (auto lang = parsed.cbegin(); lang != parsed.cend(); ++lang) {
        QHash<QString, QString> &target = texts[lang.key()];
        for (auto it = lang->Texts.cbegin(); it != lang->Texts.cend(); ++it)
            target.insert(it.key().toString(), it.value().toString());
    }
}

void TMRLanguageManager::addFromFile(const QString &fileName, const QString &language)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EOleError(QStringLiteral("Cannot read the language file \"%1\": %2").arg(fileName, file.errorString()),
                        E_FAIL);
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got, so a failure midway shows only here. Both checks come
    // before parsing, so a failed read leaves the tables unchanged.
    if (file.error() != QFileDevice::NoError)
        throw EOleError(QStringLiteral("Cannot read the language file \"%1\": %2").arg(fileName, file.errorString()),
                        E_FAIL);
    // UTF-8, with or without a byte-order mark; a broken sequence becomes a replacement character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // A mark left in place would become part of the first key, or hide a leading '#' or section
    // line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // An empty language passes through unnormalized, since "en" in its place would switch off the
    // sections. Lines ahead of the first section then go to the current language.
    ParseLanguageText(text, language.isEmpty() ? QString() : NormalizeLanguage(language), FLanguage, FTexts);
    FReported.clear();
}

qint32 TMRLanguageManager::addFromFolder(const QString &folder, const QString &mask)
{
    QDir dir(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // An empty path is tested separately because QDir takes it as the current directory.
    if (folder.isEmpty() || !dir.exists())
        return 0;
    // The mask matches without regard to case: list every file and filter here.
    const QRegularExpression re(QRegularExpression::anchoredPattern(QRegularExpression::wildcardToRegularExpression(
                                    mask.isEmpty() ? QStringLiteral("*") : mask,
                                    QRegularExpression::UnanchoredWildcardConversion)),
                                QRegularExpression::CaseInsensitiveOption);
    // System: a link that leads nowhere is listed too, and fails to load like any file that cannot be read.
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    // The order decides between files of one language: with the same key in "a.en" and "b.en", the
    // text of "b.en" wins.
    dir.setSorting(QDir::Name);
    qint32 loaded = 0;
    for (const QFileInfo &info : dir.entryInfoList()) {
        if (!re.match(info.fileName()).hasMatch())
            continue;
        if (!info.isSymLink() && !info.isFile())
            continue; // sockets, pipes and devices are no language files

        addFromFile(info.filePath(), LanguageOfFile(info.fileName()));
        ++loaded;
    }
    return loaded;
}

bool TMRLanguageManager::Lookup(const QString &language, const QString &key, QString &text) const
{
    const auto lang = FTexts.constFind(language);
    if (lang == FTexts.constEnd())
        return false;
    // Keys match exactly, including case. An entry "key=" counts as found with an empty text, so
    // it causes neither a fallback nor an event.
    const auto it = lang->Texts.constFind(QStringView(key));
    if (it == lang->Texts.constEnd())
        return false;
    text = it->toString();
    return true;
}

void TMRLanguageManager::ReportEmpty(const QString &key)
{
    if (FReported.contains(key))
        return;
    // Marked before firing, so a handler that asks for the same key does not raise the event
    // again.
    FReported.insert(key);
    QList<OleVariant> args{OleVariant(FLanguage), OleVariant(key)};
    FSinks.Fire(MRLANG_EVENT_EMPTYITEM, args);
}

QString TMRLanguageManager::getText(const QString &key)
{
    if (key.isEmpty())
        return QString();
    QString text;
    if (Lookup(FLanguage, key, text))
        return text;
    // Raised before English is tried, so the event also comes for keys that English can answer.
    ReportEmpty(key);
    if (FLanguage != English && Lookup(English, key, text))
        return text;
    return key;
}

QString TMRLanguageManager::getFormText(const QString &key, qint32 form)
{
    if (form == 0 || key.isEmpty())
        return getText(key);
    const QString formKey = QStringLiteral("%1[%2]").arg(key).arg(form);
    QString text;
    // An English text of the form goes before the plain text in the current language. A missing
    // form raises no event by itself; only the plain key can, through getText.
    if (Lookup(FLanguage, formKey, text) || Lookup(English, formKey, text))
        return text;
    return getText(key);
}

bool TMRLanguageManager::hasText(const QString &key)
{
    QString text;
    // Uses Lookup directly, so asking raises no event.
    return Lookup(FLanguage, key, text) || Lookup(English, key, text);
}
