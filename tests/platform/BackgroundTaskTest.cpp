// Background tasks at the program's end: work that cannot be cancelled (a read of a server that does not answer)
// is waited for a bounded time only, and its end is not handed over once cancelled.
#include "platform/uBackgroundTask.h"
#include "support/TestUi.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>

TEST(BackgroundTask, TheEndsWaitForWorkThatCannotBeCancelledIsBounded)
{
    std::atomic<bool> release{false}, returned{false};
    bool done = false;
    QObject receiver;
    const TBackgroundTaskPtr task = TBackgroundTask::Start(
        &receiver,
        [&](const TBackgroundTask &) {
            while (!release) // deaf to the cancel, as a blocking read is
                QThread::msleep(5);
            returned = true;
        },
        [&done] { done = true; });
    EXPECT_FALSE(TBackgroundTask::CancelAllAndWait(100)) << "still running after the wait";
    EXPECT_TRUE(task->Cancelled());
    EXPECT_FALSE(returned);
    EXPECT_GE(TBackgroundTask::Running(), 1);
    release = true;
    EXPECT_TRUE(TBackgroundTask::CancelAllAndWait(30000));
    EXPECT_TRUE(returned);
    EXPECT_EQ(TBackgroundTask::Running(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done) << "a cancelled task's end is not handed over";
}
