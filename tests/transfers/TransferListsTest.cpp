// The library and transfer lists: names, defaults, identities, kinds, removal, samples and the changes of a style
// library.
#include "colour/uColorTransfers.h"
#include "foundation/uStringList.h"
#include "outside/uComFactory.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "support/TestEnvironment.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/uSymbolTransfers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A twin that only keeps its entry's link, in place of the automation classes this test does not link.
template<class TEntry> class TLinkOnlyTwin : public TComObject, public TEntryTwin<TEntry> {};

// Replaces the static maker of the entry's twin, so entries created after this call get a twin
// that carries the link and no automation methods. The number handed to the maker is ignored, so
// symbol entries and style entries get the same sort of twin.
template<class TEntry> void InstallLinkOnlyTwins()
{
    TEntryTwin<TEntry>::Maker = [](qint32) { return ComPtr<TEntryTwin<TEntry>>(new TLinkOnlyTwin<TEntry>); };
}

// Fixture for the list tests. The twin makers are static and shared by the whole test process, so
// SetUp installs them before a list exists and TearDown takes them away again.
class TransferLists : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests create their libraries by program ID, so the servers have to be registered
        // before a test body runs.
        RegisterOutsideDrawServers();
        InstallLinkOnlyTwins<TSymbolTransfersItem>();
        InstallLinkOnlyTwins<TStyleLibsItem>();
    }
    void TearDown() override
    {
        // The makers outlive the fixture object. Without this reset the link-only twins would stay
        // installed for whatever test runs next in the process.
        TTransferItemTwin::Maker = nullptr;
        TStyleLibsItemTwin::Maker = nullptr;
    }

    // Makes a new table transfer at every call, so entries added with it do not share one object.
    static ComPtr<ISymbolTransfer> Table() { return ComPtr<ISymbolTransfer>(CoTableSymbolTransferByVariant::Create()); }
};

// Runs additions and renames against one symbol list and one colour list. The steps build on each
// other: the names taken by earlier additions decide which later ones are refused or get a number.
TEST_F(TransferLists, NamesAreUniqueAndMadeUniqueOnRequest)
{
    // The second argument picks the sort of list: 0 makes a symbol list here, 1 a style list in
    // the tests below.
    TSymbolTransfersList list(nullptr, 0);
    ASSERT_EQ(list.AddTransfer(QStringLiteral("Roads"), QString(), false, Table()), 0);
    // Takes the number 2 in other letter case. The later request for a unique "Roads" must
    // therefore pass over "Roads(2)" and end at "Roads(3)", which shows that the search for a free
    // number ignores case as well.
    ASSERT_EQ(list.AddTransfer(QStringLiteral("roads(2)"), QString(), false, Table()), 1);
    // The rows run in this order on the same list. Blanks alone count as no name and are refused,
    // while a leading blank makes " Roads" a name of its own. An empty name that may be made
    // unique becomes the bare number "(2)". Refused rows add nothing, so the accepted ones land at
    // 2, 3 and 4.
    struct {
        QString Name;
        bool MakeUnique;
        QString Expected; // empty: refused
    } cases[] = {{QStringLiteral("ROADS"), false, QString()},
                 {QStringLiteral("  "), false, QString()},
                 {QStringLiteral("Roads"), true, QStringLiteral("Roads(3)")},
                 {QString(), true, QStringLiteral("(2)")},
                 {QStringLiteral(" Roads"), false, QStringLiteral(" Roads")}};
    for (const auto &c : cases) {
        // The result is the place of the new entry, or -1 when the name was refused; in that case
        // there is no entry to look up.
        const int index = list.AddTransfer(c.Name, QString(), c.MakeUnique, Table());
        if (c.Expected.isEmpty())
            EXPECT_EQ(index, -1) << c.Name.toStdString();
        else
            EXPECT_EQ(list.GetItem(index)->Name, c.Expected);
    }
    // Renaming to a name in use is refused; to its own name (other case) accepted.
    EXPECT_FALSE(list.GetItem(0)->Rename(QStringLiteral("ROADS(3)")));
    EXPECT_TRUE(list.GetItem(0)->Rename(QStringLiteral("ROADS")));
    // The old and the new name compare as equal, yet the stored spelling follows the new one.
    EXPECT_EQ(list.GetItem(0)->Name, QStringLiteral("ROADS"));

    TColorTransfersList colours;
    auto colour = [] { return ComPtr<IColorTransfer>(CoTableColorTransferByVariant::Create()); };
    EXPECT_EQ(colours.Add(QStringLiteral("Soils"), QString(), colour()), 0);
    EXPECT_EQ(colours.Add(QStringLiteral("SOILS"), QString(), colour()), -1);
    EXPECT_EQ(colours.Add(QStringLiteral(" Soils"), QString(), colour()), 1);
    int changes = 0;
    // Counts the notifications, so that a refused name and a rename to the present name can be
    // told from a real change. Both leave the counter at 0; the new description raises it to 1.
    colours.OnItemChange = [&](TColorTransferItem *) { ++changes; };
    colours.GetItem(0)->SetName(QStringLiteral(" Soils")); // refused: kept
    EXPECT_EQ(colours.GetItem(0)->Name, QStringLiteral("Soils"));
    // Succeeds because the name is the entry's own, but nothing differs, so the handler is not
    // called.
    EXPECT_TRUE(colours.GetItem(0)->Rename(QStringLiteral("Soils")));
    EXPECT_EQ(changes, 0);
    colours.GetItem(0)->SetDescription(QStringLiteral("by kind"));
    EXPECT_EQ(changes, 1);
    // A double is not taken as a position, even when it is whole: 1.0 finds nothing, while the
    // integer 1 on the next line finds the second entry and a text finds an entry by name without
    // regard to case.
    EXPECT_EQ(colours.Item(OleVariant::FromDouble(1.0)), nullptr);
    EXPECT_EQ(colours.Item(OleVariant(qint32(1))), colours.GetItem(1));
    EXPECT_EQ(colours.Item(OleVariant(QStringLiteral("soils"))), colours.GetItem(0));
}

// Follows two entries from creation through default changes to removal. The steps depend on each
// other: b must be the default when the delete handler is asked, and a must be gone before the
// lookups at the end.
TEST_F(TransferLists, FlagsDefaultsKindsAndIdentity)
{
    TSymbolTransfersList list(nullptr, 0);
    ComPtr<IRangeSymbolTransferByVariant> range = CoRangeSymbolTransferByVariant::Create();
    ASSERT_EQ(range->setValueType(1, 5), S_OK);
    // The object is kept in a variable because its identity is compared with the entry's ID
    // further down.
    const ComPtr<ISymbolTransfer> std(CoStdSymbolTransfer::Create());
    ASSERT_EQ(list.AddTransfer(QStringLiteral("Std"), QString(), false, std), 0);
    ASSERT_EQ(list.AddTransfer(QStringLiteral("Range"), QString(), false, ComPtr<ISymbolTransfer>(range)), 1);
    TSymbolTransfersItem *a = list.GetItem(0), *b = list.GetItem(1);
    // The flags hold the kind in the upper bits: 0x80 for the standard transfer, 0x20 for the
    // range. Bit 0 is not set, so adding the first entry does not make it the default.
    EXPECT_EQ(a->GetFlags(), 0x80);
    EXPECT_EQ(a->ValueType, 3);
    EXPECT_EQ(b->GetFlags(), 0x20);
    EXPECT_EQ(b->ValueType, 5);
    EXPECT_EQ(b->GetKindKey(), QStringLiteral("caVariantRangeTransfer"));
    // Identities: unique among the live transfers, and the lists find them by it and by the object.
    EXPECT_NE(a->ID, b->ID);
    // The ID is derived from the transfer object itself, so asking the object again gives the same
    // number as the entry stored.
    EXPECT_EQ(a->ID, TransferIdentity(ComPtr<IUnknown>(std)));
    EXPECT_EQ(list.IndexOfID(b->ID), 1);
    EXPECT_EQ(list.IndexOfTransfer(ComPtr<IUnknown>(range)), 1);
    EXPECT_EQ(list.IndexOfStyleItemTwin(ComPtr<IUnknown>(a->SymbolAutomation)), -1); // a symbol list's twins
    // Bit 0 makes the only default; setting the same flags again changes nothing.
    a->SetFlags(0x81);
    // 0x21 is the range kind 0x20 plus the default bit. Giving b the default takes it away from a,
    // which keeps at most one default in the list.
    b->SetFlags(0x21);
    EXPECT_FALSE(a->Default);
    EXPECT_EQ(list.DefaultItem(), b);
    b->SetFlags(0x21);
    EXPECT_EQ(list.DefaultItem(), b);
    // The flags are replaced as a whole, not merged: writing 0x01 drops the kind bit 0x20 and
    // keeps b as the default.
    b->SetFlags(0x01);
    EXPECT_EQ(b->GetFlags(), 0x01);
    // The handler is asked first: a refused item stays in its place, an allowed one is removed and freed.
    const ComPtr<TTransferItemTwin> twinA = a->SymbolAutomation, twinB = b->SymbolAutomation;
    // The two pointers hold the twins past the life of their entries, so that the link can still
    // be read after an entry has been freed.
    EXPECT_EQ(twinB->Item, b);
    // Refuses the default entry. As b is the default, deleting position 1 does nothing, while
    // deleting position 0 removes a and moves b down to 0.
    list.OnDelete = [](TSymbolTransfersItem *Item, bool &Allow) { Allow = !Item->Default; };
    list.Delete(1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(1), b);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    // An entry clears the link in its twin when it goes. Whoever still holds the twin finds null
    // instead of a pointer to a freed entry.
    EXPECT_EQ(twinA->Item, nullptr);
    EXPECT_EQ(list.GetItem(0), b);
    EXPECT_THROW(list.GetItem(3), EListError);
    // Lookups by key and the names for a list control.
    EXPECT_EQ(list.Item(OleVariant(3.0)), nullptr);
    EXPECT_EQ(list.Item(OleVariant(QStringLiteral("RANGE"))), b);
    EXPECT_EQ(list.Item(OleVariant(QStringLiteral("Std"))), nullptr);
    EXPECT_EQ(list.Item(OleVariant(0)), b);
    // An integer key beyond the end raises here, whereas an unknown name gives null. The style
    // library list in a later test answers null for such a position instead.
    EXPECT_THROW(list.Item(OleVariant(1)), EListError);
    TStringList names;
    names.Add(QStringLiteral("old"));
    // The string list is emptied first, so "old" is gone, and each name carries its entry as the
    // attached object.
    list.FillStrings(names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names.Strings(0), QStringLiteral("Range"));
    EXPECT_EQ(names.Objects(0), b);
    // A list without items stays without a default.
    TSymbolTransfersList empty(nullptr, 1);
    empty.EnsureDefault();
    EXPECT_EQ(empty.DefaultItem(), nullptr);
    EXPECT_THROW(empty.SetDefaultIndex(0), EListError);
}

// Builds four entries of three kinds over two libraries and checks samples, kinds and library
// lookups, then does the same for a style entry. The deletions in between are part of the test,
// because the later lookups rely on which entries are left.
TEST_F(TransferLists, ItemsBuildTheirSamplesAndAnswerTheirLibraries)
{
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    // Created from the same program ID, yet a separate object. The lookups below must tell the two
    // apart by object and not by what they contain.
    ComPtr<ISymbolLibrary> other = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    // A standard transfer over the library: code n of each kind is symbol n; a second one gives code 100 + n.
    ComPtr<IStdSymbolTransfer> whole = CoStdSymbolTransfer::Create();
    AddSymbolLibraryRanges(whole, std);
    ComPtr<IStdSymbolTransfer> shifted = CoStdSymbolTransfer::Create();
    // The last number is a delta that is subtracted from the code: code 100 gives symbol 0, 105
    // gives symbol 5 and 115 gives symbol 15.
    ASSERT_EQ(shifted->addRange(2, 100, 115, 100, LibraryVariant(std.get())), S_OK);
    ComPtr<ITableSymbolTransferByVariant> table = CoTableSymbolTransferByVariant::Create();
    ASSERT_EQ(table->setValueType(2, 3), S_OK);
    ASSERT_EQ(table->addRow(2, OleVariant(5), 5, LibraryVariant(std.get())), S_OK);
    ComPtr<IRangeSymbolTransferByVariant> range = CoRangeSymbolTransferByVariant::Create();
    ASSERT_EQ(range->setValueType(3, 5), S_OK);
    ASSERT_EQ(range->addRow(3, OleVariant(1.0), OleVariant(2.0), 1, LibraryVariant(other.get())), S_OK);

    TSymbolTransfersList list(nullptr, 0);
    ASSERT_EQ(list.AddTransfer(QStringLiteral("Table"), QString(), false, ComPtr<ISymbolTransfer>(table)), 0);
    ASSERT_EQ(list.AddTransfer(QStringLiteral("Shifted"), QString(), false, ComPtr<ISymbolTransfer>(shifted)), 1);
    ASSERT_EQ(list.AddTransfer(QStringLiteral("Whole"), QString(), false, ComPtr<ISymbolTransfer>(whole)), 2);
    ASSERT_EQ(list.AddTransfer(QStringLiteral("Range"), QString(), false, ComPtr<ISymbolTransfer>(range)), 3);
    // No build was asked for up to here, so the samples checked below were made while the
    // transfers were being added.
    TSymbolTransfersItem *item = list.GetItem(2);
    // Three 24 x 80 draws, one per kind; kinds 4..6 as 1..3.
    ASSERT_NE(item->AreasDraw, nullptr);
    EXPECT_EQ(item->GetDraw(5), item->LinesDraw.get());
    EXPECT_EQ(item->GetDraw(6), item->AreasDraw.get());
    EXPECT_EQ(item->GetDraw(0), nullptr);
    EXPECT_EQ(item->PointsDraw->GetCount(), 16);
    EXPECT_EQ(item->LinesDraw->GetImageWidth(), 80);
    EXPECT_EQ(item->LinesDraw->GetImageHeight(), 24);
    EXPECT_EQ(item->LinesDraw->GeometryKind, 2);
    // The table has one row, for lines. Its draw for points exists all the same and is empty, so
    // callers get a draw with no items rather than null.
    EXPECT_EQ(list.GetItem(0)->LinesDraw->GetCount(), 1);
    EXPECT_EQ(list.GetItem(0)->PointsDraw->GetCount(), 0);
    // The flags can be compared with the bare kind bits because no entry of this list has been
    // made the default.
    struct {
        int Index;
        QString Key;
        qint32 Type, ValueType;
    } kinds[] = {{0, QStringLiteral("caVariantTableTransfer"), 0x10, 3},
                 {2, QStringLiteral("caMirelTransfer"), 0x80, 3},
                 {3, QStringLiteral("caVariantRangeTransfer"), 0x20, 5}};
    for (const auto &k : kinds) {
        EXPECT_EQ(list.GetItem(k.Index)->GetKindKey(), k.Key);
        EXPECT_EQ(list.GetItem(k.Index)->GetFlags(), k.Type);
        EXPECT_EQ(list.GetItem(k.Index)->ValueType, k.ValueType);
        EXPECT_FALSE(list.GetItem(k.Index)->ByVariant);
    }
    // Libraries: each kind answers through its own interface.
    EXPECT_TRUE(list.GetItem(0)->UsesLibrary(std.get()));
    EXPECT_FALSE(list.GetItem(0)->UsesLibrary(other.get()));
    EXPECT_TRUE(list.GetItem(3)->UsesLibrary(other.get()));
    EXPECT_FALSE(list.GetItem(3)->UsesLibrary(nullptr));
    EXPECT_TRUE(list.UsesLibrary(other.get()));
    // Entry 3 was the one that referred to the other library, so the answer of the whole list
    // changes with its removal.
    list.Delete(3);
    EXPECT_FALSE(list.UsesLibrary(other.get()));
    // The standard transfer whose code n of lines is symbol n of the library; table transfers are never found.
    EXPECT_EQ(list.IndexOfStdTransferForSymbol(std.get(), 5, 5), 2);
    // The shifted transfer does cover code 105, but it leads to 105 - 100 = symbol 5. A match
    // needs the code and the symbol number to be the same.
    EXPECT_EQ(list.IndexOfStdTransferForSymbol(std.get(), 2, 105), -1); // code 105 is symbol 5
    EXPECT_EQ(list.IndexOfStdTransferForSymbol(std.get(), 2, 99), -1);
    // The standard transfers refer to the first library object. The second one has the same
    // symbols but is not taken for it.
    EXPECT_EQ(list.IndexOfStdTransferForSymbol(other.get(), 2, 5), -1);
    // What remains is the table and the shifted transfer. The latter reaches symbol 5 through code
    // 105, not through code 5, so nothing is found any more.
    list.Delete(2);
    EXPECT_EQ(list.IndexOfStdTransferForSymbol(std.get(), 5, 5), -1);

    // A style item: one 70 x 230 draw of the styles, no lines or areas.
    TSymbolTransfersList styles(nullptr, 1);
    ASSERT_EQ(styles.AddTransfer(QStringLiteral("Labels"), QString(), false,
                                 ComPtr<ISymbolTransfer>(CoStdSymbolTransfer::Create())),
              0);
    TSymbolTransfersItem *style = styles.GetItem(0);
    ASSERT_NE(style->PointsDraw, nullptr);
    EXPECT_EQ(style->PointsDraw->GetImageWidth(), 230);
    EXPECT_EQ(style->PointsDraw->GetImageHeight(), 70);
    EXPECT_EQ(style->LinesDraw, nullptr);
    EXPECT_EQ(style->AreasDraw, nullptr);
    EXPECT_EQ(styles.IndexOfStyleItemTwin(ComPtr<IUnknown>(style->StyleAutomation)), 0);
    EXPECT_EQ(styles.IndexOfStyleItemTwin(nullptr), -1);
    // Building again keeps the form of a style entry: the draw of the styles is made anew and the
    // other two stay null.
    style->RebuildDraws();
    EXPECT_EQ(style->LinesDraw, nullptr);
    ASSERT_NE(style->PointsDraw, nullptr);
    // After the draws are freed GetDraw answers null until they are built again, so callers must
    // be ready for that.
    style->FreeDraws();
    EXPECT_EQ(style->GetDraw(1), nullptr);
}

// Covers lookups, the passing on of changes and the life of the samples of a style library entry.
// The last part depends on order: first a change with a rebuild handler, then one without, then
// the removal.
TEST_F(TransferLists, StyleLibraryListFindsItsEntriesAndPassesChangesOn)
{
    TStyleLibsList libs;
    ComPtr<ISymbolLibrary> a = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
    ComPtr<ISymbolLibrary> b = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
    QList<int> added;
    // Records the positions reported for new entries. The refused addition below reports nothing,
    // which leaves 0 and 1.
    libs.OnAdd = [&](TObjectItem *, int Index) { added << Index; };
    ASSERT_EQ(libs.AddLibrary(QStringLiteral("Labels"), QStringLiteral("of roads"), ComPtr<IDispatch>(a)), 0);
    // The name alone decides: the library b is refused under "LABELS" and accepted on the next
    // line under a name of its own.
    EXPECT_EQ(libs.AddLibrary(QStringLiteral("LABELS"), QString(), ComPtr<IDispatch>(b)), -1);
    ASSERT_EQ(libs.AddLibrary(QStringLiteral("Titles"), QString(), ComPtr<IDispatch>(b)), 1);
    EXPECT_EQ(added, QList<int>({0, 1}));
    TStyleLibsItem *first = libs.GetItem(0);
    first->FileName = QStringLiteral("/styles/Labels.TTS");
    EXPECT_EQ(first->Description, QStringLiteral("of roads"));
    EXPECT_EQ(libs.ItemByFile(QStringLiteral("/STYLES/labels.tts")), first);
    EXPECT_EQ(libs.IndexOfFile(QStringLiteral("/styles/other.tts")), -1);
    EXPECT_EQ(libs.IndexOfLibrary(ComPtr<IUnknown>(b).get()), 1);
    EXPECT_EQ(libs.IndexOfLibrary(nullptr), -1);
    // The expected pointer is queried for the same interface, since pointers to different
    // interfaces of one object need not be equal.
    EXPECT_EQ(GetStyleLibLibrary(first).get(), a.query<ITTFTextStyleLibrary>().get());
    EXPECT_EQ(GetStyleLibFileName(first), first->FileName);
    // Positions outside the list, 2 and -1, give null here without an exception, and a double
    // finds nothing, as in the other lists.
    struct {
        OleVariant Key;
        TStyleLibsItem *Entry;
    } keys[] = {{OleVariant(QStringLiteral("titles")), libs.GetItem(1)},
                {OleVariant(QStringLiteral("none")), nullptr},
                {OleVariant(0), first},
                {OleVariant(2), nullptr},
                {OleVariant(-1), nullptr},
                {OleVariant(1.0), nullptr}};
    for (const auto &k : keys)
        EXPECT_EQ(libs.Item(k.Key), k.Entry) << k.Key.DebugText().toStdString();
    // Each entry has its twin; a change travels with its flags; a changed library's samples are built anew.
    ASSERT_TRUE(first->Automation);
    EXPECT_EQ(first->Automation->Item, first);
    QList<qint32> flags;
    // Passing 5 through the entry shows that the list hands the flags on unaltered, together with
    // the entry they came from.
    libs.OnLibraryChanged = [&](TStyleLibsItem *Entry, qint32 Flags) {
        EXPECT_EQ(Entry, first);
        flags << Flags;
    };
    first->Changed(5);
    EXPECT_EQ(flags, QList<qint32>({5}));
    // The library's styles 1 to 3, drawn through a transfer over them.
    const QString tts = QDir(TestTempFolder()).filePath(QStringLiteral("labels.tts"));
    {
        // The surrounding block closes the file when it ends. The library opens it right after,
        // and text still waiting in the buffer would be missing from what it reads.
        QFile f(tts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<TextStyles><Style Number=\"1\" Font=\"Serif\" Height=\"2\"/>"
                "<Style Number=\"2\" Font=\"Serif\" Height=\"2\"/><Style Number=\"3\" Font=\"Serif\" Height=\"2\"/>"
                "</TextStyles>");
    }
    ASSERT_EQ(a->open(tts, 0), S_OK);
    ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    ASSERT_EQ(transfer->addRange(1, 1, 3, 0, LibraryVariant(a.get())), S_OK);
    first->Draw = std::make_unique<TSymbolTransferDraw>(nullptr, ComPtr<ISymbolTransfer>(transfer), 75, 250);
    // With both scales 0 the items are made but the pictures stay blank. That is enough here, as
    // the style lookup goes by the items: 3 is among them, 4 is not.
    first->Draw->BuildStyles(0, 0);
    EXPECT_EQ(libs.IndexOfStyle(3), 0);
    EXPECT_EQ(libs.IndexOfStyle(4), -1);
    EXPECT_EQ(GetStyleLibDraw(first), first->Draw.get());
    // A change keeps the draw where the windows showing it find it, for the application to build it again in place;
    // without the application's handler the entry lets it go (a window sharing it keeps it).
    QList<int> rebuilt;
    libs.OnRebuildDraw = [&](int Index) { rebuilt << Index; };
    // Keeps the bare address to prove that the draw object is the same one after the change and
    // was not replaced.
    const TSymbolTransferDraw *before = first->Draw.get();
    libs.LibraryChanged(first, 1);
    EXPECT_EQ(first->Draw.get(), before);
    EXPECT_EQ(rebuilt, QList<int>({0}));
    // This entry was never added to the list. Its change must not reach the handler, so the count
    // of rebuilds stays at 1.
    TStyleLibsItem stranger;
    libs.LibraryChanged(&stranger, 1);
    EXPECT_EQ(rebuilt.size(), 1);
    // Takes a share in the draw as a window would. The entry drops its own share below, and the
    // three samples remain readable through this one.
    const TSymbolTransferDrawPtr shown = GetStyleLibSharedDraw(first);
    libs.OnRebuildDraw = nullptr;
    libs.LibraryChanged(first, 1);
    EXPECT_EQ(first->Draw, nullptr);
    EXPECT_EQ(shown->GetCount(), 3);
    // The entry goes with its twin's link.
    const ComPtr<TStyleLibsItemTwin> twin = first->Automation;
    libs.Delete(0);
    EXPECT_EQ(twin->Item, nullptr);
    libs.Clear();
    EXPECT_EQ(libs.Count(), 0);
}

TEST_F(TransferLists, LibraryListLookups)
{
    TSymbolLibsList libs;
    // Builds a library model with one line symbol per number given. It is handed out as a pointer
    // to const, so the list receives a model that cannot be changed through it.
    auto library = [](std::initializer_list<qint32> lines) {
        auto lib = std::make_shared<TSymbolLibrary_>();
        qint32 index = -1;
        for (qint32 n : lines)
            lib->Lines->AddNewSymbol(QStringLiteral("L"), n, index);
        return std::shared_ptr<const TSymbolLibrary_>(lib);
    };
    ASSERT_EQ(libs.AddSymbolLibrary(QStringLiteral("A"), QString(), QStringLiteral("/libs/Roads.SLI"), library({7})), 0);
    ASSERT_EQ(libs.AddSymbolLibrary(QStringLiteral("B"), QString(), QStringLiteral("/other/rivers.xml"), library({})), 1);
    EXPECT_EQ(libs.AddSymbolLibrary(QStringLiteral("a"), QString(), QStringLiteral("/x.sli"), library({})), -1);
    EXPECT_EQ(libs.IndexOfFileName(QStringLiteral("roads.sli")), 0);
    EXPECT_EQ(libs.IndexOfFileName(QStringLiteral("*.XML")), 1);
    // Both file names fit the pattern, "Roads.SLI" by the o and "rivers.xml" by the i. The first
    // entry in list order wins.
    EXPECT_EQ(libs.IndexOfFileName(QStringLiteral("r[io]*")), 0);
    EXPECT_EQ(libs.IndexOfFileName(QStringLiteral("*.dat")), -1);
    // Compares the whole path without regard to case, whereas IndexOfFileName above looks at the
    // name without its folder and accepts wildcards.
    EXPECT_EQ(libs.IndexOfFile(QStringLiteral("/LIBS/roads.sli")), 0);
    EXPECT_EQ(libs.IndexOfSymbol(7, 5), 0);
    EXPECT_EQ(libs.IndexOfSymbol(7, 1), -1);
    EXPECT_EQ(libs.FindDrawBySymbol(7, 2), GetSymLibDraw(libs.GetItem(0), 2));
    qint32 first = -5, last = -5;
    EXPECT_TRUE(GetSymLibSymbolRange(libs.GetItem(0), 2, first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(7, 7));
    // For a kind without symbols the call answers false and leaves the variables as they were, so
    // 7 from the call before is still there.
    EXPECT_FALSE(GetSymLibSymbolRange(libs.GetItem(0), 1, first, last));
    EXPECT_EQ(first, 7);
    libs.Clear();
    EXPECT_EQ(libs.Count(), 0);
}

TEST_F(TransferLists, SamplesOfATransfer)
{
    ComPtr<ITableSymbolTransferByVariant> table = CoTableSymbolTransferByVariant::Create();
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ASSERT_EQ(table->setValueType(1, 8), S_OK);
    ASSERT_EQ(table->addRow(1, OleVariant(QStringLiteral("well")), 3, LibraryVariant(std.get())), S_OK);
    ASSERT_EQ(table->addRow(1, OleVariant(QStringLiteral("tree")), 4, LibraryVariant(std.get())), S_OK);
    TSymbolTransferDraw draw(nullptr, ComPtr<ISymbolTransfer>(table), 24, 80);
    // The kind has to be set before the build, which takes over the rows of that one kind.
    draw.GeometryKind = 1;
    draw.BuildSymbols();
    ASSERT_EQ(draw.GetCount(), 2);
    ASSERT_EQ(draw.Images.size(), 2);
    EXPECT_EQ(draw.GetValueType(), 8);
    EXPECT_EQ(draw.GetItemValue(1).AsString(), QStringLiteral("tree"));
    // Two items take the positions 0 and 1. Asking for 2 gives an empty value and does not raise.
    EXPECT_TRUE(draw.GetItemValue(2).IsEmpty());
    EXPECT_FALSE(draw.IsRange());
    // The sample shows the symbol: not only the white background.
    const QImage &image = draw.Images.at(0);
    // The loops stop at the first pixel that is not white, so one drawn pixel is enough to prove
    // that the symbol was painted.
    bool ink = false;
    for (int y = 0; y < image.height() && !ink; ++y)
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(ink);
    // Another kind holds nothing.
    draw.GeometryKind = 3;
    // A second build replaces the items of the first. The table has no rows for areas, so both the
    // count and the value type fall back to 0.
    draw.BuildSymbols();
    EXPECT_EQ(draw.GetCount(), 0);
    EXPECT_EQ(draw.GetValueType(), 0);
}

// Shrinks a style library step by step and checks that the transfer over it follows. Three things
// must happen in turn: the file changes, the library reads it again, and the list is told.
TEST_F(TransferLists, ChangedStyleLibraryClampsTheRangesOfItsTransfers)
{
    const QString path = QDir(TestTempFolder()).filePath(QStringLiteral("styles.tts"));
    // Writes a library of the styles 1 to Count. A failed assertion leaves this lambda and not the
    // test, and the file is closed on return, before the library reads it.
    auto write = [&](int Count) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray xml = "<TextStyles>";
        for (int n = 1; n <= Count; ++n)
            xml += QStringLiteral("<Style Number=\"%1\" Font=\"Serif\" Height=\"2\"/>").arg(n).toUtf8();
        f.write(xml + "</TextStyles>");
    };
    write(60);
    ComPtr<ISymbolLibrary> lib = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
    ASSERT_EQ(lib->open(path, 0), S_OK);
    ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    ASSERT_EQ(transfer->addRange(1, 1, 60, 0, LibraryVariant(lib.get())), S_OK);
    TSymbolTransfersList styles(nullptr, 1), symbols(nullptr, 0);
    ASSERT_EQ(styles.AddTransfer(QStringLiteral("Labels"), QString(), false, ComPtr<ISymbolTransfer>(transfer)), 0);
    EXPECT_EQ(styles.GetItem(0)->PointsDraw->GetCount(), 60);
    // Reads the transfer afresh at every call. The pair 0 and -1 stands for no range; its start
    // lies above its end, so it cannot be mistaken for a real one.
    auto range = [&] {
        ComPtr<ITransferItems> items;
        transfer->items(1, items);
        if (!items || items->count() == 0)
            return std::make_pair(0, -1);
        TTransferItem item;
        items->item(0, item);
        return std::make_pair(item.Value.AsInteger(), item.Value2.AsInteger());
    };
    write(40);
    ASSERT_EQ(lib->reload(), S_OK);
    styles.StyleLibraryChanged(lib.get(), 0); // flags 0: nothing
    symbols.StyleLibraryChanged(lib.get(), 1); // a symbol list: nothing
    EXPECT_EQ(range(), std::make_pair(1, 60));
    // The library now has 40 styles, so 1..60 is cut to 1..40 and the entry's samples are built
    // again to match.
    styles.StyleLibraryChanged(lib.get(), 1);
    EXPECT_EQ(range(), std::make_pair(1, 40));
    EXPECT_EQ(styles.GetItem(0)->PointsDraw->GetCount(), 40);
    write(0);
    ASSERT_EQ(lib->reload(), S_OK);
    // With no styles left there is nothing to cut to, so the range is removed altogether.
    styles.StyleLibraryChanged(lib.get(), 1);
    EXPECT_EQ(range(), std::make_pair(0, -1));
}

// Checks the cutting of ranges whose codes differ from the style numbers, of several ranges over
// one library, and of a range over a library that did not change.
TEST_F(TransferLists, ChangedStyleLibraryKeepsTheDeltaOfARange)
{
    const QString path = QDir(TestTempFolder()).filePath(QStringLiteral("shifted.tts"));
    auto write = [&](int From, int To) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray xml = "<TextStyles>";
        for (int n = From; n <= To; ++n)
            xml += QStringLiteral("<Style Number=\"%1\" Font=\"Serif\" Height=\"2\"/>").arg(n).toUtf8();
        f.write(xml + "</TextStyles>");
    };
    write(1, 60);
    ComPtr<ISymbolLibrary> lib = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
    ASSERT_EQ(lib->open(path, 0), S_OK);
    ComPtr<ISymbolLibrary> other = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
    ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    // Codes 1001..1060 stand for the styles 1..60, codes 1..30 and 31..60 for themselves; a range of another library.
    ASSERT_EQ(transfer->addRange(1, 1001, 1060, 1000, LibraryVariant(lib.get())), S_OK);
    ASSERT_EQ(transfer->addRange(1, 1, 30, 0, LibraryVariant(lib.get())), S_OK);
    ASSERT_EQ(transfer->addRange(1, 31, 60, 0, LibraryVariant(lib.get())), S_OK);
    // This library has not opened a file and has no styles. Its range still has to survive,
    // because the change is reported for the other library object.
    ASSERT_EQ(transfer->addRange(1, 500, 510, 0, LibraryVariant(other.get())), S_OK);
    TSymbolTransfersList styles(nullptr, 1);
    ASSERT_EQ(styles.AddTransfer(QStringLiteral("Labels"), QString(), false, ComPtr<ISymbolTransfer>(transfer)), 0);
    auto ranges = [&] {
        QList<QList<qint32>> list;
        ComPtr<ITransferItems> items;
        transfer->items(1, items);
        for (qint32 i = 0; items && i < items->count(); ++i) {
            TTransferItem item;
            items->item(i, item);
            // For a standard transfer the item's symbol field holds the delta of the range, 0 or
            // 1000 here.
            list.append({item.Value.AsInteger(), item.Value2.AsInteger(), item.Symbol});
        }
        // Sorting by the first code makes the comparison independent of the order in which the
        // transfer lists its ranges.
        std::sort(list.begin(), list.end());
        return list;
    };
    write(1, 40);
    ASSERT_EQ(lib->reload(), S_OK);
    // The limit of 40 applies to styles, not codes: 1001..1060 means the styles 1..60 and ends at
    // 1000 + 40 = 1040, while 31..60 ends at 40. The touching ranges 1..30 and 31..40 are not
    // merged.
    styles.StyleLibraryChanged(lib.get(), 1);
    EXPECT_EQ(ranges(), QList<QList<qint32>>({{1, 30, 0}, {31, 40, 0}, {500, 510, 0}, {1001, 1040, 1000}}));
    // One sample per style the libraries have: none for the codes of the library without styles.
    EXPECT_EQ(styles.GetItem(0)->PointsDraw->GetCount(), 30 + 10 + 40);
    // Styles 35..40 only: the ranges of the styles below go, the others shrink to them.
    write(35, 40);
    ASSERT_EQ(lib->reload(), S_OK);
    // Now the lower end moves too: 31..40 becomes 35..40 and 1001..1040 becomes 1035..1040. The
    // range 1..30 has no style left and is dropped.
    styles.StyleLibraryChanged(lib.get(), 1);
    EXPECT_EQ(ranges(), QList<QList<qint32>>({{35, 40, 0}, {500, 510, 0}, {1035, 1040, 1000}}));
}

} // namespace
