// Drawing of view collections into an outside device (a painter on an image, a printer, a PDF file ...),
// synchronously and with the map renderer. The map control's drawing into a device context and the print manager
// both draw through it.
#pragma once

#include "outside/uMRKernelIntf.h"
#include "outsidedraw/uMapDraw.h"

#include <QRect>

class QPainter;

// What to draw and where: the map centre and scale, the target rectangle in device pixels, the orientation of the
// axes, the coordinate system and the reference scale of the symbols.
struct TMapPrintView {
    double CentreV = 0, CentreH = 0;
    double Scale = 0;    // the map scale 1:Scale
    QRect Target;        // device pixels
    double Ppi = 0;      // pixels per inch of the device; 0: the painter's device's own
    qint32 CoordOri = 4;
    qint32 CSCode = 0;
    qint32 RelScale = 0; // 0: symbols in reference millimetres at their size on paper
    double Rotation = 0; // degrees counter-clockwise about the target's centre
    // The size of a pixel in map units that the scale stands for when it was rounded from it (a window's own view):
    // taken when Scale and the scale of this size round to the same integer, so that the picture is the window's
    // pixel for pixel. 0: from the scale.
    double UnitsPerPixel = 0;
};

// The view geometry of a request on a device of ppi pixels per inch; false for a scale <= 0, an empty target, a
// resolution <= 0 or a value that is not finite.
bool MapPrintGeometry(const TMapPrintView &request, double ppi, TViewGeometry &view);

// Draws the collections into the painter's target rectangle (clipped to it); the background is the caller's.
// S_OK; E_POINTER when the painter is not active; E_INVALIDARG for a bad request.
// Selected: the selected records by table ID that the entries' selection entries draw (none when null). Csm: the
// coordinate-system manager that makes the entries' transformations into the request's system (see
// EntryPointTransformation); without it the entries' own are taken.
HRESULT DrawViewCollections(QPainter &painter, const TMapPrintView &request, IViewColl *coll, IViewColl *coll2,
                            const TAbortCheck &aborted = {}, const QMap<qint32, QSet<qint64>> *selected = nullptr,
                            IMRCSManager *csm = nullptr);

// The same, entry by entry, telling progress the share done before each entry and whenever the drawing asks
// whether to go on (a raster's tiles, a layer's features): E_ABORT when progress answered true and the drawing
// stopped.
HRESULT DrawViewCollectionsInSteps(QPainter &painter, const TMapPrintView &request, IViewColl *coll,
                                   IViewColl *coll2, IMRCSManager *csm,
                                   const std::function<bool(double Done)> &progress);
