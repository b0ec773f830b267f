// The atlas settings server of the sketch program (its settings window for atlas layers). No such server is part
// of this system: the class is found only when something registers it (a test's recording double).
#pragma once

#include "outside/uComFactory.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QList>

inline const QString PROGID_SKPROGSVR = QStringLiteral("Sketchcom.SkProgSvr");

// Late-bound members by dispatch id.
class ISkProgSvr : public virtual IDispatch {
public:
    virtual HRESULT Invoke(qint32 dispId, const QList<OleVariant> &args, OleVariant &result) = 0;
    using IDispatch::Invoke;
};

struct CoSkProgSvr {
    // The server, or nil when its class is not registered or it cannot be created.
    static ComPtr<ISkProgSvr> Create()
    {
        ComPtr<IUnknown> object;
        if (FAILED(CreateComObjectByProgID(PROGID_SKPROGSVR, object)) || !object)
            return {};
        return object.query<ISkProgSvr>();
    }
};
