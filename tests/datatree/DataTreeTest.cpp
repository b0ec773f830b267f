// The data tree model on its own: items for the kinds of entries, node placement, images, finders, folders,
// grids, restrictions and removal.
#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "outside/uComFactory.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataEntries.h"
#include "outside/uPropCon.h"
#include "support/DataFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The tests below run a tree without a host against a collection that they fill themselves. A test
// makes an entry with one of the helpers, which puts it into Data, and passes it to Add, where the
// tree turns it into an item with a node. It then compares the item list, the view's nodes, the
// finders and the collection, which have to agree after each step. The selection is shared state:
// it decides where the next node goes, and adding a new entry moves it, so tests set it again
// before placement matters. Making an entry does not add it to the tree; these are separate steps.
class DataTreeTest : public testing::Test {
protected:
    // Declared first and so destroyed last: the shapefiles written below it outlive the tree and
    // the collection whose entries were connected to them.
    QTemporaryDir Dir;
    TDataTree_ Tree;
    ComPtr<ITDataCollection> Data{new TDataCollection};

    void SetUp() override
    {
        // A tree without a host has no collection until it is given one. The fixture keeps its own
        // reference, so a test can compare what the collection holds with what the tree shows.
        Tree.Collection = Data;
        Tree.TreeView->show();
    }

    // Puts an unconnected database entry at the front of the collection, so the path need not
    // exist on disk. With a Name, that text is both name and caption: "Roads" for "/d/roads.shp".
    // Without one, the tree makes a name from the path and the caption is the path itself.
    ComPtr<IUnknown> Database(const QString &Provider, const QString &Path, const QString &Name = QString())
    {
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(Provider);
        entry->setItemPath(Path);
        entry->setName(Name.isEmpty() ? Tree.GetNewItemName(Path) : Name);
        entry->setCaption(Name.isEmpty() ? Path : Name);
        Data->insert(0, ComPtr<ITDataEntry>(entry));
        return ComPtr<IUnknown>(entry);
    }

    // Works as Database does for an entry without a given name: the file is not opened here, so a
    // path such as "r.tif" is enough for tests of placement, finding and removal.
    ComPtr<IUnknown> Raster(const QString &Path)
    {
        ComPtr<ITRasterEntry> entry = CoTRasterEntry::Create();
        entry->setItemPath(Path);
        entry->setName(Tree.GetNewItemName(Path));
        entry->setCaption(Path);
        Data->insert(0, ComPtr<ITDataEntry>(entry));
        return ComPtr<IUnknown>(entry);
    }

    // The shapefile folder connected, with the tables' selected flags as given (in table order).
    ComPtr<ITSimpleFeatureEntry> Shapes(std::initializer_list<bool> Selected)
    {
        // The files are written once in a test; a further call makes another entry on the same
        // folder. The two entries are separate objects, so each gets an item and selected flags of
        // its own.
        if (FShapeFolder.isEmpty())
            FShapeFolder = TTestDataBuilder(Dir.path()).ShapeFolder();
        ComPtr<ITSimpleFeatureEntry> entry = Database(PROVIDER_SHP, FShapeFolder).query<ITSimpleFeatureEntry>();
        // The flags go to the tables by index, so the entry has to be connected before they are
        // set. Fewer flags than tables leave the rest as connecting made them: Shapes({true})
        // gives one table item out of three.
        entry->connect(1);
        int i = 0;
        for (bool selected : Selected)
            entry->tables()->item(i++)->setSelected(selected);
        return entry;
    }

    // The folder Shapes has built, empty until its first call in a test.
    QString FShapeFolder;
    // Gives the entry's item, or nullptr where the tree refuses the entry. A new item's node is
    // placed by the current selection and is then selected itself, which affects the Add that
    // follows.
    TDataItem_ *Add(const ComPtr<IUnknown> &Entry) { return Tree.AddDataEntry(Entry, true, true); }
    TTreeNode *Root() const { return Tree.ProjectItem()->Node; }
};

} // namespace

TEST_F(DataTreeTest, TheRootIsTheProjectItem)
{
    TDataItem_ *root = Tree.ProjectItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Kind, di_project);
    EXPECT_EQ(Tree.TreeView->topLevelItemCount(), 1);
    EXPECT_EQ(Root()->text(0), QStringLiteral("Project"));
    EXPECT_EQ(Root()->ImageIndex(), 7);
    EXPECT_EQ(Root()->StateIndex(), 1);
    // Node and item point at each other, and the item is also found through its automation twin.
    // The removal tests rely on these links being cut together.
    EXPECT_EQ(Root()->Data(), root);
    EXPECT_EQ(Tree.Items, QList<TDataItem_ *>({root}));
    EXPECT_EQ(Tree.FindByDataItem(root->Automation.get()), root);
}

// The provider alone does not settle the image. PROVIDER_MIREL gives 13 for "b.MDB", whose
// extension counts in capitals too, but 10 for "block"; its flags and server text change the image
// again further down. Each case is checked twice, from the static function and on the node that
// Add made.
TEST_F(DataTreeTest, EntryImagesFollowTheProvider)
{
    const struct {
        QString Provider, Path;
        qint32 Image;
    } cases[] = {
        {PROVIDER_SHP, "a.shp", 12},          {PROVIDER_MIREL, "b.MDB", 13},       {PROVIDER_OGR, "mapinfo", 14},
        {"mrdgn8.dso", "c.dgn", 11},          {PROVIDER_DGN, "c.dgn", 11},         {PROVIDER_MIREL, "block", 10},
        {PROVIDER_POSTGIS, "host=x", 13},     {PROVIDER_GEOMEDIA, "g.mdb", 13},    {PROVIDER_VYK, "v.vyk", 15},
        {PROVIDER_DWG, "d.dwg", 18},          {PROVIDER_ATLAS, "atlas", 23},       {PROVIDER_MDBSHP, "m.mdb", 13},
        {PROVIDER_WFS, "http://wfs", 10},
    };
    for (const auto &c : cases) {
        const ComPtr<IUnknown> entry = Database(c.Provider, c.Path);
        EXPECT_EQ(TDataTree_::GetEntryImageIndex(entry), c.Image) << c.Provider.toStdString();
        TDataItem_ *item = Add(entry);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Node->ImageIndex(), c.Image);
        EXPECT_EQ(item->Node->SelectedIndex(), c.Image);
    }
    // Opened for editing as shapefiles, or on a server.
    ComPtr<ITSimpleFeatureEntry> edited = Database(PROVIDER_MIREL, "e").query<ITSimpleFeatureEntry>();
    // The path "e" has no extension and would show as "block" does, with 10; the flag turns that
    // into 12, the image of a shapefile database.
    edited->setFlags(DATAFLAG_SHPFOREDIT);
    EXPECT_EQ(TDataTree_::GetEntryImageIndex(ComPtr<IUnknown>(edited)), 12);
    ComPtr<ITSimpleFeatureEntry> served = Database(PROVIDER_MIREL, "f").query<ITSimpleFeatureEntry>();
    // A server text is enough to give 13, the image of the .mdb sources, although the path "f" has
    // no such extension.
    served->setServerText(QStringLiteral("server"));
    EXPECT_EQ(TDataTree_::GetEntryImageIndex(ComPtr<IUnknown>(served)), 13);
    EXPECT_EQ(TDataTree_::GetEntryImageIndex(Raster("r.tif")), 2);
    EXPECT_EQ(TDataTree_::GetEntryImageIndex(ComPtr<IUnknown>(CoTGridEntry::Create())), 9);
    EXPECT_EQ(TDataTree_::GetEntryImageIndex(ComPtr<IUnknown>(CoTMapSheetEntry::Create())), 8);
    // A null entry is allowed and gives 0, which is also the image of a folder node.
    EXPECT_EQ(TDataTree_::GetEntryImageIndex(ComPtr<IUnknown>()), 0);
}

// Adding is idempotent by entry: the second Add finds the item that the entry already has and
// returns it, with no new item and no change of the selection.
TEST_F(DataTreeTest, AnEntryWithAnItemGivesThatItemAndSelectsNothing)
{
    const ComPtr<IUnknown> raster = Raster("r.tif");
    TDataItem_ *item = Add(raster);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Kind, di_raster);
    EXPECT_EQ(item->Node->ImageIndex(), 2);
    EXPECT_EQ(item->Node->StateIndex(), 1);
    EXPECT_EQ(item->Node->parent(), Root());
    EXPECT_EQ(Tree.GetSelectedItem(), item);

    // The first Add left the raster selected. Moving the selection to the root makes a wrong
    // reselection visible; without this step the check after the second Add could not tell the two
    // apart.
    Tree.TreeView->SetSelected(Root());
    const int count = Tree.Items.size();
    EXPECT_EQ(Add(raster), item);
    EXPECT_EQ(Tree.GetSelectedItem(), Tree.ProjectItem());
    EXPECT_EQ(Tree.Items.size(), count);
}

// A refused Add returns nullptr and adds nothing to the item list, yet it still brings the state
// icons up to date. The folder is selected when the raster is added, so the raster lies inside it
// and determines its icon.
TEST_F(DataTreeTest, UnknownEntriesAndTheReadOnlyTreeGiveNoItemButRefreshTheIcons)
{
    TDataItem_ *folder = Tree.AddFolder(QStringLiteral("F"));
    Add(Raster("r.tif"));
    ASSERT_EQ(folder->GetChildCount(), 1);
    // Set by hand so that the refresh has something to correct: the refused Adds below have to
    // bring it back to 1.
    folder->Node->SetStateIndex(2); // stale: its raster is not connected

    const int count = Tree.Items.size();
    // An object that is no data entry is refused in the same way as a null pointer.
    EXPECT_EQ(Add(ComPtr<IUnknown>(static_cast<IPropCon *>(new TPropCon))), nullptr);
    EXPECT_EQ(Add(ComPtr<IUnknown>()), nullptr);
    EXPECT_EQ(Tree.Items.size(), count);
    EXPECT_EQ(folder->Node->StateIndex(), 1);

    // The helpers still put their entries into the collection; it is the tree that refuses them,
    // so the item count is what must stand still here.
    Tree.DataRestriction = dr_readOnly;
    for (const ComPtr<IUnknown> &entry : {Raster("s.tif"), Database(PROVIDER_SHP, "x.shp"),
                                          ComPtr<IUnknown>(CoTGridEntry::Create())})
        EXPECT_EQ(Add(entry), nullptr);
    EXPECT_EQ(Tree.Items.size(), count);

    // Restrictions of a kind.
    Tree.DataRestriction = dr_noOpenRaster | dr_noOpenDatabase;
    // The restriction is a set of bits, each closing one kind: with rasters and databases closed,
    // a grid is still accepted.
    EXPECT_EQ(Add(Raster("t.tif")), nullptr);
    EXPECT_EQ(Add(Database(PROVIDER_SHP, "y.shp")), nullptr);
    EXPECT_NE(Add(ComPtr<IUnknown>(CoTGridEntry::Create())), nullptr);
}

// Of three tables with the flags true, true, false, the first two become child items in table
// order. The connected database shows state 2, while its tables carry no state image, which reads
// as -1.
TEST_F(DataTreeTest, ADatabaseGetsItsSelectedTablesOnly)
{
    const ComPtr<ITSimpleFeatureEntry> shapes = Shapes({true, true, false});
    TDataItem_ *database = Add(ComPtr<IUnknown>(shapes));
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->Kind, di_database);
    EXPECT_EQ(database->Node->ImageIndex(), 12);
    EXPECT_EQ(database->Node->StateIndex(), 2);
    ASSERT_EQ(database->GetChildCount(), 2);
    for (int i = 0; i < 2; ++i) {
        TDataItem_ *table = database->GetChildItem(i);
        // Child i matches table i because the selected tables come first. With flags such as true,
        // false, true the second child would be table 2 and this index would no longer fit.
        const auto entry = shapes->tables()->item(i);
        EXPECT_EQ(table->Kind, di_table);
        EXPECT_EQ(table->Node->text(0), entry->name());
        EXPECT_EQ(table->Node->ImageIndex(), TDataTree_::GetTableImageIndex(ComPtr<IUnknown>(entry)));
        EXPECT_EQ(table->Node->StateIndex(), -1);
        EXPECT_FALSE(table->PropertyContainer.IsEmpty());
        EXPECT_EQ(database->FindTableByName(entry->name().toUpper()), table);
        // The finder takes "database.table" and splits at the first dot, so this works as long as
        // the name generated for the database has no dot in it.
        EXPECT_EQ(Tree.FindTable(shapes->name() + QLatin1Char('.') + entry->name()), table);
    }
    // The database item comes after its tables in the item list.
    EXPECT_EQ(Tree.Items.last(), database);

    // No table selected: no children.
    TDataItem_ *empty = Add(ComPtr<IUnknown>(Shapes({false, false, false})));
    EXPECT_EQ(empty->GetChildCount(), 0);
}

// The selected node decides the parent of a new one: a folder or the project takes it in, a
// database or one of its tables sends it beside the database, and no selection means the project.
// In each case it becomes the parent's last child.
TEST_F(DataTreeTest, NewNodesArePlacedByTheSelection)
{
    const ComPtr<ITSimpleFeatureEntry> shapes = Shapes({true});
    TDataItem_ *database = Add(ComPtr<IUnknown>(shapes));
    TDataItem_ *table = database->GetChildItem(0);
    Tree.TreeView->SetSelected(Root());
    TDataItem_ *folder = Tree.AddFolder(QStringLiteral("F"));
    const struct {
        const char *Name;
        QTreeWidgetItem *Selected;
        QTreeWidgetItem *Parent;
    } cases[] = {
        {"nothing", nullptr, Root()},
        {"project", Root(), Root()},
        {"folder", folder->Node, folder->Node},
        {"database", database->Node, database->Node->parent()},
        {"table", table->Node, database->Node->parent()},
    };
    TDataItem_ *inFolder = nullptr;
    for (const auto &c : cases) {
        // Has to be done in every pass, because the Add of the pass before has moved the selection
        // to its own raster.
        Tree.TreeView->SetSelected(c.Selected);
        TDataItem_ *item = Add(Raster(QString::fromLatin1(c.Name) + QStringLiteral(".tif")));
        if (c.Selected == folder->Node)
            inFolder = item;
        ASSERT_NE(item, nullptr) << c.Name;
        EXPECT_EQ(item->Node->parent(), c.Parent) << c.Name;
        EXPECT_EQ(item->Node->parent()->indexOfChild(item->Node), item->Node->parent()->childCount() - 1) << c.Name;
    }
    // A raster selected inside the folder: the next one goes beside it.
    Tree.TreeView->SetSelected(inFolder->Node);
    EXPECT_EQ(Add(Raster("beside.tif"))->Node->parent(), folder->Node);
}

// Walks the path one folder at a time from the given item, or from the project for nullptr,
// reusing a folder whose caption matches without case and making the missing ones. It returns the
// last folder: "\A\B\" makes A below the project and B below A, and gives B.
TEST_F(DataTreeTest, ForceFolderPathMakesOrReusesFolders)
{
    TDataItem_ *b = Tree.ForceFolderPath(nullptr, QStringLiteral("\\A\\B\\"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Kind, di_folder);
    EXPECT_EQ(b->GetCaption(), QStringLiteral("B"));
    TDataItem_ *a = b->GetParentItem();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetCaption(), QStringLiteral("A"));
    EXPECT_EQ(a->GetParentItem(), Tree.ProjectItem());
    EXPECT_EQ(a->Node->ImageIndex(), 0);
    EXPECT_EQ(a->Node->SelectedIndex(), 1);
    EXPECT_EQ(Tree.GetSelectedItem(), b);
    EXPECT_EQ(b->GetFullPath(), QStringLiteral("Project\\A\\B"));

    const int count = Tree.Items.size();
    // Both kinds of slash separate folders and case does not matter, so "a/b" reaches the folders
    // made from "\A\B\" and the item count stays the same.
    EXPECT_EQ(Tree.ForceFolderPath(nullptr, QStringLiteral("a/b")), b);
    EXPECT_EQ(Tree.Items.size(), count);
    TDataItem_ *c = Tree.ForceFolderPath(a, QStringLiteral("C"));
    EXPECT_EQ(c->GetParentItem(), a);
    // A path without any folder name, empty or made of a separator alone, gives nullptr and not
    // the starting item.
    EXPECT_EQ(Tree.ForceFolderPath(nullptr, QString()), nullptr);
    EXPECT_EQ(Tree.ForceFolderPath(nullptr, QStringLiteral("\\")), nullptr);
}

// Both distances must be above 0. They are the last two arguments, after the coordinate system and
// the two origins: the first call fails on a horizontal distance of 0, the second on a vertical
// one of -1.
TEST_F(DataTreeTest, GridsNeedASizeAndAnEntry)
{
    EXPECT_EQ(Tree.AddGrid(QStringLiteral("G"), 1, 0, 0, 0, 100), nullptr);
    EXPECT_EQ(Tree.AddGrid(QStringLiteral("G"), 1, 0, 0, 100, -1), nullptr);
    const int count = Tree.Items.size();
    {
        // The grid entry cannot be made: no item, no node.
        TComClassOverride broken(PROGID_GRIDENTRY, [] { return ComPtr<IUnknown>(); });
        EXPECT_EQ(Tree.AddGrid(QStringLiteral("G"), 1, 0, 0, 100, 100), nullptr);
        EXPECT_EQ(Tree.Items.size(), count);
        EXPECT_EQ(Root()->childCount(), 0);
    }
    TDataItem_ *grid = Tree.AddGrid(QStringLiteral("Grid 100"), 1002, 10, 20, 100, 50);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Kind, di_grid);
    EXPECT_EQ(grid->Node->text(0), QStringLiteral("Grid 100"));
    EXPECT_EQ(grid->Node->ImageIndex(), 9);
    const ComPtr<ITGridEntry> entry = grid->Entry.query<ITGridEntry>();
    ASSERT_TRUE(entry);
    // The caption given by the caller goes to the node; the entry gets a generated name that
    // starts with "G_".
    EXPECT_TRUE(entry->name().startsWith(QStringLiteral("G_")));
    EXPECT_EQ(entry->hDistance(), 100);
    EXPECT_EQ(entry->vOrigin(), 20);
    EXPECT_EQ(entry->csID(), 1002);
    EXPECT_TRUE(entry->connected());
    // The new entry goes to the front of the collection, as the fixture's own helpers do it, and
    // is connected at once, hence the state 2 below.
    EXPECT_TRUE(SameObject(Data->item(0).get(), entry.get()));
    EXPECT_EQ(grid->Node->StateIndex(), 2);

    // Through the twin: sizes of 0 give no item.
    ComPtr<IMRDataItem> twin;
    // A refusal is not reported as an error: the call returns S_OK and leaves the twin empty, so
    // the twin is what tells whether there is a grid.
    EXPECT_EQ(Tree.Automation->addGrid(QStringLiteral("x"), 0, 0, 0, 5, 1, twin), S_OK);
    EXPECT_FALSE(twin);
}

TEST_F(DataTreeTest, MapSheetsGetTheirNamesAndImages)
{
    TDataItem_ *sheet = Tree.AddMapSheetByParams(QStringLiteral("Base 10"), QStringLiteral("Base"), QString(), 10000);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Kind, di_mapSheet);
    EXPECT_EQ(sheet->Node->ImageIndex(), 8);
    const ComPtr<ITMapSheetEntry> entry = sheet->Entry.query<ITMapSheetEntry>();
    // The generated name starts with "MS_" and ends with the series, here "_Base"; the caption
    // "Base 10" takes no part in these two checks.
    EXPECT_TRUE(entry->name().startsWith(QStringLiteral("MS_")));
    EXPECT_TRUE(entry->name().endsWith(QStringLiteral("_Base")));
    EXPECT_EQ(entry->scaleNumber(), 10000);

    // A series without a sheet division cannot connect: nothing stays behind.
    const int count = Tree.Items.size();
    // The items alone would not show an entry left over in the collection, so items, entries and
    // nodes are all compared after the failure. The one remaining node is the sheet made above.
    const int entries = Data->count();
    EXPECT_EQ(Tree.AddMapSheetByParams(QStringLiteral("?"), QStringLiteral("NONE"), QString(), 3), nullptr);
    EXPECT_EQ(Tree.Items.size(), count);
    EXPECT_EQ(Data->count(), entries);
    EXPECT_EQ(Root()->childCount(), 1);
}

// Names, paths and captions are compared as a whole but without case: "ROADS" finds "Roads", while
// "Road" finds nothing.
TEST_F(DataTreeTest, FindersCompareWithoutCase)
{
    TDataItem_ *roads = Add(Database(PROVIDER_SHP, "/d/roads.shp", "Roads"));
    TDataItem_ *block = Add(Database(PROVIDER_MIREL, "/d/block", "Block"));
    TDataItem_ *raster = Add(Raster("/d/photo.tif"));
    EXPECT_EQ(Tree.FindByName(QStringLiteral("ROADS")), roads);
    EXPECT_EQ(Tree.FindDatabaseByName(QStringLiteral("block")), block);
    EXPECT_EQ(Tree.FindByName(QStringLiteral("Road")), nullptr);
    TDataItem_ *czech = Add(Database(PROVIDER_SHP, "/d/cap.shp", QStringLiteral("Čáp")));
    // Case is ignored for letters outside ASCII too, so a comparison that folds A to Z alone would
    // fail here.
    EXPECT_EQ(Tree.FindByName(QStringLiteral("čÁP")), czech);
    EXPECT_EQ(Tree.FindByNode(raster->Node), raster);
    EXPECT_EQ(Tree.FindByEntry(raster->Entry), raster);
    // With nullptr as the parent, the search covers the items directly under the project.
    EXPECT_EQ(Tree.FindChildByCaption(QStringLiteral("roads"), nullptr), roads);
    EXPECT_EQ(Tree.FindBlockItemByPath(QStringLiteral("/D/BLOCK")), block);
    EXPECT_EQ(Tree.FindMirelBlock(QStringLiteral("/d/block")), block);
    // An item with this path exists, but it is a shapefile database; the finder wants a block and
    // gives nullptr for it.
    EXPECT_EQ(Tree.FindMirelBlock(QStringLiteral("/d/roads.shp")), nullptr);
    EXPECT_TRUE(Tree.FindRasterByName(QStringLiteral("/D/Photo.tif")));
    // A mask need not cover the whole name when it has no star: "OCK" finds "Block" just as "*DS"
    // finds "Roads", both without case.
    EXPECT_EQ(Tree.FindDatabaseByMask(0, QStringLiteral("*DS")), roads);
    EXPECT_EQ(Tree.FindDatabaseByMask(0, QStringLiteral("OCK")), block);
    EXPECT_EQ(Tree.FindDatabaseByMask(0, QStringLiteral("x*")), nullptr);

    // A name is split at its first dot; without a dot there is no table.
    const ComPtr<ITSimpleFeatureEntry> shapes = Shapes({true});
    shapes->setName(QStringLiteral("a"));
    TDataItem_ *database = Add(ComPtr<IUnknown>(shapes));
    shapes->tables()->item(0)->setName(QStringLiteral("b.c"));
    // The first dot makes "a" the database and "b.c" the table. Below, "a.b" asks the same
    // database for a table "b", which does not exist, and gives nullptr.
    EXPECT_EQ(Tree.FindTable(QStringLiteral("a.b.c")), database->GetChildItem(0));
    EXPECT_EQ(Tree.FindTable(QStringLiteral("ab")), nullptr);
    EXPECT_EQ(Tree.FindTable(QStringLiteral("a.b")), nullptr);
    const qint32 id = shapes->tables()->item(0)->tableID();
    EXPECT_EQ(Tree.IndexOfCacheTableID(id), database->GetChildItem(0));
    EXPECT_EQ(Tree.FindTableByCacheID(id), database->GetChildItem(0));
    EXPECT_EQ(Tree.FindDatabaseByCacheID(shapes->cacheID()), database);

    QStringList blocks;
    QList<TDataItem_ *> objects;
    // Fills two lists in step, the block's path and its item. Of all the databases and rasters
    // added above, just the one block is listed.
    Tree.ListMirelBlocks(blocks, objects);
    EXPECT_EQ(blocks, QStringList{QStringLiteral("/d/block")});
    EXPECT_EQ(objects, QList<TDataItem_ *>{block});
}

// Every folder of shapefiles has its "areas": a database finds its own, of a few tables as of many, also after a
// table's name changed.
TEST_F(DataTreeTest, EachDatabaseFindsItsOwnTableAmongTablesOfTheSameNameInOthers)
{
    QList<TDataItem_ *> databases;
    for (int i = 0; i < 6; ++i) {
        const QString folder = Dir.filePath(QStringLiteral("f%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString shp = TTestDataBuilder(folder).ShapeFolder();
        // A shapefile is a set of files, so all four are copied for each new name. Forty copies
        // beside the three original tables make 43.
        if (i == 5) // the last one with many tables
            for (int k = 0; k < 40; ++k)
                for (const char *ext : {".shp", ".shx", ".dbf", ".prj"})
                    QFile::copy(shp + QStringLiteral("/points") + QLatin1String(ext),
                                shp + QStringLiteral("/more%1").arg(k) + QLatin1String(ext));
        const ComPtr<ITSimpleFeatureEntry> entry = Database(PROVIDER_SHP, shp).query<ITSimpleFeatureEntry>();
        entry->connect(1);
        for (qint32 t = 0; t < entry->tables()->count(); ++t)
            entry->tables()->item(t)->setSelected(true);
        databases << Add(ComPtr<IUnknown>(entry));
        ASSERT_NE(databases.last(), nullptr);
    }
    ASSERT_EQ(databases.first()->GetChildCount(), 3);
    // Makes sure that the last database really lies above the FewTables limit. If that constant is
    // raised to 43 or more, the test stops here; add copies then, or the lookup among many tables
    // is no longer tested.
    ASSERT_GT(databases.last()->GetChildCount(), TDataItem_::FewTables);
    // Tells three results apart: no table found, a table that is a child of this database, and one
    // that belongs to another. Comparing the name alone would not notice the last, since the
    // databases share their table names.
    const auto own = [](TDataItem_ *Database, const QString &Name) {
        TDataItem_ *found = Database->FindTableByName(Name);
        if (!found)
            return QStringLiteral("none");
        for (int k = 0; k < Database->GetChildCount(); ++k)
            if (Database->GetChildItem(k) == found)
                return found->GetEntryName().toLower();
        return QStringLiteral("another database's");
    };
    for (TDataItem_ *database : databases) {
        EXPECT_EQ(own(database, QStringLiteral("areas")), QStringLiteral("areas"));
        EXPECT_EQ(own(database, QStringLiteral("LINES")), QStringLiteral("lines"));
        EXPECT_EQ(own(database, QStringLiteral("Points")), QStringLiteral("points"));
        EXPECT_EQ(own(database, QStringLiteral("more7")), database == databases.last() ? QStringLiteral("more7")
                                                                                       : QStringLiteral("none"));
        EXPECT_EQ(own(database, QStringLiteral("roads")), QStringLiteral("none"));
    }

    for (TDataItem_ *database : {databases.first(), databases.last()}) {
        TDataItem_ *areas = database->FindTableByName(QStringLiteral("areas"));
        ASSERT_NE(areas, nullptr);
        // The name changes on the entry, without a call to the tree. The lookup has to follow all
        // the same: the new name finds the same item and the old one finds nothing, with few
        // tables and with many.
        areas->Entry.query<ITSimpleFeatureTable>()->setName(QStringLiteral("zones"));
        EXPECT_EQ(database->FindTableByName(QStringLiteral("ZONES")), areas);
        EXPECT_EQ(database->FindTableByName(QStringLiteral("areas")), nullptr);
    }
    // The databases that were not renamed keep their answers: "areas" is still there, and "zones"
    // must not lead to a table of the first or the last one.
    EXPECT_EQ(own(databases.at(2), QStringLiteral("areas")), QStringLiteral("areas"));
    EXPECT_EQ(own(databases.at(2), QStringLiteral("zones")), QStringLiteral("none"));
}

// Each question joins the kind of source with its full path, compared without case. The provider
// alone is not enough: "/d/native.mdb" and "/d/block" share one, but the first counts as an MDB
// and the second as a block.
TEST_F(DataTreeTest, EntryKindsAndOpenSources)
{
    Database(PROVIDER_GEOMEDIA, "/d/geo.MDB");
    Database(PROVIDER_SHP, "/d/roads.shp");
    Database(PROVIDER_MIREL, "/d/native.mdb");
    Database(PROVIDER_MIREL, "/d/block");
    Raster("/d/photo.tif");
    ComPtr<ITSimpleFeatureEntry> postgis = Database(PROVIDER_POSTGIS, "host=db").query<ITSimpleFeatureEntry>();
    postgis->setViewName(QStringLiteral("v_roads"));
    postgis->setViewKey(QStringLiteral("gid"));
    Database(PROVIDER_OCI, "oci").query<ITSimpleFeatureEntry>()->setViewKey(QStringLiteral("id")); // no view name

    EXPECT_TRUE(Tree.IsOpenMDB(QStringLiteral("/d/GEO.mdb")));
    EXPECT_TRUE(Tree.IsOpenMDB(QStringLiteral("/d/native.mdb")));
    EXPECT_TRUE(Tree.IsOpenShapeFile(QStringLiteral("/D/ROADS.SHP")));
    // One letter short of an open path, so a comparison by beginning would wrongly find it.
    EXPECT_FALSE(Tree.IsOpenShapeFile(QStringLiteral("/d/roads.sh")));
    EXPECT_TRUE(Tree.IsOpenBlock(QStringLiteral("/d/block")));
    EXPECT_FALSE(Tree.IsOpenBlock(QStringLiteral("/d/native.mdb")));
    EXPECT_TRUE(Tree.IsOpenRaster(QStringLiteral("/d/PHOTO.tif")));
    EXPECT_FALSE(Tree.IsOpenDGN(QStringLiteral("/d/roads.shp")));
    // An open PostGIS view is found; a view without name never is.
    EXPECT_TRUE(Tree.IsOpenView(QStringLiteral("HOST=db"), QStringLiteral("GID"), QStringLiteral("v_roads")));
    EXPECT_FALSE(Tree.IsOpenView(QStringLiteral("host=db"), QStringLiteral("gid"), QStringLiteral("v_other")));
    EXPECT_FALSE(Tree.IsOpenView(QStringLiteral("oci"), QStringLiteral("id"), QString()));

    const ComPtr<IUnknown> nothing;
    const ComPtr<IUnknown> grid(CoTGridEntry::Create());
    // The tests of an entry's kind all have the same signature, so they can run through one loop.
    // Each must answer false for a null entry and for an entry of another kind, here a grid.
    for (bool (*test)(const ComPtr<IUnknown> &) :
         {&TDataTree_::IsAtlasDMTEntry, &TDataTree_::IsDGNEntry, &TDataTree_::IsDWGEntry, &TDataTree_::IsMapInfoEntry,
          &TDataTree_::IsMDBEntry, &TDataTree_::IsVYKEntry, &TDataTree_::IsShapeFileEntry, &TDataTree_::IsMirelBlock,
          &TDataTree_::IsDBViewEntry, &TDataTree_::IsSHPForEditEntry}) {
        EXPECT_FALSE(test(nothing));
        EXPECT_FALSE(test(grid));
    }

    // A table of a shapefile database opened for editing.
    const ComPtr<ITSimpleFeatureEntry> shapes = Shapes({true});
    const ComPtr<IUnknown> table(shapes->tables()->item(0));
    // The flag sits on the database, not on the table. The same table therefore changes its answer
    // once the flag is set on the entry it belongs to.
    EXPECT_FALSE(TDataTree_::IsSHPForEditEntry(table));
    shapes->setFlags(DATAFLAG_SHPFOREDIT);
    EXPECT_TRUE(TDataTree_::IsSHPForEditEntry(table));
    EXPECT_TRUE(TDataTree_::IsSHPForEditEntry(ComPtr<IUnknown>(shapes)));
}

// A folder has no connection of its own but sums up its items: 0 for none connected, 1 for all and
// -1 for a mixture, shown as the state images 1, 2 and 3. An empty folder counts as 0.
TEST_F(DataTreeTest, ConnectStatusOfFolders)
{
    TDataItem_ *folder = Tree.AddFolder(QStringLiteral("F"));
    EXPECT_EQ(folder->GetConnectStatus(), 0); // its own state index 1
    TDataItem_ *first = Add(ComPtr<IUnknown>(CoTGridEntry::Create()));
    Tree.TreeView->SetSelected(folder->Node);
    TDataItem_ *second = Add(ComPtr<IUnknown>(CoTGridEntry::Create()));
    ASSERT_EQ(first->GetParentItem(), folder);
    ASSERT_EQ(second->GetParentItem(), folder);
    EXPECT_EQ(folder->GetConnectStatus(), 0);
    // One grid out of two is connected now, which makes the folder mixed: status -1, state image
    // 3.
    first->ConnectData(false);
    EXPECT_EQ(folder->GetConnectStatus(), -1);
    EXPECT_EQ(folder->Node->StateIndex(), 3);
    folder->ConnectData(true);
    EXPECT_EQ(folder->GetConnectStatus(), 1);
    EXPECT_EQ(folder->Node->StateIndex(), 2);
    // The change goes up beyond the folder: the project, with all below it connected, shows 2 as
    // well.
    EXPECT_EQ(Root()->StateIndex(), 2);
    folder->DisconnectData(true);
    EXPECT_EQ(folder->GetConnectStatus(), 0);
    EXPECT_EQ(second->Node->StateIndex(), 1);
}

// Removal through the twin returns S_OK in every case; whether the item went is in the second
// value, S_OK for removed and S_FALSE for refused. Each restriction is tried on a raster, a
// database and a folder.
TEST_F(DataTreeTest, RestrictionBitsHoldForRemovalThroughTheTwin)
{
    const struct {
        qint32 Restriction;
        bool RasterGoes, DatabaseGoes, FolderGoes;
    } cases[] = {
        {0, true, true, true},
        {dr_readOnly, false, false, false},
        {dr_noCloseDatabase, true, false, true},
        {dr_noCloseRaster, false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Restriction);
        Tree.DataRestriction = 0;
        TDataItem_ *raster = Add(Raster("r.tif"));
        TDataItem_ *database = Add(Database(PROVIDER_SHP, "x.shp"));
        TDataItem_ *folder = Tree.AddFolder(QStringLiteral("F"));
        // The twins are held here because a removed item may no longer be touched. A twin outlives
        // its item and then answers E_UNEXPECTED, which is how the loop below sees that the item
        // has gone.
        const ComPtr<IMRDataItem> twins[] = {raster->Automation, database->Automation, folder->Automation};
        // Set after the items are made, since a read-only tree would have refused to add them.
        Tree.DataRestriction = c.Restriction;
        const bool goes[] = {c.RasterGoes, c.DatabaseGoes, c.FolderGoes};
        for (int i = 0; i < 3; ++i) {
            HRESULT removed = -1;
            EXPECT_EQ(Tree.Automation->removeItem(twins[i], removed), S_OK);
            EXPECT_EQ(removed, goes[i] ? S_OK : S_FALSE) << i;
            qint32 kind = -1;
            EXPECT_EQ(twins[i]->get_kind(kind) == E_UNEXPECTED, goes[i]) << i;
        }
        // Lifted before clearing, so that the items the restriction protected go too and the next
        // case starts with an empty project.
        Tree.DataRestriction = 0;
        Tree.RemoveAll();
    }
    // The edited database stays while its change is forbidden.
    TDataItem_ *database = Add(Database(PROVIDER_SHP, "e.shp"));
    Tree.EditedItem = database;
    Tree.DataRestriction = dr_noChangeEditItem;
    EXPECT_FALSE(database->Remove());
    Tree.DataRestriction = 0;
    EXPECT_TRUE(database->Remove());
    // Removing the edited item also clears EditedItem, which would otherwise point at an item that
    // is gone.
    EXPECT_EQ(Tree.EditedItem, nullptr);
}

// The project item cannot be deleted itself: the request clears everything below it, entries
// included, and leaves the same root item and node in place and selected.
TEST_F(DataTreeTest, DeletingTheProjectItemEmptiesTheTreeAndKeepsTheRoot)
{
    Tree.ForceFolderPath(nullptr, QStringLiteral("A\\B"));
    Add(Raster("r.tif"));
    TDataItem_ *shapes = Add(ComPtr<IUnknown>(Shapes({true, true, true})));
    ASSERT_EQ(shapes->GetChildCount(), 3);
    const ComPtr<IMRDataItem> table = shapes->GetChildItem(0)->Automation;
    // Folders and tables have no entry of their own in the collection, so it counts the raster and
    // the shapefile database and nothing else.
    ASSERT_EQ(Data->count(), 2);

    Tree.DeleteItem(Tree.ProjectItem());
    EXPECT_EQ(Tree.Items, QList<TDataItem_ *>{Tree.ProjectItem()});
    EXPECT_EQ(Tree.TreeView->topLevelItemCount(), 1);
    EXPECT_EQ(Root()->childCount(), 0);
    EXPECT_EQ(Root()->Data(), Tree.ProjectItem());
    EXPECT_EQ(Data->count(), 0);
    QString caption;
    EXPECT_EQ(table->get_caption(caption), E_UNEXPECTED);
    EXPECT_EQ(Tree.GetSelectedItem(), Tree.ProjectItem());

    // Deleting an item selects the next visible node outside it.
    TDataItem_ *first = Add(Raster("1.tif"));
    TDataItem_ *second = Add(Raster("2.tif"));
    Tree.DeleteItem(first);
    EXPECT_EQ(Tree.GetSelectedItem(), second);
    Tree.DeleteItem(second);
    EXPECT_EQ(Tree.GetSelectedItem(), Tree.ProjectItem());
}

// A folder goes with its whole subtree at once: the items below leave the tree, its finders and the collection
// (their entries only), the edited item among them is let go and their twins answer no more; everything outside
// stays findable as before.
TEST_F(DataTreeTest, DeletingAFolderTakesItsWholeSubtreeAndLeavesTheRest)
{
    TDataItem_ *outer = Tree.ForceFolderPath(nullptr, QStringLiteral("A"));
    Tree.TreeView->SetSelected(outer->Node);
    TDataItem_ *first = Add(Raster("1.tif"));
    TDataItem_ *inner = Tree.ForceFolderPath(outer, QStringLiteral("B"));
    Tree.TreeView->SetSelected(inner->Node);
    TDataItem_ *second = Add(Raster("2.tif"));
    Tree.TreeView->SetSelected(inner->Node);
    TDataItem_ *shapes = Add(ComPtr<IUnknown>(Shapes({true, true})));
    ASSERT_EQ(shapes->GetChildCount(), 2);
    Tree.TreeView->SetSelected(Root());
    TDataItem_ *stays = Add(Raster("3.tif"));
    ASSERT_EQ(Data->count(), 4);
    Tree.EditedItem = shapes;
    const ComPtr<IMRDataItem> table = shapes->GetChildItem(1)->Automation;
    // Everything needed afterwards is taken before the deletion: entries as counted references,
    // the ID and the name as copies. The pointers first, second and shapes must not be used once
    // their folder has gone.
    const ComPtr<IUnknown> stayingEntry = stays->Entry, goneEntry = second->Entry;
    const qint32 goneID = first->ID;
    const QString goneName = second->GetEntryName();

    Tree.DeleteItem(outer);
    // What is left is compared in order: the project first, then the raster that was added outside
    // the folder.
    EXPECT_EQ(Tree.Items, (QList<TDataItem_ *>{Tree.ProjectItem(), stays}));
    EXPECT_EQ(Root()->childCount(), 1);
    EXPECT_EQ(Tree.EditedItem, nullptr);
    ASSERT_EQ(Data->count(), 1);
    EXPECT_TRUE(SameObject(Data->item(0).get(), stayingEntry.get()));
    EXPECT_EQ(Tree.FindByEntry(stayingEntry), stays);
    EXPECT_EQ(Tree.FindByName(stays->GetEntryName()), stays);
    EXPECT_EQ(Tree.FindByEntry(goneEntry), nullptr);
    EXPECT_EQ(Tree.FindByID(goneID), nullptr);
    EXPECT_EQ(Tree.FindByName(goneName), nullptr);
    QString caption;
    EXPECT_EQ(table->get_caption(caption), E_UNEXPECTED);

    // The tree goes on as before: a new item takes its place among the indexed ones.
    TDataItem_ *again = Add(Raster("2.tif"));
    EXPECT_EQ(Tree.FindByEntry(again->Entry), again);
    EXPECT_EQ(Tree.Items.size(), 3);
}

// The other database is given the very name of the table, so a removal that looked up the
// collection by name would take the wrong entry. A table item has no entry there, and the count
// must not change.
TEST_F(DataTreeTest, RemovingAnItemLeavesOtherEntriesOfTheSameName)
{
    // A table named like another database of the collection: only the table's item goes.
    const ComPtr<ITSimpleFeatureEntry> shapes = Shapes({true});
    TDataItem_ *database = Add(ComPtr<IUnknown>(shapes));
    TDataItem_ *other = Add(Database(PROVIDER_MIREL, "/d/block", shapes->tables()->item(0)->name()));
    const int entries = Data->count();
    database->GetChildItem(0)->Remove();
    EXPECT_EQ(Data->count(), entries);
    EXPECT_EQ(Tree.FindDatabaseByName(other->GetEntryName()), other);
    EXPECT_EQ(database->GetChildCount(), 0);
}

TEST_F(DataTreeTest, RefreshDatabaseTablesAddsTheMissingOnes)
{
    const ComPtr<ITSimpleFeatureEntry> shapes = Shapes({true});
    TDataItem_ *database = Add(ComPtr<IUnknown>(shapes));
    ASSERT_EQ(database->GetChildCount(), 1);
    // Refreshing does not look at the selected flags: one table was selected, yet all three have
    // items afterwards. The second call finds them present and adds none.
    Tree.RefreshDatabaseTables(ComPtr<IUnknown>(shapes));
    EXPECT_EQ(database->GetChildCount(), 3);
    EXPECT_TRUE(database->Node->isExpanded());
    Tree.RefreshDatabaseTables(ComPtr<IUnknown>(shapes));
    EXPECT_EQ(database->GetChildCount(), 3);
    // An entry without item changes nothing.
    const int count = Tree.Items.size();
    // This entry is in the collection but was not added to the tree, and refreshing does not make
    // an item for it.
    Tree.RefreshDatabaseTables(ComPtr<IUnknown>(Shapes({})));
    EXPECT_EQ(Tree.Items.size(), count);
}

// The annotation database becomes one item below the database, with a layer item for each of its
// tables. A layer shows its table's caption, or the table's name where the caption is empty:
// "Streets" for the first, "A0002" for the second.
TEST_F(DataTreeTest, AnnotationDatabasesGetALayerItemEach)
{
    const ComPtr<ITSimpleFeatureEntry> block = Database(PROVIDER_MIREL, "/d/block").query<ITSimpleFeatureEntry>();
    TDataItem_ *database = Add(ComPtr<IUnknown>(block));
    TFoundTable named, unnamed;
    named.Name = QStringLiteral("A0001");
    named.Caption = QStringLiteral("Streets");
    unnamed.Name = QStringLiteral("A0002");
    ComPtr<ITAnnotationDatabase> annotation(new TAnnotationDatabase(QStringLiteral("/d/block"), {named, unnamed}, 0));
    Tree.AddAnnotationDatabases(database->Node, annotation);

    ASSERT_EQ(database->GetChildCount(), 1);
    TDataItem_ *item = database->GetChildItem(0);
    EXPECT_EQ(item->Kind, di_AnotDB);
    EXPECT_EQ(item->Node->ImageIndex(), 0);
    EXPECT_EQ(item->Node->SelectedIndex(), 1);
    EXPECT_EQ(item->Node->text(0), QStringLiteral("txAnotDBS")); // the key's text (no language manager here)
    ASSERT_EQ(item->GetChildCount(), 2);
    const QStringList texts{QStringLiteral("Streets"), QStringLiteral("A0002")};
    for (int i = 0; i < 2; ++i) {
        TDataItem_ *layer = item->GetChildItem(i);
        EXPECT_EQ(layer->Kind, di_AnotLayer);
        EXPECT_EQ(layer->Node->ImageIndex(), 20);
        EXPECT_EQ(layer->Node->StateIndex(), -1);
        EXPECT_EQ(layer->GetCaption(), texts[i]);
        EXPECT_EQ(layer->GetSourcePath(), QStringLiteral("/d/block"));
    }
    // A database's new node goes beside the database also from an annotation layer.
    Tree.TreeView->SetSelected(item->GetChildItem(1)->Node);
    EXPECT_EQ(Add(Raster("r.tif"))->Node->parent(), Root());
}
