// The bottom layer of the symbol library model: the file stream that reads and writes typed values of the binary
// library file, the same typed values on a COM-style stream (IStream), the two XML routines only the model uses,
// picture kinds, dash caps, hexadecimal text of bytes, and the plane geometry of the shape elements and the
// shape editor.
//
// Encodings (little-endian): a boolean is 1 byte in the file (0/1, any non-zero byte reads as true) and a 4-byte
// integer 1/0 in an IStream; integers, unsigned values and singles are 4 bytes; a string is an int32 byte count N
// followed by N bytes of the text in the 8-bit code page (platform/uCodePage.h), without terminator.
//
// Damaged input never goes unnoticed: a typed read that finds fewer bytes than it needs, a string or byte block
// longer than what remains, and a write that cannot put all its bytes raise (file stream) or return a failure
// (IStream routines). Nothing is allocated for a length before it was checked against what remains.
#pragma once

#include "platform/uComObj.h"
#include "symbolmodel/uComStream.h"
#include "foundation/uXmlNodes.h"

#include <QByteArray>
#include <QDomElement>
#include <QDomNode>
#include <QString>
#include <QtEndian>
#include <QtGlobal>
#include <cstring>
#include <memory>
#include <vector>

class QFile;
class QIODevice;

// Open modes of the file stream: one access mode or'ed with one share mode, or fmCreate.
constexpr quint16 fmCreate = 0xFF00;
constexpr quint16 fmOpenRead = 0x0000;
constexpr quint16 fmOpenWrite = 0x0001;
constexpr quint16 fmOpenReadWrite = 0x0002;
constexpr quint16 fmShareCompat = 0x0000;
constexpr quint16 fmShareExclusive = 0x0010;
constexpr quint16 fmShareDenyWrite = 0x0020;
constexpr quint16 fmShareDenyRead = 0x0030;
constexpr quint16 fmShareDenyNone = 0x0040;

// Stream failures. Their messages are "Stream read error", "Stream write error", "Cannot create file "%s"",
// "Cannot open file "%s"".
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EReadError : public EStreamError {
public:
    EReadError();
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    EWriteError();
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// ---------------------------------------------------------------------------------------------------------------
// The file stream of the binary library file. Each typed operation returns the number of bytes it moved; a read
// that cannot get all its bytes raises EReadError and a write that cannot put them all raises EWriteError.
class TFileStreamEx {
public:
    // Opens (fmOpenRead/Write/ReadWrite) or creates (fmCreate: an existing file is emptied) the file; raises
    // EFOpenError / EFCreateError when that fails. Every value goes straight to the file, without a buffer of ours.
    TFileStreamEx(const QString &FileName, quint16 Mode);
    // A stream on an open device that the caller keeps (a buffer in memory, a file opened elsewhere).
    explicit TFileStreamEx(QIODevice *Device);
    // A read-only stream over bytes in memory (a whole file read at once): values are decoded straight from the
    // bytes, with the same checks; every write raises EWriteError.
    explicit TFileStreamEx(const QByteArray &Bytes);
    ~TFileStreamEx();
    TFileStreamEx(const TFileStreamEx &) = delete;
    TFileStreamEx &operator=(const TFileStreamEx &) = delete;

    // The device's own read and write: as many bytes as it gives or takes (-1 on a device error).
    qint64 Read(void *Buffer, qint64 Count);
    qint64 Write(const void *Buffer, qint64 Count);
    // All Count bytes or EReadError / EWriteError.
    void ReadBuffer(void *Buffer, qint64 Count);
    void WriteBuffer(const void *Buffer, qint64 Count);

    qint64 Seek(qint64 Offset, TSeekOrigin Origin);
    qint64 Position() const;
    void SetPosition(qint64 Position);
    qint64 Size() const;
    // Bytes between the position and the end (0 when the position is at or beyond the end).
    qint64 Remaining() const;
    const QString &FileName() const { return FFileName; }

    qint32 ReadByte(quint8 &Value);
    qint32 ReadBoolean(bool &Value); // one byte, true when not 0
    qint32 ReadInteger(qint32 &Value) { return ReadFour(&Value); }
    qint32 ReadCardinal(quint32 &Value) { return ReadFour(&Value); }
    qint32 ReadSingle(float &Value) { return ReadFour(&Value); }
    // The length N, then exactly N bytes; a negative N or one beyond the end of the file raises EReadError
    // before anything is allocated.
    qint32 ReadString(QString &Value);

    qint32 WriteByte(quint8 Value);
    qint32 WriteBoolean(bool Value);
    qint32 WriteInteger(qint32 Value);
    qint32 WriteCardinal(quint32 Value);
    qint32 WriteSingle(float Value);
    qint32 WriteString(const QString &Value);

    // Scratch space of the strings: grows to the longest string met, never shrinks.
    qint32 BufferSize() const { return FBufferSize; }

private:
    void EnsureBuffer(qint32 Size);

    // Memory form: Bytes, read from Pos (FDevice is null).
    bool ReadMemory(void *Buffer, qint64 Count);
    // Four little-endian bytes into a 4-byte value: straight from memory in the memory form, else from the device.
    template<class T> qint32 ReadFour(T *Value)
    {
        static_assert(sizeof(T) == 4);
        if (!FDevice && FBytes.size() - FPos >= 4) {
            const quint32 bits = qFromLittleEndian<quint32>(FBytes.constData() + FPos);
            std::memcpy(Value, &bits, 4);
            FPos += 4;
            return 4;
        }
        char raw[4];
        ReadBuffer(raw, 4);
        const quint32 bits = qFromLittleEndian<quint32>(raw);
        std::memcpy(Value, &bits, 4);
        return 4;
    }

    std::unique_ptr<QFile> FFile;
    QIODevice *FDevice = nullptr;
    QByteArray FBytes;
    qint64 FPos = 0;
    QString FFileName;
    qint32 FBufferSize = 255;
    std::vector<char> FBuffer;
};

// ---------------------------------------------------------------------------------------------------------------
// The typed values on an IStream. Each returns the stream call's result, E_UNEXPECTED when fewer bytes than needed
// came or went (a short read at the end of the stream, a full medium) and E_UNEXPECTED after an exception.
HRESULT IStreamReadBoolean(IStream *Stream, bool &Value);
HRESULT IStreamReadInteger(IStream *Stream, qint32 &Value);
HRESULT IStreamReadCardinal(IStream *Stream, quint32 &Value);
HRESULT IStreamReadSingle(IStream *Stream, float &Value);
// A length of 0 or less gives the empty text and S_OK; a length beyond the end of the stream fails before anything
// is allocated.
HRESULT IStreamReadString(IStream *Stream, QString &Value);
// Count bytes into Value (resized); Count beyond the end of the stream fails before anything is allocated.
HRESULT IStreamReadBytes(IStream *Stream, quint32 Count, QByteArray &Value);
HRESULT IStreamWriteBoolean(IStream *Stream, bool Value);
HRESULT IStreamWriteInteger(IStream *Stream, qint32 Value);
HRESULT IStreamWriteCardinal(IStream *Stream, quint32 Value);
HRESULT IStreamWriteSingle(IStream *Stream, float Value);
HRESULT IStreamWriteString(IStream *Stream, const QString &Value);
HRESULT IStreamWriteBytes(IStream *Stream, const QByteArray &Value);
// Bytes from the position to the end; false when the stream cannot tell.
bool IStreamRemaining(IStream *Stream, quint64 &Remaining);
// Moves Count bytes forward; fails when fewer than Count bytes remain.
HRESULT IStreamSkip(IStream *Stream, quint32 Count);

// ---------------------------------------------------------------------------------------------------------------
// XML routines of the model.

// Sets the text of the node's first text child, or appends a new text child. S_OK, E_UNEXPECTED on failure.
HRESULT SetNodeText(const QString &Text, QDomNode Node);
HRESULT SetNodeText(const QString &Text, const TXmlOut &Node);
// Appends the "Value" of every direct child "Item" (default "0") that the number converter takes to Values; keeps
// Values when no item is accepted. SYM_E_NO_CONVERTER without the number converter.
HRESULT ReadSingleArrayXML(const TXmlNode &Node, std::vector<float> &Values);
// Appends an element Name to Parent with one "Item" child (attribute "Value") per value; Element is null after a
// failure.
void WriteSingleArrayXML(QDomNode Parent, const std::vector<float> &Values, const QString &Name, QDomElement &Element);
void WriteSingleArrayXML(const TXmlOut &Parent, const std::vector<float> &Values, const QString &Name,
                         TXmlOut &Element);

// ---------------------------------------------------------------------------------------------------------------
// Values.

// Picture kinds of the model.
constexpr qint32 IMAGE_KIND_NONE = 0;
constexpr qint32 IMAGE_KIND_WMF = 1;
constexpr qint32 IMAGE_KIND_EMF = 2;
constexpr qint32 IMAGE_KIND_BMP = 3;
constexpr qint32 IMAGE_KIND_JPG = 4;
constexpr qint32 IMAGE_KIND_PNG = 5;
constexpr qint32 IMAGE_KIND_GIF = 6;
constexpr qint32 IMAGE_KIND_VXS = 7;

// The kind by the file name's extension (the part from the last '.' after the last '\', '/' and ':'), ignoring
// case; 0 when none matches.
qint32 ImageKindFromFileName(const QString &FileName);
// ".wmf" ... ".vxs"; ".~~~" for any other kind.
QString ImageKindToExtension(qint32 Kind);
// "WMF" ... "VXS"; "???" for any other kind.
QString ImageKindToName(qint32 Kind);
// A dash cap's entry in the three-entry choice list: flat (0) 0, round (2) 1, triangle (3) 2, others -1.
qint32 DashCapToIndex(qint32 Cap);
// Two upper-case hexadecimal digits per byte; Count of 0 or less gives the empty text.
void BytesToHex(const void *Data, qint32 Count, QString &Text);
QString BytesToHex(const QByteArray &Data);

// ---------------------------------------------------------------------------------------------------------------
// Plane geometry. Angles in radians from +X towards +Y.

struct TPointD {
    double X = 0;
    double Y = 0;
};
struct TPointI {
    qint32 X = 0;
    qint32 Y = 0;
};

// D = B - A.
void PointDeltaD(const TPointD &A, const TPointD &B, TPointD &D);
double PointDistanceD(const TPointD &A, const TPointD &B);
// Angle of the vector from B to A in [0, 2pi); Dist = distance of A and B.
double PolarOfPointD(const TPointD &A, const TPointD &B, double &Dist);
// R = Centre + Dist * (cos Angle, sin Angle).
void PolarPointD(const TPointD &Centre, TPointD &R, double Dist, double Angle);

double VectorAngleD(const TPointD &P1, const TPointD &P2); // [0, 2pi)
float VectorAngle2Pi(float X1, float Y1, float X2, float Y2); // [0, 2pi)
float VectorAngle(float X1, float Y1, float X2, float Y2); // (-pi, pi]
float PointDistance(float X1, float Y1, float X2, float Y2);
void MidPoint(const TPointI &A, const TPointI &B, TPointI &M); // halves truncated towards zero
void MidPointF(float &X, float &Y, float X1, float Y1, float X2, float Y2);
void PolarPointRounded(float &X, float &Y, float Dist, float Angle, float X0, float Y0);
// Angle of the vector from B to A in [0, 2pi); Dist = distance of A and B.
float PolarOfPoint(float &Dist, float AX, float AY, float BX, float BY);
// Turns P about C; the angle is measured from P towards C, so Delta = alpha + pi turns P by alpha.
void RotatePointD(const TPointD &C, const TPointD &P, TPointD &R, double Delta);
// The same with the offsets from C rounded to whole units (halves to even).
void RotatePointRounded(float &X, float &Y, float CX, float CY, float PX, float PY, float Delta);
