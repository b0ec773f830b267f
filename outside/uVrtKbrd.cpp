/*
 * Starts an installed on-screen keyboard as a detached program, unless a hook is set, which then
 * takes the call instead.
 */
#include "outside/uVrtKbrd.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {
TVrtShowKbrdHook &Hook()
{
    static TVrtShowKbrdHook hook;
    return hook;
}
} // namespace

QStringList VrtKeyboardPrograms()
{
    return {QStringLiteral("onboard"), QStringLiteral("florence"), QStringLiteral("matchbox-keyboard"),
            QStringLiteral("xvkbd"), QStringLiteral("squeekboard")};
}

TVrtShowKbrdHook SetVrtShowKbrdHook(TVrtShowKbrdHook NewHook)
{
    TVrtShowKbrdHook previous = std::move(Hook());
    Hook() = std::move(NewHook);
    return previous;
}

qint32 vrtShowKbrd(HWND Window, qint32 Mode)
{
    if (Hook())
        return Hook()(Window, Mode);
    for (const QString &program : VrtKeyboardPrograms()) {
        const QString path = QStandardPaths::findExecutable(program);
        // A program that is found but fails to start does not end the search: the next name is
        // tried.
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return 0;
    }
    return 1;
}
