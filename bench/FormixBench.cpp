// Expression evaluation: a four-term boolean expression over the 100,000 records of a generated GeoPackage table,
// through the handler as the transfer wizards run it (begin, one evaluation per record number, end), and the
// compiled form alone over records held in memory (what the map control's drawing thread adds per feature).
// Reports evaluations per second.
#include "outside/uFormixHandler.h"
#include "outside/uMRCoClasses.h"
#include "outside/uOgrSource.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <stdexcept>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace {

// Evaluates one expression in two ways: through the handler, which is given record numbers of a
// GeoPackage table, and through a compiled program that gets its columns from objects in memory.
// Both compare each result with Expected(), so a fast but wrong evaluation ends as an error
// instead of a good figure. The comparison lies within the measured time in both, while writing
// the table and preparing the records do not.
constexpr int kRecords = 100000;
const QString kExpression =
    QStringLiteral("(@CNT > 5000) and (@AREA >= 1600) and (@NAME = 'area') or (@CNT mod 7 = 0)");

// Every record has AREA 1600 and NAME 'area', so only the two conditions on CNT can change the
// result. 5001 is true by the first and 4998 by the second (7 * 714), while 5000 leaves 2 and is
// false.
bool Expected(int cnt) { return cnt > 5000 || cnt % 7 == 0; }

// 100,000 small squares with a name, an area and a count.
QString WriteAreas(const QString &folder)
{
    InitGdal();
    const QString path = folder + QStringLiteral("/areas.gpkg");
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GPKG")->Create(path.toUtf8().constData(), 0, 0, 0,
                                                                             GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer("areas", nullptr, wkbPolygon, nullptr);
    OGRFieldDefn name("NAME", OFTString), area("AREA", OFTReal), count("CNT", OFTInteger);
    (void)layer->CreateField(&name);
    (void)layer->CreateField(&area);
    (void)layer->CreateField(&count);
    (void)ds->StartTransaction();
    // All the inserts share the transaction opened above; committing each one by itself would be
    // far slower.
    for (int i = 0; i < kRecords; ++i) {
        // 400 squares to a row, 50 units apart; the integer division gives the row. Record 1000 is
        // at x 10000, y 100. With sides of 40 the squares do not touch, and their area is the 1600
        // stored in AREA.
        const double x = (i % 400) * 50.0, y = (i / 400) * 50.0;
        OGRLinearRing ring;
        ring.addPoint(x, y);
        ring.addPoint(x + 40, y);
        ring.addPoint(x + 40, y + 40);
        ring.addPoint(x, y + 40);
        // The first point is repeated because a polygon ring has to be closed.
        ring.addPoint(x, y);
        OGRPolygon polygon;
        // addRing and SetGeometry copy what they are given, so the ring and the polygon can live
        // on the stack.
        polygon.addRing(&ring);
        OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        f->SetField("NAME", "area");
        f->SetField("AREA", 1600.0);
        f->SetField("CNT", i);
        f->SetGeometry(&polygon);
        const OGRErr err = layer->CreateFeature(f);
        // Freed before the check, so a failed insert does not leave the feature behind when the
        // exception is thrown.
        OGRFeature::DestroyFeature(f);
        if (err != OGRERR_NONE)
            throw std::runtime_error("the benchmark data cannot be written");
    }
    (void)ds->CommitTransaction();
    // Closing writes out what is pending and frees the layer too; the path is handed on only after
    // that.
    GDALClose(ds);
    return path;
}

void BM_HandlerOverTable(benchmark::State &state)
{
    // Static, so the table is written once per process, and dir comes first because path is made
    // inside it.
    static QTemporaryDir dir;
    static const QString path = WriteAreas(dir.path());
    ComPtr<ITSimpleFeatureEntry> db = CoTSimpleFeatureEntry::Create();
    db->setProvider(PROVIDER_OGR);
    db->setItemPath(path);
    db->connect(1);
    ComPtr<ITSimpleFeatureTable> table = db->tables()->item(0);
    // The record numbers as the wizards take them from the data set.
    QList<qint64> numbers;
    // Runs parallel to numbers: counts[i] is the CNT of the record numbers[i]. A row key need not
    // equal CNT, so the expected result is taken from here.
    QList<int> counts;
    ComPtr<ITDataSet> set = CoTDataSet::Create();
    set->open(table);
    for (bool ok = set->first(); ok; ok = set->next()) {
        numbers << set->rowKey();
        counts << int(set->asInteger(QStringLiteral("CNT")));
    }
    ComPtr<IFormixHandler> handler = CoFormixHandler::Create();
    handler->setTable(ComPtr<IDispatch>(table));
    handler->setExpression(kExpression);
    double seconds = 0;
    qint64 evaluations = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Beginning and ending are inside the timed part, so their cost is spread over the 100,000
        // evaluations.
        if (FAILED(handler->beginEvaluation())) {
            state.SkipWithError("the evaluation does not begin");
            return;
        }
        qint64 wrong = 0;
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            // A failed call counts as a wrong result, as the conditions stop at the first failure.
            // Any value but 0 is taken as true.
            qint64 v = -1;
            if (FAILED(handler->evaluate(numbers[i])) || FAILED(handler->resultAsInteger(0, v)) ||
                (v != 0) != Expected(counts[i]))
                ++wrong;
        }
        handler->endEvaluation();
        seconds += timer.nsecsElapsed() / 1e9;
        evaluations += numbers.size();
        // The size check catches a data set that gave too few records, or none, which would
        // otherwise pass without a wrong result.
        if (wrong || numbers.size() != kRecords)
            state.SkipWithError("wrong results");
    }
    state.counters["evaluations_per_s"] = seconds > 0 ? double(evaluations) / seconds : 0;
}
BENCHMARK(BM_HandlerOverTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// Records held in memory: the columns by slot.
class TMemoryRecord : public IFormixRecord {
public:
    // One place for each column the expression names: CNT, AREA and NAME. Column() does not check
    // the slot, so an expression with a fourth column needs a larger array.
    TFormixValue Values[3];
    TFormixValue Column(qint32 slot) override { return Values[slot]; }
    bool Measure(TFormixMeasure, double &) override { return false; }
};

void BM_CompiledForm(benchmark::State &state)
{
    TFormixError error;
    const TFormixProgramPtr program = TFormixProgram::Compile(
        kExpression,
        [](const TFormixColumnRef &ref, TFormixType &type, QString &name) {
            // The name is put in upper case first, since the type below and the filling of the
            // records both compare it with upper-case names. A name other than NAME or AREA is
            // taken as an integer, which is right for CNT.
            name = ref.Name.toUpper();
            type = name == QLatin1String("NAME") ? TFormixType::Text
                   : name == QLatin1String("AREA") ? TFormixType::Double
                                                   : TFormixType::Integer;
            return S_OK;
        },
        error);
    if (!program) {
        state.SkipWithError("the expression does not parse");
        return;
    }
    std::vector<TMemoryRecord> records(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        // A column's position in this list is the slot Evaluate asks for. Filling by name keeps
        // the records right whatever order the columns are in.
        const QStringList &columns = program->Columns();
        for (qsizetype c = 0; c < columns.size(); ++c)
            records[size_t(i)].Values[c] = columns[c] == QLatin1String("NAME") ? TFormixValue::Text(QStringLiteral("area"))
                                           : columns[c] == QLatin1String("AREA") ? TFormixValue::Double(1600)
                                                                                 : TFormixValue::Integer(i);
    }
    double seconds = 0;
    qint64 evaluations = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        qint64 wrong = 0;
        for (int i = 0; i < kRecords; ++i) {
            const TFormixValue v = program->Evaluate(records[size_t(i)]);
            // The comparison adds 1 for each mismatch. For record 7 both sides are true, so
            // nothing is added.
            wrong += (v.I != 0) != Expected(i);
        }
        seconds += timer.nsecsElapsed() / 1e9;
        evaluations += kRecords;
        if (wrong)
            state.SkipWithError("wrong results");
    }
    state.counters["evaluations_per_s"] = seconds > 0 ? double(evaluations) / seconds : 0;
}
BENCHMARK(BM_CompiledForm)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// Supplies this program's main(), so it may stand in only one of the files linked together.
BENCHMARK_MAIN();
