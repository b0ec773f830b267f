// The range symbol transfer editor (TEditRanSymTrfF, the table editor's form with two bounds and two descriptions
// per row) and its new-row dialog (TNewSymRanItemF). Integer intervals are shown and checked closed,
// [lower, upper]; the transfer holds them as [lower, upper + 1). OK checks the intervals of each kind first.
#pragma once

#include "transfers/fEditTabSymTrf.h"

class TEditRanSymTrfF : public TEditTabSymTrfF {
    Q_OBJECT
public:
    TEditRanSymTrfF(QWidget *Owner, ITransfersApplication *AApplication)
        : TEditTabSymTrfF(Owner, AApplication, true)
    {
    }
};

// Edits item Index of the application's symbol transfer list, a range symbol transfer by variant (as
// EditTableSymbolTransferByDialog).
bool EditRangeSymbolTransferByDialog(QWidget *Owner, ITransfersApplication *Application, qint32 Index, qint32 Kind);

class TNewSymRanItemF : public TSymbolRowDialog {
    Q_OBJECT
public:
    TNewSymRanItemF(QWidget *Owner, ITransfersApplication *AApplication, TVariantList *AList, qint32 AKind,
                    int ADecimals);
    QLabel *laVal1 = nullptr, *laDes1 = nullptr, *laVal2 = nullptr, *laDes2 = nullptr;
    QLineEdit *eVal1 = nullptr, *eDes1 = nullptr, *eVal2 = nullptr, *eDes2 = nullptr;
    OleVariant Value1, Value2;

protected:
    void FormCloseQuery(bool &CanClose) override;
};

// The new-row dialog of the range editor (and the symbol transfer wizard): the bounds are not compared with each
// other or with other rows here; the editor's check on OK does that.
bool EditSymbolRangeItemByDialog(QWidget *Owner, ITransfersApplication *Application, TVariantList *List, qint32 Kind,
                                 int Decimals, qint32 &SymbolPosition, qint32 &LibIndex, QString &Description2,
                                 QString &Description1, OleVariant &Value2, OleVariant &Value1);
