// Hatches and pens of the symbol model.
//
// THatchElement_ is a hatch style drawn in a foreground colour over a background colour. The pens ("line
// elements") carry everything a stroke needs except the line itself:
//
//   TSimpleLineElement_                caps and join
//     TSolidLineElement_               + colour and width
//       TCustomDashLineElement_        + dash pattern, dash cap and offset
//         TCompoundDashLineElement_    + compound array (after the dash part)
//       TCompoundLineElement_          + compound array
//     THatchLineElement_               + owned hatch and width (the stroke is filled with the hatch)
//       THatchDashLineElement_         + dash part
//       THatchCompoundLineElement_     + compound array
//       THatchDashCompoundLineElement_ + compound array, then the dash part
//
// Every pen is one XML element "LineElement" to which each class adds its attributes and children. Pens have no
// record frame of their own: the layer that owns a pen writes its payload in place.
//
// Arrays: every form keeps any number of values, so that a pen survives each form alike: an odd number of dash
// values (the drawing repeats an odd pattern) and fewer than two compound values (the drawing then strokes without
// stripes). XML requires the array elements themselves: a dashed pen without "Dash" and a solid compound pen
// without "Compound" do not read (SYM_S_INCOMPLETE); a hatched compound pen without "Compound" has no stripes.
#pragma once

#include "symbolmodel/uSymObjects8Base.h"

#include <memory>
#include <vector>

// An array of singles owned by its element (dash patterns, compound arrays).
using TSingleArray_ = std::vector<float>;

// The result of an XML reader whose element lacks a required child or holds an unusable array; its owner drops it.
constexpr HRESULT SYM_S_INCOMPLETE = S_FALSE;

// Hatch styles the model gives new hatches.
constexpr qint32 HATCH_STYLE_HORIZONTAL = 0;
constexpr qint32 HATCH_STYLE_DARK_HORIZONTAL = 29;

// ---------------------------------------------------------------------------------------------------------------
class THatchElement_ : public TSymElement_ {
public:
    THatchElement_();

    quint32 BcgColor = 0xFFFFFFFFu; // background, ARGB
    quint32 BcgColorEx = 0;
    quint32 FrgColor = 0xFF000000u; // hatch lines, ARGB
    quint32 FrgColorEx = 0;
    qint32 Hatch = HATCH_STYLE_HORIZONTAL; // hatch style number, not range-checked

    qint32 GetHatch() const { return Hatch; }
    void SetHatch(qint32 Value) { Hatch = Value; }

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override; // 20
    void Scale(float Factor) override; // a hatch has no lengths

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// ---------------------------------------------------------------------------------------------------------------
// Caps (0 flat, 1 square, 2 round, 3 triangle, anchors as they are) and join (0 miter, 1 bevel, 2 round,
// 3 clipped miter), handed to the drawing unchecked.
class TSimpleLineElement_ : public TSymElement_ {
public:
    TSimpleLineElement_();

    qint32 LineEndCap = 0;
    qint32 LineJoin = 2;
    qint32 LineStartCap = 0;

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override; // 12
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    // Creates the "LineElement" element.
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class TSolidLineElement_ : public TSimpleLineElement_ {
public:
    TSolidLineElement_();

    quint32 Color = 0xFF000000u; // ARGB
    quint32 ColorEx = 0;
    float Width = 0; // in the cell's size units

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override; // 24
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class TCustomDashLineElement_ : public TSolidLineElement_ {
public:
    TCustomDashLineElement_();

    TSingleArray_ Dash; // dash, gap, dash, gap ... in the cell's size units
    qint32 DashCap = 0; // 0 flat, 2 round, 3 triangle
    float DashOffset = 0;

    qint32 GetDashCount() const { return qint32(Dash.size()); }
    // Keeps the leading values and fills new places with 0.0; a negative count empties the pattern.
    void SetDashCount(qint32 Count);

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override; // 36 + 4 N
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class TCompoundLineElement_ : public TSolidLineElement_ {
public:
    TCompoundLineElement_();

    TSingleArray_ Compound; // ascending fractions of the width, in pairs

    qint32 GetCompoundCount() const { return qint32(Compound.size()); }
    void SetCompoundCount(qint32 Count);

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override; // 28 + 4 M
    void Scale(float Factor) override; // the width only

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class TCompoundDashLineElement_ : public TCustomDashLineElement_ {
public:
    TCompoundDashLineElement_();

    TSingleArray_ Compound;

    qint32 GetCompoundCount() const { return qint32(Compound.size()); }
    void SetCompoundCount(qint32 Count);

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override; // 40 + 4 N + 4 M
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// ---------------------------------------------------------------------------------------------------------------
// Hatched pens: the stroke is filled with the pen's own hatch (style 29 in a new pen); no colour of their own.
class THatchLineElement_ : public TSimpleLineElement_ {
public:
    THatchLineElement_();
    ~THatchLineElement_() override;

    const std::unique_ptr<THatchElement_> Hatch; // never null
    float Width = 0;

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override; // 36
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class THatchDashLineElement_ : public THatchLineElement_ {
public:
    THatchDashLineElement_();

    TSingleArray_ Dash;
    qint32 DashCap = 0;
    float DashOffset = 0;

    qint32 GetDashCount() const { return qint32(Dash.size()); }
    void SetDashCount(qint32 Count);

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override; // 48 + 4 N
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

class THatchCompoundLineElement_ : public THatchLineElement_ {
public:
    THatchCompoundLineElement_();

    TSingleArray_ Compound;

    qint32 GetCompoundCount() const { return qint32(Compound.size()); }
    void SetCompoundCount(qint32 Count);

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override; // 40 + 4 M
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};

// Derives from the hatched base directly; its binary payload holds the compound part before the dash part.
class THatchDashCompoundLineElement_ : public THatchLineElement_ {
public:
    THatchDashCompoundLineElement_();

    TSingleArray_ Dash;
    qint32 DashCap = 0;
    float DashOffset = 0;
    TSingleArray_ Compound;

    qint32 GetDashCount() const { return qint32(Dash.size()); }
    void SetDashCount(qint32 Count);
    qint32 GetCompoundCount() const { return qint32(Compound.size()); }
    void SetCompoundCount(qint32 Count);

    void Assign(const TSymElement_ &Source) override;
    quint32 GetSize() const override; // 52 + 4 N + 4 M
    void Scale(float Factor) override;

protected:
    HRESULT ReadPayload(TSymStream &Stream) override;
    HRESULT WritePayload(TSymStream &Stream) override;
    HRESULT ReadXML(const TXmlNode &Node) override;
    TXmlOut WriteXML(const TXmlOut &Parent) override;
};
