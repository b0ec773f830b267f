/*
 * Paints small sample pictures of cartodiagram types, alignments and segment styles. The type and
 * segment pictures pass sample or stored values to the drawing routines of uMRKDGDraw, while the
 * alignment picture is drawn here directly. Each function paints on its own QImage; those
 * answering a QPixmap need a running GUI application.
 */
#include "project/uKDGPictures.h"

#include "foundation/uSysColors.h"
#include "outsidedraw/uMRKDGDraw.h"

#include <QPainter>

QPixmap KDGTypePicture(qint32 Type, int Size)
{
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An unknown type or a square of 4 pixels or less gives a fully transparent picture.
    if (Type >= KDG_TYPE_PIE && Type <= KDG_TYPE_RING && Size > 4) {
        TMRKDGData data;
        data.Type = Type;
        data.Size = 100; // 10 mm on a square of 12 mm
        data.Depth = Type == KDG_TYPE_PIE3D || Type == KDG_TYPE_BARS3D || Type == KDG_TYPE_COLUMN3D ? 25 : 0;
        data.DiameterKind = 0;
        data.Function = 0;
        data.C1 = 0.0;
        data.C2 = 1.0;
        data.ValuesKind = 3; // share of the largest
        data.Alignment = 4;
        for (TColor c : {TColor(0x3030E0), TColor(0x30B030), TColor(0xE07030)}) {
            TMRKDGSegment segment;
            segment.MainColor = c;
            segment.LineStyle = 1;
            segment.LineColor = clBlack;
            data.Segments.append(segment);
        }
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The last argument is pixels per millimetre: a Size of 24 gives 2, so the 10 mm diagram
        // covers 20 pixels and leaves 2 on each side. The three values go with the three segments;
        // as shares of the largest they are 0.6, 1 and 0.4.
        DrawKDGDiagram(painter, data, QPointF(Size / 2.0, Size / 2.0), {3.0, 5.0, 2.0}, {}, QString(),
                       Size / 12.0);
    }
    return QPixmap::fromImage(image);
}

QPixmap KDGAlignPicture(qint32 Alignment)
{
    QImage image(17, 13, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(ColorToQColor(clBtnShadow));
    painter.drawRect(0, 0, 16, 12);
    if (Alignment >= 0 && Alignment <= 8) {
        // Alignments run row by row through a 3 by 3 grid: 5 gives column 2, row 1, and a square
        // at x 12, y 5. Other numbers leave the bare frame.
        const int col = Alignment % 3, row = Alignment / 3;
        painter.fillRect(QRect(2 + col * 5, 2 + row * 3, 3, 3), ColorToQColor(clBtnText));
    }
    return QPixmap::fromImage(image);
}

QImage KDGSegmentPicture(TColor MainColor, TColor SecondColor, qint32 Hatch, TColor LineColor, qint32 LineStyle,
                         qint32 LineWidth)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(ColorToQColor(clWindow));
    QPainter painter(&image);
    DrawKDGSegmentSample(painter, MainColor, SecondColor, 2, 2, 36, 36, LineWidth, LineStyle, LineColor, Hatch);
    return image;
}

QImage KDGSegmentPicture(IMRKDGDef *Def, qint32 Index)
{
    TColor main = clBlack, second = clBlack, line = clBlack;
    qint32 hatch = -1, style = 0, width = 0;
    // The main colour also serves as the test whether the segment can be read; without it the
    // picture is a plain window-coloured square. The later calls go unchecked, and a value they do
    // not set keeps its default from above.
    if (!Def || FAILED(Def->segmentMainColor(Index, main))) {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(ColorToQColor(clWindow));
        return image;
    }
    Def->segmentSecondColor(Index, second);
    Def->segmentHatch(Index, hatch);
    Def->segmentLineColor(Index, line);
    Def->segmentLineStyle(Index, style);
    Def->segmentLineWidth(Index, width);
    return KDGSegmentPicture(main, second, hatch, line, style, width);
}
