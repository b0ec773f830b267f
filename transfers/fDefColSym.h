// The default colour and symbol dialog: one reusable modal dialog with a colour page (the colours of one colour
// transfer as a palette; for the standard colour transfer its palette with Add and Delete of user colours) and a
// symbol page (the rendered symbols of one symbol transfer for a geometry kind). The application creates it once,
// calls Init and Localize, and before every use Init again and one of SelectColor, SelectSymbol and PreviewColors,
// each of which restores the form before it returns.
#pragma once

#include "colour/fColSym.h"

#include <QDialog>
#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TSampleListWidget;
class TSpinEditEx;
class TSymbolTransferDraw;
class TSymbolTransfersList;

// What the dialog takes of the application beyond the colour pickers' part: the symbol transfers.
class IDefColSymApplication : public IColSymApplication {
public:
    virtual TSymbolTransfersList *SymbolTransfers() = 0;
};

class TDefColSymF : public QDialog {
    Q_OBJECT
public:
    explicit TDefColSymF(QWidget *Owner);
    ~TDefColSymF() override;

    enum TMode { mdNone, mdColor, mdSymbol, mdPreview };

    IDefColSymApplication *Application = nullptr;
    TMode Mode = mdNone;
    // The geometry kind of the symbol page: 1 points, 2 lines, 3 areas.
    qint32 Kind = 1;
    // The rendering the symbol list shows (the list's tag); nil when none.
    TSymbolTransferDraw *SymbolDraw = nullptr;

    QTabWidget *pcDefColSym = nullptr;
    QWidget *tsColors = nullptr, *tsSymbols = nullptr;
    QLabel *laColTrfs = nullptr, *laColDef = nullptr, *laColValue = nullptr, *laColDes = nullptr, *laRGB = nullptr,
           *laColByMirel = nullptr;
    QComboBox *cbColTrfs = nullptr;
    TColorTable *cbColDef = nullptr;
    QLineEdit *eColValue = nullptr, *eColValue2 = nullptr, *eColDes = nullptr, *eColDes2 = nullptr,
              *eRGB = nullptr, *eColByMirel = nullptr;
    QAction *acAdd = nullptr, *acDel = nullptr;
    QToolButton *btAdd = nullptr, *btDel = nullptr;
    QLabel *laSymTrfs = nullptr, *laSymDef = nullptr, *laSymbolID = nullptr;
    QComboBox *cbSymTrfs = nullptr;
    TSampleListWidget *lbSymDef = nullptr;
    TSpinEditEx *seID = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;
    std::unique_ptr<TColorPalette> Palette;

    // Binds the dialog to the application (ignored without one) and refills both transfer lists; the colour page
    // shown, Add and Delete hidden.
    void Init(IDefColSymApplication *AApplication);
    // The captions from the application's language manager (nothing without one).
    void Localize();
    // The colours of colour transfer ColorTransferIndex starting on Color; true on OK with Chosen the chosen
    // colour. False without the dialog for an index outside the list.
    bool SelectColor(qint32 ColorTransferIndex, qint32 Color, qint32 &Chosen);
    // The symbols of symbol transfer SymbolTransferIndex for a geometry kind (1 or 4, 2 or 5, 3 or 6) starting on
    // row Position; true on OK with Chosen the chosen row. False without the dialog for another kind or an index
    // outside the list.
    bool SelectSymbol(qint32 SymbolTransferIndex, qint32 Position, qint32 &Chosen, qint32 Geometry);
    // The colours of a colour transfer with a single close button.
    void PreviewColors(qint32 ColorTransferIndex);

    // The palette of the colour transfer chosen in cbColTrfs, the first cell selected.
    void FillColors();
    // The rows of the symbol transfer chosen in cbSymTrfs for Kind, the first one selected.
    void FillSymbols();
    // The standard colour transfer is the chosen one.
    bool StandardChosen() const;
    void cbColDefChangeSelect(TColorItem *Item);
    void lbSymDefClick();
    void seIDChange();
    void FormCloseQuery(bool &CanClose);

private:
    bool FFilling = false;
    QString Text(const char *Key, const char *BuiltIn) const;
    void ShowPage(QWidget *Page);
    void Restore();
    void Refuse(const char *Key, const char *BuiltIn);
    void SetCommandsVisible(bool Visible);
};
