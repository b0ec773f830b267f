// The cartodiagram definition of the MRKDG server (IMRKDGDef).
#pragma once

#include "outside/uMRKDGIntf.h"

#include <QDomDocument>
#include <functional>

// Implements the definition as a passive store: it evaluates no expression and calls no method of
// the handlers it holds. The setters send no notification, so whoever draws from a definition has
// to ask for its values again after a change. No member takes a lock, so access from several
// threads has to be serialised by the callers.
class TMRKDGDef : public TComObject, public IMRKDGDef {
public:
    TMRKDGDef() = default;

    QString name() override;
    void setName(const QString &value) override;
    QString description() override;
    void setDescription(const QString &value) override;
    qint32 type() override;
    void setType(qint32 value) override;
    qint32 function() override;
    void setFunction(qint32 value) override;
    double c1() override;
    void setC1(double value) override;
    double c2() override;
    void setC2(double value) override;
    qint32 valuesKind() override;
    void setValuesKind(qint32 value) override;
    qint32 alignment() override;
    void setAlignment(qint32 value) override;
    qint32 depth() override;
    void setDepth(qint32 value) override;
    qint32 size() override;
    void setSize(qint32 value) override;
    qint32 shadow() override;
    void setShadow(qint32 value) override;
    QString descriptionExpression() override;
    void setDescriptionExpression(const QString &value) override;
    qint32 horizontal() override;
    void setHorizontal(qint32 value) override;
    qint32 diameterKind() override;
    void setDiameterKind(qint32 value) override;
    QString diameterExpression() override;
    void setDiameterExpression(const QString &value) override;
    qint32 descriptionShown() override;
    void setDescriptionShown(qint32 value) override;
    QString descriptionExpressionName() override;
    void setDescriptionExpressionName(const QString &value) override;
    QString diameterExpressionName() override;
    void setDiameterExpressionName(const QString &value) override;
    QString descriptionFontName() override;
    void setDescriptionFontName(const QString &value) override;
    qint32 descriptionFontSize() override;
    void setDescriptionFontSize(qint32 value) override;
    qint32 descriptionFontStyle() override;
    void setDescriptionFontStyle(qint32 value) override;
    TColor descriptionFontColor() override;
    void setDescriptionFontColor(TColor value) override;
    TColor segmentFontColor() override;
    void setSegmentFontColor(TColor value) override;
    QString segmentFontName() override;
    void setSegmentFontName(const QString &value) override;
    qint32 segmentFontSize() override;
    void setSegmentFontSize(qint32 value) override;
    qint32 segmentFontStyle() override;
    void setSegmentFontStyle(qint32 value) override;
    qint32 segmentDescriptionsShown() override;
    void setSegmentDescriptionsShown(qint32 value) override;
    qint32 decimalPlaces() override;
    void setDecimalPlaces(qint32 value) override;
    qint32 relativeValues() override;
    void setRelativeValues(qint32 value) override;
    QString tableName() override;
    void setTableName(const QString &value) override;
    QString databaseName() override;
    void setDatabaseName(const QString &value) override;
    qint32 kdgId() override;
    void setKdgId(qint32 value) override;
    double sideAngle() override;
    void setSideAngle(double value) override;
    qint32 active() override;
    void setActive(qint32 value) override;
    // The segment accessors return an HRESULT because they can fail on the index; the plain
    // properties above return their value directly, as they have no failure case.
    HRESULT segmentExpression(qint32 index, QString &value) override;
    HRESULT setSegmentExpression(qint32 index, const QString &value) override;
    HRESULT segmentMainColor(qint32 index, TColor &value) override;
    HRESULT setSegmentMainColor(qint32 index, TColor value) override;
    HRESULT segmentSecondColor(qint32 index, TColor &value) override;
    HRESULT setSegmentSecondColor(qint32 index, TColor value) override;
    HRESULT segmentHatch(qint32 index, qint32 &value) override;
    HRESULT setSegmentHatch(qint32 index, qint32 value) override;
    HRESULT segmentLineColor(qint32 index, TColor &value) override;
    HRESULT setSegmentLineColor(qint32 index, TColor value) override;
    HRESULT segmentLineStyle(qint32 index, qint32 &value) override;
    HRESULT setSegmentLineStyle(qint32 index, qint32 value) override;
    HRESULT segmentLineWidth(qint32 index, qint32 &value) override;
    HRESULT setSegmentLineWidth(qint32 index, qint32 value) override;
    HRESULT segmentExpressionName(qint32 index, QString &value) override;
    HRESULT setSegmentExpressionName(qint32 index, const QString &value) override;
    HRESULT segmentDescription(qint32 index, QString &value) override;
    HRESULT setSegmentDescription(qint32 index, const QString &value) override;
    qint32 segmentCount() override;
    HRESULT deleteAllSegments(qint32 &result) override;
    // The new segment starts with default values, so callers add it first and then fill it through
    // the setters with the index they get back.
    HRESULT addSegment(qint32 &index, qint32 &result) override;
    // The handler setters are meant to follow the values: loadFromXML and assign replace every
    // handler, so one attached before such a call is gone afterwards.
    HRESULT setDiameterHandler(const OleVariant &handler) override;
    HRESULT setDescriptionHandler(const OleVariant &handler) override;
    HRESULT setSegmentHandler(qint32 index, const OleVariant &handler) override;
    HRESULT loadFromXML(const QDomElement &element, qint32 &result) override;
    HRESULT saveToXML(QDomElement &parent, qint32 &value) override;
    // Works through the interface of the source alone, so the source may be another implementation
    // of IMRKDGDef.
    HRESULT assign(qint32 flags, IMRKDGDef *source, qint32 &result) override;
    ComPtr<IUnknown> diameterHandler() override;
    ComPtr<IUnknown> descriptionHandler() override;
    HRESULT segmentHandler(qint32 index, ComPtr<IUnknown> &handler) override;
    // Copies the whole definition, segments included, on each call; a caller that needs several
    // values does better to keep the result than to call it in a loop.
    TMRKDGData data() override;

    // The "KDG" element of a definition's values, and its values back from one (defaults for what is missing or
    // unreadable; each such value is reported to log).
    static QDomElement WriteData(QDomDocument &document, const TMRKDGData &data);
    // Static, so a definition can be read without creating an object. The log is called during the
    // read only and is not kept, and it may be empty.
    static TMRKDGData ReadData(const QDomElement &element, const std::function<void(const QString &)> &log);

private:
    // Everything that is saved and copied as plain values. A new field here also needs a line in
    // both WriteData and ReadData, otherwise it is lost on saving.
    TMRKDGData FData;
    // Null while none is attached. This pointer and the next two members live for the session only
    // and are left out of the XML.
    ComPtr<IUnknown> FDiameterHandler;
    ComPtr<IUnknown> FDescriptionHandler;
    // Entry i belongs to FData.Segments[i]. Any new method that adds, removes or reorders segments
    // has to do the same here.
    QList<ComPtr<IUnknown>> FSegmentHandlers; // one per segment

    // Guards both lists although it measures only the segments. Negative numbers are tested
    // explicitly because the index is signed; with no segments every index is refused.
    bool ValidIndex(qint32 index) const { return index >= 0 && index < FData.Segments.size(); }
};
