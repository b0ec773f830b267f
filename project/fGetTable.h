// The table chooser: the databases of the data tree with their tables; answers the chosen table item.
#pragma once

#include "foundation/uClassesEx.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class IProjectHost;
class IProjectDataItem;

class TGetTableF : public TFormEx {
    Q_OBJECT
public:
    TGetTableF(QWidget *Owner, IProjectHost *Application);

    IProjectHost *Application;
    QLabel *Label1;
    QTreeWidget *lvData;
    QCheckBox *CheckBox1;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;
    QPushButton *btNone;

    // Fills the tree from the application's data tree: databases, wherever they lie, with their tables.
    void FillTree();
    // The data-tree item of the selected table node; nil when no table is selected.
    IProjectDataItem *SelectedTable() const;

private:
    void UpdateOK();
    void btOKClick();
};

// True when closed with OK (Table is the chosen table item) or with btNone (Table is nil).
bool SelectDataTable(QWidget *Owner, IProjectHost *Application, const QString &LabelText, IProjectDataItem *&Table,
                     bool ShowNone);
// The same with the check box shown; OK also gives back its state.
bool SelectDataTableWithOption(QWidget *Owner, IProjectHost *Application, const QString &LabelText, bool ShowNone,
                               IProjectDataItem *&Table, bool &Checked, const QString &CheckCaption);
