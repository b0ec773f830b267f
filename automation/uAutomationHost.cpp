#include "automation/uAutomationHost.h"

#include "datatree/uDataTreeHost.h"

namespace {
IAutomationHost *(*AutomationRunningLookup)() = nullptr;
IAutomationHost *(*AutomationHostOfLookup)(TMirel32_ *) = nullptr;
} // namespace

IAutomationHost *RunningApplication()
{
    return AutomationRunningLookup ? AutomationRunningLookup() : nullptr;
}

IAutomationHost *ApplicationHost(TMirel32_ *Application)
{
    return Application && AutomationHostOfLookup ? AutomationHostOfLookup(Application) : nullptr;
}

IAutomationHost *ApplicationHost(IDataTreeHost *Application)
{
    return dynamic_cast<IAutomationHost *>(Application);
}

void SetApplicationHostLookups(IAutomationHost *(*Running)(), IAutomationHost *(*HostOf)(TMirel32_ *))
{
    AutomationRunningLookup = Running;
    AutomationHostOfLookup = HostOf;
}
