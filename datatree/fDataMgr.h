// The data manager: every open raster, database, map sheet and grid of the data tree in one sortable list, with
// the data commands on a multiple selection.
#pragma once

#include "foundation/uClassesEx.h"

#include <QList>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TDataItem_;
class TMapWindow_;
class IDataTreeHost;

class TDataMgrF : public TFormEx {
    Q_OBJECT
public:
    explicit TDataMgrF(QWidget *Owner = nullptr);

    IDataTreeHost *Application = nullptr;
    // The sorted column's index plus 1, negative for descending.
    qint32 SortKey = 1;

    QTreeWidget *lvData;
    QToolBar *tbMenu;
    QMenuBar *TBXToolbar1;
    QMenu *tbmData, *tbmView, *tbmView2, *PopupMenu;
    QAction *acSetForEdit, *acClose, *acProperties, *acShowInActiveMW, *acShowInAllMW, *acShowInNewMW,
        *acUndisplayInActiveMW, *acUndisplayInAllMW, *acRemoveFromActiveMW, *acRemoveFromAllMW, *acSelAll,
        *acUnSellAll, *acInvertSel;
    QPushButton *btClose, *btHelp;
    QLabel *im2;

    void SetCaptions();
    void FillList();
    void SortList();
    void UpdateActions();
    // The comparison of two rows under a key: -1, 0 or 1.
    static int CompareRows(const QTreeWidgetItem *A, const QTreeWidgetItem *B, qint32 Key);
    static TDataItem_ *RowItem(const QTreeWidgetItem *Row);

    void lvDataColumnClick(int Column);
    void lvDataEdited(QTreeWidgetItem *Row, const QString &Text);
    void lvDataCheckClick(QTreeWidgetItem *Row);
    void acCloseExecute();
    void acPropertiesExecute();
    void acSetForEditExecute();
    void acShowInActiveMWExecute();
    void acShowInAllMWExecute();
    void acShowInNewMWExecute();
    void acUndisplayInActiveMWExecute();
    void acUndisplayInAllMWExecute();
    void acRemoveFromActiveMWExecute();
    void acRemoveFromAllMWExecute();
    void acSelAllExecute();
    void acUnSellAllExecute();
    void acInvertSelExecute();

private:
    bool FFilling = false;
    QString Text(const char *Key) const;
    QList<TDataItem_ *> SelectedItems() const;
    bool HasSelection() const;
    bool Alive(const TDataItem_ *Item) const;
    TMapWindow_ *ActiveWindow() const;
    int WindowCount() const;
    void AddRow(TDataItem_ *Item);
    void Walk(TDataItem_ *Item);
};

void ShowDataManager(QWidget *Owner, IDataTreeHost *Application);
