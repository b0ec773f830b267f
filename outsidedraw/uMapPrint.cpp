/*
 * Draws view collections into a painter the caller owns, on the calling thread. Both drawing
 * routines take the same path: MapPrintGeometry turns the request into a view,
 * CollectDrawingSnapshots copies the entries that show at the rounded scale, and DrawEntries
 * paints them while the painter is shifted to the target and clipped to it. The stepped routine
 * hands the entries over one at a time, so that progress can be told and the drawing stopped
 * between them.
 */
#include "outsidedraw/uMapPrint.h"
#include "outsidedraw/uMirOcxCtr.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

bool MapPrintGeometry(const TMapPrintView &request, double ppi, TViewGeometry &view)
{
    if (!std::isfinite(request.CentreV) || !std::isfinite(request.CentreH) || !std::isfinite(request.Scale) ||
        !(request.Scale > 0) || !std::isfinite(ppi) || !(ppi > 0) || request.Target.width() <= 0 ||
        request.Target.height() <= 0)
        return false;
    view = TViewGeometry();
    view.Width = request.Target.width();
    view.Height = request.Target.height();
    view.CoordOri = request.CoordOri;
    view.CSCode = request.CSCode;
    view.Ppi = ppi;
    view.RelScale = std::max(0, request.RelScale);
    view.Rotation = std::isfinite(request.Rotation) ? std::fmod(request.Rotation, 360.0) : 0;
    // The pixel size from the scale gives way to the caller's when both mean the same rounded
    // scale. At 96 ppi a pixel is 0.0254 / 96 m, so with metres as units 2.6458 per pixel is a
    // scale of 9999.87, rounds to 10000 and is taken for a Scale of 10000.
    double u = view.UnitsPerPixelOfScale(request.Scale);
    if (std::isfinite(request.UnitsPerPixel) && request.UnitsPerPixel > 0 &&
        std::llround(request.UnitsPerPixel * view.MetresPerUnit() / (0.0254 / ppi)) == std::llround(request.Scale))
        u = request.UnitsPerPixel;
    view.HSize = u * view.Width;
    view.VSize = u * view.Height;
    view.HMin = request.CentreH - view.HSize / 2;
    view.VMin = request.CentreV - view.VSize / 2;
    return std::isfinite(view.HMin) && std::isfinite(view.VMin) && view.HSize > 0 && view.VSize > 0;
}

HRESULT DrawViewCollections(QPainter &painter, const TMapPrintView &request, IViewColl *coll, IViewColl *coll2,
                            const TAbortCheck &aborted, const QMap<qint32, QSet<qint64>> *selected,
                            IMRCSManager *csm)
{
    if (!painter.isActive() || !painter.device())
        return E_POINTER;
    const double ppi = request.Ppi > 0 ? request.Ppi : painter.device()->logicalDpiX();
    TViewGeometry view;
    if (!MapPrintGeometry(request, ppi, view))
        return E_INVALIDARG;
    const TEntrySnapshots entries =
        CollectDrawingSnapshots(coll, coll2, qint32(std::lround(request.Scale)), view.RelScale,
                                selected ? *selected : QMap<qint32, QSet<qint64>>(), request.CSCode, csm);
    painter.save();
    painter.translate(request.Target.topLeft());
    painter.setClipRect(QRect(0, 0, view.Width, view.Height), Qt::IntersectClip);
    DrawEntries(painter, view, entries, aborted ? aborted : TAbortCheck([] { return false; }));
    painter.restore();
    return S_OK;
}

HRESULT DrawViewCollectionsInSteps(QPainter &painter, const TMapPrintView &request, IViewColl *coll,
                                   IViewColl *coll2, IMRCSManager *csm,
                                   const std::function<bool(double Done)> &progress)
{
    if (!progress)
        return DrawViewCollections(painter, request, coll, coll2, {}, nullptr, csm);
    if (!painter.isActive() || !painter.device())
        return E_POINTER;
    const double ppi = request.Ppi > 0 ? request.Ppi : painter.device()->logicalDpiX();
    TViewGeometry view;
    if (!MapPrintGeometry(request, ppi, view))
        return E_INVALIDARG;
    const TEntrySnapshots entries =
        CollectDrawingSnapshots(coll, coll2, qint32(std::lround(request.Scale)), view.RelScale, {}, request.CSCode, csm);
    const qsizetype count = entries.size();
    double done = 0;
    bool stopped = false;
    // Once progress has answered true, stopped keeps that answer and progress is not called again,
    // however often the drawing still asks.
    const TAbortCheck aborted = [&] { return stopped || (stopped = progress(done)); };
    painter.save();
    painter.translate(request.Target.topLeft());
    painter.setClipRect(QRect(0, 0, view.Width, view.Height), Qt::IntersectClip);
    for (qsizetype i = 0; i < count && !aborted(); ++i) {
        DrawEntries(painter, view, TEntrySnapshots{entries[i]}, aborted);
        // After the first of four entries the share told is 0.25.
        done = double(i + 1) / double(count);
    }
    painter.restore();
    // With no entries the loop asks nothing, and this is the single report. An answer of true here
    // too makes the result E_ABORT.
    if (!stopped)
        stopped = progress(1.0);
    return stopped ? E_ABORT : S_OK;
}
