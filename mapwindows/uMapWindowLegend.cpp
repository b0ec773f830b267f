// What the legend asks of its map window (ILegendWindow): the preview, the layer palette and the legend's widgets
// and events on the window's form. (The application's legend host, LegendHost, is in uMapWindow.cpp.)
#include "mapwindows/uMapWindow.h"

#include "mapwindows/uMapWindows.h"

void TMapWindow_::InvalidatePreview()
{
    if (Preview)
        Preview->Invalidate();
}

void TMapWindow_::PreviewAfterFitAll()
{
    if (Preview)
        Preview->AfterFitAll();
}

// Reading the flag consumes it: once it has been set, the first call returns true and the next
// false until it is set again, so a caller that gets true must act on it.
bool TMapWindow_::TakeAutoFitPending()
{
    const bool pending = AutoFitPending;
    AutoFitPending = false;
    return pending;
}

// Without a view collection the answer is colour 0.
TColor TMapWindow_::NextLayerColor()
{
    return Collection ? Collection->NextLayerColor() : 0;
}

// Without a form the parts come back as default-constructed, so a caller must check Form before
// using the rest.
TLegendFormParts TMapWindow_::LegendFormParts() const
{
    TLegendFormParts parts;
    if (TMapWindowF *form = GetForm()) {
        parts.Form = form;
        parts.Panel = form->tbMapLegend;
        parts.Tree = form->fLegendTree;
        parts.ToolBar = form->cbToolBar;
        parts.LayersToolBar = form->tbMWVisible;
        parts.DockLeft = form->DockLeft;
        parts.DockTop = form->DockTop;
        parts.DockRight = form->DockRight;
        parts.DockBottom = form->DockBottom;
    }
    return parts;
}

void TMapWindow_::SetLegendEvents(const TLegendPanelEvents &Events)
{
    TMapWindowF *form = GetForm();
    if (!form)
        return;
    // Cleared first because the wrappers below are set only for callbacks that are given;
    // otherwise a handler from an earlier call would stay active.
    form->OnLegendMouseDown = nullptr;
    form->OnLegendMouseMove = nullptr;
    form->OnLegendMouseUp = nullptr;
    // The wrapper holds its own copy of the callback, so Events need not outlive this call.
    if (Events.MouseDown)
        form->OnLegendMouseDown = [down = Events.MouseDown](QObject *, Qt::MouseButton, const TShiftState &Shift, int,
                                                            int) { down(Shift.Buttons, Shift.Modifiers); };
    if (Events.MouseMove)
        form->OnLegendMouseMove = [move = Events.MouseMove](QObject *, const TShiftState &Shift, int X, int Y) {
            move(Shift.Buttons, Shift.Modifiers, X, Y);
        };
    if (Events.MouseUp)
        form->OnLegendMouseUp = [up = Events.MouseUp](QObject *, Qt::MouseButton, const TShiftState &, int X, int Y) {
            up(X, Y);
        };
    // These three are assigned directly, so an empty one clears the form's handler.
    form->OnLegendDragOver = Events.DragOver;
    form->OnLegendDragDrop = Events.DragDrop;
    form->OnLegendPanelClose = Events.PanelClose;
}

void TMapWindow_::DockLegendPanel(qint32 Area)
{
    TMapWindowF *form = GetForm();
    if (!form || !form->tbMapLegend || Area < 1 || Area > 4)
        return;
    // Area counts from 1 in this order: 3 takes docks[2], the right dock. A missing dock leaves
    // the panel where it is.
    TMultiDock *const docks[] = {form->DockLeft, form->DockTop, form->DockRight, form->DockBottom};
    if (TMultiDock *target = docks[Area - 1])
        target->Dock(form->tbMapLegend);
}
