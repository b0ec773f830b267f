// Toolbars built from XML: the placement arithmetic, what the builder makes of "ToolBar" and "Button" elements, the
// placement on the main window and the layout in the registry and in the export file.
#include "ActionsTestSupport.h"
#include "foundation/uPopupMenus.h"
#include "foundation/uToolBars.h"
#include "platform/uRegistry.h"
#include "support/TestUi.h"

#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <gtest/gtest.h>

namespace {
// Plays the application for the toolbar builder. It hands out the actions, menus and window the
// fixture sets up, and writes down log lines and group entries so that tests can compare them as
// texts.
class TTestToolBarsApp : public IToolBarsApplication {
public:
    TActions_ *Registry = nullptr;
    TPopupMenuList Popups;
    QMenu ProjectsMenu;
    QMainWindow *Host = nullptr;
    // Stays null unless a test sets it. Only the test that checks translated captions and hints
    // does so.
    ComPtr<IMRLanguageManager> Language;
    QStringList Log;
    QStringList Groups;

    ComPtr<IMRLanguageManager> LanguageManager() override { return Language; }
    TActions_ *Actions() override { return Registry; }
    TPopupMenuList *PopupMenus() override { return &Popups; }
    // Knows a single list name, compared with case, so an action with List="projects" gets this
    // menu and another name gets none.
    QMenu *GetListMenu(const QString &Name) override { return Name == QLatin1String("projects") ? &ProjectsMenu : nullptr; }
    void AddToControlGroup(QObject *Component, const QString &GroupName) override
    {
        // Written as component>group, for example the toolbar name followed by >windowMap, so one
        // string shows both who joined and where.
        Groups << Component->objectName() + QLatin1Char('>') + GroupName;
    }
    void WriteLog(qint32 Level, qint32, const QString &Text, const QString &Source, qint32 Category, qint32) override
    {
        // Gives lines such as 64|3|IMirel32|loadToolbarFromXML: File. Source and Text go in with
        // one arg call, so a percent sign inside Source cannot be taken for the place of Text.
        Log << QStringLiteral("%1|%2|%3|%4").arg(Level).arg(Category).arg(Source, Text);
    }
    QMainWindow *ToolBarHost() override { return Host; }
    // A fixed area instead of the real screen, so the places of floating toolbars come out the
    // same on every machine.
    QRect WorkArea() override { return QRect(0, 0, 1000, 700); }
};

// Each action covers one case: a long hint, a help context with a display mode, a checked check
// box, a radio group, a plain command, no command at all, and a list menu. Changing an attribute
// here changes what several tests expect.
const QString Actions = QStringLiteral(R"(<A>
    <Action Name="acOpen" Command="open">Open<ShortHint>Open</ShortHint><LongHint>Opens a project</LongHint></Action>
    <Action Name="acSave" Command="save" HelpID="12" Style="3">Save</Action>
    <Action Name="acGrid" Command="grid" CheckBox="1" Checked="1">Grid</Action>
    <Action Name="acLeft" Command="left" Group="align">Left</Action>
    <Action Name="acZoom" Command="zoom">Zoom</Action>
    <Action Name="acTools">Tools</Action>
    <Action Name="acRecent" List="projects">Recent</Action>
  </A>)");

// Joins the action registry, the application double and a real main window to one TToolBars.
// Registry is built with a pointer to ActionsApp, so ActionsApp must be declared before it.
struct ToolBarsFixture : public ::testing::Test {
    TTestActionsApp ActionsApp;
    TActions_ Registry{&ActionsApp};
    TTestToolBarsApp App;
    QMainWindow Host;
    std::unique_ptr<TToolBars> Bars;
    QList<QAction *> ItemClicks;
    QList<QAction *> AutoChangeClicks;

    void SetUp() override
    {
        // The actions must be loaded before any toolbar is, because a button whose action is not
        // found is dropped.
        LoadActions(Registry, Actions);
        App.Registry = &Registry;
        App.Host = &Host;
        // Tests about rows set their own size; the others build in a window wide enough for their
        // few buttons.
        Host.resize(700, 500);
        // The first handler gets the clicks of auto-change items, the second those of ordinary
        // buttons. Swapping them would compile, since both have the same signature.
        Bars = std::make_unique<TToolBars>(
            &App, [this](QAction *Item) { AutoChangeClicks << Item; }, [this](QAction *Item) { ItemClicks << Item; });
    }
    // Bars is released here, while everything its handlers write to still exists. Left to the
    // destructor, the two click lists would go first, because they are declared after Bars.
    void TearDown() override { Bars.reset(); }

    void Load(const QString &Xml)
    {
        const QDomDocument doc = ParseXml(Xml);
        Bars->LoadFromXML(doc.documentElement());
    }
    // Adds the prefix that the builder puts before the Name attribute. Gives null when no such
    // toolbar was built, or when the widget has been deleted since.
    QToolBar *Toolbar(const QString &Name) const
    {
        const int index = Bars->FindByName(TOOLBAR_NAME_PREFIX + Name);
        return index >= 0 ? Bars->GetItem(index)->Toolbar.data() : nullptr;
    }
    TToolBarItem *Item(const QString &Name) const
    {
        const int index = Bars->FindByName(TOOLBAR_NAME_PREFIX + Name);
        return index >= 0 ? Bars->GetItem(index) : nullptr;
    }
    // Leaves out separators, so the indexes count the buttons that were really made. The toolbar
    // must exist; there is no check for null.
    QList<QAction *> Buttons(const QString &Name) const
    {
        QList<QAction *> out;
        for (QAction *a : Toolbar(Name)->actions())
            if (!a->isSeparator())
                out << a;
        return out;
    }
};
} // namespace

TEST(ToolBarPlacement, DockRowsWrapWhenTheDockIsFull)
{
    // Each place is a row and a position in it. 300 and 300 make 600; a third 300 would reach 900,
    // more than 700, so it starts row 1 at position 0.
    EXPECT_EQ(ArrangeDockRows({300, 300, 300}, 700),
              (QList<TDockRowPlace>{{0, 0}, {0, 300}, {1, 0}}));
    // 300 and 400 fill the 700 exactly and still share a row; only the next 10 has to wrap.
    EXPECT_EQ(ArrangeDockRows({300, 400, 10}, 700), (QList<TDockRowPlace>{{0, 0}, {0, 300}, {1, 0}}));
    EXPECT_EQ(ArrangeDockRows({350, 350, 350, 350}, 700),
              (QList<TDockRowPlace>{{0, 0}, {0, 350}, {1, 0}, {1, 350}}));
    // A toolbar longer than the dock has a row of its own and leaves no empty row before it.
    EXPECT_EQ(ArrangeDockRows({900, 100}, 700), (QList<TDockRowPlace>{{0, 0}, {1, 0}}));
    EXPECT_TRUE(ArrangeDockRows({}, 700).isEmpty());
}

TEST(ToolBarPlacement, HiddenToolbarsGoToTheEndFromTheLastToTheFirst)
{
    // The flags mean hidden. Of four toolbars 1 and 3 are visible and keep their order; the hidden
    // 0 and 2 follow in reverse, which gives 1, 3, 2, 0.
    EXPECT_EQ(HiddenToEnd({true, false, true, false}), (QList<int>{1, 3, 2, 0}));
    EXPECT_EQ(HiddenToEnd({false, false}), (QList<int>{0, 1}));
    EXPECT_EQ(HiddenToEnd({true, true}), (QList<int>{1, 0}));
}

TEST(ToolBarPlacement, FloatingToolbarsAreLaidOutInRowsUnlessPlaced)
{
    // The area begins at x 10 and is 500 wide, so a row ends at 510. The first two items take 10
    // to 210 and 210 to 410. The third would reach 610 and wraps to y 70, which is the top 20 plus
    // the height 50 of the second. No value in the result means the toolbar is not moved.
    const QRect area(10, 20, 500, 400);
    QList<TFloatingPlace> items(5);
    items[0].Rect = QRect(0, 0, 200, 30);
    items[1].Rect = QRect(0, 0, 200, 50);
    items[2].Rect = QRect(0, 0, 200, 20); // wraps: below the tallest of the first row
    items[3].Rect = QRect(100, 100, 50, 20);
    items[3].ExplicitPos = true;          // inside the work area: keeps its place
    items[4].Rect = QRect(0, 0, 50, 20);
    items[4].Visible = false;             // hidden: keeps its place
    const QList<std::optional<QPoint>> p = ArrangeFloating(items, area);
    ASSERT_EQ(p.size(), 5);
    EXPECT_EQ(p[0], QPoint(10, 20));
    EXPECT_EQ(p[1], QPoint(210, 20));
    EXPECT_EQ(p[2], QPoint(10, 70));
    EXPECT_FALSE(p[3].has_value());
    EXPECT_FALSE(p[4].has_value());

    // An explicit position outside the work area is laid out like the others.
    QList<TFloatingPlace> outside(1);
    // Starts inside the area, but 480 plus 50 is 530 and passes the right edge at 510. The whole
    // rectangle has to fit for an explicit position to count.
    outside[0].Rect = QRect(480, 100, 50, 20);
    outside[0].ExplicitPos = true;
    EXPECT_EQ(ArrangeFloating(outside, area)[0], QPoint(10, 20));
}

TEST(ToolBarPlacement, DockNames)
{
    // The full dock name is needed, in whatever case; "Top" alone is no dock. The second argument
    // of ToolDockAllowed is a mask of sides in which 4 stands for the left one, so 1, 2 and 8
    // together leave it out.
    EXPECT_EQ(ToolDockByName(QStringLiteral("lefttooldock")), tdLeft);
    EXPECT_EQ(ToolDockByName(QStringLiteral("TopToolDock")), tdTop);
    EXPECT_EQ(ToolDockByName(QStringLiteral("Top")), tdNone);
    EXPECT_EQ(ToolDockName(tdBottom), QStringLiteral("BottomToolDock"));
    EXPECT_TRUE(ToolDockAllowed(tdLeft, 4));
    EXPECT_FALSE(ToolDockAllowed(tdLeft, 1 | 2 | 8));
}

TEST_F(ToolBarsFixture, ToolbarElementsBuildToolbarsOrNothing)
{
    // Set before loading, because the builder looks up the caption written between bars and the
    // hints of the extension button while it builds.
    App.Language = ActionsApp.Language;
    Load(QStringLiteral(R"(<ToolBars>
        <ToolBar Name="File" Caption="|btCancel|" DockSite="Top">
          <Button Action="acOpen"/><Separator/><Button Action="acSave"/><Button Action="acMissing"/><Element/><Unknown/>
        </ToolBar>
        <ToolBar Name="File" Caption="Second"><Button Action="acZoom"/></ToolBar>
        <ToolBar Name="Seps"><Separator/><Separator/></ToolBar>
        <ToolBar Name="Ghosts"><Button Action="acNone"/><Separator/></ToolBar>
        <ToolBar Name="Empty"/>
        <ToolBar><Button Action="acZoom"/></ToolBar>
        <ToolBar Name="New" Version="96"><Button Action="acZoom"/></ToolBar>
        <ToolBar Name="Old" Version="95" DockSite="left"><Button Action="acZoom"/></ToolBar>
        <ToolBar Name="NoLeft" DockSite="Left" DocktableToLeft="0" Window="windowMap"><Button Action="acZoom"/></ToolBar>
        <ToolBar Name="Hidden" DockSite="Bottom" Visible="0" Window="none"><Button Action="acZoom"/></ToolBar>
      </ToolBars>)"));

    // Four of the ten elements survive. The second File repeats a name, Seps and Ghosts are left
    // without a working button, Empty has no content, one has no name, and New asks for version
    // 96, while 95 is still accepted.
    QStringList names;
    for (int i = 0; i < Bars->Count(); ++i)
        names << Bars->Names(i);
    EXPECT_EQ(names, (QStringList{TOOLBAR_NAME_PREFIX + QStringLiteral("File"), TOOLBAR_NAME_PREFIX + QStringLiteral("Old"),
                                  TOOLBAR_NAME_PREFIX + QStringLiteral("NoLeft"), TOOLBAR_NAME_PREFIX + QStringLiteral("Hidden")}));
    // Nothing of the removed ones is left on the window.
    EXPECT_EQ(Host.findChildren<QToolBar *>().size(), 4);

    QToolBar *file = Toolbar(QStringLiteral("File"));
    EXPECT_EQ(file->objectName(), TOOLBAR_NAME_PREFIX + QStringLiteral("File"));
    EXPECT_EQ(file->windowTitle(), ActionsApp.Language->getText(QStringLiteral("btCancel")));
    // acMissing names no action, and Element and Unknown are not known elements. They are passed
    // over without costing the toolbar its other buttons.
    EXPECT_EQ(file->actions().size(), 3); // two buttons and a separator
    EXPECT_EQ(Host.toolBarArea(file), Qt::TopToolBarArea);
    EXPECT_EQ(ControlTag(file), -2);

    // "left" in lower case, and a side the toolbar may not dock to, make it float.
    EXPECT_TRUE(Item(QStringLiteral("Old"))->Floating);
    EXPECT_TRUE(Toolbar(QStringLiteral("Old"))->isWindow());
    EXPECT_TRUE(Item(QStringLiteral("NoLeft"))->Floating);
    // The mask of all four sides without 4, the left one. It also reaches Qt as the allowed areas,
    // so the user cannot drag the toolbar there either.
    EXPECT_EQ(Item(QStringLiteral("NoLeft"))->DockableSides, 1 | 2 | 8);
    EXPECT_FALSE(Toolbar(QStringLiteral("NoLeft"))->allowedAreas() & Qt::LeftToolBarArea);

    // A hidden toolbar is still given its dock area, so it appears in the right place once it is
    // shown.
    EXPECT_TRUE(Toolbar(QStringLiteral("Hidden"))->isHidden());
    EXPECT_EQ(Host.toolBarArea(Toolbar(QStringLiteral("Hidden"))), Qt::BottomToolBarArea);
    // The only entry: Window="none" on the Hidden toolbar joins no group.
    EXPECT_EQ(App.Groups, QStringList{TOOLBAR_NAME_PREFIX + QStringLiteral("NoLeft>windowMap")});

    // Seps is logged although nothing remains of it, while New is not. The version is therefore
    // checked before the log line is written, and an empty result is found only after it.
    EXPECT_TRUE(App.Log.contains(QStringLiteral("64|3|IMirel32|loadToolbarFromXML: File")));
    EXPECT_TRUE(App.Log.contains(QStringLiteral("64|3|IMirel32|loadToolbarFromXML: Seps")));
    EXPECT_FALSE(App.Log.contains(QStringLiteral("64|3|IMirel32|loadToolbarFromXML: New")));
    // The extension button belongs to Qt and is found by the object name Qt gives it. It appears
    // when a toolbar is too short for its buttons.
    EXPECT_EQ(file->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))->toolTip(),
              ActionsApp.Language->getText(QStringLiteral("shMoreButtons")));
    EXPECT_EQ(file->property("ChevronHint").toString(),
              ActionsApp.Language->getText(QStringLiteral("shMoreButtons")) + QLatin1Char('|')
                  + ActionsApp.Language->getText(QStringLiteral("lhMoreButtons")));
}

TEST_F(ToolBarsFixture, ButtonsCarryTheirActions)
{
    Load(QStringLiteral(R"(<ToolBars><ToolBar Name="T" DockSite="Top">
        <Button Action="acOpen"/><Button Action="acSave"/><Button Action="acGrid"/><Button Action="acLeft"/>
      </ToolBar></ToolBars>)"));
    const QList<QAction *> buttons = Buttons(QStringLiteral("T"));
    ASSERT_EQ(buttons.size(), 4);
    TAction_ *open = Registry.FindAction(QStringLiteral("acOpen"));
    TAction_ *save = Registry.FindAction(QStringLiteral("acSave"));
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Open"));
    // The full hint joins the short and the long one with a bar; the tooltip shows only the part
    // before it.
    EXPECT_EQ(ControlHint(buttons[0]), QStringLiteral("Open|Opens a project"));
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Open"));
    // The link runs both ways: the button knows its action, and the action lists the button among
    // the controls it has to update.
    EXPECT_EQ(ActionOfControl(buttons[0]), open);
    EXPECT_TRUE(open->LinkedControls().contains(buttons[0]));
    EXPECT_EQ(ControlHelpContext(buttons[1]), 12);
    EXPECT_EQ(ControlDisplayMode(buttons[1]), 3);
    EXPECT_EQ(ActionOfControl(buttons[1]), save);
    EXPECT_EQ(LinkedKind(buttons[1]), TLinkedKind::lkToolbarItem);

    // A check box checks itself and gets a negative group; a radio group's item its group's place + 1.
    EXPECT_LT(ControlGroupIndex(buttons[2]), 0);
    EXPECT_TRUE(buttons[2]->isCheckable());
    EXPECT_TRUE(buttons[2]->isChecked());
    EXPECT_EQ(ControlGroupIndex(buttons[3]), Registry.Groups.IndexOfGroup(QStringLiteral("align")) + 1);
    EXPECT_GT(ControlGroupIndex(buttons[3]), 0);
    EXPECT_EQ(ControlGroupIndex(buttons[0]), 0);

    // Triggering the button reaches the ordinary handler only, because nothing here asked for
    // auto-change.
    buttons[1]->trigger();
    EXPECT_EQ(ItemClicks, QList<QAction *>{buttons[1]});
    EXPECT_TRUE(AutoChangeClicks.isEmpty());

    // A later change of the action reaches the button.
    save->SetEnabled(true);
    save->SetEnabled(false);
    EXPECT_FALSE(buttons[1]->isEnabled());
}

TEST_F(ToolBarsFixture, DropDownButtonsShareTheirMenus)
{
    // The menus must be in App.Popups under their object names before the toolbar is loaded, since
    // buttons look them up by name while they are built. One command sits in a submenu, to show
    // that nested items are reached too.
    auto *popup = new TPopupMenuEx;
    popup->setObjectName(QStringLiteral("pmZoom"));
    QAction *in = popup->addAction(QStringLiteral("In"));
    QMenu *sub = popup->addMenu(QStringLiteral("More"));
    QAction *deep = sub->addAction(QStringLiteral("Deep"));
    App.Popups.Add(popup);
    auto *plain = new TPopupMenuEx;
    plain->setObjectName(QStringLiteral("pmPlain"));
    plain->addAction(QStringLiteral("x"));
    App.Popups.Add(plain);

    // PMZOOM finds pmZoom because menu names ignore case. The last button asks for auto-change
    // with a menu that does not exist.
    Load(QStringLiteral(R"(<ToolBars><ToolBar Name="T" DockSite="Top">
        <Button Action="acZoom" DropdownMenu="PMZOOM" AutoChange="1"/>
        <Button Action="acTools" DropdownMenu="pmPlain"/>
        <Button Action="acRecent"/>
        <Button Action="acOpen" DropdownMenu="pmMissing" AutoChange="1"/>
      </ToolBar></ToolBars>)"));
    const QList<QAction *> buttons = Buttons(QStringLiteral("T"));
    ASSERT_EQ(buttons.size(), 4);
    QToolBar *bar = Toolbar(QStringLiteral("T"));
    // The popup mode belongs to the tool button that the toolbar makes for an action, not to the
    // action, so it is read from that widget.
    const auto mode = [bar](QAction *a) { return qobject_cast<QToolButton *>(bar->widgetForAction(a))->popupMode(); };

    EXPECT_EQ(QMenu::menuInAction(buttons[0]), popup); // linked, not copied
    EXPECT_EQ(mode(buttons[0]), QToolButton::MenuButtonPopup); // the action has a command
    EXPECT_EQ(AutoChangeButton(popup), buttons[0]);
    EXPECT_TRUE(IsAutoChangeItem(buttons[0]));
    EXPECT_EQ(QMenu::menuInAction(buttons[1]), plain);
    EXPECT_EQ(mode(buttons[1]), QToolButton::InstantPopup); // no command: the arrow only
    EXPECT_FALSE(IsAutoChangeItem(buttons[1]));
    EXPECT_EQ(QMenu::menuInAction(buttons[2]), &App.ProjectsMenu);
    // acRecent has no command either, but its menu comes from the List attribute, and it gets a
    // separate arrow instead of the menu-only form used for acTools.
    EXPECT_EQ(mode(buttons[2]), QToolButton::MenuButtonPopup);
    EXPECT_EQ(QMenu::menuInAction(buttons[3]), nullptr); // an unknown menu: an ordinary button
    EXPECT_FALSE(IsAutoChangeItem(buttons[3]));

    // The leaves of an auto-change menu report to the auto-change handler.
    in->trigger();
    deep->trigger();
    EXPECT_EQ(AutoChangeClicks, (QList<QAction *>{in, deep}));
    EXPECT_TRUE(IsAutoChangeItem(deep));
    // The button of an auto-change menu goes to the same handler as the items. The last button,
    // whose menu was not found, lost its auto-change setting and reports to the ordinary one.
    buttons[0]->trigger();
    EXPECT_EQ(AutoChangeClicks.last(), buttons[0]);
    buttons[3]->trigger();
    EXPECT_EQ(ItemClicks, QList<QAction *>{buttons[3]});
}

TEST_F(ToolBarsFixture, NewToolbarsAreDockedInRowsAndFloatingOnesArranged)
{
    Host.resize(120, 500); // every toolbar is wider than half of it
    Load(QStringLiteral(R"(<ToolBars>
        <ToolBar Name="A" DockSite="Top"><Button Action="acOpen"/><Button Action="acSave"/></ToolBar>
        <ToolBar Name="B" DockSite="Top" Visible="0"><Button Action="acZoom"/><Button Action="acSave"/></ToolBar>
        <ToolBar Name="C" DockSite="Top"><Button Action="acGrid"/><Button Action="acSave"/></ToolBar>
        <ToolBar Name="F1"><Button Action="acOpen"/></ToolBar>
        <ToolBar Name="F2" Left="300" Top="200"><Button Action="acOpen"/></ToolBar>
      </ToolBars>)"));
    // A and C are visible and B is hidden, so the order becomes A, C, B. No two fit into the 120
    // pixels, which gives the rows 0, 1 and 2, each starting at position 0.
    TToolBarItem *a = Item(QStringLiteral("A"));
    TToolBarItem *b = Item(QStringLiteral("B"));
    TToolBarItem *c = Item(QStringLiteral("C"));
    // The hidden toolbar goes to the end.
    EXPECT_EQ(a->DockRow, 0);
    EXPECT_EQ(c->DockRow, 1);
    EXPECT_EQ(b->DockRow, 2);
    for (TToolBarItem *t : {a, b, c}) {
        EXPECT_EQ(t->DockPos, 0);
        EXPECT_EQ(t->Dock, tdTop);
        EXPECT_EQ(Host.toolBarArea(t->Toolbar), Qt::TopToolBarArea);
        EXPECT_EQ(t->LastDock, QStringLiteral("TopToolDock"));
    }
    // In Qt a row exists only as a break before its first toolbar, so the computed rows must also
    // arrive in the window as breaks.
    EXPECT_TRUE(Host.toolBarBreak(c->Toolbar));
    EXPECT_TRUE(Host.toolBarBreak(b->Toolbar));

    TToolBarItem *f1 = Item(QStringLiteral("F1"));
    TToolBarItem *f2 = Item(QStringLiteral("F2"));
    // F1 has no position and goes to the first free place of the fixed work area. F2 brings Left
    // and Top and lies inside the area, so it neither moves nor pushes F1 away.
    EXPECT_EQ(QPoint(f1->FloatLeft, f1->FloatTop), QPoint(0, 0)); // the work area's corner
    EXPECT_EQ(QPoint(f2->FloatLeft, f2->FloatTop), QPoint(300, 200)); // explicit and inside: kept
    EXPECT_EQ(ControlTag(f2->Toolbar), -1);
    EXPECT_TRUE(f2->Toolbar->isWindow());
    EXPECT_EQ(f2->Toolbar->pos(), QPoint(300, 200));
}

TEST_F(ToolBarsFixture, ShownWindowGivesRowsAndPositionsBack)
{
    Host.resize(800, 500);
    // CaptureLayout reads the rows from the real window, so the window is shown and its events are
    // processed to let the layout settle.
    Host.show();
    Load(QStringLiteral(R"(<ToolBars>
        <ToolBar Name="A" DockSite="Top"><Button Action="acOpen"/></ToolBar>
        <ToolBar Name="B" DockSite="Top"><Button Action="acSave"/></ToolBar>
        <ToolBar Name="L" DockSite="Left"><Button Action="acZoom"/></ToolBar>
      </ToolBars>)"));
    processEvents();
    TToolBarItem *a = Item(QStringLiteral("A"));
    TToolBarItem *b = Item(QStringLiteral("B"));
    // Move B into a row of its own as a user would, then read the window back.
    Host.insertToolBarBreak(b->Toolbar);
    processEvents();
    Bars->CaptureLayout();
    EXPECT_EQ(a->DockRow, 0);
    EXPECT_EQ(b->DockRow, 1);
    EXPECT_EQ(b->DockPos, 0);
    EXPECT_EQ(Item(QStringLiteral("L"))->Dock, tdLeft);
    Host.hide();
}

TEST_F(ToolBarsFixture, RegisteredToolbarKeepsARowOfItsOwn)
{
    // Made outside the builder, as a main menu bar is, and added to the window before Register is
    // called.
    auto *menu = new QToolBar(&Host);
    menu->setObjectName(QStringLiteral("TBMainMenu"));
    Host.addToolBar(Qt::TopToolBarArea, menu);
    Load(QStringLiteral(R"(<ToolBars><ToolBar Name="A" DockSite="Top"><Button Action="acOpen"/></ToolBar></ToolBars>)"));
    const int index = Bars->Register(menu);
    ASSERT_GE(index, 0);
    // Marks the toolbar as one the manager does not own. The mark has to be set before the manager
    // is destroyed for the last check to hold.
    Bars->GetItem(index)->IsMainMenu = true;
    // Looked up without the prefix: that is put only before the names of toolbars built from XML,
    // and the search ignores case.
    EXPECT_EQ(Bars->FindByName(QStringLiteral("tbmainmenu")), index);
    EXPECT_EQ(Bars->IndexOfToolbar(menu), index);
    EXPECT_LT(Bars->GetItem(index)->DockRow, Item(QStringLiteral("A"))->DockRow);
    Bars->ApplyLayout();
    // The menu bar comes before A in the same area, so A needs a break in front of it to begin its
    // own row.
    EXPECT_TRUE(Host.toolBarBreak(Item(QStringLiteral("A"))->Toolbar));
    // The main menu bar is not freed with the manager.
    Bars.reset();
    EXPECT_EQ(Host.findChildren<QToolBar *>(), QList<QToolBar *>{menu});
}

TEST_F(ToolBarsFixture, LayoutXmlRoundTrip)
{
    Load(QStringLiteral(R"(<ToolBars>
        <ToolBar Name="A" DockSite="Top"><Button Action="acOpen"/></ToolBar>
        <ToolBar Name="F"><Button Action="acOpen"/></ToolBar>
      </ToolBars>)"));
    TToolBarItem *a = Item(QStringLiteral("A"));
    TToolBarItem *f = Item(QStringLiteral("F"));
    // The fields are set directly and reach the window with ApplyLayout. Hiding comes afterwards,
    // so the saved file has to show a toolbar that floats and is hidden at once.
    f->FloatLeft = 40;
    f->FloatTop = 50;
    f->UndockWidth = 120;
    f->UndockHeight = 30;
    Bars->ApplyLayout();
    f->SetVisible(false);

    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("ToolBars"));
    doc.appendChild(root);
    Bars->SaveLayoutToXML(root);
    const QDomElement ea = root.firstChildElement();
    const QDomElement ef = ea.nextSiblingElement();
    EXPECT_EQ(ea.attribute(QStringLiteral("Name")), TOOLBAR_NAME_PREFIX + QStringLiteral("A"));
    EXPECT_EQ(ea.attribute(QStringLiteral("CurrentDock")), QStringLiteral("TopToolDock"));
    // Ordinary states are not written: a visible, docked toolbar that is not the main menu has
    // none of these attributes. A reader must take a missing Visible as shown and a missing
    // Floating as docked.
    EXPECT_FALSE(ea.hasAttribute(QStringLiteral("Visible")));
    EXPECT_FALSE(ea.hasAttribute(QStringLiteral("Floating")));
    EXPECT_FALSE(ea.hasAttribute(QStringLiteral("MainMenu")));
    EXPECT_EQ(ea.attribute(QStringLiteral("DockRow")), QStringLiteral("0"));
    EXPECT_EQ(ef.attribute(QStringLiteral("Floating")), QStringLiteral("1"));
    EXPECT_EQ(ef.attribute(QStringLiteral("Visible")), QStringLiteral("0"));
    EXPECT_FALSE(ef.hasAttribute(QStringLiteral("CurrentDock")));
    EXPECT_EQ(ef.attribute(QStringLiteral("Left")), QStringLiteral("40"));
    EXPECT_EQ(ef.attribute(QStringLiteral("Top")), QStringLiteral("50"));
    EXPECT_EQ(ef.attribute(QStringLiteral("Width")), QStringLiteral("120"));
    EXPECT_EQ(ef.attribute(QStringLiteral("Height")), QStringLiteral("30"));

    // Import: names ignore case, unknown toolbars are skipped, numbers that cannot be read are skipped.
    const QDomDocument import = ParseXml(QStringLiteral(R"(<ToolBars>
        <toolbar Name="MR2001_TOOLBAR_a" CurrentDock="LeftToolDock" DockRow="2" DockPos="x5" Visible="0"/>
        <ToolBar Name="mr2001_toolbar_F" CurrentDock="BottomToolDock" Left="7" Top="no" Width="99"/>
        <ToolBar Name="nobody" Floating="1"/>
      </ToolBars>)"));
    // Set to a value different from 0, so that the check below can tell a kept position from one
    // reset by the unreadable "x5".
    a->DockPos = 3;
    Bars->LoadLayoutFromXML(import.documentElement());
    EXPECT_EQ(a->Dock, tdLeft);
    EXPECT_EQ(a->DockRow, 2);
    EXPECT_EQ(a->DockPos, 3);
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(Host.toolBarArea(a->Toolbar), Qt::LeftToolBarArea);
    // The element for F has a dock but neither Floating nor Visible. Import therefore docks it and
    // shows it again, although it was floating and hidden before.
    EXPECT_FALSE(f->Floating);
    EXPECT_EQ(f->Dock, tdBottom);
    EXPECT_TRUE(f->IsVisible());
    EXPECT_EQ(f->FloatLeft, 7);
    EXPECT_EQ(f->FloatTop, 0);
    EXPECT_EQ(f->UndockWidth, 99);
    // The import has already moved the widget: no ApplyLayout is called between loading and this
    // check.
    EXPECT_FALSE(f->Toolbar->isWindow());
    EXPECT_EQ(Host.toolBarArea(f->Toolbar), Qt::BottomToolBarArea);
}

TEST_F(ToolBarsFixture, RegistryLayoutRoundTrip)
{
    // A key of its own keeps the stored layout apart from that of other tests.
    const QString base = QStringLiteral("Software\\Mirel Test\\ToolBarsRoundTrip");
    Load(QStringLiteral(R"(<ToolBars>
        <ToolBar Name="A" DockSite="Right"><Button Action="acOpen"/></ToolBar>
        <ToolBar Name="F"><Button Action="acOpen"/></ToolBar>
      </ToolBars>)"));
    TToolBarItem *a = Item(QStringLiteral("A"));
    TToolBarItem *f = Item(QStringLiteral("F"));
    a->FullScreenStatus = 3;
    f->FloatLeft = 61;
    f->FloatTop = 62;
    f->FloatingWidth = 150;
    Bars->ApplyLayout();
    Bars->SaveLayoutToRegistry(HKEY_CURRENT_USER, base);
    {
        TRegistry reg(true);
        // Every toolbar has a subkey named after it, and the values read here are the ones later
        // versions of the layout code must still understand.
        ASSERT_TRUE(reg.OpenKeyReadOnly(base + QStringLiteral("\\mr2001_toolbar_A")));
        EXPECT_EQ(reg.ReadString(QStringLiteral("DockedTo")), QStringLiteral("RightToolDock"));
        EXPECT_EQ(reg.ReadString(QStringLiteral("LastDock")), QStringLiteral("RightToolDock"));
        EXPECT_TRUE(reg.ReadBool(QStringLiteral("Visible")));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("FullScreenStatus")), 3);
        // The key of A is still open, and a path without a leading backslash would be looked up
        // below it. The backslash makes it start at the root again.
        ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\") + base + QStringLiteral("\\mr2001_toolbar_F")));
        // A plus sign in place of a dock name marks a floating toolbar.
        EXPECT_EQ(reg.ReadString(QStringLiteral("DockedTo")), QStringLiteral("+"));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("FloatLeft")), 61);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("FloatingWidth")), 150);
    }

    // Change everything, then load the stored layout back.
    a->DockTo(tdBottom, 4, 4);
    a->FullScreenStatus = 0;
    f->DockTo(tdTop, 0, 0);
    f->FloatLeft = f->FloatTop = 0;
    Bars->ApplyLayout();
    Bars->LoadLayoutFromRegistry(HKEY_CURRENT_USER, base);
    EXPECT_EQ(a->Dock, tdRight);
    EXPECT_EQ(a->FullScreenStatus, 3);
    // Loading also applies the layout, as the area of the real toolbar shows without a call to
    // ApplyLayout.
    EXPECT_EQ(Host.toolBarArea(a->Toolbar), Qt::RightToolBarArea);
    EXPECT_TRUE(f->Floating);
    EXPECT_EQ(QPoint(f->FloatLeft, f->FloatTop), QPoint(61, 62));
    EXPECT_TRUE(f->Toolbar->isWindow());

    // Older layouts keep some values as texts.
    {
        // Opened without creating it, so the ASSERT fails if the save above made no such key. The
        // three texts replace a boolean, a number and a dock name written in other letters, and
        // each must still be understood.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(base + QStringLiteral("\\mr2001_toolbar_A"), false));
        reg.WriteString(QStringLiteral("Visible"), QStringLiteral("0"));
        reg.WriteString(QStringLiteral("DockRow"), QStringLiteral("5"));
        reg.WriteString(QStringLiteral("DockedTo"), QStringLiteral("leftTOOLdock"));
    }
    Bars->LoadLayoutFromRegistry(HKEY_CURRENT_USER, base);
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(a->DockRow, 5);
    EXPECT_EQ(a->Dock, tdLeft);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(base + QStringLiteral("\\mr2001_toolbar_A"), false));
        reg.WriteString(QStringLiteral("UndockWidth"), QStringLiteral("80"));
    }
    EXPECT_NO_THROW(Bars->LoadLayoutFromRegistry(HKEY_CURRENT_USER, base));
    EXPECT_EQ(a->UndockWidth, 80);
    // A text that is no number (a store damaged by hand): the value kept, the others still read.
    {
        // DockRow goes from 5 to 3 in the same store as the unreadable width. Its new value shows
        // that loading went on after the bad text, while the width keeps the 80 from the load
        // before.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(base + QStringLiteral("\\mr2001_toolbar_A"), false));
        reg.WriteString(QStringLiteral("UndockWidth"), QStringLiteral("wide"));
        reg.WriteString(QStringLiteral("DockRow"), QStringLiteral("3"));
    }
    EXPECT_NO_THROW(Bars->LoadLayoutFromRegistry(HKEY_CURRENT_USER, base));
    EXPECT_EQ(a->UndockWidth, 80);
    EXPECT_EQ(a->DockRow, 3);
}

TEST_F(ToolBarsFixture, ShortcutsWorkOnlyOnceEnabled)
{
    Load(QStringLiteral(R"(<ToolBars><ToolBar Name="T" DockSite="Top"><Button Action="acOpen"/></ToolBar></ToolBars>)"));
    QAction *button = Buttons(QStringLiteral("T")).at(0);
    // With WidgetShortcut a key works only while the widget holding the action has the focus, so
    // in practice the toolbar's keys are idle. WindowShortcut makes them work in the whole window.
    EXPECT_EQ(button->shortcutContext(), Qt::WidgetShortcut);
    Bars->EnableShortCuts();
    EXPECT_TRUE(Bars->ShortCutsEnabled());
    EXPECT_EQ(button->shortcutContext(), Qt::WindowShortcut);
}

TEST_F(ToolBarsFixture, HintsCanBeSwitchedOff)
{
    Host.show();
    Load(QStringLiteral(R"(<ToolBars><ToolBar Name="T" DockSite="Top"><Button Action="acOpen"/></ToolBar></ToolBars>)"));
    processEvents();
    QWidget *button = Toolbar(QStringLiteral("T"))->widgetForAction(Buttons(QStringLiteral("T")).at(0));
    ASSERT_TRUE(button);
    const auto askForTip = [button] {
        const QPoint at = button->rect().center();
        // Shows a text of its own first. If the button then puts up its hint the text changes, and
        // if the event is suppressed "before" is still there. An empty text could also mean that a
        // tooltip had merely been closed.
        QToolTip::showText(button->mapToGlobal(at), QStringLiteral("before"));
        // Sent straight to the button, so the check needs no real pointer and does not wait for
        // the tooltip delay.
        QHelpEvent e(QEvent::ToolTip, at, button->mapToGlobal(at));
        QApplication::sendEvent(button, &e);
        return QToolTip::text();
    };
    EXPECT_EQ(askForTip(), QStringLiteral("Open"));
    // Works on a toolbar that already exists, and switching it on again below brings the hint back
    // without a reload.
    Bars->SetShowHint(false);
    EXPECT_FALSE(Bars->ShowHint());
    EXPECT_EQ(askForTip(), QStringLiteral("before")); // no tooltip of the button
    Bars->SetShowHint(true);
    EXPECT_EQ(askForTip(), QStringLiteral("Open"));
    // The tooltip is shared by the whole application, so it is closed here and does not reach the
    // next test.
    QToolTip::hideText();
    Host.hide();
}
