// The project's default colour and symbol of each geometry kind taken from the definitions of the tables being
// edited: when a database becomes the edited one and at the end of the opening.
#include "StartedAppTest.h"

#include "foundation/uMessagesList.h"
#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"
#include "project/uColorSymbolSett.h"
#include "project/uMRProject.h"
#include "projectdef/uProjectDef.h"
#include "support/DataFixtures.h"
#include "transfers/uSymbolLibs.h"

#include <gtest/gtest.h>

namespace {

// Both tests start from a running application with a new project and a shape database of three
// tables that is in the data tree but not yet being edited. They attach definitions to tables
// through Define, bring the database into editing and compare the project's default point, line
// and area settings with the values from before.
class DefaultColorsFromTableDefTest : public StartedAppTest {
protected:
    // Null until SetUp has put the entry in the tree. Define dereferences it, so it can be called
    // only after that.
    TDataItem_ *Database = nullptr;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        ASSERT_TRUE(App->Project && App->DataTree);
        // Define adds its tables to this object, so it must exist before a test body runs.
        if (!App->Project->ProjectDef)
            App->Project->ProjectDef = std::make_shared<TProjectDef_>();
        TTestDataBuilder builder(Dir.path());
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(PROVIDER_SHP);
        entry->setItemPath(builder.ShapeFolder());
        entry->setName(QStringLiteral("shp"));
        entry->connect(1);
        for (qint32 i = 0; i < entry->tables()->count(); ++i)
            entry->tables()->item(i)->setSelected(true);
        // The same entry goes into the application's collection and, by the next call, into the
        // tree, which hands back the item the tests work with.
        App->DataCollection()->insert(0, ComPtr<ITDataEntry>(entry));
        Database = App->DataTree->AddDataEntry(ComPtr<IUnknown>(entry), true, true);
        ASSERT_NE(Database, nullptr);
        // Three children stand for the points, lines and areas tables that the tests look up by
        // name.
        ASSERT_EQ(Database->GetChildCount(), 3);
    }

    // Adds a definition under the table's own name, with the geometry type read from the tree
    // item, and returns it for the test to fill in. An unknown table fails the expectation but
    // goes on with type 0 instead of dereferencing null.
    TTableDef_ *Define(const QString &Table)
    {
        TDataItem_ *item = Database->FindTableByName(Table);
        EXPECT_NE(item, nullptr);
        return App->Project->ProjectDef->AddFreeTable(item ? item->GetGeometryType() : 0, false, Table);
    }

    // Counts as zero while there is no message list. The test compares a count from before with
    // one from after, so earlier messages do not matter.
    int Messages() const { return App->MessageList ? App->MessageList->Count() : 0; }
};

TEST_F(DefaultColorsFromTableDefTest, EditingADatabaseTakesTheDefinedLookOfItsEditTables)
{
    TMRProject_ *project = App->Project;
    TSymbolLibsList *libs = App->SymbolLibs();
    ASSERT_TRUE(libs && libs->Count() > 0);
    const TSymbolLibsItem *library = libs->GetItem(0);

    // Points: a colour only. Lines: a symbol of an open library. Areas: a colour and a symbol of a library that
    // is not open (reported; the symbol stays).
    TTableDef_ *points = Define(QStringLiteral("points"));
    points->ViewColorByDef = 1;
    points->Color = 0x123456;
    TTableDef_ *lines = Define(QStringLiteral("lines"));
    lines->UseSymbol = true;
    lines->Symbol = 7;
    // The definition names its library by file, while the project's setting holds an ID. The
    // expected row for lines therefore compares with library->ID.
    lines->SymbolLibrary = library->FileName;
    TTableDef_ *areas = Define(QStringLiteral("areas"));
    areas->ViewColorByDef = 1;
    areas->Color = 0x00AA00;
    areas->UseSymbol = true;
    areas->Symbol = 9;
    areas->SymbolLibrary = QStringLiteral("/nowhere/missing.lib");

    // These are the parts no definition may replace, read before editing starts: the point symbol,
    // the line colour, and the area symbol with its library.
    const qint32 pointSymbol = project->DefaultPoint()->Symbol;
    const qint32 lineColor = project->DefaultLine()->Color;
    const qint32 areaSymbol = project->DefaultArea()->Symbol;
    const quint32 areaLibrary = project->DefaultArea()->SymbolLibrary;
    const int messages = Messages();

    // Nothing here calls UpdateColorsSymbolsByEditTables, so the new look has to arrive through
    // Edit itself.
    ASSERT_TRUE(Database->Edit());
    ASSERT_NE(App->DataTree->GetEditedTable(1), nullptr);

    const struct {
        const char *Name;
        TColorSymbolSett_ *Setting;
        qint32 Color, Symbol;
        quint32 Library;
    } expected[] = {
        {"points", project->DefaultPoint(), 0x123456, pointSymbol, project->DefaultPoint()->SymbolLibrary},
        {"lines", project->DefaultLine(), lineColor, 7, quint32(library->ID)},
        {"areas", project->DefaultArea(), 0x00AA00, areaSymbol, areaLibrary},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.Name);
        EXPECT_EQ(e.Setting->Color, e.Color);
        EXPECT_EQ(e.Setting->Symbol, e.Symbol);
        EXPECT_EQ(e.Setting->SymbolLibrary, e.Library);
    }
    // Exactly one message is added, for the missing library of the areas. Points and lines must
    // add none.
    EXPECT_EQ(Messages(), messages + 1);
}

TEST_F(DefaultColorsFromTableDefTest, NothingWithoutAnEditedDatabaseOrWhileClosing)
{
    TMRProject_ *project = App->Project;
    TTableDef_ *points = Define(QStringLiteral("points"));
    points->ViewColorByDef = 1;
    points->Color = 0x654321;
    const qint32 before = project->DefaultPoint()->Color;

    // A definition with a colour exists, but no database is edited yet, so the call must find
    // nothing to take.
    project->UpdateColorsSymbolsByEditTables();
    EXPECT_EQ(project->DefaultPoint()->Color, before);

    // Now there are edited tables, and only the closing flag holds the update back. The
    // expectation after the call would also fail if these two steps took the colour by themselves.
    App->DataTree->Set_EditedDatabase(Database);
    App->DataTree->SetDefaultEditedTables();
    App->SetProjectClosing(true);
    project->UpdateColorsSymbolsByEditTables();
    EXPECT_EQ(project->DefaultPoint()->Color, before);
    App->SetProjectClosing(false);

    // A definition without colour or symbol leaves the setting alone; with one it is taken.
    points->ViewColorByDef = 0;
    project->UpdateColorsSymbolsByEditTables();
    EXPECT_EQ(project->DefaultPoint()->Color, before);
    // The colour stayed 0x654321 throughout and only the flag changes, so it is ViewColorByDef
    // that decides whether the colour is taken.
    points->ViewColorByDef = 1;
    project->UpdateColorsSymbolsByEditTables();
    EXPECT_EQ(project->DefaultPoint()->Color, 0x654321);
}

} // namespace
