// Run-time services that the rest of the code takes for granted: the exception base, the current number
// formatting (decimal and thousands separators), number <-> text conversions in the run time's manner, and
// locale-aware text comparison.
#pragma once

#include <QString>
#include <QStringList>
#include <exception>

// Base of every exception the system raises. Operations catch it at their boundary and log
// "<operation> - error: <Message>".
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;
    const QString &Message() const { return FMessage; }
    void SetMessage(const QString &message);
    // The help topic of the error (0 for none); automation members report it with the message.
    quint32 HelpContext() const { return FHelpContext; }
    void SetHelpContext(quint32 context) { FHelpContext = context; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
    quint32 FHelpContext = 0;
};

// A malformed text given to a number or colour conversion.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A variant that cannot be converted to the type asked for.
class EVariantError : public Exception {
public:
    using Exception::Exception;
};

// The text of a caught exception: the message of one of the system's exceptions, else what() read as UTF-8.
QString ExceptionMessage(const std::exception &E);

// Formats a message the way the run time's Format does for %s / %d: every %s, %d, %g or %x is replaced in turn.
QString FormatMessage(const QString &format, const QStringList &args);

// ---------------------------------------------------------------------------------------------------------------
// Number formatting of the run time. The program's entry copies the user's locale into it; tests use a fixed
// locale (decimal '.', thousands ',', English collation).

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QString LocaleName = QStringLiteral("en_US"); // collation and case rules
};

TFormatSettings &FormatSettings();
// Copies the first character of the user locale's decimal and thousands separators into FormatSettings.
void InitFormatSettingsFromLocale();
// The fixed locale the tests run in.
void UseTestFormatSettings();

// Switches the decimal separator to '.' for the lifetime of the object (numbers in XML attributes).
class TDotDecimal {
public:
    TDotDecimal();
    ~TDotDecimal();
    TDotDecimal(const TDotDecimal &) = delete;
    TDotDecimal &operator=(const TDotDecimal &) = delete;

private:
    QChar FSaved;
};

// Integer conversion of the run time: optional blanks and sign, decimal digits, or hexadecimal after '$' or
// "0x"/"0X". Raises EConvertError "'%s' is not a valid integer value" on failure.
qint32 StrToInt(const QString &text);
bool TryStrToInt(const QString &text, qint32 &value);
qint32 StrToIntDef(const QString &text, qint32 def);
qint64 StrToInt64(const QString &text);
bool TryStrToInt64(const QString &text, qint64 &value);
QString IntToStr(qint64 value);
// The value of a hexadecimal digit (0-9, a-f, A-F), -1 for any other character.
int HexDigitValue(QChar c);
QString IntToHex(quint64 value, int digits);

// Float conversion of the run time: FormatSettings.DecimalSeparator is the only decimal separator accepted;
// optional exponent; blanks around are allowed. Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const QString &text);
bool TryStrToFloat(const QString &text, double &value);
double StrToFloatDef(const QString &text, double def);
// The shortest text of the value with 15 significant digits (general format), with the current decimal separator.
QString FloatToStr(double value);
// The run time's FormatFloat patterns: '0' digit, '#' optional digit, '.' decimal separator, ',' thousands
// separators, "E+00" exponent, ';' sections for positive;negative;zero, quoted literals.
QString FormatFloat(const QString &format, double value);
// Rounds half away from zero the way the formatting routines do.
double RoundHalfAway(double value, int decimals);

// ---------------------------------------------------------------------------------------------------------------
// Locale text comparison (as the system's CompareString with the user's locale): negative, 0 or positive.
int AnsiCompareStr(const QString &a, const QString &b);  // case-sensitive
int AnsiCompareText(const QString &a, const QString &b); // ignoring case
bool AnsiSameText(const QString &a, const QString &b);
QString AnsiUpperCase(const QString &s);
QString AnsiLowerCase(const QString &s);
// The text without the blanks and control characters (code <= ' ') at its start and end.
QString Trim(const QString &s);

// ---------------------------------------------------------------------------------------------------------------
// The memory the system can give the program now, in bytes: what it has available (free or to be freed from its
// caches), within the memory limit of the program's control group; -1 when it cannot tell. Tests set a figure of their own (-1: the system's again).
qint64 AvailableMemory();
void SetAvailableMemoryForTests(qint64 bytes);
