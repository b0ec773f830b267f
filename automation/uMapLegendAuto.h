// Automation twins of a legend layer (TMapLegendItem, interface IMapLegendItem) and of a legend (TMapLegend,
// interface IMapLegend). The internal objects create them with a back reference and clear it before they go; a
// twin whose object is gone answers E_UNEXPECTED. Members with a trailing RetValue return S_OK themselves and put
// their outcome there.
#pragma once

#include "automation/uAutoObject.h"
#include "legend/uMapLegendIntf.h"

// Declarations are enough here, since the twins use the internal objects as raw pointers and the
// data interfaces inside ComPtr references; code that follows those pointers needs the full
// definitions.
class TMapLegendItem_;
class TMapLegend_;
class IMRDataItem;
class IMRColorTransferItem;
class IViewEntry;

// Twin of one legend layer. It keeps no layer data of its own, just the back reference FItem, so
// what a member reports or changes has to come through that pointer. The pointer has to be tested
// first, because a client can hold the twin longer than the layer lives.
class TMapLegendItem : public TAutoObject, public IMapLegendItem {
public:
    TMapLegendItem();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;
    // Attaches the twin, or detaches it when given null. It is a bare assignment: a previous item
    // is neither told nor released.
    void SetItem(TMapLegendItem_ *Item) override { FItem = Item; }
    // Null while no layer is attached, so callers have to test the result.
    TMapLegendItem_ *Item() override { return FItem; }

    HRESULT get_Description(QString &Value) override;
    HRESULT put_Description(const QString &Value) override;
    HRESULT moveDown() override;
    HRESULT moveUp() override;
    HRESULT sendToBack() override;
    HRESULT bringToFront() override;
    HRESULT remove() override;
    HRESULT setPropertiesByDialog() override;
    // The view, data and description entries are handed out as plain IUnknown, so a client has to
    // query them for the interface it wants; get_DataItem is typed.
    HRESULT get_viewEntry(ComPtr<IUnknown> &Value) override;
    HRESULT get_dataEntry(ComPtr<IUnknown> &Value) override;
    HRESULT get_DataItem(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_visible(qint32 &Value) override;
    HRESULT put_visible(qint32 Value) override;
    HRESULT get_descriptionEntry(ComPtr<IUnknown> &Value) override;
    HRESULT get_Index(qint32 &Value) override;
    // S_OK from this and the following setters does not yet mean that the layer took the change; a
    // caller has to check RetValue as well.
    HRESULT setColorByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue) override;
    HRESULT setSymbolByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue) override;
    HRESULT setBorderColorByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue) override;
    HRESULT setBorderSymbolByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue) override;
    // Takes no Transfer, unlike the colour and symbol members above.
    HRESULT setPointAngleByDBField(const QString &DBField, HRESULT &RetValue) override;
    HRESULT setColor(qint32 Color, HRESULT &RetValue) override;
    HRESULT setPointAngle(double Angle, HRESULT &RetValue) override;
    HRESULT setBorderColor(qint32 Color, HRESULT &RetValue) override;
    HRESULT hideBorder(HRESULT &RetValue) override;
    // The transfer is an interface object passed by ComPtr in both directions, whereas setColor
    // takes one plain colour value.
    HRESULT get_colorTransfer(ComPtr<IMRColorTransferItem> &Value) override;
    HRESULT put_colorTransfer(const ComPtr<IMRColorTransferItem> &Value) override;
    HRESULT get_Locatable(qint32 &Value) override;
    HRESULT put_Locatable(qint32 Value) override;
    HRESULT saveAsViewStyleByDlg(HRESULT &RetValue) override;

private:
    // Borrowed pointer: this class declares no destructor that would free the layer. It starts as
    // null, so a twin made without a layer counts as detached until SetItem is called.
    TMapLegendItem_ *FItem = nullptr;
};


// Twin of the whole legend, built like the layer twin around one borrowed back reference. Layers
// go in and out as IMapLegendItem rather than as internal objects, so a member that receives one
// has to get from that twin to its layer.
class TMapLegend : public TAutoObject, public IMapLegend {
public:
    TMapLegend();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;
    // Null detaches the twin; members called afterwards find no legend.
    void SetLegend(TMapLegend_ *Legend) override { FLegend = Legend; }
    TMapLegend_ *Legend() override { return FLegend; }

    HRESULT show() override;
    HRESULT invertVisible() override;
    HRESULT close() override;
    HRESULT get_visible(qint32 &Value) override;
    HRESULT put_visible(qint32 Value) override;
    // The outcome is a variant here, so a caller cannot test it like the HRESULT that removeData
    // puts into RetValue.
    HRESULT addData(const ComPtr<IMRDataItem> &Data, OleVariant &RetValue) override;
    HRESULT get_Count(qint32 &Value) override;
    // A variant in both directions, unlike the integer flags visible and visibleToolBar.
    HRESULT get_stayOnTop(OleVariant &Value) override;
    HRESULT put_stayOnTop(const OleVariant &Value) override;
    HRESULT get_selected(ComPtr<IMapLegendItem> &Value) override;
    HRESULT put_selected(const ComPtr<IMapLegendItem> &Value) override;
    HRESULT get_visibleToolBar(qint32 &Value) override;
    HRESULT put_visibleToolBar(qint32 Value) override;
    HRESULT setItemsByDialog() override;
    // The interface has this lookup twice, as a property here and as the method getItemByData
    // below, with the same parameters. Clients can use either, so neither can be dropped in favour
    // of the other.
    HRESULT get_itemByData(const ComPtr<IMRDataItem> &Data, ComPtr<IMapLegendItem> &Value) override;
    // Here Visible is a variant and RetValue a plain integer; setVisibleForData takes its flag as
    // an integer and answers with an HRESULT.
    HRESULT setVisibleItemByData(const ComPtr<IMRDataItem> &Data, const OleVariant &Visible, qint32 &RetValue) override;
    HRESULT getItemByIndex(qint32 Index, ComPtr<IMapLegendItem> &Value) override;
    HRESULT removeItem(const ComPtr<IMapLegendItem> &Item) override;
    HRESULT removeData(const ComPtr<IMRDataItem> &Data, HRESULT &RetValue) override;
    HRESULT setVisibleForData(const ComPtr<IMRDataItem> &Data, qint32 Value, HRESULT &RetValue) override;
    HRESULT removeSelectedItems(HRESULT &RetValue) override;
    HRESULT setSelectedPropertiesByDialog(HRESULT &RetValue) override;
    HRESULT setVisibleForSelection(qint32 Value, HRESULT &RetValue) override;
    HRESULT getItemByData(const ComPtr<IMRDataItem> &Data, ComPtr<IMapLegendItem> &Value) override;
    HRESULT viewByZnackyDBF() override;
    HRESULT viewByDefaultSettings(qint32 Flags) override;
    HRESULT viewSelectedByZnackyDBF() override;
    // Eight layer kinds follow with three getters each. Their order gives VisibleState its Kind,
    // so a kind that is added or moved here has to be added or moved there too. For a kind whose
    // state is -1, the query with Which -1 yields 1 and those with 0 and +1 do not.
    HRESULT get_visibleAreas_D(qint32 &Value) override;
    HRESULT get_visibleAreas_N(qint32 &Value) override;
    HRESULT get_visibleAreas_Y(qint32 &Value) override;
    HRESULT get_visiblePoints_D(qint32 &Value) override;
    HRESULT get_visiblePoints_N(qint32 &Value) override;
    HRESULT get_visiblePoints_Y(qint32 &Value) override;
    HRESULT get_visibleLines_D(qint32 &Value) override;
    HRESULT get_visibleLines_N(qint32 &Value) override;
    HRESULT get_visibleLines_Y(qint32 &Value) override;
    HRESULT get_visibleTexts_D(qint32 &Value) override;
    HRESULT get_visibleTexts_N(qint32 &Value) override;
    HRESULT get_visibleTexts_Y(qint32 &Value) override;
    HRESULT get_visibleBinRasters_D(qint32 &Value) override;
    HRESULT get_visibleBinRasters_N(qint32 &Value) override;
    HRESULT get_visibleBinRasters_Y(qint32 &Value) override;
    HRESULT get_visibleColorRasters_D(qint32 &Value) override;
    HRESULT get_visibleColorRasters_N(qint32 &Value) override;
    HRESULT get_visibleColorRasters_Y(qint32 &Value) override;
    HRESULT get_visibleGrids_D(qint32 &Value) override;
    HRESULT get_visibleGrids_N(qint32 &Value) override;
    HRESULT get_visibleGrids_Y(qint32 &Value) override;
    HRESULT get_visibleMapSheets_D(qint32 &Value) override;
    HRESULT get_visibleMapSheets_N(qint32 &Value) override;
    HRESULT get_visibleMapSheets_Y(qint32 &Value) override;
    HRESULT get_visibleLayersToolbar(qint32 &Value) override;
    HRESULT put_visibleLayersToolbar(qint32 Value) override;
    HRESULT setColorByExpressionForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ColorTransfer,
                                         const QString &Expression, HRESULT &RetValue) override;
    HRESULT defaultViewForTable(qint32 Flags, const OleVariant &Table, HRESULT &RetValue) override;
    HRESULT beginUpdate() override;
    HRESULT endUpdate() override;
    HRESULT moveItem(qint32 Flags, const ComPtr<IMapLegendItem> &Source, const ComPtr<IMapLegendItem> &Target,
                     HRESULT &RetValue) override;
    HRESULT propertiesForData(qint32 Flags, const OleVariant &Data, HRESULT &RetValue) override;
    // The name has to match the interface letter for letter, or override makes the compiler reject
    // it.
    HRESULT desriptionForSelectedByDialog(qint32 Flags, HRESULT &RetValue) override;
    HRESULT symbolSizeForSelected(qint32 Flags, HRESULT &RetValue) override;
    // RetValue is an integer answer, not a result code like that of the members just above.
    HRESULT itemVisibleInfo(qint32 Flags, const OleVariant &Data, qint32 &RetValue) override;

private:
    // Borrowed like FItem in the layer twin, and null until SetLegend is called.
    TMapLegend_ *FLegend = nullptr;

    // The state of the legend's layer kind (the one of the kinds in the order of the getters above): 1 when it
    // is the state Which (0, -1 or +1).
    HRESULT VisibleState(int Kind, qint32 Which, qint32 &Value);
};

// Sets the makers the legends and their layers create their twins with (TMapLegend_::TwinMaker,
// TMapLegendItem_::TwinMaker). The application calls it before it makes any map window.
void RegisterLegendTwins();
