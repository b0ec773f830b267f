// Drawing of the symbol model: previews of cells, layers and shape elements, the pens and brushes they are drawn
// with, swatches for the editor's lists, and the text helpers of its owner-drawn lists.
//
// Everything draws with a QPainter (usually on a QImage) and keeps no state. Lengths of the model are in the units
// of a cell's size type; GetPixelsPerUnit turns them into device pixels. Colours are ARGB (alpha in the high byte).
//
// What the drawing does with the values of the model:
// - Pens: width, start and end caps (0 flat, 1 square, 2 round, 3 triangle; the anchor caps 16 to 20 as flat,
//   square, round, triangle, triangle), join (0 miter, 1 bevel, 2 round, 3 clipped miter), dash pattern and offset
//   in multiples of the pen width (an odd pattern is repeated to an even one; a pattern with a value of 0 or less is
//   not used), dash cap (0 flat, 2 round, 3 triangle drawn flat), compound arrays (pairs of fractions of the width,
//   ascending, from 0 to 1) as parallel strokes. A pen thinner than one pixel draws one-pixel lines.
// - Brushes: solid colours, the 53 hatch styles (0 to 52) as 8 x 8 patterns, textures (the picture scaled into the
//   texture rectangle and repeated from it, mirrored for the flip wrap modes, once for the clamp mode, turned by the
//   texture's angle about the origin).
// - Pictures: BMP, PNG, JPEG and GIF. Metafiles and VXS pictures cannot be decoded here: they measure 0 x 0 and
//   draw nothing.
#pragma once

#include "platform/uTypes.h"
#include "symbolmodel/uSymObjects8.h"

#include <QBrush>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QPen>
#include <QPicture>
#include <QRect>
#include <QTransform>
#include <memory>

class QAbstractButton;
class QPainter;
class TImageList;

// ---------------------------------------------------------------------------------------------------------------
// Units and colours

// Device pixels per unit of a cell at Dpi pixels per inch: size type 0 (millimetres on paper, Scale a zoom in
// percent), 1 (metres on the ground at 1:Scale), 2 (millimetres at the reference scale 1:RelScale, shown at
// 1:Scale), 3 (pixels of a 96-dpi screen); -1.0 for another type or a scale that is needed and not positive.
double GetPixelsPerUnit(double Dpi, qint32 SizeType, qint32 Scale, qint32 RelScale);
// The same at the horizontal resolution of the painter's device (96 without a device).
double GetPixelsPerUnit(const QPainter &G, qint32 SizeType, qint32 Scale, qint32 RelScale);
// The same at the horizontal resolution of the screen (whole pixels per inch; 96 without a screen).
double GetScreenPixelsPerUnit(qint32 SizeType, qint32 Scale, qint32 RelScale);
// The horizontal resolution the two above use.
double PainterDpi(const QPainter &G);
int ScreenDpi();

// A colour of the class library (system colours resolved) with the given alpha, as ARGB.
quint32 ColorToArgb(TColor Color, quint8 Alpha);
// "AARRGGBB", upper case.
QString ArgbToHex(quint32 Color);
QColor ArgbToQColor(quint32 Color);
quint32 QColorToArgb(const QColor &Color);
// A stored colour combined with a colour given for the drawing, by the stored colour's flag: 1 the given red,
// green and blue with the stored alpha, 2 the stored red, green and blue with the given alpha, 3 the stored colour,
// any other flag the given colour.
quint32 CombineColor(quint32 Stored, quint32 Flag, quint32 Given);

// Drawing in a given colour: while a scope is alive on a thread, every colour of the model that carries a colour
// flag (solid area layers, the pens of solid, dashed and compound lines, the borders and fills of shape elements)
// is combined with Given (ARGB) by CombineColor in whatever this module draws on that thread. Whole: every colour
// takes the given red, green and blue with its own alpha, whatever its flag. Scopes nest.
class TGivenColorScope {
public:
    explicit TGivenColorScope(quint32 Given, bool Whole = false);
    ~TGivenColorScope();
    TGivenColorScope(const TGivenColorScope &) = delete;
    TGivenColorScope &operator=(const TGivenColorScope &) = delete;

private:
    bool FSavedActive, FSavedWhole;
    quint32 FSaved;
};
// The colour a stored colour is drawn in on this thread: Stored itself outside a given-colour scope.
quint32 DrawnColor(quint32 Stored, quint32 Flag);

// ---------------------------------------------------------------------------------------------------------------
// Hatches and pictures

constexpr qint32 HATCH_STYLE_COUNT = 53;

// The 8 x 8 pattern of a hatch style: row 0 at the top, the leftmost pixel in the highest bit; false (and nothing
// set) for a style outside 0 to 52.
bool GetHatchPattern(qint32 Style, quint8 (&Rows)[8]);
// The pattern in ForeColor over BackColor; a null image for an unknown style.
QImage MakeHatchImage(qint32 Style, quint32 ForeColor, quint32 BackColor);
// A brush repeating that image from the device origin; no brush (Qt::NoBrush) for an unknown style.
QBrush MakeHatchBrush(qint32 Style, quint32 ForeColor, quint32 BackColor);
QBrush MakeHatchBrush(const THatchElement_ &Hatch);

// The picture in Bytes as an image; a null image for the metafile and VXS kinds (1, 2, 7), for empty bytes and for
// bytes that are no BMP, PNG, JPEG or GIF picture.
QImage DecodePicture(qint32 Kind, const QByteArray &Bytes);

// ---------------------------------------------------------------------------------------------------------------
// Pens and brushes

// A pen as the model describes it (more than a QPen holds: two end caps, a dash cap, compound stripes).
struct TSymPen {
    QBrush Brush = QBrush(Qt::black);
    double Width = 1.0; // pixels
    qint32 StartCap = 0;
    qint32 EndCap = 0;
    qint32 Join = 2;
    qint32 DashCap = 0;
    QList<double> Dash; // multiples of the width (of one pixel for thinner pens); empty: solid
    double DashOffset = 0; // the same unit: where in the pattern the line starts
    QList<double> Compound; // fractions of the width, in pairs; fewer than two values: no stripes

    // The dash pattern as drawn: empty when Dash is empty or holds a value of 0 or less, doubled when odd.
    QList<double> DashPattern() const;
    // The stripes as drawn: pairs of (from, to) fractions; empty when Compound is not ascending within 0 to 1 or
    // has fewer than two values.
    QList<QPair<double, double>> Stripes() const;
    // The nearest plain QPen (one cap style for both ends, no stripes).
    QPen ToQPen() const;
};

// A brush that may also be a picture drawn once (a texture in the clamp wrap mode).
struct TSymBrush {
    QBrush Brush; // solid, hatch or repeated texture (with its transform)
    QImage Single; // the picture drawn once, when not null
    QRectF SingleRect; // where, in the coordinates of SingleTransform
    QTransform SingleTransform;

    // Fills Area (or Rect) of the painter with the brush.
    void Fill(QPainter &G, const QPainterPath &Area) const;
    void Fill(QPainter &G, const QRectF &Rect) const;
};

// The brush of an area layer of kind 1 (solid), 2 (hatch) or 3 (texture); null for another kind. Factor: pixels
// per unit.
std::unique_ptr<TSymBrush> MakeAreaBrush(const TAreaLayer_ &Layer, double Factor);
// The pen of the lines of an area layer of kind 4 or 5; null for another kind.
std::unique_ptr<TSymPen> MakeAreaLinesPen(const TAreaLayer_ &Layer, double Factor);
// The pen of a line layer of kind 1, 2, 3, 4, 257, 258, 259 or 260; null for another kind (the shape layer is
// drawn by DrawShapeLine).
std::unique_ptr<TSymPen> MakeLinePen(const TLineLayer_ &Layer, double Factor);
// The pen of a solid border; null for none or another kind.
std::unique_ptr<TSymPen> MakeBorderPen(const TBorderDef_ *Border, double Factor);
// A solid brush of a solid fill; null for none or another kind.
std::unique_ptr<QBrush> MakeFillBrush(const TFillDef_ *Fill);

// The area a stroke of Pen along Path covers (for an open path with its end caps; stripes only for a single
// straight segment), for a fill with the pen's brush in the winding rule. Empty for a pen thinner than a pixel.
QPainterPath PenOutline(const TSymPen &Pen, const QPainterPath &Path, bool Open);
// Strokes a straight line, an open path or a closed path with the pen.
void DrawPenLine(QPainter &G, const TSymPen &Pen, const QPointF &P1, const QPointF &P2);
void DrawPenPath(QPainter &G, const TSymPen &Pen, const QPainterPath &Path, bool Open);

// The line family of the hatched area layers over R (pixels): lines at the perpendicular spacing Distance, shifted
// by Offset, in the direction Angle (degrees from +x towards +y), each reaching across R and PenWidth beyond.
QList<QLineF> ParallelLines(const QRectF &R, double Angle, double Distance, double Offset, double PenWidth);
// Draws them with Pen: 0, E_UNEXPECTED after an exception.
HRESULT DrawParallelLines(const TSymPen &Pen, QPainter &G, const QRectF &R, double Angle, double Distance,
                          double Offset);

// ---------------------------------------------------------------------------------------------------------------
// Previews. Each draws with the painter as it is set (transform, clipping, render hints), restores its state and
// answers whether the painter is still active. Scale is a zoom in percent for cells of size type 0 and a map scale
// denominator for the others, RelScale a reference scale denominator. The size type comes from the cell through the
// owner links (0 when a link is missing).

// The size type of the cell that holds a layer.
qint32 LayerSizeType(const TSymbolLayer_ &Layer);

// An area layer filling the rectangle (Left, Upper) to (Right, Lower) in pixels; the lines of kinds 4 and 5 are
// clipped to it.
bool DrawAreaLayer(const TAreaLayer_ &Layer, QPainter &Canvas, qint32 Left, qint32 Upper, qint32 Right,
                   qint32 Lower, qint32 Scale, qint32 RelScale);
bool DrawAreaLayerPreview(const TAreaLayer_ &Layer, QPainter &Canvas, qint32 Left, qint32 Upper, qint32 Right,
                          qint32 Lower, qint32 Scale, qint32 RelScale);
bool DrawAreaLayerPreview(const TAreaLayer_ &Layer, QPainter &Canvas, const QRect &Rect, qint32 Scale,
                          qint32 RelScale);
// Every layer of the cell, the first one first.
bool DrawAreaCellPreview(const TAreaCell_ &Cell, QPainter &Canvas, qint32 Left, qint32 Upper, qint32 Right,
                         qint32 Lower, qint32 Scale, qint32 RelScale);
bool DrawAreaCellPreview(const TAreaCell_ &Cell, QPainter &Canvas, const QRect &Rect, qint32 Scale, qint32 RelScale);
// One layer along (X1, Y1) to (X2, Y2); its Distance is not applied.
bool DrawLineLayerPreview(const TLineLayer_ &Layer, QPainter &Canvas, qint32 X1, qint32 Y1, qint32 X2, qint32 Y2,
                          qint32 Scale, qint32 RelScale);
// Every layer of the cell along the line, each moved down by its Distance.
bool DrawLineCellPreview(const TLineCell_ &Cell, QPainter &Canvas, qint32 X1, qint32 Y1, qint32 X2, qint32 Y2,
                         qint32 Scale, qint32 RelScale);
// The shape of a shape line layer along the line: repeated every Distance from the start (Position 0; once when
// the step is not positive), or once at the middle (1), the start (2) or the end (3). False after an exception.
bool DrawShapeLine(const TShapeLineLayer_ &Layer, QPainter &Canvas, qint32 X1, qint32 Y1, qint32 X2, qint32 Y2,
                   qint32 Scale, qint32 RelScale);
// A point cell centred on (CX, CY): its picture stretched to SizeX x SizeY, or its shape; with FillBackground the
// shape's Width x Height is filled with BackColor first.
bool DrawPointCellPreview(const TPointCell_ &Cell, QPainter &Canvas, qint32 CX, qint32 CY, qint32 Scale,
                          qint32 RelScale, bool FillBackground, quint32 BackColor);

// Drawing along geometry in pixels, at Scale and RelScale as above.
// The polyline Line moved sideways by Distance pixels: to the right of the direction of travel (down for a line
// drawn left to right), each corner joined by a mitre (limited to 4 times the distance); repeated points are dropped.
QPolygonF OffsetPolyline(const QPolygonF &Line, double Distance);
// The point at Along pixels from the start of Line and the direction there (degrees from +x towards +y); false for
// a line of no length or Along outside it.
bool PointAlong(const QPolygonF &Line, double Along, QPointF &Point, double &Angle);
// One layer along Line at Factor pixels per unit, offset by its Distance: a pen layer with its dashes, caps and
// stripes; a shape layer's shape repeated every Distance of the shape from the start along the whole line
// (Position 0; once when the step is not positive), or once at the middle (1), the start (2) or the end (3).
bool DrawLineLayerAlong(const TLineLayer_ &Layer, QPainter &Canvas, const QPolygonF &Line, double Factor);
// Every layer of the cell along Line, the first one first.
bool DrawLineCellAlong(const TLineCell_ &Cell, QPainter &Canvas, const QPolygonF &Line, qint32 Scale,
                       qint32 RelScale);
// An area layer filling Area (its fill rule holds); the lines of kinds 4 and 5 are clipped to it.
bool DrawAreaLayerIn(const TAreaLayer_ &Layer, QPainter &Canvas, const QPainterPath &Area, double Factor);
// Every layer of the cell filling Area, the first one first.
bool DrawAreaCellIn(const TAreaCell_ &Cell, QPainter &Canvas, const QPainterPath &Area, qint32 Scale,
                    qint32 RelScale);

// A point cell centred on Point, turned by Angle degrees (counter-clockwise on the device).
bool DrawPointCellAt(const TPointCell_ &Cell, QPainter &Canvas, const QPointF &Point, double Angle, qint32 Scale,
                     qint32 RelScale);

// A cell as the editor's lists show it, on a new image of Size filled with BackColor: a point cell centred, a line
// cell along the middle row, an area cell over the whole image.
QImage RenderCellPreview(const TSymbolCell_ &Cell, const QSize &Size, qint32 Scale, qint32 RelScale,
                         quint32 BackColor = 0);
// The same in a given colour (ARGB), combined with the cell's colours by their colour flags.
QImage RenderCellPreviewInColor(const TSymbolCell_ &Cell, const QSize &Size, qint32 Scale, qint32 RelScale,
                                quint32 BackColor, quint32 GivenColor);

// ---------------------------------------------------------------------------------------------------------------
// Shapes

// Every element of the shape, the first one first, at Factor pixels per unit from the painter's origin: 0,
// E_UNEXPECTED after an exception.
HRESULT DrawShapeDef(const TShapeDef_ &Shape, QPainter &G, double Factor);
// The shape recorded as a picture, its frame (0, 0, Width x Factor + 1, Height x Factor + 1). A painter plays it
// back scaled by the ratio of its device's resolution to the picture's.
std::unique_ptr<QPicture> MakeShapeMetafile(const TShapeDef_ &Shape, double Factor);
// One element with its border and fill, turned by RotateAngle about (RotateX, RotateY); with UseOverride its
// colours are combined with ColourOverride by their colour flags. False after an exception.
bool DrawShapeElement(const TShapeElement_ &Element, QPainter &G, double Factor);
bool DrawShapeElement(const TShapeElement_ &Element, QPainter &G, quint32 ColourOverride, bool UseOverride,
                      double Factor);
// The element's outline in Color with a pen of PenWidth pixels, no fill (a line element only when it has a border).
bool DrawShapeElementOutline(const TShapeElement_ &Element, QPainter &G, quint32 Color, double Factor,
                             float PenWidth);

// ---------------------------------------------------------------------------------------------------------------
// Swatches and icons of the editor (each on a new image of the list's size; the index of the image).

int AddColorImage(quint32 Color, TImageList &List);
int AddHatchImage(quint32 BackColor, quint32 ForeColor, qint32 HatchStyle, TImageList &List);
// Index < 0 appends the image, otherwise it replaces the image at Index (and Index is the result).
int AddShapeElementImage(const TShapeElement_ &Element, quint32 BackColor, TImageList &List, qint32 Index);
// The images themselves.
QImage MakeColorImage(quint32 Color, const QSize &Size);
QImage MakeHatchSwatch(quint32 BackColor, quint32 ForeColor, qint32 HatchStyle, const QSize &Size);
QImage MakeShapeElementImage(const TShapeElement_ &Element, quint32 BackColor, const QSize &Size);
// A swatch of Color (the button's size less 8 pixels each way) as the button's icon; the caption is emptied.
void PaintColorButton(QAbstractButton *Button, quint32 Color);

// ---------------------------------------------------------------------------------------------------------------
// Texts of owner-drawn lists, with the painter's font, pen and brush, on one line, vertically centred.

// Text aligned left (right) in R when it fits, otherwise DrawTextShortened; nothing for an empty text.
void DrawTextLeft(QPainter &Canvas, const QRect &R, const QString &Text, const QString &Suffix);
void DrawTextRight(QPainter &Canvas, const QRect &R, const QString &Text, const QString &Suffix);
// R filled with the brush, then the longest leading part of Text that leaves room for Suffix and Suffix at the
// right end (or the first character alone when even that does not fit).
void DrawTextShortened(QPainter &Canvas, const QRect &R, const QString &Text, const QString &Suffix);
