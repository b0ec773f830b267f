// The default colour/symbol window: one reusable modal dialog with a colour page (the colours of one colour
// transfer as a palette) and a symbol page (the rendered symbols of one symbol transfer for a geometry kind).
#pragma once

#include "colour/fColSym.h"

#include <QDialog>
#include <QWidget>

class QListWidget;
class QPushButton;
class QTabWidget;

class TDefColSymF : public QDialog {
    Q_OBJECT
public:
    explicit TDefColSymF(QWidget *Owner);

    IColSymApplication *Application = nullptr;
    QTabWidget *pcDefColSym = nullptr;
    QWidget *tsColors = nullptr, *tsSymbols = nullptr;
    QListWidget *lvColors = nullptr, *lvSymbols = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr;

    // Binds the window to the application and refills its transfer choices.
    void Init(IColSymApplication *AApplication);
    // The colour page for a colour transfer starting at Color; true on OK with Chosen the chosen colour.
    bool SelectColor(qint32 ColorTransferIndex, qint32 Color, qint32 &Chosen);
    // The symbol page for a symbol transfer and geometry kind starting at the item of Symbol; true on OK with Chosen
    // the chosen item's index.
    bool SelectSymbol(qint32 SymbolTransferIndex, qint32 Symbol, qint32 &Chosen, qint32 Geometry);
    // The colours of a colour transfer, read-only.
    void PreviewColors(qint32 ColorTransferIndex);

private:
    void FillColors(qint32 ColorTransferIndex, qint32 Color);
    void ShowPage(QWidget *Page, bool ReadOnly);
};
