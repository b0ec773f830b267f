// The number converter (IDataConvertMR).
#pragma once

#include "outside/uDataConvertIntf.h"

class TDataConvertMR : public TComObject, public IDataConvertMR {
public:
    using IDataConvertMR::TextToCardinal;
    using IDataConvertMR::TextToDouble;
    using IDataConvertMR::TextToInteger;
    qint32 TextToInteger(const char *text, qint32 &value) override;
    qint32 TextToCardinal(const char *text, quint32 &value) override;
    qint32 TextToDouble(const char *text, double &value) override;
    qint32 NumberToText(double value, qint32 decimals, QString &text) override;

    // The conversions on program text (the 8-bit entry points decode the system code page and call these).
    static qint32 ParseInteger(const QString &text, qint32 &value);
    static qint32 ParseCardinal(const QString &text, quint32 &value);
    static qint32 ParseDouble(const QString &text, double &value);
};
