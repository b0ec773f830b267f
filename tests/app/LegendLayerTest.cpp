// Layers of a map legend in the running application: creation by provider and data interface, the description
// entries, the layer's state and setters, the view-entry copies, and layers on real data the control draws.
#include "LegendFixture.h"

#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCSManager.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRDataMgr.h"
#include "outside/uOgrSource.h"
#include "support/RecordingKernel.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "datatree/uDataTree.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "projectdef/uProjectDef.h"
#include "foundation/uMessagesList.h"
#include "support/DataFixtures.h"
#include "support/RecordingMapControl.h"
#include "transfers/uSymbolTransfers.h"
#include "colour/uColorTransfers.h"
#include "outside/uMRFormixIntf.h"
#include "outside/uMRTransfers.h"
#include "outside/uMRWms.h"
#include "project/uExpressionList.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <utility>

namespace {

// A table of a source that is not read here; it answers as a connected table (layers are made on connected data
// only).
class TFakeTable : public TSimpleFeatureTable {
public:
    using TSimpleFeatureTable::TSimpleFeatureTable;
    // Init refuses a table that answers false here, as the points table of
    // DataThatCannotBeDrawnGetsNoLayer shows, so without this override the paths the tests make up
    // could not give a layer.
    bool connected() override { return true; }
};

// A table whose geometry type cannot be read.
class TFailingTable : public TFakeTable {
public:
    using TFakeTable::TFakeTable;
    // The exception starts inside the shapefile initialiser, after the layer's Type has been set,
    // and its text comes back in the log line that AtlasTablesAndRaisingInitialisers counts.
    qint32 geometryType() override { throw EOleError(QStringLiteral("source gone"), E_FAIL); }
};

// A view entry that refuses a new Kind.
class TFixedKindEntry : public TViewEntry {
public:
    // Property names are matched without regard to case, so the refusal applies however a copy
    // routine spells the name. A refused write leaves the old value, because the throw comes
    // before the base class is called.
    HRESULT setProperty(const QString &name, const OleVariant &value) override
    {
        // The && stops before Kinds++ while the entry holds no kind of 0 or more, so such a write
        // is not counted. With a kind present, the first write finds Kinds at 0 and passes, and
        // the next finds 1 and throws.
        if (name.compare(QStringLiteral("Kind"), Qt::CaseInsensitive) == 0 && IntOf(QStringLiteral("Kind"), -1) >= 0
            && Kinds++ > 0)
            throw EOleError(QStringLiteral("kind is fixed"), E_FAIL);
        return TViewEntry::setProperty(name, value);
    }
    // Counts the writes of Kind made while a kind was already held. It is not reset, so one entry
    // serves for one refused copy.
    int Kinds = 0;
};

// Hands whatever the entry holds straight to AsInteger. EntryInt of the fixture header first turns
// empty values, strings and objects into 0; use that one where a property may hold something other
// than a number.
qint32 IntProp(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    return Entry->getProperty(QLatin1String(Name)).AsInteger();
}

// Runs layers against an application with one map window and a recording control. Most tests make
// a layer with Layer() and call Init or a single builder on it directly, so that they see the
// entries without the legend's own handling; the tests on real data go through AddDataItem
// instead. The fake tables carry provider, path, geometry and caption, and nothing is opened at
// their paths.
class LegendLayerTest : public LegendWindowTest<TLegendFixtureControl> {
protected:
    // Databases of the fake tables (kept alive as long as their tables).
    QList<ComPtr<ITSimpleFeatureEntry>> Databases;

    void TearDown() override
    {
        // The layers are locals of the test body and are gone by now. The references to the fake
        // databases are dropped next, before the base class takes the application down.
        Databases.clear();
        LegendWindowTest::TearDown();
    }

    // A table of a database of that provider, path and server text (answering as connected).
    template<class TTable = TFakeTable>
    ComPtr<IUnknown> Table(const QString &Provider, const QString &Path, const QString &Server = QString(),
                           qint32 Geometry = GEOMTYPE_AREA, bool Text = false, const QString &Caption = QStringLiteral("Roads"))
    {
        // Provider, path and server text are what Init chooses its initialiser by, so they are set
        // on the database before the table is made from it.
        ComPtr<TSimpleFeatureEntry> db = MakeCom<TSimpleFeatureEntry>();
        db->setProvider(Provider);
        db->setItemPath(Path);
        db->setServerText(Server);
        // The table is given its database as a plain pointer. The reference in this list keeps the
        // database past the end of this function, where the local one is released.
        Databases << ComPtr<ITSimpleFeatureEntry>(db.get());
        // Stands for what a scan of the source would have found. The name "roads" is the one the
        // project definitions in later tests are matched by, while the caption appears in log
        // lines.
        TFoundTable found;
        found.Name = QStringLiteral("roads");
        found.Caption = Caption;
        found.GeometryType = Geometry;
        found.Source.TextTable = Text;
        ComPtr<TTable> table(new TTable(db.get(), found, 0));
        // The cast picks the one interface whose IUnknown is handed out, since the object may
        // reach IUnknown through several bases. The returned reference is what keeps the table
        // once the local pointer goes.
        return ComPtr<IUnknown>(static_cast<ITSimpleFeatureTable *>(table.get()));
    }

    // The caller owns the layer. It is bound to the legend, and so reaches the window and its
    // coordinate system, but it is not put into the legend's list by AddDataItem.
    std::unique_ptr<TMapLegendItem_> Layer() { return std::make_unique<TMapLegendItem_>(Legend); }

    // A shown vector layer of that geometry with its description entries.
    std::unique_ptr<TMapLegendItem_> VectorLayer(qint32 Geometry)
    {
        auto layer = Layer();
        // EXPECT and not ASSERT, because the ASSERT macros of GoogleTest return without a value
        // and do not compile in a function that returns one. The folder need not exist, since the
        // fake table answers for it.
        EXPECT_TRUE(layer->Init(Table(PROVIDER_SHP, QStringLiteral("/data/shp"), QString(), Geometry)));
        return layer;
    }

    // Reads the file afresh at each call, so a test sees the lines written up to that moment. A
    // log that cannot be opened gives an empty text, and a count of lines in it is then 0.
    QString LogText() const
    {
        QFile file(Dir.filePath(QStringLiteral("run.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Init by provider

TEST_F(LegendLayerTest, InitDispatchesByProviderPathAndServer)
{
    // The left half is the input, the right half the layer expected from it. Provider names and
    // the ".mdb" and ".vyk" endings are matched without regard to case. One provider may lead to
    // two types: a block folder gives Type 1, but with a server text or an mdb path Type 8. A text
    // table gives Kind 4 and GeometryType 1 whatever geometry it reports, as the PostGIS row with
    // geometry 3 shows; the shapefile row is the exception and keeps Kind 2.
    const struct {
        const char *Provider, *Path, *Server;
        qint32 Geometry;
        bool Text;
        bool Made;
        qint32 Type, Kind, GeometryType;
        bool Descriptions;
    } cases[] = {
        {"MRMirel.DSO", "/d/block.MdB", "", 3, false, true, 8, 2, 3, true},   // native block in an mdb file
        {"mrmirel.dso", "/d/block", "srv", 3, false, true, 8, 2, 3, true},    // with a server text
        {"MRMirel.DSO", "/d/block", "", 1, false, true, 1, 2, 1, true},       // a plain block folder
        {"Unknown.DSO", "/d/x", "", 3, false, false, 0, 0, 0, false},         // no known provider
        {"MRVYKPrv.DSOVYK", "/d/x.dat", "", 2, false, false, 0, 0, 0, false}, // VYK without ".vyk"
        {"MRVYKPrv.DSOVYK", "/d/x.VYK", "", 2, false, true, 10, 2, 2, true},
        {"MRVYKPrv.DSOVYK", "/d/x.vyk", "", 1, true, true, 2, 4, 1, false},
        {"MRDGN8.DSO", "/d/a.dgn", "", 1, true, true, 2, 4, 1, false},        // DGN text table
        {"MRSHP.DSO", "/d/shp", "", 1, true, true, 3, 2, 1, false},           // shapefile text table: vector
        {"MRGMLPrv.DSO", "/d/a.gml", "", 5, false, true, 8, 2, 5, true},
        {"MROGRPRV.DSO", "/d/tab", "", 6, false, true, 9, 2, 6, true},
        {"MRDWG.DSO", "/d/a.dxf", "", 2, false, true, 1, 2, 2, true},
        {"MRPostGIS.DSOPost", "host=db", "", 3, true, true, 2, 4, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.Provider), QLatin1String(c.Path)).toStdString());
        auto layer = Layer();
        EXPECT_EQ(layer->Init(Table(QLatin1String(c.Provider), QLatin1String(c.Path), QLatin1String(c.Server),
                                    c.Geometry, c.Text)),
                  c.Made);
        // MainEntry is the sign of a made layer: it has to be there when Init returns true and to
        // be null when Init returns false.
        EXPECT_EQ(bool(layer->MainEntry), c.Made);
        EXPECT_EQ(layer->Type, c.Type);
        // A refused table has no entries to look at, and reading them would go through a null
        // pointer. The second half of the condition covers a layer whose entry is absent although
        // the row expects one.
        if (!c.Made || !layer->MainEntry)
            continue;
        EXPECT_EQ(IntProp(layer->MainEntry, "Kind"), c.Kind);
        EXPECT_EQ(IntProp(layer->MainEntry, "GeometryType"), c.GeometryType);
        // Description entries belong to layers that draw geometry. The rows with a text table
        // expect none, the shapefile text table included, although its Kind is that of a vector
        // layer.
        EXPECT_EQ(bool(layer->DescriptionEntry), c.Descriptions);
        EXPECT_EQ(bool(layer->Description3Entry), c.Descriptions);
        EXPECT_TRUE(layer->SelectEntry && layer->UnSelectEntry && layer->SavedEntry);
        EXPECT_TRUE(layer->Locatable);
        // The feature-table path takes the show-other-item setting.
        EXPECT_EQ(layer->ShowColItem, App->GetProject()->Settings()->MapWindowShowOtherItem());
        EXPECT_EQ(layer->ShowSymItem, layer->ShowColItem);
    }
}

TEST_F(LegendLayerTest, AtlasTablesAndRaisingInitialisers)
{
    auto atlas = Layer();
    // The atlas provider makes a layer for geometry code 129 and refuses the same table with 3, as
    // the end of this block checks. Such a layer gets CSID 1001 and Kind 8, keeps Type 0, and of
    // the secondary entries it has the saved copy alone.
    EXPECT_TRUE(atlas->Init(Table(QStringLiteral("MRAtlasPrv.DsoDmt"), QStringLiteral("/d/a"), QString(), 129)));
    EXPECT_EQ(IntProp(atlas->MainEntry, "Kind"), 8);
    EXPECT_EQ(IntProp(atlas->MainEntry, "CSID"), 1001);
    EXPECT_FALSE(atlas->SelectEntry || atlas->UnSelectEntry || atlas->DescriptionEntry);
    EXPECT_TRUE(atlas->SavedEntry);
    EXPECT_EQ(atlas->Type, 0);
    EXPECT_FALSE(Layer()->Init(Table(QStringLiteral("MRAtlasPrv.DsoDmt"), QStringLiteral("/d/a"), QString(), 3)));

    // A raising initialiser: one log line, no layer; the shapefile initialiser still leaves Type 3.
    auto failing = Layer();
    // The EOleError does not reach the caller. Init turns it into false, drops the main entry and
    // writes one log line made of the table's caption and the exception's text.
    EXPECT_FALSE(failing->Init(Table<TFailingTable>(PROVIDER_SHP, QStringLiteral("/d/shp"))));
    EXPECT_FALSE(failing->MainEntry);
    EXPECT_EQ(failing->Type, 3);
    const QString line = QStringLiteral("Init (Roads) Error: source gone");
    EXPECT_EQ(LogText().count(line), 1) << LogText().toStdString();
    // The failed layer must not leave an entry behind in the collection the control draws from.
    EXPECT_EQ(Control()->Coll->Count(), 0);
}

TEST_F(LegendLayerTest, OtherDataByInterface)
{
    // A WMS-less, annotation-less entry of no known interface gives no layer.
    auto none = Layer();
    EXPECT_FALSE(none->Init(ComPtr<IUnknown>(CoViewEntry::Create())));
    // A null data pointer is answered like unknown data, with false and without an exception.
    EXPECT_FALSE(none->Init(ComPtr<IUnknown>()));

    // Map sheets of the cadastral series.
    ComPtr<ITMapSheetEntry> sheet = CoTMapSheetEntry::Create();
    sheet->setSeriesName(QStringLiteral("cadastral2500"));
    sheet->setScaleNumber(2500);
    // The sheets are given the window's own system, so the result of Init does not depend on a
    // transformation between two systems.
    sheet->setCsID(Window->CoordSys);
    auto layer = Layer();
    // The same layer object is initialised again after connect, so a refused Init must leave it
    // fit for a second try.
    EXPECT_FALSE(layer->Init(ComPtr<IUnknown>(sheet))) << "not connected";
    sheet->connect(0);
    ASSERT_TRUE(layer->Init(ComPtr<IUnknown>(sheet)));
    // Supplement 1 marks the sheets of the cadastral series here. Bit 0 of the same field later
    // decides whether ApplyUnselectedLook does anything.
    EXPECT_EQ(layer->Supplement, 1);
    EXPECT_EQ(layer->Type, 5);
    EXPECT_EQ(IntProp(layer->MainEntry, "Kind"), 3);
    EXPECT_FALSE(layer->ShowColItem);
    EXPECT_EQ(layer->ShowInPreviewWin, App->GetProject()->Settings()->ShowPreviewM());

    ComPtr<ITGridEntry> grid = CoTGridEntry::Create();
    grid->setCsID(Window->CoordSys);
    // As with the map sheets, the entry has to be connected before Init takes it.
    grid->connect(0);
    auto gridLayer = Layer();
    ASSERT_TRUE(gridLayer->Init(ComPtr<IUnknown>(grid)));
    EXPECT_EQ(gridLayer->Type, 4);
    EXPECT_EQ(IntProp(gridLayer->MainEntry, "Kind"), 5);
    EXPECT_FALSE(gridLayer->MainEntry->getProperty(QStringLiteral("TableName")).AsString().isEmpty());
}

// ---------------------------------------------------------------------------------------------------------------
// Description entries, border, state

TEST_F(LegendLayerTest, DescriptionEntriesTakeTheDefaultTextStyle)
{
    TSymbolTransfersItem *style = App->StyleTransfers->DefaultItem();
    ASSERT_NE(style, nullptr);
    // The style number in a new description entry depends on the default style transfer: 15 for a
    // transfer with the TRF_STANDARD flag, 1 otherwise. Reading the flag keeps the test valid
    // whichever transfer is the default.
    const bool standard = (style->GetFlags() & TRF_STANDARD) != 0;
    auto layer = VectorLayer(GEOMTYPE_POINT);
    for (const auto &entry : {layer->DescriptionEntry, layer->Description2Entry, layer->Description3Entry}) {
        EXPECT_EQ(IntProp(entry, "Kind"), 4);
        EXPECT_EQ(IntProp(entry, "Shown"), 0);
        EXPECT_EQ(IntProp(entry, "Value2"), standard ? 15 : 1);
        EXPECT_EQ(IntProp(entry, "TextOptions"), 1973);
        EXPECT_EQ(IntProp(entry, "Mode6"), 30);
    }
    // The main entry points to its third description entry through this property. Both sides are
    // compared as IUnknown pointers, so this checks that it is the same object and not one with
    // equal values.
    EXPECT_EQ(layer->MainEntry->getProperty(QStringLiteral("DescriptionEntry3")).AsUnknown().get(),
              static_cast<IUnknown *>(layer->Description3Entry.get()));
    // With the field emptied, GetDescription3Entry has to make an entry itself. That one gets
    // style number 1 whatever the default transfer is, and the second call must return the same
    // object instead of making another.
    layer->Description3Entry = {};
    const ComPtr<IViewEntry> third = layer->GetDescription3Entry();
    ASSERT_TRUE(third);
    EXPECT_EQ(IntProp(third, "Value2"), 1);
    EXPECT_EQ(layer->GetDescription3Entry().get(), third.get());
}

TEST_F(LegendLayerTest, HideBorderOnlyForAreas)
{
    auto area = VectorLayer(GEOMTYPE_AREA);
    // HideBorder answers 0 when it has switched the border off and 1 when the layer's geometry has
    // none to hide. For an area it writes Value4 -1 and Mode4 0.
    EXPECT_EQ(area->HideBorder(), 0);
    EXPECT_EQ(IntProp(area->MainEntry, "Value4"), -1);
    EXPECT_EQ(IntProp(area->MainEntry, "Mode4"), 0);
    // The saved copy is changed together with the main entry; otherwise RestoreLookFromCopy would
    // bring the border back.
    EXPECT_EQ(IntProp(area->SavedEntry, "Value4"), -1);
    auto line = VectorLayer(GEOMTYPE_LINE);
    // Value4 has another meaning on a line layer than on an area layer, so its value is remembered
    // here and must be the same after the refused call.
    const qint32 directionColour = IntProp(line->MainEntry, "Value4");
    EXPECT_EQ(line->HideBorder(), 1);
    EXPECT_EQ(IntProp(line->MainEntry, "Value4"), directionColour) << "a line keeps its direction-mark colour";
}

TEST_F(LegendLayerTest, VisibilityFollowsTheScaleRange)
{
    auto layer = VectorLayer(GEOMTYPE_AREA);
    // State 1 is visible, -1 outside the scale range and 0 switched off. Both limits belong to the
    // range: with 5000 to 20000 the scale 20000 is visible and 20001 is not, and 4999 falls below
    // 5000. A MaxScale of 0 sets no upper limit, so 100000 is still visible. Shown 0 gives 0 even
    // though 6000 lies inside the range.
    const struct {
        qint32 Min, Max, Shown, Scale, State;
    } cases[] = {{5000, 0, 1, 5000, 1},    {5000, 0, 1, 100000, 1}, {5000, 0, 1, 4999, -1},
                 {5000, 20000, 1, 20000, 1}, {5000, 20000, 1, 20001, -1}, {5000, 0, 0, 6000, 0}};
    for (const auto &c : cases) {
        layer->MainEntry->setProperty(QStringLiteral("MinScale"), OleVariant(c.Min));
        layer->MainEntry->setProperty(QStringLiteral("MaxScale"), OleVariant(c.Max));
        layer->MainEntry->setProperty(QStringLiteral("Shown"), OleVariant(c.Shown));
        // The layer asks the control's view transformation for the scale, and the fixture's
        // transformation returns this number whatever it is asked.
        Control()->Trf->Value = c.Scale;
        EXPECT_EQ(layer->GetVisibilityState(), c.State) << c.Min << " " << c.Max << " " << c.Scale;
    }
}

TEST_F(LegendLayerTest, SetVisibleNotifiesAndRestoresTheDescriptionChain)
{
    auto layer = VectorLayer(GEOMTYPE_LINE);
    ComPtr<TCallRecordingListener> listener(new TCallRecordingListener);
    const quint32 cookie = RecKernel->addListener(listener.get());
    // Making the layer may already have raised notices, so the counter starts again right before
    // the call under test.
    Modified = 0;
    // The layer is shown already, so nothing changes and Modified stays 0. The kernel listeners
    // are told all the same, once, with the main entry as the subject.
    layer->SetVisible(true);
    // The listener is taken off before the later calls of SetVisible, so that Calls holds the
    // result of the one call above.
    RecKernel->removeListener(cookie);
    ASSERT_EQ(listener->Calls.size(), 1);
    EXPECT_EQ(listener->Calls[0].Code, 43696);
    EXPECT_EQ(listener->Calls[0].Entry, static_cast<IUnknown *>(layer->MainEntry.get()));
    EXPECT_EQ(Modified, 0);

    // The first two description entries are shown and the third stays hidden as it was made. This
    // tells a real restore from one that would simply switch on all three.
    layer->DescriptionEntry->setProperty(QStringLiteral("Shown"), OleVariant(qint32(1)));
    layer->Description2Entry->setProperty(QStringLiteral("Shown"), OleVariant(qint32(1)));
    // Hiding first records which description entries are shown in DescriptionShown,
    // Description2Shown and Description3Shown, and then hides them along with the main entry. The
    // flags are the only memory of that state, and SetVisible(true) reads them back.
    layer->SetVisible(false);
    EXPECT_EQ(IntProp(layer->MainEntry, "Shown"), 0);
    EXPECT_EQ(IntProp(layer->MainEntry, "Locatable"), 0);
    EXPECT_EQ(IntProp(layer->DescriptionEntry, "Shown"), 0);
    EXPECT_EQ(IntProp(layer->Description2Entry, "Shown"), 0);
    EXPECT_TRUE(layer->DescriptionShown && layer->Description2Shown);
    EXPECT_FALSE(layer->Description3Shown);
    EXPECT_EQ(layer->DefaultVisible, 0);
    // In contrast to the repeated SetVisible(true) above, this call changes the state and raises
    // one notice.
    EXPECT_EQ(Modified, 1);
    // Locatable is not forced on a hidden layer; switching on makes it so.
    layer->SetLocatable(true);
    // The wish is kept in the layer while the entry stays at 0, since a hidden layer must not be
    // picked. SetVisible(true) below carries it over to the entry.
    EXPECT_EQ(IntProp(layer->MainEntry, "Locatable"), 0);
    layer->SetVisible(true);
    EXPECT_EQ(IntProp(layer->MainEntry, "Locatable"), 1);
    EXPECT_EQ(IntProp(layer->DescriptionEntry, "Shown"), 1);
    EXPECT_EQ(IntProp(layer->Description2Entry, "Shown"), 1);
    EXPECT_EQ(IntProp(layer->Description3Entry, "Shown"), 0);
    EXPECT_EQ(layer->DefaultVisible, 1);

    // A hidden first description entry clears every flag and leaves the second shown.
    layer->DescriptionEntry->setProperty(QStringLiteral("Shown"), OleVariant(qint32(0)));
    layer->SetVisible(false);
    // The flags are read along the chain starting from the first entry. A hidden first one ends
    // it, so the second is neither recorded nor hidden, although it is still shown.
    EXPECT_FALSE(layer->DescriptionShown || layer->Description2Shown || layer->Description3Shown);
    EXPECT_EQ(IntProp(layer->Description2Entry, "Shown"), 1);
}

TEST_F(LegendLayerTest, LayerOrderAndDataSymbols)
{
    auto area = VectorLayer(GEOMTYPE_AREA);
    auto point = VectorLayer(GEOMTYPE_POINT);
    EXPECT_EQ(area->LayerOrderKind(), 7);
    // For the area layer the index is one less than the kind: kind 7, index 6.
    EXPECT_EQ(area->LayerOrderIndex(), 6);
    EXPECT_EQ(point->LayerOrderKind(), 1);
    EXPECT_EQ(area->GetDataSymbol(), 1);
    EXPECT_EQ(point->GetDataSymbol(), 7);
    EXPECT_EQ(area->GetDataColor(), TColor(0));

    auto raster = Layer();
    // The entry is set by hand, without Init, so the layer has a kind but no data behind it.
    // LayerOrderKind must cope with that and with a null MainEntry, for which it answers 0.
    raster->MainEntry = CoViewEntry::Create();
    raster->MainEntry->setProperty(QStringLiteral("Kind"), OleVariant(qint32(VIEWKIND_RASTER)));
    // A raster without a raster object counts as a colour raster.
    EXPECT_EQ(raster->LayerOrderKind(), 10);
    raster->MainEntry->setProperty(QStringLiteral("Kind"), OleVariant(qint32(VIEWKIND_ANNOTATION)));
    EXPECT_EQ(raster->LayerOrderKind(), 6);
    raster->MainEntry = {};
    EXPECT_EQ(raster->LayerOrderKind(), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Copies

TEST_F(LegendLayerTest, ViewEntryCopies)
{
    const ComPtr<IViewEntry> source = CoViewEntry::Create();
    // Any object stands for a transfer here: only its identity is looked at.
    const ComPtr<IUnknown> transfer(CoViewEntry::Create());
    // The source mixes properties of several sorts: the look (Transfer1, Mode1), raster settings,
    // the data link (TableName) and text options. The copy routines below differ in which of these
    // they carry over.
    source->setProperty(QStringLiteral("Kind"), OleVariant(qint32(VIEWKIND_RASTER)));
    source->setProperty(QStringLiteral("Transfer1"), OleVariant::FromUnknown(transfer));
    source->setProperty(QStringLiteral("Mode1"), OleVariant(qint32(6)));
    source->setProperty(QStringLiteral("RasterFilter"), OleVariant(qint32(3)));
    source->setProperty(QStringLiteral("TransparentColor"), OleVariant(qint32(255)));
    source->setProperty(QStringLiteral("TableName"), OleVariant(QStringLiteral("t")));
    source->setProperty(QStringLiteral("TextOptions"), OleVariant(qint32(1973)));

    const ComPtr<IViewEntry> display = CoViewEntry::Create();
    CopyViewEntryDisplay(source, display);
    EXPECT_EQ(display->getProperty(QStringLiteral("Transfer1")).AsUnknown().get(), transfer.get());
    EXPECT_EQ(IntProp(display, "Mode1"), 6);
    // The display copy leaves Kind alone. The raster kind of the source does not arrive, and the
    // target keeps the vector kind it had as a new entry.
    EXPECT_EQ(IntProp(display, "Kind"), VIEWKIND_VECTOR);
    EXPECT_TRUE(display->getProperty(QStringLiteral("TableName")).IsEmpty());
    // A null target is passed over without an exception, so callers may hand in an entry that a
    // layer does not have.
    EXPECT_NO_THROW(CopyViewEntryDisplay(source, ComPtr<IViewEntry>()));

    ComPtr<TFixedKindEntry> fixed = MakeCom<TFixedKindEntry>();
    fixed->setProperty(QStringLiteral("Kind"), OleVariant(qint32(VIEWKIND_VECTOR)));
    // The full copy writes Kind as well, which this entry refuses with an exception. The copy must
    // go on past the refusal and still bring TableName and Mode1, while TextOptions stays behind.
    CopyViewEntryFull(source, ComPtr<IViewEntry>(fixed.get()));
    EXPECT_EQ(fixed->IntOf(QStringLiteral("Kind")), VIEWKIND_VECTOR);
    EXPECT_EQ(fixed->getProperty(QStringLiteral("TableName")).AsString(), QStringLiteral("t"));
    EXPECT_EQ(fixed->IntOf(QStringLiteral("Mode1")), 6);
    EXPECT_TRUE(fixed->getProperty(QStringLiteral("TextOptions")).IsEmpty());

    auto layer = VectorLayer(GEOMTYPE_AREA);
    // The target is a description entry here, so the raster filter and the colour transfer are
    // held back and Mode1 is taken over.
    layer->CopyLoadedEntrySettings(source, layer->DescriptionEntry, true);
    EXPECT_TRUE(layer->DescriptionEntry->getProperty(QStringLiteral("RasterFilter")).IsEmpty());
    EXPECT_EQ(IntProp(layer->DescriptionEntry, "Mode1"), 6);
    EXPECT_NE(layer->DescriptionEntry->getProperty(QStringLiteral("Transfer1")).AsUnknown().get(), transfer.get());
    // With no target entry the settings go to the layer's own main entry, and then the raster
    // filter and the transparent colour are taken too.
    layer->CopyLoadedEntrySettings(source, ComPtr<IViewEntry>(), false);
    EXPECT_EQ(IntProp(layer->MainEntry, "RasterFilter"), 3);
    EXPECT_EQ(IntProp(layer->MainEntry, "TransparentColor"), 255);

    const ComPtr<IViewEntry> selection = CoViewEntry::Create();
    selection->setProperty(QStringLiteral("SelectionMode"), OleVariant(qint32(4)));
    layer->MainEntry->setProperty(QStringLiteral("SelectionMode"), OleVariant(qint32(1)));
    // Source and target start with different selection modes, 1 and 4. The target's 4 must
    // survive, because the copy leaves this property out.
    CopyViewEntryToSelectionEntry(layer->MainEntry, selection);
    EXPECT_EQ(IntProp(selection, "SelectionMode"), 4);
}

TEST_F(LegendLayerTest, AssignCopiesTheLookButNotTheData)
{
    auto source = VectorLayer(GEOMTYPE_AREA);
    auto target = VectorLayer(GEOMTYPE_AREA);
    source->MainEntry->setProperty(QStringLiteral("Value1"), OleVariant(qint32(0x123456)));
    source->Description = QStringLiteral("Parcels");
    source->Supplement = 1;
    source->Type = 7;
    // The two layers are made to differ in this flag before Assign. Had Assign copied it, they
    // would be equal afterwards, so the inequality checked below proves that it was left out.
    source->ShowInPreviewWin = !target->ShowInPreviewWin;
    Modified = 0;
    target->Assign(source.get());
    EXPECT_EQ(IntProp(target->MainEntry, "Value1"), 0x123456);
    EXPECT_EQ(target->Description, QStringLiteral("Parcels"));
    EXPECT_EQ(target->Supplement, 1);
    EXPECT_EQ(target->Type, 7);
    EXPECT_NE(target->ShowInPreviewWin, source->ShowInPreviewWin);
    // The layers were made on two different fake tables, and Assign must leave the target on its
    // own.
    EXPECT_NE(target->DataEntry.get(), source->DataEntry.get());
    // However many properties are copied, the legend is told of the change once.
    EXPECT_EQ(Modified, 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Real data

TEST_F(LegendLayerTest, LayersOnRealDataAreDrawnByTheControl)
{
    TTestDataBuilder builder(Dir.path());
    // A MapInfo area table.
    const QString tabFolder = Dir.filePath(QStringLiteral("tab"));
    QDir().mkpath(tabFolder);
    {
        // GetDriverByName finds registered drivers only, so GDAL has to be set up before the first
        // lookup.
        InitGdal();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("MapInfo File");
        ASSERT_NE(driver, nullptr);
        GDALDataset *ds = driver->Create((tabFolder + QStringLiteral("/parcels.tab")).toUtf8().constData(), 0, 0, 0,
                                         GDT_Unknown, nullptr);
        OGRSpatialReference srs;
        srs.importFromEPSG(5513);
        OGRLayer *layer = ds->CreateLayer("parcels", &srs, wkbPolygon, nullptr);
        OGRFieldDefn name("NAME", OFTString);
        layer->CreateField(&name);
        OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        OGRGeometry *g = nullptr;
        OGRGeometryFactory::createFromWkt("POLYGON((-600000 -1100000,-599000 -1100000,-599000 -1101000,-600000 -1100000))",
                                          nullptr, &g);
        // The feature takes over the geometry with this call, so g is not freed separately;
        // DestroyFeature below releases both.
        f->SetGeometryDirectly(g);
        EXPECT_EQ(layer->CreateFeature(f), OGRERR_NONE);
        OGRFeature::DestroyFeature(f);
        // Closing the dataset writes out what is still buffered. It has to happen before the same
        // files are opened through the data tree.
        GDALClose(ds);
    }
    // A GeoTIFF.
    const QString tiff = Dir.filePath(QStringLiteral("photo.tif"));
    {
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDataset *ds = driver->Create(tiff.toUtf8().constData(), 20, 10, 1, GDT_Byte, nullptr);
        // The transform puts the upper left corner at (-600000, -1100000) with pixels 2 units wide
        // and 2 high, the negative sign meaning that rows run downwards. The 20 by 10 pixels
        // therefore cover 40 by 20 units.
        double transform[6] = {-600000, 2, 0, -1100000, 0, -2};
        ds->SetGeoTransform(transform);
        GDALClose(ds);
    }
    // Opens a source and hangs its database and one table into the project's tree. A table that is
    // not found gives a null item, which the ASSERT in the loop below catches before the item is
    // used.
    const auto open = [&](const QString &Provider, const QString &Path, const char *Table) -> TDataItem_ * {
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(Provider);
        entry->setItemPath(Path);
        entry->setName(QLatin1String(Table));
        // The argument 1 connects the tables along with the database. With 0, as
        // DataThatCannotBeDrawnGetsNoLayer shows, a table can stay unconnected and is then refused
        // as a layer.
        entry->connect(1);
        TDataItem_ *db = App->DataTree->ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(entry));
        const ComPtr<ITSimpleFeatureTable> table = entry->findTableByName(QLatin1String(Table));
        EXPECT_TRUE(table) << Table;
        return table ? db->AddChild(di_table, ComPtr<IUnknown>(table)) : nullptr;
    };
    TDataItem_ *points = open(PROVIDER_SHP, builder.ShapeFolder(), "points");
    TDataItem_ *parcels = open(PROVIDER_OGR, tabFolder, "parcels");
    ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
    raster->setItemPath(tiff);
    raster->setName(QStringLiteral("photo"));
    raster->connect(0);
    TDataItem_ *photo = App->DataTree->ProjectItem()->AddChild(di_raster, ComPtr<IUnknown>(raster));

    // A geometry of 0 means that the row makes no statement about it. The raster uses this, as it
    // has no geometry type to compare.
    const struct {
        TDataItem_ *Item;
        qint32 Kind, Geometry;
    } cases[] = {{points, VIEWKIND_VECTOR, GEOMTYPE_POINT}, {parcels, VIEWKIND_VECTOR, GEOMTYPE_AREA},
                 {photo, VIEWKIND_RASTER, 0}};
    for (const auto &c : cases) {
        ASSERT_NE(c.Item, nullptr);
        Legend->AddDataItem(c.Item);
        TMapLegendItem_ *layer = Legend->ItemByData(c.Item);
        ASSERT_NE(layer, nullptr) << c.Item->GetEntryName().toStdString() << LogText().toStdString();
        ASSERT_TRUE(layer->MainEntry);
        EXPECT_EQ(IntProp(layer->MainEntry, "Kind"), c.Kind);
        if (c.Geometry) {
            EXPECT_EQ(IntProp(layer->MainEntry, "GeometryType"), c.Geometry);
        }
        // An index of 0 or more shows that the layer's main entry has arrived in the control's
        // view collection.
        EXPECT_GE(layer->EntryIndex(), 0);
        // Snapshot belongs to the class and not to the interface, hence the cast. A valid snapshot
        // shows that the entry could be resolved into what a drawing needs, which the properties
        // alone do not prove.
        auto *entry = dynamic_cast<TViewEntry *>(layer->MainEntry.get());
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->Snapshot().Valid);
    }
    // Three layers make three entries. The selection, description and saved entries hang on the
    // layer and are not put into the collection on their own.
    EXPECT_EQ(Control()->Coll->Count(), 3);

    // A table of no known provider gives no layer and no entry.
    TDataItem_ *unknown = App->DataTree->ProjectItem()->AddChild(
        di_table, Table(QStringLiteral("Unknown.DSO"), QStringLiteral("/d/x"), QString(), GEOMTYPE_LINE));
    // The refusal must leave no half-made layer: neither the legend nor the collection may grow
    // from its 3.
    EXPECT_FALSE(Legend->AddDataItem(unknown));
    EXPECT_EQ(Legend->Count(), 3);
    EXPECT_EQ(Control()->Coll->Count(), 3);
}

TEST_F(LegendLayerTest, DataOfSystemsBeyondTheTableTransformAndUnknownOnesAreReportedOnce)
{
    // Three shapefiles: one in NAD27 (no built-in id, one derived from its code), one whose projection file names a
    // projection no code stands for (transformed by its own definition), and one whose projection the projection
    // library does not have.
    InitGdal();
    // Writes folder/parcels.shp with one polygon in the given system. The dataset pointer closes
    // the file when the lambda returns, so the shapefile is complete before it is opened below.
    const auto write = [&](const QString &folder, OGRSpatialReference &srs) {
        QDir().mkpath(folder);
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
        GDALDatasetUniquePtr ds(driver->Create((folder + QStringLiteral("/parcels.shp")).toUtf8().constData(), 0, 0, 0,
                                               GDT_Unknown, nullptr));
        OGRLayer *layer = ds->CreateLayer("parcels", &srs, wkbPolygon, nullptr);
        OGRFeature f(layer->GetLayerDefn());
        OGRGeometry *g = nullptr;
        OGRGeometryFactory::createFromWkt("POLYGON((-90 40,-89 40,-89 41,-90 40))", nullptr, &g);
        // The feature lives on the stack but owns the geometry from here on and frees it in its
        // destructor.
        f.SetGeometryDirectly(g);
        EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    };
    OGRSpatialReference nad27, tm, odd;
    nad27.importFromEPSG(4267);
    // The polygon is written as longitude before latitude, for example -90 40. EPSG 4267 by itself
    // puts latitude first, so the order is set to the traditional one.
    nad27.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    tm.SetProjCS("Own grid");
    tm.SetWellKnownGeogCS("WGS84");
    // The parameters are latitude and longitude of origin, scale factor, false easting and false
    // northing. Odd values are used so that the projection cannot be taken for a catalogued one.
    tm.SetTM(12.345, 67.891, 0.987654, 123456, 654321);
    odd.SetProjCS("Odd grid");
    odd.SetWellKnownGeogCS("WGS84");
    // A projection name that the projection library does not know, so no transformation can be
    // built from this file's definition.
    odd.SetProjection("Projection_Of_Nowhere");
    write(Dir.filePath(QStringLiteral("nad27")), nad27);
    write(Dir.filePath(QStringLiteral("tm")), tm);
    write(Dir.filePath(QStringLiteral("odd")), odd);
    const auto open = [&](const QString &folder) -> TDataItem_ * {
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(PROVIDER_SHP);
        entry->setItemPath(folder);
        entry->setName(QFileInfo(folder).fileName());
        entry->connect(1);
        TDataItem_ *db = App->DataTree->ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(entry));
        const ComPtr<ITSimpleFeatureTable> table = entry->findTableByName(QStringLiteral("parcels"));
        EXPECT_TRUE(table);
        return table ? db->AddChild(di_table, ComPtr<IUnknown>(table)) : nullptr;
    };
    // The message list may not exist yet, and it may already hold messages from the start of the
    // application. The checks below therefore compare with this count and not with 0.
    const int before = App->MessageList ? App->MessageList->Count() : 0;
    TDataItem_ *nadItem = open(Dir.filePath(QStringLiteral("nad27")));
    TDataItem_ *tmItem = open(Dir.filePath(QStringLiteral("tm")));
    TDataItem_ *oddItem = open(Dir.filePath(QStringLiteral("odd")));
    ASSERT_TRUE(nadItem && tmItem && oddItem);
    // The transformations must lead into this system, the one the legend uses for its window.
    const qint32 window = Legend->MapWindow->LegendCSID();

    ASSERT_TRUE(Legend->AddDataItem(nadItem));
    TMapLegendItem_ *nadLayer = Legend->ItemByData(nadItem);
    ASSERT_NE(nadLayer, nullptr);
    // A geographic system without a built-in id gets one computed from its EPSG code, here the
    // base plus 4267, so the same system has the same id in every file that uses it.
    EXPECT_EQ(IntProp(nadLayer->MainEntry, "CSID"), DERIVED_GEOGRAPHIC_BASE + 4267);
    const OleVariant trf = nadLayer->MainEntry->getProperty(QStringLiteral("Transformation"));
    ASSERT_TRUE(trf.IsInterface());
    // The property holds an object; querying it for the transformation interface allows both of
    // its ends to be checked. Data drawn with source and target exchanged would land in the wrong
    // place.
    const auto t = trf.AsUnknown().query<IMRPointTransformation>();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->sourceID(), DERIVED_GEOGRAPHIC_BASE + 4267);
    EXPECT_EQ(t->targetID(), window);
    ASSERT_TRUE(App->MessageList);
    EXPECT_EQ(App->MessageList->Count(), before); // a known system: nothing to say

    // The projection of its own definition: a system made of it, transformed into the window's.
    ASSERT_TRUE(Legend->AddDataItem(tmItem));
    TMapLegendItem_ *tmLayer = Legend->ItemByData(tmItem);
    ASSERT_NE(tmLayer, nullptr);
    // Systems made from a file's own definition are numbered from -FILE_SYSTEM_BASE downwards,
    // away from the derived ids, which start from a base and go up. The exact number is left open.
    EXPECT_LE(IntProp(tmLayer->MainEntry, "CSID"), -FILE_SYSTEM_BASE);
    EXPECT_TRUE(tmLayer->MainEntry->getProperty(QStringLiteral("Transformation")).IsInterface());
    EXPECT_EQ(App->MessageList->Count(), before);

    // The projection the library lacks: drawn as it is, and said once for the file, however many layers show it.
    ASSERT_TRUE(Legend->AddDataItem(oddItem));
    TMapLegendItem_ *oddLayer = Legend->ItemByData(oddItem);
    ASSERT_NE(oddLayer, nullptr);
    // CSID 0 stands for no usable system. The layer is still made, and without a Transformation
    // object its coordinates are drawn unchanged.
    EXPECT_EQ(IntProp(oddLayer->MainEntry, "CSID"), 0);
    EXPECT_FALSE(oddLayer->MainEntry->getProperty(QStringLiteral("Transformation")).IsInterface());
    ASSERT_EQ(App->MessageList->Count(), before + 1);
    // The list keeps the newest message at index 0, so this is the one just posted.
    const QString text = App->MessageList->GetItem(0)->Text;
    // The name given as "Odd grid" comes back from the projection file with an underscore. The
    // message names the file by its full path in the platform's own notation.
    EXPECT_TRUE(text.contains(QStringLiteral("Odd_grid")) &&
                text.contains(QDir::toNativeSeparators(Dir.filePath(QStringLiteral("odd/parcels")))))
        << text.toStdString();
    // A second layer over the same table goes through the whole of Init again, yet the count
    // stays, since the message is tied to the file and not to the layer.
    auto again = Layer();
    EXPECT_TRUE(again->Init(oddItem->Entry));
    EXPECT_EQ(App->MessageList->Count(), before + 1);
}

// A cartodiagram read with a segment whose expression does not read: the segment is drawn as nothing, and the
// message pane names the cartodiagram, the layer and the segment once, however often the layer prepares it.
TEST_F(LegendLayerTest, ACartodiagramSegmentThatDoesNotReadIsNamedOnce)
{
    TTestDataBuilder builder(Dir.path());
    ComPtr<ITSimpleFeatureEntry> shapes = CoTSimpleFeatureEntry::Create();
    shapes->setProvider(PROVIDER_SHP);
    shapes->setItemPath(builder.ShapeFolder());
    shapes->setName(QStringLiteral("shp"));
    shapes->connect(1);
    const ComPtr<ITSimpleFeatureTable> areas = shapes->findTableByName(QStringLiteral("areas"));
    ASSERT_TRUE(areas);
    TDataItem_ *item = App->DataTree->ProjectItem()
                           ->AddChild(di_database, ComPtr<IUnknown>(shapes))
                           ->AddChild(di_table, ComPtr<IUnknown>(areas));
    ASSERT_TRUE(Legend->AddDataItem(item));
    TMapLegendItem_ *layer = Legend->ItemByData(item);
    ASSERT_NE(layer, nullptr);
    layer->CreateKDGDefinition();
    // The reference points into the layer's definition and holds until ClearKDGDefinition at the
    // end of the test.
    IMRKDGDef &def = *layer->KDGDefinition;
    def.setName(QStringLiteral("Shares"));
    // The first expression reads, the second names a column that the table does not have, and the
    // third breaks off after its operator. Two of the three segments are therefore to be reported.
    for (const char *expression : {"@AREA", "@NOPE + 1", "@AREA +"}) {
        // addSegment hands the new segment's index back through its first argument. The expression
        // is then set by that index, so the step must succeed before the next one makes sense.
        qint32 index = -1, result = -1;
        ASSERT_EQ(def.addSegment(index, result), S_OK);
        def.setSegmentExpression(index, QString::fromLatin1(expression));
    }
    ASSERT_TRUE(App->MessageList);
    const int before = App->MessageList->Count();
    layer->PrepareKDGExpressions();
    // The second call meets the same two bad segments. Without a record of what has been said, the
    // count would rise by 4 and not by 2.
    layer->PrepareKDGExpressions();
    ASSERT_EQ(App->MessageList->Count(), before + 2);
    QStringList texts;
    for (int i = 0; i < 2; ++i)
        texts << App->MessageList->GetItem(i)->Text;
    // Each bad expression must be found in exactly one of the two texts, which rules out one
    // message being posted twice and the other not at all.
    for (const char *expression : {"@NOPE + 1", "@AREA +"})
        EXPECT_EQ(texts.filter(QString::fromLatin1(expression)).size(), 1) << texts.join('\n').toStdString();
    for (const QString &text : texts)
        EXPECT_TRUE(text.contains(QStringLiteral("Shares")) && text.contains(layer->Description)) << text.toStdString();
    layer->ClearKDGDefinition();
}

TEST_F(LegendLayerTest, SavedCopyUnselectedLookAndStandardSymbols)
{
    auto layer = VectorLayer(GEOMTYPE_AREA);
    layer->MainEntry->setProperty(QStringLiteral("Value1"), OleVariant(qint32(11)));
    // The copy takes the value 11. The later change to 22 reaches the main entry alone, so the
    // restore has something to undo.
    layer->SaveViewEntryCopy();
    layer->MainEntry->setProperty(QStringLiteral("Value1"), OleVariant(qint32(22)));
    layer->RestoreLookFromCopy();
    EXPECT_EQ(IntProp(layer->MainEntry, "Value1"), 11);

    // The unselected look applies only with bit 0 of Supplement.
    layer->UnSelectEntry->setProperty(QStringLiteral("Value1"), OleVariant(qint32(33)));
    // Supplement is still 0 here, so the call must change nothing and the main entry keeps 11.
    // With Supplement 1 the same call brings the 33 of UnSelectEntry.
    layer->ApplyUnselectedLook();
    EXPECT_EQ(IntProp(layer->MainEntry, "Value1"), 11);
    layer->Supplement = 1;
    layer->ApplyUnselectedLook();
    EXPECT_EQ(IntProp(layer->MainEntry, "Value1"), 33);

    // A standard symbol transfer used by column goes back to a constant symbol; Mode2 1 stays.
    ASSERT_TRUE(App->StdSymbolTransfer);
    // Supplement is put back so that the unselected look plays no part in the checks that follow.
    layer->Supplement = 0;
    layer->MainEntry->setProperty(QStringLiteral("Transfer2"),
                                  OleVariant::FromUnknown(ComPtr<IUnknown>(App->StdSymbolTransfer)));
    layer->MainEntry->setProperty(QStringLiteral("Mode2"), OleVariant(qint32(1)));
    // With the standard transfer in place, Mode2 1 is left alone, while the 7 set next is turned
    // into 0. Both the main entry and the saved copy are corrected, so that restoring the look
    // cannot bring the 7 back.
    layer->FixStandardSymbolTransfer();
    EXPECT_EQ(IntProp(layer->MainEntry, "Mode2"), 1);
    layer->MainEntry->setProperty(QStringLiteral("Mode2"), OleVariant(qint32(7)));
    layer->FixStandardSymbolTransfer();
    EXPECT_EQ(IntProp(layer->MainEntry, "Mode2"), 0);
    EXPECT_EQ(IntProp(layer->SavedEntry, "Mode2"), 0);

    // Without a cartodiagram definition nothing is prepared; a definition without expressions keeps no handler.
    EXPECT_NO_THROW(layer->PrepareKDGExpressions());
    layer->CreateKDGDefinition();
    ASSERT_TRUE(layer->KDGDefinition);
    EXPECT_NO_THROW(layer->PrepareKDGExpressions());
    layer->ClearKDGDefinition();
    EXPECT_FALSE(layer->KDGDefinition);
}

TEST_F(LegendLayerTest, EntryNamesAndRemove)
{
    TTestDataBuilder builder(Dir.path());
    ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
    entry->setProvider(PROVIDER_SHP);
    entry->setItemPath(builder.ShapeFolder());
    entry->setName(QStringLiteral("shp"));
    entry->connect(1);
    TDataItem_ *db = App->DataTree->ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(entry));
    TDataItem_ *lines = db->AddChild(di_table, ComPtr<IUnknown>(entry->findTableByName(QStringLiteral("lines"))));
    Legend->AddDataItem(lines);
        TMapLegendItem_ *layer = Legend->ItemByData(lines);
    ASSERT_NE(layer, nullptr);
    // One call renames the whole set of entries, the saved copy included. An entry left out would
    // keep the old name and could bring it back when the look is restored.
    layer->SetEntryNames(QStringLiteral("renamed"));
    for (const auto &e : {layer->MainEntry, layer->SelectEntry, layer->UnSelectEntry, layer->DescriptionEntry,
                          layer->Description2Entry, layer->Description3Entry, layer->SavedEntry})
        EXPECT_EQ(e->getProperty(QStringLiteral("Name")).AsString(), QStringLiteral("renamed"));
    EXPECT_EQ(layer->Index(), 0);
    EXPECT_EQ(layer->GetDataTreeItem(), lines);
    // The reference keeps the automation object alive beyond its layer, as a script holding it
    // would do.
    const ComPtr<IMapLegendItem> twin = layer->AutomationTwin;
    EXPECT_EQ(twin->Item(), layer);
    // Remove takes the layer out of the legend and its entry out of the control's collection. The
    // layer pointer is not used after this line.
    layer->Remove();
    EXPECT_EQ(Legend->Count(), 0);
    EXPECT_EQ(Control()->Coll->Count(), 0);
    // The twin outlives the layer and must answer null instead of pointing to a layer that is
    // gone.
    EXPECT_EQ(twin->Item(), nullptr);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Default views from the project's display defaults

namespace {
// Reads a property as text whatever it holds. Several tables below use this to compare a column
// name and a plain number in the same way: a constant 0 reads as "0".
QString TextProp(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    return Entry->getProperty(QLatin1String(Name)).AsString();
}
} // namespace

// The rule is a static function of its arguments, so the test needs no started application.
TEST(LegendDefaultScales, GridMaxScaleRoundsHalvesToEvenAndTurnsDegreesIntoMetres)
{
    // The smaller of the two distances is multiplied by the factor and rounded: 50 x 20 gives
    // 1000. In 4326 the product 0.001 x 20 = 0.02 is a number of degrees and becomes metres first,
    // at about 111 thousand to a degree, which gives 2222. With 2000 it is not converted and
    // rounds to 0.
    const struct {
        double H, V;
        qint32 Factor, CSID, Expected;
    } cases[] = {
        {100, 50, 20, 0, 1000},
        {0.5, 1, 5, 0, 2},           // 2.5 goes to 2
        {0.7, 1, 5, 0, 4},           // 3.5 goes to 4
        {0.001, 0.002, 20, 4326, 2222}, // a geographic grid keeps its limit
        {0.001, 0.002, 20, 2000, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMapLegendItem_::GridMaxScaleFor(c.H, c.V, c.Factor, c.CSID), c.Expected) << c.H << " " << c.CSID;
}

TEST_F(LegendLayerTest, DgnAreaWithoutDefaultsTakesTheReservedColumns)
{
    TMRProjectSettings_ *s = App->Project->Settings();
    // A setting of -1 means that the project has no default of its own. For DGN data the builder
    // then reads the value from a reserved column of the table.
    s->SetDGNAreasColor(-1);
    s->SetDGNAreasSymbol(-1);
    s->SetDGNAreasEdges_Color(-1);
    s->SetDGNAreasEdges_Symbol(-1);
    s->SetDGNAreasEdges_Show(true);
    auto layer = Layer();
    ASSERT_TRUE(layer->Init(Table(PROVIDER_DGN8, QStringLiteral("/d/a.dgn"), QString(), GEOMTYPE_AREA)));
    // A copy of the pointer, not of the entry. BuildDGNView below works on the same entry, so its
    // changes are seen through m.
    const auto m = layer->MainEntry;
    EXPECT_EQ(layer->Type, 7);
    // Mode 1 says that the value beside it is the name of a column. The four pairs are colour,
    // symbol, border colour and border symbol.
    for (const auto &[mode, value, column] : {std::tuple{"Mode1", "Value1", "_COLOR"}, {"Mode2", "Value2", "_SYMBOL"},
                                              {"Mode3", "Value3", "_BORCOL"}, {"Mode4", "Value4", "_BORSYM"}}) {
        EXPECT_EQ(IntProp(m, mode), 1) << mode;
        EXPECT_EQ(TextProp(m, value), QLatin1String(column));
    }
    // Hiding the edges outranks the -1 of the border symbol: the column link is replaced by Mode4
    // 0 and Value4 -1. The builder is called again on the same layer, so it must also overwrite
    // what its first run left.
    s->SetDGNAreasEdges_Show(false);
    ASSERT_TRUE(layer->BuildDGNView());
    EXPECT_EQ(IntProp(m, "Mode4"), 0);
    EXPECT_EQ(IntProp(m, "Value4"), -1);
    EXPECT_EQ(IntProp(layer->SavedEntry, "Value4"), -1) << "the saved copy follows";
}

TEST_F(LegendLayerTest, LineExtrasAndShapefileBorders)
{
    TMRProjectSettings_ *s = App->Project->Settings();
    s->SetFreeTails_Show(true);
    s->SetDirectionLines_Show(true);
    s->SetVertexes_Show(true);
    auto dgn = Layer();
    ASSERT_TRUE(dgn->Init(Table(PROVIDER_DGN8, QStringLiteral("/d/a.dgn"), QString(), GEOMTYPE_LINE)));
    // Mode3 of a line layer gathers the extras as bits. With all three switched on the DGN layer
    // has 7; the shapefile layer below has 6, which is the same without bit 0, the free ends.
    EXPECT_EQ(IntProp(dgn->MainEntry, "Mode3"), 7);
    auto shp = VectorLayer(GEOMTYPE_LINE);
    EXPECT_EQ(IntProp(shp->MainEntry, "Mode3"), 6) << "free ends only on a shapefile opened for editing";

    s->SetShapeFileAreasEdges_Symbol(12);
    // Show 0 leaves the border out with -1. Show 3 takes symbol 12 from the settings, also for
    // this shapefile that is not opened for editing.
    for (const auto &[show, expected] : {std::pair{0, -1}, {3, 12}}) {
        s->SetShapeFileAreasEdges_Show(show);
        auto area = VectorLayer(GEOMTYPE_AREA);
        EXPECT_EQ(IntProp(area->MainEntry, "Value4"), expected) << show;
    }
}

TEST_F(LegendLayerTest, PaletteColoursAndSelectionLinks)
{
    TMRProjectSettings_ *s = App->Project->Settings();
    // Without a colour in the settings the builder takes one from a palette and moves on with each
    // layer. The two layers must therefore differ in colour, and Mode1 0 marks it as a constant.
    s->SetShapeFilePointsColor(-1);
    auto first = VectorLayer(GEOMTYPE_POINT);
    auto second = VectorLayer(GEOMTYPE_POINT);
    EXPECT_EQ(IntProp(first->MainEntry, "Mode1"), 0);
    EXPECT_NE(IntProp(first->MainEntry, "Value1"), IntProp(second->MainEntry, "Value1"));

    // An object that the builder cannot know. If it is still linked after a build, the builder has
    // left the property alone, which a null or an old link could not tell apart.
    const auto sentinel = MakeCom<TViewEntry>();
    // The second number names the expected link: 0 the untouched sentinel, 1 the selected look, 2
    // the unselected look. So the setting 1 links SelectEntry, 5 links UnSelectEntry, and 7
    // changes nothing.
    for (const auto &[show, which] : {std::pair{7, 0}, {1, 1}, {5, 2}}) {
        s->SetSelectPointsShow(show);
        // The sentinel is put back before each build, because the build of the previous round may
        // have replaced it.
        first->MainEntry->setProperty(QStringLiteral("SelectionEntry"),
                                      OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IViewEntry *>(sentinel.get()))));
        ASSERT_TRUE(first->BuildSHPView());
        const ComPtr<IUnknown> linked = first->MainEntry->getProperty(QStringLiteral("SelectionEntry")).AsUnknown();
        const ComPtr<IUnknown> expected =
            which == 0 ? ComPtr<IUnknown>(static_cast<IViewEntry *>(sentinel.get()))
                       : ComPtr<IUnknown>(which == 1 ? first->SelectEntry : first->UnSelectEntry);
        EXPECT_EQ(linked.get(), expected.get()) << show;
    }

    s->SetSelectPointsColor(255);
    ASSERT_TRUE(first->BuildSHPView());
    EXPECT_EQ(IntProp(first->SelectEntry, "Mode1"), 0);
    EXPECT_EQ(IntProp(first->SelectEntry, "Value1"), 255);
    EXPECT_EQ(first->SelectEntry->getProperty(QStringLiteral("Transfer1")).AsUnknown().get(),
              ComPtr<IUnknown>(App->StdColorTransfer).get());
    // With -1 as their colour, the unselected objects take the layer's own colour, so they look as
    // they would without a selection.
    s->SetSelectPointsColorEx(-1);
    ASSERT_TRUE(first->BuildSHPView());
    EXPECT_EQ(IntProp(first->UnSelectEntry, "Value1"), IntProp(first->MainEntry, "Value1"));

    auto dwgArea = Layer();
    ASSERT_TRUE(dwgArea->Init(Table(PROVIDER_DWG, QStringLiteral("/d/a.dxf"), QString(), GEOMTYPE_AREA)));
    // Areas of DWG data cannot be picked, while points of the same file can; the layer decides
    // this from the geometry alone.
    EXPECT_FALSE(dwgArea->Locatable);
    auto dwgPoint = Layer();
    ASSERT_TRUE(dwgPoint->Init(Table(PROVIDER_DWG, QStringLiteral("/d/a.dxf"), QString(), GEOMTYPE_POINT)));
    EXPECT_TRUE(dwgPoint->Locatable);
}

TEST_F(LegendLayerTest, TextTablesTakeTheirStoredLook)
{
    // The three tables differ in provider only. DGN takes colour, angle and text from reserved
    // columns and a constant style, the native block takes even the style from a column, and
    // PostGIS falls back to the plain column TEXT_. DataTextStyle tells whether the text's style
    // data come from the table.
    auto dgn = Layer();
    ASSERT_TRUE(dgn->Init(Table(PROVIDER_DGN8, QStringLiteral("/d/a.dgn"), QString(), GEOMTYPE_POINT, true)));
    EXPECT_EQ(TextProp(dgn->MainEntry, "Value1"), "_COLOR");
    EXPECT_EQ(IntProp(dgn->MainEntry, "Mode2"), 0);
    EXPECT_EQ(TextProp(dgn->MainEntry, "Value3"), "_ANGLE");
    EXPECT_EQ(TextProp(dgn->MainEntry, "Value4"), "_TEXT");
    EXPECT_EQ(IntProp(dgn->MainEntry, "Mode6"), 24);
    EXPECT_TRUE(dgn->DataTextStyle);

    auto block = Layer();
    ASSERT_TRUE(block->Init(Table(PROVIDER_MIREL, QStringLiteral("/d/block"), QString(), GEOMTYPE_POINT, true)));
    EXPECT_EQ(IntProp(block->MainEntry, "Mode2"), 1);
    EXPECT_EQ(TextProp(block->MainEntry, "Value2"), "_TXTSTYLE");
    EXPECT_TRUE(block->MainEntry->getProperty(QStringLiteral("ColorFromSymbol")).AsBoolean());

    auto other = Layer();
    ASSERT_TRUE(other->Init(Table(PROVIDER_POSTGIS, QStringLiteral("host=db"), QString(), GEOMTYPE_POINT, true)));
    EXPECT_EQ(TextProp(other->MainEntry, "Value4"), "TEXT_");
    EXPECT_FALSE(other->DataTextStyle);
}

TEST_F(LegendLayerTest, RasterGridAndMapSheetLooks)
{
    TMRProjectSettings_ *s = App->Project->Settings();
    s->SetRasterTransparency(true);
    s->SetRasterTransparencyColor(0x00FF00);
    // Supplement decides how the raster's colour mode is set: 0 takes the project's
    // RasterBinColor, 1 gives Mode1 -1 and KDGNumber 1.
    for (const qint32 supplement : {0, 1}) {
        auto raster = Layer();
        // No raster is opened. BuildRasterView is called directly and needs the entry, its kind,
        // Supplement and the description.
        raster->MainEntry = MakeCom<TViewEntry>();
        raster->MainEntry->setProperty(QStringLiteral("Kind"), OleVariant(qint32(VIEWKIND_RASTER)));
        raster->Supplement = supplement;
        raster->Description = QStringLiteral("Orthophoto");
        ASSERT_TRUE(raster->BuildRasterView());
        const auto m = raster->MainEntry;
        EXPECT_EQ(IntProp(m, "Mode1"), supplement ? -1 : s->RasterBinColor());
        EXPECT_EQ(m->getProperty(QStringLiteral("KDGNumber")).AsInteger(), supplement ? 1 : 0) << supplement;
        // On a raster entry the two selection properties carry other data: SelectionEntry a number
        // and SelectionMode the layer's description. Code that expects an object or a mode there
        // must look at Kind first.
        EXPECT_EQ(IntProp(m, "SelectionEntry"), 30);
        EXPECT_EQ(TextProp(m, "SelectionMode"), "Orthophoto");
    }

    s->SetGridsMaxScale(20);
    s->SetGridsType(1);
    s->SetGridsSize(2.5);
    auto gridData = MakeCom<TGridEntry>();
    // The limit comes from the smaller distance: 50 x 20 = 1000, not 100 x 20.
    gridData->setHDistance(100);
    gridData->setVDistance(50);
    auto grid = Layer();
    // The builder takes the distances from the layer's DataEntry, so it is enough to set this
    // field in place of a full Init.
    grid->DataEntry = ComPtr<IUnknown>(static_cast<ITGridEntry *>(gridData.get()));
    grid->MainEntry = MakeCom<TViewEntry>();
    ASSERT_TRUE(grid->BuildGridView());
    EXPECT_EQ(IntProp(grid->MainEntry, "MaxScale"), 1000);
    // The size is kept as a fraction; an integer property would turn 2.5 into a whole number.
    EXPECT_DOUBLE_EQ(grid->MainEntry->getProperty(QStringLiteral("Value2")).AsDouble(), 2.5);

    s->SetMapSheetsMaxScale(5);
    auto sheetData = MakeCom<TMapSheetEntry>();
    // The limit for map sheets is the sheet's scale number times the setting: 10000 x 5 = 50000.
    sheetData->setScaleNumber(10000);
    auto sheet = Layer();
    sheet->DataEntry = ComPtr<IUnknown>(static_cast<ITMapSheetEntry *>(sheetData.get()));
    sheet->MainEntry = MakeCom<TViewEntry>();
    ASSERT_TRUE(sheet->BuildMapSheetView());
    EXPECT_EQ(IntProp(sheet->MainEntry, "MaxScale"), 50000);
    EXPECT_EQ(sheet->Type, 5);
}

TEST_F(LegendLayerTest, ProjectDefinitionLook)
{
    // The definition gives its angle in the unit chosen in the options. Fixing that unit makes 90
    // a quarter turn, which the entry stores in radians as 1.5707963.
    App->Options->Common()->SetAngleUnit(0);
    auto def = std::make_shared<TProjectDef_>();
    // The definition names a file without a folder and still applies to the table at "/d/a.dgn".
    TDatabaseDef_ *db = def->AddDatabase(QStringLiteral("a.dgn"));
    TTableDef_ *points = db->AddTable(1, false, QStringLiteral("roads"));
    points->AngleKind = 1;
    points->Angle = 90;
    // Asks for a colour transfer by name, and the name given next does not exist. The layer must
    // still be made, with a warning and with the colour its builder had chosen.
    points->ViewColorByDef = 2;
    points->ColorTransfer = QStringLiteral("Missing colours");
    points->MinScale = 100;
    points->Snappable = false;
    // Set before the layers are made, since Init applies the definition after its builder has run.
    App->Project->ProjectDef = def;
    const int before = App->MessageList ? App->MessageList->Count() : 0;

    auto layer = Layer();
    ASSERT_TRUE(layer->Init(Table(PROVIDER_DGN8, QStringLiteral("/d/a.dgn"), QString(), GEOMTYPE_POINT)));
    const auto m = layer->MainEntry;
    EXPECT_DOUBLE_EQ(m->getProperty(QStringLiteral("Value3")).AsDouble(), 1.5707963267948966);
    // A constant angle needs Mode3 0 beside it; 1 would make the entry take the value for a column
    // name.
    EXPECT_EQ(IntProp(m, "Mode3"), 0);
    EXPECT_EQ(IntProp(m, "MinScale"), 100);
    EXPECT_FALSE(layer->Locatable);
    ASSERT_TRUE(App->MessageList);
    ASSERT_EQ(App->MessageList->Count(), before + 1);
    EXPECT_TRUE(App->MessageList->GetItem(0)->Text.contains(QStringLiteral("Missing colours")));
    EXPECT_EQ(IntProp(m, "Mode1"), 1) << "the colour stays the builder's";
    EXPECT_EQ(TextProp(m, "Value1"), "_COLOR");

    // The same table name is defined a second time with geometry 3. The geometry takes part in the
    // match, so the area layer does not pick up the definition made for points.
    TTableDef_ *areas = db->AddTable(3, false, QStringLiteral("roads"));
    // The definition hides the border although the settings below show it with symbol 4, and the
    // definition, applied last, wins.
    areas->ShowBorder = false;
    App->Project->Settings()->SetDGNAreasEdges_Show(true);
    App->Project->Settings()->SetDGNAreasEdges_Symbol(4);
    auto area = Layer();
    ASSERT_TRUE(area->Init(Table(PROVIDER_DGN8, QStringLiteral("/d/a.dgn"), QString(), GEOMTYPE_AREA)));
    EXPECT_EQ(IntProp(area->MainEntry, "Mode4"), 0);
    EXPECT_EQ(IntProp(area->MainEntry, "Value4"), -1);

    // Converts a position into an alignment code, for example 4 into 30. Positions outside the
    // known ones, such as 9 and -1, give 8, the code of position 0, so a damaged value still
    // places the text.
    for (const auto &[position, code] : {std::pair{0, 8}, {4, 30}, {8, 2}, {9, 8}, {-1, 8}})
        EXPECT_EQ(TMapLegendItem_::DescriptionAlignment(position), code) << position;
}

// ---------------------------------------------------------------------------------------------------------------
// Builders on tables with and without the reserved columns; the WMS layer

namespace {

// Replaces the database kind code for one test.
struct TKindCodeGuard {
    // Read when the hook is called and not when it is installed, so a test can change it between
    // two builds.
    qint32 Kind = 0;
    TKindCodeGuard()
    {
        // The function keeps a pointer to this guard. The guard must therefore stay where it is
        // and outlive each build that may ask for the kind code.
        TMapLegendItem_::DatabaseKindCode = [this](const ComPtr<ITSimpleFeatureTable> &) { return Kind; };
    }
    // Takes the hook away even if an ASSERT ends the test early; left in place it would point to a
    // destroyed guard.
    ~TKindCodeGuard() { TMapLegendItem_::DatabaseKindCode = nullptr; }
};

// Joins two sources for one layer. A GeoPackage written with GDAL supplies tables with real
// columns, and a fake table supplies provider, geometry and text flag. The builders then choose by
// the fake table in DataEntry and check the columns of the real one through DataItem, so each
// provider can be tried without a server or a file of its own.
class LegendColumnsTest : public LegendLayerTest {
protected:
    // Tables of a GeoPackage in the data tree, by name: "angles" (_ANGLE, SYMBOLROTATION), "rotation"
    // (SYMBOLROTATION), "plain" (NAME), "tcolor" (TCOLOR) and "borders" (areas; _BORCOL, _BORSYM).
    QMap<QString, TDataItem_ *> Items;

    void SetUp() override
    {
        LegendLayerTest::SetUp();
        InitGdal();
        const QString path = Dir.filePath(QStringLiteral("columns.gpkg"));
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
        ASSERT_NE(driver, nullptr);
        GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
        ASSERT_NE(ds, nullptr);
        OGRSpatialReference srs;
        srs.importFromEPSG(5513);
        const struct {
            const char *Name;
            OGRwkbGeometryType Type;
            // These names are the point of the tables, since the builders look for reserved
            // columns by name. "angles" carries both rotation columns so that the choice between
            // them can be seen.
            std::vector<const char *> Columns;
        } tables[] = {{"angles", wkbPoint, {"_ANGLE", "SYMBOLROTATION"}}, {"rotation", wkbPoint, {"SYMBOLROTATION"}},
                      {"plain", wkbPoint, {"NAME"}}, {"tcolor", wkbPoint, {"TCOLOR"}},
                      {"borders", wkbPolygon, {"_BORCOL", "_BORSYM"}}};
        for (const auto &t : tables) {
            OGRLayer *layer = ds->CreateLayer(t.Name, &srs, t.Type, nullptr);
            for (const char *column : t.Columns) {
                // An integer type serves for all of the columns, because the tests ask whether a
                // column exists and not what it holds.
                OGRFieldDefn field(column, OFTInteger);
                layer->CreateField(&field);
            }
            OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
            OGRGeometry *g = nullptr;
            OGRGeometryFactory::createFromWkt(t.Type == wkbPoint ? "POINT(-600000 -1100000)"
                                                                 : "POLYGON((0 0,1 0,1 1,0 0))",
                                              nullptr, &g);
            // Ownership of the geometry passes to the feature, which is destroyed right after the
            // layer has stored it.
            f->SetGeometryDirectly(g);
            EXPECT_EQ(layer->CreateFeature(f), OGRERR_NONE);
            OGRFeature::DestroyFeature(f);
        }
        // The GeoPackage must be closed, and so written completely, before it is opened again as a
        // data entry.
        GDALClose(ds);
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(PROVIDER_OGR);
        entry->setItemPath(path);
        entry->setName(QStringLiteral("columns"));
        entry->connect(1);
        TDataItem_ *db = App->DataTree->ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(entry));
        for (const auto &t : tables) {
            const ComPtr<ITSimpleFeatureTable> table = entry->findTableByName(QLatin1String(t.Name));
            // SetUp returns nothing, so ASSERT may be used here. It stops before a null table gets
            // into the tree.
            ASSERT_TRUE(table) << t.Name;
            Items[QLatin1String(t.Name)] = db->AddChild(di_table, ComPtr<IUnknown>(table));
        }
    }

    // A layer over a stand-in table of that provider and geometry whose columns are those of a real table.
    std::unique_ptr<TMapLegendItem_> LayerWithColumnsOf(const char *Item, const QString &Provider, qint32 Geometry,
                                                        bool Text = false)
    {
        // The fields are set by hand and Init is not called. The caller picks one builder, and
        // nothing has filled the entry before it runs.
        auto layer = Layer();
        layer->DataEntry = Table(Provider, QStringLiteral("/d/x"), QString(), Geometry, Text);
        // A name that is not in the map gives a null item, so a misspelt name in a test shows up
        // as a layer without known columns.
        layer->DataItem = Items.value(QLatin1String(Item));
        layer->MainEntry = MakeCom<TViewEntry>();
        return layer;
    }
};

} // namespace

TEST_F(LegendColumnsTest, DatabasePointAnglesByKindAndColumns)
{
    TKindCodeGuard kind;
    // For kind 15 the builder looks for _ANGLE first, then for SYMBOLROTATION, and otherwise sets
    // a constant angle of 0. Kind 3 does not look at all, so even the table that has both columns
    // gets 0.
    const struct {
        qint32 Kind;
        const char *Table;
        qint32 Mode3;
        const char *Value3;
    } cases[] = {{15, "angles", 1, "_ANGLE"}, {15, "rotation", 1, "SYMBOLROTATION"}, {15, "plain", 0, "0"},
                 {3, "angles", 0, "0"}};
    for (const auto &c : cases) {
        // The kind has to be in place before the build, which asks for it through the hook.
        kind.Kind = c.Kind;
        auto layer = LayerWithColumnsOf(c.Table, PROVIDER_POSTGIS, GEOMTYPE_POINT);
        ASSERT_TRUE(layer->BuildDatabaseTableView());
        EXPECT_EQ(layer->Type, 8);
        EXPECT_EQ(IntProp(layer->MainEntry, "Mode3"), c.Mode3) << c.Kind << c.Table;
        // Compared as text, because the value is a column name in some rows and the number 0 in
        // others.
        EXPECT_EQ(TextProp(layer->MainEntry, "Value3"), QLatin1String(c.Value3)) << c.Kind << c.Table;
    }
}

TEST_F(LegendColumnsTest, DatabaseTextTablesByKind)
{
    TKindCodeGuard kind;
    // Each database kind has its own reserved text columns: 7 uses TXTD and TEXTINHALT, while 15,
    // 3 and 4 use _ANGLE and _TEXT. Kinds 3 and 4 also take the alignment from _JUST, with Mode5 1
    // marking Mode6 as a column. An unknown kind such as 99 falls back to TEXT_ with a constant
    // angle. Colour comes from a column only in the row whose table has TCOLOR.
    const struct {
        qint32 Kind;
        const char *Table;
        qint32 Mode1;
        const char *Value1, *Value3, *Value4;
        qint32 Mode5;
        const char *Mode6;
        bool DataTextStyle;
    } cases[] = {
        {7, "plain", 0, "0", "TXTD", "TEXTINHALT", 0, "24", true},
        {7, "tcolor", 1, "TCOLOR", "TXTD", "TEXTINHALT", 0, "24", true},
        {15, "angles", 0, "0", "_ANGLE", "_TEXT", 0, "24", true},
        {3, "plain", 0, "0", "_ANGLE", "_TEXT", 1, "_JUST", false},
        {4, "plain", 0, "0", "_ANGLE", "_TEXT", 1, "_JUST", false},
        {99, "plain", 0, "0", "0", "TEXT_", 0, "24", false},
    };
    for (const auto &c : cases) {
        kind.Kind = c.Kind;
        auto layer = LayerWithColumnsOf(c.Table, PROVIDER_POSTGIS, GEOMTYPE_POINT, true);
        ASSERT_TRUE(layer->BuildDatabaseTableView());
        const auto m = layer->MainEntry;
        EXPECT_EQ(layer->Type, 2);
        EXPECT_EQ(IntProp(m, "Mode1"), c.Mode1) << c.Kind << c.Table;
        EXPECT_EQ(TextProp(m, "Value1"), QLatin1String(c.Value1)) << c.Kind << c.Table;
        EXPECT_EQ(TextProp(m, "Value3"), QLatin1String(c.Value3)) << c.Kind;
        EXPECT_EQ(TextProp(m, "Value4"), QLatin1String(c.Value4)) << c.Kind;
        EXPECT_EQ(IntProp(m, "Mode5"), c.Mode5) << c.Kind;
        // Mode6 holds either the number 24 or the name of a column, so it is compared as text.
        EXPECT_EQ(TextProp(m, "Mode6"), QLatin1String(c.Mode6)) << c.Kind;
        EXPECT_EQ(layer->DataTextStyle, c.DataTextStyle) << c.Kind;
        // Value6 in the entry and DataTextStyle in the layer state the same fact and have to
        // agree.
        EXPECT_EQ(m->getProperty(QStringLiteral("Value6")).AsBoolean(), c.DataTextStyle) << c.Kind;
    }
}

TEST_F(LegendColumnsTest, VYKBorderColumnsOnlyWhereTheTableHasThem)
{
    TMRProjectSettings_ *s = App->Project->Settings();
    // Both border settings are left to the data, so the builder would use the columns _BORCOL and
    // _BORSYM if the table has them.
    s->SetVYKAreasEdges_Color(-1);
    s->SetVYKAreasEdges_Symbol(-1);
    s->SetVYKAreasEdges_Show(true);
    auto with = LayerWithColumnsOf("borders", PROVIDER_VYK, GEOMTYPE_AREA);
    ASSERT_TRUE(with->BuildVYKView());
    EXPECT_EQ(with->Type, 10);
    EXPECT_EQ(IntProp(with->MainEntry, "Mode3"), 1);
    EXPECT_EQ(TextProp(with->MainEntry, "Value3"), "_BORCOL");
    EXPECT_EQ(IntProp(with->MainEntry, "Mode4"), 1);
    EXPECT_EQ(TextProp(with->MainEntry, "Value4"), "_BORSYM");

    auto without = LayerWithColumnsOf("plain", PROVIDER_VYK, GEOMTYPE_AREA);
    ASSERT_TRUE(without->BuildVYKView());
    // The settings are the same, but this table lacks the columns. None of the four properties may
    // then name a column, as the entry would refer to something that cannot be read.
    for (const char *name : {"Mode3", "Value3", "Mode4", "Value4"})
        EXPECT_EQ(IntProp(without->MainEntry, name), 0) << name;

    s->SetVYKAreasEdges_Show(false);
    // The second build runs over an entry that already names _BORSYM, so hiding the edges has to
    // replace that link and not just skip it.
    ASSERT_TRUE(with->BuildVYKView());
    EXPECT_EQ(IntProp(with->MainEntry, "Mode4"), 0);
    EXPECT_EQ(IntProp(with->MainEntry, "Value4"), -1);
}

TEST_F(LegendLayerTest, ShapefileBorderSymbolFollowsTheEditFlag)
{
    TMRProjectSettings_ *s = App->Project->Settings();
    s->SetShapeFileAreasEdges_Symbol(12);
    // The setting works as two bits: 1 shows borders on a shapefile opened normally and 2 on one
    // opened for editing. Hence 1 gives symbol 12 without the edit flag and -1 with it, and 2 the
    // other way round.
    const struct {
        qint32 Show;
        bool Edit;
        qint32 Value4;
    } cases[] = {{1, false, 12}, {1, true, -1}, {2, false, -1}, {2, true, 12}};
    for (const auto &c : cases) {
        s->SetShapeFileAreasEdges_Show(c.Show);
        const ComPtr<IUnknown> table = Table(PROVIDER_SHP, QStringLiteral("/data/shp"), QString(), GEOMTYPE_AREA);
        // The edit flag belongs to the database, not to the table. It is set before Init, because
        // the view is built during Init.
        table.query<ITSimpleFeatureTable>()->database()->setFlags(c.Edit ? DATAFLAG_SHPFOREDIT : 0);
        auto layer = Layer();
        ASSERT_TRUE(layer->Init(table));
        EXPECT_EQ(IntProp(layer->MainEntry, "Value4"), c.Value4) << c.Show << c.Edit;
        EXPECT_EQ(layer->Locatable, !c.Edit) << "areas of a shapefile opened for editing are not picked";
    }
}

TEST_F(LegendLayerTest, WMSLayerView)
{
    auto layer = Layer();
    layer->MainEntry = MakeCom<TViewEntry>();
    // Any object that is not a WMS layer will do. The builder has to recognise this, return false
    // and leave the main entry as it was.
    layer->DataEntry = ComPtr<IUnknown>(static_cast<IViewEntry *>(MakeCom<TViewEntry>().get()));
    EXPECT_FALSE(layer->BuildWMSLayerView()) << "no WMS layer";
    EXPECT_TRUE(layer->MainEntry);
    EXPECT_TRUE(layer->MainEntry->getProperty(QStringLiteral("DataEntry")).IsEmpty()) << "nothing else changes";

    TWmsLayerInfo info;
    info.Name = QStringLiteral("ortho");
    // The temporary layer object lives until the end of this statement, and by then DataEntry
    // holds its own reference to it.
    layer->DataEntry = ComPtr<IUnknown>(static_cast<ITWMSLayer *>(MakeCom<TWMSLayer>(nullptr, nullptr, info).get()));
    // An upper limit left over from before, which the builder has to clear: a MaxScale of 0 means
    // no limit.
    layer->MainEntry->setProperty(QStringLiteral("MaxScale"), OleVariant(qint32(500)));
    layer->MainEntry->setProperty(QStringLiteral("Kind"), OleVariant(qint32(VIEWKIND_WMS)));
    ASSERT_TRUE(layer->BuildWMSLayerView());
    const auto m = layer->MainEntry;
    EXPECT_EQ(layer->Type, 11);
    EXPECT_FALSE(layer->Locatable);
    EXPECT_EQ(IntProp(m, "MaxScale"), 0);
    EXPECT_EQ(IntProp(m, "CSID"), Window->CoordSys);
    // The entry carries the service layer itself as its data, the same object as the layer's
    // DataEntry.
    EXPECT_EQ(m->getProperty(QStringLiteral("DataEntry")).AsUnknown().get(), layer->DataEntry.get());
    EXPECT_TRUE(m->getProperty(QStringLiteral("Transformation")).IsInterface());
    // The properties show what was stored; the snapshot shows that the entry can turn them into a
    // map service to draw.
    auto *entry = dynamic_cast<TViewEntry *>(m.get());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->Snapshot().WmsMap) << "the control draws the layer's service";
    EXPECT_EQ(m->getProperty(QStringLiteral("Mode1")).AsUnknown().get(), ComPtr<IUnknown>(App->Kernel()).get())
        << "the entry holds the kernel";
}

// ---------------------------------------------------------------------------------------------------------------
// Look from the project definition: transfers driven by expressions, defined symbols, borders, descriptions

namespace {

// Tests how a project definition overrides the look chosen by a builder. A test changes the one
// table definition made by Define, then DgnLayer runs Init, which builds the DGN look and applies
// the definition, and Posted returns the warnings that this raised. Since the settings leave
// colours and symbols to columns, a value from the definition can be told from one the builder
// left.
class LegendDefinitionTest : public LegendLayerTest {
protected:
    // Shared with the project, so a change made here through Db or a table definition is seen by
    // the next layer without assigning it again.
    std::shared_ptr<TProjectDef_> Def = std::make_shared<TProjectDef_>();
    // Points into Def, which owns it, and is valid as long as Def is.
    TDatabaseDef_ *Db = nullptr;
    int Before = 0;

    void SetUp() override
    {
        LegendLayerTest::SetUp();
        TMRProjectSettings_ *s = App->Project->Settings();
        // With -1 the builder uses the reserved columns, that is Mode 1 with "_COLOR" for a point.
        // The tests take these values as the sign that a definition was not applied.
        s->SetDGNPointsColor(-1);
        s->SetDGNPointsSymbol(-1);
        s->SetDGNLinesSymbol(-1);
        s->SetDGNAreasColor(-1);
        Db = Def->AddDatabase(QStringLiteral("a.dgn"));
        App->Project->ProjectDef = Def;
        // Colour transfers: protected only, standard only, neither; a symbol transfer that is no standard one.
        for (const auto &[name, isProtected, isStandard] :
             {std::tuple{"Protected", true, false}, {"Standard", false, true}, {"Plain", false, false}}) {
            const int index = App->ColorTransfers->Add(QLatin1String(name), QString(),
                                                       ComPtr<IColorTransfer>(CoMirelColorTransfer::Create()));
            ASSERT_GE(index, 0);
            // The flags decide the mode a layer gets with the transfer: Protected or Standard
            // leads to Mode1 2, neither to 8.
            App->ColorTransfers->GetItem(index)->Protected = isProtected;
            App->ColorTransfers->GetItem(index)->Standard = isStandard;
        }
        const int symbols = App->SymbolTransfers->AddTransfer(QStringLiteral("Own symbols"), QString(), false,
                                                              ComPtr<ISymbolTransfer>(CoStdSymbolTransfer::Create()));
        ASSERT_GE(symbols, 0);
        // The added object is of the standard transfer's class, so the flag is cleared to have it
        // treated as an ordinary transfer of the project.
        App->SymbolTransfers->GetItem(symbols)->Standard = false;
        // Comes last, so that messages from the start and from this set-up are not counted as the
        // test's.
        Mark();
    }

    void Mark() { Before = App->MessageList ? App->MessageList->Count() : 0; }
    // The messages posted since the last mark, newest first.
    QStringList Posted() const
    {
        QStringList texts;
        // New messages are put in front, so those since the mark sit at the indexes from 0 up to
        // the difference of the counts.
        for (int i = 0; App->MessageList && i < App->MessageList->Count() - Before; ++i)
            texts << App->MessageList->GetItem(i)->Text;
        return texts;
    }

    TTableDef_ *Define(qint32 Geometry, bool Text = false)
    {
        // Leaves a single table definition in the database, so no definition from an earlier case
        // can match. A pointer returned by an earlier call must not be used after this.
        Db->Clear();
        return Db->AddTable(Geometry, Text, QStringLiteral("roads"));
    }
    std::unique_ptr<TMapLegendItem_> DgnLayer(qint32 Geometry, bool Text = false)
    {
        // Marks before the layer is made, so Posted afterwards returns the messages of this layer
        // alone.
        Mark();
        auto layer = Layer();
        EXPECT_TRUE(layer->Init(Table(PROVIDER_DGN8, QStringLiteral("/d/a.dgn"), QString(), Geometry, Text)));
        return layer;
    }
    ComPtr<IUnknown> ColourTransfer(const char *Name) const
    {
        return ComPtr<IUnknown>(App->ColorTransfers->GetItem(App->ColorTransfers->IndexOfName(QLatin1String(Name)))->Transfer);
    }
    ComPtr<IUnknown> SymbolTransfer(const QString &Name) const
    {
        return ComPtr<IUnknown>(App->SymbolTransfers->GetItem(App->SymbolTransfers->IndexOfName(Name))->Transfer);
    }
    // Gives null when the property holds a number or a column name, so a test can ask whether an
    // expression handler is there without converting a value of another type.
    static ComPtr<IFormixHandler> Handler(const ComPtr<IViewEntry> &Entry, const char *Name)
    {
        const OleVariant v = Entry->getProperty(QLatin1String(Name));
        return v.IsInterface() ? v.AsUnknown().query<IFormixHandler>() : ComPtr<IFormixHandler>();
    }
    // Returns the bare address without a reference. It is meant for comparing identity while the
    // entry still holds the object.
    static IUnknown *Object(const ComPtr<IViewEntry> &Entry, const char *Name)
    {
        return Entry->getProperty(QLatin1String(Name)).AsUnknown().get();
    }
    // The id under which the project's list keeps an expression, or -1 when the text is not in the
    // list. Handlers carry this id as their tag.
    qint32 ExpressionID(const QString &Text) const
    {
        TExpressionList_ *list = App->Project->Expressions1();
        const int index = list->IndexOfExpression(Text);
        return index >= 0 ? list->GetItem(index)->ID : -1;
    }
    // The first symbol number of a kind of the standard symbol library.
    qint32 FirstStandardSymbol(qint32 Kind) const
    {
        // The range starts out empty, from 0 to -1, so a call that fills nothing in does not look
        // like a valid range. Asking the library for its first symbol spares the tests a fixed
        // number.
        qint32 first = 0, last = -1;
        const int lib = App->SymbolLibs()->IndexOfFile(QStringLiteral("STDLIB"));
        EXPECT_GE(lib, 0);
        EXPECT_TRUE(GetSymLibSymbolRange(App->SymbolLibs()->GetItem(lib), Kind, first, last));
        return first;
    }
    QString StandardStyleFile() const
    {
        const int index = App->StyleLibs->IndexOfLibrary(App->StdStyleLibrary.get());
        EXPECT_GE(index, 0);
        return App->StyleLibs->GetItem(index)->FileName;
    }
    qint32 FirstStandardStyle() const
    {
        qint32 first = 0, last = -1;
        // The library is reached through its IUnknown and queried for the interface that knows the
        // range of styles.
        ComPtr<IUnknown>(App->StdStyleLibrary).query<ITTFTextStyleLibrary>()->getStyleRange(first, last);
        EXPECT_LE(first, last);
        return first;
    }
};

} // namespace

TEST_F(LegendDefinitionTest, ColourByTransferAndQuery)
{
    // The rows cover the ways a colour query can end. "1 +" does not read and is reported with its
    // text. ">gone<" refers to a named expression that does not exist; it is passed over without a
    // message. In both cases, as with the unknown transfer, the builder's colour remains.
    const struct {
        const char *Transfer, *Query;
        qint32 Mode1; // -1: the builder's colour stays
        const char *Posted; // a text the warning holds, nil: none
    } cases[] = {
        {"Protected", "1", 2, nullptr},
        {"Standard", "2", 2, nullptr}, // a standard transfer maps colour codes too
        {"Plain", "3", 8, nullptr},
        {"Missing", "1", -1, "Missing"},
        {"Plain", ">gone<", -1, nullptr},
        {"Plain", "1 +", -1, "1 +"},
    };
    for (const auto &c : cases) {
        TTableDef_ *t = Define(1);
        t->ViewColorByDef = 2;
        t->ColorTransfer = QLatin1String(c.Transfer);
        t->QueryC = QLatin1String(c.Query);
        auto layer = DgnLayer(GEOMTYPE_POINT);
        const auto m = layer->MainEntry;
        const QStringList posted = Posted();
        if (c.Posted) {
            ASSERT_EQ(posted.size(), 1) << c.Query;
            EXPECT_TRUE(posted[0].contains(QLatin1String(c.Posted))) << posted[0].toStdString();
        } else {
            EXPECT_TRUE(posted.isEmpty()) << c.Query << posted.join('|').toStdString();
        }
        // Nothing of the definition may have been applied by halves: mode and value are both still
        // the builder's.
        if (c.Mode1 < 0) {
            EXPECT_EQ(IntProp(m, "Mode1"), 1) << c.Query;
            EXPECT_EQ(TextProp(m, "Value1"), "_COLOR") << c.Query;
            continue;
        }
        EXPECT_EQ(IntProp(m, "Mode1"), c.Mode1) << c.Transfer;
        EXPECT_EQ(Object(m, "Transfer1"), ColourTransfer(c.Transfer).get());
        const ComPtr<IFormixHandler> handler = Handler(m, "Value1");
        ASSERT_TRUE(handler) << c.Transfer;
        OleVariant tag;
        handler->tag(tag);
        // The handler is tied to the entry that the query got in the project's expression list,
        // not to a private copy of the text.
        EXPECT_EQ(tag.AsInteger(), ExpressionID(QLatin1String(c.Query)));
        // A colour that comes from a transfer must not be overridden by the colour stored in the
        // symbol.
        EXPECT_FALSE(m->getProperty(QStringLiteral("ColorFromSymbol")).AsBoolean());
    }
    EXPECT_EQ(ExpressionID(QStringLiteral(">gone<")), -1) << "a missing reference adds nothing";
}

TEST_F(LegendDefinitionTest, SymbolByTransferAndQuery)
{
    const QString standard = App->SymbolTransfers->GetItem(App->StdSymbolTransferIndex)->Name;
    // As with colours, an ordinary transfer gives mode 8 and the standard one 2. ColorFromSymbol
    // follows the colour part of the definition: with ViewColorByDef 0 the symbol brings its own
    // colour, with 1 the constant colour 255 is used.
    const struct {
        QString Transfer;
        qint32 ViewColorByDef, Mode2;
        bool ColorFromSymbol;
    } cases[] = {{QStringLiteral("Own symbols"), 0, 8, true}, {standard, 1, 2, false}};
    for (const auto &c : cases) {
        TTableDef_ *t = Define(2);
        t->ViewColorByDef = c.ViewColorByDef;
        t->Color = 255;
        t->ViewSymbolByDef = 2;
        t->SymbolTransfer = c.Transfer;
        t->QueryS = QStringLiteral("4");
        auto layer = DgnLayer(GEOMTYPE_LINE);
        const auto m = layer->MainEntry;
        EXPECT_TRUE(Posted().isEmpty());
        EXPECT_EQ(IntProp(m, "Mode2"), c.Mode2);
        EXPECT_EQ(Object(m, "Transfer2"), SymbolTransfer(c.Transfer).get());
        EXPECT_TRUE(Handler(m, "Value2"));
        EXPECT_EQ(m->getProperty(QStringLiteral("ColorFromSymbol")).AsBoolean(), c.ColorFromSymbol);
    }
    TTableDef_ *t = Define(2);
    t->ViewSymbolByDef = 2;
    // The name is unknown, so one warning is expected and Mode2 keeps the 1 of the builder.
    t->SymbolTransfer = QStringLiteral("No such symbols");
    auto layer = DgnLayer(GEOMTYPE_LINE);
    ASSERT_EQ(Posted().size(), 1);
    EXPECT_TRUE(Posted()[0].contains(QStringLiteral("No such symbols")));
    EXPECT_EQ(IntProp(layer->MainEntry, "Mode2"), 1) << "the builder's symbol stays";
}

TEST_F(LegendDefinitionTest, DefinedSymbolThroughTheOpenLibraries)
{
    const qint32 symbol = FirstStandardSymbol(1);
    // The number 99999 is not in the open library and is reported. A library that is not open is
    // passed over in silence, and in both cases the builder's symbol stays.
    const struct {
        const char *Library;
        qint32 Symbol, ViewColorByDef;
        bool Applied, Warned, ColorFromSymbol;
    } cases[] = {
        {"STDLIB", symbol, 0, true, false, true},
        {"stdlib", symbol, 1, true, false, false}, // the whole path without regard to case; the constant colour wins
        {"STDLIB", 99999, 0, false, true, false},
        {"/nowhere/closed.lib", symbol, 0, false, false, false},
    };
    for (const auto &c : cases) {
        TTableDef_ *t = Define(1);
        t->ViewColorByDef = c.ViewColorByDef;
        t->Color = 0x00FF00;
        t->ViewSymbolByDef = 1;
        t->SymbolLibrary = QLatin1String(c.Library);
        t->Symbol = c.Symbol;
        auto layer = DgnLayer(GEOMTYPE_POINT);
        const auto m = layer->MainEntry;
        const QStringList posted = Posted();
        EXPECT_EQ(posted.size(), c.Warned ? 1 : 0) << c.Library << c.Symbol;
        if (c.Warned) {
            EXPECT_TRUE(posted[0].contains(QString::number(c.Symbol)));
        }
        if (!c.Applied) {
            EXPECT_EQ(IntProp(m, "Mode2"), 1) << c.Library;
            continue;
        }
        // Mode2 0 makes Value2 a constant symbol number, which is looked up in the standard symbol
        // transfer set beside it.
        EXPECT_EQ(IntProp(m, "Mode2"), 0);
        EXPECT_EQ(IntProp(m, "Value2"), c.Symbol);
        EXPECT_EQ(Object(m, "Transfer2"), ComPtr<IUnknown>(App->StdSymbolTransfer).get());
        EXPECT_EQ(m->getProperty(QStringLiteral("ColorFromSymbol")).AsBoolean(), c.ColorFromSymbol) << c.Library;
        if (c.ViewColorByDef == 1) {
            EXPECT_EQ(IntProp(m, "Mode1"), 0);
            EXPECT_EQ(IntProp(m, "Value1"), 0x00FF00);
        }
    }
}

TEST_F(LegendDefinitionTest, TextTablesTakeStylesByColumnOrByNumber)
{
    TSymbolTransfersItem *standard = App->StyleTransfers->GetItem(App->StdStyleTransferIndex);
    TTableDef_ *t = Define(1, true);
    t->ViewSymbolByDef = 2;
    // The transfer's name in capitals must still be found, so the lookup disregards case.
    t->SymbolTransfer = standard->Name.toUpper();
    // For a text table the query is taken as the name of the style column, whereas for geometry it
    // would be an expression with a handler.
    t->QueryS = QStringLiteral("STYLECOL");
    auto byColumn = DgnLayer(GEOMTYPE_POINT, true);
    const auto m = byColumn->MainEntry;
    EXPECT_TRUE(Posted().isEmpty());
    EXPECT_EQ(IntProp(m, "Mode2"), 1);
    EXPECT_EQ(m->getProperty(QStringLiteral("Value2")).AsString(), "STYLECOL") << "a column name, no handler";
    EXPECT_FALSE(m->getProperty(QStringLiteral("Value6")).AsBoolean());
    EXPECT_EQ(Object(m, "Transfer2"), ComPtr<IUnknown>(standard->Transfer).get());

    // The definition is changed in place. The layer made before keeps its look, and the next one
    // reads the new name.
    t->SymbolTransfer = QStringLiteral("Gone styles");
    auto missing = DgnLayer(GEOMTYPE_POINT, true);
    ASSERT_EQ(Posted().size(), 1);
    EXPECT_TRUE(Posted()[0].contains(QStringLiteral("Gone styles")));

    const qint32 style = FirstStandardStyle();
    // The definition now asks for one fixed style from a library file, so Mode2 changes from 1, a
    // column, to 0, a constant.
    t->ViewSymbolByDef = 1;
    t->SymbolLibrary = StandardStyleFile();
    t->Symbol = style;
    auto byNumber = DgnLayer(GEOMTYPE_POINT, true);
    EXPECT_TRUE(Posted().isEmpty());
    EXPECT_EQ(IntProp(byNumber->MainEntry, "Mode2"), 0);
    EXPECT_EQ(IntProp(byNumber->MainEntry, "Value2"), style);
    EXPECT_EQ(Object(byNumber->MainEntry, "Transfer2"), ComPtr<IUnknown>(standard->Transfer).get());
}

TEST_F(LegendDefinitionTest, AreaBordersByTransferAndDefinedSymbol)
{
    const qint32 line = FirstStandardSymbol(2);
    TTableDef_ *t = Define(3);
    t->ShowBorder = true;
    // Colour and symbol of the border are defined in different ways here, by a transfer with a
    // query and by a fixed symbol, to show that the two are applied independently.
    t->ViewBorderColorByDef = 2;
    t->BorderColorTrf = QStringLiteral("Standard");
    t->BorderColorQuery = QStringLiteral("5");
    t->ViewBorderSymbolByDef = 1;
    t->BorderSymbolLbr = QStringLiteral("STDLIB");
    t->BorderSymbol = line;
    auto layer = DgnLayer(GEOMTYPE_AREA);
    auto m = layer->MainEntry;
    EXPECT_TRUE(Posted().isEmpty()) << Posted().join('|').toStdString();
    EXPECT_EQ(IntProp(m, "Mode3"), 2);
    EXPECT_EQ(Object(m, "Transfer3"), ColourTransfer("Standard").get());
    EXPECT_TRUE(Handler(m, "Value3"));
    EXPECT_EQ(IntProp(m, "Mode4"), 0);
    EXPECT_EQ(IntProp(m, "Value4"), line);
    EXPECT_EQ(Object(m, "Transfer4"), ComPtr<IUnknown>(App->StdSymbolTransfer).get());

    // The colour transfer changes from a standard to an ordinary one, which moves Mode3 from 2 to
    // 8; the symbol now follows the same rule in Mode4.
    t->BorderColorTrf = QStringLiteral("Plain");
    t->ViewBorderSymbolByDef = 2;
    t->BorderSymbolTrf = QStringLiteral("Own symbols");
    t->BorderSymbolQuery = QStringLiteral("6");
    layer = DgnLayer(GEOMTYPE_AREA);
    m = layer->MainEntry;
    EXPECT_EQ(IntProp(m, "Mode3"), 8);
    EXPECT_EQ(IntProp(m, "Mode4"), 8);
    EXPECT_EQ(Object(m, "Transfer4"), SymbolTransfer(QStringLiteral("Own symbols")).get());
    EXPECT_TRUE(Handler(m, "Value4"));

    t->BorderColorTrf = QStringLiteral("Lost colours");
    t->BorderSymbolTrf = QStringLiteral("Lost symbols");
    layer = DgnLayer(GEOMTYPE_AREA);
    const QStringList posted = Posted();
    // The colour is handled before the symbol. As Posted returns the newest first, the symbol's
    // warning is at index 0 and the colour's at 1.
    ASSERT_EQ(posted.size(), 2);
    EXPECT_TRUE(posted[1].contains(QStringLiteral("Lost colours")));
    EXPECT_TRUE(posted[0].contains(QStringLiteral("Lost symbols")));
    // A lost border symbol does not fall back to the builder's column, as a point's colour would.
    // The border is switched off instead.
    EXPECT_EQ(IntProp(layer->MainEntry, "Mode4"), 0) << "no border symbol";
    EXPECT_EQ(IntProp(layer->MainEntry, "Value4"), -1);
}

TEST_F(LegendDefinitionTest, DescriptionEntries)
{
    const qint32 style = FirstStandardStyle();
    TTableDef_ *t = Define(1);
    t->MinScale = 100;
    t->MaxScale = 5000;
    // Two of the three description entries are to be set up. Both must get the same settings, and
    // the third must stay hidden.
    t->DescrCount = 2;
    t->DescrStyleLib = StandardStyleFile();
    t->DescrStyle = style;
    t->DescrColor = 0xFF;
    t->DescrColorStyle = true;
    t->DescrTrans = false;
    t->DescrShow = 1;
    t->DescrPosition = 4;
    // The description's text is an expression like the queries, so the project's list has to take
    // it in.
    t->Description1 = QStringLiteral("7");
    auto layer = DgnLayer(GEOMTYPE_POINT);
    EXPECT_TRUE(Posted().isEmpty()) << Posted().join('|').toStdString();
    EXPECT_TRUE(layer->DescriptionShown);
    for (const auto &d : {layer->DescriptionEntry, layer->Description2Entry}) {
        EXPECT_EQ(IntProp(d, "Shown"), 1);
        EXPECT_EQ(IntProp(d, "MinScale"), 100);
        EXPECT_EQ(IntProp(d, "MaxScale"), 5000);
        EXPECT_EQ(IntProp(d, "Mode4"), 2);
        EXPECT_EQ(IntProp(d, "SelectionMode"), 4);
        // The descriptions use the first colour transfer of the application's list, with
        // DescrColor as a constant in Mode1 0.
        EXPECT_EQ(Object(d, "Transfer1"), ComPtr<IUnknown>(App->ColorTransfers->GetItem(0)->Transfer).get());
        EXPECT_EQ(IntProp(d, "Mode1"), 0);
        EXPECT_EQ(IntProp(d, "Value1"), 0xFF);
        EXPECT_TRUE(d->getProperty(QStringLiteral("ColorFromSymbol")).AsBoolean());
        EXPECT_FALSE(d->getProperty(QStringLiteral("Transparent")).AsBoolean());
        EXPECT_EQ(IntProp(d, "Mode2"), 0);
        EXPECT_EQ(IntProp(d, "Value2"), style);
        // 30 is the code that DescriptionAlignment gives for DescrPosition 4.
        EXPECT_EQ(IntProp(d, "Mode6"), 30);
    }
    EXPECT_EQ(IntProp(layer->Description3Entry, "Shown"), 0) << "only DescrCount entries";
    EXPECT_GE(ExpressionID(QStringLiteral("7")), 1) << "the description's expression joins the project's list";

    // Without colour transfers the descriptions take the standard one.
    std::unique_ptr<TColorTransfersList> kept = std::exchange(App->ColorTransfers, std::make_unique<TColorTransfersList>());
    layer->ApplyTableDefinition(layer->DataEntry.query<ITSimpleFeatureTable>(), layer->MainEntry, true, true);
    EXPECT_EQ(Object(layer->DescriptionEntry, "Transfer1"), ComPtr<IUnknown>(App->StdColorTransfer).get());
    App->ColorTransfers = std::move(kept);

    // Only a full request applies them; a closed library warns.
    t->DescrStyleLib = QStringLiteral("/nowhere/closed.tts");
    auto partial = DgnLayer(GEOMTYPE_POINT);
    // A style library that is not open costs one warning when Init applies the whole definition.
    EXPECT_EQ(Posted().size(), 1);
    Mark();
    // With false as the third argument the descriptions are left out: no second warning appears
    // and the entry stays hidden.
    partial->ApplyTableDefinition(partial->DataEntry.query<ITSimpleFeatureTable>(), partial->MainEntry, false, true);
    EXPECT_TRUE(Posted().isEmpty());
    EXPECT_EQ(IntProp(partial->DescriptionEntry, "Shown"), 0);
}

// Handlers on a table of the data tree: columns are checked, descriptions get theirs.
TEST_F(LegendColumnsTest, DefinitionHandlersOnRealColumns)
{
    auto def = std::make_shared<TProjectDef_>();
    // A free table belongs to no database definition and is matched by its name, which suits the
    // GeoPackage table "plain".
    TTableDef_ *t = def->AddFreeTable(1, false, QStringLiteral("plain"));
    App->Project->ProjectDef = def;
    const int plain = App->ColorTransfers->Add(QStringLiteral("Plain"), QString(),
                                               ComPtr<IColorTransfer>(CoMirelColorTransfer::Create()));
    ASSERT_GE(plain, 0);
    t->ViewColorByDef = 2;
    t->ColorTransfer = QStringLiteral("Plain");
    // The column does not exist in "plain". Because this layer has a real table behind it, the
    // handler can check the name and refuse it.
    t->QueryC = QStringLiteral("@NOSUCH");
    t->DescrCount = 1;
    t->DescrStyleLib = App->StyleLibs->GetItem(App->StyleLibs->IndexOfLibrary(App->StdStyleLibrary.get()))->FileName;
    qint32 first = 0, last = -1;
    ComPtr<IUnknown>(App->StdStyleLibrary).query<ITTFTextStyleLibrary>()->getStyleRange(first, last);
    t->DescrStyle = first;
    // Adds a named expression that the description below refers to between angle marks. The
    // handler has to end up with the text "@NAME" and not with the reference.
    App->Project->Expressions1()->Add(QStringLiteral("label"), QStringLiteral("@NAME"), QString());
    t->Description1 = QStringLiteral(">label<");

    Legend->AddDataItem(Items.value(QStringLiteral("plain")));

    TMapLegendItem_ *layer = Legend->ItemByData(Items.value(QStringLiteral("plain")));
    ASSERT_NE(layer, nullptr);
    // Adding the layer has already applied the definition once, with its own warning. The count is
    // taken after that, so the direct call below is measured alone.
    const int before = App->MessageList->Count();
    layer->ApplyTableDefinition(layer->DataEntry.query<ITSimpleFeatureTable>(), layer->MainEntry, true, true);
    ASSERT_EQ(App->MessageList->Count(), before + 1);
    EXPECT_TRUE(App->MessageList->GetItem(0)->Text.contains(QStringLiteral("@NOSUCH")));

    // Value4 of a description entry holds the handler that supplies the text.
    const OleVariant value = layer->DescriptionEntry->getProperty(QStringLiteral("Value4"));
    ASSERT_TRUE(value.IsInterface());
    const ComPtr<IFormixHandler> handler = value.AsUnknown().query<IFormixHandler>();
    ASSERT_TRUE(handler);
    QString text;
    handler->expression(text);
    EXPECT_EQ(text, "@NAME") << "the named expression's text";
    // The handler compiles because "plain" does have the column NAME.
    EXPECT_TRUE(handler->compiled());

    t->QueryC = QStringLiteral("@NAME");
    // The query now names an existing column, so the same layer gets its colour handler and no
    // further message is posted.
    layer->ApplyTableDefinition(layer->DataEntry.query<ITSimpleFeatureTable>(), layer->MainEntry, true, false);
    EXPECT_EQ(App->MessageList->Count(), before + 1);
    const OleVariant colour = layer->MainEntry->getProperty(QStringLiteral("Value1"));
    ASSERT_TRUE(colour.IsInterface());
    EXPECT_TRUE(colour.AsUnknown().query<IFormixHandler>());
    EXPECT_EQ(IntProp(layer->MainEntry, "Mode1"), 8);
}

TEST(ProjectDefTableSymbols, DefinedOnlyWhenUsedOrShownByDefinition)
{
    TProjectDef_ def;
    // The pattern has to match the file "map.DGN" used below, so file names are compared with
    // wildcards and without regard to case; the same goes for "Roads" and "roads".
    TDatabaseDef_ *db = def.AddDatabase(QStringLiteral("*.dgn"));
    // A symbol counts as defined when its use flag is set or when the definition shows it. Border
    // symbols follow the same rule but belong to areas, so the rows with geometry 1 give none even
    // when the flag is set.
    const struct {
        qint32 Geometry;
        bool Use;
        qint32 ViewByDef;
        bool Defined, BorderDefined;
    } cases[] = {
        {1, false, 0, false, false}, {1, true, 0, true, false}, {1, false, 1, true, false},
        {3, true, 0, true, true},    {3, false, 2, true, true}, {3, false, 0, false, false},
    };
    for (const auto &c : cases) {
        db->Clear();
        TTableDef_ *t = db->AddTable(c.Geometry, false, QStringLiteral("Roads"));
        // Symbol and border get the same flags, so a difference between the two results can only
        // come from the geometry.
        t->UseSymbol = t->UseBorderSymbol = c.Use;
        t->ViewSymbolByDef = t->ViewBorderSymbolByDef = c.ViewByDef;
        t->Symbol = 7;
        t->SymbolLibrary = QStringLiteral("/lib/a.lib");
        t->BorderSymbol = 9;
        t->BorderSymbolLbr = QStringLiteral("/lib/b.lib");
        const QString file = QStringLiteral("map.DGN"), table = QStringLiteral("roads");
        // The last argument is what the caller gets back when nothing is defined, here -1.
        EXPECT_EQ(def.GetTableSymbol(file, table, c.Geometry, -1), c.Defined ? 7 : -1) << c.Geometry << c.Use;
        EXPECT_EQ(def.GetTableSymbolLibrary(file, table, c.Geometry, QStringLiteral("x")),
                  c.Defined ? QStringLiteral("/lib/a.lib") : QStringLiteral("x"));
        EXPECT_EQ(def.GetBorderSymbol(file, table, -1), c.BorderDefined ? 9 : -1);
        EXPECT_EQ(def.GetBorderSymbolLibrary(file, table, QString()),
                  c.BorderDefined ? QStringLiteral("/lib/b.lib") : QString());
    }
    // No database pattern fits this file, so the caller's default of 3 comes back unchanged.
    EXPECT_EQ(def.GetTableSymbol(QStringLiteral("other.gpkg"), QStringLiteral("roads"), 1, 3), 3) << "no definition";
}

// ---------------------------------------------------------------------------------------------------------------
// Layers drawn by the real map control of a map window

namespace {

// Notes the id of each event the control sends, in order. Draw compares the counts to learn when a
// drawing has ended.
class TDrawSink : public TComObject, public IMirOcxEvents {
public:
    void Invoke(qint32 dispId, QList<OleVariant> &) override { Events.append(dispId); }
    qint32 CountOf(qint32 dispId) const { return qint32(Events.count(dispId)); }
    // Holds the events of the whole test; nothing empties it between two drawings, so the counts
    // are totals.
    QList<qint32> Events;
};

// Uses no control override, so the window gets its real map control and the tests can count
// pixels. A test puts a layer in, sets the view with ShowBox and looks at the picture that Draw
// returns.
class LegendDrawTest : public StartedAppTest {
protected:
    TMapWindow_ *Window = nullptr;
    ComPtr<TDrawSink> Sink;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        App->Options->Common()->SetMapWindowCloseQuery(false);
        Window = App->MapWindows->Add(0);
        ASSERT_NE(Window, nullptr);
        ASSERT_NE(Window->MapOcx(), nullptr);
        // A fixed size makes pixel counts comparable from one drawing to the next within a test.
        Window->MapOcx()->resize(400, 300);
        Window->ChangeCoordSys(1001);
        Sink = MakeCom<TDrawSink>();
        qint32 cookie = 0;
        // The sink is connected before the waiting events are handled. A drawing they start is
        // thus recorded with both its beginning and its end, and the two counts can be compared.
        ASSERT_EQ(Window->Ocx()->Advise(DIID_IMirOcxEvents, ComPtr<IMirOcxEvents>(Sink), cookie), S_OK);
        QCoreApplication::processEvents();
    }

    // The window shows the box with a margin of half its size on every side.
    void ShowBox(double HMin, double VMin, double HMax, double VMax)
    {
        // Cleared first, so that a fit still waiting to be done does not replace the extent set
        // here.
        Window->AutoFitPending = false;
        // For a box from 0 to 100 the margin is 50, and the window shows -50 to 150. The data then
        // fill the middle half in each direction, which leaves the corner free as background for
        // Ink.
        const double h = (HMax - HMin) / 2, v = (VMax - VMin) / 2;
        ASSERT_EQ(Window->SetExtentByCorners(HMin - h, VMin - v, HMax + h, VMax + v), S_OK);
    }

    QImage Draw()
    {
        EXPECT_EQ(Window->Ocx()->Redraw(1), S_OK);
        QElapsedTimer t;
        t.start();
        // Waits while a drawing is running, while more drawings have begun than ended, and until
        // at least one has ended. Events are handled in the loop because the control needs them to
        // finish; after 60 seconds the wait is given up, so that a stuck drawing cannot hang the
        // test.
        while ((Window->MapOcx()->Drawing()
                || Sink->CountOf(MIREVENT_BEFOREDRAW) != Sink->CountOf(MIREVENT_AFTERDRAW)
                || Sink->CountOf(MIREVENT_AFTERDRAW) == 0)
               && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return Window->MapOcx()->Bitmap();
    }

    // Pixels that differ from the background (the corner, outside the data).
    static int Ink(const QImage &Image)
    {
        // An empty picture counts as no ink; reading its corner pixel would be out of range.
        if (Image.isNull())
            return 0;
        // The corner pixel gives the background colour, which holds as long as the view was set
        // with a margin around the data.
        const QRgb background = Image.pixel(0, 0);
        int count = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x)
                count += Image.pixel(x, y) != background;
        return count;
    }

    QString LogText() const
    {
        QFile file(Dir.filePath(QStringLiteral("run.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The mask drops the alpha byte, so Colour is to be given without one, as in 0xFF0000 for red.
    static int OfColour(const QImage &Image, QRgb Colour)
    {
        int count = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x)
                count += (Image.pixel(x, y) & 0xFFFFFF) == Colour;
        return count;
    }
};

} // namespace

TEST_F(LegendDrawTest, AShapefileAndAGeoTiffLayerAreDrawnInTheWindow)
{
    // The area table of a GDAL-made shapefile folder.
    TTestDataBuilder builder(Dir.path());
    ComPtr<ITSimpleFeatureEntry> shapes = CoTSimpleFeatureEntry::Create();
    shapes->setProvider(PROVIDER_SHP);
    shapes->setItemPath(builder.ShapeFolder());
    shapes->setName(QStringLiteral("shp"));
    shapes->connect(1);
    const ComPtr<ITSimpleFeatureTable> areas = shapes->findTableByName(QStringLiteral("areas"));
    ASSERT_TRUE(areas);
    TDataItem_ *db = App->DataTree->ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(shapes));
    TDataItem_ *areaItem = db->AddChild(di_table, ComPtr<IUnknown>(areas));
    double hMin = 0, vMin = 0, hMax = 0, vMax = 0;
    {
        // The extent is taken from the data themselves, so the view fits whatever squares the
        // builder wrote. The block releases the source and its reader before the layer is made.
        const ComPtr<IMRFeatureSource> source = shapes->dataSource().query<IMRFeatureSource>();
        ASSERT_TRUE(source);
        ASSERT_TRUE(source->openReader(areas->tableID())->extent(hMin, vMin, hMax, vMax));
    }

    Window->Legend->AddDataItem(areaItem);

    TMapLegendItem_ *layer = Window->Legend->ItemByData(areaItem);
    ASSERT_NE(layer, nullptr);
    ShowBox(hMin, vMin, hMax, vMax);
    // Kept as the measure for the drawing after the layer has been switched off and on again,
    // which must give exactly the same number of pixels.
    const int drawn = Ink(Draw());
    EXPECT_GT(drawn, 100) << "the four squares fill a part of the window";
    layer->SetVisible(false);
    EXPECT_EQ(Ink(Draw()), 0) << "a layer switched off draws nothing";
    layer->SetVisible(true);
    EXPECT_EQ(Ink(Draw()), drawn);

    // A red GeoTIFF in the same system.
    const QString tiff = Dir.filePath(QStringLiteral("red.tif"));
    {
        InitGdal();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDataset *ds = driver->Create(tiff.toUtf8().constData(), 40, 20, 3, GDT_Byte, nullptr);
        // 40 by 20 pixels of 10 units cover 400 by 200 units, so the raster is twice as wide as
        // high, as the picture is expected to show.
        double transform[6] = {-600000, 10, 0, -1100000, 0, -10};
        ds->SetGeoTransform(transform);
        OGRSpatialReference srs;
        srs.importFromEPSG(5513);
        ds->SetSpatialRef(&srs);
        // The first of the three bands is red. Filling it with 255 and the others with 0 gives one
        // even colour that can be counted exactly.
        for (int band = 1; band <= 3; ++band)
            ds->GetRasterBand(band)->Fill(band == 1 ? 255 : 0);
        GDALClose(ds);
    }
    ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
    raster->setItemPath(tiff);
    raster->setName(QStringLiteral("red"));
    raster->connect(0);
    TDataItem_ *photo = App->DataTree->ProjectItem()->AddChild(di_raster, ComPtr<IUnknown>(raster));
    // The area layer is taken out first, since its pixels would spoil the check that nothing but
    // the raster is drawn.
    Window->Legend->DeleteItem(layer);
    Window->Legend->AddDataItem(photo);
    TMapLegendItem_ *rasterLayer = Window->Legend->ItemByData(photo);
    ASSERT_NE(rasterLayer, nullptr) << LogText().toStdString();
    // The system read from the GeoTIFF must be recognised as the window's own.
    EXPECT_EQ(rasterLayer->MainEntry->getProperty(QStringLiteral("CSID")).AsInteger(), Window->CoordSys);
    const ComPtr<IRaster> object = raster->dataSource().query<IRaster>();
    ASSERT_TRUE(object);
    object->extent(hMin, vMin, hMax, vMax);
    ShowBox(hMin, vMin, hMax, vMax);
    const QImage image = Draw();
    // The raster is drawn as one red rectangle twice as wide as high, and nothing else is drawn.
    QRect box;
    // Joins the red pixels into the smallest rectangle around them. The rectangle alone would also
    // fit scattered pixels, so the count below is compared with its full area.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000)
                box |= QRect(x, y, 1, 1);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GT(box.height(), 20);
    // The tolerance leaves room for the rounding of both sides to whole pixels.
    EXPECT_NEAR(double(box.width()) / box.height(), 2.0, 0.1);
    EXPECT_EQ(OfColour(image, 0xFF0000), box.width() * box.height()) << "the rectangle is filled";
    EXPECT_EQ(Ink(image), OfColour(image, 0xFF0000)) << "nothing but the raster is drawn";
}

TEST_F(LegendDrawTest, DataThatCannotBeDrawnGetsNoLayer)
{
    // A raster the reader refuses stays unconnected, a shapefile table not connected: no layer, one line each.
    const QString broken = Dir.filePath(QStringLiteral("broken.tif"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a raster");
    }
    ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
    raster->setItemPath(broken);
    raster->setName(QStringLiteral("broken"));
    raster->setCaption(QStringLiteral("broken.tif"));
    // Connecting reports the unreadable file by an exception, but the entry itself lives on. It is
    // put into the tree all the same, to be offered to the legend.
    EXPECT_ANY_THROW(raster->connect(0));
    TDataItem_ *photo = App->DataTree->ProjectItem()->AddChild(di_raster, ComPtr<IUnknown>(raster));

    TTestDataBuilder builder(Dir.path());
    ComPtr<ITSimpleFeatureEntry> shapes = CoTSimpleFeatureEntry::Create();
    shapes->setProvider(PROVIDER_SHP);
    shapes->setItemPath(builder.ShapeFolder());
    shapes->setName(QStringLiteral("shp"));
    // With 0 the database is opened and its tables can be found, but the table stays unconnected,
    // which the ASSERT below makes sure of.
    shapes->connect(0);
    const ComPtr<ITSimpleFeatureTable> points = shapes->findTableByName(QStringLiteral("points"));
    ASSERT_TRUE(points);
    // The caption is what the failure line names the data by, so it is set to a known text.
    points->setCaption(QStringLiteral("points"));
    ASSERT_FALSE(points->connected());
    TDataItem_ *db = App->DataTree->ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(shapes));
    TDataItem_ *table = db->AddChild(di_table, ComPtr<IUnknown>(points));

    const ComPtr<IViewColl> coll = Window->Ocx()->SubObject(QStringLiteral("ViewColl")).query<IViewColl>();
    ASSERT_TRUE(coll);
    // The collection's size before the attempts; both must leave it as it is.
    const qint32 entries = coll->Count();
    const struct {
        TDataItem_ *Item;
        const char *Caption;
    } cases[] = {{photo, "broken.tif"}, {table, "points"}};
    for (const auto &c : cases) {
        // AddDataItem turns such data down without writing the Init line itself: after both calls
        // the log holds exactly one, which comes from the direct Init below.
        EXPECT_FALSE(Window->Legend->AddDataItem(c.Item)) << c.Caption;
        // The layer itself refuses such data with its failure line.
        TMapLegendItem_ layer(Window->Legend.get());
        // Init is called directly here, without the legend, so the item that AddDataItem would
        // have set is given by hand.
        layer.DataItem = c.Item;
        EXPECT_FALSE(layer.Init(c.Item->Entry)) << c.Caption;
        const QString line = QStringLiteral("Init (%1) Error: ").arg(QLatin1String(c.Caption));
        EXPECT_EQ(LogText().count(line), 1) << c.Caption << LogText().toStdString();
    }
    EXPECT_EQ(Window->Legend->Count(), 0);
    EXPECT_EQ(coll->Count(), entries);
}
