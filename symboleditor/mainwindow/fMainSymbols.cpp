// The symbol commands: new, duplicate, delete and the two sorts, which keep the symbol trees in step with the
// library; the renumbering of the edit tabs; the options command.
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "symboleditor/mainwindow/fOptions.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "symbolmodel/uSymObjects8Symbols.h"

#include <QSet>
#include <QTabBar>

namespace {

// Carries out the commands on the three symbol lists and brings the tree lines, the property grid
// and the edit tabs into step with each change. One kind number, 0 to 2, is at once the index of a
// list tab and the selector for KindList, KindTree and KindImages. Tree nodes point straight at
// symbols and cells through Data, so a node's Data must not be followed once its symbol is
// deleted. Sorting rebuilds the whole tree from the sorted list and then restores the expanded
// symbols and the current line.
enum { skPoints = 0, skLines = 1, skAreas = 2 };

// Tells the kind from the dynamic type; what is neither a point nor a line counts as an area. Null
// would come out as skAreas too, so callers test the symbol first.
int KindOf(const TSymbolItem_ *Symbol)
{
    if (dynamic_cast<const TPointItem_ *>(Symbol))
        return skPoints;
    if (dynamic_cast<const TLineItem_ *>(Symbol))
        return skLines;
    return skAreas;
}

} // namespace

// Every command first ends the grid's edit; a refused value keeps the user in its row.
#define END_PROP_EDIT_OR_RETURN()                                                                                  \
    if (!EndPropEdit()) {                                                                                          \
        ReselectRefusedRow();                                                                                      \
        return;                                                                                                    \
    }

void TMainF::acNewSymbolExecute()
{
    END_PROP_EDIT_OR_RETURN();
    const int tab = tsSymbols->currentIndex();
    if (tab >= skPoints && tab <= skAreas)
        NewKindSymbol(tab);
    UpdateActions(-1);
}

void TMainF::NewKindSymbol(int Kind)
{
    TSymbolList_ *list = KindList(Kind);
    qint32 index = -1;
    // The index starts at -1, so a call that reports 0 but sets no index also ends here, before
    // the tree or FModified is touched.
    if (list->AddNewSymbol(QString(), -1, index) != 0 || index < 0)
        return;
    TSymbolItem_ *symbol = list->GetSymbol(index);
    TUniTreeView *tree = KindTree(Kind);
    tree->BeginUpdate();
    TNodePoint *node = AddKindNode(Kind, symbol);
    ShowProperties(TPropObject(symbol));
    tree->EndUpdate();
    tree->GoToNode(node);
    // The grid takes the focus last, once it shows the new symbol, so that row 1 is chosen among
    // that symbol's rows.
    FPropEditor->setFocus();
    FPropEditor->SelectItem(1);
    FModified = true;
}

void TMainF::NewPointSymbol() { NewKindSymbol(skPoints); }
void TMainF::NewLineSymbol() { NewKindSymbol(skLines); }
void TMainF::NewAreaSymbol() { NewKindSymbol(skAreas); }

void TMainF::acDuplicateSymbolExecute()
{
    END_PROP_EDIT_OR_RETURN();
    TSymbolItem_ *source = FPropObject.Symbol();
    if (!source)
        return;
    const int kind = KindOf(source);
    TSymbolList_ *list = KindList(kind);
    std::unique_ptr<TSymbolItem_> copy = list->CreateSymbol();
    // The image numbers are reset below because StoreThumb overwrites the image that a number
    // above 0 names: a shared number would let the copy draw over the source's thumbnail.
    copy->Assign(*source);
    copy->ReattachOwners();
    for (qint32 c = 0; c < copy->Count(); ++c)
        copy->GetCell(c)->PreviewImage = 0;
    copy->Id = list->GetNewId();
    copy->PreviewImage = -1;
    copy->PreviewInvalid = 1;
    // Taken before the move, which leaves copy empty.
    TSymbolItem_ *added = copy.get();
    list->Add(std::move(copy));
    TUniTreeView *tree = KindTree(kind);
    tree->BeginUpdate();
    TNodePoint *node = AddKindNode(kind, added);
    tree->EndUpdate();
    if (node)
        tree->GoToNode(node);
    FModified = true;
}

void TMainF::acDeleteSymbolExecute()
{
    END_PROP_EDIT_OR_RETURN();
    TSymbolItem_ *symbol = FPropObject.Symbol();
    if (!symbol)
        return;
    const int kind = KindOf(symbol);
    // The edit tabs are closed while the cells still exist. The kind is read beforehand too, since
    // the symbol cannot be examined after DeleteSymbol.
    for (qint32 c = symbol->Count() - 1; c >= 0; --c)
        CloseEditTab(symbol->GetCell(c));
    TUniTreeView *tree = KindTree(kind);
    tree->BeginUpdate();
    // The line of the symbol goes with it; the tree's current line is the symbol shown in the grid.
    TNodePoint *node = tree->GetFocusedNode();
    // If the current line is not the symbol's own, the line is looked for among the root's
    // children; if none matches, no line is removed.
    if (!node || node->Data != symbol) {
        node = nullptr;
        for (int i = 0; i < tree->Root()->Count(); ++i)
            if (tree->Root()->GetChild(i)->Data == symbol)
                node = tree->Root()->GetChild(i);
    }
    KindList(kind)->DeleteSymbol(symbol);
    // The grid lets go of the deleted symbol before the tree changes its lines.
    ShowProperties(TPropObject());
    if (node)
        node->Delete();
    tree->EndUpdate();
    if (TNodePoint *current = tree->GetFocusedNode())
        tree->GoToNode(current);
    UpdateActions(-1);
    FModified = true;
    // Closing an edit tab shifts the tabs to its right, so their stored indexes are written again.
    RenumberEditTabs();
}

void TMainF::acSortUpSymbolExecute()
{
    END_PROP_EDIT_OR_RETURN();
    const int tab = tsSymbols->currentIndex();
    if (tab >= skPoints && tab <= skAreas)
        SortKind(tab, true);
    UpdateActions(-1);
}

void TMainF::acSortDownSymbolExecute()
{
    END_PROP_EDIT_OR_RETURN();
    const int tab = tsSymbols->currentIndex();
    if (tab >= skPoints && tab <= skAreas)
        SortKind(tab, false);
    UpdateActions(-1);
}

void TMainF::SortKind(int Kind, bool Ascending)
{
    TUniTreeView *tree = KindTree(Kind);
    TSymbolList_ *list = KindList(Kind);
    // 1. The current line: its symbol's Id and, for a cell line, the cell's index.
    qint32 currentId = -1;
    // -1 stands for a symbol line. With the third cell of symbol 17 current, currentId is 17 and
    // currentCell is 2. The node itself cannot be remembered, as the tree is emptied below.
    int currentCell = -1;
    bool hasCurrent = false;
    if (TNodePoint *node = tree->GetFocusedNode()) {
        hasCurrent = true;
        if (node->Level == 0) {
            currentId = static_cast<TSymbolItem_ *>(node->Data)->Id;
        } else {
            auto *cell = static_cast<TSymbolCell_ *>(node->Data);
            currentId = cell->Owner->Id;
            currentCell = cell->Owner->IndexOf(cell);
        }
    }
    // 2. Which symbols are expanded.
    QSet<const TSymbolItem_ *> expanded;
    // The symbols' addresses are the keys after the refill, which works as long as SortById moves
    // the same objects and makes no new ones.
    for (int i = 0; i < tree->Root()->Count(); ++i) {
        const TNodePoint *node = tree->Root()->GetChild(i);
        if (node->Expanded)
            expanded.insert(static_cast<const TSymbolItem_ *>(node->Data));
    }
    // 3-6.
    tree->BeginUpdate();
    tree->Root()->Clear();
    tree->EndUpdate();
    list->SortById(Ascending);
    FillKindTree(Kind, true);
    // FillKindTree has already drawn the first thumbnails. Numbers and images are dropped
    // together, so that no symbol keeps a number into the emptied image list; the marked lines are
    // drawn again when painted.
    list->SetPreviewInvalid(1);
    list->SetPreviewImage(0);
    KindImages(Kind).Clear();
    // 7.
    tree->BeginUpdate();
    for (int i = 0; i < tree->Root()->Count(); ++i) {
        TNodePoint *node = tree->Root()->GetChild(i);
        if (expanded.contains(static_cast<const TSymbolItem_ *>(node->Data)) && node->HasChildren())
            node->SetExpanded(true);
    }
    tree->EndUpdate();
    // 8.
    if (!hasCurrent)
        return;
    for (int i = 0; i < tree->Root()->Count(); ++i) {
        TNodePoint *node = tree->Root()->GetChild(i);
        if (static_cast<TSymbolItem_ *>(node->Data)->Id != currentId)
            continue;
        // A cell index beyond the node's children selects nothing. If Ids repeat, the first match
        // in the new order is taken.
        if (currentCell >= 0 && currentCell < node->Count())
            tree->GoToNode(node->GetChild(currentCell));
        else if (currentCell < 0)
            tree->GoToNode(node);
        return;
    }
}

void TMainF::SortPoints(bool Ascending) { SortKind(skPoints, Ascending); }
void TMainF::SortLines(bool Ascending) { SortKind(skLines, Ascending); }
void TMainF::SortAreas(bool Ascending) { SortKind(skAreas, Ascending); }

void TMainF::RenumberEditTabs()
{
    // Edit tabs start at 3 and carry their TEditTab_ as an untyped pointer in the tab data; a tab
    // without one is skipped.
    for (int p = 3; p < tsSymbols->count(); ++p)
        if (auto *tab = static_cast<TEditTab_ *>(tsSymbols->tabData(p).value<void *>()))
            tab->TabIndex = p;
}

void TMainF::acOptionsExecute()
{
    END_PROP_EDIT_OR_RETURN();
    EditOptions(this, FOptions.get(), FLanguage.get());
}
