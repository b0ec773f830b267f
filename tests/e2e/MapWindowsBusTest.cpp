// The map windows as clients in other processes reach them over the bus: two clients, one of which closes a window
// while the other waits in that window's dialog, and gdbus adding a window, setting its scale and closing it.
#include "BusAppFixture.h"

#include "mapwindows/uMapWindows.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QDBusObjectPath>
#include <QDialog>
#include <QRegularExpression>

namespace {

class MapWindowsBusTest : public BusAppTest {
protected:
    void SetUp() override
    {
        BusAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        App->Options->Common()->SetMapWindowCloseQuery(false);
        // The standard project's window goes: the tests count their own.
        App->MapWindows->CloseAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // The collection's path, handed out first by name.
    QString CollectionPath(TBusClient &Client)
    {
        return PathIn(Client.Server(QStringLiteral("GetObjectByName"), {QStringLiteral("mapWindows")}));
    }
    static TProgramRun GDBus(const QString &Path, const QString &Method, const QStringList &Args = {})
    {
        return RunProgram(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                                               QStringLiteral("--dest"), MIREL_BUS_NAME,
                                                               QStringLiteral("--object-path"), Path,
                                                               QStringLiteral("--method"), Method}
                                                       + Args);
    }
};

TEST_F(MapWindowsBusTest, AWindowClosedByOneClientWhileAnotherWaitsInItsDialog)
{
    TBusClient first, second;
    const QString windows = CollectionPath(first);
    ASSERT_FALSE(windows.isEmpty());
    const QDBusMessage added = first.Call(windows, QStringLiteral("Mirel.IMapWindows"), QStringLiteral("add"));
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << qPrintable(added.errorMessage());
    const QString window = PathIn(added);
    ASSERT_TRUE(window.startsWith(QStringLiteral("/Mirel/MapWindow/"))) << qPrintable(window);

    QDBusMessage closed;
    int countMeanwhile = -1;
    ModalScript script([&](QDialog &form) {
        closed = second.Call(window, QStringLiteral("Mirel.IMapWindow"), QStringLiteral("close"));
        countMeanwhile = second.Call(windows, QStringLiteral("Mirel.IMapWindows"), QStringLiteral("Count"))
                             .arguments()
                             .value(0)
                             .toInt();
        // Answered after the close: the dialog is still there.
        setText(form, "eCaption", QStringLiteral("Too late"));
        click(form, "btOK");
    });
    const QDBusMessage waited =
        first.Call(window, QStringLiteral("Mirel.IMapWindow"), QStringLiteral("setPropertiesByDialog"));
    EXPECT_EQ(waited.type(), QDBusMessage::ReplyMessage) << qPrintable(waited.errorMessage());
    EXPECT_EQ(closed.type(), QDBusMessage::ReplyMessage) << qPrintable(closed.errorMessage());
    EXPECT_EQ(countMeanwhile, 0) << "the window left the collection at once";
    EXPECT_EQ(script.formsShown(), QStringList{QStringLiteral("MWProperties")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    // The window's path answers an error now (the first client still holds the twin: the twin's own error).
    const QDBusMessage after = first.Call(window, QStringLiteral("Mirel.IWindow"), QStringLiteral("caption"));
    EXPECT_EQ(ErrorOf(after), QStringLiteral("Mirel.Error.H8000FFFF"));
    EXPECT_EQ(App->MapWindows->Count(), 0);
}

TEST_F(MapWindowsBusTest, GDBusAddsAWindowSetsItsScaleAndClosesIt)
{
    TBusClient resolver;
    const QString windows = CollectionPath(resolver);
    ASSERT_EQ(windows, QStringLiteral("/Mirel/MapWindows/1"));
    const TProgramRun count = GDBus(windows, QStringLiteral("Mirel.IMapWindows.Count"));
    ASSERT_EQ(count.ExitCode, 0) << qPrintable(count.Describe());
    EXPECT_EQ(count.Out.trimmed(), QByteArray("(%1,)").replace("%1", QByteArray::number(App->MapWindows->Count())));

    const TProgramRun add = GDBus(windows, QStringLiteral("Mirel.IMapWindows.add"));
    ASSERT_EQ(add.ExitCode, 0) << qPrintable(add.Describe());
    const QRegularExpressionMatch path =
        QRegularExpression(QStringLiteral("'(/Mirel/MapWindow/\\d+)'")).match(QString::fromUtf8(add.Out));
    ASSERT_TRUE(path.hasMatch()) << add.Out.constData();
    const QString window = path.captured(1);

    const TProgramRun put = GDBus(window, QStringLiteral("Mirel.IMapWindow.put_scale"), {QStringLiteral("5000.0")});
    ASSERT_EQ(put.ExitCode, 0) << qPrintable(put.Describe());
    const TProgramRun scale = GDBus(window, QStringLiteral("Mirel.IMapWindow.scale"));
    ASSERT_EQ(scale.ExitCode, 0) << qPrintable(scale.Describe());
    const QRegularExpressionMatch number =
        QRegularExpression(QStringLiteral("\\(([0-9.eE+-]+),\\)")).match(QString::fromUtf8(scale.Out));
    ASSERT_TRUE(number.hasMatch()) << scale.Out.constData();
    EXPECT_NEAR(number.captured(1).toDouble(), 5000, 5);

    const TProgramRun close = GDBus(window, QStringLiteral("Mirel.IMapWindow.close"));
    ASSERT_EQ(close.ExitCode, 0) << qPrintable(close.Describe());
    // The window and its twin go a few rounds of posted events later; on a loaded machine the next call can come
    // before them.
    TProgramRun gone;
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        gone = GDBus(window, QStringLiteral("Mirel.IMapWindow.scale"));
        return gone.ExitCode != 0;
    })) << qPrintable(gone.Describe());
    EXPECT_TRUE(gone.Err.contains("Mirel.Error.H8000FFFF") || gone.Err.contains("UnknownObject"))
        << gone.Err.constData();
}

} // namespace
