// What the map windows read of the data-tree items: the automation twin, record counts, coordinate systems and
// the item of a twin.
#include "datatree/uDataTree.h"

#include "datatree/uDataTreeHost.h"
#include "outside/uMRAdo.h"
#include "outside/uMRSourceHints.h"
#include "platform/uPlatformLog.h"

qint64 TDataItem_::GetRecordCount() const
{
    const ComPtr<ITSimpleFeatureTable> table = Entry.query<ITSimpleFeatureTable>();
    if (!table)
        return -1;
    try {
        const ComPtr<ITSimpleFeatureEntry> database = table->database();
        const ComPtr<IMRFeatureSource> source =
            database ? database->dataSource().query<IMRFeatureSource>() : ComPtr<IMRFeatureSource>();
        if (!source)
            return -1;
        // A server's table is counted on a thread of its own: when the server does not answer at once, the count
        // stays unknown (the server may keep silent as long as it likes); once answered it is kept with the source.
        if (const ComPtr<IMRRemoteSource> remote = source.query<IMRRemoteSource>(); remote && remote->remoteSource()) {
            qint64 count = -1;
            return remote->tableCount(table->tableID(), REMOTE_ANSWER_WAIT_MS, count) == IMRRemoteSource::Known ? count
                                                                                                               : -1;
        }
        const ComPtr<IMRFeatureReader> reader = source->openReader(table->tableID());
        return reader ? reader->featureCount() : -1;
    } catch (...) {
        return -1;
    }
}

bool TDataItem_::ServerTable() const
{
    const ComPtr<ITSimpleFeatureTable> table = Entry.query<ITSimpleFeatureTable>();
    return table && FeatureTableOnServer(table);
}

qint32 TDataItem_::GetCSID() const
{
    // A database answers the system of its first table, or its default system without tables.
    if (const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>()) {
        const ComPtr<ITSimpleFeatureTables> tables = database->tables();
        if (tables && tables->count() > 0)
            if (const ComPtr<ITSimpleFeatureTable> table = tables->item(0))
                return table->csID();
        return database->defaultCS();
    }
    switch (Kind) {
    case di_table: case di_raster: case di_mapSheet: case di_grid:
        break;
    default:
        return 0;
    }
    const ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>();
    return entry ? entry->csID() : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Queries of the attribute-table windows

bool TDataItem_::BelongsToEditedDatabase() const
{
    return Kind == di_table && Tree && Tree->EditedItem && GetParentItem() == Tree->EditedItem;
}
