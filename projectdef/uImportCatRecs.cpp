/*
 * Supplies the colour conversion, the sort orders and the point element for the mapping rows of a
 * categories import. Keys stay texts in the rows and are parsed at each comparison or conversion,
 * so a key that is no number shows up only there.
 */
#include "projectdef/uImportCatRecs.h"

#include "foundation/uDOMUtils.h"
#include "platform/uSysUtils.h"

namespace {

TColor RGBColor(int R, int G, int B)
{
    // Red goes in the lowest byte: (255, 127, 0) becomes 0x007FFF. Parts are not masked, so each
    // must lie in 0..255.
    return TColor(R | (G << 8) | (B << 16));
}

int Sign(int Value)
{
    return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

// Two decimal keys by value; -1 when either is no number, in either order, so such rows keep no defined order.
int CompareIntegerKeys(const QString &A, const QString &B)
{
    qint32 a = 0, b = 0;
    if (!TryStrToInt(A, a) || !TryStrToInt(B, b))
        return -1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

void TPointRec_::SaveToXML(QDomElement Parent) const
{
    QDomElement element = AppendChildElement(Parent, QStringLiteral("Point"));
    element.setAttribute(QStringLiteral("ID"), ID);
    element.setAttribute(QStringLiteral("Symbol"), QString::number(Symbol));
    element.setAttribute(QStringLiteral("SymbolLibrary"), SymbolLibrary);
}

TColor ColorIndexToRGB(const QString &Index)
{
    qint32 i = -1;
    if (!TryStrToInt(Index, i) || i <= 0 || i >= 255)
        return 0;
    static const int Fixed[16][3] = {{0, 0, 0},       {0, 0, 255},     {0, 255, 0},     {255, 0, 0},
                                     {255, 255, 0},   {255, 0, 255},   {255, 127, 0},   {0, 255, 255},
                                     {64, 64, 64},    {192, 192, 192}, {254, 0, 96},    {160, 224, 0},
                                     {0, 254, 160},   {128, 0, 160},   {176, 176, 176}, {0, 240, 240}};
    if (i < 16)
        return RGBColor(Fixed[i][0], Fixed[i][1], Fixed[i][2]);
    // Must come before the formula, which would turn 254 into the dark (30, 52, 0).
    if (i == 254)
        return RGBColor(192, 192, 192);
    // Brightness drops by 15 every 16 indexes, from 240 at 16 to 30 at 253, while the hue repeats
    // every 8. Index 38 gives L = 240 - 15 = 225 and case 6, so (225, 117, 0).
    const int L = 240 - 15 * ((i - 16) / 16);
    switch ((i - 16) % 8) {
    case 0: return RGBColor(L, L, L);
    case 1: return RGBColor(0, 0, L);
    case 2: return RGBColor(0, L, 0);
    case 3: return RGBColor(L, 0, 0);
    case 4: return RGBColor(L, L, 0);
    case 5: return RGBColor(L, 0, L);
    case 6: return RGBColor(L, L / 3 + 42, 0);
    default: return RGBColor(0, L, L);
    }
}

int CompareColorRecs(const TColorRec_ &A, const TColorRec_ &B)
{
    return CompareIntegerKeys(A.ID, B.ID);
}

int ComparePointRecs(const TPointRec_ &A, const TPointRec_ &B)
{
    return Sign(AnsiCompareText(A.ID, B.ID));
}

int CompareLineRecs(const TLineRec_ &A, const TLineRec_ &B)
{
    // A style that is no number already gives -1 here, so Width is compared only when both styles
    // are equal numbers.
    const int byStyle = CompareIntegerKeys(A.Style, B.Style);
    return byStyle != 0 ? byStyle : CompareIntegerKeys(A.Width, B.Width);
}
