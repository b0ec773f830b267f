// The modified data about to be closed, as a check list: the ticked items are handed back to be saved.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"

#include <QList>

class QLabel;
class QListWidget;
class QPushButton;
class TDataItem_;

class TSaveDataF : public TFormEx {
    Q_OBJECT
public:
    explicit TSaveDataF(QWidget *Owner = nullptr);
    QLabel *laText, *laItems;
    QListWidget *lbItems;
    QPushButton *btSelect, *btUnselect, *btOK, *btCancel, *btHelp;
    void SetAll(bool Ticked);
};

// True on OK with Items refilled by the ticked items in row order; false (Items as they were) otherwise.
bool ShowSaveDataDialog(QWidget *Owner, QList<TDataItem_ *> &Items, IMRLanguageManager *LanguageManager);
