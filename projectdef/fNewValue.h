// One allowed value of a column: an edit, or the two truth buttons for a Boolean column.
#pragma once

#include "outside/uDataConvertIntf.h"
#include "outside/uMRLanguageIntf.h"

#include <QDialog>

class IZnackyDBFApplication;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TColumnValueDef_;

class TNewValueF : public QDialog {
    Q_OBJECT
public:
    TNewValueF(QWidget *Owner, IZnackyDBFApplication *Application, TColumnValueDef_ *Value, bool IsNew);
    QLabel *laValue = nullptr;
    QLineEdit *eValue = nullptr;
    QRadioButton *rbTrue = nullptr, *rbFalse = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;

    // Checks the typed value and stores it; refused: a message, eValue focused, the dialog stays open.
    void btOKClick();

private:
    TColumnValueDef_ *FValue;
    ComPtr<IMRLanguageManager> FLanguageManager;
    ComPtr<IDataConvertMR> FConverter;
    QString Text(const QString &Key) const;
};

// Edits one value; it is rewritten on OK only. True on OK.
bool EditValueDefByDialog(QWidget *Owner, IZnackyDBFApplication *Application, TColumnValueDef_ *Value, bool IsNew);
