// The table and range colour transfer editors on 10,000 rows: opening (reading the transfer into the working rows
// and the grid, up to the shown form, with its first paint) and confirming with OK (the checks and the rewrite of
// the transfer), in milliseconds apart.
#include "colour/fEditColTrf.h"
#include "colour/fEditRanColTrf.h"
#include "colour/uColorLists.h"
#include "foundation/GridsEx.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "platform/uModalRunner.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 10000;

// Gives the editors the application they ask for: the transfer list that Run fills, from which
// they take the transfer by index, and a set of colour lists. The cursor, help and modified calls
// do nothing, and the language manager is a null pointer.
class TBenchApplication : public IColorTransferApplication {
public:
    TColorTransfersList Transfers;
    TColorLists_ Lists;
    TColorTransfersList *ColorTransfers() override { return &Transfers; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return {}; }
    void PushCursor(qint32) override {}
    void PopCursor() override {}
    TColorLists_ *ColorLists() override { return &Lists; }
    qint32 CurrentActionHelpContext() override { return 0; }
    void MarkProjectModified() override {}
};

// Answers the editor: the time to the shown form, then OK and its time.
class TConfirmHandler : public IModalHandler {
public:
    QElapsedTimer Timer;
    double LoadMs = 0, WriteMs = 0;
    // Stands in for the modal loop: the form is shown, painted, confirmed and hidden in one call,
    // with no event loop run here. Timer must already be running, since LoadMs counts from before
    // the editor was called; it is restarted so that WriteMs holds the OK click alone.
    int ShowModal(QDialog &form) override
    {
        form.show();
        // Grabbing the grid's viewport renders it at once, so the first paint falls inside the
        // load time instead of waiting for an event loop.
        form.findChild<TStringGridEx *>(QStringLiteral("sgTrf"))->viewport()->grab();
        LoadMs = double(Timer.nsecsElapsed()) / 1e6;
        Timer.restart();
        // Zero is QDialog::Rejected. If the click leaves the form unaccepted, the result stays so,
        // mrCancel is returned below and Run can report the failure.
        form.setResult(0);
        form.findChild<QPushButton *>(QStringLiteral("btOK"))->click();
        WriteMs = double(Timer.nsecsElapsed()) / 1e6;
        form.hide();
        return form.result() == QDialog::Rejected ? mrCancel : form.result();
    }
    int Message(TMessageCall &) override { return mrOk; }
    bool FileDialog(TFileDialogCall &) override { return false; }
    bool ColorDialog(TColorDialogCall &) override { return false; }
    void Beep(int) override {}
};

void Run(benchmark::State &State, bool Range)
{
    RegisterTransferServer();
    TBenchApplication app;
    ComPtr<IColorTransfer> transfer;
    if (Range) {
        const ComPtr<IRangeColorTransferByVariant> t = CoRangeColorTransferByVariant::Create();
        t->setValueType(varInteger);
        for (int i = 0; i < kRows; ++i) {
            // Row 2 covers 20 to 26 and row 3 starts at 30, so the ranges never overlap. The
            // descriptions are then set by the lower bound, which needs the entry to exist.
            t->addEntry(OleVariant(i * 10), OleVariant(i * 10 + 6), TColor(i * 97));
            t->setDescriptions(OleVariant(i * 10), QStringLiteral("from %1").arg(i), QStringLiteral("to %1").arg(i));
        }
        transfer = t;
    } else {
        const ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
        t->setValueType(varInteger);
        for (int i = 0; i < kRows; ++i) {
            t->addEntry(OleVariant(i * 3), TColor(i * 97));
            t->setDescription(OleVariant(i * 3), QStringLiteral("value %1").arg(i));
        }
        transfer = t;
    }
    const int index = app.Transfers.Add(QStringLiteral("Bench"), QString(), transfer);
    TConfirmHandler handler;
    // The handler lives on this stack frame, so the previous one must be put back before Run
    // returns; a failed edit therefore breaks out of the loop instead of returning.
    IModalHandler *previous = SetModalHandler(&handler);
    double load = 0, write = 0;
    for (auto _ : State) {
        handler.Timer.start();
        const bool ok = Range ? EditRangeColorTransferByDialog(nullptr, &app, index)
                              : EditTableColorTransferByDialog(nullptr, &app, index);
        if (!ok) {
            State.SkipWithError("the editor did not confirm");
            break;
        }
        load += handler.LoadMs;
        write += handler.WriteMs;
    }
    SetModalHandler(previous);
    // The divisor is kept at 1 or more, so a run stopped before it completes an iteration does not
    // divide by zero.
    const double n = double(qMax<qint64>(1, State.iterations()));
    State.counters["load_ms"] = load / n;
    State.counters["writeback_ms"] = write / n;
    State.counters["rows"] = kRows;
}

void BM_TableEditorOpenAndConfirm(benchmark::State &State) { Run(State, false); }
void BM_RangeEditorOpenAndConfirm(benchmark::State &State) { Run(State, true); }

BENCHMARK(BM_TableEditorOpenAndConfirm)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeEditorOpenAndConfirm)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
