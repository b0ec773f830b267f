// The print manager ("MRPrinter.PrintManager"): draws view collections into a device context with the map
// renderer (see outside/uMRPrinterIntf.h).
#pragma once

#include "outside/uMRPrinterIntf.h"

// Creator of print managers.
struct CoPrintManager {
    static ComPtr<IMRPrintManager> Create();
};

// Registers "MRPrinter.PrintManager".
void RegisterPrintManagerServers();
