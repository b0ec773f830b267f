// The server's switches: registration and unregistration (in the registry store and the bus's activation folder,
// also beside a running instance and without any window) and the switches among the program's arguments. (The end
// of a program that a client started: tests/app/ServerLifetimeTest.cpp.)
#include "BusTestSupport.h"

#include "automation/uAutoServer.h"
#include "automation/uMirelTypeLib.h"
#include "foundation/uSingleInstance.h"
#include "platform/uRegistry.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Checks how the server enters itself for clients and removes itself again, first through the
// functions in this process and then by running the program with its switches. What counts is the
// state left behind, so the helpers read the registry store and the activation file directly. Both
// outlast a single test; the fixture therefore points the data folder at a place of its own and
// unregisters before each test. The tests that register also unregister at their end.
QString ReadDefault(const QString &Key)
{
    TRegistry reg(true);
    if (!reg.OpenKeyReadOnly(Key))
        return QStringLiteral("(no key)");
    return reg.ReadString(QString());
}

// A missing root key and an empty one both give an empty list, so the checks after unregistering
// accept either.
QStringList ClassesRootKeys()
{
    TRegistry reg(true);
    if (!reg.OpenKeyReadOnly(CLASSES_ROOT_KEY))
        return {};
    return reg.GetKeyNames();
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of stopping the test.
QByteArray ReadFile(const QString &Name)
{
    QFile file(Name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ServerSwitchesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // This must come before the unregistration, which looks for the activation file below this
        // folder. Setting it each time also undoes the blocked folder that one of the tests leaves
        // in the environment.
        qputenv("XDG_DATA_HOME", QFile::encodeName(TestTempFolder() + QStringLiteral("/switches-data")));
        QString error;
        UnregisterServer(error);
    }
};

TEST_F(ServerSwitchesTest, SwitchesAreFoundWithSlashOrDashInAnyCase)
{
    // Mixes both prefixes and different cases with ordinary arguments; Plan, the word after
    // /caption, has to survive the filtering below in its place.
    const QStringList args {QStringLiteral("mirel32"), QStringLiteral("-Embedding"), QStringLiteral("/caption"),
                            QStringLiteral("Plan"), QStringLiteral("/automation"), QStringLiteral("/home/x.xml")};
    const TServerSwitches s = FindServerSwitches(args);
    EXPECT_TRUE(s.Embedding && s.Automation && s.StartedForClient());
    EXPECT_FALSE(s.RegServer || s.UnregServer);
    EXPECT_EQ(WithoutServerSwitches(args),
              (QStringList {QStringLiteral("mirel32"), QStringLiteral("/caption"), QStringLiteral("Plan"),
                            QStringLiteral("/home/x.xml")}));
    EXPECT_TRUE(FindServerSwitches({QStringLiteral("mirel32"), QStringLiteral("-REGSERVER")}).RegServer);
    EXPECT_TRUE(FindServerSwitches({QStringLiteral("mirel32"), QStringLiteral("/UnRegServer")}).UnregServer);
    EXPECT_FALSE(FindServerSwitches({QStringLiteral("/regserver")}).RegServer) << "the program's name is no switch";
    EXPECT_FALSE(FindServerSwitches({QStringLiteral("mirel32"), QStringLiteral("regserver")}).RegServer);
}

// The six classes that clients may create, with their keys; the activation file names the program; the
// unregistration leaves nothing behind.
TEST_F(ServerSwitchesTest, RegistrationWritesAndRemovesEveryKeyAndTheActivationFile)
{
    // The blank in the folder name is deliberate: it forces the quoting that is checked in the
    // registry and in the activation file.
    const QString program = TestTempFolder() + QStringLiteral("/my programs/mirel32");
    QString error;
    ASSERT_TRUE(RegisterServer(program, error)) << qPrintable(error);
    int classes = 0;
    for (const TCoClassDesc &c : MirelTypeLib().CoClasses) {
        const QString key = CLASSES_ROOT_KEY + QStringLiteral("\\CLSID\\") + GuidText(c.CLSID);
        // Internal classes cannot be created by clients, so they must have no key at all and are
        // left out of the count.
        if (c.Instancing == TInstancing::Internal) {
            EXPECT_EQ(ReadDefault(key), QStringLiteral("(no key)")) << c.Name;
            continue;
        }
        ++classes;
        EXPECT_EQ(ReadDefault(key), QLatin1String(c.HelpString));
        EXPECT_EQ(ReadDefault(key + QStringLiteral("\\LocalServer32")), QLatin1Char('"') + program + QLatin1Char('"'))
            << "quoted: the path holds a blank";
        EXPECT_EQ(ReadDefault(key + QStringLiteral("\\ProgID")), QLatin1String(c.ProgID));
        EXPECT_EQ(ReadDefault(key + QStringLiteral("\\TypeLib")), GuidText(MirelTypeLib().LIBID));
        EXPECT_EQ(ReadDefault(key + QStringLiteral("\\Version")), QStringLiteral("1.0"));
        EXPECT_EQ(ReadDefault(CLASSES_ROOT_KEY + QLatin1Char('\\') + QLatin1String(c.ProgID)), QLatin1String(c.HelpString));
        // The two directions must agree: the class key names the ProgID, and the key of the ProgID
        // leads back to the class.
        EXPECT_EQ(ReadDefault(CLASSES_ROOT_KEY + QLatin1Char('\\') + QLatin1String(c.ProgID) + QStringLiteral("\\Clsid")),
                  GuidText(c.CLSID));
    }
    EXPECT_EQ(classes, 6);
    // The whole file is compared, so an extra line or a changed order fails too. The quotes
    // enclose the program alone, and the switch stands outside them as an argument of its own.
    EXPECT_EQ(ReadFile(BusServiceFileName()),
              "[D-BUS Service]\nName=Mirel.Mirel32\nExec=\"" + program.toUtf8() + "\" /AUTOMATION\n");
    ASSERT_TRUE(UnregisterServer(error)) << qPrintable(error);
    // The entire classes root has to be empty, not just the keys checked above, so a key that
    // registration adds must also be removed by unregistration.
    EXPECT_EQ(ClassesRootKeys(), QStringList());
    EXPECT_FALSE(QFile::exists(BusServiceFileName()));
    EXPECT_TRUE(UnregisterServer(error)) << "nothing to remove is no failure";

    // A path without blanks stays as it is.
    ASSERT_TRUE(RegisterServer(QStringLiteral("/opt/mirel/mirel32"), error));
    EXPECT_EQ(ReadDefault(CLASSES_ROOT_KEY + QStringLiteral("\\CLSID\\")
                          + GuidText(MirelTypeLib().FindCoClass(QStringLiteral("MRShell"))->CLSID)
                          + QStringLiteral("\\LocalServer32")),
              QStringLiteral("/opt/mirel/mirel32"));
    EXPECT_TRUE(ReadFile(BusServiceFileName()).contains("Exec=/opt/mirel/mirel32 /AUTOMATION\n"));
    ASSERT_TRUE(UnregisterServer(error));
}

TEST_F(ServerSwitchesTest, AFolderThatCannotBeMadeFailsTheRegistration)
{
    // A file where the activation folder belongs.
    const QString data = TestTempFolder() + QStringLiteral("/blocked-data");
    QDir().mkpath(data);
    // A plain file of this name keeps a folder of the same name from being made, which works
    // whatever rights the user has.
    QFile block(data + QStringLiteral("/dbus-1"));
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    QString error;
    EXPECT_FALSE(RegisterServer(QStringLiteral("/opt/mirel/mirel32"), error));
    EXPECT_FALSE(error.isEmpty());
    // With the folder still blocked there is no activation file to remove, and unregistering
    // counts that as success.
    EXPECT_TRUE(UnregisterServer(error));
}

// The program itself: /REGSERVER also beside a running instance, then -unregserver; neither makes a window (the
// programs run without any windowing platform, which would end a program that made one).
TEST_F(ServerSwitchesTest, TheProgramServesTheSwitchesWithoutAWindow)
{
    const QString program = ProgramNextToTests(QStringLiteral("mirel32"));
    ASSERT_TRUE(QFile::exists(program));
    // The copy includes the data folder set by the fixture, so the program started below writes
    // its activation file where this test looks for it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-at-all"));
    // The test process itself plays the running instance, so it has to be the first one before it
    // marks itself as running.
    ASSERT_TRUE(IsFirstInstance());
    MarkInstanceRunning();
    const TProgramRun reg = RunProgram(program, {QStringLiteral("/REGSERVER")}, {}, env);
    // The mark is taken back once the program has ended, so the unregistration below runs with no
    // other instance present.
    CloseSingleInstanceMapping();
    EXPECT_EQ(reg.ExitCode, 0) << qPrintable(reg.Describe());
    EXPECT_EQ(ReadDefault(CLASSES_ROOT_KEY + QStringLiteral("\\Mirel.Mirel32\\Clsid")),
              GuidText(MirelTypeLib().FindCoClass(QStringLiteral("Mirel32"))->CLSID));
    // The path is expected without quotes, which holds as long as the folder of the test
    // executables has no blank in its name.
    EXPECT_TRUE(ReadFile(BusServiceFileName()).contains("Exec=" + program.toUtf8() + " /AUTOMATION"));

    // The other prefix and lower case are used here, so the program's own reading of its arguments
    // is covered for both spellings.
    const TProgramRun unreg = RunProgram(program, {QStringLiteral("-unregserver")}, {}, env);
    EXPECT_EQ(unreg.ExitCode, 0) << qPrintable(unreg.Describe());
    EXPECT_EQ(ClassesRootKeys(), QStringList());
    EXPECT_FALSE(QFile::exists(BusServiceFileName()));
}

} // namespace
