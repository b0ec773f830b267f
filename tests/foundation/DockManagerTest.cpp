// The dock manager of the main window's panels: tab groups with their strips, minimising, the context menus, the
// layout in the registry and the placement routines of single panels.
#include "foundation/uDockObjects.h"

#include "outside/uMRCoClasses.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "support/TestUi.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {
// The index ties things together: the same i gives the object name, the caption, the entry in P
// and the ID for the manager. The object name is also the panel's subkey in the saved layout, so
// changing the order here changes what the tests refer to.
const char *const PanelNames[] = {"tbDataTree", "tbCategories", "tbMessageList", "tbSnap", "tbLinParams", "tbEditParams"};
const char *const PanelCaptions[] = {"Data", "Categories", "Messages", "Snap", "Line creation", "Edit parameters"};

// Builds a small main window with six panels and a manager over them before each test. Host owns
// the panels as their Qt parent, P only points to them, and Docks works on both.
struct DockFixture : public ::testing::Test {
    TImageList Icons{16, 16};
    std::unique_ptr<QMainWindow> Host;
    // These pointers are valid only as long as Host lives; Build fills them anew after a restart.
    QDockWidget *P[6] = {};
    std::unique_ptr<TDockManager_> Docks;

    void SetUp() override
    {
        // One icon per panel, told apart by hue in steps of 50, from 0 to 250.
        for (int i = 0; i < 6; ++i) {
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(QColor::fromHsv(i * 50, 255, 255));
            Icons.Add(image);
        }
        Build();
    }
    void TearDown() override
    {
        // The manager goes first: on its way out it hands grouped panels back to the window, which
        // must still exist then.
        Docks.reset();
        Host.reset();
    }
    // The main window as the program makes it at start.
    void Build()
    {
        Host = std::make_unique<QMainWindow>();
        Host->setCentralWidget(new QLabel(QStringLiteral("map")));
        Host->resize(1000, 700);
        for (int i = 0; i < 6; ++i) {
            P[i] = new QDockWidget(QLatin1String(PanelCaptions[i]), Host.get());
            P[i]->setObjectName(QLatin1String(PanelNames[i]));
            P[i]->setWidget(new QLabel(QLatin1String(PanelCaptions[i])));
            // Only the message panel (2) starts at the bottom, the others at the left. Several
            // tests count on this, for instance on the stored dock code 4 for tbMessageList.
            Host->addDockWidget(i == 2 ? Qt::BottomDockWidgetArea : Qt::LeftDockWidgetArea, P[i]);
        }
        Docks = std::make_unique<TDockManager_>(&Icons, nullptr);
        Docks->SetDocks(&Icons, Host.get());
        // The ID equals the array index, but panel 2 is registered last, so its ID differs from
        // its place in the order of registration.
        for (const int id : {0, 1, 3, 4, 5, 2})
            Docks->RegisterPanel(id, P[id]);
        Host->show();
        // Lets Qt carry out the pending layout, so that sizes and visibility are real when the
        // test body starts.
        processEvents();
    }
    // A restart of the program.
    void Rebuild()
    {
        // Tears down in the order of TearDown and builds again. Pointers to groups, panels or
        // widgets taken before are invalid afterwards; what was saved to the registry is what
        // carries over.
        Docks.reset();
        Host.reset();
        Build();
    }
    // Looks the panel up through its widget on each call, so it also gives the right object after
    // Rebuild.
    TDockPanel_ *Panel(int ID) const { return Docks->Panels->FindByControl(P[ID]); }
    QStringList MenuNames(QMenu &Menu) const
    {
        // Separators become "-", so one list comparison checks the items, their order and the
        // grouping.
        QStringList names;
        for (QAction *a : Menu.actions())
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return names;
    }
    QAction *MenuItem(QMenu &Menu, const QString &Name) const
    {
        // Returns the first match. The group menu uses miDockUndock twice, so there the test goes
        // through the group's own item pointers instead.
        for (QAction *a : Menu.actions())
            if (a->objectName() == Name)
                return a;
        return nullptr;
    }
    // Each test that saves uses its own subkey below one common test key, which keeps their stored
    // layouts apart.
    static QString Key(const char *Name) { return QStringLiteral("Software\\Mirel Test\\") + QLatin1String(Name); }
};

// Every value below the key and its subkeys, as "subkey/value=data".
QStringList RegistryValues(const QString &Key)
{
    QStringList out;
    TRegistry reg(true);
    // A key that is not there gives an empty list, which a test has to rule out before it compares
    // two dumps.
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\") + Key))
        return out;
    for (const QString &value : reg.GetValueNames()) {
        const QString data = reg.GetDataType(value) == TRegDataType::rdString ? reg.ReadString(value)
                                                                              : QString::number(reg.ReadInteger(value));
        out << value + QLatin1Char('=') + data;
    }
    // Calls itself with the full path of the subkey and puts the subkey's name in front of each
    // line, which builds entries like Panels/tbCategories/InTab=1.
    for (const QString &sub : reg.GetKeyNames())
        for (const QString &line : RegistryValues(Key + QLatin1Char('\\') + sub))
            out << sub + QLatin1Char('/') + line;
    // Sorted so that two dumps can be compared whatever order the registry lists its names in.
    out.sort();
    return out;
}
} // namespace

TEST(DockRules, GroupNumbersAndDockCodes)
{
    EXPECT_EQ(NextGroupNumber({}, 1), 0);
    // The first argument holds the numbers in use, the second the count including the new group.
    // The results fit a search that starts at count - 1 and goes up to the first free number: {0,
    // 1, 2} with 2 starts at 1, finds 1 and 2 taken and ends at 3.
    EXPECT_EQ(NextGroupNumber({0}, 2), 1);
    EXPECT_EQ(NextGroupNumber({1}, 2), 2); // the first group went away: the new one does not take the other's number
    EXPECT_EQ(NextGroupNumber({5}, 2), 1);
    EXPECT_EQ(NextGroupNumber({0, 1, 2}, 2), 3);

    // The stored codes are 1 left, 2 top, 3 right and 4 bottom; each must survive the way to a Qt
    // area and back.
    for (int code = 1; code <= 4; ++code)
        EXPECT_EQ(DockAreaToCurrentDock(CurrentDockToArea(code)), code);
    EXPECT_EQ(CurrentDockToArea(1), Qt::LeftDockWidgetArea);
    EXPECT_EQ(CurrentDockToArea(2), Qt::TopDockWidgetArea);
    EXPECT_EQ(CurrentDockToArea(0), Qt::NoDockWidgetArea);
    // The two directions differ for "no area": code 0 reads as none, but none is turned into -1.
    EXPECT_EQ(DockAreaToCurrentDock(Qt::NoDockWidgetArea), -1);
    EXPECT_EQ(SideToArea(dsTop), Qt::TopDockWidgetArea);
    EXPECT_EQ(SideToArea(dsBottom), Qt::BottomDockWidgetArea);
    EXPECT_EQ(SideToArea(dsLeft), Qt::LeftDockWidgetArea);
    EXPECT_EQ(SideToArea(dsRight), Qt::RightDockWidgetArea);
    EXPECT_EQ(AreaToSide(Qt::RightDockWidgetArea), dsRight);

    // Sorts by the first number, then by the second, and answers with the original positions. {0,
    // 10} at 2 comes before {0, 50} at 1, and the two equal entries keep their order, 0 before 3.
    EXPECT_EQ(DockOrder({{1, 0}, {0, 50}, {0, 10}, {1, 0}}), (QList<int>{2, 1, 0, 3}));
}

TEST_F(DockFixture, WithoutAStoredLayoutLoadingAnswersFalse)
{
    // A false answer must leave the docks as the window made them, so that the program can start
    // with its default arrangement.
    EXPECT_FALSE(Docks->LoadLayout(HKEY_CURRENT_USER, Key("NoDocksHere")));
    EXPECT_EQ(Docks->Tabs->Count(), 0);
    EXPECT_EQ(Host->dockWidgetArea(P[0]), Qt::LeftDockWidgetArea);
}

TEST_F(DockFixture, DockedGroupShowsItsStripAndMinimisesToIt)
{
    // Creates a group with this panel as its first member and docks it at the left. A panel added
    // later becomes the active page, which is why the group's caption below is Categories.
    TDockTab_ *tab = Docks->DockToNewTab(Panel(0));
    tab->AddPanel(Panel(1));
    processEvents();
    EXPECT_EQ(tab->Number, 0);
    EXPECT_EQ(tab->DockedSide(), dsLeft);
    EXPECT_EQ(Host->dockWidgetArea(tab->GroupPanel), Qt::LeftDockWidgetArea);
    EXPECT_EQ(Host->toolBarArea(tab->Strip), Qt::LeftToolBarArea);
    EXPECT_FALSE(tab->Strip->isHidden());
    EXPECT_TRUE(tab->Pages->tabBar()->isHidden()); // docked: the strip stands for the tabs
    ASSERT_EQ(tab->Strip->actions().size(), 3);     // the toggle button and one button per member
    EXPECT_EQ(tab->Strip->actions().at(1)->text(), QStringLiteral("Data"));
    EXPECT_EQ(tab->Caption(), QStringLiteral("Categories"));
    EXPECT_TRUE(Docks->IsPanelShowing(P[1]));
    EXPECT_FALSE(Docks->IsPanelShowing(P[0]));
    EXPECT_TRUE(Panel(0)->InTab());
    // A member's dock widget moves into its page and is no longer a direct child of the main
    // window.
    EXPECT_EQ(P[0]->parentWidget(), Panel(0)->Sheet.data());
    // The button's data holds the direction of its arrow: towards the edge while the group is
    // open, away from it once minimised.
    EXPECT_EQ(tab->ToggleButton->data().toInt(), dgToLeft);

    tab->SetMinimized(true);
    EXPECT_TRUE(tab->IsMinimized());
    EXPECT_TRUE(tab->GroupPanel->isHidden());
    // The strip has to stay when a docked group is minimised, because its buttons are the way
    // back.
    EXPECT_FALSE(tab->Strip->isHidden());
    EXPECT_FALSE(Docks->IsPanelShowing(P[1]));
    EXPECT_EQ(tab->ToggleButton->data().toInt(), dgToRight);

    // A member's button brings the group back on its page.
    Panel(0)->Button->trigger();
    EXPECT_FALSE(tab->IsMinimized());
    EXPECT_FALSE(tab->GroupPanel->isHidden());
    EXPECT_EQ(tab->Pages->currentWidget(), Panel(0)->Sheet.data());
    EXPECT_EQ(tab->ActivePanel(), Panel(0));
    EXPECT_TRUE(Panel(0)->Button->isChecked());
    EXPECT_FALSE(Panel(1)->Button->isChecked());
    // The page index is kept with the group as pages change; the saved layout has a PageIndex
    // entry for it.
    EXPECT_EQ(tab->SavedPageIndex, 0);
    EXPECT_TRUE(Docks->IsPanelShowing(P[0]));

    // The toggle button minimises again.
    tab->ToggleButton->trigger();
    EXPECT_TRUE(tab->IsMinimized());
}

TEST_F(DockFixture, HidingTheOnlyVisibleMemberHidesTheGroup)
{
    QList<QPair<QString, bool>> changes;
    // Records each report in order, so the comparison below also catches a doubled or missing one.
    Docks->OnPanelVisibleChanged = [&changes](QDockWidget *Control, bool Visible) {
        changes.append({Control->objectName(), Visible});
    };
    TDockTab_ *tab = Docks->DockToNewTab(Panel(0));
    tab->AddPanel(Panel(1));
    // Hides the active member, since panel 1 was added last. The group stays because panel 0 is
    // still visible, and the active page moves to it.
    Docks->HidePanel(P[1]);
    EXPECT_FALSE(Panel(1)->IsVisible());
    EXPECT_TRUE(tab->IsGroupVisible());
    EXPECT_EQ(tab->ActivePanel(), Panel(0));
    EXPECT_FALSE(Panel(1)->Button->isVisible());

    // Hidden by the panel's own means (the message pane's close action does this).
    P[0]->hide();
    EXPECT_FALSE(tab->IsGroupVisible());
    EXPECT_TRUE(tab->GroupPanel->isHidden());
    EXPECT_TRUE(tab->Strip->isHidden());
    EXPECT_EQ(changes, (QList<QPair<QString, bool>>{{QStringLiteral("tbCategories"), false}, {QStringLiteral("tbDataTree"), false}}));

    // Showing the widget directly has to bring back the group and its strip, while the other
    // member stays hidden.
    P[0]->show();
    EXPECT_TRUE(tab->IsGroupVisible());
    EXPECT_FALSE(tab->GroupPanel->isHidden());
    EXPECT_FALSE(tab->Strip->isHidden());
    EXPECT_EQ(tab->Pages->currentWidget(), Panel(0)->Sheet.data());
    EXPECT_TRUE(Docks->IsPanelShowing(P[0]));
    EXPECT_FALSE(Docks->IsPanelShowing(P[1]));
    EXPECT_EQ(changes.last(), qMakePair(QStringLiteral("tbDataTree"), true));
}

TEST_F(DockFixture, FloatingGroupMinimisesToItsTitle)
{
    // A group made with Add and given members without docking floats, unlike one from
    // DockToNewTab.
    TDockTab_ *tab = Docks->Tabs->Add();
    tab->AddPanel(Panel(3));
    tab->AddPanel(Panel(4));
    ASSERT_TRUE(tab->IsFloating());
    processEvents();
    EXPECT_FALSE(tab->Pages->tabBar()->isHidden()); // floating: tabs, no strip
    EXPECT_TRUE(tab->Strip->isHidden());
    tab->GroupPanel->resize(300, 400);
    processEvents();
    // The height of the bare title must be known and below 400; otherwise the height checks that
    // follow would prove nothing.
    ASSERT_GE(Docks->Tabs->MinimizedHeight, 0);
    ASSERT_LT(Docks->Tabs->MinimizedHeight, 400);
    tab->SetMinimized(true);
    processEvents();
    EXPECT_TRUE(tab->IsMinimized());
    EXPECT_EQ(tab->GroupPanel->height(), Docks->Tabs->MinimizedHeight);
    EXPECT_FALSE(Docks->IsPanelShowing(P[4]));
    tab->SetMinimized(false);
    processEvents();
    EXPECT_FALSE(tab->IsMinimized());
    // The height before minimising is remembered and comes back exactly.
    EXPECT_EQ(tab->GroupPanel->height(), 400);
    EXPECT_TRUE(Docks->IsPanelShowing(P[4]));
}

TEST_F(DockFixture, GroupsComeBackWithTheirOwnNumbersAndMembersAfterARestart)
{
    TDockTab_ *first = Docks->DockToNewTab(Panel(0));
    TDockTab_ *second = Docks->DockToNewTab(Panel(1));
    EXPECT_EQ(first->Number, 0);
    EXPECT_EQ(second->Number, 1);
    // Taking out the last member deletes the group, so first must not be used after this line. The
    // panel itself floats and stays visible.
    first->RemovePanel(Panel(0)); // emptied, and so gone
    EXPECT_EQ(Docks->Tabs->Count(), 1);
    EXPECT_FALSE(Panel(0)->InTab());
    EXPECT_TRUE(P[0]->isFloating());
    EXPECT_FALSE(P[0]->isHidden());
    TDockTab_ *third = Docks->DockToNewTab(Panel(3));
    EXPECT_NE(third->Number, second->Number);
    // Group 1 is left and the new one makes two, so the search starts at 1, finds it taken and
    // gives 2. The freed 0 is not used again.
    EXPECT_EQ(third->Number, 2);
    Panel(4)->MoveToTab(third);
    // One group is saved minimised, and the other with panel 3 active although panel 4 was added
    // last, so both settings differ from what a fresh group would have.
    second->SetMinimized(true);
    third->ActivatePanel(Panel(3));

    Docks->SaveLayout(HKEY_CURRENT_USER, Key("Restart"));
    Rebuild();
    ASSERT_TRUE(Docks->LoadLayout(HKEY_CURRENT_USER, Key("Restart")));
    // LoadLayout is followed by RefreshPanels, here and in the other restart tests, before the
    // state is looked at.
    Docks->RefreshPanels();
    ASSERT_EQ(Docks->Tabs->Count(), 2);
    // The groups are found by number and not by position, since the number is what has to survive
    // the restart.
    TDockTab_ *a = Docks->Tabs->FindByNumber(1);
    TDockTab_ *b = Docks->Tabs->FindByNumber(2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->PanelCount(), 1);
    EXPECT_EQ(a->Panel(0), Panel(1));
    ASSERT_EQ(b->PanelCount(), 2);
    EXPECT_EQ(b->Panel(0), Panel(3));
    EXPECT_EQ(b->Panel(1), Panel(4));
    EXPECT_FALSE(Panel(0)->InTab());
    EXPECT_TRUE(P[0]->isFloating());
    EXPECT_TRUE(a->IsMinimized());
    EXPECT_FALSE(b->IsMinimized());
    EXPECT_EQ(b->ActivePanel(), Panel(3));
    EXPECT_TRUE(Docks->IsPanelShowing(P[3]));
    EXPECT_FALSE(Docks->IsPanelShowing(P[1]));
}

TEST_F(DockFixture, SavedLayoutRestoresPanelsTabsAndSizes)
{
    // Sets up one case of each kind: a group with its first page active, a floating panel of known
    // size, a hidden panel and one docked at the right.
    TDockTab_ *tab = Docks->DockToNewTab(Panel(0));
    tab->AddPanel(Panel(1));
    tab->ActivatePanel(Panel(0));
    Panel(4)->Undock();
    P[4]->move(150, 120);
    P[4]->resize(250, 180);
    Docks->HidePanel(P[5]);
    Panel(3)->DockToSide(dsRight);
    processEvents();
    // The events before this call settle the layout, and those after it apply the new width;
    // saving earlier could store another width than 280.
    Host->resizeDocks({tab->GroupPanel}, {280}, Qt::Horizontal);
    processEvents();
    Docks->SaveLayout(HKEY_CURRENT_USER, Key("Full"));
    const QStringList saved = RegistryValues(Key("Full"));
    ASSERT_FALSE(saved.isEmpty());
    // In this dump a slash leads into a subkey, so the value 0 and the subkey 0 below Tabs are two
    // different entries.
    EXPECT_TRUE(saved.contains(QStringLiteral("Tabs/Count=1")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Tabs/0=0")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Panels/tbCategories/InTab=1")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Panels/tbCategories/DockTab=0")));
    // A member sits in a page and has no dock area of its own, for which the code would be -1;
    // that must not end up in the store.
    EXPECT_FALSE(saved.contains(QStringLiteral("Panels/tbCategories/CurrentDock=-1")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Panels/tbLinParams/Floating=1")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Panels/tbLinParams/FloatingWidth=250")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Panels/tbMessageList/CurrentDock=4")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Panels/tbSnap/CurrentDock=3")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Panels/tbEditParams/Visible=0")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Tabs/0/Docked=1")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Tabs/0/CurrentDock=1")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Tabs/0/PageIndex=0")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Tabs/0/DockedWidth=280")));

    Rebuild();
    ASSERT_TRUE(Docks->LoadLayout(HKEY_CURRENT_USER, Key("Full")));
    Docks->RefreshPanels();
    processEvents();
    ASSERT_EQ(Docks->Tabs->Count(), 1);
    TDockTab_ *back = Docks->Tabs->GetItem(0);
    EXPECT_EQ(back->DockedSide(), dsLeft);
    EXPECT_EQ(back->ActivePanel(), Panel(0));
    // The width can come back exactly because Build gives the window the same size of 1000 by 700
    // again.
    EXPECT_EQ(back->GroupPanel->width(), 280);
    EXPECT_TRUE(P[4]->isFloating());
    EXPECT_EQ(P[4]->size(), QSize(250, 180));
    EXPECT_TRUE(P[5]->isHidden());
    EXPECT_EQ(Host->dockWidgetArea(P[3]), Qt::RightDockWidgetArea);
    EXPECT_EQ(Host->dockWidgetArea(P[2]), Qt::BottomDockWidgetArea);

    // Saved again, the layout reads the same.
    Docks->SaveLayout(HKEY_CURRENT_USER, Key("Full2"));
    EXPECT_EQ(RegistryValues(Key("Full2")), saved);
}

TEST_F(DockFixture, PanelMenuOffersTheGroupsThatExist)
{
    QMenu menu;
    // The same menu object is filled again and again in this test. The exact name lists show that
    // each call starts from an empty menu.
    Docks->BuildPanelMenu(Panel(2), &menu);
    EXPECT_EQ(MenuNames(menu), (QStringList{QStringLiteral("miDockClose"), QStringLiteral("-"), QStringLiteral("miDockToNewTab")}));
    // No language manager is assigned in this test, so these are the texts used without one.
    EXPECT_EQ(MenuItem(menu, QStringLiteral("miDockClose"))->text(), QStringLiteral("Close"));
    EXPECT_EQ(MenuItem(menu, QStringLiteral("miDockToNewTab"))->text(), QStringLiteral("Dock to new tab"));

    MenuItem(menu, QStringLiteral("miDockToNewTab"))->trigger();
    ASSERT_EQ(Docks->Tabs->Count(), 1);
    TDockTab_ *tab = Docks->Tabs->GetItem(0);
    // The panel came from the bottom, but a new group docks at the left.
    EXPECT_EQ(tab->DockedSide(), dsLeft);
    EXPECT_EQ(Panel(2)->Tab, tab);

    // With a single group the menu holds a plain item that docks at once; with two groups, further
    // down, the same name carries a submenu with one entry per group, labelled with the group's
    // caption.
    Docks->BuildPanelMenu(Panel(3), &menu);
    EXPECT_EQ(MenuNames(menu), (QStringList{QStringLiteral("miDockClose"), QStringLiteral("-"), QStringLiteral("miDockToTab"),
                                            QStringLiteral("miDockToNewTab")}));
    MenuItem(menu, QStringLiteral("miDockToTab"))->trigger();
    EXPECT_EQ(Panel(3)->Tab, tab);

    Docks->DockToNewTab(Panel(4));
    Docks->BuildPanelMenu(Panel(5), &menu);
    QAction *sub = MenuItem(menu, QStringLiteral("miDockToTab"));
    // Stops here if the item is missing or has no submenu, since the next lines use both.
    ASSERT_TRUE(sub && sub->menu());
    ASSERT_EQ(sub->menu()->actions().size(), 2);
    EXPECT_EQ(sub->menu()->actions().at(0)->text(), tab->Caption());
    EXPECT_EQ(sub->menu()->actions().at(1)->text(), QStringLiteral("Line creation"));
    sub->menu()->actions().at(0)->trigger();
    EXPECT_EQ(Panel(5)->Tab, tab);

    // A member offers to leave its group.
    Docks->BuildPanelMenu(Panel(3), &menu);
    EXPECT_EQ(MenuNames(menu), (QStringList{QStringLiteral("miDockClose"), QStringLiteral("-"), QStringLiteral("miDockUndock")}));
    MenuItem(menu, QStringLiteral("miDockUndock"))->trigger();
    EXPECT_FALSE(Panel(3)->InTab());
    // A panel that leaves its group floats and does not go back to a side of the window.
    EXPECT_TRUE(P[3]->isFloating());
    Docks->BuildPanelMenu(Panel(3), &menu);
    MenuItem(menu, QStringLiteral("miDockClose"))->trigger();
    EXPECT_TRUE(P[3]->isHidden());
}

TEST_F(DockFixture, GroupMenuFollowsTheGroupsState)
{
    ComPtr<IMRLanguageManager> lm = CoMRLanguageManager::Create();
    // Loads the real English texts, so the menu can be compared with what the language manager
    // answers instead of with copied wording.
    lm->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
    Docks->LanguageManager = lm;
    TDockTab_ *tab = Docks->DockToNewTab(Panel(0));
    tab->AddPanel(Panel(1));
    QMenu menu;
    Docks->BuildGroupMenu(tab, &menu);
    // The undock name occurs twice: near the top for the whole group, and at the end below the
    // bold caption, among the items of the active panel.
    EXPECT_EQ(MenuNames(menu), (QStringList{QStringLiteral("miDockMinimize"), QStringLiteral("-"), QStringLiteral("miDockUndock"),
                                            QStringLiteral("miDockDocking"), QStringLiteral("-"),
                                            QStringLiteral("ActivePanelCaption"), QStringLiteral("-"),
                                            QStringLiteral("miDockClose"), QStringLiteral("-"), QStringLiteral("miDockUndock")}));
    EXPECT_EQ(tab->MinimizeItem->text(), lm->getText(QStringLiteral("miDockMinimize")));
    EXPECT_TRUE(tab->UndockItem->isEnabled());
    EXPECT_FALSE(tab->LeftItem->isEnabled()); // the side it is on
    EXPECT_TRUE(tab->BottomItem->isEnabled());
    EXPECT_EQ(tab->BottomItem->text(), lm->getText(QStringLiteral("miDockToBottom")));
    QAction *label = MenuItem(menu, QStringLiteral("ActivePanelCaption"));
    EXPECT_EQ(label->text(), QStringLiteral("Categories"));
    EXPECT_TRUE(label->font().bold());

    // The strip moves to the new side together with the group, and the arrow turns towards that
    // edge.
    tab->BottomItem->trigger();
    EXPECT_EQ(tab->DockedSide(), dsBottom);
    EXPECT_EQ(Host->toolBarArea(tab->Strip), Qt::BottomToolBarArea);
    EXPECT_EQ(tab->ToggleButton->data().toInt(), dgToBottom);

    Docks->BuildGroupMenu(tab, &menu);
    tab->UndockItem->trigger();
    EXPECT_TRUE(tab->IsFloating());
    EXPECT_TRUE(tab->Strip->isHidden());
    // The menu has to be built again after each change of state, because the items are enabled and
    // named when it is built.
    Docks->BuildGroupMenu(tab, &menu);
    EXPECT_FALSE(tab->UndockItem->isEnabled());
    // A floating group is on no side, so all four can be chosen, while undocking has nothing to
    // do.
    for (QAction *side : {tab->BottomItem.data(), tab->LeftItem.data(), tab->RightItem.data(), tab->TopItem.data()})
        EXPECT_TRUE(side->isEnabled());
    tab->MinimizeItem->trigger();
    EXPECT_TRUE(tab->IsMinimized());
    Docks->BuildGroupMenu(tab, &menu);
    // The first item takes another name and text once the group is minimised, but keeps its place.
    EXPECT_EQ(menu.actions().at(0)->objectName(), QStringLiteral("miDockRestore"));
    EXPECT_EQ(menu.actions().at(0)->text(), lm->getText(QStringLiteral("miDockRestore")));
    // Docking a minimised floating group shows it whole.
    tab->RightItem->trigger();
    EXPECT_EQ(tab->DockedSide(), dsRight);
    EXPECT_FALSE(tab->IsMinimized());
    // The pages must be showing again, not just the minimised mark cleared.
    EXPECT_FALSE(tab->Pages->isHidden());
}

TEST_F(DockFixture, ToggleWorksOnWhatTheUserSees)
{
    // Mode 0 turns plain visibility on and off, so two calls bring the panel back.
    Docks->TogglePanel(0, P[2]);
    EXPECT_TRUE(P[2]->isHidden());
    Docks->TogglePanel(0, P[2]);
    EXPECT_FALSE(P[2]->isHidden());
    Docks->TogglePanel(1, P[2]);
    EXPECT_TRUE(P[2]->isHidden());
    // An unknown mode does nothing: the panel was hidden by the call before and stays so.
    Docks->TogglePanel(7, P[2]);
    EXPECT_TRUE(P[2]->isHidden());
    // Has no parent and was never shown, so it counts as hidden; a toggle that acted on it would
    // make it visible.
    QDockWidget stranger;
    Docks->TogglePanel(0, &stranger); // not managed: nothing
    EXPECT_TRUE(stranger.isHidden());

    TDockTab_ *tab = Docks->DockToNewTab(Panel(0));
    tab->AddPanel(Panel(1));
    tab->ActivatePanel(Panel(0));
    ASSERT_TRUE(Docks->IsPanelShowing(P[0]));
    Docks->TogglePanel(1, P[0]); // showing, in a group: the group is minimised
    EXPECT_TRUE(tab->IsMinimized());
    // Minimising the group does not hide its member, so a panel can be not hidden and still not
    // showing.
    EXPECT_FALSE(P[0]->isHidden());
    Docks->TogglePanel(1, P[1]); // not showing: shown, activated, restored
    EXPECT_FALSE(tab->IsMinimized());
    EXPECT_EQ(tab->ActivePanel(), Panel(1));
    EXPECT_TRUE(Docks->IsPanelShowing(P[1]));
    // Hides the member itself, so the toggle that follows has to show it and also make it the
    // active page.
    Docks->HidePanel(P[0]);
    Docks->TogglePanel(1, P[0]);
    EXPECT_TRUE(Docks->IsPanelShowing(P[0]));
}

TEST_F(DockFixture, CaptionReachesPageButtonAndGroup)
{
    TDockTab_ *tab = Docks->DockToNewTab(Panel(0));
    tab->AddPanel(Panel(1));
    // Panel 0 is not the active page, as panel 1 was added after it. Its title, page and button
    // change, but the group's caption does not.
    Docks->SetPanelCaption(P[0], QStringLiteral("Data tree"));
    EXPECT_EQ(P[0]->windowTitle(), QStringLiteral("Data tree"));
    EXPECT_EQ(tab->Pages->tabText(0), QStringLiteral("Data tree"));
    EXPECT_EQ(Panel(0)->Button->text(), QStringLiteral("Data tree"));
    EXPECT_EQ(tab->Caption(), QStringLiteral("Categories")); // not the active page
    // This one is the active page, so the caption of the group follows.
    Docks->SetPanelCaption(P[1], QStringLiteral("Kinds"));
    EXPECT_EQ(tab->Caption(), QStringLiteral("Kinds"));
}

TEST_F(DockFixture, ContextMenuOpensOnTheCaptionOnly)
{
    // The position (5, 5) lies in the title, above the content. sendEvent delivers at once, so the
    // menu can be checked on the next line.
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(5, 5), P[2]->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(P[2], &keyboard);
    ASSERT_TRUE(Panel(2)->Menu);
    EXPECT_EQ(Panel(2)->Menu->actions().first()->objectName(), QStringLiteral("miDockClose"));
    // Closes the popup so that it does not stay open during the second half of the test.
    Panel(2)->Menu->hide();

    // A second panel is used because its Menu is still null, which makes it visible whether the
    // event created one.
    QDockWidget *other = P[3];
    const QPoint inside = other->widget()->geometry().center();
    QContextMenuEvent onContent(QContextMenuEvent::Mouse, inside, other->mapToGlobal(inside));
    QApplication::sendEvent(other, &onContent);
    EXPECT_FALSE(Panel(3)->Menu);
}

TEST_F(DockFixture, DestroyingTheManagerGivesTheMembersBackToTheWindow)
{
    TDockTab_ *tab = Docks->DockToNewTab(Panel(0));
    tab->AddPanel(Panel(1));
    // Destroys the manager while the panels sit in a group. They must be children of the window
    // again, or they would go down together with the group's pages.
    Docks.reset();
    EXPECT_EQ(P[0]->parentWidget(), Host.get());
    EXPECT_EQ(P[1]->parentWidget(), Host.get());
    // A null title bar widget means that Qt draws its own title again, and the empty tool bar list
    // shows that the strip is gone too.
    EXPECT_EQ(P[0]->titleBarWidget(), nullptr);
    EXPECT_TRUE(Host->findChildren<QToolBar *>().isEmpty());
}

TEST_F(DockFixture, SinglePanelPlacementInXmlAndRegistry)
{
    QDockWidget *panel = P[4];
    // The placement routines from here on work on a single dock widget and do not go through the
    // manager.
    FloatDockWidget(Host.get(), panel);
    panel->resize(250, 400);
    panel->move(30, 40);
    processEvents();
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("Legend"));
    doc.appendChild(e);
    SavePanelPosToXML(e, panel);
    // While the panel floats, its size is written both as the plain and as the floating one.
    EXPECT_EQ(e.attribute(QStringLiteral("Width")), QStringLiteral("250"));
    EXPECT_EQ(e.attribute(QStringLiteral("Height")), QStringLiteral("400"));
    EXPECT_EQ(e.attribute(QStringLiteral("FloatWidth")), QStringLiteral("250"));
    EXPECT_EQ(e.attribute(QStringLiteral("Visible")), QStringLiteral("1"));
    for (const char *name : {"Width", "Height", "DockPos", "DockRow", "FloatWidth", "FloatHeight", "Left", "Top",
                             "FloatLeft", "FloatTop", "Visible"})
        EXPECT_TRUE(e.hasAttribute(QLatin1String(name))) << name;

    QDockWidget *target = P[5];
    FloatDockWidget(Host.get(), target);
    // A known size before loading shows what each attribute does: the unreadable width leaves 100,
    // the height becomes 222.
    target->resize(100, 100);
    QDomElement in = doc.createElement(QStringLiteral("In"));
    in.setAttribute(QStringLiteral("FloatWidth"), QStringLiteral("abc")); // skipped
    in.setAttribute(QStringLiteral("FloatHeight"), QStringLiteral("222"));
    in.setAttribute(QStringLiteral("FloatLeft"), QStringLiteral("70"));
    in.setAttribute(QStringLiteral("FloatTop"), QStringLiteral("80"));
    in.setAttribute(QStringLiteral("DockRow"), QStringLiteral("2"));
    in.setAttribute(QStringLiteral("Visible"), QStringLiteral("0"));
    LoadPanelPosFromXML(in, target);
    EXPECT_EQ(target->size(), QSize(100, 222));
    EXPECT_EQ(target->pos(), QPoint(70, 80));
    // The row is kept as a dynamic property of the widget.
    EXPECT_EQ(target->property("DockRow").toInt(), 2);
    EXPECT_TRUE(target->isHidden());
    LoadPanelPosFromXML(doc.createElement(QStringLiteral("Empty")), target); // no Visible: shown
    EXPECT_FALSE(target->isHidden());

    const QString key = Key("PanelPos");
    SavePanelPosToRegistry(key, panel);
    // Changes size and visibility first, so that the values checked below can only come from the
    // registry.
    target->resize(100, 100);
    target->hide();
    LoadPanelPosFromRegistry(key, target);
    EXPECT_EQ(target->size(), QSize(250, 400));
    EXPECT_FALSE(target->isHidden());
    LoadPanelPosFromRegistry(Key("NoPanelPosHere"), target); // a missing key changes nothing
    EXPECT_EQ(target->size(), QSize(250, 400));
}

// A damaged group count (another version's, or edited by hand) costs no more than the groups the store holds.
TEST_F(DockFixture, AHugeGroupCountReadsOnlyTheGroupsThere)
{
    TDockTab_ *tab = Docks->DockToNewTab(Panel(0));
    tab->AddPanel(Panel(1));
    Docks->SaveLayout(HKEY_CURRENT_USER, Key("Huge"));
    {
        // The inner block ends the registry object's life, and with it the open key, before the
        // layout is read again.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(Key("Huge") + QStringLiteral("\\Tabs"), false));
        // The largest 32-bit integer, 2147483647, while the store holds one group.
        reg.WriteInteger(QStringLiteral("Count"), 0x7fffffff);
    }
    Rebuild();
    // Counting up to the stored count asked the store two thousand million times (minutes; the test's time limit).
    ASSERT_TRUE(Docks->LoadLayout(HKEY_CURRENT_USER, Key("Huge")));
    ASSERT_EQ(Docks->Tabs->Count(), 1);
    // The real group still has to come back with both of its members; ignoring the damaged store
    // altogether would not pass.
    EXPECT_EQ(Docks->Tabs->GetItem(0)->PanelCount(), 2);
}

namespace {
// A floating group shown as its title comes back at the size it had, also when the title-only window was made
// narrower meanwhile and over a restart taken while it was minimised.
TEST_F(DockFixture, AMinimisedFloatingGroupComesBackAtItsWidthAndHeight)
{
    TDockTab_ *tab = Docks->Tabs->Add();
    tab->AddPanel(Panel(3));
    tab->AddPanel(Panel(4));
    ASSERT_TRUE(tab->IsFloating());
    tab->GroupPanel->resize(300, 400);
    processEvents();
    tab->SetMinimized(true);
    processEvents();
    // Only the title is showing now, so the 120 must not be taken for the width of the group;
    // restoring gives 300 by 400.
    tab->GroupPanel->resize(120, tab->GroupPanel->height()); // the window manager narrowed the title
    processEvents();
    tab->SetMinimized(false);
    processEvents();
    EXPECT_EQ(tab->GroupPanel->size(), QSize(300, 400));

    tab->SetMinimized(true);
    processEvents();
    // Saved while minimised, so the size written has to be the remembered one and not that of the
    // title window.
    Docks->SaveLayout(HKEY_CURRENT_USER, Key("MinimisedGroup"));
    Rebuild();
    ASSERT_TRUE(Docks->LoadLayout(HKEY_CURRENT_USER, Key("MinimisedGroup")));
    Docks->RefreshPanels();
    processEvents();
    ASSERT_EQ(Docks->Tabs->Count(), 1);
    TDockTab_ *again = Docks->Tabs->GetItem(0);
    // The group must still be minimised after loading; otherwise the restore below would do
    // nothing and the size check would not test it.
    ASSERT_TRUE(again->IsMinimized());
    again->SetMinimized(false);
    processEvents();
    EXPECT_EQ(again->GroupPanel->size(), QSize(300, 400));
}

// The strip of a docked group shows buttons of the panels that show, however a panel was hidden: by the user, by
// the program while it arranged the docks, or by a layout read back.
TEST_F(DockFixture, StripButtonsGoWithTheirHiddenPanels)
{
    TDockTab_ *tab = Docks->DockToNewTab(Panel(0));
    tab->AddPanel(Panel(3));
    tab->AddPanel(Panel(4));
    tab->DockTo(1);
    processEvents();
    // The button may be missing altogether, which counts as not shown.
    const auto buttonShown = [](TDockPanel_ *panel) { return panel->Button && panel->Button->isVisible(); };
    // This is the ordinary way, on which the manager itself takes part in hiding the panel.
    Panel(3)->SetVisible(false);
    // Hidden unheard, as while the program arranges its docks.
    P[4]->removeEventFilter(Docks.get());
    P[4]->setVisible(false);
    // Puts the filter back so that the manager hears later changes of this panel again.
    P[4]->installEventFilter(Docks.get());
    // Nothing told the group about panel 4, so Refresh has to work from the panel's actual state
    // to hide its button.
    tab->Refresh();
    // The buttons are checked on the minimised group, where the strip is all that is left of it.
    tab->SetMinimized(true);
    processEvents();
    EXPECT_TRUE(buttonShown(Panel(0)));
    EXPECT_FALSE(buttonShown(Panel(3)));
    EXPECT_FALSE(buttonShown(Panel(4)));

    Docks->SaveLayout(HKEY_CURRENT_USER, Key("HiddenButtons"));
    Rebuild();
    ASSERT_TRUE(Docks->LoadLayout(HKEY_CURRENT_USER, Key("HiddenButtons")));
    Docks->RefreshPanels();
    processEvents();
    // The next line goes through this pointer, so the test stops here if the group was not
    // restored.
    ASSERT_NE(Panel(3)->Tab, nullptr);
    EXPECT_TRUE(Panel(3)->Tab->IsMinimized());
    EXPECT_TRUE(buttonShown(Panel(0)));
    // After the restart the hidden state comes from the store alone; neither way of hiding from
    // above has been run on these new panels.
    EXPECT_FALSE(buttonShown(Panel(3)));
    EXPECT_FALSE(buttonShown(Panel(4)));
}
} // namespace
