// The entries of the layer property dialogs that the legend calls. Each dialog's own module sets its entry; an
// entry that is not set means the dialog is not available, and the commands that open it stay disabled. Tests put
// recording doubles here.
#pragma once

#include <QList>
#include <functional>

class QWidget;
class TMapLegend_;
class TMapLegendItem_;
class TMirel32_;

// The common kinds of the multi-layer property dialog (TMLPrp_Vector).
enum : int {
    mlpPoints = 1,
    mlpLines = 2,
    mlpAreas = 3,
    mlpBinRasters = 4,
    mlpColorRasters = 5,
    mlpMapSheets = 6,
    mlpGrids = 7,
    mlpTexts = 8,
};

struct TLayerDialogs {
    // The properties of one layer (owner, layer, out redraw flag, page): true on OK or on the apply result 100,
    // which the out flag reports.
    using TEditItem = std::function<bool(QWidget *Owner, TMapLegendItem_ *Layer, bool &Redraw, int Page)>;
    static inline TEditItem EditMLItemPropertiesByDialog;

    // The properties of several layers of one common kind (kind, form, application, layers, in/out flag: on entry
    // it shows the Refresh button, on return it is true only after the result 100): true on OK or 100.
    using TEditItems = std::function<bool(int Kind, QWidget *Form, TMirel32_ *Application,
                                          const QList<TMapLegendItem_ *> &Layers, bool &Refresh)>;
    static inline TEditItems TMLPrp_Vector;

    // Visibility and scale range of layers of mixed kinds: true on OK.
    using TMinMaxScale =
        std::function<bool(QWidget *Form, TMirel32_ *Application, const QList<TMapLegendItem_ *> &Layers)>;
    static inline TMinMaxScale TMLItemsMinMaxScaleF;

    // The raster edges of several rasters: true on OK.
    static inline TMinMaxScale TMLItemsRasterEdgesF;

    // The modal legend manager of one legend.
    using TLegendManager = std::function<void(QWidget *Owner, TMapLegend_ *Legend)>;
    static inline TLegendManager TLegendMgrF;

    static bool HasItemDialog() { return bool(EditMLItemPropertiesByDialog); }
    static bool HasItemsDialogs() { return bool(EditMLItemPropertiesByDialog) && TMLPrp_Vector && TMLItemsMinMaxScaleF; }
    static bool HasLegendManager() { return bool(TLegendMgrF); }
};
