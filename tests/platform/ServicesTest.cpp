/*
 * Checks the platform layer's small services: the credential store, the shell's choice of targets,
 * the clock, program information, colours and termination signals. Much of what is tested belongs
 * to the whole process (environment variables, the log sink, the test clock, signal handlers), so
 * a test that changes it puts it back in its last steps. The credentials test also needs a process
 * in which nothing has mapped the secret library yet.
 */
#include "platform/uClock.h"
#include "platform/uCredentials.h"
#include "platform/uHelpViewer.h"
#include "platform/uPlatformLog.h"
#include "platform/uProgramInfo.h"
#include "platform/uShell.h"
#include "platform/uTerminationSignals.h"
#include "platform/uTypes.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {
bool SecretLibraryMapped()
{
    // Linux lists the files mapped into the process here, so a library loaded at run time shows up
    // by name. If the list cannot be opened, the answer is false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libsecret-1");
}
} // namespace

TEST(Credentials, TheSecretServiceIsLoadedWhenFirstAskedAndAnUnreachableOneGivesNoStore)
{
    // Linking the platform layer does not load the secret service's library; the first ask does.
    EXPECT_FALSE(SecretLibraryMapped());
    // A null array stands for an unset variable and an empty one for a variable set to nothing;
    // the restore below depends on the difference.
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QTemporaryDir runtime(TestTempFolder() + QStringLiteral("/runtime-XXXXXX"));
    // No bus at all: nothing is loaded and there is no store.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // D-Bus clients may fall back on a socket in the runtime folder when no address is set, so
    // that folder has to be an empty one.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    EXPECT_EQ(OpenSecretServiceStore(), nullptr);
    EXPECT_FALSE(SecretLibraryMapped());
    // A bus address that leads nowhere: the library is loaded, the connection fails, and there is no store.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.path().toUtf8() + "/no-bus");
    EXPECT_EQ(OpenSecretServiceStore(), nullptr);
    EXPECT_TRUE(SecretLibraryMapped());
    oldBus.isNull() ? qunsetenv("DBUS_SESSION_BUS_ADDRESS") : qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    oldRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

TEST(Shell, OpensOnlyWebAndMailAddressesAndExistingDocuments)
{
    const QString doc = TestTempFolder() + QStringLiteral("/readme.txt");
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    QList<QPair<int, QString>> logged;
    // The sink holds a reference to the local list and must be removed before the list goes out of
    // scope.
    SetPlatformLogSink([&](int level, const QString &, const QString &text) { logged.append({level, text}); });
    struct TCase {
        QString Target;
        bool Allowed;
    } cases[] = {
        {QStringLiteral("https://example.org/update?x=1"), true},
        {QStringLiteral("http://example.org"), true},
        {QStringLiteral("mailto:support@example.org"), true},
        {doc, true},
        {QStringLiteral("file://") + doc, true},
        {TestTempFolder() + QStringLiteral("/missing.txt"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("ftp://example.org/x"), false},
        {QStringLiteral("/bin/sh"), false},
        {QStringLiteral("http://"), false},
        {QString(), false},
    };
    // Takes out whatever was recorded earlier, so the size compared after the loop counts this
    // loop alone.
    ModalScript::TakeShellOpened();
    int refused = 0;
    for (const TCase &c : cases) {
        EXPECT_EQ(ShellOpen(c.Target), c.Allowed) << c.Target.toStdString();
        if (!c.Allowed)
            ++refused;
    }
    SetPlatformLogSink(nullptr);
    // Of the 11 cases 6 are refused, which leaves 5 openings and 6 log entries, one for each
    // refusal.
    EXPECT_EQ(ModalScript::TakeShellOpened().size(), int(std::size(cases)) - refused);
    EXPECT_EQ(logged.size(), refused);
}

TEST(Clock, TestClockIsSettableAndAdvances)
{
    SetTestClock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)), 1000);
    EXPECT_EQ(GetTickCount(), 1000u);
    // One step moves both clocks: 1000 + 1500 gives tick 2500, and 10:00:00 becomes 10:00:01.500.
    AdvanceTestClock(1500);
    EXPECT_EQ(GetTickCount(), 2500u);
    EXPECT_EQ(Now(), QDateTime(QDate(2026, 3, 1), QTime(10, 0, 1, 500)));
    ResetTestClock();
    const quint32 a = GetTickCount();
    EXPECT_GE(GetTickCount(), a);
}

TEST(ProgramInfo, FolderAndVersion)
{
    EXPECT_TRUE(QDir(ProgramFolder()).exists(QStringLiteral("languages")));
    EXPECT_FALSE(ProgramFolder().endsWith(QLatin1Char('/')));
    EXPECT_EQ(ProgramVersionText(), QStringLiteral("%1.%2.%3").arg(ProgramVersionMajor()).arg(ProgramVersionMinor()).arg(ProgramVersionRelease()));
}

TEST(Colors, WindowsColoursConvertToAndFromQColor)
{
    EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ColorToQColor(clNavy), QColor(0, 0, 128));
    EXPECT_EQ(QColorToColor(QColor(1, 2, 3)), RGB(1, 2, 3));
    // Red sits in the lowest byte: 1 + (2 << 8) + (3 << 16) is 0x030201.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_TRUE(IsSystemColor(clSystemColor | 5));
    EXPECT_EQ(ColorToRGB(clRed | 0x12000000), clRed);
}

// The three signals reach the program as one call on its event loop, never inside the handler; the signals that
// follow (a desktop session repeats its request) change nothing.
TEST(TerminationSignals, TheFirstSignalIsOneCallOnTheEventLoop)
{
    QObject owner;
    int calls = 0;
    ASSERT_TRUE(InstallTerminationSignals(&owner, [&calls] { ++calls; }));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ASSERT_EQ(::raise(signal), 0);
    // raise() returns after the handler has run, so a count of 0 shows that the handler left the
    // call for later.
    EXPECT_EQ(calls, 0) << "nothing runs inside the handler";
    EXPECT_TRUE(waitUntil([&calls] { return calls > 0; }));
    ::raise(SIGTERM);
    // Several passes give a wrongly queued second call time to arrive before the count is checked.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    // The callback refers to the local counter, so it must not outlive this test.
    RemoveTerminationSignals();
}
