// The expression list window: one list of named expressions managed on a working copy (new, copy, rename, edit,
// delete, none), which replaces the caller's list on OK; and the small dialog for the name and description of one
// expression.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"
#include "project/uExpressionList.h"

#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class IProjectHost;
class IProjectDataItem;

class TExpressListF : public TFormEx {
    Q_OBJECT
public:
    TExpressListF(QWidget *Owner, IProjectHost *Application);

    QLabel *laExpressions;
    QTreeWidget *lvExp;
    QLabel *laExpression;
    QPlainTextEdit *meExp;
    QPushButton *btNew, *btCopy, *btRename, *btEdit, *btDelete, *btNone;
    QPushButton *btOK, *btCancel, *btHelp;
    QAction *acNew, *acCopy, *acRename, *acEdit, *acDelete, *acNone;
    QMenu *pmExp;

    // The working copy of the caller's list.
    TExpressionList_ List;
    IProjectDataItem *DataItem = nullptr;
    ComPtr<IUnknown> OutsideTable;
    QString ModelName;
    qint32 ModelNode = -1;
    IProjectHost *App;

    // Copies the caller's list, selects by the initial text, places the window over CenterOn (the main window
    // when none) and shows it. The index of the chosen item in the caller's list, -2 on OK without a selection,
    // -1 on cancel; on OK the caller's list is replaced by the working copy and the project marked modified.
    int Execute(QWidget *CenterOn, TExpressionList_ *Caller, const QString &InitialText);

    void acNewExecute();
    void acCopyExecute();
    void acRenameExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acNoneExecute();
    // The selected row's item; nil without a selection.
    TExpressionItem_ *SelectedItem() const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TExpressionItem_ *FShown = nullptr; // the item whose expression the box shows

    QString Text(const QString &Key) const;
    QTreeWidgetItem *AddRow(TExpressionItem_ *Item);
    void SelectRow(QTreeWidgetItem *Row);
    void SelectionChanged();
    void UpdateCommands();
    // Writes the box's text to the item it shows when the user changed it.
    void CommitExpression();
    void Place(QWidget *CenterOn);
};

class TExpPropertiesF : public TFormEx {
    Q_OBJECT
public:
    TExpPropertiesF(QWidget *Owner, IMRLanguageManager *LanguageManager);

    QLabel *laName, *laDescription;
    QLineEdit *eName;
    QPlainTextEdit *meDescription;
    QPushButton *btOK, *btCancel, *btHelp;

    qint32 ID = -1;
    TExpressionList_ *List = nullptr;
    IMRLanguageManager *LanguageManager;

    // Refuses an empty name and a name another item of the list has (message box, name box focused, the dialog
    // stays open); closes with OK otherwise.
    void btOKClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QString Text(const QString &Key) const;
};

// The window with a data-tree item (may be none) as the test context. ListNumber is not used.
int ShowExpressListForDataItem(QWidget *CenterOn, IProjectHost *Application, TExpressionList_ *List,
                               qint32 ListNumber, IProjectDataItem *Item, const QString &InitialText);
// The same for a table: the data-tree item of the table (none without a table); -1 without showing anything when
// the table is not in the data tree.
int ShowExpressListForTable(QWidget *CenterOn, IProjectHost *Application, TExpressionList_ *List, qint32 ListNumber,
                            const ComPtr<IUnknown> &Table, const QString &InitialText);
int ShowExpressListForExtTable(QWidget *CenterOn, IProjectHost *Application, TExpressionList_ *List,
                               const ComPtr<IUnknown> &OutsideTable, const QString &InitialText);
int ShowExpressListForModel(QWidget *CenterOn, IProjectHost *Application, TExpressionList_ *List,
                            qint32 ModelNode, const QString &ModelName, const QString &InitialText);

// The name and description of one expression (ID -1 for an item not yet in the list); true on OK with both
// written back.
bool EditExpressionProperties(QWidget *Owner, IMRLanguageManager *LanguageManager, QString &Name, qint32 ID,
                              TExpressionList_ *List, QString &Description);
