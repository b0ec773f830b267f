/*
 * Works with map sheets as cells of a regular grid. A fixed table gives each division its origin,
 * cell size and coordinate system. FindMapSheetSeries picks a row of it, and MapSheetAt and
 * MapSheetsIn take that row and work out sheets by arithmetic alone, the latter by calling the
 * former for each cell. The coordinates passed in must be in the units of the row's system, as
 * nothing is converted here.
 */
#include "outside/uMapSheets.h"

#include <cmath>

namespace {

constexpr qint32 CS_JTSK = 1001;
constexpr qint32 CS_ETRS89 = 2002;
constexpr qint32 CS_WGS84 = 2001;

} // namespace

const QList<TMapSheetSeries> &MapSheetSeriesTable()
{
    // Built on the first call and kept unchanged for the rest of the run, so the pointers
    // FindMapSheetSeries hands out stay valid.
    static const QList<TMapSheetSeries> table = [] {
        QList<TMapSheetSeries> t;
        // Sizes come in arc minutes, width before height, and are stored in degrees: 7.5 x 5
        // becomes 0.125 x 0.0833.
        const auto geo = [&](const QString &series, qint32 scale, double minutesH, double minutesV, qint32 cs,
                             bool approx) {
            t << TMapSheetSeries {series, QString(), scale, cs, minutesH / 60.0, minutesV / 60.0, 0.0, 0.0, approx};
        };
        for (const QString &s : {QStringLiteral("Base"), QStringLiteral("Gauss")}) {
            const qint32 cs = s == QLatin1String("Base") ? CS_ETRS89 : CS_WGS84;
            const bool approx = s != QLatin1String("Base"); // Gauss sheets are S-42 based: laid on WGS 84
            geo(s, 10000, 3.75, 2.5, cs, approx);
            geo(s, 25000, 7.5, 5, cs, approx);
            geo(s, 50000, 15, 10, cs, approx);
            geo(s, 100000, 30, 20, cs, approx);
            if (s == QLatin1String("Base"))
                geo(s, 200000, 60, 40, cs, approx);
            else
                geo(s, 1000000, 360, 240, cs, approx);
        }
        const auto jtsk
            = [&](const QString &series, const QString &sub, qint32 scale, double w, double h, bool approx) {
                  t << TMapSheetSeries {series, sub, scale, CS_JTSK, w, h, 0.0, 0.0, approx};
              };
        jtsk(QStringLiteral("JTSK"), {}, 500, 312.5, 250, false);
        jtsk(QStringLiteral("JTSK"), {}, 1000, 625, 500, false);
        jtsk(QStringLiteral("JTSK"), {}, 2000, 1250, 1000, false);
        jtsk(QStringLiteral("JTSK"), {}, 5000, 2500, 2000, false);
        jtsk(QStringLiteral("JTSK"), {}, 50000, 25000, 20000, false);
        // The three subtypes share one grid, so a lookup by series and scale stops at the "G" row.
        for (const QString &sub : {QStringLiteral("G"), QStringLiteral("S"), QStringLiteral("H")}) {
            jtsk(QStringLiteral("Cadastral2500"), sub, 2500, 1250, 1000, true);
            jtsk(QStringLiteral("Cadastral"), sub, 2880, 1896.48, 1517.19, true);
        }
        jtsk(QStringLiteral("JTSK_LHP"), {}, 10000, 5000, 4000, true);
        jtsk(QStringLiteral("JTSK_OPRL"), {}, 25000, 12500, 10000, true);
        return t;
    }();
    return table;
}

const TMapSheetSeries *FindMapSheetSeries(const QString &series, qint32 scale)
{
    for (const TMapSheetSeries &s : MapSheetSeriesTable())
        if (s.Scale == scale && s.Series.compare(series, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

TMapSheet MapSheetAt(const TMapSheetSeries &series, double h, double v)
{
    // floor, not a cast, keeps cells below the origin apart: with 2500 x 2000 sheets the point h
    // 6000, v -1000 gives column 2 and row -1, so HMin is 5000 and VMin -2000. A point on a shared
    // edge belongs to the sheet above or to the right.
    const qint64 col = qint64(std::floor((h - series.HOrigin) / series.SheetWidth));
    const qint64 row = qint64(std::floor((v - series.VOrigin) / series.SheetHeight));
    TMapSheet sheet;
    sheet.HMin = series.HOrigin + double(col) * series.SheetWidth;
    sheet.VMin = series.VOrigin + double(row) * series.SheetHeight;
    sheet.HMax = sheet.HMin + series.SheetWidth;
    sheet.VMax = sheet.VMin + series.SheetHeight;
    sheet.Name = QStringLiteral("%1-%2").arg(row).arg(col);
    return sheet;
}

QList<TMapSheet> MapSheetsIn(const TMapSheetSeries &series, double hMin, double vMin, double hMax, double vMax,
                             qint32 limit)
{
    if (hMin > hMax) std::swap(hMin, hMax);
    if (vMin > vMax) std::swap(vMin, vMax);
    // Indices stay doubles until they are checked, as NaN would slip through the limit comparison
    // and a huge value would not fit an integer. A sheet merely touched at the upper edge counts:
    // 2000 to 5000 at width 2500 gives columns 0 to 2.
    const double c0 = std::floor((hMin - series.HOrigin) / series.SheetWidth);
    const double c1 = std::floor((hMax - series.HOrigin) / series.SheetWidth);
    const double r0 = std::floor((vMin - series.VOrigin) / series.SheetHeight);
    const double r1 = std::floor((vMax - series.VOrigin) / series.SheetHeight);
    if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(r0) || !std::isfinite(r1)
        || (c1 - c0 + 1) * (r1 - r0 + 1) > limit)
        return {};
    QList<TMapSheet> sheets;
    for (double r = r0; r <= r1; ++r)
        for (double c = c0; c <= c1; ++c)
            sheets << MapSheetAt(series, series.HOrigin + (c + 0.5) * series.SheetWidth,
                                 series.VOrigin + (r + 0.5) * series.SheetHeight);
    return sheets;
}
