/*
 * Hands the colour to MirelColorCode and returns its code unchanged.
 */
#include "projectdef/uLegacyColorCode.h"

#include "outside/uMRTransfers.h"

qint32 LegacyColorCode(TColor Color)
{
    return MirelColorCode(Color);
}
