// Time as the program sees it: a millisecond tick count and the current date and time. Tests may set both.
#pragma once

#include <QDateTime>

// Milliseconds since the system started (wraps after 49.7 days).
quint32 GetTickCount();
QDateTime Now();
// OLE date of Now (days since 30.12.1899).
double NowOleDate();

// Tests: fixes the clock at a point (ticks and date advance only through AdvanceTestClock).
void SetTestClock(const QDateTime &now, quint32 ticks = 0);
void AdvanceTestClock(qint64 milliseconds);
void ResetTestClock();
bool TestClockActive();
