/*
 * Turns result codes into texts and exceptions, compares object identity, gives late binding its
 * default refusals and keeps one error record per thread. A failing member stores its record with
 * SetErrorInfo, and the caller must fetch it on the same thread, where GetErrorInfo hands it out
 * once.
 */
#include "platform/uComObj.h"

EOleError::EOleError(const QString &message, HRESULT code)
    : Exception(message)
    , FErrorCode(code)
{
}

QString SysErrorMessage(HRESULT code)
{
    switch (code) {
    case S_OK: return QStringLiteral("The operation completed successfully");
    case S_FALSE: return QStringLiteral("Incorrect function");
    case E_UNEXPECTED: return QStringLiteral("Catastrophic failure");
    case E_NOTIMPL: return QStringLiteral("Not implemented");
    case E_NOINTERFACE: return QStringLiteral("No such interface supported");
    case E_POINTER: return QStringLiteral("Invalid pointer");
    case E_ABORT: return QStringLiteral("Operation aborted");
    case E_FAIL: return QStringLiteral("Unspecified error");
    case E_ACCESSDENIED: return QStringLiteral("Access is denied");
    case E_HANDLE: return QStringLiteral("The handle is invalid");
    case E_OUTOFMEMORY: return QStringLiteral("Not enough storage is available to complete this operation");
    case E_INVALIDARG: return QStringLiteral("The parameter is incorrect");
    case CLASS_E_NOAGGREGATION: return QStringLiteral("Class does not support aggregation");
    case CLASS_E_CLASSNOTAVAILABLE: return QStringLiteral("ClassFactory cannot supply requested class");
    case REGDB_E_CLASSNOTREG: return QStringLiteral("Class not registered");
    case CONNECT_E_NOCONNECTION: return QStringLiteral("There is no connection for this connection ID");
    case CONNECT_E_ADVISELIMIT: return QStringLiteral("The connection point takes no further sink");
    case CONNECT_E_CANNOTCONNECT: return QStringLiteral("Cannot connect");
    case DISP_E_MEMBERNOTFOUND: return QStringLiteral("Member not found");
    case DISP_E_PARAMNOTFOUND: return QStringLiteral("Parameter not found");
    case DISP_E_TYPEMISMATCH: return QStringLiteral("Type mismatch");
    case DISP_E_UNKNOWNNAME: return QStringLiteral("Unknown name");
    case DISP_E_BADVARTYPE: return QStringLiteral("Bad variable type");
    case DISP_E_EXCEPTION: return QStringLiteral("Exception occurred");
    case DISP_E_OVERFLOW: return QStringLiteral("Out of present range");
    case DISP_E_BADINDEX: return QStringLiteral("Invalid index");
    case DISP_E_BADPARAMCOUNT: return QStringLiteral("Invalid number of parameters");
    case TYPE_E_REGISTRYACCESS: return QStringLiteral("Error accessing the OLE registry");
    case TYPE_E_ELEMENTNOTFOUND: return QStringLiteral("Element not found");
    default:
        // The unsigned cast keeps a negative code from printing with a minus sign, and the padding
        // gives eight digits: code 5 becomes "Error 0x00000005".
        return QStringLiteral("Error 0x") + QString::number(quint32(code), 16).toUpper().rightJustified(8, QLatin1Char('0'));
    }
}

HRESULT OleCheck(HRESULT hr)
{
    // Only negative codes raise, so S_FALSE (1) comes back to the caller as a success.
    if (FAILED(hr))
        throw EOleError(SysErrorMessage(hr), hr);
    return hr;
}

bool SameObject(IUnknown *a, IUnknown *b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // A dynamic_cast to void * gives the start of the complete object, so pointers to different
    // parts of one object compare equal. An interface that a separate helper object implements
    // counts as another object.
    return dynamic_cast<void *>(a) == dynamic_cast<void *>(b);
}

HRESULT IDispatch::GetIDsOfNames(const QStringList &Names, QList<qint32> &DispIDs)
{
    // Every name gets an id even on failure: three names give {-1, -1, -1}. A class with named
    // members must override this together with Invoke.
    DispIDs = QList<qint32>(Names.size(), DISPID_UNKNOWN);
    return DISP_E_UNKNOWNNAME;
}

HRESULT IDispatch::Invoke(qint32, quint16, QList<OleVariant> &, OleVariant *)
{
    // Args and the result are left untouched, so a caller's result variable keeps what it held.
    return DISP_E_MEMBERNOTFOUND;
}

namespace {
struct TThreadErrorInfo {
    // Kept apart from Info, so that a record whose fields are all empty still counts as set.
    bool Set = false;
    TErrorInfo Info;
};
thread_local TThreadErrorInfo ThreadErrorInfo;
} // namespace

void SetErrorInfo(const TErrorInfo &Info)
{
    // A second error replaces the first; records are not queued.
    ThreadErrorInfo.Set = true;
    ThreadErrorInfo.Info = Info;
}

bool GetErrorInfo(TErrorInfo &Info)
{
    // Without a record the caller's Info stays as it was, so the answer must be tested before Info
    // is read.
    if (!ThreadErrorInfo.Set)
        return false;
    // Moves the record out and leaves an empty one, so a second call answers false until another
    // error is set.
    Info = std::exchange(ThreadErrorInfo.Info, TErrorInfo());
    ThreadErrorInfo.Set = false;
    return true;
}

void ClearErrorInfo()
{
    ThreadErrorInfo = TThreadErrorInfo();
}
