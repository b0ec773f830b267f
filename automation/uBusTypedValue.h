// The structure (q variant type, v value) in which the bus carries the variant types that have no bus type of
// their own (EMPTY, NULL, I1, R4, CY, DATE, ERROR, UNKNOWN, arrays of UNKNOWN). Shared by the bridge and its clients.
#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QMetaType>

struct TBusTypedValue {
    quint16 VType = 0;
    QDBusVariant Value;
};
Q_DECLARE_METATYPE(TBusTypedValue)

inline QDBusArgument &operator<<(QDBusArgument &Arg, const TBusTypedValue &Value)
{
    Arg.beginStructure();
    Arg << Value.VType << Value.Value;
    Arg.endStructure();
    return Arg;
}

inline const QDBusArgument &operator>>(const QDBusArgument &Arg, TBusTypedValue &Value)
{
    Arg.beginStructure();
    Arg >> Value.VType >> Value.Value;
    Arg.endStructure();
    return Arg;
}
