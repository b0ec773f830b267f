// Handles of drawing targets and image lists of this process, for members whose callers name a device context or
// an image list by a number. An in-process caller enters its painter (on any paint device) for the duration of a
// call and passes the handle; a handle that names nothing finds nil. Handles are never 0 and never reused while the
// process runs, so a stale number cannot reach another caller's painter.
#pragma once

#include <QImage>
#include <QList>
#include <QtGlobal>

class QPainter;

using HDC = quint32;
using HIMAGELIST = quint32;

// Enters a painter and returns its handle; LeavePainter takes it out again.
HDC EnterPainter(QPainter *Painter);
void LeavePainter(HDC Handle);
// The painter of a handle; nil for 0, for a handle that was left and for any number that names nothing.
QPainter *PainterOfHandle(HDC Handle);

// A painter entered while the object lives.
class TPainterHandle {
public:
    explicit TPainterHandle(QPainter *Painter) : FHandle(EnterPainter(Painter)) { }
    ~TPainterHandle() { LeavePainter(FHandle); }
    TPainterHandle(const TPainterHandle &) = delete;
    TPainterHandle &operator=(const TPainterHandle &) = delete;
    HDC Handle() const { return FHandle; }

private:
    HDC FHandle;
};

// The image list of an owner (a sample list): the same owner keeps its handle, and its images are replaced by
// Images. The images are shared, not copied.
HIMAGELIST ImageListHandle(const void *Owner, const QList<QImage> &Images);
// The images of a handle; empty for a handle that names nothing.
QList<QImage> ImagesOfHandle(HIMAGELIST Handle);
// Forgets an owner's list (its handle then names nothing).
void ReleaseImageList(const void *Owner);
