// The legend of a map window: its layers in one order kept in three places (the list, the root nodes of the legend
// tree and the map control's view collection), how data of the data tree become layers, and how layers are moved,
// removed, renamed and found.
#include "legend/uMapLegend.h"

#include "legend/uMapGeometry.h"
#include "legend/uLegendEntryValues.h"
#include "colour/uTransferCommon.h"
#include "foundation/uConvertTools.h"
#include "foundation/UniList.h"
#include "foundation/uNodes.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRTransfers.h"
#include "outside/uMRWmsIntf.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <QDockWidget>
#include <QPainter>
#include <QSet>

using namespace legendentry;

namespace {

const QString LegendLogSource = QStringLiteral("TMapLegend_");

// Position of an entry in the collection by identity, searched from the end; -1 when absent.
qint32 PositionOf(const ComPtr<IViewColl> &Coll, const ComPtr<IViewEntry> &Entry, qint32 Guess = -1)
{
    if (!Coll || !Entry)
        return -1;
    const qint32 n = Coll->Count();
    // A right guess saves the walk through the collection; a wrong one, or one out of range, costs
    // little and falls through to the search.
    if (Guess >= 0 && Guess < n && Coll->Item(OleVariant(Guess)).get() == Entry.get())
        return Guess;
    for (qint32 k = n - 1; k >= 0; --k)
        if (Coll->Item(OleVariant(k)).get() == Entry.get())
            return k;
    return -1;
}

// Removes the entry (by identity) from the collection and tells the control; false when it was not there.
bool RemoveEntry(const ComPtr<IViewColl> &Coll, const ComPtr<IMirOcxCtr> &Ocx, const ComPtr<IViewEntry> &Entry,
                 const ComPtr<IViewEntry> &Main)
{
    const qint32 k = PositionOf(Coll, Entry);
    if (k < 0)
        return false;
    // The control is told about Main even when the entry taken out is the layer's description
    // entry, so the message names the layer by its main entry.
    Coll->Remove(OleVariant(k));
    if (Ocx)
        Ocx->EntriesChanged(2, OleVariant::FromUnknown(ComPtr<IUnknown>(Main)));
    return true;
}

QString CaptionOf(const ILegendDataItem *Item)
{
    return Item ? Item->GetCaption() : QString();
}

// Each child of the item, from the last to the first.
template<class F>
bool ForChildrenBackwards(ILegendDataItem *Item, F &&Add)
{
    // The walk does not stop at the first success: each child is offered to Add, and the result
    // says whether at least one was taken.
    bool any = false;
    for (int i = Item->GetChildCount() - 1; i >= 0; --i)
        if (ILegendDataItem *child = Item->GetChildItem(i); child && Add(child))
            any = true;
    return any;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Lifetime

TMapLegend_::TMapLegend_(ILegendWindow *MapWindow)
    : MapWindow(MapWindow)
{
    // Panel and Tree must be known before HookEvents runs, since it attaches the tree's handlers
    // only if Tree is set.
    if (MapWindow) {
        const TLegendFormParts parts = MapWindow->LegendFormParts();
        Panel = parts.Panel;
        Tree = parts.Tree;
    }
    HookEvents();
    // The automation twin is optional. It gets a plain pointer back to this legend, which the
    // destructor has to clear again.
    if (TwinMaker)
        if ((AutomationTwin = TwinMaker()))
            AutomationTwin->SetLegend(this);
    // The legend also works without a symbol painter, so a failure to create one is swallowed and
    // leaves the pointer empty.
    try {
        SymbolPainter = CoSymbolPaint::Create();
        if (SymbolPainter)
            SymbolPainter->setPaintMode(2);
    } catch (...) {
        SymbolPainter = {};
    }
    ILegendHost *app = Host();
    if (app)
        PopupMenu = app->GetWindowPopupMenu(QStringLiteral("windowMapLegend"));
    if (Panel)
        Panel->setWindowTitle(app && app->LanguageManager() ? app->GetLangText(QStringLiteral("caMapLegend"))
                                                            : QStringLiteral("Legend"));
    Images = std::make_unique<TImageList>(22, 22);
    // The pictures are added in index order, so that picture number i is found at position i of
    // the list.
    for (qint32 i = 0; i < MLI_COUNT; ++i)
        Images->Add(LegendNodePicture(i));
}

TMapLegend_::~TMapLegend_()
{
    // The handlers go first: clearing the tree below could otherwise call back into a legend that
    // is being taken apart.
    UnhookEvents();
    try {
        SelectedItem = nullptr;
        Clear();
        // Others may still hold the twin after this legend is gone, so its pointer to the legend
        // is cleared before our reference is dropped.
        if (AutomationTwin)
            AutomationTwin->SetLegend(nullptr);
        AutomationTwin = {};
        SymbolPainter = {};
        Images.reset();
        if (ILegendHost *app = Host())
            app->RefreshKernelObjects(QStringLiteral("mapWindows.activeMapWindow"));
    } catch (...) {
        // The legend is going away: a failure while it lets go of its twin, painter and images has nobody left to
        // tell, and a destructor must not throw.
    }
    LoadIndex.reset();
    // After a successful Clear the list is already empty; this frees the layers that remain if
    // Clear failed before it emptied the list.
    qDeleteAll(Items);
    Items.clear();
}

void TMapLegend_::HookEvents()
{
    // The handlers below capture this, so they must not outlive the legend; UnhookEvents takes
    // each of them off again.
    if (Tree) {
        Tree->OnNodeClickCheck = [this](TCustomUniTreeView *, TNodePoint *Node, bool &Checked, bool &) {
            // An unavailable layer keeps the check mark it was stored with.
            if (NodeGreyed(Node)) {
                Checked = Node->Checked;
                return;
            }
            TreeNodeClickCheck(Node, Checked);
        };
        // An unavailable layer's line is grey, and its tooltip says why.
        Tree->OnBeforeDrawText = [this](TCustomUniTreeView *Sender, QPainter *Canvas, int Index, int) {
            if (Canvas && Sender->Root() && NodeGreyed(Sender->Root()->GetVisibleNode(Index)))
                Canvas->setPen(QColor(Qt::gray));
        };
        Tree->OnGetNodeHint = [this](TNodePoint *Node) { return NodeHint(Node); };
        // Long captions (a WMS layer's "server title.layer title") show both their ends.
        Tree->setProperty("elideCaptionsInMiddle", true);
        Tree->SetShowHintW(true);
        Tree->OnSetBitmap = [this](TCustomUniTreeView *, TNodePoint *Node) { TreeSetBitmap(Node); };
        Tree->OnNodeSelect = [this](TCustomUniTreeView *, TNodePoint *Node, bool &Selected) {
            TreeNodeSelect(Node, Selected);
        };
        // A layer read without its node's content gets it when its node is first expanded.
        Tree->OnNodeExpanded = [this](TCustomUniTreeView *, TNodePoint *Node) {
            // Lines that belong to no layer are ignored, and so are layers whose content is
            // already there, so the content is filled in only once.
            TMapLegendItem_ *layer = ItemOfRootNode(Node);
            if (!layer || layer->NodeContent)
                return;
            layer->RefreshNode(true, true);
            if (layer->Node)
                layer->Node->SetExpanded(true);
        };
    }
    if (!MapWindow)
        return;
    TLegendPanelEvents events;
    events.MouseDown = [this](Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift) {
        TreeMouseDown(Buttons, Shift);
    };
    events.MouseMove = [this](Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y) {
        TreeMouseMove(Buttons, Shift, X, Y);
    };
    events.MouseUp = [this](int X, int Y) { TreeMouseUp(X, Y); };
    // Only items of the main form's data tree are taken.
    events.DragOver = [this](QObject *Source) {
        ILegendHost *app = Host();
        return app && Source && app->IsDataTreeSource(Source);
    };
    events.DragDrop = [this](QObject *Source) { TreeDragDrop(Source); };
    events.PanelClose = [this] { PanelClose(); };
    MapWindow->SetLegendEvents(events);
}

void TMapLegend_::UnhookEvents()
{
    if (Tree) {
        Tree->OnNodeClickCheck = nullptr;
        Tree->OnBeforeDrawText = nullptr;
        Tree->OnGetNodeHint = nullptr;
        Tree->OnSetBitmap = nullptr;
        Tree->OnNodeSelect = nullptr;
        Tree->OnNodeExpanded = nullptr;
    }
    // An empty set of events replaces the earlier one, which drops all the panel handlers at once.
    if (MapWindow)
        MapWindow->SetLegendEvents(TLegendPanelEvents());
}

ILegendHost *TMapLegend_::Host() const
{
    return MapWindow ? MapWindow->LegendHost() : nullptr;
}

ILayerDialogsHost *TMapLegend_::GetApplication() const
{
    ILegendHost *host = Host();
    return host ? host->Application() : nullptr;
}

ILegendDataItem *TMapLegend_::DataItemOf(const ComPtr<IMRDataItem> &Data) const
{
    ILegendHost *host = Data ? Host() : nullptr;
    return host ? host->DataItemOf(Data) : nullptr;
}

ComPtr<IViewColl> TMapLegend_::ViewColl() const
{
    // The collection is fetched from the control at each call and not kept, so the result is empty
    // whenever there is no window or no control. Callers have to test it.
    const ComPtr<IMirOcxCtr> ocx = MapWindow ? MapWindow->Ocx() : ComPtr<IMirOcxCtr>();
    return ocx ? ocx->SubObject(QStringLiteral("ViewColl")).query<IViewColl>() : ComPtr<IViewColl>();
}

void TMapLegend_::MarkModified()
{
    // A handler set in OnModified replaces the message to the host: only one of the two is told.
    if (OnModified)
        OnModified();
    else if (ILegendHost *app = Host())
        app->MarkProjectModified();
}

void TMapLegend_::InvalidatePreview()
{
    if (OnInvalidatePreview)
        OnInvalidatePreview();
}

void TMapLegend_::Log(qint32 Level, const QString &Text) const
{
    if (ILegendHost *app = Host())
        app->WriteLog(Level, 0, Text, LegendLogSource, 0, 0);
}

void TMapLegend_::BeginUpdate()
{
    // Calls may be nested, and each one also opens an update of the tree. Every BeginUpdate needs
    // its EndUpdate, also when an exception passes through.
    ++UpdateCount;
    if (Tree)
        Tree->BeginUpdate();
}

void TMapLegend_::EndUpdate()
{
    // A surplus call is ignored, so the count cannot go below zero and the tree gets no EndUpdate
    // without its BeginUpdate.
    if (UpdateCount <= 0)
        return;
    --UpdateCount;
    if (Tree)
        Tree->EndUpdate();
}

void TMapLegend_::InsertNode(TMapLegendItem_ *Item, int Index)
{
    // Without a tree the layer simply gets no node, which is why the other methods test Node
    // before they use it.
    if (!Tree || !Tree->Root())
        return;
    TNodePoint *node = Tree->Root()->InsertChild(Index, Item->Description, true, Item->NodeCheckEnabled,
                                                 Item->NodeChecked);
    if (!node)
        return;
    node->NodeKind = 1;
    // The node holds a plain pointer to its layer and the layer one to its node. Whichever goes
    // first must be cleared from the other; DeleteItem and Clear delete the node and then set Node
    // to null.
    node->Data = Item;
    Item->Node = node;
}

void TMapLegend_::CopyFrom(const TMapLegend_ *Other)
{
    if (!Other || Other == this)
        return;
    // While Loading is set, AddLayer puts each layer at the top and ignores the project's layer
    // order. It has to be reset on the way out through an exception too, or later additions would
    // be placed in the same way.
    Loading = true;
    try {
        Clear();
        // Walking from the bottom up keeps the order, as each layer lands on top of the previous
        // ones: for A, B, C the calls add C, then B, then A, and the list reads A, B, C again.
        for (int i = Other->Count() - 1; i >= 0; --i) {
            const TMapLegendItem_ *source = Other->Items[i];
            if (source->Unavailable())
                AddKeptLayer(source->KeptElement, source->KeptReason);
            else if (source->DataItem)
                AddData(source->DataItem->GetAutomation());
        }
        for (int i = 0; i < Count() && i < Other->Count(); ++i) {
            if (Items[i]->Unavailable() || Other->Items[i]->Unavailable())
                continue;
            Items[i]->Assign(Other->Items[i]);
            if (Items[i]->Node && Other->Items[i]->Node && Items[i]->Node->HasChildren())
                Items[i]->Node->SetExpanded(Other->Items[i]->Node->Expanded);
        }
        if (Panel && Other->Panel)
            Panel->setVisible(!Other->Panel->isHidden());
    } catch (...) {
        Loading = false;
        throw;
    }
    Loading = false;
}

void TMapLegend_::Clear()
{
    if (Items.isEmpty())
        return;
    // Linear in the layers, however many: their entries leave the view collection in one walk, the control hears of
    // it once, their nodes leave the tree in one update, and the application's objects are refreshed once (each of
    // these done for every layer made closing a legend of many layers quadratic).
    const ComPtr<IMirOcxCtr> ocx = MapWindow ? MapWindow->Ocx() : ComPtr<IMirOcxCtr>();
    if (const ComPtr<IViewColl> coll = ViewColl()) {
        // The entries are compared by identity, and the set makes each test cheap, so a single
        // walk is enough. Each entry found is taken out of the set, and the walk ends as soon as
        // the set is empty.
        QSet<const IViewEntry *> going;
        going.reserve(Items.size() * 2);
        for (const TMapLegendItem_ *item : std::as_const(Items)) {
            if (item->MainEntry)
                going.insert(item->MainEntry.get());
            if (item->DescriptionEntry)
                going.insert(item->DescriptionEntry.get());
        }
        bool removed = false;
        // From the collection's end, so that taking out every entry shifts none of the others.
        for (qint32 k = coll->Count() - 1; k >= 0 && !going.isEmpty(); --k)
            if (going.remove(coll->Item(OleVariant(k)).get())) {
                coll->Remove(OleVariant(k));
                removed = true;
            }
        // Many entries are gone at once, so the message names none of them.
        if (removed && ocx)
            ocx->EntriesChanged(2, OleVariant());
    }
    // The selected layer and the loading index both refer to layers that are deleted further down.
    SelectedItem = nullptr;
    LoadIndex.reset();
    if (Tree && Tree->Root()) {
        TRootNodePoint *root = Tree->Root();
        QSet<const TNodePoint *> nodes;
        nodes.reserve(Items.size());
        for (const TMapLegendItem_ *item : std::as_const(Items))
            if (item->Node)
                nodes.insert(item->Node);
        // The tree may be emptied in one go only if its root lines are exactly the layers' nodes:
        // as many of them, and each one found in the set.
        bool onlyLayers = nodes.size() == root->Count();
        for (qint32 i = 0; onlyLayers && i < root->Count(); ++i)
            onlyLayers = nodes.contains(root->Children().at(i));
        if (onlyLayers) {
            root->Clear();
        } else {
            // Lines of other kinds stay: the layers' nodes go one by one, inside one update of the tree.
            root->BeginUpdate();
            for (qsizetype i = Items.size() - 1; i >= 0; --i)
                if (Items[i]->Node)
                    Items[i]->Node->Delete();
            root->EndUpdate();
        }
    }
    // The list is emptied before the layers are deleted, so whatever their destructors set off
    // finds a legend without layers and no pointer to a half-deleted one.
    const QList<TMapLegendItem_ *> items = std::exchange(Items, {});
    FClearing = true;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        // The nodes are already gone from the tree, so the pointer is cleared before the
        // destructor can see it.
        items[i]->Node = nullptr;
        delete items[i];
    }
    FClearing = false;
    if (ILegendHost *app = Host())
        app->RefreshKernelObjects(QStringLiteral("mapWindows.activeMapWindow"));
}

// ---------------------------------------------------------------------------------------------------------------
// Adding data

bool TMapLegend_::AddData(const ComPtr<IMRDataItem> &Data)
{
    BeginUpdate();
    bool added = false;
    try {
        added = AddDataByKind(Data, 0);
        // The window is asked for a pending fit only after something was added, so an attempt that
        // adds nothing does not use it up.
        if (added && MapWindow && MapWindow->TakeAutoFitPending()) {
            if (const ComPtr<IMirOcxCtr> ocx = MapWindow->Ocx()) {
                ILegendHost *app = Host();
                const ComPtr<IMRCSManager> cs =
                    app && app->Kernel() ? app->Kernel()->csManager() : ComPtr<IMRCSManager>();
                // A map that shows nothing but WMS layers is zoomed to the boxes those layers
                // declare; any other map is fitted by the control itself.
                if (AllShownLayersAreWMS(ocx.get()))
                    ZoomMapToWMSLayers(cs.get(), ocx.get());
                else
                    ocx->FitAll();
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    if (added)
        MarkModified();
    return added;
}

bool TMapLegend_::AddDataItem(ILegendDataItem *Item)
{
    return Item && AddData(Item->GetAutomation());
}

bool TMapLegend_::AddDataByKind(const ComPtr<IMRDataItem> &Data, qint32 NamingMode)
{
    ILegendDataItem *item = DataItemOf(Data);
    if (!item)
        return false;
    // Data that already has a layer is not added twice. The layer is made visible, and false tells
    // AddData that nothing new came in.
    if (TMapLegendItem_ *layer = ItemByData(Data)) {
        layer->SetVisible(true);
        return false;
    }
    ILegendDataItem *parent = item->GetParentItem();
    const auto single = [&](const QString &Description) {
        if (!AddLayer(item->GetEntry(), Data, Description))
            return false;
        InvalidatePreview();
        return true;
    };
    switch (item->GetKind()) {
    // Projects and folders report success whatever became of their children, so AddData marks the
    // project as modified even if no layer was added.
    case di_project:
    case di_folder:
        AddChildItems(Data);
        return true;
    case di_database:
        // The children are taken from last to first, so where new layers go to the top of the
        // legend the first child ends up uppermost.
        return ForChildrenBackwards(item,
                                    [&](ILegendDataItem *c) { return AddDataByKind(c->GetAutomation(), NamingMode); });
    case di_table:
        // For a table T in a database D below F, mode 0 names the layer D.T and mode 1 names it
        // F.D.T. Without a grandparent mode 1 falls back to D.T, and any other mode adds nothing.
        if (NamingMode == 0 || (NamingMode == 1 && !(parent && parent->GetParentItem())))
            return single(CaptionOf(parent) + QLatin1Char('.') + item->GetCaption());
        if (NamingMode == 1)
            return single(CaptionOf(parent->GetParentItem()) + QLatin1Char('.') + CaptionOf(parent) +
                          QLatin1Char('.') + item->GetCaption());
        return false;
    case di_WMSServer:
    case di_AnotDB:
        return ForChildrenBackwards(item, [&](ILegendDataItem *c) { return AddDataByKind(c->GetAutomation(), 0); });
    case di_WMSLayer: {
        bool any = false;
        // While layers are being copied from another legend, each comes with its own call, so
        // bringing in the children here would add them a second time or out of order.
        if (item->HasChildren() && !Loading)
            any = ForChildrenBackwards(item, [&](ILegendDataItem *c) { return AddDataByKind(c->GetAutomation(), 0); });
        const auto entry = item->GetEntry() ? item->GetEntry().query<ITDataEntry>() : ComPtr<ITDataEntry>();
        // An entry of this name gets no layer of its own; the answer depends on its children
        // alone.
        if (entry && entry->name().compare(QStringLiteral("@@@wms@@@"), Qt::CaseInsensitive) == 0)
            return any;
        // The order of the two operands matters: with any in front, a child that was added would
        // keep the layer itself from being added.
        return single(CaptionOf(parent) + QLatin1Char('.') + item->GetCaption()) || any;
    }
    case di_AnotLayer:
        // The name takes the caption two levels up and leaves out the direct parent. If there is
        // no such level, the name starts with the dot.
        return single(CaptionOf(parent ? parent->GetParentItem() : nullptr) + QLatin1Char('.') + item->GetCaption());
    case di_raster:
    case di_mapSheet:
    case di_grid:
        return single(item->GetCaption());
    default:
        return false;
    }
}

void TMapLegend_::AddChildItems(const ComPtr<IMRDataItem> &Data)
{
    ILegendDataItem *item = DataItemOf(Data);
    if (!item)
        return;
    for (int i = 0; i < item->GetChildCount(); ++i) {
        ILegendDataItem *child = item->GetChildItem(i);
        if (!child)
            continue;
        // Kinds up to di_folder are only containers here and are searched further down; the others
        // are left to AddDataByKind, whose result is not passed on.
        if (child->GetKind() > di_folder)
            AddDataByKind(child->GetAutomation(), 0);
        else
            AddChildItems(child->GetAutomation());
    }
}

TMapLegendItem_ *TMapLegend_::AddLayer(const ComPtr<IUnknown> &DataEntry, const ComPtr<IMRDataItem> &Data,
                                       const QString &Description)
{
    const auto entry = DataEntry ? DataEntry.query<ITDataEntry>() : ComPtr<ITDataEntry>();
    // An entry that is not connected gives no layer, and the caller sees this as null.
    if (!entry || !entry->connected())
        return nullptr;
    const QString head = QStringLiteral("AddData_ (") + Description;
    TMapLegendItem_ *layer = nullptr;
    bool placed = false;
    try {
        Log(64, head + QStringLiteral(") - TMapLegendItem_.Create"));
        layer = new TMapLegendItem_(this);
        layer->Description = Description;
        Log(64, head + QStringLiteral(") - Init"));
        if (!layer->Init(DataEntry)) {
            delete layer;
            return nullptr;
        }
        layer->DataItem = DataItemOf(Data);
        // The map windows find a layer's entry by the name of its data.
        if (layer->MainEntry && layer->MainEntry->getProperty(QStringLiteral("Name")).AsString().isEmpty())
            layer->MainEntry->setProperty(QStringLiteral("Name"), OleVariant(entry->name()));
        // The list runs from the top layer down and the collection from the bottom layer up, so a
        // new top layer goes to index 0 of the one and to the end of the other. The entry is added
        // first: if that fails, list and tree are still untouched.
        if (Loading) {
            if (const ComPtr<IViewColl> coll = ViewColl())
                OleCheck(coll->Add(coll->Count(), layer->MainEntry));
            Items.insert(0, layer);
            if (LoadIndex && layer->DataItem)
                LoadIndex->insert(layer->DataItem, layer); // the first in the list now
            InsertNode(layer, 0);
            placed = true;
            Log(64, head + QStringLiteral(") - AddEntry"));
        } else {
            // InsertItem chooses the place from the project's layer order and keeps list, tree and
            // view collection in step.
            InsertItem(layer);
            placed = true;
            layer->RefreshNode(true, true);
            Log(64, head + QStringLiteral(") - UpdateBitmaps"));
        }
        if (const ComPtr<IMirOcxCtr> ocx = MapWindow ? MapWindow->Ocx() : ComPtr<IMirOcxCtr>()) {
            ocx->EntriesChanged(1, OleVariant::FromUnknown(ComPtr<IUnknown>(layer->MainEntry)));
            Log(64, head + QStringLiteral(") - MapOCX.UpdViewColl"));
        }
        if (layer->Node)
            layer->Node->SetName(Description);
        // The kernel hears of the new layer only once it has its place; DeleteItem sends the
        // matching message, 0xAAB2, before it takes a layer away.
        if (ILegendHost *app = Host(); app && app->Kernel())
            app->Kernel()->notify(0xAAB1, ComPtr<IUnknown>(layer->MainEntry),
                                  OleVariant::FromUnknown(layer->DataEntry), OleVariant(qint32(0)),
                                  OleVariant(qint32(0)));
        return layer;
    } catch (const Exception &E) {
        Log(16, head + QStringLiteral(") Error: ") + E.Message());
        // From here on the list and the tree refer to the layer, so it must not be freed. An error
        // in a later step, such as a notification, is only logged and the layer still counts as
        // added.
        if (placed)
            return layer;
        // A layer that never reached the list is freed here; nothing else refers to it.
        delete layer;
        return nullptr;
    }
}

qint32 TMapLegend_::InsertItem(TMapLegendItem_ *Item)
{
    // The index is kept up to date only by additions during loading, so any other change to the
    // list has to drop it; ItemByData then searches the list.
    LoadIndex.reset();
    const ComPtr<IViewColl> coll = ViewColl();
    const auto addEntry = [&](qint32 Position) {
        if (coll && Item->MainEntry)
            OleCheck(coll->Add(Position, Item->MainEntry));
    };
    if (Items.isEmpty()) {
        Items.append(Item);
        InsertNode(Item, -1);
        addEntry(coll ? coll->Count() : 0);
        return 0;
    }
    ILegendHost *app = Host();
    const TMRProjectSettings_ *s = app && app->GetProject() ? app->GetProject()->Settings() : nullptr;
    // Without a project or its settings the layers are ordered too, by the standard order in
    // FindInsertPosition.
    if (!s || s->UseLayersOrder()) {
        // A kind without a place in the order gives -1 and goes to the bottom of the legend.
        qint32 p = FindInsertPosition(Item->MainEntry);
        if (p < 0 || p > Count())
            p = Count();
        // The entry goes directly above the main entry of the layer that is below it in the legend; the bottom
        // layer is drawn first.
        qint32 position = 0;
        // Layers without an entry are passed over until one further down has its entry in the
        // collection. With A, B, C in the list and their entries at 2, 1, 0, a layer inserted at p
        // = 1 finds B at 1 and gets position 2, between B and A. If none is found it stays at 0,
        // below everything.
        for (int i = p; i < Count() && coll; ++i) {
            // Without description entries the layer at list index i has its entry at count - i - 1.
            const qint32 k = PositionOf(coll, Items[i]->MainEntry, coll->Count() - i - 1);
            if (k >= 0) {
                position = k + 1;
                break;
            }
        }
        Items.insert(p, Item);
        // The list already holds the new layer, so p == Count() - 1 means that it became the last
        // one, and its node is appended.
        InsertNode(Item, p == Count() - 1 ? -1 : p);
        addEntry(position);
        return p;
    }
    // With ordering switched off the new layer goes on top: first in the list and last in the
    // collection.
    Items.insert(0, Item);
    InsertNode(Item, 0);
    addEntry(coll ? coll->Count() : 0);
    return 0;
}

qint32 TMapLegend_::FindInsertPosition(const ComPtr<IViewEntry> &Entry) const
{
    const qint32 c = LayerOrderCode(Entry);
    if (c == 0)
        return -1;
    ILegendHost *app = Host();
    const TMRProjectSettings_ *s = app && app->GetProject() ? app->GetProject()->Settings() : nullptr;
    static const TLayersOrder standard{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const TLayersOrder &order = s ? s->LayersOrder() : standard;
    const auto it = std::find(order.begin(), order.end(), quint8(c));
    if (it == order.end())
        return -1;
    // The search starts at the layer's own code, so it goes above the first layer of its kind, or
    // else above the first one of the next kind present. With the standard order and layers of
    // codes 1, 5 and 9, a new 5 gets index 1, a 3 also gets index 1, and a 10 gets index 3, the
    // bottom.
    for (auto i = it; i != order.end(); ++i)
        if (TMapLegendItem_ *first = FirstItemOfOrderCode(*i))
            return IndexOf(first);
    return Count();
}

qint32 TMapLegend_::LayerOrderCode(const ComPtr<IViewEntry> &Entry)
{
    // A result of 0 means that the entry has no place in the order, which FindInsertPosition turns
    // into -1.
    if (!Entry)
        return 0;
    switch (IntOf(Entry, "Kind")) {
    case VIEWKIND_VECTOR:
        switch (IntOf(Entry, "GeometryType")) {
        case 2: case 5: return 5;
        case 3: case 6: return 7;
        default: return 1;
        }
    case VIEWKIND_TEXT: return 2;
    case VIEWKIND_GRID: return 3;
    case VIEWKIND_MAPSHEET: return 4;
    case VIEWKIND_ANNOTATION: return 6;
    case VIEWKIND_WMS: case 8: return 8;
    case VIEWKIND_RASTER: {
        const OleVariant data = Entry->getProperty(QStringLiteral("DataObject"));
        const auto raster = data.IsInterface() ? data.AsUnknown().query<IRaster>() : ComPtr<IRaster>();
        // A raster whose data object cannot be read is ordered like the rasters of a type other
        // than 0.
        return raster && raster->rasterType() == 0 ? 9 : 10;
    }
    default: return 0;
    }
}

TMapLegendItem_ *TMapLegend_::FirstItemOfOrderCode(qint32 Code) const
{
    for (TMapLegendItem_ *item : Items) {
        // The code follows from the main entry's kind and geometry, which stay as Init made them.
        if (item->OrderCode < 0 || item->OrderCodeOf != item->MainEntry.get()) {
            // The entry is remembered along with the code, so a layer that gets another main entry
            // is worked out again, while for the others a comparison is enough.
            item->OrderCode = LayerOrderCode(item->MainEntry);
            item->OrderCodeOf = item->MainEntry.get();
        }
        if (item->OrderCode == Code)
            return item;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Ordering

namespace {

// Moves the layer's main entry by Delta positions (towards the end for a positive one); false when not moved.
bool MoveEntryBy(const ComPtr<IViewColl> &Coll, qint32 Position, qint32 Delta)
{
    if (!Coll)
        return false;
    OleVariant result;
    return SUCCEEDED(Coll->Invoke(QStringLiteral("MoveEntry"), {OleVariant(Position), OleVariant(Delta)}, result));
}

// The layers from index From to To (both included) that have their place in the view collection: all but the
// unavailable ones, which have no entry there.
qint32 PlacedLayersBetween(const QList<TMapLegendItem_ *> &Items, qint32 From, qint32 To)
{
    qint32 n = 0;
    // The ends may be given in either order, and indexes outside the list are not counted.
    for (qint32 k = std::min(From, To); k <= std::max(From, To); ++k)
        if (k >= 0 && k < Items.size() && !Items[k]->Unavailable())
            ++n;
    return n;
}

} // namespace

// One step up is one index less in the list but one position more in the view collection, because
// the collection starts with the bottom layer.
void TMapLegendItem_::MoveUp()
{
    if (!Legend || Legend->Count() < 2)
        return;
    // Here i is the place in the list and p the place in the collection. A layer that should have
    // an entry but has none is not moved, since list and collection would then disagree; only an
    // unavailable layer may move without one.
    const qint32 i = Index(), p = EntryIndex();
    if (i <= 0 || (p < 0 && !Unavailable()))
        return;
    // The entry passes the entry of the layer above; an unavailable layer has none.
    if (p >= 0 && !Legend->Items[i - 1]->Unavailable())
        MoveEntryBy(Legend->ViewColl(), p, 1);
    Legend->LoadIndex.reset();
    Legend->Items.move(i, i - 1);
    if (Node)
        Node->Move(nmUp);
    NotifyMapChanged();
    Legend->MarkModified();
}

void TMapLegendItem_::MoveDown()
{
    if (!Legend || Legend->Count() < 2)
        return;
    const qint32 i = Index(), p = EntryIndex();
    if (i < 0 || i > Legend->Count() - 2 || (p < 0 && !Unavailable()))
        return;
    // The mirror image of MoveUp: the entry goes one position towards the start. If the layer
    // below is unavailable there is no entry to pass, and only list and tree change.
    if (p >= 0 && !Legend->Items[i + 1]->Unavailable())
        MoveEntryBy(Legend->ViewColl(), p, -1);
    Legend->LoadIndex.reset();
    Legend->Items.move(i, i + 1);
    if (Node)
        Node->Move(nmDown);
    NotifyMapChanged();
    Legend->MarkModified();
}

void TMapLegendItem_::BringToFront()
{
    if (!Legend || Legend->Count() < 2)
        return;
    const qint32 i = Index(), p = EntryIndex();
    if (i < 0 || (p < 0 && !Unavailable()))
        return;
    if (p >= 0)
        MoveEntryBy(Legend->ViewColl(), p, Legend->Count() - p);
    Legend->LoadIndex.reset();
    Legend->Items.move(i, 0);
    if (Node)
        Node->Move(nmFirst);
    NotifyMapChanged();
    Legend->MarkModified();
}

void TMapLegendItem_::MoveToIndex(qint32 NewIndex, bool Redraw)
{
    if (!Legend || Legend->Count() < 2)
        return;
    const qint32 i = Index(), p = EntryIndex();
    if (i < 0 || (p < 0 && !Unavailable()) || NewIndex == i)
        return;
    // Both ends are left to methods that tell the map of the change themselves, whatever Redraw
    // says, and that also mark the project.
    if (NewIndex <= 0) {
        BringToFront();
        return;
    }
    if (NewIndex >= Legend->Count() - 1) {
        SendToBack();
        return;
    }
    // The entry passes the entries of the layers it passes in the list.
    if (p >= 0) {
        // Moving from index 4 to 1 passes the layers 1 to 3. If one of these is unavailable only
        // two have entries, so the entry moves by +2 while the list index changes by 3. Downwards
        // the same count is taken with a minus sign.
        const qint32 passed = NewIndex < i ? PlacedLayersBetween(Legend->Items, NewIndex, i - 1)
                                           : PlacedLayersBetween(Legend->Items, i + 1, NewIndex);
        MoveEntryBy(Legend->ViewColl(), p, NewIndex < i ? passed : -passed);
    }
    Legend->LoadIndex.reset();
    Legend->Items.move(i, NewIndex);
    if (Node)
        Node->Move(nmToIndex, NewIndex);
    if (Redraw)
        NotifyMapChanged();
    Legend->MarkModified();
}

void TMapLegendItem_::SendToBack()
{
    if (!Legend || Legend->Count() < 2)
        return;
    const qint32 i = Index(), p = EntryIndex();
    if (i < 0 || (p < 0 && !Unavailable()))
        return;
    // Moving by -p takes the entry to position 0, where it is drawn first and lies below the
    // others.
    if (p >= 0)
        MoveEntryBy(Legend->ViewColl(), p, -p);
    Legend->LoadIndex.reset();
    Legend->Items.move(i, Legend->Count() - 1);
    if (Node)
        Node->Move(nmLast);
    NotifyMapChanged();
    Legend->MarkModified();
}

HRESULT TMapLegend_::MoveItem(qint32 Flags, const ComPtr<IMapLegendItem> &Item, const ComPtr<IMapLegendItem> &Target)
{
    try {
        // The result is 0 if the layer moved and 1 if nothing was done: a twin that belongs to no
        // layer here, layer and target being the same, or a move that leaves the index as it was.
        // Exceptions become an HRESULT, since the caller gets nothing else.
        TMapLegendItem_ *layer = ItemByInterface(Item), *target = ItemByInterface(Target);
        if (!layer || !target || layer == target)
            return 1;
        const qint32 t = IndexOf(target), c = IndexOf(layer);
        if (t < 0 || c < 0)
            return 1;
        qint32 n;
        // Bit 0 puts the layer directly below the target, otherwise it goes directly above. A
        // layer that comes from above the target leaves a gap that shifts the target up by one. In
        // A, B, C, D, moving A to C gives index 2 with the bit (B, C, A, D) and index 1 without it
        // (B, A, C, D).
        if (Flags & 1)
            n = t < c ? t + 1 : t;
        else
            n = t < c ? t : t - 1;
        layer->MoveToIndex(n, true);
        // MoveToIndex returns nothing and may refuse, so success is read from the changed index.
        return IndexOf(layer) != c ? 0 : 1;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Removing and renaming

void TMapLegend_::DeleteItem(TMapLegendItem_ *Item)
{
    if (!Item)
        return;
    if (Item == SelectedItem)
        SelectedItem = nullptr;
    // Up to this test the pointer is only compared. One that is not in the list is ignored, so a
    // layer of another legend is neither touched nor freed here.
    const qint32 i = IndexOf(Item);
    if (i < 0)
        return;
    try {
        ILegendHost *app = Host();
        // The kernel is told first, while the layer and its entries still exist.
        if (app && app->Kernel() && !Item->Unavailable())
            app->Kernel()->notify(0xAAB2, ComPtr<IUnknown>(Item->MainEntry),
                                  OleVariant::FromUnknown(Item->DataEntry), OleVariant(qint32(0)),
                                  OleVariant(qint32(0)));
        const ComPtr<IMirOcxCtr> ocx = MapWindow ? MapWindow->Ocx() : ComPtr<IMirOcxCtr>();
        if (const ComPtr<IViewColl> coll = ViewColl()) {
            RemoveEntry(coll, ocx, Item->MainEntry, Item->MainEntry);
            if (Item->DescriptionEntry)
                RemoveEntry(coll, ocx, Item->DescriptionEntry, Item->MainEntry);
        }
        if (Tree && Item->Node)
            Item->Node->Delete();
        // The node is deleted by now, so the layer's destructor must not find a pointer to it.
        Item->Node = nullptr;
        LoadIndex.reset();
        Items.removeAll(Item);
        delete Item;
        if (app)
            app->RefreshKernelObjects(QStringLiteral("mapWindows.activeMapWindow.legend"));
        MarkModified();
    } catch (const Exception &E) {
        // The failure stays in the log; callers that remove several layers carry on with the next
        // one.
        Log(16, QStringLiteral("Delete Error: ") + E.Message());
    }
}

void TMapLegend_::RemoveData(const ComPtr<IMRDataItem> &Data)
{
    ILegendDataItem *item = DataItemOf(Data);
    if (!item)
        return;
    if (TMapLegendItem_ *layer = ItemByData(Data)) {
        layer->Remove();
        return;
    }
    // Only items that have no layer of their own get here, and only the container kinds are
    // followed down to their children. For the other kinds there is nothing to remove.
    switch (item->GetKind()) {
    case di_project: case di_folder: case di_database: case di_WMSServer: case di_AnotDB:
        for (int i = 0; i < item->GetChildCount(); ++i)
            if (ILegendDataItem *child = item->GetChildItem(i))
                RemoveData(child->GetAutomation());
        break;
    default:
        break;
    }
}

void TMapLegend_::RemoveSelectedItems()
{
    if (!Tree || !Tree->Root())
        return;
    BeginUpdate();
    // The layers are gathered before the first one is removed, because each removal takes a node
    // out of the tree that is being walked. The gathering runs from the bottom up and the removal
    // from the end of that list, so the uppermost layer goes first.
    QList<TMapLegendItem_ *> layers;
    const QList<TNodePoint *> roots = Tree->Root()->Children();
    for (int i = roots.size() - 1; i >= 0; --i)
        if (roots[i]->Selected)
            if (TMapLegendItem_ *layer = ItemOfNode(roots[i]); layer && !layers.contains(layer))
                layers << layer;
    for (int i = layers.size() - 1; i >= 0; --i)
        layers[i]->Remove();
    EndUpdate();
}

void TMapLegend_::RemoveClosedData(const ComPtr<IMRDataItem> &Data)
{
    ILegendDataItem *item = DataItemOf(Data);
    if (!item)
        return;
    const auto changed = [this] {
        if (MapWindow)
            MapWindow->SetLegendChanged();
    };
    if (item->GetKind() == di_AnotDB)
        if (const auto db = item->GetEntry() ? item->GetEntry().query<ITAnnotationDatabase>()
                                             : ComPtr<ITAnnotationDatabase>()) {
            // Each pass removes at most one layer and then starts again from the end of the
            // shortened list, so there are no more removals than the database has layers. The
            // layers are matched by the database object behind them, not by their place in the
            // data tree.
            for (qint32 n = db->layerCount(); n > 0; --n)
                for (int i = Count() - 1; i >= 0; --i) {
                    TMapLegendItem_ *layer = Items[i];
                    if (IntOf(layer->MainEntry, "Kind") != VIEWKIND_ANNOTATION || !layer->DataItem)
                        continue;
                    const ComPtr<IUnknown> entry = layer->DataItem->GetEntry();
                    const auto al = entry ? entry.query<ITAnnotationLayer>() : ComPtr<ITAnnotationLayer>();
                    if (al && SameComObject(ComPtr<IUnknown>(al->database()), ComPtr<IUnknown>(db))) {
                        layer->Remove();
                        changed();
                        break;
                    }
                }
        }
    // The layers of the item, and of the items below it (the tables of a closed database).
    const auto within = [item](const ILegendDataItem *Of) {
        // A layer without a data item fails the test at once, since the climb to the parents has
        // nowhere to start.
        for (const ILegendDataItem *i = Of; i; i = i->GetParentItem())
            if (i == item)
                return true;
        return false;
    };
    // Walking backwards keeps the remaining indexes valid after a removal, and i < Count() is
    // tested again in case a removal shortened the list by more than one.
    for (int i = Count() - 1; i >= 0; --i)
        if (i < Count() && within(Items[i]->DataItem)) {
            // Its look is remembered for the data's return.
            TClosedLayer closed;
            // Each layer gets a document of its own, which is stored along with the element.
            closed.Document = QDomDocument();
            QDomElement holder = closed.Document.createElement(QStringLiteral("MapLegend"));
            closed.Document.appendChild(holder);
            try {
                if (Items[i]->SaveToXML(TXmlOut(holder))) {
                    closed.Element = holder.firstChildElement();
                    // The place is taken before the removal, while the layers above are still
                    // there. As later finds are prepended, ClosedLayers starts with the uppermost
                    // of them: for layers 1 and 3 it holds the places 1, 3, and putting them back
                    // in that order restores both.
                    closed.Place = i;
                    if (!closed.Element.isNull())
                        ClosedLayers.prepend(closed);
                }
            } catch (const std::exception &e) {
                // A look that cannot be saved must not keep the layer in the legend, so the
                // removal below goes on.
                Log(64, QStringLiteral("RemoveClosedData - the layer's look is not kept: ") + ExceptionMessage(e));
            }
            Items[i]->Remove();
            changed();
        }
    if (Count() > 0)
        MarkModified();
    InvalidatePreview();
}

void TMapLegend_::RenameData(ILegendDataItem *Item, const QString &OldText, const QString &NewText)
{
    if (!Item)
        return;
    // The dot belongs to the comparison, so that renaming Road leaves a layer called Roads.lines
    // alone.
    const QString oldDot = OldText + QLatin1Char('.');
    for (TMapLegendItem_ *layer : std::as_const(Items)) {
        switch (Item->GetKind()) {
        case di_raster: case di_mapSheet: case di_grid:
            // Only a description that still equals the old caption is changed; a name given to the
            // layer by other means stays.
            if (layer->DataItem == Item && layer->Description == OldText)
                layer->SetDescription(NewText);
            break;
        case di_database:
            if (layer->DataItem && layer->DataItem->GetParentItem() == Item && layer->Description.startsWith(oldDot))
                layer->SetDescription(NewText + layer->Description.mid(OldText.size()));
            break;
        case di_table: {
            if (layer->DataItem != Item || OldText.isEmpty())
                break;
            const qint32 at = qint32(layer->Description.indexOf(OldText));
            if (at < 0)
                break;
            const QString before = layer->Description.left(at);
            // The old name must directly follow a dot, and the captions in front of it are kept:
            // D.roads renamed to streets becomes D.streets.
            if (!before.isEmpty() && before.endsWith(QLatin1Char('.')))
                layer->SetDescription(before + NewText);
            break;
        }
        default:
            // The kind belongs to the item and not to the layer, so for other kinds the first
            // round settles it for the whole list.
            return;
        }
        if (layer->Node)
            layer->Node->SetName(layer->Description);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Lookups

TMapLegendItem_ *TMapLegend_::GetItemByIndex(int Index) const
{
    return Index >= 0 && Index < Count() ? Items[Index] : nullptr;
}

TMapLegendItem_ *TMapLegend_::ItemByData(const ComPtr<IMRDataItem> &Data) const
{
    return ItemByData(DataItemOf(Data));
}

TMapLegendItem_ *TMapLegend_::ItemByData(const ILegendDataItem *Item) const
{
    if (!Item)
        return nullptr;
    if (LoadIndex) {
        // While the index exists, a miss means that the data has no layer, and the list is not
        // searched. This holds only as long as every change to the list either enters the layer
        // here or drops the index. A hit that no longer fits its layer's data item falls through
        // to the search.
        TMapLegendItem_ *layer = LoadIndex->value(Item, nullptr);
        if (!layer || layer->DataItem == Item)
            return layer;
    }
    for (TMapLegendItem_ *layer : Items)
        if (layer->DataItem == Item)
            return layer;
    return nullptr;
}

TMapLegendItem_ *TMapLegend_::ItemByInterface(const ComPtr<IMapLegendItem> &Twin) const
{
    if (!Twin)
        return nullptr;
    // The twins are compared as COM objects, because two interface pointers to the same object
    // need not be equal. Layers without a twin cannot match.
    for (TMapLegendItem_ *layer : Items)
        if (layer->AutomationTwin && SameComObject(ComPtr<IUnknown>(layer->AutomationTwin), ComPtr<IUnknown>(Twin)))
            return layer;
    return nullptr;
}

namespace {

ComPtr<IUnknown> DataEntryOf(const TMapLegendItem_ *Layer)
{
    return Layer->DataItem ? Layer->DataItem->GetEntry() : ComPtr<IUnknown>();
}

} // namespace

TMapLegendItem_ *TMapLegend_::ItemByTableID(qint32 TableID) const
{
    // Layers whose entry is missing or is no feature table are passed over; of several layers on
    // the same table the uppermost is returned.
    for (TMapLegendItem_ *layer : Items) {
        const ComPtr<IUnknown> e = DataEntryOf(layer);
        if (const auto table = e ? e.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
            table && table->tableID() == TableID)
            return layer;
    }
    return nullptr;
}

TMapLegendItem_ *TMapLegend_::ItemByFeatureTable(const ComPtr<ITSimpleFeatureTable> &Table) const
{
    if (!Table)
        return nullptr;
    for (TMapLegendItem_ *layer : Items) {
        const ComPtr<IUnknown> e = DataEntryOf(layer);
        if (const auto table = e ? e.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
            table && SameComObject(ComPtr<IUnknown>(table), ComPtr<IUnknown>(Table)))
            return layer;
    }
    return nullptr;
}

TMapLegendItem_ *TMapLegend_::ItemByRasterFile(const QString &FileName) const
{
    // This asks the layer's own data entry and not its data item, so a layer without an item in
    // the data tree is found as well. The path is compared as text, without regard to case.
    for (TMapLegendItem_ *layer : Items)
        if (const auto raster = layer->DataEntry ? layer->DataEntry.query<ITRasterEntry>() : ComPtr<ITRasterEntry>();
            raster && raster->itemPath().compare(FileName, Qt::CaseInsensitive) == 0)
            return layer;
    return nullptr;
}

TMapLegendItem_ *TMapLegend_::ItemBySymbolCode(qint32 Number, qint32 GeometryKind) const
{
    const QString code = FormatSymbolCode(GeometryKind, Number);
    for (TMapLegendItem_ *layer : Items) {
        if (!layer->IsMirelBlockData())
            continue;
        // The entry of the data item comes first; the layer's own entry stands in when the layer
        // has no item or the item has no entry.
        const ComPtr<IUnknown> e = DataEntryOf(layer) ? DataEntryOf(layer) : layer->DataEntry;
        if (const auto entry = e ? e.query<ITDataEntry>() : ComPtr<ITDataEntry>();
            entry && entry->name().compare(code, Qt::CaseInsensitive) == 0)
            return layer;
    }
    return nullptr;
}

TMapLegendItem_ *TMapLegend_::ItemOfNode(TNodePoint *Node) const
{
    if (!Node)
        return nullptr;
    TNodePoint *owner = nullptr;
    // Kind 1 is the layer's own line, kinds 2 to 4 lie directly below it, and any other line is
    // traced up to its root line. A root line of another kind belongs to no layer and gives null.
    if (Node->NodeKind == 1)
        owner = Node;
    else if (Node->NodeKind >= 2 && Node->NodeKind <= 4)
        owner = Node->Parent;
    else if (Node->Level > 0)
        owner = Node->GetParentAtLevel(0);
    if (!owner || !owner->Data)
        return nullptr;
    // The stored pointer is only compared with the layers in the list and never used as one by
    // itself, so a line whose Data is something else gives null.
    for (TMapLegendItem_ *layer : Items)
        if (layer == owner->Data)
            return layer;
    return nullptr;
}

TMapLegendItem_ *TMapLegend_::ItemOfRootNode(TNodePoint *Node) const
{
    // Unlike ItemOfNode, this goes by the position in the tree and by the layer's Node, not by
    // NodeKind or Data.
    TNodePoint *root = Node && Node->Level >= 0 ? Node->GetParentAtLevel(0) : nullptr;
    if (!root)
        return nullptr;
    for (TMapLegendItem_ *layer : Items)
        if (layer->Node == root)
            return layer;
    return nullptr;
}

qint32 TMapLegend_::ItemVisibleInfo(const OleVariant &Value) const
{
    TMapLegendItem_ *layer = nullptr;
    if (Value.IsInterface()) {
        const ComPtr<IUnknown> object = Value.AsUnknown();
        // An object is tried as a feature table first and as a data item only if it is none. A
        // number is taken as a table ID, but a string of digits is not.
        if (const auto table = object ? object.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>())
            layer = ItemByFeatureTable(table);
        else if (const auto data = object ? object.query<IMRDataItem>() : ComPtr<IMRDataItem>())
            layer = ItemByData(data);
    } else if (Value.IsNumeric() && !Value.IsString()) {
        layer = ItemByTableID(Value.AsInteger());
    }
    if (!layer)
        return 0;
    // Bit 0 says that the data has a layer and bit 1 that the layer is visible, so a hidden layer
    // gives 1, a visible one 3, and data without a layer 0.
    return layer->Visible() ? 3 : 1;
}

// ---------------------------------------------------------------------------------------------------------------
// The map window's walks

TMapLegendItem_ *TMapLegend_::Add(const QString &Caption, bool ShowInPreview)
{
    auto *item = new TMapLegendItem_(this, Caption, ShowInPreview);
    LoadIndex.reset();
    // The item goes to the bottom of list and tree whatever the layer order says, and this method
    // itself neither adds a view entry nor marks the project as modified. The legend owns the item
    // from here on.
    Items.append(item);
    InsertNode(item, -1);
    return item;
}

void TMapLegend_::SetCaption(const QString &Caption)
{
    if (Panel)
        Panel->setWindowTitle(Caption);
}

qint32 TMapLegendItem_::SetPropertiesByDialog()
{
    // The legend does the work and finds the layer again by its index; a layer without a legend
    // answers 0.
    return Legend ? Legend->ItemPropertiesByDialog(Index(), 0) : 0;
}
