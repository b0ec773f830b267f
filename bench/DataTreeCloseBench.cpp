// Closing a large data tree beside opening it: the "DataTree" section of a project with 10,000, 40,000 and 100,000
// items (folders of one folder item and nine grids each, the grids in the data collection) is read into an emptied
// tree, then the tree is cleared as a project close clears it. Closing should take no longer than opening, and grow
// with the items as opening does. Reports milliseconds per run of each.
//
// The same for a map window's legend of 10,000, 40,000 and 100,000 layers: its "MapLegend" element read into a new
// window of the application (each layer found in the data tree, made and placed), then the project's windows
// closed and freed as a project close does.
#include "BenchApplication.h"
#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataEntries.h"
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

// The figures of an open and a close of Count things (items, layers): both times and the goal.
void ReportOpenAndClose(benchmark::State &State, const char *Things, double Count, double OpenMs, double CloseMs)
{
    State.counters[Things] = Count;
    State.counters["open_ms"] = OpenMs;
    State.counters["close_ms"] = CloseMs;
    State.SetLabel("goal: close_ms <= open_ms");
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
    ReportOpenAndClose(State, "items", double(items), openMs, closeMs);
}
BENCHMARK(BM_OpenAndCloseTree)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A table that counts as connected without reading data (layers are made on connected data only).
class TCloseBenchTable : public TSimpleFeatureTable {
public:
    using TSimpleFeatureTable::TSimpleFeatureTable;
    bool connected() override { return true; }
};

void BM_OpenAndCloseLegend(benchmark::State &State)
{
    const int wanted = int(State.range(0));
    TBenchApplication bench;
    TMirel32_ *app = &bench.Start();
    bench.Idle();
    // One database of shapefile tables of the three geometry kinds, each a layer of one window.
    ComPtr<TSimpleFeatureEntry> db = MakeCom<TSimpleFeatureEntry>();
    db->setProvider(PROVIDER_SHP);
    db->setItemPath(bench.Dir.filePath(QStringLiteral("shp")));
    db->setName(QStringLiteral("big"));
    TDataItem_ *database = app->DataTree->ProjectItem()->AddChild(
        di_database, ComPtr<IUnknown>(static_cast<ITSimpleFeatureEntry *>(db.get())));
    std::vector<ComPtr<TCloseBenchTable>> tables;
    QDomDocument doc;
    {
        TMapWindow_ *source = app->MapWindows->Add(0);
        for (int i = 0; i < wanted; ++i) {
            TFoundTable found;
            found.Name = QStringLiteral("T%1").arg(i);
            found.Caption = found.Name;
            found.GeometryType = 1 + i % 3;
            tables.emplace_back(new TCloseBenchTable(db.get(), found, 0));
            TDataItem_ *item = database->AddChild(
                di_table, ComPtr<IUnknown>(static_cast<ITSimpleFeatureTable *>(tables.back().get())));
            source->Legend->AddDataItem(item);
        }
        QDomElement window = doc.createElement(QStringLiteral("MapWindow"));
        doc.appendChild(window);
        source->Legend->SaveToXML(doc, window);
        app->MapWindows->CloseAll();
        app->MapWindows->FreeClosedWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const QDomElement section = doc.documentElement().firstChildElement(QStringLiteral("MapLegend"));
    double openMs = 0, closeMs = 0;
    int layers = 0;
    for (auto _ : State) {
        TMapWindow_ *target = app->MapWindows->Add(0);
        auto start = std::chrono::steady_clock::now();
        target->Legend->LoadFromXML(section);
        openMs = MsSince(start);
        layers = target->Legend->Count();
        start = std::chrono::steady_clock::now();
        app->MapWindows->CloseAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app->MapWindows->FreeClosedWindows();
        closeMs = MsSince(start);
        State.SetIterationTime((openMs + closeMs) / 1000.0);
        if (app->MapWindows->Count() != 0)
            State.SkipWithError("the windows did not close");
    }
    if (layers != wanted)
        State.SkipWithError("the layers were not all read");
    ReportOpenAndClose(State, "layers", layers, openMs, closeMs);
}
BENCHMARK(BM_OpenAndCloseLegend)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
