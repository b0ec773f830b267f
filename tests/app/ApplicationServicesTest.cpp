// The application's further services with a recording kernel: autosave feedback, the MDI windows, the five dock
// panels, named expressions, opening and showing rasters, layer names, possibly lost tables, clearing the cache,
// the rasters folder, the main window's input to the kernel and the kernel's shell requests.
#include "BareAppTest.h"
#include "FeatureSource.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "datatree/uDataTree.h"
#include "foundation/uDockObjects.h"
#include "foundation/uMirelParams.h"
#include "foundation/uMirelStatusBar.h"
#include "foundation/uPopupMenus.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "mapwindows/uMirOcxCtr.h"
#include "outside/uComFactory.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMirelBlock.h"
#include "outside/uOgrSource.h"
#include "platform/uProgramInfo.h"
#include "foundation/UniList.h"
#include "foundation/uNodes.h"
#include "project/uCategories.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QCoreApplication>
#include <QToolBar>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace {

// A cache that stores nothing: it counts the clearing calls and keeps the 3D settings passed to
// it, so a test can read off what the application asked of the kernel's cache.
class TCountingCache : public TComObject, public IMRCache {
public:
    int Clears = 0;
    // Both out parameters are set even though nothing is measured, so the caller gets zeros with
    // S_OK and no uninitialised values.
    HRESULT memoryUse(qint64 &limit, qint64 &used) override
    {
        limit = 0;
        used = 0;
        return S_OK;
    }
    HRESULT clearMemory() override
    {
        ++Clears;
        return S_OK;
    }
    // The pairs of kind and value in the order of the calls. Repeats are kept, because the tests
    // check which value came last for a kind and not only which values occurred.
    QList<QPair<qint32, qint32>> Data3D;
    HRESULT setData3D(qint32 kind, qint32 value) override
    {
        Data3D.append({kind, value});
        return S_OK;
    }
    // Always 0, whatever setData3D received; tests read the Data3D list instead.
    qint32 data3D(qint32) override { return 0; }
};

// The recording kernel with the counting cache plugged in. Each call of cache() hands out the same
// object, so its counts add up over a whole test while the test reads them through TestCache.
class TServicesKernel : public TRecordingKernel {
public:
    ComPtr<TCountingCache> TestCache{new TCountingCache};
    ComPtr<IMRCache> cache() override { return ComPtr<IMRCache>(TestCache.get()); }
};

// Clears the continue flag of the mouse-down notification (the kernel handled the click).
class TMouseListener : public TComObject, public IMRKernelListener {
public:
    // Args is taken by reference, so replacing its last element is how the answer gets back to the
    // sender. Notifications with another code pass through unchanged.
    void windowNotification(qint32 Code, QList<OleVariant> &Args) override
    {
        if (Code == MRNOTIFY_MOUSEDOWN)
            Args.last() = OleVariant(qint32(0));
    }
};

// The fixture for these tests. SetUp only prepares the surroundings; the application is ready for
// use only after Start(), which each test therefore calls first, before it touches App, Main or
// RecKernel.
class ApplicationServicesTest : public BareAppTest<TServicesKernel> {
protected:
    QString StandardProjectFile() const override { return DefaultProjectDocument(); }

    void SetUp() override
    {
        BareAppTest::SetUp();
        // An empty procedure takes the place of TerminateProc, so calling it has no effect on the
        // test process. It is a static member and outlives the fixture, which is why TearDown sets
        // it back to null.
        TMirel32_::TerminateProc = [] { };
        // Written here, ahead of the test's own Start(), so that the language setting is in the
        // registry before the application is started.
        WriteValues(HKEY_CURRENT_USER, SystemOptionsKey,
                    [](TRegistry &reg) { reg.WriteString(QStringLiteral("CurrentLanguage"), QStringLiteral("en")); });
    }

    void TearDown() override
    {
        // The application goes first, while the empty TerminateProc is still in place for anything
        // that runs during its shutdown.
        FreeApp();
        TMirel32_::TerminateProc = nullptr;
        AppTest::TearDown();
    }

    // The application after its first idle pass, with a new project and no map window.
    void Start()
    {
        BareAppTest::Start(QStringLiteral("_newProject"));
        // Switched off before the idle pass, because the tests count map windows from zero and
        // expect the first one to come from their own calls.
        App->Options->Common()->SetAutoCreatemapWindow(false);
        // The idle handler is called directly, so no event loop has to run and the state is
        // settled when Start() returns.
        bool done = false;
        App->ApplicationIdle(done);
        // The first pass can leave a project to open or a second loading stage to do; one more
        // pass finishes that work. When nothing is pending, the second pass is left out.
        if (App->ProjectOpenPending || App->LoadStage2Pending)
            App->ApplicationIdle(done);
        // Objects given to deleteLater() are normally freed only by a running event loop. Asking
        // for the DeferredDelete events by type frees them now, so no test meets leftovers of the
        // start.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString Text(const char *Key) { return App->GetLangText(QString::fromLatin1(Key)); }

    // Builds the variant array of strings that the open-and-show calls take. The bounds run from 0
    // to the size less one: two items give 0 to 1, and an empty list gives 0 to -1, an array with
    // no elements.
    static OleVariant Texts(const QStringList &Items)
    {
        OleVariant array = OleVariant::CreateArray(0, qint32(Items.size()) - 1, varOleStr);
        for (int i = 0; i < Items.size(); ++i)
            array.PutElement(i, OleVariant(Items.at(i)));
        return array;
    }

    // A shapefile folder with one layer of no features and the given text fields.
    QString ShapeFolderWithFields(const QString &Name, const QStringList &Fields)
    {
        const QString folder = Dir.filePath(Name);
        QDir().mkpath(folder);
        GDALAllRegister();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
        // A vector dataset has no raster size or bands, hence the zeros and GDT_Unknown. The
        // dataset is the folder itself, and the layer created next becomes the files in it.
        GDALDataset *ds = driver->Create(folder.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
        OGRLayer *layer = ds->CreateLayer("empty", nullptr, wkbPoint, nullptr);
        for (const QString &field : Fields) {
            // Each field is a string field; the tests vary only the names.
            OGRFieldDefn defn(field.toUtf8().constData(), OFTString);
            layer->CreateField(&defn);
        }
        // Closing writes the files out and frees the dataset; without it the folder could be read
        // back incomplete.
        GDALClose(ds);
        return folder;
    }
};

} // namespace

TEST_F(ApplicationServicesTest, AutoSaveShowsItsTextUnderTheHourglassAndClearsBoth)
{
    Start();
    App->BeginAutoSave();
    EXPECT_EQ(ScreenCursor(), qint32(crHourGlass));
    EXPECT_EQ(App->StatusBar->GetLastPanelText(), Text("msAutoSaving"));
    // Guards the comparison above: if the text for the key were missing, both sides could be empty
    // and still be equal.
    EXPECT_FALSE(App->StatusBar->GetLastPanelText().isEmpty());
    App->EndAutoSave();
    EXPECT_EQ(App->StatusBar->GetLastPanelText(), QString());
    EXPECT_EQ(ScreenCursor(), qint32(crDefault));
    // One entry is the resting state of the stack. A hourglass pushed without its matching pop
    // would leave two.
    EXPECT_EQ(App->CursorStack.size(), 1);
}

// The five panels have the same four operations under different names, so a table of member
// pointers runs one sequence over all of them. The setter and getter are not symmetrical: any
// non-zero value shows the panel, but the getter answers only 0 or 1.
TEST_F(ApplicationServicesTest, PanelsOpenOnAnyNonZeroValueAndHideOnZero)
{
    Start();
    struct TPanel {
        const char *Name;
        qint32 (TMirel32_::*Get)();
        void (TMirel32_::*Set)(qint32);
        void (TMirel32_::*Invert)();
    };
    const TPanel panels[] = {
        {"categories", &TMirel32_::GetVisibleCategories, &TMirel32_::SetVisibleCategories,
         &TMirel32_::InvertVisibleCategories},
        {"line creation", &TMirel32_::GetVisibleCreateLineParamsWindow, &TMirel32_::SetVisibleCreateLineParamsWindow,
         &TMirel32_::InvertVisibleCreateLineParamsWindow},
        {"edit parameters", &TMirel32_::GetVisibleEditParamsWindow, &TMirel32_::SetVisibleEditParamsWindow,
         &TMirel32_::InvertVisibleEditParamsWindow},
        {"snapping", &TMirel32_::GetVisibleSnapParamsWindow, &TMirel32_::SetVisibleSnapParamsWindow,
         &TMirel32_::InvertVisibleSnapParamsWindow},
        {"data tree", &TMirel32_::GetVisibleDataTree, &TMirel32_::SetVisibleDataTree,
         &TMirel32_::InvertVisibleDataTree},
    };
    TMirel32_ *app = App.get();
    for (const TPanel &p : panels) {
        // Adds the panel's name to a failure message, since the same lines run for each panel.
        SCOPED_TRACE(p.Name);
        (app->*p.Set)(1);
        EXPECT_EQ((app->*p.Get)(), 1);
        (app->*p.Set)(0);
        EXPECT_EQ((app->*p.Get)(), 0);
        (app->*p.Set)(-7);
        // -7 was stored but 1 comes back, which shows that the value is taken as a yes or no.
        EXPECT_EQ((app->*p.Get)(), 1);
        (app->*p.Invert)();
        // The panel was visible after -7, so the first inversion hides it and the second, two
        // lines on, shows it again.
        EXPECT_EQ((app->*p.Get)(), 0);
        (app->*p.Invert)();
        EXPECT_EQ((app->*p.Get)(), 1);
    }
}

TEST_F(ApplicationServicesTest, InvertingAPageOfAMinimisedGroupBringsItIntoView)
{
    Start();
    TDockPanel_ *panel = App->DockManager->Panels->FindByControl(Main->tbEditParams);
    ASSERT_NE(panel, nullptr);
    // Shown first, so that the 0 read after minimising can only come from the minimised group.
    App->SetVisibleEditParamsWindow(1);
    // Minimising acts on the group, so a panel standing alone leaves nothing to test; the test is
    // then skipped and does not fail.
    if (!panel->Tab)
        GTEST_SKIP() << "the edit-parameters panel is not in a group";
    panel->Tab->SetMinimized(true);
    // A page counts as hidden while its group is minimised, although the page itself was not
    // closed.
    EXPECT_EQ(App->GetVisibleEditParamsWindow(), 0);
    // Because the getter says 0, inverting means showing, and that has to restore the group as
    // well. Merely toggling the page's own state would hide it.
    App->InvertVisibleEditParamsWindow();
    EXPECT_EQ(App->GetVisibleEditParamsWindow(), 1);
    EXPECT_FALSE(panel->Tab->IsMinimized());
}

TEST_F(ApplicationServicesTest, WindowMembersFocusTheMapControlAndShowTheChosenWindow)
{
    Start();
    TMapWindow_ *first = App->MapWindows->Add(0);
    TMapWindow_ *second = App->MapWindows->Add(0);
    ASSERT_TRUE(first && second);
    App->ShowWindowObject(first);
    ASSERT_EQ(App->ActiveMapWindow(), first);
    App->UpdateMDIChild();
    // focusWidget() of the form names the child that would have the focus, so the check does not
    // depend on the window system activating the test window.
    EXPECT_EQ(first->MapForm()->focusWidget(), first->MapOcx());

    // The script must exist before the dialog opens, because SelectWindowByDialog returns only
    // after the form has closed.
    ModalScript script([&](QDialog &form) {
        selectItem(form, QStringLiteral("lvWindows"), second->GetCaption());
        click(form, QStringLiteral("btOK"));
    });
    App->SelectWindowByDialog();
    EXPECT_EQ(App->ActiveMapWindow(), second);

    // With two windows either direction leads to the other one, so these calls show that both
    // commands move and wrap round, not which way they go.
    App->NextWindow();
    EXPECT_EQ(App->ActiveMapWindow(), first);
    App->PreviousWindow();
    EXPECT_EQ(App->ActiveMapWindow(), second);
}

TEST_F(ApplicationServicesTest, CategoriesPanelIsRebuiltFromTheProjectsCategories)
{
    Start();
    ASSERT_NE(App->Project, nullptr);
    TCategories_ *categories = App->Project->Categories();
    // Add returns the index of the new category, which GetItem turns into the object; the
    // subcategory on the next line is fetched the same way.
    TSubcategories_ *roads = categories->GetItem(categories->Add(QStringLiteral("Roads")));
    TSubcategory_ *motorway = roads->GetItem(roads->AddSubcategory(1, QStringLiteral("Motorway"), QStringLiteral("r")));
    categories->Add(QStringLiteral("Empty"));
    App->Project->RefreshCategoriesPanel();
    TNodePoint *root = Main->tvCategories->Root();
    ASSERT_EQ(root->Count(), categories->Count());
    // Counted from the end, because a new project may already hold categories. With five in all,
    // Roads is at index 3 and Empty at index 4.
    TNodePoint *node = root->GetChild(categories->Count() - 2);
    EXPECT_EQ(node->Name, QStringLiteral("Roads"));
    // The node carries a pointer to the project's own object, not a copy. That is why the tree has
    // to be rebuilt whenever the category objects are replaced.
    EXPECT_EQ(node->Data, roads);
    ASSERT_EQ(node->Count(), 1);
    EXPECT_EQ(node->GetChild(0)->Data, motorway);
    const TNodeData *kind = FindAttr(node->GetChild(0)->Attributes, QStringLiteral("SubcategoryKind"), 0);
    ASSERT_NE(kind, nullptr);
    // The kind is the first argument given to AddSubcategory above; it travels as a node attribute
    // beside the name.
    EXPECT_EQ(kind->Value.AsInteger(), 1);
    EXPECT_EQ(root->GetChild(categories->Count() - 1)->Count(), 0);

    // New category objects (the editor's OK): the tree holds the new ones only.
    categories->Clear();
    categories->Add(QStringLiteral("Water"));
    // The root taken earlier stays valid: the rebuild replaces its children and keeps the root
    // node itself.
    App->CategoriesReplaced();
    ASSERT_EQ(root->Count(), 1);
    EXPECT_EQ(root->GetChild(0)->Name, QStringLiteral("Water"));
}

TEST_F(ApplicationServicesTest, ExpressionTextsByName)
{
    Start();
    ASSERT_NE(App->Project, nullptr);
    // The two lists are filled with different names, so that a hit shows which list was searched:
    // flags 0 use the first, flags 1 the second.
    App->Project->Expressions1()->Add(QStringLiteral("length"), QStringLiteral("LENGTH(_G)"), QString());
    App->Project->Expressions2()->Add(QStringLiteral("area"), QStringLiteral("AREA(_G)"), QString());
    // A result of 0 means found. The markers > and < are stripped and case is ignored, so
    // ">Length<" and "LENGTH" both find "length". "area" with flags 0 fails because it is only in
    // the second list, and "><" fails because no name is left between the markers.
    const struct {
        qint32 Flags;
        const char *Name;
        qint32 Result;
        const char *Text;
    } cases[] = {
        {0, ">Length<", 0, "LENGTH(_G)"}, {0, "LENGTH", 0, "LENGTH(_G)"}, {1, ">area<", 0, "AREA(_G)"},
        {1, "length", 1, ""},             {0, "area", 1, ""},             {0, "><", 1, ""},
        {0, "", 1, ""},                   {0, "unknown", 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared inside the loop, so no text from an earlier hit can reach the cases that expect
        // an empty one.
        QString text, name;
        EXPECT_EQ(App->GetExpressionText(c.Flags, QString::fromLatin1(c.Name), text, name), c.Result);
        EXPECT_EQ(text, QString::fromLatin1(c.Text));
    }
}

TEST_F(ApplicationServicesTest, OpenedRastersAreShownWithTheModeOfTheFlags)
{
    Start();
    const QString raster = TTestDataBuilder(Dir.path()).GeoTiff();
    // Start left no map window, so this call has to create the one that is checked next.
    EXPECT_EQ(App->OpenAndShowRastersEx(6, Texts({raster})), 0);
    ASSERT_EQ(App->MapWindows->Count(), 1);
    EXPECT_EQ(App->MapWindows->Items(0)->Legend->Count(), 1);

    // The open raster is taken again, not opened twice; flags 3 show it in a new window.
    EXPECT_EQ(App->OpenAndShowRastersEx(3, OleVariant(raster)), 0);
    // Still one child in the tree after the second call, although the raster now appears in two
    // windows. This call also passes a plain string, so a single path need not be wrapped in an
    // array.
    EXPECT_EQ(App->DataTree->ProjectItem()->GetChildCount(), 1);
    ASSERT_EQ(App->MapWindows->Count(), 2);
    EXPECT_EQ(App->MapWindows->Items(1)->Legend->Count(), 1);

    // The four calls that follow must all fail with 1: an empty list, a number in place of paths,
    // a missing raster and a missing block. The count is kept to show that a failed call leaves no
    // empty window behind.
    const int windows = App->MapWindows->Count();
    EXPECT_EQ(App->OpenAndShowRastersEx(6, Texts({})), 1);
    EXPECT_EQ(App->OpenAndShowRastersEx(6, OleVariant(qint32(5))), 1);
    EXPECT_EQ(App->OpenAndShowRastersEx(6, Texts({Dir.filePath(QStringLiteral("missing.tif"))})), 1);
    EXPECT_EQ(App->OpenAndShowMirelBlocksEx(6, Texts({Dir.filePath(QStringLiteral("missing.blk"))})), 1);
    EXPECT_EQ(App->MapWindows->Count(), windows);
}

TEST_F(ApplicationServicesTest, LayerNamesNeedAKnownGeometryAndAnEditedTable)
{
    Start();
    QString name;
    // All eight codes give 1. For 1, 6 and 17 the geometry is not the obstacle: Start opens no
    // data, so there is no table being edited.
    for (const qint32 geometry : {0, 7, -1, 16, 18, 1, 6, 17})
        EXPECT_EQ(App->LayerNameForNewObject(0, geometry, name), 1) << geometry;
    EXPECT_EQ(App->LayerNameForExistsObject(1, 12345, 0, 0, name), 1);
    // The same variable went through all nine failing calls, so none of them wrote a name.
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(ApplicationServicesTest, PossiblyLostTablesAreEmptyTablesWithoutOwnFields)
{
    Start();
    EXPECT_EQ(App->DataWithPossiblyLostTables(), 1); // no data at all
    // A result of 0 means that such a table was found. None of the four names in the first case
    // counts as an own field. In the second, "owner" comes after "nummer", so the check must look
    // at all fields and not stop at the first.
    const struct {
        const char *Folder;
        QStringList Fields;
        qint32 Result;
    } cases[] = {
        {"notown", {QStringLiteral("_x"), QStringLiteral("nummer"), QStringLiteral("NUMBER"), QStringLiteral("cislo")}, 0},
        {"ownlast", {QStringLiteral("nummer"), QStringLiteral("owner")}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Folder);
        const ComPtr<ITDataCollection> collection = App->DataCollection();
        ASSERT_TRUE(collection);
        // Removes the entry of the previous case, so that each result rests on one folder only.
        collection->clear();
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        // Provider and path have to be set before connect(), which uses them to read the folder's
        // tables.
        entry->setProvider(PROVIDER_SHP);
        entry->setItemPath(ShapeFolderWithFields(QString::fromLatin1(c.Folder), c.Fields));
        entry->setName(QString::fromLatin1(c.Folder));
        entry->connect(1);
        // Without a table the answer would be 1 for lack of data, which the second case would take
        // for a pass; hence the hard stop here.
        ASSERT_GT(entry->tables()->count(), 0);
        collection->insert(0, ComPtr<ITDataEntry>(entry));
        EXPECT_EQ(App->DataWithPossiblyLostTables(), c.Result);
    }
}

TEST_F(ApplicationServicesTest, ClearingTheCacheAsksOnlyWhileTheWarningIsOn)
{
    Start();
    TSystemOptions_Edit_ *edit = App->Options->Edit();
    edit->SetWarnBeforeClearMemory(false);
    {
        // A script with no actions is enough here: it only has to report that no form was shown.
        // The braces end it before the next script begins.
        ModalScript script;
        EXPECT_EQ(App->ClearCacheMemory(), 0);
        EXPECT_TRUE(script.formsShown().isEmpty());
    }
    // The count runs over the whole test: 1 after the silent clearing, still 1 after Cancel, and 2
    // after OK.
    EXPECT_EQ(RecKernel->TestCache->Clears, 1);

    edit->SetWarnBeforeClearMemory(true);
    {
        ModalScript script([](QDialog &form) { click(form, QStringLiteral("btCancel")); });
        EXPECT_EQ(App->ClearCacheMemory(), 1);
    }
    EXPECT_EQ(RecKernel->TestCache->Clears, 1);
    EXPECT_TRUE(edit->WarnBeforeClearMemory());

    // Held outside the block because the form's text has to be read while the form is open and is
    // compared after it has closed.
    QString shownText;
    {
        ModalScript script([&](QDialog &form) {
            shownText = text(form, QStringLiteral("laText"));
            // Ticking the box and confirming clears the cache and also turns the warning off, as
            // the last check of this test shows.
            check(form, QStringLiteral("cbCheck"));
            click(form, QStringLiteral("btOK"));
        });
        EXPECT_EQ(App->ClearCacheMemory(), 0);
    }
    EXPECT_EQ(shownText, Text("caMemDlgWarnBeforeClearMemory"));
    EXPECT_EQ(RecKernel->TestCache->Clears, 2);
    EXPECT_FALSE(edit->WarnBeforeClearMemory());
}

TEST_F(ApplicationServicesTest, RastersFolderIsAskedForWhenMissing)
{
    Start();
    ASSERT_NE(App->Project, nullptr);
    TMRProjectSettings_ *settings = App->Project->Settings();
    const QString missing = Dir.filePath(QStringLiteral("no-such-folder"));
    settings->SetFolderForRasters(missing);
    {
        ModalScript script;
        // On No the configured folder comes back as it is, though it does not exist, so a caller
        // cannot take a returned path as proof of a folder.
        script.answer(mrNo);
        EXPECT_EQ(App->GetValidFolderForRasters(), missing);
        // A hard check, because the next lines read message 0 and would go out of range on an
        // empty list.
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages().at(0).Text.contains(missing));
        EXPECT_TRUE(script.messages().at(0).Text.contains(Text("miRastersFromDir")));
    }
    const QString chosen = Dir.filePath(QStringLiteral("rasters"));
    QDir().mkpath(chosen);
    {
        ModalScript script;
        // Two answers in the order they are needed: Yes to the message, then the folder for the
        // selection dialog that follows it.
        script.answer(mrYes).file(chosen);
        EXPECT_EQ(App->GetValidFolderForRasters(), chosen);
    }
    // The choice is stored in the project's settings, which is why the next call finds an existing
    // folder and asks nothing.
    EXPECT_EQ(settings->FolderForRasters(), chosen);
    {
        ModalScript script;
        EXPECT_EQ(App->GetValidFolderForRasters(), chosen);
        EXPECT_TRUE(script.messages().isEmpty());
    }
    App->CloseCurrentProject();
    // Whether a project remains after closing is left open here; the empty result is expected only
    // when there is none.
    if (!App->Project) {
        EXPECT_EQ(App->GetValidFolderForRasters(), QString());
    }
}

TEST_F(ApplicationServicesTest, EscapeAbortsDrawingThenReachesTheKernel)
{
    Start();
    TMapWindow_ *window = App->MapWindows->Add(0);
    ASSERT_NE(window, nullptr);
    // Set by hand, since no real drawing runs in the test; it makes the window look busy when the
    // key arrives.
    window->Drawing = true;
    RecKernel->ClearCalls();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the main window and handled before the call returns, so neither focus nor
    // an event loop is needed.
    QCoreApplication::sendEvent(Main.get(), &escape);
    EXPECT_TRUE(window->AbortDrawRequested);
    // The abort is over once the key has been handled. If this stayed true, later drawing could be
    // taken for aborted too.
    EXPECT_FALSE(App->MapWindows->Aborting());
    const QStringList keys = RecKernel->CallsOf(QStringLiteral("onKeyDown"));
    ASSERT_EQ(keys.size(), 1);
    // 27 is the Windows virtual-key code of Escape, so the Qt key code was converted before it
    // reached the kernel.
    EXPECT_TRUE(keys.at(0).contains(QStringLiteral(", 27"))) << keys.at(0).toStdString();
}

// The toolbars pass their right-button presses to the application, which shows the popup "windowToolBars" through
// the kernel; a left press does nothing.
TEST_F(ApplicationServicesTest, RightClickOnAToolbarShowsTheToolbarsPopup)
{
    Start();
    QToolBar *toolbar = nullptr;
    // Takes the first item that has a toolbar and is not the main menu; the loop condition ends
    // the search as soon as one is found.
    for (int i = 0; i < App->ToolBars->Count() && !toolbar; ++i)
        if (TToolBarItem *item = App->ToolBars->GetItem(i); item && item->Toolbar && !item->IsMainMenu)
            toolbar = item->Toolbar;
    ASSERT_NE(toolbar, nullptr);
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        // Cleared in each round, so the left press must give 0 popup calls by itself and the right
        // press exactly 1.
        RecKernel->ClearCalls();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), toolbar->mapToGlobal(QPointF(2, 2)), button, button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(toolbar, &press);
        EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("popupMenu")).size(), button == Qt::RightButton ? 1 : 0);
    }
}

TEST_F(ApplicationServicesTest, RightClickTheKernelLeavesShowsTheMainPopup)
{
    Start();
    RecKernel->ClearCalls();
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(10, 12), Main->mapToGlobal(QPointF(10, 12)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Main.get(), &right);
    // The kernel hears of the click first; the popup follows only because nobody cleared the
    // continue flag.
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onMouseDown")).size(), 1);
    ASSERT_NE(App->LastPopup.data(), nullptr);
    EXPECT_EQ(App->LastPopup->objectName(), QStringLiteral("windowMain"));
    // LastPopup becomes null when its object is deleted. Without this the old popup would still be
    // there and the null check after the second click would fail.
    delete App->LastPopup.data();

    ComPtr<TMouseListener> listener(new TMouseListener);
    const quint32 cookie = RecKernel->addListener(listener.get());
    // The same click again, but now the listener sets the flag to 0, so no popup may appear.
    QCoreApplication::sendEvent(Main.get(), &right);
    EXPECT_EQ(App->LastPopup.data(), nullptr);
    // The cookie from addListener is the handle for removal; the listener is taken off before the
    // double click and before its pointer goes out of scope.
    RecKernel->removeListener(cookie);

    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(3, 4), Main->mapToGlobal(QPointF(3, 4)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Main.get(), &twice);
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("onDblClick")).size(), 1);
}

TEST_F(ApplicationServicesTest, ShellRequestsOpenOnlyWithTheOpenVerb)
{
    Start();
    const QString file = MakeFile(QStringLiteral("report.txt"));
    // Taking the list also empties it, so this call throws away whatever was opened before the
    // requests.
    ModalScript::TakeShellOpened();
    // Sends kernel event 6 with a target and a verb and returns what was opened by that one
    // request. Since the list is emptied each time, the comparisons below can demand an exact
    // match.
    const auto request = [this](const QString &Target, const QString &Verb) {
        App->KernelEvent(OleVariant(qint32(6)), OleVariant(Target), OleVariant(Verb), OleVariant(qint32(0)));
        return ModalScript::TakeShellOpened();
    };
    EXPECT_EQ(request(file, QStringLiteral("open")), QStringList{file});
    // An empty verb counts as open, and the next request shows that the verb's case does not
    // matter.
    EXPECT_EQ(request(file, QString()), QStringList{file});
    EXPECT_EQ(request(QStringLiteral("https://example.org/help"), QStringLiteral("OPEN")),
              QStringList{QStringLiteral("https://example.org/help")});
    // Each of these must be refused: verbs other than open even for an existing file, a missing
    // file, a file URL that leads nowhere, and an ftp address although its verb is empty.
    for (const auto &[target, verb] :
         {std::pair{file, QStringLiteral("print")}, std::pair{file, QStringLiteral("runas")},
          std::pair{Dir.filePath(QStringLiteral("missing.exe")), QStringLiteral("open")},
          std::pair{QStringLiteral("file:///no/such/file.txt"), QStringLiteral("open")},
          std::pair{QStringLiteral("ftp://example.org/x"), QString()}})
        EXPECT_TRUE(request(target, verb).isEmpty()) << target.toStdString() << " " << verb.toStdString();
    // Arguments of the wrong kind change nothing either.
    App->KernelEvent(OleVariant(qint32(6)), OleVariant(qint32(1)), OleVariant(qint32(2)), OleVariant());
    EXPECT_TRUE(ModalScript::TakeShellOpened().isEmpty());
}

TEST_F(ApplicationServicesTest, PanelAndWindowCommandsAreRegistered)
{
    Start();
    const ComPtr<IMRCommandList> commands = RecKernel->commandList();
    ASSERT_TRUE(commands);
    // indexOf gives a negative number for an unknown name, so 0 or more means the command is
    // registered.
    for (const char *name : {"showSnapPanel", "showLinParamsPanel", "showEditParamsPanel", "nextWindow", "previousWindow",
                             "selectWindowByDialog"})
        EXPECT_GE(commands->indexOf(QString::fromLatin1(name)), 0) << name;
    // Hidden beforehand, so that the 1 read at the end must come from the command.
    App->SetVisibleSnapParamsWindow(0);
    qint32 result = -1;
    RecKernel->executeCommand(QStringLiteral("showSnapPanel"), 0, result);
    EXPECT_EQ(App->GetVisibleSnapParamsWindow(), 1);
}

TEST_F(ApplicationServicesTest, ListWindowCommandsOpenTheirWindows)
{
    Start();
    const struct {
        const char *Command;
        const char *Form;
    } cases[] = {{"showKDGList", "KDGListF"}, {"showViewPortsList", "ViewPortsListF"}};
    for (const auto &c : cases) {
        // Rejecting the form as soon as it appears lets executeCommand return; the command still
        // reports S_OK, since it did open its window.
        ModalScript script([](QDialog &form) { form.reject(); });
        qint32 result = -1;
        EXPECT_EQ(RecKernel->executeCommand(QString::fromLatin1(c.Command), 0, result), S_OK) << c.Command;
        // Comparing the whole list checks both that the right form came up and that it was the
        // only one.
        EXPECT_EQ(script.formsShown(), QStringList {QString::fromLatin1(c.Form)}) << c.Command;
    }
}

TEST_F(ApplicationServicesTest, WFSParametersChangeOnlyOnOK)
{
    Start();
    // The three strings are passed by reference and serve as both the starting values and the
    // results.
    QString url = QStringLiteral("https://wfs.example.org"), user = QStringLiteral("anna"), password = QStringLiteral("s3");
    {
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(form.findChild<QLineEdit *>(QStringLiteral("ePassword"))->echoMode(), QLineEdit::Password);
            // The address is edited before Cancel, so the unchanged url afterwards shows that
            // edits stay in the form until OK.
            setText(form, QStringLiteral("cbUrl"), QStringLiteral("https://other.example.org/wfs"));
            click(form, QStringLiteral("btCancel"));
        });
        EXPECT_EQ(App->GetWFSParams(url, user, password), 1);
    }
    EXPECT_EQ(url, QStringLiteral("https://wfs.example.org"));
    {
        ModalScript script([](QDialog &form) {
            setText(form, QStringLiteral("cbUrl"), QStringLiteral("https://other.example.org/wfs"));
            setText(form, QStringLiteral("eUserID"), QStringLiteral("petr"));
            setText(form, QStringLiteral("ePassword"), QStringLiteral("x"));
            click(form, QStringLiteral("btOK"));
        });
        EXPECT_EQ(App->GetWFSParams(url, user, password), 0);
    }
    EXPECT_EQ(url, QStringLiteral("https://other.example.org/wfs"));
    EXPECT_EQ(user, QStringLiteral("petr"));
    EXPECT_EQ(password, QStringLiteral("x"));
}

TEST_F(ApplicationServicesTest, TextStyleSamplesNeedTheirLibraryAndStyle)
{
    Start();
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Declared after the image, so it is destroyed first; that matters when the block at the end,
    // with its painter.end(), is not entered.
    QPainter painter(&image);
    // No library holds style -12345, so both calls fail, whether a library path is named or left
    // empty and whether a sample text is given or not.
    EXPECT_EQ(App->DrawTextStyle(0, painter, Dir.filePath(QStringLiteral("none.stl")), -12345, QString()), 1);
    EXPECT_EQ(App->DrawTextStyle(0, painter, QString(), -12345, QStringLiteral("text")), 1);
    const QImage blank = image.copy();
    // The standard style library holds style 1; a library path that is not open finds it there too.
    if (App->StyleLibs->IndexOfStyle(1) >= 0) {
        EXPECT_EQ(App->DrawTextStyle(0, painter, QString(), 1, QString()), 0);
        EXPECT_EQ(App->DrawTextStyle(0, painter, Dir.filePath(QStringLiteral("none.stl")), 1, QString()), 0);
        // Painting must be finished before the image is compared, so that everything drawn has
        // reached it.
        painter.end();
        EXPECT_NE(image, blank);
    }
}

TEST_F(ApplicationServicesTest, AnOpenBlockIsShownInTheActiveMapWindow)
{
    Start();
    // A block with one line table (its layer is what the map window shows of the block).
    const QString path = Dir.filePath(QStringLiteral("block.blk"));
    CreateMirelBlock(path, {1001, QStringLiteral("Block")});
    CreateBlockTable(path, 'L', 12, {});
    // Puts the block into the data tree only. It is open from here on but not shown, which is the
    // state the next checks start from.
    TDataItem_ *block = AddFeatureSource(*App, PROVIDER_MIREL, path, QStringLiteral("block"));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->GetChildCount(), 1);

    EXPECT_EQ(App->IsOpenAndVisibleBlock(0, path), 1); // no map window
    // A path that is not open in the tree fails and must not create a window.
    EXPECT_EQ(App->OpenAndShowMirelBlock(Dir.filePath(QStringLiteral("other.mbk"))), 1);
    EXPECT_EQ(App->MapWindows->Count(), 0);
    EXPECT_EQ(App->OpenAndShowMirelBlock(path), 0);
    ASSERT_EQ(App->MapWindows->Count(), 1);
    EXPECT_EQ(App->IsOpenAndVisibleBlock(0, path), 0);
    EXPECT_EQ(App->IsOpenAndVisibleBlock(0, Dir.filePath(QStringLiteral("other.mbk"))), 1);
    // The block is already visible in the active window, so asking again succeeds without adding a
    // second one.
    EXPECT_EQ(App->OpenAndShowMirelBlocksEx(6, Texts({path})), 0);
    EXPECT_EQ(App->MapWindows->Count(), 1);

    App->MapWindows->Add(0);
    // The new, empty window is made active. The block is still shown in the first window, but only
    // the active one is looked at, so the answer changes to 1.
    App->ShowWindowObject(App->MapWindows->Items(1));
    EXPECT_EQ(App->IsOpenAndVisibleBlock(0, path), 1); // the active window has no layer of it
}

TEST_F(ApplicationServicesTest, ProjectData3DValuesOverrideTheOptionsWhenAskedTo)
{
    Start();
    ASSERT_NE(App->Project, nullptr);
    TSystemOptions_Edit_ *edit = App->Options->Edit();
    // Kind 1 carries the value for new data and kind 2 the one for opened data. Options and
    // project are given opposite values, so each recorded pair shows where it came from.
    edit->SetData3DNew(0);
    edit->SetData3DOpen(1);
    edit->SetData3DNewByProject(false);
    edit->SetData3DOpenByProject(true);
    App->Project->Settings()->SetData3DNew(1);
    App->Project->Settings()->SetData3DOpen(-1); // the project sets nothing
    // A reference to the cache's own list, so clear() empties the real record and later calls show
    // up here without fetching it again.
    auto &calls = RecKernel->TestCache->Data3D;
    calls.clear();
    App->ApplyData3DOptions(0);
    // The project's 1 for new data is ignored because its switch is off, and its -1 for opened
    // data adds nothing although the switch is on. Only the option values 0 and 1 remain. The
    // outer parentheses keep the commas of the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ(calls, (QList<QPair<qint32, qint32>>{{1, 0}, {2, 1}}));

    edit->SetData3DNewByProject(true);
    App->Project->Settings()->SetData3DOpen(0);
    calls.clear();
    App->ApplyData3DOptions(0);
    // Now both switches are on and both project values are set. Each kind is sent twice, first the
    // option and then the project, so the project's value is the last to take effect.
    EXPECT_EQ(calls, (QList<QPair<qint32, qint32>>{{1, 0}, {1, 1}, {2, 1}, {2, 0}}));
    calls.clear();
    // An argument of 2 restricts the work to that kind, whereas 0 above covered both.
    App->ApplyData3DOptions(2);
    EXPECT_EQ(calls, (QList<QPair<qint32, qint32>>{{2, 1}, {2, 0}}));
}

TEST_F(ApplicationServicesTest, ExpressionListsAnswerTheChosenExpression)
{
    Start();
    App->Project->Expressions2()->Add(QStringLiteral("length"), QStringLiteral("LENGTH(_G)"), QString());
    QString text, name;
    {
        ModalScript script([](QDialog &form) { click(form, QStringLiteral("btOK")); });
        // The name passed in with its markers selects the entry beforehand, so pressing OK alone
        // returns it; the name comes back without the markers.
        EXPECT_EQ(App->ShowExpressList(1, nullptr, OleVariant(qint32(77)), QStringLiteral(">length<"), text, name), 0);
    }
    EXPECT_EQ(text, QStringLiteral("LENGTH(_G)"));
    EXPECT_EQ(name, QStringLiteral("length"));
    {
        ModalScript script([](QDialog &form) { click(form, QStringLiteral("btCancel")); });
        // Cancel is reported as 1, the same result as for the tables of an unsuitable kind below.
        EXPECT_EQ(App->ShowExpressList(1, nullptr, OleVariant(), QStringLiteral(">length<"), text, name), 1);
    }
    {
        ModalScript script; // no window for a table of another kind
        EXPECT_EQ(App->ShowExpressList(0, nullptr, OleVariant(2.5), QString(), text, name), 1);
        EXPECT_EQ(App->ShowExpressList(0, nullptr, OleVariant(QStringLiteral("roads")), QString(), text, name), 1);
        EXPECT_TRUE(script.formsShown().isEmpty());
    }
}

TEST_F(ApplicationServicesTest, TheBlocksOfADataPathAreOpenedInTheirFoldersAndTheOthersClosed)
{
    Start();
    // Three blocks under the data path (one in a subfolder), one elsewhere.
    const QString data = Dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data + QStringLiteral("/north"));
    QDir().mkpath(Dir.filePath(QStringLiteral("other")));
    // Creates a block with one line table and returns its path, so that creating and naming fit on
    // one line.
    const auto block = [](const QString &Path) {
        CreateMirelBlock(Path, {1001, QStringLiteral("Block")});
        CreateBlockTable(Path, 'L', 1, {});
        return Path;
    };
    const QString a = block(data + QStringLiteral("/a.blk"));
    const QString b = block(data + QStringLiteral("/north/b.blk"));
    const QString c = block(data + QStringLiteral("/c.blk"));
    const QString outside = block(Dir.filePath(QStringLiteral("other/d.blk")));
    TDataTree_ *tree = App->DataTree.get();

    // The result is 1 in all four calls of this test, so what really happened is read from the
    // data tree.
    EXPECT_EQ(App->OpenAndShowDPBlocks(0, Texts({a, b, outside}), data), 1);
    ASSERT_NE(tree->FindMirelBlock(a), nullptr);
    TDataItem_ *north = tree->FindMirelBlock(b);
    ASSERT_NE(north, nullptr);
    ASSERT_NE(north->GetParentItem(), nullptr);
    EXPECT_EQ(north->GetParentItem()->Kind, di_folder);
    EXPECT_EQ(north->GetParentItem()->GetCaption(), QStringLiteral("north")) << "the folders below the data path";
    EXPECT_EQ(tree->FindMirelBlock(outside), nullptr) << "a path outside the data path is not opened";
    // The application must accept input again afterwards; the last check repeats this for the call
    // that closes everything.
    EXPECT_TRUE(App->Enabled());
    ASSERT_GE(App->MapWindows->Count(), 1);

    // Asked again with another set: the blocks not asked for leave the tree, an open one is taken unchanged.
    TDataItem_ *kept = tree->FindMirelBlock(a);
    EXPECT_EQ(App->OpenAndShowDPBlocks(0, Texts({a, c}), data), 1);
    EXPECT_EQ(tree->FindMirelBlock(a), kept);
    // This block was open but is missing from the new set, so it was closed, while c, newly named,
    // was opened.
    EXPECT_EQ(tree->FindMirelBlock(b), nullptr);
    EXPECT_NE(tree->FindMirelBlock(c), nullptr);
    // Bad input (a number for the paths) changes nothing; an empty list closes every open block.
    EXPECT_EQ(App->OpenAndShowDPBlocks(0, OleVariant(qint32(5)), data), 1);
    EXPECT_EQ(tree->FindMirelBlock(a), kept);
    // An empty list is a valid request for no blocks, unlike the number above, and so it empties
    // the tree.
    EXPECT_EQ(App->OpenAndShowDPBlocks(0, Texts({}), data), 1);
    EXPECT_EQ(tree->FindMirelBlock(a), nullptr);
    EXPECT_EQ(tree->FindMirelBlock(c), nullptr);
    EXPECT_TRUE(App->Enabled());
}

TEST_F(ApplicationServicesTest, AnOpenGISDatabaseIsOpenedOrTakenAndShown)
{
    Start();
    EXPECT_EQ(App->OpenAndShowOpenGISMDB(Dir.filePath(QStringLiteral("none.mdb"))), 1);
    EXPECT_EQ(App->OpenAndShowOpenGISMDB(QString()), 1);
    // A file the data manager cannot read is reported and not shown.
    const QString broken = Dir.filePath(QStringLiteral("broken.mdb"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a database");
    // Closed before the call, so that the content is on disk and the file is not held open while
    // it is read.
    file.close();
    {
        // Present to take the message about the unreadable file, which would otherwise wait for a
        // user.
        ModalScript script;
        EXPECT_EQ(App->OpenAndShowOpenGISMDB(broken), 1);
    }
    EXPECT_EQ(App->MapWindows->Count(), 0);

    // An open database of the file is shown in a new map window.
    TTestDataBuilder builder(Dir.path());
    const QString folder = builder.ShapeFolder();
    // A shapefile folder serves as the open database: the call finds an already open source by its
    // path, so the test needs no real database file.
    TDataItem_ *shapes = AddFeatureSource(*App, PROVIDER_SHP, folder, QStringLiteral("shapes"));
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(App->OpenAndShowOpenGISMDB(folder), 0);
    ASSERT_EQ(App->MapWindows->Count(), 1);
    // The legend gets one entry for each table of the source.
    EXPECT_EQ(App->MapWindows->Items(0)->Legend->Count(), shapes->GetChildCount());
}
