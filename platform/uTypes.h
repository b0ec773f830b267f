// Basic value types of the system.
#pragma once

#include <QColor>
#include <QtGlobal>

// A colour as the main program stores it: red in the low byte, then green, then blue. A value with the high bit
// set is a system colour whose number is the low byte.
using TColor = quint32;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clSystemColor = 0x80000000; // system colour flag; low byte is the system colour's number

constexpr bool IsSystemColor(TColor c) { return (c & 0x80000000u) != 0; }
constexpr quint8 GetRValue(TColor c) { return quint8(c & 0xFF); }
constexpr quint8 GetGValue(TColor c) { return quint8((c >> 8) & 0xFF); }
constexpr quint8 GetBValue(TColor c) { return quint8((c >> 16) & 0xFF); }
constexpr TColor RGB(int r, int g, int b) { return TColor(quint8(r)) | (TColor(quint8(g)) << 8) | (TColor(quint8(b)) << 16); }

// The current RGB (red in the low byte) of a colour: system colours resolve through the application palette.
TColor ColorToRGB(TColor c);
QColor ColorToQColor(TColor c);
TColor QColorToColor(const QColor &c);

// Process-wide handle of a window of this process (0 = none).
using HWND = quint32;
// Message parameters carry integers only.
using WPARAM = qint64;
using LPARAM = qint64;
using LRESULT = qint64;
