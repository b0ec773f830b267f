// What a legend asks of its map window: the application (as the legend's host), the map control, redraws of the
// map and its preview, the window's coordinate system and scale, and the parts of the window's form that hold the
// legend. The map window implements this and hands itself to the legend it owns.
#pragma once

#include "outside/uMirOcxIntf.h"
#include "platform/uComObj.h"
#include "platform/uTypes.h"

#include <QPointer>
#include <Qt>
#include <functional>

class ILegendHost;
class QDockWidget;
class QObject;
class QToolBar;
class QWidget;
class TUniTreeView;

// The widgets of the map window's form that hold the legend (nil where the form has none).
struct TLegendFormParts {
    QWidget *Form = nullptr;               // the form itself (owner of the legend's dialogs)
    QDockWidget *Panel = nullptr;          // the legend panel
    TUniTreeView *Tree = nullptr;          // the legend tree on it
    QToolBar *ToolBar = nullptr;           // the legend's tool bar
    QToolBar *LayersToolBar = nullptr;     // the tool bar of the per-kind visibility
    // The form's four dock areas, the parents of a docked panel.
    QWidget *DockLeft = nullptr, *DockTop = nullptr, *DockRight = nullptr, *DockBottom = nullptr;
};

// The legend's handlers of the mouse, drag and close events of its panel; empty handlers unhook them.
struct TLegendPanelEvents {
    std::function<void(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift)> MouseDown;
    std::function<void(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)> MouseMove;
    std::function<void(int X, int Y)> MouseUp;
    // True when a drag from Source may drop on the legend.
    std::function<bool(QObject *Source)> DragOver;
    std::function<void(QObject *Source)> DragDrop;
    std::function<void()> PanelClose;
};

class ILegendWindow {
public:
    // The application as the legend sees it; nil without one.
    virtual ILegendHost *LegendHost() = 0;
    // The window's map control; empty while it has none.
    virtual ComPtr<IMirOcxCtr> Ocx() const = 0;
    // Redraws the map.
    virtual void Refresh() = 0;
    // The current map scale (0 without a control).
    virtual double Scale() const = 0;
    // The window's coordinate-system id.
    virtual qint32 LegendCSID() const = 0;
    // The preview window draws again; the preview follows a fit of the whole map.
    virtual void InvalidatePreview() = 0;
    virtual void PreviewAfterFitAll() = 0;
    // True once, for the first data added to a new window: the map is fitted to it then.
    virtual bool TakeAutoFitPending() = 0;
    // The legend changed what the window shows.
    virtual void SetLegendChanged() = 0;
    // The next colour of the map windows' layer palette (a new layer's colour).
    virtual TColor NextLayerColor() = 0;
    // The form's legend widgets, and the legend's handlers of its panel's events.
    virtual TLegendFormParts LegendFormParts() const = 0;
    virtual void SetLegendEvents(const TLegendPanelEvents &Events) = 0;
    // Docks the legend panel in the form's dock area 1 left, 2 top, 3 right or 4 bottom (others: nothing).
    virtual void DockLegendPanel(qint32 Area) = 0;

protected:
    ~ILegendWindow() = default;
};
