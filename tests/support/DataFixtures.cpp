/*
 * Writes small geodata sets for tests, mostly through GDAL's drivers, and returns the path of what
 * it wrote. The builder's methods share the helpers that create a dataset, add fields and add
 * features; a failed check throws, and closing the dataset completes the file. THttpTimeout
 * changes a GDAL option for as long as it lives. The DamagedData functions work in sequence: a
 * GeoPackage is filled with rows carrying searchable marks, the page holding a chosen mark is
 * overwritten, and a plain read then tells how many rows came out before the failure.
 */
#include "support/DataFixtures.h"
#include "outside/uOgrSource.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <stdexcept>
#include <vector>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

namespace {

// Throws rather than returning a status, so a test stops at the step that failed. The message
// joins the given label with the last error text GDAL holds.
void Check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test data: ") + what + ": " + CPLGetLastErrorMsg());
}

// Zero width, height and bands with an unknown cell type ask the driver for a vector dataset. The
// caller owns the result and must pass it to GDALClose, which writes out what is still buffered.
GDALDataset *CreateDataset(const char *driver, const QString &path)
{
    GDALAllRegister();
    GDALDriver *d = GetGDALDriverManager()->GetDriverByName(driver);
    Check(d != nullptr, driver);
    GDALDataset *ds = d->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    Check(ds != nullptr, driver);
    return ds;
}

// EPSG defines 4326 with latitude first. The traditional order makes GDAL take x as longitude, so
// Praha can be given as (14.42, 50.09) without being swapped.
OGRSpatialReference Srs(int epsg)
{
    OGRSpatialReference srs;
    srs.importFromEPSG(epsg);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// A width or precision of 0 leaves the size unspecified, as for the GeoPackage's POP and DENSITY.
void AddField(OGRLayer *layer, const char *name, OGRFieldType type, int width = 0, int precision = 0)
{
    OGRFieldDefn f(name, type);
    f.SetWidth(width);
    f.SetPrecision(precision);
    Check(layer->CreateField(&f) == OGRERR_NONE, name);
}

// Takes ownership of the geometry, which the feature then frees, so callers pass a fresh heap
// object and don't keep it. The fill callback sets attributes before the feature is stored.
void AddFeature(OGRLayer *layer, OGRGeometry *geometry, const std::function<void(OGRFeature &)> &fill = {})
{
    OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
    f->SetGeometryDirectly(geometry);
    if (fill)
        fill(*f);
    const OGRErr err = layer->CreateFeature(f);
    // Destroyed before the check, so a throw for a rejected feature doesn't leak it or its
    // geometry.
    OGRFeature::DestroyFeature(f);
    Check(err == OGRERR_NONE, "feature");
}

OGRGeometry *Point(double x, double y)
{
    return new OGRPoint(x, y);
}

// Three points with the middle one offset: Line(600000, 1100000, 300, 200) runs through (600000,
// 1100000), (600300, 1100200) and (600600, 1100000). The end is back at the starting y, so dy
// shapes only the peak.
OGRGeometry *Line(double x, double y, double dx, double dy)
{
    auto *l = new OGRLineString;
    l->addPoint(x, y);
    l->addPoint(x + dx, y + dy);
    l->addPoint(x + 2 * dx, y);
    return l;
}

OGRGeometry *Square(double x, double y, double size)
{
    auto *ring = new OGRLinearRing;
    ring->addPoint(x, y);
    ring->addPoint(x + size, y);
    ring->addPoint(x + size, y + size);
    ring->addPoint(x, y + size);
    // A polygon's ring must be closed, so the first corner is repeated as the fifth point.
    ring->addPoint(x, y);
    auto *p = new OGRPolygon;
    // The polygon takes the ring over and frees it; the caller in turn owns the polygon.
    p->addRingDirectly(ring);
    return p;
}

// Three towns in WGS 84 with NAME and POP.
void WriteTowns(const char *driver, const QString &path)
{
    GDALDataset *ds = CreateDataset(driver, path);
    OGRSpatialReference srs = Srs(4326);
    OGRLayer *l = ds->CreateLayer("towns", &srs, wkbPoint, nullptr);
    Check(l != nullptr, "towns");
    AddField(l, "NAME", OFTString, 20);
    AddField(l, "POP", OFTInteger, 9);
    const struct {
        const char *name;
        double lon, lat;
        int pop;
    } towns[] = {{"Praha", 14.42, 50.09, 1300000}, {"Brno", 16.61, 49.20, 380000}, {"Ostrava", 18.29, 49.83, 290000}};
    for (const auto &t : towns)
        AddFeature(l, Point(t.lon, t.lat), [&](OGRFeature &f) {
            f.SetField("NAME", t.name);
            f.SetField("POP", t.pop);
        });
    GDALClose(ds);
}

} // namespace

TTestDataBuilder::TTestDataBuilder(const QString &folder) : FFolder(folder) {}

// Given a folder, the shapefile driver stores each layer as its own set of files there, so one
// dataset yields points, lines and areas. All three have the same fields and the same filling
// rule.
QString TTestDataBuilder::ShapeFolder()
{
    const QString dir = FFolder + QStringLiteral("/shp");
    QDir().mkpath(dir);
    GDALDataset *ds = CreateDataset("ESRI Shapefile", dir);
    OGRSpatialReference srs = Srs(5513);
    const auto layer = [&](const char *name, OGRwkbGeometryType type) {
        OGRLayer *l = ds->CreateLayer(name, &srs, type, nullptr);
        Check(l != nullptr, name);
        // With a width of 9 digits the column is read back as a 32-bit integer; a wider one would
        // come back as 64-bit.
        AddField(l, "_COLOR", OFTInteger, 9);
        AddField(l, "_SYMBOL", OFTInteger, 9);
        AddField(l, "_ANGLE", OFTReal, 12, 3);
        AddField(l, "NAME", OFTString, 20);
        AddField(l, "AREA", OFTReal, 12, 3);
        AddField(l, "CNT", OFTInteger, 9);
        return l;
    };
    // Returns a callback for row i. Row 0 gets the shared constants kFirstArea and kFirstCount;
    // for i = 2 the values are _COLOR 765, _SYMBOL 102, _ANGLE 30, NAME "Item 3", AREA 201 and CNT
    // 2.
    const auto fill = [](int i) {
        return [i](OGRFeature &f) {
            f.SetField("_COLOR", 0x0000FF * (i + 1));
            f.SetField("_SYMBOL", 100 + i);
            f.SetField("_ANGLE", 15.0 * i);
            f.SetField("NAME", QStringLiteral("Item %1").arg(i + 1).toUtf8().constData());
            f.SetField("AREA", i == 0 ? kFirstArea : 100.5 * i);
            f.SetField("CNT", i == 0 ? kFirstCount : i);
        };
    };
    OGRLayer *points = layer("points", wkbPoint);
    for (int i = 0; i < kShapePoints; ++i)
        AddFeature(points, Point(600000 + 1000 * i, 1100000 + 500 * i), fill(i));
    OGRLayer *lines = layer("lines", wkbLineString);
    for (int i = 0; i < kShapeLines; ++i)
        AddFeature(lines, Line(600000 + 2000 * i, 1100000, 300, 200), fill(i));
    OGRLayer *areas = layer("areas", wkbPolygon);
    for (int i = 0; i < kShapeAreas; ++i)
        AddFeature(areas, Square(600000 + 1000 * i, 1101000, 400), fill(i));
    // The files are complete only after this, so the folder is returned once the dataset is
    // closed.
    GDALClose(ds);
    return dir;
}

// Two layers of different geometry types in one file, with 64-bit integer, real and date columns
// beside the text.
QString TTestDataBuilder::GeoPackage()
{
    const QString path = FFolder + QStringLiteral("/data.gpkg");
    GDALDataset *ds = CreateDataset("GPKG", path);
    OGRSpatialReference srs = Srs(4326);
    OGRLayer *towns = ds->CreateLayer("towns", &srs, wkbPoint, nullptr);
    Check(towns != nullptr, "towns");
    AddField(towns, "NAME", OFTString, 20);
    AddField(towns, "POP", OFTInteger64);
    AddField(towns, "DENSITY", OFTReal);
    AddField(towns, "FOUNDED", OFTDate);
    for (int i = 0; i < 3; ++i)
        AddFeature(towns, Point(14.4 + i, 50.0 - 0.3 * i), [i](OGRFeature &f) {
            f.SetField("NAME", i == 0 ? "Praha" : i == 1 ? "Jihlava" : "Brno");
            // The cast selects the 64-bit setter that matches the column; the rows get 3000000,
            // 2000000 and 1000000.
            f.SetField("POP", GIntBig(1000000) * (3 - i));
            // DENSITY is 2.5 and 5 in the first two rows and an explicit null in the third, so a
            // reader meets both cases in one column.
            if (i < 2)
                f.SetField("DENSITY", 2.5 * (i + 1));
            else
                f.SetFieldNull(f.GetFieldIndex("DENSITY"));
            f.SetField("FOUNDED", 1200 + i, 1, 1);
        });
    OGRLayer *rivers = ds->CreateLayer("rivers", &srs, wkbLineString, nullptr);
    Check(rivers != nullptr, "rivers");
    AddField(rivers, "NAME", OFTString, 30);
    for (int i = 0; i < 2; ++i)
        AddFeature(rivers, Line(14.0 + i, 49.5, 0.2, 0.1),
                   [i](OGRFeature &f) { f.SetField("NAME", i == 0 ? "Vltava" : "Svratka"); });
    GDALClose(ds);
    return path;
}

QString TTestDataBuilder::Dxf()
{
    const QString path = FFolder + QStringLiteral("/drawing.dxf");
    GDALDataset *ds = CreateDataset("DXF", path);
    // The unknown geometry type lets one layer take a point, a line and an area; no coordinate
    // system is passed.
    OGRLayer *l = ds->CreateLayer("entities", nullptr, wkbUnknown, nullptr);
    Check(l != nullptr, "entities");
    // The style string steers what the DXF driver writes: a point with a LABEL becomes a text
    // entity, here red, turned by 30 degrees and 2 ground units high.
    AddFeature(l, Point(600100, 1100100), [](OGRFeature &f) {
        f.SetField("Layer", "popis");
        f.SetField("Text", "Praha");
        f.SetStyleString("LABEL(f:\"Arial\",t:\"Praha\",a:30,s:2g,c:#ff0000)");
    });
    AddFeature(l, Line(600000, 1100000, 50, 50), [](OGRFeature &f) {
        f.SetField("Layer", "roads");
        f.SetStyleString("PEN(c:#00ff00)");
    });
    // The BRUSH style makes the area a filled hatch rather than an outline.
    AddFeature(l, Square(600200, 1100200, 20), [](OGRFeature &f) {
        f.SetField("Layer", "parcels");
        f.SetStyleString("BRUSH(fc:#0000ff)");
    });
    GDALClose(ds);
    return path;
}

QString TTestDataBuilder::Dgn()
{
    const QString path = FFolder + QStringLiteral("/drawing.dgn");
    GDALDataset *ds = CreateDataset("DGN", path);
    OGRLayer *l = ds->CreateLayer("elements", nullptr, wkbUnknown, nullptr);
    Check(l != nullptr, "elements");
    AddFeature(l, Point(600100, 1100100), [](OGRFeature &f) {
        f.SetField("Level", 5);
        f.SetField("Text", "Brno");
        f.SetStyleString("LABEL(t:\"Brno\",a:45,s:2g,c:#ff0000)");
    });
    // Carries no style string, unlike the label before it, so this element has just its level set.
    AddFeature(l, Line(600000, 1100000, 50, 50), [](OGRFeature &f) { f.SetField("Level", 3); });
    GDALClose(ds);
    return path;
}

QString TTestDataBuilder::MapInfoFolder()
{
    const QString dir = FFolder + QStringLiteral("/mapinfo");
    QDir().mkpath(dir);
    WriteTowns("MapInfo File", dir + QStringLiteral("/towns.tab"));
    return dir;
}

QString TTestDataBuilder::Gml()
{
    const QString path = FFolder + QStringLiteral("/towns.gml");
    WriteTowns("GML", path);
    return path;
}

QString TTestDataBuilder::GeoJson()
{
    const QString path = FFolder + QStringLiteral("/towns.geojson");
    WriteTowns("GeoJSON", path);
    return path;
}

// Written as plain text without GDAL, so X and Y are ordinary columns and no coordinate system is
// stored. The file is closed when f goes out of scope at the return.
QString TTestDataBuilder::Csv()
{
    const QString path = FFolder + QStringLiteral("/towns.csv");
    QFile f(path);
    Check(f.open(QIODevice::WriteOnly), "csv");
    f.write("NAME,X,Y\nPraha,14.42,50.09\nBrno,16.61,49.20\nOstrava,18.29,49.83\n");
    return path;
}

QString TTestDataBuilder::GeoTiff(const QString &name)
{
    GDALAllRegister();
    const QString path = FFolder + QLatin1Char('/') + name;
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    Check(driver != nullptr, "GTiff");
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 20, 10, 1, GDT_Byte, nullptr);
    Check(ds != nullptr, "GTiff");
    // In GDAL's order: left edge, cell width, row shift, top edge, column shift, cell height. The
    // height is negative because rows run downwards, so 20 by 10 cells of 2 units span x from
    // -600000 to -599960 and y from -1100000 to -1100020.
    double transform[6] = {-600000, 2, 0, -1100000, 0, -2};
    ds->SetGeoTransform(transform);
    OGRSpatialReference srs = Srs(5513);
    ds->SetSpatialRef(&srs);
    GDALClose(ds);
    return path;
}

QString TTestDataBuilder::TruncatedGeoTiff(const QString &name)
{
    GDALAllRegister();
    const QString path = FFolder + QLatin1Char('/') + name;
    // Written through a copy, so that the file's directory comes before its strips.
    GDALDriver *mem = GetGDALDriverManager()->GetDriverByName("MEM");
    // MEM holds the source raster, since CreateCopy needs a finished dataset to copy from.
    GDALDriver *tiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    Check(mem && tiff, "GTiff");
    GDALDataset *source = mem->Create("", 256, 256, 1, GDT_Byte, nullptr);
    Check(source != nullptr, "MEM");
    std::vector<GByte> cells(256 * 256);
    // Gives neighbouring cells different values that fit a byte: 0, 31, 62 and so on up to 248,
    // then 28, because 9 * 31 = 279 and 279 - 251 = 28.
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = GByte(i * 31 % 251);
    Check(source->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 256, 256, cells.data(), 256, 256, GDT_Byte, 0, 0)
              == CE_None,
          "MEM");
    double transform[6] = {-600000, 1, 0, -1100000, 0, -1};
    source->SetGeoTransform(transform);
    // Strips of 16 rows hold 16 * 256 = 4096 bytes, so the image has 16 of them and a cut can cost
    // some while others stay whole. The null ends the option list.
    char *options[] = {const_cast<char *>("BLOCKYSIZE=16"), nullptr};
    GDALDataset *copy = tiff->CreateCopy(path.toUtf8().constData(), source, FALSE, options, nullptr, nullptr);
    Check(copy != nullptr, "GTiff");
    // Closed before the file is reopened below, because the size to cut from is right only once
    // GDAL has written everything.
    GDALClose(copy);
    GDALClose(source);
    QFile file(path);
    // With the strips at the end of the file, 10000 bytes take the last two (8192) and 1808 bytes
    // of the one before. The directory at the front survives, so the file still opens and fails
    // only when the lower rows are read.
    Check(file.open(QIODevice::ReadWrite) && file.resize(file.size() - 10000), "cut");
    return path;
}

// Starts from the plain raster and replaces its georeference in update mode, leaving size and
// coordinate system as GeoTiff made them.
QString TTestDataBuilder::RotatedGeoTiff(const QString &name)
{
    const QString path = GeoTiff(name);
    GDALDataset *ds = GDALDataset::Open(path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_UPDATE);
    Check(ds != nullptr, "GTiff");
    // 2-unit cells turned by 30 degrees.
    double transform[6] = {-600000, 1.7320508, -1, -1100000, -1, -1.7320508};
    // One column moves by (1.7320508, -1) and one row by (-1, -1.7320508). Both steps are 2 long,
    // as 2 * cos 30 = 1.7320508 and 2 * sin 30 = 1, and they are at right angles, so the cells
    // stay square.
    ds->SetGeoTransform(transform);
    GDALClose(ds);
    return path;
}

THttpTimeout::THttpTimeout(int seconds)
{
    InitGdal();
    const char *old = CPLGetConfigOption("GDAL_HTTP_TIMEOUT", nullptr);
    // Copied because GDAL's pointer may not outlive the change of the option below. A null array
    // records that no value was set, which differs from an empty one.
    FOld = old ? QByteArray(old) : QByteArray();
    CPLSetConfigOption("GDAL_HTTP_TIMEOUT", QByteArray::number(seconds).constData());
}

// Passing null removes the option again, so an unset timeout returns to being unset. Objects that
// overlap must end in reverse order, or an older value is put back too late.
THttpTimeout::~THttpTimeout()
{
    CPLSetConfigOption("GDAL_HTTP_TIMEOUT", FOld.isNull() ? nullptr : FOld.constData());
}

// ---------------------------------------------------------------------------------------------------------------

namespace DamagedData {

// Row 42 gives "ROW-00042". Up to 99999 the marks have equal length, so none is the beginning of
// another and a byte search finds the right row.
QByteArray RowMark(int n)
{
    return QByteArray("ROW-") + QByteArray::number(n).rightJustified(5, '0');
}

// Numbers the new rows on from the present row count, so repeated calls keep the marks distinct as
// long as no rows were deleted. The table may hold lines; for any other type, points are written.
void AppendRows(const QString &gpkg, const QString &table, const QString &column, int count)
{
    GDALAllRegister();
    GDALDataset *ds = GDALDataset::FromHandle(
        GDALOpenEx(gpkg.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr));
    Check(ds != nullptr, "damaged data: open");
    OGRLayer *layer = ds->GetLayerByName(table.toUtf8().constData());
    Check(layer != nullptr, "damaged data: table");
    const int first = int(layer->GetFeatureCount(TRUE));
    // Flattening drops the Z and M variants, so a 3D line layer counts as lines too.
    const bool lines = wkbFlatten(layer->GetGeomType()) == wkbLineString;
    // One transaction spans the whole batch; committing each row separately would be far slower in
    // SQLite.
    ds->StartTransaction();
    for (int i = first; i < first + count; ++i) {
        // Lays rows out on a grid, 50 to a line and 20 units apart: i = 123 lands at h = 600460
        // and v = 1100040.
        const double h = 600000 + (i % 50) * 20, v = 1100000 + (i / 50) * 20;
        OGRFeature f(layer->GetLayerDefn());
        f.SetField(column.toUtf8().constData(), RowMark(i).constData());
        if (lines) {
            OGRLineString line;
            // A zigzag of 40 points takes 640 bytes of coordinates per row, so the table soon
            // spreads over many pages and damage to one page leaves rows elsewhere intact.
            for (int k = 0; k < 40; ++k)
                line.addPoint(h + k * 0.25, v + (k % 2) * 0.5);
            // SetGeometry stores a copy, so the line on the stack may go out of scope.
            f.SetGeometry(&line);
        } else {
            OGRPoint point(h, v);
            f.SetGeometry(&point);
        }
        Check(layer->CreateFeature(&f) == OGRERR_NONE, "damaged data: row");
    }
    ds->CommitTransaction();
    GDALClose(ds);
}

// Creates the table, closes the file and lets AppendRows reopen it for the rows. With storedCount
// false the file ends up without GDAL's saved row count.
QString WritePagedGeoPackage(const QString &folder, const QString &name, int count, bool storedCount)
{
    const QString path = folder + QLatin1Char('/') + name;
    GDALDataset *ds = CreateDataset("GPKG", path);
    OGRSpatialReference srs = Srs(5513);
    OGRLayer *roads = ds->CreateLayer("roads", &srs, wkbLineString, nullptr);
    Check(roads != nullptr, "roads");
    AddField(roads, "NAME", OFTString, 20);
    GDALClose(ds);
    AppendRows(path, QStringLiteral("roads"), QStringLiteral("NAME"), count);
    if (!storedCount) {
        ds = GDALDataset::FromHandle(
            GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr));
        Check(ds != nullptr, "roads: count");
        // GDAL keeps each table's row count in gpkg_ogr_contents. It is emptied after the rows are
        // in, since adding rows maintains that count.
        ds->ExecuteSQL("DELETE FROM gpkg_ogr_contents", nullptr, nullptr);
        GDALClose(ds);
    }
    return path;
}

// Needs the file closed by GDAL, as it edits the bytes directly. Returns false, with nothing
// written, if the file can't be opened, isn't SQLite, lacks the mark or has it in the first page.
bool DamageRowPage(const QString &gpkg, int n)
{
    QFile file(gpkg);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 100 || !bytes.startsWith("SQLite format 3"))
        return false;
    // The page size: two bytes at 16 (1 for 65536).
    qint64 pageSize = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
    // The size is stored high byte first: 0x10 0x00 gives 4096. 65536 doesn't fit two bytes, so
    // the format stores 1 for it.
    if (pageSize == 1)
        pageSize = 65536;
    const qsizetype at = bytes.indexOf(RowMark(n));
    // The first page holds the database header and the schema's root; damaging it would stop the
    // file from opening instead of failing at a row.
    if (at < 0 || at / pageSize == 0)
        return false;
    // The b-tree page's header: its kind, first free block, cell count and content start.
    file.seek(at / pageSize * pageSize);
    // 0xFF is no valid page kind, so SQLite reports corruption on reaching this page. With
    // 4096-byte pages, a mark at offset 50000 lies in the page starting at 12 * 4096 = 49152.
    file.write(QByteArray(8, char(0xFF)));
    return true;
}

// Reads the table in GDAL's own order and counts the rows delivered before the end or the first
// error. An empty Failure means the read reached the end.
TPlainRead ReadUntilFailure(const QString &gpkg, const QString &table)
{
    GDALAllRegister();
    TPlainRead read;
    // Keeps expected errors off stderr; GDAL still records the last error, which the loop relies
    // on. The matching pop comes after the dataset is closed, so errors from closing are silenced
    // too.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDataset *ds = GDALDataset::FromHandle(
        GDALOpenEx(gpkg.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    // A file that won't open and a missing table take the same path, to the "cannot be opened"
    // result.
    if (OGRLayer *layer = ds ? ds->GetLayerByName(table.toUtf8().constData()) : nullptr) {
        for (;;) {
            // GetNextFeature returns null both at the end and on failure, so the error state must
            // tell them apart. Clearing it before each call keeps an earlier error from passing
            // for this one's.
            CPLErrorReset();
            OGRFeature *f = layer->GetNextFeature();
            if (!f) {
                if (CPLGetLastErrorType() >= CE_Failure)
                    read.Failure = QString::fromUtf8(CPLGetLastErrorMsg());
                break;
            }
            ++read.Read;
            OGRFeature::DestroyFeature(f);
        }
    } else {
        read.Failure = QStringLiteral("cannot be opened");
    }
    if (ds)
        GDALClose(ds);
    CPLPopErrorHandler();
    return read;
}

} // namespace DamagedData
