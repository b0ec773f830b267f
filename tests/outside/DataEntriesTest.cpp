#include "outside/uMRCoClasses.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMapSheets.h"
#include "outside/uMirelBlock.h"
#include "outside/uSubstPathManager.h"
#include "support/DataFixtures.h"
#include "support/TestEnvironment.h"

#include <functional>
#include <utility>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

namespace {

class DataEntries : public testing::Test {
protected:
    void SetUp() override
    {
        FDir = std::make_unique<QTemporaryDir>(TestTempFolder() + QStringLiteral("/entries-XXXXXX"));
        ASSERT_TRUE(FDir->isValid());
        InitGdal();
    }
    QString Path(const QString &name) const { return FDir->filePath(name); }

    // A block "roads.blk" in S-JTSK with a line table L0012 (NAME), a text table T0003 and an annotation layer
    // A0001, written through the block operations.
    QString RoadsBlock(qint32 csId = 1001)
    {
        const QString folder = Path(QStringLiteral("roads.blk"));
        CreateMirelBlock(folder, {csId, QStringLiteral("Roads")});
        EXPECT_EQ(CreateBlockTable(folder, 'L', 12, {{QStringLiteral("NAME"), DBTYPE_STR, 20}}),
                  QStringLiteral("L0012"));
        EXPECT_EQ(CreateBlockTable(folder, 'T', 3, {}), QStringLiteral("T0003"));
        EXPECT_EQ(CreateBlockTable(folder, 'A', 1, {}), QStringLiteral("A0001"));
        WriteBlockFeatures(folder, QStringLiteral("L0012"),
                           {{QStringLiteral("LINESTRING (600000 1100000, 600100 1100050)"),
                             {{QStringLiteral("NAME"), QStringLiteral("D1")}}},
                            {QStringLiteral("LINESTRING (600200 1100000, 600300 1100050)"),
                             {{QStringLiteral("NAME"), QStringLiteral("D2")}}}});
        WriteBlockFeatures(folder, QStringLiteral("T0003"),
                           {{QStringLiteral("POINT (600050 1100020)"),
                             {{QStringLiteral("_TEXT"), QStringLiteral("Praha")},
                              {QStringLiteral("_ANGLE"), 30.0},
                              {QStringLiteral("_COLOR"), 4}}}});
        WriteBlockFeatures(folder, QStringLiteral("A0001"),
                           {{QStringLiteral("POINT (1 2)"),
                             {{QStringLiteral("_TEXT"), QStringLiteral("a")}, {QStringLiteral("_HEIGHT"), 2.5}}},
                            {QStringLiteral("POINT (3 4)"), {{QStringLiteral("_TEXT"), QStringLiteral("b")}}}});
        return folder;
    }

    static ComPtr<ITSimpleFeatureEntry> Block(const QString &folder)
    {
        ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
        e->setItemPath(folder);
        return e;
    }

    // A 40 x 20 GeoTIFF of the given kind: 0 one bit, 1 8-bit grey, 2 8-bit palette, 3 black and white palette, 5 RGB;
    // georeferenced in S-JTSK at (-600000, -1100000) with 2 m pixels unless plain.
    QString GeoTiff(const QString &name, int kind, bool georeferenced = true)
    {
        const QString path = Path(name);
        GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("GTiff");
        const char *bitOptions[] = {"NBITS=1", nullptr};
        GDALDataset *ds = drv->Create(path.toUtf8().constData(), 40, 20, kind == 5 ? 3 : 1, GDT_Byte,
                                      kind == 0 ? const_cast<char **>(bitOptions) : nullptr);
        EXPECT_NE(ds, nullptr);
        if (kind == 2) {
            GDALColorTable ct;
            for (short i = 0; i < 16; ++i) {
                GDALColorEntry c {short(i * 16), short(255 - i * 16), 7, 255};
                ct.SetColorEntry(i, &c);
            }
            ds->GetRasterBand(1)->SetColorTable(&ct);
        } else if (kind == 3) {
            // Two palette entries, black and white: bi-level although stored in 8 bits.
            GDALColorTable ct;
            GDALColorEntry black {0, 0, 0, 255}, white {255, 255, 255, 255};
            ct.SetColorEntry(0, &black);
            ct.SetColorEntry(1, &white);
            ds->GetRasterBand(1)->SetColorTable(&ct);
        }
        if (georeferenced) {
            double gt[6] = {-600000, 2, 0, -1100000, 0, -2};
            ds->SetGeoTransform(gt);
            OGRSpatialReference srs;
            srs.importFromEPSG(5513);
            ds->SetSpatialRef(&srs);
        }
        GDALClose(GDALDataset::ToHandle(ds));
        return path;
    }

    QString PlainRaster(const QString &name, const char *driver)
    {
        const QString path = Path(name);
        GDALDriver *mem = GetGDALDriverManager()->GetDriverByName("MEM");
        GDALDataset *src = mem->Create("", 30, 10, 3, GDT_Byte, nullptr);
        GDALDataset *out = GetGDALDriverManager()->GetDriverByName(driver)->CreateCopy(
            path.toUtf8().constData(), src, FALSE, nullptr, nullptr, nullptr);
        EXPECT_NE(out, nullptr);
        GDALClose(GDALDataset::ToHandle(out));
        GDALClose(GDALDataset::ToHandle(src));
        QFile::remove(path + QStringLiteral(".aux.xml"));
        return path;
    }

    static void WriteText(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    static ComPtr<ITRasterEntry> Raster(const QString &path)
    {
        ComPtr<ITRasterEntry> r = CoTRasterEntry::Create();
        r->setItemPath(path);
        return r;
    }

    std::unique_ptr<QTemporaryDir> FDir;
};

TEST_F(DataEntries, NewBlockReopensWithItsTablesSystemAndAnnotations)
{
    const QString folder = RoadsBlock();
    ComPtr<ITSimpleFeatureEntry> e = Block(folder);
    e->connect(1);
    ASSERT_EQ(e->tables()->count(), 2);
    ComPtr<ITSimpleFeatureTable> lines = e->findTableByName(QStringLiteral("L0012"));
    ComPtr<ITSimpleFeatureTable> texts = e->findTableByName(QStringLiteral("T0003"));
    ASSERT_TRUE(lines && texts);
    EXPECT_EQ(lines->geometryType(), GEOMTYPE_LINE);
    EXPECT_FALSE(lines->isTextTable());
    EXPECT_EQ(texts->geometryType(), GEOMTYPE_POINT);
    EXPECT_TRUE(texts->isTextTable());
    EXPECT_EQ(lines->csID(), 1001);
    EXPECT_EQ(texts->csID(), 1001);
    EXPECT_EQ(e->csID(), 1001);
    // What the legend's block test reads.
    EXPECT_EQ(e->provider(), PROVIDER_MIREL);
    EXPECT_FALSE(e->itemPath().endsWith(QLatin1String(".mdb")));
    EXPECT_TRUE(e->serverText().isEmpty());
    EXPECT_EQ(ReadBlockInfo(folder).Caption, QStringLiteral("Roads"));

    // The text table's columns read back through a data set.
    ComPtr<ITDataSet> set = CoTDataSet::Create();
    set->open(texts);
    ASSERT_EQ(set->recordCount(), 1);
    EXPECT_EQ(set->asText(QStringLiteral("_TEXT")), QStringLiteral("Praha"));
    EXPECT_DOUBLE_EQ(set->asDouble(QStringLiteral("_ANGLE")), 30.0);
    EXPECT_EQ(set->asInteger(QStringLiteral("_COLOR")), 4);
    for (const char *c : {"_TXTSTYLE", "_JUST"})
        EXPECT_GE(set->fieldIndex(QString::fromLatin1(c)), 0) << c;
    // Done with the rows: the data set lets go of the block's file, so the disconnect below need not wait for it.
    set->close();

    // The annotation database: its layer, its path and the counts by layer ID.
    ComPtr<ITAnnotationDatabase> anno = e.query<ITAnnotationOwner>()->annotationDatabase();
    ASSERT_TRUE(anno);
    EXPECT_EQ(anno->itemPath(), folder);
    ASSERT_EQ(anno->layerCount(), 1);
    ComPtr<ITAnnotationLayer> layer = anno->layer(0);
    EXPECT_EQ(layer->name(), QStringLiteral("A0001"));
    EXPECT_TRUE(SameObject(layer->database().get(), anno.get()));
    ComPtr<IMRAnnotationCount> count = anno->dataSource().query<IMRAnnotationCount>();
    ASSERT_TRUE(count);
    EXPECT_EQ(count->objectCount(layer->layerID()), 2);
    EXPECT_EQ(count->objectCount(layer->layerID() + 1000), -1);
    EXPECT_EQ(count->csID(), 1001);
    e->disconnect();
    EXPECT_FALSE(e.query<ITAnnotationOwner>()->annotationDatabase());
}

// A table of a block's GeoPackage that is no symbol code (added by another program) is left out of the block's tables;
// the connect names it once, also when the block was scanned ahead on another thread.
TEST_F(DataEntries, ABlocksTableThatIsNoSymbolCodeIsLeftOutAndNamedOnceByTheConnect)
{
    const QString folder = RoadsBlock();
    {
        GDALDataset *ds = GDALDataset::Open(BlockGeoPackagePath(folder).toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE);
        ASSERT_NE(ds, nullptr);
        EXPECT_NE(ds->CreateLayer("roads", nullptr, wkbLineString, nullptr), nullptr);
        GDALClose(GDALDataset::ToHandle(ds));
    }
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext &, const QString &Text) {
        if (Type == QtWarningMsg)
            warnings << Text;
    });
    const int threads = std::exchange(TSimpleFeatureEntry::ScanAheadThreads, 4);
    for (const bool ahead : {false, true}) {
        warnings.clear();
        ComPtr<ITSimpleFeatureEntry> e = Block(folder);
        if (ahead)
            TSimpleFeatureEntry::ScanAhead({ComPtr<TSimpleFeatureEntry>(dynamic_cast<TSimpleFeatureEntry *>(e.get()))});
        e->connect(1);
        EXPECT_EQ(e->tables()->count(), 2) << "ahead " << ahead;
        EXPECT_FALSE(e->findTableByName(QStringLiteral("roads"))) << "ahead " << ahead;
        EXPECT_EQ(warnings.filter(QStringLiteral("\"roads\" is no symbol code")).size(), 1)
            << "ahead " << ahead << ": " << warnings.join(QLatin1Char('\n')).toStdString();
        e->disconnect();
    }
    TSimpleFeatureEntry::ScanAheadThreads = threads;
    qInstallMessageHandler(previous);
}

TEST_F(DataEntries, SystemSetBeforeConnectIsKeptForANewBlock)
{
    const QString folder = Path(QStringLiteral("new.blk"));
    CreateMirelBlock(folder, {0, QString()});
    CreateBlockTable(folder, 'P', 3, {{QStringLiteral("AREA"), DBTYPE_R8, 0}});
    ComPtr<ITSimpleFeatureEntry> e = Block(folder);
    e->setCsID(1003);
    e->connect(1);
    ASSERT_EQ(e->tables()->count(), 1);
    EXPECT_EQ(e->csID(), 1003);
    EXPECT_EQ(e->tables()->item(0)->csID(), 1003);
    EXPECT_EQ(e->tables()->item(0)->geometryType(), GEOMTYPE_AREA);
}

TEST_F(DataEntries, BadBlocksFailClearlyAndWritesAreAllOrNothing)
{
    // A ".blk" folder without its GeoPackage.
    QDir().mkpath(Path(QStringLiteral("empty.blk")));
    ComPtr<ITSimpleFeatureEntry> e = Block(Path(QStringLiteral("empty.blk")));
    try {
        e->connect(1);
        FAIL() << "connect succeeded";
    } catch (const EOleError &err) {
        EXPECT_TRUE(err.Message().contains(QStringLiteral("empty.blk"))) << err.Message().toStdString();
        EXPECT_TRUE(err.Message().contains(BLOCK_GEOPACKAGE)) << err.Message().toStdString();
    }
    EXPECT_FALSE(e->connected());

    const QString folder = RoadsBlock();
    // A second block over the first, a table twice, a bad geometry code: refused, the block unchanged.
    EXPECT_THROW(CreateMirelBlock(folder, {1001, QString()}), ESourceError);
    EXPECT_THROW(CreateBlockTable(folder, 'L', 12, {}), ESourceError);
    EXPECT_THROW(CreateBlockTable(folder, 'X', 1, {}), ESourceError);
    EXPECT_THROW(CreateMirelBlock(Path(QStringLiteral("noext")), {0, QString()}), ESourceError);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("noext"))));
    // A batch with a bad geometry in its middle writes nothing.
    EXPECT_THROW(WriteBlockFeatures(folder, QStringLiteral("L0012"),
                                    {{QStringLiteral("LINESTRING (0 0, 1 1)"), {}},
                                     {QStringLiteral("POINT (1 1)"), {}},
                                     {QStringLiteral("LINESTRING (2 2, 3 3)"), {}}}),
                 ESourceError);
    EXPECT_THROW(WriteBlockFeatures(folder, QStringLiteral("L0012"),
                                    {{QStringLiteral("LINESTRING (0 0, 1 1)"), {{QStringLiteral("NOPE"), 1}}}}),
                 ESourceError);

    // A table named outside the symbol-code pattern is skipped.
    {
        const char *drivers[] = {"GPKG", nullptr};
        GDALDataset *ds
            = GDALDataset::FromHandle(GDALOpenEx(BlockGeoPackagePath(folder).toUtf8().constData(),
                                                 GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr));
        ASSERT_NE(ds, nullptr);
        ASSERT_NE(ds->CreateLayer("roads", nullptr, wkbLineString, nullptr), nullptr);
        GDALClose(GDALDataset::ToHandle(ds));
    }
    e = Block(folder);
    e->connect(1);
    EXPECT_EQ(e->tables()->count(), 2);
    EXPECT_FALSE(e->findTableByName(QStringLiteral("roads")));
    ComPtr<ITDataSet> set = CoTDataSet::Create();
    set->open(e->findTableByName(QStringLiteral("L0012")));
    EXPECT_EQ(set->recordCount(), 2);
}

TEST_F(DataEntries, RasterTypesExtentAndSystem)
{
    const struct {
        int Kind;
        qint16 Type;
    } cases[] = {{0, RASTERTYPE_BILEVEL},
                 {1, RASTERTYPE_GREY},
                 {2, RASTERTYPE_PALETTE},
                 {3, RASTERTYPE_BILEVEL},
                 {5, RASTERTYPE_COLOUR}};
    for (const auto &c : cases) {
        ComPtr<ITRasterEntry> r = Raster(GeoTiff(QStringLiteral("r%1.tif").arg(c.Kind), c.Kind));
        EXPECT_EQ(r->entryType(), DATAENTRY_RASTER);
        EXPECT_FALSE(r->dataSource());
        r->connect(0);
        ASSERT_TRUE(r->connected());
        ComPtr<IRaster> raster = r->dataSource().query<IRaster>();
        ASSERT_TRUE(raster);
        EXPECT_EQ(raster->rasterType(), c.Type) << c.Kind;
        double h0, v0, h1, v1;
        raster->extent(h0, v0, h1, v1);
        EXPECT_DOUBLE_EQ(h0, -600000);
        EXPECT_DOUBLE_EQ(h1, -600000 + 80);
        EXPECT_DOUBLE_EQ(v0, -1100000 - 40);
        EXPECT_DOUBLE_EQ(v1, -1100000);
        EXPECT_EQ(r->coordSystem(), 1001);
        EXPECT_EQ(r->csID(), 1001);
    }
}

TEST_F(DataEntries, WorldFilesAndRastersWithoutGeoreference)
{
    const QString jpg = PlainRaster(QStringLiteral("photo.jpg"), "JPEG");
    WriteText(Path(QStringLiteral("photo.jgw")), "0.5\n0\n0\n-0.5\n1000.25\n2000.25\n");
    ComPtr<ITRasterEntry> r = Raster(jpg);
    r->connect(0);
    ComPtr<IRaster> raster = r->dataSource().query<IRaster>();
    EXPECT_EQ(raster->rasterType(), RASTERTYPE_COLOUR);
    double h0, v0, h1, v1;
    raster->extent(h0, v0, h1, v1);
    // The world file names the centre of the first pixel.
    EXPECT_DOUBLE_EQ(h0, 1000.0);
    EXPECT_DOUBLE_EQ(v1, 2000.5);
    EXPECT_DOUBLE_EQ(h1, 1015.0);
    EXPECT_DOUBLE_EQ(v0, 1995.5);
    EXPECT_TRUE(raster->georeferenced());

    const QString png = PlainRaster(QStringLiteral("plain.png"), "PNG");
    r = Raster(png);
    r->connect(0);
    raster = r->dataSource().query<IRaster>();
    raster->extent(h0, v0, h1, v1);
    EXPECT_FALSE(raster->georeferenced());
    EXPECT_EQ(QList<double>({h0, v0, h1, v1}), QList<double>({0, 0, 30, 10}));
    EXPECT_TRUE(raster->information().contains(QStringLiteral("No georeference")));
}

TEST_F(DataEntries, UnreadableRastersFailNamingFileAndReason)
{
    const QString damaged = Path(QStringLiteral("damaged.tif"));
    WriteText(damaged, QByteArray("II*\0", 4) + QByteArray(100, 'x'));
    const QString wordy = PlainRaster(QStringLiteral("wordy.png"), "PNG");
    WriteText(Path(QStringLiteral("wordy.pgw")), "one\ntwo\nthree\nfour\nfive\nsix\n");
    const QString ecw = Path(QStringLiteral("image.ecw"));
    WriteText(ecw, "x");
    const struct {
        QString File;
        QString Says;
    } cases[] = {
        {damaged, QStringLiteral("damaged.tif")},
        {wordy, QStringLiteral("six numbers")},
        {ecw, QStringLiteral("\"ECW\"")},
        {Path(QStringLiteral("missing.tif")), QStringLiteral("does not exist")},
    };
    for (const auto &c : cases) {
        ComPtr<ITRasterEntry> r = Raster(c.File);
        try {
            r->connect(0);
            ADD_FAILURE() << c.File.toStdString();
        } catch (const EOleError &e) {
            EXPECT_TRUE(e.Message().contains(c.Says)) << e.Message().toStdString();
        }
        EXPECT_FALSE(r->connected());
    }
}

TEST_F(DataEntries, GridAndMapSheetEntries)
{
    ComPtr<ITGridEntry> g = CoTGridEntry::Create();
    g->setHDistance(100);
    g->setVDistance(50);
    g->setCsID(1001);
    g->connect(1);
    EXPECT_EQ(g->entryType(), DATAENTRY_GRID);
    ComPtr<ITGridEntry> def = g->dataSource().query<ITGridEntry>();
    ASSERT_TRUE(def);
    EXPECT_EQ(def->hDistance(), 100);
    EXPECT_EQ(def->vDistance(), 50);

    ComPtr<ITMapSheetEntry> m = CoTMapSheetEntry::Create();
    m->setSeriesName(QStringLiteral("JTSK"));
    m->setScaleNumber(5000);
    m->connect(1);
    EXPECT_EQ(m->entryType(), DATAENTRY_MAPSHEET);
    EXPECT_EQ(m->seriesName(), QStringLiteral("JTSK"));
    EXPECT_EQ(m->scaleNumber(), 5000);
    EXPECT_EQ(m->csID(), 1001);

    // Every series and scale the sheet dialog offers has a division; JTSK has no 1:10 000.
    const struct {
        const char *Series;
        qint32 Scale;
    } offered[]
        = {{"Base", 10000},         {"Base", 200000},    {"JTSK", 500},       {"JTSK", 50000},     {"Gauss", 1000000},
           {"Cadastral2500", 2500}, {"Cadastral", 2880}, {"JTSK_LHP", 10000}, {"JTSK_OPRL", 25000}};
    for (const auto &o : offered)
        EXPECT_NE(FindMapSheetSeries(QString::fromLatin1(o.Series), o.Scale), nullptr) << o.Series << o.Scale;
    ComPtr<ITMapSheetEntry> none = CoTMapSheetEntry::Create();
    none->setSeriesName(QStringLiteral("JTSK"));
    none->setScaleNumber(10000);
    EXPECT_THROW(none->connect(1), EOleError);

    // A 1:5 000 sheet is a tenth of the 1:50 000 sheet holding it in each direction.
    const TMapSheetSeries *s5 = FindMapSheetSeries(QStringLiteral("jtsk"), 5000);
    const TMapSheetSeries *s50 = FindMapSheetSeries(QStringLiteral("JTSK"), 50000);
    const TMapSheet small = MapSheetAt(*s5, 601234, 1102345);
    const TMapSheet big = MapSheetAt(*s50, 601234, 1102345);
    EXPECT_DOUBLE_EQ(small.HMax - small.HMin, (big.HMax - big.HMin) / 10);
    EXPECT_DOUBLE_EQ(small.VMax - small.VMin, (big.VMax - big.VMin) / 10);
    EXPECT_TRUE(small.HMin >= big.HMin && small.HMax <= big.HMax && small.VMin >= big.VMin && small.VMax <= big.VMax);
    EXPECT_EQ(MapSheetsIn(*s5, 600000, 1100000, 604999, 1101999).size(), 2);
}

TEST_F(DataEntries, CollectionSavesAndReadsBackEveryKind)
{
    TTestDataBuilder builder(FDir->path());
    const QString shp = builder.ShapeFolder();
    const QString block = RoadsBlock();
    const QString tif = GeoTiff(QStringLiteral("map.tif"), 1);
    ComPtr<TSubstPathManager> paths(new TSubstPathManager);
    paths->registerPath(QStringLiteral("_ProjectFolder"), FDir->path());

    ComPtr<TDataCollection> c(new TDataCollection);
    ComPtr<ITSimpleFeatureEntry> shapes = CoTSimpleFeatureEntry::Create();
    shapes->setProvider(PROVIDER_SHP);
    shapes->setItemPath(shp);
    shapes->connect(1);
    ASSERT_EQ(shapes->tables()->count(), 3);
    const QString dropped = shapes->tables()->item(1)->name();
    shapes->tables()->Delete(1);
    ComPtr<ITSimpleFeatureEntry> blk = Block(block);
    blk->setName(QStringLiteral("roads"));
    ComPtr<ITRasterEntry> raster = Raster(tif);
    raster->setCoordOrientation(6);
    raster->connect(0);
    ComPtr<ITGridEntry> grid = CoTGridEntry::Create();
    grid->setHOrigin(10.5);
    grid->setVOrigin(-20.25);
    grid->setHDistance(100);
    grid->setVDistance(50);
    grid->setCsID(1006);
    grid->connect(1);
    ComPtr<ITMapSheetEntry> sheet = CoTMapSheetEntry::Create();
    sheet->setSeriesName(QStringLiteral("Cadastral"));
    sheet->setSubtype(QStringLiteral("S"));
    sheet->setScaleNumber(2880);
    for (ComPtr<ITDataEntry> e :
         {ComPtr<ITDataEntry>(shapes.get()), ComPtr<ITDataEntry>(blk.get()), ComPtr<ITDataEntry>(raster.get()),
          ComPtr<ITDataEntry>(grid.get()), ComPtr<ITDataEntry>(sheet.get())})
        ASSERT_EQ(c->insert(c->count(), e), S_OK);

    QDomDocument doc;
    QDomElement node;
    ASSERT_EQ(c->saveToXML(doc, node, 0, paths.get()), S_OK);
    doc.appendChild(node);
    const QString xml = doc.toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("_ProjectFolder"))) << xml.toStdString();
    EXPECT_FALSE(xml.contains(FDir->path())) << xml.toStdString();

    QDomDocument back;
    ASSERT_TRUE(back.setContent(xml));
    ComPtr<TDataCollection> r(new TDataCollection);
    ASSERT_EQ(r->loadFromXML(back, back.documentElement(), paths.get()), S_OK);
    ASSERT_EQ(r->count(), 5);
    const qint32 kinds[]
        = {DATAENTRY_DATABASE, DATAENTRY_DATABASE, DATAENTRY_RASTER, DATAENTRY_GRID, DATAENTRY_MAPSHEET};
    const bool wasConnected[] = {true, false, true, true, false};
    for (qint32 i = 0; i < 5; ++i) {
        EXPECT_EQ(r->item(i)->entryType(), kinds[i]) << i;
        EXPECT_FALSE(r->item(i)->connected()) << i;
        EXPECT_EQ(r->item(i)->reconnect(), wasConnected[i]) << i;
        EXPECT_EQ(r->item(i)->csID(), c->item(i)->csID()) << i;
        EXPECT_EQ(r->item(i)->name(), c->item(i)->name()) << i;
    }
    ComPtr<ITSimpleFeatureEntry> shapes2 = r->item(0).query<ITSimpleFeatureEntry>();
    EXPECT_EQ(shapes2->provider(), PROVIDER_SHP);
    EXPECT_EQ(shapes2->itemPath(), shp);
    shapes2->connect(1);
    EXPECT_EQ(shapes2->tables()->count(), 2);
    EXPECT_FALSE(shapes2->findTableByName(dropped));
    EXPECT_EQ(r->item(1).query<ITSimpleFeatureEntry>()->itemPath(), block);
    EXPECT_EQ(r->item(2).query<ITRasterEntry>()->itemPath(), tif);
    EXPECT_EQ(r->item(2).query<ITRasterEntry>()->coordOrientation(), 6);
    ComPtr<ITGridEntry> grid2 = r->item(3).query<ITGridEntry>();
    EXPECT_EQ(QList<double>({grid2->hOrigin(), grid2->vOrigin(), grid2->hDistance(), grid2->vDistance()}),
              QList<double>({10.5, -20.25, 100, 50}));
    ComPtr<ITMapSheetEntry> sheet2 = r->item(4).query<ITMapSheetEntry>();
    EXPECT_EQ(sheet2->seriesName(), QStringLiteral("Cadastral"));
    EXPECT_EQ(sheet2->subtype(), QStringLiteral("S"));
    EXPECT_EQ(sheet2->scaleNumber(), 2880);
}

TEST_F(DataEntries, SavedCollectionHoldsNoPassword)
{
    ComPtr<TDataCollection> c(new TDataCollection);
    const struct {
        QString Provider, Path;
    } cases[] = {{PROVIDER_POSTGIS, QStringLiteral("host=db dbname=maps user=ann password=S3cretPw")},
                 {PROVIDER_WFS, QStringLiteral("https://ann:S3cretPw@example.invalid/wfs")}};
    for (const auto &k : cases) {
        ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
        e->setProvider(k.Provider);
        e->setItemPath(k.Path);
        ASSERT_EQ(c->insert(c->count(), ComPtr<ITDataEntry>(e.get())), S_OK);
    }
    QDomDocument doc;
    QDomElement node;
    ASSERT_EQ(c->saveToXML(doc, node, 0, nullptr), S_OK);
    doc.appendChild(node);
    const QString xml = doc.toString();
    EXPECT_FALSE(xml.contains(QStringLiteral("S3cretPw"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("dbname=maps"))) << xml.toStdString();
}

TEST_F(DataEntries, UnreadablePersistedEntriesAreKeptAndWrittenBack)
{
    // Entries this version cannot read, an element it does not know, and a readable entry carrying an attribute and
    // an element of a later version.
    const QStringList unread = {QStringLiteral("<Entry Kind=\"99\" Name=\"future\" Depth=\"3\"><Part/></Entry>"),
                                QStringLiteral("<Entry Kind=\"x\" Name=\"garbage\"/>"),
                                QStringLiteral("<Entry Kind=\"1\" Name=\"nopath\"/>"),
                                QStringLiteral("<Entry Kind=\"5\" Name=\"badgrid\" HDistance=\"wide\"/>"),
                                QStringLiteral("<Entry Kind=\"5\" Name=\"zerogrid\" HDistance=\"0\"/>"),
                                QStringLiteral("<Entry Kind=\"2\" Name=\"badcs\" ItemPath=\"/x.blk\" CsID=\"abc\"/>"),
                                QStringLiteral("<Shelf Name=\"later\"/>")};
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral("<DataList>") + unread.mid(0, 3).join(QString())
                               + QStringLiteral("<Entry Kind=\"4\" Name=\"sheet\" Series=\"JTSK\" Scale=\"5000\" "
                                                "Connected=\"1\" Tint=\"7\"><Note>kept</Note></Entry>")
                               + unread.mid(3).join(QString()) + QStringLiteral("</DataList>")));
    ComPtr<TDataCollection> c(new TDataCollection);
    ASSERT_EQ(c->loadFromXML(doc, doc.documentElement(), nullptr), S_OK);
    ASSERT_EQ(c->count(), 1);
    EXPECT_EQ(c->item(0)->name(), QStringLiteral("sheet"));
    EXPECT_TRUE(c->item(0)->reconnect());
    EXPECT_EQ(c->item(0)->csID(), 1001);
    EXPECT_EQ(c->KeptUnread().size(), unread.size()) << c->KeptUnread().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(c->KeptUnread().first().startsWith(QStringLiteral("future: "))) << c->KeptUnread().first().toStdString();
    EXPECT_EQ(c->KeptUnknown(), QStringList{QStringLiteral("sheet: Tint, <Note>")});

    // Written back: the readable entry with what it held, then the others as they stood.
    QDomDocument out;
    QDomElement node;
    ASSERT_EQ(c->saveToXML(out, node, 0, nullptr), S_OK);
    out.appendChild(node);
    const QString xml = out.toString(-1);
    // An element as text with its attributes sorted (the DOM writes them in an order of its own).
    const std::function<QString(const QDomElement &)> canonical = [&](const QDomElement &E) {
        QStringList attributes;
        for (int i = 0; i < E.attributes().count(); ++i)
            attributes << E.attributes().item(i).nodeName() + QLatin1Char('=') + E.attributes().item(i).nodeValue();
        attributes.sort();
        QString text = E.tagName() + QLatin1Char('[') + attributes.join(QLatin1Char(' ')) + QLatin1Char(']');
        for (QDomElement child = E.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            text += QLatin1Char('(') + canonical(child) + QLatin1Char(')');
        return text;
    };
    QStringList written;
    for (QDomElement e = out.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        written << canonical(e);
    for (const QString &entry : unread) {
        QDomDocument one;
        ASSERT_TRUE(one.setContent(entry));
        EXPECT_TRUE(written.contains(canonical(one.documentElement()))) << entry.toStdString() << "\n" << xml.toStdString();
    }
    const QDomElement sheet = out.documentElement().firstChildElement(QStringLiteral("Entry"));
    EXPECT_EQ(sheet.attribute(QStringLiteral("Name")), QStringLiteral("sheet"));
    EXPECT_EQ(sheet.attribute(QStringLiteral("Tint")), QStringLiteral("7"));
    EXPECT_EQ(sheet.firstChildElement(QStringLiteral("Note")).text(), QStringLiteral("kept"));

    // Read again and written again, nothing is lost or doubled.
    ComPtr<TDataCollection> again(new TDataCollection);
    ASSERT_EQ(again->loadFromXML(out, out.documentElement(), nullptr), S_OK);
    QDomDocument second;
    QDomElement node2;
    ASSERT_EQ(again->saveToXML(second, node2, 0, nullptr), S_OK);
    second.appendChild(node2);
    QStringList writtenAgain;
    for (QDomElement e = second.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        writtenAgain << canonical(e);
    EXPECT_EQ(writtenAgain, written);
    // A cleared collection (a project closed) keeps nothing of it.
    again->clear();
    EXPECT_TRUE(again->KeptUnread().isEmpty());
    QDomDocument third;
    QDomElement node3;
    ASSERT_EQ(again->saveToXML(third, node3, 0, nullptr), S_OK);
    EXPECT_FALSE(node3.hasChildNodes());
}

} // namespace
