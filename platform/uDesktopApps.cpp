/*
 * Finds the applications for a MIME type and starts one of them with a file. Ids are collected in
 * order of preference from the mimeapps.list files, then from the application files' own MimeType
 * keys, and only afterwards filtered and resolved to names and Exec lines.
 * OpenWithDesktopApplication turns such an Exec line into an argument list and hands it to a
 * detached process, or to the recorder when one is set. The files are read afresh on each query,
 * so nothing but the recorder is kept between calls.
 */
#include "platform/uDesktopApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// Returns a reference so that the setter can assign through it; an empty function means that
// commands are really started.
std::function<void(const QStringList &)> &Recorder()
{
    static std::function<void(const QStringList &)> recorder;
    return recorder;
}

// Groups of an ini-like desktop file: group name -> key -> value (first occurrence wins).
using TGroups = QHash<QString, QHash<QString, QString>>;

// A file that cannot be opened gives no groups, which callers treat like a file without entries. A
// group header that occurs twice continues the same group.
TGroups ReadGroups(const QString &FileName)
{
    TGroups groups;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QTextStream in(&file);
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" (-1) and lines with an empty key (0). Only the first "="
        // divides: "Exec=app --x=1" gives the key "Exec" and the value "app --x=1".
        if (eq <= 0)
            continue;
        auto &values = groups[group];
        const QString key = line.left(eq).trimmed();
        if (!values.contains(key))
            values.insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

// Lists usually end with a semicolon; skipping empty parts makes "a.desktop;b.desktop;" two
// entries, not three.
QStringList SplitList(const QString &Text)
{
    QStringList list;
    for (const QString &part : Text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        list << part.trimmed();
    return list;
}

// The first folder that has the file wins, even if ReadApplication then rejects it: a user's copy
// marked Hidden thus hides the system's application of the same id.
QString FindApplicationFile(const QString &Id, const QStringList &ApplicationDirs)
{
    for (const QString &dir : ApplicationDirs) {
        const QString path = QDir(dir).filePath(Id);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// False means the entry is not to be offered: another type, hidden, or without a command. A
// missing Type counts as an application. Application may be partly filled by then, so callers use
// it only on true.
bool ReadApplication(const QString &Id, const QString &Path, TDesktopApplication &Application)
{
    const TGroups groups = ReadGroups(Path);
    const auto entry = groups.value(QStringLiteral("Desktop Entry"));
    if (entry.value(QStringLiteral("Type"), QStringLiteral("Application")) != QLatin1String("Application"))
        return false;
    if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
        entry.value(QStringLiteral("NoDisplay")) == QLatin1String("true"))
        return false;
    Application.Id = Id;
    // Translated names such as "Name[de]" are stored under their own keys, so this is the
    // untranslated name, or the id when there is none.
    Application.Name = entry.value(QStringLiteral("Name"), Id);
    Application.Exec = entry.value(QStringLiteral("Exec"));
    return !Application.Exec.isEmpty();
}

} // namespace

QList<TDesktopApplication> DesktopApplicationsForMimeType(const QString &MimeType, const QStringList &ConfigDirs,
                                                          const QStringList &ApplicationDirs)
{
    QStringList configDirs = ConfigDirs;
    QStringList appDirs = ApplicationDirs;
    // The desktop's own folders are used only when both lists are empty. A caller that gives just
    // one gets nothing from the other, so its results don't depend on the machine.
    if (configDirs.isEmpty() && appDirs.isEmpty()) {
        configDirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
        appDirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    }
    QStringList ids;
    QSet<QString> removed;
    QStringList lists;
    for (const QString &dir : configDirs)
        lists << QDir(dir).filePath(QStringLiteral("mimeapps.list"));
    for (const QString &dir : appDirs)
        lists << QDir(dir).filePath(QStringLiteral("mimeapps.list"));
    // The defaults of every list first, then the added associations.
    for (const char *group : {"Default Applications", "Added Associations"}) {
        for (const QString &list : lists) {
            const TGroups groups = ReadGroups(list);
            for (const QString &id : SplitList(groups.value(QString::fromLatin1(group)).value(MimeType)))
                if (!ids.contains(id))
                    ids << id;
        }
    }
    for (const QString &list : lists)
        for (const QString &id :
             SplitList(ReadGroups(list).value(QStringLiteral("Removed Associations")).value(MimeType)))
            removed.insert(id);
    // Then every application file that names the type itself.
    for (const QString &dir : appDirs) {
        // Sorting by name gives applications found this way a fixed order within each folder.
        const QStringList files = QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString &id : files) {
            if (ids.contains(id))
                continue;
            const auto entry = ReadGroups(QDir(dir).filePath(id)).value(QStringLiteral("Desktop Entry"));
            if (SplitList(entry.value(QStringLiteral("MimeType"))).contains(MimeType))
                ids << id;
        }
    }
    QList<TDesktopApplication> result;
    for (const QString &id : ids) {
        // Removals are applied last, so they also reach ids that came from an application file's
        // own MimeType key.
        if (removed.contains(id))
            continue;
        // An association may name an application that is no longer installed; its path is empty
        // and it is left out.
        const QString path = FindApplicationFile(id, appDirs);
        TDesktopApplication application;
        if (!path.isEmpty() && ReadApplication(id, path, application))
            result << application;
    }
    return result;
}

// Splitting comes before the file name is put in, so a name with spaces stays one argument:
// "viewer --name %c %U" with "/tmp/a b.png" gives "viewer", "--name" and "/tmp/a b.png".
QStringList DesktopApplicationCommand(const TDesktopApplication &Application, const QString &FileName)
{
    QStringList command;
    bool fileGiven = false;
    for (const QString &part : QProcess::splitCommand(Application.Exec)) {
        if (part == QLatin1String("%f") || part == QLatin1String("%F") || part == QLatin1String("%u") ||
            part == QLatin1String("%U")) {
            // An Exec line with several file codes still receives the file once, at the first of
            // them.
            if (!fileGiven)
                command << FileName;
            fileGiven = true;
            continue;
        }
        if (part.size() == 2 && part.at(0) == QLatin1Char('%'))
            continue; // the other field codes carry nothing here
        QString arg = part;
        arg.replace(QLatin1String("%%"), QLatin1String("%"));
        command << arg;
    }
    // An Exec line without a file code gets the file as its last argument. An empty command stays
    // empty, which tells the caller that there is nothing to start.
    if (!fileGiven && !command.isEmpty())
        command << FileName;
    return command;
}

bool OpenWithDesktopApplication(const TDesktopApplication &Application, const QString &FileName)
{
    if (!QFileInfo(FileName).exists())
        return false;
    const QStringList command = DesktopApplicationCommand(Application, FileName);
    if (command.isEmpty())
        return false;
    // Placed after the checks, so that tests meet the same refusals as a real start.
    if (Recorder()) {
        Recorder()(command);
        return true;
    }
    return QProcess::startDetached(command.first(), command.mid(1));
}

void SetDesktopLaunchRecorder(std::function<void(const QStringList &)> Recorder_)
{
    Recorder() = std::move(Recorder_);
}
