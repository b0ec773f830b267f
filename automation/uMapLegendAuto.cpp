#include "automation/uMapLegendAuto.h"

#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "outside/uMirOcxIntf.h"
#include "platform/uPlatformLog.h"

namespace {
// Runs Body for a twin whose internal object still exists; exceptions become the member's failure code.

// The look setters catch their own failures: E_UNEXPECTED goes to RetValue, the member succeeds.
template<class F> HRESULT Setter(const TAutoObject &Self, const TMapLegendItem_ *Item, HRESULT &RetValue, F &&Body)
{
    RetValue = 0;
    return Self.Guard([&] {
        Self.Need(Item);
        try {
            RetValue = Body();
        } catch (const std::exception &e) {
            PlatformLog(16, QStringLiteral("TMapLegendItem"), QString::fromUtf8(e.what()));
            RetValue = E_UNEXPECTED;
        }
    });
}

// Numbers non-zero, strings non-empty, interfaces non-null, booleans as they are; any other type false.
bool VariantTruth(const OleVariant &Value)
{
    if (Value.BaseType() == VT_BOOL) return Value.AsBoolean();
    if (Value.IsString()) return !Value.AsString().isEmpty();
    if (Value.IsInterface()) return bool(Value.AsUnknown());
    if (Value.IsNumeric() && !Value.IsArray()) return Value.AsDouble() != 0;
    return false;
}

ComPtr<IMapLegendItem> TwinOf(const TMapLegendItem_ *Item)
{
    return Item ? Item->AutomationTwin : ComPtr<IMapLegendItem>();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TMapLegendItem

TAutoObjectFactory &TMapLegendItem::ClassFactory()
{
    static TAutoObjectFactory factory("MapLegendItem", [] { return new TMapLegendItem; });
    return factory;
}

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

HRESULT TMapLegendItem::put_Description(const QString &Value)
{
    return Guard([&] {
        Need(FItem);
        FItem->SetDescription(Value);
    });
}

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
        TDataItem_ *item = FItem->GetDataTreeItem();
        Value = item ? item->Automation : ComPtr<IMRDataItem>();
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
        FItem->SetVisible(Value != 0);
    });
}

HRESULT TMapLegendItem::get_descriptionEntry(ComPtr<IUnknown> &Value)
{
    return Guard([&] {
        Need(FItem);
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

HRESULT TMapLegendItem::setColorByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue)
{
    return Setter(*this, FItem, RetValue, [&] { return FItem->SetColorByDBField(DBField, Transfer); });
}

HRESULT TMapLegendItem::setSymbolByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue)
{
    return Setter(*this, FItem, RetValue, [&] { return FItem->SetSymbolByDBField(DBField, Transfer); });
}

HRESULT TMapLegendItem::setBorderColorByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue)
{
    return Setter(*this, FItem, RetValue, [&] { return FItem->SetBorderColorByDBField(DBField, Transfer); });
}

HRESULT TMapLegendItem::setBorderSymbolByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue)
{
    return Setter(*this, FItem, RetValue, [&] { return FItem->SetBorderSymbolByDBField(DBField, Transfer); });
}

HRESULT TMapLegendItem::setPointAngleByDBField(const QString &DBField, HRESULT &RetValue)
{
    return Setter(*this, FItem, RetValue, [&] { return FItem->SetPointAngleByDBField(DBField); });
}

HRESULT TMapLegendItem::setColor(qint32 Color, HRESULT &RetValue)
{
    return Setter(*this, FItem, RetValue, [&] { return FItem->SetColor(Color); });
}

HRESULT TMapLegendItem::setPointAngle(double Angle, HRESULT &RetValue)
{
    return Setter(*this, FItem, RetValue, [&] { return FItem->SetPointAngle(Angle); });
}

HRESULT TMapLegendItem::setBorderColor(qint32 Color, HRESULT &RetValue)
{
    return Setter(*this, FItem, RetValue, [&] { return FItem->SetBorderColor(Color); });
}

HRESULT TMapLegendItem::hideBorder(HRESULT &RetValue)
{
    return Setter(*this, FItem, RetValue, [&] { return HRESULT(FItem->HideBorder()); });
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
    // Hiding a shown panel is the invert command's closing half; a hidden one stays hidden.
    return Guard([&] {
        Need(FLegend);
        if (FLegend->GetVisible())
            FLegend->InvertVisible();
        else
            FLegend->MarkModified();
    });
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
        FLegend->SetStayOnTop(Value.AsBoolean());
    });
}

HRESULT TMapLegend::get_selected(ComPtr<IMapLegendItem> &Value)
{
    return Guard([&] {
        Need(FLegend);
        Value = TwinOf(FLegend->Selected());
    });
}

HRESULT TMapLegend::put_selected(const ComPtr<IMapLegendItem> &Value)
{
    return Guard([&] {
        Need(FLegend);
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
        Value = Data ? TwinOf(FLegend->ItemByData(Data)) : ComPtr<IMapLegendItem>();
    });
}

HRESULT TMapLegend::setVisibleItemByData(const ComPtr<IMRDataItem> &Data, const OleVariant &Visible, qint32 &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        TMapLegendItem_ *layer = Data ? FLegend->ItemByData(Data) : nullptr;
        RetValue = layer ? 1 : 0;
        if (layer) layer->SetVisible(VariantTruth(Visible));
    });
}

HRESULT TMapLegend::getItemByIndex(qint32 Index, ComPtr<IMapLegendItem> &Value)
{
    Value = nullptr;
    return Guard([&] {
        Need(FLegend);
        if (Index < 0 || Index >= FLegend->Count())
            throw EOleError(QStringLiteral("List index out of bounds (%1)").arg(Index), DISP_E_BADINDEX);
        Value = TwinOf(FLegend->GetItemByIndex(Index));
    });
}

HRESULT TMapLegend::removeItem(const ComPtr<IMapLegendItem> &Item)
{
    return Guard([&] {
        Need(FLegend);
        if (TMapLegendItem_ *layer = FLegend->ItemByInterface(Item)) layer->Remove();
    });
}

HRESULT TMapLegend::removeData(const ComPtr<IMRDataItem> &Data, HRESULT &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        if (Data) FLegend->RemoveData(Data);
        RetValue = S_OK;
    });
}

HRESULT TMapLegend::setVisibleForData(const ComPtr<IMRDataItem> &Data, qint32 Value, HRESULT &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        // The layer's own switch, recursing into container items.
        if (TDataItem_ *item = Data ? Data->DataItem() : nullptr) FLegend->SetVisibleForData(item, Value != 0);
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
        FLegend->SetVisibleForSelection(Value != 0);
        RetValue = S_OK;
    });
}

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

HRESULT TMapLegend::VisibleState(int Kind, qint32 Which, qint32 &Value)
{
    return GetValue(Value, [&] {
        const TMapLegend_ *legend = Need(FLegend);
        const qint32 states[]
            = {legend->VisibleAreas,    legend->VisiblePoints,   legend->VisibleLines, legend->VisibleTexts,
               legend->VisibleRastersB, legend->VisibleRastersC, legend->VisibleGrids, legend->VisibleMapSheets};
        const qint32 state = states[Kind];
        return BoolToLong(Which == 0 ? state == 0 : Which < 0 ? state < 0 : state > 0);
    });
}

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
        RetValue = FLegend->MoveItem(Flags, Source, Target);
    });
}

HRESULT TMapLegend::propertiesForData(qint32 Flags, const OleVariant &Data, HRESULT &RetValue)
{
    return Guard([&] {
        Need(FLegend);
        RetValue = E_INVALIDARG;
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
        RetValue = (Data.IsInterface() || vt == VT_I4 || vt == VT_UI4) ? FLegend->ItemVisibleInfo(Data) : 0;
    });
}
