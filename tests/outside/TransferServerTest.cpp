// The transfer server: colour codes, colour and symbol transfers, iterators, binding and "TransferTable".
#include "outside/uMRTransfers.h"
#include "outside/uSubstPathManager.h"
#include "outside/uXMLMirelIntf.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// A library double: a path and nothing else.
class TFakeLibrary : public TComObject, public ISymbolLibrary {
public:
    explicit TFakeLibrary(QString path)
        : FPath(std::move(path))
    {
    }
    HRESULT open(const QString &, qint32) override { return S_OK; }
    HRESULT close() override { return S_OK; }
    HRESULT reload() override { return S_OK; }
    QString fileName() override { return FPath; }
    HRESULT getSymbolRange(qint32, qint32 &first, qint32 &last) override
    {
        first = 0;
        last = -1;
        return S_OK;
    }
    HRESULT getSymbolName(qint32, qint32, QString &name) override
    {
        name.clear();
        return S_OK;
    }
    TSymbolLibrarySnapshotPtr snapshot() override { return nullptr; }

private:
    QString FPath;
};

// A library double with content: the symbol numbers of each kind.
class TSparseSnapshot : public TSymbolLibrarySnapshot {
public:
    std::map<qint32, std::set<qint32>> Kinds;
    void Range(qint32 kind, qint32 &first, qint32 &last) const override
    {
        const auto it = Kinds.find(kind);
        first = it == Kinds.end() || it->second.empty() ? 0 : *it->second.begin();
        last = it == Kinds.end() || it->second.empty() ? -1 : *it->second.rbegin();
    }
    bool HasSymbol(qint32 kind, qint32 number) const override
    {
        const auto it = Kinds.find(kind);
        return it != Kinds.end() && it->second.count(number) > 0;
    }
    std::vector<qint32> Numbers(qint32 kind, qint32 first, qint32 last) const override
    {
        std::vector<qint32> numbers;
        const auto it = Kinds.find(kind);
        if (it != Kinds.end())
            for (auto n = it->second.lower_bound(first); n != it->second.end() && *n <= last; ++n)
                numbers.push_back(*n);
        return numbers;
    }
    QString SymbolName(qint32, qint32) const override { return QString(); }
    bool DrawSymbol(QPainter &, qint32, qint32, const QRect &, TColor, bool) const override { return false; }
};

class TSparseLibrary : public TFakeLibrary {
public:
    explicit TSparseLibrary(std::shared_ptr<TSparseSnapshot> content)
        : TFakeLibrary(QStringLiteral("/data/Libs/Sparse.sli")), Content(std::move(content))
    {
    }
    std::shared_ptr<const TSymbolLibrarySnapshot> Content;
    TSymbolLibrarySnapshotPtr snapshot() override { return Content; }
};

// Something that is no library.
class TNotALibrary : public TComObject, public IDispatch {};

class TransferServer : public testing::Test {
protected:
    void SetUp() override { RegisterTransferServer(); }

    ComPtr<ISymbolLibrary> Lib = ComPtr<ISymbolLibrary>(new TFakeLibrary("/data/Libs/Roads.sli"));
    ComPtr<ISymbolLibrary> Std = ComPtr<ISymbolLibrary>(new TFakeLibrary("STDLIB"));

    static ComPtr<ITViewObjList> ListOf(std::initializer_list<ISymbolLibrary *> libs)
    {
        ComPtr<ITViewObjList> list = CoTViewObjList::Create();
        int i = 0;
        for (ISymbolLibrary *lib : libs) {
            ComPtr<ITViewObjEntry> entry = CoTLibraryEntry::Create();
            entry->setName(QString::number(i++));
            EXPECT_EQ(entry->setObject(LibraryVariant(lib)), S_OK);
            EXPECT_EQ(list->add(0, entry.get()), S_OK);
        }
        return list;
    }

    static QString SaveText(IUnknown *transfer, ISubstPathManager *paths = nullptr)
    {
        ComPtr<IXMLMirel> xml = ComPtr<IUnknown>(transfer).query<IXMLMirel>();
        EXPECT_TRUE(xml);
        QDomDocument doc;
        QDomElement node;
        EXPECT_EQ(xml->saveToXML(doc, node, 0, paths), S_OK);
        doc.appendChild(node);
        return doc.toString();
    }
    static HRESULT LoadText(IUnknown *transfer, const QString &text, ISubstPathManager *paths = nullptr)
    {
        ComPtr<IXMLMirel> xml = ComPtr<IUnknown>(transfer).query<IXMLMirel>();
        QDomDocument doc;
        doc.setContent(text);
        return xml->loadFromXML(doc, doc.documentElement(), paths);
    }
};

TEST_F(TransferServer, ColourCodesBothWays)
{
    struct Case {
        TColor Color;
        qint32 Code;
    };
    const Case cases[] = {{0x0000FF, 11}, {0xC0C0C0, 0}, {0xFFFFFF, 15}, {0x000001, -1}, {0x102030, -6274},
                          {0x000000, 13}, {0x808080, 7}};
    ComPtr<IMirelColorTransfer> std = CoMirelColorTransfer::Create();
    for (const Case &c : cases) {
        EXPECT_EQ(MirelColorCode(c.Color), c.Code) << std::hex << c.Color;
        EXPECT_EQ(std->codeOfColor(c.Color), c.Code) << std::hex << c.Color;
    }
    EXPECT_EQ(std->colorOfCode(11), 0x0000FFu);
    EXPECT_EQ(std->colorOfCode(-6274), 0x102030u);
    // "_COLOR" values: codes, or the colour itself.
    EXPECT_EQ(std->colorOf(OleVariant(11)), 0x0000FFu);
    EXPECT_EQ(std->colorOf(OleVariant(-6274)), 0x102030u);
    EXPECT_EQ(std->colorOf(OleVariant(0x102030)), 0x102030u);
    EXPECT_EQ(std->colorOf(OleVariant(16)), 16u);
    EXPECT_EQ(std->colorResolver()->ColorOf(OleVariant("15")), 0xFFFFFFu);
}

TEST_F(TransferServer, RangeColourTransferUsesHalfOpenIntervals)
{
    ComPtr<IRangeColorTransferByVariant> t = CoRangeColorTransferByVariant::Create();
    ASSERT_EQ(t->setValueType(3), S_OK);
    t->setDefaultColor(clSilver);
    ASSERT_EQ(t->addEntry(OleVariant(10), OleVariant(21), clBlue), S_OK);
    ASSERT_EQ(t->setDescriptions(OleVariant(10), "ten", "twenty"), S_OK);
    EXPECT_EQ(t->colorOf(OleVariant(20)), clBlue);
    EXPECT_EQ(t->colorOf(OleVariant(10)), clBlue);
    EXPECT_EQ(t->colorOf(OleVariant(21)), clSilver);
    EXPECT_EQ(t->colorOf(OleVariant(9)), clSilver);
    EXPECT_EQ(t->colorOf(OleVariant("15")), clBlue);
    EXPECT_EQ(t->colorOf(OleVariant("abc")), clSilver);

    // Bad input changes nothing.
    EXPECT_EQ(t->addEntry(OleVariant(30), OleVariant(30), clRed), E_INVALIDARG);
    EXPECT_EQ(t->addEntry(OleVariant(31), OleVariant(30), clRed), E_INVALIDARG);
    EXPECT_EQ(t->setValueType(4), E_INVALIDARG);
    EXPECT_EQ(t->count(), 1);
    EXPECT_EQ(t->valueType(), 3);

    ComPtr<IColorTransferIterator> it = CoColorTransferIterator::Create();
    ASSERT_EQ(it->attach(ComPtr<IUnknown>(t)), S_OK);
    ASSERT_EQ(it->count(), 1);
    TTransferItem item;
    ASSERT_EQ(it->getItem(0, item), S_OK);
    EXPECT_EQ(item.Value, OleVariant::FromI4(10));
    EXPECT_EQ(item.Value2, OleVariant::FromI4(21));
    EXPECT_EQ(item.Color, clBlue);
    EXPECT_EQ(item.Description, "ten");
    EXPECT_EQ(item.Description2, "twenty");
    EXPECT_EQ(it->getItem(1, item), DISP_E_BADINDEX);
    EXPECT_EQ(it->getItem(-1, item), DISP_E_BADINDEX);
    EXPECT_EQ(it->attach(ComPtr<IUnknown>(new TNotALibrary())), E_INVALIDARG);

    // Overlapping intervals: the one added first wins.
    ASSERT_EQ(t->addEntry(OleVariant(15), OleVariant(30), clRed), S_OK);
    ASSERT_EQ(t->addEntry(OleVariant(-5), OleVariant(12), clLime), S_OK);
    EXPECT_EQ(t->colorOf(OleVariant(20)), clBlue);
    EXPECT_EQ(t->colorOf(OleVariant(25)), clRed);
    EXPECT_EQ(t->colorOf(OleVariant(11)), clBlue);
    EXPECT_EQ(t->colorOf(OleVariant(-5)), clLime);
    EXPECT_EQ(it->count(), 3);
}

TEST_F(TransferServer, TableColourTransferConvertsValuesToItsType)
{
    struct Case {
        qint32 Type;
        OleVariant Entry;
        OleVariant Probe;
        bool Found;
    };
    const Case cases[] = {
        {3, OleVariant(2), OleVariant("2"), true},
        {3, OleVariant(2), OleVariant(2.0), true},
        {3, OleVariant(2), OleVariant("x"), false},
        {8, OleVariant("Road"), OleVariant("Road"), true},
        {8, OleVariant("Road"), OleVariant("road"), false}, // case-sensitive
        {5, OleVariant(1.5), OleVariant("1.5"), true},
        {11, OleVariant(true), OleVariant(-1), true},
        {3, OleVariant(2), OleVariant(), false},
    };
    for (const Case &c : cases) {
        ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
        ASSERT_EQ(t->setValueType(c.Type), S_OK);
        t->setDefaultColor(clWhite);
        ASSERT_EQ(t->addEntry(c.Entry, clGreen), S_OK);
        EXPECT_EQ(t->colorOf(c.Probe), c.Found ? clGreen : clWhite) << c.Probe.DebugText().toStdString();
    }
}

TEST_F(TransferServer, ResolverStaysAsItWasTaken)
{
    ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
    t->setValueType(3);
    t->addEntry(OleVariant(1), clRed);
    const TColorResolverPtr before = t->colorResolver();
    t->clear();
    t->addEntry(OleVariant(1), clBlue);
    t = nullptr;
    EXPECT_EQ(before->ColorOf(OleVariant(1)), clRed);
}

TEST_F(TransferServer, StandardSymbolTransferMapsCodesByRange)
{
    ComPtr<IStdSymbolTransfer> t = CoStdSymbolTransfer::Create();
    ASSERT_EQ(t->addRange(1, 1001, 1200, 1000, LibraryVariant(Lib.get())), S_OK);
    ASSERT_EQ(t->setDefaultSymbol(1, 7, LibraryVariant(Std.get())), S_OK);
    qint32 number = -1;
    OleVariant library;
    EXPECT_EQ(t->symbolOfCode(1, 1005, number, library), S_OK);
    EXPECT_EQ(number, 5);
    EXPECT_TRUE(SameObject(library.AsUnknown().get(), Lib.get()));
    EXPECT_EQ(t->symbolOfCode(4, 1200, number, library), S_OK); // kind 4 is 1
    EXPECT_EQ(number, 200);
    EXPECT_EQ(t->symbolOfCode(1, 1201, number, library), S_FALSE);
    EXPECT_TRUE(library.IsEmpty());
    // The resolver falls back to the kind's default.
    TResolvedSymbol s;
    EXPECT_TRUE(t->symbolResolver()->SymbolOf(OleVariant(1201), 1, s));
    EXPECT_EQ(s.Number, 7);
    EXPECT_EQ(s.LibraryPath, "STDLIB");
    EXPECT_TRUE(t->usesLibrary(Lib.get()));

    // Bad input changes nothing.
    const OleVariant notALibrary(ComPtr<IDispatch>(new TNotALibrary()));
    EXPECT_EQ(t->addRange(7, 1, 2, 0, LibraryVariant(Lib.get())), E_INVALIDARG);
    EXPECT_EQ(t->addRange(0, 1, 2, 0, LibraryVariant(Lib.get())), E_INVALIDARG);
    EXPECT_EQ(t->addRange(1, 5, 4, 0, LibraryVariant(Lib.get())), E_INVALIDARG);
    EXPECT_EQ(t->addRange(1, 1, 2, 0, notALibrary), E_INVALIDARG);
    EXPECT_EQ(t->addRange(1, 1, 2, 0, OleVariant(5)), E_INVALIDARG);
    EXPECT_EQ(t->setDefaultSymbol(1, 3, notALibrary), E_INVALIDARG);
    ComPtr<ITransferItems> items;
    ASSERT_EQ(t->items(1, items), S_OK);
    EXPECT_EQ(items->count(), 1);
    TTransferItem range;
    EXPECT_EQ(items->item(1, range), DISP_E_BADINDEX);
    t->getDefaultSymbol(1, number, library);
    EXPECT_EQ(number, 7);

    EXPECT_EQ(t->removeRange(1, 1001, 1199), S_FALSE);
    EXPECT_EQ(t->removeRange(1, 1001, 1200), S_OK);
    EXPECT_FALSE(t->usesLibrary(Lib.get()));
}

TEST_F(TransferServer, SymbolIteratorGivesOneItemPerCodeOfAStandardTransfer)
{
    ComPtr<IStdSymbolTransfer> t = CoStdSymbolTransfer::Create();
    ASSERT_EQ(t->addRange(1, 5, 9, 0, LibraryVariant(Lib.get())), S_OK);
    ASSERT_EQ(t->addRange(2, 0, 3, 0, LibraryVariant(Lib.get())), S_OK);
    ComPtr<ISymbolTransferIterator> it = CoSymbolTransferIterator::Create();
    ASSERT_EQ(it->setKind(1), S_OK);
    ASSERT_EQ(it->attach(ComPtr<IUnknown>(t)), S_OK);
    ASSERT_EQ(it->count(), 5);
    for (int i = 0; i < 5; ++i) {
        TTransferItem item;
        ASSERT_EQ(it->getItem(i, item), S_OK);
        EXPECT_EQ(item.Value, OleVariant::FromI4(5 + i));
        EXPECT_EQ(item.Symbol, 5 + i);
        EXPECT_TRUE(item.Value2.IsEmpty());
        EXPECT_EQ(item.LibraryPath, "/data/Libs/Roads.sli");
    }
    TTransferItem item;
    EXPECT_EQ(it->getItem(5, item), DISP_E_BADINDEX);
    EXPECT_EQ(it->setKind(7), E_INVALIDARG);
    EXPECT_EQ(it->kind(), 1);
    ASSERT_EQ(it->setKind(5), S_OK);
    EXPECT_EQ(it->count(), 4);
}

// A standard transfer over a library with content lists one item per symbol the library has inside each range,
// whatever the span of the numbers; the ranges still give a symbol for every code in them. A new content of the
// library (read again) is listed at the next count.
TEST_F(TransferServer, SymbolIteratorListsTheSymbolsALibraryHasNotEveryCodeOfItsRanges)
{
    auto content = std::make_shared<TSparseSnapshot>();
    content->Kinds[2] = {1001, 201000};
    content->Kinds[1] = {3, 5, 8, 2000000000};
    auto *sparse = new TSparseLibrary(content);
    ComPtr<ISymbolLibrary> lib(sparse);
    ComPtr<IStdSymbolTransfer> t = CoStdSymbolTransfer::Create();
    ASSERT_EQ(t->addRange(2, 1001, 201000, 0, LibraryVariant(lib.get())), S_OK);
    // A range with a delta over part of the points: symbols 4..2000000000 give codes 3..1999999999.
    ASSERT_EQ(t->addRange(1, 3, 1999999999, -1, LibraryVariant(lib.get())), S_OK);
    // Beside them a range of a library without content: every code.
    ASSERT_EQ(t->addRange(1, -3, -2, 0, LibraryVariant(Lib.get())), S_OK);

    struct Case {
        qint32 Kind;
        std::vector<std::pair<qint32, qint32>> CodeAndSymbol;
    };
    const Case cases[] = {
        {2, {{1001, 1001}, {201000, 201000}}},
        {1, {{4, 5}, {7, 8}, {1999999999, 2000000000}, {-3, -3}, {-2, -2}}},
        {3, {}},
    };
    ComPtr<ISymbolTransferIterator> it = CoSymbolTransferIterator::Create();
    ASSERT_EQ(it->attach(ComPtr<IUnknown>(t)), S_OK);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Kind);
        ASSERT_EQ(it->setKind(c.Kind), S_OK);
        ASSERT_EQ(it->count(), qint32(c.CodeAndSymbol.size()));
        for (size_t i = 0; i < c.CodeAndSymbol.size(); ++i) {
            TTransferItem item;
            ASSERT_EQ(it->getItem(qint32(i), item), S_OK);
            EXPECT_EQ(item.Value, OleVariant::FromI4(c.CodeAndSymbol[i].first)) << i;
            EXPECT_EQ(item.Symbol, c.CodeAndSymbol[i].second) << i;
        }
        TTransferItem item;
        EXPECT_EQ(it->getItem(qint32(c.CodeAndSymbol.size()), item), DISP_E_BADINDEX);
    }
    // A code of a range whose symbol the library lacks still means that symbol.
    qint32 number = 0;
    OleVariant library;
    EXPECT_EQ(t->symbolOfCode(2, 5000, number, library), S_OK);
    EXPECT_EQ(number, 5000);

    // The library read again with other lines; the iterator follows without being attached anew.
    auto again = std::make_shared<TSparseSnapshot>();
    again->Kinds[2] = {1500, 1600, 1700};
    sparse->Content = again;
    ASSERT_EQ(it->setKind(2), S_OK);
    ASSERT_EQ(it->count(), 3);
    TTransferItem item;
    ASSERT_EQ(it->getItem(2, item), S_OK);
    EXPECT_EQ(item.Value, OleVariant::FromI4(1700));
    // So does a change of the transfer's ranges.
    ASSERT_EQ(t->addRange(2, 1, 1, 0, LibraryVariant(Lib.get())), S_OK);
    EXPECT_EQ(it->count(), 4);
}

TEST_F(TransferServer, RangeSymbolTransferFindsIntervalsAndDefaults)
{
    ComPtr<IRangeSymbolTransferByVariant> t = CoRangeSymbolTransferByVariant::Create();
    ASSERT_EQ(t->setValueType(2, 5), S_OK);
    ASSERT_EQ(t->addRow(2, OleVariant(0.0), OleVariant(10.5), 3, LibraryVariant(Lib.get())), S_OK);
    ASSERT_EQ(t->addRow(2, OleVariant(10.5), OleVariant(20.0), 4, LibraryVariant(Lib.get())), S_OK);
    ASSERT_EQ(t->setDefaultSymbol(2, 9, LibraryVariant(Std.get())), S_OK);
    EXPECT_EQ(t->addRow(2, OleVariant(5.0), OleVariant(5.0), 1, LibraryVariant(Lib.get())), E_INVALIDARG);
    EXPECT_EQ(t->addRow(9, OleVariant(1.0), OleVariant(2.0), 1, LibraryVariant(Lib.get())), E_INVALIDARG);

    struct Case {
        OleVariant Value;
        qint32 Number;
        HRESULT Result;
    };
    const Case cases[] = {{OleVariant(0.0), 3, S_OK},  {OleVariant(10.49), 3, S_OK}, {OleVariant(10.5), 4, S_OK},
                          {OleVariant(20.0), 9, S_FALSE}, {OleVariant(-1), 9, S_FALSE}, {OleVariant("x"), 9, S_FALSE}};
    ComPtr<ISymbolTransferIterator> it = CoSymbolTransferIterator::Create();
    it->setKind(2);
    it->attach(ComPtr<IUnknown>(t));
    for (const Case &c : cases) {
        qint32 number = -1;
        OleVariant library;
        EXPECT_EQ(it->symbolOfValue(c.Value, number, library), c.Result) << c.Value.DebugText().toStdString();
        EXPECT_EQ(number, c.Number) << c.Value.DebugText().toStdString();
    }
    EXPECT_EQ(it->count(), 2);
}

TEST_F(TransferServer, TableSymbolTransferSurvivesSaveAndLoad)
{
    ComPtr<ITableSymbolTransferByVariant> t = CoTableSymbolTransferByVariant::Create();
    ASSERT_EQ(t->setValueType(1, 8), S_OK);
    ASSERT_EQ(t->setValueType(3, 3), S_OK);
    ASSERT_EQ(t->addRow(1, OleVariant("Church"), 12, LibraryVariant(Lib.get())), S_OK);
    ASSERT_EQ(t->setDescription(1, OleVariant("Church"), "Churches & <chapels>"), S_OK);
    ASSERT_EQ(t->addRow(3, OleVariant(4), 2, LibraryVariant(Std.get())), S_OK);
    ASSERT_EQ(t->setDefaultSymbol(1, 7, LibraryVariant(Std.get())), S_OK);
    ASSERT_EQ(t->setDefaultSymbol(3, 1, LibraryVariant(Lib.get())), S_OK);

    auto paths = MakeCom<TSubstPathManager>();
    paths->registerPath("_Libs", "/data/Libs");
    const QString saved = SaveText(t.get(), paths.get());
    EXPECT_TRUE(saved.contains("%_Libs%/Roads.sli")) << saved.toStdString();

    // Bound to a list that holds both libraries: the same content.
    ComPtr<ITableSymbolTransferByVariant> copy = CoTableSymbolTransferByVariant::Create();
    ASSERT_EQ(LoadText(copy.get(), saved, paths.get()), S_OK);
    bool bound = false;
    ASSERT_EQ(copy->bind(ListOf({Std.get(), Lib.get()}).get(), bound), S_OK);
    EXPECT_TRUE(bound);
    EXPECT_EQ(SaveText(copy.get(), paths.get()), saved);
    qint32 vt = 0;
    copy->getValueType(1, vt);
    EXPECT_EQ(vt, 8);
    qint32 number = 0;
    OleVariant library;
    EXPECT_EQ(copy->symbolOf(OleVariant("Church"), 1, number, library), S_OK);
    EXPECT_EQ(number, 12);
    EXPECT_TRUE(SameObject(library.AsUnknown().get(), Lib.get()));
    ComPtr<ITransferItems> items;
    ASSERT_EQ(copy->items(1, items), S_OK);
    TTransferItem item;
    ASSERT_EQ(items->item(0, item), S_OK);
    EXPECT_EQ(item.Description, "Churches & <chapels>");
    EXPECT_TRUE(copy->usesLibrary(Lib.get()));

    // Bound to a list without one library: it binds, keeps the path, draws nothing for those entries and saves
    // the same element.
    ComPtr<ITableSymbolTransferByVariant> partial = CoTableSymbolTransferByVariant::Create();
    ASSERT_EQ(LoadText(partial.get(), saved, paths.get()), S_OK);
    bound = false;
    ASSERT_EQ(partial->bind(ListOf({Std.get()}).get(), bound), S_FALSE);
    EXPECT_TRUE(bound);
    EXPECT_EQ(SaveText(partial.get(), paths.get()), saved);
    TResolvedSymbol s;
    EXPECT_FALSE(partial->symbolResolver()->SymbolOf(OleVariant("Church"), 1, s));
    EXPECT_EQ(s.LibraryPath, "/data/Libs/Roads.sli");
    EXPECT_TRUE(partial->symbolResolver()->SymbolOf(OleVariant("Tower"), 1, s));
    EXPECT_EQ(s.Number, 7);
    EXPECT_EQ(partial->bind(nullptr, bound), E_POINTER);
}

TEST_F(TransferServer, ColourTransfersSurviveSaveAndLoad)
{
    ComPtr<IRangeColorTransferByVariant> t = CoRangeColorTransferByVariant::Create();
    t->setValueType(5);
    t->setDefaultColor(0x123456);
    t->addEntry(OleVariant(0.1), OleVariant(0.30000000000000004), clRed);
    t->setDescriptions(OleVariant(0.1), "low", "high");
    const QString saved = SaveText(t.get());
    ComPtr<IRangeColorTransferByVariant> copy = CoRangeColorTransferByVariant::Create();
    ASSERT_EQ(LoadText(copy.get(), saved), S_OK);
    EXPECT_EQ(SaveText(copy.get()), saved);
    EXPECT_EQ(copy->colorOf(OleVariant(0.3)), clRed);
    EXPECT_EQ(copy->defaultColor(), 0x123456u);
    // A transfer of another class does not read it.
    ComPtr<ITableColorTransferByVariant> table = CoTableColorTransferByVariant::Create();
    EXPECT_EQ(LoadText(table.get(), saved), TRF_E_BAD_FORMAT);
}

TEST_F(TransferServer, DamagedTransferTableGivesAnErrorAndAnEmptyTransfer)
{
    const QString cases[] = {
        "<Other/>",
        "<TransferTable Class=\"TableSymbolTransferByVariant\"><Geometry Kind=\"4\" ValueType=\"3\" "
        "DefaultSymbol=\"0\"/></TransferTable>",
        "<TransferTable Class=\"TableSymbolTransferByVariant\"><Geometry Kind=\"1\" ValueType=\"7\" "
        "DefaultSymbol=\"0\"/></TransferTable>",
        "<TransferTable Class=\"TableSymbolTransferByVariant\"><Geometry Kind=\"1\" ValueType=\"3\" "
        "DefaultSymbol=\"x\"/></TransferTable>",
        "<TransferTable Class=\"TableSymbolTransferByVariant\"><Geometry Kind=\"1\" ValueType=\"3\" "
        "DefaultSymbol=\"0\"><Entry VT=\"3\" Value=\"abc\" Symbol=\"1\"/></Geometry></TransferTable>",
        "<TransferTable Class=\"TableSymbolTransferByVariant\"><Geometry Kind=\"1\" ValueType=\"3\" "
        "DefaultSymbol=\"0\"><Entry VT=\"99\" Value=\"1\" Symbol=\"1\"/></Geometry></TransferTable>",
        "<TransferTable Class=\"TableSymbolTransferByVariant\"><Geometry Kind=\"1\" ValueType=\"3\" "
        "DefaultSymbol=\"0\"><Entry VT=\"3\" Value=\"1\"/></Geometry></TransferTable>",
    };
    for (const QString &text : cases) {
        ComPtr<ITableSymbolTransferByVariant> t = CoTableSymbolTransferByVariant::Create();
        t->addRow(1, OleVariant(1), 5, LibraryVariant(Lib.get()));
        EXPECT_EQ(LoadText(t.get(), text), TRF_E_BAD_FORMAT) << text.toStdString();
        EXPECT_FALSE(t.query<IMRErrorInfo>()->errorText().isEmpty());
        ComPtr<ITransferItems> items;
        t->items(1, items);
        EXPECT_EQ(items->count(), 0) << text.toStdString();
        EXPECT_FALSE(t->usesLibrary(Lib.get()));
    }
    ComPtr<IStdSymbolTransfer> std = CoStdSymbolTransfer::Create();
    EXPECT_EQ(LoadText(std.get(), "<TransferTable Class=\"StdSymbolTransfer\"><Geometry Kind=\"1\" ValueType=\"0\" "
                                  "DefaultSymbol=\"0\"><Range First=\"9\" Last=\"5\" Delta=\"0\"/></Geometry>"
                                  "</TransferTable>"),
              TRF_E_BAD_FORMAT);
    ComPtr<IRangeColorTransferByVariant> range = CoRangeColorTransferByVariant::Create();
    EXPECT_EQ(LoadText(range.get(), "<TransferTable Class=\"RangeColorTransferByVariant\" ValueType=\"3\" "
                                    "DefaultColor=\"0\"><Entry VT=\"3\" Lower=\"5\" VT2=\"3\" Upper=\"5\" "
                                    "Color=\"1\"/></TransferTable>"),
              TRF_E_BAD_FORMAT);
    EXPECT_EQ(range->count(), 0);
}

TEST_F(TransferServer, ViewObjectListHoldsLibraryEntries)
{
    ComPtr<ITViewObjList> list = ListOf({Std.get(), Lib.get()});
    ASSERT_EQ(list->count(), 2);
    ComPtr<ITViewObjEntry> entry;
    ASSERT_EQ(list->item(1, entry), S_OK);
    EXPECT_EQ(entry->name(), "1");
    EXPECT_TRUE(SameObject(entry->object().AsUnknown().get(), Lib.get()));
    EXPECT_EQ(list->item(2, entry), DISP_E_BADINDEX);
    EXPECT_EQ(list->item(-1, entry), DISP_E_BADINDEX);
    EXPECT_EQ(list->add(0, nullptr), E_POINTER);
    EXPECT_EQ(entry->setObject(OleVariant("not a library")), E_INVALIDARG);
    EXPECT_TRUE(SameObject(entry->object().AsUnknown().get(), Lib.get()));
    EXPECT_EQ(list->count(), 2);

    // Binding finds a library by its path, case ignored.
    ComPtr<ISymbolLibrary> upper(new TFakeLibrary("/DATA/libs/roads.SLI"));
    ComPtr<IStdSymbolTransfer> t = CoStdSymbolTransfer::Create();
    ASSERT_EQ(LoadText(t.get(), "<TransferTable Class=\"StdSymbolTransfer\"><Geometry Kind=\"2\" ValueType=\"0\" "
                                "DefaultSymbol=\"0\" DefaultLibrary=\"\"><Range First=\"1\" Last=\"9\" Delta=\"0\" "
                                "Library=\"/data/Libs/Roads.sli\"/></Geometry></TransferTable>"),
              S_OK);
    bool bound = false;
    ASSERT_EQ(t->bind(ListOf({upper.get()}).get(), bound), S_OK);
    qint32 number = 0;
    OleVariant library;
    ASSERT_EQ(t->symbolOfCode(2, 4, number, library), S_OK);
    EXPECT_TRUE(SameObject(library.AsUnknown().get(), upper.get()));
}

TEST_F(TransferServer, IdentitiesAreUniqueAndTransfersAnswerTheirInterfaces)
{
    ComPtr<IUnknown> all[] = {
        ComPtr<IUnknown>(CoMirelColorTransfer::Create()),       ComPtr<IUnknown>(CoTableColorTransferByVariant::Create()),
        ComPtr<IUnknown>(CoRangeColorTransferByVariant::Create()), ComPtr<IUnknown>(CoStdSymbolTransfer::Create()),
        ComPtr<IUnknown>(CoTableSymbolTransferByVariant::Create()), ComPtr<IUnknown>(CoRangeSymbolTransferByVariant::Create()),
    };
    QSet<qint32> ids;
    for (const auto &t : all) {
        EXPECT_TRUE(t.query<IDispatch>());
        EXPECT_TRUE(t.query<IXMLMirel>());
        ids.insert(t.query<ITransferIdentity>()->transferID());
    }
    EXPECT_EQ(ids.size(), 6);
    EXPECT_TRUE(all[3].query<ISymbolTransfer>());
    EXPECT_FALSE(all[4].query<IStdSymbolTransfer>());
    EXPECT_TRUE(all[0].query<IColorTransfer>());
    EXPECT_FALSE(all[1].query<IMirelColorTransfer>());
}

TEST_F(TransferServer, AColourRangeIteratesItsBoundsAndDescriptions)
{
    ComPtr<IRangeColorTransferByVariant> t = CoRangeColorTransferByVariant::Create();
    ASSERT_EQ(t->setValueType(3), S_OK);
    ASSERT_EQ(t->addEntry(OleVariant(10), OleVariant(21), clBlue), S_OK);
    ASSERT_EQ(t->setDescriptions(OleVariant(10), "ten", "twenty"), S_OK);
    EXPECT_EQ(t->addEntry(OleVariant(5), OleVariant(5), clRed), E_INVALIDARG);
    ComPtr<IColorTransferIterator> it = CoColorTransferIterator::Create();
    ASSERT_EQ(it->attach(ComPtr<IUnknown>(t)), S_OK);
    ASSERT_EQ(it->count(), 1);
    TTransferItem item;
    ASSERT_EQ(it->getItem(0, item), S_OK);
    EXPECT_EQ(item.Value, OleVariant(10));
    EXPECT_EQ(item.Value2, OleVariant(21));
    EXPECT_EQ(item.Color, clBlue);
    EXPECT_EQ(item.Description, "ten");
    EXPECT_EQ(item.Description2, "twenty");
    EXPECT_EQ(it->getItem(1, item), DISP_E_BADINDEX);
}

TEST_F(TransferServer, DescriptionsGoToTheFirstEntryOfAValue)
{
    ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
    ASSERT_EQ(t->setValueType(5), S_OK);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(t->addEntry(OleVariant(i / 2.0), clRed), S_OK);
    ASSERT_EQ(t->addEntry(OleVariant(3), clBlue), S_OK); // a second entry of 3.0
    ASSERT_EQ(t->setDescription(OleVariant(QStringLiteral("3")), "three"), S_OK);
    ASSERT_EQ(t->setDescription(OleVariant(99.0), "none"), S_FALSE);
    TTransferItem item;
    ASSERT_EQ(t->item(6, item), S_OK);
    EXPECT_EQ(item.Description, "three");
    ASSERT_EQ(t->item(100, item), S_OK);
    EXPECT_EQ(item.Description, "");
    // After the entries changed the lookup follows them.
    ASSERT_EQ(t->clear(), S_OK);
    ASSERT_EQ(t->setDescription(OleVariant(3.0), "gone"), S_FALSE);
    ASSERT_EQ(t->addEntry(OleVariant(7.5), clRed), S_OK);
    ASSERT_EQ(t->setDescription(OleVariant(7.5), "new"), S_OK);
    ASSERT_EQ(t->setValueType(3), S_OK); // 7.5 becomes 8
    ASSERT_EQ(t->setDescription(OleVariant(8), "eight"), S_OK);
    ASSERT_EQ(t->item(0, item), S_OK);
    EXPECT_EQ(item.Description, "eight");
}

} // namespace
