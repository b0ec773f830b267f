// The expression handler of the MRFormix server (`IFormixHandler`, created by `CoFormixHandler`): parses an
// expression of the Formix language (outside/uFormixProgram.h) and evaluates it against a table. Every operation
// answers an HRESULT; the callers check it (OleCheck) and raise.
#pragma once

#include "outside/uComFactory.h"
#include "outside/uFormixProgram.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QString>

inline const QString PROGID_FORMIXHANDLER = QStringLiteral("MRFormix.FormixHandler");

class IFormixHandler : public virtual IDispatch {
public:
    // The kernel object, set once right after creation.
    virtual HRESULT setContext(const ComPtr<IDispatch> &context) = 0;
    // The text the handler holds, and the text to parse.
    virtual HRESULT expression(QString &value) = 0;
    virtual HRESULT setExpression(const QString &value) = 0;
    // The feature table whose columns the expression uses; none clears it.
    virtual HRESULT setTable(const ComPtr<IDispatch> &table) = 0;
    // A number the owner keeps in the handler: the ID of the expression-list item the text came from.
    virtual HRESULT tag(OleVariant &value) = 0;
    virtual HRESULT setTag(const OleVariant &value) = 0;
    // The data-model object an automation client handed to the application; none when no client did.
    virtual HRESULT setModels(const ComPtr<IUnknown> &models) = 0;
    // An outside table that is not in the data tree.
    virtual HRESULT setExternalTable(const ComPtr<IUnknown> &table) = 0;
    // A data model by name and the index of one of its nodes.
    virtual HRESULT setModelName(const QString &value) = 0;
    virtual HRESULT setModelNode(qint32 value) = 0;

    // The operations below answer E_NOTIMPL unless the handler offers them.

    // The operators and functions of a group (1 arithmetic, 2 relations and logic, 3 texts, 4 dates, 5 geometry of
    // the record, 6 conditional and set forms) as lines "name<TAB>description"; the first two arguments are 0.
    // E_INVALIDARG for any other group.
    virtual HRESULT operatorList(qint32, qint32, qint32, QString &) { return E_NOTIMPL; }
    // Parses the expression against the table; result 0 when it parses, negative (the error code) when not. The
    // first two arguments are 0.
    virtual HRESULT test(qint32, qint32, qint32 &) { return E_NOTIMPL; }
    // The last error: its text in the user's language, its code, its position in the text (from 1; 0 when the
    // error has none) and the length of the part at fault.
    virtual HRESULT lastErrorText(QString &) { return E_NOTIMPL; }
    virtual HRESULT lastErrorCode(qint32 &) { return E_NOTIMPL; }
    virtual HRESULT errorPosition(qint32 &) { return E_NOTIMPL; }
    virtual HRESULT errorLength(qint32 &) { return E_NOTIMPL; }
    // What the expression gives: 1 integer, 2 double, 4 text, 8 boolean (0 when it cannot be told). A failure when
    // the expression does not parse.
    virtual HRESULT resultKind(qint32 &) { return E_NOTIMPL; }
    // A run over records of the table: begin refuses (a failure, the last error set) without an expression that
    // parses and a table that can be read; evaluate computes the expression for one record (by its record number,
    // the feature id); the result has 0 values for null, else 1, read by index 0 as an integer, a double or a
    // text; end closes the run.
    virtual HRESULT beginEvaluation() { return E_NOTIMPL; }
    virtual HRESULT evaluate(qint64) { return E_NOTIMPL; }
    virtual HRESULT resultCount(qint32 &) { return E_NOTIMPL; }
    virtual HRESULT resultAsInteger(qint32, qint64 &) { return E_NOTIMPL; }
    virtual HRESULT resultAsDouble(qint32, double &) { return E_NOTIMPL; }
    virtual HRESULT resultAsText(qint32, QString &) { return E_NOTIMPL; }
    virtual HRESULT endEvaluation() { return E_NOTIMPL; }
    // The compiled form of the expression for the table it is parsed against, which any thread may evaluate (the
    // map control draws with it); empty when the expression does not parse.
    virtual TFormixProgramPtr compiled() { return {}; }
};

struct CoFormixHandler {
    static ComPtr<IFormixHandler> Create() { return CreateComObjectAs<IFormixHandler>(PROGID_FORMIXHANDLER); }
};
