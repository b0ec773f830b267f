/*
 * Keeps the pens of line symbols, plain, dashed, compound and hatched, and moves them between
 * memory, the binary stream and XML. The classes form two branches over the line caps, one for
 * solid colours and one that owns a hatch. In the binary, size, copy and scale methods a class
 * lets its base do its part first and then adds its own fields, so the inheritance chain fixes the
 * byte order of a record. A status other than S_OK from the base ends a read or binary write at
 * once, while an array or hatch that cannot be written to XML throws. Hatch records depend on the
 * shared LibraryVersion, which must be set before they are read.
 */
#include "symbolmodel/uSymObjects8Lines.h"

#include "symbolmodel/uSymLinePayload.h"

#include "foundation/uDOMUtils.h"
#include "symbolmodel/uSymObjects8Texts.h"

#include <algorithm>

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Arrays and the dash part, shared by the solid and the hatched pens.

void ResizeArray(TSingleArray_ &Values, qint32 Count)
{
    // A negative Count gives an empty array instead of wrapping to a huge size_t. Values that
    // still fit are kept and new places hold 0: {3, 1} resized to 4 becomes {3, 1, 0, 0}, and
    // resized to -1 becomes empty.
    Values.resize(size_t(std::max<qint32>(Count, 0)), 0.0f);
}

// Multiplies in place, so repeated calls accumulate: {4, 2} scaled by 0.5 twice ends as {1, 0.5}.
void ScaleArray(TSingleArray_ &Values, float Factor)
{
    for (float &v : Values)
        v *= Factor;
}

// int32 count, then the singles; the count is checked against what remains before anything is allocated.
void ReadArray(TSymStream &Stream, TSingleArray_ &Values)
{
    const qint32 n = Stream.ReadCount(4);
    // The old contents are replaced from here on. If a later read throws, the array already has
    // its new length but only its first values come from the stream.
    Values.resize(size_t(n));
    for (float &v : Values)
        v = Stream.ReadSingle();
}

// Counterpart of ReadArray. An empty array still writes its count of 0, because the reader expects
// a count in every case.
void WriteArray(TSymStream &Stream, const TSingleArray_ &Values)
{
    Stream.WriteInteger(qint32(Values.size()));
    for (float v : Values)
        Stream.WriteSingle(v);
}

// Bytes that WriteArray produces: 4 for the count and 4 for each single, so three values take 16
// bytes and an empty array takes 4. Change both together.
quint32 ArraySize(const TSingleArray_ &Values)
{
    return 4 + 4 * quint32(Values.size());
}

// DashCap, the pattern, DashOffset.
void ReadDashPart(TSymStream &Stream, qint32 &DashCap, TSingleArray_ &Dash, float &DashOffset)
{
    // There are no tags in the stream, so these three reads must stay in the order in which
    // WriteDashPart writes.
    DashCap = Stream.ReadInteger();
    ReadArray(Stream, Dash);
    DashOffset = Stream.ReadSingle();
}

void WriteDashPart(TSymStream &Stream, qint32 DashCap, const TSingleArray_ &Dash, float DashOffset)
{
    Stream.WriteInteger(DashCap);
    WriteArray(Stream, Dash);
    Stream.WriteSingle(DashOffset);
}

// DashCap, the counted array and DashOffset: a pattern of two values takes 4 + 12 + 4 = 20 bytes.
quint32 DashPartSize(const TSingleArray_ &Dash)
{
    return 4 + ArraySize(Dash) + 4;
}

// The child Name with one "Item" per value; a child that cannot be written fails the whole element.
void WriteArrayXML(TXmlOut &Element, const TSingleArray_ &Values, const QString &Name)
{
    // Filled in by the call below; a null child afterwards is the sign that the array was not
    // written.
    TXmlOut child;
    WriteSingleArrayXML(Element, Values, Name, child);
    if (child.isNull()) throw Exception(QStringLiteral("Cannot write the %1 of a pen").arg(Name));
}

// The values of the array element Node in place of the old ones (an element without usable items gives an empty
// array).
HRESULT ReadArrayXML(const TXmlNode &Node, TSingleArray_ &Values)
{
    // Read into a local array first, so that a failure leaves the caller's values as they were.
    TSingleArray_ values;
    const HRESULT hr = ReadSingleArrayXML(Node, values);
    if (hr != S_OK) return hr;
    Values = std::move(values);
    return S_OK;
}

void WriteDashXML(TXmlOut &Element, qint32 DashCap, const TSingleArray_ &Dash, float DashOffset)
{
    XMLSetInteger(Element, QStringLiteral("DashCap"), DashCap);
    // Left out when 0, which is what ReadDashXML falls back to through sZero. The Dash child is
    // written even for an empty pattern, because ReadDashXML reports an element without it as
    // incomplete.
    if (DashOffset != 0) XMLSetSingle(Element, QStringLiteral("DashOffset"), DashOffset);
    WriteArrayXML(Element, Dash, QStringLiteral("Dash"));
}

// "DashCap", "DashOffset" and the child "Dash", which must be there. Any number of values is kept, an odd one
// included, as the binary forms keep it.
HRESULT ReadDashXML(const TXmlNode &Node, qint32 &DashCap, TSingleArray_ &Dash, float &DashOffset)
{
    // Both attributes are taken before the child is looked for, so a result of SYM_S_INCOMPLETE
    // can leave DashCap and DashOffset changed while Dash keeps its old values.
    XMLReadInteger(Node, QStringLiteral("DashCap"), sZero, DashCap);
    XMLReadSingle(Node, QStringLiteral("DashOffset"), sZero, DashOffset);
    const TXmlNode child = FindChildNode(Node, QStringLiteral("Dash"));
    if (child.isNull()) return SYM_S_INCOMPLETE;
    return ReadArrayXML(child, Dash);
}

// The child "Compound". Without it: SYM_S_INCOMPLETE when Required, otherwise S_OK with the array unchanged. Any
// number of values is kept, fewer than two included (a new pen writes an empty array), as the binary forms keep it.
HRESULT ReadCompoundXML(const TXmlNode &Node, TSingleArray_ &Compound, bool Required)
{
    const TXmlNode child = FindChildNode(Node, QStringLiteral("Compound"));
    if (child.isNull()) return Required ? SYM_S_INCOMPLETE : S_OK;
    return ReadArrayXML(child, Compound);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// THatchElement_

THatchElement_::THatchElement_() = default;

// Accepts any element. The cast picks out the hatch fields only when Source is a hatch too; for
// another type just the base part is assigned and the colours and style here stay.
void THatchElement_::Assign(const TSymElement_ &Source)
{
    TSymElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const THatchElement_ *>(&Source)) {
        BcgColor = source->BcgColor;
        BcgColorEx = source->BcgColorEx;
        FrgColor = source->FrgColor;
        FrgColorEx = source->FrgColorEx;
        Hatch = source->Hatch;
    }
}

quint32 THatchElement_::GetSize() const
{
    // Five fields of 4 bytes: two colours, the style and two extended colours. This is the size in
    // the layout that WritePayload produces, not that of an older record, which lacks the last
    // two.
    return TSymElement_::GetSize() + 20;
}

// Colours and a style number hold no lengths, so scaling changes nothing.
void THatchElement_::Scale(float) { }

HRESULT THatchElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TSymElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    BcgColor = Stream.ReadCardinal();
    FrgColor = Stream.ReadCardinal();
    Hatch = Stream.ReadInteger();
    // Records before version 80005 end after the style. With LibraryVersion 80004 this reads 12
    // bytes and the two extended colours keep the values they had; with 80005 it reads 20. Reading
    // them regardless would consume 8 bytes of whatever follows and shift the rest of the load.
    if (LibraryVersion >= SYM_VERSION_80005) {
        BcgColorEx = Stream.ReadCardinal();
        FrgColorEx = Stream.ReadCardinal();
    }
    return S_OK;
}

// Writes all five fields whatever LibraryVersion says, since saving uses the newest layout. A
// library loaded from an older file therefore gains the extended colours when it is saved.
HRESULT THatchElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSymElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteCardinal(BcgColor);
    Stream.WriteCardinal(FrgColor);
    Stream.WriteInteger(Hatch);
    Stream.WriteCardinal(BcgColorEx);
    Stream.WriteCardinal(FrgColorEx);
    return S_OK;
}

// Reports S_OK even when attributes are absent: each call names its own fallback, and none of
// their results is checked here.
HRESULT THatchElement_::ReadXML(const TXmlNode &Node)
{
    XMLReadCardinal(Node, QStringLiteral("BcgColor"), SymWhiteText, BcgColor);
    XMLReadCardinal(Node, QStringLiteral("FrgColor"), SymBlackText, FrgColor);
    XMLReadInteger(Node, QStringLiteral("Hatch"), sZero, Hatch);
    XMLReadCardinalBits(Node, QStringLiteral("BcgColorEx"), sZero, BcgColorEx);
    XMLReadCardinalBits(Node, QStringLiteral("FrgColorEx"), sZero, FrgColorEx);
    return S_OK;
}

TXmlOut THatchElement_::WriteXML(const TXmlOut &Parent)
{
    // THatchLineElement_::ReadXML looks its child up by this same name, so the two must change
    // together.
    TXmlOut element = XMLAppendElement(Parent, QStringLiteral("Hatch"));
    if (element.isNull()) return element;
    XMLSetCardinal(element, QStringLiteral("BcgColor"), BcgColor);
    XMLSetCardinal(element, QStringLiteral("FrgColor"), FrgColor);
    XMLSetInteger(element, QStringLiteral("Hatch"), Hatch);
    // The extended colours appear only when they are not 0; ReadXML passes sZero for them, so an
    // absent attribute stands for 0.
    if (BcgColorEx != 0) XMLSetCardinal(element, QStringLiteral("BcgColorEx"), BcgColorEx);
    if (FrgColorEx != 0) XMLSetCardinal(element, QStringLiteral("FrgColorEx"), FrgColorEx);
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TSimpleLineElement_

TSimpleLineElement_::TSimpleLineElement_() = default;

// The caps and join are copied only from another line element; a Source of a different kind
// contributes no more than its base part.
void TSimpleLineElement_::Assign(const TSymElement_ &Source)
{
    TSymElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const TSimpleLineElement_ *>(&Source)) CopyLineCaps(*this, *source);
}

quint32 TSimpleLineElement_::GetSize() const
{
    // The constant has to equal the number of bytes WriteLineCaps puts out, or the sizes of all
    // pens derived from this one go wrong.
    return TSymElement_::GetSize() + SYM_LINE_CAPS_SIZE;
}

// Caps and join are style numbers without a length. Derived pens still call this, so a length
// added here later would be scaled for them as well.
void TSimpleLineElement_::Scale(float) { }

HRESULT TSimpleLineElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TSymElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    ReadLineCaps(Stream, *this);
    return S_OK;
}

HRESULT TSimpleLineElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSymElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    WriteLineCaps(Stream, *this);
    return S_OK;
}

HRESULT TSimpleLineElement_::ReadXML(const TXmlNode &Node)
{
    // sTwo is the fallback for the join and goes with the test against 2 in WriteXML. Changing one
    // without the other would alter pens whose join was left out on saving.
    ReadLineCapsXML(Node, *this, sTwo);
    return S_OK;
}

// Creates the single element of a pen. Derived classes call this first and add their attributes
// and children to the element it returns, so solid, dashed and hatched pens share the same element
// name.
TXmlOut TSimpleLineElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = XMLAppendElement(Parent, QStringLiteral("LineElement"));
    if (element.isNull()) return element;
    // An attribute is written only when it differs from its default, 0 for the caps and 2 for the
    // join, which keeps ordinary pens short.
    if (LineEndCap != 0) XMLSetInteger(element, QStringLiteral("LineEndCap"), LineEndCap);
    if (LineJoin != 2) XMLSetInteger(element, QStringLiteral("LineJoin"), LineJoin);
    if (LineStartCap != 0) XMLSetInteger(element, QStringLiteral("LineStartCap"), LineStartCap);
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TSolidLineElement_

TSolidLineElement_::TSolidLineElement_() = default;

// Copies as far as the two types agree: from a pen that is not solid, only the caps and join
// arrive, and the width and colours here stay.
void TSolidLineElement_::Assign(const TSymElement_ &Source)
{
    TSimpleLineElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const TSolidLineElement_ *>(&Source)) CopySolidLine(*this, *source);
}

quint32 TSolidLineElement_::GetSize() const
{
    return TSimpleLineElement_::GetSize() + SYM_SOLID_LINE_SIZE;
}

void TSolidLineElement_::Scale(float Factor)
{
    TSimpleLineElement_::Scale(Factor);
    // Width is the only length of a solid pen; the caps and colours are unaffected by the factor.
    Width *= Factor;
}

HRESULT TSolidLineElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TSimpleLineElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    // The solid part follows directly after the caps in the record, so it may be read only once
    // the base has succeeded.
    ReadSolidLine(Stream, *this);
    return S_OK;
}

HRESULT TSolidLineElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSimpleLineElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    WriteSolidLine(Stream, *this);
    return S_OK;
}

HRESULT TSolidLineElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TSimpleLineElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    // An absent Width means 0, matching WriteXML, which leaves out a width of 0. ColorEx is
    // handled the same way.
    XMLReadSingle(Node, QStringLiteral("Width"), sZero, Width);
    XMLReadCardinal(Node, QStringLiteral("Color"), SymBlackText, Color);
    XMLReadCardinalBits(Node, QStringLiteral("ColorEx"), sZero, ColorEx);
    return S_OK;
}

TXmlOut TSolidLineElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TSimpleLineElement_::WriteXML(Parent);
    // A null element means the base could not create one. It is handed up unchanged so that the
    // caller sees the failure.
    if (element.isNull()) return element;
    if (Width != 0) XMLSetSingle(element, QStringLiteral("Width"), Width);
    if (Color != SymOpaqueBlack) XMLSetCardinal(element, QStringLiteral("Color"), Color);
    if (ColorEx != 0) XMLSetCardinal(element, QStringLiteral("ColorEx"), ColorEx);
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TCustomDashLineElement_

TCustomDashLineElement_::TCustomDashLineElement_() = default;

// Keeps the leading values and fills added ones with 0; a negative Count empties the pattern.
void TCustomDashLineElement_::SetDashCount(qint32 Count)
{
    ResizeArray(Dash, Count);
}

// The dash fields are taken only from a pen of this class or one derived from it. A plain solid
// pen as Source leaves the present pattern in place.
void TCustomDashLineElement_::Assign(const TSymElement_ &Source)
{
    TSolidLineElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const TCustomDashLineElement_ *>(&Source)) {
        Dash = source->Dash;
        DashCap = source->DashCap;
        DashOffset = source->DashOffset;
    }
}

quint32 TCustomDashLineElement_::GetSize() const
{
    // The size varies with the pattern, so it has to be asked again after SetDashCount, Assign or
    // a read.
    return TSolidLineElement_::GetSize() + DashPartSize(Dash);
}

// The pattern and its offset are scaled along with the width, which keeps their proportions. With
// Factor 2, Width 1, Dash {3, 1} and DashOffset 0.5 become 2, {6, 2} and 1.
void TCustomDashLineElement_::Scale(float Factor)
{
    TSolidLineElement_::Scale(Factor);
    DashOffset *= Factor;
    ScaleArray(Dash, Factor);
}

HRESULT TCustomDashLineElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TSolidLineElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    // These bytes come after the solid part. A pen derived from this one must read its own fields
    // after this call.
    ReadDashPart(Stream, DashCap, Dash, DashOffset);
    return S_OK;
}

HRESULT TCustomDashLineElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSolidLineElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    WriteDashPart(Stream, DashCap, Dash, DashOffset);
    return S_OK;
}

HRESULT TCustomDashLineElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TSolidLineElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    // The result can be SYM_S_INCOMPLETE when the Dash child is missing; by then the caps, width
    // and colours have already been replaced.
    return ReadDashXML(Node, DashCap, Dash, DashOffset);
}

TXmlOut TCustomDashLineElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TSolidLineElement_::WriteXML(Parent);
    if (element.isNull()) return element;
    WriteDashXML(element, DashCap, Dash, DashOffset);
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TCompoundLineElement_

TCompoundLineElement_::TCompoundLineElement_() = default;

void TCompoundLineElement_::SetCompoundCount(qint32 Count)
{
    ResizeArray(Compound, Count);
}

// From a solid pen without a compound array, the caps, width and colours are copied and Compound
// stays as it is.
void TCompoundLineElement_::Assign(const TSymElement_ &Source)
{
    TSolidLineElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const TCompoundLineElement_ *>(&Source)) Compound = source->Compound;
}

quint32 TCompoundLineElement_::GetSize() const
{
    return TSolidLineElement_::GetSize() + ArraySize(Compound);
}

// Compound is deliberately not touched by Factor: with Factor 2, a Width of 3 becomes 6 while
// Compound {0, 0.4} remains {0, 0.4}.
void TCompoundLineElement_::Scale(float Factor)
{
    TSolidLineElement_::Scale(Factor);
}

HRESULT TCompoundLineElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TSolidLineElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    ReadArray(Stream, Compound);
    return S_OK;
}

HRESULT TCompoundLineElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSolidLineElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    WriteArray(Stream, Compound);
    return S_OK;
}

HRESULT TCompoundLineElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TSolidLineElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    // Here the Compound child is required and its absence gives SYM_S_INCOMPLETE, unlike in the
    // hatched pens, which accept an element without it.
    return ReadCompoundXML(Node, Compound, true);
}

TXmlOut TCompoundLineElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TSolidLineElement_::WriteXML(Parent);
    if (element.isNull()) return element;
    // Written even when the array is empty, because ReadXML does not accept this pen without the
    // child.
    WriteArrayXML(element, Compound, QStringLiteral("Compound"));
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TCompoundDashLineElement_

TCompoundDashLineElement_::TCompoundDashLineElement_() = default;

void TCompoundDashLineElement_::SetCompoundCount(qint32 Count)
{
    ResizeArray(Compound, Count);
}

// Each level of the chain casts Source for itself, so a dashed pen without a compound array still
// passes on its pattern, width and colours.
void TCompoundDashLineElement_::Assign(const TSymElement_ &Source)
{
    TCustomDashLineElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const TCompoundDashLineElement_ *>(&Source)) Compound = source->Compound;
}

quint32 TCompoundDashLineElement_::GetSize() const
{
    return TCustomDashLineElement_::GetSize() + ArraySize(Compound);
}

// Width, pattern and offset are scaled by the base; the compound values keep theirs.
void TCompoundDashLineElement_::Scale(float Factor)
{
    TCustomDashLineElement_::Scale(Factor);
}

HRESULT TCompoundDashLineElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TCustomDashLineElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    // In this pen the compound array follows the dash part, because the base reads the dashes.
    // THatchDashCompoundLineElement_ has them the other way round, so the two layouts cannot share
    // one reader.
    ReadArray(Stream, Compound);
    return S_OK;
}

HRESULT TCompoundDashLineElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TCustomDashLineElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    WriteArray(Stream, Compound);
    return S_OK;
}

HRESULT TCompoundDashLineElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TCustomDashLineElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    // Reached only when the base found its Dash child, so a complete element of this pen needs
    // both Dash and Compound.
    return ReadCompoundXML(Node, Compound, true);
}

TXmlOut TCompoundDashLineElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TCustomDashLineElement_::WriteXML(Parent);
    if (element.isNull()) return element;
    WriteArrayXML(element, Compound, QStringLiteral("Compound"));
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// THatchLineElement_

THatchLineElement_::THatchLineElement_()
    : Hatch(std::make_unique<THatchElement_>())
{
    // The pen owns its hatch from construction on, and the methods below use it without a null
    // test. A new pen starts with this style until an assignment or a read replaces it.
    Hatch->SetHatch(HATCH_STYLE_DARK_HORIZONTAL);
}

THatchLineElement_::~THatchLineElement_() = default;

void THatchLineElement_::Assign(const TSymElement_ &Source)
{
    TSimpleLineElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const THatchLineElement_ *>(&Source)) {
        // Copies the contents into this pen's own hatch instead of sharing the pointer, so later
        // changes to one pen do not reach the other.
        Hatch->Assign(*source->Hatch);
        Width = source->Width;
    }
}

quint32 THatchLineElement_::GetSize() const
{
    // The hatch reports its own size; the last 4 bytes are Width.
    return TSimpleLineElement_::GetSize() + Hatch->GetSize() + 4;
}

void THatchLineElement_::Scale(float Factor)
{
    TSimpleLineElement_::Scale(Factor);
    // Changes nothing at present, since a hatch has no lengths, but passes the factor on should
    // the hatch ever get some.
    Hatch->Scale(Factor);
    Width *= Factor;
}

HRESULT THatchLineElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TSimpleLineElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    // The hatch is read as an element of its own through ReadFrom, not through its ReadPayload,
    // and must be written with WriteTo to match. Its length depends on LibraryVersion, and Width
    // begins right where it ends.
    hr = Hatch->ReadFrom(Stream);
    if (hr != S_OK) return hr;
    Width = Stream.ReadSingle();
    return S_OK;
}

HRESULT THatchLineElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSimpleLineElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    // The hatch goes before Width, the opposite of what the XML code suggests; ReadPayload relies
    // on this order.
    hr = Hatch->WriteTo(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteSingle(Width);
    return S_OK;
}

HRESULT THatchLineElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TSimpleLineElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    XMLReadSingle(Node, QStringLiteral("Width"), sZero, Width);
    const TXmlNode child = FindChildNode(Node, QStringLiteral("Hatch"));
    // A hatched pen without its Hatch child is incomplete. Width and the caps have been set by
    // then, while the hatch keeps its former contents.
    if (child.isNull()) return SYM_S_INCOMPLETE;
    return Hatch->ReadFromXML(child);
}

TXmlOut THatchLineElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TSimpleLineElement_::WriteXML(Parent);
    if (element.isNull()) return element;
    if (Width != 0) XMLSetSingle(element, QStringLiteral("Width"), Width);
    // Throws instead of returning a pen without its hatch, which ReadXML would later report as
    // incomplete.
    if (Hatch->WriteToXML(element).isNull()) throw Exception(QStringLiteral("Cannot write the hatch of a pen"));
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// THatchDashLineElement_

THatchDashLineElement_::THatchDashLineElement_() = default;

void THatchDashLineElement_::SetDashCount(qint32 Count)
{
    ResizeArray(Dash, Count);
}

// Takes the pattern only from a pen of this class. THatchDashCompoundLineElement_ has the same
// dash fields but is not derived from it, so from such a Source only the caps, hatch and width are
// copied.
void THatchDashLineElement_::Assign(const TSymElement_ &Source)
{
    THatchLineElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const THatchDashLineElement_ *>(&Source)) {
        Dash = source->Dash;
        DashCap = source->DashCap;
        DashOffset = source->DashOffset;
    }
}

quint32 THatchDashLineElement_::GetSize() const
{
    return THatchLineElement_::GetSize() + DashPartSize(Dash);
}

// Scales the same lengths as the solid dashed pen: width, each dash value and the offset.
void THatchDashLineElement_::Scale(float Factor)
{
    THatchLineElement_::Scale(Factor);
    ScaleArray(Dash, Factor);
    DashOffset *= Factor;
}

HRESULT THatchDashLineElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = THatchLineElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    // Follows the Width that ends the base record, in the same form as in the solid dashed pens.
    ReadDashPart(Stream, DashCap, Dash, DashOffset);
    return S_OK;
}

HRESULT THatchDashLineElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = THatchLineElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    WriteDashPart(Stream, DashCap, Dash, DashOffset);
    return S_OK;
}

HRESULT THatchDashLineElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = THatchLineElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    return ReadDashXML(Node, DashCap, Dash, DashOffset);
}

TXmlOut THatchDashLineElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = THatchLineElement_::WriteXML(Parent);
    if (element.isNull()) return element;
    // The Dash child goes beside the Hatch child in the same element; readers find each by name,
    // so their order does not matter.
    WriteDashXML(element, DashCap, Dash, DashOffset);
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// THatchCompoundLineElement_

THatchCompoundLineElement_::THatchCompoundLineElement_() = default;

void THatchCompoundLineElement_::SetCompoundCount(qint32 Count)
{
    ResizeArray(Compound, Count);
}

void THatchCompoundLineElement_::Assign(const TSymElement_ &Source)
{
    THatchLineElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const THatchCompoundLineElement_ *>(&Source)) Compound = source->Compound;
}

quint32 THatchCompoundLineElement_::GetSize() const
{
    return THatchLineElement_::GetSize() + ArraySize(Compound);
}

void THatchCompoundLineElement_::Scale(float Factor)
{
    // Only the base lengths change; Compound keeps its values, as in the solid compound pens.
    THatchLineElement_::Scale(Factor);
}

HRESULT THatchCompoundLineElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = THatchLineElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    ReadArray(Stream, Compound);
    return S_OK;
}

HRESULT THatchCompoundLineElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = THatchLineElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    WriteArray(Stream, Compound);
    return S_OK;
}

HRESULT THatchCompoundLineElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = THatchLineElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    // The child is optional here: without it the result is S_OK and Compound keeps what it held,
    // which on a reused element may be values from before.
    return ReadCompoundXML(Node, Compound, false);
}

TXmlOut THatchCompoundLineElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = THatchLineElement_::WriteXML(Parent);
    if (element.isNull()) return element;
    WriteArrayXML(element, Compound, QStringLiteral("Compound"));
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// THatchDashCompoundLineElement_

THatchDashCompoundLineElement_::THatchDashCompoundLineElement_() = default;

void THatchDashCompoundLineElement_::SetDashCount(qint32 Count)
{
    ResizeArray(Dash, Count);
}

void THatchDashCompoundLineElement_::SetCompoundCount(qint32 Count)
{
    ResizeArray(Compound, Count);
}

// Derives from the hatched pen directly, so the dash and compound fields are its own and are all
// copied here. A dashed or compound hatched pen as Source gives only its caps, hatch and width.
void THatchDashCompoundLineElement_::Assign(const TSymElement_ &Source)
{
    THatchLineElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const THatchDashCompoundLineElement_ *>(&Source)) {
        Dash = source->Dash;
        DashCap = source->DashCap;
        DashOffset = source->DashOffset;
        Compound = source->Compound;
    }
}

quint32 THatchDashCompoundLineElement_::GetSize() const
{
    // With two compound values and two dash values this adds 12 + 20 = 32 bytes to the hatched
    // pen.
    return THatchLineElement_::GetSize() + ArraySize(Compound) + DashPartSize(Dash);
}

// Dash and DashOffset are scaled here because the base knows nothing of them; Compound is left
// alone.
void THatchDashCompoundLineElement_::Scale(float Factor)
{
    THatchLineElement_::Scale(Factor);
    ScaleArray(Dash, Factor);
    DashOffset *= Factor;
}

HRESULT THatchDashCompoundLineElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = THatchLineElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    // Compound comes before the dash part in this record. Swapping the calls would take DashCap
    // for the number of compound values.
    ReadArray(Stream, Compound);
    ReadDashPart(Stream, DashCap, Dash, DashOffset);
    return S_OK;
}

HRESULT THatchDashCompoundLineElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = THatchLineElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    WriteArray(Stream, Compound);
    WriteDashPart(Stream, DashCap, Dash, DashOffset);
    return S_OK;
}

HRESULT THatchDashCompoundLineElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = THatchLineElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    // Dash is required and Compound is not. When Dash is missing the method returns before it
    // looks at Compound, which then stays unchanged.
    hr = ReadDashXML(Node, DashCap, Dash, DashOffset);
    if (hr != S_OK) return hr;
    return ReadCompoundXML(Node, Compound, false);
}

TXmlOut THatchDashCompoundLineElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = THatchLineElement_::WriteXML(Parent);
    if (element.isNull()) return element;
    // The order of the two children differs from the order ReadXML asks for them, which is
    // harmless because both are looked up by name.
    WriteArrayXML(element, Compound, QStringLiteral("Compound"));
    WriteDashXML(element, DashCap, Dash, DashOffset);
    return element;
}
