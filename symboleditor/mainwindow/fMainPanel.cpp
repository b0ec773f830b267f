// The property panel, the symbol trees and the action states, as far as the library commands need them: the trees
// list every symbol with its cells, a selected line shows its object in the panel's header, and the grid is
// emptied and refilled around a library change. The rows of each kind of object and the enabling rules of the
// actions are added by the parts that edit those objects.
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "foundation/uActions.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Library.h"

#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>

namespace {

enum { skPoints = 0, skLines = 1, skAreas = 2 };

// The language key of a symbol's kind ("" for none).
const char *KindKey(const TSymbolItem_ *Symbol)
{
    if (dynamic_cast<const TPointItem_ *>(Symbol))
        return "txPoint";
    if (dynamic_cast<const TLineItem_ *>(Symbol))
        return "txLine";
    if (dynamic_cast<const TAreaItem_ *>(Symbol))
        return "txArea";
    return "";
}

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

bool TMainF::EndPropEdit()
{
    if (!FPropEditor || FPropEditor->EditIndex() < 0)
        return true;
    if (FPropEditor->EndEdit(true))
        return true;
    FPropEditor->SelectItem(FPropEditor->ItemIndex());
    return false;
}

void TMainF::ShowProperties(const TPropObject &Obj)
{
    FPropObject = Obj;
    if (FLockUpdate)
        return;
    RebuildProperties();
}

void TMainF::RebuildProperties()
{
    FPropEditor->BeginUpdate();
    FPropEditor->Clear();
    FSymbolIdRow = -1;
    FSymbolDescriptionRow = -1;
    FPropEditor->EndUpdate();
    paSelectedObject->setText(GetObjectCaption());
    UpdateActions(tsSymbols->currentIndex());
}

QString TMainF::GetObjectCaption() const
{
    if (FPropObject.IsNull())
        return FLanguage ? FLanguage->getText(QStringLiteral("caSLPoEditNone")) : QStringLiteral("<none>");
    const auto kind = [this](const char *Key) { return *Key ? Text(QLatin1String(Key)) : QString(); };
    const auto cellText = [](const TSymbolCell_ *Cell) {
        return QStringLiteral(" [") + QString::number(Cell->Owner ? Cell->Owner->IndexOf(Cell) + 1 : 0)
            + QLatin1Char(']');
    };
    if (const TSymbolItem_ *symbol = FPropObject.Symbol())
        return kind(KindKey(symbol)) + QLatin1Char(':') + QString::number(symbol->Id);
    if (const TSymbolCell_ *cell = FPropObject.Cell()) {
        if (!cell->Owner)
            return QString();
        return kind(KindKey(cell->Owner)) + QLatin1Char(':') + QString::number(cell->Owner->Id) + cellText(cell);
    }
    if (const TSymbolLayer_ *layer = FPropObject.Layer()) {
        const TSymbolCell_ *cell = layer->Owner ? layer->Owner->Owner : nullptr;
        if (!cell || !cell->Owner)
            return QString();
        const char *key = dynamic_cast<const TLineLayer_ *>(layer) ? "txLine" : "txArea";
        return kind(key) + QLatin1Char(':') + QString::number(cell->Owner->Id) + cellText(cell)
            + QStringLiteral(" - ") + QString::number(layer->GetIndex() + 1);
    }
    return QString();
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

void TMainF::UpdateActions(int TabIndex)
{
    // The enabling rules of the symbol, cell and layer commands belong to those commands; the library commands
    // are always available.
    (void)TabIndex;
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

void TMainF::PropValueChange(QObject *Sender, int Index, const QString &OldText, QString &NewText, bool &Accept)
{
    // Each kind of object checks and stores its own rows.
    (void)Sender, (void)Index, (void)OldText, (void)NewText, (void)Accept;
}

void TMainF::PropButtonClick(QObject *Sender, int Index)
{
    (void)Sender, (void)Index;
}

void TMainF::TreeBeforeSetLine(TCustomUniTreeView *Sender, int Index, bool &Accept)
{
    // A line may move only when the grid took the value being typed.
    (void)Sender, (void)Index;
    Accept = EndPropEdit();
}

void TMainF::AppHint(const QString &Hint)
{
    sBar->showMessage(GetLongHint(Hint));
}
