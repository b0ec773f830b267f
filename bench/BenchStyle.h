// The programs' style for the benchmarks that make the programs' windows (mirel32 and glyphor both set it as they
// start). MIREL_BENCH_PLAIN_STYLE set keeps Qt's own style instead, to compare with.
#pragma once

#include "platform/uLazyIconStyle.h"

#include <QApplication>

inline void UseProgramsStyle()
{
    if (qEnvironmentVariableIsEmpty("MIREL_BENCH_PLAIN_STYLE"))
        QApplication::setStyle(new TLazyIconStyle);
}
