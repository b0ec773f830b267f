// The kernel's command manager: the commands registered by the program and the tests, the names the project's
// "Commands" elements add, and the one command that may stay active (an editing mode).
#pragma once

#include "outside/uMRKernelIntf.h"

#include <QHash>

#include <functional>
#include <vector>

class TMRCommandManager : public TComObject,
                          public IMRCommandManager,
                          public IMRCommandList,
                          public IMRCommandExecutor {
public:
    // Raises a kernel event towards the application (the kernel's raiseEvent); may be empty.
    std::function<void(qint32 dispid, QList<OleVariant> &args)> OnRaise;
    // The key of the active map window when a staying command starts.
    std::function<HWND()> OnActiveWindow;

    // IMRCommandManager
    qint32 registerCommand(const TKernelCommand &command) override;
    bool unregisterCommand(const QString &name) override;
    HRESULT loadCommands(const QList<QDomElement> &elements) override;
    HRESULT cancel(WPARAM wParam, LPARAM lParam) override;
    HRESULT refreshInterfaces() override { return S_OK; }
    // IMRCommandList
    qint32 count() override { return qint32(FEntries.size()); }
    qint32 indexOf(const QString &name) override;
    HRESULT getName(qint32 index, QString &name) override;
    HRESULT getCommandId(qint32 index, qint32 &id) override;
    // IMRCommandExecutor
    HRESULT endCommands(qint32 which, qint32 flags) override;

    // The kernel's command operations.
    qint32 Execute(const QString &name, qint32 word);
    qint32 CheckedState(const QString &name);
    qint32 EnabledState(const QString &name);
    qint32 ActiveIndex() const { return FActive; }
    qint32 ActiveLevel() const;
    HWND ActiveWindow() const { return FActive >= 0 ? FActiveWindow : 0; }
    void CancelActive();
    void EndActive();
    QString LastError() const { return FLastError; }
    // Forgets the names loaded from a project (a run ends); registered commands stay.
    void ClearLoaded();

private:
    struct TEntry {
        QString Name;
        qint32 ID = -1;
        QString Run;          // the registered command it runs
        bool Registered = false;
        TKernelCommand Command; // for registered entries
    };
    std::vector<TEntry> FEntries;
    // The index of each name in FEntries (its first entry), made again after the entries change: the application
    // asks for the states of all its actions' commands at every redraw.
    mutable QHash<QString, qint32> FIndexOf;
    mutable bool FIndexValid = false;
    qint32 Find(const QString &name) const;
    qint32 FActive = -1;
    HWND FActiveWindow = 0;
    QString FLastError;

    const TKernelCommand *Target(const QString &name, qint32 *index = nullptr) const;
    void Raise(qint32 dispid);
};
