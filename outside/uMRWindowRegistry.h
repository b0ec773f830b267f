// A window registry of the kernel: the windows (map windows or attribute-table windows) the program registered,
// by their key (the window handle).
#pragma once

#include "outside/uMRKernelIntf.h"

#include <vector>

class TMRWindowEntry : public TComObject, public IMRWindowEntry {
public:
    TMRWindowEntry(HWND key, qint32 id, const ComPtr<IUnknown> &control) : FKey(key), FId(id), FControl(control) {}
    HWND key() override { return FKey; }
    qint32 windowId() override { return FId; }
    ComPtr<IUnknown> control() override { return FControl; }
    void setGrid(const ComPtr<IUnknown> &grid) override { FGrid = grid; }
    ComPtr<IUnknown> grid() override { return FGrid; }
    void setDataEntry(const ComPtr<IUnknown> &entry) override { FDataEntry = entry; }
    ComPtr<IUnknown> dataEntry() override { return FDataEntry; }
    void SetControl(const ComPtr<IUnknown> &control) { FControl = control; }

private:
    HWND FKey;
    qint32 FId;
    ComPtr<IUnknown> FControl, FGrid, FDataEntry;
};

class TMRWindowRegistry : public TComObject, public IMRWindowRegistry, public IMREventSource {
public:
    HRESULT registerWindow(HWND key, const ComPtr<IUnknown> &control, ComPtr<IMRWindowEntry> &entry) override;
    HRESULT unregisterWindow(HWND key) override;
    qint32 indexOf(HWND key) override;
    qint32 count() override { return qint32(FEntries.size()); }
    ComPtr<IMRWindowEntry> item(qint32 index) override;
    ComPtr<IMRWindowEntry> activeWindow() override;
    HRESULT raiseWindowEvent(qint32 event, HWND key) override;

    HRESULT Advise(IMREventSink *sink, quint32 &cookie) override { return FSinks.Advise(sink, cookie); }
    HRESULT Unadvise(quint32 cookie) override { return FSinks.Unadvise(cookie); }

    // The kernel's window notifications.
    void WindowActivated(HWND key);
    void WindowDeactivated(HWND key);
    // Lets go of every entry and sink (the application ends).
    void Clear();

private:
    std::vector<ComPtr<TMRWindowEntry>> FEntries;
    HWND FActive = 0;
    TMREventConnections FSinks;
};
