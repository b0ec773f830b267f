// The editing server: snap lookups per second over a block of 100,000 lines (warm: the readers are open), points
// written per second with the journal, and SaveData after 10,000 changes (ms).
#include "outside/uComFactory.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMREditExec.h"
#include "outside/uMREditExecStore.h"
#include "outside/uMRKernel.h"
#include "outside/uMirOcxIntf.h"
#include "outside/uMirelBlock.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Sets up an editing session on a temporary block: a kernel, a connected entry, a minimal map
// control and the editing server attached to that kernel. The three benchmarks get it from
// Setup(), which builds it on the first call and hands out the same one afterwards, so points
// added by one benchmark are still there for the next. SnapAt is given the control, whose
// collection shows the line table, while points are added and saved through Exec. Each benchmark
// times its work with its own QElapsedTimer and reports the figure as a counter.
constexpr int kLines = 100000;
constexpr int kChanges = 10000;

// A view entry and collection showing one table.
class TEntry : public TComObject, public IViewEntry {
public:
    QMap<QString, OleVariant> Values;
    OleVariant getProperty(const QString &name) override { return Values.value(name.toUpper()); }
    HRESULT setProperty(const QString &name, const OleVariant &value) override
    {
        // Names are stored and looked up in upper case, so "Kind" is kept as KIND and found in any
        // mix of cases; a name that was not set gives a default OleVariant.
        Values.insert(name.toUpper(), value);
        return S_OK;
    }
    QList<qint64> recordFilter() override { return {}; }
    void setRecordFilter(const QList<qint64> &) override {}
};

class TColl : public TComObject, public IViewColl {
public:
    QList<ComPtr<IViewEntry>> Entries;
    qint32 Count() override { return qint32(Entries.size()); }
    // Indexes count from zero, and QList::value gives a null pointer for an index outside the
    // list.
    ComPtr<IViewEntry> Item(const OleVariant &index) override { return Entries.value(index.AsInteger()); }
    HRESULT Remove(const OleVariant &) override { return E_NOTIMPL; }
    HRESULT Add(qint32, const ComPtr<IViewEntry> &e) override
    {
        // The position is ignored and the entry goes to the end, which is enough for the single
        // Add(-1, ...) in TSetup.
        Entries << e;
        return S_OK;
    }
    HRESULT Invoke(const QString &, const QList<OleVariant> &, OleVariant &) override { return E_NOTIMPL; }
};

// A control of 1000 x 1000 pixels, one map unit per pixel from (0, 0).
class TControl : public TComObject, public IMirOcxCtr {
public:
    ComPtr<TColl> Coll = MakeCom<TColl>();
    HRESULT GetProperty(qint32, OleVariant &) override { return E_INVALIDARG; }
    HRESULT SetProperty(qint32, const OleVariant &) override { return E_INVALIDARG; }
    ComPtr<IUnknown> SubObject(const QString &name) override
    {
        // Any other name gets a null pointer. The cast picks the IViewColl base of TColl before
        // the conversion to IUnknown.
        return name.compare(QLatin1String("ViewColl"), Qt::CaseInsensitive) == 0
            ? ComPtr<IUnknown>(static_cast<IViewColl *>(Coll.get()))
            : ComPtr<IUnknown>();
    }
    OleVariant Tag() override { return {}; }
    void SetTag(const OleVariant &) override {}
    HRESULT SetExtent(double, double, double, double, qint32) override { return S_OK; }
    HRESULT GetExtent(double &v, double &h, double &vs, double &hs) override
    {
        // These figures must agree with PixelToMap, which maps pixels 0 to 1000 onto the same 0 to
        // 1000 units.
        v = h = 0;
        vs = hs = 1000;
        return S_OK;
    }
    HRESULT Center(qint32, double, double) override { return S_OK; }
    HRESULT ZoomToScale(double, double, double) override { return S_OK; }
    HRESULT FitAll() override { return S_OK; }
    qint32 Scale() override { return 1000; }
    HRESULT PixelToMap(double x, double y, double &v, double &h) override
    {
        // Pixel rows count downwards while v grows upwards, so the row is turned over: pixel (500,
        // 200) becomes h 500, v 800.
        h = x;
        v = 1000 - y;
        return S_OK;
    }
    HRESULT PixelRectToExtent(const QRectF &, double &, double &, double &, double &) override { return E_NOTIMPL; }
    bool ShownEntriesExtent(double &, double &, double &, double &) override { return false; }
    OleVariant CSCode() override { return OleVariant(0); }
    HRESULT SetCSCode(const OleVariant &) override { return S_OK; }
    HRESULT Redraw(qint32) override { return S_OK; }
    HRESULT EntriesChanged(qint32, const OleVariant &) override { return S_OK; }
    HRESULT Advise(const QString &, const ComPtr<IMirOcxEvents> &, qint32 &) override { return E_NOTIMPL; }
    HRESULT Unadvise(qint32) override { return E_NOTIMPL; }
};

struct TSetup {
    // Declared first so that it is destroyed last: the members below release the block before the
    // folder is deleted.
    QTemporaryDir Dir;
    QString Block;
    ComPtr<TMirelKernel> Kernel;
    ComPtr<ITSimpleFeatureEntry> Entry;
    ComPtr<TControl> Control;
    ComPtr<IMirelEditExec> Exec;
    ComPtr<TMirelEditCore> Core;

    TSetup()
    {
        Block = Dir.filePath(QStringLiteral("bench.blk"));
        CreateMirelBlock(Block, {0, QStringLiteral("Bench")});
        // The letter and the number make the table's name, so 'L' and 1 give the L0001 used below.
        CreateBlockTable(Block, QLatin1Char('L'), 1, {});
        CreateBlockTable(Block, QLatin1Char('B'), 1, {{QStringLiteral("_ANGLE"), DBTYPE_R8, 0}});
        // 100,000 short lines on a grid of 1000 x 1000 map units.
        QList<TBlockFeature> lines;
        lines.reserve(kLines);
        for (int i = 0; i < kLines; ++i) {
            const double x = (i % 316) * 3.16, y = (i / 316) * 3.16;
            lines << TBlockFeature{QStringLiteral("LINESTRING (%1 %2, %3 %4)").arg(x).arg(y).arg(x + 2).arg(y + 1), {}};
        }
        WriteBlockFeatures(Block, QStringLiteral("L0001"), lines);
        Kernel = MakeCom<TMirelKernel>();
        Entry = CreateComObjectAs<ITSimpleFeatureEntry>(PROGID_SIMPLEFEATUREENTRY);
        Entry->setItemPath(Block);
        Entry->connect(1);
        Kernel->dataCollection()->insert(0, ComPtr<ITDataEntry>(Entry));
        Entry->setFlags(DATAFLAG_1);
        Kernel->setEditedDatabase(OleVariant(ComPtr<IUnknown>(static_cast<IUnknown *>(Entry.get()))));
        for (const QString &t : {QStringLiteral("L0001"), QStringLiteral("B0001")})
            Entry->findTableByName(t)->setFlags(DATAFLAG_1);
        Control = MakeCom<TControl>();
        auto e = MakeCom<TEntry>();
        e->setProperty(QStringLiteral("Kind"), OleVariant(VIEWKIND_VECTOR));
        // The view entry is given the table itself, not the database entry that holds it.
        e->setProperty(QStringLiteral("DataEntry"), OleVariant(ComPtr<IUnknown>(
                                                        static_cast<IUnknown *>(Entry->findTableByName(QStringLiteral("L0001")).get()))));
        Control->Coll->Add(-1, ComPtr<IViewEntry>(e));
        Exec = CoMirelEditExec::Create();
        Exec->attach(ComPtr<IMirelKernel>(Kernel));
        Core = TMirelEditCore::Of(Kernel.get());
        // The parameters are passed as a 36-byte record with fields at fixed offsets: a double at
        // 0 and 32-bit integers at 8 and 28. The bytes not written stay zero.
        QByteArray snap(36, '\0');
        const double distance = 10;
        memcpy(snap.data(), &distance, 8);
        const qint32 targets = 0x07, on = 1;
        memcpy(snap.data() + 8, &targets, 4);
        memcpy(snap.data() + 28, &on, 4);
        // SnapParams() answers a const reference; the cast lets Read fill the core's own
        // parameters in place, before the first SnapAt.
        const_cast<TSnapParams &>(Core->SnapParams()).Read(OleVariant::FromBytes(snap));
    }
};

TSetup &Setup()
{
    // Built on the first call. Each benchmark calls Setup() ahead of its loop, so writing the
    // 100,000 lines is not measured.
    static TSetup setup;
    return setup;
}

void BM_SnapLookups(benchmark::State &state)
{
    TSetup &s = Setup();
    s.Core->SnapAt(s.Control.get(), 500, 500); // warm: the reader is open
    qint64 lookups = 0;
    double seconds = 0;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // i runs on across iterations, and the factors 7 and 13 spread the positions over 10 to
        // 989. Lookup 200 is at (430, 650), as 1400 % 980 is 420 and 2600 % 980 is 640. The
        // positions repeat after 980 lookups.
        for (int k = 0; k < 1000; ++k, ++i)
            benchmark::DoNotOptimize(s.Core->SnapAt(s.Control.get(), 10 + (i * 7) % 980, 10 + (i * 13) % 980));
        seconds += t.nsecsElapsed() / 1e9;
        lookups += 1000;
    }
    state.counters["lookups_per_s"] = seconds > 0 ? lookups / seconds : 0;
}
BENCHMARK(BM_SnapLookups)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PointsWritten(benchmark::State &state)
{
    TSetup &s = Setup();
    qint64 points = 0;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qint64 record = 0;
        for (int k = 0; k < 1000; ++k)
            if (FAILED(s.Exec->addPoint(k, k, record))) state.SkipWithError("a point was not written");
        seconds += t.nsecsElapsed() / 1e9;
        points += 1000;
    }
    state.counters["points_per_s"] = seconds > 0 ? points / seconds : 0;
    qint32 result = 0;
    // Saves the points outside the measured loop; left pending, they would be added to the first
    // save that BM_SaveAfterChanges measures.
    s.Exec->SaveData(EDITSAVE_SAVE, result);
}
BENCHMARK(BM_PointsWritten)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveAfterChanges(benchmark::State &state)
{
    TSetup &s = Setup();
    double ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qint64 record = 0;
        // The changes are made while the benchmark's clock is paused and before the local timer
        // starts, so both measure SaveData without the 10,000 addPoint calls.
        for (int k = 0; k < kChanges; ++k)
            s.Exec->addPoint(k, k, record);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        qint32 result = 0;
        s.Exec->SaveData(EDITSAVE_SAVE, result);
        ms += t.nsecsElapsed() / 1e6;
    }
    // The mean over the runs: saves of 40 ms and 60 ms give 50.
    state.counters["save_ms"] = ms / double(state.iterations());
}
BENCHMARK(BM_SaveAfterChanges)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

// Defines main(), so no other file linked into this program may have it.
BENCHMARK_MAIN();
