// The parameters of a WFS server: its address, the user and the password.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRKernelIntf.h"

class QLineEdit;
class QPushButton;

class TWFSParamsF : public TFormEx {
    Q_OBJECT
public:
    explicit TWFSParamsF(QWidget *Owner = nullptr, IMRLanguageManager *LanguageManager = nullptr);
    QLineEdit *eUrl;
    QLineEdit *eUserID;
    QLineEdit *ePassword; // shown masked
    QPushButton *btOK;
    QPushButton *btCancel;
};

// The dialog on the three texts: 0 on OK with the texts updated, 1 when cancelled (texts unchanged).
qint32 EditWFSParamsByDialog(QWidget *Owner, IMRLanguageManager *LanguageManager, QString &Url, QString &UserID,
                             QString &Password);
