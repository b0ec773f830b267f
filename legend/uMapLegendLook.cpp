// The look setters of a vector layer: colour, symbol, border and point angle, each as a constant or from a column
// through a transfer of the project's lists.
#include "legend/uMapLegend.h"
