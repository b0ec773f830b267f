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
    // The kernel's GPS event (a1 a code, a2 an object, a3 to a5 values); state starts at 1, result is the answer.
    virtual HRESULT kernelEvent(qint32 a1, const ComPtr<IUnknown> &a2, const OleVariant &a3, const OleVariant &a4,
                                const OleVariant &a5, qint32 &state, OleVariant &result)
    {
        return S_OK;
    }
    // A change of the main window's state (1 maximised, 2 minimised, 0 normal), offered before the kernel hears
    // it; the object may change the value handed on.
    virtual HRESULT mainWindowStateChange(qint32 state, qint32 &value) { return S_OK; }
    // A map window was activated, deactivated, closed or resized: the window's ID in the kernel's window registry
    // and its registry entry; cont starts at 1.
    virtual HRESULT mapWindowActivated(qint32 windowId, const ComPtr<IUnknown> &entry, qint32 &cont) { return S_OK; }
    virtual HRESULT mapWindowDeactivated(qint32 windowId, const ComPtr<IUnknown> &entry, qint32 &cont) { return S_OK; }
    virtual HRESULT mapWindowClosed(qint32 windowId, const ComPtr<IUnknown> &entry, qint32 &cont) { return S_OK; }
    virtual HRESULT mapWindowResized(qint32 windowId, const ComPtr<IUnknown> &entry, qint32 width, qint32 height,
                                     qint32 &cont)
    {
        return S_OK;
    }
};

class IMRCommObject : public virtual IDispatch {
public:
    virtual HRESULT bindKernel(const ComPtr<IMirelKernel> &kernel) = 0;
    virtual ComPtr<IMirelKernel> kernel() = 0;
    // The application's XML document, which the object reads the toolbar definitions of outside servers into.
    virtual HRESULT setXMLDocument(QDomDocument *document) = 0;
    virtual QDomDocument *xmlDocument() = 0;
};
