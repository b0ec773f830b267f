// The binary symbol library reader: any bytes must end with one of the reader's results, a failed load must leave
// the library empty, and a library that was read must write itself again and read back to the same bytes, without
// a crash, a hang, a huge allocation or a memory error.
#include "fuzz/uFuzzTarget.h"
#include "symbolmodel/uSymObjects8Library.h"

#include <QBuffer>

namespace symlibrary_fuzz {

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
    FUZZ_CHECK(Library.WriteToStream(&stream) == S_OK);
    buffer.close();
    return data;
}

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    TSymbolLibrary_ library;
    const HRESULT hr = Read(library, Input);
    TSymbolLibrary_ fromDevice;
    FUZZ_CHECK(ReadFromDevice(fromDevice, Input) == hr);
    FUZZ_CHECK(hr == S_OK || hr == SYM_E_DUPLICATE_ID || hr == SYM_E_BAD_FORMAT || hr == E_UNEXPECTED);
    if (hr != S_OK && hr != SYM_E_DUPLICATE_ID) {
        FUZZ_CHECK(library.IsEmpty());
        return;
    }
    // What was read is written in the newest layout and reads back as the same library.
    const QByteArray first = Write(library);
    FUZZ_CHECK(Write(fromDevice) == first);
    TSymbolLibrary_ again;
    FUZZ_CHECK(Read(again, first) == hr);
    FUZZ_CHECK(Write(again) == first);
}

} // namespace symlibrary_fuzz

extern const TFuzzTarget FuzzSymLibrary{"symlibrary", symlibrary_fuzz::Setup, symlibrary_fuzz::Run};
