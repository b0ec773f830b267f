// The style transfer preview: a modal list of the samples of a text-style draw, rendered again at the project's
// text scales: the styles of a text-style transfer or all styles of a text-style library.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"
#include "transfers/uTransfersHost.h"

class QPushButton;
class TSampleListView;
class TSymbolTransferDraw;
class TSymbolTransfersItem;

class TPreviewStyleTrfF : public TFormEx {
    Q_OBJECT
public:
    TPreviewStyleTrfF(QWidget *Owner, TSymbolTransferDraw *ADraw);
    ~TPreviewStyleTrfF() override;

    // The draw shown (not owned).
    TSymbolTransferDraw *Draw = nullptr;
    // Gives the help topic of the command the application ran last; without it Help does nothing.
    ITransfersApplication *Application = nullptr;
    TSampleListView *lbStyles = nullptr;
    QPushButton *btClose = nullptr, *btHelp = nullptr;

    void SetCaptions(IMRLanguageManager *LanguageManager);
    void btHelpClick();
};

// Renders the draw again at the project's text scales and shows its samples modally. The language manager and
// the application may be nil.
void PreviewStyleTransfer(QWidget *Owner, TSymbolTransferDraw *Draw, IMRLanguageManager *LanguageManager,
                          ITransfersApplication *Application = nullptr);
// The same for the style draw of an item of the text-style transfer list.
void PreviewStyleTransferItem(QWidget *Owner, TSymbolTransfersItem *Item, IMRLanguageManager *LanguageManager,
                              ITransfersApplication *Application = nullptr);
