// The project's built-in colour lists.
#include "project/uMRProject.h"

#include "colour/uColorLists.h"

namespace {

// A pair of bounds shared by two tables: hue ranges in degrees, and RGB channel limits that are
// narrowed to quint8 when used.
struct TRangeRow {
    double Min, Max;
};

// One stop inside a scale. RightColor is read only when Break is true; a plain change passes Color
// alone.
struct TStopRow {
    bool Break;
    qint32 Position;
    TColor Color, RightColor;
};

} // namespace

// Appends 17 lists to FColorLists (five random HLS, three random RGB, nine scales) without
// clearing what is there. Row order in the tables fixes each list's number, and so the text keys
// of its name and description; inserting a row shifts the keys of the rows after it.
void TMRProject_::CreateDefaultColorLists()
{
    auto setTexts = [&](TColorList_ &List, const QString &Kind, int Number) {
        // Pads to two digits: the first HLS row has i = 0, passes 1 and gets the key
        // caHLSColorsName_01.
        const QString n = QString::number(Number).rightJustified(2, QLatin1Char('0'));
        List.SetName(Text(QStringLiteral("ca%1ColorsName_%2").arg(Kind, n)));
        List.SetDescription(Text(QStringLiteral("ca%1ColorsDescr_%2").arg(Kind, n)));
    };

    // Random HLS lists: hue ranges in degrees; lightness and saturation 0.2..1.
    const QList<QList<TRangeRow>> hues = {{{0, 10}, {350, 360}}, {{180, 240}}, {{75, 160}}, {{260, 290}}, {{30, 60}}};
    for (int i = 0; i < hues.size(); ++i) {
        auto list = std::make_unique<THLSRandomColors_>();
        setTexts(*list, QStringLiteral("HLS"), i + 1);
        list->ResetRanges();
        list->HueRanges.Clear();
        // The hue circle wraps at 360, so a band around 0 takes two ranges, 0..10 and 350..360.
        for (const TRangeRow &r : hues[i])
            list->HueRanges.AddRange(r.Min, r.Max);
        list->LightnessRanges.Clear();
        list->LightnessRanges.AddRange(0.2, 1);
        list->SaturationRanges.Clear();
        list->SaturationRanges.AddRange(0.2, 1);
        // Ownership passes to FColorLists and leaves list null, so its settings have to be made
        // before this line.
        FColorLists->Add(std::move(list));
    }

    // Random RGB lists: the same bounds for red, green and blue.
    const TRangeRow rgb[] = {{0, 255}, {100, 255}, {0, 190}};
    for (int i = 0; i < 3; ++i) {
        auto list = std::make_unique<TRandomColors_>();
        setTexts(*list, QStringLiteral("RGB"), i + 1);
        // The cast needs bounds within 0..255; the second row gives all three channels 100..255.
        list->MinR = list->MinG = list->MinB = quint8(rgb[i].Min);
        list->MaxR = list->MaxG = list->MaxB = quint8(rgb[i].Max);
        list->Options = 0;
        FColorLists->Add(std::move(list));
    }

    // Colour scales.
    struct TScaleRow {
        TColor Start, End;
        QList<TStopRow> Stops;
    };
    auto change = [](qint32 Position, TColor Colour) { return TStopRow{false, Position, Colour, 0}; };
    const QList<TScaleRow> scales = {
        {0x400000, 0x333366,
         {change(1400, 0x804000), change(2900, 0xC08000), change(3600, 0xFF8000), {true, 4900, 0xFFFF80, 0x408000},
          change(6000, 0x00FF80), change(7500, 0x00FFFF), change(9500, 0x404080)}},
        {0xA00000, 0x0000FF,
         {change(1250, 0xFF0000), change(2500, 0xFF8000), change(4333, 0xFFFF80), change(5000, 0xFFFFFF),
          change(5700, 0x80FFFF), change(7000, 0x00FFFF)}},
        {0x0000FF, 0x800080,
         {change(1000, 0x0080FF), change(2000, 0x00FFFF), change(3000, 0x00FF80), change(4000, 0x00FF00),
          change(5000, 0xFFFF00), change(6000, 0xFF8000), change(7000, 0xFF0000), change(8000, 0xFF0080),
          change(9000, 0xFF00FF)}},
        {0xFFFFFF, 0x000000, {change(5000, 0x0000FF)}},
        {0xFFFFFF, 0x000000, {change(5000, 0xFF0000)}},
        {0xFFFFFF, 0x000000, {change(5000, 0x00FF00)}},
        {0xFFFFFF, 0x000000, {change(5000, 0x00FFFF)}},
        {0xFFFFFF, 0x000000, {change(5000, 0xFF00FF)}},
        {0x404080, 0x008000, {change(5000, 0x00FFFF)}},
    };
    for (int i = 0; i < scales.size(); ++i) {
        auto list = std::make_unique<TColorScale_>();
        setTexts(*list, QStringLiteral("Scale"), i + 1);
        list->SetStartColor(scales[i].Start);
        list->SetEndColor(scales[i].End);
        for (const TStopRow &s : scales[i].Stops) {
            // A break passes two colours for one position: at 4900 the first scale has 0xFFFF80
            // and 0x408000.
            if (s.Break)
                list->AddColorBreak(s.Position, s.Color, s.RightColor);
            else
                list->AddColorChange(s.Position, s.Color);
        }
        FColorLists->Add(std::move(list));
    }

    // Flags the whole collection, so lists present before the call become built-in too.
    for (int i = 0; i < FColorLists->Count(); ++i)
        FColorLists->GetItem(i)->BuiltIn = true;
}
