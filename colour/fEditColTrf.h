// The table colour transfer editor (TEditColTrfF) and its row dialog (TNewTabItemF). The editor works on a copy of
// the transfer's rows and writes them back only on OK; the range colour transfer editor (fEditRanColTrf) is built
// on the same form.
#pragma once

#include "colour/uColorTransfers.h"
#include "foundation/uClassesEx.h"
#include "outside/uDataConvertIntf.h"

#include <QDialog>
#include <QImage>

class IMRLanguageManager;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class QVBoxLayout;
class TStringGridEx;

// The swatch of a colour on a button: filled with olive (red when the colour is olive) with a rectangle in the
// colour, outlined in the dark-shadow colour, one pixel in from every side.
QImage ColorTransferSwatch(TColor Color, const QSize &Size);

// A transfer value as the editors and previews show it: integers with thousands separators, doubles with the
// decimals they need, strings as they are, booleans as the texts of "txTrue" and "txFalse".
QString ColorTransferValueText(const OleVariant &Value, IMRLanguageManager *LanguageManager);

class TEditColTrfF : public QDialog {
    Q_OBJECT
public:
    TEditColTrfF(QWidget *Owner, IColorTransferApplication *Application, bool Range = false);
    ~TEditColTrfF() override;

    IColorTransferApplication *Application = nullptr;
    ComPtr<IMRLanguageManager> LanguageManager;
    TColorTransferItem *Item = nullptr;
    // The transfer as the editor writes it (its table or range interface).
    ComPtr<IColorTransferByVariant> Transfer;
    // The working rows (Name and Text1: the description; Value; Value2: the upper bound of a range; Text2: the
    // second description; Data1: the colour), owned by the editor.
    TVariantList *List = nullptr;
    qint32 ValueType = 0;
    TColor DefaultColor = clWhite;
    ComPtr<IDataConvertMR> Converter;
    // The grid draws its data cells only while this is set.
    bool Painting = false;
    // The cell of the open in-place editor (-1 when none) and whether it edits a value.
    int EditCol = -1;
    int EditRow = -1;
    bool ValueEditing = false;

    QMenuBar *mmMain;
    QMenu *miItem, *pmGrid;
    QToolBar *tbCommands;
    QAction *acNew, *acDelete, *acProperties, *acColor, *acSD, *acSU, *acArray, *acHelp;
    TStringGridEx *sgTrf;
    QLineEdit *eInplace;
    QLabel *laDefColor;
    QPushButton *btDefColor, *btOK, *btCancel;

    bool IsRange() const { return FRange; }
    // Reads the transfer's rows and default colour into the working list and fills the grid.
    void LoadTransfer();
    // Rebuilds every grid row from the working list.
    void FillGrid();
    // Rewrites the transfer from the working list; on a failure the transfer gets its former content back and the
    // failure raises.
    void WriteBack();
    void UpdateCommands();
    // Opens the editor of a cell: the colour dialog, or the in-place box over a description or value cell.
    void EditCell(int ACol, int ARow);
    // Closes the in-place box: Accept stores its text (false when the text was refused; the box then stays open).
    bool CloseInplace(bool Accept);
    void SetDefaultColor(TColor Color);
    void SetCaptions();
    void FormKeyDown(int Key, Qt::KeyboardModifiers Shift, bool &Handled);

    // The help topic of the editor's Help command.
    int HelpTopic() const { return FRange ? 3034 : 3032; }

protected:
    // Layout of the working rows per kind.
    int ColorColumn() const { return FRange ? 4 : 2; }
    bool IsValueColumn(int ACol) const { return ACol == 0 || (FRange && ACol == 1); }
    bool IsDescriptionColumn(int ACol) const { return FRange ? ACol == 2 || ACol == 3 : ACol == 1; }
    QStringList RowTexts(int Index, bool Plain) const;
    void SetRowTexts(int GridRow, const QStringList &Texts);
    bool CommitValue(const QString &Text);
    void NewClick();
    void DeleteClick();
    void ColorClick();
    void SortClick(bool Descending);
    void ArrayClick();
    void DefColorClick();
    void OKClick();
    // The range editor's checks on OK: false (with the message shown) when a row is refused.
    bool CheckIntervals();
    void DrawCell(int ACol, int ARow, const QRect &Rect, int State);
    void ShowError(const QString &Key, const QString &Arg, bool DoBeep = true);
    QString Text(const QString &Key, const QString &BuiltIn) const;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool FRange;
    bool FClosing = false;
};

// Edits item Index of the application's colour transfer list, a table colour transfer by variant: true when the
// user confirmed and the transfer was rewritten. False without an application and for a value type other than 3,
// 5, 8 and 11; an index outside the list raises the list's index error, a transfer without the table interface an
// interface error.
bool EditTableColorTransferByDialog(QWidget *Owner, IColorTransferApplication *Application, qint32 Index);

// What the row dialogs of the table and range editors share: the working list (value type, values used), the
// colour on a 51 x 17 swatch button (also Alt+B or Alt+C), OK, Cancel and Help, the converter of typed numbers.
class TColorRowDialog : public QDialog {
    Q_OBJECT
public:
    TVariantList *List;
    IMRLanguageManager *LanguageManager;
    int Decimals;
    TColor Color = 0;
    ComPtr<IDataConvertMR> Converter;
    QLabel *laColor;
    QPushButton *btColor, *btOK, *btCancel, *btHelp;

    void SetColor(TColor AColor);

protected:
    TColorRowDialog(QWidget *Owner, const QString &Name, TVariantList *List, IMRLanguageManager *LanguageManager,
                    int Decimals, int HelpTopic);
    QString Text(const char *Key, const char *BuiltIn) const;
    // Lays out the fields (with the colour row below them) beside the button column.
    void Arrange(const QList<QWidget *> &Fields);
    // The typed value of Edit in the list's value type (numbers through the converter, doubles brought to
    // Decimals places); a refused text shows its message, selects and focuses the edit and gives false.
    bool TakeValue(QLineEdit *Edit, OleVariant &Value);
    virtual void OKClick() = 0;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QVBoxLayout *FButtons; // the button column, placed by Arrange
};

class TNewTabItemF : public TColorRowDialog {
    Q_OBJECT
public:
    TNewTabItemF(QWidget *Owner, TVariantList *List, IMRLanguageManager *LanguageManager, int Decimals);

    OleVariant Value;
    QLabel *laValue, *laDescr;
    QLineEdit *eValue, *eDescr;

protected:
    void OKClick() override;
};

// The row dialog of the table editor: List gives the value type and the values already used; LanguageManager may be
// null (the built-in captions stay); Decimals >= 0 rounds a double to that many decimals. On OK the colour,
// description and value are replaced by what the user entered.
bool EditColorTableItemByDialog(QWidget *Owner, TVariantList *List, IMRLanguageManager *LanguageManager,
                                int Decimals, TColor &Color, QString &Description, OleVariant &Value);

// The first faulty row of a list of colour intervals (Value the lower bound, Value2 the upper bound): a reversed
// row, or one that holds nothing ("msCTWBadInterval"), else the earlier row of the first overlapping pair in list
// order ("msCTWOverlapIntervals"); the rules are foundation/uTransferRows'. -1 when every row is sound.
int FindColorIntervalFault(TVariantList *List, qint32 ValueType, QString &Key);

// Alt with a key code of Codes, caught before the controls of a form.
bool IsAltKey(QEvent *Event, std::initializer_list<int> Codes);
