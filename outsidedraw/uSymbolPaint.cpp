#include "outsidedraw/uSymbolPaint.h"

#include "symbolmodel/uSymObjects8Library.h"
#include "symbolmodel/uSymRender.h"

#include <QPainter>

HRESULT TSymbolPaint::paint(QPainter &Painter, qint32 X, qint32 Y, qint32 Width, qint32 Height)
{
    if (!FLibrary || Width <= 0 || Height <= 0)
        return S_FALSE;
    const TSymbolList_ *list = nullptr;
    switch (FGeometry) {
    case 1:
    case 4: list = FLibrary->Points.get(); break;
    case 2:
    case 5: list = FLibrary->Lines.get(); break;
    case 3:
    case 6: list = FLibrary->Areas.get(); break;
    default: return S_FALSE;
    }
    const qint32 index = list->IndexOfId(FSymbol);
    if (index < 0)
        return S_FALSE;
    const TSymbolCell_ *cell = list->GetSymbol(index)->GetDefaultCell();
    if (!cell)
        return S_FALSE;
    try {
        // Drawn on a transparent image, so that the background the caller painted stays.
        const QImage image = RenderCellPreview(*cell, QSize(Width, Height), 100, 1000, ColorToArgb(FBackColor, 0));
        Painter.drawImage(QPoint(X, Y), image);
    } catch (...) {
        return E_UNEXPECTED;
    }
    return S_OK;
}
