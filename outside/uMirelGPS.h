// Our GPS object and communication object (outside/uMirelGPSIntf.h).
#pragma once

#include "outside/uMirelGPSIntf.h"

// Both objects hold the kernel they were last bound to; the GPS object lets go in close(), the
// communication object when destroyed.
class TMirelGPS : public TComObject, public IMirelGPS {
public:
    HRESULT bindKernel(const ComPtr<IMirelKernel> &kernel) override;
    ComPtr<IMirelKernel> kernel() override { return FKernel; }
    HRESULT close() override;
    bool closed() override { return FClosed; }

private:
    ComPtr<IMirelKernel> FKernel;
    // Also false before the first bindKernel(), when kernel() is still null.
    bool FClosed = false;
};

class TMRCommObject : public TComObject, public IMRCommObject {
public:
    HRESULT bindKernel(const ComPtr<IMirelKernel> &kernel) override;
    ComPtr<IMirelKernel> kernel() override { return FKernel; }
    HRESULT setXMLDocument(QDomDocument *document) override;
    QDomDocument *xmlDocument() override { return FDocument; }

private:
    ComPtr<IMirelKernel> FKernel;
    // Not owned: whoever sets it must keep the document alive meanwhile.
    QDomDocument *FDocument = nullptr;
};
