// The interval dialog: the start and end of one stripe of a compound line, typed in per cent of the line width or
// as lengths, within the bounds its neighbours leave.
#pragma once

#include "foundation/uClassesEx.h"

class IDataConvertMR;
class IMRLanguageManager;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TGetIntervalF : public TFormEx {
public:
    explicit TGetIntervalF(QWidget *Owner);

    QLabel *laMin, *laMax;
    QLineEdit *eMin, *eMax;
    QRadioButton *rbPerCent, *rbSize;
    QFrame *Bevel1;
    QPushButton *btOK, *btCancel;

    IDataConvertMR *FDataConvert = nullptr;
    IMRLanguageManager *FLanguage = nullptr;
    float FMin = 0, FMax = 1, FWidth = 0;
    float FStart = 0, FEnd = 0;

    // Shows Start and End in the unit (per cent, or lengths at FWidth; always per cent for a width of 0).
    void ShowValues(float Start, float End, bool PerCent);
    // Checks the typed values in the unit; on success FStart and FEnd hold them as fractions.
    bool Validate(bool PerCent);
    void ApplyLanguage();
    void rbPerCentClick();

    void done(int Result) override; // OK closes only when the values pass

private:
    bool FPerCent = true; // the unit the edits show
};

// True on OK with Start and End set (fractions of the width, Min <= Start < End <= Max).
bool EditInterval(QWidget *Owner, float &Start, float &End, float Min, float Max, float Width, bool PerCent,
                  IDataConvertMR *DataConvert, IMRLanguageManager *Language);
