// The extended printer: jobs to PDF files, the job state and its refusals, and choosing printers. Nothing here
// depends on printers being installed.
#include "foundation/EPrint50.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <gtest/gtest.h>

namespace {

// Drives a TExtPrinter through whole jobs and checks what it reports before, during and after each
// one. The jobs write to the test's temporary folder, so a job is proved by reading the file's
// bytes back. The normal path is BeginDoc with a file name, painting through the canvas's painter,
// NewPage for a further page, then EndDoc; calls outside that order must throw EExtPrinter with a
// fixed message. Where the machine's own printers matter, the expected values come from
// QPrinterInfo at run time.
QString PdfPath(const char *name)
{
    return TestTempFolder() + QLatin1Char('/') + QLatin1String(name);
}

// A file that cannot be opened gives an empty array, so a later startsWith check fails as an
// ordinary expectation.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A macro, so that a failure shows the statement's text and the line of the test that used it.
// Only EExtPrinter is caught; an exception of another type leaves the block and fails the whole
// test.
#define EXPECT_PRINTER_ERROR(statement, message)                                                                  \
    try {                                                                                                          \
        statement;                                                                                                 \
        ADD_FAILURE() << "no EExtPrinter from " #statement;                                                        \
    } catch (const EExtPrinter &e) {                                                                               \
        EXPECT_EQ(e.Message(), message);                                                                           \
    }

} // namespace

TEST(ExtPrinter, AJobToAFileWritesAPdf)
{
    TExtPrinter printer;
    printer.Title = QStringLiteral("Town plan, sheet 12 of the northern district"); // 45 characters
    const QString file = PdfPath("job.pdf");
    EXPECT_EQ(printer.PageNumber(), 0);
    ASSERT_TRUE(printer.BeginDoc(file));
    EXPECT_TRUE(printer.Printing());
    EXPECT_FALSE(printer.Aborted());
    EXPECT_EQ(printer.PageNumber(), 1);
    EXPECT_EQ(printer.State(), TPrinterState::psHandleDC);
    ASSERT_TRUE(printer.Device());
    // The title is longer than 31 characters, so the job's name is cut to "Town plan, sheet 12 of
    // the nort".
    EXPECT_EQ(printer.Device()->docName(), printer.Title.left(31));

    TExtPrinterCanvas *canvas = printer.GetCanvas();
    canvas->Font = QFont(QStringLiteral("Sans"), 12);
    QPainter *painter = canvas->Painter();
    EXPECT_EQ(painter->font().pointSize(), 12);
    painter->drawText(QPointF(100, 200), QStringLiteral("Town plan"));
    painter->drawRect(QRectF(50, 50, 400, 300));
    printer.NewPage();
    EXPECT_EQ(printer.PageNumber(), 2);
    // The painter is asked for again after the page change, so the test does not rely on the
    // earlier pointer still being valid.
    canvas->Painter()->drawLine(0, 0, 300, 300);

    // Nothing about the printer changes while the job runs.
    EXPECT_PRINTER_ERROR(printer.BeginDoc(PdfPath("other.pdf")), SPrinting);
    EXPECT_PRINTER_ERROR(printer.SetPrinter(QStringLiteral("Office"), QString(), QString(), nullptr), SPrinting);

    printer.EndDoc();
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(printer.PageNumber(), 0);
    // The job is over, so a second EndDoc and a request for the painter are refused with the same
    // message.
    EXPECT_PRINTER_ERROR(printer.EndDoc(), SNotPrinting);
    EXPECT_PRINTER_ERROR(canvas->Painter(), SNotPrinting);

    const QByteArray pdf = FileBytes(file);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // Page objects are counted in the raw bytes. The character after "/Page" is part of each
    // pattern, because "/Type /Pages", the node above the pages, would otherwise be counted too.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2)
        << "two pages";
    // The BeginDoc refused during the job must not have created its file.
    EXPECT_FALSE(QFile::exists(PdfPath("other.pdf")));
}

TEST(ExtPrinter, AJobThatCannotStartIsAResult)
{
    TExtPrinter printer;
    // A missing folder makes BeginDoc return false instead of throwing, and the printer stays as
    // it was: no job, page 0.
    EXPECT_FALSE(printer.BeginDoc(TestTempFolder() + QStringLiteral("/no/such/folder/job.pdf")));
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(printer.PageNumber(), 0);
    EXPECT_PRINTER_ERROR(printer.EndDoc(), SNotPrinting);

    // An aborted job ends without its document.
    ASSERT_TRUE(printer.BeginDoc(PdfPath("aborted.pdf")));
    // Abort only marks the job. EndDoc is still needed to close it, and that call also clears the
    // mark.
    printer.Abort();
    EXPECT_TRUE(printer.Aborted());
    printer.EndDoc();
    EXPECT_FALSE(printer.Printing());
    EXPECT_FALSE(printer.Aborted());

    // A job still running when the printer goes is ended.
    {
        TExtPrinter running;
        ASSERT_TRUE(running.BeginDoc(PdfPath("unfinished.pdf")));
    }
    // EndDoc was never called here, so the destructor must have finished the file.
    EXPECT_TRUE(FileBytes(PdfPath("unfinished.pdf")).startsWith("%PDF-"));
}

TEST(ExtPrinter, APrinterThatTheListLacksIsAppendedAndMadeCurrent)
{
    TExtPrinter printer;
    const QStringList installed = QPrinterInfo::availablePrinterNames();
    EXPECT_EQ(printer.GetPrinters(), installed);

    printer.SetPrinter(QStringLiteral("Office Laser"), QStringLiteral("PCL6"), QStringLiteral("LPT1:"), nullptr);
    QStringList expected = installed;
    // The system's printers are listed by bare name, while the added one is listed as device, " on
    // " and port.
    expected << QStringLiteral("Office Laser on LPT1:");
    EXPECT_EQ(printer.GetPrinters(), expected);
    EXPECT_EQ(printer.GetPrinterIndex(), int(expected.size()) - 1);
    const TExtPrinterDevice device = printer.GetPrinterDevice(printer.GetPrinterIndex());
    EXPECT_EQ(device.Device, QStringLiteral("Office Laser"));
    EXPECT_EQ(device.Driver, QStringLiteral("PCL6"));
    EXPECT_EQ(device.Port, QStringLiteral("LPT1:"));
    EXPECT_FALSE(printer.DeviceMode()); // a printer the system does not know has no settings
    EXPECT_EQ(printer.Capabilities(), 0u);
    // Chosen again on its own port, it is found.
    printer.SetPrinter(QStringLiteral("Office Laser"), QStringLiteral("PCL6"), QStringLiteral("LPT1:"), nullptr);
    EXPECT_EQ(printer.GetPrinters().size(), expected.size());

    // It cannot be measured or printed on, but a job to a file uses its settings.
    EXPECT_PRINTER_ERROR(printer.GetPageWidth(), SInvalidPrinter);
    EXPECT_PRINTER_ERROR(printer.BeginDoc(), SInvalidPrinter);
    EXPECT_FALSE(printer.Printing());
    TExtDeviceMode landscape;
    landscape.Fields = DM_ORIENTATION | DM_COPIES | DM_PAPERSIZE;
    landscape.Orientation = QPageLayout::Landscape;
    landscape.Copies = 2;
    landscape.PageSize = QPageSize(QPageSize::A3);
    printer.SetPrinter(QStringLiteral("Office Laser"), QStringLiteral("PCL6"), QStringLiteral("LPT1:"), &landscape);
    // Of the three Fields bits, orientation and copies show up as capabilities; the paper size
    // does not, and is checked through the page layout of the job below.
    EXPECT_EQ(printer.Capabilities(), quint32(pcOrientation | pcCopies));
    ASSERT_TRUE(printer.BeginDoc(PdfPath("landscape.pdf")));
    EXPECT_EQ(printer.Device()->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printer.Device()->pageLayout().pageSize().id(), QPageSize::A3);
    // A3 is 297 x 420 mm upright, so a width above the height proves that the orientation reached
    // the device.
    EXPECT_GT(printer.Device()->width(), printer.Device()->height());
    printer.EndDoc();
}

TEST(ExtPrinter, TheDefaultPrinter)
{
    TExtPrinter printer;
    const QPrinterInfo def = QPrinterInfo::defaultPrinter();
    // Which branch runs depends on the machine. Without a default printer, looking one up and
    // measuring a page fail with different messages.
    if (def.isNull()) {
        EXPECT_PRINTER_ERROR(printer.SetToDefaultPrinter(), SNoDefaultPrinter);
        EXPECT_PRINTER_ERROR(printer.GetPrinterIndex(), SNoDefaultPrinter);
        EXPECT_PRINTER_ERROR(printer.GetPageHeight(), SInvalidPrinter);
    } else {
        printer.SetToDefaultPrinter();
        EXPECT_EQ(printer.GetPrinters().at(printer.GetPrinterIndex()), def.printerName());
        EXPECT_GT(printer.GetPageHeight(), 0);
        EXPECT_EQ(printer.State(), TPrinterState::psHandleIC);
    }
    EXPECT_EQ(ExtPrinter(), ExtPrinter());
}
