// Data across the map windows over a started application: showing opened data by kind and option, closing data
// and redrawing afterwards, the table operations, the visibility images and zooming to highlighted objects.
#include "BareAppTest.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "datatree/uDataTree.h"
#include "foundation/uActions.h"
#include "foundation/uImages.h"
#include "foundation/uMirelParams.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uComFactory.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRDataMgr.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "platform/uMessageBus.h"
#include "support/DataFixtures.h"
#include "support/LocalWmsServer.h"
#include "support/TestUi.h"
#include "support/RecordingMapControl.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <gdal_priv.h>

namespace {

// A recording control with a real view collection and a highlight extent the test sets.
class TDataTestControl : public TRecordingMapControl {
public:
    // Registers the collection under VIEWCOLL, so entries that the map windows add through the
    // control land in the same object the tests count through Coll. The cast picks the interface
    // through which it is passed on as IUnknown.
    TDataTestControl()
    {
        Coll = MakeCom<TViewColl>();
        SubObjects[QStringLiteral("VIEWCOLL")] = ComPtr<IUnknown>(static_cast<IViewColl *>(Coll.get()));
    }
    ComPtr<TViewColl> Coll;
    // Off by default, so a window reports no highlighted objects until a test turns this on and
    // fills the four values below.
    bool Highlighted = false;
    double HV = 0, HH = 0, HVS = 0, HHS = 0;
    // Fails without touching the four outputs when nothing is highlighted. Otherwise it gives the
    // minimum corner in v and h and the size in vs and hs; both sizes may be 0 for a point.
    HRESULT HighlightedExtent(double &v, double &h, double &vs, double &hs) override
    {
        if (!Highlighted)
            return E_FAIL;
        v = HV, h = HH, vs = HVS, hs = HHS;
        return S_OK;
    }
    // Compares whole recorded strings, arguments included, so "Redraw(1)" does not count a redraw
    // recorded with another argument.
    int CountOf(const QString &Call) const { return int(Calls.count(Call)); }
};

// Fixture with a started application, a shapefile database holding two tables in the project tree,
// and recording controls in place of the real map control. It starts with no map window; each test
// opens the ones it needs.
class MapWindowsDataTest : public BareAppTest<> {
protected:
    ComPtr<ITSimpleFeatureEntry> Shapes;
    // Plain pointers to the items that AddChild returned. The fixture never deletes them, and a
    // test can use them only after SetUp has run through.
    TDataItem_ *Database = nullptr, *Areas = nullptr, *Lines = nullptr;

    void SetUp() override
    {
        // The order matters: the base sets up first, Start() comes before anything that goes
        // through App, and the control override must be in place before the first window is
        // created.
        BareAppTest::SetUp();
        Start();
        // The tests check exact window counts starting from zero and close windows without anyone
        // to answer a question, so neither automatic windows nor a close query may interfere.
        App->Options->Common()->SetAutoCreatemapWindow(false);
        App->Options->Common()->SetMapWindowCloseQuery(false);
        TMapWindowF::ControlOverride = [](TMirOcxCtr *widget) -> ComPtr<IMirOcxCtr> {
            // The zoom test depends on this size: its expected extents are fitted to a control
            // twice as wide as it is high.
            widget->setFixedSize(960, 480);
            ComPtr<TDataTestControl> control(new TDataTestControl);
            control->Properties[MIRDISPID_HWND] = OleVariant(qint32(WidgetHandle(widget)));
            // The returned pointer takes its own reference to the control before the local one is
            // released at the end of the lambda.
            return ComPtr<IMirOcxCtr>(control.get());
        };

        TTestDataBuilder builder(Dir.path());
        Shapes = CoTSimpleFeatureEntry::Create();
        Shapes->setProvider(PROVIDER_SHP);
        Shapes->setItemPath(builder.ShapeFolder());
        Shapes->setName(QStringLiteral("shp"));
        Shapes->connect(1);
        // Builds the tree as project, database, table. The tests rely on this nesting when they
        // pass the database and expect both of its tables to be affected.
        Database = App->DataTree->ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(Shapes));
        for (const char *name : {"areas", "lines"}) {
            const ComPtr<ITSimpleFeatureTable> table = Shapes->findTableByName(QLatin1String(name));
            ASSERT_TRUE(table) << name;
            (QByteArray(name) == "areas" ? Areas : Lines) = Database->AddChild(di_table, ComPtr<IUnknown>(table));
        }
    }

    TMapWindows_ *Windows() { return App->MapWindows.get(); }
    // The downcast holds only because the override in SetUp makes each control a TDataTestControl.
    // A window created with another control must not be passed here.
    TDataTestControl *ControlOf(TMapWindow_ *Window) { return static_cast<TDataTestControl *>(Window->Ocx().get()); }
    // Opens a window and hands it over with an empty call record. Pending events run first, so
    // that drawing caused by the creation itself is recorded before the clearing and does not add
    // to later counts.
    TMapWindow_ *AddWindow()
    {
        TMapWindow_ *w = Windows()->Add(0);
        // A non-fatal check, because the fatal ASSERT forms can only be used in functions that
        // return void.
        EXPECT_NE(w, nullptr);
        QCoreApplication::processEvents();
        ControlOf(w)->Calls.clear();
        return w;
    }

    // Builds a zero-based variant array, so two objects get the bounds 0 to 1. Each element is
    // stored with the type the array was created with, which is why a varDispatch array queries
    // each object for IDispatch first.
    static OleVariant Array(const QList<ComPtr<IUnknown>> &Objects, quint16 Type = varUnknown)
    {
        OleVariant array = OleVariant::CreateArray(0, qint32(Objects.size()) - 1, Type);
        for (int i = 0; i < Objects.size(); ++i)
            array.PutElement(i, Type == varDispatch ? OleVariant::FromDispatch(Objects[i].query<IDispatch>())
                                                    : OleVariant::FromUnknown(Objects[i]));
        return array;
    }
    // The data tree knows its items from outside by their automation object, so this is what the
    // tests pass as opened data.
    static ComPtr<IUnknown> Intf(TDataItem_ *Item) { return ComPtr<IUnknown>(Item->Automation.get()); }
    static QString EntryName(const ComPtr<IViewEntry> &Entry) { return Entry->getProperty(QStringLiteral("Name")).AsString(); }
    // Gives an empty string when the log cannot be opened, so a check for a message then fails
    // instead of passing unnoticed.
    QString LogText() const
    {
        QFile file(Dir.filePath(QStringLiteral("run.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Showing opened data

TEST_F(MapWindowsDataTest, OpenDataRefusesBadKindsAndVariantsAndFollowsTheOption)
{
    // Kind 2 takes its action from this option, while the negative kinds used further down name
    // the action themselves and bypass it. Action 5 adds to windows of the data's coordinate
    // system, as kind -5 does in a later test.
    App->Options->Common()->SetActionAfterOpenVector(5);
    const OleVariant areas = Array({Intf(Areas)});
    // Kinds 4 and 7 and above are refused at once; a wrong variant type too.
    EXPECT_EQ(Windows()->ActionAfterOpenData(4, areas, OleVariant(), true), E_INVALIDARG);
    EXPECT_EQ(Windows()->ActionAfterOpenData(7, areas, OleVariant(), true), E_INVALIDARG);
    // Action 5 without a window does nothing.
    EXPECT_EQ(Windows()->ActionAfterOpenData(2, areas, OleVariant(), true), 0);
    // The call returned 0, which here means only that nothing failed. The count shows that no
    // window was opened for the data.
    EXPECT_EQ(Windows()->Count(), 0);
    // Option 0: nothing at all.
    App->Options->Common()->SetActionAfterOpenVector(0);
    EXPECT_EQ(Windows()->ActionAfterOpenData(2, areas, OleVariant(), true), 0);
    EXPECT_EQ(Windows()->Count(), 0);

    // Kind -3 opens a new window whatever the option says; it is zoomed to its data and redrawn.
    EXPECT_EQ(Windows()->ActionAfterOpenData(-3, OleVariant::FromUnknown(Intf(Areas)), OleVariant(), true), 0);
    // The option is still 0 from the step above, so this window can only come from the kind. The
    // data was also passed as a single object and not as an array.
    ASSERT_EQ(Windows()->Count(), 1);
    TMapWindow_ *w = Windows()->Items(0);
    ASSERT_EQ(w->Legend->Count(), 1);
    EXPECT_EQ(w->Legend->GetItemByIndex(0)->DataItem, Areas);
    EXPECT_EQ(EntryName(w->Legend->GetItemByIndex(0)->ViewEntry), QStringLiteral("areas"));
    EXPECT_EQ(ControlOf(w)->Coll->Count(), 1);
    // The flag is cleared and exactly one FitAll() is recorded, so the first fit was carried out
    // within the call and is not left for a later redraw.
    EXPECT_FALSE(w->AutoFitPending);
    EXPECT_EQ(ControlOf(w)->CountOf(QStringLiteral("FitAll()")), 1);
    // Redrawn after the fit (a new window also draws once when it is created).
    EXPECT_GT(ControlOf(w)->Calls.lastIndexOf(QStringLiteral("Redraw(1)")),
              ControlOf(w)->Calls.indexOf(QStringLiteral("FitAll()")));

    // Bad data: a single object that is no data-tree item, an integer, an array of another type.
    const ComPtr<IUnknown> stranger(static_cast<IViewEntry *>(new TViewEntry));
    // The variant type is accepted here but the object behind it is not a tree item, hence
    // E_UNEXPECTED. The next two calls fail earlier, on the variant type itself, and return
    // E_INVALIDARG.
    EXPECT_EQ(Windows()->ActionAfterOpenData(-1, OleVariant::FromUnknown(stranger), OleVariant(), true), E_UNEXPECTED);
    EXPECT_EQ(Windows()->ActionAfterOpenData(-1, OleVariant(qint32(3)), OleVariant(), true), E_INVALIDARG);
    EXPECT_EQ(Windows()->ActionAfterOpenData(-1, OleVariant::FromStringList({"areas"}), OleVariant(), true),
              E_INVALIDARG);
    // An array skips the elements that are no items.
    EXPECT_EQ(Windows()->ActionAfterOpenData(-1, Array({stranger, Intf(Lines)}, varDispatch), OleVariant(), true), 0);
    // One layer was there from kind -3, and of the two array elements only the lines table is an
    // item, which gives 1 + 1 = 2. Kind -1 used the window already open.
    EXPECT_EQ(w->Legend->Count(), 2);
    EXPECT_TRUE(LogText().contains(QStringLiteral("ActionAfterOpenData: VT_UNKNOWN")));
    // The logged count is the length of the array, 2, although one of its elements was skipped.
    EXPECT_TRUE(LogText().contains(QStringLiteral("ActionAfterOpenData: VT_DISPATCH or VT_ARRAY Count:2")));
}

TEST_F(MapWindowsDataTest, OpenDataActionsReachTheirWindows)
{
    struct TCase {
        const char *Name;
        qint32 Kind;
        // Windows opened before the call. They keep the lowest indexes, so the expected lists name
        // them first and any new window after them.
        int WindowsBefore;
        bool Refresh;
        int WindowsAfter;
        QList<int> LayersPerWindow;
        // The expected DataRedrawPending of each window: true where layers were added without a
        // redraw, false where the window was redrawn or got no data.
        QList<bool> Pending;
    };
    // In "one new window" the old window keeps 0 layers and stays unmarked while the new one gets
    // both tables. In "a new window per item" the two tables end up in two windows with one layer
    // each.
    const TCase cases[] = {
        {"active window, no window yet", -1, 0, false, 1, {2}, {true}},
        {"all windows", -2, 2, false, 2, {2, 2}, {true, true}},
        {"all windows redrawn", -2, 2, true, 2, {2, 2}, {false, false}},
        {"one new window", -3, 1, false, 2, {0, 2}, {false, true}},
        {"a new window per item", -4, 0, true, 2, {1, 1}, {false, false}},
        {"a database stands for its tables", -3, 0, false, 1, {2}, {true}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Windows()->CloseAll();
        // Runs the events that closing has posted before the count is checked, so that each case
        // starts without windows from the previous one.
        QCoreApplication::processEvents();
        ASSERT_EQ(Windows()->Count(), 0);
        // With the first fit no longer pending, a redraw of these windows depends on the refresh
        // argument alone.
        for (int i = 0; i < c.WindowsBefore; ++i)
            AddWindow()->AutoFitPending = false;
        // The database case passes one object and still expects two layers, one for each of its
        // tables.
        const OleVariant data = QByteArray(c.Name).startsWith("a database") ? Array({Intf(Database)})
                                                                          : Array({Intf(Areas), Intf(Lines)});
        EXPECT_EQ(Windows()->ActionAfterOpenData(c.Kind, data, OleVariant(), c.Refresh), 0);
        // Fatal on purpose: the loop below indexes both the windows and the expected lists by this
        // count.
        ASSERT_EQ(Windows()->Count(), c.WindowsAfter);
        for (int i = 0; i < c.WindowsAfter; ++i) {
            TMapWindow_ *w = Windows()->Items(i);
            EXPECT_EQ(w->Legend->Count(), c.LayersPerWindow[i]) << i;
            EXPECT_EQ(ControlOf(w)->Coll->Count(), c.LayersPerWindow[i]) << i;
            EXPECT_EQ(w->DataRedrawPending, c.Pending[i]) << i;
            if (i < c.WindowsBefore) { // a new window draws once when it is created
                // Two layers are added to each window in the redrawn case, yet one redraw is
                // expected, so the window draws once per call and not once per layer.
                EXPECT_EQ(ControlOf(w)->CountOf(QStringLiteral("Redraw(1)")), c.Refresh ? 1 : 0) << i;
            }
        }
    }
}

TEST_F(MapWindowsDataTest, SameSystemWindowsAndSingleItemsWithoutRecordsWait)
{
    TMapWindow_ *same = AddWindow();
    TMapWindow_ *other = AddWindow();
    // The system is taken from the data itself, and adding 1 for the second window makes sure the
    // two differ whatever the value is.
    same->CoordSys = Areas->GetCSID();
    other->CoordSys = Areas->GetCSID() + 1;
    // The list has three entries but the window gets two layers: the null entry is passed over and
    // does not make the call fail.
    EXPECT_EQ(Windows()->ActionAfterOpenDataItems(-5, {Areas->Automation, Lines->Automation, ComPtr<IMRDataItem>()},
                                                  false),
              0);
    EXPECT_EQ(same->Legend->Count(), 2);
    EXPECT_TRUE(same->DataRedrawPending);
    EXPECT_EQ(other->Legend->Count(), 0);
    EXPECT_FALSE(other->DataRedrawPending);
    // Draws the windows that are marked as pending and leaves the others alone, so only the first
    // window records a redraw.
    Windows()->RefreshChanged();
    EXPECT_EQ(ControlOf(same)->CountOf(QStringLiteral("Redraw(1)")), 1);
    EXPECT_EQ(ControlOf(other)->CountOf(QStringLiteral("Redraw(1)")), 0);

    // A single item in the active window is drawn at once only when it has records: a raster has none known.
    other->AutoFitPending = false;
    ControlOf(other)->Calls.clear();
    const QString tif = TTestDataBuilder(Dir.path()).GeoTiff();
    ComPtr<IUnknown> entry;
    TDataItem_ *raster = App->DataTree->OpenRaster(tif, true, entry, -1);
    ASSERT_NE(raster, nullptr);
    // The active window is asked for and not assumed. Its earlier calls may still be recorded, so
    // the check below compares with a count taken just before the call.
    TMapWindow_ *active = App->ActiveMapWindow();
    ASSERT_NE(active, nullptr);
    active->DataRedrawPending = false;
    const int before = ControlOf(active)->CountOf(QStringLiteral("Redraw(1)"));
    EXPECT_EQ(Windows()->ActionAfterOpenData(-1, OleVariant::FromUnknown(Intf(raster)), OleVariant(), true), 0);
    EXPECT_NE(active->Legend->ItemByData(raster), nullptr);
    EXPECT_EQ(ControlOf(active)->CountOf(QStringLiteral("Redraw(1)")), before);
    // Although a refresh was requested, the layer is only marked. The redraw is postponed, not
    // lost.
    EXPECT_TRUE(active->DataRedrawPending);
}

TEST_F(MapWindowsDataTest, AServersTableAddedWhileItsServerHoldsItsFeaturesIsDrawnAtOnce)
{
    // The server holds every GetFeature until it is released: the table's count is unknown when it is added to the
    // active window, which neither waits for the server nor leaves the table undrawn; the count answered later is
    // kept for the table.
    const THttpTimeout timeout(60);
    TLocalWmsServer server;
    ASSERT_NE(server.Port(), 0);
    server.HoldFeaturesFor(20000); // a call that waits for the server returns only then
    // Connecting and finding the table work while the server holds back, because only the feature
    // requests are held.
    ComPtr<ITSimpleFeatureEntry> wfs = CoTSimpleFeatureEntry::Create();
    wfs->setProvider(PROVIDER_WFS);
    wfs->setItemPath(QStringLiteral("http://127.0.0.1:%1/wfs?").arg(server.Port()));
    wfs->setName(QStringLiteral("wfs"));
    wfs->connect(1);
    TDataItem_ *database = App->DataTree->ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(wfs));
    const ComPtr<ITSimpleFeatureTable> table = wfs->findTableByName(QStringLiteral("t:towns"));
    ASSERT_TRUE(table);
    TDataItem_ *towns = database->AddChild(di_table, ComPtr<IUnknown>(table));
    // True for the table that a server provides, but neither for a table from a file nor for the
    // database item above the server's table.
    EXPECT_TRUE(towns->ServerTable());
    EXPECT_FALSE(Areas->ServerTable());
    EXPECT_FALSE(database->ServerTable());

    AddWindow()->AutoFitPending = false;
    TMapWindow_ *active = App->ActiveMapWindow();
    ASSERT_NE(active, nullptr);
    active->DataRedrawPending = false;
    const int before = ControlOf(active)->CountOf(QStringLiteral("Redraw(1)"));
    bool answered = false, held = false;
    // The timer fires once events are processed again, so it measures how long the call kept the
    // thread. Had the call waited for the features, the server's deadline would have passed by
    // then and held would be false.
    QTimer::singleShot(0, [&] { answered = true, held = !server.ReleasedAtDeadline(); });
    EXPECT_EQ(Windows()->ActionAfterOpenData(-1, OleVariant::FromUnknown(Intf(towns)), OleVariant(), true), 0);
    EXPECT_TRUE(waitUntil([&] { return answered; }, 30000));
    EXPECT_TRUE(held) << "answered while the server held its features";
    EXPECT_NE(active->Legend->ItemByData(towns), nullptr);
    // Unlike the raster in the previous test, a server table with an unknown count is drawn
    // straight away, exactly once, and leaves no redraw pending.
    EXPECT_EQ(ControlOf(active)->CountOf(QStringLiteral("Redraw(1)")), before + 1);
    EXPECT_FALSE(active->DataRedrawPending);
    // Here -1 stands for a count that is not known yet, as distinct from 0 for an empty table.
    EXPECT_EQ(towns->GetRecordCount(), -1) << "not answered yet";

    // Lets the held requests be answered. The count arrives later through the event loop, so it is
    // polled and not read once.
    server.SetFeatures(TWmsServe::Normal);
    EXPECT_TRUE(waitUntil([&] { return towns->GetRecordCount() == 2; }, 30000));
    // From here on the server gives no answer, so the 2 read below can only be the value stored
    // earlier.
    server.SetFeatures(TWmsServe::Silent);
    EXPECT_EQ(towns->GetRecordCount(), 2) << "kept once answered";
}

// ---------------------------------------------------------------------------------------------------------------
// Closing data

TEST_F(MapWindowsDataTest, ClosingATableTakesItsLayersAndStrayEntriesOut)
{
    TMapWindow_ *w = AddWindow();
    // Both tables go into the window, giving two entries owned by layers. With the two stray ones
    // added below the collection holds 4.
    EXPECT_EQ(Windows()->ActionAfterOpenData(-2, Array({Intf(Areas), Intf(Lines)}), OleVariant(), false), 0);
    TDataTestControl *c = ControlOf(w);
    // An attribute window's selection of the table drawn in this window: an entry of the table no layer owns.
    const ComPtr<IViewEntry> selection = CoViewEntry::Create();
    selection->setProperty(QStringLiteral("Name"), OleVariant(QStringLiteral("areas")));
    // This link to the table's data entry ties the selection to the table. The second stray entry
    // has only a name and no such link.
    selection->setProperty(QStringLiteral("DataEntry"), OleVariant::FromUnknown(Areas->Entry));
    c->Coll->Add(-1, selection);
    // Another table's name differing only in case stays.
    const ComPtr<IViewEntry> other = CoViewEntry::Create();
    other->setProperty(QStringLiteral("Name"), OleVariant(QStringLiteral("AREAS")));
    c->Coll->Add(-1, other);
    ASSERT_EQ(c->Coll->Count(), 4);

    Windows()->RemoveClosedData(Areas->Automation);
    // Of the four entries the layer's own and the selection are gone, although no legend layer
    // owned the selection. The lines layer and the entry named "AREAS" remain, in their old order.
    ASSERT_EQ(w->Legend->Count(), 1);
    EXPECT_EQ(w->Legend->GetItemByIndex(0)->DataItem, Lines);
    ASSERT_EQ(c->Coll->Count(), 2);
    EXPECT_EQ(EntryName(c->Coll->Item(OleVariant(0))), QStringLiteral("lines"));
    EXPECT_EQ(c->Coll->Item(OleVariant(1)).get(), other.get());
    // Two entries were removed, but the control is told once for the whole removal.
    EXPECT_EQ(c->CountOf(QStringLiteral("EntriesChanged(%1)").arg(MIRCHANGE_REMOVED)), 1);
    // The test still holds this entry, so it outlives its removal. Its link is emptied so that it
    // does not go on referring to the closed table.
    EXPECT_TRUE(selection->getProperty(QStringLiteral("DataEntry")).IsEmpty());

    // Closing the database takes the layers of its tables.
    Windows()->RemoveClosedData(Database->Automation);
    EXPECT_EQ(w->Legend->Count(), 0);
    // The remaining entry is the "AREAS" one, which belongs to no table of the database.
    EXPECT_EQ(c->Coll->Count(), 1);
}

TEST_F(MapWindowsDataTest, RedrawAfterClosingDataFollowsTheOption)
{
    TMapWindow_ *first = AddWindow();
    TMapWindow_ *second = AddWindow();
    for (TMapWindow_ *w : {first, second})
        w->AutoFitPending = false;
    // Marks both windows as waiting for a redraw and empties their records, so each option starts
    // from the same state and the counts apply to that option alone.
    const auto prepare = [&] {
        for (TMapWindow_ *w : {first, second}) {
            w->DataRedrawPending = true;
            ControlOf(w)->Calls.clear();
        }
    };
    const auto redraws = [&](TMapWindow_ *w) { return ControlOf(w)->CountOf(QStringLiteral("Redraw(1)")); };

    prepare();
    // Option 0 drops the marks without drawing. The RefreshChanged() that follows proves it, as it
    // would draw any window still marked.
    App->Options->Common()->SetActionAfterCloseData(0);
    Windows()->RefreshAfterCloseData();
    Windows()->RefreshChanged();
    for (TMapWindow_ *w : {first, second}) {
        EXPECT_FALSE(w->DataRedrawPending);
        EXPECT_EQ(redraws(w), 0);
    }

    prepare();
    // Option 1 draws the active window only. The other keeps its mark, so a later refresh can
    // still bring it up to date.
    App->Options->Common()->SetActionAfterCloseData(1);
    TMapWindow_ *active = App->ActiveMapWindow();
    ASSERT_NE(active, nullptr);
    TMapWindow_ *inactive = active == first ? second : first;
    Windows()->RefreshAfterCloseData();
    EXPECT_EQ(redraws(active), 1);
    EXPECT_FALSE(active->DataRedrawPending);
    EXPECT_EQ(redraws(inactive), 0);
    EXPECT_TRUE(inactive->DataRedrawPending);

    prepare();
    // Option 2 draws both windows, once each, and clears their marks.
    App->Options->Common()->SetActionAfterCloseData(2);
    Windows()->RefreshAfterCloseData();
    for (TMapWindow_ *w : {first, second}) {
        EXPECT_FALSE(w->DataRedrawPending);
        EXPECT_EQ(redraws(w), 1);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Table and transfer operations

TEST_F(MapWindowsDataTest, TableOperationsSucceedWhenOneWindowDoes)
{
    // The table is addressed as database name, dot, table name, with the names given in SetUp.
    const OleVariant table(QStringLiteral("shp.areas"));
    EXPECT_EQ(Windows()->DefaultViewForTable(0, table), 1); // no window
    TMapWindow_ *without = AddWindow();
    EXPECT_EQ(Windows()->DefaultViewForTable(0, table), 1); // the window does not show the table
    TMapWindow_ *with = AddWindow();
    with->Legend->AddData(Areas->Automation);
    // The first window still does not show the table. One window that succeeds is enough for the
    // result 0, and 1 means that none did.
    EXPECT_EQ(Windows()->DefaultViewForTable(0, table), 0);
    EXPECT_EQ(Windows()->DefaultViewForTable(0, OleVariant(1.5)), 1); // every window refuses the argument
    Q_UNUSED(without);

    // Transfers: none used without windows' layers using them; a layer's entry drawing with one is found.
    const ComPtr<IUnknown> transfer(static_cast<IViewEntry *>(new TViewEntry));
    EXPECT_FALSE(Windows()->UsesColorTransfer(transfer));
    // The transfer is found through this property of a layer's entry. The object is a plain view
    // entry, since only its identity matters here.
    with->Legend->GetItemByIndex(0)->ViewEntry->setProperty(QStringLiteral("Transfer1"),
                                                            OleVariant::FromUnknown(transfer));
    EXPECT_TRUE(Windows()->UsesColorTransfer(transfer));
    // Use as a colour transfer does not count as use as a symbol transfer, even for the same
    // object.
    EXPECT_FALSE(Windows()->UsesSymbolTransfer(transfer));

    // The walks reach every window's layers: hiding the table's layers, renaming the table in the views, the
    // legend bracket.
    const ComPtr<IViewEntry> entry = with->Legend->GetItemByIndex(0)->ViewEntry;
    // The database is passed to hide the layer and the table to show it again, so both levels of
    // the tree reach the same entry.
    Windows()->SetVisibleForData(Database->Automation, false);
    EXPECT_EQ(entry->getProperty(QStringLiteral("Shown")).AsInteger(), 0);
    Windows()->SetVisibleForData(Areas->Automation, true);
    EXPECT_EQ(entry->getProperty(QStringLiteral("Shown")).AsInteger(), 1);
    Windows()->RenameTableInViews(QStringLiteral("areas"), QStringLiteral("parcels"));
    EXPECT_EQ(EntryName(entry), QStringLiteral("parcels"));
    Windows()->BeginLegendUpdate();
    // The bracket raises the counter of each legend by one, 1 + 1 = 2. Each begin needs its end,
    // or the counters would not return to 0.
    EXPECT_EQ(without->Legend->UpdateCount + with->Legend->UpdateCount, 2);
    Windows()->EndLegendUpdate();
    EXPECT_EQ(without->Legend->UpdateCount + with->Legend->UpdateCount, 0);

    // Adding to one window by its automation twin; an unknown twin adds nothing.
    EXPECT_TRUE(Windows()->AddDataToWindow(ComPtr<IUnknown>(without->Twin.get()), Lines->Automation));
    EXPECT_EQ(without->Legend->Count(), 1);
    // The object is valid but is not the twin of any window, so the call returns false.
    EXPECT_FALSE(Windows()->AddDataToWindow(transfer, Lines->Automation));
}

// ---------------------------------------------------------------------------------------------------------------
// Visibility images

TEST_F(MapWindowsDataTest, VisibilityCommandsShowTheActiveLegendsState)
{
    // The catalogue and the action list are created only if the started application has none, so
    // existing ones are kept.
    if (!App->ImageCatalogue) {
        App->ImageCatalogue = std::make_unique<TImageList_>();
        App->ImageCatalogue->SetPathResolver(RecKernel->substPathManager());
    }
    if (!App->ActionList)
        App->ActionList = std::make_unique<TActions_>();
    // One picture serves for all nine catalogue names, three kinds times three states. The test
    // compares the names given to the actions, not what the pictures show.
    const QString png = Dir.filePath(QStringLiteral("image.png"));
    QImage(16, 16, QImage::Format_ARGB32).save(png);
    for (const char *suffix : {"_view", "_not", "_yes"})
        for (const char *prefix : {"_area", "_line", "_mapSheet"})
            ASSERT_NE(App->ImageCatalogue->AddImage(QLatin1String(prefix) + QLatin1String(suffix), png, false, {}),
                      nullptr);
    QDomDocument doc;
    doc.setContent(QStringLiteral("<Actions>"
                                  "<Action Name='visArea'><OwnerChangeImage ID='imageVisibleArea'/></Action>"
                                  "<Action Name='visLine'><OwnerChangeImage ID='imageVisibleLine'/></Action>"
                                  "<Action Name='visSheet'><OwnerChangeImage ID='imageVisibleMapSheet'/></Action>"
                                  "<Action Name='visOther'><OwnerChangeImage ID='imagevisiblearea'/></Action>"
                                  "</Actions>"));
    App->ActionList->LoadFromNodeList(doc.elementsByTagName(QStringLiteral("Action")));
    // A missing action gives "(none)", which keeps it apart from an action that exists but has no
    // image, as expected of visOther.
    const auto image = [&](const char *name) {
        TAction_ *a = App->ActionList->FindAction(QLatin1String(name));
        return a ? a->Image : QStringLiteral("(none)");
    };

    // Without a map window: every one "_view"; an identifier of another case is not one of them.
    Windows()->UpdateVisibilityImages(QStringLiteral("imageVisibleArea"));
    EXPECT_EQ(image("visArea"), QStringLiteral("_area_view"));
    // Only the area identifier was passed to the update, but the line and sheet actions are
    // expected to show their "_view" image as well.
    EXPECT_EQ(image("visLine"), QStringLiteral("_line_view"));
    EXPECT_EQ(image("visSheet"), QStringLiteral("_mapSheet_view"));
    EXPECT_EQ(image("visOther"), QString());

    TMapWindow_ *w = AddWindow();
    // The state selects the ending of the image name: -1 gives "_not" and 1 gives "_yes". The
    // value 7 below matches none, so the sheet action keeps the "_mapSheet_view" from the step
    // before.
    w->Legend->VisibleAreas = -1;
    w->Legend->VisibleLines = 1;
    w->Legend->VisibleMapSheets = 7; // no state of the three: the image stays
    Windows()->UpdateAllVisibilityImages(w);
    EXPECT_EQ(image("visArea"), QStringLiteral("_area_not"));
    EXPECT_EQ(image("visLine"), QStringLiteral("_line_yes"));
    EXPECT_EQ(image("visSheet"), QStringLiteral("_mapSheet_view"));
}

// ---------------------------------------------------------------------------------------------------------------
// Zoom to highlighted objects

TEST_F(MapWindowsDataTest, ZoomToHighlightedBoxesMarginsAndFits)
{
    struct TCase {
        const char *Name;
        qint32 CoordSys;
        // The highlighted box as its minimum corner, vertical then horizontal, followed by its
        // size in the same order. The expected SetExtent text uses this order too.
        double V, H, VS, HS;
        const char *Extent;
    };
    // Margin 20 %, control 960 x 480.
    const TCase cases[] = {
        // A point in a projected system: 5 x 5 about it, 6 x 6 with the margin, 6 x 12 fitted.
        {"projected point", 1000, 1000, 2000, 0, 0, "SetExtent(997,1994,6,12,0)"},
        {"geographic point", 2001, 50, 14, 0, 0, "SetExtent(49.999973,13.999946,5.4e-05,0.000108,0)"},
        // A horizontal line: its height becomes a tenth of its width (from its minimum up); the box is wider than
        // the control, so the height grows about the centre.
        {"horizontal line", 1000, 100, 200, 0, 100, "SetExtent(75,190,60,120,0)"},
    };
    // For the line case, 0 x 100 becomes 10 x 100 from 100 to 110, and the margin makes it 12 x
    // 120 starting at 99 and 190. The control is 2:1, so the height grows to 60 about the centre
    // 105, which gives 75.
    TMapWindow_ *w = AddWindow();
    TMapWindow_ *none = AddWindow(); // no highlighted objects: its view stays
    TMapWindow_ *empty = AddWindow(); // no view entries: skipped
    w->Legend->AddData(Areas->Automation);
    none->Legend->AddData(Areas->Automation);
    // Turned on so that only the lack of entries can explain why this window is skipped. The
    // window before it has a layer but reports no extent, which covers the other reason.
    ControlOf(empty)->Highlighted = true;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TDataTestControl *control = ControlOf(w);
        // The system decides how large a box is put around a point: 5 units in system 1000, but
        // 4.5e-05 in system 2001, which becomes 5.4e-05 with the margin.
        w->CoordSys = c.CoordSys;
        control->Highlighted = true;
        control->HV = c.V, control->HH = c.H, control->HVS = c.VS, control->HHS = c.HS;
        // Removes what adding the layers and the previous case recorded, so an old SetExtent
        // cannot satisfy the check.
        for (TMapWindow_ *x : {w, none, empty})
            ControlOf(x)->Calls.clear();
        Windows()->ZoomToHighlighted();
        EXPECT_TRUE(control->Calls.contains(QLatin1String(c.Extent))) << control->Calls.join(' ').toStdString();
        EXPECT_EQ(control->CountOf(QStringLiteral("Redraw(1)")), 1);
        // Windows without a new extent are not redrawn either, so their view and their drawing
        // stay as they were.
        for (TMapWindow_ *x : {none, empty}) {
            EXPECT_FALSE(ControlOf(x)->Calls.join(' ').contains(QLatin1String("SetExtent")));
            EXPECT_EQ(ControlOf(x)->CountOf(QStringLiteral("Redraw(1)")), 0);
        }
    }
}

} // namespace
