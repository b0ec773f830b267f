// The colour transfer wizard: six pages that make one colour transfer of the project from a column or an
// expression of an open table. Page 0 name and source, 1 the table, 2 the column or the expression, 3 unique
// values or intervals, 4 the values and their colours, 5 the intervals and their colours. Finish or Edit builds the
// transfer and adds it to the application's colour transfer list; the wizard stays open when that fails.
#pragma once

#include "colour/fTransferWizard.h"

#include <QDialog>
#include <QImage>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TStringGridEx;

// The modal result of the Edit button.
constexpr int mrColTrfWEdit = mrTransferWizardEdit;

class TColTrfWF : public TTransferWizardF {
    Q_OBJECT
public:
    TColTrfWF(QWidget *Owner, IColorTransferApplication *Application);
    ~TColTrfWF() override;

    TWizardValues Values;
    TColor TableDefaultColor = 0xFFFFFF;
    TColor RangeDefaultColor = 0xFFFFFF;
    bool TablePainting = false;
    bool RangePainting = false;

    QStackedWidget *nbCTW; // the base's notebook of pages
    // Page 4
    QLabel *laTitle4, *laIntro4, *laGrid4, *laTabDefCol;
    TStringGridEx *sgTableTrf;
    QToolBar *tbTableTrf;
    QMenu *pmTableTrf;
    QAction *acNewItemT, *acDelItemT, *acColItemT, *acSortDownT, *acSortUpT, *acPropItemT, *acArrayT;
    QPushButton *sbTabTrfDefCol;
    QLineEdit *eTabTrfValue, *eTabTrfEdit;
    // Page 5
    QLabel *laTitle5, *laIntro5, *laGrid5, *laRanDefCol;
    TStringGridEx *sgRangeTrf;
    QToolBar *tbRangeTrf;
    QMenu *pmRangeTrf;
    QAction *acNewItemR, *acDelItemR, *acColItemR, *acSortDownR, *acSortUpR, *acPropItemR, *acArrayR;
    QPushButton *sbRanTrfDefCol;
    QLineEdit *eRanTrfValue, *eRanTrfEdit;

    void ApplyTexts();

    // Pages 4 and 5
    void FillTableGrid();
    void FillRangeGrid();
    // Opens the editor of a cell of a grid (Range: the range grid).
    void EditCell(bool Range, int ACol, int ARow);
    // Closes the open in-place editor: Accept stores its text (false when refused; the editor then stays open).
    bool CloseEditor(bool Accept);
    bool EditorOpen() const { return FEditCol >= 0; }
    void NewItem(bool Range);
    void DeleteItem(bool Range);
    void ColorItem(bool Range);
    void SortItems(bool Range, bool Descending);
    void ColorArray(bool Range);
    void DefaultColorClick(bool Range);
    // The first faulty interval (shown, selected); false when one is refused.
    bool CheckIntervals();
    // Builds the transfer and adds it; its index. Raises on a failure of the transfer server.
    int CreateTransfer();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    bool NameAccepted(const QString &Name) override;
    void NextFrom(int Page) override;
    int PrevTarget(int Page) const override { return Page == 5 ? 3 : Page - 1; }
    bool CommitCellEdit() override { return !EditorOpen() || CloseEditor(true); }
    void CancelOpenCellEdit() override
    {
        if (EditorOpen())
            CloseEditor(false);
    }
    void GridsLeft() override;
    void PageShown(int Page) override;
    // Finish (mrOk) or Edit (mrColTrfWEdit): the close checks, the transfer made; the form closes only when both
    // succeed.
    void FinishClick(int Result) override;

private:
    bool LeaveKindPage();
    QString ValueText(const OleVariant &Value) const;
    QStringList TableRowTexts(int Index) const;
    QStringList RangeRowTexts(int Index) const;
    void DrawCell(bool Range, int ACol, int ARow, const QRect &Rect);
    void UpdateTableCommands(int ARow);
    void SetDefaultGlyph(bool Range);
    bool CommitValue(const QString &Text);
    TStringGridEx *GridOf(bool Range) const;
    int SelectedRow(bool Range) const;

    bool FEditRange = false;
    int FEditCol = -1;
    int FEditRow = -1;
    bool FValueEditing = false;
    bool FClosing = false;
    QImage FTableGlyph, FRangeGlyph;
};

// The plain entry: shows the wizard; the index of the new transfer in the application's colour transfer list, or
// -1 (cancelled, or no application). EditAfter becomes true when the user left through Edit (false on Finish).
int ShowColorTransferWizard(QWidget *Owner, IColorTransferApplication *Application, bool &EditAfter);
// The pre-set entry of the layer dialogs: with a legend item the run starts from its table and from
// ColumnOrExpression (an expression when ByExpression). On success ColumnOrExpression and IsExpression tell what the
// transfer was built from.
int RunColorTransferWizard(QWidget *Owner, IColorTransferApplication *Application, TMapLegendItem_ *Item,
                           bool &EditAfter, QString &ColumnOrExpression, bool ByExpression, bool &IsExpression);
