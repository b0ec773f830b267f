/*
 * Implements the drawable shapes of a symbol: a shape definition owns a list of elements (line,
 * rectangle, ellipse, arc, picture), and an element may own a border and a fill. Loading and
 * saving run top down, from the definition to the list to the elements to their border and fill,
 * in a binary form and in an XML form, and a class handles its base part before its own. In the
 * binary form an element, border or fill is preceded by its kind and size; a factory turns the
 * kind into an object, and the size lets a reader pass over a kind it does not know. So the size,
 * write and read methods of a class must agree byte for byte. LibraryVersion decides which later
 * fields a reader expects.
 */
#include "symbolmodel/uSymObjects8Shapes.h"

#include "platform/uPlatformLog.h"
#include "symbolmodel/uSymLinePayload.h"

#include "foundation/uDOMUtils.h"
#include "foundation/uStringList.h"
#include "symbolmodel/uSymObjects8Texts.h"

#include <algorithm>
#include <cmath>

namespace {
// Default side length for a shape whose "Height" or "Width" attribute is missing.
const QString sFive = QStringLiteral("5");

// The "Closed" and "AltDraw" flags: written only as "0", read with the default "1".
void WriteFalseFlag(TXmlOut &Element, const QString &Name, bool Value)
{
    if (!Value) XMLSetText(Element, Name, sZero);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TBorderDef_

TBorderDef_::TBorderDef_(qint32 Kind, TShapeElement_ *Owner)
    : Kind(Kind)
    , Owner(Owner)
{
}

// Copies the caps and join if the source is a border too; Kind and Owner stay as the constructor
// set them, so a copied border still belongs to its own shape.
void TBorderDef_::Assign(const TSymElement_ &Source)
{
    TSymElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const TBorderDef_ *>(&Source)) CopyLineCaps(*this, *source);
}

// Must equal the bytes that WritePayload puts out, because WriteHeader stores this number and a
// reader that does not know the kind skips exactly that far. The 8 bytes of the header itself are
// not counted; the owning shape adds them.
quint32 TBorderDef_::GetSize() const
{
    return TSymElement_::GetSize() + SYM_LINE_CAPS_SIZE;
}

// Caps and join are style numbers, not lengths, so there is nothing to scale at this level.
void TBorderDef_::Scale(float) { }

// GetSize is virtual, so the header holds the full size of the derived border and not just that of
// the caps.
void TBorderDef_::WriteHeader(TSymStream &Stream)
{
    WriteRecordHeader(Stream, Kind, GetSize());
}

// Starts behind the record header: the owning shape has already read kind and size, since it needs
// the kind to choose the class.
HRESULT TBorderDef_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TSymElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    // The third value is the start cap. Files of older writers hold the join there a second time; their start cap
    // then reads as that value.
    ReadLineCaps(Stream, *this);
    return S_OK;
}

HRESULT TBorderDef_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSymElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    WriteLineCaps(Stream, *this);
    return S_OK;
}

// "Kind" is not read here, because TShapeElement_::ReadXML has used it to create this object.
// Missing caps or join read as 0.
HRESULT TBorderDef_::ReadXML(const TXmlNode &Node)
{
    ReadLineCapsXML(Node, *this, sZero);
    return S_OK;
}

// Creates the element and hands it back, so that a derived border adds its attributes to the same
// element. A null element means it could not be made, and derived classes pass it on without
// writing.
TXmlOut TBorderDef_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = XMLAppendElement(Parent, QStringLiteral("Border"));
    if (element.isNull()) return element;
    XMLSetInteger(element, QStringLiteral("Kind"), Kind);
    XMLSetInteger(element, QStringLiteral("LineEndCap"), LineEndCap);
    XMLSetInteger(element, QStringLiteral("LineJoin"), LineJoin);
    XMLSetInteger(element, QStringLiteral("LineStartCap"), LineStartCap);
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TBorderSolidLineDef_

TBorderSolidLineDef_::TBorderSolidLineDef_(TShapeElement_ *Owner)
    : TBorderDef_(BORDER_KIND_SOLIDLINE, Owner)
{
}

// A source that is some other kind of border gives its caps and join through the base call, while
// colour and width here keep their values.
void TBorderSolidLineDef_::Assign(const TSymElement_ &Source)
{
    TBorderDef_::Assign(Source);
    if (const auto *source = dynamic_cast<const TBorderSolidLineDef_ *>(&Source)) CopySolidLine(*this, *source);
}

quint32 TBorderSolidLineDef_::GetSize() const
{
    return TBorderDef_::GetSize() + SYM_SOLID_LINE_SIZE;
}

// The width is the one length of this border; colour, caps and join are independent of the scale.
void TBorderSolidLineDef_::Scale(float Factor)
{
    TBorderDef_::Scale(Factor);
    Width *= Factor;
}

HRESULT TBorderSolidLineDef_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TBorderDef_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    ReadSolidLine(Stream, *this);
    return S_OK;
}

HRESULT TBorderSolidLineDef_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TBorderDef_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    WriteSolidLine(Stream, *this);
    return S_OK;
}

// A missing "Color" falls back to SymWhiteText and a missing "Width" to 0. The writer puts both
// out unconditionally, so these defaults matter for XML from elsewhere.
HRESULT TBorderSolidLineDef_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TBorderDef_::ReadXML(Node);
    if (hr != S_OK) return hr;
    XMLReadCardinal(Node, QStringLiteral("Color"), SymWhiteText, Color);
    XMLReadSingle(Node, QStringLiteral("Width"), sZero, Width);
    // The writer stores this value as a signed integer, so its 32 bits are taken as they are:
    // 0xFF000000 is written as -16777216 and must come back as the same unsigned number.
    XMLReadIntegerBits(Node, QStringLiteral("ColorEx"), sZero, ColorEx);
    return S_OK;
}

TXmlOut TBorderSolidLineDef_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TBorderDef_::WriteXML(Parent);
    if (element.isNull()) return element;
    XMLSetCardinal(element, QStringLiteral("Color"), Color);
    XMLSetSingle(element, QStringLiteral("Width"), Width);
    if (ColorEx != 0) XMLSetInteger(element, QStringLiteral("ColorEx"), qint32(ColorEx));
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TFillDef_, TFillSolidDef_

TFillDef_::TFillDef_(qint32 Kind, TShapeElement_ *Owner)
    : Kind(Kind)
    , Owner(Owner)
{
}

// The base fill has no fields of its own; whatever a record holds comes from the derived class.
quint32 TFillDef_::GetSize() const
{
    return TSymElement_::GetSize();
}

void TFillDef_::Scale(float) { }

void TFillDef_::WriteHeader(TSymStream &Stream)
{
    WriteRecordHeader(Stream, Kind, GetSize());
}

// Nothing to read at this level: the owner has consumed "Kind" to pick the class. Derived fills
// still call this first, so that a field added here later reaches them.
HRESULT TFillDef_::ReadXML(const TXmlNode &)
{
    return S_OK;
}

// Works like the border's counterpart: it makes the element, and the derived fill completes it.
TXmlOut TFillDef_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = XMLAppendElement(Parent, QStringLiteral("Fill"));
    if (element.isNull()) return element;
    XMLSetInteger(element, QStringLiteral("Kind"), Kind);
    return element;
}

TFillSolidDef_::TFillSolidDef_(TShapeElement_ *Owner)
    : TFillDef_(FILL_KIND_SOLID, Owner)
{
}

void TFillSolidDef_::Assign(const TSymElement_ &Source)
{
    TFillDef_::Assign(Source);
    if (const auto *source = dynamic_cast<const TFillSolidDef_ *>(&Source)) {
        Color = source->Color;
        ColorEx = source->ColorEx;
    }
}

// The 8 bytes are Color and ColorEx, 4 each.
quint32 TFillSolidDef_::GetSize() const
{
    return TFillDef_::GetSize() + 8;
}

// Colours have no length, so the factor has no effect on a solid fill.
void TFillSolidDef_::Scale(float Factor)
{
    TFillDef_::Scale(Factor);
}

HRESULT TFillSolidDef_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TFillDef_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    Color = Stream.ReadCardinal();
    // Records from before SYM_VERSION_80005 end after Color. Reading 4 more bytes there would
    // swallow the start of the next field of the shape, so ColorEx keeps the value it had.
    if (LibraryVersion >= SYM_VERSION_80005) ColorEx = Stream.ReadCardinal();
    return S_OK;
}

// Writes the newest layout whatever LibraryVersion says. The data therefore reads back in step
// only with LibraryVersion at SYM_VERSION_80005 or above; below that, the 4 bytes of ColorEx would
// be left unread.
HRESULT TFillSolidDef_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TFillDef_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteCardinal(Color);
    Stream.WriteCardinal(ColorEx);
    return S_OK;
}

HRESULT TFillSolidDef_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TFillDef_::ReadXML(Node);
    if (hr != S_OK) return hr;
    XMLReadCardinal(Node, QStringLiteral("Color"), SymWhiteText, Color);
    XMLReadIntegerBits(Node, QStringLiteral("ColorEx"), sZero, ColorEx);
    return S_OK;
}

TXmlOut TFillSolidDef_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TFillDef_::WriteXML(Parent);
    if (element.isNull()) return element;
    XMLSetCardinal(element, QStringLiteral("Color"), Color);
    if (ColorEx != 0) XMLSetInteger(element, QStringLiteral("ColorEx"), qint32(ColorEx));
    return element;
}

// Returns null for a kind it does not know. The binary reader then skips the record by its size,
// and the XML reader ignores the node. A new border kind has to be added here and also in
// TShapeElement_::Assign, which creates its copy without this factory.
std::unique_ptr<TBorderDef_> CreateBorderDef(qint32 Kind, TShapeElement_ *Owner)
{
    if (Kind == BORDER_KIND_SOLIDLINE) return std::make_unique<TBorderSolidLineDef_>(Owner);
    return nullptr;
}

// Same contract as CreateBorderDef: null means an unknown kind, and TShapeElement_::Assign names
// the solid fill on its own.
std::unique_ptr<TFillDef_> CreateFillDef(qint32 Kind, TShapeElement_ *Owner)
{
    if (Kind == FILL_KIND_SOLID) return std::make_unique<TFillSolidDef_>(Owner);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// TShapeElement_

TShapeElement_::TShapeElement_(qint32 Kind, TShapeElements_ *Owner)
    : Kind(Kind)
    , Owner(Owner)
{
}

TShapeElement_::~TShapeElement_() = default;

// A null Border means the shape has no border: it is saved as flag 0 without a record, and the XML
// gets no "Border" child.
void TShapeElement_::ClearBorder()
{
    Border.reset();
}

void TShapeElement_::ClearFill()
{
    Fill.reset();
}

// Replaces the whole border object instead of changing the old one, so caps, join and ColorEx go
// back to the values of a new border. Pointers to the former border are invalid after the call.
void TShapeElement_::SetSolidBorder(quint32 Color, float Width)
{
    Border.reset();
    auto border = std::make_unique<TBorderSolidLineDef_>(this);
    border->Color = Color;
    border->Width = Width;
    Border = std::move(border);
}

// Replaces the fill object as SetSolidBorder does the border, so a ColorEx set on the former fill
// is gone.
void TShapeElement_::SetSolidFill(quint32 Color)
{
    Fill.reset();
    auto fill = std::make_unique<TFillSolidDef_>(this);
    fill->Color = Color;
    Fill = std::move(fill);
}

// Makes a deep copy: border and fill are created anew with this shape as their owner, since they
// are held by unique pointers and cannot be shared. Kind and Owner of the shape stay.
void TShapeElement_::Assign(const TSymElement_ &Source)
{
    TSymElement_::Assign(Source);
    const auto *source = dynamic_cast<const TShapeElement_ *>(&Source);
    // The self check matters because the code below resets Border and Fill before it reads them
    // from the source.
    if (!source || source == this) return;
    try {
        AltColor = source->AltColor;
        AltColorEx = source->AltColorEx;
        MinHeight = source->MinHeight;
        MinWidth = source->MinWidth;
        RotateAngle = source->RotateAngle;
        RotateX = source->RotateX;
        RotateY = source->RotateY;
        Border.reset();
        Fill.reset();
        // A source without a border leaves this shape without one, because the reset above has
        // already taken place. The kind is checked first so that the object created matches the
        // source's class.
        if (source->Border && source->Border->Kind == BORDER_KIND_SOLIDLINE) {
            auto border = std::make_unique<TBorderSolidLineDef_>(this);
            border->Assign(*source->Border);
            Border = std::move(border);
        }
        if (source->Fill && source->Fill->Kind == FILL_KIND_SOLID) {
            auto fill = std::make_unique<TFillSolidDef_>(this);
            fill->Assign(*source->Fill);
            Fill = std::move(fill);
        }
    } catch (...) {
        // Copying ends here; what was copied stays.
        DebugLogException(QStringLiteral("TShapeElement_.Assign"));
    }
}

quint32 TShapeElement_::GetSize() const
{
    quint32 size = TSymElement_::GetSize() + 12; // rotation
    size += 4; // border flag
    // The 8 bytes are the kind and size of the border's own record, which its GetSize leaves out.
    // A shape with neither border nor fill adds 12 + 4 + 4 + 16 = 36 bytes to the base size.
    if (Border) size += 8 + Border->GetSize();
    size += 4; // fill flag
    if (Fill) size += 8 + Fill->GetSize();
    size += 16; // AltColor, MinHeight, MinWidth, AltColorEx
    return size;
}

// The rotation centre is a point in the same units as the shape and must move with it; RotateAngle
// is an angle and stays. Derived shapes call this first and then scale their own coordinates.
void TShapeElement_::Scale(float Factor)
{
    if (Border) Border->Scale(Factor);
    if (Fill) Fill->Scale(Factor);
    MinHeight *= Factor;
    MinWidth *= Factor;
    RotateX *= Factor;
    RotateY *= Factor;
}

// Turns a point about (RotateX, RotateY). The angle handed on is RotateAngle plus a half turn, in
// radians: 0 gives pi, and 90 gives 270 degrees, about 4.712. The sum is worked out in long double
// and narrowed to float once at the end.
void TShapeElement_::RotatedPoint(float PX, float PY, float &X, float &Y) const
{
    const float delta = float((static_cast<long double>(RotateAngle) + 180) * M_PIl / 180);
    RotatePointRounded(X, Y, RotateX, RotateY, PX, PY, delta);
}

void TShapeElement_::WriteHeader(TSymStream &Stream)
{
    WriteRecordHeader(Stream, Kind, GetSize());
}

// Reads the part common to the shapes, in the order WritePayload uses; a derived class goes on
// from where this stops. It does not clear Border or Fill first, so it suits an element fresh from
// the factory.
HRESULT TShapeElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TSymElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    RotateAngle = Stream.ReadSingle();
    RotateX = Stream.ReadSingle();
    RotateY = Stream.ReadSingle();

    // Flag 1 announces a border record. With another value nothing follows, and the next integer
    // is already the fill flag.
    if (Stream.ReadInteger() == 1) {
        qint32 kind = 0;
        quint32 size = 0;
        ReadRecordHeader(Stream, kind, size);
        if (auto border = CreateBorderDef(kind, this)) {
            // For a known kind the border reads its own fields and the size in the header is not
            // consulted. A border that does not report S_OK is dropped, and the shape goes on
            // without it.
            if (border->ReadFrom(Stream) == S_OK) Border = std::move(border);
        } else {
            // Skipping by the stored size puts the stream at the fill flag, so a shape with an
            // unknown border kind can still load the rest.
            Stream.Skip(size);
        }
    }
    if (Stream.ReadInteger() == 1) {
        qint32 kind = 0;
        quint32 size = 0;
        ReadRecordHeader(Stream, kind, size);
        if (auto fill = CreateFillDef(kind, this)) {
            if (fill->ReadFrom(Stream) == S_OK) Fill = std::move(fill);
        } else {
            Stream.Skip(size);
        }
    }
    // These fields were added at the end of the common part. For older data nothing is read and
    // the constructor's values remain.
    if (LibraryVersion >= SYM_VERSION_80003) {
        AltColor = Stream.ReadCardinal();
        MinHeight = Stream.ReadSingle();
        MinWidth = Stream.ReadSingle();
    }
    // Stands apart from AltColor because it came with a later version: data from SYM_VERSION_80003
    // up to before SYM_VERSION_80005 has the three fields above but not this one.
    if (LibraryVersion >= SYM_VERSION_80005) AltColorEx = Stream.ReadCardinal();
    return S_OK;
}

HRESULT TShapeElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSymElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteSingle(RotateAngle);
    Stream.WriteSingle(RotateX);
    Stream.WriteSingle(RotateY);
    Stream.WriteInteger(Border ? 1 : 0);
    // The flag goes out before the record so that the reader knows whether to expect one. A
    // failing border or fill ends the payload here, and the code is handed up to the element list.
    if (Border && (hr = Border->WriteTo(Stream)) != S_OK) return hr;
    Stream.WriteInteger(Fill ? 1 : 0);
    if (Fill && (hr = Fill->WriteTo(Stream)) != S_OK) return hr;
    Stream.WriteCardinal(AltColor);
    Stream.WriteSingle(MinHeight);
    Stream.WriteSingle(MinWidth);
    Stream.WriteCardinal(AltColorEx);
    return S_OK;
}

// Border and fill are optional children. One whose "Kind" does not read, whose kind is unknown or
// whose content fails is left out, and the shape itself still loads: this method returns S_OK in
// each of these cases.
HRESULT TShapeElement_::ReadXML(const TXmlNode &Node)
{
    const TXmlNode borderNode = FindChildNode(Node, QStringLiteral("Border"));
    if (!borderNode.isNull()) {
        qint32 kind = -1;
        if (XMLReadInteger(borderNode, QStringLiteral("Kind"), sMinusOne, kind)) {
            if (auto border = CreateBorderDef(kind, this)) {
                if (border->ReadFromXML(borderNode) == S_OK) Border = std::move(border);
            }
        }
    }
    const TXmlNode fillNode = FindChildNode(Node, QStringLiteral("Fill"));
    if (!fillNode.isNull()) {
        qint32 kind = -1;
        if (XMLReadInteger(fillNode, QStringLiteral("Kind"), sMinusOne, kind)) {
            if (auto fill = CreateFillDef(kind, this)) {
                if (fill->ReadFromXML(fillNode) == S_OK) Fill = std::move(fill);
            }
        }
    }
    XMLReadSingle(Node, QStringLiteral("RotateAngle"), sZero, RotateAngle);
    XMLReadSingle(Node, QStringLiteral("RotateX"), sZero, RotateX);
    XMLReadSingle(Node, QStringLiteral("RotateY"), sZero, RotateY);
    // The defaults from here on mirror WriteXML, which leaves out an attribute equal to its
    // default. A MinHeight of 2, for example, is not written and comes back as 2 through sTwo.
    // Change a default on one side and files without the attribute change their meaning.
    XMLReadCardinal(Node, QStringLiteral("AltColor"), SymBlackText, AltColor);
    XMLReadSingle(Node, QStringLiteral("MinHeight"), sTwo, MinHeight);
    XMLReadSingle(Node, QStringLiteral("MinWidth"), sTwo, MinWidth);
    XMLReadCardinalBits(Node, QStringLiteral("AltColorEx"), sZero, AltColorEx);
    return S_OK;
}

// Creates the "Element" node that the derived shape then extends. "Kind" is written without a
// condition because TShapeElements_::ReadFromXML passes over an element whose kind it cannot use.
TXmlOut TShapeElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = XMLAppendElement(Parent, QStringLiteral("Element"));
    if (element.isNull()) return element;
    if (Border) Border->WriteToXML(element);
    if (Fill) Fill->WriteToXML(element);
    XMLSetInteger(element, QStringLiteral("Kind"), Kind);
    if (RotateAngle != 0) XMLSetSingle(element, QStringLiteral("RotateAngle"), RotateAngle);
    if (RotateX != 0) XMLSetSingle(element, QStringLiteral("RotateX"), RotateX);
    if (RotateY != 0) XMLSetSingle(element, QStringLiteral("RotateY"), RotateY);
    if (AltColor != SymOpaqueBlack) XMLSetCardinal(element, QStringLiteral("AltColor"), AltColor);
    if (MinHeight != 2) XMLSetSingle(element, QStringLiteral("MinHeight"), MinHeight);
    if (MinWidth != 2) XMLSetSingle(element, QStringLiteral("MinWidth"), MinWidth);
    if (AltColorEx != 0) XMLSetInteger(element, QStringLiteral("AltColorEx"), qint32(AltColorEx));
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TShapeLineElement_

TShapeLineElement_::TShapeLineElement_(TShapeElements_ *Owner)
    : TShapeElement_(SHAPE_KIND_LINE, Owner)
{
}

// X and Y are parallel arrays with one entry per vertex. An index outside them raises a list index
// error instead of returning a point.
TShapeLineElement_::TVertex TShapeLineElement_::GetVertex(qint32 Index) const
{
    if (Index < 0 || Index >= GetVertexCount()) RaiseListIndexError(Index);
    return TVertex {X[size_t(Index)], Y[size_t(Index)]};
}

// Resizes both arrays together, which keeps them parallel. Extra vertices start at (0, 0), surplus
// ones are cut from the end, and a negative count empties the line.
void TShapeLineElement_::SetVertexCount(qint32 Count)
{
    const size_t n = size_t(qMax(Count, 0));
    X.resize(n, 0.0f);
    Y.resize(n, 0.0f);
}

// Writing past the end lengthens the line: with 2 vertices, setting index 4 makes 5, and indexes 2
// and 3 lie at (0, 0). A negative index raises an error, because there is no place to grow to.
void TShapeLineElement_::SetVertex(qint32 Index, const TVertex &Point)
{
    if (Index < 0) RaiseListIndexError(Index);
    if (Index >= GetVertexCount()) SetVertexCount(Index + 1);
    X[size_t(Index)] = Point.X;
    Y[size_t(Index)] = Point.Y;
}

void TShapeLineElement_::Assign(const TSymElement_ &Source)
{
    TShapeElement_::Assign(Source);
    const auto *source = dynamic_cast<const TShapeLineElement_ *>(&Source);
    // Line data is taken from another line only; a source of a different shape class has already
    // given its common part through the base call.
    if (!source || source == this) return;
    try {
        Closed = source->Closed;
        X = source->X;
        Y = source->Y;
    } catch (...) {
        // A copy that fails keeps what was copied so far; copying an element is not a place to report it.
    }
}

// One byte for Closed, 4 for the vertex count and 8 per vertex: a line with 3 vertices adds 1 + 4
// + 24 = 29 bytes to the common part.
quint32 TShapeLineElement_::GetSize() const
{
    return TShapeElement_::GetSize() + 1 + 4 + 8 * quint32(X.size());
}

void TShapeLineElement_::Scale(float Factor)
{
    TShapeElement_::Scale(Factor);
    for (float &v : X)
        v *= Factor;
    for (float &v : Y)
        v *= Factor;
}

// Gives the box of the vertices as stored, without the rotation, unlike the box of a rectangle or
// a sector. A line without vertices leaves the starting values, so MinX is 3.4e38 and MaxX is
// -3.4e38; a caller has to expect a minimum above the maximum.
void TShapeLineElement_::GetBounds(float &MinX, float &MinY, float &MaxX, float &MaxY) const
{
    MinX = MinY = 3.4e38f;
    MaxX = MaxY = -3.4e38f;
    for (size_t i = 0; i < X.size(); ++i) {
        if (X[i] < MinX) MinX = X[i];
        if (X[i] > MaxX) MaxX = X[i];
        if (Y[i] < MinY) MinY = Y[i];
        if (Y[i] > MaxY) MaxY = Y[i];
    }
}

void TShapeLineElement_::ResetRotationCenter()
{
    // A line without vertices has no centre; its rotation centre stays where it is.
    if (X.empty()) return;
    float minX, minY, maxX, maxY;
    GetBounds(minX, minY, maxX, maxY);
    // The centre of the unrotated box: vertices (0, 0) and (10, 4) give the centre (5, 2).
    RotateX = minX + (maxX - minX) / 2;
    RotateY = minY + (maxY - minY) / 2;
}

HRESULT TShapeLineElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TShapeElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    Closed = Stream.ReadBoolean();
    // The vertices must fit in what remains before the arrays are made.
    const qint32 n = Stream.ReadCount(8);
    // Applies to the file form alone. A single vertex that comes through an IStream stays a line
    // of one vertex and takes the general path below.
    if (n == 1 && !Stream.IsIStream()) {
        // The file form keeps a single vertex as the first of two, the second at (0, 0).
        X.assign(2, 0.0f);
        Y.assign(2, 0.0f);
        X[0] = Stream.ReadSingle();
        Y[0] = Stream.ReadSingle();
        return S_OK;
    }
    // Replaces the former vertices and sets both arrays to the same length before the pairs are
    // filled in. A count of 0 gives an empty line.
    X.assign(size_t(n), 0.0f);
    Y.assign(size_t(n), 0.0f);
    for (size_t i = 0; i < size_t(n); ++i) {
        X[i] = Stream.ReadSingle();
        Y[i] = Stream.ReadSingle();
    }
    return S_OK;
}

// Coordinates go out as X, Y pairs, 8 bytes per vertex, which is the unit the reader hands to
// ReadCount.
HRESULT TShapeLineElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TShapeElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteBoolean(Closed);
    Stream.WriteInteger(GetVertexCount());
    for (size_t i = 0; i < X.size(); ++i) {
        Stream.WriteSingle(X[i]);
        Stream.WriteSingle(Y[i]);
    }
    return S_OK;
}

HRESULT TShapeLineElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TShapeElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    qint32 closed = 0;
    // A missing attribute means closed, since the writer leaves it out for a closed line. A value
    // that does not read as an integer makes the line open, whatever Closed was before.
    Closed = XMLReadInteger(Node, QStringLiteral("Closed"), QStringLiteral("1"), closed) && closed != 0;
    // Counts the vertices that could be read, not the nodes met. Of three "Vertex" nodes with an
    // unreadable middle one, the first and third become vertices 0 and 1, without a gap.
    size_t accepted = 0;
    for (TXmlNode child = Node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.nodeName() != QLatin1String("Vertex")) continue;
        float x = 0, y = 0;
        if (!XMLReadSingle(child, QStringLiteral("X"), sZero, x)
            || !XMLReadSingle(child, QStringLiteral("Y"), sZero, y))
            continue;
        ++accepted;
        // The first accepted vertex cuts both arrays to length 1, so vertices from before the read
        // do not mix with the new ones. If no vertex is accepted, the arrays are left as they
        // were.
        X.resize(accepted, 0.0f);
        Y.resize(accepted, 0.0f);
        X[accepted - 1] = x;
        Y[accepted - 1] = y;
    }
    return S_OK;
}

TXmlOut TShapeLineElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TShapeElement_::WriteXML(Parent);
    if (element.isNull()) return element;
    WriteFalseFlag(element, QStringLiteral("Closed"), Closed);
    // The order of the "Vertex" nodes is the order of the points along the line; no index or count
    // is stored with them.
    for (size_t i = 0; i < X.size(); ++i) {
        TXmlOut vertex = XMLAppendElement(element, QStringLiteral("Vertex"));
        XMLSetSingle(vertex, QStringLiteral("X"), X[i]);
        XMLSetSingle(vertex, QStringLiteral("Y"), Y[i]);
    }
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TShapeRectElement_

namespace {
// The box of the four corners of a rectangle centred on (CX, CY), turned with the element's rotation.
void CentredBoxBounds(const TShapeElement_ &E, float CX, float CY, float W, float H, float &MinX, float &MinY,
                      float &MaxX, float &MaxY)
{
    // The given point is the centre, so half the size goes to either side: CX 10 and W 4 give 8 to
    // 12.
    const float x0 = CX - W / 2, x1 = CX + W / 2;
    const float y0 = CY - H / 2, y1 = CY + H / 2;
    // Without rotation the two x and y values already are the edges. Minimum and maximum are still
    // taken, since a negative size swaps them: W -4 gives x0 12 and x1 8.
    if (E.RotateAngle == 0) {
        MinX = std::min(x0, x1);
        MaxX = std::max(x0, x1);
        MinY = std::min(y0, y1);
        MaxY = std::max(y0, y1);
        return;
    }
    // The corners are turned about the element's rotation centre, which need not be (CX, CY), so
    // the result can be shifted as well as resized. A box 4 wide and 2 high, turned by 90 degrees
    // about its own centre, comes out about 2 wide and 4 high.
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    MinX = MinY = 3.4e38f;
    MaxX = MaxY = -3.4e38f;
    for (const auto &c : corners) {
        float x = 0, y = 0;
        E.RotatedPoint(c[0], c[1], x, y);
        MinX = std::min(MinX, x);
        MaxX = std::max(MaxX, x);
        MinY = std::min(MinY, y);
        MaxY = std::max(MaxY, y);
    }
}
} // namespace

TShapeRectElement_::TShapeRectElement_(TShapeElements_ *Owner)
    : TShapeElement_(SHAPE_KIND_RECT, Owner)
{
}

// For shapes that are a rectangle with more data, such as the picture, which pass their own kind
// so that their records are told apart from plain rectangles.
TShapeRectElement_::TShapeRectElement_(qint32 Kind, TShapeElements_ *Owner)
    : TShapeElement_(Kind, Owner)
{
}

// A picture is also accepted as source, since it derives from the rectangle, and gives its
// position and size.
void TShapeRectElement_::Assign(const TSymElement_ &Source)
{
    TShapeElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const TShapeRectElement_ *>(&Source)) {
        Height = source->Height;
        X = source->X;
        Y = source->Y;
        Width = source->Width;
    }
}

quint32 TShapeRectElement_::GetSize() const
{
    return TShapeElement_::GetSize() + 16;
}

// X and Y are the centre and scale like the sides, so the rectangle keeps its place relative to
// the rest of the symbol.
void TShapeRectElement_::Scale(float Factor)
{
    TShapeElement_::Scale(Factor);
    Height *= Factor;
    X *= Factor;
    Y *= Factor;
    Width *= Factor;
}

void TShapeRectElement_::GetBounds(float &MinX, float &MinY, float &MaxX, float &MaxY) const
{
    CentredBoxBounds(*this, X, Y, Width, Height, MinX, MinY, MaxX, MaxY);
}

void TShapeRectElement_::ResetRotationCenter()
{
    RotateX = X;
    RotateY = Y;
}

// The field order Height, X, Y, Width is part of the binary layout. The fields all have 4 bytes,
// so a swapped order would still read without an error but give a wrong rectangle.
HRESULT TShapeRectElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TShapeElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    Height = Stream.ReadSingle();
    X = Stream.ReadSingle();
    Y = Stream.ReadSingle();
    Width = Stream.ReadSingle();
    return S_OK;
}

HRESULT TShapeRectElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TShapeElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteSingle(Height);
    Stream.WriteSingle(X);
    Stream.WriteSingle(Y);
    Stream.WriteSingle(Width);
    return S_OK;
}

HRESULT TShapeRectElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TShapeElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    XMLReadSingle(Node, QStringLiteral("Height"), sZero, Height);
    XMLReadSingle(Node, QStringLiteral("Width"), sZero, Width);
    XMLReadSingle(Node, QStringLiteral("X"), sZero, X);
    XMLReadSingle(Node, QStringLiteral("Y"), sZero, Y);
    return S_OK;
}

TXmlOut TShapeRectElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TShapeElement_::WriteXML(Parent);
    if (element.isNull()) return element;
    XMLSetSingle(element, QStringLiteral("Height"), Height);
    XMLSetSingle(element, QStringLiteral("Width"), Width);
    XMLSetSingle(element, QStringLiteral("X"), X);
    XMLSetSingle(element, QStringLiteral("Y"), Y);
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TShapeSectorElement_

TShapeSectorElement_::TShapeSectorElement_(qint32 Kind, TShapeElements_ *Owner, float StartAngle, float SweepAngle)
    : TShapeElement_(Kind, Owner)
    , StartAngle(StartAngle)
    , SweepAngle(SweepAngle)
{
}

// Holds the part that ellipse and arc share. Both call it after their own type check, so an arc
// does not take over the values of an ellipse, nor the other way round.
void TShapeSectorElement_::AssignSector(const TShapeSectorElement_ &Source)
{
    Height = Source.Height;
    StartAngle = Source.StartAngle;
    SweepAngle = Source.SweepAngle;
    X = Source.X;
    Y = Source.Y;
    Width = Source.Width;
}

// Six singles of 4 bytes. The arc uses this size as it is; the ellipse adds its flag.
quint32 TShapeSectorElement_::GetSize() const
{
    return TShapeElement_::GetSize() + 24;
}

// The two angles are left alone: scaling changes the size of a sector but not how far round it
// goes.
void TShapeSectorElement_::Scale(float Factor)
{
    TShapeElement_::Scale(Factor);
    Height *= Factor;
    X *= Factor;
    Y *= Factor;
    Width *= Factor;
}

// Uses the box of the full ellipse and does not narrow it to the sweep. An unrotated arc of 10 by
// 10 about (0, 0) gives -5 to 5 both ways, even with a sweep of 180.
void TShapeSectorElement_::GetBounds(float &MinX, float &MinY, float &MaxX, float &MaxY) const
{
    CentredBoxBounds(*this, X, Y, Width, Height, MinX, MinY, MaxX, MaxY);
}

void TShapeSectorElement_::ResetRotationCenter()
{
    RotateX = X;
    RotateY = Y;
}

void TShapeSectorElement_::ReadSector(TSymStream &Stream)
{
    Height = Stream.ReadSingle();
    StartAngle = Stream.ReadSingle();
    SweepAngle = Stream.ReadSingle();
    X = Stream.ReadSingle();
    Y = Stream.ReadSingle();
    Width = Stream.ReadSingle();
}

void TShapeSectorElement_::WriteSector(TSymStream &Stream) const
{
    Stream.WriteSingle(Height);
    Stream.WriteSingle(StartAngle);
    Stream.WriteSingle(SweepAngle);
    Stream.WriteSingle(X);
    Stream.WriteSingle(Y);
    Stream.WriteSingle(Width);
}

// Missing angles read as 0, not as the constructor's values such as 270 for the sweep of an
// ellipse. That is why the writer puts out "SweepAngle" without a condition.
void TShapeSectorElement_::ReadSectorXML(const TXmlNode &Node)
{
    XMLReadSingle(Node, QStringLiteral("Height"), sZero, Height);
    XMLReadSingle(Node, QStringLiteral("X"), sZero, X);
    XMLReadSingle(Node, QStringLiteral("Y"), sZero, Y);
    XMLReadSingle(Node, QStringLiteral("Width"), sZero, Width);
    XMLReadSingle(Node, QStringLiteral("StartAngle"), sZero, StartAngle);
    XMLReadSingle(Node, QStringLiteral("SweepAngle"), sZero, SweepAngle);
}

void TShapeSectorElement_::WriteSectorXML(TXmlOut &Element) const
{
    XMLSetSingle(Element, QStringLiteral("Height"), Height);
    XMLSetSingle(Element, QStringLiteral("Width"), Width);
    XMLSetSingle(Element, QStringLiteral("X"), X);
    XMLSetSingle(Element, QStringLiteral("Y"), Y);
    // May be left out at 0 because the reader's default is 0. This holds for an arc as well,
    // although a new arc starts at 180: reading sets the value to 0 explicitly.
    if (StartAngle != 0) XMLSetSingle(Element, QStringLiteral("StartAngle"), StartAngle);
    XMLSetSingle(Element, QStringLiteral("SweepAngle"), SweepAngle);
}

// ---------------------------------------------------------------------------------------------------------------
// TShapeEllipseElement_

TShapeEllipseElement_::TShapeEllipseElement_(TShapeElements_ *Owner)
    : TShapeSectorElement_(SHAPE_KIND_ELLIPSE, Owner, 0, 270)
{
}

// Calls the common shape part and AssignSector separately, so that the sector values are copied
// only after the cast has shown the source to be an ellipse.
void TShapeEllipseElement_::Assign(const TSymElement_ &Source)
{
    TShapeElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const TShapeEllipseElement_ *>(&Source)) {
        Closed = source->Closed;
        AssignSector(*source);
    }
}

// The extra byte is the Closed flag.
quint32 TShapeEllipseElement_::GetSize() const
{
    return TShapeSectorElement_::GetSize() + 1;
}

HRESULT TShapeEllipseElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TShapeElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    // Closed comes before the six sector values in the stream. Read in the other order, the values
    // would be off by one byte.
    Closed = Stream.ReadBoolean();
    ReadSector(Stream);
    return S_OK;
}

HRESULT TShapeEllipseElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TShapeElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteBoolean(Closed);
    WriteSector(Stream);
    return S_OK;
}

HRESULT TShapeEllipseElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TShapeElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    qint32 closed = 0;
    // Same rule as for a line: a missing attribute means closed, an unreadable one means open.
    Closed = XMLReadInteger(Node, QStringLiteral("Closed"), QStringLiteral("1"), closed) && closed != 0;
    ReadSectorXML(Node);
    return S_OK;
}

TXmlOut TShapeEllipseElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TShapeElement_::WriteXML(Parent);
    if (element.isNull()) return element;
    WriteSectorXML(element);
    WriteFalseFlag(element, QStringLiteral("Closed"), Closed);
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TShapeArcElement_

TShapeArcElement_::TShapeArcElement_(TShapeElements_ *Owner)
    : TShapeSectorElement_(SHAPE_KIND_ARC, Owner, 180, 180)
{
}

void TShapeArcElement_::Assign(const TSymElement_ &Source)
{
    TShapeElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const TShapeArcElement_ *>(&Source))
        AssignSector(*source);
}

// An arc has no Closed flag, so its sector values follow the common part directly; this is the one
// difference from the layout of an ellipse.
HRESULT TShapeArcElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TShapeElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    ReadSector(Stream);
    return S_OK;
}

HRESULT TShapeArcElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TShapeElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    WriteSector(Stream);
    return S_OK;
}

HRESULT TShapeArcElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TShapeElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    ReadSectorXML(Node);
    return S_OK;
}

TXmlOut TShapeArcElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TShapeElement_::WriteXML(Parent);
    if (element.isNull()) return element;
    WriteSectorXML(element);
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TShapePictureElement_

TShapePictureElement_::TShapePictureElement_(TShapeElements_ *Owner)
    : TShapeRectElement_(SHAPE_KIND_PICTURE, Owner)
    , Data(std::make_unique<TDataElement_>())
{
}

TShapePictureElement_::~TShapePictureElement_() = default;

// Data exists from construction on, so the content is copied into the object already there and the
// two pictures own separate copies.
void TShapePictureElement_::Assign(const TSymElement_ &Source)
{
    TShapeRectElement_::Assign(Source);
    if (const auto *source = dynamic_cast<const TShapePictureElement_ *>(&Source)) {
        if (source == this) return;
        Data->Assign(*source->Data);
        ImageKind = source->ImageKind;
    }
}

// The data block is counted without 8 extra bytes, since it has no kind and size in front, unlike
// a border or fill. The last 4 bytes are ImageKind.
quint32 TShapePictureElement_::GetSize() const
{
    return TShapeRectElement_::GetSize() + Data->GetSize() + 4;
}

// Changes the rectangle the picture is placed in; the image data itself is not touched.
void TShapePictureElement_::Scale(float Factor)
{
    TShapeRectElement_::Scale(Factor);
}

HRESULT TShapePictureElement_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TShapeRectElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    hr = Data->ReadFrom(Stream);
    // ImageKind lies behind the data, so it cannot be located if the data fails. The failure goes
    // up to the element list, which drops the picture.
    if (hr != S_OK) return hr;
    ImageKind = Stream.ReadInteger();
    return S_OK;
}

HRESULT TShapePictureElement_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TShapeRectElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    hr = Data->WriteTo(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteInteger(ImageKind);
    return S_OK;
}

HRESULT TShapePictureElement_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TShapeRectElement_::ReadXML(Node);
    if (hr != S_OK) return hr;
    qint32 kind = -1;
    // Without a usable image kind, or without a "Data" child below, the picture is kept with its
    // position and size, because the result is S_OK. A "Data" child that is there but fails gives
    // its own result, and the list then drops the element.
    if (!XMLReadInteger(Node, QStringLiteral("ImageKind"), sMinusOne, kind) || kind <= -1) return S_OK;
    const TXmlNode data = FindChildNode(Node, QStringLiteral("Data"));
    if (data.isNull()) return S_OK;
    ImageKind = kind;
    return Data->ReadFromXML(data);
}

TXmlOut TShapePictureElement_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TShapeRectElement_::WriteXML(Parent);
    if (element.isNull()) return element;
    XMLSetInteger(element, QStringLiteral("ImageKind"), ImageKind);
    // The data is the content of a picture, so its failure is raised as an exception instead of
    // being passed over. Once it reaches TShapeElements_::WriteToXML, that method reports the
    // whole list as failed.
    if (Data->WriteToXML(element).isNull())
        throw Exception(QStringLiteral("Cannot write the picture of a shape element"));
    return element;
}

// The one place where a kind number becomes a class; binary reading, XML reading and the copying
// of a list all go through it. A kind missing here is left out by all three, so a new shape class
// must be added.
std::unique_ptr<TShapeElement_> CreateShapeElement(qint32 Kind, TShapeElements_ *Owner)
{
    switch (Kind) {
    case SHAPE_KIND_LINE:
        return std::make_unique<TShapeLineElement_>(Owner);
    case SHAPE_KIND_RECT:
        return std::make_unique<TShapeRectElement_>(Owner);
    case SHAPE_KIND_ELLIPSE:
        return std::make_unique<TShapeEllipseElement_>(Owner);
    case SHAPE_KIND_ARC:
        return std::make_unique<TShapeArcElement_>(Owner);
    case SHAPE_KIND_PICTURE:
        return std::make_unique<TShapePictureElement_>(Owner);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TShapeElements_

TShapeElements_::TShapeElements_(TShapeDef_ *Owner)
    : Owner(Owner)
{
}

TShapeElements_::~TShapeElements_() = default;

void TShapeElements_::CheckIndex(qint32 Index) const
{
    SymList::CheckIndex(FItems, Index);
}

// Returns a plain pointer; the list remains the owner, and the pointer is dead once the element is
// deleted or the list cleared.
TShapeElement_ *TShapeElements_::GetElement(qint32 Index) const
{
    return SymList::Get(FItems, Index);
}

qint32 TShapeElements_::IndexOf(const TShapeElement_ *Element) const
{
    return SymList::IndexOf(FItems, Element);
}

// Takes over the element and returns its index. The element's Owner is not changed, so it should
// have been created with this list as owner.
qint32 TShapeElements_::Add(std::unique_ptr<TShapeElement_> Element)
{
    FItems.push_back(std::move(Element));
    return Count() - 1;
}

void TShapeElements_::Insert(qint32 Index, std::unique_ptr<TShapeElement_> Element)
{
    SymList::InsertAt(FItems, Index, std::move(Element));
}

void TShapeElements_::Delete(qint32 Index)
{
    SymList::Delete(FItems, Index);
}

void TShapeElements_::Move(qint32 CurIndex, qint32 NewIndex)
{
    SymList::Move(FItems, CurIndex, NewIndex);
}

void TShapeElements_::Exchange(qint32 Index1, qint32 Index2)
{
    SymList::Exchange(FItems, Index1, Index2);
}

void TShapeElements_::Clear()
{
    FItems.clear();
}

void TShapeElements_::Assign(const TShapeElements_ &Source)
{
    // Without this check, assigning a list to itself would clear it before anything is copied.
    if (&Source == this) return;
    Clear();
    for (const auto &item : Source.FItems) {
        // Elements are created anew for this list and then filled from the source, so both lists
        // own their own objects in the same order. An element of a kind the factory does not know
        // is left out.
        auto element = CreateShapeElement(item->Kind, this);
        if (!element) continue;
        element->Assign(*item);
        FItems.push_back(std::move(element));
    }
}

// 4 bytes for the count and 8 per element for its kind and size. Two elements of 60 and 40 bytes
// give 4 + 68 + 48 = 120.
quint32 TShapeElements_::GetSize() const
{
    quint32 size = 4;
    for (const auto &item : FItems)
        size += 8 + item->GetSize();
    return size;
}

// The adapter hides from the elements which stream they use; it lives for this call only. The
// choice still shows in one place: a line with a single vertex is read differently from the file
// form than from an IStream.
HRESULT TShapeElements_::ReadFromStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFrom(s);
}

HRESULT TShapeElements_::ReadFromIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return ReadFrom(s);
}

HRESULT TShapeElements_::WriteToStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return WriteTo(s);
}

HRESULT TShapeElements_::WriteToIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return WriteTo(s);
}

// Appends to the list and does not clear it, so a second read adds its elements behind those of
// the first.
HRESULT TShapeElements_::ReadFrom(TSymStream &Stream)
{
    return SymGuard([&] {
        // Every record takes at least its kind and size.
        const qint32 n = Stream.ReadCount(8);
        for (qint32 i = 0; i < n; ++i) {
            qint32 kind = 0;
            quint32 size = 0;
            ReadRecordHeader(Stream, kind, size);
            if (auto element = CreateShapeElement(kind, this)) {
                // An element that does not report S_OK is destroyed here and the loop goes on. The
                // result of the list stays S_OK, so Count() can be lower than the count in the
                // stream.
                if (element->ReadFrom(Stream) == S_OK) FItems.push_back(std::move(element));
            } else {
                Stream.Skip(size);
            }
        }
        return S_OK;
    });
}

HRESULT TShapeElements_::WriteTo(TSymStream &Stream)
{
    return SymGuard([&] {
        Stream.WriteInteger(Count());
        HRESULT result = S_OK;
        for (const auto &item : FItems) {
            const HRESULT hr = item->WriteTo(Stream);
            // A failing element does not end the loop. The first failure is remembered and
            // returned after the others have had their turn, so a later S_OK does not hide it.
            if (hr != S_OK && result == S_OK) result = hr;
        }
        return result;
    });
}

HRESULT TShapeElements_::ReadFromXML(const TXmlNode &Node)
{
    // Checked before a node is touched, so a missing converter is reported by its own code and not
    // as an empty list.
    if (!NumberConverter) return SYM_E_NO_CONVERTER;
    return SymGuard([&] {
        for (TXmlNode child = Node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            // The elements are direct children of the "Shape" node, next to whatever else it
            // holds, hence the filter by name.
            if (child.nodeName() != QLatin1String("Element")) continue;
            qint32 kind = -1;
            if (!XMLReadInteger(child, QStringLiteral("Kind"), sMinusOne, kind)) continue;
            auto element = CreateShapeElement(kind, this);
            if (!element) continue;
            // As in the binary form, an element that cannot be read is left out without making the
            // list fail.
            if (element->ReadFromXML(child) == S_OK) FItems.push_back(std::move(element));
        }
        return S_OK;
    });
}

void TShapeElements_::Scale(float Factor)
{
    for (const auto &item : FItems)
        item->Scale(Factor);
}

// Reports through Node: the parent on success, also for an empty list, and a null node after an
// exception. Elements written before the exception remain in the document, so the caller must not
// treat the parent as complete.
void TShapeElements_::WriteToXML(const TXmlOut &Parent, TXmlOut &Node)
{
    Node = Parent;
    try {
        for (const auto &item : FItems)
            item->WriteToXML(Parent);
    } catch (...) {
        Node = TXmlOut();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TShapeDef_

TShapeDef_::TShapeDef_()
    : Elements(std::make_unique<TShapeElements_>(this))
{
}

TShapeDef_::~TShapeDef_() = default;

void TShapeDef_::Assign(const TSymElement_ &Source)
{
    TSymElement_::Assign(Source);
    const auto *source = dynamic_cast<const TShapeDef_ *>(&Source);
    // Another shape definition is needed as source, and assigning to itself ends here before the
    // list is touched.
    if (!source || source == this) return;
    Elements->Assign(*source->Elements);
    AltColor = source->AltColor;
    AltColorEx = source->AltColorEx;
    AltDraw = source->AltDraw;
    BaseX = source->BaseX;
    BaseY = source->BaseY;
    Break = source->Break;
    Distance = source->Distance;
    Height = source->Height;
    MinHeight = source->MinHeight;
    MinWidth = source->MinWidth;
    Offset = source->Offset;
    Position = source->Position;
    Width = source->Width;
}

// With an empty element list, which takes 4 bytes for its count, a definition adds 4 + 32 + 1 + 16
// = 53 bytes to the base size.
quint32 TShapeDef_::GetSize() const
{
    // Elements, 8 values of 4 bytes, AltDraw (1 byte), AltColor, MinHeight, MinWidth, AltColorEx.
    return TSymElement_::GetSize() + Elements->GetSize() + 32 + 1 + 16;
}

// Break and Position are integers that do not depend on the scale and are left out; the elements
// scale by the same factor, so they keep their proportion to the shape.
void TShapeDef_::Scale(float Factor)
{
    BaseX *= Factor;
    BaseY *= Factor;
    Distance *= Factor;
    Elements->Scale(Factor);
    Height *= Factor;
    MinHeight *= Factor;
    MinWidth *= Factor;
    Offset *= Factor;
    Width *= Factor;
}

HRESULT TShapeDef_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TSymElement_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    // The element list comes first and has a variable length, so the fields after it can be found
    // only once it has been read through. A failure therefore ends the reading here.
    hr = Elements->ReadFrom(Stream);
    if (hr != S_OK) return hr;
    BaseX = Stream.ReadSingle();
    BaseY = Stream.ReadSingle();
    Break = Stream.ReadInteger();
    Distance = Stream.ReadSingle();
    Height = Stream.ReadSingle();
    Offset = Stream.ReadSingle();
    Position = Stream.ReadInteger();
    Width = Stream.ReadSingle();
    // Older data stops after Width; AltDraw and the fields after it then keep the values they had.
    if (LibraryVersion >= SYM_VERSION_80003) {
        AltDraw = Stream.ReadBoolean();
        AltColor = Stream.ReadCardinal();
        MinHeight = Stream.ReadSingle();
        MinWidth = Stream.ReadSingle();
    }
    if (LibraryVersion >= SYM_VERSION_80005) AltColorEx = Stream.ReadCardinal();
    return S_OK;
}

// Writes all fields in the newest layout regardless of LibraryVersion, as GetSize counts them.
HRESULT TShapeDef_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSymElement_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    hr = Elements->WriteTo(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteSingle(BaseX);
    Stream.WriteSingle(BaseY);
    Stream.WriteInteger(Break);
    Stream.WriteSingle(Distance);
    Stream.WriteSingle(Height);
    Stream.WriteSingle(Offset);
    Stream.WriteInteger(Position);
    Stream.WriteSingle(Width);
    Stream.WriteBoolean(AltDraw);
    Stream.WriteCardinal(AltColor);
    Stream.WriteSingle(MinHeight);
    Stream.WriteSingle(MinWidth);
    Stream.WriteCardinal(AltColorEx);
    return S_OK;
}

HRESULT TShapeDef_::ReadXML(const TXmlNode &Node)
{
    XMLReadSingle(Node, QStringLiteral("BaseX"), sZero, BaseX);
    XMLReadSingle(Node, QStringLiteral("BaseY"), sZero, BaseY);
    XMLReadSingle(Node, QStringLiteral("Distance"), sZero, Distance);
    // Missing sides read as 5, not as 0, which would leave the shape without an extent.
    XMLReadSingle(Node, QStringLiteral("Height"), sFive, Height);
    XMLReadSingle(Node, QStringLiteral("Width"), sFive, Width);
    XMLReadSingle(Node, QStringLiteral("Offset"), sZero, Offset);
    XMLReadInteger(Node, QStringLiteral("Position"), sZero, Position);
    XMLReadCardinal(Node, QStringLiteral("AltColor"), SymBlackText, AltColor);
    qint32 altDraw = 0;
    // An unreadable value leaves AltDraw unchanged, whereas an unreadable "Closed" on a line or
    // ellipse makes that flag false.
    if (XMLReadInteger(Node, QStringLiteral("AltDraw"), QStringLiteral("1"), altDraw)) AltDraw = altDraw != 0;
    XMLReadSingle(Node, QStringLiteral("MinHeight"), sTwo, MinHeight);
    XMLReadSingle(Node, QStringLiteral("MinWidth"), sTwo, MinWidth);
    XMLReadCardinalBits(Node, QStringLiteral("AltColorEx"), sZero, AltColorEx);
    // The elements hang directly below the same node as the attributes, and the list's result
    // becomes the result of the shape; without a number converter the shape therefore fails too.
    return Elements->ReadFromXML(Node);
}

TXmlOut TShapeDef_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = XMLAppendElement(Parent, QStringLiteral("Shape"));
    if (element.isNull()) return element;
    if (BaseX != 0) XMLSetSingle(element, QStringLiteral("BaseX"), BaseX);
    if (BaseY != 0) XMLSetSingle(element, QStringLiteral("BaseY"), BaseY);
    XMLSetSingle(element, QStringLiteral("Distance"), Distance);
    XMLSetSingle(element, QStringLiteral("Height"), Height);
    XMLSetSingle(element, QStringLiteral("Width"), Width);
    if (Offset != 0) XMLSetSingle(element, QStringLiteral("Offset"), Offset);
    if (Position != 0) XMLSetInteger(element, QStringLiteral("Position"), Position);
    // Optional attributes are left out at the value ReadXML falls back to, so these conditions and
    // the defaults there belong together.
    if (AltColor != SymOpaqueBlack) XMLSetCardinal(element, QStringLiteral("AltColor"), AltColor);
    WriteFalseFlag(element, QStringLiteral("AltDraw"), AltDraw);
    if (MinHeight != 2) XMLSetSingle(element, QStringLiteral("MinHeight"), MinHeight);
    if (MinWidth != 2) XMLSetSingle(element, QStringLiteral("MinWidth"), MinWidth);
    if (AltColorEx != 0) XMLSetInteger(element, QStringLiteral("AltColorEx"), qint32(AltColorEx));
    TXmlOut node;
    Elements->WriteToXML(element, node);
    // A null node means that writing an element failed. The exception keeps a "Shape" node that
    // holds just some of its elements from being returned as complete.
    if (node.isNull()) throw Exception(QStringLiteral("Cannot write the elements of a shape"));
    return element;
}
