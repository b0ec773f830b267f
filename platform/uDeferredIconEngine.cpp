/*
 * Forwards each drawing and measuring call to one QIcon, which Made() builds through the
 * subclass's Make() on first need and then keeps.
 */
#include "platform/uDeferredIconEngine.h"

#include <QPainter>

void TDeferredIconEngine::paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode, QIcon::State State)
{
    Made().paint(Painter, Rect, Qt::AlignCenter, Mode, State);
}

QPixmap TDeferredIconEngine::pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State)
{
    return Made().pixmap(Size, Mode, State);
}

QPixmap TDeferredIconEngine::scaledPixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State, qreal Scale)
{
    // A scale of 0 or less counts as 1. QIcon takes a device-independent size: 64x64 at scale 2
    // asks for 32x32 at ratio 2.
    const qreal scale = Scale > 0 ? Scale : 1;
    return Made().pixmap(Size / scale, scale, Mode, State);
}

QSize TDeferredIconEngine::actualSize(const QSize &Size, QIcon::Mode Mode, QIcon::State State)
{
    return Made().actualSize(Size, Mode, State);
}

QList<QSize> TDeferredIconEngine::availableSizes(QIcon::Mode Mode, QIcon::State State)
{
    return Made().availableSizes(Mode, State);
}

const QIcon &TDeferredIconEngine::Made()
{
    if (!FWasMade) {
        // Set before Make() runs, so a call back into this engine from Make() gets the null icon
        // instead of recursing.
        FWasMade = true;
        FMade = Make();
    }
    return FMade;
}
