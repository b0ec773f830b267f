// Data opened the user's way take the coordinate system they declare: a UTM GeoTIFF from the Data menu in a window
// of S-JTSK (saved with its own system, drawn as gdalwarp puts it into the window's grid, and a project that stored
// another system for it corrected and named), files without a system given the project's default with a message,
// data far outside the window's system named instead of an empty map, and data folders never written while drawn.
#include "StartedAppTest.h"

#include "datatree/uDataTree.h"
#include "foundation/uXmlNodes.h"
#include "foundation/uMessagesList.h"
#include "legend/uMapLegend.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindow.h"
#include "outside/uMRDataMgrIntf.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "project/uMRProjectSettings.h"
#include "support/ModalScript.h"

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

#include <sys/stat.h>

namespace {

OGRSpatialReference SystemOf(int epsg)
{
    OGRSpatialReference srs;
    srs.importFromEPSG(epsg);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

class DataSystemsAppTest : public StartedAppTest {
protected:
    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        if (!App->ActiveMapWindow())
            App->MapWindows->Add(0);
        Window = App->ActiveMapWindow();
        ASSERT_NE(Window, nullptr);
        // The project's default system and the window's: S-JTSK.
        App->Project->Settings()->SetDefaultCS(1001);
        Window->ChangeCoordSys(1001);
        GDALAllRegister();
    }

    QStringList Messages() const
    {
        QStringList texts;
        for (int i = 0; App->MessageList && i < App->MessageList->Count(); ++i)
            texts << App->MessageList->GetItem(i)->Text;
        return texts;
    }
    QStringList MessagesWith(const QString &Part) const { return Messages().filter(Part); }

    TMirOcxCtr *Control() const { return Window->GetForm() ? Window->GetForm()->MapControl : nullptr; }

    // Redraws the window and lets the drawing finish.
    QImage Drawn()
    {
        TMirOcxCtr *c = Control();
        EXPECT_NE(c, nullptr);
        if (!c)
            return {};
        Window->Ocx()->Redraw(1);
        QElapsedTimer t;
        t.start();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (c->Drawing() && t.elapsed() < 60000);
        EXPECT_FALSE(c->Drawing());
        return c->ClientImage();
    }

    // The window's view: its extent and its client's size.
    void View(double &HMin, double &VMin, double &HSize, double &VSize) const
    {
        Window->Ocx()->GetExtent(VMin, HMin, VSize, HSize);
    }

    // Opens a file through the Data menu's command, the file dialog answered with it.
    void OpenByCommand(const char *Command, const QString &Path)
    {
        ModalScript script;
        script.file(Path);
        EXPECT_EQ(App->RunCommand(QString::fromLatin1(Command)), 0);
    }

    // A GeoTIFF of 6 x 4 blocks of colours in that system over the box (in its coordinates); no system for 0.
    static QString ColourBlocks(const QString &Path, int Epsg, double E1, double N1, double E2, double N2)
    {
        const int w = 120, h = 80;
        GDALDatasetUniquePtr ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(Path.toUtf8().constData(), w,
                                                                                        h, 3, GDT_Byte, nullptr));
        double gt[6] = {E1, (E2 - E1) / w, 0, N2, 0, -(N2 - N1) / h};
        ds->SetGeoTransform(gt);
        if (Epsg) {
            OGRSpatialReference srs = SystemOf(Epsg);
            ds->SetSpatialRef(&srs);
        }
        for (int b = 1; b <= 3; ++b) {
            std::vector<GByte> cells(size_t(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    cells[size_t(y) * w + x] = GByte(b == 1 ? 20 + (x / 20) * 40 : b == 2 ? 10 + (y / 20) * 60 : 30);
            EXPECT_EQ(ds->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, w, h, cells.data(), w, h, GDT_Byte, 0, 0),
                      CE_None);
        }
        return Path;
    }

    // Squares (degrees) in a shapefile of that system (none for 0: no projection file).
    static QString Squares(const QString &Path, int Epsg, const QList<QPointF> &Corners, double Size)
    {
        GDALDatasetUniquePtr ds(GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")->Create(
            Path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
        OGRSpatialReference srs = Epsg ? SystemOf(Epsg) : OGRSpatialReference();
        OGRLayer *layer = ds->CreateLayer(QFileInfo(Path).completeBaseName().toUtf8().constData(),
                                          Epsg ? &srs : nullptr, wkbPolygon, nullptr);
        for (const QPointF &c : Corners) {
            OGRLinearRing ring;
            for (const auto &[x, y] : {std::pair{0.0, 0.0}, {Size, 0.0}, {Size, Size}, {0.0, Size}, {0.0, 0.0}})
                ring.addPoint(c.x() + x, c.y() + y);
            OGRPolygon poly;
            poly.addRing(&ring);
            OGRFeature f(layer->GetLayerDefn());
            f.SetGeometry(&poly);
            EXPECT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
        }
        return Path;
    }

    // The stored system of the data list's entry of that file in a saved project ("" without one).
    static QString StoredSystem(const QString &Project, const QString &FileName)
    {
        QFile file(Project);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("no project");
        QDomDocument doc;
        if (!doc.setContent(&file))
            return QStringLiteral("no XML");
        const QDomNodeList entries = doc.elementsByTagName(QStringLiteral("Entry"));
        for (int i = 0; i < entries.count(); ++i) {
            const QDomElement e = entries.at(i).toElement();
            if (e.attribute(QStringLiteral("ItemPath")).endsWith(FileName))
                return e.attribute(QStringLiteral("CsID"));
        }
        return QString();
    }

    TMapWindow_ *Window = nullptr;
};

// Every file below a folder with a hash of its bytes.
QStringList FolderState(const QString &Folder)
{
    QStringList list;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        list << file.fileName() + QLatin1Char(' ')
                    + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    }
    list.sort();
    return list;
}

} // namespace

TEST_F(DataSystemsAppTest, AUtmGeoTiffFromTheDataMenuKeepsItsSystemDrawsAsGdalwarpAndIsSavedWithIt)
{
    // The blocks cover a view of 5 x 4 km about Prague in the window's system, given in UTM zone 33N.
    const double hMin = 740000, vMin = 1040000, hSize = 5000, vSize = 4000;
    OGRSpatialReference window = SystemOf(5514), utm = SystemOf(32633);
    std::unique_ptr<OGRCoordinateTransformation> toUtm(OGRCreateCoordinateTransformation(&window, &utm));
    ASSERT_TRUE(toUtm);
    double es[2] = {-(hMin + 500), -(hMin + hSize - 500)}, ns[2] = {-(vMin + 500), -(vMin + vSize - 500)};
    ASSERT_TRUE(toUtm->Transform(2, es, ns));
    const QString tif = ColourBlocks(Dir.filePath(QStringLiteral("utm.tif")), 32633, std::min(es[0], es[1]),
                                     std::min(ns[0], ns[1]), std::max(es[0], es[1]), std::max(ns[0], ns[1]));

    OpenByCommand("addRaster", tif);
    TDataItem_ *item = App->DataTree->FindBySourcePath(tif);
    ASSERT_NE(item, nullptr);
    const ComPtr<ITRasterEntry> raster = item->Entry.query<ITRasterEntry>();
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->coordSystem(), -32633);
    EXPECT_TRUE(MessagesWith(QStringLiteral("utm.tif")).isEmpty()) << Messages().join('\n').toStdString();

    // The window's pixels are those gdalwarp makes of the file in the window's grid.
    ASSERT_EQ(Window->SetExtent(hMin, vMin, hSize, vSize), S_OK);
    const QImage image = Drawn();
    ASSERT_FALSE(image.isNull());
    double h1, v1, hs, vs;
    View(h1, v1, hs, vs);
    GDALDatasetH in = GDALOpen(tif.toUtf8().constData(), GA_ReadOnly);
    CPLStringList args;
    for (const QString &a : {QStringLiteral("-of"), QStringLiteral("MEM"), QStringLiteral("-t_srs"),
                             QStringLiteral("EPSG:5514"), QStringLiteral("-r"), QStringLiteral("near"),
                             QStringLiteral("-te"), QString::number(-(h1 + hs), 'f', 6), QString::number(-(v1 + vs), 'f', 6),
                             QString::number(-h1, 'f', 6), QString::number(-v1, 'f', 6), QStringLiteral("-ts"),
                             QString::number(image.width()), QString::number(image.height()), QStringLiteral("-dstalpha")})
        args.AddString(a.toUtf8().constData());
    GDALWarpAppOptions *options = GDALWarpAppOptionsNew(args.List(), nullptr);
    int usage = 0;
    GDALDatasetUniquePtr reference(GDALDataset::FromHandle(GDALWarp("", nullptr, 1, &in, options, &usage)));
    GDALWarpAppOptionsFree(options);
    GDALClose(in);
    ASSERT_TRUE(reference);
    const int w = image.width(), h = image.height();
    std::vector<GByte> bands[4];
    for (int b = 0; b < 4; ++b) {
        bands[b].resize(size_t(w) * h);
        ASSERT_EQ(reference->GetRasterBand(b + 1)->RasterIO(GF_Read, 0, 0, w, h, bands[b].data(), w, h, GDT_Byte, 0, 0),
                  CE_None);
    }
    qint64 covered = 0, equal = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            if (!bands[3][i])
                continue;
            ++covered;
            equal += (image.pixel(x, y) & 0xFFFFFF) == (qRgb(bands[0][i], bands[1][i], bands[2][i]) & 0xFFFFFF);
        }
    ASSERT_GT(covered, qint64(w) * h / 2);
    EXPECT_GE(double(equal) / covered, 0.98) << equal << " of " << covered;

    // Saved with its own system.
    const QString project = Dir.filePath(QStringLiteral("utm-project.xml"));
    ASSERT_TRUE(App->Project->SaveAs(project));
    EXPECT_EQ(StoredSystem(project, QStringLiteral("utm.tif")), QStringLiteral("-32633"));

    // A project that stored the project's default for it: the file's own system replaces it, the message pane says
    // so, and the next save keeps the file's.
    {
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        ASSERT_TRUE(text.contains("CsID=\"-32633\""));
        text.replace("CsID=\"-32633\"", "CsID=\"1001\"");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    ASSERT_TRUE(OpenAsProgram(project));
    item = App->DataTree->FindBySourcePath(tif);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Entry.query<ITRasterEntry>()->coordSystem(), -32633);
    EXPECT_EQ(MessagesWith(QStringLiteral("utm.tif")).size(), 1) << Messages().join('\n').toStdString();
    const QString resaved = Dir.filePath(QStringLiteral("utm-resaved.xml"));
    ASSERT_TRUE(App->Project->SaveAs(resaved));
    EXPECT_EQ(StoredSystem(resaved, QStringLiteral("utm.tif")), QStringLiteral("-32633"));
}

// A project file's map windows read in pieces side by side (as a large project's are) give the same windows as read in
// one: opened the program's way, the map draws the same pixels and the project saves the same file.
TEST_F(DataSystemsAppTest, AProjectWhoseWindowsAreReadInPiecesDrawsAndSavesAsReadInOne)
{
    const QString tif = ColourBlocks(Dir.filePath(QStringLiteral("blocks.tif")), 5514, -741000, -1044000, -740000,
                                     -1040000);
    QDir().mkpath(Dir.filePath(QStringLiteral("shp")));
    const QString shp =
        Squares(Dir.filePath(QStringLiteral("shp/plots.shp")), 5514, {{-740200, -1040300}, {-740700, -1043500}}, 150);
    OpenByCommand("addRaster", tif);
    OpenByCommand("addShapeFile", shp);
    ASSERT_EQ(Window->Legend->Count(), 2) << Messages().join('\n').toStdString();
    ASSERT_EQ(Window->SetExtent(739900, 1039900, 1200, 4200), S_OK);
    const QString first = Dir.filePath(QStringLiteral("pieces.xml"));
    ASSERT_TRUE(App->Project->SaveAs(first));

    const TXmlSectionPieces pieces = XmlSectionPieces;
    const auto restore = qScopeGuard([pieces] { XmlSectionPieces = pieces; });
    // Opened, drawn and saved again; the saved file's lines without the tables' IDs (numbered anew by every open).
    const auto open = [&](TXmlSectionPieces Reading, const QString &SaveTo, QImage &Image, QList<QByteArray> &Lines) {
        XmlSectionPieces = Reading;
        ASSERT_TRUE(OpenAsProgram(first));
        XmlSectionPieces = pieces;
        Window = App->ActiveMapWindow();
        ASSERT_NE(Window, nullptr);
        ASSERT_EQ(Window->Legend->Count(), 2);
        Image = Drawn();
        ASSERT_TRUE(App->Project->SaveAs(SaveTo));
        QFile file(SaveTo);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.contains("<TableID "))
                Lines << line;
    };
    QImage inPieces, inOne;
    QList<QByteArray> savedInPieces, savedInOne;
    const int joined = XmlSectionsJoined;
    open({1, 8}, Dir.filePath(QStringLiteral("in-pieces.xml")), inPieces, savedInPieces);
    EXPECT_GT(XmlSectionsJoined, joined); // the windows' section was put together from pieces
    open({pieces.PieceBytes, 1}, Dir.filePath(QStringLiteral("in-one.xml")), inOne, savedInOne);
    ASSERT_FALSE(inPieces.isNull());
    qint64 drawn = 0;
    for (int y = 0; y < inPieces.height(); ++y)
        for (int x = 0; x < inPieces.width(); ++x)
            drawn += (inPieces.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(drawn, qint64(inPieces.width()) * inPieces.height() / 10);
    EXPECT_TRUE(inPieces == inOne);
    EXPECT_EQ(savedInPieces, savedInOne);
}

TEST_F(DataSystemsAppTest, AFileWithoutASystemTakesTheProjectsDefaultAndTheMessagePaneNamesIt)
{
    const QString tif = ColourBlocks(Dir.filePath(QStringLiteral("plain.tif")), 0, 740000, 1040000, 741000, 1041000);
    QDir().mkpath(Dir.filePath(QStringLiteral("shp")));
    const QString shp = Squares(Dir.filePath(QStringLiteral("shp/plots.shp")), 0, {{740100, 1040100}}, 200);
    const struct {
        const char *Command;
        QString Path;
    } cases[] = {{"addRaster", tif}, {"addShapeFile", shp}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Command);
        OpenByCommand(c.Command, c.Path);
        TDataItem_ *item = App->DataTree->FindBySourcePath(c.Path);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetCSID(), 1001);
        const QStringList named = MessagesWith(QFileInfo(c.Path).fileName());
        ASSERT_EQ(named.size(), 1) << Messages().join('\n').toStdString();
        EXPECT_TRUE(named.first().contains(QStringLiteral("S-JTSK / Krovak"))) << named.first().toStdString();
        EXPECT_TRUE(named.first().contains(QStringLiteral("default"))) << named.first().toStdString();
    }
}

TEST_F(DataSystemsAppTest, DataFarOutsideTheWindowsSystemAreNamedInsteadOfAnEmptyMap)
{
    // NAD27 squares in North Carolina, dropped into the window of S-JTSK and fitted.
    QDir().mkpath(Dir.filePath(QStringLiteral("nc")));
    const QString shp = Squares(Dir.filePath(QStringLiteral("nc/counties.shp")), 4267,
                                {{-80, 35}, {-79, 35.5}, {-78, 36}}, 0.5);
    ASSERT_EQ(App->DataTree->DropFiles({shp}), 1);
    TDataItem_ *item = App->DataTree->FindBySourcePath(shp);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetCSID(), 1004267);
    Window->FitAll();
    Drawn();
    Drawn();
    const QStringList named = MessagesWith(QStringLiteral("\"counties\""));
    ASSERT_EQ(named.size(), 1) << Messages().join('\n').toStdString();
    EXPECT_TRUE(named.first().startsWith(QStringLiteral("Nothing of the layer"))) << named.first().toStdString();
    EXPECT_TRUE(named.first().contains(QStringLiteral("S-JTSK / Krovak"))) << named.first().toStdString();
}

TEST_F(DataSystemsAppTest, DataFoldersAreNeitherWrittenNorChangedWhileDrawnZoomed)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        const QString folder = Dir.filePath(readOnly ? QStringLiteral("ro") : QStringLiteral("rw"));
        QDir().mkpath(folder);
        QList<QPointF> corners;
        for (int i = 0; i < 400; ++i)
            corners << QPointF(-741000 + (i % 20) * 50, -1041000 + (i / 20) * 50);
        const QString shp = Squares(folder + QStringLiteral("/plots.shp"), 5514, corners, 40);
        // The same plots in a GeoPackage whose database keeps a write-ahead log, and a GeoTIFF over them.
        const QString gpkg = folder + QStringLiteral("/plots.gpkg");
        {
            GDALDatasetH in = GDALOpenEx(shp.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
            CPLStringList args;
            for (const char *a : {"-f", "GPKG", "-nln", "plots2"})
                args.AddString(a);
            GDALVectorTranslateOptions *options = GDALVectorTranslateOptionsNew(args.List(), nullptr);
            int usage = 0;
            GDALClose(GDALVectorTranslate(gpkg.toUtf8().constData(), nullptr, 1, &in, options, &usage));
            GDALVectorTranslateOptionsFree(options);
            GDALClose(in);
            GDALDatasetUniquePtr ds(GDALDataset::Open(gpkg.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
            ASSERT_TRUE(ds);
            // The pragma answers with a row: its result set is given back.
            ds->ReleaseResultSet(ds->ExecuteSQL("PRAGMA journal_mode = WAL", nullptr, nullptr));
        }
        const QString tif = ColourBlocks(folder + QStringLiteral("/photo.tif"), 5514, -741000, -1041000, -740000,
                                         -1040000);
        const QStringList before = FolderState(folder);
        ASSERT_GE(before.size(), 6) << before.join('\n').toStdString(); // shp, shx, dbf, prj; gpkg; tif
        if (readOnly) {
            ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), 0555), 0);
        }
        EXPECT_EQ(App->DataTree->DropFiles({shp, tif}), 2) << Messages().join('\n').toStdString();
        ComPtr<IUnknown> entry;
        App->DataTree->OpenMapInfoFolder(gpkg, true, entry); // the reader of files of any kind GDAL knows
        ASSERT_TRUE(entry) << Messages().join('\n').toStdString();
        TDataItem_ *item = App->DataTree->AddDataEntry(entry, true, true);
        ASSERT_NE(item, nullptr);
        Window->Legend->AddData(item->Automation);
        // Zoomed into a corner, panned and drawn again.
        ASSERT_EQ(Window->SetExtent(740100, 1040100, 300, 200), S_OK);
        Drawn();
        ASSERT_EQ(Window->SetExtent(740400, 1040300, 300, 200), S_OK);
        const QImage image = Drawn();
        qint64 drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_GT(drawn, image.width() * image.height() / 4) << Messages().join('\n').toStdString();
        if (readOnly)
            chmod(folder.toLocal8Bit().constData(), 0755);
        EXPECT_EQ(FolderState(folder), before);
    }
}

TEST_F(DataSystemsAppTest, AShapefileFolderWithOneUnreadableFileOpensTheOthersAndNamesIt)
{
    const QString folder = Dir.filePath(QStringLiteral("parcels"));
    QDir().mkpath(folder);
    Squares(folder + QStringLiteral("/good.shp"), 5514, {{-740500, -1040500}}, 100);
    Squares(folder + QStringLiteral("/bad.shp"), 5514, {{-740500, -1040500}}, 100);
    {
        QFile prj(folder + QStringLiteral("/bad.prj"));
        ASSERT_TRUE(prj.open(QIODevice::WriteOnly | QIODevice::Truncate));
        prj.write("this is no coordinate system");
    }
    OpenByCommand("addShapeFolder", folder);
    TDataItem_ *item = App->DataTree->FindBySourcePath(folder);
    ASSERT_NE(item, nullptr) << Messages().join('\n').toStdString();
    const ComPtr<ITSimpleFeatureEntry> database = item->Entry.query<ITSimpleFeatureEntry>();
    ASSERT_TRUE(database);
    ASSERT_EQ(database->tables()->count(), 1);
    EXPECT_EQ(database->tables()->item(0)->name(), QStringLiteral("good"));
    const QStringList named = MessagesWith(QStringLiteral("bad.prj"));
    ASSERT_EQ(named.size(), 1) << Messages().join('\n').toStdString();
    EXPECT_TRUE(named.first().contains(QDir::toNativeSeparators(folder))) << named.first().toStdString();
}
