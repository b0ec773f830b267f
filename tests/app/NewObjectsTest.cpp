// Drawing new objects from the categories: a subcategory makes or finds the edited table, fills the project's
// defaults and starts the editing server's drawing mode; the edit tables shown in the map windows; the code dialogs
// that pick a subcategory; whether the application is ready for editing.
#include "FeatureSource.h"
#include "StartedAppTest.h"

#include "app/fMain.h"
#include "datatree/uDataTree.h"
#include "foundation/UniList.h"
#include "foundation/uMessagesList.h"
#include "foundation/uNodes.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMREditExecIntf.h"
#include "outside/uMirelBlock.h"
#include "project/uCategories.h"
#include "project/uColorSymbolSett.h"
#include "project/uMRProject.h"
#include "projectdef/uProjectDef.h"
#include "outside/uMRAdoIntf.h"
#include "platform/uSysUtils.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QRegularExpression>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <QLabel>

namespace {

// The tests drive the running application with one small block on disk, then read the outcome from
// four places: the data tree, the main form's controls, the message list and the calls the
// recording kernel has logged. Nothing is in the tree, edited or shown after SetUp. A test calls
// Block, Edit and Window itself, and what it leaves out is often the very condition it checks.
class NewObjectsTest : public StartedTreeTest {
protected:
    // Stays empty until Block runs. The column test needs it afterwards, for the file name in the
    // project definition and to locate the block's GeoPackage.
    QString BlockPath;

    void SetUp() override
    {
        StartedTreeTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the next line would go through an App that may not exist.
        if (HasFatalFailure())
            return;
        ASSERT_NE(App->Project, nullptr);
    }

    // A native block with a point table B0001 and a line table L0003, open in the data tree (not edited).
    TDataItem_ *Block(const QString &Name = QStringLiteral("block"))
    {
        BlockPath = Dir.filePath(Name + QStringLiteral(".blk"));
        // The block and both tables are written before the source is added to the tree, so a test
        // can look up B0001 and L0003 right after this helper returns.
        CreateMirelBlock(BlockPath, {1001, Name});
        CreateBlockTable(BlockPath, 'B', 1, {});
        CreateBlockTable(BlockPath, 'L', 3, {});
        return AddFeatureSource(*App, PROVIDER_MIREL, BlockPath, Name);
    }

    TMapWindow_ *Window()
    {
        TMapWindow_ *window = App->MapWindows->Add(0);
        // A failed Add comes back as null for the caller to assert on. Each call adds another
        // window and activates it, so after two calls the second is the active one.
        if (window)
            window->SetActive();
        return window;
    }

    // A subcategory of a new category of the project.
    TSubcategory_ *Subcategory(qint32 Kind, const QString &Table, const QString &Name = QStringLiteral("Roads"))
    {
        TCategories_ *categories = App->Project->Categories();
        // Each call adds its own "Transport" category, so subcategories from two calls never share
        // a parent. In the tests Kind 0 draws points and 1 lines, while 2 leads to P tables and 3
        // to T tables.
        TSubcategories_ *category = categories->GetItem(categories->Add(QStringLiteral("Transport")));
        return category->GetItem(category->AddSubcategory(Kind, Name, Table));
    }

    bool Ran(const QString &Command) const
    {
        // Compares the whole logged text, so "newLine" matches only "executeCommand(newLine, 0)".
        // The log keeps growing: once a command has run this stays true until ClearCalls, which
        // matters for checks of a second start and for checks that nothing ran.
        return RecKernel->CallsOf(QStringLiteral("executeCommand")).contains(
            QStringLiteral("executeCommand(%1, 0)").arg(Command));
    }

    QString LastMessage() const
    {
        // The message at index 0 is taken as the latest. An empty list gives an empty string
        // instead of asking for an item that is not there.
        return App->MessageList->Count() ? App->MessageList->GetItem(0)->Text : QString();
    }
};

} // namespace

// The kind gives the letter and the table text gives the number, padded to four digits: kind 1
// with "12" becomes L0012. The subcategory names no database, so the edited block receives the
// table.
TEST_F(NewObjectsTest, ASubcategoryMakesItsTableFillsTheDefaultsAndStartsDrawing)
{
    TDataItem_ *db = Block();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Edit());
    TMapWindow_ *window = Window();
    ASSERT_NE(window, nullptr);
    TSubcategory_ *sub = Subcategory(1, QStringLiteral("12"));
    // Color and Symbol are expected back in the project's default line, and the two flags below in
    // the check boxes of the main form.
    sub->Color = 0x0000FF;
    sub->Symbol = 3;
    sub->Nemirel = false;
    sub->SoloLine = true;
    // Guards the test itself: if L0012 were already there, finding it later would not prove that
    // the start made it.
    ASSERT_EQ(db->FindTableByName(QStringLiteral("L0012")), nullptr);

    App->StartNewObject(sub);

    TDataItem_ *table = db->FindTableByName(QStringLiteral("L0012"));
    ASSERT_NE(table, nullptr) << "the editing server made the table of the subcategory's number";
    EXPECT_EQ(Tree->EditedItem, db);
    // Edited tables are counted from 1 for points and 2 for lines, whereas subcategory kinds start
    // at 0 for points. The subcategory of kind 1 is therefore looked up under 2.
    EXPECT_EQ(Tree->GetEditedTable(2), table) << "the new table is the edited table of lines";
    EXPECT_NE(window->Legend->ItemByData(table), nullptr) << "the active window shows it";
    EXPECT_EQ(App->Project->DefaultLine()->Color, 0x0000FF);
    EXPECT_EQ(App->Project->DefaultLine()->Symbol, 3);
    EXPECT_EQ(App->MainForm()->laCategories->text(), QStringLiteral("Roads"));
    EXPECT_TRUE(Ran(QStringLiteral("newLine")));
    // Starts at -1 so that the check below fails if the kernel leaves the variable untouched.
    qint32 active = -1;
    RecKernel->activeCommand(active);
    EXPECT_GE(active, 0) << "the drawing mode stays active";
    // The line subcategory's options: the first box the inverse of "Nemirel", the third its "SoloLine".
    EXPECT_TRUE(App->MainForm()->cbLinP1->isChecked());
    EXPECT_TRUE(App->MainForm()->cbLinP3->isChecked());

    // Once made, the table is found again: nothing new, the mode starts again.
    const qint32 tables = db->GetChildCount();
    // Without clearing, the newLine logged by the first start would satisfy the last check even if
    // the second start did nothing.
    RecKernel->ClearCalls();
    App->StartNewObject(sub);
    EXPECT_EQ(db->GetChildCount(), tables);
    EXPECT_TRUE(Ran(QStringLiteral("newLine")));
}

// Covers three cases: an area table with defined columns, an area table the definition does not
// mention, and a text table whose definition repeats a column the block has anyway. The result is
// read from the file with GDAL, not from the data tree.
TEST_F(NewObjectsTest, ANewBlockTableGetsTheColumnsTheProjectDefinitionGivesIt)
{
    TDataItem_ *db = Block();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Edit());
    ASSERT_NE(Window(), nullptr);
    // The definition gives the block's area table 5 five columns and its text table 2 a reserved one and a note;
    // area table 6 it does not define.
    TDatabaseDef_ *definition = App->Project->ProjectDef->AddDatabase(QFileInfo(BlockPath).fileName());
    // Appends one column definition, and ownership moves to the table, so c must not be used after
    // Append. For text columns Precision carries the length: 30 for OWNER comes out as a String of
    // width 30.
    const auto column = [](TTableDef_ *Table, const char *Name, qint32 Type, qint32 Precision, qint32 Size) {
        auto c = std::make_unique<TColumnDef_>();
        c->Name = QLatin1String(Name);
        c->Type = Type;
        c->Precision = Precision;
        c->Size = Size;
        Table->Append(std::move(c));
    };
    // The definition counts kinds differently from subcategories. Here 3, false and 5 describe
    // P0005, which a subcategory reaches with kind 2, and further down 1, true and 2 describe
    // T0002, reached with kind 3.
    TTableDef_ *parcels = definition->AddTable(3, false, OleVariant::FromI4(5));
    column(parcels, "OWNER", adChar, 30, 0);
    column(parcels, "AREA", adNumeric, 12, 2);
    column(parcels, "PARTS", adInteger, 4, 0);
    column(parcels, "CHECKED", adBoolean, 1, 0);
    column(parcels, "SINCE", adDBDate, 6, 0);
    TTableDef_ *labels = definition->AddTable(1, true, OleVariant::FromI4(2));
    column(labels, "_TEXT", adChar, 254, 0);
    column(labels, "NOTE", adChar, 40, 0);

    // The three starts go to the same edited block, one after another, and each must make its own
    // table.
    App->StartNewObject(Subcategory(2, QStringLiteral("5"), QStringLiteral("Parcels")));
    App->StartNewObject(Subcategory(2, QStringLiteral("6"), QStringLiteral("Fields")));
    App->StartNewObject(Subcategory(3, QStringLiteral("2"), QStringLiteral("Labels")));
    for (const char *name : {"P0005", "P0006", "T0002"})
        EXPECT_NE(db->FindTableByName(QLatin1String(name)), nullptr) << name;

    // The block's file holds the columns: name, type and width as defined (its GeoPackage keeps no width of real
    // numbers).
    const auto columns = [&](const char *Table) {
        // Returns one "name type subtype width" entry per field, in layer order. A missing file or
        // layer gives an empty list, so the comparison fails with a readable difference instead of
        // a crash.
        QStringList list;
        // Without the update flag GDAL opens the file read-only, so looking at the columns cannot
        // change the block.
        GDALDataset *ds = GDALDataset::Open(BlockGeoPackagePath(BlockPath).toUtf8().constData(), GDAL_OF_VECTOR);
        if (!ds)
            return list;
        // The layer and its definition belong to the dataset. They are not released here and must
        // not be used after GDALClose, which is why the names are copied into QStrings first.
        if (OGRLayer *layer = ds->GetLayerByName(Table)) {
            const OGRFeatureDefn *defn = layer->GetLayerDefn();
            for (int i = 0; i < defn->GetFieldCount(); ++i) {
                const OGRFieldDefn *f = defn->GetFieldDefn(i);
                // The first call fills %1 to %3 together and the second puts the width into the
                // remaining %4, giving for example "OWNER String None 30".
                list << QStringLiteral("%1 %2 %3 %4")
                            .arg(QString::fromUtf8(f->GetNameRef()),
                                 QString::fromUtf8(OGRFieldDefn::GetFieldTypeName(f->GetType())),
                                 QString::fromUtf8(OGRFieldDefn::GetFieldSubTypeName(f->GetSubType())))
                            .arg(f->GetWidth());
            }
        }
        GDALClose(ds);
        return list;
    };
    // List equality also checks the order: the two look columns come first, then the defined ones
    // in the order they were appended. The boolean is stored as an Integer with the Boolean
    // subtype.
    EXPECT_EQ(columns("P0005"), (QStringList{"_COLOR Integer None 0", "_SYMBOL Integer None 0", "OWNER String None 30",
                                             "AREA Real None 0", "PARTS Integer None 0", "CHECKED Integer Boolean 0",
                                             "SINCE Date None 0"}));
    EXPECT_EQ(columns("P0006"), (QStringList{"_COLOR Integer None 0", "_SYMBOL Integer None 0"}))
        << "the block's standard columns of areas: their look";
    const QStringList text = columns("T0002");
    // The space in the pattern ends the name, so only a column called exactly _TEXT counts. One
    // match means the definition's _TEXT did not add a second column beside the block's own.
    EXPECT_EQ(text.filter(QRegularExpression(QStringLiteral("^_TEXT "))).size(), 1) << text.join('\n').toStdString();
    EXPECT_EQ(text.filter(QStringLiteral("NOTE String None 40")).size(), 1) << text.join('\n').toStdString();
}

// The log is not cleared between the cases, so each check that newLine did not run also covers the
// starts before it. The case without an edited database has to come first, because the block stays
// edited from then on.
TEST_F(NewObjectsTest, BadInputIsRefusedWithTheUsersMessageAndNothingIsMade)
{
    // Nothing edited: a beep and "msNoEditedData".
    TSubcategory_ *points = Subcategory(0, QStringLiteral("1"));
    {
        // The script lives only in these braces, so the beeps it counts belong to this one start.
        ModalScript script;
        App->StartNewObject(points);
        EXPECT_GE(script.beeps(), 1);
    }
    EXPECT_EQ(LastMessage(), App->GetLangText(QStringLiteral("msNoEditedData")));
    EXPECT_FALSE(Ran(QStringLiteral("newPoint")));

    // A native block's table named by no number.
    TDataItem_ *db = Block();
    ASSERT_TRUE(db->Edit());
    Window();
    const qint32 tables = db->GetChildCount();
    // "ABC" is neither a number, as "12" is in the first test, nor the name of an existing table,
    // as B0001 is in the next one. It is refused and the table count stays the same.
    App->StartNewObject(Subcategory(1, QStringLiteral("ABC")));
    EXPECT_EQ(LastMessage(), FormatMessage(App->GetLangText(QStringLiteral("msBadTableNameInBlock")),
                                           {QStringLiteral("ABC")}));
    EXPECT_EQ(db->GetChildCount(), tables);
    EXPECT_FALSE(Ran(QStringLiteral("newLine")));

    // A subcategory whose database is not open: nothing happens.
    TSubcategory_ *elsewhere = Subcategory(1, QStringLiteral("3"));
    // The block is still edited and has an L0003 that would fit "3". Falling back to the edited
    // database would therefore start newLine and fail the check below.
    elsewhere->Database = Dir.filePath(QStringLiteral("missing.blk"));
    App->StartNewObject(elsewhere);
    EXPECT_FALSE(Ran(QStringLiteral("newLine")));
}

TEST_F(NewObjectsTest, TheSubcategorysDatabaseBecomesTheEditedOneAndItsExistingTableIsTaken)
{
    TDataItem_ *db = Block();
    ASSERT_NE(db, nullptr);
    Window();
    // Nothing is edited yet, so the start itself has to make the subcategory's database the edited
    // one.
    ASSERT_EQ(Tree->EditedItem, nullptr);
    // The table is given here by its full name, letter included, instead of by its number.
    TSubcategory_ *sub = Subcategory(0, QStringLiteral("B0001"), QStringLiteral("Wells"));
    sub->Database = QStringLiteral("block.blk"); // a bare file name finds the block in any folder
    const qint32 tables = db->GetChildCount();

    App->StartNewObject(sub);

    EXPECT_EQ(Tree->EditedItem, db);
    // An unchanged count shows that the existing B0001 was taken and no further point table made.
    EXPECT_EQ(db->GetChildCount(), tables);
    EXPECT_EQ(Tree->GetEditedTable(1), db->FindTableByName(QStringLiteral("B0001")));
    EXPECT_TRUE(Ran(QStringLiteral("newPoint")));
    EXPECT_EQ(App->MainForm()->laCategories->text(), QStringLiteral("Wells"));
}

TEST_F(NewObjectsTest, ADoubleClickOnASubcategoryInTheCategoriesPanelStartsDrawing)
{
    TDataItem_ *db = Block();
    ASSERT_TRUE(db->Edit());
    Window();
    Subcategory(1, QStringLiteral("3"), QStringLiteral("Paths"));
    // The subcategory was added to the project only, so the panel must be reloaded before its
    // nodes are looked up.
    App->ReloadCategories();
    TUniTreeView *tree = App->MainForm()->tvCategories;
    // The helper adds its category at the end, so it is the last child of the root whatever
    // categories the project already has.
    TNodePoint *category = tree->Root()->GetChild(tree->Root()->Count() - 1);
    ASSERT_NE(category, nullptr);
    TNodePoint *node = category->GetChild(0);
    ASSERT_NE(node, nullptr);
    category->SetExpanded(true);
    tree->GoToNode(node);

    // The last argument tells a double click from a single one. Each of the two refusals lacks
    // just one condition: here the right node is current but the click is single, and below the
    // click is double but the node is a category.
    App->CategoriesMouseDown(tree, Qt::LeftButton, Qt::NoModifier, false); // a plain click does nothing
    EXPECT_FALSE(Ran(QStringLiteral("newLine")));
    tree->GoToNode(category);
    App->CategoriesMouseDown(tree, Qt::LeftButton, Qt::NoModifier, true); // a category line does nothing
    EXPECT_FALSE(Ran(QStringLiteral("newLine")));
    tree->GoToNode(node);
    // The start goes through the handler installed on the tree, so the test also covers that the
    // panel is connected. An unset handler stops the test here instead of being called.
    ASSERT_TRUE(tree->OnDblClick);
    tree->OnDblClick(tree);
    EXPECT_TRUE(Ran(QStringLiteral("newLine")));
    EXPECT_EQ(App->MainForm()->laCategories->text(), QStringLiteral("Paths"));
}

TEST_F(NewObjectsTest, TheCodeDialogsPickTheSubcategory)
{
    TDataItem_ *db = Block();
    ASSERT_TRUE(db->Edit());
    Window();
    // Codes need not be unique: 5 is given to two lines, so it leads to a choice, while 9 belongs
    // to the point alone.
    Subcategory(1, QStringLiteral("3"), QStringLiteral("First"))->Code = 5;
    Subcategory(1, QStringLiteral("7"), QStringLiteral("Second"))->Code = 5;
    Subcategory(0, QStringLiteral("1"), QStringLiteral("Point"))->Code = 9;
    {
        // The constructor's handler answers the first dialog, and each handler added with form
        // answers the next one. Both code functions return 1 when the user cancels and 0 when
        // drawing starts.
        ModalScript script([](QDialog &form) { click(form, QStringLiteral("btCancel")); });
        EXPECT_EQ(App->NewLineByCode(0), 1);
    }
    {
        // Two lines share code 5: the user picks the second.
        ModalScript script([](QDialog &form) {
            setText(form, QStringLiteral("eSub"), QStringLiteral("5"));
            click(form, QStringLiteral("btOK"));
        });
        script.form([](QDialog &form) {
            // Index 1 is the second entry of the list, so table "7" is used and L0007 has to
            // appear.
            selectItem(form, QStringLiteral("lbSub"), 1);
            click(form, QStringLiteral("btOK"));
        });
        EXPECT_EQ(App->NewLineByCode(0), 0);
    }
    EXPECT_NE(db->FindTableByName(QStringLiteral("L0007")), nullptr);
    EXPECT_EQ(App->MainForm()->laCategories->text(), QStringLiteral("Second"));
    {
        // The choice cancelled: nothing starts.
        ModalScript script([](QDialog &form) {
            setText(form, QStringLiteral("eSub"), QStringLiteral("5"));
            click(form, QStringLiteral("btOK"));
        });
        script.form([](QDialog &form) { click(form, QStringLiteral("btCancel")); });
        EXPECT_EQ(App->NewObjectByCode(0), 1);
    }
    {
        // One subcategory of the code: no choice.
        ModalScript script([](QDialog &form) {
            // Only the code dialog is scripted here, because a single match must start without a
            // second dialog.
            setText(form, QStringLiteral("eSub"), QStringLiteral("9"));
            click(form, QStringLiteral("btOK"));
        });
        EXPECT_EQ(App->NewObjectByCode(0), 0);
    }
    // No earlier step in this test starts a point, so this entry can only come from code 9.
    EXPECT_TRUE(Ran(QStringLiteral("newPoint")));
}

TEST_F(NewObjectsTest, TheEditTableOfAKindIsShownInTheMapWindows)
{
    TDataItem_ *db = Block();
    ASSERT_TRUE(db->Edit()); // its first point and line tables become the edited ones
    TMapWindow_ *first = Window();
    // Added last, so this is the active window when only the active one is addressed.
    TMapWindow_ *second = Window();
    ASSERT_NE(second, nullptr);
    TDataItem_ *lines = db->FindTableByName(QStringLiteral("L0003"));
    ASSERT_EQ(Tree->GetEditedTable(2), lines);

    EXPECT_TRUE(App->SetVisibleEditObject(5, true)); // 5: lines as 2
    // A plain call puts the table into the legends of both windows, not only the active one.
    EXPECT_NE(first->Legend->ItemByData(lines), nullptr);
    EXPECT_NE(second->Legend->ItemByData(lines), nullptr);

    // Only the active window (flags bit 1); the kernel's event code 2 reaches the same member.
    TDataItem_ *points = db->FindTableByName(QStringLiteral("B0001"));
    // Kind 1 is points. Only the second window may gain the layer, which leaves the first free to
    // show the effect of the kernel event.
    EXPECT_EQ(App->SetVisibleEditObjectEx(2 | 4, 1), S_OK);
    EXPECT_NE(second->Legend->ItemByData(points), nullptr);
    EXPECT_EQ(first->Legend->ItemByData(points), nullptr);
    // The third value carries the kind, again points. The first window gains the layer although it
    // is not active, so the event is not limited to the active window.
    App->KernelEvent(OleVariant(qint32(2)), OleVariant(), OleVariant(qint32(1)), OleVariant());
    EXPECT_NE(first->Legend->ItemByData(points), nullptr);

    // No area table: the message only when asked for, and only for a known kind.
    const int before = App->MessageList->Count();
    // Bit 0 of the flags asks for the message. Flags 0 with kind 3 and flags 1 with the unknown
    // kind 7 both fail silently, and only flags 1 with kind 3 adds a message, exactly one.
    EXPECT_EQ(App->SetVisibleEditObjectEx(0, 3), E_INVALIDARG);
    EXPECT_EQ(App->SetVisibleEditObjectEx(1, 7), E_INVALIDARG);
    EXPECT_EQ(App->MessageList->Count(), before);
    EXPECT_EQ(App->SetVisibleEditObjectEx(1, 3), E_INVALIDARG);
    ASSERT_EQ(App->MessageList->Count(), before + 1);
    EXPECT_EQ(LastMessage(), FormatMessage(App->GetLangText(QStringLiteral("msNoEditTable")),
                                           {App->GetLangText(QStringLiteral("txAreas"))}));
    EXPECT_FALSE(App->SetVisibleEditObject(6, false));
    EXPECT_EQ(App->MessageList->Count(), before + 1);

    // Without an edited database nothing is shown and nothing said.
    Tree->Set_EditedDatabase(nullptr);
    // Kind 2 had an edited table before and the flags ask for a message, so the missing database
    // alone explains both the refusal and the silence.
    EXPECT_EQ(App->SetVisibleEditObjectEx(1, 2), E_INVALIDARG);
    EXPECT_FALSE(App->SetVisibleEditObject(2, true));
    EXPECT_EQ(App->MessageList->Count(), before + 1);
}

// The conditions are met one at a time, so each refusal has a single new cause. At the end the
// edited database is taken away while window and layer remain, which shows that the answer is
// worked out anew.
TEST_F(NewObjectsTest, ReadyForEditNeedsAnActiveWindowWithALayerAndAnEditedDatabase)
{
    EXPECT_FALSE(App->ReadyForEdit());
    TDataItem_ *db = Block();
    ASSERT_TRUE(db->Edit());
    EXPECT_FALSE(App->ReadyForEdit()); // no map window
    TMapWindow_ *window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(App->ReadyForEdit()); // an empty legend
    window->Legend->AddDataItem(db->FindTableByName(QStringLiteral("L0003")));
    EXPECT_TRUE(App->ReadyForEdit());
    Tree->Set_EditedDatabase(nullptr);
    EXPECT_FALSE(App->ReadyForEdit());
}
