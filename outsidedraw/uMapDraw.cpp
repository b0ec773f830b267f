#include "outsidedraw/uMapDraw.h"
#include "outsidedraw/uMapDrawText.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "outside/uFormixHandler.h"

#include <gdal_priv.h>
#include <ogr_geometry.h>

#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <map>
#include <thread>

qint32 TViewGeometry::ScaleFor(double ppi) const
{
    if (ppi <= 0 || !HasClient())
        return 0;
    return qint32(std::lround(UnitsPerPixel() * MetresPerUnit() / (0.0254 / ppi)));
}

QPointF TViewGeometry::MapToPixel(double v, double h) const
{
    const double u = UnitsPerPixel();
    if (u <= 0)
        return {};
    const double x = HRight() ? (h - HMin) / u : Width - (h - HMin) / u;
    const double y = VUp() ? Height - (v - VMin) / u : (v - VMin) / u;
    if (Rotation == 0)
        return {x, y};
    // Turned counter-clockwise on the screen about the client's centre.
    const double a = Rotation * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double dx = x - Width / 2.0, dy = y - Height / 2.0;
    return {Width / 2.0 + dx * c + dy * s, Height / 2.0 - dx * s + dy * c};
}

void TViewGeometry::PixelToMap(double x, double y, double &v, double &h) const
{
    const double u = UnitsPerPixel();
    if (Rotation != 0) {
        const double a = Rotation * M_PI / 180, c = std::cos(a), s = std::sin(a);
        const double dx = x - Width / 2.0, dy = y - Height / 2.0;
        x = Width / 2.0 + dx * c - dy * s;
        y = Height / 2.0 + dx * s + dy * c;
    }
    h = HRight() ? HMin + x * u : HMin + (Width - x) * u;
    v = VUp() ? VMin + (Height - y) * u : VMin + y * u;
}

bool TViewGeometry::SetExtent(double vMin, double hMin, double vSize, double hSize, bool fit)
{
    if (!HasClient() || !std::isfinite(vMin) || !std::isfinite(hMin) || !std::isfinite(vSize) ||
        !std::isfinite(hSize) || vSize <= 0 || hSize <= 0)
        return false;
    const double uh = hSize / Width, uv = vSize / Height;
    const double u = fit ? std::max(uh, uv) : std::min(uh, uv);
    const double hc = hMin + hSize / 2, vc = vMin + vSize / 2;
    HSize = u * Width;
    VSize = u * Height;
    HMin = hc - HSize / 2;
    VMin = vc - VSize / 2;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

struct TRasterCache::TImpl {
    QMutex Lock;
    std::map<std::pair<QString, std::thread::id>, GDALDataset *> Open;
};

TRasterCache::TRasterCache()
    : F(std::make_unique<TImpl>())
{
    GDALAllRegister();
}

TRasterCache &TRasterCache::Instance()
{
    static TRasterCache cache;
    return cache;
}

void *TRasterCache::Dataset(const QString &path)
{
    QMutexLocker lock(&F->Lock);
    const auto key = std::make_pair(path, std::this_thread::get_id());
    auto it = F->Open.find(key);
    if (it != F->Open.end())
        return it->second;
    auto *ds = static_cast<GDALDataset *>(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                                     nullptr, nullptr, nullptr));
    if (ds)
        F->Open[key] = ds;
    return ds;
}

qint32 TRasterCache::OpenCount()
{
    QMutexLocker lock(&F->Lock);
    return qint32(F->Open.size());
}

void TRasterCache::Clear()
{
    QMutexLocker lock(&F->Lock);
    for (auto &[key, ds] : F->Open)
        GDALClose(ds);
    F->Open.clear();
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

QColor WithTransparency(TColor color, qint32 transparency)
{
    QColor c = ColorToQColor(color);
    const qint32 t = std::clamp(transparency, 0, 100);
    c.setAlpha(qint32(std::lround(255.0 * (100 - t) / 100.0)));
    return c;
}

class TGeometryPainter {
public:
    TGeometryPainter(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &entry)
        : FPainter(painter), FView(view), FEntry(entry) {}

    // The symbols of the current feature by kind of geometry (points, lines, areas; -1 / null: none).
    qint32 Symbols[3] = {-1, -1, -1};
    const TSymbolLibrarySnapshot *Libraries[3] = {nullptr, nullptr, nullptr};
    QColor Border; // the current feature's area border; invalid: none
    // A point look of the current feature: a point symbol of a library, else a square marker of the colour.
    struct TMark {
        bool On = false;
        TColor Color = 0;
        const TSymbolLibrarySnapshot *Library = nullptr;
        qint32 Number = -1;
    };
    TMark BorderLine; // the border's line symbol (Library and Number only)
    TMark End, Vertex, AreaPoint, AreaVertex;

    void Draw(const OGRGeometry *g, const QColor &color, double angle)
    {
        switch (wkbFlatten(g->getGeometryType())) {
        case wkbPoint: {
            const auto *p = g->toPoint();
            DrawPoint(FView.MapToPixel(p->getY(), p->getX()), color, angle);
            break;
        }
        case wkbLineString:
        case wkbLinearRing:
            DrawLine(g->toLineString(), color);
            break;
        case wkbPolygon:
            DrawPolygon(g->toPolygon(), color);
            break;
        case wkbMultiPoint:
        case wkbMultiLineString:
        case wkbMultiPolygon:
        case wkbGeometryCollection:
            for (const OGRGeometry *part : *g->toGeometryCollection())
                Draw(part, color, angle);
            break;
        default:
            break;
        }
    }

private:
    QPolygonF Ring(const OGRSimpleCurve *curve) const
    {
        QPolygonF poly;
        const int n = curve->getNumPoints();
        poly.reserve(n);
        for (int i = 0; i < n; ++i)
            poly.append(FView.MapToPixel(curve->getY(i), curve->getX(i)));
        return poly;
    }
    void DrawPoint(const QPointF &p, const QColor &color, double angle)
    {
        // Angles turn counter-clockwise on the map: on the device too unless one axis is mirrored.
        const double turn = FView.HRight() == FView.VUp() ? angle : -angle;
        if (WithSymbol(0, color, [&](const TSymbolLibrarySnapshot &lib, qint32 number) {
                return DrawSnapshotPoint(lib, FPainter, number, p, turn, FView.Scale(), ColorOf(color),
                                         FEntry.ColorFromSymbol, FView.RelScale);
            }))
            return;
        FPainter.save();
        FPainter.translate(p);
        FPainter.rotate(-turn);
        FPainter.setPen(Qt::NoPen);
        FPainter.setBrush(color);
        FPainter.drawRect(QRectF(-3, -3, 6, 6));
        FPainter.restore();
    }
    static TColor ColorOf(const QColor &color)
    {
        return TColor(color.red() | color.green() << 8 | color.blue() << 16);
    }
    // A symbol drawn with the colour's transparency; false when it cannot be drawn.
    template<class F>
    bool WithSymbol(qint32 index, const QColor &color, F draw)
    {
        if (!Libraries[index] || Symbols[index] < 0)
            return false;
        FPainter.save();
        FPainter.setOpacity(color.alphaF());
        FPainter.setRenderHint(QPainter::Antialiasing);
        const bool drawn = draw(*Libraries[index], Symbols[index]);
        FPainter.restore();
        return drawn;
    }
    void DrawLine(const OGRLineString *line, const QColor &color)
    {
        const QPolygonF points = Ring(line);
        if (WithSymbol(1, color, [&](const TSymbolLibrarySnapshot &lib, qint32 number) {
                return DrawSnapshotLineAlong(lib, FPainter, number, points, FView.Scale(), ColorOf(color),
                                             FEntry.ColorFromSymbol, FView.RelScale);
            })) {
            DrawLineExtras(points);
            return;
        }
        FPainter.setPen(QPen(color, 1));
        FPainter.setBrush(Qt::NoBrush);
        FPainter.drawPolyline(points);
        DrawLineExtras(points);
    }
    // A point look at a pixel: its symbol, or the marker when it has none that draws.
    void MarkAt(const QPointF &p, const TMark &mark, double half)
    {
        if (mark.Library && mark.Number >= 0) {
            FPainter.save();
            FPainter.setOpacity(WithTransparency(mark.Color, FEntry.Transparency).alphaF());
            FPainter.setRenderHint(QPainter::Antialiasing);
            const bool drawn = DrawSnapshotPoint(*mark.Library, FPainter, mark.Number, p, 0, FView.Scale(),
                                                 mark.Color, FEntry.ColorFromSymbol, FView.RelScale);
            FPainter.restore();
            if (drawn)
                return;
        }
        Marker(p, mark.Color, half);
    }
    void Marker(const QPointF &p, TColor color, double half)
    {
        FPainter.setPen(Qt::NoPen);
        FPainter.setBrush(WithTransparency(color, FEntry.Transparency));
        FPainter.drawRect(QRectF(p.x() - half, p.y() - half, 2 * half, 2 * half));
    }
    // Free ends, direction marks (an arrow head at the middle of each segment) and vertices.
    void DrawLineExtras(const QPolygonF &points)
    {
        if (!FEntry.LineExtras || points.size() < 2)
            return;
        FPainter.save();
        if (FEntry.LineExtras & 4)
            for (const QPointF &p : points)
                MarkAt(p, Vertex, 2);
        if (FEntry.LineExtras & 2) {
            for (qsizetype i = 1; i < points.size(); ++i) {
                const QPointF a = points[i - 1], b = points[i], m = (a + b) / 2;
                const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
                if (len < 1)
                    continue;
                const QPointF d = (b - a) / len, n(-d.y(), d.x());
                FPainter.setPen(Qt::NoPen);
                FPainter.setBrush(WithTransparency(FEntry.DirectionColor, FEntry.Transparency));
                FPainter.drawPolygon(QPolygonF{m + d * 4, m - d * 4 + n * 3, m - d * 4 - n * 3});
            }
        }
        if (FEntry.LineExtras & 1) {
            MarkAt(points.first(), End, 3);
            MarkAt(points.last(), End, 3);
        }
        FPainter.restore();
    }
    void DrawPolygon(const OGRPolygon *poly, const QColor &color)
    {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (const OGRLinearRing *ring : *poly)
            path.addPolygon(Ring(ring));
        path.closeSubpath();
        // An area is filled by its symbol; an opaque entry (Transparent false) paints the symbol's gaps in the
        // paper colour first, a transparent one lets what lies below show through them.
        const bool symbol = Libraries[2] && Symbols[2] >= 0;
        if (symbol && !FEntry.Transparent)
            FPainter.fillPath(path, WithTransparency(FView.Paper, FEntry.Transparency));
        if (!symbol || !WithSymbol(2, color, [&](const TSymbolLibrarySnapshot &lib, qint32 number) {
                return DrawSnapshotArea(lib, FPainter, number, path, FView.Scale(), ColorOf(color),
                                        FEntry.ColorFromSymbol, FView.RelScale);
            })) {
            // No symbol (or one that cannot be drawn): a plain fill in the colour.
            FPainter.setPen(Qt::NoPen);
            FPainter.setBrush(QBrush(color));
            if (poly->getNumInteriorRings() == 0)
                FPainter.drawPolygon(Ring(poly->getExteriorRing()));
            else
                FPainter.drawPath(path);
        }
        DrawBorder(poly, path);
        DrawAreaVertices(poly);
        DrawAreaPoint(poly);
    }
    // The area's vertices (each ring's closing point once).
    void DrawAreaVertices(const OGRPolygon *poly)
    {
        if (!AreaVertex.On)
            return;
        FPainter.save();
        for (const OGRLinearRing *ring : *poly) {
            QPolygonF points = Ring(ring);
            if (points.size() > 1 && points.first() == points.last())
                points.removeLast();
            for (const QPointF &p : points)
                MarkAt(p, AreaVertex, 2);
        }
        FPainter.restore();
    }
    // The area point: a marker at a point inside the area.
    void DrawAreaPoint(const OGRPolygon *poly)
    {
        if (!AreaPoint.On)
            return;
        OGRPoint inside;
        if (poly->PointOnSurface(&inside) != OGRERR_NONE && poly->Centroid(&inside) != OGRERR_NONE) {
            OGREnvelope box; // neither is available: the middle of the bounding box
            poly->getEnvelope(&box);
            inside.setX((box.MinX + box.MaxX) / 2);
            inside.setY((box.MinY + box.MaxY) / 2);
        }
        FPainter.save();
        MarkAt(FView.MapToPixel(inside.getY(), inside.getX()), AreaPoint, 3);
        FPainter.restore();
    }
    // The area's border over its fill, in the border colour of the feature.
    void DrawBorder(const OGRPolygon *poly, const QPainterPath &path)
    {
        if (!Border.isValid())
            return;
        if (BorderLine.Library && BorderLine.Number >= 0) {
            // The border's line symbol along each ring.
            bool drawn = true;
            FPainter.save();
            FPainter.setOpacity(Border.alphaF());
            FPainter.setRenderHint(QPainter::Antialiasing);
            for (const OGRLinearRing *ring : *poly) {
                QPolygonF points = Ring(ring);
                if (points.size() > 1 && points.first() != points.last())
                    points.append(points.first());
                drawn = drawn && DrawSnapshotLineAlong(*BorderLine.Library, FPainter, BorderLine.Number, points,
                                                       FView.Scale(), ColorOf(Border), FEntry.ColorFromSymbol,
                                                       FView.RelScale);
            }
            FPainter.restore();
            if (drawn)
                return;
        }
        FPainter.setPen(QPen(Border, 1));
        FPainter.setBrush(Qt::NoBrush);
        FPainter.drawPath(path);
    }

    QPainter &FPainter;
    const TViewGeometry &FView;
    const TEntrySnapshot &FEntry;
};

// The colour of a source for the reader's feature; false when it gives none.
bool ResolveColor(const TColorSource &c, IMRFeatureReader &reader, TColor &color)
{
    switch (c.Mode) {
    case 0:
    case 6:
        color = c.Color;
        return true;
    case 1:
    case 7: {
        const OleVariant value = reader.value(c.Column);
        if (value.IsEmpty() || value.IsNull())
            return false;
        if (c.Mode == 1) {
            if (!c.Resolver)
                return false;
            color = c.Resolver->ColorOf(value);
            return true;
        }
        if (!value.IsNumeric() || value.AsInt64() < 0)
            return false;
        color = TColor(value.AsInt64());
        return true;
    }
    default:
        return false;
    }
}

using TLibrarySnapshots = std::map<ISymbolLibrary *, TSymbolLibrarySnapshotPtr>;

// The symbol of a source for the reader's feature; false when it gives none.
bool ResolveSymbol(const TSymbolSource &s, IMRFeatureReader &reader, qint32 kind, TLibrarySnapshots &libraries,
                   const TSymbolLibrarySnapshot *&library, qint32 &number)
{
    library = nullptr;
    number = -1;
    if (s.Mode == 0 || s.Mode == 6) {
        library = s.Library.get();
        number = s.Number;
        return library && number >= 0;
    }
    if ((s.Mode != 1 && s.Mode != 7) || !s.Resolver)
        return false;
    const OleVariant value = reader.value(s.Column);
    if (value.IsEmpty() || value.IsNull())
        return false;
    TResolvedSymbol symbol;
    if (!s.Resolver->SymbolOf(s.Mode == 1 ? value : OleVariant(), kind, symbol) || !symbol.Library)
        return false;
    auto &snapshot = libraries[symbol.Library.get()];
    if (!snapshot)
        snapshot = symbol.Library->snapshot();
    library = snapshot.get();
    number = s.Mode == 1 ? symbol.Number : (value.IsNumeric() ? value.AsInteger() : -1);
    return number >= 0;
}

// The kinds of geometry a feature holds: bit 0 points, 1 lines, 2 areas.
int GeometryKinds(const OGRGeometry *g)
{
    switch (wkbFlatten(g->getGeometryType())) {
    case wkbPoint:
    case wkbMultiPoint: return 1;
    case wkbLineString:
    case wkbLinearRing:
    case wkbMultiLineString: return 2;
    case wkbPolygon:
    case wkbMultiPolygon: return 4;
    default: return 7;
    }
}

// The extra looks of the reader's feature (borders' line symbols, ends, vertices, area points) for the kinds of
// geometry it holds.
void ResolveLooks(TGeometryPainter &gp, const TEntrySnapshot &e, IMRFeatureReader &reader, int kinds,
                  TLibrarySnapshots &libraries)
{
    gp.BorderLine = {};
    if (gp.Border.isValid() && (kinds & 4))
        ResolveSymbol(e.BorderSymbol, reader, GEOMETRY_LINE, libraries, gp.BorderLine.Library,
                      gp.BorderLine.Number);
    gp.End = {};
    gp.Vertex = {};
    if ((kinds & 2) && e.LineExtras) {
        gp.End = {true, e.EndColor};
        ResolveSymbol(e.EndSymbol, reader, GEOMETRY_POINT, libraries, gp.End.Library, gp.End.Number);
        gp.Vertex = {true, e.VertexColor};
        ResolveSymbol(e.VertexSymbol, reader, GEOMETRY_POINT, libraries, gp.Vertex.Library, gp.Vertex.Number);
    }
    gp.AreaPoint = {};
    gp.AreaVertex = {};
    if (kinds & 4) {
        if (e.AreaPoint) {
            gp.AreaPoint.Color = e.AreaPointColor;
            gp.AreaPoint.On = e.AreaPointColorSource.Mode < 0 ||
                              ResolveColor(e.AreaPointColorSource, reader, gp.AreaPoint.Color);
            if (e.AreaPointSymbol.Mode >= 0 &&
                !ResolveSymbol(e.AreaPointSymbol, reader, GEOMETRY_POINT, libraries, gp.AreaPoint.Library,
                               gp.AreaPoint.Number) &&
                (e.AreaPointSymbol.Mode == 1 || e.AreaPointSymbol.Mode == 7))
                gp.AreaPoint.On = false; // a feature whose column gives no symbol has no area point
        }
        if (e.AreaVertices) {
            gp.AreaVertex.On = ResolveColor(e.AreaVertexColor, reader, gp.AreaVertex.Color);
            ResolveSymbol(e.AreaVertexSymbol, reader, GEOMETRY_POINT, libraries, gp.AreaVertex.Library,
                          gp.AreaVertex.Number);
        }
    }
}

// The value of a colour or symbol source for the current feature: the expression's when there is one, else the
// column's.
OleVariant SourceValue(IMRFeatureReader &reader, const QString &column, const TFormixProgramPtr &expression)
{
    return expression ? EvaluateFormixOn(*expression, reader) : reader.value(column);
}

void DrawVector(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, const TAbortCheck &aborted)
{
    if (!e.Source || e.ColorMode < 0)
        return;
    ComPtr<IMRFeatureReader> reader;
    try {
        reader = e.Source->openReader(e.TableID);
    } catch (...) {
        return;
    }
    if (!reader)
        return;
    double v1, h1, v2, h2;
    view.PixelToMap(0, 0, v1, h1);
    view.PixelToMap(view.Width, view.Height, v2, h2);
    reader->setSpatialFilter(std::min(h1, h2), std::min(v1, v2), std::max(h1, h2), std::max(v1, v2));
    TGeometryPainter gp(painter, view, e);
    const bool constColor = e.ColorMode == 0 || e.ColorMode == 6;
    const QColor fixed = WithTransparency(e.Color, e.Transparency);
    TLibrarySnapshots libraries; // the snapshots taken for this drawing
    qint32 n = 0;
    while (reader->next()) {
        if ((++n & 63) == 0 && aborted())
            return;
        if (!e.Records.isEmpty() && e.Records.contains(reader->recordNumber()) == e.ExcludeRecords)
            continue;
        const OGRGeometry *g = reader->geometry();
        if (!g)
            continue;
        QColor color = fixed;
        if (!constColor) {
            // Through the transfer every value has a colour: one it does not know (no value at all, or a column
            // the table lacks) takes the transfer's colour for other values, so such features do not vanish.
            const OleVariant value = SourceValue(*reader, e.ColorColumn, e.ColorExpression);
            TColor c;
            if (e.ColorMode == 1 && e.ColorResolver)
                c = e.ColorResolver->ColorOf(value);
            else if (e.ColorMode == 7 && value.IsNumeric())
                c = TColor(value.AsInt64());
            else
                continue;
            color = WithTransparency(c, e.Transparency);
        }
        gp.Libraries[0] = e.SymbolLibrary.get();
        gp.Symbols[0] = e.Symbol;
        gp.Libraries[1] = e.LineLibrary.get();
        gp.Symbols[1] = e.LineSymbol;
        gp.Libraries[2] = e.AreaLibrary.get();
        gp.Symbols[2] = e.AreaSymbol;
        if ((!e.SymbolColumn.isEmpty() || e.SymbolExpression) && e.SymbolResolver) {
            // A symbol per feature: through the transfer (1) or the number itself (7), for the kinds of geometry
            // the feature holds.
            const OleVariant value = SourceValue(*reader, e.SymbolColumn, e.SymbolExpression);
            const int kinds = GeometryKinds(g);
            for (qint32 k = 0; k < 3; ++k) {
                gp.Libraries[k] = nullptr;
                gp.Symbols[k] = -1;
                TResolvedSymbol symbol;
                if ((kinds & (1 << k)) && !value.IsEmpty() && !value.IsNull() &&
                    e.SymbolResolver->SymbolOf(e.SymbolMode == 1 ? value : OleVariant(), k + 1, symbol) &&
                    symbol.Library) {
                    auto &snapshot = libraries[symbol.Library.get()];
                    if (!snapshot)
                        snapshot = symbol.Library->snapshot();
                    gp.Libraries[k] = snapshot.get();
                    gp.Symbols[k] = e.SymbolMode == 1 ? symbol.Number : (value.IsNumeric() ? value.AsInteger() : -1);
                }
            }
        }
        gp.Border = QColor();
        if (e.BorderMode == 0) {
            gp.Border = WithTransparency(e.BorderColor, e.Transparency);
        } else if (e.BorderMode == 7) {
            const OleVariant b = reader->value(e.BorderColumn);
            if (b.IsNumeric() && b.AsInt64() >= 0)
                gp.Border = WithTransparency(TColor(b.AsInt64()), e.Transparency);
        } else if (e.BorderMode == 1 && e.BorderResolver) {
            const OleVariant b = reader->value(e.BorderColumn);
            if (!b.IsEmpty() && !b.IsNull())
                gp.Border = WithTransparency(e.BorderResolver->ColorOf(b), e.Transparency);
        }
        ResolveLooks(gp, e, *reader, GeometryKinds(g), libraries);
        double angle = 0; // degrees
        if (e.AngleMode == 0) {
            angle = e.Angle * 180.0 / M_PI;
        } else if (e.AngleMode == 1) {
            const OleVariant a = reader->value(e.AngleColumn);
            if (a.IsNumeric() && std::isfinite(a.AsDouble()))
                angle = a.AsDouble() * 180.0 / M_PI;
        }
        gp.Draw(g, color, angle);
    }
}

void DrawRaster(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, const TAbortCheck &aborted)
{
    auto *ds = static_cast<GDALDataset *>(TRasterCache::Instance().Dataset(e.RasterPath));
    if (!ds || ds->GetRasterCount() < 1 || aborted())
        return;
    double gt[6] = {0, 1, 0, 0, 0, 1};
    const bool geo = ds->GetGeoTransform(gt) == CE_None && gt[2] == 0 && gt[4] == 0 && gt[1] != 0 && gt[5] != 0;
    if (!geo) { // the pixel grid, 1 unit per pixel from 0, 0 upwards
        gt[0] = 0; gt[1] = 1; gt[3] = ds->GetRasterYSize(); gt[5] = -1;
    }
    const qint32 rw = ds->GetRasterXSize(), rh = ds->GetRasterYSize();
    // The view's extent in raster pixels, clipped to the raster.
    double v1, h1, v2, h2;
    view.PixelToMap(0, 0, v1, h1);
    view.PixelToMap(view.Width, view.Height, v2, h2);
    const double cx1 = (std::min(h1, h2) - gt[0]) / gt[1], cx2 = (std::max(h1, h2) - gt[0]) / gt[1];
    const double cy1 = (std::max(v1, v2) - gt[3]) / gt[5], cy2 = (std::min(v1, v2) - gt[3]) / gt[5];
    const double px1 = std::max(0.0, std::min(cx1, cx2)), px2 = std::min<double>(rw, std::max(cx1, cx2));
    const double py1 = std::max(0.0, std::min(cy1, cy2)), py2 = std::min<double>(rh, std::max(cy1, cy2));
    if (px2 <= px1 || py2 <= py1)
        return;
    const qint32 x0 = qint32(std::floor(px1)), y0 = qint32(std::floor(py1));
    const qint32 xs = std::max(1, qint32(std::ceil(px2)) - x0), ys = std::max(1, qint32(std::ceil(py2)) - y0);
    // The target rectangle of that window on the device.
    const QPointF a = view.MapToPixel(gt[3] + y0 * gt[5], gt[0] + x0 * gt[1]);
    const QPointF b = view.MapToPixel(gt[3] + (y0 + ys) * gt[5], gt[0] + (x0 + xs) * gt[1]);
    const QRectF target = QRectF(a, b).normalized();
    // Read at the device resolution: GDAL takes the overview that fits.
    const qint32 bw = std::clamp(qint32(std::ceil(target.width())), 1, xs);
    const qint32 bh = std::clamp(qint32(std::ceil(target.height())), 1, ys);
    QImage img(bw, bh, QImage::Format_ARGB32);
    const int bands = ds->GetRasterCount();
    std::vector<GByte> buf(size_t(bw) * bh);
    std::vector<GByte> rgb[3];
    GDALRasterBand *first = ds->GetRasterBand(1);
    const GDALColorTable *table = first->GetColorTable();
    const bool colour = bands >= 3;
    for (int b = 0; b < (colour ? 3 : 1); ++b) {
        if (aborted())
            return;
        rgb[b].resize(buf.size());
        if (ds->GetRasterBand(b + 1)->RasterIO(GF_Read, x0, y0, xs, ys, rgb[b].data(), bw, bh, GDT_Byte, 0, 0) != CE_None)
            return;
    }
    const bool bilevel = e.RasterType == RASTERTYPE_BILEVEL;
    const QRgb transparentRgb = ColorToQColor(e.TransparentColor).rgb() & 0xFFFFFF;
    const QRgb bilevelRgb = ColorToQColor(e.BilevelColor).rgb();
    for (qint32 y = 0; y < bh; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (qint32 x = 0; x < bw; ++x) {
            const size_t i = size_t(y) * bw + x;
            QRgb px;
            if (colour) {
                px = qRgb(rgb[0][i], rgb[1][i], rgb[2][i]);
            } else if (table) {
                const GDALColorEntry *ce = table->GetColorEntry(rgb[0][i]);
                px = ce ? qRgb(ce->c1, ce->c2, ce->c3) : qRgb(0, 0, 0);
            } else {
                px = qRgb(rgb[0][i], rgb[0][i], rgb[0][i]);
            }
            if (bilevel) {
                // Black pixels in the entry's colour, the others transparent.
                line[x] = (px & 0xFFFFFF) == 0 ? bilevelRgb : 0;
                continue;
            }
            if (e.UseTransparentColor && (px & 0xFFFFFF) == transparentRgb)
                px = 0;
            line[x] = px;
        }
    }
    // The rows and columns run from a to b on the device: an axis that the view turns the other way mirrors them.
    if (a.x() > b.x() || a.y() > b.y())
        img = img.mirrored(a.x() > b.x(), a.y() > b.y());
    painter.save();
    painter.setOpacity((100 - std::clamp(e.Transparency, 0, 100)) / 100.0);
    painter.drawImage(target, img);
    painter.restore();
}

// A WMS layer: the layer's picture of the whole view (the last one while the view is unchanged); nothing when the
// server fails (the layer logs why).
void DrawWms(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, const TAbortCheck &aborted)
{
    if (!e.WmsMap || !view.HasClient() || aborted())
        return;
    TWmsMapRequest request;
    request.CSCode = view.CSCode;
    request.HMin = view.HMin;
    request.VMin = view.VMin;
    request.HMax = view.HMin + view.HSize;
    request.VMax = view.VMin + view.VSize;
    request.Width = view.Width;
    request.Height = view.Height;
    request.HRight = view.HRight();
    request.VUp = view.VUp();
    // The request runs on a thread of its own, so that a cancelled drawing need not wait for the server: the
    // request then finishes on its own and the layer keeps its picture for the next drawing of the same view.
    struct TJob {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false, Ok = false;
        QImage Picture;
    };
    auto job = std::make_shared<TJob>();
    std::thread([job, map = e.WmsMap, request] {
        QImage picture;
        bool ok = false;
        try {
            ok = map->getMap(request, {}, picture);
        } catch (...) {
        }
        std::lock_guard lock(job->Lock);
        job->Ok = ok;
        job->Picture = std::move(picture);
        job->Finished = true;
        job->Done.notify_all();
    }).detach();
    QImage picture;
    {
        std::unique_lock lock(job->Lock);
        while (!job->Finished) {
            job->Done.wait_for(lock, std::chrono::milliseconds(20));
            if (!job->Finished && aborted())
                return;
        }
        if (!job->Ok)
            return;
        picture = job->Picture;
    }
    if (picture.isNull() || aborted())
        return;
    painter.save();
    painter.setOpacity((100 - std::clamp(e.Transparency, 0, 100)) / 100.0);
    painter.drawImage(0, 0, picture);
    painter.restore();
}

} // namespace

void DrawEntries(QImage &image, const TViewGeometry &view, const TEntrySnapshots &entries, const TAbortCheck &aborted)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawEntries(painter, view, entries, aborted);
}

void DrawEntries(QPainter &painter, const TViewGeometry &view, const TEntrySnapshots &entries,
                 const TAbortCheck &aborted)
{
    for (const TEntrySnapshot &e : entries) {
        if (aborted())
            return;
        if (!e.Valid)
            continue;
        try {
            if (e.Kind == VIEWKIND_VECTOR)
                DrawVector(painter, view, e, aborted);
            else if (e.Kind == VIEWKIND_RASTER)
                DrawRaster(painter, view, e, aborted);
            else if (e.Kind == VIEWKIND_WMS)
                DrawWms(painter, view, e, aborted);
            if (e.Extras)
                DrawEntryExtras(painter, view, e, aborted);
        } catch (...) {
            // A failing entry draws nothing; the others still draw.
        }
    }
}
