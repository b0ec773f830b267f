// The structure (q variant type, v value) in which the bus carries the variant types that have no bus type of
// their own (EMPTY, NULL, I1, R4, CY, DATE, ERROR, UNKNOWN, arrays of UNKNOWN), and the registration of the bus
// types of values. Shared by the bridge and its clients.
#pragma once

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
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

// Registers the structure and the typed arrays (an, aq, ai, au, ax, at, ad, ab, ao) with Qt's bus marshalling; once.
inline void RegisterBusValueTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<TBusTypedValue>();
        qDBusRegisterMetaType<QList<short>>();
        qDBusRegisterMetaType<QList<ushort>>();
        qDBusRegisterMetaType<QList<int>>();
        qDBusRegisterMetaType<QList<uint>>();
        qDBusRegisterMetaType<QList<qlonglong>>();
        qDBusRegisterMetaType<QList<qulonglong>>();
        qDBusRegisterMetaType<QList<double>>();
        qDBusRegisterMetaType<QList<bool>>();
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        return true;
    }();
    Q_UNUSED(registered);
}
