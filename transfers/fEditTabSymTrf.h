// The table symbol transfer editor (TEditTabSymTrfF) and its new-row dialog (TNewSymTabItemF). The editor copies
// the rows of a table symbol transfer by variant and its three default symbols into working lists (one per
// geometry kind), lets the user add, delete, edit and sort rows and choose symbols, and rewrites the transfer only
// on OK. The range symbol transfer editor (fEditRanSymTrf) is the same form with the range layout.
//
// Rows and default symbols of libraries that are not open keep their symbol number and the library's path: they
// show the path in the library column and are written back unchanged.
#pragma once

#include "foundation/uClassesEx.h"
#include "transfers/uTransferEditing.h"
#include "transfers/uTransfersHost.h"

#include <memory>

#include "outside/uDataConvertIntf.h"
class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QToolBar;
class TGetSymbolF;
class TSampleListWidget;
class TSpinEditEx;
class TStringGridEx;
class TSymbolTransfersItem;
class TVariantList;
class TVariantListItem;

// Working-list entries: Name the description, Value the value (lower bound), Value2 the upper bound, Text1 the
// second description, Data1 the symbol number, Data2 the library index (-1: a library that is not open, Text2
// its path), Data3 the symbol position.
class TEditTabSymTrfF : public TFormEx {
    Q_OBJECT
public:
    TEditTabSymTrfF(QWidget *Owner, ITransfersApplication *AApplication, bool Range = false);
    ~TEditTabSymTrfF() override;

    ITransfersApplication *Application = nullptr;
    TEditorLibraries Libraries;
    TSymbolTransfersItem *Item = nullptr;
    ComPtr<ISymbolTransferByVariant> Transfer;
    std::unique_ptr<TVariantList> Lists[3];
    TSymbolRef Defaults[3];
    TGetSymbolF *Picker = nullptr;
    ComPtr<IDataConvertMR> Converter;
    // The cell of the open in-place editor ((-1, -1) when closed) and the mark of a cancel.
    int EditCol = -1;
    int EditRow = -1;
    bool Cancelling = false;

    QMenuBar *tbMenuToolbar = nullptr;
    QMenu *tbMenu = nullptr, *tbShow = nullptr, *pmGrid = nullptr;
    QToolBar *ToolBar = nullptr, *ToolBarShow = nullptr;
    QTabWidget *nbSym = nullptr;
    TStringGridEx *sgP = nullptr, *sgL = nullptr, *sgA = nullptr;
    QLabel *laP = nullptr, *laL = nullptr, *laA = nullptr;
    QLabel *laIP = nullptr, *laIL = nullptr, *laIA = nullptr;
    QWidget *pP = nullptr, *pL = nullptr, *pA = nullptr;
    QPushButton *btP = nullptr, *btL = nullptr, *btA = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;
    QLineEdit *eEdit = nullptr;
    QAction *acNew, *acDelete, *acEdit, *acEditSymbol, *acSetImpSymbol, *acSortDown, *acSortUp, *acShowP, *acShowL,
        *acShowA, *acHelp;

    bool IsRange() const { return FRange; }
    qint32 ValueType() const;
    void SetCaptions();
    void SetImages();
    // Reads the transfer's default symbols and rows into the working lists and fills the grids.
    void LoadTransfer();
    void LoadDefaultSymbols();
    // Rebuilds the grid of the kind from its list.
    void FillGrid(qint32 Kind);
    QString ValueToText(const OleVariant &Value) const;
    void StartCellEdit();
    // Stores the in-place editor's text; false (the editor open, the message shown) when it is refused.
    bool EndCellEdit();
    void CancelCellEdit();
    void UpdateActions();
    // Rewrites the transfer from the working lists; on a failure the transfer gets its former content back and
    // the failure raises.
    void ApplyToTransfer();
    // The range editor's checks on OK; false with the message shown and the row selected.
    bool CheckIntervals();

    // The geometry kind (1..3) of the page shown; the page of a kind.
    qint32 CurrentKind() const;
    void ShowKind(qint32 Kind);
    TStringGridEx *Grid(qint32 Kind) const;
    TVariantList *List(qint32 Kind) const { return Lists[Kind - 1].get(); }
    int HelpTopic() const { return FRange ? 3044 : 3042; }

    void acNewExecute();
    void acDeleteExecute();
    void acEditExecute();
    void acEditSymbolExecute();
    void acSetImpSymbolExecute();
    void acSortDownExecute();
    void acSortUpExecute();
    void nbSymPageChanged();
    void FormCloseQuery(bool &CanClose);

protected:
    int SymbolColumn() const { return FRange ? 4 : 2; }
    int LibraryColumn() const { return SymbolColumn() + 1; }
    bool IsBoundColumn(int ACol) const { return ACol == 0 || (FRange && ACol == 1); }
    TSymbolRef RowSymbol(const TVariantListItem *Row) const;
    void SetRowSymbol(TVariantListItem *Row, const TSymbolRef &Ref);
    QStringList RowTexts(qint32 Kind, int Index) const;
    void DrawCell(qint32 Kind, int ACol, int ARow, const QRect &Rect, int State);
    void PaintDefault(qint32 Kind, QWidget *Box);
    void ColWidthsChanged(qint32 Kind);
    void Sort(bool Descending);
    bool PickSymbol(qint32 Kind, TSymbolRef &Ref);
    void ShowError(const QString &Text);
    QString Text(const char *Key, const char *BuiltIn) const;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool FRange;
    bool FClosing = false;
    void PushCursor();
    void PopCursor();
    bool FSettingWidth = false;
};

// Edits item Index of the application's symbol transfer list, a table symbol transfer by variant, on the page of
// Kind (1/4 points, 2/5 lines, 3/6 areas): true when the user confirmed and the transfer was rewritten. False
// without a transfer list and for a transfer without the table interface; an index outside the list raises.
bool EditTableSymbolTransferByDialog(QWidget *Owner, ITransfersApplication *Application, qint32 Index, qint32 Kind);

// What the new-row dialogs of the table and range editors share: the library box, the symbol list of the kind
// and the number box, OK, Cancel and Help.
class TSymbolRowDialog : public TFormEx {
    Q_OBJECT
public:
    ITransfersApplication *Application = nullptr;
    TVariantList *List = nullptr;
    qint32 Kind = 1;
    int Decimals = -1;
    ComPtr<IDataConvertMR> Converter;
    // The library box index whose symbols the list shows.
    int LastLibrary = -1;

    QLabel *laLib = nullptr, *laSym = nullptr, *laSymN = nullptr;
    QComboBox *cbLib = nullptr;
    TSampleListWidget *lbSym = nullptr;
    TSpinEditEx *seSym = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;

    // The libraries, the chosen one's symbols and the symbol at the position.
    void FillSymbols(qint32 LibIndex, qint32 Position);
    qint32 ChosenLibrary() const;
    qint32 ChosenPosition() const;
    // The value text of a starting bound: integers and doubles only (doubles to Decimals places when >= 0).
    QString StartText(const OleVariant &Value) const;

    void cbLibChange();
    void lbSymClick();
    void seSymChange();

protected:
    TSymbolRowDialog(QWidget *Owner, const char *Name, ITransfersApplication *AApplication, TVariantList *AList,
                     qint32 AKind, int ADecimals, int HelpTopic);
    QString Text(const char *Key, const char *BuiltIn) const;
    // Lays out the value fields above the library box, the symbol list and the number box.
    void Arrange(QLayout *Fields);
    // The typed value of the edit in the list's value type; a refused text is shown and gives false.
    bool TakeValue(QLineEdit *Edit, OleVariant &Value);
    // The chosen symbol is valid; otherwise msNSTINoSelSymbol is shown and the answer is false.
    bool CheckSymbol();
    void Refuse(QLineEdit *Edit, const QString &Message);
    virtual void FormCloseQuery(bool &CanClose) = 0;

private:
    bool FSyncing = false;
    QHBoxLayout *FButtonRow = nullptr;
    int FHelpTopic = 0;
};

class TNewSymTabItemF : public TSymbolRowDialog {
    Q_OBJECT
public:
    TNewSymTabItemF(QWidget *Owner, ITransfersApplication *AApplication, TVariantList *AList, qint32 AKind,
                    int ADecimals);
    QLabel *laVal = nullptr, *laDes = nullptr;
    QLineEdit *eVal = nullptr, *eDes = nullptr;
    OleVariant Value;

protected:
    void FormCloseQuery(bool &CanClose) override;
};

// The new-row dialog of the table editor (and the symbol transfer wizard): List gives the value type and the
// values in use; on OK the symbol position, library index, description and value are replaced.
bool EditSymbolTableItemByDialog(QWidget *Owner, ITransfersApplication *Application, TVariantList *List, qint32 Kind,
                                 int Decimals, qint32 &SymbolPosition, qint32 &LibIndex, QString &Description,
                                 OleVariant &Value);
