// The looks of vector entries as the drawing takes them: the features' colour and symbol, point angles, area
// borders with their colour and line symbol, the symbols of free line ends and vertices, area points and area
// vertices, each from its source mode (TSourceMode).
#include "outsidedraw/uMirOcxCtr.h"

#include "outside/uFormixHandler.h"
#include "platform/uPlatformLog.h"

#include <cmath>
#include <numbers>

namespace {

bool IsNumberOfLook(const OleVariant &v) { return v.IsNumeric() || VarType(v) == varBoolean; }

template<class T>
ComPtr<T> TransferOfLook(const OleVariant &v)
{
    if (!v.IsInterface())
        return {};
    const ComPtr<IUnknown> unknown = v.AsUnknown();
    return unknown ? unknown.query<T>() : ComPtr<T>();
}

// The column or the expression of a source (TColorSource, TSymbolSource) from its value; false when the value does
// not suit the mode (a column that is no name, an object that is no expression handler, a constant mode).
template<class TSource>
bool TakeColumnOrExpression(TSource &source, qint32 mode, const OleVariant &value)
{
    if (IsColumnSource(mode) && value.IsString()) {
        source.Column = value.AsString();
        return true;
    }
    if (IsExpressionSource(mode)) {
        source.Expression = FormixProgramOf(value);
        return bool(source.Expression);
    }
    return false;
}

} // namespace

TColorSource ColorSourceOf(qint32 mode, const OleVariant &value, const ComPtr<IColorTransfer> &transfer,
                           bool anyConstant)
{
    TColorSource c;
    c.Resolver = transfer ? transfer->colorResolver() : TColorResolverPtr();
    c.Default = c.Resolver ? c.Resolver->ColorOf(OleVariant()) : TColor(0);
    if (IsConstantSource(mode)) {
        if (IsNumberOfLook(value) && value.AsInt64() >= 0) {
            c.Mode = mode;
            c.Color = TColor(value.AsInt64());
        } else if (anyConstant) {
            c.Mode = mode;
            c.Color = c.Default;
        }
        return c;
    }
    if (!TakeColumnOrExpression(c, mode, value))
        return c;
    if (SourceThroughTransfer(mode) && !c.Resolver)
        return c; // a missing transfer or one of the wrong kind
    c.Mode = mode;
    return c;
}

TSymbolSource SymbolSourceOf(qint32 mode, const OleVariant &value, const ComPtr<ISymbolTransfer> &transfer, int kinds)
{
    TSymbolSource s;
    const TSymbolResolverPtr resolver = transfer ? transfer->symbolResolver() : TSymbolResolverPtr();
    if (!resolver)
        return s;
    if (IsConstantSource(mode)) {
        // The value of the transfer's item, looked up through the transfer in both constant modes.
        if (IsNumberOfLook(value) && value.AsInteger() < 0)
            return s; // -1: none
        s.Mode = mode;
        for (qint32 kind = GEOMETRY_POINT; kind <= GEOMETRY_AREA; ++kind) {
            TResolvedSymbol symbol;
            if ((kinds & (1 << (kind - 1))) && resolver->SymbolOf(value, kind, symbol) && symbol.Library) {
                s.Libraries[kind - 1] = symbol.Library->snapshot();
                s.Numbers[kind - 1] = symbol.Number;
            }
        }
        return s;
    }
    if (!TakeColumnOrExpression(s, mode, value))
        return s;
    s.Mode = mode;
    s.Resolver = resolver;
    return s;
}

qint32 TViewEntry::SourceModeOf(const QString &name, qint32 fallback, bool *outside, const QString &drawn) const
{
    if (outside)
        *outside = false;
    const TProperty *property = Find(name);
    if (!property)
        return fallback;
    const qint32 mode = IsNumberOfLook(property->Value) ? property->Value.AsInteger() : -1;
    if (IsSourceMode(mode))
        return mode;
    if (outside)
        *outside = true;
    const QString &key = KeyOf(property->Id);
    if (!FReportedModes.contains(key)) {
        FReportedModes << key;
        const OleVariant table = ValueOf("TABLENAME");
        const QString layer =
            table.IsString() && !table.AsString().isEmpty() ? table.AsString() : ValueOf("NAME").AsString();
        PlatformLog(48, QStringLiteral("MapControl"),
                    QStringLiteral("The layer \"%1\" has %2 %3, which names no source of a look; it is drawn %4.")
                        .arg(layer, property->Name,
                             IsNumberOfLook(property->Value) ? QString::number(property->Value.AsInt64())
                                                             : property->Value.AsString(),
                             drawn.isEmpty() ? QStringLiteral("as a constant of its value") : drawn));
    }
    return smConstant;
}

namespace {

// How a look whose mode is outside the table is drawn: as a constant of its value (ColorSourceOf); a value that
// is no colour takes the transfer's colour for other values where anyConstant, else the look is not drawn.
QString DrawnColourOfLook(const OleVariant &value, bool anyConstant = true)
{
    if (IsNumberOfLook(value) && value.AsInt64() >= 0)
        return QStringLiteral("in the colour %1").arg(value.AsInt64());
    return anyConstant ? QStringLiteral("in its transfer's colour for other values")
                       : QStringLiteral("without this look (its value is no colour)");
}

QString DrawnSymbolOfLook(const OleVariant &value)
{
    const QString text = IsNumberOfLook(value) ? QString::number(value.AsInt64())
                         : value.IsString()    ? value.AsString()
                                               : QStringLiteral("its value");
    return QStringLiteral("with the symbol its transfer gives for %1").arg(text);
}

} // namespace

void TViewEntry::SnapshotLooks(TEntrySnapshot &s) const
{
    const auto value = [this](const char *name) { return ValueOf(name); };
    // A look's transfer, or the entry's main one when it has none.
    const auto colorTransfer = [&](const char *name) {
        auto t = TransferOfLook<IColorTransfer>(value(name));
        return t ? t : TransferOfLook<IColorTransfer>(value("TRANSFER1"));
    };
    const auto symbolTransfer = [&](const char *name) {
        auto t = TransferOfLook<ISymbolTransfer>(value(name));
        return t ? t : TransferOfLook<ISymbolTransfer>(value("TRANSFER2"));
    };
    // Which of the meanings of the shared attribute properties apply: a geometry type given says, else all do
    // (each look is drawn only on features of its geometry).
    const qint32 geometry = NormalizeGeometryKind(IntOf("GeometryType", 0));
    const bool points = geometry == 0 || geometry == GEOMETRY_POINT;
    const bool lines = geometry == 0 || geometry == GEOMETRY_LINE;
    const bool areas = geometry == 0 || geometry == GEOMETRY_AREA;
    // The mode of an area look; an entry of no known geometry, whose Mode3 and Mode4 may mean line or point looks,
    // reads a mode outside the table as a constant without a word.
    const auto areaMode = [&](const char *name, const QString &drawn) {
        if (geometry == GEOMETRY_AREA)
            return SourceModeOf(QLatin1String(name), smConstant, nullptr, drawn);
        const qint32 mode = IntOf(QLatin1String(name), smConstant);
        return IsSourceMode(mode) ? mode : qint32(smConstant);
    };

    // The features' colour: a mode outside the table (a number or a text) draws as a constant, in the value when
    // it is a colour and else in the transfer's colour for other values; a source that does not suit its value
    // draws nothing.
    {
        bool outside = false;
        const OleVariant value1 = value("VALUE1");
        const qint32 mode = SourceModeOf(QStringLiteral("Mode1"), smConstant, &outside, DrawnColourOfLook(value1));
        s.Color = ColorSourceOf(mode, value1, TransferOfLook<IColorTransfer>(value("TRANSFER1")), outside);
        if (!s.Color.IsSet())
            s.Valid = false;
    }
    // The features' symbol: a column or an expression needs its source and a symbol transfer.
    s.ColorFromSymbol = IntOf("ColorFromSymbol") != 0;
    if (Find("MODE2")) {
        const qint32 mode =
            SourceModeOf(QStringLiteral("Mode2"), smConstant, nullptr, DrawnSymbolOfLook(value("VALUE2")));
        s.Symbol = SymbolSourceOf(mode, value("VALUE2"), TransferOfLook<ISymbolTransfer>(value("TRANSFER2")), 7);
        if (!s.Symbol.IsSet() && !IsConstantSource(mode))
            s.Valid = false;
    }

    // Point angles, in radians.
    if (points && Find("MODE3")) {
        const qint32 mode3 = IntOf("Mode3", -1);
        const OleVariant value3 = value("VALUE3");
        if (IsConstantSource(mode3) && IsNumberOfLook(value3) && std::isfinite(value3.AsDouble())) {
            s.AngleMode = mode3;
            s.Angle = value3.AsDouble();
        } else if (IsColumnSource(mode3) && value3.IsString()) {
            s.AngleMode = mode3;
            s.AngleColumn = value3.AsString();
        } else if (IsExpressionSource(mode3) && (s.AngleExpression = FormixProgramOf(value3))) {
            s.AngleMode = mode3;
        }
    }

    if (areas && Find("MODE3")) {
        // The border (Mode3 colour, Mode4 line symbol); a constant symbol -1 draws none. Without a line symbol the
        // border is a thin line.
        const qint32 mode4 = areaMode("Mode4", DrawnSymbolOfLook(value("VALUE4")));
        const OleVariant value4 = value("VALUE4");
        const bool noBorder = IsConstantSource(mode4) && IsNumberOfLook(value4) && value4.AsInteger() == -1;
        if (!noBorder) {
            s.BorderColor = ColorSourceOf(areaMode("Mode3", DrawnColourOfLook(value("VALUE3"), false)), value("VALUE3"),
                                          colorTransfer("TRANSFER3"));
            if (s.BorderColor.IsSet())
                s.BorderSymbol = SymbolSourceOf(mode4, value4, symbolTransfer("TRANSFER4"), 2);
        }
    }
    if (areas) {
        // Area point: colour (Mode5, Value5) and symbol (Mode6, Value6); off for a constant symbol -1.
        const qint32 mode6 = areaMode("Mode6", DrawnSymbolOfLook(value("VALUE6")));
        const OleVariant value6 = value("VALUE6");
        s.AreaPoint = IsConstantSource(mode6) ? IsNumberOfLook(value6) && value6.AsInteger() != -1
                                              : !value6.IsEmpty() && !value6.IsNull();
        if (s.AreaPoint) {
            const qint32 mode5 = areaMode("Mode5", DrawnColourOfLook(value("VALUE5")));
            s.AreaPointColor = ColorSourceOf(mode5, value("VALUE5"), colorTransfer("TRANSFER5"), true);
            s.AreaPointSymbol = SymbolSourceOf(mode6, value6, symbolTransfer("TRANSFER6"), 1);
            s.AreaPoint = s.AreaPointColor.IsSet();
        }
        // Area vertices: colour (Mode7, Value7) and symbol (Mode8, Value8); off when either mode is -1 or unset.
        const qint32 mode7 = IntOf("Mode7", -1), mode8 = IntOf("Mode8", -1);
        if (Find("MODE7") && Find("MODE8") && mode7 != -1 && mode8 != -1) {
            s.AreaVertexColor = ColorSourceOf(areaMode("Mode7", DrawnColourOfLook(value("VALUE7"), false)), value("VALUE7"),
                                              colorTransfer("TRANSFER7"));
            s.AreaVertices = s.AreaVertexColor.IsSet();
            s.AreaVertexSymbol = SymbolSourceOf(areaMode("Mode8", DrawnSymbolOfLook(value("VALUE8"))), value("VALUE8"),
                                                symbolTransfer("TRANSFER8"), 1);
        }
    }
    if (lines && Find("MODE3")) {
        // Line extras (Mode3 bits: 1 free ends in Value3, 2 direction marks in Value4, 4 vertices in Value5); the
        // symbols of free ends (Mode4) and vertices (Value6) are numbers of the line looks' symbol transfer.
        const auto colorOf = [this](const char *name) {
            const OleVariant v = ValueOf(name);
            return IsNumberOfLook(v) ? TColor(v.AsInteger()) : TColor(0);
        };
        s.LineExtras = IntOf("Mode3") & 7;
        s.EndColor = colorOf("VALUE3");
        s.DirectionColor = colorOf("VALUE4");
        s.VertexColor = colorOf("VALUE5");
        const auto transfer = symbolTransfer("TRANSFER4");
        if (s.LineExtras & 1)
            s.EndSymbol = SymbolSourceOf(smConstant, value("MODE4"), transfer, 1);
        if (s.LineExtras & 4)
            s.VertexSymbol = SymbolSourceOf(smConstant, value("VALUE6"), transfer, 1);
    }
}
