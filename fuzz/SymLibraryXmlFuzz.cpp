// The one-pass XML library reader: any bytes must load with S_OK or a failure that leaves the library empty, and a
// document that loads must give the library the DOM document of the same bytes gives, without a crash, a hang or a
// memory error.
#include "fuzz/uFuzzTarget.h"
#include "outside/uMRCoClasses.h"
#include "symbolmodel/uSymObjects8Library.h"

#include <QBuffer>
#include <QDomDocument>

namespace symlibraryxml_fuzz {

QByteArray Binary(TSymbolLibrary_ &Library)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    TFileStreamEx stream(&buffer);
    FUZZ_CHECK(Library.WriteToStream(&stream) == S_OK);
    buffer.close();
    return data;
}

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    const QString path = WriteFuzzFile(QStringLiteral("library.xml"), Input);
    TSymbolLibrary_ library;
    const HRESULT hr = library.LoadFromXML(path);
    // Symbols sharing a number are kept and told (SYM_E_DUPLICATE_ID); any other failure leaves nothing.
    if (hr != S_OK && hr != SYM_E_DUPLICATE_ID) {
        FUZZ_CHECK(library.IsEmpty());
        return;
    }
    // What the one-pass reader takes, the DOM takes too, and both build the same library.
    QDomDocument document;
    FUZZ_CHECK(bool(document.setContent(Input)));
    TSymbolLibrary_ fromDom;
    const ComPtr<IDataConvertMR> previous = NumberConverter;
    NumberConverter = CoDataConvertMR::Create();
    const HRESULT domResult = fromDom.ReadFromXMLDocument(document);
    NumberConverter = previous;
    FUZZ_CHECK(domResult == hr);
    FUZZ_CHECK(Binary(fromDom) == Binary(library));
}

} // namespace symlibraryxml_fuzz

extern const TFuzzTarget FuzzSymLibraryXml{"symlibraryxml", symlibraryxml_fuzz::Setup, symlibraryxml_fuzz::Run};
