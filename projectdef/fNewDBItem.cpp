#include "projectdef/fNewDBItem.h"

#include "outside/uMRTransfers.h"

TColor ColorCodeToRGB(qint16 Code)
{
    if (Code >= 0)
        return MirelFixedCodeColor(Code);
    const qint32 x = -qint32(Code);
    const qint32 Red = ((x >> 10) & 31) * 8;
    const qint32 Green = ((x >> 5) & 31) * 8;
    const qint32 Blue = (x & 31) * 8;
    return TColor(Red + 256 * Green + 65536 * Blue);
}

qint16 RGBToColorCode(TColor Color)
{
    return qint16(MirelColorCode(Color));
}
