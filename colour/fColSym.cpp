#include "colour/fColSym.h"

#include "outside/uMRLanguageIntf.h"

namespace {

struct TNamedColor {
    TColor Color;
    const char *Key;
};

const TNamedColor NamedColors[] = {
    {0x000000, "clBlack"}, {0x000080, "clMaroon"}, {0x008000, "clGreen"},   {0x008080, "clOlive"},
    {0x800000, "clNavy"},  {0x800080, "clPurple"}, {0x808000, "clTeal"},    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"}, {0x0000FF, "clRed"},   {0x00FF00, "clLime"},    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},  {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},   {0xFFFFFF, "clWhite"},
};

} // namespace

QString GetColorName(TColor Color, IMRLanguageManager *LanguageManager)
{
    if (LanguageManager)
        for (const TNamedColor &c : NamedColors)
            if (c.Color == Color)
                return LanguageManager->getText(QLatin1String(c.Key));
    const TColor rgb = Color & 0xFFFFFF;
    const TColor red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
    return QStringLiteral("#%1").arg((red << 16) | (green << 8) | blue, 6, 16, QLatin1Char('0')).toUpper();
}
