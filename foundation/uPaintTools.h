// Small painting helpers of the owner-drawn controls: 3-D edges, focus rectangles and filled or outlined
// rectangles in TColor values. Rectangles are QRects (right() and bottom() are the last pixel inside).
#pragma once

#include "platform/uTypes.h"

#include <QRect>

class QPainter;

// Edge kinds of DrawEdge; an outer and an inner kind may be combined.
enum : int {
    bdrRaisedOuter = 0x1,
    bdrSunkenOuter = 0x2,
    bdrRaisedInner = 0x4,
    bdrSunkenInner = 0x8,
    edgeRaised = bdrRaisedOuter | bdrRaisedInner,
    edgeSunken = bdrSunkenOuter | bdrSunkenInner,
};

// A 3-D edge of one or two pixels along the border of Rect (the outer kind on the border, the inner one a pixel
// in); nothing is filled.
void DrawEdge(QPainter &Canvas, const QRect &Rect, int Edge);
// A 1-pixel frame: TopLeft on the upper and left sides, BottomRight on the lower and right sides.
void Frame3D(QPainter &Canvas, const QRect &Rect, TColor TopLeft, TColor BottomRight);
// A 1-pixel outline of Rect in Color.
void FrameRect(QPainter &Canvas, const QRect &Rect, TColor Color);
// Rect filled with Color, outlined with Outline.
void FillOutlined(QPainter &Canvas, const QRect &Rect, TColor Fill, TColor Outline);
void FillColorRect(QPainter &Canvas, const QRect &Rect, TColor Color);
// The dotted focus rectangle along the border of Rect.
void DrawFocusRect(QPainter &Canvas, const QRect &Rect);
// The width of a vertical scroll bar on this platform.
int SystemScrollBarWidth();
