#include "foundation/EPrint50.h"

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
    gExtPrinter = nullptr;
}

// A printer's own settings as a device mode.
std::unique_ptr<TExtDeviceMode> DefaultDeviceMode(const QString &Device)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(Device);
    if (info.isNull())
        return nullptr;
    auto mode = std::make_unique<TExtDeviceMode>();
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

void TExtPrinter::CheckPrinting(bool Printing)
{
    if (FPrinting != Printing)
        throw EExtPrinter(Printing ? SNotPrinting : SPrinting);
}

void TExtPrinter::ReleaseContexts()
{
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
    CheckPrinting(false);
    BuildPrinters();
    FDeviceMode = DeviceMode ? std::make_unique<TExtDeviceMode>(*DeviceMode) : nullptr;
    SetCapabilitiesFrom(FDeviceMode.get());
    FFonts.clear();
    FFontsBuilt = false;
    ReleaseContexts();

    int found = -1;
    for (size_t i = 0; i < FPrinters.size(); ++i) {
        const TExtPrinterDevice &d = FPrinters[i].Device;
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
            const TExtPrinterDevice device = entry.Device;
            SetPrinter(device.Device, device.Driver, device.Port, nullptr);
            return;
        }
    }
    throw EExtPrinter(SNoDefaultPrinter);
}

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
    if (FPrinterIndex < 0) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        return info.isNull() ? QString() : info.printerName();
    }
    return FPrinters[size_t(FPrinterIndex)].Device.Device;
}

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

void TExtPrinter::SetDeviceMode(const TExtDeviceMode *DeviceMode)
{
    CheckPrinting(false);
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
    FDevice = std::move(printer);
    FState = TPrinterState::psHandleIC;
}

bool TExtPrinter::BeginDoc(const QString &OutputFile)
{
    CheckPrinting(false);
    // The device context of the job replaces any other context.
    ReleaseContexts();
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
    FDevice = std::move(printer);
    FState = TPrinterState::psHandleDC;

    FPrinting = true;
    FAborted = false;
    FPageNumber = 1;
    FPainter = std::make_unique<QPainter>();
    if (!FPainter->begin(FDevice.get())) {
        EndDoc();
        return false;
    }
    if (FCanvas)
        FPainter->setFont(FCanvas->Font);
    return true;
}

void TExtPrinter::EndDoc()
{
    CheckPrinting(true);
    if (FPainter && FPainter->isActive())
        FPainter->end(); // after an abort this only releases the device
    FPainter.reset();
    FPrinting = false;
    FAborted = false;
    FPageNumber = 0;
    // A file's device is no context of the printer: the next measurement asks the printer again.
    if (FDevice && FDevice->outputFormat() == QPrinter::PdfFormat)
        ReleaseContexts();
}

void TExtPrinter::NewPage()
{
    CheckPrinting(true);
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
    FAborted = true;
}

int TExtPrinter::GetPageWidth()
{
    MakeInformationContext();
    return FDevice->width();
}

int TExtPrinter::GetPageHeight()
{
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
