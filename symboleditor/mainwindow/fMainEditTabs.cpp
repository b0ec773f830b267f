// The edit tabs and the action states: the caption of the object shown in the property panel, and the enabling
// of the commands for the current tab (the rules are added with the symbol, cell and layer commands).
#include "symboleditor/mainwindow/fMain.h"

#include "symbolmodel/uSymObjects8Layers.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Symbols.h"

#include <QAction>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

namespace {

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

} // namespace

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

void TMainF::UpdateActions(int TabIndex)
{
    const int t = TabIndex < 0 ? tsSymbols->currentIndex() : TabIndex;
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
        for (QAction *a : {acLayerNew, acLayerDup, acLayerDel, acMoveDown, acMoveUp, acBringToFront, acSendToBack})
            a->setEnabled(false);
        if (FPropObject.Layer())
            return;
        const bool symbol = FPropObject.Symbol() != nullptr;
        const bool cell = FPropObject.Cell() != nullptr;
        acDuplicateSymbol->setEnabled(symbol);
        acDeleteSymbol->setEnabled(symbol);
        acCellNew->setEnabled(symbol || cell);
        for (QAction *a : {acCellDuplicate, acCellEdit, acCellDelete, acCellSetDefault, acCellSetDraft})
            a->setEnabled(cell);
        return;
    }
    // An edit tab: the states of its own commands are set by the edit tab commands.
    sbCloseTab->setEnabled(true);
    acCellCloseEdit->setEnabled(true);
    for (QAction *a : {acNewSymbol, acDuplicateSymbol, acDeleteSymbol, acCellNew, acCellDuplicate, acCellEdit,
                       acCellDelete, acCellSetDefault, acCellSetDraft})
        a->setEnabled(false);
    for (QAction *a : {acZoomIn, acZoomOut, acRefresh})
        a->setEnabled(true);
}

