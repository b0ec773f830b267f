/*
 * Carries model elements between memory and three forms: the binary file stream, a COM stream and
 * XML. TSymFileStream and TSymComStream put both binary forms behind the one TSymStream interface,
 * so an element's ReadPayload and WritePayload serve either. TSymElement_ wraps the given stream
 * in the matching adapter and runs the virtual payload methods inside SymGuard, which supplies the
 * HRESULT. The stream adapters report failures as exceptions, while the XML read helpers return
 * false and leave the target value alone. LibraryVersion is global state shared by payload
 * readers, so it has to match the data before a read begins.
 */
#include "symbolmodel/uSymObjects8Base.h"

#include "foundation/uDOMUtils.h"
#include "platform/uSysUtils.h"

#include <QDomAttr>
#include <limits>

// ReadSolidLine compares this with SYM_VERSION_80005: at the initial value it takes no ColorEx
// from the stream, and the pen keeps the one it had.
qint32 LibraryVersion = SYM_VERSION_80002;

// Decimal text of 0xFFFFFFFF, and below of 0xFF000000. Both exceed 2147483647, the largest qint32,
// so their values need an unsigned target.
const QString SymWhiteText = QStringLiteral("4294967295");
const QString SymBlackText = QStringLiteral("4278190080");

// ---------------------------------------------------------------------------------------------------------------
// XML helpers

QDomDocument XMLOwnerDocument(const QDomNode &Node)
{
    if (Node.isDocument()) return Node.toDocument();
    return Node.ownerDocument();
}

// A null result covers both failures, creating and appending, so a caller never receives an
// element that is not in the tree.
TXmlOut XMLAppendElement(const TXmlOut &Parent, const QString &Name)
{
    const TXmlOut element = Parent.createElement(Name);
    if (element.isNull() || !Parent.appendChild(element)) return TXmlOut();
    return element;
}

QDomElement XMLAppendElement(const QDomNode &Parent, const QString &Name)
{
    return XMLAppendElement(TXmlOut(Parent), Name);
}

void XMLSetText(const TXmlOut &Element, const QString &Name, const QString &Value)
{
    Element.setAttribute(Name, Value);
}

void XMLSetInteger(const TXmlOut &Element, const QString &Name, qint32 Value)
{
    XMLSetText(Element, Name, QString::number(Value));
}

void XMLSetCardinal(const TXmlOut &Element, const QString &Name, quint32 Value)
{
    XMLSetText(Element, Name, QString::number(Value));
}

void XMLSetSingle(const TXmlOut &Element, const QString &Name, float Value)
{
    if (Element.isNull()) return;
    QString text;
    {
        // The inner block limits dot to the conversion; it is destroyed before the attribute is
        // set.
        TDotDecimal dot;
        text = FloatToStr(double(Value));
    }
    Element.setAttribute(Name, text);
}

bool XMLReadInteger(const TXmlNode &Node, const QString &Name, const QString &Default, qint32 &Value)
{
    qint32 v = 0;
    // The returned view may refer to this string, so it has to outlive the conversion. Parsing
    // goes into v first, which leaves Value unchanged when the text is refused.
    QString keep;
    if (!SymTextToInt(Node.attributeView(Name, Default, keep), v)) return false;
    Value = v;
    return true;
}

bool XMLReadCardinal(const TXmlNode &Node, const QString &Name, const QString &Default, quint32 &Value)
{
    quint32 v = 0;
    QString keep;
    if (!SymTextToCard(Node.attributeView(Name, Default, keep), v)) return false;
    Value = v;
    return true;
}

bool XMLReadSingle(const TXmlNode &Node, const QString &Name, const QString &Default, float &Value)
{
    double v = 0;
    QString keep;
    if (!SymTextToDouble(Node.attributeView(Name, Default, keep), v)) return false;
    Value = float(v);
    return true;
}

bool XMLReadIntegerBits(const TXmlNode &Node, const QString &Name, const QString &Default, quint32 &Value)
{
    qint32 v = 0;
    if (!XMLReadInteger(Node, Name, Default, v)) return false;
    // The conversion keeps the 32 bits: -1 becomes 4294967295.
    Value = quint32(v);
    return true;
}

bool XMLReadCardinalBits(const TXmlNode &Node, const QString &Name, const QString &Default, quint32 &Value)
{
    // The signed form is tried only after the unsigned one has refused the text. "4294967295" and
    // "-1" therefore stand for the same bits. If both refuse, Value stays as it was.
    return XMLReadCardinal(Node, Name, Default, Value) || XMLReadIntegerBits(Node, Name, Default, Value);
}

// ---------------------------------------------------------------------------------------------------------------
// The two binary forms

qint32 TSymStream::ReadCount(quint32 ItemSize)
{
    const qint32 n = ReadInteger();
    // The product is formed in 64 bits: 1073741824 items of 4 bytes give 4294967296, which would
    // wrap to 0 in 32 bits and pass. Negative counts are refused first, because the cast would
    // turn them into huge ones. Callers can size their arrays by the result.
    if (n < 0 || quint64(n) * ItemSize > Remaining()) throw EReadError();
    return n;
}

bool TSymFileStream::ReadBoolean()
{
    bool v = false;
    FStream->ReadBoolean(v);
    return v;
}

qint32 TSymFileStream::ReadInteger()
{
    qint32 v = 0;
    FStream->ReadInteger(v);
    return v;
}

quint32 TSymFileStream::ReadCardinal()
{
    quint32 v = 0;
    FStream->ReadCardinal(v);
    return v;
}

float TSymFileStream::ReadSingle()
{
    float v = 0;
    FStream->ReadSingle(v);
    return v;
}

QString TSymFileStream::ReadString()
{
    QString v;
    FStream->ReadString(v);
    return v;
}

QByteArray TSymFileStream::ReadBytes(quint32 Count)
{
    // Both limits are tested before resize, so a damaged length cannot cause a large allocation.
    if (Count > quint64(FStream->Remaining()) || Count > quint32(std::numeric_limits<int>::max())) throw EReadError();
    QByteArray bytes;
    bytes.resize(qsizetype(Count));
    FStream->ReadBuffer(bytes.data(), Count);
    return bytes;
}

void TSymFileStream::Skip(quint32 Count)
{
    // Seeking beyond the end need not fail by itself, so the distance is tested first.
    if (Count > quint64(FStream->Remaining())) throw EReadError();
    FStream->Seek(Count, soCurrent);
}

quint64 TSymFileStream::Remaining()
{
    return quint64(FStream->Remaining());
}

void TSymFileStream::WriteBoolean(bool Value)
{
    FStream->WriteBoolean(Value);
}

void TSymFileStream::WriteInteger(qint32 Value)
{
    FStream->WriteInteger(Value);
}

void TSymFileStream::WriteCardinal(quint32 Value)
{
    FStream->WriteCardinal(Value);
}

void TSymFileStream::WriteSingle(float Value)
{
    FStream->WriteSingle(Value);
}

void TSymFileStream::WriteString(const QString &Value)
{
    FStream->WriteString(Value);
}

void TSymFileStream::WriteBytes(const QByteArray &Value)
{
    // No length is written; the reader has to know the count from elsewhere to call ReadBytes.
    FStream->WriteBuffer(Value.constData(), Value.size());
}

namespace {
void CheckRead(HRESULT hr)
{
    // Success codes other than S_OK count as failures too. Throwing here makes the COM form fail
    // the same way as the file form.
    if (hr != S_OK) throw EReadError();
}

void CheckWrite(HRESULT hr)
{
    if (hr != S_OK) throw EWriteError();
}
} // namespace

bool TSymComStream::ReadBoolean()
{
    bool v = false;
    CheckRead(IStreamReadBoolean(FStream.get(), v));
    return v;
}

qint32 TSymComStream::ReadInteger()
{
    qint32 v = 0;
    CheckRead(IStreamReadInteger(FStream.get(), v));
    return v;
}

quint32 TSymComStream::ReadCardinal()
{
    quint32 v = 0;
    CheckRead(IStreamReadCardinal(FStream.get(), v));
    return v;
}

float TSymComStream::ReadSingle()
{
    float v = 0;
    CheckRead(IStreamReadSingle(FStream.get(), v));
    return v;
}

QString TSymComStream::ReadString()
{
    QString v;
    CheckRead(IStreamReadString(FStream.get(), v));
    return v;
}

QByteArray TSymComStream::ReadBytes(quint32 Count)
{
    QByteArray v;
    CheckRead(IStreamReadBytes(FStream.get(), Count, v));
    return v;
}

void TSymComStream::Skip(quint32 Count)
{
    CheckRead(IStreamSkip(FStream.get(), Count));
}

quint64 TSymComStream::Remaining()
{
    quint64 rest = 0;
    // ReadCount relies on this number for its check, so an unknown rest is an error and not 0.
    if (!IStreamRemaining(FStream.get(), rest)) throw EReadError();
    return rest;
}

void TSymComStream::WriteBoolean(bool Value)
{
    CheckWrite(IStreamWriteBoolean(FStream.get(), Value));
}

void TSymComStream::WriteInteger(qint32 Value)
{
    CheckWrite(IStreamWriteInteger(FStream.get(), Value));
}

void TSymComStream::WriteCardinal(quint32 Value)
{
    CheckWrite(IStreamWriteCardinal(FStream.get(), Value));
}

void TSymComStream::WriteSingle(float Value)
{
    CheckWrite(IStreamWriteSingle(FStream.get(), Value));
}

void TSymComStream::WriteString(const QString &Value)
{
    CheckWrite(IStreamWriteString(FStream.get(), Value));
}

void TSymComStream::WriteBytes(const QByteArray &Value)
{
    CheckWrite(IStreamWriteBytes(FStream.get(), Value));
}

// The header takes 8 bytes, in the same order as WriteRecordHeader puts them. Size is passed on as
// read; Skip and ReadBytes compare it with what remains.
void ReadRecordHeader(TSymStream &Stream, qint32 &Kind, quint32 &Size)
{
    Kind = Stream.ReadInteger();
    Size = Stream.ReadCardinal();
}

void WriteRecordHeader(TSymStream &Stream, qint32 Kind, quint32 Size)
{
    Stream.WriteInteger(Kind);
    Stream.WriteCardinal(Size);
}

// ---------------------------------------------------------------------------------------------------------------
// TSymElement_

TSymElement_::~TSymElement_() = default;

void TSymElement_::Assign(const TSymElement_ &) { }

// Matches the base WritePayload, which writes nothing. A class that writes a payload has to keep
// the two in step.
quint32 TSymElement_::GetSize() const
{
    return 0;
}

HRESULT TSymElement_::ReadFromStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFrom(s);
}

HRESULT TSymElement_::ReadFromIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return ReadFrom(s);
}

HRESULT TSymElement_::WriteToStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return WriteTo(s);
}

HRESULT TSymElement_::WriteToIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return WriteTo(s);
}

// Reads the payload alone, although WriteTo puts a header before it. The stream must already stand
// behind whatever WriteHeader wrote.
HRESULT TSymElement_::ReadFrom(TSymStream &Stream)
{
    return SymGuard([&] { return ReadPayload(Stream); });
}

HRESULT TSymElement_::WriteTo(TSymStream &Stream)
{
    return SymGuard([&] {
        WriteHeader(Stream);
        return WritePayload(Stream);
    });
}

HRESULT TSymElement_::ReadFromXML(const TXmlNode &Node)
{
    if (!NumberConverter) return SYM_E_NO_CONVERTER;
    return SymGuard([&] { return ReadXML(Node); });
}

void TSymElement_::WriteToXML(const TXmlOut &Parent, TXmlOut &Element)
{
    Element = TXmlOut();
    const TXmlOut parent = Parent;
    // Remembered so that a failed write can tell a newly appended child from one that was there
    // before.
    const TXmlOut lastBefore = parent.lastChild();
    try {
        Element = WriteXML(Parent);
    } catch (...) {
        Element = TXmlOut();
        // A half-written element does not stay in the document.
        TXmlOut last = parent.lastChild();
        // With children A and B, a failure after appending C finds C last and removes it. A
        // failure before appending finds B, equal to lastBefore, and leaves it.
        if (!last.isNull() && last != lastBefore) parent.removeChild(last);
    }
}

TXmlOut TSymElement_::WriteToXML(const TXmlOut &Parent)
{
    TXmlOut element;
    WriteToXML(Parent, element);
    return element;
}

HRESULT TSymElement_::ReadPayload(TSymStream &)
{
    return S_OK;
}

HRESULT TSymElement_::WritePayload(TSymStream &)
{
    return S_OK;
}

void TSymElement_::WriteHeader(TSymStream &) { }
