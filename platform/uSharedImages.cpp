/*
 * Reads, checks and builds the bitmap header of the client's block, and turns a QImage into a
 * 32-bit BMP file. Numbers go through Qt's little-endian helpers at fixed byte offsets, so the
 * layout depends neither on struct padding nor on the machine's byte order. A header that was read
 * is only raw numbers: Fits has to accept it before its sizes are used to reach pixels. For
 * writing, Bmp32Size gives the length, and both WriteBmp32 forms test it against the same limit.
 */
#include "platform/uSharedImages.h"

#include <QtEndian>

#include <cstring>
#include <limits>

TAtlasHeader TAtlasHeader::Read(const QByteArray &Bytes)
{
    TAtlasHeader header;
    // Too few bytes leave the default header, whose Size of 0 makes Fits refuse it.
    if (Bytes.size() < 44)
        return header;
    const auto *p = reinterpret_cast<const uchar *>(Bytes.constData());
    header.Size = qFromLittleEndian<quint32>(p);
    header.Width = qFromLittleEndian<qint32>(p + 4);
    header.Height = qFromLittleEndian<qint32>(p + 8);
    header.Planes = qFromLittleEndian<quint16>(p + 12);
    header.BitCount = qFromLittleEndian<quint16>(p + 14);
    header.Compression = qFromLittleEndian<quint32>(p + 16);
    return header;
}

bool TAtlasHeader::Fits(qint64 BlockSize) const
{
    if (Size != 40 || Planes != 1 || Compression != 0)
        return false;
    if (BitCount != 16 && BitCount != 24 && BitCount != 32)
        return false;
    // |biHeight| of the most negative value does not exist as a positive number: refused with the rest.
    if (Width <= 0 || Height == 0 || Height < -32767 || Height > 32767)
        return false;
    // In 64 bits, so no width can overflow it. Width 100, height -50 and 24 bits give a stride of
    // 300 and need 44 + 300 * 50 = 15044 bytes.
    return 44 + Stride() * Rows() <= BlockSize;
}

QByteArray TAtlasHeader::Make(qint32 Width, qint32 Height, quint16 BitCount)
{
    QByteArray bytes(44, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint32>(40, p);
    qToLittleEndian<qint32>(Width, p + 4);
    qToLittleEndian<qint32>(Height, p + 8);
    qToLittleEndian<quint16>(1, p + 12);
    qToLittleEndian<quint16>(BitCount, p + 14);
    return bytes;
}

qint64 Bmp32Size(const QImage &Image)
{
    // Rows of 4-byte pixels need no padding: 10 x 2 pixels give 54 + 80 = 134.
    return Image.isNull() ? 0 : 54 + qint64(Image.width()) * 4 * Image.height();
}

bool WriteBmp32(const QImage &Image, char *Target, qint64 Capacity)
{
    const qint64 size = Bmp32Size(Image);
    // The block adds its 4-byte length; both must stay within a signed 32-bit size.
    if (size == 0 || size > qint64(std::numeric_limits<qint32>::max()) - 4 || size > Capacity || !Target)
        return false;
    const QImage image = Image.format() == QImage::Format_RGB32 ? Image : Image.convertToFormat(QImage::Format_RGB32);
    const qint64 stride = qint64(image.width()) * 4;
    auto *p = reinterpret_cast<uchar *>(Target);
    // Clears the reserved fields, compression and colour counts, which are not set below.
    std::memset(p, 0, 54);
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(quint32(size), p + 2);
    qToLittleEndian<quint32>(54, p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(image.width(), p + 18);
    qToLittleEndian<qint32>(image.height(), p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(32, p + 28);
    qToLittleEndian<quint32>(quint32(stride * image.height()), p + 34);
    // 96 pixels per inch.
    qToLittleEndian<qint32>(3780, p + 38);
    qToLittleEndian<qint32>(3780, p + 42);
    uchar *row = p + 54;
    // The positive height written above means bottom row first, so the image's last row goes to
    // offset 54.
    for (int y = image.height() - 1; y >= 0; --y, row += stride) {
        // A pixel of the image is the number 0xffRRGGBB: in little-endian memory blue, green, red and the unused
        // byte, as a BMP file keeps it.
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(row, image.constScanLine(y), size_t(stride));
        } else {
            const auto *source = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                qToLittleEndian<quint32>(source[x], row + 4 * x);
        }
    }
    return true;
}

QByteArray WriteBmp32(const QImage &Image)
{
    const qint64 size = Bmp32Size(Image);
    if (size == 0 || size > qint64(std::numeric_limits<qint32>::max()) - 4)
        return QByteArray();
    // May stay uninitialised: on success the header and rows fill every byte, and on failure the
    // array is dropped.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    return WriteBmp32(Image, bytes.data(), size) ? bytes : QByteArray();
}
