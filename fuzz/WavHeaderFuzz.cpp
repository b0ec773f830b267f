// The wave files of the sound options (the editing and GPS sounds a user picks): any bytes as a ".wav" file, read
// by the header reader the sound thread reads with. A file it takes has a format the sound device is asked for
// (channels, rate, frame size as the bits give it) and samples that lie inside the file; a file read from a stream
// (no seeking) ends the same way as from the file itself.
#include "foundation/uSmallServices.h"
#include "fuzz/uFuzzTarget.h"

#include <QBuffer>

namespace wavheader_fuzz {

// The same bytes as a device that cannot seek and tells no size, as a pipe delivers them.
class TStream : public QIODevice {
public:
    explicit TStream(const QByteArray &Bytes) : FBytes(Bytes) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *Data, qint64 MaxSize) override
    {
        const qint64 n = std::min(MaxSize, qint64(FBytes.size()) - FAt);
        if (Data) // none: the bytes are skipped
            std::memcpy(Data, FBytes.constData() + FAt, size_t(n));
        FAt += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray &FBytes;
    qint64 FAt = 0;
};

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    QByteArray bytes = Input;
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    TWavFormat format;
    const bool read = ReadWavFormat(file, format);
    TStream stream(Input);
    TWavFormat streamed;
    FUZZ_CHECK(ReadWavFormat(stream, streamed) == read);
    if (!read)
        return;
    FUZZ_CHECK(format.FormatTag == 1 || format.FormatTag == 3);
    FUZZ_CHECK(format.Channels >= 1 && format.Channels <= 32 && format.SampleRate >= 1);
    FUZZ_CHECK(format.BlockAlign == format.Channels * ((format.BitsPerSample + 7) / 8));
    FUZZ_CHECK(format.DataOffset >= 44 && format.DataOffset <= Input.size());
    FUZZ_CHECK(format.DataSize >= 0 && format.DataOffset + format.DataSize <= Input.size());
    FUZZ_CHECK(streamed.FormatTag == format.FormatTag && streamed.Channels == format.Channels
               && streamed.SampleRate == format.SampleRate && streamed.BitsPerSample == format.BitsPerSample
               && streamed.BlockAlign == format.BlockAlign && streamed.DataOffset == format.DataOffset);
    // A stream tells no size: its samples may be announced beyond what arrives, never fewer than the file holds.
    FUZZ_CHECK(streamed.DataSize >= format.DataSize);
}

} // namespace wavheader_fuzz

extern const TFuzzTarget FuzzWavHeader{"wavheader", wavheader_fuzz::Setup, wavheader_fuzz::Run};
