// The automation twins of the transfer lists and their items, of the style-library list and its entries, and of the
// legend members that reach them, over a started application; late bound by name; over the bus with mirelctl.
#include "../app/FeatureSource.h"
#include "../app/StartedAppTest.h"

#include "BusAppFixture.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uMapLegendAuto.h"
#include "automation/uMapWindowAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "automation/uStyleLibsAuto.h"
#include "automation/uTransfersAuto.h"
#include "foundation/uActions.h"
#include "mapwindows/fMapWindow.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRTransfers.h"
#include "support/DataFixtures.h"

#include <QCoreApplication>

namespace {

// Packs the values into a one-dimensional variant array whose element type is Type. The elements
// must already carry that type, so the callers below pair FromI4 with VT_I4, FromDouble with VT_R8
// and FromString with VT_BSTR.
OleVariant TransfersTestArray(quint16 Type, const QList<OleVariant> &Values)
{
    // The bounds are inclusive: three values give 0 to 2, and an empty list gives an upper bound
    // of -1.
    OleVariant array = OleVariant::CreateArray(0, qint32(Values.size()) - 1, Type);
    for (int i = 0; i < Values.size(); ++i)
        array.PutElement(i, Values[i]);
    return array;
}

// Serves for class values and for colours alike, since the interface takes both as VT_I4 arrays; a
// colour such as 0xFF0000 fits a qint32.
OleVariant I4s(const QList<qint32> &Values)
{
    QList<OleVariant> v;
    for (qint32 x : Values)
        v << OleVariant::FromI4(x);
    return TransfersTestArray(VT_I4, v);
}

// The VT_R8 counterpart of I4s. It supplies sound range bounds, and also the wrongly typed arrays
// that the refusal cases need.
OleVariant R8s(const QList<double> &Values)
{
    QList<OleVariant> v;
    for (double x : Values)
        v << OleVariant::FromDouble(x);
    return TransfersTestArray(VT_R8, v);
}

OleVariant Strs(const QStringList &Values)
{
    QList<OleVariant> v;
    for (const QString &x : Values)
        v << OleVariant::FromString(x);
    return TransfersTestArray(VT_BSTR, v);
}

// Starts the application for each test and holds its four list interfaces. The tests act through
// these and check the outcome on the application's own objects under App, so both sides of a twin
// are compared.
class TransfersAutoTest : public StartedAppTest {
protected:
    ComPtr<IMRColorTransfers> Colors;
    ComPtr<IMRSymbolTransfers> Symbols;
    ComPtr<IMRStyleTransfers> Styles;
    ComPtr<IMRStyleLibs> StyleLibs;

    // The order matters: the base set-up comes first, then the application starts, and after that
    // Automation can hand out the lists. A failed ASSERT returns from this function at once, which
    // is why a derived SetUp has to test HasFatalFailure before it goes on.
    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        ASSERT_EQ(Automation->get_colorTransfers(Colors), S_OK);
        ASSERT_EQ(Automation->get_symbolTransfers(Symbols), S_OK);
        ASSERT_EQ(Automation->get_styleTransfers(Styles), S_OK);
        ASSERT_EQ(Automation->get_styleLibs(StyleLibs), S_OK);
        ASSERT_TRUE(Colors && Symbols && Styles && StyleLibs);
    }
    // The references are dropped before the base tear-down runs, so the fixture itself keeps no
    // list interface past that point.
    void TearDown() override
    {
        Colors = nullptr;
        Symbols = nullptr;
        Styles = nullptr;
        StyleLibs = nullptr;
        StartedAppTest::TearDown();
    }

    // Starts at -1 so that a call which leaves the count untouched cannot pass for an empty list.
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    qint32 ColorCount()
    {
        qint32 count = -1;
        EXPECT_EQ(Colors->get_Count(count), S_OK);
        return count;
    }
    // A table transfer of three integer values; RetValue.
    HRESULT CreateTable(const QString &Name, ComPtr<IMRColorTransferItem> &Item)
    {
        // Each call answers twice: the method's own HRESULT, expected to be S_OK even for refused
        // input, and the RetValue written to ret. The odd start value -7 is neither 0 nor
        // E_INVALIDARG, so a RetValue that was never written shows up.
        HRESULT ret = -7;
        // The three arrays run in parallel: 1 is "a" in 0xFF, 2 is "b" in 0xFF00, 3 is "c" in
        // 0xFF0000. The single colour 0x808080 is what values outside the table get.
        EXPECT_EQ(Colors->createTableTransfer(Name, QStringLiteral("three"), I4s({1, 2, 3}),
                                              Strs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
                                              I4s({0xFF, 0xFF00, 0xFF0000}), 0x808080, Item, ret),
                  S_OK);
        return ret;
    }
};

// Creates one sound table, then sends inputs that each break one rule and must leave the list as
// it was, then does the same in short for ranges. Success is read from RetValue 0, a new item and
// a count one higher.
TEST_F(TransfersAutoTest, ColorTransfersCreateTablesAndRangesOnlyFromSoundInput)
{
    // The count is taken as a baseline because the list need not be empty in a new project; the
    // checks below are relative to it.
    const qint32 before = ColorCount();
    ComPtr<IMRColorTransferItem> item;
    ASSERT_EQ(CreateTable(QStringLiteral("Classes"), item), 0);
    ASSERT_TRUE(item);
    EXPECT_EQ(ColorCount(), before + 1);
    TColorTransferItem *made = item->ColorTransferItem();
    ASSERT_TRUE(made);
    // The mask keeps bits 0x20, 0x10 and 0x02. A table by variant gives 0x12, that is 0x10 with
    // 0x02, while the range further down gives 0x22, that is 0x20 with 0x02; so 0x02 is common to
    // both and the other two bits tell the kinds apart.
    EXPECT_EQ(made->GetFlags() & 0x32, 0x12);
    const ComPtr<IColorTransfer> transfer = made->Transfer;
    // Value 2 is the second entry and gets the second colour. Value 9 is not in the table and
    // falls back to the default colour on the next line.
    EXPECT_EQ(transfer->colorOf(OleVariant::FromI4(2)), TColor(0xFF00));
    EXPECT_EQ(transfer->colorOf(OleVariant::FromI4(9)), TColor(0x808080));

    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Each row spoils one argument and keeps the others sound, so a refusal can be put down to the
    // rule in its label. The second row relies on "Classes" having been created above.
    const struct {
        const char *Name;
        QString Transfer;
        OleVariant Values, Descriptions, Colors;
    } refused[] = {
        {"3 values, 2 colours", QStringLiteral("T1"), I4s({1, 2, 3}), Strs(abc), I4s({1, 2})},
        {"a used name in another case", QStringLiteral("CLASSES"), I4s({1, 2, 3}), Strs(abc), I4s({1, 2, 3})},
        {"an empty name", QStringLiteral("  "), I4s({1, 2, 3}), Strs(abc), I4s({1, 2, 3})},
        {"descriptions not texts", QStringLiteral("T2"), I4s({1, 2, 3}), I4s({1, 2, 3}), I4s({1, 2, 3})},
        {"colours as doubles", QStringLiteral("T3"), I4s({1, 2, 3}), Strs(abc), R8s({1, 2, 3})},
        {"values not an array", QStringLiteral("T4"), OleVariant::FromI4(1), Strs({QStringLiteral("a")}),
         I4s({1})},
    };
    // ret and none are declared inside the loop so that an E_INVALIDARG from an earlier row cannot
    // satisfy a later one. The count stays at before + 1, the one extra being "Classes".
    for (const auto &c : refused) {
        SCOPED_TRACE(c.Name);
        HRESULT ret = -7;
        ComPtr<IMRColorTransferItem> none;
        EXPECT_EQ(Colors->createTableTransfer(c.Transfer, QString(), c.Values, c.Descriptions, c.Colors, 0, none, ret),
                  S_OK);
        EXPECT_EQ(ret, E_INVALIDARG);
        EXPECT_FALSE(none);
        EXPECT_EQ(ColorCount(), before + 1);
    }

    // Ranges: both bounds of one type; the new item is a range by variant.
    HRESULT ret = -7;
    ComPtr<IMRColorTransferItem> range;
    const QStringList two{QStringLiteral("low"), QStringLiteral("high")};
    // The lower bounds are integers and the upper ones doubles. The lengths agree, so the mixed
    // types are what gets this call refused.
    EXPECT_EQ(Colors->createRangeTransfer(QStringLiteral("Mixed"), QString(), I4s({0, 10}), R8s({10, 20}), Strs(two),
                                          Strs(two), I4s({1, 2}), 0, range, ret),
              S_OK);
    EXPECT_EQ(ret, E_INVALIDARG);
    EXPECT_FALSE(range);
    // Lower and upper bounds are paired by position, giving 0 to 10 in 0xFF and 10 to 20 in
    // 0xFF00. The value 15 checked below falls in the second range.
    EXPECT_EQ(Colors->createRangeTransfer(QStringLiteral("Heights"), QString(), R8s({0, 10}), R8s({10, 20}),
                                          Strs(two), Strs(two), I4s({0xFF, 0xFF00}), 0, range, ret),
              S_OK);
    EXPECT_EQ(ret, 0);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->ColorTransferItem()->GetFlags() & 0x32, 0x22);
    EXPECT_EQ(range->ColorTransferItem()->Transfer->colorOf(OleVariant::FromDouble(15)), TColor(0xFF00));
}

// Looks up one known item by each route and expects the identical twin pointer back, not merely an
// equal item. It ends by renaming the item and deleting it beneath its twin.
TEST_F(TransfersAutoTest, ListsFindTheirItemsByIndexNameIdAndTransfer)
{
    ComPtr<IMRColorTransferItem> made, found;
    ASSERT_EQ(CreateTable(QStringLiteral("Zones"), made), 0);
    const qint32 count = ColorCount();
    // Two items are needed: index 1 is read below, and the name of item 0 has to belong to
    // something other than the new table for the refused rename.
    ASSERT_GE(count, 2);

    // VT_I2 finds nothing, VT_I4 is an index, a text a name in any case; an I4 outside the list fails.
    EXPECT_EQ(Colors->get_Item(OleVariant::FromI2(1), found), S_OK);
    EXPECT_FALSE(found);
    EXPECT_EQ(Colors->get_Item(OleVariant::FromI4(1), found), S_OK);
    EXPECT_EQ(found.get(), ColorTransferItemTwin(App->ColorTransfers->GetItem(1)).get());
    // Valid indexes run from 0 to count - 1, so count is the first one outside. The check accepts
    // any failure code.
    EXPECT_TRUE(FAILED(Colors->get_Item(OleVariant::FromI4(count), found)));
    EXPECT_EQ(Colors->get_Item(OleVariant::FromString(QStringLiteral("zONES")), found), S_OK);
    EXPECT_EQ(found.get(), made.get());
    // Despite its name, this hands back the item and not a position; the same goes for indexOfID
    // and indexOfTransfer below.
    EXPECT_EQ(Colors->indexOfName(QStringLiteral("ZONES"), found), S_OK);
    EXPECT_EQ(found.get(), made.get());

    qint32 id = 0;
    ASSERT_EQ(made->get_iD(id), S_OK);
    EXPECT_EQ(Colors->indexOfID(id, found), S_OK);
    EXPECT_EQ(found.get(), made.get());
    ComPtr<IUnknown> transfer;
    ASSERT_EQ(made->get_transfer(transfer), S_OK);
    EXPECT_EQ(Colors->indexOfTransfer(transfer, found), S_OK);
    EXPECT_EQ(found.get(), made.get());
    // A newly created transfer belongs to no item. The call still succeeds, and since found held
    // the twin from the lookup before, it must clear the output to pass the next check.
    EXPECT_EQ(Colors->indexOfTransfer(ComPtr<IUnknown>(CoTableColorTransferByVariant::Create()), found), S_OK);
    EXPECT_FALSE(found);

    // Names: renaming to a used one is refused; the description goes to the item.
    HRESULT ret = -7;
    QString name;
    // The upper-case form of another item's name counts as taken, so names are compared without
    // regard to case. RetValue 1 means refused and 0 means renamed, while the method itself
    // answers S_OK both times.
    EXPECT_EQ(made->rename(App->ColorTransfers->GetItem(0)->Name.toUpper(), ret), S_OK);
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(made->rename(QStringLiteral("Areas"), ret), S_OK);
    EXPECT_EQ(ret, 0);
    made->get_Name(name);
    EXPECT_EQ(name, QStringLiteral("Areas"));
    EXPECT_EQ(made->put_Description(QStringLiteral("by zone")), S_OK);
    EXPECT_EQ(made->ColorTransferItem()->Description, QStringLiteral("by zone"));

    // A deleted item's twin refuses its members.
    App->ColorTransfers->OnDelete = nullptr;
    // Delete takes a position, so the id is first turned into one. The reference in made keeps the
    // twin alive after its item is gone, which is the state the next checks need.
    App->ColorTransfers->Delete(App->ColorTransfers->IndexOfID(id));
    EXPECT_EQ(made->get_Name(name), E_UNEXPECTED);
    EXPECT_EQ(made->rename(QStringLiteral("x"), ret), E_UNEXPECTED);
    EXPECT_EQ(Colors->indexOfID(id, found), S_OK);
    EXPECT_FALSE(found);
}

// Covers adding to the symbol list, the rule that picks the standard item, and the separation
// between symbol and style twins. The flags on the list's items are set directly, since the test
// needs combinations it controls.
TEST_F(TransfersAutoTest, SymbolTransfersAddAndFindTheStandardItem)
{
    TSymbolTransfersList &list = *App->SymbolTransfers;
    qint32 count = -1;
    ASSERT_EQ(Symbols->get_Count(count), S_OK);
    EXPECT_EQ(count, list.Count());
    // Item 0 must exist besides the one added below: the standard check marks the first item
    // Standard and the last one Protected, and expects the two to be told apart.
    ASSERT_GE(count, 1);

    ComPtr<IMRSymbolTransferItem> added, again, found;
    const ComPtr<IUnknown> table(CoTableSymbolTransferByVariant::Create());
    ASSERT_EQ(Symbols->addTransfer(0, QStringLiteral("Roads"), QStringLiteral("by class"), table, added), S_OK);
    ASSERT_TRUE(added);
    // A new item is appended, so its twin leads to the last position in the list.
    EXPECT_EQ(added->SymbolTransferItem(), list.GetItem(list.Count() - 1));
    EXPECT_TRUE(added->SymbolTransferItem()->Table);
    // "ROADS" collides with "Roads" whatever the first argument is. The refusal shows as an empty
    // item with S_OK, because addTransfer has no RetValue to carry a code.
    for (qint32 flag : {0, 1, 7}) {
        EXPECT_EQ(Symbols->addTransfer(flag, QStringLiteral("ROADS"), QString(),
                                       ComPtr<IUnknown>(CoTableSymbolTransferByVariant::Create()), again),
                  S_OK);
        EXPECT_FALSE(again) << flag;
    }
    // A null transfer under an unused name is refused in the same quiet way: S_OK and no item.
    EXPECT_EQ(Symbols->addTransfer(0, QStringLiteral("Nothing"), QString(), nullptr, again), S_OK);
    EXPECT_FALSE(again);
    ComPtr<IUnknown> iterator;
    EXPECT_EQ(added->get_linesIterator(iterator), S_OK);
    EXPECT_EQ(iterator.get(), ComPtr<IUnknown>(added->SymbolTransferItem()->LinesDraw->Iterator).get());

    // The standard item is the first protected one; the standard bit alone does not make it.
    for (int i = 0; i < list.Count(); ++i)
        list.GetItem(i)->Protected = false;
    // At this point no item is protected, so marking the first one Standard must still yield
    // nothing. Protecting the last item then makes that one the answer, although its Standard bit
    // was not set here.
    list.GetItem(0)->Standard = true;
    EXPECT_EQ(Symbols->get_standardItem(found), S_OK);
    EXPECT_FALSE(found);
    list.GetItem(list.Count() - 1)->Protected = true;
    EXPECT_EQ(Symbols->get_standardItem(found), S_OK);
    EXPECT_EQ(found.get(), added.get());

    // The style list hands out style twins; the symbol list's twins are not found in it.
    qint32 styles = -1;
    ASSERT_EQ(Styles->get_Count(styles), S_OK);
    ASSERT_GE(styles, 1);
    ComPtr<IMRStyleTransferItem> style;
    ASSERT_EQ(Styles->get_Item(OleVariant::FromI4(0), style), S_OK);
    ASSERT_TRUE(style);
    // The style twin of position 0 is found at 0; the symbol twin on the next line is a valid
    // object from another list and gives -1.
    EXPECT_EQ(App->StyleTransfers->IndexOfStyleItemTwin(style.query<IUnknown>()), 0);
    EXPECT_EQ(App->StyleTransfers->IndexOfStyleItemTwin(added.query<IUnknown>()), -1);
    EXPECT_EQ(style->get_iterator(iterator), S_OK);
    EXPECT_TRUE(iterator);
}

// Checks the lookups of the style-library list, then wraps two of its handlers to count what a
// change to an entry sets off.
TEST_F(TransfersAutoTest, StyleLibraryEntriesReportTheirChanges)
{
    qint32 count = -1;
    ASSERT_EQ(StyleLibs->get_Count(count), S_OK);
    ASSERT_GE(count, 1);
    ComPtr<IMRStyleLibsItem> entry, found;
    // Unlike the colour list, which fails for an index equal to its count, this list answers S_OK
    // with an empty entry.
    EXPECT_EQ(StyleLibs->get_Item(OleVariant::FromI4(count), entry), S_OK);
    EXPECT_FALSE(entry);
    // The value 0 would be a valid index, so it is the VT_I2 type that makes this lookup find
    // nothing.
    EXPECT_EQ(StyleLibs->get_Item(OleVariant::FromI2(0), entry), S_OK);
    EXPECT_FALSE(entry);
    ASSERT_EQ(StyleLibs->get_Item(OleVariant::FromI4(0), entry), S_OK);
    ASSERT_TRUE(entry);
    QString name;
    ASSERT_EQ(entry->get_Name(name), S_OK);
    EXPECT_EQ(name, App->StyleLibs->GetItem(0)->Name);
    ComPtr<IUnknown> library;
    ASSERT_EQ(entry->get_StyleLibrary(library), S_OK);
    ASSERT_TRUE(library);
    EXPECT_EQ(StyleLibs->indexOfLibrary(library, found), S_OK);
    EXPECT_EQ(found.get(), entry.get());

    // Both outputs start with values that would fail the checks: the text must be emptied and ret
    // must turn from 0 into E_NOTIMPL, while the call itself still returns S_OK.
    QString styleName = QStringLiteral("x");
    HRESULT ret = 0;
    EXPECT_EQ(StyleLibs->getStyleName(0, name, 1, styleName, ret), S_OK);
    EXPECT_EQ(ret, E_NOTIMPL);
    EXPECT_TRUE(styleName.isEmpty());

    // change: the entry's samples are made again each time; the flags reach the application's handler.
    QList<qint32> flags;
    const auto handler = App->StyleLibs->OnLibraryChanged;
    // The handler is wrapped, not replaced: it records the flags and passes the call on, so the
    // application's own reaction still takes place. The rebuild handler below is treated the same
    // way.
    App->StyleLibs->OnLibraryChanged = [&](TStyleLibsItem *Item, qint32 Flags) {
        flags << Flags;
        handler(Item, Flags);
    };
    int rebuilt = 0;
    const auto rebuild = App->StyleLibs->OnRebuildDraw;
    App->StyleLibs->OnRebuildDraw = [&](int Index) {
        ++rebuilt;
        rebuild(Index);
    };
    EXPECT_EQ(entry->change(0), S_OK);
    EXPECT_EQ(entry->change(1), S_OK);
    // The flags arrive unchanged and in call order. The samples are rebuilt once per call, two in
    // total, for flag 0 as well as for flag 1.
    EXPECT_EQ(flags, QList<qint32>({0, 1}));
    EXPECT_EQ(rebuilt, 2);
    EXPECT_TRUE(App->StyleLibs->GetItem(0)->Draw);
}

// ---------------------------------------------------------------------------------------------------------------
// The legend members that reach the transfers, and the legend late bound by name

class LegendTransfersTest : public TransfersAutoTest {
protected:
    // Plain pointers to tables found in the feature source that SetUp adds; the fixture does not
    // release them.
    TDataItem_ *Points = nullptr, *Areas = nullptr;
    ComPtr<IMapWindow> Window;
    ComPtr<IMapLegend> Legend;

    void SetUp() override
    {
        TransfersAutoTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function. Without this test the code
        // below would go on with interfaces that may be null.
        if (HasFatalFailure())
            return;
        App->Options->Common()->SetMapWindowCloseQuery(false);
        TTestDataBuilder builder(Dir.path());
        TDataItem_ *shapes = AddFeatureSource(*App, PROVIDER_SHP, builder.ShapeFolder(), QStringLiteral("shp"));
        ASSERT_TRUE(shapes);
        Points = shapes->FindTableByName(QStringLiteral("points"));
        Areas = shapes->FindTableByName(QStringLiteral("areas"));
        ASSERT_TRUE(Points && Areas);
        const ComPtr<IMapWindows> windows(App->MapWindows->Twin.get());
        ASSERT_EQ(windows->add(Window), S_OK);
        ASSERT_TRUE(Window);
        // The order fixes the legend: points end up at index 0 and areas at index 1, the last
        // place. The tests on late-bound indexes and on legend commands depend on that.
        for (TDataItem_ *item : {Points, Areas}) {
            HRESULT added = -1;
            ASSERT_EQ(windows->addDataToWindow(Window, item->Automation, added), S_OK);
        }
        ASSERT_EQ(Window->get_legend(Legend), S_OK);
        ASSERT_TRUE(Legend);
    }
    // Releases the legend, then the window, and only then lets the base class drop its lists and
    // tear down.
    void TearDown() override
    {
        Legend = nullptr;
        Window = nullptr;
        TransfersAutoTest::TearDown();
    }
    // Finds the layer's twin through the data it shows. A failed lookup is recorded but does not
    // stop the test, so the result may be empty.
    ComPtr<IMapLegendItem> Layer(TDataItem_ *Item)
    {
        ComPtr<IMapLegendItem> layer;
        EXPECT_EQ(Legend->getItemByData(Item->Automation, layer), S_OK);
        return layer;
    }
};

// Follows one layer from a transfer by field, through calls that must not disturb it, to a
// constant colour and finally to removal. The selector passed to setColorByDBField is a position
// in the application's colour transfer list.
TEST_F(LegendTransfersTest, ColorTransferOfALayerAndTransferSelectorsOutsideTheList)
{
    const ComPtr<IMapLegendItem> points = Layer(Points);
    ASSERT_TRUE(points);
    ComPtr<IMRColorTransferItem> made, used;
    ASSERT_EQ(CreateTable(QStringLiteral("Classes"), made), 0);
    const qint32 index = App->ColorTransfers->IndexOf(made->ColorTransferItem());
    HRESULT ret = -7;
    ASSERT_EQ(points->setColorByDBField(QStringLiteral("ID"), index, ret), S_OK);
    EXPECT_EQ(ret, 0);
    ASSERT_EQ(points->get_colorTransfer(used), S_OK);
    EXPECT_EQ(used.get(), made.get());

    // The put is ignored: the layer keeps the transfer it uses.
    ComPtr<IMRColorTransferItem> other;
    ASSERT_EQ(CreateTable(QStringLiteral("Other"), other), 0);
    EXPECT_EQ(points->put_colorTransfer(other), S_OK);
    points->get_colorTransfer(used);
    EXPECT_EQ(used.get(), made.get());

    // A selector past the list's end changes nothing and still answers 0.
    ASSERT_LT(App->ColorTransfers->Count(), 100);
    EXPECT_EQ(points->setColorByDBField(QStringLiteral("NAME"), 99, ret), S_OK);
    EXPECT_EQ(ret, 0);
    points->get_colorTransfer(used);
    EXPECT_EQ(used.get(), made.get());
    TMapLegendItem_ *layer = points->Item();
    // The refused call named the field NAME, yet the layer still holds ID. Neither the field nor
    // the transfer may change when the selector is out of range.
    EXPECT_EQ(layer->MainEntry->getProperty(QStringLiteral("Value1")).AsString(), QStringLiteral("ID"));

    // A constant colour: no transfer.
    points->setColor(0xFF, ret);
    points->get_colorTransfer(used);
    EXPECT_FALSE(used);
    // A removed layer's twin refuses.
    ASSERT_EQ(points->remove(), S_OK);
    EXPECT_EQ(points->get_colorTransfer(used), E_UNEXPECTED);
}

// Setters that do not suit a layer's kind report RetValue 1 with S_OK and leave the look alone.
// The raster is added here because the fixture supplies just point and area layers.
TEST_F(LegendTransfersTest, LookSettersLeaveRastersAndOtherKindsUnchanged)
{
    TTestDataBuilder builder(Dir.path());
    ComPtr<IMRDataItem> raster;
    ASSERT_EQ(App->DataTree->Automation->addRasterWithCS(builder.GeoTiff(), 1001, 0, raster), S_OK);
    ASSERT_TRUE(raster);
    HRESULT added = -1;
    ASSERT_EQ(ComPtr<IMapWindows>(App->MapWindows->Twin.get())->addDataToWindow(Window, raster, added), S_OK);
    ComPtr<IMapLegendItem> layer;
    ASSERT_EQ(Legend->getItemByData(raster, layer), S_OK);
    ASSERT_TRUE(layer);
    // Kept for comparison, since RetValue 1 alone would not show that the layer's main entry
    // stayed untouched.
    const OleVariant before = layer->Item()->MainEntry->getProperty(QStringLiteral("Value1"));
    HRESULT ret = -7;
    EXPECT_EQ(layer->setColor(0x0000FF, ret), S_OK);
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(layer->Item()->MainEntry->getProperty(QStringLiteral("Value1")), before);
    // Borders: 1 on points, 0 on areas.
    EXPECT_EQ(Layer(Points)->setBorderColor(0x00FF00, ret), S_OK);
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(Layer(Areas)->setBorderColor(0x00FF00, ret), S_OK);
    EXPECT_EQ(ret, 0);
}

// Reaches the legend and a layer through IDispatch as a script would: each name is resolved to an
// id and then invoked. This exercises the name tables as well as the members behind them.
TEST_F(LegendTransfersTest, LegendAndLayersAnswerLateBoundCallsByName)
{
    const ComPtr<IDispatch> legend = Legend.query<IDispatch>();
    ASSERT_TRUE(legend);
    // Resolves the name, then invokes the id with the given kind of access. If no id comes back it
    // returns DISP_E_UNKNOWNNAME, so ids[0] is not read from an empty list.
    const auto call = [](const ComPtr<IDispatch> &Object, const QString &Name, quint16 Flags,
                         QList<OleVariant> Args, OleVariant &Result) {
        QList<qint32> ids;
        EXPECT_EQ(Object->GetIDsOfNames({Name}, ids), S_OK) << Name.toStdString();
        return ids.isEmpty() ? DISP_E_UNKNOWNNAME : Object->Invoke(ids[0], Flags, Args, &Result);
    };
    HRESULT ret = -7;
    ASSERT_EQ(Window->setViewAreas(-1, ret), S_OK);
    // One state is spread over three properties. After setViewAreas(-1) the one ending in N
    // answers 1 and the other two 0; after setViewAreas(1) further down, the one ending in Y
    // answers 1.
    const std::pair<const char *, qint32> states[] = {{"visibleAreas_D", 0}, {"visibleAreas_N", 1}, {"visibleAreas_Y", 0}};
    for (const auto &[name, expected] : states) {
        OleVariant result;
        ASSERT_EQ(call(legend, QLatin1String(name), DISPATCH_PROPERTYGET, {}, result), S_OK) << name;
        EXPECT_EQ(result.AsInteger(), expected) << name;
    }
    Window->setViewAreas(1, ret);
    OleVariant result;
    call(legend, QStringLiteral("visibleAreas_Y"), DISPATCH_PROPERTYGET, {}, result);
    EXPECT_EQ(result.AsInteger(), 1);

    // getItemByIndex by name: the layer's twin; at Count it fails.
    ASSERT_EQ(call(legend, QStringLiteral("getItemByIndex"), DISPATCH_METHOD, {OleVariant::FromI4(1)}, result), S_OK);
    const ComPtr<IMapLegendItem> second = AutoBinding::InterfaceFrom(result).query<IMapLegendItem>();
    ASSERT_TRUE(second);
    // The legend holds two layers, points and areas, so index 2 equals the count and is the first
    // invalid one.
    EXPECT_TRUE(FAILED(call(legend, QStringLiteral("getItemByIndex"), DISPATCH_METHOD, {OleVariant::FromI4(2)}, result)));
    const ComPtr<IDispatch> layer = second.query<IDispatch>();
    // This layer came from index 1; once brought to the front it must report index 0.
    ASSERT_EQ(call(layer, QStringLiteral("bringToFront"), DISPATCH_METHOD, {}, result), S_OK);
    ASSERT_EQ(call(layer, QStringLiteral("Index"), DISPATCH_PROPERTYGET, {}, result), S_OK);
    EXPECT_EQ(result.AsInteger(), 0);
    // A table the legend does not show: RetValue E_INVALIDARG from the map window.
    QList<OleVariant> args{OleVariant::FromI4(0), OleVariant::FromI4(987654)};
    // Invoke succeeds because the method was found and ran; the refusal travels in the result.
    ASSERT_EQ(call(legend, QStringLiteral("defaultViewForTable"), DISPATCH_METHOD, args, result), S_OK);
    EXPECT_EQ(result.AsInteger(), E_INVALIDARG);
}

// Drives the legend through the kernel's named commands. These take no layer argument, so the
// window must be active and the layer selected before the first command is queried.
TEST_F(LegendTransfersTest, LegendCommandsRunOnTheActiveLegendsSelection)
{
    TMapLegend_ *legend = Legend->Legend();
    TMapLegendItem_ *areas = Layer(Areas)->Item();
    ASSERT_TRUE(areas && legend);
    const qint32 last = legend->Count() - 1;
    ASSERT_EQ(areas->Index(), last);
    Window->setActive();
    // Lets pending events be handled before the active window is checked; the commands below work
    // on that window's legend.
    QCoreApplication::processEvents();
    ASSERT_EQ(App->ActiveMapWindow(), Window->MapWindow());
    legend->SetSelected(areas);

    // Each toolbar item of the window finds its command.
    TActions_ *actions = App->Actions();
    ASSERT_TRUE(actions);
    for (const auto &[item, command] : LegendToolbarCommands())
        EXPECT_TRUE(actions->FindAction(command)) << qPrintable(command);

    // State 0 means enabled. The start value -1 makes a query that writes nothing count as
    // disabled.
    const auto enabled = [&](const char *Name) {
        qint32 state = -1;
        EXPECT_EQ(RecKernel->commandEnabled(QLatin1String(Name), state), S_OK) << Name;
        return state == 0;
    };
    const auto run = [&](const char *Name) {
        qint32 result = -1;
        EXPECT_EQ(RecKernel->executeCommand(QLatin1String(Name), 0, result), S_OK) << Name;
        EXPECT_EQ(result, 0) << Name;
    };
    // The last layer: it moves up and to the front, not down.
    EXPECT_TRUE(enabled("legendItemMoveUp"));
    EXPECT_TRUE(enabled("legendItemBringToFront"));
    EXPECT_FALSE(enabled("legendItemMoveDown"));
    EXPECT_FALSE(enabled("legendItemSendToBack"));
    // With two layers last is 1, so the areas layer goes from 1 to 0, back to 1, and to 0 again.
    // The selection has to stay on it throughout, as it is not set again between commands.
    run("legendItemMoveUp");
    EXPECT_EQ(areas->Index(), last - 1);
    run("legendItemSendToBack");
    EXPECT_EQ(areas->Index(), last);
    run("legendItemBringToFront");
    EXPECT_EQ(areas->Index(), 0);
    // The first layer does not move up any more.
    EXPECT_FALSE(enabled("legendItemMoveUp"));
    EXPECT_TRUE(enabled("legendItemMoveDown"));
    run("legendHideSelectedItems");
    EXPECT_FALSE(areas->Visible());
    run("legendDisplaySelectedItems");
    EXPECT_EQ(areas->DefaultVisible, 1);
    const int count = legend->Count();
    // Removes the selected areas layer, so the areas pointer is not used after this. With the
    // selection gone, the same command must report itself disabled.
    run("legendRemoveSelectedItems");
    EXPECT_EQ(legend->Count(), count - 1);
    EXPECT_FALSE(enabled("legendRemoveSelectedItems"));
}

// ---------------------------------------------------------------------------------------------------------------
// Over the bus

class TransfersBusTest : public BusAppTest {};

// Runs mirelctl as a separate process against this application, then checks both its printed
// output and the list in this process.
TEST_F(TransfersBusTest, ATableTransferMadeOverTheBusIsFoundByItsId)
{
    // One command per line. A name given before an equals sign keeps a result, and a dollar sign
    // puts it into a later line. The decimal colours 255, 65280 and 16711680 are 0xFF, 0xFF00 and
    // 0xFF0000, the same as in CreateTable.
    const QByteArray script = "colorTransfers Count\n"
                              "colorTransfers createTableTransfer Bus \"made over the bus\" i4[1,2,3] str[a,b,c] "
                              "i4[255,65280,16711680] 0\n"
                              "t = colorTransfers indexOfName Bus\n"
                              "id = $t iD\n"
                              "colorTransfers indexOfID $id\n"
                              "colorTransfers Count\n";
    const qint32 before = App->ColorTransfers->Count();
    // The argument "-" goes with the script being handed over as the program's input rather than
    // as a file.
    const TProgramRun run = RunProgram(ProgramNextToTests(QStringLiteral("mirelctl")), {QStringLiteral("-")}, script);
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Describe());
    const QString out = QString::fromUtf8(run.Out);
    ASSERT_EQ(App->ColorTransfers->Count(), before + 1) << qPrintable(out);
    // The two Count lines of the script frame the creation, so the output must show the old count
    // and the old count plus one.
    EXPECT_TRUE(out.contains(QStringLiteral("Value = I4 %1").arg(before))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("Value = I4 %1").arg(before + 1))) << qPrintable(out);
    // New items go to the end, so the old count is the index of the new one.
    const TColorTransferItem *item = App->ColorTransfers->GetItem(before);
    EXPECT_EQ(item->Name, QStringLiteral("Bus"));
    EXPECT_EQ(item->GetFlags() & 0x32, 0x12);
    // The item's path comes back from the creation, the lookup by name and the lookup by its id.
    const QString path = Bridge->PathOf(ComPtr<IUnknown>(item->Automation), QStringLiteral(":test"));
    EXPECT_EQ(out.count(path), 3) << qPrintable(out) << qPrintable(path);
}

} // namespace
