/*
 * Keeps one table from ProgID to creator for the whole program and makes objects through it.
 * Registration, lookup and creation trim and lower-case the ProgID alike, so they meet on the same
 * key. CreateComObjectByProgID turns a raised error into an HRESULT, and CreateComObject turns a
 * failed HRESULT back into EOleError.
 */
#include "outside/uComFactory.h"

#include "outside/uDataConvertMR.h"
#include "outside/uMRLanguageManager.h"
#include "outside/uXMLNormalize.h"

#include <QHash>

namespace {
// ProgID (lower case) -> creator. The language manager, the number converter and the XML normaliser are known
// from the first use; the other servers (uComServers.cpp) add themselves when the program starts.
QHash<QString, TComCreator> &Creators()
{
    // Built on the first call, so a static initialiser in another file can register before this
    // file's own statics are set up.
    static QHash<QString, TComCreator> creators{
        {PROGID_MRLANGUAGEMANAGER.toLower(), ComCreatorOf<TMRLanguageManager>()},
        {PROGID_DATACONVERTMR.toLower(), ComCreatorOf<TDataConvertMR>()},
        {PROGID_XMLNORMALIZE.toLower(), ComCreatorOf<TXMLNormalize>()},
    };
    return creators;
}
} // namespace

TComCreator RegisterComClass(const QString &progId, TComCreator creator)
{
    const QString key = progId.trimmed().toLower();
    // Read before the change: handing the result back to RegisterComClass restores the former
    // state.
    TComCreator previous = Creators().value(key);
    if (creator)
        Creators().insert(key, std::move(creator));
    else
        Creators().remove(key);
    return previous;
}

bool IsComClassRegistered(const QString &progId)
{
    return Creators().contains(progId.trimmed().toLower());
}

TComCreator ComClassCreator(const QString &progId)
{
    return Creators().value(progId.trimmed().toLower());
}

HRESULT CreateComObjectByProgID(const QString &progId, ComPtr<IUnknown> &object)
{
    object = nullptr;
    const TComCreator creator = Creators().value(progId.trimmed().toLower());
    if (!creator)
        return REGDB_E_CLASSNOTREG;
    try {
        object = creator();
    } catch (const EOleError &e) {
        // An exception carrying a success code still has to count as a failure, hence E_FAIL.
        return FAILED(e.ErrorCode()) ? e.ErrorCode() : E_FAIL;
    } catch (const std::exception &) {
        return E_FAIL;
    }
    return object ? S_OK : E_FAIL;
}

ComPtr<IUnknown> CreateComObject(const QString &progId)
{
    ComPtr<IUnknown> object;
    const HRESULT hr = CreateComObjectByProgID(progId, object);
    if (FAILED(hr))
        throw EOleError(QStringLiteral("%1: %2").arg(progId, SysErrorMessage(hr)), hr);
    return object;
}
