// The address of a WFS server, a user name and a password for an automation client. Confirmed addresses and the
// last user name are remembered under "Software\Mirel Software\Mirel 2001\WFS"; the password never is.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRKernelIntf.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TGetWFSParamsF : public TFormEx {
    Q_OBJECT
public:
    explicit TGetWFSParamsF(QWidget *Owner = nullptr, IMRLanguageManager *LanguageManager = nullptr);

    QLabel *laWFS;
    QComboBox *cbUrl;
    QLabel *laUserID;
    QLineEdit *eUserID;
    QLabel *laPassword;
    QLineEdit *ePassword; // shown masked
    QPushButton *btOK;
    QPushButton *btCancel;

    void SetCaptions();
    void LoadHistory();
    void SaveHistory();
    void FormCloseQuery(bool &CanClose);

private:
    IMRLanguageManager *FLanguageManager;
    void btOKClick();
};

// The registry key of the history (under HKEY_CURRENT_USER).
extern const char *const WFSHistoryKey;

// The dialog: true on OK with the three texts updated and the history saved; false (texts unchanged) otherwise.
bool GetWFSParamsByDialog(QWidget *Owner, IMRLanguageManager *LanguageManager, QString &URL, QString &User,
                          QString &Password);
