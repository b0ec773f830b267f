// The symbol looks of vector entries as the drawing takes them: point angles, area borders with their colour and
// line symbol, the symbols of free line ends and vertices, area points and area vertices.
#include "outsidedraw/uMirOcxCtr.h"

#include <cmath>
#include <numbers>

namespace {

bool IsNumber(const OleVariant &v) { return v.IsNumeric() || VarType(v) == varBoolean; }

template<class T>
ComPtr<T> TransferOf(const OleVariant &v)
{
    if (!v.IsInterface())
        return {};
    const ComPtr<IUnknown> unknown = v.AsUnknown();
    return unknown ? unknown.query<T>() : ComPtr<T>();
}

// A colour source from a mode, a value and a colour transfer (null: none).
TColorSource ColorSourceOf(qint32 mode, const OleVariant &value, const ComPtr<IColorTransfer> &transfer)
{
    TColorSource c;
    switch (mode) {
    case 0:
    case 6:
        if (IsNumber(value) && value.AsInt64() >= 0) {
            c.Mode = mode;
            c.Color = TColor(value.AsInt64());
        }
        break;
    case 1:
        if (value.IsString() && transfer) {
            c.Mode = 1;
            c.Column = value.AsString();
            c.Resolver = transfer->colorResolver();
        }
        break;
    case 7:
        if (value.IsString()) {
            c.Mode = 7;
            c.Column = value.AsString();
        }
        break;
    default:
        break;
    }
    return c;
}

// A symbol source of a kind of geometry from a mode, a value and a symbol transfer (null: none).
TSymbolSource SymbolSourceOf(qint32 mode, const OleVariant &value, const ComPtr<ISymbolTransfer> &transfer,
                             qint32 kind)
{
    TSymbolSource s;
    if (!transfer)
        return s;
    const TSymbolResolverPtr resolver = transfer->symbolResolver();
    if (!resolver)
        return s;
    switch (mode) {
    case 0:
    case 6: {
        if (!IsNumber(value) || value.AsInteger() < 0)
            break;
        TResolvedSymbol symbol;
        if (resolver->SymbolOf(mode == 0 ? value : OleVariant(), kind, symbol) && symbol.Library) {
            s.Mode = mode;
            s.Library = symbol.Library->snapshot();
            s.Number = mode == 0 ? symbol.Number : value.AsInteger();
        }
        break;
    }
    case 1:
    case 7:
        if (value.IsString()) {
            s.Mode = mode;
            s.Column = value.AsString();
            s.Resolver = resolver;
        }
        break;
    default:
        break;
    }
    return s;
}

} // namespace

void TViewEntry::SnapshotLooks(TEntrySnapshot &s) const
{
    const auto value = [this](const char *name) { return FValues.value(name); };
    const auto modeOf = [this](const char *name, qint32 fallback) {
        return FValues.contains(name) ? IntOf(name, -1) : fallback;
    };
    // An extra look's transfer, or the entry's main one when it has none.
    const auto colorTransfer = [&](const char *name) {
        auto t = TransferOf<IColorTransfer>(value(name));
        return t ? t : TransferOf<IColorTransfer>(value("TRANSFER1"));
    };
    const auto symbolTransfer = [&](const char *name) {
        auto t = TransferOf<ISymbolTransfer>(value(name));
        return t ? t : TransferOf<ISymbolTransfer>(value("TRANSFER2"));
    };
    // Which of the meanings of the shared attribute properties apply: a geometry type given says, else all do
    // (each look is drawn only on features of its geometry).
    const qint32 geometry = NormalizeGeometryKind(IntOf("GeometryType", 0));
    const bool points = geometry == 0 || geometry == GEOMETRY_POINT;
    const bool lines = geometry == 0 || geometry == GEOMETRY_LINE;
    const bool areas = geometry == 0 || geometry == GEOMETRY_AREA;

    // Point angles: a constant (0) or a column (1), in radians.
    if (points && FValues.contains("MODE3")) {
        const qint32 mode3 = IntOf("Mode3", -1);
        const OleVariant value3 = value("VALUE3");
        if (mode3 == 0 && IsNumber(value3) && std::isfinite(value3.AsDouble())) {
            s.AngleMode = 0;
            s.Angle = value3.AsDouble();
        } else if ((mode3 == 1 || mode3 == 7) && value3.IsString()) {
            s.AngleMode = 1;
            s.AngleColumn = value3.AsString();
        }
    }
    if (!lines)
        s.LineExtras = 0;

    if (areas) {
        // Border colour through a transfer (1); the constant and direct forms are read with the entry.
        if (s.BorderMode < 0 && IntOf("Mode3", -1) == 1 && value("VALUE3").IsString()) {
            const bool noBorder = IsNumber(value("VALUE4")) && value("VALUE4").AsInteger() == -1 &&
                                  (IntOf("Mode4", 0) == 0 || IntOf("Mode4", 0) == 6);
            if (const auto transfer = colorTransfer("TRANSFER3"); transfer && !noBorder) {
                s.BorderMode = 1;
                s.BorderColumn = value("VALUE3").AsString();
                s.BorderResolver = transfer->colorResolver();
            }
        }
        // Border line symbol; without a library the border is a thin line.
        if (s.BorderMode >= 0)
            s.BorderSymbol = SymbolSourceOf(IntOf("Mode4", 0), value("VALUE4"), symbolTransfer("TRANSFER4"),
                                            GEOMETRY_LINE);
        // Area point: colour (Mode5, Value5) and symbol (Mode6, Value6); off for symbol -1.
        const qint32 mode6 = modeOf("MODE6", 0);
        const OleVariant value6 = value("VALUE6");
        if ((mode6 == 1 || mode6 == 7) && value6.IsString())
            s.AreaPoint = true;
        if (s.AreaPoint) {
            s.AreaPointColorSource = ColorSourceOf(modeOf("MODE5", 0), value("VALUE5"), colorTransfer("TRANSFER5"));
            s.AreaPointSymbol = SymbolSourceOf(mode6, value6, symbolTransfer("TRANSFER6"), GEOMETRY_POINT);
        }
        // Area vertices: colour (Mode7, Value7) and symbol (Mode8, Value8); off when either mode is -1 or unset.
        const qint32 mode7 = modeOf("MODE7", -1), mode8 = modeOf("MODE8", -1);
        if (mode7 >= 0 && mode8 >= 0) {
            s.AreaVertexColor = ColorSourceOf(mode7, value("VALUE7"), colorTransfer("TRANSFER7"));
            s.AreaVertices = s.AreaVertexColor.Mode >= 0;
            s.AreaVertexSymbol = SymbolSourceOf(mode8, value("VALUE8"), symbolTransfer("TRANSFER8"), GEOMETRY_POINT);
        }
    }
    if (lines && s.LineExtras) {
        // The symbols of free ends (Mode4) and vertices (Value6): numbers of the line looks' symbol transfer.
        const auto transfer = symbolTransfer("TRANSFER4");
        if (s.LineExtras & 1)
            s.EndSymbol = SymbolSourceOf(0, value("MODE4"), transfer, GEOMETRY_POINT);
        if (s.LineExtras & 4)
            s.VertexSymbol = SymbolSourceOf(0, value("VALUE6"), transfer, GEOMETRY_POINT);
    }
}
