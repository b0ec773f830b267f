#include "outside/uMRTransformation.h"

#include <proj.h>

#include <cmath>

QString ProjDefinitionOf(const TCoordSysDef &def)
{
    return def.Negated ? QStringLiteral("EPSG:5514") : def.Definition;
}

TMRPointTransformation::TMRPointTransformation(const TCoordSysDef &source, const TCoordSysDef &target)
    : FSource(source), FTarget(target), FIdentity(source.ID == target.ID)
{
}

TMRPointTransformation::~TMRPointTransformation()
{
    for (auto &[thread, p] : FPerThread) {
        if (p.Proj)
            proj_destroy(p.Proj);
        if (p.Context)
            proj_context_destroy(p.Context);
    }
}

PJconsts *TMRPointTransformation::ThreadProj()
{
    QMutexLocker lock(&FLock);
    auto it = FPerThread.find(std::this_thread::get_id());
    if (it != FPerThread.end())
        return it->second.Proj;
    TThreadProj p;
    p.Context = proj_context_create();
    // Offline: only the installed database and grids.
    proj_context_set_enable_network(p.Context, 0);
    const QByteArray from = ProjDefinitionOf(FSource).toUtf8();
    const QByteArray to = ProjDefinitionOf(FTarget).toUtf8();
    if (PJ *raw = proj_create_crs_to_crs(p.Context, from.constData(), to.constData(), nullptr)) {
        // Longitude before latitude and east before north, whatever the authority's axis order.
        p.Proj = proj_normalize_for_visualization(p.Context, raw);
        proj_destroy(raw);
    }
    FPerThread.emplace(std::this_thread::get_id(), p);
    return p.Proj;
}

qint32 TMRPointTransformation::transform(double &h, double &v)
{
    if (FIdentity)
        return 0;
    PJ *proj = ThreadProj();
    if (!proj)
        return StatusNoTransformation;
    const double sign0 = FSource.Negated ? -1.0 : 1.0;
    PJ_COORD c = proj_coord(h * sign0, v * sign0, 0, HUGE_VAL);
    proj_errno_reset(proj);
    const PJ_COORD r = proj_trans(proj, PJ_FWD, c);
    if (!std::isfinite(r.xy.x) || !std::isfinite(r.xy.y) || r.xy.x == HUGE_VAL || proj_errno(proj) != 0)
        return StatusOutside;
    const double sign1 = FTarget.Negated ? -1.0 : 1.0;
    h = r.xy.x * sign1;
    v = r.xy.y * sign1;
    return 0;
}

qint32 TMRPointTransformation::transformPoints(double *h, double *v, qint32 count)
{
    qint32 failed = 0;
    for (qint32 i = 0; i < count; ++i)
        if (transform(h[i], v[i]) != 0)
            ++failed;
    return failed;
}
