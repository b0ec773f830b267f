// The question asked for a data-tree node whose children are partly connected: connect everything that is not
// connected, or disconnect everything that is.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"

class QLabel;
class QPushButton;
class QRadioButton;

class TGrayedQueryF : public TFormEx {
    Q_OBJECT
public:
    explicit TGrayedQueryF(QWidget *Owner = nullptr);
    QLabel *Image;
    QLabel *laQuery;
    QRadioButton *rb1;
    QRadioButton *rb2;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;
};

// 1 connect all unconnected data, 0 disconnect all connected data, -1 cancelled. The language manager may be nil.
qint8 ShowGrayedQueryDialog(QWidget *Owner, IMRLanguageManager *LanguageManager);
