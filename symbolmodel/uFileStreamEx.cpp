/*
 * Moves typed values in and out of byte streams and holds small conversion and geometry helpers.
 * TFileStreamEx works on its own file, a borrowed device or a memory block, where a null FDevice
 * selects the block, and it reports short transfers by exceptions. The IStream routines report
 * theirs as HRESULTs and also turn exceptions into E_UNEXPECTED. In both, a string is a 32-bit
 * byte count followed by code-page bytes, so reads must follow the order of the writes. The
 * remaining functions cover float lists in XML, image kinds, hex text, and distances and angles in
 * radians.
 */
#include "symbolmodel/uFileStreamEx.h"

#include "foundation/uDOMUtils.h"
#include "platform/uCodePage.h"
#include "platform/uSysUtils.h"
#include "symbolmodel/uSymObjects8Base.h"

#include <QDomDocument>
#include <QFile>
#include <QIODevice>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

EReadError::EReadError()
    : EStreamError(QStringLiteral("Stream read error"))
{
}
EWriteError::EWriteError()
    : EStreamError(QStringLiteral("Stream write error"))
{
}

// ---------------------------------------------------------------------------------------------------------------
// TFileStreamEx

TFileStreamEx::TFileStreamEx(const QString &FileName, quint16 Mode)
    : FFileName(FileName)
    , FBuffer(256)
{
    FFile = std::make_unique<QFile>(FileName);
    if (Mode == fmCreate) {
        if (!FFile->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, FFile->errorString()));
    } else {
        QIODevice::OpenMode mode = QIODevice::Unbuffered;
        // Only the low two bits choose the access; a value that is neither write nor read-write
        // opens for reading. ExistingOnly makes a missing file an open error instead of creating
        // it.
        switch (Mode & 0x0003) {
        case fmOpenWrite:
            mode |= QIODevice::WriteOnly | QIODevice::ExistingOnly;
            break;
        case fmOpenReadWrite:
            mode |= QIODevice::ReadWrite | QIODevice::ExistingOnly;
            break;
        default:
            mode |= QIODevice::ReadOnly;
            break;
        }
        if (!FFile->open(mode))
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, FFile->errorString()));
    }
    // From here on the file is reached through FDevice like a borrowed device; FFile only keeps
    // ownership.
    FDevice = FFile.get();
}

// Device stays the caller's: it must already be open, must outlive this object and is not closed
// by the destructor, since FFile stays empty.
TFileStreamEx::TFileStreamEx(QIODevice *Device)
    : FDevice(Device)
    , FBuffer(256)
{
    if (!FDevice || !FDevice->isOpen())
        throw EFOpenError(QStringLiteral("Cannot open file \"\". The device is not open"));
}

TFileStreamEx::TFileStreamEx(const QByteArray &Bytes)
    : FBytes(Bytes)
    , FBuffer(256)
{
}

// All or nothing: when fewer than Count bytes are left, neither Buffer nor FPos changes. With FPos
// beyond the end the difference is negative, so even a Count of 0 is refused.
bool TFileStreamEx::ReadMemory(void *Buffer, qint64 Count)
{
    if (Count < 0 || Count > FBytes.size() - FPos) return false;
    std::memcpy(Buffer, FBytes.constData() + FPos, size_t(Count));
    FPos += Count;
    return true;
}

TFileStreamEx::~TFileStreamEx()
{
    FBuffer.clear();
    if (FFile) FFile->close();
}

qint64 TFileStreamEx::Read(void *Buffer, qint64 Count)
{
    if (Count <= 0) return 0;
    if (!FDevice) {
        // Reading over the end shortens the count instead of failing: 10 bytes with FPos 8 and
        // Count 5 give 2. Past the end n is 0, and the refusal by ReadMemory does not matter.
        const qint64 n = qMin(Count, qMax<qint64>(0, FBytes.size() - FPos));
        ReadMemory(Buffer, n);
        return n;
    }
    return FDevice->read(static_cast<char *>(Buffer), Count);
}

qint64 TFileStreamEx::Write(const void *Buffer, qint64 Count)
{
    if (Count <= 0) return 0;
    // A memory block is read-only here; WriteBuffer turns this -1 into EWriteError.
    if (!FDevice) return -1;
    return FDevice->write(static_cast<const char *>(Buffer), Count);
}

void TFileStreamEx::ReadBuffer(void *Buffer, qint64 Count)
{
    if (!FDevice) {
        if (!ReadMemory(Buffer, Count)) throw EReadError();
        return;
    }
    // A short read throws too, and the bytes that did arrive have already been consumed from the
    // device.
    if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError();
}

void TFileStreamEx::WriteBuffer(const void *Buffer, qint64 Count)
{
    if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError();
}

qint64 TFileStreamEx::Seek(qint64 Offset, TSeekOrigin Origin)
{
    // For soBeginning the base stays 0, so SetPosition passes an absolute offset.
    qint64 base = 0;
    if (Origin == soCurrent)
        base = Position();
    else if (Origin == soEnd)
        base = Size();
    const qint64 target = base + Offset;
    if (!FDevice) {
        // As a file: the position may go beyond the end, where reads find nothing.
        if (target < 0) throw EStreamError(QStringLiteral("Stream seek error"));
        FPos = target;
        return FPos;
    }
    if (target < 0 || !FDevice->seek(target)) throw EStreamError(QStringLiteral("Stream seek error"));
    return FDevice->pos();
}

qint64 TFileStreamEx::Position() const
{
    return FDevice ? FDevice->pos() : FPos;
}

void TFileStreamEx::SetPosition(qint64 Position)
{
    Seek(Position, soBeginning);
}

qint64 TFileStreamEx::Size() const
{
    return FDevice ? FDevice->size() : FBytes.size();
}

qint64 TFileStreamEx::Remaining() const
{
    // The position can lie beyond the end after a Seek, so a negative rest is reported as 0.
    const qint64 rest = Size() - Position();
    return rest > 0 ? rest : 0;
}

void TFileStreamEx::EnsureBuffer(qint32 Size)
{
    // The buffer is kept between strings and only grows here. The extra byte leaves room for the
    // terminator that WriteString stores after the text.
    if (Size <= FBufferSize) return;
    FBufferSize = Size;
    FBuffer.resize(size_t(Size) + 1);
}

namespace {
// Stores the low byte first whatever the host's byte order: the qint32 258 goes out as 02 01 00
// 00. The result is the number of bytes written, which the callers pass on.
template<class T> qint32 WriteValue(TFileStreamEx &s, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian<T>(value, raw);
    s.WriteBuffer(raw, sizeof(T));
    return qint32(sizeof(T));
}
} // namespace

qint32 TFileStreamEx::ReadByte(quint8 &Value)
{
    ReadBuffer(&Value, 1);
    return 1;
}

qint32 TFileStreamEx::ReadBoolean(bool &Value)
{
    quint8 b = 0;
    ReadBuffer(&b, 1);
    Value = b != 0;
    return 1;
}


// The result counts the length field as well: a text of 3 bytes answers 7.
qint32 TFileStreamEx::ReadString(QString &Value)
{
    qint32 n = 0;
    ReadInteger(n);
    // The length is checked before the buffer grows: a damaged length never allocates.
    if (n < 0 || n > Remaining()) throw EReadError();
    if (!FDevice) {
        // The block is decoded in place, without a copy through FBuffer. ReadBuffer is not
        // involved, so FPos has to be moved by hand; the check above guarantees that n bytes are
        // there.
        Value = FromCodePage(QByteArray::fromRawData(FBytes.constData() + FPos, n));
        FPos += n;
        return 4 + n;
    }
    EnsureBuffer(n);
    ReadBuffer(FBuffer.data(), n);
    Value = FromCodePage(QByteArray(FBuffer.data(), n));
    return 4 + n;
}

qint32 TFileStreamEx::WriteByte(quint8 Value)
{
    WriteBuffer(&Value, 1);
    return 1;
}

qint32 TFileStreamEx::WriteBoolean(bool Value)
{
    return WriteByte(Value ? 1 : 0);
}

qint32 TFileStreamEx::WriteInteger(qint32 Value)
{
    return WriteValue(*this, Value);
}

qint32 TFileStreamEx::WriteCardinal(quint32 Value)
{
    return WriteValue(*this, Value);
}

qint32 TFileStreamEx::WriteSingle(float Value)
{
    // The float's bit pattern is carried in an integer so that byte ordering cannot alter it: 1.0
    // has the bits 3F800000 and is written as 00 00 80 3F.
    quint32 bits = 0;
    std::memcpy(&bits, &Value, 4);
    return WriteValue(*this, bits);
}

qint32 TFileStreamEx::WriteString(const QString &Value)
{
    const QByteArray bytes = ToCodePage(Value);
    // The prefix counts code-page bytes, not characters. An empty text writes only the prefix,
    // four zero bytes.
    const qint32 n = qint32(bytes.size());
    WriteInteger(n);
    if (n >= 1) {
        EnsureBuffer(n);
        std::memcpy(FBuffer.data(), bytes.constData(), size_t(n));
        // The terminator stays in the buffer; only n bytes are written, which is what ReadString
        // expects.
        FBuffer[size_t(n)] = '\0';
        WriteBuffer(FBuffer.data(), n);
    }
    return 4 + n;
}

// ---------------------------------------------------------------------------------------------------------------
// IStream routines

namespace {
// IStream::Read answers S_OK even when it delivers too little, so the count is compared here and a
// shortfall becomes E_UNEXPECTED. A success code other than S_OK is treated as a failure as well.
HRESULT ReadExact(IStream *stream, void *buffer, quint32 count)
{
    if (!stream) return E_UNEXPECTED;
    quint32 got = 0;
    const HRESULT hr = stream->Read(buffer, count, &got);
    if (hr != S_OK) return FAILED(hr) ? hr : E_UNEXPECTED;
    return got == count ? S_OK : E_UNEXPECTED;
}

HRESULT WriteExact(IStream *stream, const void *buffer, quint32 count)
{
    if (!stream) return E_UNEXPECTED;
    quint32 put = 0;
    const HRESULT hr = stream->Write(buffer, count, &put);
    if (FAILED(hr)) return hr;
    // A partial write counts as a failure even when the stream reported success; otherwise the
    // stream's own code is handed on.
    return put == count ? hr : E_UNEXPECTED;
}

template<class T> HRESULT IStreamReadValue(IStream *stream, T &value)
{
    try {
        char raw[sizeof(T)];
        const HRESULT hr = ReadExact(stream, raw, sizeof(T));
        // Assigned only after a complete read, so on failure the caller's variable keeps its
        // former value.
        if (hr == S_OK) value = qFromLittleEndian<T>(raw);
        return hr;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

template<class T> HRESULT IStreamWriteValue(IStream *stream, T value)
{
    try {
        char raw[sizeof(T)];
        qToLittleEndian<T>(value, raw);
        return WriteExact(stream, raw, sizeof(T));
    } catch (...) {
        return E_UNEXPECTED;
    }
}
} // namespace

// Leaves the position where it is, since it moves by 0 from the current one. A position beyond the
// end gives 0 and true; false means that the stream is null or could not answer.
bool IStreamRemaining(IStream *Stream, quint64 &Remaining)
{
    Remaining = 0;
    if (!Stream) return false;
    quint64 position = 0, size = 0;
    if (FAILED(Stream->Seek(0, STREAM_SEEK_CUR, &position)) || FAILED(Stream->GetSize(&size))) return false;
    Remaining = size > position ? size - position : 0;
    return true;
}

HRESULT IStreamSkip(IStream *Stream, quint32 Count)
{
    try {
        quint64 rest = 0;
        // The rest is checked first because a Seek past the end may succeed: with 3 bytes left,
        // skipping 5 fails and the position does not move.
        if (!IStreamRemaining(Stream, rest) || Count > rest) return E_UNEXPECTED;
        return Stream->Seek(qint64(Count), STREAM_SEEK_CUR, nullptr);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT IStreamReadBoolean(IStream *Stream, bool &Value)
{
    // A boolean takes four bytes in an IStream, against the single byte of
    // TFileStreamEx::ReadBoolean, so the two layouts cannot be mixed.
    qint32 v = 0;
    const HRESULT hr = IStreamReadValue(Stream, v);
    if (hr == S_OK) Value = v != 0;
    return hr;
}

HRESULT IStreamReadInteger(IStream *Stream, qint32 &Value)
{
    return IStreamReadValue(Stream, Value);
}

HRESULT IStreamReadCardinal(IStream *Stream, quint32 &Value)
{
    return IStreamReadValue(Stream, Value);
}

HRESULT IStreamReadSingle(IStream *Stream, float &Value)
{
    quint32 bits = 0;
    const HRESULT hr = IStreamReadValue(Stream, bits);
    if (hr == S_OK) std::memcpy(&Value, &bits, 4);
    return hr;
}

HRESULT IStreamReadBytes(IStream *Stream, quint32 Count, QByteArray &Value)
{
    try {
        quint64 rest = 0;
        // Count often comes from the data itself; comparing it with the rest first means that a
        // damaged length fails before memory is allocated for it.
        if (!IStreamRemaining(Stream, rest) || Count > rest || Count > quint32(std::numeric_limits<int>::max()))
            return E_UNEXPECTED;
        QByteArray bytes;
        bytes.resize(qsizetype(Count));
        const HRESULT hr = ReadExact(Stream, bytes.data(), Count);
        if (hr == S_OK) Value = bytes;
        return hr;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT IStreamReadString(IStream *Stream, QString &Value)
{
    try {
        qint32 n = 0;
        HRESULT hr = IStreamReadInteger(Stream, n);
        if (hr != S_OK) return hr;
        // A zero or negative length is an empty text and a success here, whereas
        // TFileStreamEx::ReadString throws for a negative one.
        if (n <= 0) {
            Value.clear();
            return S_OK;
        }
        QByteArray bytes;
        // If this fails, Value is unchanged but the position has already passed the four length
        // bytes.
        hr = IStreamReadBytes(Stream, quint32(n), bytes);
        if (hr == S_OK) Value = FromCodePage(bytes);
        return hr;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT IStreamWriteBoolean(IStream *Stream, bool Value)
{
    return IStreamWriteValue<qint32>(Stream, Value ? 1 : 0);
}

HRESULT IStreamWriteInteger(IStream *Stream, qint32 Value)
{
    return IStreamWriteValue(Stream, Value);
}

HRESULT IStreamWriteCardinal(IStream *Stream, quint32 Value)
{
    return IStreamWriteValue(Stream, Value);
}

HRESULT IStreamWriteSingle(IStream *Stream, float Value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &Value, 4);
    return IStreamWriteValue(Stream, bits);
}

HRESULT IStreamWriteBytes(IStream *Stream, const QByteArray &Value)
{
    try {
        // Nothing to write is a success, even with a null stream, which WriteExact would refuse.
        if (Value.isEmpty()) return S_OK;
        return WriteExact(Stream, Value.constData(), quint32(Value.size()));
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT IStreamWriteString(IStream *Stream, const QString &Value)
{
    try {
        const QByteArray bytes = ToCodePage(Value);
        // The length goes first, and the bytes follow only if it was stored. When the bytes then
        // fail, the length is already in the stream.
        HRESULT hr = IStreamWriteInteger(Stream, qint32(bytes.size()));
        if (hr == S_OK && !bytes.isEmpty()) hr = IStreamWriteBytes(Stream, bytes);
        return hr;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// XML routines

HRESULT SetNodeText(const QString &Text, QDomNode Node)
{
    return SetNodeText(Text, TXmlOut(Node));
}

HRESULT SetNodeText(const QString &Text, const TXmlOut &Node)
{
    try {
        return Node.setText(Text) ? S_OK : E_UNEXPECTED;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT ReadSingleArrayXML(const TXmlNode &Node, std::vector<float> &Values)
{
    // The converter has to be set up before the numbers are read; without it Values is left
    // untouched.
    if (!NumberConverter) return SYM_E_NO_CONVERTER;
    try {
        size_t accepted = 0;
        for (TXmlNode child = Node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.nodeName() != QLatin1String("Item")) continue;
            double value = 0;
            QString keep;
            if (!SymTextToDouble(child.attributeView(QStringLiteral("Value"), QStringLiteral("0"), keep), value))
                continue;
            ++accepted;
            // The array is resized only for an accepted number, so refused items leave no gaps: if
            // the second of three is refused, Values ends with two entries. With no accepted item
            // at all it keeps its former content.
            Values.resize(accepted);
            Values[accepted - 1] = float(value);
        }
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

void WriteSingleArrayXML(QDomNode Parent, const std::vector<float> &Values, const QString &Name, QDomElement &Element)
{
    TXmlOut element;
    WriteSingleArrayXML(TXmlOut(Parent), Values, Name, element);
    Element = element;
}

void WriteSingleArrayXML(const TXmlOut &Parent, const std::vector<float> &Values, const QString &Name,
                         TXmlOut &Element)
{
    // Element is set to the list only after every value has been added. After an early return or
    // an exception it is null, though the part already appended stays under Parent.
    Element = TXmlOut();
    try {
        const TXmlOut list = XMLAppendElement(Parent, Name);
        if (list.isNull()) return;
        for (float value : Values) {
            const TXmlOut item = XMLAppendElement(list, QStringLiteral("Item"));
            if (item.isNull()) return;
            XMLSetSingle(item, QStringLiteral("Value"), value);
        }
        Element = list;
    } catch (...) {
        Element = TXmlOut();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Values

namespace {
// Both tables are indexed by the kind number and must keep the same order; entry 0 answers for
// every number outside 1 to 7.
const char *const KindExtensions[] = {".~~~", ".wmf", ".emf", ".bmp", ".jpg", ".png", ".gif", ".vxs"};
const char *const KindNames[] = {"???", "WMF", "EMF", "BMP", "JPG", "PNG", "GIF", "VXS"};
} // namespace

qint32 ImageKindFromFileName(const QString &FileName)
{
    qsizetype dot = -1;
    for (qsizetype i = FileName.size() - 1; i >= 0; --i) {
        const QChar c = FileName.at(i);
        if (c == QLatin1Char('.')) {
            dot = i;
            break;
        }
        // A separator ends the search, so a dot in a folder name is not taken for an extension:
        // "C:\a.b\file" gives IMAGE_KIND_NONE, while "a.b.png" gives ".png".
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':')) break;
    }
    if (dot < 0) return IMAGE_KIND_NONE;
    const QString ext = FileName.mid(dot);
    static const struct {
        const char *ext;
        qint32 kind;
    } table[]
        = {{".wmf", IMAGE_KIND_WMF},  {".emf", IMAGE_KIND_EMF}, {".bmp", IMAGE_KIND_BMP}, {".jpg", IMAGE_KIND_JPG},
           {".jpeg", IMAGE_KIND_JPG}, {".png", IMAGE_KIND_PNG}, {".gif", IMAGE_KIND_GIF}, {".vxs", IMAGE_KIND_VXS}};
    for (const auto &entry : table)
        if (AnsiSameText(ext, QLatin1String(entry.ext))) return entry.kind;
    return IMAGE_KIND_NONE;
}

QString ImageKindToExtension(qint32 Kind)
{
    return QLatin1String(KindExtensions[(Kind >= 1 && Kind <= 7) ? Kind : 0]);
}

QString ImageKindToName(qint32 Kind)
{
    return QLatin1String(KindNames[(Kind >= 1 && Kind <= 7) ? Kind : 0]);
}

// Closes the gap in the numbering: 0, 2 and 3 become 0, 1 and 2. The value 1, like any other,
// answers -1.
qint32 DashCapToIndex(qint32 Cap)
{
    switch (Cap) {
    case 0:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return -1;
    }
}

void BytesToHex(const void *Data, qint32 Count, QString &Text)
{
    Text.clear();
    if (Count <= 0 || !Data) return;
    static const char digits[] = "0123456789ABCDEF";
    const auto *bytes = static_cast<const quint8 *>(Data);
    // Each byte takes two characters, high half first, so 0x3F becomes "3F"; sizing the text once
    // lets the loop write through a plain pointer.
    Text.resize(qsizetype(Count) * 2);
    QChar *out = Text.data();
    for (qint32 i = 0; i < Count; ++i) {
        *out++ = QLatin1Char(digits[bytes[i] >> 4]);
        *out++ = QLatin1Char(digits[bytes[i] & 0x0F]);
    }
}

QString BytesToHex(const QByteArray &Data)
{
    QString text;
    BytesToHex(Data.constData(), qint32(Data.size()), text);
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// Geometry

namespace {
constexpr long double PiL = 3.141592653589793238462643383279502884L;

// The raw angle of (dx, dy): +pi/2 for dx exactly 0 and dy > 0, -pi/2 for dx 0 otherwise, else atan2.
template<class T> long double RawAngle(T dx, T dy, T halfPi)
{
    // Two equal points have dx and dy 0 and get -pi/2, which To2Pi turns into 3*pi/2. halfPi comes
    // in the caller's type, so float callers get pi/2 in float precision.
    if (dx == 0) return dy > 0 ? halfPi : -halfPi;
    return std::atan2(static_cast<long double>(dy), static_cast<long double>(dx));
}

long double To2Pi(long double angle)
{
    // Adds a full turn to negative angles only: -pi/2 becomes 3*pi/2.
    return angle < 0 ? angle + 2 * PiL : angle;
}

// Rounding to the nearest integer, halves to the even neighbour.
long double RoundEven(long double x)
{
    // nearbyint follows the current floating-point rounding mode; halves go to even, 2.5 to 2 and
    // 3.5 to 4, as long as that is the default one.
    return std::nearbyint(x);
}
} // namespace

void PointDeltaD(const TPointD &A, const TPointD &B, TPointD &D)
{
    D.X = B.X - A.X;
    D.Y = B.Y - A.Y;
}

double PointDistanceD(const TPointD &A, const TPointD &B)
{
    // Widened before subtracting, so that neither the difference nor the squares lose precision or
    // overflow in double.
    const long double dx = static_cast<long double>(B.X) - A.X;
    const long double dy = static_cast<long double>(B.Y) - A.Y;
    return double(std::sqrt(dx * dx + dy * dy));
}

// B is the origin: the angle is that of the vector from B to A. For A (0, 0) and B (0, 1), dy is
// -1, so the result is 3*pi/2 and Dist is 1.
double PolarOfPointD(const TPointD &A, const TPointD &B, double &Dist)
{
    const double dx = A.X - B.X;
    const double dy = A.Y - B.Y;
    Dist = PointDistanceD(B, A);
    return double(To2Pi(RawAngle<double>(dx, dy, M_PI / 2)));
}

// R may be the same object as Centre, because each coordinate is read before it is overwritten.
void PolarPointD(const TPointD &Centre, TPointD &R, double Dist, double Angle)
{
    R.X = Centre.X + std::cos(Angle) * Dist;
    R.Y = Centre.Y + std::sin(Angle) * Dist;
}

// Measures from the first point to the second, the opposite order to PolarOfPointD.
double VectorAngleD(const TPointD &P1, const TPointD &P2)
{
    TPointD d;
    PointDeltaD(P1, P2, d);
    return double(To2Pi(RawAngle<double>(d.X, d.Y, M_PI / 2)));
}

float VectorAngle2Pi(float X1, float Y1, float X2, float Y2)
{
    const float dx = X2 - X1;
    const float dy = Y2 - Y1;
    return float(To2Pi(RawAngle<float>(dx, dy, float(M_PI / 2))));
}

// Not shifted to a full turn, so directions with negative dy give negative angles: from (0, 0) to
// (0, -1) it is -pi/2, where VectorAngle2Pi gives 3*pi/2.
float VectorAngle(float X1, float Y1, float X2, float Y2)
{
    const float dx = X2 - X1;
    const float dy = Y2 - Y1;
    return float(RawAngle<float>(dx, dy, float(M_PI / 2)));
}

float PointDistance(float X1, float Y1, float X2, float Y2)
{
    // The subtraction is done on floats and only its result is widened, unlike PointDistanceD; the
    // squares are then too small to overflow.
    const long double dx = X2 - X1;
    const long double dy = Y2 - Y1;
    return float(std::sqrt(dx * dx + dy * dy));
}

void MidPoint(const TPointI &A, const TPointI &B, TPointI &M)
{
    // The difference of two 32-bit values may not fit in 32 bits, hence qint64. The division cuts
    // towards zero, so an odd distance rounds towards A: 0 and 5 give 2, but 5 and 0 give 3.
    M.X = qint32(qint64(A.X) + (qint64(B.X) - A.X) / 2);
    M.Y = qint32(qint64(A.Y) + (qint64(B.Y) - A.Y) / 2);
}

void MidPointF(float &X, float &Y, float X1, float Y1, float X2, float Y2)
{
    X = X1 + (X2 - X1) / 2;
    Y = Y1 + (Y2 - Y1) / 2;
}

void PolarPointRounded(float &X, float &Y, float Dist, float Angle, float X0, float Y0)
{
    const long double a = Angle;
    // The offset is rounded, not the sum, so a fraction in X0 survives: X0 10.25 with Dist 5.2 and
    // Angle 0 gives 15.25.
    X = float(X0 + RoundEven(Dist * std::cos(a)));
    Y = float(Y0 + RoundEven(Dist * std::sin(a)));
}

float PolarOfPoint(float &Dist, float AX, float AY, float BX, float BY)
{
    Dist = PointDistance(AX, AY, BX, BY);
    // The points are passed in reverse, so the angle runs from B to A as in PolarOfPointD.
    return VectorAngle2Pi(BX, BY, AX, AY);
}

void RotatePointD(const TPointD &C, const TPointD &P, TPointD &R, double Delta)
{
    double d = 0;
    // Distance and angle are both taken before R is written, so R may be the same object as P.
    const double phi = PolarOfPointD(C, P, d);
    PolarPointD(C, R, d, phi + Delta);
}

void RotatePointRounded(float &X, float &Y, float CX, float CY, float PX, float PY, float Delta)
{
    float d = 0;
    const float phi = PolarOfPoint(d, CX, CY, PX, PY);
    // The sum is not brought back into one turn; cos and sin do not need that.
    const long double a = static_cast<long double>(phi) + Delta;
    // As in PolarPointRounded, only the offset becomes whole, and the centre keeps its fraction.
    X = float(CX + RoundEven(d * std::cos(a)));
    Y = float(CY + RoundEven(d * std::sin(a)));
}
