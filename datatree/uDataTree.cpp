#include "datatree/uDataTree.h"

#include "app/fMain.h"
#include "app/uMirel32.h"
#include "foundation/UniList.h"
#include "platform/uSysUtils.h"

TDataItem_::TDataItem_(qint32 Kind, TDataTree_ *Tree) : Kind(Kind), Tree(Tree)
{
    CreateAutomation();
}

TDataItem_::~TDataItem_()
{
    ReleaseAutomation();
    while (!FChildren.empty())
        FChildren.pop_back();
    if (Tree)
        Tree->Items.removeAll(this);
}

TDataItem_ *TDataItem_::GetChildItem(int Index) const
{
    if (Index < 0 || Index >= int(FChildren.size()))
        return nullptr;
    return FChildren[size_t(Index)].get();
}

TDataItem_ *TDataItem_::AddChild(qint32 Kind, const ComPtr<IUnknown> &Entry)
{
    auto item = std::make_unique<TDataItem_>(Kind, Tree);
    item->Entry = Entry;
    item->FParent = this;
    TDataItem_ *result = item.get();
    FChildren.push_back(std::move(item));
    if (Tree)
        Tree->Items.append(result);
    return result;
}

QString TDataItem_::GetEntryName() const
{
    if (ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>())
        return entry->name();
    return {};
}

TDataItem_ *TDataItem_::FindTableByName(const QString &Name) const
{
    for (const auto &child : FChildren)
        if (child->Kind == di_table && AnsiSameText(child->GetEntryName(), Name))
            return child.get();
    return nullptr;
}

QString TDataItem_::GetCaption() const
{
    if (ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>()) {
        const QString caption = entry->caption();
        return caption.isEmpty() ? entry->name() : caption;
    }
    return {};
}

qint32 TDataItem_::GetGeometryType() const
{
    if (ComPtr<ITSimpleFeatureTable> table = Entry.query<ITSimpleFeatureTable>())
        return table->geometryType();
    return -1;
}

bool TDataItem_::IsTextTable() const
{
    ComPtr<ITSimpleFeatureTable> table = Entry.query<ITSimpleFeatureTable>();
    return table && table->isTextTable();
}

TDataTree_::TDataTree_(TMirel32_ *Application)
    : Application(Application), FProjectItem(std::make_unique<TDataItem_>(di_project, this))
{
    if (Application && Application->MainForm()) {
        Panel = Application->MainForm()->tbDataTree;
        Tree = Application->MainForm()->tvData;
    }
}

QString TDataTree_::Caption() const { return Panel ? Panel->windowTitle() : QString(); }

TDataTree_::~TDataTree_()
{
    FProjectItem.reset();
}

TDataItem_ *TDataTree_::FindByName(const QString &Name) const
{
    for (TDataItem_ *item : Items)
        if (item->Entry && AnsiSameText(item->GetEntryName(), Name))
            return item;
    return nullptr;
}

TDataItem_ *TDataTree_::FindTable(const QString &Text) const
{
    const int dot = int(Text.indexOf(QLatin1Char('.')));
    if (dot < 0)
        return nullptr;
    TDataItem_ *database = nullptr;
    for (TDataItem_ *item : Items)
        if (item->Kind == di_database && AnsiSameText(item->GetEntryName(), Text.left(dot))) {
            database = item;
            break;
        }
    return database ? database->FindTableByName(Text.mid(dot + 1)) : nullptr;
}

TDataItem_ *TDataTree_::FindByEntry(const ComPtr<IUnknown> &Entry) const
{
    if (!Entry)
        return nullptr;
    for (TDataItem_ *item : Items)
        if (item->Entry && SameObject(item->Entry.get(), Entry.get()))
            return item;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Dropped files, rescue save, new tables

int TDataTree_::DropFiles(const QStringList &Paths)
{
    // The data sources open through the data manager's own code; until it is there every path is skipped.
    int taken = 0;
    for (const QString &path : Paths) {
        if (path.isEmpty() || path.size() > 260)
            continue;
        if (Application)
            Application->Log(64, 0, QStringLiteral("DropFiles: ") + path);
        ++taken;
    }
    return taken;
}

void TDataTree_::RescueSave()
{
    if (Application)
        Application->Log(64, 0, QStringLiteral("RescueSave"));
}

TDataItem_ *TDataTree_::AfterNewTable(const QString &Text) { return FindTable(Text); }

TDataItem_ *TDataTree_::AddAnnotationLayer(const QString &) { return nullptr; }

void TDataTree_::RefreshDatabaseTables(const ComPtr<IUnknown> &) { }

void TDataTree_::RepaintNodes()
{
    if (Tree)
        Tree->update();
}

TDataItem_ *TDataTree_::IndexOfCacheTableID(qint32 TableID) const
{
    for (TDataItem_ *item : Items)
        if (item && item->Kind == di_table)
            if (const auto table = item->Entry.query<ITSimpleFeatureTable>(); table && table->tableID() == TableID)
                return item;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Opening and finding data for the application's services

#include "outside/uMRCoClasses.h"

#include <QFileInfo>

namespace {

QString SourcePathOf(const ComPtr<IUnknown> &Entry)
{
    if (const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>())
        return database->itemPath();
    if (const ComPtr<ITRasterEntry> raster = Entry.query<ITRasterEntry>())
        return raster->itemPath();
    return {};
}

} // namespace

TDataItem_ *TDataTree_::GetEditedTable(qint32 Geometry) const
{
    if (!EditedItem)
        return nullptr;
    const bool text = Geometry == 17;
    const qint32 kind = Geometry > 3 && Geometry <= 6 ? Geometry - 3 : Geometry;
    if (!text && (kind < 1 || kind > 3))
        return nullptr;
    for (int i = 0; i < EditedItem->GetChildCount(); ++i) {
        TDataItem_ *child = EditedItem->GetChildItem(i);
        if (child->Kind != di_table)
            continue;
        if (text ? child->IsTextTable() : (!child->IsTextTable() && (child->GetGeometryType() - 1) % 3 + 1 == kind))
            return child;
    }
    return nullptr;
}

TDataItem_ *TDataTree_::FindBySourcePath(const QString &Path) const
{
    if (Path.isEmpty())
        return nullptr;
    const QString wanted = QFileInfo(Path).absoluteFilePath();
    for (TDataItem_ *item : Items) {
        const QString path = SourcePathOf(item->Entry);
        if (!path.isEmpty() && QFileInfo(path).absoluteFilePath().compare(wanted, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}


TDataItem_ *TDataTree_::OpenMirelBlock(const QString &Path, bool, ComPtr<IUnknown> &Entry, qint32)
{
    TDataItem_ *item = FindBySourcePath(Path);
    Entry = item ? item->Entry : ComPtr<IUnknown>();
    return item;
}

TDataItem_ *TDataTree_::OpenRaster(const QString &Path, bool, ComPtr<IUnknown> &Entry, qint32 CS)
{
    Entry = {};
    if (TDataItem_ *item = FindBySourcePath(Path)) {
        Entry = item->Entry;
        return item;
    }
    const QFileInfo info(Path);
    if (!info.isFile() || !ProjectItem())
        return nullptr;
    try {
        const ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
        if (!raster)
            return nullptr;
        raster->setItemPath(info.absoluteFilePath());
        raster->setName(info.fileName());
        if (CS >= 0)
            raster->setCoordSystem(CS);
        if (Collection)
            Collection->insert(Collection->count(), ComPtr<ITDataEntry>(raster));
        Entry = ComPtr<IUnknown>(raster);
        TDataItem_ *item = ProjectItem()->AddChild(di_raster, Entry);
        if (OnChange)
            OnChange(this);
        return item;
    } catch (...) {
        Entry = {};
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Queries of the attribute-table windows

QString TDataItem_::GetFullPath() const
{
    QStringList captions;
    for (const TDataItem_ *item = this; item && item->Kind != di_project; item = item->FParent)
        captions.prepend(item->GetCaption());
    return captions.join(QLatin1Char('\\'));
}

bool TDataItem_::ReadyForEdit() const
{
    ComPtr<ITSimpleFeatureEntry> database;
    if (Kind == di_database)
        database = Entry.query<ITSimpleFeatureEntry>();
    else if (Kind == di_table && FParent)
        database = FParent->Entry.query<ITSimpleFeatureEntry>();
    if (!database || !database->connected() || database->cacheID() <= 0)
        return false;
    IMirelKernel *kernel = Tree && Tree->Application ? Tree->Application->Kernel() : nullptr;
    const ComPtr<IMRKernelDataObject> data = kernel ? kernel->dataObject() : ComPtr<IMRKernelDataObject>();
    try {
        return data && data->cacheReady(0, database->cacheID()) != 0;
    } catch (...) {
        return false;
    }
}

bool TDataItem_::BelongsToEditedDatabase() const
{
    return Kind == di_table && Tree && Tree->EditedItem && FParent == Tree->EditedItem;
}
