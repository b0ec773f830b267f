// The symbol transfer preview: the samples of one symbol transfer, or of every symbol of one open symbol library,
// on three pages (points, lines, areas); the chosen symbol can be shown enlarged in the application's symbol
// preview window. The dialog shares the draws it shows with their owner and follows their builds: a library read
// again while the dialog is open shows its symbols as they are now.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uTransfersHost.h"

class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class TObjectItem;
class TSampleListView;
class TSymbolTransferDraw;
class TSymbolTransfersItem;

class TPreviewSymTrfF : public TFormEx {
    Q_OBJECT
public:
    TPreviewSymTrfF(QWidget *Owner, ITransfersApplication *AApplication);
    ~TPreviewSymTrfF() override;

    ITransfersApplication *Application = nullptr;
    // The draws shown, shared with their owner.
    TSymbolTransferDrawPtr PointsDraw, LinesDraw, AreasDraw;

    QTabWidget *pgSym = nullptr;
    QWidget *tsPoints = nullptr, *tsLines = nullptr, *tsAreas = nullptr;
    TSampleListView *lbPoints = nullptr, *lbLines = nullptr, *lbAreas = nullptr;
    QToolBar *tbPreview = nullptr;
    QToolButton *TBXItem3 = nullptr;
    QPushButton *btClose = nullptr, *btHelp = nullptr;
    qint32 HelpContext = 0;

    void SetCaptions(IMRLanguageManager *LanguageManager);
    // Takes the three draws, sizes the lists, hides the pages without items and shows the first page left, or the
    // page of Kind (1..6) when that one is shown. False when no draw has items.
    bool Prepare(TSymbolTransferDrawPtr APointsDraw, TSymbolTransferDrawPtr ALinesDraw,
                 TSymbolTransferDrawPtr AAreasDraw, qint32 Kind, qint32 AHelpContext);
    // Sizes the lists to their draws and shows the pages that have items; false when none has.
    bool ShowCounts();
    // The geometry kind (1..3) of the page shown.
    qint32 CurrentKind() const;
    // Shows the chosen line's symbol of the page shown in the symbol preview window and takes the focus back.
    void PreviewSymbol();
    void ListClick();

protected:
    // However the dialog closes, the symbol preview window closes with it.
    void hideEvent(QHideEvent *Event) override;

private:
    void DrawRebuilt(const TSymbolTransferDraw *Draw);
    TSampleListView *List(qint32 Kind) const;
    TSymbolTransferDraw *Draw(qint32 Kind) const;
};

// The previews of a symbol transfer item's draws and of a symbol library entry's draws: false without showing
// anything when no draw has items, else the dialog is shown modally and the answer is true. Kind (1..6, or -1)
// chooses the page shown first.
bool PreviewSymbolTransfer(QWidget *Owner, ITransfersApplication *Application, TSymbolTransfersItem *Item,
                           qint32 HelpContext, qint32 Kind, IMRLanguageManager *LanguageManager);
bool PreviewSymbolLibrary(QWidget *Owner, ITransfersApplication *Application, TObjectItem *Entry,
                          qint32 HelpContext, qint32 Kind, IMRLanguageManager *LanguageManager);
