/*
 * Drives the editing server through a recording kernel and map control, then checks what reached
 * the data. The fixture builds a block with a point and a line table, connects it, makes it the
 * edited database and registers the control as the active window, and attaches the server last.
 * Commands, clicks and keys go in through the kernel, so a click travels from pixel to map point
 * to a row in the block's GeoPackage. The results are mostly read back by opening that file
 * separately with GDAL, so they don't depend on what the tested objects hold in memory. Data can
 * be written before it is saved: a disconnect without a save takes it out again. The last test
 * runs an editor in a child process while this process reads the same file.
 */
#include "outside/uComFactory.h"
#include "outside/uMRAnotEdit.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMREditExec.h"
#include "outside/uMREditExecStore.h"
#include "outside/uMirelBlock.h"
#include "support/RecordingKernel.h"
#include "outside/uOgrSource.h"
#include "support/ChildProcess.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "support/RecordingMapControl.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace {

// The handle under which SetUp registers the control. Every mouse and key event of the fixture
// carries the same number, which is how the kernel can tie the event to that control.
constexpr HWND kWindow = 101;
// The control's map units per pixel: 2540 / 960.
constexpr double kUnit = 2540.0 / 960.0;

// A view entry that is only a bag of properties. Names are put in upper case on writing and on
// reading, so "DataEntry" stored by Show is found under any spelling of its case; a name never set
// gives an empty variant.
class TEditExecViewEntry : public TComObject, public IViewEntry {
public:
    QMap<QString, OleVariant> Values;
    OleVariant getProperty(const QString &name) override { return Values.value(name.toUpper()); }
    HRESULT setProperty(const QString &name, const OleVariant &value) override
    {
        Values.insert(name.toUpper(), value);
        return S_OK;
    }
    // The filter is always empty and a filter set is dropped, so an entry in the map never hides
    // records from the server.
    QList<qint64> recordFilter() override { return {}; }
    void setRecordFilter(const QList<qint64> &) override {}
};

// The map's list of layers, kept in the order of the calls to Add. The position argument is
// ignored, which is why Show can pass -1, and an index outside the list gives a null entry instead
// of an error.
class TTestViewColl : public TComObject, public IViewColl {
public:
    QList<ComPtr<IViewEntry>> Entries;
    qint32 Count() override { return qint32(Entries.size()); }
    ComPtr<IViewEntry> Item(const OleVariant &index) override { return Entries.value(index.AsInteger()); }
    HRESULT Remove(const OleVariant &) override { return E_NOTIMPL; }
    HRESULT Add(qint32, const ComPtr<IViewEntry> &entry) override
    {
        Entries << entry;
        return S_OK;
    }
    HRESULT Invoke(const QString &, const QList<OleVariant> &, OleVariant &) override { return E_NOTIMPL; }
};

// The application's side: the snap and line-creation records it hands out, and a project colour.
class TEditExecClient : public TComObject, public IMRKernelClient {
public:
    // Each stays empty until a test assigns a record. While it is empty the matching call answers
    // E_NOTIMPL and leaves the caller's record alone, so a test that sets neither runs with the
    // server's own starting values.
    OleVariant Snap, Line;
    HRESULT projectCanCloseQuery(bool &close, bool &save) override
    {
        close = true;
        save = false;
        return S_OK;
    }
    HRESULT saveProject(bool &saved) override
    {
        saved = true;
        return S_OK;
    }
    HRESULT setProjectCanClose(bool) override { return S_OK; }
    HRESULT snapParams(OleVariant &record) override
    {
        if (Snap.IsEmpty()) return E_NOTIMPL;
        record = Snap;
        return S_OK;
    }
    HRESULT createLineParams(OleVariant &record) override
    {
        if (Line.IsEmpty()) return E_NOTIMPL;
        record = Line;
        return S_OK;
    }
};

// Builds a binary record as the application would hand it over: a zeroed buffer in which the
// callback writes fields at fixed byte offsets. The callback is not told the size, so the buffer
// must reach past its last write: 32 bytes are enough for SnapRecord, whose last field starts at
// 28, while LineRecord writes at 32 and needs all 36.
OleVariant Record36(const std::function<void(char *)> &fill, int size = 36)
{
    QByteArray b(size, '\0');
    fill(b.data());
    return OleVariant::FromBytes(b);
}

// Lays out the snap record in little-endian order: the distance as a double at 0, then 32-bit
// integers at 8, 12, 16, 20, 24 and 28. Bytes 32 to 35 are left zero, so a size of 32 cuts the
// record short without losing a field written here.
OleVariant SnapRecord(double distance, qint32 targets, qint32 drawFlags, bool on, int size = 36)
{
    return Record36(
        [&](char *d) {
            qToLittleEndian(distance, d);
            qToLittleEndian<qint32>(targets, d + 8);
            qToLittleEndian<qint32>(3, d + 12);
            qToLittleEndian<qint32>(3, d + 16);
            qToLittleEndian<qint32>(drawFlags, d + 20);
            // The distance goes in a second time as an integer, with any fraction cut off. The
            // tests pass whole numbers (6, 60 and 8), so both copies agree.
            qToLittleEndian<qint32>(qint32(distance), d + 24);
            qToLittleEndian<qint32>(on ? 1 : 0, d + 28);
        },
        size);
}

OleVariant LineRecord(double generalisation, double connection, double minimum, qint32 maxVertices)
{
    return Record36([&](char *d) {
        qToLittleEndian(generalisation, d);
        qToLittleEndian(connection, d + 8);
        qToLittleEndian(minimum, d + 16);
        qToLittleEndian<qint32>(maxVertices, d + 32);
    });
}

// The geometries of a block table as WKT, in record order.
QStringList BlockGeometries(const QString &folder, const QString &table)
{
    InitGdal();
    QStringList result;
    // A fresh read-only open on each call, closed before returning, shows what is in the file at
    // that moment, including rows written but not yet saved by the server.
    GDALDataset *ds = GDALDataset::FromHandle(
        GDALOpenEx(BlockGeoPackagePath(folder).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    // A block that cannot be opened, like a missing table below, gives one entry in angle
    // brackets. No geometry has such a text, so a comparison with WKT or a check for an empty list
    // cannot mistake it for an empty table.
    if (!ds) return {QStringLiteral("<no block>")};
    if (OGRLayer *l = ds->GetLayerByName(table.toUtf8().constData())) {
        l->ResetReading();
        while (OGRFeature *f = l->GetNextFeature()) {
            char *wkt = nullptr;
            // A record without a geometry still adds an empty text, so the position in the list
            // stays the position of the record.
            if (f->GetGeometryRef()) f->GetGeometryRef()->exportToWkt(&wkt);
            result << QString::fromUtf8(wkt ? wkt : "");
            CPLFree(wkt);
            // GetNextFeature hands over ownership, so each feature is destroyed here and its WKT
            // buffer, allocated by GDAL, is released with CPLFree.
            OGRFeature::DestroyFeature(f);
        }
    } else {
        result << QStringLiteral("<no table>");
    }
    GDALClose(GDALDataset::ToHandle(ds));
    return result;
}

// The first and the last point of a WKT text.
QPointF PointOf(const QString &wkt)
{
    // Takes what follows the last opening bracket, up to the first comma: "POINT (3270 1635)"
    // becomes "3270 1635" and so the point 3270, 1635. A third number, as points with a height
    // have, is ignored.
    const QStringList n = wkt.section(QLatin1Char('('), -1).section(QLatin1Char(','), 0, 0).remove(QLatin1Char(')')).split(
        QLatin1Char(' '), Qt::SkipEmptyParts);
    // A text with fewer than two numbers, such as an empty one, gives (-1, -1). The control's map
    // starts at 2000, 1000, so this can't equal a clicked point.
    return n.size() >= 2 ? QPointF(n.at(0).toDouble(), n.at(1).toDouble()) : QPointF(-1, -1);
}
QPointF LastPointOf(const QString &wkt)
{
    // Takes what follows the last comma and counts from its end: "LINESTRING (1 2,3 4)" leaves "3
    // 4" and gives 3, 4. It expects vertices of two numbers; with a third, the last two would be y
    // and z.
    const QStringList n = wkt.section(QLatin1Char(','), -1).remove(QLatin1Char(')')).remove(QLatin1Char('(')).split(
        QLatin1Char(' '), Qt::SkipEmptyParts);
    return n.size() >= 2 ? QPointF(n.at(n.size() - 2).toDouble(), n.at(n.size() - 1).toDouble()) : QPointF(-1, -1);
}

// The common ground of the editing tests: a block on disk, a kernel with its client, one control
// of 960 x 480 pixels and a server attached to that kernel. Tables are named by a letter and a
// four-digit number, as in B0001 for points, L0001 for lines, P for areas and T for texts.
class EditExec : public testing::Test {
protected:
    void SetUp() override
    {
        FDir = std::make_unique<QTemporaryDir>(TestTempFolder() + QStringLiteral("/edit-XXXXXX"));
        ASSERT_TRUE(FDir->isValid());
        FBlock = FDir->filePath(QStringLiteral("edit.blk"));
        CreateMirelBlock(FBlock, {0, QStringLiteral("Edit")});
        // The tables are made before the block is connected, so that MarkEdited finds them. A test
        // that adds a table later has to connect the entry again before looking it up.
        CreateBlockTable(FBlock, QLatin1Char('B'), 1,
                         {{QStringLiteral("_COLOR"), DBTYPE_I4, 0}, {QStringLiteral("NAME"), DBTYPE_STR, 20}});
        CreateBlockTable(FBlock, QLatin1Char('L'), 1, {{QStringLiteral("NAME"), DBTYPE_STR, 20}});
        FKernel = MakeCom<TRecordingKernel>();
        FClient = MakeCom<TEditExecClient>();
        FKernel->initialize(0, 0, ComPtr<IUnknown>(static_cast<IMRKernelClient *>(FClient.get())));
        FEntry = Connect(FBlock);
        FKernel->dataCollection()->insert(0, ComPtr<ITDataEntry>(FEntry));
        // Editing needs marks at two levels: the flag on the entry together with its place as the
        // kernel's edited database, and the same flag on each table that may take new objects.
        FEntry->setFlags(FEntry->flags() | DATAFLAG_1);
        FKernel->setEditedDatabase(OleVariant(ComPtr<IUnknown>(static_cast<IUnknown *>(FEntry.get()))));
        MarkEdited(QStringLiteral("B0001"));
        MarkEdited(QStringLiteral("L0001"));

        FControl = MakeCom<TRecordingMapControl>(960, 480);
        // The vertical values come first: the map starts at y 1000 and x 2000 and is 1270 high and
        // 2540 wide. That is kUnit per pixel both ways, so pixel (480, 240) is x 2000 + 1270 =
        // 3270 and y 1000 + 635 = 1635, the point MapOf gives.
        FControl->SetExtent(1000, 2000, 1270, 2540, 1);
        FColl = MakeCom<TTestViewColl>();
        // The layer list is offered as the control's sub-object of this name. Show adds to the
        // same list afterwards, so layers can be put on the map at any time in a test.
        FControl->SubObjects.insert(QStringLiteral("VIEWCOLL"), ComPtr<IUnknown>(static_cast<IViewColl *>(FColl.get())));
        ComPtr<IMRWindowEntry> window;
        FKernel->mapWindows()->registerWindow(kWindow, ComPtr<IUnknown>(static_cast<IMirOcxCtr *>(FControl.get())), window);
        qint32 cont = 1;
        // Registering alone does not make the window the active one; the activation event does,
        // and showSelection works on the active window.
        FKernel->onWindowActivated(OleVariant::FromI4(kWindow), cont);

        FExec = CoMirelEditExec::Create();
        ASSERT_EQ(FExec->attach(ComPtr<IMirelKernel>(FKernel)), S_OK);
    }
    // Takes things down from the outside in: first the test's own reference to the server, then
    // the data, and then the kernel is told that the application ends.
    void TearDown() override
    {
        FExec = nullptr;
        FKernel->dataCollection()->clear();
        // As the application ends: the store lets go of the servers it holds, which hold the kernel.
        FKernel->applicationEnd();
    }

    // Makes an independent entry on the folder with every call. SetUp keeps one as the edited
    // database; the annotation test opens others to count what the file holds without asking the
    // edited entry.
    static ComPtr<ITSimpleFeatureEntry> Connect(const QString &folder)
    {
        auto e = CreateComObjectAs<ITSimpleFeatureEntry>(PROGID_SIMPLEFEATUREENTRY);
        e->setProvider(PROVIDER_MIREL);
        e->setItemPath(folder);
        e->setName(QStringLiteral("edit"));
        e->connect(1);
        return e;
    }
    // Adds the edit mark and keeps the table's other flags. The ASSERT inside leaves only this
    // helper, so with an unknown table the failure is recorded but the calling test goes on.
    void MarkEdited(const QString &table)
    {
        const auto t = FEntry->findTableByName(table);
        ASSERT_TRUE(t) << table.toStdString();
        t->setFlags(t->flags() | DATAFLAG_1);
    }
    void Show(const QString &table)
    {
        auto e = MakeCom<TEditExecViewEntry>();
        e->setProperty(QStringLiteral("Kind"), OleVariant(VIEWKIND_VECTOR));
        e->setProperty(QStringLiteral("DataEntry"),
                       OleVariant(ComPtr<IUnknown>(static_cast<IUnknown *>(FEntry->findTableByName(table).get()))));
        FColl->Add(-1, ComPtr<IViewEntry>(e));
    }
    // Runs a kernel command and returns its result, where 0 is success. The start value -1 keeps a
    // call that sets no result from passing for a success.
    qint32 Run(const QString &command)
    {
        qint32 result = -1;
        FKernel->executeCommand(command, 0, result);
        return result;
    }
    // New points take the angle of the nearest line (the edit settings, as the edit panel stores them).
    void AngleNewPointsByLine()
    {
        const ComPtr<IPropCon> pc = FKernel->propertyContainer();
        qint32 key = 0;
        ASSERT_EQ(pc->openKey(QStringLiteral("EditSettings\\NewPoints"), true, key), PC_OK);
        pc->writeInteger(key, QStringLiteral("AngleByLine"), 1, {});
        pc->releaseKey(key);
        // The settings are stored first and the command follows, so that the server takes over the
        // values just written. Callers wrap this helper in ASSERT_NO_FATAL_FAILURE, because its
        // ASSERTs would otherwise end only the helper.
        ASSERT_EQ(Run(QStringLiteral("writeEditParams")), 0);
    }
    // A press and a release of the left button at the same pixel. Fractions are cut off, and y
    // counts downwards from the top, the opposite of the map, which MapOf turns round.
    void Click(double x, double y)
    {
        qint32 cont = 1;
        FKernel->onMouseDown(OleVariant::FromI4(kWindow), MK_LBUTTON, 0, qint32(x), qint32(y), cont);
        FKernel->onMouseUp(OleVariant::FromI4(kWindow), MK_LBUTTON, 0, qint32(x), qint32(y), cont);
    }
    // Sends a virtual key code to the registered window: 13 is Enter, 27 Esc, 8 Backspace and 9
    // Tab.
    void Key(qint32 vk)
    {
        qint32 cont = 1;
        FKernel->onKeyDown(OleVariant::FromI4(kWindow), 0, vk, cont);
    }
    // A pixel's map point on the control.
    static QPointF MapOf(double x, double y) { return QPointF(2000 + x * kUnit, 1000 + (480 - y) * kUnit); }

    // Declared first and so destroyed last: the folder is deleted only after the members below,
    // among them the entry connected to the block inside it, have let go.
    std::unique_ptr<QTemporaryDir> FDir;
    QString FBlock;
    ComPtr<TRecordingKernel> FKernel;
    ComPtr<TEditExecClient> FClient;
    ComPtr<ITSimpleFeatureEntry> FEntry;
    ComPtr<TRecordingMapControl> FControl;
    ComPtr<TTestViewColl> FColl;
    ComPtr<IMirelEditExec> FExec;
};

} // namespace

TEST(EditExecBasics, CallsBeforeAttachAreUnexpected)
{
    const auto exec = CoMirelEditExec::Create();
    qint32 result = 0, count = 0;
    qint64 record = 0;
    EXPECT_EQ(exec->SaveData(1, result), E_UNEXPECTED);
    EXPECT_EQ(exec->addPoint(1, 2, record), E_UNEXPECTED);
    EXPECT_EQ(exec->selectionCount(count), E_UNEXPECTED);
    EXPECT_EQ(exec->createTable(1, QStringLiteral("x"), result), E_UNEXPECTED);
    const auto anot = CoMirelAnotEdit::Create();
    EXPECT_EQ(anot->anotESaveData(1, 0, 0, 0), E_UNEXPECTED);
}

// The editing state belongs to the kernel and not to the server object. One object adds a point,
// another saves it, and the entry ends up unmodified, which could not happen if each kept its own
// list of edits.
TEST_F(EditExec, ObjectsAttachedToOneKernelShareOneStateInTheStore)
{
    const auto second = CoMirelEditExec::Create();
    ASSERT_EQ(second->attach(ComPtr<IMirelKernel>(FKernel)), S_OK);
    qint64 record = 0;
    ASSERT_EQ(FExec->addPoint(10, 20, record), S_OK);
    // The store holds the shared server; both objects see its selection and its edits.
    const qint32 index = FKernel->objects()->indexOf(PROGID_MIRELEDITEXEC, QString());
    ASSERT_GE(index, 0);
    OleVariant value;
    FKernel->objects()->getValue(index, value);
    ASSERT_TRUE(value.IsInterface());
    EXPECT_TRUE(value.AsUnknown().query<IMirelEditExec>());
    qint32 result = -1;
    EXPECT_EQ(second->SaveData(EDITSAVE_SAVE, result), S_OK);
    EXPECT_FALSE(FEntry->modified());
    // No test code registers commands, so finding newPoint in the kernel's list shows that
    // attaching put it there.
    EXPECT_EQ(FKernel->commandList()->indexOf(QStringLiteral("newPoint")) >= 0, true);

    // The application may put a server object of its own into the store (made by the class name and attached):
    // one attached after it still shares the one state, and the store keeps that object.
    FKernel->objects()->setValue(index, OleVariant(ComPtr<IUnknown>(second)));
    const auto third = CoMirelEditExec::Create();
    ASSERT_EQ(third->attach(ComPtr<IMirelKernel>(FKernel)), S_OK);
    // Looks past the interface at the concrete class to reach its shared state. An object of
    // another class gives null, so one result is checked against null first; otherwise two nulls
    // would compare as equal.
    const auto coreOf = [](const ComPtr<IMirelEditExec> &Server) {
        auto *server = dynamic_cast<TMirelEditExec *>(Server.get());
        return server ? server->Core().get() : nullptr;
    };
    ASSERT_NE(coreOf(second), nullptr);
    EXPECT_EQ(coreOf(third), coreOf(second));
    FKernel->objects()->getValue(index, value);
    // Both sides are compared as IUnknown, since pointers to different interfaces of one object
    // may differ in address.
    EXPECT_EQ(value.AsUnknown().get(), ComPtr<IUnknown>(second).get());
}

TEST_F(EditExec, BlockTableByCodeNumberAndColumns)
{
    qint32 result = -1;
    // Names, types and sizes run in parallel by index: element 0 is NAME, a text of 20, and
    // element 1 is CNT, an integer whose size is given as 0.
    const OleVariant names = OleVariant::FromStringList({QStringLiteral("NAME"), QStringLiteral("CNT")});
    OleVariant types = OleVariant::CreateArray(0, 1, VT_I4), sizes = OleVariant::CreateArray(0, 1, VT_I4);
    types.PutElement(0, OleVariant(DBTYPE_STR));
    types.PutElement(1, OleVariant(DBTYPE_I4));
    sizes.PutElement(0, OleVariant(20));
    sizes.PutElement(1, OleVariant(0));
    // Geometry code 2 gives the letter L and number 12 is padded to four digits, hence L0012
    // below.
    ASSERT_EQ(FExec->createBlockTable(2, 12, names, types, sizes, result), S_OK);
    EXPECT_EQ(result, 0);
    const auto table = FEntry->findTableByName(QStringLiteral("L0012"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->geometryType(), GEOMTYPE_LINE);
    const auto *impl = dynamic_cast<TSimpleFeatureTable *>(table.get());
    ASSERT_TRUE(impl);
    QStringList columns;
    for (const TDataField &f : impl->Found().Fields)
        columns << QStringLiteral("%1:%2").arg(f.Name).arg(f.Size);
    EXPECT_TRUE(columns.contains(QStringLiteral("NAME:20"))) << columns.join(',').toStdString();
    // Only the name of the integer column is checked, with its size left open, because the size
    // reported for it need not be the 0 passed in.
    EXPECT_TRUE(columns.join(',').contains(QStringLiteral("CNT:")));

    // The same name again: an error, nothing else created.
    const qint32 tables = FEntry->tables()->count();
    EXPECT_EQ(FExec->createBlockTable(2, 12, names, types, sizes, result), E_FAIL);
    EXPECT_NE(result, 0);
    QString error;
    FExec->lastErrorText(error);
    EXPECT_TRUE(error.contains(QStringLiteral("L0012"))) << error.toStdString();
    EXPECT_EQ(FEntry->tables()->count(), tables);
    // Texts (17) make a "T" table with the text columns.
    ASSERT_EQ(FExec->createTable(17, QStringLiteral("3"), result), S_OK);
    const auto text = FEntry->findTableByName(QStringLiteral("T0003"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isTextTable());
    // In a block the table name is built from a number, as "3" became T0003, so a name that is no
    // number is refused as an invalid argument.
    EXPECT_EQ(FExec->createTable(1, QStringLiteral("ABC"), result), E_INVALIDARG);
}

TEST_F(EditExec, PlainTablesInGeoPackagesAndShapefileFolders)
{
    TTestDataBuilder data(FDir->path());
    const QString shp = data.ShapeFolder();
    auto entry = CreateComObjectAs<ITSimpleFeatureEntry>(PROGID_SIMPLEFEATUREENTRY);
    entry->setProvider(PROVIDER_SHP);
    entry->setItemPath(shp);
    entry->connect(1);
    EXPECT_EQ(entry->accessState(), DATAACCESS_READWRITE);
    // From here the server edits the shapefile folder, although the block stays connected. The
    // server follows the kernel's edited database and not the entry present when it was attached.
    FKernel->setEditedDatabase(OleVariant(ComPtr<IUnknown>(static_cast<IUnknown *>(entry.get()))));
    qint32 result = -1;
    ASSERT_EQ(FExec->createTable(2, QStringLiteral("roads"), result), S_OK) << result;
    const auto roads = entry->findTableByName(QStringLiteral("roads"));
    ASSERT_TRUE(roads);
    EXPECT_EQ(roads->geometryType(), GEOMTYPE_LINE);
    EXPECT_EQ(FExec->createTable(2, QStringLiteral("roads"), result), E_FAIL);
    // Outside a block the name is used as given, so one that would lead out of the folder is
    // refused just like a name already taken.
    EXPECT_EQ(FExec->createTable(2, QStringLiteral("../escape"), result), E_FAIL);

    // A line into the new shapefile, undone by the disconnect.
    roads->setFlags(DATAFLAG_1);
    qint64 record = -1;
    ASSERT_EQ(FExec->addLine({{1, 1}, {2, 2}}, record), S_OK);
    EXPECT_TRUE(entry->modified());
    entry->disconnect();
    entry->connect(1);
    auto set = CreateComObjectAs<ITDataSet>(PROGID_DATASET);
    set->open(entry->findTableByName(QStringLiteral("roads")));
    // The line was added and never saved, so the disconnect took it out: the table itself remains,
    // with no rows.
    EXPECT_EQ(set->recordCount(), 0);
    set->close();
    entry->disconnect();

    // A GeoJSON file is read-only: no table, no write.
    auto json = CreateComObjectAs<ITSimpleFeatureEntry>(PROGID_SIMPLEFEATUREENTRY);
    json->setProvider(PROVIDER_OGR);
    json->setItemPath(data.GeoJson());
    json->connect(1);
    EXPECT_EQ(json->accessState(), DATAACCESS_READONLY);
    FKernel->setEditedDatabase(OleVariant(ComPtr<IUnknown>(static_cast<IUnknown *>(json.get()))));
    EXPECT_EQ(FExec->createTable(1, QStringLiteral("more"), result), E_FAIL);
    json->tables()->item(0)->setFlags(DATAFLAG_1);
    EXPECT_EQ(FExec->addPoint(14, 50, record), E_FAIL);
    // The refused point left no entry in the edit journal either, so there is nothing to save or
    // undo on the read-only source.
    EXPECT_EQ(EditJournalCount(json->cacheID(), EDITJOURNAL_EDIT), 0);
    EXPECT_FALSE(json->modified());
    json->disconnect();
}

// A drawing reads a table a row at a time and holds the file between rows: a table made meanwhile waits for the
// reader instead of failing on the locked file, and the reader gets every row.
TEST_F(EditExec, ATableIsMadeWhileAnotherThreadIsPartWayThroughTheGeoPackage)
{
    TTestDataBuilder data(FDir->path());
    const QString gpkg = data.GeoPackage();
    auto entry = CreateComObjectAs<ITSimpleFeatureEntry>(PROGID_SIMPLEFEATUREENTRY);
    entry->setProvider(PROVIDER_OGR);
    entry->setItemPath(gpkg);
    entry->connect(1);
    ASSERT_EQ(entry->accessState(), DATAACCESS_READWRITE);
    FKernel->setEditedDatabase(OleVariant(ComPtr<IUnknown>(static_cast<IUnknown *>(entry.get()))));

    TSourceTable towns;
    towns.Access.OpenPath = towns.Access.DisplayPath = gpkg;
    towns.LayerName = QStringLiteral("towns");
    // Tells the main thread that the reader has fetched its first row and is still in the table.
    // Without it the table might be made before the reader had opened the file, and nothing would
    // be put to the proof.
    std::atomic<bool> partWay{false};
    int rows = 0;
    std::thread reader([&] {
        auto r = MakeCom<TOgrFeatureReader>(towns);
        if (r->next()) {
            ++rows;
            partWay = true;
            // Holds the reader between two rows long enough for createTable to start and run into
            // the open read.
            QThread::msleep(300);
            while (r->next())
                ++rows;
        }
        // Set once more at the end, so that the waiting loop below also finishes when the reader
        // got no first row.
        partWay = true;
    });
    while (!partWay)
        QThread::yieldCurrentThread();
    qint32 result = -1;
    const HRESULT made = FExec->createTable(2, QStringLiteral("tracks"), result);
    // Joined before the first ASSERT: a return with the thread still joinable would end the whole
    // process. The join also makes it valid to read rows, which is a plain int written by the
    // other thread.
    reader.join();
    ASSERT_EQ(made, S_OK) << [&] {
        QString error;
        FExec->lastErrorText(error);
        return error.toStdString();
    }();
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(entry->findTableByName(QStringLiteral("tracks")));
    entry->disconnect();
}

TEST_F(EditExec, NewPointIsWrittenAtTheClickSavedAndUndoneWhenNotSaved)
{
    ASSERT_EQ(Run(QStringLiteral("newPoint")), 0);
    // Drops the calls made while the mode started, so the count of events below covers the click
    // alone.
    FKernel->ClearCalls();
    Click(480, 240);
    // Pixel (480, 240) is the middle of the control, which lies at 2000 + 1270 and 1000 + 635. The
    // row is already in the file here, before any save.
    EXPECT_EQ(BlockGeometries(FBlock, QStringLiteral("B0001")), QStringList{QStringLiteral("POINT (3270 1635)")});
    EXPECT_TRUE(FEntry->flags() & DATAFLAG_MODIFIED);
    EXPECT_TRUE(FEntry->modified());
    // The data tree is told once (event 5: 0, 7) and the windows redraw.
    EXPECT_EQ(FKernel->CallsOf(QStringLiteral("raiseEvent")).filter(QStringLiteral("raiseEvent(5, [0, 7,")).size(), 1)
        << FKernel->Calls.join('\n').toStdString();

    qint32 result = -1;
    ASSERT_EQ(FExec->SaveData(EDITSAVE_SAVE, result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(FEntry->modified());
    EXPECT_EQ(EditJournalCount(FEntry->cacheID(), EDITJOURNAL_EDIT), 0);
    // Nothing more to save.
    EXPECT_EQ(FExec->SaveData(EDITSAVE_SAVE, result), S_OK);

    Click(100, 100);
    EXPECT_EQ(BlockGeometries(FBlock, QStringLiteral("B0001")).size(), 2);
    EXPECT_TRUE(FEntry->modified());
    // Disconnecting without a save undoes only what came after the last save: the second point
    // goes and the saved one at 3270, 1635 stays.
    FEntry->disconnect();
    EXPECT_EQ(BlockGeometries(FBlock, QStringLiteral("B0001")), QStringList{QStringLiteral("POINT (3270 1635)")});
    EXPECT_FALSE(FEntry->modified());
}

// The fixture marks a point and a line table but no area table, so newArea must refuse, put the
// group's name into the message and leave no command active, which shows as a negative index.
TEST_F(EditExec, ModesNeedAnEditedTableOfTheirGroup)
{
    EXPECT_NE(Run(QStringLiteral("newArea")), 0);
    QString text;
    FKernel->lastErrorText(text);
    EXPECT_FALSE(text.isEmpty());
    const ComPtr<IMRLanguageManager> lm = FKernel->languageManager();
    EXPECT_EQ(text, lm->getText(QStringLiteral("msNoEditTable")).replace(QStringLiteral("%s"), lm->getText(QStringLiteral("txAreas"))));
    qint32 active = 0;
    FKernel->activeCommand(active);
    EXPECT_LT(active, 0);
}

TEST_F(EditExec, ValuesThatDoNotFitAreRefusedAndNothingIsWritten)
{
    const auto exec = TMirelEditCore::Of(FKernel.get());
    qint64 record = -1;
    // "NAME" holds 20 characters.
    try {
        // Thirty characters for a column of twenty: the value is refused with an error naming the
        // column, not cut to fit.
        EditInsertFeature(FEntry.get(), EDITJOURNAL_EDIT, QStringLiteral("B0001"), QStringLiteral("POINT (1 2)"),
                          {{QStringLiteral("NAME"), QString(30, QLatin1Char('x'))}});
        FAIL() << "no error";
    } catch (const ESourceError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NAME"))) << e.Message().toStdString();
    }
    EXPECT_THROW(EditInsertFeature(FEntry.get(), EDITJOURNAL_EDIT, QStringLiteral("B0001"), QStringLiteral("POINT (1 2)"),
                                   {{QStringLiteral("_COLOR"), QStringLiteral("red")}}),
                 ESourceError);
    EXPECT_THROW(EditInsertFeature(FEntry.get(), EDITJOURNAL_EDIT, QStringLiteral("B0001"),
                                   QStringLiteral("LINESTRING (1 2, 3 4)"), {}),
                 ESourceError);
    // An empty list also proves that the table could be read, since a missing one would give a
    // bracketed entry. Together with the empty journal it shows that the values are checked before
    // anything is written.
    EXPECT_TRUE(BlockGeometries(FBlock, QStringLiteral("B0001")).isEmpty());
    EXPECT_EQ(EditJournalCount(FEntry->cacheID(), EDITJOURNAL_EDIT), 0);
    EXPECT_FALSE(FEntry->modified());
    (void)exec;
    (void)record;
}

TEST_F(EditExec, SnapCatchesALineEndWithinTheSquare)
{
    // Lines ending 2 and 5 pixels right of the clicks.
    const QPointF near = MapOf(482, 240), far = MapOf(205, 100);
    // Seventeen significant digits carry a double through text without loss, so a snapped point
    // can be compared directly with the line end. The other end of each line lies 100 map units
    // away both ways, about 38 pixels, out of reach of the clicks.
    WriteBlockFeatures(FBlock, QStringLiteral("L0001"),
                       {{QStringLiteral("LINESTRING (%1 %2, %3 %4)").arg(near.x(), 0, 'g', 17).arg(near.y(), 0, 'g', 17)
                             .arg(near.x() + 100, 0, 'g', 17).arg(near.y() + 100, 0, 'g', 17), {}},
                        {QStringLiteral("LINESTRING (%1 %2, %3 %4)").arg(far.x(), 0, 'g', 17).arg(far.y(), 0, 'g', 17)
                             .arg(far.x() + 100, 0, 'g', 17).arg(far.y() + 100, 0, 'g', 17), {}}});
    Show(QStringLiteral("L0001"));
    FClient->Snap = SnapRecord(6, 0x01, 0, true);
    ASSERT_EQ(Run(QStringLiteral("saveSnapParams")), 0);
    // A record shorter than 36 bytes keeps the one before.
    FClient->Snap = SnapRecord(60, 0x08, 0, false, 32);
    ASSERT_EQ(Run(QStringLiteral("saveSnapParams")), 0);
    // The short record asked for 60 and the command still answered 0, so the old value 6 shows
    // that the record was passed over as a whole.
    EXPECT_EQ(TMirelEditCore::Of(FKernel.get())->SnapParams().Distance, 6);

    ASSERT_EQ(Run(QStringLiteral("newPoint")), 0);
    Click(480, 240);
    Click(200, 100);
    const QPointF clicked = MapOf(200, 100);
    const QStringList points = BlockGeometries(FBlock, QStringLiteral("B0001"));
    ASSERT_EQ(points.size(), 2);
    // A distance of 6 catches the end 2 pixels away but not the one 5 pixels away, which fits a
    // square 6 pixels wide centred on the click, reaching 3 each way. The second point therefore
    // stays exactly where it was clicked.
    EXPECT_EQ(PointOf(points.at(0)), near);
    EXPECT_EQ(PointOf(points.at(1)), clicked);
}

TEST_F(EditExec, NewLineFollowsTheLineRules)
{
    ASSERT_EQ(Run(QStringLiteral("newLine")), 0);
    // Three clicks and Enter: three vertices; the rubber band follows in the objects' colour.
    Click(100, 100);
    Click(200, 100);
    Click(300, 200);
    EXPECT_FALSE(FControl->Overlay.isEmpty());
    EXPECT_EQ(FControl->OverlayColor, 0x008000);
    Key(13);
    QStringList lines = BlockGeometries(FBlock, QStringLiteral("L0001"));
    ASSERT_EQ(lines.size(), 1);
    // A WKT line has one comma fewer than it has vertices, so two commas stand for three vertices.
    // The later counts in these tests work the same way.
    EXPECT_EQ(lines.at(0).count(','), 2) << lines.at(0).toStdString();
    EXPECT_TRUE(FControl->Overlay.isEmpty());

    // Esc: nothing; Backspace drops the last vertex.
    Click(100, 100);
    Click(200, 100);
    Key(27);
    Click(100, 100);
    Click(200, 100);
    Click(250, 100);
    Key(8);
    EXPECT_EQ(TMirelEditCore::Of(FKernel.get())->Vertices().size(), 2);
    Key(27);
    EXPECT_EQ(BlockGeometries(FBlock, QStringLiteral("L0001")).size(), 1);

    // Shorter than the minimum length: nothing, and the message.
    FClient->Line = LineRecord(0, 0, 1000, 128);
    ASSERT_EQ(Run(QStringLiteral("saveCreateLineParams")), 0);
    ASSERT_EQ(Run(QStringLiteral("newLine")), 0);
    {
        // The script must exist before the key that raises the message, since a modal box would
        // otherwise wait for a user. The two clicks are 10 pixels apart, about 26 map units, far
        // below the minimum of 1000.
        ModalScript script;
        Click(100, 100);
        Click(110, 100);
        Key(13);
        ASSERT_EQ(script.messages().size(), 1);
        // Only the part of the message before its placeholder is compared, as what replaces the
        // placeholder depends on the line.
        EXPECT_TRUE(script.messages().at(0).Text.startsWith(
            FKernel->languageManager()->getText(QStringLiteral("msEditLineTooShort")).section(QStringLiteral("%s"), 0, 0)));
    }
    EXPECT_EQ(BlockGeometries(FBlock, QStringLiteral("B0001")).size(), 0);
    EXPECT_EQ(BlockGeometries(FBlock, QStringLiteral("L0001")).size(), 1);

    // At most two vertices: the line ends at the second click.
    FClient->Line = LineRecord(0, 0, 0, 2);
    ASSERT_EQ(Run(QStringLiteral("saveCreateLineParams")), 0);
    ASSERT_EQ(Run(QStringLiteral("newLine")), 0);
    Click(100, 100);
    Click(400, 300);
    lines = BlockGeometries(FBlock, QStringLiteral("L0001"));
    // No Enter was sent: reaching the limit of two vertices finished and wrote the line at the
    // second click.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(1).count(','), 1);

    // The generalisation limit drops a vertex too near the previous one; the connection limit moves an end onto
    // another line's end.
    FClient->Line = LineRecord(5 * kUnit, 4 * kUnit, 0, 128);
    ASSERT_EQ(Run(QStringLiteral("saveCreateLineParams")), 0);
    ASSERT_EQ(Run(QStringLiteral("newLine")), 0);
    // The limits are 5 and 4 pixels in map units. The vertex at 602 is 2 pixels from 600 and is
    // dropped; 700 is 100 pixels on and stays. The last click is about 2.2 pixels from (400, 300),
    // so it moves onto that end. Three vertices remain.
    Click(600, 100);
    Click(602, 100); // dropped
    Click(700, 100);
    Click(402, 301); // ends near (400, 300), the end of the line before
    Key(13);
    lines = BlockGeometries(FBlock, QStringLiteral("L0001"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(2).count(','), 2) << lines.at(2).toStdString();
    EXPECT_EQ(LastPointOf(lines.at(2)), MapOf(400, 300)) << lines.at(2).toStdString();
}

TEST_F(EditExec, ConstantLengthAndPointAngleFromTheEditParameters)
{
    const ComPtr<IPropCon> pc = FKernel->propertyContainer();
    qint32 key = 0;
    ASSERT_EQ(pc->openKey(QStringLiteral("EditSettings\\EditLine\\ConstLength"), true, key), PC_OK);
    pc->writeDouble(key, QStringLiteral("Length"), 100, {});
    pc->writeInteger(key, QStringLiteral("Set"), 1, {});
    pc->releaseKey(key);
    ASSERT_EQ(pc->openKey(QStringLiteral("EditSettings\\NewPoints"), true, key), PC_OK);
    pc->writeDouble(key, QStringLiteral("AnglePoint"), 0.5, {});
    pc->releaseKey(key);
    CreateBlockTable(FBlock, QLatin1Char('B'), 2, {{QStringLiteral("_ANGLE"), DBTYPE_R8, 0}});
    // Connecting again brings in the new table. L0001 is not marked a second time, yet newLine
    // works below, so the marks of known tables outlive this call.
    FEntry->connect(1);
    // B0001 loses its mark so that B0002, which has the angle column, is the one point table that
    // new points can go to.
    FEntry->findTableByName(QStringLiteral("B0001"))->setFlags(0);
    MarkEdited(QStringLiteral("B0002"));
    ASSERT_EQ(Run(QStringLiteral("writeEditParams")), 0);

    ASSERT_EQ(Run(QStringLiteral("newLine")), 0);
    Click(100, 100);
    Click(400, 100); // 300 pixels right: put 100 map units from the first vertex
    Key(13);
    const QPointF a = MapOf(100, 100);
    const QStringList lines = BlockGeometries(FBlock, QStringLiteral("L0001"));
    ASSERT_EQ(lines.size(), 1);
    const QPointF last = LastPointOf(lines.at(0));
    // The click lies 300 pixels or 793.75 map units to the right. Only its direction is used: the
    // vertex is put 100 units along it, so y stays that of the first click.
    EXPECT_NEAR(last.x(), a.x() + 100, 1e-9) << lines.at(0).toStdString();
    EXPECT_NEAR(last.y(), a.y(), 1e-9);

    qint64 record = -1;
    ASSERT_EQ(FExec->addPoint(5, 5, record), S_OK);
    auto set = CreateComObjectAs<ITDataSet>(PROGID_DATASET);
    FEntry->connect(1);
    set->open(FEntry->findTableByName(QStringLiteral("B0002")));
    ASSERT_TRUE(set->first());
    EXPECT_DOUBLE_EQ(set->asDouble(QStringLiteral("_ANGLE")), 0.5);
}

TEST_F(EditExec, NewTextAsksForTheTextAndFillsTheTextColumns)
{
    CreateBlockTable(FBlock, QLatin1Char('T'), 1, {});
    FEntry->connect(1);
    MarkEdited(QStringLiteral("T0001"));
    ASSERT_EQ(Run(QStringLiteral("newText")), 0);
    {
        // Runs when the dialog opens, inside the click below, which does not return until the
        // dialog is closed. Each script lives in its own block, so the first is gone before the
        // one that cancels is set up.
        ModalScript script([](QDialog &form) {
            setText(form, QStringLiteral("eText"), QStringLiteral("Praha"));
            click(form, QStringLiteral("btOK"));
        });
        Click(480, 240);
    }
    FEntry->connect(1);
    auto set = CreateComObjectAs<ITDataSet>(PROGID_DATASET);
    set->open(FEntry->findTableByName(QStringLiteral("T0001")));
    ASSERT_EQ(set->recordCount(), 1);
    ASSERT_TRUE(set->first());
    EXPECT_EQ(set->asText(QStringLiteral("_TEXT")), QStringLiteral("Praha"));
    // The table was created with no columns listed, so _TEXT, _TXTSTYLE and _JUST come with its
    // kind, and the style and justification are filled without being asked for in the dialog.
    EXPECT_EQ(set->asInteger(QStringLiteral("_TXTSTYLE")), 1);
    EXPECT_EQ(set->asInteger(QStringLiteral("_JUST")), 0);
    set->close();
    // Cancelled: nothing.
    {
        ModalScript script([](QDialog &form) { click(form, QStringLiteral("btCancel")); });
        Click(100, 100);
    }
    EXPECT_EQ(BlockGeometries(FBlock, QStringLiteral("T0001")).size(), 1);
}

TEST_F(EditExec, SelectionByFilterWalkAndRectangle)
{
    CreateBlockTable(FBlock, QLatin1Char('P'), 7,
                     {{QStringLiteral("KATUZ"), DBTYPE_NUMERIC, 0}, {QStringLiteral("PARC_C"), DBTYPE_STR, 20}});
    QList<TBlockFeature> parcels;
    const QList<std::pair<int, QString>> rows = {{123, QStringLiteral("45/6")}, {123, QStringLiteral("45/7")},
                                                 {124, QStringLiteral("45/6")}};
    int i = 0;
    for (const auto &[katuz, parc] : rows) {
        // Parcels 40 wide with gaps of 10: x runs 3000 to 3040, 3050 to 3090 and 3100 to 3140. The
        // rectangles below are chosen against these ranges.
        const double x = 3000 + 50 * i++;
        parcels << TBlockFeature{QStringLiteral("POLYGON ((%1 1500, %2 1500, %2 1540, %1 1540, %1 1500))").arg(x).arg(x + 40),
                                 {{QStringLiteral("KATUZ"), katuz}, {QStringLiteral("PARC_C"), parc}}};
    }
    WriteBlockFeatures(FBlock, QStringLiteral("P0007"), parcels);
    FEntry->connect(1);
    const auto table = FEntry->findTableByName(QStringLiteral("P0007"));
    ASSERT_TRUE(table);
    Show(QStringLiteral("P0007"));

    qint32 count = -1;
    ASSERT_EQ(FExec->clearSelection(), S_OK);
    // Of the three rows only the first satisfies both conditions: the second has another parcel
    // number and the third another KATUZ.
    ASSERT_EQ(FExec->selectByFilter(QStringLiteral("(@KATUZ = 123) and (@PARC_C = '45/6' )"), 1, 0, 0, 0,
                                    table->tableID(), count),
              S_OK);
    EXPECT_EQ(count, 1);
    bool found = false;
    ASSERT_EQ(FExec->selectionFirst(found), S_OK);
    ASSERT_TRUE(found);
    qint32 tableId = 0;
    FExec->selectionTableId(tableId);
    EXPECT_EQ(tableId, table->tableID());
    QStringList names;
    QList<OleVariant> values;
    QList<qint32> types;
    FExec->selectionNames(names);
    FExec->selectionValues(values);
    FExec->selectionTypes(types);
    // Names, values and types of the current record are parallel lists, so an index found by name
    // is valid in the other two only if all three are of equal length.
    ASSERT_EQ(names.size(), values.size());
    ASSERT_EQ(names.size(), types.size());
    const qint32 k = qint32(names.indexOf(QStringLiteral("KATUZ"))), p = qint32(names.indexOf(QStringLiteral("PARC_C")));
    ASSERT_GE(k, 0);
    ASSERT_GE(p, 0);
    EXPECT_EQ(values.at(k).AsDouble(), 123);
    EXPECT_EQ(values.at(p).AsString(), QStringLiteral("45/6"));
    EXPECT_EQ(types.at(p), DBTYPE_STR);
    FExec->selectionNext(found);
    EXPECT_FALSE(found);

    // A filter that does not parse is an error, never a query.
    EXPECT_EQ(FExec->selectByFilter(QStringLiteral("1; DROP TABLE P0007"), 1, 0, 0, 0, table->tableID(), count),
              E_INVALIDARG);

    // Rectangles: nothing there; the second parcel wholly inside; the edited database only.
    OleVariant rect = OleVariant::CreateArray(0, 3, VT_R8);
    // The order is lowest x, lowest y, highest x, highest y. The one array is refilled for each
    // selection.
    const auto setRect = [&](double a, double b, double c, double d) {
        rect.PutElement(0, OleVariant(a));
        rect.PutElement(1, OleVariant(b));
        rect.PutElement(2, OleVariant(c));
        rect.PutElement(3, OleVariant(d));
    };
    setRect(0, 0, 10, 10);
    EXPECT_EQ(FExec->selectByRect(rect, 0, 0, 1, 1), MREDIT_E_NOTHINGSELECTED);
    FExec->clearSelection();
    // From 3045 to 3095 the rectangle holds the second parcel whole and falls into the gaps on
    // both sides, so it touches neither neighbour.
    setRect(3045, 1490, 3095, 1550);
    ASSERT_EQ(FExec->selectByRect(rect, 1, 1, 1, 1), S_OK);
    FExec->selectionCount(count);
    EXPECT_EQ(count, 1);
    // Now starting at 3030, it cuts the first parcel, which ends at 3040, and still holds the
    // second. With the arguments at 0 the cut parcel counts as well. The second was selected
    // already and is not counted twice, so the answer is 2.
    setRect(3030, 1490, 3095, 1550);
    ASSERT_EQ(FExec->selectByRect(rect, 0, 0, 1, 1), S_OK);
    FExec->selectionCount(count);
    EXPECT_EQ(count, 2);

    // Shown in the active window: highlighted, and zoomed to.
    ASSERT_EQ(FExec->showSelection(EDITSHOW_HIGHLIGHTALL, 0), S_OK);
    EXPECT_EQ(FControl->Selected.value(table->tableID()).size(), 2);
    ASSERT_EQ(FExec->showSelection(EDITSHOW_ZOOM, 10), S_OK);
    // The zoomed view has to cover both selected parcels, from 3000 to 3090; how much room is left
    // round them is not fixed here.
    EXPECT_LE(FControl->HMin, 3000);
    EXPECT_GE(FControl->HMin + FControl->HSize, 3090);
}

TEST_F(EditExec, RectangleToolHandsItsResultToTheSink)
{
    // Keeps each call's result and rectangle at the same index, so a test can match them. The
    // result is 1 for a rectangle drawn and 0 for a drag given up with Esc.
    struct TSink : TComObject, IMirelEditRectSink {
        QList<qint32> Results;
        QList<OleVariant> Rects;
        void endRectangleSelect(qint32 result, const OleVariant &rect) override
        {
            Results << result;
            Rects << rect;
        }
    };
    auto sink = MakeCom<TSink>();
    FExec->setRectangleSink(ComPtr<IMirelEditRectSink>(sink));
    ASSERT_EQ(Run(QStringLiteral("vyberParcelObdelnikem")), 0);
    qint32 cont = 1;
    FKernel->onMouseDown(OleVariant::FromI4(kWindow), 0, 0, 100, 100, cont);
    FKernel->onMouseUp(OleVariant::FromI4(kWindow), 0, 0, 200, 50, cont);
    ASSERT_EQ(sink->Results, QList<qint32>{1});
    const QPointF a = MapOf(100, 100), b = MapOf(200, 50);
    // The drag goes right and up on the screen, so the press gives the lowest x and the release at
    // pixel row 50 gives the highest y, elements 0 and 3 of the rectangle.
    EXPECT_DOUBLE_EQ(sink->Rects.at(0).GetElement(0).AsDouble(), a.x());
    EXPECT_DOUBLE_EQ(sink->Rects.at(0).GetElement(3).AsDouble(), b.y());
    ASSERT_EQ(Run(QStringLiteral("vyberParcelObdelnikem")), 0);
    Key(27);
    EXPECT_EQ(sink->Results, (QList<qint32>{1, 0}));
}

TEST_F(EditExec, AnnotationEditorWritesIntoTheEditedLayerAndSaves)
{
    CreateBlockTable(FBlock, QLatin1Char('A'), 1, {});
    FEntry->connect(1);
    const auto owner = FEntry.query<ITAnnotationOwner>();
    ASSERT_TRUE(owner && owner->annotationDatabase());
    const auto layer = owner->annotationDatabase()->layer(0);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->name(), QStringLiteral("A0001"));
    layer->setFlags(DATAFLAG_1);
    // Counts through a connection of its own, closed again before returning, so the number is what
    // the file holds and not what the edited entry remembers.
    const auto count = [&] {
        auto e = Connect(FBlock);
        const auto anot = e.query<ITAnnotationOwner>()->annotationDatabase();
        const qint32 n = anot->dataSource().query<IMRAnnotationCount>()->objectCount(anot->layer(0)->layerID());
        e->disconnect();
        return n;
    };
    const qint32 before = count();

    const auto anot = CoMirelAnotEdit::Create();
    qint64 record = -1;
    EXPECT_EQ(anot->addAnnotation(1, 2, QStringLiteral("x"), 0, 2, record), E_UNEXPECTED);
    ASSERT_EQ(anot->init(ComPtr<IMirelKernel>(FKernel)), S_OK);
    ASSERT_EQ(anot->addAnnotation(3000, 1500, QStringLiteral("Vltava"), 0.3, 2.5, record), S_OK);
    EXPECT_TRUE(FEntry->modified());
    ASSERT_EQ(anot->anotESaveData(1, 0, 0, 0), S_OK);
    EXPECT_FALSE(FEntry->modified());
    FEntry->disconnect();
    // The edited entry was disconnected first. As that undoes unsaved edits, one more object
    // proves that the save made the annotation permanent.
    EXPECT_EQ(count(), before + 1);
}

TEST_F(EditExec, UserChoosesAmongSnapCandidatesWithTabAndNewDataTakesZ)
{
    // Two line ends near the pixel (300, 300): one pixel right and two pixels left.
    const QPointF a = MapOf(301, 300), b = MapOf(298, 300);
    const auto line = [](const QPointF &p, double dx) {
        return TBlockFeature{QStringLiteral("LINESTRING (%1 %2, %3 %4)")
                                 .arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17)
                                 .arg(p.x() + dx, 0, 'g', 17).arg(p.y() + 300, 0, 'g', 17),
                             {}};
    };
    // Both ends lie within reach of a click at (300, 300) for the distance of 8 set below: a is 1
    // pixel off and b 2 pixels. The far ends are 200 units aside and 300 up, well outside.
    WriteBlockFeatures(FBlock, QStringLiteral("L0001"), {line(a, 200), line(b, -200)});
    Show(QStringLiteral("L0001"));
    FClient->Snap = SnapRecord(8, 0x01, 4, true);
    ASSERT_EQ(Run(QStringLiteral("saveSnapParams")), 0);
    FKernel->cache()->setData3D(1, 1);
    ASSERT_EQ(Run(QStringLiteral("newPoint")), 0);
    qint32 cont = 1;
    // The pointer has to be over the spot first, so that there are candidates for Tab to step
    // through; the first is the nearest, a.
    FKernel->onMouseMove(OleVariant::FromI4(kWindow), 0, 0, 300, 300, cont);
    Key(9); // Tab: the second candidate
    Click(300, 300);
    Click(300, 300); // the choice starts at the nearest again
    const QStringList points = BlockGeometries(FBlock, QStringLiteral("B0001"));
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(PointOf(points.at(0)), b) << points.at(0).toStdString();
    EXPECT_EQ(PointOf(points.at(1)), a) << points.at(1).toStdString();
    // The text after the bracket splits into x, y and z. The third number comes from the 3D
    // setting made on the cache above; PointOf ignores it in the checks before.
    EXPECT_EQ(points.at(0).section(QLatin1Char('('), 1).split(QLatin1Char(' ')).size(), 3) << points.at(0).toStdString();
}

TEST_F(EditExec, PointAngleFollowsTheNearestLine)
{
    WriteBlockFeatures(FBlock, QStringLiteral("L0001"), {{QStringLiteral("LINESTRING (0 0, 100 0)"), {}}});
    CreateBlockTable(FBlock, QLatin1Char('B'), 2, {{QStringLiteral("_ANGLE"), DBTYPE_R8, 0}});
    FEntry->connect(1);
    FEntry->findTableByName(QStringLiteral("B0001"))->setFlags(0);
    MarkEdited(QStringLiteral("B0002"));
    ASSERT_NO_FATAL_FAILURE(AngleNewPointsByLine());
    qint64 record = -1;
    // The line runs along the x axis, 10 units below the point, and the angle expected is a
    // quarter turn, about 1.5708. L0001 is not shown on the map here, so being an edited table is
    // enough for it to be searched.
    ASSERT_EQ(FExec->addPoint(50, 10, record), S_OK);
    FEntry->connect(1);
    auto set = CreateComObjectAs<ITDataSet>(PROGID_DATASET);
    set->open(FEntry->findTableByName(QStringLiteral("B0002")));
    ASSERT_TRUE(set->first());
    EXPECT_NEAR(set->asDouble(QStringLiteral("_ANGLE")), M_PI / 2, 1e-9);
}

TEST_F(EditExec, NewAreaClosesItsRingAndEscWithoutVerticesEndsTheMode)
{
    CreateBlockTable(FBlock, QLatin1Char('P'), 1, {});
    FEntry->connect(1);
    MarkEdited(QStringLiteral("P0001"));
    ASSERT_EQ(Run(QStringLiteral("newArea")), 0);
    Click(100, 100);
    Click(200, 100);
    qint32 cont = 1;
    FKernel->onDblClick(OleVariant::FromI4(kWindow), 0, 0, 200, 100, cont); // two vertices: no area yet
    Click(200, 200);
    FKernel->onDblClick(OleVariant::FromI4(kWindow), 0, 0, 200, 200, cont);
    const QStringList areas = BlockGeometries(FBlock, QStringLiteral("P0001"));
    ASSERT_EQ(areas.size(), 1);
    // Both double clicks fall on the vertex placed just before them and add none of their own;
    // otherwise the ring would have more than these four points.
    EXPECT_EQ(areas.at(0).count(','), 3) << areas.at(0).toStdString(); // three vertices and the closing one
    qint32 active = -1;
    FKernel->activeCommand(active);
    // Finishing an area leaves the mode on, ready for the next one. With no vertices collected,
    // Esc then has nothing to drop and ends the mode itself.
    EXPECT_GE(active, 0);
    Key(27);
    FKernel->activeCommand(active);
    EXPECT_LT(active, 0);
}

TEST_F(EditExec, EditsThatReadATableThatCannotBeReadOnFailAndWriteNothing)
{
    // The edited line table spans many pages, one of them damaged part-way through it; the points take an angle.
    const QString gpkg = BlockGeoPackagePath(FBlock);
    DamagedData::AppendRows(gpkg, QStringLiteral("L0001"), QStringLiteral("NAME"), 2000);
    // The damage lies near row 1000 of 2000, so a scan begins well and fails midway. An edit that
    // took the rows read so far for the whole table would seem to succeed, and that must not
    // happen.
    ASSERT_TRUE(DamagedData::DamageRowPage(gpkg, 1000));
    ForgetOpenSources(gpkg);
    CreateBlockTable(FBlock, QLatin1Char('B'), 2, {{QStringLiteral("_ANGLE"), DBTYPE_R8, 0}});
    WriteBlockFeatures(FBlock, QStringLiteral("B0002"),
                       {{QStringLiteral("POINT (10 10)"), {{QStringLiteral("_ANGLE"), 0.5}}}});
    FEntry->connect(1);
    FEntry->findTableByName(QStringLiteral("B0001"))->setFlags(0);
    MarkEdited(QStringLiteral("B0002"));
    const auto lines = FEntry->findTableByName(QStringLiteral("L0001"));
    ASSERT_TRUE(lines);
    Show(QStringLiteral("L0001"));
    ASSERT_NO_FATAL_FAILURE(AngleNewPointsByLine());
    // A selection made before stays as it was.
    qint32 count = 0;
    ASSERT_EQ(FExec->selectByFilter(QStringLiteral("@_ANGLE > 0"), 1, 0, 0, 0,
                                    FEntry->findTableByName(QStringLiteral("B0002"))->tableID(), count),
              S_OK);
    ASSERT_EQ(count, 1);
    // The whole file as bytes, taken after all preparation. Comparing against it after each edit
    // shows that not even a partial or reverted write took place.
    const QByteArray before = [&] {
        QFile f(gpkg);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // Each answers the table's failure, by its result or (a click) by its message.
    const auto byResult = [this](HRESULT hr) {
        EXPECT_TRUE(FAILED(hr));
        QString error;
        FExec->lastErrorText(error);
        return error;
    };
    const struct {
        const char *Edit;
        std::function<QString()> Run;
    } edits[] = {
        {"a point at the angle of the nearest line",
         [&] {
             qint64 record = -1;
             return byResult(FExec->addPoint(50, 10, record));
         }},
        {"a selection by a filter",
         [&] {
             qint32 n = 0;
             return byResult(FExec->selectByFilter(QStringLiteral("@NAME = 'x'"), 1, 0, 0, 0, lines->tableID(), n));
         }},
        {"a selection by a rectangle",
         [&] {
             OleVariant rect = OleVariant::CreateArray(0, 3, VT_R8);
             for (const auto &[i, v] : {std::pair{0, 599000.0}, {1, 1099000.0}, {2, 601000.0}, {3, 1101000.0}})
                 rect.PutElement(i, OleVariant(v));
             return byResult(FExec->selectByRect(rect, 0, 0, 0, 0));
         }},
        {"a line whose ends join the ends of the lines",
         [&] {
             // The connection limit of 4 pixels is what makes finishing this line read the ends of
             // the other lines, and so run into the damaged page. The generalisation and minimum
             // limits are 0 and play no part.
             FClient->Line = LineRecord(0, 4 * kUnit, 0, 128);
             EXPECT_EQ(Run(QStringLiteral("saveCreateLineParams")), 0);
             EXPECT_EQ(Run(QStringLiteral("newLine")), 0);
             ModalScript script;
             Click(100, 100);
             Click(200, 100);
             Key(13);
             // The line is not written, and waits to be finished again.
             EXPECT_EQ(TMirelEditCore::Of(FKernel.get())->Vertices().size(), 2);
             // The first Esc drops the two vertices that were kept, the second ends the mode, so
             // the next step starts clean.
             Key(27);
             Key(27);
             return script.messages().size() == 1 ? script.messages().at(0).Text : QStringLiteral("no message");
         }},
    };
    for (const auto &edit : edits) {
        SCOPED_TRACE(edit.Edit);
        const QString error = edit.Run();
        // The message must name the table and carry SQLite's own wording for a damaged database,
        // so the user learns which table failed and why.
        EXPECT_TRUE(error.contains(QLatin1String("\"L0001\""))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String("malformed"))) << error.toStdString();
        qint32 selected = -1;
        FExec->selectionCount(selected);
        EXPECT_EQ(selected, count);
        QFile f(gpkg);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == before);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Another program reading the file being edited

namespace {

// The points of a GeoPackage's table "points" as another program reads them (opening the file for update, as
// general-purpose tools do); -1 when it cannot be read.
int OtherReadersPointCount(const QString &gpkg, bool update = true)
{
    InitGdal();
    // Opening for update matters here: it is how other tools may touch the file while the editor
    // has it open, and a plain read would be a milder trial.
    GDALDataset *ds = GDALDataset::FromHandle(GDALOpenEx(gpkg.toUtf8().constData(),
                                                         GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY),
                                                         nullptr, nullptr, nullptr));
    if (!ds) return -1;
    int count = -1;
    if (OGRLayer *l = ds->GetLayerByName("points")) {
        count = 0;
        l->ResetReading();
        while (OGRFeature *f = l->GetNextFeature()) {
            ++count;
            OGRFeature::DestroyFeature(f);
        }
    }
    GDALClose(GDALDataset::ToHandle(ds));
    return count;
}

// Waits until the child has printed the line.
bool EditChildSaid(QProcess &child, const QByteArray &line, QByteArray &seen)
{
    // Waits at most 600 times 100 ms, about a minute, and stops early when the child has ended.
    // The line break is part of the search, so half a line doesn't count, and seen keeps all
    // output, so text that arrives early is there for the next call.
    for (int i = 0; i < 600 && !seen.contains(line + '\n'); ++i) {
        child.waitForReadyRead(100);
        seen += child.readAll();
        if (child.state() == QProcess::NotRunning) break;
    }
    seen += child.readAll();
    return seen.contains(line + '\n');
}

} // namespace

// The editing program: a point written into the GeoPackage as the editing server writes it, the file opened and
// closed by a reader of this program as drawing does, "one"; after a line on its input a second point, "two"; then
// it waits to be killed.
MIREL_CHILD_ROUTINE(edit_gpkg_while_others_read)
{
    const QString gpkg = args.value(0);
    auto entry = CreateComObjectAs<ITSimpleFeatureEntry>(PROGID_SIMPLEFEATUREENTRY);
    entry->setProvider(PROVIDER_OGR);
    entry->setItemPath(gpkg);
    entry->setName(QStringLiteral("edit"));
    entry->connect(1);
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    const QByteArray said[] = {"one\n", "two\n"};
    for (int i = 0; i < 2; ++i) {
        // The second edit waits for a line from the parent, which reads the file in between. The
        // other program's open and close thus falls between two edits.
        if (i == 1) in.readLine();
        EditInsertFeature(entry.get(), EDITJOURNAL_EDIT, QStringLiteral("points"),
                          QStringLiteral("POINT (%1 %1)").arg(10 * (i + 1)), {});
        // This program's own reader reads the table as drawing does.
        const auto source = entry->dataSource().query<IMRFeatureSource>();
        const auto table = entry->findTableByName(QStringLiteral("points"));
        // A return here ends the child without its line being printed, so the parent's wait stops
        // and the test fails at once. Code 2 means no source or table, 3 a wrong number of rows.
        if (!source || !table) return 2;
        const ComPtr<IMRFeatureReader> reader = source->openReader(table->tableID());
        int read = 0;
        reader->clearSpatialFilter();
        while (reader->next()) ++read;
        // After the first round one point must be read and after the second two, so the editor's
        // own reader sees each edit straight away.
        if (read != i + 1) return 3;
        fputs(said[i].constData(), stdout);
        // Output to a pipe is buffered, so without the flush the line would stay in the child
        // while the parent waits for it.
        fflush(stdout);
    }
    // Waits to be killed with both edits neither saved nor disconnected, the state the parent's
    // last check is about.
    in.readLine();
    return 0;
}

TEST(EditedFileAndOtherPrograms, AnotherProgramsReadCostsNoEditAndSeesEachAtOnce)
{
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/others-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString gpkg = dir.filePath(QStringLiteral("edit.gpkg"));
    {
        InitGdal();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
        GDALDataset *ds = driver->Create(gpkg.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
        ASSERT_NE(ds, nullptr);
        ds->CreateLayer("points", nullptr, wkbPoint, nullptr);
        // The file is finished and closed before the child starts, so the editor finds the empty
        // points table complete.
        GDALClose(ds);
    }
    const std::unique_ptr<QProcess> child = StartChildProcess(QStringLiteral("edit_gpkg_while_others_read"), {gpkg});
    QByteArray seen;
    ASSERT_TRUE(EditChildSaid(*child, "one", seen)) << seen.toStdString();
    // This process is the other program: it reads the file and lets go of it.
    EXPECT_EQ(OtherReadersPointCount(gpkg), 1);
    child->write("go\n");
    ASSERT_TRUE(EditChildSaid(*child, "two", seen)) << seen.toStdString();
    EXPECT_EQ(OtherReadersPointCount(gpkg), 2) << "the second edit is seen before the editor ends";
    child->kill();
    // Waits for the process to be gone, so that its hold on the file has ended before the last
    // count. The killed editor had no chance to tidy up, so both points must already have been in
    // the file or its side files.
    child->waitForFinished(30000);
    EXPECT_EQ(OtherReadersPointCount(gpkg), 2) << "both edits outlive the killed editor";
}
