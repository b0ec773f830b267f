#include "projectdef/fNewDBItem.h"

#include <gtest/gtest.h>

TEST(LegacyColorCodeConversion, FixedColoursAndFifteenBitColours)
{
    struct TCase {
        qint16 Code;
        TColor Color;
    } toColor[] = {
        {0, 0xC0C0C0}, {4, 0x0000BF}, {9, 0x00FF00}, {10, 0xFFFF00}, {13, 0x000000}, {15, 0xFFFFFF},
        {16, 0xC0C0C0},   // codes of 16 and more are taken modulo 16
        {20, 0x0000BF},
        {-1, 0x080000},   // blue 1 << 3
        {-1024, 0x000008},
        {-32, 0x000800},
        {-32767, 0xF8F8F8},
        {-32768, 0x000000}, // bit 15 is no colour bit
    };
    for (const TCase &c : toColor)
        EXPECT_EQ(ColorCodeToRGB(c.Code), c.Color) << c.Code;

    EXPECT_EQ(RGBToColorCode(0x070707), -1);
    EXPECT_EQ(RGBToColorCode(0x000000), 13);
    EXPECT_EQ(RGBToColorCode(0x00FF00), 9);
    EXPECT_EQ(RGBToColorCode(0xFFFF00), 10);

    // Every colour of multiples of 8 survives both ways (the fixed colours among them come back through their code).
    int Failures = 0;
    for (int r = 0; r < 256; r += 8)
        for (int g = 0; g < 256; g += 8)
            for (int b = 0; b < 256; b += 8) {
                const TColor c = TColor(r + 256 * g + 65536 * b);
                if (ColorCodeToRGB(RGBToColorCode(c)) != c && ++Failures < 5)
                    ADD_FAILURE() << std::hex << c;
            }
    EXPECT_EQ(Failures, 0);
}
