/*
 * Keeps one block of raw bytes, usually an encoded picture, and moves it between memory, disk
 * files, the two binary forms and XML. A texture adds angle, base point, size, kind and wrap mode
 * on top, and its overrides call the data element's version first so that the block comes before
 * those values. FBytes is the state behind all of it, and GetStream hands out a stream built from
 * it and kept in FCachedStream. Code that replaces FBytes therefore calls ReleaseStream first;
 * otherwise GetStream would go on serving the old bytes.
 */
#include "symbolmodel/uSymObjects8Data.h"

#include "foundation/uDOMUtils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <limits>

// Kind only rules out the formats that are not measured here. For the rest QImageReader goes by
// the content, so PNG bytes passed with the JPG kind still give their size. Bytes that cannot be
// read give 0 by 0.
void PictureSizeOfBytes(qint32 Kind, const QByteArray &Bytes, qint32 &Width, qint32 &Height)
{
    Width = 0;
    Height = 0;
    if (Bytes.isEmpty() || Kind == IMAGE_KIND_WMF || Kind == IMAGE_KIND_EMF || Kind == IMAGE_KIND_VXS) return;
    QByteArray copy = Bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return;
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (!size.isValid()) {
        // Some formats tell their size only after decoding.
        buffer.seek(0);
        // A fresh reader on the rewound buffer, because the first one may already have consumed
        // part of the data.
        QImageReader decoder(&buffer);
        const QImage image = decoder.read();
        size = image.isNull() ? QSize() : image.size();
    }
    if (size.isValid()) {
        Width = size.width();
        Height = size.height();
    }
}

// For the four raster kinds this tells only that Qt can measure the bytes, not that they are in
// that very format: a GIF passes as BMP. For VXS any non-empty block passes.
bool IsPictureOfKind(qint32 Kind, const QByteArray &Bytes)
{
    if (Bytes.isEmpty())
        return false;
    // Reads four bytes, lowest first, so D7 CD C6 9A gives 0x9AC6CDD7. The quint8 casts keep a
    // negative char from spreading its sign into the higher bits. There is no bounds check here,
    // so the size has to be tested before each call.
    const auto dword = [&Bytes](int At) {
        return quint32(quint8(Bytes[At])) | quint32(quint8(Bytes[At + 1])) << 8 | quint32(quint8(Bytes[At + 2])) << 16
            | quint32(quint8(Bytes[At + 3])) << 24;
    };
    switch (Kind) {
    case IMAGE_KIND_WMF:
        // A placeable metafile's key, or the header of a plain one (type 1 or 2, nine words).
        return (Bytes.size() >= 4 && dword(0) == 0x9AC6CDD7u)
            || (Bytes.size() >= 18 && (Bytes[0] == 1 || Bytes[0] == 2) && Bytes[1] == 0 && Bytes[2] == 9
                && Bytes[3] == 0);
    case IMAGE_KIND_EMF:
        // The second value starts at byte 40 and takes four bytes, hence the minimum of 44.
        return Bytes.size() >= 44 && dword(0) == 1 && dword(40) == 0x464D4520u;
    case IMAGE_KIND_VXS:
        return true;
    case IMAGE_KIND_BMP:
    case IMAGE_KIND_JPG:
    case IMAGE_KIND_PNG:
    case IMAGE_KIND_GIF: {
        qint32 w = 0, h = 0;
        PictureSizeOfBytes(Kind, Bytes, w, h);
        return w > 0 && h > 0;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TDataElement_

TDataElement_::TDataElement_() = default;
TDataElement_::~TDataElement_() = default;

void TDataElement_::SetBytes(const QByteArray &Bytes)
{
    ReleaseStream();
    FBytes = Bytes;
}

void TDataElement_::Clear()
{
    ReleaseStream();
    FBytes.clear();
}

// A source without a data block leaves the bytes alone, and assigning an element to itself keeps
// its cached stream.
void TDataElement_::Assign(const TSymElement_ &Source)
{
    TSymElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const TDataElement_ *>(&Source)) {
        if (source == this) return;
        SetBytes(source->FBytes);
    }
}

// A missing file leaves the current bytes in place. Once the file is known to exist the old bytes
// are dropped, so any later failure leaves the element empty.
HRESULT TDataElement_::LoadFromFile(const QString &FileName)
{
    if (!QFileInfo::exists(FileName)) return SYM_E_FILE_NOT_FOUND;
    Clear();
    try {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly)) return E_UNEXPECTED;
        const qint64 size = file.size();
        if (size < 0 || size > qint64(std::numeric_limits<int>::max()) - 1) return E_UNEXPECTED;
        QByteArray bytes;
        bytes.resize(qsizetype(size));
        if (size > 0 && file.read(bytes.data(), size) != size) return E_UNEXPECTED;
        // Stored only after the full read, so a short read never leaves a partial block behind.
        FBytes = bytes;
        return S_OK;
    } catch (...) {
        Clear();
        return E_UNEXPECTED;
    }
}

// QSaveFile writes to a temporary file and replaces the target in commit(), so a failed save
// leaves an existing file as it was.
HRESULT TDataElement_::SaveToFile(const QString &FileName) const
{
    try {
        QSaveFile file(FileName);
        if (!file.open(QIODevice::WriteOnly)) return E_UNEXPECTED;
        // flush() tells a short write (a full disk, a file size limit) that commit() would let pass.
        if ((!FBytes.isEmpty() && file.write(FBytes) != FBytes.size()) || !file.flush()) {
            file.cancelWriting();
            return E_UNEXPECTED;
        }
        return file.commit() ? S_OK : E_UNEXPECTED;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Callers share one stream object: a later call rewinds it for those who still hold it from an
// earlier call. Stream is null when the stream could not be created.
void TDataElement_::GetStream(ComPtr<IStream> &Stream)
{
    Stream = nullptr;
    try {
        if (!FCachedStream) FCachedStream = CreateMemoryStream(FBytes);
    } catch (...) {
        FCachedStream = nullptr;
    }
    Stream = FCachedStream;
    if (Stream) Stream->Seek(0, STREAM_SEEK_SET, nullptr);
}

ComPtr<IStream> TDataElement_::GetStream()
{
    ComPtr<IStream> stream;
    GetStream(stream);
    return stream;
}

// The 4 is the length written ahead of the bytes: a block of 10 bytes adds 14. This must stay in
// step with WritePayload, since the size frames the record.
quint32 TDataElement_::GetSize() const
{
    return TSymElement_::GetSize() + 4 + Length();
}

void TDataElement_::Scale(float) { }

HRESULT TDataElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TSymElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    ReleaseStream();
    // If this read or the next one raises, FBytes still holds the previous block.
    const quint32 length = Stream.ReadCardinal();
    // ReadBytes checks the length against what remains before it allocates.
    FBytes = Stream.ReadBytes(length);
    return S_OK;
}

HRESULT TDataElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSymElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteCardinal(Length());
    Stream.WriteBytes(FBytes);
    return S_OK;
}

HRESULT TDataElement_::ReadXML(const TXmlNode &Node)
{
    return ReadDataXML(Node);
}

TXmlOut TDataElement_::WriteXML(const TXmlOut &Parent)
{
    return WriteDataXML(Parent);
}

// Separate from ReadXML so that a texture can call it on its "Data" child. Without a converter the
// old bytes stay; after any later failure the block is empty.
HRESULT TDataElement_::ReadDataXML(const TXmlNode &Node)
{
    if (!NumberConverter) return SYM_E_NO_CONVERTER;
    Clear();
    quint32 length = 0;
    if (!XMLReadCardinal(Node, QStringLiteral("Length"), QStringLiteral("0"), length)) return E_UNEXPECTED;
    const QString text = GetNodeText(Node, true);
    // An empty block is written as Length 0 without text, and reads back as empty.
    if (length == 0) return text.isEmpty() ? S_OK : E_UNEXPECTED;
    // The text must hold exactly two digits per byte; checked before anything is allocated.
    if (qint64(text.size()) != 2 * qint64(length)) return E_UNEXPECTED;
    QByteArray bytes;
    bytes.resize(qsizetype(length));
    // The high digit comes first: "1F" gives 1 and 15, so (1 << 4) | 15 = 31.
    for (quint32 i = 0; i < length; ++i) {
        const int hi = HexDigitValue(text.at(qsizetype(2 * i)));
        const int lo = HexDigitValue(text.at(qsizetype(2 * i + 1)));
        if (hi < 0 || lo < 0) return E_UNEXPECTED;
        bytes[qsizetype(i)] = char((hi << 4) | lo);
    }
    FBytes = bytes;
    return S_OK;
}

// The reader checks text and Length against each other, so both must come from the same bytes:
// three bytes give six digits and Length 3.
TXmlOut TDataElement_::WriteDataXML(const TXmlOut &Parent)
{
    TXmlOut node = XMLAppendElement(Parent, QStringLiteral("Data"));
    if (node.isNull()) return node;
    if (!node.setText(BytesToHex(FBytes)))
        throw Exception(QStringLiteral("Cannot write the text of \"Data\""));
    XMLSetCardinal(node, QStringLiteral("Length"), Length());
    return node;
}

// ---------------------------------------------------------------------------------------------------------------
// TTextureElement_

void TTextureElement_::Assign(const TSymElement_ &Source)
{
    TDataElement_::Assign(Source);
    // From a source that is a data element but no texture, only the bytes are taken over.
    if (const auto *source = dynamic_cast<const TTextureElement_ *>(&Source)) {
        Angle = source->Angle;
        BaseX = source->BaseX;
        BaseY = source->BaseY;
        SizeX = source->SizeX;
        SizeY = source->SizeY;
        Kind = source->Kind;
        WrapMode = source->WrapMode;
    }
}

QString TTextureElement_::GetKindName() const
{
    return ImageKindToName(Kind);
}

// Nothing is remembered between calls; each one examines the bytes again and may decode the whole
// picture.
void TTextureElement_::GetPictureSize(qint32 &Width, qint32 &Height)
{
    Width = 0;
    Height = 0;
    if (Length() == 0) return;
    PictureSizeOfBytes(Kind, Bytes(), Width, Height);
}

// Five singles and two integers of 4 bytes each make 28.
quint32 TTextureElement_::GetSize() const
{
    return TDataElement_::GetSize() + 28;
}

// Angle is not a length and stays, as do the picture's own pixels.
void TTextureElement_::Scale(float Factor)
{
    TDataElement_::Scale(Factor);
    BaseX *= Factor;
    BaseY *= Factor;
    SizeX *= Factor;
    SizeY *= Factor;
}

// The order must match WritePayload. No field depends on LibraryVersion; one added later needs
// such a test here, plus its bytes in GetSize.
HRESULT TTextureElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TDataElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    Angle = Stream.ReadSingle();
    BaseX = Stream.ReadSingle();
    BaseY = Stream.ReadSingle();
    SizeX = Stream.ReadSingle();
    SizeY = Stream.ReadSingle();
    Kind = Stream.ReadInteger();
    WrapMode = Stream.ReadInteger();
    return S_OK;
}

HRESULT TTextureElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TDataElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteSingle(Angle);
    Stream.WriteSingle(BaseX);
    Stream.WriteSingle(BaseY);
    Stream.WriteSingle(SizeX);
    Stream.WriteSingle(SizeY);
    Stream.WriteInteger(Kind);
    Stream.WriteInteger(WrapMode);
    return S_OK;
}

HRESULT TTextureElement_::ReadXML(const TXmlNode &Node)
{
    const TXmlNode data = FindChildNode(Node, QStringLiteral("Data"));
    if (data.isNull()) return E_UNEXPECTED;
    HRESULT hr = ReadDataXML(data);
    if (hr != S_OK) return hr;
    const QString zero = QStringLiteral("0");
    // The results are ignored on purpose of tolerance: an absent attribute reads as 0, and one
    // that does not convert keeps the field's present value.
    XMLReadSingle(Node, QStringLiteral("Angle"), zero, Angle);
    XMLReadSingle(Node, QStringLiteral("BaseX"), zero, BaseX);
    XMLReadSingle(Node, QStringLiteral("BaseY"), zero, BaseY);
    XMLReadSingle(Node, QStringLiteral("SizeX"), zero, SizeX);
    XMLReadSingle(Node, QStringLiteral("SizeY"), zero, SizeY);
    XMLReadInteger(Node, QStringLiteral("Kind"), zero, Kind);
    XMLReadInteger(Node, QStringLiteral("WrapMode"), zero, WrapMode);
    return S_OK;
}

TXmlOut TTextureElement_::WriteXML(const TXmlOut &Parent)
{
    const TXmlOut node = Parent.createElement(QStringLiteral("Texture"));
    if (node.isNull()) return TXmlOut();
    // The data goes into the element while it is still detached, so a failure here leaves Parent
    // without a half-written texture.
    if (WriteDataXML(node).isNull()) return TXmlOut();
    if (!Parent.appendChild(node)) return TXmlOut();
    XMLSetSingle(node, QStringLiteral("Angle"), Angle);
    XMLSetSingle(node, QStringLiteral("BaseX"), BaseX);
    XMLSetSingle(node, QStringLiteral("BaseY"), BaseY);
    XMLSetSingle(node, QStringLiteral("SizeX"), SizeX);
    XMLSetSingle(node, QStringLiteral("SizeY"), SizeY);
    XMLSetInteger(node, QStringLiteral("Kind"), Kind);
    XMLSetInteger(node, QStringLiteral("WrapMode"), WrapMode);
    return node;
}
