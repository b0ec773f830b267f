// The expression handler of the MRFormix server (`IFormixHandler`, created by `CoFormixHandler`): parses an
// expression of the Formix language and evaluates it against a table. Every operation answers an HRESULT; the
// callers check it (OleCheck) and raise.
#pragma once

#include "outside/uComFactory.h"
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
};

struct CoFormixHandler {
    static ComPtr<IFormixHandler> Create() { return CreateComObjectAs<IFormixHandler>(PROGID_FORMIXHANDLER); }
};
