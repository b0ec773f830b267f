// Creation of outside objects by ProgID, as the programs create their outside servers. Each ProgID has a creator;
// tests register their own creators (doubles) in place of the built-in ones and restore them afterwards.
//
// The language manager, the number converter and the XML normaliser are always known. The other built-in servers
// (the kernel, the data entries, the raster, WMS, GPS and edit servers) are registered by uComServers.cpp, which
// every program links unless its target sets MIREL_WITHOUT_OUTSIDE_SERVERS (outside/CMakeLists.txt): they bring
// the data libraries along, which the symbol editor does without.
#pragma once

#include "platform/uComObj.h"

#include <QString>
#include <functional>

using TComCreator = std::function<ComPtr<IUnknown>()>;

// ProgIDs of the built-in objects.
inline const QString PROGID_MRKERNEL = QStringLiteral("MRKernel.TMirelKernel");
inline const QString PROGID_MRLANGUAGEMANAGER = QStringLiteral("MRKernel.MRLanguageManager");
inline const QString PROGID_DATACONVERTMR = QStringLiteral("MRDataConvert.DataConvertMR");
inline const QString PROGID_XMLNORMALIZE = QStringLiteral("MRNODELib.XMLNormalize");

// The creator of an object of class T.
template<class T>
TComCreator ComCreatorOf()
{
    return [] { return ComPtr<IUnknown>(static_cast<IUnknown *>(new T)); };
}

// Registers the creator of a ProgID (compared without regard to case) and answers the one it replaces (empty when
// none). An empty creator removes the registration.
TComCreator RegisterComClass(const QString &progId, TComCreator creator);
bool IsComClassRegistered(const QString &progId);
// The creator registered for a ProgID; empty when none.
TComCreator ComClassCreator(const QString &progId);
// REGDB_E_CLASSNOTREG for an unknown ProgID, E_FAIL when the creator gave nothing or raised.
HRESULT CreateComObjectByProgID(const QString &progId, ComPtr<IUnknown> &object);
// The same raising EOleError.
ComPtr<IUnknown> CreateComObject(const QString &progId);

// Creates the object and asks it for the interface I; raises EOleError when either fails (E_NOINTERFACE).
template<class I>
ComPtr<I> CreateComObjectAs(const QString &progId)
{
    ComPtr<I> result = CreateComObject(progId).template query<I>();
    if (!result)
        throw EOleError(QStringLiteral("%1: %2").arg(progId, SysErrorMessage(E_NOINTERFACE)), E_NOINTERFACE);
    return result;
}
