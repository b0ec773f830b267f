// Plane geometry on double and integer points and rectangles, and the routines that look at the shown WMS layers
// of a map control and zoom it to them.
#pragma once

#include "foundation/uSmallServices.h"
#include "outside/uMirOcxIntf.h"

#include <QPoint>
#include <QRect>

class IMRCSManager;
class ITWMSLayer;


// Integer rectangles keep Left, Top, Right, Bottom as given (not QRect's inclusive convention).
struct TIntRect {
    qint32 Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Bearing of B - A in [0, 2 pi): atan2(dy, dx); dx = 0 gives pi/2 for dy > 0, else 3 pi/2.
double Bearing(const TDoublePoint &A, const TDoublePoint &B);
float BearingXY(float x1, float y1, float x2, float y2);
TDoublePoint PointDelta(const TDoublePoint &A, const TDoublePoint &B);
void PointDeltaXY(float x1, float y1, float x2, float y2, float &dx, float &dy);
double Distance(const TDoublePoint &A, const TDoublePoint &B);
double DistanceXY(double x1, double y1, double x2, double y2);
// Distance from C to P (out) and the bearing from C to P.
double DistanceAndBearing(const TDoublePoint &P, const TDoublePoint &C, double &Dist);
// Distance of the two points (out) and the bearing from (x2, y2) to (x1, y1), taken in single precision.
double DistanceAndBearingXY(double x1, double y1, double x2, double y2, double &Dist);
TDoublePoint PolarPoint(const TDoublePoint &Origin, double Dist, double Angle);
// The offsets are rounded to whole units (halves to even).
TDoublePoint PolarPointRoundedXY(double Dist, double Angle, double cx, double cy);
// The point turned about the centre by Angle plus half a turn (offsets rounded to whole units).
TDoublePoint RotatePointXY(double cx, double cy, double px, double py, double Angle);
TDoubleRect BoundingBox(const TDoublePoint *Points, int Count);
TDoubleRect BoundingBox4(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
TDoubleRect OrderedDoubleRect(const TDoubleRect &R);
TDoubleRect UnionDoubleRect(const TDoubleRect &A, const TDoubleRect &B);
TIntRect OrderedRect(const TIntRect &R);
QPoint RectCenter(const TIntRect &R);
bool PointInRect(const QPoint &P, const TIntRect &R);

// The transformation of points from system From to system To, as the view entries take it; empty (the data are
// drawn as they are) when either is 0, -1 or an id the manager does not know, or without a manager.
OleVariant TransformationBetween(IMRCSManager *CSManager, qint32 From, qint32 To);
// Whether the manager knows the system of an id.
bool ManagerKnowsCoordSys(IMRCSManager *CSManager, qint32 ID);

// The WMS routines. Failures of the outside calls raise (EOleError) to the caller.
bool AllShownLayersAreWMS(IMirOcxCtr *Map);
bool AnyShownLayerIsWMS(IMirOcxCtr *Map);
bool GetWMSLayerExtent(ITWMSLayer *Layer, IMRCSManager *CSManager, qint32 MapCS, TDoubleRect &Rect);
bool GetShownWMSExtent(IMirOcxCtr *Map, IMRCSManager *CSManager, qint32 MapCS, TDoubleRect &Rect);
void ZoomMapToWMSLayers(IMRCSManager *CSManager, IMirOcxCtr *Map);
void IncludeWMSLayersInView(IMRCSManager *CSManager, IMirOcxCtr *Map);
