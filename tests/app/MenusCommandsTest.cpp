// The application's menus and popups built from XML, the commands its actions run and the action states, with a
// recording kernel in place of the kernel.
#include "AppTestSupport.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "datatree/uDataTree.h"
#include "mapwindows/uMapWindows.h"
#include "project/uCategories.h"
#include "foundation/uActions.h"
#include "foundation/uImages.h"
#include "foundation/uMessagesList.h"
#include "foundation/uMirelParams.h"
#include "foundation/uPopupMenus.h"
#include "foundation/uToolBars.h"
#include "outside/uComFactory.h"
#include "support/ModalScript.h"
#include "transfers/uSymbolLibs.h"

#include <QDockWidget>
#include <QDomDocument>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>

namespace {

// A small environment: three actions, a main menu with the bad elements the loaders must skip, two definitions of
// one popup.
const char *const TestEnvironment = R"(<?xml version="1.0"?>
<Project>
  <Actions>
    <Action Name="ok" Command="okCmd">Ok</Action>
    <Action Name="fails" Command="failCmd">Fails</Action>
    <Action Name="level2" Command="level2Cmd">Level 2</Action>
    <Action Name="levelAny" Command="levelAnyCmd">Level any</Action>
    <Action Name="level3" Command="level3Cmd">Level 3</Action>
    <Action Name="mode" Command="modeCmd">Mode</Action>
    <Action Name="check" Command="checkCmd" CheckBox="1">Check</Action>
    <Action Name="recent" List="projects">Recent</Action>
  </Actions>
  <Menu>
    <MainMenu>
      <Separator/>
      <Submenu Caption="First">
        <Item Action="ok"/>
        <Item Action="nosuchaction"/>
        <Separator/>
        <Item Action="recent"/>
        <Item List="nosuchlist"/>
        <Bogus Action="ok"/>
      </Submenu>
      <Submenu Caption="Dropped" Action="nosuchaction">
        <Item Action="ok"/>
        <Submenu Caption="Nested"><Item Action="check"/></Submenu>
      </Submenu>
      <Submenu Caption="Empty"><Separator/></Submenu>
    </MainMenu>
    <PopupMenus>
      <PopupMenu Name="twice"><Item Action="ok"/></PopupMenu>
      <PopupMenu Name="TWICE"><Item Action="fails"/></PopupMenu>
      <PopupMenu Window="windowMap"><Item Action="ok"/></PopupMenu>
      <PopupMenu><Item Action="ok"/></PopupMenu>
      <PopupMenu Name="nothing"/>
    </PopupMenus>
  </Menu>
</Project>
)";

// The fixture runs a TMirel32_ on a real main window, with a recording kernel put in place of the
// kernel class. SetUp installs that kernel, registers the commands named in TestEnvironment and
// makes the window. The application itself exists only after a test calls Start, because the
// environment document has to be chosen first. BarTitles, Action and the App pointer therefore
// need Start to have run.
class MenusCommandsTest : public AppTest {
protected:
    // Holds env.xml, the run log and the exported toolbar layout, so a test leaves nothing behind
    // once the fixture is destroyed.
    QTemporaryDir Dir;
    ComPtr<TRecordingKernel> RecKernel{new TRecordingKernel};
    std::unique_ptr<TComClassOverride> KernelOverride;
    std::unique_ptr<TMainF> Main;
    std::unique_ptr<TMirel32_> App;
    ComPtr<TMirel32> Automation{new TMirel32};
    // The ID that SetUp gives modeCmd. SetUp reads it once, so a change made in a test body comes
    // too late to have an effect.
    qint32 StaysActiveLevel = 3;

    void SetUp() override
    {
        AppTest::SetUp();
        ComPtr<TRecordingKernel> kernel = RecKernel;
        // The lambda holds its own reference to the kernel and returns the same object at each
        // call, so the commands registered below on RecKernel are those the application finds.
        // ObjectPaths compares against the same IMirelKernel cast.
        KernelOverride = std::make_unique<TComClassOverride>(
            PROGID_MRKERNEL, [kernel] { return ComPtr<IUnknown>(static_cast<IMirelKernel *>(kernel.get())); });
        const ComPtr<IMRCommandManager> manager = RecKernel->commandManager();
        // Registers a command that does nothing but return Result, and for a nonzero Result also
        // sets the error text that the message list is expected to show. Id acts as the command's
        // level, and Stays marks a command that remains active after it ran.
        const auto add = [&manager](const QString &Name, qint32 Id, qint32 Result, bool Stays = false) {
            TKernelCommand command;
            command.Name = Name;
            command.ID = Id;
            command.StaysActive = Stays;
            // Result is captured by value because the command is stored and run long after this
            // call has returned.
            command.Execute = [Result](qint32, QString &Error) {
                if (Result != 0)
                    Error = QStringLiteral("disk full");
                return Result;
            };
            manager->registerCommand(command);
        };
        // Only failCmd fails, with code 5. The IDs -1, 2 and 3 are chosen for
        // StatesFollowTheKernelAndTheActiveCommandLevel, where modeCmd stays active at level 3 and
        // the others are enabled or disabled against it.
        add(QStringLiteral("okCmd"), -1, 0);
        add(QStringLiteral("failCmd"), -1, 5);
        add(QStringLiteral("level2Cmd"), 2, 0);
        add(QStringLiteral("levelAnyCmd"), -1, 0);
        add(QStringLiteral("level3Cmd"), 3, 0);
        add(QStringLiteral("modeCmd"), StaysActiveLevel, 0, true);
        TKernelCommand check;
        check.Name = QStringLiteral("checkCmd");
        check.Execute = [](qint32, QString &) { return 0; };
        // Reads the fixture's member at each evaluation, so a test can change the reported state
        // after SetUp by assigning Checked.
        check.Checked = [this] { return Checked; };
        manager->registerCommand(check);
        Main = std::make_unique<TMainF>();
    }

    void TearDown() override
    {
        // App was given a raw pointer to Main in Start, so it must be destroyed while the window
        // still exists.
        App.reset();
        Main.reset();
        // The override is static and outlives the fixture; left set, it would point the next test
        // at a file in a directory that is gone.
        TMirel32_::DefaultProjectFileOverride.clear();
        AppTest::TearDown();
    }

    // What checkCmd reports as its checked state; true unless a test changes it.
    bool Checked = true;

    // Starts with the given environment document (empty: the standard environment next to the program).
    void Start(const QByteArray &Environment)
    {
        if (Environment.isEmpty()) {
            TMirel32_::DefaultProjectFileOverride.clear();
        } else {
            const QString file = Dir.filePath(QStringLiteral("env.xml"));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(Environment);
            f.close();
            // Must be set before the TMirel32_ below is constructed, as the menus are expected to
            // be there as soon as Start returns.
            TMirel32_::DefaultProjectFileOverride = file;
        }
        // The log path is quoted because a temporary directory may have spaces in its name.
        // NamedObjectStore reads this log back.
        auto params = std::make_unique<TMirelParams_>(
            QStringLiteral("mirel32 /logfile \"%1\" ").arg(Dir.filePath(QStringLiteral("run.log"))),
            QStringLiteral("mirel32"));
        App = std::make_unique<TMirel32_>(Main.get(), std::move(params), nullptr, ComPtr<IDispatch>(Automation));
        // The automation object is made before the application and handed to its constructor, so
        // the link back to the application can be set only now.
        Automation->SetApplication(App.get());
        App->Loading = false;
    }

    // Titles of the visible bar entries. Hidden menus are left out here but still count in
    // MainMenuBar->actions(), which matters to tests that pick a menu by index.
    QStringList BarTitles() const
    {
        QStringList titles;
        for (QAction *item : Main->MainMenuBar->actions())
            if (item->isVisible())
                titles << item->text();
        return titles;
    }

    // Item texts in menu order with "-" for a separator. Disabled and hidden items are included,
    // so a comparison with this list also catches surplus entries.
    static QStringList Texts(QMenu *Menu)
    {
        QStringList texts;
        for (QAction *item : Menu->actions())
            texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return texts;
    }

    TAction_ *Action(const QString &Name) const { return App->Actions()->FindAction(Name); }
};

TEST_F(MenusCommandsTest, MainMenuSkipsBadElementsAndHoistsNestedSubmenusOfADroppedOne)
{
    Start(TestEnvironment);
    // "Dropped" goes, its nested submenu lands in the bar; "Empty" holds only a separator and is hidden.
    EXPECT_EQ(BarTitles(), (QStringList{QStringLiteral("First"), QStringLiteral("Nested")}));
    QMenu *first = Main->MainMenuBar->actions().at(0)->menu();
    ASSERT_NE(first, nullptr);
    // Of the six children of "First", three survive: the ok item, the separator and the recent
    // item. The unknown action, the unknown list and the unknown element are skipped without
    // stopping the load. The list item is a placeholder until the menu is about to show.
    EXPECT_EQ(Texts(first), (QStringList{QStringLiteral("Ok"), QStringLiteral("-"), QStringLiteral("<projects>")}));
    EXPECT_EQ(ActionOfControl(first->actions().at(0)), Action(QStringLiteral("ok")));
    EXPECT_EQ(ControlTag(first->actions().at(2)), -2);
}

TEST_F(MenusCommandsTest, ProjectsListShowsTheRecentProjectsOrEmpty)
{
    Start(TestEnvironment);
    QMenu *first = Main->MainMenuBar->actions().at(0)->menu();
    // Qt emits this signal just before a menu opens. Emitting it by hand fills the lists without
    // putting a menu on the screen.
    emit first->aboutToShow();
    QStringList texts = Texts(first);
    // Still three entries: Ok, the separator, and one disabled "empty" item where the placeholder
    // stood.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.at(2), App->GetLangText(QStringLiteral("miEmpty")));
    EXPECT_FALSE(first->actions().at(2)->isEnabled());

    const QString a = MakeFile(QStringLiteral("a.mpr"));
    const QString b = MakeFile(QStringLiteral("b.mpr"));
    // b is added before a, yet a is expected at &0: the project added last comes first. With Ok
    // and the separator the two projects make four entries.
    App->Options->Common()->ClosedData()->AddProject(b);
    App->Options->Common()->ClosedData()->AddProject(a);
    emit first->aboutToShow();
    texts = Texts(first);
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts.at(2), QStringLiteral("&0   ") + a);
    EXPECT_EQ(texts.at(3), QStringLiteral("&1   ") + b);
    // Opened again, the list is replaced, not appended.
    emit first->aboutToShow();
    EXPECT_EQ(Texts(first).size(), 4);
}

TEST_F(MenusCommandsTest, PopupsByNameAndByWindowKind)
{
    Start(TestEnvironment);
    TPopupMenuList *popups = App->PopupMenus();
    // A popup without Name and Window, and one without children, are refused.
    EXPECT_EQ(popups->Count(), 2);
    // The window kind is matched without regard to case; the environment spells it windowMap.
    TPopupMenuEx *map = App->GetWindowPopupMenu(QStringLiteral("WINDOWMAP"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Texts(map), QStringList{QStringLiteral("Ok")});
    const int twice = popups->IndexOfName(QStringLiteral("twice"));
    ASSERT_GE(twice, 0);
    // "twice" and "TWICE" are one popup, since names ignore case. The second definition adds its
    // items after those of the first, which is why five PopupMenu elements leave a count of 2.
    EXPECT_EQ(Texts(popups->GetItem(twice)), (QStringList{QStringLiteral("Ok"), QStringLiteral("Fails")}));
    EXPECT_EQ(App->GetWindowPopupMenu(QStringLiteral("windowDB")), nullptr);
}

TEST_F(MenusCommandsTest, RunActionReportsAFailingCommandAndLeavesItsStates)
{
    Start(TestEnvironment);
    TAction_ *fails = Action(QStringLiteral("fails"));
    // Forced off so that an evaluation would show: the kernel would enable this action, so finding
    // it still disabled afterwards proves that a failing command does not refresh its states.
    fails->ForceEnabled(false);
    const int before = App->MessageList->Count();
    App->RunAction(fails);
    ASSERT_EQ(App->MessageList->Count(), before + 1);
    // Index 0 is the newest message; the failure of noSuchCommand further down is read from the
    // same place.
    const TMessageItem_ *message = App->MessageList->GetItem(0);
    // The command's name and the error text set by its Execute, joined by a carriage return and
    // line feed.
    EXPECT_EQ(message->Text, QStringLiteral("Error in command failCmd\r\ndisk full"));
    EXPECT_EQ(message->Caption, App->GetLangText(QStringLiteral("txError")));
    EXPECT_FALSE(fails->Enabled);
    EXPECT_EQ(App->LastAction, fails);

    // A command nobody registered reports the same way; RunCommand answers the kernel's code.
    EXPECT_NE(App->RunCommand(QStringLiteral("noSuchCommand")), 0);
    EXPECT_TRUE(App->MessageList->GetItem(0)->Text.startsWith(QStringLiteral("Error in command noSuchCommand\r\n")));

    // A command that succeeds has its states evaluated at once.
    TAction_ *ok = Action(QStringLiteral("ok"));
    ok->ForceEnabled(false);
    App->RunAction(ok);
    EXPECT_TRUE(ok->Enabled);
    // Two failures gave two messages; the successful command added none.
    EXPECT_EQ(App->MessageList->Count(), before + 2);
}

TEST_F(MenusCommandsTest, StatesFollowTheKernelAndTheActiveCommandLevel)
{
    Start(TestEnvironment);
    // Clearing the flag asks for an evaluation. UpdateActions then evaluates the states and sets
    // it again, so a test must clear it before each pass it wants to see.
    App->ActionsUpdated = false;
    App->UpdateActions();
    EXPECT_TRUE(App->ActionsUpdated);
    EXPECT_TRUE(Action(QStringLiteral("check"))->Checked);
    EXPECT_TRUE(Action(QStringLiteral("level2"))->Enabled);

    // A command of level 3 stays active.
    App->RunAction(Action(QStringLiteral("mode")));
    ASSERT_EQ(App->ActiveCommandLevel(), 3);
    App->ActionsUpdated = false;
    App->UpdateActions();
    // With level 3 active, the command with ID 2 is disabled, while ID -1 and ID 3 stay enabled.
    // The recent action has a list and no command, and the active level does not disable it.
    const struct {
        const char *Name;
        bool Enabled;
    } cases[] = {{"level2", false}, {"levelAny", true}, {"level3", true}, {"recent", true}};
    for (const auto &c : cases)
        EXPECT_EQ(Action(QString::fromLatin1(c.Name))->Enabled, c.Enabled) << c.Name;
}

TEST_F(MenusCommandsTest, UpdateByNameTouchesOnlyTheNamedActions)
{
    Start(TestEnvironment);
    App->ActionsUpdated = false;
    // Differs from the state Start may have left, so the check action can end up unchecked only if
    // the update by name asks the command again.
    Checked = false;
    for (const char *name : {"ok", "check", "level2"})
        Action(QString::fromLatin1(name))->ForceEnabled(false);
    App->UpdateActionsByName({QStringLiteral("check"), QStringLiteral("ok")});
    EXPECT_TRUE(Action(QStringLiteral("ok"))->Enabled);
    EXPECT_TRUE(Action(QStringLiteral("check"))->Enabled);
    EXPECT_FALSE(Action(QStringLiteral("check"))->Checked);
    // level2 was forced off like the others, and a full pass would have enabled it; it stays off
    // because it was not named.
    EXPECT_FALSE(Action(QStringLiteral("level2"))->Enabled);
    // A partial update must not mark the states as done, otherwise the pending full pass would be
    // lost for the remaining actions.
    EXPECT_FALSE(App->ActionsUpdated);
}

TEST_F(MenusCommandsTest, EnableApplicationDisablesWithTheHourglassAndRestores)
{
    Start(TestEnvironment);
    App->ActionsUpdated = false;
    App->UpdateActions();
    const qint32 cursor = ScreenCursor();
    // Argument 2 disables the application and argument 3, below, enables it again.
    App->EnableApplication(2);
    EXPECT_FALSE(App->Enabled());
    EXPECT_EQ(ScreenCursor(), qint32(crHourGlass));
    EXPECT_FALSE(Action(QStringLiteral("ok"))->Enabled);
    EXPECT_FALSE(Main->MainMenuBar->isEnabled());
    // While disabled nothing is evaluated.
    App->ActionsUpdated = false;
    App->UpdateActions();
    EXPECT_FALSE(Action(QStringLiteral("ok"))->Enabled);

    App->EnableApplication(3);
    EXPECT_TRUE(App->Enabled());
    EXPECT_EQ(ScreenCursor(), cursor);
    EXPECT_TRUE(Action(QStringLiteral("ok"))->Enabled);
    // The flag was cleared while the application was disabled and nothing in the test evaluates
    // after that, so enabling must have run the evaluation itself.
    EXPECT_TRUE(App->ActionsUpdated);
    EXPECT_TRUE(Main->MainMenuBar->isEnabled());
}

TEST_F(MenusCommandsTest, StandardEnvironmentGivesTheMenusPopupsAndToolbar)
{
    // An empty document selects the standard environment, so this test checks the content of that
    // file as well as the loader.
    Start(QByteArray());
    // Every menu of the bar has an accelerator.
    EXPECT_EQ(BarTitles(), (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Data"),
                                        QStringLiteral("&View"), QStringLiteral("&Map"), QStringLiteral("&Window"),
                                        QStringLiteral("&Tools"), QStringLiteral("&Help")}));
    for (const char *kind : {"windowMap", "windowMapLegend", "windowDataTree", "windowDB", "WindowMessagesList",
                             "windowMain", "windowToolBars", "windowPreview"})
        EXPECT_NE(App->GetWindowPopupMenu(QString::fromLatin1(kind)), nullptr) << kind;
    EXPECT_GE(App->ToolBars->FindByName(TOOLBAR_NAME_PREFIX + QStringLiteral("Standard")), 0);

    TActions_ *actions = App->Actions();
    // Guards the loop below, which would pass without checking anything if no actions were loaded.
    ASSERT_GT(actions->GetCount(), 10);
    for (int i = 0; i < actions->GetCount(); ++i) {
        const TAction_ *a = actions->GetAction(i);
        // A leading '|' marks a language key, as in the "|txError|" caption of TPopupListener.
        // Finding one here means that the text was never translated.
        EXPECT_FALSE(a->Caption.isEmpty() || a->Caption.startsWith(QLatin1Char('|'))) << a->Name.toStdString();
        EXPECT_FALSE(a->LongHint.startsWith(QLatin1Char('|'))) << a->Name.toStdString();
        // An image is optional, but an action that names one must have it resolved to an image
        // object with a valid index.
        if (!a->Image.isEmpty()) {
            ASSERT_NE(a->ImageObject, nullptr) << a->Name.toStdString();
            EXPECT_GE(a->ImageObject->ImageIndex, 0) << a->Name.toStdString();
        }
    }
    const struct {
        const char *Name;
        const char *ShortCut;
    } shortcuts[] = {{"newProject", "Ctrl+N"}, {"openProject", "Ctrl+O"}, {"saveProject", "Ctrl+S"}, {"help", "F1"}};
    for (const auto &s : shortcuts)
        EXPECT_EQ(Action(QString::fromLatin1(s.Name))->ShortCut, TextToShortCut(QString::fromLatin1(s.ShortCut)))
            << s.Name;

    // The panel commands the application has run through the kernel.
    const bool hidden = Main->tbMessageList->isHidden();
    App->RunAction(Action(QStringLiteral("showMessageList")));
    EXPECT_NE(Main->tbMessageList->isHidden(), hidden);
}

TEST_F(MenusCommandsTest, MalformedEnvironmentPiecesAreRefused)
{
    Start(TestEnvironment);
    QDomDocument doc;
    // The popup's children are each malformed: a submenu without caption or items, items with a
    // missing or empty action, a separator that carries an action. The popup itself is still
    // accepted, while an element of another name and a null element are refused.
    ASSERT_TRUE(doc.setContent(QByteArray("<r><PopupMenu Name='x'><Submenu/><Item/><Item Action=''/>"
                                          "<Separator Action='ok'/></PopupMenu><Other/></r>")));
    const QDomElement popup = doc.documentElement().firstChildElement();
    EXPECT_TRUE(App->LoadPopupMenusFromXML(popup));
    EXPECT_FALSE(App->LoadPopupMenusFromXML(doc.documentElement().lastChildElement()));
    EXPECT_FALSE(App->LoadPopupMenusFromXML(QDomElement()));
    EXPECT_FALSE(App->LoadMainMenuFromXML(QDomElement()));
    EXPECT_FALSE(App->LoadSubmenuFromXML(doc.documentElement(), nullptr, true));
    // An unknown name opens nothing, so no last popup is recorded.
    App->ShowPopupMenuByName(QStringLiteral("no such popup"), 0, 0, nullptr, OleVariant());
    EXPECT_EQ(App->LastPopup.data(), nullptr);
}

// Adds two kernel items to every popup (flags of the given length) and records the clicks.
class TPopupListener : public TComObject, public IMRKernelListener {
public:
    // Two captions and two images are always supplied, so any value other than 2 makes the arrays
    // unequal in length.
    qint32 FlagCount = 2;
    QStringList Clicks;
    // Args works both ways: for "popupMenu" the listener fills elements 4 to 6 with captions,
    // images and flags, and the application reads them back. For "popupItemClick" it carries the
    // popup's context, the item's index and the popup counter, recorded as
    // "context/index/counter".
    void kernelCall(const QString &Operation, QList<OleVariant> &Args) override
    {
        if (Operation == QLatin1String("popupItemClick")) {
            Clicks << QStringLiteral("%1/%2/%3").arg(Args[0].AsString()).arg(Args[1].AsInteger()).arg(Args[2].AsInteger());
            return;
        }
        if (Operation != QLatin1String("popupMenu"))
            return;
        // A tab separates the caption from its hint, and a caption between bars is a language key
        // that the application translates.
        Args[4] = OleVariant::FromStringList({QStringLiteral("Kernel one\tits hint"), QStringLiteral("|txError|")});
        Args[5] = OleVariant::FromStringList({QStringLiteral("nosuchimage"), QString()});
        // The bounds are inclusive, so a count of 2 gives elements 0 and 1.
        OleVariant flags = OleVariant::CreateArray(0, FlagCount - 1, VT_UI4);
        // Flags of 3 make the first item enabled and checked; 0 leaves the others disabled, as the
        // test below expects.
        for (qint32 i = 0; i < FlagCount; ++i)
            flags.PutElement(i, OleVariant::FromUI4(i == 0 ? 3 : 0));
        Args[6] = flags;
    }
};

TEST_F(MenusCommandsTest, KernelItemsOfPopups)
{
    Start(TestEnvironment);
    ComPtr<TPopupListener> listener(new TPopupListener);
    RecKernel->addListener(listener.get());
    TPopupMenuEx *map = App->GetWindowPopupMenu(QStringLiteral("windowMap"));
    ASSERT_NE(map, nullptr);

    // The context value given here is expected back as the first part of the recorded click.
    App->ShowPopupMenu(map, 5, 5, OleVariant(QStringLiteral("ctx")));
    ASSERT_EQ(Texts(map), (QStringList{QStringLiteral("Ok"), QStringLiteral("Kernel one"),
                                       App->GetLangText(QStringLiteral("txError"))}));
    QAction *kernelItem = map->actions().at(1);
    EXPECT_TRUE(kernelItem->isEnabled());
    EXPECT_TRUE(kernelItem->isChecked());
    EXPECT_EQ(kernelItem->toolTip(), QStringLiteral("its hint"));
    EXPECT_FALSE(map->actions().at(2)->isEnabled());
    map->hide();
    // QAction::trigger does nothing on a disabled action, so the item is enabled by hand to get
    // its click through.
    map->actions().at(2)->setEnabled(true);
    map->actions().at(2)->trigger();
    // The second kernel item reports index 1: kernel items count from 0 and the popup's own "Ok"
    // is not counted.
    EXPECT_EQ(listener->Clicks, QStringList{QStringLiteral("ctx/1/%1").arg(App->PopupCounter)});

    // Shown again, the kernel items are replaced, not added twice; arrays of unequal lengths add none and the
    // popup still opens with its own items.
    listener->FlagCount = 3;
    App->ShowPopupMenu(map, 5, 5, OleVariant());
    EXPECT_EQ(Texts(map), QStringList{QStringLiteral("Ok")});
    EXPECT_TRUE(map->isVisible());
    map->hide();
}

TEST_F(MenusCommandsTest, WindowsAndToolbarsLists)
{
    Start(QByteArray());
    // The index counts the menus of the standard environment in bar order from 0: 5 is &Window and
    // 3 is &View. Reordering that file's menus breaks this test.
    const auto menuOf = [this](int Index) { return Main->MainMenuBar->actions().at(Index)->menu(); };
    QMenu *window = menuOf(5);
    App->AddToWindowList(App->DataTree.get());
    emit window->aboutToShow();
    QAction *tree = window->actions().last();
    EXPECT_EQ(tree->text(), App->DataTree->Caption());
    // Hidden first, so that the panel can be showing afterwards only because the list entry
    // brought it back.
    Main->tbDataTree->hide();
    tree->trigger();
    EXPECT_FALSE(Main->tbDataTree->isHidden());
    // The toolbar buttons' list menus fill alike; their names are compared with case.
    EXPECT_EQ(App->GetListMenu(QStringLiteral("Windows")), nullptr);
    QMenu *buttonList = App->GetListMenu(QStringLiteral("windows"));
    ASSERT_NE(buttonList, nullptr);
    emit buttonList->aboutToShow();
    EXPECT_EQ(Texts(buttonList), QStringList{App->DataTree->Caption()});
    // So do the list items of the windows' popup menus when they are shown.
    TPopupMenuEx *legend = App->GetWindowPopupMenu(QStringLiteral("windowMapLegend"));
    ASSERT_NE(legend, nullptr);
    App->ShowPopupMenu(legend, 5, 5, OleVariant());
    // The legend's commands come first, the list of windows last.
    const QStringList legendTexts = Texts(legend);
    ASSERT_FALSE(legendTexts.isEmpty());
    EXPECT_EQ(legendTexts.last(), App->DataTree->Caption());
    EXPECT_TRUE(legendTexts.contains(Action(QStringLiteral("legendItemMoveUp"))->Caption));
    legend->hide();

    QMenu *view = menuOf(3);
    emit view->aboutToShow();
    QToolBar *standard = Main->findChild<QToolBar *>(TOOLBAR_NAME_PREFIX + QStringLiteral("Standard"));
    ASSERT_NE(standard, nullptr);
    QAction *entry = view->actions().last();
    EXPECT_EQ(entry->text(), standard->windowTitle());
    // The entry toggles its toolbar, which is showing at this point, so one trigger hides it.
    entry->trigger();
    EXPECT_TRUE(standard->isHidden());
    // A toolbar without a caption is listed by its name, not as an empty line.
    auto *untitled = new QToolBar(Main.get());
    App->ToolBars->Register(untitled, QStringLiteral("tbKernelTools"));
    emit view->aboutToShow();
    EXPECT_EQ(view->actions().last()->text(), QStringLiteral("tbKernelTools"));
}

TEST_F(MenusCommandsTest, ToolbarLayoutExportAndImport)
{
    Start(QByteArray());
    QToolBar *standard = Main->findChild<QToolBar *>(TOOLBAR_NAME_PREFIX + QStringLiteral("Standard"));
    ASSERT_NE(standard, nullptr);
    const QString exported = Dir.filePath(QStringLiteral("layout"));
    {
        // The script answers modal dialogs in the order in which the answers were queued. The
        // block ends its life before the second script is made below.
        ModalScript script;
        script.cancelFile();
        EXPECT_EQ(App->ExportToolbarsPosition(), 1);
        script.file(exported);
        EXPECT_EQ(App->ExportToolbarsPosition(), 0);
        // Index 1 because the cancelled dialog was recorded too, at index 0.
        EXPECT_EQ(script.fileDialogs().at(1).Filter, QStringLiteral("xml|*.xml"));
    }
    // The name was chosen without an extension, and the export added ".xml".
    QFile file(exported + QStringLiteral(".xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(file.readAll()));
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("ToolBars"));

    // Hidden, then imported back: visible again.
    standard->setVisible(false);
    const QString noToolbars = MakeFile(QStringLiteral("other.xml"), "<Other><X/></Other>");
    const QString broken = MakeFile(QStringLiteral("broken.xml"), "<ToolBars>\n<ToolBar>\n");
    ModalScript script;
    // One answer for each of the three imports below; their order must match the order of the
    // calls.
    script.file(noToolbars).file(broken).file(exported + QStringLiteral(".xml"));
    EXPECT_EQ(App->ImportToolbarsPosition(), 1);
    EXPECT_TRUE(standard->isHidden());
    EXPECT_EQ(App->ImportToolbarsPosition(), 1);
    // Two imports have failed but only one message was shown: a well-formed file with another root
    // element is refused silently, a file that does not parse is reported.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages().at(0).Text.contains(QStringLiteral("\r\nline: 3\r\n")))
        << script.messages().at(0).Text.toStdString();
    EXPECT_EQ(App->ImportToolbarsPosition(), 0);
    // The layout was exported while the toolbar was showing, so importing it undoes the hiding
    // above.
    EXPECT_FALSE(standard->isHidden());
}

// A file that holds no text is refused with a message that names it as one that cannot be read, never its bytes.
TEST_F(MenusCommandsTest, ABinaryLayoutFileIsSaidToBeUnreadable)
{
    Start(QByteArray());
    QToolBar *standard = Main->findChild<QToolBar *>(TOOLBAR_NAME_PREFIX + QStringLiteral("Standard"));
    ASSERT_NE(standard, nullptr);
    standard->setVisible(false);
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    // The product is cut to one byte: i = 0 gives a zero byte, and i = 37 gives 259, stored as 3.
    // The data thus mixes zero, control and high bytes that no text file would hold.
    for (int i = 0; i < 64; ++i)
        bytes.append(char(i * 7));
    const QString binary = MakeFile(QStringLiteral("picture.xml"), bytes);
    ModalScript script;
    script.file(binary);
    EXPECT_EQ(App->ImportToolbarsPosition(), 1);
    EXPECT_TRUE(standard->isHidden()); // the layout is unchanged
    ASSERT_EQ(script.messages().size(), 1);
    const QString text = script.messages().at(0).Text;
    EXPECT_EQ(text, QStringLiteral("The file %1 cannot be read: it holds no text.").arg(binary)) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("srcText")));
}

TEST(BlockTableNumber, IntegersOrALetterAndDigits)
{
    // A name is valid as digits alone or as one letter followed by at least one digit. "L0012"
    // gives 12 since leading zeros do not count, "L" has no digits, and "LL12" and "1A" have a
    // letter out of place.
    const struct {
        const char *Name;
        bool Ok;
        qint32 Number;
    } cases[] = {{"12", true, 12}, {"L0012", true, 12}, {"ABC", false, 0}, {"", false, 0},
                 {"L", false, 0}, {"1A", false, 0}, {"LL12", false, 0}, {"0", true, 0}};
    for (const auto &c : cases) {
        // Starts at -1 so that the "0" case passes only if the call really wrote 0.
        qint32 number = -1;
        EXPECT_EQ(TMirel32_::BlockTableNumber(QString::fromLatin1(c.Name), number), c.Ok) << c.Name;
        if (c.Ok) {
            EXPECT_EQ(number, c.Number) << c.Name;
        }
    }
}

TEST_F(MenusCommandsTest, ObjectPaths)
{
    Start(TestEnvironment);
    IUnknown *kernel = static_cast<IMirelKernel *>(RecKernel.get());
    // Paths ignore case and surrounding spaces, and the leading "application." may be left out, so
    // "kernel" and "application.kernel" give the same object. A path that names nothing, or
    // something that is not there now such as the active map window, gives null.
    const struct {
        const char *Path;
        IUnknown *Expected;
    } cases[] = {
        {" APPLICATION ", static_cast<IDispatch *>(Automation.get())},
        {"application.kernel", kernel},
        {"kernel", kernel},
        {"Kernel.Objects", RecKernel->objects().get()},
        {"kernel.vars", RecKernel->vars().get()},
        {"application.kernel.mapWindows", RecKernel->mapWindows().get()},
        {"kernel.mapWindows.activeMapWindow", nullptr},
        {"kernel.unknown", nullptr},
        {"mapWindows.activeMapWindow", nullptr},
        {"dataTree.selected", nullptr},
        {"currentProject.namedViewPorts.x", nullptr},
        {"languageManager", App->LanguageManager().get()},
        {"styleLibs", App->StyleLibs->Automation.get()},
        {"Application.StyleLibs", App->StyleLibs->Automation.get()},
        {"options", App->Options->Automation.get()},
        {"nothing.here", nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(App->GetObjectByName(QString::fromLatin1(c.Path)).get(), c.Expected) << c.Path;
}

TEST_F(MenusCommandsTest, NamedObjectStore)
{
    Start(TestEnvironment);
    const ComPtr<IMRObjects> store = RecKernel->objects();
    // The numbers 1, 2 and 3 are stored so that the test can tell a replaced value from an
    // untouched one by its type.
    const qint32 active = store->add(QStringLiteral("mapWindows.activeMapWindow"), QString(), OleVariant(1));
    const qint32 selected =
        store->add(QStringLiteral("mapWindows.activeMapWindow.legend.selected"), QString(), OleVariant(2));
    const qint32 objects = store->add(QStringLiteral("kernel.objects"), QString(), OleVariant(3));
    const qint32 unknown = store->add(QStringLiteral("No.SuchServer"), QString(), OleVariant());
    const qint32 server = store->add(QStringLiteral("Test.Server"), QString(), OleVariant());

    // The name works as a prefix without regard to case: it refreshes the active map window and
    // the legend selection below it, but not kernel.objects.
    App->RefreshKernelObjects(QStringLiteral("MAPWINDOWS.activeMapWindow"));
    for (qint32 i : {active, selected}) {
        OleVariant v;
        store->getValue(i, v);
        // No map window is open, so both entries become an object value that holds no object, in
        // place of their numbers.
        EXPECT_EQ(v.BaseType(), VT_DISPATCH) << i;
        EXPECT_FALSE(v.AsUnknown()) << i;
    }
    OleVariant untouched;
    store->getValue(objects, untouched);
    EXPECT_EQ(untouched.BaseType(), VT_I4);

    // Valid indexes run from 0 to count() - 1, so both -1 and count() are refused.
    EXPECT_FALSE(App->UpdateObject(-1));
    EXPECT_FALSE(App->UpdateObject(store->count()));
    EXPECT_FALSE(App->UpdateObject(unknown));
    OleVariant none;
    store->getValue(unknown, none);
    EXPECT_FALSE(none.AsUnknown());

    ComPtr<IUnknown> made(new TComObject);
    // Registered only now and until the end of the test. A name that is no path of the application
    // is created as a class, so "Test.Server" succeeds where "No.SuchServer" failed.
    TComClassOverride registered(QStringLiteral("Test.Server"), [made] { return made; });
    EXPECT_TRUE(App->UpdateObject(server));
    OleVariant value;
    store->getValue(server, value);
    EXPECT_EQ(value.AsUnknown().get(), made.get());
    QFile log(Dir.filePath(QStringLiteral("run.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("create object: Test.Server"));
    // This name is a path of the application, so the existing kernel object replaces the number 3
    // and nothing is created.
    EXPECT_TRUE(App->UpdateObject(objects));
    store->getValue(objects, value);
    EXPECT_EQ(value.AsUnknown().get(), RecKernel->objects().get());

    // Clearing also matches by prefix without case: "test." empties the value of "Test.Server".
    App->ClearKernelObject(QStringLiteral("test."));
    store->getValue(server, value);
    EXPECT_FALSE(value.AsUnknown());
}

} // namespace
