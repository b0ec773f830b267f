// The new symbol transfer dialog: an empty symbol transfer by variant values (table or range, of integers,
// doubles, strings or booleans) made under a name and a description, with a default symbol per geometry kind from
// the first open symbol library, and added to the project's symbol transfer list. Its items are entered later in
// the table or range editor.
#pragma once

#include "foundation/uClassesEx.h"
#include "transfers/uTransfersHost.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class TNewSymTrfF : public TFormEx {
    Q_OBJECT
public:
    TNewSymTrfF(QWidget *Owner, ITransfersApplication *AApplication);
    ~TNewSymTrfF() override;

    ITransfersApplication *Application = nullptr;
    // The index of the transfer made on OK; -1 while none has been made.
    int NewIndex = -1;

    QLabel *laName = nullptr, *laDes = nullptr;
    QLineEdit *eName = nullptr, *eDes = nullptr;
    QToolButton *sb1 = nullptr, *sb2 = nullptr;
    QGroupBox *rgVal = nullptr;
    QButtonGroup *rgValButtons = nullptr;
    QRadioButton *rbInteger = nullptr, *rbDouble = nullptr, *rbString = nullptr, *rbBoolean = nullptr;
    QGroupBox *rgType = nullptr;
    QRadioButton *rgTable = nullptr, *rgRange = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;

    void SetCaptions();
    // The value type chosen: 3 integer, 5 double, 8 string, 11 boolean.
    qint32 ValueType() const;
    // A table for booleans and when the table is chosen.
    bool IsTable() const;
    void rgValClick();
    void sb1Click();
    void sb2Click();
    // The name checks, then the transfer is made; on any refusal or failure the dialog stays open with what the
    // user typed.
    void FormCloseQuery(bool &CanClose);
    // Makes the transfer and adds it to the list; raises on failure (the log has the error line).
    int MakeTransfer();

private:
    void KeyboardClick(QLineEdit *Edit);
    QString Text(const char *Key, const char *BuiltIn) const;
};

// The index of the new transfer in the project's symbol transfer list, or -1 when the user cancelled.
int NewSymbolTransferByDialog(QWidget *Owner, ITransfersApplication *Application);

// The help topic of the dialog.
constexpr qint32 NewSymTrfHelpContext = 3041;
