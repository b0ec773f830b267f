// The built-in outside servers beside the language manager, the number converter and the XML normaliser: their
// ProgIDs are registered when the program starts. The linker takes this file for every program whose target does
// not set MIREL_WITHOUT_OUTSIDE_SERVERS (it asks for MirelOutsideServerClasses); the symbol editor leaves it out and
// with it the data libraries (GDAL, PROJ, the database drivers) these servers load.
#include "outside/uComFactory.h"

#include "outside/uFormixHandler.h"
#include "outside/uMRAnotEdit.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMREditExec.h"
#include "outside/uMRKernel.h"
#include "outside/uMRRaster.h"
#include "outside/uMRRasterDialogs.h"
#include "outside/uMRWms.h"
#include "outside/uMirelGPS.h"

extern "C" {
extern const int MirelOutsideServerClasses;
const int MirelOutsideServerClasses = [] {
    const std::pair<const QString &, TComCreator> servers[] = {
        {PROGID_MRKERNEL, ComCreatorOf<TMirelKernel>()},
        {PROGID_MIRELGPS, ComCreatorOf<TMirelGPS>()},
        {PROGID_MRCOMM, ComCreatorOf<TMRCommObject>()},
        {PROGID_SIMPLEFEATUREENTRY, ComCreatorOf<TSimpleFeatureEntry>()},
        {PROGID_DATASET, ComCreatorOf<TDataSet>()},
        {PROGID_RASTERENTRY, ComCreatorOf<TRasterEntry>()},
        {PROGID_GRIDENTRY, ComCreatorOf<TGridEntry>()},
        {PROGID_MAPSHEETENTRY, ComCreatorOf<TMapSheetEntry>()},
        {PROGID_FORMIXHANDLER, ComCreatorOf<TFormixHandler>()},
        // The raster server, its dialogs and the WMS entries.
        {PROGID_MRRASTER, ComCreatorOf<TMRRaster>()},
        {PROGID_MRROWREADER, ComCreatorOf<TMRRowReader>()},
        {PROGID_MRRASTERSUBSIDIARYOP, ComCreatorOf<TMRRasterSubsidiaryOp>()},
        {PROGID_MRRASTERDIALOGS, ComCreatorOf<TMRRasterDialogs>()},
        {PROGID_MRSNAPOBJECT, ComCreatorOf<TMRSnapObject>()},
        {PROGID_WMSENTRY, ComCreatorOf<TWMSEntry>()},
        {PROGID_MIRELEDITEXEC, ComCreatorOf<TMirelEditExec>()},
        {PROGID_MIRELANOTEDIT, ComCreatorOf<TMirelAnotEdit>()},
    };
    for (const auto &[progId, creator] : servers)
        if (!IsComClassRegistered(progId)) // a program's own registration made before stays
            RegisterComClass(progId, creator);
    return int(std::size(servers));
}();
}
