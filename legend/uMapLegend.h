// The legend of a map window: its layers in legend order, each with its caption and whether the window's preview
// draws it.
#pragma once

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


private:
    std::vector<std::unique_ptr<TMapLegendItem_>> FItems;
    bool FHiddenForFullScreen = false;
};
