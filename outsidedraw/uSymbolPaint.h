// The symbol painter over a symbol library of the symbol model: draws the default cell of a symbol with the
// model's preview rendering (a point centred, a line along the middle, an area filling the rectangle).
#pragma once

#include "outside/uSymbolPaintIntf.h"

#include <memory>

class TSymbolLibrary_;

class TSymbolPaint : public TComObject, public ISymbolPaint {
public:
    TSymbolPaint() = default;

    // The library whose symbols are painted; none paints nothing.
    void SetLibraryObject(std::shared_ptr<const TSymbolLibrary_> Library) { FLibrary = std::move(Library); }
    std::shared_ptr<const TSymbolLibrary_> LibraryObject() const { return FLibrary; }

    qint32 geometry() override { return FGeometry; }
    void setGeometry(qint32 Value) override { FGeometry = Value; }
    TColor color() override { return FColor; }
    void setColor(TColor Value) override { FColor = Value; }
    TColor backColor() override { return FBackColor; }
    void setBackColor(TColor Value) override { FBackColor = Value; }
    qint32 symbol() override { return FSymbol; }
    void setSymbol(qint32 Value) override { FSymbol = Value; }
    qint32 pointMode() override { return FPointMode; }
    void setPointMode(qint32 Value) override { FPointMode = Value; }
    qint32 sampleForm() override { return FSampleForm; }
    void setSampleForm(qint32 Value) override { FSampleForm = Value; }
    bool colorFromSymbol() override { return FColorFromSymbol; }
    void setColorFromSymbol(bool Value) override { FColorFromSymbol = Value; }
    HRESULT paint(QPainter &Painter, qint32 X, qint32 Y, qint32 Width, qint32 Height) override;

private:
    std::shared_ptr<const TSymbolLibrary_> FLibrary;
    qint32 FGeometry = 1;
    TColor FColor = 0;
    TColor FBackColor = 0xFFFFFF;
    qint32 FSymbol = 0;
    qint32 FPointMode = -1;
    qint32 FSampleForm = -1;
    bool FColorFromSymbol = false;
};
