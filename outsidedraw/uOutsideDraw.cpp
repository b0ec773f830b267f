#include "outsidedraw/uOutsideDraw.h"

#include "outsidedraw/uMRKDGDraw.h"

void RegisterOutsideDrawServers()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Each server adds its ProgID registration here.
    RegisterMRKDGServers();
}
