// Layers of line and area cells, and their lists.
//
// A line or area cell is drawn as a stack of layers (index 0 first). Every layer is a record of a polymorphic
// family: int32 Kind, uint32 payload size (GetSize), payload; in XML an element "Layer" with its "Kind". The layer
// list of a cell reads the kind and size itself, creates the class of a kind it knows and lets it read its payload,
// and skips the payload of a kind it does not know.
//
// Area layers: 1 solid colour, 2 hatch, 3 texture, 4 parallel solid lines, 5 parallel dashed lines.
// Line layers: 1 solid, 2 dashed, 3 hatched, 4 hatched dashed, 257 compound, 258 compound dashed, 259 hatched
// compound, 260 hatched dashed compound (each drawn with its pen), 513 a shape repeated along the line.
//
// Copies: a layer list's Assign makes layers of the source's kinds owned by this list; the list's own Owner is the
// source's until the cell that holds the copy relinks it (the cells do that in their Assign and ReattachOwners).
#pragma once

#include "symbolmodel/uSymObjects8Base.h"
#include "symbolmodel/uSymObjects8Data.h"
#include "symbolmodel/uSymObjects8Lines.h"
#include "symbolmodel/uSymObjects8Shapes.h"

#include <functional>
#include <memory>
#include <vector>

class TSymbolCell_;
class TSymbolLayers_;
class TAreaLayers_;
class TLineLayers_;

// Kinds of area layers.
constexpr qint32 AREA_LAYER_SOLID = 1;
constexpr qint32 AREA_LAYER_HATCH = 2;
constexpr qint32 AREA_LAYER_TEXTURE = 3;
constexpr qint32 AREA_LAYER_SOLIDLINES = 4;
constexpr qint32 AREA_LAYER_DASHLINES = 5;

// Kinds of line layers: the low byte is the pen style (1 solid, 2 dashed, 3 hatched, 4 hatched dashed), the high
// byte the family (0 single pen, 1 compound pen, 2 shape).
constexpr qint32 LINE_LAYER_SOLID = 1;
constexpr qint32 LINE_LAYER_DASH = 2;
constexpr qint32 LINE_LAYER_HATCH = 3;
constexpr qint32 LINE_LAYER_HATCHDASH = 4;
constexpr qint32 LINE_LAYER_COMPOUND_SOLID = 257;
constexpr qint32 LINE_LAYER_COMPOUND_DASH = 258;
constexpr qint32 LINE_LAYER_HATCH_COMPOUND = 259;
constexpr qint32 LINE_LAYER_HATCH_DASH_COMPOUND = 260;
constexpr qint32 LINE_LAYER_SHAPE = 513;

// Runs Write, which appends one element to Parent and returns it; an exception gives a null element and removes what
// Write had appended. The XML writers of layers, cells, symbols and lists run through it.
TXmlOut SymWriteXMLGuarded(const TXmlOut &Parent, const std::function<TXmlOut()> &Write);

// ---------------------------------------------------------------------------------------------------------------
// Base of every layer. Reads and writes return 0, E_UNEXPECTED after an exception, SYM_E_NO_CONVERTER for an XML
// read without number converter, SYM_S_INCOMPLETE when the layer's element lacks a required child.
class TSymbolLayer_ {
public:
    virtual ~TSymbolLayer_();
    TSymbolLayer_(const TSymbolLayer_ &) = delete;
    TSymbolLayer_ &operator=(const TSymbolLayer_ &) = delete;

    const qint32 Kind;
    TSymbolLayers_ *Owner; // the list that holds the layer, not owned
    qint32 PreviewInvalid = 0; // non-zero: the editor redraws the layer's preview
    qint32 PreviewImage = 0; // 1-based index in the editor's image list, 0 none

    // Position in Owner; -1 without an owner or when Owner does not hold the layer.
    qint32 GetIndex() const;

    // Copies Owner and, when Source is of this class, every value and owned element.
    virtual void Assign(const TSymbolLayer_ &Source);
    // Bytes written after the record's kind and size.
    virtual quint32 GetSize() const;
    // The layer's extent in symbol units.
    virtual float GetExtentY() const;
    virtual float GetExtentX() const;
    virtual void Scale(float Factor) = 0;

    // The payload from the current position (the list has read the kind and size).
    HRESULT ReadFromStream(TFileStreamEx *Stream);
    HRESULT ReadFromIStream(IStream *Stream);
    // Node is the layer's "Layer" element.
    HRESULT ReadFromXML(const TXmlNode &Node);
    // Kind, size and payload in the newest layout.
    HRESULT WriteToStream(TFileStreamEx *Stream);
    HRESULT WriteToIStream(IStream *Stream);
    // Appends the "Layer" element to Parent; Node is null after a failure (and nothing stays appended).
    void WriteToXML(const TXmlOut &Parent, TXmlOut &Node);
    void WriteToXML(const QDomNode &Parent, QDomElement &Node)
    {
        TXmlOut out;
        WriteToXML(TXmlOut(Parent), out);
        Node = out;
    }
    TXmlOut WriteToXML(const TXmlOut &Parent);

    HRESULT ReadFrom(TSymStream &Stream);
    HRESULT WriteTo(TSymStream &Stream);

protected:
    TSymbolLayer_(qint32 Kind, TSymbolLayers_ *Owner);
    virtual HRESULT ReadPayload(TSymStream &Stream);
    virtual HRESULT WritePayload(TSymStream &Stream);
    virtual HRESULT ReadXML(const TXmlNode &Node);
    // The base creates the "Layer" element with "Kind"; kinds add to the element it returns.
    virtual TXmlOut WriteXML(const TXmlOut &Parent);
};

// The ordered, owning list of a cell's layers.
class TSymbolLayers_ {
public:
    explicit TSymbolLayers_(TSymbolCell_ *Owner);
    virtual ~TSymbolLayers_();
    TSymbolLayers_(const TSymbolLayers_ &) = delete;
    TSymbolLayers_ &operator=(const TSymbolLayers_ &) = delete;

    TSymbolCell_ *Owner; // the cell, not owned

    qint32 Count() const { return qint32(FItems.size()); }
    // Raises EListError for an index outside the list.
    TSymbolLayer_ *GetLayer(qint32 Index) const;
    TSymbolLayer_ *operator[](qint32 Index) const { return GetLayer(Index); }
    qint32 IndexOf(const TSymbolLayer_ *Layer) const;
    // Takes ownership; the layer's Owner becomes this list. Returns the index.
    qint32 Add(std::unique_ptr<TSymbolLayer_> Layer);
    void Insert(qint32 Index, std::unique_ptr<TSymbolLayer_> Layer);
    // Frees the layer.
    void Delete(qint32 Index);
    void Move(qint32 CurIndex, qint32 NewIndex);
    void Exchange(qint32 Index1, qint32 Index2);
    void Clear();
    // Removes and frees Layer: 0, 1 when the list does not hold it.
    HRESULT DeleteLayer(TSymbolLayer_ *Layer);

    void SetPreviewInvalid(qint32 Value);
    void SetPreviewImage(qint32 Value);
    // Every layer's Owner := this list.
    void RelinkLayers();

    // A new layer of a kind of this list owned by it, or null.
    virtual std::unique_ptr<TSymbolLayer_> CreateLayer(qint32 Kind) = 0;

    // Owner := Source's Owner; then the layers are replaced by copies of Source's layers of the kinds this list
    // knows, owned by this list.
    void Assign(const TSymbolLayers_ &Source);
    // The exact size of the binary form: 4 + for each layer 8 + its GetSize.
    quint32 GetSize() const;
    // The readers append to the layers there. A layer that fails to read is dropped; a kind this list does not
    // know is skipped by its size.
    HRESULT ReadFromStream(TFileStreamEx *Stream);
    HRESULT ReadFromIStream(IStream *Stream);
    // Node is the cell's element; its children named "Layer" are read.
    HRESULT ReadFromXML(const TXmlNode &Node);
    void Scale(float Factor);
    // int32 count, then every layer's record; the first failure of a layer is the result.
    HRESULT WriteToStream(TFileStreamEx *Stream);
    HRESULT WriteToIStream(IStream *Stream);
    // Every layer appends its "Layer" element to Node; Result is Node, null after a failure.
    void WriteToXML(const TXmlOut &Node, TXmlOut &Result);
    void WriteToXML(const QDomNode &Node, QDomNode &Result)
    {
        TXmlOut out;
        WriteToXML(TXmlOut(Node), out);
        Result = out.domNode();
    }
    // Sums over the layers (single precision).
    float GetExtentY() const;
    float GetExtentX() const;

    HRESULT ReadFrom(TSymStream &Stream);
    HRESULT WriteTo(TSymStream &Stream);

private:
    void CheckIndex(qint32 Index) const;
    std::vector<std::unique_ptr<TSymbolLayer_>> FItems;
};

// ---------------------------------------------------------------------------------------------------------------
// Area layers

class TAreaLayer_ : public TSymbolLayer_ {
public:
    void Scale(float Factor) override;

protected:
    TAreaLayer_(qint32 Kind, TAreaLayers_ *Owner);
};

class TAreaSolidLayer_ : public TAreaLayer_ {
public:
    explicit TAreaSolidLayer_(TAreaLayers_ *Owner);

    quint32 Color = 0; // ARGB; a new layer is fully transparent until the editor sets it
    quint32 ColorEx = 0;

    void Assign(const TSymbolLayer_ &Source) override;
    quint32 GetSize() const override; // 8

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class TAreaHatchLayer_ : public TAreaLayer_ {
public:
    explicit TAreaHatchLayer_(TAreaLayers_ *Owner);
    ~TAreaHatchLayer_() override;

    const std::unique_ptr<THatchElement_> Hatch; // never null

    void Assign(const TSymbolLayer_ &Source) override;
    quint32 GetSize() const override;
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class TAreaTextureLayer_ : public TAreaLayer_ {
public:
    explicit TAreaTextureLayer_(TAreaLayers_ *Owner);
    ~TAreaTextureLayer_() override;

    const std::unique_ptr<TTextureElement_> Texture; // never null

    void Assign(const TSymbolLayer_ &Source) override;
    quint32 GetSize() const override;
    float GetExtentY() const override; // Texture.SizeY
    float GetExtentX() const override; // Texture.SizeX
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// Parallel lines across the area, drawn with Pen.
class TAreaLinesLayer_ : public TAreaLayer_ {
public:
    ~TAreaLinesLayer_() override;

    float Angle = 0; // degrees, 0 horizontal; stored as given
    float Distance = 0; // spacing of neighbouring lines
    float Offset = 0; // shift of the family across the lines
    const std::unique_ptr<TSolidLineElement_> Pen; // never null

    void SetAngle(float Value) { Angle = Value; }

    void Assign(const TSymbolLayer_ &Source) override;
    quint32 GetSize() const override; // 12 + the pen's
    float GetExtentY() const override; // (Pen.Width + Distance) * 2
    float GetExtentX() const override;
    void Scale(float Factor) override;

protected:
    TAreaLinesLayer_(qint32 Kind, TAreaLayers_ *Owner, std::unique_ptr<TSolidLineElement_> Pen);
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class TAreaSolidLinesLayer_ : public TAreaLinesLayer_ {
public:
    explicit TAreaSolidLinesLayer_(TAreaLayers_ *Owner);
};

class TAreaDashLinesLayer_ : public TAreaLinesLayer_ {
public:
    explicit TAreaDashLinesLayer_(TAreaLayers_ *Owner);
    // The pen as what it is.
    TCustomDashLineElement_ *DashPen() const { return static_cast<TCustomDashLineElement_ *>(Pen.get()); }
};

// A new area layer of a known kind (1 to 5) owned by Owner, or null.
std::unique_ptr<TAreaLayer_> CreateAreaLayer(qint32 Kind, TAreaLayers_ *Owner);

class TAreaLayers_ : public TSymbolLayers_ {
public:
    explicit TAreaLayers_(TSymbolCell_ *Owner);
    TAreaLayer_ *GetLayer(qint32 Index) const;
    std::unique_ptr<TSymbolLayer_> CreateLayer(qint32 Kind) override;
};

// ---------------------------------------------------------------------------------------------------------------
// Line layers

// The common part of every line layer, Distance and SegmentDraw (from 80004 on), and the element the layer draws
// with.
class TLineLayer_ : public TSymbolLayer_ {
public:
    float Distance = 0; // offset from the line's axis
    qint32 SegmentDraw = 0; // kept and copied; not drawn with

    // The layer's element: its pen, or the shape of a shape layer. Never null.
    virtual TSymElement_ &Element() const = 0;
    // The pen of a pen layer; null for the shape layer.
    virtual TSimpleLineElement_ *GetPen() const { return nullptr; }

    void Assign(const TSymbolLayer_ &Source) override;
    quint32 GetSize() const override; // 8 + the element's
    void Scale(float Factor) override;

protected:
    TLineLayer_(qint32 Kind, TLineLayers_ *Owner);
    // The name of the element's XML child: "LineElement" or "Shape".
    virtual QString ElementName() const;
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// A line layer drawn with a pen of class TPen, held in LineElement.
template<class TPen> class TPenLineLayer_ : public TLineLayer_ {
public:
    const std::unique_ptr<TPen> LineElement; // never null

    TSymElement_ &Element() const override { return *LineElement; }
    TSimpleLineElement_ *GetPen() const override { return LineElement.get(); }

protected:
    TPenLineLayer_(qint32 Kind, TLineLayers_ *Owner)
        : TLineLayer_(Kind, Owner)
        , LineElement(std::make_unique<TPen>())
    {
    }
};

class TSolidLineLayer_ : public TPenLineLayer_<TSolidLineElement_> {
public:
    explicit TSolidLineLayer_(TLineLayers_ *Owner);
    float GetExtentY() const override; // 2 * pen width
    float GetExtentX() const override;
};

class TCustomDashLineLayer_ : public TPenLineLayer_<TCustomDashLineElement_> {
public:
    explicit TCustomDashLineLayer_(TLineLayers_ *Owner);
    float GetExtentY() const override; // |Distance| + 2 * pen width
    float GetExtentX() const override;
};

class THatchLineLayer_ : public TPenLineLayer_<THatchLineElement_> {
public:
    explicit THatchLineLayer_(TLineLayers_ *Owner);
};

class THatchDashLineLayer_ : public TPenLineLayer_<THatchDashLineElement_> {
public:
    explicit THatchDashLineLayer_(TLineLayers_ *Owner);
};

class TCompoundSolidLineLayer_ : public TPenLineLayer_<TCompoundLineElement_> {
public:
    explicit TCompoundSolidLineLayer_(TLineLayers_ *Owner);
};

class TCompoundDashLineLayer_ : public TPenLineLayer_<TCompoundDashLineElement_> {
public:
    explicit TCompoundDashLineLayer_(TLineLayers_ *Owner);
};

class THatchCompoundLineLayer_ : public TPenLineLayer_<THatchCompoundLineElement_> {
public:
    explicit THatchCompoundLineLayer_(TLineLayers_ *Owner);
};

class THatchDashCompoundLineLayer_ : public TPenLineLayer_<THatchDashCompoundLineElement_> {
public:
    explicit THatchDashCompoundLineLayer_(TLineLayers_ *Owner);
};

// A shape repeated along the line.
class TShapeLineLayer_ : public TLineLayer_ {
public:
    explicit TShapeLineLayer_(TLineLayers_ *Owner);
    ~TShapeLineLayer_() override;

    const std::unique_ptr<TShapeDef_> Shape; // never null

    TSymElement_ &Element() const override { return *Shape; }

protected:
    QString ElementName() const override;
};

// A new line layer of one of the nine kinds owned by Owner, or null.
std::unique_ptr<TLineLayer_> CreateLineLayer(qint32 Kind, TLineLayers_ *Owner);

class TLineLayers_ : public TSymbolLayers_ {
public:
    explicit TLineLayers_(TSymbolCell_ *Owner);
    TLineLayer_ *GetLayer(qint32 Index) const;
    std::unique_ptr<TSymbolLayer_> CreateLayer(qint32 Kind) override;
};
