/*
 * Checks how an action registry is filled from XML and how its actions then drive Qt menu items,
 * toolbar items and buttons. Data runs from XML text through LoadActions, LoadFromXML or AddAction
 * into TAction_ objects that the registry owns, and on to a control once LinkControl has been
 * called for it. The plain tests compare the loaded fields, the order and the lookups; the
 * LinkedActions tests share a fixture whose OnChange handler records the name of each action that
 * reports a change. Pictures, language texts and kernel commands are separate passes over actions
 * that are already loaded.
 */
#include "ActionsTestSupport.h"
#include "foundation/uImages.h"
#include "outside/uSubstPathManager.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <memory>

namespace {
// Repeated child elements are there to show which one counts. Of the two ShortHint elements the
// last is used, while of the OwnerChangeImage and OwnerDrawImage elements the first usable one is:
// an empty ID, a zero width and a width that is no number are each passed over.
const QString FullAction = QStringLiteral(R"(<Commands><Category Name="|catFile|">
  <Action Name="acOpen" Command="openProject" CheckBox="1" Checked="true" Group="files" Image="_open" List="projects"
          HelpID="$10" ShortCut="Ctrl+Shift+A" Style="3">
    &amp;Open
    <ShortHint>first</ShortHint>
    <ShortHint>Open</ShortHint>
    <LongHint>Opens a project</LongHint>
    <OwnerChangeImage ID=""/>
    <OwnerChangeImage ID="changer"/>
    <OwnerChangeImage ID="later"/>
    <OwnerDrawImage ID="skipped" Width="0" Height="16"/>
    <OwnerDrawImage ID="bad" Width="wide" Height="16"/>
    <OwnerDrawImage ID="drawn" Width="24" Height="20"/>
  </Action>
</Category></Commands>)");
} // namespace

TEST(ActionRegistry, AnActionElementGivesEveryField)
{
    TActions_ actions;
    LoadActions(actions, FullAction);
    ASSERT_EQ(actions.GetCount(), 1);
    const TAction_ *a = actions.GetAction(0);
    EXPECT_EQ(a->Name, QStringLiteral("acOpen"));
    // The element's text has line breaks and indentation around it, so this holds only if the
    // caption is trimmed; the hint texts in the child elements must not run into it either.
    EXPECT_EQ(a->Caption, QStringLiteral("&Open"));
    EXPECT_EQ(a->Category, QStringLiteral("|catFile|")); // from the parent "Category"
    EXPECT_TRUE(a->CheckBox);
    EXPECT_TRUE(a->Checked);
    EXPECT_EQ(a->Command, QStringLiteral("openProject"));
    // Loading leaves both command numbers at -1; they are filled in later, by ResolveCommands.
    EXPECT_EQ(a->CommandID, -1);
    EXPECT_EQ(a->CommandIndex, -1);
    EXPECT_EQ(a->Group, QStringLiteral("files"));
    EXPECT_EQ(a->HelpID, 16); // the number converter reads '$' hexadecimal
    EXPECT_EQ(a->Image, QStringLiteral("_open"));
    EXPECT_EQ(a->ImageObject, nullptr);
    EXPECT_EQ(a->Languages, QStringLiteral("all"));
    EXPECT_EQ(a->List, QStringLiteral("projects"));
    EXPECT_EQ(a->ShortHint, QStringLiteral("Open")); // the last one wins
    EXPECT_EQ(a->LongHint, QStringLiteral("Opens a project"));
    // The combined hint puts the short text before the bar and the long text after it, the form Qt
    // controls are later asked for through ControlHint.
    EXPECT_EQ(a->GetHint(), QStringLiteral("Open|Opens a project"));
    ASSERT_TRUE(a->OwnerChangeImage);
    // The first element has an empty ID and is skipped; once "changer" is taken, "later" does not
    // replace it.
    EXPECT_EQ(a->OwnerChangeImage->ID, QStringLiteral("changer"));
    ASSERT_TRUE(a->OwnerDrawImage);
    // Width 0 rules out "skipped" and the unreadable width rules out "bad", so the third element
    // is the first that can be used.
    EXPECT_EQ(a->OwnerDrawImage->ID, QStringLiteral("drawn"));
    EXPECT_EQ(a->OwnerDrawImage->Images.Size(), QSize(24, 20));
    EXPECT_EQ(a->OwnerDrawImage->Images.Count(), 2);
    // A shortcut is one number: modifier flags combined with a key code, here 65 for the letter A.
    // The order of the modifiers in the text makes no difference.
    EXPECT_EQ(a->ShortCut, scShift | scCtrl | 'A');
    EXPECT_EQ(a->Style, 3);
    // Neither version attribute is present in the XML, so these are the defaults: 65 for the lower
    // limit, and 0 for no upper limit.
    EXPECT_EQ(a->Version, 65);
    EXPECT_EQ(a->MaxVersion, 0);
    // An action starts disabled whatever its XML holds here, and a control linked to it is
    // disabled too until SetEnabled or ForceEnabled is called.
    EXPECT_FALSE(a->Enabled);
    EXPECT_TRUE(a->Visible);
    EXPECT_FALSE(a->UserChanged);
    EXPECT_EQ(a->Flag, 0);
    EXPECT_EQ(actions.FindAction(QStringLiteral("acOpen")), a);
    ASSERT_NE(actions.Groups.FindGroup(QStringLiteral("files")), nullptr);
    // The group holds the registry's own pointer, not a copy, so it must be emptied together with
    // the actions.
    EXPECT_EQ(actions.Groups.FindGroup(QStringLiteral("files"))->Actions, QList<TAction_ *>{actions.GetAction(0)});

    // Outside a load there is no number converter: plain decimal numbers and no owner-drawn picture.
    TActions_ plain;
    const QDomDocument doc = ParseXml(FullAction);
    // The element is handed over without LoadFromXML around it, which is what leaves this registry
    // without the converter.
    TAction_ *b = plain.AddAction(doc.elementsByTagName(QStringLiteral("Action")).at(0).toElement());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->HelpID, 16); // the run time's integer conversion reads '$' too
    EXPECT_FALSE(b->OwnerDrawImage);
    ASSERT_TRUE(b->OwnerChangeImage);
}

TEST(ActionRegistry, MalformedNumbersGiveTheirDefaults)
{
    // Each row gives the attributes of one action and the five numbers expected from them. Style
    // keeps 2 but turns 4 and -1 into 0. For MaxVersion, missing and unreadable differ: without
    // the attribute it is 0, while "x" gives 65, the same default as Version.
    struct {
        const char *Attributes;
        qint32 Style, HelpID, ShortCut, Version, MaxVersion;
    } cases[] = {
        {R"(Style="4")", 0, 0, 0, 65, 0},
        {R"(Style="-1")", 0, 0, 0, 65, 0},
        {R"(Style="two")", 0, 0, 0, 65, 0},
        {R"(Style="2" HelpID="3081")", 2, 3081, 0, 65, 0},
        {R"(HelpID="abc")", 0, 0, 0, 65, 0},
        {R"(ShortCut="Tab")", 0, 0, 0, 65, 0},            // a bare key up to code 20 is no shortcut
        {R"(ShortCut="Ctrl+Banana")", 0, 0, 0, 65, 0},
        {R"(ShortCut="F5")", 0, 0, 116, 65, 0},
        {R"(Version="" MaxVersion="x")", 0, 0, 0, 65, 65},
        {R"(Version="new" MaxVersion="100")", 0, 0, 0, 65, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Attributes);
        TActions_ actions;
        // With 100 the last row sits exactly on its upper limit and is still kept. The row whose
        // MaxVersion falls back to 65 is kept as well, although 65 is below 100, because a maximum
        // that is not above Version does not filter.
        actions.ProgramVersion = 100;
        LoadActions(actions, QStringLiteral("<A><Action Name=\"a\" %1/></A>").arg(QLatin1String(c.Attributes)));
        // Stops the test here if the action was filtered out, since GetAction(0) would have
        // nothing to return.
        ASSERT_EQ(actions.GetCount(), 1);
        const TAction_ *a = actions.GetAction(0);
        EXPECT_EQ(a->Style, c.Style);
        EXPECT_EQ(a->HelpID, c.HelpID);
        EXPECT_EQ(a->ShortCut, c.ShortCut);
        EXPECT_EQ(a->Version, c.Version);
        EXPECT_EQ(a->MaxVersion, c.MaxVersion);
    }
}

TEST(ActionRegistry, VersionAndLanguageFiltersDecideWhatIsKept)
{
    // The program version is left at its default, and the rows put the border at 95: Version 95 is
    // kept, 96 is not. MaxVersion 90 drops the action, but 60 does not, as it lies below the
    // default Version of 65 and so forms no range. Language codes ignore case, a leading minus
    // excludes a language, and a list of exclusions alone keeps every language it does not name.
    struct {
        const char *Attributes;
        bool Kept;
    } cases[] = {
        {"", true},
        {R"(Languages="all")", true},
        {R"(Languages="")", true},
        {R"(Languages="ALL")", false}, // read as a list of codes
        {R"(Languages="de,en")", true},
        {R"(Languages="EN")", true},
        {R"(Languages="-en")", false},
        {R"(Languages="-de")", true},
        {R"(Languages="de")", false},
        {R"(Languages="-de,-en")", false},
        {R"(Version="95")", true},
        {R"(Version="96")", false},
        {R"(MaxVersion="90")", false},
        {R"(MaxVersion="60")", true},
        {R"(MaxVersion="95")", true},
        {R"(MaxVersion="96")", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Attributes);
        // A new registry for each row, as the count and the lookup by name would otherwise still
        // see the action of an earlier row.
        TActions_ actions;
        actions.Language = QStringLiteral("en");
        const QDomDocument doc = ParseXml(QStringLiteral("<A><Action Name=\"a\" %1/></A>").arg(QLatin1String(c.Attributes)));
        // AddAction returns null for an action it filters out. The count and the name lookup are
        // compared as well, so that a rejected action cannot remain half registered.
        TAction_ *a = actions.AddAction(doc.documentElement().firstChildElement());
        EXPECT_EQ(a != nullptr, c.Kept);
        EXPECT_EQ(actions.GetCount(), c.Kept ? 1 : 0);
        EXPECT_EQ(actions.FindAction(QStringLiteral("a")) != nullptr, c.Kept);
    }
}

TEST(ActionRegistry, TheProjectPlacesTheStandardActionsAndItsUserChanges)
{
    // One standard action sits in a category and one does not. LoadFromXML gets them as a flat
    // list, so the category has to be read from the parent of each element.
    const QDomDocument standard = ParseXml(QStringLiteral(R"(<Project><Commands>
        <Category Name="|catFile|"><Action Name="s1" Command="c1">S1</Action></Category>
        <Action Name="s2" Command="c2">S2</Action>
      </Commands></Project>)"));
    // UserChanged comes before the actions it names, which works only if its entries are held back
    // until the end. Standard appears twice, and the last action reuses the name of a standard
    // one.
    const QDomDocument project = ParseXml(QStringLiteral(R"(<Project>
      <Actions>
        <UserChanged><Action Name="p2" Flag="1" ShortCut="Ctrl+P"/><Action Name="p1" Flag="1"/></UserChanged>
        <Action Name="p1" Command="c1">P1</Action>
        <Standard/>
        <Category Name="x"><Action Name="nested">N</Action></Category>
        <Action Name="p2" Command="pc">P2<OwnerDrawImage ID="d" Width="16" Height="16"/></Action>
        <Standard/>
        <Action Name="s1" Command="late">Late</Action>
      </Actions>
    </Project>)"));
    TActions_ actions;
    // The first list gives the project's Actions elements, the second the standard actions that
    // are put in wherever a Standard element stands.
    EXPECT_TRUE(actions.LoadFromXML(project.elementsByTagName(QStringLiteral("Actions")),
                                    standard.elementsByTagName(QStringLiteral("Action"))));
    QStringList order;
    for (int i = 0; i < actions.GetCount(); ++i)
        order << actions.GetAction(i)->Name;
    // Traced in document order: p1, then s1 and s2 for the first Standard, nothing for the
    // Category, p2, s1 and s2 again, and the project's own s1 at index 6. Duplicates are kept, not
    // merged.
    EXPECT_EQ(order, (QStringList{"p1", "s1", "s2", "p2", "s1", "s2", "s1"}));
    // The later of two actions of one name is found; the first by command.
    EXPECT_EQ(actions.FindAction(QStringLiteral("s1")), actions.GetAction(6));
    // Three actions carry the command c1: p1 at index 0 and the two copies of the standard s1 at 1
    // and 4.
    EXPECT_EQ(actions.FindByCommand(QStringLiteral("c1")), actions.GetAction(0));
    EXPECT_EQ(actions.FindByCommand(QString()), nullptr);
    EXPECT_EQ(actions.FindAction(QStringLiteral("S1")), nullptr);     // names are case-sensitive
    EXPECT_EQ(actions.FindAction(QStringLiteral("nested")), nullptr); // not a child of "Actions"
    EXPECT_EQ(actions.GetAction(1)->Category, QStringLiteral("|catFile|"));

    // A project action after a <Standard/> still gets the number converter: its owner-drawn picture is read.
    EXPECT_TRUE(actions.FindAction(QStringLiteral("p2"))->OwnerDrawImage);

    // User changes apply once every action exists; Flag bit 0 without ShortCut is the key "0".
    EXPECT_EQ(actions.FindAction(QStringLiteral("p2"))->ShortCut, scCtrl | 'P');
    EXPECT_EQ(actions.FindAction(QStringLiteral("p1"))->ShortCut, int('0'));
    EXPECT_EQ(actions.FindAction(QStringLiteral("p1"))->Flag, 1);

    // Without an Actions element the load reports failure, even though standard actions were
    // supplied.
    EXPECT_FALSE(actions.LoadFromXML(QDomNodeList(), standard.elementsByTagName(QStringLiteral("Action"))));
    EXPECT_FALSE(actions.LoadFromNodeList(QDomNodeList()));
}

namespace {
// A registry with one action of each interesting kind and controls to link.
class LinkedActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // acBold carries nearly every attribute a control can show, acLeft and acRight share one
        // group, and acEnter has a shortcut that items must not receive.
        LoadActions(actions, QStringLiteral(R"(<A>
            <Action Name="acBold" Command="bold" CheckBox="1" Checked="1" ShortCut="Ctrl+B" HelpID="77" Style="1"
                    Image="_save">Bold<ShortHint>B</ShortHint><LongHint>Bold text</LongHint></Action>
            <Action Name="acLeft" Command="left" Group="align">Left</Action>
            <Action Name="acRight" Command="right" Group="align">Right</Action>
            <Action Name="acEnter" ShortCut="Enter">Enter</Action>
          </A>)"));
        // Set after loading, so nothing that happens during the load is recorded.
        actions.OnChange = [this](TAction_ *a) { changes << a->Name; };
        // These pointers belong to the registry and dangle once it is cleared.
        bold = actions.FindAction(QStringLiteral("acBold"));
        left = actions.FindAction(QStringLiteral("acLeft"));
        right = actions.FindAction(QStringLiteral("acRight"));
        menu = std::make_unique<QMenu>();
        toolbar = std::make_unique<QToolBar>();
        button = std::make_unique<QToolButton>();
    }

    // Members are destroyed in reverse order, so the button, toolbar and menu go before the
    // registry. Actions therefore have to cope with linked controls that disappear first.
    TActions_ actions;
    QStringList changes;
    TAction_ *bold = nullptr;
    TAction_ *left = nullptr;
    TAction_ *right = nullptr;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<QToolBar> toolbar;
    std::unique_ptr<QToolButton> button;
};
} // namespace

TEST_F(LinkedActions, LinkingCopiesTheStateByKindOfControl)
{
    // Both items are plain QAction objects; what tells them apart is whether they were added to a
    // menu or to a toolbar, and LinkedKind has to work that out.
    QAction *item = menu->addAction(QString());
    QAction *barItem = toolbar->addAction(QString());
    bold->LinkControl(item);
    bold->LinkControl(barItem);
    bold->LinkControl(button.get());
    EXPECT_EQ(bold->LinkedCount(), 3);
    EXPECT_EQ(LinkedKind(item), TLinkedKind::lkMenuItem);
    EXPECT_EQ(LinkedKind(barItem), TLinkedKind::lkToolbarItem);
    EXPECT_EQ(LinkedKind(button.get()), TLinkedKind::lkToolButton);

    for (QAction *i : {item, barItem}) {
        EXPECT_EQ(i->text(), QStringLiteral("Bold"));
        EXPECT_TRUE(i->isChecked());
        // QAction objects start enabled; linking has overwritten this with the action's own
        // disabled state.
        EXPECT_FALSE(i->isEnabled());
        EXPECT_EQ(i->toolTip(), QStringLiteral("B"));
        EXPECT_EQ(i->statusTip(), QStringLiteral("Bold text"));
        EXPECT_EQ(ControlHint(i), QStringLiteral("B|Bold text"));
        EXPECT_EQ(i->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        EXPECT_EQ(ControlShortCut(i), scCtrl | 'B');
        EXPECT_EQ(ActionOfControl(i), bold);
        EXPECT_EQ(ControlHelpContext(i), 77);
        EXPECT_EQ(ControlImageIndex(i), -1); // no catalogue picture yet
    }
    // Style="1" reaches the toolbar item only; the menu item stays at 0.
    EXPECT_EQ(ControlDisplayMode(barItem), 1);
    EXPECT_EQ(ControlDisplayMode(item), 0);
    // The toolbar creates its own button for the item, so the style has to be looked up there:
    // display mode 1 shows text without a picture.
    EXPECT_EQ(qobject_cast<QToolButton *>(toolbar->widgetForAction(barItem))->toolButtonStyle(),
              Qt::ToolButtonTextOnly);
    EXPECT_EQ(button->text(), QStringLiteral("Bold"));
    EXPECT_TRUE(button->isCheckable());
    EXPECT_TRUE(button->isChecked());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(ActionOfControl(button.get()), bold);

    // An action's own shortcut that is no valid shortcut never reaches its items.
    QAction *enterItem = menu->addAction(QString());
    actions.FindAction(QStringLiteral("acEnter"))->LinkControl(enterItem);
    EXPECT_TRUE(enterItem->shortcut().isEmpty());

    // A control that is gone drops out; the action's Tag is trusted only while the action lives.
    delete barItem;
    // Three controls were linked and one was deleted without UnlinkControl. ForceEnabled below
    // walks the remaining ones and would reach a dead object if the entry had stayed.
    EXPECT_EQ(bold->LinkedCount(), 2);
    bold->ForceEnabled(true);
    EXPECT_TRUE(item->isEnabled());
    // From here bold, left and right must not be used. The item still exists and was linked, so
    // ActionOfControl has to notice that its action is gone and return null.
    actions.Clear();
    EXPECT_EQ(ActionOfControl(item), nullptr);
    EXPECT_EQ(actions.GetCount(), 0);
    EXPECT_EQ(actions.Groups.Count(), 0);
}

TEST_F(LinkedActions, SettersPushStateAndReportChanges)
{
    // Five controls of different kinds are linked to one action: a menu item, the entry of a
    // submenu, a toolbar item with a menu, a plain toolbar item and a button.
    QAction *item = menu->addAction(QString());
    QMenu *sub = menu->addMenu(QStringLiteral("sub"));
    QAction *dropDown = toolbar->addAction(QString());
    // QAction::setMenu does not take ownership, so the toolbar is made the menu's parent and
    // deletes it.
    dropDown->setMenu(new QMenu(toolbar.get()));
    QAction *barItem = toolbar->addAction(QString());
    // The list type is spelled out because its elements are QAction and QToolButton pointers,
    // which share only the base QObject.
    for (QObject *c : std::initializer_list<QObject *>{item, sub->menuAction(), dropDown, barItem, button.get()})
        bold->LinkControl(c);
    changes.clear();

    bold->SetChecked(true); // unchanged: nothing
    EXPECT_TRUE(changes.isEmpty());
    bold->SetChecked(false);
    // One report for the whole call, although five controls are linked.
    EXPECT_EQ(changes, QStringList{"acBold"});
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(barItem->isChecked());
    EXPECT_FALSE(button->isChecked());
    bold->SetChecked(true);
    EXPECT_TRUE(item->isChecked());
    EXPECT_FALSE(sub->menuAction()->isChecked()); // a submenu is never checked by its action
    EXPECT_FALSE(dropDown->isChecked());          // nor a toolbar item with a drop-down arrow

    changes.clear();
    bold->SetEnabled(false); // unchanged
    EXPECT_TRUE(changes.isEmpty());
    bold->ForceEnabled(false); // always pushes
    EXPECT_EQ(changes, QStringList{"acBold"});
    bold->SetEnabled(true);
    // Read as a property because the list mixes actions and widgets; both have "enabled". Unlike
    // the checked state, it reaches the submenu entry and the drop-down item too.
    for (QObject *c : bold->LinkedControls())
        EXPECT_TRUE(c->property("enabled").toBool());

    bold->UnlinkControl(item); // the first linked control
    bold->UnlinkControl(menu.get()); // not linked: ignored
    EXPECT_EQ(bold->LinkedCount(), 4);
    bold->SetEnabled(false);
    // The unlinked item keeps the last state it was given, enabled, while the controls still
    // linked follow the action.
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(barItem->isEnabled());

    // Assigning the field does not go through a setter, so RefreshVisible is called to carry it to
    // the controls; ShortHint below pairs with RefreshLinkedHints in the same way.
    bold->Visible = false;
    bold->RefreshVisible();
    EXPECT_FALSE(barItem->isVisible());
    bold->ShortHint = QStringLiteral("Short");
    bold->RefreshLinkedHints();
    EXPECT_EQ(barItem->toolTip(), QStringLiteral("Short"));

    // Items not kept in Linked get caption, hint, shortcut and visible.
    QAction copy;
    actions.CopyToItem(&copy, QStringLiteral("acBold"));
    EXPECT_EQ(copy.text(), QStringLiteral("Bold"));
    EXPECT_EQ(copy.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    // Hidden because the action's Visible is still false from the step above.
    EXPECT_FALSE(copy.isVisible());
    actions.CopyToItem(&copy, QStringLiteral("missing")); // nothing
}

TEST_F(LinkedActions, RadioGroupsCheckTheChosenActionsItems)
{
    QAction *l1 = menu->addAction(QString());
    QAction *l2 = toolbar->addAction(QString());
    QAction *r1 = menu->addAction(QString());
    left->LinkControl(l1);
    left->LinkControl(l2);
    right->LinkControl(r1);
    // The whole group is walked: items of the chosen action are checked and items of the others
    // unchecked, in menus and toolbars alike.
    actions.SelectGroupAction(right);
    EXPECT_FALSE(l1->isChecked());
    EXPECT_FALSE(l2->isChecked());
    EXPECT_TRUE(r1->isChecked());
    actions.SelectGroupAction(left);
    EXPECT_TRUE(l1->isChecked());
    EXPECT_TRUE(l2->isChecked());
    EXPECT_FALSE(r1->isChecked());
    EXPECT_FALSE(left->Checked); // the actions' own fields stay
    EXPECT_FALSE(right->Checked);

    QAction *b = menu->addAction(QString());
    bold->LinkControl(b);
    actions.SelectGroupAction(bold); // no group: nothing
    // Still checked from linking, as acBold was loaded with Checked set.
    EXPECT_TRUE(b->isChecked());
    actions.SelectGroupAction(nullptr);

    // Group names are case-sensitive, unlike the category names tested further down.
    EXPECT_EQ(actions.Groups.IndexOfGroup(QStringLiteral("align")), 0);
    EXPECT_EQ(actions.Groups.IndexOfGroup(QStringLiteral("Align")), -1);
    // Each call uses up a number and counts downwards, so the results stay clear of the positions
    // of real groups, which start at 0.
    EXPECT_EQ(actions.Groups.NextGroupIndex(), -1);
    EXPECT_EQ(actions.Groups.NextGroupIndex(), -2);
    EXPECT_EQ(actions.Groups.NextGroupIndex(), -3);
}

TEST_F(LinkedActions, ImagesLanguageAndCommandsAreAppliedToTheActions)
{
    // Pictures from the catalogue.
    TImageList_ catalogue;
    ComPtr<ISubstPathManager> resolver(new TSubstPathManager);
    catalogue.SetPathResolver(resolver);
    TImage_ *save = catalogue.AddImage(QStringLiteral("_save"), ProgramFileName(), false, QStringLiteral("102"));
    TImage_ *open = catalogue.AddImage(QStringLiteral("_open"), ProgramFileName(), false, QStringLiteral("101"));
    catalogue.LoadImages();
    // Needed for the later comparison to mean anything: a picture that failed to load could have
    // index -1, the same value a control without a picture reports.
    ASSERT_GE(save->ImageIndex, 0);
    left->Image = QStringLiteral("unknown");
    // Pictures are matched by name. An unknown name and an action without a name both end with no
    // ImageObject.
    actions.AssignImages(&catalogue);
    EXPECT_EQ(bold->ImageObject, save);
    EXPECT_EQ(left->ImageObject, nullptr);
    EXPECT_EQ(right->ImageObject, nullptr);

    QAction *item = menu->addAction(QString());
    bold->LinkControl(item);
    EXPECT_EQ(ControlImageIndex(item), save->ImageIndex);
    EXPECT_FALSE(item->icon().isNull());
    changes.clear();
    // Changing the picture also updates the stored name, the linked items and the change report;
    // passing null clears all of them again.
    bold->SetImage(open);
    EXPECT_EQ(bold->Image, QStringLiteral("_open"));
    EXPECT_EQ(ControlImageIndex(item), open->ImageIndex);
    bold->SetImage(nullptr);
    EXPECT_EQ(bold->Image, QString());
    EXPECT_EQ(ControlImageIndex(item), -1);
    EXPECT_TRUE(item->icon().isNull());
    EXPECT_EQ(changes, (QStringList{"acBold", "acBold"}));

    // Language keys in captions and hints.
    bold->Caption = QStringLiteral("|btOK|");
    bold->LongHint = QStringLiteral("|btCancel|");
    // A single bar does not enclose a key, so this text has to come through Localize unchanged.
    bold->ShortHint = QStringLiteral("|plain");
    TTestActionsApp app;
    actions.Localize(app.Language.get());
    EXPECT_EQ(bold->Caption, QStringLiteral("OK"));
    EXPECT_EQ(bold->LongHint, QStringLiteral("Cancel"));
    EXPECT_EQ(bold->ShortHint, QStringLiteral("|plain"));
    actions.Localize(nullptr);

    // Commands of the kernel's command list; every action is disabled afterwards.
    TKernelCommand cmd;
    // The kernel command is matched with the action's Command, "left", not with its name, acLeft.
    cmd.Name = QStringLiteral("left");
    cmd.ID = 3;
    app.KernelObject->commandManager()->registerCommand(cmd);
    // Enabled first, so that the last expectation shows ResolveCommands really switching it off.
    left->ForceEnabled(true);
    actions.ResolveCommands(app.KernelObject->commandList().get());
    EXPECT_EQ(left->CommandID, 3);
    // The ID is the number the command was registered with, 3; the index is its position in the
    // command list. The two need not be equal.
    EXPECT_EQ(left->CommandIndex, app.KernelObject->commandList()->indexOf(QStringLiteral("left")));
    EXPECT_EQ(bold->CommandID, -1);
    EXPECT_EQ(bold->CommandIndex, -1);
    EXPECT_FALSE(left->Enabled);
}

TEST(ActionCategories, CategoriesCompareWithoutCaseAndSortByNameAndCaption)
{
    TActions_ actions;
    LoadActions(actions, QStringLiteral(R"(<A>
        <Action Name="a" Category="View">&amp;Zoom</Action>
        <Action Name="b" Category="edit">Cut</Action>
        <Action Name="c" Category="view">&amp;Area</Action>
        <Action Name="d" Category="Edit">Bold</Action>
      </A>)"));
    TAcCategories categories;
    // The first spelling met names the category: "View" is created at 0 and "edit" at 1, and
    // "view" and "Edit" then join them.
    for (int i = 0; i < actions.GetCount(); ++i)
        categories.FindOrAdd(actions.GetAction(i)->Category)->Actions.append(actions.GetAction(i));
    ASSERT_EQ(categories.Count(), 2);
    EXPECT_EQ(categories.Find(QStringLiteral("VIEW")), categories.GetItem(0));
    EXPECT_EQ(categories.Find(QStringLiteral("none")), nullptr);
    // Sorts twice: the categories by name, giving edit before View, and the actions inside each by
    // caption, giving Bold before Cut and Area before Zoom.
    categories.SortAll();
    EXPECT_EQ(categories.GetItem(0)->Name, QStringLiteral("edit"));
    EXPECT_EQ(categories.GetItem(0)->Actions.at(0)->Name, QStringLiteral("d"));
    EXPECT_EQ(categories.GetItem(1)->Actions.at(0)->Name, QStringLiteral("c")); // "&Area" sorts as "Area"
    categories.Delete(0);
    EXPECT_EQ(categories.Count(), 1);
    // An index outside the list throws instead of being ignored.
    EXPECT_THROW(categories.Delete(5), EListError);
}
