// The map control of a map window lives with the drawing servers; the map windows include it from here.
#pragma once

#include "outsidedraw/uMirOcxCtr.h"
