/*
 * Computes the gamma, tint and transparency of raster pixels and packs the result into tables of
 * 256 entries. The TRasterRecolor constructor does the floating-point work once, by way of
 * RGBToYCbCr, TintColor and GammaCorrect, and RecolorPreviewPixels then only looks values up while
 * it walks the buffer. GammaOfPosition and GammaPosition stand apart from this and convert between
 * track-bar positions and gammas through one shared table.
 */
#include "outsidedraw/uRasterTint.h"

#include <algorithm>
#include <cmath>

namespace mlip {

namespace {

// The gammas of positions 21..57.
constexpr std::array<double, 37> GammaTable = {1.0,  1.02, 1.04, 1.06, 1.08, 1.1, 1.12, 1.15, 1.18, 1.21,
                                               1.24, 1.27, 1.3,  1.35, 1.4,  1.45, 1.5, 1.55, 1.6,  1.7,
                                               1.8,  1.9,  2.0,  2.1,  2.2,  2.4, 2.6, 2.8,  3.0,  3.2,
                                               3.5,  4.0,  4.5,  5.0,  5.5,  6.0, 6.99};

// Half to even, as the round-to-nearest mode of the floating-point unit does.
double RoundHalfEven(double X)
{
    const double r = std::round(X);
    // std::round sends ties away from zero, so exact halves are redone: 2.5 gives round(1.25) = 1,
    // doubled to 2, and 3.5 gives round(1.75) = 2, doubled to 4.
    if (std::fabs(X - std::trunc(X)) == 0.5)
        return 2.0 * std::round(X / 2.0);
    return r;
}

qint32 Channel(double V)
{
    const double r = RoundHalfEven(V);
    // The negated comparison also sends NaN to 1.
    if (!(r > 0))
        return 1;
    return r > 255 ? 255 : qint32(r);
}

} // namespace

double GammaOfPosition(qint32 Position)
{
    const qint32 p = std::clamp<qint32>(Position, GammaMinPosition, GammaMaxPosition);
    if (p <= GammaOnePosition)
        return p * 0.05;
    // Position 21 reads entry 0 and position 57 entry 36, the last.
    return GammaTable[size_t(p - GammaOnePosition - 1)];
}

qint32 GammaPosition(double Gamma)
{
    // NaN would fail the comparisons below and come out as the last position.
    if (!(Gamma == Gamma))
        return GammaOnePosition;
    // Clamped before the cast, since converting a double beyond the range of qint32 is undefined.
    if (Gamma < 1.01)
        return qint32(std::clamp(RoundHalfEven(Gamma / 0.05), -1.0e9, 1.0e9));
    if (Gamma > 6.99)
        return GammaMaxPosition;
    // The table ascends, so the first hit is the nearest gamma not below the wanted one: 1.05
    // stops at 1.06, entry 3, position 24.
    for (size_t n = 0; n < GammaTable.size(); ++n)
        if (GammaTable[n] >= Gamma)
            return GammaOnePosition + 1 + qint32(n);
    return GammaMaxPosition;
}

void RGBToYCbCr(double R, double G, double B, double &Y, double &Cb, double &Cr)
{
    Y = 0.299 * R + 0.587 * G + 0.114 * B;
    Cb = -0.16874 * R - 0.33126 * G + 0.5 * B + 128;
    Cr = 0.5 * R - 0.41869 * G - 0.08131 * B + 128;
}

void YCbCrToRGB(double Y, double Cb, double Cr, double &R, double &G, double &B)
{
    const double cb = Cb - 128, cr = Cr - 128;
    R = Channel(Y + 1.402 * cr);
    G = Channel(Y - 0.34414 * cb - 0.71414 * cr);
    B = Channel(Y + 1.772 * cb);
}

QString FloatToFixedText(double X, qint32 Decimals)
{
    return QString::number(X, 'f', std::clamp<qint32>(Decimals, 0, 18)).trimmed();
}

qint32 GammaCorrect(qint32 C, double Gamma)
{
    if (!(Gamma > 0))
        return C;
    // The base is 256, not 255: level 128 at gamma 2 gives 256 x sqrt(0.5) = 181.02, cut to 181.
    const long double v = 256.0L * std::pow(static_cast<long double>(C) / 256.0L, 1.0L / static_cast<long double>(Gamma));
    return qint32(std::trunc(v));
}

TColor TintColor(double L, double Cb, double Cr, double Gamma)
{
    double r = 0, g = 0, b = 0;
    YCbCrToRGB(L, Cb, Cr, r, g, b);
    const auto c = [Gamma](double V) { return TColor(std::clamp(GammaCorrect(qint32(V), Gamma), 0, 255)); };
    return c(r) + 256 * c(g) + 65536 * c(b);
}

TRasterRecolor::TRasterRecolor(const TRecolorSettings &Settings)
{
    const qint32 f = std::clamp(Settings.Transparency, 0, 100);
    // The blend towards white of every byte value.
    std::array<quint8, 256> blend;
    // At 50 percent, level 100 becomes (100 x 50 + 255 x 50) / 100 = 177; at 100 percent each
    // level becomes 255.
    for (int b = 0; b < 256; ++b)
        blend[b] = quint8(f == 0 ? b : (b * (100 - f) + 255 * f) / 100);

    if (Settings.Tinted) {
        // The luminance tables and the tint's colour for every luminance (blue, green, red), blended already. The
        // table is filled for every level, so that no pixel of any raster kind meets an undefined entry.
        FTinted = FChanges = true;
        FGrey = Settings.PixelKind == pkGrey || Settings.PixelKind == pkGrey2;
        for (int i = 0; i < 256; ++i) {
            // The shares are rounded one by one, yet white still adds up to 76 + 150 + 29 = 255.
            FLumR[i] = quint8(RoundHalfEven(0.299 * i));
            FLumG[i] = quint8(RoundHalfEven(0.587 * i));
            FLumB[i] = quint8(RoundHalfEven(0.114 * i));
        }
        double y0 = 0, cb = 0, cr = 0;
        const TColor tint = Settings.Tint;
        // Only the colour differences of the tint are used below; its own luminance y0 is dropped,
        // as the pixel supplies that.
        RGBToYCbCr(tint & 0xFF, (tint >> 8) & 0xFF, (tint >> 16) & 0xFF, y0, cb, cr);
        for (int k = 0; k < 256; ++k) {
            const TColor c = TintColor(k, cb, cr, Settings.Gamma);
            FColors[k] = {blend[(c >> 16) & 0xFF], blend[(c >> 8) & 0xFF], blend[c & 0xFF]};
        }
        return;
    }

    // Untinted: the gamma table (only when the gamma is not 1) composed with the blend.
    const bool gamma = std::fabs(Settings.Gamma - 1.0) > 0.01;
    for (int b = 0; b < 256; ++b) {
        int v = b;
        // Black stays black, while a level that the gamma would push down to 0 is raised to 1.
        if (gamma && b > 0) {
            v = GammaCorrect(b, Settings.Gamma);
            v = v > 255 ? 255 : v == 0 ? 1 : v;
        }
        FTable[b] = blend[v];
    }
    FChanges = gamma || f != 0;
}

void RecolorPreviewPixels(QByteArray &Pixels, qint32 Width, qint32 Height, const TRecolorSettings &Settings)
{
    if (Width <= 0 || Height <= 0 || Pixels.isEmpty())
        return;
    const TRasterRecolor recolor(Settings);
    // Leaving before data() also spares a shared byte array its deep copy.
    if (!recolor.Changes())
        return;
    // Multiplied in 64 bits, as the product of two 32-bit sizes can overflow. An incomplete last
    // pixel stays untouched.
    const qint64 count = std::min<qint64>(qint64(Width) * Height, Pixels.size() / 3);
    auto *p = reinterpret_cast<quint8 *>(Pixels.data());
    for (const quint8 *end = p + count * 3; p < end; p += 3)
        recolor.Apply(p[0], p[1], p[2]);
}

} // namespace mlip
