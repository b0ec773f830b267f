// Conversions between texts and numbers, colours and truth values, and a few text helpers that every subsystem
// uses. Numbers accept decimal and hexadecimal notation ('#', '$' or "0x") and either decimal separator; texts are
// compared by the user's locale (platform/uSysUtils.h). No function keeps state.
//
// Malformed texts raise EConvertError with "'<text>' is not a valid integer value !"; the ...Def and Try...
// routines fall back instead.
#pragma once

#include "platform/uSysUtils.h"
#include "platform/uTypes.h"

#include <QString>

// The message of a malformed integer text.
QString InvalidIntegerMessage(const QString &text);

// Numbers
int DecimalCount(double X);                   // characters after the decimal separator of FloatToStr(X)
double RoundToDecimals(double X, int N);      // ties to even
QString FloatToNumberText(double X);          // thousands separators, DecimalCount(X) decimals
QString IntToZeroPadded(qint32 Value, int Width);
qint32 HexToInt(const QString &Text);         // raises "HexToInt convert error"
bool IsHexNumberText(const QString &Text);
bool IsIntegerText(const QString &Text);
qint32 TextToInt(const QString &Text);
qint32 TextToIntDef(const QString &Text, qint32 Default);
bool TryTextToFloat(const QString &Text, double &Value);
qint32 VersionTextToInt(const QString &Text); // 65 for an empty or unreadable text

// Truth values and colours
bool TextToBool(const QString &Text);
TColor TextToColor(const QString &Text);
QString ColorToHTML(TColor Colour);           // "#RRGGBB"

// Texts
QString CapitalizeFirst(const QString &Text);
QString RemoveAccelChar(const QString &Text);
int LastPos(const QString &Sub, const QString &Text); // 1-based, 0 when none
QString StripTrailingNumber(const QString &Text);
bool IsLangKeyText(const QString &Text);      // "|key|"
QString UnwrapLangKey(const QString &Text);
QString FormatSymbolCode(int Kind, int Number); // 'L0012'
// Kind 0 decimal degrees, 1 degrees and minutes, 2 degrees, minutes and seconds; Decimals of the last part.
QString FormatDegrees(int Kind, int Decimals, double X);

// Keyboard shortcuts: virtual key in the low byte, 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
constexpr int scShift = 0x2000;
constexpr int scCtrl = 0x4000;
constexpr int scAlt = 0x8000;
bool IsValidShortCutKey(int ShortCut, bool AllowPlainKeys);
bool IsPlainKeyShortCut(int ShortCut);
