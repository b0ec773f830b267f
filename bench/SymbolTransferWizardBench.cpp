// The symbol transfer wizard over a 1,000,000-row GeoPackage column (written with GDAL once) and three symbol
// libraries of 5,000 point, line and area symbols: the step from the library page to the grids for all three
// kinds, as unique values and as 150 intervals (rows/s), and building the range transfer of the three kinds' 150
// intervals each (ms).
#include "BenchSymbolLibs.h"
#include "BenchWizardData.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRTransfers.h"
#include "transfers/fSymTrf70.h"
#include "transfers/uSymbolTransfers.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

namespace {

constexpr int kWizardRows = 1000000;
constexpr int kLibrarySymbols = 5000;

// The application as the wizard sees it: three large libraries, the symbol transfers and the data collection.
class TWizardBenchApplication : public ITransfersApplication, public IColorTransferApplication {
public:
    QTemporaryDir Dir;
    TSymbolLibsList Libraries;
    TSymbolTransfersList Transfers{nullptr, 0};
    TColorTransfersList ColorList;
    ComPtr<ITDataCollection> Collection{new TDataCollection};

    TWizardBenchApplication()
    {
        RegisterTransferServer();
        Collection->insert(
            0, ComPtr<ITDataEntry>(bench::MakeBigValueTable(Dir.filePath(QStringLiteral("big.gpkg")), kWizardRows)));
        for (int i = 0; i < 3; ++i)
            bench::OpenBigSymbolLibrary(Libraries, kLibrarySymbols, QStringLiteral("big%1").arg(i));
    }

    ComPtr<IMRLanguageManager> LanguageManager() override { return {}; }
    TSymbolLibsList *SymbolLibs() override { return &Libraries; }
    TSymbolTransfersList *SymbolTransfers() override { return &Transfers; }
    void PushCursor(qint32) override { }
    void PopCursor() override { }
    void WriteLog(qint32, qint32, const QString &, const QString &) override { }
    void MarkProjectModified() override { }
    qint32 CurrentActionHelpContext() override { return 0; }
    TColorTransfersList *ColorTransfers() override { return &ColorList; }
    TColorLists_ *ColorLists() override { return nullptr; }
    ComPtr<ITDataCollection> DataCollection() override { return Collection; }
    qint32 VirtualKeyboardAvailable() override { return 0; }
    HRESULT GetVirtKeyboardText(QString &) override { return E_FAIL; }
    void RemoveFromWindowList(QWidget *) override { }
    ComPtr<ISubstPathManager> SubstPathManager() override { return {}; }
};

TWizardBenchApplication &BenchApp()
{
    static TWizardBenchApplication app;
    return app;
}

// A wizard on the library page over column V, with unique values or 150 intervals.
std::unique_ptr<TSymTrf70F> WizardOnLibraryPage(bool Range)
{
    TWizardBenchApplication &app = BenchApp();
    auto form = std::make_unique<TSymTrf70F>(nullptr, &app, &app);
    form->SetCaptions();
    form->FillTree();
    form->FillLibraryList();
    form->eName->setText(QStringLiteral("Bench"));
    form->btNextClick();
    form->tvSelTable->setCurrentItem(form->tvSelTable->topLevelItem(0)->child(0));
    form->btNextClick();
    form->lvSelAttr->setCurrentItem(form->lvSelAttr->topLevelItem(0));
    form->btNextClick();
    (Range ? form->rbRangeTrf : form->rbTableTrf)->setChecked(true);
    form->seIntervals->setValue(150);
    form->btNextClick();
    return form;
}

void BM_LibraryPageToGrids(benchmark::State &State)
{
    const bool range = State.range(0) != 0;
    const std::unique_ptr<TSymTrf70F> form = WizardOnLibraryPage(range);
    for (auto _ : State) {
        form->btNextClick(); // page 4 to the grids
        if (form->PageIndex() < 5) {
            State.SkipWithError("the wizard did not leave the library page");
            break;
        }
        State.PauseTiming();
        form->btPrevClick();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * kWizardRows);
    State.SetLabel(range ? "150 intervals" : "unique values");
}

void BM_BuildRangeTransfers(benchmark::State &State)
{
    const std::unique_ptr<TSymTrf70F> form = WizardOnLibraryPage(true);
    form->btNextClick();
    if (form->PageIndex() != 6 || form->Lists.List(3).Count() != 150) {
        State.SkipWithError("no 150 intervals");
        return;
    }
    for (auto _ : State) {
        const ComPtr<IRangeSymbolTransferByVariant> transfer = form->BuildRangeTransfer();
        benchmark::DoNotOptimize(transfer.get());
    }
}

} // namespace

BENCHMARK(BM_LibraryPageToGrids)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BuildRangeTransfers)->Unit(benchmark::kMillisecond)->Iterations(20);
