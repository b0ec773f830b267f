// The symbol transfer wizard: seven pages that make one symbol transfer of the project from a column or an
// expression of an open table. Pages 0 to 3 are those of the colour transfer wizard (name and source, table,
// column or expression, unique values or intervals); page 4 chooses the geometry kinds and the symbol libraries
// and their order, page 5 shows the values of each kind with their symbols, page 6 the intervals. Finish or Edit
// builds the outside table or range symbol transfer and adds it to the application's symbol transfer list; the
// wizard stays open when that fails.
#pragma once

#include "colour/fTransferWizard.h"
#include "transfers/uSymbolWizard.h"
#include "transfers/uTransfersHost.h"

class QAction;
class QCheckBox;
class QMenu;
class QToolBar;
class TGetSymbolF;
class TPaintBox;
class TStringGridEx;

class TSymTrf70F : public TTransferWizardF {
    Q_OBJECT
public:
    // Symbols: the libraries and the symbol transfer list; Data: the tables, the expressions and the log.
    TSymTrf70F(QWidget *Owner, ITransfersApplication *Symbols, IColorTransferApplication *Data);
    ~TSymTrf70F() override;

    ITransfersApplication *SymbolApplication;
    // The rows, defaults and symbols of the three kinds.
    TSymbolWizardValues Lists;
    // The values collected or split from the data.
    TWizardValues Values;
    bool TableGridsFilled = false;
    bool RangeGridsFilled = false;

    QStackedWidget *nbSTW; // the base's notebook of pages
    // Page 4
    QLabel *la5001, *la5002, *la5003, *la5004;
    QCheckBox *cbSelP, *cbSelL, *cbSelA;
    QTreeWidget *lvLibs;
    QToolBar *tbLibs;
    QMenu *pmLibs;
    QAction *acLibUp, *acLibDown, *acLibBF, *acLibSB, *acLibPrev;
    // Page 5
    QLabel *la5101, *la5102, *la5103;
    QStackedWidget *nbTab;
    TStringGridEx *sgTableTrfP, *sgTableTrfL, *sgTableTrfA;
    QLabel *laTabTrfDefP, *laTabTrfDefL, *laTabTrfDefA;
    TPaintBox *imTabTrfDefP, *imTabTrfDefL, *imTabTrfDefA;
    QToolBar *tbTableTrf;
    QMenu *pmTableTrf;
    QAction *acNewItemT, *acDelItemT, *acSymItemT, *acSortDownT, *acSortUpT, *acPropItemT, *acShowPT, *acShowLT,
        *acShowAT;
    QLineEdit *eTabEdit;
    // Page 6
    QLabel *la5201, *la5202, *la5203;
    QStackedWidget *nbRan;
    TStringGridEx *sgRangeTrfP, *sgRangeTrfL, *sgRangeTrfA;
    QLabel *laRanTrfDefP, *laRanTrfDefL, *laRanTrfDefA;
    TPaintBox *imRanTrfDefP, *imRanTrfDefL, *imRanTrfDefA;
    QToolBar *tbRangeTrf;
    QMenu *pmRangeTrf;
    QAction *acNewItemR, *acDelItemR, *acSymItemR, *acSortDownR, *acSortUpR, *acPropItemR, *acShowPR, *acShowLR,
        *acShowAR;
    QLineEdit *eRanEdit;
    TGetSymbolF *GetSymbol;

    void SetCaptions();
    // One checked row per open symbol library, in the list's order (its index in the row's data).
    void FillLibraryList();
    // The library indexes of the checked rows of the library page, in its order.
    QList<int> CheckedLibraries() const;
    void lvLibsSelectItem();
    // Moves the selected library to NewIndex (counted with it still in the list).
    void MoveLibrary(int NewIndex);
    void LibraryPreviewClick();

    bool CollectDistinctValues();
    bool ScanValueRange();
    void SplitIntervals();
    void AssignPointSymbols();
    void AssignLineSymbols();
    void AssignAreaSymbols();
    void FillTableGrid(qint32 Kind);
    void FillRangeGrid(qint32 Kind);
    QString ValueToText(const OleVariant &Value) const;
    double RoundToDecimals(double X) const;

    TStringGridEx *Grid(bool Range, qint32 Kind) const;
    // The kind of the grid page shown (1 points, 2 lines, 3 areas).
    qint32 ShownKind(bool Range) const;
    void ShowKind(bool Range, qint32 Kind);
    // In-place editing of a cell (the symbol column chooses the symbol).
    void EditCell(bool Range, int ACol, int ARow);
    bool EditorOpen() const { return FEditCol >= 0; }
    void CancelCellEdit();
    bool TypedValue(const QString &Typed, OleVariant &Value);
    void ShowGrid(bool Range, qint32 Kind, bool Shown);
    bool EndTableCellEdit();
    bool EndRangeCellEdit();
    void NewItem(bool Range);
    void DeleteItem(bool Range);
    void SymbolItem(bool Range);
    void SortItems(bool Range, bool Descending);
    // The symbol picker on the default symbol of the kind shown.
    void DefaultSymbolClick(bool Range);
    void UpdateCommands(bool Range);

    int CreateTableTransfer();
    int CreateRangeTransfer();
    ComPtr<ITableSymbolTransferByVariant> BuildTableTransfer();
    ComPtr<IRangeSymbolTransferByVariant> BuildRangeTransfer();
    // A beep and the message with the error icon; the wizard stays on its page.
    void ShowError(const QString &Message, QWidget *Focus = nullptr);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    bool NameAccepted(const QString &Name) override;
    void NextFrom(int Page) override;
    int PrevTarget(int Page) const override { return Page == 6 ? 4 : Page - 1; }
    bool CommitCellEdit() override;
    void CancelOpenCellEdit() override;
    void GridsLeft() override;
    void PageShown(int Page) override;
    // Finish (mrOk) or Edit (mrTransferWizardEdit): the interval checks, the transfer made; the form closes only
    // when both succeed.
    void FinishClick(int Result) override;

private:
    bool LeaveLibraryPage();
    bool CheckIntervals();
    int AddToList(const ComPtr<ISymbolTransfer> &Transfer, bool Range);
    QStringList RowTexts(bool Range, const TVariantListItem *Item) const;
    // The cells of a kind's grid from its list; the grid is hidden without rows.
    void FillGrid(bool Range, qint32 Kind);
    void DrawCell(bool Range, qint32 Kind, int ACol, int ARow, const QRect &Rect);
    void PaintDefault(qint32 Kind, QPainter &Canvas, const QSize &Size);
    bool SelectSymbol(qint32 Kind, qint32 &Library, qint32 &Position);
    int SelectedRow(bool Range) const;
    QLineEdit *Editor(bool Range) const { return Range ? eRanEdit : eTabEdit; }
    QAction *ShowAction(bool Range, qint32 Kind) const;
    TPaintBox *DefaultBox(bool Range, qint32 Kind) const;
    QLabel *EmptyLabel(bool Range, qint32 Kind) const;

    QLabel *FEmpty[2][3];
    bool FEditRange = false;
    qint32 FEditKind = 1;
    int FEditCol = -1;
    int FEditRow = -1;
    bool FCancelEdit = false;
    bool FCommitting = false;
};

// The wizard run from the symbol transfers window: the index of the new transfer in the application's symbol
// transfer list, or -1 (cancelled, the transfer not made, or an application missing). EditAfter becomes true when
// the user left through Edit, false on Finish.
int ShowSymbolTransferWizard(QWidget *Owner, ITransfersApplication *Application, IColorTransferApplication *Data,
                             bool &EditAfter);
// The pre-set entry of the layer dialogs: with a legend item the run starts from its table and from
// ColumnOrExpression (an expression when ByExpression). On success ColumnOrExpression and IsExpression tell what the
// transfer was built from.
int RunSymbolTransferWizard(QWidget *Owner, ITransfersApplication *Application, IColorTransferApplication *Data,
                            TMapLegendItem_ *Item, bool &EditAfter, QString &ColumnOrExpression, bool ByExpression,
                            bool &IsExpression);
