// The openers in the running application: real sources through the data manager, the kernel's notifications, the
// log and the message list, the table selection, the panel's handlers and files dropped on the main window.
#include "StartedAppTest.h"

#include "automation/uDataTreeAuto.h"
#include "datatree/fSelTab.h"
#include "datatree/uDataTree.h"
#include "foundation/uMessagesList.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMirelBlock.h"
#include "outside/uMRWms.h"
#include "support/RecordingKernel.h"
#include "platform/uCredentials.h"
#include "platform/uRegistry.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "support/DataFixtures.h"
#include "support/LocalWmsServer.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <ogr_spatialref.h>

#include <QDir>
#include <QFile>
#include <QTreeWidget>
#include <QPushButton>
#include <QMenu>
#include <QLabel>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTcpServer>
#include <QTimer>
#include <QElapsedTimer>
#include <algorithm>

namespace {

// Answers chosen DGN versions and MDB formats; everything else as the kernel's own data object.
class TFormatDataObject : public TComObject, public IMRKernelDataObject {
public:
    // The fallback for whatever is not overridden. It has to be set before the first call, which
    // TFormatKernel::dataObject does before it hands the object out.
    ComPtr<IMRKernelDataObject> Inner;
    // A negative value means "not chosen" and sends the question to Inner. A value from 0 up is
    // answered for every path, whatever the file holds.
    qint32 Dgn = -1, Mdb = -1;
    qint32 cacheReady(qint32 kind, qint32 id) override { return Inner->cacheReady(kind, id); }
    qint32 dgnVersion(const QString &path) override { return Dgn >= 0 ? Dgn : Inner->dgnVersion(path); }
    qint32 mdbFormat(const QString &path) override { return Mdb >= 0 ? Mdb : Inner->mdbFormat(path); }
};

// A recording kernel whose data object can be told what to answer, so that one small file can pass
// for several versions and formats.
class TFormatKernel : public TRecordingKernel {
public:
    ComPtr<TFormatDataObject> Formats{new TFormatDataObject};
    ComPtr<IMRKernelDataObject> dataObject() override
    {
        // The base class's object is fetched once, on the first call, and wrapped. Every call
        // returns the same wrapper, so a test may change Dgn or Mdb between two openings and the
        // next one sees it. The qualified name is needed, as a plain call would come back to this
        // override.
        if (!Formats->Inner)
            Formats->Inner = TRecordingKernel::dataObject();
        return ComPtr<IMRKernelDataObject>(Formats);
    }
};

// Keeps the codes in the order they arrive and drops the sender and the arguments, so the tests
// can compare whole sequences of notifications.
class TNotifyListener : public TComObject, public IMRKernelListener {
public:
    QList<qint32> Codes;
    void notification(qint32 code, IUnknown *, const QList<OleVariant> &) override { Codes.append(code); }
};

// Puts the kernel with selectable formats under the started application and reads back what an
// opening leaves behind: the collection's count, the message list, the log and the kernel's
// notifications. Most tests take a count before an opening and compare it afterwards.
class DataOpenersTest : public StartedTreeTest {
protected:
    // Points at the object that RecKernel owns, with its full type, so that the tests can reach
    // the wrapper's fields. It must not be deleted or used after RecKernel has let go.
    TFormatKernel *Formats = nullptr;
    ComPtr<TNotifyListener> Listener{new TNotifyListener};

    // The kernel is exchanged in the constructor because googletest runs it before SetUp, and the
    // application must find this kernel when SetUp starts it.
    DataOpenersTest()
    {
        auto *kernel = new TFormatKernel;
        Formats = kernel;
        RecKernel = ComPtr<TRecordingKernel>(kernel);
    }

    void SetUp() override
    {
        StartedTreeTest::SetUp();
        // A fatal assertion in the base SetUp returns here as if nothing had happened, so the
        // failure has to be asked for before Main and App are used.
        if (HasFatalFailure())
            return;
        Main->FillStateImages();
        Main->FillTreeImages();
        // Chooses the kinds of events that are written to the log file, which LogTexts reads.
        App->Options->Common()->SetLogFileEvents(16 | 48 | 64);
        // Registered after the start, so Codes holds nothing from the starting of the application
        // and begins empty for the test.
        RecKernel->addListener(Listener.get());
    }

    int Count() { return App->DataCollection()->count(); }

    // The newest message is at index 0, so first() is the latest one, and the growth of the size
    // is the number of messages added. Without a message list the result is empty.
    QStringList Messages() const
    {
        QStringList texts;
        for (int i = 0; App->MessageList && i < App->MessageList->Count(); ++i)
            texts << App->MessageList->GetItem(i)->Text; // newest first
        return texts;
    }

    // Builds the expected message from the same language text as the program. Every %s gets the
    // same argument, so it suits texts that name one thing.
    QString Text(const QString &Key, const QString &Argument) const
    {
        return App->GetLangText(Key).replace(QStringLiteral("%s"), Argument);
    }

    // Reads the whole log anew on each call, so the result also holds the lines written earlier in
    // the test. A missing file gives an empty list.
    QStringList LogTexts() const
    {
        QStringList lines;
        QFile file(Dir.filePath(QStringLiteral("run.log")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n')) {
                // Fields are separated by tabs: the fourth must be ITDataTree and the fifth is the
                // text returned. A line "a, b, c, ITDataTree, EndUpdate 0" gives "EndUpdate 0".
                // Trimming takes the carriage return off, and with it trailing tabs, so a line
                // whose text is empty falls short of five fields and is left out.
                const QStringList fields = QString::fromUtf8(line.trimmed()).split(QLatin1Char('\t'));
                if (fields.size() >= 5 && fields.at(3) == QStringLiteral("ITDataTree"))
                    lines << fields.at(4);
            }
        return lines;
    }

    // Writes a raster of 20 by 10 cells with one byte band. WithSystem false leaves the coordinate
    // system out, for the tests in which the project has to supply it.
    QString GeoTiff(const QString &Path, bool WithSystem = true)
    {
        GDALAllRegister();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDataset *ds = driver->Create(Path.toUtf8().constData(), 20, 10, 1, GDT_Byte, nullptr);
        // The upper left corner, then cells of 2 by 2 with rows running south. The picture covers
        // x from -600000 to -599960 and y from -1100000 down to -1100020.
        double transform[6] = {-600000, 2, 0, -1100000, 0, -2};
        ds->SetGeoTransform(transform);
        OGRSpatialReference srs;
        srs.importFromEPSG(5513);
        if (WithSystem)
            ds->SetSpatialRef(&srs);
        // Closing writes the file out, so it has to happen before the path is handed to an opener.
        GDALClose(ds);
        return Path;
    }

    // QFile does not create folders, so a Name with a folder in it needs that folder made first.
    // The file is closed when the method returns and can then be opened by others.
    QString File(const QString &Name, const QByteArray &Bytes)
    {
        const QString path = Dir.filePath(Name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
        return path;
    }

    ComPtr<ITSimpleFeatureEntry> Feature(const ComPtr<IUnknown> &Entry) { return Entry.query<ITSimpleFeatureEntry>(); }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Openers

TEST_F(DataOpenersTest, ProvidersOfDrawingsAndDatabasesByVersionAndFormat)
{
    TTestDataBuilder builder(Dir.path());
    const QString dgn = builder.Dgn();
    const QString mdb = File(QStringLiteral("db.mdb"), "x");
    // One row serves both openers: a Dgn of 0 or more sends the case to OpenDGNFile, and -1 sends
    // it to OpenMDBFileByFormat. Provider and Parameters are what the new entry must report.
    struct Case {
        const char *Name;
        qint32 Dgn, Mdb;
        QString Provider, Parameters;
        bool Opened;
    };
    const Case cases[] = {
        {"DGN 7 ignores the parameters", 7, -1, PROVIDER_DGN, QString(), true},
        {"DGN 8 takes them", 8, -1, PROVIDER_DGN8, QStringLiteral("<p/>"), true},
        {"MDB 2 keeps the native provider", -1, 2, PROVIDER_MIREL, QString(), true},
        {"MDB 15", -1, 15, PROVIDER_MDBSHP, QString(), true},
        {"MDB 4", -1, 4, PROVIDER_GEOMEDIA, QString(), true},
        {"MDB 9 is refused", -1, 9, QString(), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The wrapper's answers replace a look into the files, so the same drawing passes for
        // version 7 and for version 8, and the database may be a file holding a single letter. The
        // openings below pass false and do not connect.
        Formats->Formats->Dgn = c.Dgn;
        Formats->Formats->Mdb = c.Mdb;
        // The codes and the two counts start afresh for each case, because the collection, the log
        // and the message list live through the whole loop.
        Listener->Codes.clear();
        const int before = Count();
        const int messages = Messages().size();
        ComPtr<IUnknown> entry;
        if (c.Dgn >= 0)
            Tree->OpenDGNFile(dgn, false, QStringLiteral("<p/>"), entry);
        else
            Tree->OpenMDBFileByFormat(mdb, false, entry);
        // A refused format leaves neither an entry nor a notification, but must say so twice: once
        // in the log with the reason and once in the message list with the path.
        if (!c.Opened) {
            EXPECT_FALSE(entry);
            EXPECT_EQ(Count(), before);
            EXPECT_TRUE(Listener->Codes.isEmpty());
            EXPECT_TRUE(LogTexts().contains(QStringLiteral("Open MDB - error: unsupported format")));
            ASSERT_EQ(Messages().size(), messages + 1);
            EXPECT_EQ(Messages().first(), Text(QStringLiteral("msNoDataOpen"), mdb));
            continue;
        }
        ASSERT_TRUE(entry);
        EXPECT_EQ(Feature(entry)->provider(), c.Provider);
        // Both drawings are opened with the same parameters. Version 8 must keep them and version
        // 7 must come out with an empty text.
        EXPECT_EQ(Feature(entry)->parameters(), c.Parameters);
        EXPECT_EQ(Feature(entry)->startValueA(), 1);
        EXPECT_EQ(Feature(entry)->startValueB(), -1);
        EXPECT_EQ(Count(), before + 1);
        // A new entry goes to the front of the collection, which is why it is looked for, and
        // later deleted, at index 0.
        EXPECT_TRUE(SameObject(App->DataCollection()->item(0).get(), entry.get()));
        // The code depends on the opener and not on the provider: the three databases share one
        // code although their providers differ.
        EXPECT_EQ(Listener->Codes, QList<qint32>{c.Dgn >= 0 ? 43571 : 43574});
        // The next case opens the same path, and a source that is still in the collection would
        // not be opened a second time.
        App->DataCollection()->Delete(0);
    }
}

TEST_F(DataOpenersTest, ASourceOpenInAnotherLetterCaseIsNotOpenedAgain)
{
    TTestDataBuilder builder(Dir.path());
    const QString dxf = builder.Dxf();
    ComPtr<IUnknown> first;
    // The third argument asks for the connection as well, so the entry must come back connected.
    Tree->OpenDWGFile(dxf, true, QString(), first);
    ASSERT_TRUE(first);
    EXPECT_EQ(Feature(first)->provider(), PROVIDER_DWG);
    EXPECT_TRUE(Feature(first)->connected());
    EXPECT_EQ(Listener->Codes, QList<qint32>{43572});
    EXPECT_TRUE(App->Project->Changed());

    // The whole path is turned to upper case, a name that need not exist where file names are
    // case-sensitive. The expected "opened already" therefore has to come from comparing it with
    // the open entries.
    const QString other = dxf.toUpper();
    ComPtr<IUnknown> second;
    Tree->OpenDWGFile(other, true, QString(), second);
    // Unlike AddMirelBlockEx, which returns the item that is already there, this opener gives no
    // entry for a source already open. The count and the number of notifications must not move
    // either.
    EXPECT_FALSE(second);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Listener->Codes.size(), 1);
    EXPECT_TRUE(LogTexts().contains(QStringLiteral("DWG is opened already: ") + other));
    EXPECT_EQ(Messages().first(), Text(QStringLiteral("msDWGFileOpened"), other));
}

// A database drawn in red (it cannot take edits) says why in its tooltip; a writable one has none.
TEST_F(DataOpenersTest, ADatabaseThatCannotTakeEditsSaysWhyInItsTooltip)
{
    TTestDataBuilder builder(Dir.path());
    ComPtr<IUnknown> drawing, shapes;
    Tree->OpenDWGFile(builder.Dxf(), true, QString(), drawing);
    Tree->OpenShapeFile(0, builder.ShapeFolder(), true, shapes);
    ASSERT_TRUE(drawing && shapes);
    // In the program the kernel's notice of a new entry adds its item; the recording kernel leaves that to the test.
    const TDataItem_ *readOnly = Tree->ProjectItem()->AddChild(di_database, drawing);
    const TDataItem_ *writable = Tree->ProjectItem()->AddChild(di_database, shapes);
    ASSERT_TRUE(readOnly && writable);
    // Tooltips are asked for by tree node, so without a view there would be nothing to ask about.
    ASSERT_TRUE(readOnly->Node && writable->Node) << "no tree view";
    ASSERT_TRUE(readOnly->ReadyForEdit());
    const QString tip = Tree->ItemToolTip(readOnly->Node);
    // The path is shown with the separators of the platform, so the expected one is converted in
    // the same way.
    EXPECT_TRUE(tip.contains(QDir::toNativeSeparators(builder.Dxf())) && tip.contains(QLatin1String("read-only")))
        << tip.toStdString();
    EXPECT_EQ(Tree->ItemToolTip(writable->Node), QString());
}

TEST_F(DataOpenersTest, BadSourcesGiveTheirMessageAndAddNothing)
{
    QByteArray shp(100, '\0'); // a shapefile header cut short
    shp[2] = 0x27;
    shp[3] = 0x0a;
    QDir(Dir.path()).mkdir(QStringLiteral("cut"));
    // Half of the header's 100 bytes are written, so the file starts as a shapefile does and ends
    // before its header does.
    File(QStringLiteral("cut/broken.shp"), shp.left(50));
    QByteArray random;
    // The bytes look random but come from a formula, so each run reads the same file. The first
    // two are 13 and 151, and no value goes above 250.
    for (int i = 0; i < 4096; ++i)
        random.append(char((i * 7919 + 13) % 251));
    const QString dgn = File(QStringLiteral("random.dgn"), random);
    const QString tif = File(QStringLiteral("empty.tif"), QByteArray());
    // This path is never created. It stands for a file that was removed before it was opened.
    const QString gone = Dir.filePath(QStringLiteral("gone.tif"));
    // A file named as a GeoPackage that holds no SQLite database, a GeoTIFF cut short; and a rotated GeoTIFF.
    const QString notGpkg = File(QStringLiteral("parcels.gpkg"), QByteArray("this is a text, not a database"));
    TTestDataBuilder builder(Dir.path());
    const QString truncated = builder.TruncatedGeoTiff();
    const QString rotated = builder.RotatedGeoTiff();
    {
        // The cut file still opens: only reading its last cells tells the damage.
        GDALDataset *ds = GDALDataset::Open(truncated.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY);
        ASSERT_NE(ds, nullptr);
        GDALClose(ds);
    }

    struct Case {
        const char *Name;
        std::function<void(ComPtr<IUnknown> &)> Open;
        QString Path;
    };
    const QString cut = Dir.filePath(QStringLiteral("cut/broken.shp"));
    // The lambdas take the paths by reference, so they are valid inside this test alone. Every
    // opening asks for a connection, since it is reading the source that brings the damage to
    // light.
    const Case cases[] = {
        {"a truncated shapefile", [&](ComPtr<IUnknown> &E) { Tree->OpenShapeFile(0, cut, true, E); }, cut},
        {"a DGN of random bytes", [&](ComPtr<IUnknown> &E) { Tree->OpenDGNFile(dgn, true, QString(), E); }, dgn},
        {"an empty raster", [&](ComPtr<IUnknown> &E) { Tree->OpenRaster(tif, true, 0, E); }, tif},
        {"a removed raster", [&](ComPtr<IUnknown> &E) { Tree->OpenRaster(gone, true, 0, E); }, gone},
        {"a GeoPackage that is no database", [&](ComPtr<IUnknown> &E) { Tree->OpenMapInfoFolder(notGpkg, true, E); },
         notGpkg},
        {"a GeoTIFF cut short", [&](ComPtr<IUnknown> &E) { Tree->OpenRaster(truncated, true, 0, E); }, truncated},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const int messages = Messages().size();
        ComPtr<IUnknown> entry;
        c.Open(entry);
        EXPECT_FALSE(entry);
        // Nothing has been opened before in this test, so the collection must still be empty and
        // not merely unchanged.
        EXPECT_EQ(Count(), 0);
        ASSERT_EQ(Messages().size(), messages + 1);
        // The file and the reader's reason.
        QString head = App->GetLangText(QStringLiteral("msNoDataOpenReason"));
        // The language text has two places, the file and the reason. It is cut at the last one and
        // the path is put into the first, so "Bad %s: %s" would become "Bad x.shp: ". What the
        // reader said cannot be foretold, so the comparison stops there.
        head = head.left(head.lastIndexOf(QStringLiteral("%s"))).replace(QStringLiteral("%s"), c.Path);
        EXPECT_TRUE(Messages().first().startsWith(head)) << Messages().first().toStdString();
        // A few characters beyond the head could be mere punctuation, so more than three are asked
        // for as a sign that a reason follows.
        EXPECT_GT(Messages().first().size(), head.size() + 3) << Messages().first().toStdString();
    }
    // Checked once after the loop: no failed opening may have sent a notification.
    EXPECT_TRUE(Listener->Codes.isEmpty());
    // A GeoTIFF its georeference turns is no bad source: it opens (and is drawn through the warper).
    const int messages = Messages().size();
    ComPtr<IUnknown> turned;
    Tree->OpenRaster(rotated, true, 0, turned);
    EXPECT_TRUE(turned);
    EXPECT_EQ(Messages().size(), messages);
}

TEST_F(DataOpenersTest, RastersTakeTheProjectsSystemAndRestrictionsOpenNothing)
{
    App->Project->Settings()->SetDefaultCS(1002);
    // The expected value is read back from the settings, so the entry is compared with what the
    // project really holds.
    const qint32 cs = App->Project->Settings()->DefaultCS();
    ASSERT_GT(cs, 0);
    // Written without a coordinate system, so any system the entry reports must have come from the
    // project.
    const QString tif = GeoTiff(Dir.filePath(QStringLiteral("photo.tif")), false);
    ComPtr<IUnknown> entry;
    Tree->OpenRaster(tif, true, 0, entry);
    ASSERT_TRUE(entry);
    const ComPtr<ITRasterEntry> raster = entry.query<ITRasterEntry>();
    EXPECT_EQ(raster->coordSystem(), cs);
    EXPECT_TRUE(raster->connected());
    EXPECT_EQ(raster->caption(), QStringLiteral("photo.tif"));
    // An opened raster must also be found by its path in the tree's own list of rasters.
    EXPECT_TRUE(Tree->OpenedRasters->Find(tif));
    EXPECT_EQ(Listener->Codes, QList<qint32>{43576});
    const QStringList log = LogTexts();
    // The log must show the steps of the opening: the entry, the system it was given, the
    // connection, and the path below.
    for (const QString &line : {QStringLiteral("ITRasterEntry"), QStringLiteral("ITRasterEntry.coordSystem: %1").arg(cs),
                                QStringLiteral("ITRasterEntry.connect: 0")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ITRasterEntry.itemPath: ") + tif));

    // Restrictions stop silently.
    const int messages = Messages().size();
    // The restrictions are bits and are set together here, so the raster, the shapefiles and the
    // map server below are refused under one setting.
    Tree->DataRestriction = dr_noOpenRaster | dr_noOpenDatabase | dr_readOnly;
    const QString other = GeoTiff(Dir.filePath(QStringLiteral("other.tif")));
    TTestDataBuilder builder(Dir.path());
    ComPtr<IUnknown> none;
    Tree->OpenRaster(other, true, 0, none);
    EXPECT_FALSE(none);
    Tree->OpenShapeFile(0, builder.ShapeFolder(), true, none);
    EXPECT_FALSE(none);
    // The restriction has to be looked at first, so no server is needed here. The entry stays
    // empty and no message appears.
    Tree->OpenWMSServer(QStringLiteral("http://127.0.0.1:9/wms"), false, QString(), QString(), {}, QString(), 0, 0, 0,
                        none);
    EXPECT_FALSE(none);
    // The one entry is the raster opened before the restrictions were set.
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Messages().size(), messages);
}

TEST_F(DataOpenersTest, AFailedInsertDropsTheEntry)
{
    // A collection that refuses every entry.
    class TRefusing : public TComObject, public ITDataCollection {
    public:
        // Apart from insert, the members that look something up answer as an empty collection
        // would. The opener thus finds no earlier copy of the source and gets as far as the
        // insertion, which is the step under test.
        qint32 count() override { return 0; }
        ComPtr<ITDataEntry> item(qint32) override { return {}; }
        HRESULT insert(qint32, const ComPtr<ITDataEntry> &) override { return E_OUTOFMEMORY; }
        ComPtr<ITDataEntry> itemByName(const QString &) override { return {}; }
        qint32 indexOfName(const QString &) override { return -1; }
        HRESULT Delete(qint32) override { return DISP_E_BADINDEX; }
        HRESULT clear() override { return S_OK; }
        QList<ComPtr<ITDataEntry>> itemsByPath(const QString &) override { return {}; }
    };
    // Exchanged in the tree directly, so the opener runs unchanged up to its last step and fails
    // there. The source itself is good.
    Tree->Collection = ComPtr<ITDataCollection>(new TRefusing);
    TTestDataBuilder builder(Dir.path());
    const QString folder = builder.ShapeFolder();
    ComPtr<IUnknown> entry;
    Tree->OpenShapeFile(0, folder, true, entry);
    EXPECT_FALSE(entry);
    // The notification belongs to an entry that has joined the collection, so a refused insert
    // must not send one.
    EXPECT_TRUE(Listener->Codes.isEmpty());
    EXPECT_EQ(Messages().first(), Text(QStringLiteral("msNoDataOpen"), folder));
    bool logged = false;
    // The line is matched by its beginning, because the text after "error: " depends on the
    // failure code.
    for (const QString &line : LogTexts())
        logged |= line.startsWith(QStringLiteral("IMirel32.ITDataCollection.insert - error: "));
    EXPECT_TRUE(logged);
    // Lets go of the refusing collection before the fixture takes the application down.
    Tree->Collection = {};
}

TEST_F(DataOpenersTest, ABlockOpenButDisconnectedIsConnectedByAddMirelBlockEx)
{
    const QString block = Dir.filePath(QStringLiteral("x.blk"));
    CreateMirelBlock(block, {1001, QStringLiteral("X")});
    CreateBlockTable(block, 'L', 12, {});
    ComPtr<IMRDataItem> first;
    Tree->AddMirelBlockEx(0, block, 0, first);
    ASSERT_TRUE(first);
    // The returned data item is traced back to its tree item, on which the connection can be read
    // and cut.
    TDataItem_ *item = Tree->FindByDataItem(first);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Listener->Codes, QList<qint32>{43575});
    EXPECT_EQ(item->GetConnectStatus(), 1);
    item->DisconnectData(true);
    EXPECT_EQ(item->GetConnectStatus(), 0);

    ComPtr<IMRDataItem> again;
    // For the same path the call must find the existing item and connect it again: the same object
    // comes back, its status goes from 0 to 1, and the collection keeps its single entry.
    Tree->AddMirelBlockEx(0, block, 0, again);
    EXPECT_TRUE(SameObject(again.get(), first.get()));
    EXPECT_EQ(item->GetConnectStatus(), 1);
    EXPECT_EQ(Count(), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Table selection while opening

TEST_F(DataOpenersTest, ConfirmedSelectionKeepsTheTickedTablesAndCancelOpensNothing)
{
    // With this option on, opening shapefiles first asks which tables to take.
    App->Options->Common()->SetOpenSHPQuery(true);
    TTestDataBuilder builder(Dir.path());
    const QString folder = builder.ShapeFolder();
    {
        // Cancelling the selection gives up the whole opening and not just the choice of tables,
        // so no entry and no notification may follow.
        ModalScript script([](QDialog &form) { click(form, QStringLiteral("btCancel")); });
        ComPtr<IUnknown> entry;
        Tree->OpenShapeFile(0, folder, true, entry);
        EXPECT_FALSE(entry);
        EXPECT_EQ(Count(), 0);
        EXPECT_TRUE(Listener->Codes.isEmpty());
    }
    ModalScript script([](QDialog &form) {
        auto *list = findControl<QTreeWidget>(form, QStringLiteral("lvTables"));
        // An ASSERT inside a lambda leaves the lambda and not the test. OK is then not clicked,
        // and the checks after the opening report the rest.
        ASSERT_EQ(list->topLevelItemCount(), 3);
        // The middle one of three rows is unticked, so two tables must remain, both connected.
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        click(form, QStringLiteral("btOK"));
    });
    ComPtr<IUnknown> entry;
    Tree->OpenShapeFile(0, folder, true, entry);
    ASSERT_TRUE(entry);
    const ComPtr<ITSimpleFeatureTables> tables = Feature(entry)->tables();
    ASSERT_EQ(tables->count(), 2);
    for (qint32 i = 0; i < tables->count(); ++i)
        EXPECT_TRUE(tables->item(i)->connected());
    EXPECT_TRUE(Feature(entry)->connected());
    EXPECT_EQ(Count(), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// The selection dialog

class SelTabTest : public DataOpenersTest {
protected:
    // Created directly and not through the tree, so the dialog can be tested on a connected
    // drawing that never joins the collection.
    ComPtr<ITSimpleFeatureEntry> Entry;
    void SetUp() override
    {
        DataOpenersTest::SetUp();
        TTestDataBuilder builder(Dir.path());
        Entry = CoTSimpleFeatureEntry::Create();
        Entry->setProvider(PROVIDER_DWG);
        Entry->setItemPath(builder.Dxf());
        Entry->connect(1);
        // and the shapefiles, for rows of every picture
        ASSERT_GE(Entry->tables()->count(), 3);
    }
    // One value per row in list order, so it can be compared by index with the list of row
    // pictures. A partly checked row counts as not ticked.
    static QList<bool> Ticks(QTreeWidget *List)
    {
        QList<bool> ticks;
        for (int i = 0; i < List->topLevelItemCount(); ++i)
            ticks << (List->topLevelItem(i)->checkState(0) == Qt::Checked);
        return ticks;
    }
};

TEST_F(SelTabTest, GeometryButtonsImportAndTheRefusedEmptySelection)
{
    TSelTabF form(nullptr, Entry, App->LanguageManager());
    auto *list = form.lvTables;
    ASSERT_EQ(list->topLevelItemCount(), Entry->tables()->count());
    EXPECT_EQ(form.laTable->text(), Entry->itemPath());
    // The form is never shown here, so plain visibility would be false for every child.
    // isVisibleTo tells whether the button would appear together with the form.
    EXPECT_FALSE(form.btThema->isVisibleTo(&form));
    EXPECT_EQ(form.btPoints->text(), App->GetLangText(QStringLiteral("btSelTablePoints")));
    QList<int> images;
    // The row pictures tell the geometry, as the checks below use them: 0 for points, 1 for lines,
    // and 3 for the drawing's text layer. Having both lines and text in the list keeps the
    // comparisons from passing on rows of a single kind.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        images << TSelTabF::RowImage(list->topLevelItem(i));
    ASSERT_TRUE(images.contains(3)) << "the drawing has a text layer";
    ASSERT_TRUE(images.contains(1));

    // The button sets the whole selection: rows showing points are ticked and the others are
    // unticked.
    click(form, QStringLiteral("btPoints"));
    for (int i = 0; i < images.size(); ++i)
        EXPECT_EQ(Ticks(list)[i], images[i] == 0) << i;
    // Inverting must give the exact complement, so the lines and the text are ticked now. The
    // import below starts from this state.
    click(form, QStringLiteral("btInvert"));
    for (int i = 0; i < images.size(); ++i)
        EXPECT_EQ(Ticks(list)[i], images[i] != 0) << i;

    // Import: "Type" 1 ticks a row only when it shows lines.
    QString rows;
    // Every row is named, in upper case, with the same type. Names must therefore match without
    // regard to case, and the type decides: a text row, ticked until now, must lose its tick and a
    // line row must keep it.
    for (int i = 0; i < images.size(); ++i)
        rows += QStringLiteral("<TableDef Table=\"%1\" Type=\"1\"/>").arg(list->topLevelItem(i)->text(0).toUpper());
    // The definitions lie one element deeper than the root, so the import has to find them at any
    // depth.
    const QString selection = File(QStringLiteral("sel.xml"), ("<Project><x>" + rows + "</x></Project>").toUtf8());
    form.ImportSelection(selection);
    for (int i = 0; i < images.size(); ++i)
        EXPECT_EQ(Ticks(list)[i], images[i] == 1) << i;

    // A file that does not parse: the reason and the line; the ticks stay.
    const QString bad = File(QStringLiteral("bad.xml"), "<Project>\n<TableDef Table=\"a\"\n</Project>");
    {
        ModalScript script;
        form.ImportSelection(bad);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages().at(0).Text.contains(QStringLiteral("\r\nline: 3")))
            << script.messages().at(0).Text.toStdString();
        EXPECT_EQ(script.messages().at(0).Icon, 16);
    }
    for (int i = 0; i < images.size(); ++i)
        EXPECT_EQ(Ticks(list)[i], images[i] == 1) << i;

    // OK with nothing ticked is refused with a message; the form stays open.
    ModalScript script([](QDialog &f) {
        // The first OK is refused and leaves the dialog open, so the same handler can go on, tick
        // everything and confirm. The call returns true because of the second OK.
        click(f, QStringLiteral("btUnselAll"));
        click(f, QStringLiteral("btOK"));
        EXPECT_TRUE(f.isVisible());
        click(f, QStringLiteral("btSelAll"));
        click(f, QStringLiteral("btOK"));
    });
    EXPECT_TRUE(ShowSelectTablesDialog(nullptr, Entry, App->LanguageManager()));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, App->GetLangText(QStringLiteral("msSelTableNoSelectedTable")));
    // The confirmed ticks must end up in the tables of the entry itself, which is where the caller
    // reads them.
    for (qint32 i = 0; i < Entry->tables()->count(); ++i)
        EXPECT_TRUE(Entry->tables()->item(i)->selected());
}

TEST_F(SelTabTest, ExportedFilesJoinTheRecentListNewestFirstUpToNine)
{
    {
        TSelTabF form(nullptr, Entry, App->LanguageManager());
        // Whatever extension is given, the file is written as .xml, and the recent list holds the
        // name really written.
        form.ExportSelection(Dir.filePath(QStringLiteral("a.txt")));
        const QString written = Dir.filePath(QStringLiteral("a.xml"));
        ASSERT_TRUE(QFileInfo::exists(written));
        EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("a.txt"))));
        ASSERT_FALSE(form.RecentFiles->isEmpty());
        EXPECT_EQ(form.RecentFiles->first(), written);
        // The menu is built from RecentFiles, so its first action is the newest file.
        form.BuildFilesMenu();
        ASSERT_FALSE(form.pmFiles->actions().isEmpty());
        EXPECT_EQ(form.pmFiles->actions().first()->text(), written);
        QDomDocument doc;
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(doc.setContent(&file));
        EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("Project"));
        // Every table gets a definition, so a later import finds the ticked and the unticked ones
        // alike.
        EXPECT_EQ(doc.elementsByTagName(QStringLiteral("TableDef")).count(), Entry->tables()->count());
        // With a.xml this makes eleven names, of which nine stay: f9 down to f1. Exporting f5
        // again moves it to the front and adds no second copy, giving f5, f9, f8, f7, f6, f4, f3,
        // f2, f1.
        for (int i = 0; i < 10; ++i)
            form.ExportSelection(Dir.filePath(QStringLiteral("f%1.xml").arg(i)));
        form.ExportSelection(Dir.filePath(QStringLiteral("f5.xml")));
        EXPECT_EQ(form.RecentFiles->size(), 9);
        EXPECT_EQ(form.RecentFiles->at(0), Dir.filePath(QStringLiteral("f5.xml")));
        EXPECT_EQ(form.RecentFiles->at(1), Dir.filePath(QStringLiteral("f9.xml")));
        EXPECT_EQ(form.RecentFiles->count(Dir.filePath(QStringLiteral("f5.xml"))), 1);
    }
    // Written to the registry when the form goes and read back in order.
    TRegistry reg;
    // The form went out of scope with the block above, and its list was stored then. Opening
    // without creating the key shows that it is there.
    ASSERT_TRUE(reg.OpenKey(MDB_TEMPLATES_KEY, false));
    // The list is stored as a count and one value per file, named by its position from "0".
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("count")), 9);
    EXPECT_EQ(reg.ReadString(QStringLiteral("0")), Dir.filePath(QStringLiteral("f5.xml")));
    // A new form must start with the stored list in the same order. The language manager is left
    // empty, as no text is checked here.
    TSelTabF again(nullptr, Entry, {});
    EXPECT_EQ(again.RecentFiles->size(), 9);
    EXPECT_EQ(again.RecentFiles->at(1), Dir.filePath(QStringLiteral("f9.xml")));
    // A stored count beyond the values present reads what is there.
    reg.WriteInteger(QStringLiteral("count"), 50);
    reg.CloseKey();
    TRecentFilesList list;
    list.LoadFromRegistry(MDB_TEMPLATES_KEY);
    EXPECT_EQ(list.size(), 9);
}

TEST_F(SelTabTest, ThemesButtonOnlyForTheMdbShapesProviderAndNoReaderFindsNoThemes)
{
    ComPtr<ITSimpleFeatureEntry> mdb = CoTSimpleFeatureEntry::Create();
    mdb->setProvider(QStringLiteral("mrmdbshp.dsodbshp"));
    // The file is plain text under a database's name, so no themes can be read from it.
    mdb->setItemPath(File(QStringLiteral("geo.mdb"), "not a database"));
    TSelTabF form(nullptr, mdb, App->LanguageManager());
    // The button depends on the provider set on the entry: it was hidden for the drawing in the
    // test above and would be visible here.
    EXPECT_TRUE(form.btThema->isVisibleTo(&form));
    ModalScript script;
    click(form, QStringLiteral("btThema"));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, App->GetLangText(QStringLiteral("msSelTableNoThema")));
    // After a search that found nothing the button is disabled, so the same message is not asked
    // for again.
    EXPECT_FALSE(form.btThema->isEnabled());

    TEsriThemas themas;
    themas.Add(3, QStringLiteral("Roads"))->append(QStringLiteral("Bridges"));
    themas.Add(5, QStringLiteral("Water"))->append(QStringLiteral("rivers"));
    int index = 0, position = 0;
    // Tables are found without regard to case but by their whole name: "RIVERS" finds "rivers" in
    // the second theme, so index is 1, while "river" finds nothing and sets index to -1.
    EXPECT_TRUE(themas.FindTable(QStringLiteral("RIVERS"), index, position));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(themas.FindTable(QStringLiteral("river"), index, position));
    EXPECT_EQ(index, -1);
    // Looks up by the number given to Add and returns the place in the list: 5 was added second,
    // so its place is 1.
    EXPECT_EQ(themas.IndexOfID(5), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// The panel

TEST_F(DataOpenersTest, KindsOfPaths)
{
    QDir dir(Dir.path());
    for (const char *folder : {"x.blk", "shp", "mif", "mifmid", "tabmap", "empty"})
        dir.mkdir(QString::fromLatin1(folder));
    // A folder named .blk counts as a block by its name alone, so the shapefile inside must not
    // turn it into a shape folder.
    File(QStringLiteral("x.blk/a.shp"), "x");
    File(QStringLiteral("shp/a.shp"), "x");
    // A .mif without its .mid does not make a MapInfo folder, so this one is taken for the
    // shapefile beside it and gives 12. The next two folders hold complete pairs and give 14, one
    // of them with an extension in upper case.
    File(QStringLiteral("mif/a.mif"), "x");
    File(QStringLiteral("mif/a.shp"), "x");
    File(QStringLiteral("mifmid/a.mif"), "x");
    File(QStringLiteral("mifmid/a.mid"), "x");
    File(QStringLiteral("tabmap/a.TAB"), "x");
    File(QStringLiteral("tabmap/a.map"), "x");
    // 255 stands for "no known kind". The extension must match as a whole and without regard to
    // case: A.TIF gives 2 but a.tiffx gives 255. A path that does not exist has no kind either,
    // however good its extension.
    const struct {
        const char *Path;
        qint32 Kind;
    } cases[] = {{"x.blk", 10},   {"shp", 12},         {"mif", 12},   {"mifmid", 14},  {"tabmap", 14},
                 {"empty", 255},  {"A.TIF", 2},        {"a.tiffx", 255}, {"a.dgn", 11}, {"a.DXF", 18},
                 {"a.dwg", 18},   {"a.mdb", 25},       {"a.vyk", 15}, {"a.ecw", 2},    {"a.txt", 255},
                 {"missing.tif", 255}};
    for (const auto &c : cases) {
        const QString path = Dir.filePath(QString::fromLatin1(c.Path));
        // Files are made just for names with a dot that are neither a folder made above nor meant
        // to be missing. Without the folder check x.blk would be opened as a file.
        if (QString::fromLatin1(c.Path).contains(QLatin1Char('.')) && !QFileInfo(path).isDir()
            && !QString::fromLatin1(c.Path).startsWith(QStringLiteral("missing")))
            File(QString::fromLatin1(c.Path), "x");
        EXPECT_EQ(TDataTree_::GetPathDataKind(path), c.Kind) << c.Path;
    }
}

TEST_F(DataOpenersTest, UpdateLockLogsItsCounter)
{
    // Calls nest, but the view is locked once: its depth stays at 1 through the inner pair and
    // falls to 0 with the outer EndUpdate.
    Tree->BeginUpdate();
    Tree->BeginUpdate();
    EXPECT_EQ(Main->tvData->UpdateDepth(), 1);
    Tree->EndUpdate();
    EXPECT_EQ(Main->tvData->UpdateDepth(), 1);
    Tree->EndUpdate();
    EXPECT_EQ(Main->tvData->UpdateDepth(), 0);
    // One EndUpdate too many must leave the counter at 0. Were it to go negative, the next
    // BeginUpdate would no longer count from 0.
    Tree->EndUpdate();
    EXPECT_EQ(Tree->UpdateCount, 0);
    QStringList lines;
    for (const QString &line : LogTexts())
        if (line.startsWith(QStringLiteral("BeginUpdate")) || line.startsWith(QStringLiteral("EndUpdate")))
            lines << line;
    // BeginUpdate logs the counter before raising it, hence 0 and 1. EndUpdate logs it after
    // lowering it, hence 1 and 0, and 0 once more for the call without a partner.
    EXPECT_EQ(lines, (QStringList{"BeginUpdate 0", "BeginUpdate 1", "EndUpdate 1", "EndUpdate 0", "EndUpdate 0"}));
}

TEST_F(DataOpenersTest, DragRulesInsideTheTree)
{
    TTestDataBuilder builder(Dir.path());
    ComPtr<IUnknown> entry;
    Tree->OpenShapeFile(0, builder.ShapeFolder(), true, entry);
    TDataItem_ *database = Tree->AddDataEntry(entry, true, true);
    ASSERT_NE(database, nullptr);
    ASSERT_EQ(database->GetChildCount(), 3);
    TDataItem_ *folder = Tree->AddFolder(QStringLiteral("F"));
    TDataItem_ *first = database->GetChildItem(0);
    TDataItem_ *last = database->GetChildItem(2);

    // Setting DragItem stands for the start of a drag. DragOver then tells whether that item may
    // be dropped on the given node.
    Tree->DragItem = folder;
    EXPECT_FALSE(Tree->DragOver(first->Node)) << "a folder onto a table";
    EXPECT_TRUE(Tree->DragOver(Tree->ProjectItem()->Node));
    // The project item is the root, so it must not be moved into one of its own folders.
    Tree->DragItem = Tree->ProjectItem();
    EXPECT_FALSE(Tree->DragOver(folder->Node));
    // A table may be dropped on its own database or on a sibling, but not on a folder outside the
    // database and not on itself.
    Tree->DragItem = last;
    EXPECT_TRUE(Tree->DragOver(database->Node));
    EXPECT_TRUE(Tree->DragOver(database->GetChildItem(1)->Node));
    EXPECT_FALSE(Tree->DragOver(folder->Node));
    EXPECT_FALSE(Tree->DragOver(last->Node));

    // A table dropped on a sibling becomes the first table.
    Tree->DragDrop(database->GetChildItem(1)->Node);
    EXPECT_EQ(database->GetChildItem(0), last);
    // A drop ends the drag, so DragItem is cleared and has to be set again before the next one.
    EXPECT_EQ(Tree->DragItem, nullptr);
    // A database dropped on a folder moves into it.
    Tree->DragItem = database;
    EXPECT_TRUE(Tree->DragOver(folder->Node));
    Tree->DragDrop(folder->Node);
    EXPECT_EQ(database->GetParentItem(), folder);
}

// ---------------------------------------------------------------------------------------------------------------
// Files dropped on the main window

TEST_F(DataOpenersTest, DroppedFilesOpenByKindAndAreDrawn)
{
    TTestDataBuilder builder(Dir.path());
    const QString shapes = builder.ShapeFolder();
    const QString mapinfo = builder.MapInfoFolder();
    const QString dgn = builder.Dgn();
    const QString dxf = builder.Dxf();
    const QString tif = GeoTiff(Dir.filePath(QStringLiteral("A.TIF")));
    // The extension merely starts like that of a raster. This file must be refused without
    // stopping the files after it.
    const QString odd = File(QStringLiteral("notes.tiffx"), "x");
    // Dropped data are drawn in the active map window, so there has to be one. The events
    // processed next let a new window become active.
    if (!App->ActiveMapWindow())
        App->MapWindows->Add(0);
    QCoreApplication::processEvents();
    TMapWindow_ *window = App->ActiveMapWindow();
    ASSERT_NE(window, nullptr);

    // Six paths go in and five open. The return value counts the opened ones, and the refused file
    // stands before the raster, so the drop must have gone on past it.
    EXPECT_EQ(Tree->DropFiles({shapes, mapinfo, dgn, dxf, odd, tif}), 5);
    // Named, and why.
    EXPECT_EQ(Messages().first(), Text(QStringLiteral("msNoDataOpen"), odd) + QStringLiteral("\r\n")
                                      + Text(QStringLiteral("msNoDataKind"), QStringLiteral("notes.tiffx")));
    // The picture on the node equals the kind that GetPathDataKind gives for the path: 12, 14, 11,
    // 18 and 2.
    const struct {
        QString Path;
        qint32 Image;
    } cases[] = {{shapes, 12}, {mapinfo, 14}, {dgn, 11}, {dxf, 18}, {tif, 2}};
    for (const auto &c : cases) {
        TDataItem_ *item = Tree->FindBySourcePath(c.Path);
        ASSERT_NE(item, nullptr) << c.Path.toStdString();
        EXPECT_EQ(item->Node->ImageIndex(), c.Image) << c.Path.toStdString();
        EXPECT_EQ(item->GetConnectStatus(), 1);
    }
    // The opening notifications, then one "layer added" (0xAAB1) per layer of the map window.
    QList<qint32> opened = Listener->Codes;
    // removeAll takes the layer codes out and returns how many there were. What is left is one
    // opening code per source in the order of the drop, with nothing for the refused file.
    const qsizetype layers = opened.removeAll(0xAAB1);
    EXPECT_EQ(opened, (QList<qint32>{43577, 43573, 43571, 43572, 43576}));
    EXPECT_EQ(layers, window->Legend->Count());
    // The raster was opened last: first in the collection.
    EXPECT_EQ(App->DataCollection()->item(0)->caption(), QStringLiteral("A.TIF"));
    EXPECT_GT(window->Legend->Count(), 0);
    EXPECT_NE(window->Legend->ItemByData(Tree->FindBySourcePath(tif)), nullptr);
}

TEST_F(DataOpenersTest, FilesHandedOverByTheMainWindowOpenWithLongPaths)
{
    // A path far beyond 260 characters.
    QString folder = Dir.path();
    // Folders are added until the path has at least 300 characters, so the file name takes it
    // further still.
    while (folder.size() < 300)
        folder += QStringLiteral("/a_rather_long_folder_name_for_the_drop");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString tif = GeoTiff(folder + QStringLiteral("/deep.tif"));
    // Never written, so it stands for a file that is gone by the time the drop is handled.
    const QString missing = Dir.filePath(QStringLiteral("removed.tif"));

    // What the main form hands over for a drop of file URLs.
    ASSERT_TRUE(Main->OnDropFiles);
    Main->OnDropFiles({tif, missing});

    TDataItem_ *item = Tree->FindBySourcePath(tif);
    ASSERT_NE(item, nullptr) << Messages().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(item->Kind, di_raster);
    // The missing file adds nothing, and it does not undo the raster opened before it.
    EXPECT_EQ(Count(), 1);
    // The removed file is of no known kind any more: named in the message list.
    EXPECT_EQ(Messages().first(), Text(QStringLiteral("msNoDataOpen"), missing) + QStringLiteral("\r\n")
                                      + Text(QStringLiteral("msFileNotFound"), missing));
}

TEST_F(DataOpenersTest, AConnectionTextsPasswordReachesNoLogMessageOrCaption)
{
    // The server is not there: the connect fails, and nothing the user sees or the log keeps holds the password.
    const QString secret = QStringLiteral("Sekret-Heslo-42");
    // The password comes in three forms, each needing its own recognition: a bare value, a value
    // in quotes, and the login part of an address. The folder named as host does not exist, so the
    // database cases fail on the test's own machine.
    const struct {
        const char *Name;
        QString Path;
    } cases[] = {
        {"a connection text", QStringLiteral("PG:host=%1/nowhere dbname=gis user=anna password=%2").arg(Dir.path(), secret)},
        {"a quoted password", QStringLiteral("PG:host=%1/nowhere dbname=gis user=anna password='%2'").arg(Dir.path(), secret)},
        {"an address with a login", QStringLiteral("http://anna:%1@127.0.0.1:9/data.geojson").arg(secret)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = Count();
        ComPtr<IUnknown> entry;
        Tree->OpenMapInfoFolder(c.Path, true, entry);
        EXPECT_FALSE(entry);
        EXPECT_EQ(Count(), before);
        const QStringList log = LogTexts();
        ASSERT_FALSE(log.isEmpty());
        // The path must have been logged at all. Otherwise the search for the password below would
        // pass just because nothing was written.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &l) { return l.startsWith(QLatin1String("ITSimpleFeatureEntry.itemPath: ")); }));
        for (const QString &line : log)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        const QStringList messages = Messages();
        ASSERT_FALSE(messages.isEmpty());
        for (const QString &m : messages)
            EXPECT_FALSE(m.contains(secret)) << m.toStdString();
    }
    // The entries are stored under the connection without its password. They are taken out again,
    // so that the store keeps nothing of this test.
    CredentialStore().DeleteSecret(PASSWORD_SERVICE, QStringLiteral("host=%1/nowhere dbname=gis user=anna").arg(Dir.path()));
    CredentialStore().DeleteSecret(PASSWORD_SERVICE, QStringLiteral("http://anna@127.0.0.1:9/data.geojson"));
}

TEST_F(DataOpenersTest, ADgnWithoutASystemOfItsOwnOpensInTheProjectsDgnSystem)
{
    TTestDataBuilder builder(Dir.path());
    const QString dgn = builder.Dgn();
    // The two settings differ on purpose: with equal values the test could not tell which of them
    // the drawing had taken.
    App->Project->Settings()->SetDefaultCS(1002);
    App->Project->Settings()->SetDefDGNCSID(1003);
    ASSERT_EQ(App->Project->Settings()->DefDGNCSiD(), 1003);
    ComPtr<IUnknown> entry;
    Tree->OpenDGNFile(dgn, true, QString(), entry);
    ASSERT_TRUE(entry);
    const ComPtr<ITSimpleFeatureEntry> database = Feature(entry);
    EXPECT_EQ(database->csID(), 1003);
    const ComPtr<ITSimpleFeatureTables> tables = database->tables();
    ASSERT_GT(tables->count(), 0);
    // The system must reach the tables too, not just the database entry above them.
    for (qint32 i = 0; i < tables->count(); ++i)
        EXPECT_EQ(tables->item(i)->csID(), 1003) << tables->item(i)->name().toStdString();
    // Other sources keep the project's default system.
    ComPtr<IUnknown> shapes;
    Tree->OpenShapeFile(0, builder.ShapeFolder(), true, shapes);
    ASSERT_TRUE(shapes);
    EXPECT_NE(Feature(shapes)->csID(), 1003);
}

TEST_F(DataOpenersTest, AWfsServerThatNeverAnswersLeavesTheProgramAnsweringAndEscapeEndsTheRead)
{
    // A server that takes the connection and never answers it.
    QTcpServer silent;
    // Listening is enough for the connection to be made. Nothing here reads or answers, so the
    // request would stay open until a timeout or a cancel ends it.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/wfs?").arg(silent.serverPort());
    const struct {
        const char *Name;
        bool ByKey; // Escape pressed; otherwise the tree's cancel
    } cases[] = {{"Escape", true}, {"the tree's cancel", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = Count();
        bool answered = false, reading = false;
        // An event posted while the server is asked is answered; then the read is cancelled.
        QTimer::singleShot(50, [&] {
            answered = true;
            // Sampled during the read, because the flag must be down again by the time the opener
            // has returned.
            reading = Tree->ReadingInBackground;
            if (c.ByKey)
                QCoreApplication::postEvent(Main.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            else
                Tree->CancelReading = true;
        });
        ComPtr<IUnknown> entry;
        Tree->OpenWFSData(url, QString(), true, entry);
        EXPECT_TRUE(answered);
        EXPECT_TRUE(reading);
        EXPECT_FALSE(Tree->ReadingInBackground);
        EXPECT_FALSE(entry);
        EXPECT_EQ(Count(), before);
        EXPECT_TRUE(LogTexts().contains(QStringLiteral("ITSimpleFeatureEntry.connect - cancelled: ") + url));
    }
}

TEST_F(DataOpenersTest, AWfsServerHoldingItsFeaturesIsOpenedWithoutThem)
{
    // The server answers its capabilities and the towns' schema and holds every GetFeature (at most 20 s, which a
    // call waiting for it would take): the source opens and joins the tree without asking for features.
    TLocalWmsServer server;
    ASSERT_NE(server.Port(), 0);
    // The hold concerns GetFeature requests, so an opener that asked for features would be stuck
    // here for up to 20 seconds.
    server.HoldFeaturesFor(20000);
    const int before = Count();
    ComPtr<IUnknown> entry;
    Tree->OpenWFSData(QStringLiteral("http://127.0.0.1:%1/wfs?").arg(server.Port()), QString(), true, entry);
    // True would mean that a held request had waited out its time, which is to say the opening had
    // asked for features after all.
    EXPECT_FALSE(server.ReleasedAtDeadline()) << "opened while the server held its features";
    EXPECT_TRUE(entry);
    EXPECT_EQ(Count(), before + 1);
    EXPECT_EQ(server.Requests().filter(QStringLiteral("getfeature"), Qt::CaseInsensitive).size(), 0);
    // The schema must be asked for exactly once, as it gives the table its fields without any
    // features being read.
    EXPECT_EQ(server.Requests().filter(QStringLiteral("describefeaturetype"), Qt::CaseInsensitive).size(), 1);
}

// A drawing of 100,000 short lines on 10 levels (layers), written with GDAL.
QString WriteBigDrawing(const QString &Path, bool Dgn)
{
    GDALAllRegister();
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName(Dgn ? "DGN" : "DXF")->Create(
        Path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    // An ASSERT cannot stand in a function that returns a value, so the failure is recorded and
    // the function leaves on its own.
    EXPECT_NE(ds, nullptr);
    if (!ds)
        return Path;
    OGRLayer *layer = ds->CreateLayer("elements", nullptr, wkbUnknown, nullptr);
    for (int i = 0; i < 100000; ++i) {
        // The lines start on a grid of 400 columns and 250 rows, 50 apart. Number 401 starts at
        // 600050, 1100050. Each is 40 wide and 30 high, so neighbours do not touch.
        const double x = 600000 + (i % 400) * 50.0, y = 1100000 + (i / 400) * 50.0;
        OGRLineString line;
        line.addPoint(x, y);
        line.addPoint(x + 40, y + 30);
        OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        // The levels run from 1 to 10 in turn, giving 10,000 lines to each. The DGN driver takes
        // the level as a number, the DXF driver takes the layer as text.
        if (Dgn)
            f->SetField("Level", 1 + i % 10);
        else
            f->SetField("Layer", QByteArray::number(1 + i % 10).constData());
        f->SetGeometry(&line);
        EXPECT_EQ(layer->CreateFeature(f), OGRERR_NONE);
        // CreateFeature has written the feature by then, and the caller still owns it.
        OGRFeature::DestroyFeature(f);
    }
    // The drawing is complete on disk after the close, so an opener may read it from then on.
    GDALClose(ds);
    return Path;
}

TEST_F(DataOpenersTest, ABigDrawingIsReadWhileTheProgramAnswersAndEscapeAddsNothing)
{
    // Both files are written while the table is built, before any timing begins, and each serves
    // two rounds.
    const struct {
        const char *Name;
        QString Path;
        std::function<void(const QString &, ComPtr<IUnknown> &)> Open;
    } cases[] = {
        {"DGN", WriteBigDrawing(Dir.filePath(QStringLiteral("big.dgn")), true),
         [&](const QString &P, ComPtr<IUnknown> &E) { Tree->OpenDGNFile(P, true, QString(), E); }},
        {"DXF", WriteBigDrawing(Dir.filePath(QStringLiteral("big.dxf")), false),
         [&](const QString &P, ComPtr<IUnknown> &E) { Tree->OpenDWGFile(P, true, QString(), E); }},
    };
    ASSERT_TRUE(App->GetStatusBar());
    for (const auto &c : cases) {
        // The Escape round comes first, so the second round also shows that a cancelled drawing
        // can be opened again.
        for (const bool escape : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (escape ? ", Escape" : ", read whole"));
            const int before = Count();
            // Once the drawing is being read: an event posted then is answered while the read goes on, the status
            // bar tells how far it got, and (one case) Escape is pressed.
            bool posted = false, answered = false, readingWhenAnswered = false;
            // Stays at -1 if the event is never handled, a value that would pass the limit checked
            // below. That is why answered is checked as well.
            qint64 answerMs = -1;
            QString status;
            QElapsedTimer sincePosted;
            QTimer watch;
            watch.setInterval(5);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                // The timer may tick before the read has begun, and such ticks tell nothing.
                if (!Tree->ReadingInBackground)
                    return;
                const QString shown = App->GetStatusBar()->SimpleText();
                // The status bar may show other texts too, so only one reporting the progress of
                // the read is kept.
                if (shown.contains(QLatin1String(" read ")))
                    status = shown;
                if (!posted) {
                    posted = true;
                    sincePosted.start();
                    // A queued call is run by the event loop and not on the spot, so the time
                    // until it runs is the time a user's click would wait.
                    QMetaObject::invokeMethod(
                        Main.get(),
                        [&] {
                            answered = true;
                            answerMs = sincePosted.elapsed();
                            readingWhenAnswered = Tree->ReadingInBackground;
                        },
                        Qt::QueuedConnection);
                }
                // Escape waits until the event has been answered and a progress text has been
                // seen. Pressed earlier, it could end the read before the checks below had
                // anything to look at.
                if (escape && answered && !status.isEmpty()) {
                    // Stopped first, so that the key is posted once.
                    watch.stop();
                    QCoreApplication::postEvent(Main.get(),
                                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                }
            });
            watch.start();
            ComPtr<IUnknown> entry;
            c.Open(c.Path, entry);
            watch.stop();
            EXPECT_TRUE(answered);
            EXPECT_TRUE(readingWhenAnswered);
            EXPECT_LT(answerMs, 200);
            EXPECT_FALSE(status.isEmpty());
            EXPECT_FALSE(Tree->ReadingInBackground);
            if (escape) {
                // Nothing of the drawing is added, and it opens again at once.
                EXPECT_FALSE(entry);
                EXPECT_EQ(Count(), before);
                EXPECT_EQ(Tree->FindBySourcePath(c.Path), nullptr);
                continue;
            }
            ASSERT_TRUE(entry);
            EXPECT_EQ(Count(), before + 1);
            const ComPtr<ITSimpleFeatureTables> tables = Feature(entry)->tables();
            // One table for each of the ten levels written above.
            ASSERT_EQ(tables->count(), 10);
            const auto source = Feature(entry)->dataSource().query<IMRFeatureSource>();
            ASSERT_TRUE(source);
            qint64 elements = 0;
            // The features of all tables are added up. The sum must equal the number of lines
            // written, so that the read on another thread has lost none and counted none twice.
            for (qint32 i = 0; i < tables->count(); ++i)
                elements += source->openReader(tables->item(i)->tableID())->featureCount();
            EXPECT_EQ(elements, 100000);
        }
    }
}

TEST_F(DataOpenersTest, ADamagedDrawingOrGmlSaysOnceWhichFileAndWhy)
{
    TTestDataBuilder builder(Dir.path());
    // Copies the leading part of a file: a Part of 0.8 keeps the first 800 bytes of 1000. Tail is
    // added after the cut and is empty if not given.
    const auto cut = [&](const QString &Source, const QString &Name, double Part, const QByteArray &Tail = {}) {
        QFile in(Source);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        return File(Name, bytes.left(qsizetype(bytes.size() * Part)) + Tail);
    };
    const QString dgn = builder.Dgn();
    QFile header(dgn);
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    // The start of a good drawing is kept, so the garbage is met after the header and not at the
    // first byte.
    const QByteArray designHeader = header.read(1536);
    const struct {
        const char *Name;
        QString Path;
        std::function<void(const QString &, ComPtr<IUnknown> &)> Open;
    } cases[] = {
        {"a DGN cut short", cut(dgn, QStringLiteral("cut.dgn"), 0.8),
         [&](const QString &P, ComPtr<IUnknown> &E) { Tree->OpenDGNFile(P, true, QString(), E); }},
        {"a DGN with garbage after its header", File(QStringLiteral("garbage.dgn"), designHeader + QByteArray(700, '\x5A')),
         [&](const QString &P, ComPtr<IUnknown> &E) { Tree->OpenDGNFile(P, true, QString(), E); }},
        {"a GML cut in half", cut(builder.Gml(), QStringLiteral("cut.gml"), 0.5),
         [&](const QString &P, ComPtr<IUnknown> &E) { Tree->OpenMapInfoFolder(P, true, E); }},
        {"a DXF cut short", cut(builder.Dxf(), QStringLiteral("cut.dxf"), 0.6),
         [&](const QString &P, ComPtr<IUnknown> &E) { Tree->OpenDWGFile(P, true, QString(), E); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const int messages = Messages().size();
        ComPtr<IUnknown> entry;
        c.Open(c.Path, entry);
        // One message names the file and the damage (others may follow it: a system the file does not declare).
        const QStringList added = Messages().mid(0, Messages().size() - messages);
        QStringList told;
        // A message counts if it names the file and is not about the coordinate system, as that
        // one may come in addition.
        for (const QString &m : added)
            if (m.contains(QFileInfo(c.Path).fileName()) && !m.contains(QLatin1String("coordinate system")))
                told << m;
        ASSERT_EQ(told.size(), 1) << added.join(QLatin1Char('\n')).toStdString();
        // GDAL's reason, without the place in its own code.
        EXPECT_FALSE(told[0].contains(QLatin1String(".cpp"))) << told[0].toStdString();
        // The message has to be clearly longer than the path alone, as a sign that it also gives a
        // reason.
        EXPECT_GT(told[0].size(), QDir::toNativeSeparators(c.Path).size() + 20) << told[0].toStdString();
    }
}

TEST_F(DataOpenersTest, SavingAConnectionWithAPasswordWritesNoPasswordAndSaysOnceItIsNotStored)
{
    // The notice under test is given because the store does not outlast the program. With a
    // lasting store it would have no cause to appear, so the test depends on this.
    ASSERT_FALSE(CredentialStore().Persistent()); // the tests' store lives for the run only
    const QString secret = QStringLiteral("Ulozene-Heslo-9");
    const QString connection = QStringLiteral("host=%1/nowhere dbname=gis user=eva").arg(Dir.path());
    ComPtr<IUnknown> entry;
    // Opened without connecting, since the server does not exist. The entry is there all the same
    // and can be saved.
    Tree->OpenMapInfoFolder(QStringLiteral("PG:") + connection + QStringLiteral(" password=") + secret, false, entry);
    ASSERT_TRUE(entry);
    // The message is recognised by its first 30 characters, whatever follows them.
    const QString told = App->GetLangText(QStringLiteral("msPasswordNotStored")).left(30);
    ASSERT_FALSE(told.isEmpty());
    // Two saves in one run: both must leave the password out, and the notice must come with one of
    // them alone.
    for (int save = 0; save < 2; ++save) {
        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("Project"));
        document.appendChild(root);
        ASSERT_TRUE(Tree->SaveToXML(document, root));
        EXPECT_FALSE(document.toString().contains(secret));
        // The rest of the connection has to be kept, or the project could not find its source
        // again.
        EXPECT_TRUE(document.toString().contains(connection));
    }
    const QStringList messages = Messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [&](const QString &m) { return m.startsWith(told); }), 1)
        << messages.join(QLatin1Char('\n')).toStdString();
    // Opening put the password into the store under the connection's text, so it is removed again.
    CredentialStore().DeleteSecret(PASSWORD_SERVICE, connection);
}

namespace {

// The number of top layers of the server entry of a data item (-1: none).
int WmsTopLayers(TDataItem_ *Item)
{
    // Each step passes an empty pointer on to the next, so -1 covers a missing item, an entry that
    // is no map server and one without a layer list. A server with an empty list gives 0.
    const ComPtr<ITWMSEntry> server = Item ? Item->Entry.query<ITWMSEntry>() : ComPtr<ITWMSEntry>();
    const ComPtr<ITWMSLayers> layers = server ? server->layers() : ComPtr<ITWMSLayers>();
    return layers ? layers->count() : -1;
}

} // namespace

TEST_F(DataOpenersTest, AWmsServerTheAutomationAddsIsAskedOnAThreadWhileTheProgramAnswers)
{
    TLocalWmsServer server;
    ASSERT_NE(server.Port(), 0);
    const THttpTimeout timeout(120); // far longer than the test: the server's answer or the cancel ends the wait
    const int before = Count();

    // Held: the call waits for the server; meanwhile a posted event is handled, then the server answers.
    server.SetMode(TWmsServe::Held, TWmsServe::Normal);
    TPostedProbe probe;
    bool posted = false, reading = false, answeredWhileHeld = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The steps follow in order: once the request has reached the server, an event is posted.
        // When that has been handled, with the answer still held, the server is let go. The event
        // is thus known to have been handled during the wait and not before it.
        if (!posted && !server.LastQuery(QStringLiteral("GetCapabilities")).isEmpty()) {
            QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
            posted = true;
        } else if (posted && probe.Handled && !answeredWhileHeld) {
            answeredWhileHeld = true;
            // Read before the server is released, while the background read is certain to be still
            // under way.
            reading = Tree->ReadingInBackground;
            server.SetMode(TWmsServe::Normal, TWmsServe::Normal);
        }
    });
    watch.start();
    ComPtr<IMRDataItem> item;
    // The call returns when the server has answered, and the timer above does the answering. It
    // has to handle events meanwhile, or the answer would never be released.
    ASSERT_EQ(Tree->Automation->addWMSServer(server.Address(), 0, QString(), QString(), OleVariant(), 0, 0xFFFFFF, 0,
                                             0, item),
              S_OK);
    watch.stop();
    EXPECT_TRUE(answeredWhileHeld) << "the program answered while the server held its answer";
    EXPECT_TRUE(reading);
    EXPECT_FALSE(Tree->ReadingInBackground);
    ASSERT_TRUE(item);
    TDataItem_ *added = item->DataItem();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Kind, di_WMSServer);
    // The server's one top layer must appear in the entry and also as a node in the tree.
    EXPECT_EQ(WmsTopLayers(added), 1);
    EXPECT_EQ(added->Node->childCount(), 1);
    EXPECT_EQ(Count(), before + 1);

    // Silent: the tree's cancel (Escape does the same) ends the wait at once; nothing is added and nothing named.
    server.SetMode(TWmsServe::Silent, TWmsServe::Normal);
    const int messages = Messages().size();
    // Counted before the call, so the timer cancels once a new request has arrived. The cancel
    // then meets a read that is really waiting.
    const int requests = server.Requests().size();
    QTimer cancel;
    cancel.setInterval(10);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (server.Requests().size() > requests)
            Tree->CancelReading = true;
    });
    cancel.start();
    ComPtr<IMRDataItem> none;
    // A cancelled read is not an error for the caller: the result is still S_OK, and the empty
    // item tells that nothing was added.
    ASSERT_EQ(Tree->Automation->addWMSServer(server.Address(), 0, QString(), QString(), OleVariant(), 0, 0xFFFFFF, 0,
                                             0, none),
              S_OK);
    cancel.stop();
    EXPECT_FALSE(none);
    // The tree lowers the flag itself. Left up, it would end the next read as soon as it began.
    EXPECT_FALSE(Tree->CancelReading);
    EXPECT_EQ(Count(), before + 1);
    EXPECT_EQ(Messages().size(), messages);
    EXPECT_TRUE(LogTexts().contains(QStringLiteral("ITWMSEntry.connect - cancelled: ") + server.Address()));
}

TEST_F(DataOpenersTest, TheDataTreeConnectsAWmsServerOnAThreadAndNamesTheOneThatFails)
{
    TLocalWmsServer server;
    ASSERT_NE(server.Port(), 0);
    ComPtr<IMRDataItem> twin;
    ASSERT_EQ(Tree->Automation->addWMSServer(server.Address(), 0, QString(), QString(), OleVariant(), 0, 0xFFFFFF, 0,
                                             0, twin),
              S_OK);
    ASSERT_TRUE(twin);
    TDataItem_ *item = twin->DataItem();
    ASSERT_NE(item, nullptr);
    const ComPtr<ITWMSEntry> wms = item->Entry.query<ITWMSEntry>();
    ASSERT_TRUE(wms);

    // Disconnected, then connected again from the tree while the server holds its answer: the tree comes back at
    // once and goes on answering; the layers come when the server answers.
    Tree->ToggleNodeConnection(item->Node, true);
    ASSERT_FALSE(wms->connected());
    server.SetMode(TWmsServe::Held, TWmsServe::Normal);
    // Unlike the automation's call, this one does not wait for the answer, so the entry is
    // connecting but not yet connected when it returns.
    Tree->ToggleNodeConnection(item->Node, true);
    EXPECT_FALSE(wms->connected());
    EXPECT_TRUE(wms->connecting());
    EXPECT_EQ(Tree->WmsServersConnecting(), 1);
    // Asked again while it connects: no second request.
    item->OpenData();
    EXPECT_EQ(Tree->WmsServersConnecting(), 1);
    TPostedProbe probe;
    QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
    // The request must have reached the server before the event is judged, so that the event is
    // handled while the answer is held.
    ASSERT_TRUE(waitUntil([&] { return !server.LastQuery(QStringLiteral("GetCapabilities")).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return probe.Handled; })) << "the program answers while the server holds its answer";
    EXPECT_TRUE(wms->connecting());
    server.SetMode(TWmsServe::Normal, TWmsServe::Normal);
    // The connection is finished from the event loop, so the test has to keep waiting there. 30
    // seconds is the most it allows.
    ASSERT_TRUE(waitUntil([&] { return Tree->WmsServersConnecting() == 0; }, 30000));
    EXPECT_TRUE(wms->connected());
    EXPECT_FALSE(wms->connecting());
    EXPECT_EQ(item->Node->childCount(), 1);
    // The node was opened whole: the layers the server answered with are opened too.
    ASSERT_EQ(WmsTopLayers(item), 1);
    EXPECT_TRUE(wms->layers()->item(0)->connected());
    // One request came from adding the server and one from connecting it again. The OpenData in
    // between must not have made a third.
    EXPECT_EQ(server.Requests().filter(QStringLiteral("GetCapabilities"), Qt::CaseInsensitive).size(), 2);

    // A server that answers nothing within the timeout is named in the message pane with its address; the entry
    // stays in the tree, unconnected.
    Tree->ToggleNodeConnection(item->Node, true);
    ASSERT_FALSE(wms->connected());
    server.SetMode(TWmsServe::Silent, TWmsServe::Normal);
    // Set before the connection is started, so that the silent server is given up after a second
    // and within the wait below.
    const THttpTimeout timeout(1);
    const int messages = Messages().size();
    Tree->ToggleNodeConnection(item->Node, true);
    EXPECT_TRUE(wms->connecting());
    ASSERT_TRUE(waitUntil([&] { return Tree->WmsServersConnecting() == 0; }, 30000));
    EXPECT_FALSE(wms->connected());
    EXPECT_FALSE(wms->connecting());
    ASSERT_EQ(Messages().size(), messages + 1);
    EXPECT_TRUE(Messages().first().contains(server.Address())) << Messages().first().toStdString();
    // The first letter is left out, so both "Timed out" and "timed out" match.
    EXPECT_TRUE(Messages().first().contains(QStringLiteral("imed out"))) << Messages().first().toStdString();
    EXPECT_NE(Tree->FindByEntry(item->Entry), nullptr);
}

TEST_F(DataOpenersTest, TheDataTreeConnectsAWfsSourceOnAThreadAndNamesTheOneThatFails)
{
    TLocalWmsServer server;
    ASSERT_NE(server.Port(), 0);
    ComPtr<IMRDataItem> twin;
    ASSERT_EQ(Tree->Automation->addWFSData(QStringLiteral("http://127.0.0.1:%1/wfs?").arg(server.Port()), QString(),
                                           QString(), twin),
              S_OK);
    ASSERT_TRUE(twin);
    TDataItem_ *item = twin->DataItem();
    ASSERT_NE(item, nullptr);
    const ComPtr<ITDataEntry> wfs = item->Entry.query<ITDataEntry>();
    ASSERT_TRUE(wfs);
    // Counts the schema requests so far. The name is matched without regard to case.
    const auto described = [&server] {
        return server.Requests().filter(QStringLiteral("DescribeFeatureType"), Qt::CaseInsensitive).size();
    };

    // Disconnected, then connected again from the tree while the server holds its capabilities and its schema:
    // the tree comes back at once and goes on answering; the source's table comes when the server answers.
    Tree->ToggleNodeConnection(item->Node, true);
    ASSERT_FALSE(wfs->connected());
    server.SetWfsDescriptions(TWmsServe::Held);
    // Adding the source has already asked the server, so the later checks compare with these
    // counts and not with zero.
    const qsizetype asked = server.Requests().size(), describedBefore = described();
    Tree->ToggleNodeConnection(item->Node, true);
    EXPECT_FALSE(wfs->connected());
    EXPECT_TRUE(Tree->ServerSourceConnecting(item->Entry));
    EXPECT_EQ(Tree->ServerSourcesConnecting(), 1);
    // Opened again, or its table, while it connects: nothing more is asked and nothing waits.
    item->OpenData();
    // The source may have no table while it is not connected, so the child is opened if there is
    // one.
    if (TDataItem_ *table = item->GetChildItem(0))
        table->OpenData();
    EXPECT_EQ(Tree->ServerSourcesConnecting(), 1);
    TPostedProbe probe;
    QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
    // Waits for the new request to arrive, so the event is handled while the server really holds
    // something.
    ASSERT_TRUE(waitUntil([&] { return server.Requests().size() > asked; }));
    ASSERT_TRUE(waitUntil([&] { return probe.Handled; })) << "the program answers while the server holds";
    EXPECT_FALSE(wfs->connected());
    // One request under way (the capabilities, held): the opens while it connects asked nothing more.
    EXPECT_EQ(server.Requests().size(), asked + 1) << server.Requests().join(QLatin1Char(10)).toStdString();
    // From here the server answers the capabilities and then the schema, and the connection can
    // finish.
    server.SetWfsDescriptions(TWmsServe::Normal);
    ASSERT_TRUE(waitUntil([&] { return Tree->ServerSourcesConnecting() == 0; }, 30000));
    EXPECT_TRUE(wfs->connected());
    EXPECT_FALSE(Tree->ServerSourceConnecting(item->Entry));
    ASSERT_EQ(item->GetChildCount(), 1);
    EXPECT_TRUE(item->GetChildItem(0)->Entry.query<ITDataEntry>()->connected());
    // The schema was read again for the new connection and not taken over from the first one.
    EXPECT_GT(described(), describedBefore);

    // A server that goes while it is asked is named once in the message pane with its address and the reason; the
    // entry stays in the tree, unconnected.
    Tree->ToggleNodeConnection(item->Node, true);
    ASSERT_FALSE(wfs->connected());
    server.SetWfsDescriptions(TWmsServe::Held);
    const qsizetype requests = server.Requests().size();
    const int messages = Messages().size();
    Tree->ToggleNodeConnection(item->Node, true);
    EXPECT_TRUE(Tree->ServerSourceConnecting(item->Entry));
    // The server is stopped after the request has arrived, so the connection breaks while it
    // waits. Stopped earlier, it would refuse the connection, and the reason would be another one.
    ASSERT_TRUE(waitUntil([&] { return server.Requests().size() > requests; }));
    server.Stop();
    ASSERT_TRUE(waitUntil([&] { return Tree->ServerSourcesConnecting() == 0; }, 30000));
    EXPECT_FALSE(wfs->connected());
    ASSERT_EQ(Messages().size(), messages + 1);
    // The port belongs to the address that the message must show, as it tells this server from
    // others on the same machine.
    EXPECT_TRUE(Messages().first().contains(QStringLiteral("127.0.0.1:%1").arg(server.Port())))
        << Messages().first().toStdString();
    // With the reason the connection gave (the server closed it unanswered).
    EXPECT_TRUE(Messages().first().contains(QStringLiteral("Empty reply from server"))) << Messages().first().toStdString();
    EXPECT_NE(Tree->FindByEntry(item->Entry), nullptr);
}

TEST_F(DataOpenersTest, TheWmsTimeoutSettingLimitsEveryWmsAndWfsRequest)
{
    const THttpTimeout restore(30); // the value this program had comes back at the end
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(WMS_SETTINGS_KEY), true));
        // Written before the restart, because the program takes the setting over when it starts.
        reg.WriteInteger(QStringLiteral("Timeout"), 1);
    }
    Restart(LogArgument() + QStringLiteral("_newProject"));
    // The restart makes a new application with a new tree, and the pointer set before it is no
    // longer valid.
    Tree = App->DataTree.get();
    ASSERT_NE(Tree, nullptr);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(WMS_SETTINGS_KEY), false));
        // Removed as soon as the program has started, so later runs do not find it. The running
        // program keeps the value it has read, as the next check shows.
        reg.DeleteValue(QStringLiteral("Timeout"));
    }
    EXPECT_EQ(WmsTimeoutSeconds(), 1);
    // Each request below would wait 30 s by default; the tree's cancel given after 20 s would then end it as
    // cancelled, not as timed out.
    QTimer deadline;
    // Single shot, so each start gives one cancel at most. It is stopped after each request, or a
    // late one would cancel the step that follows.
    deadline.setSingleShot(true);
    deadline.setInterval(20000);
    QObject::connect(&deadline, &QTimer::timeout, [&] { Tree->CancelReading = true; });

    TLocalWmsServer server;
    ASSERT_NE(server.Port(), 0);
    // Both the capabilities and the pictures go unanswered at first, so the wait can end by the
    // timeout or by the deadline alone.
    server.SetMode(TWmsServe::Silent, TWmsServe::Silent);
    // Capabilities of the automation's server.
    deadline.start();
    ComPtr<IMRDataItem> none;
    ASSERT_EQ(Tree->Automation->addWMSServer(server.Address(), 0, QString(), QString(), OleVariant(), 0, 0xFFFFFF, 0,
                                             0, none),
              S_OK);
    deadline.stop();
    EXPECT_FALSE(none);
    ASSERT_FALSE(Messages().isEmpty());
    EXPECT_TRUE(Messages().first().contains(server.Address())) << Messages().first().toStdString();
    EXPECT_TRUE(Messages().first().contains(QStringLiteral("imed out"))) << Messages().first().toStdString();

    // A layer's picture.
    server.SetMode(TWmsServe::Normal, TWmsServe::Silent);
    ComPtr<IMRDataItem> twin;
    ASSERT_EQ(Tree->Automation->addWMSServer(server.Address(), 0, QString(), QString(), OleVariant(), 0, 0xFFFFFF, 0,
                                             0, twin),
              S_OK);
    ASSERT_TRUE(twin);
    const ComPtr<ITWMSEntry> wms = twin->DataItem()->Entry.query<ITWMSEntry>();
    ASSERT_TRUE(wms && wms->layers() && wms->layers()->count() == 1);
    const ComPtr<ITWMSLayer> layer = wms->layers()->item(0);
    const ComPtr<IMRWmsMap> map = layer->dataSource().query<IMRWmsMap>();
    ASSERT_TRUE(map);
    TWmsMapRequest request;
    request.CSCode = 2001;
    request.HMin = 12;
    request.VMin = 48.5;
    request.HMax = 19;
    request.VMax = 51.1;
    request.Width = 64;
    request.Height = 32;
    QElapsedTimer waited;
    waited.start();
    QImage image;
    // The second argument is asked whether to give up. It says yes after 20 seconds, so with a
    // limit of one second the timeout must come first, and the error text below shows that it did.
    EXPECT_FALSE(map->getMap(request, [&] { return waited.elapsed() > 20000; }, image));
    EXPECT_TRUE(image.isNull());
    EXPECT_TRUE(map->lastError().contains(QStringLiteral("imed out"))) << map->lastError().toStdString();

    // A WFS server's capabilities.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/wfs?").arg(silent.serverPort());
    deadline.start();
    ComPtr<IUnknown> entry;
    Tree->OpenWFSData(url, QString(), true, entry);
    deadline.stop();
    EXPECT_FALSE(entry);
    // A read ended by the deadline would be logged as cancelled. Without that line the request
    // must have ended by itself.
    EXPECT_FALSE(LogTexts().contains(QStringLiteral("ITSimpleFeatureEntry.connect - cancelled: ") + url))
        << "the WFS request ended by its timeout";
}
