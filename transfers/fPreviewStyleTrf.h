// The style transfer preview: a modal list of the samples of a text-style draw, rendered again at the project's
// text scales: the styles of a text-style transfer or all styles of a text-style library. The dialog shares the
// draw with its owner and follows its builds: a library changed or closed while the dialog is open leaves it a valid
// draw, showing the styles as they are now.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uTransfersHost.h"

class QPushButton;
class TSampleListView;
class TSymbolTransferDraw;
class TSymbolTransfersItem;

class TPreviewStyleTrfF : public TFormEx {
    Q_OBJECT
public:
    TPreviewStyleTrfF(QWidget *Owner, TSymbolTransferDrawPtr ADraw);
    ~TPreviewStyleTrfF() override;

    // The draw shown, shared with its owner.
    TSymbolTransferDrawPtr Draw;
    // Gives the help topic of the command the application ran last; without it Help does nothing.
    ITransfersApplication *Application = nullptr;
    TSampleListView *lbStyles = nullptr;
    QPushButton *btClose = nullptr, *btHelp = nullptr;

    void SetCaptions(IMRLanguageManager *LanguageManager);
    void btHelpClick();

private:
    void DrawRebuilt(const TSymbolTransferDraw *ADraw);
};

// Renders the draw again at the project's text scales and shows its samples modally. The language manager and
// the application may be nil.
void PreviewStyleTransfer(QWidget *Owner, TSymbolTransferDrawPtr Draw, IMRLanguageManager *LanguageManager,
                          ITransfersApplication *Application = nullptr);
// The same for the style draw of an item of the text-style transfer list.
void PreviewStyleTransferItem(QWidget *Owner, TSymbolTransfersItem *Item, IMRLanguageManager *LanguageManager,
                              ITransfersApplication *Application = nullptr);
