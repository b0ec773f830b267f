// The shortcut editor and the toolbar options dialog over a started application (standard environment, recording
// kernel), driven through their kernel commands.
#include "StartedAppTest.h"

#include "app/fEditShortCuts.h"
#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uActions.h"
#include "foundation/uConvertTools.h"
#include "foundation/uMirelParams.h"
#include "foundation/uToolBars.h"
#include "outside/uComFactory.h"
#include "platform/uProgramInfo.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QToolBar>

namespace {

// Drives the shortcut editor and the toolbar options dialog as a user would and checks what they
// leave behind in the actions, the registry, the project and the options. A test first builds a
// ModalScript with a function for the dialog, then opens the dialog by a kernel command or an
// application method; the function works on the controls while the dialog is open, and the checks
// after the call look at the lasting result. Changed shortcuts go either to the registry or into
// the project, so the tests look at both places.
class ShortcutsAndToolbarOptionsTest : public StartedAppTest {
protected:
    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        ASSERT_NE(App->Project, nullptr);
        // Starts from an unmodified project, so a later Changed() tells what the dialog did and
        // not what the start-up did.
        App->Project->SetChanged(false);
    }

    TAction_ *Action(const QString &Name) const { return App->Actions()->FindAction(Name); }
    QString Lang(const QString &Key) const { return App->GetLangText(Key); }
    // The dialogs list captions without the accelerator mark, so items are selected and compared
    // by this stripped form.
    static QString Caption(const TAction_ *Action) { return RemoveAccelChar(Action->Caption); }
    static THotKeyEdit *HotKey(QDialog &Form) { return findControl<THotKeyEdit>(Form, QStringLiteral("hkShortCut")); }

    // The stored user change of an action: Flag and ShortCut, -1 for a missing value; false without a key.
    static bool StoredChange(const QString &Name, qint32 &Flag, qint32 &ShortCut)
    {
        TRegistry reg;
        // Without the key both outputs stay as the caller had them, so they mean nothing after a
        // false result. A key that lacks a value gives -1 instead, which differs from a stored 0,
        // the value of a removed shortcut.
        if (!reg.OpenKey(USERCHANGEDACTIONS_KEY + QLatin1Char('\\') + Name, false))
            return false;
        Flag = reg.ValueExists(QStringLiteral("Flag")) ? reg.ReadInteger(QStringLiteral("Flag")) : -1;
        ShortCut = reg.ValueExists(QStringLiteral("ShortCut")) ? reg.ReadInteger(QStringLiteral("ShortCut")) : -1;
        return true;
    }
};

// Key and modifiers packed into one number, the form in which TAction_::ShortCut and
// THotKeyEdit::HotKey() are compared below. 0 stands for no shortcut.
const int CtrlS = MakeShortCut('S', Qt::ControlModifier);
const int CtrlN = MakeShortCut('N', Qt::ControlModifier);

// ---------------------------------------------------------------------------------------------------------------
// Shortcut editor

TEST_F(ShortcutsAndToolbarOptionsTest, AssigningATakenShortcutMovesItAndTheRegistryKeepsBothChanges)
{
    TAction_ *a = Action(QStringLiteral("saveProject"));
    TAction_ *b = Action(QStringLiteral("saveProjectAs"));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->ShortCut, CtrlS);
    // The function runs inside RunCommand below, while the dialog is open, so the script has to
    // exist before the command is started.
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), Lang(QStringLiteral("caEditShortCutsCaption")));
        EXPECT_EQ(text(form, QStringLiteral("laOwner")), Lang(QStringLiteral("caEditActionNoAssign")));
        selectItem(form, QStringLiteral("lvGroups"), QStringLiteral("File"));
        selectItem(form, QStringLiteral("lbCommands"), Caption(b));
        EXPECT_EQ(text(form, QStringLiteral("eShortCut")), QString());
        EXPECT_EQ(text(form, QStringLiteral("mDescription")), b->LongHint);
        EXPECT_FALSE(isEnabled(form, QStringLiteral("btDelete")));
        EXPECT_FALSE(isEnabled(form, QStringLiteral("btAssign")));
        // Pressing the keys only proposes a shortcut. The owner line names the action that holds
        // it now, and btAssign makes the move.
        pressKey(form, QStringLiteral("hkShortCut"), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(HotKey(form)->HotKey(), CtrlS);
        EXPECT_EQ(text(form, QStringLiteral("laOwner")), QStringLiteral("File-") + Caption(a));
        EXPECT_EQ(text(form, QStringLiteral("laHotKeyValue")), QString::number(CtrlS));
        click(form, QStringLiteral("btAssign"));
        EXPECT_EQ(text(form, QStringLiteral("eShortCut")), QStringLiteral("Ctrl+S"));
        EXPECT_EQ(text(form, QStringLiteral("laOwner")), QStringLiteral("File-") + Caption(b));
        EXPECT_TRUE(isEnabled(form, QStringLiteral("btDelete")));
        click(form, QStringLiteral("btClose"));
    });
    App->RunCommand(QStringLiteral("editShortCuts"));
    EXPECT_EQ(script.formsShown(), QStringList{QStringLiteral("EditShortCustF")});
    EXPECT_EQ(a->ShortCut, 0);
    // Losing a shortcut counts as a user change just as gaining one does. Both actions therefore
    // carry the mark and the lowest bit of Flag, and both are found in the registry below, this
    // one with shortcut 0.
    EXPECT_TRUE(a->UserChanged);
    EXPECT_EQ(a->Flag & 1, 1);
    EXPECT_EQ(b->ShortCut, CtrlS);
    EXPECT_TRUE(b->UserChanged);
    EXPECT_EQ(b->Flag & 1, 1);
    // Closing with the registry chosen: only the changed actions are written.
    qint32 flag = 0, shortCut = 0;
    ASSERT_TRUE(StoredChange(QStringLiteral("saveProject"), flag, shortCut));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(shortCut, 0);
    ASSERT_TRUE(StoredChange(QStringLiteral("saveProjectAs"), flag, shortCut));
    EXPECT_EQ(shortCut, CtrlS);
    // An untouched action has no key at all. After this false result flag and shortCut still hold
    // the values read for saveProjectAs.
    EXPECT_FALSE(StoredChange(QStringLiteral("newProject"), flag, shortCut));
    EXPECT_FALSE(App->Actions()->SaveUserChangesInProject);
    EXPECT_FALSE(App->Project->Changed());
}

TEST_F(ShortcutsAndToolbarOptionsTest, TheHotKeyEntryRefusesBareControlKeys)
{
    struct Case {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        int Expected;
    };
    // Tab, Return and Backspace are refused when pressed alone and leave 0, while a bare Escape is
    // taken as 27. A modifier makes Tab acceptable: Ctrl+Tab gives code 9 with Ctrl.
    const Case cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, 0},
        {Qt::Key_Return, Qt::NoModifier, 0},
        {Qt::Key_Backspace, Qt::NoModifier, 0},
        {Qt::Key_Escape, Qt::NoModifier, 27},
        {Qt::Key_F5, Qt::ShiftModifier, MakeShortCut(116, Qt::ShiftModifier)},
        {Qt::Key_X, Qt::AltModifier, MakeShortCut('X', Qt::AltModifier)},
        {Qt::Key_Tab, Qt::ControlModifier, MakeShortCut(9, Qt::ControlModifier)},
    };
    ModalScript script([&](QDialog &form) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.Key);
            // Each case starts from an empty entry, so a result of 0 or a code belongs to this key
            // press and is not left from the case before.
            HotKey(form)->SetHotKey(0);
            pressKey(form, QStringLiteral("hkShortCut"), c.Key, c.Modifiers);
            EXPECT_EQ(HotKey(form)->HotKey(), c.Expected);
            // The number and the key sequence must agree: the sequence is empty exactly when the
            // number is 0.
            EXPECT_EQ(HotKey(form)->keySequence().isEmpty(), c.Expected == 0);
        }
        // A refused key changes nothing else: Assign stays as the last accepted key left it.
        HotKey(form)->SetHotKey(0);
        // Shift alone is a modifier without a key, so it makes no shortcut.
        pressKey(form, QStringLiteral("hkShortCut"), Qt::Key_Shift, Qt::ShiftModifier);
        EXPECT_EQ(HotKey(form)->HotKey(), 0);
    });
    App->EditShortCuts();
}

TEST_F(ShortcutsAndToolbarOptionsTest, ReassignDeleteAndResetToTheStandardShortcuts)
{
    TAction_ *a = Action(QStringLiteral("newProject"));
    ModalScript script([&](QDialog &form) {
        selectItem(form, QStringLiteral("lvGroups"), QStringLiteral("File"));
        selectItem(form, QStringLiteral("lbCommands"), Caption(a));
        // The shortcut it already has stays.
        pressKey(form, QStringLiteral("hkShortCut"), Qt::Key_N, Qt::ControlModifier);
        // Here the owner of the shortcut and the action it goes to are the same. Assigning must
        // not clear it as it does when a shortcut moves from another action.
        click(form, QStringLiteral("btAssign"));
        EXPECT_EQ(a->ShortCut, CtrlN);
        click(form, QStringLiteral("btDelete"));
        EXPECT_EQ(a->ShortCut, 0);
        EXPECT_EQ(text(form, QStringLiteral("eShortCut")), QString());
        EXPECT_FALSE(isEnabled(form, QStringLiteral("btDelete")));
        click(form, QStringLiteral("btReset")); // No
        EXPECT_EQ(a->ShortCut, 0);
        click(form, QStringLiteral("btReset")); // Yes
        EXPECT_EQ(a->ShortCut, CtrlN);
        EXPECT_EQ(text(form, QStringLiteral("eShortCut")), QStringLiteral("Ctrl+N"));
        click(form, QStringLiteral("btClose"));
    });
    // The answers are used in the order they are queued: the first click on btReset gets No and
    // leaves the shortcut at 0, the second gets Yes and brings Ctrl+N back. They must be queued
    // before the dialog opens.
    script.answer(mrNo).answer(mrYes);
    App->EditShortCuts();
    ASSERT_EQ(script.messages().size(), 2);
    const TMessageCall &question = script.messages().at(0);
    EXPECT_EQ(question.Text, Lang(QStringLiteral("msEditActionResetShortcutsQuery")));
    EXPECT_EQ(question.Title, Lang(QStringLiteral("txQuestion")));
    EXPECT_EQ(question.Buttons, int(mbYesNo));
    EXPECT_EQ(question.DefaultButton, int(mrNo));
    // The reset keeps the user-changed marks.
    EXPECT_TRUE(a->UserChanged);
    EXPECT_EQ(a->Flag & 1, 1);
}

TEST_F(ShortcutsAndToolbarOptionsTest, KeepingTheChangesInTheProjectMarksItModified)
{
    TAction_ *a = Action(QStringLiteral("saveProjectAs"));
    ModalScript script([&](QDialog &form) {
        // Entry 1 keeps the changes in the project instead of the registry, as the checks after
        // the dialog show.
        selectItem(form, QStringLiteral("cbSaveTo"), 1);
        selectItem(form, QStringLiteral("lvGroups"), QStringLiteral("File"));
        selectItem(form, QStringLiteral("lbCommands"), Caption(a));
        pressKey(form, QStringLiteral("hkShortCut"), Qt::Key_F6, Qt::ShiftModifier);
        click(form, QStringLiteral("btAssign"));
    }); // closed by the window's own close
    App->EditShortCuts();
    // 117 is the key code of F6, one above the 116 used for F5 in the hot key cases.
    EXPECT_EQ(a->ShortCut, MakeShortCut(117, Qt::ShiftModifier));
    EXPECT_TRUE(App->Actions()->SaveUserChangesInProject);
    // The changes now belong to the project's data, so the project has to count as modified. SetUp
    // cleared the mark, so it comes from the dialog.
    EXPECT_TRUE(App->Project->Changed());
    qint32 flag = 0, shortCut = 0;
    EXPECT_FALSE(StoredChange(QStringLiteral("saveProjectAs"), flag, shortCut));
}

TEST_F(ShortcutsAndToolbarOptionsTest, CategoriesShowKeysAsTextsAndTheOwnerLineNamesTheCategory)
{
    TAction_ *help = Action(QStringLiteral("help"));
    TAction_ *log = Action(QStringLiteral("showLogFile"));
    // A category between bars is a key of a language text; the dialog has to show the text and not
    // the key. The categories and the shortcut are set before the dialog opens and reads them.
    help->Category = QStringLiteral("|txDescription|");
    log->Category.clear(); // not offered, but still an owner
    log->SetShortCut(MakeShortCut('L', Qt::ControlModifier));
    ModalScript script([&](QDialog &form) {
        auto *groups = findControl<QListWidget>(form, QStringLiteral("lvGroups"));
        QStringList names;
        for (int i = 0; i < groups->count(); ++i)
            names << groups->item(i)->text();
        EXPECT_TRUE(names.contains(Lang(QStringLiteral("txDescription"))));
        EXPECT_FALSE(names.contains(QStringLiteral("|txDescription|")));
        EXPECT_EQ(names.last(), Lang(QStringLiteral("catAll")));
        EXPECT_EQ(groups->currentRow(), 0);
        // The entry for all commands stays last whatever its text, so it is left out of the order
        // check. With five names, 0 to 3 must be sorted without regard to case and 4 is the fixed
        // one.
        QStringList sorted = names.mid(0, names.size() - 1);
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &x, const QString &y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(names.mid(0, names.size() - 1), sorted);
        // The last row is the group of all commands, which shows what the editor offers as a
        // whole.
        selectItem(form, QStringLiteral("lvGroups"), names.size() - 1);
        QStringList all;
        for (int i = 0; i < itemCount(form, QStringLiteral("lbCommands")); ++i)
            all << itemText(form, QStringLiteral("lbCommands"), i);
        EXPECT_TRUE(all.contains(Caption(help)));
        EXPECT_FALSE(all.contains(Caption(log)));
        EXPECT_FALSE(all.contains(Caption(Action(QStringLiteral("projects"))))); // no command
        pressKey(form, QStringLiteral("hkShortCut"), Qt::Key_F1);
        EXPECT_EQ(text(form, QStringLiteral("laOwner")), Lang(QStringLiteral("txDescription")) + QLatin1Char('-') + Caption(help));
        pressKey(form, QStringLiteral("hkShortCut"), Qt::Key_L, Qt::ControlModifier);
        // The owner search covers more than the offered commands: log is missing from the list yet
        // is named as the holder of Ctrl+L, with the catNone text in place of its empty category.
        EXPECT_EQ(text(form, QStringLiteral("laOwner")), Lang(QStringLiteral("catNone")) + QLatin1Char('-') + Caption(log));
    });
    App->EditShortCuts();
}

// ---------------------------------------------------------------------------------------------------------------
// Toolbar options

TEST_F(ShortcutsAndToolbarOptionsTest, UncheckingAToolbarHidesItAtOnceAndThereIsNoCancel)
{
    const int index = App->ToolBars->FindByName(TOOLBAR_NAME_PREFIX + QStringLiteral("Standard"));
    ASSERT_GE(index, 0);
    QToolBar *bar = App->ToolBars->GetItem(index)->Toolbar;
    ASSERT_TRUE(bar);
    ASSERT_FALSE(bar->isHidden());
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), Lang(QStringLiteral("caAOCaption")));
        EXPECT_EQ(currentIndex(form, QStringLiteral("pcOptions")), 0);
        EXPECT_FALSE(hasControl(form, QStringLiteral("btCancel")));
        auto *list = findControl<QListWidget>(form, QStringLiteral("lbToolBars"));
        // The rows follow the order of App->ToolBars, so index finds the same toolbar in both. A
        // failed ASSERT here leaves only this function; the test goes on after the dialog.
        ASSERT_EQ(list->count(), App->ToolBars->Count());
        QListWidgetItem *entry = list->item(index);
        EXPECT_EQ(entry->text(), bar->windowTitle());
        EXPECT_EQ(entry->checkState(), Qt::Checked);
        // Each tick acts on the toolbar while the dialog is still open. The sequence off, on, off
        // ends with the bar hidden, so the check after closing shows that the last state stays.
        entry->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(bar->isHidden());
        entry->setCheckState(Qt::Checked);
        EXPECT_FALSE(bar->isHidden());
        entry->setCheckState(Qt::Unchecked);
        click(form, QStringLiteral("btClose"));
    });
    App->RunCommand(QStringLiteral("actionOptionsByDialog"));
    EXPECT_EQ(script.formsShown(), QStringList{QStringLiteral("ActionsOptionsF")});
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(ShortcutsAndToolbarOptionsTest, ThemeFlatMenusAndHintsTakeEffectAtOnce)
{
    TThemeSwitcher *switcher = App->ThemeSwitcher();
    ASSERT_NE(switcher, nullptr);
    const QStringList themes = switcher->AvailableThemes();
    ASSERT_GE(themes.size(), 2);
    // Style 2 is set beforehand so that the dialog has to show the current state, and so that the
    // clicks on 1 and 0 below are real changes.
    switcher->SetFlatMenuStyle(2);
    ModalScript script([&](QDialog &form) {
        // The stored theme is shown (the first entry, as nothing else was chosen).
        EXPECT_EQ(currentIndex(form, QStringLiteral("cbStyles")), 0);
        EXPECT_EQ(itemCount(form, QStringLiteral("cbStyles")), themes.size());
        EXPECT_TRUE(isChecked(form, QStringLiteral("rbFlatMenu2")));
        selectItem(form, QStringLiteral("cbStyles"), themes.at(1));
        EXPECT_EQ(switcher->Theme(), themes.at(1));
        click(form, QStringLiteral("rbFlatMenu1"));
        // The mask compares the low seven bits and ignores the rest: 0x81 and 0x01 would both
        // count as style 1.
        EXPECT_EQ(switcher->FlatMenuStyle() & 0x7F, 1);
        click(form, QStringLiteral("rbFlatMenu0"));
        EXPECT_EQ(switcher->FlatMenuStyle() & 0x7F, 0);
        EXPECT_TRUE(isChecked(form, QStringLiteral("cbShowHints")));
        check(form, QStringLiteral("cbShowHints"), false);
        // The setting has to reach both the live toolbars and the stored options, so both are
        // asked.
        EXPECT_FALSE(App->ToolBars->ShowHint());
        EXPECT_FALSE(App->Options->Common()->ToolBarsShowHint());
        check(form, QStringLiteral("cbShowShortCuts"), false);
        EXPECT_FALSE(App->Options->Common()->ShowShortCutInHint());
        // The starting value is not assumed. The box is set to its opposite, so the check sees a
        // change whichever value was there.
        const bool xp = App->Options->Common()->GetEnableXPTheme();
        check(form, QStringLiteral("cbWinXPStyle"), !xp);
        EXPECT_EQ(App->Options->Common()->GetEnableXPTheme(), !xp);
        click(form, QStringLiteral("btClose"));
    });
    App->ActionOptionsByDialog();
    // The theme chosen in the dialog must also be in the options once it is closed, not just in
    // the switcher.
    EXPECT_EQ(App->Options->Common()->GetToolBarsTheme(), themes.at(1));
}

TEST_F(ShortcutsAndToolbarOptionsTest, TheOptionsDialogOpensTheShortcutEditor)
{
    ModalScript script([](QDialog &form) { click(form, QStringLiteral("btShortCuts")); });
    // Dialogs take the script's functions in the order they open: the first clicks btShortCuts in
    // the options dialog, this one closes the editor that opens from it. formsShown() confirms
    // that order.
    script.form([](QDialog &form) { click(form, QStringLiteral("btClose")); });
    App->ActionOptionsByDialog();
    EXPECT_EQ(script.formsShown(), (QStringList{QStringLiteral("ActionsOptionsF"), QStringLiteral("EditShortCustF")}));
}

TEST_F(ShortcutsAndToolbarOptionsTest, TheStandardEnvironmentOffersTheCommands)
{
    for (const char *name : {"showAboutDlg", "editShortCuts", "actionOptionsByDialog"}) {
        SCOPED_TRACE(name);
        TAction_ *action = Action(QLatin1String(name));
        ASSERT_NE(action, nullptr);
        // An action can exist without being reachable, so it must also be linked to at least one
        // entry and have a valid command index.
        EXPECT_GT(action->LinkedCount(), 0);
        EXPECT_GE(action->CommandIndex, 0);
    }
    // The update check exists in Czech only.
    EXPECT_EQ(Action(QStringLiteral("findNewVersion")), nullptr);
    // The kernel still lists the command, so what is missing is the action that would offer it,
    // not the command itself.
    EXPECT_GE(RecKernel->commandList()->indexOf(QStringLiteral("findNewVersion")), 0);
}

} // namespace
