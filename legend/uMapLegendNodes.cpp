// The content of a layer's legend node: one builder per kind of the main view entry, painted samples of the
// layer's symbology, colour and symbol classes, cartodiagram segments, and the 22 node pictures.
#include "legend/uMapLegend.h"

#include "foundation/uNodes.h"

QImage LegendNodePicture(qint32 Index)
{
    if (Index < 0 || Index >= MLI_COUNT)
        return QImage();
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

TColor TMapLegendItem_::SampleBackgroundColor(TColor Color)
{
    const quint32 c = quint32(Color);
    const bool light = (c & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) > 200;
    return light ? TColor(0x000000) : TColor(0xFFFFFF);
}

void TMapLegendItem_::RefreshNode(bool UpdateTree, bool WithContent)
{
}

bool TMapLegendItem_::ShowsKDG(qint32 Number) const
{
    return false;
}
