// The sheet divisions of the national map series the map-sheet entries draw. Each series at each scale divides
// its system into a regular grid of sheets from an origin; a sheet is named by its column and row in that grid.
//   - "JTSK" 1:50 000 .. 1:500: the S-JTSK division (1:50 000 sheets of 25 x 20 km, split 10 x 10 into the
//     1:5 000 sheets of 2.5 x 2 km, those into 2 x 2 of 1:2 000, 4 x 4 of 1:1 000, 8 x 8 of 1:500);
//   - "Cadastral2500": sheets of 1 250 x 1 000 m in S-JTSK; "Cadastral" 1:2 880: the stable cadastre's sheets of
//     1 000 x 800 fathoms (1 896.48 x 1 517.19 m), laid on S-JTSK;
//   - "JTSK_LHP" 1:10 000 (5 x 4 km) and "JTSK_OPRL" 1:25 000 (12.5 x 10 km) in S-JTSK;
//   - "Base" and "Gauss": the geographic division of the international 1:1 000 000 map (4 x 6 degrees; 1:200 000
//     40' x 1 degree; 1:100 000 20' x 30'; 1:50 000 10' x 15'; 1:25 000 5' x 7.5'; 1:10 000 2.5' x 3.75').
#pragma once

#include <QList>
#include <QString>

struct TMapSheetSeries {
    QString Series; // "Base", "JTSK", ...
    QString Subtype; // "G", "S", "H" for cadastral series, else empty
    qint32 Scale = 0;
    qint32 CsID = 0;
    double SheetWidth = 0; // horizontal size of a sheet in system units
    double SheetHeight = 0; // vertical size
    double HOrigin = 0, VOrigin = 0;
    bool Approximated = false; // the division is laid on a system other than its own
};

struct TMapSheet {
    QString Name;
    double HMin = 0, VMin = 0, HMax = 0, VMax = 0;
};

// Every series and scale offered.
const QList<TMapSheetSeries> &MapSheetSeriesTable();
// The division of a series (compared without regard to case) at a scale; null when there is none. The subtype
// does not change the division.
const TMapSheetSeries *FindMapSheetSeries(const QString &series, qint32 scale);
// The sheet of the division holding a point.
TMapSheet MapSheetAt(const TMapSheetSeries &series, double h, double v);
// The sheets meeting a rectangle (at most limit; empty when more would be needed).
QList<TMapSheet> MapSheetsIn(const TMapSheetSeries &series, double hMin, double vMin, double hMax, double vMax,
                             qint32 limit = 10000);
