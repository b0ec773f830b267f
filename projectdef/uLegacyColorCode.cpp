#include "projectdef/uLegacyColorCode.h"

qint32 LegacyColorCode(TColor Color)
{
    struct TFixed {
        TColor Color;
        qint32 Code;
    };
    static constexpr TFixed Fixed[] = {
        {0x000000, 13}, {0x0000BF, 4}, {0x0000FF, 11}, {0x0080BF, 6}, {0x00BF00, 2},  {0x00FF00, 9},
        {0x00FFFF, 14}, {0x808080, 7}, {0xBF0000, 1},  {0xBF00BF, 5}, {0xBFBF00, 3},  {0xC0C0C0, 0},
        {0xFF0000, 8},  {0xFF00FF, 12}, {0xFFFF00, 10}, {0xFFFFFF, 15},
    };
    for (const TFixed &f : Fixed)
        if (f.Color == Color)
            return f.Code;
    const quint32 red = Color & 0xFF;
    const quint32 green = (Color >> 8) & 0xFF;
    const quint32 blue = (Color >> 16) & 0xFF;
    const qint32 value = qint32((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
    if (value == 0)
        return -1;
    return qint16(-value);
}
