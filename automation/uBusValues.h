// Values of automation members on the bus.
//
// Parameters of a fixed kind travel as I4 "i", UI4 "u", R8 "d", BSTR "s", BOOL "b", HRESULT "i", enumerations "i",
// interfaces of the library and outside interfaces "o" (an object path; "/" is nil), VARIANT "v".
//
// Inside "v": I2 n, I4 i, I8 x, UI1 y, UI2 q, UI4 u, UI8 t, R8 d, BOOL b, BSTR s, DISPATCH o; EMPTY, NULL, I1, R4,
// CY, DATE, ERROR and UNKNOWN as the structure (q variant type, v value) with the value as n (I1), d (R4, DATE),
// x (CY, scaled by 10000), i (ERROR; EMPTY and NULL carry i 0 and ignore what they get) and o (UNKNOWN);
// one-dimensional arrays with the lower bound 0 as ay, an, ai, ax, aq, au, at, ad, ab, as, ao (DISPATCH) and av
// (VARIANT, each element again as above), and an array of UNKNOWN as (q 0x200D, v ao). Every other value, in either
// direction, is refused with DISP_E_TYPEMISMATCH.
#pragma once

#include "automation/uBusTypedValue.h"
#include "automation/uMirelTypeLib.h"
#include "platform/uOleVariant.h"

#include <QDBusVariant>
#include <QString>
#include <QVariant>
#include <functional>


// How values name objects: the path of an object (given when it has none) and the object of a path (raising
// EOleError for a path that names none).
struct TBusObjects {
    std::function<QString(const ComPtr<IUnknown> &Object)> PathOf;
    std::function<ComPtr<IUnknown>(const QString &Path)> ObjectAt;
};

// The bus signature of a parameter type ("i", "s", "o", "v" ...).
QString BusSignature(const TTypeRef &Type);

// A parameter's value from its bus argument (as the message carries it). Raises EOleError with
// DISP_E_TYPEMISMATCH when the argument is not of the parameter's bus type.
OleVariant BusArgumentToValue(const QVariant &Argument, const TTypeRef &Type, const TBusObjects &Objects);
// A parameter's out value as its bus argument; raises DISP_E_TYPEMISMATCH when it cannot be given in that type.
QVariant ValueToBusArgument(const OleVariant &Value, const TTypeRef &Type, const TBusObjects &Objects);

// A variant inside "v", both ways.
OleVariant BusVariantToValue(const QDBusVariant &Variant, const TBusObjects &Objects);
QDBusVariant ValueToBusVariant(const OleVariant &Value, const TBusObjects &Objects);
