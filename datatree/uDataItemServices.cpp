// What the map windows read of the data-tree items: the automation twin, record counts, coordinate systems and
// the item of a twin.
#include "datatree/uDataTree.h"

void TDataItem_::CreateAutomation()
{
    ComPtr<TMRDataItem> twin = MakeCom<TMRDataItem>();
    twin->SetDataItem(this);
    Automation = ComPtr<IMRDataItem>(twin.get());
}

void TDataItem_::ReleaseAutomation()
{
    if (auto twin = Automation.query<TMRDataItem>())
        twin->SetDataItem(nullptr);
    Automation = {};
}

qint64 TDataItem_::GetRecordCount() const
{
    const ComPtr<ITSimpleFeatureTable> table = Entry.query<ITSimpleFeatureTable>();
    if (!table)
        return -1;
    try {
        const ComPtr<ITSimpleFeatureEntry> database = table->database();
        const ComPtr<IMRFeatureSource> source =
            database ? database->dataSource().query<IMRFeatureSource>() : ComPtr<IMRFeatureSource>();
        const ComPtr<IMRFeatureReader> reader = source ? source->openReader(table->tableID()) : ComPtr<IMRFeatureReader>();
        return reader ? reader->featureCount() : -1;
    } catch (...) {
        return -1;
    }
}

qint32 TDataItem_::GetCSID() const
{
    const ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>();
    return entry ? entry->csID() : 0;
}

TDataItem_ *TDataTree_::FindByDataItem(const ComPtr<IMRDataItem> &DataItem) const
{
    if (!DataItem)
        return nullptr;
    if (FProjectItem && FProjectItem->Automation.get() == DataItem.get())
        return FProjectItem.get();
    for (TDataItem_ *item : Items)
        if (item && item->Automation.get() == DataItem.get())
            return item;
    return nullptr;
}
