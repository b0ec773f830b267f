// The table chooser: databases anywhere in the data tree listed with their tables, OK only on a table, btNone and
// the check box.
#include "NamedEntry.h"
#include "project/ProjectTestSupport.h"

#include "datatree/uDataTree.h"
#include "outside/uMRDataMgr.h"
#include "project/fGetTable.h"
#include "projectdef/uProjectDef.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QTreeWidget>

namespace {

// Puts a small data tree behind a test host and runs the two entry functions of the table chooser
// against it. A test first creates a ModalScript with the steps to play in the dialog and then
// calls SelectDataTable or SelectDataTableWithOption, so the script has to exist before the call.
// What the form shows is checked inside the script; the return value and the output parameters are
// checked after the call.
ComPtr<IUnknown> Entry(const char *Name)
{
    return ComPtr<IUnknown>(new TNamedEntry(QString::fromUtf8(Name)));
}

// Folder "Maps" holding database "Roads" (tables "Ways", "Nodes") and a raster; database "Census" at the top
// without tables.
struct TTableHost : TTestProjectHost {
    TDataTree_ Tree;
    TDataItem_ *Nodes = nullptr;
    // False makes ProjectDataTree return null, which leaves the dialog with an empty list.
    bool WithTree = true;
    TTableHost()
    {
        // The order of the additions fixes the row numbers used below: the chooser lists databases
        // without their folder, so Roads is row 0 and Census row 1, and a database added later by
        // a test is row 2.
        TDataItem_ *folder = Tree.ProjectItem()->AddChild(di_folder, {});
        TDataItem_ *roads = folder->AddChild(di_database, Entry("Roads"));
        roads->AddChild(di_table, Entry("Ways"));
        Nodes = roads->AddChild(di_table, Entry("Nodes"));
        folder->AddChild(di_raster, Entry("Photo"));
        Tree.ProjectItem()->AddChild(di_database, Entry("Census"));
    }
    TMRProject_ *Project = nullptr;
    IProjectDataTree *ProjectDataTree() override { return WithTree ? &Tree : nullptr; }
    TMRProject_ *GetProject() override { return Project; }
};

// Top must be an existing row when Child is given, since the item is used unchecked; a negative
// Child asks for the database row itself.
QTreeWidgetItem *Node(QDialog &Form, int Top, int Child = -1)
{
    auto *tree = findControl<QTreeWidget>(Form, "lvData");
    QTreeWidgetItem *item = tree->topLevelItem(Top);
    return Child < 0 ? item : item->child(Child);
}

void Select(QDialog &Form, QTreeWidgetItem *Item)
{
    auto *tree = findControl<QTreeWidget>(Form, "lvData");
    tree->setCurrentItem(Item);
}

} // namespace

TEST(GetTableTest, DatabasesInFoldersWithTheirTablesAndOKOnlyOnATable)
{
    TTableHost host;
    ModalScript script([](QDialog &form) {
        auto *tree = findControl<QTreeWidget>(form, "lvData");
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(Node(form, 0)->text(0), QStringLiteral("Roads"));
        EXPECT_EQ(Node(form, 0)->childCount(), 2);
        EXPECT_EQ(Node(form, 0, 1)->text(0), QStringLiteral("Nodes"));
        EXPECT_EQ(Node(form, 1)->text(0), QStringLiteral("Census"));
        EXPECT_TRUE(Node(form, 0)->isExpanded());
        EXPECT_FALSE(isVisible(form, "btNone"));
        EXPECT_FALSE(isEnabled(form, "btOK"));
        Select(form, Node(form, 0, 1));
        EXPECT_TRUE(isEnabled(form, "btOK"));
        // Going from a table back to a database checks that OK is switched off again, not just
        // that it starts that way.
        Select(form, Node(form, 1));
        EXPECT_FALSE(isEnabled(form, "btOK")) << "a database node";
        Select(form, Node(form, 0, 1));
        click(form, "btOK");
    });
    IProjectDataItem *table = nullptr;
    ASSERT_TRUE(SelectDataTable(nullptr, &host, QStringLiteral("Pick"), table, false));
    EXPECT_EQ(table, host.Nodes);
}

TEST(GetTableTest, NoneAndCancelAndTheCheckBox)
{
    // None counts as an answer: the call returns true and sets the table to null. Cancel returns
    // false and leaves both outputs as the caller had them. The tick reaches the caller through OK
    // alone: with btNone, checked starts false, the box is ticked, and checked is still false
    // afterwards.
    struct Case {
        bool WithTree;
        const char *Button;
        bool Result;
        bool TableNil;
        bool Checked;
    } cases[] = {
        {true, "btOK", true, false, true},    // ticked and chosen
        {true, "btNone", true, true, false},  // state kept
        {true, "btCancel", false, false, false},
        {false, "btNone", true, true, false}, // nothing to choose
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Button);
        TTableHost host;
        host.WithTree = c.WithTree;
        ModalScript script([&](QDialog &form) {
            EXPECT_TRUE(isVisible(form, "CheckBox1"));
            EXPECT_EQ(text(form, "CheckBox1"), QStringLiteral("Database"));
            EXPECT_TRUE(isVisible(form, "btNone"));
            if (!c.WithTree) {
                EXPECT_EQ(findControl<QTreeWidget>(form, "lvData")->topLevelItemCount(), 0);
                EXPECT_FALSE(isEnabled(form, "btOK"));
            } else {
                Select(form, Node(form, 0, 0));
            }
            check(form, "CheckBox1");
            click(form, QString::fromUtf8(c.Button));
        });
        // Starting from a real item rather than null lets the test tell a table set to null by
        // None from one left alone by Cancel.
        TDataItem_ *sentinel = host.Nodes;
        IProjectDataItem *table = sentinel;
        bool checked = false;
        EXPECT_EQ(SelectDataTableWithOption(nullptr, &host, QString(), true, table, checked,
                                            QStringLiteral("Database")),
                  c.Result);
        EXPECT_EQ(table == nullptr, c.TableNil);
        if (!c.Result) {
            EXPECT_EQ(table, sentinel);
        }
        EXPECT_EQ(checked, c.Checked);
    }
}

// A database is shown as the user knows it, never by the name it was opened under: by the project definition's
// caption for its file, else by its entry's own caption, else by the file's name. Tables keep their captions.
TEST(GetTableTest, DatabasesShownByCaptionDefinitionOrFileName)
{
    // An own caption equal to the file's name gives way to the definition's caption. For roads.shp
    // no definition has that file name, so Roads 1990 stays. With an empty path neither a
    // definition nor a file name can be found, and the entry's name is what remains.
    struct Case {
        const char *Title;
        const char *Caption;     // the entry's own caption
        const char *Path;        // the database's file
        const char *Definition;  // the project definition's caption for the file, or none
        const char *Shown;
    } cases[] = {
        {"file name", "", "/data/counties.shp", nullptr, "counties.shp"},
        {"definition", "", "/data/counties.shp", "Counties", "Counties"},
        {"own caption", "Roads 1990", "/data/roads.shp", "Counties", "Roads 1990"},
        {"definition over own caption", "counties.shp", "/data/counties.shp", "Counties", "Counties"},
        {"non-ASCII file", "", "/data/Okresy_ČR.shp", nullptr, "Okresy_ČR.shp"},
        {"no file", "", "", "Counties", "000108FA_counties_shp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Title);
        TTableHost host;
        TMRProject_ project;
        host.Project = &project;
        // Entry 0 is the definition the file should match; entry 1 carries another caption, so a
        // lookup that took the wrong entry would show Elsewhere.
        project.ProjectDef->AddDatabase(QStringLiteral("counties.shp"));
        project.ProjectDef->AddDatabase(QStringLiteral("other.shp"));
        project.ProjectDef->AsDatabaseDef(1)->Description = QStringLiteral("Elsewhere");
        if (c.Definition)
            project.ProjectDef->AsDatabaseDef(0)->Description = QString::fromUtf8(c.Definition);
        ComPtr<TNamedEntry> entry(new TNamedEntry(QStringLiteral("000108FA_counties_shp")));
        entry->setCaption(QString::fromUtf8(c.Caption));
        entry->setItemPath(QString::fromUtf8(c.Path));
        ComPtr<TNamedEntry> table(new TNamedEntry(QStringLiteral("counties")));
        table->setCaption(QStringLiteral("Okresy"));
        // Added after the host's own two databases, hence row 2 in the script.
        host.Tree.ProjectItem()
            ->AddChild(di_database, ComPtr<IUnknown>(entry))
            ->AddChild(di_table, ComPtr<IUnknown>(table));
        QStringList shown;
        ModalScript script([&](QDialog &form) {
            shown << Node(form, 2)->text(0) << Node(form, 2, 0)->text(0) << Node(form, 0)->text(0);
            click(form, "btCancel");
        });
        IProjectDataItem *chosen = nullptr;
        EXPECT_FALSE(SelectDataTable(nullptr, &host, QString(), chosen, false));
        EXPECT_EQ(shown, QStringList({QString::fromUtf8(c.Shown), "Okresy", "Roads"}));
    }
}
