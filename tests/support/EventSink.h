// An event sink as an automation client advises it: records the dispatch ids of the events it receives.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QList>

class TEventSink : public TComObject, public IDispatch {
public:
    QList<qint32> Events;
    int Count(qint32 DispID) const { return int(Events.count(DispID)); }
    // The sink as the connection point takes it.
    ComPtr<IUnknown> Unknown() { return ComPtr<IUnknown>(static_cast<IDispatch *>(this)); }

    HRESULT Invoke(qint32 DispID, quint16 Flags, QList<OleVariant> &, OleVariant *) override
    {
        if (Flags == DISPATCH_METHOD)
            Events << DispID;
        return S_OK;
    }
};
