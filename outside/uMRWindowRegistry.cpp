#include "outside/uMRWindowRegistry.h"

#include <atomic>

namespace {
std::atomic<qint32> NextWindowId{1};
}

HRESULT TMRWindowRegistry::registerWindow(HWND key, const ComPtr<IUnknown> &control, ComPtr<IMRWindowEntry> &entry)
{
    if (key == 0)
        return E_INVALIDARG;
    const qint32 i = indexOf(key);
    if (i >= 0) {
        FEntries[size_t(i)]->SetControl(control);
        entry = FEntries[size_t(i)];
        return S_OK;
    }
    ComPtr<TMRWindowEntry> e(new TMRWindowEntry(key, NextWindowId++, control));
    FEntries.push_back(e);
    entry = e;
    return S_OK;
}

HRESULT TMRWindowRegistry::unregisterWindow(HWND key)
{
    const qint32 i = indexOf(key);
    if (i < 0)
        return E_INVALIDARG;
    FEntries.erase(FEntries.begin() + i);
    if (FActive == key)
        FActive = 0;
    return S_OK;
}

qint32 TMRWindowRegistry::indexOf(HWND key)
{
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i]->key() == key)
            return qint32(i);
    return -1;
}

ComPtr<IMRWindowEntry> TMRWindowRegistry::item(qint32 index)
{
    return index >= 0 && index < count() ? ComPtr<IMRWindowEntry>(FEntries[size_t(index)]) : ComPtr<IMRWindowEntry>();
}

ComPtr<IMRWindowEntry> TMRWindowRegistry::activeWindow()
{
    return FActive ? item(indexOf(FActive)) : ComPtr<IMRWindowEntry>();
}

HRESULT TMRWindowRegistry::raiseWindowEvent(qint32 event, HWND key)
{
    QList<OleVariant> args{OleVariant::FromI4(qint32(key))};
    FSinks.Fire(event, args);
    return S_OK;
}

void TMRWindowRegistry::WindowActivated(HWND key)
{
    if (indexOf(key) >= 0)
        FActive = key;
}

void TMRWindowRegistry::WindowDeactivated(HWND key)
{
    if (FActive == key)
        FActive = 0;
}

void TMRWindowRegistry::Clear()
{
    FEntries.clear();
    FActive = 0;
    FSinks.Clear();
}
