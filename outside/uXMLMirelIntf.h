// XML persistence of outside objects (the property container, colour and symbol transfers ...): an object writes
// its own content as one element of a document and reads it back. Paths inside the content pass through the
// substitute-path manager (known folders are stored by their substitute names).
#pragma once

#include "platform/uComObj.h"

#include <QDomDocument>
#include <QDomElement>

class ISubstPathManager;

class IXMLMirel : public virtual IUnknown {
public:
    // Makes one element of doc that describes the object's content (not appended anywhere; the caller appends
    // it). flags: 0. paths may be null (paths are then written unchanged).
    virtual HRESULT saveToXML(QDomDocument &doc, QDomElement &node, qint32 flags, ISubstPathManager *paths) = 0;
    // Reads such an element back into the object. paths may be null.
    virtual HRESULT loadFromXML(QDomDocument &doc, const QDomElement &node, ISubstPathManager *paths) = 0;
};
