// The symbol transfer wizard over a GeoPackage written by GDAL in the test and symbol libraries made in memory: the
// library page with its checks and order, the symbols the rows get, the grids and their editing, the interval
// checks, and the transfer it adds; driven by its controls through the modal runner.
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"
#include "project/uExpressionList.h"
#include "project/uProjectHost.h"
#include "foundation/GridsEx.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/fSymTrf70.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

namespace {

// "symbols.gpkg": "parcels" (7 points: NUM 1..7, REAL 0.5 1 .. 5 10.25, NAME).
QString MakeSymbolWizardData(const QString &Folder)
{
    // The drivers must be registered before GetDriverByName can find one; registering again in the
    // same process does no harm.
    GDALAllRegister();
    const QString path = Folder + QStringLiteral("/symbols.gpkg");
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    // Zero sizes, no bands and GDT_Unknown ask for a data set without a raster, which then takes
    // vector layers.
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRSpatialReference srs;
    srs.importFromEPSG(4326);
    OGRLayer *l = ds->CreateLayer("parcels", &srs, wkbPoint, nullptr);
    OGRFieldDefn num("NUM", OFTInteger), real("REAL", OFTReal), name("NAME", OFTString);
    for (OGRFieldDefn *d : {&num, &real, &name})
        l->CreateField(d);
    // The smallest and largest values frame the intervals of the range test: 0.5 is the first
    // bound, and 10.25 appears as 10.3 with one decimal place.
    const double reals[] = {0.5, 1, 2, 3, 4, 5, 10.25};
    for (int i = 1; i <= 7; ++i) {
        OGRFeature f(l->GetLayerDefn());
        f.SetField("NUM", i);
        f.SetField("REAL", reals[i - 1]);
        // NAME has just two different values, odd for 1, 3, 5 and 7 and even for 2, 4 and 6, so a
        // table over it gets two rows while one over NUM gets seven.
        f.SetField("NAME", i % 2 ? "odd" : "even");
        OGRPoint p(14.0 + i * 0.01, 50.0);
        // SetGeometry copies the point, so the local one may go at the end of the pass.
        f.SetGeometry(&p);
        EXPECT_EQ(l->CreateFeature(&f), OGRERR_NONE);
    }
    // Closing writes out what is still buffered. The wizard opens the file by its path later, so
    // this has to happen before the path is handed on.
    GDALClose(ds);
    return path;
}

// The application as the wizard sees it: the symbol libraries and transfers, the data collection with the
// GeoPackage, and the log.
class TSymbolWizardApplication : public ITransfersApplication, public IColorTransferApplication {
public:
    TSymbolLibsList Libraries;
    TSymbolTransfersList Transfers{nullptr, 0};
    TColorTransfersList ColorList;
    ComPtr<ITDataCollection> Collection{new TDataCollection};
    ComPtr<IUnknown> LegendData;
    IProjectHost Host;
    QStringList Log;
    QStringList Messages;
    int Modified = 0;

    ComPtr<IMRLanguageManager> LanguageManager() override { return EnglishTexts(); }
    // The wizard gets the address of the member itself, so what it adds is still there for the
    // test to examine after the dialog has closed.
    TSymbolLibsList *SymbolLibs() override { return &Libraries; }
    TSymbolTransfersList *SymbolTransfers() override { return &Transfers; }
    // Index 0 is the library that SetUp adds first. Its first symbol, {0, 0}, is the default
    // expected for a kind that was not chosen.
    qint32 StdSymbolLibIndex() override { return 0; }
    void PushCursor(qint32) override { }
    void PopCursor() override { }
    void AddMessage(quint32 Type, qint32, const QString &Text, const QString &) override
    {
        Messages << QStringLiteral("%1 %2").arg(Type).arg(Text);
    }
    void WriteLog(qint32 Level, qint32 Category, const QString &Source, const QString &Text) override
    {
        // An entry reads as level, category, source and text with blanks between, the form the
        // tests search for. Source and Text go in through one arg call, so a percent sign in
        // Source cannot be taken for a place to fill.
        Log << QStringLiteral("%1 %2 %3 %4").arg(Level).arg(Category).arg(Source, Text);
    }
    void MarkProjectModified() override { ++Modified; }
    qint32 CurrentActionHelpContext() override { return 0; }
    TColorTransfersList *ColorTransfers() override { return &ColorList; }
    TColorLists_ *ColorLists() override { return nullptr; }
    ComPtr<ITDataCollection> DataCollection() override { return Collection; }
    HRESULT PrepareExpressionHandler(const ComPtr<IUnknown> &Entry, const QString &Text,
                                     ComPtr<IFormixHandler> &Handler) override
    {
        return TryPrepareFormixHandlerForEntry(&Host, Entry, Text, Handler);
    }
    // The item is ignored and never read here, so a test may pass any pointer for it and decide
    // the answer through LegendData.
    ComPtr<IUnknown> LegendItemData(TMapLegendItem_ *) override { return LegendData; }
    qint32 VirtualKeyboardAvailable() override { return 0; }
    HRESULT GetVirtKeyboardText(QString &) override { return E_FAIL; }
    void RemoveFromWindowList(QWidget *) override { }
    ComPtr<ISubstPathManager> SubstPathManager() override { return {}; }
};

// The cast is to a reference, so a different dialog throws std::bad_cast at once and does not give
// a null pointer to trip over later.
TSymTrf70F &SymWizard(QDialog &Form)
{
    return dynamic_cast<TSymTrf70F &>(Form);
}

// The tests rely on these indexes: 0 name, 1 table, 2 column, 3 kind of transfer, 4 libraries, 5
// rows of a table transfer, 6 rows of a range transfer. The last two are alternatives, both
// reached from page 4.
int SymPage(QDialog &Form)
{
    return findControl<QStackedWidget>(Form, QStringLiteral("nbSTW"))->currentIndex();
}

// Name, table "parcels", column, kind: on page 4 afterwards.
void ToLibraryPage(QDialog &Form, const QString &Column, bool Range, const QString &Name = QStringLiteral("S"))
{
    setText(Form, QStringLiteral("eName"), Name);
    click(Form, QStringLiteral("btNext"));
    auto *tree = findControl<QTreeWidget>(Form, QStringLiteral("tvSelTable"));
    // The collection holds one entry with one table, so the first child of the first node is
    // "parcels".
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    click(Form, QStringLiteral("btNext"));
    auto *list = findControl<QTreeWidget>(Form, QStringLiteral("lvSelAttr"));
    // The comparison is exact, letter case included. A name that matches nothing leaves the list's
    // own selection as it was, so the mistake would show up only on a later page.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == Column)
            list->setCurrentItem(list->topLevelItem(i));
    click(Form, QStringLiteral("btNext"));
    check(Form, Range ? QStringLiteral("rbRangeTrf") : QStringLiteral("rbTableTrf"));
    click(Form, QStringLiteral("btNext"));
}

// Each row is reduced to the pair of library index (Data1) and symbol index within that library
// (Data2), so {3, 1} means the second symbol of lib3.
QList<TWizardSymbol> SymbolsOf(const TVariantList &List)
{
    QList<TWizardSymbol> symbols;
    for (int i = 0; i < List.Count(); ++i)
        symbols << TWizardSymbol{List.GetItem(i)->Data1, List.GetItem(i)->Data2};
    return symbols;
}

QStringList SymMessages(const ModalScript &Script)
{
    QStringList texts;
    for (const TMessageCall &m : Script.messages())
        texts << m.Text;
    return texts;
}

// The GeoPackage is made once for the suite, while googletest builds a new fixture for each test,
// so the libraries, transfers, log and EditAfter start afresh every time.
class SymbolTransferWizard : public testing::Test {
protected:
    static inline QTemporaryDir *Dir = nullptr;
    static inline QString GeoPackage;
    TSymbolWizardApplication App;
    bool EditAfter = false;

    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir(TestTempFolder() + QStringLiteral("/symwizard-XXXXXX"));
        GeoPackage = MakeSymbolWizardData(Dir->path());
    }
    static void TearDownTestSuite()
    {
        // Deleting the object removes the temporary folder and the GeoPackage in it, which is why
        // it is held by pointer and not left to the end of the process.
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override
    {
        RegisterOutsideDrawServers();
        RegisterTransferServer();
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(PROVIDER_OGR);
        entry->setItemPath(GeoPackage);
        entry->setName(QStringLiteral("symbols"));
        // Provider, path and name are set before the entry is connected, and it is connected
        // before it joins the collection that the wizard lists.
        entry->connect(1);
        App.Collection->insert(0, ComPtr<ITDataEntry>(entry));
        // The standard library first, then 2, 0 and 3 point symbols; lines only in the last two.
        Library(QStringLiteral("std"), {1}, true);
        Library(QStringLiteral("lib1"), {10, 11}, false);
        Library(QStringLiteral("lib2"), {}, true);
        Library(QStringLiteral("lib3"), {20, 21, 22}, true);
    }
    // Every library gets one area, while points and lines depend on the arguments; an empty Points
    // list gives a library without points. The calls in SetUp are made in the order of the indexes
    // 0 to 3 that the tests expect in Data1, so a new library belongs at the end.
    int Library(const QString &Name, const QList<qint32> &Points, bool Lines)
    {
        auto library = std::make_shared<TSymbolLibrary_>();
        qint32 index = -1;
        for (qint32 n : Points)
            library->Points->AddNewSymbol(QStringLiteral("P%1").arg(n), n, index);
        if (Lines)
            library->Lines->AddNewSymbol(QStringLiteral("L"), 7, index);
        library->Areas->AddNewSymbol(QStringLiteral("A"), 9, index);
        return App.Libraries.AddSymbolLibrary(Name, QString(), Name + QStringLiteral(".xml"), library);
    }
    // The result is the index of the added transfer, 0 for the first one, or -1 after Cancel.
    // EditAfter is an output and becomes true when the wizard was left through btEditTabTrf.
    int Run()
    {
        return ShowSymbolTransferWizard(nullptr, &App, &App, EditAfter);
    }
};

TEST_F(SymbolTransferWizard, TheLibraryPageChecksAndTheSymbolsFollowTheLibraryOrder)
{
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), EnglishText("caSymbolTransferWizard"));
        // A name of blanks counts as no valid name: the page stays at 0, and the first expected
        // message quotes the three blanks.
        setText(form, QStringLiteral("eName"), QStringLiteral("   "));
        click(form, QStringLiteral("btNext"));
        EXPECT_EQ(SymPage(form), 0);
        ToLibraryPage(form, QStringLiteral("NUM"), false);
        ASSERT_EQ(SymPage(form), 4);
        auto *libs = findControl<QTreeWidget>(form, QStringLiteral("lvLibs"));
        ASSERT_EQ(libs->topLevelItemCount(), 4);
        EXPECT_EQ(libs->topLevelItem(3)->text(1), QStringLiteral("3"));
        EXPECT_EQ(libs->headerItem()->text(1), QStringLiteral("Points"));
        // No kind, then no library.
        for (const char *box : {"cbSelP", "cbSelL", "cbSelA"})
            check(form, QLatin1String(box), false);
        click(form, QStringLiteral("btNext"));
        check(form, QStringLiteral("cbSelL"));
        // With a kind chosen again and every library cleared, the next refusal can only be about
        // the libraries.
        for (int i = 0; i < 4; ++i)
            libs->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        click(form, QStringLiteral("btNext"));
        // lib1 alone has no lines; with lib3 checked too it passes.
        libs->topLevelItem(1)->setCheckState(0, Qt::Checked);
        click(form, QStringLiteral("btNext"));
        EXPECT_EQ(SymPage(form), 4);
        libs->topLevelItem(3)->setCheckState(0, Qt::Checked);
        // lib3 to the first place: its line comes first.
        libs->setCurrentItem(libs->topLevelItem(3));
        // lib3 is the last row, so there is nothing below it to move to.
        EXPECT_FALSE(SymWizard(form).acLibDown->isEnabled());
        SymWizard(form).acLibBF->trigger();
        // The rows are read again by position after the move, because lib3 now stands at 0 and the
        // others have moved down by one.
        EXPECT_EQ(libs->topLevelItem(0)->text(0), QStringLiteral("lib3"));
        EXPECT_TRUE(libs->topLevelItem(0)->isSelected());
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(SymPage(form), 5);
        TSymTrf70F &w = SymWizard(form);
        // Only lines: the lines page shows first, the other kinds have no rows.
        EXPECT_EQ(w.nbTab->currentIndex(), 1);
        EXPECT_TRUE(w.acShowLT->isChecked());
        EXPECT_EQ(w.Lists.List(1).Count(), 0);
        EXPECT_TRUE(w.sgTableTrfP->isHidden());
        // Defaults counts the kinds from 0 and Lists.List from 1, so Defaults[0] belongs to the
        // points of List(1).
        EXPECT_EQ(w.Lists.Defaults[0], TWizardSymbol({0, 0}));
        // The library index stays 3 although lib3 now stands first in the list, since moving
        // changes the order of use and not the index. lib1 is checked too but has no lines, so
        // lib3's single line is used again for the second row.
        EXPECT_EQ(SymbolsOf(w.Lists.List(2)).mid(0, 2), QList<TWizardSymbol>({{3, 0}, {3, 0}}));
        click(form, QStringLiteral("btCancel"));
    });
    EXPECT_EQ(Run(), -1);
    EXPECT_FALSE(EditAfter);
    // The four refusals come in the order of the clicks: blank name, no kind, no library, and
    // lines asked for with lib1 alone.
    EXPECT_EQ(SymMessages(script),
              QStringList({EnglishMessage("msCTWDuplicatesName", {QStringLiteral("   ")}), EnglishText("msSTWNoGeomSel"),
                           EnglishText("msSTWNoLibSel"), EnglishText("msSTWNoLines")}));
}

TEST_F(SymbolTransferWizard, FinishAddsATableTransferWithTheSymbolsOfTheCheckedLibraries)
{
    ModalScript script([&](QDialog &form) {
        ToLibraryPage(form, QStringLiteral("NUM"), false, QStringLiteral("Parcels"));
        auto *libs = findControl<QTreeWidget>(form, QStringLiteral("lvLibs"));
        // The other libraries are not touched and still supply symbols below, so they start out
        // checked.
        libs->topLevelItem(0)->setCheckState(0, Qt::Unchecked); // the standard library
        check(form, QStringLiteral("cbSelA"), false);
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(SymPage(form), 5);
        TSymTrf70F &w = SymWizard(form);
        EXPECT_EQ(w.nbTab->currentIndex(), 0);
        // Eight rows are the heading and the seven values of NUM.
        EXPECT_EQ(w.sgTableTrfP->RowCount(), 8);
        // The first two cells are the value and its description, which starts as the text of the
        // value.
        EXPECT_EQ(w.sgTableTrfP->Rows(7).mid(0, 2), QStringList({QStringLiteral("7"), QStringLiteral("7")}));
        // Seven values over lib1 #0, #1, lib3 #0, #1, #2 (lib2 has no points).
        EXPECT_EQ(SymbolsOf(w.Lists.List(1)),
                  QList<TWizardSymbol>({{1, 0}, {1, 1}, {3, 0}, {3, 1}, {3, 2}, {1, 0}, {1, 1}}));
        EXPECT_EQ(w.Lists.Defaults[0], TWizardSymbol({1, 0}));
        // Areas unchecked: no rows, the standard library's first symbol as default.
        EXPECT_EQ(w.Lists.List(3).Count(), 0);
        EXPECT_EQ(w.Lists.Defaults[2], TWizardSymbol({0, 0}));
        // Another row's value is refused, the row's own accepted; the description goes to the row.
        w.EditCell(false, 0, 2);
        setText(form, QStringLiteral("eTabEdit"), QStringLiteral("1"));
        pressKey(form, QStringLiteral("eTabEdit"), Qt::Key_Return);
        // After a refusal the editor stays open on the same cell, so the next text goes there
        // without another EditCell.
        EXPECT_TRUE(w.EditorOpen());
        setText(form, QStringLiteral("eTabEdit"), QStringLiteral("2"));
        pressKey(form, QStringLiteral("eTabEdit"), Qt::Key_Return);
        EXPECT_FALSE(w.EditorOpen());
        w.EditCell(false, 1, 2);
        setText(form, QStringLiteral("eTabEdit"), QStringLiteral("two"));
        pressKey(form, QStringLiteral("eTabEdit"), Qt::Key_Return);
        // Grid row 2 is item 1 of the list, because grid row 0 is the heading and the list counts
        // from 0.
        EXPECT_EQ(w.Lists.List(1).GetItem(1)->Name, QStringLiteral("two"));
        // Deleting a kind's only row hides its grid.
        w.ShowKind(false, 2);
        ASSERT_EQ(w.Lists.List(2).Count(), 7);
        // The "no symbols" text stands only where the grid is not.
        auto *noLines = findControl<QLabel>(form, QStringLiteral("laTabNoL"));
        ASSERT_NE(noLines, nullptr);
        EXPECT_TRUE(noLines->isHidden());
        // The rows below move up after each deletion, so deleting row 1 seven times empties the
        // list.
        for (int i = 0; i < 7; ++i) {
            w.sgTableTrfL->SelectRow(1);
            w.DeleteItem(false);
        }
        EXPECT_TRUE(w.sgTableTrfL->isHidden());
        EXPECT_FALSE(noLines->isHidden());
        // Lines are still a chosen kind but have no rows left, and the wizard must finish all the
        // same.
        click(form, QStringLiteral("btNext"));
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(EditAfter);
    EXPECT_EQ(SymMessages(script), QStringList({EnglishMessage("msCTWDuplicateValues", {QStringLiteral("1")})}));
    ASSERT_EQ(App.Transfers.Count(), 1);
    const TSymbolTransfersItem *item = App.Transfers.GetItem(0);
    EXPECT_EQ(item->Name, QStringLiteral("Parcels"));
    EXPECT_TRUE(item->ByVariant);
    EXPECT_TRUE(item->Table);
    EXPECT_FALSE(item->Range);
    // The integer column NUM gives 3 here; the column REAL gives 5 in the range test.
    EXPECT_EQ(item->ValueType, 3);
    const auto table = item->Transfer.query<ITableSymbolTransferByVariant>();
    ASSERT_TRUE(table);
    // On a string list contains compares whole entries, so this pins level, category, source and
    // text together.
    EXPECT_TRUE(App.Log.contains(QStringLiteral("64 1 IMirel32 ITableSymbolTransferByVariant")));
    EXPECT_GE(App.Modified, 1);
}

TEST_F(SymbolTransferWizard, RangesGetTheSameIntervalsPerKindAndTheChecksKeepTheWizardOpen)
{
    // The pages are walked by hand and not through ToLibraryPage, because the decimal places must
    // be set on page 3 before it is left.
    ModalScript script([&](QDialog &form) {
        setText(form, QStringLiteral("eName"), QStringLiteral("R"));
        click(form, QStringLiteral("btNext"));
        auto *tree = findControl<QTreeWidget>(form, QStringLiteral("tvSelTable"));
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        click(form, QStringLiteral("btNext"));
        auto *list = findControl<QTreeWidget>(form, QStringLiteral("lvSelAttr"));
        list->setCurrentItem(list->topLevelItem(1)); // REAL
        click(form, QStringLiteral("btNext"));
        check(form, QStringLiteral("rbRangeTrf"));
        setText(form, QStringLiteral("seDecPlaces"), QStringLiteral("1"));
        click(form, QStringLiteral("btNext"));
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(SymPage(form), 6);
        TSymTrf70F &w = SymWizard(form);
        for (qint32 kind = 1; kind <= 3; ++kind) {
            QStringList bounds;
            // Column 0 holds the lower bounds of the five intervals. With the upper bound of the
            // last one added, six numbers describe the whole division, which must be the same for
            // each kind.
            for (int r = 1; r <= 5; ++r)
                bounds << w.Grid(true, kind)->Cells(0, r);
            bounds << w.Grid(true, kind)->Cells(1, 5);
            EXPECT_EQ(bounds, QStringList({"0.5", "2.5", "4.5", "6.5", "8.4", "10.3"})) << kind;
        }
        // A reversed interval on lines stops Edit too, on that kind's page.
        w.ShowKind(true, 2);
        // Column 0 of row 1 is the lower bound. Setting it to 3 while the upper bound stays 2.5
        // makes the interval run backwards.
        w.EditCell(true, 0, 1);
        setText(form, QStringLiteral("eRanEdit"), QStringLiteral("3"));
        pressKey(form, QStringLiteral("eRanEdit"), Qt::Key_Return);
        // The points page is shown first, so that finding the lines page afterwards proves the
        // check itself switched to the faulty kind.
        w.ShowKind(true, 1);
        click(form, QStringLiteral("btEditTabTrf"));
        EXPECT_EQ(SymPage(form), 6);
        EXPECT_EQ(w.ShownKind(true), 2);
        // Prev goes to the library page; Next rebuilds the rows.
        click(form, QStringLiteral("btPrev"));
        EXPECT_EQ(SymPage(form), 4);
        click(form, QStringLiteral("btNext"));
        // The 3 typed before is gone, because the rows were built anew from the data.
        EXPECT_EQ(w.sgRangeTrfL->Cells(0, 1), QStringLiteral("0.5"));
        // The upper bound of 0.5..2.5 pushed into the next interval overlaps it.
        w.ShowKind(true, 3);
        // Column 1 is the upper bound. With 3 the first interval becomes 0.5..3 and reaches into
        // the second, which starts at 2.5.
        w.EditCell(true, 1, 1);
        setText(form, QStringLiteral("eRanEdit"), QStringLiteral("3"));
        pressKey(form, QStringLiteral("eRanEdit"), Qt::Key_Return);
        click(form, QStringLiteral("btNext"));
        EXPECT_EQ(SymPage(form), 6);
        // Descriptions typed go to the rows.
        w.EditCell(true, 1, 1);
        // Putting 2.5 back removes the overlap, so the last click can succeed.
        setText(form, QStringLiteral("eRanEdit"), QStringLiteral("2.5"));
        pressKey(form, QStringLiteral("eRanEdit"), Qt::Key_Return);
        w.EditCell(true, 2, 1);
        setText(form, QStringLiteral("eRanEdit"), QStringLiteral("low"));
        pressKey(form, QStringLiteral("eRanEdit"), Qt::Key_Return);
        // In a range row the description is kept in Text1, while a table row keeps it in Name.
        EXPECT_EQ(w.Lists.List(3).GetItem(0)->Text1, QStringLiteral("low"));
        click(form, QStringLiteral("btEditTabTrf"));
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(EditAfter);
    EXPECT_EQ(SymMessages(script),
              QStringList({EnglishText("msCTWBadInterval"), EnglishText("msCTWOverlapIntervals")}));
    ASSERT_EQ(App.Transfers.Count(), 1);
    EXPECT_TRUE(App.Transfers.GetItem(0)->Range);
    EXPECT_EQ(App.Transfers.GetItem(0)->ValueType, 5);
}

TEST_F(SymbolTransferWizard, AFailureOfTheTransferIsLoggedAndShownAndTheRowsStay)
{
    ModalScript script([&](QDialog &form) {
        ToLibraryPage(form, QStringLiteral("NAME"), false);
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(SymPage(form), 5);
        TSymTrf70F &w = SymWizard(form);
        EXPECT_EQ(w.Lists.List(1).Count(), 2);
        // The row is changed behind the grid, since the controls offer only symbols that exist.
        // The value passes the wizard's own pages and fails when the transfer is made.
        w.Lists.List(1).GetItem(0)->Data2 = 99; // a symbol the library does not hold
        click(form, QStringLiteral("btNext"));
        EXPECT_EQ(SymPage(form), 5);
        EXPECT_EQ(w.Lists.List(1).Count(), 2);
        click(form, QStringLiteral("btCancel"));
    });
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(script.messages().size(), 1u);
    EXPECT_EQ(App.Transfers.Count(), 0);
    // filter searches within the entries, so the reason after "error: " may be anything. A failure
    // is logged with level 16, a success with 64.
    EXPECT_EQ(App.Log.filter(QStringLiteral("16 1 IMirel32 ITableSymbolTransferByVariant - error: ")).size(), 1);
}

TEST_F(SymbolTransferWizard, ThePresetChoosesTheColumnInAnyLetterCase)
{
    // Both variables are read and written by the call: they go in as the lower case name and true,
    // and come back as the column's own spelling and false.
    QString text = QStringLiteral("num");
    bool isExpression = true;
    ModalScript script([&](QDialog &form) {
        setText(form, QStringLiteral("eName"), QStringLiteral("P"));
        click(form, QStringLiteral("btNext"));
        // No table is picked on this page: it is preset from the table that LegendItemData
        // returns.
        click(form, QStringLiteral("btNext"));
        ASSERT_EQ(SymPage(form), 2);
        const QList<QTreeWidgetItem *> selected =
            findControl<QTreeWidget>(form, QStringLiteral("lvSelAttr"))->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first()->text(0), QStringLiteral("NUM"));
        click(form, QStringLiteral("btNext"));
        check(form, QStringLiteral("rbTableTrf"));
        // From here three clicks remain: to the libraries, to the rows, and the one that finishes.
        click(form, QStringLiteral("btNext"));
        click(form, QStringLiteral("btNext"));
        click(form, QStringLiteral("btNext"));
    });
    // This may stand after the script, because its function runs only once the wizard opens, and
    // by then LegendData has to be set.
    App.LegendData = ComPtr<IUnknown>(
        App.Collection->item(0).query<ITSimpleFeatureEntry>()->findTableByName(QStringLiteral("parcels")));
    auto *layer = reinterpret_cast<TMapLegendItem_ *>(&App); // the double answers for any item
    EXPECT_EQ(RunSymbolTransferWizard(nullptr, &App, &App, layer, EditAfter, text, false, isExpression), 0);
    EXPECT_FALSE(EditAfter);
    EXPECT_EQ(text, QStringLiteral("NUM"));
    EXPECT_FALSE(isExpression);
}

} // namespace
