/*
 * Runs work on a shared thread pool and hands its end to the thread of a receiver object. Start
 * lists the task, counts it and queues a runnable, which calls the work, releases it and posts the
 * completion to the receiver's event loop. Cancelling only sets a flag: the work polls it, and it
 * is tested both before the completion is posted and again before it runs.
 */
#include "platform/uBackgroundTask.h"

#include "platform/uPlatformLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QRunnable>
#include <QThreadPool>

#include <utility>
#include <vector>

namespace {

// The threads of the tasks: as many as tasks run side by side (each mostly waits), kept a while for the next.
struct TBackgroundPool {
    QThreadPool Pool;
    QMutex Lock;
    // Weak entries, so the list keeps no task alive; Start sweeps out the expired ones under Lock.
    std::vector<std::weak_ptr<TBackgroundTask>> Tasks;
    std::atomic<int> Running{0};
    TBackgroundPool()
    {
        // A 65th task waits in the pool's queue until a thread is free, yet Running already counts
        // it.
        Pool.setMaxThreadCount(64);
        Pool.setExpiryTimeout(30000);
    }
};

TBackgroundPool &BackgroundPool()
{
    // Lives as long as the process; its threads are waited for when the application object goes.
    static TBackgroundPool *pool = [] {
        auto *p = new TBackgroundPool;
        qAddPostRoutine([] {
            if (!TBackgroundTask::CancelAllAndWait(TBackgroundTask::EXIT_WAIT_MS))
                qDebug("TBackgroundTask: work still running at the application's end is left to end on its own");
        });
        return p;
    }();
    return *pool;
}

} // namespace

class TBackgroundRunnable : public QRunnable {
public:
    explicit TBackgroundRunnable(std::shared_ptr<TBackgroundTask> Task) : FTask(std::move(Task)) {}
    void run() override
    {
        try {
            FTask->FWork(*FTask);
        } catch (...) {
            DebugLogException(QStringLiteral("TBackgroundTask"));
        }
        // Frees what the work captured before the completion is posted, and breaks the cycle if
        // the work holds its own task.
        FTask->FWork = nullptr;
        // The queued lambda holds this copy, because the pool deletes the runnable once run
        // returns.
        std::shared_ptr<TBackgroundTask> task = FTask;
        QObject *receiver = task->FReceiver.data();
        if (receiver && !task->Cancelled())
            // Queued to the receiver: dropped with it when it goes first.
            QMetaObject::invokeMethod(
                receiver,
                [task] {
                    task->FFinished = true;
                    // Emptying FDone lets its captures go when this call ends, even if a late
                    // Cancel keeps it from running.
                    TBackgroundTask::TDone done = std::exchange(task->FDone, nullptr);
                    if (done && !task->Cancelled())
                        done();
                },
                Qt::QueuedConnection);
        else
            task->FFinished = true;
        // Lowered after the posting, so the count can be 0 while a completion still waits in the
        // receiver's queue.
        --BackgroundPool().Running;
    }

private:
    std::shared_ptr<TBackgroundTask> FTask;
};

std::shared_ptr<TBackgroundTask> TBackgroundTask::Start(QObject *Receiver, TWork Work, TDone Done)
{
    auto task = std::make_shared<TBackgroundTask>();
    task->FReceiver = Receiver;
    task->FWork = std::move(Work);
    task->FDone = std::move(Done);
    TBackgroundPool &pool = BackgroundPool();
    {
        QMutexLocker lock(&pool.Lock);
        std::erase_if(pool.Tasks, [](const std::weak_ptr<TBackgroundTask> &t) { return t.expired(); });
        pool.Tasks.push_back(task);
    }
    // Counted before the pool gets the runnable, whose decrement could otherwise come first.
    ++pool.Running;
    pool.Pool.start(new TBackgroundRunnable(task));
    return task;
}

std::function<bool()> TBackgroundTask::CancelCheck() const
{
    // Captures the bare task pointer: the check must not be called after the task is destroyed.
    return [this] { return FCancelled.load(); };
}

int TBackgroundTask::Running()
{
    return BackgroundPool().Running;
}

bool TBackgroundTask::CancelAllAndWait(int Ms)
{
    TBackgroundPool &pool = BackgroundPool();
    {
        QMutexLocker lock(&pool.Lock);
        for (const std::weak_ptr<TBackgroundTask> &t : pool.Tasks)
            if (const auto task = t.lock())
                task->Cancel();
    }
    // Waits outside the lock, so Start is not blocked meanwhile. Tasks still queued do run, with
    // Cancelled() already true.
    return pool.Pool.waitForDone(Ms);
}
