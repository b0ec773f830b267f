// The number dialog: one real or whole number typed into an edit, checked by the number converter and, for whole
// numbers, against an interval; a button beside the edit opens the on-screen keypad.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uOleVariant.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TGetDoubleF : public TFormEx {
    Q_OBJECT
public:
    explicit TGetDoubleF(QWidget *Owner);
    ~TGetDoubleF() override;

    QLabel *eValLabel;  // the edit's label: the prompt
    QLineEdit *eVal;
    QToolButton *sb1;   // the on-screen keypad
    QPushButton *btOK;
    QPushButton *btCancel;

    ComPtr<IDataConvertMR> Converter;
    quint16 Decimals = 0;
    bool IsReal = false;
    IMRLanguageManager *LanguageManager = nullptr;
    bool PositiveOnly = false;
    OleVariant MinValue; // bounds of a whole number; a minimum above the maximum means no interval
    OleVariant MaxValue;

    // The typed value after a successful FormCloseQuery.
    double RealValue = 0;
    qint32 IntegerValue = 0;

    // Runs the tests of OK in order; on the first failure beeps, explains (with a language manager), focuses the
    // edit with its text selected and answers false.
    void FormCloseQuery(bool &CanClose);
    void sb1Click();

    // The edit's text of a value: thousands separators and exactly Decimals decimals.
    QString FormatValue(double Value) const;

private:
    void FormCreate();
    void FormDestroy();
    void btOKClick();
    bool Refuse(const QString &Key, const QStringList &Args);
};

// True when the user confirmed; Value is then the typed number rounded to Decimals decimals. Cancel leaves it.
bool GetDoubleByDialog(QWidget *Owner, double &Value, const QString &Caption, const QString &Prompt,
                       quint16 Decimals, bool PositiveOnly, IMRLanguageManager *LanguageManager);
// The same for a whole number within MinValue..MaxValue (no interval when MinValue > MaxValue).
bool GetIntegerByDialog(QWidget *Owner, qint32 &Value, const QString &Caption, const QString &Prompt,
                        bool PositiveOnly, IMRLanguageManager *LanguageManager, qint32 MinValue, qint32 MaxValue);
