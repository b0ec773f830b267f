/*
 * Keeps a block of bytes in memory and serves it through the IStream calls; two helpers make such
 * a stream and read any IStream from start to end. Read, Write and Seek share one position, which
 * may lie past the end: a read there gets nothing, while a write there fills the gap with zeros.
 * The optional capacity limits Write and SetSize, not the bytes given at construction.
 */
#include "symbolmodel/uComStream.h"

#include <cstring>
#include <limits>

TMemoryComStream::TMemoryComStream(const QByteArray &Data, qint64 Capacity)
    : FData(Data)
    , FCapacity(Capacity)
{
}

HRESULT TMemoryComStream::Read(void *Buffer, quint32 Count, quint32 *BytesRead)
{
    if (BytesRead) *BytesRead = 0;
    if (!Buffer && Count > 0) return STG_E_INVALIDPOINTER;
    const quint64 size = quint64(FData.size());
    const quint64 available = FPosition < size ? size - FPosition : 0;
    // With 10 bytes, position 8 and Count 5, n is 2 and the result is still S_OK.
    const quint32 n = quint32(qMin<quint64>(Count, available));
    if (n > 0) std::memcpy(Buffer, FData.constData() + FPosition, n);
    FPosition += n;
    if (BytesRead) *BytesRead = n;
    return S_OK;
}

HRESULT TMemoryComStream::Write(const void *Buffer, quint32 Count, quint32 *BytesWritten)
{
    if (BytesWritten) *BytesWritten = 0;
    if (!Buffer && Count > 0) return STG_E_INVALIDPOINTER;
    quint64 n = Count;
    HRESULT hr = S_OK;
    if (FCapacity >= 0) {
        // With capacity 10, position 8 and Count 5, room is 2: two bytes are stored and the caller
        // gets STG_E_MEDIUMFULL.
        const quint64 room = FPosition < quint64(FCapacity) ? quint64(FCapacity) - FPosition : 0;
        if (n > room) {
            n = room;
            hr = STG_E_MEDIUMFULL;
        }
    }
    // Unlike the capacity limit, this one refuses the whole write: nothing is stored and
    // *BytesWritten stays 0.
    if (FPosition + n > quint64(std::numeric_limits<int>::max())) return STG_E_MEDIUMFULL;
    if (n > 0) {
        if (FPosition + n > quint64(FData.size())) FData.resize(qsizetype(FPosition + n), '\0');
        std::memcpy(FData.data() + FPosition, Buffer, size_t(n));
        FPosition += n;
    }
    if (BytesWritten) *BytesWritten = quint32(n);
    return hr;
}

HRESULT TMemoryComStream::Seek(qint64 Move, quint32 Origin, quint64 *NewPosition)
{
    qint64 base = 0;
    switch (Origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = qint64(FPosition);
        break;
    case STREAM_SEEK_END:
        base = FData.size();
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    const qint64 target = base + Move;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    // A target past the end is accepted without growing the data; only Write or SetSize does that.
    FPosition = quint64(target);
    if (NewPosition) *NewPosition = FPosition;
    return S_OK;
}

HRESULT TMemoryComStream::SetSize(quint64 NewSize)
{
    if (NewSize > quint64(std::numeric_limits<int>::max()) || (FCapacity >= 0 && NewSize > quint64(FCapacity)))
        return STG_E_MEDIUMFULL;
    // The position stays put, so after shrinking it may lie beyond the end.
    FData.resize(qsizetype(NewSize), '\0');
    return S_OK;
}

HRESULT TMemoryComStream::GetSize(quint64 *Size)
{
    if (!Size) return STG_E_INVALIDPOINTER;
    *Size = quint64(FData.size());
    return S_OK;
}

ComPtr<IStream> CreateMemoryStream(const QByteArray &Data)
{
    return ComPtr<IStream>(new TMemoryComStream(Data));
}

QByteArray ReadWholeStream(IStream *Stream)
{
    if (!Stream) return {};
    quint64 position = 0, size = 0;
    if (FAILED(Stream->Seek(0, STREAM_SEEK_CUR, &position)) || FAILED(Stream->GetSize(&size))
        || size > quint64(std::numeric_limits<int>::max()))
        return {};
    QByteArray result;
    result.resize(qsizetype(size));
    quint32 got = 0;
    if (FAILED(Stream->Seek(0, STREAM_SEEK_SET, nullptr))) return {};
    const HRESULT hr = Stream->Read(result.data(), quint32(size), &got);
    Stream->Seek(qint64(position), STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return {};
    // Read may deliver fewer bytes than GetSize promised; the unfilled tail is cut off.
    result.resize(got);
    return result;
}
