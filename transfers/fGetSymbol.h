// The symbol picker: the modal dialog in which the user chooses one point, line or area symbol of one of the open
// symbol libraries. A symbol goes in and out as a pair: the library index (in the application's symbol library
// list) and the symbol position (the item of that library's draw of the kind); the callers derive the symbol number
// from the pair. The forms that use it create it once and run it as often as they need.
#pragma once

#include "foundation/uClassesEx.h"
#include "transfers/uTransfersHost.h"

#include <QSet>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class TSampleListWidget;
class TSpinEditEx;
class TSymbolLibsItem;
class TSymbolTransferDraw;

class TGetSymbolF : public TFormEx {
    Q_OBJECT
public:
    explicit TGetSymbolF(QWidget *Owner);
    ~TGetSymbolF() override;

    ITransfersApplication *Application = nullptr;
    // The library box index for which the lists were last filled.
    int LastLibrary = -1;

    QLabel *laLibs = nullptr;
    QComboBox *cbLibs = nullptr;
    QLabel *laSym = nullptr;
    QStackedWidget *nbSym = nullptr;
    QLabel *laSymP = nullptr, *laSymL = nullptr, *laSymA = nullptr;
    TSampleListWidget *lbSymP = nullptr, *lbSymL = nullptr, *lbSymA = nullptr;
    TSpinEditEx *seSymP = nullptr, *seSymL = nullptr, *seSymA = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr;

    // Binds the picker to the application: captions, one library box item per open library, the first one chosen
    // and the lists filled from it.
    void Init(ITransfersApplication *AApplication);
    // The entries of the three kinds: the page of the kind, the library and symbol of the pair chosen (the first
    // library for an index that names none, no symbol for a position outside the list), the dialog shown. On OK the pair is the chosen one and the answer true; on Cancel false with the pair as it was.
    bool SelectPointSymbol(qint32 &LibIndex, qint32 &SymbolPosition);
    bool SelectLineSymbol(qint32 &LibIndex, qint32 &SymbolPosition);
    bool SelectAreaSymbol(qint32 &LibIndex, qint32 &SymbolPosition);
    // Refills the three lists from the library chosen in the library box (a kind without symbols gets the one
    // "caNSTINoSymbols" line) and chooses the first line of each.
    void FillSymbolLists();
    // For each kind (1, 2, 3) of the set: the number box shows the chosen line's symbol number, or 0 and is
    // disabled when the library has no symbol of the kind.
    void UpdateSymbolNumbers(const QSet<qint32> &Kinds);
    // Shows the chosen point symbol in the application's symbol preview window.
    void PreviewPointSymbol();

    void cbLibsChange();
    void lbSymPClick();
    void lbSymLClick();
    void lbSymAClick();
    void lbSymPDblClick();
    void seSymPChange();
    void seSymLChange();
    void seSymAChange();
    void FormCloseQuery(bool &CanClose);
    void FormClose();

    // The chosen library's entry and its draw of a kind (1..3); nil when none.
    TSymbolLibsItem *ChosenEntry() const;
    TSymbolTransferDraw *ChosenDraw(qint32 Kind) const;
    TSampleListWidget *List(qint32 Kind) const;
    TSpinEditEx *NumberBox(qint32 Kind) const;

protected:
    // However the dialog closes, FormClose runs.
    void hideEvent(QHideEvent *Event) override;

private:
    bool FSyncing = false;
    bool Select(qint32 Kind, qint32 &LibIndex, qint32 &SymbolPosition);
    void FillList(qint32 Kind);
    void ListClick(qint32 Kind);
    void NumberChange(qint32 Kind);
    void DrawItem(qint32 Kind, QPainter &Canvas, int Index, const QRect &Rect, qint32 State);
    QString Text(const char *Key, const char *BuiltIn) const;
};
