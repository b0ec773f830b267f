/*
 * Stores paths in a portable form by replacing a known folder at their start with "%Name%", and
 * turns that form back into a full path on reading. Both directions work on one ordered table of
 * names and folders: storing searches it by folder, expanding searches it by name. Names compare
 * without regard to case, while folders compare exactly, after both sides are brought to '/'
 * separators. The table can be filled from the registry and written back there. A free function
 * applies the same two steps to paths inside a DOM tree whose project folder has changed.
 */
#include "outside/uSubstPathManager.h"

#include <QDir>
#include <QDomNode>
#include <QFileInfo>
#include <QList>

namespace {
QString Slashes(const QString &path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Tests whole path components, so "D:/lib2/a" is not under "D:/lib". An empty folder holds
// nothing, which keeps names without a folder out of every substitution.
bool IsUnder(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    if (path == folder)
        return true;
    // Only a folder such as "/" still ends with a slash after normalising; the separator test
    // below would look one character too far for it.
    if (folder.endsWith(QLatin1Char('/')))
        return path.startsWith(folder);
    // The path is longer than the folder here, since it starts with it and is not equal to it, so
    // the index is in range.
    return path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// The rest of a path after its folder, beginning with '/' (empty for the folder itself).
QString RestAfter(const QString &path, const QString &folder)
{
    QString rest = path.mid(folder.size());
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    return rest;
}

// '%' ends the name inside a stored path, so a name containing it could not be found again by
// expandPath.
bool ValidName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('%')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\'));
}
} // namespace

QString TSubstPathManager::NormalizeFolder(const QString &folder)
{
    QString f = Slashes(folder.trimmed());
    // Stops at one character so that "/" survives: "D:\lib\\" becomes "D:/lib", and "C:/" becomes
    // "C:".
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}

int TSubstPathManager::Find(const QString &name) const
{
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// A known name keeps its index and its first spelling, and only its folder changes. A new name
// goes to the end.
HRESULT TSubstPathManager::registerPath(const QString &name, const QString &folder)
{
    if (!ValidName(name))
        return E_INVALIDARG;
    const int i = Find(name);
    if (i >= 0)
        FEntries[size_t(i)].Folder = NormalizeFolder(folder);
    else
        FEntries.push_back(TEntry{name, NormalizeFolder(folder)});
    return S_OK;
}

// Entries behind the deleted one move down by one, so indexes obtained earlier must be looked up
// again.
HRESULT TSubstPathManager::deletePath(qint32 index)
{
    if (index < 0 || index >= count())
        return E_INVALIDARG;
    FEntries.erase(FEntries.begin() + index);
    return S_OK;
}

QString TSubstPathManager::name(qint32 index)
{
    return index >= 0 && index < count() ? FEntries[size_t(index)].Name : QString();
}

QString TSubstPathManager::folder(qint32 index)
{
    return index >= 0 && index < count() ? FEntries[size_t(index)].Folder : QString();
}

// The return value is 0 even for an unknown name; callers must test index for -1.
qint32 TSubstPathManager::indexOfName(const QString &name, qint32 &index)
{
    index = Find(name);
    return 0;
}

qint32 TSubstPathManager::setPath(qint32 index, const QString &folder)
{
    if (index < 0 || index >= count())
        return 1;
    FEntries[size_t(index)].Folder = NormalizeFolder(folder);
    return 0;
}

// The longest matching folder wins, and the earlier entry wins a tie. With "D:/p" and "D:/p/lib"
// registered, "D:/p/lib/a.sli" matches the second.
int TSubstPathManager::Match(const QString &path) const
{
    int best = -1;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TEntry &e = FEntries[i];
        if (!IsUnder(path, e.Folder) || FHeldBack.contains(e.Name, Qt::CaseInsensitive))
            continue;
        // With this flag set, a matching project folder ends the search even when a longer folder
        // would match too.
        if ((FFlags & SUBSTPATH_FLAG_PREFERPROJECTFOLDER) &&
            e.Name.compare(SUBSTPATH_PROJECTFOLDER, Qt::CaseInsensitive) == 0)
            return int(i);
        if (best < 0 || e.Folder.size() > FEntries[size_t(best)].Folder.size())
            best = int(i);
    }
    return best;
}

QString TSubstPathManager::substitutePath(const QString &path)
{
    const QString p = Slashes(path);
    // A leading '%' is taken as an already stored path, so substituting twice does no harm.
    if (p.isEmpty() || p.startsWith(QLatin1Char('%')))
        return p;
    const int i = Match(p);
    if (i < 0)
        return p;
    const TEntry &e = FEntries[size_t(i)];
    return QLatin1Char('%') + e.Name + QLatin1Char('%') + RestAfter(p, e.Folder);
}

QString TSubstPathManager::expandPath(const QString &stored)
{
    const QString s = Slashes(stored);
    if (!s.startsWith(QLatin1Char('%')))
        return s;
    const qsizetype end = s.indexOf(QLatin1Char('%'), 1);
    // Covers a missing closing '%' (-1) and an empty name, "%%" (1). For "%AB%/x" end is 3, giving
    // the name "AB" and the rest "/x".
    if (end < 2)
        return s;
    const int i = Find(s.mid(1, end - 1));
    if (i < 0 || FEntries[size_t(i)].Folder.isEmpty())
        return s; // unknown name, or a name without a folder: left as it is, so the user sees what is missing
    QString rest = s.mid(end + 1);
    QString folder = FEntries[size_t(i)].Folder;
    // These two steps leave exactly one slash at the joint, also for the folder "/" or a rest
    // stored without a leading slash.
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    if (rest.startsWith(QLatin1Char('/')) && folder.endsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return folder + rest;
}

// Registered names come first; only a path that none of them matched is made relative to the base
// file's folder. With base file "D:/p/main.x", "D:/p/sub/a.sli" becomes "sub/a.sli".
QString TSubstPathManager::substitutePathEx(const QString &path, const QString &baseFile)
{
    const QString p = Slashes(path);
    const QString s = substitutePath(p);
    if (s != p || baseFile.isEmpty() || QDir::isRelativePath(p))
        return s;
    const QString baseDir = NormalizeFolder(QFileInfo(Slashes(baseFile)).absolutePath());
    // The base folder itself stays absolute, because its relative form would be an empty string.
    if (IsUnder(p, baseDir) && p != baseDir)
        return RestAfter(p, baseDir).mid(1);
    return s;
}

QString TSubstPathManager::expandPathEx(const QString &stored, const QString &baseFile)
{
    const QString e = expandPath(stored);
    // A result still starting with '%' has an unresolved name and must not be joined to the base
    // folder as if it were relative.
    if (e.isEmpty() || baseFile.isEmpty() || !QDir::isRelativePath(e) || e.startsWith(QLatin1Char('%')))
        return e;
    const QString candidate = QDir::cleanPath(QFileInfo(Slashes(baseFile)).absolutePath() + QLatin1Char('/') + e);
    // The joined path is returned only when it exists on disk; otherwise the caller gets the
    // relative path back.
    return QFileInfo::exists(candidate) ? candidate : e;
}

// Returns the previous state, so a caller can restore it afterwards. Held-back names are skipped
// when storing but still expand.
bool TSubstPathManager::holdBackName(const QString &name, bool holdBack)
{
    const bool was = FHeldBack.contains(name, Qt::CaseInsensitive);
    if (holdBack && !was)
        FHeldBack << name;
    else if (!holdBack)
        FHeldBack.removeIf([&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    return was;
}

// Adds to the table without clearing it. A missing key counts as success and changes nothing.
HRESULT TSubstPathManager::loadFromRegistry(HKEY root, const QString &key)
{
    try {
        TRegistry reg(true);
        reg.SetRootKey(root);
        if (!reg.OpenKeyReadOnly(key))
            return S_OK;
        for (const QString &valueName : reg.GetValueNames()) {
            const TRegDataType type = reg.GetDataType(valueName);
            // The unnamed value carries the flags, matching what saveToRegistry writes.
            if (valueName.isEmpty()) {
                if (type == TRegDataType::rdInteger)
                    FFlags = reg.ReadInteger(valueName);
                continue;
            }
            if (type != TRegDataType::rdString && type != TRegDataType::rdExpandString)
                continue;
            // Names already in the table keep their folder, so whatever was registered before
            // loading takes precedence over the registry.
            if (!ValidName(valueName) || Find(valueName) >= 0)
                continue;
            FEntries.push_back(TEntry{valueName, NormalizeFolder(reg.ReadString(valueName))});
        }
        return S_OK;
    } catch (const Exception &) {
        return E_FAIL;
    }
}

HRESULT TSubstPathManager::saveToRegistry(HKEY root, const QString &key)
{
    try {
        TRegistry reg;
        reg.SetRootKey(root);
        // Removing the old key first keeps names deleted from the table from coming back at the
        // next load.
        if (reg.KeyExists(key))
            reg.DeleteKey(key);
        if (!reg.OpenKey(key, true))
            return E_FAIL;
        reg.WriteInteger(QString(), FFlags);
        for (const TEntry &e : FEntries) {
            if (e.Name.compare(SUBSTPATH_EXEFOLDER, Qt::CaseInsensitive) == 0 ||
                e.Name.compare(SUBSTPATH_MIRELNTFOLDER, Qt::CaseInsensitive) == 0)
                continue;
            reg.WriteString(e.Name, e.Folder);
        }
        reg.CloseKey();
        return S_OK;
    } catch (const Exception &) {
        return E_FAIL;
    }
}

QString SubstFolderOf(ISubstPathManager *Paths, const QString &Name)
{
    if (!Paths)
        return QString();
    qint32 index = -1;
    Paths->indexOfName(Name, index);
    return index >= 0 ? TSubstPathManager::NormalizeFolder(Paths->folder(index)) : QString();
}

// QDomNode copies share the underlying node, so edits made through the by-value parameter and the
// local copies reach the caller's document.
void RebaseKeptPaths(QDomNode Node, const QString &ReadFolder, ISubstPathManager *Paths)
{
    if (!Paths || Node.isNull() || ReadFolder.isEmpty())
        return;
    const QString from = TSubstPathManager::NormalizeFolder(ReadFolder);
    const QString now = SubstFolderOf(Paths, SUBSTPATH_PROJECTFOLDER);
    if (from.compare(now, Qt::CaseInsensitive) == 0)
        return;
    const QString token = QLatin1Char('%') + SUBSTPATH_PROJECTFOLDER + QLatin1Char('%');
    const auto rebased = [&](const QString &Value) {
        QString rest = Slashes(Value.mid(token.size()));
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
            rest.prepend(QLatin1Char('/'));
        const QString full = from.endsWith(QLatin1Char('/')) && rest.startsWith(QLatin1Char('/'))
                                 ? from + rest.mid(1)
                                 : from + rest;
        // With ReadFolder "D:/a", "%_ProjectFolder%/lib/own.sli" expands to "D:/a/lib/own.sli". It
        // stays absolute unless a folder now registered in Paths holds it.
        return Paths->substitutePath(full);
    };
    // An explicit stack replaces recursion; the visiting order is irrelevant because each node is
    // rewritten independently.
    QList<QDomNode> pending{Node};
    while (!pending.isEmpty()) {
        QDomNode node = pending.takeLast();
        if (node.isElement()) {
            const QDomNamedNodeMap attributes = node.attributes();
            for (int i = 0; i < attributes.count(); ++i) {
                QDomAttr attribute = attributes.item(i).toAttr();
                if (attribute.value().startsWith(token, Qt::CaseInsensitive))
                    attribute.setValue(rebased(attribute.value()));
            }
        } else if (node.isText() || node.isCDATASection()) {
            if (node.nodeValue().startsWith(token, Qt::CaseInsensitive))
                node.setNodeValue(rebased(node.nodeValue()));
        }
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            pending.append(child);
    }
}
