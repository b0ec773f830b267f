// The one-line text input dialog: a caption, a prompt over the edit, OK and Cancel with the caller's texts, and an
// optional "..." button whose handler may replace the edited text (a folder browser, for instance).
#pragma once

#include "foundation/uClassesEx.h"

#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The "..." button's handler: receives the edited text and gives back the text to put into the edit.
using TGetStringMoreEvent = std::function<void(QString &Text)>;
// Asked before OK is accepted; it explains a refusal itself (a message box) and returns false to keep the dialog.
using TGetStringValidateEvent = std::function<bool(const QString &Text)>;

class TGetStringF : public TFormEx {
    Q_OBJECT
public:
    explicit TGetStringF(QWidget *Owner);

    QLabel *laText;
    QLineEdit *eText;
    QPushButton *btMore;
    QPushButton *btOK;
    QPushButton *btCancel;

    TGetStringMoreEvent OnMore;
    TGetStringValidateEvent Validate;

private:
    void btMoreClick();
    void btOKClick();
    void btCancelClick();
};

// True on OK, with Text set to the edited line; false on Cancel with Text unchanged. Without OnMore the "..."
// button is hidden and the edit takes its width.
bool GetStringByDialog(QWidget *Owner, const QString &Caption, const QString &Prompt, const QString &OKText,
                       const QString &CancelText, const TGetStringMoreEvent &OnMore, QString &Text);
// The same, placed with its upper-left corner at (Left, Top) when both are 0 or more (else centred on the owner);
// OK closes the dialog only when Validate (if given) accepts the edited text.
bool GetStringByDialogEx(QWidget *Owner, const QString &Caption, const QString &Prompt, const QString &OKText,
                         const QString &CancelText, const TGetStringMoreEvent &OnMore,
                         const TGetStringValidateEvent &Validate, QString &Text, int Left = -1, int Top = -1);
