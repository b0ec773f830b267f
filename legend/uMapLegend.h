// The legend of a map window: its layers in legend order, each with its caption and whether the window's preview
// draws it.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TMapLegend_;

class TMapLegendItem_ {
public:
    TMapLegendItem_(TMapLegend_ *Legend, const QString &Caption, bool ShowInPreview);

    TMapLegend_ *Legend = nullptr;
    QString Caption;
    // The data-tree item the layer shows (nil when none).
    const void *DataItem = nullptr;

    bool ShowInPreview() const { return FShowInPreview; }
    // A different flag is stored, the project is marked modified and the preview is invalidated; an equal one
    // changes nothing.
    void SetShowInPreviewWindow(bool Flag);

private:
    bool FShowInPreview = true;
};

class TMapLegend_ {
public:
    TMapLegend_() = default;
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

    // Flags 0 toggles between the full-screen and the normal layout; other flags do nothing.
    void FullScreen(int Flags)
    {
        if (Flags == 0)
            FullScreenLayout = !FullScreenLayout;
    }
    bool FullScreenLayout = false;

private:
    std::vector<std::unique_ptr<TMapLegendItem_>> FItems;
};
