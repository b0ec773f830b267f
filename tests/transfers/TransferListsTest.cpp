// The library and transfer lists: names, defaults, identities, kinds, removal, samples and the changes of a style
// library.
#include "colour/uColorTransfers.h"
#include "foundation/uStringList.h"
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

class TransferLists : public testing::Test {
protected:
    void SetUp() override { RegisterOutsideDrawServers(); }

    static ComPtr<ISymbolTransfer> Table() { return ComPtr<ISymbolTransfer>(CoTableSymbolTransferByVariant::Create()); }
};

TEST_F(TransferLists, NamesAreUniqueAndMadeUniqueOnRequest)
{
    TSymbolTransfersList list(nullptr, 0);
    ASSERT_EQ(list.AddTransfer(QStringLiteral("Roads"), QString(), false, Table()), 0);
    ASSERT_EQ(list.AddTransfer(QStringLiteral("roads(2)"), QString(), false, Table()), 1);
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
        const int index = list.AddTransfer(c.Name, QString(), c.MakeUnique, Table());
        if (c.Expected.isEmpty())
            EXPECT_EQ(index, -1) << c.Name.toStdString();
        else
            EXPECT_EQ(list.GetItem(index)->Name, c.Expected);
    }
    // Renaming to a name in use is refused; to its own name (other case) accepted.
    EXPECT_FALSE(list.GetItem(0)->Rename(QStringLiteral("ROADS(3)")));
    EXPECT_TRUE(list.GetItem(0)->Rename(QStringLiteral("ROADS")));
    EXPECT_EQ(list.GetItem(0)->Name, QStringLiteral("ROADS"));

    TColorTransfersList colours;
    auto colour = [] { return ComPtr<IColorTransfer>(CoTableColorTransferByVariant::Create()); };
    EXPECT_EQ(colours.Add(QStringLiteral("Soils"), QString(), colour()), 0);
    EXPECT_EQ(colours.Add(QStringLiteral("SOILS"), QString(), colour()), -1);
    EXPECT_EQ(colours.Add(QStringLiteral(" Soils"), QString(), colour()), 1);
    int changes = 0;
    colours.OnItemChange = [&](TColorTransferItem *) { ++changes; };
    colours.GetItem(0)->SetName(QStringLiteral(" Soils")); // refused: kept
    EXPECT_EQ(colours.GetItem(0)->Name, QStringLiteral("Soils"));
    EXPECT_TRUE(colours.GetItem(0)->Rename(QStringLiteral("Soils")));
    EXPECT_EQ(changes, 0);
    colours.GetItem(0)->SetDescription(QStringLiteral("by kind"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(colours.Item(OleVariant::FromDouble(1.0)), nullptr);
    EXPECT_EQ(colours.Item(OleVariant(qint32(1))), colours.GetItem(1));
    EXPECT_EQ(colours.Item(OleVariant(QStringLiteral("soils"))), colours.GetItem(0));
}

TEST_F(TransferLists, FlagsDefaultsKindsAndIdentity)
{
    TSymbolTransfersList list(nullptr, 0);
    ComPtr<IRangeSymbolTransferByVariant> range = CoRangeSymbolTransferByVariant::Create();
    ASSERT_EQ(range->setValueType(1, 5), S_OK);
    const ComPtr<ISymbolTransfer> std(CoStdSymbolTransfer::Create());
    ASSERT_EQ(list.AddTransfer(QStringLiteral("Std"), QString(), false, std), 0);
    ASSERT_EQ(list.AddTransfer(QStringLiteral("Range"), QString(), false, ComPtr<ISymbolTransfer>(range)), 1);
    TSymbolTransfersItem *a = list.GetItem(0), *b = list.GetItem(1);
    EXPECT_EQ(a->GetFlags(), 0x80);
    EXPECT_EQ(a->ValueType, 3);
    EXPECT_EQ(b->GetFlags(), 0x20);
    EXPECT_EQ(b->ValueType, 5);
    EXPECT_EQ(b->GetKindKey(), QStringLiteral("caVariantRangeTransfer"));
    // Identities: unique among the live transfers, and the lists find them by it and by the object.
    EXPECT_NE(a->ID, b->ID);
    EXPECT_EQ(a->ID, TransferIdentity(ComPtr<IUnknown>(std)));
    EXPECT_EQ(list.IndexOfID(b->ID), 1);
    EXPECT_EQ(list.IndexOfTransfer(ComPtr<IUnknown>(range)), 1);
    EXPECT_EQ(list.IndexOfStyleItemTwin(ComPtr<IUnknown>(a->SymbolAutomation)), -1); // a symbol list's twins
    // Bit 0 makes the only default; setting the same flags again changes nothing.
    a->SetFlags(0x81);
    b->SetFlags(0x21);
    EXPECT_FALSE(a->Default);
    EXPECT_EQ(list.DefaultItem(), b);
    b->SetFlags(0x21);
    EXPECT_EQ(list.DefaultItem(), b);
    b->SetFlags(0x01);
    EXPECT_EQ(b->GetFlags(), 0x01);
    // A removal the handler refuses leaves the item in the list.
    list.OnDelete = [](TSymbolTransfersItem *Item, bool &Allow) { Allow = !Item->Default; };
    list.Delete(1);
    EXPECT_EQ(list.Count(), 2);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_THROW(list.GetItem(3), EListError);
}

TEST_F(TransferLists, LibraryListLookups)
{
    TSymbolLibsList libs;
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
    EXPECT_EQ(libs.IndexOfFileName(QStringLiteral("r[io]*")), 0);
    EXPECT_EQ(libs.IndexOfFileName(QStringLiteral("*.dat")), -1);
    EXPECT_EQ(libs.IndexOfFile(QStringLiteral("/LIBS/roads.sli")), 0);
    EXPECT_EQ(libs.IndexOfSymbol(7, 5), 0);
    EXPECT_EQ(libs.IndexOfSymbol(7, 1), -1);
    EXPECT_EQ(libs.FindDrawBySymbol(7, 2), GetSymLibDraw(libs.GetItem(0), 2));
    qint32 first = -5, last = -5;
    EXPECT_TRUE(GetSymLibSymbolRange(libs.GetItem(0), 2, first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(7, 7));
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
    draw.GeometryKind = 1;
    draw.BuildSymbols();
    ASSERT_EQ(draw.GetCount(), 2);
    ASSERT_EQ(draw.Images.size(), 2);
    EXPECT_EQ(draw.GetValueType(), 8);
    EXPECT_EQ(draw.GetItemValue(1).AsString(), QStringLiteral("tree"));
    EXPECT_TRUE(draw.GetItemValue(2).IsEmpty());
    EXPECT_FALSE(draw.IsRange());
    // The sample shows the symbol: not only the white background.
    const QImage &image = draw.Images.at(0);
    bool ink = false;
    for (int y = 0; y < image.height() && !ink; ++y)
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(ink);
    // Another kind holds nothing.
    draw.GeometryKind = 3;
    draw.BuildSymbols();
    EXPECT_EQ(draw.GetCount(), 0);
    EXPECT_EQ(draw.GetValueType(), 0);
}

TEST_F(TransferLists, ChangedStyleLibraryClampsTheRangesOfItsTransfers)
{
    const QString path = QDir(TestTempFolder()).filePath(QStringLiteral("styles.tts"));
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
    styles.StyleLibraryChanged(lib.get(), 1);
    EXPECT_EQ(range(), std::make_pair(1, 40));
    EXPECT_EQ(styles.GetItem(0)->PointsDraw->GetCount(), 40);
    write(0);
    ASSERT_EQ(lib->reload(), S_OK);
    styles.StyleLibraryChanged(lib.get(), 1);
    EXPECT_EQ(range(), std::make_pair(0, -1));
}

} // namespace
