// The extended printer: the printer object map windows print through. It lists the system's printers, takes over
// the printer chosen in the print dialog, can send a job to a file (written as PDF), and reports a job that cannot
// start as a result instead of an exception. One instance per process (ExtPrinter()).
//
// The printer's settings (orientation, copies, collation, paper) travel as a device mode; Capabilities tells which
// of them the current device mode carries.
#pragma once

#include "platform/uSysUtils.h"

#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class TExtPrinter;

// Refusals of the printer object, with the texts of the class library.
class EExtPrinter : public Exception {
public:
    using Exception::Exception;
};

inline const QString SInvalidPrinter = QStringLiteral("Printer selected is not valid");
inline const QString SNotPrinting = QStringLiteral("Printer is not currently printing");
inline const QString SPrinting = QStringLiteral("Printing in progress");
inline const QString SNoDefaultPrinter = QStringLiteral("There is no default printer currently selected");

// The print settings kept between runs: "Printer", the printer used last (empty for a file), and "MaxResolution",
// the highest resolution in dots per inch a map is drawn at on paper (600 when not set; the printer's own when
// lower).
inline const QString PRINT_KEY = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Print");
constexpr int DefaultMaxPrintResolution = 600;
QString LastPrinterName();
void RememberPrinterName(const QString &Name);
int MaxPrintResolution();

// One printer entry.
struct TExtPrinterDevice {
    QString Driver;
    QString Device;
    QString Port;
};

// The fields a device mode carries.
enum : quint32 {
    DM_ORIENTATION = 0x00000001,
    DM_PAPERSIZE = 0x00000002,
    DM_COPIES = 0x00000100,
    DM_COLLATE = 0x00008000,
    DM_MARGINS = 0x40000000, // the page margins (and whether the whole page is drawable) travel too
};

struct TExtDeviceMode {
    quint32 Fields = 0; // DM_xxx of the values that are set
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    int Copies = 1;
    bool Collate = false;
    QPageSize PageSize;
    QMarginsF Margins;     // points, with DM_MARGINS
    bool FullPage = false; // with DM_MARGINS: the painter's origin is the paper's corner
};

// Capabilities of the current device mode.
enum : quint32 {
    pcCopies = 0x1,
    pcOrientation = 0x2,
    pcCollation = 0x4,
};

enum class TPrinterState { psNoHandle, psHandleIC, psHandleDC };

// A canvas bound to the printer: it measures at any time and draws only while a job runs.
class TExtPrinterCanvas {
public:
    explicit TExtPrinterCanvas(TExtPrinter *Printer);

    // The font of the next drawing; its point size is kept whatever the device's resolution.
    QFont Font;
    // The painter of the running job (with Font set); raises EExtPrinter "Printer is not currently printing"
    // when no job runs.
    QPainter *Painter();

private:
    TExtPrinter *FPrinter;
};

class TExtPrinter {
public:
    TExtPrinter();
    ~TExtPrinter(); // ends a running job
    TExtPrinter(const TExtPrinter &) = delete;
    TExtPrinter &operator=(const TExtPrinter &) = delete;

    QString Title; // the document name of the job

    bool Printing() const { return FPrinting; }
    bool Aborted() const { return FAborted; }
    int PageNumber() const { return FPageNumber; }
    quint32 Capabilities() const { return FCapabilities; }
    TPrinterState State() const { return FState; }
    // The device mode of the current printer; nil when it has none.
    const TExtDeviceMode *DeviceMode() const { return FDeviceMode.get(); }

    // Takes over the printer the print dialog was run on (device, driver and its settings); returns the device.
    QString AdoptStandardPrinter(const QPrinter &Printer);
    // The printers' display names (built on first use).
    QStringList GetPrinters();
    TExtPrinterDevice GetPrinterDevice(int Index);
    // The current printer's index; -1 makes the default printer current first (raising when there is none).
    int GetPrinterIndex();
    // Makes a listed printer current with its driver and port and its default device mode.
    void SetPrinterIndex(int Index);
    // Makes the printer of Device and Port current (appending an entry "<device> on <port>" when the list has
    // none), with DeviceMode, or the printer's default device mode when nil. Raises "Printing in progress" while
    // a job runs.
    void SetPrinter(const QString &Device, const QString &Driver, const QString &Port,
                    const TExtDeviceMode *DeviceMode);
    // Takes over the printer a print dialog filled, with every option set in the dialog and in the printer's own
    // properties: the next job (to the printer, or to its file when it prints to one) prints through it as it
    // stands. The current printer becomes the one it names. Raises "Printing in progress" while a job runs.
    void TakeDevice(std::unique_ptr<QPrinter> Printer);
    // Replaces the device mode of the current printer (nil: none); a job to a file takes its paper from it.
    // Raises "Printing in progress" while a job runs.
    void SetDeviceMode(const TExtDeviceMode *DeviceMode);
    // Raises "There is no default printer currently selected" when the system has no default printer.
    void SetToDefaultPrinter();

    // Starts a job and its first page: to OutputFile as PDF when it is given (no printer needed; the current
    // printer's paper and orientation are used when it has a device mode), else to the current printer. True
    // when the job started; false (nothing running) when it could not start. Raises "Printing in progress" while
    // a job runs, and "Printer selected is not valid" when a job for the printer has no valid printer.
    bool BeginDoc(const QString &OutputFile = QString());
    // Ends the page and the job (unless it was aborted). Raises "Printer is not currently printing" when no job
    // runs. False when the job could not be finished or the print system refused it (LastError says why).
    bool EndDoc();
    // Why the last job failed to start or to finish ("" after a good one).
    QString LastError() const { return FLastError; }
    // Ends the next page and starts a new one. Raises "Printer is not currently printing" when no job runs.
    void NewPage();
    // Drops the running job.
    void Abort();

    // The printable area of the page in device pixels; raises "Printer selected is not valid" when there is no
    // valid printer to ask.
    int GetPageWidth();
    int GetPageHeight();
    TExtPrinterCanvas *GetCanvas();
    // The font families the printer can use (built on demand, discarded when the printer changes).
    QStringList GetFonts();

    // The device of the current context (nil without one).
    QPrinter *Device() const { return FDevice.get(); }

private:
    friend class TExtPrinterCanvas;

    struct TEntry {
        QString Name;
        TExtPrinterDevice Device;
    };
    std::vector<TEntry> FPrinters;
    bool FPrintersBuilt = false;
    int FPrinterIndex = -1;
    std::unique_ptr<TExtDeviceMode> FDeviceMode;
    quint32 FCapabilities = 0;
    QStringList FFonts;
    bool FFontsBuilt = false;
    std::unique_ptr<QPrinter> FDevice;
    std::unique_ptr<QPrinter> FTaken; // the dialog's printer for the next job
    QString FLastError;
    std::unique_ptr<QPainter> FPainter;
    std::unique_ptr<TExtPrinterCanvas> FCanvas;
    TPrinterState FState = TPrinterState::psNoHandle;
    bool FPrinting = false;
    bool FAborted = false;
    int FPageNumber = 0;

    void BuildPrinters();
    void CheckPrinting(bool Printing);
    void ReleaseContexts();
    void SetCapabilitiesFrom(const TExtDeviceMode *Mode);
    // The device of the current printer (the default printer when none is current).
    QString CurrentDeviceName();
    void ApplyDeviceMode(QPrinter &Printer) const;
    void MakeInformationContext();
    bool StartJob(std::unique_ptr<QPrinter> Printer);
};

// The process-wide printer object, created on first call and freed when the application ends.
TExtPrinter *ExtPrinter();
