// The process-wide text-drawing scales (1000 at start): default sizes of transfer samples. The project settings
// start from them and copy every change of TextDrawScale / TextDrawRelScale into them.
#pragma once

#include <QtGlobal>

qint32 DefaultTextDrawScale();
void SetDefaultTextDrawScale(qint32 Value);
qint32 DefaultTextDrawRelScale();
void SetDefaultTextDrawRelScale(qint32 Value);
