// The modified data about to be closed or disconnected, as a check list with every row ticked: the ticked items are
// handed back for the caller to save (the dialog saves nothing itself).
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
    QLabel *Image1;
    QLabel *laText, *laItems;
    // One row per item: its full path in the data tree, the item as the row's object (Qt::UserRole).
    QListWidget *lbItems;
    QPushButton *btSelect, *btUnselect, *btOK, *btCancel, *btHelp;

    void FormCreate();
    void btSelectClick();
    void btUnselectClick();
    void btHelpClick();
    // Adds a row for the item.
    void AddItem(TDataItem_ *Item);
    // The objects of the ticked rows in row order.
    QList<TDataItem_ *> TickedItems() const;
};

// Shows the items (all ticked). On OK, Items holds the ticked ones in row order and the answer is true; otherwise
// Items stays as it was and the answer is false.
bool ShowSaveDataDialog(QWidget *Owner, QList<TDataItem_ *> &Items, IMRLanguageManager *LanguageManager);
