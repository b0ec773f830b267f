// The project's automation twins over a started application, as clients call them: the project (IMRProject), its
// definition (IIMRProjectRes) and its named view ports, in process through their interfaces, late bound through
// Invoke and over the bus; the column-type names of the language manager.
#include "BusAppFixture.h"

#include "../app/FeatureSource.h"

#include "projectdef/uDBTypeName.h"
#include "automation/uIMRProject.h"
#include "project/uViewPorts.h"
#include "project/uCategories.h"
#include "project/uExpressionList.h"
#include "project/uMRProjectSettings.h"
#include "projectdef/uProjectDef.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "datatree/uDataTree.h"
#include "outside/uMRDataEntries.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QDir>
#include <cmath>
#include <cstring>

namespace {

// Drives the open project's settings, expression lists, categories, symbol libraries, table
// definitions and view ports through their automation interfaces and compares the results with the
// application's own objects. The in-process tests start the application with a new project and
// fetch its twin with Project(); the last test sends a mirelctl script over the bus instead.
// Errors arrive in two ways: as the HRESULT of the call itself, or in a separate out value while
// the call answers S_OK, so many checks look at both. Several tests clear the project's changed
// flag first, to see whether the next call sets it.
class ProjectAutoTest : public StartedAppTest {
protected:
    void SetUp() override
    {
        StartedAppTest::SetUp();
        // The new project has no file behind it; the checks of save and filePath before saveAs
        // depend on that.
        StartApp(LogArgument() + QStringLiteral("_newProject"));
    }

    // Fetches the current project's twin. The fatal ASSERT macros cannot be used in a function
    // that returns a value, so a failure is merely recorded here and callers must test the pointer
    // before they use it.
    ComPtr<IMRProject> Project()
    {
        ComPtr<IMRProject> project;
        EXPECT_EQ(Automation->get_currentProject(project), S_OK);
        EXPECT_TRUE(project);
        return project;
    }

    // Packs the data as an array of VT_UI1, the form in which the block options are put and read.
    static OleVariant Bytes(const QByteArray &Data) { return OleVariant::FromBytes(Data); }

    // Writes four bytes per value, lowest first: 0x00FF00 becomes 00 FF 00 00. The shift works on
    // the unsigned value, so negative numbers keep their bit pattern.
    static QByteArray Int32s(std::initializer_list<qint32> Values)
    {
        QByteArray bytes;
        for (qint32 v : Values)
            for (int i = 0; i < 4; ++i)
                bytes.append(char((quint32(v) >> (8 * i)) & 0xFF));
        return bytes;
    }

    // Reverse of Int32s for one value; field n of a block starts at 4 * n, and all four bytes must
    // lie inside Bytes. Going through quint8 keeps a byte such as FF from spreading its sign into
    // the higher bits.
    static qint32 Int32At(const QByteArray &Bytes, int Offset)
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(quint8(Bytes[Offset + i])) << (8 * i);
        return qint32(v);
    }
};

} // namespace

TEST_F(ProjectAutoTest, TheApplicationHandsOutTheProjectsTwinAndANewOneForEachProject)
{
    // Held across the change of project: the old twin must still exist to be asked afterwards, and
    // while it does, the new one cannot get the same address, which the comparison of the two
    // pointers needs.
    const ComPtr<IMRProject> first = Project();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Project(), App->Project);
    // Both sides are compared as IUnknown pointers, since that is the interface by which COM
    // defines the identity of an object.
    EXPECT_EQ(App->GetObjectByName(QStringLiteral("currentProject")).get(),
              ComPtr<IUnknown>(App->Project->Automation).get());
    EXPECT_EQ(App->GetObjectByName(QStringLiteral("currentProject.projectRes")).get(),
              ComPtr<IUnknown>(App->Project->ProjectDef->Automation).get());

    ComPtr<IIMRProjectRes> res;
    ComPtr<INamedViewPorts> ports;
    ASSERT_EQ(first->get_projectRes(res), S_OK);
    ASSERT_EQ(first->get_NamedViewPorts(ports), S_OK);
    ASSERT_TRUE(res);
    ASSERT_TRUE(ports);
    ComPtr<INamedViewPort> port;
    // Gives the old project a view port as well, so that twins two steps below the project are
    // also tested after the change.
    ASSERT_EQ(ports->add(QStringLiteral("Centre"), 1, 2, 3, 4, 5000, 1001, port), S_OK);
    ASSERT_TRUE(port);

    // A new project: the twins of the old one answer E_UNEXPECTED, the application hands out a new one.
    App->Project->SetChanged(false);
    // Adding the view port marked the project as changed; with the flag cleared, no question about
    // saving has to be answered here.
    ASSERT_TRUE(OpenAsProgram(QString()));
    const ComPtr<IMRProject> second = Project();
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), first.get());
    QString name;
    EXPECT_EQ(first->get_FileName(name), E_UNEXPECTED);
    qint32 count = 7;
    EXPECT_EQ(first->get_categories_count(count), E_UNEXPECTED);
    HRESULT ret = 0;
    qint32 restricts = 0;
    EXPECT_EQ(res->getTablesCreateInfo(0, 1, restricts, ret), E_UNEXPECTED);
    EXPECT_EQ(ports->get_Count(count), E_UNEXPECTED);
    EXPECT_EQ(port->get_Name(name), E_UNEXPECTED);
    EXPECT_EQ(port->put_scale(1), E_UNEXPECTED);
    // Late bound too.
    QList<OleVariant> args;
    OleVariant result;
    // The failure comes back as the result of Invoke itself, not as a value in result.
    EXPECT_EQ(first->Invoke(235, DISPATCH_PROPERTYGET, args, &result), E_UNEXPECTED);
}

TEST_F(ProjectAutoTest, SettingsAreClampedMappedAndRefused)
{
    const ComPtr<IMRProject> project = Project();
    ASSERT_TRUE(project);
    TMRProjectSettings_ *settings = App->Project->Settings();

    // 5 is none of the known factors, so the unit becomes -1 and the coefficient reads 1.0. A
    // known factor selects its unit: 1000000 gives unit 2 for areas, 1000 gives unit 1 for
    // lengths.
    EXPECT_EQ(project->put_areaUnitsCoef(5), S_OK);
    EXPECT_EQ(settings->AreasUnit(), -1);
    double coef = 0;
    EXPECT_EQ(project->get_areaUnitsCoef(coef), S_OK);
    EXPECT_EQ(coef, 1.0);
    EXPECT_EQ(project->put_areaUnitsCoef(1000000), S_OK);
    EXPECT_EQ(settings->AreasUnit(), 2);
    EXPECT_EQ(project->put_lengthUnitsCoef(1000), S_OK);
    EXPECT_EQ(settings->LengthsUnit(), 1);

    qint32 value = 0;
    // Values below a setting's lower limit are raised to it and still answer S_OK: 0 becomes 1
    // here, -5 becomes 1, and the two negative sizes after that become 0.
    EXPECT_EQ(project->put_textDrawScale(0), S_OK);
    EXPECT_EQ(project->get_textDrawScale(value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(project->put_textDrawRelScale(-5), S_OK);
    EXPECT_EQ(settings->TextDrawRelScale(), 1);
    EXPECT_EQ(project->put_rastersMinScale(-3), S_OK);
    EXPECT_EQ(settings->MinScale(), 0);
    EXPECT_EQ(project->put_HighlightOversize(-1), S_OK);
    EXPECT_EQ(settings->HighLightSize(), 0);
    // A flag is stored as 0 or 1, so 7 reads back as 1.
    EXPECT_EQ(project->put_showOtherItemInLegend(7), S_OK);
    EXPECT_EQ(project->get_showOtherItemInLegend(value), S_OK);
    EXPECT_EQ(value, 1);

    // Coordinate systems the manager does not know are refused silently.
    qint32 before = 0;
    ASSERT_EQ(project->get_defaultCS(before), S_OK);
    // Takes whichever of the two systems is not the current one, so that the accepted put is a
    // visible change and the refused one has a definite value to leave in place.
    const qint32 other = before == 1002 ? 1001 : 1002;
    EXPECT_EQ(project->put_defaultCS(other), S_OK);
    EXPECT_EQ(project->get_defaultCS(value), S_OK);
    EXPECT_EQ(value, other);
    EXPECT_EQ(project->put_defaultCS(987654), S_OK);
    EXPECT_EQ(project->get_defaultCS(value), S_OK);
    EXPECT_EQ(value, other);
    EXPECT_EQ(project->put_defDGNCSID(987654), S_OK);
    EXPECT_EQ(project->get_defDGNCSID(value), S_OK);
    EXPECT_NE(value, 987654);

    QString text;
    // The put answers S_OK but keeps nothing; a caller notices it by reading the text back.
    EXPECT_EQ(project->put_folderForShapes(QStringLiteral("/somewhere")), S_OK);
    EXPECT_EQ(project->get_folderForShapes(text), S_OK);
    EXPECT_TRUE(text.isEmpty());
    HRESULT ret = S_OK;
    EXPECT_EQ(project->editViewStyles(ret), S_OK);
    // The call succeeds and the out value says that the function is not implemented, so testing
    // the HRESULT of the call alone would miss it.
    EXPECT_EQ(ret, E_NOTIMPL);
}

TEST_F(ProjectAutoTest, ByteArrayOptionsKeepTheirLayout)
{
    const ComPtr<IMRProject> project = Project();
    ASSERT_TRUE(project);
    TMRProjectSettings_ *settings = App->Project->Settings();
    int changes = 0;
    const auto previous = settings->OnChange;
    // Counts the change events and passes them on to the handler that was there before, so the
    // application keeps reacting as usual while the test listens.
    settings->OnChange = [&](TMRProjectSettings_ *sender) {
        ++changes;
        if (previous)
            previous(sender);
    };

    // Areas: five fields in order, applied with one change event.
    EXPECT_EQ(project->put_displaySelectAreas(Bytes(Int32s({3, 0x0000FF, 17, 0x00FF00, 18}))), S_OK);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(settings->SelectAreasShow(), 3);
    EXPECT_EQ(settings->SelectAreasColor(), 0x0000FF);
    EXPECT_EQ(settings->SelectAreasSymbol(), 17);
    EXPECT_EQ(settings->SelectAreasColorEx(), 0x00FF00);
    EXPECT_EQ(settings->SelectAreasSymbolEx(), 18);
    OleVariant read;
    ASSERT_EQ(project->get_displaySelectAreas(read), S_OK);
    EXPECT_EQ(read.VType(), VT_ARRAY | VT_UI1);
    EXPECT_EQ(read.ToBytes(), Int32s({3, 0x0000FF, 17, 0x00FF00, 18}));

    // Texts have no symbols: their places read 0 and writes there change nothing.
    EXPECT_EQ(project->put_displaySelectTexts(Bytes(Int32s({2, 0x112233, 99, 0x445566, 98}))), S_OK);
    ASSERT_EQ(project->get_displaySelectTexts(read), S_OK);
    const QByteArray texts = read.ToBytes();
    // Five int32 fields make 20 bytes. The test must stop on another size, because Int32At reads
    // up to byte 19 without checking; the symbols' places are the ones at 8 and 16.
    ASSERT_EQ(texts.size(), 20);
    EXPECT_EQ(Int32At(texts, 0), 2);
    EXPECT_EQ(Int32At(texts, 4), 0x112233);
    EXPECT_EQ(Int32At(texts, 8), 0);
    EXPECT_EQ(Int32At(texts, 12), 0x445566);
    EXPECT_EQ(Int32At(texts, 16), 0);

    // Another variant type, and arrays shorter than the layout, change nothing and answer S_OK.
    changes = 0;
    // The bounds 0 to 5 make six I4 elements, 24 bytes and thus exactly as long as the valid
    // block, so it can only be the element type that gets this array ignored.
    OleVariant ints = OleVariant::CreateArray(0, 5, VT_I4);
    for (int i = 0; i <= 5; ++i)
        ints.PutElement(i, OleVariant::FromI4(1));
    EXPECT_EQ(project->put_autoDBItemsOptions(ints), S_OK);
    // Four fields where five are needed, 16 bytes instead of 20; the next block has 23 bytes, one
    // short of its 24.
    EXPECT_EQ(project->put_displaySelectLines(Bytes(Int32s({1, 2, 3, 4}))), S_OK);
    EXPECT_EQ(project->put_autoDBItemsOptions(Bytes(QByteArray(23, '\1'))), S_OK);
    EXPECT_EQ(project->put_displaySelectPoints(OleVariant(QStringLiteral("x"))), S_OK);
    EXPECT_EQ(changes, 0);

    // autoDBItemsOptions: two doubles and two int32, the area precision clamped to 0 .. 10.
    QByteArray options(24, '\0');
    // The area factor fills bytes 0 to 7 and the length factor bytes 8 to 15; the two precisions
    // follow at 16 and 20. The factor 100 selects area unit 3, and 1000 selects length unit 1.
    const double area = 100, length = 1000;
    std::memcpy(options.data(), &area, 8);
    std::memcpy(options.data() + 8, &length, 8);
    options.replace(16, 8, Int32s({6, 25}));
    EXPECT_EQ(project->put_autoDBItemsOptions(Bytes(options)), S_OK);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(settings->AreasUnit(), 3);
    EXPECT_EQ(settings->LengthsUnit(), 1);
    EXPECT_EQ(settings->AutoDBItemsPrecision(), 6);
    EXPECT_EQ(settings->AreasPrecision(), 10);
    ASSERT_EQ(project->get_autoDBItemsOptions(read), S_OK);
    // The area precision of 25 was cut to 10, so the expected block gets the 10 before the two are
    // compared.
    options.replace(20, 4, Int32s({10}));
    EXPECT_EQ(read.ToBytes(), options);
    // The handler set above refers to local variables of this test and must be gone before they
    // are.
    settings->OnChange = previous;
}

TEST_F(ProjectAutoTest, CloseQuerySaveAndFilePath)
{
    const ComPtr<IMRProject> project = Project();
    ASSERT_TRUE(project);
    App->Project->SetChanged(false);
    // 5 is neither of the possible answers, so an out value that was not written would show.
    qint32 close = 5, save = 5;
    {
        ModalScript script;
        EXPECT_EQ(project->canCloseQuery(close, save), S_OK);
        EXPECT_EQ(close, 1);
        EXPECT_EQ(save, 0);
        // An unchanged project may close without a question and has nothing to save.
        EXPECT_TRUE(script.messages().isEmpty());
    }
    App->Project->SetChanged(true);
    // What the user's answer must turn into: Yes closes and saves, No closes without saving,
    // Cancel does neither.
    const struct {
        int Answer;
        qint32 Close, Save;
    } answers[] = {{mrYes, 1, 1}, {mrNo, 1, 0}, {mrCancel, 0, 0}};
    for (const auto &a : answers) {
        // A new script for each answer, so the count of messages starts from none and exactly one
        // question can be expected.
        ModalScript script;
        script.answer(a.Answer);
        EXPECT_EQ(project->canCloseQuery(close, save), S_OK);
        EXPECT_EQ(close, a.Close) << a.Answer;
        EXPECT_EQ(save, a.Save) << a.Answer;
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Icon, 48);
        EXPECT_EQ(script.messages().at(0).Title, QStringLiteral("Warning"));
        EXPECT_TRUE(script.messages().at(0).Text.startsWith(QStringLiteral("The project \"")));
    }
    qint32 changed = 0;
    EXPECT_EQ(project->get_changed(changed), S_OK);
    // canCloseQuery merely reports the user's wish in save; the saving is left to the caller, so
    // the project is still marked as changed after a Yes.
    EXPECT_EQ(changed, 1) << "the question saved nothing";
    // The switch: no question.
    EXPECT_EQ(project->put_closeQueryPar(1), S_OK);
    {
        ModalScript script;
        EXPECT_EQ(project->canCloseQuery(close, save), S_OK);
        EXPECT_EQ(close, 1);
        EXPECT_TRUE(script.messages().isEmpty());
    }

    // Never written: save refuses, the path is empty.
    HRESULT ret = S_OK;
    EXPECT_EQ(project->save(ret), S_OK);
    // The refusal stands in the out value while the call answers S_OK.
    EXPECT_EQ(ret, E_UNEXPECTED);
    QString path;
    EXPECT_EQ(project->get_filePath(path), S_OK);
    EXPECT_TRUE(path.isEmpty());
    qint32 exists = 1;
    EXPECT_EQ(project->get_fileExists(exists), S_OK);
    EXPECT_EQ(exists, 0);

    // Written under a name: the folder with its separator.
    const QString file = Dir.filePath(QStringLiteral("saved.xml"));
    {
        ModalScript script;
        EXPECT_EQ(project->saveAs(file, ret), S_OK);
    }
    EXPECT_EQ(ret, S_OK);
    EXPECT_EQ(project->get_filePath(path), S_OK);
    // absolutePath has no separator at its end, the property has one: for /a/b/saved.xml it
    // answers /a/b/.
    EXPECT_EQ(path, QFileInfo(file).absolutePath() + QLatin1Char('/'));
    // The same call that was refused before works now, because saveAs gave the project its file.
    EXPECT_EQ(project->save(ret), S_OK);
    EXPECT_EQ(ret, S_OK);
    ComPtr<IUnknown> document;
    ASSERT_EQ(project->get_XMLDOMDocument(document), S_OK);
    // The document is handed out as a plain IUnknown; its own interface has to be queried for
    // before the DOM can be reached.
    const ComPtr<IMRXMLDocument> dom = document.query<IMRXMLDocument>();
    ASSERT_TRUE(dom);
    EXPECT_EQ(dom->Document().documentElement().tagName(), QStringLiteral("Project"));
}

TEST_F(ProjectAutoTest, ExpressionListsAnswerInRetValue)
{
    const ComPtr<IMRProject> project = Project();
    ASSERT_TRUE(project);
    App->Project->SetChanged(false);
    HRESULT ret = 0;
    qint32 n = 42;
    // The first argument picks the list: 0 is Expressions1, 1 is Expressions2. With 2 the error
    // stands in ret, and the count passed in is left as it was.
    EXPECT_EQ(project->expressions_Count(2, n, ret), S_OK);
    EXPECT_EQ(ret, E_INVALIDARG);
    EXPECT_EQ(n, 42);

    // New items go to the end, so the count before the add is the index the new item must get; the
    // test need not assume that the list starts empty.
    const qint32 second = App->Project->Expressions2()->Count();
    qint32 index = -5;
    EXPECT_EQ(project->expressions_Add(1, QStringLiteral("Long"), QStringLiteral("LENGTH > 10"), QStringLiteral("d"),
                                       index, ret),
              S_OK);
    EXPECT_EQ(ret, S_OK);
    EXPECT_EQ(index, second);
    qint32 changed = 0;
    EXPECT_EQ(project->get_changed(changed), S_OK);
    EXPECT_EQ(changed, 1) << "an added expression is a change of the project";
    // The name of the other list is free in this one.
    EXPECT_EQ(project->expressions_Add(0, QStringLiteral("Long"), QStringLiteral("LENGTH > 20"), QString(), index, ret),
              S_OK);
    EXPECT_EQ(ret, S_OK);
    const qint32 first = index;
    // The same name again (case ignored): that item's index and E_INVALIDARG, nothing added.
    EXPECT_EQ(project->expressions_Add(0, QStringLiteral("LONG"), QStringLiteral("x"), QString(), index, ret), S_OK);
    EXPECT_EQ(ret, E_INVALIDARG);
    EXPECT_EQ(index, first);
    EXPECT_EQ(project->expressions_Count(0, n, ret), S_OK);
    EXPECT_EQ(n, App->Project->Expressions1()->Count());

    EXPECT_EQ(project->expressions_IndexOfName(0, QStringLiteral("missing"), index, ret), S_OK);
    EXPECT_EQ(index, -1);
    // A name that is not found is no error: the index is -1 and ret is S_FALSE, which a test for
    // failure codes alone would let through.
    EXPECT_EQ(ret, S_FALSE);

    QString name = QStringLiteral("n"), expression = QStringLiteral("e"), description = QStringLiteral("kept");
    // n still holds the count of this list, so it is one past the last index. Name and expression
    // are emptied on failure, the description keeps what the caller passed.
    EXPECT_EQ(project->expressions_Item(0, n, name, expression, description, ret), S_OK);
    EXPECT_EQ(ret, E_UNEXPECTED);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_TRUE(expression.isEmpty());
    EXPECT_EQ(description, QStringLiteral("kept"));
    EXPECT_EQ(project->expressions_Item(1, second, name, expression, description, ret), S_OK);
    EXPECT_EQ(ret, S_OK);
    EXPECT_EQ(name, QStringLiteral("Long"));
    EXPECT_EQ(expression, QStringLiteral("LENGTH > 10"));
    EXPECT_EQ(description, QStringLiteral("d"));

    // The added item at index second is the last one, so second + 1 is the first index that must
    // be refused.
    EXPECT_EQ(project->expressions_Delete(1, second + 1, ret), S_OK);
    EXPECT_EQ(ret, E_UNEXPECTED);
    EXPECT_EQ(project->expressions_Delete(1, second, ret), S_OK);
    EXPECT_EQ(ret, S_OK);
    EXPECT_EQ(App->Project->Expressions2()->Count(), second);

    // Late bound: the in/out Count keeps the caller's value on a bad Flag.
    QList<OleVariant> args{OleVariant::FromI4(7), OleVariant::FromI4(13)};
    OleVariant result;
    ASSERT_EQ(project->Invoke(215, DISPATCH_METHOD, args, &result), S_OK);
    EXPECT_EQ(result, OleVariant::FromI4(E_INVALIDARG));
    EXPECT_EQ(args.at(1), OleVariant::FromI4(13));
}

TEST_F(ProjectAutoTest, CategoriesAndSubcategories)
{
    const ComPtr<IMRProject> project = Project();
    ASSERT_TRUE(project);
    App->Project->SetChanged(false);
    qint32 cat = -1, point = -1, line = -1, named = -1;
    ASSERT_EQ(project->categories_add(QStringLiteral("Survey"), cat), S_OK);
    // The second argument sets the kind, which decides how the table name is formed: kind 0 turns
    // "7" into B0007, kind 1 turns "12" into L0012, and kind 2 takes the text as the name.
    ASSERT_EQ(project->categories_subcategory_add(cat, 0, QStringLiteral("Tree"), QStringLiteral("7"), point), S_OK);
    ASSERT_EQ(project->categories_subcategory_add(cat, 1, QStringLiteral("Fence"), QStringLiteral("12"), line), S_OK);
    ASSERT_EQ(project->categories_subcategory_add(cat, 2, QStringLiteral("Pond"), QStringLiteral("Water"), named),
              S_OK);
    qint32 changed = 0;
    EXPECT_EQ(project->get_changed(changed), S_OK);
    EXPECT_EQ(changed, 1);

    QString text;
    EXPECT_EQ(project->get_categories_subcategory_mirelTableName(cat, point, text), S_OK);
    EXPECT_EQ(text, QStringLiteral("B0007"));
    EXPECT_EQ(project->get_categories_subcategory_mirelTableName(cat, line, text), S_OK);
    EXPECT_EQ(text, QStringLiteral("L0012"));
    EXPECT_EQ(project->get_categories_subcategory_mirelTableName(cat, named, text), S_OK);
    EXPECT_EQ(text, QStringLiteral("Water"));

    qint32 value = -1;
    App->Project->SetChanged(false);
    EXPECT_EQ(project->put_categories_subcategory_topological(cat, line, 0), S_OK);
    // The property is stored the other way round: topological 0 sets Nemirel to true.
    EXPECT_TRUE(App->Project->Categories()->GetItem(cat)->GetItem(line)->Nemirel);
    EXPECT_TRUE(App->Project->Changed()) << "a subcategory's change is a change of the project";
    EXPECT_EQ(project->put_categories_subcategory_topological(cat, line, 1), S_OK);
    EXPECT_EQ(project->get_categories_subcategory_topological(cat, line, value), S_OK);
    EXPECT_EQ(value, 1);
    for (qint32 sub : {point, line, named}) {
        double scale = 0;
        EXPECT_EQ(project->get_categories_subcategory_borderScale(cat, sub, scale), S_OK);
        // None of the three was given a border scale, and -1 is what is read for each kind in that
        // case.
        EXPECT_EQ(scale, -1.0);
    }
    EXPECT_EQ(project->put_categories_subcategory_shortcut(cat, point, QStringLiteral("Ctrl+F5")), S_OK);
    EXPECT_EQ(project->get_categories_subcategory_shortcut(cat, point, text), S_OK);
    EXPECT_EQ(text, QStringLiteral("Ctrl+F5"));
    // A text that is no key combination is accepted with S_OK and removes the shortcut set before;
    // it does not leave Ctrl+F5 standing.
    EXPECT_EQ(project->put_categories_subcategory_shortcut(cat, point, QStringLiteral("no key")), S_OK);
    EXPECT_EQ(App->Project->Categories()->GetItem(cat)->GetItem(point)->ShortCut, 0);
    EXPECT_EQ(project->put_categories_subcategory_color(cat, point, 0x123456), S_OK);
    EXPECT_EQ(project->get_categories_subcategory_color(cat, point, value), S_OK);
    EXPECT_EQ(value, 0x123456);

    App->Project->SetChanged(false);
    EXPECT_EQ(project->put_categories_name(cat, QStringLiteral("Survey 2")), S_OK);
    EXPECT_TRUE(App->Project->Changed());
    // The lookup ignores case: "survey 2" finds "Survey 2".
    EXPECT_EQ(project->categories_indexOfName(QStringLiteral("survey 2"), value), S_OK);
    EXPECT_EQ(value, cat);

    // Indexes outside a list fail the member.
    EXPECT_NE(project->get_categories_name(cat + 1, text), S_OK);
    EXPECT_NE(project->get_categories_subcategory_name(cat, 3, text), S_OK);
    EXPECT_NE(project->put_categories_subcategory_code(-1, 0, 5), S_OK);
    double scale = 0;
    EXPECT_NE(project->get_categories_subcategory_borderScale(cat, 9, scale), S_OK);
    EXPECT_NE(project->categories_subcategory_add(cat + 4, 0, QStringLiteral("x"), QString(), value), S_OK);
    EXPECT_NE(project->categories_delete(cat + 1), S_OK);

    // The last of the three goes, so the indexes of the other two remain valid.
    EXPECT_EQ(project->categories_subcategory_delete(cat, named), S_OK);
    EXPECT_EQ(project->get_categories_subcategory_count(cat, value), S_OK);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(project->categories_delete(cat), S_OK);
    EXPECT_EQ(project->get_categories_count(value), S_OK);
    // The category had been appended, so its index equals the number of categories that were there
    // before it, and that number is reached again.
    EXPECT_EQ(value, cat);
}

TEST_F(ProjectAutoTest, SymbolLibrariesAndTheirTransfers)
{
    const ComPtr<IMRProject> project = Project();
    ASSERT_TRUE(project);
    const QString library = Dir.filePath(QStringLiteral("survey.sli"));
    TSymbolLibrary_ empty;
    // An empty library written to disk is enough here: the calls below need a file that can be
    // opened, not symbols in it.
    ASSERT_EQ(empty.SaveToFile(library), S_OK);
    // The application may already have libraries and transfers of its own, so the checks compare
    // with the counts taken here.
    const int libraries = App->SymbolLibsList->Count();
    const int transfers = App->SymbolTransfers->Count();

    qint32 index = 0;
    // A missing file, and below it a library without a name, are refused with index -1 while the
    // call answers S_OK; the index is the one sign of failure.
    EXPECT_EQ(project->addSymbolLib(1, Dir.filePath(QStringLiteral("missing.sli")), QStringLiteral("L"), QString(),
                                    QStringLiteral("T"), QString(), index),
              S_OK);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(project->addSymbolLib(1, library, QString(), QString(), QStringLiteral("T"), QString(), index), S_OK);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(App->SymbolLibsList->Count(), libraries) << "nothing opened";

    // Flags 0: the library opens, no transfer is made; no transfer has the name.
    EXPECT_EQ(project->addSymbolLib(0, library, QStringLiteral("Survey"), QString(), QStringLiteral("Survey transfer"),
                                    QString(), index),
              S_OK);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(App->SymbolLibsList->Count(), libraries + 1);
    EXPECT_EQ(App->SymbolTransfers->Count(), transfers);

    // Flags 1: a transfer is made, its index answered.
    qint32 made = -1;
    EXPECT_EQ(project->addSymbolLib(1, library, QStringLiteral("Survey 2"), QString(), QStringLiteral("Survey transfer"),
                                    QString(), made),
              S_OK);
    ASSERT_GE(made, 0);
    EXPECT_EQ(App->SymbolTransfers->Count(), transfers + 1);
    // Flags 0 again: the existing transfer of that name.
    EXPECT_EQ(project->addSymbolLib(0, library, QStringLiteral("Survey 3"), QString(), QStringLiteral("survey TRANSFER"),
                                    QString(), index),
              S_OK);
    EXPECT_EQ(index, made);
    // A second transfer of the taken name answers its own index, not the older one's.
    qint32 second = -1;
    // Names of transfers need not be unique. With flag 1 a new one is made even for a taken name,
    // so looking it up by name afterwards could give the older one; the answered index is what
    // tells them apart.
    EXPECT_EQ(project->addSymbolLib(1, library, QStringLiteral("Survey 4"), QString(), QStringLiteral("Survey transfer"),
                                    QString(), second),
              S_OK);
    ASSERT_GE(second, 0);
    EXPECT_NE(second, made);
    EXPECT_EQ(App->SymbolTransfers->Count(), transfers + 2);
}

TEST_F(ProjectAutoTest, TheDefinitionsTwinThroughTheProject)
{
    const ComPtr<IMRProject> project = Project();
    ASSERT_TRUE(project);
    ComPtr<IIMRProjectRes> res;
    ASSERT_EQ(project->get_projectRes(res), S_OK);
    ASSERT_TRUE(res);
    TProjectDef_ *definition = App->Project->ProjectDef.get();
    // Empties the definition, so that the lists below can hold nothing but the tables added here.
    definition->Clear();
    // labels and trees share the number 1 and differ in the flag alone. The later query with 17
    // must find labels and not trees, the one with 4 must find wells.
    definition->AddFreeTable(1, true, OleVariant(QStringLiteral("labels")));
    definition->AddFreeTable(1, false, OleVariant(QStringLiteral("trees")));
    definition->AddFreeTable(4, false, OleVariant(QStringLiteral("wells")));
    TTableDef_ *parcels = definition->AddFreeTable(3, false, OleVariant(QStringLiteral("parcels")));
    parcels->UndefinedItems = false;
    auto column = std::make_unique<TColumnDef_>();
    column->Name = QStringLiteral("AREA");
    column->Type = 131;
    column->Precision = 10; // digits
    column->Size = 2; // decimals
    // Append takes over the column, so its fields have to be filled in before this; the same goes
    // for the value list and the owner column below.
    parcels->Append(std::move(column));
    auto owner = std::make_unique<TColumnDef_>();
    owner->Name = QStringLiteral("OWNER");
    owner->Type = 129;
    auto values = std::make_unique<TColumnValuesDef_>(129);
    auto value = std::make_unique<TColumnValueDef_>();
    value->Type = 129;
    value->Value = OleVariant::FromString("town");
    values->Append(std::move(value));
    owner->Restriction = std::move(values);
    parcels->Append(std::move(owner));

    TTestDataBuilder builder(Dir.path());
    TDataItem_ *database = AddFeatureSource(*App, PROVIDER_SHP, builder.ShapeFolder(), QStringLiteral("shapes"));
    ASSERT_NE(database, nullptr);
    // The database is addressed by its entry's cache id in the calls that follow, not by its name
    // or its place in the data tree.
    const qint32 dbID = database->Entry.query<ITSimpleFeatureEntry>()->cacheID();

    // A database without its own definition: the free tables; text tables for 17, exact geometry otherwise.
    HRESULT ret = -1;
    // Starts at a value that is not expected, so the 0 checked below must have been written by the
    // call.
    qint32 restricts = 9;
    OleVariant names, descrs;
    ASSERT_EQ(res->getTables(0, dbID, 17, names, descrs, restricts, ret), S_OK);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(names.ToStringList(), QStringList{QStringLiteral("labels")});
    EXPECT_EQ(restricts, 0);
    ASSERT_EQ(res->getTables(0, dbID, 4, names, descrs, restricts, ret), S_OK);
    EXPECT_EQ(names.ToStringList(), QStringList{QStringLiteral("wells")});
    restricts = 9;
    ASSERT_EQ(res->getTablesCreateInfo(1, dbID, restricts, ret), S_OK);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(restricts, 0);

    // Late bound, as outside servers call it: the in/out arrays come back in the caller's variables.
    QList<OleVariant> args{OleVariant::FromI4(0), OleVariant::FromI4(dbID), OleVariant(QStringLiteral("parcels")),
                           OleVariant(), OleVariant(), OleVariant(), OleVariant::FromI4(0)};
    OleVariant result;
    ASSERT_EQ(res->Invoke(4, DISPATCH_METHOD, args, &result), S_OK);
    EXPECT_EQ(result, OleVariant::FromI4(0));
    EXPECT_EQ(args.at(3).ToStringList(), (QStringList{QStringLiteral("AREA"), QStringLiteral("OWNER")}));
    // Size and precision share one number, the decimals in the upper 16 bits and the digits in the
    // lower: 2 * 65536 + 10 = 131082.
    EXPECT_EQ(args.at(5).GetElement(0), OleVariant::FromI4(131082));
    EXPECT_EQ(args.at(6), OleVariant::FromI4(1));

    // Definitions written by servers.
    ASSERT_EQ(res->setTableDef(1, 2, OleVariant(QStringLiteral("roads.gpkg")), OleVariant(QStringLiteral("roads")),
                               QStringLiteral("Roads"), 1, 0x0000FF, 0, 2, 5, QString(), 0, 1, ret),
              S_OK);
    EXPECT_EQ(ret, 0);
    QString description, symLib;
    qint32 useColor = -1, color = -1, byRes = -1, useSymbol = -1, symbol = -1, symByRes = -1, undefined = -1;
    ASSERT_EQ(res->getTableDef(0, OleVariant(QStringLiteral("roads.gpkg")), OleVariant(QStringLiteral("roads")),
                               description, useColor, color, byRes, useSymbol, symbol, symLib, symByRes, undefined,
                               ret),
              S_OK);
    EXPECT_EQ(ret, 0);
    // The definition was set without naming a symbol library and reads back with this name.
    EXPECT_EQ(symLib, QStringLiteral("STDLIB"));
    EXPECT_EQ(useSymbol, 0) << "only 1 switches the symbol on";
    // The colour comes last in this call and in its getter, but before the byRes value in
    // getTableDef. The switch is passed as 2, which counts as off, yet the new colour is stored
    // all the same.
    ASSERT_EQ(res->setTableColorInfo(0, 2, OleVariant(QStringLiteral("roads.gpkg")),
                                     OleVariant(QStringLiteral("roads")), 2, 0, 0x00FF00, ret),
              S_OK);
    ASSERT_EQ(res->getTableColorInfo(0, OleVariant(QStringLiteral("roads.gpkg")), OleVariant(QStringLiteral("roads")),
                                     useColor, byRes, color, ret),
              S_OK);
    EXPECT_EQ(useColor, 0);
    EXPECT_EQ(color, 0x00FF00);
    ASSERT_EQ(res->setDatabaseDef(1, OleVariant(QStringLiteral("new.gpkg")), QStringLiteral("New"), 0, ret), S_OK);
    EXPECT_EQ(ret, 0);
    ASSERT_EQ(res->getDatabaseDef(0, OleVariant(QStringLiteral("new.gpkg")), description, undefined, ret), S_OK);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(description, QStringLiteral("New"));
    EXPECT_EQ(undefined, 0);

    // Wrong variant types of the ids and tables the data tree does not know: codes, never a crash.
    ASSERT_EQ(res->getTableColorInfo(0, OleVariant(1.5), OleVariant::FromDate(45000), useColor, byRes, color, ret),
              S_OK);
    EXPECT_EQ(ret, 1);
    OleVariant restrictValues = OleVariant(QStringLiteral("kept"));
    qint32 restrictType = -1;
    // No table has the id -77. The call succeeds and ret carries the error.
    ASSERT_EQ(res->getColumnRes(0, -77, QStringLiteral("OWNER"), restrictType, restrictValues, ret), S_OK);
    EXPECT_EQ(ret, E_UNEXPECTED);
    QList<OleVariant> bad{OleVariant::FromI4(0), OleVariant(QStringLiteral("x")), OleVariant::FromI4(0)};
    // A text where a number is needed fails while Invoke converts the arguments, so the error is
    // the answer of Invoke itself and not a code in result.
    EXPECT_EQ(res->Invoke(211, DISPATCH_METHOD, bad, &result), DISP_E_TYPEMISMATCH);
}

TEST_F(ProjectAutoTest, NamedViewPorts)
{
    const ComPtr<IMRProject> project = Project();
    ASSERT_TRUE(project);
    ComPtr<INamedViewPorts> ports;
    ASSERT_EQ(project->get_NamedViewPorts(ports), S_OK);
    ASSERT_TRUE(ports);
    TNamedViewPorts_ *list = App->Project->NamedViewPorts();
    // View ports the project already has are removed, so that the counts and indexes below are
    // fixed.
    while (list->Count() > 0)
        list->Delete(0);
    App->Project->SetChanged(false);
    ComPtr<INamedViewPort> north, other, same;
    ASSERT_EQ(ports->add(QStringLiteral("North"), 10, 20, 300, 200, 5000, 1001, north), S_OK);
    ASSERT_TRUE(north);
    EXPECT_TRUE(App->Project->Changed());
    ASSERT_EQ(ports->add(QStringLiteral("north"), 0, 0, 1, 1, 100, 1001, other), S_OK);
    EXPECT_TRUE(other) << "a name differing in case is another name";
    ASSERT_EQ(ports->add(QStringLiteral("North"), 0, 0, 1, 1, 100, 1001, same), S_OK);
    // A name that is taken answers S_OK with a null pointer, so callers must test the pointer and
    // not just the HRESULT.
    EXPECT_FALSE(same);
    qint32 count = 0, index = 0;
    EXPECT_EQ(ports->get_Count(count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ports->indexOf(QStringLiteral("South"), index), S_OK);
    EXPECT_EQ(index, -1);

    double h = 0;
    qint32 scale = 0, cs = 0;
    EXPECT_EQ(north->get_HMin(h), S_OK);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(north->get_scale(scale), S_OK);
    EXPECT_EQ(scale, 5000);
    EXPECT_EQ(north->get_CSID(cs), S_OK);
    EXPECT_EQ(cs, 1001);
    // add takes no angle, so a new view port starts with 0.
    EXPECT_EQ(App->Project->NamedViewPorts()->GetItem(0)->Angle, 0);

    App->Project->SetChanged(false);
    // Unlike add, renaming accepts a name that is taken. Two view ports are called North from here
    // on, and indexOf answers the first of them.
    EXPECT_EQ(other->put_Name(QStringLiteral("North")), S_OK);
    EXPECT_TRUE(App->Project->Changed()) << "a view port's change is a change of the project";
    EXPECT_EQ(ports->indexOf(QStringLiteral("North"), index), S_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(other->put_VSize(-4.5), S_OK);
    EXPECT_EQ(App->Project->NamedViewPorts()->GetItem(1)->VSize, -4.5);

    ComPtr<INamedViewPort> item;
    EXPECT_EQ(ports->get_Item(1, item), S_OK);
    // Asking by index gives the very twin that add handed out, not a second one for the same view
    // port.
    EXPECT_EQ(item.get(), other.get());
    // count is still 2, one past the last index.
    EXPECT_NE(ports->get_Item(count, item), S_OK);
    EXPECT_NE(ports->get_Item(-1, item), S_OK);

    // A view port that is gone answers E_UNEXPECTED.
    App->Project->NamedViewPorts()->Delete(1);
    QString name;
    EXPECT_EQ(other->get_Name(name), E_UNEXPECTED);
}

TEST_F(ProjectAutoTest, ColumnTypeNamesComeFromTheLanguageManager)
{
    const ComPtr<IMRLanguageManager> lm = App->LanguageManager();
    ASSERT_TRUE(lm);
    // The English texts are the built-in names.
    for (qint32 index = 0; index <= 17; ++index)
        EXPECT_EQ(GetTypeIndexName(lm.get(), index), GetTypeIndexName(nullptr, index)) << index;
    for (qint32 index = 0; index <= 15; ++index)
        EXPECT_EQ(GetReservedColumnName(lm.get(), index), GetReservedColumnName(nullptr, index)) << index;
    EXPECT_EQ(GetDBTypeName(lm.get(), 135), QStringLiteral("Unknown"));
}

namespace {
// A fixture of its own, because this test needs the application on the bus, which the in-process
// fixture above is not based on.
class ProjectBusTest : public BusAppTest {
};
} // namespace

TEST_F(ProjectBusTest, CategoriesAddedOverTheBusChangeTheProject)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    TCategories_ *categories = App->Project->Categories();
    // With no categories left, the one the script adds gets index 0, and the script can write its
    // indexes as plain numbers.
    while (categories->Count() > 0)
        categories->Delete(0);
    App->Project->SetChanged(false);
    // The script keeps the project as $p, adds a category and in it a subcategory of kind 1 with
    // the text 12, then asks for the table name of category 0, subcategory 0, and last for the
    // changed flag.
    const TProgramRun run = RunProgram(ProgramNextToTests(QStringLiteral("mirelctl")), {QStringLiteral("-")},
                                       "p = /Mirel GetObjectByName currentProject\n"
                                       "$p categories_add Survey\n"
                                       "$p categories_subcategory_add 0 1 Fence 12\n"
                                       "$p categories_subcategory_mirelTableName 0 0\n"
                                       "$p changed\n");
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Describe());
    EXPECT_TRUE(run.Out.contains("L0012")) << qPrintable(run.Describe());
    // The flag is asked for last, so its 1 must end the output.
    EXPECT_TRUE(run.Out.trimmed().endsWith("I4 1")) << qPrintable(run.Describe());
    EXPECT_TRUE(App->Project->Changed());
    ASSERT_EQ(App->Project->Categories()->Count(), 1);
    // The subcategory stores the text as it was given; L0012 is formed from it when the table name
    // is asked for.
    EXPECT_EQ(App->Project->Categories()->GetItem(0)->GetItem(0)->Table, QStringLiteral("12"));
}
