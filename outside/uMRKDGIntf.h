// The cartodiagram server MRKDG: the definition of a cartodiagram (`IMRKDGDef`, created by `CoMRKDGDef`) and the
// drawing object that paints segment samples (`IMRKDGDraw`, created by `CoMRKDGDraw`).
//
// A cartodiagram is a small chart drawn at each feature of a layer, made of segments whose values come from
// expressions evaluated per feature. The definition holds every value it is given, unchecked: ranges matter only
// to the drawing (outsidedraw/uMRKDGDraw.h), which leaves out what it cannot draw.
//
// Conventions: plain getters and setters answer directly; operations on a segment take its index (0-based) first
// and answer DISP_E_BADINDEX, changing nothing, for an index outside 0 .. segmentCount() - 1.
#pragma once

#include "outside/uComFactory.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "platform/uTypes.h"

#include <QDomElement>
#include <QList>
#include <QRect>
#include <QString>

class QPainter;

inline const QString PROGID_MRKDGDEF = QStringLiteral("MRKDG.MRKDGDef");
inline const QString PROGID_MRKDGDRAW = QStringLiteral("MRKDG.MRKDGDraw");

// The element a definition writes and reads.
inline const QString KDG_ELEMENT = QStringLiteral("KDG");

// Kinds of chart (type).
enum : qint32 {
    KDG_TYPE_PIE = 0,
    KDG_TYPE_BARS = 1,
    KDG_TYPE_PIE3D = 2,
    KDG_TYPE_BARS3D = 3,
    KDG_TYPE_COLUMN3D = 4,
    KDG_TYPE_STACKED = 5,
    KDG_TYPE_RING = 6,
};

// A font of the descriptions. Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
struct TMRKDGFont {
    QString Name = QStringLiteral("sans-serif");
    qint32 Size = 8; // points
    qint32 Style = 0;
    TColor Color = clBlack;
    bool operator==(const TMRKDGFont &) const = default;
};

// One segment as the definition holds it (its expression handler is held apart).
struct TMRKDGSegment {
    QString Expression;
    QString ExpressionName;
    QString Description;
    TColor MainColor = clBlack;
    TColor SecondColor = clBlack;
    qint32 Hatch = 0;
    TColor LineColor = clBlack;
    qint32 LineStyle = 1;
    qint32 LineWidth = 0;
    bool operator==(const TMRKDGSegment &) const = default;
};

// Every value of a definition but its handlers: what is saved, copied and drawn. A plain value, so a copy taken
// on the GUI thread can be drawn on any thread.
struct TMRKDGData {
    QString Name;
    QString Description;
    qint32 Type = KDG_TYPE_PIE;
    qint32 Function = 0;
    double C1 = 0.0;
    double C2 = 1.0;
    qint32 ValuesKind = 0;
    qint32 Alignment = 4;
    qint32 Depth = 0; // tenths of a millimetre
    qint32 Size = 100; // tenths of a millimetre
    qint32 Shadow = 0;
    QString DescriptionExpression;
    QString DescriptionExpressionName;
    qint32 Horizontal = 0;
    qint32 DiameterKind = 0;
    QString DiameterExpression;
    QString DiameterExpressionName;
    qint32 DescriptionShown = 0;
    TMRKDGFont DescriptionFont;
    TMRKDGFont SegmentFont;
    qint32 SegmentDescriptionsShown = 0;
    qint32 DecimalPlaces = 0;
    qint32 RelativeValues = 0;
    QString TableName;
    QString DatabaseName;
    qint32 ID = 0;
    double SideAngle = 0.0; // degrees
    qint32 Active = 1;
    QList<TMRKDGSegment> Segments;
    bool operator==(const TMRKDGData &) const = default;
};

class IMRKDGDef : public virtual IUnknown {
public:
    virtual QString name() = 0;
    virtual void setName(const QString &value) = 0;
    virtual QString description() = 0;
    virtual void setDescription(const QString &value) = 0;
    virtual qint32 type() = 0;
    virtual void setType(qint32 value) = 0;
    virtual qint32 segmentCount() = 0;
    virtual qint32 function() = 0;
    virtual void setFunction(qint32 value) = 0;
    virtual double c1() = 0;
    virtual void setC1(double value) = 0;
    virtual double c2() = 0;
    virtual void setC2(double value) = 0;
    virtual qint32 valuesKind() = 0;
    virtual void setValuesKind(qint32 value) = 0;
    virtual qint32 alignment() = 0;
    virtual void setAlignment(qint32 value) = 0;
    virtual qint32 depth() = 0;
    virtual void setDepth(qint32 value) = 0;
    virtual qint32 size() = 0;
    virtual void setSize(qint32 value) = 0;
    virtual qint32 shadow() = 0;
    virtual void setShadow(qint32 value) = 0;
    virtual QString descriptionExpression() = 0;
    virtual void setDescriptionExpression(const QString &value) = 0;
    virtual qint32 horizontal() = 0;
    virtual void setHorizontal(qint32 value) = 0;
    virtual qint32 diameterKind() = 0;
    virtual void setDiameterKind(qint32 value) = 0;
    // Empties the segment list (and releases the segments' handlers); result 0.
    virtual HRESULT deleteAllSegments(qint32 &result) = 0;
    // Appends a segment with the defaults of TMRKDGSegment; index is its index, result 0.
    virtual HRESULT addSegment(qint32 &index, qint32 &result) = 0;
    virtual QString diameterExpression() = 0;
    virtual void setDiameterExpression(const QString &value) = 0;
    // Handlers: an interface variant holds one reference to its object; an empty (or null) variant releases it.
    // Another variant type is E_INVALIDARG, nothing changed.
    virtual HRESULT setDiameterHandler(const OleVariant &handler) = 0;
    virtual HRESULT setDescriptionHandler(const OleVariant &handler) = 0;
    // Reads the definition from a "KDG" element: result 0. Another element (or none): E_INVALIDARG, nothing
    // changed. A missing or unreadable value keeps its default and is logged. Handlers are released.
    virtual HRESULT loadFromXML(const QDomElement &element, qint32 &result) = 0;
    // Appends one "KDG" element to parent (E_INVALIDARG when parent is null); value is 0.
    virtual HRESULT saveToXML(QDomElement &parent, qint32 &value) = 0;
    virtual qint32 descriptionShown() = 0;
    virtual void setDescriptionShown(qint32 value) = 0;
    virtual HRESULT segmentExpression(qint32 index, QString &value) = 0;
    virtual HRESULT setSegmentExpression(qint32 index, const QString &value) = 0;
    virtual HRESULT setSegmentHandler(qint32 index, const OleVariant &handler) = 0;
    virtual HRESULT segmentMainColor(qint32 index, TColor &value) = 0;
    virtual HRESULT setSegmentMainColor(qint32 index, TColor value) = 0;
    virtual HRESULT segmentSecondColor(qint32 index, TColor &value) = 0;
    virtual HRESULT setSegmentSecondColor(qint32 index, TColor value) = 0;
    virtual HRESULT segmentHatch(qint32 index, qint32 &value) = 0;
    virtual HRESULT setSegmentHatch(qint32 index, qint32 value) = 0;
    virtual HRESULT segmentLineColor(qint32 index, TColor &value) = 0;
    virtual HRESULT setSegmentLineColor(qint32 index, TColor value) = 0;
    virtual HRESULT segmentLineStyle(qint32 index, qint32 &value) = 0;
    virtual HRESULT setSegmentLineStyle(qint32 index, qint32 value) = 0;
    virtual HRESULT segmentLineWidth(qint32 index, qint32 &value) = 0;
    virtual HRESULT setSegmentLineWidth(qint32 index, qint32 value) = 0;
    virtual QString descriptionExpressionName() = 0;
    virtual void setDescriptionExpressionName(const QString &value) = 0;
    virtual QString diameterExpressionName() = 0;
    virtual void setDiameterExpressionName(const QString &value) = 0;
    virtual HRESULT segmentExpressionName(qint32 index, QString &value) = 0;
    virtual HRESULT setSegmentExpressionName(qint32 index, const QString &value) = 0;
    virtual QString descriptionFontName() = 0;
    virtual void setDescriptionFontName(const QString &value) = 0;
    virtual qint32 descriptionFontSize() = 0;
    virtual void setDescriptionFontSize(qint32 value) = 0;
    virtual qint32 descriptionFontStyle() = 0;
    virtual void setDescriptionFontStyle(qint32 value) = 0;
    virtual TColor descriptionFontColor() = 0;
    virtual void setDescriptionFontColor(TColor value) = 0;
    virtual TColor segmentFontColor() = 0;
    virtual void setSegmentFontColor(TColor value) = 0;
    virtual QString segmentFontName() = 0;
    virtual void setSegmentFontName(const QString &value) = 0;
    virtual qint32 segmentFontSize() = 0;
    virtual void setSegmentFontSize(qint32 value) = 0;
    virtual qint32 segmentFontStyle() = 0;
    virtual void setSegmentFontStyle(qint32 value) = 0;
    virtual qint32 segmentDescriptionsShown() = 0;
    virtual void setSegmentDescriptionsShown(qint32 value) = 0;
    virtual qint32 decimalPlaces() = 0;
    virtual void setDecimalPlaces(qint32 value) = 0;
    virtual qint32 relativeValues() = 0;
    virtual void setRelativeValues(qint32 value) = 0;
    // Copies every value, the segments and the handler references of source (flags 0; other flags likewise);
    // result 0. No source: E_POINTER, nothing changed.
    virtual HRESULT assign(qint32 flags, IMRKDGDef *source, qint32 &result) = 0;
    virtual QString tableName() = 0;
    virtual void setTableName(const QString &value) = 0;
    virtual QString databaseName() = 0;
    virtual void setDatabaseName(const QString &value) = 0;
    virtual qint32 kdgId() = 0;
    virtual void setKdgId(qint32 value) = 0;
    virtual double sideAngle() = 0;
    virtual void setSideAngle(double value) = 0;
    virtual HRESULT segmentDescription(qint32 index, QString &value) = 0;
    virtual HRESULT setSegmentDescription(qint32 index, const QString &value) = 0;

    // Further operations of our own: the active flag (the legend shows the segments only of an active
    // cartodiagram), the handlers for the map control, and a copy of the values for drawing.
    virtual qint32 active() = 0;
    virtual void setActive(qint32 value) = 0;
    virtual ComPtr<IUnknown> diameterHandler() = 0;
    virtual ComPtr<IUnknown> descriptionHandler() = 0;
    virtual HRESULT segmentHandler(qint32 index, ComPtr<IUnknown> &handler) = 0;
    virtual TMRKDGData data() = 0;
};

// Paints segment samples of a definition.
class IMRKDGDraw : public virtual IUnknown {
public:
    // Paints the fill and border of segment index of def into rect: S_OK; an index out of range (or no
    // definition or painter) paints nothing: S_FALSE.
    virtual HRESULT paintSegment(QPainter *painter, IMRKDGDef *def, qint32 index, const QRect &rect) = 0;
};

struct CoMRKDGDef {
    static ComPtr<IMRKDGDef> Create() { return CreateComObjectAs<IMRKDGDef>(PROGID_MRKDGDEF); }
};

struct CoMRKDGDraw {
    static ComPtr<IMRKDGDraw> Create() { return CreateComObjectAs<IMRKDGDraw>(PROGID_MRKDGDRAW); }
};
