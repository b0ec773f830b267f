// The look setters of a vector layer: colour, symbol, border and point angle, each as a constant or from a column
// through a transfer of the project's lists.
#include "legend/uMapLegend.h"

#include "legend/uLegendEntryValues.h"
#include "colour/uColorTransfers.h"
#include "transfers/uSymbolTransfers.h"

using namespace legendentry;

namespace {

// A transfer chosen from a list: the transfer and whether it is protected or standard (its column is used directly,
// else looked up in it).
struct TChosenTransfer {
    ComPtr<IUnknown> Transfer;
    bool Fixed = false;
};

// -2 the list's default item, -1 the application's standard transfer, 0 and more the item at that index.
TChosenTransfer ChooseColorTransfer(ILegendHost *App, qint32 Index)
{
    // An empty Transfer is the signal for "nothing chosen". It results from a null host, an index
    // out of range, a list without a default or an item without a transfer, and WriteByField then
    // leaves the entry untouched.
    TChosenTransfer chosen;
    if (!App)
        return chosen;
    if (Index == -1) {
        chosen.Transfer = App->StdColorTransfer();
        chosen.Fixed = true;
        return chosen;
    }
    const TColorTransfersList *list = App->ColorTransfers();
    const TColorTransferItem *item = nullptr;
    if (Index == -2) {
        // The loop runs to the end without stopping at a match, so if several items are marked
        // Default the last one wins. A null list simply yields no item.
        for (int i = 0; list && i < list->Count(); ++i)
            if (list->GetItem(i)->Default)
                item = list->GetItem(i);
    } else if (list && Index >= 0 && Index < list->Count()) {
        item = list->GetItem(Index);
    }
    // Fixed is set only together with a transfer, so it has no meaning while Transfer is empty.
    if (item && item->Transfer) {
        chosen.Transfer = item->Transfer;
        chosen.Fixed = item->Protected || item->Standard;
    }
    return chosen;
}

// Follows the same index rules as ChooseColorTransfer, but on the symbol list. With 5 items, 0 to
// 4 pick an item, while 5 or -3 picks none.
TChosenTransfer ChooseSymbolTransfer(ILegendHost *App, qint32 Index)
{
    TChosenTransfer chosen;
    if (!App)
        return chosen;
    if (Index == -1) {
        chosen.Transfer = App->StdSymbolTransfer();
        chosen.Fixed = true;
        return chosen;
    }
    const TSymbolTransfersList *list = App->SymbolTransfers();
    const TSymbolTransfersItem *item = nullptr;
    if (Index == -2) {
        for (int i = 0; list && i < list->Count(); ++i)
            if (list->GetItem(i)->Default)
                item = list->GetItem(i);
    } else if (list && Index >= 0 && Index < list->Count()) {
        item = list->GetItem(Index);
    }
    if (item && item->Transfer) {
        chosen.Transfer = item->Transfer;
        chosen.Fixed = item->Protected || item->Standard;
    }
    return chosen;
}

// Vector accepts every geometry type; Areas and Points narrow the setter to the types tested in
// RunSetter.
enum class TApplies { Vector, Areas, Points };

} // namespace

namespace {

// The common frame of the setters: the layer's kind and geometry, the writing, the saved copy and the node.
template<class Write>
HRESULT RunSetter(TMapLegendItem_ *Layer, TApplies Applies, Write &&Body)
{
    try {
        const ComPtr<IViewEntry> &e = Layer->MainEntry;
        // The result 1 tells the caller that the setter does not apply to this layer; nothing has
        // been written at this point.
        if (!e || IntOf(e, "Kind") != VIEWKIND_VECTOR)
            return 1;
        if (Applies != TApplies::Vector) {
            const qint32 g = IntOf(e, "GeometryType");
            // Areas passes types 3 and 6, Points passes 1 and 4. A layer of type 2 is refused by
            // both, yet still takes the Vector setters.
            const bool ok = Applies == TApplies::Areas ? (g == 3 || g == 6) : (g == 1 || g == 4);
            if (!ok)
                return 1;
        }
        const HRESULT r = Body(e);
        // S_FALSE has the value 1, which here already means "does not apply", so it must be turned
        // into 0 before it reaches the caller.
        if (r == S_FALSE)
            return 0; // no transfer chosen: nothing changed
        if (r != S_OK)
            return r;
        // Reached only after a successful write, so the saved copy and the node are not touched
        // when the body declines or fails.
        Layer->SaveViewEntryCopy();
        Layer->RefreshNode(true, true);
        return 0;
    } catch (...) {
        // Exceptions from the body, the save or the refresh end here as an error code and do not
        // reach the caller.
        return E_UNEXPECTED;
    }
}

// A transfer choice that selects no item changes nothing (S_FALSE).
HRESULT WriteByField(const ComPtr<IViewEntry> &E, const char *Mode, const char *Value, const char *Transfer,
                     const QString &DBField, const TChosenTransfer &Chosen)
{
    if (!Chosen.Transfer)
        return S_FALSE;
    // Chosen.Fixed decides the mode through ColumnSourceMode; the column name and the transfer are
    // stored in either case.
    Set(E, Mode, OleVariant(qint32(ColumnSourceMode(Chosen.Fixed))));
    Set(E, Value, OleVariant(DBField));
    Set(E, Transfer, OleVariant::FromUnknown(Chosen.Transfer));
    return S_OK;
}

} // namespace

// Finds the list item by looking up the transfer held in the entry. The result is null for a
// constant colour, a value that is no interface, or a transfer that is not in the list. The
// pointer comes from the host's list, so the caller does not own it.
TColorTransferItem *TMapLegendItem_::GetColorTransferItem() const
{
    ILegendHost *app = Host();
    // A constant colour (mode 0) uses no transfer, whatever the entry still holds.
    if (!MainEntry || !app || !app->ColorTransfers() || IntOf(MainEntry, "Mode1") == smConstant)
        return nullptr;
    const OleVariant transfer = MainEntry->getProperty(QStringLiteral("Transfer1"));
    if (!transfer.IsInterface())
        return nullptr;
    const int index = app->ColorTransfers()->IndexOfTransfer(transfer.AsUnknown());
    return index < 0 ? nullptr : app->ColorTransfers()->GetItem(index);
}

// Leaves Transfer1 as it was, which is why GetColorTransferItem must check the mode first.
HRESULT TMapLegendItem_::SetColor(qint32 Color)
{
    return RunSetter(this, TApplies::Vector, [&](const ComPtr<IViewEntry> &E) {
        Set(E, "Mode1", OleVariant(qint32(smConstant)));
        Set(E, "Value1", OleVariant(Color));
        return S_OK;
    });
}

HRESULT TMapLegendItem_::SetColorByDBField(const QString &DBField, qint32 Transfer)
{
    return RunSetter(this, TApplies::Vector, [&](const ComPtr<IViewEntry> &E) {
        return WriteByField(E, "Mode1", "Value1", "Transfer1", DBField, ChooseColorTransfer(Host(), Transfer));
    });
}

HRESULT TMapLegendItem_::SetSymbolByDBField(const QString &DBField, qint32 Transfer)
{
    return RunSetter(this, TApplies::Vector, [&](const ComPtr<IViewEntry> &E) {
        return WriteByField(E, "Mode2", "Value2", "Transfer2", DBField, ChooseSymbolTransfer(Host(), Transfer));
    });
}

// Border colour and point angle share the third group of properties, Mode3 and Value3. The
// geometry test keeps them apart: Areas and Points have no type in common.
HRESULT TMapLegendItem_::SetBorderColor(qint32 Color)
{
    return RunSetter(this, TApplies::Areas, [&](const ComPtr<IViewEntry> &E) {
        Set(E, "Mode3", OleVariant(qint32(smConstant)));
        Set(E, "Value3", OleVariant(Color));
        return S_OK;
    });
}

HRESULT TMapLegendItem_::SetBorderColorByDBField(const QString &DBField, qint32 Transfer)
{
    return RunSetter(this, TApplies::Areas, [&](const ComPtr<IViewEntry> &E) {
        return WriteByField(E, "Mode3", "Value3", "Transfer3", DBField, ChooseColorTransfer(Host(), Transfer));
    });
}

HRESULT TMapLegendItem_::SetBorderSymbolByDBField(const QString &DBField, qint32 Transfer)
{
    return RunSetter(this, TApplies::Areas, [&](const ComPtr<IViewEntry> &E) {
        return WriteByField(E, "Mode4", "Value4", "Transfer4", DBField, ChooseSymbolTransfer(Host(), Transfer));
    });
}

HRESULT TMapLegendItem_::SetPointAngle(double Angle)
{
    return RunSetter(this, TApplies::Points, [&](const ComPtr<IViewEntry> &E) {
        Set(E, "Mode3", OleVariant(qint32(smConstant)));
        Set(E, "Value3", OleVariant(Angle));
        return S_OK;
    });
}

// The column supplies the angle directly, so no transfer is chosen or written, and this setter has
// no "nothing chosen" outcome.
HRESULT TMapLegendItem_::SetPointAngleByDBField(const QString &DBField)
{
    return RunSetter(this, TApplies::Points, [&](const ComPtr<IViewEntry> &E) {
        Set(E, "Mode3", OleVariant(qint32(smColumn)));
        Set(E, "Value3", OleVariant(DBField));
        return S_OK;
    });
}
