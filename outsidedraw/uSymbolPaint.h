// The symbol painter of the transfer server (ISymbolPaint, ProgID "MRColSymTrf.SymbolPaint") and the library
// import objects ("MRColSymTrf.MRSImport", "MRColSymTrf.TTSImport").
#pragma once

#include "outside/uMRTransferIntf.h"

void RegisterSymbolPaintServers();
