// The column definition dialog and the converters between legacy symbol-key colour codes and colour values.
#pragma once

#include "platform/uTypes.h"

// The colour of a legacy colour code: a code of 0 or more names one of the sixteen fixed colours (taken modulo 16);
// a negative code is minus a 15-bit colour (red in bits 10..14, green in 5..9, blue in 0..4, upper five bits each).
TColor ColorCodeToRGB(qint16 Code);
// The code of a colour value: the fixed code of one of the sixteen colours, else minus its 15-bit value, or -1 when
// that value is 0.
qint16 RGBToColorCode(TColor Color);
