/*
 * Paints edges, frames and fills pixel by pixel with filled rectangles instead of pen lines, so
 * the results don't depend on the pen's width. Frame3D is the base: DrawEdge calls it once or
 * twice, and FrameRect calls it with one colour for all sides. Empty rectangles paint nothing.
 */
#include "foundation/uPaintTools.h"

#include "foundation/uSysColors.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

void Frame3D(QPainter &Canvas, const QRect &Rect, TColor TopLeft, TColor BottomRight)
{
    if (Rect.width() <= 0 || Rect.height() <= 0)
        return;
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    const QColor tl = ColorToQColor(TopLeft);
    const QColor br = ColorToQColor(BottomRight);
    Canvas.fillRect(QRect(Rect.left(), Rect.top(), Rect.width(), 1), tl);
    Canvas.fillRect(QRect(Rect.left(), Rect.top(), 1, Rect.height()), tl);
    // The lower and right sides come last and so own the shared corners: in a 10 x 5 rectangle at
    // 0,0 the pixels (9,0) and (0,4) get BottomRight.
    Canvas.fillRect(QRect(Rect.left(), Rect.bottom(), Rect.width(), 1), br);
    Canvas.fillRect(QRect(Rect.right(), Rect.top(), 1, Rect.height()), br);
    Canvas.restore();
}

void DrawEdge(QPainter &Canvas, const QRect &Rect, int Edge)
{
    QRect r = Rect;
    // If both outer kinds are set, raised wins; the same holds for the inner kinds below.
    if (Edge & bdrRaisedOuter)
        Frame3D(Canvas, r, cl3DLight, cl3DDkShadow);
    else if (Edge & bdrSunkenOuter)
        Frame3D(Canvas, r, clBtnShadow, clBtnHighlight);
    // Without an outer kind the inner frame lies on the border itself. With one, a 2-pixel-wide
    // rectangle shrinks to width 0 and Frame3D skips it.
    if (Edge & (bdrRaisedOuter | bdrSunkenOuter))
        r.adjust(1, 1, -1, -1);
    if (Edge & bdrRaisedInner)
        Frame3D(Canvas, r, clBtnHighlight, clBtnShadow);
    else if (Edge & bdrSunkenInner)
        Frame3D(Canvas, r, cl3DDkShadow, cl3DLight);
}

void FrameRect(QPainter &Canvas, const QRect &Rect, TColor Color)
{
    Frame3D(Canvas, Rect, Color, Color);
}

void FillColorRect(QPainter &Canvas, const QRect &Rect, TColor Color)
{
    if (Rect.width() > 0 && Rect.height() > 0)
        Canvas.fillRect(Rect, ColorToQColor(Color));
}

void FillOutlined(QPainter &Canvas, const QRect &Rect, TColor Fill, TColor Outline)
{
    FillColorRect(Canvas, Rect, Fill);
    FrameRect(Canvas, Rect, Outline);
}

void DrawFocusRect(QPainter &Canvas, const QRect &Rect)
{
    if (Rect.width() <= 0 || Rect.height() <= 0)
        return;
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    // The dots take the colour of the canvas's current pen, so callers choose it beforehand.
    const QColor c = Canvas.pen().color();
    // Every second pixel along the border.
    for (int x = Rect.left(); x <= Rect.right(); x += 2) {
        Canvas.fillRect(QRect(x, Rect.top(), 1, 1), c);
        Canvas.fillRect(QRect(x, Rect.bottom(), 1, 1), c);
    }
    for (int y = Rect.top(); y <= Rect.bottom(); y += 2) {
        Canvas.fillRect(QRect(Rect.left(), y, 1, 1), c);
        Canvas.fillRect(QRect(Rect.right(), y, 1, 1), c);
    }
    Canvas.restore();
}

int SystemScrollBarWidth()
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}
