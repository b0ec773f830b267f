// The creators the programs call for their outside objects (each goes through the ProgID registry of
// uComFactory.h, so a test's double takes the place of the real object). Each raises EOleError when the object
// cannot be created or lacks the interface.
#pragma once

#include "outside/uComFactory.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRRasterIntf.h"
#include "outside/uMRWmsIntf.h"
#include "outside/uXMLNormalizeIntf.h"

// Stateless holder of a static function, as are its siblings below. The interface stands both in
// the return type and in the template argument, and must fit the ProgID beside it. A mismatch of
// interface and ProgID compiles and shows only at run time, when Create raises.
struct CoMirelKernel {
    static ComPtr<IMirelKernel> Create() { return CreateComObjectAs<IMirelKernel>(PROGID_MRKERNEL); }
};

struct CoMRLanguageManager {
    static ComPtr<IMRLanguageManager> Create() { return CreateComObjectAs<IMRLanguageManager>(PROGID_MRLANGUAGEMANAGER); }
};

struct CoDataConvertMR {
    static ComPtr<IDataConvertMR> Create() { return CreateComObjectAs<IDataConvertMR>(PROGID_DATACONVERTMR); }
};

struct CoXMLNormalize {
    static ComPtr<IXMLNormalize> Create() { return CreateComObjectAs<IXMLNormalize>(PROGID_XMLNORMALIZE); }
};

// The entry creators from here to CoTWMSEntry differ only in interface and ProgID. A new kind of
// entry needs its own pair, because the ProgID alone selects the object made.
struct CoTSimpleFeatureEntry {
    static ComPtr<ITSimpleFeatureEntry> Create() { return CreateComObjectAs<ITSimpleFeatureEntry>(PROGID_SIMPLEFEATUREENTRY); }
};

struct CoTDataSet {
    static ComPtr<ITDataSet> Create() { return CreateComObjectAs<ITDataSet>(PROGID_DATASET); }
};

struct CoTRasterEntry {
    static ComPtr<ITRasterEntry> Create() { return CreateComObjectAs<ITRasterEntry>(PROGID_RASTERENTRY); }
};

struct CoTGridEntry {
    static ComPtr<ITGridEntry> Create() { return CreateComObjectAs<ITGridEntry>(PROGID_GRIDENTRY); }
};

struct CoTMapSheetEntry {
    static ComPtr<ITMapSheetEntry> Create() { return CreateComObjectAs<ITMapSheetEntry>(PROGID_MAPSHEETENTRY); }
};

struct CoTWMSEntry {
    static ComPtr<ITWMSEntry> Create() { return CreateComObjectAs<ITWMSEntry>(PROGID_WMSENTRY); }
};

struct CoMRRaster {
    static ComPtr<IMRRaster> Create() { return CreateComObjectAs<IMRRaster>(PROGID_MRRASTER); }
};

// Has a ProgID apart from that of CoMRRaster, so a test can replace the row reader and keep the
// real raster, or the reverse.
struct CoMRRowReader {
    static ComPtr<IMRRowReader> Create() { return CreateComObjectAs<IMRRowReader>(PROGID_MRROWREADER); }
};

struct CoMRRasterSubsidiaryOp {
    static ComPtr<IMRRasterSubsidiaryOp> Create() { return CreateComObjectAs<IMRRasterSubsidiaryOp>(PROGID_MRRASTERSUBSIDIARYOP); }
};

// With its own ProgID, the dialogs can be replaced by a double while the other raster objects stay
// real.
struct CoMRRasterDialogs {
    static ComPtr<IMRRasterDialogs> Create() { return CreateComObjectAs<IMRRasterDialogs>(PROGID_MRRASTERDIALOGS); }
};
