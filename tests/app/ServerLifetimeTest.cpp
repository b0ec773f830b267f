// The end of a program started for a client, and the question when the user closes while clients hold objects.
#include "StartedAppTest.h"

#include "app/uApplicationObjects.h"
#include "automation/uAutoServer.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Checks how the objects that clients hold decide when the program ends. The fixture publishes the
// running application through the global AppObject, announces the TMirel32 class factory and
// shortens the grace period. Each test then creates an object through that factory and drops it or
// tries to close. The started-for-client mark, set before the object is created, decides whether
// the last release shuts the program down. ServerAllowsClose covers the other direction, a user
// closing while objects live.
class ServerLifetimeTest : public StartedAppTest {
protected:
    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        AppObject = App.get();
        TMirel32::ClassFactory().Announce();
        // 50 ms instead of SERVER_GRACE_PERIOD_MS keeps the waits short. The setting is global, so
        // TearDown has to put it back.
        SetServerGracePeriod(50);
    }
    void TearDown() override
    {
        SetServerGracePeriod(SERVER_GRACE_PERIOD_MS);
        SetStartedForClient(false);
        // AppObject is a plain pointer to what App owns, so it is cleared before the base class
        // tears the application down.
        AppObject = nullptr;
        StartedAppTest::TearDown();
    }
    ComPtr<IUnknown> CreateMirel32()
    {
        ComPtr<IUnknown> object;
        EXPECT_EQ(TMirel32::ClassFactory().CreateInstance(object), S_OK);
        return object;
    }
};

TEST_F(ServerLifetimeTest, TheLastClientObjectEndsAProgramStartedForAClient)
{
    SetStartedForClient(true);
    Main->show();
    ComPtr<IUnknown> object = CreateMirel32();
    ASSERT_EQ(ServerObjectCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Main->isVisible());
    object = nullptr;
    EXPECT_EQ(ServerObjectCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return !Main->isVisible(); })) << "the ordinary shut-down closes the main form";
    EXPECT_EQ(App->CloseMode, 65535);
}

// An object a client of this process holds keeps the program through many grace periods; none of them is held
// for a client of the bus.
TEST_F(ServerLifetimeTest, AnObjectHeldInTheProcessKeepsTheProgramThroughManyGracePeriods)
{
    SetStartedForClient(true);
    Main->show();
    ComPtr<IUnknown> object = CreateMirel32();
    QElapsedTimer held;
    held.start();
    // 1000 ms spans 20 grace periods of 50 ms. The wait also ends as soon as the form hides, so a
    // failure shows early.
    waitUntil([&] { return held.elapsed() > 1000 || !Main->isVisible(); });
    EXPECT_TRUE(Main->isVisible()) << "the object keeps the program";
    EXPECT_EQ(App->CloseMode, 0);
    object = nullptr;
    EXPECT_TRUE(waitUntil([&] { return !Main->isVisible(); }));
    EXPECT_EQ(App->CloseMode, 65535);
}

TEST_F(ServerLifetimeTest, AStandaloneProgramKeepsRunningWhenClientsGo)
{
    Main->show();
    ComPtr<IUnknown> object = CreateMirel32();
    object = nullptr;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(App->CloseMode, 0);
}

TEST_F(ServerLifetimeTest, ClosingWhileClientsHoldObjectsAsksFirst)
{
    EXPECT_TRUE(ServerAllowsClose()) << "no client objects: no question";
    ComPtr<IUnknown> object = CreateMirel32();
    {
        ModalScript script;
        script.answer(mrNo);
        EXPECT_FALSE(ServerAllowsClose());
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, App->GetLangText(QStringLiteral("msAutoObjectsAlive")));
        EXPECT_EQ(script.messages().at(0).Icon, 48);
        EXPECT_EQ(script.messages().at(0).DefaultButton, mrNo) << "No is the default";
    }
    {
        ModalScript script;
        script.answer(mrYes);
        EXPECT_TRUE(ServerAllowsClose());
    }
    {
        // The object is still held here, so the silence comes from CloseMode alone. No answer is
        // queued because no question may appear.
        ModalScript script;
        App->CloseMode = 65535;
        EXPECT_TRUE(ServerAllowsClose()) << "the shut-down of a program started for a client does not ask";
        EXPECT_TRUE(script.messages().isEmpty());
        App->CloseMode = 0;
    }
}

} // namespace
