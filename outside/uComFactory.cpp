#include "outside/uComFactory.h"
#include "outside/uMirelGPS.h"

#include "outside/uDataConvertMR.h"
#include "outside/uFormixHandler.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRAnotEdit.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMREditExec.h"
#include "outside/uMRKernel.h"
#include "outside/uMRLanguageManager.h"
#include "outside/uMRRaster.h"
#include "outside/uMRRasterDialogs.h"
#include "outside/uMRWms.h"
#include "outside/uXMLNormalize.h"

#include <QHash>

namespace {
template<class T>
TComCreator CreatorOf()
{
    return [] { return ComPtr<IUnknown>(static_cast<IUnknown *>(new T)); };
}

// ProgID (lower case) -> creator. The built-in objects are registered on first use.
QHash<QString, TComCreator> &Creators()
{
    static QHash<QString, TComCreator> creators{
        {PROGID_MRKERNEL.toLower(), CreatorOf<TMirelKernel>()},
        {PROGID_MRLANGUAGEMANAGER.toLower(), CreatorOf<TMRLanguageManager>()},
        {PROGID_DATACONVERTMR.toLower(), CreatorOf<TDataConvertMR>()},
        {PROGID_XMLNORMALIZE.toLower(), CreatorOf<TXMLNormalize>()},
        {PROGID_MIRELGPS.toLower(), CreatorOf<TMirelGPS>()},
        {PROGID_MRCOMM.toLower(), CreatorOf<TMRCommObject>()},
        {PROGID_SIMPLEFEATUREENTRY.toLower(), CreatorOf<TSimpleFeatureEntry>()},
        {PROGID_DATASET.toLower(), CreatorOf<TDataSet>()},
        {PROGID_RASTERENTRY.toLower(), CreatorOf<TRasterEntry>()},
        {PROGID_GRIDENTRY.toLower(), CreatorOf<TGridEntry>()},
        {PROGID_MAPSHEETENTRY.toLower(), CreatorOf<TMapSheetEntry>()},
        {PROGID_FORMIXHANDLER.toLower(), CreatorOf<TFormixHandler>()},
        // The raster server, its dialogs and the WMS entries.
        {PROGID_MRRASTER.toLower(), CreatorOf<TMRRaster>()},
        {PROGID_MRROWREADER.toLower(), CreatorOf<TMRRowReader>()},
        {PROGID_MRRASTERSUBSIDIARYOP.toLower(), CreatorOf<TMRRasterSubsidiaryOp>()},
        {PROGID_MRRASTERDIALOGS.toLower(), CreatorOf<TMRRasterDialogs>()},
        {PROGID_MRSNAPOBJECT.toLower(), CreatorOf<TMRSnapObject>()},
        {PROGID_WMSENTRY.toLower(), CreatorOf<TWMSEntry>()},
        {PROGID_MIRELEDITEXEC.toLower(), CreatorOf<TMirelEditExec>()},
        {PROGID_MIRELANOTEDIT.toLower(), CreatorOf<TMirelAnotEdit>()},
    };
    return creators;
}
} // namespace

TComCreator RegisterComClass(const QString &progId, TComCreator creator)
{
    const QString key = progId.trimmed().toLower();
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

TComClassOverride::TComClassOverride(const QString &progId, TComCreator creator)
    : FProgId(progId), FSaved(RegisterComClass(progId, std::move(creator)))
{
}

TComClassOverride::~TComClassOverride()
{
    RegisterComClass(FProgId, FSaved);
}
