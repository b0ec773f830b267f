// The automation reference's examples of mirelctl (docs/automation.md), run by a shell as they are written there,
// against the program mirel32 started on the test's bus: every command succeeds and prints what its comment says
// it prints.
#include "BusTestSupport.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

// The shell block that follows the line Heading in the automation reference; empty when there is none.
QString ReadmeShellBlock(const QString &Heading)
{
    QFile file(QStringLiteral(MIREL_SOURCE_DIR "/docs/automation.md"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype heading = text.indexOf(Heading);
    const qsizetype start = heading < 0 ? -1 : text.indexOf(QStringLiteral("```sh\n"), heading);
    const qsizetype end = start < 0 ? -1 : text.indexOf(QStringLiteral("\n```\n"), start);
    if (end < 0)
        return QString();
    const qsizetype body = start + qsizetype(sizeof("```sh\n") - 1);
    return text.mid(body, end + 1 - body);
}

} // namespace

TEST(ReadmeAutomation, TheMirelCtlExamplesRunAsWrittenAgainstTheProgram)
{
    SKIP_WITHOUT_BUS();
    const QString script = ReadmeShellBlock(QStringLiteral("`mirelctl` calls members from the command line:"));
    ASSERT_TRUE(script.contains(QStringLiteral("CreateObject Mirel.Mirel32"))) << qPrintable(script);

    QProcess mirel;
    mirel.setProcessChannelMode(QProcess::MergedChannels);
    mirel.start(ProgramNextToTests(QStringLiteral("mirel32")), {QStringLiteral("/splash"), QStringLiteral("0")});
    ASSERT_TRUE(mirel.waitForStarted(30000));
    // The examples change the map window's colour: closing would ask whether to save the project, so the program is
    // ended without closing.
    const auto stop = qScopeGuard([&] {
        mirel.kill();
        mirel.waitForFinished(10000);
    });

    // Ready once it serves its map window.
    TBusClient client;
    ASSERT_TRUE(WaitUntil([&] {
        if (mirel.state() == QProcess::NotRunning)
            return true;
        if (!client.Connection().interface()->isServiceRegistered(MIREL_BUS_NAME).value())
            return false;
        const QDBusMessage window =
            client.Server(QStringLiteral("GetObjectByName"), {QStringLiteral("mapWindows.activeMapWindow")});
        return window.type() == QDBusMessage::ReplyMessage && PathIn(window) != QStringLiteral("/");
    }));
    ASSERT_EQ(mirel.state(), QProcess::Running) << mirel.readAll().constData();
    client.Leave();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), QCoreApplication::applicationDirPath() + QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    const TProgramRun run =
        RunProgram(QStringLiteral("bash"), {QStringLiteral("-e"), QStringLiteral("-c"), script}, {}, environment);
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Describe());

    // The outputs the comments quote ("Value = I4 1") come in their order.
    const QStringList printed = QString::fromUtf8(run.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression quoted(QStringLiteral("\"([A-Za-z]+ = [^\"]+)\""));
    qsizetype next = 0;
    int promised = 0;
    for (auto match = quoted.globalMatch(script); match.hasNext(); ++promised) {
        const QString line = match.next().captured(1);
        const qsizetype at = printed.indexOf(line, next);
        EXPECT_GE(at, 0) << qPrintable(line) << " is not printed in its place\n" << qPrintable(run.Describe());
        next = at < 0 ? next : at + 1;
    }
    EXPECT_GE(promised, 3);
    // The script's own application object, linked to the program, answers its caption.
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_TRUE(printed.last().startsWith(QStringLiteral("Value = BSTR "))) << qPrintable(run.Describe());
}
