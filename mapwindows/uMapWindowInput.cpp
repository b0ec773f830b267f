// The handlers of a map window's form and control events: activation, keys, mouse, wheel, drawing, view changes,
// scrolling, resizing, dropping data, closing. Input is offered to the kernel first; the window acts only when the
// kernel lets it go on.
#include "platform/uPlatformLog.h"
#include "mapwindows/uMapWindow.h"

#include "mapwindows/uWindowHelpers.h"
#include "mapwindows/uMapWindowsDataTree.h"
#include "foundation/UniList.h"
#include "foundation/uActions.h"
#include "foundation/uConvertTools.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uNodes.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindows.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"

#include <QApplication>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolBar>
#include <cstdio>

using namespace windowhelpers;

namespace {
// Packs the modifier keys and the held buttons into the one flags value that the kernel's input
// events take.
qint32 ShiftFlags(const TShiftState &Shift) { return ShiftStateToKeyFlags(Shift.Modifiers, Shift.Buttons); }

bool CtrlHeld(const TShiftState &Shift)
{
    return Shift.Modifiers & Qt::ControlModifier;
}

// The registry entry of a window handle in the kernel's map-window registry; nil when none.
ComPtr<IMRWindowEntry> RegistryEntry(IMapWindowsHost *App, HWND Handle)
{
    // Each link of the chain (application, kernel, registry) may be missing, and a negative index
    // means that the handle is not registered. These cases give the empty pointer, so callers test
    // the result in an if and leave out their GPS call without it.
    if (!App || !App->Kernel())
        return {};
    const auto reg = App->Kernel()->mapWindows();
    if (!reg)
        return {};
    const qint32 index = reg->indexOf(Handle);
    return index >= 0 ? reg->item(index) : ComPtr<IMRWindowEntry>();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Activation

void TMapWindow_::FormActivate()
{
    // FormClose sets Closing before it tells the GPS and the kernel that the window is gone, so an
    // activation arriving late does not publish a closing window as the active one.
    if (Closing || !Application)
        return;
    if (IMirelKernel *kernel = Application->Kernel()) {
        Application->RefreshKernelObjects(QStringLiteral("mapWindows.activeMapWindow"));
        const ComPtr<IMRCSManager> cs = kernel->csManager();
        if (cs)
            cs->coordSystem(CoordSys);
        // The control gets the window's system again before the GPS and the kernel hear of the
        // activation, so that their handlers find the control and CoordSys in agreement.
        if (const ComPtr<IMirOcxCtr> ocx = Ocx())
            OleCheck(ocx->SetCSCode(OleVariant(CoordSys)));
        if (Application->GetGPS())
            if (const auto entry = RegistryEntry(Application, Handle)) {
                qint32 cont = 1;
                Application->GetGPS()->mapWindowActivated(entry->windowId(), ComPtr<IUnknown>(entry.get()), cont);
            }
        // cont starts at 1 and is handed to the kernel for an answer: 0 stops the window's own
        // action. MouseDown and FormMouseWheel read it back; here nothing is left to stop, so the
        // answer is ignored.
        qint32 cont = 1;
        kernel->onWindowActivated(HandleArg(Handle), cont);
        // The layout for map windows is set first, then the scale, rounded to a whole number, and
        // the name of the system are written into it.
        if (Application->GetStatusBar()) {
            Application->GetStatusBar()->SetMapWindowLayout();
            Application->GetStatusBar()->ShowScale(std::round(Scale()));
            if (cs)
                Application->GetStatusBar()->SetMapInfoText(cs->csName(CoordSys));
        }
        if (Collection)
            Collection->UpdateAllVisibilityImages(this);
        Application->InvalidateActions();
    }
    // Outside the kernel block on purpose of order: the shortcuts come back last, and also when
    // there is no kernel.
    if (TActions_ *actions = Application->Actions())
        actions->RestoreShortCuts();
}

void TMapWindow_::FormDeactivate()
{
    // A closing window reports no deactivation: FormClose has told, or is about to tell, the GPS
    // and the kernel of the close itself, and the registry entry needed below may be gone.
    if (Closing || !Application)
        return;
    IMirelKernel *kernel = Application->Kernel();
    if (!kernel)
        return;
    // The active-window object is cleared before the notifications, the counterpart of
    // FormActivate, which refreshes it before its own. A handler called below therefore no longer
    // meets this window as the active one.
    Application->ClearKernelObject(QStringLiteral("mapWindows.activeMapWindow"));
    if (Application->GetGPS())
        if (const auto entry = RegistryEntry(Application, Handle)) {
            qint32 cont = 1;
            Application->GetGPS()->mapWindowDeactivated(entry->windowId(), ComPtr<IUnknown>(entry.get()), cont);
        }
    qint32 cont = 1;
    kernel->onWindowDeactivated(HandleArg(Handle), cont);
    Application->InvalidateActions();
}

// ---------------------------------------------------------------------------------------------------------------
// Keyboard

void TMapWindow_::FormDialogKey(QObject *Sender, int Key)
{
    // Turns the arrow keys into scroll messages for the control. They are posted, not sent, so the
    // scrolling happens after this handler has returned. A msg of 0 stands for a key that is no
    // arrow, and nothing is posted then.
    const HWND control = ControlHandle();
    quint32 msg = 0, code = 0;
    switch (Key) {
    case 37: msg = WM_HSCROLL, code = SB_LINEUP; break;   // left: SB_LINELEFT
    case 39: msg = WM_HSCROLL, code = SB_LINEDOWN; break; // right: SB_LINERIGHT
    case 38: msg = WM_VSCROLL, code = SB_LINEUP; break;
    case 40: msg = WM_VSCROLL, code = SB_LINEDOWN; break;
    default: break;
    }
    if (msg && control) {
        // The state of the Ctrl keys when the key was pressed.
        const bool ctrl = GetForm() && (GetForm()->KeyModifiers & Qt::ControlModifier);
        // With Ctrl one key press scrolls eight line steps, without it one.
        const int times = ctrl ? 8 : 1;
        for (int i = 0; i < times; ++i)
            PostMessage(control, msg, code, 0);
    }
    // Runs for the other dialog keys too, not just for the arrows, so the keyboard focus ends on
    // the map.
    if (QWidget *w = WidgetOfHandle(control))
        w->setFocus();
}

void TMapWindow_::FormKeyDown(QObject *Sender, int &Key, const TShiftState &Shift)
{
    // The window acts on the key first and the kernel is told afterwards, whichever branch was
    // taken. The kernel's answer is not read, so it cannot hold back the window's action here.
    TMapWindowF *form = GetForm();
    if (!form || !Application)
        return;
    if (Key == 93) {
        const QPoint p = QCursor::pos();
        // The menu depends on which part has the keyboard focus: the legend tree, the preview (its
        // panel, its tool bar or a child of the panel) or else the map. It opens at the mouse
        // cursor. The legend has a menu object of its own and gets the window handle, while the
        // other two are found by name and get the window's twin.
        if (form->fLegendTree->hasFocus()) {
            if (Legend)
                Application->ShowPopupMenu(Legend->PopupMenu, p.x(), p.y(), OleVariant(quint32(Handle)));
        } else if (form->PreviewP->hasFocus() || form->tbPreviewWindow->hasFocus() ||
                   form->PreviewP->isAncestorOf(QApplication::focusWidget())) {
            Application->ShowPopupMenuByName(QStringLiteral("windowPreview"), p.x(), p.y(),
                                             ComPtr<IDispatch>(Twin.get()),
                                             OleVariant::FromDispatch(ComPtr<IDispatch>(Twin.get())));
        } else {
            Application->ShowPopupMenuByName(QStringLiteral("windowMap"), p.x(), p.y(), ComPtr<IDispatch>(Twin.get()),
                                             OleVariant::FromDispatch(ComPtr<IDispatch>(Twin.get())));
        }
    } else if (Key == 27) {
        // A running drawing cannot be stopped from here. The flag is left for
        // ControlTestAbortDraw, through which the control asks whether to go on. When nothing is
        // being drawn, the same key gives up a drag in the preview or the legend instead.
        if (Drawing) {
            AbortDrawRequested = true;
        } else {
            if (Preview)
                Preview->CancelDrag();
            if (Legend && Legend->Dragging)
                Legend->CancelDrag();
        }
    } else if (Preview && form->PanelBcg->rect().contains(form->tbPreviewWindow->mapFromGlobal(QCursor::pos()))) {
        // The position of the mouse, not the keyboard focus, decides whether the preview gets the
        // key. Keys 93 and 27 are taken by the branches above and do not come here.
        Preview->KeyDown(Key, Shift.Modifiers);
    }
    if (IMirelKernel *kernel = Application->Kernel()) {
        qint32 cont = 1;
        kernel->onKeyDown(HandleArg(Handle), ShiftFlags(Shift), Key, cont);
    }
}

void TMapWindow_::FormKeyPress(QObject *Sender, QChar &Key)
{
    if (Application && Application->Kernel()) {
        qint32 cont = 1;
        // The character goes out as its UTF-16 code, with 0 in place of the shift flags that the
        // key-down and key-up events carry.
        Application->Kernel()->onKeyPress(HandleArg(Handle), 0, Key.unicode(), cont);
    }
}

void TMapWindow_::FormKeyUp(QObject *Sender, int &Key, const TShiftState &Shift)
{
    TMapWindowF *form = GetForm();
    if (!form || !Application)
        return;
    // Unlike in FormKeyDown no key is taken out beforehand, so the preview also gets the release
    // of keys 93 and 27 while the mouse is over it.
    if (Preview && form->PanelBcg->rect().contains(form->tbPreviewWindow->mapFromGlobal(QCursor::pos())))
        Preview->KeyUp(Key, Shift.Modifiers);
    if (IMirelKernel *kernel = Application->Kernel()) {
        qint32 cont = 1;
        kernel->onKeyUp(HandleArg(Handle), ShiftFlags(Shift), Key, cont);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Mouse

void TMapWindow_::MouseDown(QObject *Sender, Qt::MouseButton Button, const TShiftState &Shift, int X, int Y)
{
    TMapWindowF *form = GetForm();
    if (!form || !Application)
        return;
    // The point is in the pixels of the widget that sent the event, the control or the form. It is
    // stored before the kernel or a menu runs, so code called from there reads the current press.
    LastMouseDownX = X;
    LastMouseDownY = Y;
    // A press on the map is reported under the control's handle, one elsewhere on the form under
    // the window's. MouseMove and MouseUp make the same choice, so the events of one click carry
    // the same handle.
    const bool fromControl = Sender && Sender == form->MapControl;
    const HWND key = fromControl ? ControlHandle() : Handle;
    IMirelKernel *kernel = Application->Kernel();
    bool magnifier = false;
    TMapWindowsOptions options;
    // The order of the tests matters: UseZoomWindowMB is looked at only after GetMapWindowsOptions
    // has succeeded in filling the options.
    if (kernel && fromControl && Button == Qt::MiddleButton && Application->GetMapWindowsOptions(options) &&
        options.UseZoomWindowMB) {
        qint32 command = 0;
        // The magnifier opens only while the kernel's active command is negative. With a command
        // of 0 or more, a failed query or no collection, the middle press goes to the kernel like
        // any other press.
        if (SUCCEEDED(kernel->activeCommand(command)) && command < 0 && Collection) {
            TZoomWindow_ *zoom = Collection->ZoomWindow();
            // Set before ShowAt, so the magnifier already knows how it was opened when it is
            // shown.
            zoom->OpenedByMiddleButton = true;
            zoom->ShowAt(X, Y, Ocx());
            zoom->PostShow();
            magnifier = true;
        }
    }
    if (kernel && !magnifier) {
        qint32 cont = 1;
        // A double click replaces the mouse-down event for that press, and no local menu follows
        // it.
        if (Shift.Double) {
            kernel->onDblClick(HandleArg(key), MouseButtonToKeyFlags(Button), ShiftFlags(Shift), X, Y, cont);
        } else {
            kernel->onMouseDown(HandleArg(key), MouseButtonToKeyFlags(Button), ShiftFlags(Shift), X, Y, cont);
            // The kernel can keep the menu away by setting cont to 0. X and Y are relative to the
            // sending widget, so that same widget must convert them to the screen position.
            if (Button == Qt::RightButton && cont != 0) {
                QWidget *origin = fromControl ? static_cast<QWidget *>(form->MapControl) : form;
                const QPoint p = origin->mapToGlobal(QPoint(X, Y));
                Application->ShowPopupMenuByName(
                    QStringLiteral("windowMap"), p.x(), p.y(), ComPtr<IDispatch>(Twin.get()),
                    fromControl ? HandleArg(key) : OleVariant::FromDispatch(ComPtr<IDispatch>(Twin.get())));
            }
        }
    }
    // The form may have gone with the popup's command.
    QPointer<TMapWindowF> guard(GetForm());
    // The pointer taken at the top may be stale by now, so the form is fetched again, and from
    // here on only the guard may be used.
    if (!guard)
        return;
    // The form comes first and the control second, so the focus ends on the map if there is one
    // and on the form otherwise.
    guard->setFocus();
    if (guard->MapControl)
        guard->MapControl->setFocus();
    // Lets waiting events run, the focus change among them, before the kernel's object is
    // refreshed. User input stays in the queue, so a second click cannot enter this handler while
    // it is still running. The events may destroy the form, hence the second look at the guard.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (Application && guard)
        Application->RefreshKernelObjects(QStringLiteral("mapWindows.activeMapWindow"));
}

void TMapWindow_::MouseMove(QObject *Sender, const TShiftState &Shift, int X, int Y)
{
    TMapWindowF *form = GetForm();
    if (!form || !Application)
        return;
    const bool fromControl = Sender && Sender == form->MapControl;
    const HWND key = fromControl ? ControlHandle() : Handle;
    if (IMirelKernel *kernel = Application->Kernel()) {
        qint32 cont = 1;
        // No single button belongs to a move, so 0 is passed in its place; the buttons held down
        // are in the shift flags.
        kernel->onMouseMove(HandleArg(key), 0, ShiftFlags(Shift), X, Y, cont);
    }
    if (!fromControl || !Application->GetStatusBar())
        return;
    double h = 0, v = 0;
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    // The control returns the vertical coordinate first, while the status bar takes the horizontal
    // one first. A point that cannot be converted leaves the last coordinates standing.
    if (!ocx || FAILED(ocx->PixelToMap(X, Y, v, h)))
        return;
    // Without options the defaults of TMapWindowsOptions hold (3 decimals projected, degrees format 2, 2 decimals).
    TMapWindowsOptions options;
    Application->GetMapWindowsOptions(options);
    // Systems up to and including 2000 are shown as plain numbers, those above it as degrees: 2000
    // goes to ShowCoordinates with DecPlacesPCS, 2001 to FormatDegrees with the format and
    // decimals of FormatGCS and DecPlacesGCS.
    if (CoordSys <= 2000) {
        Application->GetStatusBar()->ShowCoordinates(options.DecPlacesPCS, h, v);
    } else {
        const int kind = options.FormatGCS, decimals = options.DecPlacesGCS;
        Application->GetStatusBar()->ShowCoordinatesText(FormatDegrees(kind, decimals, h), FormatDegrees(kind, decimals, v));
    }
}

void TMapWindow_::MouseUp(QObject *Sender, Qt::MouseButton Button, const TShiftState &Shift, int X, int Y)
{
    TMapWindowF *form = GetForm();
    if (!form || !Application || !Application->Kernel())
        return;
    const bool fromControl = Sender && Sender == form->MapControl;
    qint32 cont = 1;
    // The release is reported for the middle button too, even if MouseDown kept its press for the
    // magnifier.
    Application->Kernel()->onMouseUp(HandleArg(fromControl ? ControlHandle() : Handle), MouseButtonToKeyFlags(Button),
                                     ShiftFlags(Shift), X, Y, cont);
}

void TMapWindow_::FormMouseEnter(QObject *Sender)
{
    if (!GetForm() || !Application || !Application->Kernel())
        return;
    // The event brings no position, so the cursor's present one is taken and converted to the
    // form's pixels.
    const QPoint p = GetForm()->mapFromGlobal(QCursor::pos());
    qint32 cont = 1;
    Application->Kernel()->onMouseHover(HandleArg(Handle), 0, 0, p.x(), p.y(), cont);
}

void TMapWindow_::FormMouseLeave(QObject *Sender)
{
    if (!GetForm() || !Application || !Application->Kernel())
        return;
    // The cursor may already be outside the form, so the coordinates can be negative or larger
    // than the form.
    const QPoint p = GetForm()->mapFromGlobal(QCursor::pos());
    qint32 cont = 1;
    Application->Kernel()->onMouseLeave(HandleArg(Handle), 0, 0, p.x(), p.y(), cont);
}

void TMapWindow_::FormMouseWheel(QObject *Sender, const TShiftState &Shift, int WheelDelta, const QPoint &MousePos,
                                 bool &Handled)
{
    TMapWindowF *form = GetForm();
    if (!form || Sender != form || !form->MapControl)
        return;
    // Here the wheel goes to the widget under the mouse, not to the one with the keyboard focus: a map control
    // under the mouse counts as focused.
    const bool overControl = form->MapControl->rect().contains(form->MapControl->mapFromGlobal(MousePos));
    if (!form->MapControl->hasFocus() && !overControl)
        return;
    qint32 cont = 1;
    // The kernel gets the wheel position in screen pixels, unlike the mouse buttons and moves,
    // whose positions are relative to the sending widget.
    if (Application && Application->Kernel())
        Application->Kernel()->onMouseWheel(HandleArg(Handle), 0, ShiftFlags(Shift), MousePos.x(), MousePos.y(),
                                            WheelDelta, cont);
    // Leaves Handled as the caller set it when the kernel refuses or the middle button is held
    // down.
    if ((Shift.Buttons & Qt::MiddleButton) || cont == 0)
        return;
    Handled = true;
    // The division drops the remainder: a delta of 240 gives 2 steps, -120 gives -1 and 60 gives
    // 0.
    qint32 steps = WheelDelta / 120;
    if (CtrlHeld(Shift)) {
        const HWND control = ControlHandle();
        // With Ctrl the wheel scrolls up and down instead of zooming, two lines a step: a delta of
        // 240 posts four SB_LINEUP messages. The return below comes before WheelDirection is read,
        // so that option turns round the zoom but not the scrolling.
        for (int i = 0; i < 2 * std::abs(steps); ++i)
            PostMessage(control, WM_VSCROLL, steps > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return;
    }
    const QPoint client = form->mapFromGlobal(MousePos);
    if (TMapWindowsOptions options; Application && Application->GetMapWindowsOptions(options) &&
                                    options.WheelDirection != 0)
        steps = -steps;
    // Shift asks for the fine zoom. The point is given relative to the form, not to the control.
    ZoomAtPoint(client.x() - 1, client.y() - 1, steps, Shift.Modifiers & Qt::ShiftModifier);
}

// ---------------------------------------------------------------------------------------------------------------
// Control events

void TMapWindow_::ControlBeforeDraw(QObject *, qint32, qint32, qint32, qint32, qint32) { Drawing = true; }

// Drawing is true between this event and ControlBeforeDraw. Meanwhile key 27 asks for an abort and
// FormCloseQuery refuses to close, so a flag left standing would keep the window from closing.
void TMapWindow_::ControlAfterDraw(QObject *, qint32, qint32, qint32, qint32, qint32) { Drawing = false; }

void TMapWindow_::ControlTestAbortDraw(QObject *, qint32, qint32 &Abort)
{
    // The request is used up by the answer, so one key press stops one drawing and the next one
    // runs through. Abort is written in both cases and does not depend on what the control passed
    // in.
    if (AbortDrawRequested) {
        AbortDrawRequested = false;
        Abort = 1;
    } else {
        Abort = 0;
    }
}

void TMapWindow_::ControlAfterChangeView(QObject *, double V1, double H1, double VD, double HD)
{
    // A view changed otherwise than by showing the stored one again ends the stored view's hold.
    if (!FApplyingStoredView)
        FStoredView.reset();
    // RecordNextView is a one-time switch: when false, this change is neither added to the history
    // nor marks the project modified, and the else branch turns recording on again for the next
    // one. SkipNextViewRecording must therefore be called right before the change it is meant for.
    if (RecordNextView) {
        // Another view recorded: the stored one that could not be read is not written back any more.
        if (!FApplyingStoredView)
            FKeptView.reset();
        AutoFitPending = false;
        // The history keeps the map the user sees (the scroll bars' strips left out), as views are shown again.
        double sv = V1, sh = H1, svs = VD, shs = HD;
        // SeenExtent is asked only while scroll bars hide a part of the control. If it fails it
        // may have written some of the values already, so all four are set back to the whole
        // extent.
        if (!PartHidden() || !SeenExtent(sv, sh, svs, shs))
            sv = V1, sh = H1, svs = VD, shs = HD;
        // The history takes the horizontal values before the vertical ones, the reverse of the
        // order in this event.
        if (History)
            History->Add(CoordSys, sh, sv, shs, svs, 0);
        MarkModified();
    } else {
        RecordNextView = true;
    }
    // On a map turned by an angle other than 0 the preview is updated as a whole; otherwise its
    // view port is enough. A rotation that cannot be read or is empty counts as 0.
    if (Preview) {
        OleVariant rot;
        const ComPtr<IMirOcxCtr> ocx = Ocx();
        if (ocx && SUCCEEDED(ocx->GetProperty(MIRDISPID_ROTATIONDEG, rot)) && !rot.IsEmpty() && rot.AsDouble() != 0)
            Preview->Update();
        else
            Preview->UpdateViewPort();
    }
    if (Application) {
        Application->InvalidateActions();
        // The status bar is shared by the windows, so a window whose view changes in the
        // background, for instance through its group, must not write its scale there.
        if (Active() && Application->GetStatusBar())
            Application->GetStatusBar()->ShowScale(std::round(Scale()));
        if (IMirelKernel *kernel = Application->Kernel()) {
            qint32 cont = 1;
            // The kernel gets the control's whole extent as reported, not the reduced one kept in
            // the history.
            kernel->onViewChanged(HandleArg(Handle), V1, H1, VD, HD, cont);
        }
    }
    // Passes the new view on to the windows of the group. Group 0 is a valid group and -1 means
    // none. GroupSyncActive keeps a change that comes from such a synchronisation from starting
    // another, and nothing is passed on while the project is loading, when views are still being
    // set.
    if (!GroupSyncActive && GroupID >= 0 && Application && Application->GetProject() &&
        !Application->GetProject()->Loading() && Collection)
        Collection->SyncGroupViews(this, V1, H1, VD, HD);
}

void TMapWindow_::ControlAfterScroll(QObject *, qint32 Flags, qint32 XPos, qint32 YPos)
{
    if (Preview) {
        // A valid preview needs just its view port moved; one that is not valid is updated as a
        // whole.
        if (Preview->IsValid())
            Preview->UpdateViewPort();
        else
            Preview->Update();
    }
    if (Application && Application->Kernel()) {
        qint32 cont = 1;
        Application->Kernel()->onScroll(HandleArg(Handle), Flags, XPos, YPos, cont);
    }
}

void TMapWindow_::ControlResize(QObject *)
{
    TMirOcxCtr *control = MapOcx();
    const ComPtr<IMirOcxCtr> ocx = Ocx();
    if (!control || !ocx || !Application)
        return;
    // While the project is loading or closing, the preview and the bitmap are left alone, but the
    // GPS and the kernel still hear of the new size.
    const bool projectReady = !Application->IsProjectClosing() && Application->GetProject() && !Application->GetProject()->Loading();
    if (projectReady && Preview) {
        if (Preview->IsValid())
            Preview->UpdateViewPort();
        else
            Preview->Update();
    }
    if (Application->GetGPS())
        if (const auto entry = RegistryEntry(Application, Handle)) {
            qint32 cont = 1;
            Application->GetGPS()->mapWindowResized(entry->windowId(), ComPtr<IUnknown>(entry.get()), control->width(),
                                               control->height(), cont);
        }
    if (projectReady) {
        OleVariant bw, bh;
        ocx->GetProperty(MIRDISPID_BITMWIDTH, bw);
        ocx->GetProperty(MIRDISPID_BITMHEIGHT, bh);
        // A property that cannot be read stays empty and counts as 0, which makes the bitmap too
        // small and has its size set below.
        const qint32 w = bw.IsEmpty() ? 0 : bw.AsInteger(), h = bh.IsEmpty() ? 0 : bh.AsInteger();
        if (w < control->width() || h < control->height()) {
            const qint32 cw = Collection ? Collection->BitmapWidth : 0, ch = Collection ? Collection->BitmapHeight : 0;
            // A bitmap narrower than the control gets the control's width, unless the collection
            // sets a smaller one. With a control 1200 wide and a bitmap of 1000, a BitmapWidth of
            // 1024 gives 1024, while 0 or 1500 gives 1200. The height follows the same rule, and a
            // bitmap that is large enough is not made smaller.
            if (w < control->width())
                ocx->SetProperty(MIRDISPID_BITMWIDTH,
                                 OleVariant(cw >= 1 && cw < control->width() ? cw : qint32(control->width())));
            if (h < control->height())
                ocx->SetProperty(MIRDISPID_BITMHEIGHT,
                                 OleVariant(ch >= 1 && ch < control->height() ? ch : qint32(control->height())));
            // One redraw after both sides have been set, not one for each.
            Refresh();
        }
    }
    if (Application->Kernel()) {
        qint32 cont = 1;
        Application->Kernel()->onControlResized(HandleArg(ControlHandle()), control->width(), control->height(), cont);
    }
}

bool TMapWindow_::ControlDragOver()
{
    // Nothing is remembered here: the drop asks the data tree for its dragged item again.
    return Application && Application->MapWindowsDataTree() && Application->MapWindowsDataTree()->GetDragItem();
}

void TMapWindow_::ControlDragDrop()
{
    IMapWindowsDataItem *item
        = Application && Application->MapWindowsDataTree() ? Application->MapWindowsDataTree()->GetDragItem() : nullptr;
    if (!item)
        return;
    // The window becomes active before the layer is added and drawn, so the kernel object
    // refreshed at the end belongs to the window that took the drop.
    SetActive();
    if (Legend)
        Legend->AddDataItem(item);
    Refresh();
    Application->RefreshKernelObjects(QStringLiteral("mapWindows.activeMapWindow"));
    if (Application->GetStatusBar())
        Application->GetStatusBar()->PostInvalidate();
}

void TMapWindow_::LegendDblClick(TNodePoint *Node)
{
    // Acts on nodes without children. Such a node may lie at any depth and is led back to its
    // top-level node, so a double click on an entry below a layer opens the properties of that
    // layer.
    if (!Node || Node->HasChildren() || !Legend)
        return;
    TNodePoint *top = Node->GetParentAtLevel(0);
    if (!top)
        return;
    // The layer of a first-level node is the legend item at that node's index.
    if (TMapLegendItem_ *item = Legend->GetItemByIndex(top->GetIndex()))
        item->SetPropertiesByDialog();
}

// ---------------------------------------------------------------------------------------------------------------
// Closing

void TMapWindow_::FormCloseQuery(QObject *, bool &CanClose)
{
    // The control must not go away in the middle of its drawing, so the close is refused without a
    // message until the drawing has ended or was aborted.
    if (Drawing) {
        CanClose = false;
        return;
    }
    if (Application && !Application->Enabled()) {
        CanClose = false;
        return;
    }
    if (TMapWindowsOptions options; Application && Application->GetMapWindowsOptions(options) &&
                                    options.MapWindowCloseQuery && !Application->IsProjectClosing()) {
        const QString text =
            FormatMessage(Application->GetLangText(QStringLiteral("msMapWindowCloseQuery")), {GetCaption()});
        // The second button, No, is the default, so pressing Enter keeps the window open. The
        // question is left out when the whole project closes, which would otherwise ask once for
        // each window.
        if (MessageBox(Form, text, Application->GetLangText(QStringLiteral("txWarning")),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDNO) {
            CanClose = false;
            return;
        }
    }
    if (Application && Application->Kernel()) {
        // The kernel is asked last, after the user has agreed, and can still refuse with canClose
        // 0. Without a kernel CanClose keeps the value it came with.
        qint32 canClose = 1, cont = 1;
        Application->Kernel()->onWindowCloseQuery(HandleArg(Handle), canClose, cont);
        CanClose = canClose != 0;
    }
}

void TMapWindow_::FormClose(QObject *)
{
    // An end-of-draw event may not come any more, so the flag is cleared by hand.
    Drawing = false;
    if (Preview)
        Preview->SetClosing(true);
    if (Application && Application->Kernel()) {
        IMirelKernel *kernel = Application->Kernel();
        if (Collection)
            Collection->UnlinkWindow(this);
        DebugOutput("EN_ONCLOSEMAPWINDOW");
        kernel->fireEvent(QStringLiteral("onCloseMapWindow"));
        MarkModified();
        if (Application->GetDBWindows())
            Application->GetDBWindows()->DetachMapControl(Ocx());
        // From here on FormActivate and FormDeactivate return at once. The notifications below can
        // therefore move the focus without the window being reported as active or inactive again.
        Closing = true;
        Trace(QStringLiteral("before CloseMapWindow"), QStringLiteral("IMirelGPS"));
        if (Application->GetGPS())
            if (const auto entry = RegistryEntry(Application, Handle)) {
                qint32 cont = 1;
                Application->GetGPS()->mapWindowClosed(entry->windowId(), ComPtr<IUnknown>(entry.get()), cont);
            }
        Trace(QStringLiteral("end CloseMapWindow"), QStringLiteral("IMirelGPS"));
        Trace(QStringLiteral("OnWindowClose"), QStringLiteral("IMirelKernel"));
        qint32 cont = 1;
        kernel->onWindowClose(HandleArg(Handle), cont);
        Trace(QStringLiteral("deleteWindow"), QStringLiteral("IMirelKernel"));
        if (const auto reg = kernel->mapWindows())
            reg->unregisterWindow(Handle);
        Trace(QStringLiteral("ClearMainPanels"), QStringLiteral("TMirelStatusBar_"));
        if (Application->GetStatusBar())
            Application->GetStatusBar()->SetNoWindowLayout();
        // An error while the lists, actions and legend are taken down is logged and goes no
        // further, so the base close handling and the removal from the collection below still take
        // place.
        try {
            Application->RemoveFromWindowList(this);
            if (Legend)
                Application->RemoveFromWindowList(Legend.get());
            if (TMapWindowF *form = GetForm())
                form->UnlinkActions();
            if (Legend)
                Legend->Close();
        } catch (const Exception &e) {
            LogError(QStringLiteral("OnFormClose - error: ") + e.Message(), QStringLiteral("TMapWindow_"));
        }
    } else {
        Closing = true;
    }
    // The base close handling: the close callback, then the window leaves the application's window list.
    TWindow_::FormClose();
    if (Collection)
        Collection->RemoveWindow(this);
    // When the window closes alone (not with all of the project's), the workspace is not left without an active
    // window while others stay: the one active last before it becomes active, once the close has ended.
    auto *sub = qobject_cast<QMdiSubWindow *>(Frame());
    QMdiArea *area = sub ? sub->mdiArea() : nullptr;
    if (!area || !Collection)
        return;
    // The queued call runs after this window may have been freed. It therefore captures guarded
    // pointers and the snapshot, and must not capture this.
    QPointer<QMdiArea> areaGuard(area);
    QPointer<QMdiSubWindow> closing(sub);
    const auto remaining = Collection->Snapshot();
    QMetaObject::invokeMethod(
        area,
        [areaGuard, closing, remaining] {
            // Does nothing if the workspace is gone or another window has become active in the
            // meantime, for instance by a click.
            if (!areaGuard || (areaGuard->activeSubWindow() && areaGuard->activeSubWindow() != closing))
                return;
            const QList<QMdiSubWindow *> order = areaGuard->subWindowList(QMdiArea::ActivationHistoryOrder);
            // The activation history ends with the window activated last, so it is walked from the
            // back.
            for (auto it = order.crbegin(); it != order.crend(); ++it) {
                QMdiSubWindow *other = *it;
                if (other == closing || other->isHidden())
                    continue;
                // A frame is accepted only if it belongs to a map window of the snapshot that
                // still exists and is not closing itself; other kinds of windows in the workspace
                // are passed over.
                for (const QPointer<TMapWindow_> &window : remaining)
                    if (window && !window->Closing && window->Frame() == other) {
                        areaGuard->setActiveSubWindow(other);
                        return;
                    }
            }
        },
        Qt::QueuedConnection);
}
