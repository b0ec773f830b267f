/*
 * Stores the drawing layers of line and area cells as owned, ordered lists, and moves them between
 * memory, a binary stream and XML. A list creates each layer through its virtual CreateLayer,
 * which leads to CreateAreaLayer or CreateLineLayer, and the layer then reads or writes its own
 * payload through protected virtuals. The public entry points wrap those virtuals in SymGuard or
 * SymWriteXMLGuarded, so an exception inside a layer comes out as a result code or a null element.
 * Both binary directions depend on fixed field order and on GetSize matching what WritePayload
 * writes. Layers point back to their list through Owner, which the list sets whenever it takes a
 * layer in.
 */
#include "symbolmodel/uSymObjects8Layers.h"

#include "foundation/uDOMUtils.h"
#include "foundation/uStringList.h"
#include "platform/uPlatformLog.h"
#include "symbolmodel/uSymObjects8Texts.h"

#include <algorithm>
#include <cmath>

namespace {
const QString sLayer = QStringLiteral("Layer");

// An owned element's XML under Element; a failure fails the whole layer element.
void WriteChild(TSymElement_ &Child, TXmlOut &Element, const char *What)
{
    // WriteToXML reports failure only by a null element, so it is turned into an exception here.
    // The SymWriteXMLGuarded call around the layer's WriteXML catches it and removes the whole
    // "Layer" element, not just the child.
    if (Child.WriteToXML(Element).isNull())
        throw Exception(QStringLiteral("Cannot write the %1 of a layer").arg(QLatin1String(What)));
}
} // namespace

// Remembers Parent's last child, runs Write, and on an exception compares the last child again to
// find what was added. Only that one last child is removed, so Write must append no more than one
// direct child to Parent; anything nested inside it goes with it. A null element that Write
// returns without throwing is passed on as it is.
TXmlOut SymWriteXMLGuarded(const TXmlOut &Parent, const std::function<TXmlOut()> &Write)
{
    TXmlOut parent = Parent;
    const TXmlOut lastBefore = parent.lastChild();
    try {
        return Write();
    } catch (...) {
        // A half-written element does not stay in the document.
        TXmlOut last = parent.lastChild();
        // Without the comparison with lastBefore, a Write that threw before appending would cost
        // the document an earlier, finished element.
        if (!last.isNull() && last != lastBefore) parent.removeChild(last);
        return TXmlOut();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TSymbolLayer_

TSymbolLayer_::TSymbolLayer_(qint32 Kind, TSymbolLayers_ *Owner)
    : Kind(Kind)
    , Owner(Owner)
{
}

TSymbolLayer_::~TSymbolLayer_() = default;

qint32 TSymbolLayer_::GetIndex() const
{
    return Owner ? Owner->IndexOf(this) : -1;
}

// The base copies only the back pointer; Kind is const and stays as constructed. After a direct
// call the layer names the source's list, which does not hold it, so GetIndex gives -1 until Owner
// is set again, as TSymbolLayers_::Assign does.
void TSymbolLayer_::Assign(const TSymbolLayer_ &Source)
{
    Owner = Source.Owner;
}

quint32 TSymbolLayer_::GetSize() const
{
    return 0;
}

// Kinds that do not override the extents, such as the hatched, compound and shape line layers, add
// nothing to the sums of the list.
float TSymbolLayer_::GetExtentY() const
{
    return 0;
}

float TSymbolLayer_::GetExtentX() const
{
    return 0;
}

// Wraps the file in a TSymFileStream so that files and IStreams share one ReadFrom. The stream
// must stand just behind the record's kind and size, since neither is read here.
HRESULT TSymbolLayer_::ReadFromStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFrom(s);
}

HRESULT TSymbolLayer_::ReadFromIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return ReadFrom(s);
}

// The converter is checked before any field is touched, so a call without one leaves the layer
// unchanged.
HRESULT TSymbolLayer_::ReadFromXML(const TXmlNode &Node)
{
    if (!NumberConverter) return SYM_E_NO_CONVERTER;
    return SymGuard([&] { return ReadXML(Node); });
}

HRESULT TSymbolLayer_::WriteToStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return WriteTo(s);
}

HRESULT TSymbolLayer_::WriteToIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return WriteTo(s);
}

void TSymbolLayer_::WriteToXML(const TXmlOut &Parent, TXmlOut &Node)
{
    Node = SymWriteXMLGuarded(Parent, [&] { return WriteXML(Parent); });
}

TXmlOut TSymbolLayer_::WriteToXML(const TXmlOut &Parent)
{
    TXmlOut node;
    WriteToXML(Parent, node);
    return node;
}

HRESULT TSymbolLayer_::ReadFrom(TSymStream &Stream)
{
    return SymGuard([&] { return ReadPayload(Stream); });
}

// Writes the header from GetSize before the payload exists, so each override of WritePayload must
// write exactly GetSize bytes. A solid area layer gives kind 1, size 8 and 8 payload bytes, 16 in
// all. With a wrong size, a reader that does not know the kind would skip to the wrong place.
HRESULT TSymbolLayer_::WriteTo(TSymStream &Stream)
{
    return SymGuard([&] {
        WriteRecordHeader(Stream, Kind, GetSize());
        return WritePayload(Stream);
    });
}

// Overrides call this first and go on only when it returns S_OK. The base has no payload of its
// own, which agrees with its GetSize of 0.
HRESULT TSymbolLayer_::ReadPayload(TSymStream &)
{
    return S_OK;
}

HRESULT TSymbolLayer_::WritePayload(TSymStream &)
{
    return S_OK;
}

HRESULT TSymbolLayer_::ReadXML(const TXmlNode &)
{
    return S_OK;
}

// Overrides start from the element returned here and must test it for null before they add
// attributes or children.
TXmlOut TSymbolLayer_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = XMLAppendElement(Parent, sLayer);
    if (element.isNull()) return element;
    XMLSetInteger(element, sKind, Kind);
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TSymbolLayers_

TSymbolLayers_::TSymbolLayers_(TSymbolCell_ *Owner)
    : Owner(Owner)
{
}

TSymbolLayers_::~TSymbolLayers_() = default;

void TSymbolLayers_::CheckIndex(qint32 Index) const
{
    SymList::CheckIndex(FItems, Index);
}

// The index check is left to SymList::Get, which the typed GetLayer of the derived lists also goes
// through.
TSymbolLayer_ *TSymbolLayers_::GetLayer(qint32 Index) const
{
    return SymList::Get(FItems, Index);
}

qint32 TSymbolLayers_::IndexOf(const TSymbolLayer_ *Layer) const
{
    return SymList::IndexOf(FItems, Layer);
}

// A null layer is refused with -1 and the list stays as it was.
qint32 TSymbolLayers_::Add(std::unique_ptr<TSymbolLayer_> Layer)
{
    if (!Layer) return -1;
    Layer->Owner = this;
    FItems.push_back(std::move(Layer));
    return Count() - 1;
}

void TSymbolLayers_::Insert(qint32 Index, std::unique_ptr<TSymbolLayer_> Layer)
{
    // Index equal to Count appends, a position CheckIndex alone would reject. The check comes
    // before the null test, so a bad index raises even when there is no layer to insert.
    if (Index != Count()) CheckIndex(Index);
    if (!Layer) return;
    Layer->Owner = this;
    FItems.insert(FItems.begin() + Index, std::move(Layer));
}

void TSymbolLayers_::Delete(qint32 Index)
{
    SymList::Delete(FItems, Index);
}

void TSymbolLayers_::Move(qint32 CurIndex, qint32 NewIndex)
{
    SymList::Move(FItems, CurIndex, NewIndex);
}

void TSymbolLayers_::Exchange(qint32 Index1, qint32 Index2)
{
    SymList::Exchange(FItems, Index1, Index2);
}

void TSymbolLayers_::Clear()
{
    FItems.clear();
}

// Looks the layer up by pointer and frees it through Delete, so the caller's pointer dangles after
// S_OK. A layer of another list gives S_FALSE and nothing is freed.
HRESULT TSymbolLayers_::DeleteLayer(TSymbolLayer_ *Layer)
{
    return SymGuard([&] {
        const qint32 index = IndexOf(Layer);
        if (index < 0) return S_FALSE;
        Delete(index);
        return S_OK;
    });
}

void TSymbolLayers_::SetPreviewInvalid(qint32 Value)
{
    for (const auto &item : FItems)
        item->PreviewInvalid = Value;
}

// Every layer receives the same value, which suits resetting all of them to 0, for no image.
void TSymbolLayers_::SetPreviewImage(qint32 Value)
{
    for (const auto &item : FItems)
        item->PreviewImage = Value;
}

void TSymbolLayers_::RelinkLayers()
{
    for (const auto &item : FItems)
        item->Owner = this;
}

// Replaces the layers by deep copies: each is created by the source's Kind and then filled by the
// layer's own Assign. Kinds that CreateLayer does not know are left out, so the copy can be
// shorter than the source and its indices can differ.
void TSymbolLayers_::Assign(const TSymbolLayers_ &Source)
{
    // Clear below would otherwise empty the very list that is about to be copied.
    if (&Source == this) return;
    Owner = Source.Owner;
    Clear();
    try {
        for (const auto &source : Source.FItems) {
            auto layer = CreateLayer(source->Kind);
            if (!layer) continue;
            layer->Assign(*source);
            // The copy belongs to this list, not to the source's.
            layer->Owner = this;
            FItems.push_back(std::move(layer));
        }
    } catch (...) {
        // The copy ends here; the layers copied so far stay.
        DebugLogException(QStringLiteral("TSymbolLayers_.Assign"));
    }
}

// Counts 4 bytes for the layer count and 8 for each record's kind and size. One solid area layer
// gives 4 + 8 + 8 = 20.
quint32 TSymbolLayers_::GetSize() const
{
    quint32 size = 4;
    for (const auto &item : FItems)
        size += 8 + item->GetSize();
    return size;
}

HRESULT TSymbolLayers_::ReadFromStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFrom(s);
}

HRESULT TSymbolLayers_::ReadFromIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return ReadFrom(s);
}

HRESULT TSymbolLayers_::WriteToStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return WriteTo(s);
}

HRESULT TSymbolLayers_::WriteToIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return WriteTo(s);
}

// Existing layers are kept and new ones are added behind them, so a caller that wants a fresh list
// calls Clear first. An exception ends the loop through SymGuard, and the layers read before it
// remain in the list.
HRESULT TSymbolLayers_::ReadFrom(TSymStream &Stream)
{
    return SymGuard([&] {
        // Every record takes at least its kind and size.
        const qint32 n = Stream.ReadCount(8);
        for (qint32 i = 0; i < n; ++i) {
            qint32 kind = 0;
            quint32 size = 0;
            ReadRecordHeader(Stream, kind, size);
            if (auto layer = CreateLayer(kind)) {
                // Any result other than S_OK drops the layer, which is freed with the unique_ptr.
                // The size from the header is not used for known kinds: the layer's payload reader
                // alone decides where the next record starts.
                if (layer->ReadFrom(Stream) == S_OK) FItems.push_back(std::move(layer));
            } else {
                // The size is all that is known about a foreign kind, and skipping by it lets the
                // records behind it still be read.
                Stream.Skip(size);
            }
        }
        return S_OK;
    });
}

// The count goes out first, and the loop continues after a layer's failure so that the later
// layers are still attempted. The result keeps the first code that is not S_OK.
HRESULT TSymbolLayers_::WriteTo(TSymStream &Stream)
{
    return SymGuard([&] {
        Stream.WriteInteger(Count());
        HRESULT result = S_OK;
        for (const auto &item : FItems) {
            const HRESULT hr = item->WriteTo(Stream);
            if (hr != S_OK && result == S_OK) result = hr;
        }
        return result;
    });
}

// Passes over children with another name, without a readable kind, or of a kind this list does not
// create. A layer that answers SYM_S_INCOMPLETE is dropped as well, because only S_OK lets it in.
HRESULT TSymbolLayers_::ReadFromXML(const TXmlNode &Node)
{
    if (!NumberConverter) return SYM_E_NO_CONVERTER;
    return SymGuard([&] {
        for (TXmlNode child = Node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.nodeName() != sLayer) continue;
            qint32 kind = -1;
            if (!XMLReadInteger(child, sKind, sMinusOne, kind)) continue;
            auto layer = CreateLayer(kind);
            if (!layer) continue;
            if (layer->ReadFromXML(child) == S_OK) FItems.push_back(std::move(layer));
        }
        return S_OK;
    });
}

void TSymbolLayers_::Scale(float Factor)
{
    for (const auto &item : FItems)
        item->Scale(Factor);
}

// One failed layer makes Result null, but the loop goes on, and the layers that succeeded stay
// appended to Node. A caller that needs all or nothing must remove Node's element itself, for
// example by running inside SymWriteXMLGuarded.
void TSymbolLayers_::WriteToXML(const TXmlOut &Node, TXmlOut &Result)
{
    Result = Node;
    try {
        for (const auto &item : FItems)
            if (item->WriteToXML(Node).isNull()) Result = TXmlOut();
    } catch (...) {
        Result = TXmlOut();
    }
}

// Adds the layers up rather than taking the largest: two solid line layers with pens 1 and 2 wide
// give 2 + 4 = 6. An empty list gives 0.
float TSymbolLayers_::GetExtentY() const
{
    float sum = 0;
    for (const auto &item : FItems)
        sum += item->GetExtentY();
    return sum;
}

float TSymbolLayers_::GetExtentX() const
{
    float sum = 0;
    for (const auto &item : FItems)
        sum += item->GetExtentX();
    return sum;
}

// ---------------------------------------------------------------------------------------------------------------
// Area layers

TAreaLayer_::TAreaLayer_(qint32 Kind, TAreaLayers_ *Owner)
    : TSymbolLayer_(Kind, Owner)
{
}

// Does nothing, for kinds without lengths such as the solid colour; kinds that hold a measured
// element override it.
void TAreaLayer_::Scale(float) { }

TAreaSolidLayer_::TAreaSolidLayer_(TAreaLayers_ *Owner)
    : TAreaLayer_(AREA_LAYER_SOLID, Owner)
{
}

// The base part is copied from any layer, the colours only when Source really is a solid area
// layer; otherwise they keep their values.
void TAreaSolidLayer_::Assign(const TSymbolLayer_ &Source)
{
    TAreaLayer_::Assign(Source);
    if (const auto *source = dynamic_cast<const TAreaSolidLayer_ *>(&Source)) {
        Color = source->Color;
        ColorEx = source->ColorEx;
    }
}

// Two 4-byte values, Color and ColorEx. It is fixed because WritePayload writes both whatever
// LibraryVersion says.
quint32 TAreaSolidLayer_::GetSize() const
{
    return 8;
}

HRESULT TAreaSolidLayer_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TAreaLayer_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    Color = Stream.ReadCardinal();
    // Streams older than SYM_VERSION_80005 hold only Color. Reading ColorEx from them would take 4
    // bytes of the next record; without it the field keeps its value, 0 in a new layer.
    if (LibraryVersion >= SYM_VERSION_80005) ColorEx = Stream.ReadCardinal();
    return S_OK;
}

HRESULT TAreaSolidLayer_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TAreaLayer_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteCardinal(Color);
    Stream.WriteCardinal(ColorEx);
    return S_OK;
}

HRESULT TAreaSolidLayer_::ReadXML(const TXmlNode &Node)
{
    XMLReadCardinal(Node, QStringLiteral("Color"), SymBlackText, Color);
    XMLReadCardinalBits(Node, QStringLiteral("ColorEx"), sZero, ColorEx);
    return S_OK;
}

TXmlOut TAreaSolidLayer_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TAreaLayer_::WriteXML(Parent);
    if (element.isNull()) return element;
    // Values left out here must be the ones ReadXML falls back to, so a change of either default
    // has to be made on both sides.
    if (Color != SymOpaqueBlack) XMLSetCardinal(element, QStringLiteral("Color"), Color);
    if (ColorEx != 0) XMLSetCardinal(element, QStringLiteral("ColorEx"), ColorEx);
    return element;
}

TAreaHatchLayer_::TAreaHatchLayer_(TAreaLayers_ *Owner)
    : TAreaLayer_(AREA_LAYER_HATCH, Owner)
    , Hatch(std::make_unique<THatchElement_>())
{
}

TAreaHatchLayer_::~TAreaHatchLayer_() = default;

void TAreaHatchLayer_::Assign(const TSymbolLayer_ &Source)
{
    TAreaLayer_::Assign(Source);
    if (const auto *source = dynamic_cast<const TAreaHatchLayer_ *>(&Source)) Hatch->Assign(*source->Hatch);
}

quint32 TAreaHatchLayer_::GetSize() const
{
    return Hatch->GetSize();
}

void TAreaHatchLayer_::Scale(float Factor)
{
    Hatch->Scale(Factor);
}

HRESULT TAreaHatchLayer_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TAreaLayer_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    return Hatch->ReadFrom(Stream);
}

HRESULT TAreaHatchLayer_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TAreaLayer_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    return Hatch->WriteTo(Stream);
}

// A missing "Hatch" child gives SYM_S_INCOMPLETE, and the list then discards the layer instead of
// keeping one with an empty hatch.
HRESULT TAreaHatchLayer_::ReadXML(const TXmlNode &Node)
{
    const TXmlNode child = FindChildNode(Node, QStringLiteral("Hatch"));
    if (child.isNull()) return SYM_S_INCOMPLETE;
    return Hatch->ReadFromXML(child);
}

TXmlOut TAreaHatchLayer_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TAreaLayer_::WriteXML(Parent);
    if (element.isNull()) return element;
    WriteChild(*Hatch, element, "hatch");
    return element;
}

TAreaTextureLayer_::TAreaTextureLayer_(TAreaLayers_ *Owner)
    : TAreaLayer_(AREA_LAYER_TEXTURE, Owner)
    , Texture(std::make_unique<TTextureElement_>())
{
}

TAreaTextureLayer_::~TAreaTextureLayer_() = default;

void TAreaTextureLayer_::Assign(const TSymbolLayer_ &Source)
{
    TAreaLayer_::Assign(Source);
    if (const auto *source = dynamic_cast<const TAreaTextureLayer_ *>(&Source)) Texture->Assign(*source->Texture);
}

quint32 TAreaTextureLayer_::GetSize() const
{
    return Texture->GetSize();
}

// The stored height of the texture rectangle; the texture's Angle does not enter into it.
float TAreaTextureLayer_::GetExtentY() const
{
    return Texture->SizeY;
}

float TAreaTextureLayer_::GetExtentX() const
{
    return Texture->SizeX;
}

void TAreaTextureLayer_::Scale(float Factor)
{
    Texture->Scale(Factor);
}

HRESULT TAreaTextureLayer_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TAreaLayer_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    // A texture that does not read fails the layer: what follows it in the stream cannot be trusted.
    return Texture->ReadFrom(Stream);
}

HRESULT TAreaTextureLayer_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TAreaLayer_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    return Texture->WriteTo(Stream);
}

// Unlike the hatch and line kinds, a missing child counts here as E_UNEXPECTED. The list treats
// both codes alike and drops the layer.
HRESULT TAreaTextureLayer_::ReadXML(const TXmlNode &Node)
{
    const TXmlNode child = FindChildNode(Node, QStringLiteral("Texture"));
    if (child.isNull()) return E_UNEXPECTED;
    return Texture->ReadFromXML(child);
}

TXmlOut TAreaTextureLayer_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TAreaLayer_::WriteXML(Parent);
    if (element.isNull()) return element;
    WriteChild(*Texture, element, "texture");
    return element;
}

// Takes over the pen made by the derived class, whose class must fit the Kind. The pen must not be
// null, as every method below uses it without a test.
TAreaLinesLayer_::TAreaLinesLayer_(qint32 Kind, TAreaLayers_ *Owner, std::unique_ptr<TSolidLineElement_> Pen)
    : TAreaLayer_(Kind, Owner)
    , Pen(std::move(Pen))
{
}

TAreaLinesLayer_::~TAreaLinesLayer_() = default;

void TAreaLinesLayer_::Assign(const TSymbolLayer_ &Source)
{
    TAreaLayer_::Assign(Source);
    if (const auto *source = dynamic_cast<const TAreaLinesLayer_ *>(&Source)) {
        Angle = source->Angle;
        Distance = source->Distance;
        Offset = source->Offset;
        Pen->Assign(*source->Pen);
    }
}

// Angle, Distance and Offset take 4 bytes each, and the pen follows them.
quint32 TAreaLinesLayer_::GetSize() const
{
    return 12 + Pen->GetSize();
}

// Covers two line periods: a pen 2 wide with Distance 3 gives (2 + 3) * 2 = 10. The X extent is
// the same, whatever the Angle.
float TAreaLinesLayer_::GetExtentY() const
{
    return (Pen->Width + Distance) * 2;
}

float TAreaLinesLayer_::GetExtentX() const
{
    return (Pen->Width + Distance) * 2;
}

// Lengths are scaled and Angle is not: at factor 2 a Distance of 3 becomes 6 while the direction
// stays.
void TAreaLinesLayer_::Scale(float Factor)
{
    Distance *= Factor;
    Offset *= Factor;
    Pen->Scale(Factor);
}

// The order Angle, Distance, Offset, pen must stay the same as in WritePayload, since the stream
// carries no field names.
HRESULT TAreaLinesLayer_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TAreaLayer_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    Angle = Stream.ReadSingle();
    Distance = Stream.ReadSingle();
    Offset = Stream.ReadSingle();
    return Pen->ReadFrom(Stream);
}

HRESULT TAreaLinesLayer_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TAreaLayer_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteSingle(Angle);
    Stream.WriteSingle(Distance);
    Stream.WriteSingle(Offset);
    return Pen->WriteTo(Stream);
}

// The three numbers are already set when a missing "LineElement" child ends the read, so after
// SYM_S_INCOMPLETE the layer is partly filled.
HRESULT TAreaLinesLayer_::ReadXML(const TXmlNode &Node)
{
    XMLReadSingle(Node, QStringLiteral("Angle"), sZero, Angle);
    XMLReadSingle(Node, QStringLiteral("Distance"), sZero, Distance);
    XMLReadSingle(Node, QStringLiteral("Offset"), sZero, Offset);
    const TXmlNode child = FindChildNode(Node, QStringLiteral("LineElement"));
    if (child.isNull()) return SYM_S_INCOMPLETE;
    return Pen->ReadFromXML(child);
}

TXmlOut TAreaLinesLayer_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TAreaLayer_::WriteXML(Parent);
    if (element.isNull()) return element;
    if (Angle != 0) XMLSetSingle(element, QStringLiteral("Angle"), Angle);
    if (Distance != 0) XMLSetSingle(element, QStringLiteral("Distance"), Distance);
    if (Offset != 0) XMLSetSingle(element, QStringLiteral("Offset"), Offset);
    WriteChild(*Pen, element, "pen");
    return element;
}

TAreaSolidLinesLayer_::TAreaSolidLinesLayer_(TAreaLayers_ *Owner)
    : TAreaLinesLayer_(AREA_LAYER_SOLIDLINES, Owner, std::make_unique<TSolidLineElement_>())
{
}

// The pen has to be a TCustomDashLineElement_, because DashPen casts to that class without a
// check.
TAreaDashLinesLayer_::TAreaDashLinesLayer_(TAreaLayers_ *Owner)
    : TAreaLinesLayer_(AREA_LAYER_DASHLINES, Owner, std::make_unique<TCustomDashLineElement_>())
{
}

// Null for an unknown kind is an expected answer: the binary reader then skips the record, and
// Assign and the XML reader pass over it. A new kind needs a case here, or its layers are lost on
// reading and copying.
std::unique_ptr<TAreaLayer_> CreateAreaLayer(qint32 Kind, TAreaLayers_ *Owner)
{
    switch (Kind) {
    case AREA_LAYER_SOLID:
        return std::make_unique<TAreaSolidLayer_>(Owner);
    case AREA_LAYER_HATCH:
        return std::make_unique<TAreaHatchLayer_>(Owner);
    case AREA_LAYER_TEXTURE:
        return std::make_unique<TAreaTextureLayer_>(Owner);
    case AREA_LAYER_SOLIDLINES:
        return std::make_unique<TAreaSolidLinesLayer_>(Owner);
    case AREA_LAYER_DASHLINES:
        return std::make_unique<TAreaDashLinesLayer_>(Owner);
    default:
        return nullptr;
    }
}

TAreaLayers_::TAreaLayers_(TSymbolCell_ *Owner)
    : TSymbolLayers_(Owner)
{
}

// The cast is unchecked. CreateLayer yields only area layers, but Add and Insert accept any
// TSymbolLayer_, so callers must put nothing but area layers into this list.
TAreaLayer_ *TAreaLayers_::GetLayer(qint32 Index) const
{
    return static_cast<TAreaLayer_ *>(TSymbolLayers_::GetLayer(Index));
}

std::unique_ptr<TSymbolLayer_> TAreaLayers_::CreateLayer(qint32 Kind)
{
    return CreateAreaLayer(Kind, this);
}

// ---------------------------------------------------------------------------------------------------------------
// Line layers

TLineLayer_::TLineLayer_(qint32 Kind, TLineLayers_ *Owner)
    : TSymbolLayer_(Kind, Owner)
{
}

QString TLineLayer_::ElementName() const
{
    return QStringLiteral("LineElement");
}

// Distance, SegmentDraw and the element are copied only from another line layer. Element() lets
// this one method serve pens and shapes alike, and the element's own Assign is given the source's
// element.
void TLineLayer_::Assign(const TSymbolLayer_ &Source)
{
    TSymbolLayer_::Assign(Source);
    if (const auto *source = dynamic_cast<const TLineLayer_ *>(&Source)) {
        Distance = source->Distance;
        SegmentDraw = source->SegmentDraw;
        Element().Assign(source->Element());
    }
}

// Four bytes each for Distance and SegmentDraw, then the element. The count holds for the layout
// WritePayload writes, not for older streams without SegmentDraw.
quint32 TLineLayer_::GetSize() const
{
    return 8 + Element().GetSize();
}

void TLineLayer_::Scale(float Factor)
{
    Distance *= Factor;
    Element().Scale(Factor);
}

HRESULT TLineLayer_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TSymbolLayer_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    Distance = Stream.ReadSingle();
    // Streams older than SYM_VERSION_80004 go straight from Distance to the element. Reading
    // SegmentDraw there would shift the element by 4 bytes.
    if (LibraryVersion >= SYM_VERSION_80004) SegmentDraw = Stream.ReadInteger();
    return Element().ReadFrom(Stream);
}

HRESULT TLineLayer_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSymbolLayer_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteSingle(Distance);
    Stream.WriteInteger(SegmentDraw);
    return Element().WriteTo(Stream);
}

// ElementName picks the child to look for, "Shape" for the shape layer and "LineElement" for the
// others. WriteXML does not use it: there the element names its own child, so the two names have
// to agree.
HRESULT TLineLayer_::ReadXML(const TXmlNode &Node)
{
    XMLReadSingle(Node, QStringLiteral("Distance"), sZero, Distance);
    XMLReadInteger(Node, QStringLiteral("SegmentDraw"), sZero, SegmentDraw);
    const TXmlNode child = FindChildNode(Node, ElementName());
    if (child.isNull()) return SYM_S_INCOMPLETE;
    return Element().ReadFromXML(child);
}

TXmlOut TLineLayer_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TSymbolLayer_::WriteXML(Parent);
    if (element.isNull()) return element;
    if (Distance != 0) XMLSetSingle(element, QStringLiteral("Distance"), Distance);
    if (SegmentDraw != 0) XMLSetInteger(element, QStringLiteral("SegmentDraw"), SegmentDraw);
    WriteChild(Element(), element, "element");
    return element;
}

TSolidLineLayer_::TSolidLineLayer_(TLineLayers_ *Owner)
    : TPenLineLayer_(LINE_LAYER_SOLID, Owner)
{
}

// Distance is not counted here, unlike in the dashed layer: a pen 1.5 wide gives 3 at any offset.
float TSolidLineLayer_::GetExtentY() const
{
    return 2.0f * LineElement->Width;
}

float TSolidLineLayer_::GetExtentX() const
{
    return 2.0f * LineElement->Width;
}

TCustomDashLineLayer_::TCustomDashLineLayer_(TLineLayers_ *Owner)
    : TPenLineLayer_(LINE_LAYER_DASH, Owner)
{
}

// The absolute value keeps an offset to the negative side from shrinking the extent: Distance -3
// with a pen 1 wide gives 3 + 2 = 5.
float TCustomDashLineLayer_::GetExtentY() const
{
    return std::fabs(Distance) + 2.0f * LineElement->Width;
}

float TCustomDashLineLayer_::GetExtentX() const
{
    return std::fabs(Distance) + 2.0f * LineElement->Width;
}

THatchLineLayer_::THatchLineLayer_(TLineLayers_ *Owner)
    : TPenLineLayer_(LINE_LAYER_HATCH, Owner)
{
}

THatchDashLineLayer_::THatchDashLineLayer_(TLineLayers_ *Owner)
    : TPenLineLayer_(LINE_LAYER_HATCHDASH, Owner)
{
}

TCompoundSolidLineLayer_::TCompoundSolidLineLayer_(TLineLayers_ *Owner)
    : TPenLineLayer_(LINE_LAYER_COMPOUND_SOLID, Owner)
{
}

TCompoundDashLineLayer_::TCompoundDashLineLayer_(TLineLayers_ *Owner)
    : TPenLineLayer_(LINE_LAYER_COMPOUND_DASH, Owner)
{
}

THatchCompoundLineLayer_::THatchCompoundLineLayer_(TLineLayers_ *Owner)
    : TPenLineLayer_(LINE_LAYER_HATCH_COMPOUND, Owner)
{
}

THatchDashCompoundLineLayer_::THatchDashCompoundLineLayer_(TLineLayers_ *Owner)
    : TPenLineLayer_(LINE_LAYER_HATCH_DASH_COMPOUND, Owner)
{
}

TShapeLineLayer_::TShapeLineLayer_(TLineLayers_ *Owner)
    : TLineLayer_(LINE_LAYER_SHAPE, Owner)
    , Shape(std::make_unique<TShapeDef_>())
{
}

TShapeLineLayer_::~TShapeLineLayer_() = default;

// Overrides the default "LineElement", under which ReadXML would not find the shape.
QString TShapeLineLayer_::ElementName() const
{
    return QStringLiteral("Shape");
}

// The kinds are not consecutive: the family is in the high byte, so the dashed compound pen is 1 *
// 256 + 2 = 258. Values between the families, such as 5 or 256, give null and are passed over by
// the list.
std::unique_ptr<TLineLayer_> CreateLineLayer(qint32 Kind, TLineLayers_ *Owner)
{
    switch (Kind) {
    case LINE_LAYER_SOLID:
        return std::make_unique<TSolidLineLayer_>(Owner);
    case LINE_LAYER_DASH:
        return std::make_unique<TCustomDashLineLayer_>(Owner);
    case LINE_LAYER_HATCH:
        return std::make_unique<THatchLineLayer_>(Owner);
    case LINE_LAYER_HATCHDASH:
        return std::make_unique<THatchDashLineLayer_>(Owner);
    case LINE_LAYER_COMPOUND_SOLID:
        return std::make_unique<TCompoundSolidLineLayer_>(Owner);
    case LINE_LAYER_COMPOUND_DASH:
        return std::make_unique<TCompoundDashLineLayer_>(Owner);
    case LINE_LAYER_HATCH_COMPOUND:
        return std::make_unique<THatchCompoundLineLayer_>(Owner);
    case LINE_LAYER_HATCH_DASH_COMPOUND:
        return std::make_unique<THatchDashCompoundLineLayer_>(Owner);
    case LINE_LAYER_SHAPE:
        return std::make_unique<TShapeLineLayer_>(Owner);
    default:
        return nullptr;
    }
}

TLineLayers_::TLineLayers_(TSymbolCell_ *Owner)
    : TSymbolLayers_(Owner)
{
}

// Relies on the list holding line layers only, since the cast does not check the class. An index
// outside the list is caught earlier, in the base GetLayer.
TLineLayer_ *TLineLayers_::GetLayer(qint32 Index) const
{
    return static_cast<TLineLayer_ *>(TSymbolLayers_::GetLayer(Index));
}

// Passes this list as Owner, so a layer is linked before it is read and before it is in the list;
// until then its GetIndex gives -1.
std::unique_ptr<TSymbolLayer_> TLineLayers_::CreateLayer(qint32 Kind)
{
    return CreateLineLayer(Kind, this);
}
