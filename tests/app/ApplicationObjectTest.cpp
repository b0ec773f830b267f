// The application automation object over a started application, as clients call it: in process through its
// interface and late bound through Invoke.
#include "StartedAppTest.h"

#include "app/uApplicationObjects.h"
#include "automation/uAutoServer.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "automation/uMirel32Auto.h"
#include "automation/uOptionsAuto.h"
#include "datatree/uDataTree.h"
#include "mapwindows/uMapWindows.h"
#include "foundation/uSmallServices.h"
#include "outside/uMirelBlock.h"
#include "platform/uRegistry.h"
#include "platform/uGdiHandles.h"
#include "platform/uProgramInfo.h"
#include "project/uExpressionList.h"
#include "support/EventSink.h"
#include "support/ModalScript.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPainter>
#include <cstring>

namespace {

// Builds an array variant of texts with bounds 0 to size - 1. An empty list gives the upper bound
// -1, that is an array without elements, which the tests pass to mean "no blocks".
OleVariant Texts(const QStringList &Items)
{
    OleVariant array = OleVariant::CreateArray(0, qint32(Items.size()) - 1, varOleStr);
    for (int i = 0; i < Items.size(); ++i)
        array.PutElement(i, OleVariant(Items.at(i)));
    return array;
}

// Every test gets its own started application with a new project. The tests read two results per
// call: the HRESULT says whether the call was carried out, while the trailing ret parameter
// carries the member's own answer, so S_OK together with a non-zero ret is a normal outcome.
class ApplicationObjectTest : public StartedAppTest {
protected:
    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        // Client-created objects link to the program's application object.
        AppObject = App.get();
    }
    void TearDown() override
    {
        // AppObject only borrows the pointer that App owns, so it is cleared before the base
        // fixture's teardown runs.
        AppObject = nullptr;
        // The version is reset here and not at the end of the test that sets it, because a failing
        // ASSERT leaves a test early but TearDown still runs.
        ResetTestProgramVersion();
        StartedAppTest::TearDown();
    }
};

} // namespace

TEST_F(ApplicationObjectTest, AClientCreatedObjectWorksOnlyAfterInitAfterCreate)
{
    // The class is served once per program; announced anew, as a program starts it.
    CreateClassFactories();
    ComPtr<IUnknown> created;
    ASSERT_EQ(TMirel32::ClassFactory().CreateInstance(created), S_OK);
    ComPtr<IMirel32> client = created.query<IMirel32>();
    ASSERT_TRUE(client);
    // Starts as a non-empty text so that the check below proves the failing call clears its
    // output.
    QString caption = QStringLiteral("x");
    EXPECT_EQ(client->get_caption(caption), E_UNEXPECTED);
    EXPECT_TRUE(caption.isEmpty());
    qint32 value = 7;
    EXPECT_EQ(client->get_language(value), E_UNEXPECTED);

    // This call links the object to the running application; the same get_caption that failed
    // above succeeds after it.
    ASSERT_EQ(client->initAfterCreate(), S_OK);
    ASSERT_EQ(client->get_caption(caption), S_OK);
    EXPECT_EQ(caption, Main->windowTitle());

    // The resizes of the main form now reach the newest object only.
    const QUuid windowEvents = TWindow::ClassFactory().EventsInterface().IID;
    // One sink listens on the fixture's object and one on the client's, both for the same event
    // interface, so a single resize shows which object the events go to.
    ComPtr<IConnectionPoint> oldPoint, newPoint;
    ASSERT_EQ(Automation->FindConnectionPoint(windowEvents, oldPoint), S_OK);
    ASSERT_EQ(client.query<IConnectionPointContainer>()->FindConnectionPoint(windowEvents, newPoint), S_OK);
    ComPtr<TEventSink> oldSink(new TEventSink), newSink(new TEventSink);
    quint32 cookie = 0;
    ASSERT_EQ(oldPoint->Advise(oldSink->Unknown(), cookie), S_OK);
    ASSERT_EQ(newPoint->Advise(newSink->Unknown(), cookie), S_OK);
    // Qt holds back resize events of a hidden widget, so the form has to be visible before its
    // width is changed.
    Main->show();
    qint32 width = 0;
    ASSERT_EQ(client->get_width(width), S_OK);
    // Adding to the current width guarantees a real change; setting the same width would raise no
    // resize event.
    ASSERT_EQ(client->put_width(width + 30), S_OK);
    QCoreApplication::processEvents();
    // At least one and not exactly one, since showing the form can cause resizes of its own.
    EXPECT_GE(newSink->Count(DISPID_IWindowEvents_onResize), 1);
    EXPECT_EQ(oldSink->Count(DISPID_IWindowEvents_onResize), 0);

    // The application ends before the client lets its object go: calls fail, nothing crashes.
    App.reset();
    // App is gone, so the borrowed pointer would dangle; TearDown clearing it once more does no
    // harm.
    AppObject = nullptr;
    EXPECT_EQ(client->get_caption(caption), E_UNEXPECTED);
    HRESULT ret = 0;
    EXPECT_EQ(client->openAndShowMirelBlocksEx(0, Texts({}), ret), E_UNEXPECTED);
    // The link cannot be made again either once no application is left.
    EXPECT_EQ(client->initAfterCreate(), E_UNEXPECTED);
    // The creation above used up the one serving of the class, so the factories are announced
    // again for whatever runs next in this process.
    CreateClassFactories();
}

TEST_F(ApplicationObjectTest, ReopeningTheOpenProjectAsksFirst)
{
    const QString path = Dir.filePath(QStringLiteral("open.xml"));
    ASSERT_TRUE(App->Project->SaveAs(path));
    // Both answers must give ret 0: declining to reopen is not reported to the client as an error.
    for (const int answer : {mrNo, mrYes}) {
        // A new script for each answer, so the message count below covers this round only.
        ModalScript script;
        script.answer(answer);
        HRESULT ret = 5;
        // The upper-case path must still be recognised as the open project, so the comparison
        // ignores case.
        ASSERT_EQ(Automation->openProject(path.toUpper(), ret), S_OK);
        EXPECT_EQ(ret, 0);
        ASSERT_EQ(script.messages().size(), 1);
        // contains() is case sensitive, so the message has to quote the project's own path and not
        // the upper-case one the client passed.
        EXPECT_EQ(script.messages().at(0).Text.contains(path), true);
    }
    // Another file is posted without a question.
    ModalScript script;
    HRESULT ret = 5;
    // No other.xml is created here, so ret 0 says only that the request was accepted, not that a
    // project was read.
    ASSERT_EQ(Automation->openProject(Dir.filePath(QStringLiteral("other.xml")), ret), S_OK);
    EXPECT_EQ(ret, 0);
    EXPECT_TRUE(script.messages().isEmpty());
}

TEST_F(ApplicationObjectTest, VersionCommandLineAndUserClients)
{
    SetTestProgramVersion(1, 2, 3, 4);
    qint32 parts[4] = {9, 9, 9, 9};
    ASSERT_EQ(Automation->getVersion(parts[0], parts[1], parts[2], parts[3]), S_OK);
    EXPECT_EQ((std::vector<qint32>(parts, parts + 4)), (std::vector<qint32>{1, 2, 3, 4}));
    // The version text's other form, as the program's version resource may give it.
    for (const char *text : {"1, 2, 3, 4", "1.2.3.4"}) {
        qint32 a = 0, b = 0, c = 0, d = 0;
        SplitVersionText(QString::fromLatin1(text), a, b, c, d);
        EXPECT_EQ((std::vector<qint32>{a, b, c, d}), (std::vector<qint32>{1, 2, 3, 4})) << text;
    }

    // Late bound with the parameter left out: the default "''".
    QList<OleVariant> args{OleVariant(QStringLiteral("absent"))};
    OleVariant result;
    // Only the parameter's name is passed. The omitted default comes back as a text of two quote
    // characters, not as an empty text.
    ASSERT_EQ(Automation->Invoke(53, DISPATCH_METHOD, args, &result), S_OK);
    EXPECT_EQ(result, OleVariant(QStringLiteral("''")));
    QString value;
    // With the default given explicitly, an absent parameter returns exactly that text.
    ASSERT_EQ(Automation->getCmdLineParamValue(QStringLiteral("absent"), QStringLiteral("none"), value), S_OK);
    EXPECT_EQ(value, QStringLiteral("none"));

    // Register[i] and Unregister[i] are the answers expected from the i-th call in a row: 0 for
    // the first, 1 for the repeat. The unsigned client lies above the signed 32-bit range and must
    // be accepted all the same, while the text "77" is refused although it reads as a number.
    const struct {
        OleVariant Client;
        HRESULT Register[2], Unregister[2];
    } cases[] = {
        {OleVariant::FromI4(77), {0, 1}, {0, 1}},
        {OleVariant::FromUI4(0xFFFFFFF0u), {0, 1}, {0, 1}},
        {OleVariant(QStringLiteral("77")), {E_INVALIDARG, E_INVALIDARG}, {E_INVALIDARG, E_INVALIDARG}},
        {OleVariant(2.5), {E_INVALIDARG, E_INVALIDARG}, {E_INVALIDARG, E_INVALIDARG}},
    };
    for (const auto &c : cases) {
        for (int i = 0; i < 2; ++i) {
            HRESULT ret = 9;
            ASSERT_EQ(Automation->registerUserClient(c.Client, ret), S_OK);
            EXPECT_EQ(ret, c.Register[i]);
        }
        // The client was registered twice, yet the second removal already answers 1. Registrations
        // are therefore not counted: one removal undoes them all.
        for (int i = 0; i < 2; ++i) {
            HRESULT ret = 9;
            ASSERT_EQ(Automation->unregisterUserClient(c.Client, ret), S_OK);
            EXPECT_EQ(ret, c.Unregister[i]);
        }
    }
}

TEST_F(ApplicationObjectTest, ConstantsObjectsAndDataOpening)
{
    ComPtr<IHint> hint;
    // Having no hint is not an error: the call succeeds and hands back a null interface.
    ASSERT_EQ(Automation->get_Hint(hint), S_OK);
    EXPECT_FALSE(hint);
    OleVariant used;
    ASSERT_EQ(Automation->get_usedCSs(used), S_OK);
    EXPECT_EQ(used, OleVariant::FromI4(0));
    qint32 language = 0;
    ASSERT_EQ(Automation->get_language(language), S_OK);
    EXPECT_EQ(language, 9);
    ComPtr<IMR32Options> options;
    ASSERT_EQ(Automation->get_options(options), S_OK);
    EXPECT_TRUE(options);
    ComPtr<IMapWindows> windows;
    ASSERT_EQ(Automation->get_MapWindows(windows), S_OK);
    EXPECT_TRUE(windows);
    ComPtr<IMRDataTree> tree;
    ASSERT_EQ(Automation->get_dataTree(tree), S_OK);
    EXPECT_TRUE(tree);

    // Blocks: a text or an array of texts; anything else opens nothing.
    const QString block = Dir.filePath(QStringLiteral("block.blk"));
    CreateMirelBlock(block, {1001, QStringLiteral("Block")});
    // Taken before any block is opened, to show later that opening added no map window.
    const int windowCount = App->MapWindows->Count();
    HRESULT ret = 9;
    ASSERT_EQ(Automation->openAndShowMirelBlocksEx(0, OleVariant::FromI4(3), ret), S_OK);
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(App->DataTree->FindMirelBlock(block), nullptr);
    ASSERT_EQ(Automation->openAndShowMirelBlocksEx(0, OleVariant(block), ret), S_OK);
    EXPECT_EQ(ret, 0);
    EXPECT_NE(App->DataTree->FindMirelBlock(block), nullptr);
    EXPECT_EQ(App->MapWindows->Count(), windowCount) << "Flags 0 shows nothing";

    // An empty list closes every open block; RetValue 1 all the same.
    ASSERT_EQ(Automation->openAndShowDPBlocks(0, Texts({}), Dir.path(), ret), S_OK);
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(App->DataTree->FindMirelBlock(block), nullptr);

    // Libraries in blocks are not carried out, and say so.
    for (const bool save : {false, true}) {
        // Set back to 0 in each round so that the code of the first call cannot pass for the
        // answer of the second.
        ret = 0;
        ASSERT_EQ(save ? Automation->saveSymbolLibToBlock(0, QStringLiteral("a.sli"), block, ret)
                       : Automation->openSymbolLibFromBlock(0, QStringLiteral("a.sli"), block, ret),
                  S_OK);
        EXPECT_EQ(ret, E_NOTIMPL);
    }
}

TEST_F(ApplicationObjectTest, DefaultSymbolsPanelsAndEditWidth)
{
    qint32 before = 0;
    ASSERT_EQ(Automation->get_areaSymbol(before), S_OK);
    // The setter answers S_OK even for a symbol it ignores, so only reading the value back shows
    // that nothing changed.
    ASSERT_EQ(Automation->put_areaSymbol(987654), S_OK);
    qint32 after = -1;
    ASSERT_EQ(Automation->get_areaSymbol(after), S_OK);
    EXPECT_EQ(after, before) << "a symbol the library lacks is ignored";

    const qint32 libraries = qint32(App->SymbolLibsList->Count());
    HRESULT ret = 0;
    // The count used as an index is one past the last library: with two libraries, at 0 and 1, it
    // asks for 2.
    ASSERT_EQ(Automation->setDefaultPointSymbol(0, 1, OleVariant::FromI4(libraries), ret), S_OK);
    EXPECT_EQ(ret, 1);
    ASSERT_EQ(Automation->setDefaultPointSymbol(0, 1, OleVariant(2.5), ret), S_OK);
    EXPECT_EQ(ret, 1) << "a library named by no usable type";

    // Qt reports a child widget as visible only while its parents are shown, so the main form
    // comes first.
    Main->show();
    // The sequence covers showing and hiding whatever state the panel starts in.
    for (const qint32 shown : {1, 0, 1}) {
        ASSERT_EQ(Automation->put_visibleEditParamsWindow(shown), S_OK);
        qint32 value = -1;
        ASSERT_EQ(Automation->get_visibleEditParamsWindow(value), S_OK);
        EXPECT_EQ(value, shown);
    }

    ASSERT_EQ(Automation->put_aeroMirelEditWidth(0), S_OK);
    qint32 width = -1;
    ASSERT_EQ(Automation->get_aeroMirelEditWidth(width), S_OK);
    EXPECT_EQ(width, 0);
    TRegistry reg(true);
    ASSERT_TRUE(reg.OpenKeyReadOnly(MIREL_KEY + QStringLiteral("\\AeroMirel")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("AeroMirelEditWidth")), 0);
    // The setting keeps the 0 as given, in the property and in the registry, but the editor itself
    // works with a width of 1.
    EXPECT_EQ(App->Options->Edit()->ObjectsWidth(), 1);
}

TEST_F(ApplicationObjectTest, ExpressionsSnapRecordsAndTheProjectLessMembers)
{
    App->Project->Expressions1()->Add(QStringLiteral("Name"), QStringLiteral("UPPER(NAME)"), QString());
    // Neither the enclosing > and < nor the letter case matter when an expression is looked up by
    // name.
    for (const char *name : {">Name<", "name"}) {
        QString text;
        HRESULT ret = 9;
        ASSERT_EQ(Automation->getExpressionText(0, QString::fromLatin1(name), text, ret), S_OK);
        EXPECT_EQ(ret, 0) << name;
        EXPECT_EQ(text, QStringLiteral("UPPER(NAME)")) << name;
    }
    QString text;
    HRESULT ret = 9;
    ASSERT_EQ(Automation->getExpressionText(0, QString(), text, ret), S_OK);
    EXPECT_EQ(ret, 1);

    // A record read back restores the panel; the radius shows three decimals.
    OleVariant record;
    ASSERT_EQ(Automation->get_snapParams(record), S_OK);
    QByteArray bytes = record.ToBytes();
    // Must hold before the copies below, which write into the buffer at fixed offsets up to byte
    // 28.
    ASSERT_EQ(bytes.size(), 36);
    const double radius = 7.5;
    std::memcpy(bytes.data(), &radius, 8);
    // The rounded radius the record carries beside it (halves to the even number).
    const qint32 rounded = 8;
    // The whole record is compared after the round trip, so this field has to agree with the
    // radius: 7.5 lies midway between 7 and 8, and 8 is the even one.
    std::memcpy(bytes.data() + 24, &rounded, 4);
    ASSERT_EQ(Automation->readSnapParams(0, OleVariant::FromBytes(bytes)), S_OK);
    // The panel shows half of the value in the record: 7.5 / 2 = 3.750.
    EXPECT_EQ(App->MainForm()->findChild<QLineEdit *>(QStringLiteral("eSnap"))->text(), QStringLiteral("3.750"));
    OleVariant again;
    ASSERT_EQ(Automation->get_snapParams(again), S_OK);
    EXPECT_EQ(again.ToBytes(), bytes);
    // Short records and other types change nothing.
    QByteArray shortRecord = bytes.left(31);
    // The radius lies whole within the first 8 bytes, so if the cut record were accepted the panel
    // would show 10.000 instead of 3.750.
    const double other = 20;
    std::memcpy(shortRecord.data(), &other, 8);
    // Ignored records still answer S_OK; the unchanged panel text is the evidence.
    ASSERT_EQ(Automation->readSnapParams(0, OleVariant::FromBytes(shortRecord)), S_OK);
    ASSERT_EQ(Automation->readSnapParams(0, OleVariant(QStringLiteral("record"))), S_OK);
    EXPECT_EQ(App->MainForm()->findChild<QLineEdit *>(QStringLiteral("eSnap"))->text(), QStringLiteral("3.750"));

    // Without a project: the colour and symbol lists and the command members fail.
    ASSERT_TRUE(App->CloseCurrentProject());
    ASSERT_EQ(App->Project, nullptr);
    OleVariant colors;
    EXPECT_EQ(Automation->get_objectsColors(colors), E_UNEXPECTED);
    EXPECT_EQ(Automation->get_objectsSymbols(colors), E_UNEXPECTED);
    QString command;
    EXPECT_EQ(Automation->commandNameByShortcut(0, 0, 65, command, ret), E_UNEXPECTED);
    EXPECT_EQ(Automation->startHookShortcuts(0, ret), E_UNEXPECTED);
    qint32 cs = 0;
    EXPECT_EQ(Automation->get_defaultCSID(cs), E_UNEXPECTED);
}

TEST_F(ApplicationObjectTest, DrawingNeedsAPainterOfThisProcess)
{
    QImage image(120, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    HRESULT ret = 0;
    // A number that names no painter, as a client of another process would send.
    ASSERT_EQ(Automation->drawTextStyle(0, 0x1234, QString(), 1, QString(), ret), S_OK);
    EXPECT_EQ(ret, E_HANDLE);
    ASSERT_EQ(Automation->drawSymbol(0, 1, 0, 20, 20, 1, 0, ret), S_OK);
    EXPECT_EQ(ret, E_HANDLE);

    // A style that an open library holds, asked with the path of a library that is not open.
    if (App->StyleLibs->IndexOfStyle(1) < 0)
        GTEST_SKIP() << "the standard style library holds no style 1";
    // Copied after the refused calls and before the real one, so the comparison at the end sees
    // only what the accepted call drew.
    const QImage blank = image.copy();
    {
        // The handle lends the painter to the call as a number; the inner scope ends it before the
        // painter itself is ended.
        TPainterHandle dc(&painter);
        ASSERT_EQ(Automation->drawTextStyle(0, qint32(dc.Handle()), Dir.filePath(QStringLiteral("closed.sli")), 1,
                                            QString(), ret),
                  S_OK);
        // A closed library's path does not make the call fail: the style is found in an open
        // library, and the changed image proves it was drawn.
        EXPECT_EQ(ret, 0);
    }
    // Painting is finished before the image is compared.
    painter.end();
    EXPECT_NE(image, blank);
}

// Every bad VARIANT answers its code, late bound as well.
TEST_F(ApplicationObjectTest, WrongVariantTypesAnswerCodes)
{
    // Result is the member's ret value, which a late-bound caller receives as the result of
    // Invoke. The codes differ by member: a bad client number answers E_INVALIDARG, a bad block
    // list or library answers 1.
    const struct {
        qint32 DispID;
        QList<OleVariant> Args;
        OleVariant Result;
    } cases[] = {
        {317, {OleVariant(QStringLiteral("x"))}, OleVariant::FromI4(E_INVALIDARG)},           // registerUserClient
        {311, {OleVariant(0), OleVariant(1.5)}, OleVariant::FromI4(1)},                        // openAndShowMirelBlocksEx
        {381, {OleVariant(0), OleVariant(1), OleVariant::FromDate(45000.5)}, OleVariant::FromI4(1)}, // setDefaultPointSymbol
    };
    for (const auto &c : cases) {
        QList<OleVariant> args = c.Args;
        OleVariant result;
        ASSERT_EQ(Automation->Invoke(c.DispID, DISPATCH_METHOD, args, &result), S_OK) << c.DispID;
        EXPECT_EQ(result, c.Result) << c.DispID;
    }
    // Records of other types are ignored.
    for (const qint32 dispid : {345, 346}) {
        // The second argument is a plain number where a record is expected. No result is asked
        // for, so the null result pointer has to be accepted as well.
        QList<OleVariant> args{OleVariant(0), OleVariant::FromI4(5)};
        EXPECT_EQ(Automation->Invoke(dispid, DISPATCH_METHOD, args, nullptr), S_OK) << dispid;
    }
}
