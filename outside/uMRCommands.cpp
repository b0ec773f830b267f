/*
 * Keeps the kernel's commands in one list, where registered commands carry callbacks and names
 * loaded from a project only point to a registered command. Running a name or asking its state
 * resolves it through Target, which looks names up in a lazily rebuilt hash. At most one staying
 * command is active, remembered by its position in the list, so code that erases entries must also
 * correct that position and invalidate the hash.
 */
#include "outside/uMRCommands.h"

// Rebuilds the hash only when an entry was added or removed since the last lookup. Answers -1 for
// an unknown name.
qint32 TMRCommandManager::Find(const QString &name) const
{
    if (!FIndexValid) {
        FIndexOf.clear();
        for (size_t i = 0; i < FEntries.size(); ++i)
            if (!FIndexOf.contains(FEntries[i].Name))
                FIndexOf.insert(FEntries[i].Name, qint32(i));
        FIndexValid = true;
    }
    return FIndexOf.value(name, -1);
}

qint32 TMRCommandManager::indexOf(const QString &name)
{
    return Find(name);
}

// A name already present is overwritten in place, so its index and an active position stay valid.
// A loaded name becomes a registered one this way.
qint32 TMRCommandManager::registerCommand(const TKernelCommand &command)
{
    qint32 i = indexOf(command.Name);
    if (i < 0) {
        FEntries.push_back(TEntry{});
        FIndexValid = false;
        i = qint32(FEntries.size()) - 1;
    }
    TEntry &e = FEntries[size_t(i)];
    e.Name = command.Name;
    e.ID = command.ID;
    e.Run = command.Name;
    e.Registered = true;
    e.Command = command;
    return i;
}

bool TMRCommandManager::unregisterCommand(const QString &name)
{
    const qint32 i = indexOf(name);
    if (i < 0 || !FEntries[size_t(i)].Registered)
        return false;
    // The active index must follow its entry: with 5 active, erasing entry 2 makes it 4.
    if (FActive == i)
        FActive = -1;
    else if (FActive > i)
        --FActive;
    FEntries.erase(FEntries.begin() + i);
    FIndexValid = false;
    return true;
}

HRESULT TMRCommandManager::loadCommands(const QList<QDomElement> &elements)
{
    for (const QDomElement &commands : elements) {
        for (QDomElement c = commands.firstChildElement(QStringLiteral("Command")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("Command"))) {
            const QString name = c.attribute(QStringLiteral("Name"));
            if (name.isEmpty())
                continue;
            bool ok = false;
            const qint32 id = c.attribute(QStringLiteral("ID")).trimmed().toInt(&ok);
            const QString run = c.attribute(QStringLiteral("Run"), name);
            const qint32 i = indexOf(name);
            if (i >= 0) {
                TEntry &e = FEntries[size_t(i)];
                // A missing or unreadable ID leaves the entry's present one; a new entry gets -1
                // instead.
                if (ok)
                    e.ID = id;
                // A registered command runs itself, so the project's Run applies to loaded names
                // only.
                if (!e.Registered)
                    e.Run = run;
                continue;
            }
            TEntry e;
            e.Name = name;
            e.ID = ok ? id : -1;
            e.Run = run;
            FEntries.push_back(e);
            FIndexValid = false;
        }
    }
    return S_OK;
}

void TMRCommandManager::ClearLoaded()
{
    // Goes backwards, so that an erase shifts only entries already visited.
    for (qint32 i = qint32(FEntries.size()) - 1; i >= 0; --i) {
        if (FEntries[size_t(i)].Registered)
            continue;
        if (FActive == i)
            FActive = -1;
        else if (FActive > i)
            --FActive;
        FEntries.erase(FEntries.begin() + i);
        FIndexValid = false;
    }
}

HRESULT TMRCommandManager::getName(qint32 index, QString &name)
{
    if (index < 0 || index >= count())
        return DISP_E_BADINDEX;
    name = FEntries[size_t(index)].Name;
    return S_OK;
}

HRESULT TMRCommandManager::getCommandId(qint32 index, qint32 &id)
{
    if (index < 0 || index >= count())
        return DISP_E_BADINDEX;
    id = FEntries[size_t(index)].ID;
    return S_OK;
}

// Follows Run one step only: a loaded name pointing to another loaded name gives null. index is
// set even then, which lets Execute tell an unknown name from an unavailable one. The pointer
// refers into FEntries and must not be kept across changes to the list.
const TKernelCommand *TMRCommandManager::Target(const QString &name, qint32 *index) const
{
    const qint32 i = Find(name);
    if (i < 0)
        return nullptr;
    if (index)
        *index = i;
    const TEntry &e = FEntries[size_t(i)];
    if (e.Registered)
        return &e.Command;
    // A loaded name runs a registered command.
    const qint32 run = Find(e.Run);
    return run >= 0 && FEntries[size_t(run)].Registered ? &FEntries[size_t(run)].Command : nullptr;
}

void TMRCommandManager::Raise(qint32 dispid)
{
    if (!OnRaise)
        return;
    QList<OleVariant> args{OleVariant(0), OleVariant(0)};
    OnRaise(dispid, args);
}

// Answers 0 on success, 1 for an unknown or unavailable command or a caught exception, 2 when
// Enabled refuses, otherwise the command's own nonzero result. Each failure leaves its text in
// FLastError.
qint32 TMRCommandManager::Execute(const QString &name, qint32 word)
{
    FLastError.clear();
    qint32 index = -1;
    const TKernelCommand *found = Target(name, &index);
    if (!found || !found->Execute) {
        FLastError = index < 0 ? QStringLiteral("Unknown command \"%1\".").arg(name)
                               : QStringLiteral("The command \"%1\" is not available.").arg(name);
        return 1;
    }
    if (found->Enabled && !found->Enabled()) {
        FLastError = QStringLiteral("The command \"%1\" cannot run now.").arg(name);
        return 2;
    }
    // Copy: the command may re-register or unregister commands while it runs.
    const TKernelCommand command = *found;
    // A new mode ends the running one; a one-shot command (a parameter save, a zoom) runs beside it, so that a
    // line being digitised survives a change in the edit panels.
    if (command.StaysActive && FActive >= 0 && FActive != index)
        CancelActive();
    QString error;
    qint32 result = 0;
    try {
        result = command.Execute(word, error);
    } catch (const Exception &e) {
        result = 1;
        error = e.Message();
    } catch (const std::exception &e) {
        result = 1;
        error = QString::fromLocal8Bit(e.what());
    }
    if (result != 0) {
        FLastError = error.isEmpty() ? QStringLiteral("The command \"%1\" failed (%2).").arg(name).arg(result) : error;
        return result;
    }
    if (command.StaysActive) {
        // Looked up again, since the command may have moved entries while it ran.
        FActive = indexOf(name);
        FActiveWindow = OnActiveWindow ? OnActiveWindow() : 0;
        Raise(MRKERNEL_EVENT_COMMANDSTARTED);
    }
    return 0;
}

// The answer is inverted: 0 means checked, 1 unchecked or unknown. EnabledState follows the same
// convention, and a command without an Enabled callback counts as enabled.
qint32 TMRCommandManager::CheckedState(const QString &name)
{
    const TKernelCommand *c = Target(name);
    if (!c)
        return 1;
    return c->Checked && c->Checked() ? 0 : 1;
}

qint32 TMRCommandManager::EnabledState(const QString &name)
{
    const TKernelCommand *c = Target(name);
    if (!c || !c->Execute)
        return 1;
    return !c->Enabled || c->Enabled() ? 0 : 1;
}

qint32 TMRCommandManager::ActiveLevel() const
{
    if (FActive < 0)
        return -1;
    return FEntries[size_t(FActive)].ID;
}

void TMRCommandManager::CancelActive()
{
    if (FActive < 0)
        return;
    const TKernelCommand *c = Target(FEntries[size_t(FActive)].Name);
    // Copied, and the active state cleared, before the call, so a callback that calls CancelActive
    // again returns at once and may change the entries.
    const std::function<void()> cancel = c ? c->Cancel : std::function<void()>();
    FActive = -1;
    FActiveWindow = 0;
    if (cancel)
        cancel();
    Raise(MRKERNEL_EVENT_COMMANDENDED);
}

// Ends the mode without calling its Cancel callback, unlike CancelActive; the ended event is
// raised in both.
void TMRCommandManager::EndActive()
{
    if (FActive < 0)
        return;
    FActive = -1;
    FActiveWindow = 0;
    Raise(MRKERNEL_EVENT_COMMANDENDED);
}

HRESULT TMRCommandManager::cancel(WPARAM, LPARAM)
{
    CancelActive();
    return S_OK;
}

HRESULT TMRCommandManager::endCommands(qint32, qint32)
{
    CancelActive();
    return S_OK;
}
