// The desktop's applications of a file type and the command line that starts one with a file.
#include "platform/uDesktopApps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Makes the parent folders first, so a test can name a nested path in an empty temporary folder. A
// failed ASSERT leaves this helper but not the test that called it.
void Write(const QString &Path, const QString &Text)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write(Text.toUtf8());
}

// Mime and Extra go in as given: the caller supplies the semicolon that ends the type list and the
// newline after an extra key.
QString App(const QString &Name, const QString &Exec, const QString &Mime, const QString &Extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + Name + "\nExec=" + Exec + "\nMimeType=" + Mime + "\n" + Extra;
}

} // namespace

TEST(DesktopApps, DefaultsFirstThenAssociationsWithoutRemovedOrHidden)
{
    QTemporaryDir dir;
    const QString config = dir.path() + "/config";
    const QString apps = dir.path() + "/apps";
    // missing.desktop is associated but gets no file below, so it must not show up in the result.
    Write(config + "/mimeapps.list", "[Default Applications]\ntext/plain=editor.desktop\n"
                                     "[Added Associations]\ntext/plain=viewer.desktop;missing.desktop;\n"
                                     "[Removed Associations]\ntext/plain=unwanted.desktop\n");
    // Editor and Viewer do not name text/plain themselves: the default entry and the added
    // association alone bring them in.
    Write(apps + "/editor.desktop", App("Editor", "editor %F", "text/x-c;"));
    Write(apps + "/viewer.desktop", App("Viewer", "viewer --view %u", "image/png;"));
    Write(apps + "/another.desktop", App("Another", "another", "text/plain;"));
    Write(apps + "/unwanted.desktop", App("Unwanted", "unwanted %f", "text/plain;"));
    Write(apps + "/hidden.desktop", App("Hidden", "hidden %f", "text/plain;", "NoDisplay=true\n"));
    Write(apps + "/images.desktop", App("Images", "images %f", "image/png;"));

    QStringList names;
    for (const TDesktopApplication &app : DesktopApplicationsForMimeType("text/plain", {config}, {apps}))
        names << app.Name;
    // Another comes last, as its own MimeType is its sole claim. Unwanted falls to the removed
    // association, Hidden to NoDisplay, Images to its type.
    EXPECT_EQ(names, QStringList({"Editor", "Viewer", "Another"}));
    EXPECT_TRUE(DesktopApplicationsForMimeType("application/x-none", {config}, {apps}).isEmpty());
}

TEST(DesktopApps, CommandPutsTheFileInOneArgumentWithoutShell)
{
    struct Case {
        const char *Exec;
        QStringList Expected;
    };
    // A shell would split this name at the space and run what follows the semicolon.
    const QString file = "/tmp/a b;$(rm -rf x).txt";
    // %i and %c vanish, quotes hold a path with a space together, a command without a file code
    // gets the file at its end, %% becomes one percent sign and a second %f adds nothing.
    for (const Case &c : {Case{"editor %F", {"editor", file}},
                          Case{"viewer --view %u %i %c", {"viewer", "--view", file}},
                          Case{"\"/opt/my app/run\" --x", {"/opt/my app/run", "--x", file}},
                          Case{"tool 100%% %f %f", {"tool", "100%", file}}}) {
        TDesktopApplication app{"x.desktop", "X", c.Exec};
        EXPECT_EQ(DesktopApplicationCommand(app, file), c.Expected) << c.Exec;
    }
}

TEST(DesktopApps, OnlyExistingFilesAreStarted)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/doc.txt";
    Write(file, "x");
    QList<QStringList> started;
    SetDesktopLaunchRecorder([&](const QStringList &command) { started << command; });
    const TDesktopApplication app{"e.desktop", "E", "editor %f"};
    EXPECT_TRUE(OpenWithDesktopApplication(app, file));
    EXPECT_FALSE(OpenWithDesktopApplication(app, dir.path() + "/missing.txt"));
    // The recorder refers to the local list, so it is taken out before that list goes.
    SetDesktopLaunchRecorder(nullptr);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0], QStringList({"editor", file}));
}
