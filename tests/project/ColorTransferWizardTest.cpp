// The colour transfer wizard over a GeoPackage written by GDAL in the test: the page flow and its checks, the
// values and intervals it proposes, and the transfer it makes; driven by its controls through the modal runner.
#include "colour/fColTrfW70.h"
#include "colour/fEditColTrf.h"
#include "colour/uColorLists.h"
#include "colour/uColorTransfers.h"
#include "colour/uTransferWizard.h"
#include "foundation/GridsEx.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"
#include "project/uExpressionList.h"
#include "project/uProjectHost.h"
#include "support/DataFixtures.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "transfers/uSymbolTransfers.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

namespace {

// "values.gpkg": "parcels" (10 points: NUM 1..10, REAL 0.5 1 .. 9 10.25, NAME, FLAG boolean, DAY date), "dates"
// (only a date column), "many150" and "many151" (ID 1..n) and "empty" (NUM, no rows).
QString MakeGeoPackage(const QString &Folder)
{
    GDALAllRegister();
    const QString path = Folder + QStringLiteral("/values.gpkg");
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    // Vector data has no raster size, so width, height and bands are 0 and the pixel type is
    // unknown.
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRSpatialReference srs;
    srs.importFromEPSG(4326);
    const auto point = [](OGRFeature &F, int I) {
        OGRPoint p(14.0 + I * 0.01, 50.0);
        F.SetGeometry(&p);
    };
    {
        OGRLayer *l = ds->CreateLayer("parcels", &srs, wkbPoint, nullptr);
        OGRFieldDefn num("NUM", OFTInteger), real("REAL", OFTReal), name("NAME", OFTString), flag("FLAG", OFTInteger),
            day("DAY", OFTDate);
        // The subtype has to be set before CreateField, which copies the definition. With it the
        // wizard sees FLAG as a boolean column and not as an integer one.
        flag.SetSubType(OFSTBoolean);
        for (OGRFieldDefn *d : {&num, &real, &name, &flag, &day})
            l->CreateField(d);
        // Ten names with five distinct values. "Roads" and "roads" differ only in case and must
        // stay two values in the wizard.
        const char *names[] = {"Roads", "roads", "Rivers", "Roads", "Lakes", "Roads", "Rivers", "Woods", "Lakes", "Roads"};
        for (int i = 1; i <= 10; ++i) {
            OGRFeature f(l->GetLayerDefn());
            f.SetField("NUM", i);
            // Row 1 gives 0.5, rows 2 to 9 give 1 to 8 and row 10 gives 10.25. The two ends decide
            // the intervals that the tests on REAL expect.
            f.SetField("REAL", i == 1 ? 0.5 : i == 10 ? 10.25 : double(i - 1));
            f.SetField("NAME", names[i - 1]);
            f.SetField("FLAG", i % 2);
            f.SetField("DAY", 2020, 1, i);
            point(f, i);
            EXPECT_EQ(l->CreateFeature(&f), OGRERR_NONE);
        }
    }
    {
        // A table whose only column is of a type the wizard does not offer, so its column page
        // stays empty.
        OGRLayer *l = ds->CreateLayer("dates", &srs, wkbPoint, nullptr);
        OGRFieldDefn day("DAY", OFTDate);
        l->CreateField(&day);
        OGRFeature f(l->GetLayerDefn());
        f.SetField("DAY", 2020, 1, 1);
        point(f, 1);
        EXPECT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    }
    // One table exactly at the limit of 150 distinct values and one just above it.
    for (int n : {150, 151}) {
        OGRLayer *l = ds->CreateLayer(QStringLiteral("many%1").arg(n).toUtf8().constData(), &srs, wkbPoint, nullptr);
        OGRFieldDefn id("ID", OFTInteger);
        l->CreateField(&id);
        for (int i = 1; i <= n; ++i) {
            OGRFeature f(l->GetLayerDefn());
            f.SetField("ID", i);
            point(f, i);
            EXPECT_EQ(l->CreateFeature(&f), OGRERR_NONE);
        }
    }
    {
        OGRLayer *l = ds->CreateLayer("empty", &srs, wkbPoint, nullptr);
        OGRFieldDefn num("NUM", OFTInteger);
        l->CreateField(&num);
    }
    // Closing writes out what is still pending and frees the layers with the dataset. The wizard
    // opens the file by its path later, so this has to come first.
    GDALClose(ds);
    return path;
}

// The application as the wizard sees it: the colour transfers, a data collection with the GeoPackage, the named
// expressions and the log.
class TWizardApplication : public IColorTransferApplication {
public:
    TColorTransfersList Transfers;
    TColorLists_ Lists;
    // The tests insert their sources into this same object, and the wizard reads its tables from
    // it.
    ComPtr<ITDataCollection> Collection{new TDataCollection};
    QList<TNamedExpression> Named;
    QStringList Log;
    // What the host answers for a legend item. Empty unless a test sets it before the wizard is
    // run with a preset table.
    ComPtr<IUnknown> LegendData;
    IProjectHost Host;

    TColorTransfersList *ColorTransfers() override { return &Transfers; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return EnglishTexts(); }
    void PushCursor(qint32) override { }
    void PopCursor() override { }
    TColorLists_ *ColorLists() override { return &Lists; }
    qint32 CurrentActionHelpContext() override { return 0; }
    void MarkProjectModified() override { }
    void WriteLog(qint32 Level, qint32 Category, const QString &Source, const QString &Text) override
    {
        // Level, category, source and text are joined with blanks, as in "64 1 IMirel32
        // IRangeColorTransferByVariant". Source and text go in with one arg call, so a percent
        // sign in the source is not taken for a place marker.
        Log << QStringLiteral("%1 %2 %3 %4").arg(Level).arg(Category).arg(Source, Text);
    }
    ComPtr<ITDataCollection> DataCollection() override { return Collection; }
    QList<TNamedExpression> NamedExpressions() override { return Named; }
    HRESULT PrepareExpressionHandler(const ComPtr<IUnknown> &Entry, const QString &Text,
                                     ComPtr<IFormixHandler> &Handler) override
    {
        // Expressions go through the real handler, so faulty texts in the tests fail as they do in
        // the program.
        return TryPrepareFormixHandlerForEntry(&Host, Entry, Text, Handler);
    }
    // The item is ignored and never dereferenced. The tests with a preset depend on this, because
    // the pointer they pass does not point to a legend item.
    ComPtr<IUnknown> LegendItemData(TMapLegendItem_ *) override { return LegendData; }
};

// Gives access to EditCell and EditorOpen, which are not reached through control names. The cast
// to a reference throws if the open dialog is another one.
TColTrfWF &Wizard(QDialog &Form)
{
    return dynamic_cast<TColTrfWF &>(Form);
}

// The index of the visible page: 0 name, 1 table, 2 column or expression, 3 kind of transfer, 4
// the table of single values, 5 the intervals.
int Page(QDialog &Form)
{
    return findControl<QStackedWidget>(Form, QStringLiteral("nbCTW"))->currentIndex();
}

// Selects the table node of that name (none for an unknown name: the selection is cleared).
void SelectTable(QDialog &Form, const QString &Name)
{
    // The tree has databases on the top level and their tables below. The search runs from the top
    // and stops at the first match, so with two sources the one inserted last is searched first.
    auto *tree = findControl<QTreeWidget>(Form, QStringLiteral("tvSelTable"));
    tree->clearSelection();
    for (int r = 0; r < tree->topLevelItemCount(); ++r)
        for (int c = 0; c < tree->topLevelItem(r)->childCount(); ++c)
            if (tree->topLevelItem(r)->child(c)->text(0) == Name) {
                tree->setCurrentItem(tree->topLevelItem(r)->child(c));
                return;
            }
}

// The name must match exactly, including case. If none matches, the selection stays as it was.
void SelectColumn(QDialog &Form, const QString &Name)
{
    auto *list = findControl<QTreeWidget>(Form, QStringLiteral("lvSelAttr"));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == Name)
            list->setCurrentItem(list->topLevelItem(i));
}

// Joins name and type text as "NUM:type" in the order of the list, so one comparison checks which
// columns are offered, their order and their types.
QStringList Columns(QDialog &Form)
{
    QStringList names;
    auto *list = findControl<QTreeWidget>(Form, QStringLiteral("lvSelAttr"));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0) + QLatin1Char(':') + list->topLevelItem(i)->text(1);
    return names;
}

// Data rows start at 1, since row 0 is the header. Column 0 holds the value or the lower bound; in
// the interval grid column 1 holds the upper bound.
QStringList GridRow(QDialog &Form, const char *Grid, int Row)
{
    return findControl<TStringGridEx>(Form, QLatin1String(Grid))->Rows(Row);
}

// Name, table, column: on page 3 afterwards.
void ToKindPage(QDialog &Form, const QString &Table, const QString &Column, const QString &Name = QStringLiteral("T"))
{
    // Each click on Next runs the check of its page, and a refusal leaves the wizard where it was
    // without stopping this function. Tests that depend on the result therefore check the page
    // index afterwards.
    setText(Form, QStringLiteral("eName"), Name);
    click(Form, QStringLiteral("btNext"));
    SelectTable(Form, Table);
    click(Form, QStringLiteral("btNext"));
    SelectColumn(Form, Column);
    click(Form, QStringLiteral("btNext"));
}

// Runs the wizard on one GeoPackage that is written once for all tests of the fixture, while the
// application, its transfers and its log are new for each test. A test installs a ModalScript
// first and then opens the wizard, which runs the script while the dialog is open.
class ColorTransferWizard : public testing::Test {
protected:
    static inline QTemporaryDir *Dir = nullptr;
    static inline QString GeoPackage;
    TWizardApplication App;
    bool EditAfter = false;

    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir(TestTempFolder() + QStringLiteral("/wizard-XXXXXX"));
        GeoPackage = MakeGeoPackage(Dir->path());
    }
    static void TearDownTestSuite()
    {
        // Deleting the object also removes the folder with the files in it.
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override
    {
        RegisterTransferServer();
        // A fixed seed makes the proposed colours the same on each run.
        SeedColorGenerator(7);
        AddSource(GeoPackage, QStringLiteral("values"));
    }
    // A GeoPackage connected as the first entry of the data collection.
    ComPtr<ITSimpleFeatureEntry> AddSource(const QString &Path, const QString &Name)
    {
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(PROVIDER_OGR);
        entry->setItemPath(Path);
        entry->setName(Name);
        entry->connect(1);
        // Inserted at the front, so item 0 is always the source connected last; Table() looks
        // there.
        App.Collection->insert(0, ComPtr<ITDataEntry>(entry));
        return entry;
    }
    ComPtr<ITSimpleFeatureTable> Table(const QString &Name)
    {
        return App.Collection->item(0).query<ITSimpleFeatureEntry>()->findTableByName(Name);
    }
};

TEST_F(ColorTransferWizard, PagesRefuseWhatIsMissing)
{
    App.Transfers.Add(QStringLiteral("Roads"), QString(), ComPtr<IColorTransfer>(CoTableColorTransferByVariant::Create()));
    // The script only stores the steps. They run inside ShowColorTransferWizard further down,
    // while the dialog is open, and a failed ASSERT in them leaves the script function but not the
    // test.
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), EnglishText("caColorTransferWizard"));
        EXPECT_FALSE(isVisible(form, QStringLiteral("sb11")));
        EXPECT_FALSE(isVisible(form, QStringLiteral("btEditTabTrf")));
        EXPECT_FALSE(isEnabled(form, QStringLiteral("btPrev")));
        // Only the empty name gets the message about a missing name. Three blanks are refused with
        // the duplicate message, and "roads" collides with the existing "Roads" because case is
        // ignored.
        for (const char *name : {"", "   ", "roads"}) {
            setText(form, QStringLiteral("eName"), QLatin1String(name));
            click(form, QStringLiteral("btNext"));
            EXPECT_EQ(Page(form), 0) << name;
        }
        setText(form, QStringLiteral("eName"), QStringLiteral("New"));
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(Page(form), 1);
        // No node, then the database node.
        click(form, QStringLiteral("btNext"));
        auto *tree = findControl<QTreeWidget>(form, QStringLiteral("tvSelTable"));
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
        // The database node is a selection but not a table, so it is refused with the same message
        // as no selection at all.
        tree->setCurrentItem(tree->topLevelItem(0));
        click(form, QStringLiteral("btNext"));
        EXPECT_EQ(Page(form), 1);
        // A table of dates only offers no column.
        SelectTable(form, QStringLiteral("dates"));
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(Page(form), 2);
        EXPECT_EQ(text(form, QStringLiteral("laSeTable")), QStringLiteral("values\\dates"));
        EXPECT_TRUE(Columns(form).isEmpty());
        click(form, QStringLiteral("btNext"));
        EXPECT_EQ(Page(form), 2);
        click(form, QStringLiteral("btPrev"));
        SelectTable(form, QStringLiteral("parcels"));
        click(form, QStringLiteral("btNext"));
        // DAY is missing, because a date cannot be used for a transfer. The other columns keep the
        // order of the table.
        EXPECT_EQ(Columns(form), QStringList({QStringLiteral("NUM:") + EnglishText("caNumberFieldType"),
                                              QStringLiteral("REAL:") + EnglishText("caFloatFieldType"),
                                              QStringLiteral("NAME:") + EnglishText("caStringFieldType"),
                                              QStringLiteral("FLAG:") + EnglishText("caBoolFieldType")}));
        SelectColumn(form, QStringLiteral("NUM"));
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(Page(form), 3);
        // Decimal places only make sense for a floating point column, and NUM is an integer one.
        EXPECT_FALSE(isVisible(form, QStringLiteral("seDecPlaces")));
        click(form, QStringLiteral("btNext")); // no kind chosen
        EXPECT_EQ(Page(form), 3);
        click(form, QStringLiteral("btCancel"));
    });
    // Set to true so that a cancelled wizard which wrote false would be noticed.
    EditAfter = true;
    EXPECT_EQ(ShowColorTransferWizard(nullptr, &App, EditAfter), -1);
    EXPECT_TRUE(EditAfter); // Cancel leaves it
    QStringList texts;
    for (const TMessageCall &m : script.messages())
        texts << m.Text;
    // Seven messages in the order of the refusals: three for the name, two for the table, one for
    // the column and one for the kind.
    EXPECT_EQ(texts, QStringList({EnglishText("msCTWNoName"), EnglishMessage("msCTWDuplicatesName", {QStringLiteral("   ")}),
                                  EnglishMessage("msCTWDuplicatesName", {QStringLiteral("roads")}), EnglishText("msCTWNoSelTable"),
                                  EnglishText("msCTWNoSelTable"), EnglishText("msCTWNoSelItem"), EnglishText("msCTWNoSelType")}));
    EXPECT_EQ(App.Transfers.Count(), 1);
}

TEST_F(ColorTransferWizard, WithoutOpenDatabasesTheTreeIsEmpty)
{
    App.Collection->clear();
    ModalScript script([&](QDialog &form) {
        setText(form, QStringLiteral("eName"), QStringLiteral("T"));
        click(form, QStringLiteral("btNext"));
        // An empty collection is no error when the page opens; only the next click is refused,
        // with the usual message about the table.
        EXPECT_EQ(findControl<QTreeWidget>(form, QStringLiteral("tvSelTable"))->topLevelItemCount(), 0);
        click(form, QStringLiteral("btNext"));
        EXPECT_EQ(Page(form), 1);
        click(form, QStringLiteral("btCancel"));
    });
    EXPECT_EQ(ShowColorTransferWizard(nullptr, &App, EditAfter), -1);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishText("msCTWNoSelTable"));
}

TEST_F(ColorTransferWizard, IntegerIntervalsMakeARangeTransferWithExclusiveUpperBounds)
{
    ModalScript script([&](QDialog &form) {
        ToKindPage(form, QStringLiteral("parcels"), QStringLiteral("NUM"));
        check(form, QStringLiteral("rbRangeTrf"));
        // Ten integers in three intervals leave a remainder of one, which goes to the first: 1..4
        // holds four numbers, 5..7 and 8..10 hold three each.
        setText(form, QStringLiteral("seIntervals"), QStringLiteral("3"));
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(Page(form), 5);
        EXPECT_TRUE(isVisible(form, QStringLiteral("btEditTabTrf")));
        EXPECT_EQ(text(form, QStringLiteral("btNext")), EnglishText("btFinish"));
        // The first four columns show the bounds twice, here 1 and 4 and again 1 and 4.
        EXPECT_EQ(GridRow(form, "sgRangeTrf", 1).mid(0, 4), QStringList({"1", "4", "1", "4"}));
        EXPECT_EQ(GridRow(form, "sgRangeTrf", 2).mid(0, 2), QStringList({"5", "7"}));
        EXPECT_EQ(GridRow(form, "sgRangeTrf", 3).mid(0, 2), QStringList({"8", "10"}));
        // Prev goes back to page 3 and forward again makes the intervals afresh.
        click(form, QStringLiteral("btPrev"));
        EXPECT_EQ(Page(form), 3);
        EXPECT_EQ(text(form, QStringLiteral("btNext")), EnglishText("btNext"));
        setText(form, QStringLiteral("seIntervals"), QStringLiteral("5"));
        click(form, QStringLiteral("btNext"));
        // Five intervals and the header row. The three intervals made before must be gone and not
        // added to.
        EXPECT_EQ(findControl<TStringGridEx>(form, QStringLiteral("sgRangeTrf"))->RowCount(), 6);
        click(form, QStringLiteral("btNext")); // Finish
    });
    const int index = ShowColorTransferWizard(nullptr, &App, EditAfter);
    ASSERT_EQ(index, 0);
    EXPECT_FALSE(EditAfter);
    const TColorTransferItem *item = App.Transfers.GetItem(index);
    EXPECT_EQ(item->Name, QStringLiteral("T"));
    EXPECT_EQ(item->GetFlags(), TRF_BYVARIANT | TRF_RANGE);
    const ComPtr<IRangeColorTransferByVariant> range = item->Transfer.query<IRangeColorTransferByVariant>();
    ASSERT_TRUE(range);
    ASSERT_EQ(range->count(), 5);
    TTransferItem first, last;
    range->item(0, first);
    range->item(4, last);
    EXPECT_EQ(first.Value.AsInteger(), 1);
    // The grid shows closed integer intervals, while the transfer stores an exclusive upper bound,
    // so one is added: 1..2 becomes 1 and 3, and 9..10 becomes 9 and 11.
    EXPECT_EQ(first.Value2.AsInteger(), 3); // 1..2 closed
    EXPECT_EQ(last.Value2.AsInteger(), 11);
    // One log line although the intervals were made twice: the transfer is created only on Finish.
    EXPECT_EQ(App.Log, QStringList({QStringLiteral("64 1 IMirel32 IRangeColorTransferByVariant")}));
}

TEST_F(ColorTransferWizard, UniqueValuesOfEachColumnKind)
{
    struct {
        const char *Column;
        QStringList Values;
        // Only numbers can be split into intervals, so the choice must be disabled for the boolean
        // and the text column.
        bool RangeEnabled;
    } cases[] = {
        {"FLAG", {EnglishText("txFalse"), EnglishText("txTrue")}, false},
        {"NAME", {"Lakes", "Rivers", "roads", "Roads", "Woods"}, false},
        {"NUM", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, true},
    };
    for (const auto &c : cases) {
        // Emptied for each case, so that the new transfer has index 0 each time.
        App.Transfers.Clear();
        ModalScript script([&](QDialog &form) {
            ToKindPage(form, QStringLiteral("parcels"), QLatin1String(c.Column));
            EXPECT_EQ(isEnabled(form, QStringLiteral("rbRangeTrf")), c.RangeEnabled) << c.Column;
            check(form, QStringLiteral("rbTableTrf"));
            click(form, QStringLiteral("btNext"));
            ASSERT_EQ(Page(form), 4) << c.Column;
            QStringList shown;
            // Reads just as many rows as are expected. A surplus row would show up later in the
            // count of the finished transfer. NUM must come in numeric order, with 10 last and not
            // after 1.
            for (int r = 1; r <= int(c.Values.size()); ++r)
                shown << GridRow(form, "sgTableTrf", r).at(0);
            EXPECT_EQ(shown, c.Values) << c.Column;
            // Random colours of three channels below 255.
            const qint32 color = GridRow(form, "sgTableTrf", 1).at(2).toInt();
            EXPECT_NE(color & 0xFF, 0xFF);
            click(form, QStringLiteral("btNext"));
        });
        ASSERT_EQ(ShowColorTransferWizard(nullptr, &App, EditAfter), 0) << c.Column;
        const TColorTransferItem *item = App.Transfers.GetItem(0);
        EXPECT_EQ(item->GetFlags(), TRF_BYVARIANT | TRF_TABLE);
        EXPECT_EQ(item->Transfer.query<ITableColorTransferByVariant>()->count(), int(c.Values.size())) << c.Column;
    }
    const ComPtr<ITableColorTransferByVariant> flags = App.Transfers.GetItem(0)->Transfer.query<ITableColorTransferByVariant>();
    Q_UNUSED(flags);
}

TEST_F(ColorTransferWizard, DoublesSplitOnTheirDecimalPlaces)
{
    ModalScript script([&](QDialog &form) {
        ToKindPage(form, QStringLiteral("parcels"), QStringLiteral("REAL"));
        EXPECT_TRUE(isVisible(form, QStringLiteral("seDecPlaces")));
        check(form, QStringLiteral("rbRangeTrf"));
        // With one decimal place the range runs from 5 to 103 tenths, since 10.25 goes up to 10.3.
        // These 98 tenths make three intervals of 20 and two of 19, which gives 0.5, 2.5, 4.5,
        // 6.5, 8.4 and 10.3.
        setText(form, QStringLiteral("seDecPlaces"), QStringLiteral("1"));
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(Page(form), 5);
        QStringList bounds;
        for (int r = 1; r <= 5; ++r)
            bounds << GridRow(form, "sgRangeTrf", r).at(0);
        // Neighbouring intervals of doubles share a bound, so five lower bounds and the last upper
        // one describe the whole split.
        bounds << GridRow(form, "sgRangeTrf", 5).at(1);
        EXPECT_EQ(bounds, QStringList({"0.5", "2.5", "4.5", "6.5", "8.4", "10.3"}));
        // This button finishes the wizard as Next does on the last page, but also asks for the
        // editor afterwards, which EditAfter reports.
        click(form, QStringLiteral("btEditTabTrf"));
    });
    const int index = ShowColorTransferWizard(nullptr, &App, EditAfter);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(EditAfter);
}

TEST_F(ColorTransferWizard, ReversedOrOverlappingIntervalsKeepTheWizardOpenAlsoOnEdit)
{
    ModalScript script([&](QDialog &form) {
        ToKindPage(form, QStringLiteral("parcels"), QStringLiteral("NUM"));
        check(form, QStringLiteral("rbRangeTrf"));
        // Two intervals over 1 to 10 give 1..5 and 6..10, the rows that are damaged step by step
        // below.
        setText(form, QStringLiteral("seIntervals"), QStringLiteral("2"));
        click(form, QStringLiteral("btNext"));
        TColTrfWF &w = Wizard(form);
        // The first interval 1..5 becomes 9..5.
        w.EditCell(true, 0, 1);
        // EditCell takes the grid, the column and the row; true means the interval grid. The cell
        // changes only when Return is pressed in the editor.
        setText(form, QStringLiteral("eRanTrfValue"), QStringLiteral("9"));
        pressKey(form, QStringLiteral("eRanTrfValue"), Qt::Key_Return);
        EXPECT_EQ(GridRow(form, "sgRangeTrf", 1).at(0), QStringLiteral("9"));
        // The button that finishes and edits must run the same check as Finish, or it would let
        // reversed bounds through.
        click(form, QStringLiteral("btEditTabTrf"));
        EXPECT_EQ(Page(form), 5);
        // 1..7 overlaps 6..10.
        w.EditCell(true, 0, 1);
        setText(form, QStringLiteral("eRanTrfValue"), QStringLiteral("1"));
        pressKey(form, QStringLiteral("eRanTrfValue"), Qt::Key_Return);
        w.EditCell(true, 1, 1);
        setText(form, QStringLiteral("eRanTrfValue"), QStringLiteral("7"));
        pressKey(form, QStringLiteral("eRanTrfValue"), Qt::Key_Return);
        click(form, QStringLiteral("btNext"));
        EXPECT_EQ(Page(form), 5);
        // A value the converter cannot read keeps the editor open.
        w.EditCell(true, 1, 1);
        setText(form, QStringLiteral("eRanTrfValue"), QStringLiteral("x"));
        pressKey(form, QStringLiteral("eRanTrfValue"), Qt::Key_Return);
        EXPECT_TRUE(w.EditorOpen());
        // Escape drops the unreadable text and closes the editor, so the dialog can be cancelled
        // afterwards.
        pressKey(form, QStringLiteral("eRanTrfValue"), Qt::Key_Escape);
        EXPECT_FALSE(w.EditorOpen());
        click(form, QStringLiteral("btCancel"));
    });
    EXPECT_EQ(ShowColorTransferWizard(nullptr, &App, EditAfter), -1);
    QStringList texts;
    for (const TMessageCall &m : script.messages())
        texts << m.Text;
    // The unreadable value is reported by the editor itself, with the text that was typed; the
    // first two messages come from the interval check on finishing.
    EXPECT_EQ(texts, QStringList({EnglishText("msCTWBadInterval"), EnglishText("msCTWOverlapIntervals"),
                                  EnglishMessage("msBadValue", {QStringLiteral("x")})}));
    EXPECT_EQ(App.Transfers.Count(), 0);
}

TEST_F(ColorTransferWizard, AServerFailureIsShownAndTheWizardStaysWithItsRows)
{
    ModalScript script([&](QDialog &form) {
        ToKindPage(form, QStringLiteral("parcels"), QStringLiteral("NUM"));
        check(form, QStringLiteral("rbRangeTrf"));
        setText(form, QStringLiteral("seIntervals"), QStringLiteral("2"));
        click(form, QStringLiteral("btNext"));
        TColTrfWF &w = Wizard(form);
        // An upper bound whose + 1 the transfer cannot hold.
        w.EditCell(true, 1, 2);
        // The largest 32-bit integer is a valid bound in the grid. It fails only when the transfer
        // is made, because the exclusive bound would be 2147483648.
        setText(form, QStringLiteral("eRanTrfValue"), QStringLiteral("2147483647"));
        pressKey(form, QStringLiteral("eRanTrfValue"), Qt::Key_Return);
        click(form, QStringLiteral("btNext"));
        EXPECT_EQ(Page(form), 5);
        // After the failure the edited row is still there, so the user can correct it and does not
        // have to start again.
        EXPECT_EQ(GridRow(form, "sgRangeTrf", 2).at(1), QStringLiteral("2147483647"));
        click(form, QStringLiteral("btCancel"));
    });
    EXPECT_EQ(ShowColorTransferWizard(nullptr, &App, EditAfter), -1);
    ASSERT_EQ(script.messages().size(), 1);
    // Icon is a set of flags, so the error bit is masked out before the comparison.
    EXPECT_EQ(script.messages().at(0).Icon & MB_ICONERROR, MB_ICONERROR);
    EXPECT_EQ(App.Transfers.Count(), 0);
    ASSERT_EQ(App.Log.size(), 2);
    // The failure is logged as a second line under level 16, with the error text after the name of
    // the interface.
    EXPECT_TRUE(App.Log.at(1).startsWith(QStringLiteral("16 1 IMirel32 IRangeColorTransferByVariant - error: ")));
}

TEST_F(ColorTransferWizard, MoreThan150ValuesAskBeforeGoingOn)
{
    for (const int n : {150, 151}) {
        ModalScript script([&](QDialog &form) {
            ToKindPage(form, QStringLiteral("many%1").arg(n), QStringLiteral("ID"));
            check(form, QStringLiteral("rbTableTrf"));
            click(form, QStringLiteral("btNext"));
            // 150 values go on to page 4 without a question. With 151 the question comes up, the
            // answer No is given and the wizard stays on page 3.
            EXPECT_EQ(Page(form), n == 150 ? 4 : 3);
            click(form, QStringLiteral("btCancel"));
        });
        // The answer is queued before the wizard runs, because the question appears while
        // ShowColorTransferWizard is still active.
        script.answer(mrNo);
        EXPECT_EQ(ShowColorTransferWizard(nullptr, &App, EditAfter), -1);
        if (n == 150) {
            EXPECT_TRUE(script.messages().isEmpty());
            script.handler(); // the queued answer stays unused
            continue;
        }
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msCTWMaxCountQuest", {QStringLiteral("150")}));
        EXPECT_EQ(script.messages().at(0).Title, EnglishText("txWarning"));
    }
}

TEST_F(ColorTransferWizard, ATableWithoutValuesCannotBeSplit)
{
    ModalScript script([&](QDialog &form) {
        ToKindPage(form, QStringLiteral("empty"), QStringLiteral("NUM"));
        check(form, QStringLiteral("rbRangeTrf"));
        // A table without rows has neither a minimum nor a maximum, so there is nothing to divide;
        // the check comes on leaving the page for the kind.
        click(form, QStringLiteral("btNext"));
        EXPECT_EQ(Page(form), 3);
        click(form, QStringLiteral("btCancel"));
    });
    EXPECT_EQ(ShowColorTransferWizard(nullptr, &App, EditAfter), -1);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishText("msCTWNoValuesToSplit"));
}

// A table damaged part-way through: its values are no values of the table, so no transfer is made of them; the
// failure is shown and the wizard stays on its page, by a column and by an expression alike.
TEST_F(ColorTransferWizard, ATableThatCannotBeReadOnMakesNoTransfer)
{
    const QString damaged = DamagedData::WritePagedGeoPackage(Dir->path(), QStringLiteral("damaged.gpkg"), 2000, true);
    ASSERT_TRUE(DamagedData::DamageRowPage(damaged, 1000));
    // The damaged source lands in front of the one from SetUp, and the entry is kept so that it
    // can be disconnected at the end.
    const ComPtr<ITSimpleFeatureEntry> entry = AddSource(damaged, QStringLiteral("damaged"));
    const struct {
        const char *Source;
        bool Expression;
    } sources[] = {{"the column", false}, {"an expression", true}};
    for (const auto &source : sources) {
        SCOPED_TRACE(source.Source);
        ModalScript script([&](QDialog &form) {
            // The way of choosing the values is set on the first page, as it decides what page 2
            // will ask for.
            if (source.Expression)
                check(form, QStringLiteral("rbByExpression"));
            setText(form, QStringLiteral("eName"), QStringLiteral("T"));
            click(form, QStringLiteral("btNext"));
            SelectTable(form, QStringLiteral("roads"));
            click(form, QStringLiteral("btNext"));
            if (source.Expression)
                findControl<QPlainTextEdit>(form, QStringLiteral("eExpression"))->setPlainText(QStringLiteral("@NAME"));
            else
                SelectColumn(form, QStringLiteral("NAME"));
            click(form, QStringLiteral("btNext"));
            // Choosing the column or the expression still works on the damaged table. The failure
            // appears only when the values are collected, on leaving page 3.
            ASSERT_EQ(Page(form), 3);
            check(form, QStringLiteral("rbTableTrf"));
            click(form, QStringLiteral("btNext"));
            EXPECT_EQ(Page(form), 3);
            click(form, QStringLiteral("btCancel"));
        });
        EXPECT_EQ(ShowColorTransferWizard(nullptr, &App, EditAfter), -1);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Icon & MB_ICONERROR, MB_ICONERROR);
        // The message must name the table and pass on the reason given by the database, so the
        // user learns which data is damaged.
        EXPECT_TRUE(script.messages().at(0).Text.contains(QLatin1String("\"roads\"")))
            << script.messages().at(0).Text.toStdString();
        EXPECT_TRUE(script.messages().at(0).Text.contains(QLatin1String("malformed")))
            << script.messages().at(0).Text.toStdString();
        EXPECT_EQ(App.Transfers.Count(), 0);
    }
    entry->disconnect();
}

TEST_F(ColorTransferWizard, ExpressionsByTextAndByName)
{
    // Goes in as the preset and comes back as the result; the angle brackets mark the name of a
    // stored expression.
    QString text = QStringLiteral(">gone<");
    bool isExpression = false;
    // Counts the runs of the script. If the dialog never opened, none of the checks inside would
    // run, and the test has to notice that.
    int scripted = 0;
    ModalScript script([&](QDialog &form) {
        ++scripted;
        // The preset mode and memo.
        EXPECT_TRUE(isChecked(form, QStringLiteral("rbByExpression")));
        setText(form, QStringLiteral("eName"), QStringLiteral("E"));
        click(form, QStringLiteral("btNext"));
        // The preset table is selected.
        EXPECT_EQ(findControl<QTreeWidget>(form, QStringLiteral("tvSelTable"))->currentItem()->text(0),
                  QStringLiteral("parcels"));
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(Page(form), 2);
        auto *memo = findControl<QPlainTextEdit>(form, QStringLiteral("eExpression"));
        EXPECT_EQ(memo->toPlainText(), QStringLiteral(">gone<"));
        // App.Named is still empty here, so the name in the memo cannot be resolved.
        click(form, QStringLiteral("btNext")); // unknown name
        EXPECT_EQ(Page(form), 2);
        // A faulty expression selects its faulty part.
        memo->setPlainText(QStringLiteral("@NUM + "));
        // The plus sign lacks its right operand. The cursor or the selection must move to the
        // fault, because the text in the memo is the faulty text itself.
        click(form, QStringLiteral("btNext"));
        EXPECT_EQ(Page(form), 2);
        EXPECT_TRUE(memo->textCursor().hasSelection() || memo->textCursor().position() > 0);
        // Inside a named expression the error selects nothing.
        App.Named = {{1, QStringLiteral("bad"), QStringLiteral("@NUM +")}, {2, QStringLiteral("gone"), QStringLiteral("@NUM * 2")}};
        // The fault now lies in the stored text "@NUM +", so a position in it would mean nothing
        // in the memo, which shows only ">bad<".
        memo->setPlainText(QStringLiteral(">bad<"));
        click(form, QStringLiteral("btNext"));
        EXPECT_FALSE(memo->textCursor().hasSelection());
        memo->setPlainText(QStringLiteral(">gone<"));
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(Page(form), 3);
        check(form, QStringLiteral("rbTableTrf"));
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(Page(form), 4);
        // "gone" now stands for "@NUM * 2", so the ten values 1 to 10 become 2 to 20 in numeric
        // order.
        EXPECT_EQ(GridRow(form, "sgTableTrf", 1).at(0), QStringLiteral("2"));
        EXPECT_EQ(GridRow(form, "sgTableTrf", 10).at(0), QStringLiteral("20"));
        click(form, QStringLiteral("btNext"));
    });
    App.LegendData = ComPtr<IUnknown>(Table(QStringLiteral("parcels")));
    auto *layer = reinterpret_cast<TMapLegendItem_ *>(&App); // the double answers for any item
    // The true after the text says that the preset is an expression. isExpression is an output and
    // starts as false, so the wizard has to set it.
    const int index = RunColorTransferWizard(nullptr, &App, layer, EditAfter, text, true, isExpression);
    EXPECT_EQ(scripted, 1);
    EXPECT_EQ(index, 0);
    // The name in brackets is returned and not the text it stands for, so later changes to the
    // stored expression can still take effect.
    EXPECT_EQ(text, QStringLiteral(">gone<"));
    EXPECT_TRUE(isExpression);
    QStringList texts;
    for (const TMessageCall &m : script.messages())
        texts << m.Text;
    // One message each for the unknown name, the faulty text and the faulty stored expression.
    // Only the first is compared in full.
    ASSERT_EQ(texts.size(), 3) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(texts.at(0), EnglishMessage("msCTWUnknownExpression", {QStringLiteral("gone")}));
}

TEST_F(ColorTransferWizard, ThePresetColumnIsChosen)
{
    // Written in lower case on purpose: the preset finds REAL regardless of case, and the result
    // comes back in the spelling of the table.
    QString text = QStringLiteral("real");
    // Starts as true, the opposite of the expected result, so the wizard must write it.
    bool isExpression = true;
    ModalScript script([&](QDialog &form) {
        EXPECT_TRUE(isChecked(form, QStringLiteral("rbByDBField")));
        setText(form, QStringLiteral("eName"), QStringLiteral("P"));
        click(form, QStringLiteral("btNext"));
        // The table page is passed without a choice, because the table of the legend item is
        // already selected.
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(Page(form), 2);
        const QList<QTreeWidgetItem *> selected =
            findControl<QTreeWidget>(form, QStringLiteral("lvSelAttr"))->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first()->text(0), QStringLiteral("REAL"));
        click(form, QStringLiteral("btNext"));
        check(form, QStringLiteral("rbTableTrf"));
        setText(form, QStringLiteral("seDecPlaces"), QStringLiteral("2"));
        click(form, QStringLiteral("btNext"));
        // The value 0.5 is shown with the two decimal places chosen on the page, hence the
        // trailing zero.
        EXPECT_EQ(GridRow(form, "sgTableTrf", 1).at(0), QStringLiteral("0.50"));
        click(form, QStringLiteral("btEditTabTrf"));
    });
    App.LegendData = ComPtr<IUnknown>(Table(QStringLiteral("parcels")));
    auto *layer = reinterpret_cast<TMapLegendItem_ *>(&App);
    EXPECT_EQ(RunColorTransferWizard(nullptr, &App, layer, EditAfter, text, false, isExpression), 0);
    EXPECT_TRUE(EditAfter);
    EXPECT_EQ(text, QStringLiteral("REAL"));
    EXPECT_FALSE(isExpression);
}

// ---------------------------------------------------------------------------------------------------------------
// The values behind the last pages

TEST(WizardValues, IntegerAndDoubleSplits)
{
    struct {
        double Min, Max;
        int Count, Decimals;
        qint32 Type;
        // Integer intervals are closed and the next one starts one higher; intervals of doubles
        // share their bound. For doubles the last bound lies above the maximum, so that an
        // exclusive upper bound still takes the maximum in: 0 to 0.002 ends at 0.003, and 5 to 5
        // becomes 5 to 5.001.
        QStringList Bounds; // lower..upper of each interval
        // Split may change the type. With a maximum of 2147483647 the last bound becomes
        // 2147483648, which no 32-bit integer holds, so the intervals turn into doubles.
        qint32 TypeAfter;
    } cases[] = {
        {1, 10, 5, 3, WVT_INTEGER, {"1..2", "3..4", "5..6", "7..8", "9..10"}, WVT_INTEGER},
        {1, 10, 3, 3, WVT_INTEGER, {"1..4", "5..7", "8..10"}, WVT_INTEGER},
        {1, 3, 5, 3, WVT_INTEGER, {"1..3"}, WVT_INTEGER},
        {7, 7, 5, 3, WVT_INTEGER, {"7..7"}, WVT_INTEGER},
        {-2000000000, 2000000000, 5, 3, WVT_INTEGER,
         {"-2000000000..-1200000000", "-1199999999..-400000000", "-399999999..400000000", "400000001..1200000000",
          "1200000001..2000000000"},
         WVT_INTEGER},
        {0.5, 10.25, 5, 1, WVT_DOUBLE, {"0.5..2.5", "2.5..4.5", "4.5..6.5", "6.5..8.4", "8.4..10.3"}, WVT_DOUBLE},
        {5, 5, 5, 3, WVT_DOUBLE, {"5..5.001"}, WVT_DOUBLE},
        {0, 0.002, 5, 3, WVT_DOUBLE, {"0..0.001", "0.001..0.002", "0.002..0.003"}, WVT_DOUBLE},
        {0, 2147483647, 2, 0, WVT_INTEGER, {"0..1073741824", "1073741824..2147483648"}, WVT_DOUBLE},
    };
    SeedColorGenerator(3);
    for (const auto &c : cases) {
        TWizardValues values;
        // Setting both ends directly is enough for Split, so no table is needed here.
        values.Minimum = c.Min;
        values.Maximum = c.Max;
        values.Decimals = c.Decimals;
        qint32 type = c.Type;
        values.Split(type, c.Count);
        QStringList bounds;
        // The number of intervals may be smaller than the one asked for: the integers 1 to 3 asked
        // for in five parts give the single interval 1..3.
        for (int i = 0; i < values.List.Count(); ++i) {
            const TVariantListItem *item = values.List.GetItem(i);
            bounds << VarToStr(item->Value) + QStringLiteral("..") + VarToStr(item->Value2);
            EXPECT_LT(item->Data1 & 0xFF, 255);
        }
        EXPECT_EQ(bounds, c.Bounds) << c.Min << ".." << c.Max;
        EXPECT_EQ(type, c.TypeAfter);
    }
    // The first interval of -2e9..2e9 holds one integer more: 800,000,001 integers.
    TWizardValues none;
    qint32 type = WVT_INTEGER;
    EXPECT_FALSE(none.Scanned());
    // Without a minimum and a maximum Split throws instead of returning an empty list, so callers
    // have to ask Scanned first or catch the exception.
    EXPECT_THROW(none.Split(type, 5), Exception);
    // Numbers for display have thousands separators and exactly the given number of decimals, so
    // 1234.5 with two becomes 1,234.50.
    EXPECT_EQ(TWizardValues::NumberText(1234.5, 2), QStringLiteral("1,234.50"));
    EXPECT_EQ(TWizardValues::NumberText(1234, 0), QStringLiteral("1,234"));
}

TEST(WizardValues, IntervalChecksShareTheEditorsRules)
{
    struct TRange {
        double Lower, Upper;
    };
    struct {
        qint32 Type;
        QList<TRange> Rows;
        // The row the check must report, or -1 for no fault. For an overlap it is the first row of
        // the pair; for reversed bounds it is the reversed row itself.
        int Row;
        const char *Key;
    } cases[] = {
        {WVT_INTEGER, {{0, 10}, {2, 8}}, 0, "msCTWOverlapIntervals"},
        {WVT_INTEGER, {{2, 8}, {0, 10}}, 0, "msCTWOverlapIntervals"},
        {WVT_DOUBLE, {{0, 10}, {10, 20}}, -1, ""},
        {WVT_INTEGER, {{0, 10}, {10, 20}}, 0, "msCTWOverlapIntervals"},
        {WVT_INTEGER, {{0, 10}, {11, 20}}, -1, ""},
        {WVT_INTEGER, {{5, 5}}, -1, ""},
        {WVT_DOUBLE, {{5, 5}}, 0, "msCTWBadInterval"},
        {WVT_INTEGER, {{0, 3}, {9, 5}}, 1, "msCTWBadInterval"},
    };
    for (const auto &c : cases) {
        TVariantList list;
        list.AllowDuplicates = true;
        for (const TRange &r : c.Rows) {
            // The bounds carry the type of the column, because the same numbers are judged
            // differently. As integers 0..10 and 10..20 both contain 10 and overlap, as doubles
            // they only touch. 5..5 holds one integer but is an empty interval of doubles.
            const OleVariant lower = c.Type == WVT_INTEGER ? OleVariant(int(r.Lower)) : OleVariant(r.Lower);
            const OleVariant upper = c.Type == WVT_INTEGER ? OleVariant(int(r.Upper)) : OleVariant(r.Upper);
            // Add takes only the lower bound and returns the position of the new item, through
            // which the upper bound is set.
            list.GetItem(list.Add(QString(), lower))->Value2 = upper;
        }
        QString key;
        EXPECT_EQ(FindColorIntervalFault(&list, c.Type, key), c.Row);
        if (c.Row >= 0) {
            // The key of the message is compared only for a fault; for valid rows it has no say in
            // the result.
            EXPECT_EQ(key, QLatin1String(c.Key));
        }
    }
}

} // namespace
