// The filter of the event viewer: which levels (information, warning, error) and which categories of level-0 lines
// it shows.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"

class QCheckBox;
class QLabel;
class QPushButton;

// Type mask bits: 1 information, 2 warning, 4 error. Category mask bits: 1 call method, 2 create object, 4 destroy
// object, 8 init object, 0x10 set properties, 0x20 get properties, 0x40 unknown, 0x80 event.
class TLogFileOptionsF : public TFormEx {
    Q_OBJECT
public:
    explicit TLogFileOptionsF(QWidget *Owner);

    QLabel *laShow;
    QCheckBox *cbInformation, *cbWarning, *cbError;
    QLabel *laEvent;
    QCheckBox *cbCallMethod, *cbCreateObject, *cbDestroyObject, *cbInitObject, *cbSetProperties, *cbGetProperties,
        *cbOther, *cbEvent;
    QPushButton *btOK, *btCancel;

    ComPtr<IMRLanguageManager> LanguageManager;
    qint32 TypeMask = 7;
    qint32 CategoryMask = 127;

    void Localize();
    // The masks into the check boxes, and back.
    void ShowMasks();
    void ReadMasks();

private:
    void btOKClick();
    void btCancelClick();
};

// The filter form over the two masks; true and the masks as the user left them after OK.
bool EditEventLogFilterByDialog(QWidget *Owner, qint32 &TypeMask, qint32 &CategoryMask,
                                IMRLanguageManager *LanguageManager);
