/*
 * Computes bearings, distances, rotations and rectangles in the plane, and finds where the shown
 * WMS layers of a map control lie so that the control can be zoomed to them. The functions share
 * no state. On the WMS side, the zoom routines ask for the joint extent of the shown layers, which
 * walks the view collection and asks for the extent of each layer, which in turn picks one of the
 * layer's bounding boxes and transforms it to the map's system if needed. A layer without a usable
 * box is passed over. When no extent is found at all, one zoom routine fits the whole map and the
 * other leaves the view alone.
 */
#include "legend/uMapGeometry.h"

#include "outside/uMRCSManager.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRWmsIntf.h"
#include "platform/uMessageBus.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;

// 2.5 gives 2 and 3.5 gives 4, unlike std::round, which would give 3 and 4.
double RoundEven(double v) { return std::nearbyint(v); } // the default rounding mode rounds halves to even

OleVariant Int(qint32 v) { return OleVariant(v); }

ComPtr<IViewColl> ViewCollOf(IMirOcxCtr *Map)
{
    if (!Map)
        return {};
    return Map->SubObject(QStringLiteral("ViewColl")).query<IViewColl>();
}

bool EntryShown(IViewEntry *Entry)
{
    // An entry that does not carry the property counts as shown; only an explicit 0 hides it.
    const OleVariant shown = Entry->getProperty(QStringLiteral("Shown"));
    return shown.IsEmpty() || shown.IsNull() || shown.AsInteger() != 0;
}

qint32 EntryKind(IViewEntry *Entry)
{
    const OleVariant kind = Entry->getProperty(QStringLiteral("Kind"));
    return kind.IsEmpty() || kind.IsNull() ? 0 : kind.AsInteger();
}

// The WMS layer behind a view entry: its data object, else its data entry.
ComPtr<ITWMSLayer> LayerOf(IViewEntry *Entry)
{
    // The names are tried in this order and the first one that leads to a layer wins; values that
    // are not interfaces are skipped.
    for (const char *name : {"DataObject", "DataEntry", "Data"}) {
        const OleVariant v = Entry->getProperty(QString::fromLatin1(name));
        if (!v.IsInterface())
            continue;
        if (auto layer = v.AsUnknown().query<ITWMSLayer>())
            return layer;
        // The object that draws the layer's pictures knows its layer.
        if (auto map = v.AsUnknown().query<IMRWmsMap>())
            if (auto layer = map->wmsLayer())
                return layer;
    }
    return {};
}

// The control's client rectangle, from its window handle.
QRect ClientRect(IMirOcxCtr *Map)
{
    // Without a handle, or when no widget belongs to it, the result is a null rectangle.
    OleVariant hwnd;
    if (FAILED(Map->GetProperty(MIRDISPID_HWND, hwnd)) || hwnd.IsEmpty())
        return {};
    QWidget *w = WidgetOfHandle(HWND(hwnd.AsInteger()));
    return w ? w->rect() : QRect();
}
} // namespace


static double BearingOf(double dx, double dy)
{
    double b;
    // Two equal points land here too: dy is 0, so b becomes -pi/2 and ends as 3 pi/2, not as 0.
    if (dx == 0)
        b = dy > 0 ? Pi / 2 : -Pi / 2;
    else
        b = std::atan2(dy, dx);
    // atan2 answers in -pi to pi. For dx = 1 and dy = -1 it gives -pi/4, which a full turn raises
    // to 7 pi/4.
    if (b < 0)
        b += 2 * Pi;
    return b;
}

double Bearing(const TDoublePoint &A, const TDoublePoint &B) { return BearingOf(B.X - A.X, B.Y - A.Y); }

float BearingXY(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    // Pi is narrowed first so that the whole computation stays in single precision; the result can
    // differ from that of Bearing in the last digits.
    constexpr float pi = float(Pi);
    float b;
    if (dx == 0)
        b = dy > 0 ? pi / 2 : -pi / 2;
    else
        b = std::atan2(dy, dx);
    if (b < 0)
        b += 2 * pi;
    return b;
}

TDoublePoint PointDelta(const TDoublePoint &A, const TDoublePoint &B) { return {B.X - A.X, B.Y - A.Y}; }

void PointDeltaXY(float x1, float y1, float x2, float y2, float &dx, float &dy)
{
    dx = x2 - x1;
    dy = y2 - y1;
}

double Distance(const TDoublePoint &A, const TDoublePoint &B) { return DistanceXY(A.X, A.Y, B.X, B.Y); }

double DistanceXY(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

double DistanceAndBearing(const TDoublePoint &P, const TDoublePoint &C, double &Dist)
{
    Dist = Distance(C, P);
    return Bearing(C, P);
}

double DistanceAndBearingXY(double x1, double y1, double x2, double y2, double &Dist)
{
    Dist = DistanceXY(x1, y1, x2, y2);
    // The coordinates are narrowed before they are subtracted. A float holds whole numbers exactly
    // only up to 16777216, so with larger coordinates small differences can vanish from the
    // bearing, while Dist keeps double precision.
    return BearingXY(float(x2), float(y2), float(x1), float(y1));
}

TDoublePoint PolarPoint(const TDoublePoint &Origin, double Dist, double Angle)
{
    return {Origin.X + Dist * std::cos(Angle), Origin.Y + Dist * std::sin(Angle)};
}

TDoublePoint PolarPointRoundedXY(double Dist, double Angle, double cx, double cy)
{
    // Only the offset is rounded, so a fraction in the centre survives: cx = 0.5 with an offset of
    // 2.7 gives 3.5.
    return {cx + RoundEven(Dist * std::cos(Angle)), cy + RoundEven(Dist * std::sin(Angle))};
}

TDoublePoint RotatePointXY(double cx, double cy, double px, double py, double Angle)
{
    // The bearing runs from the point to the centre, opposite to the direction in which the point
    // lies, and this is where the half turn comes from. With the centre at (0, 0) and the point at
    // (10, 0) the bearing is pi, so Angle = 0 gives (-10, 0) and Angle = pi gives (10, 0) again.
    const double dist = DistanceXY(px, py, cx, cy);
    return PolarPointRoundedXY(dist, Angle + Bearing({px, py}, {cx, cy}), cx, cy);
}

TDoubleRect BoundingBox(const TDoublePoint *Points, int Count)
{
    // Starting from the first point keeps the origin out of the box, but it means that Count must
    // be at least 1.
    TDoubleRect r{Points[0].X, Points[0].Y, Points[0].X, Points[0].Y};
    for (int i = 1; i < Count; ++i) {
        r.Left = std::min(r.Left, Points[i].X);
        r.Right = std::max(r.Right, Points[i].X);
        r.Top = std::min(r.Top, Points[i].Y);
        r.Bottom = std::max(r.Bottom, Points[i].Y);
    }
    return r;
}

TDoubleRect BoundingBox4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const TDoublePoint p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    return BoundingBox(p, 4);
}

TDoubleRect OrderedDoubleRect(const TDoubleRect &R)
{
    TDoubleRect r = R;
    if (r.Left >= r.Right)
        std::swap(r.Left, r.Right);
    if (r.Top >= r.Bottom)
        std::swap(r.Top, r.Bottom);
    return r;
}

TDoubleRect UnionDoubleRect(const TDoubleRect &A, const TDoubleRect &B)
{
    // An all-zero rectangle is not treated as empty: it would pull the origin into the union.
    // Callers that collect extents therefore need their own mark for the first one.
    const TDoubleRect a = OrderedDoubleRect(A), b = OrderedDoubleRect(B);
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

TIntRect OrderedRect(const TIntRect &R)
{
    TIntRect r = R;
    if (!(r.Left < r.Right))
        std::swap(r.Left, r.Right);
    if (!(r.Top < r.Bottom))
        std::swap(r.Top, r.Bottom);
    return r;
}

QPoint RectCenter(const TIntRect &R)
{
    const TIntRect r = OrderedRect(R);
    // The half is rounded towards Left and Top: edges 1 and 4 give 1 + 3 / 2 = 2. Without the
    // ordering, the swapped edges 4 and 1 would give 3.
    return {r.Left + (r.Right - r.Left) / 2, r.Top + (r.Bottom - r.Top) / 2};
}

bool PointInRect(const QPoint &P, const TIntRect &R)
{
    const TIntRect r = OrderedRect(R);
    // All four edges belong to the rectangle, so one of zero size still contains its single point.
    return r.Left <= P.x() && P.x() <= r.Right && r.Top <= P.y() && P.y() <= r.Bottom;
}

// ---------------------------------------------------------------------------------------------------------------
// Systems

bool ManagerKnowsCoordSys(IMRCSManager *CSManager, qint32 ID)
{
    return CSManager && ID != 0 && ID != -1 && CSManager->coordSystem(ID).IsInterface();
}

OleVariant TransformationBetween(IMRCSManager *CSManager, qint32 From, qint32 To)
{
    if (!ManagerKnowsCoordSys(CSManager, From) || !ManagerKnowsCoordSys(CSManager, To))
        return OleVariant();
    return CSManager->transformation(From, To);
}

// ---------------------------------------------------------------------------------------------------------------
// WMS layers of a map control

bool AllShownLayersAreWMS(IMirOcxCtr *Map)
{
    const ComPtr<IViewColl> coll = ViewCollOf(Map);
    if (!coll)
        return false;
    // Keeps a map with no shown entries from counting as a pure WMS map.
    bool shownWms = false;
    for (qint32 i = coll->Count() - 1; i >= 0; --i) {
        const ComPtr<IViewEntry> entry = coll->Item(Int(i));
        if (!entry || !EntryShown(entry.get()))
            continue;
        if (EntryKind(entry.get()) != VIEWKIND_WMS)
            return false;
        shownWms = true;
    }
    return shownWms;
}

bool AnyShownLayerIsWMS(IMirOcxCtr *Map)
{
    const ComPtr<IViewColl> coll = ViewCollOf(Map);
    if (!coll)
        return false;
    for (qint32 i = coll->Count() - 1; i >= 0; --i) {
        const ComPtr<IViewEntry> entry = coll->Item(Int(i));
        if (entry && EntryKind(entry.get()) == VIEWKIND_WMS && EntryShown(entry.get()))
            return true;
    }
    return false;
}

bool GetWMSLayerExtent(ITWMSLayer *Layer, IMRCSManager *CSManager, qint32 MapCS, TDoubleRect &Rect)
{
    // Cleared before the first return, so a false result leaves a zero rectangle and not the
    // caller's old values.
    Rect = {};
    if (!Layer || !CSManager)
        return false;
    const ComPtr<IMRCSCodeConverter> converter = CSManager->codeConverter();
    if (!converter)
        return false;
    // The boxes that count: the map's own system first, then the others in their order. A system outside the
    // built-in table counts when the manager knows it (its EPSG code).
    QList<std::pair<qint32, qint32>> candidates; // box index, code
    const qint32 count = Layer->boundingBoxCount();
    for (qint32 i = 0; i < count; ++i) {
        qint32 kind = 0;
        QString ident;
        double x1, y1, x2, y2;
        OleCheck(Layer->boundingBox(i, kind, ident, x1, y1, x2, y2));
        // Only the low twelve bits of the kind are compared; higher bits do not matter.
        if ((kind & 0xFFF) != 1)
            continue;
        qint32 code = converter->codeOf(ident);
        if (code == 0)
            code = AnyCoordSysIdOfIdentifier(ident);
        // Codes from 1000 up pass here unasked, a negative code other than -1 passes only if the
        // manager knows it, and -1 and 0 to 999 are dropped.
        if (code < 1000 && !(code < 0 && code != -1 && ManagerKnowsCoordSys(CSManager, code)))
            continue;
        // Prepending also turns round the order of several boxes in the map's system: if boxes 0
        // and 2 are in it and box 1 is not, they are tried as 2, 0, 1.
        if (code == MapCS)
            candidates.prepend({i, code});
        else
            candidates.append({i, code});
    }
    for (const auto &[index, code] : std::as_const(candidates)) {
        qint32 kind = 0;
        QString ident;
        double x1, y1, x2, y2;
        OleCheck(Layer->boundingBox(index, kind, ident, x1, y1, x2, y2));
        if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
            continue;
        if (code == MapCS) {
            // The corners may come in either order, so they are sorted; no transformation is
            // needed here.
            Rect = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
            return true;
        }
        // Codes from 1000 up have not been checked with the manager yet, and neither has the map's
        // own.
        if (!ManagerKnowsCoordSys(CSManager, code) || !ManagerKnowsCoordSys(CSManager, MapCS))
            continue;
        const OleVariant trf = CSManager->transformation(code, MapCS);
        const ComPtr<IMRPointTransformation> t =
            trf.IsInterface() ? trf.AsUnknown().query<IMRPointTransformation>() : ComPtr<IMRPointTransformation>();
        if (!t)
            continue;
        // The box's outline, not only its corners: a turned or curved image of it (a conic projection, a
        // rotated grid) reaches beyond its corners.
        constexpr int steps = 16;
        double left = 0, top = 0, right = 0, bottom = 0;
        bool any = false;
        // Seventeen positions along each pair of sides make 68 points, the corners being taken
        // twice. For x from 0 to 160, s = 4 gives xs = 40.
        for (int s = 0; s <= steps; ++s) {
            const double f = double(s) / steps;
            const double xs = x1 + (x2 - x1) * f, ys = y1 + (y2 - y1) * f;
            for (const auto &[px, py] : {std::pair{xs, y1}, std::pair{xs, y2}, std::pair{x1, ys}, std::pair{x2, ys}}) {
                double h = px, v = py;
                // A point that cannot be transformed is left out and the remaining ones still form
                // the extent.
                if (t->transform(h, v) != 0 || !std::isfinite(h) || !std::isfinite(v))
                    continue;
                left = any ? std::min(left, h) : h;
                right = any ? std::max(right, h) : h;
                top = any ? std::min(top, v) : v;
                bottom = any ? std::max(bottom, v) : v;
                any = true;
            }
        }
        // An image without width or height cannot be zoomed to, so the next candidate gets its
        // turn.
        if (!any || !(right > left) || !(bottom > top))
            continue;
        Rect = {left, top, right, bottom};
        return true;
    }
    return false;
}

bool GetShownWMSExtent(IMirOcxCtr *Map, IMRCSManager *CSManager, qint32 MapCS, TDoubleRect &Rect)
{
    Rect = {};
    const ComPtr<IViewColl> coll = ViewCollOf(Map);
    if (!coll)
        return false;
    bool found = false;
    const qint32 count = coll->Count();
    for (qint32 i = 0; i < count; ++i) {
        const ComPtr<IViewEntry> entry = coll->Item(Int(i));
        if (!entry || EntryKind(entry.get()) != VIEWKIND_WMS || !EntryShown(entry.get()))
            continue;
        TDoubleRect r;
        if (!GetWMSLayerExtent(LayerOf(entry.get()).get(), CSManager, MapCS, r))
            continue;
        // The first extent is taken as it is; a union with the zeroed Rect would stretch the
        // result to the origin.
        Rect = found ? UnionDoubleRect(Rect, r) : r;
        found = true;
    }
    return found;
}

void ZoomMapToWMSLayers(IMRCSManager *CSManager, IMirOcxCtr *Map)
{
    if (!Map)
        return;
    const OleVariant cs = Map->CSCode();
    TDoubleRect r;
    // A map without a system code passes 0. No candidate has that code and no transformation leads
    // to it, so such a map is fitted as a whole.
    if (GetShownWMSExtent(Map, CSManager, cs.IsEmpty() ? 0 : cs.AsInteger(), r))
        OleCheck(Map->SetExtent(r.Top, r.Left, r.Bottom - r.Top, r.Right - r.Left, 0));
    else
        OleCheck(Map->FitAll());
}

void IncludeWMSLayersInView(IMRCSManager *CSManager, IMirOcxCtr *Map)
{
    if (!Map)
        return;
    const OleVariant cs = Map->CSCode();
    TDoubleRect r;
    if (!GetShownWMSExtent(Map, CSManager, cs.IsEmpty() ? 0 : cs.AsInteger(), r))
        return;
    const QRect client = ClientRect(Map);
    double v, h, vs, hs;
    OleCheck(Map->PixelRectToExtent(QRectF(client), v, h, vs, hs));
    // The view changes only if the layers reach beyond it on some side, and then it grows to hold
    // both: a view of 0 to 100 with layers from 50 to 120 becomes 0 to 120.
    if (r.Left < h || r.Top < v || r.Right > h + hs || r.Bottom > v + vs) {
        const TDoubleRect u = UnionDoubleRect(r, {h, v, h + hs, v + vs});
        // SetExtent takes the vertical values first: top, left, height, width, the same order in
        // which PixelRectToExtent fills v, h, vs, hs.
        OleCheck(Map->SetExtent(u.Top, u.Left, u.Bottom - u.Top, u.Right - u.Left, 0));
    }
}
