// Vector shapes of the symbol model: borders and fills, the shape elements (line, rectangle, ellipse, arc,
// picture), the element list and the shape definition.
//
// The plane: x to the right, y downwards, lengths as singles in the owning cell's unit, angles in degrees from +x
// towards +y.
#pragma once

#include "foundation/uStringList.h"
#include "symbolmodel/uSymObjects8Base.h"
#include "symbolmodel/uSymObjects8Data.h"

#include <memory>
#include <vector>

class TShapeElement_;
class TShapeElements_;
class TShapeDef_;

// Kinds of borders and fills.
constexpr qint32 BORDER_KIND_SOLIDLINE = 1;
constexpr qint32 FILL_KIND_SOLID = 1;

// Kinds of shape elements.
constexpr qint32 SHAPE_KIND_LINE = 0;
constexpr qint32 SHAPE_KIND_RECT = 1;
constexpr qint32 SHAPE_KIND_ELLIPSE = 2;
constexpr qint32 SHAPE_KIND_ARC = 3;
constexpr qint32 SHAPE_KIND_PICTURE = 257;

// ---------------------------------------------------------------------------------------------------------------
// Borders and fills

// Outline of a shape element. Binary payload: LineEndCap, LineJoin, LineStartCap (in the place where older writers
// put the join a second time).
class TBorderDef_ : public TSymElement_ {
public:
    TBorderDef_(qint32 Kind, TShapeElement_ *Owner);
    const qint32 Kind;
    TShapeElement_ *const Owner;
    qint32 LineEndCap = 0;
    qint32 LineJoin = 0;
    qint32 LineStartCap = 0;

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override;
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    void WriteHeader(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class TBorderSolidLineDef_ : public TBorderDef_ {
public:
    explicit TBorderSolidLineDef_(TShapeElement_ *Owner);
    quint32 Color = 0xFF000000u; // ARGB
    quint32 ColorEx = 0;
    float Width = 0;

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override;
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// Inside of a shape element.
class TFillDef_ : public TSymElement_ {
public:
    TFillDef_(qint32 Kind, TShapeElement_ *Owner);
    const qint32 Kind;
    TShapeElement_ *const Owner;

    quint32 GetSize() const override;
    void Scale(float Factor) override;

protected:
    void WriteHeader(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class TFillSolidDef_ : public TFillDef_ {
public:
    explicit TFillSolidDef_(TShapeElement_ *Owner);
    quint32 Color = 0xFF000000u; // ARGB
    quint32 ColorEx = 0;

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override;
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// A border or fill of a known kind, or null.
std::unique_ptr<TBorderDef_> CreateBorderDef(qint32 Kind, TShapeElement_ *Owner);
std::unique_ptr<TFillDef_> CreateFillDef(qint32 Kind, TShapeElement_ *Owner);

// ---------------------------------------------------------------------------------------------------------------
// Shape elements

class TShapeElement_ : public TSymElement_ {
public:
    TShapeElement_(qint32 Kind, TShapeElements_ *Owner);
    ~TShapeElement_() override;

    quint32 AltColor = 0xFF000000u;
    quint32 AltColorEx = 0;
    std::unique_ptr<TBorderDef_> Border;
    std::unique_ptr<TFillDef_> Fill;
    const qint32 Kind;
    float MinHeight = 2;
    float MinWidth = 2;
    TShapeElements_ *const Owner;
    float RotateAngle = 0; // degrees
    float RotateX = 0;
    float RotateY = 0;

    void ClearBorder();
    void ClearFill();
    // A new solid border (flat caps, ColorEx 0) / solid fill in place of any earlier one.
    void SetSolidBorder(quint32 Color, float Width);
    void SetSolidFill(quint32 Color);

    // The base values, then a copy of Source's solid border and fill (or none).
    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override;
    void Scale(float Factor) override;

    // The extent of the geometry in symbol units.
    virtual void GetBounds(float &MinX, float &MinY, float &MaxX, float &MaxY) const = 0;
    // The rotation centre becomes the centre of the geometry.
    virtual void ResetRotationCenter() = 0;

    // P turned about (RotateX, RotateY) by RotateAngle degrees, offsets rounded to whole units.
    void RotatedPoint(float PX, float PY, float &X, float &Y) const;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    void WriteHeader(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// A polyline or polygon: vertex i is (X[i], Y[i]).
class TShapeLineElement_ : public TShapeElement_ {
public:
    explicit TShapeLineElement_(TShapeElements_ *Owner);
    bool Closed = false;
    std::vector<float> X;
    std::vector<float> Y;

    struct TVertex {
        float X = 0;
        float Y = 0;
    };
    qint32 GetVertexCount() const { return qint32(X.size()); }
    TVertex GetVertex(qint32 Index) const;
    void SetVertexCount(qint32 Count);
    // Grows the vertex list to Index + 1 when needed.
    void SetVertex(qint32 Index, const TVertex &Point);

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override;
    void Scale(float Factor) override;
    void GetBounds(float &MinX, float &MinY, float &MaxX, float &MaxY) const override;
    void ResetRotationCenter() override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// An axis-parallel rectangle centred on (X, Y), Width by Height before rotation.
class TShapeRectElement_ : public TShapeElement_ {
public:
    explicit TShapeRectElement_(TShapeElements_ *Owner);
    float Height = 0;
    float X = 0;
    float Y = 0;
    float Width = 0;

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override;
    void Scale(float Factor) override;
    // The box of the four corners of the centred rectangle, turned about the rotation centre.
    void GetBounds(float &MinX, float &MinY, float &MaxX, float &MaxY) const override;
    void ResetRotationCenter() override;

protected:
    TShapeRectElement_(qint32 Kind, TShapeElements_ *Owner);
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// What the ellipse and the arc share: the sector StartAngle..StartAngle+SweepAngle of the ellipse whose box of
// Width x Height is centred on (X, Y). Neither is the other: each keeps its own kind, defaults and records.
class TShapeSectorElement_ : public TShapeElement_ {
public:
    float Height = 0;
    float StartAngle;
    float SweepAngle;
    float X = 0;
    float Y = 0;
    float Width = 0;

    quint32 GetSize() const override; // the base's + 24
    void Scale(float Factor) override;
    // The box of the whole ellipse's bounding rectangle (centred on (X, Y)), turned about the rotation centre.
    void GetBounds(float &MinX, float &MinY, float &MaxX, float &MaxY) const override;
    void ResetRotationCenter() override;

protected:
    TShapeSectorElement_(qint32 Kind, TShapeElements_ *Owner, float StartAngle, float SweepAngle);
    void AssignSector(const TShapeSectorElement_ &Source);
    // Height, StartAngle, SweepAngle, X, Y, Width, as both records hold them.
    void ReadSector(TSymStream &Stream);
    void WriteSector(TSymStream &Stream) const;
    void ReadSectorXML(const TXmlNode &Node);
    void WriteSectorXML(TXmlOut &Element) const;
};

// A full ellipse (Closed) or a pie sector from StartAngle over SweepAngle.
class TShapeEllipseElement_ : public TShapeSectorElement_ {
public:
    explicit TShapeEllipseElement_(TShapeElements_ *Owner);
    bool Closed = true;

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// An open arc of the ellipse centred on (X, Y).
class TShapeArcElement_ : public TShapeSectorElement_ {
public:
    explicit TShapeArcElement_(TShapeElements_ *Owner);

    void Assign(const TSymElement_ &Source) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// A rectangle element with the bytes of a picture file.
class TShapePictureElement_ : public TShapeRectElement_ {
public:
    explicit TShapePictureElement_(TShapeElements_ *Owner);
    ~TShapePictureElement_() override;
    const std::unique_ptr<TDataElement_> Data; // never null
    qint32 ImageKind = 0;

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override;
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// A new element of a known kind owned by Owner, or null.
std::unique_ptr<TShapeElement_> CreateShapeElement(qint32 Kind, TShapeElements_ *Owner);

// ---------------------------------------------------------------------------------------------------------------
// The element list of a shape: owns its elements; item 0 is drawn first.
class TShapeElements_ {
public:
    explicit TShapeElements_(TShapeDef_ *Owner);
    ~TShapeElements_();
    TShapeElements_(const TShapeElements_ &) = delete;
    TShapeElements_ &operator=(const TShapeElements_ &) = delete;

    TShapeDef_ *const Owner;

    qint32 Count() const { return qint32(FItems.size()); }
    // Raises EListError for an index outside the list.
    TShapeElement_ *GetElement(qint32 Index) const;
    TShapeElement_ *operator[](qint32 Index) const { return GetElement(Index); }
    qint32 IndexOf(const TShapeElement_ *Element) const;
    // Takes ownership; returns the index.
    qint32 Add(std::unique_ptr<TShapeElement_> Element);
    void Insert(qint32 Index, std::unique_ptr<TShapeElement_> Element);
    // Frees the element.
    void Delete(qint32 Index);
    // Moves the item at CurIndex to NewIndex (drawing order).
    void Move(qint32 CurIndex, qint32 NewIndex);
    void Exchange(qint32 Index1, qint32 Index2);
    // Frees every element.
    void Clear();

    // Replaces the elements by copies of Source's (elements of unknown kinds are skipped).
    void Assign(const TShapeElements_ &Source);
    quint32 GetSize() const;
    // The readers append to the elements already there.
    HRESULT ReadFromStream(TFileStreamEx *Stream);
    HRESULT ReadFromIStream(IStream *Stream);
    HRESULT ReadFromXML(const TXmlNode &Node);
    void Scale(float Factor);
    HRESULT WriteToStream(TFileStreamEx *Stream);
    HRESULT WriteToIStream(IStream *Stream);
    // Every element appends its "Element" to Parent; Node is Parent, null after a failure.
    void WriteToXML(const TXmlOut &Parent, TXmlOut &Node);
    void WriteToXML(const QDomNode &Parent, QDomNode &Node)
    {
        TXmlOut out;
        WriteToXML(TXmlOut(Parent), out);
        Node = out.domNode();
    }

    HRESULT ReadFrom(TSymStream &Stream);
    HRESULT WriteTo(TSymStream &Stream);

private:
    void CheckIndex(qint32 Index) const;
    std::vector<std::unique_ptr<TShapeElement_>> FItems;
};

// A vector shape: the element list with the base point, frame and placement values and the alternative drawing.
// It has no record frame: its owner writes the payload in place.
class TShapeDef_ : public TSymElement_ {
public:
    TShapeDef_();
    ~TShapeDef_() override;

    quint32 AltColor = 0xFF000000u;
    quint32 AltColorEx = 0;
    bool AltDraw = true;
    float BaseX = 0;
    float BaseY = 0;
    qint32 Break = 0;
    float Distance = 5;
    const std::unique_ptr<TShapeElements_> Elements;
    float Height = 5;
    float MinHeight = 2;
    float MinWidth = 2;
    float Offset = 0;
    qint32 Position = 0;
    float Width = 5;

    // Copies of Source's elements in place of the own ones, then every other field.
    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override;
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};
