// The automation twins of the legend, its layers and the map window's legend members, driven through their
// interfaces over real shapefile layers.
#include "LegendFixture.h"

#include "automation/uMapLegendAuto.h"
#include "automation/uMapWindowAuto.h"
#include "automation/uMapWindowsAuto.h"

#include <gtest/gtest.h>

namespace {

// Checks the automation twins of the legend, its layers and the map window by calling their
// interface methods and comparing the answers with the underlying legend objects. SetUp fills the
// legend with a point, a line and an area layer and takes the legend's twin; ItemTwin hands out
// the twin of one layer. Many calls answer twice: the returned HRESULT tells whether the call
// reached a live object, and an out parameter carries the outcome of the command itself. The tests
// therefore check both, and use twins without an owner or with a removed layer to see
// E_UNEXPECTED.
class LegendAutomationTest : public LegendFixture {
protected:
    // Kept in the order of adding: 0 is the points, 1 the lines, 2 the areas. The list does not
    // follow later moves in the legend, so Layers[0] stays the point layer even when its Index()
    // is 2.
    QList<TMapLegendItem_ *> Layers;
    ComPtr<IMapLegend> Twin;

    void SetUp() override
    {
        LegendFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would go on with a fixture that is not ready.
        if (HasFatalFailure())
            return;
        Layers = AddLayers(Legend, {Points, Lines, Areas});
        Twin = Legend->AutomationTwin;
        ASSERT_TRUE(Twin);
    }

    // Index is the place in Layers, not the current place in the legend. The layer must still
    // exist, so a test that removes one fetches the twin beforehand.
    ComPtr<IMapLegendItem> ItemTwin(int Index) { return Layers[Index]->AutomationTwin; }
};

// Runs each setter against the three layer kinds. The call itself succeeds with S_OK even where
// the kind does not take the change; only the out value tells the difference.
TEST_F(LegendAutomationTest, LookSettersReportWhetherTheLayerKindTakesTheChange)
{
    using Setter = std::function<HRESULT(IMapLegendItem *, HRESULT &)>;
    const struct {
        const char *Name;
        Setter Call;
        // Expected out value per kind: 0 where the change is taken, 1 where the kind has no such
        // property. The point angle, for example, gives 0 on points and 1 on lines and areas.
        HRESULT OnPoints, OnLines, OnAreas;
    } cases[] = {
        {"setColor", [](IMapLegendItem *i, HRESULT &r) { return i->setColor(0x0000FF, r); }, 0, 0, 0},
        {"setBorderColor", [](IMapLegendItem *i, HRESULT &r) { return i->setBorderColor(0x00FF00, r); }, 1, 1, 0},
        {"hideBorder", [](IMapLegendItem *i, HRESULT &r) { return i->hideBorder(r); }, 1, 1, 0},
        {"setPointAngle", [](IMapLegendItem *i, HRESULT &r) { return i->setPointAngle(45.0, r); }, 0, 1, 1},
        {"setPointAngleByDBField",
         [](IMapLegendItem *i, HRESULT &r) { return i->setPointAngleByDBField(QStringLiteral("ID"), r); }, 0, 1, 1},
        // The application's default colour transfer.
        {"setColorByDBField",
         [](IMapLegendItem *i, HRESULT &r) { return i->setColorByDBField(QStringLiteral("ID"), -2, r); }, 0, 0, 0},
        {"setBorderColorByDBField",
         [](IMapLegendItem *i, HRESULT &r) { return i->setBorderColorByDBField(QStringLiteral("ID"), -2, r); }, 1,
         1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const HRESULT expected[] = {c.OnPoints, c.OnLines, c.OnAreas};
        for (int i = 0; i < 3; ++i) {
            // -7 is none of the expected results, so a setter that leaves the out value unwritten
            // fails the comparison.
            HRESULT ret = -7;
            EXPECT_EQ(c.Call(ItemTwin(i).get(), ret), S_OK) << i;
            EXPECT_EQ(ret, expected[i]) << i;
        }
    }
    HRESULT ret = 0;
    // The call is answered with S_OK, while the out value reports that the dialog is not
    // implemented.
    EXPECT_EQ(ItemTwin(0)->saveAsViewStyleByDlg(ret), S_OK);
    EXPECT_EQ(ret, E_NOTIMPL);
}

// Follows the area layer's twin through moves and property changes. Several values are also read
// from the layer object, so that a twin merely remembering what was put would not pass.
TEST_F(LegendAutomationTest, ItemMembersReadAndChangeTheLayer)
{
    const ComPtr<IMapLegendItem> areas = ItemTwin(2);
    qint32 index = -1;
    ASSERT_EQ(areas->get_Index(index), S_OK);
    EXPECT_EQ(index, 2);
    // The area layer goes from index 2 to 0, the top of the legend.
    EXPECT_EQ(areas->bringToFront(), S_OK);
    areas->get_Index(index);
    EXPECT_EQ(index, 0);
    // The first layer does not move up, the last one does not move down.
    EXPECT_EQ(areas->moveUp(), S_OK);
    areas->get_Index(index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(areas->sendToBack(), S_OK);
    areas->get_Index(index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(areas->moveDown(), S_OK);
    areas->get_Index(index);
    EXPECT_EQ(index, 2);
    // From the last place the move does take effect: index 2 becomes 1.
    EXPECT_EQ(areas->moveUp(), S_OK);
    areas->get_Index(index);
    EXPECT_EQ(index, 1);

    ASSERT_EQ(areas->put_Description(QStringLiteral("Parcels")), S_OK);
    QString text;
    areas->get_Description(text);
    EXPECT_EQ(text, QStringLiteral("Parcels"));
    EXPECT_EQ(Layers[2]->Description, QStringLiteral("Parcels"));

    qint32 value = -1;
    areas->get_visible(value);
    EXPECT_EQ(value, 1);
    areas->put_visible(0);
    areas->get_visible(value);
    EXPECT_EQ(value, 0);
    areas->put_Locatable(1);
    areas->get_Locatable(value);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(Layers[2]->Locatable);

    ComPtr<IMRDataItem> data;
    ASSERT_EQ(areas->get_DataItem(data), S_OK);
    EXPECT_EQ(data.get(), Areas->Automation.get());
    ComPtr<IUnknown> entry;
    areas->get_viewEntry(entry);
    // Pointers to different interfaces of one COM object may differ in value, so the entries are
    // compared by object identity and not by address.
    EXPECT_TRUE(SameComObject(entry, ComPtr<IUnknown>(Layers[2]->MainEntry.get())));
    areas->get_dataEntry(entry);
    EXPECT_TRUE(SameComObject(entry, Layers[2]->DataEntry));
}

TEST_F(LegendAutomationTest, RemovedLayerAndGoneLegendAnswerUnexpected)
{
    // Holding the twin here keeps it alive after its layer is removed, which lets the calls below
    // reach a twin without a layer.
    const ComPtr<IMapLegendItem> lines = ItemTwin(1);
    ASSERT_EQ(lines->remove(), S_OK);
    EXPECT_EQ(Legend->Count(), 2);
    QString text;
    qint32 value = 0;
    HRESULT ret = 0;
    EXPECT_EQ(lines->get_Description(text), E_UNEXPECTED);
    EXPECT_EQ(lines->moveUp(), E_UNEXPECTED);
    EXPECT_EQ(lines->remove(), E_UNEXPECTED);
    EXPECT_EQ(lines->get_Index(value), E_UNEXPECTED);
    EXPECT_EQ(lines->setColor(1, ret), E_UNEXPECTED);

    // A twin created on its own has no legend behind it, so even simple reads such as the count
    // answer E_UNEXPECTED.
    const ComPtr<TMapLegend> orphan = MakeCom<TMapLegend>();
    ComPtr<IMapLegendItem> item;
    OleVariant v;
    EXPECT_EQ(orphan->get_Count(value), E_UNEXPECTED);
    EXPECT_EQ(orphan->getItemByIndex(0, item), E_UNEXPECTED);
    EXPECT_EQ(orphan->get_stayOnTop(v), E_UNEXPECTED);
    EXPECT_EQ(orphan->itemVisibleInfo(0, OleVariant(1), value), E_UNEXPECTED);
    EXPECT_EQ(orphan->get_visibleAreas_D(value), E_UNEXPECTED);
}

TEST_F(LegendAutomationTest, LegendFindsAndHandsOutLayerTwins)
{
    qint32 count = 0;
    ASSERT_EQ(Twin->get_Count(count), S_OK);
    EXPECT_EQ(count, 3);
    ComPtr<IMapLegendItem> item, other;
    ASSERT_EQ(Twin->getItemByIndex(1, item), S_OK);
    EXPECT_EQ(item.get(), ItemTwin(1).get());
    // With three layers the valid indices are 0 to 2; one past the end and a negative index give
    // the same error.
    EXPECT_EQ(Twin->getItemByIndex(3, item), DISP_E_BADINDEX);
    EXPECT_EQ(Twin->getItemByIndex(-1, item), DISP_E_BADINDEX);

    Twin->get_itemByData(Areas->Automation, item);
    Twin->getItemByData(Areas->Automation, other);
    EXPECT_EQ(item.get(), ItemTwin(2).get());
    EXPECT_EQ(item.get(), other.get());
    // The database is the parent of the tables and no layer itself. The lookup must also clear
    // item, which still holds the area twin from the call above.
    Twin->get_itemByData(Database->Automation, item);
    EXPECT_FALSE(item);

    Twin->put_selected(ItemTwin(1));
    Twin->get_selected(item);
    EXPECT_EQ(item.get(), ItemTwin(1).get());

    // Flags bit 0 puts the source after the target.
    HRESULT ret = -7;
    // Flags 1 puts the points after the areas: points, lines, areas becomes lines, areas, points,
    // so the point layer ends at index 2.
    ASSERT_EQ(Twin->moveItem(1, ItemTwin(0), ItemTwin(2), ret), S_OK);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(Layers[0]->Index(), 2);

    OleVariant onTop;
    Twin->put_stayOnTop(OleVariant(0));
    Twin->get_stayOnTop(onTop);
    EXPECT_EQ(onTop.VType(), VT_I4);
    // Although 0 was put, the property reads back as the 32-bit integer 1.
    EXPECT_EQ(onTop.AsInteger(), 1);
}

TEST_F(LegendAutomationTest, ResultCodesOfTheLegendMembers)
{
    qint32 table = 0;
    {
        // The inner block drops this reference to the table at once; only its ID is needed for the
        // cases below.
        const ComPtr<ITSimpleFeatureTable> t = Layers[0]->DataEntry.query<ITSimpleFeatureTable>();
        ASSERT_TRUE(t);
        table = t->tableID();
    }
    // Each case spoils one thing only: the first passes a valid table ID, so the refusal comes
    // from the flags alone.
    const struct {
        const char *Name;
        qint32 Flags;
        OleVariant Data;
        HRESULT Expected;
    } properties[] = {
        {"flags other than 0", 1, OleVariant(table), E_INVALIDARG},
        {"a string", 0, OleVariant(QStringLiteral("points")), E_INVALIDARG},
        {"empty", 0, OleVariant(), E_INVALIDARG},
        {"a table without a layer", 0, OleVariant(qint32(987654)), E_INVALIDARG},
    };
    for (const auto &c : properties) {
        SCOPED_TRACE(c.Name);
        HRESULT ret = 0;
        EXPECT_EQ(Twin->propertiesForData(c.Flags, c.Data, ret), S_OK);
        EXPECT_EQ(ret, c.Expected);
    }
    HRESULT ret = 0;
    EXPECT_EQ(Twin->desriptionForSelectedByDialog(0, ret), S_OK);
    EXPECT_EQ(ret, E_NOTIMPL);
    // Reset, because ret still holds E_NOTIMPL from the call before and the next check would pass
    // without being written.
    ret = 0;
    EXPECT_EQ(Twin->symbolSizeForSelected(0, ret), S_OK);
    EXPECT_EQ(ret, E_NOTIMPL);

    // Hides the line layer for the info cases below, where it stands for a layer that is present
    // but not drawn.
    Layers[1]->SetVisible(false);
    const struct {
        const char *Name;
        OleVariant Data;
        // 3 for a drawn layer, 1 for a hidden one and 0 when no layer is found. The variant's type
        // counts too: the valid table ID gives 3 as an integer but 0 as a double.
        qint32 Expected;
    } infos[] = {
        {"table id of a drawn layer", OleVariant(table), 3},
        {"data item of a drawn layer", OleVariant::FromDispatch(ComPtr<IDispatch>(Areas->Automation.get())), 3},
        {"data item of a hidden layer", OleVariant::FromDispatch(ComPtr<IDispatch>(Lines->Automation.get())), 1},
        {"table id without a layer", OleVariant(qint32(987654)), 0},
        {"a string", OleVariant(QStringLiteral("1")), 0},
        {"a double", OleVariant(double(table)), 0},
    };
    for (const auto &c : infos) {
        SCOPED_TRACE(c.Name);
        qint32 info = -1;
        EXPECT_EQ(Twin->itemVisibleInfo(0, c.Data, info), S_OK);
        EXPECT_EQ(info, c.Expected);
    }
}

TEST_F(LegendAutomationTest, DataMembersReachEveryLayerOfTheItem)
{
    HRESULT ret = -7;
    // The database stands for the tables below it, so this one call hides all three layers.
    ASSERT_EQ(Twin->setVisibleForData(Database->Automation, 0, ret), S_OK);
    EXPECT_EQ(ret, 0);
    for (TMapLegendItem_ *layer : Layers)
        EXPECT_FALSE(layer->Visible());
    qint32 found = -1;
    // A non-numeric string such as "yes" is taken as visible; found becomes 1 because a layer
    // shows exactly this data.
    Twin->setVisibleItemByData(Points->Automation, OleVariant(QStringLiteral("yes")), found);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(Layers[0]->Visible());
    // Unlike setVisibleForData, this member does not go down to the tables of the database, so it
    // finds nothing.
    Twin->setVisibleItemByData(Database->Automation, OleVariant(1), found);
    EXPECT_EQ(found, 0);

    OleVariant added;
    // From here on Layers[1] must not be used: its layer has left the legend, and adding the data
    // again makes a new one.
    Twin->removeData(Lines->Automation, ret);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(Legend->Count(), 2);
    ASSERT_EQ(Twin->addData(Lines->Automation, added), S_OK);
    EXPECT_EQ(added.VType(), VT_I4);
    EXPECT_EQ(added.AsInteger(), 1);
    EXPECT_EQ(Legend->Count(), 3);
    Twin->removeData(Database->Automation, ret);
    EXPECT_EQ(Legend->Count(), 0);
}

// Sets each kind's state through the window twin and reads it back through the legend twin and the
// legend's own field.
TEST_F(LegendAutomationTest, MapWindowMembersSetThePerKindStates)
{
    const ComPtr<IMapWindow> window = Window->Twin;
    ASSERT_TRUE(window);
    ComPtr<IMapLegend> legend;
    ASSERT_EQ(window->get_legend(legend), S_OK);
    EXPECT_EQ(legend.get(), Twin.get());

    const struct {
        const char *Name;
        HRESULT (IMapWindow::*Set)(qint32, HRESULT &);
        // The D, N and Y states of the kind.
        HRESULT (IMapLegend::*State[3])(qint32 &);
        // A pointer to a const member: the test reads the field but changes it only through the
        // window twin.
        const qint32 TMapLegend_::*Field;
    } kinds[] = {
        {"areas", &IMapWindow::setViewAreas,
         {&IMapLegend::get_visibleAreas_D, &IMapLegend::get_visibleAreas_N, &IMapLegend::get_visibleAreas_Y},
         &TMapLegend_::VisibleAreas},
        {"points", &IMapWindow::setViewPoints,
         {&IMapLegend::get_visiblePoints_D, &IMapLegend::get_visiblePoints_N, &IMapLegend::get_visiblePoints_Y},
         &TMapLegend_::VisiblePoints},
        {"lines", &IMapWindow::setViewLines,
         {&IMapLegend::get_visibleLines_D, &IMapLegend::get_visibleLines_N, &IMapLegend::get_visibleLines_Y},
         &TMapLegend_::VisibleLines},
        {"texts", &IMapWindow::setViewTexts,
         {&IMapLegend::get_visibleTexts_D, &IMapLegend::get_visibleTexts_N, &IMapLegend::get_visibleTexts_Y},
         &TMapLegend_::VisibleTexts},
        {"binary rasters", &IMapWindow::setViewBinRasters,
         {&IMapLegend::get_visibleBinRasters_D, &IMapLegend::get_visibleBinRasters_N,
          &IMapLegend::get_visibleBinRasters_Y},
         &TMapLegend_::VisibleRastersB},
        {"colour rasters", &IMapWindow::setViewColorRasters,
         {&IMapLegend::get_visibleColorRasters_D, &IMapLegend::get_visibleColorRasters_N,
          &IMapLegend::get_visibleColorRasters_Y},
         &TMapLegend_::VisibleRastersC},
        {"grids", &IMapWindow::setViewGrids,
         {&IMapLegend::get_visibleGrids_D, &IMapLegend::get_visibleGrids_N, &IMapLegend::get_visibleGrids_Y},
         &TMapLegend_::VisibleGrids},
        {"map sheets", &IMapWindow::setViewMapSheets,
         {&IMapLegend::get_visibleMapSheets_D, &IMapLegend::get_visibleMapSheets_N,
          &IMapLegend::get_visibleMapSheets_Y},
         &TMapLegend_::VisibleMapSheets},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.Name);
        // Ends with 0, so no kind stays forced on or off when the next one is tested.
        for (qint32 state : {-1, 1, 0}) {
            HRESULT ret = -1;
            ASSERT_EQ((window.get()->*k.Set)(state, ret), S_OK);
            EXPECT_EQ(ret, 0);
            EXPECT_EQ(Legend->*k.Field, state);
            qint32 d = -1, n = -1, y = -1;
            ASSERT_EQ((Twin.get()->*k.State[0])(d), S_OK);
            ASSERT_EQ((Twin.get()->*k.State[1])(n), S_OK);
            ASSERT_EQ((Twin.get()->*k.State[2])(y), S_OK);
            // Exactly one of the three flags is set. For state 1 the checks below give d = 0 and n
            // = 0, which leaves y = 1.
            EXPECT_EQ(d + n + y, 1);
            EXPECT_EQ(d, state == 0 ? 1 : 0);
            EXPECT_EQ(n, state < 0 ? 1 : 0);
        }
    }
    // All points hidden: the point layer is not drawn.
    HRESULT ret = -7;
    window->setViewPoints(-1, ret);
    EXPECT_FALSE(Layers[0]->Visible());
    EXPECT_EQ(window->saveViewPointsAsDefault(ret), S_OK);
    EXPECT_EQ(ret, 0);
    ret = -7;
    EXPECT_EQ(window->setViewOptionsForTable(0, OleVariant(qint32(987654)), {}, {}, {}, {}, {}, {}, {}, ret), S_OK);
    // The expected value comes from calling the window directly with the same arguments, so the
    // test fixes that the twin passes the result on, not which code it is.
    EXPECT_EQ(ret, Window->SetViewOptionsForTable(0, OleVariant(qint32(987654)), {}, {}, {}, {}, {}, {}, {}));
    const ComPtr<TMapWindows> windows = App->MapWindows->Twin.query<TMapWindows>();
    ASSERT_TRUE(windows);
    ret = -7;
    EXPECT_EQ(windows->setViewOptionsForTable(0, OleVariant(qint32(987654)), {}, {}, {}, {}, {}, {}, {}, ret), S_OK);
    EXPECT_EQ(ret, App->MapWindows->SetViewOptionsForTable(0, OleVariant(qint32(987654)), {}, {}, {}, {}, {}, {},
                                                           {}));

    // A window that is gone answers E_UNEXPECTED.
    const ComPtr<TMapWindow> orphan = MakeCom<TMapWindow>();
    EXPECT_EQ(orphan->setViewAreas(1, ret), E_UNEXPECTED);
    EXPECT_EQ(orphan->zoomToSelectedInLegend(), E_UNEXPECTED);
    EXPECT_EQ(orphan->setViewOptionsForTable(0, {}, {}, {}, {}, {}, {}, {}, {}, ret), E_UNEXPECTED);
}

} // namespace
