/*
 * Routes numbered messages to handlers held in one process-wide table, either at once or through
 * the Qt event queue, and copies registered broadcasts to other processes over local sockets. Both
 * ways end in Dispatch, which runs the hooks for handle 1 and the window's own handler for other
 * handles. Queued calls carry handle numbers, not pointers, and look them up again at delivery, so
 * a window released in between is skipped. Message numbers differ between processes, so the name
 * is sent and the receiver maps it to its own number. The shared state has no lock, so it depends
 * on all callers staying on one thread.
 */
#include "platform/uMessageBus.h"
#include "platform/uMessageBusParts.h"
#include "platform/uSharedMemory.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

// Everything here runs on the GUI thread. The endpoint that receives other processes' broadcasts is in
// uMessageBusEndpoint.cpp.
//
// Windows of this process are small integers in one table; the application window is the fixed handle 1 and
// dispatches to the message hooks. Queued delivery goes through the Qt event queue of the application object.
//
// Across processes every process that runs the bus listens on "<bus folder>/<pid>.sock". A broadcast of a
// registered message connects to every other socket there and writes one frame:
//   "MRLB", version 1 (1 byte), name length (u16, 1..256), the name in UTF-8, wParam (i64), lParam (i64),
// all little-endian. A connection carries exactly one frame and is closed by the sender.

using namespace MessageBusParts;

namespace {

// The range 0xC000 to 0xFFFF gives 16,384 numbers. Broadcasts numbered below it are not passed to
// other processes.
constexpr quint32 FirstRegisteredMessage = 0xC000;
constexpr quint32 LastRegisteredMessage = 0xFFFF;
constexpr HWND AppHandle = 1;

constexpr char FrameMagic[4] = {'M', 'R', 'L', 'B'};
constexpr quint8 FrameVersion = 1;
constexpr int FrameHeaderSize = 4 + 1 + 2;
constexpr int FrameTrailerSize = 8 + 8;
// Ties the size limit used by the receiving side to this layout: with a 256-byte name the largest
// frame is 7 + 256 + 16 = 279 bytes.
static_assert(MaxFrameSize == FrameHeaderSize + MaxNameLength + FrameTrailerSize);
constexpr int SendTimeoutMs = 200;

// A handle from AllocateHWnd has a handler and no widget. One from WidgetHandle starts with a
// widget and no handler, and keeps ReceivesBroadcasts false, so broadcasts pass it by.
struct TWindowEntry {
    TMessageHandler Handler;
    bool ReceivesBroadcasts = false;
    QPointer<QWidget> Widget; // set for widget handles
    QMetaObject::Connection DestroyedConnection;
};

struct THook {
    int Id = 0;
    TMessageHandler Handler;
};

// MessageByName and MessageNames grow together and nothing is removed from them, so a number stays
// valid for the life of the process. Windows is a std::map because a reference to one entry must
// survive the insertion or removal of others.
struct TBusState {
    QHash<QString, quint32> MessageByName; // case-folded name -> number
    QVector<QString> MessageNames;         // index = number - FirstRegisteredMessage; spelling of the first call
    std::map<HWND, TWindowEntry> Windows;
    // Keyed by address alone. The entry has to go when its widget does, or a later widget at the
    // same address would inherit the old handle.
    QHash<const QObject *, HWND> WidgetHandles;
    HWND NextHandle = AppHandle + 1;
    std::vector<THook> Hooks;
    int NextHookId = 1;
};

// Never destroyed: widgets may be released after static destruction began.
TBusState &State()
{
    static TBusState *state = new TBusState;
    return *state;
}

// The pointer holds only until the entry is erased, so don't keep it across a call to a handler.
TWindowEntry *FindWindow(HWND wnd)
{
    auto &windows = State().Windows;
    const auto it = windows.find(wnd);
    return it == windows.end() ? nullptr : &it->second;
}

// Passes over 0 (no window), the application window, the broadcast value and handles in use. The
// result is not reserved until the caller inserts it into Windows.
HWND NewHandle()
{
    TBusState &s = State();
    for (;;) {
        const HWND wnd = s.NextHandle++;
        if (wnd == 0 || wnd == AppHandle || wnd == HWND_BROADCAST || s.Windows.count(wnd))
            continue;
        return wnd;
    }
}

// Delivers msg to its target at once; true when a handler handled it.
bool Dispatch(TMessage &msg)
{
    TBusState &s = State();
    if (msg.Target == AppHandle) {
        // Hooks added or removed by a hook take effect from the next message on (removed ones are skipped at once).
        std::vector<int> ids;
        ids.reserve(s.Hooks.size());
        for (const THook &hook : s.Hooks)
            ids.push_back(hook.Id);
        // Each id is looked up afresh because the previous hook may have erased entries or made
        // the vector reallocate. Calling a copy keeps the callable alive even if the hook removes
        // itself. The first hook that returns true ends the round.
        for (const int id : ids) {
            TMessageHandler handler;
            for (const THook &hook : s.Hooks) {
                if (hook.Id == id) {
                    handler = hook.Handler;
                    break;
                }
            }
            if (handler && handler(msg))
                return true;
        }
        return false;
    }
    const TWindowEntry *entry = FindWindow(msg.Target);
    if (!entry || !entry->Handler)
        return false;
    // A copy: the handler may release its own window.
    const TMessageHandler handler = entry->Handler;
    return handler(msg);
}

// Returns false when there is no application object to queue on. True means only that the call was
// queued; it runs when control returns to the event loop.
bool Queue(std::function<void()> call)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    return QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

} // namespace

bool MessageBusParts::QueueLocalBroadcast(quint32 msg, WPARAM wParam, LPARAM lParam, bool fromOtherProcess)
{
    // The targets are fixed now, so a window allocated before the event loop runs does not get
    // this message. Each target has its own queued call and its own TMessage, so one window
    // handling the message does not keep it from the others.
    std::vector<HWND> targets{AppHandle};
    for (const auto &[wnd, entry] : State().Windows) {
        if (entry.ReceivesBroadcasts)
            targets.push_back(wnd);
    }
    bool ok = true;
    for (const HWND wnd : targets) {
        // Queue stands to the left of && so that it still runs for the remaining targets after one
        // has failed.
        ok = Queue([=] {
            if (!IsWindow(wnd))
                return;
            TMessage m;
            m.Msg = msg;
            m.WParam = wParam;
            m.LParam = lParam;
            m.Target = wnd;
            m.Broadcast = true;
            m.FromOtherProcess = fromOtherProcess;
            Dispatch(m);
        }) && ok;
    }
    return ok;
}

// Asks the kernel for the credentials of the other end instead of relying on anything the peer
// sends. The pid is filled in before the user is compared, so it is also set when the result is
// false because of a different user.
bool MessageBusParts::PeerIsThisUser(qintptr descriptor, pid_t *pid)
{
    if (descriptor < 0)
        return false;
    struct ucred cred {};
    socklen_t length = sizeof(cred);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof(cred))
        return false;
    if (pid)
        *pid = cred.pid;
    return cred.uid == ::getuid();
}

namespace {

// ------------------------------------------------------------------------------------------------------------
// Frames

void PutLE(QByteArray &out, quint64 value, int bytes)
{
    // Low byte first: the length 256 is written as the bytes 00 01.
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

quint64 GetLE(const char *in, int bytes)
{
    quint64 value = 0;
    // The cast to quint8 comes first because char may be signed; a byte of 0xFF would otherwise
    // extend its sign over the higher bytes.
    for (int i = 0; i < bytes; ++i)
        value |= quint64(quint8(in[i])) << (8 * i);
    return value;
}

} // namespace

// The caller keeps the name within 1 to MaxNameLength bytes; the length field has two bytes and
// DecodeBusFrame refuses other lengths. A 5-byte name gives 7 + 5 + 16 = 28 bytes.
QByteArray EncodeBusFrame(const QByteArray &name, WPARAM wParam, LPARAM lParam)
{
    QByteArray frame;
    frame.reserve(FrameHeaderSize + name.size() + FrameTrailerSize);
    frame.append(FrameMagic, 4);
    frame.append(char(FrameVersion));
    PutLE(frame, quint64(name.size()), 2);
    frame.append(name);
    PutLE(frame, quint64(wParam), 8);
    PutLE(frame, quint64(lParam), 8);
    return frame;
}

// Each check runs as soon as enough bytes are there, so bad data is refused without waiting for
// the rest. Incomplete means that more bytes may still make the frame valid. The outputs are
// written only for Complete.
TBusFrameState DecodeBusFrame(const QByteArray &data, QString *name, WPARAM *wParam, LPARAM *lParam)
{
    const int have = int(qMin<qsizetype>(data.size(), MaxFrameSize + 1));
    // Compares only what has arrived: "MR" passes and ends as Incomplete, while "MX" is Invalid at
    // once.
    if (std::memcmp(data.constData(), FrameMagic, size_t(qMin(have, 4))) != 0)
        return TBusFrameState::Invalid;
    if (have >= 5 && quint8(data[4]) != FrameVersion)
        return TBusFrameState::Invalid;
    if (have < FrameHeaderSize)
        return TBusFrameState::Incomplete;
    const int nameLength = int(GetLE(data.constData() + 5, 2));
    if (nameLength < 1 || nameLength > MaxNameLength)
        return TBusFrameState::Invalid;
    // With a name length of 5 the total is 28: 27 bytes are Incomplete, 29 are Invalid.
    const int total = FrameHeaderSize + nameLength + FrameTrailerSize;
    if (data.size() > total)
        return TBusFrameState::Invalid;
    if (data.size() < total)
        return TBusFrameState::Incomplete;
    const QByteArray utf8 = data.mid(FrameHeaderSize, nameLength);
    if (utf8.contains('\0'))
        return TBusFrameState::Invalid;
    // Stateless makes a multi-byte character cut off at the end of the name count as an error
    // instead of being held for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(utf8);
    if (decoder.hasError() || decoded.isEmpty())
        return TBusFrameState::Invalid;
    *name = decoded;
    *wParam = WPARAM(GetLE(data.constData() + FrameHeaderSize + nameLength, 8));
    *lParam = LPARAM(GetLE(data.constData() + FrameHeaderSize + nameLength + 8, 8));
    return TBusFrameState::Complete;
}

namespace {


// ------------------------------------------------------------------------------------------------------------
// Sending

// The pid of "<digits>.sock", or -1.
qint64 PidOfSocketName(const char *name)
{
    const size_t length = std::strlen(name);
    // Six characters are the shortest match, one digit and ".sock". The length test has to come
    // first, since the suffix comparison steps back five characters from the end. "123.sock" gives
    // 123.
    if (length < 6 || length > 25 || std::strcmp(name + length - 5, ".sock") != 0)
        return -1;
    qint64 pid = 0;
    for (size_t i = 0; i < length - 5; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

// Dead tells the caller that nobody listens and the socket file can be removed. Failed covers the
// rest, where the peer may still be running and its file must stay.
enum class TSendResult { Sent, Dead, Failed };

TSendResult SendFrame(const QByteArray &path, const QByteArray &frame)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The >= leaves room for the terminating zero, which the zero-initialised address provides.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return TSendResult::Failed;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return TSendResult::Failed;
    // Bounds both the connect (a full backlog) and the write.
    timeval timeout {};
    timeout.tv_sec = 0;
    // Microseconds: 200 ms become 200,000. With tv_sec fixed at 0 the timeout must stay below one
    // second.
    timeout.tv_usec = SendTimeoutMs * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));

    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        // Saved first because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        // A refused connection means the file is there without a listener; ENOENT means the file
        // has already gone. A timeout is neither, so a busy peer keeps its socket file.
        return (err == ECONNREFUSED || err == ENOENT) ? TSendResult::Dead : TSendResult::Failed;
    }
    // Only a listener of this user gets the message.
    if (!PeerIsThisUser(fd)) {
        ::close(fd);
        return TSendResult::Failed;
    }
    qsizetype written = 0;
    // A stream socket may accept only part of the frame, so sending resumes after the bytes
    // already taken.
    while (written < frame.size()) {
        // Without MSG_NOSIGNAL a peer that closes early would raise SIGPIPE, which by default ends
        // this process.
        const ssize_t n = ::send(fd, frame.constData() + written, size_t(frame.size() - written), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return TSendResult::Failed;
        }
        written += n;
    }
    ::close(fd);
    return TSendResult::Sent;
}

// Best effort: callers learn nothing about peers that could not be reached. An unregistered number
// arrives here with an empty name and goes no further.
void SendToOtherProcesses(const QString &name, WPARAM wParam, LPARAM lParam)
{
    const QByteArray utf8 = name.toUtf8();
    if (utf8.isEmpty() || utf8.size() > MaxNameLength)
        return;
    const QString folder = MessageBusFolder();
    if (folder.isEmpty())
        return;
    const QByteArray frame = EncodeBusFrame(utf8, wParam, lParam);
    const QByteArray nativeFolder = QFile::encodeName(folder);
    DIR *dir = ::opendir(nativeFolder.constData());
    if (!dir)
        return;
    const qint64 ownPid = qint64(::getpid());
    // The paths are collected first so that the folder is closed before the sends, which can block
    // and which may lead to files being unlinked.
    std::vector<QByteArray> paths;
    while (const dirent *entry = ::readdir(dir)) {
        const qint64 pid = PidOfSocketName(entry->d_name);
        // Drops names that are not sockets of the bus (-1) and this process itself, whose windows
        // are served directly by the callers.
        if (pid <= 0 || pid == ownPid)
            continue;
        paths.push_back(nativeFolder + '/' + entry->d_name);
    }
    ::closedir(dir);
    for (const QByteArray &path : paths) {
        struct stat st {};
        // lstat does not follow symbolic links, so a link to a socket is skipped as well.
        if (::lstat(path.constData(), &st) < 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
            continue;
        if (SendFrame(path, frame) == TSendResult::Dead)
            ::unlink(path.constData()); // its process has ended
    }
}

} // namespace

// ----------------------------------------------------------------------------------------------------------------
// Registered messages

quint32 RegisterWindowMessage(const QString &name)
{
    if (name.isEmpty())
        return 0;
    TBusState &s = State();
    // "Refresh" and "REFRESH" share one key and so one number.
    const QString key = name.toCaseFolded();
    const auto it = s.MessageByName.constFind(key);
    if (it != s.MessageByName.constEnd())
        return it.value();
    // The number follows from the position: the first name gets 0xC000, the third 0xC002. When the
    // range is used up the result is 0 and both tables stay as they were.
    const quint32 msg = FirstRegisteredMessage + quint32(s.MessageNames.size());
    if (msg > LastRegisteredMessage)
        return 0;
    s.MessageNames.append(name);
    s.MessageByName.insert(key, msg);
    return msg;
}

// Looks a name up without registering it, so the endpoint can recognise known names before it
// charges a new one to a peer's share.
quint32 MessageBusParts::FindRegisteredMessage(const QString &name)
{
    const TBusState &s = State();
    return s.MessageByName.value(name.toCaseFolded(), 0);
}

QString RegisteredMessageName(quint32 msg)
{
    const TBusState &s = State();
    // The lower bound is tested first because the unsigned subtraction would wrap around for
    // smaller numbers.
    if (msg < FirstRegisteredMessage || msg - FirstRegisteredMessage >= quint32(s.MessageNames.size()))
        return QString();
    return s.MessageNames.at(qsizetype(msg - FirstRegisteredMessage));
}

// ----------------------------------------------------------------------------------------------------------------
// Windows and hooks

HWND ApplicationHandle()
{
    return AppHandle;
}

int AddMessageHook(TMessageHandler hook)
{
    TBusState &s = State();
    const int id = s.NextHookId++;
    s.Hooks.push_back(THook{id, std::move(hook)});
    return id;
}

void RemoveMessageHook(int id)
{
    auto &hooks = State().Hooks;
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it->Id == id) {
            hooks.erase(it);
            return;
        }
    }
}

// The handle and whatever the handler captured stay until DeallocateHWnd is called; nothing else
// releases a handle made here.
HWND AllocateHWnd(TMessageHandler handler, bool receivesBroadcasts)
{
    const HWND wnd = NewHandle();
    TWindowEntry &entry = State().Windows[wnd];
    entry.Handler = std::move(handler);
    entry.ReceivesBroadcasts = receivesBroadcasts;
    return wnd;
}

// An unknown or already released handle is ignored, and so is the application window, which has no
// entry in the table.
void DeallocateHWnd(HWND wnd)
{
    TBusState &s = State();
    const auto it = s.Windows.find(wnd);
    if (it == s.Windows.end())
        return;
    // Cuts the link to the widget, which may outlive its handle and would otherwise call back here
    // when destroyed.
    if (it->second.DestroyedConnection)
        QObject::disconnect(it->second.DestroyedConnection);
    // Searched by handle because the entry's QPointer is already null when the widget's destroyed
    // signal leads here.
    for (auto w = s.WidgetHandles.begin(); w != s.WidgetHandles.end(); ++w) {
        if (w.value() == wnd) {
            s.WidgetHandles.erase(w);
            break;
        }
    }
    // Moved out first: destroying the handler may run code that touches the table.
    TWindowEntry entry = std::move(it->second);
    s.Windows.erase(it);
}

HWND WidgetHandle(QWidget *widget)
{
    if (!widget)
        return 0;
    TBusState &s = State();
    const auto found = s.WidgetHandles.constFind(widget);
    if (found != s.WidgetHandles.constEnd())
        return found.value();
    const HWND wnd = NewHandle();
    TWindowEntry &entry = s.Windows[wnd];
    entry.Widget = widget;
    entry.DestroyedConnection = QObject::connect(widget, &QObject::destroyed, [wnd] { DeallocateHWnd(wnd); });
    s.WidgetHandles.insert(widget, wnd);
    return wnd;
}

// Null for an unknown handle, for the application window and for handles made by AllocateHWnd.
QWidget *WidgetOfHandle(HWND wnd)
{
    const TWindowEntry *entry = FindWindow(wnd);
    return entry ? entry->Widget.data() : nullptr;
}

void SetWindowHandler(HWND wnd, TMessageHandler handler)
{
    if (TWindowEntry *entry = FindWindow(wnd)) {
        // The old handler is held until the new one is in place, so code run by its destruction
        // finds the entry complete. A handler may replace itself while running, since Dispatch
        // calls a copy.
        TMessageHandler old = std::move(entry->Handler);
        entry->Handler = std::move(handler);
    }
}

bool IsWindow(HWND wnd)
{
    return wnd == AppHandle || FindWindow(wnd) != nullptr;
}

namespace {
QHash<HWND, int> &FlashRequests()
{
    static QHash<HWND, int> requests;
    return requests;
}

// An interval of 500 asks for 250 ms. The minimum of 1 matters because QApplication::alert takes 0
// as "until the window becomes active".
void RequestAttention(HWND wnd, int IntervalMs)
{
    QWidget *widget = WidgetOfHandle(wnd);
    if (!widget)
        return;
    ++FlashRequests()[wnd];
    // Each request lights the frame for half the interval.
    QApplication::alert(widget->window(), std::max(1, IntervalMs / 2));
}
} // namespace

// Count 3 with an interval of 500 makes requests at 0, 500 and 1000 ms. The widget is the timers'
// context, so its destruction cancels those still pending.
void FlashWindow(HWND wnd, int Count, int IntervalMs)
{
    QWidget *widget = WidgetOfHandle(wnd);
    if (!widget || Count <= 0)
        return;
    RequestAttention(wnd, IntervalMs);
    const QPointer<QWidget> guard(widget);
    for (int i = 1; i < Count; ++i)
        QTimer::singleShot(i * IntervalMs, widget, [guard, wnd, IntervalMs] {
            if (guard)
                RequestAttention(wnd, IntervalMs);
        });
}

int FlashRequestCount(HWND wnd)
{
    return FlashRequests().value(wnd);
}

// ----------------------------------------------------------------------------------------------------------------
// Delivery

LRESULT SendMessage(HWND wnd, quint32 msg, WPARAM wParam, LPARAM lParam)
{
    if (wnd == HWND_BROADCAST) {
        // Delivered at once to every window of this process; other processes can only get it queued.
        std::vector<HWND> targets{AppHandle};
        for (const auto &[w, entry] : State().Windows) {
            if (entry.ReceivesBroadcasts)
                targets.push_back(w);
        }
        // Works on a copied list because handlers may allocate or release windows, which would
        // upset a walk over the table; a window released by an earlier handler is skipped. Results
        // are not collected, so a broadcast returns 0.
        for (const HWND target : targets) {
            if (!IsWindow(target))
                continue;
            TMessage m;
            m.Msg = msg;
            m.WParam = wParam;
            m.LParam = lParam;
            m.Target = target;
            m.Broadcast = true;
            Dispatch(m);
        }
        // Other processes are sent the message only after all local handlers have run.
        if (msg >= FirstRegisteredMessage)
            SendToOtherProcesses(RegisteredMessageName(msg), wParam, lParam);
        return 0;
    }
    if (!IsWindow(wnd))
        return 0;
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    m.Target = wnd;
    // A Result set by a handler that then returned false is discarded.
    return Dispatch(m) ? m.Result : 0;
}

bool PostMessage(HWND wnd, quint32 msg, WPARAM wParam, LPARAM lParam)
{
    if (wnd == HWND_BROADCAST)
        return PostBroadcastMessage(msg, wParam, lParam);
    // False also means that nothing was queued; true does not promise delivery, since the window
    // is checked again later.
    if (!IsWindow(wnd))
        return false;
    return Queue([=] {
        // The window may have gone in between.
        if (!IsWindow(wnd))
            return;
        TMessage m;
        m.Msg = msg;
        m.WParam = wParam;
        m.LParam = lParam;
        m.Target = wnd;
        Dispatch(m);
    });
}

bool PostBroadcastMessage(quint32 msg, WPARAM wParam, LPARAM lParam)
{
    // The result speaks for the local queue only. The sends to other processes happen within this
    // call, so a peer may handle the message before the windows here do.
    const bool queued = QueueLocalBroadcast(msg, wParam, lParam, false);
    if (msg >= FirstRegisteredMessage)
        SendToOtherProcesses(RegisteredMessageName(msg), wParam, lParam);
    return queued;
}

// ----------------------------------------------------------------------------------------------------------------
// The bus endpoint of this process

QString MessageBusFolder()
{
    // An empty result means there is no runtime folder, and senders then skip other processes. The
    // folder is only named here; StartMessageBus creates it.
    const QString runtime = PrivateRuntimeFolder();
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/bus");
}
