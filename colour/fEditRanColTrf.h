// The range colour transfer editor (TEditRanColTrfF, the table editor's form with two bounds and two descriptions
// per row) and its row dialog (TNewRanItemF). Integer intervals are shown and checked closed, [lower, upper]; the
// transfer holds them as [lower, upper + 1).
#pragma once

#include "colour/fEditColTrf.h"

class TEditRanColTrfF : public TEditColTrfF {
    Q_OBJECT
public:
    TEditRanColTrfF(QWidget *Owner, IColorTransferApplication *Application)
        : TEditColTrfF(Owner, Application, true)
    {
    }
};

// Edits item Index of the application's colour transfer list, a range colour transfer by variant: true when the
// user confirmed and the transfer was rewritten (as EditTableColorTransferByDialog).
bool EditRangeColorTransferByDialog(QWidget *Owner, IColorTransferApplication *Application, qint32 Index);

class TNewRanItemF : public TColorRowDialog {
    Q_OBJECT
public:
    TNewRanItemF(QWidget *Owner, TVariantList *List, IMRLanguageManager *LanguageManager, int Decimals);

    OleVariant Value1, Value2;
    QLabel *laValue1, *laValue2, *laDescr1, *laDescr2;
    QLineEdit *eValue1, *eValue2, *eDescr1, *eDescr2;

protected:
    void OKClick() override;
};

// The row dialog of the range editor: Value1 and Value2 are the lower and upper bound, Description1 and Description2
// the two descriptions; no order or overlap test is made here. The other arguments as EditColorTableItemByDialog.
bool EditColorRangeItemByDialog(QWidget *Owner, TVariantList *List, IMRLanguageManager *LanguageManager,
                                int Decimals, TColor &Color, QString &Description2, QString &Description1,
                                OleVariant &Value2, OleVariant &Value1);
