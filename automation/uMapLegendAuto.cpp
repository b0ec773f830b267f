#include "automation/uMapLegendAuto.h"

#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "outside/uMirOcxIntf.h"

namespace {
// Runs Body for a twin whose internal object still exists; exceptions become the member's failure code.
template<class F>
HRESULT Guarded(bool Present, F &&Body)
{
    if (!Present)
        return E_UNEXPECTED;
    try {
        Body();
        return S_OK;
    } catch (const EOleError &e) {
        return e.ErrorCode();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The look setters catch their own failures: E_UNEXPECTED goes to RetValue, the member succeeds.
template<class F>
HRESULT Setter(bool Present, HRESULT &RetValue, F &&Body)
{
    if (!Present)
        return E_UNEXPECTED;
    try {
        RetValue = Body();
    } catch (...) {
        RetValue = E_UNEXPECTED;
    }
    return S_OK;
}

// Numbers non-zero, strings non-empty, interfaces non-null, booleans as they are; any other type false.
bool VariantTruth(const OleVariant &Value)
{
    if (Value.BaseType() == VT_BOOL)
        return Value.AsBoolean();
    if (Value.IsString())
        return !Value.AsString().isEmpty();
    if (Value.IsInterface())
        return bool(Value.AsUnknown());
    if (Value.IsNumeric() && !Value.IsArray())
        return Value.AsDouble() != 0;
    return false;
}

ComPtr<IMapLegendItem> TwinOf(const TMapLegendItem_ *Item)
{
    return Item ? Item->AutomationTwin : ComPtr<IMapLegendItem>();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TMapLegendItem

HRESULT TMapLegendItem::Description(QString &Value)
{
    return Guarded(FItem, [&] { Value = FItem->Description; });
}

HRESULT TMapLegendItem::setDescription(const QString &Value)
{
    return Guarded(FItem, [&] { FItem->SetDescription(Value); });
}

HRESULT TMapLegendItem::moveDown()
{
    return Guarded(FItem, [&] { FItem->MoveDown(); });
}

HRESULT TMapLegendItem::moveUp()
{
    return Guarded(FItem, [&] { FItem->MoveUp(); });
}

HRESULT TMapLegendItem::sendToBack()
{
    return Guarded(FItem, [&] { FItem->SendToBack(); });
}

HRESULT TMapLegendItem::bringToFront()
{
    return Guarded(FItem, [&] { FItem->BringToFront(); });
}

HRESULT TMapLegendItem::remove()
{
    // The layer is freed by its removal and clears this twin's link: nothing of it is touched afterwards.
    return Guarded(FItem, [&] { FItem->Remove(); });
}

HRESULT TMapLegendItem::setPropertiesByDialog()
{
    return Guarded(FItem, [&] { FItem->SetPropertiesByDialog(); });
}

HRESULT TMapLegendItem::viewEntry(ComPtr<IUnknown> &Value)
{
    return Guarded(FItem, [&] { Value = FItem->MainEntry ? ComPtr<IUnknown>(FItem->MainEntry.get()) : nullptr; });
}

HRESULT TMapLegendItem::dataEntry(ComPtr<IUnknown> &Value)
{
    return Guarded(FItem, [&] { Value = FItem->DataEntry; });
}

HRESULT TMapLegendItem::DataItem(ComPtr<IMRDataItem> &Value)
{
    return Guarded(FItem, [&] {
        TDataItem_ *item = FItem->GetDataTreeItem();
        Value = item ? item->Automation : ComPtr<IMRDataItem>();
    });
}

HRESULT TMapLegendItem::visible(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->Visible() ? 1 : 0; });
}

HRESULT TMapLegendItem::setVisible(qint32 Value)
{
    return Guarded(FItem, [&] { FItem->SetVisible(Value != 0); });
}

HRESULT TMapLegendItem::descriptionEntry(ComPtr<IUnknown> &Value)
{
    return Guarded(FItem, [&] {
        Value = FItem->DescriptionEntry ? ComPtr<IUnknown>(FItem->DescriptionEntry.get()) : nullptr;
    });
}

HRESULT TMapLegendItem::Index(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->Index(); });
}

HRESULT TMapLegendItem::setColorByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue)
{
    return Setter(FItem, RetValue, [&] { return FItem->SetColorByDBField(DBField, Transfer); });
}

HRESULT TMapLegendItem::setSymbolByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue)
{
    return Setter(FItem, RetValue, [&] { return FItem->SetSymbolByDBField(DBField, Transfer); });
}

HRESULT TMapLegendItem::setBorderColorByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue)
{
    return Setter(FItem, RetValue, [&] { return FItem->SetBorderColorByDBField(DBField, Transfer); });
}

HRESULT TMapLegendItem::setBorderSymbolByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue)
{
    return Setter(FItem, RetValue, [&] { return FItem->SetBorderSymbolByDBField(DBField, Transfer); });
}

HRESULT TMapLegendItem::setPointAngleByDBField(const QString &DBField, HRESULT &RetValue)
{
    return Setter(FItem, RetValue, [&] { return FItem->SetPointAngleByDBField(DBField); });
}

HRESULT TMapLegendItem::setColor(qint32 Color, HRESULT &RetValue)
{
    return Setter(FItem, RetValue, [&] { return FItem->SetColor(Color); });
}

HRESULT TMapLegendItem::setPointAngle(double Angle, HRESULT &RetValue)
{
    return Setter(FItem, RetValue, [&] { return FItem->SetPointAngle(Angle); });
}

HRESULT TMapLegendItem::setBorderColor(qint32 Color, HRESULT &RetValue)
{
    return Setter(FItem, RetValue, [&] { return FItem->SetBorderColor(Color); });
}

HRESULT TMapLegendItem::hideBorder(HRESULT &RetValue)
{
    return Setter(FItem, RetValue, [&] { return HRESULT(FItem->HideBorder()); });
}

HRESULT TMapLegendItem::Locatable(qint32 &Value)
{
    return Guarded(FItem, [&] { Value = FItem->Locatable ? 1 : 0; });
}

HRESULT TMapLegendItem::setLocatable(qint32 Value)
{
    return Guarded(FItem, [&] { FItem->SetLocatable(Value != 0); });
}

HRESULT TMapLegendItem::saveAsViewStyleByDlg(HRESULT &RetValue)
{
    return Guarded(FItem, [&] { RetValue = E_NOTIMPL; });
}

// ---------------------------------------------------------------------------------------------------------------
// TMapLegend

HRESULT TMapLegend::show()
{
    return Guarded(FLegend, [&] { FLegend->Show(); });
}

HRESULT TMapLegend::invertVisible()
{
    return Guarded(FLegend, [&] { FLegend->InvertVisible(); });
}

HRESULT TMapLegend::close()
{
    // Hiding a shown panel is the invert command's closing half; a hidden one stays hidden.
    return Guarded(FLegend, [&] {
        if (FLegend->GetVisible())
            FLegend->InvertVisible();
        else
            FLegend->MarkModified();
    });
}

HRESULT TMapLegend::visible(qint32 &Value)
{
    return Guarded(FLegend, [&] { Value = FLegend->GetVisible() ? 1 : 0; });
}

HRESULT TMapLegend::setVisible(qint32 Value)
{
    return Guarded(FLegend, [&] { FLegend->SetVisible(Value != 0); });
}

HRESULT TMapLegend::addData(const ComPtr<IMRDataItem> &Data, OleVariant &RetValue)
{
    return Guarded(FLegend, [&] { RetValue = OleVariant(int(FLegend->AddData(Data) ? 1 : 0)); });
}

HRESULT TMapLegend::Count(qint32 &Value)
{
    return Guarded(FLegend, [&] { Value = FLegend->Count(); });
}

HRESULT TMapLegend::stayOnTop(OleVariant &Value)
{
    return Guarded(FLegend, [&] { Value = OleVariant(int(1)); });
}

HRESULT TMapLegend::setStayOnTop(const OleVariant &Value)
{
    return Guarded(FLegend, [&] { FLegend->SetStayOnTop(Value.AsBoolean()); });
}

HRESULT TMapLegend::selected(ComPtr<IMapLegendItem> &Value)
{
    return Guarded(FLegend, [&] { Value = TwinOf(FLegend->Selected()); });
}

HRESULT TMapLegend::setSelected(const ComPtr<IMapLegendItem> &Value)
{
    return Guarded(FLegend, [&] {
        if (TMapLegendItem_ *layer = FLegend->ItemByInterface(Value))
            FLegend->SetSelected(layer);
    });
}

HRESULT TMapLegend::visibleToolBar(qint32 &Value)
{
    return Guarded(FLegend, [&] { Value = FLegend->GetVisibleToolBar() ? 1 : 0; });
}

HRESULT TMapLegend::setVisibleToolBar(qint32 Value)
{
    return Guarded(FLegend, [&] { FLegend->SetVisibleToolBar(Value != 0); });
}

HRESULT TMapLegend::setItemsByDialog()
{
    return Guarded(FLegend, [&] { FLegend->ShowLegendManager(); });
}

HRESULT TMapLegend::itemByData(const ComPtr<IMRDataItem> &Data, ComPtr<IMapLegendItem> &Value)
{
    return Guarded(FLegend, [&] { Value = Data ? TwinOf(FLegend->ItemByData(Data)) : ComPtr<IMapLegendItem>(); });
}

HRESULT TMapLegend::setVisibleItemByData(const ComPtr<IMRDataItem> &Data, const OleVariant &Visible,
                                         qint32 &RetValue)
{
    return Guarded(FLegend, [&] {
        TMapLegendItem_ *layer = Data ? FLegend->ItemByData(Data) : nullptr;
        RetValue = layer ? 1 : 0;
        if (layer)
            layer->SetVisible(VariantTruth(Visible));
    });
}

HRESULT TMapLegend::getItemByIndex(qint32 Index, ComPtr<IMapLegendItem> &Value)
{
    if (FLegend && (Index < 0 || Index >= FLegend->Count()))
        return DISP_E_BADINDEX;
    return Guarded(FLegend, [&] { Value = TwinOf(FLegend->GetItemByIndex(Index)); });
}

HRESULT TMapLegend::removeItem(const ComPtr<IMapLegendItem> &Item)
{
    return Guarded(FLegend, [&] {
        if (TMapLegendItem_ *layer = FLegend->ItemByInterface(Item))
            layer->Remove();
    });
}

HRESULT TMapLegend::removeData(const ComPtr<IMRDataItem> &Data, HRESULT &RetValue)
{
    return Guarded(FLegend, [&] {
        if (Data)
            FLegend->RemoveData(Data);
        RetValue = S_OK;
    });
}

HRESULT TMapLegend::setVisibleForData(const ComPtr<IMRDataItem> &Data, qint32 Value, HRESULT &RetValue)
{
    return Guarded(FLegend, [&] {
        // The layer's own switch, recursing into container items.
        if (TDataItem_ *item = Data ? Data->DataItem() : nullptr)
            FLegend->SetVisibleForData(item, Value != 0);
        RetValue = S_OK;
    });
}

HRESULT TMapLegend::removeSelectedItems(HRESULT &RetValue)
{
    return Guarded(FLegend, [&] {
        FLegend->RemoveSelectedItems();
        RetValue = S_OK;
    });
}

HRESULT TMapLegend::setSelectedPropertiesByDialog(HRESULT &RetValue)
{
    return Guarded(FLegend, [&] {
        FLegend->SetSelectedPropertiesByDialog();
        RetValue = S_OK;
    });
}

HRESULT TMapLegend::setVisibleForSelection(qint32 Value, HRESULT &RetValue)
{
    return Guarded(FLegend, [&] {
        FLegend->SetVisibleForSelection(Value != 0);
        RetValue = S_OK;
    });
}

HRESULT TMapLegend::getItemByData(const ComPtr<IMRDataItem> &Data, ComPtr<IMapLegendItem> &Value)
{
    return itemByData(Data, Value);
}

HRESULT TMapLegend::viewByZnackyDBF()
{
    return Guarded(FLegend, [&] { FLegend->ViewByZnackyDBF(); });
}

HRESULT TMapLegend::viewByDefaultSettings(qint32 Flags)
{
    return Guarded(FLegend, [&] {
        if (Flags & 1)
            FLegend->ViewSelectedByDefaultSettings();
        else
            FLegend->ViewByDefaultSettings();
    });
}

HRESULT TMapLegend::viewSelectedByZnackyDBF()
{
    return Guarded(FLegend, [&] { FLegend->ViewSelectedByZnackyDBF(); });
}

HRESULT TMapLegend::visibleState(qint32 Kind, qint32 &D, qint32 &N, qint32 &Y)
{
    if (FLegend && (Kind < lkAreas || Kind > lkMapSheets))
        return E_INVALIDARG;
    return Guarded(FLegend, [&] {
        const qint32 *states[] = {&FLegend->VisibleAreas,   &FLegend->VisiblePoints,   &FLegend->VisibleLines,
                                  &FLegend->VisibleTexts,   &FLegend->VisibleRastersB, &FLegend->VisibleRastersC,
                                  &FLegend->VisibleGrids,   &FLegend->VisibleMapSheets};
        const qint32 state = *states[Kind];
        D = state == 0 ? 1 : 0;
        N = state < 0 ? 1 : 0;
        Y = state > 0 ? 1 : 0;
    });
}

HRESULT TMapLegend::visibleLayersToolbar(qint32 &Value)
{
    return Guarded(FLegend, [&] { Value = FLegend->GetVisibleLayersToolbar() ? 1 : 0; });
}

HRESULT TMapLegend::setVisibleLayersToolbar(qint32 Value)
{
    return Guarded(FLegend, [&] { FLegend->SetVisibleLayersToolbar(Value != 0); });
}

HRESULT TMapLegend::beginUpdate()
{
    return Guarded(FLegend, [&] { FLegend->BeginUpdate(); });
}

HRESULT TMapLegend::endUpdate()
{
    return Guarded(FLegend, [&] { FLegend->EndUpdate(); });
}

HRESULT TMapLegend::moveItem(qint32 Flags, const ComPtr<IMapLegendItem> &Source, const ComPtr<IMapLegendItem> &Target,
                             HRESULT &RetValue)
{
    return Guarded(FLegend, [&] { RetValue = FLegend->MoveItem(Flags, Source, Target); });
}

HRESULT TMapLegend::propertiesForData(qint32 Flags, const OleVariant &Data, HRESULT &RetValue)
{
    return Guarded(FLegend, [&] {
        RetValue = E_INVALIDARG;
        if (Flags == 0 && (Data.VType() == VT_I4 || Data.VType() == VT_UI4))
            RetValue = FLegend->PropertiesForData(Data.AsInteger());
    });
}

HRESULT TMapLegend::desriptionForSelectedByDialog(qint32, HRESULT &RetValue)
{
    return Guarded(FLegend, [&] { RetValue = E_NOTIMPL; });
}

HRESULT TMapLegend::symbolSizeForSelected(qint32, HRESULT &RetValue)
{
    return Guarded(FLegend, [&] { RetValue = E_NOTIMPL; });
}

HRESULT TMapLegend::itemVisibleInfo(qint32, const OleVariant &Data, qint32 &RetValue)
{
    return Guarded(FLegend, [&] {
        const quint16 vt = Data.VType();
        RetValue = (Data.IsInterface() || vt == VT_I4 || vt == VT_UI4) ? FLegend->ItemVisibleInfo(Data) : 0;
    });
}
