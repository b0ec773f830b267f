// The symbol painter of the transfer server: paints one symbol of a library into a rectangle of a painter.
//
// The settings are kept as given and can be read back. The mode value, the sample form and the colour-from-symbol
// switch are stored for the painter's own use; the caller fills the background before painting.
#pragma once

#include "platform/uComObj.h"
#include "platform/uTypes.h"

class QPainter;

class ISymbolPaint : public virtual IUnknown {
public:
    // Geometry kind: 1 points, 2 lines, 3 areas (4, 5, 6 count as 1, 2, 3).
    virtual qint32 geometry() = 0;
    virtual void setGeometry(qint32 Value) = 0;
    // The colour the symbol is drawn in and the background colour (Windows colour values).
    virtual TColor color() = 0;
    virtual void setColor(TColor Value) = 0;
    virtual TColor backColor() = 0;
    virtual void setBackColor(TColor Value) = 0;
    // The symbol number inside the painter's library.
    virtual qint32 symbol() = 0;
    virtual void setSymbol(qint32 Value) = 0;
    // The point mode (0 for points, -1 for lines and areas).
    virtual qint32 pointMode() = 0;
    virtual void setPointMode(qint32 Value) = 0;
    // The sample form: -1 plain.
    virtual qint32 sampleForm() = 0;
    virtual void setSampleForm(qint32 Value) = 0;
    // Whether the symbol keeps its own colours instead of the painter's colour.
    virtual bool colorFromSymbol() = 0;
    virtual void setColorFromSymbol(bool Value) = 0;
    // Paints the symbol into the rectangle (X, Y, Width, Height): S_OK, S_FALSE when there is nothing to draw.
    virtual HRESULT paint(QPainter &Painter, qint32 X, qint32 Y, qint32 Width, qint32 Height) = 0;
};
