// The symbol trees: the point, line and area lists on the three list tabs. Each tree lists its symbols with their
// cells below them; the line a user selects is shown in the property panel. Thumbnails and the painting of the
// lines are added by the part that draws the lists.
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "symbolmodel/uSymObjects8Library.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>

namespace {

enum { skPoints = 0, skLines = 1, skAreas = 2 };

// The object a line of a symbol tree shows: a symbol on level 0, a cell below it.
TPropObject NodeObject(const TNodePoint *Node)
{
    if (!Node || !Node->Data)
        return TPropObject();
    if (Node->Level == 0)
        return TPropObject(static_cast<TSymbolItem_ *>(Node->Data));
    return TPropObject(static_cast<TSymbolCell_ *>(Node->Data));
}

} // namespace

void TMainF::ConnectSymbolTrees()
{
    for (TUniTreeView *tree : {tvPoints, tvLines, tvAreas})
        tree->OnNodeSelect = [this](TCustomUniTreeView *, TNodePoint *Node, bool &) { ShowProperties(NodeObject(Node)); };
}

void TMainF::FillSymbolTree(TUniTreeView *Tree, int Kind)
{
    const TSymbolList_ *list = Kind == skPoints ? static_cast<const TSymbolList_ *>(FLibrary->Points.get())
        : Kind == skLines                       ? static_cast<const TSymbolList_ *>(FLibrary->Lines.get())
                                                : static_cast<const TSymbolList_ *>(FLibrary->Areas.get());
    TImageList &thumbs = Kind == skPoints ? *FPointImages : Kind == skLines ? *FLineImages : *FAreaImages;
    Tree->BeginUpdate();
    Tree->Root()->Clear();
    thumbs.Clear();
    for (qint32 i = 0; i < list->Count(); ++i) {
        TSymbolItem_ *symbol = list->GetSymbol(i);
        TNodePoint *node = Tree->Root()->AddChild(symbol->Description);
        node->Data = symbol;
        for (qint32 c = 0; c < symbol->Count(); ++c)
            node->AddChild(QString::number(c))->Data = symbol->GetCell(c);
    }
    Tree->EndUpdate();
}

void TMainF::FillTrees()
{
    FillSymbolTree(tvPoints, skPoints);
    FillSymbolTree(tvLines, skLines);
    FillSymbolTree(tvAreas, skAreas);
    ShowProperties(TPropObject());
    for (TUniTreeView *tree : {tvAreas, tvLines, tvPoints})
        if (TNodePoint *first = tree->Root()->GetVisibleNode(0))
            tree->GoToNode(first);
}

void TMainF::tsSymbolsChange(int NewTab)
{
    if (FLockUpdate || NewTab < 0 || NewTab > 2)
        return;
    pgLib->setCurrentIndex(NewTab);
    static const char *const keys[] = {"txPoints", "txLines", "txAreas"};
    paHeader->setText(QStringLiteral("  ") + FLanguage->getFormText(QLatin1String(keys[NewTab]), 4));
    TUniTreeView *tree = NewTab == 0 ? tvPoints : NewTab == 1 ? tvLines : tvAreas;
    ShowProperties(NodeObject(tree->GetFocusedNode()));
}

