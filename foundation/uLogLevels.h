// The levels and categories of a line of mirel32's log (app/uLogFile.h writes the lines). Every part that hands a
// line to the application's log writer names its level and category with these.
#pragma once

#include <QtGlobal>

enum : qint32 { LOG_NONE = 0, LOG_ERROR = 16, LOG_QUESTION = 32, LOG_WARNING = 48, LOG_INFORMATION = 64 };
enum : qint32 {
    LOGCAT_UNKNOWN = -1,
    LOGCAT_CALLMETHOD = 0,
    LOGCAT_CREATEOBJECT = 1,
    LOGCAT_DESTROYOBJECT = 2,
    LOGCAT_INITOBJECT = 3,
    LOGCAT_SETPROPERTIES = 4,
    LOGCAT_GETPROPERTIES = 5,
    LOGCAT_EVENT = 6,
};
