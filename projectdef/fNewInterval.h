// One allowed interval of a column: each bound either a typed value or the type's extreme, closed or open.
#pragma once

#include "outside/uDataConvertIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uOleVariant.h"

#include <QDialog>

class IZnackyDBFApplication;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TColumnIntervalDef_;

class TNewIntervalF : public QDialog {
    Q_OBJECT
public:
    TNewIntervalF(QWidget *Owner, IZnackyDBFApplication *Application, TColumnIntervalDef_ *Interval);
    QGroupBox *gbLeft = nullptr, *gbRight = nullptr;
    QLabel *laLeft = nullptr, *laLeftValue = nullptr, *laRight = nullptr, *laRightValue = nullptr;
    QCheckBox *cbLeftClose = nullptr, *cbLeftIsMin = nullptr, *cbRightClose = nullptr, *cbRightIsMax = nullptr;
    QLineEdit *eLeftValue = nullptr, *eRightValue = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;

    // Enables or disables a bound's value after its extreme check box.
    void cbLeftIsMinClick();
    void cbRightIsMaxClick();
    // Checks both bounds and stores them in the interval; refused: a message, the edit focused, the dialog stays.
    void btOKClick();

private:
    TColumnIntervalDef_ *FInterval;
    ComPtr<IMRLanguageManager> FLanguageManager;
    ComPtr<IDataConvertMR> FConverter;
    QString Text(const QString &Key) const;
    void Refuse(const QString &Message, QLineEdit *Edit);
    // Reads one bound's text by the interval's type into Value; false (with a message) when it is no value of it.
    bool ReadBound(QLineEdit *Edit, OleVariant &Value);
};

// Edits one interval; it is rewritten on OK only. True on OK.
bool EditIntervalDefByDialog(QWidget *Owner, IZnackyDBFApplication *Application, TColumnIntervalDef_ *Interval);
