/*
 * Exercises the storage and the editing of a list of action names for a tool bar. The first tests
 * save the list to the registry or to a project's XML and load it back, looking at what each
 * target keeps, replaces or leaves alone. The later tests run the modal editor on a small set of
 * actions; the script with the dialog's steps has to exist before EditUserToolBar is called,
 * because that call returns only once the dialog is closed. What the user chose then comes back
 * through the list and choice arguments, while the application object records modification and
 * help requests.
 */
#include "ActionsTestSupport.h"
#include "foundation/fEditToolBar.h"
#include "platform/uRegistry.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>

namespace {
// Takes its own copy, so the caller's list keeps its order. It makes the comparison independent of
// the order in which the registry lists subkeys.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

class UserToolBarStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRegistry reg;
        // The key outlives a test, so without this the first load below could find names saved
        // earlier.
        reg.DeleteKey(USERTOOLBAR_KEY);
    }
};
} // namespace

TEST_F(UserToolBarStorage, TheRegistryKeepsOneSubkeyPerName)
{
    TUserToolbarList list{"acOpen"};
    qint32 choice = 5;
    // The two outputs behave differently when the key is missing: the list keeps its entry, but
    // the choice is still set, here from 5 to 0.
    LoadUserToolBarFromRegistry(list, choice); // no key: nothing read
    EXPECT_EQ(list, QStringList{"acOpen"});
    EXPECT_EQ(choice, 0);

    // A backslash separates levels in a registry path, so "bad\\name" taken as a subkey would
    // create "bad" with "name" below it. Neither it nor the empty name comes back from the load.
    SaveUserToolBar(nullptr, {"acSave", "acOpen", "acZoom", "bad\\name", ""}, utsRegistry);
    SaveUserToolBar(nullptr, {"acSave", "acOpen", "acPrint"}, utsRegistry); // made afresh
    TUserToolbarList read;
    // Set to another value first, so that the 0 below must come from the load and is not left
    // over.
    choice = 1;
    LoadUserToolBarFromRegistry(read, choice);
    EXPECT_EQ(choice, 0);
    EXPECT_EQ(Sorted(read), (QStringList{"acOpen", "acPrint", "acSave"})); // in the registry's own order
    TRegistry reg(true);
    EXPECT_FALSE(reg.KeyExists(USERTOOLBAR_KEY + QStringLiteral("\\bad")));

    // Saving into the registry leaves a document alone; saving into a document leaves the registry alone.
    QDomDocument doc = ParseXml(QStringLiteral("<Project/>"));
    // The last argument alone selects the target; a document passed along with utsRegistry is not
    // touched.
    SaveUserToolBar(&doc, {"acX"}, utsRegistry);
    EXPECT_TRUE(doc.elementsByTagName(QStringLiteral("UserToolBar")).isEmpty());
    SaveUserToolBar(&doc, {"acY"}, utsProject);
    read.clear();
    LoadUserToolBarFromRegistry(read, choice);
    // Reading just "acX" shows two things: the three names saved before were replaced, and "acY"
    // went to the document only.
    EXPECT_EQ(read, QStringList{"acX"});
}

TEST_F(UserToolBarStorage, TheProjectKeepsTheListInOrder)
{
    QDomDocument doc = ParseXml(QStringLiteral("<Project><Other/></Project>"));
    SaveUserToolBar(&doc, {"acZoom", "acOpen"}, utsProject);
    // An indent of -1 makes Qt write no line breaks or spaces between elements, so the whole
    // document can be compared as one string.
    EXPECT_EQ(doc.toString(-1), QStringLiteral("<Project><Other/><UserToolBar><Action Name=\"acZoom\"/>"
                                               "<Action Name=\"acOpen\"/></UserToolBar></Project>"));
    // Unlike the registry, a project is not cleared first. As the load reads only one UserToolBar
    // element, finding all three names shows that the new action joined the existing element.
    SaveUserToolBar(&doc, {"acMore"}, utsProject); // appended after what is there
    TUserToolbarList list{"fromRegistry"};
    qint32 found = 0;
    LoadUserToolBarFromXML(doc, list, found);
    EXPECT_EQ(list, (QStringList{"acZoom", "acOpen", "acMore"}));
    // A list found in the XML replaces the one passed in and sets the choice to 1. With nothing
    // found both stay, so a project's list can be loaded over the registry's.
    EXPECT_EQ(found, 1);

    // An empty element, or none, keeps the list and the choice.
    for (const char *xml : {"<Project><UserToolBar/></Project>", "<Project/>"}) {
        SCOPED_TRACE(xml);
        // Reset in each round, or a change made by the first document would carry over into the
        // second.
        list = {"fromRegistry"};
        found = 0;
        LoadUserToolBarFromXML(ParseXml(QLatin1String(xml)), list, found);
        EXPECT_EQ(list, QStringList{"fromRegistry"});
        EXPECT_EQ(found, 0);
    }
    // Children without a name are skipped; the first element anywhere counts.
    LoadUserToolBarFromXML(ParseXml(QStringLiteral(R"(<Project><Deep><UserToolBar><Action Name="a"/><Action/>
        <Button Name="b"/></UserToolBar></Deep><UserToolBar><Action Name="c"/></UserToolBar></Project>)")),
                           list, found);
    // The tag of a child does not matter, only its Name attribute: the Button gives "b". The
    // nested element comes first in document order, so "c" from the later one is not read.
    EXPECT_EQ(list, (QStringList{"a", "b"}));

    // Without a "Project" element nothing is written.
    QDomDocument bare = ParseXml(QStringLiteral("<Other/>"));
    SaveUserToolBar(&bare, {"acZoom"}, utsProject);
    EXPECT_EQ(bare.toString(-1), QStringLiteral("<Other/>"));
    // With no document the save has nowhere to write; the check is simply that the call returns.
    SaveUserToolBar(nullptr, {"acZoom"}, utsProject);
}

// ---------------------------------------------------------------------------------------------------------------
// The editor

namespace {
// Prepares an application with seven actions that differ in category, command and linked control,
// so that each reason for leaving an action out of the editor is met by one of them.
class UserToolBarEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        actions = std::make_unique<TActions_>(&app);
        // The application gets a bare pointer; the fixture keeps the ownership, so the registry
        // must stay alive as long as the dialog may use it.
        app.Registry = actions.get();
        LoadActions(*actions, QStringLiteral(R"(<A>
            <Action Name="acZoom" Command="zoom" Category="|caEditActionsCommands|">&amp;Zoom<LongHint>Zooms in</LongHint></Action>
            <Action Name="acOpen" Command="open" Category="|txDescription|">Open<LongHint>Opens</LongHint></Action>
            <Action Name="acArea" Command="area" Category="|caEditActionsCommands|">Area</Action>
            <Action Name="acPlain" Command="plain" Category="Plain">Plain</Action>
            <Action Name="acEmpty" Command="empty">Empty</Action>
            <Action Name="acNoCommand" Category="|txDescription|">No command</Action>
            <Action Name="acNotShown" Command="hidden" Category="|txDescription|">Not shown</Action>
          </A>)"));
        // An action needs a linked control to be offered. "acNotShown" has a command and a
        // translated category, so the missing link is the only reason for its absence.
        for (int i = 0; i < actions->GetCount(); ++i)
            if (actions->GetAction(i)->Name != QLatin1String("acNotShown"))
                actions->GetAction(i)->LinkControl(menu.addAction(QString()));
    }

    // Reads the texts of a combo box or a list by the control's object name, in the order shown.
    static QStringList Items(QDialog &form, const char *name)
    {
        QStringList items;
        for (int i = 0; i < itemCount(form, QLatin1String(name)); ++i)
            items << itemText(form, QLatin1String(name), i);
        return items;
    }

    TTestActionsApp app;
    std::unique_ptr<TActions_> actions;
    // Declared last and therefore destroyed first: the menu's QAction objects go before the
    // actions they are linked to.
    QMenu menu;
};
} // namespace

TEST_F(UserToolBarEditor, OffersTheLinkedCommandsOfTranslatedCategories)
{
    // Three cases: a name in the wrong case, one without an action, and one whose category the
    // editor does not offer but which stays in the list.
    TUserToolbarList list{"ACOPEN", "acGone", "acPlain"};
    qint32 choice = utsProject;
    ModalScript script([this](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), app.Language->getText(QStringLiteral("caEditUserToolBar")));
        EXPECT_EQ(text(form, "btOK"), QStringLiteral("OK"));
        EXPECT_EQ(text(form, "btDeleteAll"), app.Language->getText(QStringLiteral("btDeleteAll")));
        EXPECT_EQ(text(form, "laSaveTo"), app.Language->getText(QStringLiteral("caEditActionsSaveTo")));
        EXPECT_EQ(Items(form, "cbSaveTo"), (QStringList{app.Language->getText(QStringLiteral("caEditActionsSaveTo0")),
                                                        app.Language->getText(QStringLiteral("caEditActionsSaveTo1"))}));
        EXPECT_EQ(currentIndex(form, "cbSaveTo"), 1);

        // Categories by their language texts, sorted, then "all"; plain and empty categories are not offered.
        const QString commands = app.Language->getText(QStringLiteral("caEditActionsCommands"));
        const QString description = app.Language->getText(QStringLiteral("txDescription"));
        QStringList groups{commands, description};
        groups.sort(Qt::CaseInsensitive);
        groups << app.Language->getText(QStringLiteral("catAll"));
        EXPECT_EQ(Items(form, "lvGroups"), groups);
        EXPECT_EQ(currentIndex(form, "lvGroups"), 0);
        // Selected by text, since the place of a category depends on how the current language
        // sorts it.
        selectItem(form, "lvGroups", commands);
        EXPECT_EQ(Items(form, "lbCommands"), (QStringList{"Area", "Zoom"}));
        EXPECT_EQ(currentIndex(form, "lbCommands"), 0);
        selectItem(form, "lbCommands", 1);
        EXPECT_EQ(findControl<QPlainTextEdit>(form, "mDescription")->toPlainText(), QStringLiteral("Zooms in"));
        selectItem(form, "lvGroups", 2);
        // The order is alphabetical, not that of loading (Zoom, Open, Area). The plain, empty,
        // commandless and unlinked actions are missing even under "all".
        EXPECT_EQ(Items(form, "lbCommands"), (QStringList{"Area", "Open", "Zoom"}));

        // The list's names find their actions ignoring case; unknown names and actions not offered stay out.
        EXPECT_EQ(Items(form, "lbUserToolBar"), (QStringList{description + " - Open", "Plain - Plain"}));
        EXPECT_TRUE(isEnabled(form, "btDeleteAll"));
        EXPECT_FALSE(isEnabled(form, "btDelete"));

        // Adding twice keeps one entry; a double click adds too.
        selectItem(form, "lbCommands", QStringLiteral("Zoom"));
        click(form, "btAdd");
        click(form, "btAdd");
        auto *commandsList = findControl<QListWidget>(form, "lbCommands");
        QListWidgetItem *area = commandsList->item(0);
        commandsList->setCurrentItem(area);
        // The signal is emitted by hand, with the item made current first, as it would be after a
        // real double click.
        emit commandsList->itemDoubleClicked(area);
        EXPECT_EQ(Items(form, "lbUserToolBar"),
                  (QStringList{description + " - Open", "Plain - Plain", commands + " - Zoom", commands + " - Area"}));

        // Row 1 is "Plain - Plain", so deleting it leaves Open, Zoom and Area in the order they
        // were added.
        selectItem(form, "lbUserToolBar", 1);
        EXPECT_TRUE(isEnabled(form, "btDelete"));
        click(form, "btDelete");
        EXPECT_EQ(itemCount(form, "lbUserToolBar"), 3);
        selectItem(form, "cbSaveTo", 0);
        click(form, "btOK");
    });
    EXPECT_TRUE(EditUserToolBar(nullptr, &app, list, choice));
    // The names come from the actions found, not from the input: "ACOPEN" returns as "acOpen", and
    // "acGone" is dropped.
    EXPECT_EQ(list, (QStringList{"acOpen", "acZoom", "acArea"}));
    EXPECT_EQ(choice, utsRegistry);
    // A list kept in the registry is not part of the project, so the project does not become
    // modified.
    EXPECT_EQ(app.Modified, 0);
    // An ASSERT, because the next lines read the first message and must not run on an empty list.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, app.Language->getText(QStringLiteral("msUserToolBar")));
    EXPECT_EQ(script.messages().at(0).Icon, 64);
}

TEST_F(UserToolBarEditor, KeepingTheListInTheProjectMarksItModifiedAndCancelChangesNothing)
{
    TUserToolbarList list{"acZoom"};
    qint32 choice = utsRegistry;
    ModalScript script([](QDialog &form) {
        click(form, "btDeleteAll");
        EXPECT_EQ(itemCount(form, "lbUserToolBar"), 0);
        EXPECT_FALSE(isEnabled(form, "btDeleteAll"));
        click(form, "btHelp");
        selectItem(form, "cbSaveTo", 1);
        click(form, "btOK");
    });
    // An empty list is a valid result: the call still answers true and hands it back.
    EXPECT_TRUE(EditUserToolBar(nullptr, &app, list, choice));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(choice, utsProject);
    EXPECT_EQ(app.Modified, 1);
    EXPECT_EQ(app.HelpShown.size(), 1);

    list = {"acZoom"};
    script.form([](QDialog &form) {
        click(form, "btDeleteAll");
        selectItem(form, "cbSaveTo", 0);
        click(form, "btCancel");
    });
    // The dialog works on its own copy: the deletion and the other target chosen before Cancel
    // reach neither argument.
    EXPECT_FALSE(EditUserToolBar(nullptr, &app, list, choice));
    EXPECT_EQ(list, QStringList{"acZoom"});
    EXPECT_EQ(choice, utsProject);
    // The single message belongs to the OK above; cancelling adds none.
    EXPECT_EQ(script.messages().size(), 1);
}
