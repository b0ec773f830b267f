// The number converter of the model's XML readers.
#include "outside/uDataConvertIntf.h"
#include "platform/uSysUtils.h"
#include "symbolmodel/uSymObjects8Base.h"

ComPtr<IDataConvertMR> NumberConverter;

namespace {
// Reals in the model's XML always carry '.' as their decimal separator, whatever the locale: the converter reads
// them with '.' (and, where the locale groups thousands with '.', with ',' as the group separator).
class TXMLNumberFormat {
public:
    TXMLNumberFormat()
        : FDecimal(FormatSettings().DecimalSeparator)
        , FThousand(FormatSettings().ThousandSeparator)
    {
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        if (FThousand == QLatin1Char('.')) FormatSettings().ThousandSeparator = QLatin1Char(',');
    }
    ~TXMLNumberFormat()
    {
        FormatSettings().DecimalSeparator = FDecimal;
        FormatSettings().ThousandSeparator = FThousand;
    }
    TXMLNumberFormat(const TXMLNumberFormat &) = delete;
    TXMLNumberFormat &operator=(const TXMLNumberFormat &) = delete;

private:
    QChar FDecimal;
    QChar FThousand;
};
} // namespace

bool SymTextToInt(const QString &Text, qint32 &Value)
{
    if (!NumberConverter) return false;
    qint32 v = 0;
    if (NumberConverter->TextToInteger(Text, v) != 0) return false;
    Value = v;
    return true;
}

bool SymTextToCard(const QString &Text, quint32 &Value)
{
    if (!NumberConverter) return false;
    quint32 v = 0;
    if (NumberConverter->TextToCardinal(Text, v) != 0) return false;
    Value = v;
    return true;
}

bool SymTextToDouble(const QString &Text, double &Value)
{
    if (!NumberConverter) return false;
    TXMLNumberFormat format;
    double v = 0;
    if (NumberConverter->TextToDouble(Text, v) != 0) return false;
    Value = v;
    return true;
}
