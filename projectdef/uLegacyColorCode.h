// Codes of the colours of the legacy symbol keys: sixteen colours have fixed codes, every other colour a negative
// code made of its 15-bit value.
#pragma once

#include "platform/uTypes.h"

// The code of a colour value 0x00BBGGRR: the fixed code of one of the sixteen key colours, else the 15-bit value
// (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3) negated as a 16-bit number, or -1 when that value is 0.
qint32 LegacyColorCode(TColor Color);
