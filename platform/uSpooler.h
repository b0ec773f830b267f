// What the print system answered to the last job this thread handed it. The print engine hands a finished page to
// the system's print service and keeps its answer to itself; this reads it back, so that a job the service refused
// (a queue that accepts no jobs, a printer that vanished) is not taken for a printed one.
#pragma once

#include <QString>
#include <functional>

// True when the print service took the last job this thread sent it, or when there is no print service to ask;
// false with its reason in Why when it refused the job.
bool SpoolerAcceptedLastJob(QString &Why);

// Tests stand in for the print service: the function answers in its place until it is cleared (an empty function).
void SetSpoolerAnswer(std::function<bool(QString &Why)> Answer);
