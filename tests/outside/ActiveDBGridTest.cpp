#include "outside/uMRActiveDBGrid.h"
#include "outside/uMRCoClasses.h"
#include "outside/uOgrSource.h"
#include "support/ModalScript.h"
#include "support/RecordingMapControl.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "support/ViewEntryDoubles.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace {

// "parcels" (points; NAME text, NUM integer, FIDs from 1) with n rows and "owners" (no geometry; NUM, OWNER) with
// two owners of parcel 2 and one of parcel 3.
QString WriteGeoPackage(const QString &path, int n)
{
    InitGdal();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRSpatialReference srs;
    srs.importFromEPSG(4326);
    OGRLayer *parcels = ds->CreateLayer("parcels", &srs, wkbPoint, nullptr);
    OGRFieldDefn name("NAME", OFTString);
    OGRFieldDefn num("NUM", OFTInteger);
    parcels->CreateField(&name);
    parcels->CreateField(&num);
    ds->StartTransaction();
    for (int i = 1; i <= n; ++i) {
        OGRFeature *f = OGRFeature::CreateFeature(parcels->GetLayerDefn());
        f->SetField("NAME", QStringLiteral("P%1").arg(i).toUtf8().constData());
        f->SetField("NUM", i);
        OGRPoint p(14.0 + i * 1e-5, 50.0);
        f->SetGeometry(&p);
        EXPECT_EQ(parcels->CreateFeature(f), OGRERR_NONE);
        OGRFeature::DestroyFeature(f);
    }
    ds->CommitTransaction();
    OGRLayer *owners = ds->CreateLayer("owners", nullptr, wkbNone, nullptr);
    OGRFieldDefn owner("OWNER", OFTString);
    owners->CreateField(&num);
    owners->CreateField(&owner);
    for (const auto &[parcel, who] : {std::pair{2, "Novak"}, {2, "Svoboda"}, {3, "Dvorak"}}) {
        OGRFeature *f = OGRFeature::CreateFeature(owners->GetLayerDefn());
        f->SetField("NUM", parcel);
        f->SetField("OWNER", who);
        EXPECT_EQ(owners->CreateFeature(f), OGRERR_NONE);
        OGRFeature::DestroyFeature(f);
    }
    GDALClose(ds);
    return path;
}

class ActiveDBGrid : public testing::Test {
protected:
    void SetUp() override
    {
        FDir = std::make_unique<QTemporaryDir>(TestTempFolder() + QStringLiteral("/grid-XXXXXX"));
        ASSERT_TRUE(FDir->isValid());
    }
    ComPtr<ITSimpleFeatureEntry> OpenGeoPackage(int rows)
    {
        ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
        e->setProvider(PROVIDER_OGR);
        e->setItemPath(WriteGeoPackage(FDir->filePath(QStringLiteral("g.gpkg")), rows));
        e->setName(QStringLiteral("g"));
        e->connect(1);
        return e;
    }
    static QString Text(TMRActiveDBGrid &grid, int row, const QString &column)
    {
        const int c = grid.Model()->Cursor()->FieldIndex(column);
        return grid.model()->data(grid.model()->index(row, c)).toString();
    }
    std::unique_ptr<QTemporaryDir> FDir;
};

TEST_F(ActiveDBGrid, OpensLazilyAndScrollsToTheEnd)
{
    ComPtr<ITSimpleFeatureEntry> e = OpenGeoPackage(5000);
    TMRActiveDBGrid grid;
    grid.resize(600, 300);
    grid.BindDataEntry(ComPtr<ITDataEntry>(e->findTableByName(QStringLiteral("parcels"))));
    EXPECT_EQ(grid.TableKey(), QStringLiteral("g.parcels"));
    EXPECT_EQ(grid.model()->rowCount(), 5000);
    EXPECT_EQ(grid.RecsCount1(), 5000);
    grid.show();
    QCoreApplication::processEvents();
    // Only the rows shown were read.
    EXPECT_LT(grid.Model()->Cursor()->Known(), 200);
    grid.scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(Text(grid, 4999, QStringLiteral("NAME")), QStringLiteral("P5000"));
    EXPECT_EQ(grid.Model()->RecordNumber(4999), 5000);
}

TEST_F(ActiveDBGrid, SelectedRowsBecomeTheEntrysRecordFilter)
{
    ComPtr<ITSimpleFeatureEntry> e = OpenGeoPackage(20);
    TMRActiveDBGrid grid;
    grid.BindDataEntry(ComPtr<ITDataEntry>(e->findTableByName(QStringLiteral("parcels"))));
    qint32 countChanges = 0;
    grid.OnChangeRecsCounts = [&](TMRActiveDBGrid *) { ++countChanges; };
    grid.selectionModel()->select(grid.model()->index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid.selectionModel()->select(grid.model()->index(7, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(grid.RecsCount2(), 2);
    EXPECT_GE(countChanges, 2);

    ComPtr<TRecordingMapControl> control = MakeCom<TRecordingMapControl>();
    ComPtr<TTestViewEntry> entry = MakeCom<TTestViewEntry>();
    int asked = 0;
    grid.OnStartDrawObjects = [&](TMRActiveDBGrid *g) {
        ++asked;
        g->SetSelectionMapControl(OleVariant(ComPtr<IUnknown>(control)));
        g->SetSelectionViewEntry(OleVariant(ComPtr<IUnknown>(entry)));
    };
    grid.ShowSelection();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(entry->Records, (QList<qint64>{6, 8})); // FIDs of rows 5 and 7
    EXPECT_TRUE(control->Calls.contains(QStringLiteral("Redraw(1)")));
    EXPECT_TRUE(SameObject(grid.SelectionMapControl().AsUnknown().get(), control.get()));

    // The filter follows the selection while it is shown; showing again asks for the map again.
    grid.selectionModel()->select(grid.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(entry->Records, (QList<qint64>{1, 6, 8}));
    grid.ShowSelection();
    EXPECT_EQ(asked, 2);
    grid.clearSelection();
    EXPECT_TRUE(entry->Records.isEmpty());
    EXPECT_EQ(entry->Values.value(QStringLiteral("SHOWN")), OleVariant::FromI4(0)); // nothing selected draws nothing
    grid.StopShowSelection();
    grid.selectRow(3);
    EXPECT_TRUE(entry->Records.isEmpty());
}

TEST_F(ActiveDBGrid, EditsArePostedThroughOgrAndReadBack)
{
    ComPtr<ITSimpleFeatureEntry> e = OpenGeoPackage(10);
    const ComPtr<ITSimpleFeatureTable> parcels = e->findTableByName(QStringLiteral("parcels"));
    {
        TMRActiveDBGrid grid;
        grid.BindDataEntry(ComPtr<ITDataEntry>(parcels));
        int started = 0, posted = 0, ended = 0;
        grid.OnStartEditMode = [&](TMRActiveDBGrid *) { ++started; };
        grid.OnPostEdit = [&](TMRActiveDBGrid *) { ++posted; };
        grid.OnEndEditMode = [&](TMRActiveDBGrid *) { ++ended; };
        const int name = grid.Model()->Cursor()->FieldIndex(QStringLiteral("NAME"));
        const int num = grid.Model()->Cursor()->FieldIndex(QStringLiteral("NUM"));
        ASSERT_TRUE(grid.model()->setData(grid.model()->index(4, name), QStringLiteral("Renamed")));
        EXPECT_EQ(started, 1);
        EXPECT_TRUE(grid.Model()->Editing());
        EXPECT_TRUE(grid.Post());
        EXPECT_EQ(posted, 1);
        EXPECT_EQ(ended, 1);

        // A value the column refuses: the reason is shown and the edit stays.
        ModalScript script;
        ASSERT_TRUE(grid.model()->setData(grid.model()->index(2, num), QStringLiteral("abc")));
        EXPECT_FALSE(grid.Post());
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages()[0].Text.contains(QLatin1String("abc"))) << script.messages()[0].Text.toStdString();
        EXPECT_EQ(script.messages()[0].Icon, 16);
        EXPECT_TRUE(grid.Model()->Editing());
        EXPECT_EQ(Text(grid, 2, QStringLiteral("NUM")), QStringLiteral("abc"));
        EXPECT_EQ(grid.CanClose(), 0);
        grid.Cancel();
        EXPECT_EQ(Text(grid, 2, QStringLiteral("NUM")), QStringLiteral("3"));
        EXPECT_EQ(grid.CanClose(), 1);
    }
    TMRActiveDBGrid again;
    again.BindDataEntry(ComPtr<ITDataEntry>(parcels));
    EXPECT_EQ(Text(again, 4, QStringLiteral("NAME")), QStringLiteral("Renamed"));

    // Read-only refuses the edit.
    again.SetReadOnly(true);
    const QModelIndex cell = again.model()->index(1, again.Model()->Cursor()->FieldIndex(QStringLiteral("NAME")));
    EXPECT_FALSE(again.model()->flags(cell) & Qt::ItemIsEditable);
    EXPECT_FALSE(again.model()->setData(cell, QStringLiteral("x")));
    EXPECT_EQ(Text(again, 1, QStringLiteral("NAME")), QStringLiteral("P2"));
}

TEST_F(ActiveDBGrid, ChildGridFollowsTheParentsCurrentRecord)
{
    ComPtr<ITSimpleFeatureEntry> e = OpenGeoPackage(5);
    TMRActiveDBGrid parent, child;
    TMRComboBoxX combo;
    parent.BindDataEntry(ComPtr<ITDataEntry>(e->findTableByName(QStringLiteral("parcels"))));
    EXPECT_EQ(parent.Relations(), QStringList{QStringLiteral("owners.NUM")});
    parent.selectRow(1); // NUM 2
    parent.OpenRelated(&child, &parent, &combo, 0);
    EXPECT_EQ(child.ParentDBGrid(), &parent);
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("owners.NUM"));
    EXPECT_EQ(child.model()->rowCount(), 2);
    EXPECT_EQ(Text(child, 1, QStringLiteral("OWNER")), QStringLiteral("Svoboda"));
    parent.selectRow(2); // NUM 3
    EXPECT_EQ(child.model()->rowCount(), 1);
    EXPECT_EQ(Text(child, 0, QStringLiteral("OWNER")), QStringLiteral("Dvorak"));
    parent.selectRow(0);
    EXPECT_EQ(child.model()->rowCount(), 0);
}

TEST_F(ActiveDBGrid, SqlTablesByConnectionStringPostWithParameters)
{
    const QString db = FDir->filePath(QStringLiteral("s.db"));
    {
        ComPtr<IADOConnection> c = CoADOConnection::Create();
        c->Open(QStringLiteral("Provider=SQLite;Data Source=") + db);
        c->Execute(QStringLiteral("create table roads(id integer primary key, name text, len real)"));
        c->Execute(QStringLiteral("insert into roads values (10, 'D1', 1.5), (20, 'R35', 2.0)"));
        c->Execute(QStringLiteral("create table nokey(name text)"));
        c->Execute(QStringLiteral("insert into nokey values ('a')"));
    }
    TMRActiveDBGrid grid;
    TMRActiveDBNavigator navigator;
    grid.SetTableName(QStringLiteral("roads"));
    grid.SetConnectionStr(QStringLiteral("Provider=SQLite;Data Source=") + db);
    navigator.SetLink(grid.NavigatorLink());
    ASSERT_EQ(grid.model()->rowCount(), 2);
    EXPECT_EQ(grid.Model()->RecordNumber(1), 20);
    QTest::mouseClick(navigator.nbLast, Qt::LeftButton);
    EXPECT_EQ(grid.CurrentRow(), 1);
    const int name = grid.Model()->Cursor()->FieldIndex(QStringLiteral("name"));
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, name), QStringLiteral("it's; drop table roads")));
    EXPECT_TRUE(navigator.nbPost->isEnabled());
    QTest::mouseClick(navigator.nbPost, Qt::LeftButton);
    EXPECT_FALSE(grid.Model()->Editing());
    EXPECT_EQ(Text(grid, 1, QStringLiteral("name")), QStringLiteral("it's; drop table roads"));

    EXPECT_EQ(grid.Relations(), QStringList{QStringLiteral("nokey.name")});

    TMRActiveDBGrid keyless;
    keyless.SetConnectionStr(QStringLiteral("Provider=SQLite;Data Source=") + db);
    keyless.SetTableName(QStringLiteral("nokey"));
    EXPECT_FALSE(keyless.model()->flags(keyless.model()->index(0, 0)) & Qt::ItemIsEditable);

    // A table that does not exist: the database's reason is shown.
    ModalScript script;
    TMRActiveDBGrid missing;
    missing.SetConnectionStr(QStringLiteral("Provider=SQLite;Data Source=") + db);
    missing.SetTableName(QStringLiteral("nope"));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(missing.model()->rowCount(), 0);
}

TEST_F(ActiveDBGrid, BindsToARecordset)
{
    const QString db = FDir->filePath(QStringLiteral("r.db"));
    ComPtr<IADOConnection> c = CoADOConnection::Create();
    c->Open(QStringLiteral("Provider=SQLite;Data Source=") + db);
    c->Execute(QStringLiteral("create table t(a integer)"));
    c->Execute(QStringLiteral("insert into t values (1), (2), (3)"));
    TMRActiveDBGrid grid;
    grid.BindRecordset(OleVariant(ComPtr<IUnknown>(c->Execute(QStringLiteral("select a from t where a > 1")))));
    QCoreApplication::processEvents();
    while (grid.model()->canFetchMore(QModelIndex()))
        grid.model()->fetchMore(QModelIndex());
    EXPECT_EQ(grid.model()->rowCount(), 2);
    EXPECT_THROW(grid.BindRecordset(OleVariant()), EOleError);
}

} // namespace
