// Plain fills are drawn from outlines without the vertices a pixel does not show, and a feature smaller than a
// pixel as the pixel of its middle: the picture against a reference painted from every vertex with QPainter
// differs only in edge pixels, and every feature smaller than a pixel shows.
#include "outsidedraw/uMapDraw.h"
#include "outside/uMRDataMgr.h"
#include "outside/uOgrSource.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// The value of a kind is used as a number too: it goes into the random seed of WriteOutlines and
// into a file name in the first test. Reordering the kinds changes the shapes that are tested.
enum TOutlineKind { okDense, okHoles, okLines, okTiny };

// A GeoPackage table of one kind of feature in a 800 x 600 area of map units (one unit a pixel in the view below):
// areas of 300 to 900 vertices (several in a pixel), squares with a square hole, lines of 600 vertices, or areas
// a third of a pixel wide.
QString WriteOutlines(const QString &path, TOutlineKind kind)
{
    InitGdal();
    auto *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer("features", nullptr, kind == okLines ? wkbLineString : wkbPolygon, nullptr);
    // A fixed seed for each kind: the same build draws the same shapes in each run, so a failure
    // can be repeated.
    std::mt19937 random(11 + int(kind));
    // Anchor points keep 20 units from the border. Large shapes may still cross it (a dense area
    // reaches up to 51.75 units from its centre), but a tiny one lies wholly inside, so the pixel
    // of its middle can be read without a range check.
    std::uniform_real_distribution<double> h(20, 780), v(20, 580), unit(0, 1);
    // One transaction around the inserts: a GeoPackage is an SQLite database, which would
    // otherwise commit each feature by itself, and slowly.
    ds->StartTransaction();
    const int count = kind == okTiny ? 400 : 60;
    for (int i = 0; i < count; ++i) {
        OGRFeature f(layer->GetLayerDefn());
        const double ch = h(random), cv = v(random);
        if (kind == okLines) {
            OGRLineString line;
            const double length = 40 + 120 * unit(random), turn = unit(random) * M_PI;
            for (int k = 0; k < 600; ++k) {
                // A sine wave 6 units high along the line's axis. The 600 points are 0.07 to 0.27
                // units apart along that axis, so many vertices share a pixel.
                const double t = length * k / 599.0, side = 6 * std::sin(t / 4);
                // The point (t, side) turned by the angle and moved to (ch, cv).
                line.addPoint(ch + t * std::cos(turn) - side * std::sin(turn), cv + t * std::sin(turn) + side * std::cos(turn));
            }
            f.SetGeometry(&line);
        } else {
            OGRPolygon poly;
            OGRLinearRing outer;
            if (kind == okDense) {
                // 300 to 899 vertices on a radius of 5 to 45 units with seven bulges. The smallest
                // circle is about 31 units around, which puts ten or more vertices on each unit.
                const int n = 300 + int(600 * unit(random));
                const double r = 5 + 40 * unit(random);
                for (int k = 0; k < n; ++k) {
                    const double a = 2 * M_PI * k / n, wobble = 1 + 0.15 * std::sin(7 * a);
                    outer.addPoint(ch + r * wobble * std::cos(a), cv + r * wobble * std::sin(a));
                }
            } else {
                // The corners are shifted by s / 7 and s / 5, so two of the four sides run slanted
                // and cross pixel rows and columns at changing places.
                const double s = kind == okTiny ? 0.3 : 10 + 30 * unit(random);
                outer.addPoint(ch, cv), outer.addPoint(ch + s, cv + s / 7), outer.addPoint(ch + s, cv + s);
                outer.addPoint(ch + s / 5, cv + s);
            }
            outer.closeRings();
            poly.addRing(&outer);
            if (kind == okHoles) {
                // The second corner is at ch + s, which gives the size back. The hole takes the
                // middle third: for s = 30 it reaches from 10 to 20 in both directions.
                const double s = outer.getX(1) - ch;
                OGRLinearRing hole;
                hole.addPoint(ch + s / 3, cv + s / 3), hole.addPoint(ch + s / 3, cv + 2 * s / 3);
                hole.addPoint(ch + 2 * s / 3, cv + 2 * s / 3), hole.addPoint(ch + 2 * s / 3, cv + s / 3);
                hole.closeRings();
                // The first ring added to a polygon is its outside, later ones are holes, so this
                // must follow the outer ring. Both are copied.
                poly.addRing(&hole);
            }
            f.SetGeometry(&poly);
        }
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns a
        // string.
        EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    }
    ds->CommitTransaction();
    // Closing completes the file, which the drawing and the reference then open by its path.
    GDALClose(ds);
    return path;
}

TViewGeometry OutlineView()
{
    TViewGeometry view;
    view.Width = 800;
    view.Height = 600;
    // Height before width: the vertical coordinate comes first here, as in MapToPixel.
    view.SetExtent(0, 0, 600, 800, true);
    return view;
}

TEntrySnapshot OutlineEntry(const QString &path, TColor color)
{
    TSourceTable t;
    t.Access = SourceAccessOf(QStringLiteral("MROgrPrv.DSO"), path);
    // Must be the layer name that WriteOutlines creates.
    t.LayerName = QStringLiteral("features");
    TEntrySnapshot e;
    e.Kind = VIEWKIND_VECTOR;
    e.Source = MakeFeatureSource({{0, t}});
    e.Color.Mode = smConstant;
    e.Color.Color = color;
    return e;
}

// The file painted the plain way: every vertex, QPainter without antialiasing.
void PaintReference(QImage &image, const TViewGeometry &view, const QString &path, TColor color)
{
    GDALDataset *ds = static_cast<GDALDataset *>(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    // A failure leaves only this function. The image then stays white and the caller's check of
    // the coloured pixels fails as well.
    ASSERT_NE(ds, nullptr);
    // The lowest byte is red: 0xC08000 gives red 0, green 128, blue 192.
    const QColor c(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    QPainter painter(&image);
    const auto ring = [&](const OGRSimpleCurve *curve) {
        QPolygonF p;
        for (int i = 0; i < curve->getNumPoints(); ++i)
            p << view.MapToPixel(curve->getY(i), curve->getX(i));
        return p;
    };
    OGRLayer *layer = ds->GetLayer(0);
    // Each feature read belongs to the caller and is destroyed below; its geometry goes with it,
    // so nothing may keep g.
    while (OGRFeature *f = layer->GetNextFeature()) {
        const OGRGeometry *g = f->GetGeometryRef();
        if (wkbFlatten(g->getGeometryType()) == wkbLineString) {
            painter.setPen(QPen(c, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(ring(g->toLineString()));
        } else {
            QPainterPath area;
            // A point inside the hole is inside two rings, an even number, and stays unpainted
            // whatever way the rings turn.
            area.setFillRule(Qt::OddEvenFill);
            for (const OGRLinearRing *r : *g->toPolygon())
                area.addPolygon(ring(r));
            painter.fillPath(area, c);
        }
        OGRFeature::DestroyFeature(f);
    }
    GDALClose(ds);
}

// Counts the pixels that differ and, in coloured, those of the second image that are not white.
// The reference must therefore come second, and both images must have the same size.
qint64 OutlineDifference(const QImage &a, const QImage &b, qint64 &coloured)
{
    qint64 n = 0;
    coloured = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y);
            coloured += b.pixel(x, y) != 0xFFFFFFFF;
        }
    return n;
}

} // namespace

TEST(MapOutlines, PlainLooksDifferFromEveryVertexPaintedOnlyInEdgePixels)
{
    QTemporaryDir dir;
    const TViewGeometry view = OutlineView();
    struct TCase {
        TOutlineKind Kind;
        const char *Name;
    } cases[] = {{okDense, "areas of many vertices"}, {okHoles, "areas with holes"}, {okLines, "lines"}};
    for (const TCase &c : cases) {
        const QString path = WriteOutlines(dir.filePath(QStringLiteral("%1.gpkg").arg(int(c.Kind))), c.Kind);
        QImage drawn(800, 600, QImage::Format_ARGB32_Premultiplied), reference = drawn;
        drawn.fill(Qt::white);
        reference.fill(Qt::white);
        DrawEntries(drawn, view, {OutlineEntry(path, 0xC08000)}, [] { return false; });
        PaintReference(reference, view, path, 0xC08000);
        qint64 coloured = 0;
        const qint64 differ = OutlineDifference(drawn, reference, coloured);
        // Without this, two blank pictures would pass the next check with 0 <= 0.
        EXPECT_GT(coloured, 3000) << c.Name;
        // At most 0.3 percent, rounded down: 5000 coloured pixels allow 15 that differ.
        EXPECT_LE(differ, coloured * 3 / 1000) << c.Name << ": " << differ << " of " << coloured;
    }
}

TEST(MapOutlines, AnAreaSmallerThanAPixelIsThePixelOfItsMiddle)
{
    QTemporaryDir dir;
    const TViewGeometry view = OutlineView();
    const QString path = WriteOutlines(dir.filePath("tiny.gpkg"), okTiny);
    QImage drawn(800, 600, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    DrawEntries(drawn, view, {OutlineEntry(path, 0x000000)}, [] { return false; });
    GDALDataset *ds = static_cast<GDALDataset *>(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    ASSERT_NE(ds, nullptr);
    int features = 0, shown = 0;
    OGRLayer *layer = ds->GetLayer(0);
    while (OGRFeature *f = layer->GetNextFeature()) {
        OGREnvelope box;
        f->GetGeometryRef()->getEnvelope(&box);
        const QPointF middle = view.MapToPixel((box.MinY + box.MaxY) / 2, (box.MinX + box.MaxX) / 2);
        ++features;
        // Rounding down finds the pixel that holds the point: 20.7 lies in pixel 20. Only full
        // black counts, so a pixel blended with the white ground is a miss.
        shown += drawn.pixel(int(std::floor(middle.x())), int(std::floor(middle.y()))) == 0xFF000000;
        OGRFeature::DestroyFeature(f);
    }
    GDALClose(ds);
    // Keeps the next check from passing on an empty file.
    EXPECT_EQ(features, 400);
    EXPECT_EQ(shown, features);
    // Nothing else: each is one pixel (some may share one).
    qint64 black = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            black += drawn.pixel(x, y) == 0xFF000000;
    EXPECT_LE(black, features);
    // More than 360 separate pixels: 400 points spread over 760 x 560 pixels seldom meet, so a
    // lower count means the features are not where they belong.
    EXPECT_GT(black, features * 9 / 10);
}
