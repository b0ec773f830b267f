// libFuzzer target of the binary symbol library reader: any bytes must end with one of the reader's results, a
// failed load must leave the library empty, and a library that was read must write itself again and read back to
// the same bytes, without a crash, a hang, a huge allocation or a memory error.
#include "symbolmodel/uSymObjects8Library.h"

#include <QBuffer>
#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

namespace {

// As a file is loaded: its bytes decoded straight from memory.
HRESULT Read(TSymbolLibrary_ &Library, const QByteArray &Bytes)
{
    TFileStreamEx stream(Bytes);
    return Library.ReadFromStream(&stream);
}

// The same bytes through a device, value by value: must end the same way.
HRESULT ReadFromDevice(TSymbolLibrary_ &Library, const QByteArray &Bytes)
{
    QByteArray data = Bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TFileStreamEx stream(&buffer);
    return Library.ReadFromStream(&stream);
}

QByteArray Write(TSymbolLibrary_ &Library)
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
    static char name[] = "fuzz_symlibrary";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TSymbolLibrary_ library;
    const HRESULT hr = Read(library, bytes);
    TSymbolLibrary_ fromDevice;
    if (ReadFromDevice(fromDevice, bytes) != hr) std::abort();
    if (hr != S_OK && hr != SYM_E_DUPLICATE_ID && hr != SYM_E_BAD_FORMAT && hr != E_UNEXPECTED) std::abort();
    if (hr != S_OK && hr != SYM_E_DUPLICATE_ID) {
        if (!library.IsEmpty()) std::abort();
        return 0;
    }

    // What was read is written in the newest layout and reads back as the same library.
    const QByteArray first = Write(library);
    if (Write(fromDevice) != first) std::abort();
    TSymbolLibrary_ again;
    const HRESULT hr2 = Read(again, first);
    if (hr2 != hr) std::abort();
    if (Write(again) != first) std::abort();
    return 0;
}
