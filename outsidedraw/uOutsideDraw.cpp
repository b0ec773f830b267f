#include "outsidedraw/uOutsideDraw.h"

void RegisterOutsideDrawServers()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Each server adds its ProgID registration here.
}
