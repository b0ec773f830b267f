// A view entry without a map control: it keeps what is set on it (property names without regard to case) and its
// record filter.
#pragma once

#include "outside/uMirOcxIntf.h"
#include "platform/uComObj.h"

#include <QList>
#include <QMap>

class TTestViewEntry : public TComObject, public IViewEntry {
public:
    QMap<QString, OleVariant> Values;
    QList<qint64> Records;

    OleVariant getProperty(const QString &name) override { return Values.value(name.toUpper()); }
    HRESULT setProperty(const QString &name, const OleVariant &value) override
    {
        Values.insert(name.toUpper(), value);
        return S_OK;
    }
    QList<qint64> recordFilter() override { return Records; }
    void setRecordFilter(const QList<qint64> &records) override { Records = records; }
};
