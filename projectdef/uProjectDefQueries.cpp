// The questions outside data servers ask through the project resources: which tables a database may hold, a
// table's structure and restrictions, whether a value is allowed, a table's colour and symbol, and the setters
// that write table and database definitions. Each answers 0, 1 (not found) or E_UNEXPECTED (no application, or a
// table the data tree does not know).
#include "projectdef/uProjectDef.h"

#include "foundation/uStringList.h"
#include "foundation/uVariantTools.h"

namespace {

// Answers questions about data tables by turning what the caller holds, a cache ID or a pair of
// variants, into an entry of the definition tree, then copying that entry's fields into output
// arguments. As a rule FApplication resolves a cache ID to a path, and the file name part of that
// path is the key for the lookup in the tree. The table setters pass through ChangeTableDef, which
// finds or creates the table, lets a callback assign the fields and marks the definition as
// modified when something differs.
constexpr HRESULT Answered = 0;
constexpr HRESULT NotFound = 1;

// The tables GetTables lists for a kind: text point tables for 17, else tables of exactly that kind that are no
// text tables.
bool PassesKind(const TTableDef_ *Table, qint32 Kind)
{
    // A text table does not show up under its plain geometry: with Geometry 1 and Text set it
    // passes for kind 17 and fails for kind 1.
    if (Kind == 17)
        return (Table->Geometry == 1 || Table->Geometry == 4) && Table->Text;
    return Table->Geometry == Kind && !Table->Text;
}

// Gives each pair of geometries one bit so that the tables of a database can be ORed into a mask:
// geometries 2 and 6 give 2 | 4 = 6. A geometry outside 1 to 6 adds nothing.
qint32 GeometryBit(qint32 Geometry)
{
    switch (Geometry) {
    case 1: case 4: return 1;
    case 2: case 5: return 2;
    case 3: case 6: return 4;
    default: return 0;
    }
}

// The structure arrays of a table with columns: names, types, sizes (the low word of Precision and the decimal
// places in the high word) and the restriction kinds.
void ColumnArrays(const TTableDef_ *Table, OleVariant &Names, OleVariant &Types, OleVariant &Sizes,
                  OleVariant &RestrictionKinds)
{
    QStringList names;
    QList<qint32> types, sizes, kinds;
    for (int i = 0; i < Table->Count(); ++i) {
        const TColumnDef_ *column = Table->GetColumn(i);
        names << column->Name;
        types << column->Type;
        // Precision 10 with Size 2 gives 10 + 2 * 65536 = 131082. Masking Size to one byte keeps
        // the sum positive in 32 bits; bits of Precision above the low word are dropped.
        sizes << (column->Precision & 0xFFFF) + (column->Size & 0xFF) * 65536;
        kinds << column->GetRestrictionKind();
    }
    // The four arrays are filled in one loop, so the same index means the same column in each of
    // them.
    Names = OleVariant::FromStringList(names);
    IntListToVariant(types, Types, false);
    IntListToVariant(sizes, Sizes, false);
    IntListToVariant(kinds, RestrictionKinds, false);
}

// Compares before writing and tells whether the field really changed. The setters collect these
// answers to decide whether the definition counts as modified.
template<class T>
bool Assigned(T &Field, const T &Value)
{
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}

} // namespace

// The two failures stay distinct: without an application the answer is E_UNEXPECTED, for an ID the
// application cannot place it is 1. Callers hand either code on unchanged.
HRESULT TProjectDef_::OpenDatabasePath(qint32 CacheDatabaseID, QString &Path) const
{
    if (!FApplication)
        return E_UNEXPECTED;
    return FApplication->FindDatabaseByCacheID(CacheDatabaseID, Path) ? Answered : NotFound;
}

HRESULT TProjectDef_::FindOpenTableColumn(qint32 CacheTableID, const QString &ColumnName,
                                          const TColumnDef_ *&Column) const
{
    // Cleared first, so a caller that gets E_UNEXPECTED does not see an old pointer.
    Column = nullptr;
    QString path, tableName;
    if (!FApplication || !FApplication->IndexOfCacheTableID(CacheTableID, path, tableName))
        return E_UNEXPECTED;
    const TTableDef_ *table = FindTableDef(FileNamePart(path), tableName, -1);
    // An open table or a column without a definition is no error: the answer is 0 with a null
    // Column. Callers therefore have to test the pointer as well as the code.
    Column = table ? table->FindColumn(ColumnName) : nullptr;
    return Answered;
}

HRESULT TProjectDef_::GetTables(qint32 Flags, qint32 CacheDatabaseID, qint32 Kind, OleVariant &Names,
                                OleVariant &Descriptions, qint32 &Restricted) const
{
    // Set before the first return, so Restricted is defined on failure too. Names and Descriptions
    // are left as passed in that case.
    Restricted = 0;
    QString path;
    if (const HRESULT found = OpenDatabasePath(CacheDatabaseID, path); found != Answered)
        return found;
    QStringList names, descriptions;
    const auto take = [&](const TTableDef_ *Table) {
        if (PassesKind(Table, Kind)) {
            names << Table->GetName();
            descriptions << Table->Description;
        }
    };
    const int index = IndexOfDatabase(FileNamePart(path));
    const TDatabaseDef_ *database = index >= 0 ? AsDatabaseDef(index) : nullptr;
    // A defined database lists its own tables first. If it admits no undefined items, the list is
    // final and Restricted becomes 1.
    if (database) {
        for (int i = 0; i < database->Count(); ++i)
            take(database->GetTable(i));
        if (!database->UndefinedItems)
            Restricted = 1;
    }
    // Tables standing outside a database are offered when the database has no definition or is
    // open to others. With two matching tables in an open database and three outside, five names
    // come back and Restricted stays 0. A name present in both places is listed twice.
    if (!database || database->UndefinedItems)
        for (int i = 0; i < Count(); ++i)
            if (const TTableDef_ *table = AsTableDef(i))
                take(table);
    Names = OleVariant::FromStringList(names);
    Descriptions = OleVariant::FromStringList(descriptions);
    return Answered;
}

// Looks at the same tables as GetTables but without a filter by kind, so a text table counts under
// its point geometry. Mask combines the bits of GeometryBit.
HRESULT TProjectDef_::GetTablesCreateInfo(qint32 Flags, qint32 CacheDatabaseID, qint32 &Mask) const
{
    Mask = 0;
    QString path;
    if (const HRESULT found = OpenDatabasePath(CacheDatabaseID, path); found != Answered)
        return found;
    // Other Flags values get an empty mask, yet the database ID has been checked before, so an
    // unknown ID still answers 1.
    if (Flags != 0)
        return Answered;
    const int index = IndexOfDatabase(FileNamePart(path));
    const TDatabaseDef_ *database = index >= 0 ? AsDatabaseDef(index) : nullptr;
    // The loop ends at 7 = 1 | 2 | 4, because no further table could add a bit. The loop over the
    // outside tables stops by the same test, and does not start if the mask is full already.
    if (database)
        for (int i = 0; i < database->Count() && Mask != 7; ++i)
            Mask |= GeometryBit(database->GetTable(i)->Geometry);
    if (!database || database->UndefinedItems)
        for (int i = 0; i < Count() && Mask != 7; ++i)
            if (const TTableDef_ *table = AsTableDef(i))
                Mask |= GeometryBit(table->Geometry);
    return Answered;
}

HRESULT TProjectDef_::GetTableStructure(qint32 Flags, qint32 CacheDatabaseID, const QString &TableName,
                                        OleVariant &Names, OleVariant &Types, OleVariant &Sizes,
                                        qint32 &Restricted) const
{
    // Receives the restriction kinds that this shorter form of the question does not return.
    OleVariant kinds;
    return GetTableStructureEx(Flags, CacheDatabaseID, TableName, Names, Types, Sizes, kinds, Restricted);
}

HRESULT TProjectDef_::GetTableStructureEx(qint32 Flags, qint32 CacheDatabaseID, const QString &TableName,
                                          OleVariant &Names, OleVariant &Types, OleVariant &Sizes,
                                          OleVariant &RestrictionKinds, qint32 &Restricted) const
{
    Restricted = 0;
    QString path;
    if (const HRESULT found = OpenDatabasePath(CacheDatabaseID, path); found != Answered)
        return found;
    const TTableDef_ *table = FindTableDef(FileNamePart(path), TableName, -1);
    // A table without a definition is answered with 0 and Restricted 0: nothing is prescribed for
    // it. The arrays are not touched.
    if (!table)
        return Answered;
    // The flag is the reverse of UndefinedItems: a table that allows columns beyond the defined
    // ones is not restricted.
    Restricted = table->UndefinedItems ? 0 : 1;
    // For a table without columns the arrays keep what the caller passed in, so a caller has to
    // start with empty ones to recognise this case.
    if (table->Count() > 0)
        ColumnArrays(table, Names, Types, Sizes, RestrictionKinds);
    return Answered;
}

HRESULT TProjectDef_::IsValidValue(qint32 Flags, qint32 CacheTableID, const QString &ColumnName,
                                   const OleVariant &Value, qint32 &Kind) const
{
    Kind = 0;
    const TColumnDef_ *column = nullptr;
    // A column without a definition leaves here with code 0 and Kind 0, which means the value is
    // accepted.
    if (const HRESULT found = FindOpenTableColumn(CacheTableID, ColumnName, column); found != Answered || !column)
        return found;
    Kind = column->GetRestrictionKind();
    // The code below dereferences Restriction. It relies on GetRestrictionKind answering 2 or more
    // just for columns that have one.
    if (Kind < 2)
        return Answered;
    const bool allowed =
        (Flags & 2) ? column->Restriction->CheckValue(Value) : column->Restriction->IsValidValue(Value);
    if (allowed)
        return Answered;
    // FApplication needs no test here: FindOpenTableColumn would have answered E_UNEXPECTED
    // without it.
    if (Flags & 1)
        FApplication->ShowErrorMsg(QString(), QStringLiteral("|msBadValueInDB|"));
    // In this method 1 stands for a refused value, not for a missing definition, since
    // FindOpenTableColumn answers either 0 or E_UNEXPECTED.
    return NotFound;
}

HRESULT TProjectDef_::GetTableColorInfo(qint32 Flags, const OleVariant &Database, const OleVariant &Table,
                                        qint32 &UseColor, qint32 &ViewColorByRes, qint32 &Color) const
{
    // Bit 2 of Flags is passed on reversed: the first argument is true when the bit is clear. If
    // no table is found, the outputs remain untouched.
    const TTableDef_ *table = FindTableDefByVariants((Flags & 2) == 0, Database, Table);
    if (!table)
        return NotFound;
    UseColor = table->UseColor ? 1 : 0;
    // Passed on as the stored number, whereas UseColor is a bool and is turned into 0 or 1.
    ViewColorByRes = table->ViewColorByDef;
    Color = table->Color;
    return Answered;
}

HRESULT TProjectDef_::GetTableSymbolInfo(qint32 Flags, const OleVariant &Database, const OleVariant &Table,
                                         qint32 &UseSymbol, qint32 &ViewSymbolByRes, qint32 &Symbol,
                                         QString &SymLib) const
{
    const TTableDef_ *table = FindTableDefByVariants((Flags & 2) == 0, Database, Table);
    if (!table)
        return NotFound;
    UseSymbol = table->UseSymbol ? 1 : 0;
    ViewSymbolByRes = table->ViewSymbolByDef;
    Symbol = table->Symbol;
    SymLib = table->SymbolLibrary;
    return Answered;
}

HRESULT TProjectDef_::GetTableDef(qint32 Flags, const OleVariant &Database, const OleVariant &Table,
                                  QString &Description, qint32 &UseColor, qint32 &Color, qint32 &ViewColorByRes,
                                  qint32 &UseSymbol, qint32 &Symbol, QString &SymLib, qint32 &ViewSymbolByRes,
                                  qint32 &UndefinedColumns) const
{
    // Same lookup as in GetTableColorInfo and GetTableSymbolInfo, so the three agree on which
    // table is meant for the same arguments. The outputs are written after the table is found.
    const TTableDef_ *table = FindTableDefByVariants((Flags & 2) == 0, Database, Table);
    if (!table)
        return NotFound;
    Description = table->Description;
    UseColor = table->UseColor ? 1 : 0;
    Color = table->Color;
    ViewColorByRes = table->ViewColorByDef;
    UseSymbol = table->UseSymbol ? 1 : 0;
    Symbol = table->Symbol;
    SymLib = table->SymbolLibrary;
    ViewSymbolByRes = table->ViewSymbolByDef;
    UndefinedColumns = table->UndefinedItems ? 1 : 0;
    return Answered;
}

HRESULT TProjectDef_::GetDatabaseDef(qint32 Flags, const OleVariant &Database, QString &Description,
                                     qint32 &UndefinedTabs) const
{
    // This lookup does not create anything; a database without a definition answers 1 and leaves
    // both outputs as they were.
    const TDatabaseDef_ *database = FindDatabase(Database);
    if (!database)
        return NotFound;
    Description = database->Description;
    UndefinedTabs = database->UndefinedItems ? 1 : 0;
    return Answered;
}

HRESULT TProjectDef_::GetColumnRes(qint32 Flags, qint32 CacheTableID, const QString &ColumnName,
                                   qint32 &RestrictType, OleVariant &RestrictValues) const
{
    RestrictType = 0;
    const TColumnDef_ *column = nullptr;
    if (const HRESULT found = FindOpenTableColumn(CacheTableID, ColumnName, column); found != Answered || !column)
        return found;
    RestrictType = column->GetRestrictionKind();
    // The kind decides the cast: 3 has to mean a TColumnValuesDef_ and 4 a TColumnExpressionDef_,
    // because static_cast does not check it. For other kinds RestrictValues is left as passed.
    if (RestrictType == 3) {
        RestrictValues = OleVariant();
        // Without bit 2 the caller learns that a value list exists but gets an empty variant
        // instead of its contents.
        if (Flags & 2) {
            const auto *values = static_cast<const TColumnValuesDef_ *>(column->Restriction.get());
            QStringList texts;
            for (int i = 0; i < values->Count(); ++i)
                texts << VariantToDisplayText(values->GetValue(i)->Value, QStringLiteral("True"),
                                              QStringLiteral("False"));
            StringsToVariant(texts, RestrictValues);
        }
    } else if (RestrictType == 4) {
        RestrictValues = OleVariant::FromString(static_cast<const TColumnExpressionDef_ *>(column->Restriction.get())->Expression);
    }
    return Answered;
}

HRESULT TProjectDef_::GetDatabaseRestrictInfo(qint32 Flags, qint32 CacheDatabaseID, OleVariant &Restricts) const
{
    Restricts = OleVariant();
    if (Flags != 1)
        return NotFound;
    // First route: the database itself has a definition. Restricts becomes 0 or 1, and one table
    // with an expression column is enough to end the search.
    if (const TDatabaseDef_ *database = FindDatabase(OleVariant::FromI4(CacheDatabaseID))) {
        Restricts = OleVariant::FromUI1(0);
        for (int i = 0; i < database->Count(); ++i)
            if (database->GetTable(i)->HasExpressionColumns()) {
                Restricts = OleVariant::FromUI1(1);
                break;
            }
        return Answered;
    }
    QStringList names;
    if (!FApplication || !FApplication->GetDatabaseTableNames(CacheDatabaseID, names))
        return NotFound;
    HRESULT result = NotFound;
    // Second route: the application names the tables of the database, and each is looked up
    // without a database name. One defined table suffices for the answer 0. On this route
    // Restricts is either 1 or still empty.
    for (const QString &name : names)
        if (const TTableDef_ *table = FindTableDef(QString(), name, -1)) {
            result = Answered;
            if (table->HasExpressionColumns())
                Restricts = OleVariant::FromUI1(1);
        }
    return result;
}

HRESULT TProjectDef_::GetTableRestrictInfo(qint32 Flags, qint32 CacheTableID, OleVariant &Restricts) const
{
    Restricts = OleVariant();
    QString path, tableName;
    // A missing application answers 1 here, not E_UNEXPECTED as in FindOpenTableColumn.
    if (!FApplication || !FApplication->FindTableByCacheID(CacheTableID, path, tableName))
        return NotFound;
    const TTableDef_ *table = FindTableDef(FileNamePart(path), tableName, -1);
    if (!table)
        return NotFound;
    // Flags selects the form of the answer: 1 gives a single byte, 2 the list of the expression
    // columns. Another value answers 1 although the table was found.
    if (Flags == 1) {
        Restricts = OleVariant::FromUI1(table->HasExpressionColumns() ? 1 : 0);
        return Answered;
    }
    if (Flags == 2) {
        TStringList columns;
        table->GetExpressionColumns(columns);
        StringsToVariant(columns, Restricts);
        return Answered;
    }
    return NotFound;
}

namespace {

bool AssignColor(TTableDef_ &Table, qint32 UseColor, qint32 Color, qint32 ViewColorByRes)
{
    // Only 1 switches the colour on; 2 or -1 counts as off. The results are joined with |= because
    // a short-circuiting || would skip the remaining assignments after the first change.
    bool changed = Assigned(Table.UseColor, UseColor == 1);
    changed |= Assigned(Table.Color, Color);
    changed |= Assigned(Table.ViewColorByDef, ViewColorByRes);
    return changed;
}

// An empty library is the standard one.
bool AssignSymbol(TTableDef_ &Table, qint32 UseSymbol, qint32 Symbol, qint32 ViewSymbolByRes, const QString &SymLib)
{
    bool changed = Assigned(Table.UseSymbol, UseSymbol == 1);
    changed |= Assigned(Table.Symbol, Symbol);
    changed |= Assigned(Table.ViewSymbolByDef, ViewSymbolByRes);
    // The replacement happens before the comparison, so passing an empty library for a table that
    // already has the standard one is no change.
    changed |= Assigned(Table.SymbolLibrary, SymLib.isEmpty() ? PROJECTDEF_STDLIB : SymLib);
    return changed;
}

} // namespace

// W gets the table, assigns its fields and answers whether one of them changed. Flags and Kind go
// to GetOrCreateTableDef; a null table from there ends the call with 1 before W runs.
template<class Write>
HRESULT TProjectDef_::ChangeTableDef(qint32 Flags, qint32 Kind, const OleVariant &Database, const OleVariant &Table,
                                     Write W)
{
    bool created = false;
    TTableDef_ *table = GetOrCreateTableDef(Flags, Kind, Database, Table, &created);
    if (!table)
        return NotFound;
    // W has to stand on the left: with created first, a new table would skip W and stay without
    // its values. A created table counts as a change even if W finds nothing to alter.
    if (W(*table) || created)
        MarkModified();
    return Answered;
}

HRESULT TProjectDef_::SetTableColorInfo(qint32 Flags, qint32 Kind, const OleVariant &Database,
                                        const OleVariant &Table, qint32 UseColor, qint32 ViewColorByRes,
                                        qint32 Color)
{
    return ChangeTableDef(Flags, Kind, Database, Table,
                          [&](TTableDef_ &T) { return AssignColor(T, UseColor, Color, ViewColorByRes); });
}

HRESULT TProjectDef_::SetTableSymbolInfo(qint32 Flags, qint32 Kind, const OleVariant &Database,
                                         const OleVariant &Table, qint32 UseSymbol, qint32 ViewSymbolByRes,
                                         qint32 Symbol, const QString &SymLib)
{
    return ChangeTableDef(Flags, Kind, Database, Table, [&](TTableDef_ &T) {
        return AssignSymbol(T, UseSymbol, Symbol, ViewSymbolByRes, SymLib);
    });
}

HRESULT TProjectDef_::SetTableDef(qint32 Flags, qint32 Kind, const OleVariant &Database, const OleVariant &Table,
                                  const QString &Description, qint32 UseColor, qint32 Color, qint32 ViewColorByRes,
                                  qint32 UseSymbol, qint32 Symbol, const QString &SymLib, qint32 ViewSymbolByRes,
                                  qint32 UndefinedColumns)
{
    // Writes the whole definition through one callback, so several changed fields lead to a single
    // MarkModified. Capturing by reference works because ChangeTableDef calls the callback before
    // it returns.
    return ChangeTableDef(Flags, Kind, Database, Table, [&](TTableDef_ &T) {
        bool changed = Assigned(T.Description, Description);
        changed |= AssignColor(T, UseColor, Color, ViewColorByRes);
        changed |= AssignSymbol(T, UseSymbol, Symbol, ViewSymbolByRes, SymLib);
        // Here a value other than 0 counts as true, unlike UseColor and UseSymbol, which have to
        // be exactly 1.
        changed |= Assigned(T.UndefinedItems, UndefinedColumns != 0);
        return changed;
    });
}

HRESULT TProjectDef_::SetDatabaseDef(qint32 Flags, const OleVariant &Database, const QString &Description,
                                     qint32 UndefinedTabs)
{
    bool changed = false;
    TDatabaseDef_ *database = FindDatabase(Database);
    // Creating needs bit 1 of Flags and a non-empty string, since the string becomes the new
    // database's name. A variant of another type can find a database but does not create one.
    if (!database && (Flags & 1) && Database.IsString() && !Database.AsString().isEmpty()) {
        database = AddDatabase(Database.AsString());
        // Set at once, so that a new database is marked as modified even when both assignments
        // below change nothing.
        changed = true;
    }
    if (!database)
        return NotFound;
    changed |= Assigned(database->Description, Description);
    changed |= Assigned(database->UndefinedItems, UndefinedTabs != 0);
    if (changed)
        MarkModified();
    return Answered;
}
