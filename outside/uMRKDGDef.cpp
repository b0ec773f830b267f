/*
 * Keeps one cartodiagram definition in memory and converts it to and from an XML element. The
 * plain values live in FData, while the handler objects are held beside it and never reach the
 * XML, so after a load they have to be attached again. The segment list in FData and the list of
 * segment handlers run in parallel: adding, clearing, assigning and loading change both, and the
 * indexed methods rely on their equal length. Reading is tolerant, as a bad or absent value costs
 * only that value, whereas a wrong index, argument or element is refused before anything changes.
 */
#include "outside/uMRKDGDef.h"

#include "platform/uPlatformLog.h"

#include <QDomDocument>

namespace {

// An interface variant gives its object (none when it holds none); empty and null release.
bool HandlerFromVariant(const OleVariant &handler, ComPtr<IUnknown> &result)
{
    // Both variants count as a valid request, so the answer is true with no object, and the
    // setters below then drop the handler they hold.
    if (handler.IsEmpty() || handler.IsNull()) {
        result = nullptr;
        return true;
    }
    // A number, a text or any other variant without an interface is refused with result untouched;
    // the setters turn this into E_INVALIDARG and keep their current handler.
    if (!handler.IsInterface())
        return false;
    result = handler.AsUnknown();
    return true;
}

// Seventeen significant digits are enough to bring any finite double back bit for bit: 0.1 is
// written as 0.10000000000000001 and reads back as the same value. Fewer digits could shift a
// value a little with each save and load.
QString DoubleText(double value) { return QString::number(value, 'g', 17); }

// Attribute readers: a missing or unreadable value keeps the default and is reported.
class TKDGReader {
public:
    TKDGReader(const std::function<void(const QString &)> &log) : FLog(log) {}

    // Only absence counts as missing here. An attribute that is present but empty replaces the
    // default with an empty text, and nothing is reported.
    void Text(const QDomElement &e, const QString &name, QString &target)
    {
        if (e.hasAttribute(name))
            target = e.attribute(name);
        else
            Missing(e, name);
    }
    void Int(const QDomElement &e, const QString &name, qint32 &target)
    {
        if (!e.hasAttribute(name))
            return Missing(e, name);
        bool ok = false;
        // The conversion goes to a local first because toInt gives 0 on failure, which would
        // otherwise overwrite the default. An empty text, "12.5" and "3000000000" (beyond 32 bits)
        // all end in Bad.
        const qint32 v = e.attribute(name).trimmed().toInt(&ok);
        if (ok)
            target = v;
        else
            Bad(e, name);
    }
    void Color(const QDomElement &e, const QString &name, TColor &target)
    {
        if (!e.hasAttribute(name))
            return Missing(e, name);
        bool ok = false;
        const QString text = e.attribute(name).trimmed();
        // Decimal integers as written; a negative number (a signed reading of the same bits) is accepted too.
        qint64 v = text.toLongLong(&ok);
        // The range joins the signed and the unsigned 32-bit numbers, which is why the text is
        // parsed as 64 bits. The cast through quint32 then folds both readings together: -16777211
        // and 4278190085 both give the bits 0xFF000005. Anything outside would lose its upper bits
        // in the cast, so it is reported instead.
        if (ok && v >= -2147483648LL && v <= 0xFFFFFFFFLL)
            target = TColor(quint32(v));
        else
            Bad(e, name);
    }
    void Double(const QDomElement &e, const QString &name, double &target)
    {
        if (!e.hasAttribute(name))
            return Missing(e, name);
        bool ok = false;
        const double v = e.attribute(name).trimmed().toDouble(&ok);
        if (ok)
            target = v;
        else
            Bad(e, name);
    }
    // An absent font element gives a single report, under the parent's tag, and all four values
    // keep their defaults. When the element exists each attribute is judged by itself, so a font
    // can end up with a mixture of read and default values.
    void Font(const QDomElement &parent, const QString &name, TMRKDGFont &font)
    {
        const QDomElement e = parent.firstChildElement(name);
        if (e.isNull())
            return Missing(parent, name);
        Text(e, QStringLiteral("Name"), font.Name);
        Int(e, QStringLiteral("Size"), font.Size);
        Int(e, QStringLiteral("Style"), font.Style);
        Color(e, QStringLiteral("Color"), font.Color);
    }

private:
    // A reference, not a copy: the function given to the constructor must outlive the reader.
    // ReadData keeps to this, since its reader is a local that ends before the log parameter does.
    const std::function<void(const QString &)> &FLog;
    void Missing(const QDomElement &e, const QString &name)
    {
        // The log may be an empty function; calling it without this test would throw
        // std::bad_function_call. The defaults are kept either way.
        if (FLog)
            FLog(QStringLiteral("%1: no \"%2\", default kept").arg(e.tagName(), name));
    }
    void Bad(const QDomElement &e, const QString &name)
    {
        // The raw attribute text is quoted, spaces included. Passing the three texts to one arg
        // call replaces the markers in a single pass, so a "%1" inside the file's own text is not
        // taken for a marker.
        if (FLog)
            FLog(QStringLiteral("%1: \"%2\" is no valid value (\"%3\"), default kept")
                     .arg(e.tagName(), name, e.attribute(name)));
    }
};

// The counterpart of TKDGReader::Font: the four attribute names here and there must stay the same,
// or a saved font would come back with default values.
void WriteFont(QDomDocument &doc, QDomElement &parent, const QString &name, const TMRKDGFont &font)
{
    QDomElement e = doc.createElement(name);
    e.setAttribute(QStringLiteral("Name"), font.Name);
    e.setAttribute(QStringLiteral("Size"), QString::number(font.Size));
    e.setAttribute(QStringLiteral("Style"), QString::number(font.Style));
    e.setAttribute(QStringLiteral("Color"), QString::number(font.Color));
    parent.appendChild(e);
}

} // namespace

// The properties from here to setActive copy straight to and from FData. Nothing is checked,
// clamped or announced, so a number outside the expected range is stored, and later saved, exactly
// as given.
QString TMRKDGDef::name() { return FData.Name; }
void TMRKDGDef::setName(const QString &value) { FData.Name = value; }

QString TMRKDGDef::description() { return FData.Description; }
void TMRKDGDef::setDescription(const QString &value) { FData.Description = value; }

qint32 TMRKDGDef::type() { return FData.Type; }
void TMRKDGDef::setType(qint32 value) { FData.Type = value; }

qint32 TMRKDGDef::function() { return FData.Function; }
void TMRKDGDef::setFunction(qint32 value) { FData.Function = value; }

double TMRKDGDef::c1() { return FData.C1; }
void TMRKDGDef::setC1(double value) { FData.C1 = value; }

double TMRKDGDef::c2() { return FData.C2; }
void TMRKDGDef::setC2(double value) { FData.C2 = value; }

qint32 TMRKDGDef::valuesKind() { return FData.ValuesKind; }
void TMRKDGDef::setValuesKind(qint32 value) { FData.ValuesKind = value; }

qint32 TMRKDGDef::alignment() { return FData.Alignment; }
void TMRKDGDef::setAlignment(qint32 value) { FData.Alignment = value; }

qint32 TMRKDGDef::depth() { return FData.Depth; }
void TMRKDGDef::setDepth(qint32 value) { FData.Depth = value; }

qint32 TMRKDGDef::size() { return FData.Size; }
void TMRKDGDef::setSize(qint32 value) { FData.Size = value; }

qint32 TMRKDGDef::shadow() { return FData.Shadow; }
void TMRKDGDef::setShadow(qint32 value) { FData.Shadow = value; }

QString TMRKDGDef::descriptionExpression() { return FData.DescriptionExpression; }
void TMRKDGDef::setDescriptionExpression(const QString &value) { FData.DescriptionExpression = value; }

qint32 TMRKDGDef::horizontal() { return FData.Horizontal; }
void TMRKDGDef::setHorizontal(qint32 value) { FData.Horizontal = value; }

qint32 TMRKDGDef::diameterKind() { return FData.DiameterKind; }
void TMRKDGDef::setDiameterKind(qint32 value) { FData.DiameterKind = value; }

QString TMRKDGDef::diameterExpression() { return FData.DiameterExpression; }
void TMRKDGDef::setDiameterExpression(const QString &value) { FData.DiameterExpression = value; }

qint32 TMRKDGDef::descriptionShown() { return FData.DescriptionShown; }
void TMRKDGDef::setDescriptionShown(qint32 value) { FData.DescriptionShown = value; }

// The name is stored apart from the expression text. Setting one does not touch the other, nor the
// handler, so a caller that changes the expression has to update all three itself.
QString TMRKDGDef::descriptionExpressionName() { return FData.DescriptionExpressionName; }
void TMRKDGDef::setDescriptionExpressionName(const QString &value) { FData.DescriptionExpressionName = value; }

QString TMRKDGDef::diameterExpressionName() { return FData.DiameterExpressionName; }
void TMRKDGDef::setDiameterExpressionName(const QString &value) { FData.DiameterExpressionName = value; }

QString TMRKDGDef::descriptionFontName() { return FData.DescriptionFont.Name; }
void TMRKDGDef::setDescriptionFontName(const QString &value) { FData.DescriptionFont.Name = value; }

qint32 TMRKDGDef::descriptionFontSize() { return FData.DescriptionFont.Size; }
void TMRKDGDef::setDescriptionFontSize(qint32 value) { FData.DescriptionFont.Size = value; }

qint32 TMRKDGDef::descriptionFontStyle() { return FData.DescriptionFont.Style; }
void TMRKDGDef::setDescriptionFontStyle(qint32 value) { FData.DescriptionFont.Style = value; }

TColor TMRKDGDef::descriptionFontColor() { return FData.DescriptionFont.Color; }
void TMRKDGDef::setDescriptionFontColor(TColor value) { FData.DescriptionFont.Color = value; }

TColor TMRKDGDef::segmentFontColor() { return FData.SegmentFont.Color; }
void TMRKDGDef::setSegmentFontColor(TColor value) { FData.SegmentFont.Color = value; }

QString TMRKDGDef::segmentFontName() { return FData.SegmentFont.Name; }
void TMRKDGDef::setSegmentFontName(const QString &value) { FData.SegmentFont.Name = value; }

qint32 TMRKDGDef::segmentFontSize() { return FData.SegmentFont.Size; }
void TMRKDGDef::setSegmentFontSize(qint32 value) { FData.SegmentFont.Size = value; }

qint32 TMRKDGDef::segmentFontStyle() { return FData.SegmentFont.Style; }
void TMRKDGDef::setSegmentFontStyle(qint32 value) { FData.SegmentFont.Style = value; }

qint32 TMRKDGDef::segmentDescriptionsShown() { return FData.SegmentDescriptionsShown; }
void TMRKDGDef::setSegmentDescriptionsShown(qint32 value) { FData.SegmentDescriptionsShown = value; }

qint32 TMRKDGDef::decimalPlaces() { return FData.DecimalPlaces; }
void TMRKDGDef::setDecimalPlaces(qint32 value) { FData.DecimalPlaces = value; }

qint32 TMRKDGDef::relativeValues() { return FData.RelativeValues; }
void TMRKDGDef::setRelativeValues(qint32 value) { FData.RelativeValues = value; }

QString TMRKDGDef::tableName() { return FData.TableName; }
void TMRKDGDef::setTableName(const QString &value) { FData.TableName = value; }

QString TMRKDGDef::databaseName() { return FData.DatabaseName; }
void TMRKDGDef::setDatabaseName(const QString &value) { FData.DatabaseName = value; }

// The only property whose name differs from its field: it is the ID value, which is also the
// attribute name in the XML.
qint32 TMRKDGDef::kdgId() { return FData.ID; }
void TMRKDGDef::setKdgId(qint32 value) { FData.ID = value; }

double TMRKDGDef::sideAngle() { return FData.SideAngle; }
void TMRKDGDef::setSideAngle(double value) { FData.SideAngle = value; }

qint32 TMRKDGDef::active() { return FData.Active; }
void TMRKDGDef::setActive(qint32 value) { FData.Active = value; }

// The pattern of all the indexed accessors below: the index counts from 0, and a wrong one gives
// DISP_E_BADINDEX with the output argument left as it was. With three segments 0 to 2 are valid,
// while -1 and 3 are refused.
HRESULT TMRKDGDef::segmentExpression(qint32 index, QString &value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    value = FData.Segments[index].Expression;
    return S_OK;
}
// Changes an existing segment only; the list does not grow on demand, so addSegment has to come
// first. The segment's handler stays as it is, even though the expression text is new.
HRESULT TMRKDGDef::setSegmentExpression(qint32 index, const QString &value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    FData.Segments[index].Expression = value;
    return S_OK;
}

HRESULT TMRKDGDef::segmentMainColor(qint32 index, TColor &value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    value = FData.Segments[index].MainColor;
    return S_OK;
}
HRESULT TMRKDGDef::setSegmentMainColor(qint32 index, TColor value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    FData.Segments[index].MainColor = value;
    return S_OK;
}

HRESULT TMRKDGDef::segmentSecondColor(qint32 index, TColor &value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    value = FData.Segments[index].SecondColor;
    return S_OK;
}
HRESULT TMRKDGDef::setSegmentSecondColor(qint32 index, TColor value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    FData.Segments[index].SecondColor = value;
    return S_OK;
}

// The hatch, like the line style and line width below, is kept as a bare number; only the index is
// checked, not the value.
HRESULT TMRKDGDef::segmentHatch(qint32 index, qint32 &value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    value = FData.Segments[index].Hatch;
    return S_OK;
}
HRESULT TMRKDGDef::setSegmentHatch(qint32 index, qint32 value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    FData.Segments[index].Hatch = value;
    return S_OK;
}

HRESULT TMRKDGDef::segmentLineColor(qint32 index, TColor &value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    value = FData.Segments[index].LineColor;
    return S_OK;
}
HRESULT TMRKDGDef::setSegmentLineColor(qint32 index, TColor value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    FData.Segments[index].LineColor = value;
    return S_OK;
}

HRESULT TMRKDGDef::segmentLineStyle(qint32 index, qint32 &value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    value = FData.Segments[index].LineStyle;
    return S_OK;
}
HRESULT TMRKDGDef::setSegmentLineStyle(qint32 index, qint32 value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    FData.Segments[index].LineStyle = value;
    return S_OK;
}

HRESULT TMRKDGDef::segmentLineWidth(qint32 index, qint32 &value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    value = FData.Segments[index].LineWidth;
    return S_OK;
}
HRESULT TMRKDGDef::setSegmentLineWidth(qint32 index, qint32 value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    FData.Segments[index].LineWidth = value;
    return S_OK;
}

HRESULT TMRKDGDef::segmentExpressionName(qint32 index, QString &value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    value = FData.Segments[index].ExpressionName;
    return S_OK;
}
// Stores the name only. The segment's Expression is a separate field and is not looked up or
// changed from here.
HRESULT TMRKDGDef::setSegmentExpressionName(qint32 index, const QString &value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    FData.Segments[index].ExpressionName = value;
    return S_OK;
}

HRESULT TMRKDGDef::segmentDescription(qint32 index, QString &value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    value = FData.Segments[index].Description;
    return S_OK;
}
HRESULT TMRKDGDef::setSegmentDescription(qint32 index, const QString &value)
{
    if (!ValidIndex(index)) return DISP_E_BADINDEX;
    FData.Segments[index].Description = value;
    return S_OK;
}

// Counts the same list that ValidIndex tests, so a loop from 0 up to this count meets no
// DISP_E_BADINDEX as long as the list does not change meanwhile.
qint32 TMRKDGDef::segmentCount() { return qint32(FData.Segments.size()); }

// Both lists must be emptied together. If two old handlers stayed behind, the next addSegment
// would create segment 0 but put its empty handler at position 2, and segment 0 would answer with
// an old handler. The diameter and description handlers are not affected.
HRESULT TMRKDGDef::deleteAllSegments(qint32 &result)
{
    FData.Segments.clear();
    FSegmentHandlers.clear();
    result = 0;
    return S_OK;
}

// Appends a segment with default values and an empty handler in step. The index is output only and
// names the new last segment: 0 for the first one, 3 when three existed before.
HRESULT TMRKDGDef::addSegment(qint32 &index, qint32 &result)
{
    FData.Segments.append(TMRKDGSegment());
    FSegmentHandlers.append(ComPtr<IUnknown>());
    index = qint32(FData.Segments.size()) - 1;
    result = 0;
    return S_OK;
}

// The variant is unpacked into a local, and the member is assigned only after that succeeds. An
// empty or null variant therefore clears the handler, while an unsuitable one changes nothing.
HRESULT TMRKDGDef::setDiameterHandler(const OleVariant &handler)
{
    ComPtr<IUnknown> h;
    if (!HandlerFromVariant(handler, h))
        return E_INVALIDARG;
    FDiameterHandler = h;
    return S_OK;
}

// Follows the same rule as setDiameterHandler, and leaves the description's expression text and
// name alone.
HRESULT TMRKDGDef::setDescriptionHandler(const OleVariant &handler)
{
    ComPtr<IUnknown> h;
    if (!HandlerFromVariant(handler, h))
        return E_INVALIDARG;
    FDescriptionHandler = h;
    return S_OK;
}

HRESULT TMRKDGDef::setSegmentHandler(qint32 index, const OleVariant &handler)
{
    // The index is tested first, so a wrong index together with an unsuitable variant gives
    // DISP_E_BADINDEX. The test looks at FData.Segments although the write goes to
    // FSegmentHandlers, which holds only while both lists are equally long.
    if (!ValidIndex(index))
        return DISP_E_BADINDEX;
    ComPtr<IUnknown> h;
    if (!HandlerFromVariant(handler, h))
        return E_INVALIDARG;
    FSegmentHandlers[index] = h;
    return S_OK;
}

ComPtr<IUnknown> TMRKDGDef::diameterHandler() { return FDiameterHandler; }
ComPtr<IUnknown> TMRKDGDef::descriptionHandler() { return FDescriptionHandler; }

// S_OK means only that the segment exists. The handler is null for a segment that had none
// attached, so the caller has to test the pointer as well.
HRESULT TMRKDGDef::segmentHandler(qint32 index, ComPtr<IUnknown> &handler)
{
    if (!ValidIndex(index))
        return DISP_E_BADINDEX;
    handler = FSegmentHandlers[index];
    return S_OK;
}

// Returns a copy by value: changing it does not change this definition. The handlers are not part
// of it, which is why assign fetches them separately.
TMRKDGData TMRKDGDef::data() { return FData; }

// Takes over the values and the handlers of another definition. The handlers are shared, not
// duplicated: afterwards both definitions refer to the same objects. The first argument has no
// effect.
HRESULT TMRKDGDef::assign(qint32 /*flags*/, IMRKDGDef *source, qint32 &result)
{
    if (!source)
        return E_POINTER;
    // Assigning a definition to itself succeeds at once without touching anything.
    if (source == static_cast<IMRKDGDef *>(this)) {
        result = 0;
        return S_OK;
    }
    // Everything is collected from the source into locals before the first member of this object
    // is changed, so the calls into the source all run while this definition is still complete in
    // its old state.
    TMRKDGData data = source->data();
    QList<ComPtr<IUnknown>> handlers;
    // The loop is bound by the copied segment list, and one entry is appended per pass even when
    // the segment has no handler. The new handler list thus has exactly the length of the new
    // segment list.
    for (qint32 i = 0; i < data.Segments.size(); ++i) {
        ComPtr<IUnknown> h;
        source->segmentHandler(i, h);
        handlers.append(h);
    }
    ComPtr<IUnknown> diameter = source->diameterHandler();
    ComPtr<IUnknown> description = source->descriptionHandler();
    // The locals are not used again, so the two lists can be moved instead of copied. Both are
    // replaced together to keep segments and handlers paired.
    FData = std::move(data);
    FSegmentHandlers = std::move(handlers);
    FDiameterHandler = diameter;
    FDescriptionHandler = description;
    result = 0;
    return S_OK;
}

// Builds the element without attaching it anywhere; the caller decides where it goes. Every name
// written here must be matched in ReadData, because a renamed attribute would be reported there as
// missing and fall back to its default.
QDomElement TMRKDGDef::WriteData(QDomDocument &doc, const TMRKDGData &d)
{
    QDomElement e = doc.createElement(KDG_ELEMENT);
    auto text = [&e](const char *name, const QString &value) { e.setAttribute(QLatin1String(name), value); };
    auto num = [&e](const char *name, qint64 value) { e.setAttribute(QLatin1String(name), QString::number(value)); };
    text("Name", d.Name);
    text("Description", d.Description);
    num("ID", d.ID);
    num("Type", d.Type);
    num("Function", d.Function);
    // The doubles go through DoubleText as text. The num helper takes an integer, so 2.5 passed to
    // it would be stored as 2.
    text("C1", DoubleText(d.C1));
    text("C2", DoubleText(d.C2));
    num("ValuesKind", d.ValuesKind);
    num("Alignment", d.Alignment);
    num("Depth", d.Depth);
    num("Size", d.Size);
    num("Shadow", d.Shadow);
    num("Horizontal", d.Horizontal);
    num("DiameterKind", d.DiameterKind);
    text("DiameterExpression", d.DiameterExpression);
    text("DiameterExpressionName", d.DiameterExpressionName);
    text("DescriptionExpression", d.DescriptionExpression);
    text("DescriptionExpressionName", d.DescriptionExpressionName);
    num("DescriptionShown", d.DescriptionShown);
    num("SegmentDescriptionsShown", d.SegmentDescriptionsShown);
    num("DecimalPlaces", d.DecimalPlaces);
    num("RelativeValues", d.RelativeValues);
    text("TableName", d.TableName);
    text("DatabaseName", d.DatabaseName);
    text("SideAngle", DoubleText(d.SideAngle));
    num("Active", d.Active);
    WriteFont(doc, e, QStringLiteral("DescriptionFont"), d.DescriptionFont);
    WriteFont(doc, e, QStringLiteral("SegmentFont"), d.SegmentFont);
    // The container is written even when there are no segments. A segment's index is not stored:
    // its place among its siblings is its index, so the order of this loop matters.
    QDomElement segments = doc.createElement(QStringLiteral("Segments"));
    for (const TMRKDGSegment &s : d.Segments) {
        QDomElement se = doc.createElement(QStringLiteral("Segment"));
        se.setAttribute(QStringLiteral("Expression"), s.Expression);
        se.setAttribute(QStringLiteral("ExpressionName"), s.ExpressionName);
        se.setAttribute(QStringLiteral("Description"), s.Description);
        // Colours are written as decimal integers, the form that TKDGReader::Color expects; a
        // hexadecimal text would be rejected on reading.
        se.setAttribute(QStringLiteral("MainColor"), QString::number(s.MainColor));
        se.setAttribute(QStringLiteral("SecondColor"), QString::number(s.SecondColor));
        se.setAttribute(QStringLiteral("Hatch"), QString::number(s.Hatch));
        se.setAttribute(QStringLiteral("LineColor"), QString::number(s.LineColor));
        se.setAttribute(QStringLiteral("LineStyle"), QString::number(s.LineStyle));
        se.setAttribute(QStringLiteral("LineWidth"), QString::number(s.LineWidth));
        segments.appendChild(se);
    }
    e.appendChild(segments);
    return e;
}

// Starts from a default definition and overwrites what can be read, so it gives a usable result
// for any element and has no failure answer. It does not look at the tag name; loadFromXML does
// that beforehand.
TMRKDGData TMRKDGDef::ReadData(const QDomElement &e, const std::function<void(const QString &)> &log)
{
    TMRKDGData d;
    TKDGReader r(log);
    r.Text(e, QStringLiteral("Name"), d.Name);
    r.Text(e, QStringLiteral("Description"), d.Description);
    r.Int(e, QStringLiteral("ID"), d.ID);
    r.Int(e, QStringLiteral("Type"), d.Type);
    r.Int(e, QStringLiteral("Function"), d.Function);
    r.Double(e, QStringLiteral("C1"), d.C1);
    r.Double(e, QStringLiteral("C2"), d.C2);
    r.Int(e, QStringLiteral("ValuesKind"), d.ValuesKind);
    r.Int(e, QStringLiteral("Alignment"), d.Alignment);
    r.Int(e, QStringLiteral("Depth"), d.Depth);
    r.Int(e, QStringLiteral("Size"), d.Size);
    r.Int(e, QStringLiteral("Shadow"), d.Shadow);
    r.Int(e, QStringLiteral("Horizontal"), d.Horizontal);
    r.Int(e, QStringLiteral("DiameterKind"), d.DiameterKind);
    r.Text(e, QStringLiteral("DiameterExpression"), d.DiameterExpression);
    r.Text(e, QStringLiteral("DiameterExpressionName"), d.DiameterExpressionName);
    r.Text(e, QStringLiteral("DescriptionExpression"), d.DescriptionExpression);
    r.Text(e, QStringLiteral("DescriptionExpressionName"), d.DescriptionExpressionName);
    r.Int(e, QStringLiteral("DescriptionShown"), d.DescriptionShown);
    r.Int(e, QStringLiteral("SegmentDescriptionsShown"), d.SegmentDescriptionsShown);
    r.Int(e, QStringLiteral("DecimalPlaces"), d.DecimalPlaces);
    r.Int(e, QStringLiteral("RelativeValues"), d.RelativeValues);
    r.Text(e, QStringLiteral("TableName"), d.TableName);
    r.Text(e, QStringLiteral("DatabaseName"), d.DatabaseName);
    r.Double(e, QStringLiteral("SideAngle"), d.SideAngle);
    r.Int(e, QStringLiteral("Active"), d.Active);
    r.Font(e, QStringLiteral("DescriptionFont"), d.DescriptionFont);
    r.Font(e, QStringLiteral("SegmentFont"), d.SegmentFont);
    // Without this child the element is null, and asking a null element for its children gives
    // null again. The loop then does not run and the definition simply has no segments, with no
    // report.
    const QDomElement segments = e.firstChildElement(QStringLiteral("Segments"));
    for (QDomElement se = segments.firstChildElement(QStringLiteral("Segment")); !se.isNull();
         se = se.nextSiblingElement(QStringLiteral("Segment"))) {
        // A fresh segment for each pass: a missing attribute must fall back to the default, not to
        // the value of the segment before it.
        TMRKDGSegment s;
        r.Text(se, QStringLiteral("Expression"), s.Expression);
        r.Text(se, QStringLiteral("ExpressionName"), s.ExpressionName);
        r.Text(se, QStringLiteral("Description"), s.Description);
        r.Color(se, QStringLiteral("MainColor"), s.MainColor);
        r.Color(se, QStringLiteral("SecondColor"), s.SecondColor);
        r.Int(se, QStringLiteral("Hatch"), s.Hatch);
        r.Color(se, QStringLiteral("LineColor"), s.LineColor);
        r.Int(se, QStringLiteral("LineStyle"), s.LineStyle);
        r.Int(se, QStringLiteral("LineWidth"), s.LineWidth);
        // Document order becomes the index, the reverse of how WriteData lays the segments out.
        // Children with other tags are skipped and take up no index.
        d.Segments.append(s);
    }
    return d;
}

HRESULT TMRKDGDef::loadFromXML(const QDomElement &element, qint32 &result)
{
    // The test comes before any change, so a refused element leaves the current values and
    // handlers in place.
    if (element.isNull() || element.tagName() != KDG_ELEMENT)
        return E_INVALIDARG;
    // The name is taken from the element in advance because FData still holds the previous
    // definition while ReadData runs; using it there would put the wrong diagram's name in the log
    // lines.
    const QString name = element.attribute(QStringLiteral("Name"));
    FData = ReadData(element, [&name](const QString &text) {
        PlatformLog(48, QStringLiteral("MRKDG"), QStringLiteral("Cartodiagram \"%1\" - %2").arg(name, text));
    });
    // One empty handler per loaded segment restores the pairing of the two lists. The handlers
    // belonged to the previous values and the XML holds none, so all of them are dropped and the
    // caller has to set them again.
    FSegmentHandlers = QList<ComPtr<IUnknown>>(FData.Segments.size());
    FDiameterHandler = nullptr;
    FDescriptionHandler = nullptr;
    result = 0;
    return S_OK;
}

HRESULT TMRKDGDef::saveToXML(QDomElement &parent, qint32 &value)
{
    if (parent.isNull())
        return E_INVALIDARG;
    // A QDomDocument is a handle to shared content, so this local stands for the parent's own
    // document and the new nodes are created in the document they are inserted into.
    QDomDocument doc = parent.ownerDocument();
    // Appends without looking for an earlier element: saving twice under the same parent leaves
    // two elements there. Only FData is written, not the handlers.
    parent.appendChild(WriteData(doc, FData));
    value = 0;
    return S_OK;
}
