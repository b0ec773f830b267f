// The data tree with many sources: rasters added one by one as the raster opener adds them (a new name, the entry
// at the front of the data collection, its item placed by the selection), 500 and 5,000 of them to show that adding
// is linear, and 10,000; and one database of 10,000 selected tables made items at once. Reports milliseconds per
// run, each beside its goal.
#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace {
// The tree and its items make their automation twins, as in the program (the application object sets the makers).
[[maybe_unused]] const bool TwinsRegistered = (RegisterDataTreeTwins(), true);

constexpr int kCount = 10000;

class TBenchTable : public TDataEntryImpl<ITSimpleFeatureTable> {
public:
    TBenchTable(ITSimpleFeatureEntry *Database, int Index) : FDatabase(Database), FIndex(Index)
    {
        FName = QStringLiteral("T%1").arg(Index);
        FSelected = true;
        FConnected = true;
    }
    qint32 entryType() override { return DATAENTRY_TABLE; }
    ComPtr<IUnknown> dataSource() override { return {}; }
    void connect(qint32) override { FConnected = true; }
    void disconnect() override { FConnected = false; }
    ComPtr<ITSimpleFeatureEntry> database() override { return ComPtr<ITSimpleFeatureEntry>(FDatabase); }
    qint32 geometryType() override { return 1 + FIndex % 3; }
    qint32 tableID() override { return FIndex + 1; }
    bool isTextTable() override { return false; }
    QString cacheName() override { return FName; }
    QString sourceText1() override { return {}; }
    QString sourceText2() override { return {}; }

private:
    ITSimpleFeatureEntry *FDatabase;
    int FIndex;
};

class TBenchTables : public TComObject, public ITSimpleFeatureTables {
public:
    std::vector<ComPtr<ITSimpleFeatureTable>> Items;
    qint32 count() override { return qint32(Items.size()); }
    ComPtr<ITSimpleFeatureTable> item(qint32 index) override
    {
        return index >= 0 && index < count() ? Items[size_t(index)] : nullptr;
    }
    HRESULT Delete(qint32 index) override
    {
        Items.erase(Items.begin() + index);
        return S_OK;
    }
};

class TBenchDatabase : public TDataEntryImpl<ITSimpleFeatureEntry> {
public:
    TBenchDatabase() : FTables(new TBenchTables)
    {
        FName = QStringLiteral("big");
        FConnected = true;
        for (int i = 0; i < kCount; ++i)
            FTables->Items.push_back(ComPtr<ITSimpleFeatureTable>(new TBenchTable(this, i)));
    }
    qint32 entryType() override { return DATAENTRY_DATABASE; }
    ComPtr<IUnknown> dataSource() override { return {}; }
    void connect(qint32) override { FConnected = true; }
    void disconnect() override { FConnected = false; }
    QString provider() override { return PROVIDER_MIREL; }
    void setProvider(const QString &) override {}
    QString itemPath() override { return QStringLiteral("/data/big"); }
    void setItemPath(const QString &) override {}
    ComPtr<ITSimpleFeatureTables> tables() override { return ComPtr<ITSimpleFeatureTables>(FTables); }
    ComPtr<ITSimpleFeatureTable> findTableByName(const QString &) override { return {}; }
    ComPtr<ITSimpleFeatureTable> findTableByID(qint32) override { return {}; }
    QString parameters() override { return {}; }
    void setParameters(const QString &) override {}
    OleVariant kernelDataObject() override { return {}; }
    void setKernelDataObject(const OleVariant &) override {}
    qint32 dbfTableDrive() override { return 0; }
    void setDbfTableDrive(qint32) override {}
    qint32 startValueA() override { return 0; }
    void setStartValueA(qint32) override {}
    qint32 startValueB() override { return 0; }
    void setStartValueB(qint32) override {}
    QString viewName() override { return {}; }
    void setViewName(const QString &) override {}
    QString viewKey() override { return {}; }
    void setViewKey(const QString &) override {}
    qint32 cacheID() override { return 1; }
    QString serverText() override { return {}; }
    void setServerText(const QString &) override {}
    qint32 accessState() override { return DATAACCESS_READONLY; }
    qint32 codePage() override { return 0; }
    void setCodePage(qint32) override {}
    QStringList featureDatasets() override { return {}; }
    OleVariant property(qint32) override { return {}; }
    void setProperty(qint32, const OleVariant &) override {}

private:
    ComPtr<TBenchTables> FTables;
};

// The CPU time of this thread so far (ms): on a loaded machine the wall clock also counts the time other programs
// had the core.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Milliseconds to add that many rasters one by one to a shown tree; CpuMs, when given, gets this thread's CPU time
// for it.
double AddRastersOneByOne(benchmark::State &State, int Count, double *CpuMs = nullptr)
{
    TDataTree_ tree;
    tree.Collection = ComPtr<ITDataCollection>(new TDataCollection);
    tree.TreeView->show();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMs();
    for (int i = 0; i < Count; ++i) {
        const QString path = QStringLiteral("/data/rasters/sheet_%1.tif").arg(i);
        if (tree.IsOpenRaster(path))
            State.SkipWithError("open twice");
        ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
        raster->setItemPath(path);
        raster->setName(tree.GetNewItemName(path));
        raster->setCaption(QStringLiteral("sheet_%1.tif").arg(i));
        tree.Collection->insert(0, ComPtr<ITDataEntry>(raster));
        if (!tree.AddDataEntry(ComPtr<IUnknown>(static_cast<ITDataEntry *>(raster.get())), true, true))
            State.SkipWithError("no item");
    }
    if (!tree.FindRasterByName(QStringLiteral("/data/rasters/sheet_0.tif")))
        State.SkipWithError("the first raster is not found");
    if (CpuMs)
        *CpuMs = ThreadCpuMs() - cpuStart;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// 500 and then 5,000 rasters: adding ten times as many is to take at most ten times as long. Each is run in turn
// several times and the medians compared, so that a moment of the machine's load on one run does not decide.
double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values.empty() ? 0 : Values[Values.size() / 2];
}

void BM_AddRastersOneByOne(benchmark::State &State)
{
    constexpr int kRounds = 5;
    std::vector<double> few, many, fewCpu, manyCpu;
    for (auto _ : State)
        for (int round = 0; round < kRounds; ++round) {
            double cpu = 0;
            few.push_back(AddRastersOneByOne(State, 500, &cpu));
            fewCpu.push_back(cpu);
            many.push_back(AddRastersOneByOne(State, 5000, &cpu));
            manyCpu.push_back(cpu);
        }
    State.counters["ms_500"] = Median(few);
    State.counters["ms_5000"] = Median(many);
    State.counters["ratio"] = Median(few) > 0 ? Median(many) / Median(few) : 0;
    // The same by the thread's CPU time, which the machine's load moves less.
    State.counters["cpu_ratio"] = Median(fewCpu) > 0 ? Median(manyCpu) / Median(fewCpu) : 0;
    State.SetLabel("goal: ratio <= 10 (linear); medians of 5 runs of each, in turn");
}
BENCHMARK(BM_AddRastersOneByOne)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10,000 rasters, as many as the data tree's section below holds items.
void BM_AddTenThousandRasters(benchmark::State &State)
{
    double cpu = 0;
    for (auto _ : State)
        State.counters["ms"] = AddRastersOneByOne(State, kCount, &cpu);
    State.counters["cpu_ms"] = cpu;
    State.counters["rasters"] = kCount;
}
BENCHMARK(BM_AddTenThousandRasters)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DatabaseOfManyTables(benchmark::State &State)
{
    for (auto _ : State) {
        State.PauseTiming();
        TDataTree_ tree;
        tree.TreeView->show();
        ComPtr<TBenchDatabase> database(new TBenchDatabase);
        State.ResumeTiming();
        TDataItem_ *item = tree.AddDataEntry(ComPtr<IUnknown>(static_cast<ITDataEntry *>(database.get())), true, true);
        if (!item || item->GetChildCount() != kCount)
            State.SkipWithError("tables missing");
        benchmark::DoNotOptimize(tree.FindTable(QStringLiteral("big.T9999")));
    }
    State.counters["tables"] = kCount;
}
BENCHMARK(BM_DatabaseOfManyTables)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
