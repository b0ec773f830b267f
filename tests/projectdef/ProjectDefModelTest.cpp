// The definition's model: table names and numbers, the defaults of a new table, copies, label alignment, file
// masks, geometry kinds and the lookups by file name, table name and number.
#include "projectdef/uProjectDef.h"

#include "foundation/uStringList.h"
#include "platform/uProgramInfo.h"

#include <gtest/gtest.h>

// Checks the project definition's classes against definitions built in memory, with no definition
// file read and no application object set up. Each test makes its own objects, so the order of the
// tests doesn't matter, but inside a test later checks often depend on fields changed a few lines
// earlier. A project holds databases and free tables, a database holds tables, and a table holds
// columns with an optional restriction. The pointers returned when items are added serve as the
// expected results, so the lookups are checked by identity and not by equal content.
TEST(ProjectDefNames, NumberedAndTextNames)
{
    const struct {
        qint32 Geometry;
        bool Text;
        qint32 Number;
        const char *Name;
    } cases[] = {
        {5, false, 7, "L0007"},  {3, false, 10000, "P10000"}, {9, false, 12, "???"}, {1, true, 3, "T0003"},
        {4, false, 12, "B0012"}, {17, false, 1, "T0001"},     {2, false, 9999, "L9999"},
    };
    for (const auto &c : cases) {
        const TTableDef_ table(c.Geometry, c.Text, OleVariant::FromI4(c.Number));
        EXPECT_EQ(table.GetName(), QLatin1String(c.Name)) << c.Geometry << " " << c.Number;
        EXPECT_EQ(table.GetCacheTableID(), c.Number);
        EXPECT_EQ(table.GetNumber(), c.Number);
    }

    // The two numbers part ways when the name isn't a signed integer. For GetNumber the first
    // character doesn't count, as if it were the kind letter: "123" gives 23 and the unsigned 44
    // gives 4, while GetCacheTableID keeps 123 and 44. When no number can be read, they fall back
    // to 1 and -1.
    const struct {
        OleVariant Name;
        qint32 CacheTableID, Number;
    } texts[] = {
        {OleVariant::FromString("roads"), -1, 1},   {OleVariant::FromString("123"), 123, 23},
        {OleVariant::FromString("B0012"), 12, 12},  {OleVariant::FromString(""), -1, 1},
        {OleVariant::FromUI4(44), 44, 4},           {OleVariant::FromDouble(2.5), -1, 1},
        {OleVariant(), -1, 1},
    };
    for (const auto &t : texts) {
        TTableDef_ table(2, false, t.Name);
        // The variant's debug text is added to the message so a failure shows which row of the
        // table broke.
        EXPECT_EQ(table.GetCacheTableID(), t.CacheTableID) << t.Name.DebugText().toStdString();
        EXPECT_EQ(table.GetNumber(), t.Number) << t.Name.DebugText().toStdString();
    }
}

TEST(ProjectDefNames, NameFormsSwitch)
{
    // A round trip must lose nothing: 12 with kind 2 becomes L0012, and L0012 becomes the integer
    // 12 again. The stored Name changes its variant type each time, not just the flag.
    TTableDef_ table(2, false, OleVariant::FromI4(12));
    EXPECT_TRUE(table.NameIsNumber);
    table.SetNameIsNumber(false);
    EXPECT_FALSE(table.NameIsNumber);
    EXPECT_EQ(table.Name, OleVariant::FromString("L0012"));
    table.SetNameIsNumber(true);
    EXPECT_EQ(table.Name, OleVariant::FromI4(12));
    // A text name of letters becomes number 1.
    TTableDef_ roads(3, false, OleVariant::FromString("roads"));
    roads.SetNameIsNumber(false);
    EXPECT_EQ(roads.Name, OleVariant::FromString("roads")) << "already a text: nothing changes";
    // The field is written directly so that the following call really has a switch from false to
    // true to make, whatever state the earlier call left.
    roads.NameIsNumber = false;
    roads.SetNameIsNumber(true);
    // The original text is gone after the switch: the name is now built from kind 3 and the
    // fallback number 1.
    EXPECT_EQ(roads.GetName(), "P0001");
}

TEST(ProjectDefTables, DefaultsOfANewTable)
{
    // The expected path is built from the program folder at run time, because the default style
    // library depends on where the program is installed.
    const QString styles = ProgramFolder() + QStringLiteral("/STANDARD.TTS");
    // Kind 6 stands for the non-text defaults. The starting symbol also depends on the kind: 1 for
    // kinds 6 and 17, but 0 for kind 2.
    const TTableDef_ area(6, false, OleVariant::FromI4(1));
    EXPECT_TRUE(area.NameIsNumber && area.UndefinedItems && area.UseColor && area.UseSymbol && area.Snappable);
    EXPECT_EQ(area.Symbol, 1);
    EXPECT_EQ(area.SymbolLibrary, "STDLIB");
    EXPECT_EQ(area.BorderSymbolLbr, "STDLIB");
    EXPECT_EQ(area.ViewSymbolByDef, 0);
    EXPECT_EQ(area.DescrColorStyle, 1);
    EXPECT_EQ(area.DescrStyle, 1);
    EXPECT_EQ(area.DescrStyleLib, styles);
    EXPECT_FALSE(area.Text);

    const TTableDef_ line(2, false, OleVariant::FromI4(1));
    EXPECT_EQ(line.Symbol, 0);
    EXPECT_EQ(TTableDef_(17, false, OleVariant::FromI4(1)).Symbol, 1);

    // The text flag, not the kind, decides here: kind 1 would otherwise be a point table. A text
    // table takes the style file as its symbol library and leaves its label style empty, the
    // reverse of the area table above.
    const TTableDef_ text(1, true, OleVariant::FromI4(1));
    EXPECT_TRUE(text.Text);
    EXPECT_FALSE(text.IsPointTable());
    EXPECT_EQ(text.SymbolLibrary, styles);
    EXPECT_EQ(text.Symbol, 1);
    EXPECT_EQ(text.ViewSymbolByDef, 1);
    EXPECT_EQ(text.DescrColorStyle, 0);
    EXPECT_EQ(text.DescrStyle, 0);
    EXPECT_TRUE(text.DescrStyleLib.isEmpty());
    EXPECT_EQ(text.BorderSymbolLbr, "STDLIB");

    // A table about to be read starts from zero values.
    const TTableDef_ empty;
    EXPECT_FALSE(empty.UseColor || empty.UseSymbol || empty.Snappable || empty.UndefinedItems);
    EXPECT_TRUE(empty.SymbolLibrary.isEmpty());
}

TEST(ProjectDefTables, LabelAlignmentDescriptionsAndColumns)
{
    TTableDef_ table(1, false, OleVariant::FromI4(1));
    // Positions 1 to 8 follow a pattern of three: the bases 8, 24 and 0, each plus 0, 6 or 2.
    // Position 4 is the second of the second group, so 24 + 6 = 30. Position 0 and values out of
    // range, such as 9 and -1, give 8.
    const std::pair<qint32, qint32> aligns[] = {{0, 8}, {1, 14}, {2, 10}, {3, 24}, {4, 30},
                                                {5, 26}, {6, 0}, {7, 6},  {8, 2},  {9, 8}, {-1, 8}};
    for (const auto &[position, flags] : aligns) {
        table.DescrPosition = position;
        EXPECT_EQ(table.GetDescrTextAlign(), flags) << position;
    }
    // Description indexes start at zero, so index 1 lands in Description2. Index 3 is out of
    // range: writing it is ignored and reading it gives an empty text.
    table.SetDescription(1, QStringLiteral("@NAME"));
    table.SetDescription(3, QStringLiteral("ignored"));
    EXPECT_EQ(table.Description2, "@NAME");
    EXPECT_EQ(table.GetDescription(1), "@NAME");
    EXPECT_TRUE(table.GetDescription(3).isEmpty());

    for (const char *name : {"ID", "Kind", "Note"}) {
        auto column = std::make_unique<TColumnDef_>();
        column->Name = QLatin1String(name);
        table.Append(std::move(column));
    }
    // Only the third column gets an expression, so the list below must hold exactly one entry.
    table.GetColumn(2)->Restriction = std::make_unique<TColumnExpressionDef_>(129);
    // Column names are compared without regard to case: "kind" finds "Kind".
    EXPECT_EQ(table.FindColumn(QStringLiteral("kind")), table.GetColumn(1));
    EXPECT_EQ(table.FindColumn(QStringLiteral("none")), nullptr);
    EXPECT_TRUE(table.HasExpressionColumns());
    TStringList expressions;
    // A leftover entry proves that the list is cleared before it is filled. Without clearing, the
    // count below would be 2.
    expressions.Add(QStringLiteral("old"));
    table.GetExpressionColumns(expressions);
    ASSERT_EQ(expressions.Count(), 1);
    EXPECT_EQ(expressions.Strings(0), "Note");
    // The list carries the column's own address beside its name, so the entry is usable only while
    // the table keeps that column.
    EXPECT_EQ(expressions.Objects(0), table.GetColumn(2));
}

TEST(ProjectDefTables, CopiesLeaveColumnsAndWorkingFields)
{
    // Every field set here differs from its value in an empty table, so a field that Assign skips
    // can be told from one it copies.
    TTableDef_ source(3, false, OleVariant::FromString("roads"));
    source.Description = QStringLiteral("Roads");
    source.Angle = 12.5;
    source.BorderSymbolQuery = QStringLiteral("@Q");
    source.BasePath = QStringLiteral("/base/p.xml");
    source.ImportSelected = true;
    source.SymbolIndex = 4;
    source.SymbolLibIndex = 2;
    source.Append(std::make_unique<TColumnDef_>());
    TTableDef_ copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Name, source.Name);
    EXPECT_EQ(copy.Description, "Roads");
    EXPECT_EQ(copy.Angle, 12.5);
    EXPECT_EQ(copy.BorderSymbolQuery, "@Q");
    EXPECT_EQ(copy.SymbolLibIndex, 2);
    // Assign takes the table's own settings only. The columns, the base path, the import mark and
    // SymbolIndex stay behind, SymbolIndex reading -1 and not 4, yet SymbolLibIndex is copied.
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_TRUE(copy.BasePath.isEmpty());
    EXPECT_FALSE(copy.ImportSelected);
    EXPECT_EQ(copy.SymbolIndex, -1);

    // Columns copy with a restriction of their own class, made for the copied type.
    TColumnsDef_ columns, copies;
    auto column = std::make_unique<TColumnDef_>();
    column->Name = QStringLiteral("Kind");
    column->Type = 3;
    auto values = std::make_unique<TColumnValuesDef_>(3);
    values->CaseSensitive = true;
    auto value = std::make_unique<TColumnValueDef_>();
    value->Type = 3;
    value->Value = OleVariant::FromI4(5);
    values->Append(std::move(value));
    column->Restriction = std::move(values);
    columns.Append(std::move(column));
    // The target already holds a column, so the count of 1 below shows that Assign replaces the
    // content and doesn't append to it.
    copies.Append(std::make_unique<TColumnDef_>());
    copies.Assign(columns);
    ASSERT_EQ(copies.Count(), 1);
    const TColumnDef_ *copied = copies.GetItem(0);
    EXPECT_EQ(copied->Name, "Kind");
    EXPECT_EQ(copied->GetRestrictionKind(), 3);
    // The cast gives null if the copy lost the restriction's class, and the assertion then stops
    // the test before the pointer is used.
    const auto *copiedValues = dynamic_cast<const TColumnValuesDef_ *>(copied->Restriction.get());
    ASSERT_NE(copiedValues, nullptr);
    // The addresses must differ: each column owns its restriction through a unique_ptr, so the
    // copy needs an object of its own.
    EXPECT_NE(copiedValues, columns.GetItem(0)->Restriction.get());
    EXPECT_TRUE(copiedValues->CaseSensitive);
    EXPECT_EQ(copiedValues->ColumnType, 3);
    EXPECT_EQ(copiedValues->GetValue(0)->Value, OleVariant::FromI4(5));
    EXPECT_EQ(copied->GetTypeName(nullptr), "Longint") << "the type-name function of the column types";

    TDatabaseDef_ database(QStringLiteral("a.mdb")), other;
    database.Description = QStringLiteral("A");
    database.UndefinedItems = false;
    database.AddTable(1, false, OleVariant::FromI4(1));
    other.Assign(database);
    EXPECT_EQ(other.Name, "a.mdb");
    EXPECT_FALSE(other.UndefinedItems);
    EXPECT_EQ(other.Count(), 0);
}

TEST(ProjectDefLookups, FileMasks)
{
    // Matching ignores case and covers the whole text: "a.mdbx" fails against "*.mdb". A question
    // mark takes exactly one character, a star may take none, an exclamation mark negates a set,
    // and a set that is never closed matches nothing here.
    const struct {
        const char *Text, *Mask;
        bool Matches;
    } cases[] = {
        {"C:\\d\\a.MDB", "*.mdb", true}, {"/d/a.mdb", "*.mdb", true},   {"a.mdbx", "*.mdb", false},
        {"a1.dgn", "a?.dgn", true},      {"a12.dgn", "a?.dgn", false},  {"b.dgn", "[a-c].DGN", true},
        {"d.dgn", "[a-c].dgn", false},   {"d.dgn", "[!a-c].dgn", true}, {"x.dgn", "[xyz]*", true},
        {"a.dgn", "[a.dgn", false},      {"", "*", true},               {"abc", "a*b*c*", true},
        {"abx", "a*b*c", false},         {"AbC", "abc", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MatchesMask(QString::fromUtf8(c.Text), QString::fromUtf8(c.Mask)), c.Matches)
            << c.Text << " " << c.Mask;

    TProjectDef_ def;
    // The free table takes index 0, because free tables and databases share one list. That is why
    // the databases are found at 1 and 2.
    def.AddFreeTable(1, false, OleVariant::FromString("t"));
    def.AddDatabase(QStringLiteral("*.mdb"));
    def.AddDatabase(QStringLiteral("a.gpkg"));
    EXPECT_EQ(def.IndexOfDatabase(QStringLiteral("C:\\d\\a.MDB")), 1);
    EXPECT_EQ(def.IndexOfDatabase(QStringLiteral("/any/folder/A.GPKG")), 2) << "a bare name in any folder";
    EXPECT_EQ(def.IndexOfDatabase(QStringLiteral("/any/b.gpkg")), -1);
    // Until the matching entry has a description, the caption is the file name as it was passed
    // in.
    EXPECT_EQ(def.GetDatabaseCaption(QStringLiteral("x.mdb")), "x.mdb");
    def.AsDatabaseDef(1)->Description = QStringLiteral("Access data");
    EXPECT_EQ(def.GetDatabaseCaption(QStringLiteral("x.mdb")), "Access data");
}

TEST(ProjectDefLookups, KindsAndFreeTables)
{
    // Kinds that differ by 3 go together, such as 1 with 4 and 2 with 5. The asked values 17, -1,
    // 0 and the unknown 9 are accepted with the kinds tried here, and so is a definition of kind
    // 0.
    const struct {
        qint32 Asked, Kind;
        bool Compatible;
    } kinds[] = {{4, 1, true}, {1, 4, true}, {1, 2, false}, {5, 2, true}, {3, 6, true}, {6, 1, false},
                 {17, 3, true}, {-1, 5, true}, {0, 5, true}, {2, 0, true}, {9, 1, true}};
    for (const auto &k : kinds)
        EXPECT_EQ(IsGeometryKindCompatible(k.Asked, k.Kind), k.Compatible) << k.Asked << " " << k.Kind;

    TProjectDef_ def;
    TDatabaseDef_ *db = def.AddDatabase(QStringLiteral("a.mdb"));
    db->UndefinedItems = false;
    // Two tables share one name, so only the asked kind can separate them: 4 leads to kind 1 and 5
    // to kind 2. When the kind admits both, the one added first wins.
    TTableDef_ *points = db->AddTable(1, false, OleVariant::FromString("Roads"));
    TTableDef_ *lines = db->AddTable(2, false, OleVariant::FromString("Roads"));
    TTableDef_ *numbered = db->AddTable(3, false, OleVariant::FromI4(12));
    TTableDef_ *free = def.AddFreeTable(3, false, OleVariant::FromString("Parcels"));
    EXPECT_EQ(def.FindTableDef("a.mdb", "roads", 4), points);
    EXPECT_EQ(def.FindTableDef("a.mdb", "roads", 5), lines);
    EXPECT_EQ(def.FindTableDef("a.mdb", "roads", 17), points) << "17 admits every kind";
    EXPECT_EQ(def.FindTableDef("a.mdb", "roads", -1), points);
    // The name exists but with no table of kind 3, and no free table is called that either, so
    // nothing is left to fall back on.
    EXPECT_EQ(def.FindTableDef("a.mdb", "roads", 3), nullptr);
    // A numbered table is also found by its text form: kind 3 with number 12 is P0012, and the
    // asked kind 6 goes with 3.
    EXPECT_EQ(def.FindTableDef("a.mdb", "P0012", 6), numbered);
    EXPECT_EQ(def.FindTableDef("a.mdb", "parcels", 3), free) << "undefined tables refused, free tables still found";
    EXPECT_EQ(def.FindTableDef("b.mdb", "parcels", -1), free);
    // A table defined inside one database isn't offered for another file; only free tables cross
    // over.
    EXPECT_EQ(def.FindTableDef("b.mdb", "roads", 1), nullptr);
    // Without a description the caption repeats the caller's spelling, "roads", and not the stored
    // "Roads".
    EXPECT_EQ(def.GetTableCaption("a.mdb", "roads", 1), "roads");
    points->Description = QStringLiteral("Road points");
    EXPECT_EQ(def.GetTableCaption("a.mdb", "ROADS", 1), "Road points");

    // By table number (no data tree needed): the database's table, else a free table of that number.
    EXPECT_EQ(def.FindTableDefByCacheTableID(OleVariant::FromString("x/a.mdb"), 12), numbered);
    TTableDef_ *freeNumbered = def.AddFreeTable(2, false, OleVariant::FromI4(77));
    EXPECT_EQ(def.FindTableDefByCacheTableID(OleVariant::FromString("a.mdb"), 77), freeNumbered);
    // The first argument says that the variants hold names and numbers and not data-tree
    // identifiers. An integer is then looked up as a table number and a string as a name; a
    // missing database leaves only the free tables, and a double finds nothing.
    EXPECT_EQ(def.FindTableDefByVariants(true, OleVariant::FromString("a.mdb"), OleVariant::FromI4(12)), numbered);
    EXPECT_EQ(def.FindTableDefByVariants(true, OleVariant(), OleVariant::FromUI4(77)), freeNumbered);
    EXPECT_EQ(def.FindTableDefByVariants(true, OleVariant::FromString("a.mdb"), OleVariant::FromString("Roads")),
              points);
    EXPECT_EQ(def.FindTableDefByVariants(true, OleVariant::FromDouble(1), OleVariant::FromString("Roads")), nullptr);
    EXPECT_EQ(def.FindTableDefByVariants(true, OleVariant::FromString("a.mdb"), OleVariant::FromDouble(12)), nullptr);
    // Without an application the data-tree identifiers find nothing.
    EXPECT_EQ(def.FindTableDefByVariants(false, OleVariant::FromString("a.mdb"), OleVariant::FromI4(12)), nullptr);
    // An integer is taken as a data-tree identifier, not as an index into the definition, whereas
    // a string is matched as a file name regardless of case.
    EXPECT_EQ(def.FindDatabase(OleVariant::FromI4(1)), nullptr);
    EXPECT_EQ(def.FindDatabase(OleVariant::FromString("A.MDB")), db);
}

TEST(ProjectDefLookups, ColoursAndSymbolsWhenUsedOrShown)
{
    TProjectDef_ def;
    // No database matches "x", so the getters reach this free table by name. Its color and symbol
    // are in use from the start, as for any new non-text table.
    TTableDef_ *area = def.AddFreeTable(3, false, OleVariant::FromString("Parcels"));
    area->Color = 0x123456;
    area->Symbol = 7;
    area->SymbolLibrary = QStringLiteral("/lib/a.sli");
    area->BorderSymbol = 9;
    area->BorderSymbolLbr = QStringLiteral("/lib/b.sli");
    EXPECT_EQ(def.GetTableColor("x", "parcels", 6, -1), 0x123456);
    EXPECT_EQ(def.GetTableSymbol("x", "parcels", 3, -1), 7);
    // The last argument is what the caller gets back when the definition has nothing to give, even
    // though BorderSymbol is already set to 9.
    EXPECT_EQ(def.GetBorderSymbol("x", "parcels", -1), -1) << "the border is neither used nor shown";
    area->UseBorderSymbol = true;
    EXPECT_EQ(def.GetBorderSymbol("x", "parcels", -1), 9);
    EXPECT_EQ(def.GetBorderSymbolLibrary("x", "parcels", QString()), "/lib/b.sli");
    // With both switches off, the stored color and library remain but the callers get their own
    // defaults.
    area->UseColor = area->UseSymbol = false;
    EXPECT_EQ(def.GetTableColor("x", "parcels", 3, -1), -1);
    EXPECT_EQ(def.GetTableSymbolLibrary("x", "parcels", 3, "d"), "d");
    // A view setting of 2 brings the stored values back although the use switches are still off,
    // so either one is enough.
    area->ViewColorByDef = area->ViewSymbolByDef = 2;
    EXPECT_EQ(def.GetTableColor("x", "parcels", 3, -1), 0x123456);
    EXPECT_EQ(def.GetTableSymbolLibrary("x", "parcels", 3, "d"), "/lib/a.sli");
    EXPECT_FALSE(def.EditByDialog()) << "no application, no editor";
}
