// The shared test main keeps every test away from a user's own store and runtime folder.
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Every file below folder with its bytes (links as their target).
QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    // A map sorted by relative path makes two snapshots comparable with ==, whatever order the
    // folder is listed in.
    QMap<QString, QByteArray> files;
    // Hidden and system entries are asked for as well, so a dot file left behind shows up. Linked
    // folders are listed but not entered, since FollowSymlinks is not set.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray content;
        // Tested first because isFile() follows a link and would report its target.
        if (info.isSymLink()) {
            content = "link:" + info.symLinkTarget().toUtf8();
        } else if (info.isFile()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                content = f.readAll();
        } else {
            // Folders get an entry of their own, so a new empty one changes the snapshot too.
            content = "folder";
        }
        files.insert(QDir(folder).relativeFilePath(path), content);
    }
    return files;
}

} // namespace

TEST(TestEnvironment, StoreAndRuntimeFoldersAreThisProcesssOwn)
{
    // The closing slash keeps a sibling folder whose name merely begins the same way from
    // matching.
    const QString own = TestTempFolder() + QLatin1Char('/');
    for (const char *variable : {"MIREL_REGISTRY_DIR", "MIREL_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        EXPECT_TRUE(qEnvironmentVariable(variable).startsWith(own)) << variable;
    // Asks the registry class itself, since correct variables alone do not show which folder it
    // uses.
    EXPECT_TRUE(TRegistry::StoreFolder().startsWith(own)) << TRegistry::StoreFolder().toStdString();
}

// Writes and removes keys of both roots in the default store, as the options tests do.
TEST(TestEnvironment, WritesTheDefaultStore)
{
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_USERS}) {
        TRegistry reg;
        reg.SetRootKey(root);
        const QString key = root == HKEY_USERS ? QStringLiteral("\\.DEFAULT") : QStringLiteral("\\Software\\Mirel Software");
        // The argument true creates the key when it is missing, so the test does not depend on
        // what the store holds.
        ASSERT_TRUE(reg.OpenKey(key + QStringLiteral("\\Test"), true));
        reg.WriteString(QStringLiteral("Written"), QStringLiteral("by a test"));
        reg.CloseKey();
        // Names the parent of the key opened above. In the store of the next test that parent
        // holds the "Mine" values, so a deletion in the wrong store would show.
        EXPECT_TRUE(reg.DeleteKey(key));
    }
    TRegistry::Flush();
}

TEST(TestEnvironment, AUsersFoldersNamedInTheEnvironmentAreNeverTouched)
{
    // A user's store and runtime folder with values of their own.
    const QString user = TestTempFolder() + QStringLiteral("/a-user");
    const QString store = user + QStringLiteral("/store");
    const QString runtime = user + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(store));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // One file for each root that WritesTheDefaultStore changes, with a value under the key it
    // deletes.
    const QMap<QString, QByteArray> files = {
        {store + QStringLiteral("/HKEY_CURRENT_USER.reg"),
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Mirel Software\\Mirel]\n\"Mine\"=\"keep\"\n"},
        {store + QStringLiteral("/HKEY_USERS.reg"), "REGEDIT4\n\n[HKEY_USERS\\.DEFAULT\\Software]\n\"Mine\"=\"keep\"\n"},
        {runtime + QStringLiteral("/notes"), "mine"},
    };
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile f(it.key());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
    const QMap<QString, QByteArray> before = Snapshot(user);

    // This test program started as a user would start it, without the marker of a test's child process.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this removal a marker inherited from the parent would make the started program
    // differ from a user's own start.
    environment.remove(QStringLiteral("MIREL_TEST_CHILD"));
    environment.insert(QStringLiteral("MIREL_REGISTRY_DIR"), store);
    environment.insert(QStringLiteral("MIREL_RUNTIME_DIR"), runtime);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The filter picks the two tests above and leaves this one out, which would otherwise start
    // the program again without end.
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=TestEnvironment.StoreAndRuntimeFoldersAreThisProcesssOwn:"
                                  "TestEnvironment.WritesTheDefaultStore")});
    // Waits up to 120000 ms, that is two minutes.
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray output = process.readAll();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    // The exit code is not enough: by default gtest also ends with 0 when a filter matches no
    // test. The count proves that both ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.toStdString();
    // Fails on changed bytes as well as on entries added or removed.
    EXPECT_EQ(Snapshot(user), before);
}
