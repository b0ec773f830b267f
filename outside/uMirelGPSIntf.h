// The GPS object (`IMirelGPS`, ProgID "MirelGPS.MirelGPS") and the communication object (`IMRCommObject`, ProgID
// "MRComm.MirelComm") that mirel32 creates at start and binds to the kernel.
#pragma once

#include "outside/uMRKernelIntf.h"
#include "platform/uComObj.h"

#include <QDomDocument>

inline const QString PROGID_MIRELGPS = QStringLiteral("MirelGPS.MirelGPS");
inline const QString PROGID_MRCOMM = QStringLiteral("MRComm.MirelComm");

class IMirelGPS : public virtual IDispatch {
public:
    // Binds the object to the kernel (its receiver reports through the kernel's events).
    virtual HRESULT bindKernel(const ComPtr<IMirelKernel> &kernel) = 0;
    virtual ComPtr<IMirelKernel> kernel() = 0;
    // Stops the receiver and lets go of the kernel.
    virtual HRESULT close() = 0;
    virtual bool closed() = 0;
};

class IMRCommObject : public virtual IDispatch {
public:
    virtual HRESULT bindKernel(const ComPtr<IMirelKernel> &kernel) = 0;
    virtual ComPtr<IMirelKernel> kernel() = 0;
    // The application's XML document, which the object reads the toolbar definitions of outside servers into.
    virtual HRESULT setXMLDocument(QDomDocument *document) = 0;
    virtual QDomDocument *xmlDocument() = 0;
};
