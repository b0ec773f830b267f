// The attribute-table windows over a started application with a new project, a recording kernel and real data in
// the data tree: openers and captions, the selection entry and showing the selection in a map, read-only states,
// closing, the "DBWindows" element, failed creation and the automation twins.
#include "StartedAppTest.h"

#include "datatree/uDataTree.h"
#include "foundation/uActions.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRActiveDBGridIntf.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRWindowRegistry.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

namespace {

// A window registry whose registration can be made to fail; everything else goes to the kernel's own registry.
class TFailingRegistry : public TComObject, public IMRWindowRegistry {
public:
    // The kernel's own registry. It must be set before the first call, since the methods below use
    // it without a null check.
    ComPtr<IMRWindowRegistry> Inner;
    bool Fail = false;
    HRESULT registerWindow(HWND key, const ComPtr<IUnknown> &control, ComPtr<IMRWindowEntry> &entry) override
    {
        // While Fail is set, the inner registry is not asked at all and entry stays as the caller
        // passed it, so a refused window leaves no trace in count() or indexOf().
        return Fail ? E_FAIL : Inner->registerWindow(key, control, entry);
    }
    // Forwarded whatever Fail says, so a window registered earlier can still sign off while new
    // registrations are being refused.
    HRESULT unregisterWindow(HWND key) override { return Inner->unregisterWindow(key); }
    qint32 indexOf(HWND key) override { return Inner->indexOf(key); }
    qint32 count() override { return Inner->count(); }
    ComPtr<IMRWindowEntry> item(qint32 index) override { return Inner->item(index); }
    ComPtr<IMRWindowEntry> activeWindow() override { return Inner->activeWindow(); }
    HRESULT raiseWindowEvent(qint32 event, HWND key) override { return Inner->raiseWindowEvent(event, key); }
};

// A recording kernel that hands out the failing registry in place of its own. The recorded calls
// still come from the base class.
class TDBTestKernel : public TRecordingKernel {
public:
    // Kept by its concrete type so that a test can switch Fail at run time; the application gets
    // the same object through databaseWindows() as the plain interface.
    ComPtr<TFailingRegistry> Registry {new TFailingRegistry};
    // The qualified call skips the override below. Unqualified, it would return Registry itself,
    // Inner would point to its own owner and each forwarded call would recurse without end.
    TDBTestKernel() { Registry->Inner = TRecordingKernel::databaseWindows(); }
    ComPtr<IMRWindowRegistry> databaseWindows() override { return ComPtr<IMRWindowRegistry>(Registry.get()); }
};

// Starts the application for each test with one connected shape database and no open map window,
// and offers the helpers for looking at windows, selections and the log.
class DBWindowsTest : public StartedAppTest {
protected:
    // The same object as RecKernel of the base class, kept by its own type for access to Registry.
    ComPtr<TDBTestKernel> Kernel {new TDBTestKernel};
    std::unique_ptr<TTestDataBuilder> Data;
    // The database item made in SetUp, belonging to the project started there. The tests that open
    // a project again do not use it, or Table(), after that point.
    TDataItem_ *Shapes = nullptr;

    void SetUp() override
    {
        // Comes before the base SetUp and StartApp, so that the application starts with this
        // kernel; the tests read its recorded calls and make registration fail through it.
        RecKernel = ComPtr<TRecordingKernel>(Kernel.get());
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        ASSERT_TRUE(App->Project && App->DBWindows && App->DataTree);
        // Set before CloseAll, so that the setting already holds for the map windows closed there
        // as well as for those a test closes later.
        App->Options->Common()->SetMapWindowCloseQuery(false);
        // The start may have opened a map window; these tests open their own.
        App->MapWindows->CloseAll();
        // Lets the closed map windows really go, so that later tests of window counts start from
        // zero.
        Settle();
        ASSERT_EQ(App->MapWindows->Count(), 0);
        // The builder comes first because the path of the shape folder is asked from it on the
        // next line.
        Data = std::make_unique<TTestDataBuilder>(Dir.path());
        Shapes = AddDatabase(PROVIDER_SHP, Data->ShapeFolder(), QStringLiteral("shp"));
    }

    void TearDown() override
    {
        // The builder works inside Dir, which the base fixture provides, so it is released before
        // the base class takes its part down.
        Data.reset();
        StartedAppTest::TearDown();
    }

    // A connected database of the data manager with an item for it and one for each of its tables.
    TDataItem_ *AddDatabase(const QString &Provider, const QString &Path, const QString &Name)
    {
        // The entry is filled with provider, path and name before connect(), and its tables are
        // asked for only after connecting. Name later shows up as the middle part of captions, as
        // in "Project\shp\lines", and as the Database attribute in saved projects.
        ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
        e->setProvider(Provider);
        e->setItemPath(Path);
        e->setName(Name);
        e->connect(1);
        // The item goes directly under the project item, which is where the leading "Project" of
        // the captions comes from.
        TDataItem_ *db = App->DataTree->ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(e));
        const ComPtr<ITSimpleFeatureTables> tables = e->tables();
        for (qint32 i = 0; i < tables->count(); ++i)
            db->AddChild(di_table, ComPtr<IUnknown>(tables->item(i)));
        return db;
    }

    // Looks in the shape database only; tables of another database added by a test have to be
    // found through that database's own item.
    TDataItem_ *Table(const QString &Name) { return Shapes->FindTableByName(Name); }
    TDBWindows_ *Windows() { return App->DBWindows.get(); }

    // The captions in the order of the collection, so a comparison checks the number, the names
    // and the order of the windows at once.
    QStringList Captions()
    {
        QStringList list;
        for (int i = 0; i < Windows()->Count(); ++i)
            list << Windows()->Items(i)->GetCaption();
        return list;
    }

    // Reads the whole log anew at each call, so text from earlier steps is included. A file that
    // can't be opened gives an empty array, so a check that something is absent needs a check
    // beside it that something is present.
    QByteArray Log()
    {
        QFile log(Dir.filePath(QStringLiteral("run.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    // Lets closed sub-windows and their forms go.
    static void Settle()
    {
        // Deferred deletions are sent explicitly, because processEvents() alone need not deliver
        // them outside a running event loop. The null receiver stands for all objects. Pointers to
        // closed windows must not be used after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // A map window refuses to close while it draws: waits for its drawing to end.
    static void WaitDrawn(TMapWindow_ *Map)
    {
        // Gives up after 30 seconds without reporting a failure; the caller's own check that the
        // window has closed then shows the problem.
        QElapsedTimer timer;
        timer.start();
        while (Map->Drawing && timer.elapsed() < 30000) {
            // Events have to be handled while waiting, or drawing that reports its end through the
            // event loop would never finish. The short sleep keeps the loop from taking a whole
            // processor.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }

    // Adds the rows to whatever is selected already: Select without Clear keeps earlier rows, and
    // Rows widens the index in column 0 to the full row.
    static void SelectRows(TMRActiveDBGrid *Grid, std::initializer_list<int> Rows)
    {
        for (int row : Rows)
            Grid->selectionModel()->select(Grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Tells whether the map's view collection holds this very entry. Objects are compared by
    // identity, so another entry for the same table does not count.
    static bool InCollection(const ComPtr<IMirOcxCtr> &Control, const ComPtr<IViewEntry> &Entry)
    {
        // If the control gives no collection, coll is null, the loop does not run and the answer
        // is false.
        const auto coll = Control->SubObject(QStringLiteral("ViewColl")).query<IViewColl>();
        for (qint32 i = 0; coll && i < coll->Count(); ++i)
            if (SameObject(coll->Item(OleVariant(i)).get(), Entry.get())) return true;
        return false;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Opening and captions

TEST_F(DBWindowsTest, DataItemWindowShowsTheTableAndBindsItsSelectionEntry)
{
    // The highlight settings are changed before any window opens, because the selection entry is
    // checked right after creation. Each kind of geometry gets its own values, so mixing up
    // points, lines and areas would show.
    TMRProjectSettings_ *settings = App->Project->Settings();
    settings->SetHighLightPointsColor(255);
    settings->SetHighLightPointsSymbol(7);
    settings->SetHighLightPointsTransparency(10);
    settings->SetHighLightLinesColor(65280);
    settings->SetHighLightLinesSymbol(3);
    settings->SetHighLightLinesTransparency(20);
    settings->SetHighLightAreasColor(16711680);
    settings->SetHighLightAreasSymbol(5);
    settings->SetHighLightAreasTransparency(30);
    struct TCase {
        const char *Table;
        int Rows;
        qint32 Color, Symbol, Transparency;
        bool Transparent;
    };
    // For lines, colour 65280, symbol 3 and transparency 20 are expected as Value1, Value2 and
    // Transparency. Points differ in one way: their Transparent flag is false although their
    // transparency is 10.
    const TCase cases[] = {{"points", TTestDataBuilder::kShapePoints, 255, 7, 10, false},
                           {"lines", TTestDataBuilder::kShapeLines, 65280, 3, 20, true},
                           {"areas", TTestDataBuilder::kShapeAreas, 16711680, 5, 30, true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Table);
        TDataItem_ *item = Table(QString::fromLatin1(c.Table));
        ASSERT_TRUE(item);
        const auto table = item->Entry.query<ITSimpleFeatureTable>();
        // Forgets the calls of the round before, so that the exact comparison of fired events
        // below sees only those of this window.
        Kernel->ClearCalls();
        TDBWindow_ *w = Windows()->AddByDataItem(item);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->GetCaption(), QStringLiteral("Project\\shp\\") + QString::fromLatin1(c.Table));
        EXPECT_EQ(w->DataItem(), item);
        // The grid is bound by the table's cache name, while the selection entry further down
        // carries the plain name and the table id.
        EXPECT_EQ(w->GridControl()->TableKey(), table->cacheName());
        EXPECT_EQ(w->GridControl()->model()->rowCount(), c.Rows);
        EXPECT_TRUE(w->GridControl()->ReadOnly()) << "no database is being edited";
        EXPECT_EQ(w->Navigator()->Grid(), w->GridControl());
        EXPECT_FALSE(w->IsChildWindow());
        // The entry through which the selected rows are drawn in a map; it is already complete
        // here, with no map window open.
        const ComPtr<IViewEntry> e = w->SelectionEntry;
        EXPECT_EQ(e->getProperty("Kind").AsInteger(), VIEWKIND_VECTOR);
        EXPECT_EQ(e->getProperty("TableName").AsString(), table->name());
        EXPECT_EQ(e->getProperty("TableID").AsInteger(), table->tableID());
        EXPECT_EQ(e->getProperty("GeometryType").AsInteger(), table->geometryType());
        EXPECT_EQ(e->getProperty("Value1").AsInteger(), c.Color);
        EXPECT_EQ(e->getProperty("Value2").AsInteger(), c.Symbol);
        EXPECT_EQ(e->getProperty("Transparency").AsInteger(), c.Transparency);
        EXPECT_EQ(e->getProperty("Transparent").AsBoolean(), c.Transparent);
        EXPECT_EQ(e->getProperty("CSID").AsInteger(), table->csID());
        // The whole list is compared, so opening a window must fire this event once and no other
        // event.
        EXPECT_EQ(Kernel->CallsOf(QStringLiteral("fireEvent")),
                  QStringList {QStringLiteral("fireEvent(onAfterCreatePrimaryDBWindow)")});
        const auto reg = Kernel->databaseWindows();
        // The registry is keyed by the window handle; a negative index means the handle is
        // unknown, and item() is only asked after that is ruled out.
        const qint32 index = reg->indexOf(w->WindowHandle);
        ASSERT_GE(index, 0) << "registered with the kernel";
        // Identity is checked, not equal content: the registry has to hand out the very entry of
        // the data item and the very grid of the window.
        EXPECT_TRUE(SameObject(reg->item(index)->dataEntry().get(), item->Entry.get()));
        EXPECT_TRUE(SameObject(reg->item(index)->grid().get(), w->Grid().get()));
    }
    EXPECT_EQ(Windows()->AddByDataItem(Shapes), nullptr) << "a database is no table";
    EXPECT_EQ(Windows()->AddByCacheTableID(-5), nullptr);
    const qint32 id = Table(QStringLiteral("areas"))->Entry.query<ITSimpleFeatureTable>()->tableID();
    // Areas already has a window from the loop. Opening by id makes another one rather than
    // returning the first.
    TDBWindow_ *byId = Windows()->AddByCacheTableID(id);
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->DataItem(), Table(QStringLiteral("areas")));
    // Three windows from the loop and one by id; the two refused calls before it added nothing.
    EXPECT_EQ(Windows()->Count(), 4);
}

TEST_F(DBWindowsTest, CaptionsOfNewWindowsAreNumbered)
{
    TDataItem_ *roads = Table(QStringLiteral("lines"));
    // The three windows stay open together, since the number in a caption depends on the captions
    // already present.
    EXPECT_EQ(Windows()->AddByDataItem(roads)->GetCaption(), QStringLiteral("Project\\shp\\lines"));
    EXPECT_EQ(Windows()->AddByDataItem(roads)->GetCaption(), QStringLiteral("Project\\shp\\lines (2)"));
    EXPECT_EQ(Windows()->AddByDataItem(roads)->GetCaption(), QStringLiteral("Project\\shp\\lines (3)"));

    struct TCase {
        QStringList Existing;
        const char *Expected;
    };
    // Each case gives the captions present and the caption expected next. In the first, "roads"
    // and "roads (3)" lead to "roads (4)": numbering goes on from the existing number even though
    // "roads (2)" is free.
    const TCase cases[] = {
        {{"roads", "roads (3)"}, "roads (4)"},
        {{"rivers"}, "rivers (2)"},
        {{"Rivers (x)"}, "rivers (2)"}, // not a number: counts one more
        {{"rivers", "rivers (2)", "rivers (1)"}, "rivers (3)"}, // (1) lowers the count, then (2) is taken
        {{"rivers old"}, "rivers"}, // any other rest is ignored
        {{}, "rivers"},
    };
    for (const TCase &c : cases) {
        // Windows of the previous round, or of the steps above in the first round, would count in
        // the numbering, so they have to be gone first.
        Windows()->CloseAll();
        Settle();
        ASSERT_EQ(Windows()->Count(), 0);
        // Add() opens a window without a table, which is enough here, because only its caption
        // matters.
        for (const QString &caption : c.Existing)
            Windows()->Add()->SetCaption(caption);
        // The base name is cut from the expected caption at the first space: "roads (4)" gives
        // "roads". Base names in the cases therefore can't contain a space.
        EXPECT_EQ(Windows()->MakeUniqueCaption(QString::fromLatin1(c.Expected).section(QLatin1Char(' '), 0, 0)),
                  QString::fromLatin1(c.Expected))
            << c.Existing.join(QLatin1Char(',')).toStdString();
    }
}

// The window list names attribute windows too: choosing one brings it to the front of the MDI area.
TEST_F(DBWindowsTest, TheWindowListActivatesAnAttributeWindow)
{
    TDBWindow_ *table = Windows()->AddByDataItem(Table(QStringLiteral("lines")));
    ASSERT_NE(table, nullptr);
    TMapWindow_ *map = App->MapWindows->Add(0);
    ASSERT_NE(map, nullptr);
    QMdiArea *area = Main->MDIClient;
    // The map window is put in front first; otherwise the attribute window could be active already
    // and the test would pass without the list doing anything.
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(map->Form->parentWidget()));
    ASSERT_NE(area->activeSubWindow()->widget(), table->Form.data());
    App->ShowListedWindow(OleVariant(TMirel32_::WindowListId(table)));
    ASSERT_NE(area->activeSubWindow(), nullptr);
    EXPECT_EQ(area->activeSubWindow()->widget(), table->Form.data());
}

// Clicking between an attribute window and a map window in the workspace: while the attribute window is active, an
// action's plain key (Delete, given by the user) leaves its menu items, so that the grid gets the key; a key with Ctrl
// stays; the map window's activation gives the plain key back, each time.
TEST_F(DBWindowsTest, PlainShortcutsLeaveTheMenusWhileAnAttributeWindowIsActive)
{
    TActions_ *actions = App->Actions();
    ASSERT_NE(actions, nullptr);
    TAction_ *open = actions->FindAction(QStringLiteral("openProject"));
    TAction_ *save = actions->FindAction(QStringLiteral("saveProject"));
    ASSERT_TRUE(open && save);
    open->SetShortCut(46); // Delete
    // Collects the shortcut of each menu or toolbar action linked to the application's action.
    // Linked objects of other types have no such shortcut and are passed over.
    const auto keysOf = [](TAction_ *Action) {
        QStringList keys;
        for (QObject *c : Action->LinkedControls())
            if (auto *item = qobject_cast<QAction *>(c))
                keys << item->shortcut().toString();
        return keys;
    };
    // With no linked items, the comparison below would hold for any key, so an empty list has to
    // stop the test here.
    ASSERT_FALSE(keysOf(open).isEmpty());
    // Compares with a list of the same length filled with one key: two items with Delete have to
    // equal "Del", "Del". One differing item is enough to fail.
    const auto all = [&](TAction_ *Action, const QString &Keys) {
        return keysOf(Action) == QStringList(keysOf(Action).size(), Keys);
    };
    TMapWindow_ *map = App->MapWindows->Add(0);
    ASSERT_NE(map, nullptr);
    TDBWindow_ *table = Windows()->AddByDataItem(Table(QStringLiteral("lines")));
    ASSERT_NE(table, nullptr);
    QMdiArea *area = Main->MDIClient;
    // The second round shows that a key that was given back can be taken away again, and that the
    // stored key is not lost by the first change.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(table->Form->parentWidget()));
        // Gives the activation a chance to reach the menus before the shortcuts are read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(all(open, QString())) << keysOf(open).join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(all(save, QStringLiteral("Ctrl+S")));
        area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(map->Form->parentWidget()));
        QCoreApplication::processEvents();
        EXPECT_TRUE(all(open, QStringLiteral("Del"))) << keysOf(open).join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(all(save, QStringLiteral("Ctrl+S")));
    }
}

TEST_F(DBWindowsTest, ConnectionStringWindowLogsNoPasswordAndIsNotSaved)
{
    const QString path = Dir.filePath(QStringLiteral("t.sqlite"));
    {
        // The block ends the life of db and q before removeDatabase() below; Qt warns about a
        // connection that is removed while objects still use it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbwindows-setup"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE roads (ID INTEGER PRIMARY KEY, NAME TEXT)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO roads (NAME) VALUES ('D1'), ('D2')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dbwindows-setup"));
    // The password part is there so that the log can be searched for it afterwards.
    const QString cs = QStringLiteral("Provider=SQLite;Data Source=%1;Password=s3cret").arg(path);
    // No answer is prepared, since opening by connection string is expected to show no message.
    ModalScript script;
    TDBWindow_ *w = Windows()->AddByConnectionStr(cs, QStringLiteral("roads"));
    ASSERT_TRUE(w);
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_EQ(w->GetCaption(), QStringLiteral("roads"));
    EXPECT_EQ(w->GridControl()->model()->rowCount(), 2);
    // The caption of such a window is the bare table name, without a project path, and it is
    // numbered by the same rule as the others.
    EXPECT_EQ(Windows()->AddByConnectionStr(cs, QStringLiteral("roads"))->GetCaption(), QStringLiteral("roads (2)"));
    const QByteArray log = Log();
    // This check also proves that the log could be read, which gives the absence check on the next
    // line its meaning.
    EXPECT_TRUE(log.contains("addByConnectionStr - ConnectionStr: ")) << log.constData();
    EXPECT_FALSE(log.contains("s3cret"));

    // A recordset nobody gave is refused; neither kind of window is written to the project.
    EXPECT_EQ(Windows()->AddByRecordset(QStringLiteral("rs"), OleVariant(ComPtr<IDispatch>())), nullptr);
    EXPECT_TRUE(Log().contains("AddByRecordset - error: Unassigned Recordset"));
    // The two windows by connection string are still there; the refused recordset left no window
    // behind.
    EXPECT_EQ(Windows()->Count(), 2);
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    ASSERT_TRUE(Windows()->SaveToXML(doc, root));
    // A missing section gives a null element, which has no child nodes either, so the check holds
    // whether the section is empty or left out.
    EXPECT_FALSE(root.firstChildElement(QStringLiteral("DBWindows")).hasChildNodes());
}

TEST_F(DBWindowsTest, RecordCountsAreShownWithThousandsSeparators)
{
    // The two leading blanks are part of the text, and each number gets its own separators.
    EXPECT_EQ(RecordCountsText(1234, 5000), QStringLiteral("  1,234/5,000"));
    TDBWindow_ *w = Windows()->AddByDataItem(Table(QStringLiteral("areas")));
    SelectRows(w->GridControl(), {0, 2});
    // The second number is the count of selected rows, here 2 for rows 0 and 2; the first is the
    // grid's own record count.
    EXPECT_EQ(w->GetForm()->Panel2->text(), RecordCountsText(w->GridControl()->RecsCount1(), 2));
}

// ---------------------------------------------------------------------------------------------------------------
// The selection in a map

TEST_F(DBWindowsTest, WithoutMapWindowShowingTheSelectionAsksAndYesOpensOne)
{
    TDataItem_ *areas = Table(QStringLiteral("areas"));
    TDBWindow_ *w = Windows()->AddByDataItem(areas);
    TMRActiveDBGrid *grid = w->GridControl();
    SelectRows(grid, {1, 3});
    {
        // The first script lives in its own block, so that the second one below starts with no
        // recorded messages.
        ModalScript script;
        script.answer(mrNo);
        grid->ShowSelection();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages()[0].Text, App->GetLangText(QStringLiteral("msNoOpenMapWindow")));
        EXPECT_EQ(script.messages()[0].Title, App->GetLangText(QStringLiteral("txQuestion")));
        EXPECT_EQ(script.messages()[0].Buttons, int(mbYesNo));
        EXPECT_EQ(App->MapWindows->Count(), 0) << "No does nothing";
        // After No the grid must not remember a map control, or the next call would take it for an
        // open map.
        EXPECT_TRUE(grid->SelectionMapControl().IsEmpty());
    }
    ModalScript script;
    // One answer is prepared for one question. The script stays in place to the end of the test,
    // so a further question would show in its message count.
    script.answer(mrYes);
    grid->ShowSelection();
    ASSERT_EQ(App->MapWindows->Count(), 1);
    TMapWindow_ *map = App->MapWindows->Items(0);
    EXPECT_TRUE(map->Legend->ItemByData(areas)) << "the table is a layer of the new window";
    const ComPtr<IMirOcxCtr> control = map->Ocx();
    EXPECT_TRUE(SameObject(grid->SelectionMapControl().AsUnknown().get(), control.get()));
    EXPECT_TRUE(InCollection(control, w->SelectionEntry)) << "the map draws the selection";
    // The filter holds record numbers, not row positions, so the selected rows 1 and 3 are
    // translated through the grid's model.
    EXPECT_EQ(w->SelectionEntry->recordFilter(),
              (QList<qint64> {grid->Model()->RecordNumber(1), grid->Model()->RecordNumber(3)}));

    // Closing the map window lets the grid forget its control; showing again with one map window needs no question.
    WaitDrawn(map);
    map->Close();
    // The window count and the grid's forgotten control are checked only after the closed form has
    // been let go.
    Settle();
    ASSERT_EQ(App->MapWindows->Count(), 0);
    EXPECT_TRUE(grid->SelectionMapControl().IsEmpty());
    TMapWindow_ *other = App->MapWindows->Add(0);
    ASSERT_TRUE(other);
    grid->ShowSelection();
    // Still the single question from before: with exactly one map window open, it is used without
    // asking.
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(InCollection(other->Ocx(), w->SelectionEntry));
    // Closing the attribute window takes its selection off the map.
    w->Close();
    Settle();
    // The closed window and its entry can't be asked any more, so the search goes by table name
    // over whatever the map still holds.
    const auto coll = other->Ocx()->SubObject(QStringLiteral("ViewColl")).query<IViewColl>();
    for (qint32 i = 0; i < coll->Count(); ++i)
        EXPECT_NE(coll->Item(OleVariant(i))->getProperty("TableName").AsString(), QStringLiteral("areas"))
            << "no entry of the closed window stays";
}

// ---------------------------------------------------------------------------------------------------------------
// Read-only states, closing

TEST_F(DBWindowsTest, ChangingTheEditedDatabaseMakesOtherDatabasesReadOnly)
{
    TDataItem_ *gpkg = AddDatabase(PROVIDER_OGR, Data->GeoPackage(), QStringLiteral("gpkg"));
    TDBWindow_ *shp = Windows()->AddByDataItem(Table(QStringLiteral("points")));
    TDBWindow_ *towns = Windows()->AddByDataItem(gpkg->FindTableByName(QStringLiteral("towns")));
    // A window with no table at all, to see how it is treated while some database is being edited.
    TDBWindow_ *empty = Windows()->Add();
    ASSERT_TRUE(shp && towns && empty);
    Windows()->UpdateReadOnlyStates();
    EXPECT_TRUE(towns->GridControl()->ReadOnly()) << "without an edited database nothing changes";
    // The edited item is set directly in the tree; the call after it carries the change to the
    // grids of the open windows.
    App->DataTree->EditedItem = gpkg;
    Windows()->UpdateReadOnlyStates();
    EXPECT_TRUE(shp->GridControl()->ReadOnly());
    EXPECT_FALSE(towns->GridControl()->ReadOnly());
    EXPECT_TRUE(empty->GridControl()->ReadOnly()) << "a window without a table counts as another database's";
    // Changing over to the other database has to turn both states round: the grid that could be
    // edited is locked and the locked one is released.
    App->DataTree->EditedItem = Shapes;
    Windows()->UpdateReadOnlyStates();
    EXPECT_FALSE(shp->GridControl()->ReadOnly());
    EXPECT_TRUE(towns->GridControl()->ReadOnly());
    App->DataTree->EditedItem = nullptr;

    // A posted edit marks the table's database modified.
    const auto database = gpkg->Entry.query<ITDataEntry>();
    // Clears the flags first, so that the modified bit found below can only come from the posted
    // edit.
    database->setFlags(0);
    // The handler is called directly with the window's grid; no cell is changed for it.
    towns->GridPostEdit(towns->GridControl());
    EXPECT_EQ(database->flags() & DATAFLAG_MODIFIED, DATAFLAG_MODIFIED);
}

TEST_F(DBWindowsTest, ChildWindowsCloseBeforeTheirParentAndWithCloseAll)
{
    TDataItem_ *gpkg = AddDatabase(PROVIDER_OGR, Data->GeoPackage(), QStringLiteral("gpkg"));
    TDBWindow_ *parent = Windows()->AddByDataItem(gpkg->FindTableByName(QStringLiteral("towns")));
    ASSERT_TRUE(parent);
    TDBWindow_ *child = Windows()->AddByParentWindow(parent);
    // The last argument holds the flags; 1 sets bit 0, which hides the box for choosing a
    // relation.
    TDBWindow_ *bare = Windows()->AddByParentWindowEx(parent, 0, 1);
    ASSERT_TRUE(child && bare);
    EXPECT_TRUE(child->IsChildWindow());
    EXPECT_EQ(child->GridControl()->ParentDBGrid(), parent->GridControl());
    // The cast is not checked at run time. It relies on windows made from a parent being of the
    // child class.
    auto *childForm = static_cast<TDBWindowChild_ *>(child)->ChildForm();
    auto *bareForm = static_cast<TDBWindowChild_ *>(bare)->ChildForm();
    EXPECT_FALSE(childForm->ComboBox->isHidden());
    EXPECT_TRUE(bareForm->ComboBox->isHidden()) << "flags bit 0 hides the relation box";
    // The navigator of a child window has to follow the child's own grid, not the parent's.
    EXPECT_EQ(child->Navigator()->Link(), child->GridControl()->LinkID());
    // The controls are looked up by object name, so renaming one in the form breaks this check
    // even if the window still works.
    for (const char *name : {"Grid", "DBNavigator", "Panel1", "Panel2", "Panel3", "ComboBox"})
        EXPECT_NE(childForm->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(parent->GetForm()->findChild<QWidget *>(QStringLiteral("ComboBox")), nullptr);
    TDBWindow_ *other = Windows()->AddByDataItem(Table(QStringLiteral("areas")));
    ASSERT_EQ(Windows()->Count(), 4);

    // Closing the parent closes both children first; the unrelated window stays.
    QStringList closed;
    // The handlers write into the local list by reference, so these three windows have to be
    // closed before the test ends. The unrelated window gets no handler.
    for (TDBWindow_ *w : {parent, child, bare})
        w->OnClose = [&closed](TWindow_ *s) { closed << s->GetCaption(); };
    // Read now, because the parent can't be asked after it has closed and settled.
    const QString parentCaption = parent->GetCaption();
    parent->Close();
    Settle();
    ASSERT_EQ(closed.size(), 3);
    // Only the parent's place is fixed: it comes last. The order of the two children is left open.
    EXPECT_EQ(closed.last(), parentCaption);
    EXPECT_EQ(Windows()->Count(), 1);
    EXPECT_EQ(Windows()->Items(0), other);

    // CloseAll closes primary windows; their children go with them.
    TDBWindow_ *again = Windows()->AddByDataItem(gpkg->FindTableByName(QStringLiteral("towns")));
    ASSERT_TRUE(Windows()->AddByParentWindow(again));
    Windows()->CloseAll();
    Settle();
    EXPECT_EQ(Windows()->Count(), 0);
    EXPECT_EQ(Kernel->databaseWindows()->count(), 0) << "every window left the kernel's registry";
}

TEST_F(DBWindowsTest, CloseForTableClosesTheWindowsOfThatTable)
{
    // The two windows to be closed lie on both sides of the one that stays, so closing has to cope
    // with a collection that shrinks while it is searched.
    Windows()->AddByDataItem(Table(QStringLiteral("areas")));
    Windows()->AddByDataItem(Table(QStringLiteral("lines")));
    Windows()->AddByDataItem(Table(QStringLiteral("areas")));
    Windows()->CloseForTable(Shapes); // a database: nothing
    EXPECT_EQ(Windows()->Count(), 3);
    Windows()->CloseForTable(Table(QStringLiteral("areas")));
    Settle();
    EXPECT_EQ(Captions(), QStringList {QStringLiteral("Project\\shp\\lines")});
}

// ---------------------------------------------------------------------------------------------------------------
// The "DBWindows" element

TEST_F(DBWindowsTest, SavedWindowsReopenInReverseOrderAndSaveBackInTheFirstOrder)
{
    TDBWindow_ *a = Windows()->AddByDataItem(Table(QStringLiteral("areas")));
    TDBWindow_ *b = Windows()->AddByDataItem(Table(QStringLiteral("lines")));
    // A caption of its own shows that the saved text is restored as it is and not built again from
    // the table's path.
    a->SetCaption(QStringLiteral("Parcels"));
    // Makes the later window the active one, so that it carries the Active mark in the saved
    // element.
    b->SetActive();
    ASSERT_TRUE(b->GetForm()->IsActive());
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    ASSERT_TRUE(Windows()->SaveToXML(doc, root));
    const QDomElement section = root.firstChildElement(QStringLiteral("DBWindows"));
    const QDomElement first = section.firstChildElement(QStringLiteral("DBWindow"));
    ASSERT_FALSE(first.isNull());
    // The collection holds areas, then lines; it is written from its end, so lines comes first in
    // the file.
    EXPECT_EQ(first.attribute(QStringLiteral("Caption")), QStringLiteral("Project\\shp\\lines")) << "the last window first";
    const QDomElement pos = first.firstChildElement(QStringLiteral("Position"));
    EXPECT_EQ(pos.attribute(QStringLiteral("Active")), QStringLiteral("1")) << "the active window says so";
    EXPECT_EQ(pos.attribute(QStringLiteral("Maximize")), QStringLiteral("0"));
    EXPECT_TRUE(pos.hasAttribute(QStringLiteral("Width")));
    const QDomElement item = first.firstChildElement(QStringLiteral("DataItem"));
    EXPECT_EQ(item.attribute(QStringLiteral("Database")), QStringLiteral("shp"));
    EXPECT_EQ(item.attribute(QStringLiteral("Table")), QStringLiteral("lines"));
    EXPECT_EQ(first.nextSiblingElement().attribute(QStringLiteral("Caption")), QStringLiteral("Parcels"));
    // An inactive window has no Active attribute at all, rather than one with the value 0.
    EXPECT_FALSE(first.nextSiblingElement().firstChildElement(QStringLiteral("Position")).hasAttribute("Active"));

    Windows()->CloseAll();
    Settle();
    // The count of fired events below is meant for the reopened windows alone.
    Kernel->ClearCalls();
    ModalScript script;
    // Windows open in the order of the elements, so the collection now holds lines, then Parcels:
    // the reverse of what it was before saving.
    Windows()->LoadFromXML({section});
    EXPECT_EQ(Captions(), (QStringList {QStringLiteral("Project\\shp\\lines"), QStringLiteral("Parcels")}));
    // The table is found through the saved database and table names, although the caption
    // "Parcels" names neither.
    EXPECT_EQ(Windows()->Items(1)->DataItem(), Table(QStringLiteral("areas")));
    EXPECT_EQ(Windows()->Items(1)->GridControl()->model()->rowCount(), TTestDataBuilder::kShapeAreas);
    EXPECT_EQ(Kernel->CallsOf(QStringLiteral("fireEvent")).size(), 2);
    // Puts the unmarked window in front, so that the next call has something to change and the
    // check can't pass by chance.
    Windows()->Items(1)->SetActive();
    Windows()->ActivateMarkedWindows();
    EXPECT_TRUE(Windows()->Items(0)->GetForm()->IsActive()) << "the marked window is active again";
    // The mark is used up: the form's Tag is back at 0 after the activation.
    EXPECT_EQ(Windows()->Items(0)->GetForm()->Tag, 0);

    QDomDocument again;
    QDomElement root2 = again.createElement(QStringLiteral("Project"));
    ASSERT_TRUE(Windows()->SaveToXML(again, root2));
    const QDomElement second = root2.firstChildElement(QStringLiteral("DBWindows")).firstChildElement();
    // Written from the end again, the reversed collection gives Parcels, then lines, so each save
    // and reopen turns the order round once.
    EXPECT_EQ(second.attribute(QStringLiteral("Caption")), QStringLiteral("Parcels"));
    EXPECT_EQ(second.nextSiblingElement().attribute(QStringLiteral("Caption")), QStringLiteral("Project\\shp\\lines"));
    EXPECT_TRUE(script.messages().isEmpty());
}

TEST_F(DBWindowsTest, UnknownOrIncompleteTablesLeaveEmptyWindowsWithoutMessages)
{
    QDomDocument doc;
    // The cases are a table the database lacks together with a position that is no number, a
    // missing database name, and an unknown database. The last element is skipped because XML
    // names are case-sensitive.
    ASSERT_TRUE(doc.setContent(
        QStringLiteral("<DBWindows>"
                       "<DBWindow Caption=\"gone\"><Position Left=\"x\" Maximize=\"0\" Minimize=\"0\"/>"
                       "<DataItem Database=\"shp\" Table=\"nothing\"/></DBWindow>"
                       "<DBWindow><DataItem Table=\"areas\"/></DBWindow>"
                       "<DBWindow Caption=\"nodb\"><DataItem Database=\"other\" Table=\"areas\"/></DBWindow>"
                       "<dbwindow Caption=\"ignored\"/>"
                       "</DBWindows>")));
    ModalScript script;
    Windows()->LoadFromXML({doc.documentElement()});
    // The second window had no caption in the element and gets the general one from the language
    // texts.
    EXPECT_EQ(
        Captions(),
        (QStringList {QStringLiteral("gone"), App->GetLangText(QStringLiteral("caDBWindow")), QStringLiteral("nodb")}));
    for (int i = 0; i < Windows()->Count(); ++i) {
        // A table that can't be found leaves its window open but unbound: no data item and no
        // rows.
        EXPECT_EQ(Windows()->Items(i)->DataItem(), nullptr);
        EXPECT_EQ(Windows()->Items(i)->GridControl()->model()->rowCount(), 0);
    }
    EXPECT_TRUE(script.messages().isEmpty());
}

TEST_F(DBWindowsTest, ProjectSaveAndLoadCarryTheWindows)
{
    Windows()->AddByDataItem(Table(QStringLiteral("points")));
    const QString file = Dir.filePath(QStringLiteral("p.xml"));
    ASSERT_TRUE(App->Project->SaveAs(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&f));
    const QDomElement section = doc.documentElement().firstChildElement(QStringLiteral("DBWindows"));
    EXPECT_EQ(section.firstChildElement(QStringLiteral("DBWindow")).attribute(QStringLiteral("Caption")),
              QStringLiteral("Project\\shp\\points"));

    // Opening the file again reopens the window.
    ASSERT_TRUE(App->OpenProject(file, false));
    // OpenProject() returns with the old windows closed and the new ones not yet open; they appear
    // only with FinishOpening().
    EXPECT_EQ(Windows()->Count(), 0) << "closing the project closed the windows";
    FinishOpening();
    Settle();
    EXPECT_EQ(Captions(), QStringList {QStringLiteral("Project\\shp\\points")});
}

// Two windows, one maximised and active, one normal at its own place and size: each comes back as it was.
TEST_F(DBWindowsTest, EachWindowKeepsItsStateAndSizeOverSaveAndReopen)
{
    // Shows the main window, since this test is about the state and place of windows inside it.
    Main->show();
    TDBWindow_ *normal = Windows()->AddByDataItem(Table(QStringLiteral("points")));
    TDBWindow_ *maximised = Windows()->AddByDataItem(Table(QStringLiteral("lines")));
    ASSERT_TRUE(normal && maximised);
    // The normal window is placed first and the other maximised last. In a Qt MDI area, activating
    // a window while another is maximised would by default maximise it too.
    normal->SetActive();
    normal->SetLeft(30);
    normal->SetTop(40);
    normal->SetWidth(342);
    normal->SetHeight(246);
    maximised->SetActive();
    maximised->Maximize();
    Settle();
    // State 2 is maximised and 0 is normal, as the messages further down say.
    ASSERT_EQ(maximised->GetWindowState(), 2);
    ASSERT_EQ(normal->GetWindowState(), 0);
    const QString file = Dir.filePath(QStringLiteral("states.xml"));
    ASSERT_TRUE(App->Project->SaveAs(file));

    ASSERT_TRUE(App->OpenProject(file, false));
    FinishOpening();
    Settle();
    ASSERT_EQ(Windows()->Count(), 2);
    TDBWindow_ *points = nullptr, *lines = nullptr;
    // The order changes with reopening, so the windows are told apart by the end of the caption;
    // whatever does not end in "points" is taken for lines.
    for (int i = 0; i < Windows()->Count(); ++i)
        (Windows()->Items(i)->GetCaption().endsWith(QLatin1String("points")) ? points : lines) = Windows()->Items(i);
    ASSERT_TRUE(points && lines);
    EXPECT_EQ(lines->GetWindowState(), 2) << "the maximised window is maximised again";
    EXPECT_TRUE(lines->GetForm()->IsActive()) << "and active, in front";
    EXPECT_EQ(points->GetWindowState(), 0) << "the normal window stays normal";
    // Compared as one rectangle, so that a failure shows place and size together.
    EXPECT_EQ(QRect(points->GetLeft(), points->GetTop(), points->GetWidth(), points->GetHeight()),
              QRect(30, 40, 342, 246));

    // Saved again, each window writes what it was given.
    ASSERT_TRUE(App->Project->SaveAs(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&f));
    QMap<QString, QDomElement> positions;
    // The positions are collected by table name, which makes the checks below independent of the
    // order in which the windows were written.
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("DBWindows")).firstChildElement();
         !e.isNull(); e = e.nextSiblingElement())
        positions.insert(e.firstChildElement(QStringLiteral("DataItem")).attribute(QStringLiteral("Table")),
                         e.firstChildElement(QStringLiteral("Position")));
    EXPECT_EQ(positions.value(QStringLiteral("lines")).attribute(QStringLiteral("Maximize")), QStringLiteral("1"));
    const QDomElement p = positions.value(QStringLiteral("points"));
    EXPECT_EQ(p.attribute(QStringLiteral("Maximize")), QStringLiteral("0"));
    EXPECT_EQ(p.attribute(QStringLiteral("Width")), QStringLiteral("342"));
    EXPECT_EQ(p.attribute(QStringLiteral("Height")), QStringLiteral("246"));
}

// ---------------------------------------------------------------------------------------------------------------
// Failures and the automation twins

TEST_F(DBWindowsTest, FailedCreationIsLoggedFreedAndNotReturned)
{
    Kernel->Registry->Fail = true;
    EXPECT_EQ(Windows()->Add(), nullptr);
    EXPECT_EQ(Windows()->AddByDataItem(Table(QStringLiteral("areas"))), nullptr);
    TDBWindow_ *parent = nullptr;
    // Registration works again for a moment, because making a child window needs a live parent.
    Kernel->Registry->Fail = false;
    parent = Windows()->AddByDataItem(Table(QStringLiteral("areas")));
    ASSERT_TRUE(parent);
    Kernel->Registry->Fail = true;
    EXPECT_EQ(Windows()->AddByParentWindow(parent), nullptr);
    Settle();
    // Only the parent counts; the three failed attempts must not stay in the collection.
    EXPECT_EQ(Windows()->Count(), 1);
    // SetUp closed the map windows, so the parent's form is the only sub-window allowed. Settle()
    // comes before this to let the forms of failed windows go.
    EXPECT_EQ(App->MainForm()->MDIClient->subWindowList().size(), 1) << "no half-built form stays";
    EXPECT_TRUE(Log().contains("IDBWindow - error: "));
}

TEST_F(DBWindowsTest, AutomationTwinsListOpenAndFindWindows)
{
    const ComPtr<IDBWindows> twin = Windows()->Twin;
    ASSERT_TRUE(twin);
    ComPtr<IDBWindow> w;
    ASSERT_EQ(twin->add(w), S_OK);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->DBWindow(), Windows()->Items(0));
    qint32 count = 0;
    ASSERT_EQ(twin->get_Count(count), S_OK);
    EXPECT_EQ(count, 1);
    // Starts out holding a window, so that an empty result proves that the call cleared it.
    ComPtr<IDBWindow> none(w);
    // With one window the only valid index is 0, so the count itself is the first index past the
    // end. It is answered with success and nil, not with an error.
    EXPECT_EQ(twin->getDBWindowByIndex(count, none), S_OK);
    EXPECT_FALSE(none) << "an index past the end gives nil";

    const qint32 id = Table(QStringLiteral("areas"))->Entry.query<ITSimpleFeatureTable>()->tableID();
    ComPtr<IDBWindow> parent, child, last;
    ASSERT_EQ(twin->addByCacheTableID(id, parent), S_OK);
    ASSERT_TRUE(parent);
    ASSERT_EQ(twin->addByParentWindow(parent, child), S_OK);
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->DBWindow()->IsChildWindow());
    twin->get_Count(count);
    // There are three windows now, so index 2 is asked for; the child was opened last and stands
    // at the end.
    ASSERT_EQ(twin->getDBWindowByIndex(count - 1, last), S_OK);
    EXPECT_TRUE(SameObject(last.get(), child.get()));
    // The grid comes back as a plain IUnknown and has to be queried for its own interface before
    // use.
    ComPtr<IUnknown> grid;
    ASSERT_EQ(child->get_Grid(grid), S_OK);
    ASSERT_TRUE(grid.query<IMRActiveDBGrid>());
    EXPECT_EQ(grid.query<IMRActiveDBGrid>()->Control(), child->DBWindow()->GridControl());
    QString caption;
    ASSERT_EQ(parent->put_caption(QStringLiteral("Areas")), S_OK);
    ASSERT_EQ(parent->get_caption(caption), S_OK);
    EXPECT_EQ(caption, QStringLiteral("Areas"));

    // The application's object paths name the collection, the active window and its grid.
    Kernel->ClearCalls();
    // The paths below depend on which window is active, so the parent is activated first; the
    // kernel has to hear of it too.
    parent->DBWindow()->SetActive();
    EXPECT_FALSE(Kernel->CallsOf(QStringLiteral("onWindowActivated")).isEmpty());
    EXPECT_TRUE(SameObject(App->GetObjectByName(QStringLiteral("databaseWindows")).get(), twin.get()));
    EXPECT_TRUE(SameObject(App->GetObjectByName(QStringLiteral("databaseWindows.activeDBWindow")).get(), parent.get()));
    EXPECT_TRUE(SameObject(App->GetObjectByName(QStringLiteral("databaseWindows.activeDBWindow.dbGrid")).get(),
                           parent->DBWindow()->Grid().get()));

    // A map window as the active child: no attribute window is active.
    TMapWindow_ *map = App->MapWindows->Add(0);
    ASSERT_TRUE(map);
    map->SetActive();
    // Filled beforehand for the same reason as above: nil has to come from the call, not from the
    // start value.
    ComPtr<IDBWindow> active(w);
    ASSERT_EQ(twin->get_activeDBWindow(active), S_OK);
    EXPECT_FALSE(active);

    // A closed window's twin answers E_UNEXPECTED.
    TDBWindow_ *first = w->DBWindow();
    first->Close();
    // After this the window is gone, while w still keeps its twin alive; the twin has to notice
    // that and not reach for the window.
    Settle();
    EXPECT_EQ(w->get_caption(caption), E_UNEXPECTED);
}
