// The symbol transfer editors:
// - opening and confirming the table symbol transfer editor on a transfer of 3 x 5,000 rows (ms);
// - the standard symbol transfer editor's preview lists of three ranges of 5,000 symbols (rows/s).
#include "outside/uMRTransfers.h"
#include "BenchSymbolLibs.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uModalRunner.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/fEditTabSymTrf.h"
#include "transfers/fNewStdSymTrf.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <benchmark/benchmark.h>

namespace {

// Serves both as the size of the library and as the number of table rows per kind, so the rows of
// one kind use symbols 1 to 5000 once each.
constexpr int kSymbols = 5000;

class TBenchApp : public ITransfersApplication {
public:
    TSymbolLibsList Libs;
    TSymbolTransfersList Transfers{nullptr, 0};
    TSymbolLibsList *SymbolLibs() override { return &Libs; }
    TSymbolTransfersList *SymbolTransfers() override { return &Transfers; }

    TBenchApp()
    {
        bench::OpenBigSymbolLibrary(Libs, kSymbols);
    }
};

TBenchApp &App()
{
    // Built on the first call and kept until the program ends, so both benchmarks share one opened
    // library and its cost stays outside their timed loops.
    static TBenchApp app;
    return app;
}

// Answers the editor with OK as soon as it is shown.
class TConfirmHandler : public IModalHandler {
public:
    // Runs no event loop: the click is delivered synchronously, so the form's OK handling has run
    // by the time click() returns and the result can be read at once.
    int ShowModal(QDialog &form) override
    {
        form.show();
        // Clears any earlier result. If the click does not close the form, the result stays 0,
        // which equals QDialog::Rejected, and the caller gets mrCancel rather than a false
        // confirmation.
        form.setResult(0);
        form.findChild<QPushButton *>(QStringLiteral("btOK"))->click();
        form.hide();
        return form.result() == QDialog::Rejected ? mrCancel : form.result();
    }
    int Message(TMessageCall &) override { return mrOk; }
    bool FileDialog(TFileDialogCall &) override { return false; }
    bool ColorDialog(TColorDialogCall &) override { return false; }
    void Beep(int) override {}
};

void BM_TableEditorOpenAndConfirm(benchmark::State &State)
{
    TBenchApp &app = App();
    const ComPtr<ITableSymbolTransferByVariant> t = CoTableSymbolTransferByVariant::Create();
    const OleVariant library = LibraryVariant(GetSymLibLibrary(app.Libs.GetItem(0)).get());
    for (qint32 kind = 1; kind <= 3; ++kind) {
        t->setValueType(kind, varInteger);
        for (int i = 0; i < kSymbols; ++i) {
            // The keys are distinct multiples of three: i = 0 gives value 0 with symbol 1, i =
            // 4999 gives value 14997 with symbol 5000. setDescription below must repeat the same
            // value to address the same row.
            t->addRow(kind, OleVariant(i * 3), 1 + i % kSymbols, library);
            t->setDescription(kind, OleVariant(i * 3), QStringLiteral("value %1").arg(i));
        }
    }
    const int index = app.Transfers.AddTransfer(QStringLiteral("Bench"), QString(), false, ComPtr<ISymbolTransfer>(t));
    app.Transfers.GetItem(index)->ValueType = varInteger;
    TConfirmHandler handler;
    // The handler lives on this function's stack, so the previous one has to be put back before
    // returning; a failed confirmation therefore leaves the loop with break, not return.
    IModalHandler *previous = SetModalHandler(&handler);
    for (auto _ : State)
        if (!EditTableSymbolTransferByDialog(nullptr, &app, index, 1)) {
            State.SkipWithError("the editor did not confirm");
            break;
        }
    SetModalHandler(previous);
    // The benchmark library calls this function again for each repetition: the next call adds "Bench" anew.
    app.Transfers.Delete(index);
    State.counters["rows"] = 3 * kSymbols;
}

void BM_StdPreviewLists(benchmark::State &State)
{
    TBenchApp &app = App();
    qint64 rows = 0;
    for (auto _ : State) {
        // Fresh lists for each iteration keep the rows of one pass from adding to the next.
        TPreviewStdTrfList lists[3];
        for (qint32 kind = 1; kind <= 3; ++kind) {
            TStdTrfItem row;
            row.Kind = kind;
            row.First = 1;
            row.Last = kSymbols;
            row.Delta = 1000;
            row.LibIndex = 0;
            lists[kind - 1].AddRange(row, GetSymLibDraw(app.Libs.GetItem(0), kind));
            // Summed over all iterations, since the kIsRate counter divides the total by the
            // elapsed time.
            rows += lists[kind - 1].Count();
        }
        benchmark::DoNotOptimize(lists[2].Count());
    }
    State.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TableEditorOpenAndConfirm)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdPreviewLists)->Unit(benchmark::kMillisecond);

} // namespace
