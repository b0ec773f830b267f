// Small data sources written with GDAL into a folder of the test: shapefiles, a GeoPackage, drawings (DXF, DGN 7),
// a MapInfo folder, GML, GeoJSON and CSV. Projected data is in S-JTSK with positive westing (H, x) and southing
// (V, y), written as EPSG:5513; geographic data in WGS 84 (longitude, latitude).
#pragma once

#include <QByteArray>
#include <QString>

class TTestDataBuilder {
public:
    // Writes into folder (which must exist).
    explicit TTestDataBuilder(const QString &folder);

    // A folder "shp" with "points.shp" (3 points), "lines.shp" (2 lines) and "areas.shp" (4 areas); each has the
    // columns "_COLOR" N(9,0), "_SYMBOL" N(9,0), "_ANGLE" N(12,3), NAME C(20), AREA N(12,3), CNT N(9,0).
    QString ShapeFolder();
    static constexpr int kShapePoints = 3, kShapeLines = 2, kShapeAreas = 4;

    // "data.gpkg" with the tables "towns" (points, 3; NAME, POP 64-bit, DENSITY real, NULL in the third town,
    // FOUNDED date) and "rivers" (lines, 2), both in WGS 84.
    QString GeoPackage();
    // "drawing.dxf": a TEXT "Praha" (angle 30, red) on the layer "popis", a line on "roads" and a closed area on
    // "parcels".
    QString Dxf();
    // "drawing.dgn" (version 7): a text "Brno" on level 5 and a line on level 3.
    QString Dgn();
    // A folder "mapinfo" with "towns.tab" (points, 3) in WGS 84.
    QString MapInfoFolder();
    // "towns.gml", "towns.geojson" (points, 3, WGS 84) and "towns.csv" (3 rows with X and Y columns).
    QString Gml();
    QString GeoJson();
    QString Csv();

    // A GeoTIFF of that name, 20 x 10 cells of 2 units, one byte band, georeferenced in S-JTSK near the
    // shapefiles' data.
    QString GeoTiff(const QString &name = QStringLiteral("ortho.tif"));
    // A damaged raster, a georeferenced GeoTIFF of 256 x 256 cells whose file ends in its last strips (GDAL still
    // opens it), and one whose georeference turns the image by 30 degrees.
    QString TruncatedGeoTiff(const QString &name = QStringLiteral("cut.tif"));
    QString RotatedGeoTiff(const QString &name = QStringLiteral("rotated.tif"));

    // The first area's values.
    static constexpr double kFirstArea = 1234.567;
    static constexpr int kFirstCount = 42;

private:
    QString FFolder;
};

// GeoPackages damaged part-way through a table: the table spans many pages of the file, and the page that holds one
// row in its middle has its header overwritten, so that SQLite reports the file "database disk image is malformed"
// when a read reaches that page (and not before: the rows before it read as they were written).
namespace DamagedData {
// The text value of row n ("ROW-00042"): what finds its page in the file.
QByteArray RowMark(int n);
// Appends count features to a table of a GeoPackage, numbered on from the table's rows (column: a text column that
// takes RowMark of the row; each a point, or a line of 40 vertices for a line table, from the row's number).
void AppendRows(const QString &gpkg, const QString &table, const QString &column, int count);
// "<folder>/<name>" holding the table "roads" (lines, count rows in the column "NAME" as AppendRows writes them)
// with its row count stored in the file (a count reads no rows) or not (a count reads them all).
QString WritePagedGeoPackage(const QString &folder, const QString &name, int count, bool storedCount);
// Damages the page that holds row n of a GeoPackage (its text as AppendRows wrote it); false when no page holds it.
bool DamageRowPage(const QString &gpkg, int n);
// What plain GDAL reads of the table before a read fails, and the failure's message ("" when none failed).
struct TPlainRead {
    int Read = 0;
    QString Failure;
};
TPlainRead ReadUntilFailure(const QString &gpkg, const QString &table);
} // namespace DamagedData

// While it lives, an HTTP request of GDAL's client (WMS capabilities and maps, WFS) gives up after seconds: the
// GDAL_HTTP_TIMEOUT setting the program reads (30 by default), set after the program's own start-up of GDAL so that
// this value is the one in force. The value before comes back at the end.
class THttpTimeout {
public:
    explicit THttpTimeout(int seconds);
    ~THttpTimeout();
    THttpTimeout(const THttpTimeout &) = delete;
    THttpTimeout &operator=(const THttpTimeout &) = delete;

private:
    QByteArray FOld;
};
