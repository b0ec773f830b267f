// The application's side of the project's cartodiagrams (the list window and what the cartodiagram dialogs ask of
// the map windows) and the named view ports manager.
#include "app/uMirel32.h"

#include "mapwindows/uMapWindows.h"
#include "mapwindows/fViewPortsList.h"
#include "project/fKDGList.h"

qint32 TMirel32_::ShowKDGList()
{
    return ShowKDGListWindow(GetMainForm(), this);
}

void TMirel32_::RegisterKDGCommands()
{
    const ComPtr<IMRCommandManager> manager = KernelIntf ? KernelIntf->commandManager() : nullptr;
    if (!manager)
        return;
    TKernelCommand command;
    command.Name = QStringLiteral("showKDGList");
    command.Execute = [this](qint32, QString &) {
        ShowKDGList();
        return 0;
    };
    manager->registerCommand(command);
    TKernelCommand viewPorts;
    viewPorts.Name = QStringLiteral("showViewPortsList");
    viewPorts.Execute = [this](qint32, QString &) {
        ShowViewPortsList();
        return 0;
    };
    manager->registerCommand(viewPorts);
}

void TMirel32_::ShowViewPortsList()
{
    ::ShowViewPortsList(GetMainForm(), this);
}

TColor TMirel32_::NextLayerColor()
{
    return MapWindows ? MapWindows->NextLayerColor() : clBlack;
}

bool TMirel32_::UsesKDG(qint32 Number)
{
    return MapWindows && MapWindows->UsesKDG(Number);
}

QStringList TMirel32_::LayersUsingExpression(qint32 ID)
{
    return MapWindows ? MapWindows->LayersUsingExpression(ID) : QStringList();
}

void TMirel32_::RefreshKDG(qint32 Number)
{
    if (MapWindows)
        MapWindows->RefreshKDG(Number);
}
