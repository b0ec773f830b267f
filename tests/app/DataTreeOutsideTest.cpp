// The data tree's services for outside callers in the running application: databases loaded by editing commands,
// the coordinate system of a new database, tables the kernel reports, the edited table per geometry, the queries
// and named conditions of automation clients, and data listed in an INI file.
#include "StartedAppTest.h"

#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMirelBlock.h"
#include "support/RecordingKernel.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "support/DataFixtures.h"

#include <gdal_priv.h>

#include <QDir>
#include <QFile>

namespace {

// The recorder keeps the code and the first argument of a notification and drops the sender. Calls
// grows until a test clears it, so a test clears it just before the call it wants to observe.
class TNotifications : public TComObject, public IMRKernelListener {
public:
    // "code:first" per notification.
    QStringList Calls;
    void notification(qint32 code, IUnknown *, const QList<OleVariant> &args) override
    {
        // A notification without arguments is written with -1, which keeps it apart from one whose
        // first argument is 0: "43568:-1" against "43568:0".
        Calls << QStringLiteral("%1:%2").arg(code).arg(args.isEmpty() ? -1 : args.first().AsInteger());
    }
};

class DataTreeOutsideTest : public StartedTreeTest {
protected:
    // The fixture holds its own reference, so the recorder can be read after the kernel has been
    // handed the plain pointer.
    ComPtr<TNotifications> Listener{new TNotifications};

    void SetUp() override
    {
        StartedTreeTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function. Without this check
        // the lines below would use App and RecKernel although the start had failed.
        if (HasFatalFailure())
            return;
        // The mask is 112, since 48 already contains 16.
        App->Options->Common()->SetLogFileEvents(16 | 48 | 64);
        RecKernel->addListener(Listener.get());
    }

    // A database opened and shown; tables whose names are in Hidden stay without item.
    TDataItem_ *Opened(const QString &Provider, const QString &Path, const QString &Name = {},
                       const QStringList &Hidden = {})
    {
        // The order matters. Provider and path must be set before connect, the tables are read
        // only after it, and they must be marked selected or not before AddDataEntry builds the
        // items.
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(Provider);
        entry->setItemPath(Path);
        // An empty Name lets the tree pick a name from the path. Tests that address tables as
        // "database.table" pass their own name, such as "a".
        entry->setName(Name.isEmpty() ? Tree->GetNewItemName(Path) : Name);
        entry->setCaption(QFileInfo(Path).fileName());
        entry->connect(1);
        for (qint32 i = 0; i < entry->tables()->count(); ++i)
            entry->tables()->item(i)->setSelected(!Hidden.contains(entry->tables()->item(i)->name()));
        // The entry goes to the front of the collection first, and only then does the tree make
        // its item.
        App->DataCollection()->insert(0, ComPtr<ITDataEntry>(entry));
        return Tree->AddDataEntry(ComPtr<IUnknown>(entry), true, true);
    }

    // The shapefile folder of the builder with a copy of its points under further names.
    QString ShapeFolder(const QStringList &PointCopies = {})
    {
        // The files are written below the test's own directory, and the returned folder is what a
        // shapefile entry takes as its item path.
        TTestDataBuilder builder(Dir.path());
        const QString folder = builder.ShapeFolder();
        // A shapefile is a set of files sharing one base name, so the parts are copied together.
        // The copy "b.c" gives "b.c.shp", "b.c.shx", "b.c.dbf" and "b.c.prj", and thereby a table
        // whose name contains a dot.
        for (const QString &copy : PointCopies)
            for (const char *ext : {".shp", ".shx", ".dbf", ".prj"})
                QFile::copy(folder + QStringLiteral("/points") + QLatin1String(ext),
                            folder + QLatin1Char('/') + copy + QLatin1String(ext));
        return folder;
    }

    // Callers check the result with ASSERT_TRUE, or know the entry to be a feature entry, before
    // they read from it.
    static ComPtr<ITSimpleFeatureEntry> Feature(const ComPtr<IUnknown> &Entry)
    {
        return Entry.query<ITSimpleFeatureEntry>();
    }

    QStringList LogTexts(const QString &Source) const
    {
        QStringList lines;
        QFile file(Dir.filePath(QStringLiteral("run.log")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QStringList fields = QString::fromUtf8(line.trimmed()).split(QLatin1Char('\t'));
                if (fields.size() >= 5 && fields.at(3) == Source)
                    lines << fields.at(4);
            }
        return lines;
    }

    // ASSERT_TRUE can only stand in a function returning void, so a failure to open is recorded
    // here but does not stop the caller. The file is flushed and closed when the local QFile goes
    // out of scope, so the tree can read it right after the call.
    static void Write(const QString &Path, const QByteArray &Text)
    {
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text);
    }
};

} // namespace

TEST_F(DataTreeOutsideTest, ALoadedDatabaseJoinsTheCollectionByProviderNumber)
{
    // The second argument of AfterLoadDatabase selects the provider. The path ends in ".blk" for
    // every number, so the extension plays no part in the choice: number 1 gives "MRSHP.DSO" even
    // for "road.blk".
    const struct {
        qint32 Number;
        const char *Provider;
    } cases[] = {{0, "MRMirel.DSO"},      {1, "MRSHP.DSO"},       {4, "MRGDOPRV.DSO"}, {8, "MRDgn8.DSO"},
                 {9, "MRVYKPrv.DSOVYK"},  {11, "MRDWG.DSO"},      {13, "MRPostGIS.DSOPost"},
                 {15, "MRMdbShp.DsoDBShp"},
                 // No provider set: the data manager takes the entry as a native block.
                 {10, "MRMirel.DSO"},     {12, "MRMirel.DSO"},    {-1, "MRMirel.DSO"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Number);
        ComPtr<IUnknown> entry;
        Tree->AfterLoadDatabase(0, c.Number, 77, QStringLiteral("/data/x/road.blk"), QStringLiteral("DB1"), entry);
        ASSERT_TRUE(entry);
        EXPECT_EQ(Feature(entry)->provider(), QLatin1String(c.Provider));
    }
    // A new pointer, a project marked unchanged and an empty recorder make sure that the checks
    // below see the effect of this one call and nothing left by the loop.
    ComPtr<IUnknown> entry;
    App->Project->SetChanged(false);
    Listener->Calls.clear();
    // The first argument carries flags: 2 here sets the modified bit, while the later call with 0
    // must leave it clear.
    Tree->AfterLoadDatabase(2, 1, 77, QStringLiteral("/data/x/road.blk"), QStringLiteral("DB1"), entry);
    const ComPtr<ITSimpleFeatureEntry> database = Feature(entry);
    ASSERT_TRUE(database);
    EXPECT_EQ(ComPtr<IUnknown>(App->DataCollection()->item(0)).get(), entry.get()) << "at the front";
    EXPECT_EQ(database->name(), QStringLiteral("DB1"));
    EXPECT_EQ(database->caption(), QStringLiteral("road.blk"));
    EXPECT_EQ(database->itemPath(), QStringLiteral("/data/x/road.blk"));
    EXPECT_EQ(database->startValueA(), 1);
    EXPECT_EQ(database->startValueB(), -1);
    // The third argument, 77, comes back as property 1 of the entry. The files loaded for editing
    // keep theirs in the same place.
    EXPECT_EQ(database->property(1).AsInteger(), 77);
    EXPECT_EQ(database->flags() & DATAFLAG_MODIFIED, DATAFLAG_MODIFIED) << "Flag 2";
    // The entry is registered without being connected, which is why the paths in this test need
    // not exist.
    EXPECT_FALSE(database->connected());
    EXPECT_EQ(database->csID(), App->Project->Settings()->DefaultCS());
    EXPECT_TRUE(App->Project->Changed());
    // Comparing the whole list also proves that the load is reported just once.
    EXPECT_EQ(Listener->Calls, QStringList{QStringLiteral("43568:0")});
    EXPECT_EQ(Tree->FindByEntry(entry), nullptr) << "the automation member makes the item";

    Tree->AfterLoadDatabase(0, 1, 78, QStringLiteral("/data/y.blk"), QStringLiteral("DB2"), entry);
    ASSERT_TRUE(entry);
    EXPECT_EQ(Feature(entry)->flags() & DATAFLAG_MODIFIED, 0);

    // The count is taken before the restricted call, so that a refused load can be shown to add
    // nothing.
    const qint32 count = App->DataCollection()->count();
    Tree->DataRestriction = dr_noOpenDatabase;
    Tree->AfterLoadDatabase(0, 1, 79, QStringLiteral("/data/z.blk"), QStringLiteral("DB3"), entry);
    // The variable still held the entry of "DB2" before the call, so an empty pointer proves that
    // a refused load clears its output argument.
    EXPECT_FALSE(entry);
    EXPECT_EQ(App->DataCollection()->count(), count);
}

TEST_F(DataTreeOutsideTest, FilesLoadedForEditGetTheirProviderAndEditingFlag)
{
    // The extension is matched without regard to case, as "X.DXF" shows, and the caption loses
    // only the last extension: "plan.v2.dwg" becomes "plan.v2". A shapefile or a name without
    // extension is turned down here, because shapefiles have their own member, called after the
    // loop.
    const struct {
        const char *File;
        const char *Provider; // nullptr: no entry
        qint32 Flag;
        const char *Caption;
    } cases[] = {{"/d/X.DXF", "MRDWG.DSO", 8, "X"},
                 {"/d/plan.v2.dwg", "MRDWG.DSO", 8, "plan.v2"},
                 {"/d/map.dgn", "MRDgn8.DSO", 16, "map"},
                 {"/d/a.shp", nullptr, 0, ""},
                 {"/d/noext", nullptr, 0, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        Listener->Calls.clear();
        // The count is read again for each case, since the accepted files before it have already
        // enlarged the collection.
        const qint32 count = App->DataCollection()->count();
        ComPtr<IUnknown> entry;
        Tree->AfterLoadFileForEdit(0, QString::fromLatin1(c.File), 5, 0, QStringLiteral("E"), entry);
        // A refused file must leave no trace: no entry, no growth of the collection and no
        // notification. The checks after this block need an entry, hence the continue.
        if (!c.Provider) {
            EXPECT_FALSE(entry);
            EXPECT_EQ(App->DataCollection()->count(), count);
            EXPECT_TRUE(Listener->Calls.isEmpty());
            continue;
        }
        const ComPtr<ITSimpleFeatureEntry> database = Feature(entry);
        ASSERT_TRUE(database);
        EXPECT_EQ(database->provider(), QLatin1String(c.Provider));
        // The flags are compared as a whole, not masked, so an additional bit such as the modified
        // one would fail the test.
        EXPECT_EQ(database->flags(), c.Flag);
        EXPECT_EQ(database->caption(), QLatin1String(c.Caption));
        EXPECT_EQ(database->property(1).AsInteger(), 5);
        EXPECT_EQ(App->DataCollection()->count(), count + 1);
        // The editing flag is also the first argument of the notification, so "map.dgn" is
        // reported as "43569:16" and the two drawing files as "43569:8".
        EXPECT_EQ(Listener->Calls, QStringList{QStringLiteral("43569:%1").arg(c.Flag)});
    }

    Listener->Calls.clear();
    ComPtr<IUnknown> entry;
    // The path names a folder and ends in a slash. The caption must come from the last folder name
    // without its extension, so "/d/roads.shpdir/" gives "roads", not an empty text.
    Tree->AfterLoadSHPForEdit(0, QStringLiteral("/d/roads.shpdir/"), 6, 0, QStringLiteral("S"), entry);
    const ComPtr<ITSimpleFeatureEntry> shapes = Feature(entry);
    ASSERT_TRUE(shapes);
    EXPECT_EQ(shapes->provider(), PROVIDER_SHP);
    EXPECT_EQ(shapes->flags(), DATAFLAG_SHPFOREDIT);
    EXPECT_EQ(shapes->caption(), QStringLiteral("roads"));
    EXPECT_EQ(shapes->name(), QStringLiteral("S"));
    EXPECT_EQ(Listener->Calls, QStringList{QStringLiteral("43570:0")});
    EXPECT_TRUE(Tree->IsOpenEditableData()) << "shapefiles opened for editing";
}

TEST_F(DataTreeOutsideTest, ANewDatabaseTakesItsCoordinateSystem)
{
    // 1003 is the fallback that the cases below expect whenever the folder offers no usable
    // system.
    App->Project->Settings()->SetDefaultCS(1003);
    const QString folder = Dir.filePath(QStringLiteral("withcs"));
    QDir().mkpath(folder);
    // Before is the system the entry already has, and 0 means none. A usable ID or definition in
    // the file wins over the project default, while ID 12 and text that is not XML fall back to
    // 1003. In the last case the entry already has 1500, so the file's 1006 is not taken.
    const struct {
        const char *File; // nullptr: no "coordsys.xml"
        qint32 Before;
        qint32 After;
    } cases[] = {{nullptr, 0, 1003},
                 {"<CoordinateSystem ID=\"1006\"/>", 0, 1006},
                 {"<CoordinateSystem Definition=\"EPSG:5514\"/>", 0, 1006},
                 {"<CoordinateSystem ID=\"12\"/>", 0, 1003},
                 {"not xml at all", 0, 1003},
                 {"<CoordinateSystem ID=\"1006\"/>", 1500, 1500}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File ? c.File : "none");
        // Removing the file of the previous case keeps the cases independent of their order;
        // without it a case with no file would read the one before.
        QFile::remove(folder + QStringLiteral("/coordsys.xml"));
        if (c.File)
            Write(folder + QStringLiteral("/coordsys.xml"), c.File);
        // This entry is never connected, so the folder and the project are left to decide its
        // system.
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setItemPath(folder);
        entry->setCsID(c.Before);
        Tree->AssignDefaultCS(ComPtr<IUnknown>(entry));
        EXPECT_EQ(entry->csID(), c.After);
    }
    // A database with tables takes its first table's system, whatever its folder says.
    const QString shapes = ShapeFolder();
    // 2001 differs from the project default and from the other IDs used here, so it would be
    // recognised if the folder's file were followed.
    Write(shapes + QStringLiteral("/coordsys.xml"), "<CoordinateSystem ID=\"2001\"/>");
    TDataItem_ *shp = Opened(PROVIDER_SHP, shapes);
    ASSERT_NE(shp, nullptr);
    const ComPtr<ITSimpleFeatureEntry> entry = Feature(shp->Entry);
    // Opening may already have given the entry a system, and one other than 0 is kept, as the case
    // with 1500 shows. The reset makes AssignDefaultCS decide again.
    entry->setCsID(0);
    Tree->AssignDefaultCS(shp->Entry);
    EXPECT_EQ(entry->csID(), entry->tables()->item(0)->csID());
    EXPECT_NE(entry->csID(), 2001);
}

TEST_F(DataTreeOutsideTest, ANewTableReportedByTheKernelGetsItsItem)
{
    // The dot in "b.c" tests where a reported name is split, and hiding the table leaves it in the
    // entry without an item, as a newly reported table would be.
    const QString shapes = ShapeFolder({QStringLiteral("b.c")});
    TDataItem_ *db = Opened(PROVIDER_SHP, shapes, QStringLiteral("a"), {QStringLiteral("b.c")});
    ASSERT_NE(db, nullptr);
    // The later check for one child more than this also covers the three refused reports, which
    // must not have added items.
    const int children = db->GetChildCount();
    EXPECT_EQ(Tree->AfterNewTable(QStringLiteral("a")), nullptr) << "no dot";
    EXPECT_EQ(Tree->AfterNewTable(QStringLiteral("zz.points")), nullptr) << "no such database";
    EXPECT_EQ(Tree->AfterNewTable(QStringLiteral("a.missing")), nullptr) << "no such table";
    // The name is split at the first dot, into "A" and "b.c", and the database is found although
    // it is spelled "a".
    TDataItem_ *table = Tree->AfterNewTable(QStringLiteral("A.b.c"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetEntryName(), QStringLiteral("b.c")) << "the table part keeps the second dot";
    EXPECT_EQ(table->GetParentItem(), db);
    EXPECT_EQ(db->GetChildCount(), children + 1);
    EXPECT_EQ(Tree->AfterNewTable(QStringLiteral("a.b.c")), table) << "reported twice, one item";
    EXPECT_EQ(db->GetChildCount(), children + 1);

    // The preset text shows that the output is overwritten. The call for "a.nothing" later has to
    // clear "a.points" in the same way, since callers see a failed lookup only as an empty name.
    QString name = QStringLiteral("stale");
    Tree->NewTableName(QStringLiteral("A.POINTS"), name);
    EXPECT_EQ(name, QStringLiteral("a.points")) << "as the entries spell the names";
    Tree->NewTableName(QStringLiteral("a.nothing"), name);
    EXPECT_EQ(name, QString());
    Tree->NewTableName(QStringLiteral("nodot"), name);
    EXPECT_EQ(name, QString());
}

TEST_F(DataTreeOutsideTest, TheEditedTableOfAGeometry)
{
    // "p0" has no item; a point table that has none is passed over.
    const QString shapes = ShapeFolder({QStringLiteral("p0")});
    TDataItem_ *db = Opened(PROVIDER_SHP, shapes, {}, {QStringLiteral("p0")});
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(Tree->GetEditedTable(1), nullptr) << "no edited database";
    // GetEditedTable searches the edited database only, so this must come before the lookups
    // below.
    Tree->Set_EditedDatabase(db);
    ASSERT_EQ(Tree->EditedItem, db);
    TDataItem_ *points = db->FindTableByName(QStringLiteral("points"));
    TDataItem_ *lines = db->FindTableByName(QStringLiteral("lines"));
    TDataItem_ *areas = db->FindTableByName(QStringLiteral("areas"));
    ASSERT_TRUE(points && lines && areas);
    const ComPtr<ITSimpleFeatureTables> tables = Feature(db->Entry)->tables();
    // Remainder 1 picks geometry types 1 and 4, the two for which the cases below expect the point
    // table. Both "points" and "p0" thus carry the edited bit, and only the missing item tells
    // them apart.
    for (qint32 i = 0; i < tables->count(); ++i)
        if (tables->item(i)->geometryType() % 3 == 1)
            tables->item(i)->setFlags(tables->item(i)->flags() | DATAFLAG_1);
    // A geometry and the one three higher lead to the same table, so 2 and 5 both give the line
    // table.
    const struct {
        qint32 Geometry;
        TDataItem_ *Expected;
    } cases[] = {{1, points}, {4, points}, {2, lines}, {5, lines}, {3, areas}, {6, areas}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Geometry);
        EXPECT_EQ(Tree->GetEditedTable(c.Geometry), c.Expected);
    }
    EXPECT_EQ(Tree->GetEditedLineTable(), lines);
    // A line table whose edited bit is gone: none for lines.
    const ComPtr<ITDataEntry> line = lines->Entry.query<ITDataEntry>();
    // Only the edited bit is cleared and the other flags are written back unchanged, so the empty
    // answer can have no other cause.
    line->setFlags(line->flags() & ~DATAFLAG_1);
    EXPECT_EQ(Tree->GetEditedTable(2), nullptr);
}

TEST_F(DataTreeOutsideTest, QueriesAndConditionsOfAutomationClients)
{
    // With nothing loaded the queries answer zero or false, yet the empty condition already holds:
    // it stands for no condition at all and needs no selected item.
    EXPECT_EQ(Tree->DataCount(), 0);
    EXPECT_FALSE(Tree->ReadyForQuery());
    EXPECT_FALSE(Tree->IsOpenEditableData());
    EXPECT_FALSE(Tree->IsAtlasDMTOpen());
    EXPECT_TRUE(Tree->TestCondition(QString()));

    TDataItem_ *raster = nullptr;
    {
        // The drivers must be registered before one is asked for by name, otherwise
        // GetDriverByName returns null.
        GDALAllRegister();
        const QString path = Dir.filePath(QStringLiteral("r.tif"));
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.toUtf8().constData(), 4, 4,
                                                                                  1, GDT_Byte, nullptr);
        // Closing the dataset writes it out, so it has to happen before the tree opens the same
        // path.
        GDALClose(ds);
        // The pointer ends with this block while the tree item stays in use below, so the test
        // does not keep the raster alive by itself.
        ComPtr<IUnknown> entry;
        raster = Tree->OpenRaster(path, true, entry, 1001);
    }
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(Tree->DataCount(), 1);
    EXPECT_FALSE(Tree->ReadyForQuery()) << "a raster is no feature entry";

    TDataItem_ *db = Opened(PROVIDER_SHP, ShapeFolder());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(Tree->DataCount(), 2);
    EXPECT_TRUE(Tree->ReadyForQuery());
    EXPECT_FALSE(Tree->IsOpenEditableData()) << "plain shapefiles";

    // The name of the condition is case-sensitive, and an unknown name is answered with false. The
    // same name holds for the database but neither for its table nor for the raster.
    const struct {
        TDataItem_ *Selected;
        const char *Name;
        bool Expected;
    } cases[] = {{db, "", true},
                 {db, "editableDatabase", true},
                 {db, "EditableDatabase", false},
                 {db, "somethingElse", false},
                 {db->GetChildItem(0), "editableDatabase", false},
                 {raster, "editableDatabase", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // TestCondition receives only a name and judges the selected item, so the selection has to
        // be made first.
        Tree->TreeView->SetSelected(c.Selected->Node);
        EXPECT_EQ(Tree->TestCondition(QLatin1String(c.Name)), c.Expected);
    }
}

TEST_F(DataTreeOutsideTest, ChangingTheSystemOfADatabase)
{
    TDataItem_ *db = Opened(PROVIDER_SHP, ShapeFolder());
    ASSERT_NE(db, nullptr);
    const ComPtr<ITSimpleFeatureEntry> entry = Feature(db->Entry);
    // With all flags cleared, a modified bit found afterwards can only come from the change of
    // system.
    entry->setFlags(0);
    EXPECT_EQ(Tree->ChangeCoordSystemID(0, db->Automation, 1006), 0);
    EXPECT_EQ(entry->csID(), 1006);
    // The change marks the database as modified only if it is ready for editing, so the expected
    // value is taken from the item itself.
    EXPECT_EQ(entry->flags() & DATAFLAG_MODIFIED, db->ReadyForEdit() ? DATAFLAG_MODIFIED : 0);
    EXPECT_EQ(Tree->ChangeCoordSystemID(0, Tree->ProjectItem()->Automation, 1001), 1) << "no database: nothing";
    EXPECT_EQ(Tree->ChangeCoordSystemID(0, ComPtr<IMRDataItem>(), 1001), 1);
    // The two refused calls asked for 1001, so the unchanged 1006 shows that neither reached the
    // database.
    EXPECT_EQ(entry->csID(), 1006);
}

TEST_F(DataTreeOutsideTest, IniLinesAreReducedToPaths)
{
    // Text up to "=" and text from the first comma on is cut, and a line without a path separator
    // is removed, so five lines become four. "k=/a, b/c.blk, 4, 5" gives "/a", because the first
    // comma ends the path even where it belongs to a folder name.
    QStringList lines{QStringLiteral("k=C:\\a\\b.blk, 3"), QStringLiteral("no separator here"),
                      QStringLiteral("x=/data/b.blk"),    QStringLiteral("C:\\plain\\c.blk"),
                      QStringLiteral("k=/a, b/c.blk, 4, 5")};
    TDataTree_::CleanIniPathList(lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("C:\\a\\b.blk"), QStringLiteral("/data/b.blk"),
                                  QStringLiteral("C:\\plain\\c.blk"), QStringLiteral("/a")}));
}

TEST_F(DataTreeOutsideTest, DataListedInAnIniFileIsOpenedAndShown)
{
    const QString block = Dir.filePath(QStringLiteral("roads.blk"));
    CreateMirelBlock(block, {1001, QStringLiteral("Roads")});
    CreateBlockTable(block, 'L', 12, {});
    GDALAllRegister();
    const QString raster = Dir.filePath(QStringLiteral("r.tif"));
    GDALClose(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(raster.toUtf8().constData(), 4, 4, 1,
                                                                     GDT_Byte, nullptr));
    const QString ini = Dir.filePath(QStringLiteral("data.ini"));
    // The comment, the line without a path and the whole section "Other" must be ignored. The
    // three texts are put in by one arg call, so a percent sign in a path is not taken for a
    // further placeholder.
    Write(ini, QStringLiteral("[Blocks]\n; a comment\nb1=%1, 2\nnot a path\n[rasters]\nr1=%2\n[Other]\nx=%3\n")
                   .arg(block, raster, Dir.filePath(QStringLiteral("other.blk")))
                   .toUtf8());
    // Rasters open in a new window, vector data nowhere: the blocks go as vector data.
    App->Options->Common()->SetActionAfterOpenRaster(3);
    App->Options->Common()->SetActionAfterOpenVector(0);
    // The windows are counted before any load, so the final check does not depend on how many the
    // started application already has.
    const qint32 windows = App->MapWindows->Count();

    EXPECT_EQ(Tree->AddDataByMirelIni(3, Dir.filePath(QStringLiteral("missing.ini"))), E_UNEXPECTED);
    EXPECT_EQ(Tree->AddDataByMirelIni(0, ini), S_OK) << "nothing asked, the file read";
    EXPECT_EQ(Tree->DataCount(), 0);

    // 3 asks for both the blocks and the rasters, while 0 above read the same file and loaded
    // nothing.
    EXPECT_EQ(Tree->AddDataByMirelIni(3, ini), S_OK);
    EXPECT_EQ(Tree->DataCount(), 2);
    EXPECT_NE(Tree->FindBySourcePath(raster), nullptr);
    // The block is found by its bare path although its line in the file continues with ", 2".
    TDataItem_ *item = Tree->FindBlockItemByPath(block);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetConnectStatus(), 1);
    EXPECT_EQ(App->MapWindows->Count(), windows + 1) << "one new window, for the raster";
    EXPECT_EQ(Tree->FindBlockItemByPath(Dir.filePath(QStringLiteral("other.blk"))), nullptr);
}

TEST_F(DataTreeOutsideTest, TheTwinShowsLoadedDataAndAnswersConditions)
{
    const ComPtr<IMRDataTree> twin = Tree->Automation;
    ASSERT_TRUE(twin);
    ComPtr<IMRDataItem> item;
    // Unlike the tree's own member, which only registers the entry, the twin's member also makes
    // the item and selects it.
    ASSERT_EQ(twin->afterLoadSHPForEdit(0, Dir.filePath(QStringLiteral("edit")), 3, 0, QStringLiteral("E"), item),
              S_OK);
    ASSERT_TRUE(item);
    TDataItem_ *shown = Tree->FindByDataItem(item);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetEntryName(), QStringLiteral("E"));
    EXPECT_EQ(Tree->GetSelectedItem(), shown);
    // A file that cannot be edited is no error for the caller: the call succeeds and the empty
    // item, which held "E" before, is the only sign.
    ASSERT_EQ(twin->afterLoadFileForEdit(0, QStringLiteral("/d/a.shp"), 3, 0, QStringLiteral("F"), item), S_OK);
    EXPECT_FALSE(item);

    QString name = QStringLiteral("x");
    HRESULT result = S_OK;
    // The call itself succeeds, and the failed lookup is reported in the separate result argument.
    // Clients must therefore check both.
    ASSERT_EQ(twin->newTableName(QStringLiteral("E.none"), name, result), S_OK);
    EXPECT_EQ(result, E_INVALIDARG);
    EXPECT_TRUE(name.isEmpty());

    const ComPtr<IMRMenuFilter> filter = twin.query<IMRMenuFilter>();
    ASSERT_TRUE(filter);
    // An empty text and an empty variant both count as no condition and give 1. A number gives 0
    // instead of an error.
    const struct {
        OleVariant Name;
        qint32 Expected;
    } cases[] = {{OleVariant(QString()), 1}, {OleVariant(), 1}, {OleVariant(QStringLiteral("EditableDatabase")), 0},
                 {OleVariant(qint32(5)), 0}};
    for (const auto &c : cases) {
        // The preset -1 is neither of the valid answers, so an output left unwritten would fail
        // the check.
        qint32 answer = -1;
        EXPECT_EQ(filter->TestCondition(c.Name, answer), S_OK);
        EXPECT_EQ(answer, c.Expected);
    }
}

TEST_F(DataTreeOutsideTest, ARenamedTableOfTheEditedDatabaseRenamesItsLayer)
{
    TDataItem_ *db = Opened(PROVIDER_SHP, ShapeFolder());
    ASSERT_NE(db, nullptr);
    TDataItem_ *lines = db->FindTableByName(QStringLiteral("lines"));
    ASSERT_NE(lines, nullptr);
    // The test needs a window to hold the layer, and the started application may have none yet.
    if (App->MapWindows->Count() == 0)
        App->MapWindows->Add(0);
    App->MapWindows->Items(0)->Legend->AddDataItem(lines);
    TMapLegendItem_ *layer = App->MapWindows->Items(0)->Legend->ItemByData(lines);
    ASSERT_TRUE(layer && layer->ViewEntry);
    // The name is read from the view entry at each call, so the checks below see its current
    // value.
    const auto layerName = [&] { return VarToStr(layer->ViewEntry->getProperty(QStringLiteral("Name"))); };
    const QString old = layerName();
    const ComPtr<ITSimpleFeatureTable> table = lines->Entry.query<ITSimpleFeatureTable>();
    // The table must carry its new name before AfterRenameTable is called, because the call passes
    // only the table's ID and the old name.
    table->setName(QStringLiteral("roads"));

    Tree->AfterRenameTable(table->tableID(), old);
    EXPECT_EQ(layerName(), old) << "not a table of the edited database";
    Tree->Set_EditedDatabase(db);
    ASSERT_EQ(Tree->EditedItem, db);
    // This ID lies outside those of the small test database, so the lookup must fail although an
    // edited database is now set.
    Tree->AfterRenameTable(table->tableID() + 1000, old);
    EXPECT_EQ(layerName(), old) << "no table of that ID";
    Tree->AfterRenameTable(table->tableID(), old);
    EXPECT_EQ(layerName(), QStringLiteral("roads"));
}
