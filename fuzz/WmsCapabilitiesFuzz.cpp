// The WMS server's capabilities: any bytes as the answer to GetCapabilities, read by the WMS opener as the user reads
// a server in it (address, version, "Read layers"): the data manager's WMS entry fetches and reads the document, the
// dialog lists the layers, formats and systems it offers. An answer that is no capabilities document is refused with
// a message and lists nothing; one that reads lists every layer of the entry (sublayers below their layer) with
// finite boxes, a box taken from the parent only when the layer has none of its own. The answer comes in where the
// network's reply does (GDAL's HTTP layer hands it to the entry's fetch as a transfer would), without a server and
// its round trips; the WMS tests read a server on the loopback.
#include "datatree/fAddWMS.h"
#include "fuzz/uFuzzTarget.h"
#include "outside/uMRWms.h"
#include "outside/uXMLRead.h"

#include <cpl_conv.h>
#include <cpl_http.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <cmath>
#include <cstring>

namespace wmscapabilities_fuzz {

const QString Address = QStringLiteral("http://127.0.0.1:9/wms");
TAddWMSF *Dialog = nullptr;
bool Answering = false;

// What the server answers and what it was asked.
QByteArray Answer;
QStringList Asked; // the addresses of the requests

// The server's side of GDAL's HTTP layer: the answer as a transfer hands it over (its bytes, or none), to a
// GetCapabilities request of the version chosen at the address, within the size the fetch allows. The dialog waits
// for it in its own loop while a thread asks.
CPLHTTPResult *AnswerRequest(const char *Url, CSLConstList Options, GDALProgressFunc, void *, CPLHTTPFetchWriteFunc,
                             void *, void *)
{
    if (CSLFetchNameValue(Options, "CLOSE_PERSISTENT"))
        return static_cast<CPLHTTPResult *>(CPLCalloc(1, sizeof(CPLHTTPResult)));
    Asked << QString::fromUtf8(Url);
    auto *result = static_cast<CPLHTTPResult *>(CPLCalloc(1, sizeof(CPLHTTPResult)));
    const char *limit = CSLFetchNameValue(Options, "MAX_FILE_SIZE");
    qsizetype size = Answer.size();
    if (limit && size > QByteArray(limit).toLongLong()) {
        size = QByteArray(limit).toLongLong();
        result->pszErrBuf = CPLStrdup("Maximum file size reached");
    }
    if (size > 0) {
        result->pabyData = static_cast<GByte *>(CPLMalloc(size_t(size) + 1));
        memcpy(result->pabyData, Answer.constData(), size_t(size));
        result->pabyData[size] = 0;
        result->nDataLen = int(size);
        result->nDataAlloc = int(size) + 1;
    }
    return result;
}

void Setup()
{
    // For every thread: the dialog reads on a thread of its own.
    CPLHTTPSetFetchCallback(AnswerRequest, nullptr);
    Answering = true;
    Dialog = new TAddWMSF(nullptr, nullptr, nullptr);
    Dialog->SetCaptions();
    Dialog->eAddress->setText(Address);
}

void Teardown()
{
    delete std::exchange(Dialog, nullptr);
    if (std::exchange(Answering, false))
        CPLHTTPSetFetchCallback(nullptr, nullptr);
}

// The layers below a row of the dialog and below a layer of the entry: the same titles in the same tree.
qsizetype CheckLayers(const TWmsLayerInfo &Layer, bool Inherited, int Depth)
{
    FUZZ_CHECK(Depth <= MaxXMLDepth);
    bool own = false, inherited = false;
    for (const TWmsBox &box : Layer.Boxes) {
        FUZZ_CHECK(std::isfinite(box.X1) && std::isfinite(box.Y1) && std::isfinite(box.X2) && std::isfinite(box.Y2));
        FUZZ_CHECK(!box.CS.isEmpty());
        ((box.Kind & WMSBOX_INHERITED) ? inherited : own) = true;
    }
    FUZZ_CHECK(!(own && inherited) && (!inherited || Inherited));
    qsizetype count = 1;
    for (const TWmsLayerInfo &sub : Layer.Layers)
        count += CheckLayers(sub, !Layer.Boxes.isEmpty(), Depth + 1);
    return count;
}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    // The reader itself: a document it takes, or a reason.
    qsizetype layers = 0;
    bool read = true;
    try {
        const TWmsCapabilities caps = ParseWmsCapabilities(Input);
        for (const TWmsLayerInfo &layer : caps.Layers)
            layers += CheckLayers(layer, false, 0);
        for (const QString &format : caps.Formats)
            FUZZ_CHECK(!format.isEmpty() && format == format.trimmed());
    } catch (const Exception &e) {
        FUZZ_CHECK(!e.Message().isEmpty());
        read = false;
    }

    // The same answer through the opener.
    Answer = Input;
    for (const QString &version : {QStringLiteral("1.1.1"), QStringLiteral("1.3.0")}) {
        Dialog->cbVersion->setCurrentText(version);
        Asked.clear();
        TFuzzCountingDialogs dialogs;
        IModalHandler *previous = SetModalHandler(&dialogs);
        const bool listed = Dialog->btConnectClick();
        SetModalHandler(previous);
        FUZZ_CHECK(Asked.size() == 1);
        FUZZ_CHECK(Asked.first() == Address + QStringLiteral("?SERVICE=WMS&VERSION=%1&REQUEST=GetCapabilities").arg(version));
        int rows = 0;
        for (QTreeWidgetItemIterator it(Dialog->tvLayers); *it; ++it)
            ++rows;
        FUZZ_CHECK(rows == (read ? layers : 0));
        FUZZ_CHECK(listed == (rows > 0));
        FUZZ_CHECK(listed || dialogs.Messages == 1);
        FUZZ_CHECK(!listed || Dialog->cbCS->count() >= 1);
    }
}

} // namespace wmscapabilities_fuzz

extern const TFuzzTarget FuzzWmsCapabilities{"wmscapabilities", wmscapabilities_fuzz::Setup, wmscapabilities_fuzz::Run, wmscapabilities_fuzz::Teardown};
