/*
 * Drives the database grid against real tables: GeoPackages written through GDAL for the feature
 * tables, SQLite databases for the SQL ones. A test writes its file into a temporary folder,
 * connects an entry or a connection string to it, binds a grid, and then reads cells through the
 * grid's model, whose cursor fetches the rows. Edits start with setData and reach the table with
 * Post, so the file or a second read is what proves them. Row numbers in the grid start at 0 while
 * the GeoPackage's feature numbers start at 1, so most expected record numbers are one above the
 * row.
 */
#include "outside/uMRActiveDBGrid.h"
#include "outside/uMRCoClasses.h"
#include "outside/uOgrSource.h"
#include "platform/uClipboard.h"
#include "support/ModalScript.h"
#include "support/RecordingMapControl.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "support/ViewEntryDoubles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace {

// "parcels" (points; NAME text, NUM integer, FIDs from 1) with n rows and "owners" (no geometry; NUM, OWNER) with
// two owners of parcel 2 and one of parcel 3.
QString WriteGeoPackage(const QString &path, int n)
{
    InitGdal();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    // A vector dataset has no raster size, bands or pixel type, hence the zeros and GDT_Unknown.
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRSpatialReference srs;
    srs.importFromEPSG(4326);
    OGRLayer *parcels = ds->CreateLayer("parcels", &srs, wkbPoint, nullptr);
    OGRFieldDefn name("NAME", OFTString);
    OGRFieldDefn num("NUM", OFTInteger);
    parcels->CreateField(&name);
    parcels->CreateField(&num);
    // One transaction for all rows. A GeoPackage is an SQLite file, and a commit for each of up to
    // 20000 rows would be very slow.
    ds->StartTransaction();
    for (int i = 1; i <= n; ++i) {
        OGRFeature *f = OGRFeature::CreateFeature(parcels->GetLayerDefn());
        f->SetField("NAME", QStringLiteral("P%1").arg(i).toUtf8().constData());
        f->SetField("NUM", i);
        // The points stay in a short line: 20000 rows move the longitude by 0.2 degrees.
        OGRPoint p(14.0 + i * 1e-5, 50.0);
        // SetGeometry copies the point, so the local variable may go out of scope. The feature
        // itself is freed below.
        f->SetGeometry(&p);
        EXPECT_EQ(parcels->CreateFeature(f), OGRERR_NONE);
        OGRFeature::DestroyFeature(f);
    }
    ds->CommitTransaction();
    OGRLayer *owners = ds->CreateLayer("owners", nullptr, wkbNone, nullptr);
    OGRFieldDefn owner("OWNER", OFTString);
    // The same field definition serves both layers. The common column NUM is what the grid later
    // offers as a relation between them.
    owners->CreateField(&num);
    owners->CreateField(&owner);
    // Parcel 1 gets no owner on purpose, which gives the child grid a parent without related rows.
    for (const auto &[parcel, who] : {std::pair{2, "Novak"}, {2, "Svoboda"}, {3, "Dvorak"}}) {
        OGRFeature *f = OGRFeature::CreateFeature(owners->GetLayerDefn());
        f->SetField("NUM", parcel);
        f->SetField("OWNER", who);
        EXPECT_EQ(owners->CreateFeature(f), OGRERR_NONE);
        OGRFeature::DestroyFeature(f);
    }
    // Writes the file out and frees the dataset, its layers included, so that the grid can open a
    // finished file.
    GDALClose(ds);
    return path;
}

class ActiveDBGrid : public testing::Test {
protected:
    void SetUp() override
    {
        // A folder of its own for each test. QTemporaryDir deletes it with the fixture, after the
        // test's own grids and entries have gone.
        FDir = std::make_unique<QTemporaryDir>(TestTempFolder() + QStringLiteral("/grid-XXXXXX"));
        ASSERT_TRUE(FDir->isValid());
    }
    // Gives a connected entry over a new file with the given number of parcels. Calling it twice
    // in one test would write to the same path.
    ComPtr<ITSimpleFeatureEntry> OpenGeoPackage(int rows)
    {
        ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
        e->setProvider(PROVIDER_OGR);
        e->setItemPath(WriteGeoPackage(FDir->filePath(QStringLiteral("g.gpkg")), rows));
        // The entry's name becomes the first part of the table key, as in "g.parcels".
        e->setName(QStringLiteral("g"));
        e->connect(1);
        return e;
    }
    // Reads a cell as the user sees it. The row is the grid's row, so after a sort it is not the
    // file's, and the column is looked up by name because its position depends on the table.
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
    // The count is known at once, although the rows themselves are still unread.
    EXPECT_EQ(grid.model()->rowCount(), 5000);
    EXPECT_EQ(grid.RecsCount1(), 5000);
    grid.show();
    // Lets the grid paint, which makes it ask for the cells in view.
    QCoreApplication::processEvents();
    // Only the rows shown were read.
    EXPECT_LT(grid.Model()->Cursor()->Known(), 200);
    grid.scrollToBottom();
    // Scrolling to the end must reach the last row without the test fetching the rows in between
    // itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(Text(grid, 4999, QStringLiteral("NAME")), QStringLiteral("P5000"));
    EXPECT_EQ(grid.Model()->RecordNumber(4999), 5000);
}

// A table with a value of every kind for the sorts, the digits and the copy: "kinds" (no geometry).
QString WriteKinds(const QString &path)
{
    InitGdal();
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GPKG")->Create(path.toUtf8().constData(), 0, 0, 0,
                                                                               GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer("kinds", nullptr, wkbNone, nullptr);
    OGRFieldDefn name("NAME", OFTString), num("NUM", OFTInteger), big("BIG", OFTInteger64), real("REAL", OFTReal),
        day("DAY", OFTDate);
    for (OGRFieldDefn *f : {&name, &num, &big, &real, &day})
        EXPECT_EQ(layer->CreateField(f), OGRERR_NONE);
    struct TRow {
        const char *Name;
        int Num;
        long long Big;
        double Real;
        int Year, Month, Day;
    };
    // BIG holds 2^53 + 1 and 2^53, which become the same number as doubles, and values at the ends
    // of 64 bits. DAY reaches back before 1900 and has a leap day. The rows are in no column's
    // order, so a sort must move them.
    const TRow rows[] = {{"hora", 10, 9007199254740993LL, -12340370259272484.0, 2024, 1, 5},
                         {"chata", 9, 9007199254740992LL, 0.1, 1899, 12, 31},
                         {"\u010Daj", 100, -9223372036854775807LL, 2.5, 1999, 12, 31},
                         {"cesta", -1, 9223372036854775807LL, 1.0 / 3, 2000, 2, 29},
                         {"Dub", 0, 0, 1e300, 1970, 1, 1}};
    for (const TRow &r : rows) {
        OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        f->SetField("NAME", r.Name);
        // The row "Dub" keeps NUM unset, which is a null in the table and not the number 0.
        if (r.Num != 0)
            f->SetField("NUM", r.Num); // 0: no value
        // The cast selects the 64-bit overload of SetField, so no digit is lost on the way into
        // the file.
        f->SetField("BIG", GIntBig(r.Big));
        f->SetField("REAL", r.Real);
        f->SetField("DAY", r.Year, r.Month, r.Day);
        EXPECT_EQ(layer->CreateFeature(f), OGRERR_NONE);
        OGRFeature::DestroyFeature(f);
    }
    GDALClose(ds);
    return path;
}

TEST_F(ActiveDBGrid, ValuesShowEveryDigitOfTheirType)
{
    struct TCase {
        OleVariant Value;
        const char *Shown;
    };
    // Doubles are shown with the fewest digits that read back as the same value, so 0.1 + 0.2
    // needs 17 digits and 2.5 just two. A single is shortened by its own precision: 0.1f is "0.1",
    // and 16777217, which is 2^24 + 1, is already 16777216 as a float.
    const TCase cases[] = {
        {OleVariant::FromI8(std::numeric_limits<qint64>::max()), "9223372036854775807"},
        {OleVariant::FromI8(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {OleVariant::FromUI8(std::numeric_limits<quint64>::max()), "18446744073709551615"},
        {OleVariant::FromDouble(-12340370259272484.0), "-12340370259272484"},
        {OleVariant::FromDouble(0.1 + 0.2), "0.30000000000000004"},
        {OleVariant::FromDouble(1.0 / 3), "0.3333333333333333"},
        {OleVariant::FromDouble(1e300), "1e+300"},
        {OleVariant::FromDouble(2.5), "2.5"},
        {OleVariant::FromSingle(0.1f), "0.1"},
        {OleVariant::FromSingle(16777217.0f), "16777216"},
        {OleVariant::Null(), ""},
    };
    for (const TCase &c : cases) {
        const QString shown = TMRGridModel::Text(c.Value);
        EXPECT_EQ(shown, QString::fromLatin1(c.Shown));
        // Integers, singles and the null value are skipped, because the reading back is a rule for
        // doubles.
        if (c.Value.BaseType() == varDouble) {
            EXPECT_EQ(shown.toDouble(), c.Value.AsDouble()) << "reads back as the same double: " << c.Shown;
        }
    }
    // Through a table: 64-bit integers and doubles as the file keeps them.
    ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
    e->setProvider(PROVIDER_OGR);
    e->setItemPath(WriteKinds(FDir->filePath(QStringLiteral("k.gpkg"))));
    e->setName(QStringLiteral("k"));
    e->connect(1);
    TMRActiveDBGrid grid;
    grid.BindDataEntry(ComPtr<ITDataEntry>(e->findTableByName(QStringLiteral("kinds"))));
    // This value becomes 9007199254740992 when it passes through a double, so the last digit shows
    // that it did not.
    EXPECT_EQ(Text(grid, 0, QStringLiteral("BIG")), QStringLiteral("9007199254740993"));
    EXPECT_EQ(Text(grid, 0, QStringLiteral("REAL")), QStringLiteral("-12340370259272484"));
    EXPECT_EQ(Text(grid, 3, QStringLiteral("BIG")), QStringLiteral("9223372036854775807"));
}

TEST_F(ActiveDBGrid, AHeaderClickSortsByTheColumnsValuesAndASecondReverses)
{
    ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
    e->setProvider(PROVIDER_OGR);
    e->setItemPath(WriteKinds(FDir->filePath(QStringLiteral("k.gpkg"))));
    e->setName(QStringLiteral("k"));
    e->connect(1);
    // A default-constructed QLocale is a copy of the present default. The guard puts it back even
    // when the test stops early, so later tests do not sort by Czech rules.
    const QLocale was;
    const auto restore = qScopeGuard([&was] { QLocale::setDefault(was); });
    TMRActiveDBGrid grid;
    grid.resize(700, 300);
    grid.BindDataEntry(ComPtr<ITDataEntry>(e->findTableByName(QStringLiteral("kinds"))));
    grid.show();
    QCoreApplication::processEvents();
    // Collects one column from top to bottom in the order now shown, which is what the sort has to
    // change.
    const auto column = [&grid](const QString &name) {
        QStringList shown;
        const int c = grid.Model()->Cursor()->FieldIndex(name);
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            shown << grid.model()->data(grid.model()->index(r, c)).toString();
        return shown;
    };
    const QString caj = QStringLiteral("\u010Daj");
    struct TCase {
        const char *Column;
        const char *Locale;
        QStringList Ascending; // of the column itself
    };
    // One case for each kind of comparison. NAME comes twice with the same data, so the different
    // results can come just from the locale.
    const TCase cases[] = {
        // Numbers as numbers, the empty value first (as text 10 would come before 9).
        {"NUM", "en_US", {QString(), QStringLiteral("-1"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("100")}},
        // 64-bit integers that one double cannot tell apart.
        {"BIG", "en_US",
         {QStringLiteral("-9223372036854775807"), QStringLiteral("0"), QStringLiteral("9007199254740992"),
          QStringLiteral("9007199254740993"), QStringLiteral("9223372036854775807")}},
        {"REAL", "en_US",
         {QStringLiteral("-12340370259272484"), QStringLiteral("0.1"), QStringLiteral("0.3333333333333333"),
          QStringLiteral("2.5"), QStringLiteral("1e+300")}},
        // Dates as dates, from 1899 on.
        {"DAY", "en_US",
         {QStringLiteral("1899-12-31"), QStringLiteral("1970-01-01"), QStringLiteral("1999-12-31"),
          QStringLiteral("2000-02-29"), QStringLiteral("2024-01-05")}},
        // Texts as the user's language orders them: "ch" after "h" and "č" after "c" in Czech, not in English.
        {"NAME", "en_US", {caj, QStringLiteral("cesta"), QStringLiteral("chata"), QStringLiteral("Dub"), QStringLiteral("hora")}},
        {"NAME", "cs_CZ", {QStringLiteral("cesta"), caj, QStringLiteral("Dub"), QStringLiteral("hora"), QStringLiteral("chata")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Column) + " " + c.Locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.Locale)));
        const QString name = QString::fromLatin1(c.Column);
        const int section = grid.Model()->Cursor()->FieldIndex(name);
        // Column -1 takes the sort away. The first click of each case then meets an unsorted
        // column, also where NAME follows NAME.
        grid.sortByColumn(-1, Qt::AscendingOrder); // the file's order again
        // The user's two clicks on the column's header.
        QHeaderView *header = grid.horizontalHeader();
        // The middle of the section, in the coordinates of the header's viewport, away from the
        // edges where a press would resize the column.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(grid.Model()->SortColumn(), section);
        EXPECT_EQ(column(name), c.Ascending);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QStringList descending = c.Ascending;
        // The exact mirror image is expected because no column contains the same value twice.
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(column(name), descending);
        EXPECT_EQ(grid.Model()->SortOrder(), Qt::DescendingOrder);
    }
    // A sorted row keeps its record: the record number and the other columns follow it.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // Ascending by NUM puts the null of "Dub" in row 0 and the -1 of "cesta" in row 1. "cesta" was
    // written fourth, so its record number is 4.
    grid.sortByColumn(grid.Model()->Cursor()->FieldIndex(QStringLiteral("NUM")), Qt::AscendingOrder);
    EXPECT_EQ(Text(grid, 1, QStringLiteral("NAME")), QStringLiteral("cesta"));
    EXPECT_EQ(grid.Model()->RecordNumber(1), 4);
    grid.selectRow(1);
    // The selection is reported by record number, not by row, so it means the same records
    // whatever the sort.
    EXPECT_EQ(grid.SelectedRecords(), QList<qint64>{4});
}

TEST_F(ActiveDBGrid, CtrlCCopiesTheSelectedRowsWithAHeaderLine)
{
    ComPtr<ITSimpleFeatureEntry> e = OpenGeoPackage(6);
    TMRActiveDBGrid grid;
    grid.resize(600, 300);
    grid.BindDataEntry(ComPtr<ITDataEntry>(e->findTableByName(QStringLiteral("parcels"))));
    grid.show();
    QCoreApplication::processEvents();
    QStringList names;
    // The expected header line is built from the model's own headings and in its column order.
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        names << grid.model()->headerData(c, Qt::Horizontal).toString();
    const int nameColumn = int(names.indexOf(QStringLiteral("NAME")));
    ASSERT_GE(nameColumn, 0);
    // Joins the cells of a row as they are, with a tab inside a value left in. The caller below
    // turns that one into a space.
    const auto line = [&](int row) {
        QStringList values;
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            values << grid.model()->data(grid.model()->index(row, c)).toString();
        return values.join(QLatin1Char('\t'));
    };
    // A tab in a value would split its cell: it is copied as a space.
    ASSERT_TRUE(grid.Model()->Cursor()->CanUpdate());
    grid.SetReadOnly(false);
    // Row 4 is parcel 5, so the first case, which copies rows 0, 2 and 4, meets the tab.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(4, nameColumn), QStringLiteral("P\t5")));
    ASSERT_TRUE(grid.Post());

    struct TCase {
        const char *Name;
        QList<int> Selected; // selected in this order; none: the current row
        int Current;
        QList<int> Copied;
    };
    // The first case selects 4, 0, 2 and expects 0, 2, 4: the order of selecting must not show in
    // the copy.
    const TCase cases[] = {{"three rows, in the grid's order", {4, 0, 2}, 2, {0, 2, 4}},
                           {"one row", {3}, 3, {3}},
                           {"no selection: the current row", {}, 1, {1}}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        grid.clearSelection();
        // NoUpdate moves the current cell and selects nothing. Without it the last case would have
        // a selection after all.
        grid.selectionModel()->setCurrentIndex(grid.model()->index(c.Current, 0), QItemSelectionModel::NoUpdate);
        for (int r : c.Selected)
            grid.selectionModel()->select(grid.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Emptied before the key press, so that text left by the previous case cannot pass for a
        // new copy.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
        QString expected = names.join(QLatin1Char('\t')) + QLatin1Char('\n');
        for (int r : c.Copied)
            expected += line(r).replace(QStringLiteral("P\t5"), QStringLiteral("P 5")) + QLatin1Char('\n');
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    }
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("P2")));

    // A clipboard that takes nothing: the user is told, and what the clipboard held stays.
    SetClipboardRefusesForTest(true);
    // The refusal holds for the whole process, so the guard ends it on every way out of the test.
    const auto restore = qScopeGuard([] { SetClipboardRefusesForTest(false); });
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // Takes the message boxes and keeps their texts, so it has to exist before the key press that
    // brings one up.
    ModalScript script;
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages().at(0).Text.contains(QStringLiteral("clipboard")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// A table read by its features' numbers keeps only the blocks of rows read last: rows far apart are read again
// with their values, edits of a row read again stay, and a table whose numbers have a gap is read one row after
// another.
TEST_F(ActiveDBGrid, RowsAreReadByNumberWithABoundedCache)
{
    ComPtr<ITSimpleFeatureEntry> e = OpenGeoPackage(20000);
    const ComPtr<ITSimpleFeatureTable> parcels = e->findTableByName(QStringLiteral("parcels"));
    TMRActiveDBGrid grid;
    grid.BindDataEntry(ComPtr<ITDataEntry>(parcels));
    ASSERT_EQ(grid.model()->rowCount(), 20000);
    // Jumps straight to the last row before anything else is read, which reading by number must
    // allow.
    EXPECT_EQ(Text(grid, 19999, QStringLiteral("NAME")), QStringLiteral("P20000"));
    EXPECT_EQ(grid.Model()->RecordNumber(19999), 20000);
    // A stride of 97 touches rows all over the table, about 200 of them, without reading each one
    // through the model. Row r holds NUM r + 1.
    for (int r = 0; r < 20000; r += 97)
        ASSERT_EQ(Text(grid, r, QStringLiteral("NUM")), QString::number(r + 1));
    grid.SetReadOnly(false);
    const int name = grid.Model()->Cursor()->FieldIndex(QStringLiteral("NAME"));
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(7, name), QStringLiteral("Seventh")));
    // Posted before the long read below. When the row is read again its value has to come from the
    // table.
    ASSERT_TRUE(grid.Post());
    for (int r = 19999; r >= 0; r -= 31)
        (void)Text(grid, r, QStringLiteral("NAME")); // the block of row 7 goes and comes back
    EXPECT_EQ(Text(grid, 7, QStringLiteral("NAME")), QStringLiteral("Seventh"));
    // The neighbour of the edited row shows that a block read again has its rows in the right
    // places.
    EXPECT_EQ(Text(grid, 8, QStringLiteral("NAME")), QStringLiteral("P9"));

    // A gap in the numbers: the rows are those of the file, in its order.
    const QString gap = WriteGeoPackage(FDir->filePath(QStringLiteral("gap.gpkg")), 300);
    {
        GDALDataset *ds = GDALDataset::Open(gap.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE);
        ASSERT_TRUE(ds);
        // Leaves the numbers 1 to 99 and 101 to 300, that is 299 rows with 300 as the highest
        // number.
        ASSERT_EQ(ds->GetLayerByName("parcels")->DeleteFeature(100), OGRERR_NONE);
        // The deletion must be written and the file released before the entry connects to it.
        GDALClose(ds);
    }
    ComPtr<ITSimpleFeatureEntry> g = CoTSimpleFeatureEntry::Create();
    g->setProvider(PROVIDER_OGR);
    g->setItemPath(gap);
    g->setName(QStringLiteral("gap"));
    g->connect(1);
    TMRActiveDBGrid gapped;
    gapped.BindDataEntry(ComPtr<ITDataEntry>(g->findTableByName(QStringLiteral("parcels"))));
    // Fetches until the model has no more, so that the count below covers the whole table and not
    // the part read so far.
    while (gapped.model()->canFetchMore(QModelIndex()))
        gapped.model()->fetchMore(QModelIndex());
    EXPECT_EQ(gapped.RecsCount1(), 299);
    EXPECT_EQ(Text(gapped, 98, QStringLiteral("NAME")), QStringLiteral("P99"));
    // Row 99 is the first one behind the gap. Taking row + 1 as the number would ask for the
    // deleted 100.
    EXPECT_EQ(Text(gapped, 99, QStringLiteral("NAME")), QStringLiteral("P101"));
    // The same for the last row: 298 + 1 is 299, but its record is 300.
    EXPECT_EQ(gapped.Model()->RecordNumber(298), 300);
}

TEST_F(ActiveDBGrid, SelectedRowsBecomeTheEntrysRecordFilter)
{
    ComPtr<ITSimpleFeatureEntry> e = OpenGeoPackage(20);
    TMRActiveDBGrid grid;
    grid.BindDataEntry(ComPtr<ITDataEntry>(e->findTableByName(QStringLiteral("parcels"))));
    qint32 countChanges = 0;
    grid.OnChangeRecsCounts = [&](TMRActiveDBGrid *) { ++countChanges; };
    // Select adds to the selection and does not replace it, so the two calls leave two rows
    // selected.
    grid.selectionModel()->select(grid.model()->index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid.selectionModel()->select(grid.model()->index(7, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(grid.RecsCount2(), 2);
    // At least one notice for each of the two selections; more are allowed.
    EXPECT_GE(countChanges, 2);

    // Doubles that record what they are told. No real map is needed to see the filter and the
    // redraw.
    ComPtr<TRecordingMapControl> control = MakeCom<TRecordingMapControl>();
    ComPtr<TTestViewEntry> entry = MakeCom<TTestViewEntry>();
    int asked = 0;
    // The grid has no map of its own and asks through this event. The handler sets both the
    // control and the entry before it returns, since ShowSelection uses them straight afterwards.
    grid.OnStartDrawObjects = [&](TMRActiveDBGrid *g) {
        ++asked;
        g->SetSelectionMapControl(OleVariant(ComPtr<IUnknown>(control)));
        g->SetSelectionViewEntry(OleVariant(ComPtr<IUnknown>(entry)));
    };
    grid.ShowSelection();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(entry->Records, (QList<qint64>{6, 8})); // FIDs of rows 5 and 7
    EXPECT_TRUE(control->Calls.contains(QStringLiteral("Redraw(1)")));
    // Compares the identity of the two COM objects, as the variant may hold another interface of
    // the same one.
    EXPECT_TRUE(SameObject(grid.SelectionMapControl().AsUnknown().get(), control.get()));

    // The filter follows the selection while it is shown; showing again asks for the map again.
    grid.selectionModel()->select(grid.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Row 0 was selected last, yet its record 1 comes first: the records are handed over in
    // ascending order.
    EXPECT_EQ(entry->Records, (QList<qint64>{1, 6, 8}));
    grid.ShowSelection();
    EXPECT_EQ(asked, 2);
    grid.clearSelection();
    EXPECT_TRUE(entry->Records.isEmpty());
    EXPECT_EQ(entry->Values.value(QStringLiteral("SHOWN")), OleVariant::FromI4(0)); // nothing selected draws nothing
    // Ends the link between selection and map. The row selected next must not reach the entry,
    // whose list stays empty.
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
        // Changing a cell is enough to start editing. The table gets the value with Post.
        ASSERT_TRUE(grid.model()->setData(grid.model()->index(4, name), QStringLiteral("Renamed")));
        EXPECT_EQ(started, 1);
        EXPECT_TRUE(grid.Model()->Editing());
        EXPECT_TRUE(grid.Post());
        EXPECT_EQ(posted, 1);
        // A successful Post also ends the edit mode, so both events come once.
        EXPECT_EQ(ended, 1);

        // A value the column refuses: the reason is shown and the edit stays.
        ModalScript script;
        // The cell takes the text although NUM is an integer column. The value is judged when it
        // is posted, which is why this line succeeds and the next one fails.
        ASSERT_TRUE(grid.model()->setData(grid.model()->index(2, num), QStringLiteral("abc")));
        EXPECT_FALSE(grid.Post());
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages()[0].Text.contains(QLatin1String("abc"))) << script.messages()[0].Text.toStdString();
        EXPECT_EQ(script.messages()[0].Icon, 16);
        EXPECT_TRUE(grid.Model()->Editing());
        EXPECT_EQ(Text(grid, 2, QStringLiteral("NUM")), QStringLiteral("abc"));
        // A pending edit that could not be posted keeps the grid from closing. After Cancel the
        // old value is back and closing is allowed again.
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
    // Both ways are closed: the flag keeps the view from opening an editor, and setData refuses a
    // call that does not go through the view.
    EXPECT_FALSE(again.model()->flags(cell) & Qt::ItemIsEditable);
    EXPECT_FALSE(again.model()->setData(cell, QStringLiteral("x")));
    EXPECT_EQ(Text(again, 1, QStringLiteral("NAME")), QStringLiteral("P2"));
}

TEST_F(ActiveDBGrid, ChildGridFollowsTheParentsCurrentRecord)
{
    ComPtr<ITSimpleFeatureEntry> e = OpenGeoPackage(5);
    // Locals are destroyed in reverse order, so the child goes before the parent it follows.
    TMRActiveDBGrid parent, child;
    TMRComboBoxX combo;
    parent.BindDataEntry(ComPtr<ITDataEntry>(e->findTableByName(QStringLiteral("parcels"))));
    // The relation is found through the column name that both tables have, and is written as table
    // and column.
    EXPECT_EQ(parent.Relations(), QStringList{QStringLiteral("owners.NUM")});
    parent.selectRow(1); // NUM 2
    // The current row is chosen before the child opens, so the child starts with the two owners of
    // parcel 2.
    parent.OpenRelated(&child, &parent, &combo, 0);
    EXPECT_EQ(child.ParentDBGrid(), &parent);
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("owners.NUM"));
    EXPECT_EQ(child.model()->rowCount(), 2);
    EXPECT_EQ(Text(child, 1, QStringLiteral("OWNER")), QStringLiteral("Svoboda"));
    parent.selectRow(2); // NUM 3
    EXPECT_EQ(child.model()->rowCount(), 1);
    EXPECT_EQ(Text(child, 0, QStringLiteral("OWNER")), QStringLiteral("Dvorak"));
    // Parcel 1 has no owners, so the child must become empty and not keep the rows of the former
    // parent.
    parent.selectRow(0);
    EXPECT_EQ(child.model()->rowCount(), 0);
}

TEST_F(ActiveDBGrid, SqlTablesByConnectionStringPostWithParameters)
{
    // The connection lives in the block below and is gone before the grid makes its own.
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
    // Here the table comes before the connection, further down it is the other way round. The grid
    // must load in either order, once it has both.
    grid.SetTableName(QStringLiteral("roads"));
    grid.SetConnectionStr(QStringLiteral("Provider=SQLite;Data Source=") + db);
    // The navigator works on the grid through this link alone, so its buttons show that moving and
    // posting pass through it.
    navigator.SetLink(grid.NavigatorLink());
    ASSERT_EQ(grid.model()->rowCount(), 2);
    // The record number is the value of the primary key, 20, and not the position of the row.
    EXPECT_EQ(grid.Model()->RecordNumber(1), 20);
    QTest::mouseClick(navigator.nbLast, Qt::LeftButton);
    EXPECT_EQ(grid.CurrentRow(), 1);
    const int name = grid.Model()->Cursor()->FieldIndex(QStringLiteral("name"));
    // Put into the SQL text as it is, the quote would end the string. Passed as a parameter, the
    // value comes back unchanged.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, name), QStringLiteral("it's; drop table roads")));
    EXPECT_TRUE(navigator.nbPost->isEnabled());
    QTest::mouseClick(navigator.nbPost, Qt::LeftButton);
    EXPECT_FALSE(grid.Model()->Editing());
    EXPECT_EQ(Text(grid, 1, QStringLiteral("name")), QStringLiteral("it's; drop table roads"));

    // "name" is the one column name that the two tables share.
    EXPECT_EQ(grid.Relations(), QStringList{QStringLiteral("nokey.name")});

    TMRActiveDBGrid keyless;
    keyless.SetConnectionStr(QStringLiteral("Provider=SQLite;Data Source=") + db);
    keyless.SetTableName(QStringLiteral("nokey"));
    // Without a key there is nothing to tell an update which row is meant, so the cells cannot be
    // edited.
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
    // The condition leaves 2 of the 3 rows, so the grid has to show the result of the query and
    // not the table behind it.
    grid.BindRecordset(OleVariant(ComPtr<IUnknown>(c->Execute(QStringLiteral("select a from t where a > 1")))));
    QCoreApplication::processEvents();
    // The rows of a recordset may arrive in parts, so they are fetched to the end before they are
    // counted.
    while (grid.model()->canFetchMore(QModelIndex()))
        grid.model()->fetchMore(QModelIndex());
    EXPECT_EQ(grid.model()->rowCount(), 2);
    // An empty variant holds no recordset. This is reported to the caller as an exception.
    EXPECT_THROW(grid.BindRecordset(OleVariant()), EOleError);
}

} // namespace
