/*
 * Keeps one current printer with its settings and runs print jobs on it through QPrinter and
 * QPainter. SetPrinter, TakeDevice and SetDeviceMode fill FDeviceMode, and ApplyDeviceMode writes
 * it to the QPrinters built here for measuring and for jobs. A job runs from BeginDoc through
 * StartJob to EndDoc; FPrinting guards this order, so settings change only between jobs. FDevice
 * is the device in use, FTaken a dialog's printer waiting for the next job. The registry helpers
 * stand apart and fall back to defaults when reading fails.
 */
#include "foundation/EPrint50.h"

#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"
#include "platform/uSpooler.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

TExtPrinter *gExtPrinter = nullptr;

void FreeExtPrinter()
{
    delete gExtPrinter;
    // Cleared so that a later ExtPrinter() builds a new object instead of returning a freed one.
    gExtPrinter = nullptr;
}

// A printer's own settings as a device mode.
std::unique_ptr<TExtDeviceMode> DefaultDeviceMode(const QString &Device)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(Device);
    if (info.isNull())
        return nullptr;
    auto mode = std::make_unique<TExtDeviceMode>();
    // Only the paper is asked of the system; the other values are fixed. If the default paper is
    // not valid its bit stays unset, and ApplyDeviceMode then leaves the paper alone.
    mode->Fields = DM_ORIENTATION | DM_COPIES | DM_COLLATE;
    mode->Orientation = QPageLayout::Portrait;
    mode->Copies = 1;
    mode->Collate = true;
    mode->PageSize = info.defaultPageSize();
    if (mode->PageSize.isValid())
        mode->Fields |= DM_PAPERSIZE;
    return mode;
}

} // namespace

QString LastPrinterName()
{
    try {
        TRegistry reg(true);
        if (reg.OpenKeyReadOnly(PRINT_KEY) && reg.ValueExists(QStringLiteral("Printer")))
            return reg.ReadString(QStringLiteral("Printer"));
    } catch (const std::exception &e) {
        PlatformLog(64, QStringLiteral("ExtPrinter"), QStringLiteral("The last printer is not read: %1").arg(e.what()));
    }
    return {};
}

void RememberPrinterName(const QString &Name)
{
    try {
        TRegistry reg;
        if (reg.OpenKey(PRINT_KEY, true))
            reg.WriteString(QStringLiteral("Printer"), Name);
    } catch (const std::exception &e) {
        PlatformLog(64, QStringLiteral("ExtPrinter"), QStringLiteral("The last printer is not kept: %1").arg(e.what()));
    }
}

int MaxPrintResolution()
{
    try {
        TRegistry reg(true);
        if (reg.OpenKeyReadOnly(PRINT_KEY) && reg.ValueExists(QStringLiteral("MaxResolution"))) {
            // Values below 72 count as not set, larger ones are capped at 4800. So 50 gives 600,
            // 1200 stays 1200 and 9600 gives 4800.
            const qint32 dpi = reg.ReadInteger(QStringLiteral("MaxResolution"));
            if (dpi >= 72)
                return std::min(dpi, 4800);
        }
    } catch (const std::exception &e) {
        PlatformLog(64, QStringLiteral("ExtPrinter"),
                    QStringLiteral("The highest print resolution is not read: %1").arg(e.what()));
    }
    return DefaultMaxPrintResolution;
}

// ---------------------------------------------------------------------------------------------------------------
// TExtPrinterCanvas

TExtPrinterCanvas::TExtPrinterCanvas(TExtPrinter *Printer)
    : FPrinter(Printer)
{
}

QPainter *TExtPrinterCanvas::Painter()
{
    if (!FPrinter->FPrinting || !FPrinter->FPainter || !FPrinter->FPainter->isActive())
        throw EExtPrinter(SNotPrinting);
    // Font is copied to the painter on each call, so after changing Font the caller must ask for
    // the painter again before drawing.
    FPrinter->FPainter->setFont(Font);
    return FPrinter->FPainter.get();
}

// ---------------------------------------------------------------------------------------------------------------
// TExtPrinter

TExtPrinter::TExtPrinter() = default;

TExtPrinter::~TExtPrinter()
{
    if (FPrinting) {
        try {
            EndDoc();
        } catch (...) {
            // Ending the job while the printer is destroyed: nobody is left to hear of a failure, and a destructor
            // must not throw.
        }
    }
    ReleaseContexts();
}

void TExtPrinter::BuildPrinters()
{
    // The system is asked once per object. SetPrinter may append entries later; they come after
    // the listed ones, so existing indexes stay valid.
    if (FPrintersBuilt)
        return;
    FPrintersBuilt = true;
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo &info : printers) {
        TEntry entry;
        entry.Name = info.printerName();
        entry.Device.Device = info.printerName();
        entry.Device.Driver = info.makeAndModel();
        FPrinters.push_back(entry);
    }
}

QStringList TExtPrinter::GetPrinters()
{
    BuildPrinters();
    QStringList names;
    for (const TEntry &entry : FPrinters)
        names.append(entry.Name);
    return names;
}

TExtPrinterDevice TExtPrinter::GetPrinterDevice(int Index)
{
    BuildPrinters();
    if (Index < 0 || Index >= int(FPrinters.size()))
        throw EExtPrinter(SInvalidPrinter);
    return FPrinters[size_t(Index)].Device;
}

int TExtPrinter::GetPrinterIndex()
{
    if (FPrinterIndex == -1)
        SetToDefaultPrinter();
    return FPrinterIndex;
}

void TExtPrinter::SetPrinterIndex(int Index)
{
    const TExtPrinterDevice device = GetPrinterDevice(Index);
    SetPrinter(device.Device, device.Driver, device.Port, nullptr);
}

// Takes the state the caller needs, and the message names the state it found: CheckPrinting(true)
// without a job throws SNotPrinting, CheckPrinting(false) during one throws SPrinting.
void TExtPrinter::CheckPrinting(bool Printing)
{
    if (FPrinting != Printing)
        throw EExtPrinter(Printing ? SNotPrinting : SPrinting);
}

void TExtPrinter::ReleaseContexts()
{
    // The painter goes before the device because it may still be active on it, and a QPainter must
    // not outlive the device it paints on.
    FPainter.reset();
    FDevice.reset();
    FState = TPrinterState::psNoHandle;
}

void TExtPrinter::SetCapabilitiesFrom(const TExtDeviceMode *Mode)
{
    FCapabilities = 0;
    if (!Mode)
        return;
    if (Mode->Fields & DM_ORIENTATION)
        FCapabilities |= pcOrientation;
    if (Mode->Fields & DM_COPIES)
        FCapabilities |= pcCopies;
    if (Mode->Fields & DM_COLLATE)
        FCapabilities |= pcCollation;
}

void TExtPrinter::SetPrinter(const QString &Device, const QString &Driver, const QString &Port,
                             const TExtDeviceMode *DeviceMode)
{
    // Checked before anything is touched, so a refused call leaves the printer, its mode and its
    // fonts as they were.
    CheckPrinting(false);
    BuildPrinters();
    FTaken.reset();
    FDeviceMode = DeviceMode ? std::make_unique<TExtDeviceMode>(*DeviceMode) : nullptr;
    SetCapabilitiesFrom(FDeviceMode.get());
    FFonts.clear();
    FFontsBuilt = false;
    ReleaseContexts();

    int found = -1;
    for (size_t i = 0; i < FPrinters.size(); ++i) {
        const TExtPrinterDevice &d = FPrinters[i].Device;
        // A listed printer without a port matches whatever port is asked for, and that port is
        // then stored in it. After A was chosen on P1, asking for A on P2 no longer matches and
        // appends the entry "A on P2".
        if (d.Device == Device && (d.Port.isEmpty() || d.Port == Port)) {
            found = int(i);
            break;
        }
    }
    if (found >= 0) {
        FPrinters[size_t(found)].Device.Port = Port;
    } else {
        TEntry entry;
        entry.Name = QStringLiteral("%1 on %2").arg(Device, Port);
        entry.Device = {Driver, Device, Port};
        FPrinters.push_back(entry);
        found = int(FPrinters.size()) - 1;
    }
    FPrinterIndex = found;
    if (!FDeviceMode) {
        FDeviceMode = DefaultDeviceMode(Device); // none for a printer the system does not know
        SetCapabilitiesFrom(FDeviceMode.get());
    }
}

void TExtPrinter::SetToDefaultPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull() || info.printerName().isEmpty())
        throw EExtPrinter(SNoDefaultPrinter);
    BuildPrinters();
    for (const TEntry &entry : FPrinters) {
        if (entry.Device.Device == info.printerName()) {
            // Copied because SetPrinter takes references and may change the list they would point
            // into.
            const TExtPrinterDevice device = entry.Device;
            SetPrinter(device.Device, device.Driver, device.Port, nullptr);
            return;
        }
    }
    throw EExtPrinter(SNoDefaultPrinter);
}

// Copies the settings only; the QPrinter stays with the caller and no job prints through it,
// unlike one given to TakeDevice. Margins are not carried.
QString TExtPrinter::AdoptStandardPrinter(const QPrinter &Printer)
{
    TExtDeviceMode mode;
    mode.Fields = DM_ORIENTATION | DM_COPIES | DM_COLLATE | DM_PAPERSIZE;
    mode.Orientation = Printer.pageLayout().orientation();
    mode.Copies = Printer.copyCount();
    mode.Collate = Printer.collateCopies();
    mode.PageSize = Printer.pageLayout().pageSize();
    const QString device = Printer.printerName();
    const QPrinterInfo info = QPrinterInfo::printerInfo(device);
    SetPrinter(device, info.isNull() ? QString() : info.makeAndModel(), QString(), &mode);
    return device;
}

QString TExtPrinter::CurrentDeviceName()
{
    // Names the system default without making it current, so FPrinterIndex stays -1. The result is
    // empty when there is no default.
    if (FPrinterIndex < 0) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        return info.isNull() ? QString() : info.printerName();
    }
    return FPrinters[size_t(FPrinterIndex)].Device.Device;
}

// Only values whose bit is set in Fields are written; the rest keep what the QPrinter has. Margins
// come last because Qt checks them against the page size, and full page mode precedes them because
// it changes which margins are accepted.
void TExtPrinter::ApplyDeviceMode(QPrinter &Printer) const
{
    if (!FDeviceMode)
        return;
    if ((FDeviceMode->Fields & DM_PAPERSIZE) && FDeviceMode->PageSize.isValid())
        Printer.setPageSize(FDeviceMode->PageSize);
    if (FDeviceMode->Fields & DM_ORIENTATION)
        Printer.setPageOrientation(FDeviceMode->Orientation);
    if (FDeviceMode->Fields & DM_COPIES)
        Printer.setCopyCount(qMax(1, FDeviceMode->Copies));
    if (FDeviceMode->Fields & DM_COLLATE)
        Printer.setCollateCopies(FDeviceMode->Collate);
    if (FDeviceMode->Fields & DM_MARGINS) {
        Printer.setFullPage(FDeviceMode->FullPage);
        Printer.setPageMargins(FDeviceMode->Margins, QPageLayout::Point);
    }
}

void TExtPrinter::TakeDevice(std::unique_ptr<QPrinter> Printer)
{
    CheckPrinting(false);
    if (!Printer) {
        FTaken.reset();
        return;
    }
    TExtDeviceMode mode;
    mode.Fields = DM_ORIENTATION | DM_COPIES | DM_COLLATE | DM_PAPERSIZE | DM_MARGINS;
    mode.Orientation = Printer->pageLayout().orientation();
    mode.Copies = Printer->copyCount();
    mode.Collate = Printer->collateCopies();
    mode.PageSize = Printer->pageLayout().pageSize();
    mode.Margins = Printer->pageLayout().margins(QPageLayout::Point);
    mode.FullPage = Printer->fullPage();
    // A native printer becomes the current one. A printer that writes a file changes just the
    // device mode, and the current printer remains.
    if (Printer->outputFormat() == QPrinter::NativeFormat) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(Printer->printerName());
        SetPrinter(Printer->printerName(), info.isNull() ? QString() : info.makeAndModel(), QString(), &mode);
    } else {
        SetDeviceMode(&mode);
    }
    // Stored last, since SetPrinter and SetDeviceMode both clear FTaken.
    FTaken = std::move(Printer);
}

// Null leaves the printer with no mode at all, where SetPrinter would fetch the default one. The
// context is released so that the next measurement uses the new settings.
void TExtPrinter::SetDeviceMode(const TExtDeviceMode *DeviceMode)
{
    CheckPrinting(false);
    FTaken.reset();
    FDeviceMode = DeviceMode ? std::make_unique<TExtDeviceMode>(*DeviceMode) : nullptr;
    SetCapabilitiesFrom(FDeviceMode.get());
    ReleaseContexts();
}

void TExtPrinter::MakeInformationContext()
{
    // A device context measures as well; an information context is made only when there is none.
    if (FState != TPrinterState::psNoHandle && FDevice)
        return;
    const QString device = CurrentDeviceName();
    if (device.isEmpty() || QPrinterInfo::printerInfo(device).isNull())
        throw EExtPrinter(SInvalidPrinter);
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(device);
    if (!printer->isValid())
        throw EExtPrinter(SInvalidPrinter);
    ApplyDeviceMode(*printer);
    // Set only after all checks have passed, so a throw leaves no half-made context.
    FDevice = std::move(printer);
    FState = TPrinterState::psHandleIC;
}

bool TExtPrinter::BeginDoc(const QString &OutputFile)
{
    CheckPrinting(false);
    // The device context of the job replaces any other context.
    ReleaseContexts();
    FLastError.clear();
    // A taken printer is moved out and serves one job. Later jobs build a new QPrinter from the
    // device mode that TakeDevice copied from it.
    if (FTaken) {
        // The dialog's printer, with everything set in it.
        std::unique_ptr<QPrinter> printer = std::move(FTaken);
        if (!OutputFile.isEmpty()) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(OutputFile);
        } else if (printer->outputFormat() == QPrinter::NativeFormat && !printer->isValid()) {
            throw EExtPrinter(SInvalidPrinter);
        }
        printer->setDocName(Title.left(31));
        return StartJob(std::move(printer));
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!OutputFile.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(OutputFile);
    } else {
        const QString device = CurrentDeviceName();
        if (device.isEmpty() || QPrinterInfo::printerInfo(device).isNull())
            throw EExtPrinter(SInvalidPrinter);
        printer->setPrinterName(device);
        if (!printer->isValid())
            throw EExtPrinter(SInvalidPrinter);
    }
    ApplyDeviceMode(*printer);
    printer->setDocName(Title.left(31));
    return StartJob(std::move(printer));
}

bool TExtPrinter::StartJob(std::unique_ptr<QPrinter> Printer)
{
    FDevice = std::move(Printer);
    FState = TPrinterState::psHandleDC;

    // Marked as running before the painter begins, because the failure path calls EndDoc, which
    // throws when no job runs.
    FPrinting = true;
    FAborted = false;
    FPageNumber = 1;
    FPainter = std::make_unique<QPainter>();
    if (!FPainter->begin(FDevice.get())) {
        // The target is read before EndDoc, which releases a PDF device, and the message is set
        // after it, because EndDoc clears FLastError.
        const QString target = FDevice->outputFormat() == QPrinter::PdfFormat ? FDevice->outputFileName()
                                                                               : FDevice->printerName();
        EndDoc();
        FLastError = QStringLiteral("The job for %1 could not be started.").arg(target);
        return false;
    }
    if (FCanvas)
        FPainter->setFont(FCanvas->Font);
    return true;
}

// An aborted job skips the checks and returns true with an empty LastError. Otherwise a failed end
// or a printer in the error state is reported first, and only a job for a printer goes on to ask
// the spooler.
bool TExtPrinter::EndDoc()
{
    CheckPrinting(true);
    const bool aborted = FAborted;
    bool ended = true;
    if (FPainter && FPainter->isActive())
        ended = FPainter->end(); // after an abort this only releases the device
    FPainter.reset();
    FLastError.clear();
    if (!aborted && FDevice) {
        const bool toPrinter = FDevice->outputFormat() == QPrinter::NativeFormat;
        QString why;
        if (!ended || FDevice->printerState() == QPrinter::Error)
            FLastError = QStringLiteral("The job for %1 could not be finished.")
                             .arg(toPrinter ? FDevice->printerName() : FDevice->outputFileName());
        else if (toPrinter && !SpoolerAcceptedLastJob(why))
            FLastError = QStringLiteral("The printer %1 refused the job: %2").arg(FDevice->printerName(), why);
    }
    // A printer's device stays in FDevice with FState unchanged, so page sizes can still be asked
    // for after the job.
    FPrinting = false;
    FAborted = false;
    FPageNumber = 0;
    // A file's device is no context of the printer: the next measurement asks the printer again.
    if (FDevice && FDevice->outputFormat() == QPrinter::PdfFormat)
        ReleaseContexts();
    return FLastError.isEmpty();
}

void TExtPrinter::NewPage()
{
    CheckPrinting(true);
    // After an abort this does nothing, so a drawing loop can run on to its EndDoc. The page
    // number grows only when the device reports a new page.
    if (FAborted || !FDevice)
        return;
    if (FDevice->newPage())
        ++FPageNumber;
}

void TExtPrinter::Abort()
{
    CheckPrinting(true);
    if (FDevice)
        FDevice->abort();
    // FPrinting stays true: the caller must still call EndDoc before new settings or another job
    // are accepted.
    FAborted = true;
}

int TExtPrinter::GetPageWidth()
{
    // A printer waiting for the next job is measured directly, so a layout made now fits the
    // device BeginDoc will use.
    if (FTaken && !FPrinting)
        return FTaken->width();
    MakeInformationContext();
    return FDevice->width();
}

int TExtPrinter::GetPageHeight()
{
    if (FTaken && !FPrinting)
        return FTaken->height();
    MakeInformationContext();
    return FDevice->height();
}

TExtPrinterCanvas *TExtPrinter::GetCanvas()
{
    if (!FCanvas)
        FCanvas = std::make_unique<TExtPrinterCanvas>(this);
    return FCanvas.get();
}

QStringList TExtPrinter::GetFonts()
{
    if (!FFontsBuilt) {
        FFonts = QFontDatabase::families();
        FFontsBuilt = true;
    }
    return FFonts;
}

TExtPrinter *ExtPrinter()
{
    if (!gExtPrinter) {
        gExtPrinter = new TExtPrinter;
        if (QCoreApplication::instance())
            qAddPostRoutine(FreeExtPrinter);
    }
    return gExtPrinter;
}
