// The project options dialog: the kernel's property container as a tree of keys with the values of the selected
// key, edited on a copy (the options tree) that reaches the container only on OK.
#pragma once

#include "foundation/uClassesEx.h"
#include "project/uOptionsTree.h"

#include <memory>

class IProjectHost;
class TMRProjectSettings_;
class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QListWidgetItem;

constexpr qint32 OptionsHelpContext = 1090;

class TOptionsF : public TFormEx {
    Q_OBJECT
public:
    TOptionsF(QWidget *Owner, IProjectHost *Application, TMRProjectSettings_ *Settings, const QString &Title);
    ~TOptionsF() override;

    QMenuBar *TBToolbar1;
    QMenu *TBItem;
    QMenu *tbSubValue;
    QMenu *tbValues;
    QAction *tbOpen;
    QAction *tbEdit;
    QAction *tbAllSame;
    QToolBar *TBToolbar2;
    QTreeWidget *tvPrp;
    QStackedWidget *pgPrp;
    QWidget *tsValues;
    QWidget *tsLayersOrder;
    QTreeWidget *lvPrp;
    QLabel *laLayersOrder;
    QLabel *laLOItems;
    QToolButton *tbUA, *tbU1, *tbD1, *tbDA;
    QListWidget *lvLayersOrder;
    QRadioButton *rbLO1, *rbLO2;
    QPushButton *btOK, *btCancel, *btHelp, *btSaveAsDefault;
    QStatusBar *sbStatus;
    QAction *acUp, *acSave, *acExit, *acReset, *acSaveAsDefault;

    bool Modified = false;
    TOptionsItem_ *CurrentItem = nullptr;
    QTreeWidgetItem *CurrentRow = nullptr;
    std::unique_ptr<TOptionsItem_> OptionsTree;
    TMRProjectSettings_ *Settings = nullptr;
    QString Title;
    std::unique_ptr<TOptionsItem_> ViewRoot;
    QTreeWidgetItem *RootNode = nullptr;
    IProjectHost *App = nullptr;
    bool SaveAsDefault = false;

    // The item a row of lvPrp or a node of tvPrp shows (nil for none).
    static TOptionsItem_ *ItemOf(const QTreeWidgetItem *Row);
    // The value column's text of a value item.
    QString ValueText(const TOptionsItem_ *Item) const;
    void BuildTree();
    void Localize();
    void ShowKey();
    void FillValueMenu(TOptionsItem_ *Item, QTreeWidgetItem *Row);
    void ValueMenuClick(QAction *Action);
    void EditValue(TOptionsItem_ *Item, QTreeWidgetItem *Row, const QPoint &Point);
    void EditItem(TOptionsItem_ *Item, QTreeWidgetItem *Row);
    void SetAllSame();
    void ShowLayersOrderPage(TOptionsItem_ *Key);

    void tvPrpChange();
    void lvPrpSelectItem();
    void tbEditClick();
    void tbAllSameClick();
    void tbUAClick() { MoveLayer(0); }
    void tbU1Click() { MoveLayer(1); }
    void tbD1Click() { MoveLayer(2); }
    void tbDAClick() { MoveLayer(3); }
    void rbLO1Click();
    void btHelpClick();
    void acUpExecute();
    void acSaveExecute();
    void acExitExecute();
    void acResetExecute();
    void acSaveAsDefaultExecute();

private:
    TOptionsItem_ *FLayersOrderValue = nullptr;
    TOptionsItem_ *FUseLayersOrderValue = nullptr;
    void FormCreate();
    QString Text(const QString &Key) const;
    void AddTreeNode(TOptionsItem_ *Item, QTreeWidgetItem *Parent);
    void AddRow(TOptionsItem_ *Item);
    TOptionsItem_ *SelectedKey() const;
    void SetModified(bool Value);
    void SetRowText(QTreeWidgetItem *Row, TOptionsItem_ *Item);
    void UpdateLayersButtons();
    void MoveLayer(int How);
    void RunKeyCommand(TOptionsItem_ *Key);
    void OpenKey(TOptionsItem_ *Key);
    void UpdateStatus();
    QIcon ImageOf(const TOptionsItem_ *Item) const;
    void SetValue(TOptionsItem_ *Item, QTreeWidgetItem *Row, const OleVariant &Value);
    void AddChoice(const QString &Caption, qint32 Value, bool Checked, const QString &Name = QString());
};

// Runs the dialog; true when the user closed it with OK or with the save-as-default button.
bool ShowProjectOptions(IProjectHost *Application, TMRProjectSettings_ *Settings, const QString &Title);
