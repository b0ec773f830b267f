// The cartodiagram list window: the project's cartodiagrams with their type, name, description and segment count;
// new, edit and delete act on the project's list at once. And the small dialog for the name and description of a
// new cartodiagram.
#pragma once

#include "foundation/uClassesEx.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class IProjectHost;
class TKDGItem_;
class TKDGList_;

// Help topics of the window and of the name dialog.
constexpr qint32 KDGListHelpContext = 3075;
constexpr qint32 KDGNameHelpContext = 13061;

class TKDGListF : public TFormEx {
    Q_OBJECT
public:
    TKDGListF(QWidget *Owner, IProjectHost *Application);

    QMenuBar *mmKDG;
    QMenu *miKDG;
    QToolBar *tbKDG;
    QAction *acAdd, *acEdit, *acDelete, *acHelp, *acClose;
    QTreeWidget *lvKDG; // columns: name with the type's picture, description, segment count

    IProjectHost *App;

    // Adds a row per item of the project's list.
    void FillRows();
    void acAddExecute();
    void acEditExecute();
    void acDeleteExecute();
    // The selected row's item; nil without a selection.
    TKDGItem_ *SelectedItem() const;

private:
    QString Text(const QString &Key) const;
    TKDGList_ *List() const;
    QTreeWidgetItem *AddRow(TKDGItem_ *Item);
    void ShowRow(QTreeWidgetItem *Row);
    void UpdateCommands();
};

class TKDGNameF : public TFormEx {
    Q_OBJECT
public:
    TKDGNameF(QWidget *Owner, IProjectHost *Application);

    QLabel *laName, *laDescr;
    QLineEdit *eName, *eDescr;
    QPushButton *btOK, *btCancel, *btHelp;
};

// Builds the window, shows it modally, frees it; 0.
int ShowKDGListWindow(QWidget *Owner, IProjectHost *Application);
// The name and description of a cartodiagram; true on OK with both written back. Nothing is checked: empty and
// duplicate names are taken. Number is not used.
bool EditKDGNameDescription(QWidget *Owner, QString &Name, QString &Description, IProjectHost *Application,
                            qint32 Number);
