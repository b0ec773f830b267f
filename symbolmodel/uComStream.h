// A sequential, seekable byte stream behind a reference-counted interface, in the manner of the system's COM
// streams: the symbol model puts its objects into such a stream and hands picture bytes to the drawing through one.
// TMemoryComStream keeps its bytes in memory (the stream made on a memory block).
#pragma once

#include "platform/uComObj.h"

#include <QByteArray>

// Origins of IStream::Seek.
constexpr quint32 STREAM_SEEK_SET = 0;
constexpr quint32 STREAM_SEEK_CUR = 1;
constexpr quint32 STREAM_SEEK_END = 2;

constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001);
constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009);
constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070);

class IStream : public virtual IUnknown {
public:
    // Reads up to Count bytes at the current position and moves past them. Reading at or near the end is not an
    // error: the result is S_OK and *BytesRead tells how many bytes came (BytesRead may be null).
    virtual HRESULT Read(void *Buffer, quint32 Count, quint32 *BytesRead) = 0;
    // Writes Count bytes at the current position, growing the stream; *BytesWritten tells how many were written
    // (BytesWritten may be null). A stream that cannot take them all writes what fits and returns a failure.
    virtual HRESULT Write(const void *Buffer, quint32 Count, quint32 *BytesWritten) = 0;
    // Moves the position by Move from Origin (STREAM_SEEK_SET, _CUR, _END); a position before the start fails
    // with STG_E_INVALIDFUNCTION. NewPosition (may be null) receives the new position.
    virtual HRESULT Seek(qint64 Move, quint32 Origin, quint64 *NewPosition) = 0;
    // Makes the stream NewSize bytes long (added bytes are 0).
    virtual HRESULT SetSize(quint64 NewSize) = 0;
    // The stream's size in bytes (what the system's streams report through their status record).
    virtual HRESULT GetSize(quint64 *Size) = 0;
};

// A stream over a block of memory that it owns. Capacity, when not negative, is the most bytes the stream takes:
// writes beyond it write what fits and fail with STG_E_MEDIUMFULL (a full medium).
class TMemoryComStream : public TComObject, public IStream {
public:
    explicit TMemoryComStream(const QByteArray &Data = QByteArray(), qint64 Capacity = -1);

    HRESULT Read(void *Buffer, quint32 Count, quint32 *BytesRead) override;
    HRESULT Write(const void *Buffer, quint32 Count, quint32 *BytesWritten) override;
    HRESULT Seek(qint64 Move, quint32 Origin, quint64 *NewPosition) override;
    HRESULT SetSize(quint64 NewSize) override;
    HRESULT GetSize(quint64 *Size) override;

    // The whole content, whatever the position.
    const QByteArray &Data() const { return FData; }
    quint64 Position() const { return FPosition; }

private:
    QByteArray FData;
    quint64 FPosition = 0;
    qint64 FCapacity;
};

// A new memory stream holding a copy of Data, positioned at its start.
ComPtr<IStream> CreateMemoryStream(const QByteArray &Data = QByteArray());
// Everything from the stream's start to its end, read without changing its position; empty when it cannot be read.
QByteArray ReadWholeStream(IStream *Stream);
