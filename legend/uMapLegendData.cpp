// The data of the data tree in a legend: adding the layers of an item with their view entries, removing them,
// showing or hiding them, and which transfers the layers draw with.
#include "legend/uMapLegend.h"

#include "datatree/uDataTree.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRDataMgrIntf.h"
#include "outsidedraw/uMirOcxCtr.h"

namespace {

ComPtr<IViewColl> ViewCollOf(TMapWindow_ *Window)
{
    const ComPtr<IMirOcxCtr> ocx = Window ? Window->Ocx() : ComPtr<IMirOcxCtr>();
    return ocx ? ocx->SubObject(QStringLiteral("ViewColl")).query<IViewColl>() : ComPtr<IViewColl>();
}

// The item and every item below it.
bool IsWithin(const TDataItem_ *Item, const TDataItem_ *Root)
{
    for (const TDataItem_ *i = Item; i; i = i->GetParentItem())
        if (i == Root)
            return true;
    return false;
}

// The table and raster items a data-tree item stands for: itself, or the tables of a database.
QList<TDataItem_ *> LayerItems(TDataItem_ *Item)
{
    QList<TDataItem_ *> items;
    if (!Item)
        return items;
    if (Item->Kind == di_database) {
        for (int i = 0; i < Item->GetChildCount(); ++i)
            if (TDataItem_ *child = Item->GetChildItem(i); child && child->Kind == di_table)
                items << child;
    } else if (Item->Entry) {
        items << Item;
    }
    return items;
}

void SetShown(const ComPtr<IViewEntry> &Entry, bool Shown)
{
    if (Entry)
        Entry->setProperty(QStringLiteral("Shown"), OleVariant(qint32(Shown ? 1 : 0)));
}

} // namespace

void TMapLegend_::CreateLayerEntries(TMapLegendItem_ *Layer)
{
    if (!Layer || !Layer->DataItem || Layer->MainEntry)
        return;
    const ComPtr<IViewColl> coll = ViewCollOf(MapWindow);
    if (!coll)
        return;
    TDataItem_ *item = Layer->DataItem;
    if (!Layer->Init(item->Entry))
        return;
    const ComPtr<IViewEntry> entry = Layer->MainEntry;
    if (const auto data = item->Entry.query<ITDataEntry>())
        entry->setProperty(QStringLiteral("Name"), OleVariant(data->name()));
    if (FAILED(coll->Add(-1, entry))) {
        Layer->MainEntry = {};
        return;
    }
}

bool TMapLegend_::AddData(const ComPtr<IMRDataItem> &Data)
{
    TDataItem_ *item = Data ? Data->DataItem() : nullptr;
    bool added = false;
    for (TDataItem_ *layerItem : LayerItems(item))
        if (!ItemByData(layerItem) && AddDataItem(layerItem))
            added = true;
    return added;
}

bool TMapLegend_::AddDataByKind(const ComPtr<IMRDataItem> &Data, const OleVariant &)
{
    return AddData(Data);
}

bool TMapLegend_::RemoveData(const ComPtr<IMRDataItem> &Data)
{
    TDataItem_ *item = Data ? Data->DataItem() : nullptr;
    if (!item)
        return false;
    const ComPtr<IViewColl> coll = ViewCollOf(MapWindow);
    bool removed = false;
    for (size_t i = FItems.size(); i-- > 0;) {
        TMapLegendItem_ *layer = FItems[i].get();
        if (!IsWithin(layer->DataItem, item))
            continue;
        if (coll)
            for (const ComPtr<IViewEntry> &e : {layer->ViewEntry, layer->SelectEntry, layer->UnSelectEntry,
                                                layer->DescriptionEntry, layer->Description2Entry,
                                                layer->Description3Entry})
                if (e)
                    for (qint32 k = coll->Count() - 1; k >= 0; --k)
                        if (coll->Item(OleVariant(k)).get() == e.get())
                            coll->Remove(OleVariant(k));
        FItems.erase(FItems.begin() + qptrdiff(i));
        removed = true;
    }
    if (removed && OnModified)
        OnModified();
    return removed;
}

void TMapLegend_::RemoveClosedData(const ComPtr<IMRDataItem> &Data)
{
    RemoveData(Data);
}

void TMapLegend_::SetVisibleForData(const ComPtr<IMRDataItem> &Data, bool Shown)
{
    TDataItem_ *item = Data ? Data->DataItem() : nullptr;
    if (!item)
        return;
    for (const auto &layer : FItems)
        if (IsWithin(layer->DataItem, item))
            SetShown(layer->ViewEntry, Shown);
}

namespace {

bool EntryUses(const ComPtr<IViewEntry> &Entry, const QString &Property, const ComPtr<IUnknown> &Transfer)
{
    if (!Entry || !Transfer)
        return false;
    const OleVariant value = Entry->getProperty(Property);
    return value.IsInterface() && value.AsUnknown().get() == Transfer.get();
}

} // namespace

bool TMapLegend_::UsesColorTransfer(const ComPtr<IUnknown> &Transfer) const
{
    for (const auto &layer : FItems)
        if (EntryUses(layer->ViewEntry, QStringLiteral("Transfer1"), Transfer))
            return true;
    return false;
}

bool TMapLegend_::UsesSymbolTransfer(const ComPtr<IUnknown> &Transfer) const
{
    for (const auto &layer : FItems)
        if (EntryUses(layer->ViewEntry, QStringLiteral("Transfer2"), Transfer))
            return true;
    return false;
}
