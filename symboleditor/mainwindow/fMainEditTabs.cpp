// The edit tabs and the action states: the caption of the object shown in the property panel, the enabling of the
// commands for the current tab, the cell commands and the opening, activating and closing of edit tabs.
#include "symboleditor/mainwindow/fMain.h"

#include "symbolmodel/uSymObjects8Layers.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Symbols.h"

#include "foundation/UniList.h"
#include "symboleditor/mainwindow/uOptions.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// The language key of a symbol's kind ("" for none).
const char *KindKey(const TSymbolItem_ *Symbol)
{
    // Gives an empty string rather than null for other classes, because GetObjectCaption looks at
    // the first character.
    if (dynamic_cast<const TPointItem_ *>(Symbol))
        return "txPoint";
    if (dynamic_cast<const TLineItem_ *>(Symbol))
        return "txLine";
    if (dynamic_cast<const TAreaItem_ *>(Symbol))
        return "txArea";
    return "";
}

// The kind of a cell (0 point, 1 line, 2 area); -1 for another class.
int CellKind(const TSymbolCell_ *Cell)
{
    // The same numbers go to KindTree and KindList, and an edit page is the kind plus 3: a line
    // cell has kind 1 and page 4.
    if (dynamic_cast<const TPointCell_ *>(Cell))
        return 0;
    if (dynamic_cast<const TLineCell_ *>(Cell))
        return 1;
    if (dynamic_cast<const TAreaCell_ *>(Cell))
        return 2;
    return -1;
}

// Uses the numbers of CellKind, so either can choose the tree. A null symbol gives -1, which
// callers treat as nothing to do.
int SymbolKind(const TSymbolItem_ *Symbol)
{
    if (dynamic_cast<const TPointItem_ *>(Symbol))
        return 0;
    if (dynamic_cast<const TLineItem_ *>(Symbol))
        return 1;
    if (dynamic_cast<const TAreaItem_ *>(Symbol))
        return 2;
    return -1;
}

// Finishes a property edit in progress before a command starts. If the edit is refused, its row is
// selected again and the command is left. The macro contains a plain return, so it fits only void
// members of TMainF.
#define END_PROP_EDIT_OR_RETURN()                                                                                  \
    if (!EndPropEdit()) {                                                                                          \
        ReselectRefusedRow();                                                                                      \
        return;                                                                                                    \
    }

} // namespace

// Builds the caption for the header and the edit tabs from the kind, the symbol's id, the cell and
// the layer. For the third layer in the second cell of symbol 12 the part after the kind reads :12
// [2] - 3. Without a selection it is the text for none.
QString TMainF::GetObjectCaption() const
{
    if (FPropObject.IsNull())
        return FLanguage ? FLanguage->getText(QStringLiteral("caSLPoEditNone")) : QStringLiteral("<none>");
    const auto kind = [this](const char *Key) { return *Key ? Text(QLatin1String(Key)) : QString(); };
    const auto cellText = [](const TSymbolCell_ *Cell) {
        // Cells are counted from 1 here, while the nodes in the lists are named by the index from
        // 0.
        return QStringLiteral(" [") + QString::number(Cell->Owner ? Cell->Owner->IndexOf(Cell) + 1 : 0)
            + QLatin1Char(']');
    };
    if (const TSymbolItem_ *symbol = FPropObject.Symbol())
        return kind(KindKey(symbol)) + QLatin1Char(':') + QString::number(symbol->Id);
    if (const TSymbolCell_ *cell = FPropObject.Cell()) {
        // A cell that belongs to no symbol has no id to show, so the caption stays empty.
        if (!cell->Owner)
            return QString();
        return kind(KindKey(cell->Owner)) + QLatin1Char(':') + QString::number(cell->Owner->Id) + cellText(cell);
    }
    if (const TSymbolLayer_ *layer = FPropObject.Layer()) {
        const TSymbolCell_ *cell = layer->Owner ? layer->Owner->Owner : nullptr;
        if (!cell || !cell->Owner)
            return QString();
        // Any layer that is not a line layer is named as an area.
        const char *key = dynamic_cast<const TLineLayer_ *>(layer) ? "txLine" : "txArea";
        return kind(key) + QLatin1Char(':') + QString::number(cell->Owner->Id) + cellText(cell)
            + QStringLiteral(" - ") + QString::number(layer->GetIndex() + 1);
    }
    return QString();
}

// Sets which commands and toolbars are available for a tab; a negative TabIndex stands for the
// current one. Because it also depends on the selected object, the commands call it after they
// change the selection or the tabs.
void TMainF::UpdateActions(int TabIndex)
{
    const int t = TabIndex < 0 ? tsSymbols->currentIndex() : TabIndex;
    const QList<QAction *> layerActions = {acLayerNew, acLayerDup,      acLayerDel,  acMoveDown,
                                           acMoveUp,   acBringToFront, acSendToBack};
    // The first three tabs are the symbol lists; tabs from 3 on are edit tabs.
    if (t < 3) {
        sbCloseTab->setEnabled(false);
        acCellCloseEdit->setEnabled(false);
        tbSymbol->setVisible(true);
        tbCell->setVisible(true);
        tbZoom->setVisible(false);
        tbLayer->setVisible(false);
        tbMoveLayer->setVisible(false);
        for (QAction *a : {acNewSymbol, acZoomIn, acZoomOut, acRefresh})
            a->setEnabled(true);
        for (QAction *a : layerActions)
            a->setEnabled(false);
        // With a layer still selected, the symbol and cell commands keep their present state.
        if (FPropObject.Layer())
            return;
        const bool symbol = FPropObject.Symbol() != nullptr;
        const bool cell = FPropObject.Cell() != nullptr;
        acDuplicateSymbol->setEnabled(symbol);
        acDeleteSymbol->setEnabled(symbol);
        // Also available for a selected cell, since acCellNewExecute then takes the cell's symbol.
        acCellNew->setEnabled(symbol || cell);
        for (QAction *a : {acCellDuplicate, acCellEdit, acCellDelete, acCellSetDefault, acCellSetDraft})
            a->setEnabled(cell);
        return;
    }
    sbCloseTab->setEnabled(true);
    acCellCloseEdit->setEnabled(true);
    for (QAction *a : {acNewSymbol, acDuplicateSymbol, acDeleteSymbol, acCellNew, acCellDuplicate, acCellEdit,
                       acCellDelete, acCellSetDefault, acCellSetDraft})
        a->setEnabled(false);
    for (QAction *a : {acZoomIn, acZoomOut, acRefresh})
        a->setEnabled(true);
    tbSymbol->setVisible(false);
    tbCell->setVisible(false);
    tbZoom->setVisible(true);
    // Switched off first, so each early return below leaves them off.
    for (QAction *a : layerActions)
        a->setEnabled(false);
    const int index = FEditItems->IndexOfTab(t);
    if (index < 0 || !FEditItems->GetItem(index)->Cell)
        return;
    const int kind = CellKind(FEditItems->GetItem(index)->Cell);
    if (kind == 0) {
        tbLayer->setVisible(false);
        tbMoveLayer->setVisible(false);
        return;
    }
    if (kind < 0)
        return;
    // A new layer needs just a line or area cell in the tab. The other layer commands wait for a
    // selected layer, at the end of this method.
    acLayerNew->setEnabled(true);
    tbLayer->setVisible(true);
    tbMoveLayer->setVisible(true);
    // The menu of layer kinds follows the selected object. If neither a line nor an area object is
    // selected, the menus set earlier remain.
    QMenu *source = nullptr;
    if (const TSymbolCell_ *cell = FPropObject.Cell())
        source = CellKind(cell) == 1 ? pmLNewLayer : CellKind(cell) == 2 ? pmANewLayer : nullptr;
    else if (const TSymbolLayer_ *layer = FPropObject.Layer())
        source = dynamic_cast<const TLineLayer_ *>(layer) ? pmLNewLayer : pmANewLayer;
    if (source) {
        miLayerNew->setMenu(source);
        LinkMenu(miLayerNew2, source);
    }
    if (FPropObject.Layer())
        for (QAction *a : layerActions)
            a->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Cell commands

void TMainF::acCellNewExecute()
{
    // Comes before the selection is read, as ending the edit can still change the object being
    // worked on.
    END_PROP_EDIT_OR_RETURN();
    TSymbolItem_ *symbol = FPropObject.Symbol();
    if (const TSymbolCell_ *cell = FPropObject.Cell())
        symbol = cell->Owner;
    const int kind = SymbolKind(symbol);
    if (kind < 0)
        return;
    TUniTreeView *tree = KindTree(kind);
    TNodePoint *parent = tree->GetFocusedNode();
    // When a cell is selected the focused node is the cell's, and the symbol's node is one level
    // up.
    if (parent && FPropObject.Cell())
        parent = parent->Parent;
    // The tree and the property panel must agree on the symbol. Otherwise the new node would be
    // hung under a symbol that does not own the cell.
    if (!parent || parent->Data != symbol)
        return;
    std::unique_ptr<TSymbolCell_> created = symbol->CreateCell();
    created->SizeType = kind == 0 ? FOptions->PointSizeType()
        : kind == 1               ? FOptions->LineSizeType()
                                  : FOptions->AreaSizeType();
    // The plain pointer is taken before the move, because the symbol owns the cell afterwards and
    // the unique_ptr is empty.
    TSymbolCell_ *cell = created.get();
    symbol->Add(std::move(created));
    // The first cell of a symbol becomes its default and draft cell in the model; a new cell of a symbol with
    // cells carries neither flag.
    tree->BeginUpdate();
    // The node is named by the cell's index from 0: the second cell of a symbol gets the text 1.
    // Its data is the cell pointer that selection and deletion compare with.
    parent->AddChild(QString::number(symbol->Count() - 1))->Data = cell;
    parent->SetExpanded(true);
    tree->EndUpdate();
    tree->GoToNode(parent->GetChild(parent->Count() - 1));
    UpdateActions(-1);
    FModified = true;
    ShowProperties(TPropObject(cell));
}

void TMainF::acCellDuplicateExecute()
{
    END_PROP_EDIT_OR_RETURN();
    TSymbolCell_ *cell = FPropObject.Cell();
    if (!cell || !cell->Owner)
        return;
    const int kind = CellKind(cell);
    if (kind < 0)
        return;
    TUniTreeView *tree = KindTree(kind);
    TNodePoint *focused = tree->GetFocusedNode();
    TSymbolItem_ *symbol = cell->Owner;
    // The copy goes in as a sibling of the focused node, so that node needs a parent, and the
    // symbol must be in the list of its kind.
    if (!focused || !focused->Parent || KindList(kind)->IndexOf(symbol) < 0)
        return;
    std::unique_ptr<TSymbolCell_> copy = symbol->CreateCell();
    // The order matters: Assign takes over the content of the source, then the owners are set for
    // the copy, and the preview state is reset last so that nothing of the source's preview counts
    // for it.
    copy->Assign(*cell);
    copy->ReattachOwners();
    copy->SetPreviewInvalid(1);
    copy->SetPreviewImage(0);
    TSymbolCell_ *added = copy.get();
    symbol->Add(std::move(copy));
    tree->BeginUpdate();
    TNodePoint *parent = focused->Parent;
    TNodePoint *node = parent->AddChild(QString::number(symbol->Count() - 1));
    node->Data = added;
    // Done after the copy has been added, so that it already belongs to the symbol when it takes
    // over the default or draft role.
    if (added->Default)
        added->SetAsDefault();
    if (added->Draft)
        added->SetAsDraft();
    tree->EndUpdate();
    tree->GoToNode(node);
    UpdateActions(-1);
    FModified = true;
}

void TMainF::acCellDeleteExecute()
{
    END_PROP_EDIT_OR_RETURN();
    TSymbolCell_ *cell = FPropObject.Cell();
    if (!cell || !cell->Owner)
        return;
    const int kind = CellKind(cell);
    if (kind < 0)
        return;
    // The edit tab holds a pointer to the cell and its layer list points to the layers, so the tab
    // must go before the cell does.
    CloseEditTab(cell);
    // If closing the tab led back to a list, its page is brought up; list tabs and their pages
    // have the same numbers.
    if (tsSymbols->currentIndex() < 3)
        pgLib->setCurrentIndex(tsSymbols->currentIndex());
    // The panel must let go of the cell before it is deleted, or the selection would point to
    // freed memory.
    ShowProperties(TPropObject());
    TUniTreeView *tree = KindTree(kind);
    // Deleted only if the focused node really is the cell's, and before the cell itself, to which
    // its data points.
    if (TNodePoint *node = tree->GetFocusedNode(); node && node->Data == cell)
        node->Delete();
    // The owner has to be read now, as the cell no longer exists after DeleteCell.
    TSymbolItem_ *symbol = cell->Owner;
    symbol->DeleteCell(cell);
    symbol->PreviewInvalid = 1;
    if (TNodePoint *node = tree->GetFocusedNode())
        tree->GoToNode(node);
    // The focus has moved to another node, and its object is selected instead. Nodes at level 0
    // hold symbols and deeper ones hold cells, and the casts depend on that.
    if (TNodePoint *node = tree->GetFocusedNode())
        ShowProperties(node->Level == 0 ? TPropObject(static_cast<TSymbolItem_ *>(node->Data))
                                        : TPropObject(static_cast<TSymbolCell_ *>(node->Data)));
    tree->viewport()->update();
    UpdateActions(-1);
    FModified = true;
}

void TMainF::acCellSetDefaultExecute()
{
    END_PROP_EDIT_OR_RETURN();
    if (TSymbolCell_ *cell = FPropObject.Cell()) {
        cell->SetAsDefault();
        // The drawing of the cell is unchanged, so a repaint is enough and the preview is not
        // marked as out of date.
        RefreshSelected(false);
        FModified = true;
    }
}

void TMainF::acCellSetDraftExecute()
{
    END_PROP_EDIT_OR_RETURN();
    if (TSymbolCell_ *cell = FPropObject.Cell()) {
        cell->SetAsDraft();
        RefreshSelected(false);
        FModified = true;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Edit tabs

TEditTab_ *TMainF::CurrentEditTab() const
{
    // Null while a symbol list is in front, so callers have to test the result.
    const int index = FEditItems->IndexOfTab(tsSymbols->currentIndex());
    return index >= 0 ? FEditItems->GetItem(index) : nullptr;
}

void TMainF::acCellEditExecute()
{
    END_PROP_EDIT_OR_RETURN();
    if (FPropObject.IsNull())
        return;
    TSymbolCell_ *cell = FPropObject.Cell();
    // Without a cell this is -1. CellKind then gives -1 as well, and the switch ends in its
    // default branch.
    const int existing = cell ? FEditItems->IndexOfCell(cell) : -1;
    if (existing >= 0) {
        tsSymbols->setCurrentIndex(FEditItems->GetItem(existing)->TabIndex);
        // Changing the tab can change the selected object. The show methods work on that object,
        // so the page is filled only if it is still this cell.
        if (FPropObject.Cell() == cell) {
            const int kind = CellKind(cell);
            if (kind == 0)
                ShowPointCellTab();
            else if (kind == 1)
                ShowLineCellTab();
            else if (kind == 2)
                ShowAreaCellTab();
        }
        UpdateActions(-1);
        return;
    }
    std::unique_ptr<TEditTab_> tab;
    // A capital with a mark above it and a letter reaching below the line, so the measured height
    // covers tall text.
    const QString sample = QStringLiteral("\u016Ej");
    switch (CellKind(cell)) {
    case 0: {
        auto point = std::make_unique<TPointEditTab_>(cell);
        point->RelScale = FOptions->PointRelScale();
        point->Scale = FOptions->PointScale();
        point->Zoom = FOptions->PointZoom();
        // ImageIndex is the icon on the tab and in the menu; PageIndex is the page number in
        // pgLib.
        point->ImageIndex = 30;
        point->PageIndex = 3;
        static_cast<TPointCell_ *>(cell)->GetPictureSize(point->PictureWidth, point->PictureHeight);
        tab = std::move(point);
        break;
    }
    case 1: {
        // The constructor takes the size of the layer pictures, so the cell is assigned
        // separately, unlike for a point tab.
        auto line = std::make_unique<TLineEditTab_>(FOptions->LineLayerThumbWidth(), FOptions->LineLayerThumbHeight());
        line->Cell = cell;
        line->RelScale = FOptions->LineRelScale();
        line->Scale = FOptions->LineScale();
        line->Zoom = FOptions->LineZoom();
        line->ImageIndex = 31;
        line->PageIndex = 4;
        // Room for two text heights and the picture: with text 15 pixels high and a picture of 40,
        // each line gets 70.
        tvLineL->SetItemHeight(2 * QFontMetrics(tvLineL->font()).boundingRect(sample).height()
                               + line->Images->Height());
        tab = std::move(line);
        break;
    }
    case 2: {
        auto area = std::make_unique<TAreaEditTab_>(FOptions->AreaLayerThumbWidth(), FOptions->AreaLayerThumbHeight());
        area->Cell = cell;
        area->RelScale = FOptions->AreaRelScale();
        area->Scale = FOptions->AreaScale();
        area->Zoom = FOptions->AreaZoom();
        area->ImageIndex = 32;
        area->PageIndex = 5;
        tvAreaL->SetItemHeight(2 * QFontMetrics(tvAreaL->font()).boundingRect(sample).height()
                               + area->Images->Height());
        tab = std::move(area);
        break;
    }
    default:
        UpdateActions(-1);
        return;
    }
    // The tab is appended, so its future position is the present count. With three lists and one
    // edit tab open it is 4.
    tab->TabIndex = tsSymbols->count();
    // Taken before the move, since FEditItems owns the tab afterwards.
    TEditTab_ *added = tab.get();
    FEditItems->Add(std::move(tab));
    const QString caption = GetObjectCaption();
    QAction *item = new QAction(imList.Icon(added->ImageIndex), caption, pmMoreTabs);
    // The menu entry and the tab in the strip carry the same pointer. CloseEditTab finds the entry
    // by it, and MoreTabClick finds the tab.
    item->setData(QVariant::fromValue(static_cast<void *>(added)));
    connect(item, &QAction::triggered, this, [this, item]() { Guarded([this, item]() { MoreTabClick(item); }); });
    pmMoreTabs->addAction(item);
    const int position = tsSymbols->addTab(imList.Icon(added->ImageIndex), caption);
    tsSymbols->setTabData(position, QVariant::fromValue(static_cast<void *>(added)));
    // Comes last, so that code reacting to the tab change finds the tab both in FEditItems and in
    // the strip's data.
    tsSymbols->setCurrentIndex(position);
    UpdateActions(-1);
}

void TMainF::ActivateEditTab(TEditTab_ *Tab)
{
    if (auto *point = dynamic_cast<TPointEditTab_ *>(Tab))
        ActivatePointTab(point);
    else if (auto *line = dynamic_cast<TLineEditTab_ *>(Tab))
        ActivateLineTab(line);
    else if (auto *area = dynamic_cast<TAreaEditTab_ *>(Tab))
        ActivateAreaTab(area);
    UpdateActions(-1);
}

namespace {

// The first three steps of activating any tab: the cell in the grid, its view values current, the header.
template<class TShow>
void ActivateTabCommon(TMainF &Form, TEditTab_ *Tab, TShow Show)
{
    // The cell must be selected first, because the caption and the show methods read the selected
    // object. The view values come before Show, as the preview is drawn with them.
    Form.ShowProperties(TPropObject(Tab->Cell));
    Form.SetViewScalesOfTab(Tab);
    Form.paHeader->setText(QStringLiteral("  ") + Form.GetObjectCaption());
    Show();
}

} // namespace

void TMainF::ActivatePointTab(TPointEditTab_ *Tab)
{
    ActivateTabCommon(*this, Tab, [this]() { ShowPointCellTab(); });
    pgLib->setCurrentIndex(3);
}

void TMainF::ActivateLineTab(TLineEditTab_ *Tab)
{
    ActivateTabCommon(*this, Tab, [this]() { ShowLineCellTab(); });
    if (tvLineL->Root()->VisibleCount() > Tab->FocusedLine)
        tvLineL->GoToNode(tvLineL->Root()->GetVisibleNode(Tab->FocusedLine));
    pgLib->setCurrentIndex(4);
}

void TMainF::ActivateAreaTab(TAreaEditTab_ *Tab)
{
    ActivateTabCommon(*this, Tab, [this]() { ShowAreaCellTab(); });
    if (tvAreaL->Root()->VisibleCount() > Tab->FocusedLine)
        tvAreaL->GoToNode(tvAreaL->Root()->GetVisibleNode(Tab->FocusedLine));
    pgLib->setCurrentIndex(5);
}

void TMainF::SetViewScalesOfTab(const TEditTab_ *Tab)
{
    // Copies the values straight into the form instead of using SetViewScales, so nothing is
    // painted yet; the page is drawn later with them. Setting the combo texts does not run the
    // accept or item handlers.
    FZoom = Tab->Zoom;
    FScale = Tab->Scale;
    FRelScale = Tab->RelScale;
    SetComboText(teZoom, FZoom);
    SetComboText(teScale, FScale);
    SetComboText(teRelScale, FRelScale);
}

// Keeps the focused line of the layer list in the tab, because the tabs of one kind share a single
// tree that is refilled on activation. Point tabs have no such list. Without a focused node the
// earlier value stays.
void TMainF::RememberLayer(TEditTab_ *Tab)
{
    auto *layered = dynamic_cast<TLayerEditTab_ *>(Tab);
    if (!layered)
        return;
    TUniTreeView *tree = dynamic_cast<TLineEditTab_ *>(Tab) ? tvLineL : tvAreaL;
    if (TNodePoint *node = tree->GetFocusedNode())
        layered->FocusedLine = tree->Root()->IndexOfVisible(node);
}

void TMainF::MoreTabClick(QObject *Sender)
{
    auto *item = qobject_cast<QAction *>(Sender);
    if (!item)
        return;
    auto *tab = static_cast<TEditTab_ *>(item->data().value<void *>());
    // The pointer from the menu entry is looked up in the list before it is used, as it could
    // belong to a tab that has been closed.
    if (tab && FEditItems->IndexOf(tab) >= 0)
        tsSymbols->setCurrentIndex(tab->TabIndex);
}

void TMainF::acCellCloseEditExecute()
{
    END_PROP_EDIT_OR_RETURN();
    if (tsSymbols->currentIndex() <= 2)
        return;
    auto *tab = static_cast<TEditTab_ *>(tsSymbols->tabData(tsSymbols->currentIndex()).value<void *>());
    // Refused scale bounds keep the tab open, so the user can correct them.
    if (!tab || !ApplyCellScales())
        return;
    CloseEditTab(tab->Cell);
    // CloseEditTab removes the tab without running a tab switch, so the page now in front has to
    // be shown here.
    FTabIndex = tsSymbols->currentIndex();
    ShowListPage(FTabIndex);
    UpdateActions(-1);
}

// Runs through the action, so a disabled action makes the button do nothing.
void TMainF::sbCloseTabClick() { acCellCloseEdit->trigger(); }

void TMainF::sbMoreTabClick()
{
    END_PROP_EDIT_OR_RETURN();
    // The menu opens just below the close button, one button width to its left, in the coordinates
    // of the header.
    const QPoint at(sbCloseTab->x() - sbCloseTab->width(), sbCloseTab->y() + sbCloseTab->height());
    pmMoreTabs->popup(paHeader->mapToGlobal(at));
}

// Removes the edit tab of a cell from the menu, the strip and FEditItems; the cell itself stays. A
// cell without a tab is ignored, which lets acCellDeleteExecute call this for any cell.
void TMainF::CloseEditTab(TSymbolCell_ *Cell)
{
    const int index = FEditItems->IndexOfCell(Cell);
    if (index < 0)
        return;
    TEditTab_ *tab = FEditItems->GetItem(index);
    const QList<QAction *> items = pmMoreTabs->actions();
    // The first four menu entries are not edit tabs, so the search starts after them.
    for (int i = 4; i < items.size(); ++i)
        if (items.at(i)->data().value<void *>() == tab) {
            pmMoreTabs->removeAction(items.at(i));
            // Deleted later because the entry may still be in use by the event being handled.
            items.at(i)->deleteLater();
            break;
        }
    if (auto *line = dynamic_cast<TLineCell_ *>(Cell))
        line->Layers->SetPreviewImage(0);
    else if (auto *area = dynamic_cast<TAreaCell_ *>(Cell))
        area->Layers->SetPreviewImage(0);
    // The strip keeps its position when it still exists; no tab switch runs for the removal.
    FRevertingTab = true;
    // The tab object is still needed for its position here, so it is deleted from FEditItems only
    // further down.
    tsSymbols->removeTab(tab->TabIndex);
    FRevertingTab = false;
    // The page lists of the closed cell's layers go with it.
    if (dynamic_cast<TLineCell_ *>(Cell))
        tvLineL->Root()->Clear();
    else if (dynamic_cast<TAreaCell_ *>(Cell))
        tvAreaL->Root()->Clear();
    FEditItems->Delete(index);
    // Tabs behind the removed one have moved up by one: after closing tab 4, the former tab 5 is
    // at 4. Their TabIndex must follow, because tabs are found by it.
    RenumberEditTabs();
    FTabIndex = tsSymbols->currentIndex();
}
