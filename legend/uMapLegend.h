// The legend of a map window: its layers in legend order, each with its caption and whether the window's preview
// draws it.
#pragma once

#include "foundation/uXmlNodes.h"
#include "legend/uLegendDataTree.h"
#include "legend/uLegendHost.h"
#include "legend/uLegendWindow.h"
#include "legend/uMapLegendIntf.h"
#include "project/uMRDataTreeIntf.h"
#include "outside/uMRKDGIntf.h"
#include "outside/uMirOcxIntf.h"
#include "outside/uMRTransferIntf.h"
#include "foundation/uImageList.h"
#include "foundation/UniList.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TMapLegend_;
class TPopupMenuEx;
class TNodePoint;
struct TMapLegendBitmapRequests;
class TUniTreeView;
class QObject;

class ILayerDialogsHost;
class IMRKDGDef;
class TColorTransferItem;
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
    ILegendDataItem *DataItem = nullptr;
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
    // The node holds its samples; false while a vector layer's node holds only the placeholder line, whose content
    // is made when the node is first expanded.
    bool NodeContent = true;
    // A layer whose data did not open when the legend was read, or of which no layer could be made: its element
    // as the project file had it (null for every other layer). Such a layer has neither data nor entries; it shows
    // greyed with its caption, kind and stored check mark, its tooltip says why (KeptReason: the missing file or
    // the failure), it is written back as read, and it becomes the layer the element describes once its data is
    // there (TMapLegend_::ReviveKeptLayers).
    QDomElement KeptElement;
    QString KeptReason;
    // The names of the settings its entries read that this version does not know (kept and written back).
    QStringList UnknownSettings;
    // The attributes and child elements of its element that this version does not know, written back as read.
    QList<std::pair<QString, QString>> UnknownAttributes;
    QList<QDomElement> UnknownElements;
    // The transfer references of its stored entries that name no transfer of the project's lists (Property: the
    // number of the entry's Transfer property; InPlace: the transfer the entry was left with). Each is written back
    // as read while the entry still has the transfer it was left with.
    struct TKeptTransferRef {
        const IViewEntry *Entry = nullptr;
        qint32 Property = 0;
        QString Text;
        ComPtr<IUnknown> InPlace;
    };
    QList<TKeptTransferRef> KeptTransferRefs;
    // A source mode of the main entry stored as something other than a number (the entry cannot hold it): the
    // entry holds -1 (a mode outside the table, drawn as a constant of its value) and the file gets the stored
    // element's type and value back while the entry still holds -1.
    struct TKeptMode {
        QString Name, Dtv, Text;
    };
    QList<TKeptMode> KeptModes;
    // The expression IDs its entries read that named no expression of the project, by entry and element: kept and
    // written back while the value holds no other expression.
    QHash<QString, qint32> KeptExpressionRefs;
    bool Unavailable() const { return !KeptElement.isNull(); }
    // Older names the map windows use.
    QString &Caption = Description;
    ComPtr<IViewEntry> &ViewEntry = MainEntry;
    ComPtr<IViewEntry> &ViewEntryCopy = SavedEntry;

    // ---- the layer model
    // Binds the layer to Data and builds its view entries; true when a main entry exists afterwards. Data that
    // declare a coordinate system no id stands for are drawn as they are, which the message pane says once per
    // file.
    bool Init(const ComPtr<IUnknown> &Data);
    void ReportUnrecognisedSystem(const ComPtr<IUnknown> &Data);
    void Remove();
    void SaveViewEntryCopy();
    void RestoreLookFromCopy();
    void ApplyUnselectedLook();
    void CreateKDGDefinition();
    void ClearKDGDefinition();
    void PrepareKDGExpressions();
    // Names in the message pane, once each, the cartodiagram's segments whose expressions do not read.
    void ReportBrokenKDGSegments();
    QSet<QString> ReportedKDGSegments;
    void NotifyMapChanged();
    // Gives the name to every view entry of the layer that exists.
    void SetEntryNames(const QString &Name);
    qint32 HideBorder();
    void FixStandardSymbolTransfer();
    // True when the layer shows the cartodiagram of that number.
    bool ShowsKDG(qint32 Number) const;
    // True when a value of its entries is drawn by the named expression of that ID.
    bool UsesExpression(qint32 ID) const;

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
    // The application as the layer dialogs see it, and the legend's host; nil without a map window.
    ILayerDialogsHost *GetApplication() const;
    ILegendHost *Host() const;
    ILegendDataItem *GetDataTreeItem() const;
    TColor GetDataColor(const QString &Column = QStringLiteral("_COLOR")) const;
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
    // Rebuilds the layer's legend node (UpdateTree: inside one update of the tree; WithContent false gives a
    // vector layer only a placeholder line).
    void RefreshNode(bool UpdateTree, bool WithContent);
    // Moves the settings of an entry read from the project file into one of the layer's entries (nil: the main
    // entry); transfers are not moved.
    void CopyLoadedEntrySettings(const ComPtr<IViewEntry> &Loaded, const ComPtr<IViewEntry> &Target,
                                 bool IsDescription);

    // ---- legend node and order
    // The layer's root node in the legend tree (nil without a tree).
    TNodePoint *Node = nullptr;
    // The layer-order code of the main entry, kept by the legend (-1 not known yet) with the entry it was read from.
    qint32 OrderCode = -1;
    const IViewEntry *OrderCodeOf = nullptr;
    void MoveUp();
    void MoveDown();
    void BringToFront();
    void MoveToIndex(qint32 NewIndex, bool Redraw);
    void SendToBack();

    // ---- node content (uMapLegendNodes.cpp)
    void BuildRasterNode();
    void BuildVectorNode(bool WithContent);
    void BuildMapSheetNode();
    void BuildTextNode();
    void BuildGridNode();
    void BuildWMSNode();
    void BuildAnnotationNode();
    void BuildColorClassItems();
    void BuildSymbolClassItems();
    void BuildSingleSample();
    void BuildKDGNodes(const ComPtr<IMRKDGDef> &KDG);
    bool HasColorClasses() const;
    bool HasSymbolClasses() const;
    bool ColorFromColorColumn() const;
    bool SymbolFromSymbolColumn() const;
    // White, or black for a colour whose red, green and blue all exceed 200.
    static TColor SampleBackgroundColor(TColor Color);

    // ---- look setters (uMapLegendLook.cpp): 0 done (also when the transfer selector names no transfer: nothing is
    // changed then), 1 not for this layer, E_UNEXPECTED on a failure. Transfer selector: -2 the list's default
    // item, -1 the application's standard transfer, 0 and more the item at that index.
    HRESULT SetColor(qint32 Color);
    HRESULT SetColorByDBField(const QString &DBField, qint32 Transfer);
    HRESULT SetSymbolByDBField(const QString &DBField, qint32 Transfer);
    HRESULT SetBorderColor(qint32 Color);
    HRESULT SetBorderColorByDBField(const QString &DBField, qint32 Transfer);
    HRESULT SetBorderSymbolByDBField(const QString &DBField, qint32 Transfer);
    HRESULT SetPointAngle(double Angle);
    HRESULT SetPointAngleByDBField(const QString &DBField);
    // The item of the application's colour transfer list whose transfer the main entry draws its colours with; nil
    // for none or a transfer that is not in the list.
    TColorTransferItem *GetColorTransferItem() const;
    // Opens the layer property dialog on this layer; its result.
    qint32 SetPropertiesByDialog();

    // ---- persistence in the project file and view option sets (uMapLegendXML.cpp, uMapLegendSets.cpp)
    // Appends one "MapLegendItem" element to Parent; false when writing failed part-way.
    // Appends the layer's element to Parent, a DOM node or an element of a light output tree.
    bool SaveToXML(const TXmlOut &Parent);
    // Reads the layer's "MapLegendItem", an element of the DOM or of a light tree (the project file's reading).
    void LoadFromXML(const TXmlNode &Element);
    void ReadTransferRefs(const ComPtr<IViewEntry> &Entry, const TXmlNode &EntryElement, bool StyleFlag);
    // Names in the message pane, once each, the stored values of the main entry's colour and symbol that the layer
    // cannot draw as they are stored, and says how it is drawn: a transfer reference the project does not hold, a
    // mode outside the table of sources, a column its table lacks.
    void ReportStoredLooks();
    void ReadExpressionRefs(const ComPtr<IViewEntry> &Entry, const TXmlNode &EntryElement);
    void ReadDescriptionExpression(const ComPtr<IViewEntry> &Entry, const TXmlNode &EntryElement);
    void ReadKDG();
    void WriteExpressionRefs(const TXmlOut &EntryElement);
    void WriteDescriptionExpression(const ComPtr<IViewEntry> &Entry, const TXmlOut &EntryElement);
    // The appliers of the automation's view option sets; each answers an HRESULT-style code.
    HRESULT SetViewSet(const OleVariant &Set);
    HRESULT SetColorSet(const OleVariant &Set);
    HRESULT SetSymbolSet(const OleVariant &Set);
    HRESULT SetOtherSet(const OleVariant &Set);
    HRESULT SetSelSet(const OleVariant &Set);
    HRESULT SetDescrSet(const OleVariant &Set, const OleVariant &Texts);
    bool ApplySymbolNumber(qint32 Number);
    // ---- end of persistence and view option sets

    // Makes the automation twin of a new layer; set by the automation. Without it a layer has no twin.
    static inline std::function<ComPtr<IMapLegendItem>()> TwinMaker;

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
    // Builds the legend of a map window on its form's legend panel and tree (a nil window: a legend without panel,
    // tree or control).
    explicit TMapLegend_(ILegendWindow *MapWindow = nullptr);
    ~TMapLegend_();
    TMapLegend_(const TMapLegend_ &) = delete;
    TMapLegend_ &operator=(const TMapLegend_ &) = delete;

    // ---- fields
    // List index of the layer a drag in the tree started from; -1 when no drag is pending.
    qint32 DragIndex = -1;
    // The mouse moved with the left button held since the drag started.
    bool Dragging = false;
    // The map window form's legend panel tbMapLegend (not owned).
    QPointer<QWidget> Panel;
    // 0 normal, 1 hidden for the full-screen mode, 2 closed by the user.
    qint32 FullScreenStatus = 0;
    // The 22 node pictures MLI_..., 22 x 22 (indexes: see the MLI_ constants).
    std::unique_ptr<TImageList> Images;
    // The map window form's legend tree fLegendTree (not owned).
    QPointer<TUniTreeView> Tree;
    // The layers (owned); index 0 is the uppermost layer of the legend.
    QList<TMapLegendItem_ *> Items;
    // Set while the legend is read from the project file or copied from another legend.
    bool Loading = false;
    // While LoadFromXML reads the layers: the first layer of each data item, so that finding the layer of each
    // element's data does not go through all the layers read so far. Reading adds to it; any other change of the
    // list drops it (ItemByData then looks through the list).
    std::unique_ptr<QHash<const ILegendDataItem *, TMapLegendItem_ *>> LoadIndex;
    ComPtr<IMapLegend> AutomationTwin;
    // The map window that owns the legend (nil: a legend without window).
    ILegendWindow *MapWindow = nullptr;
    // The application's popup menu "windowMapLegend" (not owned).
    TPopupMenuEx *PopupMenu = nullptr;
    // The layer whose node was selected last.
    TMapLegendItem_ *SelectedItem = nullptr;
    // Paints the node samples (paint mode 2).
    ComPtr<ISymbolPaint> SymbolPainter;
    // The per-kind visibility: -1 all hidden, 0 each layer by its own choice, 1 all shown.
    qint32 VisibleAreas = 0, VisibleRastersB = 0, VisibleRastersC = 0, VisibleGrids = 0, VisibleLines = 0,
           VisibleMapSheets = 0, VisiblePoints = 0, VisibleTexts = 0;

    // ---- construction and lifetime
    // Makes this legend a copy of another one (a duplicated map window).
    void CopyFrom(const TMapLegend_ *Other);
    // Removes and frees all layers with their entries in the view collection, in time linear in the layers.
    void Clear();
    // While Clear frees the layers (each does not refresh the application's objects; Clear does once).
    bool Clearing() const { return FClearing; }

    // ---- adding data
    bool AddData(const ComPtr<IMRDataItem> &Data);
    // AddData with the item's interface; false for nil.
    bool AddDataItem(ILegendDataItem *Item);
    // Naming mode 0: "Database.Table"; 1: "Database.Folder.Table" for a table in a folder of a database.
    bool AddDataByKind(const ComPtr<IMRDataItem> &Data, qint32 NamingMode);
    void AddChildItems(const ComPtr<IMRDataItem> &Data);
    // Creates and places one layer; nil when the entry is not connected or gives no layer.
    TMapLegendItem_ *AddLayer(const ComPtr<IUnknown> &DataEntry, const ComPtr<IMRDataItem> &Data,
                              const QString &Description);
    // Places a new layer by the automatic layer order; its index in Items.
    qint32 InsertItem(TMapLegendItem_ *Item);
    qint32 FindInsertPosition(const ComPtr<IViewEntry> &Entry) const;
    // The layer-order code of a main entry (1 points ... 10 colour rasters; 0 for none).
    static qint32 LayerOrderCode(const ComPtr<IViewEntry> &Entry);
    TMapLegendItem_ *FirstItemOfOrderCode(qint32 Code) const;

    // ---- ordering
    // Flags bit 0: after the target, else before it. 0 moved, 1 not moved, E_UNEXPECTED on a failure.
    HRESULT MoveItem(qint32 Flags, const ComPtr<IMapLegendItem> &Item, const ComPtr<IMapLegendItem> &Target);

    // ---- removing and renaming
    void DeleteItem(TMapLegendItem_ *Item);
    void RemoveData(const ComPtr<IMRDataItem> &Data);
    void RemoveSelectedItems();
    void RemoveClosedData(const ComPtr<IMRDataItem> &Data);
    void RenameData(ILegendDataItem *Item, const QString &OldText, const QString &NewText);

    // ---- lookups (first match in list order)
    int Count() const { return int(Items.size()); }
    // Nil for an index outside the list.
    TMapLegendItem_ *GetItemByIndex(int Index) const;
    qint32 IndexOf(const TMapLegendItem_ *Item) const { return qint32(Items.indexOf(Item)); }
    TMapLegendItem_ *ItemByData(const ComPtr<IMRDataItem> &Data) const;
    // The data-tree item of an automation twin; nil for nil, a gone item or a legend without host.
    ILegendDataItem *DataItemOf(const ComPtr<IMRDataItem> &Data) const;
    TMapLegendItem_ *ItemByData(const ILegendDataItem *Item) const;
    TMapLegendItem_ *ItemByInterface(const ComPtr<IMapLegendItem> &Twin) const;
    TMapLegendItem_ *ItemByTableID(qint32 TableID) const;
    TMapLegendItem_ *ItemByFeatureTable(const ComPtr<ITSimpleFeatureTable> &Table) const;
    TMapLegendItem_ *ItemByRasterFile(const QString &FileName) const;
    TMapLegendItem_ *ItemBySymbolCode(qint32 Number, qint32 GeometryKind) const;
    TMapLegendItem_ *ItemOfNode(TNodePoint *Node) const;
    TMapLegendItem_ *ItemOfRootNode(TNodePoint *Node) const;
    // 0 no layer, 1 a layer not drawn at the current scale, 3 a drawn one.
    qint32 ItemVisibleInfo(const OleVariant &Value) const;
    QWidget *GetPanel() const { return Panel; }
    // The application as the layer dialogs see it, and the legend's host; nil without a map window.
    ILayerDialogsHost *GetApplication() const;
    ILegendHost *Host() const;

    // ---- the map window's walks and helpers
    // Suspends repainting of the tree (nested).
    int UpdateCount = 0;
    void BeginUpdate();
    void EndUpdate();
    void CancelDrag() { Dragging = false; }
    // The caption of the legend panel.
    void SetCaption(const QString &Caption);
    // Hides the panel (the legend's close command), re-resolves the kernel's objects of the active map window and
    // marks the project modified.
    void Close();
    // The "MapLegend" element of the project file (uMapLegendXML.cpp), of a DOM or a light tree: a light one's
    // layers are read one at a time, each through a DOM copy of its element only.
    bool LoadFromXML(const TXmlNode &Element);
    bool SaveToXML(QDomDocument &Document, QDomElement &Parent) const;
    // Writes the legend's content into its element (a DOM element or a light one).
    bool SaveToXML(const TXmlOut &Legend) const;
    // Gives the layers that show the project's cartodiagram of that number a fresh copy of its definition.
    void RefreshKDG(qint32 Number);
    // The default look of each listed layer by its data's provider (layers of other providers are skipped).
    void SetDefaultView(const QList<TMapLegendItem_ *> &Layers);
    // Appends a layer without data or entries (with its node at the bottom of the tree).
    TMapLegendItem_ *Add(const QString &Caption, bool ShowInPreview = true);
    // Shows or hides the layers of the item and of the items below it.
    void SetVisibleForData(const ComPtr<IMRDataItem> &Data, bool Shown);
    // True when a layer's view entry draws with that transfer (Transfer1 colours, Transfer2 symbols).
    bool UsesColorTransfer(const ComPtr<IUnknown> &Transfer) const;
    bool UsesSymbolTransfer(const ComPtr<IUnknown> &Transfer) const;
    // The map control's view collection; nil without a control.
    ComPtr<IViewColl> ViewColl() const;
    // Marks the project modified.
    void MarkModified();

    // Called when the project is marked modified; the map window assigns it.
    std::function<void()> OnModified;
    // Called when the preview must be drawn again.
    std::function<void()> OnInvalidatePreview;


    // ---- persistence, panel events and commands (uMapLegendXML.cpp, uMapLegendCommands.cpp)
    // Reads one "MapLegendItem": the new layer, or nil when the element is skipped.
    TMapLegendItem_ *LoadItemFromXML(const TXmlNode &Element);
    // True when a "MapLegendItem" shows data that is not open: a source that did not open when the project was
    // read, or a database that is not connected (its tables are not known).
    bool ShowsDataNotOpen(const TXmlNode &Element) const;
    // The data-tree item a "MapLegendItem" names ("Parent" and "Data"); nil when the tree has none.
    ILegendDataItem *DataOfElement(const TXmlNode &Element) const;
    // The WMS server a layer's element names ("Server"); nil when it names none or the tree has none of that name.
    ILegendDataItem *WmsServerOfElement(const TXmlNode &Element) const;
    // The WMS layer of that name below a server (or a layer), depth first; nil when none.
    static ILegendDataItem *WmsLayerBelow(const ILegendDataItem *Server, const QString &Name);
    // True while the WMS server the element names is connecting.
    bool WaitsForWmsServer(const TXmlNode &Element) const;
    // Keeps a "MapLegendItem" that gave no layer as an unavailable layer at the head of the legend (the reading
    // order restores the file's order), with the reason its tooltip gives; the layer keeps a DOM copy of it.
    TMapLegendItem_ *AddKeptLayer(const TXmlNode &Element, const QString &Reason);
    // Why a "MapLegendItem" gave no layer: its data's missing file, data the tree does not hold, or data that gave
    // no layer.
    QString KeptLayerReason(const TXmlNode &Element) const;
    // Each unavailable layer whose data is open now becomes the layer its element describes, at its place and
    // with its look; the data items of the layers made.
    QList<ILegendDataItem *> ReviveKeptLayers();
    // The layers of data closed while the project is open: their elements as they were and their places, so that
    // the data connected again gets them back with their looks (ReviveClosedLayers). Not saved: a project saved
    // while the data is closed holds no layer of it.
    struct TClosedLayer {
        QDomDocument Document;
        QDomElement Element;
        int Place = 0;
    };
    QList<TClosedLayer> ClosedLayers;
    // The closed layers whose data (or data above it) Wanted names and which is connected again come back at their
    // places with their looks; the data items of the layers made.
    QList<ILegendDataItem *> ReviveClosedLayers(const std::function<bool(const ILegendDataItem *)> &Wanted);
    // The legend's line of a layer: greyed and with its reason as tooltip while the layer is unavailable.
    QString NodeHint(TNodePoint *Node) const;
    bool NodeGreyed(TNodePoint *Node) const;
    // Tree and panel events (hooked by the constructor).
    void TreeNodeClickCheck(TNodePoint *Node, bool Checked);
    void TreeNodeSelect(TNodePoint *Node, bool Selected);
    void TreeSetBitmap(TNodePoint *Node);
    void UpdateNodeBitmap(TNodePoint *Node);
    // The deferred bitmap request of that number (the message's first parameter).
    void UpdateNodeBitmapRequest(qint32 Request);
    void TreeDragDrop(QObject *Source);
    void TreeMouseDown(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift);
    void TreeMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
    void TreeMouseUp(int X, int Y);
    void EndDrag();
    void PanelClose();
    // Selection.
    TMapLegendItem_ *Selected() const { return SelectedItem; }
    void SetSelected(TMapLegendItem_ *Item);
    int SelectedCount() const;
    // The layers whose root-level nodes are selected, in list order.
    QList<TMapLegendItem_ *> SelectedItems() const;
    // Per-kind visibility.
    void SetViewAreas(qint32 State);
    void SetViewBinRasters(qint32 State);
    void SetViewColorRasters(qint32 State);
    void SetViewGrids(qint32 State);
    void SetViewLines(qint32 State);
    void SetViewMapSheets(qint32 State);
    void SetViewPoints(qint32 State);
    void SetViewTexts(qint32 State);
    void SaveViewAreasAsDefault();
    void SaveViewBinRastersAsDefault();
    void SaveViewColorRastersAsDefault();
    void SaveViewGridsAsDefault();
    void SaveViewLinesAsDefault();
    void SaveViewMapSheetsAsDefault();
    void SaveViewPointsAsDefault();
    void SaveViewTextsAsDefault();
    void SetVisibleForData(ILegendDataItem *Item, bool Value);
    void SetVisibleForSelection(bool Value);
    // The panel and its toolbars.
    void Show();
    void InvertVisible();
    bool GetVisible() const;
    void SetVisible(bool Value);
    bool GetVisibleToolBar() const;
    void SetVisibleToolBar(bool Value);
    bool GetVisibleLayersToolbar() const;
    void SetVisibleLayersToolbar(bool Value);
    bool GetStayOnTop() const { return true; }
    void SetStayOnTop(bool) { }
    void FullScreenToggle(bool Skip);
    // Dialogs.
    bool ItemPropertiesByDialog(int Index, qint32 Page);
    HRESULT PropertiesForData(qint32 TableID);
    void SetSelectedPropertiesByDialog();
    void ShowLegendManager();
    // Resets of the look.
    void ViewByDefaultSettings();
    void ViewSelectedByDefaultSettings();
    void ViewByZnackyDBF();
    void ViewSelectedByZnackyDBF();
    void ApplyTableDefinitionToItems(const QList<TMapLegendItem_ *> &Layers);
    void ApplyTableDefinitionColors(const QList<TMapLegendItem_ *> &Layers);
    void ApplyTableDefinitionSymbols(const QList<TMapLegendItem_ *> &Layers);
    // Other commands.
    HRESULT SetColorForBinRasters(const OleVariant &Names, TColor Color);
    void ZoomToSelectedInLegend();
    // Zooms the map to the given layers (the others hidden meanwhile), then gives every layer its own shown
    // state back and redraws the map.
    void ZoomToItems(const QList<TMapLegendItem_ *> &Layers);
    std::shared_ptr<TMapLegendBitmapRequests> FBitmapRequests;
    // ---- end of persistence, panel events and commands

    // Makes the automation twin of a new legend; set by the automation. Without it a legend has no twin.
    static inline std::function<ComPtr<IMapLegend>()> TwinMaker;

private:
    // Connects the tree's, the panel's and the form's legend events to the handlers above; UnhookEvents
    // disconnects them.
    void HookEvents();
    void UnhookEvents();
    // A root node for the layer at the index (-1 appends); nothing without a tree.
    void InsertNode(TMapLegendItem_ *Item, int Index);
    void Log(qint32 Level, const QString &Text) const;
    void InvalidatePreview();
    bool FClearing = false;
};

// Indexes of the legend's node pictures.
enum : qint32 {
    MLI_RAS_0 = 0, MLI_RAS_1, MLI_RAS_2, MLI_POINT, MLI_LINE, MLI_AREA, MLI_TEXT, MLI_GRID, MLI_MAPSHEET, MLI_WMS,
    MLI_KDG1, MLI_KDG2, MLI_KDG3, MLI_KDG4, MLI_KDG5, MLI_KDG6, MLI_KDG7, MLI_COLOR, MLI_SYMBOL, MLI_ANOTLAYER,
    MLI_MULTIGEOM, MLI_ANOTTEX, MLI_COUNT
};
// The 22 x 22 picture of a node image (a null image for another index).
QImage LegendNodePicture(qint32 Index);
