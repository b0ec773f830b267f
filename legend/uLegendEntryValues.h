// Reading and writing the view-entry properties of the legend's layers: a refused write raises; an integer read
// answers 0 for a missing entry and for a value that is empty, null, an object or a string.
#pragma once

#include "outside/uMirOcxIntf.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QString>

namespace legendentry {

// Name is spelled out in the code (a literal).
OleVariant Get(const ComPtr<IViewEntry> &Entry, const char *Name);
void Set(const ComPtr<IViewEntry> &Entry, const char *Name, const OleVariant &Value);

inline void SetI(const ComPtr<IViewEntry> &Entry, const char *Name, qint32 Value)
{
    Set(Entry, Name, OleVariant(Value));
}

inline qint32 IntOf(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    if (!Entry)
        return 0;
    const OleVariant v = Get(Entry, Name);
    return v.IsEmpty() || v.IsNull() || v.IsInterface() || v.IsString() ? 0 : v.AsInteger();
}

// An object as a property value; nil as an empty value.
inline OleVariant Unknown(const ComPtr<IUnknown> &Object)
{
    return Object ? OleVariant::FromUnknown(Object) : OleVariant();
}

} // namespace legendentry
