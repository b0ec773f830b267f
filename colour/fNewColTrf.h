// The new colour transfer dialog: a table or range colour transfer by variant with a minimal starting content,
// added to the application's colour transfer list under the typed name.
#pragma once

#include "colour/uColorTransfers.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TNewColTrfF : public QDialog {
    Q_OBJECT
public:
    TNewColTrfF(QWidget *Owner, IColorTransferApplication *Application);

    IColorTransferApplication *Application;
    QLabel *laName, *laDes;
    QLineEdit *eName, *eDes;
    QGroupBox *rgVal, *rgType;
    QRadioButton *rbInteger, *rbDouble, *rbOleStr, *rbBool, *rgTable, *rgRange;
    QPushButton *btOK, *btCancel, *btHelp;

    // The chosen value type: 3, 5, 8 or 11.
    qint32 ValueType() const;
    // Boolean transfers are always tables.
    bool TableChosen() const;

private:
    void OKClick();
    void ValueTypeClick();
};

// Shows the dialog; on OK creates the transfer, adds it to the colour transfer list, marks the project modified and
// returns its index; -1 on cancel. A failure of the transfer server raises.
int NewColorTransferByDialog(QWidget *Owner, IColorTransferApplication *Application);
