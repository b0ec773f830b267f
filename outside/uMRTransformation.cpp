#include "outside/uMRTransformation.h"

#include "platform/uPlatformLog.h"

#include <proj.h>

#include <QMutex>
#include <atomic>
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
