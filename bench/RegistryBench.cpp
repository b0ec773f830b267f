// The registry store: reads must run at memory speed (the program reads hundreds of values at start-up), and the
// cost of a write that goes to the file.
#include "platform/uRegistry.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kKeys = 40;
constexpr int kValuesPerKey = 10;

QString KeyPath(int k)
{
    return QStringLiteral("\\Software\\Mirel\\Bench\\Key %1").arg(k);
}

QString ValueName(int v)
{
    return QStringLiteral("Value%1").arg(v);
}

// A store of 40 keys with 10 values each (strings, integers, binary) in a folder of its own.
class TBenchStore {
public:
    TBenchStore()
    {
        TRegistry::SetStoreFolder(FDir.path());
        TRegistry reg;
        for (int k = 0; k < kKeys; ++k) {
            reg.OpenKey(KeyPath(k), true);
            for (int v = 0; v < kValuesPerKey; ++v) {
                switch (v % 3) {
                case 0: reg.WriteString(ValueName(v), QStringLiteral("some text of value %1").arg(v)); break;
                case 1: reg.WriteInteger(ValueName(v), v * 1000); break;
                default: reg.WriteBinary(ValueName(v), QByteArray(16, char(v))); break;
                }
            }
        }
        reg.CloseKey();
        TRegistry::Reload();
    }
    ~TBenchStore() { TRegistry::SetStoreFolder(QString()); }

private:
    QTemporaryDir FDir;
};

TBenchStore &Store()
{
    static TBenchStore store;
    return store;
}

void BM_ReadString(benchmark::State &state)
{
    Store();
    TRegistry reg;
    reg.OpenKey(KeyPath(kKeys / 2), false);
    const QString name = ValueName(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(reg.ReadString(name));
}
BENCHMARK(BM_ReadString);

void BM_ReadInteger(benchmark::State &state)
{
    Store();
    TRegistry reg;
    reg.OpenKey(KeyPath(kKeys / 2), false);
    const QString name = ValueName(4);
    for (auto _ : state)
        benchmark::DoNotOptimize(reg.ReadInteger(name));
}
BENCHMARK(BM_ReadInteger);

// What start-up does: a registry object per group of settings, a key opened, its values read.
void BM_OpenKeyAndReadEveryValue(benchmark::State &state)
{
    Store();
    int k = 0;
    for (auto _ : state) {
        TRegistry reg;
        reg.OpenKeyReadOnly(KeyPath(k));
        for (int v = 0; v < kValuesPerKey; ++v) {
            if (v % 3 == 1)
                benchmark::DoNotOptimize(reg.ReadInteger(ValueName(v)));
            else if (v % 3 == 0)
                benchmark::DoNotOptimize(reg.ReadString(ValueName(v)));
            else
                benchmark::DoNotOptimize(reg.ReadBinary(ValueName(v)));
        }
        k = (k + 1) % kKeys;
    }
    state.SetItemsProcessed(state.iterations() * kValuesPerKey);
}
BENCHMARK(BM_OpenKeyAndReadEveryValue);

void BM_OpenKey(benchmark::State &state)
{
    Store();
    TRegistry reg;
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reg.OpenKey(KeyPath(k), false));
        k = (k + 1) % kKeys;
    }
}
BENCHMARK(BM_OpenKey);

// One value changed and the file written (lock, read, temporary file, fsync, rename).
void BM_WriteAndFlush(benchmark::State &state)
{
    Store();
    TRegistry reg;
    reg.OpenKey(KeyPath(0), false);
    int i = 0;
    for (auto _ : state) {
        reg.WriteInteger(QStringLiteral("Counter"), ++i);
        TRegistry::Flush();
    }
}
BENCHMARK(BM_WriteAndFlush)->Unit(benchmark::kMicrosecond);

// A change in memory only (it reaches the file later).
void BM_WriteInMemory(benchmark::State &state)
{
    Store();
    TRegistry reg;
    reg.OpenKey(KeyPath(1), false);
    int i = 0;
    for (auto _ : state)
        reg.WriteInteger(QStringLiteral("Counter"), ++i);
    TRegistry::Flush();
}
BENCHMARK(BM_WriteInMemory);

} // namespace

BENCHMARK_MAIN();
