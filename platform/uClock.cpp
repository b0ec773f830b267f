/*
 * Serves ticks and date from the system or, while the test flag is set, from two stored values
 * that advance together.
 */
#include "platform/uClock.h"
#include "platform/uOleVariant.h"

#include <ctime>

namespace {
bool gTest = false;
QDateTime gTestNow;
quint32 gTestTicks = 0;
} // namespace

quint32 GetTickCount()
{
    if (gTest)
        return gTestTicks;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits: 4294967 s and 296 ms make 2^32, which gives 0.
    return quint32(quint64(ts.tv_sec) * 1000u + quint64(ts.tv_nsec) / 1000000u);
}

QDateTime Now()
{
    return gTest ? gTestNow : QDateTime::currentDateTime();
}

double NowOleDate()
{
    return DateTimeToOleDate(Now());
}

void SetTestClock(const QDateTime &now, quint32 ticks)
{
    gTest = true;
    gTestNow = now;
    gTestTicks = ticks;
}

void AdvanceTestClock(qint64 milliseconds)
{
    gTestNow = gTestNow.addMSecs(milliseconds);
    gTestTicks += quint32(milliseconds);
}

void ResetTestClock()
{
    gTest = false;
}

bool TestClockActive()
{
    return gTest;
}
