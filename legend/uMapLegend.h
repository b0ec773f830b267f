// The legend of a map window: its layers in legend order, each with its caption and whether the window's preview
// draws it.
#pragma once

#include "automation/uDataTreeAuto.h"
#include "automation/uMapLegendAuto.h"
#include "outside/uMRKDGIntf.h"
#include "outside/uMirOcxIntf.h"

#include <QDomDocument>
#include <QDomElement>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TMapLegend_;
class TMapWindow_;
class TDataItem_;
class TPopupMenuEx;

class TMirel32_;
class IMapLegendItem;
class IMRKDGDef;
class ITSimpleFeatureTable;

class TMapLegendItem_ {
public:
    explicit TMapLegendItem_(TMapLegend_ *Legend);
    TMapLegendItem_(TMapLegend_ *Legend, const QString &Caption, bool ShowInPreview);
    ~TMapLegendItem_();
    TMapLegendItem_(const TMapLegendItem_ &) = delete;
    TMapLegendItem_ &operator=(const TMapLegendItem_ &) = delete;

    // ---- fields
    // The data the layer shows, as given to Init (a feature table, raster, grid, map sheet, WMS or annotation
    // layer).
    ComPtr<IUnknown> DataEntry;
    // The data-tree item the layer shows (nil for a layer without one).
    TDataItem_ *DataItem = nullptr;
    bool DataTextStyle = false;
    // The layer's caption in the legend.
    QString Description;
    // 1 on, 0 off: the layer's own choice.
    qint32 DefaultVisible = 1;
    ComPtr<IMRKDGDef> KDGDefinition;
    // Display-defaults code of the initialiser or default view.
    qint32 Type = 0;
    bool Locatable = false;
    ComPtr<IMapLegendItem> AutomationTwin;
    TMapLegend_ *Legend = nullptr;
    bool ShowInPreviewWin = false;
    bool ShowColItem = false;
    bool ShowSymItem = false;
    qint32 Supplement = 0;
    qint32 ZoomSavedVisibility = 0;
    // The view entries: the main one (in the map control's view collection), the three description entries,
    // "Select", "UnSelect" and the saved copy of the main one; each but the main one may be absent.
    ComPtr<IViewEntry> MainEntry, DescriptionEntry, Description2Entry, Description3Entry, SelectEntry,
        UnSelectEntry, SavedEntry;
    bool DescriptionShown = false, Description2Shown = false, Description3Shown = false;
    // Check mark and check-enabled state of the layer's legend node.
    bool NodeChecked = true, NodeCheckEnabled = true;
    // Older names the map windows use.
    QString &Caption = Description;
    ComPtr<IViewEntry> &ViewEntry = MainEntry;
    ComPtr<IViewEntry> &ViewEntryCopy = SavedEntry;

    // ---- the layer model
    // Binds the layer to Data and builds its view entries; true when a main entry exists afterwards.
    bool Init(const ComPtr<IUnknown> &Data);
    void Remove();
    void SaveViewEntryCopy();
    void RestoreLookFromCopy();
    void ApplyUnselectedLook();
    void CreateKDGDefinition();
    void ClearKDGDefinition();
    void PrepareKDGExpressions();
    void NotifyMapChanged();
    // Gives the name to every view entry of the layer that exists.
    void SetEntryNames(const QString &Name);
    qint32 HideBorder();
    void FixStandardSymbolTransfer();
    // True when the layer shows the cartodiagram of that number.
    bool ShowsKDG(qint32 Number) const;

    // ---- provider tests (a nil entry gives false)
    static bool IsMirelBlock(const ComPtr<IUnknown> &Data);
    static bool IsSHP(const ComPtr<IUnknown> &Data);
    static bool IsDGN(const ComPtr<IUnknown> &Data);
    static bool IsDatabaseSource(const ComPtr<IUnknown> &Data);
    static bool IsMapInfo(const ComPtr<IUnknown> &Data);
    static bool IsDWG(const ComPtr<IUnknown> &Data);
    static bool IsVYK(const ComPtr<IUnknown> &Data);
    static bool IsGML(const ComPtr<IUnknown> &Data);
    static bool IsAtlasDMT(const ComPtr<IUnknown> &Data);
    static bool IsMdbBlock(const ComPtr<IUnknown> &Data);
    static bool IsRaster(const ComPtr<IUnknown> &Data);
    static bool IsGrid(const ComPtr<IUnknown> &Data);
    static bool IsMapSheet(const ComPtr<IUnknown> &Data);
    static bool IsAnnotation(const ComPtr<IUnknown> &Data);
    bool IsTextTable() const;

    // ---- initialisers
    bool InitMirelBlock(const ComPtr<IUnknown> &Data);
    bool InitSHP(const ComPtr<IUnknown> &Data);
    bool InitDGN(const ComPtr<IUnknown> &Data);
    bool InitDatabaseTable(const ComPtr<IUnknown> &Data);
    bool InitMapInfo(const ComPtr<IUnknown> &Data);
    bool InitDWG(const ComPtr<IUnknown> &Data);
    bool InitVYK(const ComPtr<IUnknown> &Data);
    bool InitAtlasDMT(const ComPtr<IUnknown> &Data);
    bool InitRaster(const ComPtr<IUnknown> &Data);
    bool InitGrid(const ComPtr<IUnknown> &Data);
    bool InitMapSheet(const ComPtr<IUnknown> &Data);
    bool InitWMSLayer(const ComPtr<IUnknown> &Data);
    bool InitAnnotation(const ComPtr<IUnknown> &Data);
    bool DefaultShowInPreview(const ComPtr<IUnknown> &Data) const;
    void CreateDescriptionEntries(const ComPtr<IUnknown> &Data);
    ComPtr<IViewEntry> GetDescription3Entry();
    bool BuildAnnotationView();

    // ---- default views (least versions: the basic look of each kind)
    bool BuildDatabaseTableView();
    bool BuildDGNView();
    bool BuildMapInfoView();
    bool BuildDWGView();
    bool BuildMirelBlockView();
    bool BuildVYKView();
    bool BuildSHPView();
    bool BuildRasterView();
    bool BuildGridView();
    bool BuildMapSheetView();
    bool BuildWMSLayerView();
    // Default maximum scales of grid and map-sheet layers (0: no limit).
    qint32 GridDefaultMaxScale() const;
    qint32 MapSheetDefaultMaxScale() const;
    // The grid rule: the smaller cell distance times the factor, to the nearest integer (halves to even); in a
    // geographic system (ID above 2000) the degrees are turned into metres before rounding.
    static qint32 GridMaxScaleFor(double HDistance, double VDistance, qint32 Factor, qint32 CSID);
    // Gives a selection entry its colour or symbol: a constant through the standard transfer, or for a negative
    // value the main entry's own source.
    void SetSelectionColor(const ComPtr<IViewEntry> &Entry, qint32 Color);
    void SetSelectionSymbol(const ComPtr<IViewEntry> &Entry, qint32 Symbol);
    // Applies the project definition's look of the table to Entry (the layer's main entry); nothing without one.
    void ApplyTableDefinition(const ComPtr<ITSimpleFeatureTable> &Data, const ComPtr<IViewEntry> &Entry,
                              bool ApplyColour, bool ApplySymbol);
    // The text alignment code of a description position 0..8 (other values: 8).
    static qint32 DescriptionAlignment(qint32 Position);
    // The kind code of a table's database (0 when unknown); replaceable so that callers can supply it.
    static std::function<qint32(const ComPtr<ITSimpleFeatureTable> &)> DatabaseKindCode;

    // ---- state
    qint32 GetVisibilityState() const;
    bool Visible() const { return GetVisibilityState() > 0; }
    bool IsEntryShown() const;
    qint32 Index() const;
    qint32 EntryIndex() const;
    TMirel32_ *GetApplication() const;
    TDataItem_ *GetDataTreeItem() const;
    TColor GetDataColor() const;
    qint32 GetDataSymbol() const;
    qint32 LayerOrderKind() const;
    qint32 LayerOrderIndex() const;
    bool IsMirelBlockData() const { return IsMirelBlock(DataEntry); }
    bool ShowInPreview() const { return ShowInPreviewWin; }

    // ---- setters
    void SetDescription(const QString &Text);
    void SetLocatable(bool Value);
    // A different flag is stored, the project is marked modified and the preview is invalidated; an equal one
    // changes nothing.
    void SetShowInPreviewWindow(bool Flag);
    void SetVisible(bool Value);
    void Assign(const TMapLegendItem_ *Source);
    // Rebuilds the layer's legend node (least: counted by the legend).
    void RefreshNode(bool WithContent, bool Expand);
    // Moves the settings of an entry read from the project file into one of the layer's entries (nil: the main
    // entry); transfers are not moved.
    void CopyLoadedEntrySettings(const ComPtr<IViewEntry> &Loaded, const ComPtr<IViewEntry> &Target,
                                 bool IsDescription);

private:
    bool InitFeatureTable(const ComPtr<IUnknown> &Data, qint32 Kind, bool DescriptionsFirst,
                          bool (TMapLegendItem_::*Builder)(), bool TextCase);
    void SetDescriptionDefaults(const ComPtr<IViewEntry> &Entry, const ComPtr<ITSimpleFeatureTable> &Table,
                                qint32 StyleNumber);
    qint32 WindowCSID() const;
    OleVariant TransformationTo(qint32 CSID) const;
    void MarkModified();
    void InvalidatePreview();
};

// Copies of view-entry properties from Source to Target, each with its own list (transfers and other objects by
// reference).
void CopyViewEntryFull(const ComPtr<IViewEntry> &Source, const ComPtr<IViewEntry> &Target);
void CopyViewEntryDisplay(const ComPtr<IViewEntry> &Source, const ComPtr<IViewEntry> &Target);
void CopyViewEntryToSelectionEntry(const ComPtr<IViewEntry> &Source, const ComPtr<IViewEntry> &Target);

class TMapLegend_ {
public:
    explicit TMapLegend_(TMapWindow_ *MapWindow = nullptr)
        : MapWindow(MapWindow)
    {
    }
    TMapWindow_ *MapWindow = nullptr;
    // The legend panel (the map window's tbMapLegend) and the legend's popup menu.
    QPointer<QWidget> Panel;
    TPopupMenuEx *PopupMenu = nullptr;
    // A drag of layers in progress.
    bool Dragging = false;
    bool Closed = false;
    int UpdateCount = 0;
    void BeginUpdate() { ++UpdateCount; }
    void EndUpdate() { if (UpdateCount > 0) --UpdateCount; }
    void CancelDrag() { Dragging = false; }
    // The caption of the legend panel.
    void SetCaption(const QString &Caption);
    // With Flag 0 the first call hides the legend panel, the next shows it; other flags do nothing.
    void ToggleForFullScreen(qint32 Flag);
    void Close() { Closed = true; }
    // The "MapLegend" element: the layers' captions and preview flags.
    bool LoadFromXML(const QDomElement &Element);
    bool SaveToXML(QDomDocument &Document, QDomElement &Parent) const;
    // Rebuilds this legend with the layers of another and takes over its panel's visibility.
    void CopyFrom(const TMapLegend_ *Other);
    // The layer of a data-tree item; nil when none.
    TMapLegendItem_ *ItemByData(const TDataItem_ *Item) const;
    // Adds a layer for a data-tree item (nothing when it is there already).
    TMapLegendItem_ *AddDataItem(TDataItem_ *Item);
    void RenameData(TDataItem_ *Item, const QString &OldName, const QString &NewName);
    void RefreshKDG(qint32 Number) { }
    // Takes the layer's entries out of the view collection and frees it.
    void DeleteItem(TMapLegendItem_ *Item);
    // The layer-order code of a main entry (1 points ... 10 colour rasters; 0 for none).
    static qint32 LayerOrderCode(const ComPtr<IViewEntry> &Entry, const TMapLegendItem_ *Layer);
    void SetDefaultView(const QList<TMapLegendItem_ *> &Layers) { }
    TMapLegend_(const TMapLegend_ &) = delete;
    TMapLegend_ &operator=(const TMapLegend_ &) = delete;

    // Called when a layer's preview flag changed: marks the project modified.
    std::function<void()> OnModified;
    // Called when the preview must be drawn again.
    std::function<void()> OnInvalidatePreview;

    int Count() const { return int(FItems.size()); }
    // Nil for an index outside the list.
    TMapLegendItem_ *GetItemByIndex(int Index) const;
    TMapLegendItem_ *Add(const QString &Caption, bool ShowInPreview = true);
    // Rebuilds the legend node of the layer at Node (a first-level node: the layer's index); nothing when no layer
    // owns it. Counted in NodeRefreshes.
    void RefreshItemByNode(int Node);
    int NodeRefreshes = 0;

    // ---- data of the data tree in the legend
    // Adds the layers of a data-tree item (a table or a raster: one layer; a database: one per table) with their
    // view entries in the window's map control; false when nothing was added.
    bool AddData(const ComPtr<IMRDataItem> &Data);
    bool AddDataByKind(const ComPtr<IMRDataItem> &Data, const OleVariant &Argument);
    // Removes the layers of the item and of the items below it, with their view entries; false when none.
    bool RemoveData(const ComPtr<IMRDataItem> &Data);
    // The same for an item being closed.
    void RemoveClosedData(const ComPtr<IMRDataItem> &Data);
    // Shows or hides the layers of the item.
    void SetVisibleForData(const ComPtr<IMRDataItem> &Data, bool Shown);
    // True when a layer's view entry draws with that transfer (Transfer1 colours, Transfer2 symbols).
    bool UsesColorTransfer(const ComPtr<IUnknown> &Transfer) const;
    bool UsesSymbolTransfer(const ComPtr<IUnknown> &Transfer) const;
    // The per-kind visibility: -1 forced hidden, 0 each layer's own, 1 forced shown.
    // The layer's main view entry in the window's map control, for a table or raster item (nothing without a
    // control or for other items).
    void CreateLayerEntries(TMapLegendItem_ *Layer);
    qint32 VisibleAreas = 0, VisiblePoints = 0, VisibleTexts = 0, VisibleLines = 0, VisibleRastersB = 0,
           VisibleRastersC = 0, VisibleGrids = 0, VisibleMapSheets = 0;


private:
    std::vector<std::unique_ptr<TMapLegendItem_>> FItems;
    bool FHiddenForFullScreen = false;
};
