// Shared by the tests of projectdef/: a definition with two databases and free tables of every kind whose columns
// carry every kind of restriction, and the definition written into a fresh document.
#pragma once

#include "projectdef/uProjectDef.h"

#include <QDomDocument>
#include <QMap>
#include <QStringList>
#include <tuple>

// Builds definitions for the tests and stands in for the application around them. Small helpers
// make columns, allowed values and intervals. AddRestrictedColumns combines them into a fixed set
// of four columns, and FillFullDefinition puts that set on nearly every table of a complete
// definition. WriteDefinition turns a definition into XML for comparison. The fake application
// answers ID lookups from maps the test fills and records messages and modifications for it to
// inspect. Column order and names here are relied on by index and by text in the tests.
inline std::unique_ptr<TColumnDef_> MakeColumn(const QString &Name, qint32 Type, qint32 Precision, qint32 Size = 0)
{
    auto column = std::make_unique<TColumnDef_>();
    column->Name = Name;
    column->Type = Type;
    column->Precision = Precision;
    column->Size = Size;
    return column;
}

// Type is given apart from the value because the two may differ: a text value is stored under
// column type 129 or 130. The list takes ownership of the item.
inline void AddAllowedValue(TColumnValuesDef_ &List, const OleVariant &Value, qint32 Type, qint32 Precision = 0,
                            quint8 Scale = 0)
{
    auto item = std::make_unique<TColumnValueDef_>();
    item->Value = Value;
    item->Type = Type;
    item->Precision = Precision;
    item->Scale = Scale;
    List.Append(std::move(item));
}

inline TColumnIntervalDef_ *AddAllowedInterval(TColumnIntervalsDef_ &List, qint32 Type, const OleVariant &Left,
                                               const OleVariant &Right)
{
    auto item = std::make_unique<TColumnIntervalDef_>();
    item->Type = Type;
    item->LeftValue = Left;
    item->RightValue = Right;
    // The pointer has to be taken before the move, which leaves item null. The list owns the
    // interval afterwards, so the result is valid only as long as the interval stays in it.
    TColumnIntervalDef_ *result = item.get();
    List.Append(std::move(item));
    return result;
}

// Columns with no restriction, values, intervals and an expression.
inline void AddRestrictedColumns(TTableDef_ &Table)
{
    // The tests address these columns by index: ID 0, Kind 1, Width 2, Note 3. New columns belong
    // after them.
    Table.Append(MakeColumn(QStringLiteral("ID"), 3, 4));
    auto kind = MakeColumn(QStringLiteral("Kind"), 129, 10);
    auto values = std::make_unique<TColumnValuesDef_>(129);
    // With this set, road is accepted and Road is not, which the round trip uses to see that the
    // flag survives.
    values->CaseSensitive = true;
    AddAllowedValue(*values, OleVariant::FromString("road"), 129, 10);
    AddAllowedValue(*values, OleVariant::FromString("path"), 129, 10);
    kind->Restriction = std::move(values);
    Table.Append(std::move(kind));
    auto width = MakeColumn(QStringLiteral("Width"), 131, 5, 2);
    auto intervals = std::make_unique<TColumnIntervalsDef_>(131);
    // The ends have different variant types, a byte and a double, so a reader has to restore the
    // type of each end by itself.
    TColumnIntervalDef_ *interval = AddAllowedInterval(*intervals, 131, OleVariant::FromUI1(0),
                                                       OleVariant::FromDouble(12.5));
    // LeftIsMin removes the lower bound, so the stored 0 does not limit anything: -999.99 is
    // valid. The right end stays open, so 12.5 itself lies outside.
    interval->LeftClosed = interval->LeftIsMin = true;
    interval->Precision = 5;
    interval->Scale = 2;
    width->Restriction = std::move(intervals);
    Table.Append(std::move(width));
    auto note = MakeColumn(QStringLiteral("Note"), 130, 50);
    auto expression = std::make_unique<TColumnExpressionDef_>(130);
    expression->Expression = QStringLiteral("[Kind] = 'road'");
    note->Restriction = std::move(expression);
    Table.Append(std::move(note));
}

// Two databases (a mask and a file name) and free tables of every kind, free columns at the end.
inline void FillFullDefinition(TProjectDef_ &Def)
{
    TDatabaseDef_ *mdb = Def.AddDatabase(QStringLiteral("*.mdb"));
    mdb->Description = QStringLiteral("Access data");
    TTableDef_ *roads = mdb->AddTable(2, false, OleVariant::FromI4(12));
    roads->Description = QStringLiteral("Roads");
    // The values set here differ from one another and from zero, so an attribute that gets lost or
    // swapped changes the written document.
    roads->Color = 0x00FF8000;
    roads->SymbolLibrary = QStringLiteral("/libs/roads.sli");
    roads->DescrCount = 2;
    roads->Description1 = QStringLiteral("@NAME");
    roads->Description2 = QStringLiteral(">label<");
    roads->DescrPosition = 4;
    roads->MinScale = 500;
    roads->Snappable = false;
    AddRestrictedColumns(*roads);
    TDatabaseDef_ *block = Def.AddDatabase(QStringLiteral("city.blk"));
    block->UndefinedItems = false;
    TTableDef_ *parcels = block->AddTable(6, false, OleVariant::FromString("Parcels"));
    parcels->ShowBorder = true;
    parcels->UseBorderColor = true;
    parcels->BorderColor = 0x00FFFFFF;
    parcels->ViewBorderSymbolByDef = 2;
    parcels->BorderSymbolTrf = QStringLiteral("Borders");
    parcels->BorderSymbolQuery = QStringLiteral("@KIND");
    parcels->Category = QStringLiteral("Land");
    parcels->Subcategory = QStringLiteral("Parcels");
    AddRestrictedColumns(*parcels);
    // Number and transparency derive from the kind, giving tables 10 to 60 and 170, so tables that
    // trade places or settings do not compare equal.
    for (qint32 kind : {1, 2, 3, 4, 5, 6, 17}) {
        TTableDef_ *table = Def.AddFreeTable(kind, false, OleVariant::FromI4(kind * 10));
        table->Transparency = kind;
        // Rotation is read back for point tables only; set on a line or area table it would not
        // survive a round trip.
        if (kind == 1) {
            table->AngleKind = 2;
            table->AngleDB = QStringLiteral("ROT");
        }
        AddRestrictedColumns(*table);
    }
    TTableDef_ *labels = Def.AddFreeTable(1, true, OleVariant::FromI4(3));
    labels->Angle = 12.3;
    labels->AngleKind = 1;
    labels->ViewSymbolByDef = 2;
    labels->SymbolTransfer = QStringLiteral("Styles");
    labels->QueryS = QStringLiteral("@STYLE");
    // This column must stay the last item, since the round trip looks it up at Count() - 1.
    Def.Append(MakeColumn(QStringLiteral("FREE"), 20, 8));
}

// The definition written under a fresh "Project" root.
inline QDomElement WriteDefinition(const TProjectDef_ &Def, QDomDocument &Doc, ISubstPathManager *Paths = nullptr)
{
    // Doc has to be empty, as a document holds a single root element. Writing the same definition
    // twice therefore takes two documents.
    QDomElement root = Doc.createElement(QStringLiteral("Project"));
    Doc.appendChild(root);
    Def.SaveToXML(root, Paths);
    return root.firstChildElement(QStringLiteral("ProjectDef"));
}

// An application that knows databases and tables by cache ID, records its messages and modifications and
// answers the definition editor as told.
class TProjectDefFakeApplication : public IProjectDefApplication {
public:
    QMap<qint32, QString> Databases;                     // cache database ID -> path
    QMap<qint32, std::pair<QString, QString>> Tables;    // cache table ID -> database path, table name
    QMap<qint32, QStringList> FeatureTables;             // cache database ID -> its feature tables
    QStringList Messages;
    int Modified = 0;
    bool EditAnswer = false;

    // As in the other lookups, an unknown ID returns false and leaves the output alone.
    bool FindDatabaseByCacheID(qint32 ID, QString &DatabasePath) override
    {
        if (!Databases.contains(ID))
            return false;
        DatabasePath = Databases.value(ID);
        return true;
    }
    bool FindTableByCacheID(qint32 ID, QString &DatabasePath, QString &TableName) override
    {
        // Both table lookups share one map, so a test fills Tables once whichever way the
        // definition asks.
        return IndexOfCacheTableID(ID, DatabasePath, TableName);
    }
    bool IndexOfCacheTableID(qint32 ID, QString &DatabasePath, QString &TableName) override
    {
        if (!Tables.contains(ID))
            return false;
        std::tie(DatabasePath, TableName) = Tables.value(ID);
        return true;
    }
    // A missing entry means that the tables cannot be listed, which is not the same as an entry
    // with an empty list.
    bool GetDatabaseTableNames(qint32 ID, QStringList &Names) override
    {
        if (!FeatureTables.contains(ID))
            return false;
        Names = FeatureTables.value(ID);
        return true;
    }
    // The title is dropped, so tests compare the message text alone.
    void ShowErrorMsg(const QString &Title, const QString &Text) override { Messages << Text; }
    // A counter rather than a flag shows whether one call marked the project once, twice or not at
    // all.
    void MarkProjectModified() override { ++Modified; }
    QString ProjectTemplate() override { return QString(); }
    bool EditProjectDef() override { return EditAnswer; }
};
