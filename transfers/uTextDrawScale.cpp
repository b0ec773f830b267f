/*
 * Holds two process-wide integer scales behind getter and setter pairs; a set value is stored as
 * given for later reads.
 */
#include "transfers/uTextDrawScale.h"

namespace {

qint32 GTextDrawScale = 1000;
qint32 GTextDrawRelScale = 1000;

} // namespace

qint32 DefaultTextDrawScale()
{
    return GTextDrawScale;
}

void SetDefaultTextDrawScale(qint32 Value)
{
    GTextDrawScale = Value;
}

qint32 DefaultTextDrawRelScale()
{
    return GTextDrawRelScale;
}

void SetDefaultTextDrawRelScale(qint32 Value)
{
    GTextDrawRelScale = Value;
}
