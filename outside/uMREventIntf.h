// Outgoing events of outside objects: a source (the kernel, its language manager, its window registries) keeps
// the sinks that connected to it and calls each of them synchronously, on the caller's thread, inside its own
// operation. A sink may call back into the source and may disconnect itself while it is being called.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QList>
#include <vector>

class IMREventSink : public virtual IUnknown {
public:
    // One event: its number and its arguments in declared order (args[0] is the first argument). A handler may
    // write into arguments that the event passes by reference (they are read back by the source). Unknown
    // numbers are ignored; the result is S_OK.
    virtual HRESULT Invoke(qint32 dispid, QList<OleVariant> &args) = 0;
};

class IMREventSource : public virtual IUnknown {
public:
    // Connects a sink; the cookie identifies the connection for Unadvise. A null sink gives E_POINTER.
    virtual HRESULT Advise(IMREventSink *sink, quint32 &cookie) = 0;
    // CONNECT_E_NOCONNECTION for an unknown cookie.
    virtual HRESULT Unadvise(quint32 cookie) = 0;
};

// The connection list that a source keeps. Fire calls every sink connected when the call starts, in connection
// order, skipping one that disconnected in between; a sink's failure result does not stop the others.
class TMREventConnections {
public:
    HRESULT Advise(IMREventSink *sink, quint32 &cookie);
    HRESULT Unadvise(quint32 cookie);
    void Fire(qint32 dispid, QList<OleVariant> &args);
    int Count() const { return int(FSinks.size()); }
    void Clear() { FSinks.clear(); }

private:
    struct TConnection {
        quint32 Cookie;
        ComPtr<IMREventSink> Sink;
    };
    std::vector<TConnection> FSinks;
    quint32 FNextCookie = 1;
};
