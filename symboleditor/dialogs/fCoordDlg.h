// The coordinate dialog: one point, X and Y, typed as numbers.
#pragma once

#include "foundation/uClassesEx.h"

class IDataConvertMR;
class IMRLanguageManager;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TCoordDlgF : public TFormEx {
public:
    explicit TCoordDlgF(QWidget *Owner);

    QLabel *laX, *laY;
    QLineEdit *eX, *eY;
    QFrame *Bevel1;
    QPushButton *btOK, *btCancel;

    IMRLanguageManager *FLanguage = nullptr;
    IDataConvertMR *FDataConvert = nullptr;
    float FX = 0, FY = 0; // the values that passed

    void ApplyLanguage();
    void done(int Result) override; // OK closes only when both texts are numbers
};

bool EditCoordinates(QWidget *Owner, float &X, float &Y, IMRLanguageManager *Language, IDataConvertMR *DataConvert);

// A typed number that fits a single (any sign); false for anything else.
bool TextToSingle(IDataConvertMR *Convert, const QString &Text, float &Value);
