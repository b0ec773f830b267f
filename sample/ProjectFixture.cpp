/*
 * Builds a small map project on disk: GDAL and the block functions write the layers, then a DOM
 * document describes them as data entries, windows, legends and transfers. The extent methods
 * serve both halves, placing features and setting the windows' viewports. FOtherSystems must hold
 * the same value through both halves, since it decides whether the extra layers are written and
 * whether the project refers to them. Arranged affects only the project file, where it tiles and
 * scales the windows. Database and table names link the data tree, the data list and the legends,
 * so these have to agree.
 */
#include "sample/ProjectFixture.h"

#include "outside/uMirOcxIntf.h"

#include "outside/uMirelBlock.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

namespace {

// Turns a failed step into an exception whose text joins the step's name and GDAL's last error,
// for instance "project data: areas: " and GDAL's message. Callers pass the condition for success,
// not for failure.
void Check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("project data: ") + what + ": " + CPLGetLastErrorMsg());
}

// The fixture hands over H (about 600000) as x and V (about 1101000) as y. The mapping strategy is
// set explicitly because GDAL 3 otherwise follows the axis order defined by the authority.
OGRSpatialReference Sjtsk()
{
    OGRSpatialReference srs;
    srs.importFromEPSG(5513);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// Creates a dataset with no raster size and no bands, the form GDAL expects for vector data. The
// caller owns the result and ends it with GDALClose, which also writes out what is still buffered.
GDALDataset *CreateVector(const char *driver, const QString &path)
{
    GDALAllRegister();
    GDALDriver *d = GetGDALDriverManager()->GetDriverByName(driver);
    Check(d != nullptr, driver);
    GDALDataset *ds = d->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    Check(ds != nullptr, driver);
    return ds;
}

// A width of 0 leaves the field without a set width. The field has to be added before the first
// feature is made from the layer's definition.
void AddField(OGRLayer *layer, const char *name, OGRFieldType type, int width = 0)
{
    OGRFieldDefn f(name, type);
    f.SetWidth(width);
    Check(layer->CreateField(&f) == OGRERR_NONE, name);
}

// The ring repeats its first corner as a fifth point, since a polygon's ring must be closed. The
// polygon takes over the ring, and the caller takes over the polygon; here it passes on to a
// feature through SetGeometryDirectly.
OGRGeometry *Box(const QRectF &r)
{
    auto *ring = new OGRLinearRing;
    ring->addPoint(r.left(), r.top());
    ring->addPoint(r.right(), r.top());
    ring->addPoint(r.right(), r.bottom());
    ring->addPoint(r.left(), r.bottom());
    ring->addPoint(r.left(), r.top());
    auto *p = new OGRPolygon;
    p->addRingDirectly(ring);
    return p;
}

// The side of the grid the areas of a large count are laid out in.
int GridSide(int count)
{
    // Finds the smallest square that holds the count: 4 gives 2, 5 gives 3 and 10 gives 4. The
    // result is at least 1, even for a count of 0, so it can be divided by.
    int side = 1;
    while (side * side < count)
        ++side;
    return side;
}

} // namespace

// The folder is created here with its missing parents, but no data is written until Build.
TProjectFixture::TProjectFixture(const QString &Folder, int AreaCount, bool OtherSystems)
    : FFolder(Folder), FAreaCount(AreaCount), FOtherSystems(OtherSystems)
{
    QDir().mkpath(FFolder);
}

// Four areas keep to the plain boxes of AreaBox rather than the grid, and the extra systems are
// switched on, so the third window exists for its place in the arranged column.
TProjectFixture TProjectFixture::Sample(const QString &Folder)
{
    TProjectFixture sample(Folder, 4, true);
    sample.Arranged = true;
    return sample;
}

QRect TProjectFixture::SampleFrame(int WindowID)
{
    // One column of rows, each map window as high as its data needs at the column's width: the overview, the
    // detail map, the systems map, then the attribute window (a few rows of a table) in what is left.
    const int w = kSampleClientWidth, h = kSampleClientHeight;
    const int overview = 175, detail = 185, systems = 235;
    switch (WindowID) {
    case FirstWindowID: return QRect(0, 0, w, overview);
    case SecondWindowID: return QRect(0, overview, w, detail);
    case ThirdWindowID: return QRect(0, overview + detail, w, systems);
    // Any other ID lands here, including the 0 that WriteProject passes for the attribute window.
    // The row starts at 175 + 185 + 235 = 595, so kSampleClientHeight must be greater than that
    // for it to have a height.
    default: return QRect(0, overview + detail + systems, w, h - overview - detail - systems);
    }
}

// Gives the part of the map a window shows when the project is arranged. WriteProject adds its
// margin to this afterwards.
QRectF TProjectFixture::WindowData(int WindowID) const
{
    switch (WindowID) {
    case SecondWindowID: // areas, roads and labels
        // The labels lie on a single V, so their rectangle gets a height of 1 in place of 0.
        return AreasExtent().united(RoadsExtent()).united(QRectF(kLabelH[0], kLabelV, kLabelH[1] - kLabelH[0], 1));
    case ThirdWindowID:
        // The boxes of other systems as they land in the window's: the WGS 84 boxes and the UTM raster reach beyond
        // their nominal boxes once turned into S-JTSK.
        return AreasExtent().united(AreasExtent().translated(0, kShift84)).united(UtmBox()).adjusted(-100, -150, 150, 400);
    // The first window uses this branch, which is why WriteProject can pass UnionExtent for it
    // directly whether the windows are arranged or not.
    default: return UnionExtent();
    }
}

// The data comes first: if a layer fails, the exception leaves before the project file is touched.
void TProjectFixture::Build()
{
    WriteData();
    WriteProject();
}

// The boxes stand in a row along H, 400 wide with gaps of 600: index 0 covers 600000 to 600400 and
// index 3 covers 603000 to 603400, both from V 1101000 to 1101400.
QRectF TProjectFixture::AreaBox(int Index)
{
    return QRectF(600000 + 1000 * Index, 1101000, 400, 400);
}

QRectF TProjectFixture::AreasExtent() const
{
    // Up to four areas the extent is the union of their boxes, and with no areas it stays a null
    // rectangle. Four of them give 600000 to 603400, the same 3400 by 400 as the fixed band below,
    // so the view doesn't jump between the two branches.
    if (FAreaCount <= 4) {
        QRectF r;
        for (int i = 0; i < FAreaCount; ++i)
            r = r.isNull() ? AreaBox(i) : r.united(AreaBox(i));
        return r;
    }
    return QRectF(600000, 1101000, 3400, 400); // the grid fills the band of the four areas
}

// The H range repeats the end points of the lines in WriteData, 600000 and 603400, and has to
// change with them. kRoadV[1] serves as the lower V, so the height is positive when kRoadV[0] is
// the greater.
QRectF TProjectFixture::RoadsExtent()
{
    return QRectF(600000, kRoadV[1], 3400, kRoadV[0] - kRoadV[1]);
}

QRectF TProjectFixture::RasterExtent()
{
    return QRectF(604000, 1100000, 1000, 500); // 100 x 50 cells of 10 m
}

QRectF TProjectFixture::TextsExtent()
{
    return QRectF(kLabelH[0], kLabelV, kLabelH[1] - kLabelH[0], 0);
}

// The raster ends at H 605000, beyond the areas and roads that end by 603400, so it is what
// stretches this view to the right.
QRectF TProjectFixture::UnionExtent() const
{
    return AreasExtent().united(RoadsExtent()).united(RasterExtent()).united(QRectF(kLabelH[0], kLabelV, 1, 1));
}

// Each source has a block of its own that ends by closing its dataset or writing its features, so
// the files are complete before the next source starts.
void TProjectFixture::WriteData()
{
    // Areas: the first four as AreaBox gives them; a larger count fills the same band with a grid of squares.
    QDir().mkpath(ShapeFolder());
    {
        // The path is a folder: the Shapefile driver treats it as the dataset and makes a set of
        // files in it for the layer.
        GDALDataset *ds = CreateVector("ESRI Shapefile", ShapeFolder());
        OGRSpatialReference srs = Sjtsk();
        OGRLayer *l = ds->CreateLayer("areas", &srs, wkbPolygon, nullptr);
        Check(l != nullptr, "areas");
        // With a width of 9 the DBF column still reads back as a 32-bit integer; from 10 digits
        // GDAL would take it as a 64-bit one.
        AddField(l, "_COLOR", OFTInteger, 9);
        AddField(l, "NAME", OFTString, 20);
        AddField(l, "CNT", OFTInteger, 9);
        // One transaction for many areas (a driver without them writes directly).
        const bool transaction = l->StartTransaction() == OGRERR_NONE;
        const int side = GridSide(FAreaCount);
        const QRectF band = AreasExtent();
        for (int i = 0; i < FAreaCount; ++i) {
            QRectF box = AreaBox(i);
            if (FAreaCount > 4) {
                // Ten areas give a side of 4 and cells of 850 by 100. Index 5 is then column 1,
                // row 1, with its corner at 600850, 1101100 and a size of 680 by 80; the factor
                // 0.8 leaves a gap between neighbours.
                const double w = band.width() / side, h = band.height() / side;
                box = QRectF(band.left() + (i % side) * w, band.top() + (i / side) * h, w * 0.8, h * 0.8);
            }
            OGRFeature *f = OGRFeature::CreateFeature(l->GetLayerDefn());
            // The feature takes over the polygon, so destroying the feature below frees both.
            f->SetGeometryDirectly(Box(box));
            // The values run 1, 2, 3, 4 and start again, so the fifth area has 1. The transfer
            // table in WriteProject has entries for just these four and must grow if the range
            // does.
            f->SetField("_COLOR", 1 + i % 4);
            f->SetField("NAME", QStringLiteral("Area %1").arg(i + 1).toUtf8().constData());
            f->SetField("CNT", i + 1);
            // The result is kept and the feature destroyed before the check, so an exception
            // doesn't leave the feature behind.
            const OGRErr err = l->CreateFeature(f);
            OGRFeature::DestroyFeature(f);
            Check(err == OGRERR_NONE, "area");
        }
        // A commit belongs only to a transaction that really started; a driver that refused it has
        // already written the features directly.
        if (transaction)
            Check(l->CommitTransaction() == OGRERR_NONE, "areas");
        GDALClose(ds);
    }
    // Roads: two lines across the areas' band.
    {
        // The GPKG driver doesn't create a dataset over an existing file, so one from an earlier
        // run is removed first.
        QFile::remove(GeoPackage());
        GDALDataset *ds = CreateVector("GPKG", GeoPackage());
        OGRSpatialReference srs = Sjtsk();
        OGRLayer *l = ds->CreateLayer("roads", &srs, wkbLineString, nullptr);
        Check(l != nullptr, "roads");
        AddField(l, "NAME", OFTString, 30);
        for (int i = 0; i < 2; ++i) {
            auto *line = new OGRLineString;
            line->addPoint(600000, kRoadV[i]);
            line->addPoint(603400, kRoadV[i]);
            OGRFeature *f = OGRFeature::CreateFeature(l->GetLayerDefn());
            f->SetGeometryDirectly(line);
            f->SetField("NAME", i == 0 ? "North road" : "South road");
            const OGRErr err = l->CreateFeature(f);
            OGRFeature::DestroyFeature(f);
            Check(err == OGRERR_NONE, "road");
        }
        GDALClose(ds);
    }
    // Raster: RGB, the left half kRasterColor, the right half kTransparentColor, with overviews.
    {
        GDALAllRegister();
        GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("GTiff");
        Check(drv != nullptr, "GTiff");
        const QRectF r = RasterExtent();
        const int w = 100, h = 50;
        GDALDataset *ds = drv->Create(Raster().toUtf8().constData(), w, h, 3, GDT_Byte, nullptr);
        Check(ds != nullptr, "photo.tif");
        // The origin is the corner with the greatest V, 1100500, and the row step is negative:
        // -500 / 50 = -10. Row 0 thus covers V 1100490 to 1100500, and column 0 covers H 604000 to
        // 604010. The zeros mean no rotation.
        double gt[6] = {r.left(), r.width() / w, 0, r.bottom(), 0, -r.height() / h};
        ds->SetGeoTransform(gt);
        OGRSpatialReference srs = Sjtsk();
        ds->SetSpatialRef(&srs);
        // Band 0 takes the lowest byte, so red is in the low byte of a colour: 0xFF8040 gives 0x40
        // for red, 0x80 for green and 0xFF for blue.
        const auto component = [](unsigned color, int band) { return GByte((color >> (8 * band)) & 0xFF); };
        for (int band = 0; band < 3; ++band) {
            // One band at a time is filled row by row, with columns 0 to 49 in the first colour
            // and 50 to 99 in the second.
            std::vector<GByte> cells(size_t(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    cells[size_t(y) * w + x] = component(x < w / 2 ? kRasterColor : kTransparentColor, band);
            // GDAL counts bands from 1, hence the + 1. The two zeros at the end say that the cells
            // lie in the buffer without gaps.
            Check(ds->GetRasterBand(band + 1)->RasterIO(GF_Write, 0, 0, w, h, cells.data(), w, h, GDT_Byte, 0, 0) ==
                      CE_None,
                  "raster cells");
        }
        // The overviews are a half and a quarter of the full size. NEAREST copies cells unmixed,
        // so they hold the same two colours; averaging could blend them at the edge, and a blend
        // would no longer equal the transparent colour.
        const int levels[] = {2, 4};
        Check(ds->BuildOverviews("NEAREST", 2, levels, 0, nullptr, nullptr, nullptr) == CE_None, "overviews");
        GDALClose(ds);
    }
    // Native block with a text table.
    {
        // An earlier block is removed with its contents, so the table starts without old features.
        QDir(Block()).removeRecursively();
        CreateMirelBlock(Block(), {1001, QStringLiteral("Texts")}); // in the windows' system, as the labels are
        const QString table = CreateBlockTable(Block(), 'T', 1, {});
        QList<TBlockFeature> labels;
        // The array has kLabelCount places but two names; a greater count needs more names here,
        // or the remaining labels have a null text.
        const char *names[kLabelCount] = {"Praha", "Brno"};
        // The coordinates are written as whole numbers in fixed notation, which rounds off
        // decimals and keeps a V such as 1101000 from turning into an exponent in the WKT.
        for (int i = 0; i < kLabelCount; ++i)
            labels.append({QStringLiteral("POINT (%1 %2)").arg(kLabelH[i], 0, 'f', 0).arg(kLabelV, 0, 'f', 0),
                           {{QStringLiteral("_TEXT"), QString::fromLatin1(names[i])},
                            {QStringLiteral("_ANGLE"), 0.0},
                            {QStringLiteral("_COLOR"), 1}}});
        WriteBlockFeatures(Block(), table, labels);
    }
    if (FOtherSystems)
        WriteOtherSystems();
}

// Each box starts in the window's numbers, is turned into EPSG:5514 and goes from there to WGS 84
// or UTM. All three systems use the traditional order, so x is east or longitude in the geometries
// and in the transformations.
void TProjectFixture::WriteOtherSystems()
{
    // S-JTSK as east and north (EPSG:5514): the window's H and V with both signs turned.
    OGRSpatialReference eastNorth, wgs, utm;
    eastNorth.importFromEPSG(5514);
    eastNorth.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // Negating swaps which edge is the lower one, so the corners are exchanged too and the size
    // stays positive. The box 600000 to 600400 by 1101000 to 1101400 becomes -600400 to -600000 by
    // -1101400 to -1101000.
    const auto turned = [](const QRectF &r) { return QRectF(QPointF(-r.right(), -r.bottom()), QPointF(-r.left(), -r.top())); };
    wgs.importFromEPSG(4326);
    wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    utm.importFromEPSG(32633);
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // The areas' boxes in EPSG:5514.
    QDir().mkpath(SystemsFolder());
    {
        GDALDataset *ds = CreateVector("ESRI Shapefile", SystemsFolder());
        OGRLayer *l = ds->CreateLayer(ParcelsEntry, &eastNorth, wkbPolygon, nullptr);
        Check(l != nullptr, "parcels");
        AddField(l, "NAME", OFTString, 20);
        // The count is fixed at four whatever FAreaCount is, because AreaBox describes the four
        // plain boxes and not the grid.
        for (int i = 0; i < 4; ++i) {
            OGRGeometry *box = Box(turned(AreaBox(i)));
            OGRFeature *f = OGRFeature::CreateFeature(l->GetLayerDefn());
            f->SetGeometryDirectly(box);
            f->SetField("NAME", QStringLiteral("Parcel %1").arg(i + 1).toUtf8().constData());
            const OGRErr err = l->CreateFeature(f);
            OGRFeature::DestroyFeature(f);
            Check(err == OGRERR_NONE, "parcel");
        }
        GDALClose(ds);
    }
    // The same boxes kShift84 to the south, in WGS 84.
    {
        QFile::remove(Parcels84());
        GDALDataset *ds = CreateVector("GPKG", Parcels84());
        OGRLayer *l = ds->CreateLayer(Parcels84Entry, &wgs, wkbPolygon, nullptr);
        Check(l != nullptr, "parcels84");
        std::unique_ptr<OGRCoordinateTransformation> toWgs(OGRCreateCoordinateTransformation(&eastNorth, &wgs));
        Check(toWgs != nullptr, "S-JTSK to WGS 84");
        for (int i = 0; i < 4; ++i) {
            // The shift is added while the box is still in the window's numbers; after turning,
            // the same move would need the opposite sign.
            OGRGeometry *box = Box(turned(AreaBox(i).translated(0, kShift84)));
            // The polygon is changed in place and only its corner points are converted, so its
            // sides are straight in degrees.
            Check(box->transform(toWgs.get()) == OGRERR_NONE, "WGS 84 box");
            OGRFeature *f = OGRFeature::CreateFeature(l->GetLayerDefn());
            f->SetGeometryDirectly(box);
            const OGRErr err = l->CreateFeature(f);
            OGRFeature::DestroyFeature(f);
            Check(err == OGRERR_NONE, "parcel84");
        }
        GDALClose(ds);
    }
    // A raster in UTM zone 33N over the box UtmBox takes in the window's numbers.
    {
        std::unique_ptr<OGRCoordinateTransformation> toUtm(OGRCreateCoordinateTransformation(&eastNorth, &utm));
        Check(toUtm != nullptr, "S-JTSK to UTM");
        const QRectF r = turned(UtmBox());
        // The two arrays pair up by index as the four corners, and Transform overwrites them with
        // UTM values.
        double xs[4] = {r.left(), r.right(), r.left(), r.right()}, ys[4] = {r.top(), r.top(), r.bottom(), r.bottom()};
        Check(toUtm->Transform(4, xs, ys) == TRUE, "UTM box");
        // The S-JTSK box comes out tilted in UTM, while a raster without rotation needs an upright
        // one. The least and greatest values of the four corners enclose it, so the raster covers
        // somewhat more than UtmBox.
        const double e1 = *std::min_element(xs, xs + 4), e2 = *std::max_element(xs, xs + 4);
        const double n1 = *std::min_element(ys, ys + 4), n2 = *std::max_element(ys, ys + 4);
        GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("GTiff");
        const int w = 60, h = 60;
        GDALDataset *ds = drv->Create(UtmRaster().toUtf8().constData(), w, h, 3, GDT_Byte, nullptr);
        Check(ds != nullptr, "utm.tif");
        // North grows upwards here, so the origin is the north-west corner, and the row step is
        // negative. Width and height are divided separately, so the cells need not be square.
        double gt[6] = {e1, (e2 - e1) / w, 0, n2, 0, -(n2 - n1) / h};
        ds->SetGeoTransform(gt);
        ds->SetSpatialRef(&utm);
        for (int band = 0; band < 3; ++band) {
            std::vector<GByte> cells(size_t(w) * h, GByte((kUtmColor >> (8 * band)) & 0xFF));
            Check(ds->GetRasterBand(band + 1)->RasterIO(GF_Write, 0, 0, w, h, cells.data(), w, h, GDT_Byte, 0, 0) ==
                      CE_None,
                  "utm cells");
        }
        GDALClose(ds);
    }
}

namespace {

// A typed value element as the view entries write their properties.
void Prop(QDomDocument &doc, QDomElement &parent, const QString &name, const QString &value, int dtv)
{
    // The value is stored as text, and "dtv" tells its type: the helpers below use 3 for whole
    // numbers and 8 for texts.
    QDomElement e = doc.createElement(name);
    e.setAttribute(QStringLiteral("dtv"), dtv);
    e.setAttribute(QStringLiteral("Value"), value);
    parent.appendChild(e);
}
void Int(QDomDocument &doc, QDomElement &parent, const QString &name, qint64 value)
{
    // The 64-bit parameter lets an unsigned colour through without its highest bit becoming a
    // sign.
    Prop(doc, parent, name, QString::number(value), 3);
}
void Text(QDomDocument &doc, QDomElement &parent, const QString &name, const QString &value)
{
    Prop(doc, parent, name, value, 8);
}
// A transfer reference: the transfer's ID in hexadecimal, as text and value.
void TransferRef(QDomDocument &doc, QDomElement &parent, const QString &name, int id)
{
    // An ID of 10 is written as "A" and 31 as "1F". The transfer's own element in WriteProject has
    // the same ID in decimal, so the two texts differ from 10 upwards.
    const QString hex = QString::number(id, 16).toUpper();
    QDomElement e = doc.createElement(name);
    e.setAttribute(QStringLiteral("dtv"), 8);
    e.setAttribute(QStringLiteral("Value"), hex);
    e.appendChild(doc.createTextNode(hex));
    parent.appendChild(e);
}

// QDom nodes are handles to shared data: the parent may be passed by value and still receives the
// child, and the returned element can be filled after it has been appended.
QDomElement Child(QDomDocument &doc, QDomNode parent, const QString &name,
                  const QList<std::pair<QString, QString>> &attributes = {})
{
    QDomElement e = doc.createElement(name);
    for (const auto &[key, value] : attributes)
        e.setAttribute(key, value);
    parent.appendChild(e);
    return e;
}

// One "MapLegendItem": the layer's attributes in the writer's order and its main entry's element.
QDomElement LegendItem(QDomDocument &doc, QDomElement &legend, const QString &parent, const QString &data,
                       const QString &description, int type)
{
    QDomElement item = doc.createElement(QStringLiteral("MapLegendItem"));
    legend.appendChild(item);
    // A layer without a database, such as a raster, has no "Parent" attribute at all rather than
    // an empty one.
    if (!parent.isEmpty())
        item.setAttribute(QStringLiteral("Parent"), parent);
    item.setAttribute(QStringLiteral("Locatable"), QStringLiteral("1"));
    item.setAttribute(QStringLiteral("Data"), data);
    item.setAttribute(QStringLiteral("Description"), description);
    item.setAttribute(QStringLiteral("Type"), type);
    QDomElement entry = doc.createElement(QStringLiteral("ViewEntry"));
    item.appendChild(entry);
    Int(doc, entry, QStringLiteral("Shown"), 1);
    // The inner "ViewEntry" is returned, not the item, so the properties a caller adds end up
    // beside "Shown".
    return entry;
}

// The legend of a window: the lowest layer first (raster, areas, roads, texts).
void WriteLegend(QDomDocument &doc, QDomElement &window, bool withRaster)
{
    QDomElement legend = Child(doc, window, QStringLiteral("MapLegend"));
    // Only the first window asks for the raster; the second shows the same vector layers without
    // it.
    if (withRaster) {
        QDomElement e = LegendItem(doc, legend, {}, QString::fromLatin1(TProjectFixture::PhotoEntry),
                                   QStringLiteral("photo"), 6);
        Int(doc, e, QStringLiteral("Kind"), 1);
        // The transparent colour, switched on.
        Int(doc, e, QStringLiteral("TransparentColor"), TProjectFixture::kTransparentColor);
        Int(doc, e, QStringLiteral("KDGNumber"), 1);
    }
    {
        // The areas' colour from "_COLOR" through the project's table transfer.
        QDomElement e = LegendItem(doc, legend, QString::fromLatin1(TProjectFixture::ShapeDatabase),
                                   QString::fromLatin1(TProjectFixture::AreasEntry), QStringLiteral("areas"), 3);
        Int(doc, e, QStringLiteral("Kind"), 2);
        // "Value1" depends on "Mode1": here it is the name of a column, written as text, while the
        // constant modes below write a colour as a number. The two have to be changed together.
        Int(doc, e, QStringLiteral("Mode1"), smColumnTransfer);
        Text(doc, e, QStringLiteral("Value1"), QStringLiteral("_COLOR"));
        TransferRef(doc, e, QStringLiteral("ColorTrf"), TProjectFixture::kTransferID);
        Int(doc, e, QStringLiteral("ColorFromSymbol"), 0); // the colour by the column, not the symbol's own
        Int(doc, e, QStringLiteral("Mode3"), smConstant);
        Int(doc, e, QStringLiteral("Value3"), TProjectFixture::kAreaColor);
    }
    {
        // The roads in a constant colour.
        QDomElement e = LegendItem(doc, legend, QString::fromLatin1(TProjectFixture::RoadsDatabase),
                                   QString::fromLatin1(TProjectFixture::RoadsEntry), QStringLiteral("roads"), 3);
        Int(doc, e, QStringLiteral("Kind"), 2);
        Int(doc, e, QStringLiteral("Mode1"), smConstant);
        Int(doc, e, QStringLiteral("Value1"), TProjectFixture::kRoadColor);
        // The reference 1 is the ID of the standard "MirelColorTransfer" that WriteProject lists.
        TransferRef(doc, e, QStringLiteral("ColorTrf"), 1);
    }
    {
        // The labels: their texts from "_TEXT", their colour a constant.
        QDomElement e = LegendItem(doc, legend, QString::fromLatin1(TProjectFixture::TextsDatabase),
                                   QString::fromLatin1(TProjectFixture::TextsEntry), QStringLiteral("labels"), 2);
        Int(doc, e, QStringLiteral("Kind"), 4);
        Int(doc, e, QStringLiteral("Mode1"), smConstant);
        Int(doc, e, QStringLiteral("Value1"), TProjectFixture::kLabelColor);
        TransferRef(doc, e, QStringLiteral("ColorTrf"), 1);
        Int(doc, e, QStringLiteral("Mode4"), smColumn);
        Text(doc, e, QStringLiteral("Value4"), QStringLiteral("_TEXT"));
    }
    legend.setAttribute(QStringLiteral("CurrentDock"), 3);
}

// The legend of the window of other systems: the UTM raster, the areas in EPSG:5514 and the boxes in WGS 84.
void WriteSystemsLegend(QDomDocument &doc, QDomElement &window)
{
    QDomElement legend = Child(doc, window, QStringLiteral("MapLegend"));
    {
        QDomElement e = LegendItem(doc, legend, {}, QString::fromLatin1(TProjectFixture::UtmEntry),
                                   QStringLiteral("utm"), 6);
        Int(doc, e, QStringLiteral("Kind"), 1);
    }
    // The table's name serves both as the layer's data and as its description. The calls below run
    // from the lower layer to the upper one.
    const auto areas = [&](const char *database, const char *table, unsigned color) {
        QDomElement e = LegendItem(doc, legend, QString::fromLatin1(database), QString::fromLatin1(table),
                                   QString::fromLatin1(table), 3);
        Int(doc, e, QStringLiteral("Kind"), 2);
        Int(doc, e, QStringLiteral("Mode1"), smConstant);
        Int(doc, e, QStringLiteral("Value1"), color);
        TransferRef(doc, e, QStringLiteral("ColorTrf"), 1);
    };
    areas(TProjectFixture::SystemsDatabase, TProjectFixture::ParcelsEntry, TProjectFixture::kParcelColor);
    areas(TProjectFixture::Parcels84Database, TProjectFixture::Parcels84Entry, TProjectFixture::kParcel84Color);
    legend.setAttribute(QStringLiteral("CurrentDock"), 3);
}

} // namespace

// Assembles the whole document in memory and writes it in one go at the end. The sections refer to
// each other by names and IDs: legends to data entries and transfers, the child window to its
// parent, the attribute window to a database and table.
void TProjectFixture::WriteProject()
{
    // Paths are written with this placeholder in place of FFolder, so the project file holds no
    // absolute path to its data.
    const QString folder = QStringLiteral("%_ProjectFolder%");
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    for (const char *section : {"Images", "Actions", "Commands", "ToolBars"})
        Child(doc, Child(doc, root, QString::fromLatin1(section)), QStringLiteral("Standard"));
    QDomElement menu = Child(doc, root, QStringLiteral("Menu"));
    Child(doc, Child(doc, menu, QStringLiteral("MainMenu")), QStringLiteral("Standard"));
    Child(doc, Child(doc, menu, QStringLiteral("PopupMenus")), QStringLiteral("Standard"));

    // The data tree: a database per vector source with its table, and the raster.
    QDomElement tree = Child(doc, root, QStringLiteral("DataTree"));
    QDomElement project = Child(doc, tree, QStringLiteral("DataItem"), {{"Type", "0"}, {"Name", "Project"}});
    // Writes a database with one table below it. The same pair of names comes back in the data
    // list below and in the legends.
    const auto database = [&](const char *name, const char *table) {
        QDomElement db = Child(doc, project, QStringLiteral("DataItem"),
                               {{"Type", "3"}, {"Name", QString::fromLatin1(name)}, {"Expanded", "0"}});
        Child(doc, Child(doc, db, QStringLiteral("DataItem"), {{"Type", "4"}, {"Name", QString::fromLatin1(table)}}),
              QStringLiteral("Properties"));
    };
    database(ShapeDatabase, AreasEntry);
    database(RoadsDatabase, RoadsEntry);
    Child(doc, project, QStringLiteral("DataItem"), {{"Type", "2"}, {"Name", QString::fromLatin1(PhotoEntry)}});
    database(TextsDatabase, TextsEntry);
    if (FOtherSystems) {
        database(SystemsDatabase, ParcelsEntry);
        database(Parcels84Database, Parcels84Entry);
        Child(doc, project, QStringLiteral("DataItem"), {{"Type", "2"}, {"Name", QString::fromLatin1(UtmEntry)}});
    }
    QDomElement list = Child(doc, tree, QStringLiteral("DataList"));
    // One entry describes a database with one table. CsID is 1001 for files in the windows'
    // system; the entries written with 0 leave the system to the file.
    const auto entry = [&](const char *name, const QString &caption, const QString &provider, const QString &path,
                           const char *table, int cs) {
        QDomElement e = Child(doc, list, QStringLiteral("Entry"),
                              {{"Kind", "2"},
                               {"Name", QString::fromLatin1(name)},
                               {"Caption", caption},
                               {"CsID", QString::number(cs)},
                               {"Flags", "0"},
                               {"Connected", "1"},
                               {"Provider", provider},
                               {"ItemPath", path}});
        Child(doc, e, QStringLiteral("Table"), {{"Name", QString::fromLatin1(table)}});
    };
    entry(ShapeDatabase, QStringLiteral("shp"), QStringLiteral("MRSHP.DSO"), folder + QStringLiteral("/shp"),
          AreasEntry, 1001);
    entry(RoadsDatabase, QStringLiteral("roads.gpkg"), QStringLiteral("MROgrPrv.DSO"),
          folder + QStringLiteral("/roads.gpkg"), RoadsEntry, 1001);
    // The list has -1 for the block, whose system 1001 was given to CreateMirelBlock when the data
    // was written.
    entry(TextsDatabase, QStringLiteral("texts.blk"), QStringLiteral("MRMirel.DSO"),
          folder + QStringLiteral("/texts.blk"), TextsEntry, -1);
    // A raster doesn't go through the helper: it has Kind 1 and neither a provider nor a table.
    Child(doc, list, QStringLiteral("Entry"),
          {{"Kind", "1"},
           {"Name", QString::fromLatin1(PhotoEntry)},
           {"Caption", "photo.tif"},
           {"CsID", "1001"},
           {"Flags", "0"},
           {"Connected", "1"},
           {"Orientation", "6"},
           {"ItemPath", folder + QStringLiteral("/photo.tif")}});
    if (FOtherSystems) {
        // Their systems are the ones the files declare (CsID 0).
        entry(SystemsDatabase, QStringLiteral("systems"), QStringLiteral("MRSHP.DSO"),
              folder + QStringLiteral("/systems"), ParcelsEntry, 0);
        entry(Parcels84Database, QStringLiteral("parcels84.gpkg"), QStringLiteral("MROgrPrv.DSO"),
              folder + QStringLiteral("/parcels84.gpkg"), Parcels84Entry, 0);
        Child(doc, list, QStringLiteral("Entry"),
              {{"Kind", "1"},
               {"Name", QString::fromLatin1(UtmEntry)},
               {"Caption", "utm.tif"},
               {"CsID", "0"},
               {"Flags", "0"},
               {"Connected", "1"},
               {"ItemPath", folder + QStringLiteral("/utm.tif")}});
    }

    // The map windows: the child is written first, as the program writes the last window first.
    QDomElement windows = Child(doc, root, QStringLiteral("MapWindows"));
    // The width and height passed in count only when the project isn't arranged; otherwise the
    // frame for the ID replaces them, position included.
    const auto position = [&](QDomElement &w, int id, int width, int height) {
        const QRect frame = Arranged ? SampleFrame(id) : QRect(0, 0, width, height);
        Child(doc, w, QStringLiteral("Position"),
              {{"Left", QString::number(frame.left())},
               {"Top", QString::number(frame.top())},
               {"Width", QString::number(frame.width())},
               {"Height", QString::number(frame.height())},
               {"Maximize", "0"},
               {"Minimize", "0"}});
    };
    const auto window = [&](int id, const char *caption, int parent, bool active, const QRectF &data,
                            const std::function<void(QDomElement &)> &legend) {
        QRectF u = data;
        qint64 relScale = 1000;
        if (Arranged) {
            // The data with a margin; the scale it shows in the window's map (the frame less its caption and
            // borders, the legend at the left and the scroll bars), at 96 pixels an inch.
            const double margin = 0.06;
            // Six per cent is added on each side, so the view is 1.12 times the data: a width of
            // 3400 gets 204 at either end and becomes 3808.
            u = data.adjusted(-data.width() * margin, -data.height() * margin, data.width() * margin,
                              data.height() * margin);
            const QRect frame = SampleFrame(id);
            // The lower limits of 100 and 60 keep the divisors below positive, however small the
            // frame is.
            const double mapWidth = std::max(100, frame.width() - kSampleLegendWidth - 30);
            const double mapHeight = std::max(60, frame.height() - 45);
            // The direction that needs more metres for a pixel decides, so the data fits the map
            // both ways.
            const double metresPerPixel = std::max(u.width() / mapWidth, u.height() / mapHeight);
            const double scale = metresPerPixel * 96 / 0.0254;
            // Texts of the designed 2.5 mm at the reference scale: a little above it, so they stand legible.
            const double wanted = scale * 1.2;
            // Rounds to two significant digits. At 5 metres a pixel the scale is 5 * 96 / 0.0254,
            // about 18898, and wanted is about 22677; its logarithm has the whole part 4, so the
            // step is 1000 and the result 23000.
            const double step = std::pow(10.0, std::floor(std::log10(wanted)) - 1);
            relScale = qint64(std::round(wanted / step) * step);
        }
        QDomElement w = Child(doc, windows, QStringLiteral("MapWindow"),
                              {{"Caption", QString::fromLatin1(caption)},
                               {"BcgColor", "16777215"},
                               {"RelScale", QString::number(relScale)},
                               {"CoordSys", "1001"},
                               {"ID", QString::number(id)},
                               {"ContinuousDraw", "1"}});
        // A parent of 0 stands for a window of its own and writes no attribute.
        if (parent)
            w.setAttribute(QStringLiteral("Parent"), parent);
        if (active)
            w.setAttribute(QStringLiteral("Active"), 1);
        position(w, id, 640, 480);
        // The minimum of V is the rectangle's top, since QRectF counts downwards as V does here.
        // Seventeen significant digits are enough to read the same double back.
        Child(doc, w, QStringLiteral("ViewPort"),
              {{"VMin", QString::number(u.top(), 'g', 17)},
               {"HMin", QString::number(u.left(), 'g', 17)},
               {"VSize", QString::number(u.height(), 'g', 17)},
               {"HSize", QString::number(u.width(), 'g', 17)},
               {"CoordSys", "1001"}});
        legend(w);
    };
    if (FOtherSystems) {
        // Arranged windows take the widened extent with room for the tilted boxes; otherwise the
        // nominal boxes are used as they are.
        const QRectF u = Arranged ? WindowData(ThirdWindowID)
                                  : AreasExtent().united(AreasExtent().translated(0, kShift84)).united(UtmBox());
        window(ThirdWindowID, ThirdCaption, 0, false, u, [&](QDomElement &w) { WriteSystemsLegend(doc, w); });
    }
    // The parent's ID refers to a window that is written after this one, so a reader can't count
    // on having met it yet.
    window(SecondWindowID, SecondCaption, FirstWindowID, false, Arranged ? WindowData(SecondWindowID) : UnionExtent(),
           [&](QDomElement &w) { WriteLegend(doc, w, false); });
    window(FirstWindowID, FirstCaption, 0, true, UnionExtent(), [&](QDomElement &w) { WriteLegend(doc, w, true); });

    // The attribute window on the areas' table.
    QDomElement dbWindow = Child(doc, Child(doc, root, QStringLiteral("DBWindows")), QStringLiteral("DBWindow"),
                                 {{"Caption", "Project\\shp\\areas"}});
    // The ID 0 matches none of the map windows, so in an arranged project SampleFrame gives the
    // bottom row; otherwise the size is 400 by 200.
    position(dbWindow, 0, 400, 200);
    Child(doc, dbWindow, QStringLiteral("DataItem"),
          {{"Table", QString::fromLatin1(AreasEntry)}, {"Database", QString::fromLatin1(ShapeDatabase)}});

    // The transfers: the standard ones and the areas' table colour transfer (by value: 0x10 table, 0x02 by variant).
    QDomElement colors = Child(doc, root, QStringLiteral("ColorTransfers"));
    Child(doc, colors, QStringLiteral("MirelColorTransfer"),
          {{"ID", "1"}, {"Name", "MirelColorTransfer"}, {"Description", "MirelColorTransfer"}});
    // The type is the decimal sum of the two flags, 16 + 2 = 18. The ID is decimal too, unlike the
    // hexadecimal reference in the areas' legend.
    QDomElement table = Child(doc, Child(doc, colors, QStringLiteral("ColorTransfer"),
                                         {{"Type", "18"}, {"ID", QString::number(kTransferID)}, {"Name", "Areas"}}),
                              QStringLiteral("TransferTable"),
                              {{"ValueType", "3"}, {"Class", "TableColorTransferByVariant"}, {"DefaultColor", "0"}});
    // The entries match the values 1 to 4 that WriteData puts in "_COLOR". All four have the same
    // colour, so the areas look alike although each goes through the table.
    for (int v = 1; v <= 4; ++v)
        Child(doc, table, QStringLiteral("Entry"),
              {{"VT", "3"}, {"Value", QString::number(v)}, {"Color", QString::number(kAreaColor)}, {"Description", ""}});
    Child(doc, Child(doc, root, QStringLiteral("SymbolLibraryes")), QStringLiteral("SymbolLibrary"),
          {{"Name", "MirelSymbolLibrary"}, {"Description", "MirelSymbolLibrary"}, {"ID", "31002856"}, {"Source", "STDLIB"}});
    Child(doc, Child(doc, root, QStringLiteral("SymbolTransfers")), QStringLiteral("MirelSymbolTransfer"),
          {{"ID", "2"}, {"Name", "MirelSymbolTransfer"}, {"Description", "MirelSymbolTransfer"}, {"Path", ""}});
    Child(doc, Child(doc, root, QStringLiteral("StyleLibraryes")), QStringLiteral("StyleLibrary"),
          {{"Name", "MirelStyleLibrary"}, {"Description", "MirelStyleLibrary"}, {"Source", "%_ExeFolder%/STANDARD.TTS"}});
    Child(doc, Child(doc, root, QStringLiteral("StyleTransfers")), QStringLiteral("MirelStyleTransfer"),
          {{"ID", "4"}, {"Name", "MirelStyleTransfer"}, {"Description", "MirelStyleTransfer"}, {"Path", ""}});

    QFile file(ProjectFile());
    // Truncate empties an earlier project file, so a shorter document leaves no old text behind
    // its end.
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "project.xml");
    file.write(doc.toByteArray(1));
}
