// The transfers exchange file: any bytes read as the colour, symbol and style import dialogs read a file. A refusal
// is an EExchangeFileError with its reason; the transfers read write an exchange document that reads back to the
// same transfers, and a second write gives the same bytes. The symbol and style readers bind their transfers to two
// open libraries, the standard one ("STDLIB") and an empty one named "lines.sym"; a transfer naming any other
// library is skipped, as the import skips it.
#include "colour/uTransfersExchange.h"
#include "foundation/uDOMUtils.h"
#include "fuzz/uFuzzTarget.h"
#include "outside/uComFactory.h"
#include "outside/uMRTransferIntf.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "symbolmodel/uSymObjects8Library.h"

#include <QDomDocument>

namespace {

ComPtr<ITViewObjList> ExchangeOpenLibraries;

void ExchangeSetup()
{
    RegisterTransferServer();
    RegisterSymbolLibraryServers();
    ExchangeOpenLibraries = CoTViewObjList::Create();
    const ComPtr<ISymbolLibrary> libraries[] = {
        CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY),
        MakeLoadedSymbolLibrary(QStringLiteral("lines.sym"), std::make_shared<TSymbolLibrary_>()),
    };
    for (const ComPtr<ISymbolLibrary> &library : libraries) {
        FUZZ_CHECK(bool(library));
        const ComPtr<ITViewObjEntry> entry = CoTLibraryEntry::Create();
        FUZZ_CHECK(entry->setObject(OleVariant(ComPtr<IDispatch>(library))) == S_OK);
        entry->setName(QString::number(ExchangeOpenLibraries->count()));
        ExchangeOpenLibraries->add(0, entry.get());
    }
}

void ExchangeTeardown()
{
    ExchangeOpenLibraries = nullptr;
}

QByteArray ExchangeWritten(TExchangeKind Kind, const QList<TExchangeTransfer> &Transfers)
{
    QDomDocument document;
    const TExchangeWriteResult result = BuildExchangeDocument(document, Kind, Transfers, nullptr);
    // Every transfer that was read writes itself again.
    FUZZ_CHECK(result.LeftOut.isEmpty());
    FUZZ_CHECK(result.Written == Transfers.size());
    return XMLDocumentBytes(document, 1);
}

void ExchangeRun(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    for (const TExchangeKind kind : {TExchangeKind::Color, TExchangeKind::Symbol, TExchangeKind::Style}) {
        ITViewObjList *libraries = kind == TExchangeKind::Color ? nullptr : ExchangeOpenLibraries.get();
        QList<TExchangeTransfer> read;
        try {
            read = ReadTransfersExchange(Input, kind, nullptr, libraries);
        } catch (const EExchangeFileError &e) {
            FUZZ_CHECK(!e.Message().isEmpty());
            continue;
        }
        for (const TExchangeTransfer &t : read)
            FUZZ_CHECK(bool(t.Transfer));
        if (read.isEmpty())
            continue;
        const QByteArray written = ExchangeWritten(kind, read);
        QList<TExchangeTransfer> again;
        try {
            again = ReadTransfersExchange(written, kind, nullptr, libraries);
        } catch (const EExchangeFileError &) {
            FUZZ_CHECK(!"the written exchange file reads back");
        }
        FUZZ_CHECK(again.size() == read.size());
        for (qsizetype i = 0; i < read.size(); ++i) {
            FUZZ_CHECK(again[i].Name == read[i].Name);
            FUZZ_CHECK(again[i].Description == read[i].Description);
            FUZZ_CHECK(again[i].Type == read[i].Type);
            FUZZ_CHECK(again[i].Variant == read[i].Variant);
        }
        FUZZ_CHECK(ExchangeWritten(kind, again) == written);
    }
}

} // namespace

extern const TFuzzTarget FuzzTransfersExchange{"transfersexchange", ExchangeSetup, ExchangeRun, ExchangeTeardown};
