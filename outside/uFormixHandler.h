// The expression handler of the MRFormix server ("MRFormix.FormixHandler"): holds an expression text and the table
// it is for, parses it on demand into a compiled form (uFormixProgram.h), reports the errors in the user's language,
// and evaluates it record by record over the table through the data manager's readers.
//
// The outside table and the data model a handler may be given are kept; their columns are accepted without types
// (the editor's test checks the text) but cannot be read, so an evaluation needs a feature table.
#pragma once

#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRFormixIntf.h"

class OGRGeometry;

// A measure of a geometry (area; length of lines or perimeter of areas; x and y of a point, or of the centre of any
// other geometry); false for none or an empty one.
bool MeasureGeometry(const OGRGeometry *geometry, TFormixMeasure what, double &value);

// The current feature of a reader as a record of a program: its columns by name.
class TFormixReaderRecord : public IFormixRecord {
public:
    TFormixReaderRecord(IMRFeatureReader &reader, const TFormixProgram &program) : FReader(reader), FProgram(program) {}
    TFormixValue Column(qint32 slot) override;
    bool Measure(TFormixMeasure what, double &value) override;

private:
    IMRFeatureReader &FReader;
    const TFormixProgram &FProgram;
};

// The value of a program for the reader's current feature (Null for null).
OleVariant EvaluateFormixOn(const TFormixProgram &program, IMRFeatureReader &reader);

// The compiled form of the expression handler a variant holds (the value of a view entry's attribute); empty when
// it holds none or the expression does not parse.
TFormixProgramPtr FormixProgramOf(const OleVariant &value);

class TFormixHandler : public TComObject, public IFormixHandler {
public:
    HRESULT setContext(const ComPtr<IDispatch> &context) override;
    HRESULT expression(QString &value) override;
    HRESULT setExpression(const QString &value) override;
    HRESULT setTable(const ComPtr<IDispatch> &table) override;
    HRESULT tag(OleVariant &value) override;
    HRESULT setTag(const OleVariant &value) override;
    HRESULT setModels(const ComPtr<IUnknown> &models) override;
    HRESULT setExternalTable(const ComPtr<IUnknown> &table) override;
    HRESULT setModelName(const QString &value) override;
    HRESULT setModelNode(qint32 value) override;

    HRESULT operatorList(qint32, qint32, qint32 group, QString &lines) override;
    HRESULT test(qint32, qint32, qint32 &result) override;
    HRESULT lastErrorText(QString &text) override;
    HRESULT lastErrorCode(qint32 &code) override;
    HRESULT errorPosition(qint32 &position) override;
    HRESULT errorLength(qint32 &length) override;
    HRESULT resultKind(qint32 &kind) override;
    HRESULT beginEvaluation() override;
    HRESULT evaluate(qint64 recordNumber) override;
    HRESULT resultCount(qint32 &count) override;
    HRESULT resultAsInteger(qint32 index, qint64 &value) override;
    HRESULT resultAsDouble(qint32 index, double &value) override;
    HRESULT resultAsText(qint32 index, QString &value) override;
    HRESULT endEvaluation() override;
    TFormixProgramPtr compiled() override;

private:
    // Parses the text against the table once after every change; the program or the error.
    void Parse();
    void Invalidate();
    HRESULT SetError(HRESULT code, const QStringList &args = {});
    QString Text(const char *key, const char *english);
    // Makes the record of that number the reader's current one.
    bool Position(qint64 recordNumber);
    const TFormixValue *Result(qint32 index) const;

    ComPtr<IDispatch> FContext;
    QString FExpression;
    ComPtr<ITSimpleFeatureTable> FTable;
    OleVariant FTag;
    ComPtr<IUnknown> FModels, FExternalTable;
    QString FModelName;
    qint32 FModelNode = -1;

    bool FParsed = false;
    TFormixProgramPtr FProgram;
    TFormixError FError;

    // The run over records.
    ComPtr<IMRFeatureReader> FReader;
    ComPtr<IMRFeatureSeek> FSeek;
    bool FCurrent = false;
    bool FHasResult = false;
    TFormixValue FResult;
};
