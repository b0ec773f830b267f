// The data tree's automation object and its items as clients use them: a batch of 1,000 native blocks opened with
// addMirelBlocks (milliseconds per batch), a walk over 10,000 items with getNext in the process and over the bus
// (calls per second), and caption reads of an item in the process. The bus benchmark needs a session bus from the
// start (run it under dbus-run-session); without one it is skipped.
#include "BenchApplication.h"
#include "automation/uBusBridge.h"
#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "outside/uMirelBlock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <atomic>
#include <climits>
#include <thread>

namespace {

constexpr int kBlocks = 1000;
constexpr int kItems = 10000;

// An application whose data tree holds kItems folders below the project item (the project item counts too).
class TTreeApplication {
public:
    TTreeApplication()
    {
        Bench.Start();
        Tree = Bench.App->DataTree.get();
        Twin = Tree->Automation;
        Twin->get_projectItem(Root);
        // A new folder goes below the selected item: 100 folders of 99 folders each.
        Twin->beginUpdate();
        int made = 1;
        for (int i = 0; i < 100 && made < kItems; ++i) {
            Twin->put_selected(Root);
            ComPtr<IMRDataItem> folder;
            Twin->addFolder(QStringLiteral("F%1").arg(i), folder);
            ++made;
            for (int j = 0; j < 99 && made < kItems; ++j, ++made) {
                Twin->put_selected(folder);
                ComPtr<IMRDataItem> inner;
                Twin->addFolder(QStringLiteral("F%1.%2").arg(i).arg(j), inner);
            }
        }
        Twin->endUpdate();
    }
    TBenchApplication Bench;
    TDataTree_ *Tree = nullptr;
    ComPtr<IMRDataTree> Twin;
    ComPtr<IMRDataItem> Root;
};

void BM_AddMirelBlocks1000(benchmark::State &State)
{
    TBenchApplication bench;
    bench.Start();
    TDataTree_ *tree = bench.App->DataTree.get();
    QStringList paths;
    for (int i = 0; i < kBlocks; ++i) {
        const QString folder = bench.Dir.filePath(QStringLiteral("blocks/b%1.blk").arg(i));
        CreateMirelBlock(folder, {1001, QStringLiteral("b%1").arg(i)});
        CreateBlockTable(folder, 'L', 12, {});
        paths << folder;
    }
    const OleVariant batch = OleVariant::FromStringList(paths);
    for (auto _ : State) {
        OleVariant items;
        HRESULT ret = -1;
        tree->Automation->addMirelBlocks(batch, items, ret);
        State.PauseTiming();
        if (ret != 0 || items.ElementCount() != kBlocks) {
            State.SkipWithError("the batch did not open every block");
            break;
        }
        // The next batch opens them again.
        for (qint32 i = items.LowBound(); i <= items.HighBound(); ++i) {
            HRESULT removed = -1;
            tree->Automation->removeItem(items.GetElement(i).AsUnknown().query<IMRDataItem>(), removed);
        }
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * kBlocks);
}
BENCHMARK(BM_AddMirelBlocks1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WalkGetNextInProcess(benchmark::State &State)
{
    TTreeApplication app;
    qint64 calls = 0;
    for (auto _ : State) {
        ComPtr<IMRDataItem> item = app.Root;
        while (item) {
            ComPtr<IMRDataItem> next;
            item->getNext(next);
            item = next;
            ++calls;
        }
    }
    if (calls != qint64(State.iterations()) * kItems)
        State.SkipWithError("the walk did not meet every item");
    State.SetItemsProcessed(calls);
}
BENCHMARK(BM_WalkGetNextInProcess)->Unit(benchmark::kMillisecond);

// The bridge serves on the GUI thread as in the program; a client thread walks the tree with blocking calls.
void BM_WalkGetNextOverTheBus(benchmark::State &State)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        State.SkipWithError("no session bus: run under dbus-run-session");
        return;
    }
    TTreeApplication app;
    StartAutomationBridge(ComPtr<IUnknown>(static_cast<IDispatch *>(app.Bench.Automation.get())),
                          [](const QString &) { return ComPtr<IUnknown>(); });
    if (!AutomationBridge()) {
        State.SkipWithError("the bridge did not start");
        return;
    }
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-walk"));
    const QString service = AutomationBridge()->OwnsWellKnownName()
                                ? MIREL_BUS_NAME
                                : QStringLiteral("Mirel.Mirel32.p%1").arg(QCoreApplication::applicationPid());
    // Runs Call on the client thread while the GUI thread serves; the wall time of the whole run.
    auto served = [&](const std::function<void()> &Call) {
        std::atomic<bool> done {false};
        QElapsedTimer timer;
        timer.start();
        std::thread caller([&] {
            Call();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        caller.join();
        return double(timer.nsecsElapsed()) / 1e9;
    };
    auto callPath = [&](const QString &Path, const QString &Interface, const QString &Member) {
        const QDBusMessage reply = client.call(
            QDBusMessage::createMethodCall(service, Path, Interface, Member), QDBus::Block, INT_MAX);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QString();
        return qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    };
    QString root;
    served([&] {
        const QString tree = callPath(QStringLiteral("/Mirel/Mirel32/1"), QStringLiteral("Mirel.IMirel32"),
                                      QStringLiteral("dataTree"));
        if (!tree.isEmpty())
            root = callPath(tree, QStringLiteral("Mirel.IMRDataTree"), QStringLiteral("getProjectItem"));
    });
    if (root.isEmpty() || root == QLatin1String("/")) {
        State.SkipWithError("no project item over the bus");
        StopAutomationBridge();
        return;
    }
    qint64 calls = 0;
    for (auto _ : State) {
        const double seconds = served([&] {
            QString item = root;
            while (!item.isEmpty() && item != QLatin1String("/")) {
                item = callPath(item, QStringLiteral("Mirel.IMRDataItem"), QStringLiteral("getNext"));
                ++calls;
            }
        });
        State.SetIterationTime(seconds);
    }
    if (calls != qint64(State.iterations()) * kItems)
        State.SkipWithError("the walk did not meet every item");
    State.SetItemsProcessed(calls);
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-walk"));
    StopAutomationBridge();
}
BENCHMARK(BM_WalkGetNextOverTheBus)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CaptionInProcess(benchmark::State &State)
{
    TBenchApplication bench;
    bench.Start();
    ComPtr<IMRDataItem> folder;
    bench.App->DataTree->Automation->addFolder(QStringLiteral("Rivers"), folder);
    QString caption;
    for (auto _ : State) {
        folder->get_caption(caption);
        benchmark::DoNotOptimize(caption);
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_CaptionInProcess);

} // namespace
