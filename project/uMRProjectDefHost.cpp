/*
 * Answers the project definition's requests by passing them to the project's host and its data
 * tree. A lookup goes from the project to the host, then to the tree and on to an item, and a
 * missing link ends it with false. Nothing is cached, so a call sees the tree as it is at that
 * moment. The template path and the definition's editor come straight from the project and need no
 * host here.
 */
#include "project/uMRProjectDefHost.h"

#include "project/uProjectDataTree.h"
#include "outside/uMRDataMgrIntf.h"
#include "project/uMRProject.h"

namespace {

IProjectDataTree *Tree(TMRProject_ *Project)
{
    IProjectHost *host = Project ? Project->Application() : nullptr;
    return host ? host->ProjectDataTree() : nullptr;
}

// Writes the outputs only when there is an item; on false the caller's strings keep their former
// contents.
bool TableItem(IProjectDataItem *Item, QString &DatabasePath, QString &TableName)
{
    if (!Item)
        return false;
    DatabasePath = Item->GetDatabasePath();
    TableName = Item->GetTableName();
    return true;
}

} // namespace

bool TMRProjectDefHost_::FindDatabaseByCacheID(qint32 ID, QString &DatabasePath)
{
    IProjectDataTree *tree = Tree(FProject);
    IProjectDataItem *item = tree ? tree->FindDatabaseByCacheID(ID) : nullptr;
    if (!item)
        return false;
    DatabasePath = item->GetDatabasePath();
    return true;
}

bool TMRProjectDefHost_::FindTableByCacheID(qint32 ID, QString &DatabasePath, QString &TableName)
{
    IProjectDataTree *tree = Tree(FProject);
    return tree && TableItem(tree->FindTableByCacheID(ID), DatabasePath, TableName);
}

// Differs from FindTableByCacheID only in the tree method it asks.
bool TMRProjectDefHost_::IndexOfCacheTableID(qint32 ID, QString &DatabasePath, QString &TableName)
{
    IProjectDataTree *tree = Tree(FProject);
    return tree && TableItem(tree->IndexOfCacheTableID(ID), DatabasePath, TableName);
}

bool TMRProjectDefHost_::GetDatabaseTableNames(qint32 ID, QStringList &Names)
{
    // Cleared first, so a false result leaves an empty list, not the names of an earlier call.
    Names.clear();
    IProjectDataTree *tree = Tree(FProject);
    IProjectDataItem *item = tree ? tree->FindDatabaseByCacheID(ID) : nullptr;
    const ComPtr<ITSimpleFeatureEntry> entry = item ? item->GetEntry().query<ITSimpleFeatureEntry>() : nullptr;
    const ComPtr<ITSimpleFeatureTables> tables = entry ? entry->tables() : nullptr;
    if (!tables)
        return false;
    // Null tables are skipped, so Names can be shorter than count() and its indexes need not match
    // those of the tables.
    for (qint32 i = 0; i < tables->count(); ++i)
        if (const ComPtr<ITSimpleFeatureTable> table = tables->item(i))
            Names << table->name();
    return true;
}

void TMRProjectDefHost_::ShowErrorMsg(const QString &Title, const QString &Text)
{
    if (IProjectHost *host = FProject ? FProject->Application() : nullptr)
        host->ShowErrorMsg(Title, Text);
}

void TMRProjectDefHost_::MarkProjectModified()
{
    if (IProjectHost *host = FProject ? FProject->Application() : nullptr)
        host->MarkProjectModified();
}

QString TMRProjectDefHost_::ProjectTemplate()
{
    return FProject ? FProject->Template : QString();
}

bool TMRProjectDefHost_::EditProjectDef()
{
    return FProject && FProject->EditProjectDef();
}
