// Work that may wait long (on the network above all) done on a thread of its own, its end handed to the GUI thread.
// The GUI thread never waits for it: a task cancelled is forgotten at once (its end is not handed over) and the work
// sees Cancelled() to stop when it can. At the program's end the tasks still running are cancelled and waited for a
// bounded time.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class TBackgroundTask {
public:
    using TWork = std::function<void(const TBackgroundTask &Task)>;
    using TDone = std::function<void()>;

    // Starts Work on a thread; Done runs afterwards on Receiver's thread (the GUI thread), unless the task was
    // cancelled or Receiver is gone by then. Work must not touch GUI objects; what it makes it keeps where Done
    // finds it (a shared result both capture).
    static std::shared_ptr<TBackgroundTask> Start(QObject *Receiver, TWork Work, TDone Done);

    // Done will not run; the work learns it through Cancelled() and the check below.
    void Cancel() { FCancelled = true; }
    bool Cancelled() const { return FCancelled; }
    // A check the work can hand on to what it calls (true: stop).
    std::function<bool()> CancelCheck() const;
    // True once the work returned (Done has run or will not).
    bool Finished() const { return FFinished; }

    // The tasks whose work has not returned yet.
    static int Running();
    // Cancels every task and waits until their work returned (the program's end; tests), at most Ms milliseconds
    // when Ms >= 0; false when some work still runs then (work that cannot be cancelled, such as a read of a server
    // that does not answer).
    static bool CancelAllAndWait(int Ms = -1);
    // How long the application's end waits for the tasks still running.
    static constexpr int EXIT_WAIT_MS = 2000;

    TBackgroundTask() = default;

private:
    std::atomic<bool> FCancelled{false}, FFinished{false};
    QPointer<QObject> FReceiver;
    TWork FWork;
    TDone FDone;
    friend class TBackgroundRunnable;
};

using TBackgroundTaskPtr = std::shared_ptr<TBackgroundTask>;
