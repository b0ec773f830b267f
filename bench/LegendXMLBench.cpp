// A legend of 5,000 layers in the project file: milliseconds to write its "MapLegend" element into the file's text
// (as the project's save writes it, by the light writer), and to read it into the legend of a new map window (each
// layer found in the data tree, made, placed and given its stored look), from the light tree the program's open
// reads the file into and from a DOM document; the peak memory of the process, whether the text equals the one
// written through the DOM, and whether both readings give a legend that writes the same text.
#include "BenchApplication.h"
#include "app/uMirel32.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uXmlNodes.h"
#include "outside/uMRDataEntries.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>

namespace {

// The number of layers ("LEGEND_BENCH_LAYERS" may give another for a quick run).
int LayerCount()
{
    const int n = qEnvironmentVariableIntValue("LEGEND_BENCH_LAYERS");
    return n > 0 ? n : 5000;
}

// A table that counts as connected without reading data (layers are made on connected data only).
class TBenchTable : public TSimpleFeatureTable {
public:
    using TSimpleFeatureTable::TSimpleFeatureTable;
    bool connected() override { return true; }
};

// The processor time of the calling thread so far, in milliseconds (beside the wall clock on a busy machine).
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The peak resident memory of the process so far, in MiB.
double PeakMiB()
{
    return double(ProcStatusKB("VmHWM:")) / 1024.0;
}

// The legend's window element written as the project file writes it: through the light writer (Light) or the DOM.
QByteArray WindowBytes(TMapWindow_ *Window, bool Light)
{
    QDomDocument doc;
    QDomElement window = doc.createElement(QStringLiteral("MapWindow"));
    doc.appendChild(window);
    TXmlSplices splices(1);
    {
        const TXmlSplices::TScope scope(Light ? &splices : nullptr);
        Window->Legend->SaveToXML(doc, window);
    }
    return XMLDocumentBytes(doc, 1, &splices);
}

void BM_LegendOf5000Layers(benchmark::State &state)
{
    TBenchApplication bench;
    TMirel32_ *app = &bench.Start();
    const QTemporaryDir &dir = bench.Dir;
    bool done = false;
    app->ApplicationIdle(done);

    // One database of shapefile tables of the three geometry kinds.
    ComPtr<TSimpleFeatureEntry> db = MakeCom<TSimpleFeatureEntry>();
    db->setProvider(PROVIDER_SHP);
    db->setItemPath(dir.filePath(QStringLiteral("shp")));
    db->setName(QStringLiteral("big"));
    TDataItem_ *database = app->DataTree->ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(
                                                                                   static_cast<ITSimpleFeatureEntry *>(db.get())));
    std::vector<ComPtr<TBenchTable>> tables;
    TMapWindow_ *source = app->MapWindows->Add(0);
    const int kLayers = LayerCount();
    for (int i = 0; i < kLayers; ++i) {
        TFoundTable found;
        found.Name = QStringLiteral("T%1").arg(i);
        found.Caption = found.Name;
        found.GeometryType = 1 + i % 3;
        tables.emplace_back(new TBenchTable(db.get(), found, 0));
        TDataItem_ *item = database->AddChild(di_table, ComPtr<IUnknown>(static_cast<ITSimpleFeatureTable *>(tables.back().get())));
        source->Legend->AddDataItem(item);
    }
    if (source->Legend->Count() != kLayers) {
        state.SkipWithError("layers were not made");
        return;
    }
    double saveMs = 0, loadMs = 0, loadCpuMs = 0, lightMs = 0, lightCpuMs = 0, savePeak = 0, loadPeak = 0;
    int loaded = 0, lightLoaded = 0;
    bool equal = false;
    size_t reloadHash = 0, lightHash = 0;
    qsizetype size = 0;
    // Milliseconds of wall clock and of processor time that Load takes.
    const auto timed = [](const auto &Load, double &Ms, double &CpuMs) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuMs();
        Load();
        Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        CpuMs = ThreadCpuMs() - cpu;
    };
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const QByteArray bytes = WindowBytes(source, true);
        saveMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        savePeak = PeakMiB();
        size = bytes.size();

        // As the program opens a project: the text read into a light tree, each layer read from its element.
        {
            TXmlDocument light;
            light.Parse(bytes);
            TMapWindow_ *target = app->MapWindows->Add(0);
            const TXmlNode legend = light.DocumentElement().firstChildNamed(QStringLiteral("MapLegend"));
            timed([&] { target->Legend->LoadFromXML(legend); }, lightMs, lightCpuMs);
            lightLoaded = target->Legend->Count();
            lightHash = qHash(WindowBytes(target, true), 0) & 0xFFFFFFFFu;
        }
        // From a DOM document (the other readers of a legend element).
        QDomDocument doc;
        doc.setContent(bytes);
        TMapWindow_ *target = app->MapWindows->Add(0);
        timed([&] { target->Legend->LoadFromXML(doc.documentElement().firstChildElement(QStringLiteral("MapLegend"))); },
              loadMs, loadCpuMs);
        loaded = target->Legend->Count();
        loadPeak = PeakMiB();
        // The text the DOM writes (the reference; it takes far more memory, so it comes last).
        equal = !bytes.isEmpty() && bytes == WindowBytes(source, false);
        // What the loaded legend writes, to compare builds by (loading adds a few settings of its own).
        reloadHash = qHash(WindowBytes(target, true), 0) & 0xFFFFFFFFu;
    }
    state.counters["save_ms"] = saveMs;
    state.counters["save_ms_a_layer"] = loaded > 0 ? saveMs / kLayers : 0;
    state.counters["load_ms"] = loadMs;
    state.counters["load_cpu_ms"] = loadCpuMs;
    state.counters["load_light_ms"] = lightMs;
    state.counters["load_light_cpu_ms"] = lightCpuMs;
    state.counters["layers_loaded"] = loaded;
    state.counters["peak_MiB_after_save"] = savePeak;
    state.counters["peak_MiB_after_load"] = loadPeak;
    state.counters["bytes_equal_dom"] = equal ? 1 : 0;
    state.counters["light_load_equals_dom"] = lightLoaded == loaded && lightHash == reloadHash ? 1 : 0;
    state.counters["reloaded_text_hash"] = double(reloadHash);
    state.counters["text_KB_a_layer"] = double(size) / 1024.0 / kLayers;
    if (!equal)
        state.SkipWithError("the light writer's text differs from the DOM's");
    else if (lightLoaded != loaded || lightHash != reloadHash)
        state.SkipWithError("the legend read from the light tree differs from the one read from the DOM");
    state.SetLabel("goal: 5,000 layers load <= 1500 ms (from the light tree and from a DOM), save <= 0.5 ms a layer");
}

} // namespace

BENCHMARK(BM_LegendOf5000Layers)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
