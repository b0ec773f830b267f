// mirel32 started for a client ("/AUTOMATION"): it serves the bus under its well-known name, creates Mirel32 once
// for a client, and ends when that client releases it although the start-up objects still live.
#include "BusTestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

TEST(AutomationStartTest, AProgramStartedForAClientEndsWhenItsClientReleasesIt)
{
    SKIP_WITHOUT_BUS();
    const QString program = ProgramNextToTests(QStringLiteral("mirel32"));
    ASSERT_TRUE(QFile::exists(program));
    QProcess mirel;
    mirel.setProcessChannelMode(QProcess::MergedChannels);
    mirel.start(program, {QStringLiteral("/AUTOMATION")});
    ASSERT_TRUE(mirel.waitForStarted(30000));
    const auto stop = qScopeGuard([&] {
        if (mirel.state() != QProcess::NotRunning) {
            mirel.kill();
            mirel.waitForFinished(10000);
        }
    });

    TBusClient client;
    QDBusConnectionInterface *bus = client.Connection().interface();
    ASSERT_TRUE(WaitUntil([&] {
        return bus->isServiceRegistered(MIREL_BUS_NAME).value() || mirel.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(mirel.state(), QProcess::Running) << mirel.readAll().constData();

    const QDBusMessage created = client.Server(QStringLiteral("CreateObject"), {QStringLiteral("Mirel.Mirel32")});
    ASSERT_EQ(created.type(), QDBusMessage::ReplyMessage) << qPrintable(created.errorMessage());
    const QString path = PathIn(created);
    EXPECT_EQ(path, QStringLiteral("/Mirel/Mirel32/2"));
    EXPECT_EQ(client.Server(QStringLiteral("ObjectCount")).arguments().value(0).toInt(), 1);
    const QDBusMessage second = client.Server(QStringLiteral("CreateObject"), {QStringLiteral("Mirel.Mirel32")});
    EXPECT_EQ(second.errorName(), QStringLiteral("Mirel.Error.H80040154")) << "single instance: one client";
    const QDBusMessage caption =
        client.Call(QStringLiteral("/Mirel/Mirel32/1"), QStringLiteral("Mirel.IWindow"), QStringLiteral("caption"));
    EXPECT_EQ(caption.type(), QDBusMessage::ReplyMessage) << qPrintable(caption.errorMessage());

    EXPECT_EQ(client.Call(path, MIREL_BUS_OBJECT_INTERFACE, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(WaitUntil([&] { return mirel.state() == QProcess::NotRunning; }))
        << "still running after the release";
    EXPECT_EQ(mirel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(mirel.exitCode(), 0) << mirel.readAll().constData();
}
