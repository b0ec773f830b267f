// The data tree's section of the project file with 10,000 items: 100 folders of 100 grids each. Writing the
// "DataTree" element (the items and the collection's "DataList"), and reading it back into an emptied tree (the
// collection restored and checked, the items rebuilt by name, the clean-up). Reports milliseconds per run.
#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {
// The tree and its items make their automation twins, as in the program (the application object sets the makers).
[[maybe_unused]] const bool TwinsRegistered = (RegisterDataTreeTwins(), true);

constexpr int kFolders = 100, kPerFolder = 100;

void Fill(TDataTree_ &Tree)
{
    for (int f = 0; f < kFolders; ++f) {
        Tree.TreeView->SetSelected(Tree.ProjectItem()->Node);
        TDataItem_ *folder = Tree.AddFolder(QStringLiteral("Sheets %1").arg(f));
        for (int g = 0; g < kPerFolder; ++g) {
            ComPtr<ITGridEntry> grid = CoTGridEntry::Create();
            grid->setName(QStringLiteral("grid_%1_%2").arg(f).arg(g));
            grid->setCaption(QStringLiteral("Grid %1").arg(g));
            grid->setHDistance(100);
            grid->setVDistance(100);
            Tree.Collection->insert(Tree.Collection->count(), ComPtr<ITDataEntry>(grid));
            Tree.TreeView->SetSelected(folder->Node);
            Tree.AddDataEntry(ComPtr<IUnknown>(static_cast<ITDataEntry *>(grid.get())), false, false);
        }
    }
}

QDomDocument Saved(TDataTree_ &Tree)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    Tree.SaveToXML(doc, root);
    return doc;
}

void BM_SaveTree(benchmark::State &State)
{
    TDataTree_ tree;
    tree.Collection = ComPtr<ITDataCollection>(new TDataCollection);
    Fill(tree);
    for (auto _ : State) {
        const QDomDocument doc = Saved(tree);
        benchmark::DoNotOptimize(doc.documentElement().firstChild());
    }
    State.counters["items"] = double(tree.Items.size());
    State.SetLabel("goal: <= 300 ms");
}
BENCHMARK(BM_SaveTree)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadTree(benchmark::State &State)
{
    TDataTree_ tree;
    tree.Collection = ComPtr<ITDataCollection>(new TDataCollection);
    Fill(tree);
    const QDomDocument doc = Saved(tree);
    const QDomElement section = doc.documentElement().firstChildElement(QStringLiteral("DataTree"));
    const qsizetype items = tree.Items.size();
    for (auto _ : State) {
        State.PauseTiming();
        tree.Clear();
        tree.Collection->clear();
        State.ResumeTiming();
        tree.LoadFromXML(section);
        if (tree.Items.size() != items || tree.Collection->count() != kFolders * kPerFolder)
            State.SkipWithError("the tree did not come back whole");
    }
    State.counters["items"] = double(items);
    State.SetLabel("goal: <= 500 ms");
}
BENCHMARK(BM_LoadTree)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
