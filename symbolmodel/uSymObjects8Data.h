// Blocks of picture bytes: the data element (the unchanged bytes of a picture file) and the texture element (a data
// element with the rectangle, rotation, kind and wrap mode of an area texture).
#pragma once

#include "symbolmodel/uSymObjects8Base.h"

// The size in pixels of a picture of the given kind held in Bytes; 0 x 0 when it cannot be decoded here
// (metafiles and VXS pictures are kept as bytes only) or when the bytes are no picture.
void PictureSizeOfBytes(qint32 Kind, const QByteArray &Bytes, qint32 &Width, qint32 &Height);
// Whether Bytes hold a picture of the kind (1 WMF .. 7 VXS): a raster picture that decodes, a metafile with its
// header; kind 0 (an extension of no picture) never.
bool IsPictureOfKind(qint32 Kind, const QByteArray &Bytes);

class TDataElement_ : public TSymElement_ {
public:
    TDataElement_();
    ~TDataElement_() override;

    const QByteArray &Bytes() const { return FBytes; }
    quint32 Length() const { return quint32(FBytes.size()); }
    // Replaces the bytes (releases the cached stream).
    void SetBytes(const QByteArray &Bytes);
    // No bytes, no cached stream.
    void Clear();

    // Copies the bytes of Source (when it is a data element).
    void Assign(const TSymElement_ &Source) override;
    // The whole file; SYM_E_FILE_NOT_FOUND when it does not exist (nothing changes), E_UNEXPECTED when it cannot
    // be read (the block is then empty).
    HRESULT LoadFromFile(const QString &FileName);
    // Writes the bytes to the file (replacing it only when everything was written); E_UNEXPECTED on failure.
    HRESULT SaveToFile(const QString &FileName) const;
    // A memory stream with the bytes, at its start; the same stream on every call until the bytes change.
    void GetStream(ComPtr<IStream> &Stream);
    ComPtr<IStream> GetStream();

    quint32 GetSize() const override;
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
    // The "Data" element under Parent (also used by the texture for its child).
    TXmlOut WriteDataXML(const TXmlOut &Parent);
    HRESULT ReadDataXML(const TXmlNode &Node);

private:
    void ReleaseStream() { FCachedStream = nullptr; }

    QByteArray FBytes;
    ComPtr<IStream> FCachedStream;
};

class TTextureElement_ : public TDataElement_ {
public:
    float Angle = 0; // degrees
    float BaseX = 0; // left edge of the texture rectangle
    float BaseY = 0; // upper edge
    float SizeX = 0; // width
    float SizeY = 0; // height
    qint32 Kind = 0; // picture kind of the bytes
    qint32 WrapMode = 0; // 0 tile, 1 flip x, 2 flip y, 3 flip both, 4 clamp

    void Assign(const TSymElement_ &Source) override;
    QString GetKindName() const;
    // The picture's size in pixels; 0 x 0 without bytes or when they cannot be decoded.
    void GetPictureSize(qint32 &Width, qint32 &Height);

    quint32 GetSize() const override;
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};
