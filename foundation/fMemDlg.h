// A warning with a check box whose answer the caller remembers ("do not ask again").
#pragma once

#include "foundation/uClassesEx.h"

#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

class TMemDlgF : public TFormEx {
    Q_OBJECT
public:
    explicit TMemDlgF(QWidget *Owner);

    QLabel *imIcon;   // the system's warning icon
    QLabel *laText;   // wraps
    QCheckBox *cbCheck;
    QPushButton *btOK;
    QPushButton *btCancel; // the default button

private:
    void btOKClick();
    void btCancelClick();
};

// True on OK, with Checked set to the check box; false on Cancel with Checked unchanged.
bool ShowRememberDialog(QWidget *Owner, const QString &OKText, const QString &CancelText, const QString &Caption,
                        const QString &Text, const QString &CheckText, bool &Checked);
