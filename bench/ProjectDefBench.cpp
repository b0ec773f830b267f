// The project definition: value checks of the project resources on a column of 1,000 allowed texts and on one of
// 100 intervals, table lookups among 10,000 tables in 100 databases, and writing and reading a definition of
// 100,000 columns.
#include "projectdef/uProjectDef.h"

#include <QDomDocument>
#include <benchmark/benchmark.h>

namespace {

// A data tree that knows one table (cache table ID 1) of the database "/data/db99.mdb".
class TBenchApplication : public IProjectDefApplication {
public:
    // The path is filled in for whatever ID comes, so the return value alone tells a hit: true for
    // ID 1, false for the rest.
    bool FindDatabaseByCacheID(qint32 ID, QString &DatabasePath) override
    {
        DatabasePath = QStringLiteral("/data/db99.mdb");
        return ID == 1;
    }
    bool FindTableByCacheID(qint32 ID, QString &DatabasePath, QString &TableName) override
    {
        return IndexOfCacheTableID(ID, DatabasePath, TableName);
    }
    // Path and name match what Fill builds last: database 99 is added as db99.mdb and its table 99
    // as T99, the one table given restricted columns. Change the names in one place and the value
    // checks no longer reach that table.
    bool IndexOfCacheTableID(qint32 ID, QString &DatabasePath, QString &TableName) override
    {
        DatabasePath = QStringLiteral("/data/db99.mdb");
        TableName = QStringLiteral("T99");
        return ID == 1;
    }
    bool GetDatabaseTableNames(qint32, QStringList &) override { return false; }
    void ShowErrorMsg(const QString &, const QString &) override { }
    void MarkProjectModified() override { }
    QString ProjectTemplate() override { return QString(); }
    bool EditProjectDef() override { return false; }
};

// Leaves the column without a restriction; the caller sets one if needed and then moves the column
// into a table, which takes it over.
std::unique_ptr<TColumnDef_> Column(const QString &Name, qint32 Type, qint32 Precision)
{
    auto column = std::make_unique<TColumnDef_>();
    column->Name = Name;
    column->Type = Type;
    column->Precision = Precision;
    return column;
}

// 100 databases db0.mdb .. db99.mdb of 100 tables T0 .. T99 each; the last table of the last database has a
// column of 1,000 allowed texts and one of 100 intervals.
void Fill(TProjectDef_ &Def)
{
    // Databases and tables are later fetched by position, so the order of adding matters: position
    // 99 has to be db99.mdb and, in it, T99. The first argument of AddTable runs through 1 to 6,
    // so T0 gets 1, T5 gets 6, T6 gets 1 again and T99 gets 4.
    for (int d = 0; d < 100; ++d) {
        TDatabaseDef_ *database = Def.AddDatabase(QStringLiteral("db%1.mdb").arg(d));
        for (int t = 0; t < 100; ++t)
            database->AddTable(1 + t % 6, false, OleVariant::FromString(QStringLiteral("T%1").arg(t)));
    }
    TTableDef_ *table = Def.AsDatabaseDef(99)->GetTable(99);
    auto texts = Column(QStringLiteral("Kind"), 129, 20);
    // The restriction and its values carry the type of their column, 129 here and 5 for the
    // intervals below.
    auto values = std::make_unique<TColumnValuesDef_>(129);
    for (int i = 0; i < 1000; ++i) {
        auto value = std::make_unique<TColumnValueDef_>();
        value->Type = 129;
        value->Precision = 20;
        value->Value = OleVariant::FromString(QStringLiteral("kind %1").arg(i));
        values->Append(std::move(value));
    }
    // The restriction has to be in place before the column is moved into the table, since the
    // local pointer is empty after the move.
    texts->Restriction = std::move(values);
    table->Append(std::move(texts));
    auto numbers = Column(QStringLiteral("Width"), 5, 8);
    auto intervals = std::make_unique<TColumnIntervalsDef_>(5);
    for (int i = 0; i < 100; ++i) {
        auto interval = std::make_unique<TColumnIntervalDef_>();
        interval->Type = 5;
        // The intervals leave gaps between them: 0 to 5, 10 to 15 and so on up to 990 to 995. A
        // value such as 992.5 falls in the last one, while 997 would fall in none.
        interval->LeftValue = OleVariant::FromDouble(i * 10);
        interval->RightValue = OleVariant::FromDouble(i * 10 + 5);
        interval->LeftClosed = true;
        intervals->Append(std::move(interval));
    }
    numbers->Restriction = std::move(intervals);
    table->Append(std::move(numbers));
}

void BM_IsValidValueOf1000Texts(benchmark::State &State)
{
    TBenchApplication app;
    // Declared after the application, so the definition is destroyed first and its pointer to the
    // application stays valid throughout.
    TProjectDef_ def;
    Fill(def);
    def.SetApplication(&app);
    // The text is the last of the list and differs in case from the stored "kind 999", so the
    // check has to pass over 999 other texts and ignore case to accept it.
    const OleVariant last = OleVariant::FromString(QStringLiteral("KIND 999"));
    qint32 kind = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(def.IsValidValue(0, 1, QStringLiteral("Kind"), last, kind));
    // Zero means the value is accepted. The check is repeated once outside the loop, so a refusal
    // turns the result into an error and adds nothing to the measured time.
    if (def.IsValidValue(0, 1, QStringLiteral("Kind"), last, kind) != 0)
        State.SkipWithError("the last text is refused");
    State.SetItemsProcessed(State.iterations());
}

void BM_IsValidValueOf100Intervals(benchmark::State &State)
{
    TBenchApplication app;
    TProjectDef_ def;
    Fill(def);
    def.SetApplication(&app);
    // A text converted to the column's type first, inside the last interval.
    const OleVariant text = OleVariant::FromString(QStringLiteral("992.5"));
    qint32 kind = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(def.IsValidValue(2, 1, QStringLiteral("Width"), text, kind));
    if (def.IsValidValue(2, 1, QStringLiteral("Width"), text, kind) != 0)
        State.SkipWithError("the value is refused");
    State.SetItemsProcessed(State.iterations());
}

void BM_FindTableDefAmong10000(benchmark::State &State)
{
    TProjectDef_ def;
    Fill(def);
    // The lookup gets a full path and a lower-case table name, while the definition holds
    // "db99.mdb" and "T99". It must match a file name against a path and ignore case.
    const QString file = QStringLiteral("/data/db99.mdb"), table = QStringLiteral("t99");
    for (auto _ : State)
        benchmark::DoNotOptimize(def.FindTableDef(file, table, -1));
    // Compares addresses, so a different table that happens to be named T99, as there is one in
    // every database, counts as wrong.
    if (def.FindTableDef(file, table, -1) != def.AsDatabaseDef(99)->GetTable(99))
        State.SkipWithError("wrong table");
    State.SetItemsProcessed(State.iterations());
}

// 1,000 tables of 100 columns: every tenth column with two allowed values, every tenth with an interval.
void FillColumns(TProjectDef_ &Def)
{
    TDatabaseDef_ *database = Def.AddDatabase(QStringLiteral("*.mdb"));
    for (int t = 0; t < 1000; ++t) {
        // These tables are identified by the numbers 1 to 1000 and not by a text as in Fill.
        TTableDef_ *table = database->AddTable(1 + t % 6, false, OleVariant::FromI4(t + 1));
        for (int c = 0; c < 100; ++c) {
            // Odd columns get type 3 and even ones 129. The remainders tested below keep to that:
            // 1, 11, 21 are odd and take values of type 3, while 2, 12, 22 are even and take
            // intervals of type 129. A table thus has ten of each.
            auto column = Column(QStringLiteral("COL%1").arg(c), c % 2 ? 3 : 129, 10);
            if (c % 10 == 1) {
                auto values = std::make_unique<TColumnValuesDef_>(3);
                for (int v : {1, 2}) {
                    auto value = std::make_unique<TColumnValueDef_>();
                    value->Type = 3;
                    value->Value = OleVariant::FromI4(v);
                    values->Append(std::move(value));
                }
                column->Restriction = std::move(values);
            } else if (c % 10 == 2) {
                auto intervals = std::make_unique<TColumnIntervalsDef_>(129);
                auto interval = std::make_unique<TColumnIntervalDef_>();
                interval->Type = 129;
                interval->LeftValue = OleVariant::FromString("A");
                interval->RightValue = OleVariant::FromString("M");
                intervals->Append(std::move(interval));
                column->Restriction = std::move(intervals);
            }
            table->Append(std::move(column));
        }
    }
}

// Builds the document tree and turns it into text, so a measured save contains both steps. The
// root is only there to give SaveToXML an element to add to.
QByteArray Written(const TProjectDef_ &Def)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    Def.SaveToXML(root, nullptr);
    return doc.toByteArray(1);
}

void BM_SaveDefinitionOf100000Columns(benchmark::State &State)
{
    TProjectDef_ def;
    FillColumns(def);
    qint64 bytes = 0;
    for (auto _ : State)
        bytes += Written(def).size();
    State.SetBytesProcessed(bytes);
}

// The text is made once before the loop. An iteration covers parsing it, building the definition
// and destroying both again, since document and definition are local to the loop body.
void BM_LoadDefinitionOf100000Columns(benchmark::State &State)
{
    TProjectDef_ source;
    FillColumns(source);
    const QByteArray xml = Written(source);
    qint64 bytes = 0;
    for (auto _ : State) {
        QDomDocument doc;
        doc.setContent(xml);
        TProjectDef_ def;
        def.LoadFromXML(doc.documentElement().firstChildElement(QStringLiteral("ProjectDef")), nullptr);
        // FillColumns makes a single database, so its 1,000 tables must all come back at position
        // 0.
        if (def.AsDatabaseDef(0)->Count() != 1000)
            State.SkipWithError("tables lost");
        bytes += xml.size();
    }
    State.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_IsValidValueOf1000Texts);
BENCHMARK(BM_IsValidValueOf100Intervals);
BENCHMARK(BM_FindTableDefAmong10000);
BENCHMARK(BM_SaveDefinitionOf100000Columns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDefinitionOf100000Columns)->Unit(benchmark::kMillisecond);
