// The log lines of the map control (and the coordinate systems) while it lives.
#pragma once

#include "platform/uPlatformLog.h"

#include <QMutex>
#include <QStringList>

struct TMapLogCapture {
    TMapLogCapture()
    {
        SetPlatformLogSink([this](int, const QString &source, const QString &text) {
            if (source == QLatin1String("MapControl") || source == QLatin1String("CoordSys")) {
                QMutexLocker lock(&Lock);
                Lines << text;
            }
        });
    }
    ~TMapLogCapture() { SetPlatformLogSink(nullptr); }
    TMapLogCapture(const TMapLogCapture &) = delete;
    TMapLogCapture &operator=(const TMapLogCapture &) = delete;
    // The lines that hold the text.
    QStringList With(const QString &text)
    {
        QMutexLocker lock(&Lock);
        return Lines.filter(text);
    }
    QString All()
    {
        QMutexLocker lock(&Lock);
        return Lines.join(QLatin1Char('\n'));
    }
    QMutex Lock;
    QStringList Lines;
};
