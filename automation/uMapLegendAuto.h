// Automation twins of a legend layer (TMapLegendItem, interface IMapLegendItem) and of a legend (TMapLegend,
// interface IMapLegend). The internal objects create them with a back reference and clear it before they go; a
// twin whose object is gone answers E_UNEXPECTED. Members with a trailing RetValue return S_OK themselves and put
// their outcome there.
#pragma once

#include "automation/uAutoObject.h"

class TMapLegendItem_;
class TMapLegend_;
class IMRDataItem;
class IMRColorTransferItem;
class IViewEntry;

class IMapLegendItem : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMapLegendItem";
    virtual TMapLegendItem_ *Item() = 0;

    virtual HRESULT get_Description(QString &Value) = 0;
    virtual HRESULT put_Description(const QString &Value) = 0;
    virtual HRESULT moveDown() = 0;
    virtual HRESULT moveUp() = 0;
    virtual HRESULT sendToBack() = 0;
    virtual HRESULT bringToFront() = 0;
    // The layer leaves its legend and is destroyed; the twin answers E_UNEXPECTED afterwards.
    virtual HRESULT remove() = 0;
    virtual HRESULT setPropertiesByDialog() = 0;
    virtual HRESULT get_viewEntry(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_dataEntry(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_DataItem(ComPtr<IMRDataItem> &Value) = 0;
    // 1 when the layer is drawn at the current scale.
    virtual HRESULT get_visible(qint32 &Value) = 0;
    virtual HRESULT put_visible(qint32 Value) = 0;
    virtual HRESULT get_descriptionEntry(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_Index(qint32 &Value) = 0;
    // The look setters: RetValue 0 applied, 1 not for this kind of layer, E_INVALIDARG / E_UNEXPECTED.
    virtual HRESULT setColorByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue) = 0;
    virtual HRESULT setSymbolByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue) = 0;
    virtual HRESULT setBorderColorByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue) = 0;
    virtual HRESULT setBorderSymbolByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue) = 0;
    virtual HRESULT setPointAngleByDBField(const QString &DBField, HRESULT &RetValue) = 0;
    virtual HRESULT setColor(qint32 Color, HRESULT &RetValue) = 0;
    virtual HRESULT setPointAngle(double Angle, HRESULT &RetValue) = 0;
    virtual HRESULT setBorderColor(qint32 Color, HRESULT &RetValue) = 0;
    virtual HRESULT hideBorder(HRESULT &RetValue) = 0;
    // The twin of the colour transfer the main view entry uses; nil for none or one not in the application's list.
    // The put is accepted and ignored.
    virtual HRESULT get_colorTransfer(ComPtr<IMRColorTransferItem> &Value) = 0;
    virtual HRESULT put_colorTransfer(const ComPtr<IMRColorTransferItem> &Value) = 0;
    virtual HRESULT get_Locatable(qint32 &Value) = 0;
    virtual HRESULT put_Locatable(qint32 Value) = 0;
    // Not provided: E_NOTIMPL in RetValue.
    virtual HRESULT saveAsViewStyleByDlg(HRESULT &RetValue) = 0;
};

class TMapLegendItem : public TAutoObject, public IMapLegendItem {
public:
    TMapLegendItem();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;
    void SetItem(TMapLegendItem_ *Item) { FItem = Item; }
    TMapLegendItem_ *Item() override { return FItem; }

    HRESULT get_Description(QString &Value) override;
    HRESULT put_Description(const QString &Value) override;
    HRESULT moveDown() override;
    HRESULT moveUp() override;
    HRESULT sendToBack() override;
    HRESULT bringToFront() override;
    HRESULT remove() override;
    HRESULT setPropertiesByDialog() override;
    HRESULT get_viewEntry(ComPtr<IUnknown> &Value) override;
    HRESULT get_dataEntry(ComPtr<IUnknown> &Value) override;
    HRESULT get_DataItem(ComPtr<IMRDataItem> &Value) override;
    HRESULT get_visible(qint32 &Value) override;
    HRESULT put_visible(qint32 Value) override;
    HRESULT get_descriptionEntry(ComPtr<IUnknown> &Value) override;
    HRESULT get_Index(qint32 &Value) override;
    HRESULT setColorByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue) override;
    HRESULT setSymbolByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue) override;
    HRESULT setBorderColorByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue) override;
    HRESULT setBorderSymbolByDBField(const QString &DBField, qint32 Transfer, HRESULT &RetValue) override;
    HRESULT setPointAngleByDBField(const QString &DBField, HRESULT &RetValue) override;
    HRESULT setColor(qint32 Color, HRESULT &RetValue) override;
    HRESULT setPointAngle(double Angle, HRESULT &RetValue) override;
    HRESULT setBorderColor(qint32 Color, HRESULT &RetValue) override;
    HRESULT hideBorder(HRESULT &RetValue) override;
    HRESULT get_colorTransfer(ComPtr<IMRColorTransferItem> &Value) override;
    HRESULT put_colorTransfer(const ComPtr<IMRColorTransferItem> &Value) override;
    HRESULT get_Locatable(qint32 &Value) override;
    HRESULT put_Locatable(qint32 Value) override;
    HRESULT saveAsViewStyleByDlg(HRESULT &RetValue) override;

private:
    TMapLegendItem_ *FItem = nullptr;
};

class IMapLegend : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMapLegend";
    virtual TMapLegend_ *Legend() = 0;

    virtual HRESULT show() = 0;
    virtual HRESULT invertVisible() = 0;
    virtual HRESULT close() = 0;
    virtual HRESULT get_visible(qint32 &Value) = 0;
    virtual HRESULT put_visible(qint32 Value) = 0;
    // A VT_I4 variant: 1 when at least one layer was added.
    virtual HRESULT addData(const ComPtr<IMRDataItem> &Data, OleVariant &RetValue) = 0;
    virtual HRESULT get_Count(qint32 &Value) = 0;
    // Always VT_I4 1; the put is ignored.
    virtual HRESULT get_stayOnTop(OleVariant &Value) = 0;
    virtual HRESULT put_stayOnTop(const OleVariant &Value) = 0;
    virtual HRESULT get_selected(ComPtr<IMapLegendItem> &Value) = 0;
    // A layer of another legend is ignored.
    virtual HRESULT put_selected(const ComPtr<IMapLegendItem> &Value) = 0;
    virtual HRESULT get_visibleToolBar(qint32 &Value) = 0;
    virtual HRESULT put_visibleToolBar(qint32 Value) = 0;
    virtual HRESULT setItemsByDialog() = 0;
    virtual HRESULT get_itemByData(const ComPtr<IMRDataItem> &Data, ComPtr<IMapLegendItem> &Value) = 0;
    virtual HRESULT setVisibleItemByData(const ComPtr<IMRDataItem> &Data, const OleVariant &Visible, qint32 &RetValue)
        = 0;
    // An index outside the list fails with the list's index error.
    virtual HRESULT getItemByIndex(qint32 Index, ComPtr<IMapLegendItem> &Value) = 0;
    virtual HRESULT removeItem(const ComPtr<IMapLegendItem> &Item) = 0;
    virtual HRESULT removeData(const ComPtr<IMRDataItem> &Data, HRESULT &RetValue) = 0;
    virtual HRESULT setVisibleForData(const ComPtr<IMRDataItem> &Data, qint32 Value, HRESULT &RetValue) = 0;
    virtual HRESULT removeSelectedItems(HRESULT &RetValue) = 0;
    virtual HRESULT setSelectedPropertiesByDialog(HRESULT &RetValue) = 0;
    virtual HRESULT setVisibleForSelection(qint32 Value, HRESULT &RetValue) = 0;
    virtual HRESULT getItemByData(const ComPtr<IMRDataItem> &Data, ComPtr<IMapLegendItem> &Value) = 0;
    virtual HRESULT viewByZnackyDBF() = 0;
    // Flags bit 0: the selected layers only.
    virtual HRESULT viewByDefaultSettings(qint32 Flags) = 0;
    virtual HRESULT viewSelectedByZnackyDBF() = 0;
    // The per-kind visibility state of each layer kind: _D 1 when it is 0 (each layer by its own switch), _N when it
    // is -1 (all hidden), _Y when it is +1 (all shown); else 0.
    virtual HRESULT get_visibleAreas_D(qint32 &Value) = 0;
    virtual HRESULT get_visibleAreas_N(qint32 &Value) = 0;
    virtual HRESULT get_visibleAreas_Y(qint32 &Value) = 0;
    virtual HRESULT get_visiblePoints_D(qint32 &Value) = 0;
    virtual HRESULT get_visiblePoints_N(qint32 &Value) = 0;
    virtual HRESULT get_visiblePoints_Y(qint32 &Value) = 0;
    virtual HRESULT get_visibleLines_D(qint32 &Value) = 0;
    virtual HRESULT get_visibleLines_N(qint32 &Value) = 0;
    virtual HRESULT get_visibleLines_Y(qint32 &Value) = 0;
    virtual HRESULT get_visibleTexts_D(qint32 &Value) = 0;
    virtual HRESULT get_visibleTexts_N(qint32 &Value) = 0;
    virtual HRESULT get_visibleTexts_Y(qint32 &Value) = 0;
    virtual HRESULT get_visibleBinRasters_D(qint32 &Value) = 0;
    virtual HRESULT get_visibleBinRasters_N(qint32 &Value) = 0;
    virtual HRESULT get_visibleBinRasters_Y(qint32 &Value) = 0;
    virtual HRESULT get_visibleColorRasters_D(qint32 &Value) = 0;
    virtual HRESULT get_visibleColorRasters_N(qint32 &Value) = 0;
    virtual HRESULT get_visibleColorRasters_Y(qint32 &Value) = 0;
    virtual HRESULT get_visibleGrids_D(qint32 &Value) = 0;
    virtual HRESULT get_visibleGrids_N(qint32 &Value) = 0;
    virtual HRESULT get_visibleGrids_Y(qint32 &Value) = 0;
    virtual HRESULT get_visibleMapSheets_D(qint32 &Value) = 0;
    virtual HRESULT get_visibleMapSheets_N(qint32 &Value) = 0;
    virtual HRESULT get_visibleMapSheets_Y(qint32 &Value) = 0;
    virtual HRESULT get_visibleLayersToolbar(qint32 &Value) = 0;
    virtual HRESULT put_visibleLayersToolbar(qint32 Value) = 0;
    // The owning map window's members of one table: RetValue is their outcome.
    virtual HRESULT setColorByExpressionForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ColorTransfer,
                                                 const QString &Expression, HRESULT &RetValue) = 0;
    virtual HRESULT defaultViewForTable(qint32 Flags, const OleVariant &Table, HRESULT &RetValue) = 0;
    virtual HRESULT beginUpdate() = 0;
    virtual HRESULT endUpdate() = 0;
    // Flags bit 0: after Target, else before it. RetValue 0 moved, 1 not moved, E_UNEXPECTED.
    virtual HRESULT moveItem(qint32 Flags, const ComPtr<IMapLegendItem> &Source, const ComPtr<IMapLegendItem> &Target,
                             HRESULT &RetValue)
        = 0;
    // Only Flags 0 with a VT_I4/VT_UI4 table id opens the dialog; anything else gives E_INVALIDARG.
    virtual HRESULT propertiesForData(qint32 Flags, const OleVariant &Data, HRESULT &RetValue) = 0;
    virtual HRESULT desriptionForSelectedByDialog(qint32 Flags, HRESULT &RetValue) = 0;
    virtual HRESULT symbolSizeForSelected(qint32 Flags, HRESULT &RetValue) = 0;
    // 0 no layer, 1 a layer not drawn at the current scale, 3 a drawn one.
    virtual HRESULT itemVisibleInfo(qint32 Flags, const OleVariant &Data, qint32 &RetValue) = 0;
};

class TMapLegend : public TAutoObject, public IMapLegend {
public:
    TMapLegend();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;
    void SetLegend(TMapLegend_ *Legend) { FLegend = Legend; }
    TMapLegend_ *Legend() override { return FLegend; }

    HRESULT show() override;
    HRESULT invertVisible() override;
    HRESULT close() override;
    HRESULT get_visible(qint32 &Value) override;
    HRESULT put_visible(qint32 Value) override;
    HRESULT addData(const ComPtr<IMRDataItem> &Data, OleVariant &RetValue) override;
    HRESULT get_Count(qint32 &Value) override;
    HRESULT get_stayOnTop(OleVariant &Value) override;
    HRESULT put_stayOnTop(const OleVariant &Value) override;
    HRESULT get_selected(ComPtr<IMapLegendItem> &Value) override;
    HRESULT put_selected(const ComPtr<IMapLegendItem> &Value) override;
    HRESULT get_visibleToolBar(qint32 &Value) override;
    HRESULT put_visibleToolBar(qint32 Value) override;
    HRESULT setItemsByDialog() override;
    HRESULT get_itemByData(const ComPtr<IMRDataItem> &Data, ComPtr<IMapLegendItem> &Value) override;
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
    HRESULT desriptionForSelectedByDialog(qint32 Flags, HRESULT &RetValue) override;
    HRESULT symbolSizeForSelected(qint32 Flags, HRESULT &RetValue) override;
    HRESULT itemVisibleInfo(qint32 Flags, const OleVariant &Data, qint32 &RetValue) override;

private:
    TMapLegend_ *FLegend = nullptr;

    // The state of the legend's layer kind (the one of the kinds in the order of the getters above): 1 when it
    // is the state Which (0, -1 or +1).
    HRESULT VisibleState(int Kind, qint32 Which, qint32 &Value);
};
