// While an automation client's call is served (the bus bridge opens a scope around each call), a question must not
// wait for a user who may not be there: the code that would ask takes the question's default answer or fails with a
// clear error instead, and the program's own message boxes answer their default button without showing. Scopes
// nest; the count is the main thread's.
#pragma once

class TClientCallScope {
public:
    TClientCallScope();
    ~TClientCallScope();
    TClientCallScope(const TClientCallScope &) = delete;
    TClientCallScope &operator=(const TClientCallScope &) = delete;
};

bool InClientCall();
