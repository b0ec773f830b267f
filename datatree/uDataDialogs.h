// The small data dialogs the data tree opens: a grid, a map sheet, the question for a partly connected node and
// the coordinate systems of rasters.
#pragma once

#include "datatree/fGrayedQuery.h"
#include "datatree/fGrid.h"
#include "datatree/fMapSheet.h"
#include "datatree/fSelrasCSID.h"
