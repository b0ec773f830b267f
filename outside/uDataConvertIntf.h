// The number converter: typed texts to numbers and numbers to texts, in the run time's locale (FormatSettings).
//
// Accepted texts: optional blanks around, an optional sign, then
// - decimal digits, optionally grouped in threes by the locale's thousands separator ("1,234,567"; where the
//   separator is a no-break space a plain blank is accepted too), or
// - '$' followed by up to 8 hexadecimal digits (integers only; "$FFFFFFFF" is -1).
// Doubles may also have the locale's decimal separator with decimals and an exponent ("1,234.5e-3").
// The result is 0 exactly when the text is valid and the value was set; otherwise the value is left as it was.
#pragma once

#include "platform/uCodePage.h"
#include "platform/uComObj.h"

#include <QByteArray>
#include <QString>

enum : qint32 {
    DC_OK = 0,
    DC_EMPTY = 1,    // nothing but blanks
    DC_INVALID = 2,  // not a number of the type asked for
    DC_OVERFLOW = 3, // a number out of the type's range
};

class IDataConvertMR : public virtual IUnknown {
public:
    // Text: zero-terminated 8-bit characters in the system code page (null counts as empty).
    virtual qint32 TextToInteger(const char *text, qint32 &value) = 0;
    virtual qint32 TextToCardinal(const char *text, quint32 &value) = 0;
    virtual qint32 TextToDouble(const char *text, double &value) = 0;
    // Decimals < 0: the shortest text that reads back as the same double, without thousands separators;
    // otherwise that many decimals (rounded half away from zero) with thousands separators.
    virtual qint32 NumberToText(double value, qint32 decimals, QString &text) = 0;

    // The same for texts the program holds as QString.
    qint32 TextToInteger(const QString &text, qint32 &value) { return TextToInteger(ToCodePage(text).constData(), value); }
    qint32 TextToCardinal(const QString &text, quint32 &value) { return TextToCardinal(ToCodePage(text).constData(), value); }
    qint32 TextToDouble(const QString &text, double &value) { return TextToDouble(ToCodePage(text).constData(), value); }
};
