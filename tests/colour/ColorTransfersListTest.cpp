// The colour transfer list: names, flags and defaults, lookups, deletes, and the kind of a transfer asked of a
// recording double that offers chosen interfaces.
#include "colour/uColorTransfers.h"
#include "outside/uMRTransfers.h"

#include <gtest/gtest.h>
#include <map>
#include <typeindex>

namespace {

// An interface of the probe, answered by a small object of its own.
template<class I>
class TTearOff : public TComObject, public I {
public:
    // These bodies only make the class complete so that it can be created; the tests look at which
    // interface is offered, not at the colours.
    TColor colorOf(const OleVariant &) override { return 0; }
    TColorResolverPtr colorResolver() override { return {}; }
    qint32 transferID() override { return 1; }
};

// A colour transfer that records every interface it is asked for and answers the chosen ones.
class TProbeTransfer : public TComObject, public IColorTransfer {
public:
    // Keeps the order and any repeats, so a test can compare the whole course of the questions and
    // not just their set.
    std::vector<std::type_index> Asked;
    // Holds a reference to each offered object, which keeps it alive as long as the probe.
    std::map<std::type_index, ComPtr<IUnknown>> Offered;

    // Offers an interface under its own type. The default object is built only where no argument
    // is given, so an interface that TTearOff cannot complete can still be offered by passing a
    // real transfer.
    template<class I>
    void Offer(const ComPtr<IUnknown> &Object = ComPtr<IUnknown>(static_cast<TComObject *>(new TTearOff<I>)))
    {
        Offered[std::type_index(typeid(I))] = Object;
    }
    TColor colorOf(const OleVariant &) override { return 0; }
    TColorResolverPtr colorResolver() override { return {}; }
    qint32 transferID() override { return 99; }
    IUnknown *QueryInterfaceFallback(const std::type_info &Type) override
    {
        // Recorded before the lookup, so questions that get no answer count as well.
        Asked.emplace_back(Type);
        const auto it = Offered.find(std::type_index(Type));
        return it == Offered.end() ? nullptr : it->second.get();
    }
};

// The full course of questions when none is answered. Each case below expects a leading part of
// it, so a new kind has to be put in at its place here and the counts after it raised.
const std::vector<std::type_index> ProbeOrder = {
    typeid(IRangeColorTransferByVariant), typeid(ITableColorTransferByVariant), typeid(IMirelColorTransfer),
    typeid(INumberTableColorTransfer),    typeid(INumberRangeColorTransfer),    typeid(IStringTableColorTransfer),
    typeid(IStringRangeColorTransfer),
};

ComPtr<IColorTransfer> Table() { return ComPtr<IColorTransfer>(CoTableColorTransferByVariant::Create()); }

} // namespace

TEST(ColorTransfersList, KindKeysAreAskedInTheirOrder)
{
    RegisterTransferServer();
    struct TCase {
        const char *Offer;
        QString Key;
        size_t Asked; // interfaces asked until the answer
    };
    // Asked is the place of the first offered interface in ProbeOrder: the number table is fourth,
    // so 4. Nothing offered and the string range both need all 7 and differ in the key. With table
    // and range both offered the answer comes after 1, as the range is asked first.
    const TCase cases[] = {
        {"", QString(), 7},
        {"number table", QStringLiteral("caNumberTableTransfer"), 4},
        {"number range", QStringLiteral("caNumberRangeTransfer"), 5},
        {"string table", QStringLiteral("caStringTableTransfer"), 6},
        {"string range", QStringLiteral("caStringRangeTransfer"), 7},
        {"table and range", QStringLiteral("caVariantRangeTransfer"), 1},
        {"table", QStringLiteral("caVariantTableTransfer"), 2},
        {"standard", QStringLiteral("caMirelTransfer"), 3},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Offer);
        const ComPtr<TProbeTransfer> probe = MakeCom<TProbeTransfer>();
        const QLatin1String offer(c.Offer);
        if (offer == QLatin1String("number table"))
            probe->Offer<INumberTableColorTransfer>();
        else if (offer == QLatin1String("number range"))
            probe->Offer<INumberRangeColorTransfer>();
        else if (offer == QLatin1String("string table"))
            probe->Offer<IStringTableColorTransfer>();
        else if (offer == QLatin1String("string range"))
            probe->Offer<IStringRangeColorTransfer>();
        else if (offer == QLatin1String("standard"))
            probe->Offer<IMirelColorTransfer>(ComPtr<IUnknown>(CoMirelColorTransfer::Create()));
        // Matches "table" and "table and range" but not "number table", which merely ends in the
        // word.
        if (offer.startsWith(QLatin1String("table"))) {
            const ComPtr<IUnknown> table(CoTableColorTransferByVariant::Create());
            probe->Offer<ITableColorTransferByVariant>(table);
            if (offer == QLatin1String("table and range"))
                probe->Offer<IRangeColorTransferByVariant>(ComPtr<IUnknown>(CoRangeColorTransferByVariant::Create()));
        }
        TColorTransfersList list;
        const int index = list.Add(QStringLiteral("Probe"), QString(), ComPtr<IColorTransfer>(probe));
        // Drops whatever was asked while the probe was being added, so the comparison covers
        // GetKindKey alone.
        probe->Asked.clear();
        EXPECT_EQ(list.GetItem(index)->GetKindKey(), c.Key);
        EXPECT_EQ(probe->Asked, std::vector<std::type_index>(ProbeOrder.begin(), ProbeOrder.begin() + long(c.Asked)));
    }
}

TEST(ColorTransfersList, NamesFlagsDefaultsAndDeletes)
{
    RegisterTransferServer();
    TColorTransfersList list;
    std::vector<TColorTransferItem *> added;
    list.OnAdd = [&](TColorTransferItem *Item) { added.push_back(Item); };
    // Add gives the new index, or -1 when the name is refused; case does not make a name
    // different.
    ASSERT_EQ(list.Add(QStringLiteral("Roads"), QStringLiteral("lines"), Table()), 0);
    EXPECT_EQ(list.Add(QStringLiteral("roads"), QString(), Table()), -1);
    EXPECT_EQ(list.Add(QStringLiteral(" \t"), QString(), Table()), -1);
    // A leading space does make a different name: names are stored and compared untrimmed, though
    // one of blanks alone is refused.
    ASSERT_EQ(list.Add(QStringLiteral(" Roads"), QString(), Table()), 1);
    ASSERT_EQ(list.Add(QStringLiteral("Rivers"), QString(), Table()), 2);
    // Five calls, three accepted: the event does not fire for refused names.
    EXPECT_EQ(added.size(), 3u);
    TColorTransferItem *roads = list.GetItem(0), *blank = list.GetItem(1), *rivers = list.GetItem(2);
    EXPECT_EQ(blank->Name, QStringLiteral(" Roads"));
    EXPECT_FALSE(list.IsNameValid(QStringLiteral("RIVERS")));
    // The item passed along is left out of the duplicate check, so it may change the case of its
    // own name. A blank name is refused even then.
    EXPECT_TRUE(list.IsNameValid(QStringLiteral("RIVERS"), rivers));
    EXPECT_FALSE(list.IsNameValid(QStringLiteral("  "), rivers));

    int changes = 0;
    list.OnItemChange = [&](TColorTransferItem *) { ++changes; };
    // Renaming to the present name succeeds but changes nothing, so no event fires; the refused
    // rename below fires none either.
    EXPECT_TRUE(roads->Rename(QStringLiteral("Roads")));
    EXPECT_FALSE(rivers->Rename(QStringLiteral("ROADS")));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(rivers->Rename(QStringLiteral("Streams")));
    EXPECT_EQ(changes, 1);

    // The same flags again touch nothing; bit 0 makes the only default and clears the other flags.
    rivers->SetFlags(0x01);
    roads->SetFlags(roads->GetFlags());
    // 0x72 has bit 0 clear, so the other flags are taken as given and rivers stays the default.
    roads->SetFlags(0x72);
    EXPECT_EQ(roads->GetFlags(), 0x72);
    EXPECT_EQ(list.DefaultItem(), rivers);
    roads->SetFlags(0x01);
    EXPECT_EQ(roads->GetFlags(), 0x01);
    EXPECT_FALSE(rivers->Default);
    EXPECT_EQ(list.DefaultItem(), roads);
    EXPECT_EQ(changes, 1); // flags fire no event
    blank->SetAsDefault();
    EXPECT_EQ(list.DefaultItem(), blank);

    // Lookups.
    EXPECT_EQ(list.Item(OleVariant(3.0)), nullptr);
    // A double, a boolean and a 16-bit integer find nothing; of the numbers tried here, just the
    // plain integer below is taken as an index.
    EXPECT_EQ(list.Item(OleVariant(true)), nullptr);
    EXPECT_EQ(list.Item(OleVariant::FromI2(1)), nullptr);
    EXPECT_EQ(list.Item(OleVariant(1)), blank);
    EXPECT_EQ(list.Item(OleVariant(QStringLiteral("streams"))), rivers);
    // With three items the last index is 2. An index past the end throws, unlike a value of an
    // unsuitable type, which gives null.
    EXPECT_THROW(list.Item(OleVariant(3)), EListError);
    EXPECT_EQ(list.IndexOfName(QStringLiteral(" ROADS")), 1);
    EXPECT_EQ(list.IndexOfID(rivers->ID), 2);
    EXPECT_EQ(list.IndexOfTransfer(ComPtr<IUnknown>(rivers->Transfer)), 2);

    // A refused delete keeps the item in the list.
    list.OnDelete = [](TColorTransferItem *Item, bool &Allow) { Allow = !Item->Default; };
    // Item 1 is the default since SetAsDefault, so the handler refuses and both count and position
    // stay.
    list.Delete(1);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetItem(1), blank);
    // Item 0 is not the default and goes, so the default item moves from index 1 to 0. The pointer
    // to the deleted item is not used after this.
    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0), blank);
}
