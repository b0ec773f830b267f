// The transparency dialog: a percentage from 0 to 100 chosen on a track bar whose selection runs from 0 to the
// chosen value, shown beside it followed by "%".
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"

#include <QSlider>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// A horizontal track bar with a selection range drawn along its groove.
class TTrackBarSel : public QSlider {
    Q_OBJECT
public:
    explicit TTrackBarSel(QWidget *Parent);
    int SelStart() const { return FSelStart; }
    int SelEnd() const { return FSelEnd; }
    void SetSelStart(int Value);
    void SetSelEnd(int Value);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    int FSelStart = 0;
    int FSelEnd = 0;
};

constexpr qint32 GetTransparencyHelpContext = 1091;

class TGetTransparencyF : public TFormEx {
    Q_OBJECT
public:
    explicit TGetTransparencyF(QWidget *Owner);

    QLabel *laAct;
    QLabel *laMin;
    QLabel *laMax;
    QFrame *Bevel1;
    TTrackBarSel *tbTran;
    QLineEdit *eVal;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    void FormActivate();
    void tbTranChange();
    void btHelpClick();

protected:
    void showEvent(QShowEvent *Event) override;
};

// True when the user confirmed; Percent is then the track bar's position (0 to 100). Cancel leaves it.
bool GetTransparencyByDialog(QWidget *Owner, qint32 &Percent, IMRLanguageManager *LanguageManager);
