// The element contract of the symbol library model.
//
// Every element, layer, cell, symbol and list of the model copies itself from another of its class (Assign),
// scales its lengths (Scale), tells the size of its binary payload (GetSize) and puts itself into and takes itself
// out of three forms: the binary library file (TFileStreamEx), a COM-style stream (IStream) and an XML DOM.
//
// How a class takes part (see TSymElement_ below):
// - The two binary forms differ only in the width of a boolean, so a class writes its binary layout once, against
//   TSymStream, which is either form. Its ReadPayload / WritePayload call the base class's first and stop with the
//   base's result when that is not 0; every value read or written raises on a short stream, so a damaged record
//   ends its read with E_UNEXPECTED (the public wrappers catch every exception).
// - A member of a polymorphic family (border, fill, shape element; later layers and cells) has its record framed by
//   an int32 kind and the uint32 payload size: the family's root class overrides WriteHeader, and its owner reads
//   kind and size itself (ReadRecordHeader), creates the class by kind and lets it read its payload, or skips the
//   payload of a kind it does not know (TSymStream::Skip).
// - XML: WriteXML of the class that starts a family creates the element (XMLAppendElement) with its "Kind";
//   every subclass calls the inherited WriteXML and adds its attributes and children to the element it returns
//   (a null element: nothing to add to). ReadXML reads values with the XMLRead... helpers, which convert through
//   NumberConverter and leave the field alone when the text does not convert.
//
// Results: 0, E_UNEXPECTED after an exception, SYM_E_NO_CONVERTER for an XML read without number converter,
// SYM_E_FILE_NOT_FOUND, SYM_E_BAD_FORMAT and SYM_E_DUPLICATE_ID of the library and its lists.
#pragma once

#include "foundation/uStringList.h"
#include "platform/uComObj.h"
#include "symbolmodel/uComStream.h"
#include "foundation/uXmlNodes.h"
#include "symbolmodel/uFileStreamEx.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>


#include <QString>
#include <memory>
#include <utility>
#include <vector>

class IDataConvertMR;

constexpr HRESULT SYM_E_DUPLICATE_ID = MakeHResult(0x88010001);
constexpr HRESULT SYM_E_FILE_NOT_FOUND = MakeHResult(0x88010002);
constexpr HRESULT SYM_E_BAD_FORMAT = MakeHResult(0x88010004);
constexpr HRESULT SYM_E_NO_CONVERTER = MakeHResult(0x88010007);

// Layout versions of the binary data.
constexpr qint32 SYM_VERSION_80000 = 80000;
constexpr qint32 SYM_VERSION_80001 = 80001;
constexpr qint32 SYM_VERSION_80002 = 80002;
constexpr qint32 SYM_VERSION_80003 = 80003;
constexpr qint32 SYM_VERSION_80004 = 80004;
constexpr qint32 SYM_VERSION_80005 = 80005;
constexpr qint32 SYM_VERSION_CURRENT = SYM_VERSION_80005;

// The layout version of the binary data being read: a reader takes a field only when LibraryVersion is at least
// the version that introduced it. 80002 at start; set from each binary library file's header.
extern qint32 LibraryVersion;
// The number converter every XML reader of the model needs; set by the XML library reader for one load.
extern ComPtr<IDataConvertMR> NumberConverter;

// Conversions through NumberConverter: true when it took the text (false without a converter). The plain forms
// the writers write are read directly, with the converter's result.
bool SymTextToInt(QStringView Text, qint32 &Value);
bool SymTextToCard(QStringView Text, quint32 &Value);
bool SymTextToDouble(QStringView Text, double &Value);

// ---------------------------------------------------------------------------------------------------------------
// XML helpers of the model.

// The document that makes Node's children (Node itself when it is a document).
QDomDocument XMLOwnerDocument(const QDomNode &Node);
// A new element Name appended to Parent; null when Parent has no document.
TXmlOut XMLAppendElement(const TXmlOut &Parent, const QString &Name);
QDomElement XMLAppendElement(const QDomNode &Parent, const QString &Name);
// Attributes: created through the document and set on the element (an attribute of that name is replaced).
void XMLSetText(const TXmlOut &Element, const QString &Name, const QString &Value);
void XMLSetInteger(const TXmlOut &Element, const QString &Name, qint32 Value); // signed decimal
void XMLSetCardinal(const TXmlOut &Element, const QString &Name, quint32 Value); // unsigned decimal
void XMLSetSingle(const TXmlOut &Element, const QString &Name, float Value); // 15 digits, '.' separator
// The attribute's text (Default when absent) converted through NumberConverter into Value; false and Value
// unchanged when the text does not convert.
bool XMLReadInteger(const TXmlNode &Node, const QString &Name, const QString &Default, qint32 &Value);
bool XMLReadCardinal(const TXmlNode &Node, const QString &Name, const QString &Default, quint32 &Value);
bool XMLReadSingle(const TXmlNode &Node, const QString &Name, const QString &Default, float &Value);
// An integer read into an unsigned field (its 32 bits).
bool XMLReadIntegerBits(const TXmlNode &Node, const QString &Name, const QString &Default, quint32 &Value);
// An unsigned value that may have been written as a signed number ("-1" for 0xFFFFFFFF): the unsigned conversion,
// else the signed one.
bool XMLReadCardinalBits(const TXmlNode &Node, const QString &Name, const QString &Default, quint32 &Value);

// "4294967295" and "4278190080", the default texts of white and black colours.
extern const QString SymWhiteText;
extern const QString SymBlackText;
constexpr quint32 SymOpaqueBlack = 0xFF000000u;
constexpr quint32 SymOpaqueWhite = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------------------------------------------
// One of the two binary forms, as the readers and writers of the model see it. Every read that cannot get its
// bytes and every write that cannot put them raises EReadError / EWriteError.
class TSymStream {
public:
    virtual ~TSymStream() = default;
    // True for the IStream form (booleans take 4 bytes there).
    virtual bool IsIStream() const = 0;

    virtual bool ReadBoolean() = 0;
    virtual qint32 ReadInteger() = 0;
    virtual quint32 ReadCardinal() = 0;
    virtual float ReadSingle() = 0;
    virtual QString ReadString() = 0;
    // Count raw bytes; raises before allocating when fewer remain.
    virtual QByteArray ReadBytes(quint32 Count) = 0;
    // Moves Count bytes forward; raises when fewer remain.
    virtual void Skip(quint32 Count) = 0;
    // Bytes between the position and the end.
    virtual quint64 Remaining() = 0;

    virtual void WriteBoolean(bool Value) = 0;
    virtual void WriteInteger(qint32 Value) = 0;
    virtual void WriteCardinal(quint32 Value) = 0;
    virtual void WriteSingle(float Value) = 0;
    virtual void WriteString(const QString &Value) = 0;
    virtual void WriteBytes(const QByteArray &Value) = 0;

    // A count of items of at least ItemSize bytes each: raises when it is negative or when the items cannot fit
    // in what remains, before the caller allocates anything for them. Virtual so that a stream wrapping another
    // sees this failure as well.
    virtual qint32 ReadCount(quint32 ItemSize);
    // The width of a boolean in this form.
    quint32 BooleanSize() const { return IsIStream() ? 4 : 1; }
};

// The file form over a TFileStreamEx (not owned).
class TSymFileStream : public TSymStream {
public:
    explicit TSymFileStream(TFileStreamEx *Stream)
        : FStream(Stream)
    {
    }
    bool IsIStream() const override { return false; }
    bool ReadBoolean() override;
    qint32 ReadInteger() override;
    quint32 ReadCardinal() override;
    float ReadSingle() override;
    QString ReadString() override;
    QByteArray ReadBytes(quint32 Count) override;
    void Skip(quint32 Count) override;
    quint64 Remaining() override;
    void WriteBoolean(bool Value) override;
    void WriteInteger(qint32 Value) override;
    void WriteCardinal(quint32 Value) override;
    void WriteSingle(float Value) override;
    void WriteString(const QString &Value) override;
    void WriteBytes(const QByteArray &Value) override;

private:
    TFileStreamEx *FStream;
};

// The IStream form over an IStream (a reference is held while the object lives).
class TSymComStream : public TSymStream {
public:
    explicit TSymComStream(IStream *Stream)
        : FStream(Stream)
    {
    }
    bool IsIStream() const override { return true; }
    bool ReadBoolean() override;
    qint32 ReadInteger() override;
    quint32 ReadCardinal() override;
    float ReadSingle() override;
    QString ReadString() override;
    QByteArray ReadBytes(quint32 Count) override;
    void Skip(quint32 Count) override;
    quint64 Remaining() override;
    void WriteBoolean(bool Value) override;
    void WriteInteger(qint32 Value) override;
    void WriteCardinal(quint32 Value) override;
    void WriteSingle(float Value) override;
    void WriteString(const QString &Value) override;
    void WriteBytes(const QByteArray &Value) override;

private:
    ComPtr<IStream> FStream;
};

// The int32 kind and uint32 payload size that frame a record of a polymorphic family.
void ReadRecordHeader(TSymStream &Stream, qint32 &Kind, quint32 &Size);
void WriteRecordHeader(TSymStream &Stream, qint32 Kind, quint32 Size);

// Runs Body (returning an HRESULT) and turns any exception into E_UNEXPECTED.
template<class F> HRESULT SymGuard(F &&Body)
{
    try {
        return Body();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Base of the drawing elements of the model: borders, fills, shape elements, shape definitions, picture and
// texture blocks, hatches and line pens.
class TSymElement_ {
public:
    TSymElement_() = default;
    virtual ~TSymElement_();
    TSymElement_(const TSymElement_ &) = delete;
    TSymElement_ &operator=(const TSymElement_ &) = delete;

    // Makes this element an equal copy of Source: each class copies its own values when Source is of its class
    // (or derived from it) and leaves the rest. Owners and kinds stay those given at construction.
    virtual void Assign(const TSymElement_ &Source);
    // Bytes that WriteToStream writes after the record's kind and size (the whole payload, nested records
    // included), counted for the file form and the newest layout.
    virtual quint32 GetSize() const;
    // Multiplies the element's lengths by Factor.
    virtual void Scale(float Factor) = 0;

    // The payload from the current position (the owner has read the kind and size).
    HRESULT ReadFromStream(TFileStreamEx *Stream);
    HRESULT ReadFromIStream(IStream *Stream);
    // Node is the element's own DOM element. SYM_E_NO_CONVERTER without NumberConverter.
    HRESULT ReadFromXML(const TXmlNode &Node);
    // Kind and size (members of a family), then the payload in the newest layout.
    HRESULT WriteToStream(TFileStreamEx *Stream);
    HRESULT WriteToIStream(IStream *Stream);
    // Appends the element's DOM element to Parent; Element is null after a failure (and nothing stays appended).
    void WriteToXML(const TXmlOut &Parent, TXmlOut &Element);
    TXmlOut WriteToXML(const TXmlOut &Parent);

    // Either binary form.
    HRESULT ReadFrom(TSymStream &Stream);
    HRESULT WriteTo(TSymStream &Stream);

protected:
    // The class's binary payload: the base class's part first.
    virtual HRESULT ReadPayload(TSymStream &Stream);
    virtual HRESULT WritePayload(TSymStream &Stream);
    // The record frame of a family member (WriteRecordHeader with its kind and GetSize()); nothing otherwise.
    virtual void WriteHeader(TSymStream &Stream);
    // The class's XML values, read from its element (the converter is there).
    virtual HRESULT ReadXML(const TXmlNode &Node) = 0;
    // Creates (family root) or extends (subclass) the element under Parent; returns it, or null.
    virtual TXmlOut WriteXML(const TXmlOut &Parent) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// The plumbing of the model's owning lists (layers, shape elements, cells, symbols): items kept as unique pointers in
// order; an index outside the list raises EListError.
namespace SymList {
template<class T>
using TItems = std::vector<std::unique_ptr<T>>;

template<class T>
void CheckIndex(const TItems<T> &Items, qint32 Index)
{
    if (Index < 0 || Index >= qint32(Items.size())) RaiseListIndexError(Index);
}

template<class T>
T *Get(const TItems<T> &Items, qint32 Index)
{
    CheckIndex(Items, Index);
    return Items[size_t(Index)].get();
}

template<class T>
qint32 IndexOf(const TItems<T> &Items, const T *Item)
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].get() == Item) return qint32(i);
    return -1;
}

// Index may also be the count (appending).
template<class T>
void InsertAt(TItems<T> &Items, qint32 Index, std::unique_ptr<T> Item)
{
    if (Index != qint32(Items.size())) CheckIndex(Items, Index);
    Items.insert(Items.begin() + Index, std::move(Item));
}

template<class T>
void Delete(TItems<T> &Items, qint32 Index)
{
    CheckIndex(Items, Index);
    Items.erase(Items.begin() + Index);
}

template<class T>
void Move(TItems<T> &Items, qint32 CurIndex, qint32 NewIndex)
{
    if (CurIndex == NewIndex) return;
    CheckIndex(Items, CurIndex);
    CheckIndex(Items, NewIndex);
    auto item = std::move(Items[size_t(CurIndex)]);
    Items.erase(Items.begin() + CurIndex);
    Items.insert(Items.begin() + NewIndex, std::move(item));
}

template<class T>
void Exchange(TItems<T> &Items, qint32 Index1, qint32 Index2)
{
    CheckIndex(Items, Index1);
    CheckIndex(Items, Index2);
    std::swap(Items[size_t(Index1)], Items[size_t(Index2)]);
}
} // namespace SymList
