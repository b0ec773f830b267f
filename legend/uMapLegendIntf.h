// The automation interfaces of a legend layer (IMapLegendItem) and of a legend (IMapLegend). The automation's twin
// classes implement them; a legend and its layers make their twins through the makers the automation registers
// (TMapLegend_::TwinMaker, TMapLegendItem_::TwinMaker) and link them with SetLegend / SetItem.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QString>

class TMapLegendItem_;
class TMapLegend_;
class IMRDataItem;
class IMRColorTransferItem;
class IViewEntry;

class IMapLegendItem : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMapLegendItem";
    virtual TMapLegendItem_ *Item() = 0;
    // Links the twin to its layer (nil: the layer is gone).
    virtual void SetItem(TMapLegendItem_ *Item) = 0;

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

class IMapLegend : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMapLegend";
    virtual TMapLegend_ *Legend() = 0;
    // Links the twin to its legend (nil: the legend is gone).
    virtual void SetLegend(TMapLegend_ *Legend) = 0;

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
