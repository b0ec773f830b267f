/*
 * Calls the registration function of each server family in turn, behind a function-local flag that
 * makes later calls return at once.
 */
#include "outsidedraw/uOutsideDraw.h"

#include "outsidedraw/uMRKDGDraw.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uPrintManager.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "outsidedraw/uSymbolPaint.h"

void RegisterOutsideDrawServers()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the registrations, so a nested call would also return at once.
    registered = true;
    // Each server adds its ProgID registration here.
    RegisterMRKDGServers();
    RegisterTransferServer();
    RegisterSymbolLibraryServers();
    RegisterSymbolPaintServers();
    RegisterMapControlServers();
    RegisterPrintManagerServers();
}
