// The edit tabs and the action states: the caption of the object shown in the property panel, and the enabling
// of the commands for the current tab (the rules are added with the symbol, cell and layer commands).
#include "symboleditor/mainwindow/fMain.h"

#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Symbols.h"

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
    // The enabling rules of the symbol, cell and layer commands belong to those commands; the library commands
    // are always available.
    (void)TabIndex;
}

