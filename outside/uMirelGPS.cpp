/*
 * Binding refuses a null kernel with E_INVALIDARG and keeps the earlier binding; closing the GPS
 * object drops its kernel.
 */
#include "outside/uMirelGPS.h"

HRESULT TMirelGPS::bindKernel(const ComPtr<IMirelKernel> &kernel)
{
    if (!kernel)
        return E_INVALIDARG;
    FKernel = kernel;
    // Binding again after close() reopens the object.
    FClosed = false;
    return S_OK;
}

HRESULT TMirelGPS::close()
{
    FKernel = nullptr;
    FClosed = true;
    return S_OK;
}

HRESULT TMRCommObject::bindKernel(const ComPtr<IMirelKernel> &kernel)
{
    if (!kernel)
        return E_INVALIDARG;
    FKernel = kernel;
    return S_OK;
}

HRESULT TMRCommObject::setXMLDocument(QDomDocument *document)
{
    FDocument = document;
    return S_OK;
}
