// The colour transfer wizard: six pages that make one colour transfer of the project from a column or an
// expression of an open table. Page 0 name and source, 1 the table, 2 the column or the expression, 3 unique
// values or intervals, 4 the values and their colours, 5 the intervals and their colours. Finish or Edit builds the
// transfer and adds it to the application's colour transfer list; the wizard stays open when that fails.
#pragma once

#include "colour/uColorTransfers.h"
#include "colour/uTransferWizard.h"
#include "outside/uDataConvertIntf.h"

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
constexpr int mrColTrfWEdit = 101;

class TColTrfWF : public QDialog {
    Q_OBJECT
public:
    TColTrfWF(QWidget *Owner, IColorTransferApplication *Application);
    ~TColTrfWF() override;

    IColorTransferApplication *Application;
    ComPtr<IMRLanguageManager> LanguageManager;
    ComPtr<ITDataSet> DataSet;
    ComPtr<IDataConvertMR> Converter;
    ComPtr<IFormixHandler> Handler;
    // The run's preset: the legend item's data entry, the column or expression and whether it is an expression.
    ComPtr<IUnknown> PresetEntry;
    QString PresetText;
    bool PresetByExpression = false;
    bool HasPreset = false;
    QTreeWidgetItem *PresetColumn = nullptr;

    TWizardValues Values;
    qint32 ValueType = -1;
    TColor TableDefaultColor = 0xFFFFFF;
    TColor RangeDefaultColor = 0xFFFFFF;
    bool TablePainting = false;
    bool RangePainting = false;
    // The text the transfer was built from (the reference in expression mode) and the expression checked.
    QString SourceText;
    // The index of the transfer made on Finish or Edit; -1 until then.
    int ResultIndex = -1;

    QLabel *laPicture;
    QStackedWidget *nbCTW;
    // Page 0
    QLabel *laTitle0, *laIntro0, *laNameRule, *laDescrRule, *laSource, *laName, *laDescr;
    QLineEdit *eName, *eDescr;
    QRadioButton *rbByDBField, *rbByExpression;
    QToolButton *sb11, *sb12;
    // Page 1
    QLabel *laTitle1, *laIntro1, *laSelTable;
    QTreeWidget *tvSelTable;
    // Page 2
    QStackedWidget *nbFiledExp;
    QLabel *laTitle2, *laIntro2, *la0303, *laSelAttr, *laSeTable;
    QTreeWidget *lvSelAttr;
    QLabel *laTitle2e, *laIntro2e, *la0303e, *la0304e;
    QTreeWidget *lvExp;
    QPlainTextEdit *eExpression;
    QPushButton *btExpression;
    // Page 3
    QLabel *laTitle3, *laIntro3, *la0403, *la0405, *la0406, *la0407, *laNumInt;
    QRadioButton *rbTableTrf, *rbRangeTrf;
    QSpinBox *seIntervals, *seDecPlaces;
    QToolButton *sb1, *sb2;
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
    // Below the pages
    QPushButton *btEditTabTrf, *btPrev, *btNext, *btCancel, *btHelp;

    int PageIndex() const;
    void ApplyTexts();
    // Fills the table tree from the data collection; the preset table is selected.
    void FillTree();
    void btNextClick();
    void btPrevClick();
    // Finish (mrOk) or Edit (mrColTrfWEdit): the close checks, the transfer made; the form closes only when both
    // succeed.
    void FinishClick(int Result);
    bool ExpressionMode() const;
    // The column or expression text the transfer was built from.
    QString ChosenSource() const;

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

private:
    QString Text(const QString &Key, const QString &BuiltIn = QString()) const;
    void ShowPage(int Page);
    void Refuse(const QString &Text, QWidget *Focus);
    void ShowFailure(const std::exception &E);
    bool CheckName();
    bool LeaveTablePage();
    bool LeaveSourcePage();
    bool CheckExpression(const QString &Expression);
    bool LeaveKindPage();
    void SetUpKindPage();
    void FillExpressionList();
    void ExpressionButtonClick();
    void KeyboardTextClick(QLineEdit *Edit);
    void ShowKeypad(QWidget *Field);
    QString ValueText(const OleVariant &Value) const;
    QStringList TableRowTexts(int Index) const;
    QStringList RangeRowTexts(int Index) const;
    void DrawCell(bool Range, int ACol, int ARow, const QRect &Rect);
    void UpdateTableCommands(int ARow);
    void SetDefaultGlyph(bool Range);
    bool CommitValue(const QString &Text);
    TStringGridEx *GridOf(bool Range) const;
    int SelectedRow(bool Range) const;

    QString FNamedExpression; // the expression text a reference stood for, or the memo's text
    bool FPresetMemoUsed = false;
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
