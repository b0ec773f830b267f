// Printing a map window to a PDF page through the application: the sample project's "Systems map" (a raster in
// another system, warped into the page, with vector data of three systems) on A4 and on A0. Counters: seconds for
// the print, the process's peak resident memory while it printed ("peak_MB", the peak reset before each print), the
// PDF's size and the pictures in it (the raster's tiles).
#include "BenchApplication.h"
#include "app/uMirel32.h"
#include "legend/uMapLegend.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "platform/uModalRunner.h"
#include "project/uMRProject.h"
#include "sample/ProjectFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// Answers the print dialog with a PDF file of the page size; every message is kept.
class TPrintAnswers : public IModalHandler {
public:
    QString File;
    QPageSize::PageSizeId Page = QPageSize::A4;
    QStringList Messages;
    int Width = 0, Height = 0;
    int ShowModal(QDialog &form) override
    {
        auto *dialog = qobject_cast<QPrintDialog *>(&form);
        if (!dialog)
            return mrCancel;
        QPrinter *printer = dialog->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(File);
        printer->setPageSize(QPageSize(Page));
        printer->setPageOrientation(QPageLayout::Portrait);
        printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        return mrOk;
    }
    int Message(TMessageCall &call) override
    {
        Messages << call.Text;
        return DefaultMessageAnswer(call);
    }
    bool FileDialog(TFileDialogCall &) override { return false; }
    bool ColorDialog(TColorDialogCall &) override { return false; }
    void Beep(int) override {}
};

bool WaitForFrames(TMirel32_ &app)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        bool done = true;
        app.ApplicationIdle(done);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        bool drawn = app.MapWindows->Count() > 0;
        for (int i = 0; i < app.MapWindows->Count(); ++i) {
            TMapWindowF *form = app.MapWindows->Items(i)->GetForm();
            TMirOcxCtr *control = form ? form->MapControl : nullptr;
            drawn = drawn && control && !control->Drawing() && !control->Bitmap().isNull();
        }
        if (drawn)
            return true;
    }
    return false;
}

// Starts the peak resident memory anew (the kernel's "clear_refs" 5).
void ResetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void BM_PrintSystemsMap(benchmark::State &state, QPageSize::PageSizeId page)
{
    TBenchApplication bench;
    TProjectFixture fixture(bench.Dir.filePath(QStringLiteral("project")), 4, true);
    fixture.Build();
    TMirel32_ *app = &bench.Start();
    bool done = false;
    app->ApplicationIdle(done);
    app->PostOpenProject(fixture.ProjectFile(), false);
    QCoreApplication::processEvents();
    for (int pass = 0; pass < 3; ++pass) {
        bool idleDone = false;
        app->ApplicationIdle(idleDone);
        if (idleDone)
            break;
    }
    WaitForFrames(*app);
    TMapWindow_ *window = app->MapWindows->FindByID(TProjectFixture::ThirdWindowID);
    if (!window) {
        state.SkipWithError("the project has no \"Systems map\"");
        return;
    }
    TPrintAnswers answers;
    answers.File = bench.Dir.filePath(QStringLiteral("page.pdf"));
    answers.Page = page;
    IModalHandler *previous = SetModalHandler(&answers);
    double seconds = 0, peakMB = 0, pdfMB = 0, images = 0;
    HRESULT result = S_OK;
    for (auto _ : state) {
        QFile::remove(answers.File);
        ResetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        result = window->PrintWindow();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peakMB = ProcStatusKB("VmHWM:") / 1024.0;
        pdfMB = QFileInfo(answers.File).size() / 1048576.0;
        QFile pdf(answers.File);
        if (pdf.open(QIODevice::ReadOnly))
            images = double(pdf.readAll().count("/Subtype /Image"));
    }
    SetModalHandler(previous);
    if (result != S_OK)
        state.SkipWithError(("the print failed: " + answers.Messages.join(QLatin1Char(' ')).toStdString()).c_str());
    state.counters["seconds"] = seconds;
    state.counters["peak_MB"] = peakMB;
    state.counters["PDF_MB"] = pdfMB;
    state.counters["images"] = images; // the raster's tiles on the page
    state.counters["layers"] = window->Legend ? window->Legend->Count() : 0;
    app->Project->SetChanged(false);
    app->CloseCurrentProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

BENCHMARK_CAPTURE(BM_PrintSystemsMap, A4, QPageSize::A4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PrintSystemsMap, A0, QPageSize::A0)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
