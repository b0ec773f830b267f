// The arithmetic of a raster's tint and gamma: the gamma track bar's scale (shared by the dialogs of one and of
// several raster layers), the JFIF conversions between RGB and YCbCr, the gamma correction of a colour channel, and
// the recolouring of a raster's pixels with tint, gamma and transparency, which the map draws and the layer
// dialogs' preview shows.
#pragma once

#include "platform/uTypes.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>

namespace mlip {

// The gamma track bar: positions 1..57, position 20 (and 21) standing for gamma 1.0.
enum : qint32 { GammaMinPosition = 1, GammaMaxPosition = 57, GammaOnePosition = 20 };

// The gamma of a track-bar position: 1..20 give position x 0.05, 21..57 the table 1.0, 1.02, ... 6.99. Positions
// outside the bar are taken at its nearest end.
double GammaOfPosition(qint32 Position);
// The position of a gamma: below 1.01 the gamma / 0.05 rounded half to even (not clamped: the bar holds it within
// its range), above 6.99 the last position, otherwise the first table position whose gamma is not smaller.
qint32 GammaPosition(double Gamma);

// The luminance and the colour differences of a colour (JFIF coefficients), not rounded.
void RGBToYCbCr(double R, double G, double B, double &Y, double &Cb, double &Cr);
// The colour of a luminance and colour differences, each channel rounded half to even and kept within 1..255 (a
// channel is never 0).
void YCbCrToRGB(double Y, double Cb, double Cr, double &R, double &G, double &B);
// X with that many decimals and '.' as the decimal separator whatever the locale, without leading blanks.
QString FloatToFixedText(double X, qint32 Decimals);
// The gamma correction of a channel value: the integer part of 256 x (C / 256) ^ (1 / Gamma).
qint32 GammaCorrect(qint32 C, double Gamma);
// The colour of the tint at luminance L: the tint's colour differences at L, each channel gamma-corrected.
TColor TintColor(double L, double Cb, double Cr, double Gamma);

// Raster pixel kinds of the raster server.
enum : qint16 { pkBinary = 0, pkGrey = 1, pkPalette = 2, pkGrey2 = 3, pkPalette2 = 4, pkTrueColour = 5 };

// What the preview shows: the tint (when Tinted), the gamma and the transparency in percent.
struct TRecolorSettings {
    bool Tinted = false;
    TColor Tint = 0;
    double Gamma = 1.0;
    qint32 Transparency = 0;
    qint16 PixelKind = pkTrueColour;
};

// The tables of one recolouring, built once: a tinted pixel takes the tint's colour for its luminance (grey pixels:
// their level), an untinted one its gamma-corrected bytes (only when the gamma differs from 1 by more than 0.01);
// then every byte is blended towards white by the transparency (the map leaves that at 0 and lets what lies below
// show through instead). Each pixel costs lookups only.
class TRasterRecolor {
public:
    explicit TRasterRecolor(const TRecolorSettings &Settings);
    // Whether Apply changes any pixel.
    bool Changes() const { return FChanges; }
    // Recolours one pixel given by its blue, green and red bytes.
    void Apply(quint8 &B, quint8 &G, quint8 &R) const
    {
        if (FTinted) {
            const auto &c = FColors[FGrey ? R : std::min(255, FLumR[R] + FLumG[G] + FLumB[B])];
            B = c[0], G = c[1], R = c[2];
        } else {
            B = FTable[B], G = FTable[G], R = FTable[R];
        }
    }

private:
    bool FTinted = false, FGrey = false, FChanges = false;
    std::array<quint8, 256> FLumR{}, FLumG{}, FLumB{}, FTable{};
    std::array<std::array<quint8, 3>, 256> FColors{};
};

// Recolours Width x Height pixels of 3 bytes (blue, green, red; rows without padding) in place: a tinted pixel takes
// the tint's colour for its luminance (grey pixels: their level), an untinted one its gamma-corrected bytes (only
// when the gamma differs from 1 by more than 0.01); then every byte is blended towards white by the transparency.
// Table driven: each pixel costs lookups only. A buffer shorter than the picture is recoloured as far as it goes.
void RecolorPreviewPixels(QByteArray &Pixels, qint32 Width, qint32 Height, const TRecolorSettings &Settings);

} // namespace mlip
