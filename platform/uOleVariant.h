// OleVariant: the variant of automation calls, outside objects and stored settings. Every variant type is kept
// distinct (a 2-byte and a 4-byte integer are different values), arrays are one-dimensional with an element type
// and bounds, strings are QString, interface values hold a reference.
//
// Conversions follow the automation rules: Empty reads as 0, "" or false; Null converts to nothing; strings
// convert to numbers with the run time's decimal separator; floats convert to integers by rounding half to even;
// true is -1 as a number. A conversion that is not possible raises EVariantError.
// Comparing variants by value is the business of the foundation's comparison routines; operator== here is
// identity of type and value.
#pragma once

#include "platform/uComObj.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

enum : quint16 {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002, // I2
    varInteger = 0x0003,  // I4
    varSingle = 0x0004,   // R4
    varDouble = 0x0005,   // R8
    varCurrency = 0x0006, // CY: 64-bit integer scaled by 10000
    varDate = 0x0007,     // DATE: days since 30.12.1899, time as the fraction
    varOleStr = 0x0008,   // BSTR
    varDispatch = 0x0009,
    varError = 0x000A,
    varBoolean = 0x000B,
    varVariant = 0x000C, // only as an array element type
    varUnknown = 0x000D,
    varShortInt = 0x0010, // I1
    varByte = 0x0011,     // UI1
    varWord = 0x0012,     // UI2
    varLongWord = 0x0013, // UI4
    varInt64 = 0x0014,    // I8
    varUInt64 = 0x0015,   // UI8
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
};

// The automation names of the same numbers.
enum : quint16 {
    VT_EMPTY = varEmpty, VT_NULL = varNull, VT_I2 = varSmallint, VT_I4 = varInteger, VT_R4 = varSingle,
    VT_R8 = varDouble, VT_CY = varCurrency, VT_DATE = varDate, VT_BSTR = varOleStr, VT_DISPATCH = varDispatch,
    VT_ERROR = varError, VT_BOOL = varBoolean, VT_VARIANT = varVariant, VT_UNKNOWN = varUnknown, VT_I1 = varShortInt,
    VT_UI1 = varByte, VT_UI2 = varWord, VT_UI4 = varLongWord, VT_I8 = varInt64, VT_UI8 = varUInt64,
    VT_ARRAY = varArray,
};

class OleVariant {
public:
    OleVariant() = default; // Empty
    OleVariant(bool v);
    OleVariant(int v);          // I4
    OleVariant(unsigned int v); // UI4
    OleVariant(long v);         // I8
    OleVariant(long long v);    // I8
    OleVariant(unsigned long v);
    OleVariant(unsigned long long v);
    OleVariant(float v);
    OleVariant(double v);
    OleVariant(const QString &v);
    OleVariant(const char *v);
    OleVariant(const ComPtr<IDispatch> &v);
    OleVariant(const ComPtr<IUnknown> &v);

    static OleVariant Null();
    static OleVariant FromI1(qint8 v);
    static OleVariant FromUI1(quint8 v);
    static OleVariant FromI2(qint16 v);
    static OleVariant FromUI2(quint16 v);
    static OleVariant FromI4(qint32 v);
    static OleVariant FromUI4(quint32 v);
    static OleVariant FromI8(qint64 v);
    static OleVariant FromUI8(quint64 v);
    static OleVariant FromSingle(float v);
    static OleVariant FromDouble(double v);
    static OleVariant FromCurrency(qint64 scaledBy10000);
    static OleVariant FromCurrencyValue(double v); // rounded to 4 decimals
    static OleVariant FromDate(double oleDate);
    static OleVariant FromDateTime(const QDateTime &v);
    static OleVariant FromBool(bool v);
    static OleVariant FromString(const QString &v);
    static OleVariant FromError(HRESULT code);
    static OleVariant FromDispatch(const ComPtr<IDispatch> &v);
    static OleVariant FromUnknown(const ComPtr<IUnknown> &v);

    // A one-dimensional array of elements of type elemType (varVariant for mixed elements), indexes
    // lowBound..highBound, every element the empty value of its type.
    static OleVariant CreateArray(qint32 lowBound, qint32 highBound, quint16 elemType);
    // A byte array (varArray | varByte) holding the bytes, low bound 0.
    static OleVariant FromBytes(const QByteArray &bytes);
    // A string array (varArray | varOleStr), low bound 0.
    static OleVariant FromStringList(const QStringList &list);

    quint16 VType() const { return FVType; } // with varArray for arrays
    quint16 BaseType() const { return FVType & varTypeMask; }
    bool IsEmpty() const { return FVType == varEmpty; }
    bool IsNull() const { return FVType == varNull; }
    bool IsArray() const { return (FVType & varArray) != 0; }
    bool IsNumeric() const;   // the integer, float, currency types
    bool IsOrdinal() const;   // the integer types
    bool IsFloat() const;     // single, double, currency
    bool IsString() const { return FVType == varOleStr; }
    bool IsInterface() const { return FVType == varDispatch || FVType == varUnknown; }

    // Conversions (raise EVariantError when not possible).
    qint32 AsInteger() const;
    quint32 AsLongWord() const;
    qint64 AsInt64() const;
    double AsDouble() const;
    float AsSingle() const;
    qint64 AsCurrency() const; // scaled by 10000
    double AsDate() const;
    QDateTime AsDateTime() const;
    bool AsBoolean() const;
    QString AsString() const;
    HRESULT AsError() const;
    ComPtr<IDispatch> AsDispatch() const;
    ComPtr<IUnknown> AsUnknown() const;
    // The value converted to another scalar type (VariantChangeType); varEmpty and varNull are accepted targets.
    OleVariant ChangeType(quint16 vt) const;

    // Arrays.
    qint32 LowBound() const;
    qint32 HighBound() const;
    qint32 ElementCount() const;
    quint16 ElementType() const;
    OleVariant GetElement(qint32 index) const;           // raises EVariantError outside the bounds
    void PutElement(qint32 index, const OleVariant &v);  // converted to the element type
    void Redim(qint32 highBound);                        // keeps the elements that stay inside
    QByteArray ToBytes() const;                          // a byte array's bytes
    QStringList ToStringList() const;                    // every element as text

    // Identity of type and value (arrays element by element, interfaces by object).
    bool operator==(const OleVariant &o) const;
    bool operator!=(const OleVariant &o) const { return !(*this == o); }

    // "Empty", "Null", "Integer", "OleStr" ... as the run time names the types.
    static QString TypeName(quint16 vt);
    // A short text for diagnostics: type and value.
    QString DebugText() const;

private:
    struct TArray;
    quint16 FVType = varEmpty;
    union {
        qint64 i;
        quint64 u;
        double d;
        float f;
    } FValue{0};
    QString FString;
    ComPtr<IUnknown> FIntf;
    std::shared_ptr<TArray> FArray;

    void Detach(); // copy-on-write for arrays
    [[noreturn]] void CastError(quint16 to) const;
};

// The run time's helpers of the same names.
QString VarToStr(const OleVariant &v); // Null gives ""
bool VarIsNull(const OleVariant &v);
bool VarIsEmpty(const OleVariant &v);
bool VarIsClear(const OleVariant &v); // Empty, or an interface variant without an object
quint16 VarType(const OleVariant &v);

// OLE dates <-> date and time (days since 30.12.1899).
double DateTimeToOleDate(const QDateTime &dt);
QDateTime OleDateToDateTime(double d);
