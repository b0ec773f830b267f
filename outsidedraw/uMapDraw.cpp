#include "outsidedraw/uMapDraw.h"
#include "outsidedraw/uMapDrawText.h"
#include "outsidedraw/uRasterTint.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "outside/uFormixHandler.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRTransfers.h"
#include "outside/uOgrSource.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>

#include <QDir>
#include <QMutex>
#include <QSet>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <cstring>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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
// Coordinates into the view's system

namespace {

constexpr int GRID_CELL_PIXELS = 32; // the grid's cells are about this many pixels of the view wide
constexpr double GRID_TOLERANCE = 0.05; // pixels

bool Finite(double h, double v) { return std::isfinite(h) && std::isfinite(v); }

// Whether every point of the geometry is finite.
bool AllFinite(const OGRGeometry *g)
{
    switch (wkbFlatten(g->getGeometryType())) {
    case wkbPoint: {
        const auto *p = g->toPoint();
        return p->IsEmpty() || Finite(p->getX(), p->getY());
    }
    case wkbLineString:
    case wkbLinearRing:
    case wkbCircularString: {
        const auto *c = g->toSimpleCurve();
        for (int i = 0, n = c->getNumPoints(); i < n; ++i)
            if (!Finite(c->getX(i), c->getY(i)))
                return false;
        return true;
    }
    case wkbCompoundCurve:
        for (const OGRCurve *c : *g->toCompoundCurve())
            if (!AllFinite(c))
                return false;
        return true;
    case wkbPolygon:
    case wkbCurvePolygon:
    case wkbTriangle:
        for (const OGRCurve *ring : *g->toCurvePolygon())
            if (!AllFinite(ring))
                return false;
        return true;
    default:
        if (OGR_GT_IsSubClassOf(wkbFlatten(g->getGeometryType()), wkbGeometryCollection))
            for (const OGRGeometry *part : *g->toGeometryCollection())
                if (!AllFinite(part))
                    return false;
        return true;
    }
}

void DestroyGeometry(OGRGeometry *g)
{
    OGRGeometryFactory::destroyGeometry(g);
}

// Pixels from the view beyond which a coordinate cannot be drawn (the painter's paths take none so large).
constexpr double DRAWABLE_PIXELS = 1e100;

} // namespace

struct TViewProjector::TGrid {
    double H0 = 0, V0 = 0, DH = 1, DV = 1;
    int NX = 0, NY = 0;
    std::vector<double> NodeH, NodeV; // (NX + 1) x (NY + 1), row by row (V), H within a row
    std::vector<char> Good;           // NX x NY: the cell's interpolation is accurate
    double H(int i, int j) const { return NodeH[size_t(j) * (NX + 1) + i]; }
    double V(int i, int j) const { return NodeV[size_t(j) * (NX + 1) + i]; }
    // The interpolated image of a point; false when it lies outside the grid or in a cell that is not accurate.
    bool At(double &h, double &v) const
    {
        const double u = (h - H0) / DH, w = (v - V0) / DV;
        if (!(u >= 0 && u <= NX && w >= 0 && w <= NY))
            return false;
        const int i = std::min(int(u), NX - 1), j = std::min(int(w), NY - 1);
        if (!Good[size_t(j) * NX + i])
            return false;
        const double fu = u - i, fw = w - j;
        const double a = (1 - fu) * (1 - fw), b = fu * (1 - fw), c = (1 - fu) * fw, d = fu * fw;
        h = a * H(i, j) + b * H(i + 1, j) + c * H(i, j + 1) + d * H(i + 1, j + 1);
        v = a * V(i, j) + b * V(i + 1, j) + c * V(i, j + 1) + d * V(i + 1, j + 1);
        return true;
    }
};

// ---------------------------------------------------------------------------------------------------------------

void TDrawTally::LeftOut(TReason reason, qint64 record)
{
    std::lock_guard lock(FLock);
    if (record >= 0)
        FRecords[reason].insert(record);
    else
        ++FUnnumbered[reason];
}

void TDrawTally::NothingDrawable(TReason reason)
{
    std::lock_guard lock(FLock);
    FNothing = true;
    FNothingReason = reason;
}

qint64 TDrawTally::Count(TReason reason) const
{
    std::lock_guard lock(FLock);
    return qint64(FRecords[reason].size()) + FUnnumbered[reason];
}

qint64 TDrawTally::Total() const
{
    return Count(NoImage) + Count(FarOutside) + Count(TooLarge);
}

quint64 TDrawTally::Signature() const
{
    std::lock_guard lock(FLock);
    quint64 h = 1469598103934665603ULL;
    const auto mix = [&h](quint64 x) { h = (h ^ x) * 1099511628211ULL; };
    for (int r = 0; r < 3; ++r) {
        mix(quint64(r) + 0x9E3779B97F4A7C15ULL);
        mix(quint64(FUnnumbered[r]));
        for (const qint64 record : FRecords[r])
            mix(quint64(record));
    }
    return h;
}

void TDrawTally::Unplaced(const QString &reason)
{
    std::lock_guard lock(FLock);
    if (FUnplaced.isEmpty())
        FUnplaced = reason;
}

QString TDrawTally::UnplacedReason() const
{
    std::lock_guard lock(FLock);
    return FUnplaced;
}

bool TDrawTally::Nothing(TReason &reason) const
{
    std::lock_guard lock(FLock);
    reason = FNothingReason;
    return FNothing;
}

// ---------------------------------------------------------------------------------------------------------------

TViewProjector::TViewProjector(const TViewGeometry &view, const TEntryTransformation &transformation)
    : FView(view), FTrf(transformation), FCopy(nullptr, &DestroyGeometry)
{
    FIdentity = !transformation.IsNeeded();
    FAvailable = FIdentity || transformation.Foreign || transformation.Transform.Available();
    if (!FIdentity && FAvailable && !transformation.Foreign)
        FHasArea = transformation.Transform.TargetAreaInSource(FAR_OUTSIDE_DEGREES, FArea[0], FArea[1], FArea[2],
                                                               FArea[3]);
}

bool TViewProjector::FarOutside(double hMin, double vMin, double hMax, double vMax) const
{
    return FHasArea && (hMax < FArea[0] || hMin > FArea[2] || vMax < FArea[1] || vMin > FArea[3]);
}

TViewProjector::~TViewProjector() = default;

bool TViewProjector::SourceBox(double marginPixels, double &hMin, double &vMin, double &hMax, double &vMax) const
{
    return SourceBoxOf(QRectF(-marginPixels, -marginPixels, FView.Width + 2 * marginPixels,
                              FView.Height + 2 * marginPixels),
                       hMin, vMin, hMax, vMax);
}

bool TViewProjector::SourceBoxOf(const QRectF &pixels, double &hMin, double &vMin, double &hMax, double &vMax) const
{
    double va, ha, vb, hb;
    FView.PixelToMap(pixels.left(), pixels.top(), va, ha);
    FView.PixelToMap(pixels.right(), pixels.bottom(), vb, hb);
    const double h1 = std::min(ha, hb), h2 = std::max(ha, hb), v1 = std::min(va, vb), v2 = std::max(va, vb);
    if (FIdentity) {
        hMin = h1, vMin = v1, hMax = h2, vMax = v2;
        return true;
    }
    if (!FAvailable || FTrf.Foreign)
        return false;
    // The box's outline, densified and in order round it, taken back into the entry's system.
    constexpr int steps = 32;
    std::vector<double> hs, vs;
    hs.reserve(4 * steps);
    vs.reserve(4 * steps);
    for (int side = 0; side < 4; ++side)
        for (int i = 0; i < steps; ++i) {
            const double t = double(i) / steps;
            switch (side) {
            case 0: hs.push_back(h1 + t * (h2 - h1)), vs.push_back(v1); break;
            case 1: hs.push_back(h2), vs.push_back(v1 + t * (v2 - v1)); break;
            case 2: hs.push_back(h2 - t * (h2 - h1)), vs.push_back(v2); break;
            default: hs.push_back(h1), vs.push_back(v2 - t * (v2 - v1)); break;
            }
        }
    std::vector<double> back = hs, backV = vs;
    if (FTrf.Transform.Transform(back.data(), backV.data(), back.size(), true) != 0)
        return false;
    // A point whose image does not come back to it lies beyond where the entry's system is defined: a longitude
    // past the antimeridian came back wrapped, a view wider than the earth came back inside it. The outline's
    // extremes then say nothing of that direction: it takes in the whole of the system's bounds.
    std::vector<double> again = back, againV = backV;
    const bool roundTrip = FTrf.Transform.Transform(again.data(), againV.data(), again.size()) == 0;
    const double tolerance = std::max(FView.UnitsPerPixel(), 1e-9 * std::max(std::abs(h2 - h1), std::abs(v2 - v1)));
    bool beyond = !roundTrip;
    for (std::size_t i = 0; !beyond && i < again.size(); ++i)
        beyond = !(std::abs(again[i] - hs[i]) <= tolerance) || !(std::abs(againV[i] - vs[i]) <= tolerance);
    const bool geographic = FTrf.Transform.Source().Geographic;
    // Geographic data wrap in their longitude (their latitudes come back right); other systems in either direction.
    bool hBeyond = beyond, vBeyond = beyond && !geographic;
    // An outline that crosses the antimeridian of geographic data jumps from one end of the longitudes to the
    // other: its extremes are not the longitudes it holds.
    for (std::size_t i = 0; geographic && !hBeyond && i < back.size(); ++i)
        hBeyond = std::abs(back[(i + 1) % back.size()] - back[i]) > 180;
    const auto [hLow, hHigh] = std::minmax_element(back.begin(), back.end());
    const auto [vLow, vHigh] = std::minmax_element(backV.begin(), backV.end());
    // A little more, for the sides' curved images between the points taken.
    const double mh = (*hHigh - *hLow) * 0.01, mv = (*vHigh - *vLow) * 0.01;
    hMin = *hLow - mh, hMax = *hHigh + mh, vMin = *vLow - mv, vMax = *vHigh + mv;
    // A pole inside the view lies on no part of its outline: the box reaches it (geographic data: all their
    // longitudes up to its latitude). A pole the entry's system has no place for: its whole bounds that way.
    bool allBounds = false;
    PolesInside(pixels, [&](double h, double v, bool north, bool placed) {
        if (geographic) {
            hBeyond = true;
            (north ? vMax : vMin) = north ? 90 : -90;
        } else if (placed) {
            hMin = std::min(hMin, h), hMax = std::max(hMax, h), vMin = std::min(vMin, v), vMax = std::max(vMax, v);
        } else {
            allBounds = true;
        }
    });
    if (allBounds)
        hBeyond = vBeyond = true;
    if (hBeyond || vBeyond) {
        double b[4];
        if (!FTrf.Transform.SourceBounds(b[0], b[1], b[2], b[3]))
            return false; // every feature then
        if (hBeyond)
            hMin = std::min(hMin, b[0]), hMax = std::max(hMax, b[2]);
        if (vBeyond)
            vMin = std::min(vMin, b[1]), vMax = std::max(vMax, b[3]);
    }
    return Finite(hMin, vMin) && Finite(hMax, vMax);
}

void TViewProjector::PolesInside(const QRectF &pixels,
                                 const std::function<void(double, double, bool, bool)> &found) const
{
    if (FIdentity || !FAvailable || FTrf.Foreign || !FTrf.Transform.IsSet())
        return;
    TCoordSysDef wgs;
    if (!KnownCoordSys(2001, wgs))
        return;
    const TCoordSysDef &source = FTrf.Transform.Source(), &target = FTrf.Transform.Target();
    const QRectF grown = pixels.adjusted(-1, -1, 1, 1);
    for (const bool north : {true, false}) {
        const double lat = north ? 90 : -90;
        bool inside = false;
        if (target.Geographic) {
            // A geographic view shows the pole along its whole parallel.
            double vMin, hMin, vMax, hMax;
            FView.PixelToMap(grown.left(), grown.bottom(), vMin, hMin);
            FView.PixelToMap(grown.right(), grown.top(), vMax, hMax);
            inside = std::min(vMin, vMax) <= lat && lat <= std::max(vMin, vMax);
        } else {
            // Where the pole lies in the view (a system that cannot show it has it nowhere).
            double h = 0, v = lat;
            inside = TCoordTransform(wgs, target).TransformPoint(h, v) && Finite(h, v)
                     && grown.contains(FView.MapToPixel(v, h));
        }
        if (!inside)
            continue;
        double sh = 0, sv = lat;
        const bool placed = source.Geographic || TCoordTransform(wgs, source).TransformPoint(sh, sv);
        found(sh, sv, north, placed && Finite(sh, sv));
    }
}

bool TViewProjector::Exact(double *h, double *v, std::size_t count)
{
    FExactPoints += qint64(count);
    if (FTrf.Foreign) {
        for (std::size_t i = 0; i < count; ++i)
            if (!Finite(h[i], v[i]))
                return false;
        return FTrf.Foreign->transformPoints(h, v, qint32(count)) == 0;
    }
    return FTrf.Transform.Transform(h, v, count) == 0;
}

bool TViewProjector::BuildGrid()
{
    double h1, v1, h2, v2;
    if (FTrf.Foreign || !SourceBox(0, h1, v1, h2, v2) || !(h2 > h1) || !(v2 > v1))
        return false;
    auto grid = std::make_shared<TGrid>();
    TGrid &g = *grid;
    g.NX = std::clamp(int(std::ceil(FView.Width / double(GRID_CELL_PIXELS))), 2, 64);
    g.NY = std::clamp(int(std::ceil(FView.Height / double(GRID_CELL_PIXELS))), 2, 64);
    g.H0 = h1, g.V0 = v1, g.DH = (h2 - h1) / g.NX, g.DV = (v2 - v1) / g.NY;
    const int nx = g.NX, ny = g.NY;
    // The nodes, then the points that check the cells: centres, midpoints of the H edges, of the V edges.
    std::vector<double> hs, vs;
    const auto add = [&](double i, double j) {
        hs.push_back(g.H0 + i * g.DH);
        vs.push_back(g.V0 + j * g.DV);
    };
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            add(i, j);
    const size_t centres = hs.size();
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            add(i + 0.5, j + 0.5);
    const size_t hEdges = hs.size();
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i < nx; ++i)
            add(i + 0.5, j);
    const size_t vEdges = hs.size();
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i <= nx; ++i)
            add(i, j + 0.5);
    FExactPoints += qint64(hs.size());
    FTrf.Transform.Transform(hs.data(), vs.data(), hs.size());
    g.NodeH.assign(hs.begin(), hs.begin() + qint64(centres));
    g.NodeV.assign(vs.begin(), vs.begin() + qint64(centres));
    const double tolerance = GRID_TOLERANCE * FView.UnitsPerPixel();
    const auto near = [&](size_t k, double h, double v) {
        return Finite(hs[k], vs[k]) && std::abs(hs[k] - h) <= tolerance && std::abs(vs[k] - v) <= tolerance;
    };
    g.Good.assign(size_t(nx) * ny, 0);
    qint64 good = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const double h00 = g.H(i, j), h10 = g.H(i + 1, j), h01 = g.H(i, j + 1), h11 = g.H(i + 1, j + 1);
            const double v00 = g.V(i, j), v10 = g.V(i + 1, j), v01 = g.V(i, j + 1), v11 = g.V(i + 1, j + 1);
            if (!Finite(h00, v00) || !Finite(h10, v10) || !Finite(h01, v01) || !Finite(h11, v11))
                continue;
            const bool ok = near(centres + size_t(j) * nx + i, (h00 + h10 + h01 + h11) / 4, (v00 + v10 + v01 + v11) / 4)
                            && near(hEdges + size_t(j) * nx + i, (h00 + h10) / 2, (v00 + v10) / 2)
                            && near(hEdges + size_t(j + 1) * nx + i, (h01 + h11) / 2, (v01 + v11) / 2)
                            && near(vEdges + size_t(j) * (nx + 1) + i, (h00 + h01) / 2, (v00 + v01) / 2)
                            && near(vEdges + size_t(j) * (nx + 1) + i + 1, (h10 + h11) / 2, (v10 + v11) / 2);
            g.Good[size_t(j) * nx + i] = ok;
            good += ok;
        }
    if (good == 0)
        return false;
    FGrid = std::move(grid);
    return true;
}

TViewProjector::TGridPtr TViewProjector::MakeGrid()
{
    if (!FGridTried && !FIdentity && FAvailable && !FTrf.Foreign) {
        FGridTried = true;
        BuildGrid();
    }
    return FGrid;
}

void TViewProjector::UseGrid(TGridPtr grid)
{
    FGridTried = true;
    FGrid = std::move(grid);
}

bool TViewProjector::Transform(double *h, double *v, std::size_t count)
{
    if (FIdentity) {
        for (std::size_t i = 0; i < count; ++i)
            if (!Finite(h[i], v[i]))
                return false;
        return true;
    }
    if (!FAvailable)
        return false;
    if (!FGridTried && !FTrf.Foreign && FExactPoints > 4LL * 64 * 48) {
        FGridTried = true;
        BuildGrid();
    }
    if (!FGrid)
        return Exact(h, v, count);
    FH.clear();
    FV.clear();
    FIndex.clear();
    for (std::size_t i = 0; i < count; ++i) {
        if (!Finite(h[i], v[i]))
            return false;
        if (FGrid->At(h[i], v[i])) {
            ++FGridPoints;
            continue;
        }
        FIndex.push_back(i);
        FH.push_back(h[i]);
        FV.push_back(v[i]);
    }
    if (FIndex.empty())
        return true;
    if (!Exact(FH.data(), FV.data(), FH.size()))
        return false;
    for (std::size_t k = 0; k < FIndex.size(); ++k) {
        h[FIndex[k]] = FH[k];
        v[FIndex[k]] = FV[k];
    }
    return true;
}

namespace {

// The geometry's points through the projector, in place; false when one has no image.
bool ProjectInPlace(OGRGeometry *g, TViewProjector &p, std::vector<double> &hs, std::vector<double> &vs)
{
    switch (wkbFlatten(g->getGeometryType())) {
    case wkbPoint: {
        auto *point = g->toPoint();
        if (point->IsEmpty())
            return true;
        double h = point->getX(), v = point->getY();
        if (!p.Point(h, v))
            return false;
        point->setX(h);
        point->setY(v);
        return true;
    }
    case wkbLineString:
    case wkbLinearRing:
    case wkbCircularString: {
        auto *c = g->toSimpleCurve();
        const int n = c->getNumPoints();
        hs.resize(size_t(n));
        vs.resize(size_t(n));
        c->getPoints(hs.data(), sizeof(double), vs.data(), sizeof(double));
        if (!p.Transform(hs.data(), vs.data(), size_t(n)))
            return false;
        for (int i = 0; i < n; ++i)
            c->setPoint(i, hs[size_t(i)], vs[size_t(i)]);
        return true;
    }
    case wkbCompoundCurve:
        for (OGRCurve *c : *g->toCompoundCurve())
            if (!ProjectInPlace(c, p, hs, vs))
                return false;
        return true;
    case wkbPolygon:
    case wkbCurvePolygon:
    case wkbTriangle:
        for (OGRCurve *ring : *g->toCurvePolygon())
            if (!ProjectInPlace(ring, p, hs, vs))
                return false;
        return true;
    default:
        if (OGR_GT_IsSubClassOf(wkbFlatten(g->getGeometryType()), wkbGeometryCollection))
            for (OGRGeometry *part : *g->toGeometryCollection())
                if (!ProjectInPlace(part, p, hs, vs))
                    return false;
        return true;
    }
}

} // namespace

const OGRGeometry *TViewProjector::Project(const OGRGeometry *g)
{
    LeftOut = TDrawTally::NoImage;
    if (!g)
        return nullptr;
    const OGRGeometry *shown = g;
    if (FIdentity) {
        // A coordinate that is no number or infinite lies as far from the view as any can.
        if (!AllFinite(g)) {
            LeftOut = TDrawTally::TooLarge;
            return nullptr;
        }
    } else {
        if (!FAvailable)
            return nullptr;
        if (FHasArea) {
            OGREnvelope box;
            g->getEnvelope(&box);
            if (FarOutside(box.MinX, box.MinY, box.MaxX, box.MaxY)) {
                LeftOut = TDrawTally::FarOutside;
                return nullptr;
            }
        }
        FCopy.reset(g->clone());
        if (!FCopy)
            return nullptr;
        thread_local std::vector<double> th, tv;
        if (!ProjectInPlace(FCopy.get(), *this, th, tv))
            return nullptr;
        shown = FCopy.get();
    }
    // Coordinates so far from the view that no painter draws them.
    OGREnvelope box;
    shown->getEnvelope(&box);
    const double upp = FView.UnitsPerPixel(), h0 = FView.HMin, v0 = FView.VMin;
    if (upp > 0 && !shown->IsEmpty()
        && std::max({std::abs(box.MinX - h0), std::abs(box.MaxX - h0), std::abs(box.MinY - v0), std::abs(box.MaxY - v0)})
               >= DRAWABLE_PIXELS * upp) {
        LeftOut = TDrawTally::TooLarge;
        return nullptr;
    }
    return shown;
}

void TViewProjector::ReportSkipped(const TEntrySnapshot &entry) const
{
    ReportSkipped(entry, Skipped, FView.CSCode);
}

void TViewProjector::ReportSkipped(const TEntrySnapshot &entry, qint64 count, qint32 viewSystem)
{
    if (count <= 0)
        return;
    PlatformLog(48, QStringLiteral("MapControl"),
                (count == 1 ? QStringLiteral("%1 feature of \"%2\" was not drawn in the view's coordinate system %3: it "
                                             "has no place in it, lies far outside its area of use or too far from the "
                                             "view.")
                            : QStringLiteral("%1 features of \"%2\" were not drawn in the view's coordinate system %3: "
                                             "they have no place in it, lie far outside its area of use or too far "
                                             "from the view."))
                    .arg(count)
                    .arg(entry.Name)
                    .arg(viewSystem));
}

namespace {

// Adds the image of a box's outline (its sides in steps) to a box of the target system; false when no point of it
// has an image.
bool UniteBoxImage(const TCoordTransform &t, double a1, double b1, double a2, double b2, bool &any, double box[4])
{
    constexpr int steps = 8;
    double hs[4 * (steps + 1)], vs[4 * (steps + 1)];
    int n = 0;
    for (int i = 0; i <= steps; ++i) {
        const double f = double(i) / steps, h = a1 + f * (a2 - a1), v = b1 + f * (b2 - b1);
        hs[n] = h, vs[n++] = b1;
        hs[n] = h, vs[n++] = b2;
        hs[n] = a1, vs[n++] = v;
        hs[n] = a2, vs[n++] = v;
    }
    t.Transform(hs, vs, std::size_t(n));
    bool some = false;
    for (int k = 0; k < n; ++k) {
        if (!Finite(hs[k], vs[k]))
            continue;
        if (!any)
            box[0] = box[2] = hs[k], box[1] = box[3] = vs[k], any = true;
        box[0] = std::min(box[0], hs[k]), box[2] = std::max(box[2], hs[k]);
        box[1] = std::min(box[1], vs[k]), box[3] = std::max(box[3], vs[k]);
        some = true;
    }
    return some;
}

} // namespace

namespace {
// DrawableExtentOf of data whose box is d: from their features' boxes when reader is given and they do not lie
// within the area as a whole, else from d.
bool DrawableExtent(const TCoordTransform &transform, double d[4], IMRFeatureReader *reader, double &hMin,
                    double &vMin, double &hMax, double &vMax)
{
    bool any = false;
    double box[4] = {0, 0, 0, 0};
    double a[4];
    const bool limited = transform.TargetAreaInSource(TViewProjector::FAR_OUTSIDE_DEGREES, a[0], a[1], a[2], a[3]);
    const auto within = [&](const double b[4]) {
        return !limited || (b[0] >= a[0] && b[2] <= a[2] && b[1] >= a[1] && b[3] <= a[3]);
    };
    // A box cut to the area: false when it lies outside.
    const auto cut = [&](double b[4]) {
        if (!limited)
            return true;
        if (b[2] < a[0] || b[0] > a[2] || b[3] < a[1] || b[1] > a[3])
            return false;
        b[0] = std::max(b[0], a[0]), b[1] = std::max(b[1], a[1]), b[2] = std::min(b[2], a[2]), b[3] = std::min(b[3], a[3]);
        return true;
    };
    constexpr qint64 FEATURES_LOOKED_AT = 200000;
    if (!reader || within(d) || reader->featureCount() > FEATURES_LOOKED_AT) {
        if (cut(d))
            UniteBoxImage(transform, d[0], d[1], d[2], d[3], any, box);
    } else {
        reader->clearSpatialFilter();
        while (reader->next()) {
            const OGRGeometry *g = reader->geometry();
            if (!g || g->IsEmpty())
                continue;
            OGREnvelope e;
            g->getEnvelope(&e);
            double b[4] = {e.MinX, e.MinY, e.MaxX, e.MaxY};
            if (Finite(b[0], b[1]) && Finite(b[2], b[3]) && cut(b))
                UniteBoxImage(transform, b[0], b[1], b[2], b[3], any, box);
        }
    }
    if (!any)
        return false;
    hMin = box[0], vMin = box[1], hMax = box[2], vMax = box[3];
    return true;
}
} // namespace

bool DrawableExtentOf(const TCoordTransform &transform, IMRFeatureReader &reader, double &hMin, double &vMin,
                      double &hMax, double &vMax)
{
    double d[4];
    if (!reader.extent(d[0], d[1], d[2], d[3]) || !Finite(d[0], d[1]) || !Finite(d[2], d[3]))
        return false;
    return DrawableExtent(transform, d, &reader, hMin, vMin, hMax, vMax);
}

bool DrawableBoxOf(const TCoordTransform &transform, const double box[4], double &hMin, double &vMin, double &hMax,
                   double &vMax)
{
    double d[4] = {box[0], box[1], box[2], box[3]};
    if (!Finite(d[0], d[1]) || !Finite(d[2], d[3]))
        return false;
    return DrawableExtent(transform, d, nullptr, hMin, vMin, hMax, vMax);
}

TLocalTurn LocalTurnAt(const TViewGeometry &view, const TEntryTransformation &transformation,
                       TViewProjector &projector, double h, double v)
{
    TLocalTurn turn;
    if (projector.Identity() || !std::isfinite(h) || !std::isfinite(v))
        return turn;
    // Up in the entry's own system: north, which a system of turned signs has at smaller V.
    const double up = transformation.Transform.IsSet() && transformation.Transform.Source().Negated ? -1.0 : 1.0;
    // A step of about a pixel of the view, in the entry's units where the view's are known.
    double step = view.UnitsPerPixel();
    {
        double h1 = h, v1 = v, h2 = h + 1e-3, v2 = v;
        if (projector.Point(h1, v1) && projector.Point(h2, v2)) {
            const double d = std::hypot(h2 - h1, v2 - v1);
            if (d > 0 && std::isfinite(d))
                step = step * 1e-3 / d;
        }
    }
    if (!(step > 0) || !std::isfinite(step))
        return turn;
    double hs[2] = {h, h}, vs[2] = {v, v + up * step};
    if (!projector.Transform(hs, vs, 2))
        return turn;
    const QPointF a = view.MapToPixel(vs[0], hs[0]), b = view.MapToPixel(vs[1], hs[1]);
    const double dx = b.x() - a.x(), dy = b.y() - a.y(), length = std::hypot(dx, dy);
    if (!(length > 0) || !std::isfinite(length))
        return turn;
    // The screen's up is -y; counter-clockwise on the screen is from -y towards -x.
    turn.Degrees = std::atan2(-dx, -dy) * 180.0 / M_PI;
    turn.Scale = length * view.UnitsPerPixel() / step;
    return turn;
}

OleVariant SourceValueOf(IMRFeatureReader &reader, const QString &column, const TFormixProgramPtr &expression)
{
    return expression ? EvaluateFormixOn(*expression, reader) : reader.value(column);
}

TColor ColorOfFeature(const TColorSource &c, IMRFeatureReader &reader, bool &failed)
{
    failed = false;
    if (!c.IsSet() || c.IsConstant())
        return c.Color;
    const OleVariant value = SourceValueOf(reader, c.Column, c.Expression);
    const bool none = value.IsEmpty() || value.IsNull();
    if (SourceThroughTransfer(c.Mode)) {
        // Through the transfer every value has a colour: one it does not know (no value at all, or a column the
        // table lacks) takes the transfer's colour for other values, so such features do not vanish.
        failed = c.Expression && none;
        return c.Resolver ? c.Resolver->ColorOf(value) : c.Default;
    }
    // The value is the colour, its legacy codes read as the program's own colour transfer reads them.
    if (value.IsNumeric() && value.AsInt64() >= -32767 && value.AsInt64() <= 0xFFFFFF)
        return MirelColorOfValue(value.AsInt64());
    failed = bool(c.Expression);
    return c.Default;
}

// ---------------------------------------------------------------------------------------------------------------

void ReportReadFailure(const TEntrySnapshot &e, const QString &reason)
{
    static std::mutex lock;
    static std::set<std::tuple<quint64, const void *, qint32, QString>> reported;
    {
        std::lock_guard guard(lock);
        if (!reported.insert({e.Serial, e.Source.get(), e.TableID, reason}).second)
            return;
    }
    PlatformLog(64, QStringLiteral("MapControl"),
                QStringLiteral("The entry \"%1\" is drawn only in part: %2").arg(e.Name, reason));
}

namespace {

QColor WithTransparency(TColor color, qint32 transparency)
{
    QColor c = ColorToQColor(color);
    const qint32 t = std::clamp(transparency, 0, 100);
    c.setAlpha(qint32(std::lround(255.0 * (100 - t) / 100.0)));
    return c;
}

std::atomic<TDrawStages *> DrawStagesOn{nullptr};

// Adds the time from its making to its end (or Lap) to a stage of TDrawStages, when they are measured; a stage
// measured within another (within) is taken off that one.
class TStageClock {
public:
    explicit TStageClock(std::atomic<qint64> TDrawStages::*stage, std::atomic<qint64> TDrawStages::*within = nullptr)
        : FStages(DrawStagesOn.load(std::memory_order_relaxed)), FStage(stage), FWithin(within)
    {
        if (FStages)
            FStart = std::chrono::steady_clock::now();
    }
    ~TStageClock() { Lap(nullptr); }
    TStageClock(const TStageClock &) = delete;
    TStageClock &operator=(const TStageClock &) = delete;
    // Adds the time so far to the stage and goes on counting into next (null: stops).
    void Lap(std::atomic<qint64> TDrawStages::*next)
    {
        if (!FStages || !FStage)
            return;
        const auto now = std::chrono::steady_clock::now();
        const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - FStart).count();
        (FStages->*FStage).fetch_add(ns, std::memory_order_relaxed);
        if (FWithin)
            (FStages->*FWithin).fetch_sub(ns, std::memory_order_relaxed);
        FStart = now;
        FStage = next;
    }

private:
    TDrawStages *FStages;
    std::atomic<qint64> TDrawStages::*FStage, TDrawStages::*FWithin;
    std::chrono::steady_clock::time_point FStart;
};

class TGeometryPainter {
public:
    TGeometryPainter(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &entry)
        : FPainter(painter), FView(view), FEntry(entry) {}

    // The symbols of the current feature by kind of geometry (points, lines, areas; -1 / null: none).
    qint32 Symbols[3] = {-1, -1, -1};
    const TSymbolLibrarySnapshot *Libraries[3] = {nullptr, nullptr, nullptr};
    QColor Border; // the current feature's area border; invalid: none
    // The plain border's width in pixels and its dashes and gaps in pixels (empty: solid): an element's own pen.
    double BorderWidth = 1;
    QList<double> BorderDashes;
    double LineWidth = 1; // the current feature's plain line width in pixels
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
    // The outline of a curve for a plain fill, without the vertices a pixel does not show. Each vertex is looked at
    // on a grid of an eighth of a pixel: one that shares its grid point with a vertex next to it (the one before or
    // after, round a closed ring) is taken to that point, and of a run taken to one point only one is kept; a vertex
    // alone at its point stays where it is. The rule looks at nothing but the vertices and their neighbours along the
    // curve, the same whichever way and from wherever the curve is walked, so two areas that share an edge still
    // share it afterwards and no pixel between them is left unfilled. Answers whether the whole curve is smaller
    // than a pixel, and then the pixel of its middle in cell.
    bool Outline(const OGRSimpleCurve *curve, QPolygonF &poly, QPoint &cell) const
    {
        constexpr double steps = 8; // grid points per pixel
        poly.clear();
        const int n = curve->getNumPoints();
        if (n == 0)
            return false;
        poly.reserve(n);
        FPixels.resize(size_t(n));
        FSnapped.resize(size_t(n));
        double x1 = HUGE_VAL, x2 = -HUGE_VAL, y1 = HUGE_VAL, y2 = -HUGE_VAL;
        for (int i = 0; i < n; ++i) {
            const QPointF p = FView.MapToPixel(curve->getY(i), curve->getX(i));
            x1 = std::min(x1, p.x()), x2 = std::max(x2, p.x());
            y1 = std::min(y1, p.y()), y2 = std::max(y2, p.y());
            FPixels[size_t(i)] = p;
            FSnapped[size_t(i)] = QPointF(std::nearbyint(p.x() * steps) / steps, std::nearbyint(p.y() * steps) / steps);
        }
        const bool closed = n > 3 && curve->getX(0) == curve->getX(n - 1) && curve->getY(0) == curve->getY(n - 1);
        const int m = closed ? n - 1 : n; // the vertices without the closing one
        bool lastSnapped = false;
        for (int i = 0; i < m; ++i) {
            const int before = i > 0 ? i - 1 : closed ? m - 1 : -1, after = i + 1 < m ? i + 1 : closed ? 0 : -1;
            const QPointF &s = FSnapped[size_t(i)];
            const bool crowded = (before >= 0 && FSnapped[size_t(before)] == s) || (after >= 0 && FSnapped[size_t(after)] == s);
            if (crowded && lastSnapped && poly.last() == s)
                continue;
            poly.append(crowded ? s : FPixels[size_t(i)]);
            lastSnapped = crowded;
        }
        if (closed && !poly.isEmpty() && !(lastSnapped && poly.last() == poly.first()))
            poly.append(poly.first());
        if (!(x2 - x1 < 1 && y2 - y1 < 1))
            return false;
        cell = QPoint(int(std::floor(std::clamp((x1 + x2) / 2, -1e9, 1e9))),
                      int(std::floor(std::clamp((y1 + y2) / 2, -1e9, 1e9))));
        return true;
    }
    // The painter's pen and brush for a plain fill or a plain line, set only when they change (a new brush or pen
    // for every feature costs more than filling its few pixels).
    void Plain(const QColor &pen, const QColor &brush)
    {
        if (!pen.isValid()) {
            if (FPainter.pen().style() != Qt::NoPen)
                FPainter.setPen(Qt::NoPen);
        } else {
            const QPen &now = FPainter.pen();
            if (now.style() != Qt::SolidLine || now.color() != pen || now.widthF() != 1 || now.brush().style() != Qt::SolidPattern)
                FPainter.setPen(QPen(pen, 1));
        }
        if (!brush.isValid()) {
            if (FPainter.brush().style() != Qt::NoBrush)
                FPainter.setBrush(Qt::NoBrush);
        } else {
            const QBrush &now = FPainter.brush();
            if (now.style() != Qt::SolidPattern || now.color() != brush || !now.transform().isIdentity())
                FPainter.setBrush(QBrush(brush));
        }
    }
    // A pixel filled in the colour (a whole area, or a whole line, smaller than a pixel).
    void FillPixel(const QPoint &cell, const QColor &color)
    {
        Plain(QColor(), color);
        FPainter.drawRect(QRect(cell, QSize(1, 1)));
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
        // A plain line through every vertex (a 1-pixel line shows where its vertices lie within their pixels);
        // one smaller than a pixel is the pixel of its middle.
        const QRectF box = points.boundingRect();
        if (!points.isEmpty() && box.width() < 1 && box.height() < 1) {
            const QPointF middle = box.center();
            FillPixel(QPoint(int(std::floor(std::clamp(middle.x(), -1e9, 1e9))),
                             int(std::floor(std::clamp(middle.y(), -1e9, 1e9)))),
                      color);
        } else if (LineWidth > 1) {
            FPainter.setPen(QPen(color, LineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            FPainter.drawPolyline(points);
        } else {
            Plain(color, QColor());
            FPainter.drawPolyline(points);
        }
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
        // An area is filled by its symbol; an opaque entry (Transparent false) paints the symbol's gaps in the
        // paper colour first, a transparent one lets what lies below show through them.
        const bool symbol = Libraries[2] && Symbols[2] >= 0;
        if (!symbol || !DrawSymbolArea(poly, color)) {
            // No symbol (or one that cannot be drawn): a plain fill in the colour, of outlines without the
            // vertices a pixel does not show; an area smaller than a pixel is the pixel of its middle.
            if (!poly->getExteriorRing())
                return; // an empty area
            TStageClock clock(&TDrawStages::Preparing, &TDrawStages::Painting);
            const int rings = poly->getNumInteriorRings() + 1;
            if (int(FRings.size()) < rings)
                FRings.resize(size_t(rings));
            QPoint cell;
            // (The holes lie within the outer ring: an outer ring smaller than a pixel is the whole area.)
            const bool onePixel = Outline(poly->getExteriorRing(), FRings[0], cell);
            QPoint inner;
            for (int i = 1; i < rings && !onePixel; ++i)
                Outline(poly->getInteriorRing(i - 1), FRings[size_t(i)], inner);
            const bool plainBorder = Border.isValid() && !(BorderLine.Library && BorderLine.Number >= 0);
            if (onePixel) {
                clock.Lap(nullptr);
                // (A border drawn in its colour over the area would cover that pixel.)
                FillPixel(cell, plainBorder ? Border : color);
                DrawAreaVertices(poly);
                DrawAreaPoint(poly);
                return;
            }
            if (rings == 1) {
                clock.Lap(nullptr);
                Plain(QColor(), color);
                FPainter.drawPolygon(FRings[0]);
            } else {
                QPainterPath path;
                path.setFillRule(Qt::OddEvenFill);
                for (int i = 0; i < rings; ++i)
                    path.addPolygon(FRings[size_t(i)]);
                path.closeSubpath();
                clock.Lap(nullptr);
                Plain(QColor(), color);
                FPainter.drawPath(path);
            }
            // (A border, a line of a pixel, goes through every vertex.)
            if (Border.isValid())
                DrawBorder(poly, RingsPath(poly));
        } else if (Border.isValid()) {
            DrawBorder(poly, RingsPath(poly));
        }
        DrawAreaVertices(poly);
        DrawAreaPoint(poly);
    }
    // The area's rings as one path (odd-even).
    QPainterPath RingsPath(const OGRPolygon *poly) const
    {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (const OGRLinearRing *ring : *poly)
            path.addPolygon(Ring(ring));
        path.closeSubpath();
        return path;
    }
    // The area filled by its symbol; false when the symbol cannot be drawn (nothing drawn but the paper beneath).
    bool DrawSymbolArea(const OGRPolygon *poly, const QColor &color)
    {
        const QPainterPath path = RingsPath(poly);
        if (!FEntry.Transparent)
            FPainter.fillPath(path, WithTransparency(FView.Paper, FEntry.Transparency));
        return WithSymbol(2, color, [&](const TSymbolLibrarySnapshot &lib, qint32 number) {
            return DrawSnapshotArea(lib, FPainter, number, path, FView.Scale(), ColorOf(color),
                                    FEntry.ColorFromSymbol, FView.RelScale);
        });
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
        QPen pen(Border, BorderWidth);
        if (!BorderDashes.isEmpty()) {
            // (Qt's dashes are in widths of the pen.)
            const double w = std::max(BorderWidth, 1.0);
            QList<qreal> dashes;
            for (const double d : std::as_const(BorderDashes))
                dashes << std::max(d / w, 0.01);
            pen.setDashPattern(dashes);
            pen.setCapStyle(Qt::FlatCap);
        }
        FPainter.setPen(pen);
        FPainter.setBrush(Qt::NoBrush);
        FPainter.drawPath(path);
    }

    QPainter &FPainter;
    const TViewGeometry &FView;
    const TEntrySnapshot &FEntry;
    // The outlines of the current feature's rings (kept between features for their memory).
    std::vector<QPolygonF> FRings;
    // A curve's vertices in pixels and on the grid of Outline (kept for their memory).
    mutable std::vector<QPointF> FPixels, FSnapped;
};

// One log line for the features of an entry whose expression of a look gave no value (drawn in the look's default);
// a drawing that counts as many as the last one of the entry's look adds none.
void ReportFailedExpressions(const TEntrySnapshot &e, const QString &look, qint64 count)
{
    static std::mutex lock;
    static std::map<std::pair<QString, QString>, qint64> last;
    {
        std::lock_guard guard(lock);
        qint64 &previous = last[{e.Name, look}];
        if (previous == count)
            return;
        previous = count;
    }
    if (count <= 0)
        return;
    PlatformLog(48, QStringLiteral("MapControl"),
                QStringLiteral("The expression of the %1 of \"%2\" gave no value for %3 features; they are drawn in "
                               "the layer's default.")
                    .arg(look, e.Name)
                    .arg(count));
}

// What one drawing of an entry counts, shared by the bands that draw it: the features left out for want of a place
// in the view's system and those whose expressions gave no value, each feature once (a feature may reach several
// bands); and the grid the bands' projectors share.
struct TEntryTally {
    std::mutex Lock;
    std::set<qint64> Skipped;
    std::map<QString, std::set<qint64>> Failed; // by the look whose expression failed
    std::once_flag GridOnce;
    TViewProjector::TGridPtr Grid;

    void Skip(qint64 record)
    {
        std::lock_guard lock(Lock);
        Skipped.insert(record);
    }
    void Fail(const QString &look, qint64 record)
    {
        std::lock_guard lock(Lock);
        Failed[look].insert(record);
    }
    // One log line for what was counted.
    void Report(const TEntrySnapshot &e, qint32 viewSystem)
    {
        std::lock_guard lock(Lock);
        TViewProjector::ReportSkipped(e, qint64(Skipped.size()), viewSystem);
        for (const auto &[look, records] : Failed)
            ReportFailedExpressions(e, look, qint64(records.size()));
    }
};

// The colour of a source for the reader's feature; false when the source gives none (no source). A value that
// gives no colour takes the source's default; one of an expression is counted as a failure of the look.
bool ResolveColor(const TColorSource &c, IMRFeatureReader &reader, TColor &color, TEntryTally &tally,
                  const QString &look)
{
    if (!c.IsSet())
        return false;
    bool failed = false;
    color = ColorOfFeature(c, reader, failed);
    if (failed)
        tally.Fail(look, reader.recordNumber());
    return true;
}

using TLibrarySnapshots = std::map<ISymbolLibrary *, TSymbolLibrarySnapshotPtr>;

const TSymbolLibrarySnapshot *SnapshotOf(const ComPtr<ISymbolLibrary> &library, TLibrarySnapshots &libraries)
{
    auto &snapshot = libraries[library.get()];
    if (!snapshot)
        snapshot = library->snapshot();
    return snapshot.get();
}

// The symbol of a source for the reader's feature and a kind of geometry (1 points, 2 lines, 3 areas); false when
// it gives none. value: the source's value for the feature (evaluated once for every kind).
bool ResolveSymbolOf(const TSymbolSource &s, const OleVariant &value, qint32 kind, TLibrarySnapshots &libraries,
                     const TSymbolLibrarySnapshot *&library, qint32 &number, bool *failed = nullptr)
{
    library = nullptr;
    number = -1;
    if (s.IsConstant()) {
        library = s.Libraries[kind - 1].get();
        number = s.Numbers[kind - 1];
        return library && number >= 0;
    }
    if (!s.PerFeature())
        return false;
    // No value (a column the table lacks, an expression that fails): the plain look.
    if (value.IsEmpty() || value.IsNull()) {
        if (failed)
            *failed = true;
        return false;
    }
    TResolvedSymbol symbol;
    if (SourceThroughTransfer(s.Mode)) {
        // The transfer's default for a value it does not know.
        if (!s.Resolver->SymbolOf(value, kind, symbol) || !symbol.Library)
            return false;
        library = SnapshotOf(symbol.Library, libraries);
        number = symbol.Number;
        return number >= 0;
    }
    // The number itself in the library of the transfer's default.
    const bool usable = value.IsNumeric() && value.AsInt64() >= 0 && value.AsInt64() <= 0x7FFFFFFF;
    if (!usable) {
        if (failed)
            *failed = true;
        return false;
    }
    if (!s.Resolver->SymbolOf(OleVariant(), kind, symbol) || !symbol.Library)
        return false;
    library = SnapshotOf(symbol.Library, libraries);
    number = value.AsInteger();
    return true;
}

bool ResolveSymbol(const TSymbolSource &s, IMRFeatureReader &reader, qint32 kind, TLibrarySnapshots &libraries,
                   const TSymbolLibrarySnapshot *&library, qint32 &number, TEntryTally &tally, const QString &look)
{
    const OleVariant value = s.PerFeature() ? SourceValueOf(reader, s.Column, s.Expression) : OleVariant();
    bool failed = false;
    const bool found = ResolveSymbolOf(s, value, kind, libraries, library, number, &failed);
    if (failed && s.Expression)
        tally.Fail(look, reader.recordNumber());
    return found;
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

// The extra looks of the reader's feature (borders with their line symbols, ends, vertices, area points) for the
// kinds of geometry it holds.
void ResolveLooks(TGeometryPainter &gp, const TEntrySnapshot &e, IMRFeatureReader &reader, int kinds,
                  TLibrarySnapshots &libraries, TEntryTally &tally)
{
    gp.Border = QColor();
    gp.BorderLine = {};
    gp.BorderWidth = 1;
    gp.BorderDashes.clear();
    if (kinds & 4) {
        TColor border = 0;
        if (ResolveColor(e.BorderColor, reader, border, tally, QStringLiteral("edge colour"))) {
            gp.Border = WithTransparency(border, e.Transparency);
            ResolveSymbol(e.BorderSymbol, reader, GEOMETRY_LINE, libraries, gp.BorderLine.Library,
                          gp.BorderLine.Number, tally, QStringLiteral("edge symbol"));
        }
    }
    gp.End = {};
    gp.Vertex = {};
    if ((kinds & 2) && e.LineExtras) {
        gp.End = {true, e.EndColor};
        ResolveSymbol(e.EndSymbol, reader, GEOMETRY_POINT, libraries, gp.End.Library, gp.End.Number, tally, {});
        gp.Vertex = {true, e.VertexColor};
        ResolveSymbol(e.VertexSymbol, reader, GEOMETRY_POINT, libraries, gp.Vertex.Library, gp.Vertex.Number, tally,
                      {});
    }
    gp.AreaPoint = {};
    gp.AreaVertex = {};
    if (kinds & 4) {
        if (e.AreaPoint) {
            gp.AreaPoint.On = ResolveColor(e.AreaPointColor, reader, gp.AreaPoint.Color, tally,
                                           QStringLiteral("area point colour"));
            ResolveSymbol(e.AreaPointSymbol, reader, GEOMETRY_POINT, libraries, gp.AreaPoint.Library,
                          gp.AreaPoint.Number, tally, QStringLiteral("area point symbol"));
        }
        if (e.AreaVertices) {
            gp.AreaVertex.On = ResolveColor(e.AreaVertexColor, reader, gp.AreaVertex.Color, tally,
                                            QStringLiteral("vertex colour"));
            ResolveSymbol(e.AreaVertexSymbol, reader, GEOMETRY_POINT, libraries, gp.AreaVertex.Library,
                          gp.AreaVertex.Number, tally, QStringLiteral("vertex symbol"));
        }
    }
}

// The sources (and tables) that could not be opened, each reported once until it opens again.
struct TFailedSources {
    std::mutex Lock;
    std::set<std::pair<const void *, qint32>> Failed;
};
TFailedSources &FailedSources()
{
    static TFailedSources failed;
    return failed;
}

void ReportSourceFailure(const TEntrySnapshot &e, const QString &reason)
{
    TFailedSources &failed = FailedSources();
    {
        std::lock_guard lock(failed.Lock);
        if (!failed.Failed.insert({e.Source.get(), e.TableID}).second)
            return;
    }
    PlatformLog(64, QStringLiteral("MapControl"),
                QStringLiteral("The entry \"%1\" is not drawn: %2").arg(e.Name, reason));
}

void SourceOpened(const TEntrySnapshot &e)
{
    TFailedSources &failed = FailedSources();
    std::lock_guard lock(failed.Lock);
    failed.Failed.erase({e.Source.get(), e.TableID});
}

// Whether the looks of an entry take a value of each feature (a column or an expression).
bool LooksReadValues(const TEntrySnapshot &e)
{
    const auto perFeature = [](qint32 mode) { return mode >= 0 && !IsConstantSource(mode); };
    for (const TColorSource *c : {&e.Color, &e.BorderColor, &e.AreaPointColor, &e.AreaVertexColor})
        if (perFeature(c->Mode))
            return true;
    for (const TSymbolSource *s : {&e.Symbol, &e.BorderSymbol, &e.EndSymbol, &e.VertexSymbol, &e.AreaPointSymbol,
                                   &e.AreaVertexSymbol})
        if (perFeature(s->Mode))
            return true;
    return perFeature(e.AngleMode);
}

// Whether every look taken from the features' values reads a column the reader answers with the geometries it
// keeps (a drawing's element colour), so that the frames after the first need not read the file.
bool LooksKeptBy(const TEntrySnapshot &e, IMRKeptValues &reader)
{
    const auto kept = [&](qint32 mode, const QString &column, const TFormixProgramPtr &expression) {
        return mode < 0 || IsConstantSource(mode) || (!expression && !column.isEmpty() && reader.keptValue(column));
    };
    for (const TColorSource *c : {&e.Color, &e.BorderColor, &e.AreaPointColor, &e.AreaVertexColor})
        if (!kept(c->Mode, c->Column, c->Expression))
            return false;
    for (const TSymbolSource *s : {&e.Symbol, &e.BorderSymbol, &e.EndSymbol, &e.VertexSymbol, &e.AreaPointSymbol,
                                   &e.AreaVertexSymbol})
        if (!kept(s->Mode, s->Column, s->Expression))
            return false;
    return kept(e.AngleMode, e.AngleColumn, e.AngleExpression);
}

// The plain looks reach at most this many pixels beyond a feature's box (markers, direction marks, 1-pixel pens).
constexpr double PLAIN_LOOKS_REACH = 8;
// A transformed source of more features than this is drawn through the projector's grid from its first point, so
// that every band of a drawing (and a drawing on one thread) maps each point alike.
constexpr qint64 GRID_FEATURES = 2000;

// Reads and draws the features of a vector entry through its reader (see DrawVector); false when nothing was to be
// read (no transformation, data far outside, a tile beyond the data). Raises the reader's failure.
bool DrawVectorFeatures(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e,
                        const TAbortCheck &aborted, const QRectF *tile, IMRFeatureReader &reader, TEntryTally &tally);

// Draws a vector entry; with a tile (pixels of an upright view) only the features that reach it are read and drawn.
// tally: what the tiles of one drawing count together (the drawing's own when null).
void DrawVector(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, const TAbortCheck &aborted,
                const QRectF *tile = nullptr, TEntryTally *shared = nullptr)
{
    if (!e.Source || !e.Color.IsSet())
        return;
    ComPtr<IMRFeatureReader> reader;
    try {
        reader = e.Source->openReader(e.TableID);
    } catch (const std::exception &ex) {
        // A source that vanished or broke: the frame draws the rest.
        ReportSourceFailure(e, QString::fromUtf8(ex.what()));
        return;
    } catch (...) {
        ReportSourceFailure(e, QStringLiteral("the source cannot be opened"));
        return;
    }
    if (!reader)
        return;
    SourceOpened(e);
    TEntryTally own;
    TEntryTally &tally = shared ? *shared : own;
    try {
        // Looks that take nothing from the features' values: the source may answer the geometries it keeps from
        // the frames before.
        if (const auto geometries = reader.query<IMRGeometryReader>()) {
            const auto kept = reader.query<IMRKeptValues>();
            if (!LooksReadValues(e) || (kept && LooksKeptBy(e, *kept))) {
                // A frame reads only what it shows (each tile its own part, on its own thread), as fast as before
                // any were kept, while the source keeps the table's geometries on a thread of its own for the
                // frames after it: no frame waits for the whole table to be read.
                if (const auto keeping = reader.query<IMRGeometryKeeping>())
                    keeping->setKeepGeometries(false);
                geometries->setGeometryOnly(true);
            }
        }
        if (!DrawVectorFeatures(painter, view, e, aborted, tile, *reader, tally))
            return;
    } catch (const std::exception &ex) {
        // A table that cannot be read on: the features read before stay drawn, and the frame draws the rest.
        ReportReadFailure(e, QString::fromUtf8(ex.what()));
    }
    if (!shared)
        tally.Report(e, view.CSCode);
}

bool DrawVectorFeatures(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e,
                        const TAbortCheck &aborted, const QRectF *tile, IMRFeatureReader &reader, TEntryTally &tally)
{
    // Only the features in view are read (the view's box taken into the entry's system), and each is drawn in the
    // view's system.
    TViewProjector projector(view, e.Transformation);
    TDrawTally *drawTally = e.Tally.get();
    if (!projector.Available()) {
        if (drawTally)
            drawTally->NothingDrawable(TDrawTally::NoImage);
        return false;
    }
    if (!projector.Identity() && !e.Transformation.Foreign && e.Source->drawnInParts()) {
        // A large source: the grid from the start, made once for all tiles; a small one: every point exact. Either
        // way each point is taken alike in every tile and on one thread.
        std::call_once(tally.GridOnce, [&] {
            if (reader.featureCount() > GRID_FEATURES)
                tally.Grid = projector.MakeGrid();
        });
        projector.UseGrid(tally.Grid);
    }
    double h1, v1, h2, v2;
    // Data lying wholly far outside where the view's system is meant for are not read at all.
    if (drawTally && drawTally->CheckWhole && !projector.Identity() && reader.extent(h1, v1, h2, v2)
        && projector.FarOutside(h1, v1, h2, v2)) {
        drawTally->NothingDrawable(TDrawTally::FarOutside);
        return false;
    }
    // The tile's pixels and the reach of the looks.
    const QRectF reach = tile ? tile->adjusted(-PLAIN_LOOKS_REACH, -PLAIN_LOOKS_REACH, PLAIN_LOOKS_REACH,
                                               PLAIN_LOOKS_REACH)
                              : QRectF();
    if (tile) {
        double bh1, bv1, bh2, bv2;
        if (projector.SourceBoxOf(reach, bh1, bv1, bh2, bv2) && projector.SourceBox(1, h1, v1, h2, v2)) {
            h1 = std::max(h1, bh1), h2 = std::min(h2, bh2), v1 = std::max(v1, bv1), v2 = std::min(v2, bv2);
            if (h1 > h2 || v1 > v2)
                return false;
            reader.setSpatialFilter(h1, v1, h2, v2);
        } else if (projector.SourceBox(1, h1, v1, h2, v2)) {
            reader.setSpatialFilter(h1, v1, h2, v2);
        }
    } else if (projector.SourceBox(1, h1, v1, h2, v2)) {
        reader.setSpatialFilter(h1, v1, h2, v2);
    }
    const bool geographic = !projector.Identity() && e.Transformation.Transform.IsSet()
                            && e.Transformation.Transform.Source().Geographic;
    TGeometryPainter gp(painter, view, e);
    TLibrarySnapshots libraries; // the snapshots taken for this drawing
    const QString colourLook = QStringLiteral("colour"), symbolLook = QStringLiteral("symbol");
    qint32 n = 0;
    TDrawStages *stages = DrawStagesOn.load(std::memory_order_relaxed);
    for (;;) {
        TStageClock clock(&TDrawStages::Reading);
        if (!reader.next())
            break;
        if ((++n & 63) == 0 && aborted())
            break;
        if (!e.Records.isEmpty() && e.Records.contains(reader.recordNumber()) == e.ExcludeRecords)
            continue;
        const OGRGeometry *g = reader.geometry();
        if (!g)
            continue;
        if (stages)
            stages->Features.fetch_add(1, std::memory_order_relaxed);
        clock.Lap(&TDrawStages::Transforming);
        if (tile) {
            // A tile draws only what reaches it (a tile's box in another system holds more): the corners of the
            // feature's box, taken into the view, tell before the feature is.
            OGREnvelope box;
            g->getEnvelope(&box);
            double hs[4] = {box.MinX, box.MaxX, box.MinX, box.MaxX}, vs[4] = {box.MinY, box.MinY, box.MaxY, box.MaxY};
            // (Geographic data round a pole or over a quarter of the earth's longitudes bend past any box of their
            // corners: they are taken into the view to be told.)
            const bool bends = geographic && (box.MaxX - box.MinX > 90 || box.MaxY > 89 || box.MinY < -89);
            if (!bends && projector.Transform(hs, vs, 4)) {
                double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                for (int k = 0; k < 4; ++k) {
                    const QPointF p = view.MapToPixel(vs[k], hs[k]);
                    x1 = k ? std::min(x1, p.x()) : p.x(), x2 = k ? std::max(x2, p.x()) : p.x();
                    y1 = k ? std::min(y1, p.y()) : p.y(), y2 = k ? std::max(y2, p.y()) : p.y();
                }
                // A little more for the sides' curved images between the corners; a large feature, whose sides
                // may bend further, is taken into the view to be told.
                const double m = 1.5 + (projector.Identity() ? 0 : 0.25 * std::max(x2 - x1, y2 - y1));
                const QRectF pixels(QPointF(x1 - m, y1 - m), QPointF(x2 + m, y2 + m));
                if (x2 - x1 + y2 - y1 < 256 && !pixels.intersects(reach))
                    continue;
            }
        }
        const OGRGeometry *shown = projector.Project(g);
        if (!shown) {
            tally.Skip(reader.recordNumber());
            if (drawTally)
                drawTally->LeftOut(projector.LeftOut, reader.recordNumber());
            continue;
        }
        if (drawTally)
            drawTally->Drawn();
        if (tile) {
            OGREnvelope box;
            shown->getEnvelope(&box);
            if (!QRectF(view.MapToPixel(box.MinY, box.MinX), view.MapToPixel(box.MaxY, box.MaxX))
                     .normalized()
                     .adjusted(-0.5, -0.5, 0.5, 0.5) // a point or a straight line has a box without area
                     .intersects(reach))
                continue;
        }
        clock.Lap(&TDrawStages::Reading); // the looks' values are read from the feature
        TColor c = 0;
        ResolveColor(e.Color, reader, c, tally, colourLook);
        const QColor color = WithTransparency(c, e.Transparency);
        // The symbol for the kinds of geometry the feature holds.
        const int kinds = GeometryKinds(g);
        const OleVariant symbolValue =
            e.Symbol.PerFeature() ? SourceValueOf(reader, e.Symbol.Column, e.Symbol.Expression) : OleVariant();
        bool symbolFailed = false;
        for (qint32 k = 0; k < 3; ++k) {
            gp.Libraries[k] = nullptr;
            gp.Symbols[k] = -1;
            bool failed = false;
            if (kinds & (1 << k))
                ResolveSymbolOf(e.Symbol, symbolValue, k + 1, libraries, gp.Libraries[k], gp.Symbols[k], &failed);
            symbolFailed = symbolFailed || failed;
        }
        if (symbolFailed && e.Symbol.Expression)
            tally.Fail(symbolLook, reader.recordNumber());
        ResolveLooks(gp, e, reader, kinds, libraries, tally);
        QColor shownColor = color;
        const bool elementLook =
            !e.Color.IsConstant() && !e.Color.Expression && e.Color.Column.compare(QLatin1String("_COLOR"), Qt::CaseInsensitive) == 0;
        gp.LineWidth = 1;
        if ((kinds & 2) && elementLook) {
            // A line whose look is its element's own is as wide as its element's pen (a DGN weight).
            const OleVariant width = reader.value(QStringLiteral("_WIDTH"));
            if (width.IsNumeric() && width.AsDouble() > 1)
                gp.LineWidth = std::min(width.AsDouble() * view.Ppi / 96.0, 64.0);
        }
        if ((kinds & 4) && elementLook) {
            // An area whose look is its element's own (the source's colour column) and whose brush is hollow: no
            // fill, its outline in the element's (pen's) colour.
            const OleVariant filled = reader.value(QStringLiteral("_FILLED"));
            if (filled.BaseType() == varBoolean && !filled.AsBoolean()) {
                gp.Libraries[2] = nullptr;
                gp.Symbols[2] = -1;
                gp.BorderLine = {};
                gp.Border = color;
                shownColor = QColor();
            }
            // Its edge is its element's pen: the pen's colour, width and dashes; a null pen draws no edge.
            const OleVariant penText = reader.value(QStringLiteral("_PEN"));
            TStylePen pen;
            if (penText.IsString() && StylePen(penText.AsString(), pen)) {
                gp.BorderLine = {};
                if (pen.None) {
                    gp.Border = QColor();
                } else {
                    const quint32 rgb = pen.Rgb;
                    gp.Border = WithTransparency(TColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)),
                                                 e.Transparency);
                    gp.BorderWidth = std::clamp(pen.Width * view.Ppi / 96.0, 1.0, 64.0);
                    for (const double d : std::as_const(pen.Dashes))
                        gp.BorderDashes << d * view.Ppi / 96.0;
                }
            }
        }
        double angle = 0; // degrees
        if (IsConstantSource(e.AngleMode)) {
            angle = e.Angle * 180.0 / M_PI;
        } else if (e.AngleMode >= 0) {
            const OleVariant a = SourceValueOf(reader, e.AngleColumn, e.AngleExpression);
            if (a.IsNumeric() && std::isfinite(a.AsDouble()))
                angle = a.AsDouble() * 180.0 / M_PI;
            else if (e.AngleExpression)
                tally.Fail(QStringLiteral("angle"), reader.recordNumber());
        }
        clock.Lap(&TDrawStages::Painting); // (the painter takes its preparing off)
        gp.Draw(shown, shownColor, angle);
    }
    return true;
}

// The picture of a window of a raster read at bw x bh pixels (GDAL takes the overview that fits): its colours by
// the raster's kind, a bilevel raster's black in the entry's colour and the rest transparent, the entry's
// transparent colour left out, and, with alpha (a band of the dataset), the pixels it marks empty left out too.
// Null when reading fails or the drawing stops.
// The resampling of a raster's filter code (none, box, triangle, Hermite, bell, B-spline, Lanczos 3, Mitchell) for a
// read at another size and for the warper: the nearest kernel GDAL has to each.
GDALRIOResampleAlg RasterReadResampling(qint32 filter)
{
    static const GDALRIOResampleAlg algs[] = {GRIORA_NearestNeighbour, GRIORA_Average, GRIORA_Bilinear, GRIORA_Cubic,
                                              GRIORA_Gauss,            GRIORA_CubicSpline, GRIORA_Lanczos, GRIORA_Cubic};
    return algs[std::clamp(filter, 0, 7)];
}

const char *RasterWarpResampling(qint32 filter)
{
    static const char *const names[] = {"near", "average", "bilinear", "cubic", "cubic", "cubicspline", "lanczos", "cubic"};
    return names[std::clamp(filter, 0, 7)];
}

// The pixel kind the drawing goes by: the data source's, else read from the file.
qint16 RasterTypeFor(const TEntrySnapshot &e, GDALDataset *ds)
{
    return e.RasterType >= 0 ? e.RasterType : RasterTypeOf(ds);
}

// The window x0, y0, xs, ys of the raster read into bw x bh pixels with the entry's filter: the raster's own colours
// (bands 1..3, one band through its palette or as grey levels), or for a bi-level raster its black pixels in the
// entry's colour; pixels of the transparent colour (while it is on) and those that alpha leaves out stay
// transparent; the tint and gamma then recolour the rest.
QImage RasterPicture(GDALDataset *ds, qint32 x0, qint32 y0, qint32 xs, qint32 ys, qint32 bw, qint32 bh,
                     const TEntrySnapshot &e, const TAbortCheck &aborted, GDALRasterBand *alpha = nullptr)
{
    QImage img(bw, bh, QImage::Format_ARGB32);
    const size_t size = size_t(bw) * bh;
    std::vector<GByte> rgb[3], mask;
    const GDALColorTable *table = ds->GetRasterBand(1)->GetColorTable();
    const bool colour = ds->GetRasterCount() - (alpha ? 1 : 0) >= 3; // the first three bands
    const qint16 type = RasterTypeFor(e, ds);
    const bool bilevel = type == RASTERTYPE_BILEVEL;
    GDALRasterIOExtraArg resampling;
    INIT_RASTERIO_EXTRA_ARG(resampling);
    // A palette's indexes and a bi-level raster's bits are not blended.
    resampling.eResampleAlg = bilevel || table ? GRIORA_NearestNeighbour : RasterReadResampling(e.RasterFilter);
    for (int b = 0; b < (colour ? 3 : 1); ++b) {
        if (aborted())
            return {};
        rgb[b].resize(size);
        if (ds->GetRasterBand(b + 1)->RasterIO(GF_Read, x0, y0, xs, ys, rgb[b].data(), bw, bh, GDT_Byte, 0, 0,
                                               &resampling) != CE_None)
            return {};
    }
    if (alpha) {
        mask.resize(size);
        if (alpha->RasterIO(GF_Read, x0, y0, xs, ys, mask.data(), bw, bh, GDT_Byte, 0, 0) != CE_None)
            return {};
    }
    const QRgb transparentRgb = ColorToQColor(e.TransparentColor).rgb() & 0xFFFFFF;
    const QRgb bilevelRgb = ColorToQColor(e.RasterColor).rgb();
    const mlip::TRasterRecolor recolor({e.RasterColor != 0, e.RasterColor, e.Gamma, 0, type});
    const bool recolors = !bilevel && recolor.Changes();
    for (qint32 y = 0; y < bh; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (qint32 x = 0; x < bw; ++x) {
            const size_t i = size_t(y) * bw + x;
            if (alpha && mask[i] == 0) {
                line[x] = 0;
                continue;
            }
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
            if (e.UseTransparentColor && (px & 0xFFFFFF) == transparentRgb) {
                line[x] = 0;
                continue;
            }
            if (recolors) {
                quint8 r = quint8(qRed(px)), g = quint8(qGreen(px)), b = quint8(qBlue(px));
                recolor.Apply(b, g, r);
                px = qRgb(r, g, b);
            }
            line[x] = px;
        }
    }
    return img;
}

QPolygonF RasterOutlineInView(const TViewGeometry &view, const TEntrySnapshot &e, GDALDataset *ds);

// The outline of the raster's pixel grid in the view, its sides followed through the entry's transformation.
void DrawRasterEdge(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, GDALDataset *ds)
{
    const QPolygonF outline = RasterOutlineInView(view, e, ds);
    if (outline.isEmpty())
        return; // a corner without an image in the view's system
    if (e.EdgeLibrary && e.EdgeSymbol >= 0) {
        // The edge's line symbol along the closed outline, as the symbol painter draws lines.
        QPolygonF closed = outline;
        closed << outline.first();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const bool drawn = DrawSnapshotLineAlong(*e.EdgeLibrary, painter, e.EdgeSymbol, closed, view.Scale(),
                                                 e.EdgeColor, false, view.RelScale);
        painter.restore();
        if (drawn)
            return;
    }
    painter.save();
    QPen pen(ColorToQColor(e.EdgeColor), 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(outline);
    painter.restore();
}

// Logs a raster's failure once per raster and reason.
void LogRasterFailure(const QString &path, const QString &reason)
{
    static QMutex lock;
    static QSet<QString> logged;
    {
        QMutexLocker locker(&lock);
        const QString key = path + QLatin1Char('\n') + reason;
        if (logged.contains(key))
            return;
        logged.insert(key);
    }
    PlatformLog(16, QStringLiteral("MapControl"),
                QStringLiteral("The raster %1 is not drawn: %2").arg(QDir::toNativeSeparators(path), reason));
}

// A raster that cannot be placed in the view: logged, and named with the reason for the message pane (through the
// entry's tally, when the drawing counts it).
void RasterUnplaced(const TEntrySnapshot &e, const QString &reason)
{
    LogRasterFailure(e.RasterPath, reason);
    if (e.Tally)
        e.Tally->Unplaced(reason);
}

// Why the raster cannot be placed in the view (empty: it can): a georeference whose cells have no area or are not
// numbers, no transformation into the view's system, rows of a geographic raster beyond the poles.
QString RasterPlacementProblem(const TEntrySnapshot &e, GDALDataset *ds)
{
    double gt[6];
    const bool geo = ds->GetGeoTransform(gt) == CE_None;
    if (geo) {
        const double det = gt[1] * gt[5] - gt[2] * gt[4];
        if (!std::all_of(gt, gt + 6, [](double g) { return std::isfinite(g); }) || !std::isfinite(det) || det == 0)
            return QStringLiteral("its georeference gives its cells no area");
    }
    const TEntryTransformation &t = e.Transformation;
    if (!t.IsNeeded() || t.Foreign)
        return {};
    if (!t.Transform.Available())
        return QStringLiteral("its coordinate system %1 cannot be transformed into the map's %2")
            .arg(t.Transform.Source().ID)
            .arg(t.Transform.Target().ID);
    if (geo && t.Transform.Source().Geographic) {
        const double w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
        for (const auto &[x, y] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
            const double lat = gt[3] + x * gt[4] + y * gt[5];
            if (std::abs(lat) > 90 + 1e-9)
                return QStringLiteral("its rows reach beyond 90 degrees of latitude (%1)").arg(lat);
        }
    }
    return {};
}

// The spatial reference the projection library gives a system, east and north in this order.
bool SpatialRefOf(const TCoordSysDef &def, OGRSpatialReference &srs)
{
    if (srs.SetFromUserInput(ProjDefinitionOf(def).toUtf8().constData()) != OGRERR_NONE)
        return false;
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return true;
}

// The outline of a raster's pixel grid in the view's pixels, its sides followed through the entry's transformation;
// empty when a corner has no image in the view's system.
QPolygonF RasterOutlineInView(const TViewGeometry &view, const TEntrySnapshot &e, GDALDataset *ds)
{
    double gt[6];
    if (ds->GetGeoTransform(gt) != CE_None) {
        gt[0] = 0, gt[1] = 1, gt[2] = 0, gt[3] = ds->GetRasterYSize(), gt[4] = 0, gt[5] = -1;
    }
    const double rw = ds->GetRasterXSize(), rh = ds->GetRasterYSize();
    const bool transformed = e.Transformation.IsNeeded();
    const int steps = transformed ? 32 : 1;
    std::vector<double> hs, vs;
    const double corners[5][2] = {{0, 0}, {rw, 0}, {rw, rh}, {0, rh}, {0, 0}};
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < steps; ++k) {
            const double t = double(k) / steps;
            const double x = corners[side][0] + t * (corners[side + 1][0] - corners[side][0]);
            const double y = corners[side][1] + t * (corners[side + 1][1] - corners[side][1]);
            hs.push_back(gt[0] + x * gt[1] + y * gt[2]);
            vs.push_back(gt[3] + x * gt[4] + y * gt[5]);
        }
    if (transformed) {
        const TEntryTransformation &t = e.Transformation;
        if (t.Foreign ? t.Foreign->transformPoints(hs.data(), vs.data(), qint32(hs.size())) != 0
                      : t.Transform.Transform(hs.data(), vs.data(), hs.size()) != 0)
            return {};
    }
    QPolygonF outline;
    for (size_t i = 0; i < hs.size(); ++i) {
        const QPointF p = view.MapToPixel(vs[i], hs[i]);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return {};
        outline << p;
    }
    return outline;
}

// A warped picture is made in tiles of at most this many pixels a side, so that a page of any size needs no more
// memory than one tile; a view of at most WarpWholeViewPixels pixels (a window's) is warped in one piece.
constexpr qint32 WarpTileSide = 1024;
constexpr qint64 WarpWholeViewPixels = qint64(2048) * 2048;
// The coarsest a warped picture is made on a fine device (a printer): this many pixels per inch; finer only as far
// as a quarter of a raster's own pixel needs.
constexpr double WarpLeastPpi = 150;
// A raster's picture wider or higher than RasterWholeSide (never a window's) is read in tiles of at most
// RasterTileSide pixels a side.
constexpr qint32 RasterWholeSide = 4096, RasterTileSide = 2048;

// A raster of another system, or one its georeference turns or shears, warped by GDAL's warper into the view's
// pixel grid (with the entry's filter, from the overview that fits the view's resolution). Pixels the raster does not
// cover stay transparent. On a device finer than the raster needs (a printer's page), the grid's cells are a few
// device pixels each, and the grid is warped and drawn in tiles over the part of the view the raster covers.
void DrawWarpedRaster(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, GDALDataset *ds,
                      const TAbortCheck &aborted)
{
    const TEntryTransformation &t = e.Transformation;
    const bool reproject = t.IsNeeded();
    if (reproject && t.Foreign) {
        LogRasterFailure(e.RasterPath, QStringLiteral("its transformation is not one of the coordinate-system "
                                                      "manager's"));
        return;
    }
    if (reproject && !t.Transform.Available())
        return; // the transformation's failure is logged once for the two systems
    OGRSpatialReference sourceSrs, targetSrs;
    const TCoordSysDef source = reproject ? t.Transform.Source() : TCoordSysDef(),
                       target = reproject ? t.Transform.Target() : TCoordSysDef();
    if (reproject && (!SpatialRefOf(source, sourceSrs) || !SpatialRefOf(target, targetSrs))) {
        RasterUnplaced(e, QStringLiteral("GDAL knows no spatial reference for system %1 or %2")
                              .arg(source.ID)
                              .arg(target.ID));
        return;
    }
    double gt[6];
    const bool geo = ds->GetGeoTransform(gt) == CE_None;
    if (!geo) { // the pixel grid, 1 unit per pixel from 0, 0 upwards
        gt[0] = 0, gt[1] = 1, gt[2] = 0, gt[3] = ds->GetRasterYSize(), gt[4] = 0, gt[5] = -1;
    }
    // The raster as GDAL sees it: a negated system's numbers turned into east and north; in the view's own system
    // the georeference alone (no spatial reference) places it.
    GDALDatasetUniquePtr copy;
    GDALDataset *input = ds;
    if ((reproject && source.Negated) || !geo || (!reproject && ds->GetSpatialRef())) {
        GDALDriver *vrt = GetGDALDriverManager()->GetDriverByName("VRT");
        copy.reset(vrt ? vrt->CreateCopy("", ds, FALSE, nullptr, nullptr, nullptr) : nullptr);
        if (!copy) {
            LogRasterFailure(e.RasterPath, QString::fromUtf8(CPLGetLastErrorMsg()));
            return;
        }
        if (reproject && source.Negated)
            for (double &g : gt)
                g = -g;
        copy->SetGeoTransform(gt);
        if (!reproject)
            copy->SetSpatialRef(nullptr);
        input = copy.get();
    }
    // The view's pixel grid in the target's east and north.
    const qint32 w = view.Width, h = view.Height;
    double v0, h0, v1, h1;
    view.PixelToMap(0, 0, v0, h0);
    view.PixelToMap(w, h, v1, h1);
    const double sign = target.Negated ? -1.0 : 1.0;
    const double dh = (h1 - h0) / w, dv = (v1 - v0) / h;

    // The part of the view the raster covers, and the size of the grid's cells in device pixels.
    QRect area(0, 0, w, h);
    qint32 cell = 1;
    const QPolygonF outline = RasterOutlineInView(view, e, ds);
    if (outline.size() >= 3) {
        const QRectF box = outline.boundingRect();
        area = QRect(QPoint(qint32(std::floor(box.left())), qint32(std::floor(box.top()))),
                     QPoint(qint32(std::ceil(box.right())) - 1, qint32(std::ceil(box.bottom())) - 1))
                   .intersected(QRect(0, 0, w, h));
        if (area.isEmpty())
            return;
        double twice = 0; // the outline's area, twice
        for (qsizetype i = 0, n = outline.size(); i < n; ++i) {
            const QPointF &a = outline[i], &b = outline[(i + 1) % n];
            twice += a.x() * b.y() - b.x() * a.y();
        }
        const double rasterPixels = double(ds->GetRasterXSize()) * ds->GetRasterYSize();
        const double rasterPixel = rasterPixels > 0 ? std::sqrt(std::abs(twice) / 2 / rasterPixels) : 0;
        const double coarsest = view.Ppi / WarpLeastPpi;
        if (std::isfinite(rasterPixel) && coarsest > 1)
            cell = std::max<qint32>(1, qint32(std::floor(std::min(rasterPixel / 4, coarsest))));
    }
    if (cell == 1 && qint64(w) * h <= WarpWholeViewPixels)
        area = QRect(0, 0, w, h); // a window's view: one grid, as it always was
    const qint32 gridW = (area.width() + cell - 1) / cell, gridH = (area.height() + cell - 1) / cell;
    const qint32 side = qint64(w) * h <= WarpWholeViewPixels && cell == 1 ? std::max(gridW, gridH) : WarpTileSide;

    GDALDriver *mem = GetGDALDriverManager()->GetDriverByName("MEM");
    // As many bands as the raster has besides its own alpha band (the warper takes that as the source's mask),
    // and one alpha band for the pixels the raster covers.
    const int count = ds->GetRasterCount();
    const int bands =
        std::max(1, count - (ds->GetRasterBand(count)->GetColorInterpretation() == GCI_AlphaBand ? 1 : 0));
    char *wkt = nullptr;
    sourceSrs.exportToWkt(&wkt);
    const QByteArray sourceWkt(wkt ? wkt : "");
    CPLFree(wkt);
    CPLStringList args;
    if (reproject) {
        args.AddString("-s_srs");
        args.AddString(sourceWkt.constData());
    }
    const bool nearest = RasterTypeFor(e, ds) == RASTERTYPE_BILEVEL || ds->GetRasterBand(1)->GetColorTable();
    args.AddString("-r");
    args.AddString(nearest ? "near" : RasterWarpResampling(e.RasterFilter));
    for (const char *a : {"-ovr", "AUTO", "-dstalpha", "-et", "0.125", "-wo", "INIT_DEST=0", "-q"})
        args.AddString(a);
    std::unique_ptr<GDALWarpAppOptions, decltype(&GDALWarpAppOptionsFree)> options(
        GDALWarpAppOptionsNew(args.List(), nullptr), &GDALWarpAppOptionsFree);
    if (!options) {
        LogRasterFailure(e.RasterPath, QString::fromUtf8(CPLGetLastErrorMsg()));
        return;
    }
    struct TProgress {
        const TAbortCheck *Aborted;
    } progress{&aborted};
    GDALWarpAppOptionsSetProgress(
        options.get(),
        [](double, const char *, void *data) -> int { return !(*static_cast<TProgress *>(data)->Aborted)(); },
        &progress);
    painter.save();
    painter.setOpacity((100 - std::clamp(e.Transparency, 0, 100)) / 100.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false); // a cell is a block of device pixels
    for (qint32 ty = 0; ty < gridH; ty += side) {
        for (qint32 tx = 0; tx < gridW; tx += side) {
            if (aborted()) {
                painter.restore();
                return;
            }
            const qint32 tw = std::min(side, gridW - tx), th = std::min(side, gridH - ty);
            const QRect tile(area.left() + tx * cell, area.top() + ty * cell, tw * cell, th * cell);
            if (outline.size() >= 3 && !outline.intersects(QPolygonF(QRectF(tile))))
                continue; // none of the raster here
            GDALDatasetUniquePtr grid(mem ? mem->Create("", tw, th, bands + 1, GDT_Byte, nullptr) : nullptr);
            if (!grid) {
                LogRasterFailure(e.RasterPath,
                                 QStringLiteral("no memory for a picture of %1 x %2 pixels").arg(tw).arg(th));
                painter.restore();
                return;
            }
            const double th0 = h0 + tile.left() * dh, tv0 = v0 + tile.top() * dv;
            double dgt[6] = {sign * th0, sign * dh * cell, 0, sign * tv0, 0, sign * dv * cell};
            grid->SetGeoTransform(dgt);
            if (reproject)
                grid->SetSpatialRef(&targetSrs);
            grid->GetRasterBand(bands + 1)->SetColorInterpretation(GCI_AlphaBand);
            if (const GDALColorTable *table = ds->GetRasterBand(1)->GetColorTable(); table && bands == 1)
                grid->GetRasterBand(1)->SetColorTable(const_cast<GDALColorTable *>(table));
            GDALDatasetH sources[] = {GDALDataset::ToHandle(input)};
            int usageError = 0;
            CPLErrorReset();
            const GDALDatasetH result =
                GDALWarp(nullptr, GDALDataset::ToHandle(grid.get()), 1, sources, options.get(), &usageError);
            if (aborted()) {
                painter.restore();
                return;
            }
            if (!result || usageError) {
                RasterUnplaced(e, QStringLiteral("it cannot be warped into the view: %1")
                                      .arg(QString::fromUtf8(CPLGetLastErrorMsg())));
                painter.restore();
                return;
            }
            const QImage img =
                RasterPicture(grid.get(), 0, 0, tw, th, tw, th, e, aborted, grid->GetRasterBand(bands + 1));
            if (img.isNull())
                continue;
            if (cell == 1)
                painter.drawImage(QPointF(tile.topLeft()), img);
            else
                painter.drawImage(QRectF(tile), img);
        }
    }
    painter.restore();
}

void DrawRasterPixels(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, GDALDataset *ds,
                      const TAbortCheck &aborted);

// A raster entry: its pixels (unless the edge alone is asked for), then its edge.
void DrawRaster(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, const TAbortCheck &aborted)
{
    auto *ds = static_cast<GDALDataset *>(TRasterCache::Instance().Dataset(e.RasterPath));
    if (!ds || ds->GetRasterCount() < 1 || aborted())
        return;
    if (const QString problem = RasterPlacementProblem(e, ds); !problem.isEmpty()) {
        RasterUnplaced(e, problem);
        return;
    }
    if (e.EdgeMode != 2)
        DrawRasterPixels(painter, view, e, ds, aborted);
    if (e.EdgeMode != 0 && !aborted())
        DrawRasterEdge(painter, view, e, ds);
}

void DrawRasterPixels(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, GDALDataset *ds,
                      const TAbortCheck &aborted)
{
    double gt[6] = {0, 1, 0, 0, 0, 1};
    const bool hasGeo = ds->GetGeoTransform(gt) == CE_None;
    // Another system, or a georeference that turns or shears the image: through the warper.
    if (e.Transformation.IsNeeded() || (hasGeo && (gt[2] != 0 || gt[4] != 0))) {
        DrawWarpedRaster(painter, view, e, ds, aborted);
        return;
    }
    const bool geo = hasGeo && gt[1] != 0 && gt[5] != 0;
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
    // Read at the device resolution: GDAL takes the overview that fits. Where the cells are larger than the device's
    // pixels, a filter resamples them up to the device's size (at most twice the view's); without one the cells are
    // drawn as squares.
    const bool smooth = e.RasterFilter != 0;
    const qint32 bw = std::clamp(qint32(std::ceil(target.width())), 1, smooth ? std::max(xs, 2 * view.Width) : xs);
    const qint32 bh = std::clamp(qint32(std::ceil(target.height())), 1, smooth ? std::max(ys, 2 * view.Height) : ys);
    painter.save();
    painter.setOpacity((100 - std::clamp(e.Transparency, 0, 100)) / 100.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // A picture larger than a tile (a large raster on a printer's page) is read and drawn in tiles of the raster's
    // window, each read at its share of the picture's size, so that a page of any size needs one tile's memory.
    const qint32 tileSide = bw > RasterWholeSide || bh > RasterWholeSide ? RasterTileSide : std::max(bw, bh);
    const qint32 across = qint32((qint64(bw) + tileSide - 1) / tileSide),
                 down = qint32((qint64(bh) + tileSide - 1) / tileSide);
    for (qint32 j = 0; j < down; ++j) {
        for (qint32 i = 0; i < across; ++i) {
            if (aborted()) {
                painter.restore();
                return;
            }
            // The tile's columns and rows of the raster and of the picture.
            const qint32 cx0 = x0 + qint32(qint64(xs) * i / across), cx1 = x0 + qint32(qint64(xs) * (i + 1) / across);
            const qint32 cy0 = y0 + qint32(qint64(ys) * j / down), cy1 = y0 + qint32(qint64(ys) * (j + 1) / down);
            if (cx1 <= cx0 || cy1 <= cy0)
                continue;
            const qint32 pw = std::max(1, qint32(std::lround(double(bw) * (cx1 - cx0) / xs)));
            const qint32 ph = std::max(1, qint32(std::lround(double(bh) * (cy1 - cy0) / ys)));
            QImage img = RasterPicture(ds, cx0, cy0, cx1 - cx0, cy1 - cy0, pw, ph, e, aborted);
            if (img.isNull())
                continue;
            const QPointF ta = view.MapToPixel(gt[3] + cy0 * gt[5], gt[0] + cx0 * gt[1]);
            const QPointF tb = view.MapToPixel(gt[3] + cy1 * gt[5], gt[0] + cx1 * gt[1]);
            // The rows and columns run from a to b on the device: an axis that the view turns the other way
            // mirrors them.
            if (a.x() > b.x() || a.y() > b.y())
                img = img.mirrored(a.x() > b.x(), a.y() > b.y());
            painter.drawImage(across == 1 && down == 1 ? target : QRectF(ta, tb).normalized(), img);
        }
    }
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
            DebugLogException(QStringLiteral("DrawWms - getMap"));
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

void SetDrawStages(TDrawStages *stages)
{
    DrawStagesOn.store(stages);
}

bool MapBitmapFits(qint64 width, qint64 height, QString &why)
{
    why.clear();
    constexpr qint64 MB = 1024 * 1024;
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF) {
        why = QStringLiteral("A bitmap of %1 x %2 pixels cannot be made.")
                  .arg(width)
                  .arg(height);
        return false;
    }
    const qint64 bytes = width * height * 4;
    // The drawing needs memory of its own beside its bitmap (features, paths, the threads' buffers): the bitmap
    // may take three quarters of what is available.
    const qint64 available = AvailableMemory();
    if (available >= 0 && bytes > available / 4 * 3) {
        why = QStringLiteral("A bitmap of %1 x %2 pixels needs %3 MB, more than the memory available for it (%4 MB "
                             "free).")
                  .arg(width)
                  .arg(height)
                  .arg((bytes + MB - 1) / MB)
                  .arg(available / MB);
        return false;
    }
    return true;
}

QImage NewMapBitmap(qint64 width, qint64 height, const QColor &fill, QString &why, QImage::Format format)
{
    if (!MapBitmapFits(width, height, why))
        return {};
    QImage image(int(width), int(height), format);
    if (image.isNull()) {
        why = QStringLiteral("No memory for a bitmap of %1 x %2 pixels (%3 MB).")
                  .arg(width)
                  .arg(height)
                  .arg((width * height * 4 + 1024 * 1024 - 1) / (1024 * 1024));
        return {};
    }
    image.fill(fill);
    return image;
}

TViewGeometry UprightView(const TViewGeometry &view)
{
    TViewGeometry upright = view;
    upright.Rotation = 0;
    if (view.Rotation == 0)
        return upright;
    const double a = view.Rotation * M_PI / 180, c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
    upright.Width = qint32(std::ceil(view.Width * c + view.Height * s));
    upright.Height = qint32(std::ceil(view.Width * s + view.Height * c));
    const double u = view.UnitsPerPixel();
    upright.HSize = u * upright.Width;
    upright.VSize = u * upright.Height;
    upright.HMin = view.HMin + view.HSize / 2 - upright.HSize / 2;
    upright.VMin = view.VMin + view.VSize / 2 - upright.VSize / 2;
    return upright;
}

namespace {

// Draws one entry; with a tile only what reaches those pixels (see DrawVector), counting into the drawing's tally.
void DrawEntry(QPainter &painter, const TViewGeometry &view, const TEntrySnapshot &e, const TAbortCheck &aborted,
               const QRectF *tile = nullptr, TEntryTally *tally = nullptr)
{
    if (!e.Valid)
        return;
    // What GDAL says while an entry is drawn goes to the entry's own log lines (a stop for a newer frame, a ring
    // left open, a value that does not parse say nothing on the error stream).
    TQuietGdal quiet;
    try {
        if (e.Kind == VIEWKIND_VECTOR)
            DrawVector(painter, view, e, aborted, tile, tally);
        else if (e.Kind == VIEWKIND_RASTER)
            DrawRaster(painter, view, e, aborted);
        else if (e.Kind == VIEWKIND_WMS)
            DrawWms(painter, view, e, aborted);
        if (e.Extras)
            DrawEntryExtras(painter, view, e, aborted);
    } catch (const std::exception &ex) {
        // A failing entry draws nothing; the others still draw.
        PlatformLog(64, QStringLiteral("MapControl"),
                    QStringLiteral("The entry \"%1\" is not drawn: %2").arg(e.Name, QString::fromUtf8(ex.what())));
    } catch (...) {
        PlatformLog(64, QStringLiteral("MapControl"), QStringLiteral("The entry \"%1\" is not drawn.").arg(e.Name));
    }
}

void DrawUpright(QPainter &painter, const TViewGeometry &view, const TEntrySnapshots &entries,
                 const TAbortCheck &aborted)
{
    for (const TEntrySnapshot &e : entries) {
        if (aborted())
            return;
        DrawEntry(painter, view, e, aborted);
    }
}

// Draws entries [first, last) in tiles on the threads: bands of rows, each cut into columns when an entry is
// transformed (the box of a band in another system, turned against the view's, holds far more than the band). The
// threads paint into the one bitmap, each through a painter of its own clipped to its tile (so that every feature
// is drawn exactly as into the whole view, and no thread touches another's pixels); they take tiles until none is
// left. A drawing in bands thus needs no more memory than one on a single thread.
void DrawInBands(QImage &image, const TViewGeometry &view, const TEntrySnapshot *first, const TEntrySnapshot *last,
                 const TAbortCheck &aborted, const TDrawThreads &threads)
{
    const int height = image.height(), width = image.width();
    const bool transformed =
        std::any_of(first, last, [](const TEntrySnapshot &e) { return e.Transformation.IsNeeded(); });
    // Each tile reads its own part of the data: a transformed run, whose parts overlap more, in fewer bands.
    const int bands = std::clamp(height / 32, 1, int(threads.Count) * (transformed ? 1 : 2));
    const int columns = transformed ? std::clamp(width / 320, 1, 8) : 1; // about 320 pixels wide
    const int tiles = bands * columns;
    const auto tileRect = [&](int tile) {
        const int band = tile / columns, column = tile % columns;
        const int y0 = int(qint64(height) * band / bands), y1 = int(qint64(height) * (band + 1) / bands);
        const int x0 = int(qint64(width) * column / columns), x1 = int(qint64(width) * (column + 1) / columns);
        return QRect(x0, y0, x1 - x0, y1 - y0);
    };
    // Each entry's counts over all tiles, logged once the tiles are drawn.
    std::vector<std::unique_ptr<TEntryTally>> tallies;
    for (const TEntrySnapshot *e = first; e != last; ++e)
        tallies.push_back(std::make_unique<TEntryTally>());
    uchar *bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    const QImage::Format format = image.format();
    std::atomic<int> next{0};
    const auto drawTiles = [&](const TAbortCheck &stop) {
        // The thread's own image object over the shared pixels (a paint device takes one painter at a time).
        QImage target(bits, width, height, bpl, format);
        for (int tile = next++; tile < tiles; tile = next++) {
            if (stop())
                return;
            const QRect r = tileRect(tile);
            QPainter painter(&target);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setClipRect(r);
            const QRectF area(r);
            for (const TEntrySnapshot *e = first; e != last && !stop(); ++e)
                DrawEntry(painter, view, *e, stop, &area, tallies[size_t(e - first)].get());
        }
    };
    std::mutex lock;
    std::condition_variable finished;
    int running = 0;
    for (int i = 1; i < threads.Count && i < tiles; ++i) {
        {
            std::lock_guard guard(lock);
            ++running;
        }
        const bool started = threads.Pool->tryStart([&] {
            drawTiles(threads.Cancelled);
            std::lock_guard guard(lock);
            --running;
            finished.notify_all();
        });
        if (!started) {
            std::lock_guard guard(lock);
            --running;
            break; // the pool is busy: the threads started take every tile
        }
    }
    drawTiles(aborted);
    std::unique_lock guard(lock);
    finished.wait(guard, [&] { return running == 0; });
    if (!aborted())
        for (const TEntrySnapshot *e = first; e != last; ++e)
            tallies[size_t(e - first)]->Report(*e, view.CSCode);
}

} // namespace

void DrawEntries(QPainter &painter, const TViewGeometry &view, const TEntrySnapshots &entries,
                 const TAbortCheck &aborted)
{
    if (view.Rotation == 0) {
        DrawUpright(painter, view, entries, aborted);
        return;
    }
    // A turned view: the entries are drawn upright over the box the turned client covers, through a painter that
    // turns them about the client's centre, so that they are drawn as sharp as in an upright view.
    const TViewGeometry upright = UprightView(view);
    painter.save();
    painter.translate(view.Width / 2.0, view.Height / 2.0);
    painter.rotate(-view.Rotation);
    painter.translate(-upright.Width / 2.0, -upright.Height / 2.0);
    DrawUpright(painter, upright, entries, aborted);
    painter.restore();
}

bool DrawnInBands(const TEntrySnapshot &e)
{
    if (!e.Valid)
        return true; // draws nothing
    // A transformation of another make than the coordinate-system manager's may not be asked from several
    // threads at once.
    if (e.Kind != VIEWKIND_VECTOR || e.Extras || !e.Source || e.Transformation.Foreign)
        return false;
    for (const TSymbolSource *s : {&e.Symbol, &e.BorderSymbol, &e.EndSymbol, &e.VertexSymbol, &e.AreaPointSymbol,
                                   &e.AreaVertexSymbol})
        if (s->Resolver || s->Libraries[0] || s->Libraries[1] || s->Libraries[2])
            return false;
    return e.Source->drawnInParts();
}

void DrawEntries(QImage &image, const TViewGeometry &view, const TEntrySnapshots &entries, const TAbortCheck &aborted,
                 const TDrawThreads &threads)
{
    if (threads.Count <= 1 || !threads.Pool || view.Rotation != 0 || !threads.Cancelled) {
        DrawEntries(image, view, entries, aborted);
        return;
    }
    // Runs of entries drawn in bands, the entries between them one after the other.
    const TEntrySnapshot *begin = entries.constData(), *end = begin + entries.size();
    for (const TEntrySnapshot *e = begin; e != end;) {
        if (aborted())
            return;
        const TEntrySnapshot *run = e;
        while (run != end && DrawnInBands(*run))
            ++run;
        if (run != e) {
            if (std::any_of(e, run, [](const TEntrySnapshot &x) { return x.Valid; }))
                DrawInBands(image, view, e, run, aborted, threads);
            e = run;
            continue;
        }
        while (run != end && !DrawnInBands(*run))
            ++run;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (; e != run && !aborted(); ++e)
            DrawEntry(painter, view, *e, aborted);
        e = run;
    }
}

