// Reading and writing the view-entry properties of the layer dialogs: every written integer is a 32-bit integer
// variant, every refused write raises, and values of unexpected types are read by the integer rules of the pages.
#pragma once

#include "outside/uMirOcxIntf.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "platform/uSysUtils.h"

#include <QString>
#include <limits>

namespace mlip {

// The property's value; an entry that answers an error value for it has refused the read.
inline OleVariant Get(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    if (!Entry)
        throw EOleError(QStringLiteral("No view entry for \"%1\".").arg(QLatin1String(Name)), E_POINTER);
    const OleVariant value = Entry->getProperty(QLatin1String(Name));
    if (value.VType() == varError)
        throw EOleError(QStringLiteral("The view entry refused to read \"%1\".").arg(QLatin1String(Name)),
                        value.AsError());
    return value;
}

inline void Put(const ComPtr<IViewEntry> &Entry, const char *Name, const OleVariant &Value)
{
    if (!Entry)
        throw EOleError(QStringLiteral("No view entry for \"%1\".").arg(QLatin1String(Name)), E_POINTER);
    const HRESULT hr = Entry->setProperty(QLatin1String(Name), Value);
    if (FAILED(hr))
        throw EOleError(QStringLiteral("The view entry refused to write \"%1\".").arg(QLatin1String(Name)), hr);
}

inline void PutInt(const ComPtr<IViewEntry> &Entry, const char *Name, qint32 Value)
{
    Put(Entry, Name, OleVariant(qint32(Value)));
}

// A 32-bit integer (signed, or unsigned when AlsoUnsigned).
inline bool IsInt32(const OleVariant &Value, bool AlsoUnsigned = false)
{
    return Value.VType() == varInteger || (AlsoUnsigned && Value.VType() == varLongWord);
}

// The integer a value stands for: integers and reals by value (reals truncated, clamped to 32 bits), booleans
// 1 and 0, anything else Default.
inline qint32 IntValue(const OleVariant &Value, qint32 Default = 0)
{
    if (Value.IsOrdinal()) {
        const qint64 v = Value.AsInt64();
        return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), v, qint64(std::numeric_limits<qint32>::max())));
    }
    if (Value.IsFloat()) {
        const double d = Value.AsDouble();
        if (d != d)
            return Default;
        return qint32(qBound(double(std::numeric_limits<qint32>::min()), d, double(std::numeric_limits<qint32>::max())));
    }
    if (Value.VType() == varBoolean)
        return Value.AsBoolean() ? 1 : 0;
    return Default;
}

inline qint32 GetInt(const ComPtr<IViewEntry> &Entry, const char *Name, qint32 Default = 0)
{
    return IntValue(Get(Entry, Name), Default);
}

// A boolean property: booleans as they are, numbers non-zero.
inline bool GetBool(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    const OleVariant v = Get(Entry, Name);
    if (v.VType() == varBoolean)
        return v.AsBoolean();
    return IntValue(v, 0) != 0;
}

} // namespace mlip

namespace mlip {

// One property merged over the layers in their order: the first layer's value, cleared to Empty as soon as a layer
// has another variant type or another value (or its read failed); once Empty it stays Empty.
class TMergedValue {
public:
    void Add(const OleVariant &Value);
    // The layer's value could not be read: the layers differ.
    void Fail();
    const OleVariant &Value() const { return FValue; }
    bool Started() const { return FStarted; }
    // The merged value is a 32-bit integer (the layers share it).
    bool IsInt() const;
    qint32 Int() const;

private:
    bool FStarted = false;
    OleVariant FValue;
};

// A boolean or integer merged over the layers: the common value, or -1 when the layers differ.
class TMergedInt {
public:
    void Add(qint32 Value);
    qint32 Value() const { return FStarted ? FValue : -1; }

private:
    bool FStarted = false;
    qint32 FValue = -1;
};

} // namespace mlip
