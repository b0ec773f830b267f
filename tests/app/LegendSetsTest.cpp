// The view option sets of a layer: what each set changes on the view entries, and sets that change nothing.
#include "LegendFixture.h"

#include "transfers/uSymbolTransfers.h"

namespace {

// Only these properties take part in the before and after comparisons. A change to one that is
// missing here, such as SelectionEntry, goes unnoticed by them and needs its own check.
const char *const LookProperties[] = {"Shown", "Locatable", "MinScale", "MaxScale", "Mode1", "Value1", "Mode2",
                                      "Value2", "Mode3", "Value3", "Mode4", "Value4", "Value5", "Value6",
                                      "Transparency", "SelectionMode", "ColorFromSymbol", "Transparent", "Transfer2"};

// The values come in the order of LookProperties, so two results compare position by position.
QList<OleVariant> Look(const ComPtr<IViewEntry> &Entry)
{
    QList<OleVariant> values;
    for (const char *name : LookProperties)
        values << Entry->getProperty(QLatin1String(name));
    return values;
}

class LegendSetsTest : public LegendFixture {
protected:
    // Gtest's ASSERT macros need a function returning void, so a failed lookup is recorded with
    // EXPECT and the null pointer is still returned.
    TMapLegendItem_ *Layer(TDataItem_ *Item)
    {
        Legend->AddDataItem(Item);
        TMapLegendItem_ *layer = Legend->ItemByData(Item);
        EXPECT_NE(layer, nullptr);
        return layer;
    }

    // The look of every entry of the layer.
    QList<QList<OleVariant>> Looks(const TMapLegendItem_ *L)
    {
        // Entries the layer lacks are left out. An entry that appears or vanishes between two
        // calls therefore changes the length of the list and makes the comparison fail too.
        QList<QList<OleVariant>> looks;
        for (const ComPtr<IViewEntry> &e : {L->MainEntry, L->SelectEntry, L->UnSelectEntry, L->DescriptionEntry,
                                            L->Description2Entry, L->Description3Entry})
            if (e)
                looks << Look(e);
        return looks;
    }
};

} // namespace

// The returned HRESULT is deliberately left out of the checks: what counts is that the looks and
// the Supplement stay as they were.
TEST_F(LegendSetsTest, SetsThatCannotBeUsedChangeNothing)
{
    TMapLegendItem_ *lines = Layer(Lines);
    TMapLegendItem_ *areas = Layer(Areas);
    // Supplement is a field of the layer and not an entry property, so Looks does not cover it. It
    // is read once, before the first case, and compared after each one.
    const qint32 supplement = areas->Supplement;
    // Most cases differ from a working set in one respect, often its length. Compare the sets
    // accepted further down: six view values against five here, eight "other" values for a line
    // against seven, six for an area against three, nine selection values against eight.
    const struct {
        const char *Name;
        TMapLegendItem_ *L;
        std::function<HRESULT(TMapLegendItem_ *)> Apply;
    } cases[] = {
        {"view single", lines, [](auto *l) { return l->SetViewSet(OleVariant(qint32(1))); }},
        {"view short", lines, [](auto *l) { return l->SetViewSet(IntArray({0, 0, 0, 0, 0})); }},
        {"view text", lines, [](auto *l) { return l->SetViewSet(OleVariant(QStringLiteral("1"))); }},
        {"colour short", lines, [](auto *l) { return l->SetColorSet(IntArray({255})); }},
        {"symbol short", lines, [](auto *l) { return l->SetSymbolSet(IntArray({1, -1})); }},
        {"symbol negative", lines, [](auto *l) { return l->SetSymbolSet(OleVariant(qint32(-5))); }},
        {"symbol transfer not there", lines, [](auto *l) { return l->SetSymbolSet(IntArray({-1, 9999, 1})); }},
        {"other seven", lines, [](auto *l) { return l->SetOtherSet(IntArray({1, 255, 1, 1, 255, 1, 1})); }},
        {"other single", lines, [](auto *l) { return l->SetOtherSet(OleVariant(qint32(1))); }},
        {"other area short", areas, [](auto *l) { return l->SetOtherSet(IntArray({0, 0, 0})); }},
        {"selection eight", areas, [](auto *l) { return l->SetSelSet(IntArray({1, 1, 1, 1, 1, 1, 1, 1})); }},
        {"selection mode 8", areas, [](auto *l) { return l->SetSelSet(IntArray({8, 255, 3, 1, 1, 0, 0, 0, 0})); }},
        {"descriptions single", areas,
         [](auto *l) { return l->SetDescrSet(OleVariant(qint32(1)), OleVariant(QStringLiteral("x"))); }},
        {"descriptions no text", areas,
         [](auto *l) { return l->SetDescrSet(IntArray({1, 1, 0, 0, 1, 1, 1, 1, 1, 1}), OleVariant(qint32(3))); }},
        {"descriptions style not there", areas,
         [](auto *l) { return l->SetDescrSet(IntArray({1, 1, 0, 0, 1, 1, 9999, 1, 1, 1}), OleVariant(QStringLiteral("x"))); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Taken anew for each case, so a set that does change an entry fails under its own name
        // and does not drag the later cases along.
        const auto before = Looks(c.L);
        c.Apply(c.L);
        EXPECT_EQ(Looks(c.L), before);
        EXPECT_EQ(areas->Supplement, supplement);
    }
}

TEST_F(LegendSetsTest, ViewSetAndColourSet)
{
    TMapLegendItem_ *lines = Layer(Lines);
    // Nothing to change, but the saved copy is taken again.
    lines->MainEntry->setProperty(QStringLiteral("Value1"), OleVariant(qint32(4242)));
    const auto before = Looks(lines);
    // A -1 in the first five places and 101 in the sixth, the transparency, each mean "leave as it
    // is".
    EXPECT_EQ(lines->SetViewSet(IntArray({-1, -1, -1, -1, -1, 101})), S_OK);
    EXPECT_EQ(Looks(lines), before);
    // 4242 was written straight to MainEntry, so SavedEntry can show it only if the set copied the
    // entry although it changed nothing.
    EXPECT_EQ(EntryInt(lines->SavedEntry, "Value1"), 4242);

    // The checks follow the order of the values: 0 hides the layer and unchecks its node, 1 makes
    // it locatable, 100 and 5000 are the scale limits, 0 takes it out of the preview window and 40
    // is the transparency.
    EXPECT_EQ(lines->SetViewSet(IntArray({0, 1, 100, 5000, 0, 40})), S_OK);
    EXPECT_EQ(EntryInt(lines->MainEntry, "Shown"), 0);
    EXPECT_FALSE(lines->Node->Checked);
    EXPECT_TRUE(lines->Locatable);
    EXPECT_EQ(EntryInt(lines->MainEntry, "MinScale"), 100);
    EXPECT_EQ(EntryInt(lines->MainEntry, "MaxScale"), 5000);
    EXPECT_FALSE(lines->ShowInPreviewWin);
    // The transparency must reach the selection entries as well as the main one.
    for (const ComPtr<IViewEntry> &e : {lines->MainEntry, lines->SelectEntry, lines->UnSelectEntry})
        if (e) {
            EXPECT_EQ(EntryInt(e, "Transparency"), 40);
        }

    // The second value decides ColorFromSymbol: both 1 and -1 turn it on, 0 turns it off, and a
    // single colour without a second value leaves it off.
    const struct {
        OleVariant Set;
        bool FromSymbol;
    } colours[] = {{IntArray({255, 1}), true}, {IntArray({254, -1}), true}, {IntArray({253, 0}), false}, {OleVariant(qint32(252)), false}};
    for (const auto &c : colours) {
        EXPECT_EQ(lines->SetColorSet(c.Set), S_OK);
        EXPECT_EQ(EntryInt(lines->MainEntry, "Mode1"), 0);
        EXPECT_EQ(lines->MainEntry->getProperty(QStringLiteral("ColorFromSymbol")).AsBoolean(), c.FromSymbol);
    }
    // 252 is the last colour of the table, so a new row at its end needs a new number here.
    EXPECT_EQ(EntryInt(lines->MainEntry, "Value1"), 252);
    EXPECT_EQ(EntryInt(lines->SavedEntry, "Value1"), 252);
}

TEST_F(LegendSetsTest, SymbolAndOtherSets)
{
    TMapLegendItem_ *lines = Layer(Lines);
    TMapLegendItem_ *areas = Layer(Areas);
    ASSERT_NE(App->SymbolTransfers->DefaultItem(), nullptr);
    // In the second place -2 selects the default transfer, while the unknown 9999 in the first
    // test makes the whole set do nothing.
    EXPECT_EQ(lines->SetSymbolSet(IntArray({-1, -2, -1})), S_OK);
    EXPECT_TRUE(SameComObject(lines->MainEntry->getProperty(QStringLiteral("Transfer2")).AsUnknown(),
                              ComPtr<IUnknown>(App->SymbolTransfers->DefaultItem()->Transfer)));

    // Free ends on a line without extras; 99 is no point symbol of the standard transfer.
    lines->MainEntry->setProperty(QStringLiteral("Mode3"), OleVariant(qint32(0)));
    // Mode3 was cleared just before, so the 1 found afterwards comes from this set. The 255 lands
    // in Value3.
    EXPECT_EQ(lines->SetOtherSet(IntArray({1, 255, 99, -1, 0, 0, 0, 0})), S_OK);
    EXPECT_EQ(EntryInt(lines->MainEntry, "Mode3"), 1);
    EXPECT_EQ(EntryInt(lines->MainEntry, "Value3"), 255);
    EXPECT_EQ(EntryInt(lines->MainEntry, "Mode4"), 1);
    EXPECT_EQ(EntryInt(lines->SavedEntry, "Mode3"), 1);

    // Zeros are not stored as such everywhere: Value4 and Value6 end up as -1.
    EXPECT_EQ(areas->SetOtherSet(IntArray({0, 0, 0, 0, 0, 0})), S_OK);
    EXPECT_EQ(EntryInt(areas->MainEntry, "Value4"), -1);
    EXPECT_EQ(EntryInt(areas->MainEntry, "Value6"), -1);
}

TEST_F(LegendSetsTest, SelectionSetDerivesTheSelectionLooks)
{
    TMapLegendItem_ *areas = Layer(Areas);
    ASSERT_TRUE(areas->SelectEntry && areas->UnSelectEntry);
    // A colour unlike the 255 in the set, so that finding it in UnSelectEntry shows it came from
    // the main entry.
    areas->MainEntry->setProperty(QStringLiteral("Value1"), OleVariant(qint32(0x4080C0)));
    // The mode given is not the number stored: 7 gives SelectionMode 1 on the main entry, 4 on
    // SelectEntry and 6 on UnSelectEntry. The 255 and 3 become Value1 and Value2 of SelectEntry.
    EXPECT_EQ(areas->SetSelSet(IntArray({7, 255, 3, 1, 1, 0, 0, 0, 0})), S_OK);
    EXPECT_EQ(EntryInt(areas->MainEntry, "SelectionMode"), 1);
    EXPECT_EQ(areas->MainEntry->getProperty(QStringLiteral("SelectionEntry")).AsUnknown().get(),
              ComPtr<IUnknown>(areas->SelectEntry).get());
    EXPECT_EQ(areas->Supplement, 25);
    EXPECT_EQ(EntryInt(areas->SelectEntry, "Value1"), 255);
    EXPECT_EQ(EntryInt(areas->SelectEntry, "Value2"), 3);
    EXPECT_EQ(EntryInt(areas->SelectEntry, "SelectionMode"), 4);
    EXPECT_EQ(EntryInt(areas->UnSelectEntry, "Value1"), 0x4080C0);
    EXPECT_EQ(EntryInt(areas->UnSelectEntry, "SelectionMode"), 6);

    // A single value is accepted here, unlike in the view and "other" sets. Mode 1 is stored as 4
    // and must also drop the link to SelectEntry made by the set before.
    EXPECT_EQ(areas->SetSelSet(OleVariant(qint32(1))), S_OK);
    EXPECT_EQ(EntryInt(areas->MainEntry, "SelectionMode"), 4);
    EXPECT_TRUE(VarIsClear(areas->MainEntry->getProperty(QStringLiteral("SelectionEntry"))));
}

TEST_F(LegendSetsTest, DescriptionSetWithOneText)
{
    TMapLegendItem_ *areas = Layer(Areas);
    ASSERT_TRUE(areas->DescriptionEntry && areas->Description2Entry && areas->Description3Entry);
    // Kept for the last check: -3 in the seventh place must leave the style alone, whereas 9999
    // there voids the whole set.
    const OleVariant style = areas->DescriptionEntry->getProperty(QStringLiteral("Transfer2"));
    EXPECT_EQ(areas->SetDescrSet(IntArray({1, 1, 0, 0, -1, -1, -3, -1, -1, -1}), OleVariant(QStringLiteral("Hello"))),
              S_OK);
    EXPECT_EQ(EntryInt(areas->DescriptionEntry, "Shown"), 1);
    EXPECT_TRUE(areas->DescriptionShown);
    // The one text goes to Value4 of the first description, with Mode4 at 0, and the other two
    // descriptions are hidden.
    EXPECT_EQ(areas->DescriptionEntry->getProperty(QStringLiteral("Value4")).AsString(), "Hello");
    EXPECT_EQ(EntryInt(areas->DescriptionEntry, "Mode4"), 0);
    EXPECT_EQ(EntryInt(areas->Description2Entry, "Shown"), 0);
    EXPECT_EQ(EntryInt(areas->Description3Entry, "Shown"), 0);
    EXPECT_EQ(areas->DescriptionEntry->getProperty(QStringLiteral("Transfer2")), style);
}
