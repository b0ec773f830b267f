// The data shown across the map windows: newly opened data shown in no, one, new or all windows as the user's
// options say; data, table and transfer operations carried to every window's legend; closed data taken out of
// every window; the images of the per-kind visibility commands; zooming every window to its highlighted objects.
#include "mapwindows/uMapWindows.h"

#include "mapwindows/uMapWindowsDataTree.h"
#include "foundation/uActions.h"
#include "foundation/uImages.h"
#include "legend/uMapLegend.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRWmsIntf.h"
#include "platform/uMessageBus.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <QPointer>
#include <cmath>

namespace {

// The actions of showing opened data.
enum : qint32 {
    // Kinds of zero or below carry one of these numbers directly as -Kind, and the positive kinds
    // take theirs from the options, so the values must stay as they are.
    aoNone = 0,
    aoActiveWindow = 1,
    aoAllWindows = 2,
    aoNewWindow = 3,
    // Differs from aoNewWindow in the list form alone; for a single item both open one window.
    aoNewWindowPerItem = 4,
    // Fills windows that are already open and whose coordinate system equals the item's; it does
    // not open one itself.
    aoSameCoordSys = 5,
};

// ItemOf fills both members or neither. ShowItems uses Item without testing it, so its callers
// drop the pairs with a nil Item first.
struct TOpenItem {
    IMapWindowsDataItem *Item = nullptr;
    ComPtr<IMRDataItem> Intf;
};

// The data-tree item of an object that answers IMRDataItem; nil when it is none or not in the tree.
TOpenItem ItemOf(IMapWindowsHost *Application, const ComPtr<IUnknown> &Object)
{
    TOpenItem result;
    const ComPtr<IMRDataItem> intf = Object ? Object.query<IMRDataItem>() : ComPtr<IMRDataItem>();
    IMapWindowsDataTree *tree = Application ? Application->MapWindowsDataTree() : nullptr;
    if (!intf || !tree)
        return result;
    result.Item = tree->FindByDataItem(intf);
    // The interface is stored after the item is known, so a set Intf implies a set Item.
    if (result.Item)
        result.Intf = intf;
    return result;
}

// Zooms a window to the full extent of its data (without drawing); the window no longer waits for its first fit.
void ZoomToFullExtent(TMapWindow_ *Window)
{
    // Cleared even when the window has no control to fit, so a later adding to the active window
    // does not zoom it again.
    Window->AutoFitPending = false;
    if (const ComPtr<IMirOcxCtr> ocx = Window->Ocx())
        ocx->FitAll();
    if (Window->Preview)
        Window->Preview->AfterFitAll();
}

// Adds the items in order inside one legend update; the first item that raises ends the adding.
void AddItemsToWindow(TMapWindow_ *Window, const QList<TOpenItem> &Items, const OleVariant &LegendArgument)
{
    // A window without a legend takes no data, and the caller is not told.
    if (!Window->Legend)
        return;
    // The handler below swallows whatever is raised, so EndUpdate is reached on every path and the
    // legend does not stay locked in its update.
    Window->Legend->BeginUpdate();
    try {
        // A legend argument that is not a number counts as 0. The items added before a failure
        // stay in the legend.
        for (const TOpenItem &item : Items)
            Window->Legend->AddDataByKind(item.Intf, LegendArgument.IsNumeric() ? LegendArgument.AsInteger() : 0);
    } catch (...) {
        // the items after the failing one stay out of this window
        DebugLogException(QStringLiteral("AddItemsToWindow"));
    }
    Window->Legend->EndUpdate();
}

// The window's control size in pixels.
QSize ControlSize(TMapWindow_ *Window)
{
    // The control's own widget is asked first, then the hosting one. Without either, the empty
    // QSize has negative sides, and ZoomToHighlighted then leaves out the fitting to the window's
    // proportions.
    if (QWidget *w = WidgetOfHandle(Window->ControlHandle()))
        return w->size();
    if (QWidget *w = Window->MapOcx())
        return w->size();
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Legend bracket and the walks over the legends

void TMapWindows_::BeginLegendUpdate()
{
    // Must be paired with EndLegendUpdate over the same windows: both walk the live list, so a
    // window added in between would get an EndUpdate without its BeginUpdate.
    for (const auto &w : FItems)
        if (w->Legend)
            w->Legend->BeginUpdate();
}

void TMapWindows_::EndLegendUpdate()
{
    for (const auto &w : FItems)
        if (w->Legend)
            w->Legend->EndUpdate();
}

// Goes over a snapshot of guarded pointers and asks Listed before each use, because work on one
// window may close another. The other operations below that change windows follow the same
// pattern.
void TMapWindows_::AddData(const ComPtr<IMRDataItem> &Data)
{
    for (const QPointer<TMapWindow_> &w : Snapshot())
        if (Listed(w) && w->Legend)
            w->Legend->AddData(Data);
}

// The form for callers that hold a tree item; it hands the item's automation object to each
// legend.
void TMapWindows_::AddDataItem(IMapWindowsDataItem *Item)
{
    if (!Item)
        return;
    for (const QPointer<TMapWindow_> &w : Snapshot())
        if (Listed(w) && w->Legend)
            w->Legend->AddData(Item->GetAutomation());
}

// Touches the legends alone. RemoveClosedData is the one that also clears the entries of the map
// control.
void TMapWindows_::RemoveData(const ComPtr<IMRDataItem> &Data)
{
    for (const QPointer<TMapWindow_> &w : Snapshot())
        if (Listed(w) && w->Legend)
            w->Legend->RemoveData(Data);
}

void TMapWindows_::SetVisibleForData(const ComPtr<IMRDataItem> &Data, bool Shown)
{
    for (const QPointer<TMapWindow_> &w : Snapshot())
        if (Listed(w) && w->Legend)
            w->Legend->SetVisibleForData(Data, Shown);
}

// Goes to the window and not straight to its legend, so a window without a legend is told as well.
void TMapWindows_::RenameData(IMapWindowsDataItem *Item, const QString &OldName, const QString &NewName)
{
    for (const QPointer<TMapWindow_> &w : Snapshot())
        if (Listed(w))
            w->RenameData(Item, OldName, NewName);
}

void TMapWindows_::RenameTableInViews(const QString &OldName, const QString &NewName)
{
    for (const QPointer<TMapWindow_> &w : Snapshot())
        if (Listed(w))
            w->RenameLayerEntries(OldName, NewName);
}

// The entry is resolved to its tree item once, before the walk; an entry the tree does not know
// leaves all windows as they are.
void TMapWindows_::DataCSChanged(const ComPtr<IUnknown> &DataEntry)
{
    IMapWindowsDataTree *tree = Application ? Application->MapWindowsDataTree() : nullptr;
    IMapWindowsDataItem *item = tree ? tree->FindByEntry(DataEntry) : nullptr;
    if (!item)
        return;
    for (const QPointer<TMapWindow_> &w : Snapshot())
        if (Listed(w))
            w->ApplyDataSourceCS(item);
}

void TMapWindows_::RefreshKDG(qint32 Number)
{
    for (const QPointer<TMapWindow_> &w : Snapshot())
        if (Listed(w))
            w->RefreshKDG(Number);
}

// False has three causes: the interface belongs to no window, the window has no legend, or the
// legend did not take the data.
bool TMapWindows_::AddDataToWindow(const ComPtr<IUnknown> &Window, const ComPtr<IMRDataItem> &Data)
{
    TMapWindow_ *w = FindByInterface(Window);
    return w && w->Legend && w->Legend->AddData(Data);
}

// This and the queries below walk the live list without a snapshot, since they just ask the
// legends and change nothing. The first user found ends the search.
bool TMapWindows_::UsesColorTransfer(const ComPtr<IUnknown> &Transfer) const
{
    for (const auto &w : FItems)
        if (w->Legend && w->Legend->UsesColorTransfer(Transfer))
            return true;
    return false;
}

bool TMapWindows_::UsesSymbolTransfer(const ComPtr<IUnknown> &Transfer) const
{
    for (const auto &w : FItems)
        if (w->Legend && w->Legend->UsesSymbolTransfer(Transfer))
            return true;
    return false;
}

// Asks the layers one by one; a legend may hold empty places, so each layer is tested before use.
bool TMapWindows_::UsesKDG(qint32 Number) const
{
    for (const auto &w : FItems) {
        if (!w->Legend)
            continue;
        for (int i = 0; i < w->Legend->Count(); ++i)
            if (TMapLegendItem_ *layer = w->Legend->GetItemByIndex(i); layer && layer->ShowsKDG(Number))
                return true;
    }
    return false;
}

// Gives descriptions in window order, then layer order, each text once: two layers both described
// as "Roads" yield one entry.
QStringList TMapWindows_::LayersUsingExpression(qint32 ID) const
{
    QStringList out;
    for (const auto &w : FItems) {
        if (!w->Legend)
            continue;
        for (int i = 0; i < w->Legend->Count(); ++i)
            if (TMapLegendItem_ *layer = w->Legend->GetItemByIndex(i);
                layer && layer->UsesExpression(ID) && !out.contains(layer->Description))
                out << layer->Description;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Table operations in all windows

namespace {

// Calls the operation on every window: 1 when no window answered 0, 0 when one did; E_FAIL when one raised.
template<class F>
HRESULT EveryWindow(const std::vector<QPointer<TMapWindow_>> &Windows, F Operation)
{
    // 1 is the value of S_FALSE. With windows answering 1, 0 and 1 the result is 0; with no
    // windows at all it stays 1.
    HRESULT result = 1;
    try {
        for (const QPointer<TMapWindow_> &w : Windows)
            if (w && Operation(w.data()) == 0)
                result = 0;
    } catch (...) {
        // The windows after the raising one are not called, and a 0 already received is lost; what
        // earlier windows changed is not undone.
        return E_FAIL;
    }
    return result;
}

} // namespace

HRESULT TMapWindows_::DefaultViewForTable(qint32, const OleVariant &Table)
{
    // A window no longer listed counts as 1, the neutral answer, so it cannot turn the result into
    // success.
    return EveryWindow(Snapshot(),
                       [&](TMapWindow_ *w) { return Listed(w) ? w->DefaultViewForTable(Table) : HRESULT(1); });
}

HRESULT TMapWindows_::SetColorByExpressionForTable(qint32, const OleVariant &Table, const OleVariant &ColorTransfer,
                                                   const QString &Expression)
{
    // The window's method takes the expression before the transfer, the reverse of this method's
    // own order. The first number is not passed on.
    return EveryWindow(Snapshot(), [&](TMapWindow_ *w) {
        return Listed(w) ? w->SetColorByExpressionForTable(Table, Expression, ColorTransfer) : HRESULT(1);
    });
}

HRESULT TMapWindows_::SetSymbolByExpressionForTable(qint32, const OleVariant &Table, const OleVariant &SymbolTransfer,
                                                    const QString &Expression)
{
    return EveryWindow(Snapshot(), [&](TMapWindow_ *w) {
        return Listed(w) ? w->SetSymbolByExpressionForTable(Table, Expression, SymbolTransfer) : HRESULT(1);
    });
}

// Unlike the three operations above, this one hands its first argument on to the windows.
HRESULT TMapWindows_::SetViewOptionsForTable(qint32 Flags, const OleVariant &Table, const OleVariant &ViewSet,
                                             const OleVariant &ColorSet, const OleVariant &SymbolSet,
                                             const OleVariant &OtherSet, const OleVariant &SelSet,
                                             const OleVariant &DescrSet, const OleVariant &Descrs)
{
    return EveryWindow(Snapshot(), [&](TMapWindow_ *w) {
        return Listed(w) ? w->SetViewOptionsForTable(Flags, Table, ViewSet, ColorSet, SymbolSet, OtherSet, SelSet,
                                                     DescrSet, Descrs)
                         : HRESULT(1);
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Showing opened data

namespace {

// The list and single-item forms of the actions.
void ShowItems(TMapWindows_ *Windows, IMapWindowsHost *Application, qint32 Action, const QList<TOpenItem> &Items,
               const OleVariant &LegendArgument, bool Refresh, bool Single)
{
    // Each case guards its windows with QPointer, since adding data can run code that destroys the
    // window. Items must hold no nil Item.
    switch (Action) {
    case aoActiveWindow: {
        TMapWindow_ *w = Application ? Application->ActiveMapWindow() : nullptr;
        if (!w)
            return;
        // The raw pointer w is used again after the adding, and this guard tells whether it still
        // points to a window.
        QPointer<TMapWindow_> window(w);
        AddItemsToWindow(w, Items, LegendArgument);
        if (!window)
            return;
        // Only a window still waiting for its first fit is zoomed; one the user has already
        // positioned keeps its view.
        if (w->AutoFitPending)
            ZoomToFullExtent(w);
        // A single item is drawn when it holds records; a server's table whose count the server has not answered
        // yet is drawn too (its drawing waits for the server, not the window).
        const auto holdsRecords = [](IMapWindowsDataItem *Item) {
            // A count of 12 draws and 0 does not; -1 draws for a server's table but not for other
            // items, where it means unknown or not a table.
            const qint64 count = Item->GetRecordCount();
            return count > 0 || (count < 0 && Item->ServerTable());
        };
        // The record test applies to the single form. The list form redraws whenever Refresh is
        // set, whatever its items hold.
        const bool redraw = Refresh && (!Single || (!Items.isEmpty() && holdsRecords(Items.first().Item)));
        if (redraw)
            w->Refresh();
        else
            w->DataRedrawPending = true;
        return;
    }
    case aoAllWindows: {
        // The list is copied before anything is added, so windows opened or closed meanwhile do
        // not upset the walk.
        std::vector<QPointer<TMapWindow_>> windows;
        for (int i = 0; i < Windows->Count(); ++i)
            windows.push_back(Windows->Items(i));
        for (const QPointer<TMapWindow_> &w : windows) {
            // The guard catches a destroyed window, IndexOf one that still exists but has left the
            // list.
            if (!w || Windows->IndexOf(w) < 0)
                continue;
            // Set before the adding, while the window is known to exist; afterwards it would have
            // to be tested again.
            w->DataRedrawPending = true;
            AddItemsToWindow(w, Items, LegendArgument);
        }
        // Without Refresh the windows keep their pending flag, and the drawing is left to a later
        // call.
        if (Refresh)
            Windows->RefreshChanged();
        return;
    }
    case aoNewWindow:
    case aoNewWindowPerItem: {
        // One window for all the items, or one for each.
        QList<QList<TOpenItem>> groups;
        // Three items give one window holding all three under action 3, and three windows of one
        // item each under action 4.
        if (Action == aoNewWindow || Single)
            groups << Items;
        else
            for (const TOpenItem &item : Items)
                groups << QList<TOpenItem>{item};
        for (const QList<TOpenItem> &group : groups) {
            // When no window can be made the remaining groups are given up as well; the windows
            // made before stay.
            TMapWindow_ *w = Windows->Add(0);
            if (!w)
                return;
            QPointer<TMapWindow_> window(w);
            AddItemsToWindow(w, group, LegendArgument);
            // Losing one window does not stop the others: the next group still gets its own.
            if (!window)
                continue;
            // Fitted after the adding, when there is data to fit to, and before the drawing, so
            // the first picture already shows the full extent.
            ZoomToFullExtent(w);
            if (Refresh)
                w->Refresh();
            else
                w->DataRedrawPending = true;
        }
        return;
    }
    case aoSameCoordSys: {
        std::vector<QPointer<TMapWindow_>> windows;
        for (int i = 0; i < Windows->Count(); ++i)
            windows.push_back(Windows->Items(i));
        for (const QPointer<TMapWindow_> &w : windows) {
            if (!w || Windows->IndexOf(w) < 0)
                continue;
            QList<TOpenItem> same;
            // An open list may be split: with items in systems 1, 1 and 7, a window in system 1
            // gets two of them and a window in system 7 gets one. Items that match no window are
            // not shown.
            for (const TOpenItem &item : Items)
                if (item.Item->GetCSID() == w->CoordSys)
                    same << item;
            // A window that receives nothing is not flagged, so this call gives it no reason to be
            // redrawn.
            if (same.isEmpty())
                continue;
            AddItemsToWindow(w, same, LegendArgument);
            if (w)
                w->DataRedrawPending = true;
        }
        if (Refresh)
            Windows->RefreshChanged();
        return;
    }
    // Numbers outside the list, such as 9 from the kind -9, are accepted and do nothing.
    default:
        return;
    }
}

// Steps 1 to 4 of showing opened data: the action of the kind (E_INVALIDARG for a kind it does not take), a new
// window for actions 1 and 2 when there is none; S_FALSE when there is nothing to do.
HRESULT PrepareOpenDataAction(TMapWindows_ *Windows, IMapWindowsHost *Application, qint32 Kind, qint32 &Action)
{
    // Without options the five known kinds get action 0, which means the opened data is not shown.
    TMapWindowsOptions options;
    const bool have = Application && Application->GetMapWindowsOptions(options);
    switch (Kind) {
    case 1: Action = have ? options.ActionAfterOpenRaster : 0; break;
    case 2: Action = have ? options.ActionAfterOpenVector : 0; break;
    case 3: Action = have ? options.ActionAfterCreateMapSheet : 0; break;
    case 5: Action = have ? options.ActionAfterCreateGrid : 0; break;
    case 6: Action = have ? options.ActionAfterOpenWMS : 0; break;
    default:
        // Kind 4 ends here, as does any positive kind above 6. Zero and negative kinds name the
        // action themselves: -3 becomes 3, a new window, and 0 becomes aoNone.
        if (Kind > 0)
            return E_INVALIDARG;
        Action = -Kind;
        break;
    }
    if (Action == aoNone)
        return S_FALSE;
    // These actions need a window to add to, so the first one is opened here; ShowItems then finds
    // it as an ordinary window.
    if ((Action == aoActiveWindow || Action == aoAllWindows) && Windows->Count() == 0)
        Windows->Add(0);
    // A fresh window would have no coordinate system to compare with the data, so nothing is
    // opened.
    if (Action == aoSameCoordSys && Windows->Count() == 0)
        return S_FALSE;
    return S_OK;
}

} // namespace

HRESULT TMapWindows_::ActionAfterOpenData(qint32 Kind, const OleVariant &Data, const OleVariant &LegendArgument,
                                          bool Refresh)
{
    qint32 action = 0;
    // S_FALSE from the preparation means nothing to do and is reported to the caller as success; a
    // real error passes through.
    if (const HRESULT hr = PrepareOpenDataAction(this, Application, Kind, action); hr != S_OK || action == aoNone)
        return hr == S_FALSE ? 0 : hr;

    const quint16 type = Data.VType();
    if (type == varDispatch || type == varUnknown) {
        Log(MW_LOG_TRACE, type == varDispatch ? QStringLiteral("ActionAfterOpenData: VT_DISPATCH")
                                          : QStringLiteral("ActionAfterOpenData: VT_UNKNOWN"));
        const TOpenItem item = ItemOf(Application, Data.AsUnknown());
        // A single object that is not in the tree is an error, whereas the array form below leaves
        // such elements out without a word.
        if (!item.Item)
            return E_UNEXPECTED;
        ShowItems(this, Application, action, {item}, LegendArgument, Refresh, true);
        return 0;
    }
    // Only arrays typed as interfaces are taken; an array of variants falls through to
    // E_INVALIDARG.
    if (type == (varArray | varDispatch) || type == (varArray | varUnknown)) {
        const qint32 count = Data.ElementCount();
        Log(MW_LOG_TRACE, QStringLiteral("%1 Count:%2")
                          .arg(type == (varArray | varDispatch) ? QStringLiteral("ActionAfterOpenData: VT_DISPATCH or VT_ARRAY")
                                                                : QStringLiteral("ActionAfterOpenData: VT_UNKNOWN or VT_ARRAY"))
                          .arg(count));
        QList<TOpenItem> items;
        // Runs from the array's own low bound to its high bound, both included, because automation
        // arrays need not start at 0.
        for (qint32 i = Data.LowBound(); i <= Data.HighBound(); ++i) {
            const OleVariant element = Data.GetElement(i);
            if (!element.IsInterface())
                continue;
            const TOpenItem item = ItemOf(Application, element.AsUnknown());
            if (item.Item)
                items << item;
        }
        ShowItems(this, Application, action, items, LegendArgument, Refresh, false);
        return 0;
    }
    return E_INVALIDARG;
}

QList<ILegendDataItem *> TMapWindows_::ReviveKeptLayers()
{
    QList<ILegendDataItem *> revived;
    for (const QPointer<TMapWindow_> &w : Snapshot()) {
        if (!Listed(w) || !w->Legend)
            continue;
        // Each legend decides which of its kept layers can return and gives back the data items
        // they now show.
        const QList<ILegendDataItem *> made = w->Legend->ReviveKeptLayers();
        if (made.isEmpty())
            continue;
        // Two windows that revive layers of the same item both add it, so the list may hold
        // duplicates; the caller just searches it.
        revived += made;
        w->Refresh();
    }
    return revived;
}

HRESULT TMapWindows_::ActionAfterOpenDataItems(qint32 Kind, const QList<ComPtr<IMRDataItem>> &Items, bool Refresh)
{
    // Data found again gets back the layers the project kept for it, and only those.
    const QList<ILegendDataItem *> revived = ReviveKeptLayers();
    // Climbs from each revived item through its parents, so a container counts as back when
    // something inside it is. If table T of database D was revived, T and D match but another
    // table of D does not.
    const auto cameBack = [&revived](const ILegendDataItem *Item) {
        for (const ILegendDataItem *r : revived)
            for (const ILegendDataItem *i = r; i; i = i->GetParentItem())
                if (i == Item)
                    return true;
        return false;
    };
    // The same steps without the log lines, always in the list form.
    qint32 action = 0;
    // The kept layers are already in place at this point, so they return even when the kind's
    // action is to show nothing.
    if (const HRESULT hr = PrepareOpenDataAction(this, Application, Kind, action); hr != S_OK || action == aoNone)
        return hr == S_FALSE ? 0 : hr;
    QList<TOpenItem> items;
    for (const ComPtr<IMRDataItem> &intf : Items) {
        const TOpenItem item = ItemOf(Application, ComPtr<IUnknown>(intf.get()));
        if (item.Item && !cameBack(item.Item))
            items << item;
    }
    // Data closed in this session and connected again gets back, in every window, the layers it had there, with
    // their looks; it is not shown once more.
    QList<const ILegendDataItem *> reconnected;
    // Compared by address with the items the closed layers belong to, so just the data handed in
    // by this call can bring closed layers back.
    for (const TOpenItem &item : items)
        reconnected << item.Item;
    QList<ILegendDataItem *> back;
    for (const QPointer<TMapWindow_> &w : Snapshot()) {
        // Skips legends with no closed layers to offer, which spares them the search and the
        // redraw.
        if (!Listed(w) || !w->Legend || w->Legend->ClosedLayers.isEmpty())
            continue;
        const QList<ILegendDataItem *> made = w->Legend->ReviveClosedLayers(
            [&reconnected](const ILegendDataItem *Item) { return reconnected.contains(Item); });
        if (made.isEmpty())
            continue;
        back += made;
        w->Refresh();
    }
    if (!back.isEmpty()) {
        // The same climb as in cameBack, over the items that regained closed layers: a database
        // whose table is back counts as back itself.
        const auto isBack = [&back](const ILegendDataItem *Item) {
            for (const ILegendDataItem *r : back)
                for (const ILegendDataItem *i = r; i; i = i->GetParentItem())
                    if (i == Item)
                        return true;
            return false;
        };
        // Coming back in one window is enough to drop the item for all of them; the action then
        // applies to what is left.
        items.erase(std::remove_if(items.begin(), items.end(), [&](const TOpenItem &i) { return isBack(i.Item); }),
                    items.end());
        if (items.isEmpty())
            return 0;
    }
    // The kept layers took up everything that was opened. Going on with an empty list would, for
    // action 3, open a window without data.
    if (items.isEmpty() && !revived.isEmpty())
        return 0;
    // The empty legend argument reaches the legends as 0, and the list form redraws without asking
    // for record counts.
    ShowItems(this, Application, action, items, OleVariant(), Refresh, false);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Closing data

void TMapWindows_::RemoveClosedData(const ComPtr<IMRDataItem> &Data)
{
    if (!Data)
        return;
    ComPtr<IUnknown> object;
    // Without the data object neither table nor WMS layer is known; the legends are still cleared,
    // but the control's entries are left alone.
    if (FAILED(Data->get_Data(object)))
        object = {};
    const ComPtr<ITSimpleFeatureTable> table = object ? object.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    const ComPtr<ITWMSLayer> wms = object ? object.query<ITWMSLayer>() : ComPtr<ITWMSLayer>();
    // Read once before the walk, as the name is what ties the control's entries to the table.
    const QString tableName = table ? table->name() : QString();
    for (const QPointer<TMapWindow_> &w : Snapshot()) {
        if (!Listed(w))
            continue;
        // A window that showed the data is redrawn after the close, as "ActionAfterCloseData" says.
        const bool legendChanged = w->LegendChanged;
        // Cleared so that a set flag after the removal can come from this removal alone. If it was
        // set before and the legend did not show the data, the window gets no redraw and the old
        // value is put back below.
        w->LegendChanged = false;
        if (w->Legend)
            w->Legend->RemoveClosedData(Data);
        // Removing layers may have destroyed the window, so the guard is asked again before its
        // flags are read.
        if (!w)
            continue;
        if (w->LegendChanged)
            w->DataRedrawPending = true;
        // Joins the earlier change with the new one, so whoever waits for the flag does not miss
        // either.
        w->LegendChanged = w->LegendChanged || legendChanged;
        if (!table && !wms)
            continue;
        const ComPtr<IMirOcxCtr> ocx = w->Ocx();
        const ComPtr<IViewColl> coll = ocx ? ocx->SubObject(QStringLiteral("ViewColl")).query<IViewColl>() : ComPtr<IViewColl>();
        if (!coll)
            continue;
        // The index moves on only past entries that stay. When entry 1 of 4 is removed the next
        // one takes its place, so index 1 is looked at again.
        for (qint32 i = 0; i < coll->Count();) {
            const ComPtr<IViewEntry> entry = coll->Item(OleVariant(i));
            bool match = false;
            if (entry && table) {
                const OleVariant name = entry->getProperty(QStringLiteral("Name"));
                match = name.IsString() && name.AsString() == tableName;
            } else if (entry && wms) {
                // The WMS layer's entries draw that very layer object.
                for (const char *property : {"DataEntry", "DataObject", "DataID"}) {
                    // Compares the object's address and not its name, so an entry of another layer
                    // object does not match even if it shows the same service.
                    const OleVariant value = entry->getProperty(QLatin1String(property));
                    if (value.IsInterface() && value.AsUnknown().get() == static_cast<IUnknown *>(wms.get()))
                        match = true;
                }
            }
            if (!match) {
                ++i;
                continue;
            }
            // The local pointer keeps the entry alive after it has left the collection; the notice
            // and the two property changes below still need it.
            coll->Remove(OleVariant(i));
            w->DataRedrawPending = true;
            ocx->EntriesChanged(MIRCHANGE_REMOVED, OleVariant::FromDispatch(ComPtr<IDispatch>(entry.get())));
            // Drops the entry's hold on the closed data, for the case that someone else still
            // keeps the entry.
            entry->setProperty(QStringLiteral("DataEntry"), OleVariant());
            entry->setProperty(QStringLiteral("DataObject"), OleVariant());
        }
    }
}

// Acts on the flags RemoveClosedData sets and must therefore run after it. Keeping the two apart
// lets several items be closed with one redraw.
void TMapWindows_::RefreshAfterCloseData()
{
    TMapWindowsOptions options;
    // Without options the default is 1, the active window.
    const qint32 option = Application && Application->GetMapWindowsOptions(options) ? options.ActionAfterCloseData : 1;
    switch (option) {
    case 0:
        // Option 0 forgets the pending redraws, so the windows keep their present picture until
        // something else draws them.
        for (const auto &w : FItems)
            w->DataRedrawPending = false;
        break;
    case 1:
        // Only the active window is drawn, and only if something in it changed; the others keep
        // their flag for a later redraw.
        if (TMapWindow_ *w = Application ? Application->ActiveMapWindow() : nullptr; w && w->DataRedrawPending) {
            w->DataRedrawPending = false;
            w->Refresh();
        }
        break;
    case 2:
        RefreshChanged();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Visibility images

namespace {

// State points to the legend's counter for one kind of layer, so a single loop can serve every
// kind.
struct TVisibilityImage {
    const char *Identifier;
    qint32 TMapLegend_::*State;
    const char *Prefix;
};

// A new kind needs just a row here, provided the image list has its three pictures ending in
// "_not", "_view" and "_yes".
const TVisibilityImage VisibilityImages[] = {
    {"imageVisibleArea", &TMapLegend_::VisibleAreas, "_area"},
    {"imageVisiblePoint", &TMapLegend_::VisiblePoints, "_point"},
    {"imageVisibleText", &TMapLegend_::VisibleTexts, "_text"},
    {"imageVisibleLine", &TMapLegend_::VisibleLines, "_line"},
    {"imageVisibleBinRaster", &TMapLegend_::VisibleRastersB, "_raster_bin"},
    {"imageVisibleColorRaster", &TMapLegend_::VisibleRastersC, "_raster_color"},
    {"imageVisibleGrid", &TMapLegend_::VisibleGrids, "_grid"},
    {"imageVisibleMapSheet", &TMapLegend_::VisibleMapSheets, "_mapSheet"},
};

void SetVisibilityImages(IMapWindowsHost *Application, TMapWindow_ *Window)
{
    TActions_ *actions = Application ? Application->Actions() : nullptr;
    TImageList_ *images = Application ? Application->ImageList() : nullptr;
    if (!actions)
        return;
    // Without a window or legend every state reads as 0, so the commands show their "_view"
    // picture.
    const TMapLegend_ *legend = Window ? Window->Legend.get() : nullptr;
    for (int i = 0; i < actions->GetCount(); ++i) {
        TAction_ *action = actions->GetAction(i);
        if (!action || !action->OwnerChangeImage)
            continue;
        for (const TVisibilityImage &kind : VisibilityImages) {
            if (AnsiCompareStr(action->OwnerChangeImage->ID, QLatin1String(kind.Identifier)) != 0)
                continue;
            const qint32 state = legend ? legend->*kind.State : 0;
            // For lines, -1 gives "_line_not", 0 "_line_view" and 1 "_line_yes". Any other state
            // leaves the command's present image alone.
            const char *suffix = state == -1 ? "_not" : state == 0 ? "_view" : state == 1 ? "_yes" : nullptr;
            if (suffix)
                action->SetImage(images ? images->FindImage(QLatin1String(kind.Prefix) + QLatin1String(suffix))
                                        : nullptr);
            // The identifiers in the table differ from each other, so no later row can match this
            // action.
            break;
        }
    }
}

} // namespace

// The text argument has no effect: the images of all kinds are set anew from the active window.
void TMapWindows_::UpdateVisibilityImages(const QString &)
{
    SetVisibilityImages(Application, Application ? Application->ActiveMapWindow() : nullptr);
}

// Nil stands for the active window; if there is none either, the images fall back to the state
// without a legend.
void TMapWindows_::UpdateAllVisibilityImages(TMapWindow_ *Window)
{
    if (!Window && Application)
        Window = Application->ActiveMapWindow();
    SetVisibilityImages(Application, Window);
}

// ---------------------------------------------------------------------------------------------------------------
// Zoom to highlighted objects

void TMapWindows_::ZoomToHighlighted()
{
    TMRProject_ *project = Application ? Application->GetProject() : nullptr;
    // A percentage added to the extent as a whole, half of it on each side; 20 when there is no
    // project or no settings.
    const double margin = project && project->Settings() ? project->Settings()->HighLightSize() : 20;
    for (const QPointer<TMapWindow_> &w : Snapshot()) {
        if (!Listed(w))
            continue;
        // Inside the loop, so that an Exception in one window is logged and the next window still
        // gets its zoom.
        try {
            const ComPtr<IMirOcxCtr> ocx = w->Ocx();
            const ComPtr<IViewColl> coll =
                ocx ? ocx->SubObject(QStringLiteral("ViewColl")).query<IViewColl>() : ComPtr<IViewColl>();
            if (!coll || coll->Count() == 0)
                continue;
            const ComPtr<IMirOcxSelection> selection = ocx.query<IMirOcxSelection>();
            double vMin = 0, hMin = 0, vSize = 0, hSize = 0;
            // A window without highlighted objects keeps its view.
            if (!selection || FAILED(selection->HighlightedExtent(vMin, hMin, vSize, hSize)))
                continue;
            // A single point has no extent to zoom to, so it gets a small square around it. At
            // vMin 100 with CoordSys 2000 the side is 5 and vMin becomes 97.5; above 2000 the side
            // is 0.000045.
            if (vSize == 0 && hSize == 0) {
                const double size = w->CoordSys <= 2000 ? 5.0 : 0.000045;
                vSize = hSize = size;
                vMin -= size / 2;
                hMin -= size / 2;
            } else if (vSize == 0) {
                // Objects on a straight line along one axis get a tenth of their length as the
                // other side: hSize 200 gives vSize 20. Neither side is then zero, even if the
                // fitting to pixels is skipped.
                vSize = hSize / 10;
            } else if (hSize == 0) {
                hSize = vSize / 10;
            }
            // With a margin of 20 the factor is 1.2: a vSize of 100 grows to 120 and vMin drops by
            // 10, which keeps the centre. The minimums must be moved first, while the sizes are
            // still the old ones.
            const double factor = margin / 100 + 1;
            vMin -= (vSize * factor - vSize) / 2;
            hMin -= (hSize * factor - hSize) / 2;
            vSize *= factor;
            hSize *= factor;
            const QSize pixels = ControlSize(w);
            if (pixels.width() > 0 && pixels.height() > 0) {
                const double width = pixels.width(), height = pixels.height();
                // Widens the side that is too short for the window and keeps the centre. With
                // vSize 120, hSize 60 and a control 400 wide and 200 high, 0.6 exceeds 0.15, so
                // hSize becomes 240 and hMin moves down by 90.
                if (vSize / height > hSize / width) {
                    const double fitted = vSize * width / height;
                    hMin -= (fitted - hSize) / 2;
                    hSize = fitted;
                } else {
                    const double fitted = hSize * height / width;
                    vMin -= (fitted - vSize) / 2;
                    vSize = fitted;
                }
            }
            TViewPort_ view;
            view.CoordSys = w->CoordSys;
            view.VMin = vMin;
            view.HMin = hMin;
            view.VSize = vSize;
            view.HSize = hSize;
            w->SetViewPort(&view, 0);
            // Setting the view may run code that closes the window, hence the second look at the
            // guard before drawing.
            if (w)
                w->Refresh();
        } catch (const Exception &e) {
            Log(16, QStringLiteral("ZoomToHighlighted - error: ") + e.Message());
        }
    }
}
