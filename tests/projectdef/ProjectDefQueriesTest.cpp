// The questions of outside data servers: the definition's queries over a data tree that knows databases and tables
// by cache ID.
#include "ProjectDefTestSupport.h"

#include "outside/uComFactory.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// Checks what a definition answers when a data server asks about databases and tables known only
// by cache ID. The fixture binds one definition to a fake application that turns IDs into paths
// and names, and the definition then matches those against its own items. Outputs are often
// preloaded with markers such as -1, so a test can tell a written result from one left alone.
// Tests change the shared definition as they go, so the order of steps inside a test matters,
// while each test starts from a fresh SetUp. Two helpers unpack returned arrays and check their
// element type on the way.
class ProjectDefQueriesTest : public testing::Test {
protected:
    TProjectDefFakeApplication App;
    TProjectDef_ Def;
    TDatabaseDef_ *Mdb = nullptr;

    // a.mdb (cache ID 1): point tables P1 (kind 1), P4 (kind 4), the text table T and the line table L with
    // columns; free tables F1 (points), FT (texts) and FA (areas). b.gpkg (ID 2) has no definition.
    void SetUp() override
    {
        // The queries need this binding: a definition without an application answers E_UNEXPECTED
        // to most of them.
        Def.SetApplication(&App);
        // The paths carry folders but the definition below holds only the file name a.mdb, so
        // every lookup by ID 1 depends on matching by file name.
        App.Databases = {{1, QStringLiteral("/d/a.mdb")}, {2, QStringLiteral("C:\\d\\b.gpkg")}};
        Mdb = Def.AddDatabase(QStringLiteral("a.mdb"));
        Mdb->AddTable(1, false, OleVariant::FromString("P1"))->Description = QStringLiteral("Points");
        Mdb->AddTable(4, false, OleVariant::FromString("P4"));
        Mdb->AddTable(1, true, OleVariant::FromString("T"));
        TTableDef_ *lines = Mdb->AddTable(2, false, OleVariant::FromString("L"));
        // Closes the table to columns it does not define, which the structure query reports as
        // restricted = 1 and GetTableDef as undefined = 0.
        lines->UndefinedItems = false;
        AddRestrictedColumns(*lines);
        // Price lands at index 4, after the four columns of AddRestrictedColumns, and has no
        // restriction of its own.
        lines->Append(MakeColumn(QStringLiteral("Price"), 131, 10, 2));
        Def.AddFreeTable(1, false, OleVariant::FromString("F1"));
        Def.AddFreeTable(1, true, OleVariant::FromString("FT"));
        Def.AddFreeTable(3, false, OleVariant::FromString("FA"));
        // Table 100 leads to the line table L. Table 101 resolves to a database and a name that
        // the definition does not describe, which differs from an ID the application does not know
        // at all.
        App.Tables = {{100, {QStringLiteral("/d/a.mdb"), QStringLiteral("L")}},
                      {101, {QStringLiteral("/d/b.gpkg"), QStringLiteral("nothing")}}};
    }
    // Index 3 follows from the order in SetUp: P1, P4, T, L. Adding a table before L there would
    // shift it.
    TTableDef_ *Lines() const { return Mdb->GetTable(3); }
};

QStringList Texts(const OleVariant &V)
{
    // An empty result must still be a string array starting at 0, not an empty variant, so callers
    // can read it without a special case.
    EXPECT_EQ(V.VType(), varArray | varOleStr);
    EXPECT_EQ(V.LowBound(), 0);
    return V.ToStringList();
}

// Reads signed and unsigned arrays into one list type, while the expected element type is checked
// apart from the values.
QList<qint32> Numbers(const OleVariant &V, quint16 ElementType)
{
    EXPECT_EQ(V.VType(), varArray | ElementType);
    QList<qint32> list;
    // HighBound is the last valid index, hence the inclusive comparison; an array with HighBound
    // below LowBound gives an empty list.
    for (qint32 i = V.LowBound(); i <= V.HighBound(); ++i)
        list << qint32(V.GetElement(i).AsLongWord());
    return list;
}

} // namespace

// Tables of the database come first and the free tables follow. Names and descriptions are
// parallel arrays, so a table without a description holds an empty text at its place.
TEST_F(ProjectDefQueriesTest, TablesOfADatabase)
{
    OleVariant names, descriptions;
    qint32 restricted = -1;
    EXPECT_EQ(Def.GetTables(0, 1, 1, names, descriptions, restricted), 0);
    EXPECT_EQ(Texts(names), QStringList({"P1", "F1"})) << "kind 1 leaves out kind 4";
    EXPECT_EQ(Texts(descriptions), QStringList({"Points", ""}));
    EXPECT_EQ(restricted, 0);
    // Kind 17 asks for the text tables, although T and FT were added with geometry 1 and the text
    // flag.
    EXPECT_EQ(Def.GetTables(0, 1, 17, names, descriptions, restricted), 0);
    EXPECT_EQ(Texts(names), QStringList({"T", "FT"}));
    EXPECT_EQ(Def.GetTables(0, 2, 17, names, descriptions, restricted), 0);
    EXPECT_EQ(Texts(names), QStringList({"FT"})) << "no definition: the free tables only";
    EXPECT_EQ(Def.GetTables(0, 2, 5, names, descriptions, restricted), 0);
    EXPECT_EQ(Texts(names), QStringList());

    // From here the database refuses undefined tables. The free table F1 drops out of the list and
    // restricted turns to 1.
    Mdb->UndefinedItems = false;
    EXPECT_EQ(Def.GetTables(0, 1, 1, names, descriptions, restricted), 0);
    EXPECT_EQ(Texts(names), QStringList({"P1"}));
    EXPECT_EQ(restricted, 1);
    // The application does not know ID 9. The result is 1, and restricted is reset to 0 instead of
    // keeping the 1 of the previous call.
    EXPECT_EQ(Def.GetTables(0, 9, 1, names, descriptions, restricted), 1);
    EXPECT_EQ(restricted, 0);

    qint32 mask = -1;
    // The mask adds 1 for points, 2 for lines and 4 for areas. P1 and L give 1 + 2 = 3, and the
    // free area table FA brings it to 7 once undefined tables are allowed.
    EXPECT_EQ(Def.GetTablesCreateInfo(0, 1, mask), 0);
    EXPECT_EQ(mask, 3) << "the database refuses undefined tables: its own kinds only";
    Mdb->UndefinedItems = true;
    EXPECT_EQ(Def.GetTablesCreateInfo(0, 1, mask), 0);
    EXPECT_EQ(mask, 7);
    // With 1 as the first argument the call still succeeds but gives an empty mask, so success
    // alone does not mean that some kind is allowed.
    EXPECT_EQ(Def.GetTablesCreateInfo(1, 1, mask), 0);
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(Def.GetTablesCreateInfo(0, 9, mask), 1);

    // A line table and a free area table.
    TProjectDef_ small;
    small.SetApplication(&App);
    // The mask *.mdb matches /d/a.mdb. Kind 5 counts as a line (2) and kind 3 as an area (4),
    // which makes 6.
    small.AddDatabase(QStringLiteral("*.mdb"))->AddTable(5, false, OleVariant::FromString("Roads"));
    small.AddFreeTable(3, false, OleVariant::FromString("Parcels"));
    EXPECT_EQ(small.GetTablesCreateInfo(0, 1, mask), 0);
    EXPECT_EQ(mask, 6);

    // Without an application no cache ID can be resolved, and that is E_UNEXPECTED rather than the
    // 1 given for an unknown database.
    TProjectDef_ unbound;
    EXPECT_EQ(unbound.GetTables(0, 1, 1, names, descriptions, restricted), E_UNEXPECTED);
    EXPECT_EQ(unbound.GetTablesCreateInfo(0, 1, mask), E_UNEXPECTED);
}

TEST_F(ProjectDefQueriesTest, TableStructure)
{
    OleVariant names = OleVariant::FromI4(-1), types, sizes, kinds;
    qint32 restricted = -1;
    // The lower-case name finds table L, so table names are compared ignoring case.
    EXPECT_EQ(Def.GetTableStructureEx(0, 1, QStringLiteral("l"), names, types, sizes, kinds, restricted), 0);
    EXPECT_EQ(restricted, 1);
    EXPECT_EQ(Texts(names), QStringList({"ID", "Kind", "Width", "Note", "Price"}));
    EXPECT_EQ(Numbers(types, varInteger), QList<qint32>({3, 129, 131, 130, 131}));
    // A NUMERIC column packs its decimal places into the high word: Width is 5 + 2 * 65536 =
    // 131077 and Price is 10 + 2 * 65536 = 131082. The other types give the precision alone.
    EXPECT_EQ(Numbers(sizes, varInteger), QList<qint32>({4, 10, 5 + 2 * 65536, 50, 131082}));
    // Restriction kinds are 1 for none, 2 for intervals, 3 for a list of values and 4 for an
    // expression.
    EXPECT_EQ(Numbers(kinds, varInteger), QList<qint32>({1, 3, 2, 4, 1}));

    OleVariant untouched = OleVariant::FromI4(-1);
    OleVariant t2 = untouched, s2 = untouched;
    EXPECT_EQ(Def.GetTableStructure(0, 1, QStringLiteral("P1"), untouched, t2, s2, restricted), 0);
    EXPECT_EQ(untouched, OleVariant::FromI4(-1)) << "no columns: the arrays stay";
    EXPECT_EQ(restricted, 0);
    // A table that the definition does not know is no error: the result is 0 and the arrays stay
    // as they were. An unknown database, as with ID 7 below, gives 1.
    EXPECT_EQ(Def.GetTableStructure(0, 1, QStringLiteral("missing"), untouched, t2, s2, restricted), 0);
    EXPECT_EQ(untouched, OleVariant::FromI4(-1));
    EXPECT_EQ(Def.GetTableStructure(0, 7, QStringLiteral("L"), untouched, t2, s2, restricted), 1);

    // The column arrays the program creates tables from: unsigned, decimal places only for NUMERIC.
    ASSERT_TRUE(Lines()->GetColumnArrays(names, types, sizes));
    EXPECT_EQ(Numbers(types, varLongWord), QList<qint32>({3, 129, 131, 130, 131}));
    EXPECT_EQ(Numbers(sizes, varLongWord), QList<qint32>({4, 10, 5 + 2 * 65536, 50, 131082}));
    // Table 0 is P1, which has no columns, so the method returns false and does not touch its
    // outputs.
    EXPECT_FALSE(Mdb->GetTable(0)->GetColumnArrays(untouched, t2, s2));
    EXPECT_EQ(untouched, OleVariant::FromI4(-1));
}

TEST_F(ProjectDefQueriesTest, ValueChecksAndColumnRestrictions)
{
    qint32 kind = -1;
    // The result is 0 for an accepted value and 1 for a refused one, and the last argument
    // receives the restriction kind. The column name is matched ignoring case.
    EXPECT_EQ(Def.IsValidValue(0, 100, QStringLiteral("kind"), OleVariant::FromString("road"), kind), 0);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(Def.IsValidValue(1, 100, QStringLiteral("Kind"), OleVariant::FromString("lane"), kind), 1);
    EXPECT_EQ(App.Messages, QStringList{"|msBadValueInDB|"});
    EXPECT_EQ(Def.IsValidValue(0, 100, QStringLiteral("Kind"), OleVariant::FromString("lane"), kind), 1);
    EXPECT_EQ(App.Messages.size(), 1) << "reported only with flags bit 0";
    // Bit 1 converts a text to the column's type first.
    EXPECT_EQ(Def.IsValidValue(2, 100, QStringLiteral("Width"), OleVariant::FromString("12"), kind), 0);
    EXPECT_EQ(Def.IsValidValue(2, 100, QStringLiteral("Width"), OleVariant::FromString("13"), kind), 1);
    EXPECT_EQ(Def.IsValidValue(2, 100, QStringLiteral("Width"), OleVariant::FromString("x"), kind), 1);
    EXPECT_EQ(kind, 2);
    // An expression restriction lets the value pass here and is recognisable only by kind 4.
    EXPECT_EQ(Def.IsValidValue(3, 100, QStringLiteral("Note"), OleVariant::FromI4(1), kind), 0);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(Def.IsValidValue(1, 100, QStringLiteral("ID"), OleVariant::FromI4(1), kind), 0);
    EXPECT_EQ(kind, 1);
    // A column that is not defined accepts the value and gives kind 0, which keeps it apart from a
    // defined column without restriction, kind 1.
    EXPECT_EQ(Def.IsValidValue(1, 100, QStringLiteral("Missing"), OleVariant::FromI4(1), kind), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(Def.IsValidValue(1, 101, QStringLiteral("Kind"), OleVariant::FromI4(1), kind), 0) << "no definition";
    // Table 555 is unknown to the application, so this is a failed lookup, unlike table 101, which
    // resolves but has no definition.
    EXPECT_EQ(Def.IsValidValue(1, 555, QStringLiteral("Kind"), OleVariant::FromI4(1), kind), E_UNEXPECTED);
    EXPECT_EQ(TProjectDef_().IsValidValue(1, 100, QStringLiteral("Kind"), OleVariant::FromI4(1), kind), E_UNEXPECTED);

    qint32 type = -1;
    OleVariant values = OleVariant::FromI4(9);
    // Flag value 2 asks for the list of allowed values. Without it the type is still given but the
    // values come back empty.
    EXPECT_EQ(Def.GetColumnRes(2, 100, QStringLiteral("Kind"), type, values), 0);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(Texts(values), QStringList({"road", "path"}));
    EXPECT_EQ(Def.GetColumnRes(0, 100, QStringLiteral("Kind"), type, values), 0);
    EXPECT_EQ(type, 3);
    EXPECT_TRUE(values.IsEmpty());
    // The expression text is returned even with flags 0.
    EXPECT_EQ(Def.GetColumnRes(0, 100, QStringLiteral("Note"), type, values), 0);
    EXPECT_EQ(values, OleVariant::FromString("[Kind] = 'road'"));
    // The marker is set anew because the expression text of the previous call is still in the
    // variable.
    values = OleVariant::FromI4(9);
    EXPECT_EQ(Def.GetColumnRes(2, 100, QStringLiteral("Width"), type, values), 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(values, OleVariant::FromI4(9)) << "intervals leave the values untouched";
    EXPECT_EQ(Def.GetColumnRes(2, 100, QStringLiteral("None"), type, values), 0);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(Def.GetColumnRes(2, 555, QStringLiteral("Kind"), type, values), E_UNEXPECTED);
}

TEST_F(ProjectDefQueriesTest, ReadingTableAndDatabaseDefinitions)
{
    // A line table numbered 12 also answers to the name L0012, which the lookups by name below
    // rely on.
    TTableDef_ *numbered = Mdb->AddTable(2, false, OleVariant::FromI4(12));
    numbered->Color = 0x112233;
    numbered->ViewColorByDef = 1;
    numbered->UseColor = false;
    // The folder /x differs from /d on purpose: the table is still found, because the database is
    // matched by its file name.
    App.Tables.insert(200, {QStringLiteral("/x/a.mdb"), QStringLiteral("L0012")});

    qint32 use = -1, view = -1, colour = -1;
    // By table number within the database (flags bit 1 clear), by cache table ID (bit 1 set), by name.
    EXPECT_EQ(Def.GetTableColorInfo(0, OleVariant::FromI4(1), OleVariant::FromI4(12), use, view, colour), 0);
    EXPECT_EQ(std::tuple(use, view, colour), std::tuple(0, 1, 0x112233));
    // Resetting the marker proves that the next call fills the colour itself and does not just
    // leave the value from the call before.
    colour = -1;
    EXPECT_EQ(Def.GetTableColorInfo(2, OleVariant(), OleVariant::FromI4(200), use, view, colour), 0);
    EXPECT_EQ(colour, 0x112233);
    EXPECT_EQ(Def.GetTableColorInfo(0, OleVariant::FromString("a.mdb"), OleVariant::FromString("l0012"), use, view,
                                    colour),
              0);
    EXPECT_EQ(Def.GetTableColorInfo(0, OleVariant::FromI4(1), OleVariant::FromString("l0012"), use, view, colour), 0);
    colour = -1;
    // A table is identified by an integer or a text. The double 12 is refused although a table
    // with number 12 exists.
    for (const OleVariant &table : {OleVariant::FromDouble(12), OleVariant(), OleVariant::FromBool(true)})
        EXPECT_EQ(Def.GetTableColorInfo(0, OleVariant::FromI4(1), table, use, view, colour), 1);
    EXPECT_EQ(Def.GetTableColorInfo(2, OleVariant(), OleVariant::FromI4(999), use, view, colour), 1);
    EXPECT_EQ(colour, -1) << "not found: the outputs stay";

    QString description, library;
    qint32 symbol = -1, undefined = -1, useSymbol = -1, viewSymbol = -1;
    EXPECT_EQ(Def.GetTableDef(0, OleVariant::FromString("a.mdb"), OleVariant::FromString("L"), description, use,
                              colour, view, useSymbol, symbol, library, viewSymbol, undefined),
              0);
    // L has no symbol library set, so the name of the standard library is given. The text table T
    // below has a style file as its default instead.
    EXPECT_EQ(library, "STDLIB");
    EXPECT_EQ(undefined, 0);
    EXPECT_EQ(Def.GetTableSymbolInfo(0, OleVariant::FromString("a.mdb"), OleVariant::FromString("T"), useSymbol,
                                     viewSymbol, symbol, library),
              0);
    EXPECT_EQ(viewSymbol, 1);
    EXPECT_TRUE(library.endsWith("STANDARD.TTS"));

    EXPECT_EQ(Def.GetDatabaseDef(0, OleVariant::FromI4(1), description, undefined), 0);
    EXPECT_EQ(undefined, 1);
    // The application knows ID 2, but no definition matches b.gpkg, and that is answered with 1.
    // The double below is refused as an identifier even though ID 1 exists.
    EXPECT_EQ(Def.GetDatabaseDef(0, OleVariant::FromI4(2), description, undefined), 1);
    EXPECT_EQ(Def.GetDatabaseDef(0, OleVariant::FromDouble(1), description, undefined), 1);
}

TEST_F(ProjectDefQueriesTest, SettersCreateAndMarkTheProject)
{
    // Flag bit 0 permits creation. Without it a setter for an unknown table returns 1 and leaves
    // both the definition and the modification count alone.
    HRESULT rc = Def.SetTableColorInfo(0, 5, OleVariant::FromString("roads.mdb"), OleVariant::FromString("Roads"),
                                       1, 1, 255);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(Def.Count(), 4) << "nothing made";
    EXPECT_EQ(App.Modified, 0);

    // One call creates the database and the table in it but marks the project once. The kind
    // passed is 5 while the table gets Geometry 2, so the setter's kind numbers are not the
    // Geometry values.
    rc = Def.SetTableColorInfo(1, 5, OleVariant::FromString("roads.mdb"), OleVariant::FromString("Roads"), 2, 1, 255);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(Def.Count(), 5);
    const TDatabaseDef_ *roads = Def.AsDatabaseDef(4);
    ASSERT_NE(roads, nullptr);
    EXPECT_EQ(roads->Name, "roads.mdb");
    ASSERT_EQ(roads->Count(), 1);
    const TTableDef_ *table = roads->GetTable(0);
    EXPECT_EQ(table->Geometry, 2);
    EXPECT_EQ(table->Name, OleVariant::FromString("Roads"));
    EXPECT_FALSE(table->NameIsNumber);
    EXPECT_FALSE(table->UseColor) << "only 1 means use";
    EXPECT_EQ(table->Color, 255);
    EXPECT_EQ(App.Modified, 1);
    // The same values again change nothing.
    EXPECT_EQ(Def.SetTableColorInfo(1, 5, OleVariant::FromString("roads.mdb"), OleVariant::FromString("Roads"), 2, 1,
                                    255),
              0);
    EXPECT_EQ(App.Modified, 1);

    // A numbered table in no database, an empty library stored as "STDLIB".
    EXPECT_EQ(Def.SetTableDef(1, 6, OleVariant(), OleVariant::FromI4(7), QStringLiteral("Areas"), 1, 3, 1, 1, 4,
                              QString(), 0, 0),
              0);
    // A new table without a database is appended at the end of the definition, hence the last
    // index. Its number is padded to four digits in the name, 7 giving P0007.
    const TTableDef_ *areas = Def.AsTableDef(Def.Count() - 1);
    ASSERT_NE(areas, nullptr);
    EXPECT_EQ(areas->GetName(), "P0007");
    EXPECT_TRUE(areas->NameIsNumber);
    QString description, library = QStringLiteral("x");
    qint32 use, colour, view, useSymbol, symbol, viewSymbol, undefined;
    EXPECT_EQ(Def.GetTableDef(0, OleVariant(), OleVariant::FromI4(7), description, use, colour, view, useSymbol,
                              symbol, library, viewSymbol, undefined),
              0);
    EXPECT_EQ(library, "STDLIB");
    EXPECT_EQ(description, "Areas");
    EXPECT_EQ(undefined, 0);
    EXPECT_EQ(App.Modified, 2);
    // The creation bit is not needed for a table that exists. It is found by its number although
    // the kind passed, 1, is not the 6 it was made with.
    EXPECT_EQ(Def.SetTableSymbolInfo(0, 1, OleVariant(), OleVariant::FromI4(7), 1, 2, 9, QStringLiteral("/l.sli")), 0);
    EXPECT_EQ(areas->SymbolLibrary, "/l.sli");
    EXPECT_EQ(areas->ViewSymbolByDef, 2);
    EXPECT_EQ(App.Modified, 3);
    EXPECT_EQ(Def.SetTableDef(1, 9, OleVariant(), OleVariant::FromI4(8), QString(), 1, 3, 1, 1, 4, QString(), 0, 0), 1)
        << "kinds 1..6 only";

    // Three refusals: no permission to create, an empty name, and a cache ID, which cannot create
    // a definition even though the application knows database 2.
    EXPECT_EQ(Def.SetDatabaseDef(0, OleVariant::FromString("new.mdb"), QStringLiteral("New"), 0), 1);
    EXPECT_EQ(Def.SetDatabaseDef(1, OleVariant::FromString(""), QStringLiteral("New"), 0), 1);
    EXPECT_EQ(Def.SetDatabaseDef(1, OleVariant::FromI4(2), QStringLiteral("New"), 0), 1);
    EXPECT_EQ(Def.SetDatabaseDef(1, OleVariant::FromString("new.mdb"), QStringLiteral("New"), 0), 0);
    qint32 tabs = -1;
    // Folder and letter case are ignored, so /any/NEW.MDB finds new.mdb.
    EXPECT_EQ(Def.GetDatabaseDef(0, OleVariant::FromString("/any/NEW.MDB"), description, tabs), 0);
    EXPECT_EQ(description, "New");
    EXPECT_EQ(tabs, 0);
    // One more than before, so the refused calls in between did not mark the project.
    EXPECT_EQ(App.Modified, 4);
}

TEST_F(ProjectDefQueriesTest, ExpressionRestrictions)
{
    OleVariant restricts = OleVariant::FromI4(5);
    // Flags 0 is answered with 1, and the output is cleared, unlike the queries that leave theirs
    // untouched on failure.
    EXPECT_EQ(Def.GetDatabaseRestrictInfo(0, 1, restricts), 1);
    EXPECT_TRUE(restricts.IsEmpty());
    EXPECT_EQ(Def.GetDatabaseRestrictInfo(1, 1, restricts), 0);
    EXPECT_EQ(restricts, OleVariant::FromUI1(1)) << "the line table has an expression column";
    // b.gpkg has no definition: its feature tables are looked up among the free tables.
    EXPECT_EQ(Def.GetDatabaseRestrictInfo(1, 2, restricts), 1) << "the data tree gives no tables";
    // Of the two names only fa matches a free table, FA, ignoring case. It has no columns yet, so
    // the call succeeds with an empty variant.
    App.FeatureTables.insert(2, {QStringLiteral("nothing"), QStringLiteral("fa")});
    EXPECT_EQ(Def.GetDatabaseRestrictInfo(1, 2, restricts), 0);
    EXPECT_TRUE(restricts.IsEmpty());
    AddRestrictedColumns(*Def.AsTableDef(Def.IndexOfFreeTableDef(QStringLiteral("FA"), -1)));
    EXPECT_EQ(Def.GetDatabaseRestrictInfo(1, 2, restricts), 0);
    EXPECT_EQ(restricts, OleVariant::FromUI1(1));

    // Flag value 1 asks whether there are expression columns and gives a byte; flag value 2 asks
    // for their names. Their combination, 3, is refused.
    EXPECT_EQ(Def.GetTableRestrictInfo(1, 100, restricts), 0);
    EXPECT_EQ(restricts, OleVariant::FromUI1(1));
    EXPECT_EQ(Def.GetTableRestrictInfo(2, 100, restricts), 0);
    EXPECT_EQ(Texts(restricts), QStringList({"Note"}));
    EXPECT_EQ(Def.GetTableRestrictInfo(3, 100, restricts), 1);
    EXPECT_EQ(Def.GetTableRestrictInfo(1, 555, restricts), 1);
    // Index 3 is Note, the one column of L with an expression.
    Lines()->Delete(3);
    EXPECT_EQ(Def.GetTableRestrictInfo(2, 100, restricts), 0);
    EXPECT_TRUE(restricts.IsEmpty()) << "no expression columns";
    EXPECT_EQ(Def.GetTableRestrictInfo(1, 100, restricts), 0);
    // For a single table the absence of expressions is a byte 0, while the database query above
    // gives an empty variant for it.
    EXPECT_EQ(restricts, OleVariant::FromUI1(0));
    // Without an application this query returns 1, not the E_UNEXPECTED of the other queries.
    EXPECT_EQ(TProjectDef_().GetTableRestrictInfo(1, 100, restricts), 1);
}
