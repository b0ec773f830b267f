// The outcome of an automation member with a trailing RetValue: the member returns S_OK itself, and what the
// operation answered goes to RetValue. An exception of the operation is logged (level 16, "<Member> - error: " and
// its text, under the class's log source) and reported as E_UNEXPECTED in RetValue.
#pragma once

#include "platform/uComObj.h"
#include "platform/uPlatformLog.h"

#include <QString>
#include <exception>

template<class F> void RetValueOutcome(const QString &Source, const char *Member, HRESULT &RetValue, F &&Body)
{
    try {
        RetValue = Body();
    } catch (const std::exception &e) {
        PlatformLog(16, Source, QStringLiteral("%1 - error: %2").arg(QLatin1String(Member), QString::fromUtf8(e.what())));
        RetValue = E_UNEXPECTED;
    }
}
