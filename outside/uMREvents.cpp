/*
 * Hands out one cookie per connected sink and delivers events from a copy of the list, checking
 * each entry against the live list just before its call.
 */
#include "outside/uMREventIntf.h"

#include <algorithm>

HRESULT TMREventConnections::Advise(IMREventSink *sink, quint32 &cookie)
{
    if (!sink)
        return E_POINTER;
    // The counter only moves forward, also across Unadvise and Clear, so short of a 32-bit wrap an
    // expired cookie cannot match a later connection.
    cookie = FNextCookie++;
    FSinks.push_back(TConnection{cookie, ComPtr<IMREventSink>(sink)});
    return S_OK;
}

HRESULT TMREventConnections::Unadvise(quint32 cookie)
{
    const auto it = std::find_if(FSinks.begin(), FSinks.end(), [cookie](const TConnection &c) { return c.Cookie == cookie; });
    if (it == FSinks.end())
        return CONNECT_E_NOCONNECTION;
    FSinks.erase(it);
    return S_OK;
}

void TMREventConnections::Fire(qint32 dispid, QList<OleVariant> &args)
{
    // A snapshot holding references: a sink may disconnect itself or others while it runs.
    const std::vector<TConnection> snapshot = FSinks;
    for (const TConnection &c : snapshot) {
        const bool stillConnected =
            std::any_of(FSinks.begin(), FSinks.end(), [&c](const TConnection &x) { return x.Cookie == c.Cookie; });
        if (stillConnected)
            c.Sink->Invoke(dispid, args);
    }
}
