#include "foundation/uSingleInstance.h"
#include "foundation/uFormPlacement.h"

#include "platform/uPlatformLog.h"
#include "platform/uSharedMemory.h"

#include <QWidget>
#include <memory>

namespace {

quint32 gSetFocusMessage = 0;
std::unique_ptr<TSharedMemory> gMapping; // the kept handle; empty when none is held
std::unique_ptr<TInstanceLock> gLock;

// The block, created zero-filled or opened; nil (logged) when it cannot be had.
std::unique_ptr<TSharedMemory> OpenMapping()
{
    auto mapping = std::make_unique<TSharedMemory>();
    if (!mapping->CreateOrOpen(SingleInstanceFileName, sizeof(qint32))) {
        PlatformLog(16, QStringLiteral("SingleInstance"), mapping->ErrorString());
        return nullptr;
    }
    return mapping;
}

} // namespace

void RegisterSetFocusMessage()
{
    gSetFocusMessage = RegisterWindowMessage(SetFocusMessageName);
}

quint32 SetFocusMessage()
{
    return gSetFocusMessage;
}

bool IsFirstInstance()
{
    std::unique_ptr<TSharedMemory> mapping = OpenMapping();
    if (!mapping)
        return true; // better a second workstation than none
    qint32 mark = 0;
    mapping->Read(0, &mark, sizeof(mark));
    if (mark == 0) {
        // Another start may be between its own check and its mark: the lock decides which of the two goes on.
        auto lock = std::make_unique<TInstanceLock>();
        if (lock->TryLock(SingleInstanceFileName)) {
            gLock = std::move(lock);
            gMapping = std::move(mapping);
            return true;
        }
    }
    mapping.reset();
    if (!gMapping)
        gLock.reset();
    return false;
}

void MarkInstanceRunning()
{
    if (!gMapping)
        gMapping = OpenMapping();
    if (!gMapping)
        return;
    const qint32 mark = InstanceRunningMark;
    gMapping->Write(0, &mark, sizeof(mark));
}

void PostSetFocusToRunningInstance()
{
    if (gSetFocusMessage == 0)
        RegisterSetFocusMessage();
    PostBroadcastMessage(gSetFocusMessage, 0, 0);
}

void CloseSingleInstanceMapping()
{
    gMapping.reset();
    gLock.reset();
}

bool HoldsSingleInstanceMapping()
{
    return gMapping != nullptr;
}

bool HandleSetFocusMessage(const TMessage &Msg, QWidget *MainForm)
{
    if (gSetFocusMessage == 0 || Msg.Msg != gSetFocusMessage)
        return false;
    if (MainForm) {
        ShowFromMinimized(MainForm);
        MainForm->raise();
        MainForm->activateWindow();
        MainForm->setFocus(Qt::ActiveWindowFocusReason);
    }
    return true;
}
