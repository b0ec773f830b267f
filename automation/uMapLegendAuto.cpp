/*
 * Exposes a map window's legend and its layers to automation clients through twins: TMapLegend
 * works on the TMapLegend_ in FLegend, TMapLegendItem on the TMapLegendItem_ in FItem. A call,
 * early or late bound, runs its work inside Guard or GetValue and passes the link through Need
 * before using it, so a twin without its legend or layer is stopped there. Most members then
 * forward straight to the legend object and turn its booleans into 1 or 0. Two result channels
 * exist side by side: the HRESULT of the call itself, and a RetValue that carries the outcome of
 * the work. RegisterLegendTwins has to run before the legend code asks for a twin.
 */
#include "automation/uMapLegendAuto.h"

#include "automation/uAutoOutcome.h"
#include "automation/uTransfersAuto.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "outside/uMirOcxIntf.h"
#include "platform/uPlatformLog.h"

// Hands the legend classes the functions that build their twins, so they reach TMapLegend and
// TMapLegendItem through the interfaces alone. The makers are shared by the whole class, not held
// per legend or layer, and they return twins that are not linked to anything yet.
void RegisterLegendTwins()
{
    // The returned ComPtr is built from the raw pointer before the temporary made by MakeCom is
    // destroyed at the end of the statement; splitting this so that the temporary dies first would
    // leave a dangling pointer.
    TMapLegendItem_::TwinMaker = [] { return ComPtr<IMapLegendItem>(MakeCom<TMapLegendItem>().get()); };
    TMapLegend_::TwinMaker = [] { return ComPtr<IMapLegend>(new TMapLegend); };
}

namespace {
// The look setters catch their own failures: logged, E_UNEXPECTED goes to RetValue, the member succeeds.
template<class F>
HRESULT Setter(const TAutoObject &Self, const TMapLegendItem_ *Item, const char *Member, HRESULT &RetValue, F &&Body)
{
    // Set before Guard, so RetValue is defined even when the call stops at Need; the client then
    // sees the failure in the call's own HRESULT, with 0 here.
    RetValue = 0;
    return Self.Guard([&] {
        // Kept outside RetValueOutcome on purpose of the two channels: a missing layer fails the
        // whole call, while a failure inside Body is reported in RetValue only.
        Self.Need(Item);
        RetValueOutcome(QStringLiteral("TMapLegendItem"), Member, RetValue, Body);
    });
}

// Numbers non-zero, strings non-empty, interfaces non-null, booleans as they are; any other type false.
bool VariantTruth(const OleVariant &Value)
{
    // The type tests run from the most specific to the most general. A text counts by its length
    // and not its meaning, so "0" and "false" are both true. A number is compared as a double
    // without rounding, so 0.5 is true as well. An array of numbers is kept out of the last test
    // and ends as false.
    if (Value.BaseType() == VT_BOOL) return Value.AsBoolean();
    if (Value.IsString()) return !Value.AsString().isEmpty();
    if (Value.IsInterface()) return bool(Value.AsUnknown());
    if (Value.IsNumeric() && !Value.IsArray()) return Value.AsDouble() != 0;
    return false;
}

// Hands out the twin the layer already holds and makes none. A null layer gives a nil interface,
// which lets callers pass a failed lookup straight in.
ComPtr<IMapLegendItem> LayerTwinOf(const TMapLegendItem_ *Item)
{
    return Item ? Item->AutomationTwin : ComPtr<IMapLegendItem>();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TMapLegendItem

TAutoObjectFactory &TMapLegendItem::ClassFactory()
{
    // Built on the first call and then shared. The constructor below asks for it too, so creating
    // a twin directly also brings the factory into being.
    static TAutoObjectFactory factory("MapLegendItem", [] { return new TMapLegendItem; });
    return factory;
}

// Only the base class is set up here. The link to a layer comes from outside this constructor, and
// until it is there the members stop at Need.
TMapLegendItem::TMapLegendItem()
    : TAutoObject(ClassFactory(), TSinkMode::Single)
{
}

HRESULT TMapLegendItem::get_Description(QString &Value)
{
    return Guard([&] {
        Need(FItem);
        Value = FItem->Description;
    });
}

// Writes through SetDescription although the getter reads the field directly, so that the layer
// itself carries out the change.
HRESULT TMapLegendItem::put_Description(const QString &Value)
{
    return Guard([&] {
        Need(FItem);
        FItem->SetDescription(Value);
    });
}

// This and the next three members change the layer's place in the legend, so an index a client
// read earlier through get_Index may no longer be right afterwards.
HRESULT TMapLegendItem::moveDown()
{
    return Guard([&] {
        Need(FItem);
        FItem->MoveDown();
    });
}

HRESULT TMapLegendItem::moveUp()
{
    return Guard([&] {
        Need(FItem);
        FItem->MoveUp();
    });
}

HRESULT TMapLegendItem::sendToBack()
{
    return Guard([&] {
        Need(FItem);
        FItem->SendToBack();
    });
}

HRESULT TMapLegendItem::bringToFront()
{
    return Guard([&] {
        Need(FItem);
        FItem->BringToFront();
    });
}

HRESULT TMapLegendItem::remove()
{
    // The layer is freed by its removal and clears this twin's link: nothing of it is touched afterwards.
    return Guard([&] {
        Need(FItem);
        // Has to stay the last use of FItem in this body. A client may go on holding the twin;
        // since its link is cleared, later calls on it end at Need instead of reaching the freed
        // layer.
        FItem->Remove();
    });
}

HRESULT TMapLegendItem::setPropertiesByDialog()
{
    return Guard([&] {
        Need(FItem);
        FItem->SetPropertiesByDialog();
    });
}

HRESULT TMapLegendItem::get_viewEntry(ComPtr<IUnknown> &Value)
{
    return Guard([&] {
        Need(FItem);
        // The explicit ComPtr<IUnknown> gives both branches of the conditional a common type. A
        // layer without this entry yields nil and the call still succeeds.
        Value = FItem->MainEntry ? ComPtr<IUnknown>(FItem->MainEntry.get()) : nullptr;
    });
}

HRESULT TMapLegendItem::get_dataEntry(ComPtr<IUnknown> &Value)
{
    return Guard([&] {
        Need(FItem);
        Value = FItem->DataEntry;
    });
}

HRESULT TMapLegendItem::get_DataItem(ComPtr<IMRDataItem> &Value)
{
    return Guard([&] {
        Need(FItem);
        // A layer may have no item in the data tree. The client then gets nil with a successful
        // call, so it must test the value and not just the HRESULT.
        ILegendDataItem *item = FItem->GetDataTreeItem();
        Value = item ? item->GetAutomation() : ComPtr<IMRDataItem>();
    });
}

HRESULT TMapLegendItem::get_visible(qint32 &Value)
{
    return Guard([&] {
        Need(FItem);
        Value = FItem->Visible() ? 1 : 0;
    });
}

HRESULT TMapLegendItem::put_visible(qint32 Value)
{
    return Guard([&] {
        Need(FItem);
        // Any non-zero number switches the layer on, so both 1 and -1, the two usual forms of true
        // among automation clients, work. The getter answers 1 or 0 only.
        FItem->SetVisible(Value != 0);
    });
}

HRESULT TMapLegendItem::get_descriptionEntry(ComPtr<IUnknown> &Value)
{
    return Guard([&] {
        Need(FItem);
        // Same pattern as in get_viewEntry: the entry is handed out as a plain IUnknown, or nil
        // when the layer has none.
        Value = FItem->DescriptionEntry ? ComPtr<IUnknown>(FItem->DescriptionEntry.get()) : nullptr;
    });
}

HRESULT TMapLegendItem::get_Index(qint32 &Value)
{
    return Guard([&] {
        Need(FItem);
        Value = FItem->Index();
    });
}

// The look setters from here to hideBorder share Setter, which checks the layer and then runs the
// lambda. What the layer's method returns becomes RetValue, so a client has to look at both: the
// HRESULT for a dead twin, RetValue for the outcome of the change. DBField and Transfer go to the
// layer unchanged.
HRESULT TMapLegendItem::setColorByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue)
{
    return Setter(*this, FItem, "setColorByDBField", RetValue, [&] { return FItem->SetColorByDBField(DBField, Transfer); });
}

HRESULT TMapLegendItem::setSymbolByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue)
{
    return Setter(*this, FItem, "setSymbolByDBField", RetValue, [&] { return FItem->SetSymbolByDBField(DBField, Transfer); });
}

HRESULT TMapLegendItem::setBorderColorByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue)
{
    return Setter(*this, FItem, "setBorderColorByDBField", RetValue, [&] { return FItem->SetBorderColorByDBField(DBField, Transfer); });
}

HRESULT TMapLegendItem::setBorderSymbolByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue)
{
    return Setter(*this, FItem, "setBorderSymbolByDBField", RetValue, [&] { return FItem->SetBorderSymbolByDBField(DBField, Transfer); });
}

// Takes no Transfer number, unlike the other setters driven by a database field.
HRESULT TMapLegendItem::setPointAngleByDBField(const QString &DBField, HRESULT &RetValue)
{
    return Setter(*this, FItem, "setPointAngleByDBField", RetValue, [&] { return FItem->SetPointAngleByDBField(DBField); });
}

HRESULT TMapLegendItem::setColor(qint32 Color, HRESULT &RetValue)
{
    return Setter(*this, FItem, "setColor", RetValue, [&] { return FItem->SetColor(Color); });
}

HRESULT TMapLegendItem::setPointAngle(double Angle, HRESULT &RetValue)
{
    return Setter(*this, FItem, "setPointAngle", RetValue, [&] { return FItem->SetPointAngle(Angle); });
}

HRESULT TMapLegendItem::setBorderColor(qint32 Color, HRESULT &RetValue)
{
    return Setter(*this, FItem, "setBorderColor", RetValue, [&] { return FItem->SetBorderColor(Color); });
}

HRESULT TMapLegendItem::hideBorder(HRESULT &RetValue)
{
    // The cast gives this lambda the HRESULT result that RetValue expects, as HideBorder is not
    // relied on to return that type itself.
    return Setter(*this, FItem, "hideBorder", RetValue, [&] { return HRESULT(FItem->HideBorder()); });
}

HRESULT TMapLegendItem::get_colorTransfer(ComPtr<IMRColorTransferItem> &Value)
{
    // Need returns the pointer it has checked, so the test and the first use fit in one
    // expression. GetValue stores the result of the lambda in Value.
    return GetValue(Value, [&] { return ColorTransferItemTwin(Need(FItem)->GetColorTransferItem()); });
}

// The parameter has no name because its value is never read. The layer is still checked, so the
// call fails on a twin without a layer and succeeds otherwise.
HRESULT TMapLegendItem::put_colorTransfer(const ComPtr<IMRColorTransferItem> &)
{
    // Accepted and ignored: the transfer of a layer is chosen through its look setters.
    return Guard([&] { Need(FItem); });
}

HRESULT TMapLegendItem::get_Locatable(qint32 &Value)
{
    return Guard([&] {
        Need(FItem);
        Value = FItem->Locatable ? 1 : 0;
    });
}

HRESULT TMapLegendItem::put_Locatable(qint32 Value)
{
    return Guard([&] {
        Need(FItem);
        // Goes through SetLocatable and not the public field that the getter reads, so the layer
        // can act on the change.
        FItem->SetLocatable(Value != 0);
    });
}

HRESULT TMapLegendItem::saveAsViewStyleByDlg(HRESULT &RetValue)
{
    return Guard([&] {
        Need(FItem);
        RetValue = E_NOTIMPL;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// TMapLegend

TAutoObjectFactory &TMapLegend::ClassFactory()
{
    // One factory for the whole class, made on first use, as for the layer twin.
    static TAutoObjectFactory factory("MapLegend", [] { return new TMapLegend; });
    return factory;
}

TMapLegend::TMapLegend()
    : TAutoObject(ClassFactory(), TSinkMode::Single)
{
}

HRESULT TMapLegend::show()
{
    return Guard([&] {
        Need(FLegend);
        FLegend->Show();
    });
}

HRESULT TMapLegend::invertVisible()
{
    return Guard([&] {
        Need(FLegend);
        FLegend->InvertVisible();
    });
}

HRESULT TMapLegend::close()
{
    // Uses the pointer returned by Need directly; the effect is the same as the two-step form in
    // the neighbouring members.
    return Guard([&] { Need(FLegend)->Close(); });
}

HRESULT TMapLegend::get_visible(qint32 &Value)
{
    return Guard([&] {
        Need(FLegend);
        Value = FLegend->GetVisible() ? 1 : 0;
    });
}

HRESULT TMapLegend::put_visible(qint32 Value)
{
    return Guard([&] {
        Need(FLegend);
        FLegend->SetVisible(Value != 0);
    });
}

HRESULT TMapLegend::addData(const ComPtr<IMRDataItem> &Data, OleVariant &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        // The int cast makes the variant hold the number 1 or 0 and not a boolean, in line with
        // the other members that report success as a number.
        RetValue = OleVariant(int(FLegend->AddData(Data) ? 1 : 0));
    });
}

HRESULT TMapLegend::get_Count(qint32 &Value)
{
    return Guard([&] {
        Need(FLegend);
        Value = FLegend->Count();
    });
}

HRESULT TMapLegend::get_stayOnTop(OleVariant &Value)
{
    return Guard([&] {
        Need(FLegend);
        Value = OleVariant(int(1));
    });
}

HRESULT TMapLegend::put_stayOnTop(const OleVariant &Value)
{
    return Guard([&] {
        Need(FLegend);
        // Leaves the conversion to the variant's own AsBoolean; the looser rules of VariantTruth
        // apply only to setVisibleItemByData.
        FLegend->SetStayOnTop(Value.AsBoolean());
    });
}

HRESULT TMapLegend::get_selected(ComPtr<IMapLegendItem> &Value)
{
    return Guard([&] {
        Need(FLegend);
        // With no layer selected, Selected gives null and the client receives nil.
        Value = LayerTwinOf(FLegend->Selected());
    });
}

HRESULT TMapLegend::put_selected(const ComPtr<IMapLegendItem> &Value)
{
    return Guard([&] {
        Need(FLegend);
        // A twin that belongs to no layer of this legend finds nothing: the selection stays as it
        // was and the call still succeeds. Passing nil is therefore no way to clear the selection
        // unless ItemByInterface finds a layer for it.
        if (TMapLegendItem_ *layer = FLegend->ItemByInterface(Value)) FLegend->SetSelected(layer);
    });
}

HRESULT TMapLegend::get_visibleToolBar(qint32 &Value)
{
    return Guard([&] {
        Need(FLegend);
        Value = FLegend->GetVisibleToolBar() ? 1 : 0;
    });
}

HRESULT TMapLegend::put_visibleToolBar(qint32 Value)
{
    return Guard([&] {
        Need(FLegend);
        FLegend->SetVisibleToolBar(Value != 0);
    });
}

HRESULT TMapLegend::setItemsByDialog()
{
    return Guard([&] {
        Need(FLegend);
        FLegend->ShowLegendManager();
    });
}

HRESULT TMapLegend::get_itemByData(const ComPtr<IMRDataItem> &Data, ComPtr<IMapLegendItem> &Value)
{
    return Guard([&] {
        Need(FLegend);
        // The lookup is skipped for nil Data. Nil Data and data without a layer look the same to
        // the client: a nil Value and a successful call.
        Value = Data ? LayerTwinOf(FLegend->ItemByData(Data)) : ComPtr<IMapLegendItem>();
    });
}

HRESULT TMapLegend::setVisibleItemByData(const ComPtr<IMRDataItem> &Data, const OleVariant &Visible, qint32 &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        TMapLegendItem_ *layer = Data ? FLegend->ItemByData(Data) : nullptr;
        // Here 1 means that a layer was found and 0 that none was, the reverse of the members
        // where 0 stands for done. It says nothing about the new state: hiding a layer with
        // Visible = 0 also gives 1. It is set before the switch, so it holds even if SetVisible
        // throws.
        RetValue = layer ? 1 : 0;
        // Visible can come as a boolean, number, text or interface; VariantTruth settles all of
        // them, and a type it does not know hides the layer.
        if (layer) layer->SetVisible(VariantTruth(Visible));
    });
}

HRESULT TMapLegend::getItemByIndex(qint32 Index, ComPtr<IMapLegendItem> &Value)
{
    // Cleared before Guard, so that after a bad index or a missing legend the client does not go
    // on with a layer from an earlier call.
    Value = nullptr;
    return Guard([&] {
        Need(FLegend);
        // Valid indexes run from 0 to Count - 1: with three layers 0, 1 and 2 pass, while -1 and 3
        // throw. The exception carries DISP_E_BADINDEX, so a wrong index is an error of the call,
        // unlike a failed search by data, which gives nil.
        if (Index < 0 || Index >= FLegend->Count())
            throw EOleError(QStringLiteral("List index out of bounds (%1)").arg(Index), DISP_E_BADINDEX);
        Value = LayerTwinOf(FLegend->GetItemByIndex(Index));
    });
}

HRESULT TMapLegend::removeItem(const ComPtr<IMapLegendItem> &Item)
{
    return Guard([&] {
        Need(FLegend);
        // A twin without a layer in this legend is passed over silently. After a removal the
        // client's twin still exists but has lost its layer, as in TMapLegendItem::remove.
        if (TMapLegendItem_ *layer = FLegend->ItemByInterface(Item)) layer->Remove();
    });
}

HRESULT TMapLegend::removeData(const ComPtr<IMRDataItem> &Data, HRESULT &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        if (Data) FLegend->RemoveData(Data);
        // Reached for nil Data too, so S_OK does not prove that a layer was removed. If RemoveData
        // throws, RetValue keeps what the caller passed in and the HRESULT is what counts.
        RetValue = S_OK;
    });
}

HRESULT TMapLegend::setVisibleForData(const ComPtr<IMRDataItem> &Data, qint32 Value, HRESULT &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        // The layer's own switch, recursing into container items.
        if (TDataItem_ *item = Data ? Data->DataItem() : nullptr) FLegend->SetVisibleForData(item, Value != 0);
        // Also given when Data is nil or leads to no data item. A client that must know whether a
        // layer was found uses setVisibleItemByData, which reports it.
        RetValue = S_OK;
    });
}

HRESULT TMapLegend::removeSelectedItems(HRESULT &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        FLegend->RemoveSelectedItems();
        RetValue = S_OK;
    });
}

HRESULT TMapLegend::setSelectedPropertiesByDialog(HRESULT &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        FLegend->SetSelectedPropertiesByDialog();
        RetValue = S_OK;
    });
}

HRESULT TMapLegend::setVisibleForSelection(qint32 Value, HRESULT &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        // Applies one state to the whole selection; as elsewhere, any non-zero number means
        // visible.
        FLegend->SetVisibleForSelection(Value != 0);
        RetValue = S_OK;
    });
}

// A second name for the property get_itemByData, reachable late bound as a method under its own
// ID. It needs no Guard, because the member it calls has one.
HRESULT TMapLegend::getItemByData(const ComPtr<IMRDataItem> &Data, ComPtr<IMapLegendItem> &Value)
{
    return get_itemByData(Data, Value);
}

HRESULT TMapLegend::viewByZnackyDBF()
{
    return Guard([&] {
        Need(FLegend);
        FLegend->ViewByZnackyDBF();
    });
}

HRESULT TMapLegend::viewByDefaultSettings(qint32 Flags)
{
    return Guard([&] {
        Need(FLegend);
        // Only the lowest bit is read: 1 and 3 restrict the change to the selected layers, 0 and 2
        // apply it to the legend as a whole.
        if (Flags & 1)
            FLegend->ViewSelectedByDefaultSettings();
        else
            FLegend->ViewByDefaultSettings();
    });
}

HRESULT TMapLegend::viewSelectedByZnackyDBF()
{
    return Guard([&] {
        Need(FLegend);
        FLegend->ViewSelectedByZnackyDBF();
    });
}

// Answers one yes-or-no question about one kind of layer, for the 24 getters below. Kind picks the
// legend's state number and Which the sign asked for: 0 for zero, negative for below zero,
// positive for above. For any state exactly one of the three questions is true. If VisibleTexts is
// -1, Kind 3 answers true for Which -1 and false for 0 and 1.
HRESULT TMapLegend::VisibleState(int Kind, qint32 Which, qint32 &Value)
{
    return GetValue(Value, [&] {
        const TMapLegend_ *legend = Need(FLegend);
        // The position in this list is the Kind number the getters pass, 0 for areas up to 7 for
        // map sheets. Reordering or inserting an entry means changing those numbers as well. The
        // states are read afresh on each call.
        const qint32 states[]
            = {legend->VisibleAreas,    legend->VisiblePoints,   legend->VisibleLines, legend->VisibleTexts,
               legend->VisibleRastersB, legend->VisibleRastersC, legend->VisibleGrids, legend->VisibleMapSheets};
        // Kind is not tested against the list's length; it relies on the getters below, which pass
        // constants from 0 to 7.
        const qint32 state = states[Kind];
        // Only the sign of the state matters, so 1 and 5 count alike.
        return BoolToLong(Which == 0 ? state == 0 : Which < 0 ? state < 0 : state > 0);
    });
}

// The getters from here to get_visibleMapSheets_Y differ in two constants only: the Kind, and
// Which, where _D passes 0, _N passes -1 and _Y passes 1. A wrong constant compiles without
// complaint and answers for another kind or state, so check both against VisibleState when adding
// one.
HRESULT TMapLegend::get_visibleAreas_D(qint32 &Value)
{
    return VisibleState(0, 0, Value);
}
HRESULT TMapLegend::get_visibleAreas_N(qint32 &Value)
{
    return VisibleState(0, -1, Value);
}
HRESULT TMapLegend::get_visibleAreas_Y(qint32 &Value)
{
    return VisibleState(0, 1, Value);
}
HRESULT TMapLegend::get_visiblePoints_D(qint32 &Value)
{
    return VisibleState(1, 0, Value);
}
HRESULT TMapLegend::get_visiblePoints_N(qint32 &Value)
{
    return VisibleState(1, -1, Value);
}
HRESULT TMapLegend::get_visiblePoints_Y(qint32 &Value)
{
    return VisibleState(1, 1, Value);
}
HRESULT TMapLegend::get_visibleLines_D(qint32 &Value)
{
    return VisibleState(2, 0, Value);
}
HRESULT TMapLegend::get_visibleLines_N(qint32 &Value)
{
    return VisibleState(2, -1, Value);
}
HRESULT TMapLegend::get_visibleLines_Y(qint32 &Value)
{
    return VisibleState(2, 1, Value);
}
HRESULT TMapLegend::get_visibleTexts_D(qint32 &Value)
{
    return VisibleState(3, 0, Value);
}
HRESULT TMapLegend::get_visibleTexts_N(qint32 &Value)
{
    return VisibleState(3, -1, Value);
}
HRESULT TMapLegend::get_visibleTexts_Y(qint32 &Value)
{
    return VisibleState(3, 1, Value);
}
// Kind 4 reads VisibleRastersB; the colour rasters that follow use Kind 5 and VisibleRastersC.
HRESULT TMapLegend::get_visibleBinRasters_D(qint32 &Value)
{
    return VisibleState(4, 0, Value);
}
HRESULT TMapLegend::get_visibleBinRasters_N(qint32 &Value)
{
    return VisibleState(4, -1, Value);
}
HRESULT TMapLegend::get_visibleBinRasters_Y(qint32 &Value)
{
    return VisibleState(4, 1, Value);
}
HRESULT TMapLegend::get_visibleColorRasters_D(qint32 &Value)
{
    return VisibleState(5, 0, Value);
}
HRESULT TMapLegend::get_visibleColorRasters_N(qint32 &Value)
{
    return VisibleState(5, -1, Value);
}
HRESULT TMapLegend::get_visibleColorRasters_Y(qint32 &Value)
{
    return VisibleState(5, 1, Value);
}
HRESULT TMapLegend::get_visibleGrids_D(qint32 &Value)
{
    return VisibleState(6, 0, Value);
}
HRESULT TMapLegend::get_visibleGrids_N(qint32 &Value)
{
    return VisibleState(6, -1, Value);
}
HRESULT TMapLegend::get_visibleGrids_Y(qint32 &Value)
{
    return VisibleState(6, 1, Value);
}
HRESULT TMapLegend::get_visibleMapSheets_D(qint32 &Value)
{
    return VisibleState(7, 0, Value);
}
HRESULT TMapLegend::get_visibleMapSheets_N(qint32 &Value)
{
    return VisibleState(7, -1, Value);
}
HRESULT TMapLegend::get_visibleMapSheets_Y(qint32 &Value)
{
    return VisibleState(7, 1, Value);
}

HRESULT TMapLegend::get_visibleLayersToolbar(qint32 &Value)
{
    return Guard([&] {
        Need(FLegend);
        Value = FLegend->GetVisibleLayersToolbar() ? 1 : 0;
    });
}

HRESULT TMapLegend::put_visibleLayersToolbar(qint32 Value)
{
    return Guard([&] {
        Need(FLegend);
        FLegend->SetVisibleLayersToolbar(Value != 0);
    });
}

HRESULT TMapLegend::setColorByExpressionForTable(qint32, const OleVariant &Table, const OleVariant &ColorTransfer,
                                                 const QString &Expression, HRESULT &RetValue)
{
    // Defined before Guard, as in Setter, so a call that fails early leaves 0 here.
    RetValue = 0;
    return Guard([&] {
        // Both links are needed, the legend and then its map window, and either one missing fails
        // the call itself. The static_cast is not checked at run time: it relies on the legend's
        // MapWindow being a TMapWindow_.
        TMapWindow_ *window = static_cast<TMapWindow_ *>(Need(Need(FLegend)->MapWindow));
        // The window takes Expression before ColorTransfer, the other way round from this member's
        // own parameters. An exception in the window's method ends in RetValue, not in the call's
        // HRESULT.
        RetValueOutcome(QStringLiteral("TMapLegend"), "setColorByExpressionForTable", RetValue,
                        [&] { return window->SetColorByExpressionForTable(Table, Expression, ColorTransfer); });
    });
}

HRESULT TMapLegend::defaultViewForTable(qint32, const OleVariant &Table, HRESULT &RetValue)
{
    RetValue = 0;
    return Guard([&] {
        // The same two links and the same unchecked cast as in setColorByExpressionForTable; the
        // work is again done by the map window and not by the legend.
        TMapWindow_ *window = static_cast<TMapWindow_ *>(Need(Need(FLegend)->MapWindow));
        RetValueOutcome(QStringLiteral("TMapLegend"), "defaultViewForTable", RetValue,
                        [&] { return window->DefaultViewForTable(Table); });
    });
}

// Nothing here ends the update by itself, so a client has to match the call with endUpdate, also
// when its own work in between fails.
HRESULT TMapLegend::beginUpdate()
{
    return Guard([&] {
        Need(FLegend);
        FLegend->BeginUpdate();
    });
}

HRESULT TMapLegend::endUpdate()
{
    return Guard([&] {
        Need(FLegend);
        FLegend->EndUpdate();
    });
}

HRESULT TMapLegend::moveItem(qint32 Flags, const ComPtr<IMapLegendItem> &Source, const ComPtr<IMapLegendItem> &Target,
                             HRESULT &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        // Flags and both twins go on as given, without a check here, and the legend's answer
        // becomes RetValue unaltered.
        RetValue = FLegend->MoveItem(Flags, Source, Target);
    });
}

HRESULT TMapLegend::propertiesForData(qint32 Flags, const OleVariant &Data, HRESULT &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        // The answer for all refused arguments, set first so that the condition below only has to
        // deal with the accepted case.
        RetValue = E_INVALIDARG;
        // Only a data item's number is taken, and only with Flags 0. Flags 0 with a VT_I4 of 17
        // calls PropertiesForData(17); Flags 1, a 16-bit 17 or an item twin leaves E_INVALIDARG,
        // and the call itself succeeds.
        if (Flags == 0 && (Data.VType() == VT_I4 || Data.VType() == VT_UI4))
            RetValue = FLegend->PropertiesForData(Data.AsInteger());
    });
}

HRESULT TMapLegend::desriptionForSelectedByDialog(qint32, HRESULT &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        RetValue = E_NOTIMPL;
    });
}

HRESULT TMapLegend::symbolSizeForSelected(qint32, HRESULT &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        RetValue = E_NOTIMPL;
    });
}

HRESULT TMapLegend::itemVisibleInfo(qint32, const OleVariant &Data, qint32 &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        const quint16 vt = Data.VType();
        // Takes an interface or a 32-bit number. Other types, such as a text or a 16-bit number,
        // give 0 without asking the legend, so 0 can also mean that the argument was not
        // understood.
        RetValue = (Data.IsInterface() || vt == VT_I4 || vt == VT_UI4) ? FLegend->ItemVisibleInfo(Data) : 0;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Late binding

const TDispatchBinding *TMapLegendItem::DispatchBinding() const
{
    // Maps the dispatch IDs of late-bound clients to members. Clients may have stored these IDs,
    // so a published one must not change or be reused. The getter and putter of a property share
    // one ID, as 11 does for visible. The table is static because its address is returned and has
    // to stay valid.
    static const TDispatchBinding binding("IMapLegendItem",
                                          {
                                              BindGet<&IMapLegendItem::get_Description>(1),
                                              BindPut<&IMapLegendItem::put_Description>(1),
                                              BindFunc<&IMapLegendItem::moveDown>(2),
                                              BindFunc<&IMapLegendItem::moveUp>(3),
                                              BindFunc<&IMapLegendItem::sendToBack>(4),
                                              BindFunc<&IMapLegendItem::bringToFront>(5),
                                              BindFunc<&IMapLegendItem::remove>(6),
                                              BindFunc<&IMapLegendItem::setPropertiesByDialog>(7),
                                              BindGet<&IMapLegendItem::get_viewEntry>(8),
                                              BindGet<&IMapLegendItem::get_dataEntry>(9),
                                              BindGet<&IMapLegendItem::get_DataItem>(10),
                                              BindGet<&IMapLegendItem::get_visible>(11),
                                              BindPut<&IMapLegendItem::put_visible>(11),
                                              BindGet<&IMapLegendItem::get_descriptionEntry>(12),
                                              BindGet<&IMapLegendItem::get_Index>(201),
                                              BindFunc<&IMapLegendItem::setColorByDBField>(202),
                                              BindFunc<&IMapLegendItem::setSymbolByDBField>(203),
                                              BindFunc<&IMapLegendItem::setBorderColorByDBField>(204),
                                              BindFunc<&IMapLegendItem::setBorderSymbolByDBField>(205),
                                              BindFunc<&IMapLegendItem::setPointAngleByDBField>(206),
                                              BindFunc<&IMapLegendItem::setColor>(207),
                                              BindFunc<&IMapLegendItem::setPointAngle>(208),
                                              BindFunc<&IMapLegendItem::setBorderColor>(209),
                                              BindFunc<&IMapLegendItem::hideBorder>(210),
                                              BindGet<&IMapLegendItem::get_colorTransfer>(211),
                                              BindPut<&IMapLegendItem::put_colorTransfer>(211),
                                              BindGet<&IMapLegendItem::get_Locatable>(212),
                                              BindPut<&IMapLegendItem::put_Locatable>(212),
                                              BindFunc<&IMapLegendItem::saveAsViewStyleByDlg>(213),
                                          });
    return &binding;
}

const TDispatchBinding *TMapLegend::DispatchBinding() const
{
    // Works like the layer's table. The rows are not in ID order: addData is 6 and get_Count 5,
    // and getItemByIndex is 11 although it follows 13. Take the number from the row, not from its
    // place, and give a new member an ID that no other member uses.
    static const TDispatchBinding binding("IMapLegend",
                                          {
                                              BindFunc<&IMapLegend::show>(1),
                                              BindFunc<&IMapLegend::invertVisible>(2),
                                              BindFunc<&IMapLegend::close>(3),
                                              BindGet<&IMapLegend::get_visible>(4),
                                              BindPut<&IMapLegend::put_visible>(4),
                                              BindFunc<&IMapLegend::addData>(6),
                                              BindGet<&IMapLegend::get_Count>(5),
                                              BindGet<&IMapLegend::get_stayOnTop>(7),
                                              BindPut<&IMapLegend::put_stayOnTop>(7),
                                              BindGet<&IMapLegend::get_selected>(8),
                                              BindPut<&IMapLegend::put_selected>(8),
                                              BindGet<&IMapLegend::get_visibleToolBar>(9),
                                              BindPut<&IMapLegend::put_visibleToolBar>(9),
                                              BindFunc<&IMapLegend::setItemsByDialog>(10),
                                              BindGet<&IMapLegend::get_itemByData>(12),
                                              BindFunc<&IMapLegend::setVisibleItemByData>(13),
                                              BindFunc<&IMapLegend::getItemByIndex>(11),
                                              BindFunc<&IMapLegend::removeItem>(14),
                                              BindFunc<&IMapLegend::removeData>(15),
                                              BindFunc<&IMapLegend::setVisibleForData>(16),
                                              BindFunc<&IMapLegend::removeSelectedItems>(17),
                                              BindFunc<&IMapLegend::setSelectedPropertiesByDialog>(18),
                                              BindFunc<&IMapLegend::setVisibleForSelection>(19),
                                              BindFunc<&IMapLegend::getItemByData>(201),
                                              BindFunc<&IMapLegend::viewByZnackyDBF>(202),
                                              BindFunc<&IMapLegend::viewByDefaultSettings>(203),
                                              BindFunc<&IMapLegend::viewSelectedByZnackyDBF>(204),
                                              BindGet<&IMapLegend::get_visibleAreas_D>(205),
                                              BindGet<&IMapLegend::get_visibleAreas_N>(206),
                                              BindGet<&IMapLegend::get_visibleAreas_Y>(207),
                                              BindGet<&IMapLegend::get_visiblePoints_D>(208),
                                              BindGet<&IMapLegend::get_visiblePoints_N>(209),
                                              BindGet<&IMapLegend::get_visiblePoints_Y>(210),
                                              BindGet<&IMapLegend::get_visibleLines_D>(211),
                                              BindGet<&IMapLegend::get_visibleLines_N>(212),
                                              BindGet<&IMapLegend::get_visibleLines_Y>(213),
                                              BindGet<&IMapLegend::get_visibleTexts_D>(214),
                                              BindGet<&IMapLegend::get_visibleTexts_N>(215),
                                              BindGet<&IMapLegend::get_visibleTexts_Y>(216),
                                              BindGet<&IMapLegend::get_visibleBinRasters_D>(217),
                                              BindGet<&IMapLegend::get_visibleBinRasters_N>(218),
                                              BindGet<&IMapLegend::get_visibleBinRasters_Y>(219),
                                              BindGet<&IMapLegend::get_visibleColorRasters_D>(220),
                                              BindGet<&IMapLegend::get_visibleColorRasters_N>(221),
                                              BindGet<&IMapLegend::get_visibleColorRasters_Y>(222),
                                              BindGet<&IMapLegend::get_visibleGrids_D>(223),
                                              BindGet<&IMapLegend::get_visibleGrids_N>(224),
                                              BindGet<&IMapLegend::get_visibleGrids_Y>(225),
                                              BindGet<&IMapLegend::get_visibleMapSheets_D>(226),
                                              BindGet<&IMapLegend::get_visibleMapSheets_N>(227),
                                              BindGet<&IMapLegend::get_visibleMapSheets_Y>(228),
                                              BindGet<&IMapLegend::get_visibleLayersToolbar>(229),
                                              BindPut<&IMapLegend::put_visibleLayersToolbar>(229),
                                              BindFunc<&IMapLegend::setColorByExpressionForTable>(230),
                                              BindFunc<&IMapLegend::defaultViewForTable>(231),
                                              BindFunc<&IMapLegend::beginUpdate>(232),
                                              BindFunc<&IMapLegend::endUpdate>(233),
                                              BindFunc<&IMapLegend::moveItem>(234),
                                              BindFunc<&IMapLegend::propertiesForData>(235),
                                              BindFunc<&IMapLegend::desriptionForSelectedByDialog>(236),
                                              BindFunc<&IMapLegend::symbolSizeForSelected>(237),
                                              BindFunc<&IMapLegend::itemVisibleInfo>(238),
                                          });
    return &binding;
}
