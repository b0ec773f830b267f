// libFuzzer target of the one-pass XML library reader: any bytes must load with S_OK or a failure that leaves the
// library empty, and a document that loads must give the library the DOM document of the same bytes gives, without
// a crash, a hang or a memory error.
#include "outside/uMRCoClasses.h"
#include "symbolmodel/uSymObjects8Library.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray Binary(TSymbolLibrary_ &Library)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    TFileStreamEx stream(&buffer);
    if (Library.WriteToStream(&stream) != S_OK) std::abort();
    buffer.close();
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20) return 0;
    static int argc = 1;
    static char name[] = "fuzz_symlibraryxml";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("input.xml"));

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::abort();
    }
    TSymbolLibrary_ library;
    const HRESULT hr = library.LoadFromXML(path);
    // Symbols sharing a number are kept and told (SYM_E_DUPLICATE_ID); any other failure leaves nothing.
    if (hr != S_OK && hr != SYM_E_DUPLICATE_ID) {
        if (!library.IsEmpty()) std::abort();
        return 0;
    }
    // What the one-pass reader takes, the DOM takes too, and both build the same library.
    QDomDocument document;
    if (!document.setContent(bytes)) std::abort();
    TSymbolLibrary_ fromDom;
    NumberConverter = CoDataConvertMR::Create();
    const HRESULT domResult = fromDom.ReadFromXMLDocument(document);
    NumberConverter = nullptr;
    if (domResult != hr || Binary(fromDom) != Binary(library)) std::abort();
    return 0;
}
