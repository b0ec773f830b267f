#include "outside/uMRTransformation.h"

#include "platform/uPlatformLog.h"

#include <proj.h>

#include <QMutex>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

QString ProjDefinitionOf(const TCoordSysDef &def)
{
    return def.Negated ? QStringLiteral("EPSG:5514") : def.Definition;
}

namespace {

PJ_CONTEXT *NewContext();

// Boxes worked out once for a key (areas of use, bounds), answered from then on. Empty: none.
struct TBoxCache {
    QMutex Lock;
    PJ_CONTEXT *Context = nullptr;
    std::map<QByteArray, std::optional<std::array<double, 4>>> Boxes;
};

TBoxCache &BoxCache()
{
    static TBoxCache *cache = new TBoxCache; // lives as long as the process, as the transformations do
    return *cache;
}

std::optional<std::array<double, 4>> CachedBox(const QByteArray &key,
                                               const std::function<std::optional<std::array<double, 4>>()> &make)
{
    TBoxCache &c = BoxCache();
    {
        QMutexLocker lock(&c.Lock);
        if (const auto it = c.Boxes.find(key); it != c.Boxes.end())
            return it->second;
    }
    const std::optional<std::array<double, 4>> box = make(); // transforms: outside the lock
    QMutexLocker lock(&c.Lock);
    c.Boxes.emplace(key, box);
    return box;
}

// WGS 84 in longitude and latitude.
TCoordSysDef Wgs84()
{
    TCoordSysDef def;
    KnownCoordSys(2001, def);
    return def;
}

// The box of the points (in degrees) taken into the system; empty when one of them has no image there.
std::optional<std::array<double, 4>> DegreesBoxIn(const TCoordSysDef &system, double west, double south, double east,
                                                  double north)
{
    constexpr int steps = 16;
    std::vector<double> hs, vs;
    for (int j = 0; j <= steps; ++j)
        for (int i = 0; i <= steps; ++i) {
            hs.push_back(west + (east - west) * i / steps);
            vs.push_back(south + (north - south) * j / steps);
        }
    if (TCoordTransform(Wgs84(), system).Transform(hs.data(), vs.data(), hs.size()) != 0)
        return std::nullopt;
    const auto [h1, h2] = std::minmax_element(hs.begin(), hs.end());
    const auto [v1, v2] = std::minmax_element(vs.begin(), vs.end());
    const double mh = (*h2 - *h1) * 0.01, mv = (*v2 - *v1) * 0.01;
    return std::array<double, 4>{*h1 - mh, *v1 - mv, *h2 + mh, *v2 + mv};
}

} // namespace

bool AreaOfUse(const TCoordSysDef &def, double &west, double &south, double &east, double &north)
{
    const QByteArray definition = ProjDefinitionOf(def).toUtf8();
    const auto area = CachedBox(QByteArrayLiteral("area\n") + definition, [&]() -> std::optional<std::array<double, 4>> {
        TBoxCache &c = BoxCache();
        QMutexLocker lock(&c.Lock);
        if (!c.Context)
            c.Context = NewContext();
        PJ *crs = proj_create(c.Context, definition.constData());
        if (!crs)
            return std::nullopt;
        double w = 0, s = 0, e = 0, n = 0;
        const bool known = proj_get_area_of_use(c.Context, crs, &w, &s, &e, &n, nullptr) && w > -1000 && s > -1000;
        proj_destroy(crs);
        if (!known)
            return std::nullopt;
        return std::array<double, 4>{w, s, e, n};
    });
    if (!area)
        return false;
    west = (*area)[0], south = (*area)[1], east = (*area)[2], north = (*area)[3];
    return true;
}

namespace {

using TPairKey = std::pair<QByteArray, QByteArray>;

std::atomic<qint32> GContexts{0};

PJ_CONTEXT *NewContext()
{
    PJ_CONTEXT *context = proj_context_create();
    // Offline: only the installed database and grids; failures are answered, not printed.
    proj_context_set_enable_network(context, 0);
    proj_log_level(context, PJ_LOG_NONE);
    return context;
}

// The transformations made from the library's database, one per pair of definitions (null: the library has
// none). They live as long as the process; threads clone them into their own contexts.
struct TTemplates {
    QMutex Lock;
    PJ_CONTEXT *Context = nullptr;
    std::map<TPairKey, PJ *> Made;
};

TTemplates &Templates()
{
    static TTemplates *templates = new TTemplates; // never destroyed: threads may clone until the very end
    return *templates;
}

// The projection context of one thread with the transformations it has used.
struct TThreadProj {
    PJ_CONTEXT *Context = nullptr;
    std::map<TPairKey, PJ *> Operations;

    ~TThreadProj()
    {
        for (auto &[key, op] : Operations)
            if (op)
                proj_destroy(op);
        if (Context)
            proj_context_destroy(Context);
    }
};

thread_local TThreadProj GThreadProj;

// The calling thread's transformation between two systems; null when the library has none.
PJ *ThreadOperation(const TCoordSysDef &source, const TCoordSysDef &target)
{
    const TPairKey key{ProjDefinitionOf(source).toUtf8(), ProjDefinitionOf(target).toUtf8()};
    TThreadProj &own = GThreadProj;
    const auto found = own.Operations.find(key);
    if (found != own.Operations.end())
        return found->second;
    if (!own.Context) {
        own.Context = NewContext();
        ++GContexts;
    }
    PJ *op = nullptr;
    {
        TTemplates &t = Templates();
        QMutexLocker lock(&t.Lock);
        if (!t.Context)
            t.Context = NewContext();
        auto it = t.Made.find(key);
        if (it == t.Made.end()) {
            PJ *made = nullptr;
            if (PJ *raw = proj_create_crs_to_crs(t.Context, key.first.constData(), key.second.constData(), nullptr)) {
                // Longitude before latitude and east before north, whatever the authority's axis order.
                made = proj_normalize_for_visualization(t.Context, raw);
                proj_destroy(raw);
            }
            if (!made)
                PlatformLog(16, QStringLiteral("CoordSys"),
                            QStringLiteral("No transformation from %1 (%2, %3) to %4 (%5, %6): data of the one are "
                                           "not drawn in the other.")
                                .arg(source.ID)
                                .arg(source.Name, source.Definition)
                                .arg(target.ID)
                                .arg(target.Name, target.Definition));
            it = t.Made.emplace(key, made).first;
        }
        if (it->second)
            op = proj_clone(own.Context, it->second);
    }
    own.Operations.emplace(key, op);
    return op;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TCoordTransform::TCoordTransform(const TCoordSysDef &source, const TCoordSysDef &target)
    : FSource(source), FTarget(target), FSet(true)
{
}

bool TCoordTransform::Available() const
{
    return FSet && (IsIdentity() || ThreadOperation(FSource, FTarget) != nullptr);
}

std::size_t TCoordTransform::Transform(double *h, double *v, std::size_t count, bool inverse) const
{
    if (count == 0)
        return 0;
    std::size_t failed = 0;
    PJ *op = FSet && !IsIdentity() ? ThreadOperation(FSource, FTarget) : nullptr;
    if (!FSet || (!IsIdentity() && !op)) {
        for (std::size_t i = 0; i < count; ++i)
            h[i] = v[i] = NaN;
        return count;
    }
    if (IsIdentity()) {
        for (std::size_t i = 0; i < count; ++i)
            if (!std::isfinite(h[i]) || !std::isfinite(v[i])) {
                h[i] = v[i] = NaN;
                ++failed;
            }
        return failed;
    }
    const TCoordSysDef &from = inverse ? FTarget : FSource, &to = inverse ? FSource : FTarget;
    const double signIn = from.Negated ? -1.0 : 1.0, signOut = to.Negated ? -1.0 : 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(h[i]) || !std::isfinite(v[i])) {
            h[i] = v[i] = HUGE_VAL; // the library answers such a point with HUGE_VAL
            continue;
        }
        h[i] *= signIn;
        v[i] *= signIn;
    }
    proj_errno_reset(op);
    proj_trans_generic(op, inverse ? PJ_INV : PJ_FWD, h, sizeof(double), count, v, sizeof(double), count, nullptr, 0, 0,
                       nullptr, 0, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(h[i]) || !std::isfinite(v[i]) || h[i] == HUGE_VAL || v[i] == HUGE_VAL) {
            h[i] = v[i] = NaN;
            ++failed;
            continue;
        }
        h[i] *= signOut;
        v[i] *= signOut;
    }
    return failed;
}

bool TCoordTransform::SourceBounds(double &hMin, double &vMin, double &hMax, double &vMax) const
{
    if (!FSet)
        return false;
    if (FSource.Geographic) {
        hMin = -360, vMin = -90, hMax = 360, vMax = 90;
        return true;
    }
    const auto box = CachedBox(QByteArrayLiteral("bounds\n") + ProjDefinitionOf(FSource).toUtf8()
                                   + (FSource.Negated ? "-" : "+"),
                               [this]() -> std::optional<std::array<double, 4>> {
                                   double w, s, e, n;
                                   if (!AreaOfUse(FSource, w, s, e, n))
                                       return std::nullopt;
                                   if (e < w) // across the antimeridian
                                       e += 360;
                                   return DegreesBoxIn(FSource, w, std::max(s, -89.0), e, std::min(n, 89.0));
                               });
    if (!box)
        return false;
    hMin = (*box)[0], vMin = (*box)[1], hMax = (*box)[2], vMax = (*box)[3];
    return true;
}

bool TCoordTransform::TargetAreaInSource(double margin, double &hMin, double &vMin, double &hMax, double &vMax) const
{
    if (!FSet || IsIdentity())
        return false;
    const QByteArray key = QByteArrayLiteral("target\n") + ProjDefinitionOf(FSource).toUtf8() + '\n'
                           + ProjDefinitionOf(FTarget).toUtf8() + '\n' + QByteArray::number(margin)
                           + (FSource.Negated ? "-" : "+");
    const auto box = CachedBox(key, [&]() -> std::optional<std::array<double, 4>> {
        double w, s, e, n;
        if (!AreaOfUse(FTarget, w, s, e, n))
            return std::nullopt;
        if (e < w)
            e += 360;
        w -= margin, e += margin;
        s = std::max(s - margin, -90.0), n = std::min(n + margin, 90.0);
        const bool allLongitudes = e - w >= 360;
        if (allLongitudes && s <= -90 && n >= 90)
            return std::nullopt; // the whole earth
        if (FSource.Geographic) {
            // Longitudes beyond the antimeridian are not cut off.
            if (allLongitudes || w < -180 || e > 180)
                w = -HUGE_VAL, e = HUGE_VAL;
            return std::array<double, 4>{w, s, e, n};
        }
        if (allLongitudes)
            return std::nullopt;
        return DegreesBoxIn(FSource, w, std::max(s, -89.0), e, std::min(n, 89.0));
    });
    if (!box)
        return false;
    hMin = (*box)[0], vMin = (*box)[1], hMax = (*box)[2], vMax = (*box)[3];
    return true;
}

bool TCoordTransform::TransformPoint(double &h, double &v, bool inverse) const
{
    double a = h, b = v;
    if (Transform(&a, &b, 1, inverse) != 0)
        return false;
    h = a;
    v = b;
    return true;
}

qint32 TCoordTransform::ContextCount()
{
    return GContexts.load();
}

// ---------------------------------------------------------------------------------------------------------------

TMRPointTransformation::TMRPointTransformation(const TCoordSysDef &source, const TCoordSysDef &target)
    : FTransform(source, target)
{
}

qint32 TMRPointTransformation::transform(double &h, double &v)
{
    if (FTransform.IsIdentity())
        return 0;
    if (!FTransform.Available())
        return StatusNoTransformation;
    return FTransform.TransformPoint(h, v) ? 0 : StatusOutside;
}

qint32 TMRPointTransformation::transformPoints(double *h, double *v, qint32 count)
{
    if (count <= 0 || FTransform.IsIdentity())
        return 0;
    if (!FTransform.Available())
        return count;
    // Points that have no image stay as they were.
    std::vector<double> hs(h, h + count), vs(v, v + count);
    FTransform.Transform(hs.data(), vs.data(), std::size_t(count));
    qint32 failed = 0;
    for (qint32 i = 0; i < count; ++i) {
        if (std::isnan(hs[size_t(i)])) {
            ++failed;
            continue;
        }
        h[i] = hs[size_t(i)];
        v[i] = vs[size_t(i)];
    }
    return failed;
}
