// The legend panel in the running application: data items becoming layers in the automatic order, the one order
// kept in the list, the tree's root nodes and the view collection, moving and removing layers, the node content of
// each kind of layer and the look setters.
#include "LegendFixture.h"

#include "colour/uColorTransfers.h"
#include "datatree/uDataTree.h"
#include "foundation/uNodes.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "support/RecordingMapControl.h"
#include "transfers/uSymbolTransfers.h"

#include <gdal_priv.h>

#include <QCoreApplication>
#include <QPainter>

namespace {

// Serves a real view collection under the name VIEWCOLL, so tests can read back what the legend
// puts there and compare it with the legend's own list.
class TPanelTestControl : public TRecordingMapControl {
public:
    TPanelTestControl()
    {
        Coll = MakeCom<TViewColl>();
        // The object is stored through its IViewColl side; Coll keeps a typed pointer to the same
        // object for direct checks.
        SubObjects[QStringLiteral("VIEWCOLL")] = ComPtr<IUnknown>(static_cast<IViewColl *>(Coll.get()));
    }
    ComPtr<TViewColl> Coll;
};

// A table that counts as connected without reading any data.
class TConnectedTable : public TSimpleFeatureTable {
public:
    using TSimpleFeatureTable::TSimpleFeatureTable;
    // Answers from the public flag, so a test can take a table offline after it is in the tree;
    // NamingLookupsAndRenaming does this to show that such a table gets no layer.
    bool connected() override { return Connected; }
    bool Connected = true;
};

// A raster object of a given type.
class TTypedRaster : public TComObject, public IRaster {
public:
    // Set by the tests before the object is used: it decides between order codes 9 and 10 and
    // picks the caption of the raster line in the node.
    qint16 Type = 0;
    qint16 rasterType() override { return Type; }
    qint32 width() override { return 1; }
    qint32 height() override { return 1; }
    void extent(double &a, double &b, double &c, double &d) override { a = b = 0; c = d = 1; }
    bool georeferenced() override { return false; }
    QString information() override { return {}; }
    qint32 overviewCount() override { return 0; }
};

// Reads a property of a view entry as an integer. The look setters are checked through it, because
// their effect lies in numbered properties such as Mode1 and Value3.
qint32 IntProp(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    return Entry->getProperty(QLatin1String(Name)).AsInteger();
}

// Builds data items in the project tree without real databases and checks the legend against them.
// AddTable, AddTableTo and AddRaster only fill the tree; a layer appears when the test passes the
// item to the legend, directly or through Layer.
class LegendPanelTest : public LegendWindowTest<TPanelTestControl, 320, 240> {
protected:
    // Holds a reference to each database entry made by AddTable, since the tables are constructed
    // from a plain pointer to it. It also lets a test add a second table to the latest database.
    QList<ComPtr<TSimpleFeatureEntry>> Databases;

    void TearDown() override
    {
        // The test's own references are dropped first, before the base class takes down what it
        // set up.
        Databases.clear();
        LegendWindowTest::TearDown();
    }

    // A database item (caption Db) with one shapefile table of that geometry (caption Table), under Parent.
    TDataItem_ *AddTable(qint32 Geometry, const QString &Table, TDataItem_ *Parent = nullptr,
                         const QString &Db = QStringLiteral("DB"))
    {
        ComPtr<TSimpleFeatureEntry> db = MakeCom<TSimpleFeatureEntry>();
        db->setProvider(PROVIDER_SHP);
        // The path is only text made from the caption; no file is created for it, which works
        // because the tables report themselves connected.
        db->setItemPath(QStringLiteral("/data/") + Db);
        db->setCaption(Db);
        Databases << db;
        TDataItem_ *dbItem = (Parent ? Parent : App->DataTree->ProjectItem())->AddChild(di_database, ComPtr<IUnknown>(static_cast<ITSimpleFeatureEntry *>(db.get())));
        dbItem->SetCaption(Db);
        // The result is the item of the table, not of the database. Callers reach the database
        // item through GetParentItem().
        return AddTableTo(dbItem, db.get(), Geometry, Table);
    }

    // Separate from AddTable so that another table of an existing database can hang under a
    // different item, such as a folder inside the database.
    TDataItem_ *AddTableTo(TDataItem_ *Parent, TSimpleFeatureEntry *Db, qint32 Geometry, const QString &Table)
    {
        TFoundTable found;
        // The name is lower case and the caption is not, so an expected text like "DB.Points"
        // shows that layers are named by caption, not by table name.
        found.Name = Table.toLower();
        found.Caption = Table;
        found.GeometryType = Geometry;
        ComPtr<TConnectedTable> table(new TConnectedTable(Db, found, 0));
        TDataItem_ *item = Parent->AddChild(di_table, ComPtr<IUnknown>(static_cast<ITSimpleFeatureTable *>(table.get())));
        item->SetCaption(Table);
        return item;
    }

    // A connected raster of one band.
    TDataItem_ *AddRaster()
    {
        // The counter is raised before use, so the first raster is photo1.tif with the caption
        // "Photo1", and repeated calls in one test do not overwrite each other's file.
        const QString tiff = Dir.filePath(QStringLiteral("photo%1.tif").arg(++Rasters));
        // Drivers must be registered before GetDriverByName can find GTiff. Repeating the call for
        // a second raster does no harm.
        GDALAllRegister();
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(tiff.toUtf8().constData(), 20, 10, 1,
                                                                                   GDT_Byte, nullptr);
        // GDAL order: left edge, pixel width, rotation, top edge, rotation, pixel height, the last
        // negative because rows run downwards. With 20 x 10 pixels of size 2 the raster covers x
        // from -600000 to -599960 and y from -1100000 down to -1100020.
        double transform[6] = {-600000, 2, 0, -1100000, 0, -2};
        ds->SetGeoTransform(transform);
        // Closing writes the file out and frees the dataset. It has to come before connect()
        // below, which opens the same path.
        GDALClose(ds);
        ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
        raster->setItemPath(tiff);
        raster->setName(QStringLiteral("photo%1").arg(Rasters));
        raster->connect(0);
        TDataItem_ *item = App->DataTree->ProjectItem()->AddChild(di_raster, ComPtr<IUnknown>(raster));
        // The caption differs from the entry's name in its capital letter, and the caption is what
        // the order test expects as the layer's description.
        item->SetCaption(QStringLiteral("Photo%1").arg(Rasters));
        return item;
    }
    int Rasters = 0;

    // The layer descriptions from the top of the legend, after checking that the list, the root nodes and the
    // view collection (read from its end) hold the same layers.
    QStringList Order()
    {
        // Besides returning the names, this is the consistency check of the whole file: calling it
        // after a change fails the test if the list, the tree and the collection have drifted
        // apart.
        QStringList names;
        const QList<TNodePoint *> roots = Legend->Tree->Root()->Children();
        EXPECT_EQ(roots.size(), Legend->Count());
        QList<TMapLegendItem_ *> fromColl;
        const ComPtr<TViewColl> &coll = Control()->Coll;
        // The collection runs opposite to the legend: its last entry belongs to the top layer.
        // With four layers, legend index 0 is at position 3 and legend index 3 at position 0.
        // Entries that are no layer's main entry, such as description entries, match nothing and
        // are skipped.
        for (qint32 k = coll->Count() - 1; k >= 0; --k)
            for (TMapLegendItem_ *layer : Legend->Items)
                if (coll->Item(OleVariant(k)).get() == layer->MainEntry.get())
                    fromColl << layer;
        EXPECT_EQ(fromColl, Legend->Items);
        for (int i = 0; i < Legend->Count(); ++i) {
            TMapLegendItem_ *layer = Legend->Items[i];
            // EXPECT_EQ on the sizes does not stop the function, so the index is checked here to
            // avoid reading past the root nodes when the counts differ.
            if (i < roots.size()) {
                EXPECT_EQ(roots[i]->Data, layer) << i;
                EXPECT_EQ(roots[i]->NodeKind, 1);
                // The link must hold both ways: the node's Data names the layer and the layer's
                // Node names the node.
                EXPECT_EQ(layer->Node, roots[i]);
            }
            names << layer->Description;
        }
        return names;
    }

    // Adds the data and looks the layer up again, ignoring the result of the adding. It gives null
    // if no layer came about, so callers that depend on the layer should assert on it.
    TMapLegendItem_ *Layer(TDataItem_ *Item)
    {
        Legend->AddDataItem(Item);
        return Legend->ItemByData(Item);
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Order

TEST_F(LegendPanelTest, NewLayersFollowTheAutomaticOrderInAllThreePlaces)
{
    TDataItem_ *points = AddTable(GEOMTYPE_POINT, QStringLiteral("Points"));
    TDataItem_ *areas = AddTable(GEOMTYPE_AREA, QStringLiteral("Areas"));
    TDataItem_ *lines = AddTable(GEOMTYPE_LINE, QStringLiteral("Lines"));
    TDataItem_ *raster = AddRaster();

    // The raster goes in first although it belongs at the bottom, so the points have to be placed
    // above a layer that is already there.
    EXPECT_TRUE(Legend->AddDataItem(raster));
    EXPECT_TRUE(Legend->AddDataItem(points));
    EXPECT_EQ(Order(), (QStringList{"DB.Points", "Photo1"}));
    // An area layer goes between the points above and the colour raster below.
    EXPECT_TRUE(Legend->AddDataItem(areas));
    // This step tells automatic order from plain adding at the head, which would have put the
    // areas above the points.
    EXPECT_EQ(Order(), (QStringList{"DB.Points", "DB.Areas", "Photo1"}));
    EXPECT_TRUE(Legend->AddDataItem(lines));
    // The lines belong in the middle, between two layers that exist already, so neither end of the
    // list would be right.
    EXPECT_EQ(Order(), (QStringList{"DB.Points", "DB.Lines", "DB.Areas", "Photo1"}));
    // A new point layer goes above the topmost area layer, and above the other points.
    TDataItem_ *towns = AddTable(GEOMTYPE_POINT, QStringLiteral("Towns"));
    EXPECT_TRUE(Legend->AddDataItem(towns));
    EXPECT_EQ(Order().first(), QStringLiteral("DB.Towns"));
    EXPECT_GT(Modified, 0);
    // Each layer node shows a check box and the layer's caption.
    EXPECT_TRUE(Legend->Items[0]->Node->CheckBox);
    EXPECT_EQ(Legend->Items[0]->Node->Name, QStringLiteral("DB.Towns"));

    // Data that has a layer adds nothing and leaves the project unmodified; a hidden layer is switched on.
    Modified = 0;
    // False means that no layer was added, not that the data has none: the table already has its
    // layer.
    EXPECT_FALSE(Legend->AddDataItem(towns));
    EXPECT_EQ(Legend->Count(), 5);
    EXPECT_EQ(Modified, 0);
    // Adding the same data again still answers false, but it sets the entry's Shown property back
    // to 1 without creating a sixth layer.
    Legend->Items[0]->SetVisible(false);
    EXPECT_FALSE(Legend->AddDataItem(towns));
    EXPECT_EQ(IntProp(Legend->Items[0]->MainEntry, "Shown"), 1);
    EXPECT_EQ(Legend->Count(), 5);
}

TEST_F(LegendPanelTest, WithoutAutomaticOrderNewLayersGoToTheHead)
{
    App->GetProject()->Settings()->SetUseLayersOrder(false);
    // The first element states the pair type, which the remaining braces are then converted to.
    for (auto [geometry, name] : {std::pair{GEOMTYPE_POINT, "P"}, {GEOMTYPE_AREA, "A"}, {GEOMTYPE_LINE, "L"}})
        EXPECT_TRUE(Legend->AddDataItem(AddTable(geometry, QLatin1String(name))));
    // Points, areas and lines were added in that order and each went to the head, so the result is
    // the reverse of the adding order, whatever the geometry.
    EXPECT_EQ(Order(), (QStringList{"DB.L", "DB.A", "DB.P"}));
    // The head of three layers sits at collection position 2, the last one.
    EXPECT_EQ(Control()->Coll->Item(OleVariant(2)).get(), Legend->Items[0]->MainEntry.get());
}

// Checks the number that automatic ordering gives an entry, straight from its properties and
// without creating layers.
TEST_F(LegendPanelTest, OrderCodesOfEntries)
{
    const ComPtr<TTypedRaster> raster = MakeCom<TTypedRaster>();
    // Vector entries are told apart by geometry, most other kinds have a fixed code, and rasters
    // depend on the type of their data object: type 0 gives 9, type 5 gives 10. A raster entry
    // without a data object also gets 10, and the unknown kind 99 gets 0.
    const struct {
        qint32 Kind, Geometry;
        qint16 RasterType;
        bool WithRaster;
        qint32 Code;
    } cases[] = {
        {VIEWKIND_VECTOR, 2, 0, false, 5}, {VIEWKIND_VECTOR, 6, 0, false, 7}, {VIEWKIND_VECTOR, 4, 0, false, 1},
        {VIEWKIND_VECTOR, 0, 0, false, 1}, {VIEWKIND_TEXT, 0, 0, false, 2},   {VIEWKIND_GRID, 0, 0, false, 3},
        {VIEWKIND_MAPSHEET, 0, 0, false, 4}, {VIEWKIND_ANNOTATION, 0, 0, false, 6}, {VIEWKIND_WMS, 0, 0, false, 8},
        {VIEWKIND_RASTER, 0, 0, true, 9},  {VIEWKIND_RASTER, 0, 5, true, 10}, {VIEWKIND_RASTER, 0, 0, false, 10},
        {99, 0, 0, false, 0},
    };
    for (const auto &c : cases) {
        // A fresh entry for each row keeps properties of the previous row from leaking in. The
        // raster object is shared, so its type is set again each time.
        const ComPtr<IViewEntry> e = CoViewEntry::Create();
        e->setProperty(QStringLiteral("Kind"), OleVariant(c.Kind));
        e->setProperty(QStringLiteral("GeometryType"), OleVariant(c.Geometry));
        raster->Type = c.RasterType;
        // Left out for the row that tests a raster entry with no data object.
        if (c.WithRaster)
            e->setProperty(QStringLiteral("DataObject"), OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IRaster *>(raster.get()))));
        EXPECT_EQ(TMapLegend_::LayerOrderCode(e), c.Code) << c.Kind << " " << c.Geometry;
    }
    // A layer of order code 0 goes to the bottom.
    EXPECT_EQ(Legend->FindInsertPosition(ComPtr<IViewEntry>()), -1);
}

TEST_F(LegendPanelTest, MovesAndRemovalsKeepTheThreePlacesInStep)
{
    // With automatic order off, a layer stays where a move puts it, and new layers go to the head.
    App->GetProject()->Settings()->SetUseLayersOrder(false);
    QList<TMapLegendItem_ *> l;
    // Added from D to A because each new layer goes to the head, which leaves A on top. The list l
    // keeps the adding order, so l[0] is D and l[3] is A.
    for (const char *name : {"D", "C", "B", "A"})
        l << Layer(AddTable(GEOMTYPE_AREA, QLatin1String(name)));
    ASSERT_EQ(Order(), (QStringList{"DB.A", "DB.B", "DB.C", "DB.D"}));
    TMapLegendItem_ *a = l[3], *b = l[2], *c = l[1], *d = l[0];

    // Moves past the ends change nothing.
    Modified = 0;
    a->MoveUp();
    d->MoveDown();
    EXPECT_EQ(Order(), (QStringList{"DB.A", "DB.B", "DB.C", "DB.D"}));
    EXPECT_EQ(Modified, 0);

    // The steps build on each other: every row starts from the order the previous one left, so
    // rows cannot be moved or removed alone. MoveToIndex counts in the final order: A moved to 2
    // gives B, C, A, D. MoveItem answers 0 when it moved the layer, and 1 with the order unchanged
    // when the target is the layer itself or null.
    const struct {
        std::function<void()> Move;
        QStringList Expected;
    } steps[] = {
        {[&] { b->MoveUp(); }, {"DB.B", "DB.A", "DB.C", "DB.D"}},
        {[&] { b->MoveDown(); }, {"DB.A", "DB.B", "DB.C", "DB.D"}},
        {[&] { d->BringToFront(); }, {"DB.D", "DB.A", "DB.B", "DB.C"}},
        {[&] { d->SendToBack(); }, {"DB.A", "DB.B", "DB.C", "DB.D"}},
        {[&] { a->MoveToIndex(2, true); }, {"DB.B", "DB.C", "DB.A", "DB.D"}},
        {[&] { a->MoveToIndex(0, true); }, {"DB.A", "DB.B", "DB.C", "DB.D"}},
        // Before a lower target: the layer at index 0 goes to the target's index - 1.
        {[&] { EXPECT_EQ(Legend->MoveItem(0, a->AutomationTwin, c->AutomationTwin), 0); }, {"DB.B", "DB.A", "DB.C", "DB.D"}},
        // After a higher target.
        {[&] { EXPECT_EQ(Legend->MoveItem(1, d->AutomationTwin, b->AutomationTwin), 0); }, {"DB.B", "DB.D", "DB.A", "DB.C"}},
        {[&] { EXPECT_EQ(Legend->MoveItem(1, d->AutomationTwin, d->AutomationTwin), 1); }, {"DB.B", "DB.D", "DB.A", "DB.C"}},
        {[&] { EXPECT_EQ(Legend->MoveItem(0, d->AutomationTwin, ComPtr<IMapLegendItem>()), 1); }, {"DB.B", "DB.D", "DB.A", "DB.C"}},
    };
    for (const auto &s : steps) {
        s.Move();
        // Order() also compares the three places, so this checks the collection and the tree after
        // each single move and not just at the end.
        EXPECT_EQ(Order(), s.Expected);
    }

    // Sending to the back puts the entry at collection position 0 and marks the project modified.
    Modified = 0;
    // The last step left B, D, A, C, so B really moves here, and the order becomes D, A, C, B.
    b->SendToBack();
    EXPECT_EQ(Control()->Coll->Item(OleVariant(0)).get(), b->MainEntry.get());
    EXPECT_EQ(Legend->Items.last(), b);
    EXPECT_GT(Modified, 0);

    // Deleting the selected layer leaves no selection and takes its main and first description entries out.
    Legend->SelectedItem = a;
    // Held in a reference of its own because the layer is gone after DeleteItem, while the pointer
    // is still needed for the comparison below. It may be null, hence the checks around its use.
    const ComPtr<IViewEntry> description = a->DescriptionEntry;
    // Put into the collection by the test itself, so that the deletion has a description entry to
    // take out.
    if (description)
        Control()->Coll->Add(-1, description);
    const ComPtr<IViewEntry> main = a->MainEntry;
    Legend->DeleteItem(a);
    EXPECT_EQ(Legend->SelectedItem, nullptr);
    // Removing A from D, A, C, B closes the gap and keeps the order of the others.
    EXPECT_EQ(Order(), (QStringList{"DB.D", "DB.C", "DB.B"}));
    for (qint32 k = 0; k < Control()->Coll->Count(); ++k) {
        EXPECT_NE(Control()->Coll->Item(OleVariant(k)).get(), main.get());
        if (description) {
            EXPECT_NE(Control()->Coll->Item(OleVariant(k)).get(), description.get());
        }
    }

    // With one layer no move does anything.
    Legend->DeleteItem(d);
    Legend->DeleteItem(c);
    b->MoveUp();
    b->MoveDown();
    b->SendToBack();
    b->BringToFront();
    EXPECT_EQ(Order(), (QStringList{"DB.B"}));
    // Clearing must empty the collection and the tree too, not only the list of layers.
    Legend->Clear();
    EXPECT_EQ(Legend->Count(), 0);
    EXPECT_EQ(Control()->Coll->Count(), 0);
    EXPECT_EQ(Legend->Tree->Root()->Count(), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Data items, naming and lookups

TEST_F(LegendPanelTest, NamingLookupsAndRenaming)
{
    // Mode 1 in a folder of a database: database, folder and table.
    TDataItem_ *db = AddTable(GEOMTYPE_AREA, QStringLiteral("Roads"), nullptr, QStringLiteral("Base"));
    // The variable db is the item of the table Roads, so its parent is the database item. The
    // folder becomes a sibling of the table and has no data object of its own.
    TDataItem_ *folder = db->GetParentItem()->AddChild(di_folderInDB, ComPtr<IUnknown>());
    ASSERT_TRUE(folder);
    folder->SetCaption(QStringLiteral("Folder"));
    // Uses the same database entry as Roads, which AddTable stored last.
    TDataItem_ *inFolder = AddTableTo(folder, Databases.last().get(), GEOMTYPE_LINE, QStringLiteral("Rails"));
    EXPECT_TRUE(Legend->AddDataByKind(inFolder->Automation, 1));
    ASSERT_TRUE(Legend->ItemByData(inFolder));
    EXPECT_EQ(Legend->ItemByData(inFolder)->Description, QStringLiteral("Base.Folder.Rails"));
    // Other naming modes add nothing.
    EXPECT_FALSE(Legend->AddDataByKind(db->Automation, 2));
    // Mode 0 names the layer by database and table only. The refused call above must have left no
    // layer behind, or this one would answer false.
    EXPECT_TRUE(Legend->AddDataByKind(db->Automation, 0));
    TMapLegendItem_ *roads = Legend->ItemByData(db);
    ASSERT_TRUE(roads);
    EXPECT_EQ(roads->Description, QStringLiteral("Base.Roads"));

    // A new database caption replaces the part before the "."; a new table caption the part after it.
    Legend->RenameData(db->GetParentItem(), QStringLiteral("Base"), QStringLiteral("Main"));
    // The layer was named "Base.Roads"; only the first part changes, and the node's text has to
    // follow the description.
    EXPECT_EQ(roads->Description, QStringLiteral("Main.Roads"));
    EXPECT_EQ(roads->Node->Name, QStringLiteral("Main.Roads"));
    Legend->RenameData(db, QStringLiteral("Roads"), QStringLiteral("Streets"));
    EXPECT_EQ(roads->Description, QStringLiteral("Main.Streets"));
    // A description set by hand no longer has the form database.table, so the renaming that
    // follows must leave it alone.
    roads->SetDescription(QStringLiteral("My streets"));
    Legend->RenameData(db, QStringLiteral("Streets"), QStringLiteral("Ways"));
    EXPECT_EQ(roads->Description, QStringLiteral("My streets"));

    // Lookups.
    const auto table = db->Entry.query<ITSimpleFeatureTable>();
    // Table id, table object, automation object and tree node must all lead to the same layer; an
    // unknown id or an index past the end gives null instead of failing.
    EXPECT_EQ(Legend->ItemByTableID(table->tableID()), roads);
    EXPECT_EQ(Legend->ItemByFeatureTable(table), roads);
    EXPECT_EQ(Legend->ItemByInterface(roads->AutomationTwin), roads);
    EXPECT_EQ(Legend->ItemOfNode(roads->Node), roads);
    EXPECT_EQ(Legend->ItemByTableID(-5), nullptr);
    EXPECT_EQ(Legend->GetItemByIndex(7), nullptr);
    // The answer is 3 for a shown layer and 1 for the same layer once hidden. An id without a
    // layer gives 0, and so does a value that is not a number.
    EXPECT_EQ(Legend->ItemVisibleInfo(OleVariant(table->tableID())), 3);
    roads->SetVisible(false);
    EXPECT_EQ(Legend->ItemVisibleInfo(OleVariant(table->tableID())), 1);
    EXPECT_EQ(Legend->ItemVisibleInfo(OleVariant(qint32(-5))), 0);
    EXPECT_EQ(Legend->ItemVisibleInfo(OleVariant(QStringLiteral("x"))), 0);

    // Data that is not connected gets no layer; removing the database removes its layers.
    TDataItem_ *off = AddTable(GEOMTYPE_POINT, QStringLiteral("Off"));
    // The tree stores the table behind an interface, so the cast goes back to the test class to
    // reach its flag. This has to happen before AddDataItem, which asks for the connection.
    dynamic_cast<TConnectedTable *>(off->Entry.query<ITSimpleFeatureTable>().get())->Connected = false;
    const int count = Legend->Count();
    EXPECT_FALSE(Legend->AddDataItem(off));
    EXPECT_EQ(Legend->Count(), count);
    // Called with the database item, although the layer belongs to the table below it: removal
    // must reach the layers of items underneath.
    Legend->RemoveData(db->GetParentItem()->Automation);
    EXPECT_EQ(Legend->ItemByData(db), nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Node content

class LegendNodeTest : public LegendPanelTest {
protected:
    // The point layer that the node tests reshape. Its entry's properties are rewritten to act as
    // a raster, a grid or a cartodiagram, so one layer serves several kinds of content.
    TMapLegendItem_ *Points = nullptr;

    void SetUp() override
    {
        // The base must be set up first, as it provides the application and legend used on the
        // next line.
        LegendPanelTest::SetUp();
        Points = Layer(AddTable(GEOMTYPE_POINT, QStringLiteral("Points")));
        // A fatal failure here makes the test framework skip the test body, so tests can use
        // Points without checking it.
        ASSERT_TRUE(Points);
    }

    // Writes to the entry directly and bypasses the layer's setters, so the node stays as it was
    // until the test calls RefreshNode.
    void Set(const char *Name, const OleVariant &Value)
    {
        Points->MainEntry->setProperty(QLatin1String(Name), Value);
    }

    // Takes the direct children only; captions of deeper nodes are not included.
    QStringList Captions(TNodePoint *Node)
    {
        QStringList out;
        for (TNodePoint *n : Node->Children())
            out << n->Name;
        return out;
    }
};

TEST_F(LegendNodeTest, ColourClassesAndSamples)
{
    ASSERT_TRUE(Legend->SymbolPainter);
    // "_COLOR" through the standard colour transfer: one sample.
    Set("Mode1", OleVariant(qint32(1)));
    Set("Value1", OleVariant(QStringLiteral("_COLOR")));
    Set("Transfer1", OleVariant::FromUnknown(ComPtr<IUnknown>(App->StdColorTransfer)));
    Points->RefreshNode(true, true);
    ASSERT_EQ(Points->Node->Count(), 1);
    EXPECT_EQ(Points->Node->GetChild(0)->NodeKind, 3);
    EXPECT_EQ(Points->Node->GetChild(0)->Name, QStringLiteral("!"));
    // A single sample directly below the layer carries the layer in Data, unlike the class lines
    // of a group further down.
    EXPECT_EQ(Points->Node->GetChild(0)->Data, Points);

    // Through a table transfer: its classes; a light class colour is painted on black.
    const ComPtr<ITableColorTransferByVariant> table = CoTableColorTransferByVariant::Create();
    table->addEntry(OleVariant(qint32(1)), TColor(0x0000FF));
    table->addEntry(OleVariant(qint32(2)), TColor(0xF0F0F0));
    // Value1 still holds "_COLOR" from the step before, and that is where the caption of the group
    // comes from.
    Set("Mode1", OleVariant(qint32(smColumnTransfer)));
    Set("Transfer1", OleVariant::FromUnknown(ComPtr<IUnknown>(table)));
    // Switches on the extra line for values outside the classes. Two classes plus that line make
    // three children and node kind 4; with the flag off the group has kind 2, as the range case
    // shows.
    Points->ShowColItem = true;
    Points->RefreshNode(true, true);
    ASSERT_EQ(Points->Node->Count(), 1);
    TNodePoint *group = Points->Node->GetChild(0);
    EXPECT_EQ(group->Name, QStringLiteral("_COLOR"));
    EXPECT_EQ(group->NodeKind, 4); // with the "Other" line
    ASSERT_EQ(group->Count(), 3);
    EXPECT_EQ(Captions(group), (QStringList{"1", "2", App->GetLangText(QStringLiteral("txOther"), QStringLiteral("Other"))}));
    // The corner pixel lies outside the symbol and so shows the background: white behind 0x0000FF,
    // black behind the light 0xF0F0F0. The mask drops the alpha byte.
    EXPECT_EQ(group->GetChild(0)->BitmapBits.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(group->GetChild(1)->BitmapBits.pixel(0, 0) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(group->GetChild(0)->Data, nullptr);
    // The class line has no Data of its own, as just checked, so the layer must be found another
    // way than from the node itself.
    EXPECT_EQ(Legend->ItemOfNode(group->GetChild(0)), Points);

    // A range class reads "10 .. 20".
    const ComPtr<IRangeColorTransferByVariant> range = CoRangeColorTransferByVariant::Create();
    range->addEntry(OleVariant(qint32(10)), OleVariant(qint32(20)), TColor(0x00FF00));
    Set("Mode1", OleVariant(qint32(7)));
    Set("Value1", OleVariant(QStringLiteral("AREA")));
    Set("Transfer1", OleVariant::FromUnknown(ComPtr<IUnknown>(range)));
    Points->ShowColItem = false;
    Points->RefreshNode(true, true);
    ASSERT_EQ(Points->Node->Count(), 1);
    EXPECT_EQ(Points->Node->GetChild(0)->NodeKind, 2);
    EXPECT_EQ(Captions(Points->Node->GetChild(0)), (QStringList{"10 .. 20"}));

    // A transfer with no classes: neither group nor sample.
    Set("Transfer1", OleVariant::FromUnknown(ComPtr<IUnknown>(CoRangeColorTransferByVariant::Create())));
    Points->RefreshNode(true, true);
    EXPECT_EQ(Points->Node->Count(), 0);

    // Without content: one line without caption.
    Points->RefreshNode(true, false);
    ASSERT_EQ(Points->Node->Count(), 1);
    EXPECT_TRUE(Points->Node->GetChild(0)->Name.isEmpty());
}

TEST_F(LegendNodeTest, SampleBackgrounds)
{
    // The limit lies between 0xC8 and 0xC9 and concerns all three parts of the colour: 0xC9C9C9
    // gets black, while 0xC8FFFF still gets white because one part is only 200.
    const struct {
        TColor Color, Background;
    } cases[] = {{0xFFFFFF, 0x000000}, {0xC9C9C9, 0x000000}, {0xC8FFFF, 0xFFFFFF}, {0x0000FF, 0xFFFFFF}};
    for (const auto &c : cases)
        EXPECT_EQ(TMapLegendItem_::SampleBackgroundColor(c.Color), c.Background) << std::hex << c.Color;
}

TEST_F(LegendNodeTest, RasterGridAndCartodiagramLines)
{
    const ComPtr<TTypedRaster> raster = MakeCom<TTypedRaster>();
    Set("Kind", OleVariant(qint32(VIEWKIND_RASTER)));
    Set("DataObject", OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IRaster *>(raster.get()))));
    // One type with a picture and one without. The key serves as its own default text, so the
    // expected caption is right whether or not the language has an entry for it.
    for (qint16 type : {qint16(5), qint16(9)}) {
        raster->Type = type;
        Points->RefreshNode(true, true);
        ASSERT_EQ(Points->Node->Count(), 1);
        const QString key = QStringLiteral("caRASN%1").arg(type);
        EXPECT_EQ(Points->Node->GetChild(0)->Name, App->GetLangText(key, key));
        const QImage picture = Points->Node->GetChild(0)->BitmapBits;
        // Type 9 must still get its captioned line, but its picture stays transparent, which the
        // pixel in the middle shows.
        if (type == 9)
            EXPECT_EQ(qAlpha(picture.pixel(11, 11)), 0); // no raster picture
        else
            EXPECT_EQ(picture.convertToFormat(QImage::Format_ARGB32), Legend->Images->Image(MLI_RAS_2));
    }

    // A grid's cell size.
    ComPtr<ITGridEntry> grid = CoTGridEntry::Create();
    grid->setHDistance(25);
    grid->setVDistance(12.5);
    // The cell size is read from the layer's data entry and not from the view entry, so the data
    // entry is replaced as well as the kind.
    Points->DataEntry = ComPtr<IUnknown>(grid);
    Set("Kind", OleVariant(qint32(VIEWKIND_GRID)));
    Set("Mode2", OleVariant(qint32(0)));
    Points->RefreshNode(true, true);
    ASSERT_EQ(Points->Node->Count(), 1);
    // Horizontal distance first, then vertical, both with three decimals: 25 and 12.5 become
    // "25.000 x 12.500".
    EXPECT_EQ(Points->Node->GetChild(0)->Name, QStringLiteral("25.000 x 12.500"));

    // Cartodiagrams: only a shown, numbered, active one gets its node; its expanded state survives a refresh.
    Set("Kind", OleVariant(qint32(VIEWKIND_VECTOR)));
    Set("Mode1", OleVariant(qint32(0)));
    Set("Mode2", OleVariant(qint32(0)));
    Points->CreateKDGDefinition();
    qint32 index = 0, result = 0;
    Points->KDGDefinition->addSegment(index, result);
    Points->KDGDefinition->addSegment(index, result);
    Points->KDGDefinition->setSegmentDescription(0, QStringLiteral("wheat"));
    Points->KDGDefinition->setActive(1);
    Points->KDGDefinition->setName(QStringLiteral("Crops"));
    Set("KDGObject", OleVariant::FromUnknown(ComPtr<IUnknown>(Points->KDGDefinition)));
    // Counts the cartodiagram nodes by their kind 5, because colour samples may stand beside them
    // below the layer.
    const auto kdgNodes = [&] {
        int n = 0;
        for (TNodePoint *c : Points->Node->Children())
            n += c->NodeKind == 5;
        return n;
    };
    // Number -1 means no cartodiagram even when shown, and number 2 counts only while shown. The
    // successful case has to come last, since the checks after the loop need its node.
    for (auto [number, shown, expected] : {std::tuple{-1, 1, 0}, {2, 0, 0}, {2, 1, 1}}) {
        Set("KDGNumber", OleVariant(qint32(number)));
        Set("KDGShown", OleVariant(qint32(shown)));
        Points->RefreshNode(true, true);
        EXPECT_EQ(kdgNodes(), expected) << number << " " << shown;
    }
    EXPECT_TRUE(Points->ShowsKDG(2));
    // The question is about one certain number: the layer shows 2, so the answer for 3 is no.
    EXPECT_FALSE(Points->ShowsKDG(3));
    TNodePoint *kdg = Points->Node->Children().last();
    EXPECT_EQ(kdg->Name, QStringLiteral("Crops"));
    ASSERT_EQ(kdg->Count(), 2);
    // The description is set in with a leading space.
    EXPECT_EQ(kdg->GetChild(0)->Name, QStringLiteral(" wheat"));
    kdg->SetExpanded(true);
    Points->RefreshNode(true, true);
    // The node is fetched again instead of using kdg, because a refresh may replace the nodes
    // below the layer.
    EXPECT_TRUE(Points->Node->Children().last()->Expanded);
    // Number and shown flag still hold 2 and 1 here, so the missing object alone must be enough
    // for a no.
    Set("KDGObject", OleVariant());
    EXPECT_FALSE(Points->ShowsKDG(2));
}

// ---------------------------------------------------------------------------------------------------------------
// Look setters

TEST_F(LegendNodeTest, LookSetters)
{
    // One layer of each geometry, because the setters answer 1 when the geometry does not suit
    // them and 0 when they accept the call.
    TMapLegendItem_ *lines = Layer(AddTable(GEOMTYPE_LINE, QStringLiteral("Lines")));
    TMapLegendItem_ *areas = Layer(AddTable(GEOMTYPE_AREA, QStringLiteral("Areas")));
    ASSERT_TRUE(lines && areas);
    // A user's table transfer in the project's colour list.
    const ComPtr<ITableColorTransferByVariant> user = CoTableColorTransferByVariant::Create();
    user->addEntry(OleVariant(qint32(1)), TColor(0x0000FF));
    App->ColorTransfers->Add(QStringLiteral("user"), QString(), ComPtr<IColorTransfer>(user));
    // The transfer just added is the last in the list. Setters that take a transfer index expect
    // this position, while -1 stands for the standard transfer.
    const qint32 userIndex = App->ColorTransfers->Count() - 1;

    EXPECT_EQ(lines->SetBorderColor(0xFF), 1);
    EXPECT_EQ(Points->SetBorderColor(0xFF), 1);
    EXPECT_EQ(areas->SetBorderColor(0x00FF00), 0);
    EXPECT_EQ(IntProp(areas->MainEntry, "Mode3"), 0);
    EXPECT_EQ(IntProp(areas->MainEntry, "Value3"), 0x00FF00);
    // A layer may have no saved entry. If there is one, the setter must write the colour there
    // too, or the two entries would disagree.
    if (areas->SavedEntry) {
        EXPECT_EQ(IntProp(areas->SavedEntry, "Value3"), 0x00FF00);
    }

    EXPECT_EQ(Points->SetColorByDBField(QStringLiteral("_COLOR"), -1), 0);
    EXPECT_EQ(IntProp(Points->MainEntry, "Mode1"), 1);
    EXPECT_EQ(Points->MainEntry->getProperty(QStringLiteral("Value1")).AsString(), QStringLiteral("_COLOR"));
    EXPECT_EQ(Points->SetColorByDBField(QStringLiteral("_COLOR"), userIndex), 0);
    // The same field gives a different mode depending on the transfer: 1 with the standard one, 7
    // with a table from the list, which is then stored in Transfer1.
    EXPECT_EQ(IntProp(Points->MainEntry, "Mode1"), 7);
    EXPECT_EQ(Points->MainEntry->getProperty(QStringLiteral("Transfer1")).AsUnknown().get(),
              ComPtr<IUnknown>(user).get());
    // No such transfer: nothing changes, and the setter still answers 0.
    EXPECT_EQ(Points->SetColorByDBField(QStringLiteral("X"), 999), 0);
    EXPECT_EQ(IntProp(Points->MainEntry, "Mode1"), 7);
    EXPECT_EQ(Points->MainEntry->getProperty(QStringLiteral("Value1")).AsString(), QStringLiteral("_COLOR"));

    EXPECT_EQ(Points->SetPointAngle(1.5), 0);
    // For points the third property group holds the angle; for areas the same Value3 held the
    // border colour above. What the property means depends on the layer's geometry.
    EXPECT_DOUBLE_EQ(Points->MainEntry->getProperty(QStringLiteral("Value3")).AsDouble(), 1.5);
    EXPECT_EQ(areas->SetPointAngle(1.5), 1);
    EXPECT_EQ(Points->SetPointAngleByDBField(QStringLiteral("_ANGLE")), 0);
    EXPECT_EQ(IntProp(Points->MainEntry, "Mode3"), 1);
    EXPECT_EQ(Points->SetColor(0x123456), 0);
    // A constant colour must also put the mode back from 7 to 0, otherwise the colour would still
    // be taken from the field.
    EXPECT_EQ(IntProp(Points->MainEntry, "Mode1"), 0);
    EXPECT_EQ(Points->SetSymbolByDBField(QStringLiteral("_SYMBOL"), -1), 0);
    EXPECT_EQ(IntProp(Points->MainEntry, "Mode2"), 1);
    EXPECT_EQ(areas->SetBorderSymbolByDBField(QStringLiteral("_SYMBOL"), -1), 0);
    // For areas the border symbol is in the fourth group and the border colour in the third, so
    // setting one leaves the other as it was.
    EXPECT_EQ(IntProp(areas->MainEntry, "Mode4"), 1);
    EXPECT_EQ(areas->SetBorderColorByDBField(QStringLiteral("_COLOR"), -1), 0);
    EXPECT_EQ(IntProp(areas->MainEntry, "Mode3"), 1);
    // The node follows the look: one sample for the constant colour.
    EXPECT_EQ(Points->Node->Count(), 1);
}

} // namespace

namespace {

// Draws a symbol straight from the library and compares the layer's sample with it pixel by pixel,
// so that both ways of drawing must agree on the shape.
TEST_F(LegendNodeTest, SampleShowsTheSymbolAsTheLibraryDrawsIt)
{
    const ComPtr<ISymbolLibrary> library = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ASSERT_TRUE(library);
    const ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    ASSERT_EQ(transfer->addRange(1, 0, 15, 0, LibraryVariant(library.get())), S_OK);
    TResolvedSymbol symbol;
    // The number to draw is taken from the transfer and not assumed to be 3, since the transfer
    // decides which library symbol belongs to the value 3.
    ASSERT_TRUE(transfer->symbolResolver()->SymbolOf(OleVariant(qint32(3)), 1, symbol));
    QImage expected(22, 22, QImage::Format_ARGB32);
    // White matches the background that a sample of colour 0x0000FF gets; on another background
    // the comparison with white below would count every pixel as drawn.
    expected.fill(Qt::white);
    {
        // The painter lives in its own block so that painting has ended before the pixels of the
        // image are read.
        QPainter p(&expected);
        ASSERT_TRUE(symbol.Library->snapshot()->DrawSymbol(p, 1, symbol.Number, QRect(0, 0, 22, 22), 0x0000FF, false));
    }

    // Modes 0 take colour and symbol as constants: colour 0x0000FF and symbol value 3, the same as
    // in the drawing above.
    Set("Mode1", OleVariant(qint32(0)));
    Set("Value1", OleVariant(qint32(0x0000FF)));
    Set("Mode2", OleVariant(qint32(0)));
    Set("Value2", OleVariant(qint32(3)));
    Set("Transfer2", OleVariant::FromUnknown(ComPtr<IUnknown>(transfer)));
    Points->RefreshNode(true, true);
    ASSERT_EQ(Points->Node->Count(), 1);
    const QImage sample = Points->Node->GetChild(0)->BitmapBits.convertToFormat(QImage::Format_ARGB32);
    // Has to stop the test on a difference, because the loops read both images over the full 22 x
    // 22 pixels.
    ASSERT_EQ(sample.size(), expected.size());
    int inked = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x) {
            // Compares only whether a pixel is drawn, not in which colour, so the shape and
            // position of the symbol count and slight colour differences do not.
            const bool want = expected.pixel(x, y) != qRgb(255, 255, 255);
            inked += want;
            EXPECT_EQ(sample.pixel(x, y) != qRgb(255, 255, 255), want) << x << "," << y;
        }
    // Without this, two blank images would agree in every pixel and the test would pass with
    // nothing drawn.
    EXPECT_GT(inked, 0);
}

} // namespace
