// The substitute-path manager of the kernel.
#pragma once

#include "outside/uMRKernelIntf.h"

#include <vector>

// Names the kernel registers itself at every start; they are not written to the registry.
inline const QString SUBSTPATH_EXEFOLDER = QStringLiteral("_ExeFolder");
inline const QString SUBSTPATH_MIRELNTFOLDER = QStringLiteral("_MirelNTFolder");
inline const QString SUBSTPATH_PROJECTFOLDER = QStringLiteral("_ProjectFolder");
inline const QString SUBSTPATH_WORKINGDIRECTORY = QStringLiteral("_WorkingDirectory");
inline const QString SUBSTPATH_NESTEDBLOCKS = QStringLiteral("_NestedBlocks");

class TSubstPathManager : public TComObject, public ISubstPathManager {
public:
    HRESULT registerPath(const QString &name, const QString &folder) override;
    HRESULT deletePath(qint32 index) override;
    void clear() override { FEntries.clear(); }
    qint32 count() override { return qint32(FEntries.size()); }
    QString name(qint32 index) override;
    QString folder(qint32 index) override;
    qint32 indexOfName(const QString &name, qint32 &index) override;
    qint32 setPath(qint32 index, const QString &folder) override;
    qint32 flags() override { return FFlags; }
    void setFlags(qint32 flags) override { FFlags = flags; }
    QString substitutePath(const QString &path) override;
    QString expandPath(const QString &stored) override;
    QString substitutePathEx(const QString &path, const QString &baseFile) override;
    QString expandPathEx(const QString &stored, const QString &baseFile) override;
    bool holdBackName(const QString &name, bool holdBack) override;
    HRESULT loadFromRegistry(HKEY root, const QString &key) override;
    HRESULT saveToRegistry(HKEY root, const QString &key) override;

    // A folder as the manager keeps it: '/' separators, no trailing '/' (except the root itself).
    static QString NormalizeFolder(const QString &folder);

private:
    struct TEntry {
        QString Name;
        QString Folder;
    };
    std::vector<TEntry> FEntries;
    qint32 FFlags = 0;
    QStringList FHeldBack; // names substitution passes over

    int Find(const QString &name) const;
    // The entry whose folder holds the path (normalised), -1 when none.
    int Match(const QString &path) const;
};

class QDomNode;

// The folder a name stands for in Paths, as the manager keeps it ("" when Paths is nil or the name is unknown).
QString SubstFolderOf(ISubstPathManager *Paths, const QString &Name);
// What a reader keeps without reading it holds its paths as the file stored them ("%_ProjectFolder%/lib/own.sli").
// Written into a file of another folder, every attribute value and text below Node (Node included) that begins with
// "%_ProjectFolder%" is expanded with ReadFolder, the project folder of the file it was read from, and stored again
// by Paths for the folder written to, the rule of the paths of open data: it names the same file after a Save As.
// Nothing changes while the project folder is the one it was read with.
void RebaseKeptPaths(QDomNode Node, const QString &ReadFolder, ISubstPathManager *Paths);
