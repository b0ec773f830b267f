// The map images that mirel32 hands to other programs through named shared memory: the layouts both sides use.
//
// "MirelAtlas_FileName", created by the client: a 40-byte bitmap information header and one colour entry (44
// bytes, little-endian), then the pixels at offset 44: |biHeight| rows of ((biWidth * biBitCount + 31) / 32) * 4
// bytes, top row first when biHeight is negative, bottom row first when it is positive; 16 bits are 5-5-5 (blue in
// the low bits), 24 bits blue, green, red, 32 bits blue, green, red and an unused byte.
//
// "Mirel_Carto_Map_Image", created by mirel32: n (unsigned 32-bit, little-endian), then the n bytes of a BMP file.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <limits>

// The name of the client's block.
inline const QString ATLAS_BLOCK_NAME = QStringLiteral("MirelAtlas_FileName");

// The client's bitmap header as read from the first 44 bytes of the block.
struct TAtlasHeader {
    qint32 Width = 0;
    qint32 Height = 0; // negative: top row first
    quint16 Planes = 0;
    quint16 BitCount = 0;
    quint32 Size = 0;
    quint32 Compression = 0;
    // Bytes of one row, padded to 4.
    qint64 Stride() const { return ((qint64(Width) * BitCount + 31) / 32) * 4; }
    // |Height|; the most negative height, which has no positive counterpart (and which Fits refuses), gives the
    // largest number.
    qint32 Rows() const
    {
        return Height >= 0 ? Height : Height == std::numeric_limits<qint32>::min() ? std::numeric_limits<qint32>::max()
                                                                                   : -Height;
    }
    // A 40-byte header of one plane, uncompressed, 16, 24 or 32 bits, 0 < width, 0 < |height| <= 32767, whose
    // pixels fit into a block of BlockSize bytes from offset 44.
    bool Fits(qint64 BlockSize) const;
    static TAtlasHeader Read(const QByteArray &Bytes);
    // The 44 bytes a client writes for a header of the size and bit count (biSizeImage and the rest 0).
    static QByteArray Make(qint32 Width, qint32 Height, quint16 BitCount);
};

// The name of the block of the carto connector's image.
inline const QString CARTO_BLOCK_NAME = QStringLiteral("Mirel_Carto_Map_Image");

// The BMP file of an image at 32 bits per pixel: a 14-byte file header, a 40-byte information header, no colour
// table, the rows from the bottom up (blue, green, red and an unused byte a pixel). Its size (0 for a null image),
// the file written into Target (false when it does not fit into Capacity or would exceed 2 GB with the block's
// length), and the file as bytes (empty on the same failures).
qint64 Bmp32Size(const QImage &Image);
bool WriteBmp32(const QImage &Image, char *Target, qint64 Capacity);
QByteArray WriteBmp32(const QImage &Image);

