// Closing a large data tree beside opening it: the "DataTree" section of a project with 10,000, 40,000 and 100,000
// items (folders of one folder item and nine grids each, the grids in the data collection) is read into an emptied
// tree, then the tree is cleared as a project close clears it. Closing should take no longer than opening, and grow
// with the items as opening does. Reports milliseconds per run of each.
#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {
// The tree and its items make their automation twins, as in the program (the application object sets the makers).
[[maybe_unused]] const bool CloseBenchTwins = (RegisterDataTreeTwins(), true);

constexpr int kPerFolder = 9;

// The saved section of a tree of about Items items.
QDomDocument SavedTree(int Items)
{
    TDataTree_ tree;
    tree.Collection = ComPtr<ITDataCollection>(new TDataCollection);
    const int folders = Items / (kPerFolder + 1);
    for (int f = 0; f < folders; ++f) {
        tree.TreeView->SetSelected(tree.ProjectItem()->Node);
        TDataItem_ *folder = tree.AddFolder(QStringLiteral("Sheets %1").arg(f));
        for (int g = 0; g < kPerFolder; ++g) {
            ComPtr<ITGridEntry> grid = CoTGridEntry::Create();
            grid->setName(QStringLiteral("grid_%1_%2").arg(f).arg(g));
            grid->setCaption(QStringLiteral("Grid %1").arg(g));
            grid->setHDistance(100);
            grid->setVDistance(100);
            tree.Collection->insert(tree.Collection->count(), ComPtr<ITDataEntry>(grid));
            tree.TreeView->SetSelected(folder->Node);
            tree.AddDataEntry(ComPtr<IUnknown>(static_cast<ITDataEntry *>(grid.get())), false, false);
        }
    }
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    tree.SaveToXML(doc, root);
    return doc;
}

double MsSince(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

void BM_OpenAndCloseTree(benchmark::State &State)
{
    const int wanted = int(State.range(0));
    const QDomDocument doc = SavedTree(wanted);
    const QDomElement section = doc.documentElement().firstChildElement(QStringLiteral("DataTree"));
    TDataTree_ tree;
    tree.Collection = ComPtr<ITDataCollection>(new TDataCollection);
    double openMs = 0, closeMs = 0;
    qsizetype items = 0;
    for (auto _ : State) {
        auto start = std::chrono::steady_clock::now();
        tree.LoadFromXML(section);
        openMs = MsSince(start);
        items = tree.Items.size();
        start = std::chrono::steady_clock::now();
        tree.Clear();
        closeMs = MsSince(start);
        State.SetIterationTime((openMs + closeMs) / 1000.0);
        if (tree.Items.size() > 1 || tree.Collection->count() != 0)
            State.SkipWithError("the tree did not close whole");
        tree.Collection->clear();
    }
    State.counters["items"] = double(items);
    State.counters["open_ms"] = openMs;
    State.counters["close_ms"] = closeMs;
    State.SetLabel("goal: close_ms <= open_ms");
}
BENCHMARK(BM_OpenAndCloseTree)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
