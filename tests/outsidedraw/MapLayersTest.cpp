// The map control's texts and labels, grids, map sheets, annotation layers, cartodiagrams, selections and
// highlighted objects, the persistence of its entries, the bitmap larger than the client and the rotation.
#include "outsidedraw/uMapDrawText.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outside/uComFactory.h"
#include "outside/uMRFormixIntf.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRKDGDef.h"
#include "outside/uMRTransfers.h"
#include "outside/uMirelBlock.h"
#include "outside/uSubstPathManager.h"
#include "platform/uMessageBus.h"

#include <gdal_priv.h>
#include <ogr_geometry.h>

#include <QCoreApplication>
#include <QDir>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Collects the control's events in the order they arrive. TFixture::Wait compares its counts of
// draw beginnings and ends, and the scrolling tests read how often a draw or a scroll was
// reported.
class TSink : public TComObject, public IMirOcxEvents {
public:
    void Invoke(qint32 dispId, QList<OleVariant> &args) override
    {
        // Every event is kept, repeated ones too, since CountOf tells a test how many draws or
        // scrolls took place and not just that one did.
        Events.append(dispId);
        if (dispId == MIREVENT_AFTERSCROLL)
            LastScroll = args;
    }
    qint32 CountOf(qint32 dispId) const { return qint32(Events.count(dispId)); }
    QList<qint32> Events;
    QList<OleVariant> LastScroll;
};

// Features in memory with named values; record numbers from 1.
class TFeatures : public TComObject, public IMRFeatureSource {
public:
    struct TFeature {
        std::shared_ptr<OGRGeometry> Geometry;
        QMap<QString, OleVariant> Values;
    };
    std::vector<TFeature> Features;

    // The horizontal coordinate comes first here and in AddSquare, while TFixture::Pixel and At
    // take the vertical one first. A point added as (200, 100) is looked up as Pixel(100, 200).
    void AddPoint(double h, double v, QMap<QString, OleVariant> values = {})
    {
        Features.push_back({std::make_shared<OGRPoint>(h, v), std::move(values)});
    }
    void AddSquare(double h, double v, double size, QMap<QString, OleVariant> values = {})
    {
        OGRLinearRing ring;
        ring.addPoint(h, v), ring.addPoint(h + size, v), ring.addPoint(h + size, v + size), ring.addPoint(h, v + size);
        // The first corner is repeated because a polygon's ring has to end where it starts.
        ring.addPoint(h, v);
        auto poly = std::make_shared<OGRPolygon>();
        // addRing stores a copy of the ring, so the local one may go out of scope while the
        // polygon lives on.
        poly->addRing(&ring);
        Features.push_back({poly, std::move(values)});
    }

    // Walks the features of its source by index. It holds a plain pointer, so the TFeatures object
    // has to outlive the reader.
    class TReader : public TComObject, public IMRFeatureReader {
    public:
        explicit TReader(const TFeatures *s) : S(s) {}
        // The window is ignored and only rewinds the reader: every feature comes back whatever
        // part of the map is asked for, so what ends up in an image depends on the drawing alone.
        void setSpatialFilter(double, double, double, double) override { reset(); }
        void clearSpatialFilter() override { reset(); }
        // The position before the first feature: next() has to return true once before the
        // geometry, a value or the record number is read.
        void reset() override { I = -1; }
        bool next() override { return ++I < qint64(S->Features.size()); }
        // Record numbers start at 1, so the feature at index 0 is record 1. Selections and record
        // filters in the tests use these numbers.
        qint64 recordNumber() override { return I + 1; }
        const OGRGeometry *geometry() override { return S->Features[size_t(I)].Geometry.get(); }
        // Column names match in any case. A feature without the column gives an empty value, which
        // differs from the Null value that a test can store on purpose.
        OleVariant value(const QString &column) override
        {
            const auto &values = S->Features[size_t(I)].Values;
            for (auto it = values.begin(); it != values.end(); ++it)
                if (it.key().compare(column, Qt::CaseInsensitive) == 0)
                    return it.value();
            return {};
        }
        // Only the first feature's names are reported. Columns that only later features have are
        // missing here, though value() still finds them.
        QStringList columns() override { return S->Features.empty() ? QStringList() : S->Features[0].Values.keys(); }
        // Joins the envelopes of all features, whatever filter was set. With no features it
        // returns false, and the four numbers then describe no area.
        bool extent(double &hMin, double &vMin, double &hMax, double &vMax) override
        {
            OGREnvelope all;
            for (const auto &f : S->Features) {
                OGREnvelope e;
                f.Geometry->getEnvelope(&e);
                all.Merge(e);
            }
            hMin = all.MinX, vMin = all.MinY, hMax = all.MaxX, vMax = all.MaxY;
            return !S->Features.empty();
        }
        qint64 featureCount() override { return qint64(S->Features.size()); }
        const TFeatures *S;
        qint64 I = -1;
    };
    // The argument is ignored, and each call makes a reader with a position of its own, so several
    // readers can run over the same features independently.
    ComPtr<IMRFeatureReader> openReader(qint32) override { return ComPtr<IMRFeatureReader>(MakeCom<TReader>(this)); }
};

ComPtr<IViewEntry> NewEntry(qint32 kind)
{
    // The entry is created by its registered class name, so callers run RegisterOutsideDrawServers
    // first, either through TFixture or directly as the XML tests do.
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(kind));
    return e;
}

OleVariant Obj(const ComPtr<IUnknown> &o) { return OleVariant(o); }

// A control of 960 x 480 at 96 dpi showing VMin 0, HMin 0, VSize 200, HSize 400 (0.4167 units per pixel).
struct TFixture {
    TFixture()
    {
        RegisterOutsideDrawServers();
        // 960 x 480 pixels have the same 2:1 shape as the extent of 400 x 200 units, so both axes
        // get one scale: 400 / 960 = 200 / 480 = 0.4167.
        Ctr.resize(960, 480);
        Ctr.SetPpi(96);
        C = Ctr.Control();
        // The orientation is chosen before the extent is set. The raster test, which changes it
        // later, sets the extent again afterwards.
        C->SetProperty(MIRDISPID_COORDORI, OleVariant(4));
        Sink = MakeCom<TSink>();
        qint32 cookie = 0;
        // The sink is connected before the first extent is set, so it sees both the beginning and
        // the end of each draw. If it joined during a draw, the two counts would never match and
        // Wait would run to its time limit.
        C->Advise(DIID_IMirOcxEvents, ComPtr<IMirOcxEvents>(Sink), cookie);
        // Coll holds the ordinary entries. Entries put into Coll2 count as highlighted, which the
        // test of the highlighted extent relies on.
        Coll = C->SubObject("ViewColl").query<IViewColl>();
        Coll2 = C->SubObject("DynaColl").query<IViewColl>();
        Selection = dynamic_cast<IMirOcxSelection *>(C);
        // EXPECT is used here and in Draw because the ASSERT macros return from the function
        // without a value, which neither a constructor nor a function with a result allows.
        EXPECT_EQ(C->SetExtent(0, 0, 200, 400, 0), S_OK);
    }
    // Starts a redraw, lets it finish and returns the whole bitmap. That bitmap can be larger than
    // the client, in which case ClientImage gives the visible part.
    QImage Draw()
    {
        EXPECT_EQ(C->Redraw(1), S_OK);
        Wait();
        return Ctr.Bitmap();
    }
    void Wait()
    {
        QElapsedTimer t;
        t.start();
        // Drawing ends through the event loop, so events must be processed while waiting. Both
        // conditions have to settle: no draw running, and as many ends reported as beginnings.
        // After 60 seconds the loop gives up without failing, and the caller's own checks then
        // judge the image.
        while ((Ctr.Drawing() || Sink->CountOf(MIREVENT_BEFOREDRAW) != Sink->CountOf(MIREVENT_AFTERDRAW)) &&
               t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QPointF Pixel(double v, double h)
    {
        double x = 0, y = 0;
        // Asks the control's own transformation, so the result follows the current extent,
        // orientation and rotation. In the fixture's first view Pixel(100, 200) is the centre,
        // (480, 240).
        C->SubObject("ViewTrf").query<IViewTrf>()->TrfGeoScr(v, h, x, y);
        return {x, y};
    }
    QRgb At(const QImage &image, double v, double h)
    {
        // The position is cut down to whole pixels and must lie inside the bitmap. The mask drops
        // the alpha byte.
        const QPointF p = Pixel(v, h);
        // The result is 0xRRGGBB while entries take their colours as 0xBBGGRR: an entry set to
        // 0xFF0000 is blue and reads back as 0x0000FF.
        return image.pixel(int(p.x()), int(p.y())) & 0xFFFFFF;
    }
    // Adds a text entry over the features. A mode says how its value is read: 0 takes the value
    // itself, 1 a column of that name, 2 an expression handler. The entry is returned so that a
    // test can change it and draw again without adding it anew.
    ComPtr<IViewEntry> AddTexts(const ComPtr<TFeatures> &data, qint32 alignment)
    {
        auto e = NewEntry(VIEWKIND_TEXT);
        e->setProperty("DataEntry", Obj(data));
        e->setProperty("Mode1", OleVariant(0));
        e->setProperty("Value1", OleVariant(0)); // black
        e->setProperty("Mode4", OleVariant(1));
        e->setProperty("Value4", OleVariant(QStringLiteral("NAME")));
        // Mode5 does the same for the alignment in Mode6: with 0 it is the code itself, with 1 the
        // name of a column holding the code.
        e->setProperty("Mode5", OleVariant(0));
        e->setProperty("Mode6", OleVariant(alignment));
        Coll->Add(-1, e);
        return e;
    }

    // Declared first and so destroyed last: the sink and the collections are released while the
    // control still exists.
    TMirOcxCtr Ctr;
    // C and Selection are plain pointers to the control inside Ctr. They own nothing and are valid
    // only as long as Ctr is.
    IMirOcxCtr *C = nullptr;
    IMirOcxSelection *Selection = nullptr;
    ComPtr<TSink> Sink;
    ComPtr<IViewColl> Coll, Coll2;
};

// The box of the pixels that are not white.
QRect InkBox(const QImage &image)
{
    // Starts as a null rectangle, which takes over the first pixel joined to it. An image that is
    // all white therefore gives an empty box, the tests' sign that nothing was drawn.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                box |= QRect(x, y, 1, 1);
    // QRect counts its last row and column as inside, so bottom() is one less than the lower edge.
    // Tests that compare the lower edge with a map position add 1.
    return box;
}

} // namespace

TEST(MapTexts, AlignmentPlacesTheTextsBoxOnItsPoint)
{
    TFixture f;
    // Equal scales keep the text at its paper size: 2.5 mm at 96 dpi is 2.5 / 25.4 * 96, or about
    // 9.4 pixels.
    f.Ctr.RelScale = f.C->Scale(); // the built-in style's 2.5 mm at this scale: about 9 pixels
    auto data = MakeCom<TFeatures>();
    data->AddPoint(200, 100, {{"NAME", OleVariant(QStringLiteral("Praha"))}});
    // Code 30 centres the text on its point, so the middle of the ink is compared with the point's
    // pixel, (480, 240).
    auto e = f.AddTexts(data, 30);
    const QPointF p = f.Pixel(100, 200);

    QRect box = InkBox(f.Draw());
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GT(box.width(), box.height());
    EXPECT_NEAR(box.left() + box.width() / 2.0, p.x(), 1.0);
    EXPECT_NEAR(box.top() + box.height() / 2.0, p.y(), 1.0);

    // 8: the lower-left corner on the point; a code outside the table counts as 0 (upper left).
    const struct {
        // 8 and 0 are real codes, while 7 stands for the codes outside the table and must give the
        // same place as 0.
        qint32 Code;
        bool Lower;
    } cases[] = {{8, true}, {7, false}, {0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Code);
        // The entry is already in the collection, so changing the property and drawing again is
        // enough.
        e->setProperty("Mode6", OleVariant(c.Code));
        box = InkBox(f.Draw());
        ASSERT_FALSE(box.isEmpty());
        EXPECT_NEAR(box.left(), p.x(), 1.0);
        // For the lower corner the edge below the last inked row is compared, hence the 1 added to
        // bottom().
        EXPECT_NEAR(c.Lower ? box.bottom() + 1 : box.top(), p.y(), 1.0);
    }
}

TEST(MapTexts, NullAndOverlongTextsAndColumnsOfTheLook)
{
    TFixture f;
    f.Ctr.RelScale = f.C->Scale();
    auto data = MakeCom<TFeatures>();
    // This point lies at H 50, left of the long text at H 200. Any ink for the null name would
    // move the box's left edge away from the second point.
    data->AddPoint(50, 100, {{"NAME", OleVariant::Null()}});
    // The colour and the alignment come from this feature's columns. 0x0000FF is red in the
    // entry's byte order, and code 24 puts the middle of the text's left side on the point.
    data->AddPoint(200, 100, {{"NAME", OleVariant(QString(100000, QChar('W')))}, {"COL", OleVariant(0x0000FF)},
                              {"JUST", OleVariant(24)}});
    auto e = f.AddTexts(data, 0);
    e->setProperty("Mode1", OleVariant(1)); // the column's value is the colour
    e->setProperty("Value1", OleVariant(QStringLiteral("COL")));
    e->setProperty("Mode5", OleVariant(1));
    e->setProperty("Mode6", OleVariant(QStringLiteral("JUST")));
    QElapsedTimer t;
    t.start();
    const QImage image = f.Draw();
    // The limit lies below the 60 seconds after which Wait gives up, so a draw that never ends
    // fails here and does not pass as a merely incomplete image.
    EXPECT_LT(t.elapsed(), 30000); // drawn cut, no hang
    const QRect box = InkBox(image);
    ASSERT_FALSE(box.isEmpty());
    const QPointF p = f.Pixel(100, 200);
    EXPECT_NEAR(box.left(), p.x(), 1.0); // the null text drew nothing left of the long one
    EXPECT_NEAR(box.top() + box.height() / 2.0, p.y(), 1.5); // middle left from the column
    // The colour from the column: red text.
    bool red = false;
    // One pixel of exactly pure red is enough. Smoothed edge pixels are mixed with white and do
    // not match, so it has to come from inside a stroke.
    for (int x = box.left(); x <= box.right() && !red; ++x)
        for (int y = box.top(); y <= box.bottom() && !red; ++y)
            red = (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
    EXPECT_TRUE(red);
}

TEST(MapTexts, DescriptionEntriesLabelTheFeaturesAboveEveryEntry)
{
    TFixture f;
    f.Ctr.RelScale = f.C->Scale();
    auto data = MakeCom<TFeatures>();
    // The square spans H 150 to 250 and V 50 to 150. Its centre (200, 100) falls on pixel (480,
    // 240), where the label is expected.
    data->AddSquare(150, 50, 100, {{"NAME", OleVariant(QStringLiteral("Area"))}});
    auto main = NewEntry(VIEWKIND_VECTOR);
    main->setProperty("DataEntry", Obj(data));
    main->setProperty("Mode1", OleVariant(0));
    main->setProperty("Value1", OleVariant(0x00FF00)); // green
    // The label has no data of its own. It names the column NAME, and the features come from the
    // entry it is attached to.
    auto label = NewEntry(VIEWKIND_TEXT);
    label->setProperty("Mode1", OleVariant(0));
    label->setProperty("Value1", OleVariant(0));
    label->setProperty("Mode4", OleVariant(1));
    label->setProperty("Value4", OleVariant(QStringLiteral("NAME")));
    label->setProperty("Mode6", OleVariant(30));
    label->setProperty("HaloShown", OleVariant(1));
    label->setProperty("HaloColor", OleVariant(0xFFFFFF));
    main->setProperty("DescriptionEntry1", Obj(label));
    f.Coll->Add(-1, main);
    // A second area drawn after the labelled one does not hide its label.
    auto cover = MakeCom<TFeatures>();
    cover->AddSquare(150, 50, 100);
    auto over = NewEntry(VIEWKIND_VECTOR);
    over->setProperty("DataEntry", Obj(cover));
    over->setProperty("Mode1", OleVariant(0));
    over->setProperty("Value1", OleVariant(0xFF0000));
    f.Coll->Add(-1, over);

    const QImage image = f.Draw();
    const QPointF p = f.Pixel(100, 200);
    qint32 black = 0, white = 0;
    // The window of 61 x 25 pixels around the centre lies well inside the square, which is 240
    // pixels wide, so white found in it is the halo and not the empty ground.
    for (int y = int(p.y()) - 12; y <= int(p.y()) + 12; ++y)
        for (int x = int(p.x()) - 30; x <= int(p.x()) + 30; ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            // Each comparison adds 0 or 1. The bounds leave room for smoothed edges, yet pure
            // green and pure blue count as neither black nor white.
            black += c.red() < 96 && c.green() < 96 && c.blue() < 96;
            white += c.red() > 240 && c.green() > 240 && c.blue() > 240;
        }
    EXPECT_GT(black, 10);
    EXPECT_GT(white, 10); // the halo
    label->setProperty("Shown", OleVariant(0));
    const QImage hidden = f.Draw();
    // With the label hidden the centre shows the second area's blue. This proves that the cover
    // really lies over that point and that the label was drawn above it.
    EXPECT_EQ(f.At(hidden, 100, 200), 0x0000FFu);
}

TEST(MapGrids, LinesCrossAtTheCellDistances)
{
    TFixture f;
    auto grid = MakeCom<TGridEntry>();
    // In the fixture's scale the cells measure 100 / 0.4167 = 240 pixels by 50 / 0.4167 = 120
    // pixels, so an offset of 5 pixels from a crossing stays well inside a cell.
    grid->setHOrigin(0), grid->setVOrigin(0), grid->setHDistance(100), grid->setVDistance(50);
    auto e = NewEntry(VIEWKIND_GRID);
    e->setProperty("DataObject", Obj(grid));
    e->setProperty("Mode1", OleVariant(0));
    e->setProperty("Value1", OleVariant(0xFF0000));
    // Mode2 chooses the form of the grid: 1 draws lines, 0 draws marks at the nodes.
    e->setProperty("Mode2", OleVariant(1));
    f.Coll->Add(-1, e);
    QImage image = f.Draw();
    for (const auto &[h, v] : {std::pair{100.0, 50.0}, std::pair{300.0, 150.0}}) {
        EXPECT_EQ(f.At(image, v, h), 0x0000FFu);
        const QPointF p = f.Pixel(v, h);
        EXPECT_EQ(image.pixel(int(p.x()) + 5, int(p.y())) & 0xFFFFFF, 0x0000FFu); // along the V line
        EXPECT_EQ(image.pixel(int(p.x()), int(p.y()) + 5) & 0xFFFFFF, 0x0000FFu); // along the H line
        EXPECT_EQ(image.pixel(int(p.x()) + 5, int(p.y()) + 5) & 0xFFFFFF, 0xFFFFFFu); // inside a cell
    }

    // Type 0: a mark at each node, nothing between them.
    e->setProperty("Mode2", OleVariant(0));
    image = f.Draw();
    // H 150 is halfway between the nodes at H 100 and H 200 on the same V line, 120 pixels from
    // either. A drawn line would pass through it, a mark does not reach it.
    const QPointF node = f.Pixel(50, 100), between = f.Pixel(50, 150);
    EXPECT_EQ(image.pixel(int(node.x()), int(node.y())) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(int(between.x()), int(between.y())) & 0xFFFFFF, 0xFFFFFFu);

    // Distance 0, or so small that the view would need more than 100,000 lines: not drawn.
    e->setProperty("Mode2", OleVariant(1));
    // 0.001 over a view 400 units wide would take 400,000 lines, above the limit of 100,000.
    for (const double d : {0.0, 0.001}) {
        grid->setHDistance(d);
        // The V distance is still 50, yet the image has to be wholly empty: an unusable distance
        // on one axis drops the entire grid and not just its own lines.
        EXPECT_TRUE(InkBox(f.Draw()).isEmpty()) << d;
    }
}

TEST(MapSheets, FramesOfTheSheetsAndTheirLargerUnits)
{
    TFixture f;
    const TMapSheetSeries *series = FindMapSheetSeries("JTSK", 5000);
    ASSERT_NE(series, nullptr);
    // The half sheet puts the point in the middle of a sheet, away from its borders, so MapSheetAt
    // finds one definite sheet for it.
    const double h = series->HOrigin + 10.5 * series->SheetWidth, v = series->VOrigin + 10.5 * series->SheetHeight;
    // The view is two sheets wide and two high with that point at its centre, so the whole sheet
    // is visible with half a sheet around it.
    ASSERT_EQ(f.C->SetExtent(v - series->SheetHeight, h - series->SheetWidth, 2 * series->SheetHeight,
                             2 * series->SheetWidth, 0), S_OK);
    auto sheet = MakeCom<TMapSheetEntry>();
    sheet->setSeriesName("JTSK");
    sheet->setScaleNumber(5000);
    auto e = NewEntry(VIEWKIND_MAPSHEET);
    e->setProperty("DataObject", Obj(sheet));
    e->setProperty("Value1", OleVariant(0x0000FF)); // red
    e->setProperty("Value3", OleVariant(0xFF0000)); // blue for the 1:50,000 sheets
    f.Coll->Add(-1, e);
    const QImage image = f.Draw();
    const TMapSheet s = MapSheetAt(*series, h, v);
    // Looks for the colour in the 5 x 5 pixels around a map position, as a line's pixel can be a
    // little off the computed one. The position has to lie at least two pixels inside the image.
    const auto near = [&](double mv, double mh, QRgb colour) {
        const QPointF p = f.Pixel(mv, mh);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if ((image.pixel(int(p.x()) + dx, int(p.y()) + dy) & 0xFFFFFF) == colour)
                    return true;
        return false;
    };
    // The middles of the edges are sampled because at the corners frames meet and a colour found
    // there could belong to another line.
    EXPECT_TRUE(near((s.VMin + s.VMax) / 2, s.HMax, 0xFF0000));
    EXPECT_TRUE(near(s.VMax, (s.HMin + s.HMax) / 2, 0xFF0000));
    // The 1:50,000 sheet's edge in the second look, over the smaller sheets' frames.
    const TMapSheetSeries *larger = FindMapSheetSeries("JTSK", 50000);
    ASSERT_NE(larger, nullptr);
    const TMapSheet big = MapSheetAt(*larger, h, v);
    // A precondition of the next check: the small sheet has to share its left edge with the larger
    // one. Blue is then expected on that common edge and must be absent on the right edge.
    ASSERT_NEAR(big.HMin, s.HMin, 1e-6);
    EXPECT_TRUE(near((s.VMin + s.VMax) / 2, big.HMin, 0x0000FF));
    EXPECT_FALSE(near((s.VMin + s.VMax) / 2, s.HMax, 0x0000FF));
}

TEST(MapAnnotations, TextsOfTheLayerAtTheirPositions)
{
    // Declared before the fixture and so removed after it: the block file exists until the control
    // is gone.
    QTemporaryDir dir;
    const QString block = dir.filePath("a.blk");
    CreateMirelBlock(block, TBlockInfo{});
    const QString table = CreateBlockTable(block, 'A', 1, {});
    TBlockFeature text;
    // The text gives the horizontal coordinate first, so the note sits at H 200, V 100, which is
    // Pixel(100, 200).
    text.Wkt = QStringLiteral("POINT (200 100)");
    text.Values = {{"_TEXT", QStringLiteral("Note")}, {"_ANGLE", 0.0}, {"_HEIGHT", 10.0}};
    WriteBlockFeatures(block, table, {text});
    // The scan has to follow the writing, since the layers it finds are handed to the annotation
    // database. The check after it makes sure that layer(0) exists.
    const TBlockScan scan = ScanBlock(block);
    ASSERT_EQ(scan.Annotations.size(), 1);
    auto db = MakeCom<TAnnotationDatabase>(block, scan.Annotations, 0);

    TFixture f;
    auto e = NewEntry(VIEWKIND_ANNOTATION);
    e->setProperty("DataObject", Obj(ComPtr<IUnknown>(db)));
    // For annotations Mode1 does not say how Value1 is read. It holds the ID of the layer to draw.
    e->setProperty("Mode1", OleVariant(db->layer(0)->layerID()));
    e->setProperty("Value1", OleVariant(0x0000FF));
    f.Coll->Add(-1, e);
    const QImage image = f.Draw();
    const QRect box = InkBox(image);
    ASSERT_FALSE(box.isEmpty());
    const QPointF p = f.Pixel(100, 200);
    EXPECT_NEAR(box.left(), p.x(), 2.0); // lower left on the position
    EXPECT_NEAR(box.bottom() + 1, p.y(), 2.0);
    // 10 units are 24 pixels at 0.4167 units per pixel, and 2 pixels are allowed for smoothing.
    EXPECT_LE(box.height(), 10 / 0.4167 + 2); // 10 units high
}

TEST(MapDiagrams, OneDiagramPerFeatureAtItsCentre)
{
    TFixture f;
    auto data = MakeCom<TFeatures>();
    // The two features have mirrored values, 3 and 1 against 1 and 3, so both segments have a
    // positive value in each diagram.
    data->AddSquare(50, 50, 100, {{"A", OleVariant(3)}, {"B", OleVariant(1)}});
    data->AddSquare(250, 50, 100, {{"A", OleVariant(1)}, {"B", OleVariant(3)}});
    auto def = CoMRKDGDef::Create();
    qint32 index = 0, result = 0;
    for (const auto &[expression, colour] : {std::pair{QStringLiteral("A"), TColor(0x0000FF)},
                                             std::pair{QStringLiteral("B"), TColor(0xFF0000)}}) {
        // addSegment returns the new segment's index through its first argument, and the calls
        // below use it to fill in that same segment.
        def->addSegment(index, result);
        def->setSegmentExpression(index, expression);
        def->setSegmentMainColor(index, colour);
        def->setSegmentHatch(index, 0);
    }
    def->setType(1); // bars
    def->setSize(100);
    auto e = NewEntry(VIEWKIND_VECTOR);
    e->setProperty("DataEntry", Obj(data));
    e->setProperty("Mode1", OleVariant(0));
    e->setProperty("Value1", OleVariant(0x00FF00));
    e->setProperty("KDGShown", OleVariant(1));
    e->setProperty("KDGObject", Obj(def));
    f.Coll->Add(-1, e);
    const QImage image = f.Draw();
    qint32 red = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y) & 0xFFFFFF;
            // Only the diagrams contain these two colours, as the squares are green, so the counts
            // measure the bars alone.
            red += c == 0xFF0000;
            blue += c == 0x0000FF;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(blue, 20);
    e->setProperty("KDGShown", OleVariant(0));
    const QImage none = f.Draw();
    // (100, 100) is the centre of the first square, where its diagram stood. With diagrams
    // switched off the square's own green shows there.
    EXPECT_EQ(f.At(none, 100, 100), 0x00FF00u);
}

namespace {

// An expression handler over the features' values (no table: the columns are taken as they come).
OleVariant Handler(const QString &Expression)
{
    // The results of these calls are not checked, so a handler can also be made from an expression
    // that does not parse. The colour test uses this to see that such a handler draws nothing.
    const ComPtr<IFormixHandler> handler = CoFormixHandler::Create();
    handler->setExternalTable(ComPtr<IUnknown>(new TComObject));
    handler->setExpression(Expression);
    return OleVariant::FromUnknown(ComPtr<IUnknown>(handler));
}

// The pixels of each colour in the image.
QMap<QRgb, qint32> Colours(const QImage &image)
{
    QMap<QRgb, qint32> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    // Colours are counted exactly, so each smoothed shade has its own key. Asking for a colour
    // that does not occur with value() gives 0.
    return counts;
}

} // namespace

TEST(MapDiagrams, SegmentsAndDiametersOfExpressionsDrawTheirValues)
{
    TFixture f;
    auto data = MakeCom<TFeatures>();
    // The first segment's sum is 2 + 4 = 6 and the second one's value is 2, which gives the ratio
    // of 3 checked below.
    data->AddSquare(150, 50, 100, {{"POP_M", OleVariant(2)}, {"POP_F", OleVariant(4)}, {"OTHER", OleVariant(2)}});
    auto def = CoMRKDGDef::Create();
    qint32 index = 0, result = 0;
    for (const auto &[expression, colour] : {std::pair{QStringLiteral("@POP_M + @POP_F"), TColor(0x0000FF)},
                                             std::pair{QStringLiteral("OTHER"), TColor(0xFF0000)}}) {
        def->addSegment(index, result);
        def->setSegmentExpression(index, expression);
        def->setSegmentMainColor(index, colour);
        def->setSegmentHatch(index, 0);
    }
    def->setType(KDG_TYPE_BARS);
    def->setSize(100);
    auto e = NewEntry(VIEWKIND_VECTOR);
    e->setProperty("DataEntry", Obj(data));
    e->setProperty("Mode1", OleVariant(0));
    // The square is white like the ground, so only the diagram leaves coloured pixels.
    e->setProperty("Value1", OleVariant(0xFFFFFF));
    e->setProperty("KDGShown", OleVariant(1));
    e->setProperty("KDGObject", Obj(def));
    f.Coll->Add(-1, e);

    // Without its handler the first segment's text names no column: only the second bar is drawn.
    QMap<QRgb, qint32> counts = Colours(f.Draw());
    EXPECT_EQ(counts.value(0xFF0000), 0);
    EXPECT_GT(counts.value(0x0000FF), 20);

    // With the handler the legend gives it, the bar of 2 + 4 is three times the bar of 2.
    ASSERT_EQ(def->setSegmentHandler(0, Handler(QStringLiteral("@POP_M + @POP_F"))), S_OK);
    counts = Colours(f.Draw());
    ASSERT_GT(counts.value(0x0000FF), 20);
    // The bars are equally wide, so their pixel counts compare as their heights do: 6 / 2 = 3. The
    // tolerance covers the borders, and the check before it rules out a division by zero.
    const double ratio = double(counts.value(0xFF0000)) / counts.value(0x0000FF);
    EXPECT_NEAR(ratio, 3.0, 0.35) << counts.value(0xFF0000) << " / " << counts.value(0x0000FF);

    // A pie's diameter given by an expression: a value of 0 draws no pie, a positive one a pie.
    def->setType(KDG_TYPE_PIE);
    // From here the diameter comes from the handler. With OTHER = 2 the first expression gives 2 *
    // 0 = 0 and the second gives 2.
    def->setDiameterKind(5);
    def->setDiameterExpression(QStringLiteral("@OTHER"));
    ASSERT_EQ(def->setDiameterHandler(Handler(QStringLiteral("@OTHER * 0"))), S_OK);
    const QMap<QRgb, qint32> none = Colours(f.Draw());
    EXPECT_EQ(none.value(0xFF0000) + none.value(0x0000FF), 0);
    ASSERT_EQ(def->setDiameterHandler(Handler(QStringLiteral("@OTHER"))), S_OK);
    const QMap<QRgb, qint32> pie = Colours(f.Draw());
    // The handler of the first segment is still set, so the pie is divided 6 to 2: three quarters
    // red and one quarter blue.
    EXPECT_GT(pie.value(0xFF0000), 20);
    EXPECT_GT(pie.value(0x0000FF), 20);
}

TEST(MapTexts, ColoursAndTextsOfExpressionsAreEvaluated)
{
    TFixture f;
    f.Ctr.RelScale = f.C->Scale();
    auto data = MakeCom<TFeatures>();
    // R is 200, so the colour expression gives 255 = 0x0000FF, which is pure red in the entry's
    // byte order.
    data->AddPoint(100, 100, {{"NAME", OleVariant(QStringLiteral("WWW"))}, {"R", OleVariant(200)}});
    auto e = f.AddTexts(data, 30);
    // The colour by an expression, used as it comes (mode 2): 200 + 55 is pure red.
    e->setProperty("Mode1", OleVariant(2));
    e->setProperty("Value1", Handler(QStringLiteral("@R + 55")));
    // Ink that is red and none that is dark (the text's edges are smoothed towards the white ground).
    qint32 red = 0, dark = 0;
    const QMap<QRgb, qint32> counts = Colours(f.Draw());
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        const QColor c = QColor::fromRgb(it.key());
        // Shades are sorted by wide bounds, because thin strokes may have few pixels of the pure
        // colour. Dark ink would mean that the black from AddTexts was still in use.
        red += c.red() > 200 && c.green() < 100 && c.blue() < 100 ? it.value() : 0;
        dark += c.red() < 100 && c.green() < 100 && c.blue() < 100 ? it.value() : 0;
    }
    EXPECT_GT(red, 5) << "the expression's colour, not black";
    EXPECT_EQ(dark, 0);

    // The text by an expression (mode 2): drawn where the column form would draw it.
    e->setProperty("Mode4", OleVariant(2));
    // The expression appends six letters to the three of NAME. Nine equal letters are about three
    // times as wide as three, so more than twice the width is a safe bound.
    e->setProperty("Value4", Handler(QStringLiteral("@NAME || 'WWWWWW'")));
    const QRect wide = InkBox(f.Draw());
    e->setProperty("Mode4", OleVariant(1));
    e->setProperty("Value4", OleVariant(QStringLiteral("NAME")));
    const QRect narrow = InkBox(f.Draw());
    // Shows that the column form draws with the colour expression in place. The empty image at the
    // end is then due to the broken expression alone.
    ASSERT_FALSE(narrow.isEmpty());
    EXPECT_GT(wide.width(), 2 * narrow.width());

    // A handler whose expression does not parse draws nothing.
    e->setProperty("Value1", Handler(QStringLiteral("@R +")));
    EXPECT_TRUE(InkBox(f.Draw()).isEmpty());
}

TEST(MapSelections, TheSelectEntryDrawsTheSelectedRecords)
{
    TFixture f;
    auto data = MakeCom<TFeatures>();
    // Records 1, 2 and 3 become squares at H 20 to 120, 140 to 240 and 260 to 360, with gaps of 20
    // units between them.
    for (int i = 0; i < 3; ++i)
        data->AddSquare(20 + i * 120, 50, 100);
    auto main = NewEntry(VIEWKIND_VECTOR);
    main->setProperty("DataEntry", Obj(data));
    // The selection is kept by table ID, so the 7 here has to be the one passed to
    // SetSelectedRecords and ClearSelection.
    main->setProperty("TableID", OleVariant(7));
    main->setProperty("Mode1", OleVariant(0));
    main->setProperty("Value1", OleVariant(0x00FF00));
    // This entry never enters the collection. It is drawn only through the main entry's
    // SelectionEntry and supplies the look of the selected records.
    auto select = NewEntry(VIEWKIND_VECTOR);
    select->setProperty("DataEntry", Obj(data));
    select->setProperty("TableID", OleVariant(7));
    select->setProperty("Mode1", OleVariant(0));
    select->setProperty("Value1", OleVariant(0x0000FF)); // red
    main->setProperty("SelectionMode", OleVariant(1));
    main->setProperty("SelectionEntry", Obj(select));
    f.Coll->Add(-1, main);
    // Automatic refreshing is switched off, so the images compared below come from the explicit
    // Draw calls.
    f.C->SetProperty(MIRDISPID_AUTOREFRESH, OleVariant(0));
    ASSERT_NE(f.Selection, nullptr);

    const auto colours = [&](const QImage &image) {
        // Samples the centres of the three squares in record order: H 70, 190 and 310 at V 100.
        return QList<QRgb>{f.At(image, 100, 70), f.At(image, 100, 190), f.At(image, 100, 310)};
    };
    ASSERT_EQ(f.Selection->SetSelectedRecords(7, {2}), S_OK);
    EXPECT_EQ(f.Selection->SelectedRecords(7), QList<qint64>{2});
    EXPECT_EQ(colours(f.Draw()), (QList<QRgb>{0x00FF00, 0xFF0000, 0x00FF00}));

    // The UnSelect look (2 and 5) draws the others; 0 draws no selection.
    main->setProperty("SelectionMode", OleVariant(5));
    EXPECT_EQ(colours(f.Draw()), (QList<QRgb>{0xFF0000, 0x00FF00, 0xFF0000}));
    main->setProperty("SelectionMode", OleVariant(0));
    EXPECT_EQ(colours(f.Draw()), (QList<QRgb>{0x00FF00, 0x00FF00, 0x00FF00}));
    // With a record filter the selection stays inside it.
    main->setProperty("SelectionMode", OleVariant(3));
    // Record 1 is filtered out and leaves white ground. Record 2 is selected and red, and record 3
    // keeps the main look.
    main->setRecordFilter({2, 3});
    EXPECT_EQ(colours(f.Draw()), (QList<QRgb>{0xFFFFFF, 0xFF0000, 0x00FF00}));
    // An empty filter means no filter, not an empty result: record 1 is green again in the last
    // check.
    main->setRecordFilter({});

    main->setProperty("SelectionMode", OleVariant(1));
    ASSERT_EQ(f.Selection->ClearSelection(7), S_OK);
    EXPECT_TRUE(f.Selection->SelectedRecords(7).isEmpty());
    EXPECT_EQ(colours(f.Draw()), (QList<QRgb>{0x00FF00, 0x00FF00, 0x00FF00}));
}

TEST(MapSelections, ExtentOfTheHighlightedObjects)
{
    TFixture f;
    // The order is VMin, HMin, VSize, HSize. Starting from 1 makes sure that the zero sizes of a
    // single point are really written by the call.
    double e[4] = {1, 1, 1, 1};
    // Nothing highlighted: the operation fails (no point at 0, 0).
    EXPECT_EQ(f.Selection->HighlightedExtent(e[0], e[1], e[2], e[3]), E_FAIL);

    auto points = MakeCom<TFeatures>();
    points->AddPoint(120, 80);
    points->AddPoint(300, 20);
    auto shown = NewEntry(VIEWKIND_VECTOR);
    shown->setProperty("DataEntry", Obj(points));
    shown->setProperty("Mode1", OleVariant(0));
    shown->setProperty("Value1", OleVariant(0));
    f.Coll->Add(-1, shown);
    EXPECT_EQ(f.Selection->HighlightedExtent(e[0], e[1], e[2], e[3]), E_FAIL); // a plain entry highlights nothing

    // One highlighted point: sizes 0 at its coordinates.
    auto one = MakeCom<TFeatures>();
    one->AddPoint(150, 75);
    auto highlight = NewEntry(VIEWKIND_VECTOR);
    highlight->setProperty("DataEntry", Obj(one));
    highlight->setProperty("Mode1", OleVariant(0));
    highlight->setProperty("Value1", OleVariant(0xFF));
    // The entry goes into the second collection, and that alone makes its objects highlighted. The
    // plain entry in the first one adds nothing until it gets a record filter.
    f.Coll2->Add(-1, highlight);
    ASSERT_EQ(f.Selection->HighlightedExtent(e[0], e[1], e[2], e[3]), S_OK);
    EXPECT_DOUBLE_EQ(e[0], 75);
    EXPECT_DOUBLE_EQ(e[1], 150);
    EXPECT_DOUBLE_EQ(e[2], 0);
    EXPECT_DOUBLE_EQ(e[3], 0);

    // A filtered entry's records join it.
    shown->setRecordFilter({2});
    ASSERT_EQ(f.Selection->HighlightedExtent(e[0], e[1], e[2], e[3]), S_OK);
    EXPECT_DOUBLE_EQ(e[0], 20);
    EXPECT_DOUBLE_EQ(e[1], 150);
    EXPECT_DOUBLE_EQ(e[2], 55);
    EXPECT_DOUBLE_EQ(e[3], 150);
}

TEST(ViewEntryXML, SavesEveryPropertyAndLoadsItBack)
{
    RegisterOutsideDrawServers();
    auto colours = CoMirelColorTransfer::Create();
    auto symbols = CoStdSymbolTransfer::Create();
    auto entry = NewEntry(VIEWKIND_VECTOR);
    // The values mix texts, integers, reals and booleans, because loading has to restore the type
    // of each and not only its text.
    const QList<std::pair<QString, OleVariant>> values = {
        {"Name", OleVariant(QStringLiteral("Roads"))}, {"GeometryType", OleVariant(2)},
        {"Shown", OleVariant(true)},                   {"Locatable", OleVariant(0)},
        {"MinScale", OleVariant(100)},                 {"MaxScale", OleVariant(50000)},
        {"Mode1", OleVariant(1)},                      {"Value1", OleVariant(QStringLiteral("_COLOR"))},
        {"Mode2", OleVariant(0)},                      {"Value2", OleVariant(12)},
        {"Mode3", OleVariant(3)},                      {"Value3", OleVariant(255)},
        {"Value5", OleVariant(2.5)},                   {"Transparency", OleVariant(40)},
        {"ColorFromSymbol", OleVariant(false)},        {"SelectionMode", OleVariant(1)},
        {"HaloShown", OleVariant(1)},                  {"HaloColor", OleVariant(0xFFFFFF)},
        {"TableName", OleVariant(QStringLiteral("L0001"))}, {"CSID", OleVariant(5514)}};
    for (const auto &[name, value] : values)
        ASSERT_EQ(entry->setProperty(name, value), S_OK) << name.toStdString();
    entry->setProperty("Transfer1", Obj(colours));
    entry->setProperty("Transfer2", Obj(symbols));

    // The XML holds only a transfer's ID, and loading asks this function for the object behind it.
    // It is static, shared by all entries, and refers to local variables of this test, so it is
    // cleared at the end.
    TViewEntry::TransferLookup = [&](qint32 id) -> ComPtr<IUnknown> {
        if (id == colours.query<ITransferIdentity>()->transferID())
            return colours;
        if (id == symbols.query<ITransferIdentity>()->transferID())
            return symbols;
        return {};
    };
    auto xml = entry.query<IXMLMirel>();
    ASSERT_TRUE(xml);
    QDomDocument doc;
    QDomElement node;
    ASSERT_EQ(xml->saveToXML(doc, node, 0, nullptr), S_OK);
    doc.appendChild(node);
    EXPECT_EQ(node.tagName(), "ViewEntry");
    const QDomElement colourTrf = node.firstChildElement("ColorTrf");
    ASSERT_FALSE(colourTrf.isNull());
    // The ID is written in upper-case hexadecimal: 26 would appear as 1A.
    EXPECT_EQ(colourTrf.attribute("Value"),
              QString::number(colours.query<ITransferIdentity>()->transferID(), 16).toUpper());
    EXPECT_FALSE(node.firstChildElement("SymbolTrf").isNull());

    const auto load = [&](const QDomElement &from) {
        // The new entry starts as a raster, so finding the vector kind afterwards proves that the
        // kind was read from the element.
        auto loaded = NewEntry(VIEWKIND_RASTER);
        EXPECT_EQ(loaded.query<IXMLMirel>()->loadFromXML(doc, from, nullptr), S_OK);
        for (const auto &[name, value] : values) {
            const OleVariant got = loaded->getProperty(name);
            // The type is compared separately, since the number 2 and the text "2" would look the
            // same as text.
            EXPECT_EQ(VarType(got), VarType(value)) << name.toStdString();
            EXPECT_EQ(got.AsString(), value.AsString()) << name.toStdString();
        }
        EXPECT_EQ(loaded->getProperty("Kind").AsInteger(), VIEWKIND_VECTOR);
        // The very same object has to come back, not an equal one, because other users may share
        // the transfer.
        EXPECT_TRUE(loaded->getProperty("Transfer1").AsUnknown() == ComPtr<IUnknown>(colours));
        EXPECT_TRUE(loaded->getProperty("Transfer2").AsUnknown() == ComPtr<IUnknown>(symbols));
        EXPECT_TRUE(dynamic_cast<TViewEntry *>(loaded.get())->Valid());
    };
    load(node);

    // The legend's rewrite of "dtv" to text, unknown and garbage children: the rest is read.
    node.firstChildElement("ColorTrf").setAttribute("dtv", "8");
    QDomElement garbage = doc.createElement("MinScale2");
    garbage.setAttribute("dtv", "3");
    garbage.setAttribute("Value", "not a number");
    node.appendChild(garbage);
    // An element with neither a type nor a value. Loading has to pass over it without failing.
    QDomElement wrongType = doc.createElement("Zzz");
    node.appendChild(wrongType);
    // The ID is not a hexadecimal number, so no transfer can be looked up for it. The other
    // properties must load as before.
    QDomElement badTransfer = doc.createElement("SymbolTrf3");
    badTransfer.setAttribute("Value", "xyz");
    node.appendChild(badTransfer);
    load(node);
    TViewEntry::TransferLookup = nullptr;
}

// A view entry's properties: one property whatever the spelling, the last spelling set is the one named and
// written, a value of the wrong type is kept out (and marks the entry until that property is set right), the kind
// decides what some properties take, and the names come in the order of their upper-case forms.
TEST(ViewEntryProperties, SpellingsTypesAndOrder)
{
    // One assignment with the result it must return. A refused value does not end the case, as
    // later assignments can set the property right again.
    struct TSet { const char *Name; OleVariant Value; HRESULT Result; };
    struct TCase {
        const char *What;
        std::vector<TSet> Sets;
        const char *Read;          // read back in this spelling
        QString Expected;          // as text ("" for empty)
        bool Valid;
        // Comparing upper-case forms puts "_x" after "zeta", since the underscore follows the
        // capital Z in the character table. By lower-case forms it would come first.
        QStringList Names;         // PropertyNames, in order
    };
    const TCase cases[] = {
        {"one property in any spelling", {{"mode1", 3, S_OK}, {"MODE1", 4, S_OK}}, "Mode1", "4", true,
         {"Kind", "MODE1", "Shown"}},
        {"the last spelling is kept", {{"VALUE2", 1, S_OK}, {"vAlUe2", 2, S_OK}}, "value2", "2", true,
         {"Kind", "Shown", "vAlUe2"}},
        {"a text for a number is kept out", {{"Mode1", 3, S_OK}, {"mode1", OleVariant("x"), DISP_E_TYPEMISMATCH}},
         "MODE1", "3", false, {"Kind", "Mode1", "Shown"}},
        {"set right again, the entry is valid", {{"Mode1", OleVariant("x"), DISP_E_TYPEMISMATCH}, {"MODE1", 2, S_OK}},
         "mode1", "2", true, {"Kind", "MODE1", "Shown"}},
        {"an object for a number is kept out", {{"MinScale", OleVariant(ComPtr<IUnknown>(MakeCom<TViewTrf>())),
                                                 DISP_E_TYPEMISMATCH}},
         "MinScale", "", false, {"Kind", "Shown"}},
        {"a number for a name is kept out", {{"tablename", 5, DISP_E_TYPEMISMATCH}}, "TableName", "", false,
         {"Kind", "Shown"}},
        {"a raster's label takes a text in SelectionMode",
         {{"KIND", VIEWKIND_RASTER, S_OK}, {"selectionmode", OleVariant("A label"), S_OK}}, "SelectionMode",
         "A label", true, {"KIND", "selectionmode", "Shown"}},
        {"a vector entry's does not", {{"kind", VIEWKIND_VECTOR, S_OK}, {"SelectionMode", OleVariant("A label"),
                                                                         DISP_E_TYPEMISMATCH}},
         "SelectionMode", "", false, {"kind", "Shown"}},
        {"the kind changed back checks again",
         {{"Kind", VIEWKIND_RASTER, S_OK}, {"Kind", VIEWKIND_VECTOR, S_OK},
          {"SelectionMode", OleVariant("A label"), DISP_E_TYPEMISMATCH}},
         "SelectionMode", "", false, {"Kind", "Shown"}},
        {"names unknown to the entry are kept in their order",
         {{"zeta", 1, S_OK}, {"Alpha", OleVariant("a"), S_OK}, {"_x", 2, S_OK}}, "ALPHA", "a", true,
         {"Alpha", "Kind", "Shown", "zeta", "_x"}},
    };
    for (const TCase &c : cases) {
        // Each case gets a fresh entry. It already holds Kind and Shown, which is why those two
        // stand in every expected list, even when the only assignment was refused.
        const auto entry = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
        for (const TSet &set : c.Sets)
            EXPECT_EQ(entry->setProperty(QLatin1String(set.Name), set.Value), set.Result) << c.What << ": " << set.Name;
        const OleVariant read = entry->getProperty(QLatin1String(c.Read));
        EXPECT_EQ(read.IsEmpty() ? QString() : read.AsString(), c.Expected) << c.What;
        auto *own = dynamic_cast<TViewEntry *>(entry.get());
        EXPECT_EQ(own->Valid(), c.Valid) << c.What;
        EXPECT_EQ(own->PropertyNames(), c.Names) << c.What;
        // The element holds the same names in the same order (objects and empty values are not written).
        QDomDocument doc;
        QDomElement node;
        ASSERT_EQ(entry.query<IXMLMirel>()->saveToXML(doc, node, 0, nullptr), S_OK);
        QStringList written;
        for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            written << e.tagName();
        // A refused value leaves no element behind either, so the saved entry never contains the
        // wrong type.
        EXPECT_EQ(written, c.Names) << c.What;
    }
}

TEST(MapBitmap, LargerBitmapScrollsWithoutRedrawingWhileItReaches)
{
    TFixture f;
    auto data = MakeCom<TFeatures>();
    // The square spans H 100 to 200 and V 250 to 350, outside the client's view set below but
    // inside the larger bitmap around it.
    data->AddSquare(100, 250, 100);
    auto e = NewEntry(VIEWKIND_VECTOR);
    e->setProperty("DataEntry", Obj(data));
    e->setProperty("Mode1", OleVariant(0));
    e->setProperty("Value1", OleVariant(0x0000FF));
    f.Coll->Add(-1, e);
    ASSERT_EQ(f.C->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(960 * 3)), S_OK);
    ASSERT_EQ(f.C->SetProperty(MIRDISPID_BITMHEIGHT, OleVariant(480 * 3)), S_OK);
    OleVariant w;
    f.C->GetProperty(MIRDISPID_BITMWIDTH, w);
    EXPECT_EQ(w.AsInteger(), 2880);
    // The client shows H 400 to 800 and V 200 to 400. A bitmap three times as large in both
    // directions covers H 0 to 1200 and V 0 to 600, so the square is drawn in it.
    ASSERT_EQ(f.C->SetExtent(200, 400, 200, 400, 0), S_OK); // the square lies left of the client
    const QImage bitmap = f.Draw();
    ASSERT_EQ(bitmap.size(), QSize(2880, 1440));
    // The offset is where the client's upper-left corner lies in the bitmap: (2880 - 960) / 2 =
    // 960 and (1440 - 480) / 2 = 480.
    EXPECT_EQ(f.Ctr.BitmapOffset(), QPointF(960, 480)); // the client shows the middle third
    EXPECT_EQ(InkBox(f.Ctr.ClientImage()), QRect());
    EXPECT_FALSE(InkBox(bitmap).isEmpty()); // drawn around the view

    const qint32 draws = f.Sink->CountOf(MIREVENT_BEFOREDRAW);
    // A line is a tenth of the client's width, 96 pixels, so the offset goes from 960 to 864 and
    // the existing bitmap still covers the client.
    SendMessage(WidgetHandle(&f.Ctr), WM_HSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_BEFOREDRAW), draws); // the bitmap reaches: no redraw
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_AFTERSCROLL), 1);
    EXPECT_EQ(f.Ctr.BitmapOffset(), QPointF(864, 480));
    // To a third both ways again: the middle third.
    SendMessage(WidgetHandle(&f.Ctr), WM_HSCROLL, 4 | (960u << 16), 0);
    EXPECT_EQ(f.Ctr.BitmapOffset(), QPointF(960, 480));
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_BEFOREDRAW), draws);
    // A page reaches the bitmap's edge: the square shows from the bitmap; a line more leaves it: redrawn.
    SendMessage(WidgetHandle(&f.Ctr), WM_HSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_BEFOREDRAW), draws);
    EXPECT_EQ(f.Ctr.BitmapOffset(), QPointF(0, 480));
    EXPECT_FALSE(InkBox(f.Ctr.ClientImage()).isEmpty());
    SendMessage(WidgetHandle(&f.Ctr), WM_HSCROLL, SB_LINEUP, 0);
    // The offset would become -96, which the bitmap does not have, so one new draw starts with the
    // client in the middle third again.
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_BEFOREDRAW), draws + 1);
    // The beginning of the draw is already counted above, but the new bitmap and its offset can be
    // checked only after the draw has ended.
    f.Wait();
    EXPECT_EQ(f.Ctr.BitmapOffset(), QPointF(960, 480));
    EXPECT_FALSE(InkBox(f.Ctr.ClientImage()).isEmpty());
    // One event for each of the four scrolls (line, thumb, page, line), whether or not it needed a
    // redraw.
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_AFTERSCROLL), 4);
}

TEST(MapBitmap, RotationTurnsTheDrawingAndThePixels)
{
    TFixture f;
    auto data = MakeCom<TFeatures>();
    // The square's centre is H 300, V 100, which is 100 units or 240 pixels right of the view's
    // centre. Turned by 90 degrees it lies 240 pixels above it, at pixel (480, 0).
    data->AddSquare(290, 90, 20); // right of the centre (200, 100)
    auto e = NewEntry(VIEWKIND_VECTOR);
    e->setProperty("DataEntry", Obj(data));
    e->setProperty("Mode1", OleVariant(0));
    e->setProperty("Value1", OleVariant(0x0000FF));
    f.Coll->Add(-1, e);
    ASSERT_EQ(f.C->SetProperty(MIRDISPID_ROTATIONDEG, OleVariant(90.0)), S_OK);
    // Turned counter-clockwise: right of the centre goes up.
    const QPointF p = f.Pixel(100, 300);
    EXPECT_NEAR(p.x(), 480, 1e-6);
    EXPECT_NEAR(p.y(), 240 - 100 / (400.0 / 960), 1e-6);
    double v = 0, h = 0;
    // The way back has to undo the rotation too: the pixel must give the map position it was
    // computed from.
    f.C->PixelToMap(p.x(), p.y(), v, h);
    EXPECT_NEAR(v, 100, 1e-9);
    EXPECT_NEAR(h, 300, 1e-9);
    const QImage image = f.Draw();
    EXPECT_EQ(image.pixel(int(p.x()), int(p.y())) & 0xFFFFFF, 0xFF0000u);
    // (720, 240) is where the square's centre would be without rotation, so white there shows that
    // the drawing was turned and not just the coordinates.
    EXPECT_EQ(image.pixel(720, 240) & 0xFFFFFF, 0xFFFFFFu); // no longer right of the centre
}

TEST(MapTexts, StylesFromTheStyleTransferAndTheBuiltInStyle)
{
    TFixture f;
    f.Ctr.RelScale = f.C->Scale();
    auto data = MakeCom<TFeatures>();
    data->AddPoint(200, 100, {{"NAME", OleVariant(QStringLiteral("HHHH"))}});
    auto e = f.AddTexts(data, 30);
    // This height is the measure for the rest of the test, so the later checks compare two drawn
    // texts and depend less on the font in use.
    const qint32 builtIn = InkBox(f.Draw()).height(); // 2.5 mm: the capitals a little less than 9.4 pixels
    EXPECT_GT(builtIn, 4);
    EXPECT_LT(builtIn, 10);

    ComPtr<ISymbolLibrary> styles = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
    // The library is read from the directory of the test program, so the file has to lie beside
    // the executable.
    ASSERT_EQ(styles->open(QDir(QCoreApplication::applicationDirPath()).filePath("STANDARD.TTS"), 0), S_OK);
    ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    ASSERT_EQ(transfer->addRange(1, 1, 10, 0, LibraryVariant(styles.get())), S_OK);
    e->setProperty("Transfer2", Obj(transfer));
    e->setProperty("Mode2", OleVariant(0));
    e->setProperty("Value2", OleVariant(3)); // "Sans 5": twice as high
    const qint32 styled = InkBox(f.Draw()).height();
    EXPECT_NEAR(styled, 2 * builtIn, 2);
    // A number the library does not have: the built-in style.
    e->setProperty("Value2", OleVariant(55));
    EXPECT_NEAR(InkBox(f.Draw()).height(), builtIn, 1);
}

TEST(MapTexts, RasterLabelAtTheRastersAlignmentPoint)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("r.tif");
    {
        // The drivers must be registered before GTiff can be found by name.
        GDALAllRegister();
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.toUtf8().constData(), 40, 20,
                                                                                  1, GDT_Byte, nullptr);
        // H = 100 + 5 * column and V = 150 - 5 * row, so 40 columns end at H 300 and 20 rows at V
        // 50.
        double gt[6] = {100, 5, 0, 150, 0, -5}; // H 100 .. 300, V 50 .. 150
        ds->SetGeoTransform(gt);
        // A white raster leaves no ink on the white ground, so the box found later is the label's
        // alone.
        std::vector<GByte> white(800, 255);
        EXPECT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 40, 20, white.data(), 40, 20, GDT_Byte, 0, 0),
                  CE_None);
        // Closing writes the file out completely, which has to happen before the control opens it
        // by its path.
        GDALClose(ds);
    }
    TFixture f;
    f.Ctr.RelScale = f.C->Scale();
    auto e = NewEntry(VIEWKIND_RASTER);
    e->setProperty("DataEntry", OleVariant(path));
    // A raster entry uses some properties for its label: Value5 shows it, Value6 is its colour,
    // SelectionMode its text and SelectionEntry its alignment, here 30 for centred.
    e->setProperty("Value5", OleVariant(1));
    e->setProperty("Value6", OleVariant(0)); // black
    ASSERT_EQ(e->setProperty("SelectionMode", OleVariant(QStringLiteral("Raster"))), S_OK);
    ASSERT_EQ(e->setProperty("SelectionEntry", OleVariant(30)), S_OK);
    e->setProperty("Transparency", OleVariant(true));
    f.Coll->Add(-1, e);
    const QRect box = InkBox(f.Draw());
    ASSERT_FALSE(box.isEmpty());
    const QPointF centre = f.Pixel(100, 200);
    EXPECT_NEAR(box.left() + box.width() / 2.0, centre.x(), 1.0);
    EXPECT_NEAR(box.top() + box.height() / 2.0, centre.y(), 1.0);
    // The raster itself is 200 / 0.4167 = 480 pixels wide, so this bound shows that the label
    // alone was measured.
    EXPECT_LT(box.width(), 60);
    e->setProperty("Value5", OleVariant(0)); // hidden
    EXPECT_TRUE(InkBox(f.Draw()).isEmpty());
}

TEST(MapBitmap, ScrollBarsShowTheClientsPlaceInTheBitmap)
{
    TFixture f;
    // Only the width is enlarged. The height stays that of the client, so there is nothing to
    // scroll vertically.
    f.C->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(960 * 3));
    f.Draw();
    auto *bar = f.Ctr.findChild<QScrollBar *>("HorzScrollBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isHidden());
    // The largest offset is the bitmap's width less the client's: 2880 - 960 = 1920. The middle
    // third starts at half of it, 960.
    EXPECT_EQ(bar->maximum(), 1920);
    EXPECT_EQ(bar->value(), 960);
    // Acts as a click on the bar's arrow does: one line of 96 pixels, from 960 to 1056, reported
    // as a scroll.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(f.Sink->CountOf(MIREVENT_AFTERSCROLL), 1);
    EXPECT_EQ(bar->value(), 1056);
    auto *vertical = f.Ctr.findChild<QScrollBar *>("VertScrollBar");
    ASSERT_NE(vertical, nullptr);
    EXPECT_TRUE(vertical->isHidden()); // the bitmap is no higher than the client
    // ScrollBar 0: none.
    f.C->SetProperty(MIRDISPID_SCROLLBAR, OleVariant(0));
    f.Draw();
    EXPECT_TRUE(bar->isHidden());
}

TEST(MapTexts, FitAllTakesTextTables)
{
    TFixture f;
    auto data = MakeCom<TFeatures>();
    data->AddPoint(1000, 2000, {{"NAME", OleVariant(QStringLiteral("a"))}});
    data->AddPoint(3000, 2500, {{"NAME", OleVariant(QStringLiteral("b"))}});
    f.AddTexts(data, 0);
    double e[4];
    ASSERT_TRUE(f.C->ShownEntriesExtent(e[0], e[1], e[2], e[3]));
    // The result comes as VMin, HMin, VSize, HSize: V runs from 2000 to 2500 and H from 1000 to
    // 3000, which gives sizes of 500 and 2000.
    EXPECT_DOUBLE_EQ(e[0], 2000);
    EXPECT_DOUBLE_EQ(e[1], 1000);
    EXPECT_DOUBLE_EQ(e[2], 500);
    EXPECT_DOUBLE_EQ(e[3], 2000);
    // No image is needed here, but a draw that may still be running is left to finish before the
    // fixture is destroyed.
    f.Wait();
}

TEST(MapTexts, AtlasTablesAreKeptAndDrawNothing)
{
    TFixture f;
    auto data = MakeCom<TFeatures>();
    // The square covers the whole view, so if the entry drew anything it could not be missed.
    data->AddSquare(0, 0, 400, {{"NAME", OleVariant(QStringLiteral("x"))}});
    auto e = NewEntry(VIEWKIND_ATLAS);
    e->setProperty("DataEntry", Obj(data));
    e->setProperty("Value4", OleVariant(QStringLiteral("NAME")));
    f.Coll->Add(-1, e);
    EXPECT_TRUE(InkBox(f.Draw()).isEmpty());
    EXPECT_EQ(f.Coll->Count(), 1);
    EXPECT_EQ(e->getProperty("Kind").AsInteger(), VIEWKIND_ATLAS);
}

TEST(ViewEntryXML, ARastersFileGoesThroughTheSubstitutePaths)
{
    RegisterOutsideDrawServers();
    auto paths = MakeCom<TSubstPathManager>();
    // Paths below this folder can now be stored relative to the registered name, so a saved map
    // can be read where the folder lies elsewhere.
    ASSERT_EQ(paths->registerPath("Rasters", "/data/rasters"), S_OK);
    auto entry = NewEntry(VIEWKIND_RASTER);
    entry->setProperty("DataEntry", OleVariant(QStringLiteral("/data/rasters/a.tif")));
    QDomDocument doc;
    QDomElement node;
    ASSERT_EQ(entry.query<IXMLMirel>()->saveToXML(doc, node, 0, paths.get()), S_OK);
    const QString stored = node.firstChildElement("DataEntry").attribute("Value");
    EXPECT_FALSE(stored.startsWith("/data/rasters")) << stored.toStdString();
    // Starts as a vector entry, so the raster kind at the end must come from the element.
    auto loaded = NewEntry(VIEWKIND_VECTOR);
    // Loading gets the same manager as saving, since the stored form has to be turned back into
    // the full path.
    ASSERT_EQ(loaded.query<IXMLMirel>()->loadFromXML(doc, node, paths.get()), S_OK);
    EXPECT_EQ(loaded->getProperty("DataEntry").AsString(), "/data/rasters/a.tif");
    EXPECT_EQ(loaded->getProperty("Kind").AsInteger(), VIEWKIND_RASTER);
}

// A raster of four coloured quarters lands on the map in every orientation of the axes: each quarter's centre shows
// its own colour, also where the view turns an axis the other way than the raster's rows or columns run.
TEST(MapRasters, EachCellIsDrawnWhereItLiesOnTheMapInEveryOrientation)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("quarters.tif");
    // 2 x 2 cells of 50 units: H 100 .. 200, V 50 .. 150; row 0 is the upper one (V 100 .. 150).
    const QRgb cells[2][2] = {{qRgb(200, 0, 0), qRgb(0, 200, 0)}, {qRgb(0, 0, 200), qRgb(200, 200, 0)}};
    {
        GDALAllRegister();
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.toUtf8().constData(), 2, 2,
                                                                                  3, GDT_Byte, nullptr);
        double gt[6] = {100, 50, 0, 150, 0, -50};
        ds->SetGeoTransform(gt);
        for (int band = 0; band < 3; ++band) {
            GByte values[4];
            for (int i = 0; i < 4; ++i) {
                // The four cells run row by row: i = 2 is row 1, column 0, the blue one. Each pass
                // writes one colour component of all four into its own band.
                const QRgb c = cells[i / 2][i % 2];
                values[i] = GByte(band == 0 ? qRed(c) : band == 1 ? qGreen(c) : qBlue(c));
            }
            EXPECT_EQ(ds->GetRasterBand(band + 1)->RasterIO(GF_Write, 0, 0, 2, 2, values, 2, 2, GDT_Byte, 0, 0),
                      CE_None);
        }
        GDALClose(ds);
    }
    for (const qint32 orientation : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(orientation);
        // Each orientation gets a new control, so no view or bitmap is carried over from the one
        // before.
        TFixture f;
        f.C->SetProperty(MIRDISPID_COORDORI, OleVariant(orientation));
        // The extent is set again after the orientation has changed, so that every pass shows the
        // same map area.
        ASSERT_EQ(f.C->SetExtent(0, 0, 200, 400, 0), S_OK);
        auto e = NewEntry(VIEWKIND_RASTER);
        e->setProperty("DataEntry", OleVariant(path));
        f.Coll->Add(-1, e);
        const QImage image = f.Draw();
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column) {
                // The cells' centres: row 0 lies at V 125 and row 1 at V 75, the columns at H 125
                // and 175. At converts them with the control's own transformation, so the same map
                // positions serve all orientations.
                const double v = 125 - 50 * row, h = 125 + 50 * column;
                EXPECT_EQ(f.At(image, v, h), cells[row][column] & 0xFFFFFF) << "row " << row << " column " << column;
            }
    }
}
