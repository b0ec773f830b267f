// The legend towards the user and the commands: check boxes, selection, deferred node bitmaps, dropped data,
// reordering by dragging, the eight per-kind visibility states, the panel and its toolbars in and out of the
// full-screen mode, the layer property dialogs, the resets of the look, binary raster colours and the zoom to the
// selected layers.
#include "legend/uMapLegend.h"

#include "legend/uMapGeometry.h"
#include "legend/uLegendDataTree.h"
#include "legend/uLegendHost.h"
#include "legend/uLayerDialogs.h"
#include "legend/uLegendEntryValues.h"

#include "foundation/UniList.h"
#include "foundation/uNodes.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"
#include "project/uKDGList.h"
#include "project/uMRProject.h"
#include "outside/uMRKDGIntf.h"

#include <QDockWidget>
#include <QHash>
#include <QToolBar>

// The deferred bitmap requests of a legend: the node of each request number, and the legend's number at the
// application's message handler.
struct TMapLegendBitmapRequests {
    // The host the legend registered with, while the application it stands for lives.
    ILegendHost *Host = nullptr;
    // A weak pointer: it turns null when the application object is destroyed, so the destructor
    // can tell whether Host may still be called.
    QPointer<QObject> Application;
    // Below 0 means not registered yet; TreeSetBitmap registers with the first request and the
    // destructor gives the number back.
    qint32 Registration = -1;
    // Counts up before use, so the first request of a legend is number 1 and no number is reused
    // while the legend holds these requests.
    qint32 Next = 0;
    // The pointers are not owned and may outlive their nodes, so a node must be found again in the
    // legend before it is dereferenced.
    QHash<qint32, TNodePoint *> Nodes;
    // Unregisters when the last holder of the shared requests lets go. Without this the host would
    // keep a number for a legend that is gone.
    ~TMapLegendBitmapRequests()
    {
        if (Host && Application && Registration >= 0)
            Host->UnregisterLegendForMessages(Registration);
    }
};

using namespace legendentry;

namespace {

const QString ActiveMapWindowPrefix = QStringLiteral("mapWindows.activeMapWindow");
constexpr qint32 DragCursor = -12;

// The per-kind visibility groups.
enum TVisibleKind { vkAreas, vkRastersB, vkRastersC, vkGrids, vkLines, vkMapSheets, vkPoints, vkTexts };

// DataEntry may be empty, which counts as no feature table; the query asks the object itself what
// it supports rather than relying on the view kind.
bool IsFeatureTable(const TMapLegendItem_ *Layer)
{
    return Layer->DataEntry && Layer->DataEntry.query<ITSimpleFeatureTable>();
}

// Decides which layers one visibility switch governs. A null layer or one without a MainEntry
// belongs to no group, so SetViewState and SaveViewState leave it untouched.
bool OfVisibleKind(const TMapLegendItem_ *Layer, TVisibleKind Kind)
{
    if (!Layer || !Layer->MainEntry)
        return false;
    const qint32 kind = IntOf(Layer->MainEntry, "Kind");
    const qint32 geometry = IntOf(Layer->MainEntry, "GeometryType");
    switch (Kind) {
    case vkAreas:
        // Each shape family has two geometry codes, three apart: 3 or 6 for areas, 2 or 5 for
        // lines, 1 or 4 for points. A vector layer with geometry 6 is thus an area, one with
        // geometry 7 falls in no group.
        return kind == VIEWKIND_VECTOR && (geometry == 3 || geometry == 6);
    case vkRastersB:
        // Supplement splits the rasters: 0 is a binary raster, anything else a colour one.
        // CommonKind and SetColorForBinRasters use the same rule, so the three must change
        // together.
        return kind == VIEWKIND_RASTER && Layer->Supplement == 0;
    case vkRastersC:
        return kind == VIEWKIND_RASTER && Layer->Supplement != 0;
    case vkGrids:
        return kind == VIEWKIND_GRID;
    case vkLines:
        return kind == VIEWKIND_VECTOR && (geometry == 2 || geometry == 5);
    case vkMapSheets:
        return kind == VIEWKIND_MAPSHEET;
    case vkPoints:
        // Points and texts share geometry codes 1 and 4, so both the view kind and IsTextTable
        // have to agree. A vector point layer over a text table is therefore in neither group.
        return kind == VIEWKIND_VECTOR && (geometry == 1 || geometry == 4) && IsFeatureTable(Layer) &&
               !Layer->IsTextTable();
    case vkTexts:
        return kind == VIEWKIND_TEXT && (geometry == 1 || geometry == 4) && IsFeatureTable(Layer) &&
               Layer->IsTextTable();
    }
    return false;
}

// These names reach the host through ChangeImage as plain strings, so renaming one here breaks the
// link to the image without any compile error.
const char *ImageName(TVisibleKind Kind)
{
    switch (Kind) {
    case vkAreas: return "imageVisibleArea";
    case vkRastersB: return "imageVisibleBinRaster";
    case vkRastersC: return "imageVisibleColorRaster";
    case vkGrids: return "imageVisibleGrid";
    case vkLines: return "imageVisibleLine";
    case vkMapSheets: return "imageVisibleMapSheet";
    case vkPoints: return "imageVisiblePoint";
    case vkTexts: return "imageVisibleText";
    }
    return "";
}

// The common kind of the multi-layer dialog a layer belongs to; 0 for layers that leave the fold alone.
int CommonKind(const TMapLegendItem_ *Layer)
{
    // Reads MainEntry without testing it for null first, unlike OfVisibleKind, and needs no
    // feature table: any vector layer with geometry 1 or 4 counts as points here.
    const qint32 kind = IntOf(Layer->MainEntry, "Kind");
    const qint32 geometry = IntOf(Layer->MainEntry, "GeometryType");
    switch (kind) {
    case VIEWKIND_RASTER:
        return Layer->Supplement == 0 ? mlpBinRasters : mlpColorRasters;
    case VIEWKIND_VECTOR:
        if (geometry == 1 || geometry == 4)
            return mlpPoints;
        if (geometry == 2 || geometry == 5)
            return mlpLines;
        if (geometry == 3 || geometry == 6)
            return mlpAreas;
        return 0;
    case VIEWKIND_MAPSHEET: return mlpMapSheets;
    case VIEWKIND_TEXT: return mlpTexts;
    case VIEWKIND_GRID: return mlpGrids;
    default: return 0;
    }
}

// Compares addresses only and never reads through Node, so it can be asked about a pointer whose
// node has already been freed. A null Root, as for a layer without a node, simply contains
// nothing.
bool ContainsNode(TNodePoint *Root, const TNodePoint *Node)
{
    if (!Root)
        return false;
    if (Root == Node)
        return true;
    for (TNodePoint *child : Root->Children())
        if (ContainsNode(child, Node))
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Tree events

void TMapLegend_::TreeNodeClickCheck(TNodePoint *Node, bool Checked)
{
    if (!Node)
        return;
    // Only a node whose Data is the layer itself switches a layer; a check on any other node runs
    // through the loop without effect.
    for (int i = 0; i < Count(); ++i)
        if (TMapLegendItem_ *layer = GetItemByIndex(i); Node->Data == layer) {
            // The shown state is compared before and after rather than the check box value,
            // because a layer can be switched on and still not be drawn. In that case the map has
            // nothing new to show and is not refreshed.
            const bool was = layer->IsEntryShown();
            layer->SetVisible(Checked);
            // The map follows the user's click at once.
            if (MapWindow && layer->IsEntryShown() != was)
                MapWindow->Refresh();
            return;
        }
}

void TMapLegend_::TreeNodeSelect(TNodePoint *Node, bool Selected)
{
    if (!Node)
        return;
    // Selecting nodes below would raise this same event again, so select events of the whole tree
    // are switched off for the duration. The former value is kept, not assumed to be true, since
    // the caller may have disabled them already.
    TRootNodePoint *root = Node->Root;
    const bool enabled = root ? root->SelectEventEnabled : false;
    if (root)
        root->SelectEventEnabled = false;
    // Restores the flag on each way out, including the early return when no top node is found and
    // an exception from the host calls.
    struct TResume {
        TRootNodePoint *Root;
        bool Enabled;
        ~TResume()
        {
            if (Root)
                Root->SelectEventEnabled = Enabled;
        }
    } resume{root, enabled};

    TMapLegendItem_ *layer = ItemOfNode(Node);
    // The host is told only when another layer becomes the selected one; moving between nodes of
    // the same layer skips the refresh of the kernel objects and actions.
    if (layer != SelectedItem) {
        SelectedItem = layer;
        if (ILegendHost *app = Host()) {
            // The kernel's named object of the selected layer names the new one at once.
            app->RefreshKernelObjects(ActiveMapWindowPrefix + QStringLiteral(".legend.selected"));
            app->InvalidateActions();
            app->UpdateActionsByName(
                {QStringLiteral("legendItemBringToFront"), QStringLiteral("legendItemMoveUp"),
                 QStringLiteral("legendItemMoveDown"), QStringLiteral("legendItemSendToBack"),
                 QStringLiteral("legendRemoveSelectedItems"), QStringLiteral("legendSetSelectedPropertiesByDialog"),
                 QStringLiteral("legendHideSelectedItems"), QStringLiteral("legendDisplaySelectedItems"),
                 QStringLiteral("legendDescriptionsForSelectedItems"), QStringLiteral("legendSizeSelectedItems"),
                 QStringLiteral("viewSelectedInLegendByDefaultSettings"), QStringLiteral("viewSelectedByZnackyDBF")});
        }
    }
    // A layer is selected as a whole.
    TNodePoint *top = Node->Level > 0 ? Node->GetParentAtLevel(0) : Node;
    if (!top)
        return;
    if (top != Node)
        top->SetSelected(Selected);
    if (Selected)
        top->SelectAll();
    else
        top->DeselectAll();
}

// Does not draw anything itself: it files the node under a new number and posts that number to the
// application. UpdateNodeBitmapRequest does the work when the message is handled, after the
// current tree event has finished.
void TMapLegend_::TreeSetBitmap(TNodePoint *Node)
{
    ILegendHost *app = Host();
    if (!Node || !app)
        return;
    if (!FBitmapRequests)
        FBitmapRequests = std::make_shared<TMapLegendBitmapRequests>();
    TMapLegendBitmapRequests &requests = *FBitmapRequests;
    // Registration happens once per legend, with the first request. If it yields a negative
    // number, the next request tries again.
    if (requests.Registration < 0) {
        requests.Host = app;
        requests.Application = app->ApplicationObject();
        requests.Registration = app->RegisterLegendForMessages(this);
    }
    const qint32 number = ++requests.Next;
    requests.Nodes.insert(number, Node);
    // The message carries two numbers instead of pointers: the request in WPARAM and the legend's
    // registration in LPARAM. Either side can be gone by the time it is handled, and a number can
    // then be looked up and found missing where a pointer would dangle.
    PostMessage(ApplicationHandle(), RegisterWindowMessage(QStringLiteral("Mirel_UpdateLegendBitmap")),
                WPARAM(number), LPARAM(requests.Registration));
}

void TMapLegend_::UpdateNodeBitmapRequest(qint32 Request)
{
    if (!FBitmapRequests)
        return;
    // Taking the entry out makes each request work once; a repeated or unknown number yields null
    // and ends here.
    TNodePoint *node = FBitmapRequests->Nodes.take(Request);
    if (!node)
        return;
    // A node freed since the request belongs to no layer any more.
    for (int i = 0; i < Count(); ++i)
        if (ContainsNode(GetItemByIndex(i)->Node, node)) {
            UpdateNodeBitmap(node);
            return;
        }
}

void TMapLegend_::UpdateNodeBitmap(TNodePoint *Node)
{
    if (TMapLegendItem_ *layer = ItemOfRootNode(Node))
        layer->RefreshNode(true, true);
}

void TMapLegend_::TreeDragDrop(QObject *Source)
{
    ILegendHost *app = Host();
    if (!app || !Source || !app->IsDataTreeSource(Source))
        return;
    ILegendDataItem *item = app->SelectedDataItem();
    if (!item)
        return;
    // The count before and after shows whether AddDataItem really added a layer; a drop that adds
    // none leaves the map undrawn.
    const int before = Count();
    AddDataItem(item);
    if (Count() > before && MapWindow)
        MapWindow->Refresh();
}

// ---------------------------------------------------------------------------------------------------------------
// Reordering by dragging

void TMapLegend_::TreeMouseDown(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift)
{
    // A drag starts only from a plain left press with a layer selected. Shift and Ctrl are left to
    // the tree for extending the selection, and a drag already under way keeps its first
    // DragIndex.
    if (!(Buttons & Qt::LeftButton) || (Shift & (Qt::ShiftModifier | Qt::ControlModifier)) || DragIndex >= 0 ||
        !SelectedItem)
        return;
    DragIndex = IndexOf(SelectedItem);
}

void TMapLegend_::TreeMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers, int X, int Y)
{
    TUniTreeView *tree = Tree.data();
    if (!(Buttons & Qt::LeftButton) || !tree || X < 0 || Y < 0 || X > tree->width() || Y > tree->height())
        return;
    Dragging = true;
    // The cursor is pushed only while it is not yet the drag cursor, since this runs for each
    // mouse move and would otherwise stack it again and again.
    if (ILegendHost *app = DragIndex >= 0 ? Host() : nullptr; app && app->ScreenCursor() != DragCursor)
        app->PushCursor(DragCursor);
}

void TMapLegend_::TreeMouseUp(int X, int Y)
{
    if (DragIndex < 0)
        return;
    if (Dragging) {
        TUniTreeView *tree = Tree.data();
        const bool inside = tree && X >= 0 && Y >= 0 && X <= tree->width() && Y <= tree->height();
        TNodePoint *node = inside ? tree->GetNodeAt(Y) : nullptr;
        // A release inside the tree but below its last node counts as a drop on the last layer. A
        // release outside the tree has no node and moves nothing.
        if (!node && inside && Count() > 0)
            node = GetItemByIndex(Count() - 1)->Node;
        TMapLegendItem_ *start = node ? ItemOfRootNode(node) : nullptr;
        // Letting go on the very node the drag started from is an ordinary click with a shaky
        // hand, so the order stays as it is.
        if (node && !(start && start->Node == node && IndexOf(start) == DragIndex)) {
            // The whole selection moves, not just the layer under the press. The list is taken
            // before the first move, because the indexes shift with each one while the pointers
            // stay valid.
            const QList<TMapLegendItem_ *> moving = SelectedItems();
            TMapLegendItem_ *target = ItemOfRootNode(node);
            const int c = IndexOf(target);
            if (!moving.isEmpty() && target && c >= 0) {
                // Dropping above the first selected layer goes through the selection backwards so
                // that it keeps its order. With A B C D, moving C and D onto A gives c = 0: first
                // D A B C, then C D A B. Going forwards would end with D before C.
                if (c < IndexOf(moving.first())) {
                    for (int i = int(moving.size()) - 1; i >= 0; --i)
                        if (moving[i] != target)
                            moving[i]->MoveToIndex(c, true);
                } else {
                    // Downwards the order is forwards for the same reason. With A B C D, moving A
                    // and B onto D gives c = 3: first B C D A, then C D A B. The target is left
                    // out, as its position is what c was taken from.
                    for (TMapLegendItem_ *layer : moving)
                        if (layer != target)
                            layer->MoveToIndex(c, true);
                }
            }
        }
    }
    EndDrag();
}

// Resets the drag whether or not anything moved. DragIndex back at -1 is what allows TreeMouseDown
// to start the next one.
void TMapLegend_::EndDrag()
{
    Dragging = false;
    if (DragIndex >= 0) {
        DragIndex = -1;
        if (ILegendHost *app = Host())
            app->PopCursor();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Selection

void TMapLegend_::SetSelected(TMapLegendItem_ *Item)
{
    if (!Item || IndexOf(Item) < 0)
        return;
    // Selecting the node can already run TreeNodeSelect through the tree's event and set
    // SelectedItem. The test below catches the case where that event was switched off, and a layer
    // without a node is just remembered.
    if (Item->Node)
        Item->Node->SetSelected(true);
    if (SelectedItem != Item) {
        if (Item->Node)
            TreeNodeSelect(Item->Node, true);
        else
            SelectedItem = Item;
    }
}

// Built afresh on each call and in legend order, which the drag relies on when it takes the first
// entry as the topmost selected layer. Layers without a node cannot be selected.
QList<TMapLegendItem_ *> TMapLegend_::SelectedItems() const
{
    QList<TMapLegendItem_ *> list;
    for (int i = 0; i < Count(); ++i)
        if (TMapLegendItem_ *layer = GetItemByIndex(i); layer->Node && layer->Node->Selected)
            list << layer;
    return list;
}

int TMapLegend_::SelectedCount() const
{
    return int(SelectedItems().size());
}

// ---------------------------------------------------------------------------------------------------------------
// Per-kind visibility

namespace {

void ChangeImage(TMapLegend_ *Legend, TVisibleKind Kind)
{
    if (ILegendHost *app = Legend->Host())
        app->UpdateOwnerChangeImage(QLatin1String(ImageName(Kind)));
    Legend->MarkModified();
}

// State is -1 to hide the whole kind, 0 to show each layer by its own default and 1 to show the
// whole kind. Current is a reference to the legend's field for that kind, so the new state is
// stored there.
void SetViewState(TMapLegend_ *Legend, qint32 &Current, TVisibleKind Kind, qint32 State)
{
    // Values out of range are clamped before the comparison: 5 becomes 1, and if the kind is
    // already at 1 nothing happens, not even a change of the image.
    State = qBound(-1, State, 1);
    if (State == Current)
        return;
    Current = State;
    for (int i = 0; i < Legend->Count(); ++i) {
        TMapLegendItem_ *layer = Legend->GetItemByIndex(i);
        if (!OfVisibleKind(layer, Kind))
            continue;
        // SetVisible may touch DefaultVisible, so the value is read first and put back after
        // forcing the layer on or off. A layer with default 0 is shown in state 1, keeps its 0,
        // and is hidden again on the return to state 0.
        const qint32 own = layer->DefaultVisible;
        if (State < 0) {
            layer->SetVisible(false);
            layer->DefaultVisible = own;
        } else if (State == 0) {
            layer->SetVisible(own == 1);
        } else {
            layer->SetVisible(true);
            layer->DefaultVisible = own;
        }
    }
    ChangeImage(Legend, Kind);
}

void SaveViewState(TMapLegend_ *Legend, qint32 &Current, TVisibleKind Kind)
{
    for (int i = 0; i < Legend->Count(); ++i)
        if (TMapLegendItem_ *layer = Legend->GetItemByIndex(i); OfVisibleKind(layer, Kind))
            layer->DefaultVisible = layer->Visible() ? 1 : 0;
    // What is shown now is by definition the default, so the kind is in state 0 without any layer
    // having to change.
    Current = 0;
    ChangeImage(Legend, Kind);
}

} // namespace

void TMapLegend_::SetViewAreas(qint32 State) { SetViewState(this, VisibleAreas, vkAreas, State); }
void TMapLegend_::SetViewBinRasters(qint32 State) { SetViewState(this, VisibleRastersB, vkRastersB, State); }
void TMapLegend_::SetViewColorRasters(qint32 State) { SetViewState(this, VisibleRastersC, vkRastersC, State); }
void TMapLegend_::SetViewGrids(qint32 State) { SetViewState(this, VisibleGrids, vkGrids, State); }
void TMapLegend_::SetViewLines(qint32 State) { SetViewState(this, VisibleLines, vkLines, State); }
void TMapLegend_::SetViewMapSheets(qint32 State) { SetViewState(this, VisibleMapSheets, vkMapSheets, State); }
void TMapLegend_::SetViewPoints(qint32 State) { SetViewState(this, VisiblePoints, vkPoints, State); }
void TMapLegend_::SetViewTexts(qint32 State) { SetViewState(this, VisibleTexts, vkTexts, State); }
void TMapLegend_::SaveViewAreasAsDefault() { SaveViewState(this, VisibleAreas, vkAreas); }
void TMapLegend_::SaveViewBinRastersAsDefault() { SaveViewState(this, VisibleRastersB, vkRastersB); }
void TMapLegend_::SaveViewColorRastersAsDefault() { SaveViewState(this, VisibleRastersC, vkRastersC); }
void TMapLegend_::SaveViewGridsAsDefault() { SaveViewState(this, VisibleGrids, vkGrids); }
void TMapLegend_::SaveViewLinesAsDefault() { SaveViewState(this, VisibleLines, vkLines); }
void TMapLegend_::SaveViewMapSheetsAsDefault() { SaveViewState(this, VisibleMapSheets, vkMapSheets); }
void TMapLegend_::SaveViewPointsAsDefault() { SaveViewState(this, VisiblePoints, vkPoints); }
void TMapLegend_::SaveViewTextsAsDefault() { SaveViewState(this, VisibleTexts, vkTexts); }

// An item with a layer of its own sets that layer and stops. Otherwise the container kinds pass
// the value down to their children, recursively, while an item of another kind without a layer is
// ignored.
void TMapLegend_::SetVisibleForData(ILegendDataItem *Item, bool Value)
{
    if (!Item)
        return;
    if (TMapLegendItem_ *layer = ItemByData(Item)) {
        layer->SetVisible(Value);
        return;
    }
    switch (Item->GetKind()) {
    case di_project:
    case di_folder:
    case di_database:
    case di_WMSServer:
    case di_AnotDB:
        for (int i = 0; i < Item->GetChildCount(); ++i)
            SetVisibleForData(Item->GetChildItem(i), Value);
        break;
    default:
        break;
    }
}

// Only sets the layers; the map is not refreshed here.
void TMapLegend_::SetVisibleForSelection(bool Value)
{
    for (TMapLegendItem_ *layer : SelectedItems())
        layer->SetVisible(Value);
}

// ---------------------------------------------------------------------------------------------------------------
// The panel and its toolbars

void TMapLegend_::Show()
{
    if (Panel)
        Panel->show();
    MarkModified();
}

void TMapLegend_::Close()
{
    if (Panel)
        Panel->hide();
    if (ILegendHost *app = Host())
        app->RefreshKernelObjects(ActiveMapWindowPrefix);
    MarkModified();
}

void TMapLegend_::InvertVisible()
{
    if (GetVisible())
        Close();
    else
        Show();
    MarkModified();
}

bool TMapLegend_::GetVisible() const
{
    // isHidden tells whether the panel itself was hidden, regardless of its parent. isVisible
    // would also turn false while the main window is not shown, and InvertVisible would then go
    // the wrong way.
    return Panel && !Panel->isHidden();
}

void TMapLegend_::SetVisible(bool Value)
{
    if (Panel)
        Panel->setVisible(Value);
}

bool TMapLegend_::GetVisibleToolBar() const
{
    QToolBar *bar = MapWindow ? MapWindow->LegendFormParts().ToolBar : nullptr;
    // Without a map window or tool bar the answer is true, so a missing bar reads as not hidden;
    // the setter does nothing in that case.
    return !bar || !bar->isHidden();
}

void TMapLegend_::SetVisibleToolBar(bool Value)
{
    if (QToolBar *bar = MapWindow ? MapWindow->LegendFormParts().ToolBar : nullptr)
        bar->setVisible(Value);
}

bool TMapLegend_::GetVisibleLayersToolbar() const
{
    QToolBar *bar = MapWindow ? MapWindow->LegendFormParts().LayersToolBar : nullptr;
    return !bar || !bar->isHidden();
}

void TMapLegend_::SetVisibleLayersToolbar(bool Value)
{
    if (QToolBar *bar = MapWindow ? MapWindow->LegendFormParts().LayersToolBar : nullptr)
        bar->setVisible(Value);
}

void TMapLegend_::PanelClose()
{
    // A panel the full-screen switch hid keeps its state and comes back with the next toggle; only the user's
    // own close keeps it closed.
    if (FullScreenStatus != 1)
        FullScreenStatus = 2;
}

// Switches between 0, the normal state, and 1, hidden by the full-screen mode. Status 2, set by
// PanelClose, matches neither branch, so a panel the user closed is not brought back on leaving
// full screen. Skip leaves both status and panel alone.
void TMapLegend_::FullScreenToggle(bool Skip)
{
    if (Skip)
        return;
    if (FullScreenStatus == 0) {
        FullScreenStatus = 1;
        if (Panel)
            Panel->hide();
    } else if (FullScreenStatus == 1) {
        FullScreenStatus = 0;
        if (Panel)
            Panel->show();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Dialogs

bool TMapLegend_::ItemPropertiesByDialog(int Index, qint32 Page)
{
    TMapLegendItem_ *layer = GetItemByIndex(Index);
    // A layer waiting for its data has no look to edit yet.
    if (!layer || layer->Unavailable() || !TLayerDialogs::HasItemDialog())
        return false;
    // The expansion of the first two child nodes is read before the dialog and written back after
    // RefreshNode, so the tree does not jump under the user. A child that does not exist yet reads
    // as expanded, so one that appears with the new look opens.
    const auto childExpanded = [&](int Child) {
        return !layer->Node || layer->Node->Count() <= Child || layer->Node->GetChild(Child)->Expanded;
    };
    const bool expanded0 = childExpanded(0), expanded1 = childExpanded(1);
    bool redraw = false;
    if (!TLayerDialogs::EditMLItemPropertiesByDialog(Panel.data(), layer, redraw, Page))
        return false;
    layer->RefreshNode(true, true);
    if (layer->Node && layer->Node->Count() > 0)
        layer->Node->GetChild(0)->SetExpanded(expanded0);
    if (layer->Node && layer->Node->Count() > 1)
        layer->Node->GetChild(1)->SetExpanded(expanded1);
    // OK as well as Refresh: the map shows the look the user confirmed.
    if (MapWindow)
        MapWindow->Refresh();
    MarkModified();
    return true;
}

// Returns E_INVALIDARG for a table without a layer, 0 when the dialog was confirmed and 1 when it
// was cancelled or could not be opened. Both 0 and 1 are success codes for an HRESULT, so a caller
// has to compare the value.
HRESULT TMapLegend_::PropertiesForData(qint32 TableID)
{
    TMapLegendItem_ *layer = ItemByTableID(TableID);
    if (!layer)
        return E_INVALIDARG;
    return ItemPropertiesByDialog(IndexOf(layer), 0) ? 0 : 1;
}

void TMapLegend_::SetSelectedPropertiesByDialog()
{
    QList<TMapLegendItem_ *> layers = SelectedItems();
    // Layers waiting for their data are dropped first, so a selection of one ready and one waiting
    // layer opens the single-layer dialog.
    layers.removeIf([](const TMapLegendItem_ *Layer) { return Layer->Unavailable(); });
    if (layers.isEmpty())
        return;
    if (layers.size() == 1) {
        ItemPropertiesByDialog(IndexOf(layers.first()), 0);
        return;
    }
    // Folds the kinds into one: -1 means none seen yet, 0 means mixed. Lines and lines stay
    // mlpLines; lines and points give 0, and a further line layer cannot lift it, as 0 differs
    // from its kind. Layers of kind 0 are skipped but still go to the dialog with the others.
    int common = -1;
    for (const TMapLegendItem_ *layer : layers) {
        const int kind = CommonKind(layer);
        if (kind == 0)
            continue;
        common = common == -1 || common == kind ? kind : 0;
    }
    ILayerDialogsHost *app = GetApplication();
    QWidget *form = MapWindow ? MapWindow->LegendFormParts().Form : nullptr;
    bool redraw = false, ok = false;
    // Only a single shared kind gets the full dialog. Mixed kinds, and a selection where no layer
    // has a known kind, are offered just the scale range.
    if (common > 0) {
        // Goes into the dialog by reference as true, so the map is refreshed even after a cancel
        // unless the dialog clears it. The scale dialog does not take the flag and refreshes only
        // on OK.
        redraw = true;
        ok = TLayerDialogs::TMLPrp_Vector && TLayerDialogs::TMLPrp_Vector(common, form, app, layers, redraw);
    } else {
        ok = TLayerDialogs::TMLItemsMinMaxScaleF && TLayerDialogs::TMLItemsMinMaxScaleF(form, app, layers);
    }
    if (ok) {
        for (TMapLegendItem_ *layer : layers)
            layer->RefreshNode(true, true);
        if (MapWindow)
            MapWindow->InvalidatePreview();
    }
    // OK as well as Refresh: the map shows the looks the user confirmed.
    if ((ok || redraw) && MapWindow)
        MapWindow->Refresh();
}

void TMapLegend_::ShowLegendManager()
{
    // The dialogs are function pointers that may be unset; then the command does nothing.
    if (!TLayerDialogs::TLegendMgrF)
        return;
    ILegendHost *app = Host();
    TLayerDialogs::TLegendMgrF(app ? static_cast<QWidget *>(app->GetMainForm()) : nullptr, this);
}

// ---------------------------------------------------------------------------------------------------------------
// Resets of the look

namespace {

// The preview is invalidated before the refresh, so that it cannot keep the old look beside a
// newly drawn map.
void AfterReset(TMapLegend_ *Legend)
{
    if (Legend->MapWindow)
        Legend->MapWindow->InvalidatePreview();
    if (Legend->MapWindow)
        Legend->MapWindow->Refresh();
}

// Colours and Symbols choose which part of the table definition is taken over. Null layers and
// those without a feature table are skipped, and the legend is marked modified only if at least
// one layer was handled.
void ApplyDefinition(TMapLegend_ *Legend, const QList<TMapLegendItem_ *> &Layers, bool Colours, bool Symbols)
{
    for (TMapLegendItem_ *layer : Layers) {
        const auto table = layer && layer->DataEntry ? layer->DataEntry.query<ITSimpleFeatureTable>()
                                                     : ComPtr<ITSimpleFeatureTable>();
        if (!table)
            continue;
        layer->ApplyTableDefinition(table, layer->MainEntry, Colours, Symbols);
        layer->RefreshNode(true, true);
        Legend->MarkModified();
    }
}

} // namespace

void TMapLegend_::SetDefaultView(const QList<TMapLegendItem_ *> &Layers)
{
    // Groups the changes of all layers into one update. The guard ends it even if a builder
    // throws; otherwise the legend would stay in its updating state.
    BeginUpdate();
    struct TEnd {
        TMapLegend_ *Legend;
        ~TEnd() { Legend->EndUpdate(); }
    } end{this};
    // The first provider test that holds decides; the table providers start from Supplement 0.
    using TTest = bool (*)(const ComPtr<IUnknown> &);
    const struct {
        TTest Test;
        bool (TMapLegendItem_::*Build)();
        bool ResetSupplement;
    } builders[] = {
        {&TMapLegendItem_::IsMirelBlock, &TMapLegendItem_::BuildMirelBlockView, true},
        {&TMapLegendItem_::IsDGN, &TMapLegendItem_::BuildDGNView, true},
        {&TMapLegendItem_::IsMapInfo, &TMapLegendItem_::BuildMapInfoView, true},
        {&TMapLegendItem_::IsVYK, &TMapLegendItem_::BuildVYKView, true},
        {&TMapLegendItem_::IsSHP, &TMapLegendItem_::BuildSHPView, true},
        {&TMapLegendItem_::IsDatabaseSource, &TMapLegendItem_::BuildDatabaseTableView, true},
        {&TMapLegendItem_::IsRaster, &TMapLegendItem_::BuildRasterView, false},
        {&TMapLegendItem_::IsGrid, &TMapLegendItem_::BuildGridView, false},
        {&TMapLegendItem_::IsMapSheet, &TMapLegendItem_::BuildMapSheetView, false},
    };
    for (TMapLegendItem_ *layer : Layers) {
        // The caller's list may hold layers that are null or no longer in this legend; those are
        // passed over.
        if (!layer || IndexOf(layer) < 0)
            continue;
        // The order of the table matters, because a source that satisfies two tests is built by
        // the earlier one. A layer that passes none keeps its look and is not refreshed.
        for (const auto &b : builders) {
            if (!b.Test(layer->DataEntry))
                continue;
            (layer->*b.Build)();
            if (b.ResetSupplement)
                layer->Supplement = 0;
            layer->RefreshNode(true, true);
            break;
        }
    }
    MarkModified();
}

void TMapLegend_::RefreshKDG(qint32 Number)
{
    ILegendHost *app = Host();
    TKDGList_ *list = app && app->GetProject() ? app->GetProject()->KDGList() : nullptr;
    const int index = list ? list->IndexOfID(Number) : -1;
    // Without an application, a project or a definition of that number there is nothing to copy
    // from, and the layers keep what they show.
    if (index < 0)
        return;
    const ComPtr<IMRKDGDef> source = list->GetItem(index)->Definition;
    bool changed = false;
    for (TMapLegendItem_ *layer : std::as_const(Items)) {
        const ComPtr<IViewEntry> &entry = layer->MainEntry;
        if (!entry)
            continue;
        const OleVariant number = entry->getProperty(QStringLiteral("KDGNumber"));
        const OleVariant shown = entry->getProperty(QStringLiteral("KDGShown"));
        const OleVariant object = entry->getProperty(QStringLiteral("KDGObject"));
        // The variants are tested for their type first, so AsInteger and the interface query run
        // only on values that allow them. A layer qualifies only if it carries a real definition
        // object and the requested number.
        if (!number.IsOrdinal() || !shown.IsOrdinal() || !object.IsInterface() || !object.AsUnknown() ||
            !object.AsUnknown().query<IMRKDGDef>() || number.AsInteger() != Number)
            continue;
        // The old definition is thrown away and a new one filled from the project's by assign. The
        // id is then set, the expressions prepared, and only after that the finished object is
        // stored in the view entry.
        layer->ClearKDGDefinition();
        layer->CreateKDGDefinition();
        if (!layer->KDGDefinition || !source)
            continue;
        qint32 result = 0;
        OleCheck(layer->KDGDefinition->assign(0, source.get(), result));
        layer->KDGDefinition->setKdgId(source->kdgId());
        layer->PrepareKDGExpressions();
        OleCheck(entry->setProperty(QStringLiteral("KDGNumber"), OleVariant(qint32(source->kdgId()))));
        OleCheck(entry->setProperty(QStringLiteral("KDGObject"),
                                    OleVariant::FromUnknown(ComPtr<IUnknown>(layer->KDGDefinition))));
        layer->NotifyMapChanged();
        layer->RefreshNode(true, true);
        changed = true;
    }
    // The map shows the new cartodiagrams at once.
    if (changed && MapWindow)
        MapWindow->Refresh();
}

void TMapLegend_::ViewByDefaultSettings()
{
    QList<TMapLegendItem_ *> layers;
    for (int i = 0; i < Count(); ++i)
        layers << GetItemByIndex(i);
    SetDefaultView(layers);
    AfterReset(this);
}

void TMapLegend_::ViewSelectedByDefaultSettings()
{
    SetDefaultView(SelectedItems());
    AfterReset(this);
}

void TMapLegend_::ViewByZnackyDBF()
{
    QList<TMapLegendItem_ *> layers;
    // Only vector layers are handed on; rasters, grids, map sheets and layers of the text view
    // kind keep their look.
    for (int i = 0; i < Count(); ++i)
        if (IntOf(GetItemByIndex(i)->MainEntry, "Kind") == VIEWKIND_VECTOR)
            layers << GetItemByIndex(i);
    ApplyTableDefinitionToItems(layers);
    AfterReset(this);
}

void TMapLegend_::ViewSelectedByZnackyDBF()
{
    QList<TMapLegendItem_ *> layers;
    for (TMapLegendItem_ *layer : SelectedItems())
        if (IntOf(layer->MainEntry, "Kind") == VIEWKIND_VECTOR)
            layers << layer;
    ApplyTableDefinitionToItems(layers);
    AfterReset(this);
}

void TMapLegend_::ApplyTableDefinitionToItems(const QList<TMapLegendItem_ *> &Layers)
{
    ApplyDefinition(this, Layers, true, true);
}

void TMapLegend_::ApplyTableDefinitionColors(const QList<TMapLegendItem_ *> &Layers)
{
    ApplyDefinition(this, Layers, true, false);
}

void TMapLegend_::ApplyTableDefinitionSymbols(const QList<TMapLegendItem_ *> &Layers)
{
    ApplyDefinition(this, Layers, false, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Other commands

HRESULT TMapLegend_::SetColorForBinRasters(const OleVariant &Names, TColor Color)
{
    try {
        QStringList names;
        if (Names.IsString()) {
            names << Names.AsString();
        } else if (Names.IsArray() && (Names.ElementType() == varOleStr || Names.ElementType() == varVariant)) {
            // HighBound is the last valid index, hence the <=. Elements of a variant array that
            // are not strings are skipped rather than failing the call.
            for (qint32 i = Names.LowBound(); i <= Names.HighBound(); ++i) {
                const OleVariant element = Names.GetElement(i);
                if (element.IsString())
                    names << element.AsString();
            }
        } else if (Names.IsOrdinal() && !Names.IsArray() && Names.AsInteger() == 0) {
            for (int i = 0; i < Count(); ++i) {
                TMapLegendItem_ *layer = GetItemByIndex(i);
                const auto raster = layer->DataEntry ? layer->DataEntry.query<ITRasterEntry>() : ComPtr<ITRasterEntry>();
                if (raster && layer->Supplement == 0)
                    names << raster->itemPath();
            }
        }
        if (names.isEmpty())
            return E_INVALIDARG;
        for (const QString &name : names) {
            // A name without a layer, or one that leads to a colour raster, is passed over
            // silently, so the result is 0 even if no raster changed.
            TMapLegendItem_ *layer = ItemByRasterFile(name);
            if (layer && layer->MainEntry && IntOf(layer->MainEntry, "Kind") == VIEWKIND_RASTER &&
                layer->Supplement == 0)
                OleCheck(layer->MainEntry->setProperty(QStringLiteral("Mode1"), OleVariant(qint32(Color))));
        }
        return 0;
    } catch (...) {
        // No exception leaves the method, as callers expect an HRESULT. Rasters coloured before
        // the failure keep the new colour.
        return E_UNEXPECTED;
    }
}

void TMapLegend_::ZoomToSelectedInLegend()
{
    const QList<TMapLegendItem_ *> selected = SelectedItems();
    // ZoomToItems with an empty list would switch off all layers and leave nothing to fit the view
    // to.
    if (!selected.isEmpty())
        ZoomToItems(selected);
}

void TMapLegend_::ZoomToItems(const QList<TMapLegendItem_ *> &Layers)
{
    // Each layer's own shown state comes back afterwards, also for a layer that is on but out of its range.
    for (int i = 0; i < Count(); ++i) {
        TMapLegendItem_ *layer = GetItemByIndex(i);
        layer->ZoomSavedVisibility = layer->IsEntryShown() ? 1 : 0;
    }
    // The fit works on what is shown, so for its duration exactly the requested layers are on. All
    // states must be saved by the loop above before this one changes the first.
    for (int i = 0; i < Count(); ++i)
        GetItemByIndex(i)->SetVisible(Layers.contains(GetItemByIndex(i)));
    const ComPtr<IMirOcxCtr> ocx = MapWindow ? MapWindow->Ocx() : ComPtr<IMirOcxCtr>();
    ILegendHost *app = Host();
    const ComPtr<IMRCSManager> cs = app && app->Kernel() ? app->Kernel()->csManager() : ComPtr<IMRCSManager>();
    if (ocx) {
        // WMS layers are handled apart from the fit: if nothing else is shown the view is set from
        // them alone, otherwise FitAll comes first and the view is then widened to include them.
        if (AllShownLayersAreWMS(ocx.get())) {
            ZoomMapToWMSLayers(cs.get(), ocx.get());
        } else {
            OleCheck(ocx->FitAll());
            IncludeWMSLayersInView(cs.get(), ocx.get());
        }
    }
    // Has to come before the states are restored, while the layers shown are still those the view
    // was fitted to.
    if (MapWindow)
        MapWindow->PreviewAfterFitAll();
    for (int i = 0; i < Count(); ++i)
        GetItemByIndex(i)->SetVisible(GetItemByIndex(i)->ZoomSavedVisibility == 1);
    if (MapWindow)
        MapWindow->Refresh();
}
