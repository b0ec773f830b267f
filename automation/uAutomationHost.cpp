/*
 * Finds the running application through a registered function, which is asked anew on each call.
 */
#include "automation/uAutomationHost.h"

#include "datatree/uDataTreeHost.h"

namespace {
IAutomationHost *(*AutomationRunningLookup)() = nullptr;
} // namespace

IAutomationHost *RunningApplication()
{
    return AutomationRunningLookup ? AutomationRunningLookup() : nullptr;
}

IAutomationHost *ApplicationHost(IDataTreeHost *Application)
{
    // A cross-cast: it succeeds only when the same object implements both interfaces.
    return dynamic_cast<IAutomationHost *>(Application);
}

void SetApplicationHostLookups(IAutomationHost *(*Running)())
{
    AutomationRunningLookup = Running;
}
