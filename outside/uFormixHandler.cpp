/*
 * Holds an expression text with the table and models it may refer to, compiles it when first
 * needed and runs it on one record at a time. Setters that change what the text can mean drop the
 * compiled program, and the next call that needs it parses again, leaving either FProgram or
 * FError. A run goes beginEvaluation, evaluate with a record number, the result calls, then
 * endEvaluation, sharing the reader and the last value. The free functions feed the same programs:
 * they measure geometries, read a reader's columns by slot and fetch the program out of a variant.
 */
#include "outside/uFormixHandler.h"

#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRKernelIntf.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include <ogr_api.h>
#include <ogr_geometry.h>

#include <cmath>

// ---------------------------------------------------------------------------------------------------------------
// Geometry and records

namespace {

// Flattening the type drops its Z and M variants, so one case serves each shape. Polygons sum
// their rings, holes included: a 10 by 10 square with a 2 by 2 hole gives 40 + 8 = 48. Collections
// recurse into their parts, and a point adds 0.
double LengthOf(const OGRGeometry *g)
{
    switch (wkbFlatten(g->getGeometryType())) {
    case wkbLineString:
    case wkbLinearRing:
    case wkbCircularString:
    case wkbCompoundCurve: return g->toCurve()->get_Length();
    case wkbPolygon:
    case wkbCurvePolygon:
    case wkbTriangle: {
        double sum = 0;
        for (const OGRCurve *ring : *g->toCurvePolygon())
            sum += ring->get_Length();
        return sum;
    }
    case wkbMultiLineString:
    case wkbMultiCurve:
    case wkbMultiPolygon:
    case wkbMultiSurface:
    case wkbGeometryCollection: {
        double sum = 0;
        for (const OGRGeometry *part : *g->toGeometryCollection())
            sum += LengthOf(part);
        return sum;
    }
    default: return 0;
    }
}

} // namespace

bool MeasureGeometry(const OGRGeometry *g, TFormixMeasure what, double &value)
{
    if (!g || g->IsEmpty())
        return false;
    switch (what) {
    // The C entry point accepts whatever geometry type comes, while the area method exists on some
    // classes only. It wants a non-const handle, hence the cast.
    case TFormixMeasure::Area: value = OGR_G_Area(OGRGeometry::ToHandle(const_cast<OGRGeometry *>(g))); return true;
    case TFormixMeasure::Length: value = LengthOf(g); return true;
    case TFormixMeasure::X:
    case TFormixMeasure::Y: {
        OGRPoint p;
        if (wkbFlatten(g->getGeometryType()) == wkbPoint) {
            p = *g->toPoint();
        } else if (g->Centroid(&p) != OGRERR_NONE || p.IsEmpty()) {
            OGREnvelope box; // no centroid: the middle of the bounding box
            g->getEnvelope(&box);
            p.setX((box.MinX + box.MaxX) / 2);
            p.setY((box.MinY + box.MaxY) / 2);
        }
        value = what == TFormixMeasure::X ? p.getX() : p.getY();
        // NaN or infinite coordinates count as no measure, so the program sees Null instead of an
        // unusable number.
        return std::isfinite(value);
    }
    }
    return false;
}

// The slot is the index the compiler gave the column name, so it has a meaning only together with
// the program this record was built for.
TFormixValue TFormixReaderRecord::Column(qint32 slot)
{
    return FormixValueOf(FReader.value(FProgram.Columns()[slot]));
}

bool TFormixReaderRecord::Measure(TFormixMeasure what, double &value)
{
    return MeasureGeometry(FReader.geometry(), what, value);
}

// Reads the feature the reader already stands on and does not move it, so the caller has to
// position the reader first.
OleVariant EvaluateFormixOn(const TFormixProgram &program, IMRFeatureReader &reader)
{
    TFormixReaderRecord record(reader, program);
    return FormixToVariant(program.Evaluate(record));
}

// Asking the handler for its program may parse the text at that moment. A variant without an
// interface, an interface of another kind and an exception all end in the same empty pointer.
TFormixProgramPtr FormixProgramOf(const OleVariant &value)
{
    try {
        if (!value.IsInterface())
            return {};
        const ComPtr<IFormixHandler> handler = value.AsUnknown().query<IFormixHandler>();
        return handler ? handler->compiled() : TFormixProgramPtr();
    } catch (const std::exception &) {
        return {};
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The handler

namespace {

// The value type of a column of the data manager by its OLE DB type.
TFormixType TypeOfColumn(qint32 oleDbType)
{
    // This type steers the checks of the compiler; at run time the operators go by the type each
    // value brings along. A type number not listed here is treated as Text.
    switch (oleDbType) {
    case 2: case 3: case 16: case 17: case 18: case 19: case 20: case 21: return TFormixType::Integer;
    case 4: case 5: case 6: case 14: case DBTYPE_NUMERIC: return TFormixType::Double;
    case 11: return TFormixType::Boolean;
    case 7: case DBTYPE_DBDATE: case DBTYPE_DBTIMESTAMP: return TFormixType::Date;
    default: return TFormixType::Text;
    }
}

// The columns of a feature table: from the scan of its source, or through a data set for any other table.
QList<TDataField> ColumnsOf(const ComPtr<ITSimpleFeatureTable> &table)
{
    if (const auto *own = dynamic_cast<TSimpleFeatureTable *>(table.get()))
        return own->Found().Fields;
    ComPtr<ITDataSet> set = CoTDataSet::Create();
    set->open(table);
    QList<TDataField> fields;
    for (qint32 i = 0; i < set->fieldCount(); ++i)
        fields << set->field(i);
    set->close();
    return fields;
}

} // namespace

HRESULT TFormixHandler::setContext(const ComPtr<IDispatch> &context)
{
    FContext = context;
    return S_OK;
}

HRESULT TFormixHandler::expression(QString &value)
{
    value = FExpression;
    return S_OK;
}

// An open run keeps its reader: only the program is dropped, and the next evaluate compiles the
// new text.
HRESULT TFormixHandler::setExpression(const QString &value)
{
    FExpression = value;
    Invalidate();
    return S_OK;
}

HRESULT TFormixHandler::setTable(const ComPtr<IDispatch> &table)
{
    const ComPtr<ITSimpleFeatureTable> t = table.query<ITSimpleFeatureTable>();
    // An object that is no feature table is refused before anything changes, while null is
    // accepted and takes the table away.
    if (table && !t)
        return E_INVALIDARG;
    // The open reader belongs to the old table, so the run has to end before the table is
    // replaced.
    endEvaluation();
    FTable = t;
    Invalidate();
    return S_OK;
}

HRESULT TFormixHandler::tag(OleVariant &value)
{
    value = FTag;
    return S_OK;
}

HRESULT TFormixHandler::setTag(const OleVariant &value)
{
    FTag = value;
    return S_OK;
}

HRESULT TFormixHandler::setModels(const ComPtr<IUnknown> &models)
{
    FModels = models;
    Invalidate();
    return S_OK;
}

HRESULT TFormixHandler::setExternalTable(const ComPtr<IUnknown> &table)
{
    FExternalTable = table;
    Invalidate();
    return S_OK;
}

HRESULT TFormixHandler::setModelName(const QString &value)
{
    FModelName = value;
    Invalidate();
    return S_OK;
}

HRESULT TFormixHandler::setModelNode(qint32 value)
{
    FModelNode = value;
    Invalidate();
    return S_OK;
}

void TFormixHandler::Invalidate()
{
    FParsed = false;
    FProgram = nullptr;
}

// If a step on the way to the language manager yields nothing or throws, the built-in English text
// is used, so a missing translation does not hide the message.
QString TFormixHandler::Text(const char *key, const char *english)
{
    try {
        if (const auto kernel = FContext.query<IMirelKernel>())
            if (const auto lm = kernel->languageManager())
                if (lm->hasText(QLatin1String(key)))
                    return lm->getText(QLatin1String(key));
    } catch (const std::exception &) {
        DebugLogException(QStringLiteral("TFormixHandler.Text"));
    }
    return QString::fromUtf8(english);
}

// The whole error is reset first, so that the position and length of an earlier parse error do not
// linger. Returning the code lets callers fail in one statement.
HRESULT TFormixHandler::SetError(HRESULT code, const QStringList &args)
{
    FError = TFormixError();
    FError.Code = code;
    FError.Args = args;
    return code;
}

void TFormixHandler::Parse()
{
    if (FParsed)
        return;
    // Set before the work, so a failure is remembered too: a wrong text is not parsed again until
    // a setter invalidates it.
    FParsed = true;
    FProgram = nullptr;
    QList<TDataField> fields;
    if (FTable) {
        try {
            fields = ColumnsOf(FTable);
        } catch (const std::exception &e) {
            SetError(FORMIX_E_NOTREADY, {FTable->cacheName(), QString::fromUtf8(e.what())});
            return;
        }
    }
    // With only an outside table or a model name, column names are taken as they are with type
    // Any. With neither, a column gives FORMIX_E_NOTABLE, but a text without columns still
    // compiles.
    const bool untyped = !FTable && (FExternalTable || !FModelName.isEmpty());
    const TFormixSchema schema = [&](const TFormixColumnRef &ref, TFormixType &type, QString &name) -> HRESULT {
        if (!ref.Model.isEmpty())
            return FORMIX_E_MODEL;
        if (FTable) {
            if (!ref.Table.isEmpty()) {
                // The table's own name, with or without its database.
                const QString full = FTable->cacheName();
                // For "main.Roads" this is "Roads"; without a dot indexOf gives -1 and the whole
                // name is kept.
                const QString own = full.mid(full.indexOf(QLatin1Char('.')) + 1);
                if (ref.Table.compare(own, Qt::CaseInsensitive) != 0 &&
                    ref.Table.compare(full, Qt::CaseInsensitive) != 0 &&
                    ref.Table.compare(FTable->name(), Qt::CaseInsensitive) != 0)
                    return FORMIX_E_TABLE;
            }
            for (const TDataField &f : fields)
                if (f.Name.compare(ref.Name, Qt::CaseInsensitive) == 0) {
                    type = TypeOfColumn(f.Type);
                    // Returning the table's own spelling makes @road and @ROAD share one slot in
                    // the program.
                    name = f.Name;
                    return S_OK;
                }
            return FORMIX_E_COLUMN;
        }
        if (untyped) {
            type = TFormixType::Any;
            name = ref.Name;
            return S_OK;
        }
        return FORMIX_E_NOTABLE;
    };
    FProgram = TFormixProgram::Compile(FExpression, schema, FError);
}

HRESULT TFormixHandler::operatorList(qint32, qint32, qint32 group, QString &lines)
{
    lines.clear();
    const QList<TFormixOperator> ops = FormixOperators(group);
    if (ops.isEmpty())
        return E_INVALIDARG;
    QStringList out;
    for (const TFormixOperator &op : ops)
        out << QString::fromUtf8(op.Name) + QLatin1Char('\t') + Text(op.Key, op.English);
    lines = out.join(QLatin1Char('\n'));
    return S_OK;
}

// The call itself succeeds even for a wrong text; the verdict is in result, 0 or the error code.
HRESULT TFormixHandler::test(qint32, qint32, qint32 &result)
{
    Parse();
    result = FProgram ? 0 : (FAILED(FError.Code) ? FError.Code : E_FAIL);
    return S_OK;
}

HRESULT TFormixHandler::lastErrorText(QString &text)
{
    text.clear();
    if (FError.Code == S_OK)
        return S_OK;
    for (const TFormixMessage &m : FormixMessages())
        if (m.Code == FError.Code) {
            text = FormatMessage(Text(m.Key, m.English), FError.Args);
            break;
        }
    return S_OK;
}

HRESULT TFormixHandler::lastErrorCode(qint32 &code)
{
    code = FError.Code;
    return S_OK;
}

HRESULT TFormixHandler::errorPosition(qint32 &position)
{
    position = FError.Position;
    return S_OK;
}

HRESULT TFormixHandler::errorLength(qint32 &length)
{
    length = FError.Length;
    return S_OK;
}

HRESULT TFormixHandler::resultKind(qint32 &kind)
{
    Parse();
    kind = FProgram ? FProgram->ResultKind() : 0;
    return FProgram ? S_OK : FError.Code;
}

// The text is parsed before the table is checked, so an error in the expression is reported ahead
// of a missing table.
HRESULT TFormixHandler::beginEvaluation()
{
    endEvaluation();
    Parse();
    if (!FProgram)
        return FAILED(FError.Code) ? FError.Code : E_FAIL;
    if (!FTable)
        return SetError(FORMIX_E_NOEVALTABLE);
    try {
        const ComPtr<ITSimpleFeatureEntry> db = FTable->database();
        const ComPtr<IMRFeatureSource> source = db ? db->dataSource().query<IMRFeatureSource>() : nullptr;
        // Thrown to land in the catch below, which reports the table name together with this
        // reason.
        if (!source)
            throw Exception(QStringLiteral("the table is not connected"));
        FReader = source->openReader(FTable->tableID());
        if (!FReader)
            throw Exception(QStringLiteral("the table is not connected"));
    } catch (const std::exception &e) {
        FReader = nullptr;
        return SetError(FORMIX_E_NOTREADY, {FTable->cacheName(), QString::fromUtf8(e.what())});
    }
    // A reader without this interface leaves FSeek null, and Position then scans from the start.
    FSeek = FReader.query<IMRFeatureSeek>();
    FCurrent = false;
    return S_OK;
}

// Tries the cheapest way first: the current record, the next one, a seek, then a scan. Asking for
// 5 after 4 in reading order costs one step; going back to 3 without FSeek resets the reader and
// walks until 3 comes up. A number that does not exist costs a full scan there.
bool TFormixHandler::Position(qint64 recordNumber)
{
    if (FCurrent && FReader->recordNumber() == recordNumber)
        return true;
    // Records asked in reading order are the next ones.
    FCurrent = FReader->next();
    if (FCurrent && FReader->recordNumber() == recordNumber)
        return true;
    if (FSeek) {
        FCurrent = FSeek->seek(recordNumber);
        return FCurrent;
    }
    FReader->reset();
    while ((FCurrent = FReader->next()))
        if (FReader->recordNumber() == recordNumber)
            return true;
    return false;
}

HRESULT TFormixHandler::evaluate(qint64 recordNumber)
{
    // Cleared first, so a call that fails leaves no value of the previous record behind.
    FHasResult = false;
    FResult = TFormixValue();
    if (!FReader)
        return SetError(FORMIX_E_NOTBEGUN);
    Parse();
    if (!FProgram)
        return FAILED(FError.Code) ? FError.Code : E_FAIL;
    try {
        if (!Position(recordNumber))
            return SetError(FORMIX_E_RECORD, {QString::number(recordNumber)});
    } catch (const Exception &e) {
        // A read that failed: the table cannot be read (on), which is no missing record.
        FCurrent = false;
        return SetError(FORMIX_E_NOTREADY, {FTable ? FTable->cacheName() : QString(), e.Message()});
    } catch (const std::exception &) {
        FCurrent = false;
        return SetError(FORMIX_E_RECORD, {QString::number(recordNumber)});
    }
    TFormixReaderRecord record(*FReader, *FProgram);
    FResult = FProgram->Evaluate(record);
    FHasResult = true;
    return S_OK;
}

// The gate for the result calls: index 0 alone exists, and a Null result counts as none, so
// resultCount gives 0 and the conversions give DISP_E_BADINDEX.
const TFormixValue *TFormixHandler::Result(qint32 index) const
{
    return index == 0 && FHasResult && !FResult.IsNull() ? &FResult : nullptr;
}

HRESULT TFormixHandler::resultCount(qint32 &count)
{
    count = Result(0) ? 1 : 0;
    return S_OK;
}

HRESULT TFormixHandler::resultAsInteger(qint32 index, qint64 &value)
{
    const TFormixValue *v = Result(index);
    if (!v)
        return DISP_E_BADINDEX;
    double d = 0;
    switch (v->Type) {
    case TFormixType::Integer:
    case TFormixType::Boolean: value = v->I; return S_OK;
    case TFormixType::Text: {
        bool ok = false;
        // Whole numbers are read directly, because a double loses digits above 2^53. Other texts
        // go through a double, with a comma allowed as decimal sign: "3,6" becomes 3.6 and rounds
        // to 4.
        value = v->S.trimmed().toLongLong(&ok);
        if (ok)
            return S_OK;
        QString t = v->S.trimmed();
        d = t.toDouble(&ok);
        if (!ok)
            d = t.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            return DISP_E_TYPEMISMATCH;
        d = std::round(d);
        break;
    }
    // Cutting down drops the time of day: 45000.75 gives 45000, where rounding would move to the
    // next day.
    case TFormixType::Date: d = std::floor(v->D); break;
    default: d = std::round(v->D); break;
    }
    // Written as a negated range so that NaN fails as well; converting a double outside the range
    // is undefined.
    if (!(d > -9.2233720368547758e18 && d < 9.2233720368547758e18))
        return DISP_E_OVERFLOW;
    value = qint64(d);
    return S_OK;
}

HRESULT TFormixHandler::resultAsDouble(qint32 index, double &value)
{
    const TFormixValue *v = Result(index);
    if (!v)
        return DISP_E_BADINDEX;
    switch (v->Type) {
    case TFormixType::Integer:
    case TFormixType::Boolean: value = double(v->I); return S_OK;
    case TFormixType::Text: {
        bool ok = false;
        QString t = v->S.trimmed();
        value = t.toDouble(&ok);
        if (!ok)
            value = t.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok ? S_OK : DISP_E_TYPEMISMATCH;
    }
    default: value = v->D; return S_OK;
    }
}

HRESULT TFormixHandler::resultAsText(qint32 index, QString &value)
{
    const TFormixValue *v = Result(index);
    if (!v)
        return DISP_E_BADINDEX;
    value = FormixToText(*v);
    return S_OK;
}

// Works without an open run too, which beginEvaluation and setTable rely on. The compiled program
// is kept.
HRESULT TFormixHandler::endEvaluation()
{
    FReader = nullptr;
    FSeek = nullptr;
    FCurrent = false;
    FHasResult = false;
    FResult = TFormixValue();
    return S_OK;
}

TFormixProgramPtr TFormixHandler::compiled()
{
    Parse();
    return FProgram;
}
