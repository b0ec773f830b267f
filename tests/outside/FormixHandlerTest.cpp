// The expression handler: parsing with error positions, result kinds, the operator lists and their texts, the
// language's values (null, three-valued logic, functions), and evaluation over a feature table of the data manager.
#include "outside/uFormixHandler.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRKernel.h"
#include "outside/uMRLanguageManager.h"
#include "outside/uOgrSource.h"
#include "platform/uClock.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// One square parcel: H and V are the corner with the smallest coordinates, Size is the side. From
// these the ring, the AREA value and the expected results of the geometry functions follow, so
// changing a number here changes expectations in several tests.
struct TParcel {
    int Katuz; // 0: NULL
    const char *Parc;
    int Color;
    double H, V, Size;
};

// "parcels.gpkg": square areas with KATUZ (integer), PARC_C (text), _COLOR (integer), FOUNDED (date), AREA (real,
// the size of the area); the fourth
// parcel has NULL in KATUZ, PARC_C and FOUNDED.
const TParcel Parcels[] = {
    {123, "45/6", 0x0000FF, 0, 0, 10},
    {123, "45/7", 0x00FF00, 20, 0, 20},
    {124, "45/6", 0xFF0000, 0, 30, 5},
    {0, nullptr, 0x00FFFF, 40, 40, 2},
};

// Writes the parcels in the order of the array and returns the path of the finished file. The
// tests pair the records they read with the array by position, so this order matters.
QString WriteParcels(const QString &folder)
{
    // The driver lookup below finds only registered drivers, so GDAL has to be initialised before
    // it.
    InitGdal();
    const QString path = folder + QStringLiteral("/parcels.gpkg");
    GDALDriver *d = GetGDALDriverManager()->GetDriverByName("GPKG");
    // Zero raster sizes and bands with GDT_Unknown ask for a dataset that holds vector layers
    // only.
    GDALDataset *ds = d->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer("parcels", nullptr, wkbPolygon, nullptr);
    OGRFieldDefn katuz("KATUZ", OFTInteger), parc("PARC_C", OFTString), color("_COLOR", OFTInteger),
        founded("FOUNDED", OFTDate), area("AREA", OFTReal);
    for (OGRFieldDefn *f : {&katuz, &parc, &color, &founded, &area})
        EXPECT_EQ(layer->CreateField(f), OGRERR_NONE);
    // Counts the parcels to give each founding date its own year, month and day: 2000-01-10,
    // 2001-02-11, 2002-03-12. The test of year() and month() relies on these.
    int n = 0;
    for (const TParcel &p : Parcels) {
        OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        // A zero Katuz leaves all three fields unset, and unset fields are stored as NULL. It also
        // keeps the null Parc pointer of that parcel away from SetField.
        if (p.Katuz) {
            f->SetField("KATUZ", p.Katuz);
            f->SetField("PARC_C", p.Parc);
            f->SetField("FOUNDED", 2000 + n, 1 + n, 10 + n);
        }
        f->SetField("_COLOR", p.Color);
        // The column holds the same number as the geometric area, for example 10 * 10 = 100 for
        // the first parcel.
        f->SetField("AREA", p.Size * p.Size);
        OGRLinearRing ring;
        ring.addPoint(p.H, p.V);
        ring.addPoint(p.H + p.Size, p.V);
        ring.addPoint(p.H + p.Size, p.V + p.Size);
        ring.addPoint(p.H, p.V + p.Size);
        // The first point is repeated because a polygon ring has to be closed.
        ring.addPoint(p.H, p.V);
        OGRPolygon polygon;
        polygon.addRing(&ring);
        // addRing and SetGeometry both copy what they are given, so the ring and the polygon may
        // stay on the stack and end with this pass of the loop.
        f->SetGeometry(&polygon);
        EXPECT_EQ(layer->CreateFeature(f), OGRERR_NONE);
        // CreateFeature writes the feature but does not take it over, so it is released here, by
        // GDAL's own function because GDAL allocated it.
        OGRFeature::DestroyFeature(f);
        ++n;
    }
    // Closing writes out what is still buffered and frees the layer. It has to happen before the
    // path is returned, because the fixture opens the file again through the data manager.
    GDALClose(ds);
    return path;
}

// A connected database with the parcels table and a handler bound to that table. Each test builds
// its own, so files, expressions and evaluation state do not pass from one test to another.
struct TParcelsFixture {
    TParcelsFixture()
    {
        // Provider and path are set before connecting, and the table is taken afterwards; item 0
        // is the parcels layer, the one layer the file was given.
        Db = CoTSimpleFeatureEntry::Create();
        Db->setName(QStringLiteral("CADASTRE"));
        Db->setProvider(PROVIDER_OGR);
        Db->setItemPath(WriteParcels(Dir.path()));
        Db->connect(1);
        Table = Db->tables()->item(0);
        Handler = CoFormixHandler::Create();
        EXPECT_EQ(Handler->setTable(ComPtr<IDispatch>(Table)), S_OK);
    }
    // The record numbers of the table in reading order.
    QList<qint64> RecordNumbers()
    {
        // Reads through a data set of its own, so it can be called while the handler has an
        // evaluation open. It collects row keys rather than positions, since evaluate() is given a
        // record number. An empty table gives an empty list.
        QList<qint64> numbers;
        ComPtr<ITDataSet> set = CoTDataSet::Create();
        set->open(Table);
        for (bool ok = set->first(); ok; ok = set->next())
            numbers << set->rowKey();
        return numbers;
    }
    // The result of every record as text ("null" for none).
    QStringList Evaluate(const QString &text)
    {
        // Runs the whole cycle the handler expects: set the text, begin, evaluate each record,
        // end. Failures are reported but do not stop the run, so the list still has one entry for
        // each record.
        EXPECT_EQ(Handler->setExpression(text), S_OK);
        QStringList out;
        EXPECT_EQ(Handler->beginEvaluation(), S_OK);
        for (qint64 n : RecordNumbers()) {
            EXPECT_EQ(Handler->evaluate(n), S_OK);
            // Starts at -1 so that a call that leaves it untouched is not taken for a count.
            // Anything but exactly one result stays "null" in the list.
            qint32 count = -1;
            Handler->resultCount(count);
            QString value = QStringLiteral("null");
            if (count == 1)
                Handler->resultAsText(0, value);
            out << value;
        }
        Handler->endEvaluation();
        return out;
    }

    QTemporaryDir Dir;
    ComPtr<ITSimpleFeatureEntry> Db;
    ComPtr<ITSimpleFeatureTable> Table;
    ComPtr<IFormixHandler> Handler;
};

// The state of the handler's last error. Position counts characters from 1, and Length is 0 where
// the error lies at the end of the text and there is nothing to mark.
struct TErrorOf {
    HRESULT Code = S_OK;
    qint32 Position = 0, Length = 0;
    QString Text;
};

// Sets and tests one text and collects the error the handler reports. setExpression is expected to
// succeed even for a broken text; the fault shows only in test(). The kind is read when the caller
// passes a pointer for it.
TErrorOf TestExpression(IFormixHandler *h, const QString &text, qint32 *kind = nullptr)
{
    EXPECT_EQ(h->setExpression(text), S_OK);
    qint32 result = 0;
    EXPECT_EQ(h->test(0, 0, result), S_OK);
    TErrorOf e;
    h->lastErrorCode(e.Code);
    h->errorPosition(e.Position);
    h->errorLength(e.Length);
    h->lastErrorText(e.Text);
    // The result of test() must be negative exactly when the error code is a failure. The message
    // shows the first 60 characters because some texts here are many thousands long.
    EXPECT_EQ(result < 0, FAILED(e.Code)) << text.left(60).toStdString();
    if (kind)
        h->resultKind(*kind);
    return e;
}

// A record of named values for the evaluation of programs without a table.
class TValuesRecord : public IFormixRecord {
public:
    // Keyed by the column name as the schema spells it, since that is the name the program keeps
    // for a slot.
    QHash<QString, OleVariant> Values;
    // Not owned. It has to point at the program being evaluated before Evaluate is called, because
    // Column() needs it to turn a slot into a name.
    const TFormixProgram *Program = nullptr;
    // The slot indexes the program's column list, the name found there picks the value, and the
    // value is converted to the language's own type.
    TFormixValue Column(qint32 slot) override { return FormixValueOf(Values.value(Program->Columns()[slot])); }
    // There is no geometry behind these records, so no measure has a value.
    bool Measure(TFormixMeasure, double &) override { return false; }
};

// Builds the column lookup that Compile calls. The map is captured by value, so the returned
// function stays usable after a temporary argument is gone.
TFormixSchema SchemaOf(const QHash<QString, TFormixType> &columns)
{
    return [columns](const TFormixColumnRef &ref, TFormixType &type, QString &name) -> HRESULT {
        for (auto it = columns.begin(); it != columns.end(); ++it)
            if (it.key().compare(ref.Name, Qt::CaseInsensitive) == 0) {
                // The name handed back is the map's spelling, not the one in the expression. With
                // @a in the text and "A" in the map the program stores "A", which is what
                // TValuesRecord looks up.
                type = it.value();
                name = it.key();
                return S_OK;
            }
        return FORMIX_E_COLUMN;
    };
}

} // namespace

// Follows one filter through kind, text, integer and double. In the last parcel both comparisons
// are NULL, and NULL and NULL is NULL, so that record has no result instead of False.
TEST(FormixHandler, ParcelFilterIsTrueForItsParcelOnly)
{
    TParcelsFixture f;
    qint32 kind = 0;
    const TErrorOf e = TestExpression(f.Handler.get(), QStringLiteral("(@KATUZ = 123) and (@PARC_C = '45/6' )"), &kind);
    EXPECT_EQ(e.Code, S_OK);
    EXPECT_EQ(kind, 8);
    // The parcel with NULLs gives no value at all.
    EXPECT_EQ(f.Evaluate(QStringLiteral("(@KATUZ = 123) and (@PARC_C = '45/6' )")),
              QStringList({"True", "False", "False", "null"}));

    // The same run through the integer and double readers.
    ASSERT_EQ(f.Handler->beginEvaluation(), S_OK);
    const QList<qint64> numbers = f.RecordNumbers();
    // The first parcel satisfies both conditions, so the readers must turn True into 1 and 1.0.
    ASSERT_EQ(f.Handler->evaluate(numbers[0]), S_OK);
    qint64 i = -1;
    double d = -1;
    EXPECT_EQ(f.Handler->resultAsInteger(0, i), S_OK);
    EXPECT_EQ(f.Handler->resultAsDouble(0, d), S_OK);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(d, 1.0);
    // The record has a single result at index 0, so index 1 is already outside.
    EXPECT_EQ(f.Handler->resultAsInteger(1, i), DISP_E_BADINDEX);
    EXPECT_EQ(f.Handler->endEvaluation(), S_OK);
}

TEST(FormixHandler, BadTextsGiveTheirErrorAtTheirPlace)
{
    TParcelsFixture f;
    // The brackets balance around a valid number, so nothing but the nesting limit can refuse this
    // text. The next one never closes its brackets, and the limit has to be reported before the
    // missing bracket is.
    const QString deep = QString(10000, QLatin1Char('(')) + QStringLiteral("1") + QString(10000, QLatin1Char(')'));
    const QString open = QString(10000, QLatin1Char('('));
    struct TCase {
        QString Text;
        HRESULT Code;
        qint32 Position, Length;
    };
    // Where the error is placed depends on its sort. A missing closing bracket is shown at the
    // opening one left over, a type error at the operator, an unclosed text from its quote. In
    // "@AREA * * 2" the second star is character 9. A text that ends too early is marked just
    // behind its last character: "@KATUZ +" has 8 characters, so the position is 9 with length 0.
    // The model case marks the whole reference, 11 characters of "@(Cadastre)" and 14 of
    // "db.owners.NAME".
    const TCase cases[] = {
        {"@AREA * * 2", FORMIX_E_SYNTAX, 9, 1},
        {"@NOPE * * 2", FORMIX_E_SYNTAX, 9, 1}, // an error of the syntax comes before an unknown column
        {"@NOPE * 'a'", FORMIX_E_COLUMN, 1, 5},  // ... and an unknown column before a type error
        {"@NOPE + 1", FORMIX_E_COLUMN, 1, 5},
        {"", FORMIX_E_EMPTY, 1, 0},
        {"   ", FORMIX_E_EMPTY, 1, 0},
        {"'45/6", FORMIX_E_TEXT, 1, 5},
        {"@PARC_C = 'it''s", FORMIX_E_TEXT, 11, 6},
        {"(@KATUZ = 123", FORMIX_E_BRACKET, 1, 1},
        {"@KATUZ = 123)", FORMIX_E_BRACKET, 13, 1},
        {"((1) + 2", FORMIX_E_BRACKET, 1, 1},
        {"abs(1", FORMIX_E_BRACKET, 4, 1},
        {"@KATUZ in (1, 2", FORMIX_E_BRACKET, 11, 1},
        {"@KATUZ +", FORMIX_E_END, 9, 0},
        {"case when @KATUZ = 1 then 2", FORMIX_E_END, 28, 0},
        {"@ + 1", FORMIX_E_SYNTAX, 1, 1},
        {"1 = 2 = 3", FORMIX_E_SYNTAX, 7, 1},
        {"@KATUZ between 1 or 2", FORMIX_E_SYNTAX, 18, 2},
        {"1 $ 2", FORMIX_E_CHAR, 3, 1},
        {"12ab + 1", FORMIX_E_NUMBER, 1, 4},
        {"KATUZ = 1", FORMIX_E_NAME, 1, 5},
        {"abs(1, 2)", FORMIX_E_ARGUMENTS, 1, 3},
        {"'a' * 2", FORMIX_E_TYPE, 5, 1},
        {"@PARC_C = 45", FORMIX_E_TYPE, 9, 1},
        {"@KATUZ and true", FORMIX_E_TYPE, 8, 3},
        {"@roads.KATUZ = 1", FORMIX_E_TABLE, 1, 12},
        {"@(Cadastre)db.owners.NAME = 'x'", FORMIX_E_MODEL, 1, 25},
        {"@(Cadastre = 1", FORMIX_E_BRACKET, 2, 1},
    };
    for (const TCase &c : cases) {
        const TErrorOf e = TestExpression(f.Handler.get(), c.Text);
        EXPECT_EQ(e.Code, c.Code) << c.Text.toStdString();
        EXPECT_EQ(e.Position, c.Position) << c.Text.toStdString();
        EXPECT_EQ(e.Length, c.Length) << c.Text.toStdString();
        EXPECT_FALSE(e.Text.isEmpty()) << c.Text.toStdString();
    }
    // Deep nesting stops at a bracket, without exhausting the stack.
    for (const QString &text : {deep, open, QString(10000, QLatin1Char('-')) + QStringLiteral("1"),
                                QStringLiteral("not ").repeated(10000) + QStringLiteral("true")}) {
        const TErrorOf e = TestExpression(f.Handler.get(), text);
        EXPECT_EQ(e.Code, FORMIX_E_NESTING);
        // Asserted rather than expected, because the position is used below as an index after
        // subtracting 1.
        ASSERT_GE(e.Position, 1);
        EXPECT_GE(e.Length, 1);
        // Each text repeats one unit, so the marked character must equal the first one: a bracket,
        // a minus or the n of "not". A position inside the word "not" would fail.
        EXPECT_TRUE(text.mid(e.Position - 1, 1) == text.left(1));
    }
    // A long flat chain is no nesting and evaluates without recursion.
    const TErrorOf flat = TestExpression(f.Handler.get(), QStringLiteral("1").append(QStringLiteral(" + 1").repeated(100000)));
    EXPECT_EQ(flat.Code, S_OK);

    // The messages name the part at fault.
    EXPECT_EQ(TestExpression(f.Handler.get(), QStringLiteral("@NOPE + 1")).Text,
              QStringLiteral("The table has no column @NOPE."));
    EXPECT_EQ(TestExpression(f.Handler.get(), QStringLiteral("@AREA * * 2")).Text, QStringLiteral("* cannot stand here."));
}

TEST(FormixHandler, ResultKindsAndTablesTheColumnsNeed)
{
    TParcelsFixture f;
    struct TCase {
        QString Text;
        qint32 Kind;
    };
    // The kinds seen here are 1 for whole numbers, 2 for reals, 4 for texts and dates, 8 for
    // conditions and 0 where no type is known. Division is real even between whole numbers, iif
    // with 1 and 2.5 takes the wider type, and a null branch leaves the type to the other branch.
    // Column and table names match whatever their case.
    const TCase cases[] = {
        {"@KATUZ + 1", 1},      {"@KATUZ / 2", 2},          {"@parcels.PARC_C || '-'", 4},
        {"@FOUNDED + 1", 4},    {"@katuz in (1, 2)", 8},    {"area * 2", 2},
        {"iif(@KATUZ > 1, 1, 2.5)", 2}, {"case when @KATUZ > 1 then 'a' else null end", 4},
        {"@AREA * 2", 2}, {"null", 0},
    };
    for (const TCase &c : cases) {
        qint32 kind = -1;
        EXPECT_EQ(TestExpression(f.Handler.get(), c.Text, &kind).Code, S_OK) << c.Text.toStdString();
        EXPECT_EQ(kind, c.Kind) << c.Text.toStdString();
    }

    // Without a table a column cannot be used; with an outside table (which is kept but cannot be read) the columns
    // are accepted without types, and no evaluation begins.
    ComPtr<IFormixHandler> h = CoFormixHandler::Create();
    qint32 kind = -1;
    EXPECT_EQ(TestExpression(h.get(), QStringLiteral("2 * 3"), &kind).Code, S_OK);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(TestExpression(h.get(), QStringLiteral("@KATUZ = 1")).Code, FORMIX_E_NOTABLE);
    EXPECT_EQ(h->beginEvaluation(), FORMIX_E_NOTABLE);
    EXPECT_EQ(h->setExternalTable(ComPtr<IUnknown>(CoTDataSet::Create())), S_OK);
    EXPECT_EQ(TestExpression(h.get(), QStringLiteral("@KATUZ = 1"), &kind).Code, S_OK);
    // A comparison is a condition whatever its operands are, so its kind is known even with an
    // untyped column. The sum below depends on the column's type and therefore gives 0.
    EXPECT_EQ(kind, 8);
    EXPECT_EQ(TestExpression(h.get(), QStringLiteral("@KATUZ + 1"), &kind).Code, S_OK);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(h->beginEvaluation(), FORMIX_E_NOEVALTABLE);
    // The refused beginning must not leave an evaluation open, so evaluate() is turned away as
    // well.
    EXPECT_EQ(h->evaluate(1), FORMIX_E_NOTBEGUN);
    // Something that is no feature table is refused as a table.
    EXPECT_EQ(h->setTable(ComPtr<IDispatch>(CoTDataSet::Create())), E_INVALIDARG);
    // A broken expression refuses the beginning with its own error; the tag is kept as given.
    EXPECT_EQ(f.Handler->setExpression(QStringLiteral("@KATUZ +")), S_OK);
    // The text was accepted when it was set; its error comes out at the first call that needs the
    // compiled form, and resultKind gives the same code.
    EXPECT_EQ(f.Handler->beginEvaluation(), FORMIX_E_END);
    EXPECT_EQ(f.Handler->resultKind(kind), FORMIX_E_END);
    EXPECT_EQ(f.Handler->setTag(OleVariant(17)), S_OK);
    OleVariant tag;
    f.Handler->tag(tag);
    EXPECT_EQ(tag, OleVariant(17));
}

TEST(FormixHandler, EvaluationOverTheTable)
{
    TParcelsFixture f;
    // The colours come back as decimal numbers, for example 0x00FF00 as 65280. The fourth parcel
    // has a value too, because its colour is set outside the NULL branch.
    EXPECT_EQ(f.Evaluate(QStringLiteral("@_COLOR")), QStringList({"255", "65280", "16711680", "65535"}));
    EXPECT_EQ(f.Evaluate(QStringLiteral("area")), QStringList({"100", "400", "25", "4"}));
    // The perimeter, four times the side: 4 * 10 = 40 for the first parcel.
    EXPECT_EQ(f.Evaluate(QStringLiteral("length")), QStringList({"40", "80", "20", "8"}));
    // x and y are the centre of the square. The third parcel starts at (0, 30) with side 5, which
    // gives 2.5 and 32.5.
    EXPECT_EQ(f.Evaluate(QStringLiteral("str(x) || ',' || str(y)")), QStringList({"5,5", "30,10", "2.5,32.5", "41,41"}));
    EXPECT_EQ(f.Evaluate(QStringLiteral("year(@FOUNDED) * 100 + month(@FOUNDED)")),
              QStringList({"200001", "200102", "200203", "null"}));
    // nvl replaces the NULL before like sees it, so the last record gives False instead of no
    // value.
    EXPECT_EQ(f.Evaluate(QStringLiteral("nvl(@PARC_C, '?') like '45/%'")), QStringList({"True", "True", "True", "False"}));
    // In the last record the right side is NULL, but True or NULL is True. In the second both
    // sides are False.
    EXPECT_EQ(f.Evaluate(QStringLiteral("@KATUZ is null or @PARC_C not in ('45/7')")),
              QStringList({"True", "False", "True", "True"}));

    // Records asked out of their order, again, and one the table does not have.
    EXPECT_EQ(f.Handler->setExpression(QStringLiteral("@_COLOR")), S_OK);
    ASSERT_EQ(f.Handler->beginEvaluation(), S_OK);
    const QList<qint64> numbers = f.RecordNumbers();
    // Goes to the last record first, then back, then asks the same one twice, so a reader that
    // could only step forward would fail.
    for (qint32 i : {3, 1, 1, 0, 2}) {
        ASSERT_EQ(f.Handler->evaluate(numbers[i]), S_OK);
        qint64 v = 0;
        EXPECT_EQ(f.Handler->resultAsInteger(0, v), S_OK);
        EXPECT_EQ(v, Parcels[i].Color);
    }
    EXPECT_EQ(f.Handler->evaluate(99999), FORMIX_E_RECORD);
    // The record before had a result; after the failed call the count must be 0, so that no old
    // value can be taken for this record's.
    qint32 count = -1;
    f.Handler->resultCount(count);
    EXPECT_EQ(count, 0);
    QString text;
    f.Handler->lastErrorText(text);
    EXPECT_EQ(text, QStringLiteral("The table has no record number 99999."));
    f.Handler->endEvaluation();
    // Ending closes the run: a record number that was valid a moment ago is refused until the next
    // beginning.
    EXPECT_EQ(f.Handler->evaluate(numbers[0]), FORMIX_E_NOTBEGUN);

    // A disconnected table cannot be read.
    f.Db->disconnect();
    // The expression is still good, so the refusal comes from the table's state alone.
    EXPECT_EQ(f.Handler->beginEvaluation(), FORMIX_E_NOTREADY);
}

TEST(FormixHandler, OperatorListsComeFromTheLanguageTexts)
{
    ComPtr<IFormixHandler> h = CoFormixHandler::Create();
    QString lines;
    // A list is one line for each operator, with the name, a tab and the text. A trailing newline
    // would add an empty line with one part only and fail the size check below.
    ASSERT_EQ(h->operatorList(0, 0, 2, lines), S_OK);
    QStringList names;
    for (const QString &line : lines.split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        EXPECT_FALSE(parts[1].isEmpty());
        names << parts[0];
    }
    for (const char *name : {"=", "<>", "and", "or", "like", "in"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    for (qint32 group = 1; group <= 6; ++group) {
        EXPECT_EQ(h->operatorList(0, 0, group, lines), S_OK);
        EXPECT_FALSE(lines.isEmpty());
    }
    // The groups run from 1 to 6; the numbers just outside on both sides must be refused.
    EXPECT_EQ(h->operatorList(0, 0, 0, lines), E_INVALIDARG);
    EXPECT_EQ(h->operatorList(0, 0, 7, lines), E_INVALIDARG);

    // Every listed name is understood by the parser (with an argument where it takes one).
    for (qint32 group = 1; group <= 6; ++group)
        for (const TFormixOperator &op : FormixOperators(group)) {
            QString name = QString::fromUtf8(op.Name);
            // These words exist only inside a case expression and cannot be parsed alone; the text
            // built for "case" uses all four.
            if (name == QLatin1String("when") || name == QLatin1String("then") || name == QLatin1String("else") ||
                name == QLatin1String("end"))
                continue;
            QString text;
            // Cutting the last character keeps the opening bracket, and the arguments bring the
            // closing one: "substr()" becomes "substr('abc', 2)". A function not named here gets
            // the number 4, so a new function that needs another type or number of arguments needs
            // its own branch.
            if (name.endsWith(QLatin1String("()")))
                text = name.left(name.size() - 1) + (name == QLatin1String("date()") ? "'2024-01-01')" :
                                                     name == QLatin1String("substr()") ? "'abc', 2)" :
                                                     name == QLatin1String("pos()") ? "'abc', 'b')" :
                                                     name == QLatin1String("iif()") ? "true, 1, 2)" :
                                                     name == QLatin1String("nvl()") ? "1, 2)" :
                                                     name.startsWith("year") || name.startsWith("month") || name.startsWith("day") ? "today)" :
                                                     name.startsWith("upper") || name.startsWith("lower") || name.startsWith("trim") || name.startsWith("len") || name.startsWith("val") ? "'a')" : "4)");
            else if (name == QLatin1String("is null"))
                text = QStringLiteral("1 is null");
            else if (name == QLatin1String("not"))
                text = QStringLiteral("not true");
            else if (name == QLatin1String("and") || name == QLatin1String("or"))
                text = QStringLiteral("true %1 false").arg(name);
            else if (name == QLatin1String("like"))
                text = QStringLiteral("'a' like 'a'");
            else if (name == QLatin1String("in"))
                text = QStringLiteral("1 in (1)");
            else if (name == QLatin1String("between"))
                text = QStringLiteral("1 between 0 and 2");
            else if (name == QLatin1String("||"))
                text = QStringLiteral("'a' || 'b'");
            else if (name == QLatin1String("case"))
                text = QStringLiteral("case when true then 1 end");
            else if (group == 1 || group == 2)
                text = QStringLiteral("1 %1 2").arg(name);
            else
                text = name;
            // This handler has no table, so the texts are built from constants; a column would
            // fail for lack of a table and not because of the operator.
            EXPECT_EQ(TestExpression(h.get(), text).Code, S_OK) << text.toStdString();
        }

    // The texts are the language manager's, in the user's language.
    QTemporaryDir dir;
    // Holds just two texts, so the checks below cover both a translated operator and one that
    // falls back to its English text.
    QFile file(dir.filePath(QStringLiteral("mirel.de")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("msFormixOpEq=Gleich\nmsFormixErrColumn=Keine Spalte %s.\n");
    // Closing writes out the buffered lines, which have to be on disk before the language manager
    // reads the file.
    file.close();
    ComPtr<TMirelKernel> kernel(new TMirelKernel);
    kernel->languageManager()->addFromFile(file.fileName(), QStringLiteral("de"));
    kernel->languageManager()->setDefaultLanguage(OleVariant(QStringLiteral("de")));
    ASSERT_EQ(h->setContext(ComPtr<IDispatch>(static_cast<IMirelKernel *>(kernel.get()))), S_OK);
    ASSERT_EQ(h->operatorList(0, 0, 2, lines), S_OK);
    EXPECT_TRUE(lines.startsWith(QStringLiteral("=\tGleich\n<>\tNot equal\n"))) << lines.toStdString();
    h->setExternalTable(ComPtr<IUnknown>(kernel.get()));
    TParcelsFixture f;
    f.Handler->setContext(ComPtr<IDispatch>(static_cast<IMirelKernel *>(kernel.get())));
    // This is a second handler, so it needed the context too. The %s of the message is filled with
    // the column as written, including its @.
    EXPECT_EQ(TestExpression(f.Handler.get(), QStringLiteral("@X")).Text, QStringLiteral("Keine Spalte @X."));
}

TEST(FormixHandler, EveryTextHasItsEnglishLanguageLine)
{
    ComPtr<TMRLanguageManager> lm(new TMRLanguageManager);
    // MIREL_SOURCE_DIR is a string literal joined to the path at compile time, so the language
    // file of the source tree is read.
    lm->addFromFile(QStringLiteral(MIREL_SOURCE_DIR "/languages/mirel.en"), QStringLiteral("en"));
    // Each English text exists twice, in the operator table and in the language file. The two must
    // match exactly, so they have to be changed together.
    for (qint32 group = 1; group <= 6; ++group)
        for (const TFormixOperator &op : FormixOperators(group))
            EXPECT_EQ(lm->getText(QLatin1String(op.Key)), QString::fromUtf8(op.English)) << op.Key;
    for (const TFormixMessage &m : FormixMessages())
        EXPECT_EQ(lm->getText(QLatin1String(m.Key)), QString::fromUtf8(m.English)) << m.Key;
}

TEST(FormixLanguage, ValuesNullsAndFunctions)
{
    // Fixes the current day, which the case with today depends on: from 1 to 14 December 2026 are
    // 13 days.
    SetTestClock(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    const QHash<QString, TFormixType> columns = {{"A", TFormixType::Integer}, {"T", TFormixType::Text},
                                                 {"N", TFormixType::Integer}, {"D", TFormixType::Date},
                                                 {"B", TFormixType::Boolean}};
    TValuesRecord record;
    // N is there to be NULL, and D is a leap day, so that D + 1 has to give 1 March.
    record.Values = {{"A", OleVariant(7)}, {"T", OleVariant(QStringLiteral("Praha 1"))}, {"N", OleVariant::Null()},
                     {"D", OleVariant::FromDateTime(QDateTime(QDate(2024, 2, 29), QTime(0, 0)))},
                     {"B", OleVariant(true)}};
    struct TCase {
        const char *Text;
        const char *Value; // "null" for none
    };
    // Some results need a reason. Dividing by zero and overflowing the 64-bit range give NULL, not
    // an error. NULL and false is False, since the other side cannot change it. "in (1, @N)" is
    // NULL because 7 is not found but might equal the unknown value. In substr the position 0 lies
    // before the text, so two characters from there reach only "P". An unknown condition in iif or
    // case counts as not met. min passes over NULLs and is NULL only when nothing else is left.
    const TCase cases[] = {
        {"@A + 1", "8"}, {"@A / 2", "3.5"}, {"@A mod 4", "3"}, {"@A % 4", "3"}, {"-@A", "-7"}, {"- -@A", "7"},
        {"@A / 0", "null"}, {"@A mod 0", "null"}, {"@N + 1", "null"}, {"@N * 0", "null"},
        {"9223372036854775807 + @A", "null"}, {"2 + 3 * 4", "14"}, {"(2 + 3) * 4", "20"}, {"1.5e1", "15"},
        {"@N = @N", "null"}, {"@N is null", "True"}, {"@A is not null", "True"},
        {"@N = 1 and false", "False"}, {"@N = 1 and true", "null"}, {"@N = 1 or true", "True"},
        {"not (@N = 1)", "null"}, {"not @B", "False"},
        {"@T like 'Pr%1'", "True"}, {"@T like 'pr%'", "False"}, {"@T like 'Praha _'", "True"},
        {"@T not like '%x%'", "True"}, {"@A in (1, 7)", "True"}, {"@A in (1, @N)", "null"}, {"@A not in (1, 2)", "True"},
        {"@A between 7 and 8", "True"}, {"@A not between 1 and 6", "True"}, {"@A <> 7", "False"}, {"@A != 6", "True"},
        {"@A >= 7.0", "True"}, {"'b' > 'a'", "True"}, {"'it''s'", "it's"}, {"@T || '!'", "Praha 1!"},
        {"@T || @N", "null"}, {"'n=' || @A", "n=7"},
        {"upper(@T)", "PRAHA 1"}, {"lower(@T)", "praha 1"}, {"trim('  a ')", "a"}, {"len(@T)", "7"},
        {"substr(@T, 3, 2)", "ah"}, {"substr(@T, 0, 2)", "P"}, {"substr(@T, 99)", ""}, {"pos(@T, 'ha')", "4"},
        {"pos(@T, 'x')", "0"}, {"str(@A) || 'x'", "7x"}, {"val(' 2,5 ') * 2", "5"}, {"val('x')", "null"},
        {"abs(-3)", "3"}, {"abs(-2.5)", "2.5"}, {"round(2.5)", "3"}, {"round(2.345, 2)", "2.35"}, {"trunc(-2.7)", "-2"},
        {"sqrt(16)", "4"}, {"sqrt(-1)", "null"},
        {"year(@D)", "2024"}, {"month(@D + 1)", "3"}, {"day(@D + 1)", "1"}, {"@D - date(2024, 2, 1)", "28"},
        {"date('2024-13-01')", "null"}, {"year(date('2025-06-30'))", "2025"}, {"today - date(2026, 12, 1)", "13"},
        {"date(2024, 2, 30)", "null"},
        {"iif(@A > 5, 'big', 'small')", "big"}, {"iif(@N > 5, 'big', 'small')", "small"}, {"nvl(@N, -1)", "-1"},
        {"min(3, @N, 1.5)", "1.5"}, {"max('a', 'c', 'b')", "c"}, {"min(@N)", "null"},
        {"case when @A < 5 then 'low' when @A < 10 then 'mid' else 'high' end", "mid"},
        {"case when @A > 100 then 1 end", "null"}, {"case when @N = 1 then 1 else 2 end", "2"},
    };
    for (const TCase &c : cases) {
        TFormixError error;
        const TFormixProgramPtr p = TFormixProgram::Compile(QString::fromUtf8(c.Text), SchemaOf(columns), error);
        ASSERT_TRUE(p) << c.Text << " error at " << error.Position;
        // The record finds its values through the program's column list, so it must be pointed at
        // each new program before the evaluation.
        record.Program = p.get();
        const TFormixValue v = p->Evaluate(record);
        // NULL is asked for before the conversion to text, which keeps it apart from an empty text
        // such as the result of substr(@T, 99).
        EXPECT_EQ(v.IsNull() ? QStringLiteral("null") : FormixToText(v), QString::fromUtf8(c.Value)) << c.Text;
    }
    // The clock is shared by the whole process, so it is given back for the tests that follow.
    ResetTestClock();
}

// Every comparison operator on a left operand that equals, is less than and is greater than the right one, for
// numbers (also integer against real), texts and dates; a NULL on either side gives NULL whatever the operator.
TEST(FormixLanguage, ComparisonOperatorsOverEqualLessGreaterAndNull)
{
    const QHash<QString, TFormixType> columns = {{"A", TFormixType::Integer}, {"R", TFormixType::Double},
                                                 {"T", TFormixType::Text}, {"D", TFormixType::Date},
                                                 {"N", TFormixType::Integer}};
    TValuesRecord record;
    record.Values = {{"A", OleVariant(7)}, {"R", OleVariant(2.5)}, {"T", OleVariant(QStringLiteral("Praha 1"))},
                     {"D", OleVariant::FromDateTime(QDateTime(QDate(2024, 2, 29), QTime(0, 0)))},
                     {"N", OleVariant::Null()}};
    // Compiles and evaluates one text. A text that does not compile returns its error position as
    // the result, so the comparison fails with a readable message and the loops go on.
    const auto evaluate = [&](const QString &text) {
        TFormixError error;
        const TFormixProgramPtr p = TFormixProgram::Compile(text, SchemaOf(columns), error);
        if (!p)
            return QStringLiteral("error at %1").arg(error.Position);
        record.Program = p.get();
        const TFormixValue v = p->Evaluate(record);
        return v.IsNull() ? QStringLiteral("null") : FormixToText(v);
    };
    // The results when the left operand equals, is less than, is greater than the right one.
    const struct {
        const char *Op, *Equal, *Less, *Greater;
    } operators[] = {
        {"=", "True", "False", "False"},  {"<>", "False", "True", "True"}, {"!=", "False", "True", "True"},
        {"<", "False", "True", "False"},  {">", "False", "False", "True"}, {"<=", "True", "True", "False"},
        {">=", "True", "False", "True"},
    };
    // A left operand and right operands it equals, is less than and is greater than.
    const struct {
        // The names describe the left operand: Less is a right operand that the left one is less
        // than. For @A, which is 7, that is 8.
        const char *Left, *Equal, *Less, *Greater;
    } operands[] = {
        {"@A", "7", "8", "6"},
        {"@A", "7.0", "7.5", "6.5"},
        {"@R", "2.5", "3", "2"},
        {"@T", "'Praha 1'", "'Praha 2'", "'Praha'"},
        {"@D", "date(2024, 2, 29)", "date(2024, 3, 1)", "date(2024, 2, 28)"},
    };
    // Seven operators over five rows of operands and three relations make 105 comparisons, and the
    // NULL cases add three for each operator. "@N = @N" is among them: two NULLs are not equal,
    // their comparison is unknown.
    for (const auto &op : operators) {
        for (const auto &o : operands)
            for (const auto &[right, expected] :
                 {std::pair{o.Equal, op.Equal}, std::pair{o.Less, op.Less}, std::pair{o.Greater, op.Greater}}) {
                const QString text = QStringLiteral("%1 %2 %3").arg(QLatin1String(o.Left), QLatin1String(op.Op),
                                                                  QLatin1String(right));
                EXPECT_EQ(evaluate(text), QLatin1String(expected)) << qPrintable(text);
            }
        for (const char *nullCase : {"@N %1 7", "7 %1 @N", "@N %1 @N"}) {
            const QString text = QString::fromLatin1(nullCase).arg(QLatin1String(op.Op));
            EXPECT_EQ(evaluate(text), QStringLiteral("null")) << qPrintable(text);
        }
    }
}

// The threads share the compiled program and nothing else that changes, so a program that kept
// state between evaluations would give wrong answers here.
TEST(FormixLanguage, OneCompiledFormEvaluatesOnSeveralThreads)
{
    TFormixError error;
    const TFormixProgramPtr p = TFormixProgram::Compile(
        QStringLiteral("(@A mod 3 = 0) and (@T like '%5%' or @A between 10 and 20) and not (@A in (12, 15))"),
        SchemaOf({{"A", TFormixType::Integer}, {"T", TFormixType::Text}}), error);
    ASSERT_TRUE(p);
    // The same condition in C++. 45 passes because it contains a 5, 18 because it lies between 10
    // and 20, 9 has neither, and 15 meets both but is excluded by name.
    const auto expected = [](int a) {
        return a % 3 == 0 && (QString::number(a).contains(QLatin1Char('5')) || (a >= 10 && a <= 20)) && a != 12 && a != 15;
    };
    // One counter for each thread. No thread touches another's element and the vector is not
    // resized, so no lock is needed.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    // The thread number is captured by value, because the loop goes on changing its variable while
    // the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The record is rewritten for each number, so every thread needs its own; the program
            // behind it is shared.
            TValuesRecord record;
            record.Program = p.get();
            for (int a = 0; a < 5000; ++a) {
                record.Values = {{"A", OleVariant(a)}, {"T", OleVariant(QString::number(a))}};
                const TFormixValue v = p->Evaluate(record);
                // The type is checked first, so a NULL or a result of another type counts as a
                // failure even where its number would match.
                if (v.Type != TFormixType::Boolean || (v.I != 0) != expected(a))
                    ++failures[size_t(t)];
            }
        });
    // All threads must have ended before the counters are read and before the program and the
    // vectors they refer to go out of scope.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
