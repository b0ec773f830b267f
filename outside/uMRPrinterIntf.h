// The print manager ("MRPrinter.PrintManager"): draws a map's view collections with the map control's renderer
// into a device context (a painter on a printer, a PDF writer, an image or any other paint device), at a given
// scale and the device's resolution, so that symbol sizes in millimetres come out right on paper.
//
// Its callers give it, in this order: the kernel object, the view collection, the second view collection (drawn
// above the first), the view transformation (its coordinate system, orientation, map extent and device size), the
// device context, the reference scale (RelScale), the map scale and three further integers; then they run draw and
// read status.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QString>
#include <functional>

class QPainter;

// Failure codes of draw and status.
enum : qint32 {
    PRINT_E_NO_DEVICE = -1,      // no device context, or a painter that is not active
    PRINT_E_NO_VIEWTRF = -2,     // no view transformation
    PRINT_E_NO_COLLECTION = -3,  // no view collection
    PRINT_E_BAD_VIEW = -4,       // no scale and no extent to take one from, or a device of size 0
    PRINT_E_FAILED = -5,         // the drawing failed
    PRINT_E_CANCELLED = -6,      // the progress function stopped the drawing
};

// Told the share of the drawing done so far (0 to 1) between its steps; true stops the drawing.
using TPrintProgress = std::function<bool(double Done)>;

class IMRPrintManager : public virtual IDispatch {
public:
    // The kernel's own object (an interface in a VARIANT; empty or Null clears it).
    virtual OleVariant kernel() = 0;
    virtual HRESULT setKernel(const OleVariant &kernel) = 0;
    // The view collections (IViewColl in a VARIANT; empty or Null clears them). DISP_E_TYPEMISMATCH for another
    // value.
    virtual OleVariant viewColl() = 0;
    virtual HRESULT setViewColl(const OleVariant &coll) = 0;
    virtual OleVariant viewColl2() = 0;
    virtual HRESULT setViewColl2(const OleVariant &coll) = 0;
    // The view transformation (IViewTrf in a VARIANT): the map extent it was set up with gives the centre, its
    // device size the drawing's size (0: the whole device), its orientation and system those of the drawing.
    virtual OleVariant viewTrf() = 0;
    virtual HRESULT setViewTrf(const OleVariant &trf) = 0;
    // The device context: a painter that stays active while draw runs (null clears it).
    virtual QPainter *dc() = 0;
    virtual void setDC(QPainter *dc) = 0;
    virtual qint32 relScale() = 0;
    virtual void setRelScale(qint32 relScale) = 0;
    // The map scale 1:scale; 0 or less: the scale at which the view transformation's extent fills the device.
    virtual qint32 scale() = 0;
    virtual void setScale(qint32 scale) = 0;
    // The three further integers the callers pass (-1, -1, 1); kept as given.
    virtual qint32 param(qint32 index) = 0;
    virtual HRESULT setParam(qint32 index, qint32 value) = 0;
    // Draws both collections synchronously: 0, or a negative PRINT_E_ code.
    virtual qint32 draw() = 0;
    // The function the drawing reports its progress to and asks whether to go on (none: it runs to its end).
    virtual void setProgress(const TPrintProgress &progress) { Q_UNUSED(progress); }
    // 0, or the code of the last failure of draw.
    virtual qint32 status() = 0;
    // The text of the last failure ("" after a success).
    virtual QString statusText() = 0;
};

inline const QString PROGID_PRINTMANAGER = QStringLiteral("MRPrinter.PrintManager");
