// The application object's start-up, shut-down and services, with a recording kernel in place of the kernel.
#include "BareAppTest.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uApplicationObjects.h"
#include "app/uMirel32.h"
#include "foundation/uMessagesList.h"
#include "mapwindows/uWindows.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uClassesEx.h"
#include "foundation/uDockObjects.h"
#include "foundation/uMirelParams.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uComFactory.h"
#include "outside/uMirelGPS.h"
#include "platform/uProgramInfo.h"
#include "project/uMRProject.h"
#include "platform/uMessageBus.h"
#include "support/ModalScript.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QRadioButton>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QLabel>
#include <QScrollBar>
#include <QToolBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTextStream>

namespace {

// Drives the application object through start, use, closing and teardown, and judges it mainly by
// traces it leaves outside itself: calls noted by the recording kernel, log lines, registry values
// and window states. The fixture supplies the kernel double, the main form and a temporary folder.
// A test first prepares registry values, files or class overrides, then calls Start, because the
// constructor acts on them. Hooks and overrides set here are process-wide, so a test that replaces
// one has to put it back before its locals go. The window base, splash form and category drawing
// tests at the edges build their objects directly, without an application.
class TRaisingGPS : public TMirelGPS {
public:
    // Throws instead of returning a failure code, so the shut-down test drives the exception path
    // out of the receiver and not a check of its result.
    HRESULT close() override { throw EOleError(QStringLiteral("receiver lost"), E_FAIL); }
};

class ApplicationTest : public BareAppTest<> {
protected:
    QString LogFile;

    void SetUp() override
    {
        BareAppTest::SetUp();
        // Has to be the path that Start passes after /logfile; otherwise LogTexts would read, and
        // the tests would remove, a file the application doesn't write.
        LogFile = LogPath();
    }

    // The text fields of the log's lines.
    QStringList LogTexts() const
    {
        QStringList texts;
        QFile file(LogFile);
        // A log that can't be opened gives an empty list, so the callers fail on their own
        // expectations and not in here.
        if (!file.open(QIODevice::ReadOnly))
            return texts;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // trimmed() also strips a tab at the end, so a line such as "a, b, c, d, empty text"
            // shrinks to four fields and the size check below skips it. Text is the fifth field,
            // index 4.
            const QList<QByteArray> fields = line.trimmed().split('\t');
            if (fields.size() >= 5)
                texts << QString::fromUtf8(fields.at(4));
        }
        return texts;
    }
};

TEST_F(ApplicationTest, StartHandsTheKernelItsVersionsFolderAndAutomationObject)
{
    Start();
    const QStringList calls = RecKernel->Calls;
    // Looks for the first version call instead of assuming it opens the list, so kernel calls made
    // earlier in the start don't disturb the test.
    const int first = int(calls.indexOf(QStringLiteral("addProgramVersion(65)")));
    ASSERT_GE(first, 0);
    // Six consecutive calls are compared, five versions and then the folder, so a changed order or
    // another kernel call slipped in between fails as well.
    EXPECT_EQ(calls.mid(first, 6),
              (QStringList{QStringLiteral("addProgramVersion(65)"), QStringLiteral("addProgramVersion(70)"),
                           QStringLiteral("addProgramVersion(80)"), QStringLiteral("addProgramVersion(90)"),
                           QStringLiteral("addProgramVersion(95)"),
                           QStringLiteral("setUserDataFolder(") + App->Options->Common()->GetFolderForUserData()
                               + QLatin1Char(')')}));
    ASSERT_EQ(RecKernel->CallsOf(QStringLiteral("initialize")).size(), 1);
    EXPECT_TRUE(RecKernel->CallsOf(QStringLiteral("initialize")).at(0).endsWith(QStringLiteral("<object>)")));
    // Starts from IDispatch, the interface under which Start hands the object to the application,
    // and checks that the kernel's client interface can be reached from there.
    EXPECT_TRUE(ComPtr<IDispatch>(Automation).query<IMRKernelClient>());

    const QStringList texts = LogTexts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), QStringLiteral("start application"));
    EXPECT_EQ(texts.last(), QStringLiteral("end start application"));
    EXPECT_TRUE(App->Constructed);
    // Busy still stands at 1 when the constructor returns;
    // CreateApplicationObjectsLinksBothObjectsOrLeavesNone reads the same value through
    // get_mirelBusy.
    EXPECT_EQ(App->Busy, 1);
    ASSERT_NE(App->Project, nullptr);
    // The cast gives the address of the IProjectHost part of the object, which is what the
    // project's link has to be compared with.
    EXPECT_EQ(App->Project->Application(), static_cast<IProjectHost *>(App.get()));
    // The localisation reached the panels.
    EXPECT_EQ(Main->tbDataTree->windowTitle(), App->GetLangText(QStringLiteral("catData")));
    EXPECT_EQ(Main->rb3->text(), Main->rb1->text());
    EXPECT_FALSE(Main->cbSnap01->text().isEmpty());
    EXPECT_EQ(Main->cbLinP04->count(), 5);
}

// A failing kernel or converter must make the constructor throw, while a failing GPS only leaves
// App->GPS empty. In both situations the cause goes to the log and no message box appears.
TEST_F(ApplicationTest, RequiredOutsideObjectsFailTheStartOptionalOnesDoNot)
{
    struct Case {
        const char *Name;
        QString ProgId;
        TComCreator Creator;
        bool Fails;
        QString LogLine;
    };
    const TComCreator raising = []() -> ComPtr<IUnknown> { throw EOleError(QStringLiteral("no server"), E_FAIL); };
    const Case cases[] = {
        {"kernel raises", PROGID_MRKERNEL, raising, true, QStringLiteral("IMRKernel - error: no server")},
        {"kernel yields nothing", PROGID_MRKERNEL, [] { return ComPtr<IUnknown>(); }, true,
         QStringLiteral("IMRKernel - error: IMRKernel not assigned")},
        {"converter raises", PROGID_DATACONVERTMR, raising, true, QStringLiteral("IDataConvertMR - error: no server")},
        {"GPS raises", PROGID_MIRELGPS, raising, false, QStringLiteral("IMirelGPS - error: no server")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The log goes before each round; the text "IMRKernel - error: no server" left by one case
        // could otherwise satisfy a later check.
        QFile::remove(LogFile);
        // Declared inside the loop so that the failing class lasts for one round; the GPS case
        // must find a working kernel and converter again.
        TComClassOverride failing(c.ProgId, c.Creator);
        ModalScript script;
        if (c.Fails) {
            // make_unique throws before anything is assigned to App, so App stays empty, and Start
            // doesn't reach the SetApplication call.
            EXPECT_ANY_THROW(Start());
            EXPECT_FALSE(App);
        } else {
            ASSERT_NO_THROW(Start());
            EXPECT_FALSE(App->GPS);
            App.reset();
        }
        EXPECT_TRUE(script.messages().isEmpty());
        bool logged = false;
        for (const QString &text : LogTexts())
            logged = logged || text.startsWith(c.LogLine);
        EXPECT_TRUE(logged) << LogTexts().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ApplicationTest, ShutDownEndsTheKernelEvenWhenClosingTheGPSRaises)
{
    TComClassOverride gps(PROGID_MIRELGPS, [] { return ComPtr<IUnknown>(static_cast<IMirelGPS *>(new TRaisingGPS)); });
    Start();
    ASSERT_TRUE(App->GPS);
    // Drops the calls of the start, so that the last entry checked below can only come from the
    // shut-down.
    RecKernel->ClearCalls();
    EXPECT_NO_THROW(App.reset());
    ASSERT_FALSE(RecKernel->Calls.isEmpty());
    EXPECT_EQ(RecKernel->Calls.last(), QStringLiteral("applicationEnd()"));
}

TEST_F(ApplicationTest, DamagedDefaultProjectShowsOneUntitledErrorBoxAndTheStartGoesOn)
{
    const QString file = Dir.filePath(QStringLiteral("MR2001DefaultProject.xml"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Project>\n  <Actions>\n</Project>\n");
    }
    // Must be set before Start, since the document is read while the application is being built;
    // FreeApp clears it again.
    TMirel32_::DefaultProjectFileOverride = file;
    ModalScript script;
    Start();
    ASSERT_EQ(script.messages().size(), 1);
    const TMessageCall box = script.messages().at(0);
    EXPECT_EQ(box.Title, QString());
    EXPECT_EQ(box.Icon, 16);
    // The box text has five parts: the parser's reason, the source text, the line, the position in
    // the line and the position in the file. The reason and both positions are not pinned to exact
    // values, as they depend on the parser.
    const QStringList lines = box.Text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_FALSE(lines.at(0).isEmpty());
    EXPECT_EQ(lines.at(1), QStringLiteral("srcText: </Project>"));
    EXPECT_EQ(lines.at(2), QStringLiteral("line: 3"));
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("linePos: ")));
    EXPECT_TRUE(lines.at(4).startsWith(QStringLiteral("filePos:")));
    EXPECT_TRUE(App->Constructed);
}

TEST_F(ApplicationTest, FirstStartWithoutDockLayoutShowsTheDataTreeInOneLeftGroup)
{
    // Puts toolbar entries into the registry without a dock layout beside them. The start has to
    // notice the missing layout, remove these three keys and arrange the panels by itself.
    for (const char *name : {"tbCategories", "tbDataTree", "tbMessageList"})
        WriteValues(HKEY_CURRENT_USER, TOOLBARS_KEY + QStringLiteral("\\") + QString::fromLatin1(name),
                    [](TRegistry &reg) { reg.WriteInteger(QStringLiteral("DockRow"), 1); });
    Start();
    EXPECT_TRUE(App->NoSavedDockLayout);
    TRegistry reg;
    for (const char *name : {"tbCategories", "tbDataTree", "tbMessageList"})
        EXPECT_FALSE(reg.KeyExists(TOOLBARS_KEY + QStringLiteral("\\") + QString::fromLatin1(name))) << name;
    TDockPanel_ *tree = App->DockManager->Panels->FindByControl(Main->tbDataTree);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->Tab, nullptr);
    // The data tree shares one tab group with four other panels and must be the one in front.
    EXPECT_EQ(tree->Tab->PanelCount(), 5);
    EXPECT_EQ(tree->Tab->ActivePanel(), tree);
    EXPECT_TRUE(Main->tbMessageList->isHidden());
}

TEST_F(ApplicationTest, OptionsOfTheDefaultUserAreUsedAndSplashParameterHides)
{
    // The test fills just the default user's branch and writes nothing for the current user, so
    // language 7 for "de" and angle unit 2 can be traced back to these values.
    WriteValues(HKEY_USERS, DefaultUserOptionsKey,
                [](TRegistry &reg) { reg.WriteString(QStringLiteral("CurrentLanguage"), QStringLiteral("de")); });
    WriteValues(HKEY_USERS, DefaultUserOptionsKey + QStringLiteral("\\Common"),
                [](TRegistry &reg) { reg.WriteInteger(QStringLiteral("AngleUnit"), 2); });
    Start(QStringLiteral("/splash 0"));
    EXPECT_EQ(App->Options->Language(), 7);
    EXPECT_EQ(App->Options->Common()->AngleUnit(), 2);
    // Storing the option isn't enough: the kernel has to be told the unit during the start too.
    EXPECT_TRUE(RecKernel->Calls.contains(QStringLiteral("setAngleUnit(2)")));
    EXPECT_TRUE(Splash->isHidden());
}

// Pins the order of choice: an existing file from the command line wins, then the last project if
// loading it is switched on, then a new project from the standard document. With gone.xml the
// first choice drops out and last.xml opens; _newProject passes over last.xml although the
// registry still offers it.
TEST_F(ApplicationTest, ProjectDecision)
{
    const QString existing = Dir.filePath(QStringLiteral("roads.xml"));
    const QString last = Dir.filePath(QStringLiteral("last.xml"));
    for (const QString &f : {existing, last}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<Project><Commands><Standard/></Commands></Project>");
    }
    // Replaces the fixture's none.xml, which doesn't exist, because the third case builds its new
    // project from a real standard document.
    TMirel32_::DefaultProjectFileOverride = ProgramFolder() + QStringLiteral("/defaultProject/MR2001DefaultProject.xml");
    struct Case {
        const char *Name;
        QString Arguments;
        QString Opened;     // the project's file, or the display name of a new one
        QString LogLine;
    };
    const Case cases[] = {
        {"command-line file", QStringLiteral("\"%1\"").arg(existing), existing, QStringLiteral("openProject: ") + existing},
        {"missing file falls to the last project", QStringLiteral("\"%1\"").arg(Dir.filePath(QStringLiteral("gone.xml"))),
         last, QStringLiteral("openProject: ") + last},
        {"_newProject skips the last project", QStringLiteral("_newProject"), QStringLiteral("<New Project>"),
         QStringLiteral("open starndard project")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each round writes its options into an emptied registry, so nothing stored during the
        // round before can influence the choice.
        ClearRegistry();
        WriteValues(HKEY_CURRENT_USER, SystemOptionsKey + QStringLiteral("\\Common"), [&](TRegistry &reg) {
            reg.WriteBool(QStringLiteral("AutoLoadLastPrj"), true);
            reg.WriteString(QStringLiteral("LastProject"), last);
        });
        // The language is fixed because the third case compares the display name with the English
        // "<New Project>".
        WriteValues(HKEY_CURRENT_USER, SystemOptionsKey,
                    [](TRegistry &reg) { reg.WriteString(QStringLiteral("CurrentLanguage"), QStringLiteral("en")); });
        QFile::remove(LogFile);
        Start(c.Arguments);
        ASSERT_NE(App->Project, nullptr);
        EXPECT_EQ(App->Project->FileName, c.Opened);
        EXPECT_TRUE(LogTexts().contains(c.LogLine)) << LogTexts().join(QLatin1Char('\n')).toStdString();
        App.reset();
        // Start makes a new splash every time and overwrites the pointer, so the old one has to go
        // here, after the application that was given it. The QPointer turns null by itself, which
        // keeps the later delete in FreeApp harmless.
        delete Splash.data();
    }
}

// Three starts cover three sources of the placement: nothing stored gives a maximised window,
// /readPosition 0 leaves the form as designed, and a saved rectangle comes back.
TEST_F(ApplicationTest, PlacementRestore)
{
    Start();
    Main->setGeometry(100, 100, 600, 400);
    App->RestoreMainWindowPlacement();
    EXPECT_TRUE(Main->windowState() & Qt::WindowMaximized) << "no Options key: maximised";
    App.reset();
    delete Splash.data();

    // A new form is needed because the first part left the old one maximised. It may be replaced
    // only after App.reset(), since the application works with the bare pointer from Main.get().
    Main = std::make_unique<TMainF>();
    Start(QStringLiteral("/readPosition 0"));
    const QRect designed = Main->geometry();
    App->RestoreMainWindowPlacement();
    EXPECT_FALSE(Main->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Main->geometry(), designed);
    App.reset();
    delete Splash.data();

    // Saved and read back: the same normal rectangle, not maximised.
    Main = std::make_unique<TMainF>();
    Start();
    Main->setGeometry(40, 50, 700, 500);
    App->SaveMainWindowPlacement();
    // Moves the form away from the saved rectangle, so the restore has to bring 300 by 200 back to
    // 700 by 500 and can't pass by doing nothing.
    Main->setGeometry(0, 0, 300, 200);
    App->RestoreMainWindowPlacement();
    EXPECT_FALSE(Main->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Main->geometry().size(), QSize(700, 500));
}

// The main window shown at its designed size keeps it, before the start arranges its panels and after it.
TEST_F(ApplicationTest, TheMainWindowShownAtItsDesignedSizeKeepsIt)
{
    const QSize designed(1028, 837);
    Main->resize(designed);
    Main->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Main->size(), designed);
    Start(QStringLiteral("/readPosition 0"));
    bool done = false;
    // Calls the idle handler by hand, so that work left for the first idle pass is done before the
    // size is compared again. The value returned in done plays no part here.
    App->ApplicationIdle(done);
    QCoreApplication::processEvents();
    EXPECT_EQ(Main->size(), designed);
}

TEST_F(ApplicationTest, CloseQuery)
{
    Start();
    struct Case {
        qint32 CloseMode;
        bool CanClose;
        bool Allowed;
    };
    // 65535 lets the window close even when CanClose is false, 1 refuses even when CanClose is
    // true, and with 0 CanClose decides.
    const Case cases[] = {{65535, false, true}, {1, true, false}, {0, false, false}, {0, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.CloseMode << " " << c.CanClose);
        App->CloseMode = c.CloseMode;
        App->CanClose = c.CanClose;
        EXPECT_EQ(App->MainFormCloseQuery(), c.Allowed);
    }
}

TEST_F(ApplicationTest, CursorStackKeepsItsBottomEntry)
{
    Start();
    SetScreenCursor(crDefault);
    App->PushCursor(crHourGlass);
    EXPECT_EQ(ScreenCursor(), crHourGlass);
    App->PopCursor();
    // One pop more than there were pushes: the second finds just the bottom entry and must leave
    // it, so the stack still holds one cursor afterwards.
    App->PopCursor();
    EXPECT_EQ(ScreenCursor(), crDefault);
    EXPECT_EQ(App->CursorStack.size(), 1);
    // Counts through the cursor numbers from CUR_POINT to CUR_HAND_4, so a number in that range
    // without a registered cursor fails and is printed.
    for (qint32 cursor = CUR_POINT; cursor <= CUR_HAND_4; ++cursor)
        EXPECT_TRUE(HasScreenCursor(cursor)) << cursor;
}

TEST_F(ApplicationTest, WindowsMenuListAndControlGroups)
{
    Start();
    TMapWindow_ *first = App->MapWindows->Add(0);
    TMapWindow_ *second = App->MapWindows->Add(0);
    ASSERT_TRUE(first && second);
    EXPECT_GE(App->Windows->IndexOf(second), 0) << "map windows are internal windows of the application";
    const int count = App->VariantList->Count();
    // MapWindows->Add has already put the window into the list, so this is its second entry and
    // the count must not move.
    App->AddToWindowList(first);
    EXPECT_EQ(App->VariantList->Count(), count) << "a window added twice keeps one item";
    App->RemoveFromWindowList(second);
    // The qualified call runs the base class's version even if TMapWindow_ overrides it.
    // Afterwards second bears the caption of first, so adding it is refused and the list stays one
    // item short.
    second->TWindow_::DoSetCaption(first->GetCaption());
    App->AddToWindowList(second);
    EXPECT_EQ(App->VariantList->Count(), count - 1) << "an equal caption is refused";

    QObject a, b;
    // Neither the name "none" nor an empty name creates a group.
    App->AddToControlGroup(&a, QStringLiteral("none"));
    App->AddToControlGroup(&a, QString());
    EXPECT_EQ(App->ControlGroups->Count(), 0);
    App->AddToControlGroup(&a, QStringLiteral("windowMap"));
    App->AddToControlGroup(&b, QStringLiteral("windowMap"));
    // Differs from "windowMap" in its first letter alone, yet makes a second group. "windowMap"
    // keeps its two members and the map window class, while this one gets the class None.
    App->AddToControlGroup(&b, QStringLiteral("WindowMap"));
    ASSERT_EQ(App->ControlGroups->Count(), 2) << "group names are case-sensitive";
    EXPECT_EQ(App->ControlGroups->GetGroup(QStringLiteral("windowMap"))->FormClass, TGroupFormClass::MapWindow);
    EXPECT_EQ(App->ControlGroups->GetGroup(QStringLiteral("windowMap"))->Count(), 2);
    EXPECT_EQ(App->ControlGroups->GetGroup(QStringLiteral("WindowMap"))->FormClass, TGroupFormClass::None);
}

// Two results have to be told apart: the returned HRESULT stays S_OK throughout, and the outcome
// of the request arrives in the second argument.
TEST_F(ApplicationTest, UserClientsThroughTheAutomationObject)
{
    Start();
    HRESULT result = -1;
    EXPECT_EQ(Automation->registerUserClient(OleVariant(QStringLiteral("7")), result), S_OK);
    EXPECT_EQ(result, E_INVALIDARG) << "a wrong variant type is refused in RetValue";
    EXPECT_EQ(Automation->registerUserClient(OleVariant(qint32(7)), result), S_OK);
    EXPECT_EQ(result, 0);
    // The same number as an unsigned variant counts as the client already registered, so the
    // answer is 1 and no second entry arises; the single unregister of 7 below then gives 0.
    EXPECT_EQ(Automation->registerUserClient(OleVariant(quint32(7)), result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Automation->unregisterUserClient(OleVariant(qint32(8)), result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Automation->unregisterUserClient(OleVariant(qint32(7)), result), S_OK);
    EXPECT_EQ(result, 0);
}

TEST_F(ApplicationTest, ActivateMapWindow)
{
    Start();
    Main->show();
    App->ActivateMapWindow();
    EXPECT_EQ(App->MapWindows->Count(), 1) << "no map window: one is made";

    TDBWindow_ *table = App->DBWindows->Add();
    ASSERT_NE(table, nullptr);
    // The form sits inside a QMdiSubWindow, its parent widget, and it is this wrapper that the MDI
    // area activates.
    Main->MDIClient->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(table->Form->parentWidget()));
    RecKernel->ClearCalls();
    App->ActivateMapWindow();
    EXPECT_EQ(App->MapWindows->Count(), 1);
    EXPECT_TRUE(RecKernel->Calls.isEmpty()) << "an attribute-table window in front: nothing";

    Main->MDIClient->setActiveSubWindow(
        qobject_cast<QMdiSubWindow *>(App->MapWindows->Items(0)->Form->parentWidget()));
    App->ActivateMapWindow();
    // Counted since the ClearCalls above, so a kernel call caused by bringing the map's sub-window
    // to the front would count too; the total must still be one.
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("setActiveWindow")).size(), 1);
}

TEST_F(ApplicationTest, MapWindowLargerThanTheClientAreaCanBeScrolledTo)
{
    Start();
    Main->resize(700, 500);
    Main->show();
    App->ActivateMapWindow();
    ASSERT_EQ(App->MapWindows->Count(), 1);
    auto *sub = qobject_cast<QMdiSubWindow *>(App->MapWindows->Items(0)->Form->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->showNormal();
    // 200 wider and 150 taller than the visible area, so both scroll bars are needed. The second
    // geometry, 200 by 150, fits inside the area and must make them vanish.
    sub->setGeometry(0, 0, Main->MDIClient->width() + 200, Main->MDIClient->height() + 150);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Main->MDIClient->horizontalScrollBar()->isVisible());
    EXPECT_GT(Main->MDIClient->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(Main->MDIClient->verticalScrollBar()->isVisible());

    sub->setGeometry(0, 0, 200, 150);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Main->MDIClient->horizontalScrollBar()->isVisible()) << "a window inside the area: no scroll bars";
}

TEST_F(ApplicationTest, FailedStartEndsTheProcessAtTheFirstActivation)
{
    int code = -1;
    const auto saved = EndProcessProc;
    // Records the exit code instead of ending the process, which would take the test run with it.
    // The lambda refers to the local variable code, so the saved hook must be back before this
    // test returns.
    EndProcessProc = [&code](int Code) { code = Code; };
    CreateApplicationObjectsProc = [] { return false; };
    Main->FormCreate();
    EXPECT_TRUE(Main->StartFailed);
    Main->FormActivate();
    EXPECT_EQ(code, 1);
    // Set back to -1 so that a second call of the hook would show; the next activation must leave
    // it untouched.
    code = -1;
    Main->FormActivate();
    EXPECT_EQ(code, -1) << "only the first activation";
    CreateApplicationObjectsProc = nullptr;
    EndProcessProc = saved;
}

// ---------------------------------------------------------------------------------------------------------------
// Window base, without the application

TEST(WindowBase, GettersWithoutFormAnswerZeroAndSettersDoNothing)
{
    TWindow_ window(nullptr, nullptr);
    // The setters run first, so the zero and empty answers below also show that nothing was kept
    // anywhere without a form.
    window.SetWidth(300);
    window.SetCaption(QStringLiteral("x"));
    window.Maximize();
    EXPECT_EQ(window.GetWidth(), 0);
    EXPECT_EQ(window.GetHeight(), 0);
    EXPECT_EQ(window.GetClientWidth(), 0);
    EXPECT_EQ(window.GetWindowState(), 0);
    EXPECT_EQ(window.GetCaption(), QString());
}

TEST(WindowBase, CloseListenerStillFindsTheWindowInItsList)
{
    // List and form are declared before the window, so the window is destroyed first, while both
    // objects it points to still exist.
    TWindows_ list(nullptr);
    TMapWindowF form;
    TWindow_ window(&list, &form);
    ASSERT_EQ(list.IndexOf(&window), 0);
    // Neither -1, which IndexOf gives for a window not in the list, nor a valid index: a listener
    // that didn't run leaves -2 and can be told from one that ran too late.
    int indexSeen = -2;
    window.OnClose = [&](TWindow_ *Sender) { indexSeen = list.IndexOf(Sender); };
    form.show();
    form.close();
    EXPECT_EQ(indexSeen, 0);
    EXPECT_EQ(list.IndexOf(&window), -1);
    EXPECT_EQ(window.Owner, &list) << "the owner link stays";
}

TEST(SplashForm, RefusesEveryCloseRequest)
{
    TSplashF splash;
    splash.show();
    // QWidget::close() returns false when the close event is ignored. Whoever wants the splash
    // gone must therefore delete it, as FreeApp does.
    EXPECT_FALSE(splash.close());
    EXPECT_TRUE(splash.isVisible());
}

// The status lines of an open change faster than the splash paints them: a line painted at once paints with it
// every line changed since the last paint, so what the screen shows then is what the splash holds.
TEST(SplashForm, APaintAtOnceShowsEveryLinesLatestText)
{
    TSplashF splash;
    splash.SetStatus1(QStringLiteral("Starting"));
    splash.SetStatus2(QStringLiteral("-"));
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    // Runs the event loop briefly so that the first paints are finished before the reference
    // picture is taken.
    QTest::qWait(20);
    // Reads the pixels from the screen; grabbing the widget itself would render it anew and hide a
    // paint that is still outstanding.
    const auto onScreen = [&splash] { return splash.screen()->grabWindow(splash.winId()).toImage(); };
    const QImage before = onScreen();
    splash.SetStatus1(QStringLiteral("Opening the project"));
    splash.SetStatus2(QStringLiteral("Connecting the first source"));
    // Sleeps without handling events, so paints queued by the two changes above stay pending. The
    // next SetStatus1 then has to paint at once and bring the changed second line with it.
    QThread::msleep(60);
    splash.SetStatus1(QStringLiteral("Opening the windows"));
    const QImage shown = onScreen(); // no event handled since: the paints made at once only
    EXPECT_NE(shown, before);
    QTest::qWait(20);
    // After the event loop has run, the picture must be the same as before; a difference would
    // mean that the immediate paint had left a line out of date.
    EXPECT_EQ(shown, onScreen());
}

} // namespace

namespace {

TEST_F(ApplicationTest, ClosingTheMainFormSavesLayoutOptionsAndPlacement)
{
    Start();
    Main->show();
    Main->setGeometry(30, 40, 800, 600);
    EXPECT_TRUE(Main->close());
    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists(DOCKS_KEY));
    ASSERT_TRUE(reg.OpenKey(SystemOptionsKey, false));
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("CurrentLanguage")));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("MainWindowMaximized")));
    // Compared with the form's own normal geometry and not with 800 by 600, because a window
    // manager may adjust the size that was asked for.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MainWindowWidth")), Main->NormalGeometry().width());
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MainWindowHeight")), Main->NormalGeometry().height());
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(DATATREE_KEY, false));
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("CurrentDock")));
}

// The splash refuses to close: a main form closed while a splash still shows (a client's program ended during an
// opening) must end the program's loop all the same.
TEST_F(ApplicationTest, ClosingTheMainFormWhileTheSplashShowsEndsTheLoop)
{
    Start();
    Main->show();
    App->ShowOpeningSplash();
    ASSERT_TRUE(App->Splash && App->Splash->isVisible());
    // The loop is expected to end through this Qt setting, so it is checked first; without it
    // exec() would run on until the watchdog.
    ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    // Posted with a zero delay so that the close happens inside exec(); closing before the loop
    // runs could not end it.
    QTimer::singleShot(0, Main.get(), [this] { Main->close(); });
    // Only a loop that did not end on its own is ended from here, with a code of its own.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    watchdog.start(20000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(Main->isVisible());
    EXPECT_EQ(App->Splash, nullptr);
}

// The opening's cover lies over the main form and all it holds, where the main form stands on the screen, also over
// what the opening adds to the form (a project's toolbars, a panel).
TEST_F(ApplicationTest, TheOpeningsCoverLiesOverTheMainForm)
{
    Start();
    Main->show();
    Main->showNormal();
    Main->setGeometry(92, 64, 600, 500);
    QCoreApplication::processEvents();
    App->ShowOpeningSplash();
    ASSERT_TRUE(App->Splash);
    // A QPointer, because the last check relies on it turning null when the cover is destroyed.
    const QPointer<QWidget> cover = App->Splash->Background;
    ASSERT_TRUE(cover && cover->isVisible());
    // Both rectangles are taken in screen coordinates, so the comparison doesn't depend on which
    // widget the cover's position is relative to.
    EXPECT_EQ(QRect(cover->mapToGlobal(QPoint(0, 0)), cover->size()), QRect(Main->mapToGlobal(QPoint(0, 0)), Main->size()));
    auto *bar = new QToolBar(QStringLiteral("project's"));
    bar->addAction(QStringLiteral("A command of the project"));
    Main->addToolBar(Qt::TopToolBarArea, bar);
    auto *panel = new QLabel(QStringLiteral("a panel"), Main.get());
    panel->setAutoFillBackground(true);
    panel->setGeometry(200, 200, 200, 100);
    panel->show();
    QCoreApplication::processEvents();
    const QImage seen = Main->grab().toImage();
    const QColor colour = cover->palette().color(QPalette::Window);
    // Two points lie just inside opposite corners of the 600 by 500 form, 300,250 falls within the
    // panel added at 200,200 with size 200 by 100, and the last is the middle of the new toolbar.
    // The cover's colour must show at each of them.
    for (const QPoint &p : {QPoint(1, 1), QPoint(300, 250), QPoint(598, 498), bar->geometry().center()})
        EXPECT_EQ(seen.pixelColor(p).name(), colour.name()) << p.x() << "," << p.y();
    App->DropSplash();
    // Objects released with deleteLater() are not sure to go in processEvents() outside a running
    // loop, so their deletion is delivered explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cover, nullptr);
}

TEST_F(ApplicationTest, RefusedCloseSavesNothing)
{
    Start();
    Main->show();
    // Mode 1 refuses the close, as the CloseQuery cases show; the missing docks key then proves
    // that saving comes after the decision.
    App->CloseMode = 1;
    EXPECT_FALSE(Main->close());
    EXPECT_TRUE(Main->isVisible());
    EXPECT_FALSE(TRegistry().KeyExists(DOCKS_KEY));
}

TEST_F(ApplicationTest, ActiveMapWindowFallsBackToTheFirstOnlyWithoutTableWindows)
{
    Start();
    EXPECT_EQ(App->ActiveMapWindow(), nullptr);
    TMapWindow_ *map = App->MapWindows->Add(0);
    // With no sub-window active, the answer can come only from the fallback to the first map
    // window. Once a table window exists, the same situation must give null.
    Main->MDIClient->setActiveSubWindow(nullptr);
    EXPECT_EQ(App->ActiveMapWindow(), map);
    App->DBWindows->Add();
    Main->MDIClient->setActiveSubWindow(nullptr);
    EXPECT_EQ(App->ActiveMapWindow(), nullptr);
}

} // namespace

namespace {

TEST_F(ApplicationTest, WindowMenuCommandsReachTheMainFormsMessageHandler)
{
    Start();
    const QList<QAction *> commands = [this] {
        QList<QAction *> list;
        for (QAction *action : Main->SystemMenu->actions())
            if (!action->isSeparator())
                list.append(action);
        return list;
    }();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands.at(0)->text(), App->GetLangText(QStringLiteral("miResetCurrentCommand")));
    // The action carries its system command number as data, which is how the triggered entry tells
    // the form's message handler what is wanted.
    EXPECT_EQ(commands.at(0)->data().toUInt(), quint32(SC_RESETCURRENTCOMMAND));
    EXPECT_EQ(commands.at(1)->data().toUInt(), quint32(SC_RESCUESAVE));
    // No command runs: the reset command tells so in the message pane.
    const int before = App->MessageList->Count();
    commands.at(0)->trigger();
    ASSERT_EQ(App->MessageList->Count(), before + 1);
    EXPECT_EQ(App->MessageList->GetItem(0)->Text, App->GetLangText(QStringLiteral("msNoActiveCommand")));
}

} // namespace

namespace {

TEST_F(ApplicationTest, CreateApplicationObjectsLinksBothObjectsOrLeavesNone)
{
    // CreateApplicationObjects takes no arguments and works from globals, so the main form and the
    // parameters have to be in place before the call.
    MainF = Main.get();
    AppParams = std::make_unique<TMirelParams_>(QStringLiteral("mirel32 /logfile \"%1\"").arg(LogFile),
                                                QStringLiteral("mirel32"));
    ASSERT_TRUE(CreateApplicationObjects());
    ASSERT_NE(AppObject, nullptr);
    ASSERT_TRUE(AppAutomation);
    EXPECT_EQ(dynamic_cast<TMirel32 *>(AppAutomation.get())->Application(), AppObject);
    qint32 busy = 0;
    EXPECT_EQ(AppAutomation->get_mirelBusy(busy), S_OK);
    EXPECT_EQ(busy, 1);
    Main->show();
    EXPECT_TRUE(Main->close());
    FreeApplicationObjects();
    EXPECT_EQ(AppObject, nullptr);
    EXPECT_FALSE(AppAutomation);

    // A constructor that raises: no object stays, the exception reaches the main form, which marks the start failed
    // without asking itself to close.
    TComClassOverride failing(PROGID_MRKERNEL, []() -> ComPtr<IUnknown> { throw EOleError(QStringLiteral("gone"), E_FAIL); });
    // New parameters are made for each attempt, since the application's constructor takes
    // ownership of those it is given. The failing kernel class above stays in force until the end
    // of the test and so serves both failing starts.
    AppParams = std::make_unique<TMirelParams_>(QStringLiteral("mirel32"), QStringLiteral("mirel32"));
    EXPECT_ANY_THROW(CreateApplicationObjects());
    EXPECT_EQ(AppObject, nullptr);
    EXPECT_FALSE(AppAutomation);
    CreateApplicationObjectsProc = [] { return CreateApplicationObjects(); };
    Main->show();
    AppParams = std::make_unique<TMirelParams_>(QStringLiteral("mirel32"), QStringLiteral("mirel32"));
    int code = -1;
    const auto saved = EndProcessProc;
    EndProcessProc = [&code](int Code) { code = Code; };
    Main->FormCreate();
    EXPECT_TRUE(Main->StartFailed);
    EXPECT_TRUE(Main->isVisible()) << "no close request when the constructor raised";
    // No FormActivate call is made here, unlike in the test of the failed start: the event loop
    // alone has to bring about the end of the process.
    QCoreApplication::processEvents();
    EXPECT_EQ(code, 1) << "the first pass of the loop ends the process";
    EndProcessProc = saved;
    CreateApplicationObjectsProc = nullptr;
    // MainF merely borrows the fixture's form, which TearDown destroys, so the global is cleared
    // before that.
    MainF = nullptr;
    AppParams.reset();
}

} // namespace

namespace {

TEST(CategoriesTree, GroupsAreBoldAndSubcategoriesDrawTheirKindPicture)
{
    TImageList images(19, 19);
    // The colours show which picture was drawn: kind 0 must give red at index 3 and kind 2 blue at
    // index 5, so kind pictures start after the three black ones.
    for (const Qt::GlobalColor c : {Qt::black, Qt::black, Qt::black, Qt::red, Qt::green, Qt::blue, Qt::yellow}) {
        QImage image(19, 19, QImage::Format_ARGB32);
        image.fill(c);
        images.Add(image);
    }
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, Qt::darkBlue);
    struct Case {
        TCategoryNodeLook Look;
        QColor AtImage;     // the pixel inside the picture's place
    };
    const Case cases[] = {
        {{false, true, 0, QStringLiteral("Wells")}, Qt::red},
        {{false, true, 2, QStringLiteral("Parcels")}, Qt::blue},
        {{true, false, 0, QStringLiteral("Water")}, Qt::darkBlue}, // a group: no picture, selected background
        {{false, false, 0, QStringLiteral("Water")}, Qt::white},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Look.Text.toStdString());
        QImage canvas(200, 21, QImage::Format_ARGB32);
        // Grey occurs neither in the pictures nor in the two palette colours set above, so a grey
        // pixel left over means that the drawing didn't cover it.
        canvas.fill(Qt::gray);
        {
            // The painter has its own block so that it has finished with the canvas before the
            // pixels are read.
            QPainter p(&canvas);
            DrawCategoryNode(p, QRect(0, 0, 200, 21), c.Look, images, palette);
        }
        EXPECT_EQ(canvas.pixelColor(3, 10), c.AtImage);
        EXPECT_NE(canvas.pixelColor(199, 0), QColor(Qt::gray)) << "the whole rectangle is filled";
    }
}

} // namespace

namespace {
// A main window maximised, then minimised by the window manager (which reports the minimised state alone), comes
// back maximised when the program is brought up (a second start hands over to it) and is stored as maximised; a
// normal one comes back normal.
TEST_F(ApplicationTest, AMainWindowMinimisedFromMaximisedComesBackMaximised)
{
    Start();
    Main->show();
    Main->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Main->isMaximized());
    Main->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Main->isMinimized());
    // Saved while the window is minimised: the stored flag must reflect the maximised state from
    // before, which the current window state no longer shows.
    App->SaveMainWindowPlacement();
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SystemOptionsKey, false));
        EXPECT_TRUE(reg.ReadBool(QStringLiteral("MainWindowMaximized")));
    }
    App->BringToFront();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Main->isMinimized());
    EXPECT_TRUE(Main->isMaximized());

    Main->showNormal();
    QCoreApplication::processEvents();
    // Gives the same bare minimised state as in the first half, so the state before it must decide
    // the outcome. Restore is tested here as the second way up, beside BringToFront.
    Main->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    App->Restore();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Main->isMinimized());
    EXPECT_FALSE(Main->isMaximized());
}
} // namespace
