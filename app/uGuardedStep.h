// The steps of a sequence that must run to its end: the application object's destruction, the steps of the event
// handlers, the tidying up after a failed open.
#pragma once

// Runs Step and drops its exception on purpose: the sequence goes on with the next step, and the failure that
// matters is reported by the caller (or there is none left to report).
template<class F>
void Guarded(F &&Step)
{
    try {
        Step();
    } catch (...) {
    }
}
