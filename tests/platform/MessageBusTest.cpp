// Window messages within the process and broadcasts between processes.
#include "platform/uMessageBus.h"
#include "platform/uPlatformLog.h"
#include "platform/uSharedMemory.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <sys/socket.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A copy of the message's fields: the handler gets the message by reference, while the tests look
// at it after delivery.
struct TSeen {
    QString Who;
    quint32 Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    HWND Target = 0;
    bool Broadcast = false;
    bool FromOtherProcess = false;
};

// Records what a handler saw; answers handled when told to.
TMessageHandler Recorder(std::vector<TSeen> &log, const QString &who, bool handles = false, LRESULT result = 0)
{
    // The log is held by reference, so no message may reach this handler once the log is gone; the
    // other values are copied in.
    return [&log, who, handles, result](TMessage &m) {
        log.push_back(TSeen{who, m.Msg, m.WParam, m.LParam, m.Target, m.Broadcast, m.FromOtherProcess});
        // With handles false the given result is never written, so it must not turn up as the
        // sender's answer.
        if (handles)
            m.Result = result;
        return handles;
    };
}

// Reduces the log to its receivers in order, so one comparison checks who was called, in which
// order, and that nobody else was.
QStringList Who(const std::vector<TSeen> &log)
{
    QStringList result;
    for (const TSeen &s : log)
        result << s.Who;
    return result;
}

// Hands out what is queued now, then runs other pending events once. It does not wait for anything
// still to come from another process.
void ProcessPosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Removes the hooks and windows a test made, whatever the outcome.
class TBusScope {
public:
    // Tests declare their log after this object, so the log is destroyed first. Hooks and windows
    // therefore go before the queue is run, or a late message would write into a dead log.
    ~TBusScope()
    {
        for (const int id : Hooks)
            RemoveMessageHook(id);
        // A window the test has already released is still in this list, so it is released a second
        // time here.
        for (const HWND wnd : Windows)
            DeallocateHWnd(wnd);
        // Empties the queue while no receiver of this test is left, so that its messages do not
        // run into the next test.
        ProcessPosted();
    }
    // emplace_back returns the new element, so the id is kept for the clean-up and given to the
    // test in one step.
    int Hook(TMessageHandler handler) { return Hooks.emplace_back(AddMessageHook(std::move(handler))); }
    HWND Window(TMessageHandler handler, bool broadcasts = true)
    {
        return Windows.emplace_back(AllocateHWnd(std::move(handler), broadcasts));
    }
    std::vector<int> Hooks;
    std::vector<HWND> Windows;
};

// A frame as a peer writes it; the parts can be spoiled one by one.
QByteArray Frame(const QByteArray &name, qint64 wParam, qint64 lParam, const QByteArray &magic = "MRLB",
                 quint8 version = 1, int declaredLength = -1)
{
    // A negative declaredLength means the true one. Declaring 200 for the 11 bytes of
    // "Test_Frames" promises more than follows.
    const int length = declaredLength < 0 ? int(name.size()) : declaredLength;
    QByteArray frame = magic;
    frame.append(char(version));
    // The length takes two bytes, low byte first: 300 goes out as 2C 01.
    frame.append(char(length & 0xFF));
    frame.append(char((length >> 8) & 0xFF));
    frame.append(name);
    // Both parameters take eight bytes, lowest first, so -6 goes out as FA and seven FF. With 7
    // bytes before the name and 16 after it, a frame for "Test_Frames" has 34 bytes.
    for (const qint64 value : {wParam, lParam}) {
        for (int i = 0; i < 8; ++i)
            frame.append(char((quint64(value) >> (8 * i)) & 0xFF));
    }
    return frame;
}

// The socket is named after the process id, so a child cannot work out this path by itself and has
// to be given it.
QByteArray OwnEndpoint()
{
    return QFile::encodeName(MessageBusFolder() + QStringLiteral("/%1.sock").arg(::getpid()));
}

// A raw connection to a bus endpoint, closed with the object.
class TRawPeer {
public:
    // A failed connection is not reported here; the caller has to ask Connected.
    explicit TRawPeer(const QByteArray &path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; as the address was zeroed, the path
        // stays zero-terminated even when it is cut.
        std::memcpy(address.sun_path, path.constData(), qMin<size_t>(path.size(), sizeof(address.sun_path) - 1));
        FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (FFd >= 0 && ::connect(FFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(FFd);
            // -1 marks the peer as unconnected and keeps Close from closing the same number again.
            FFd = -1;
        }
    }
    ~TRawPeer() { Close(); }
    bool Connected() const { return FFd >= 0; }
    bool Write(const QByteArray &bytes)
    {
        // MSG_NOSIGNAL makes a connection closed by the receiver a failed send; otherwise SIGPIPE
        // would end the process. A partly sent frame counts as failed too.
        return FFd >= 0 && ::send(FFd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // May be called again: tests close early to mark the end of a frame, and the destructor then
    // finds -1.
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    // Blocks until recv gives 0 (the receiver closed) or an error; bytes that arrive are thrown
    // away. There is no time limit.
    void WaitUntilClosed()
    {
        char byte;
        while (FFd >= 0 && ::recv(FFd, &byte, 1, 0) > 0) {
        }
    }

private:
    int FFd = -1;
};

// Starts this process's endpoint for a test and stops it afterwards.
class TBusRunning {
public:
    // GoogleTest's ASSERT cannot be used in a constructor, so the outcome is kept for the test to
    // check, with the text as a std::string that it can print.
    TBusRunning()
    {
        QString error;
        Ok = StartMessageBus(&error);
        Error = error.toStdString();
    }
    ~TBusRunning() { StopMessageBus(); }
    bool Ok = false;
    std::string Error;
};

} // namespace

// args: message name, wParam, lParam. Broadcasts the registered message and ends.
MIREL_CHILD_ROUTINE(bus_broadcast)
{
    // Numbers of this process differ from the parent's: only the name travels.
    for (int i = 0; i < 5; ++i)
        RegisterWindowMessage(QStringLiteral("Test_ChildOnly_%1").arg(i));
    // The child's own number for the name is used here; the exit code tells the parent whether the
    // broadcast was accepted.
    const quint32 msg = RegisterWindowMessage(args.value(0));
    return PostBroadcastMessage(msg, args.value(1).toLongLong(), args.value(2).toLongLong()) ? 0 : 1;
}

// args: endpoint, count. Sends count frames of distinct names, one connection after the other (each waits until
// the receiver closed it).
MIREL_CHILD_ROUTINE(bus_flood)
{
    const QByteArray endpoint = args.value(0).toLocal8Bit();
    const int count = args.value(1).toInt();
    // The process id in the prefix gives a later child names of its own, which need new numbers in
    // the receiver.
    const QByteArray prefix = "Test_Flood_" + QByteArray::number(::getpid()) + '_';
    for (int i = 0; i < count; ++i) {
        TRawPeer peer(endpoint);
        if (!peer.Connected() || !peer.Write(Frame(prefix + QByteArray::number(i), i, 0)))
            return 2;
        // Holds the flood to one open connection at a time, so thousands of them do not pile up at
        // the endpoint.
        peer.WaitUntilClosed();
    }
    return 0;
}

TEST(MessageBus, RegisteredMessagesAreStableAndIgnoreCase)
{
    const quint32 a = RegisterWindowMessage(QStringLiteral("Test_Register_Alpha"));
    const quint32 b = RegisterWindowMessage(QStringLiteral("Test_Register_Beta"));
    // Registered messages have the numbers 0xC000 to 0xFFFF, 16384 in all, which keeps them apart
    // from WM_USER and its offsets used in these tests.
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("TEST_REGISTER_ALPHA")), a);
    // The spelling of the first registration is kept, although the upper-case one was asked for
    // after it.
    EXPECT_EQ(RegisteredMessageName(a), QStringLiteral("Test_Register_Alpha"));
    EXPECT_EQ(RegisteredMessageName(WM_CLOSE), QString());
    EXPECT_EQ(RegisteredMessageName(0xFFFF), QString());
    // 0 is the answer for a name that cannot be registered, and an empty name is one.
    EXPECT_EQ(RegisterWindowMessage(QString()), 0u);
}

TEST(MessageBus, SendAndPostReachTheWindow)
{
    TBusScope scope;
    std::vector<TSeen> log;
    const HWND handled = scope.Window(Recorder(log, QStringLiteral("handled"), true, 42));
    const HWND unhandled = scope.Window(Recorder(log, QStringLiteral("unhandled"), false, 7));
    EXPECT_TRUE(IsWindow(handled));
    EXPECT_NE(handled, unhandled);
    EXPECT_NE(handled, ApplicationHandle());

    // The negative value and the one wider than 32 bits show that neither sign nor upper bits are
    // lost on the way.
    EXPECT_EQ(SendMessage(handled, WM_USER + 1, -3, 0x123456789LL), 42);
    // The handler ran but returned false, so the sender gets 0 and not the 7 its recorder was
    // given.
    EXPECT_EQ(SendMessage(unhandled, WM_USER + 1, 0, 0), 0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Msg, WM_USER + 1);
    EXPECT_EQ(log[0].WParam, -3);
    EXPECT_EQ(log[0].LParam, 0x123456789LL);
    EXPECT_EQ(log[0].Target, handled);
    EXPECT_FALSE(log[0].Broadcast);
    log.clear();

    // Posted messages wait for the event loop and keep their order.
    EXPECT_TRUE(PostMessage(handled, WM_USER + 2, 1, 0));
    EXPECT_TRUE(PostMessage(unhandled, WM_USER + 3, 2, 0));
    EXPECT_TRUE(PostMessage(handled, WM_USER + 4, 3, 0));
    EXPECT_TRUE(log.empty());
    ProcessPosted();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].WParam, 1);
    EXPECT_EQ(log[1].WParam, 2);
    EXPECT_EQ(log[2].WParam, 3);
    log.clear();

    // A window that goes before its posted message is delivered never sees it; unknown windows are refused.
    EXPECT_TRUE(PostMessage(unhandled, WM_USER + 5, 0, 0));
    DeallocateHWnd(unhandled);
    EXPECT_FALSE(IsWindow(unhandled));
    ProcessPosted();
    EXPECT_TRUE(log.empty());
    // A released handle and the handle 0 are refused at once: sending answers 0, posting answers
    // false, and nothing is queued.
    EXPECT_EQ(SendMessage(unhandled, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(unhandled, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessage(0, WM_USER, 0, 0));
    EXPECT_TRUE(log.empty());

    // A handler may release its own window while it runs.
    HWND self = 0;
    // self is captured by reference because the handle is known only after Window returns; the
    // handler reads it later, when the message is sent.
    self = scope.Window([&self, &log](TMessage &m) {
        DeallocateHWnd(self);
        // Uses a capture after the release: the running handler has to stay alive although its
        // window is gone.
        log.push_back(TSeen{QStringLiteral("self")});
        m.Result = 5;
        return true;
    });
    // The result set after the release still reaches the sender.
    EXPECT_EQ(SendMessage(self, WM_USER, 0, 0), 5);
    EXPECT_FALSE(IsWindow(self));
}

TEST(MessageBus, HooksRunInOrderUntilOneHandles)
{
    TBusScope scope;
    std::vector<TSeen> log;
    const quint32 msg = RegisterWindowMessage(QStringLiteral("Test_Hooks"));
    int thirdId = 0;
    bool removeThird = false;
    // Captures by reference, since thirdId gets its value after this hook is added and removeThird
    // changes during the test.
    scope.Hook([&](TMessage &) {
        log.push_back(TSeen{QStringLiteral("first")});
        if (removeThird)
            RemoveMessageHook(thirdId);
        return false;
    });
    const int second = scope.Hook([&log, msg](TMessage &m) {
        log.push_back(TSeen{QStringLiteral("second"), m.Msg});
        if (m.Msg != msg)
            return false;
        m.Result = 9;
        return true;
    });
    thirdId = scope.Hook(Recorder(log, QStringLiteral("third")));

    // The second hook handles this message with 9, so the third is not asked.
    EXPECT_EQ(SendMessage(ApplicationHandle(), msg, 0, 0), 9);
    EXPECT_EQ(Who(log), QStringList({"first", "second"}));
    log.clear();
    // The second hook lets other messages pass, so the call goes through all three and the answer
    // stays 0.
    EXPECT_EQ(SendMessage(ApplicationHandle(), WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(Who(log), QStringList({"first", "second", "third"}));
    log.clear();

    EXPECT_TRUE(PostMessage(ApplicationHandle(), msg, 0, 0));
    EXPECT_TRUE(log.empty());
    ProcessPosted();
    EXPECT_EQ(Who(log), QStringList({"first", "second"}));
    log.clear();

    // With the handling hook gone, the same message now gets as far as the third.
    RemoveMessageHook(second);
    SendMessage(ApplicationHandle(), msg, 0, 0);
    EXPECT_EQ(Who(log), QStringList({"first", "third"}));
    log.clear();
    // A hook removed by an earlier hook while a message is on its way is not called for it.
    removeThird = true;
    SendMessage(ApplicationHandle(), msg, 0, 0);
    EXPECT_EQ(Who(log), QStringList({"first"}));
}

TEST(MessageBus, BroadcastReachesHooksThenListeningWindows)
{
    TBusScope scope;
    std::vector<TSeen> log;
    const quint32 msg = RegisterWindowMessage(QStringLiteral("Test_LocalBroadcast"));
    const HWND listening = scope.Window(Recorder(log, QStringLiteral("window"), true));
    // Made with broadcasts off, so it must be missing from every log below.
    scope.Window(Recorder(log, QStringLiteral("deaf")), false);
    scope.Hook(Recorder(log, QStringLiteral("hook1"), true)); // handling stops the hooks, not the windows
    scope.Hook(Recorder(log, QStringLiteral("hook2")));

    EXPECT_TRUE(PostMessage(HWND_BROADCAST, msg, 11, -12));
    EXPECT_TRUE(log.empty());
    ProcessPosted();
    ASSERT_EQ(Who(log), QStringList({"hook1", "window"}));
    // Target names the actual receiver and not HWND_BROADCAST: a hook sees the application's
    // handle, a window its own.
    EXPECT_EQ(log[0].Target, ApplicationHandle());
    EXPECT_EQ(log[1].Target, listening);
    for (const TSeen &s : log) {
        EXPECT_EQ(s.Msg, msg);
        EXPECT_EQ(s.WParam, 11);
        EXPECT_EQ(s.LParam, -12);
        EXPECT_TRUE(s.Broadcast);
        EXPECT_FALSE(s.FromOtherProcess);
    }
    log.clear();

    // Unregistered messages are broadcast within the process as well.
    EXPECT_TRUE(PostBroadcastMessage(WM_USER + 7, 0, 0));
    ProcessPosted();
    EXPECT_EQ(Who(log), QStringList({"hook1", "window"}));
    log.clear();
    // A sent broadcast is delivered before the call returns, so the queue is not run before the
    // check.
    SendMessage(HWND_BROADCAST, WM_USER + 8, 0, 0);
    EXPECT_EQ(Who(log), QStringList({"hook1", "window"}));
}

TEST(MessageBus, WidgetHandlesFollowTheirWidget)
{
    auto widget = std::make_unique<QWidget>();
    const HWND wnd = WidgetHandle(widget.get());
    EXPECT_NE(wnd, 0u);
    // Asking again finds the handle given before; a second one for the same widget would part its
    // handler from its messages.
    EXPECT_EQ(WidgetHandle(widget.get()), wnd);
    EXPECT_EQ(WidgetOfHandle(wnd), widget.get());
    EXPECT_EQ(WidgetHandle(nullptr), 0u);

    EXPECT_EQ(SendMessage(wnd, WM_USER, 0, 0), 0); // no handler yet
    int calls = 0;
    SetWindowHandler(wnd, [&calls](TMessage &m) {
        ++calls;
        m.Result = m.WParam * 2;
        return true;
    });
    EXPECT_EQ(SendMessage(wnd, WM_USER, 21, 0), 42);
    // Still queued when the widget is destroyed below, so it must never reach the handler.
    EXPECT_TRUE(PostMessage(wnd, WM_USER, 1, 0));
    // Broadcasts are for the windows made with AllocateHWnd.
    PostBroadcastMessage(WM_USER + 9, 0, 0);

    widget.reset();
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(WidgetOfHandle(wnd), nullptr);
    ProcessPosted();
    // The one call is the direct send that answered 42: the posted message lost its window and the
    // broadcast passes widgets by.
    EXPECT_EQ(calls, 1);

    // A new widget gets a new handle.
    QWidget other;
    // A handle kept from the old widget therefore cannot reach the new one.
    EXPECT_NE(WidgetHandle(&other), wnd);
}

TEST(MessageBus, EndpointStartsOnceAndIsRemovedOnStop)
{
    {
        // The inner block stops the bus at its end, so the checks after it see the state left by
        // the stop.
        TBusRunning bus;
        ASSERT_TRUE(bus.Ok) << bus.Error;
        EXPECT_TRUE(MessageBusRunning());
        // Starting a running bus succeeds and is not counted: the single stop in the destructor is
        // enough to end it.
        EXPECT_TRUE(StartMessageBus());
        struct stat st {};
        ASSERT_EQ(::lstat(OwnEndpoint().constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        ASSERT_EQ(::lstat(QFile::encodeName(MessageBusFolder()).constData(), &st), 0);
        // The mask 0077 picks the rights of group and others; with none set, only the owner can
        // enter the folder.
        EXPECT_EQ(st.st_mode & 0077, 0u);
    }
    EXPECT_FALSE(MessageBusRunning());
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(OwnEndpoint())));
}

TEST(MessageBus, BroadcastOfAnotherProcessReachesTheHooks)
{
    TBusRunning bus;
    ASSERT_TRUE(bus.Ok) << bus.Error;
    TBusScope scope;
    std::vector<TSeen> log;
    const quint32 msg = RegisterWindowMessage(QStringLiteral("Test_FromChild"));
    scope.Hook(Recorder(log, QStringLiteral("hook"), true));
    const HWND listening = scope.Window(Recorder(log, QStringLiteral("window")));
    // The count runs on through the whole process, so tests compare it with its value at their
    // start.
    const int droppedBefore = DroppedBusMessageCount();

    // The lowest 64-bit number and one with eight different bytes would reveal a lost sign, a cut
    // value or a wrong byte order.
    const qint64 wParam = std::numeric_limits<qint64>::min();
    const qint64 lParam = 0x0123456789ABCDEFLL;
    // The name is spelt differently in the child: registered names ignore case across processes too.
    const TChildResult r = RunChildProcess(QStringLiteral("bus_broadcast"),
        {QStringLiteral("TEST_FROMCHILD"), QString::number(wParam), QString::number(lParam)});
    ASSERT_TRUE(r.Succeeded()) << r.Describe().toStdString();

    // The child has ended, but its frame is delivered by this process's event loop, so the test
    // waits for both entries. Running the queue once more lets a surplus delivery show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() >= 2; }, 30000));
    ProcessPosted();
    ASSERT_EQ(Who(log), QStringList({"hook", "window"}));
    EXPECT_EQ(log[0].Target, ApplicationHandle());
    EXPECT_EQ(log[1].Target, listening);
    for (const TSeen &s : log) {
        // The number is this process's own, found by name, whatever number the child had for it
        // after its five extra registrations.
        EXPECT_EQ(s.Msg, msg);
        EXPECT_EQ(s.WParam, wParam);
        EXPECT_EQ(s.LParam, lParam);
        EXPECT_TRUE(s.Broadcast);
        EXPECT_TRUE(s.FromOtherProcess);
    }
    EXPECT_EQ(DroppedBusMessageCount(), droppedBefore);
}

TEST(MessageBus, EndpointsOfEndedProcessesAreRemoved)
{
    const QString folder = MessageBusFolder();
    // Made as the endpoint makes it (owner only): a wider folder would refuse the endpoints of the tests after this.
    ASSERT_TRUE(QDir().mkpath(folder));
    // mkpath leaves the rights to the process's umask, so they are set explicitly.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // A socket nobody listens on any more (no process can have this pid), and files the bus does not own.
    const QByteArray stale = QFile::encodeName(folder + QStringLiteral("/99999999.sock"));
    {
        // Closing a bound Unix socket leaves its file behind, which is the state a process leaves
        // when it ends without stopping its bus.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, stale.constData(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(fd, 1), 0);
        ::close(fd);
    }
    // One file has a fitting name but is no socket, the other does not fit at all; both have to
    // survive.
    const QString plain = folder + QStringLiteral("/12345.sock");
    const QString other = folder + QStringLiteral("/notes.txt");
    for (const QString &path : {plain, other}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(stale)));

    // The broadcast itself clears the folder: this process's endpoint is not started in this test.
    EXPECT_TRUE(PostBroadcastMessage(RegisterWindowMessage(QStringLiteral("Test_Stale")), 0, 0));
    ProcessPosted();
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(stale)));
    EXPECT_TRUE(QFileInfo::exists(plain));
    EXPECT_TRUE(QFileInfo::exists(other));
    QFile::remove(plain);
    QFile::remove(other);
}

TEST(MessageBus, MalformedFramesAreDroppedAndCounted)
{
    TBusRunning bus;
    ASSERT_TRUE(bus.Ok) << bus.Error;
    TBusScope scope;
    std::vector<TSeen> log;
    const quint32 msg = RegisterWindowMessage(QStringLiteral("Test_Frames"));
    scope.Hook(Recorder(log, QStringLiteral("hook")));
    const QByteArray good = Frame("Test_Frames", 5, -6);

    struct TCase {
        const char *What;
        QByteArray Bytes;
        bool KeepOpen = false;
    };
    // An entry spoils one property of a frame that is otherwise well formed, so a drop can be put
    // down to that property.
    const TCase cases[] = {
        {"bad magic", Frame("Test_Frames", 1, 2, "MRLX")},
        {"unknown version", Frame("Test_Frames", 1, 2, "MRLB", 2)},
        {"empty name", Frame("", 1, 2)},
        {"name longer than 256 bytes", Frame(QByteArray(300, 'a'), 1, 2)},
        {"declared length beyond the data", Frame("Test_Frames", 1, 2, "MRLB", 1, 200)},
        {"truncated", good.left(good.size() - 3)},
        {"trailing bytes", good + "x"},
        {"invalid UTF-8", Frame("Test_\xff\xfe", 1, 2)},
        {"embedded zero", Frame(QByteArray("Test\0Frames", 11), 1, 2)},
        {"nothing at all", QByteArray()},
        {"a peer that never finishes", good.left(5), true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        const int before = DroppedBusMessageCount();
        TRawPeer peer(OwnEndpoint());
        ASSERT_TRUE(peer.Connected());
        // The empty case writes nothing: it connects and closes at once, which has to count as a
        // drop too.
        ASSERT_TRUE(c.Bytes.isEmpty() || peer.Write(c.Bytes));
        // Closing marks the end of the frame. A peer kept open sends no such mark, so the endpoint
        // has to give up on it by itself within the 30 seconds below.
        if (!c.KeepOpen)
            peer.Close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return DroppedBusMessageCount() > before; }, 30000));
        ProcessPosted();
        // The queue has run since the count rose, so a frame counted twice or delivered as well as
        // counted would show here.
        EXPECT_EQ(DroppedBusMessageCount(), before + 1);
        EXPECT_TRUE(log.empty());
    }

    // The same way in, a well-formed frame is delivered.
    const int before = DroppedBusMessageCount();
    TRawPeer peer(OwnEndpoint());
    ASSERT_TRUE(peer.Write(good));
    peer.Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.empty(); }, 30000));
    EXPECT_EQ(log[0].Msg, msg);
    EXPECT_EQ(log[0].WParam, 5);
    EXPECT_EQ(log[0].LParam, -6);
    EXPECT_TRUE(log[0].FromOtherProcess);
    // Delivery must leave the count alone; otherwise the cases above would prove nothing about
    // dropping.
    EXPECT_EQ(DroppedBusMessageCount(), before);
}

TEST(MessageBus, FramesOfAnotherUserAreDropped)
{
    // The forked child changes its user and group, which needs root's rights.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    TBusRunning bus;
    ASSERT_TRUE(bus.Ok) << bus.Error;
    TBusScope scope;
    std::vector<TSeen> log;
    RegisterWindowMessage(QStringLiteral("Test_Foreign"));
    scope.Hook(Recorder(log, QStringLiteral("hook")));

    // The endpoint lives in a folder only this user can enter; another user reaches it through a second name in
    // an open folder (a hard link to the same socket), so what stops the frame is the check of the peer's user.
    char pattern[] = "/tmp/mirel-foreign-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const QByteArray openFolder = pattern;
    const QByteArray link = openFolder + "/endpoint.sock";
    // 0711 lets other users pass through the folder to a name they know, without listing it.
    ASSERT_EQ(::chmod(openFolder.constData(), 0711), 0);
    ASSERT_EQ(::link(OwnEndpoint().constData(), link.constData()), 0) << std::strerror(errno);
    // Connecting to a Unix socket needs write permission. Both names share one inode, so this
    // changes the endpoint's own rights as well, until the clean-up sets 0600 again.
    ASSERT_EQ(::chmod(link.constData(), 0666), 0);
    // As a destructor it also runs when an ASSERT below leaves the test early. The link has to go
    // before the folder, as rmdir takes only an empty one.
    struct TCleanUp {
        QByteArray Link, Folder;
        ~TCleanUp()
        {
            ::chmod(Link.constData(), 0600);
            ::unlink(Link.constData());
            ::rmdir(Folder.constData());
        }
    } cleanUp{link, openFolder};

    // Built before the fork, so the child only reads finished memory and need not allocate.
    const QByteArray frame = Frame("Test_Foreign", 1, 2);
    const int before = DroppedBusMessageCount();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Groups are given up before the user, because after setuid the right to change them is gone.
    // The exit codes 2, 3 and 4 tell which step failed, and _exit skips the exit handlers
    // inherited from the test program.
    if (pid == 0) {
        // Only plain system calls in the forked child.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, link.constData(), sizeof(address.sun_path) - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            ::_exit(3);
        if (::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) != frame.size())
            ::_exit(4);
        ::close(fd);
        ::_exit(0);
    }
    int status = 0;
    // Waiting here before running the event loop does not block the child: the kernel queues its
    // connection and holds the small frame until the endpoint reads them.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's process could not send its frame";

    EXPECT_TRUE(QTest::qWaitFor([&] { return DroppedBusMessageCount() > before; }, 30000));
    ProcessPosted();
    EXPECT_EQ(DroppedBusMessageCount(), before + 1);
    EXPECT_TRUE(log.empty());
}

TEST(MessageBus, AnotherProcessCannotUseUpTheRegisteredNumbers)
{
    TBusRunning bus;
    ASSERT_TRUE(bus.Ok) << bus.Error;
    QStringList logged;
    SetPlatformLogSink([&](int, const QString &source, const QString &text) {
        if (source == QLatin1String("MessageBus"))
            logged << text;
    });
    static int run = 0; // a repeated run starts after the names of the one before
    ++run;
    // Marks where the flood starts: the numbers between this one and the one registered after it
    // are those the peer used up.
    const quint32 first = RegisterWindowMessage(QStringLiteral("Test_BeforeTheFlood_%1").arg(run));
    ASSERT_NE(first, 0u);
    const int droppedBefore = DroppedBusMessageCount();

    // More than the 16384 numbers there are, so without a limit for peers the flood would use up
    // the range.
    const int count = 17000;
    const std::unique_ptr<QProcess> child =
        StartChildProcess(QStringLiteral("bus_flood"), {QFile::decodeName(OwnEndpoint()), QString::number(count)});
    // A plain event loop: each connection takes a few turns of it, which waiting in steps would slow down.
    QEventLoop loop;
    QObject::connect(child.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    // A child that has already ended sends no further finished signal, and the loop would then run
    // until the timer's 300 seconds are over.
    if (child->state() != QProcess::NotRunning)
        loop.exec();
    const TChildResult r = FinishChildProcess(*child);
    ASSERT_TRUE(r.Succeeded()) << r.Describe().toStdString();
    ProcessPosted();
    SetPlatformLogSink(nullptr);

    // The peer got its share, the rest was refused and logged once; the program's own names still get numbers.
    const quint32 own = RegisterWindowMessage(QStringLiteral("Test_AfterTheFlood_%1").arg(run));
    ASSERT_NE(own, 0u);
    // With first 49200 and own 50225, for example, 1024 numbers lie between them, the most a peer
    // may take.
    EXPECT_LE(own - first - 1, 1024u);
    EXPECT_GE(own - first - 1, 1000u);
    // Each frame either got a number or was dropped: with 1024 numbers taken, 17000 - 1024 = 15976
    // drops are expected.
    EXPECT_EQ(DroppedBusMessageCount() - droppedBefore, count - int(own - first - 1));
    EXPECT_EQ(logged.size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < 100; ++i)
        EXPECT_NE(RegisterWindowMessage(QStringLiteral("Test_OwnAfterTheFlood_%1_%2").arg(run).arg(i)), 0u);
    // Names from before the flood keep their number, and still in any spelling.
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("test_beforetheflood_%1").arg(run)), first);
}
