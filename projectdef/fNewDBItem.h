// The column definition dialog (TNewDBItemF): a column's name, data type, length or precision and decimals, and
// at most one restriction of its values (intervals, allowed values or an expression). It works on copies of the
// restriction lists and rewrites the column only on OK. Allowed values can be imported from a field of a DBF table.
//
// Beside it, the converters between the colour codes of legacy symbol-key tables and colour values.
#pragma once

#include "outside/uDataConvertIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uTypes.h"
#include "projectdef/uColumnRestricts.h"

#include <QDialog>
#include <memory>

class IZnackyDBFApplication;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TColumnDef_;
class TColumnsDef_;

class TNewDBItemF : public QDialog {
    Q_OBJECT
public:
    TNewDBItemF(QWidget *Owner, IZnackyDBFApplication *Application, TColumnDef_ *Column, qint32 Geometry);
    ~TNewDBItemF() override;

    QLabel *laColName = nullptr, *laColType = nullptr, *laColSize1 = nullptr, *laColSize2 = nullptr,
           *laColDecP = nullptr, *laColRes = nullptr, *laEx = nullptr;
    QComboBox *cbColName = nullptr, *cbColType = nullptr;
    QStackedWidget *nb1 = nullptr, *nb2 = nullptr;
    QSpinBox *seColSize1 = nullptr, *seColSize2 = nullptr, *seDecP = nullptr;
    QRadioButton *rbColRes1 = nullptr, *rbColRes2 = nullptr, *rbColRes3 = nullptr, *rbColRes4 = nullptr;
    QToolBar *tbIntervals = nullptr, *tbValues = nullptr;
    QTreeWidget *lvIntervals = nullptr, *lvValues = nullptr;
    QMenu *pmInterval = nullptr, *pmValues = nullptr;
    QLineEdit *eEx = nullptr;
    QPushButton *btEx = nullptr, *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;
    QAction *acNewI = nullptr, *acEditI = nullptr, *acDelI = nullptr, *acNewV = nullptr, *acEditV = nullptr,
            *acDelV = nullptr, *acImportV = nullptr;

    // The list the column belongs to (may be none): OK refuses a name another column of it has, case ignored.
    const TColumnsDef_ *Siblings = nullptr;

    // The working restrictions, made with the column's type when the dialog opens.
    std::unique_ptr<TColumnIntervalsDef_> Intervals;
    std::unique_ptr<TColumnValuesDef_> Values;
    std::unique_ptr<TColumnExpressionDef_> Expression;

    // Shows the column's name, type, sizes and restriction (an existing column).
    void LoadColumn();
    // The ADO type of the chosen entry of cbColType (the column's own type while none is chosen).
    qint32 SelectedType() const;
    // A reserved name of the table's geometry locks the type on the name's and the restriction on none.
    void cbColNameChange();
    // The sizes, the restriction buttons and the working values follow the chosen type.
    void cbColTypeChange();
    // nb2 shows the page of the checked restriction button.
    void ShowRestrictionPage();
    void FillIntervals();
    void FillValues();
    void acNewIExecute();
    void acEditIExecute();
    void acDelIExecute();
    void acNewVExecute();
    void acEditVExecute();
    void acDelVExecute();
    // Allowed values from a field of a DBF table; a failure is reported and the values read before it stay.
    void acImportVExecute();
    void btExClick();
    // The checks of OK; refused: a message (where there is one), focus, the dialog stays open.
    void btOKClick();
    // Writes the dialog's name, type, sizes and restriction into the column (after OK).
    void Apply();

    // The connection string of a DBF folder by the common option "DriveForDBFTable": 1 or 3 the Jet provider,
    // 2 the dBase driver, any other the Visual FoxPro driver. A folder that could end its value early or add an
    // option (";", "=", a quote, a brace, outer blanks) is given quoted.
    static QString DBFConnectionString(qint32 DriveForDBFTable, const QString &Folder);

private:
    IZnackyDBFApplication *FApplication;
    ComPtr<IMRLanguageManager> FLanguageManager;
    ComPtr<IDataConvertMR> FConverter;
    TColumnDef_ *FColumn;
    qint32 FGeometry;
    bool FReserved = false;
    QString Text(const QString &Key) const;
    void CreateControls();
    void Localize();
    void UpdateListActions();
    // A new value of the chosen type with its default value and the dialog's sizes.
    std::unique_ptr<TColumnValueDef_> NewValue() const;
    void AppendValueRow(TColumnValueDef_ *Value);
    // Appends the values of one field of the DBF table FileName; a failure shows the file and the reason, and
    // the values appended before it stay.
    void ImportValues(const QString &FileName);
};

// The column dialog on an existing column: true when OK rewrote it. Columns is the list the column belongs to (may
// be none): a name another of its columns has, case ignored, is refused.
bool EditColumnDefByDialog(QWidget *Owner, IZnackyDBFApplication *Application, TColumnDef_ *Column,
                           qint32 Geometry, TColumnsDef_ *Columns);
// The column dialog on a fresh, empty column, which the caller adds to its list on true.
bool NewColumnDefByDialog(QWidget *Owner, IZnackyDBFApplication *Application, TColumnDef_ *Column,
                          qint32 Geometry, TColumnsDef_ *Columns);

// The colour of a legacy colour code: a code of 0 or more names one of the sixteen fixed colours (taken modulo 16);
// a negative code is minus a 15-bit colour (red in bits 10..14, green in 5..9, blue in 0..4, upper five bits each).
TColor ColorCodeToRGB(qint16 Code);
// The code of a colour value: the fixed code of one of the sixteen colours, else minus its 15-bit value, or -1 when
// that value is 0.
qint16 RGBToColorCode(TColor Color);
