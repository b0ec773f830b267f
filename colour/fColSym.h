// The colour and symbol picker's shared routines.
#pragma once

#include "platform/uTypes.h"

#include <QString>

class IMRLanguageManager;

// The display name of a colour: with a language manager, the text of "clBlack" ... "clWhite" for the sixteen
// standard colours; otherwise "#" and six upper-case hexadecimal digits, red first.
QString GetColorName(TColor Color, IMRLanguageManager *LanguageManager);
