// Drawing of cartodiagrams: the segment fill and border shared by the samples of the dialogs and the legend,
// the drawing object of the MRKDG server (`CoMRKDGDraw`) and the diagrams themselves (`DrawKDGDiagram`).
//
// Meanings the definition's numbers take here:
// - Size and depth: tenths of a millimetre on the output.
// - Values kind, for each segment value v (null as 0): 0 v (negative as 0), 1 |v|, 2 share of the sum, 3 share of
//   the largest, 4 running sum, 5 v / C2, 6 log10(1 + v).
// - Diameter kind gives D: 0 none (every diagram Size), 1 the sum of the values, 2 the largest, 3 the mean, 4 the
//   first segment's value, 5 the diameter expression's value.
// - Function gives the factor s of D (of each value for the bar types 1, 3 and 5): 0 C1 + C2 x, 1 C1 + C2 sqrt(x),
//   2 C1 + C2 cbrt(x), 3 C1 + C2 log10(x), 4 C1 x^C2; s is held to 0 .. 10; s <= 0 or not a number: no diagram
//   (no bar).
// - Types: 0 pie, 1 bars, 2 pie in 3D, 3 bars as blocks, 4 one column in 3D, 5 stacked column, 6 ring.
// - Alignment n: the point of the diagram's box on the feature's point, row n / 3 (top, middle, bottom), column
//   n mod 3 (left, centre, right).
#pragma once

#include "outside/uMRKDGIntf.h"

#include <QBrush>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

class QPainter;

// ARGB: alpha in the highest byte, then the Windows colour's red (low byte), green and blue. System
// colours are not resolved.
quint32 KDGColorToArgb(TColor color, quint8 alpha);
// The dash pattern of a line style (lengths in pen widths); empty for the styles without one (1, above 9, 0 and
// below).
std::vector<float> KDGDashPattern(qint32 lineStyle);
// A pen in the colour (alpha) with that width; width 0 is the thinnest line the painter draws.
QPen CreateKDGPen(TColor color, quint8 alpha, float width);
// The fill of a segment: hatch 0 solid in the main colour, 1 .. 53 hatch style hatch - 1 (main colour lines on the
// second colour), other values no fill.
QBrush KDGSegmentBrush(TColor mainColor, TColor secondColor, qint32 hatch);
// The border of a segment: no pen for line style 0 or below; the style's dash pattern for 2 .. 9.
QPen KDGSegmentPen(TColor lineColor, qint32 lineStyle, float lineWidth);

// Fills the rectangle (x, y, width, height) with the segment's fill and outlines it inside its edge with the
// border.
void DrawKDGSegmentSample(QPainter &canvas, TColor mainColor, TColor secondColor, int x, int y, int width, int height,
                          qint32 lineWidth, qint32 lineStyle, TColor lineColor, qint32 hatch);
// One straight line of the line style; nothing for style 0 or below.
void DrawKDGLineSample(QPainter &canvas, TColor color, qint32 lineStyle, qint32 lineWidth, int x1, int y1, int x2,
                       int y2);

// A value of a segment for one feature: empty is null.
using TKDGValue = std::optional<double>;

// Draws one diagram of data at anchor (device pixels): values has one entry per segment (missing entries are
// null), diameterValue is the diameter expression's value (diameter kind 5), description the description text
// (drawn when the definition shows it). Safe on any thread with its own painter; draws nothing for what it cannot
// draw. Answers the diagram's box (empty when nothing was drawn).
QRectF DrawKDGDiagram(QPainter &painter, const TMRKDGData &data, const QPointF &anchor,
                      const std::vector<TKDGValue> &values, TKDGValue diameterValue, const QString &description,
                      double pixelsPerMm);

// The drawing object of the server.
class TMRKDGDraw : public TComObject, public IMRKDGDraw {
public:
    HRESULT paintSegment(QPainter *painter, IMRKDGDef *def, qint32 index, const QRect &rect) override;
};

// Registers the ProgIDs of the definition and the drawing object.
void RegisterMRKDGServers();
