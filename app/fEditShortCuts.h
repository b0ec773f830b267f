// The shortcut editor: the user picks an action by category, enters a key in the hot-key entry and assigns it (the
// action that had the key loses it), removes an action's shortcut or resets all shortcuts to the standard
// environment's. On closing, the changes go to the registry or, by the user's choice, into the project file.
#pragma once

#include "foundation/uActions.h"
#include "foundation/uClassesEx.h"

#include <QKeySequenceEdit>
#include <QList>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TMirel32_;

// The hot-key entry: takes one key with its modifiers (Shift, Ctrl, Alt) as a shortcut value; OnChange fires when
// the user enters a key, not when the value is set.
class THotKeyEdit : public QKeySequenceEdit {
    Q_OBJECT
public:
    explicit THotKeyEdit(QWidget *Parent);
    int HotKey() const { return FHotKey; }
    void SetHotKey(int Value);
    std::function<void()> OnChange;

protected:
    bool event(QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void keyReleaseEvent(QKeyEvent *Event) override;

private:
    int FHotKey = 0;
};

class TEditShortCustF : public TFormEx {
    Q_OBJECT
public:
    explicit TEditShortCustF(QWidget *Owner, TMirel32_ *Application);
    ~TEditShortCustF() override;

    QLabel *laGroups;
    QListWidget *lvGroups;           // the categories, then the All category
    QLabel *laCommands;
    QListWidget *lbCommands;         // the captions of the chosen category's actions
    QLabel *laDescription;
    QPlainTextEdit *mDescription;    // the chosen action's long hint
    QLabel *laShortCut;
    QLineEdit *eShortCut;            // the chosen action's shortcut
    QLabel *laEditShortCut;
    THotKeyEdit *hkShortCut;         // the entered shortcut
    QLabel *laHotKeyValue;           // the entered value as a decimal number
    QLabel *laCurrentShortCut;
    QLabel *laOwner;                 // the action that has the entered shortcut
    QPushButton *btAssign;
    QPushButton *btDelete;
    QPushButton *btReset;
    QLabel *laSaveTo;
    QComboBox *cbSaveTo;             // 0 registry, 1 project
    QPushButton *btClose;
    QPushButton *btHelp;

    qint32 HelpContext = 0;

    // Texts, categories and the first entries selected.
    void Fill();
    // The action selected in lbCommands; nil when none.
    TAction_ *SelectedAction() const;

    // The action loses its shortcut: when it has one, it becomes user-changed with shortcut 0 and Flag bit 0.
    static void ClearShortCut(TAction_ *Action);

    void lvGroupsChange();
    void lbCommandsChange();
    void hkShortCutChange();
    void btAssignClick();
    void btDeleteClick();
    void btResetClick();
    void btHelpClick();
    // The storage choice applied (after the form closed, whatever the button).
    void SaveChanges();

private:
    TMirel32_ *FApplication;
    TAcCategories FCategories;
    std::unique_ptr<TAcCategory> FAll;
    QList<TAcCategory *> FShownGroups;
    QList<TAction_ *> FShownCommands;

    QString Text(const char *Key) const;
    QString CategoryText(const TAction_ *Action) const;
    QString OwnerText(const TAction_ *Action) const;
    void ShowSelected();
    void ShowOwner();
};

// Creates the editor, shows it modally, stores the changes as chosen and frees it.
void EditShortCuts(QWidget *Owner, TMirel32_ *Application);
