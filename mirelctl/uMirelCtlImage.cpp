// "mirelctl image": the client side of the two map images that mirel32 hands out through shared memory. FILE ends in
// ".png" or ".bmp" (any case) and is written in that format; any other name is refused before anything is asked.
//
//     mirelctl image atlas W H BITS FILE [SCALE]
//         creates the block "MirelAtlas_FileName" with a W x H bitmap of BITS (16, 24 or 32) bits per pixel, has a
//         MirelAtlas object draw the active map window into it about the centre of the window's view (at SCALE, by
//         default the window's own scale) and saves the pixels.
//     mirelctl image carto ID HMIN VMIN HSIZE VSIZE SCALE W H DPI FILE
//         has an MRCartoConnector draw map window ID (its number; -1: the active one) and copies the BMP file out of
//         the block "Mirel_Carto_Map_Image" it publishes (as it is for ".bmp", converted for ".png").
#include "mirelctl/uMirelCtl.h"

#include "platform/uSharedImages.h"
#include "platform/uSharedMemory.h"

#include <QDBusObjectPath>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLocale>
#include <QSaveFile>
#include <QStorageInfo>
#include <QtEndian>

namespace {
const QString ImageServerPath = QStringLiteral("/Mirel");
const QString ImageServerInterface = QStringLiteral("Mirel.Server");
const QString ImageObjectInterface = QStringLiteral("Mirel.Object");

bool ToInt(const QString &Text, qint32 &Value)
{
    bool ok = false;
    Value = Text.toInt(&ok);
    return ok;
}

bool ToDouble(const QString &Text, double &Value)
{
    bool ok = false;
    Value = Text.toDouble(&ok);
    return ok;
}

// The format a file name asks for by its extension: "png" or "bmp"; empty for any other name.
QByteArray ImageFormatOf(const QString &File)
{
    const QString suffix = QFileInfo(File).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("bmp"))
        return suffix.toLatin1();
    return {};
}

// False, with the message, for a file name that asks for no format mirelctl writes.
bool CheckImageFile(const QString &File, QTextStream &Err)
{
    if (!ImageFormatOf(File).isEmpty())
        return true;
    Err << "mirelctl: " << File << ": the file name must end in .png or .bmp (the format written)\n";
    return false;
}

// Writes the bytes whole or leaves the file as it was.
bool WriteImageBytes(const QString &File, const QByteArray &Bytes, QTextStream &Err)
{
    QSaveFile out(File);
    if (out.open(QIODevice::WriteOnly) && out.write(Bytes) == Bytes.size() && out.commit())
        return true;
    Err << "mirelctl: cannot write " << File << ": " << out.errorString() << "\n";
    return false;
}

// The image in the format its file name asks for.
bool WriteImage(const QString &File, const QImage &Image, QTextStream &Err)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, ImageFormatOf(File));
    if (!writer.write(Image)) {
        Err << "mirelctl: cannot write " << File << ": " << writer.errorString() << "\n";
        return false;
    }
    return WriteImageBytes(File, bytes, Err);
}

// A BMP file as it is for a ".bmp" name, else converted to the format the name asks for.
bool WriteBmpFileAs(const QString &File, const QByteArray &Bmp, QTextStream &Err)
{
    if (ImageFormatOf(File) == "bmp")
        return WriteImageBytes(File, Bmp, Err);
    const QImage image = QImage::fromData(Bmp, "BMP");
    if (image.isNull()) {
        Err << "mirelctl: the BMP file of the block " << CARTO_BLOCK_NAME << " cannot be read\n";
        return false;
    }
    return WriteImage(File, image, Err);
}

} // namespace

bool TMirelCtl::CreateServerObject(const QString &ProgID, QString &Path, QTextStream &Err)
{
    QVariantList reply;
    if (!BusCall(ImageServerPath, ImageServerInterface, QStringLiteral("CreateObject"), {ProgID}, reply, Err))
        return false;
    Path = reply.value(0).value<QDBusObjectPath>().path();
    return !Path.isEmpty() && Path != QLatin1String("/");
}

void TMirelCtl::ReleaseObject(const QString &Path)
{
    QVariantList reply;
    QString ignored;
    QTextStream sink(&ignored);
    BusCall(Path, ImageObjectInterface, QStringLiteral("Release"), {}, reply, sink);
}

int TMirelCtl::Image(const QStringList &Arguments, QTextStream &Out, QTextStream &Err)
{
    const QString kind = Arguments.value(0);
    if (kind == QLatin1String("atlas") && (Arguments.size() == 5 || Arguments.size() == 6))
        return AtlasImage(Arguments.mid(1), Out, Err);
    if (kind == QLatin1String("carto") && Arguments.size() == 11)
        return CartoImage(Arguments.mid(1), Out, Err);
    Err << MirelCtlUsage();
    return 2;
}

int TMirelCtl::AtlasImage(const QStringList &Arguments, QTextStream &Out, QTextStream &Err)
{
    qint32 width = 0, height = 0, bits = 0;
    double scale = 0;
    if (!ToInt(Arguments[0], width) || !ToInt(Arguments[1], height) || !ToInt(Arguments[2], bits)
        || (Arguments.size() > 4 && !ToDouble(Arguments[4], scale)) || width <= 0 || height <= 0
        || (bits != 16 && bits != 24 && bits != 32)) {
        Err << "mirelctl: image atlas needs a width and height above 0, 16, 24 or 32 bits and a number as scale\n";
        return 2;
    }
    // What the program draws into: a header of at most AtlasMaxRows rows, in a block of at most 2 GB.
    if (height > AtlasMaxRows) {
        Err << "mirelctl: image atlas: a bitmap of " << width << " x " << height << " pixels is refused: the program "
            << "draws an atlas bitmap of at most " << AtlasMaxRows << " rows\n";
        return 2;
    }
    const TAtlasHeader header = TAtlasHeader::Read(TAtlasHeader::Make(width, -height, quint16(bits)));
    const qint64 size = 44 + header.Stride() * header.Rows();
    if (size > std::numeric_limits<qint32>::max()) {
        Err << "mirelctl: image atlas: a bitmap of " << width << " x " << height << " pixels at " << bits
            << " bits takes " << size << " bytes with its header, more than the " << std::numeric_limits<qint32>::max()
            << " bytes a shared block holds (at most " << (std::numeric_limits<qint32>::max() - 44) / header.Stride()
            << " rows of " << width << " pixels)\n";
        return 2;
    }
    const QString file = Arguments[3];
    if (!CheckImageFile(file, Err))
        return 2;
    // The block is a file of the runtime folder, which must have room for it.
    const QString folder = PrivateRuntimeFolder();
    if (const qint64 available = folder.isEmpty() ? -1 : QStorageInfo(folder).bytesAvailable();
        available >= 0 && size > available) {
        Err << "mirelctl: image atlas: a bitmap of " << width << " x " << height << " pixels at " << bits
            << " bits needs " << QLocale::c().formattedDataSize(size) << " in the runtime folder " << folder
            << ", which has " << QLocale::c().formattedDataSize(available) << " free\n";
        return 1;
    }
    // The block is ours for the whole exchange: the program opens it during the call only.
    TSharedMemory block;
    if (!block.CreateOrOpen(ATLAS_BLOCK_NAME, qint32(size)) || block.Size() < size) {
        Err << "mirelctl: " << (block.IsOpen() ? QStringLiteral("the block is in use") : block.ErrorString()) << "\n";
        return 1;
    }
    block.WriteBytes(0, TAtlasHeader::Make(width, -height, quint16(bits)));

    // The centre of the active map window's view, as a connector reports it.
    QString connector, atlas;
    if (!CreateServerObject(QStringLiteral("Mirel.MRCartoConnector"), connector, Err))
        return 1;
    QVariantList reply;
    const bool viewRead = BusCall(connector, QStringLiteral("Mirel.IMRCartoConnector"),
                                  QStringLiteral("mapWindowViewPortInfo"),
                                  {0, -1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0}, reply, Err);
    ReleaseObject(connector);
    if (!viewRead)
        return 1;
    if (reply.value(8).toInt() != 0) {
        Err << "mirelctl: no map window (" << HexCode(reply.value(8).toInt()) << ")\n";
        return 1;
    }
    const double hCenter = reply.value(0).toDouble() + reply.value(2).toDouble() / 2;
    const double vCenter = reply.value(1).toDouble() + reply.value(3).toDouble() / 2;

    if (!CreateServerObject(QStringLiteral("Mirel.MirelAtlas"), atlas, Err))
        return 1;
    const bool drawn = BusCall(atlas, QStringLiteral("Mirel.IMirelAtlas"), QStringLiteral("drawActiveMWToDIBits"),
                               {0, vCenter, hCenter, scale, 0, 0, width, height}, reply, Err);
    ReleaseObject(atlas);
    if (!drawn)
        return 1;
    if (const qint32 result = reply.value(0).toInt(); result != 0) {
        Err << "mirelctl: the map was not drawn (RetValue " << HexCode(result) << ")\n";
        return 1;
    }
    const QImage::Format format = bits == 16 ? QImage::Format_RGB555
        : bits == 24                          ? QImage::Format_BGR888
                                              : QImage::Format_RGB32;
    const QImage image(reinterpret_cast<const uchar *>(block.constData()) + 44, width, height,
                       qsizetype(header.Stride()), format);
    if (!WriteImage(file, image.copy(), Err))
        return 1;
    Out << "File = " << file << " (" << width << " x " << height << ", " << bits << " bits)\n";
    return 0;
}

int TMirelCtl::CartoImage(const QStringList &Arguments, QTextStream &Out, QTextStream &Err)
{
    qint32 id = 0, width = 0, height = 0, dpi = 0;
    double hMin = 0, vMin = 0, hSize = 0, vSize = 0, scale = 0;
    if (!ToInt(Arguments[0], id) || !ToDouble(Arguments[1], hMin) || !ToDouble(Arguments[2], vMin)
        || !ToDouble(Arguments[3], hSize) || !ToDouble(Arguments[4], vSize) || !ToDouble(Arguments[5], scale)
        || !ToInt(Arguments[6], width) || !ToInt(Arguments[7], height) || !ToInt(Arguments[8], dpi)) {
        Err << "mirelctl: image carto needs ID HMIN VMIN HSIZE VSIZE SCALE W H DPI as numbers and a file\n";
        return 2;
    }
    const QString file = Arguments[9];
    if (!CheckImageFile(file, Err))
        return 2;
    if (!(hSize > 0) || !(vSize > 0) || width <= 0 || height <= 0) {
        Err << "mirelctl: image carto needs an extent (HSIZE, VSIZE) and a bitmap (W, H) above 0\n";
        return 2;
    }
    QString connector;
    if (!CreateServerObject(QStringLiteral("Mirel.MRCartoConnector"), connector, Err))
        return 1;
    QVariantList reply;
    const bool drawn = BusCall(connector, QStringLiteral("Mirel.IMRCartoConnector"),
                               QStringLiteral("drawMapWindowContent"),
                               {0, id, hMin, vMin, hSize, vSize, scale, width, height, dpi, quint32(0)}, reply, Err);
    int code = 0;
    if (!drawn) {
        code = 1;
    } else if (const qint32 result = reply.value(1).toInt(); result != 0) {
        Err << "mirelctl: the map was not drawn (RetValue " << HexCode(result) << ")\n";
        code = 1;
    } else {
        // Read while the connector still holds the block, then let it go.
        TSharedMemory block;
        QByteArray bmp;
        if (block.Open(CARTO_BLOCK_NAME) && block.Size() >= 4) {
            quint32 n = 0;
            block.Read(0, &n, 4);
            n = qFromLittleEndian(n);
            if (qint64(n) + 4 <= block.Size())
                bmp = block.ReadBytes(4, qint32(n));
        }
        block.Close();
        if (bmp.isEmpty()) {
            Err << "mirelctl: the block " << CARTO_BLOCK_NAME << " holds no image\n";
            code = 1;
        } else if (!WriteBmpFileAs(file, bmp, Err)) {
            code = 1;
        } else {
            Out << "File = " << file << " (" << QFileInfo(file).size() << " bytes)\n";
        }
    }
    if (drawn)
        BusCall(connector, QStringLiteral("Mirel.IMRCartoConnector"), QStringLiteral("closeLastDrawFile"), {}, reply,
                Err);
    ReleaseObject(connector);
    return code;
}
