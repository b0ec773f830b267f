/*
 * Checks the shortcut side of the action registry: converting between text, numbers and Qt keys,
 * looking actions up by key or command, keeping user changes, and the keyboard hook. A shortcut is
 * a single number, a key code with modifier flags, and 0 stands for none. The Shortcuts tests work
 * on loaded actions and on the registry key USERCHANGEDACTIONS_KEY, which they share and which
 * SetUp deletes before each test. The KeyboardHook tests send key strokes to an edit in a real
 * window and record which keys the kernel is offered and which actions run. The hook outlives the
 * registry object that started it, so each test has to end with it stopped.
 */
#include "ActionsTestSupport.h"
#include "platform/uRegistry.h"
#include "support/TestUi.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <memory>

TEST(ShortcutText, ReadsAnyOrderAndCaseAndWritesTheFixedOrder)
{
    // Each row is read from Text to Value, and Value is then written back as Written. Reading
    // takes any case and order, and "^" for Ctrl; writing puts Shift before Ctrl before Alt. For
    // example "alt+CTRL+f5" becomes the two flags plus 116 and is written "Ctrl+Alt+F5". A missing
    // or unknown key makes the whole text 0, modifiers included.
    struct {
        const char *Text;
        int Value;
        const char *Written;
    } cases[] = {
        {"Ctrl+Shift+A", scShift | scCtrl | 'A', "Shift+Ctrl+A"},
        {"^S", scCtrl | 'S', "Ctrl+S"},
        {"ctrl+s", scCtrl | 'S', "Ctrl+S"},
        {"alt+CTRL+f5", scCtrl | scAlt | 116, "Ctrl+Alt+F5"},
        {"Shift+Ins", scShift | 45, "Shift+Ins"},
        {"Del", 46, "Del"},
        {"F24", 135, "F24"},
        {"BkSp", 8, "BkSp"},
        {"Ctrl+PgDn", scCtrl | 34, "Ctrl+PgDn"},
        {"Ctrl+Num +", scCtrl | 107, "Ctrl+Num +"},
        {"Ctrl+-", scCtrl | 189, "Ctrl+-"},
        {"0", '0', "0"},
        {"", 0, ""},
        {"Ctrl+", 0, ""},
        {"Ctrl+Banana", 0, ""},
        {"Shift", 16, "Shift"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TextToShortCut(QLatin1String(c.Text)), c.Value);
        EXPECT_EQ(ShortCutToText(c.Value), QLatin1String(c.Written));
    }
    // A numeric-pad digit is written as the digit and reads back as the main keyboard's digit.
    EXPECT_EQ(ShortCutToText(scCtrl | 101), QStringLiteral("Ctrl+5"));
    // So the way through text is not always reversible: 101 from the numeric pad comes back as 53,
    // the main keyboard's 5.
    EXPECT_EQ(TextToShortCut(QStringLiteral("Ctrl+5")), scCtrl | '5');
    EXPECT_EQ(ShortCutToText(255), QString()); // a key without a name
    // Key codes have to fit in one byte below the modifier flags. 256 does not, and the result is
    // 0 rather than Ctrl alone.
    EXPECT_EQ(MakeShortCut(256, Qt::ControlModifier), 0);
    // Qt's keypad flag has no counterpart in the shortcut number and is dropped.
    EXPECT_EQ(MakeShortCut('A', Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier), scShift | scAlt | 'A');

    // Qt keys and shortcut values.
    EXPECT_EQ(ShortCutToKeySequence(scShift | scCtrl | 'A'), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(ShortCutToKeySequence(116), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(ShortCutToKeySequence(13), QKeySequence()); // Enter alone is no shortcut
    // Qt reports the character typed, an exclamation mark, while shortcuts name the key itself, so
    // Shift+1 has to lead back to the key 1.
    EXPECT_EQ(QtKeyToKeyCode(Qt::Key_Exclam, Qt::ShiftModifier), '1');
    // The keypad flag decides between two codes for one digit: 103 here, against 55 for the 7 of
    // the main row. Enter gives 13 with the flag as well.
    EXPECT_EQ(QtKeyToKeyCode(Qt::Key_7, Qt::KeypadModifier), 103);
    EXPECT_EQ(QtKeyToKeyCode(Qt::Key_Enter, Qt::KeypadModifier), 13);
    EXPECT_EQ(QtKeyToKeyCode(Qt::Key_Launch0, Qt::NoModifier), 0);
}

TEST(ShortcutText, PlainShortcutsAreThoseWithoutCtrlAltOrFunctionKeys)
{
    // Shift does not stop a shortcut from being plain. Ctrl, Alt or one of the keys such as F5
    // does, but F13 no longer counts as such a key.
    EXPECT_TRUE(IsPlainShortCut(0));
    EXPECT_TRUE(IsPlainShortCut('A'));
    EXPECT_TRUE(IsPlainShortCut(46));
    EXPECT_TRUE(IsPlainShortCut(scShift | 45));
    EXPECT_FALSE(IsPlainShortCut(scCtrl | 'C'));
    EXPECT_FALSE(IsPlainShortCut(scAlt | 'X'));
    EXPECT_FALSE(IsPlainShortCut(116));
    EXPECT_FALSE(IsPlainShortCut(scShift | 116));
    EXPECT_TRUE(IsPlainShortCut(124)); // F13
    // 0 is valid because it means no shortcut. Bare key codes from 1 are refused up to 20, which
    // covers Enter at 13; 21 is the first one accepted.
    EXPECT_TRUE(IsValidShortCut(0));
    EXPECT_FALSE(IsValidShortCut(13));
    EXPECT_FALSE(IsValidShortCut(20));
    EXPECT_TRUE(IsValidShortCut(21));
}

namespace {
// The set covers each case the tests need: Ctrl, Alt and function keys, plain keys, Ctrl+C used
// twice, and acNone without a shortcut. It serves both as the loaded actions and as the standard
// actions of a project.
const QString Commands = QStringLiteral(R"(<A>
    <Action Name="acCopy" Command="copy" ShortCut="Ctrl+C">Copy</Action>
    <Action Name="acExit" Command="exit" ShortCut="Alt+X">Exit</Action>
    <Action Name="acRefresh" Command="refresh" ShortCut="F5">Refresh</Action>
    <Action Name="acAll" Command="all" ShortCut="Shift+F5">All</Action>
    <Action Name="acDelete" Command="delete" ShortCut="Del">Delete</Action>
    <Action Name="acPaste" Command="paste" ShortCut="Shift+Ins">Paste</Action>
    <Action Name="acAdd" Command="add" ShortCut="A">Add</Action>
    <Action Name="acRedraw" Command="redraw" ShortCut="Ctrl+Alt+F5">Redraw</Action>
    <Action Name="acSecond" Command="second" ShortCut="Ctrl+C">Second</Action>
    <Action Name="acNone" Command="none">None</Action>
  </A>)");

// Loads the common actions and removes stored user changes first, so that no test sees what an
// earlier one wrote to the registry.
class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadActions(actions, Commands);
        TRegistry reg;
        reg.DeleteKey(USERCHANGEDACTIONS_KEY);
    }
    // Returns null for an unknown name, and most callers use the result unchecked, so the name has
    // to be one from Commands.
    TAction_ *Find(const char *name) { return actions.FindAction(QLatin1String(name)); }
    TActions_ actions;
};
} // namespace

TEST_F(Shortcuts, LookupsByShortcutAndCommand)
{
    EXPECT_EQ(actions.FindByShortCut(scCtrl | 'C'), Find("acCopy")); // the first of two
    // 0 means no shortcut, so it must not find acNone, whose shortcut is 0.
    EXPECT_EQ(actions.FindByShortCut(0), nullptr);
    EXPECT_EQ(actions.FindByShortCut(scCtrl | 'Z'), nullptr);

    // Starting at -1 shows that zeros found later were really written.
    qint32 shift = -1;
    qint32 key = -1;
    // The first argument chooses how modifiers are expressed: with 1, Ctrl is 1 and Alt is 4; with
    // 0, Shift is 4 and Ctrl is 8. The same number 4 therefore means different keys in the two
    // forms.
    EXPECT_EQ(actions.ShortcutForCommand(1, QStringLiteral("redraw"), shift, key), S_OK);
    EXPECT_EQ(key, 116);
    EXPECT_EQ(shift, 5); // Ctrl 1 + Alt 4
    EXPECT_EQ(actions.ShortcutForCommand(0, QStringLiteral("redraw"), shift, key), S_OK);
    EXPECT_EQ(shift, 8); // key-state flags: Ctrl 8; Alt cannot be expressed
    EXPECT_EQ(actions.ShortcutForCommand(0, QStringLiteral("paste"), shift, key), S_OK);
    EXPECT_EQ(key, 45);
    EXPECT_EQ(shift, 4);
    // A known command without a shortcut succeeds with zeros; only an unknown command is an error.
    EXPECT_EQ(actions.ShortcutForCommand(1, QStringLiteral("none"), shift, key), S_OK);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(actions.ShortcutForCommand(1, QStringLiteral("unknown"), shift, key), E_INVALIDARG);

    QString command;
    // The reverse direction with the same two forms: 5 is Ctrl plus Alt, and 116 is F5.
    EXPECT_EQ(actions.CommandNameByShortcut(1, 5, 116, command), S_OK);
    EXPECT_EQ(command, QStringLiteral("redraw"));
    // Ctrl+C belongs to two actions, and the first one loaded answers here too.
    EXPECT_EQ(actions.CommandNameByShortcut(0, 8, 'C', command), S_OK);
    EXPECT_EQ(command, QStringLiteral("copy"));
    EXPECT_EQ(actions.CommandNameByShortcut(0, 4, 45, command), S_OK);
    EXPECT_EQ(command, QStringLiteral("paste"));
    // Key 0 is refused, so it cannot be answered with the command that has no shortcut.
    EXPECT_EQ(actions.CommandNameByShortcut(0, 0, 0, command), E_INVALIDARG);
    EXPECT_EQ(actions.CommandNameByShortcut(1, 1, 'Q', command), E_INVALIDARG);
}

TEST_F(Shortcuts, ShortcutsReachTheItemsOnlyWhenValidAndPlainOnesCanBeSuspended)
{
    QMenu menu;
    QStringList changed;
    actions.OnChange = [&changed](TAction_ *a) { changed << a->Name; };
    // Every action gets exactly one item, which the helper below relies on when it takes the first
    // linked control and casts it to QAction.
    for (int i = 0; i < actions.GetCount(); ++i)
        actions.GetAction(i)->LinkControl(menu.addAction(QString()));
    auto item = [](TAction_ *a) { return static_cast<QAction *>(a->LinkedControls().at(0)); };

    // Plain keys such as Del or A are taken from the items, so they are free for typing; shortcuts
    // with Ctrl, Alt or a function key stay. acAll stays because of F5, not because of Shift.
    actions.SuspendPlainShortCuts();
    for (const char *kept : {"acCopy", "acExit", "acRefresh", "acAll", "acRedraw"})
        EXPECT_FALSE(item(Find(kept))->shortcut().isEmpty()) << kept;
    for (const char *removed : {"acDelete", "acPaste", "acAdd"})
        EXPECT_TRUE(item(Find(removed))->shortcut().isEmpty()) << removed;
    EXPECT_EQ(Find("acDelete")->ShortCut, 46); // the actions keep their shortcuts
    actions.RestoreShortCuts();
    EXPECT_EQ(item(Find("acDelete"))->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(item(Find("acPaste"))->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Insert));

    // A refused value (Enter alone) is stored with the action, its items show none.
    TAction_ *copy = Find("acCopy");
    copy->LongHint = QStringLiteral("new hint");
    // 13 is below the accepted range. The action keeps the number all the same, so field and items
    // differ on purpose until a valid shortcut is set.
    copy->SetShortCut(13);
    EXPECT_EQ(copy->ShortCut, 13);
    EXPECT_TRUE(item(copy)->shortcut().isEmpty());
    EXPECT_EQ(item(copy)->statusTip(), QStringLiteral("new hint")); // hints are set again
    copy->SetShortCut(scCtrl | 'K');
    EXPECT_EQ(item(copy)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    // Only the two SetShortCut calls are reported; suspending and restoring are not changes of the
    // action.
    EXPECT_EQ(changed, (QStringList{"acCopy", "acCopy"}));
    // Changes the items but not the action, so it can be undone: -1 puts the action's own shortcut
    // back.
    copy->ApplyShortCutToLinked(scAlt | 'K');
    EXPECT_EQ(item(copy)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_K));
    EXPECT_EQ(copy->ShortCut, scCtrl | 'K');
    copy->ApplyShortCutToLinked(-1);
    EXPECT_EQ(item(copy)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));

    // An item changed behind its action's back (its keys, or the number kept with them) gets the action's again.
    item(copy)->setShortcut(QKeySequence(Qt::Key_F9));
    actions.RestoreShortCuts();
    EXPECT_EQ(item(copy)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    // The keys are right and only the stored number is wrong, so RestoreShortCuts may not decide
    // by comparing the keys alone.
    item(copy)->setProperty("ShortCut", 0);
    actions.RestoreShortCuts();
    EXPECT_EQ(ControlShortCut(item(copy)), scCtrl | 'K');
}

TEST_F(Shortcuts, UserChangesGoToTheRegistryAndComeBackAtTheNextLoad)
{
    TAction_ *copy = Find("acCopy");
    copy->SetShortCut(scCtrl | 'K');
    // Bit 0 of Flag says that the shortcut was changed. Saving needs both a Flag other than 0 and
    // the UserChanged mark; acAdd and acRefresh below each have just one of the two.
    copy->Flag = 1;
    copy->SetUserChanged(true);
    TAction_ *exit = Find("acExit");
    exit->Flag = 2; // changed, but not its shortcut
    exit->SetUserChanged(true);
    Find("acAdd")->Flag = 1; // not marked as changed: not written
    TAction_ *refresh = Find("acRefresh");
    refresh->SetUserChanged(true); // Flag 0: not written
    actions.SaveUserChangesToRegistry();

    TRegistry reg(true);
    ASSERT_TRUE(reg.OpenKeyReadOnly(USERCHANGEDACTIONS_KEY));
    QStringList keys = reg.GetKeyNames();
    // Sorted because the comparison should not depend on the order in which the registry lists its
    // subkeys.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"acCopy", "acExit"}));
    // A key is already open, so the leading backslash is needed to start from the root again
    // instead of below it.
    ASSERT_TRUE(reg.OpenKeyReadOnly(QLatin1Char('\\') + USERCHANGEDACTIONS_KEY + QStringLiteral("\\acExit")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Flag")), 2);
    // Flag 2 lacks bit 0, so the shortcut itself is not stored.
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("ShortCut")));
    reg.CloseKey();
    {
        // Further subkeys: one without "Flag", one of an action this project lacks, one with a value of a wrong type.
        TRegistry w;
        // This entry has a shortcut but no Flag, and loading must leave acDelete at its own 46.
        w.OpenKey(USERCHANGEDACTIONS_KEY + QStringLiteral("\\acDelete"), true);
        w.WriteInteger(QStringLiteral("ShortCut"), scCtrl | 'D');
        w.OpenKey(QLatin1Char('\\') + USERCHANGEDACTIONS_KEY + QStringLiteral("\\acElsewhere"), true);
        w.WriteInteger(QStringLiteral("Flag"), 1);
        w.OpenKey(QLatin1Char('\\') + USERCHANGEDACTIONS_KEY + QStringLiteral("\\acPaste"), true);
        // Flag is written as text here, while loading expects an integer; the entry then counts as
        // Flag 0 instead of stopping the load.
        w.WriteString(QStringLiteral("Flag"), QStringLiteral("1"));
    }

    // A second registry object with the same actions stands for the next program start; the only
    // way the changes can reach it is through the stored key.
    TActions_ next;
    LoadActions(next, Commands);
    next.LoadUserChangesFromRegistry();
    EXPECT_EQ(next.FindAction(QStringLiteral("acCopy"))->ShortCut, scCtrl | 'K');
    EXPECT_TRUE(next.FindAction(QStringLiteral("acCopy"))->UserChanged);
    EXPECT_EQ(next.FindAction(QStringLiteral("acCopy"))->Flag, 1);
    // The shortcut is the one from the XML, as none was stored, but Flag and mark come back and
    // would be saved again.
    EXPECT_EQ(next.FindAction(QStringLiteral("acExit"))->ShortCut, scAlt | 'X');
    EXPECT_EQ(next.FindAction(QStringLiteral("acExit"))->Flag, 2);
    EXPECT_TRUE(next.FindAction(QStringLiteral("acExit"))->UserChanged);
    EXPECT_EQ(next.FindAction(QStringLiteral("acDelete"))->ShortCut, 46); // no "Flag": Flag 0
    EXPECT_FALSE(next.FindAction(QStringLiteral("acDelete"))->UserChanged);
    EXPECT_EQ(next.FindAction(QStringLiteral("acPaste"))->Flag, 0);
    EXPECT_FALSE(next.FindAction(QStringLiteral("acAdd"))->UserChanged);
    TRegistry check(true);
    // Entries of actions that are not loaded must survive, since they may belong to another
    // project.
    EXPECT_TRUE(check.KeyExists(QLatin1Char('\\') + USERCHANGEDACTIONS_KEY + QStringLiteral("\\acElsewhere")));

    // Without the key nothing changes.
    check.CloseKey();
    {
        TRegistry w;
        w.DeleteKey(USERCHANGEDACTIONS_KEY);
    }
    TActions_ fresh;
    LoadActions(fresh, Commands);
    fresh.LoadUserChangesFromRegistry();
    // The shortcut from the XML stands, so a missing key is an ordinary case and not an error.
    EXPECT_EQ(fresh.FindAction(QStringLiteral("acCopy"))->ShortCut, scCtrl | 'C');
}

TEST_F(Shortcuts, TheRegistryWinsOverTheProjectForTheActionsItHolds)
{
    {
        // The block ends the writer's life before anything is loaded. It stores Ctrl+Q for acCopy,
        // which the project below wants to be Ctrl+P.
        TRegistry w;
        w.OpenKey(USERCHANGEDACTIONS_KEY + QStringLiteral("\\acCopy"), true);
        w.WriteInteger(QStringLiteral("Flag"), 1);
        w.WriteInteger(QStringLiteral("ShortCut"), scCtrl | 'Q');
    }
    // Four kinds of entry: acCopy clashes with the registry, acExit is known to the project only,
    // acNone has a Flag without bit 0, and the last has no name and has to be passed over.
    const QDomDocument project = ParseXml(QStringLiteral(R"(<Project><Actions><Standard/><UserChanged>
        <Action Name="acCopy" Flag="1" ShortCut="Ctrl+P"/>
        <Action Name="acExit" Flag="1" ShortCut="Shift+Ctrl+E"/>
        <Action Name="acNone" Flag="2"/>
        <Action Flag="1" ShortCut="F2"/>
      </UserChanged></Actions></Project>)"));
    const QDomDocument standard = ParseXml(Commands);
    TActions_ loaded;
    loaded.LoadFromXML(project.elementsByTagName(QStringLiteral("Actions")),
                       standard.elementsByTagName(QStringLiteral("Action")));
    // The project's change is in force first. The registry wins merely by being read afterwards,
    // so the two loads must keep this order.
    EXPECT_EQ(loaded.FindAction(QStringLiteral("acCopy"))->ShortCut, scCtrl | 'P');
    loaded.LoadUserChangesFromRegistry();
    EXPECT_EQ(loaded.FindAction(QStringLiteral("acCopy"))->ShortCut, scCtrl | 'Q'); // the registry's change wins
    EXPECT_EQ(loaded.FindAction(QStringLiteral("acExit"))->ShortCut, scShift | scCtrl | 'E'); // only the project's
    EXPECT_EQ(loaded.FindAction(QStringLiteral("acNone"))->Flag, 2);
    EXPECT_EQ(loaded.FindAction(QStringLiteral("acNone"))->ShortCut, 0);

    // Saving the project keeps the changes it holds (they are marked as changed and stay in the project).
    EXPECT_TRUE(loaded.SaveUserChangesInProject);
    QDomDocument out;
    QDomElement userChanged = out.createElement(QStringLiteral("UserChanged"));
    out.appendChild(userChanged);
    loaded.SaveUserChangesToXML(userChanged);
    QStringList written;
    // Turns each element into Name=Flag/ShortCut, with a dash where the attribute is missing, so
    // that absent and empty can be told apart.
    for (QDomElement e = userChanged.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        written << e.attribute(QStringLiteral("Name")) + QLatin1Char('=') + e.attribute(QStringLiteral("Flag")) +
                       QLatin1Char('/') + (e.hasAttribute(QStringLiteral("ShortCut")) ? e.attribute(QStringLiteral("ShortCut")) : QStringLiteral("-"));
    // acCopy is written with Ctrl+Q, the value now in force, not the Ctrl+P it was loaded with.
    // acNone has no shortcut attribute because its Flag is 2, and the nameless entry is gone.
    EXPECT_EQ(written, (QStringList{"acCopy=1/Ctrl+Q", "acExit=1/Shift+Ctrl+E", "acNone=2/-"}));
    loaded.SaveUserChangesToXML(QDomElement()); // no node: nothing
}

TEST_F(Shortcuts, TheStandardShortcutsCanBeRestored)
{
    TAction_ *copy = Find("acCopy");
    copy->SetShortCut(scCtrl | 'K');
    copy->Flag = 1;
    copy->SetUserChanged(true);
    // Neither Flag nor mark is set here, yet the shortcut is reset below: restoring goes by the
    // names in the list, not by what was marked as changed.
    Find("acAdd")->SetShortCut(scCtrl | 'N');
    // One valid shortcut, one that is refused because Tab alone is no shortcut, and one for an
    // action that does not exist and is skipped.
    const QDomDocument standard = ParseXml(QStringLiteral(R"(<A>
        <Action Name="acCopy" ShortCut="Ctrl+C"/>
        <Action Name="acAdd" ShortCut="Tab"/>
        <Action Name="acMissing" ShortCut="F9"/>
      </A>)"));
    // The same call that reads user changes, given the standard actions instead. The elements have
    // no Flag, and their shortcuts are applied all the same, unlike entries in the registry.
    actions.LoadUserChangesFromXML(standard.elementsByTagName(QStringLiteral("Action")));
    EXPECT_EQ(copy->ShortCut, scCtrl | 'C');
    EXPECT_TRUE(copy->UserChanged); // the marks stay
    EXPECT_EQ(copy->Flag, 1);
    EXPECT_EQ(Find("acAdd")->ShortCut, 0); // a refused standard value gives none
}

TEST_F(Shortcuts, AnActionNameNeverReachesIntoAnotherRegistryKey)
{
    // The raw string keeps the backslashes, so the name looks like a path leading out of the key
    // that holds the changes.
    LoadActions(actions, QStringLiteral(R"(<A><Action Name="..\..\Options" Command="x">X</Action></A>)"));
    TAction_ *odd = actions.FindAction(QStringLiteral("..\\..\\Options"));
    ASSERT_NE(odd, nullptr);
    odd->Flag = 1;
    odd->SetUserChanged(true);
    actions.SaveUserChangesToRegistry();
    TRegistry reg(true);
    EXPECT_FALSE(reg.KeyExists(USERCHANGEDACTIONS_KEY + QStringLiteral("\\..")));
    // No other action is marked as changed and SetUp removed the key, so refusing this one name
    // means that nothing is created at all.
    EXPECT_FALSE(reg.KeyExists(USERCHANGEDACTIONS_KEY));
}

// ---------------------------------------------------------------------------------------------------------------
// The keyboard hook

namespace {
// Joins a test application with a kernel, a registry of three actions, a listener that sees the
// offered keys, and a window with a menu and an edit. What happens to a key shows in three places:
// the listener's Offered, ran, and the text of the edit.
class KeyboardHook : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry keeps to the application it is given here, and the application is told
        // about the registry in turn. A test that destroys the registry has to clear that second
        // link.
        actions = std::make_unique<TActions_>(&app);
        app.Registry = actions.get();
        LoadActions(*actions, QStringLiteral(R"(<A>
            <Action Name="acOpen" Command="open" ShortCut="Ctrl+O">Open</Action>
            <Action Name="acRefresh" Command="refresh" ShortCut="F5">Refresh</Action>
            <Action Name="acAdd" Command="add" ShortCut="A">Add</Action>
          </A>)"));
        listener = ComPtr<TKeyOfferListener>(new TKeyOfferListener);
        // The cookie is the only handle for removing the listener again in TearDown.
        cookie = app.KernelObject->addListener(listener.get());

        window = std::make_unique<QMainWindow>();
        edit = new QLineEdit(window.get());
        edit->setObjectName(QStringLiteral("edit"));
        window->setCentralWidget(edit);
        QMenu *file = window->menuBar()->addMenu(QStringLiteral("File"));
        // acAdd is left out on purpose: its key A is a known shortcut, but no item can run it, so
        // a passed key reaches the edit.
        for (const char *name : {"acOpen", "acRefresh"}) {
            QAction *item = file->addAction(QString());
            actions->FindAction(QLatin1String(name))->LinkControl(item);
            // Linking has just copied the action's disabled state, and Qt does not fire the
            // shortcut of a disabled item.
            item->setEnabled(true);
            QObject::connect(item, &QAction::triggered, [this, name] { ran << QLatin1String(name); });
        }
        window->show();
        // Shortcuts and typed text need an active window with the focus in the edit; the events
        // are processed so that this is in place before the first key.
        QApplication::setActiveWindow(window.get());
        edit->setFocus();
        processEvents();
    }
    // The hook would otherwise stay installed for the tests that follow. The check is needed
    // because a test may already have destroyed the registry.
    void TearDown() override
    {
        if (actions)
            actions->StopHookShortcuts();
        app.KernelObject->removeListener(cookie);
    }

    // Sends press and release to the edit, so an item's shortcut can take the key before the edit
    // would type it.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(edit, Qt::Key(key), modifiers);
    }

    // Declared first and so destroyed last: the registry, listener and window that depend on it
    // are gone by then.
    TTestActionsApp app;
    std::unique_ptr<TActions_> actions;
    ComPtr<TKeyOfferListener> listener;
    quint32 cookie = 0;
    std::unique_ptr<QMainWindow> window;
    QLineEdit *edit = nullptr;
    QStringList ran;
};
} // namespace

TEST_F(KeyboardHook, StartsAndStopsOnce)
{
    // Both calls return 0 when they did something and 1 when there was nothing to do, here because
    // no hook had been started.
    EXPECT_EQ(actions->StopHookShortcuts(), 1);
    EXPECT_EQ(actions->StartHookShortcuts(), 0);
    EXPECT_TRUE(actions->HookInstalled);
    EXPECT_TRUE(ShortcutHookActive());
    EXPECT_EQ(actions->StartHookShortcuts(), 1);
    EXPECT_EQ(actions->StopHookShortcuts(), 0);
    EXPECT_FALSE(ShortcutHookActive());
    EXPECT_EQ(actions->StopHookShortcuts(), 1);

    // A registry made later starts without the hook and takes over the one that is installed.
    EXPECT_EQ(actions->StartHookShortcuts(), 0);
    {
        TActions_ later;
        EXPECT_FALSE(later.HookInstalled);
        EXPECT_EQ(TActions_::Current(), &later);
        // 0 and not 1, although a hook is installed: what counts is whether this registry has
        // started it.
        EXPECT_EQ(later.StartHookShortcuts(), 0);
        EXPECT_EQ(later.StopHookShortcuts(), 0);
    }
    // The newest registry became the current one, and its end leaves none; the older one still
    // exists but is not put back. The hook is gone as well, since the later registry stopped the
    // shared one.
    EXPECT_EQ(TActions_::Current(), nullptr);
    EXPECT_FALSE(ShortcutHookActive());
}

TEST_F(KeyboardHook, ShortcutKeysAreOfferedToTheKernelFirst)
{
    // Without the hook the shortcut runs and the kernel is not asked.
    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(ran, QStringList{"acOpen"});
    EXPECT_TRUE(listener->Offered.isEmpty());

    ASSERT_EQ(actions->StartHookShortcuts(), 0);
    // Forgets what ran before the hook was started, so the lists below hold only keys that went
    // through it.
    app.KernelObject->ClearCalls();
    ran.clear();
    // The kernel takes F5: the action does not run and the key goes nowhere else.
    listener->Takes = [](qint32, qint32 keyCode) { return keyCode == 116; };
    Press(Qt::Key_F5);
    EXPECT_TRUE(ran.isEmpty());
    // The kernel passes Ctrl+O on: it runs once; it was offered once, with the window and the modifier mask.
    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(ran, QStringList{"acOpen"});
    // Pairs of modifier mask and key code: F5 without modifiers, then Ctrl as 1 with O. Both are
    // listed, as a key is recorded whether or not the kernel takes it.
    EXPECT_EQ(listener->Offered, (QList<QPair<qint32, qint32>>{{0, 116}, {1, 'O'}}));
    EXPECT_EQ(app.KernelObject->CallsOf(QStringLiteral("offerKey")),
              (QStringList{"offerKey(4711, 0, 116)", "offerKey(4711, 1, 79)"}));
    // A key that is no action's shortcut is not offered and reaches the edit.
    Press(Qt::Key_Q);
    // Still the two keys from before: the hook looks for an action with this shortcut first and
    // asks the kernel only if there is one.
    EXPECT_EQ(listener->Offered.size(), 2);
    EXPECT_EQ(edit->text(), QStringLiteral("q"));
    // A plain key the kernel takes does not reach the edit either; passed on, the edit types it.
    listener->Takes = [](qint32, qint32 keyCode) { return keyCode == 'A'; };
    // A is acAdd's shortcut, so it is offered, and being taken it must not be typed.
    Press(Qt::Key_A);
    EXPECT_EQ(edit->text(), QStringLiteral("q"));
    EXPECT_EQ(listener->Offered.size(), 3);
    // Without a handler the listener takes nothing, so the next A is offered and passed on.
    listener->Takes = nullptr;
    Press(Qt::Key_A);
    EXPECT_EQ(edit->text(), QStringLiteral("qa"));
    // Passing A on ran nothing, because acAdd has no menu item.
    EXPECT_EQ(ran, QStringList{"acOpen"});

    // A failing kernel lets the key pass.
    app.KernelObject->FailOn.insert(QStringLiteral("offerKey"));
    ran.clear();
    Press(Qt::Key_F5);
    EXPECT_EQ(ran, QStringList{"acRefresh"});
    app.KernelObject->FailOn.clear();

    // Without a kernel, and once the registry is gone, keys pass unchanged.
    app.WithKernel = false;
    ran.clear();
    Press(Qt::Key_F5);
    EXPECT_EQ(ran, QStringList{"acRefresh"});
    // The kernel is back, so in the next step the missing registry is the only reason for a key
    // not being offered.
    app.WithKernel = true;
    const int offered = listener->Offered.size();
    // Destroyed and cleared together, so the application does not hand out a pointer to a dead
    // registry while the hook is still active.
    actions.reset();
    app.Registry = nullptr;
    Press(Qt::Key_F5);
    EXPECT_EQ(listener->Offered.size(), offered);
    EXPECT_TRUE(ShortcutHookActive()); // the hook stays until a registry stops it
    // TearDown can no longer stop the hook, as its registry is gone. A new one takes it over and
    // removes it, which keeps it from reaching later tests.
    TActions_ next;
    EXPECT_EQ(next.StartHookShortcuts(), 0);
    EXPECT_EQ(next.StopHookShortcuts(), 0);
    EXPECT_FALSE(ShortcutHookActive());
}
