// The answers of a WMS server to GetMap: any bytes under any of the content types servers send, read as the layer's
// data source reads them (a picture in any format the program reads, an exception document, a text, anything
// else). A picture that reads is the size of the view asked, opaque when asked so; anything else gives a reason, the
// server's exception text among it when it sent one.
#include "fuzz/uFuzzTarget.h"
#include "outside/uMRWms.h"

#include <QImage>

namespace wmsmapanswer_fuzz {

void Setup() {}
void Teardown() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 4 << 20 || Input.isEmpty())
        return;
    // The first byte chooses the content type and the view's size; the rest is the answer.
    static const char *const types[] = {"image/png", "image/jpeg", "image/gif", "image/tiff", "application/vnd.ogc.se_xml",
                                        "text/xml", "text/html", "text/plain", "", "application/octet-stream"};
    const auto choice = quint8(Input[0]);
    const QString type = QString::fromLatin1(types[choice % 10]);
    const qint32 width = 1 + (choice >> 4) * 13, height = 1 + (choice & 0x0F) * 7;
    const bool opaque = (choice & 0x08) != 0;
    const QByteArray data = Input.mid(1);
    QImage image;
    QString reason;
    const bool read = ReadWmsMapAnswer(data, type, width, height, opaque, image, reason);
    if (read) {
        FUZZ_CHECK(!image.isNull());
        FUZZ_CHECK(image.size() == QSize(width, height));
        FUZZ_CHECK(image.format() == QImage::Format_ARGB32_Premultiplied);
        if (opaque)
            FUZZ_CHECK(qAlpha(image.pixel(width / 2, height / 2)) == 255);
    } else {
        FUZZ_CHECK(image.isNull());
        FUZZ_CHECK(!reason.isEmpty());
        FUZZ_CHECK(reason.size() < 2000);
        // An exception is named only for an answer that holds an exception report (a text that merely mentions
        // one, or a document cut short, is named as what it is).
        if (reason.startsWith(QLatin1String("the server answered with an exception")))
            FUZZ_CHECK(data.contains("ExceptionReport"));
    }
}

} // namespace wmsmapanswer_fuzz

extern const TFuzzTarget FuzzWmsMapAnswer{"wmsmapanswer", wmsmapanswer_fuzz::Setup, wmsmapanswer_fuzz::Run,
                                          wmsmapanswer_fuzz::Teardown};
