// The expression editor driven by its controls: the memo and the operator menus, the data panel of the three
// variants (a shapefile table of the data tree, an outside SQLite table, nodes of a models object), column
// references, the list of values with its questions, and the test through a recording expression handler.
#include "project/ProjectTestSupport.h"

#include "project/uMRModelsIntf.h"
#include "datatree/uDataTree.h"
#include "outside/uMRAdo.h"
#include "outside/uMRCoClasses.h"
#include "foundation/uHTMLHelpHook.h"
#include "platform/uHelpViewer.h"
#include "support/EnglishTexts.h"
#include "support/RecordingHelpViewer.h"
#include "platform/uProgramInfo.h"
#include "project/fFormixEditor.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// What the next expression handlers answer.
struct THandlerAnswers {
    // Zero is what the dialog reports as a correct expression. The negative values used in the
    // tests (-3, -1) send it to the error text, code and position below.
    qint32 TestResult = 0;
    // Makes test() return E_FAIL, which the dialog must report as an unknown error whatever
    // TestResult holds.
    bool TestFails = false;
    QString ErrorText;
    // Shown only in place of an empty ErrorText: the code 0x80004005 then appears as ten
    // hexadecimal digits, "$0080004005", after the general error word.
    qint32 ErrorCode = 0;
    // Counted from 1, while the memo's selection starts at 0: position 3 with length 2 selects
    // from 2 to 4. Position 0 also selects from the start of the text.
    qint32 ErrorPosition = 0;
    qint32 ErrorLength = 0;
    // Log shared by all handlers made from the same answers. Tests clear it just before the click
    // they examine, so that earlier calls made by the dialog do not count.
    QStringList Calls;
};

// Stands in for the real expression handler: it writes the setters that matter to the log in
// THandlerAnswers and takes its results from the same structure. The pointer is borrowed, so the
// answers must outlive every handler; the expression text itself is kept per handler.
class TEditorHandler : public TComObject, public IFormixHandler {
public:
    explicit TEditorHandler(THandlerAnswers *Answers) : A(Answers) { }
    THandlerAnswers *A;
    QString Text;

    // Returns S_OK so that a setter can log its call and answer in a single return statement.
    HRESULT Record(const QString &Call)
    {
        A->Calls << Call;
        return S_OK;
    }
    // Accepted without a log entry, as are the tag calls. A test that compares the complete call
    // list therefore does not see them, and recording them here would change such lists.
    HRESULT setContext(const ComPtr<IDispatch> &) override { return S_OK; }
    HRESULT expression(QString &value) override
    {
        value = Text;
        return S_OK;
    }
    HRESULT setExpression(const QString &value) override
    {
        Text = value;
        return Record(QStringLiteral("expression(%1)").arg(value));
    }
    // Logs the table by its entry name, which is how a test recognises the data tree's table
    // "areas". An object that does not answer as ITDataEntry is logged as "nil".
    HRESULT setTable(const ComPtr<IDispatch> &table) override
    {
        const ComPtr<ITDataEntry> entry = table.query<ITDataEntry>();
        return Record(QStringLiteral("table(%1)").arg(entry ? entry->name() : QStringLiteral("nil")));
    }
    HRESULT tag(OleVariant &) override { return S_OK; }
    HRESULT setTag(const OleVariant &) override { return S_OK; }
    HRESULT setModels(const ComPtr<IUnknown> &models) override
    {
        return Record(models ? QStringLiteral("models(<object>)") : QStringLiteral("models(nil)"));
    }
    // Only the fact of the call is logged, not which recordset was passed.
    HRESULT setExternalTable(const ComPtr<IUnknown> &) override { return Record(QStringLiteral("externalTable")); }
    HRESULT setModelName(const QString &value) override { return Record(QStringLiteral("modelName(%1)").arg(value)); }
    HRESULT setModelNode(qint32 value) override { return Record(QStringLiteral("modelNode(%1)").arg(value)); }
    // Supplies the operator menus. Groups count from 1; the entries of a group are separated by
    // line feeds, and a tab divides the name from its description. Group 1 thus gives two entries,
    // "+" and "Round(x, n)", the latter described as "Rounds x to n places".
    HRESULT operatorList(qint32, qint32, qint32 group, QString &lines) override
    {
        static const char *groups[6] = {"+\tAddition\nRound(x, n)\tRounds x to n places", "=\tEquals",
                                        "Upper(s)\tUpper case", "Year(d)\tThe year", "Area()\tThe area",
                                        "If(c, a, b)\tA condition"};
        // Has to come before the array access: group 0 would read element -1 and group 7 element
        // 6, both outside the six strings.
        if (group < 1 || group > 6)
            return E_INVALIDARG;
        lines = QString::fromUtf8(groups[group - 1]);
        return S_OK;
    }
    HRESULT test(qint32, qint32, qint32 &result) override
    {
        Record(QStringLiteral("test"));
        // Filled in even when the call is going to fail. In the "exception" case the result is 0,
        // the value for a correct expression, so the dialog passes only if it looks at the HRESULT
        // first.
        result = A->TestResult;
        return A->TestFails ? E_FAIL : S_OK;
    }
    HRESULT lastErrorText(QString &text) override
    {
        text = A->ErrorText;
        return S_OK;
    }
    HRESULT lastErrorCode(qint32 &code) override
    {
        code = A->ErrorCode;
        return S_OK;
    }
    HRESULT errorPosition(qint32 &value) override
    {
        value = A->ErrorPosition;
        return S_OK;
    }
    HRESULT errorLength(qint32 &value) override
    {
        value = A->ErrorLength;
        return S_OK;
    }
};

// One node of a test model.
struct TNodeDef {
    // Ids of other nodes in the same model's Nodes map, in display order.
    QList<qint32> Children;
    // Keyed by the MODELNODE_ constants; a key without an entry is answered with an empty text and
    // S_OK.
    QMap<qint32, QString> Texts;
    // Names, Types and Sizes run in parallel, one element per column. Nothing here enforces equal
    // lengths, which lets a test hand the dialog arrays that do not match.
    QStringList Names;
    QList<qint32> Types;
    QList<qint32> Sizes;
    bool Fails = false; // the node answers nothing
};

// A model answered entirely from the Nodes map, so a test shapes or damages it by editing the map,
// even while the dialog is open: the next call already sees the change.
class TTestModel : public TComObject, public IMRModel {
public:
    QString Name, Source;
    qint32 Root = 0;
    // Node ids are the keys and must not be negative, because child() uses -1 for "no such child".
    QMap<qint32, TNodeDef> Nodes;

    HRESULT name(QString &value) override
    {
        value = Name;
        return S_OK;
    }
    HRESULT sourceName(QString &value) override
    {
        value = Source;
        return S_OK;
    }
    HRESULT rootNode(qint32 &node) override
    {
        node = Root;
        return S_OK;
    }
    HRESULT childCount(qint32 node, qint32 &count) override
    {
        // The lookup by value() leaves the map unchanged for an unknown node and gives a count of
        // 0; the next line then turns that case into an error.
        count = Nodes.value(node).Children.size();
        return Nodes.contains(node) ? S_OK : E_INVALIDARG;
    }
    HRESULT child(qint32 node, qint32 index, qint32 &childNode) override
    {
        // One default covers both misses: an unknown node has an empty child list, and an index
        // outside the list yields -1 as well. Either way the result is E_INVALIDARG.
        childNode = Nodes.value(node).Children.value(index, -1);
        return childNode >= 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT nodeText(qint32 node, qint32 what, QString &text) override
    {
        // Only a node marked as failing gives an error. An unknown node has Fails unset and so
        // answers S_OK with an empty text.
        if (Nodes.value(node).Fails)
            return E_FAIL;
        text = Nodes.value(node).Texts.value(what);
        return S_OK;
    }
    HRESULT nodeColumns(qint32 node, OleVariant &names, OleVariant &types, OleVariant &sizes) override
    {
        const TNodeDef &n = Nodes[node];
        // Tested before the three outputs are touched, so a failing node hands back no partly
        // filled arrays.
        if (n.Fails)
            return E_FAIL;
        names = OleVariant::FromStringList(n.Names);
        // The bounds are inclusive: three columns give 0 to 2, and a node without columns gives 0
        // to -1, an empty array.
        types = OleVariant::CreateArray(0, qint32(n.Types.size()) - 1, varInteger);
        for (int i = 0; i < n.Types.size(); ++i)
            types.PutElement(i, OleVariant(n.Types[i]));
        // Sized by its own list and not by the number of types, so that a missing size reaches the
        // dialog as a shorter array instead of being evened out here.
        sizes = OleVariant::CreateArray(0, qint32(n.Sizes.size()) - 1, varInteger);
        for (int i = 0; i < n.Sizes.size(); ++i)
            sizes.PutElement(i, OleVariant(n.Sizes[i]));
        return S_OK;
    }
};

class TTestModels : public TComObject, public IMRModels {
public:
    // Holds references to the models themselves, not copies, so a test that keeps its own pointer
    // can still alter a model after handing it over.
    QList<ComPtr<TTestModel>> Models;

    HRESULT count(qint32 &value) override
    {
        value = qint32(Models.size());
        return S_OK;
    }
    HRESULT item(qint32 index, ComPtr<IMRModel> &model) override
    {
        // Indexes count from 0 here, unlike the operator groups.
        if (index < 0 || index >= Models.size())
            return E_INVALIDARG;
        model = ComPtr<IMRModel>(Models[index].get());
        return S_OK;
    }
    HRESULT modelOfNode(qint32 node, ComPtr<IMRModel> &model) override
    {
        // The first model that contains the node wins. Models used together therefore need
        // distinct node ids, or a node of the later one would be attributed to the earlier.
        for (const ComPtr<TTestModel> &m : Models)
            if (m->Nodes.contains(node)) {
                model = ComPtr<IMRModel>(m.get());
                return S_OK;
            }
        return E_INVALIDARG;
    }
};

// A model "Parcels model" over the table "areas": root 0 with the child 1 ("db.parcels") and its child 2
// ("db.owners", which the data tree knows as shp.areas when Known is set).
ComPtr<TTestModel> ParcelsModel(const QString &ConnectionString = QString())
{
    ComPtr<TTestModel> m(new TTestModel);
    m->Name = QStringLiteral("Parcels model");
    // Compared with the name of the data item's table: the model is offered for "areas", while one
    // over "points" is left out.
    m->Source = QStringLiteral("areas");
    m->Root = 0;
    m->Nodes[0].Children = {1};
    TNodeDef &parcels = m->Nodes[1];
    parcels.Children = {2};
    // No table of the data tree is called "db.parcels", so the dialog shows this name as it
    // stands.
    parcels.Texts = {{MODELNODE_TABLENAME, QStringLiteral("db.parcels")},
                     {MODELNODE_CONNECTION, ConnectionString},
                     {MODELNODE_DISPLAYNAME, QStringLiteral("Parcels")},
                     {MODELNODE_REFERENCE, QStringLiteral("db.parcels")}};
    parcels.Names = {QStringLiteral("name"), QStringLiteral("Code"), QStringLiteral("Blob")};
    parcels.Types = {adVarWChar, adInteger, adLongVarBinary};
    parcels.Sizes = {0, 10, 0};
    TNodeDef &owners = m->Nodes[2];
    // Table name and reference differ on purpose. The tree finds shp.areas and shows "areas",
    // while an inserted reference is built from db.owners and reads "@owners.NAME".
    owners.Texts = {{MODELNODE_TABLENAME, QStringLiteral("shp.areas")},
                    {MODELNODE_CONNECTION, ConnectionString},
                    {MODELNODE_DISPLAYNAME, QStringLiteral("Owners")},
                    {MODELNODE_REFERENCE, QStringLiteral("db.owners")}};
    owners.Names = {QStringLiteral("NAME"), QStringLiteral("SHARE")};
    owners.Types = {adVarWChar, adNumeric};
    // Two numbers in one integer: 10 in the low 16 bits and 2 above them, 10 + 131072 = 131082.
    // With adNumeric the column must be listed with the float caption.
    owners.Sizes = {0, 10 | (2 << 16)};
    return m;
}

// The project host the dialog is given in these tests. It adds to the common test host its own
// data tree, an optional models object and a switch that takes the language manager away.
struct TEditorHost : TTestProjectHost {
    TDataTree_ Tree;
    // Empty until UseModels() fills it, so by default the dialog finds no models and shows only
    // the data item's own table.
    ComPtr<IUnknown> ModelsObject;
    // When false the host gives no language manager, and the dialog has to use its built-in Czech
    // messages.
    bool WithLanguage = true;
    TEditorHost()
    {
        // Loads the English texts so that the dialog's captions can be compared with
        // EnglishText().
        KernelObject->languageManager()->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
    }
    IProjectDataTree *ProjectDataTree() override { return &Tree; }
    ComPtr<IUnknown> GetModels() override { return ModelsObject; }
    ComPtr<IMRLanguageManager> LanguageManager() override
    {
        return WithLanguage ? TTestProjectHost::LanguageManager() : ComPtr<IMRLanguageManager>();
    }
};

QPlainTextEdit *Memo(QDialog &Form)
{
    return findControl<QPlainTextEdit>(Form, "meExpression");
}

// Finds a row by its exact, case-sensitive name. A missing column throws instead of returning
// null, so callers may use the item at once.
QTreeWidgetItem *Column(QDialog &Form, const QString &Name)
{
    auto *lv = findControl<QTreeWidget>(Form, "lvDB");
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        if (lv->topLevelItem(i)->text(0) == Name)
            return lv->topLevelItem(i);
    throw std::runtime_error("no column " + Name.toStdString());
}

// Joins name and type caption, as in "NUM:" followed by the caption, so that order, names and
// types can be compared in one expectation.
QStringList Columns(QDialog &Form)
{
    QStringList out;
    auto *lv = findControl<QTreeWidget>(Form, "lvDB");
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        out << lv->topLevelItem(i)->text(0) + QLatin1Char(':') + lv->topLevelItem(i)->text(1);
    return out;
}

// Changing the current item makes the dialog refill the column list for that node, so rows of
// "lvDB" must be looked up again afterwards.
void SelectNode(QDialog &Form, QTreeWidgetItem *Node)
{
    findControl<QTreeWidget>(Form, "tvDB")->setCurrentItem(Node);
}

// Gives null when the tree has no node at that index; tests that go on to use the node check the
// count first.
QTreeWidgetItem *TopNode(QDialog &Form, int Index = 0)
{
    return findControl<QTreeWidget>(Form, "tvDB")->topLevelItem(Index);
}

void DoubleClick(QDialog &Form, const QString &ColumnName)
{
    auto *lv = findControl<QTreeWidget>(Form, "lvDB");
    QTreeWidgetItem *row = Column(Form, ColumnName);
    // A real double click makes the row current before the signal arrives. Emitting the signal
    // alone would leave the previously current row in place.
    lv->setCurrentItem(row);
    Q_EMIT lv->itemDoubleClicked(row, 0);
}

void Trigger(QDialog &Form, const char *Action)
{
    // Looked up by object name and triggered directly, so no context menu has to be opened. A
    // misspelt name throws, because a silent miss would make a test of "nothing happens" pass for
    // the wrong reason.
    QAction *a = Form.findChild<QAction *>(QLatin1String(Action));
    if (!a)
        throw std::runtime_error(std::string("no action ") + Action);
    a->trigger();
}

QStringList ComboItems(QDialog &Form)
{
    auto *cb = findControl<QComboBox>(Form, "cb2");
    QStringList out;
    for (int i = 0; i < cb->count(); ++i)
        out << cb->itemText(i);
    return out;
}

bool MenuShown(QDialog &Form, const char *Menu)
{
    // A QMenu itself is visible only while popped up; whether the menu is offered at all shows in
    // the visibility of its action.
    return findControl<QMenu>(Form, QLatin1String(Menu))->menuAction()->isVisible();
}

// The file need not exist yet: ValuesDatabase() uses this to create its databases.
ComPtr<IADOConnection> OpenSqlite(const QString &File)
{
    ComPtr<IADOConnection> c = CoADOConnection::Create();
    c->Open(QStringLiteral("Provider=SQLite;Data Source=") + File);
    return c;
}

class FormixEditorTest : public ProjectTest {
protected:
    TEditorHost Host;
    // Declared before Handlers, and so destroyed after it, because the handlers that the override
    // creates write through a pointer to this member.
    THandlerAnswers Answers;
    // While this member lives, creating PROGID_FORMIXHANDLER yields a new recording handler. The
    // cast selects the interface base through which the object is passed as IUnknown.
    TComClassOverride Handlers{PROGID_FORMIXHANDLER, [this] {
                                   return ComPtr<IUnknown>(static_cast<IFormixHandler *>(new TEditorHandler(&Answers)));
                               }};
    QTemporaryDir Dir{TestTempFolder() + QStringLiteral("/formix-XXXXXX")};
    ComPtr<ITSimpleFeatureEntry> Shapes;
    // Item of Host.Tree for the shapefile table, set in SetUp() and not owned here. Its parent is
    // the database item, which serves as a data item without a feature table.
    TDataItem_ *Areas = nullptr;

    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        TTestDataBuilder builder(Dir.path());
        Shapes = CoTSimpleFeatureEntry::Create();
        // Provider, path and name are in place before the connection is made, and the table is
        // looked up only after it. The name "shp" also matters to the models, whose second node
        // refers to "shp.areas".
        Shapes->setProvider(PROVIDER_SHP);
        Shapes->setItemPath(builder.ShapeFolder());
        Shapes->setName(QStringLiteral("shp"));
        Shapes->connect(1);
        ComPtr<ITSimpleFeatureTable> areas = Shapes->findTableByName(QStringLiteral("areas"));
        ASSERT_TRUE(areas);
        // The tree gets the database with the table below it, the same two levels a project shows.
        TDataItem_ *db = Host.Tree.ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(Shapes));
        Areas = db->AddChild(di_table, ComPtr<IUnknown>(areas));
        // The entry is registered a second time, in the kernel's collection, besides the tree that
        // the dialog displays.
        ASSERT_EQ(Host.KernelObject->dataCollection()->insert(0, ComPtr<ITDataEntry>(Shapes)), S_OK);
    }

    // Has to run before the dialog is opened, since the host hands out whatever object is set at
    // that time. Each call replaces the earlier set of models.
    void UseModels(const QList<ComPtr<TTestModel>> &Models)
    {
        ComPtr<TTestModels> models(new TTestModels);
        models->Models = Models;
        Host.ModelsObject = ComPtr<IUnknown>(static_cast<IMRModels *>(models.get()));
    }

    // A SQLite file with the table "vals" (TXT text, NUM integer) holding the rows given, and, when Extra is not
    // empty, that many more rows numbered from 1000.
    QString ValuesDatabase(const QList<std::pair<QString, int>> &Rows, int Extra = 0)
    {
        // A new number for each call keeps the databases of one test apart; with a repeated name
        // the CREATE TABLE below would meet an existing table.
        const QString file = Dir.filePath(QStringLiteral("vals%1.db").arg(++FDatabases));
        ComPtr<IADOConnection> c = OpenSqlite(file);
        c->Execute(QStringLiteral("CREATE TABLE vals (TXT TEXT, NUM INTEGER)"));
        // The text goes between quotes unchanged, so rows must not contain an apostrophe.
        for (const auto &[text, number] : Rows)
            c->Execute(QStringLiteral("INSERT INTO vals VALUES ('%1', %2)").arg(text).arg(number));
        // One recursive statement creates all extra rows: 3 gives ('r1', 1001), ('r2', 1002) and
        // ('r3', 1003). The condition is needed because the recursion starts with a row of its own
        // and would insert one even for 0. All numbers are distinct, so the list of values is as
        // long as the table.
        if (Extra > 0)
            c->Execute(QStringLiteral("INSERT INTO vals WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                      "WHERE x < %1) SELECT 'r' || x, 1000 + x FROM n")
                           .arg(Extra));
        c->Close();
        return file;
    }

    ComPtr<IUnknown> TableRecordset(const QString &File, const QString &Table = QStringLiteral("vals"))
    {
        // Opened from a connection string, so the recordset has a connection of its own. The
        // static cursor lets it report its number of records, which the dialog compares with its
        // limit before listing values.
        ComPtr<IADORecordset> rs = CoADORecordset::Create();
        rs->Open(OleVariant(Table), OleVariant(QStringLiteral("Provider=SQLite;Data Source=") + File), adOpenStatic,
                 adLockReadOnly, adCmdTable);
        return ComPtr<IUnknown>(rs);
    }

private:
    int FDatabases = 0;
};

} // namespace

// On opening, a blank is added after a text that is neither empty nor ends with one, so that the
// next insertion stands apart. OK removes it again: "a + b" is edited as "a + b " and returned as
// "a + b". After Cancel the caller's text stays as it was, including the blank in "x ".
TEST_F(FormixEditorTest, MemoGetsABlankAndTheKeysCloseTheDialog)
{
    struct Case {
        const char *Text;
        const char *Action; // a button, or "Return" / "Escape" pressed in the memo
        bool Result;
        const char *Out;
    } cases[] = {
        {"a + b", "btOK", true, "a + b"},
        {"a + b", "Return", true, "a + b"},
        {"a + b", "Escape", false, "a + b"},
        {"x ", "btCancel", false, "x "},
        {"", "btOK", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " " + c.Action);
        // The script has to exist before the dialog is started, because the call below is modal
        // and returns only once this callback has closed the form.
        ModalScript script([&](QDialog &form) {
            const QString in = QString::fromUtf8(c.Text);
            const QString expected = in.isEmpty() || in.endsWith(QLatin1Char(' ')) ? in : in + QLatin1Char(' ');
            EXPECT_EQ(Memo(form)->toPlainText(), expected);
            // The caret stands at the end, behind the added blank, ready for typing.
            EXPECT_EQ(Memo(form)->textCursor().position(), expected.size());
            const QString action = QString::fromUtf8(c.Action);
            if (action == QLatin1String("Return"))
                pressKey(form, "meExpression", Qt::Key_Return);
            else if (action == QLatin1String("Escape"))
                pressKey(form, "meExpression", Qt::Key_Escape);
            else
                click(form, action);
        });
        QString text = QString::fromUtf8(c.Text);
        EXPECT_EQ(EditExpressionForDataItem(nullptr, &Host, text, nullptr), c.Result);
        EXPECT_EQ(text, QString::fromUtf8(c.Out));
    }
}

TEST_F(FormixEditorTest, OperatorMenusInsertAtTheCaret)
{
    ModalScript script([&](QDialog &form) {
        // Casting to a reference throws if another kind of dialog has appeared. The concrete type
        // is needed for NameWidths.
        auto &editor = dynamic_cast<TFormixEditorF &>(form);
        EXPECT_EQ(form.windowTitle(), EnglishText("msFormixEditorCaption"));
        EXPECT_EQ(findControl<QMenu>(form, "tbMat")->title(), EnglishText("caFormixEditorMatE"));
        EXPECT_EQ(itemCount(form, "stMat"), 2);
        EXPECT_EQ(itemText(form, "stMat", 1), QStringLiteral("Round(x, n)"));
        // The part after the tab is kept as item data, apart from the name that is inserted.
        EXPECT_EQ(findControl<QListWidget>(form, "stMat")->item(1)->data(Qt::UserRole).toString(),
                  QStringLiteral("Rounds x to n places"));
        EXPECT_EQ(itemText(form, "stSet", 0), QStringLiteral("If(c, a, b)"));
        EXPECT_TRUE(MenuShown(form, "tbGra")) << "the data-item variant offers geometry";
        // Each menu has its own width, taken from its longest name: index 0 belongs to the first
        // group with "Round(x, n)", index 1 to the second with only "=".
        EXPECT_GT(editor.NameWidths[0], 0);
        auto *mat = findControl<QListWidget>(form, "stMat");
        // The sample has a ring above a capital and a descender, so the row height, with 5 pixels
        // added, leaves room for accented Czech letters.
        EXPECT_EQ(mat->sizeHintForRow(0), QFontMetrics(mat->font()).boundingRect(QStringLiteral("Ůj")).height() + 5);
        EXPECT_FALSE(mat->grab().isNull()) << "the entries draw";
        EXPECT_LT(editor.NameWidths[1], editor.NameWidths[0]) << "\"=\" is narrower than \"Round(x, n)\"";

        // Without a data item the data panel is hidden.
        EXPECT_FALSE(isVisible(form, "paBody"));
        THTMLHelpHook hook(ProgramHelpFile());
        auto *viewer = dynamic_cast<TRecordingHelpViewer *>(HelpViewer());
        ASSERT_NE(viewer, nullptr);
        // The viewer is reached through a global function and may hold earlier calls, so it is
        // emptied before the click that is counted.
        viewer->Calls.clear();
        click(form, "btHelp");
        ASSERT_EQ(viewer->Calls.size(), 1);
        EXPECT_EQ(viewer->Calls[0].Topic, 7105);

        Memo(form)->setPlainText(QStringLiteral("A B"));
        QTextCursor cursor = Memo(form)->textCursor();
        // Position 2 lies between the blank and the "B". Setting it explicitly is necessary
        // because setPlainText() puts the caret at the start.
        cursor.setPosition(2);
        Memo(form)->setTextCursor(cursor);
        // A plain operator is inserted with a blank behind it: "+ " at position 2 turns "A B" into
        // "A + B" and moves the caret from 2 to 4.
        selectItem(form, "stMat", 0); // "+"
        EXPECT_EQ(Memo(form)->toPlainText(), QStringLiteral("A + B"));
        EXPECT_EQ(Memo(form)->textCursor().position(), 4);
        // A function gets no blank behind it, and the caret goes inside the parentheses for the
        // first argument: inserted at 4, "Round(" takes six characters, so the caret is at 10.
        selectItem(form, "stMat", 1); // "Round(x, n)"
        EXPECT_EQ(Memo(form)->toPlainText(), QStringLiteral("A + Round(x, n)B"));
        EXPECT_EQ(Memo(form)->textCursor().position(), 10) << "just after the first \"(\"";
        // A selection is replaced.
        cursor.setPosition(0);
        // Selects just the "A". It is replaced by "= ", and with the blank that already followed,
        // two blanks stand before the "+".
        cursor.setPosition(1, QTextCursor::KeepAnchor);
        Memo(form)->setTextCursor(cursor);
        selectItem(form, "stRel", 0);
        EXPECT_EQ(Memo(form)->toPlainText(), QStringLiteral("=  + Round(x, n)B"));
        click(form, "btOK");
    });
    QString text;
    ASSERT_TRUE(EditExpressionForDataItem(nullptr, &Host, text, nullptr));
    EXPECT_EQ(text, QStringLiteral("=  + Round(x, n)B"));
}

TEST_F(FormixEditorTest, DataItemShowsItsColumnsAndInsertsReferences)
{
    ModalScript script([&](QDialog &form) {
        ASSERT_TRUE(isVisible(form, "paBody"));
        auto *tv = findControl<QTreeWidget>(form, "tvDB");
        ASSERT_EQ(tv->topLevelItemCount(), 1);
        EXPECT_EQ(TopNode(form)->text(0), QStringLiteral("areas"));
        EXPECT_EQ(TopNode(form)->childCount(), 0);
        EXPECT_EQ(tv->currentItem(), TopNode(form));
        // Only three columns are looked for, one for each kind of type caption, because the
        // shapefile table may list others beside them.
        const QStringList columns = Columns(form);
        EXPECT_TRUE(columns.contains(QStringLiteral("AREA:") + EnglishText("caFloatFieldType"))) << columns.join(' ').toStdString();
        EXPECT_TRUE(columns.contains(QStringLiteral("NAME:") + EnglishText("caStringFieldType"))) << columns.join(' ').toStdString();
        EXPECT_TRUE(columns.contains(QStringLiteral("CNT:") + EnglishText("caNumberFieldType"))) << columns.join(' ').toStdString();
        DoubleClick(form, QStringLiteral("AREA"));
        // An item's own column is inserted as "@" and the name with a blank behind it, so the next
        // reference can follow directly.
        EXPECT_EQ(Memo(form)->toPlainText(), QStringLiteral("@AREA "));
        // Enter in the column list inserts too; elsewhere it closes with OK.
        findControl<QTreeWidget>(form, "lvDB")->setCurrentItem(Column(form, QStringLiteral("NAME")));
        // The key acts on the focused control: in the column list it inserts the current column
        // and must leave the dialog open.
        pressKey(form, "lvDB", Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(Memo(form)->toPlainText(), QStringLiteral("@AREA @NAME "));
        pressKey(form, "meExpression", Qt::Key_Enter);
        EXPECT_FALSE(form.isVisible());
    });
    QString text;
    ASSERT_TRUE(EditExpressionForDataItem(nullptr, &Host, text, Areas));
    EXPECT_EQ(text, QStringLiteral("@AREA @NAME"));
}

// Covers a data item whose table has models. A model counts only if its source is the item's
// table; its root then carries the item's own columns, and the nodes below bring columns that need
// a full reference with the model's name.
TEST_F(FormixEditorTest, ModelsOfTheDataItemsTableAndTheirReferences)
{
    ComPtr<TTestModel> other = ParcelsModel();
    other->Name = QStringLiteral("Other");
    other->Source = QStringLiteral("points");
    // Node ids 0 to 2 are already used by the first model, so this one starts again with the
    // single node 100.
    other->Nodes.clear();
    other->Nodes[100] = {};
    other->Root = 100;
    UseModels({ParcelsModel(), other});
    ModalScript script([&](QDialog &form) {
        auto *tv = findControl<QTreeWidget>(form, "tvDB");
        ASSERT_EQ(tv->topLevelItemCount(), 1) << "only the model over the item's table";
        QTreeWidgetItem *root = TopNode(form);
        EXPECT_EQ(root->text(0), QStringLiteral("areas - Parcels model"));
        ASSERT_EQ(root->childCount(), 1);
        QTreeWidgetItem *parcels = root->child(0);
        EXPECT_EQ(parcels->text(0), QStringLiteral("db.parcels")) << "not in the data tree";
        ASSERT_EQ(parcels->childCount(), 1);
        EXPECT_EQ(parcels->child(0)->text(0), QStringLiteral("areas")) << "shp.areas is the data tree's table";
        EXPECT_TRUE(Column(form, QStringLiteral("AREA"))) << "the root shows the item's own columns";

        SelectNode(form, parcels);
        EXPECT_EQ(Columns(form), (QStringList{QStringLiteral("NAME:") + EnglishText("caStringFieldType"),
                                             QStringLiteral("CODE:") + EnglishText("caNumberFieldType"),
                                             QStringLiteral("BLOB:???")}));
        // From the data item's side a model's column needs the whole path: model name in
        // parentheses, the node's reference, then the column. The caret moves to 2, behind "@(",
        // and no blank is added at the end.
        DoubleClick(form, QStringLiteral("NAME"));
        EXPECT_EQ(Memo(form)->toPlainText(), QStringLiteral("@(Parcels model)db.parcels.NAME"));
        EXPECT_EQ(Memo(form)->textCursor().position(), 2) << "after \"@(\"";

        // The node is labelled with the data tree's table, yet its columns come from the model's
        // own arrays, NAME and SHARE.
        SelectNode(form, parcels->child(0));
        EXPECT_EQ(Columns(form), (QStringList{QStringLiteral("NAME:") + EnglishText("caStringFieldType"),
                                             QStringLiteral("SHARE:") + EnglishText("caFloatFieldType")}));

        // The display names.
        check(form, "cbNames");
        // Switching the names rebuilds the tree, so the root is fetched again; the items held from
        // before must not be used any more.
        root = TopNode(form);
        ASSERT_EQ(root->childCount(), 1);
        EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Parcels"));
        EXPECT_EQ(root->child(0)->child(0)->text(0), QStringLiteral("Owners"));
        click(form, "btCancel");
    });
    QString text;
    EXPECT_FALSE(EditExpressionForDataItem(nullptr, &Host, text, Areas));
}

// Here the dialog starts at a node of a model. Columns of that node are inserted by name alone,
// "@CODE ", and those of a child with the last part of its reference, so "db.owners" becomes
// "@owners.NAME ".
TEST_F(FormixEditorTest, ModelVariantShowsTheNodeAndShortReferences)
{
    UseModels({ParcelsModel()});
    ModalScript script([&](QDialog &form) {
        EXPECT_FALSE(MenuShown(form, "tbGra"));
        auto *tv = findControl<QTreeWidget>(form, "tvDB");
        ASSERT_EQ(tv->topLevelItemCount(), 1);
        EXPECT_EQ(TopNode(form)->text(0), QStringLiteral("db.parcels"));
        EXPECT_EQ(tv->currentItem(), TopNode(form));
        DoubleClick(form, QStringLiteral("CODE"));
        EXPECT_EQ(Memo(form)->toPlainText(), QStringLiteral("@CODE "));
        Memo(form)->clear();
        SelectNode(form, TopNode(form)->child(0));
        DoubleClick(form, QStringLiteral("NAME"));
        EXPECT_EQ(Memo(form)->toPlainText(), QStringLiteral("@owners.NAME "));
        click(form, "btOK");
    });
    QString text;
    // The model's name is given in capitals although it is "Parcels model": the lookup ignores
    // case.
    ASSERT_TRUE(EditExpressionForModel(nullptr, &Host, text, 1, QStringLiteral("PARCELS MODEL")));
    EXPECT_EQ(text, QStringLiteral("@owners.NAME"));
}

TEST_F(FormixEditorTest, ModelsThatDoNotAnswerLeaveTheTreeOrColumnsEmpty)
{
    struct Case {
        const char *Name;
        // Damages a freshly built model before the dialog sees it.
        std::function<void(TTestModel &)> Spoil;
        qint32 Node;
        int Nodes;      // first-level nodes
        int Columns;    // of the first node
    } cases[] = {
        {"node unknown", [](TTestModel &) {}, 7, 0, 0},
        {"texts fail", [](TTestModel &m) { m.Nodes[1].Fails = true; }, 1, 0, 0},
        {"arrays of different length", [](TTestModel &m) { m.Nodes[1].Sizes.removeLast(); }, 1, 1, 0},
        {"no columns", [](TTestModel &m) { m.Nodes[1].Names.clear(); m.Nodes[1].Types.clear(); m.Nodes[1].Sizes.clear(); }, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Built anew for each case, so the damage of one case does not carry over to the next.
        ComPtr<TTestModel> model = ParcelsModel();
        c.Spoil(*model);
        UseModels({model});
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(findControl<QTreeWidget>(form, "tvDB")->topLevelItemCount(), c.Nodes);
            EXPECT_EQ(findControl<QTreeWidget>(form, "lvDB")->topLevelItemCount(), c.Columns);
            click(form, "btOK");
        });
        QString text;
        // Even with an empty panel the dialog opens and OK is accepted.
        EXPECT_TRUE(EditExpressionForModel(nullptr, &Host, text, c.Node, QStringLiteral("Parcels model")));
    }
}

TEST_F(FormixEditorTest, OutsideTableShowsTheRecordsetsFields)
{
    const QString file = ValuesDatabase({{QStringLiteral("a"), 1}});
    ModalScript script([&](QDialog &form) {
        EXPECT_FALSE(MenuShown(form, "tbGra"));
        EXPECT_FALSE(isVisible(form, "cbNames"));
        ASSERT_EQ(findControl<QTreeWidget>(form, "tvDB")->topLevelItemCount(), 1);
        // The name of the recordset's table is shown in capitals, like the column names.
        EXPECT_EQ(TopNode(form)->text(0), QStringLiteral("VALS"));
        EXPECT_EQ(Columns(form), (QStringList{QStringLiteral("TXT:") + EnglishText("caStringFieldType"),
                                             QStringLiteral("NUM:") + EnglishText("caNumberFieldType")}));
        DoubleClick(form, QStringLiteral("NUM"));
        click(form, "btOK");
    });
    QString text;
    ASSERT_TRUE(EditExpressionForOutsideTable(nullptr, &Host, text, TableRecordset(file)));
    EXPECT_EQ(text, QStringLiteral("@NUM"));

    // Something that is no recordset: no data panel.
    ModalScript other([&](QDialog &form) {
        EXPECT_FALSE(isVisible(form, "paBody"));
        click(form, "btOK");
    });
    // The shapefile entry is a valid object but no recordset. The text still holds "@NUM" from the
    // first run, which is fine here because only the panel is examined.
    ASSERT_TRUE(EditExpressionForOutsideTable(nullptr, &Host, text, ComPtr<IUnknown>(Shapes)));
}

TEST_F(FormixEditorTest, ListOfValuesIsUniqueOrderedAndTrimmed)
{
    // The rows cover each rule once. "b  " and "b" differ only in trailing blanks and become one
    // value, while " c" keeps its leading blank and sorts first. The number 10 occurs twice and
    // must be listed once.
    const QString file = ValuesDatabase({{QStringLiteral("b  "), 10},
                                         {QStringLiteral("a"), 9},
                                         {QStringLiteral("b"), 100},
                                         {QStringLiteral(" c"), 10}});
    ModalScript script([&](QDialog &form) {
        findControl<QTreeWidget>(form, "lvDB")->setCurrentItem(Column(form, QStringLiteral("TXT")));
        Trigger(form, "Listofvalues1");
        EXPECT_TRUE(isVisible(form, "Panel1"));
        EXPECT_FALSE(isVisible(form, "pb1"));
        EXPECT_EQ(ComboItems(form), (QStringList{QStringLiteral(" c"), QStringLiteral("a"), QStringLiteral("b")}));
        // Filling the list selects nothing, so a value gets into the expression only after the
        // user has chosen or typed one.
        EXPECT_EQ(text(form, "cb2"), QString());
        click(form, "btStorno");
        EXPECT_FALSE(isVisible(form, "Panel1"));

        findControl<QTreeWidget>(form, "lvDB")->setCurrentItem(Column(form, QStringLiteral("NUM")));
        Trigger(form, "Listofvalues1");
        // Sorted as text the result would be 10, 100, 9; the numeric order shows that the column's
        // type is respected.
        EXPECT_EQ(ComboItems(form), (QStringList{QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("100")}))
            << "ordered by value";
        setText(form, "cb2", QStringLiteral("10"));
        // Puts the value with a blank into the memo and closes the panel, as the other button does
        // without inserting.
        click(form, "btAdd");
        EXPECT_FALSE(isVisible(form, "Panel1"));
        EXPECT_EQ(Memo(form)->toPlainText(), QStringLiteral("10 "));
        click(form, "btOK");
    });
    QString text;
    ASSERT_TRUE(EditExpressionForOutsideTable(nullptr, &Host, text, TableRecordset(file)));
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_EQ(text, QStringLiteral("10"));
}

// The limit is 10000 records: exactly that many are listed at once, one more brings the question.
// The third case repeats the question without a language manager to reach the built-in Czech
// wording.
TEST_F(FormixEditorTest, LargeTablesAskFirst)
{
    struct Case {
        int Rows;
        bool Asked;
        bool WithLanguage;
    } cases[] = {{10000, false, true}, {10001, true, true}, {10001, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Rows);
        Host.WithLanguage = c.WithLanguage;
        const QString file = ValuesDatabase({}, c.Rows);
        ModalScript script([&](QDialog &form) {
            findControl<QTreeWidget>(form, "lvDB")->setCurrentItem(Column(form, QStringLiteral("NUM")));
            Trigger(form, "Listofvalues1");
            EXPECT_EQ(isVisible(form, "Panel1"), !c.Asked) << "No lists nothing";
            EXPECT_EQ(ComboItems(form).size(), c.Asked ? 0 : c.Rows);
            click(form, "btCancel");
        });
        // The answer is queued before the dialog starts, since the question appears while the
        // callback is running.
        if (c.Asked)
            script.answer(mrNo);
        QString text;
        EditExpressionForOutsideTable(nullptr, &Host, text, TableRecordset(file));
        // Stops the test when no message came, because the lines below read the first one.
        ASSERT_EQ(script.messages().size(), c.Asked ? 1 : 0);
        if (c.Asked) {
            const TMessageCall &m = script.messages().at(0);
            EXPECT_EQ(m.Icon, 32);
            EXPECT_EQ(m.Buttons, mbYesNo);
            EXPECT_EQ(m.Text, c.WithLanguage ? EnglishText("msFDFSearchValues")
                                             : QStringLiteral("Počet záznamů je větší než 10 000, vyhledání může trvat "
                                                              "dlouho. Přesto chcete hodnoty vyhledat ?"));
            EXPECT_EQ(m.Title, c.WithLanguage ? EnglishText("txAttention") : QStringLiteral("Pozor !"));
        }
    }
}

// Values of a model's column are read by a statement built from the column's name. The names used
// here contain quotes, semicolons and comment marks, so the statement works only when each name is
// quoted as one identifier.
TEST_F(FormixEditorTest, ModelValuesQuoteTheNamesAndRunOneStatement)
{
    const QString file = Dir.filePath(QStringLiteral("model.db"));
    {
        ComPtr<IADOConnection> c = OpenSqlite(file);
        // Quotes inside a quoted SQL name are doubled, so the real name of the first column is x"
        // from parcels; -- and matches the model's entry below.
        c->Execute(QStringLiteral("CREATE TABLE parcels (\"x\"\" from parcels; --\" TEXT, name TEXT)"));
        c->Execute(QStringLiteral("INSERT INTO parcels VALUES ('odd', 'n1')"));
        c->Execute(QStringLiteral("INSERT INTO parcels VALUES ('odd', 'n2')"));
        c->Close();
    }
    ComPtr<TTestModel> model = ParcelsModel(QStringLiteral("Provider=SQLite;Data Source=") + file);
    // The first two names exist in the table, the third does not.
    model->Nodes[1].Names = {QStringLiteral("x\" from parcels; --"), QStringLiteral("name"),
                             QStringLiteral("y\"; DROP TABLE parcels; --")};
    model->Nodes[1].Types = {adVarWChar, adVarWChar, adVarWChar};
    model->Nodes[1].Sizes = {0, 0, 0};
    UseModels({model});
    ModalScript script([&](QDialog &form) {
        auto *lv = findControl<QTreeWidget>(form, "lvDB");
        // The literal column: its own values (the count of a statement is unknown, so the question comes first).
        lv->setCurrentItem(lv->topLevelItem(0));
        Trigger(form, "Listofvalues1");
        // Both rows hold "odd", so a single value shows that the column itself was read and its
        // values were made unique.
        EXPECT_EQ(ComboItems(form), QStringList{QStringLiteral("odd")});
        // A lower-case column keeps its own spelling in the statement.
        lv->setCurrentItem(lv->topLevelItem(1));
        Trigger(form, "Listofvalues1");
        EXPECT_EQ(ComboItems(form), (QStringList{QStringLiteral("n1"), QStringLiteral("n2")}));
        // A name that would end the statement stays one identifier: whatever the driver makes of it, the table
        // is still there afterwards.
        lv->setCurrentItem(lv->topLevelItem(2));
        Trigger(form, "Listofvalues1");
        // A connection that cannot be opened: the error's own text.
        model->Nodes[1].Texts[MODELNODE_CONNECTION] = QStringLiteral("Provider=Nope;Data Source=x");
        // Uses the model as just changed: the connection text is asked for anew with each listing
        // and not remembered from the earlier ones.
        Trigger(form, "Listofvalues1");
        EXPECT_TRUE(form.isVisible());
        click(form, "btCancel");
    });
    // Three answers for four listings: the last fails on its connection before any question is
    // asked.
    script.answer(mrYes).answer(mrYes).answer(mrYes);
    QString text;
    EXPECT_FALSE(EditExpressionForModel(nullptr, &Host, text, 1, QStringLiteral("Parcels model")));
    // Three questions and one error, in the order of the listings, so index 3 is the failed
    // connection.
    ASSERT_EQ(script.messages().size(), 4);
    EXPECT_EQ(script.messages().at(0).Text, EnglishText("msFDFNoRecordCount"));
    EXPECT_EQ(script.messages().at(0).Title, EnglishText("txAttention"));
    EXPECT_EQ(script.messages().at(3).Icon, 16);
    EXPECT_TRUE(script.messages().at(3).Text.contains(QLatin1String("Nope"))) << script.messages().at(3).Text.toStdString();
    // A fresh connection reads the file after the dialog has closed; both rows must still be
    // there.
    ComPtr<IADOConnection> c = OpenSqlite(file);
    ComPtr<IADORecordset> rs = c->Execute(QStringLiteral("SELECT COUNT(*) FROM parcels"));
    EXPECT_EQ(rs->Fields()->Item(OleVariant(0))->Value().AsInteger(), 2);
}

TEST_F(FormixEditorTest, DataItemValuesComeThroughTheKernelsConnection)
{
    ModalScript script([&](QDialog &form) {
        findControl<QTreeWidget>(form, "lvDB")->setCurrentItem(Column(form, QStringLiteral("CNT")));
        Trigger(form, "Listofvalues1");
        EXPECT_TRUE(isVisible(form, "Panel1"));
        EXPECT_TRUE(ComboItems(form).contains(QString::number(TTestDataBuilder::kFirstCount)))
            << ComboItems(form).join(' ').toStdString();
        click(form, "btCancel");
    });
    QString text;
    EditExpressionForDataItem(nullptr, &Host, text, Areas);
    // No question is asked, so the number of records was known and within the limit.
    EXPECT_TRUE(script.messages().isEmpty());
}

TEST_F(FormixEditorTest, TestReportsTheHandlersAnswer)
{
    struct Case {
        const char *Name;
        qint32 Result;
        bool Fails;
        QString ErrorText;
        qint32 Code, Position, Length;
        QString Message;
        int Icon;
        QString Title;
        // A start of -1 means that the selection is not checked, for outcomes that mark nothing in
        // the text.
        int SelStart, SelLength;
    } cases[] = {
        {"correct", 0, false, QString(), 0, 0, 0, EnglishText("msFormixEditorCorrectExpression"), 64, EnglishText("txInformation"), -1, 0},
        {"error text", -3, false, QStringLiteral("Unknown column"), 7, 3, 2, QStringLiteral("Unknown column"), 16, QString(), 2, 2},
        {"no text", -1, false, QString(), qint32(0x80004005), 0, 1, EnglishText("txError") + QStringLiteral("$0080004005"), 16, QString(), 0, 1},
        {"exception", 0, true, QString(), 0, 0, 0, EnglishText("txUnknownError"), 16, QString(), -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Answers.TestResult = c.Result;
        Answers.TestFails = c.Fails;
        Answers.ErrorText = c.ErrorText;
        Answers.ErrorCode = c.Code;
        Answers.ErrorPosition = c.Position;
        Answers.ErrorLength = c.Length;
        ModalScript script([&](QDialog &form) {
            // Replacing the text removes the blank added on opening, so the handler receives "AREA
            // + x" exactly.
            Memo(form)->setPlainText(QStringLiteral("AREA + x"));
            Answers.Calls.clear();
            click(form, "btTest");
            EXPECT_TRUE(form.isVisible());
            // The expression is set first and the table third; the call between them is left
            // unchecked. value() gives an empty string when too few calls were logged, so a short
            // log fails the expectation and does not crash.
            EXPECT_EQ(Answers.Calls.value(0), QStringLiteral("expression(AREA + x)"));
            EXPECT_EQ(Answers.Calls.value(2), QStringLiteral("table(areas)"));
            if (c.SelStart >= 0) {
                const QTextCursor cursor = Memo(form)->textCursor();
                EXPECT_EQ(cursor.selectionStart(), c.SelStart);
                EXPECT_EQ(cursor.selectionEnd() - cursor.selectionStart(), c.SelLength);
            }
            click(form, "btCancel");
        });
        QString text;
        EditExpressionForDataItem(nullptr, &Host, text, Areas);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, c.Message);
        EXPECT_EQ(script.messages().at(0).Icon, c.Icon);
        EXPECT_EQ(script.messages().at(0).Title, c.Title);
    }
}

// Compares the complete sequence for the model variant: expression, models, model name, node, and
// only then the test. No table call may appear, since those belong to the other variants.
TEST_F(FormixEditorTest, TestPreparesTheHandlerForTheVariant)
{
    UseModels({ParcelsModel()});
    ModalScript script([&](QDialog &form) {
        Answers.Calls.clear();
        click(form, "btTest");
        click(form, "btOK");
    });
    QString text = QStringLiteral("@NAME");
    EditExpressionForModel(nullptr, &Host, text, 1, QStringLiteral("Parcels model"));
    // Read after the dialog has closed, so the list also shows that OK causes no further logged
    // calls. The blank in "@NAME " is there because the test sends the memo's text as it stands,
    // untrimmed.
    EXPECT_EQ(Answers.Calls, (QStringList{QStringLiteral("expression(@NAME )"), QStringLiteral("models(<object>)"),
                                          QStringLiteral("modelName(Parcels model)"), QStringLiteral("modelNode(1)"),
                                          QStringLiteral("test")}));
}

// A data item is given, so the panel is shown, but with no feature table behind it there is
// neither a node nor a column.
TEST_F(FormixEditorTest, DataItemWithoutAFeatureTableLeavesTheTreeEmpty)
{
    ModalScript script([&](QDialog &form) {
        EXPECT_TRUE(isVisible(form, "paBody"));
        EXPECT_EQ(findControl<QTreeWidget>(form, "tvDB")->topLevelItemCount(), 0);
        EXPECT_EQ(findControl<QTreeWidget>(form, "lvDB")->topLevelItemCount(), 0);
        // Nothing to insert or list.
        Trigger(form, "Addtoexpression1");
        // With no current column both actions must do nothing: the memo keeps its text, no panel
        // opens and no message appears.
        Trigger(form, "Listofvalues1");
        EXPECT_FALSE(isVisible(form, "Panel1"));
        click(form, "btOK");
    });
    QString text = QStringLiteral("1");
    // The parent of the table item is the database item.
    ASSERT_TRUE(EditExpressionForDataItem(nullptr, &Host, text, Areas->GetParentItem()));
    EXPECT_EQ(text, QStringLiteral("1"));
    EXPECT_TRUE(script.messages().isEmpty());
}
