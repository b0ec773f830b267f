/*
 * Creates, copies and searches the tree of database, table and column definitions, and answers
 * questions about how a table is shown. Each list owns its items through unique pointers, so the
 * raw pointers handed out stay good only while the item remains in its list. A lookup first picks
 * one database by name or mask, then a table inside it, and falls back to the free tables. Lookups
 * by cache ID first ask the bound application for a path, so they find nothing by that route until
 * SetApplication was called. The caption, colour and symbol queries build on FindTableDef and
 * return a fallback value when it finds nothing usable.
 */
#include "projectdef/uProjectDef.h"

#include "projectdef/uDBTypeName.h"
#include "foundation/uConvertTools.h"
#include "foundation/uSmallServices.h"
#include "foundation/uStringList.h"
#include "foundation/uVariantTools.h"
#include "outside/uComFactory.h"
#include "platform/uPlatformLog.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"

namespace {

QChar Fold(QChar C) { return C.toCaseFolded(); }

// Whether C is in the set that starts at Mask[Start] ('['); End receives the position after its ']', -1 when the
// set is not closed.
bool InSet(const QString &Mask, qsizetype Start, QChar C, qsizetype &End)
{
    qsizetype i = Start + 1;
    bool negate = false;
    // A "!" negates only directly after the bracket; anywhere later it is an ordinary member of
    // the set.
    if (i < Mask.size() && Mask.at(i) == QLatin1Char('!')) {
        negate = true;
        ++i;
    }
    const QChar c = Fold(C);
    bool found = false;
    // Lets a "]" in first place count as a member instead of closing the set: "[]a]" holds "]" and
    // "a", and "[!]]" is everything but "]".
    bool first = true;
    for (; i < Mask.size(); ++i) {
        const QChar m = Mask.at(i);
        if (m == QLatin1Char(']') && !first) {
            End = i + 1;
            return found != negate;
        }
        first = false;
        // A "-" forms a range only between two characters. In "[a-]" the character after it is the
        // closing bracket, so "a" and "-" are both taken literally.
        if (i + 2 < Mask.size() && Mask.at(i + 1) == QLatin1Char('-') && Mask.at(i + 2) != QLatin1Char(']')) {
            // Both ends are folded like the tested character, so "[A-F]" also accepts "d". A range
            // whose folded ends run backwards, such as "[z-a]", contains nothing.
            const QChar low = Fold(m), high = Fold(Mask.at(i + 2));
            if (c >= low && c <= high)
                found = true;
            i += 2;
        } else if (Fold(m) == c) {
            found = true;
        }
    }
    // The mask ended before a closing bracket; the caller tells this from a plain miss by the
    // negative End and gives up on the whole mask.
    End = -1;
    return false;
}

// A table's defined symbol or border symbol counts when it is used or shown by the definition.
// A new table definition; a name given as text stays a text name.
std::unique_ptr<TTableDef_> NewTableDef(qint32 Geometry, bool TextTable, const OleVariant &Name)
{
    auto table = std::make_unique<TTableDef_>(Geometry, TextTable, Name);
    // The constructor starts with NameIsNumber true, so for a number this call changes nothing.
    // For a text it clears the flag and rewrites Name with GetName, which gives the same text
    // back.
    table->SetNameIsNumber(!Name.IsString());
    return table;
}

// Accepts null, so the symbol queries can pass on the result of a failed lookup unchecked.
bool UsesSymbol(const TTableDef_ *Table) { return Table && (Table->UseSymbol || Table->ViewSymbolByDef > 0); }

bool UsesBorderSymbol(const TTableDef_ *Table)
{
    // The area test is still needed after a lookup with kind 3, because IsGeometryKindCompatible
    // also lets through a table whose Geometry is 0 or less.
    return Table && Table->IsAreaTable() && (Table->UseBorderSymbol || Table->ViewBorderSymbolByDef > 0);
}

QString SafeText(const OleVariant &Value)
{
    // Arrays and interfaces are turned away before any conversion; a value that VarToStr refuses
    // with an Exception also ends as an empty text, so name comparisons do not raise for it.
    if (Value.IsArray() || Value.IsInterface())
        return QString();
    try {
        return VarToStr(Value);
    } catch (const Exception &) {
        return QString();
    }
}

// Just the two 32-bit integer types count as an ID. A number held in another variant type is not
// treated as one, and the lookups then go on to test for text.
bool IsIntegerID(const OleVariant &Value) { return Value.VType() == varInteger || Value.VType() == varLongWord; }

qint32 IntegerID(const OleVariant &Value)
{
    // To be called only after IsIntegerID. An unsigned value keeps its bits, so 4294967295 comes
    // out as -1.
    return Value.VType() == varLongWord ? qint32(Value.AsLongWord()) : Value.AsInteger();
}

} // namespace

QString FileNamePart(const QString &Path)
{
    // The later of the two separators wins, so mixed paths work. Without a separator both searches
    // give -1 and the cut starts at 0, which returns the whole text; a path that ends in a
    // separator gives an empty name.
    const qsizetype cut = qMax(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    return Path.mid(cut + 1);
}

bool IsGeometryKindCompatible(qint32 Asked, qint32 Kind)
{
    if (Asked <= 0 || Kind <= 0)
        return true;
    // The relation is not symmetric: asked for 17 a table of kind 1 is accepted, but asked for 1 a
    // table of kind 17 is not.
    switch (Asked) {
    case 1:
    case 4: return Kind == 1 || Kind == 4;
    case 2:
    case 5: return Kind == 2 || Kind == 5;
    case 3:
    case 6: return Kind == 3 || Kind == 6;
    default: return true;
    }
}

bool MatchesMask(const QString &Text, const QString &Mask)
{
    qsizetype t = 0, m = 0;
    // The mask position of the latest "*" and the text position where its run currently ends. Text
    // "aab" against "*ab": the star first takes nothing, "a" fits, then "b" meets the second "a"
    // and fails; the star takes one "a", matching resumes at text position 1, and "ab" fits to the
    // end.
    qsizetype starMask = -1, starText = 0;
    while (t < Text.size()) {
        if (m < Mask.size()) {
            const QChar c = Mask.at(m);
            if (c == QLatin1Char('*')) {
                // A star begins by taking no characters. A later star replaces the earlier one as
                // the point to return to, so one remembered position is enough.
                starMask = m++;
                starText = t;
                continue;
            }
            if (c == QLatin1Char('?')) {
                ++t;
                ++m;
                continue;
            }
            if (c == QLatin1Char('[')) {
                qsizetype end = -1;
                const bool in = InSet(Mask, m, Text.at(t), end);
                if (end < 0)
                    return false;
                // A character outside the set does not fail at once; it drops to the backtracking
                // below, as does an unequal letter or a mask used up before the text.
                if (in) {
                    ++t;
                    m = end;
                    continue;
                }
            } else if (Fold(c) == Fold(Text.at(t))) {
                ++t;
                ++m;
                continue;
            }
        }
        // Back to the last "*", which takes one more character.
        if (starMask < 0)
            return false;
        m = starMask + 1;
        t = ++starText;
    }
    // Stars left over when the text has run out stand for empty runs, so "*" also matches an empty
    // text; any other remaining mask character makes the match fail.
    while (m < Mask.size() && Mask.at(m) == QLatin1Char('*'))
        ++m;
    return m == Mask.size();
}

qint32 DescrPositionToTextAlign(qint32 Position)
{
    // Three rows of left, centre, right: positions 0 to 2 at the bottom, 3 to 5 on the baseline, 6
    // to 8 at the top. Position 4 is baseline 24 plus centre 6, which gives 30.
    static const qint32 flags[] = {8, 14, 10, 24, 30, 26, 0, 6, 2};
    return Position >= 0 && Position <= 8 ? flags[Position] : 8;
}

// ---------------------------------------------------------------------------------------------------------------
// TColumnDef_, TColumnsDef_

void TColumnDef_::Assign(const TColumnDef_ &Other)
{
    // Without this check a self-assignment would destroy the restriction below before copying it.
    if (&Other == this)
        return;
    Type = Other.Type;
    Name = Other.Name;
    Precision = Other.Precision;
    Size = Other.Size;
    Unread = Other.Unread;
    Restriction.reset();
    if (Other.Restriction) {
        // The copy is a separate object of the same restriction class, made for the column type;
        // Type must therefore already hold the new value at this point.
        Restriction = Other.Restriction->CreateSameKind(Type);
        Restriction->Assign(*Other.Restriction);
    }
}

qint32 TColumnDef_::GetRestrictionKind() const
{
    if (!Restriction)
        return 1;
    if (dynamic_cast<const TColumnIntervalsDef_ *>(Restriction.get()))
        return 2;
    if (dynamic_cast<const TColumnValuesDef_ *>(Restriction.get()))
        return 3;
    // Whatever restriction is neither intervals nor values counts as an expression. A new
    // restriction class needs its own test above, or HasExpressionColumns and GetExpressionColumns
    // will pick it up.
    return 4;
}

QString TColumnDef_::GetTypeName(IMRLanguageManager *LanguageManager) const
{
    return GetDBTypeName(LanguageManager, Type);
}

void TColumnsDef_::Assign(const TColumnsDef_ &Other)
{
    // Clearing comes before copying, so assigning a list to itself would otherwise lose its
    // columns.
    if (&Other == this)
        return;
    Clear();
    for (int i = 0; i < Other.Count(); ++i) {
        auto column = std::make_unique<TColumnDef_>();
        Other.GetItem(i)->AssignTo(*column);
        Append(std::move(column));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TTableDef_

TTableDef_::TTableDef_(qint32 Geometry, bool TextTable, const OleVariant &Name)
    : Name(Name), NameIsNumber(true), Geometry(Geometry), UndefinedItems(true)
{
    const QString standardStyles = CombinePath(ProgramFolder(), QStringLiteral("STANDARD.TTS"));
    // A text table takes its symbol from the style file and gets no label defaults; the other
    // tables use the standard symbol library and keep the style file for their labels.
    if (TextTable) {
        SymbolLibrary = standardStyles;
        Symbol = 1;
        UseSymbol = true;
        ViewSymbolByDef = 1;
        Text = true;
    } else {
        SymbolLibrary = PROJECTDEF_STDLIB;
        // Areas and kind 17 start with symbol 1, points and lines with symbol 0. The single and
        // the multi kind of a shape share their defaults.
        switch (Geometry) {
        case 3:
        case 6:
            Symbol = 1;
            BorderSymbol = 0;
            break;
        case 17: Symbol = 1; break;
        default: Symbol = 0; break;
        }
        DescrColorStyle = 1;
        DescrStyle = 1;
        DescrStyleLib = standardStyles;
    }
    UseColor = true;
    UseSymbol = true;
    Snappable = true;
    BorderSymbolLbr = PROJECTDEF_STDLIB;
}

QString TTableDef_::GetName() const
{
    // Only a signed integer name is turned into a code; any other variant type, the unsigned
    // integer included, is shown as its plain text.
    if (Name.VType() != varInteger)
        return SafeText(Name);
    qint32 kind = 0;
    switch (Geometry) {
    case 1:
    // A point table with Text set is coded as kind 17, so its numbers get the text code and not
    // the point code.
    case 4: kind = Text ? 17 : 1; break;
    case 2:
    case 5:
    case 3:
    case 6:
    case 17: kind = Geometry; break;
    default: return QStringLiteral("???");
    }
    return FormatSymbolCode(kind, Name.AsInteger());
}

qint32 TTableDef_::GetCacheTableID() const
{
    if (IsIntegerID(Name))
        return IntegerID(Name);
    if (!Name.IsString())
        return -1;
    const QString text = Name.AsString();
    if (text.isEmpty())
        return -1;
    const QChar first = text.at(0);
    // A text that starts with a digit is read whole, otherwise its first character is skipped:
    // "125" gives 125, "B0012" gives 12, and "Roads" leaves "oads", which is no number and gives
    // -1.
    const bool digit = first >= QLatin1Char('0') && first <= QLatin1Char('9');
    qint32 value = 0;
    return TryStrToInt(digit ? text : text.mid(1), value) ? value : -1;
}

qint32 TTableDef_::GetNumber() const
{
    if (Name.VType() == varInteger)
        return Name.AsInteger();
    qint32 value = 0;
    // The first character is dropped even when it is a digit, so the text "125" gives 25 here
    // although GetCacheTableID gives 125.
    return TryStrToInt(SafeText(Name).mid(1), value) ? value : 1;
}

void TTableDef_::SetNameIsNumber(bool Flag)
{
    if (Flag == NameIsNumber)
        return;
    // Name is converted before the flag changes, and the way to a number can lose the text:
    // "Roads" on a line table becomes 1, and switching back gives "L0001".
    Name = Flag ? OleVariant::FromI4(GetNumber()) : OleVariant::FromString(GetName());
    NameIsNumber = Flag;
}

TColumnDef_ *TTableDef_::FindColumn(const QString &ColumnName) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(GetColumn(i)->Name, ColumnName))
            return GetColumn(i);
    return nullptr;
}

bool TTableDef_::HasExpressionColumns() const
{
    for (int i = 0; i < Count(); ++i)
        if (GetColumn(i)->GetRestrictionKind() == 4)
            return true;
    return false;
}

void TTableDef_::GetExpressionColumns(TStringList &List) const
{
    // Earlier entries are dropped. The objects added are the table's own columns, so the list must
    // not be used after the columns are removed or the table is gone.
    List.Clear();
    for (int i = 0; i < Count(); ++i)
        if (GetColumn(i)->GetRestrictionKind() == 4)
            List.AddObject(GetColumn(i)->Name, GetColumn(i));
}

QString TTableDef_::GetDescription(int Index) const
{
    switch (Index) {
    case 0: return Description1;
    case 1: return Description2;
    case 2: return Description3;
    default: return QString();
    }
}

void TTableDef_::SetDescription(int Index, const QString &Value)
{
    // Index runs from 0 although the fields are numbered from 1; a write to any other index is
    // ignored, as a read of one gives an empty text.
    switch (Index) {
    case 0: Description1 = Value; break;
    case 1: Description2 = Value; break;
    case 2: Description3 = Value; break;
    default: break;
    }
}

void TTableDef_::Assign(const TTableDef_ &Other)
{
    if (&Other == this)
        return;
    // Name and flag are copied side by side. Going through SetNameIsNumber here could convert the
    // name instead of taking it over. The fields are listed by hand, so a new field is left out of
    // copies until it is added to this list.
    Name = Other.Name;
    NameIsNumber = Other.NameIsNumber;
    Unread = Other.Unread;
    Geometry = Other.Geometry;
    Text = Other.Text;
    Description = Other.Description;
    Category = Other.Category;
    Subcategory = Other.Subcategory;
    UndefinedItems = Other.UndefinedItems;
    UseColor = Other.UseColor;
    Color = Other.Color;
    ViewColorByDef = Other.ViewColorByDef;
    ColorTransfer = Other.ColorTransfer;
    QueryC = Other.QueryC;
    UseSymbol = Other.UseSymbol;
    Symbol = Other.Symbol;
    SymbolLibrary = Other.SymbolLibrary;
    ViewSymbolByDef = Other.ViewSymbolByDef;
    SymbolTransfer = Other.SymbolTransfer;
    QueryS = Other.QueryS;
    ShowBorder = Other.ShowBorder;
    UseBorderColor = Other.UseBorderColor;
    UseBorderSymbol = Other.UseBorderSymbol;
    BorderColor = Other.BorderColor;
    BorderSymbol = Other.BorderSymbol;
    BorderSymbolLbr = Other.BorderSymbolLbr;
    ViewBorderColorByDef = Other.ViewBorderColorByDef;
    ViewBorderSymbolByDef = Other.ViewBorderSymbolByDef;
    BorderColorTrf = Other.BorderColorTrf;
    BorderColorQuery = Other.BorderColorQuery;
    BorderSymbolTrf = Other.BorderSymbolTrf;
    BorderSymbolQuery = Other.BorderSymbolQuery;
    AngleKind = Other.AngleKind;
    Angle = Other.Angle;
    AngleDB = Other.AngleDB;
    Description1 = Other.Description1;
    Description2 = Other.Description2;
    Description3 = Other.Description3;
    DescrCount = Other.DescrCount;
    DescrStyleLib = Other.DescrStyleLib;
    DescrStyle = Other.DescrStyle;
    DescrColor = Other.DescrColor;
    DescrShow = Other.DescrShow;
    DescrColorStyle = Other.DescrColorStyle;
    DescrPosition = Other.DescrPosition;
    DescrTrans = Other.DescrTrans;
    Transparency = Other.Transparency;
    MinScale = Other.MinScale;
    MaxScale = Other.MaxScale;
    Snappable = Other.Snappable;
    SymbolLibIndex = Other.SymbolLibIndex;
}

bool TTableDef_::GetColumnArrays(OleVariant &Names, OleVariant &Types, OleVariant &Sizes) const
{
    if (Count() == 0)
        return false;
    QStringList names;
    QList<qint32> types, sizes;
    for (int i = 0; i < Count(); ++i) {
        const TColumnDef_ *column = GetColumn(i);
        names << column->Name;
        types << column->Type;
        // Type 131 (NUMERIC) packs two values into one: total digits in the low word, decimal
        // places above it. With 10 digits and 2 places the result is 10 + 2 * 65536 = 131082.
        sizes << (column->Type == 131 ? (column->Precision & 0xFFFF) + (column->Size & 0xFF) * 65536
                                      : column->Precision);
    }
    Names = OleVariant();
    Types = OleVariant();
    Sizes = OleVariant();
    StringsToVariant(names, Names);
    IntListToVariant(types, Types, true);
    IntListToVariant(sizes, Sizes, true);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TDatabaseDef_

TTableDef_ *TDatabaseDef_::AddTable(qint32 Geometry, bool TextTable, const OleVariant &TableName)
{
    std::unique_ptr<TTableDef_> table = NewTableDef(Geometry, TextTable, TableName);
    // The pointer is taken before the move, since the unique pointer is empty afterwards; the list
    // is the owner from then on.
    TTableDef_ *result = table.get();
    Append(std::move(table));
    return result;
}

void TDatabaseDef_::Assign(const TDatabaseDef_ &Other)
{
    Name = Other.Name;
    Description = Other.Description;
    UndefinedItems = Other.UndefinedItems;
    // The kept unknown attributes and elements of the database go along too, while its tables stay
    // as they are.
    Unread = Other.Unread;
}

int TDatabaseDef_::IndexOfTableDef(const QString &TableName, qint32 Kind) const
{
    for (int i = 0; i < Count(); ++i) {
        const TTableDef_ *table = GetTable(i);
        // The comparison uses GetName, so a line table stored as number 12 is found under "L0012"
        // and not under "12".
        if (AnsiSameText(table->GetName(), TableName) && (Kind == -1 || IsGeometryKindCompatible(Kind, table->Geometry)))
            return i;
    }
    return -1;
}

int TDatabaseDef_::IndexOfCacheTableID(qint32 Number) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetTable(i)->GetCacheTableID() == Number)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------------------------
// TProjectDef_: life, items, lookups, queries of the program

TProjectDef_::TProjectDef_(bool WithAutomation)
{
    if (!WithAutomation)
        return;
    // A failure in creating or connecting the twin is logged and swallowed, so the constructor
    // still succeeds, with Automation left empty.
    try {
        const ComPtr<IUnknown> object = CreateComObject(PROGID_IMRPROJECTRES);
        const ComPtr<IProjectDefTwin> twin = object.query<IProjectDefTwin>();
        if (!twin)
            throw EOleError(QStringLiteral("%1: %2").arg(PROGID_IMRPROJECTRES, SysErrorMessage(E_NOINTERFACE)),
                            E_NOINTERFACE);
        // The twin receives a plain pointer to this definition, which is why the destructor has to
        // take it back.
        twin->SetProjectDef(this);
        Automation = object.query<IDispatch>();
    } catch (const Exception &e) {
        // The definition works without its twin; only outside servers cannot reach it.
        PlatformLog(16, QStringLiteral("TProjectDef_"), QStringLiteral("Create - error: ") + e.Message());
    }
}

TProjectDef_::~TProjectDef_()
{
    // An outside holder may keep the twin alive beyond this object, so it is detached before the
    // items are destroyed.
    if (const ComPtr<IProjectDefTwin> twin = Automation.query<IProjectDefTwin>())
        twin->SetProjectDef(nullptr);
    Automation = nullptr;
    Clear();
}

TDatabaseDef_ *TProjectDef_::AddDatabase(const QString &Name)
{
    // No search for an existing definition of that name takes place; GetOrCreateTableDef looks
    // first and calls this only when there is none.
    auto database = std::make_unique<TDatabaseDef_>(Name);
    TDatabaseDef_ *result = database.get();
    Append(std::move(database));
    return result;
}

TTableDef_ *TProjectDef_::AddFreeTable(qint32 Geometry, bool TextTable, const OleVariant &Name)
{
    std::unique_ptr<TTableDef_> table = NewTableDef(Geometry, TextTable, Name);
    TTableDef_ *result = table.get();
    Append(std::move(table));
    return result;
}

void TProjectDef_::MarkModified() const
{
    if (FApplication)
        FApplication->MarkProjectModified();
}

int TProjectDef_::IndexOfDatabase(const QString &FileName) const
{
    const QString namePart = FileNamePart(FileName);
    // The mask must cover the whole FileName as given: "par*.mdb" fits "parcels.mdb" but not
    // "C:\data\parcels.mdb", whereas "*.mdb" fits both. A plain name still fits a full path
    // through its file-name part. Since the first hit wins, a broad mask placed early hides the
    // databases after it. The index returned counts all items of the mixed list, not just
    // databases.
    for (int i = 0; i < Count(); ++i)
        if (const TDatabaseDef_ *database = AsDatabaseDef(i))
            if (MatchesMask(FileName, database->Name) || AnsiSameText(database->Name, namePart))
                return i;
    return -1;
}

TDatabaseDef_ *TProjectDef_::FindDatabase(const OleVariant &Database) const
{
    int index = -1;
    if (IsIntegerID(Database)) {
        QString path;
        if (!FApplication || !FApplication->FindDatabaseByCacheID(IntegerID(Database), path))
            return nullptr;
        // The path is cut to its file name, so masks written for bare file names apply; a text
        // given by the caller is searched as it stands, path included.
        index = IndexOfDatabase(FileNamePart(path));
    } else if (Database.IsString()) {
        index = IndexOfDatabase(Database.AsString());
    }
    return index >= 0 ? AsDatabaseDef(index) : nullptr;
}

int TProjectDef_::IndexOfFreeTableDef(const QString &Name, qint32 Kind) const
{
    for (int i = 0; i < Count(); ++i)
        if (const TTableDef_ *table = AsTableDef(i))
            if (AnsiSameText(table->GetName(), Name) && (Kind < 0 || IsGeometryKindCompatible(Kind, table->Geometry)))
                return i;
    return -1;
}

TTableDef_ *TProjectDef_::FindTableDef(const QString &DatabaseFileName, const QString &TableName, qint32 Kind) const
{
    // Only the first matching database is searched. If it lacks the table, later databases that
    // would match as well are not tried, and the free tables answer instead.
    const int database = IndexOfDatabase(DatabaseFileName);
    if (database >= 0) {
        const TDatabaseDef_ *def = AsDatabaseDef(database);
        const int table = def->IndexOfTableDef(TableName, Kind);
        if (table >= 0)
            return def->GetTable(table);
    }
    const int free = IndexOfFreeTableDef(TableName, Kind);
    return free >= 0 ? AsTableDef(free) : nullptr;
}

TTableDef_ *TProjectDef_::FindTableDefByDBCacheID(qint32 CacheDatabaseID, const QString &TableName,
                                                   qint32 Kind) const
{
    QString path;
    if (!FApplication || !FApplication->FindDatabaseByCacheID(CacheDatabaseID, path))
        return nullptr;
    return FindTableDef(FileNamePart(path), TableName, Kind);
}

TTableDef_ *TProjectDef_::FindTableDefByCacheTableID(const OleVariant &Database, qint32 TableNumber) const
{
    // An unknown database is no failure here: the free tables are still searched by their number.
    if (const TDatabaseDef_ *database = FindDatabase(Database)) {
        const int index = database->IndexOfCacheTableID(TableNumber);
        if (index >= 0)
            return database->GetTable(index);
    }
    for (int i = 0; i < Count(); ++i)
        if (TTableDef_ *table = AsTableDef(i))
            if (table->GetCacheTableID() == TableNumber)
                return table;
    return nullptr;
}

TTableDef_ *TProjectDef_::FindTableDefByVariants(bool ByTableNumber, const OleVariant &Database,
                                                  const OleVariant &Table) const
{
    if (IsIntegerID(Table)) {
        // An integer is either a table number inside Database or a cache table ID. The cache ID
        // already determines the database path and the table name, so Database is ignored in that
        // case.
        if (ByTableNumber)
            return FindTableDefByCacheTableID(Database, IntegerID(Table));
        QString path, name;
        if (!FApplication || !FApplication->FindTableByCacheID(IntegerID(Table), path, name))
            return nullptr;
        return FindTableDef(FileNamePart(path), name, -1);
    }
    if (Table.IsString()) {
        if (IsIntegerID(Database))
            return FindTableDefByDBCacheID(IntegerID(Database), Table.AsString(), -1);
        if (Database.IsString())
            return FindTableDef(Database.AsString(), Table.AsString(), -1);
    }
    return nullptr;
}

TTableDef_ *TProjectDef_::GetOrCreateTableDef(qint32 Flags, qint32 Kind, const OleVariant &Database,
                                              const OleVariant &Table, bool *Created)
{
    if (Created)
        *Created = false;
    // With bit 1 of Flags an integer Table is a cache table ID, without it a table number.
    if (TTableDef_ *found = FindTableDefByVariants((Flags & 2) == 0, Database, Table))
        return found;
    // All refusals come before anything is added, so a refused call leaves the definition
    // unchanged. Kinds outside 1 to 6, such as 17, can be found but not created here.
    if (!(Flags & 1) || Kind < 1 || Kind > 6 || !(IsIntegerID(Table) || Table.IsString()))
        return nullptr;
    TDatabaseDef_ *database = FindDatabase(Database);
    // Only a text that is not blank can lead to a new database definition. With an ID that finds
    // no definition, database stays null and the new table becomes a free one.
    if (!database && Database.IsString() && !Database.AsString().trimmed().isEmpty())
        database = AddDatabase(Database.AsString());
    // Multi kinds are stored as their single kind, 5 becoming 2 for example; later lookups with
    // either kind still find the table, because the two stand for each other.
    std::unique_ptr<TTableDef_> table = NewTableDef(Kind > 3 ? Kind - 3 : Kind, false, Table);
    TTableDef_ *result = table.get();
    if (database)
        database->Append(std::move(table));
    else
        Append(std::move(table));
    if (Created)
        *Created = true;
    return result;
}

QString TProjectDef_::GetDatabaseCaption(const QString &Name) const
{
    const int index = IndexOfDatabase(Name);
    // An empty description counts as none, and the caller then gets back the name exactly as
    // passed, including any path.
    if (index >= 0 && !AsDatabaseDef(index)->Description.isEmpty())
        return AsDatabaseDef(index)->Description;
    return Name;
}

QString TProjectDef_::GetTableCaption(const QString &DatabaseFileName, const QString &TableName, qint32 Kind) const
{
    const TTableDef_ *table = FindTableDef(DatabaseFileName, TableName, Kind);
    return table && !table->Description.isEmpty() ? table->Description : TableName;
}

qint32 TProjectDef_::GetTableColor(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                                   qint32 Default) const
{
    const TTableDef_ *table = FindTableDef(DatabaseFileName, TableName, Kind);
    // The colour counts when it is marked as used or when the definition shows it in some way;
    // otherwise the table's stored value is ignored.
    return table && (table->UseColor || table->ViewColorByDef > 0) ? table->Color : Default;
}

qint32 TProjectDef_::GetTableSymbol(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                                    qint32 Default) const
{
    const TTableDef_ *table = FindTableDef(DatabaseFileName, TableName, Kind);
    return UsesSymbol(table) ? table->Symbol : Default;
}

QString TProjectDef_::GetTableSymbolLibrary(const QString &DatabaseFileName, const QString &TableName, qint32 Kind,
                                            const QString &Default) const
{
    const TTableDef_ *table = FindTableDef(DatabaseFileName, TableName, Kind);
    // Uses the same test as GetTableSymbol, so for the same table the number and the library come
    // either both from the definition or both from the caller's defaults.
    return UsesSymbol(table) ? table->SymbolLibrary : Default;
}

qint32 TProjectDef_::GetBorderSymbol(const QString &DatabaseFileName, const QString &TableName, qint32 Default) const
{
    // Kind 3 also admits multi areas (6), so both area kinds are found.
    const TTableDef_ *table = FindTableDef(DatabaseFileName, TableName, 3);
    return UsesBorderSymbol(table) ? table->BorderSymbol : Default;
}

QString TProjectDef_::GetBorderSymbolLibrary(const QString &DatabaseFileName, const QString &TableName,
                                             const QString &Default) const
{
    const TTableDef_ *table = FindTableDef(DatabaseFileName, TableName, 3);
    return UsesBorderSymbol(table) ? table->BorderSymbolLbr : Default;
}

bool TProjectDef_::EditByDialog()
{
    // Without an application no editor opens and the result is false, the same as when the dialog
    // is not confirmed.
    return FApplication && FApplication->EditProjectDef();
}
