// Named expressions: IDs, unique names, find-or-add, packing, the section's XML, references and the
// preparation of expression handlers (against a recording handler).
#include "project/ProjectTestSupport.h"
#include "support/XmlCompare.h"

#include "datatree/uDataTree.h"
#include "outside/uMRDataMgr.h"
#include "project/uExpressionList.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uXmlNodes.h"

namespace {

// Records every call; fails the operations named in FailOn.
class TRecordingHandler : public TComObject, public IFormixHandler {
public:
    // One entry for each recorded call, such as "table(Towns)", in the order the calls came.
    // Comparing the whole list therefore checks the arguments and the order together.
    QStringList Calls;
    // Holds the names that are passed to Record, for example "modelNode", not the names of the
    // methods.
    QSet<QString> FailOn;
    QString Text;
    // Stands for the ID of an expression when a handler is matched with the list. The tests set it
    // in several types, as a number, as text and empty.
    OleVariant Tag;

    // The call is noted before the result is chosen, so a call that fails shows up in Calls as
    // well.
    HRESULT Record(const QString &Name, const QString &Arg)
    {
        Calls << QStringLiteral("%1(%2)").arg(Name, Arg);
        return FailOn.contains(Name) ? E_FAIL : S_OK;
    }
    // Addresses change from run to run, so only whether an object was passed is noted.
    static QString Obj(const ComPtr<IUnknown> &p) { return p ? QStringLiteral("<object>") : QStringLiteral("nil"); }

    HRESULT setContext(const ComPtr<IDispatch> &context) override { return Record(QStringLiteral("context"), Obj(ComPtr<IUnknown>(context))); }
    // Reading the text is not noted, and neither are the two tag methods, so Calls lists just the
    // steps that aim the handler at its data.
    HRESULT expression(QString &value) override
    {
        value = Text;
        return S_OK;
    }
    HRESULT setExpression(const QString &value) override
    {
        // The text is kept even when the call is set to fail, because Record decides the result
        // only afterwards.
        Text = value;
        return Record(QStringLiteral("expression"), value);
    }
    HRESULT setTable(const ComPtr<IDispatch> &table) override
    {
        // An object that is a data entry is noted by its name, so a test can tell which table
        // arrived. Anything else is noted as an object or as nil.
        const ComPtr<ITDataEntry> entry = table.query<ITDataEntry>();
        return Record(QStringLiteral("table"), entry ? entry->name() : Obj(ComPtr<IUnknown>(table)));
    }
    HRESULT tag(OleVariant &value) override
    {
        value = Tag;
        return S_OK;
    }
    HRESULT setTag(const OleVariant &value) override
    {
        Tag = value;
        return S_OK;
    }
    HRESULT setModels(const ComPtr<IUnknown> &models) override { return Record(QStringLiteral("models"), Obj(models)); }
    HRESULT setExternalTable(const ComPtr<IUnknown> &table) override { return Record(QStringLiteral("externalTable"), Obj(table)); }
    HRESULT setModelName(const QString &value) override { return Record(QStringLiteral("modelName"), value); }
    HRESULT setModelNode(qint32 value) override { return Record(QStringLiteral("modelNode"), QString::number(value)); }
};

// A database entry of the data manager, only named.
class TFakeEntry : public TSimpleFeatureEntry {
public:
    explicit TFakeEntry(const QString &Name) { setName(Name); }
};

// A table entry that only knows its names.
class TFakeTable : public TDataEntryImpl<ITSimpleFeatureTable> {
public:
    TFakeTable(const QString &Database, const QString &Name) : FDatabase(Database) { setName(Name); }
    // Joins both names, so the table of the host is "Census.Towns". The tree finds it by such a
    // name without regard to case, as the search for "CENSUS.towns" in a test below shows.
    QString cacheName() override { return FDatabase + QLatin1Char('.') + name(); }
    qint32 entryType() override { return DATAENTRY_TABLE; }
    ComPtr<IUnknown> dataSource() override { return {}; }
    void connect(qint32) override { }
    void disconnect() override { }
    ComPtr<ITSimpleFeatureEntry> database() override { return {}; }
    qint32 geometryType() override { return GEOMTYPE_POINT; }
    qint32 tableID() override { return 1; }
    bool isTextTable() override { return false; }
    QString sourceText1() override { return {}; }
    QString sourceText2() override { return name(); }

private:
    QString FDatabase;
};

// Is neither a table nor a database entry. The tests pass it as data of an unknown kind, as the
// models object and as an outside table.
class TOtherData : public TComObject, public IDispatch {};

// An application with a data tree (database "Census" with table "Towns") and a models object.
struct THandlerHost : TTestProjectHost {
    TDataTree_ Tree;
    // Stays null until a test sets it, which is why most expected call lists contain
    // "models(nil)".
    ComPtr<IUnknown> ModelsObject;
    // The tree holds this same table, so a test can pass Towns as a table the tree knows. Another
    // table of the same database, such as "Rivers", is unknown to it.
    ComPtr<TFakeTable> Towns{new TFakeTable(QStringLiteral("Census"), QStringLiteral("Towns"))};
    THandlerHost()
    {
        TDataItem_ *db = Tree.ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(new TFakeEntry(QStringLiteral("Census"))));
        db->AddChild(di_table, ComPtr<IUnknown>(static_cast<ITSimpleFeatureTable *>(Towns.get())));
    }
    IProjectDataTree *ProjectDataTree() override { return &Tree; }
    ComPtr<IUnknown> GetModels() override { return ModelsObject; }
};

// Replaces the maker of expression handlers for the length of a test: each handler created is a
// recording one, is counted in Created and stays reachable through LastCreated.
class ExpressionListTest : public ProjectTest {
protected:
    THandlerHost Host;
    int Created = 0;
    // Holds its own reference, so the calls can still be read when the code under test has let go
    // of the handler.
    ComPtr<TRecordingHandler> LastCreated;
    // Declared after Created and LastCreated because its function writes to both. Members are
    // destroyed in reverse order, so the maker is gone before the fields it uses.
    TComClassOverride Handlers{PROGID_FORMIXHANDLER, [this] {
                                   ++Created;
                                   LastCreated = ComPtr<TRecordingHandler>(new TRecordingHandler);
                                   return ComPtr<IUnknown>(static_cast<IFormixHandler *>(LastCreated.get()));
                               }};

    // Adds the items to what the list already holds. It returns nothing because ASSERT_TRUE needs
    // a void function, and a failure there leaves only this helper.
    static void Load(TExpressionList_ &List, const QString &Children)
    {
        QDomDocument doc;
        ASSERT_TRUE(bool(doc.setContent(QStringLiteral("<Expressions1>%1</Expressions1>").arg(Children))));
        EXPECT_EQ(List.LoadFromXML(doc.documentElement()), 1);
    }
    // The returned text includes the Expressions1 element itself. A caller that puts it inside
    // another element has to go down one level before loading it.
    static QString Saved(const TExpressionList_ &List, int *Result = nullptr)
    {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("Expressions1"));
        doc.appendChild(root);
        const int result = List.SaveToXML(root);
        if (Result)
            *Result = result;
        return CanonicalXml(doc);
    }
};

} // namespace

TEST_F(ExpressionListTest, IdsAreTheSmallestFreeAndDeletedOnesAreNotHandedOutAgain)
{
    TExpressionList_ list;
    EXPECT_EQ(list.NextFreeID(), 1);
    Load(list, QStringLiteral(R"(<Expression Name="a" ID="1"/><Expression Name="b" ID="2"/><Expression Name="d" ID="4"/>)"));
    // IDs 1, 2 and 4 are in use, so the gap at 3 is filled first. After that the next free one is
    // 5.
    EXPECT_EQ(list.NextFreeID(), 3);
    const int c = list.Add(QStringLiteral("c"), QStringLiteral("[X]"), QString());
    EXPECT_EQ(list.GetItem(c)->ID, 3);
    EXPECT_EQ(list.NextFreeID(), 5);

    list.Delete(c);
    EXPECT_EQ(list.IndexOfID(3), -1);
    EXPECT_EQ(list.NextFreeID(), 5); // 3 is retired

    TExpressionList_ copy;
    // Assign takes over the IDs and the retired ones too. Without them the copy would offer 3
    // again.
    copy.Assign(list);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.GetItem(2)->ID, 4);
    EXPECT_EQ(copy.NextFreeID(), 5);
    copy.Delete(0); // the editor deletes "a" in its copy
    // The copy brings back what was deleted in it: 1 and 3 are retired, 2 and 4 are in use, so 5
    // comes next. This is the way IDs take when a window edits a copy and hands it back.
    list.Assign(copy);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.NextFreeID(), 5);
    EXPECT_EQ(list.GetItem(list.Add(QString(), QStringLiteral("1"), QString()))->ID, 5);
}

TEST_F(ExpressionListTest, NextFreeIdAmongOddIds)
{
    // IDs read from a file may be zero, negative, far beyond the count or repeated; the smallest free one above 0.
    struct TCase {
        const char *Xml;
        qint32 Expected;
    } cases[] = {
        {R"(<Expression Name="a" ID="-5"/><Expression Name="b" ID="0"/><Expression Name="c" ID="1"/>)", 2},
        {R"(<Expression Name="a" ID="2000000000"/><Expression Name="b" ID="2"/>)", 1},
        {R"(<Expression Name="a" ID="1"/><Expression Name="b" ID="1"/><Expression Name="c" ID="2"/>)", 3},
        {R"(<Expression Name="a" ID="3"/><Expression Name="b" ID="2"/><Expression Name="c" ID="1"/>)", 4},
    };
    for (const TCase &c : cases) {
        TExpressionList_ list;
        Load(list, QString::fromLatin1(c.Xml));
        EXPECT_EQ(list.NextFreeID(), c.Expected) << c.Xml;
        // Retired IDs stay taken: deleting the last item's ID leaves the next free one above it.
        list.Delete(list.Count() - 1);
        // Checked by rule and not by number: at least 1, held by no item and not retired. In the
        // second case the answer is still 1 after the item with ID 2 is deleted.
        const qint32 next = list.NextFreeID();
        EXPECT_GE(next, 1) << c.Xml;
        EXPECT_EQ(list.IndexOfID(next), -1) << c.Xml;
        EXPECT_FALSE(list.RetiredIDs().contains(next)) << c.Xml;
    }
}

TEST_F(ExpressionListTest, IdsHandedOutThroughEveryWayTheListChanges)
{
    // Steps: L loads an item with ID Arg, A adds one and expects ID Arg, D deletes the item with ID Arg, X takes it
    // out of the list (its ID is free again), I inserts one with ID Arg at the front, C clears, S replaces the list
    // by a copy of itself, R saves and reloads the list into a new one (a reopened project: no retired IDs).
    struct TStep {
        char Op;
        qint32 Arg;
    };
    // In "removes" the IDs 1, 2 and 4 are retired by the end and 3 is in use, so the last item
    // gets 5. In "reloaded" the file holds 1, 3 and 4 but no trace of the deleted 2, so 2 is given
    // out again and then 5.
    struct TCase {
        const char *Name;
        std::vector<TStep> Steps;
    } cases[] = {
        {"gaps", {{'L', 1}, {'L', 2}, {'L', 4}, {'A', 3}, {'A', 5}, {'A', 6}}},
        {"removes", {{'A', 1}, {'A', 2}, {'A', 3}, {'D', 2}, {'A', 4}, {'D', 1}, {'D', 4}, {'A', 5}}},
        {"reloaded", {{'A', 1}, {'A', 2}, {'A', 3}, {'D', 2}, {'A', 4}, {'R', 0}, {'A', 2}, {'A', 5}}},
        {"loads between adds", {{'A', 1}, {'L', 3}, {'A', 2}, {'A', 4}, {'L', 5}, {'L', 6}, {'A', 7}}},
        {"taken out", {{'A', 1}, {'A', 2}, {'A', 3}, {'X', 2}, {'A', 2}, {'A', 4}}},
        {"cleared", {{'A', 1}, {'A', 2}, {'C', 0}, {'A', 3}, {'R', 0}, {'A', 1}}},
        {"copied", {{'A', 1}, {'A', 2}, {'A', 3}, {'D', 3}, {'S', 0}, {'A', 4}, {'D', 1}, {'S', 0}, {'A', 5}}},
        {"odd and repeated", {{'L', 1}, {'L', 1}, {'L', -5}, {'L', 0}, {'A', 2}, {'X', 1}, {'A', 3}, {'X', 1}, {'A', 1}}},
        {"inserted", {{'A', 1}, {'I', 2}, {'I', 4}, {'A', 3}, {'A', 5}}},
    };
    // Reports a missing ID but returns 0 for it, so that Delete and Extract are not called with
    // -1.
    const auto indexOf = [](const TExpressionList_ &List, qint32 ID) {
        const int index = List.IndexOfID(ID);
        EXPECT_GE(index, 0) << "no item " << ID;
        return std::max(index, 0);
    };
    for (const TCase &c : cases) {
        // Held by pointer because step R puts a new list in its place, one that knows nothing of
        // the IDs retired before.
        auto list = std::make_unique<TExpressionList_>();
        int step = 0;
        for (const TStep &s : c.Steps) {
            // The trace counts the steps from 0. The count is raised here, so the expressions
            // built below start with "[X] + 1" and differ from step to step.
            SCOPED_TRACE(QStringLiteral("%1, step %2").arg(QLatin1String(c.Name)).arg(step++).toStdString());
            auto item = std::make_unique<TExpressionItem_>();
            item->ID = s.Arg;
            item->Expression = QStringLiteral("[X] + %1").arg(step);
            switch (s.Op) {
            case 'L':
                // The item is added with the ID given in the XML, even if that is repeated, zero
                // or negative. Loading hands out no IDs of its own.
                Load(*list, QStringLiteral(R"(<Expression Expression="[X]" ID="%1"/>)").arg(s.Arg));
                break;
            case 'A':
                EXPECT_EQ(list->GetItem(list->Add(QString(), item->Expression, QString()))->ID, s.Arg);
                break;
            case 'D':
                // Delete retires the ID, while Extract in the next case frees it. Code that moves
                // items about must choose between the two with this in mind.
                list->Delete(indexOf(*list, s.Arg));
                break;
            case 'X':
                // In "odd and repeated" two items have ID 1. Taking out the first leaves 1 in use,
                // so the next item gets 3, and only after the second is taken out is 1 given
                // again.
                EXPECT_EQ(list->Extract(indexOf(*list, s.Arg))->ID, s.Arg);
                break;
            case 'I':
                list->Insert(0, std::move(item));
                // The list takes ownership of the item and keeps its ID. In "inserted" 1, 2 and 4
                // are then in use, so the items added next get 3 and 5.
                break;
            case 'C':
                // Clearing retires the IDs as deleting does: after 1 and 2 the next item gets 3.
                // Only a reload starts again at 1.
                list->Clear();
                break;
            case 'S': {
                TExpressionList_ copy;
                // Two assignments in a row must carry the retired IDs there and back. In "copied"
                // 3 is deleted before the first exchange, and the next item gets 4.
                copy.Assign(*list);
                list->Assign(copy);
                break;
            }
            case 'R': {
                QDomDocument doc;
                // Saved already contains an Expressions1 element, so the list is read from the
                // first child of the outer one.
                doc.setContent(QStringLiteral("<Expressions1>%1</Expressions1>").arg(Saved(*list)));
                list = std::make_unique<TExpressionList_>();
                EXPECT_EQ(list->LoadFromXML(doc.documentElement().firstChildElement()), 1);
                break;
            }
            }
        }
    }
}

TEST_F(ExpressionListTest, UniqueNames)
{
    // The number at the end is removed first, then the bare name is tried, then numbers from 2
    // upwards. For "B 9" the names "B" and "B 2" are both taken, the second by "b 2", so "B 3" is
    // the result.
    struct TCase {
        QStringList Names;
        const char *Base;
        const char *Unique;
    } cases[] = {
        {{"B", "B 2"}, "B", "B 3"},
        {{"B", "b 2"}, "B 9", "B 3"},        // the ending goes, names compare without regard to case
        {{"X"}, "B 7", "B"},
        {{}, "Roads", "Roads"},
        {{"Roads1"}, "Roads1", "Roads"},     // a trailing number goes even without a blank
        {{"Roads"}, "Roads", "Roads 2"},
    };
    for (const TCase &c : cases) {
        TExpressionList_ list;
        for (const QString &n : c.Names)
            list.Add(n, QString(), QString());
        EXPECT_EQ(list.MakeUniqueName(QString::fromUtf8(c.Base)), QString::fromUtf8(c.Unique)) << c.Base;
    }
}

TEST_F(ExpressionListTest, FindOrAddReferencesAndPlainTexts)
{
    TExpressionList_ list;
    list.Add(QStringLiteral("Area"), QStringLiteral("[A]*2"), QString());
    // A reference to an unknown name gives -1 and adds nothing, since there is no text from which
    // an item could be made.
    EXPECT_EQ(list.FindOrAddExpression(QStringLiteral(">x<")), -1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.FindOrAddExpression(QStringLiteral(">AREA<")), 0);
    // Plain text is compared with the expressions of all items, named ones included, and without
    // regard to case, so no second item appears for "[a]*2".
    EXPECT_EQ(list.FindOrAddExpression(QStringLiteral("[a]*2")), 0); // the named item's text
    // Text that no item has becomes an unnamed item at the end of the list, with the next free ID.
    const int plain = list.FindOrAddExpression(QStringLiteral("[Pop] > 10"));
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(list.FindOrAddExpression(QStringLiteral("[POP] > 10")), 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.GetItem(1)->Name.isEmpty());
    EXPECT_EQ(list.GetItem(1)->ID, 2);

    // The empty text adds an empty unnamed item, which packing removes.
    EXPECT_EQ(list.FindOrAddExpression(QString()), 2);
    // An item with only a description is not empty. Packing four items removes the one without
    // name, expression and description, and this one moves from index 3 to 2.
    list.Add(QString(), QString(), QStringLiteral("only a description"));
    list.Pack();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetItem(2)->Description, QStringLiteral("only a description"));
    // Searching for the empty name finds the first unnamed item, so code that must not accept an
    // empty name has to test for it separately.
    EXPECT_EQ(list.IndexOfName(QString()), 1);
    // ID 1 belongs to "Area" itself, so its own name is no clash. No item has ID 7, so nothing is
    // left out and "Area" is found at index 0.
    EXPECT_EQ(list.IndexOfNameExceptID(QStringLiteral("area"), 1), -1);
    EXPECT_EQ(list.IndexOfNameExceptID(QStringLiteral("area"), 7), 0);
}

TEST_F(ExpressionListTest, ReferenceSyntax)
{
    // A reference needs both marks, so "><" is one with an empty name and a single ">" is none.
    // Stripping also takes a lone mark off either end, as in ">abc", but leaves a text of one
    // character and marks inside the text alone.
    struct TCase {
        const char *Text;
        bool IsRef;
        const char *Stripped;
    } cases[] = {
        {"><", true, ""},       {">a<", true, "a"},   {">", false, ">"},  {"<", false, "<"},
        {">abc", false, "abc"}, {"abc<", false, "abc"}, {"", false, ""},  {"a>b<c", false, "a>b<c"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(IsExpressionRef(QString::fromUtf8(c.Text)), c.IsRef) << c.Text;
        EXPECT_EQ(StripExpressionRef(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Stripped)) << c.Text;
    }
}

// Renames are found by ID between a list's names before and after: unnamed, deleted and new items rename nothing,
// a name two items shared is left out (a reference to it meant either), and a stored name finds its new name
// without regard to case.
TEST_F(ExpressionListTest, RenamesFoundByIdBetweenTwoStatesOfTheList)
{
    TExpressionList_ list;
    list.Add(QStringLiteral("Area"), QStringLiteral("AREA"), QString());   // 1: renamed
    list.Add(QStringLiteral("Len"), QStringLiteral("LEN"), QString());     // 2: kept
    list.Add(QStringLiteral("Twice"), QStringLiteral("A"), QString());     // 3: its name shared
    list.Add(QStringLiteral("twice"), QStringLiteral("B"), QString());     // 4: renamed, but shared
    list.Add(QString(), QStringLiteral("C"), QString());                   // 5: unnamed, named now
    list.Add(QStringLiteral("Gone"), QStringLiteral("D"), QString());      // 6: deleted
    // The names have to be copied before the list changes, because the comparison later has only
    // this copy to tell what they were.
    const QHash<qint32, QString> before = ExpressionNamesByID(list);
    list.GetItem(0)->Name = QStringLiteral("Surface");
    list.GetItem(3)->Name = QStringLiteral("Other");
    list.GetItem(4)->Name = QStringLiteral("Named");
    list.Delete(5);
    // Gets ID 7 because 6 is retired. If 6 were given out again, the new item would look like
    // "Gone" renamed to "Gone 2".
    list.Add(QStringLiteral("Gone 2"), QStringLiteral("E"), QString());
    const TExpressionRenames renames = ExpressionRenames(before, list);
    // "twice" with ID 4 became "Other", but ID 3 had the same name apart from case, so it is left
    // out. Only "Area" remains.
    EXPECT_EQ(renames, TExpressionRenames({{QStringLiteral("Area"), QStringLiteral("Surface")}}));

    const struct {
        const char *Stored;
        bool Renamed;
        const char *Shown;
    } cases[] = {{"Area", true, "Surface"}, {"AREA", true, "Surface"}, {"Len", false, "Len"},
                 {"twice", false, "twice"}, {"", false, ""}};
    for (const auto &c : cases) {
        QString name = QString::fromUtf8(c.Stored);
        // The name is replaced in place when a rename is found, and is left as it was when the
        // result is false.
        EXPECT_EQ(RenamedExpression(renames, name), c.Renamed) << c.Stored;
        EXPECT_EQ(name, QString::fromUtf8(c.Shown)) << c.Stored;
    }
}

TEST_F(ExpressionListTest, SectionReadsMalformedItemsAndSurvivesItsRoundTrip)
{
    TExpressionList_ list;
    Load(list, QStringLiteral(R"(
        <Expression Name="Area" Expression="[A]*2" ID="7" Description="twice"/>
        <Expression Expression="[B]"/>
        <Expression Name="x" ID="abc"/>
        <expression Name="lower" ID="9"/>
        <Expression Name="dup" ID="7"/>
        <Other/>)"));
    // The element "expression" in lower case and the element Other are skipped. The item that
    // repeats ID 7 is kept.
    ASSERT_EQ(list.Count(), 4);
    // A missing ID is read as 0, and so is one that is not a number. Such items stay in the list.
    EXPECT_EQ(list.GetItem(1)->ID, 0);
    EXPECT_EQ(list.GetItem(2)->ID, 0);
    // With a repeated ID the first item in the list is the one found, here "Area" and not "dup".
    EXPECT_EQ(list.IndexOfID(7), 0);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("lower")), -1);

    int result = 0;
    // Name, Expression and ID are written even when they are empty or 0, whereas an empty
    // description is left out.
    const QString saved = Saved(list, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(saved, CanonicalXml(QStringLiteral(
                         R"(<Expressions1><Expression Name="Area" Expression="[A]*2" ID="7" Description="twice"/>)"
                         R"(<Expression Name="" Expression="[B]" ID="0"/><Expression Name="x" Expression="" ID="0"/>)"
                         R"(<Expression Name="dup" Expression="" ID="7"/></Expressions1>)")));
    TExpressionList_ back;
    QDomDocument doc;
    doc.setContent(saved);
    back.LoadFromXML(doc.documentElement());
    // The second save equals the first, so the missing, zero and repeated IDs are kept as they
    // were read and not put in order on the way.
    EXPECT_EQ(Saved(back), saved);

    // Reading appends; an unusable parent makes the writer report failure.
    Load(list, QStringLiteral(R"(<Expression Name="more" ID="1"/>)"));
    EXPECT_EQ(list.Count(), 5);
    // A null element cannot take children, so the writer returns 0 where success gives 1.
    QDomElement none;
    EXPECT_EQ(list.SaveToXML(none), 0);
}

// A project file's save writes the lists through the light writer: the file's bytes are those of the DOM's
// writer, for texts that need escaping, other scripts, empty descriptions and an empty list alike.
TEST_F(ExpressionListTest, TheLightWriterGivesTheDomWritersBytes)
{
    TExpressionList_ list;
    list.Add(QStringLiteral("quote\"amp&lt<gt>"), QStringLiteral("[A] > 2 & [B] < 'x'\n\t\"y\""),
             QStringLiteral("line\r\nbreak"));
    list.Add(QStringLiteral("Plocha ž Ω 漢字 🙂"), QStringLiteral("[Výměra]*2"), QString());
    list.Add(QString(), QString(), QStringLiteral("  blanks  "));
    const TExpressionList_ empty;
    // Builds the same document both ways, so any difference in the bytes comes from the way the
    // two lists were written.
    const auto bytes = [&](bool Light) {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("Project"));
        doc.appendChild(root);
        // The light writer's output is kept here until the document is turned into bytes, so it
        // must live until XMLDocumentBytes has returned. Without the light writer it stays empty.
        TXmlSplices splices(1);
        // The cast gives both pairs the same type, which the list in braces needs: &list is a
        // pointer to a changeable list and &empty a pointer to a constant one.
        for (const auto &[name, source] : {std::pair{QStringLiteral("Expressions1"), static_cast<const TExpressionList_ *>(&list)},
                                           std::pair{QStringLiteral("Expressions2"), &empty}}) {
            const TXmlOut element = Light ? splices.Add(root, name)
                                          : TXmlOut(root.appendChild(doc.createElement(name)));
            EXPECT_EQ(source->SaveToXML(element), 1) << name.toStdString();
        }
        return XMLDocumentBytes(doc, 1, &splices);
    };
    const QByteArray dom = bytes(false);
    EXPECT_EQ(bytes(true).toStdString(), dom.toStdString());
    TExpressionList_ back;
    QDomDocument doc;
    // Equal bytes could still be wrong in the same way, so they are read back as well. XML readers
    // turn raw tabs and line breaks in attributes into blanks, so these texts return unchanged
    // only if such characters were escaped.
    ASSERT_TRUE(bool(doc.setContent(dom)));
    back.LoadFromXML(doc.documentElement().firstChildElement(QStringLiteral("Expressions1")));
    ASSERT_EQ(back.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.GetItem(i)->Name, list.GetItem(i)->Name) << i;
        EXPECT_EQ(back.GetItem(i)->Expression, list.GetItem(i)->Expression) << i;
        EXPECT_EQ(back.GetItem(i)->Description, list.GetItem(i)->Description) << i;
    }
}

TEST_F(ExpressionListTest, ReferenceOfAHandler)
{
    TExpressionList_ list;
    // Loaded from XML because Add would never give an item the ID 0, which the case with the empty
    // tag needs.
    Load(list, QStringLiteral(R"(<Expression Name="Area" Expression="[A]*2" ID="3"/><Expression Expression="[B]" ID="0"/>)"));
    ComPtr<TRecordingHandler> handler(new TRecordingHandler);
    handler->Text = QStringLiteral("handler text");
    // A named item gives its reference in both functions. For an unnamed one the first gives the
    // handler's text and the second the item's expression, "[B]". With an unknown ID such as 99
    // both fall back on the handler's text.
    struct TCase {
        OleVariant Tag;
        const char *Ref;
        const char *RefOrText;
    } cases[] = {
        {OleVariant(qint32(3)), ">Area<", ">Area<"},
        {OleVariant(QStringLiteral("3")), ">Area<", ">Area<"},
        {OleVariant(), "handler text", "[B]"}, // empty tag = 0: the unnamed item of the file
        {OleVariant(qint32(99)), "handler text", "handler text"},
    };
    for (const TCase &c : cases) {
        handler->Tag = c.Tag;
        EXPECT_EQ(GetHandlerExpressionRef(list, handler.get()), QString::fromUtf8(c.Ref)) << c.Ref;
        EXPECT_EQ(GetHandlerExpressionRefOrText(&list, handler.get()), QString::fromUtf8(c.RefOrText)) << c.Ref;
    }
    EXPECT_EQ(GetHandlerExpressionRef(list, nullptr), QString());
    // Without a list the result is empty even though the handler has a text.
    EXPECT_EQ(GetHandlerExpressionRefOrText(nullptr, handler.get()), QString());
    handler->Tag = OleVariant(QStringLiteral("not a number"));
    // A tag that cannot be read as a number raises an exception, so callers have to expect one
    // when the tag comes from elsewhere.
    EXPECT_ANY_THROW(GetHandlerExpressionRef(list, handler.get()));
}

TEST_F(ExpressionListTest, PreparingAHandlerForDataCreatesItOnceAndAimsIt)
{
    ComPtr<IFormixHandler> handler;
    ComPtr<IUnknown> towns(static_cast<ITSimpleFeatureTable *>(Host.Towns.get()));
    ASSERT_EQ(PrepareFormixHandlerForEntry(&Host, towns, QStringLiteral("[A]"), handler), S_OK);
    ASSERT_EQ(Created, 1);
    // The context is set only when the handler is created, and before everything else. Expression,
    // models and table follow each time in this order.
    EXPECT_EQ(LastCreated->Calls, QStringList({"context(<object>)", "expression([A])", "models(nil)", "table(Towns)"}));

    // No data and a database both clear the table, so the handler does not keep the former one.
    // Data of an unknown kind ends after the models step.
    struct TCase {
        ComPtr<IUnknown> Data;
        const char *Table; // the last call
    } cases[] = {
        {ComPtr<IUnknown>(), "table(nil)"},
        {ComPtr<IUnknown>(static_cast<ITSimpleFeatureEntry *>(new TFakeEntry(QStringLiteral("db")))), "table(nil)"},
        {ComPtr<IUnknown>(new TOtherData), "models(nil)"}, // the table is left as it was
    };
    for (const TCase &c : cases) {
        LastCreated->Calls.clear();
        EXPECT_EQ(TryPrepareFormixHandlerForEntry(&Host, c.Data, QStringLiteral("[B]"), handler), S_OK);
        EXPECT_EQ(LastCreated->Calls.last(), QString::fromUtf8(c.Table));
    }
    EXPECT_EQ(Created, 1);

    // Through the data tree: a table the tree holds, one it does not.
    Host.ModelsObject = ComPtr<IUnknown>(new TOtherData);
    LastCreated->Calls.clear();
    EXPECT_EQ(PrepareFormixHandlerForTable(&Host, Host.Towns, QStringLiteral("[C]"), handler), S_OK);
    // The handler exists already, so no context is set again, but the models object is fetched
    // anew and the one set just above arrives.
    EXPECT_EQ(LastCreated->Calls, QStringList({"expression([C])", "models(<object>)", "table(Towns)"}));
    ComPtr<IFormixHandler> unused;
    ComPtr<ITSimpleFeatureTable> stranger(new TFakeTable(QStringLiteral("Census"), QStringLiteral("Rivers")));
    // The tree is searched before a handler is made, so none is created for an unknown table. The
    // result 1 passes SUCCEEDED, so callers must compare with S_OK to know that the handler is
    // ready.
    EXPECT_EQ(PrepareFormixHandlerForTable(&Host, stranger, QStringLiteral("[C]"), unused), 1);
    EXPECT_FALSE(unused);
    EXPECT_EQ(Created, 1);
    // The variable is still empty, so a second handler is created here, and LastCreated in the
    // check below is that new one.
    EXPECT_EQ(PrepareFormixHandlerForDataItem(&Host, Host.Tree.FindTable(QStringLiteral("CENSUS.towns")),
                                              QStringLiteral("[D]"), unused),
              S_OK);
    EXPECT_EQ(LastCreated->Calls.last(), QStringLiteral("table(Towns)"));
}

TEST_F(ExpressionListTest, PreparingAHandlerForOutsideTablesAndModels)
{
    ComPtr<IFormixHandler> handler;
    ASSERT_EQ(PrepareFormixHandlerForExtTable(&Host, ComPtr<IUnknown>(new TOtherData), QStringLiteral("[A]"), handler), S_OK);
    // An outside table replaces the last two steps: neither the models nor a table of the tree is
    // set.
    EXPECT_EQ(LastCreated->Calls, QStringList({"context(<object>)", "expression([A])", "externalTable(<object>)"}));
    LastCreated->Calls.clear();
    ASSERT_EQ(PrepareFormixHandlerForModel(&Host, QStringLiteral("Parcels"), 4, handler, QStringLiteral("[B]")), S_OK);
    // The same handler now turns to a model without a new context. The models object has to come
    // before the name and the node.
    EXPECT_EQ(LastCreated->Calls, QStringList({"expression([B])", "models(nil)", "modelName(Parcels)", "modelNode(4)"}));
}

TEST_F(ExpressionListTest, AHandlerThatFailsLeavesItNotReady)
{
    // Each case uses another function and fails at another step, so the result must not depend on
    // where the preparation stopped.
    ComPtr<IFormixHandler> handler;
    struct TCase {
        const char *FailOn;
        std::function<HRESULT(ComPtr<IFormixHandler> &)> Prepare;
    } cases[] = {
        {"table", [this](auto &h) { return PrepareFormixHandlerForEntry(&Host, nullptr, QStringLiteral("x"), h); }},
        {"expression", [this](auto &h) { return PrepareFormixHandlerForExtTable(&Host, nullptr, QStringLiteral("x"), h); }},
        {"modelNode", [this](auto &h) { return PrepareFormixHandlerForModel(&Host, QString(), 1, h, QStringLiteral("x")); }},
        {"models", [this](auto &h) { return PrepareFormixHandlerForTable(&Host, Host.Towns, QStringLiteral("x"), h); }},
    };
    for (const TCase &c : cases) {
        ComPtr<TRecordingHandler> failing(new TRecordingHandler);
        failing->FailOn.insert(QString::fromUtf8(c.FailOn));
        handler = ComPtr<IFormixHandler>(static_cast<IFormixHandler *>(failing.get()));
        // The handler itself returns E_FAIL, but the caller gets 0x8000FFFF, which is
        // E_UNEXPECTED, whichever step failed.
        EXPECT_EQ(c.Prepare(handler), HRESULT(0x8000FFFF)) << c.FailOn;
        // A failed handler stays in the caller's variable, so whether it is ready can be told only
        // from the result and not from the pointer.
        EXPECT_EQ(handler.get(), static_cast<IFormixHandler *>(failing.get()));
    }
    // Each case passed in a handler, and a failure does not lead to a new one being created.
    EXPECT_EQ(Created, 0);

    // A handler that cannot be created, or fails on its context, stays where it was made.
    handler = nullptr;
    {
        // With an empty function as the maker no handler can be created inside this block, so the
        // variable must stay empty.
        TComClassOverride none(PROGID_FORMIXHANDLER, {});
        EXPECT_EQ(PrepareFormixHandlerForEntry(&Host, nullptr, QStringLiteral("x"), handler), E_UNEXPECTED);
        EXPECT_FALSE(handler);
    }
    // No table at all is an error, unlike a table the tree does not hold, for which the result is
    // 1.
    EXPECT_EQ(PrepareFormixHandlerForTable(&Host, nullptr, QStringLiteral("x"), handler), E_UNEXPECTED);
}
