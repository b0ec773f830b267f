// The user toolbar editor: the user picks actions by category and composes the user toolbar's list, and chooses
// where it is kept (the registry or the project file).
#pragma once

#include "foundation/uActions.h"
#include "foundation/uClassesEx.h"
#include "foundation/uUserToolBar.h"

#include <QList>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TEditToolBarF : public TFormEx {
    Q_OBJECT
public:
    explicit TEditToolBarF(QWidget *Owner);
    ~TEditToolBarF() override;

    QLabel *laGroups;
    QListWidget *lvGroups;          // the categories, then "all"
    QLabel *laCommands;
    QListWidget *lbCommands;        // the actions of the chosen category, by caption
    QLabel *laDescription;
    QPlainTextEdit *mDescription;   // the chosen action's long hint
    QListWidget *lbUserToolBar;     // the user toolbar's entries: category - caption
    QPushButton *btAdd;
    QPushButton *btDelete;
    QPushButton *btDeleteAll;
    QLabel *laSaveTo;
    QComboBox *cbSaveTo;            // 0 registry, 1 project
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    qint32 HelpContext = 0;

    // Fills the form from the application's action registry, the list and the storage choice.
    void Fill(IActionsApplication *Application, const TUserToolbarList &List, qint32 Choice);

    // The result of OK.
    TUserToolbarList ResultList;
    qint32 ResultChoice = utsRegistry;

private:
    IActionsApplication *FApplication = nullptr;
    ComPtr<IMRLanguageManager> FLanguage;
    TAcCategories FCategories;
    std::unique_ptr<TAcCategory> FAll;
    QList<TAcCategory *> FShownGroups;   // rows of lvGroups
    QList<TAction_ *> FShownCommands;    // rows of lbCommands
    QList<TAction_ *> FEntries;          // rows of lbUserToolBar

    void SetTexts();
    QString CategoryText(const TAction_ *Action) const;
    QString EntryText(const TAction_ *Action) const;
    void AddEntry(TAction_ *Action);
    void UpdateButtons();

    void lvGroupsChange();
    void lbCommandsChange();
    void btAddClick();
    void btDeleteClick();
    void btDeleteAllClick();
    void btOKClick();
    void btCancelClick();
    void btHelpClick();
};

// Runs the editor; on OK the list and the choice are replaced (true). With choice 1 the project is marked modified.
bool EditUserToolBar(QWidget *Owner, IActionsApplication *Application, TUserToolbarList &List, qint32 &Choice);
