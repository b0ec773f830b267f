// Helpers of the symbol model tests: byte strings built value by value, the three forms of an element written to
// and read from memory, and a fixture with the number converter and the newest layout version.
#pragma once

#include "foundation/uDOMUtils.h"
#include "outside/uMRCoClasses.h"
#include "symbolmodel/uSymObjects8.h"

#include <QBuffer>
#include <QByteArray>
#include <QDomDocument>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>

// Little-endian bytes, value by value: B().I(1).U(2).F(0.5f).Bool(true).Str("ab").
class B {
public:
    B &I(qint32 v) { return Raw(&v, 4, true); }
    B &U(quint32 v) { return Raw(&v, 4, true); }
    B &F(float v)
    {
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        return U(bits);
    }
    B &Byte(quint8 v) { return Raw(&v, 1, false); }
    // A boolean of the file form (1 byte) or of the IStream form (4 bytes).
    B &Bool(bool v, bool com = false) { return com ? I(v ? 1 : 0) : Byte(v ? 1 : 0); }
    B &Str(const QByteArray &s)
    {
        I(qint32(s.size()));
        FData += s;
        return *this;
    }
    B &Bytes(const QByteArray &b)
    {
        FData += b;
        return *this;
    }
    B &Hex(const char *hex) { return Bytes(QByteArray::fromHex(hex)); }
    operator QByteArray() const { return FData; }
    QByteArray data() const { return FData; }
    qint32 size() const { return qint32(FData.size()); }

private:
    B &Raw(const void *p, int n, bool swap)
    {
        char buf[4];
        std::memcpy(buf, p, size_t(n));
        if (swap && n == 4) {
            quint32 v;
            std::memcpy(&v, buf, 4);
            qToLittleEndian<quint32>(v, buf);
        }
        FData.append(buf, n);
        return *this;
    }
    QByteArray FData;
};

// Opaque black and white as the symbol model keeps colours.
inline constexpr quint32 Black = 0xFF000000u;
inline constexpr quint32 White = 0xFFFFFFFFu;

// The common part of a shape element's payload without border and fill, newest layout.
inline B PlainBase(float angle = 0, float rx = 0, float ry = 0)
{
    return B().F(angle).F(rx).F(ry).I(0).I(0).U(Black).F(2).F(2).U(0);
}

// A device that takes at most Capacity bytes in all, as a full disk does.
class TLimitedDevice : public QIODevice {
public:
    explicit TLimitedDevice(qint64 capacity)
        : FCapacity(capacity)
    {
        open(QIODevice::ReadWrite);
    }
    QByteArray Data;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        const qint64 n = qMin(len, FCapacity - Data.size());
        Data.append(data, n);
        return n;
    }

private:
    qint64 FCapacity;
};

// The file form of an element: what WriteToStream puts into an empty file.
inline QByteArray FileBytes(TSymElement_ &e, HRESULT *result = nullptr)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    TFileStreamEx stream(&buffer);
    const HRESULT hr = e.WriteToStream(&stream);
    if (result) *result = hr;
    buffer.close();
    return data;
}

// The IStream form of an element.
inline QByteArray ComBytes(TSymElement_ &e, HRESULT *result = nullptr)
{
    auto *mem = new TMemoryComStream();
    ComPtr<IStream> stream(mem);
    const HRESULT hr = e.WriteToIStream(stream.get());
    if (result) *result = hr;
    return mem->Data();
}

// Reads an element's payload from file-form bytes; Rest receives the number of bytes left unread.
inline HRESULT ReadFileBytes(TSymElement_ &e, const QByteArray &bytes, qint64 *rest = nullptr)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TFileStreamEx stream(&buffer);
    const HRESULT hr = e.ReadFromStream(&stream);
    if (rest) *rest = stream.Remaining();
    return hr;
}

inline HRESULT ReadComBytes(TSymElement_ &e, const QByteArray &bytes, quint64 *rest = nullptr)
{
    ComPtr<IStream> stream = CreateMemoryStream(bytes);
    const HRESULT hr = e.ReadFromIStream(stream.get());
    if (rest) IStreamRemaining(stream.get(), *rest);
    return hr;
}

// The bytes after a record's kind and size.
inline QByteArray Payload(const QByteArray &record)
{
    return record.mid(8);
}

// A document with a root element "Root" to write elements under.
struct TXmlDoc {
    QDomDocument Doc;
    QDomElement Root;
    TXmlDoc()
    {
        Root = Doc.createElement(QStringLiteral("Root"));
        Doc.appendChild(Root);
    }
    // Parses a fragment and answers its document element.
    static QDomElement Parse(QDomDocument &doc, const QString &xml)
    {
        doc.setContent(xml);
        return doc.documentElement();
    }
};

// Attribute names of an element, sorted.
inline QStringList AttributeNames(const QDomElement &e)
{
    QStringList names;
    const QDomNamedNodeMap attrs = e.attributes();
    for (int i = 0; i < attrs.count(); ++i)
        names << attrs.item(i).nodeName();
    names.sort();
    return names;
}

// The number converter for the XML readers and the newest layout for the binary ones; both restored afterwards.
class SymModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedVersion = LibraryVersion;
        LibraryVersion = SYM_VERSION_CURRENT;
        NumberConverter = CoDataConvertMR::Create();
    }
    void TearDown() override
    {
        NumberConverter = nullptr;
        LibraryVersion = FSavedVersion;
    }

private:
    qint32 FSavedVersion = SYM_VERSION_80002;
};

// An element of each kind with every field away from its default.
inline std::unique_ptr<TShapeElement_> MakeFullShapeElement(qint32 kind, TShapeElements_ *owner = nullptr)
{
    auto e = CreateShapeElement(kind, owner);
    e->RotateAngle = 30;
    e->RotateX = 1.5f;
    e->RotateY = -2;
    e->AltColor = 0x80112233u;
    e->AltColorEx = 2;
    e->MinHeight = 3;
    e->MinWidth = 0.25f;
    e->SetSolidBorder(0xFF00FF00u, 0.4f);
    auto *border = static_cast<TBorderSolidLineDef_ *>(e->Border.get());
    border->LineEndCap = 3;
    border->LineJoin = 1;
    border->ColorEx = 1;
    e->SetSolidFill(0x7F0000FFu);
    static_cast<TFillSolidDef_ *>(e->Fill.get())->ColorEx = 3;
    if (auto *line = dynamic_cast<TShapeLineElement_ *>(e.get())) {
        line->Closed = true;
        line->SetVertex(0, {1, 2});
        line->SetVertex(1, {-3, 4.5f});
        line->SetVertex(2, {0.1f, -7});
    } else if (auto *pic = dynamic_cast<TShapePictureElement_ *>(e.get())) {
        pic->Height = 4;
        pic->X = 1;
        pic->Y = 2;
        pic->Width = 8;
        pic->Data->SetBytes(QByteArray::fromHex("89504E470D0A1A0A00"));
        pic->ImageKind = 5;
    } else if (auto *rect = dynamic_cast<TShapeRectElement_ *>(e.get())) {
        rect->Height = 4;
        rect->X = 1;
        rect->Y = 2;
        rect->Width = 8;
    } else if (auto *ell = dynamic_cast<TShapeEllipseElement_ *>(e.get())) {
        ell->Closed = false;
        ell->Height = 3;
        ell->StartAngle = 45;
        ell->SweepAngle = 90;
        ell->X = -1;
        ell->Y = 6;
        ell->Width = 5;
    } else if (auto *arc = dynamic_cast<TShapeArcElement_ *>(e.get())) {
        arc->Height = 3;
        arc->StartAngle = 10;
        arc->SweepAngle = -90;
        arc->X = -1;
        arc->Y = 6;
        arc->Width = 5;
    }
    return e;
}
