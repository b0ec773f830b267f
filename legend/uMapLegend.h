// The legend of a map window: its layers in legend order, each with its caption and whether the window's preview
// draws it.
#pragma once

#include "automation/uDataTreeAuto.h"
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

class TMapLegendItem_ {
public:
    TMapLegendItem_(TMapLegend_ *Legend, const QString &Caption, bool ShowInPreview);

    TMapLegend_ *Legend = nullptr;
    QString Caption;
    // The data-tree item the layer shows (nil for a layer without one).
    TDataItem_ *DataItem = nullptr;
    // The layer's view entries: the main one, "Select", "UnSelect", "Description", "Description2",
    // "Description3" and the saved copy of the main one; each may be absent.
    ComPtr<IViewEntry> ViewEntry, SelectEntry, UnSelectEntry, DescriptionEntry, Description2Entry, Description3Entry,
        ViewEntryCopy;
    // True when the layer shows the cartodiagram of that number.
    bool ShowsKDG(qint32 Number) const { return false; }
    // Gives the name to every view entry of the layer that exists.
    void SetEntryNames(const QString &Name);

    bool ShowInPreview() const { return FShowInPreview; }
    // A different flag is stored, the project is marked modified and the preview is invalidated; an equal one
    // changes nothing.
    void SetShowInPreviewWindow(bool Flag);

private:
    bool FShowInPreview = true;
};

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
