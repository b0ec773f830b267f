// The data of the data tree in a legend: showing or hiding the layers of an item, and which transfers the layers
// draw with.
#include "legend/uMapLegend.h"


namespace {

// The item and every item below it.
bool IsWithin(const ILegendDataItem *Item, const ILegendDataItem *Root)
{
    // The walk starts at Item itself, so an item counts as lying within itself, and a null Item
    // gives false. For C below B below A, IsWithin(C, A) compares C, B and then A.
    for (const ILegendDataItem *i = Item; i; i = i->GetParentItem())
        if (i == Root)
            return true;
    return false;
}

void SetShown(const ComPtr<IViewEntry> &Entry, bool Shown)
{
    // A layer without a view entry is passed over.
    if (Entry)
        Entry->setProperty(QStringLiteral("Shown"), OleVariant(qint32(Shown ? 1 : 0)));
}

bool EntryUses(const ComPtr<IViewEntry> &Entry, const QString &Property, const ComPtr<IUnknown> &Transfer)
{
    if (!Entry || !Transfer)
        return false;
    const OleVariant value = Entry->getProperty(Property);
    // The type test comes first, so the value is read as an object only when it holds one.
    return value.IsInterface() && value.AsUnknown() && SameObject(value.AsUnknown().get(), Transfer.get());
}

} // namespace

void TMapLegend_::SetVisibleForData(const ComPtr<IMRDataItem> &Data, bool Shown)
{
    ILegendDataItem *item = DataItemOf(Data);
    if (!item)
        return;
    // Matching by ancestry lets one call switch a whole branch of the tree.
    for (TMapLegendItem_ *layer : std::as_const(Items))
        if (IsWithin(layer->DataItem, item))
            SetShown(layer->ViewEntry, Shown);
}

bool TMapLegend_::UsesColorTransfer(const ComPtr<IUnknown> &Transfer) const
{
    for (const TMapLegendItem_ *layer : Items)
        if (EntryUses(layer->ViewEntry, QStringLiteral("Transfer1"), Transfer))
            return true;
    return false;
}

bool TMapLegend_::UsesSymbolTransfer(const ComPtr<IUnknown> &Transfer) const
{
    // A symbol transfer can sit in three properties of an entry; one match in one layer is enough.
    for (const TMapLegendItem_ *layer : Items)
        for (const char *property : {"Transfer2", "Transfer4", "Transfer6"})
            if (EntryUses(layer->ViewEntry, QLatin1String(property), Transfer))
                return true;
    return false;
}
