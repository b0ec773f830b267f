// The pictures of the cartodiagram dialogs: a small chart of each type, the nine alignments, and the sample of one
// segment of a definition as the editor's segment list shows it.
#pragma once

#include "outside/uMRKDGIntf.h"

#include <QPixmap>

// A chart of the type (0..6) on a transparent square of Size pixels; an empty square for another type.
QPixmap KDGTypePicture(qint32 Type, int Size);
// A 17 x 13 frame with a dot at the alignment's place (row Alignment / 3, column Alignment mod 3).
QPixmap KDGAlignPicture(qint32 Alignment);
// The 40 x 40 sample of a segment: window colour, the fill and border in a rectangle at 2, 2 of 36 x 36.
QImage KDGSegmentPicture(TColor MainColor, TColor SecondColor, qint32 Hatch, TColor LineColor, qint32 LineStyle,
                         qint32 LineWidth);
// The same for segment Index of a definition; only the window colour when the definition refuses the index.
QImage KDGSegmentPicture(IMRKDGDef *Def, qint32 Index);
